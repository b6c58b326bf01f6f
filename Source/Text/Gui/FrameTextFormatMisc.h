// The Misc page of text formats: tabs, and whether lines or columns are
// compared as independent records.
#pragma once

#include "FrameFileFormat.h"
#include "VtStrProcs.h"

class TUiCheckBox;
class TUiLabel;
class TUiNumEdit;

// In these four strings the first argument is the resource key and the second the English text.
inline constexpr TVtResourceString STextMiscCaption{"frametextformatmisc.scaption", "Misc"};
// The ampersand marks the access key, here I, then T, L and C below; the four must stay distinct,
// because the controls share one page.
inline constexpr TVtResourceString STextTabAsSpaces{"frametextformatmisc.stabasspaces",
                                                    "&Insert spaces instead of tabs"};
inline constexpr TVtResourceString STextTabSize{"frametextformatmisc.stabsize", "&Tab stop:"};
inline constexpr TVtResourceString STextLineBased{"frametextformatmisc.slinebased", "&Lines are independent"};
inline constexpr TVtResourceString STextColBased{"frametextformatmisc.scolbased", "&Column-based data"};

class TTextFormatMiscFrame : public TSettingsFrameOf<TTextFormatMiscFrame, TFileFormatFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextFormatMiscFrame(TComponent* AOwner);

  // The control pointers start null before the constructor's body runs, so a call that arrives
  // during construction can test whether a control exists yet.
  TUiCheckBox* TabAsSpacesEdit = nullptr;
  TUiLabel* TabSizeLbl = nullptr;
  TUiNumEdit* TabSizeEdit = nullptr;
  TUiCheckBox* LineBasedEdit = nullptr;
  TUiCheckBox* ColBasedEdit = nullptr;

  void Init() override;
  void Apply() override;
};
