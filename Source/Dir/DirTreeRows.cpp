// The folder tree's rows: construction and layout, row creation, the record
// accessors, paths, the display filter and the row icons.
#include "DirTree.h"
#include "DirAlign.h"
#include "DirTreeWork.h"

#include "DirFilters.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "VfsResource.h"
#include "VtScopeGuard.h"

#include <cstring>
#include <type_traits>

namespace {

// A side's ordinal is its bit number, so the side with ordinal 2 gets 1 << 2 = 4, and one byte
// holds a flag for each side.
constexpr std::uint8_t DirRowsSideBit(TDirSide Side) { return static_cast<std::uint8_t>(1u << Side); }

// The sides that are compared, without dsOutput. Their values index three-element arrays such as
// the one in GetChildNode.
constexpr std::array<TDirSide, 3> DirRowsInSides{dsLeft, dsRight, dsCenter};

}  // namespace

namespace {

// Tells at compile time which record type WithData has handed over. Code that touches a field
// found only in some record types must sit behind these tests in an if constexpr, or it would not
// compile for the others.
template <typename TRecord>
constexpr bool DirRowsIsBranch = std::is_same_v<TRecord, TDirData2> || std::is_same_v<TRecord, TDirData3>;
template <typename TRecord>
constexpr bool DirRowsIsLayout3 = std::is_same_v<TRecord, TDirData3> || std::is_same_v<TRecord, TDirLeafData3>;

void DirRowsSetBit(std::uint8_t& Bits, TDirSide Side, bool Value)
{
  if (Value)
    Bits = static_cast<std::uint8_t>(Bits | DirRowsSideBit(Side));
  else
    Bits = static_cast<std::uint8_t>(Bits & ~DirRowsSideBit(Side));
}

// A side's bit in the field Field selects, on records of branch rows
// (OnBranch) or of leaf rows; false on the other kind, where setting it does
// nothing.
template <bool OnBranch, typename TRecord, typename FField>
bool DirRowsSideBitOf(TRecord& Record, TDirSide Side, FField Field)
{
  // The branch not taken is discarded before Field is instantiated, so an accessor may name a
  // field that the other kind of record does not have.
  if constexpr (DirRowsIsBranch<TRecord> == OnBranch)
    return (Field(Record) & DirRowsSideBit(Side)) != 0;
  else
    return false;
}
template <bool OnBranch, typename TRecord, typename FField>
void DirRowsSetSideBitOf(TRecord& Record, TDirSide Side, bool Value, FField Field)
{
  if constexpr (DirRowsIsBranch<TRecord> == OnBranch) DirRowsSetBit(Field(Record), Side, Value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and layout

TDirTree::TDirTree(TDirSession& ASession) : FSession(ASession), FWork(std::make_unique<TDirTreeWork>(*this))
{
  // The record types are set here, before any row exists. FLayoutSet makes this first call go
  // through to ApplyLayout whatever the session's sides are.
  SetDataSizes();
  SetSorted(true);
}

TDirTree::~TDirTree()
{
  // The work object hears first that the tree is going, then the listeners hear about the root,
  // and only then do the rows go. Clearing belongs in this body because NodeDestroy uses FWork and
  // FBaseLists, which are destroyed once the body ends.
  FWork->TreeGoing();
  OnNodeFreed.Notify(this, Root());
  ClearAll();
}

std::unique_ptr<TDirTree> DirTreeCreate(TDirSession& Session) { return std::make_unique<TDirTree>(Session); }

// Works out the sides from the session. Sync memory turns on both the center and the output, even
// for a session class that does not support dsCenter.
void TDirTree::SetDataSizes()
{
  const TSessionClassRec& cls = FSession.MadeClass();
  const bool sync = FSession.UseSyncMemory();
  const bool center = sync || cls.Supports(dsCenter);
  FHasOutput = (cls.Verb() == verbMerge && FSession.MergeSide() == msOutput) || sync;
  // Applying a layout clears all rows, so it is done only the first time or when the center comes
  // or goes. A change of FHasOutput alone keeps the rows.
  if (!FLayoutSet || center != FHasCenter) ApplyLayout(center);
}

void TDirTree::ApplyLayout(bool Center)
{
  // The rows go with the layout they were made with: clear them (and the
  // root's entries, releasing what they hold) before the records change.
  if (FLayoutSet) {
    // The rows go while FLayoutChanging is still false, so NodeDestroy releases their entries in
    // the normal way.
    ClearChildren(Root());
    // SetEntry with null, rather than a plain reset, also ends the root's entry watches and closes
    // its version control projects.
    for (int side = dsLeft; side <= dsOutput; ++side)
      if (GetEntry(Root(), static_cast<TDirSide>(side))) SetEntry(Root(), static_cast<TDirSide>(side), nullptr);
  }
  FHasCenter = Center;
  FLayoutSet = true;
  // While this is set, NodeDestroy leaves the entries alone: they were released above, and the
  // record types are being exchanged.
  FLayoutChanging = true;
  {
    // The flag is reset on leaving the scope, also by an exception. If it stayed set, later rows
    // would be destroyed without releasing their entries through SetEntry.
    const auto changing = VtOnScopeExit([&] { FLayoutChanging = false; });
    if (Center)
      SetDataTypes<TDirData3, TDirLeafData3>();
    else
      SetDataTypes<TDirData2, TDirLeafData2>();
  }
  // The row it pointed to went with the old layout, and GetHasHourGlass would follow the stale
  // pointer.
  FHourGlassNode = nullptr;
}

bool TDirTree::Supports(TDirSide Side) const
{
  switch (Side) {
    case dsLeft:
    case dsRight: return true;
    case dsCenter: return FHasCenter;
    case dsOutput: return FHasOutput;
  }
  return false;
}

// A changed size clears every row through ApplyLayout, because extra data blocks already handed
// out by GetDataEx have the old size. Setting the same size again keeps the rows.
void TDirTree::SetSizeOfDataEx(std::uint32_t Value)
{
  if (Value == FSizeOfDataEx) return;
  FSizeOfDataEx = Value;
  ApplyLayout(FHasCenter);
}

void TDirTree::SetSizeOfLeafDataEx(std::uint32_t Value)
{
  if (Value == FSizeOfLeafDataEx) return;
  FSizeOfLeafDataEx = Value;
  ApplyLayout(FHasCenter);
}

void* TDirTree::GetDataEx(PVtNode Node)
{
  const std::uint32_t size = IsLeaf(Node) ? FSizeOfLeafDataEx : FSizeOfDataEx;
  if (size == 0) return nullptr;
  return WithData(Node, [size](auto& d) -> void* {
    // The block is made on first request and starts zeroed, since make_unique value-initializes
    // arrays. Later calls return the same block, which the row's record owns. With a size of 0 the
    // caller gets null.
    if (!d.DataEx) d.DataEx = std::make_unique<std::byte[]>(size);
    return d.DataEx.get();
  });
}

// Frees every row and empties the root (its entries, statuses and counts).
void TDirTree::ClearAllRows()
{
  // Listeners are told while all rows and their entries are still in place. The walk goes on from
  // n after each call, so a handler must not remove rows. The root is not reported here.
  if (OnNodeFreed.Count() != 0)
    for (PVtNode n = Next(true, Root()); n; n = Next(true, n)) OnNodeFreed.Notify(this, n);
  ClearChildren(Root());
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (GetEntry(Root(), static_cast<TDirSide>(side))) SetEntry(Root(), static_cast<TDirSide>(side), nullptr);
  // The root outlives ClearChildren, so its record is not renewed and its fields are put back by
  // hand. The test is needed because the lambda is compiled for leaf records too.
  WithData(Root(), [](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsBranch<T>) {
      d.StatusSet = 0;
      d.Status = dcsNone;
      d.Flags = 0;
      d.MergeAction = dmaUnknown;
      d.OpenError = d.ExplInclude = d.ImplInclude = 0;
      d.StatusCounts = {};
      d.PendingJobCount = d.DisplayFilterSuppressedCount = 0;
    }
  });
  FHourGlassNode = nullptr;
}

// Jobs for the row are dropped first, also during a layout change, so that none is left with a
// pointer to a freed row. The base class comes last, as the steps before it still read the record.
void TDirTree::NodeDestroy(PVtNode Node)
{
  FWork->RowJobsFreed(Node);
  if (!FLayoutChanging) {
    // With several flattened bases, the base folders are kept in FBaseLists, and they go when the
    // root goes.
    if (Node == Root() && GetFlattened() && GetMultiBase())
      for (TVfsEntryList& list : FBaseLists) list.Clear();
    // Going through SetEntry lets base rows and the root undo their watches, and the root its
    // version control projects.
    for (int side = dsLeft; side <= dsOutput; ++side)
      if (GetEntry(Node, static_cast<TDirSide>(side))) SetEntry(Node, static_cast<TDirSide>(side), nullptr);
    if (Node == FHourGlassNode) FHourGlassNode = nullptr;
  }
  TVtMapTree::NodeDestroy(Node);
}

void TDirTree::NodeExpandedChanged(PVtNode Node)
{
  TVtMapTree::NodeExpandedChanged(Node);
  if (OnNodeExpandedChanged) OnNodeExpandedChanged(this, Node);
}

// Passes the start and end of an update on to the session, so both count the same nesting. The
// base class comes first in both cases.
void TDirTree::Updating(bool Starting)
{
  TVtMapTree::Updating(Starting);
  FSession.Updating(Starting);
}

// ---------------------------------------------------------------------------
// The session's parts

TDirRules& TDirTree::GetRules() const { return FSession.GetRules(); }
TDirSessionState& TDirTree::GetState() const { return FSession.GetState(); }
TDirFilters* TDirTree::GetFilters() const { return FSession.GetFilters(); }
bool TDirTree::GetMultiBase() const { return FSession.GetBaseCount() > 1; }
bool TDirTree::GetFlattened() const { return GetState().DirHandling() == dirFlatten; }

bool TDirTree::GetCompareStructure() const
{
  // Showing everything also counts as comparing structure; flattening does not.
  const TDirHandling handling = GetState().DirHandling();
  return handling == dirShowAll || handling == dirCompareStructure;
}

bool TDirTree::GetCenterGradient() const { return FSession.Verb() == verbMerge && FColorOptions.CenterGradient; }

// ---------------------------------------------------------------------------
// Row creation

PVtNode TDirTree::CreateChildCompare(const TDirEntryArray& Entries)
{
  // Reads the archive handling and the filters anew on each call. A caller that makes many rows
  // can read them once and use the other overload.
  return CreateChildCompare(Entries, GetRules().ArchiveHandling(), FiltersHaveContentConditions());
}

PVtNode TDirTree::CreateChildCompare(const TDirEntryArray& Entries, TDirArchiveHandling Handling,
                                     bool ContentConditions)
{
  // A row is a branch only if every entry present is a container. A folder on the left and a plain
  // file on the right make allContainers false, so the row is a leaf.
  bool any = false, allContainers = true, allFiles = true;
  for (int side = dsLeft; side <= dsOutput; ++side) {
    IVfsEntry* entry = Entries[side].get();
    // Missing entries and unsupported sides have no say in the kind of row.
    if (!entry || !Supports(static_cast<TDirSide>(side))) continue;
    any = true;
    bool container = entry->IsContainer();
    // A snapshot serves no file contents: under this handling it is a file.
    if (container && Handling == ahFolderExcludingSnapshots && entry->IsFile()) {
      // An entry without a resource stays a container, because there is nothing to ask about its
      // contents.
      TVfsResource* resource = entry->Resource();
      if (resource && !resource->IsFileContentAvailable()) container = false;
    }
    allContainers = allContainers && container;
    allFiles = allFiles && entry->IsFile();
  }
  // Without the test of any, a row with no entries at all would pass as a folder, since
  // allContainers starts out true.
  const bool isContainer = any && allContainers;
  bool branch = isContainer;
  bool archive = false;
  // Archive handling matters only if every entry is both a container and a file. An archive facing
  // a real folder has allFiles false and becomes an ordinary branch under every handling.
  if (isContainer && allFiles) {
    switch (Handling) {
      case ahFileAlways: branch = false; break;
      case ahFolderAlways:
      case ahFolderExcludingSnapshots: break;
      case ahFolderWhenOpened: archive = true; break;
    }
  }
  // The row kind is fixed here. An archive to be opened later is already a branch, marked with
  // dirFlagArchive, so it can take children without being made again.
  PVtNode node = CreateNode(!branch);
  if (archive) SetFlag(node, dirFlagArchive, true);
  if (!branch && ContentConditions) SetFlag(node, dirFlagContentSearch, true);
  // A detached row is no base row: its entries are stored as they are.
  WithData(node, [this, &Entries](auto& d) {
    for (std::size_t side = 0; side < d.Entries.size(); ++side)
      if (Supports(static_cast<TDirSide>(side))) d.Entries[side] = Entries[side];
  });
  return node;
}

PVtNode TDirTree::AddChildCompare(PVtNode Parent, const TDirEntryArray& Entries)
{
  // The new row belongs to no parent until AddChild succeeds, so the guard deletes it if adding
  // throws. The guard's scope ends before UpdateCompareStatus, because by then the tree owns the
  // row and deleting it there would be wrong.
  PVtNode node = CreateChildCompare(Entries);
  {
    const auto unadded = VtOnScopeFail([&] { DeleteNode(node); });
    AddChild(Parent ? Parent : Root(), node);
  }
  UpdateCompareStatus(node);
  return node;
}

// ---------------------------------------------------------------------------
// Kinds and flags

bool TDirTree::GetIsFile(PVtNode Node) const
{
  if (!Node) return false;
  // An archive row counts as a file even after it has been built. GetIsFolder is then true as
  // well, so the two are not opposites.
  return IsLeaf(Node) || GetFlag(Node, dirFlagArchive);
}

bool TDirTree::GetIsFolder(PVtNode Node) const
{
  // Null stands for the top level, which is a folder and not a file.
  if (!Node) return true;
  if (IsLeaf(Node)) return false;
  // An archive row is a folder only once its contents are built. Until then it is judged by its
  // single status, like a file.
  return !GetFlag(Node, dirFlagArchive) || GetFlag(Node, dirFlagBuilt);
}

bool TDirTree::GetFlag(PVtNode Node, int Index) const
{
  // Index is a bit number, not a mask, and Flags is one byte, so it must lie between 0 and 7.
  return WithData(Node, [Index](auto& d) { return ((d.Flags >> Index) & 1u) != 0; });
}

void TDirTree::SetFlag(PVtNode Node, int Index, bool Value)
{
  WithData(Node, [Index, Value](auto& d) {
    if (Value)
      d.Flags = static_cast<std::uint8_t>(d.Flags | (1u << Index));
    else
      d.Flags = static_cast<std::uint8_t>(d.Flags & ~(1u << Index));
  });
}

// ---------------------------------------------------------------------------
// Per side

IVfsEntry* TDirTree::GetEntry(PVtNode Node, TDirSide Side) const
{
  // A side the row's layout has no slot for reads as null, for example the center in a two-sided
  // layout.
  return WithData(Node, [Side](auto& d) -> IVfsEntry* {
    return Side < d.Entries.size() ? d.Entries[Side].get() : nullptr;
  });
}

// Stores the entry, then moves everything that hangs on it: the watch for base rows, and the
// version control project for the root.
void TDirTree::SetEntry(PVtNode Node, TDirSide Side, IVfsEntry* Entry)
{
  // The old entry is kept in a reference of its own, because the watch and CloseProject below
  // still need it after its slot has been overwritten.
  IVfsEntryRef old = WithData(Node, [Side, Entry](auto& d) {
    IVfsEntryRef previous;
    if (Side < d.Entries.size()) {
      previous = d.Entries[Side];
      d.Entries[Side] = Entry;
    }
    return previous;
  });
  // Storing the same entry again must not close and reopen the project or restart the watch.
  if (old.get() == Entry) return;
  const bool isRoot = Node == Root();
  // The root is always a base row. With several bases that are not flattened, the root's children
  // hold the base folders and count as well.
  const bool baseRow = isRoot || (GetMultiBase() && !GetFlattened() && Parent(Node) == Root());
  if (baseRow) FWork->EntryWatchChanged(Side, old.get(), Entry);
  if (isRoot) {
    TComponent* owner = FSession.ViewOwner();
    // The old project is closed before the new one is opened. FInVcs remembers whether opening
    // worked, so only a project that was opened is closed.
    if (FInVcs[Side] && old) Vcs()->CloseProject(owner, old.get());
    FInVcs[Side] = Entry && Vcs()->OpenProject(owner, Entry);
    // Without a project the capabilities go back to their defaults, so none remain from the
    // previous folder.
    FVcsCapabilities[Side] = FInVcs[Side] ? Vcs()->GetCapabilities(owner, Entry) : TVcsCapabilities();
  }
}

bool TDirTree::GetExists(PVtNode Node, TVtSide Side) const
{
  // TVtSide is not TDirSide, so the range is checked before the cast.
  return Side >= dsLeft && Side <= dsOutput && GetEntry(Node, static_cast<TDirSide>(Side)) != nullptr;
}


bool TDirTree::GetOpenError(PVtNode Node, TDirSide Side) const
{
  return WithData(Node, [Side](auto& d) {
    return DirRowsSideBitOf<true>(d, Side, [](auto& r) -> auto& { return r.OpenError; });
  });
}

void TDirTree::SetOpenError(PVtNode Node, TDirSide Side, bool Value)
{
  WithData(Node, [Side, Value](auto& d) {
    DirRowsSetSideBitOf<true>(d, Side, Value, [](auto& r) -> auto& { return r.OpenError; });
  });
}

bool TDirTree::GetExplInclude(PVtNode Node, TDirSide Side) const
{
  // The root counts as included whatever its record says, so GetFileFiltered is never true for it.
  if (Node == Root()) return true;
  return WithData(Node, [Side](auto& d) {
    return DirRowsSideBitOf<true>(d, Side, [](auto& r) -> auto& { return r.ExplInclude; });
  });
}

void TDirTree::SetExplInclude(PVtNode Node, TDirSide Side, bool Value)
{
  WithData(Node, [Side, Value](auto& d) {
    DirRowsSetSideBitOf<true>(d, Side, Value, [](auto& r) -> auto& { return r.ExplInclude; });
  });
}

bool TDirTree::GetImplInclude(PVtNode Node, TDirSide Side) const
{
  return WithData(Node, [Side](auto& d) {
    return DirRowsSideBitOf<true>(d, Side, [](auto& r) -> auto& { return r.ImplInclude; });
  });
}

void TDirTree::SetImplInclude(PVtNode Node, TDirSide Side, bool Value)
{
  WithData(Node, [Side, Value](auto& d) {
    DirRowsSetSideBitOf<true>(d, Side, Value, [](auto& r) -> auto& { return r.ImplInclude; });
  });
}

bool TDirTree::GetContentFiltered(PVtNode Node, TDirSide Side) const
{
  return WithData(Node, [Side](auto& d) {
    return DirRowsSideBitOf<false>(d, Side, [](auto& r) -> auto& { return r.ContentFiltered; });
  });
}

void TDirTree::SetContentFiltered(PVtNode Node, TDirSide Side, bool Value)
{
  // Content filtering concerns only the compared sides; a call for the output does nothing.
  if (Side > dsCenter) return;
  WithData(Node, [Side, Value](auto& d) {
    DirRowsSetSideBitOf<false>(d, Side, Value, [](auto& r) -> auto& { return r.ContentFiltered; });
  });
}

bool TDirTree::GetContentFilterNeeded(PVtNode Node) const
{
  // The flag is set when the leaf is created and renewed by ClearContentFiltered, so this needs no
  // look at the filters.
  return IsLeaf(Node) && GetFlag(Node, dirFlagContentSearch);
}

// ---------------------------------------------------------------------------
// Status fields

TDirCompareStatus TDirTree::GetStatus(PVtNode Node) const
{
  return WithData(Node, [](auto& d) { return d.Status; });
}

void TDirTree::SetStatus(PVtNode Node, TDirCompareStatus Value)
{
  WithData(Node, [Value](auto& d) { d.Status = Value; });
}

TDirCompareStatusSet TDirTree::GetStatusSet(PVtNode Node) const
{
  return WithData(Node, [](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    // A leaf stores one status only, so its set is made from that. A branch has a stored set of
    // the statuses beneath it.
    if constexpr (DirRowsIsBranch<T>)
      return TDirCompareStatusSet::FromBits(d.StatusSet);
    else
      return TDirCompareStatusSet{d.Status};
  });
}

void TDirTree::SetStatusSet(PVtNode Node, TDirCompareStatusSet Value)
{
  WithData(Node, [Value](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    // The set is stored in 16 bits, so each status in it must have a bit number below 16. On a
    // leaf the call does nothing.
    if constexpr (DirRowsIsBranch<T>) d.StatusSet = static_cast<std::uint16_t>(Value.Bits());
  });
}

TDirCompareStatusSet TDirTree::GetCurrentStatusSet(PVtNode Node) const
{
  // Excluding dcsNone makes a file without a result give an empty set: dcsSame gives {dcsSame},
  // dcsNone gives {}. An archive not yet built takes this way too and gives its own status.
  if (GetIsFolder(Node)) return GetStatusSet(Node);
  TDirCompareStatusSet result{GetStatus(Node)};
  return result.Exclude(dcsNone);
}

std::int32_t TDirTree::GetStatusCounts(PVtNode Node, TDirCompareStatus Status) const
{
  return WithData(Node, [Status](auto& d) -> std::int32_t {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsBranch<T>) {
      // The counts begin at dcsUnknown, which has index 0. A status outside the array reads as 0
      // here and is ignored by SetStatusCounts.
      const int index = Status - dcsUnknown;
      if (index >= 0 && index < static_cast<int>(d.StatusCounts.size())) return d.StatusCounts[index];
    }
    return 0;
  });
}

void TDirTree::SetStatusCounts(PVtNode Node, TDirCompareStatus Status, std::int32_t Value)
{
  WithData(Node, [Status, Value](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsBranch<T>) {
      const int index = Status - dcsUnknown;
      if (index >= 0 && index < static_cast<int>(d.StatusCounts.size())) d.StatusCounts[index] = Value;
    }
  });
}

