// Text sessions: the file sessions whose sides are tokenized text lines
// (Text Compare, Text Edit, Text Merge, Text Patch).
//
// TTextSession is the base of the four kinds: a line session whose input
// sides are TTextContent (TextContent.h) in a TTextFormat, with TTextRules.
// It owns three engine objects: the map (TTextMap, the aligned rows), the
// displayed rows (a TTextFilteredPart, made by TextFilteredFactory) and, for
// kinds with an output side, the merge output (a TTextOutputPart, made by
// TextOutputFactory). Their pending work is held as need sets; setting a
// need sets every later one of its set. Property changes become needs
// (PropChangingEx), and JobsCreate turns the needs into a chain of jobs:
// the side contents' jobs, then the alignment (or "Map.ProcessInfo"), then
// "Output.ProcessItems"; a two-way session generating compare information
// only runs "Map.ProcessInfoOnly" after the contents.
//
// Verdicts: a view-less run (Generate) gives the compare status and exit
// code (FileExitCode) of a completed chain only. A chain that failed or was
// cancelled leaves the map's needs set, the status unknown and exit code 100.
//
// Threads: the accessors read settings objects that only the main thread
// changes, while no job of the session runs. Hooks and need setters run on
// the main thread; MapChanging also from a job, under the session lock
// (re-entrant: the alignment calls it from inside its own locked append).
//
// TTextSession clears the edit stack in its destructor: undo items hold side
// lines. The views' queries and edits (TextSessionQueries.cpp) reach the
// displayed rows and the output through dynamic_cast of the session's parts (a
// plain part answers no rows). A Text Patch session's one job "ProcessPatch"
// reads the patch (left content), detects and opens the selected file's
// formats through the job's Synchronize on the main thread under the format
// store's lock (ItemFormatsOpen), so format and row notices reach listeners in
// that order, then loads the item into both sides and builds rows hunk by
// hunk; need 1 that an item's format raises on a side is taken back, so the
// patch file is never read through an item's conversion, and a failure keeps
// the files read before it with the message on the left side.
#pragma once

#include "DvLineSession.h"
#include "TextMap.h"
#include "TextPatch.h"

#include "TextSessionState.h"
#include "VtValueLists.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TTextContent;
class TTextFormat;
class TTextRules;
class TTextSession;

// The three row index spaces of a text session: map rows, displayed input
// rows, merge output rows.
enum TTextSessionScope : std::uint8_t { tsMap, tsIn, tsOut };

// Pending work of the displayed rows and of the merge output, in order.
enum TTextFilteredNeed : std::uint8_t { needFilteredMap, needFilteredRefresh, needFilteredItems };
using TTextFilteredNeeds = TVtSet<TTextFilteredNeed>;
enum TTextOutNeed : std::uint8_t { needOutItems, needOutCount, needOutRange };
using TTextOutNeeds = TVtSet<TTextOutNeed>;

// Rows were inserted (Amt > 0) or deleted in an index space.
using TTextSessionCountChangedEvent = TVtMethodEvent<TTextSessionScope, std::int32_t /*Index*/, std::int32_t /*Amt*/>;
// Rows of an index space must be redrawn.
using TTextSessionRangeChangedEvent =
    TVtMethodEvent<TTextSessionScope, std::int32_t /*StartIndex*/, std::int32_t /*StopIndex*/>;

// A need set of an engine object: members up to Last, each with every later
// one. Read by jobs, written on the main thread.
template <typename E, E Last>
class TTextNeedSet {
public:
  TVtSet<E> Get() const { return TVtSet<E>::FromBits(FBits.load(std::memory_order_acquire)); }
  bool Contains(E Need) const { return Get().Contains(Need); }
  bool Empty() const { return Get().Empty(); }
  // Adds Need and every later member; answers whether Need was pending.
  bool Add(E Need)
  {
    TVtSet<E> needs = Get();
    const bool was = needs.Contains(Need);
    for (int n = Need; n <= Last; ++n) needs.Include(static_cast<E>(n));
    FBits.store(needs.Bits(), std::memory_order_release);
    return was;
  }
  void Clear() { FBits.store(0, std::memory_order_release); }

private:
  std::atomic<std::uint32_t> FBits{0};
};

