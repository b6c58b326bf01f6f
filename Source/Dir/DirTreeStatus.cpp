// The folder tree's statuses: the pair rule, file and folder rows, the
// incremental roll-up into the ancestors' counts, merge actions, and the
// results that file sessions opened from the tree report back.
#include "DirTree.h"
#include "DirTreeWork.h"

#include "DirFilters.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirState.h"
#include "DvFileSession.h"
#include "VfsUnixAttrs.h"
#include "VtTime.h"

namespace {


// Whether a file session's comparison has a result to take over.
bool DirStatusSessionHasResult(const TFileSession& Session)
{
  // A job can succeed and still report fcsUnknownMod; taking that over would replace a known row
  // result with an unknown one.
  return Session.JobStatus() == jcsSuccess && Session.GetCompareStatus2() != fcsUnknownMod;
}

}  // namespace

// ---------------------------------------------------------------------------
// Pair status

int TDirTree::CompareTimestamps(IVfsEntry* Entry1, IVfsEntry* Entry2) const
{
  const TDirRules& rules = GetRules();
  // Tolerance and the DST and time-zone options apply only while the rules compare timestamps; the
  // truncation options below depend on the stores alone. A negative result makes the second entry
  // the newer one for CalcDirCompareStatus.
  TCompareVtTimeOptions options;
  int tolerance = 0;
  if (rules.UseTimestampComparison()) {
    tolerance = rules.TimestampTolerance();
    if (rules.IgnoreDST()) options.Include(ctIgnoreDST);
    if (rules.IgnoreTimeZone()) options.Include(ctIgnoreTZ);
  }
  if (VfsStoreFeatures(Entry1).Contains(vrfTruncTimes)) options.Include(ctTrunc1);
  if (VfsStoreFeatures(Entry2).Contains(vrfTruncTimes)) options.Include(ctTrunc2);
  return CompareVtTimestamps(Entry1->LastModified(), Entry2->LastModified(), options, tolerance);
}

// Node may be nullptr, which skips the flag test. A row flagged dirFlagInexact does not count as
// differing, whatever its names are.
bool TDirTree::NamesDifferInCase(PVtNode Node, IVfsEntry* A, IVfsEntry* B) const
{
  return GetRules().UseCaseSensitiveComparison() && !(Node && GetFlag(Node, dirFlagInexact)) && A->Name() != B->Name();
}