std::int32_t TDirTree::GetConflictCount(PVtNode Node) const
{
  return WithData(Node, [](auto& d) -> std::int32_t {
    using T = std::remove_cvref_t<decltype(d)>;
    // Only the layouts with a center have this field; in a two-sided tree the count reads as 0 and
    // setting it does nothing.
    if constexpr (DirRowsIsLayout3<T>)
      return d.ConflictCount;
    else
      return 0;
  });
}

void TDirTree::SetConflictCount(PVtNode Node, std::int32_t Value)
{
  WithData(Node, [Value](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsLayout3<T>) d.ConflictCount = Value;
  });
}

TFileCompareStatus TDirTree::GetContentCompareStatus(PVtNode Node, TFileInSide Pair) const
{
  return WithData(Node, [Pair](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    // A three-sided record has one result per pair of sides. A two-sided record has a single
    // result, which is returned whatever Pair is.
    if constexpr (DirRowsIsLayout3<T>)
      return Pair <= fsCenter ? d.ContentCompareStatus[Pair] : fcsUnknownMod;
    else
      return d.ContentCompareStatus;
  });
}

void TDirTree::SetContentCompareStatus(PVtNode Node, TFileInSide Pair, TFileCompareStatus Value)
{
  WithData(Node, [Pair, Value](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsLayout3<T>) {
      if (Pair <= fsCenter) d.ContentCompareStatus[Pair] = Value;
    } else {
      d.ContentCompareStatus = Value;
    }
  });
}

