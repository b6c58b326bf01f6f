/*
 * Runs the profile manager window, with a tree mirroring the profile store on the left and pages
 * editing one profile on the right. Selecting a node leads through TreeViewChange to EditInit,
 * which binds FProfile to the pages; the first real edit sets FModified, which locks the tree
 * until EditSave or EditCancelClick ends the edit through EditClose. Changes to the store go
 * through StoreCall, and the tree node is then moved to the index the store returned. Changes from
 * elsewhere arrive in ProfileManagerChanged or Activate. The free Profile functions hold logic
 * that needs no dialog instance.
 */
#include "DlgProfileManager.h"

#include "DlgListPanes.h"

#include "ActnImages.h"
#include "DlgProfileSaveAs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "DvState.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiTreeView.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constinit const TVtPersistentClassRec TProfileManagerState::ClassRec =
    ListWidthStateClassRec<TProfileManagerState>("TProfileManagerState");

namespace {
// A namespace-scope object, so the state class is registered during static initialisation, before
// a dialog can ask for State().
const TPrefsClassRegistration<TProfileManagerState> ProfileManagerStateRegistration(GetStateClasses());

// Design sizes (pixels at 96 per inch), without the bottom row of the
// designed form.
constexpr int PmDesignWidth = 640;
constexpr int PmDesignHeight = 420;
constexpr int PmDesignMinWidth = 351;
constexpr int PmDesignMinHeight = 461 - 150;
constexpr int PmMargin = 8;
constexpr int PmBtnHeight = ListPanesBtnHeight;
constexpr int PmMinPageWidth = 263;
constexpr int PmListDesignWidth = 200;
// The picture of a profile of a kind that is not registered.
constexpr TImageIndex PmUnsupportedProfileImage = -1;

// The nodes' data is their store node; the default entry has none.
TVtXMLElement* StoreNodeOf(const TTreeNode* Node) { return Node ? static_cast<TVtXMLElement*>(Node->Data()) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------

TProfileManagerDialog::TProfileManagerDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // Sizes inside this block are pixels at 96 per inch. The constraints and the stored list width
  // set after it go through ScaleValue instead.
  Design([this] {
    SetName("ProfileManagerDialog");
    SetPixelsPerInch(96);
    SetBorderIcons({biSystemMenu, biHelp});
    SetBorderStyle(bsSizeable);
    SetClientWidth(PmDesignWidth);
    SetClientHeight(PmDesignHeight);
    ListPanel = ListPanesPanel(*this, this, "ListPanel", alLeft);
    ListPanel->SetWidth(PmListDesignWidth);
    Splitter = ListPanesSplitter(*this, this, PmListDesignWidth, PmMargin,
                                 VtMethod<&TProfileManagerDialog::SplitterCanResize>(this),
                                 VtMethod<&TProfileManagerDialog::SplitterMoved>(this));
    // The button row ends 6 pixels above the bottom edge. Tree and page control both start at 8
    // and are btnTop - 16 high, which leaves a gap of 8 above the buttons.
    const int btnTop = PmDesignHeight - 6 - PmBtnHeight;
    TreeView = new TUiTreeView(this);
    TreeView->SetName("TreeView");
    TreeView->SetParent(ListPanel);
    TreeView->SetBounds(PmMargin, PmMargin, PmListDesignWidth - PmMargin, btnTop - 2 * PmMargin);
    TreeView->SetAnchors({akLeft, akTop, akRight, akBottom});
    TreeView->SetMultiSelect(true);
    TreeView->SetMultiSelectStyle(TMultiSelectStyle{msControlSelect, msShiftSelect});
    TreeView->SetAllowUnselected(true);
    TreeView->SetDragMode(dmAutomatic);
    if (ImageManager) TreeView->SetImages(ImageManager->MainImages);
    TreeView->OnChange = VtMethod<&TProfileManagerDialog::TreeViewChange>(this);
    TreeView->OnEditing = VtMethod<&TProfileManagerDialog::TreeViewEditing>(this);
    TreeView->OnEdited = VtMethod<&TProfileManagerDialog::TreeViewEdited>(this);
    TreeView->OnCancelEdit = VtMethod<&TProfileManagerDialog::TreeViewCancelEdit>(this);
    TreeView->OnDragOver = VtMethod<&TProfileManagerDialog::TreeViewDragOver>(this);
    TreeView->OnDragDrop = VtMethod<&TProfileManagerDialog::TreeViewDragDrop>(this);
    NewBtn = ListPanesBitBtn(*this, ListPanel, "NewBtn", "New (Insert)", -1, {});
    NewBtn->SetCaption("New");
    DeleteBtn = ListPanesBitBtn(*this, ListPanel, "DeleteBtn", "Delete (Delete)", ActnImg::imgDelete,
                                VtMethod<&TProfileManagerDialog::DeleteClick>(this));
    NewBtn->SetBounds(PmMargin, btnTop, 60, PmBtnHeight);
    NewBtn->SetAnchors({akLeft, akBottom});
    DeleteBtn->SetBounds(PmMargin + 66, btnTop, PmBtnHeight, PmBtnHeight);
    DeleteBtn->SetAnchors({akLeft, akBottom});

    TreePopup = new TUiPopupMenu(this);
    TreePopup->SetName("TreePopup");
    TreePopup->OnPopup = VtMethod<&TProfileManagerDialog::NewListClick>(this);
    const auto item = [this](const char* Name, const char* Caption, TShortCut Key, TNotifyEvent Click) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      menuItem->SetCaption(Caption);
      if (Key) menuItem->SetShortCut(Key);
      menuItem->OnClick = std::move(Click);
      TreePopup->Items()->Add(menuItem);
      return menuItem;
    };
    NewListItem = item("NewListItem", "New", 0, {});
    DeleteItem =
        item("DeleteItem", "Delete", ShortCut(VK_DELETE, {}), VtMethod<&TProfileManagerDialog::DeleteClick>(this));
    // VK_F1 + 1 is the F2 key.
    RenameItem =
        item("RenameItem", "Rename", ShortCut(VK_F1 + 1, {}), VtMethod<&TProfileManagerDialog::RenameClick>(this));
    item("Separator", "-", 0, {});
    ExpandAllItem = item("ExpandAllItem", "Expand All", 0, VtMethod<&TProfileManagerDialog::ExpandAllClick>(this));
    CollapseAllItem =
        item("CollapseAllItem", "Collapse All", 0, VtMethod<&TProfileManagerDialog::CollapseAllClick>(this));
    TreeView->SetPopupMenu(TreePopup);
    NewPopup = new TUiPopupMenu(this);
    NewPopup->SetName("NewPopup");
    NewPopup->OnPopup = VtMethod<&TProfileManagerDialog::NewListClick>(this);
    // NewBtn has no click handler of its own: clicking it drops down NewPopup, and the Insert key
    // in IsShortcutEx reaches the same menu through NewBtn->Click().
    NewBtn->SetPopupMenu(NewPopup);
    NewBtn->SetDropDown(true);
    NewBtn->SetDropDownOnClick(true);

    EditPanel = ListPanesPanel(*this, this, "EditPanel", alClient);
    const int editWidth = PmDesignWidth - PmListDesignWidth - PmMargin;
    EditPageControl = new TUiPageControl(this);
    EditPageControl->SetName("EditPageControl");
    EditPageControl->SetParent(EditPanel);
    EditPageControl->SetBounds(0, PmMargin, editWidth - PmMargin, btnTop - 2 * PmMargin);
    EditPageControl->SetAnchors({akLeft, akTop, akRight, akBottom});
    EditDefaultBtn = ListPanesButton(*this, EditPanel, "EditDefaultBtn", "Factory &Defaults",
                                     VtMethod<&TProfileManagerDialog::EditDefaultClick>(this));
    const TListPanesSaveBtns save = ListPanesSaveButtons(*this, EditPanel,
                                                         VtMethod<&TProfileManagerDialog::EditSaveClick>(this),
                                                         VtMethod<&TProfileManagerDialog::EditSaveAsClick>(this),
                                                         VtMethod<&TProfileManagerDialog::EditCancelClick>(this));
    EditSaveBtn = save.Save;
    EditSaveAsBtn = save.SaveAs;
    EditCancelBtn = save.Cancel;
    EditDefaultBtn->SetBounds(PmBtnHeight + 6, btnTop, 120, PmBtnHeight);
    EditDefaultBtn->SetAnchors({akLeft, akBottom});
    for (TUiButton* b : {EditCancelBtn, EditSaveAsBtn, EditSaveBtn}) {
      b->SetWidth(90);
      b->SetTop(btnTop);
      b->SetAnchors({akRight, akBottom});
    }
  });
  SetCaption(VtLoadResString(SProfileManagerCaption));
  SetHelpKeyword("DlgProfileManager");
  Constraints().SetMinWidth(ScaleValue(this, PmDesignMinWidth));
  Constraints().SetMinHeight(ScaleValue(this, PmDesignMinHeight));
  EditHelpBtn = new TUiHelpBtn(this);
  EditHelpBtn->SetName("EditHelpBtn");
  EditHelpBtn->SetParent(EditPanel);
  EditHelpBtn->SetBounds(0, EditDefaultBtn->Top(), PmBtnHeight, PmBtnHeight);
  EditHelpBtn->SetAnchors({akLeft, akBottom});
  if (!IsDummy()) {
    EditSaveBtn->SetDefault(true);
    EditCancelBtn->SetCancel(true);
  }
  FFrameList = std::make_unique<TProfileFrameList>(EditPageControl);
  FFrameList->OnSomethingChanged = VtMethod<&TProfileManagerDialog::EditSomethingChanged>(this);
  if (!IsDummy()) ListPanel->SetWidth(ScaleValue(this, State().ListWidth()));
  // Both menus are filled once here so that they have items before their first popup; NewListClick
  // refills them each time one opens.
  FillNewItems(*NewListItem);
  FillNewItems(*NewPopup->Items());
  // The previewer shows the window without a store.
  if (!ProfileManager) return;
  // Registered last, once the tree, the pages and the buttons exist, because ProfileManagerChanged
  // touches all of them. The destructor has to remove the same method again.
  ProfileManager->ChangeListeners.Add(VtMethod<&TProfileManagerDialog::ProfileManagerChanged>(this));
  Init();
  EnableControls();
}