// The rules are ranked and the first that applies decides. With a higher version on the left (v >
// 0) but an older timestamp (t < 0), the result is dcsLeftChanged, because versions are tested
// before times. Attributes, ownership, content, size and name case have no direction, so they can
// only give dcsConflict.
TDirCompareStatus TDirTree::CalcDirCompareStatus(PVtNode Node, IVfsEntry* A, IVfsEntry* B,
                                                 TFileCompareStatus ContentStatus) const
{
  if (!A) return B ? dcsRightAdded : dcsNone;
  if (!B) return dcsLeftAdded;
  const TDirRules& rules = GetRules();
  // Two links are judged by target, name case and plain timestamps, and return before any content,
  // size or attribute rule. A link paired with another entry type goes through the ordinary rules.
  if (A->EntryType() == etLink && B->EntryType() == etLink) {
    if (A->LinkPath() == B->LinkPath()) return NamesDifferInCase(Node, A, B) ? dcsConflict : dcsSame;
    if (rules.UseTimestampComparison()) {
      const int t = CompareVtTimestamps(A->LastModified(), B->LastModified(), {}, 0);
      if (t < 0) return dcsRightChanged;
      if (t > 0) return dcsLeftChanged;
    }
    return dcsConflict;
  }
  int v = 0;
  if (rules.UseVersionComparison()) {
    TVfsVersion va = NIL_VERSION, vb = NIL_VERSION;
    const TVfsGetAttribute ga = A->GetExeVersion(va), gb = B->GetExeVersion(vb);
    // One version still to be read leaves the pair undecided, even when a content result is
    // already stored.
    if (ga == gaNotAvailable || gb == gaNotAvailable) return dcsUnknown;
    v = CompareVersion(va, vb);
  }
  const int t = rules.UseTimestampComparison() ? CompareTimestamps(A, B) : 0;
  TDirCompareStatus result;
  // Equal content outranks version and time differences only with ContentCompareOverrides; ignored
  // insignificant differences do so without that rule.
  if ((rules.ContentCompareOverrides() && (ContentStatus == fcsBinaryNoMod || ContentStatus == fcsNoMod)) ||
      (ContentStatus == fcsInsigMod && GetState().InsigIgnored())) {
    result = dcsSame;
  } else if (v < 0) {
    result = dcsRightChanged;
  } else if (v > 0) {
    result = dcsLeftChanged;
  } else if (t < 0) {
    result = dcsRightChanged;
  } else if (t > 0) {
    // The set product keeps just the attributes named by the rules, so a difference in another
    // attribute does not count, and an empty rule set makes this test pass over.
    result = dcsLeftChanged;
  } else if (DosFlagsToAttrs(static_cast<std::uint32_t>(A->DosAttr())) * rules.DOSAttrs() !=
             DosFlagsToAttrs(static_cast<std::uint32_t>(B->DosAttr())) * rules.DOSAttrs()) {
    result = dcsConflict;
  } else if (rules.UseGroupComparison() && !SameUnixGroup(A->UnixGroup(), B->UnixGroup())) {
    result = dcsConflict;
  } else if (rules.UseOwnerComparison() && !SameUnixOwner(A->UnixOwner(), B->UnixOwner())) {
    // The mask compares the nine permission bits: 0100644 and 0644 both give 0644 and match, while
    // 0664 differs. Both stores must have Unix attributes, else the mode is not held against the
    // pair.
    result = dcsConflict;
  } else if (rules.UsePermissionsComparison() && (A->UnixMode() & 0777) != (B->UnixMode() & 0777) &&
             VfsStoreFeatures(A).Contains(vrfUnixAttrs) && VfsStoreFeatures(B).Contains(vrfUnixAttrs)) {
    result = dcsConflict;
  } else if (ContentStatus == fcsBinaryMod || ContentStatus == fcsInsigMod || ContentStatus == fcsSigMod) {
    result = dcsConflict;
  } else if (rules.UseSizeComparison() && A->Size() != B->Size()) {
    result = dcsConflict;
  } else if (NamesDifferInCase(Node, A, B)) {
    result = dcsConflict;
  } else {
    result = dcsSame;
  }
  // A missing content result overrides even a direction found by version or time. The one result
  // that stands is dcsSame when the rules skip content comparison for such pairs.
  if (ContentStatus == fcsUnknownMod && rules.UseContentComparison() &&
      !(result == dcsSame && rules.ContentCompareSkipSameValid()))
    result = dcsUnknown;
  return result;
}

// ---------------------------------------------------------------------------
// Rows

