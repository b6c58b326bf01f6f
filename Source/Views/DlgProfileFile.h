// The program's own file dialogs for places the desktop's panels cannot
// reach: files behind connection profiles, URLs and archives. Both show one
// folder at a time (a location bar with an accept and an "Up One Level"
// button, the folder's entries, a file name with the names used before and
// a file-type filter); folders are resolved and listed by jobs of the
// dialog's own context, so any location the file system resolves can be
// browsed and the window never waits for one.
//
// TProfileFileOpenDialog picks an existing file. TProfileFileSaveDialog picks
// the target of a file side's Save As and saves the side there, for text
// with a choice of encoding and line endings. At most one job runs at a
// time: a request made meanwhile beeps and a typed change is undone. The
// dialog never closes while a job runs: closing cancels it and the dialog
// closes with that result once the context completed; a completion after
// the dialog went touches nothing (the context goes with the dialog).
//
// The names used before (TProfileFileOpenState::MRUSpecs) and the location
// bar never hold a password: "user:secret@" is kept only in the spec given
// back to the caller. Main thread only.
//
//   TProfileFileOpenDialog::ShowModalAsyncEx(Form, "profile:Work?/a/b.txt", "Left",
//                                            [](bool Ok, const std::string& Spec) { ... });
#pragma once

#include "DvDialogs.h"
#include "DvFileSession.h"
#include "DvPrefs.h"
#include "UiSpecCtrls.h"
#include "VfsMain.h"
#include "VtClasses.h"
#include "VtLineList.h"
#include "VtStringLists.h"

#include <cstdint>
#include <memory>
#include <string>

class TJob;
class TJobContext;
class TUiBitBtn;
class TUiCodePageEdit;
class TUiComboBox;
class TUiLabel;
class TUiListItem;
class TUiListView;
class TUiOkBtn;
class TUiCancelBtn;
class TUiPanel;
class TUiSpecBar;

inline constexpr TVtResourceString SProfileFileOpenCaption{"dlgprofilefile.sopencaption", "Open File Using Profile"};
inline constexpr TVtResourceString SProfileFileSaveCaption{"dlgprofilefile.ssavecaption", "Save File Using Profile"};
inline constexpr TVtResourceString SProfileFileUpOneLevel{"dlgprofilefile.suponelevel", "Up One Level"};
inline constexpr TVtResourceString SProfileFileName{"dlgprofilefile.sname", "File &name:"};
inline constexpr TVtResourceString SProfileFileFilter{"dlgprofilefile.sfilter", "Files of &type:"};
inline constexpr TVtResourceString SProfileFileAllFiles{"dlgprofilefile.sallfiles", "All files"};
inline constexpr TVtResourceString SProfileFileExtFiles{"dlgprofilefile.sextfiles", "%0:s files"};
inline constexpr TVtResourceString SProfileFileNotFound{"dlgprofilefile.snotfound",
                                                        "File not found.\nCheck the file name and try again."};
inline constexpr TVtResourceString SProfileFileReplace{"dlgprofilefile.sreplace",
                                                       "%s already exists.\nDo you want to replace it?"};
inline constexpr TVtResourceString SProfileFileCodePage{"dlgprofilefile.scodepage", "&Encoding:"};
inline constexpr TVtResourceString SProfileFileLineEnding{"dlgprofilefile.slineending", "&Line ending style:"};
inline constexpr TVtResourceString SProfileFileNoChange{"dlgprofilefile.snochange", "No change"};
inline constexpr TVtResourceString SProfileFileWindows{"dlgprofilefile.swindows", "Windows/DOS"};
inline constexpr TVtResourceString SProfileFileUnix{"dlgprofilefile.sunix", "Unix"};
inline constexpr TVtResourceString SProfileFileMac{"dlgprofilefile.smac", "Macintosh"};

// The full specs of the files last opened or saved through the dialogs
// (stored key MRUSpecs, a string list), without passwords.
class TProfileFileOpenState : public TVtPersistentOf<TProfileFileOpenState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TProfileFileOpenState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipMRUSpecs };
  TVtMRUStringList& MRUSpecs() const { return *FMRUSpecs; }
  // For the stored form.
  TVtStringList* MRUSpecsList() const { return FMRUSpecs.get(); }

private:
  std::unique_ptr<TVtMRUStringList> FMRUSpecs;
};

class TProfileFileOpenDialog : public TDvDialog {
public:
  explicit TProfileFileOpenDialog(TComponent* AOwner);
  ~TProfileFileOpenDialog() override;

