/*
 * Shows a dialog in which the user picks a location from a tree of local places, Quick Connect
 * pages and stored profiles, and hands the choice back as one spec string. FSpec holds that string
 * and is shared by the panels on the right. Init rebuilds the tree and selects a node again,
 * EditInit binds the right side to that node, EnableControls derives visibility and button states,
 * and SpecChanged shows FSpec and decides on OK. Edits run with EditPanel visible and end in
 * EditClose. Changes the dialog makes to the store run under FUpdating, so that its own listener
 * does not rebuild the tree meanwhile.
 */
#include "DlgProfileBrowse.h"

#include "ActnImages.h"
#include "DlgProfileManager.h"
#include "DlgProfileSaveAs.h"
#include "DvMsgDlgs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvProfiles.h"
#include "DvSpecDlgs.h"
#include "DvSpecStrings.h"
#include "DvState.h"
#include "FrameFormattedSpec.h"
#include "FrameProfile.h"
#include "FrameProfileBrowseRemote.h"
#include "LclApplication.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiShellCtrls.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "UnixFileCtrls.h"
#include "VfsManagerImpl.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

constinit const TVtPersistentClassRec TProfileBrowseState::ClassRec =
    ListWidthStateClassRec<TProfileBrowseState>("TProfileBrowseState");

namespace {
const TPrefsClassRegistration<TProfileBrowseState> ProfileBrowseStateRegistration(GetStateClasses());

// Design sizes (pixels at 96 per inch).
constexpr int PbWidth = 640;
constexpr int PbHeight = 482;
constexpr int PbMargin = 8;
constexpr int PbSpecHeight = 24;
// The least width left for the right side when the splitter is dragged, see SplitterCanResize.
constexpr int PbMinRight = 263;
constexpr int PbBtnHeight = ListPanesBtnHeight;
// In bytes. The bookmark reader accepts lines of three times this length, because percent encoding
// turns one byte into three characters.
constexpr std::size_t PbMaxPath = 4096;

// The main images of the local nodes and groups.
constexpr TImageIndex PbLocalImage = imgLocalProfile;
constexpr TImageIndex PbGroupImage = ProfileFolderImage;

// Tree change events are off while it lives.
class TIgnoreTreeChanges {
public:
  // The former state is kept rather than assumed to be off, so a nested instance leaves the events
  // off for the outer one.
  explicit TIgnoreTreeChanges(TUiTreeView& ATree) : FTree(ATree), FWas(ATree.IgnoreChanges())
  {
    FTree.SetIgnoreChanges(true);
  }
  ~TIgnoreTreeChanges() { FTree.SetIgnoreChanges(FWas); }
  // A copy would restore the state a second time, and too early.
  TIgnoreTreeChanges(const TIgnoreTreeChanges&) = delete;
  TIgnoreTreeChanges& operator=(const TIgnoreTreeChanges&) = delete;

private:
  TUiTreeView& FTree;
  const bool FWas;
};

// "/mnt/data" gives "data". "/" has nothing after its last slash, so the path itself is returned
// and the item still has a name.
std::string LastName(const std::string& APath)
{
  const std::string name = VtExtractFileName(APath);
  return name.empty() ? APath : name;
}

// Refuses empty, overlong and relative paths without a word, and keeps the first of two items with
// the same path. The order in which callers add items therefore decides which label survives.
void AddItem(std::vector<TProfileBrowseLocalItem>& AItems, std::string AName, std::string APath)
{
  if (APath.empty() || APath.size() > PbMaxPath || APath.front() != '/') return;
  for (const TProfileBrowseLocalItem& item : AItems)
    if (item.Path == APath) return;
  AItems.push_back({PbGroupImage, std::move(AName), std::move(APath)});
}

// The image of a node of the tree.
void SetImage(TUiTreeNode* ANode, int AImage)
{
  ANode->SetImageIndex(AImage);
  ANode->SetSelectedIndex(AImage);
}

}  // namespace

std::vector<TProfileBrowseLocalItem> ProfileBrowseReadBookmarks(std::string_view Text)
{
  std::vector<TProfileBrowseLocalItem> items;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view line = Text.substr(start, end - start);
    // Without a final newline end is Text.size(), so start passes the end and the loop stops.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    constexpr std::string_view scheme = "file://";
    if (line.size() > PbMaxPath * 3 || !line.starts_with(scheme)) continue;
    // The first space ends the URI, as spaces inside a URI are written as %20. The label may hold
    // further spaces.
    const std::size_t space = line.find(' ');
    const std::string_view uri = line.substr(0, space);
    std::string label = space == std::string_view::npos ? std::string() : std::string(line.substr(space + 1));
    std::string path = VtPercentDecode(std::string(uri.substr(scheme.size())));
    // Only the local host: "file:///path" or "file://localhost/path".
    if (path.starts_with("localhost/")) path.erase(0, 9);
    // A decoded %00 would cut the path short wherever it is later taken as a C string.
    if (path.find('\0') != std::string::npos) continue;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The name must be worked out before path is moved from on the next line. An empty label, as
    // after a trailing space, falls back to the last part of the path.
    std::string name = label.empty() ? LastName(path) : std::move(label);
    AddItem(items, std::move(name), std::move(path));
  }
  return items;
}

// Of the mounted volumes keeps the root and those below the usual mount places or the home
// directory. "/media/user/DISK" is listed, "/boot" is not.
std::vector<TProfileBrowseLocalItem> ProfileBrowseDevices()
{
  std::vector<TProfileBrowseLocalItem> items;
  const QString user = QString::fromLocal8Bit(qgetenv("USER"));
  const QString home = QDir::homePath();
  // The closing slashes matter: without them "/mnt" would also match "/mnt2".
  const QStringList places{"/media/" + user + "/", "/run/media/" + user + "/", "/mnt/", home + "/"};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady()) continue;
    const QString root = volume.rootPath();
    const bool wanted = root == "/" || std::any_of(places.begin(), places.end(), [&](const QString& Place) {
                          return root.startsWith(Place) && root.size() > Place.size();
                        });
    if (!wanted) continue;
    const std::string path = root.toStdString();
    std::string name = volume.displayName().toStdString();
    // A volume without a label of its own is shown by the last part of its mount point rather than
    // the full path.
    if (name.empty() || name == path) name = path == "/" ? path : LastName(path);
    AddItem(items, name, path);
  }
  return items;
}

