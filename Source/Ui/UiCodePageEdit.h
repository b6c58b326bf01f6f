// The code-page picker: a read-only combo box of text encodings. The standard
// encodings come first, a separator, then the common encodings (or every one
// the system converter knows), optionally after an automatic entry ("Detect",
// or "None" where no conversion applies) whose value is CP_DETECT. A code
// page the list does not offer can still be set: it shows as one extra last
// entry, which the next such value replaces. Each empty caption becomes a
// separator line in the list while Items holds "-" there.
#pragma once

#include "UiComboBox.h"
#include "VtCodePage.h"
#include "VtStrProcs.h"

#include <cstdint>

inline constexpr TVtResourceString SCodePageDetect{"uicodepageedit.scodepagedetect", "Detect"};
inline constexpr TVtResourceString SCodePageNone{"uicodepageedit.scodepagenone", "None"};

// cplsSystem lists every system code page after the standard ones; cplsAuto
// and cplsCommon the common ones.
enum TUiCodePageListStyle : std::uint8_t { cplsAuto, cplsCommon, cplsSystem };

class TUiCodePageEdit : public TUiComboBox {
public:
  explicit TUiCodePageEdit(TComponent* AOwner);

  // Offer the automatic entry; also hides the variants with a byte-order mark.
  bool AllowDetect() const { return FAllowDetect; }
  void SetAllowDetect(bool Value);
  // Offer the UTF-16 code pages.
  bool AllowUtf16() const { return FAllowUtf16; }
  void SetAllowUtf16(bool Value);
  TUiCodePageListStyle ListStyle() const { return FListStyle; }
  void SetListStyle(TUiCodePageListStyle Value);
  // The automatic entry reads "None" instead of "Detect".
  bool UseNone() const { return FUseNone; }
  void SetUseNone(bool Value);

  // The code page of the selected entry; EStringListError when none is
  // selected.
  TVtCodePage Value() const;
  // Selects the first entry of ACodePage; a code page not listed gets the
  // extra entry, captioned by VtSysCodePageCaption.
  void SetValue(TVtCodePage ACodePage);

  // Rebuilds the list and selects its first entry (nothing while loading).
  void Init();
  void Loaded() override;

protected:
  bool IsSeparatorItem(int Index) const override;

private:
  bool CanAdd(const TVtStringList& List, int Index) const;
  void AddCodePages(const TVtStringList& List);

  bool FAllowDetect = true;
  bool FAllowUtf16 = true;
  TUiCodePageListStyle FListStyle = cplsAuto;
  bool FUseNone = false;
  bool FAddedExtra = false;  // SetValue added the last item
};

// Registers the class and its stored properties for designs; part of
// UiInitialize.
void UiCodePageEditInitialize();
