#include "DlgFolderSaveAs.h"

#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvVersion.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"

#include <utility>

TFolderSaveAsDialog::TFolderSaveAsDialog(TComponent* AOwner, const TFolderSaveAsTexts& Texts)
    : TDvDialog(AOwner), FTexts(Texts)
{
}

TFolderSaveAsDialog::~TFolderSaveAsDialog() { *FAlive = false; }

void TFolderSaveAsDialog::BuildControls(int MinHeight, int TreeTop, const std::function<void()>& AfterEdit)
{
  SetPixelsPerInch(96);
  SetBorderStyle(bsSizeable);
  SetClientWidth(313);
  SetClientHeight(215);
  Constraints().SetMinWidth(303);
  Constraints().SetMinHeight(MinHeight);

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
  Edit->OnChange = VtMethod<&TFolderSaveAsDialog::EditChange>(this);
  Edit->OnSelect = VtMethod<&TFolderSaveAsDialog::EditSelect>(this);
  Edit->OnKeyPress = VtMethod<&TFolderSaveAsDialog::EditKeyPress>(this);
  EditLbl->SetFocusControl(Edit);
  if (AfterEdit) AfterEdit();

  TreeViewLbl = new TUiLabel(this);
  TreeViewLbl->SetName("TreeViewLbl");
  TreeViewLbl->SetParent(this);
  TreeViewLbl->SetBounds(8, TreeTop, 297, 17);

  BtnPanel = new TUiBtnPanel(this);
  BtnPanel->SetName("BtnPanel");
  BtnPanel->SetParent(this);
  BtnPanel->SetSizeGripper(true);
  NewSubfolderBtn = new TUiAdvancedBtn(this);
  NewSubfolderBtn->SetName("NewSubfolderBtn");
  NewSubfolderBtn->SetParent(BtnPanel);
  NewSubfolderBtn->OnClick = VtMethod<&TFolderSaveAsDialog::NewSubfolderClick>(this);
  OkBtn = new TUiOkBtn(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetParent(BtnPanel);
  OkBtn->SetModalResult(mrNone);
  OkBtn->OnClick = VtMethod<&TFolderSaveAsDialog::OkClick>(this);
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
  NewSubfolderItem = item("NewSubfolderItem", VK_INSERT, VtMethod<&TFolderSaveAsDialog::NewSubfolderClick>(this));
  DeleteItem = item("DeleteItem", VK_DELETE, VtMethod<&TFolderSaveAsDialog::DeleteClick>(this));
  RenameItem = item("RenameItem", VK_F1 + 1, VtMethod<&TFolderSaveAsDialog::RenameClick>(this));

  const int treeTop = TreeTop + 18;
  TreeView = new TUiTreeView(this);
  TreeView->SetName("TreeView");
  TreeView->SetParent(this);
  TreeView->SetBounds(8, treeTop, 297, 215 - treeTop - 8 - BtnPanel->Height());
  TreeView->SetAnchors({akLeft, akTop, akRight, akBottom});
  TreeView->SetPopupMenu(TreePopup);
  TreeView->OnChange = VtMethod<&TFolderSaveAsDialog::TreeViewChange>(this);
  TreeView->OnEditing = VtMethod<&TFolderSaveAsDialog::TreeViewEditing>(this);
  TreeView->OnEdited = VtMethod<&TFolderSaveAsDialog::TreeViewEdited>(this);
  TreeView->OnCancelEdit = VtMethod<&TFolderSaveAsDialog::TreeViewCancelEdit>(this);
  TreeViewLbl->SetFocusControl(TreeView);
}

void TFolderSaveAsDialog::Init()
{
  SetCaption(VtLoadResString(*FTexts.Caption));
  EditLbl->SetCaption(VtLoadResString(*FTexts.Edit));
  TreeViewLbl->SetCaption(VtLoadResString(*FTexts.Tree));
  NewSubfolderBtn->SetCaption(VtLoadResString(*FTexts.NewSubfolderBtn));
  NewSubfolderItem->SetCaption(VtLoadResString(*FTexts.NewSubfolder));
  DeleteItem->SetCaption(VtLoadResString(*FTexts.Delete));
  RenameItem->SetCaption(VtLoadResString(*FTexts.Rename));
  if (ImageManager) TreeView->SetImages(ImageManager->MainImages);
  if (TDvSettingsManager* store = Store())
    store->ChangeListeners.Add(VtMethod<&TFolderSaveAsDialog::StoreChanged>(this));
}

void TFolderSaveAsDialog::Done()
{
  if (TDvSettingsManager* store = Store())
    store->ChangeListeners.Remove(VtMethod<&TFolderSaveAsDialog::StoreChanged>(this));
}

void TFolderSaveAsDialog::DoShow()
{
  TDvDialog::DoShow();
  SetEditText(StartName());
  ShowExtras();
  TreeChanged();
}

void TFolderSaveAsDialog::SetEditText(const std::string& Text)
{
  const auto handler = std::exchange(Edit->OnChange, {});
  Edit->SetText(Text);
  Edit->OnChange = handler;
}

void TFolderSaveAsDialog::StoreChanged(void* /*Sender*/)
{
  if (!FUpdating) TreeChanged();
}

TVtXMLElement* TFolderSaveAsDialog::FolderOf(const TUiTreeNode* Node) const
{
  return Node ? static_cast<TVtXMLElement*>(Node->Data()) : nullptr;
}

TUiTreeNode* TFolderSaveAsDialog::NodeOf(const TVtXMLElement* Folder) const
{
  for (TUiTreeNode* node = TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == Folder) return node;
  return nullptr;
}

int TFolderSaveAsDialog::ItemCountIn(const TVtXMLElement* Folder, int Limit) const
{
  int count = 0;
  for (int i = 0; i < StoreChildCount(Folder) && count < Limit; ++i) {
    const TVtXMLElement* child = StoreChild(Folder, i);
    count += StoreIsFolder(child) ? ItemCountIn(child, Limit - count) : 1;
  }
  return count;
}

void TFolderSaveAsDialog::AddFolders(TUiTreeNode* Parent, TVtXMLElement* Folder)
{
  for (int i = 0; i < StoreChildCount(Folder); ++i) {
    TVtXMLElement* child = StoreChild(Folder, i);
    if (!StoreIsFolder(child)) continue;
    auto* node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(Parent, StoreShortName(child), child));
    node->SetImageIndex(FolderImage);
    node->SetSelectedIndex(FolderImage);
    AddFolders(node, child);
  }
}

