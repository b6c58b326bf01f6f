/*
 * Lets the user pick the name, folder and, if allowed, class for saving a session, and hands the
 * choice to a callback. Prepare sets the starting values, which the overrides called by the base
 * dialog read to fill the tree and name list from the session manager. OkClick works out the long
 * name and asks before replacing a stored session; Accept records the choice and closes. The
 * callback then reads it from the same fields.
 */
#include "DlgSessionSaveAs.h"

#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvSessionManager.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "VtFileFilters.h"
#include "VtStrProcs.h"

#include <string>
#include <utility>

namespace {

// The pointers go in by position, so their order must follow the fields of TFolderSaveAsTexts.
constexpr TFolderSaveAsTexts SessionSaveAsTexts{
    &SSessionSaveAsCaption, &SSessionSaveAsEdit,   &SSessionSaveAsTree,   &SSessionSaveAsRoot,
    &SSessionSaveAsNewSubfolder, &SSessionSaveAsNewSubfolderBtn, &SSessionSaveAsDelete, &SSessionSaveAsRename,
    &SSessionSaveAsFolderTaken, &SSessionSaveAsDeleteOne, &SSessionSaveAsDeleteMany};

}  // namespace

TSessionSaveAsDialog::TSessionSaveAsDialog(TComponent* AOwner) : TFolderSaveAsDialog(AOwner, SessionSaveAsTexts)
{
  // Menu items that do not apply are hidden.
  HideUnusableItems = true;
  Design([this] {
    SetName("SessionSaveAsDialog");
    BuildControls(195, 90, [this] {
      ClassEdit = new TUiComboBox(this);
      ClassEdit->SetName("ClassEdit");
      ClassEdit->SetParent(this);
      ClassEdit->SetStyle(csDropDownList);
      ClassEdit->SetBounds(8, 58, 297, 24);
      ClassEdit->SetAnchors({akLeft, akTop, akRight});
      ClassEdit->OnGetImageIndex = VtMethod<&TSessionSaveAsDialog::ClassEditGetImageIndex>(this);
    });
  });
  // Called here, not left to the base constructor, where virtual calls would not yet reach this
  // class's overrides.
  Init();
  if (ImageManager) ClassEdit->SetImages(ImageManager->MainImages);
}

TSessionSaveAsDialog::~TSessionSaveAsDialog() { Done(); }

std::string TSessionSaveAsDialog::StartingName(const ::TSession& Session)
{
  std::string name = Session.LongName();
  if (const auto* file = dynamic_cast<const TFileSession*>(&Session); file && file->Dir()) {
    const std::string folder = ExtractSessionFolder(file->Dir()->LongName());
    // With / standing for SessionNameSep, a parent named Work/Src turns the name into Work/, and
    // the automatic name is added below. A parent outside a folder gives an empty name, so the
    // automatic name stands alone.
    name = folder.empty() ? std::string() : folder + SessionNameSep;
  }
  if (ExtractSessionName(name).empty()) {
    std::string folder = ExtractSessionFolder(name);
    if (!folder.empty()) folder += SessionNameSep;
    // A name that ends in the separator has only its folder part.
    if (!name.empty() && name.back() == SessionNameSep) folder = name;
    name = folder + Session.GetAutoShortName();
  }
  return name;
}

// Must run before the dialog shows: ShowExtras, StartFolder, StartName and Listed read these
// fields, and ShowExtras needs a class that is not null.
void TSessionSaveAsDialog::Prepare(const ::TSession& Session, bool ShowClass)
{
  FSessionClass = Session.SessionClass();
  FSessionName = StartingName(Session);
  FShowClass = ShowClass;
}

void TSessionSaveAsDialog::ShowModalAsyncEx(TComponent* AOwner, const ::TSession& Session, bool ShowClass,
                                            TSessionSaveAsDoneProc Done)
{
  auto* dialog = new TSessionSaveAsDialog(AOwner);
  dialog->Autorelease();
  dialog->Prepare(Session, ShowClass);
  dialog->FDone = std::move(Done);
  dialog->ShowModalAsync(TVtModalResultProc([dialog](TModalResult Result) {
    // Moved out first, so the callback lives in a local while it runs. After a cancel it gets the
    // starting name and class, so it must look at Ok.
    if (TSessionSaveAsDoneProc done = std::move(dialog->FDone))
      done(Result == mrOK, dialog->FSessionName, dialog->FSessionClass);
  }));
}

void TSessionSaveAsDialog::ShowExtras()
{
  FClasses.clear();
  if (FShowClass) {
    const bool file = FSessionClass->InheritsFrom(&TFileSession::ClassRec);
    TStrings& items = ClassEdit->Items();
    items.Clear();
    int selected = -1;
    const TSessionClassList& classes = GetSessionClasses();
    for (int i = 0; i < classes.Count(); ++i) {
      const TSessionClass cls = classes.Items(i);
      // A file session may change only to another file kind, and other sessions only to kinds that
      // are not file kinds.
      if (cls->InheritsFrom(&TFileSession::ClassRec) != file) continue;
      // The size before the push is the item's position. For classes file A, folder B, file C and
      // a session of C, B is skipped and selected is 1, not 2.
      if (cls == FSessionClass) selected = static_cast<int>(FClasses.size());
      FClasses.push_back(cls);
      items.Add(cls->ClassTitle());
    }
    ClassEdit->SetItemIndex(selected);
  } else if (ClassEdit->Visible()) {
    // The tree moves up and grows by the same amount, so its bottom edge stays: a box 24 high
    // gives 24 + 8 = 32 at 96 DPI. The Visible test keeps a later call from shifting it again.
    const int shift = ClassEdit->Height() + UiScaleFrom96(this, 8);
    ClassEdit->SetVisible(false);
    TreeViewLbl->SetTop(TreeViewLbl->Top() - shift);
    TreeView->SetBounds(TreeView->Left(), TreeView->Top() - shift, TreeView->Width(), TreeView->Height() + shift);
  }
}