// Collects the home directory, then the standard folders, then the GTK bookmarks. As AddItem keeps
// the first of equal paths, a bookmark to the Documents folder does not replace the system's name
// for it.
std::vector<TProfileBrowseLocalItem> ProfileBrowseFavorites()
{
  std::vector<TProfileBrowseLocalItem> items;
  const std::string home = QDir::homePath().toStdString();
  AddItem(items, LastName(home), home);
  for (const QStandardPaths::StandardLocation location :
       {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
        QStandardPaths::MusicLocation, QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
    const QString path = QStandardPaths::writableLocation(location);
    // A standard folder may resolve to the home directory itself, which already stands first in
    // the list.
    if (path.isEmpty() || !QDir(path).exists() || path == QDir::homePath()) continue;
    AddItem(items, QStandardPaths::displayName(location).toStdString(), path.toStdString());
  }
  // The XDG rule: an unset or empty variable means ".config" in the home directory.
  QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
  if (config.isEmpty()) config = QDir::homePath() + "/.config";
  QFile bookmarks(config + "/gtk-3.0/bookmarks");
  // The shift binds before the comparison, so the limit is 1048576 bytes. A missing file has size
  // 0, passes this test and then fails to open, which leaves the list without bookmarks.
  if (bookmarks.size() <= 1 << 20 && bookmarks.open(QIODevice::ReadOnly)) {
    const QByteArray text = bookmarks.readAll();
    for (TProfileBrowseLocalItem& item : ProfileBrowseReadBookmarks(std::string_view(text.constData(), text.size())))
      if (QDir(QString::fromStdString(item.Path)).exists()) AddItem(items, std::move(item.Name), std::move(item.Path));
  }
  return items;
}

// ---------------------------------------------------------------------------
// The dialog

TProfileBrowseDialog::TProfileBrowseDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // The block lays out the controls in design pixels. Settings that depend on the running program,
  // such as images, file masks and mounted volumes, follow after it.
  Design([this] {
    SetName("ProfileBrowseDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(PbWidth);
    SetClientHeight(PbHeight);
    Constraints().SetMinWidth(375);
    Constraints().SetMinHeight(482 - 120);

    SpecFrame = new TFormattedSpecFrame(this);
    SpecFrame->SetName("SpecFrame");
    SpecFrame->SetParent(this);
    SpecFrame->SetBounds(PbMargin, PbMargin, PbWidth - 2 * PbMargin, PbSpecHeight);
    SpecFrame->SetAnchors({akLeft, akTop, akRight});

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetSizeGripper(true);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);

    auto* body = new TUiPanel(this);
    body->SetName("BodyPanel");
    body->SetParent(this);
    body->SetBevelOuter(bvNone);
    // BtnPanel must exist by now, as its height is taken off: 482 - 16 - 24 leaves 442 for the
    // body and the button panel together. bodyHeight below repeats this sum and has to change with
    // it.
    body->SetBounds(0, 2 * PbMargin + PbSpecHeight, PbWidth, PbHeight - 2 * PbMargin - PbSpecHeight - BtnPanel->Height());
    body->SetAnchors({akLeft, akTop, akRight, akBottom});

    ListPanel = new TUiPanel(this);
    ListPanel->SetName("ListPanel");
    ListPanel->SetParent(body);
    ListPanel->SetBevelOuter(bvNone);
    ListPanel->SetWidth(200);
    ListPanel->SetAlign(alLeft);
    auto* treeBtns = new TUiPanel(this);
    treeBtns->SetName("TreeBtnPanel");
    treeBtns->SetParent(ListPanel);
    treeBtns->SetBevelOuter(bvNone);
    treeBtns->SetHeight(PbBtnHeight + 6);
    treeBtns->SetAlign(alBottom);
    // Puts a button into the strip below the tree, 6 pixels from its top. The strip is PbBtnHeight
    // + 6 high, so the buttons end at its lower edge.
    const auto bitBtn = [&](const char* Name, const char* Hint, int Left, int Width, TNotifyEvent Click) {
      TUiBitBtn* button = ListPanesBitBtn(*this, treeBtns, Name, Hint, -1, std::move(Click));
      button->SetBounds(Left, 6, Width, PbBtnHeight);
      return button;
    };
    // Has no click handler, since a click opens NewPopup instead.
    NewBtn = bitBtn("NewBtn", "New (Insert)", PbMargin, 60, {});
    NewBtn->SetCaption("New");
    // New covers 8 to 68, so Delete starts at 74 after a gap of 6. Edit follows with the same gap.
    DeleteBtn = bitBtn("DeleteBtn", "Delete (Delete)", PbMargin + 66, PbBtnHeight,
                       VtMethod<&TProfileBrowseDialog::DeleteClick>(this));
    DeleteBtn->SetImageIndex(ActnImg::imgDelete);
    EditBtn = bitBtn("EditBtn", "Edit", PbMargin + 66 + PbBtnHeight + 6, 50, VtMethod<&TProfileBrowseDialog::EditClick>(this));
    EditBtn->SetCaption("Edit");
    TreeView = new TUiTreeView(this);
    TreeView->SetName("TreeView");
    TreeView->SetParent(ListPanel);
    TreeView->SetAlign(alClient);
    TreeView->SetShowLines(false);
    TreeView->SetDragMode(dmAutomatic);
    TreeView->OnDragOver = VtMethod<&TProfileBrowseDialog::TreeViewDragOver>(this);
    TreeView->OnDragDrop = VtMethod<&TProfileBrowseDialog::TreeViewDragDrop>(this);
    TreeView->OnEditing = VtMethod<&TProfileBrowseDialog::TreeViewEditing>(this);
    TreeView->OnEdited = VtMethod<&TProfileBrowseDialog::TreeViewEdited>(this);
    TreePopup = new TUiPopupMenu(this);
    TreePopup->SetName("TreePopup");
    TreePopup->OnPopup = VtMethod<&TProfileBrowseDialog::NewListClick>(this);
    // Adds an item to TreePopup in the order of the calls. A Key of 0 means no shortcut.
    const auto item = [this](const char* Name, const char* Caption, std::uint16_t Key, TNotifyEvent Click) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      menuItem->SetCaption(Caption);
      if (Key) menuItem->SetShortCut(ShortCut(Key, {}));
      menuItem->OnClick = Click;
      TreePopup->Items()->Add(menuItem);
      return menuItem;
    };
    NewListItem = item("NewListItem", "New", 0, {});
    DeleteItem = item("DeleteItem", "Delete", VK_DELETE, VtMethod<&TProfileBrowseDialog::DeleteClick>(this));
    EditItem = item("EditItem", "Edit", 0, VtMethod<&TProfileBrowseDialog::EditClick>(this));
    // Function key codes are consecutive, so this is F2.
    RenameItem = item("RenameItem", "Rename", VK_F1 + 1, VtMethod<&TProfileBrowseDialog::RenameClick>(this));
    item("Separator", "-", 0, {});
    ExpandAllItem = item("ExpandAllItem", "Expand All", 0, VtMethod<&TProfileBrowseDialog::ExpandAllClick>(this));
    CollapseAllItem =
        item("CollapseAllItem", "Collapse All", 0, VtMethod<&TProfileBrowseDialog::CollapseAllClick>(this));
    // Holds the same entries as the New submenu of TreePopup. Both menus are refilled by
    // NewListClick when they open.
    NewPopup = new TUiPopupMenu(this);
    NewPopup->SetName("NewPopup");
    NewPopup->OnPopup = VtMethod<&TProfileBrowseDialog::NewListClick>(this);
    NewBtn->SetPopupMenu(NewPopup);
    NewBtn->SetDropDown(true);
    NewBtn->SetDropDownOnClick(true);
    TreeView->SetPopupMenu(TreePopup);
    TreeView->OnChange = VtMethod<&TProfileBrowseDialog::TreeViewChange>(this);
    TreeView->OnDblClick = VtMethod<&TProfileBrowseDialog::TreeViewDblClick>(this);
    Splitter = ListPanesSplitter(*this, body, 200, PbMargin, VtMethod<&TProfileBrowseDialog::SplitterCanResize>(this),
                                 VtMethod<&TProfileBrowseDialog::SplitterMoved>(this));

    // The panels made here share one area of the body and start hidden. EnableControls leaves at
    // most one of them visible.
    const auto panel = [&](const char* Name) {
      auto* p = new TUiPanel(this);
      p->SetName(Name);
      p->SetParent(body);
      p->SetBevelOuter(bvNone);
      p->SetAlign(alClient);
      p->SetVisible(false);
      return p;
    };
    EditPanel = panel("EditPanel");
    // 640 - 200 - 8 = 432, the width beside the list and the splitter at design size.
    const int rightWidth = PbWidth - 200 - PbMargin;
    const int bodyHeight = PbHeight - 2 * PbMargin - PbSpecHeight - BtnPanel->Height();
    EditPageControl = new TUiPageControl(this);
    EditPageControl->SetName("EditPageControl");
    EditPageControl->SetParent(EditPanel);
    EditPageControl->SetBounds(0, 0, rightWidth - PbMargin, bodyHeight - PbBtnHeight - 2 * 6);
    EditPageControl->SetAnchors({akLeft, akTop, akRight, akBottom});
    // Right is the distance from the button's left edge to the right margin. With rightWidth 432,
    // Save starts at 432 - 8 - 188 = 236 and Cancel at 432 - 8 - 90 = 334, which leaves 8 pixels
    // between them.
    const auto editBtn = [&](const char* Name, const char* Caption, int Right, TNotifyEvent Click) {
      auto* button = new TUiButton(this);
      button->SetName(Name);
      button->SetParent(EditPanel);
      button->SetCaption(Caption);
      button->SetBounds(rightWidth - PbMargin - Right, bodyHeight - PbBtnHeight - 6, 90, PbBtnHeight);
      button->SetAnchors({akRight, akBottom});
      button->OnClick = std::move(Click);
      return button;
    };
    EditSaveBtn = editBtn("EditSaveBtn", "Save", 2 * 90 + PbMargin, VtMethod<&TProfileBrowseDialog::EditSaveClick>(this));
    EditCancelBtn = editBtn("EditCancelBtn", "Cancel", 90, VtMethod<&TProfileBrowseDialog::EditCancelClick>(this));
    LocalPanel = panel("LocalPanel");
    NamedPanel = panel("NamedPanel");
    UnnamedPanel = panel("UnnamedPanel");
    LocalTreeView = new TUiDirectoryTreeView(this);
    LocalTreeView->SetName("LocalTreeView");
    LocalTreeView->SetParent(LocalPanel);
    LocalTreeView->SetAlign(alClient);
    LocalTreeView->OnChange = VtMethod<&TProfileBrowseDialog::LocalTreeViewChange>(this);
    // Lives as long as the dialog and is pointed at another profile by EditInit, unlike
    // UnnamedFrame, which is made and freed on demand.
    NamedFrame = new TProfileBrowseRemoteFrame(this);
    NamedFrame->SetName("NamedFrame");
    NamedFrame->SetParent(NamedPanel);
    NamedFrame->SetAlign(alClient);
    NamedFrame->OnChange = VtMethod<&TProfileBrowseDialog::SpecChanged>(this);
  });
  SetCaption(VtLoadResString(SProfileBrowseCaption));
  SetHelpKeyword("DlgProfileBrowse");
  if (ImageManager) TreeView->SetImages(ImageManager->MainImages);
  FFrameList = std::make_unique<TProfileFrameList>(EditPageControl);
  FFrameList->OnSomethingChanged = VtMethod<&TProfileBrowseDialog::EditSomethingChanged>(this);
  // The enabled state of this button also serves as the flag for unsaved edits: Init, CloseQuery
  // and Activate read it.
  EditSaveBtn->SetEnabled(false);
  FillNewItems();
  // Folders, and the files the file system opens as folders.
  LocalTreeView->SetOptions({ptstoIncludeNonFolders});
  LocalTreeView->SetFileMask(VfsManager()->ArchiveMasks());
  LocalPanel->SetVisible(true);
  // Both lists are read once. LocalItemOf finds their entries by node position, so a list may not
  // change without rebuilding the tree through Init.
  FLocalVols = ProfileBrowseDevices();
  FLocalFavs = ProfileBrowseFavorites();
  // The destructor has to remove the same method again, or the store would call into a destroyed
  // dialog.
  if (ProfileManager) ProfileManager->ChangeListeners.Add(VtMethod<&TProfileBrowseDialog::ProfileManagerChanged>(this));
}