TDirMergeAction TDirTree::GetStoredMergeAction(PVtNode Node) const
{
  return WithData(Node, [](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    // A leaf in the two-sided layout has no room for an action, so dmaUnknown is returned and
    // SetMergeAction drops the value.
    if constexpr (std::is_same_v<T, TDirLeafData2>)
      return dmaUnknown;
    else
      return d.MergeAction;
  });
}

void TDirTree::SetMergeAction(PVtNode Node, TDirMergeAction Value)
{
  WithData(Node, [Value](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (!std::is_same_v<T, TDirLeafData2>) d.MergeAction = Value;
  });
}

std::int32_t TDirTree::GetPendingJobCount(PVtNode Node) const
{
  return WithData(Node, [](auto& d) -> std::int32_t {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsBranch<T>)
      return d.PendingJobCount;
    else
      return 0;
  });
}

// ---------------------------------------------------------------------------
// Paths and relations

std::string TDirTree::GetPath(PVtNode Node, TDirSide Side) const
{
  // In a flattened tree a row's parent need not be its folder, so the path has to come from the
  // entry's own parents.
  if (GetFlattened()) return GetEntryPath(GetEntry(Node, Side), Side);
  std::vector<PVtNode> ancestors;
  // The path is that of the containing folder, without the row's own name. Ancestors are gathered
  // from the inside out and joined in reverse: a row inside b inside a gives "./a/b/". The root
  // adds no name, but a base row beneath it does.
  for (PVtNode p = Parent(Node); p && p != Root(); p = Parent(p)) ancestors.push_back(p);
  std::string result = "./";
  for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it) {
    // An ancestor with no entry on this side still adds its slash, as in "./a//", so the depth is
    // kept.
    if (IVfsEntry* entry = GetEntry(*it, Side)) result += entry->NormalizedName();
    result += '/';
  }
  return result;
}

