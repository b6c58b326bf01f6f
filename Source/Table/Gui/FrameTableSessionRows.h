// The "Rows" page of a table comparison's session settings: per sheet the
// row-alignment definition (its own or the default one) and whether rows
// are sorted before alignment, plus the default definition. A sheet with
// key columns on the Columns page aligns by its keys: its definition and
// sort box are disabled and a message says so. The page keeps its own
// records and writes the rules in Apply. Its sheet box lists the sheets as
// paired on the Sheets page. Sheet names are plain text.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "DvLineSession.h"
#include "TableRules.h"

#include <cstdint>
#include <memory>
#include <vector>

class TLineAlignDefFrame;
class TTableSession;
class TTableSessionColumnsFrame;
class TTableSessionSheetsFrame;
class TUiButton;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;

inline constexpr TVtResourceString STableRowsCaption{"frametablesessionrows.scaption", "Rows"};
inline constexpr TVtResourceString STableRowsKeys{"frametablesessionrows.skeys",
                                                  "Key columns are defined.  Key based alignment will be used."};

class TTableSessionRowsFrame : public TSettingsFrameOf<TTableSessionRowsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableSessionRowsFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiCheckBox* UseDefaultEdit = nullptr;
  TUiLabel* SheetLbl = nullptr;
  TUiComboBox* SheetEdit = nullptr;
  TLineAlignDefFrame* Frame = nullptr;
  TUiCheckBox* AlignSortEdit = nullptr;
  TUiLabel* KeyLbl = nullptr;
  TUiButton* EditDefaultBtn = nullptr;

  struct TSheet {
    TLineAlignDef Def;
    bool HasKeys = false;
    bool Sort = false;
    bool UseDefault = true;
  };

  bool CanAllow() override;
  void Init() override;
  // Takes a pairing changed on the Sheets page and the key columns of the
  // Columns page.
  void Activate() override;
  void Apply() override;
  void Resize() override;

  void SetSheetIndex(int Index);
  const std::vector<TSheet>& Sheets() const { return FSheets; }
  int CurSheet() const { return FCur; }
  const TLineAlignDef& DefaultDef() const { return FDefault; }

  void SheetEditChange(void* Sender);
  void UseDefaultClick(void* Sender);
  void FrameSomethingChangedClick(void* Sender);
  void AlignSortClick(void* Sender);
  void EditDefaultClick(void* Sender);

private:
  TTableSession* TableSession() const;
  TTableSessionSheetsFrame* SheetsPage() const;
  TTableSessionColumnsFrame* ColumnsPage() const;
  void FillSheetEdit(std::size_t Count);
  void TakeKeys();
  TSheet* Cur();

  TLineAlignDef FDefault;
  TTableAlignList FSheetList;
  std::vector<TSheet> FSheets;
  int FCur = -1;
  bool FShowing = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
