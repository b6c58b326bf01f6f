// The Find Filename dialog of the folder views: the text (with the recent
// texts and the regular-expression helper menu), the options and the sides
// to search, OK (find the next match) and Select All (select every match).
//
// It edits the process-wide TDirFindState (DirFind.h): OK and Select All
// validate the definition first (an invalid one shows its error and keeps
// the dialog open), then store the text on top of the recent texts, the
// options, the sides (the center bit kept when the view shows no center
// side) and whether Select All was pressed, and save the state at once. The
// last checked side cannot be unchecked: Left is checked again, or Center
// (Right without a center box) when Left was the one unchecked.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiOkBtn;
class TUiPopupMenu;
class TUiSpecialBtn;
class TUiSpeedButton;
class TUiButton;
class TUiPanel;

inline constexpr TVtResourceString SDirFindCaption{"dlgdirfind.scaption", "Find Filename"};
inline constexpr TVtResourceString SDirFindText{"dlgdirfind.stext", "&Text to find:"};
inline constexpr TVtResourceString SDirFindInsertRE{"dlgdirfind.sinsertre", "Insert Regular Expression Element"};
inline constexpr TVtResourceString SDirFindCase{"dlgdirfind.scase", "Match character &case"};
inline constexpr TVtResourceString SDirFindWholeWords{"dlgdirfind.swholewords", "&Whole words only"};
inline constexpr TVtResourceString SDirFindIsRegExp{"dlgdirfind.sisregexp", "Regular e&xpression"};
inline constexpr TVtResourceString SDirFindREHelp{"dlgdirfind.srehelp", "RE Example&s"};
inline constexpr TVtResourceString SDirFindWrap{"dlgdirfind.swrap", "Wra&p search"};
inline constexpr TVtResourceString SDirFindUp{"dlgdirfind.sup", "Search &up"};
inline constexpr TVtResourceString SDirFindSides{"dlgdirfind.ssides", "Sides:"};
inline constexpr TVtResourceString SDirFindLeft{"dlgdirfind.sleft", "&Left"};
inline constexpr TVtResourceString SDirFindCenter{"dlgdirfind.scenter", "Ce&nter"};
inline constexpr TVtResourceString SDirFindRight{"dlgdirfind.sright", "&Right"};
inline constexpr TVtResourceString SDirFindSelectAll{"dlgdirfind.sselectall", "Select &All"};

class TDirFindDialog : public TDvDialog {
public:
  explicit TDirFindDialog(TComponent* AOwner);

  // A dialog owned by AOwner, released when closed; Done(OK) after it.
  static void ShowModalAsyncEx(TComponent* AOwner, bool AHasCenter, TVtModalDoneProc Done);

  bool HasCenter = true;

  TUiLabel* FindStrLbl = nullptr;
  TUiComboBox* FindStrEdit = nullptr;
  TUiSpeedButton* FindREBtn = nullptr;
  TUiPopupMenu* FindREPopup = nullptr;
  TUiCheckBox* CaseSensitiveEdit = nullptr;
  TUiCheckBox* WholeWordsEdit = nullptr;
  TUiCheckBox* IsRegExpEdit = nullptr;
  TUiButton* REHelpBtn = nullptr;
  TUiCheckBox* WrapEdit = nullptr;
  TUiCheckBox* UpEdit = nullptr;
  TUiPanel* OptionsPanel = nullptr;
  TUiLabel* SidesLbl = nullptr;
  TUiCheckBox* LeftSideEdit = nullptr;
  TUiCheckBox* CenterSideEdit = nullptr;
  TUiCheckBox* RightSideEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiSpecialBtn* SelectAllBtn = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void EnableControls();
  void SomethingChangedClick(void* Sender);
  void SideEditClick(void* Sender);
  void FindREItemClick(void* Sender);
  void OkClick(void* Sender);
  void REHelpClick(void* Sender);
  // OK or Select All: validates, then stores (see the head); false keeps
  // the dialog open.
  bool CloseQuery() override;

protected:
  void DoShow() override;

private:
  bool FSelectAll = false;
};