std::string TDirTree::GetEntryPath(IVfsEntry* Entry, TDirSide Side) const
{
  // No entry gives an empty string, which differs from the "./" of an entry directly in its base.
  if (!Entry) return {};
  std::vector<std::string> names;
  // The climb ends at the base folder, or at the top if no base is met. Holding p as a reference
  // keeps each parent alive while it is asked for its own.
  for (IVfsEntryRef p = Entry->Parent(); p && !IsFlattenedRoot(p.get(), Side); p = p->Parent())
    names.push_back(p->NormalizedName());
  std::string result = "./";
  for (auto it = names.rbegin(); it != names.rend(); ++it) result += *it + '/';
  return result;
}

bool TDirTree::IsFlattenedRoot(IVfsEntry* Entry, TDirSide Side) const
{
  if (GetMultiBase()) return const_cast<TVfsEntryList&>(FBaseLists[Side]).IndexOf(Entry) >= 0;
  return Entry && Entry == GetEntry(Root(), Side);
}

bool TDirTree::IsOrphan(PVtNode Node) const
{
  // A row with a center entry is no orphan. Otherwise it needs both left and right, so left alone
  // is an orphan.
  if (FHasCenter && GetExists2(Node, dsCenter)) return false;
  return !(GetExists2(Node, dsLeft) && GetExists2(Node, dsRight));
}