TProfileManagerDialog::~TProfileManagerDialog()
{
  *FAlive = false;
  // Callbacks of questions still on screen see the cleared FAlive and return. The listener goes
  // before the members it uses, and FreeProfile has to run while FFrameList still exists because
  // it clears the pages through it.
  if (ProfileManager)
    ProfileManager->ChangeListeners.Remove(VtMethod<&TProfileManagerDialog::ProfileManagerChanged>(this));
  FreeProfile();
  FFrameList.reset();
  FDefaults.reset();
}

TProfileManagerState& TProfileManagerDialog::State() { return GetInstance<TProfileManagerState>(*StateManager); }

// Wraps an operation on the store. FUpdating is shared with ProfileManagerChanged, which returns
// while it is set, so a change made by the dialog itself doesn't rebuild the tree under the
// handler that is still working on its nodes. The lambda is the full rebuild handed to
// ProfileStoreCall.
template <class F>
auto TProfileManagerDialog::StoreCall(F&& Operation)
{
  return ProfileStoreCall(FUpdating, std::forward<F>(Operation), [this] {
    Init();
    EnableControls();
  });
}

bool TProfileManagerDialog::HasDefaultEntry() const { return FTPDefaultProfileClass != nullptr; }

TProfileNodeKind TProfileManagerDialog::NodeKindOf(const TUiTreeNode* Node) const
{
  // Order matters: a missing node is pnkOther, while an existing node without store data is the
  // default entry. A stored profile whose class isn't registered is also pnkOther, so it can be
  // neither edited nor renamed, though it can still be deleted.
  if (!Node) return pnkOther;
  const TVtXMLElement* stored = StoreNodeOf(Node);
  if (!stored) return pnkDefault;
  if (ProfileManager->GetIsFolder(stored)) return pnkFolder;
  return ProfileManager->GetProfileClass(stored) ? pnkProfile : pnkOther;
}