// What the session asks of its displayed rows. TTextFiltered derives from
// it; the plain part only holds the needs (a session of a build without
// displayed rows, and the tests).
class TTextFilteredPart {
public:
  explicit TTextFilteredPart(TTextSession& ASession) : FSession(ASession) {}
  virtual ~TTextFilteredPart() = default;
  TTextFilteredPart(const TTextFilteredPart&) = delete;
  TTextFilteredPart& operator=(const TTextFilteredPart&) = delete;

  TTextSession& Session() const { return FSession; }
  TTextFilteredNeeds Needs() const { return FNeeds.Get(); }
  // Adds Need and the later ones; answers whether Need was pending.
  bool AddNeeds(TTextFilteredNeed Need) { return FNeeds.Add(Need); }
  void ClearNeeds() { FNeeds.Clear(); }

  // The needs changed, or are to be checked again.
  virtual void NeedsChanged() {}
  // Displayed rows.
  virtual std::int32_t Count() const { return 0; }
  // The displayed row showing MapRow; when none does, the nearest before it
  // (After false) or after it (After true); -1 when there is none.
  virtual std::int32_t RowOfMapRow(std::int32_t MapRow, bool After) const { return -1; }
  // Notices of the map, passed on by the session.
  virtual void MapChanging(std::int32_t MapRow) {}
  virtual void MapCountEdited(std::int32_t MapRow, std::int32_t Amt) {}
  virtual void MapRangeEdited(std::int32_t First, std::int32_t Last) {}
  // The refresh timer while jobs run: started, stopped, one refresh now.
  virtual void TimerStart() {}
  virtual void TimerStop() {}
  virtual void TimerRefresh() {}

private:
  TTextSession& FSession;
  TTextNeedSet<TTextFilteredNeed, needFilteredItems> FNeeds;
};

// What the session asks of its merge output. TTextOutput derives from it.
class TTextOutputPart {
public:
  explicit TTextOutputPart(TTextSession& ASession) : FSession(ASession) {}
  virtual ~TTextOutputPart() = default;
  TTextOutputPart(const TTextOutputPart&) = delete;
  TTextOutputPart& operator=(const TTextOutputPart&) = delete;

  TTextSession& Session() const { return FSession; }
  TTextOutNeeds Needs() const { return FNeeds.Get(); }
  bool AddNeeds(TTextOutNeed Need) { return FNeeds.Add(Need); }
  void ClearNeeds() { FNeeds.Clear(); }

  virtual void NeedsChanged() {}
  // Output rows.
  virtual std::int32_t Count() const { return 0; }
  // The output rows First to Last of the map rows (nothing: Last < First).
  virtual void RowsOfMapRows(std::int32_t MapFirst, std::int32_t MapLast, std::int32_t& First,
                             std::int32_t& Last) const
  {
    First = 0;
    Last = -1;
  }
  // "Output.ProcessItems": builds the output rows from the map; clears the
  // output needs it served.
  virtual void ProcessItemsRun(void* Sender, TJob* Job) { ClearNeeds(); }
  virtual void EditSucceeded() {}
  virtual void Swap() {}
  virtual void JobStatusCompleting(TJobContextStatus Status) {}
  // Run at once after the output job: saves the output side
  // (TFileContent::SaveMergeOutput); TTextOutput also sets the exit code.
  virtual void SaveMergeOutput(TJobContext* Context);

private:
  TTextSession& FSession;
  TTextNeedSet<TTextOutNeed, needOutRange> FNeeds;
};

