#include "DlgProfileSaveAs.h"

#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "VtBeep.h"
#include "VtScopeGuard.h"

#include <string>
#include <utility>
#include <vector>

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

TProfileSaveAsDialog::TProfileSaveAsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ProfileSaveAsDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(313);
    SetClientHeight(215);
    Constraints().SetMinWidth(303);
    Constraints().SetMinHeight(166);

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
    Edit->OnChange = VtMethod<&TProfileSaveAsDialog::EditChange>(this);
    Edit->OnSelect = VtMethod<&TProfileSaveAsDialog::EditSelect>(this);
    Edit->OnKeyPress = VtMethod<&TProfileSaveAsDialog::EditKeyPress>(this);
    EditLbl->SetFocusControl(Edit);

    TreeViewLbl = new TUiLabel(this);
    TreeViewLbl->SetName("TreeViewLbl");
    TreeViewLbl->SetParent(this);
    TreeViewLbl->SetBounds(8, 58, 297, 17);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetSizeGripper(true);
    NewSubfolderBtn = new TUiAdvancedBtn(this);
    NewSubfolderBtn->SetName("NewSubfolderBtn");
    NewSubfolderBtn->SetParent(BtnPanel);
    NewSubfolderBtn->OnClick = VtMethod<&TProfileSaveAsDialog::NewSubfolderClick>(this);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    OkBtn->SetModalResult(mrNone);
    OkBtn->OnClick = VtMethod<&TProfileSaveAsDialog::OkClick>(this);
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
    NewSubfolderItem = item("NewSubfolderItem", VK_INSERT, VtMethod<&TProfileSaveAsDialog::NewSubfolderClick>(this));
    DeleteItem = item("DeleteItem", VK_DELETE, VtMethod<&TProfileSaveAsDialog::DeleteClick>(this));
    RenameItem = item("RenameItem", VK_F1 + 1, VtMethod<&TProfileSaveAsDialog::RenameClick>(this));

    TreeView = new TUiTreeView(this);
    TreeView->SetName("TreeView");
    TreeView->SetParent(this);
    TreeView->SetBounds(8, 76, 297, 215 - 76 - 8 - BtnPanel->Height());
    TreeView->SetAnchors({akLeft, akTop, akRight, akBottom});
    TreeView->SetPopupMenu(TreePopup);
    TreeView->OnChange = VtMethod<&TProfileSaveAsDialog::TreeViewChange>(this);
    TreeView->OnEditing = VtMethod<&TProfileSaveAsDialog::TreeViewEditing>(this);
    TreeView->OnEdited = VtMethod<&TProfileSaveAsDialog::TreeViewEdited>(this);
    TreeView->OnCancelEdit = VtMethod<&TProfileSaveAsDialog::TreeViewCancelEdit>(this);
    TreeViewLbl->SetFocusControl(TreeView);
  });
  SetCaption(VtLoadResString(SProfileSaveAsCaption));
  EditLbl->SetCaption(VtLoadResString(SProfileSaveAsEdit));
  TreeViewLbl->SetCaption(VtLoadResString(SProfileSaveAsTree));
  NewSubfolderBtn->SetCaption(VtLoadResString(SProfileSaveAsNewSubfolderBtn));
  NewSubfolderItem->SetCaption(VtLoadResString(SProfileSaveAsNewSubfolder));
  DeleteItem->SetCaption(VtLoadResString(SProfileSaveAsDelete));
  RenameItem->SetCaption(VtLoadResString(SProfileSaveAsRename));
  if (ImageManager) TreeView->SetImages(ImageManager->MainImages);
  // The previewer shows the dialog without a store.
  if (ProfileManager) ProfileManager->ChangeListeners.Add(VtMethod<&TProfileSaveAsDialog::ProfileManagerChanged>(this));
}

TProfileSaveAsDialog::~TProfileSaveAsDialog()
{
  *FAlive = false;
  if (ProfileManager)
    ProfileManager->ChangeListeners.Remove(VtMethod<&TProfileSaveAsDialog::ProfileManagerChanged>(this));
}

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
  dialog->ShowModalAsync(TVtModalResultProc([dialog](TModalResult Result) {
    if (TProfileSaveAsModalDoneProc done = std::move(dialog->FDone)) done(Result == mrOK, dialog->FName);
  }));
}

void TProfileSaveAsDialog::DoShow()
{
  TDvDialog::DoShow();
  {
    const auto handler = std::exchange(Edit->OnChange, {});
    Edit->SetText(DvExtractProfileName(FName));
    Edit->OnChange = handler;
  }
  if (ProfileManager) TreeChanged();
}

void TProfileSaveAsDialog::ProfileManagerChanged(void* /*Sender*/)
{
  if (!FUpdating) TreeChanged();
}

TVtXMLElement* TProfileSaveAsDialog::FolderOf(const TUiTreeNode* Node) const
{
  return Node ? static_cast<TVtXMLElement*>(Node->Data()) : nullptr;
}