TVtXMLElement* TProfileManagerDialog::ProfileNodeOf(const TUiTreeNode* Node) const
{
  // No tree node stands for the root folder, which is what a drop on the empty area means. The
  // default entry gives nullptr, so callers that need a store node must rule it out first.
  return Node ? StoreNodeOf(Node) : &ProfileManager->GetRoot();
}

TUiTreeNode* TProfileManagerDialog::TreeNodeOf(const TVtXMLElement* Node) const
{
  // Linear search over the whole tree by data pointer. Callers must not pass nullptr for the root
  // folder, since that would match the default entry, whose data is null.
  for (TUiTreeNode* node = TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == Node) return node;
  return nullptr;
}

void TProfileManagerDialog::FreeProfile()
{
  if (!FProfile) return;
  // The pages work on FProfile, so they are cleared and unbound before the instance leaves the
  // store's list and is destroyed. InstanceRemove pairs with the InstanceAdd in EditInit.
  FFrameList->Clear();
  FFrameList->Profile = nullptr;
  if (ProfileManager) ProfileManager->InstanceRemove(FProfile.get());
  FProfile.reset();
}

void TProfileManagerDialog::NamedInit(TUiTreeNode* Node)
{
  TProfileManager& store = *ProfileManager;
  const TVtXMLElement* stored = StoreNodeOf(Node);
  const std::string name = store.GetShortNames(stored);
  TImageIndex image = ProfileFolderImage;
  if (!store.GetIsFolder(stored)) {
    // The kind's picture comes from a short-lived instance, as ImageIndex is asked of an object
    // and not of the class. A kind without a registered class keeps its place in the tree with a
    // marked caption.
    if (const TVtPersistentClass cls = store.GetProfileClass(stored)) {
      image = DvNewProfile(cls)->ImageIndex();
    } else {
      image = PmUnsupportedProfileImage;
      Node->SetText(::Format(VtLoadResString(SProfileUnsupported), {name}));
      Node->SetImageIndex(image);
      Node->SetSelectedIndex(image);
      return;
    }
  }
  Node->SetText(name);
  Node->SetImageIndex(image);
  Node->SetSelectedIndex(image);
}

void TProfileManagerDialog::AddNodes(TUiTreeNode* Parent, TVtXMLElement* Folder, const TVtXMLElement* Reselect,
                                     TUiTreeNode*& Found)
{
  TProfileManager& store = *ProfileManager;
  for (int i = 0; i < store.GetChildCount(Folder); ++i) {
    TVtXMLElement* child = store.GetChild(Folder, i);
    auto* node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(Parent, {}, child));
    NamedInit(node);
    // Found is shared by reference through the whole recursion, so a match deep in a subfolder
    // reaches Init. It stays as it was when Reselect isn't met.
    if (child == Reselect) Found = node;
    if (store.GetIsFolder(child)) AddNodes(node, child, Reselect, Found);
  }
}

// Rebuilds the whole tree from the store and puts the selection back. The profile being edited
// decides what to select; without one it is the selected tree node. If neither is found again, the
// first node is taken.
void TProfileManagerDialog::Init()
{
  TProfileManager& store = *ProfileManager;
  // What to select again.
  const TVtXMLElement* reselect = nullptr;
  bool reselectDefault = false;
  if (FProfile) {
    if (FProfile->IsFTPDefault()) reselectDefault = true;
    else reselect = FProfile->GetNode();
  } else if (TUiTreeNode* selected = TreeView->GetSelected()) {
    if (const TVtXMLElement* stored = StoreNodeOf(selected)) {
      // The node may be gone: found again by its kind and long name.
      const std::string className = store.GetProfileClassNames(stored);
      const std::string longName = store.GetLongNames(stored);
      reselect = store.NodeOf(className, longName, false);
    } else {
      reselectDefault = true;
    }
  }
  TUiTreeNode* found = nullptr;
  {
    const TUiTreeRebuild rebuild(*TreeView);
    TUiTreeNodes& items = TreeView->GetItems();
    if (HasDefaultEntry()) {
      // The default entry exists in the tree alone, with null data, and comes first. Because of
      // it, top-level nodes sit one place further down than in the store, which PlaceNode makes up
      // for.
      const std::unique_ptr<TProfile> probe = DvNewProfile(FTPDefaultProfileClass);
      auto* node = static_cast<TUiTreeNode*>(items.AddChildObject(nullptr, probe->ClassTitle(), nullptr));
      node->SetImageIndex(probe->ImageIndex());
      node->SetSelectedIndex(probe->ImageIndex());
      if (reselectDefault) found = node;
    }
    AddNodes(nullptr, &store.GetRoot(), reselect, found);
    TUiTreeNode* chosen = found ? found : items.GetFirstNode();
    TreeView->ClearSelection();
    if (chosen) {
      TreeView->SetSelected(chosen);
      chosen->MakeVisible();
    }
  }
  // When the former node was found, the pages still show the right profile and are left alone.
  // Otherwise the selection has moved to another node and the pages must follow, unless there are
  // unsaved edits, which a rebind would discard.
  if (!found && !FModified) EditInit(nullptr);
}

