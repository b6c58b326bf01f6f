// Browse Using Profile: choosing a folder for a comparison side anywhere the
// program reaches. The left tree holds "Local File System" (with "Devices",
// the mounted volumes a user works with, and "Favorites", the home folder,
// the XDG user folders and the GTK bookmarks), "Quick Connect" (one entry per
// profile kind whose pages offer a page for a typed location) and the stored
// profiles in their folders (folders without a profile of a registered kind
// are left out). The right side shows, for the selection, a local folder
// tree, the remote folder tree of the profile, or the Quick Connect page;
// group nodes and folders show nothing and leave OK disabled. The location
// chosen shows in bold above and is handed back on OK.
//
// The store is managed in place with the Profiles window's operations (new
// folder and profile, rename, delete); a profile's pages (those its kind
// registered, FrameProfile.h) are edited on the right side and written back
// only by Save. While they are edited the tree, New, Delete, Edit and OK are
// disabled; a new profile hides the location line until it is saved.
//
// The local lists are read once when the dialog is made. The dialog does not
// close while the remote tree lists or a Quick Connect page is still being
// released: closing waits and then closes by itself with the same result.
// Main thread only.
//
//   TProfileBrowseDialog::ShowModalAsyncEx(Form, "profile:Work?/srv", "Left",
//                                          [](bool Ok, const std::string& Spec) { ... });
#pragma once

#include "DlgListPanes.h"
#include "DvDialogs.h"
#include "DvPrefs.h"
#include "VtClasses.h"
#include "VtPersistent.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

class TFormattedSpecFrame;
class TMenuItem;
class TProfile;
class TProfileFrameList;
class TUiBitBtn;
class TUiButton;
class TUiPageControl;
class TProfileBrowseRemoteFrame;
class TProfileFrame;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiDirectoryTreeView;
class TUiOkBtn;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;
class TUiTreeNode;
class TUiTreeView;
class TVtXMLElement;

inline constexpr TVtResourceString SProfileBrowseCaption{"dlgprofilebrowse.scaption", "Browse Using Profile"};
inline constexpr TVtResourceString SProfileBrowseLocal{"dlgprofilebrowse.slocal", "Local File System"};
inline constexpr TVtResourceString SProfileBrowseDevices{"dlgprofilebrowse.sdevices", "Devices"};
inline constexpr TVtResourceString SProfileBrowseFavorites{"dlgprofilebrowse.sfavorites", "Favorites"};
inline constexpr TVtResourceString SProfileBrowseQuickConnect{"dlgprofilebrowse.squickconnect", "Quick Connect"};

// The dialog's remembered tree width (stored key ListWidth, pixels at 96 per
// inch, default 200).
class TProfileBrowseState : public TListWidthState<TProfileBrowseState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TListWidthState::TListWidthState;
};

enum TProfileBrowseNodeKind : std::uint8_t {
  pbnLocal,
  pbnLocalVolFolder,
  pbnLocalVol,
  pbnLocalFavFolder,
  pbnLocalFav,
  pbnUnnamedFolder,
  pbnUnnamed,
  pbnProfile,
  pbnFolder,
};

// One volume or favourite: its image in the tree's images, name and path.
struct TProfileBrowseLocalItem {
  std::int32_t ImageIndex = -1;
  std::string Name;
  std::string Path;
  bool operator==(const TProfileBrowseLocalItem&) const = default;
};

// The local folders of the GTK bookmarks text (one "file://" URI a line,
// optionally followed by a space and a label): decoded, absolute, at most
// 4096 bytes; the label or the folder's name as name. Other lines are
// skipped.
std::vector<TProfileBrowseLocalItem> ProfileBrowseReadBookmarks(std::string_view Text);
// "/" and the mounts under /media/$USER, /run/media/$USER, /mnt and the home
// folder, by label or folder name.
std::vector<TProfileBrowseLocalItem> ProfileBrowseDevices();
// The home folder, the XDG user folders that exist and the GTK bookmarks.
std::vector<TProfileBrowseLocalItem> ProfileBrowseFavorites();

class TProfileBrowseDialog : public TDvDialog {
public:
  explicit TProfileBrowseDialog(TComponent* AOwner);
  ~TProfileBrowseDialog() override;