TDirCompareStatus TDirTree::CalcMergeStatus(PVtNode Node) const
{
  const bool sync = FSession.Verb() == verbSync;
  TDirCompareStatus s1 = CalcDirCompareStatus(Node, GetEntry(Node, dsLeft), GetEntry(Node, dsCenter),
                                              GetContentCompareStatus(Node, fsLeft));
  // The centre is the base of the merge, so a difference between it and the left counts as the
  // left's change, even when the centre is newer. The second pair is folded the same way onto the
  // right, which leaves fewer combinations to decide below.
  if (s1 == dcsRightChanged || s1 == dcsConflict) s1 = dcsLeftChanged;
  // In a sync session the right side is compared with the output instead of the centre.
  TDirCompareStatus s2 =
      sync ? CalcDirCompareStatus(Node, GetEntry(Node, dsOutput), GetEntry(Node, dsRight),
                                  GetContentCompareStatus(Node, fsRight))
           : CalcDirCompareStatus(Node, GetEntry(Node, dsCenter), GetEntry(Node, dsRight),
                                  GetContentCompareStatus(Node, fsRight));
  if (s2 == dcsLeftChanged || s2 == dcsConflict) s2 = dcsRightChanged;
  const bool sameDiff = !sync && !GetState().SameModIgnored();
  if (s1 == dcsNone && s2 == dcsNone) return dcsNone;
  if (s1 == dcsUnknown || s2 == dcsUnknown) return dcsUnknown;
  // Here dcsRightAdded means that the centre exists and the left does not: the left deleted it. If
  // the right still equals the centre this is dcsLeftDeleted; if the right is gone too, both made
  // the same deletion; if the right changed, deletion and change conflict.
  if (s1 == dcsRightAdded) {
    if (s2 == dcsSame) return dcsLeftDeleted;
    if (s2 == dcsLeftAdded) return sameDiff ? dcsSameDiff : dcsSame;
    return dcsConflict;
  }
  // The mirror case: the right entry is gone, which is a plain deletion only if the left did not
  // change.
  if (s2 == dcsLeftAdded) return s1 == dcsSame ? dcsRightDeleted : dcsConflict;
  if (s1 == dcsNone || s1 == dcsSame) return s2;
  if (s2 == dcsNone || s2 == dcsSame) return s1;
  // Both sides differ from their base, so left and right are now compared directly: equal entries
  // mean the same change was made twice.
  const TFileCompareStatus across = GetContentCompareStatus(Node, fsCenter);
  if (CalcDirCompareStatus(Node, GetEntry(Node, dsLeft), GetEntry(Node, dsRight), across) == dcsSame)
    return sameDiff ? dcsSameDiff : dcsSame;
  // Mergeable needs a known left-right content result as well as no conflicts; a zero count alone
  // could just mean that nothing was compared yet.
  if (!sync && across != fcsUnknownMod && GetConflictCount(Node) == 0) return dcsMergeable;
  return dcsConflict;
}

void TDirTree::UpdateFileCompareStatus(PVtNode Node)
{
  // The order is a precedence: filtered rows have no status, a flagged content search hides the
  // comparison result, and a merged row stays dcsSame whatever its entries would give.
  TDirCompareStatus status;
  if (IsCompletelyFileFiltered(Node))
    status = dcsNone;
  else if (GetFlag(Node, dirFlagContentSearch))
    status = dcsUnknown;
  else if (GetFlag(Node, dirFlagMerged))
    status = dcsSame;
  else if (!FHasCenter)
    status = CalcDirCompareStatus(Node, GetEntry(Node, dsLeft), GetEntry(Node, dsRight),
                                  GetContentCompareStatus(Node, fsCenter));
  else
    status = CalcMergeStatus(Node);
  SetStatus(Node, status);
}

// Unlike a file, a folder holds a set of statuses, gathered from the counts that
// UpdateCompareStatus keeps for the rows beneath it. An empty set means it has nothing to show,
// for instance when no side is included.
void TDirTree::UpdateFolderCompareStatus(PVtNode Node)
{
  auto included = [this, Node](TDirSide Side) {
    return GetExplInclude(Node, Side) || GetImplInclude(Node, Side);
  };
  const bool built = GetFlag(Node, dirFlagBuilt);
  TDirCompareStatusSet result;
  if (!included(dsLeft) && !included(dsRight) && !(FHasCenter && included(dsCenter))) {
    result = {};
  } else if (IsOrphan(Node)) {
    const bool left = GetExists2(Node, dsLeft);
    const bool right = GetExists2(Node, dsRight);
    if (left || right) {
      const TDirSide side = left ? dsLeft : dsRight;
      const TDirCompareStatus added = left ? dcsLeftAdded : dcsRightAdded;
      const TDirCompareStatus unbuilt = left ? dcsLeftUnbuiltAdded : dcsRightUnbuiltAdded;
      if (GetCompareStructure() && GetExplInclude(Node, side)) {
        result = {added};
      } else {
        // An orphan folder starts as unbuilt. Once built, the counts decide: an added row beneath
        // makes it added, remaining unbuilt rows keep it unbuilt, and neither empties the set.
        result = {unbuilt};
        if (built) {
          if (GetStatusCounts(Node, added) > 0)
            result = {added};
          else if (GetStatusCounts(Node, unbuilt) <= 0)
            result = {};
        }
      }
    }
  } else if (built) {
    // The loop relies on the statuses from dcsUnknown to dcsConflict, and on to dcsMergeable with
    // a centre, being numbered in sequence.
    const int last = FHasCenter ? dcsMergeable : dcsConflict;
    for (int status = dcsUnknown; status <= last; ++status)
      if (GetStatusCounts(Node, static_cast<TDirCompareStatus>(status)) > 0)
        result.Include(static_cast<TDirCompareStatus>(status));
    // With structure compared, an explicitly included folder pair counts as the same even if
    // nothing beneath it has a status.
    if (result.Empty() && GetCompareStructure() && (GetExplInclude(Node, dsLeft) || GetExplInclude(Node, dsRight)))
      result = {dcsSame};
  } else {
    result = {dcsUnknown};
  }
  SetStatusSet(Node, result);
}