  static TProfileFileOpenState& State();
  // Shows the dialog on ASpec (its folder listed, its name proposed) without
  // blocking; ADone gets whether it closed with OK and GetFileName. A title
  // names the side in the caption.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& ASpec, const std::string& ATitle,
                               TVtBrowseModalDoneProc ADone);

  TUiPanel* DirPanel = nullptr;
  TUiSpecBar* DirEdit = nullptr;
  TUiBitBtn* DirUpOneLevelBtn = nullptr;
  TUiListView* ListView = nullptr;
  TUiPanel* NamePanel = nullptr;
  TUiLabel* NameLbl = nullptr;
  TUiComboBox* NameEdit = nullptr;
  TUiLabel* FilterLbl = nullptr;
  TUiComboBox* FilterEdit = nullptr;
  TUiPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The folder part of ASpec to the location, the name part to the name
  // field and the initial name.
  void SetFileName(const std::string& ASpec);
  // The name field as typed when it is empty or a URL, else joined to the
  // folder's spec.
  std::string GetFileName() const;
  const std::string& DirSpec() const { return FDirSpec; }
  IVfsEntry* DirEntry() const { return FDirEntry.get(); }
  const TVfsEntryDynArray& Entries() const { return FEntries; }
  int FilterIndex() const { return FFilterIndex; }
  bool Busy() const { return FBusy; }
  TJobContext& Context() const { return *FContext; }

  // Lists the typed folder.
  void DirAcceptClick(void* Sender);
  void DirUpOneLevelClick(void* Sender);
  void OkClick(void* Sender);
  void ListViewDblClick(void* Sender);
  void ListViewSelectItem(void* Sender, TUiListItem* Item, bool Selected);
  // Enters AEntry's folder (a container) through a listing job.
  void SetDirEntry(IVfsEntry* AEntry);
  void EnableControls();

  bool CloseQuery() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;
  // The system icons follow a change between light and dark.
  void CMStyleChanged(TLMessage& Message) override;

protected:
  TProfileFileOpenDialog(TComponent* AOwner, bool AWithText);
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;
  // AEntry is what the chosen name resolved to (nullptr: nothing); ADone
  // accepts the name with true.
  virtual void ConfirmAccept(IVfsEntry* AEntry, TVtModalDoneProc ADone);
  // The height of the fields' panel (taller in the save dialog).
  void LayoutFields(int ARows);

  std::string FInitialName;
  const bool FWithText;

private:
  void Reset();
  void ResetLater();
  void Fill();
  bool Pending() const;
  void StartJob();
  void ResolveDir(const std::string& ASpec);
  void DirGetEntryCompleted(void* Sender, TJob* AJob);
  void EnumChildrenCompleted(void* Sender, TJob* AJob);
  void GetEntryCompleted(void* Sender, TJob* AJob);
  void ContextCompleted(void* Sender);
  void ProfileManagerChanged(void* Sender);
  void DirEditChange(void* Sender);
  void DirEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind, const TVtBrowseModalDoneProc& Done);
  void DirEditUpdateTitles(void* Sender, int& ImageIndex, std::string& PreTitle, std::string& Title);
  void NameEditChange(void* Sender);
  void FilterEditChange(void* Sender);
  void Accepted(bool Accept);

  std::unique_ptr<TJobContext> FContext;
  std::string FDirSpec;
  IVfsEntryRef FDirEntry;
  TVfsEntryDynArray FEntries;
  int FFilterIndex = 0;
  TModalResult FCloseResult = mrNone;
  std::string FFileName;
  bool FBusy = false;
  bool FResetting = false;
  bool FDestroying = false;
  bool FImagesDark = false;  // the look the list's icons were made for
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TProfileFileSaveDialog : public TProfileFileOpenDialog {
public:
  explicit TProfileFileSaveDialog(TComponent* AOwner) : TProfileFileSaveDialog(AOwner, true) {}
  TProfileFileSaveDialog(TComponent* AOwner, bool AWithText);

  // Proposes Side's spec (".txt" for a converted input side, a folder
  // session's child spec for a side without one), shows the dialog and, on
  // OK, saves the side there (with the chosen encoding and line endings for
  // text); ADone gets whether it was saved. A failed save shows its error.
  static void ShowModalAsyncEx(TComponent* AOwner, TFileSession& ASession, TFileSide ASide, TVtModalDoneProc ADone);

  TUiPanel* TextPanel = nullptr;  // nullptr without text
  TUiLabel* CodePageLbl = nullptr;
  TUiCodePageEdit* CodePageEdit = nullptr;
  TUiLabel* LineEndingStyleLbl = nullptr;
  TUiComboBox* LineEndingStyleEdit = nullptr;

  // Shows ACodePage and AStyle (lesNone hides the line endings); a style
  // other than the three gets a first "No change" entry.
  void SetTextChoices(std::uint32_t ACodePage, TVtLineEndingStyle AStyle);
  TFileSaveData SaveData() const;

protected:
  void ConfirmAccept(IVfsEntry* AEntry, TVtModalDoneProc ADone) override;
};

// Sets the spec dialogs' and the file view's profile hooks (done at start).
void DvProfileFileDlgsInitialize();
