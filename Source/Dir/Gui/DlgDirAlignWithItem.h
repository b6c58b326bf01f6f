// "Alignment Override": one alignment override of the folder rules, a file
// or folder name (or expression) of one side to be aligned with a name of
// the other, optionally only in one folder. OK needs both names and checks
// them as the search does (an invalid expression or replacement keeps the
// dialog open with its message); the item is written only on OK, appended
// when TargetIndex is the list's count, else in place.
// Main thread only.
#pragma once

#include "DvDialogs.h"

#include <string>

class TDirAlignWithList;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;
class TUiPanel;
class TUiPopupMenu;
class TUiRadioButton;
class TUiSpeedButton;

inline constexpr TVtResourceString SDirAlignWithItemCaption{"dlgdiralignwithitem.scaption", "Alignment Override"};

class TDirAlignWithItemDialog : public TDvDialog {
public:
  explicit TDirAlignWithItemDialog(TComponent* AOwner);

  // The controls from List[EditIndex] (EditIndex >= 0); on OK the item at
  // TargetIndex (appended at List.Count()) takes them; Done(OK) last.
  static TDirAlignWithItemDialog* ShowModalAsyncEx(TComponent* AOwner, TDirAlignWithList& List, int EditIndex,
                                                   int TargetIndex, TVtModalDoneProc Done);

  TUiLabel* FindStrLbl = nullptr;
  TUiEdit* FindStrEdit = nullptr;
  TUiSpeedButton* FindREBtn = nullptr;
  TUiPopupMenu* FindREPopup = nullptr;
  TUiLabel* ReplaceStrLbl = nullptr;
  TUiEdit* ReplaceStrEdit = nullptr;
  TUiSpeedButton* ReplaceREBtn = nullptr;
  TUiPopupMenu* ReplaceREPopup = nullptr;
  TUiCheckBox* IsRegExpEdit = nullptr;
  TUiButton* REHelpBtn = nullptr;
  TUiLabel* PathMaskLbl = nullptr;
  TUiEdit* PathMaskEdit = nullptr;
  TUiPanel* IsSrcPanel = nullptr;
  TUiLabel* IsSrcLbl = nullptr;
  TUiRadioButton* LeftIsSrcEdit = nullptr;
  TUiRadioButton* RightIsSrcEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void EnableControls();
  void SomethingChangedClick(void* Sender);
  void FindREItemClick(void* Sender);
  void ReplaceREItemClick(void* Sender);
  void REHelpClick(void* Sender);
  // OK: the names checked; a message keeps the dialog open.
  bool CloseQuery() override;

protected:
  void DoShow() override;
};
