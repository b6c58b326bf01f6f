#include "DlgSessionSaveAs.h"

#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvSessionManager.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "LclApplication.h"
#include "VtFileFilters.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <functional>
#include <string>
#include <utility>

namespace {

// The picture of folder nodes in the main image list.
constexpr TImageIndex SessionSaveAsFolderImage = 38;

}  // namespace

TSessionSaveAsDialog::TSessionSaveAsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("SessionSaveAsDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(313);
    SetClientHeight(215);
    Constraints().SetMinWidth(303);
    Constraints().SetMinHeight(195);

    EditLbl = new TUiLabel(this);
    EditLbl->SetName("EditLbl");
    EditLbl->SetParent(this);
    EditLbl->SetBounds(8, 8, 297, 17);

    Edit = new TUiComboBox(this);
    Edit->SetName("Edit");
    Edit->SetParent(this);
    Edit->SetAutoComplete(false);
    Edit->SetBounds(8, 26, 297, 24);
    Edit->SetAnchors({akLeft, akTop, akRight});
    Edit->OnChange = VtMethod<&TSessionSaveAsDialog::EditChange>(this);
    Edit->OnSelect = VtMethod<&TSessionSaveAsDialog::EditSelect>(this);
    Edit->OnKeyPress = VtMethod<&TSessionSaveAsDialog::EditKeyPress>(this);
    EditLbl->SetFocusControl(Edit);

    ClassEdit = new TUiComboBox(this);
    ClassEdit->SetName("ClassEdit");
    ClassEdit->SetParent(this);
    ClassEdit->SetStyle(csDropDownList);
    ClassEdit->SetBounds(8, 58, 297, 24);
    ClassEdit->SetAnchors({akLeft, akTop, akRight});
    ClassEdit->OnGetImageIndex = VtMethod<&TSessionSaveAsDialog::ClassEditGetImageIndex>(this);

    TreeViewLbl = new TUiLabel(this);
    TreeViewLbl->SetName("TreeViewLbl");
    TreeViewLbl->SetParent(this);
    TreeViewLbl->SetBounds(8, 90, 297, 17);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetSizeGripper(true);
    NewSubfolderBtn = new TUiAdvancedBtn(this);
    NewSubfolderBtn->SetName("NewSubfolderBtn");
    NewSubfolderBtn->SetParent(BtnPanel);
    NewSubfolderBtn->OnClick = VtMethod<&TSessionSaveAsDialog::NewSubfolderClick>(this);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    OkBtn->SetModalResult(mrNone);
    OkBtn->OnClick = VtMethod<&TSessionSaveAsDialog::OkClick>(this);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);

    TreePopup = new TUiPopupMenu(this);
    TreePopup->SetName("TreePopup");
    const auto item = [this](const char* Name, std::uint16_t Key, TNotifyEvent Click) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      menuItem->SetShortCut(ShortCut(Key, {}));
      menuItem->OnClick = Click;
      TreePopup->Items()->Add(menuItem);
      return menuItem;
    };
    NewSubfolderItem =
        item("NewSubfolderItem", VK_INSERT, VtMethod<&TSessionSaveAsDialog::NewSubfolderClick>(this));
    DeleteItem = item("DeleteItem", VK_DELETE, VtMethod<&TSessionSaveAsDialog::DeleteClick>(this));
    RenameItem = item("RenameItem", VK_F1 + 1, VtMethod<&TSessionSaveAsDialog::RenameClick>(this));

    TreeView = new TUiTreeView(this);
    TreeView->SetName("TreeView");
    TreeView->SetParent(this);
    TreeView->SetBounds(8, 108, 297, 215 - 108 - 8 - BtnPanel->Height());
    TreeView->SetAnchors({akLeft, akTop, akRight, akBottom});
    TreeView->SetPopupMenu(TreePopup);
    TreeView->OnChange = VtMethod<&TSessionSaveAsDialog::TreeViewChange>(this);
    TreeView->OnEditing = VtMethod<&TSessionSaveAsDialog::TreeViewEditing>(this);
    TreeView->OnEdited = VtMethod<&TSessionSaveAsDialog::TreeViewEdited>(this);
    TreeView->OnCancelEdit = VtMethod<&TSessionSaveAsDialog::TreeViewCancelEdit>(this);
    TreeViewLbl->SetFocusControl(TreeView);
  });
  SetCaption(VtLoadResString(SSessionSaveAsCaption));
  EditLbl->SetCaption(VtLoadResString(SSessionSaveAsEdit));
  TreeViewLbl->SetCaption(VtLoadResString(SSessionSaveAsTree));
  NewSubfolderBtn->SetCaption(VtLoadResString(SSessionSaveAsNewSubfolderBtn));
  NewSubfolderItem->SetCaption(VtLoadResString(SSessionSaveAsNewSubfolder));
  DeleteItem->SetCaption(VtLoadResString(SSessionSaveAsDelete));
  RenameItem->SetCaption(VtLoadResString(SSessionSaveAsRename));
  if (ImageManager) {
    TreeView->SetImages(ImageManager->MainImages);
    ClassEdit->SetImages(ImageManager->MainImages);
  }
  if (SessionManagerAssigned())
    SessionManager().ChangeListeners.Add(VtMethod<&TSessionSaveAsDialog::SessionManagerChanged>(this));
}