// FAlive turns false first, so an answer to a message box that comes later sees that the dialog is
// gone. Then the callbacks are cut, before tearing down the tree and the profile can raise events.
// FreeProfile uses FFrameList, so the list goes last.
TProfileBrowseDialog::~TProfileBrowseDialog()
{
  *FAlive = false;
  if (ProfileManager)
    ProfileManager->ChangeListeners.Remove(VtMethod<&TProfileBrowseDialog::ProfileManagerChanged>(this));
  NamedFrame->OnChange = {};
  if (UnnamedFrame) UnnamedFrame->OnSpecChanged = {};
  TreeView->Items().Clear();
  FreeProfile();
  FFrameList.reset();
}

// StateManager must be set. Both callers test it first.
TProfileBrowseState& TProfileBrowseDialog::State() { return GetInstance<TProfileBrowseState>(*StateManager); }

// Returns before the user has answered. ADone may be empty; otherwise it gets whether OK was
// chosen, and the spec as it stands then, even after a cancel.
void TProfileBrowseDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& ASpec, const std::string& ATitle,
                                            TVtBrowseModalDoneProc ADone)
{
  auto* dialog = new TProfileBrowseDialog(AOwner);
  dialog->Autorelease();
  if (!ATitle.empty()) dialog->SetCaption(dialog->Caption() + " - " + ATitle);
  // Must be set before the dialog shows, because the first Init picks the node to select from it.
  dialog->FSpec = ASpec;
  dialog->ShowModalAsync(TVtModalResultProc([dialog, ADone = std::move(ADone)](TModalResult Result) {
    if (ADone) ADone(Result == mrOK, dialog->FSpec);
  }));
}

// The pages let go of the profile before it leaves the store's instance list and is destroyed.
// Does nothing without a profile. The right side is not refreshed here; callers go on to EditInit.
void TProfileBrowseDialog::FreeProfile()
{
  if (!FProfile) return;
  FFrameList->Clear();
  FFrameList->Profile = nullptr;
  if (ProfileManager) ProfileManager->InstanceRemove(FProfile.get());
  FProfile.reset();
}

// Nodes carry no kind of their own; it follows from their position and data. At the top level
// index 0 is the local root and index 1 is Quick Connect, both without data, and stored nodes come
// after them. Inserting a node before these two would give others the wrong kind. Node may not be
// null.
TProfileBrowseNodeKind TProfileBrowseDialog::NodeKindOf(const TUiTreeNode* Node) const
{
  if (Node->Data()) {
    const TUiTreeNode* parent = Node->GetParent();
    // Tested before the data is used, because below Quick Connect it is a class record and not an
    // element of the store. A stored node in a folder does not match, as its parent has data.
    if (parent && !parent->GetParent() && parent->Index() > 0 && !parent->Data()) return pbnUnnamed;
    return ProfileManager && ProfileManager->GetIsFolder(static_cast<const TVtXMLElement*>(Node->Data())) ? pbnFolder
                                                                                                          : pbnProfile;
  }
  const TUiTreeNode* parent = Node->GetParent();
  if (!parent) return Node->Index() == 0 ? pbnLocal : pbnUnnamedFolder;
  // Below the local root the devices group is child 0 and the favorites group child 1, in the
  // order Init adds them.
  if (!parent->GetParent()) return Node->Index() == 0 ? pbnLocalVolFolder : pbnLocalFavFolder;
  return parent->Index() == 0 ? pbnLocalVol : pbnLocalFav;
}

// Returns a pointer into FLocalVols or FLocalFavs, or null for a node of another kind, a null node
// or an index past the end of the list.
const TProfileBrowseLocalItem* TProfileBrowseDialog::LocalItemOf(const TUiTreeNode* Node) const
{
  if (!Node) return nullptr;
  const TProfileBrowseNodeKind kind = NodeKindOf(Node);
  if (kind != pbnLocalVol && kind != pbnLocalFav) return nullptr;
  const auto& items = kind == pbnLocalVol ? FLocalVols : FLocalFavs;
  const auto index = static_cast<std::size_t>(Node->Index());
  return index < items.size() ? &items[index] : nullptr;
}

// One node per item, in list order. LocalItemOf relies on equal positions.
void TProfileBrowseDialog::AddLocalNodes(TUiTreeNode* Parent, const std::vector<TProfileBrowseLocalItem>& Items)
{
  for (const TProfileBrowseLocalItem& item : Items) {
    auto* node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(Parent, item.Name, nullptr));
    SetImage(node, item.ImageIndex);
  }
}

