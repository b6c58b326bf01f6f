/*
 * Pairs the sorted tag trees of a session's two sides into key rows and value rows, classifies
 * each pair, and answers queries about the resulting rows. Pending needs drive the work:
 * NeedsChangedEx drops outdated rows, then ProcessNeedsRun aligns, classifies or refreshes and
 * strikes off each need as it is done. Classification runs from the leaves up, so a key row holds
 * the union of its values and the root the union of its keys, from which the session's status is
 * made. The working steps send no repaints themselves; they leave Changed marks and a pending
 * range flag that ChangedAsNeeded later turns into notifications. The row queries reach names,
 * bytes and streams through the content nodes stored in each row.
 */
#include "DvTagMap.h"

#include "DvJobs.h"
#include "DvTagSession.h"
#include "VtFileFilters.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// Refresh looks for rows that have a kind from this set and none from TagSigKinds, since only
// their look depends on whether unimportant differences are ignored.
constexpr TFileMods TagInsigKinds{modInsigLeft, modInsigRight, modInsigDiff, modInsigSame};
// The mixed kinds, important on one side and unimportant on the other, belong here, so a row
// holding one does not count as merely unimportant.
constexpr TFileMods TagSigKinds{modSigLeft,           modSigRight,          modSigDiff, modSigLeftInsigRight,
                                modSigRightInsigLeft, modSigSame,           modSigSimilar};
// A signed 64-bit type, because std::min needs the same type as the stream sizes it is compared
// with.
constexpr std::int64_t TagStreamBlock = 65536;

// Key order, then value order: -1, 0 or 1 for A against B.
int TagCompareKeys(PTagConNode A, PTagConNode B)
{
  if (A->GetKeyTag() != B->GetKeyTag()) return A->GetKeyTag() < B->GetKeyTag() ? -1 : 1;
  if (A->GetKeyDup() != B->GetKeyDup()) return A->GetKeyDup() < B->GetKeyDup() ? -1 : 1;
  return 0;
}

// The order must be the one the contents sort their values by, as TagPairSorted merges on it. The
// identifier comes before the duplicate number, so repeats are matched only among values with the
// same tag and identifier.
int TagCompareVals(PTagConNode A, PTagConNode B)
{
  if (A->GetValTag() != B->GetValTag()) return A->GetValTag() < B->GetValTag() ? -1 : 1;
  if (const int c = TagCompareStr(A->GetId(), B->GetId()); c != 0) return c;
  if (A->GetValDup() != B->GetValDup()) return A->GetValDup() < B->GetValDup() ? -1 : 1;
  return 0;
}

// A whole decimal field within Min .. Max; false for anything else.
bool TagParseField(std::string_view Text, int Min, int Max, int& Value)
{
  if (Text.empty()) return false;
  // from_chars accepts a minus sign but no leading blank or plus sign, and reports a number too
  // large for int as an error.
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The end test rejects trailing characters: "12x" parses as 12 but stops one character early.
  return error == std::errc() && end == Text.data() + Text.size() && Value >= Min && Value <= Max;
}

std::string_view TagBytesView(const TVtBytes& Bytes)
{
  return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()};
}

}  // namespace

TTagMapTree::TTagMapTree(TTagSession& ASession)
    : FSession(ASession),
      FNeeds(TTagMapNeeds{TTagMapNeed::needMapItems, TTagMapNeed::needMapInfo, TTagMapNeed::needMapRefresh})
{
  // KeyData and ValData read the row data back as these two types, the first for the root and key
  // rows, the second for leaves.
  SetDataTypes<TTagMapData, TTagMapLeafData>();
}

TTagRules& TTagMapTree::GetRules() const { return FSession.GetRules(); }

TTagContent* TTagMapTree::Con(TFile2Side Side) const { return FSession.GetCon(Side); }

// ---------------------------------------------------------------------------
// Needs

void TTagMapTree::IncludeNeeds(TTagMapNeeds Value) { FNeeds = Needs() + Value; }