TSessionSaveAsDialog::~TSessionSaveAsDialog()
{
  *FAlive = false;
  if (SessionManagerAssigned())
    SessionManager().ChangeListeners.Remove(VtMethod<&TSessionSaveAsDialog::SessionManagerChanged>(this));
}

std::string TSessionSaveAsDialog::StartingName(const ::TSession& Session)
{
  std::string name = Session.LongName();
  if (const auto* file = dynamic_cast<const TFileSession*>(&Session); file && file->Dir()) {
    const std::string folder = ExtractSessionFolder(file->Dir()->LongName());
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
    if (TSessionSaveAsDoneProc done = std::move(dialog->FDone))
      done(Result == mrOK, dialog->FSessionName, dialog->FSessionClass);
  }));
}

void TSessionSaveAsDialog::DoShow()
{
  TDvDialog::DoShow();
  {
    const auto handler = std::exchange(Edit->OnChange, {});
    Edit->SetText(ExtractSessionName(FSessionName));
    Edit->OnChange = handler;
  }
  FClasses.clear();
  if (FShowClass) {
    const bool file = FSessionClass->InheritsFrom(&TFileSession::ClassRec);
    TStrings& items = ClassEdit->Items();
    items.Clear();
    int selected = -1;
    const TSessionClassList& classes = GetSessionClasses();
    for (int i = 0; i < classes.Count(); ++i) {
      const TSessionClass cls = classes.Items(i);
      if (cls->InheritsFrom(&TFileSession::ClassRec) != file) continue;
      if (cls == FSessionClass) selected = static_cast<int>(FClasses.size());
      FClasses.push_back(cls);
      items.Add(cls->ClassTitle());
    }
    ClassEdit->SetItemIndex(selected);
  } else if (ClassEdit->Visible()) {
    const int shift = ClassEdit->Height() + UiScaleFrom96(this, 8);
    ClassEdit->SetVisible(false);
    TreeViewLbl->SetTop(TreeViewLbl->Top() - shift);
    TreeView->SetBounds(TreeView->Left(), TreeView->Top() - shift, TreeView->Width(), TreeView->Height() + shift);
  }
  TreeChanged();
}

void TSessionSaveAsDialog::ClassEditGetImageIndex(void* /*Sender*/, int Index, TImageIndex& ImageIndex)
{
  if (Index >= 0 && Index < static_cast<int>(FClasses.size())) ImageIndex = FClasses[Index]->ImageIndex();
}

void TSessionSaveAsDialog::SessionManagerChanged(void* /*Sender*/)
{
  if (!FUpdating) TreeChanged();
}

TVtXMLElement* TSessionSaveAsDialog::FolderOf(const TUiTreeNode* Node) const
{
  return Node ? static_cast<TVtXMLElement*>(Node->Data()) : nullptr;
}

TUiTreeNode* TSessionSaveAsDialog::NodeOf(const TVtXMLElement* Folder) const
{
  for (TUiTreeNode* node = TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == Folder) return node;
  return nullptr;
}

void TSessionSaveAsDialog::AddFolders(TUiTreeNode* Parent, TVtXMLElement* Folder)
{
  TSessionManager& manager = SessionManager();
  for (int i = 0; i < manager.GetChildCount(Folder); ++i) {
    TVtXMLElement* child = manager.GetChild(Folder, i);
    if (!manager.GetIsFolder(child)) continue;
    auto* node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(Parent, manager.GetShortNames(child), child));
    node->SetImageIndex(SessionSaveAsFolderImage);
    node->SetSelectedIndex(SessionSaveAsFolderImage);
    AddFolders(node, child);
  }
}

