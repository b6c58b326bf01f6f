// The folder tree: the row model behind every folder comparison. A map tree
// whose rows pair the entries of up to four sides (left, right, center,
// output); each row holds per side its entry, a comparison status, filter
// marks and a flag byte, and each folder row the counts of the statuses
// beneath it. The views ask the tree only: rows, statuses, filters, icons,
// sorting.
//
// Rows are read and written on the main thread only. Their records are typed
// node data (TVtMapTree::SetDataTypes), one layout pair for trees with a
// center (TDirData3, TDirLeafData3) and one for trees without (TDirData2,
// TDirLeafData2), reached through one generic visitor (WithData) that answers
// per field whether the layout has it. Entries are counted references, so a
// row holds its entries as long as it lives. A view's extra bytes are a
// zero-filled block per row made on first GetDataEx. A change of layout or of
// an extra size empties the tree first, rows and root entries released under
// the old layout. An unopened archive row keeps its single status in a field
// of its own beside the set. A branch row's own display-filter suppression is
// its flag (not its count), so setting it twice counts it once, and clearing
// a row removes its own mark from its ancestors' counts too.
//
// The tree reads its session's class answers from the record the session was
// made with (TDirSession::MadeClass), since a base constructor's ClassType is
// the base's; a kind answering UseSyncMemory calls SetDataSizes in its own
// constructor. A file session "has a result" for the tree when its job
// status is success and its status is known.
//
// Sorting (DirTreeSort.cpp) compares a key that is a value of each row alone
// (kind, then the column's value on the row's sort side, then the name), so
// it is a strict weak order for every column. A sort by CRC or version reads
// each row's value once before it sorts (jobs may store values meanwhile),
// and the view state takes the key only when it changed.
//
// The unit is split by topic: DirTreeRows.cpp (construction, row records,
// accessors, display filter, icons), DirTreeStatus.cpp (pair and row status,
// roll-up, merge actions, results that file sessions report back),
// DirTreeSort.cpp (sorting, the delayed sort). What runs beside the rows and
// writes into them (background jobs, building and expansion, change
// notices and the pass that processes changes) is the tree's TDirTreeWork
// (DirTreeWork.h), made with the tree and reached through Work().
#pragma once

#include "DirState.h"
#include "DvFileMods.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "VtClasses.h"
#include "VtMainThread.h"
#include "VtMapTree.h"

#include "VfsMain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class TDirSession;
class TDirRules;
class TDirSessionState;
class TDirFilters;
class TFileSession;
class TJobContext;
class TDirBuildFolderJob;
class TDirTreeWork;

// ---------------------------------------------------------------------------
// Statuses and actions

// The status of a file row, and the members of a folder row's set. Trees
// without a center use dcsUnknown to dcsConflict only.
enum TDirCompareStatus : std::uint8_t {
  dcsNone,               // nothing to show (every side filtered out, or no entries)
  dcsUnknown,            // not decided yet
  dcsSame,
  dcsLeftChanged,        // left newer / changed on the left
  dcsRightChanged,       // right newer / changed on the right
  dcsLeftAdded,          // only on the left (merge: added on the left)
  dcsRightAdded,
  dcsLeftUnbuiltAdded,   // left-only folder not listed yet
  dcsRightUnbuiltAdded,
  dcsConflict,           // different, neither newer (merge: changed on both sides)
  dcsLeftDeleted,        // merge: deleted on the left, unchanged on the right
  dcsRightDeleted,
  dcsSameDiff,           // merge: the same change on both sides
  dcsMergeable,          // merge: changed on both sides, merges without conflicts
};
using TDirCompareStatusSet = TVtSet<TDirCompareStatus>;
inline constexpr int DirCompareStatusCount = dcsMergeable + 1;
inline constexpr std::string_view DirCompareStatusNames[] = {
    "dcsNone",       "dcsUnknown",          "dcsSame",           "dcsLeftChanged", "dcsRightChanged",
    "dcsLeftAdded",  "dcsRightAdded",       "dcsLeftUnbuiltAdded", "dcsRightUnbuiltAdded", "dcsConflict",
    "dcsLeftDeleted", "dcsRightDeleted",    "dcsSameDiff",       "dcsMergeable"};