// Binds the pages to AProfile when one is given (a new profile, whose ownership is taken), else to
// the single selected node. With several nodes, a folder or an unsupported kind selected, cls
// stays null and the pages end up without a profile.
void TProfileManagerDialog::EditInit(std::unique_ptr<TProfile> AProfile)
{
  // Filling the pages can raise their change event. While this flag is set EditSomethingChanged
  // ignores it; otherwise just selecting a profile would count as an edit and lock the tree. The
  // scope guard clears the flag on an exception too.
  FEditIniting = true;
  const auto done = VtOnScopeExit([this] { FEditIniting = false; });
  TProfileManager& store = *ProfileManager;
  const TUiTreeNodeDynArray selected = TreeView->GetSelNodes();
  const TProfileNodeKind kind = selected.size() == 1 ? NodeKindOf(selected[0]) : pnkOther;
  TVtPersistentClass cls = nullptr;
  if (kind == pnkDefault) cls = FTPDefaultProfileClass;
  else if (kind == pnkProfile) cls = store.GetProfileClass(StoreNodeOf(selected[0]));
  const bool isNew = AProfile != nullptr;
  // A new profile is no node of the tree yet: the tree shows no selection.
  TreeView->SetHideSelection(isNew);
  // The instance and its pages are reused while the class stays the same: going from one profile
  // to another of the same kind only opens the other node. A different class, or none (cls is
  // null), drops them.
  const bool rebuild = isNew || (FProfile && FProfile->ClassType() != cls);
  EditPageControl->BeginUpdate();
  const auto end = VtOnScopeExit([this] { EditPageControl->EndUpdate(); });
  if (rebuild) FreeProfile();
  if (!FProfile && (cls || isNew)) {
    FProfile = isNew ? std::move(AProfile) : DvNewProfile(cls);
    store.InstanceAdd(FProfile.get());
    FFrameList->Profile = FProfile.get();
    FFrameList->ProfileChanged();
  }
  if (FProfile) {
    if (!isNew && kind == pnkDefault) FProfile->Open(nullptr);
    else if (!isNew && kind == pnkProfile) FProfile->Open(StoreNodeOf(selected[0]));
    FFrameList->Init();
    // A freshly filled page control may have no active page. A page that is already active stays,
    // so moving between profiles of one kind keeps the user on the same page.
    if (EditPageControl->ActivePageIndex() < 0 && EditPageControl->PageCount() > 0)
      EditPageControl->SetActivePageIndex(0);
  }
  // FDefaults is a second, separate instance kept just while the default entry is selected.
  // EnableControls compares the pages with it and EditDefaultClick hands it to them.
  if (kind != pnkDefault) {
    FDefaults.reset();
  } else if (!FDefaults) {
    FDefaults = DvNewProfile(cls);
    FDefaults->LoadEx(nullptr);
  }
}

// Derives the state of the controls from the selection and FModified, so it has to be called after
// either changes. It doesn't touch the selection or the profile.
void TProfileManagerDialog::EnableControls()
{
  TProfileManager& store = *ProfileManager;
  const TUiTreeNodeDynArray selected = TreeView->GetSelNodes();
  bool single = false;
  TProfileNodeKind kind = pnkOther;
  // During an edit the kind comes from FProfile and not from the tree, because a new profile has
  // no node and the tree's selection may be something else altogether.
  if (FModified) {
    single = true;
    kind = FProfile && FProfile->IsFTPDefault() ? pnkDefault : pnkProfile;
  } else {
    single = selected.size() == 1;
    kind = selected.empty() ? pnkOther : NodeKindOf(selected[0]);
  }
  bool sameFolder = !FModified;
  bool canDelete = !FModified && !selected.empty();
  const auto folderOf = [&store](const TUiTreeNode* Node) {
    const TVtXMLElement* stored = StoreNodeOf(Node);
    return stored ? store.GetFolderNode(stored) : &store.GetRoot();
  };
  // New needs all selected nodes in one folder, so that the target is clear. Delete is refused for
  // the default entry and for a selection in which one node contains another: with folder A and
  // its profile A/x selected, deleting A would already remove x before its turn came.
  for (std::size_t i = 0; i < selected.size(); ++i) {
    if (folderOf(selected[i]) != folderOf(selected[0])) sameFolder = false;
    if (!StoreNodeOf(selected[i])) canDelete = false;
    for (std::size_t j = i + 1; j < selected.size() && canDelete; ++j)
      if (StoreNodeOf(selected[j]) &&
          TProfileManager::SameLineage(StoreNodeOf(selected[i]), StoreNodeOf(selected[j])))
        canDelete = false;
  }
  const bool editable = single && (kind == pnkDefault || kind == pnkProfile);
  TreeView->SetEnabled(!FModified);
  NewBtn->SetEnabled(!FModified);
  DeleteBtn->SetEnabled(canDelete);
  EditPageControl->SetVisible(EditPageControl->PageCount() > 0);
  const bool defaults = kind == pnkDefault && single && FDefaults;
  EditDefaultBtn->SetVisible(defaults);
  // Offered only while the pages differ from the factory defaults, so pressing it has an effect.
  EditDefaultBtn->SetEnabled(defaults && !FFrameList->Equals(*FDefaults));
  EditSaveBtn->SetVisible(editable);
  EditSaveBtn->SetEnabled(editable && FModified);
  EditSaveAsBtn->SetVisible(kind == pnkProfile && single);
  EditSaveAsBtn->SetEnabled(kind == pnkProfile && single);
  EditCancelBtn->SetVisible(editable);
  EditCancelBtn->SetEnabled(FModified);
  NewListItem->SetEnabled(sameFolder);
  // This item carries the Delete key, which during an in-place rename belongs to the text being
  // typed.
  DeleteItem->SetEnabled(canDelete && !TreeView->IsEditing());
  RenameItem->SetEnabled(single && (kind == pnkFolder || kind == pnkProfile) && !FModified);
  // The right-aligned buttons, with or without Save As.
  int right = EditPanel->ClientWidth() - ScaleValue(this, PmMargin);
  for (TUiButton* b : {EditCancelBtn, EditSaveAsBtn, EditSaveBtn}) {
    if (!b->Visible()) continue;
    right -= b->Width();
    b->SetLeft(right);
    right -= ScaleValue(this, PmMargin);
  }
}

void TProfileManagerDialog::EditSomethingChanged(void* /*Sender*/)
{
  if (FEditIniting) return;
  FModified = true;
  EnableControls();
}

void TProfileManagerDialog::TreeViewChange(void* /*Sender*/)
{
  // Rebinding here would throw away what was typed, so selection changes are ignored while an edit
  // is open.
  if (FModified) return;
  EditInit(nullptr);
  EnableControls();
}