void TSessionSaveAsDialog::TreeChanged()
{
  if (!SessionManagerAssigned()) return;
  TSessionManager& manager = SessionManager();
  const std::string folder = ExtractSessionFolder(FSessionName);
  TVtXMLElement* target = folder.empty() ? nullptr : manager.NodeOf(SessionFolderClassName, folder, false);
  TUiTreeNode* chosen = nullptr;
  {
    const bool ignoring = TreeView->IgnoreChanges();
    TreeView->SetIgnoreChanges(true);
    TUiTreeNodes& items = TreeView->GetItems();
    items.BeginUpdate();
    items.Clear();
    auto* top = static_cast<TUiTreeNode*>(items.AddChildObject(nullptr, VtLoadResString(SSessionSaveAsRoot),
                                                               manager.GetRoot()));
    top->SetImageIndex(SessionSaveAsFolderImage);
    top->SetSelectedIndex(SessionSaveAsFolderImage);
    AddFolders(top, manager.GetRoot());
    top->Expand(true);
    items.EndUpdate();
    TreeView->SetIgnoreChanges(ignoring);
    chosen = target ? NodeOf(target) : nullptr;
    if (!chosen) chosen = top;
  }
  TreeView->ChangeSelected(chosen);
}

void TSessionSaveAsDialog::TreeViewChange(void* /*Sender*/)
{
  FEditClicked = false;
  TStrings& items = Edit->Items();
  items.BeginUpdate();
  items.Clear();
  FEditNodes.clear();
  if (TVtXMLElement* folder = FolderOf(TreeView->GetSelected()); folder && SessionManagerAssigned()) {
    TSessionManager& manager = SessionManager();
    for (int i = 0; i < manager.GetChildCount(folder); ++i) {
      TVtXMLElement* child = manager.GetChild(folder, i);
      if (manager.GetIsFolder(child) || manager.GetSessionClass(child) != FSessionClass) continue;
      items.Add(manager.GetShortNames(child));
      FEditNodes.push_back(child);
    }
  }
  items.EndUpdate();
  EnableControls();
}

void TSessionSaveAsDialog::EnableControls()
{
  const TUiTreeNode* selected = TreeView->GetSelected();
  const bool top = !selected || !selected->GetParent();
  UiEnable(NewSubfolderItem, !FEditing, true);
  UiEnable(DeleteItem, !FEditing && !top, true);
  UiEnable(RenameItem, !top, true);
  OkBtn->SetEnabled(!Edit->Text().empty());
}

void TSessionSaveAsDialog::EditChange(void* /*Sender*/) { EnableControls(); }

void TSessionSaveAsDialog::EditSelect(void* /*Sender*/) { PickName(Edit->ItemIndex()); }

void TSessionSaveAsDialog::EditKeyPress(void* /*Sender*/, char& /*Key*/) { FEditClicked = false; }

void TSessionSaveAsDialog::PickName(int Index)
{
  if (Index < 0 || Index >= Edit->Items().Count()) return;
  if (Edit->ItemIndex() != Index) Edit->SetItemIndex(Index);
  Edit->SetText(Edit->Items().Strings(Index));
  FEditClicked = true;
  EnableControls();
}

void TSessionSaveAsDialog::NewSubfolderClick(void* /*Sender*/)
{
  TUiTreeNode* parent = TreeView->GetSelected();
  if (!parent) parent = TreeView->GetItems().GetFirstNode();
  TVtXMLElement* folder = FolderOf(parent);
  if (!folder || !SessionManagerAssigned()) return;
  TSessionManager& manager = SessionManager();
  int index = -1;
  {
    FUpdating = true;
    const auto done = VtOnScopeExit([this] { FUpdating = false; });
    index = manager.AddChild(folder == manager.GetRoot() ? nullptr : folder, nullptr, {});
  }
  if (index < 0) return;
  TVtXMLElement* stored = manager.GetChild(folder, index);
  // Folders stand first among the children, so the folder position is the
  // tree position.
  TUiTreeNode* node = TreeView->GetItems().AddChildAt(parent, index, manager.GetShortNames(stored), stored);
  node->SetImageIndex(SessionSaveAsFolderImage);
  node->SetSelectedIndex(SessionSaveAsFolderImage);
  SetActiveControl(TreeView);
  TreeView->ChangeSelected(node);
  node->EditText();
}