void TTagMapTree::NeedsChanged()
{
  // The needs are atomic, so an idle call returns here without taking the session's lock.
  if (!GetHasNeeds()) return;
  const std::scoped_lock lock(FSession.LockObject());
  NeedsChangedEx();
}

void TTagMapTree::NeedsChangedEx()
{
  const TTagMapNeeds needs = Needs();
  // Without rows there is no position worth storing, and an earlier stored one is left alone.
  if (needs.Contains(TTagMapNeed::needMapItems) && ChildCount(Root()) > 0) {
    // Must come before the rows are removed, since the position is taken from the tree as it
    // stands.
    FSession.StorePos();
    ClearChildren(Root());
    // A new alignment is attached while the root shows no rows, then
    // expanded by the completion.
    SetExpanded(Root(), false);
    // Also drops the root's references to both contents' root nodes; Align sets them again.
    KeyData(Root()) = {};
  }
  if (needs.Contains(TTagMapNeed::needMapInfo))
    for (TFileCompareInfo& info : FSession.GetCompareInfo()) info = {};
}

// The steps run in a fixed order because each builds on the one before: classification needs
// aligned rows, and a refresh reads the classified modifications. A need is removed only after its
// step returns, so an exception leaves it pending.
void TTagMapTree::ProcessNeedsRun(void* /*Sender*/, TJob* Job)
{
  // A side that could not be read leaves the work for the next run.
  for (TFile2Side side : {fsLeft, fsRight})
    if (const TTagContent* con = Con(side); con && !con->ErrorMsg().empty()) return;
  if (Needs().Contains(TTagMapNeed::needMapItems)) {
    Align();
    FJustAligned = true;
    // A pending refresh is dropped too, because rows just created have no outdated look to
    // repaint.
    FNeeds = Needs() - TTagMapNeeds{TTagMapNeed::needMapItems, TTagMapNeed::needMapRefresh};
  }
  if (Needs().Contains(TTagMapNeed::needMapInfo)) {
    Classify();
    UpdateCompareInfo();
    FSession.ProcessCompareInfo(Job ? Job->Context() : nullptr);
    FNeeds = Needs() - TTagMapNeeds{TTagMapNeed::needMapInfo};
  }
  if (Needs().Contains(TTagMapNeed::needMapRefresh)) {
    Refresh();
    FNeeds = Needs() - TTagMapNeeds{TTagMapNeed::needMapRefresh};
  }
}

void TTagMapTree::UpdateCompareInfo()
{
  // Reads what Classify stored in the root, so it has to run after it.
  FSession.SetCompareStatus2(FileModsToCompareStatus(KeyData(Root()).Mods));
}

// ---------------------------------------------------------------------------
// Alignment

namespace {

// Walks two sorted lists of tag nodes (keys, or the values of a key) in step
// and hands each row its pair: a node of each side that compare equal, or
// one side's node alone.
template <class TPair>
void TagPairSorted(PTagConNode Left, PTagConNode Right, bool Vals, TPair Pair)
{
  // A missing side counts as an empty list, so every node of the other side gets a row of its own.
  const int leftCount = !Left ? 0 : Vals ? Left->GetValCount() : Left->GetKeyCount();
  const int rightCount = !Right ? 0 : Vals ? Right->GetValCount() : Right->GetKeyCount();
  int l = 0, r = 0;
  while (l < leftCount || r < rightCount) {
    PTagConNode a = l < leftCount ? (Vals ? Left->GetVals(l) : Left->GetKeys(l)) : nullptr;
    PTagConNode b = r < rightCount ? (Vals ? Right->GetVals(r) : Right->GetKeys(r)) : nullptr;
    // An exhausted side lets the other one advance. The loop condition rules out both being
    // exhausted, so each turn consumes at least one node and the loop ends.
    const int c = !a ? 1 : !b ? -1 : Vals ? TagCompareVals(a, b) : TagCompareKeys(a, b);
    if (c <= 0) ++l;
    if (c >= 0) ++r;
    // Left keys 1, 3 and right keys 2, 3 give the pairs (1, none), (none, 2) and (3, 3). This
    // holds only while both lists are sorted by the comparison used here.
    Pair(c <= 0 ? a : nullptr, c >= 0 ? b : nullptr);
  }
}

}  // namespace