// Makers of the engine objects, set by their units at start-up (nullptr:
// the plain parts).
using TTextFilteredFactory = std::unique_ptr<TTextFilteredPart> (*)(TTextSession& Session);
using TTextOutputFactory = std::unique_ptr<TTextOutputPart> (*)(TTextSession& Session);
extern TTextFilteredFactory TextFilteredFactory;
extern TTextOutputFactory TextOutputFactory;
// A stand-in for the map's alignment job (TTextMap::JobCreate) when set:
// tests align in their own way. nullptr in immediate mode, where it ran.
using TTextAlignJobFactory = TThreadJob* (*)(TTextMap& Map, TJobContext* Context, TJobOptions Options);
extern TTextAlignJobFactory TextAlignJobFactory;

class TTextSession : public TVtPersistentOf<TTextSession, TLineSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextSession(TVtPersistent* AOwner = nullptr) : TTextSession(ClassRec, AOwner) {}
  // Clears the edit stack first: its undo items hold lines of the side
  // lists, which go with the contents. Frees output, displayed rows, map.
  ~TTextSession() override;

  // Property indices of the sub-objects a change path starts with.
  static constexpr std::int32_t ipOutputFormat = ipFormats + fsOutput;

  // The content of Side; nullptr for a side the class does not support.
  TTextContent* GetCon(TFileSide Side) const;
  // The format of Side; nullptr for a side the class does not support.
  TTextFormat* GetFormats(TFileSide Side) const;
  TTextRules& GetRules() const;
  TTextSessionState& GetState() const { return static_cast<TTextSessionState&>(State()); }

  // The setting is on in the format of every present input side (false
  // when no input side is present).
  bool GetColBased() const;
  bool GetLineBased() const;

  // The aligned rows; made with the session and freed with it.
  TTextMap& GetMap() const { return *FMap; }
  TTextFilteredPart& GetFiltered() const { return *FFiltered; }
  // nullptr for a kind without the output side.
  TTextOutputPart* GetOutput() const { return FOutput.get(); }

  // --- need setters
  // All displayed-row needs (and the list told), the output's needOutItems,
  // then Need and the later ones on the map (needMapItems drops every row).
  void SetMapNeeds(TTextMapNeed Need);
  // Need and the later ones on the displayed rows; when Need was pending
  // the list only checks again.
  void SetNeeds(TTextFilteredNeed Need);
  // Need and the later ones on the output (none without an output).
  void SetOutNeeds(TTextOutNeed Need);

  // --- notices of the engine objects
  void CountChanged(TTextSessionScope Scope, std::int32_t Index, std::int32_t Amt);
  void RangeChanged(TTextSessionScope Scope, std::int32_t Start, std::int32_t Stop);
  void StoreTopPos();
  // A map row is about to change (also from a job, under the session lock):
  // passed to the displayed rows.
  virtual void MapChanging(std::int32_t MapRow);
  // Map rows need redrawing: the map rows, the displayed rows around them,
  // the output rows of them.
  virtual void MapRangeChanged(std::int32_t First, std::int32_t Last);
  // Map rows were inserted (Amt > 0) or deleted: the displayed rows rebuild.
  virtual void MapCountEdited(std::int32_t MapRow, std::int32_t Amt);
  // Map rows were edited in place: the displayed rows rebuild, then redraw.
  virtual void MapRangeEdited(std::int32_t First, std::int32_t Last);

  // The cache of the next-section queries (displayed rows; -1: unknown).
  void MRUClear();
  std::int32_t MRULastSectionStart = -1;
  std::int32_t MRUFirstSectionStop = -1;

  TTextSessionCountChangedEvent OnCountChanged;
  TTextSessionRangeChangedEvent OnRangeChanged;
  TNotifyEvent OnStoreTopPos;

  // --- TFileSession ---
  // From a job thread (a side's ending style changed while it was read) the
  // notice waits for CheckEvents on the main thread.
  void ConLoaded(TFileSide Side) override;
  // The base's answer, or the map holds rows classified as ignored in the
  // current mode.
  bool GetHasIgnored() const override;
  void NeedsChanged() override;
  void MapDiscard() override;
  void ConDiscard(TFileSide Side) override;
  void SetConNeeds(TFileSide Side, int First) override;
  void ConSaved(TFileSide Side) override;
  void EditSucceeded() override;
  void Swap() override;
  void SpecChanging(TFileSide Side, bool Before) override;
  void DisabledChanged() override;
  void JobStatusCompleting(TJobContextStatus Status) override;
  // After the base: a binary pair gets the bytes' verdict (at
  // genCompareInfo the view-less run gives it, JobsCreate).
  void ProcessCompareInfo(TJobContext* Context) override;
  void JobsCreate(TJobContext* Context, TJobOptions Options) override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;

  // --- Row queries, navigation and edits of the views and text reports
  // (TextSessionQueries.cpp). Main thread. A row is an index in the space
  // of Side: output rows for fsOutput, displayed input rows otherwise.
  // Queries never fail: a row without a line on the side answers -1, an
  // empty text or false.

  // Counts and index conversion between the three spaces.
  std::int32_t GetCount(TFileSide Side) const;
  std::int32_t GetInCount() const;
  // Map rows as last taken over by the displayed rows.
  std::int32_t GetMapCount() const;
  // The map row of Row (an output row from none: the last map row).
  std::int32_t ToMapIndex(TFileSide Side, std::int32_t Row) const;
  // The row of MapRow (0 without output rows; a hidden map row: the next
  // displayed row, or the last when none follows).
  std::int32_t MapToIndex(TFileSide Side, std::int32_t MapRow) const;
  bool InFind(std::int32_t MapRow, std::int32_t& Row) const;
  std::int32_t InToOutIndex(std::int32_t Row) const;
  // A hidden map row: the nearest displayed row before it.
  std::int32_t OutToInIndex(std::int32_t Row) const;
  // Line Num (1-based) exists on Side and is not the empty end-of-file line.
  bool NumExists(TFileSide Side, std::int32_t Num) const;
  bool NumFind(TFileSide Side, std::int32_t Num, std::int32_t& Row) const;
  // The largest line number of the present input sides.
  std::int32_t GetMaxNum() const;

  // Row content.
  std::int32_t GetConIndex(TFileSide Side, std::int32_t Row) const;
  // &NilLine when the row has no line there.
  const TVtLine* GetLines(TFileSide Side, std::int32_t Row) const;
  std::u16string GetStrW(TFileSide Side, std::int32_t Row) const;
  std::int32_t GetNum(TFileSide Side, std::int32_t Row) const;
  bool GetEdited(TFileSide Side, std::int32_t Row) const;
  bool GetSaved(TFileSide Side, std::int32_t Row) const;
  bool GetDezedaEOF(TFileSide Side, std::int32_t Row) const;
  TTextSectionKind GetSectionKind(TFileSide Side, std::int32_t Row) const;
  TVtRangePart GetSectionPart(TFileSide Side, std::int32_t Row) const;
  std::int32_t SectionStart(TFileSide Side, std::int32_t Row) const;
  std::int32_t SectionStop(TFileSide Side, std::int32_t Row) const;
  // Intra-line segments (computed first on an input side; on the output
  // every token is a segment).
  std::int32_t GetSegConIndex(TFileSide Side, std::int32_t Row) const;
  std::int32_t GetSegCount(TFileSide Side, std::int32_t Row) const;
  std::int32_t GetSegElements(TFileSide Side, std::int32_t Row, std::int32_t Seg) const;
  std::vector<std::int32_t> GetSegAlignCountArray(TFileSide Side, std::int32_t Row) const;
  std::vector<std::int32_t> GetSegStrWIndexArray(TFileSide Side, std::int32_t Row) const;
  // Gaps of the displayed rows.
  TVtTriBoolean GetFilteredGapExpanded(std::int32_t Row) const;
  std::int32_t GetFilteredGapSize(TFileSide Side, std::int32_t Row) const;
  void ToggleFilteredGapExpanded(std::int32_t Row);
  // The segment under Pos (row, column): false when the row is not below
  // the count or the line is shorter than the column (Seg: the count).
  bool SegFind(TFileSide Side, const TVtInteger2Pos& Pos, std::int32_t& Seg) const;
  // A new replacement rule from a selection of Count characters at Pos:
  // the changed run of this side and the other side's text facing it, both
  // from the same unchanged anchor segment.
  void ReplacementOfW(TFileSide Side, const TVtInteger2Pos& Pos, std::int32_t Count, std::u16string& Text,
                      std::u16string& Replacement) const;

  // Navigation: false when nothing is found (Row, Pos unchanged).
  bool NextDiffSection(bool Forward, TFileSide Side, std::int32_t& Row, bool ConflictsOnly);
  // Under the session lock; the input side's first and last sections are
  // cached (MRUFirstSectionStop, MRULastSectionStart).
  bool NextDiffSectionExists(bool Forward, TFileSide Side, std::int32_t Row, bool ConflictsOnly);
  bool NextDiffW(bool Forward, TFileSide Side, TVtInteger2Pos& Pos, bool ReplacedOnly) const;
  bool NextEdit(bool Forward, TFileSide Side, std::int32_t& Row) const;
  bool NextExists(bool Forward, TFileSide Side, std::int32_t& Row) const;
  // Output rows: the next (previous) block taken from Side.
  bool NextTaken(bool Forward, TFileSide Side, std::int32_t& Row) const;
  // The intra-line difference kinds NextDiffW looks for.
  TVtSet<TFileDiff> DiffWKinds(bool ReplacedOnly) const;

  // Text access and edits. The text of a range ("" when the range does not
  // fit the side's rows).
  std::u16string FetchW(TFileSide Side, const TVtInteger2Range& Range) const;
  // Each edit below is one undo step on the session's edit stack. It checks
  // for itself that the side may be edited (GetEditAllowed: the jobs
  // completed successfully, the side is not read-only) and answers false,
  // changing nothing, when not, or when the position or range does not fit
  // the side's rows. InsertW returns the end of the inserted text in Pos.
  bool InsertW(TFileSide Side, TVtInteger2Pos& Pos, std::u16string_view Text);
  bool DeleteW(TFileSide Side, const TVtInteger2Range& Range);
  // The line of displayed row Row of FromSide onto ToSide (input sides).
  bool CopyToSide(TFileSide FromSide, TFileSide ToSide, std::int32_t Row);
  bool ModifyEndingStyle(TFileSide Side, TVtLineEndingStyle Style);
  // Marks (or unmarks) the map rows of the rows of Ranges (rows of Side's
  // space) inside one bulk update; ignoring marks only rows that differ or
  // differ unimportantly, then the displayed rows rebuild. False while the
  // jobs have not completed successfully.
  bool ModifyIsConflict(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value);
  bool ModifyIsIgnored(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value);

  // A two-way comparison both of whose sides loaded and were found binary:
  // their verdict is the bytes' ("Binary same" or "Binary differences"),
  // whatever their lines, read as text, look like.
  bool IsBinaryPair() const;

