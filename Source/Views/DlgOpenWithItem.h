// The dialog that edits one "Open With" entry of a list: its description,
// shortcut, command line, working folder, path delimiter and run options.
// It works on the list it is given (the settings window's private copy) and
// writes into it only when it ends with OK; it saves nothing. Main thread
// only.
#pragma once

#include "DvDialogs.h"
#include "UiSpecCtrls.h"
#include "VtClasses.h"

#include <string>

class TOpenWithItem;
class TOpenWithList;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;
class TUiShortCutEdit;

inline constexpr TVtResourceString SOpenWithItemCaption{"dlgopenwithitem.scaption", "\"Open With\" Application"};
inline constexpr TVtResourceString SOpenWithItemNew{"dlgopenwithitem.snew", "New Open With"};
inline constexpr TVtResourceString SOpenWithItemDescription{"dlgopenwithitem.sdescription", "D&escription:"};
inline constexpr TVtResourceString SOpenWithItemShortCut{"dlgopenwithitem.sshortcut", "&Shortcut:"};
inline constexpr TVtResourceString SOpenWithItemRemove{"dlgopenwithitem.sremove", "&Remove"};
inline constexpr TVtResourceString SOpenWithItemCmdLine{"dlgopenwithitem.scmdline", "C&ommand line:"};
inline constexpr TVtResourceString SOpenWithItemWorkingDir{"dlgopenwithitem.sworkingdir", "Wor&king folder:"};
inline constexpr TVtResourceString SOpenWithItemPathDelim{"dlgopenwithitem.spathdelim", "&Path delimiter:"};
inline constexpr TVtResourceString SOpenWithItemHandleFiles{"dlgopenwithitem.shandlefiles", "Accepts &files"};
inline constexpr TVtResourceString SOpenWithItemHandleFolders{"dlgopenwithitem.shandlefolders", "Accepts fo&lders"};
inline constexpr TVtResourceString SOpenWithItemRefresh{"dlgopenwithitem.srefresh", "Refres&h when finished"};
inline constexpr TVtResourceString SOpenWithItemMultiInstance{"dlgopenwithitem.smultiinstance", "&Multiple instances"};
inline constexpr TVtResourceString SOpenWithItemWaitFor{"dlgopenwithitem.swaitfor",
                                                        "&Wait for previous instance to finish"};
inline constexpr TVtResourceString SOpenWithArgPathFile{"dlgopenwithitem.sargpathfile", "Absolute Path and Filename"};
inline constexpr TVtResourceString SOpenWithArgLine{"dlgopenwithitem.sargline", "Current Line Number"};
inline constexpr TVtResourceString SOpenWithArgFile{"dlgopenwithitem.sargfile", "Filename"};
inline constexpr TVtResourceString SOpenWithArgPath{"dlgopenwithitem.sargpath", "Absolute Path"};
inline constexpr TVtResourceString SOpenWithArgExt{"dlgopenwithitem.sargext", "Extension, Including \".\""};
inline constexpr TVtResourceString SOpenWithArgBase{"dlgopenwithitem.sargbase", "Filename Without Extension"};
inline constexpr TVtResourceString SOpenWithArgRelFile{"dlgopenwithitem.sargrelfile", "Relative Path and Filename"};
inline constexpr TVtResourceString SOpenWithArgRelPath{"dlgopenwithitem.sargrelpath", "Relative Path"};

// The description a new entry of List is offered: "New Open With", else the
// first of "New Open With (2)", "(3)", ... that no entry has (exact match).
std::string OpenWithNewDescription(const TOpenWithList& List);
// Text without leading and trailing blanks and control characters.
std::string OpenWithTrim(const std::string& Text);

class TOpenWithItemDialog : public TDvDialog {
public:
  explicit TOpenWithItemDialog(TComponent* AOwner);
  ~TOpenWithItemDialog() override;

  // Edits the entry of List at SourceIndex (-1: a new entry with the
  // defaults and a free description) into TargetIndex (List's count
  // appends); Done(true) after OK, with the entry written, Done(false) on
  // any other close, with List unchanged. Does not wait.
  static void ShowModalAsyncEx(TComponent* Owner, TOpenWithList& List, int SourceIndex, int TargetIndex,
                               TVtModalDoneProc Done);

  TUiLabel* DescriptionLbl = nullptr;
  TUiEdit* DescriptionEdit = nullptr;
  TUiLabel* ShortCutLbl = nullptr;
  TUiShortCutEdit* ShortCutEdit = nullptr;
  TUiButton* ShortCutRemoveBtn = nullptr;
  TUiLabel* CmdLineLbl = nullptr;
  TUiSpecBar* CmdLineEdit = nullptr;
  TUiLabel* WorkingDirLbl = nullptr;
  TUiSpecComboBar* WorkingDirEdit = nullptr;
  TUiLabel* PathDelimLbl = nullptr;
  TUiEdit* PathDelimEdit = nullptr;
  TUiCheckBox* HandleFilesEdit = nullptr;
  TUiCheckBox* HandleFoldersEdit = nullptr;
  TUiCheckBox* RefreshWhenDoneEdit = nullptr;
  TUiCheckBox* MultiInstanceEdit = nullptr;
  TUiCheckBox* WaitForEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The controls from Item.
  void LoadFrom(const TOpenWithItem& Item);
  // The controls into Item (fields trimmed; WaitFor only while enabled).
  void StoreTo(TOpenWithItem& Item) const;
  void EnableControls();

  void SomethingChangedClick(void* Sender);
  void HandleClick(void* Sender);
  void ShortCutRemoveClick(void* Sender);
  void CmdLineEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                         const TVtBrowseModalDoneProc& Done);
  void CmdLineEditGetArgs(void* Sender, TUiSpecArgExDynArray& Args);
  void WorkingDirEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                         const TVtBrowseModalDoneProc& Done);

protected:
  void DoShow() override;

private:
  bool FLoading = false;
};