// Builds all rows detached from the tree and attaches them in one step at the end, so the
// session's lock is held only for the attachment and not for the pairing.
void TTagMapTree::Align()
{
  TTagMapData& rootData = KeyData(Root());
  for (TFile2Side side : {fsLeft, fsRight}) {
    TTagContent* con = Con(side);
    rootData.Nodes[side] = con ? con->Root() : nullptr;
  }
  TVtNodeDynArray rows;
  TagPairSorted(rootData.Nodes[fsLeft], rootData.Nodes[fsRight], false, [&](PTagConNode A, PTagConNode B) {
    PVtNode row = CreateNode(false);
    TTagMapData& data = KeyData(row);
    data.Nodes[fsLeft] = A;
    data.Nodes[fsRight] = B;
    rows.push_back(row);
    // The value rows are attached to their key row while that row is still outside the tree, so
    // the root receives complete groups.
    AlignVals(row);
  });
  const std::scoped_lock lock(FSession.LockObject());
  // Taken before the call, because the order in which arguments are evaluated is unspecified and
  // the move may empty the list first.
  const int count = static_cast<int>(rows.size());
  InitChild(Root(), std::move(rows), count);
}

void TTagMapTree::AlignVals(PVtNode KeyRow)
{
  const TTagMapData& key = KeyData(KeyRow);
  TVtNodeDynArray rows;
  // For a key that only one side has, the other node is null and all its values become one-sided
  // rows.
  TagPairSorted(key.Nodes[fsLeft], key.Nodes[fsRight], true, [&](PTagConNode A, PTagConNode B) {
    PVtNode row = CreateNode(true);
    TTagMapLeafData& data = ValData(row);
    data.Nodes[fsLeft] = A;
    data.Nodes[fsRight] = B;
    rows.push_back(row);
  });
  const int count = static_cast<int>(rows.size());
  InitChild(KeyRow, std::move(rows), count);
}

// ---------------------------------------------------------------------------
// Classification

