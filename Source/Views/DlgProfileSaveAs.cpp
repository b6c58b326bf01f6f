/*
 * Runs the Save Profile As dialog on top of TFolderSaveAsDialog, handing the base class the
 * profile store through the Store overrides. ShowModalAsyncEx prepares the dialog with a class and
 * a proposed long name, and its completion passes the outcome to the caller. FName holds the
 * proposal until OkClick has checked the typed name and Accept overwrites it with the answer.
 * Those checks compare against the proposal, so nothing may change FName earlier.
 */
#include "DlgProfileSaveAs.h"

#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "DvMsgDlgs.h"
#include "UiComboBox.h"
#include "UiTreeView.h"
#include "VtBeep.h"

#include <string>
#include <utility>

namespace {

// The order is positional: two swapped entries would still compile and show the wrong text.
constexpr TFolderSaveAsTexts ProfileSaveAsTexts{
    &SProfileSaveAsCaption, &SProfileSaveAsEdit,   &SProfileSaveAsTree,   &SProfileSaveAsRoot,
    &SProfileSaveAsNewSubfolder, &SProfileSaveAsNewSubfolderBtn, &SProfileSaveAsDelete, &SProfileSaveAsRename,
    &SProfileFolderExists, &SProfileDeleteOne, &SProfileDeleteMany};

}  // namespace

// Folders add only what they contain, and the recursion gets the remaining allowance. With Limit
// 2, a first subfolder of five profiles returns 2 and ends the loop here too.
int ProfileCountIn(const TVtXMLElement* Folder, int Limit)
{
  TProfileManager& manager = *ProfileManager;
  int count = 0;
  for (int i = 0; i < manager.GetChildCount(Folder) && count < Limit; ++i) {
    const TVtXMLElement* child = manager.GetChild(Folder, i);
    count += manager.GetIsFolder(child) ? ProfileCountIn(child, Limit - count) : 1;
  }
  return count;
}

TProfileSaveAsDialog::TProfileSaveAsDialog(TComponent* AOwner) : TFolderSaveAsDialog(AOwner, ProfileSaveAsTexts)
{
  Design([this] {
    SetName("ProfileSaveAsDialog");
    BuildControls(166, 58, {});
  });
  // Init and Done are called from this class because virtual calls made in the base's constructor
  // or destructor would not reach the Store overrides.
  Init();
}

TProfileSaveAsDialog::~TProfileSaveAsDialog() { Done(); }

// Folder "Work" with automatic name "nas" gives "Work/nas"; without a folder it is just "nas".
std::string TProfileSaveAsDialog::StartingName(const TProfile& Profile)
{
  std::string name = Profile.LongName();
  if (DvExtractProfileName(name).empty()) {
    std::string folder = DvExtractProfileFolder(name);
    if (!folder.empty()) folder += "/";
    name = folder + Profile.GetAutoShortName();
  }
  return name;
}

void TProfileSaveAsDialog::Prepare(TVtPersistentClass ProfileClass, const std::string& Name)
{
  FProfileClass = ProfileClass;
  FName = Name;
}

void TProfileSaveAsDialog::ShowModalAsyncEx(TComponent* AOwner, const TProfile& Profile,
                                            TProfileSaveAsModalDoneProc Done)
{
  auto* dialog = new TProfileSaveAsDialog(AOwner);
  dialog->Autorelease();
  dialog->Prepare(Profile.ClassType(), StartingName(Profile));
  dialog->FDone = std::move(Done);
  // On a cancel FName is still the proposal, so the receiver has to look at Ok first.
  dialog->ShowModalAsync(TVtModalResultProc([dialog](TModalResult Result) {
    if (TProfileSaveAsModalDoneProc done = std::move(dialog->FDone)) done(Result == mrOK, dialog->FName);
  }));
}

// ---------------------------------------------------------------------------
// The store

