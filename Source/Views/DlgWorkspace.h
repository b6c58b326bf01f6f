// The workspace dialogs. Save Workspace As stores the open main windows
// into a workspace of the general preferences under a typed or picked name
// (a typed name of an existing workspace asks first). Manage Workspaces
// renames, deletes and gives shortcuts to the saved workspaces and sets the
// names of the workspaces loaded at start and saved at exit. Both work on the
// preferences directly, save them after every change and follow changes made
// elsewhere while they are open. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "VtClasses.h"
#include "VtShortCuts.h"

#include <cstdint>
#include <memory>
#include <string>

class TUiBtnPanel;
class TUiBitBtn;
class TUiButton;
class TUiCancelBtn;
class TUiComboBox;
class TUiLabel;
class TUiListItem;
class TUiListView;
class TUiMenuItem;
class TUiOkBtn;
class TUiPopupMenu;
class TUiShortCutEdit;

inline constexpr TVtResourceString SWorkspaceSaveAsCaption{"dlgworkspace.ssaveascaption", "Save Workspace As"};
inline constexpr TVtResourceString SWorkspaceSaveAsLabel{"dlgworkspace.ssaveaslabel",
                                                         "&Save current view configuration as:"};
inline constexpr TVtResourceString SWorkspaceReplace{"dlgworkspace.sreplace", "Replace existing workspace?"};
inline constexpr TVtResourceString SWorkspaceManagerCaption{"dlgworkspace.smanagercaption", "Manage Workspaces"};
inline constexpr TVtResourceString SWorkspaceColName{"dlgworkspace.scolname", "Name"};
inline constexpr TVtResourceString SWorkspaceColShortCut{"dlgworkspace.scolshortcut", "Shortcut"};
inline constexpr TVtResourceString SWorkspaceDelete{"dlgworkspace.sdelete", "Delete Workspace?"};
inline constexpr TVtResourceString SWorkspaceNameExists{"dlgworkspace.snameexists",
                                                        "A workspace with that name already exists."};
inline constexpr TVtResourceString SWorkspaceShortCutTaken{"dlgworkspace.sshortcuttaken",
                                                           "%s is already the shortcut of %s."};
inline constexpr TVtResourceString SWorkspaceShortCutOfCommand{"dlgworkspace.sshortcutofcommand",
                                                               "the command \"%s\""};
inline constexpr TVtResourceString SWorkspaceShortCutOfWorkspace{"dlgworkspace.sshortcutofworkspace",
                                                                 "the workspace \"%s\""};

// The command or workspace (other than workspace Except of the list) whose
// key ShortCut is, as the user reads its name; empty when none. Commands are
// those of the open views, then those of every view kind as the commands
// file keeps them (a kind with no view open yet owns its keys too).
std::string DvWorkspaceShortCutOwner(TShortCut ShortCut, int Except);

class TWorkspaceSaveAsDialog : public TDvDialog {
public:
  explicit TWorkspaceSaveAsDialog(TComponent* AOwner);
  ~TWorkspaceSaveAsDialog() override;

  TUiLabel* EditLbl = nullptr;
  TUiComboBox* Edit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The name was picked from the list (not typed since).
  bool EditClicked() const { return FEditClicked; }

  void EditChange(void* Sender);
  void EditSelect(void* Sender);
  void EditKeyPress(void* Sender, char& Key);
  void OkClick(void* Sender);
  void PrefsPropChanged(void* Sender, std::int32_t Index);
  void PrefsChanged(void* Sender);

protected:
  void DoShow() override;

private:
  void FillNames();
  void EnableControls();
  // Stores the windows into the workspace of Name (made at its sorted place
  // when new), saves the preferences and closes with OK.
  void StoreInto(const std::string& Name);

  bool FEditClicked = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TWorkspaceManagerDialog : public TDvDialog {
public:
  explicit TWorkspaceManagerDialog(TComponent* AOwner);
  ~TWorkspaceManagerDialog() override;

  TUiListView* ListView = nullptr;
  TUiBitBtn* DeleteBtn = nullptr;
  TUiLabel* ShortCutLbl = nullptr;
  TUiShortCutEdit* ShortCutEdit = nullptr;
  TUiButton* ShortCutRemoveBtn = nullptr;
  TUiLabel* AutoLoadNameLbl = nullptr;
  TUiComboBox* AutoLoadNameEdit = nullptr;
  TUiLabel* AutoSaveNameLbl = nullptr;
  TUiComboBox* AutoSaveNameEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiButton* CloseBtn = nullptr;
  TUiPopupMenu* ListPopup = nullptr;
  TUiMenuItem* DeleteItem = nullptr;
  TUiMenuItem* RenameItem = nullptr;

  // Rebuilds the list from the workspaces, selecting the workspace named
  // CurName (else the first).
  void Init();
  void CurChanged();
  void EnableControls();
  // Renames the selected workspace (as an edit of its caption ending with
  // S does): false, with the old caption back, when S is empty, unchanged or
  // taken (the last with an error shown).
  bool RenameSelected(const std::string& S);
  // Deletes the selected workspace without asking.
  void DeleteSelected();

  void PrefsPropChanged(void* Sender, std::int32_t Index);
  void ListViewSelectItem(void* Sender, TUiListItem* Item, bool Selected);
  void ListViewEditing(void* Sender, TUiListItem* Item, bool& Allowed);
  void ListViewEdited(void* Sender, TUiListItem* Item, std::string& Caption);
  void DeleteClick(void* Sender);
  void RenameClick(void* Sender);
  void ShortCutEditChange(void* Sender);
  void ShortCutRemoveClick(void* Sender);
  void AutoNameEditChange(void* Sender);

protected:
  void DoShow() override;

private:
  void FillAutoNames();
  void SetComboText(TUiComboBox& Combo, const std::string& Text);

  bool FUpdating = false;
  std::string FCurName;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