bool TDirTree::IsAnyLink(PVtNode Node) const
{
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side)))
      if (IVfsEntry* entry = GetEntry(Node, static_cast<TDirSide>(side)); entry && entry->EntryType() == etLink)
        return true;
  return false;
}

bool TDirTree::CanAlignEntries(IVfsEntry* Entry1, IVfsEntry* Entry2) const
{
  return DirCanAlignEntries(Entry1, Entry2, GetRules().ArchiveHandling());
}

// Finds the row that shows Folder on Side at or beneath BaseRow. Row is null whenever the result
// is false.
bool TDirTree::FindParentCompare(PVtNode BaseRow, TDirSide Side, IVfsEntry* Folder, PVtNode& Row) const
{
  Row = nullptr;
  if (!Folder) return false;
  if (GetEntry(BaseRow, Side) == Folder) {
    Row = BaseRow;
    return true;
  }
  PVtNode parentRow = nullptr;
  const IVfsEntryRef parent = Folder->Parent();
  // The recursion climbs from Folder to the base, then each level looks for its folder among the
  // rows found one level up. For base/x/y it finds the base row, then x among its children, then y
  // among those of x.
  if (parent && FindParentCompare(BaseRow, Side, parent.get(), parentRow))
    for (int i = 0; i < ChildCount(parentRow); ++i)
      if (GetEntry(Child(parentRow, i), Side) == Folder) {
        Row = Child(parentRow, i);
        return true;
      }
  // A flattened tree may have no row for the folder. Any folder at or beneath the base then
  // belongs to the base row itself.
  if (GetFlattened()) {
    IVfsEntry* base = GetEntry(BaseRow, Side);
    for (IVfsEntryRef p = Folder; base && p; p = p->Parent())
      if (p.get() == base) {
        Row = BaseRow;
        return true;
      }
  }
  return false;
}