inline constexpr TVtEnumTypeInfo DirCompareStatusInfo{"TDirCompareStatus", DirCompareStatusNames};

enum TDirMergeAction : std::uint8_t {
  dmaUnknown,  // stored: derived from the status
  dmaTakeLeft, dmaTakeCenter, dmaTakeRight, dmaDelete, dmaManualMerge, dmaAutoMerge, dmaNone
};

// ucoDeferAncestors: the ancestors' counts follow the row, their status sets
// wait for the caller's UpdateAncestorCompareStatus (once for many rows).
enum TDirUpdateCompareOption : std::uint8_t { ucoForceInvalidate, ucoClearDisplayFiltersSuppressed, ucoDeferAncestors };
using TDirUpdateCompareOptions = TVtSet<TDirUpdateCompareOption>;

// One entry per folder side (nullptr where a side has none).
using TDirEntryArray = std::array<IVfsEntryRef, 4>;

// The row flags (GetFlag / SetFlag).
inline constexpr int dirFlagMerged = 0;             // merged into the output
inline constexpr int dirFlagInexact = 1;            // paired although the names differ
inline constexpr int dirFlagSuppressed = 2;         // leaf rows: shown although the display filter hides them
inline constexpr int dirFlagContentSearch = 3;      // leaf rows: content search still needed
inline constexpr int dirFlagBuilt = 4;              // branch rows: children built
inline constexpr int dirFlagArchive = 5;            // branch rows: a container shown as a file

// The folder-view colour options the tree's answers depend on. They keep
// these defaults until the folder views hand theirs over.
struct TDirTreeColorOptions {
  bool CenterGradient = true;
  bool ColoredFolders = true;
  bool DiffEqualsNewer = false;  // the "different" and "newer" text colours are equal
};

// ---------------------------------------------------------------------------
// Row records (the typed node data; the layout is free, the fields are the
// accessors'). Sets of sides are bit masks, bit n = TDirSide n.

struct TDirLeafData2 {
  TDirCompareStatus Status = dcsNone;
  std::uint8_t Flags = 0;
  std::uint8_t ContentFiltered = 0;  // input sides
  std::uint8_t FileFiltered = 0;
  TFileCompareStatus ContentCompareStatus = fcsUnknownMod;  // left against right
  std::array<IVfsEntryRef, 2> Entries;
  std::unique_ptr<std::byte[]> DataEx;
};

struct TDirLeafData3 {
  TDirCompareStatus Status = dcsNone;
  std::uint8_t Flags = 0;
  std::uint8_t ContentFiltered = 0;
  std::uint8_t FileFiltered = 0;
  TDirMergeAction MergeAction = dmaUnknown;
  std::int32_t ConflictCount = 0;
  // [fsLeft] left-center, [fsRight] center-right, [fsCenter] left-right.
  std::array<TFileCompareStatus, 3> ContentCompareStatus{fcsUnknownMod, fcsUnknownMod, fcsUnknownMod};
  std::array<IVfsEntryRef, 4> Entries;
  std::unique_ptr<std::byte[]> DataEx;
};

struct TDirData2 {
  std::uint16_t StatusSet = 0;
  TDirCompareStatus Status = dcsNone;  // an unopened archive row's single status
  std::uint8_t Flags = 0;
  TDirMergeAction MergeAction = dmaUnknown;
  std::uint8_t OpenError = 0;
  std::uint8_t ExplInclude = 0;
  std::uint8_t ImplInclude = 0;
  std::array<std::int32_t, dcsConflict - dcsUnknown + 1> StatusCounts{};
  std::int32_t PendingJobCount = 0;
  std::int32_t DisplayFilterSuppressedCount = 0;
  TFileCompareStatus ContentCompareStatus = fcsUnknownMod;
  std::array<IVfsEntryRef, 2> Entries;
  std::unique_ptr<std::byte[]> DataEx;
};