// Adds the stored children of Folder, depth first; a null Folder and Parent stand for the top
// level. Found is set to the node whose element is Reselect and is otherwise left as it was, so a
// result from an earlier part of the tree survives.
void TProfileBrowseDialog::AddStoreNodes(TUiTreeNode* Parent, TVtXMLElement* Folder, const TVtXMLElement* Reselect,
                                         TUiTreeNode*& Found)
{
  TProfileManager& store = *ProfileManager;
  int index = 0;
  for (int i = 0; i < store.GetChildCount(Folder); ++i) {
    TVtXMLElement* child = store.GetChild(Folder, i);
    const bool folder = store.GetIsFolder(child);
    TVtPersistentClass cls = folder ? nullptr : store.GetProfileClass(child);
    // Profiles whose class is unknown or not registered get no node.
    if (!folder && (!cls || !GetProfileClasses().Find(cls->ClassName, index))) continue;
    auto* node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(Parent, store.GetShortNames(child), child));
    // The profile made here serves only to ask for its image and is destroyed at the end of the
    // statement.
    SetImage(node, folder ? ProfileFolderImage : DvNewProfile(cls)->ImageIndex());
    if (child == Reselect) Found = node;
    if (!folder) continue;
    AddStoreNodes(node, child, Reselect, Found);
    // A folder with nothing to show is taken out again. Inner folders are handled first, so a
    // chain of such folders disappears as a whole.
    if (node->Count() == 0) {
      // Found may not point to the node about to be deleted.
      if (Found == node) Found = nullptr;
      node->Delete();
    }
  }
}

// Rebuilds the whole tree and tries to keep the selection. Clearing the tree destroys its nodes,
// so the selection is first turned into something that outlasts them: an element of the store, a
// class, or a kind with an index. The open profile decides first, then the selected node, then
// FSpec.
void TProfileBrowseDialog::Init()
{
  // What to select again.
  const TVtXMLElement* storeNode = nullptr;
  TVtPersistentClass unnamedClass = nullptr;
  // Holds a TProfileBrowseNodeKind, or -1 when no local or group node is wanted.
  int localKind = -1;
  int localIndex = -1;
  TUiTreeNode* selected = TreeView->GetSelected();
  TProfileManager* store = ProfileManager.get();
  if (FProfile && store) {
    TVtXMLElement* node = nullptr;
    // Looked up by name and not through the selection: after a new profile is saved, the selected
    // node is still the one from before.
    if (store->NameToNode(FProfile->LongName(), node) == pnFound) storeNode = node;
  } else if (selected) {
    const TProfileBrowseNodeKind kind = NodeKindOf(selected);
    if (kind == pbnUnnamed) unnamedClass = static_cast<TVtPersistentClass>(selected->Data());
    else if (kind == pbnProfile || kind == pbnFolder) storeNode = static_cast<const TVtXMLElement*>(selected->Data());
    else if (kind == pbnLocalVol || kind == pbnLocalFav) localKind = kind, localIndex = selected->Index();
    else localKind = kind;
  } else {
    // Without a profile or a selection, as on the first show, FSpec decides: a profile spec
    // selects the stored node, a URL the Quick Connect page for its scheme, and a path an entry
    // with exactly that path.
    std::string name;
    TVtXMLElement* node = nullptr;
    if (DvParseProfileSpec(FSpec, &name, nullptr)) {
      if (store && store->NameToNode(name, node) == pnFound) storeNode = node;
    } else if (const std::string scheme = VtExtractURLScheme(FSpec); !scheme.empty()) {
      unnamedClass = VfsManager()->GetProfileClass(scheme);
    } else {
      // Favorites are searched before devices, so a path found in both selects the favorite.
      for (int i = static_cast<int>(FLocalFavs.size()) - 1; i >= 0 && localIndex < 0; --i)
        if (FLocalFavs[static_cast<std::size_t>(i)].Path == FSpec) localKind = pbnLocalFav, localIndex = i;
      for (int i = static_cast<int>(FLocalVols.size()) - 1; i >= 0 && localIndex < 0; --i)
        if (FLocalVols[static_cast<std::size_t>(i)].Path == FSpec) localKind = pbnLocalVol, localIndex = i;
    }
  }

  TUiTreeNode* found = nullptr;
  {
    // With the events on, clearing and selecting would run EditInit through TreeViewChange while
    // the tree is half built.
    const TIgnoreTreeChanges ignore(*TreeView);
    TreeView->Items().BeginUpdate();
    // Declared after the guard, so the update ends before the events come back, also when
    // something below throws.
    const auto end = VtOnScopeExit([this] { TreeView->Items().EndUpdate(); });
    TreeView->Items().Clear();
    TTreeNodes& items = TreeView->Items();
    // The order of creation is fixed: the local root first, Quick Connect second, stored nodes
    // last. NodeKindOf and the offset 2 given to ProfileTreePlaceNode depend on it.
    auto* local = static_cast<TUiTreeNode*>(items.AddChildObject(nullptr, VtLoadResString(SProfileBrowseLocal), nullptr));
    SetImage(local, PbLocalImage);
    auto* vols = static_cast<TUiTreeNode*>(items.AddChildObject(local, VtLoadResString(SProfileBrowseDevices), nullptr));
    SetImage(vols, PbGroupImage);
    AddLocalNodes(vols, FLocalVols);
    auto* favs = static_cast<TUiTreeNode*>(items.AddChildObject(local, VtLoadResString(SProfileBrowseFavorites), nullptr));
    SetImage(favs, PbGroupImage);
    AddLocalNodes(favs, FLocalFavs);
    local->Expand(false);
    if (localKind == pbnLocal) found = local;
    else if (localKind == pbnLocalVolFolder) found = vols;
    else if (localKind == pbnLocalFavFolder) found = favs;
    else if (localKind == pbnLocalVol && localIndex < vols->Count()) found = static_cast<TUiTreeNode*>(vols->Items(localIndex));
    else if (localKind == pbnLocalFav && localIndex < favs->Count()) found = static_cast<TUiTreeNode*>(favs->Items(localIndex));
    auto* quick =
        static_cast<TUiTreeNode*>(items.AddChildObject(nullptr, VtLoadResString(SProfileBrowseQuickConnect), nullptr));
    SetImage(quick, PbGroupImage);
    if (localKind == pbnUnnamedFolder) found = quick;
    TProfileClassList& classes = GetProfileClasses();
    for (int i = 0; i < classes.Count(); ++i) {
      const TVtPersistentClass cls = classes.Items(i);
      // Classes without a page for unnamed sessions are not offered under Quick Connect.
      if (!GetProfileFrameUnnamedClass(cls)) continue;
      const std::unique_ptr<TProfile> probe = DvNewProfile(cls);
      // The node's data is the class record itself, which EditInit uses to create the page. The
      // cast only removes const for the untyped data pointer.
      auto* node = static_cast<TUiTreeNode*>(
          items.AddChildObject(quick, probe->ClassTitle(), const_cast<TVtPersistentClassRec*>(cls)));
      SetImage(node, probe->ImageIndex());
      if (cls == unnamedClass) found = node;
    }
    quick->Expand(false);
    if (store) AddStoreNodes(nullptr, nullptr, storeNode, found);
    // The local root is the fallback, so the tree does not stay without a selection.
    TreeView->SetSelected(found ? found : local);
  }
  // If the old selection was found again, the right side still fits and is left alone. It is also
  // left alone while there are unsaved edits, so that typed values are not lost. The first show
  // binds it in any case.
  if (!FShown || (!found && !EditSaveBtn->Enabled())) EditInit();
}