void TDirTree::UpdateCompareStatus(PVtNode Node, TDirUpdateCompareOptions Options)
{
  // The old set and filter state must be read before FilterCompare and the update change them; the
  // differences drive the ancestors' counts, the job queues and the repaint.
  const TDirCompareStatusSet old = GetCurrentStatusSet(Node);
  const bool wasFiltered = IsCompletelyFileFiltered(Node);
  if (Node != Root()) FilterCompare(Node);
  if (GetIsFolder(Node))
    UpdateFolderCompareStatus(Node);
  else
    UpdateFileCompareStatus(Node);
  const TDirCompareStatusSet now = GetCurrentStatusSet(Node);
  const bool isFiltered = IsCompletelyFileFiltered(Node);

  bool cleared = false;
  if (GetDisplayFilterSuppressed(Node) &&
      ((isFiltered && !wasFiltered) || (IsLeaf(Node) && Options.Contains(ucoClearDisplayFiltersSuppressed)))) {
    if (IsLeaf(Node))
      SetDisplayFilterSuppressed(Node, false);
    else
      ClearAllDisplayFilterSuppressed(Node);
    // Remembered so that the ancestors are brought up to date even if the row's status set did not
    // change.
    cleared = true;
  }

  if (old != now) {
    // Ancestors get the difference instead of a recount: a row going from {dcsUnknown} to
    // {dcsSame} takes one off each ancestor's unknown count and adds one to its same count. Folder
    // rows are counted like files.
    for (PVtNode p = Parent(Node); p; p = Parent(p)) {
      for (int status = dcsUnknown; status < DirCompareStatusCount; ++status) {
        const TDirCompareStatus s = static_cast<TDirCompareStatus>(status);
        if (old.Contains(s) && !now.Contains(s)) SetStatusCounts(p, s, GetStatusCounts(p, s) - 1);
        if (now.Contains(s) && !old.Contains(s)) SetStatusCounts(p, s, GetStatusCounts(p, s) + 1);
      }
      // Tested after the counts were changed, so the first unbuilt ancestor is still adjusted and
      // those above it are not.
      if (!GetFlag(p, dirFlagBuilt)) break;
    }
    // Deferring skips just the ancestors' status sets; their counts are already right, so the
    // caller can refresh each parent once for many rows.
    if (!Options.Contains(ucoDeferAncestors)) UpdateAncestorCompareStatus(Node);
  } else if (cleared && !Options.Contains(ucoDeferAncestors)) {
    UpdateAncestorCompareStatus(Node);
  }

  PVtNode parent = Parent(Node);
  if (Node == Root() || !parent || !GetFlag(parent, dirFlagBuilt)) return;
  const bool filterChanged = isFiltered != wasFiltered;
  if (filterChanged) {
    // A row that becomes filtered gives up its queued content work, and one that comes back is
    // queued again.
    if (isFiltered) {
      FWork->CancelContentComparisons(Node);
      FWork->CancelContentSearches(Node);
    } else {
      FWork->QueueContentComparisons(Node, false);
      FWork->QueueContentSearches(Node);
    }
  }
  // A set that holds dcsUnknown before and after counts as unchanged, so {dcsUnknown} becoming
  // {dcsUnknown, dcsSame} causes no repaint, though the counts above have moved.
  // ucoForceInvalidate or a filter change repaints regardless.
  const bool unchanged = (old.Contains(dcsUnknown) && now.Contains(dcsUnknown)) || old == now;
  if (!(unchanged && !Options.Contains(ucoForceInvalidate) && !filterChanged)) {
    SetVisible(Node, NodeCanShow(Node));
    NodeChanged(Node);
  }
}

