// The editor of a table cell format (TTableFmtFrame): Detect, or delimited
// (the delimiters, another delimiter, the text qualifier) or fixed widths,
// with the two parsing options below. Shared by the format editor's Type
// page and the view's cell-format override dialog (which removes the
// options, since an override changes the cell format only).
//
// A cell format holds 16-bit characters only: a character beyond U+FFFF
// typed into a one-character edit is refused (IsValid false, a hint in red
// under the options) and never reaches the value, so it is never split
// into half a surrogate pair. Main thread only.
#pragma once

#include "UiForms.h"
#include "VtCellParse.h"
#include "VtStrProcs.h"

#include <string>

class TUiActivePanel;
class TUiActivePanelView;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiRadioButton;

inline constexpr TVtResourceString STableFmtDetect{"frametablefmt.sdetect", "D&etect"};
inline constexpr TVtResourceString STableFmtDelimited{"frametablefmt.sdelimited", "De&limited"};
inline constexpr TVtResourceString STableFmtFixedKind{"frametablefmt.sfixed", "&Fixed"};
inline constexpr TVtResourceString STableFmtDelimiters{"frametablefmt.sdelimiters", "Delimiters:"};
inline constexpr TVtResourceString STableFmtUseComma{"frametablefmt.susecomma", "&Comma"};
inline constexpr TVtResourceString STableFmtUseSemicolon{"frametablefmt.susesemicolon", "Se&micolon"};
inline constexpr TVtResourceString STableFmtUseSpace{"frametablefmt.susespace", "&Space"};
inline constexpr TVtResourceString STableFmtUseTab{"frametablefmt.susetab", "Ta&b"};
inline constexpr TVtResourceString STableFmtUseOtherDelim{"frametablefmt.suseotherdelim", "&Other:"};
inline constexpr TVtResourceString STableFmtQualifier{"frametablefmt.squalifier", "Text qualifier:"};
inline constexpr TVtResourceString STableFmtUseQuote{"frametablefmt.susequote", "&Quote"};
inline constexpr TVtResourceString STableFmtUseApostrophe{"frametablefmt.suseapostrophe", "A&postrophe"};
inline constexpr TVtResourceString STableFmtUseNoneQualifier{"frametablefmt.susenonequalifier", "&None"};
inline constexpr TVtResourceString STableFmtUseOtherQualifier{"frametablefmt.suseotherqualifier", "Ot&her:"};
inline constexpr TVtResourceString STableFmtIgnoreMultiple{"frametablefmt.signoremultipledelims",
                                                           "Treat consecuti&ve delimiters as one"};
inline constexpr TVtResourceString STableFmtTrimWS{"frametablefmt.strimws",
                                                   "Treat surrounding &whitespace as part of delimiter"};
inline constexpr TVtResourceString STableFmtWidths{"frametablefmt.swidths", "Column &widths (separate with semicolons):"};
inline constexpr TVtResourceString STableCharTooWide{"frametablefmt.schartoowide",
                                                     "Only characters up to U+FFFF can be used."};

// The character of a one-character edit's text: its first character, 0 for
// an empty text; false (Ch 0) when that character lies beyond U+FFFF.
bool TableEditChar(const std::string& Text, char16_t& Ch);
// The text a one-character edit shows for Ch (empty for 0).
std::string TableCharText(char16_t Ch);
// A red hint label of AParent, hidden.
TUiLabel* TableMakeHintLabel(TComponent* AOwner, TWinControl* AParent, const char* AName);

class TTableFmtFrame : public TUiFrame {
public:
  explicit TTableFmtFrame(TComponent* AOwner);

  // Detect is checked when Fmt is empty, and the controls then show Shown;
  // Ex, when given, goes into the two option boxes.
  void Init(const TVtCellFmt& Fmt, const TVtCellFmt& Shown, const TVtCellFmtEx* Ex = nullptr);
  // Empty with Detect; the widths (1 to 2147483647; else the default
  // widths) for Fixed; else the checked delimiters (else the comma) and the
  // qualifier. A refused character is left out.
  TVtCellFmt GetValue() const;
  TVtCellFmtEx GetEx() const;
  // The one-character edits in use hold characters a cell format can keep.
  bool IsValid() const;
  void EnableControls();
  // Frees the two option boxes (the override dialog's form).
  void RemoveOptions();

  void SomethingChangedClick(void* Sender);
  void DetectClick(void* Sender);

  // Set by the host.
  TNotifyEvent OnChange;

  TUiCheckBox* DetectEdit = nullptr;
  TUiRadioButton* DelimitedEdit = nullptr;
  TUiRadioButton* FixedEdit = nullptr;
  TUiActivePanelView* KindPanelView = nullptr;
  TUiActivePanel* DlmPanel = nullptr;
  TUiActivePanel* FxdPanel = nullptr;
  TUiLabel* DlmDelimitersLbl = nullptr;
  TUiCheckBox* DlmUseCommaEdit = nullptr;
  TUiCheckBox* DlmUseSemicolonEdit = nullptr;
  TUiCheckBox* DlmUseSpaceEdit = nullptr;
  TUiCheckBox* DlmUseTabEdit = nullptr;
  TUiCheckBox* DlmUseOtherDelimEdit = nullptr;
  TUiEdit* DlmOtherDelimEdit = nullptr;
  TUiLabel* DlmQualifierLbl = nullptr;
  TUiRadioButton* DlmUseQuoteEdit = nullptr;
  TUiRadioButton* DlmUseApostropheEdit = nullptr;
  TUiRadioButton* DlmUseNoneQualifierEdit = nullptr;
  TUiRadioButton* DlmUseOtherQualifierEdit = nullptr;
  TUiEdit* DlmOtherQualifierEdit = nullptr;
  TUiCheckBox* DlmIgnoreMultipleDelimsEdit = nullptr;
  TUiCheckBox* DlmTrimWSEdit = nullptr;
  TUiLabel* FxdWidthsLbl = nullptr;
  TUiEdit* FxdWidthsEdit = nullptr;
  TUiLabel* CharHintLbl = nullptr;

protected:
  void Resize() override;

private:
  // The options and the hint under the active panel, and the frame's height.
  void PlaceBelowPanel();

  TUiActivePanel* FActive = nullptr;
  bool FIniting = false;
};