// The frame is taken out of use at once but deleted later, after FreeEx has reported back.
// UnnamedFrame is null from here on, so EditInit can create its successor right away.
void TProfileBrowseDialog::FreeUnnamedFrame()
{
  if (!UnnamedFrame) return;
  TProfileFrame* frame = std::exchange(UnnamedFrame, nullptr);
  frame->OnSpecChanged = {};
  // While this is above 0, CloseQuery holds the dialog open.
  ++FUnnamedFreeing;
  const std::weak_ptr<bool> alive = FAlive;
  // Carries the callback and has to outlive this function, so it is allocated on the heap and
  // deletes itself when called.
  struct TDone {
    TProfileBrowseDialog* Dialog;
    std::weak_ptr<bool> Alive;
    void Freed(void* Sender)
    {
      auto* page = static_cast<TProfileFrame*>(Sender);
      // The members are copied first, because they are gone after "delete this".
      TProfileBrowseDialog* dialog = Dialog;
      const std::weak_ptr<bool> alive = Alive;
      delete this;
      // Queued, so that the frame is not destroyed inside its own callback.
      LclQueueCall(nullptr, [page, dialog, alive] {
        // The dialog was destroyed in the meantime, so neither pointer may be used.
        if (!alive.lock()) return;
        delete page;
        --dialog->FUnnamedFreeing;
        // Resumes a close that CloseQuery put off. The exchange clears the stored result, so it is
        // used once.
        if (dialog->FPendingResult != mrNone) dialog->SetModalResult(std::exchange(dialog->FPendingResult, mrNone));
      });
    }
  };
  auto* done = new TDone{this, alive};
  // Component names are unique within an owner. Clearing this one lets the next frame be called
  // "UnnamedFrame" while the old one still exists.
  frame->SetName("");
  frame->SetVisible(false);
  frame->FreeEx(VtMethod<&TDone::Freed>(done));
}

// Binds the right side to the selected node or, when AProfile is given, to that new profile, which
// it takes over. The kind of node decides about FSpec, the profile class and the Quick Connect
// page; what no longer fits is freed and what is lacking is created.
void TProfileBrowseDialog::EditInit(std::unique_ptr<TProfile> AProfile)
{
  // Filling the pages raises their change events. Without this flag EditSomethingChanged would
  // take them for edits and enable Save.
  FEditIniting = true;
  const auto initDone = VtOnScopeExit([this] { FEditIniting = false; });
  // Noted now, as AProfile is empty once it has been moved into FProfile below.
  const bool isNew = AProfile != nullptr;
  TUiTreeNode* node = TreeView->GetSelected();
  const TProfileBrowseNodeKind kind = isNew ? pbnProfile : node ? NodeKindOf(node) : pbnLocal;
  // A spec that already starts with the item's path is kept: with "/mnt/data" selected,
  // "/mnt/data/sub" stays. Otherwise the item's own path takes its place.
  if (const TProfileBrowseLocalItem* item = isNew ? nullptr : LocalItemOf(node);
      item && !VtStartsFilename(item->Path, FSpec))
    FSpec = item->Path;
  TVtPersistentClass profileClass = nullptr;
  TProfileFrameClass unnamedClass = nullptr;
  switch (kind) {
    case pbnLocal:
    case pbnLocalFav:
    case pbnLocalVol:
      // Coming from a profile or a remote page, FSpec is no local path. LocalInit replaces the
      // empty string with the home directory.
      if (VtIsURL(FSpec) || DvIsProfileSpec(FSpec)) FSpec.clear();
      else if (!FSpec.empty()) FSpec = VtGetShellSafePath(VtNormalizeFilename(FSpec, false));
      // "/mnt/" becomes "/mnt", so that it compares equal to the tree's directory; "/" stays.
      if (FSpec.size() > 1 && FSpec.back() == '/') FSpec.pop_back();
      // No notification here, as SpecChanged runs at the end.
      LocalInit(false);
      break;
    case pbnProfile:
      profileClass = isNew ? AProfile->ClassType()
                           : ProfileManager->GetProfileClass(static_cast<const TVtXMLElement*>(node->Data()));
      break;
    case pbnUnnamed:
      unnamedClass = GetProfileFrameUnnamedClass(static_cast<TVtPersistentClass>(node->Data()));
      break;
    // Folders and the group nodes stand for no location, so the empty spec keeps OK disabled.
    default:
      FSpec.clear();
  }
  // A new profile is no node of the tree yet, nor a location.
  SpecFrame->SetVisible(!isNew);
  TreeView->SetHideSelection(isNew);
  // The profile of the pages and the remote tree.
  EditPageControl->BeginUpdate();
  const auto pagesDone = VtOnScopeExit([this] { EditPageControl->EndUpdate(); });
  // A profile of the same class is kept and opened on another node below, so its pages need not be
  // rebuilt. For nodes that are no profiles profileClass is null, which also frees the old one.
  if (FProfile && (isNew || FProfile->ClassType() != profileClass)) FreeProfile();
  if (!FProfile && profileClass) {
    FProfile = isNew ? std::move(AProfile) : DvNewProfile(profileClass);
    ProfileManager->InstanceAdd(FProfile.get());
    FFrameList->Profile = FProfile.get();
    FFrameList->ProfileChanged();
  }
  if (FProfile && !isNew) {
    FProfile->Open(static_cast<TVtXMLElement*>(node->Data()));
    std::string name;
    // A spec that already names this profile is kept together with its path, such as one given by
    // the caller. Any other is replaced by the profile with an empty path.
    if (!DvParseProfileSpec(FSpec, &name, nullptr) || !ProfileSameName(name, FProfile->LongName()))
      FSpec = DvEncodeProfileSpec(FProfile->LongName(), "");
    NamedFrame->RootCaption = FProfile->GetLogSpec();
    // The remote tree is left as it is while the pages are being edited.
    if (!EditPanel->Visible()) NamedFrame->SetSpec(FSpec);
  }
  if (FProfile) {
    FFrameList->Init();
    if (EditPageControl->ActivePageIndex() < 0 && EditPageControl->PageCount() > 0)
      EditPageControl->SetActivePageIndex(0);
  }
  // The Quick Connect page.
  if (UnnamedFrame && UnnamedFrame->ProfileFrameClass() != unnamedClass) FreeUnnamedFrame();
  // A frame of the same class has been kept and only gets the new spec.
  if (!UnnamedFrame && unnamedClass) {
    UnnamedFrame = static_cast<TProfileFrame*>(unnamedClass->Create(this));
    UnnamedFrame->SetName("UnnamedFrame");
    UnnamedFrame->SetParent(UnnamedPanel);
    UnnamedFrame->SetAlign(alClient);
    UnnamedFrame->OnSpecChanged = VtMethod<&TProfileBrowseDialog::SpecChanged>(this);
  }
  if (UnnamedFrame) {
    // The spec is read back, so FSpec matches what the page made of it.
    UnnamedFrame->SetSpec(FSpec);
    FSpec = UnnamedFrame->GetSpec();
  }
  EnableControls();
  SpecChanged(nullptr);
}

// Makes the directory tree follow FSpec. An empty spec or a URL leads to the home directory, and
// FSpec then takes the directory reached; Notify is for callers that do not run SpecChanged
// themselves.
void TProfileBrowseDialog::LocalInit(bool Notify)
{
  // Otherwise LocalTreeViewChange would write directories passed on the way back into FSpec.
  const TIgnoreTreeChanges ignore(*LocalTreeView);
  if (FSpec.empty() || VtIsURL(FSpec)) {
    if (LocalTreeView->RootDirectory() != "/") LocalTreeView->SetRootDir("/");
    try {
      LocalTreeView->SetDir(VtGetHomeDir(""));
    } catch (const ESetDirectoryError&) {
    }
    FSpec = LocalTreeView->GetDir();
    if (Notify) SpecChanged(nullptr);
    return;
  }
  if (LocalTreeView->GetDir() != FSpec)
    for (TTreeNode* node = LocalTreeView->Items().GetFirstNode(); node; node = node->GetNextSibling())
      node->Collapse(true);
  // A selected device or favorite becomes the root of the directory tree; for other nodes it
  // starts at "/".
  const TProfileBrowseLocalItem* item = LocalItemOf(TreeView->GetSelected());
  const std::string root = item ? item->Path : std::string("/");
  TPTShellTreeOptions options = LocalTreeView->Options();
  // Hidden entries show when the location itself is hidden.
  if (!item && IsFileOrPathHidden(FSpec)) options.Include(ptstoShowHidden);
  else options.Exclude(ptstoShowHidden);
  if (options != LocalTreeView->Options()) LocalTreeView->SetOptions(options);
  // A directory that cannot be opened is no error for the user: FSpec keeps its value and the tree
  // stays where it got to.
  try {
    if (LocalTreeView->RootDirectory() != root) LocalTreeView->SetRootDir(root);
    // Comes after the root is set, since the directory is looked for below it.
    LocalTreeView->SetDir(FSpec);
    if (TUiTreeNode* selected = LocalTreeView->GetSelected()) selected->Expand(false);
  } catch (const ESetDirectoryError&) {
  }
}