void TFolderSaveAsDialog::TreeChanged()
{
  if (!Store()) return;
  TVtXMLElement* target = StartFolder();
  {
    const TUiTreeRebuild rebuild(*TreeView);
    TUiTreeNodes& items = TreeView->GetItems();
    auto* top =
        static_cast<TUiTreeNode*>(items.AddChildObject(nullptr, VtLoadResString(*FTexts.Root), StoreRoot()));
    top->SetImageIndex(FolderImage);
    top->SetSelectedIndex(FolderImage);
    AddFolders(top, StoreRoot());
    top->Expand(true);
  }
  TUiTreeNode* chosen = target ? NodeOf(target) : nullptr;
  if (!chosen) chosen = TreeView->GetItems().GetFirstNode();
  TreeView->ChangeSelected(chosen);
}

void TFolderSaveAsDialog::TreeViewChange(void* /*Sender*/)
{
  FPicked = false;
  TStrings& items = Edit->Items();
  const std::string text = Edit->Text();
  std::vector<TVtXMLElement*> listed;
  items.BeginUpdate();
  items.Clear();
  if (TVtXMLElement* folder = FolderOf(TreeView->GetSelected()); folder && Store()) {
    for (int i = 0; i < StoreChildCount(folder); ++i) {
      TVtXMLElement* child = StoreChild(folder, i);
      if (StoreIsFolder(child) || !Listed(child)) continue;
      items.Add(StoreShortName(child));
      listed.push_back(child);
    }
  }
  items.EndUpdate();
  ItemsListed(listed);
  SetEditText(text);
  EnableControls();
}

void TFolderSaveAsDialog::EnableControls()
{
  const TUiTreeNode* selected = TreeView->GetSelected();
  const bool top = !selected || !selected->GetParent();
  const auto usable = [this](TUiMenuItem* Item, bool Usable) {
    if (HideUnusableItems) UiEnable(Item, Usable, true);
    else UiEnable(Item, true, Usable);
  };
  usable(NewSubfolderItem, !FEditing);
  usable(DeleteItem, !FEditing && !top);
  usable(RenameItem, !top);
  OkBtn->SetEnabled(!Edit->Text().empty());
}

void TFolderSaveAsDialog::EditChange(void* /*Sender*/) { EnableControls(); }