// ---------------------------------------------------------------------------
// New

void ProfileFillNewItems(TComponent& Owner, TMenuItem& Menu, const TNotifyEvent& FolderClick,
                         const TNotifyEvent& ItemClick,
                         std::vector<std::pair<const TMenuItem*, TVtPersistentClass>>& Items)
{
  // The menu is emptied, but Items is only appended to, so one list can serve two menus. Whoever
  // refills a menu has to clear Items first, as NewListClick does.
  Menu.Clear();
  auto* folder = new TUiMenuItem(&Owner);
  folder->SetCaption(VtLoadResString(SDvProfileFolder));
  folder->SetImageIndex(ProfileFolderImage);
  folder->OnClick = FolderClick;
  Menu.Add(folder);
  TProfileClassList& classes = GetProfileClasses();
  if (classes.Count() > 0) {
    auto* separator = new TUiMenuItem(&Owner);
    separator->SetCaption("-");
    Menu.Add(separator);
  }
  for (int i = 0; i < classes.Count(); ++i) {
    const TVtPersistentClass cls = classes.Items(i);
    const std::unique_ptr<TProfile> probe = DvNewProfile(cls);
    auto* menuItem = new TUiMenuItem(&Owner);
    menuItem->SetCaption(probe->ClassTitle());
    menuItem->SetImageIndex(probe->ImageIndex());
    menuItem->OnClick = ItemClick;
    Menu.Add(menuItem);
    Items.emplace_back(menuItem, cls);
  }
}

std::unique_ptr<TProfile> ProfileNewOfKind(TComponent* Owner, TVtPersistentClass Class, TVtXMLElement* Folder)
{
  // A kind may register its own creation function; it may return nullptr, which NewItemClick takes
  // as nothing to edit. It gets Folder as it is, the root included, whereas the plain way below
  // passes nullptr for the root.
  if (const TProfileCreateFunc create = GetProfileFrameCreateFunc(Class)) return create(Owner, Folder);
  std::unique_ptr<TProfile> profile = DvNewProfile(Class);
  profile->New(Folder == &ProfileManager->GetRoot() ? nullptr : Folder);
  return profile;
}

void ProfileTreeExpandAll(TUiTreeView& Tree, bool Expand)
{
  // Only top-level nodes are visited here; the argument true makes Expand and Collapse go down
  // through their subnodes.
  for (TUiTreeNode* node = Tree.GetItems().GetFirstNode(); node; node = node->GetNextSibling())
    if (Expand) node->Expand(true);
    else node->Collapse(true);
}

TProfileActivation ProfileOnActivate(TComponent* Owner, TProfile* Profile, bool Modified)
{
  if (!Profile) return TProfileActivation::None;
  // Deletion is tested before a change on disk. With unsaved edits a deleted profile is left as it
  // is, so that what was typed isn't lost; a changed one gives a warning, and without edits both
  // are bound again.
  if (Profile->GetNeedsDeletedReset()) return Modified ? TProfileActivation::None : TProfileActivation::RebindDeleted;
  if (!Profile->GetNeedsReopenReset()) return TProfileActivation::None;
  if (!Modified) return TProfileActivation::Rebind;
  DvMessageDlgAsync(Owner, VtLoadResString(SProfileChangedOnDisk), mtWarning, {mbOK}, TVtModalResultProc());
  return TProfileActivation::Warned;
}

void TProfileManagerDialog::FillNewItems(TMenuItem& Menu)
{
  ProfileFillNewItems(*this, Menu, VtMethod<&TProfileManagerDialog::NewFolderClick>(this),
                      VtMethod<&TProfileManagerDialog::NewItemClick>(this), FNewItems);
}

void TProfileManagerDialog::NewListClick(void* Sender)
{
  // The New button stays usable during an in-place rename, so the rename is ended before items
  // that create or select nodes are offered.
  if (Sender == NewPopup && TreeView->IsEditing()) TreeView->ForceEndEdit();
  // The pairs refer to menu items that the refill replaces, and both menus append to this one
  // list. It is therefore cleared once and then both are filled, whichever popup opened.
  FNewItems.clear();
  FillNewItems(*NewListItem);
  FillNewItems(*NewPopup->Items());
  EnableControls();
}

// With several nodes selected the first one decides. A folder is its own target, a profile gives
// the folder it lies in, and the default entry or an empty selection gives the root.
TVtXMLElement* TProfileManagerDialog::NewTargetFolder() const
{
  TProfileManager& store = *ProfileManager;
  const TUiTreeNodeDynArray selected = TreeView->GetSelNodes();
  const TUiTreeNode* node = selected.empty() ? TreeView->GetSelected() : selected[0];
  TVtXMLElement* stored = StoreNodeOf(node);
  if (!stored) return &store.GetRoot();
  return store.GetIsFolder(stored) ? stored : store.GetFolderNode(stored);
}

void ProfileTreePlaceNode(TUiTreeView& Tree, TUiTreeNode* Node, TUiTreeNode* Parent, int Index, int RootShift)
{
  // Index counts the store's children. Under a folder it is used as it is, but at top level
  // RootShift makes room for the default entry: index 2 becomes 3 with that entry and stays 2
  // without it.
  UiTreePlaceNode(Tree, Node, Parent, Parent ? Index : Index + RootShift);
}

void TProfileManagerDialog::PlaceNode(TUiTreeNode* Node, TUiTreeNode* Parent, int Index)
{
  ProfileTreePlaceNode(*TreeView, Node, Parent, Index, HasDefaultEntry() ? 1 : 0);
}