void TDirTree::UpdateAncestorCompareStatus(PVtNode Node)
{
  PVtNode parent = Parent(Node);
  if (!parent || !GetFlag(parent, dirFlagBuilt)) return;
  // The recursion refreshes the topmost ancestors first. If the parent's own set then changes,
  // UpdateCompareStatus adjusts the counts above it and starts another walk up from there.
  UpdateAncestorCompareStatus(parent);
  UpdateCompareStatus(parent);
  // UpdateCompareStatus leaves visibility alone for a row it sees as unchanged, so it is set here
  // in any case.
  if (parent != Root()) SetVisible(parent, NodeCanShow(parent));
}

void TDirTree::UpdateTreeCompareStatus(PVtNode Node)
{
  // nullptr stands for the root. The start row is not updated directly; it follows through the
  // roll-up from its children.
  PVtNode node = Node ? Node : Root();
  for (int i = 0; i < ChildCount(node); ++i) {
    PVtNode child = Child(node, i);
    UpdateCompareStatus(child);
    if (GetIsFolder(child)) UpdateTreeCompareStatus(child);
  }
}

void TDirTree::SwitchArchiveToFolder(PVtNode Node)
{
  // The file's single status becomes the folder's set. dcsNone is taken out because a folder
  // expresses it as an empty set, and the content results of the former file are reset for all
  // three pairs.
  TDirCompareStatusSet set{GetStatus(Node)};
  SetStatusSet(Node, set.Exclude(dcsNone));
  for (TFileInSide pair : {fsLeft, fsRight, fsCenter}) SetContentCompareStatus(Node, pair, fcsUnknownMod);
}

void TDirTree::FilterCompare(PVtNode Node)
{
  if (TDirFilters* filters = GetFilters()) filters->FilterCompare(*this, Node);
}

// ---------------------------------------------------------------------------
// Merge actions

TDirMergeAction TDirTree::GetMergeAction(PVtNode Node) const
{
  // A stored action wins; otherwise the action is derived from the current status at each call and
  // not stored.
  const TDirMergeAction stored = GetStoredMergeAction(Node);
  if (stored != dmaUnknown) return stored;
  const TMergeSide merge = FSession.MergeSide();
  switch (GetStatus(Node)) {
    case dcsSame:
      if (!FHasOutput || GetExists2(Node, dsOutput)) return dmaNone;
      return GetFlag(Node, dirFlagMerged) ? dmaNone : dmaTakeCenter;
    case dcsLeftChanged:
    case dcsLeftAdded:
    // A change already on the side being merged into needs no copying.
    case dcsLeftUnbuiltAdded: return merge == msLeft ? dmaNone : dmaTakeLeft;
    case dcsRightChanged:
    case dcsRightAdded:
    case dcsRightUnbuiltAdded: return merge == msRight ? dmaNone : dmaTakeRight;
    case dcsConflict: return dmaManualMerge;
    case dcsLeftDeleted:
    // Deletion is needed only while the merge target still has the entry.
    case dcsRightDeleted: return GetExists2(Node, MergeToDirSide[merge]) ? dmaDelete : dmaNone;
    case dcsSameDiff:
      // Both sides made the same change, so the left can stand for both. Without a left entry the
      // shared change was a deletion, and a copy in the output has to go.
      if (merge != msOutput) return dmaNone;
      if (GetExists2(Node, dsLeft)) return dmaTakeLeft;
      return GetExists2(Node, dsOutput) ? dmaDelete : dmaNone;
    case dcsMergeable: return dmaAutoMerge;
    case dcsNone:
    case dcsUnknown: break;
  }
  return dmaUnknown;
}

void TDirTree::NodeMerged(PVtNode Node)
{
  // The stored action and the flag must be set before the update, which reads the flag to give
  // dcsSame. The repaint is forced because the status may already have been that.
  SetMergeAction(Node, dmaNone);
  SetFlag(Node, dirFlagMerged, true);
  UpdateCompareStatus(Node, {ucoForceInvalidate});
}

// ---------------------------------------------------------------------------
// Results of file sessions opened from the tree

