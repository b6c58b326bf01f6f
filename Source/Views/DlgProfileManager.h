// The Profiles window: the profile store's folders and profiles as a tree
// on the left, the selected profile's pages (those its kind registered,
// FrameProfile.h) on the right. Every tree operation (new folder, rename,
// move by dragging, delete) goes to the store at once; a profile is edited
// on a working copy that only Save and Save As write back. While the pages
// hold unsaved changes the tree, New and Delete are disabled. The positions
// of nodes among their siblings are the store's answers; when the FTP
// default profile class is set, its default entry stands first at the top
// level. Other windows' changes to the store rebuild the tree; a change to
// the profile being edited warns once on the next activation. Built in code
// and closed from its title bar. Main thread only.
#pragma once

#include "DlgListPanes.h"
#include "DvDialogs.h"
#include "DvPrefs.h"
#include "FrameProfile.h"
#include "LclComCtrls.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TControl;
class TCustomForm;
class TMenuItem;
class TProfile;
class TUiBitBtn;
class TUiButton;
class TUiHelpBtn;
class TUiMenuItem;
class TUiPageControl;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;
class TUiTreeNode;
class TUiTreeView;
class TVtXMLElement;

inline constexpr TVtResourceString SProfileManagerCaption{"dlgprofilemanager.scaption", "Profiles"};
inline constexpr TVtResourceString SProfileUnsupported{"dlgprofilemanager.sunsupported", "Unsupported profile (%s)"};
inline constexpr TVtResourceString SProfileMoveExists{"dlgprofilemanager.smoveexists",
                                                      "Unable to move items with names that already exist."};
inline constexpr TVtResourceString SProfileChangedOnDisk{"dlgprofilemanager.schangedondisk",
                                                         "Profile changed on disk.  Saving will lose those changes."};
inline constexpr TVtResourceString SProfileSaveChanges{"dlgprofilemanager.ssavechanges", "Save changes to profile?"};

// The window's remembered tree width (stored key ListWidth, pixels at 96 per
// inch, default 200).
class TProfileManagerState : public TListWidthState<TProfileManagerState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TListWidthState::TListWidthState;
};

// Shared by the profile trees that edit the store. Moves Node to store
// position Index among Parent's children; at the top level (Parent nullptr)
// RootShift entries of the window's own stand first.
void ProfileTreePlaceNode(TUiTreeView& Tree, TUiTreeNode* Node, TUiTreeNode* Parent, int Index, int RootShift);
// Asks before deleting the store nodes Nodes when profiles lie in them
// ("Delete profile?", "Delete profiles?"); Done(true) deletes them. No
// profile inside: Done(true) at once.
void ProfileConfirmDelete(TComponent* Owner, const std::vector<const TVtXMLElement*>& Nodes, TVtModalDoneProc Done);

// The store's part of a caption edit of the store node Stored: S, the
// edited caption, becomes what the node then shows. Answers the renamed
// node's position, or -1 when nothing changed or the name was refused (the
// refusal shown). Rename runs the store's rename of Stored to its argument.
int ProfileEditedRename(TComponent* Owner, TVtXMLElement* Stored, std::string& S,
                        const std::function<int(std::string& Name)>& Rename);

// The "New" items of a profile tree's menu Menu: "Folder" (FolderClick),
// then one item per registered profile kind (ItemClick), each entered in
// Items with its kind. Owner owns the items.
void ProfileFillNewItems(TComponent& Owner, TMenuItem& Menu, const TNotifyEvent& FolderClick,
                         const TNotifyEvent& ItemClick,
                         std::vector<std::pair<const TMenuItem*, TVtPersistentClass>>& Items);
// A new profile of kind Class for the store folder Folder (the root: the
// store's root), made by the kind's own creation step when it has one;
// nullptr when that step declined.
std::unique_ptr<TProfile> ProfileNewOfKind(TComponent* Owner, TVtPersistentClass Class, TVtXMLElement* Folder);
// Whether the store node Stored may be moved into the store folder Folder
// (the root: the store's root): not into the folder it lies in, and a
// folder neither into itself nor into one of its descendants.
bool ProfileCanMoveTo(const TVtXMLElement* Stored, const TVtXMLElement* Folder);
// Expands (or collapses) every node of Tree, at every depth.
void ProfileTreeExpandAll(TUiTreeView& Tree, bool Expand);

// What a window editing Profile does when it is activated: nothing, bind
// again (the profile was deleted or changed elsewhere and the pages hold
// no unsaved changes; Deleted tells which), or nothing more after the
// warning "Profile changed on disk." (changed elsewhere, unsaved changes).
enum class TProfileActivation : std::uint8_t { None, Rebind, RebindDeleted, Warned };
TProfileActivation ProfileOnActivate(TComponent* Owner, TProfile* Profile, bool Modified);

// Runs the store operation Operation with Updating set (the window ignores
// the store's notices meanwhile); when it raises, Rebuild runs (the tree
// shows what the store holds, never a node it no longer has) and the
// exception goes on.
template <class F, class R>
auto ProfileStoreCall(bool& Updating, F&& Operation, R&& Rebuild)
{
  Updating = true;
  try {
    auto result = Operation();
    Updating = false;
    return result;
  } catch (...) {
    Updating = false;
    Rebuild();
    throw;
  }
}