  static TProfileBrowseState& State();
  // Shows the dialog on ASpec without blocking; ADone gets whether it closed
  // with OK and the location chosen. A title names the side in the caption.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& ASpec, const std::string& ATitle,
                               TVtBrowseModalDoneProc ADone);

  TFormattedSpecFrame* SpecFrame = nullptr;
  TUiPanel* ListPanel = nullptr;
  TUiTreeView* TreeView = nullptr;
  TUiBitBtn* NewBtn = nullptr;
  TUiBitBtn* DeleteBtn = nullptr;
  TUiBitBtn* EditBtn = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiPanel* EditPanel = nullptr;
  TUiPageControl* EditPageControl = nullptr;
  TUiButton* EditSaveBtn = nullptr;
  TUiButton* EditCancelBtn = nullptr;
  TUiPanel* LocalPanel = nullptr;
  TUiDirectoryTreeView* LocalTreeView = nullptr;
  TUiPanel* NamedPanel = nullptr;
  TProfileBrowseRemoteFrame* NamedFrame = nullptr;
  TUiPanel* UnnamedPanel = nullptr;
  TProfileFrame* UnnamedFrame = nullptr;
  TUiPopupMenu* TreePopup = nullptr;
  TUiMenuItem* NewListItem = nullptr;  // "Folder", then one item per profile kind
  TUiMenuItem* DeleteItem = nullptr;
  TUiMenuItem* EditItem = nullptr;
  TUiMenuItem* RenameItem = nullptr;
  TUiMenuItem* ExpandAllItem = nullptr;
  TUiMenuItem* CollapseAllItem = nullptr;
  TUiPopupMenu* NewPopup = nullptr;  // NewBtn's drop-down, the same items
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The location: given before showing, changed by every navigation.
  const std::string& Spec() const { return FSpec; }
  void SetSpec(const std::string& Value) { FSpec = Value; }
  // The local lists as read (tests replace them before showing).
  std::vector<TProfileBrowseLocalItem>& LocalVols() { return FLocalVols; }
  std::vector<TProfileBrowseLocalItem>& LocalFavs() { return FLocalFavs; }
  // The profile bound to the remote tree; nullptr when none.
  TProfile* Profile() const { return FProfile.get(); }

  TProfileBrowseNodeKind NodeKindOf(const TUiTreeNode* Node) const;
  // Rebuilds the tree (the selection kept, on first show found from Spec).
  void Init();
  TProfileFrameList& FrameList() const { return *FFrameList; }
  // Binds the right side to the selection, or to AProfile, a new profile
  // not stored yet, whose pages are then edited.
  void EditInit(std::unique_ptr<TProfile> AProfile = nullptr);
  void EnableControls();
  // Applies the pages and stores the profile; false with the error shown
  // and the pages kept.
  bool EditSave();
  // Ends editing; Rebind binds the right side to the selection again.
  void EditClose(bool Rebind);

  // The store operations of the profiles and folders, as in the Profiles
  // window: New (folder or profile), Delete (asking when profiles lie
  // inside) and Rename.
  void NewFolderClick(void* Sender);
  void NewItemClick(void* Sender);
  void NewListClick(void* Sender);
  void DeleteClick(void* Sender);
  void EditClick(void* Sender);
  void EditSaveClick(void* Sender);
  void EditCancelClick(void* Sender);
  void EditSomethingChanged(void* Sender);
  // Dragging moves the selected profile or folder into the target's folder
  // (a profile's folder, a folder, or empty space: the root).
  bool CanDropOn(TUiTreeNode* Target) const;
  void DropOn(TUiTreeNode* Target);
  void TreeViewDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void TreeViewDragDrop(void* Sender, void* Source, int X, int Y);
  void ExpandAllClick(void* Sender);
  void CollapseAllClick(void* Sender);
  void RenameClick(void* Sender);
  void TreeViewEditing(void* Sender, TUiTreeNode* Node, bool& AllowEdit);
  void TreeViewEdited(void* Sender, TUiTreeNode* Node, std::string& S);
  void TreeViewChange(void* Sender);
  void TreeViewDblClick(void* Sender);
  void LocalTreeViewChange(void* Sender);
  void SpecChanged(void* Sender);
  void ProfileManagerChanged(void* Sender);
  void SplitterCanResize(void* Sender, int& NewSize, bool& Accept);
  void SplitterMoved(void* Sender);

  void Activate() override;
  bool CloseQuery() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;

protected:
  void DoShow() override;

private:
  void AddLocalNodes(TUiTreeNode* Parent, const std::vector<TProfileBrowseLocalItem>& Items);
  void AddStoreNodes(TUiTreeNode* Parent, TVtXMLElement* Folder, const TVtXMLElement* Reselect, TUiTreeNode*& Found);
  TUiTreeNode* FindReselect(const void*& StoreNode, TVtPersistentClass& UnnamedClass, int& LocalKind,
                            int& LocalIndex) const;
  void LocalInit(bool Notify);
  void FreeUnnamedFrame();
  void FreeProfile();
  void DeleteSelected();
  const TProfileBrowseLocalItem* LocalItemOf(const TUiTreeNode* Node) const;
  TVtXMLElement* NewTargetFolder() const;
  TVtXMLElement* DropFolderOf(TUiTreeNode* Target) const;
  // The tree node of the store folder Folder; nullptr for none or the root.
  TUiTreeNode* FolderNodeOf(const TVtXMLElement* Folder) const;
  // Runs a store operation with FUpdating set; when it raises, the tree is
  // rebuilt from the store before the exception goes on.
  template <class F>
  auto StoreCall(F&& Operation);
  void FillNewItems();

  std::vector<TProfileBrowseLocalItem> FLocalVols;
  std::vector<TProfileBrowseLocalItem> FLocalFavs;
  std::unique_ptr<TProfileFrameList> FFrameList;
  std::vector<std::pair<const TMenuItem*, TVtPersistentClass>> FNewItems;
  std::unique_ptr<TProfile> FProfile;
  std::string FSpec;
  int FUnnamedFreeing = 0;
  bool FShown = false;
  bool FUpdating = false;
  bool FEditIniting = false;
  bool FClosing = false;
  TModalResult FPendingResult = mrNone;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Sets the spec dialogs' profile browse hook (done at start).
void DvProfileBrowseDlgInitialize();
