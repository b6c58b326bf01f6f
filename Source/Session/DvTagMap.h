// The tag map tree: the aligned rows of a tag session's two sides. The root's
// children are key rows (the groups), each with its value rows (leaves), one
// per tag; every row holds the tag node it shows on each side (nil where the
// side lacks it) and its modification.
//
// The "Map.ProcessNeeds" job works off the needs in order: needMapItems
// aligns both sides' sorted trees by key, then by (ValTag, Id, ValDup), into
// new rows; needMapInfo classifies every value row (bytes, then texts equal
// but for white space and case as unimportant, then the rules' importance)
// and gives the session's compare status from the root's modifications;
// needMapRefresh marks the rows whose look depends on InsigIgnored. Setting a
// need sets every later one (TTagSession::SetMapNeeds). Values that a content
// serves as streams (dkSize) are compared in blocks of 64 KiB; a stream that
// fails or ends before its size fails the job with its error, never counts as
// equal.
//
// Threads: the job runs on a worker after both content jobs and only marks
// rows (Changed); needs are applied under the session's lock on the main
// thread; repaints, visibility and expansion happen on the main thread in the
// session's completion (ChangedAsNeeded). The range report of a refresh is
// delivered there too, not from the worker.
#pragma once

#include "DvFileSessionHelpers.h"
#include "DvTagContent.h"
#include "VtMapTree.h"
#include "VtValueLists.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TJob;
class TStream;
class TTagRules;
class TTagSession;

enum class TTagMapNeed : std::uint8_t { needMapItems, needMapInfo, needMapRefresh };
using TTagMapNeeds = TVtSet<TTagMapNeed>;

// The data of the root and the key rows.
struct TTagMapData {
  std::array<PTagConNode, 2> Nodes{};  // per TFile2Side; the root holds the contents' roots
  bool Changed = false;                // to be repainted
  TFileMods Mods;                      // the union of the value rows' modifications
};

// The data of a value row.
struct TTagMapLeafData {
  std::array<PTagConNode, 2> Nodes{};
  bool Changed = false;
  TFileMod Mod = modNo;
};

class TTagMapTree : public TVtMapTree {
public:
  // Every need pending.
  explicit TTagMapTree(TTagSession& ASession);
  ~TTagMapTree() override = default;

  TTagSession& Session() const { return FSession; }
  TTagRules& GetRules() const;

  // --- needs ---
  TTagMapNeeds Needs() const { return FNeeds.load(); }
  bool GetHasNeeds() const { return !Needs().Empty(); }
  // Adds Needs as they are (the session adds the later ones).
  void IncludeNeeds(TTagMapNeeds Value);
  // Keeps only the pending needs within Value.
  void RestrictNeeds(TTagMapNeeds Value) { FNeeds = Needs() * Value; }
  // With needs pending: NeedsChangedEx under the session's lock.
  void NeedsChanged();
  // needMapItems: the view position is stored and every row removed;
  // needMapInfo: the compare status is reset.
  virtual void NeedsChangedEx();
  // The work of the "Map.ProcessNeeds" job.
  virtual void ProcessNeedsRun(void* Sender, TJob* Job);
  // The session's compare status from the root's modifications.
  virtual void UpdateCompareInfo();
  // Set by an alignment; the completion expands every row once and clears it.
  bool JustAligned() const { return FJustAligned.load(); }
  void SetJustAligned(bool Value) { FJustAligned = Value; }

  // --- repainting (main thread) ---
  // Repaints every marked row below Node and clears its mark; then a range
  // a refresh asked for.
  void ChangedAsNeeded(PVtNode Node);
  // Marks a visible row other than the root for ChangedAsNeeded.
  void NodeChangedEx(PVtNode Node);
  // The tree's bracket, and the session's so its owner knows.
  void Updating(bool Starting) override;