protected:
  TTextSession(const TSessionClassRec& Class, TVtPersistent* AOwner);

  // The map's alignment job (TTextMap::JobCreate, or TextAlignJobFactory's).
  virtual TThreadJob* AlignJobCreate(TJobContext* Context, TJobOptions Options);

private:
  // The job chain; in immediate mode it runs at once.
  void JobsCreateChain(TJobContext* Context, TJobOptions Options);
  // The need a change of Path sets (Cancel: jobs are cancelled first).
  void PropNeedsApply(const TVtIntegerDynArray& Path, bool AChanging);
  // The verdict is unknown: status of every pair, exit code 100.
  void VerdictUnknown();
  // For a binary pair (IsBinaryPair) the verdict of the lines becomes the
  // bytes': same when they are, else different.
  void BinaryPairVerdict(TJobContext* Context);
  // The load error of the first present input side that has one.
  std::string SideLoadError() const;

  std::unique_ptr<TTextMap> FMap;
  std::unique_ptr<TTextFilteredPart> FFiltered;
  std::unique_ptr<TTextOutputPart> FOutput;
  bool AllInputFormats(bool (*Setting)(const TTextFormat& Format)) const;
};

// The four kinds, published in the session model's class variables.
class TTextCompareSession : public TVtPersistentOf<TTextCompareSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TTextEditSession : public TVtPersistentOf<TTextEditSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextEditSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