void TDirTree::ChildMerged(TFileSession& Session)
{
  if (!FHasCenter || !Session.Supports(fsCenter)) return;
  // Filled by file side but read by folder side below, so both enums must number left, right and
  // centre alike.
  std::array<IVfsEntry*, 3> entries{Session.GetEntry(fsLeft), Session.GetEntry(fsRight), Session.GetEntry(fsCenter)};
  TDirSide side = dsLeft;
  IVfsEntry* search = nullptr;
  for (TDirSide s : {dsLeft, dsRight, dsCenter})
    if (entries[s]) {
      // The loop does not stop at the first hit, so the centre is preferred, then the right, then
      // the left.
      side = s;
      search = entries[s];
    }
  if (!search) return;
  // All three sides must match, absent ones included: a row with an entry the session lacks is not
  // taken as merged.
  PVtNode row = FindRowWithEntries(search, side, [this, &entries](PVtNode Row) {
    return GetEntry(Row, dsLeft) == entries[dsLeft] && GetEntry(Row, dsCenter) == entries[dsCenter] &&
           GetEntry(Row, dsRight) == entries[dsRight];
  });
  if (row) NodeMerged(row);
}

void TDirTree::UpdateContentCompareForFiles(TFileSession& Session)
{
  if (!DirStatusSessionHasResult(Session)) return;
  const bool sessionCenter = Session.Supports(fsCenter);
  // A three-way result has no place in a tree without a centre. The reverse is allowed: a two-way
  // session in a three-way tree updates just the left-right pair.
  if (sessionCenter && !FHasCenter) return;
  const bool threeWay = FHasCenter && sessionCenter;
  std::array<IVfsEntry*, 3> entries{};
  for (TFileSide side : {fsLeft, fsRight, fsCenter})
    if (Session.Supports(side)) {
      entries[side] = Session.GetEntry(side);
      if (entries[side] && !entries[side]->IsContentAvailable()) return;
    }
  // The row is looked up by the centre in a three-way comparison that has one, else by the left;
  // with neither, the result is dropped.
  IVfsEntry* search = threeWay && entries[fsCenter] ? entries[fsCenter] : entries[fsLeft];
  const TDirSide searchSide = threeWay && entries[fsCenter] ? dsCenter : dsLeft;
  if (!search) return;
  PVtNode row = FindRowWithEntries(search, searchSide, [this, &entries, threeWay](PVtNode Row) {
    return GetEntry(Row, dsLeft) == entries[fsLeft] && GetEntry(Row, dsRight) == entries[fsRight] &&
           (!threeWay || GetEntry(Row, dsCenter) == entries[fsCenter]);
  });
  if (!row || !GetIsFile(row)) return;

  bool changed = false;
  auto take = [this, row, &changed](TFileInSide Pair, TFileCompareStatus Value) {
    const TFileCompareStatus stored = GetContentCompareStatus(row, Pair);
    // fcsBinaryNoMod is kept when the session reports fcsNoMod, so a stored binary match is not
    // replaced by the other kind of match.
    if (Value == stored || (stored == fcsBinaryNoMod && Value == fcsNoMod)) return;
    SetContentCompareStatus(row, Pair, Value);
    changed = true;
  };
  const bool left = GetExists2(row, dsLeft), right = GetExists2(row, dsRight);
  if (threeWay) {
    const TFileCompareInfo& info = Session.GetCompareInfo()[0];
    if (GetConflictCount(row) != info.ConflictCount) {
      SetConflictCount(row, info.ConflictCount);
      changed = true;
    }
    // A pair's result is taken only if both its entries exist in the row.
    if (GetExists2(row, dsCenter)) {
      if (left) take(fsLeft, info.Status[fsLeft]);
      if (right) take(fsRight, info.Status[fsRight]);
    }
    if (left && right) take(fsCenter, info.Status[fsCenter]);
  } else if (left && right) {
    take(fsCenter, Session.GetCompareStatus2());
  }
  if (!changed) return;
  // Set before the update, which recalculates visibility, so that the display filter is suppressed
  // for a row that was visible when its result came in.
  if (Visible(row) && !IsCompletelyFileFiltered(row)) SetDisplayFilterSuppressed(row, true);
  UpdateCompareStatus(row, {ucoForceInvalidate});
}