struct TDirData3 {
  std::uint16_t StatusSet = 0;
  TDirCompareStatus Status = dcsNone;
  std::uint8_t Flags = 0;
  TDirMergeAction MergeAction = dmaUnknown;
  std::uint8_t ExplInclude = 0;
  std::uint8_t ImplInclude = 0;
  std::uint8_t OpenError = 0;
  std::array<std::int32_t, dcsMergeable - dcsUnknown + 1> StatusCounts{};
  std::int32_t ConflictCount = 0;
  std::array<TFileCompareStatus, 3> ContentCompareStatus{fcsUnknownMod, fcsUnknownMod, fcsUnknownMod};
  std::int32_t PendingJobCount = 0;
  std::int32_t DisplayFilterSuppressedCount = 0;
  std::array<IVfsEntryRef, 4> Entries;
  std::unique_ptr<std::byte[]> DataEx;
};

// How a build job (TDirBuildFolderJob) builds its row: recursively, expanding
// rows, expanding rows with differences, building folders the file filters
// exclude, started by the base-folder load, leaving the row's one-sided child
// folders unbuilt.
enum TDirBuildOption : std::uint8_t {
  boRecursive, boExpand, boExpandDiffs, boIncludeFiltered, boFromLoadBase, boDontRecurseTopOrphans
};
using TDirBuildOptions = TVtSet<TDirBuildOption>;

// The tree's background contexts: listing and aligning, content comparison
// and version reading, column values, content searches.
enum TDirContext : std::uint8_t { dctxBuild, dctxCompare, dctxFillCols, dctxSearch };
inline constexpr int DirContextCount = dctxSearch + 1;
// A column value of an entry was read (FillEntryColData).
using TDirEntryNotifyEvent = TVtMethodEvent<IVfsEntry*>;

// ---------------------------------------------------------------------------
// Change processing: the work a change asks of the tree, collected in a
// pending set and done in one pass (TDirTreeWork::ProcessChanges).

enum TDirCompareNeed : std::uint8_t {
  dcNeedsAlign,          // clear the tree and build it again from the base folders
  dcNeedsAutoRefresh,    // the refresh timer fired; refresh when nothing else is pending
  dcNeedsBkgndJobs,      // restart building, content comparison, versions, content search
  dcNeedsCompare,        // recompute every status
  dcNeedsContentFilter,  // mark every file row for a new content search
  dcNeedsDisplayFilter,  // drop display suppressions and show rows again
  dcNeedsFileFilter,     // recompute every status with its filter marks
  dcNeedsSetSort,        // take the sort key from the view state
  dcNeedsSort,           // sort again
  dcNeedsInvalidate,     // repaint everything
};
using TDirCompareNeeds = TVtSet<TDirCompareNeed>;

// How often a pass did each kind of work (tests and diagnostics).
struct TDirChangeCounts {
  int Rebuilds = 0;        // dcNeedsAlign or CancelAndClear
  int Recomputes = 0;      // whole-tree status passes
  int DisplayFilters = 0;  // display-filter passes
  int Sorts = 0;           // dcNeedsSort / dcNeedsSetSort
  int Invalidates = 0;     // whole-tree repaints
  int ContentFilters = 0;  // ClearContentFiltered passes
  int BkgndJobs = 0;       // background work restarted
  int Refreshes = 0;       // Refresh calls that re-read entries
};

// ---------------------------------------------------------------------------
// The tree

// OnEntryChanged(Sender, Side); OnNodeCanExpand / OnNodeExpandedChanged /
// OnNodeFreed (Sender, Node).
using TDirSideEvent = TVtMethodEvent<TDirSide>;
using TDirNodeEvent = TVtMethodEvent<PVtNode>;
using TDirNodeEventList = TVtMethodEventList<PVtNode>;

