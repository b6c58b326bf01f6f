// One item of a text format's grammar: the syntax element it marks and what
// marks it, in one of five kinds (a text, a text between an opening and a
// closing text, any text of a list, a range of columns, lines after a
// match). Only the chosen kind's fields show. OK checks the expressions and,
// on an error, keeps the dialog open with the message; confirmed, the item
// at the target index (appended at the grammar's count) becomes an item of
// the chosen kind. A new element name makes a new element. The dialog frees
// itself when closed.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <array>
#include <functional>
#include <string>

class TTextGrammar;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiEdit;
class TUiHelpBtn;
class TUiLabel;
class TUiMemo;
class TUiNumEdit;
class TUiOkBtn;
class TUiPanel;
class TUiPopupMenu;
class TUiRadioButton;
class TUiSpeedButton;

inline constexpr TVtResourceString STextGrammarItemCaption{"dlgtextgrammaritem.scaption", "Grammar Item"};
inline constexpr TVtResourceString STextGrammarItemElement{"dlgtextgrammaritem.selement", "&Element name:"};
inline constexpr TVtResourceString STextGrammarItemCategory{"dlgtextgrammaritem.scategory", "Category:"};
inline constexpr TVtResourceString STextGrammarItemBasic{"dlgtextgrammaritem.sbasic", "B&asic"};
inline constexpr TVtResourceString STextGrammarItemDelimited{"dlgtextgrammaritem.sdelimited", "&Delimited"};
inline constexpr TVtResourceString STextGrammarItemList{"dlgtextgrammaritem.slist", "&List"};
inline constexpr TVtResourceString STextGrammarItemColumns{"dlgtextgrammaritem.scolumns", "Col&umns"};
inline constexpr TVtResourceString STextGrammarItemLines{"dlgtextgrammaritem.slines", "L&ines"};
inline constexpr TVtResourceString STextGrammarItemMatching{"dlgtextgrammaritem.smatching", "&Text matching:"};
inline constexpr TVtResourceString STextGrammarItemFrom{"dlgtextgrammaritem.sfrom", "&Text from:"};
inline constexpr TVtResourceString STextGrammarItemTo{"dlgtextgrammaritem.sto", "t&o:"};
inline constexpr TVtResourceString STextGrammarItemEscape{"dlgtextgrammaritem.sescape", "Esca&pe character:"};
inline constexpr TVtResourceString STextGrammarItemStopEOL{"dlgtextgrammaritem.sstopeol", "Stop at e&nd of line"};
inline constexpr TVtResourceString STextGrammarItemInList{"dlgtextgrammaritem.sinlist", "&Text in list:"};
inline constexpr TVtResourceString STextGrammarItemFromColumn{"dlgtextgrammaritem.sfromcolumn", "&Text from column:"};
inline constexpr TVtResourceString STextGrammarItemToColumn{"dlgtextgrammaritem.stocolumn", "t&o column:"};
inline constexpr TVtResourceString STextGrammarItemToEOL{"dlgtextgrammaritem.stoeol", "to e&nd of line"};
inline constexpr TVtResourceString STextGrammarItemLine1{"dlgtextgrammaritem.sline1", "&or line 1"};
inline constexpr TVtResourceString STextGrammarItemNext{"dlgtextgrammaritem.snext", "and &next:"};
inline constexpr TVtResourceString STextGrammarItemLinesWord{"dlgtextgrammaritem.slinesword", "lines"};
inline constexpr TVtResourceString STextGrammarItemRegExps{"dlgtextgrammaritem.sregexps", "Regular e&xpressions"};
inline constexpr TVtResourceString STextGrammarItemElementCase{"dlgtextgrammaritem.selementcase",
                                                               "This element is case sensiti&ve"};

// OK or Cancel, and the state of the element-case box.
using TTextGrammarItemModalDoneProc = std::function<void(bool Ok, bool ElementCaseSig)>;

