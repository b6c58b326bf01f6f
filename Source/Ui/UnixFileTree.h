// Trees of local folders that fill on demand: every node owns the listing of
// its folder (TDirectory) and is its client, and lists it only when it is
// first expanded or a path is selected through it (a link to an ancestor
// therefore adds one level per expansion). Icons are Breeze icons of the
// entries' kinds, rendered at each resolution of the tree's image list and
// shared by identical pixels; hidden entries are drawn dimmed unless
// selected. Main thread.
#pragma once

#include "UiTreeView.h"
#include "UnixFileCtrls.h"

#include <QIcon>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class TBitmap;
class TCustomImageList;
class TImageList;
class TDirectoryTreeView;

// Icon rendered whole into a new Size x Size 32-bit bitmap over transparent
// white.
std::unique_ptr<TBitmap> NSImageToBitmap(const QIcon& Image, int Size);
// Icon added at every resolution of ImageList as one entry; its index.
int AddNSImageToImageList(TCustomImageList& ImageList, const QIcon& Image);

class TDirectoryNode : public TUiTreeNode, public IDirectoryClient {
public:
  explicit TDirectoryNode(TTreeNodes* AOwner);
  // The children go first: their records belong to this node's listing.
  ~TDirectoryNode() override;

  TDirectory& Directory() { return *FDirectory; }
  TFileInfo* FileInfo() const { return static_cast<TFileInfo*>(Data()); }
  TDirectoryTreeView* DirectoryTree() const;

  bool FileFound(TFileInfo& /*FileInfo*/) override { return true; }
  void ListEnd() override;
  // False while the tree's widget does not exist or the tree is loading.
  bool ListStart() override;
  void DirectoryChanged(const std::string& /*NewDir*/) override {}
  void MaskChange(const std::string& /*NewMask*/) override {}

private:
  friend class TDirectoryTreeView;
  std::unique_ptr<TDirectory> FDirectory;
  std::unique_ptr<TFileInfo> FOwnInfo;  // a top-level node's record
  bool FListed = false;  // the listing ran to its end
};

class TDirectoryTreeView : public TUiTreeView {
public:
  explicit TDirectoryTreeView(TComponent* AOwner);
  ~TDirectoryTreeView() override;

  const std::string& RootDirectory() const { return FRootDirectory; }
  // One top-level node for Value ("~" expanded, normalised, no trailing "/")
  // with its first level; ESetDirectoryError when it cannot be found.
  void SetRootDir(const std::string& Value);
  // The selected node's folder; setting selects the deepest node of Value's
  // path below the root (ESetDirectoryError outside it).
  std::string GetDir() const;
  void SetDir(const std::string& Value);
  TFileType FileType() const { return FFileType; }
  // Rebuilds the tree and selects the same folder again.
  void SetFileType(TFileType Value);

  std::string GetAbsolutePath(TTreeNode* Node) const;
  // Lists Node's folder into its children.
  void AddDirectories(TTreeNode* Node);
  TImageList& ImageList() { return *FImageList; }

  TTreeNode* CreateNode() override;
  bool CanExpand(TTreeNode* Node) override;
  void Change(TTreeNode* Node) override;
  void Loaded() override;
  bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) override;
  bool IsCustomDrawnNode(TTreeNode* Node) override;
  bool CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage, bool& PaintImages) override;

  // The stock images: badge, folder, mounted folder, document.
  int BadgeIndex() const { return FBadgeIndex; }
  int FolderIndex() const { return FFolderIndex; }
  int MountIndex() const { return FMountIndex; }
  int DocumentIndex() const { return FDocumentIndex; }

protected:
  // The node's images and overlay from its record.
  void DoGetImageIndex(TTreeNode* Node);
  bool Loading() const { return ComponentState().Contains(csLoading); }

private:
  friend class TDirectoryNode;
  int IconIndex(const std::string& IconFile);
  bool IsHiddenNode(TTreeNode* Node) const;

  TImageList* FImageList;  // owned as component
  int FBadgeIndex = -1;
  int FFolderIndex = -1;
  int FMountIndex = -1;
  int FDocumentIndex = -1;
  std::map<std::uint32_t, int> FIconCache;      // pixel checksum -> image
  std::map<std::string, int> FIconFileCache;    // icon file -> image
  std::string FRootDirectory;
  std::string FDirValue;  // the folder remembered for loading
  TFileType FFileType{ftSystem, ftDirectory};
  bool FInChange = false;
};

enum TPTShellTreeOption {
  ptstoAutoFill,
  ptstoVirtualFolders,
  ptstoDesignInteractive,
  ptstoDefaultKeyHandling,
  ptstoContextMenus,
  ptstoDynamicRefresh,
  ptstoIncludeNonFolders,
  ptstoShowHidden
};
using TPTShellTreeOptions = TVtSet<TPTShellTreeOption>;

// Only ptstoIncludeNonFolders (files listed too) and ptstoShowHidden
// (hidden entries listed) have an effect.
class TPTShellTree : public TDirectoryTreeView {
public:
  explicit TPTShellTree(TComponent* AOwner);

  TPTShellTreeOptions Options() const { return FOptions; }
  void SetOptions(TPTShellTreeOptions Value);
  std::string SelectedPathName() const { return GetDir(); }
  void SetSelectedPathName(const std::string& Value) { SetDir(Value); }

private:
  TPTShellTreeOptions FOptions;
};