// Sender tells where a new spec comes from. A frame counts only while its panel is visible, so
// late events of a hidden one do not overwrite FSpec. With null, FSpec is already right and is
// just shown.
void TProfileBrowseDialog::SpecChanged(void* Sender)
{
  if (Sender == NamedFrame && NamedPanel->Visible()) FSpec = NamedFrame->Spec();
  else if (Sender && Sender == UnnamedFrame && UnnamedPanel->Visible()) FSpec = UnnamedFrame->GetSpec();
  SpecFrame->SetSpec(FSpec);
  // The same condition stands at the end of EnableControls; the two have to agree.
  OkBtn->SetEnabled(!EditPanel->Visible() && !FSpec.empty() && SpecFrame->Visible());
}

// Derives the states from the selection and from whether EditPanel is visible, and keeps none of
// its own. It has to run after either of them changes.
void TProfileBrowseDialog::EnableControls()
{
  const bool editing = EditPanel->Visible();
  TUiTreeNode* node = TreeView->GetSelected();
  const TProfileBrowseNodeKind kind = editing ? pbnProfile : node ? NodeKindOf(node) : pbnLocal;
  const bool local = kind == pbnLocal || kind == pbnLocalFav || kind == pbnLocalVol;
  const bool stored = kind == pbnProfile || kind == pbnFolder;
  // The selection cannot be moved by hand while the pages are open, so they keep belonging to the
  // same node.
  TreeView->SetEnabled(!editing);
  NewBtn->SetEnabled(!editing);
  NewListItem->SetEnabled(!editing);
  DeleteBtn->SetEnabled(!editing && stored);
  // DeleteClick tests this item for the button as well. It is also off during a name edit, as it
  // carries the Delete key as its shortcut.
  DeleteItem->SetEnabled(!editing && stored && !TreeView->IsEditing());
  EditBtn->SetEnabled(!editing && kind == pbnProfile);
  EditItem->SetEnabled(!editing && kind == pbnProfile);
  RenameItem->SetEnabled(!editing && stored);
  EditPageControl->SetVisible(EditPageControl->PageCount() > 0);
  LocalPanel->SetVisible(!editing && local);
  NamedPanel->SetVisible(!editing && kind == pbnProfile);
  UnnamedPanel->SetVisible(!editing && kind == pbnUnnamed);
  // While editing, Enter and Escape go to the buttons of the pages instead of those of the dialog.
  if (!IsDummy()) {
    EditSaveBtn->SetDefault(editing);
    EditCancelBtn->SetCancel(editing);
    OkBtn->SetDefault(!editing);
    CancelBtn->SetCancel(!editing);
  }
  OkBtn->SetEnabled(!editing && !FSpec.empty() && SpecFrame->Visible());
}

// Runs a change of the store with FUpdating, by which ProfileManagerChanged tells the dialog's own
// changes, and with Init at hand to rebuild the tree. Callers that use the result take a negative
// index as failure. The return type is deduced, so this definition has to stand before its
// callers.
template <class F>
auto TProfileBrowseDialog::StoreCall(F&& Operation)
{
  return ProfileStoreCall(FUpdating, std::forward<F>(Operation), [this] { Init(); });
}

// Walks through the whole tree. Null means the top level, both for a null Folder and in the
// callers that use the result as a parent.
TUiTreeNode* TProfileBrowseDialog::FolderNodeOf(const TVtXMLElement* Folder) const
{
  if (!Folder) return nullptr;
  for (TUiTreeNode* node = TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Data() == Folder && NodeKindOf(node) == pbnFolder) return node;
  return nullptr;
}

// A selected folder is the target itself, and a selected profile stands for the folder it is in.
// Local nodes, Quick Connect and no selection lead to the root. ProfileManager must be set.
TVtXMLElement* TProfileBrowseDialog::NewTargetFolder() const
{
  TProfileManager& store = *ProfileManager;
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node) return &store.GetRoot();
  const TProfileBrowseNodeKind kind = NodeKindOf(node);
  auto* stored = static_cast<TVtXMLElement*>(node->Data());
  if (kind == pbnFolder) return stored;
  if (kind == pbnProfile) return store.GetFolderNode(stored);
  return &store.GetRoot();
}

// Both menus add to the same FNewItems, in which NewItemClick looks up the class of a clicked
// item. The list is cleared first, so no entries of the previous filling remain.
void TProfileBrowseDialog::FillNewItems()
{
  FNewItems.clear();
  ProfileFillNewItems(*this, *NewListItem, VtMethod<&TProfileBrowseDialog::NewFolderClick>(this),
                      VtMethod<&TProfileBrowseDialog::NewItemClick>(this), FNewItems);
  ProfileFillNewItems(*this, *NewPopup->Items(), VtMethod<&TProfileBrowseDialog::NewFolderClick>(this),
                      VtMethod<&TProfileBrowseDialog::NewItemClick>(this), FNewItems);
}

void TProfileBrowseDialog::NewListClick(void* Sender)
{
  // Ends a name edit before a new item can be chosen from the list.
  if (Sender == NewPopup && TreeView->IsEditing()) TreeView->ForceEndEdit();
  FillNewItems();
  EnableControls();
}

// Adds just the new node instead of rebuilding the tree, then starts editing its name.
void TProfileBrowseDialog::NewFolderClick(void* /*Sender*/)
{
  if (EditPanel->Visible() || !ProfileManager) return;
  TProfileManager& store = *ProfileManager;
  TVtXMLElement* folder = NewTargetFolder();
  // The store calls and FolderNodeOf expect null for the top level, not the root element.
  TVtXMLElement* param = folder == &store.GetRoot() ? nullptr : folder;
  // The index counts stored siblings only. At the top level two fixed nodes stand before them, so
  // index 0 becomes the third node.
  const int index = StoreCall([&] { return store.AddChild(param, nullptr, {}); });
  if (index < 0) return;
  TVtXMLElement* stored = store.GetChild(folder, index);
  TUiTreeNode* parent = FolderNodeOf(param);
  TUiTreeNode* node = nullptr;
  {
    const TIgnoreTreeChanges ignore(*TreeView);
    node = static_cast<TUiTreeNode*>(TreeView->GetItems().AddChildObject(parent, store.GetShortNames(stored), stored));
    SetImage(node, ProfileFolderImage);
    // "Local File System" and "Quick Connect" stand first at the top level.
    ProfileTreePlaceNode(*TreeView, node, parent, index, 2);
  }
  SetActiveControl(TreeView);
  // The events are on again here, so the selection also runs EditInit for the new folder.
  TreeView->SetSelected(node);
  node->EditText();
}