// What a tree node stands for.
enum TProfileNodeKind : std::uint8_t { pnkDefault, pnkFolder, pnkProfile, pnkOther };

class TProfileManagerDialog : public TDvDialog {
public:
  explicit TProfileManagerDialog(TComponent* AOwner);
  ~TProfileManagerDialog() override;

  static TProfileManagerState& State();

  TUiPanel* ListPanel = nullptr;
  TUiTreeView* TreeView = nullptr;
  TUiBitBtn* NewBtn = nullptr;
  TUiBitBtn* DeleteBtn = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiPanel* EditPanel = nullptr;
  TUiPageControl* EditPageControl = nullptr;
  TUiHelpBtn* EditHelpBtn = nullptr;
  TUiButton* EditDefaultBtn = nullptr;
  TUiButton* EditSaveBtn = nullptr;
  TUiButton* EditSaveAsBtn = nullptr;
  TUiButton* EditCancelBtn = nullptr;
  TUiPopupMenu* TreePopup = nullptr;
  TUiMenuItem* NewListItem = nullptr;  // "Folder", then one item per profile kind
  TUiMenuItem* DeleteItem = nullptr;
  TUiMenuItem* RenameItem = nullptr;
  TUiMenuItem* ExpandAllItem = nullptr;
  TUiMenuItem* CollapseAllItem = nullptr;
  TUiPopupMenu* NewPopup = nullptr;  // NewBtn's drop-down, the same items

  TProfileFrameList& FrameList() const { return *FFrameList; }
  // The profile bound to the pages; nullptr when none.
  TProfile* Profile() const { return FProfile.get(); }
  bool Modified() const { return FModified; }
  bool HasDefaultEntry() const;
  // The kind of a node (pnkDefault for the default entry).
  TProfileNodeKind NodeKindOf(const TUiTreeNode* Node) const;
  // The store node of a tree node; no node: the store's root.
  TVtXMLElement* ProfileNodeOf(const TUiTreeNode* Node) const;
  // The tree node carrying a store node, or nullptr.
  TUiTreeNode* TreeNodeOf(const TVtXMLElement* Node) const;

  // Rebuilds the tree from the store, keeping the selection.
  void Init();
  // Binds the pages to the selection (nullptr), or to AProfile, a new
  // profile not stored yet.
  void EditInit(std::unique_ptr<TProfile> AProfile);
  void EnableControls();
  // Applies the pages and stores the profile under Name ("": its own or an
  // automatic one); false with the error shown and the pages kept.
  bool EditSave(const std::string& Name);
  void EditClose(bool Rebind);

  // Whether the selected nodes may be dropped onto Target (nullptr: the
  // root), and dropping them there.
  bool CanDropOn(TUiTreeNode* Target) const;
  void DropOn(TUiTreeNode* Target);

  void NewListClick(void* Sender);
  void NewFolderClick(void* Sender);
  void NewItemClick(void* Sender);
  void DeleteClick(void* Sender);
  void RenameClick(void* Sender);
  void ExpandAllClick(void* Sender);
  void CollapseAllClick(void* Sender);
  void EditDefaultClick(void* Sender);
  void EditSaveClick(void* Sender);
  void EditSaveAsClick(void* Sender);
  void EditCancelClick(void* Sender);
  void EditSomethingChanged(void* Sender);
  void TreeViewChange(void* Sender);
  void TreeViewEditing(void* Sender, TUiTreeNode* Node, bool& AllowEdit);
  void TreeViewEdited(void* Sender, TUiTreeNode* Node, std::string& S);
  void TreeViewCancelEdit(void* Sender, TUiTreeNode* Node);
  void TreeViewDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void TreeViewDragDrop(void* Sender, void* Source, int X, int Y);
  void ProfileManagerChanged(void* Sender);
  void SplitterCanResize(void* Sender, int& NewSize, bool& Accept);
  void SplitterMoved(void* Sender);

  void Activate() override;
  bool CloseQuery() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;

protected:
  void DoShow() override;

private:
  void AddNodes(TUiTreeNode* Parent, TVtXMLElement* Folder, const TVtXMLElement* Reselect, TUiTreeNode*& Found);
  void NamedInit(TUiTreeNode* Node);
  // Moves Node to store position Index among Parent's children (nullptr:
  // the top level, after the default entry).
  void PlaceNode(TUiTreeNode* Node, TUiTreeNode* Parent, int Index);
  TVtXMLElement* NewTargetFolder() const;
  void FillNewItems(TMenuItem& Menu);
  void FreeProfile();
  void DeleteSelected();
  // Runs a store operation with FUpdating set; when it raises, the tree is
  // rebuilt from the store before the exception goes on.
  template <class F>
  auto StoreCall(F&& Operation);

  std::unique_ptr<TProfileFrameList> FFrameList;
  std::unique_ptr<TProfile> FProfile;
  std::unique_ptr<TProfile> FDefaults;
  std::vector<std::pair<const TMenuItem*, TVtPersistentClass>> FNewItems;
  bool FModified = false;
  bool FUpdating = false;
  bool FEditIniting = false;
  bool FClosing = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