PVtNode TDirTree::FindRowWithEntries(IVfsEntry* SearchEntry, TDirSide SearchSide,
                                     const std::function<bool(PVtNode)>& Matches) const
{
  if (!SearchEntry) return nullptr;
  // Held as a reference because only its raw pointer goes to FindParentCompare. An entry without a
  // parent finds no row.
  const IVfsEntryRef parent = SearchEntry->Parent();
  std::vector<PVtNode> bases;
  if (GetMultiBase())
    for (int i = 0; i < ChildCount(Root()); ++i) bases.push_back(Child(Root(), i));
  else
    bases.push_back(Root());
  for (PVtNode base : bases) {
    PVtNode folder = nullptr;
    // A folder that has not been built is skipped, and the search goes on with the next base.
    if (!FindParentCompare(base, SearchSide, parent.get(), folder) || !GetFlag(folder, dirFlagBuilt)) continue;
    for (int i = 0; i < ChildCount(folder); ++i)
      if (Matches(Child(folder, i))) return Child(folder, i);
  }
  return nullptr;
}

PVtNode TDirTree::GetChildNode(TFileSession& Session, PVtNode Hint) const
{
  std::array<IVfsEntry*, 3> entries{};
  for (TDirSide side : DirRowsInSides) {
    if (!Supports(side)) continue;
    const TFileSide fileSide = static_cast<TFileSide>(side);
    if (!Session.Supports(fileSide)) continue;
    entries[side] = Session.GetEntry(fileSide);
    // The session names something on this side but has no entry for it, so no row can be matched
    // with certainty. A side with empty specs may simply be missing.
    if (!entries[side] && !Session.GetSpecs(fileSide).empty()) return nullptr;
  }
  // All supported sides must agree, including the empty ones: a session with only a left file does
  // not match a row that also has a right one.
  auto holds = [this, &entries](PVtNode Node) {
    for (TDirSide side : DirRowsInSides)
      if (Supports(side) && GetEntry(Node, side) != entries[side]) return false;
    return true;
  };
  // Trying the hint first saves the search.
  if (Hint && holds(Hint)) return Hint;
  // Searching by the first side that has an entry is enough, because holds checks the others on
  // every candidate.
  for (TDirSide side : DirRowsInSides)
    if (entries[side]) return FindRowWithEntries(entries[side], side, holds);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Filters

bool TDirTree::GetFileFiltered(PVtNode Node, TDirSide Side) const
{
  if (IsLeaf(Node))
    return WithData(Node, [Side](auto& d) {
      return DirRowsSideBitOf<false>(d, Side, [](auto& r) -> auto& { return r.FileFiltered; });
    });
  // Order matters for branches. Explicit inclusion wins over everything, and an unbuilt archive is
  // filtered without it. Other branches need implicit inclusion and, once built, at least one
  // status: an included folder that was built with an empty set is filtered, while an unbuilt one
  // is not.
  if (GetExplInclude(Node, Side)) return false;
  if (GetFlag(Node, dirFlagArchive) && !GetFlag(Node, dirFlagBuilt)) return true;
  return !GetImplInclude(Node, Side) || (GetFlag(Node, dirFlagBuilt) && GetStatusSet(Node).Empty());
}

void TDirTree::SetFileFiltered(PVtNode Node, TDirSide Side, bool Value)
{
  if (IsLeaf(Node)) {
    WithData(Node, [Side, Value](auto& d) {
      DirRowsSetSideBitOf<false>(d, Side, Value, [](auto& r) -> auto& { return r.FileFiltered; });
    });
  } else {
    // A branch has no filtered bit, so the value is stored inverted as explicit inclusion. Setting
    // true only removes that mark, and GetFileFiltered then goes by the implicit one.
    SetExplInclude(Node, Side, !Value);
  }
}

bool TDirTree::IsCompletelyFileFiltered(PVtNode Node) const
{
  for (TDirSide side : DirRowsInSides)
    if (Supports(side) && !GetFileFiltered(Node, side)) return false;
  return true;
}

bool DirStatusMatches(TDirCompareStatus Status, TDirShowConditions Conditions)
{
  using enum TDirShowCondition;
  switch (Status) {
    case dcsNone: return false;
    // An unknown result is shown if any condition that needs both files is on, since it may still
    // turn out to be one of those. The added and deleted conditions alone do not show it.
    case dcsUnknown:
      return !(Conditions * TDirShowConditions{showSame, showSameDifference, showLeftChanged, showRightChanged,
                                               showMergeable, showConflict})
                  .Empty();
    case dcsSame: return Conditions.Contains(showSame);
    case dcsLeftChanged: return Conditions.Contains(showLeftChanged);
    case dcsRightChanged: return Conditions.Contains(showRightChanged);
    case dcsLeftAdded:
    case dcsLeftUnbuiltAdded: return Conditions.Contains(showLeftAdded);
    case dcsRightAdded:
    case dcsRightUnbuiltAdded: return Conditions.Contains(showRightAdded);
    case dcsConflict: return Conditions.Contains(showConflict);
    case dcsLeftDeleted: return Conditions.Contains(showLeftDeleted);
    case dcsRightDeleted: return Conditions.Contains(showRightDeleted);
    case dcsSameDiff: return Conditions.Contains(showSameDifference);
    case dcsMergeable: return Conditions.Contains(showMergeable);
  }
  return false;
}

bool TDirTree::MatchesDisplayFilter(PVtNode Node, TDirShowConditions Conditions) const
{
  if (!GetIsFolder(Node)) return DirStatusMatches(GetStatus(Node), Conditions);
  // When everything is to be shown, folders pass whatever they contain; file rows have already
  // been judged by their status above.
  if (GetState().DirHandling() == dirShowAll) return true;
  const TDirCompareStatusSet set = GetStatusSet(Node);
  // A folder with unknown results beneath it stays visible whatever the conditions, unlike a
  // single unknown file. An empty set matches nothing and hides the folder.
  if (set.Contains(dcsUnknown)) return true;
  for (int status = dcsUnknown; status < DirCompareStatusCount; ++status)
    if (set.Contains(static_cast<TDirCompareStatus>(status)) &&
        DirStatusMatches(static_cast<TDirCompareStatus>(status), Conditions))
      return true;
  return false;
}

bool TDirTree::IsDisplayFiltered(PVtNode Node) const
{
  return !MatchesDisplayFilter(Node, GetState().DisplayFilter());
}

bool TDirTree::IsCompletelyDisplayFiltered(PVtNode Node) const
{
  // Suppression lifts the display filter only. A row whose supported sides are all file filtered
  // stays hidden.
  return IsCompletelyFileFiltered(Node) || (!GetDisplayFilterSuppressed(Node) && IsDisplayFiltered(Node));
}

bool TDirTree::GetFiltered(PVtNode Node, TDirSide Side) const
{
  return GetFileFiltered(Node, Side) || IsCompletelyDisplayFiltered(Node);
}

bool TDirTree::GetHasCompletelyDisplayFiltered(PVtNode Folder) const
{
  PVtNode folder = Folder ? Folder : Root();
  for (int i = 0; i < ChildCount(folder); ++i) {
    PVtNode child = Child(folder, i);
    if (IsCompletelyDisplayFiltered(child)) return true;
    // The child itself is tested first, so the descent is made only through folders that are
    // shown. An archive not yet built is not entered.
    if (!IsLeaf(child) && GetIsFolder(child) && GetHasCompletelyDisplayFiltered(child)) return true;
  }
  return false;
}

bool TDirTree::NodeCanShow(PVtNode Node) const
{
  return GetState().SuppressFilters() || !IsCompletelyDisplayFiltered(Node);
}

bool TDirTree::GetDisplayFilterSuppressed(PVtNode Node) const
{
  if (IsLeaf(Node)) return GetFlag(Node, dirFlagSuppressed);
  // A branch is also treated as suppressed if any row beneath it is, or a suppressed file would
  // sit in a hidden folder.
  return GetFlag(Node, dirFlagSuppressed) || GetDisplayFilterSuppressedCount(Node) > 0;
}

void TDirTree::SetDisplayFilterSuppressed(PVtNode Node, bool Value)
{
  // A branch row's own mark is its flag: comparing with its count would
  // count the row again on every call while nothing beneath is suppressed.
  if (GetFlag(Node, dirFlagSuppressed) == Value) return;
  SetFlag(Node, dirFlagSuppressed, Value);
  // Each ancestor up to the root counts the marked rows beneath it. Marking two files in a folder
  // gives 2 on the folder and 2 on the root; unmarking one gives 1 on both.
  for (PVtNode p = Parent(Node); p; p = Parent(p))
    SetDisplayFilterSuppressedCount(p, GetDisplayFilterSuppressedCount(p) + (Value ? 1 : -1));
}

std::int32_t TDirTree::GetDisplayFilterSuppressedCount(PVtNode Node) const
{
  return WithData(Node, [](auto& d) -> std::int32_t {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsBranch<T>)
      return d.DisplayFilterSuppressedCount;
    else
      return 0;
  });
}