void TProfileManagerDialog::NewFolderClick(void* /*Sender*/)
{
  if (FModified) return;
  TProfileManager& store = *ProfileManager;
  TVtXMLElement* folder = NewTargetFolder();
  // The store takes nullptr for the root when adding, while GetChild below is given the folder
  // itself, so both forms are kept.
  TVtXMLElement* param = folder == &store.GetRoot() ? nullptr : folder;
  const int index = StoreCall([&] { return store.AddChild(param, nullptr, {}); });
  if (index < 0) return;
  TVtXMLElement* stored = store.GetChild(folder, index);
  TUiTreeNode* parent = param ? TreeNodeOf(folder) : nullptr;
  TUiTreeNode* node = nullptr;
  {
    const TUiTreeQuiet quiet(*TreeView);
    node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(parent, {}, stored));
    NamedInit(node);
    // AddChildObject appends the node at the end, so it is then moved to the index the store gave
    // the new folder. Tree and store have to keep the same order.
    PlaceNode(node, parent, index);
    TreeView->ClearSelection();
  }
  SetActiveControl(TreeView);
  TreeView->ChangeSelected(node);
  node->EditText();
}

void TProfileManagerDialog::NewItemClick(void* Sender)
{
  if (FModified) return;
  TVtPersistentClass cls = nullptr;
  // The sender is looked up in the pairs made when the menus were filled; an item not in the list
  // leaves cls null and nothing happens.
  for (const auto& [item, itemClass] : FNewItems)
    if (item == Sender) cls = itemClass;
  if (!cls) return;
  std::unique_ptr<TProfile> profile = ProfileNewOfKind(this, cls, NewTargetFolder());
  if (!profile) return;
  EditInit(std::move(profile));
  // A new profile counts as modified from the start, which enables Save and Cancel and locks the
  // tree until one of them is used. This comes after EditInit, whose own page changes don't set
  // the flag.
  FModified = true;
  EnableControls();
  FFrameList->SetFocus();
}

// ---------------------------------------------------------------------------
// Rename

void TProfileManagerDialog::RenameClick(void* /*Sender*/)
{
  if (TUiTreeNode* node = TreeView->GetSelected(); node && TreeView->GetSelNodes().size() == 1) node->EditText();
}

void TProfileManagerDialog::TreeViewEditing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowEdit)
{
  const TUiTreeNodeDynArray selected = TreeView->GetSelNodes();
  const TProfileNodeKind kind = NodeKindOf(Node);
  AllowEdit = !FModified && selected.size() == 1 && selected[0] == Node && (kind == pnkFolder || kind == pnkProfile);
  // The editor isn't open yet while this handler runs, so IsEditing() would still be false. The
  // queued call sees it as true and turns off the Delete item.
  if (AllowEdit) LclQueueCall(this, [this] { EnableControls(); });
}

// S is the edited text on entry and the text the node shall show on return. An empty or unchanged
// name restores the old one silently; a refused one restores it with a message. Both return -1, so
// the caller leaves the node where it is.
int ProfileEditedRename(TComponent* Owner, TVtXMLElement* Stored, std::string& S,
                        const std::function<int(std::string& Name)>& Rename)
{
  TProfileManager& store = *ProfileManager;
  const std::string old = store.GetShortNames(Stored);
  if (S.empty() || S == old) {
    S = old;
    return -1;
  }
  const bool folder = store.GetIsFolder(Stored);
  std::string name = S;
  const int index = Rename(name);
  if (index < 0) {
    S = old;
    DvMessageDlgAsync(Owner, VtLoadResString(folder ? SProfileFolderExists : SProfileExists), mtError, {mbOK},
                      TVtModalResultProc());
    return -1;
  }
  // Rename gets its copy by reference and may adjust it, so the name it leaves is what the node
  // shows.
  S = name;
  return index;
}

void TProfileManagerDialog::TreeViewEdited(void* /*Sender*/, TUiTreeNode* Node, std::string& S)
{
  // Queued because the in-place edit is still ending here; the copy of FAlive stops the call if
  // the dialog has gone by then.
  LclQueueCall(this, [this, alive = FAlive] {
    if (*alive) EnableControls();
  });
  TVtXMLElement* stored = StoreNodeOf(Node);
  if (!stored) return;
  const int index = ProfileEditedRename(this, stored, S, [&](std::string& Name) {
    return StoreCall([&] { return ProfileManager->Rename(stored, Name); });
  });
  if (index < 0) return;
  {
    const TUiTreeQuiet quiet(*TreeView);
    // A new name can change the place among the siblings, so the node is moved to the index that
    // Rename returned.
    PlaceNode(Node, Node->GetParent(), index);
  }
  EditInit(nullptr);
}

void TProfileManagerDialog::TreeViewCancelEdit(void* /*Sender*/, TUiTreeNode* /*Node*/)
{
  LclQueueCall(this, [this, alive = FAlive] {
    if (*alive) EnableControls();
  });
}

// ---------------------------------------------------------------------------
// Drag and drop

bool TProfileManagerDialog::CanDropOn(TUiTreeNode* Target) const
{
  if (FModified) return false;
  TProfileManager& store = *ProfileManager;
  if (Target && !StoreNodeOf(Target)) return false;  // the default entry
  TVtXMLElement* folder = ProfileNodeOf(Target);
  // A drop on a profile means the folder it lies in. The root is compared separately so that its
  // own parent isn't asked for.
  if (!store.GetIsFolder(folder) && folder != &store.GetRoot()) folder = store.GetFolderNode(folder);
  const TUiTreeNodeDynArray selected = TreeView->GetSelNodes();
  if (selected.empty()) return false;
  // One node that can't move refuses the whole drop: with two profiles selected, one of them
  // already in the target folder, nothing is accepted.
  for (const TUiTreeNode* node : selected)
    if (!ProfileCanMoveTo(StoreNodeOf(node), folder)) return false;
  return true;
}

bool ProfileCanMoveTo(const TVtXMLElement* Stored, const TVtXMLElement* Folder)
{
  TProfileManager& store = *ProfileManager;
  if (!Stored || store.GetFolderNode(Stored) == Folder) return false;
  // Walks from the target up towards the root. With folder A holding folder B, moving A onto B
  // visits B and then A, finds the moved folder itself and refuses; moving B to another top-level
  // folder meets no match and is allowed.
  if (store.GetIsFolder(Stored)) {
    // Neither the folder itself nor one of its descendants.
    for (const TVtXMLElement* f = Folder; f && f != &store.GetRoot(); f = store.GetFolderNode(f))
      if (f == Stored) return false;
  }
  return true;
}