TUiTreeNode* TProfileSaveAsDialog::NodeOf(const TVtXMLElement* Folder) const
{
  for (TUiTreeNode* node = TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == Folder) return node;
  return nullptr;
}

void TProfileSaveAsDialog::AddFolders(TUiTreeNode* Parent, TVtXMLElement* Folder)
{
  TProfileManager& manager = *ProfileManager;
  for (int i = 0; i < manager.GetChildCount(Folder); ++i) {
    TVtXMLElement* child = manager.GetChild(Folder, i);
    if (!manager.GetIsFolder(child)) continue;
    auto* node =
        static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(Parent, manager.GetShortNames(child), child));
    node->SetImageIndex(ProfileFolderImage);
    node->SetSelectedIndex(ProfileFolderImage);
    AddFolders(node, child);
  }
}

void TProfileSaveAsDialog::TreeChanged()
{
  TProfileManager& manager = *ProfileManager;
  const std::string folder = DvExtractProfileFolder(FName);
  TVtXMLElement* target = folder.empty() ? nullptr : manager.NodeOf(ProfileFolderClassName, folder, false);
  TUiTreeNode* chosen = nullptr;
  {
    const bool ignoring = TreeView->IgnoreChanges();
    TreeView->SetIgnoreChanges(true);
    const auto restore = VtOnScopeExit([this, ignoring] { TreeView->SetIgnoreChanges(ignoring); });
    TUiTreeNodes& items = TreeView->GetItems();
    items.BeginUpdate();
    const auto end = VtOnScopeExit([&items] { items.EndUpdate(); });
    items.Clear();
    auto* top = static_cast<TUiTreeNode*>(
        items.AddChildObject(nullptr, VtLoadResString(SProfileSaveAsRoot), &manager.GetRoot()));
    top->SetImageIndex(ProfileFolderImage);
    top->SetSelectedIndex(ProfileFolderImage);
    AddFolders(top, &manager.GetRoot());
    top->Expand(true);
  }
  chosen = target ? NodeOf(target) : nullptr;
  if (!chosen) chosen = TreeView->GetItems().GetFirstNode();
  TreeView->ChangeSelected(chosen);
}

void TProfileSaveAsDialog::TreeViewChange(void* /*Sender*/)
{
  FPicked = false;
  TStrings& items = Edit->Items();
  const std::string text = Edit->Text();
  items.BeginUpdate();
  items.Clear();
  if (TVtXMLElement* folder = FolderOf(TreeView->GetSelected())) {
    TProfileManager& manager = *ProfileManager;
    for (int i = 0; i < manager.GetChildCount(folder); ++i) {
      TVtXMLElement* child = manager.GetChild(folder, i);
      if (manager.GetIsFolder(child) || manager.GetProfileClass(child) != FProfileClass) continue;
      items.Add(manager.GetShortNames(child));
    }
  }
  items.EndUpdate();
  {
    const auto handler = std::exchange(Edit->OnChange, {});
    Edit->SetText(text);
    Edit->OnChange = handler;
  }
  EnableControls();
}

void TProfileSaveAsDialog::EnableControls()
{
  const TUiTreeNode* selected = TreeView->GetSelected();
  const bool top = !selected || !selected->GetParent();
  UiEnable(NewSubfolderItem, true, !FEditing);
  UiEnable(DeleteItem, true, !FEditing && !top);
  UiEnable(RenameItem, true, !top);
  OkBtn->SetEnabled(!Edit->Text().empty());
}

void TProfileSaveAsDialog::EditChange(void* /*Sender*/)
{
  // A pasted "?" or "/" goes as a typed one does: a "/" must not make folders.
  const std::string text = Edit->Text();
  if (const std::string valid = ProfileValidShortName(text); valid != text) {
    VtBeep();
    const auto handler = std::exchange(Edit->OnChange, {});
    Edit->SetText(valid);
    Edit->OnChange = handler;
  }
  EnableControls();
}

void TProfileSaveAsDialog::EditSelect(void* /*Sender*/) { PickName(Edit->ItemIndex()); }

void TProfileSaveAsDialog::EditKeyPress(void* /*Sender*/, char& Key)
{
  FPicked = false;
  if (Key == '?' || Key == '/') {
    VtBeep();
    Key = 0;
  }
}

void TProfileSaveAsDialog::PickName(int Index)
{
  if (Index < 0 || Index >= Edit->Items().Count()) return;
  if (Edit->ItemIndex() != Index) Edit->SetItemIndex(Index);
  {
    const auto handler = std::exchange(Edit->OnChange, {});
    Edit->SetText(Edit->Items().Strings(Index));
    Edit->OnChange = handler;
  }
  FPicked = true;
  EnableControls();
}

