// The base of the Save As dialogs over a store of named items in folders
// (the profiles, the saved sessions): a name field over the store's folder
// tree, in which folders are made, renamed and deleted at once, in the store
// (a cancelled dialog keeps those changes). The name list holds the items of
// the chosen folder that the subclass lists; picking one of them is the
// decision to replace it. The tree follows changes the store gets elsewhere
// while the dialog is open.
//
// A subclass reaches its store through the Store... members, names the
// dialog and its texts, builds the controls with BuildControls inside its
// design step, and decides what OK does. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "VtClasses.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDvSettingsManager;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiComboBox;
class TUiLabel;
class TUiMenuItem;
class TUiOkBtn;
class TUiPopupMenu;
class TUiSpecialBtn;
class TUiTreeNode;
class TUiTreeView;
class TVtXMLElement;

// The texts of a Save As dialog.
struct TFolderSaveAsTexts {
  const TVtResourceString* Caption;
  const TVtResourceString* Edit;
  const TVtResourceString* Tree;
  const TVtResourceString* Root;
  const TVtResourceString* NewSubfolder;
  const TVtResourceString* NewSubfolderBtn;
  const TVtResourceString* Delete;
  const TVtResourceString* Rename;
  const TVtResourceString* FolderTaken;
  const TVtResourceString* DeleteOne;
  const TVtResourceString* DeleteMany;
};

class TFolderSaveAsDialog : public TDvDialog {
public:
  TFolderSaveAsDialog(TComponent* AOwner, const TFolderSaveAsTexts& Texts);
  ~TFolderSaveAsDialog() override;

  TUiLabel* EditLbl = nullptr;
  TUiComboBox* Edit = nullptr;
  TUiLabel* TreeViewLbl = nullptr;
  TUiTreeView* TreeView = nullptr;
  TUiPopupMenu* TreePopup = nullptr;
  TUiMenuItem* NewSubfolderItem = nullptr;
  TUiMenuItem* DeleteItem = nullptr;
  TUiMenuItem* RenameItem = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiSpecialBtn* NewSubfolderBtn = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The user picked item Index of Edit's list (what a pick from the list
  // does): that item is to be replaced without a question.
  void PickName(int Index);
  // The store folder a tree node stands for.
  TVtXMLElement* FolderOf(const TUiTreeNode* Node) const;
  // The tree node of a store folder, or nullptr.
  TUiTreeNode* NodeOf(const TVtXMLElement* Folder) const;

  void NewSubfolderClick(void* Sender);
  void DeleteClick(void* Sender);
  void RenameClick(void* Sender);
  virtual void OkClick(void* Sender) = 0;

protected:
  // The picture of folder nodes in the main image list.
  static constexpr TImageIndex FolderImage = 38;

  // The controls, inside the subclass's design step: the dialog MinHeight
  // high at the least, AfterEdit making the controls between the name field
  // and the tree (whose label then stands at TreeTop).
  void BuildControls(int MinHeight, int TreeTop, const std::function<void()>& AfterEdit);
  // Sets the designed texts and the images; starts following the store.
  void Init();
  // Stops following the store (the subclass's destructor, while its store
  // calls still work).
  void Done();

  // --- The store
  // nullptr: none (the previewer shows the dialog without one).
  virtual TDvSettingsManager* Store() const = 0;
  virtual TVtXMLElement* StoreRoot() const = 0;
  virtual int StoreChildCount(const TVtXMLElement* Folder) const = 0;
  virtual TVtXMLElement* StoreChild(const TVtXMLElement* Folder, int Index) const = 0;
  virtual bool StoreIsFolder(const TVtXMLElement* Node) const = 0;
  virtual std::string StoreShortName(const TVtXMLElement* Node) const = 0;
  // A new folder in Folder (nullptr: the root); its index, or negative.
  virtual int StoreAddFolder(TVtXMLElement* Folder) = 0;
  // The folder's new index, or negative when the store refuses Name (which
  // it may clean).
  virtual int StoreRename(TVtXMLElement* Folder, std::string& Name) = 0;
  virtual void StoreDelete(TVtXMLElement* Node) = 0;
  // The folder of the starting name, or nullptr.
  virtual TVtXMLElement* StartFolder() const = 0;
  // The name part of the starting name.
  virtual std::string StartName() const = 0;
  // Whether a stored item belongs in the name list.
  virtual bool Listed(const TVtXMLElement* Item) const = 0;
  // Edit's list was filled again: the stored item of each entry.
  virtual void ItemsListed(const std::vector<TVtXMLElement*>& /*Items*/) {}
  // Between setting the name and building the tree when shown.
  virtual void ShowExtras() {}

  void DoShow() override;
  virtual void EditChange(void* Sender);
  virtual void EditKeyPress(void* Sender, char& Key);
  void EnableControls();
  // Sets Edit's text without its change handler.
  void SetEditText(const std::string& Text);
  // Builds the tree again from the store.
  void TreeChanged();

  // Unusable popup items are hidden (else only disabled).
  bool HideUnusableItems = false;
  // A name was picked from the list (cleared by typing and by choosing a
  // folder).
  bool FPicked = false;
  bool FUpdating = false;
  bool FEditing = false;
  // Gone with the dialog: a question answered after that changes nothing.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

private:
  void StoreChanged(void* Sender);
  void AddFolders(TUiTreeNode* Parent, TVtXMLElement* Folder);
  // The items inside Folder at any depth, counted up to Limit.
  int ItemCountIn(const TVtXMLElement* Folder, int Limit) const;
  void TreeViewChange(void* Sender);
  void TreeViewEditing(void* Sender, TUiTreeNode* Node, bool& AllowEdit);
  void TreeViewEdited(void* Sender, TUiTreeNode* Node, std::string& S);
  void TreeViewCancelEdit(void* Sender, TUiTreeNode* Node);
  void EditSelect(void* Sender);

  TFolderSaveAsTexts FTexts;
};