void TDirTree::SetDisplayFilterSuppressedCount(PVtNode Node, std::int32_t Value)
{
  WithData(Node, [Value](auto& d) {
    using T = std::remove_cvref_t<decltype(d)>;
    if constexpr (DirRowsIsBranch<T>) d.DisplayFilterSuppressedCount = Value;
  });
}

// Clears the marks beneath Node without touching the counts of its ancestors, which the caller
// must correct.
void TDirTree::ClearSuppressedBelow(PVtNode Node)
{
  SetDisplayFilterSuppressedCount(Node, 0);
  for (int i = 0; i < ChildCount(Node); ++i) {
    PVtNode child = Child(Node, i);
    SetFlag(child, dirFlagSuppressed, false);
    // A child with a count of 0 has no marks beneath it, so its whole subtree can be skipped. This
    // relies on the counts being exact.
    if (!IsLeaf(child) && GetDisplayFilterSuppressedCount(child) > 0) ClearSuppressedBelow(child);
  }
}

void TDirTree::ClearAllDisplayFilterSuppressed(PVtNode Node)
{
  if (!Node || Node == Root()) {
    // For the whole tree every mark and count is simply cleared, with no need to adjust ancestors
    // one by one.
    for (PVtNode n = Root(); n; n = Next(true, n)) {
      SetFlag(n, dirFlagSuppressed, false);
      if (!IsLeaf(n)) SetDisplayFilterSuppressedCount(n, 0);
    }
    return;
  }
  // The row's own mark goes too, and with it the one its ancestors count.
  const std::int32_t removed = GetDisplayFilterSuppressedCount(Node) + (GetFlag(Node, dirFlagSuppressed) ? 1 : 0);
  SetFlag(Node, dirFlagSuppressed, false);
  // The amount was taken before the flag was cleared. A row with its own mark and 3 marked rows
  // beneath takes 4 from every ancestor.
  for (PVtNode p = Parent(Node); p; p = Parent(p))
    SetDisplayFilterSuppressedCount(p, GetDisplayFilterSuppressedCount(p) - removed);
  if (!IsLeaf(Node)) ClearSuppressedBelow(Node);
}

bool TDirTree::FiltersHaveContentConditions() const
{
  const TDirFilters* filters = GetFilters();
  return filters && filters->OtherFilters().ContentExists();
}

void TDirTree::ClearContentFiltered(PVtNode Node)
{
  // Null means the whole tree. Only leaves are changed; branches are just walked through.
  PVtNode node = Node ? Node : Root();
  const bool content = FiltersHaveContentConditions();
  auto clear = [this, content](PVtNode Leaf) {
    // The filters may have changed since the leaf was made, so its need for a content search is
    // set anew along with dropping the old results.
    SetFlag(Leaf, dirFlagContentSearch, content);
    for (TDirSide side : DirRowsInSides)
      if (Supports(side)) SetContentFiltered(Leaf, side, false);
  };
  if (IsLeaf(node)) {
    clear(node);
    return;
  }
  for (int i = 0; i < ChildCount(node); ++i) {
    PVtNode child = Child(node, i);
    if (IsLeaf(child))
      clear(child);
    else
      ClearContentFiltered(child);
  }
}