// The new profile is not stored and gets no node before it is saved; until then it lives in
// FProfile alone.
void TProfileBrowseDialog::NewItemClick(void* Sender)
{
  if (EditPanel->Visible() || !ProfileManager) return;
  TVtPersistentClass cls = nullptr;
  for (const auto& [menuItem, itemClass] : FNewItems)
    if (menuItem == Sender) cls = itemClass;
  if (!cls) return;
  std::unique_ptr<TProfile> profile = ProfileNewOfKind(this, cls, NewTargetFolder());
  if (!profile) return;
  EditPanel->SetVisible(true);
  EditInit(std::move(profile));
  // A new profile counts as unsaved even if nothing is typed, so Save is on and closing asks about
  // it.
  EditSaveBtn->SetEnabled(true);
  EnableControls();
  FFrameList->SetFocus();
}

void TProfileBrowseDialog::EditClick(void* /*Sender*/)
{
  if (!EditBtn->Enabled()) return;
  // Visible before EditInit runs, which then leaves the remote tree alone.
  EditPanel->SetVisible(true);
  EditInit();
  EnableControls();
  FFrameList->SetFocus();
}

void TProfileBrowseDialog::EditSomethingChanged(void* /*Sender*/)
{
  if (FEditIniting || !EditPanel->Visible()) return;
  EditSaveBtn->SetEnabled(true);
}

// Returns false when there is no profile or saving fails. CloseQuery then keeps the dialog open.
bool TProfileBrowseDialog::EditSave()
{
  if (!FProfile) return false;
  // Read before saving. A profile that was new has no node yet, so the tree must be rebuilt; for
  // an existing one it stays as it is.
  const bool unnamed = FProfile->GetUnnamed();
  FUpdating = true;
  try {
    // Moves the values of the pages into the profile, which is then written to the store.
    FFrameList->Apply();
    FProfile->Save({});
    FUpdating = false;
  } catch (const std::exception& E) {
    // The store's file stays as it was; the pages keep what was typed.
    FUpdating = false;
    DvMessageDlgAsync(this, E.what(), mtError, {mbOK}, TVtModalResultProc());
    return false;
  }
  EditClose(unnamed);
  if (TreeView->CanFocus()) TreeView->SetFocus();
  return true;
}

// Leaves edit mode. Rebind also builds the tree anew and binds the right side again, which drops
// typed values because EditInit opens the profile from the store.
void TProfileBrowseDialog::EditClose(bool Rebind)
{
  EditPanel->SetVisible(false);
  // Comes before Init, which reads this state as unsaved edits.
  EditSaveBtn->SetEnabled(false);
  SpecFrame->SetVisible(true);
  TreeView->SetHideSelection(false);
  if (Rebind) {
    // An unsaved new profile goes; a saved one is selected in the new tree.
    if (FProfile && FProfile->GetUnnamed()) FreeProfile();
    Init();
    // Init may leave the right side alone when it finds the selection again, so the binding is
    // asked for here.
    EditInit();
  }
  EnableControls();
  SpecChanged(nullptr);
}

void TProfileBrowseDialog::EditSaveClick(void* /*Sender*/) { EditSave(); }

void TProfileBrowseDialog::EditCancelClick(void* /*Sender*/)
{
  EditClose(true);
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

// The empty area below the nodes stands for the root, and a profile for the folder it is in. Null
// means that nothing can be dropped there, as on local nodes and Quick Connect.
TVtXMLElement* TProfileBrowseDialog::DropFolderOf(TUiTreeNode* Target) const
{
  TProfileManager& store = *ProfileManager;
  if (!Target) return &store.GetRoot();
  const TProfileBrowseNodeKind kind = NodeKindOf(Target);
  auto* stored = static_cast<TVtXMLElement*>(Target->Data());
  if (kind == pbnFolder) return stored;
  if (kind == pbnProfile) return store.GetFolderNode(stored);
  return nullptr;
}

// The dragged node is taken to be the selected one. It must be a stored node, and editing must be
// over.
bool TProfileBrowseDialog::CanDropOn(TUiTreeNode* Target) const
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!ProfileManager || EditPanel->Visible() || !node) return false;
  const TProfileBrowseNodeKind kind = NodeKindOf(node);
  if (kind != pbnProfile && kind != pbnFolder) return false;
  const TVtXMLElement* folder = DropFolderOf(Target);
  return folder && ProfileCanMoveTo(static_cast<const TVtXMLElement*>(node->Data()), folder);
}

void TProfileBrowseDialog::DropOn(TUiTreeNode* Target)
{
  if (!CanDropOn(Target)) return;
  TProfileManager& store = *ProfileManager;
  TUiTreeNode* node = TreeView->GetSelected();
  TVtXMLElement* folder = DropFolderOf(Target);
  TVtXMLElement* param = folder == &store.GetRoot() ? nullptr : folder;
  const int index = StoreCall([&] { return store.MoveNode(static_cast<TVtXMLElement*>(node->Data()), param); });
  if (index < 0) {
    DvMessageDlgAsync(this, VtLoadResString(SProfileMoveExists), mtError, {mbOK}, TVtModalResultProc());
    return;
  }
  {
    const TIgnoreTreeChanges ignore(*TreeView);
    TUiTreeNode* parent = FolderNodeOf(param);
    // For the top level parent is null, and ProfileTreePlaceNode alone brings the node to its
    // place.
    if (parent) node->MoveTo(parent, naAddChild);
    ProfileTreePlaceNode(*TreeView, node, parent, index, 2);
    TreeView->SetSelected(node);
  }
  // The events were off during the move, and the profile's long name may have changed with its
  // folder, so the right side is bound again.
  EditInit();
}

void TProfileBrowseDialog::TreeViewDragOver(void* /*Sender*/, void* Source, int X, int Y, TDragState /*State*/,
                                            bool& Accept)
{
  Accept = Source == TreeView && CanDropOn(TreeView->GetNodeAt(X, Y));
}

void TProfileBrowseDialog::TreeViewDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source == TreeView) DropOn(TreeView->GetNodeAt(X, Y));
}

void TProfileBrowseDialog::ExpandAllClick(void* /*Sender*/)
{
  ProfileTreeExpandAll(*TreeView, true);
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

void TProfileBrowseDialog::CollapseAllClick(void* /*Sender*/)
{
  {
    // The selection climbs to the top level without events; the right side is then bound once,
    // below.
    const TIgnoreTreeChanges ignore(*TreeView);
    ProfileTreeExpandAll(*TreeView, false);
    // The selection stays visible: its top-level node.
    if (TUiTreeNode* top = TreeView->GetSelected(); top && top->GetParent()) {
      while (top->GetParent()) top = top->GetParent();
      TreeView->SetSelected(top);
    }
  }
  EditInit();
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

void TProfileBrowseDialog::RenameClick(void* /*Sender*/)
{
  if (TUiTreeNode* node = TreeView->GetSelected(); node && RenameItem->Enabled()) node->EditText();
}

// Names can be edited on the selected node alone, and only if it is stored.
void TProfileBrowseDialog::TreeViewEditing(void* /*Sender*/, TUiTreeNode* Node, bool& AllowEdit)
{
  const TProfileBrowseNodeKind kind = NodeKindOf(Node);
  AllowEdit = Node == TreeView->GetSelected() && (kind == pbnProfile || kind == pbnFolder);
}

void TProfileBrowseDialog::TreeViewEdited(void* /*Sender*/, TUiTreeNode* Node, std::string& S)
{
  auto* stored = static_cast<TVtXMLElement*>(Node->Data());
  if (!stored) return;
  // The rename goes through StoreCall, so the tree is not rebuilt while its node is still in use.
  // A negative index means that nothing was renamed and the node keeps its place.
  const int index = ProfileEditedRename(this, stored, S, [&](std::string& Name) {
    return StoreCall([&] { return ProfileManager->Rename(stored, Name); });
  });
  if (index < 0) return;
  {
    const TIgnoreTreeChanges ignore(*TreeView);
    // "Local File System" and "Quick Connect" stand first at the top level.
    ProfileTreePlaceNode(*TreeView, Node, Node->GetParent(), index, 2);
  }
  // The spec contains the profile's name and has to follow it.
  EditInit();
}

void TProfileBrowseDialog::DeleteClick(void* /*Sender*/)
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node || !DeleteItem->Enabled()) return;
  // The answer comes later. The shared flag tells whether the dialog still exists by then, so it
  // is tested before a member is touched.
  ProfileConfirmDelete(this, {static_cast<const TVtXMLElement*>(node->Data())}, [this, alive = FAlive](bool Yes) {
    if (*alive && Yes) DeleteSelected();
  });
}

