// The two prompts a folder view opens before it changes a comparison:
// "Exclude from Session" (by name or file type, anywhere or only in the
// item's folder, and whether to ask again) and "Create New Folder" (the
// name and where it goes). Neither changes anything: each frees itself
// after closing and hands its answers to the caller's done procedure, also
// after Cancel (OK false).
#pragma once

#include "DvDialogs.h"

#include <functional>
#include <string>
#include <vector>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;
class TUiRadioButton;

inline constexpr TVtResourceString SOpExcludeCaption{"dlgopprompts.sexcludecaption", "Exclude from Session"};
inline constexpr TVtResourceString SOpExcludeSelFilenames{"dlgopprompts.sselfilenames", "&Selected filename(s)"};
inline constexpr TVtResourceString SOpExcludeRelativeToBase{"dlgopprompts.srelativetobase", "&Only in this folder"};
inline constexpr TVtResourceString SOpExcludeDontShowAgain{"dlgopprompts.sdontshowagain",
                                                           "&Don't show again during this session"};
inline constexpr TVtResourceString SOpNewFolderCaption{"dlgopprompts.snewfoldercaption", "Create New Folder"};
inline constexpr TVtResourceString SOpNewFolderName{"dlgopprompts.snewfoldername", "&Name:"};
inline constexpr TVtResourceString SOpNewFolderCreateIn{"dlgopprompts.snewfoldercreatein", "Create in:"};
inline constexpr TVtResourceString SOpNewFolderBadName{"dlgopprompts.snewfolderbadname",
                                                       "A folder name cannot be \".\" or \"..\" or hold \"/\"."};

// (OK, AllOfFileType, RelativeToBase, DontShowAgain)
using TOpExcludeModalDoneProc = std::function<void(bool, bool, bool, bool)>;
// (OK, Name)
using TOpNewFolderModalDoneProc = std::function<void(bool, const std::string&)>;

class TOpExcludeDialog : public TDvDialog {
public:
  explicit TOpExcludeDialog(TComponent* AOwner);

  // Ext: the selection's file type with its dot (empty: none); the three
  // Booleans: the answers the caller kept from the last time.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Ext, bool AllOfFileType, bool RelativeToBase,
                               bool DontShowAgain, TOpExcludeModalDoneProc Done);

  TUiRadioButton* SelFilenamesEdit = nullptr;
  TUiRadioButton* AllOfFileTypeEdit = nullptr;
  TUiCheckBox* RelativeToBaseEdit = nullptr;
  TUiCheckBox* DontShowAgainEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
};

class TOpNewFolderDialog : public TDvDialog {
public:
  explicit TOpNewFolderDialog(TComponent* AOwner);

  // Paths: the folders the new one is made in, one per chosen side.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::vector<std::string>& Paths,
                               TOpNewFolderModalDoneProc Done);

  // Whether Name can name a new folder: not empty, ".", "..", and without
  // "/" or NUL.
  static bool ValidName(const std::string& Name);

  TUiLabel* NameLbl = nullptr;
  TUiEdit* NameEdit = nullptr;
  TUiLabel* BadNameLbl = nullptr;
  TUiLabel* CreateInLbl = nullptr;
  TUiLabel* PathLbl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void DoShow() override;

private:
  void NameEditChange(void* Sender);
  void EnableControls();

  std::vector<std::string> FPaths;
};