class TTextMergeSession : public TVtPersistentOf<TTextMergeSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Shows one file of a patch at a time. The left side's spec is the patch
// file; one job, "ProcessPatch", reads it into items (TextPatch.h), opens on
// both sides the formats detected for the selected item's file names (on the
// main thread, through the job's Synchronize, so listeners hear of it there,
// before the rows come), loads both sides with the item's lines and builds
// the rows from its hunks. A side format's change does not cancel the job.
// A side's list holds the shown lines and one placeholder line per stretch
// the patch skips, so line numbers come from the side's layout
// (GetPatchLineNumber), never from list indices. Items and layouts are replaced under the session
// lock by the job and read under it.
class TTextPatchSession : public TVtPersistentOf<TTextPatchSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextPatchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;

  // --- the patch (TextPatch.cpp)
  int GetPatchCount() const override;
  int GetPatchIndex() const override;
  // Selects file Value (kept within the items when the job runs) and
  // reloads both sides from it.
  void SetPatchIndex(int Value) override;
  std::string GetPatchItemDescs(TFileSide Side, int Index) const override;
  std::string GetPatchItemSpecs(TFileSide Side, int Index) const override;
  TFilePatchKind GetPatchKind() const override;
  // The file line (0-based) of list line ListIndex of Side in the selected
  // file: a placeholder's first unshown line; past the end, one past the
  // last line shown.
  std::int32_t GetPatchLineNumber(TFileInSide Side, std::int32_t ListIndex) const;
  // The list line that stands for file line Line of Side.
  std::int32_t GetPatchListIndex(TFileInSide Side, std::int32_t Line) const;
  // The file lines Side's list stands for, with its end-of-file line.
  std::int32_t GetPatchLineCount(TFileInSide Side) const;
  // Fired when the item list is dropped (the patch file is read again).
  TNotifyEvent OnPatchChanged;

  // --- TFileSession ---
  // CompareEndings on, then the base (which runs JobsCreate).
  void ProcessChangesEx() override;
  // Queues (or runs at once) the one job "ProcessPatch".
  void JobsCreate(TJobContext* Context, TJobOptions Options) override;
  // After the base: with the patch to be read again, the items go.
  void NeedsChanged() override;
  // On success the new row counts are reported in one bulk update.
  void JobStatusCompleting(TJobContextStatus Status) override;

