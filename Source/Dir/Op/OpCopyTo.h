// Copying and moving the selection into one destination folder, named by a
// path or URL that need not be one of the compared folders. The folders of
// the selection are kept relative to the selection's common parent row, kept
// from the base folders, or dropped (then only the selected rows lose their
// folders, and same-named selected files are asked about).
//
// Every row that maps to one target folder shares its record: a missing
// folder is made by one force-folders job and an existing one is listed
// once. Folders are made, files copied or moved and emptied source folders
// removed by jobs chained with strong dependencies, so a failed folder fails
// everything that goes into it and a source folder goes only after all its
// moves succeeded.
//
// A destination that is a selected folder or lies inside one is refused
// before any job is made. A typed destination has its "$NAME"s expanded; a
// script's (SetDestination with Expanded) is taken as it is.
#pragma once

#include "OpCopy.h"
#include "OpDialogModels.h"

#include "DvPrefs.h"
#include "DvJobs.h"
#include "VfsMain.h"
#include "VtClasses.h"
#include "VtPersistent.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TComponent;
class TDirSession;
class TVfsEntryPlaceholder;

inline constexpr TVtResourceString SOpSelectionContainsFile{"opcopyto.sopselectioncontainsfile",
                                                            "The selection already contains a file named \"%s\"."};
inline constexpr TVtResourceString SOpTargetContainsFile{"opcopyto.soptargetcontainsfile",
                                                         "The target folder already contains a file named \"%s\"."};
inline constexpr TVtResourceString SOpReadFolderFailed{"opcopyto.sopreadfolderfailed",
                                                       "Reading folder contents for %0:s failed: %1:s"};
inline constexpr TVtResourceString SOpTargetFolderFailed{"opcopyto.soptargetfolderfailed",
                                                         "Target folder %0:s cannot be used: %1:s"};
inline constexpr TVtResourceString SOpDestinationInSelection{
    "opcopyto.sopdestinationinselection", "The destination folder %s lies inside the selected folder %s."};
inline constexpr TVtResourceString SOpTargetFolderMissing{"opcopyto.soptargetfoldermissing",
                                                          "The target folder does not exist.  Create it?"};
inline constexpr TVtResourceString SOpCopyToCaption{"opcopyto.sopcopytocaption", "Copy to Folder"};
inline constexpr TVtResourceString SOpMoveToCaption{"opcopyto.sopmovetocaption", "Move to Folder"};
inline constexpr TVtResourceString SOpCopyToAction{"opcopyto.sopcopytoaction", "Copy selected files to this &folder:"};
inline constexpr TVtResourceString SOpMoveToAction{"opcopyto.sopmovetoaction", "Move selected files to this folder:"};
inline constexpr TVtResourceString SOpDirStructure{"opcopyto.sopdirstructure", "Folder structure:"};
inline constexpr TVtResourceString SOpDirKeepRelative{"opcopyto.sopdirkeeprelative", "Keep relati&ve folder structure"};
inline constexpr TVtResourceString SOpDirKeepBase{"opcopyto.sopdirkeepbase", "Keep b&ase folder structure"};
inline constexpr TVtResourceString SOpDirFlatten{"opcopyto.sopdirflatten", "&Don't keep folder structure"};

// How the folders of the selection are reproduced under the destination.
enum TOpCopyToStructure : std::uint8_t { ctKeepRelative, ctKeepBase, ctFlatten };
inline constexpr std::string_view OpCopyToStructureNames[] = {"ctKeepRelative", "ctKeepBase", "ctFlatten"};
inline constexpr TVtEnumTypeInfo OpCopyToStructureInfo{"TOpCopyToStructure", OpCopyToStructureNames};

// The listing of a destination folder could not be read; the message is the
// listing job's error.
VT_DECLARE_EXCEPTION(EEnumFailed, EVtException)

class TOpCopyTo : public TOpCopyBase {
public:
  TOpCopyTo(TComponent* AOwner, TDirSession& ASession);