void TSessionSaveAsDialog::RenameClick(void* /*Sender*/)
{
  if (TUiTreeNode* node = TreeView->GetSelected(); node && node->GetParent()) node->EditText();
}

void TSessionSaveAsDialog::TreeViewEditing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowEdit)
{
  AllowEdit = Node && Node->GetParent();
  FEditing = AllowEdit;
  LclQueueCall(this, [this] { EnableControls(); });
}

void TSessionSaveAsDialog::TreeViewEdited(void* /*Sender*/, TUiTreeNode* Node, std::string& S)
{
  FEditing = false;
  TSessionManager& manager = SessionManager();
  TVtXMLElement* folder = FolderOf(Node);
  if (S.empty()) {
    S = manager.GetShortNames(folder);
  } else if (S != manager.GetShortNames(folder)) {
    int index = -1;
    {
      FUpdating = true;
      const auto done = VtOnScopeExit([this] { FUpdating = false; });
      index = manager.Rename(folder, S);
    }
    if (index < 0) {
      S = manager.GetShortNames(folder);
      DvMessageDlgAsync(this, VtLoadResString(SSessionSaveAsFolderTaken), mtError, {mbOK},
                        TVtModalResultProc([](TModalResult) {}));
    } else if (index != Node->Index()) {
      TUiTreeNode* parent = Node->GetParent();
      // The store's order: the node goes before its sibling at Index (the
      // index counts without the node itself), or last.
      TUiTreeNode* before = parent->GetFirstChild();
      for (int i = 0; before && i < index; ++i) {
        if (before == Node) --i;
        before = before->GetNextSibling();
      }
      if (before == Node) before = before->GetNextSibling();
      if (before) Node->MoveTo(before, naInsert);
      else Node->MoveTo(parent, naAddChild);
    }
  }
  LclQueueCall(this, [this] { EnableControls(); });
}

void TSessionSaveAsDialog::TreeViewCancelEdit(void* /*Sender*/, TUiTreeNode* /*Node*/)
{
  FEditing = false;
  EnableControls();
}

void TSessionSaveAsDialog::DeleteClick(void* /*Sender*/)
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node || !node->GetParent()) return;
  TVtXMLElement* folder = FolderOf(node);
  TSessionManager& manager = SessionManager();
  // The sessions inside, counted until there are more than one.
  int count = 0;
  const std::function<void(TVtXMLElement*)> countIn = [&](TVtXMLElement* Folder) {
    for (int i = 0; i < manager.GetChildCount(Folder) && count <= 1; ++i) {
      TVtXMLElement* child = manager.GetChild(Folder, i);
      if (manager.GetIsFolder(child)) countIn(child);
      else ++count;
    }
  };
  countIn(folder);
  const auto remove = [this, folder, node, alive = FAlive] {
    if (!*alive) return;
    {
      FUpdating = true;
      const auto done = VtOnScopeExit([this] { FUpdating = false; });
      SessionManager().DeleteNode(folder);
    }
    node->Delete();
    EnableControls();
  };
  if (count == 0) {
    remove();
    return;
  }
  DvMessageDlgAsync(this, VtLoadResString(count == 1 ? SSessionSaveAsDeleteOne : SSessionSaveAsDeleteMany),
                    mtConfirmation, {mbYes, mbNo}, TVtModalResultProc([remove](TModalResult Result) {
                      if (Result == mrYes) remove();
                    }));
}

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
    if (!FEditClicked && !VtAnsiSameText(name, FSessionName)) {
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
  SetModalResult(mrNone);
  const std::string question =
      VtLoadResString(manager.GetLocked(existing) ? SSessionSaveAsReplaceLocked : SSessionSaveAsReplace);
  DvMessageDlgAsync(this, question, mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([this, name, cls, alive = FAlive](TModalResult Result) {
                      if (!*alive) return;
                      if (Result == mrYes) Accept(name, cls);
                      else SetActiveControl(Edit);
                    }));
}

void TSessionSaveAsDialog::Accept(const std::string& Name, TSessionClass Class)
{
  FSessionName = Name;
  FSessionClass = Class;
  SetModalResult(mrOK);
}