class TDirTree : public TVtMapTree {
public:
  // Stores the session (which owns the tree), makes the work and applies
  // SetDataSizes.
  explicit TDirTree(TDirSession& ASession);
  ~TDirTree() override;

  // --- layout ---
  // HasCenter := sync memory or a center side; HasOutput := a merge to the
  // output, or sync memory. A change of layout empties the tree.
  void SetDataSizes();
  bool HasCenter() const { return FHasCenter; }
  bool HasOutput() const { return FHasOutput; }
  // Left and right always; center and output as the layout says.
  bool Supports(TDirSide Side) const;
  // Extra bytes after each branch (SizeOfDataEx) or leaf (SizeOfLeafDataEx)
  // record for the view; a new size empties the tree.
  std::uint32_t SizeOfDataEx() const { return FSizeOfDataEx; }
  void SetSizeOfDataEx(std::uint32_t Value);
  std::uint32_t SizeOfLeafDataEx() const { return FSizeOfLeafDataEx; }
  void SetSizeOfLeafDataEx(std::uint32_t Value);
  // The row's extra area, zero-filled on first use; nullptr when its size is 0.
  void* GetDataEx(PVtNode Node);

  // --- the session's parts ---
  TDirSession& Session() const { return FSession; }
  TDirRules& GetRules() const;
  TDirSessionState& GetState() const;
  TDirFilters* GetFilters() const;
  bool GetMultiBase() const;
  bool GetFlattened() const;         // dirFlatten
  bool GetCompareStructure() const;  // dirShowAll or dirCompareStructure
  const TDirTreeColorOptions& ColorOptions() const { return FColorOptions; }
  void SetColorOptions(const TDirTreeColorOptions& Value) { FColorOptions = Value; }
  bool GetCenterGradient() const;

  // --- row creation ---
  // A detached row for the entries: a leaf unless they form a container;
  // containers shown as files (archive handling) are branch rows with flag 5.
  PVtNode CreateChildCompare(const TDirEntryArray& Entries);
  // CreateChildCompare, added under Parent (nullptr: the root) in sorted
  // position, then its status.
  PVtNode AddChildCompare(PVtNode Parent, const TDirEntryArray& Entries);

  // --- child alignment (DirBuildJob.cpp) ---
  // CreateChildCompare with the archive handling and whether the filters
  // have content conditions given: what a build job copied on the main
  // thread, so its worker reads no live settings.
  PVtNode CreateChildCompare(const TDirEntryArray& Entries, TDirArchiveHandling Handling, bool ContentConditions);
  bool FiltersHaveContentConditions() const;

  // --- kinds ---
  bool GetIsFile(PVtNode Node) const;    // a leaf or an archive row
  bool GetIsFolder(PVtNode Node) const;  // nullptr (the root), or a branch that is not an unopened archive
  bool GetFlag(PVtNode Node, int Index) const;
  void SetFlag(PVtNode Node, int Index, bool Value);

  // --- per side ---
  IVfsEntry* GetEntry(PVtNode Node, TDirSide Side) const;
  // On the root (and the base rows of a multi-base tree that is not flat)
  // also moves the change watch (EntryWatchChanged) and, on the root,
  // refreshes the side's version-control facts.
  void SetEntry(PVtNode Node, TDirSide Side, IVfsEntry* Entry);
  bool GetExists2(PVtNode Node, TDirSide Side) const { return GetEntry(Node, Side) != nullptr; }
  bool GetExists(PVtNode Node, TVtSide Side) const override;
  bool GetOpenError(PVtNode Node, TDirSide Side) const;
  void SetOpenError(PVtNode Node, TDirSide Side, bool Value);
  // Folder rows; the root is always explicitly included.
  bool GetExplInclude(PVtNode Node, TDirSide Side) const;
  void SetExplInclude(PVtNode Node, TDirSide Side, bool Value);
  bool GetImplInclude(PVtNode Node, TDirSide Side) const;
  void SetImplInclude(PVtNode Node, TDirSide Side, bool Value);
  // Leaf rows; false for branch rows.
  bool GetContentFiltered(PVtNode Node, TDirSide Side) const;
  void SetContentFiltered(PVtNode Node, TDirSide Side, bool Value);
  bool GetContentFilterNeeded(PVtNode Node) const;
  void SetContentFilterNeeded(PVtNode Node, bool Value) { SetFlag(Node, dirFlagContentSearch, Value); }
  bool GetInVcs(TDirSide Side) const { return FInVcs[Side]; }
  TVcsCapabilities GetVcsCapabilities(TDirSide Side) const { return FVcsCapabilities[Side]; }