  const std::string& Destination() const { return FDestination; }
  // The destination as typed, its "$NAME"s expanded when the jobs are made;
  // with Expanded (a script expanded them already) it is taken as it is.
  void SetDestination(const std::string& Value, bool Expanded = false);
  TOpCopyToStructure DirStructure() const { return FDirStructure; }
  void SetDirStructure(TOpCopyToStructure Value) { FDirStructure = Value; }

protected:
  TOpCopyTo(TComponent* AOwner, TDirSession& ASession, TOpOptions AOptions);

  // Normalises the destination, refuses one inside a selected folder, finds
  // the common parent row, then the base's job creation.
  bool CreateJobs() override;
  // Each side of the row in turn into its target folder.
  void CreateJobs(PVtNode Node, TDirSides Sides, bool IncludeFiltered) override;
  // One item into Folder, or (Folder nullptr) into Placeholder, the folder
  // ParentJob will create. Listing is Folder's children, read on first use
  // and shared by the caller's later items; raises EEnumFailed when they
  // cannot be read.
  virtual void CreateItemJobs(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                              const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob,
                              bool IncludeFiltered, bool Flatten);
  // The checks and questions of one item: false (no job) when the row is
  // not on Side, its entry is gone, a question declined it or the operation
  // was cancelled. Existing is Folder's same-named child.
  bool CreateJobsInit(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing, bool Flatten,
                      IVfsEntryRef& Source, IVfsEntryRef& Existing);
  // A flattened file and its job; a listed namesake's job is cancelled and
  // no longer counted.
  void AddToCollisionList(IVfsEntry* Entry, TJob* Job);
  // The folder Source is recreated as: a make-folder job in Folder or
  // Placeholder and the placeholder of its children.
  TJob* MakeFolderJob(IVfsEntry* Source, IVfsEntry* Folder, const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder,
                      TJob* ParentJob, TJobDependencyType Dependency,
                      std::shared_ptr<TVfsEntryPlaceholder>& ChildPlaceholder);
  // Logs the unreadable listing of Folder and counts Rows items as failed.
  void ListingFailed(const std::string& FolderSpec, const std::string& Error, std::int32_t Rows);
  // The nearest existing folder at or above the destination; nullptr when
  // none.
  IVfsEntry* DestinationBase();
  void SelectionAcquired() override;
  std::int32_t GetProgressImageIndex() const override { return 104; }

private:
  struct TTargetFolder {
    IVfsEntryRef FolderEntry;             // the existing folder, or nullptr
    IVfsEnumEntriesExRef FolderListing;   // its children, read at most once
    // Makes the missing folder: the destination's force-folders job, or
    // the make-folder job of a folder below it.
    TJob* MakeJob = nullptr;
    std::shared_ptr<TVfsEntryPlaceholder> FolderPlaceholder;
    // The folder cannot be used: it names a file, its lookup or its
    // listing failed; the rows meant for it count as failed.
    bool Failed = false;
  };
  bool ConfirmOverwrite(IVfsEntry* Source, IVfsEntry* Target);
  bool DestinationInSelection();
  // The record of the folder at RelPath below the destination, looked up or
  // planned on first use; nullptr when the operation was cancelled.
  TTargetFolder* TargetFolder(const std::string& RelPath);
  void TargetFolderFailed(const std::string& Path, const std::string& Error);
  // Runs Job in the lookup context and waits for it.
  void RunLookup(TJob* Job);
  std::string FDestination;
  bool FDestinationExpanded = false;
  TOpCopyToStructure FDirStructure = ctKeepRelative;
  TVfsEntryList FCollisionEntries;
  std::vector<TJob*> FCollisionJobs;
  std::map<std::string, TTargetFolder> FTargetFolders;  // by path below the destination
  PVtNode FCommonParent = nullptr;
  std::unique_ptr<TJobContext> FLookupContext;
  IVfsEntryRef FDestinationBase;
  bool FDestinationBaseKnown = false;
  bool FCollisionYesToAll = false, FCollisionNoToAll = false;
  bool FReplaceYesToAll = false, FReplaceNoToAll = false;
};

