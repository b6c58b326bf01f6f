// The Conversion page of text formats: the conversion kinds of text (the
// built-in ones preset their programs and the editing lock), the line
// length limit and what saving tidies.
#pragma once

#include "FrameFileFormat.h"
#include "VtStrProcs.h"

// Forward declarations are enough because the class holds only pointers to these controls.
class TUiCheckBox;
class TUiLabel;
class TUiNumEdit;

// Put into the program fields as a marker where an external program would otherwise be named.
inline constexpr TVtResourceString STextConvertBuiltIn{"frametextformatconversion.sbuiltin", "<built-in>"};
inline constexpr TVtResourceString STextCharPerLine{"frametextformatconversion.scharperline",
                                                    "c&haracters per line limit"};
inline constexpr TVtResourceString STextWhenSaving{"frametextformatconversion.swhensaving", "When saving:"};
inline constexpr TVtResourceString STextTrimTrailingWS{"frametextformatconversion.strimtrailingws",
                                                       "&Trim trailing whitespace"};
inline constexpr TVtResourceString STextTidyLeadingWS{"frametextformatconversion.stidyleadingws",
                                                      "C&onvert leading spaces to tabs"};

// The added controls follow the inherited ones in layout, loading and storing.
class TTextFormatConversionFrame
    : public TSettingsFrameOf<TTextFormatConversionFrame, TLineFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextFormatConversionFrame(TComponent* AOwner);

  // Accepts 1 up to TTextFormat::CharPerLineMax.
  TUiNumEdit* CharPerLineEdit = nullptr;
  TUiLabel* CharPerLineLbl = nullptr;
  TUiLabel* WhenSavingLbl = nullptr;
  TUiCheckBox* TrimTrailingWSEdit = nullptr;
  TUiCheckBox* TidyLeadingWSEdit = nullptr;

  // Init and Apply run the inherited page first and add the text settings only if the format is a
  // TTextFormat.
  void Init() override;
  void Apply() override;
  std::string Names(std::int32_t Kind) const override;
  // Overwrites the program fields and the editing lock when a built-in kind is chosen, so what was
  // entered there before is lost.
  void ConvertKindChanged() override;
};