// Looks at the selection anew, as it may have changed while the question was open.
void TProfileBrowseDialog::DeleteSelected()
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node) return;
  const TProfileBrowseNodeKind kind = NodeKindOf(node);
  if (kind != pbnProfile && kind != pbnFolder) return;
  // The open profile may belong to the element being deleted, so it is let go first.
  FreeProfile();
  StoreCall([&] {
    ProfileManager->DeleteNode(static_cast<TVtXMLElement*>(node->Data()));
    // StoreCall hands on the operation's result; DeleteNode supplies none here.
    return 0;
  });
  {
    const TIgnoreTreeChanges ignore(*TreeView);
    node->Delete();
    // EditInit below should find a selected node; the first one is the local root.
    if (!TreeView->GetSelected()) TreeView->SetSelected(TreeView->GetItems().GetFirstNode());
  }
  EditInit();
  if (TreeView->CanFocus()) TreeView->SetFocus();
}

void TProfileBrowseDialog::TreeViewChange(void* /*Sender*/)
{
  if (TreeView->IgnoreChanges() || EditPanel->Visible()) return;
  EditInit();
}

// Acts as OK on nodes that stand for a location. Folders and groups are left out, as a double
// click there is meant for the node itself.
void TProfileBrowseDialog::TreeViewDblClick(void* /*Sender*/)
{
  TUiTreeNode* node = TreeView->GetSelected();
  if (!node || !OkBtn->Enabled()) return;
  const TProfileBrowseNodeKind kind = NodeKindOf(node);
  if (kind == pbnLocal || kind == pbnLocalFav || kind == pbnLocalVol || kind == pbnProfile || kind == pbnUnnamed)
    OkBtn->Click();
}

// Events raised while LocalInit moves the tree, or while the panel is hidden, do not touch FSpec.
void TProfileBrowseDialog::LocalTreeViewChange(void* /*Sender*/)
{
  if (LocalTreeView->IgnoreChanges() || !LocalPanel->Visible()) return;
  FSpec = LocalTreeView->GetDir();
  SpecChanged(nullptr);
}

// The dialog's own changes are skipped, as it updates the tree itself. Before the first show there
// is no tree to renew.
void TProfileBrowseDialog::ProfileManagerChanged(void* /*Sender*/)
{
  if (!FUpdating && FShown) Init();
}

void TProfileBrowseDialog::SplitterCanResize(void* /*Sender*/, int& NewSize, bool& Accept)
{
  // The least width of the list ends at the right edge of the Edit button, so the button row is
  // not cut off. NewSize is corrected in place, which is why the move is then accepted.
  ListPanesClamp(*this, *Splitter, EditBtn->Left() + EditBtn->Width(), PbMinRight, NewSize);
  Accept = true;
}

void TProfileBrowseDialog::SplitterMoved(void* /*Sender*/)
{
  if (!StateManager) return;
  ListPanesStoreWidth(*this, *ListPanel, State());
}

bool TProfileBrowseDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  // The pages come first, so a key they use does not reach the tree or the dialog.
  if (EditPanel->Visible() && FFrameList->IsShortcut(Key, Shift)) return true;
  if (TreeView->Focused() && !TreeView->IsEditing() && Shift.Empty() && Key == VK_INSERT && NewBtn->Enabled()) {
    NewBtn->Click();
    return true;
  }
  // On groups and folders Enter opens or closes the node instead of pressing the default button.
  // On other nodes it goes on to the inherited handling.
  if (TreeView->Focused() && Shift.Empty() && Key == VK_RETURN) {
    if (TUiTreeNode* node = TreeView->GetSelected()) {
      const TProfileBrowseNodeKind kind = NodeKindOf(node);
      if (kind == pbnLocalFavFolder || kind == pbnLocalVolFolder || kind == pbnFolder || kind == pbnUnnamedFolder) {
        node->SetExpanded(!node->Expanded());
        return true;
      }
    }
  }
  return TDvDialog::IsShortcutEx(Key, Shift);
}

void TProfileBrowseDialog::DoShow()
{
  TDvDialog::DoShow();
  if (StateManager) ListPanel->SetWidth(ScaleValue(this, State().ListWidth()));
  // FShown is still false on the first show, which makes Init bind the right side even if it found
  // a node.
  Init();
  FShown = true;
  EnableControls();
  SpecChanged(nullptr);
}

// Besides asking the frames, this can refuse a close for now and repeat it later: while a Quick
// Connect frame is being freed, and while the question about unsaved edits is open.
bool TProfileBrowseDialog::CloseQuery()
{
  if (!NamedFrame->CloseQuery()) return false;
  if (UnnamedFrame && !UnnamedFrame->CloseQuery()) return false;
  if (FUnnamedFreeing > 0) {
    // A window closed without a button has no result yet, which counts as a cancel.
    // FreeUnnamedFrame sets the stored result once the frame is gone.
    FPendingResult = ModalResult() == mrNone ? mrCancel : ModalResult();
    return false;
  }
  // FClosing is set after the question was answered, so the repeated close does not ask again.
  if (!EditSaveBtn->Enabled() || FClosing) return TDvDialog::CloseQuery();
  const TModalResult wanted = ModalResult() == mrNone ? mrCancel : ModalResult();
  DvMessageDlgAsync(this, VtLoadResString(SProfileSaveChanges), mtConfirmation, {mbYes, mbNo, mbCancel},
                    TVtModalResultProc([this, alive = FAlive, wanted](TModalResult Result) {
                      if (!*alive || Result == mrCancel) return;
                      // If saving fails, the error is shown and the dialog stays open with the
                      // typed values.
                      if (Result == mrYes && !EditSave()) return;
                      if (Result == mrNo) EditClose(true);
                      FClosing = true;
                      // Repeats the close with the result that was asked for first.
                      SetModalResult(wanted);
                    }));
  return false;
}

// When the dialog comes to the front again, the open profile is checked first, as it may have
// changed or gone meanwhile. If nothing is reported, the pages or the local tree, whichever is
// visible, are refreshed.
void TProfileBrowseDialog::Activate()
{
  TDvDialog::Activate();
  if (!ProfileManager || !FShown) return;
  switch (ProfileOnActivate(this, FProfile.get(), EditSaveBtn->Enabled())) {
    case TProfileActivation::Warned:
      return;
    case TProfileActivation::RebindDeleted:
      // Freed before Init, which would otherwise look for the deleted profile by name. EditClose
      // only resets the panels here; the rebuild follows.
      FreeProfile();
      EditClose(false);
      Init();
      EditInit();
      return;
    case TProfileActivation::Rebind:
      EditInit();
      EnableControls();
      return;
    case TProfileActivation::None:
      break;
  }
  if (EditPanel->Visible()) FFrameList->Activate();
  else if (LocalPanel->Visible()) LocalInit(true);
}

// Callers open the dialog through this function pointer and need not know the class.
void DvProfileBrowseDlgInitialize() { DvProfileBrowseDlgAsync = &TProfileBrowseDialog::ShowModalAsyncEx; }

namespace {
// Sets the pointer during static initialization; the comma expression turns the call into a value
// for the constant.
const bool ProfileBrowseDlgInitialized = (DvProfileBrowseDlgInitialize(), true);
}  // namespace