  // --- status fields ---
  TDirCompareStatus GetStatus(PVtNode Node) const;
  void SetStatus(PVtNode Node, TDirCompareStatus Value);
  TDirCompareStatusSet GetStatusSet(PVtNode Node) const;
  void SetStatusSet(PVtNode Node, TDirCompareStatusSet Value);
  // The row's statuses as the roll-up counts them: a folder's set, a file's
  // {Status} without dcsNone.
  TDirCompareStatusSet GetCurrentStatusSet(PVtNode Node) const;
  std::int32_t GetStatusCounts(PVtNode Node, TDirCompareStatus Status) const;
  void SetStatusCounts(PVtNode Node, TDirCompareStatus Status, std::int32_t Value);
  std::int32_t GetConflictCount(PVtNode Node) const;  // 0 in two-sided trees
  void SetConflictCount(PVtNode Node, std::int32_t Value);
  // Two-sided trees keep one result and ignore the pair.
  TFileCompareStatus GetContentCompareStatus(PVtNode Node, TFileInSide Pair) const;
  void SetContentCompareStatus(PVtNode Node, TFileInSide Pair, TFileCompareStatus Value);
  TDirMergeAction GetStoredMergeAction(PVtNode Node) const;
  // The stored action unless dmaUnknown, else derived from the status.
  TDirMergeAction GetMergeAction(PVtNode Node) const;
  void SetMergeAction(PVtNode Node, TDirMergeAction Value);
  std::int32_t GetPendingJobCount(PVtNode Node) const;
  bool GetHasPendingJobs(PVtNode Node) const { return GetPendingJobCount(Node) > 0; }
  TVtSides GetSelected(PVtNode Node) const { return Selected(Node); }
  void SetSelected(PVtNode Node, TVtSides Sides) { TVtMapTree::SetSelected(Node, Sides); }

  // --- paths and relations ---
  // "./" and the normalized names of the ancestors on Side, each ended by
  // "/" (flattened trees: GetEntryPath of the entry).
  std::string GetPath(PVtNode Node, TDirSide Side) const;
  // "./" and the normalized names of the entry's folders below the side's
  // flattened root, each ended by "/"; empty for nullptr.
  std::string GetEntryPath(IVfsEntry* Entry, TDirSide Side) const;
  bool IsFlattenedRoot(IVfsEntry* Entry, TDirSide Side) const;
  // The base folders of a side in a flattened multi-base tree.
  TVfsEntryList& BaseList(TDirSide Side) { return FBaseLists[Side]; }
  bool IsOrphan(PVtNode Node) const;
  bool IsAnyLink(PVtNode Node) const;
  bool CanAlignEntries(IVfsEntry* Entry1, IVfsEntry* Entry2) const;
  // The row whose entry on Side is Folder, searched from BaseRow; false for
  // a nullptr folder.
  bool FindParentCompare(PVtNode BaseRow, TDirSide Side, IVfsEntry* Folder, PVtNode& Row) const;
  // The row holding a file session's entries; Hint is tried first.
  PVtNode GetChildNode(TFileSession& Session, PVtNode Hint) const;