bool TTagMapTree::StreamsEqual(TStream& A, TStream& B)
{
  // Both streams are read from the start whatever their position, and are left wherever the
  // comparison stopped; callers that need the position must restore it.
  A.SetPosition(0);
  B.SetPosition(0);
  const std::int64_t size = A.Size();
  if (size != B.Size()) return false;
  // Streams shorter than a block get buffers of their own size. Two empty streams skip the loop
  // and count as equal.
  std::vector<char> a(static_cast<std::size_t>(std::min(size, TagStreamBlock)));
  std::vector<char> b(a.size());
  for (std::int64_t left = size; left > 0;) {
    // A size of 150000 is read as 65536, 65536 and 18928 bytes.
    const std::int64_t n = std::min(left, TagStreamBlock);
    // Less than the size promised is a read error, never a shorter equal.
    A.ReadBuffer(a.data(), n);
    B.ReadBuffer(b.data(), n);
    if (std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return false;
    left -= n;
  }
  return true;
}

// Starts from an important difference, which is what a one-sided row keeps, and lowers it where
// the contents or the rules allow.
TFileDiff TTagMapTree::UpdateDiffs(PVtNode Node) const
{
  const TTagMapLeafData& data = ValData(Node);
  const PTagConNode left = data.Nodes[fsLeft];
  const PTagConNode right = data.Nodes[fsRight];
  TFileDiff diff = diffSig;
  if (left && right) {
    TTagContent* leftCon = Con(fsLeft);
    TTagContent* rightCon = Con(fsRight);
    TStream* a = leftCon ? leftCon->NodeStream(left) : nullptr;
    TStream* b = rightCon ? rightCon->NodeStream(right) : nullptr;
    // Streams are compared only if both sides serve one; otherwise the values go through their
    // bytes and text.
    if (a && b) {
      diff = StreamsEqual(*a, *b) ? diffNo : diffSig;
    } else {
      TVtBytes bytes1, bytes2;
      std::string text1, text2;
      left->GetData().AssignTo(bytes1, text1);
      right->GetData().AssignTo(bytes2, text2);
      // Differing raw bytes settle the matter before any text is looked at. With equal bytes, "Foo
      // Bar" against "foobar" is only an unimportant difference, even for an important tag.
      if (bytes1 != bytes2) diff = diffSig;
      else if (text1 == text2) diff = diffNo;
      else if (VtAnsiSameText(VtStripWhitespace(text1), VtStripWhitespace(text2))) diff = diffInsig;
    }
  }
  // The rules can only lower a difference: equal values stay equal, and a difference in white
  // space or case stays unimportant.
  if (diff == diffSig && !GetIsSig(Node)) diff = diffInsig;
  return diff;
}

void TTagMapTree::Classify()
{
  // Stays empty when there are no rows, and the root then gets an empty set.
  TFileMods all;
  for (int k = 0; k < ChildCount(Root()); ++k) {
    PVtNode keyRow = Child(Root(), k);
    TFileMods mods;
    for (int v = 0; v < ChildCount(keyRow); ++v) {
      PVtNode valRow = Child(keyRow, v);
      TTagMapLeafData& data = ValData(valRow);
      // The two flags tell the cases apart: true, true for a pair, true, false for left only and
      // false, false for right only.
      const TFileMod mod =
          FileDiffToMod(UpdateDiffs(valRow), data.Nodes[fsLeft] != nullptr,
                        data.Nodes[fsLeft] != nullptr && data.Nodes[fsRight] != nullptr);
      // Only a real change marks the row, so running the classification again over unchanged
      // values causes no repaint.
      if (mod != data.Mod) {
        data.Mod = mod;
        NodeChangedEx(valRow);
      }
      mods.Include(mod);
    }
    TTagMapData& key = KeyData(keyRow);
    if (mods != key.Mods) {
      key.Mods = mods;
      NodeChangedEx(keyRow);
    }
    all = all + mods;
  }
  KeyData(Root()).Mods = all;
}

void TTagMapTree::Refresh()
{
  for (PVtNode node = Next(false, nullptr); node && node != Root(); node = Next(false, node)) {
    // Taken without ignoring anything, so the choice of rows does not depend on the current
    // setting, which is just what has changed.
    const TFileMods mods = GetMods(node, false);
    if (!(mods * TagInsigKinds).Empty() && (mods * TagSigKinds).Empty()) NodeChangedEx(node);
  }
  // Only noted here; ChangedAsNeeded sends the notification.
  if (VisibleCount() > 0) FRangePending = true;
}

// ---------------------------------------------------------------------------
// Repainting

void TTagMapTree::NodeChangedEx(PVtNode Node)
{
  // A row that is not visible gets no mark, as there is nothing on screen to repaint.
  if (Node == Root() || !Visible(Node)) return;
  if (IsLeaf(Node)) ValData(Node).Changed = true;
  else KeyData(Node).Changed = true;
}

void TTagMapTree::ChangedAsNeeded(PVtNode Node)
{
  for (int i = 0; i < ChildCount(Node); ++i) {
    PVtNode child = Child(Node, i);
    bool& changed = IsLeaf(child) ? ValData(child).Changed : KeyData(child).Changed;
    if (changed) {
      // Cleared before the notification, so a mark set again while it runs is kept for the next
      // pass.
      changed = false;
      NodeChanged(child);
    }
    ChangedAsNeeded(child);
  }
  // The root test comes first, so the recursive calls for inner rows do not use up the flag. The
  // exchange takes the request once, even if no row is visible; with 12 visible rows the range is
  // 0 to 11.
  if (Node == Root() && FRangePending.exchange(false) && VisibleCount() > 0)
    OnRangeChanged.Notify(this, 0, VisibleCount() - 1);
}

void TTagMapTree::Updating(bool Starting)
{
  TVtMapTree::Updating(Starting);
  FSession.Updating(Starting);
}

// ---------------------------------------------------------------------------
// Row queries

PTagConNode TTagMapTree::GetConNode(PVtNode Node, TFile2Side Side) const
{
  // The row arrays have two entries, so any side beyond fsRight must be turned away before it is
  // used as an index.
  if (!Node || Side > fsRight) return nullptr;
  return IsLeaf(Node) ? ValData(Node).Nodes[Side] : KeyData(Node).Nodes[Side];
}

bool TTagMapTree::GetExists(PVtNode Node, TVtSide Side) const
{
  // The range is checked on the plain number, before the cast to the two-sided type.
  return Side >= 0 && Side <= fsRight && GetExists2(Node, static_cast<TFile2Side>(Side));
}

TFileMods TTagMapTree::GetMods(PVtNode Node, bool Ignore) const
{
  // A leaf always yields a set of exactly one element, possibly {modNo}, which is the form
  // NextDiffItem compares against.
  const TFileMods mods = IsLeaf(Node) ? TFileMods{ValData(Node).Mod} : KeyData(Node).Mods;
  return Ignore ? FileInsigIgnoredMods(mods) : mods;
}

TFileMods TTagMapTree::GetMods2(PVtNode Node) const { return GetMods(Node, FSession.State().InsigIgnored()); }

TFileStat TTagMapTree::GetStat(PVtNode Node, bool Ignore) const
{
  // Key rows have no single modification, so they report the state of modNo whatever their values
  // are.
  return FileModToStat(IsLeaf(Node) ? ValData(Node).Mod : modNo, Ignore, false);
}

TFileStat TTagMapTree::GetStat2(PVtNode Node) const { return GetStat(Node, FSession.State().InsigIgnored()); }

TFileShowConditions TTagMapTree::GetShowConditions(PVtNode Node, bool Ignore) const
{
  return FileModsToShowConditions(GetMods(Node, Ignore));
}

bool TTagMapTree::NodeCanShow(PVtNode Node) const
{
  // One shared condition is enough: a key row stays while any kind among its values passes the
  // filter.
  return !(GetShowConditions(Node, FSession.State().InsigIgnored()) * FSession.GetState().DisplayFilter()).Empty();
}

PVtNode TTagMapTree::NextDiffItem(bool Forward, PVtNode Node)
{
  for (PVtNode node = NextVisible(Forward, Node); node; node = NextVisible(Forward, node)) {
    // An expanded key row is passed over because its differing values are visited themselves; a
    // collapsed one stands for them.
    if (!IsLeaf(node) && Expanded(node)) continue;
    // A key row with {modNo} plus another kind is still a stop. Unimportant differences count as
    // well, even while they are ignored.
    if (GetMods(node, false) == TFileMods{modNo}) continue;
    return node;
  }
  return nullptr;
}

bool TTagMapTree::GetIsSig(PVtNode Node) const
{
  const TTagRules& rules = GetRules();
  // A negative highest key means that there is no table to ask.
  if (rules.KeyHigh() < 0) return true;
  // Either side will do, because paired nodes compared equal and so have the same key and value
  // tags.
  PTagConNode node = GetConNode(Node, fsLeft);
  if (!node) node = GetConNode(Node, fsRight);
  if (!node) return true;
  return rules.GetSigs(node->GetKeyTag(), node->GetValTag());
}

// Changes the rules' entry for the tag pair, not the row, so it applies to every row with the same
// tags. The stored modifications stay as they are until Classify runs again.
void TTagMapTree::SetIsSig(PVtNode Node, bool Value)
{
  PTagConNode node = GetConNode(Node, fsLeft);
  if (!node) node = GetConNode(Node, fsRight);
  if (node) GetRules().SetSigs(node->GetKeyTag(), node->GetValTag(), Value);
}

std::string TTagMapTree::GetIsSigName(PVtNode Node) const
{
  PTagConNode node = GetConNode(Node, fsLeft);
  if (!node) node = GetConNode(Node, fsRight);
  return node ? GetRules().Names(node->GetKeyTag(), node->GetValTag()) : std::string();
}

std::string TTagMapTree::GetNames(PVtNode Node, TFile2Side Side) const
{
  const PTagConNode node = GetConNode(Node, Side);
  return node ? GetRules().Names(node->GetKeyTag(), node->GetValTag(), node->GetId()) : std::string();
}

std::string TTagMapTree::GetStr(PVtNode Node, TFile2Side Side) const
{
  const PTagConNode node = GetConNode(Node, Side);
  return node ? node->GetStr() : std::string();
}

// NodeOf reads this text back, so field order and separators must match there. The identifier
// comes last because it is the only field that is not a number.
std::string TTagMapTree::GetConLongNames(PVtNode Node, TFile2Side Side) const
{
  const PTagConNode node = GetConNode(Node, Side);
  if (!node) return {};
  return std::to_string(node->GetKeyTag()) + ";" + std::to_string(node->GetKeyDup()) + ";" +
         std::to_string(node->GetValTag()) + ";" + std::to_string(node->GetValDup()) + ";" + node->GetId();
}

PVtNode TTagMapTree::NodeOf(TFile2Side Side, const std::string& LongName) const
{
  std::string_view rest = LongName;
  int fields[4] = {};
  // The two value fields may be -1, which stands for a key row; the key fields may not.
  static constexpr int mins[4] = {0, 0, -1, -1};
  static constexpr int maxs[4] = {255, 255, 255, INT_MAX};
  for (int i = 0; i < 4; ++i) {
    const std::size_t end = rest.find(';');
    // Each of the four numbers needs its closing semicolon, so '3;0;-1;-1;' names a key row but
    // the same text without the last semicolon is rejected.
    if (end == std::string_view::npos || !TagParseField(rest.substr(0, end), mins[i], maxs[i], fields[i]))
      return nullptr;
    rest.remove_prefix(end + 1);
  }
  // A key row has no value numbers; a value row both.
  if ((fields[2] < 0) != (fields[3] < 0)) return nullptr;
  const std::string id(rest.substr(0, rest.find(';')));
  return NodeOfEx(Side, fields[0], fields[1], fields[2], fields[3], id);
}

PVtNode TTagMapTree::NodeOfEx(TFile2Side Side, int KeyTag, int KeyDup, int ValTag, std::int32_t ValDup,
                              const std::string& Id) const
{
  for (int k = 0; k < ChildCount(Root()); ++k) {
    PVtNode keyRow = Child(Root(), k);
    const PTagConNode key = GetConNode(keyRow, Side);
    if (!key || key->GetKeyTag() != KeyTag || key->GetKeyDup() != KeyDup) continue;
    // For a key row the duplicate number and the identifier of the value are not looked at.
    if (ValTag < 0) return keyRow;
    for (int v = 0; v < ChildCount(keyRow); ++v) {
      PVtNode valRow = Child(keyRow, v);
      const PTagConNode val = GetConNode(valRow, Side);
      if (val && val->GetValTag() == ValTag && val->GetValDup() == ValDup && val->GetId() == Id) return valRow;
    }
    // Key tag and duplicate number together name a single key on a side, so no later row can
    // match.
    return nullptr;
  }
  return nullptr;
}

TVtByteSet TTagMapTree::GetKeyTags() const
{
  TVtByteSet result;
  if (!FSession.ViewOwner()) {
    // The limit keeps the index within the byte range of the set, and a highest key of -1 leaves
    // the set empty.
    for (int k = 0; k <= std::min(GetRules().KeyHigh(), 255); ++k) result.set(static_cast<std::size_t>(k));
    return result;
  }
  for (int k = 0; k < ChildCount(Root()); ++k)
    for (TFile2Side side : {fsLeft, fsRight})
      if (const PTagConNode key = GetConNode(Child(Root(), k), side))
        result.set(static_cast<std::size_t>(key->GetKeyTag()));
  return result;
}

TVtByteSet TTagMapTree::GetValTags(int KeyTag) const
{
  TVtByteSet result;
  if (!FSession.ViewOwner()) {
    for (int v = 0; v <= std::min(GetRules().ValHigh(KeyTag), 255); ++v) result.set(static_cast<std::size_t>(v));
    return result;
  }
  // Does not stop at the first match, since a key tag can recur with another duplicate number; the
  // values of all such rows are united.
  for (int k = 0; k < ChildCount(Root()); ++k) {
    PVtNode keyRow = Child(Root(), k);
    PTagConNode key = GetConNode(keyRow, fsLeft);
    if (!key) key = GetConNode(keyRow, fsRight);
    if (!key || key->GetKeyTag() != KeyTag) continue;
    for (int v = 0; v < ChildCount(keyRow); ++v)
      for (TFile2Side side : {fsLeft, fsRight})
        if (const PTagConNode val = GetConNode(Child(keyRow, v), side))
          result.set(static_cast<std::size_t>(val->GetValTag()));
  }
  return result;
}

TVtBytes TTagMapTree::GetBytes(PVtNode Node, TFile2Side Side) const
{
  const PTagConNode node = GetConNode(Node, Side);
  if (!node) return {};
  const TTagData& data = node->GetData();
  // Kinds other than the two handled here, streamed values included, give an empty result.
  if (data.Kind == dkNone) return data.Bytes;
  if (data.Kind != dkStrEx) return {};
  TVtBytes bytes;
  std::string text;
  data.AssignTo(bytes, text);
  TVtBytes result = VtBytesOf("(" + text + ") ");
  result.insert(result.end(), bytes.begin(), bytes.end());
  return result;
}

bool TTagMapTree::GetHex(PVtNode Node, TFile2Side Side, TVtBytes& Bytes, TStream*& Stream, std::string& Caption) const
{
  const PTagConNode node = GetConNode(Node, Side);
  if (!node) return false;
  // Cleared only after the node is found, so the caller's variables stay untouched where the side
  // lacks the row.
  Bytes.clear();
  Stream = nullptr;
  const TTagData& data = node->GetData();
  if (data.Kind == dkNone) {
    Bytes = data.Bytes;
  } else if (data.Kind == dkSize) {
    // The stream still belongs to the content; the caller must not free it, and GetHexStream makes
    // a separate one for longer use.
    if (TTagContent* con = Con(Side)) Stream = con->NodeStream(node);
  } else if (data.Kind == dkStrEx) {
    std::string text;
    data.AssignTo(Bytes, text);
  }
  const TTagRules& rules = GetRules();
  // A value tag of -1 asks the rules for the name of the key itself.
  Caption = FSession.GetSpecs(Side) + "/" + rules.Names(node->GetKeyTag(), -1) + "/" +
            rules.Names(node->GetKeyTag(), node->GetValTag(), node->GetId());
  // The answer says whether a hex view is worthwhile, not whether there is data: 99 bytes give
  // false, yet Bytes and Caption are filled in.
  return Bytes.size() >= 100 || Stream;
}

std::unique_ptr<TStream> TTagMapTree::GetHexStream(PVtNode Node, TFile2Side Side, std::string& Caption) const
{
  TVtBytes bytes;
  TStream* stream = nullptr;
  if (!GetHex(Node, Side, bytes, stream, Caption)) return nullptr;
  // A second stream from the content is preferred, as it spares copying the whole value into
  // memory.
  if (stream)
    if (TTagContent* con = Con(Side))
      if (std::unique_ptr<TStream> own = con->NodeStreamOwn(GetConNode(Node, Side))) {
        own->SetPosition(0);
        return own;
      }
  auto copy = std::make_unique<TMemoryStream>();
  if (stream) {
    const std::int64_t position = stream->Position();
    // Set up before the position is moved, so the content's stream gets its old position back even
    // if the copy throws.
    const auto restore = VtOnScopeExit([stream, position] { stream->SetPosition(position); });
    stream->SetPosition(0);
    VtStreamCopy(*stream, *copy);
  } else if (!bytes.empty()) {
    copy->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  // Writing left the position at the end, and the reader expects to begin at the start.
  copy->SetPosition(0);
  return copy;
}

TFileSegDynArray TTagMapTree::GetSegs(PVtNode Node, TFile2Side Side, bool Ignore) const
{
  if (!IsLeaf(Node) || !GetConNode(Node, Side)) return {};
  struct TPrepared {
    TVtBytes Bytes;
    std::string Text;
  };
  // Fills in the parts that can be compared piece by piece, and answers false for a missing node
  // or a kind without such parts, which leads to the single segment at the end.
  const auto prepare = [](PTagConNode N, TPrepared& P) {
    if (!N) return false;
    const TTagData& data = N->GetData();
    switch (data.Kind) {
    case dkNone: P.Bytes = data.Bytes; return true;
    case dkStr: P.Text = N->GetStr(); return true;
    case dkStrEx: {
      std::string text;
      data.AssignTo(P.Bytes, text);
      P.Text = "(" + text + ") ";
      return true;
    }
    default: return false;
    }
  };
  std::array<TPrepared, 2> values;
  std::array<TFileSegDynArray, 2> segs;
  if (prepare(GetConNode(Node, Side), values[Side])) {
    // The result is ignored on purpose: a missing or unsuitable other side leaves its entry empty,
    // and the value is then compared against nothing.
    prepare(GetConNode(Node, File2OtherSide[Side]), values[File2OtherSide[Side]]);
    const bool allInsig = !GetIsSig(Node);
    // Both sides are always passed in left, right order, whichever one was asked for, and only the
    // wanted list is returned.
    if (!values[Side].Text.empty())
      FileSegsCompare(segs[fsLeft], segs[fsRight], values[fsLeft].Text, values[fsRight].Text, allInsig, false, false,
                      Ignore);
    // A dkStrEx value passes through both comparisons, which share the same lists, so this one
    // must follow the text.
    if (!values[Side].Bytes.empty())
      FileSegsCompareHex(segs[fsLeft], segs[fsRight], TagBytesView(values[fsLeft].Bytes),
                         TagBytesView(values[fsRight].Bytes), allInsig, Ignore, true);
    return segs[Side];
  }
  // Values that cannot be split get one segment with their whole text, coloured by the row's
  // stored modification, so Classify must have run for it to be meaningful.
  TFileDiff diff = FileModToDiff(ValData(Node).Mod);
  if (Ignore && diff == diffInsig) diff = diffNo;
  return {TFileSeg{GetStr(Node, Side), diff}};
}

TFileSegDynArray TTagMapTree::GetSegs2(PVtNode Node, TFile2Side Side) const
{
  return GetSegs(Node, Side, FSession.State().InsigIgnored());
}

// Exchanges the nodes and mirrors the modification along with them, so a swapped row keeps a
// matching classification without its values being compared again.
void TTagMapTree::SwapEx(PVtNode Node)
{
  TVtMapTree::SwapEx(Node);
  if (IsLeaf(Node)) {
    TTagMapLeafData& data = ValData(Node);
    std::swap(data.Nodes[fsLeft], data.Nodes[fsRight]);
    FileModSwap(data.Mod);
  } else {
    TTagMapData& data = KeyData(Node);
    std::swap(data.Nodes[fsLeft], data.Nodes[fsRight]);
    FileModsSwap(data.Mods);
  }
}