void TProfileSaveAsDialog::NewSubfolderClick(void* /*Sender*/)
{
  TUiTreeNode* parent = TreeView->GetSelected();
  if (!parent) parent = TreeView->GetItems().GetFirstNode();
  TVtXMLElement* folder = FolderOf(parent);
  if (!folder) return;
  TProfileManager& manager = *ProfileManager;
  int index = -1;
  {
    FUpdating = true;
    const auto done = VtOnScopeExit([this] { FUpdating = false; });
    index = manager.AddChild(folder == &manager.GetRoot() ? nullptr : folder, nullptr, {});
  }
  if (index < 0) return;
  TVtXMLElement* stored = manager.GetChild(folder, index);
  // Folders stand first among the children, so the folder position is the
  // tree position.
  TUiTreeNode* node = TreeView->GetItems().AddChildAt(parent, index, manager.GetShortNames(stored), stored);
  node->SetImageIndex(ProfileFolderImage);
  node->SetSelectedIndex(ProfileFolderImage);
  SetActiveControl(TreeView);
  TreeView->ChangeSelected(node);
  node->EditText();
}

void TProfileSaveAsDialog::RenameClick(void* /*Sender*/)
{
  if (TUiTreeNode* node = TreeView->GetSelected(); node && node->GetParent()) node->EditText();
}

void TProfileSaveAsDialog::TreeViewEditing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowEdit)
{
  AllowEdit = Node && Node->GetParent();
  FEditing = AllowEdit;
  LclQueueCall(this, [this] { EnableControls(); });
}

void TProfileSaveAsDialog::TreeViewEdited(void* /*Sender*/, TUiTreeNode* Node, std::string& S)
{
  FEditing = false;
  TProfileManager& manager = *ProfileManager;
  TVtXMLElement* folder = FolderOf(Node);
  if (S.empty()) {
    S = manager.GetShortNames(folder);
  } else if (S != manager.GetShortNames(folder)) {
    int index = -1;
    try {
      FUpdating = true;
      const auto done = VtOnScopeExit([this] { FUpdating = false; });
      index = manager.Rename(folder, S);
    } catch (...) {
      LclQueueCall(this, [this] { TreeChanged(); });
      throw;
    }
    if (index < 0) {
      S = manager.GetShortNames(folder);
      DvMessageDlgAsync(this, VtLoadResString(SProfileFolderExists), mtError, {mbOK}, TVtModalResultProc());
    } else if (index != Node->Index()) {
      TUiTreeNode* parent = Node->GetParent();
      // The node goes before its sibling at Index (counted without the node
      // itself), or last.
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

void TProfileSaveAsDialog::TreeViewCancelEdit(void* /*Sender*/, TUiTreeNode* /*Node*/)
{
  FEditing = false;
  LclQueueCall(this, [this] { EnableControls(); });
}

void TProfileSaveAsDialog::DeleteClick(void* /*Sender*/)
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node || !node->GetParent()) return;
  TVtXMLElement* folder = FolderOf(node);
  const int count = ProfileCountIn(folder, 2);
  const auto remove = [this, folder, node, alive = FAlive] {
    if (!*alive) return;
    try {
      FUpdating = true;
      const auto done = VtOnScopeExit([this] { FUpdating = false; });
      ProfileManager->DeleteNode(folder);
    } catch (...) {
      TreeChanged();
      throw;
    }
    TreeView->ChangeSelected(node->GetParent());
    node->Delete();
    EnableControls();
  };
  if (count == 0) {
    remove();
    return;
  }
  DvMessageDlgAsync(this, VtLoadResString(count == 1 ? SProfileDeleteOne : SProfileDeleteMany), mtConfirmation,
                    {mbYes, mbNo}, TVtModalResultProc([remove](TModalResult Result) {
                      if (Result == mrYes) remove();
                    }));
}

void TProfileSaveAsDialog::OkClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  const std::string text = ProfileValidShortName(Edit->Text());
  if (text.empty()) return;
  TProfileManager& manager = *ProfileManager;
  TVtXMLElement* folder = FolderOf(TreeView->GetSelected());
  if (!folder) folder = &manager.GetRoot();
  const std::string path = folder == &manager.GetRoot() ? std::string() : manager.GetLongNames(folder);
  const std::string name = (path.empty() ? std::string() : path + "/") + text;
  if (FPicked || ProfileSameName(name, FName)) {
    Accept(name);
    return;
  }
  bool listed = false;
  for (int i = 0; i < Edit->Items().Count() && !listed; ++i) listed = ProfileSameName(Edit->Items().Strings(i), text);
  if (listed) {
    DvMessageDlgAsync(this, VtLoadResString(SProfileSaveAsReplace), mtConfirmation, {mbYes, mbNo},
                      TVtModalResultProc([this, name, alive = FAlive](TModalResult Result) {
                        if (!*alive) return;
                        if (Result == mrYes) Accept(name);
                        else SetActiveControl(Edit);
                      }));
    return;
  }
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
