// The shared body of the dialogs that edit one search item of a text rule
// list (unimportant text, line weights, replacements): a find field with its
// expression menu, the case, whole-word and expression boxes and the examples
// button. OK validates the search and, on an error, keeps the dialog open
// with the message; confirmed, the item at the target index of the list (a
// new one appended at its count) takes the values. The dialogs free
// themselves when closed.
#pragma once

#include "DvDialogs.h"
#include "VtFind.h"
#include "VtStrProcs.h"

#include <functional>
#include <string>

class TTextFindItem;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;
class TUiPopupMenu;
class TUiSpeedButton;
class TVtPersistentObjList;

inline constexpr TVtResourceString STextFindItemFind{"dlgtextfinditem.sfind", "&Text to find:"};
inline constexpr TVtResourceString STextFindItemCase{"dlgtextfinditem.scase", "Match character &case"};
inline constexpr TVtResourceString STextFindItemWholeWords{"dlgtextfinditem.swholewords", "&Whole words only"};
inline constexpr TVtResourceString STextFindItemRegExp{"dlgtextfinditem.sregexp", "Regular e&xpression"};
inline constexpr TVtResourceString STextFindItemREExamples{"dlgtextfinditem.sreexamples", "RE Example&s"};
inline constexpr TVtResourceString STextFindItemInsertRE{"dlgtextfinditem.sinsertre", "Insert Regular Expression Element"};
// The help topic of every "RE Examples" button.
inline constexpr const char* TextREExamplesHelp = "Sample_Regular_Expressions";

class TTextFindItemDialog : public TDvDialog {
public:
  explicit TTextFindItemDialog(TComponent* AOwner);

  TUiLabel* FindStrLbl = nullptr;
  TUiEdit* FindStrEdit = nullptr;
  TUiSpeedButton* FindREBtn = nullptr;
  TUiPopupMenu* FindREPopup = nullptr;
  TUiCheckBox* CaseSensitiveEdit = nullptr;
  TUiCheckBox* WholeWordsEdit = nullptr;
  TUiCheckBox* IsRegExpEdit = nullptr;
  TUiButton* REExamplesBtn = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  TVtFindDef GetFindDef() const;
  void SetFindDef(const TVtFindDef& Def);
  virtual void EnableControls();
  void SomethingChanged(void* Sender);

protected:
  static constexpr int FieldLeft = 8;
  static constexpr int FieldWidth = 370;
  // Inside the subclass's design step: the name and the frame, then the rows
  // from the top down, then the OK and Cancel row at Top (it sets the
  // height).
  void DesignStart(const char* AName);
  void AddButtons(int Top);
  // Design helpers, each placing its controls at Top and answering the top
  // of what follows: the labelled find field with its expression button, an
  // expression button beside Edit, and the three boxes with the examples
  // button.
  int AddFindRow(int Top);
  TUiSpeedButton* AddREButton(const char* AName, TUiEdit* Edit, TUiPopupMenu* Menu);
  int AddOptionRows(int Top);
  // What the search is validated with besides its definition.
  virtual std::string ReplaceStr() const { return {}; }
  virtual bool CanConfirm() const;
  // Shows the dialog; confirmed, Write fills the item at TargetIndex of List
  // (appended when TargetIndex is the count). Done follows either answer.
  void ShowForList(TVtPersistentObjList& List, int TargetIndex, std::function<void(TTextFindItem&)> Write,
                   TVtModalDoneProc Done);

private:
  void FindREItemClick(void* Sender);
  void OKClick(void* Sender);
  void FormShow(void* Sender);
};