void TProfileManagerDialog::DropOn(TUiTreeNode* Target)
{
  if (!CanDropOn(Target)) return;
  TProfileManager& store = *ProfileManager;
  TVtXMLElement* folder = ProfileNodeOf(Target);
  if (!store.GetIsFolder(folder) && folder != &store.GetRoot()) folder = store.GetFolderNode(folder);
  TUiTreeNode* parent = folder == &store.GetRoot() ? nullptr : TreeNodeOf(folder);
  bool moved = false;
  bool refused = false;
  for (TUiTreeNode* node : TreeView->GetSelNodes()) {
    TVtXMLElement* stored = StoreNodeOf(node);
    const int index = StoreCall([&] { return store.MoveNode(stored, folder == &store.GetRoot() ? nullptr : folder); });
    // A node the store refuses stays where it was and the others still move. The message is shown
    // once after the loop, however many were refused.
    if (index < 0) {
      refused = true;
      continue;
    }
    moved = true;
    const TUiTreeQuiet quiet(*TreeView);
    // For the root there is no parent node, and PlaceNode alone brings the node to the top level.
    if (parent) node->MoveTo(parent, naAddChild);
    PlaceNode(node, parent, index);
  }
  if (moved) {
    EditInit(nullptr);
    EnableControls();
  }
  if (refused) DvMessageDlgAsync(this, VtLoadResString(SProfileMoveExists), mtError, {mbOK}, TVtModalResultProc());
}

void TProfileManagerDialog::TreeViewDragOver(void* /*Sender*/, void* Source, int X, int Y, TDragState /*State*/,
                                             bool& Accept)
{
  Accept = Source == TreeView && CanDropOn(TreeView->GetNodeAt(X, Y));
}

void TProfileManagerDialog::TreeViewDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source == TreeView) DropOn(TreeView->GetNodeAt(X, Y));
}

// ---------------------------------------------------------------------------
// Delete, expand and collapse