class TOpMoveTo : public TOpCopyTo {
public:
  TOpMoveTo(TComponent* AOwner, TDirSession& ASession);

protected:
  void ClearReadOnlySelections(PVtNode Node, TDirSides& Sides) override;
  // A folder with hidden items is copied (made on the destination, its
  // visible items moved into it and the folder left); anything else moves.
  void CreateItemJobs(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                      const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob, bool IncludeFiltered,
                      bool Flatten) override;
  // A file, or a folder new on the destination's store, moves with one job;
  // any other folder is made on the destination, its children moved one by
  // one, and the emptied source folder removed once all of them moved.
  // AllMoved turns false when anything of the item stays.
  TJob* CreateMoveJobs(PVtNode Node, TDirSide Side, IVfsEntry* Folder, IVfsEnumEntriesExRef& Listing,
                       const std::shared_ptr<TVfsEntryPlaceholder>& Placeholder, TJob* ParentJob, bool IncludeFiltered,
                       bool Flatten, bool& AllMoved);
  std::int32_t GetProgressImageIndex() const override { return 105; }

private:
  bool SameResource(IVfsEntry* Source, IVfsEntry* Folder);
};

// The stored choices of the copy-to-folder and move-to-folder dialogs.
class TOpCopyToState : public TVtPersistentOf<TOpCopyToState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TOpCopyToState(TVtPersistent* AOwner = nullptr);

  TOpCopyToStructure DirStructure() const { return FDirStructure; }
  void SetDirStructure(TOpCopyToStructure Value);
  TVtMRUStringList& MRUDestination() const { return *FMRUDestination; }

private:
  TOpCopyToStructure FDirStructure = ctKeepRelative;
  std::unique_ptr<TVtMRUStringList> FMRUDestination;
};

// The copy-to-folder dialog: the destination combo (the specs of the
// selection's common ancestor on the left and right sides on top, then the
// recently used destinations), the folder-structure radio buttons (shown
// only when some selected row lies below the top level), and OK enabled
// only with a destination.
class TOpCopyToDialogModel : public TOpBaseDialogModel {
public:
  explicit TOpCopyToDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);

  virtual std::string Caption() const { return VtLoadResString(SOpCopyToCaption); }
  virtual std::string ActionText() const { return VtLoadResString(SOpCopyToAction); }
  TOpCopyTo& CopyToOp() const { return static_cast<TOpCopyTo&>(Op()); }

  const std::vector<std::string>& DirItems() const { return FDirItems; }
  // The item shown first: the first recently used destination, else the
  // first item; -1 for an empty list.
  int DirItemIndex() const { return FDirItemIndex; }
  const std::string& DirText() const { return FDirText; }
  void DirEditChange(const std::string& Text);
  bool DirStructurePanelVisible() const { return FDirStructurePanelVisible; }
  TOpCopyToStructure DirStructure() const { return FDirStructure; }
  void DirStructureClick(TOpCopyToStructure Value) { FDirStructure = Value; }
  // OK: the destination is looked up; a missing one is created only after
  // "The target folder does not exist.  Create it?" was answered Yes. True
  // when the dialog closed with OK and the operation started.
  bool OkClick();
  // The state store's instance; nullptr without a state manager.
  static TOpCopyToState* State();

protected:
  explicit TOpCopyToDialogModel(std::unique_ptr<TOpCopyTo> AOp);
  void EnableControls() override;
  void InitControls() override;
  void RunOperation() override;

private:
  void ProposeDestinations();
  std::vector<std::string> FDirItems;
  int FDirItemIndex = -1;
  std::string FDirText;
  bool FDirStructurePanelVisible = false;
  TOpCopyToStructure FDirStructure = ctKeepRelative;
};

// The move-to-folder dialog, over TOpMoveTo; warns that folders with hidden
// items stay while hidden items are not included.
class TOpMoveToDialogModel : public TOpCopyToDialogModel {
public:
  explicit TOpMoveToDialogModel(TDirSession& ASession, TComponent* AOwner = nullptr);

  std::string Caption() const override { return VtLoadResString(SOpMoveToCaption); }
  std::string ActionText() const override { return VtLoadResString(SOpMoveToAction); }
  std::string HiddenWarnText() const;
  bool HiddenWarnVisible() const { return !IncludeFilteredEdit().Checked; }
};