  // --- filters ---
  bool GetFileFiltered(PVtNode Node, TDirSide Side) const;
  void SetFileFiltered(PVtNode Node, TDirSide Side, bool Value);
  bool IsCompletelyFileFiltered(PVtNode Node) const;
  bool MatchesDisplayFilter(PVtNode Node, TDirShowConditions Conditions) const;
  bool IsDisplayFiltered(PVtNode Node) const;
  bool IsCompletelyDisplayFiltered(PVtNode Node) const;
  bool GetFiltered(PVtNode Node, TDirSide Side) const;
  bool GetHasCompletelyDisplayFiltered(PVtNode Folder) const;
  bool NodeCanShow(PVtNode Node) const override;
  bool GetDisplayFilterSuppressed(PVtNode Node) const;
  void SetDisplayFilterSuppressed(PVtNode Node, bool Value);
  std::int32_t GetDisplayFilterSuppressedCount(PVtNode Node) const;
  void SetDisplayFilterSuppressedCount(PVtNode Node, std::int32_t Value);
  void ClearAllDisplayFilterSuppressed(PVtNode Node);
  void ClearContentFiltered(PVtNode Node);

  // --- icons ---
  // An index into the folder views' icon list; -1 without an entry on Side.
  int GetImageIndex(PVtNode Node, TDirSide Side);
  bool GetHasHourGlass(PVtNode Node) const;

  // --- status (DirTreeStatus.cpp) ---
  // -1, 0, 1: Entry1 older, equal, newer, under the timestamp rules.
  int CompareTimestamps(IVfsEntry* Entry1, IVfsEntry* Entry2) const;
  // The status of one pair of entries for Node's flags.
  TDirCompareStatus CalcDirCompareStatus(PVtNode Node, IVfsEntry* A, IVfsEntry* B,
                                         TFileCompareStatus ContentStatus) const;
  // Recomputes one row and carries the change to its ancestors.
  virtual void UpdateCompareStatus(PVtNode Node, TDirUpdateCompareOptions Options = {});
  // Recomputes the status sets of Node's ancestors, root first, from their
  // counts (those of every row beneath).
  void UpdateAncestorCompareStatus(PVtNode Node);
  void UpdateTreeCompareStatus(PVtNode Node);
  void UpdateFileCompareStatus(PVtNode Node);
  void UpdateFolderCompareStatus(PVtNode Node);
  void NodeMerged(PVtNode Node);
  // A file merge opened from the tree saved its output.
  void ChildMerged(TFileSession& Session);
  // A file comparison opened from the tree has a result.
  void UpdateContentCompareForFiles(TFileSession& Session);
  void SwitchArchiveToFolder(PVtNode Node);