private:
  void ProcessPatchRun(void* Sender, TJob* Job);
  // Opens on left and right the formats detected for Item's file names, on
  // the main thread, before the item's texts load and tokenize.
  void ItemFormatsOpen(TJob* Job, const TTextPatchItem& Item);
  const TTextPatchLayout* Layout(TFileInSide Side) const;

  TTextPatchItemDynArray FItems;
  std::int32_t FIndex = 0;
  TFilePatchKind FKind = patchNormal;
  std::array<TTextPatchLayout, 2> FLayouts;
};

// Text ranges of the views (TextSessionQueries.cpp).
struct TTextRangeHelper {
  // Range fits a text of RowCount rows: start row at least 0 and start
  // column at least 1; the end in the same row below RowCount not before
  // the start column, or in a later row below RowCount with a positive
  // column, or in a later row up to RowCount with column 0 (the range ends
  // at the start of that row).
  static bool IsValidEx(const TVtInteger2Range& Range, std::int32_t RowCount);
};

// One bulk update of a session (Updating true, then false), ended on every
// way out.
class TTextSessionUpdating {
public:
  explicit TTextSessionUpdating(TSession& ASession) : FSession(ASession) { FSession.Updating(true); }
  ~TTextSessionUpdating() { FSession.Updating(false); }
  TTextSessionUpdating(const TTextSessionUpdating&) = delete;
  TTextSessionUpdating& operator=(const TTextSessionUpdating&) = delete;

private:
  TSession& FSession;
};