void TSessionSaveAsDialog::ClassEditGetImageIndex(void* /*Sender*/, int Index, TImageIndex& ImageIndex)
{
  if (Index >= 0 && Index < static_cast<int>(FClasses.size())) ImageIndex = FClasses[Index]->ImageIndex();
}

// ---------------------------------------------------------------------------
// The store

TDvSettingsManager* TSessionSaveAsDialog::Store() const
{
  return SessionManagerAssigned() ? &SessionManager() : nullptr;
}
TVtXMLElement* TSessionSaveAsDialog::StoreRoot() const { return SessionManager().GetRoot(); }
int TSessionSaveAsDialog::StoreChildCount(const TVtXMLElement* Folder) const
{
  return SessionManager().GetChildCount(Folder);
}
TVtXMLElement* TSessionSaveAsDialog::StoreChild(const TVtXMLElement* Folder, int Index) const
{
  return SessionManager().GetChild(Folder, Index);
}
bool TSessionSaveAsDialog::StoreIsFolder(const TVtXMLElement* Node) const { return SessionManager().GetIsFolder(Node); }
std::string TSessionSaveAsDialog::StoreShortName(const TVtXMLElement* Node) const
{
  return SessionManager().GetShortNames(Node);
}
int TSessionSaveAsDialog::StoreAddFolder(TVtXMLElement* Folder) { return SessionManager().AddChild(Folder, nullptr, {}); }
int TSessionSaveAsDialog::StoreRename(TVtXMLElement* Folder, std::string& Name)
{
  return SessionManager().Rename(Folder, Name);
}
void TSessionSaveAsDialog::StoreDelete(TVtXMLElement* Node) { SessionManager().DeleteNode(Node); }

TVtXMLElement* TSessionSaveAsDialog::StartFolder() const
{
  const std::string folder = ExtractSessionFolder(FSessionName);
  return folder.empty() ? nullptr : SessionManager().NodeOf(SessionFolderClassName, folder, false);
}

std::string TSessionSaveAsDialog::StartName() const { return ExtractSessionName(FSessionName); }

bool TSessionSaveAsDialog::Listed(const TVtXMLElement* Item) const
{
  // Compares with the dialog's own class, not the choice in ClassEdit, which is why OkClick looks
  // in the store when another class is chosen.
  return SessionManager().GetSessionClass(Item) == FSessionClass;
}

void TSessionSaveAsDialog::ItemsListed(const std::vector<TVtXMLElement*>& Items) { FEditNodes = Items; }

// ---------------------------------------------------------------------------
// Choosing

void TSessionSaveAsDialog::OkClick(void* /*Sender*/)
{
  if (Edit->Text().empty()) return;
  const int classIndex = ClassEdit->Visible() ? ClassEdit->ItemIndex() : -1;
  const TSessionClass cls =
      classIndex >= 0 && classIndex < static_cast<int>(FClasses.size()) ? FClasses[classIndex] : FSessionClass;
  TSessionManager& manager = SessionManager();
  TVtXMLElement* folder = FolderOf(TreeView->GetSelected());
  std::string folderName = folder && folder != manager.GetRoot() ? manager.GetLongNames(folder) : std::string();
  const std::string name = (folderName.empty() ? std::string() : folderName + SessionNameSep) + Edit->Text();
  TVtXMLElement* existing = nullptr;
  if (cls == FSessionClass) {
    // A picked item and the session's own name go through without a question. Otherwise the typed
    // text is matched against the list, whose item i belongs to FEditNodes[i], so both must stay
    // in the same order.
    if (!FPicked && !VtAnsiSameText(name, FSessionName)) {
      for (std::size_t i = 0; i < FEditNodes.size(); ++i)
        if (Edit->Items().Strings(static_cast<int>(i)) == Edit->Text()) {
          existing = FEditNodes[i];
          break;
        }
    }
  } else {
    existing = manager.NodeOf(cls->ClassName, name, false);
  }
  if (!existing) {
    Accept(name, cls);
    return;
  }
  // Keeps the dialog open while the question is asked; Accept sets mrOK if the answer is Yes.
  SetModalResult(mrNone);
  const std::string question =
      VtLoadResString(manager.GetLocked(existing) ? SSessionSaveAsReplaceLocked : SSessionSaveAsReplace);
  DvMessageDlgAsync(this, question, mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([this, name, cls, alive = FAlive](TModalResult Result) {
                      // Tested before this is used, as the answer may come after the dialog is
                      // gone.
                      if (!*alive) return;
                      if (Result == mrYes) Accept(name, cls);
                      else SetActiveControl(Edit);
                    }));
}

void TSessionSaveAsDialog::Accept(const std::string& Name, TSessionClass Class)
{
  // Both fields are set before mrOK, because the completion reads them once the dialog closes.
  FSessionName = Name;
  FSessionClass = Class;
  SetModalResult(mrOK);
}