// ---------------------------------------------------------------------------
// Icons

bool TDirTree::GetHasHourGlass(PVtNode Node) const
{
  // Climbing from the hourglass row makes this true for that row and all its ancestors, at the
  // cost of the tree's depth and not its size.
  for (PVtNode p = FHourGlassNode; p; p = Parent(p))
    if (p == Node) return true;
  return false;
}

TDirCompareStatusSet TDirTree::IconStatusSet(PVtNode Node) const
{
  if (!GetIsFolder(Node)) return TDirCompareStatusSet{GetStatus(Node)};
  // Without colored folders dcsUnknown stands in for the real set, which leads GetImageIndex to
  // 318 for every folder that is not filtered.
  return FColorOptions.ColoredFolders ? GetStatusSet(Node) : TDirCompareStatusSet{dcsUnknown};
}

// Turns the statuses into an icon number for one side. The tests run from strongest to weakest and
// the first match decides, so their order is part of the result. All numbers chosen are even, and
// the odd one after each is for the expanded row.
int TDirTree::GetImageIndex(PVtNode Node, TDirSide Side)
{
  if (!GetEntry(Node, Side)) return -1;
  const TDirCompareStatusSet s = IconStatusSet(Node);
  auto has = [&s](std::initializer_list<TDirCompareStatus> Statuses) {
    for (TDirCompareStatus status : Statuses)
      if (s.Contains(status)) return true;
    return false;
  };
  const bool left = Side == dsLeft, right = Side == dsRight, center = Side == dsCenter;
  int result;
  // Filtering comes before any status, so a filtered row shows the same icon whatever its result.
  if (GetFileFiltered(Node, Side) || IsCompletelyDisplayFiltered(Node)) {
    result = 284;
  } else {
    bool n = false, o = false, c = false, r = false;
    TDirCompareStatusSet g;
    // In two-sided trees n and o mean that this side was changed or added. In three-sided trees c
    // and r take their place, for the left's and the right's changes, and g holds the statuses
    // that leave the center at 316.
    if (!FHasCenter) {
      n = (left && s.Contains(dcsLeftChanged)) || (right && s.Contains(dcsRightChanged));
      o = (left && s.Contains(dcsLeftAdded)) || (right && s.Contains(dcsRightAdded));
    } else {
      c = (s.Contains(dcsSameDiff) && (GetCenterGradient() || left || right)) ||
          (left && has({dcsLeftChanged, dcsLeftAdded, dcsLeftDeleted}));
      r = right && has({dcsRightChanged, dcsRightAdded, dcsRightDeleted});
      g = {dcsSame, dcsLeftAdded, dcsRightAdded, dcsLeftUnbuiltAdded, dcsRightUnbuiltAdded};
      if (!GetCenterGradient()) g.Include(dcsSameDiff);
    }
    // Set when a change or deletion belongs to another side than this one. On the center and the
    // output either side's change sets it.
    const bool d = (!left && has({dcsLeftChanged, dcsLeftDeleted})) || (!right && has({dcsRightChanged, dcsRightDeleted}));
    // An added folder not yet built is treated as unknown, unless a known addition is in the set
    // as well.
    if (s.Contains(dcsUnknown) || (left && s.Contains(dcsLeftUnbuiltAdded) && !s.Contains(dcsLeftAdded)) ||
        (right && s.Contains(dcsRightUnbuiltAdded) && !s.Contains(dcsRightAdded))) {
      result = 318;
    } else if (IsOrphan(Node)) {
      if (!FHasCenter)
        result = 308;
      else
        result = left ? 286 : right ? 312 : -1;
    } else if ((left && s <= TDirCompareStatusSet{dcsSame, dcsRightAdded, dcsRightUnbuiltAdded}) ||
               (right && s <= TDirCompareStatusSet{dcsSame, dcsLeftAdded, dcsLeftUnbuiltAdded}) ||
               (center && s <= g)) {
      result = 316;
    } else if (s.Contains(dcsConflict)) {
      if (s.Contains(dcsMergeable))
        result = 270;
      else if (c)
        result = 268;
      else if (r)
        result = 274;
      else if (n && !FColorOptions.DiffEqualsNewer)
        result = 278;
      else if (o)
        result = 282;
      else if (FHasCenter)
        result = d ? 272 : 266;
      else
        result = d ? 280 : 276;
    } else if (s.Contains(dcsMergeable)) {
      result = c ? 294 : r ? 298 : d ? 296 : 292;
    } else if (c) {
      // In a three-sided tree, with {dcsLeftChanged} and entries on all sides, the left sets c
      // alone and gives 286, while the right sets only d and ends at 306.
      result = r ? 290 : d ? 288 : 286;
    } else if (r) {
      result = d ? 314 : 312;
    } else if (n) {
      // In a two-sided tree {dcsLeftChanged, dcsRightChanged} sets n and d on both sides, so each
      // gives 302.
      result = o ? 304 : d ? 302 : 300;
    } else if (o) {
      result = d ? 310 : 308;
    } else if (d) {
      result = 306;
    } else {
      result = 318;
    }
  }
  // Only the undecided icon gives way to the one for pending jobs; a folder with a result keeps
  // its icon while work goes on. This must come before the step for expanded rows, which would
  // turn 318 into 319.
  if (result == 318 && GetIsFolder(Node) && GetHasPendingJobs(Node)) result = 12;
  // The value -1 means no icon and must not be raised to 0, which would be a real index.
  if (result != -1 && Expanded(Node)) ++result;
  return result;
}