TDvSettingsManager* TProfileSaveAsDialog::Store() const { return ProfileManager.get(); }
TVtXMLElement* TProfileSaveAsDialog::StoreRoot() const { return &ProfileManager->GetRoot(); }
int TProfileSaveAsDialog::StoreChildCount(const TVtXMLElement* Folder) const
{
  return ProfileManager->GetChildCount(Folder);
}
TVtXMLElement* TProfileSaveAsDialog::StoreChild(const TVtXMLElement* Folder, int Index) const
{
  return ProfileManager->GetChild(Folder, Index);
}
bool TProfileSaveAsDialog::StoreIsFolder(const TVtXMLElement* Node) const { return ProfileManager->GetIsFolder(Node); }
std::string TProfileSaveAsDialog::StoreShortName(const TVtXMLElement* Node) const
{
  return ProfileManager->GetShortNames(Node);
}
int TProfileSaveAsDialog::StoreAddFolder(TVtXMLElement* Folder) { return ProfileManager->AddChild(Folder, nullptr, {}); }
int TProfileSaveAsDialog::StoreRename(TVtXMLElement* Folder, std::string& Name)
{
  return ProfileManager->Rename(Folder, Name);
}
void TProfileSaveAsDialog::StoreDelete(TVtXMLElement* Node) { ProfileManager->DeleteNode(Node); }

TVtXMLElement* TProfileSaveAsDialog::StartFolder() const
{
  const std::string folder = DvExtractProfileFolder(FName);
  return folder.empty() ? nullptr : ProfileManager->NodeOf(ProfileFolderClassName, folder, false);
}

std::string TProfileSaveAsDialog::StartName() const { return DvExtractProfileName(FName); }

// The match is exact, so profiles of other classes stay out of the list and OkClick needs its
// second check in the store.
bool TProfileSaveAsDialog::Listed(const TVtXMLElement* Item) const
{
  return ProfileManager->GetProfileClass(Item) == FProfileClass;
}

// ---------------------------------------------------------------------------
// The name

void TProfileSaveAsDialog::EditChange(void* /*Sender*/)
{
  // A pasted "?" or "/" goes as a typed one does: a "/" must not make folders.
  const std::string text = Edit->Text();
  // Text that is already valid is not written back, so ordinary typing leaves the edit alone.
  if (const std::string valid = ProfileValidShortName(text); valid != text) {
    VtBeep();
    SetEditText(valid);
  }
  EnableControls();
}

void TProfileSaveAsDialog::EditKeyPress(void* Sender, char& Key)
{
  TFolderSaveAsDialog::EditKeyPress(Sender, Key);
  if (Key == '?' || Key == '/') {
    VtBeep();
    Key = 0;
  }
}

void TProfileSaveAsDialog::OkClick(void* /*Sender*/)
{
  // Each path that does not reach Accept leaves the dialog open.
  SetModalResult(mrNone);
  const std::string text = ProfileValidShortName(Edit->Text());
  if (text.empty()) return;
  TProfileManager& manager = *ProfileManager;
  TVtXMLElement* folder = FolderOf(TreeView->GetSelected());
  if (!folder) folder = &manager.GetRoot();
  // The root gives an empty path, so "nas" there stays "nas" with no leading "/"; in folder "Work"
  // it becomes "Work/nas".
  const std::string path = folder == &manager.GetRoot() ? std::string() : manager.GetLongNames(folder);
  const std::string name = (path.empty() ? std::string() : path + "/") + text;
  // Must come before the list check, which would otherwise ask about replacing the profile's own
  // entry.
  if (FPicked || ProfileSameName(name, FName)) {
    Accept(name);
    return;
  }
  bool listed = false;
  for (int i = 0; i < Edit->Items().Count() && !listed; ++i) listed = ProfileSameName(Edit->Items().Strings(i), text);
  if (listed) {
    // The answer arrives after this method has returned: the name is captured by value, and the
    // shared flag is tested before the dialog is touched.
    DvMessageDlgAsync(this, VtLoadResString(SProfileSaveAsReplace), mtConfirmation, {mbYes, mbNo},
                      TVtModalResultProc([this, name, alive = FAlive](TModalResult Result) {
                        if (!*alive) return;
                        if (Result == mrYes) Accept(name);
                        else SetActiveControl(Edit);
                      }));
    return;
  }
  // A listed name has returned above, so a hit here is an entry the list does not show.
  if (manager.ShortNameExists(folder, text, false)) {
    SetActiveControl(Edit);
    DvMessageDlgAsync(this, VtLoadResString(SProfileExists), mtError, {mbOK}, TVtModalResultProc());
    return;
  }
  Accept(name);
}

void TProfileSaveAsDialog::Accept(const std::string& Name)
{
  FName = Name;
  SetModalResult(mrOK);
}