  // --- row queries (Side is fsLeft or fsRight) ---
  static bool IsValRow(PVtNode Node) { return IsLeaf(Node); }
  PTagConNode GetConNode(PVtNode Node, TFile2Side Side) const;
  bool GetExists2(PVtNode Node, TFile2Side Side) const { return GetConNode(Node, Side) != nullptr; }
  bool GetExists(PVtNode Node, TVtSide Side) const override;
  // A value row's modification as a set, a key row's union; with Ignore
  // through FileInsigIgnoredMods. GetMods2 with the state's InsigIgnored.
  TFileMods GetMods(PVtNode Node, bool Ignore) const;
  TFileMods GetMods2(PVtNode Node) const;
  TFileStat GetStat(PVtNode Node, bool Ignore) const;
  TFileStat GetStat2(PVtNode Node) const;
  TFileShowConditions GetShowConditions(PVtNode Node, bool Ignore) const;
  // The next (previous) visible row after Node that is neither an expanded
  // key row nor a row whose modifications are exactly {modNo}.
  PVtNode NextDiffItem(bool Forward, PVtNode Node);
  // Whether the row's tag is important: true without a table; else the
  // rules' entry for the tags of the left node (or the right).
  bool GetIsSig(PVtNode Node) const;
  void SetIsSig(PVtNode Node, bool Value);
  // The display name of the row's tag without identifier; empty without nodes.
  std::string GetIsSigName(PVtNode Node) const;
  // The display name with " (identifier)"; empty where the side lacks the row.
  std::string GetNames(PVtNode Node, TFile2Side Side) const;
  std::string GetStr(PVtNode Node, TFile2Side Side) const;
  // "keyTag;keyDup;valTag;valDup;id" (key rows: '3;0;-1;-1;').
  std::string GetConLongNames(PVtNode Node, TFile2Side Side) const;
  // The row of such a text on Side; nil for a malformed or out-of-range text.
  PVtNode NodeOf(TFile2Side Side, const std::string& LongName) const;
  PVtNode NodeOfEx(TFile2Side Side, int KeyTag, int KeyDup, int ValTag, std::int32_t ValDup,
                   const std::string& Id) const;
  // With a view: the key tags present on either side; without, every key tag
  // of the rules' table.
  TVtByteSet GetKeyTags() const;
  TVtByteSet GetValTags(int KeyTag) const;
  // The value as bytes for copying: dkNone raw, dkStrEx "(text) " and raw.
  TVtBytes GetBytes(PVtNode Node, TFile2Side Side) const;
  // The value for a hex view: dkNone bytes, dkSize the content's stream,
  // dkStrEx raw bytes; Caption "spec/key name/tag name". True for 100 bytes
  // or more or a stream; false and nothing set where the side lacks the row.
  bool GetHex(PVtNode Node, TFile2Side Side, TVtBytes& Bytes, TStream*& Stream, std::string& Caption) const;
  // GetHex's value in a stream of its own, for a new hex comparison: a copy
  // of the bytes, the content's own second stream (NodeStreamOwn) or a copy
  // of its whole stream (which the content keeps, its position as it was);
  // nullptr where GetHex answers false. Under the
  // session's lock.
  std::unique_ptr<TStream> GetHexStream(PVtNode Node, TFile2Side Side, std::string& Caption) const;
  // The difference segments of a value row's text on Side (a dkStrEx value
  // its text segments, then the hex segments of its raw bytes).
  TFileSegDynArray GetSegs(PVtNode Node, TFile2Side Side, bool Ignore) const;
  TFileSegDynArray GetSegs2(PVtNode Node, TFile2Side Side) const;

  static TTagMapData& KeyData(PVtNode Node) { return DataAs<TTagMapData>(Node); }
  static TTagMapLeafData& ValData(PVtNode Node) { return DataAs<TTagMapLeafData>(Node); }

  // Whether two streams hold the same bytes: sizes first, then blocks of at
  // most 64 KiB from the start. A stream that delivers less than its size
  // raises EReadError.
  static bool StreamsEqual(TStream& A, TStream& B);

protected:
  bool NodeCanShow(PVtNode Node) const override;
  void SwapEx(PVtNode Node) override;
  // The difference of a value row (before the modification is made of it).
  virtual TFileDiff UpdateDiffs(PVtNode Node) const;

private:
  void Align();
  void AlignVals(PVtNode KeyRow);
  // Classifies every row; answers the root's modifications.
  void Classify();
  // Marks the rows that show only unimportant differences.
  void Refresh();
  TTagContent* Con(TFile2Side Side) const;

  TTagSession& FSession;
  std::atomic<TTagMapNeeds> FNeeds;
  std::atomic<bool> FJustAligned{false};
  // A refresh asks the completion to repaint every visible row.
  std::atomic<bool> FRangePending{false};
};

// A map factory for a tag session's class record (TTagSessionClassRec).
using TTagMapClass = std::unique_ptr<TTagMapTree> (*)(TTagSession& Session);
template <typename T>
constexpr TTagMapClass TagMapClass()
{
  return [](TTagSession& Session) -> std::unique_ptr<TTagMapTree> { return std::make_unique<T>(Session); };
}