void TProfileManagerDialog::DeleteSelected()
{
  // The profile being shown may lie on one of the nodes about to go, so it is closed before the
  // first deletion.
  if (FProfile) FProfile->Close();
  for (TUiTreeNode* node : TreeView->GetSelNodes()) {
    TVtXMLElement* stored = StoreNodeOf(node);
    if (!stored) continue;
    // StoreCall hands back the operation's result, so the lambda returns a value that nothing
    // uses.
    StoreCall([&] {
      ProfileManager->DeleteNode(stored);
      return 0;
    });
    const TUiTreeQuiet quiet(*TreeView);
    node->Delete();
  }
  EditInit(nullptr);
  EnableControls();
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

void ProfileConfirmDelete(TComponent* Owner, const std::vector<const TVtXMLElement*>& Nodes, TVtModalDoneProc Done)
{
  TProfileManager& store = *ProfileManager;
  int count = 0;
  for (const TVtXMLElement* stored : Nodes) {
    // The count matters only as none, one or several, so counting stops at 2. After one single
    // profile, a folder is asked for just 2 - 1 = 1 more.
    if (count >= 2) break;
    count += store.GetIsFolder(stored) ? ProfileCountIn(stored, 2 - count) : 1;
  }
  // Empty folders alone hold no profile to lose, so Done runs at once, before this function
  // returns, and without a question.
  if (count == 0) {
    Done(true);
    return;
  }
  DvMessageDlgAsync(Owner, VtLoadResString(count == 1 ? SProfileDeleteOne : SProfileDeleteMany), mtConfirmation,
                    {mbYes, mbNo}, std::move(Done));
}

void TProfileManagerDialog::DeleteClick(void* /*Sender*/)
{
  // The Delete key and the menu come through here as well, so the button's state is the common
  // condition. It also guarantees that the default entry, which has no store node, never gets into
  // the list.
  if (!DeleteBtn->Enabled()) return;
  std::vector<const TVtXMLElement*> nodes;
  for (const TUiTreeNode* node : TreeView->GetSelNodes()) nodes.push_back(StoreNodeOf(node));
  ProfileConfirmDelete(this, nodes, [this, alive = FAlive](bool Yes) {
    if (*alive && Yes) DeleteSelected();
  });
}

void TProfileManagerDialog::ExpandAllClick(void* /*Sender*/)
{
  ProfileTreeExpandAll(*TreeView, true);
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

void TProfileManagerDialog::CollapseAllClick(void* /*Sender*/)
{
  {
    const TUiTreeQuiet quiet(*TreeView);
    TUiTreeNode* had = TreeView->GetSelected();
    // Nodes below top level are about to be hidden, so they leave the selection. If nothing
    // remains, the top ancestor of the former selection takes over: with A/B/x selected, that is
    // A.
    for (TUiTreeNode* node : TreeView->GetSelNodes())
      if (node->GetParent()) node->SetSelected(false);
    ProfileTreeExpandAll(*TreeView, false);
    if (TreeView->GetSelNodes().empty() && had) {
      TUiTreeNode* top = had;
      while (top->GetParent()) top = top->GetParent();
      TreeView->SetSelected(top);
    }
  }
  // The selection was changed inside the quiet scope, so the pages are bound to it explicitly.
  EditInit(nullptr);
  EnableControls();
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

// ---------------------------------------------------------------------------
// Editing and saving

bool TProfileManagerDialog::EditSave(const std::string& Name)
{
  if (!FProfile) return false;
  // Read before Save, since saving under a name can change the answer that decides below whether
  // the tree must be rebuilt.
  const bool unnamed = FProfile->GetUnnamed();
  try {
    // Save As is also possible without edits; then there is nothing to take over from the pages.
    if (FModified) FFrameList->Apply();
    FProfile->Save(Name);
  } catch (const std::exception& E) {
    // The store's file stays as it was; the pages keep what was typed.
    DvMessageDlgAsync(this, E.what(), mtError, {mbOK}, TVtModalResultProc());
    // FModified stays set, so the tree remains locked, and CloseQuery keeps the window open on
    // this result.
    return false;
  }
  // Saving a named profile in place leaves the tree as it is. A first save or a save under another
  // name brings in a node the tree doesn't show yet.
  EditClose(unnamed || !Name.empty());
  if (TreeView->CanFocus()) TreeView->SetFocus();
  return true;
}

void TProfileManagerDialog::EditClose(bool Rebind)
{
  // Cleared before Init and EnableControls, which both read it: otherwise they would still treat
  // the profile as being edited.
  FModified = false;
  if (Rebind) {
    // A profile saved under a new name is selected in the rebuilt tree.
    Init();
    if (FProfile) {
      // The default entry is left out because Init selects it by itself; looking up its node isn't
      // needed.
      if (TUiTreeNode* node = FProfile->IsFTPDefault() ? nullptr : TreeNodeOf(FProfile->GetNode())) {
        const TUiTreeQuiet quiet(*TreeView);
        TreeView->ClearSelection();
        TreeView->SetSelected(node);
      }
    }
    EditInit(nullptr);
  }
  EnableControls();
}

void TProfileManagerDialog::EditSaveClick(void* /*Sender*/) { EditSave({}); }

void TProfileManagerDialog::EditSaveAsClick(void* /*Sender*/)
{
  if (!FProfile) return;
  TProfileSaveAsDialog::ShowModalAsyncEx(this, *FProfile, [this, alive = FAlive](bool Ok, const std::string& Name) {
    if (*alive && Ok) EditSave(Name);
  });
}

void TProfileManagerDialog::EditCancelClick(void* /*Sender*/)
{
  // A new profile that was never saved has nothing to go back to and is dropped, so the tree's
  // selection decides what is shown next. A named one is kept, and EditClose opens it again from
  // the store, which undoes the edits.
  if (FProfile && FProfile->GetUnnamed() && !FProfile->IsFTPDefault()) FreeProfile();
  EditClose(true);
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

void TProfileManagerDialog::EditDefaultClick(void* /*Sender*/)
{
  if (FDefaults) FFrameList->Edit(FDefaults.get());
}

void TProfileManagerDialog::ProfileManagerChanged(void* /*Sender*/)
{
  // The dialog's own operations update the affected nodes themselves; a rebuild here would replace
  // the nodes they are working on.
  if (FUpdating) return;
  Init();
  EnableControls();
}

void TProfileManagerDialog::Activate()
{
  TDvDialog::Activate();
  if (!ProfileManager) return;
  switch (ProfileOnActivate(this, FProfile.get(), FModified)) {
    case TProfileActivation::Warned:
      // Returns without activating the pages, as the warning is on screen and the edits stay as
      // they are.
      return;
    case TProfileActivation::RebindDeleted:
      // The instance belongs to a profile that no longer exists, so it can't be reused. The rebind
      // below then creates one for whatever is selected now.
      FreeProfile();
      [[fallthrough]];
    case TProfileActivation::Rebind:
      EditInit(nullptr);
      EnableControls();
      break;
    case TProfileActivation::None:
      break;
  }
  FFrameList->Activate();
}

bool TProfileManagerDialog::CloseQuery()
{
  // The question is answered asynchronously, so the first close is refused and the answer closes
  // the window again. FClosing lets that second attempt through without asking twice.
  if (!FModified || FClosing) return TDvDialog::CloseQuery();
  DvMessageDlgAsync(this, VtLoadResString(SProfileSaveChanges), mtConfirmation, {mbYes, mbNo, mbCancel},
                    TVtModalResultProc([this, alive = FAlive](TModalResult Result) {
                      if (!*alive || Result == mrCancel) return;
                      // A failed save has already shown its error; the window stays open with the
                      // edits in place.
                      if (Result == mrYes && !EditSave({})) return;
                      if (Result == mrNo) EditCancelClick(nullptr);
                      FClosing = true;
                      SetModalResult(mrCancel);
                      Close();
                    }));
  return false;
}

bool TProfileManagerDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  // The pages get the key first. The tree's own keys below apply only while it has the focus,
  // isn't renaming and no modifier is held.
  if (EditPageControl->Visible() && FFrameList->IsShortcut(Key, Shift)) return true;
  if (TreeView->Focused() && !TreeView->IsEditing() && Shift.Empty()) {
    if (Key == VK_INSERT && NewBtn->Enabled()) {
      NewBtn->Click();
      return true;
    }
    if (Key == VK_DELETE && DeleteBtn->Enabled()) {
      DeleteClick(nullptr);
      return true;
    }
    const TUiTreeNodeDynArray selected = TreeView->GetSelNodes();
    // Return opens or closes a single selected folder; for anything else it goes on to the base
    // class.
    if (Key == VK_RETURN && selected.size() == 1 && NodeKindOf(selected[0]) == pnkFolder) {
      selected[0]->SetExpanded(!selected[0]->Expanded());
      return true;
    }
  }
  return TDvDialog::IsShortcutEx(Key, Shift);
}

void TProfileManagerDialog::DoShow()
{
  TDvDialog::DoShow();
  if (!ProfileManager) return;
  Init();
  EnableControls();
}

void TProfileManagerDialog::SplitterCanResize(void* /*Sender*/, int& NewSize, bool& Accept)
{
  // The list can't get narrower than the right edge of the Delete button, and the pages keep their
  // minimum width. NewSize is corrected in place, so the move itself is always accepted.
  ListPanesClamp(*this, *Splitter, DeleteBtn->Left() + DeleteBtn->Width(), PmMinPageWidth, NewSize);
  Accept = true;
}

void TProfileManagerDialog::SplitterMoved(void* /*Sender*/)
{
  // The constructor reads this width back from State() and scales it, so the next window opens
  // with the same division.
  ListPanesStoreWidth(*this, *ListPanel, State());
}