void TFolderSaveAsDialog::EditSelect(void* /*Sender*/) { PickName(Edit->ItemIndex()); }

void TFolderSaveAsDialog::EditKeyPress(void* /*Sender*/, char& /*Key*/) { FPicked = false; }

void TFolderSaveAsDialog::PickName(int Index)
{
  if (Index < 0 || Index >= Edit->Items().Count()) return;
  if (Edit->ItemIndex() != Index) Edit->SetItemIndex(Index);
  SetEditText(Edit->Items().Strings(Index));
  FPicked = true;
  EnableControls();
}

void TFolderSaveAsDialog::NewSubfolderClick(void* /*Sender*/)
{
  TUiTreeNode* parent = TreeView->GetSelected();
  if (!parent) parent = TreeView->GetItems().GetFirstNode();
  TVtXMLElement* folder = FolderOf(parent);
  if (!folder || !Store()) return;
  int index = -1;
  {
    FUpdating = true;
    const auto done = VtOnScopeExit([this] { FUpdating = false; });
    index = StoreAddFolder(folder == StoreRoot() ? nullptr : folder);
  }
  if (index < 0) return;
  TVtXMLElement* stored = StoreChild(folder, index);
  // Folders stand first among the children, so the folder position is the
  // tree position.
  TUiTreeNode* node = TreeView->GetItems().AddChildAt(parent, index, StoreShortName(stored), stored);
  node->SetImageIndex(FolderImage);
  node->SetSelectedIndex(FolderImage);
  SetActiveControl(TreeView);
  TreeView->ChangeSelected(node);
  node->EditText();
}

void TFolderSaveAsDialog::RenameClick(void* /*Sender*/)
{
  if (TUiTreeNode* node = TreeView->GetSelected(); node && node->GetParent()) node->EditText();
}

void TFolderSaveAsDialog::TreeViewEditing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowEdit)
{
  AllowEdit = Node && Node->GetParent();
  FEditing = AllowEdit;
  LclQueueCall(this, [this] { EnableControls(); });
}

void TFolderSaveAsDialog::TreeViewEdited(void* /*Sender*/, TUiTreeNode* Node, std::string& S)
{
  FEditing = false;
  TVtXMLElement* folder = FolderOf(Node);
  if (S.empty()) {
    S = StoreShortName(folder);
  } else if (S != StoreShortName(folder)) {
    int index = -1;
    try {
      FUpdating = true;
      const auto done = VtOnScopeExit([this] { FUpdating = false; });
      index = StoreRename(folder, S);
    } catch (...) {
      LclQueueCall(this, [this] { TreeChanged(); });
      throw;
    }
    if (index < 0) {
      S = StoreShortName(folder);
      DvMessageDlgAsync(this, VtLoadResString(*FTexts.FolderTaken), mtError, {mbOK}, TVtModalResultProc());
    } else if (index != Node->Index()) {
      UiTreePlaceNode(*TreeView, Node, Node->GetParent(), index);
    }
  }
  LclQueueCall(this, [this] { EnableControls(); });
}

void TFolderSaveAsDialog::TreeViewCancelEdit(void* /*Sender*/, TUiTreeNode* /*Node*/)
{
  FEditing = false;
  EnableControls();
}

void TFolderSaveAsDialog::DeleteClick(void* /*Sender*/)
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node || !node->GetParent() || !Store()) return;
  TVtXMLElement* folder = FolderOf(node);
  const int count = ItemCountIn(folder, 2);
  const auto remove = [this, folder, alive = FAlive] {
    if (!*alive) return;
    // The tree follows the store while the question is open: a folder that
    // went meanwhile has no node (and is not looked at).
    TUiTreeNode* node = NodeOf(folder);
    if (!node) return;
    try {
      FUpdating = true;
      const auto done = VtOnScopeExit([this] { FUpdating = false; });
      StoreDelete(folder);
    } catch (...) {
      TreeChanged();
      throw;
    }
    // The parent's items are listed, not those of the folder that went.
    TreeView->ChangeSelected(node->GetParent());
    node->Delete();
    EnableControls();
  };
  if (count == 0) {
    remove();
    return;
  }
  DvMessageDlgAsync(this, VtLoadResString(count == 1 ? *FTexts.DeleteOne : *FTexts.DeleteMany), mtConfirmation,
                    {mbYes, mbNo}, TVtModalResultProc([remove](TModalResult Result) {
                      if (Result == mrYes) remove();
                    }));
}