  // --- sorting (DirTreeSort.cpp) ---
  // The tree's sort key as the folder model names it (the base tree keeps
  // the column as an int and the side as a TVtSide).
  TDirSortCol GetSortCol() const { return static_cast<TDirSortCol>(SortColumn()); }
  TDirSide GetSortSideSetting() const { return static_cast<TDirSide>(SortSide()); }
  void SetDirSort(TDirSide Side, TDirSortCol Column, bool Descending)
  {
    SetSort(static_cast<TVtSide>(Side), static_cast<int>(Column), Descending);
  }
  // CompareNodes with the tree's sort key.
  int NodeCompare(PVtNode A, PVtNode B) const override;
  // Negative when A sorts first. A strict weak order for every column.
  // Main thread: besides the rows and their entries it reads the layout and,
  // for colPath, the view state's folder handling and the base folders.
  int CompareNodes(PVtNode A, PVtNode B, TDirSortCol Column, TDirSide Side, bool Descending) const;
  // The sync tree's colSyncOp; 0 here.
  virtual int CompareNodesEx(PVtNode A, PVtNode B, TDirSortCol Column) const { return 0; }
  // The side whose entry a row is sorted by.
  TDirSide GetSortSide(PVtNode Node, TDirSortCol Column, TDirSide Side) const;
  // The root under colCRC or colVersion queues the missing values first and
  // waits for them (delayed sort); everything else sorts at once.
  void SortChildren(PVtNode Node) override;
  // The delayed-sort timer fired (Sender is the timer), or the work that
  // computes column values ended (Sender is its context): sorts now. The
  // work's end adds dcNeedsSort only while a sort waits or the key is CRC or
  // version (the completing context's handler runs the pass); the timer runs
  // the pass at once. The sort that ends a wait (state 2) queues no values
  // again, so a value that cannot be read does not restart the work.
  void DelayedSortTimerTimer(void* Sender);
  // 0 none, 1 waiting for column values, 2 the timer fired: sort now.
  int DelayedSortState() const { return FDelayedSortState; }
  TVtMainThreadTimer& DelayedSortTimer() { return *FDelayedSortTimer; }
  static constexpr int DelayedSortInterval = 5000;

protected:
  // The base notice, then the key goes to the view state, saved with the session.
  void SortChanged() override;

private:
  int CompareNodesWith(PVtNode A, PVtNode B, TDirSortCol Column, TDirSide Side, bool Descending,
                       const std::unordered_map<PVtNode, std::uint64_t>* Values) const;
  // The view state takes the tree's key when it changed, and the session
  // is told (it is saved with the session).
  void SortKeyToState();
  std::unique_ptr<TVtMainThreadTimer> MakeDelayedSortTimer();
  // Made disabled with the tree; its interval is set when it is started.
  std::unique_ptr<TVtMainThreadTimer> FDelayedSortTimer{MakeDelayedSortTimer()};
  int FDelayedSortState = 0;
  // The key the view state was last given: a sort by an unchanged key
  // changes no setting.
  struct TDirSortKey {
    TDirSortCol Column = TDirSortCol::colName;
    TDirSide Side = dsLeft;
    bool Descending = false;
  } FStateSortKey;
  // The CRC or version values of the rows being sorted, taken once before a
  // sort: jobs may store new values while it runs, and a key that changes
  // under std::sort breaks its order.
  const std::unordered_map<PVtNode, std::uint64_t>* FSortValues = nullptr;

public:
  // --- the tree's work: background jobs, building, change processing ---
  TDirTreeWork& Work() { return *FWork; }
  const TDirTreeWork& Work() const { return *FWork; }

  // --- hooks of the session kinds ---
  virtual bool CanAlign() const { return true; }
  // A file-system change of a side's entry applied to a row (the work's
  // UpdateCompareOnChange, through which every notice reaches a row).
  virtual void UpdateCompareOnChange(PVtNode Node, TDirSide Side, IVfsEntry* Entry, TVfsEntryChangeType Change);
  // Exchanges two sides of every row (statuses, results, entries, marks):
  // every folder row trades its side counts whatever its own set shows, and
  // the open-error marks with the include marks.
  virtual void Swap(TDirSide Side1, TDirSide Side2);
  // The row's entries on the sides the tree supports.
  TDirEntryArray RowEntries(PVtNode Node) const;
  // The work that computes column values ended (the build context completed
  // while no column-fill context exists, or the reverse): a delayed sort may
  // run now (DirTreeSort.cpp).
  virtual void DelayedSortWorkEnded(TJobContext* Context);

  // --- events ---
  TDirSideEvent OnEntryChanged;
  TDirNodeEvent OnNodeCanExpand;
  TDirNodeEvent OnNodeExpandedChanged;
  // Before a row is freed: a deleted row and every row below it, every row
  // when the tree is cleared for a rebuild, and the root alone when the tree
  // itself goes (no handler may then remove itself from the list).
  TDirNodeEventList OnNodeFreed;