class TTextGrammarItemDialog : public TDvDialog {
public:
  enum TCategory : int { catBasic, catDelimited, catList, catColumns, catLines };

  explicit TTextGrammarItemDialog(TComponent* AOwner);

  // From the item at SourceIndex (>= 0) or the defaults; the element-case
  // box starts at ElementCaseSig. Confirmed, the item at TargetIndex
  // (appended at the count) takes the values. Returns at once.
  static TTextGrammarItemDialog* ShowModalAsyncEx(TComponent* AOwner, TTextGrammar& Grammar, int SourceIndex,
                                                  int TargetIndex, bool ElementCaseSig,
                                                  TTextGrammarItemModalDoneProc Done);

  TUiLabel* ElementLbl = nullptr;
  TUiComboBox* ElementEdit = nullptr;
  TUiLabel* CategoryLbl = nullptr;
  std::array<TUiRadioButton*, 5> CategoryEdits{};
  std::array<TUiPanel*, 5> CategoryPanels{};
  // Basic
  TUiEdit* BasicEdit = nullptr;
  TUiCheckBox* BasicCaseSensitiveEdit = nullptr;
  TUiCheckBox* BasicIsRegExpEdit = nullptr;
  // Delimited
  TUiEdit* DelimitedEdit = nullptr;
  TUiEdit* DelimitedStopEdit = nullptr;
  TUiSpeedButton* DelimitedStopREBtn = nullptr;
  TUiLabel* DelimitedEscapeLbl = nullptr;
  TUiEdit* DelimitedEscapeEdit = nullptr;
  TUiCheckBox* DelimitedStopEOLEdit = nullptr;
  TUiCheckBox* DelimitedCaseSensitiveEdit = nullptr;
  TUiCheckBox* DelimitedIsRegExpEdit = nullptr;
  // List
  TUiMemo* ListItemsEdit = nullptr;
  TUiCheckBox* ListCaseSensitiveEdit = nullptr;
  TUiCheckBox* ListIsRegExpEdit = nullptr;
  // Columns
  TUiNumEdit* ColumnsEdit = nullptr;
  TUiLabel* ColumnsStopLbl = nullptr;
  TUiNumEdit* ColumnsStopEdit = nullptr;
  TUiCheckBox* ColumnsStopEOLEdit = nullptr;
  // Lines
  TUiEdit* LinesEdit = nullptr;
  TUiCheckBox* LinesItem1Edit = nullptr;
  TUiNumEdit* LinesCountEdit = nullptr;
  TUiCheckBox* LinesCaseSensitiveEdit = nullptr;
  TUiCheckBox* LinesIsRegExpEdit = nullptr;
  // Each category's examples button (none for columns).
  std::array<TUiButton*, 5> REExamplesBtns{};

  TUiCheckBox* ElementCaseSigEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
  TUiHelpBtn* HelpBtn = nullptr;

  TCategory Category() const;
  void SetCategory(TCategory Value);
  // The first expression error of the checked category; empty when every
  // expression it uses parses (or it uses none).
  std::string CheckExpressions() const;
  void EnableControls();

private:
  TUiPanel* AddPanel(TCategory Category);
  TUiCheckBox* AddBox(TUiPanel* Panel, const char* AName, const TVtResourceString& Caption, int Top);
  TUiButton* AddExamples(TUiPanel* Panel, TCategory Category, int Top);
  TUiEdit* AddField(TUiPanel* Panel, const char* AName, const TVtResourceString& Caption, int Top, int Field);
  TUiCheckBox* IsRegExpEdit(TCategory Category) const;
  void LoadItem(const TTextGrammar& Grammar, int Index);
  void WriteItem(TTextGrammar& Grammar, int Index) const;
  void SomethingChanged(void* Sender);
  template <int Field>
  void REItemClick(void* Sender);
  void OKClick(void* Sender);
  void FormShow(void* Sender);

  // The closing text while a plain closing text is cut to one character.
  bool FStopCut = false;
  std::string FStopFull;
};