  // --- expansion (DirTreeBuild.cpp; the builds are the work's) ---
  // A folder tree expands through its build jobs, never all at once.
  void ExpandAll(PVtNode Node) override {}
  // A built row may expand; an unbuilt one answers false and gets a build job
  // that expands it when it completes.
  bool NodeCanExpand(PVtNode Node) const override;
  // A build job installed Node's children (and expanded it when asked); a
  // hidden row raises OnNodeCanExpand for a plain expansion request.
  virtual void NodeCanExpandBuildCompleted(TDirBuildFolderJob* Job, PVtNode Node);
  void ExpandAllVisible(PVtNode Node) override;
  // Collapses, and builds still running no longer expand rows.
  void CollapseAll(PVtNode Node) override;

protected:
  void NodeDestroy(PVtNode Node) override;
  void NodeExpandedChanged(PVtNode Node) override;
  void Updating(bool Starting) override;

  // Calls F with the row's record, typed by its kind and the layout.
  template <typename F>
  decltype(auto) WithData(PVtNode Node, F&& Func) const;

private:
  // The work writes the rows' records and marks through the private parts.
  friend class TDirTreeWork;

  // Empties the tree and makes its records those of the layout.
  void ApplyLayout(bool Center);
  // The session's filters mark the row.
  void FilterCompare(PVtNode Node);
  TDirCompareStatus CalcMergeStatus(PVtNode Node) const;
  bool NamesDifferInCase(PVtNode Node, IVfsEntry* A, IVfsEntry* B) const;
  // The first child of the built row holding SearchEntry's folder (on
  // SearchSide, under each base row) that Matches.
  PVtNode FindRowWithEntries(IVfsEntry* SearchEntry, TDirSide SearchSide,
                             const std::function<bool(PVtNode)>& Matches) const;
  // Zeroes the suppression counts and marks beneath Node, ancestors untouched.
  void ClearSuppressedBelow(PVtNode Node);
  TDirCompareStatusSet IconStatusSet(PVtNode Node) const;
  void SwapRow(PVtNode Node, TDirSide Side1, TDirSide Side2);
  // DirTreeRows.cpp: frees every row and empties the root's record.
  void ClearAllRows();

  TDirSession& FSession;
  // Made before the layout (a layout change frees rows, which asks the work).
  std::unique_ptr<TDirTreeWork> FWork;
  bool FHasCenter = false;
  bool FHasOutput = false;
  bool FLayoutSet = false;
  bool FLayoutChanging = false;
  std::uint32_t FSizeOfDataEx = 0;
  std::uint32_t FSizeOfLeafDataEx = 0;
  TDirTreeColorOptions FColorOptions;
  std::array<bool, 4> FInVcs{};
  std::array<TVcsCapabilities, 4> FVcsCapabilities{};
  std::array<TVfsEntryList, 4> FBaseLists;
  // The row whose hour glass shows (the work's active compare row).
  PVtNode FHourGlassNode = nullptr;
};

// The tree class of a folder session kind.
using TDirTreeClass = std::unique_ptr<TDirTree> (*)(TDirSession& Session);
std::unique_ptr<TDirTree> DirTreeCreate(TDirSession& Session);

// Whether a file row of Status passes the display filter Conditions.
bool DirStatusMatches(TDirCompareStatus Status, TDirShowConditions Conditions);

// The order of two entries by a column whose key the entries alone hold,
// without the name as tie-breaker (safe on any thread); false, Result
// untouched, for the columns that need their rows (DirTreeSort.cpp).
bool DirCompareEntriesByColumn(IVfsEntry* A, IVfsEntry* B, TDirSortCol Column, int& Result);
// Whether DirCompareEntriesByColumn orders by Column.
bool DirColumnOfEntries(TDirSortCol Column);

template <typename F>
decltype(auto) TDirTree::WithData(PVtNode Node, F&& Func) const
{
  if (IsLeaf(Node)) {
    if (FHasCenter) return Func(DataAs<TDirLeafData3>(Node));
    return Func(DataAs<TDirLeafData2>(Node));
  }
  if (FHasCenter) return Func(DataAs<TDirData3>(Node));
  return Func(DataAs<TDirData2>(Node));
}
