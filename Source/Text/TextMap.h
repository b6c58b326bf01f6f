// The aligned row table of a text session and everything derived from it.
//
// - TTextMap: row i says which line of the left, right and center side stand
//   side by side. Differences, modifications, section kinds, parts,
//   statuses, show conditions, take sides and conflicts are derived row by
//   row, lazily, and cached in the row. The map also keeps the end-of-file
//   rows, the ten bookmarks, the has-ignored flags and section counts of both
//   classification modes, and fills the session's compare information.
// - TTextMapLineOps: how the map compares lines (the line lists' own
//   comparison by default; tests install their own).
//
// Classification modes: 0 shows unimportant differences, 1 ignores them; a
// query's insigIgnored argument selects the mode.
//
// Threads: rows live in blocks that never move (block k holds 1024 << k
// rows), so a job may append rows under the session lock while the main
// thread reads rows below Count() without it. Every field of a row is a
// relaxed atomic: the caches (differences, modification) are filled by
// whichever thread asks first (every thread computes the same value), and a
// structural change (insert, delete, reset, conflict marks) happens under
// the session lock while no reader looks at the rows it moves (edits run on
// the main thread only after the jobs completed). Count is published with
// release order after the new rows are written.
#pragma once

#include "DvDiff.h"
#include "DvFileMods.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "VtClasses.h"
#include "VtLineParse.h"
#include "VtSysUtils.h"
#include "VtValueLists.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TLineMapList;
class TTextConLineList;
class TTextMapAlignItem;
class TTextSession;
struct TTextAlignItem;
enum TVtLineEndingStyle : std::uint8_t;
struct TVtLine;

inline constexpr TVtResourceString STextMapTooManyRows{"textmap.stoomanyrows",
                                                       "A text comparison cannot hold more than %d rows"};
inline constexpr TVtResourceString STextMapRowIndex{"textmap.srowindex", "Map row index out of bounds (%d)"};

// The classification of a row that the views colour by.
enum TTextSectionKind : std::uint8_t {
  sectNo, sectInsigIgnored, sectSameIgnored, sectIgnored, sectLeft, sectRight, sectSame, sectDiff, sectConflict,
};
// sectLeft to sectConflict.
constexpr bool TextSectIsDiff(TTextSectionKind Kind) { return Kind >= sectLeft; }
// sectInsigIgnored, sectSameIgnored, sectIgnored.
constexpr bool TextSectIsIgnored(TTextSectionKind Kind) { return Kind >= sectInsigIgnored && Kind <= sectIgnored; }

// Pending work of a map, in order: setting one sets the later one too.
enum TTextMapNeed : std::uint8_t { needMapItems, needMapInfo };
using TTextMapNeeds = TVtSet<TTextMapNeed>;

// How the map compares the lines of its sides. A line index of -1 is no
// line. The default asks the line lists (CompareTo, OrphanOf, GetIsSig,
// SegsReset); every operation may be called from several threads at once.
class TTextMapLineOps {
public:
  virtual ~TTextMapLineOps() = default;
  virtual TFileDiff CompareTo(TTextConLineList& A, std::int32_t LineA, TTextConLineList& B, std::int32_t LineB);
  virtual TFileDiff OrphanOf(TTextConLineList& List, std::int32_t Line);
  virtual bool GetIsSig(TTextConLineList& List, std::int32_t Line);
  virtual void SegsReset(TTextConLineList& List, std::int32_t Line);
  // OrphanOf would answer diffNo (answered without looking at the line's
  // characters): by default, orphans are not always important and the line
  // is the empty end-of-file placeholder.
  virtual bool OrphanIsNo(TTextConLineList& List, std::int32_t Line);
};

// The lines of one unedited list (GetMatchesStream) served chunk by chunk
// from its source without entering its cache, for passes over long texts;
// an edit of the list drops the chunk held. Used under the list's fill lock.
class TTextMapChunkReader {
public:
  explicit TTextMapChunkReader(TTextConLineList& AList) : FList(AList) {}
  TTextConLineList& List() const { return FList; }
  // Line Index; nullptr when it does not exist.
  const TVtLine* Line(std::int32_t Index);

private:
  TTextConLineList& FList;
  TVtLineDynArray FLines;
  std::int32_t FChunk = -1;
  std::uint64_t FEdits = 0;
};

// What GetIsSig and GetStr keep between the rows of one pass over many
// rows in order.
struct TTextMapLinePass {
  std::array<std::unique_ptr<TTextMapChunkReader>, 3> Readers;
  std::string Sig;
};

class TTextMap {
public:
  static constexpr std::int32_t MaxRows = 2147483647;
  static constexpr std::int32_t BookmarkCount = 10;

  explicit TTextMap(TTextSession& ASession);
  ~TTextMap();
  TTextMap(const TTextMap&) = delete;
  TTextMap& operator=(const TTextMap&) = delete;

  TTextSession& Session() const { return FSession; }
  // Replaces how lines are compared (nullptr: the line lists' own).
  void SetLineOps(std::unique_ptr<TTextMapLineOps> Ops);

  // --- Row store
  std::int32_t Count() const { return FCount.load(std::memory_order_acquire); }
  std::int64_t Capacity() const;
  std::int32_t GetConIndex(TFileInSide Side, std::int32_t Row) const;
  std::int32_t GetConIndex2(TFileInSide Side, std::int32_t Row) const { return GetConIndex(Side, Row); }
  // Does not reset the row (the caller does when the index changed a line).
  void SetConIndex(TFileInSide Side, std::int32_t Row, std::int32_t Value);
  // Under the session lock: room for at least N rows. Refuses more than
  // MaxRows; a failed allocation raises EVtException and keeps the rows.
  void SetCapacity(std::int64_t N);
  // From any thread: SetCapacity will be asked for at least N rows soon.
  // The room for them is made meanwhile on a thread of its own (its memory
  // touched for the first time there), as far as there is memory and a
  // thread for it.
  void ReserveAhead(std::int64_t N);
  // Inserts N rows before Row (Row = Count appends), each -1 on every side
  // and reset. More than MaxRows in all is refused with EVtException and
  // nothing changes.
  void InsertEx(std::int32_t Row, std::int32_t N);
  // Appends one reset row holding these line indices (left, right, center;
  // -1 for none), written whole before Count shows it: the way a job adds
  // rows while another thread reads them.
  void AddRow(const std::array<std::int32_t, 3>& Indices);
  // Rows First to End - 1.
  struct TRowRange {
    std::int32_t First = 0, End = 0;
  };
  // AddRow for N rows, shown together; with PresetSame the rows pairing
  // lines NoteSameLines named get the flags PresetSameRows would give them
  // before they are shown. Answers the rows left for PresetSameRows: those
  // from the first to the last row the preset did not tell for every pair
  // of sides.
  TRowRange AddRows(const std::array<std::int32_t, 3>* Rows, std::int32_t N, bool PresetSame = false);
  // AddRows for N rows whose line indices count up from Lines (-1 stays
  // -1 throughout): an aligner's run of equal lines, no row of it made.
  TRowRange AddRun(const std::array<std::int32_t, 3>& Lines, std::int32_t N, bool PresetSame = false);
  void DeleteEx(std::int32_t Row, std::int32_t N);
  // Adds Delta to Side's line index in every row from FromRow on that holds
  // a line of Side.
  void Update(TFileInSide Side, std::int32_t FromRow, std::int32_t Delta);
  // Rows First to Last uncomputed: marks cleared, caches unknown, the
  // segments of their lines reset.
  void Reset(std::int32_t First, std::int32_t Last);
  // Exchanges left and right (end-of-file rows, indices, to-center
  // differences, modifications); conflict marks and the left-to-right
  // difference stay.
  void Swap();

  // --- Per-row answers
  bool IsThreeWay() const;
  bool GetMissing(TFileInSide Side, std::int32_t Row) const;
  bool IsOrphan(TFileInSide Side, std::int32_t Row) const;
  bool IsOrphanExists(TFileInSide Side, std::int32_t Row) const;
  bool GetIsSig(TFileInSide Side, std::int32_t Row) const;
  bool GetDezedaEOF(TFileInSide Side, std::int32_t Row) const;
  std::u16string GetStrW(TFileInSide Side, std::int32_t Row) const;
  // GetIsSig, and GetStrW's text as UTF-8, in a pass over rows in order:
  // the lines of an unedited list are read chunk by chunk past the line
  // store's cache (for GetIsSig only with the lists' own comparison and
  // important text that follows from the bytes alone).
  bool GetIsSig(TFileInSide Side, std::int32_t Row, TTextMapLinePass& Pass) const;
  // How many of rows First to Last GetIsSig answers true for, the list's
  // fill lock taken once.
  std::int32_t CountSig(TFileInSide Side, std::int32_t First, std::int32_t Last, TTextMapLinePass& Pass) const;
  std::string GetStr(TFileInSide Side, std::int32_t Row, TTextMapLinePass& Pass) const;
  // Line of List (Side's) read through Pass, under the list's fill lock;
  // nullptr when the list is edited or not loaded, or has no such line.
  static const TVtLine* PassLine(TFileInSide Side, TTextConLineList& List, std::int32_t Line, TTextMapLinePass& Pass);
  std::int32_t GetNum(TFileInSide Side, std::int32_t Row) const;
  // The first row from Row on that its flags do not tell the same on every
  // side (unmodified, neither ignored nor marked a conflict), or Count():
  // a pass over the rows skips the long equal stretches at once. With End,
  // looks no further than End (answered when every row before it is so).
  std::int32_t SameRowsEnd(std::int32_t Row) const;
  std::int32_t SameRowsEnd(std::int32_t Row, std::int32_t End) const;
  // The first row of the stretch of such rows that ends just before Row
  // (Row when row Row - 1 is not one): a backward pass skips them at once.
  std::int32_t SameRowsStart(std::int32_t Row) const;
  // Binary search for the row holding Line of Side; false and the
  // insertion row when no row holds it.
  bool Find(TFileInSide Side, std::int32_t Line, std::int32_t& Row) const;
  // Inline while the row's difference is known (most rows of a pass).
  TFileDiff GetToCenterDiff(TFileInSide Side2, std::int32_t Row) const;
  TFileDiff GetLeftToRightDiff(std::int32_t Row) const;
  TFileMod GetMod(std::int32_t Row, bool InsigIgnored) const;
  TTextSectionKind GetSectionKind(std::int32_t Row, bool InsigIgnored, bool ByVerb) const;
  TVtRangePart GetSectionPart(std::int32_t Row, bool InsigIgnored) const;
  // Row may be Count (the position after the last row).
  bool GetSectionTransition(std::int32_t Row, bool InsigIgnored) const;
  TFileStat GetStat(std::int32_t Row, bool InsigIgnored) const;
  TFileShowCondition GetShowCondition(std::int32_t Row, bool InsigIgnored) const;
  bool GetCanShow(std::int32_t Row) const;
  TFileInSide GetTakeSide(std::int32_t Row) const;
  // The same in the session's current mode (InsigIgnored of its state).
  TFileMod GetMod2(std::int32_t Row) const { return GetMod(Row, Mode2()); }
  TTextSectionKind GetSectionKind2(std::int32_t Row) const { return GetSectionKind(Row, Mode2(), false); }
  TVtRangePart GetSectionPart2(std::int32_t Row) const { return GetSectionPart(Row, Mode2()); }
  TFileStat GetStat2(std::int32_t Row) const { return GetStat(Row, Mode2()); }

  // --- Intra-line segments of a row's line (computed on first need)
  // Builds the segments of Side's line in Row when its list says it needs
  // them. Updates are serialised per map: a three-way update sets the
  // center's segments aside and merges them back.
  void UpdateSegs(TFileInSide Side, std::int32_t Row) const;
  // The line index, after UpdateSegs.
  std::int32_t GetSegConIndex(TFileInSide Side, std::int32_t Row) const;
  std::int32_t GetSegCount(TFileInSide Side, std::int32_t Row) const;
  std::int32_t GetSegElements(TFileInSide Side, std::int32_t Row, std::int32_t Seg) const;
  // GetSegElements of every segment, the tokens read once.
  std::vector<std::int32_t> GetSegElementsAll(TFileInSide Side, std::int32_t Row) const;
  std::u16string GetSegStrW(TFileInSide Side, std::int32_t Row, std::int32_t Seg) const;
  // GetSegStrW of every segment, the line read once.
  std::vector<std::u16string> GetSegStrsW(TFileInSide Side, std::int32_t Row) const;
  // With InsigIgnored an unimportant segment answers diffNo.
  TFileDiff GetSegDiff(TFileInSide Side, std::int32_t Row, std::int32_t Seg, bool InsigIgnored) const;
  TFileDiff GetSegDiff2(TFileInSide Side, std::int32_t Row, std::int32_t Seg) const
  {
    return GetSegDiff(Side, Row, Seg, Mode2());
  }

  // --- User marks and favour
  bool GetIgnored(std::int32_t Row) const;
  void SetIgnored(std::int32_t Row, bool Value);
  bool GetConflict(std::int32_t Row, bool InsigIgnored) const;
  void SetConflict(std::int32_t Row, bool InsigIgnored, bool Value);
  // Set only while the merge output asks for section kinds.
  bool GetFavor() const { return FFavor.load(std::memory_order_relaxed); }
  void SetFavor(bool Value) { FFavor.store(Value, std::memory_order_relaxed); }

  // --- Map-wide values
  std::int32_t GetEOFRow(TFileInSide Side) const { return FEOFRow[Side].load(std::memory_order_relaxed); }
  void SetEOFRow(TFileInSide Side, std::int32_t Row) { FEOFRow[Side].store(Row, std::memory_order_relaxed); }
  bool GetHasIgnored() const;
  std::int32_t GetSectionCount() const;
  bool GetHasIgnoredOf(bool InsigIgnored) const { return FHasIgnored[InsigIgnored].load(std::memory_order_relaxed); }
  std::int32_t GetSectionCountOf(bool InsigIgnored) const
  {
    return FSectionCount[InsigIgnored].load(std::memory_order_relaxed);
  }
  std::int32_t GetBookmarks(std::int32_t Index) const;
  // Redraws the old and the new row.
  void SetBookmarks(std::int32_t Index, std::int32_t Row);
  // Bookmarks follow Amt rows inserted (> 0) or deleted (< 0) at Row;
  // inserted rows are reset.
  void CountEditing(std::int32_t Row, std::int32_t Amt);
  // CountEditing, then the session's MapCountEdited.
  void CountEdited(std::int32_t Row, std::int32_t Amt);

  // --- Needs
  TTextMapNeeds Needs() const;
  // Adds Need and every later need, then acts on them (NeedsChanged).
  void SetNeeds(TTextMapNeed Need);
  void ClearNeeds();
  // With needMapItems pending, under the session lock: clears the edit
  // stack, the compare information and every row.
  void NeedsChanged();

  // --- Classification
  // Merge sessions: marks conflicts among rows First to Last.
  void UpdateConflicts(std::int32_t First, std::int32_t Last);
  // FromRow < 0: full recompute; else adds the rows from FromRow on.
  void UpdateCompareInfo(std::int32_t FromRow);
  // Rows FromRow to ToRow - 1 whose paired lines are byte-equal (and would compare
  // the same, see FastSameUpdate) get diffNo at once, their lines read chunk
  // by chunk from unedited sources, so that the classification after a
  // long alignment makes no line records for them. Sources that are files
  // of raw lines are read straight from the files, a stretch of at least
  // PresetPartRows rows on each of up to PresetMaxThreads threads.
  void PresetSameRows(std::int32_t FromRow, std::int32_t ToRow);
  static constexpr std::int64_t PresetPartRows = 2048;
  // 1: every row read on the caller's thread, chunk by chunk (tests).
  static inline std::atomic<std::int32_t> PresetMaxThreads{8};
  // The aligner found lines FirstA + k of side A and FirstB + k of side B
  // (k < Count) byte-equal, endings included where they count: rows pairing
  // them are preset without reading them again, for this alignment run and
  // while neither list is edited.
  void NoteSameLines(TFileInSide A, std::int32_t FirstA, TFileInSide B, std::int32_t FirstB, std::int32_t Count);
  // After rows were appended from FromRow on (-1: at completion): places
  // the end-of-file rows that became known.
  void AddEOF(std::int32_t FromRow);
  // "Map.ProcessInfo": reclassifies every row under the session lock and
  // lets the session turn the compare information into its verdict.
  void ProcessInfoRun(void* Sender, TJob* Job);
  // "Map.ProcessInfoOnly": the verdict of a two-way comparison from the
  // line lists walked in step, without rows.
  void ProcessInfoOnly2Run(void* Sender, TJob* Job);
  // The two jobs, made by the session's job factory at the file-compare
  // priority (nullptr with joImmediateMode, which runs them at once).
  TThreadJob* ProcessInfoJobCreate(TJobContext* Context, TJobOptions Options);
  TThreadJob* ProcessInfoOnlyJobCreate(TJobContext* Context, TJobOptions Options);
  // The full alignment (TextAlign.h): three-way when the session supports
  // the center (an empty center spec too), else two-way. With
  // joImmediateMode it checks for cancellation, runs at once and answers
  // nullptr; otherwise the queued job.
  TThreadJob* JobCreate(TJobContext* Context, TJobOptions Options);
  // End of a full alignment: end-of-file rows and compare information under
  // the session lock, then the session's verdict; the needs are cleared.
  void AddCompleted(TJob* Job);
  // How many lines the last streaming verdict took (both sides together).
  std::int64_t InfoOnlyLinesRead() const { return FInfoOnlyLinesRead.load(std::memory_order_relaxed); }

  // The line list of an input side; nullptr when the session has none.
  TTextConLineList* GetList(TFileInSide Side) const;
  // No line of Side's list is edited (it holds its source's lines as read,
  // or the session has no such side): every GetEdited of its lines is false.
  bool GetUnedited(TFileInSide Side) const;

  // --- Edits of the input sides (TextMapEdit.cpp, items in TextMapEdit.h)
  // Positions are (map row, UTF-16 column): column 1 is the first character
  // of the row's line of the side, column 0 the start of the row (the end
  // of a range that ends after a line break). Each edit is one undo step on
  // the session's edit stack; it answers false and changes nothing while
  // the session does not allow editing the side (jobs running or failed, a
  // read-only side). A failing edit leaves text and rows as they were.
  bool InsertW(TFileInSide Side, const TVtInteger2Pos& Pos, std::u16string_view Text,
               TVtInteger2Pos* EndPos = nullptr);
  bool DeleteW(TFileInSide Side, const TVtInteger2Range& Range);
  std::u16string FetchW(TFileInSide Side, const TVtInteger2Range& Range) const;
  // The line of To in Row becomes equal to the line of From.
  bool CopyToSide(TFileInSide From, TFileInSide To, std::int32_t Row);
  // Side's lines of rows First to Last onto rows of their own.
  bool CanIsolate(TFileInSide Side, std::int32_t First, std::int32_t Last) const;
  bool Isolate(TFileInSide Side, std::int32_t First, std::int32_t Last);
  bool ModifyEndingStyle(TFileInSide Side, TVtLineEndingStyle Style);
  // The user's marks of a row (not undo items): false when nothing changed.
  bool ModifyIsConflict(std::int32_t Row, bool Value);
  bool ModifyIsIgnored(std::int32_t Row, bool Value);
  // Manual alignment: normalises the per-side row ranges in place and tells
  // whether aligning them changes anything.
  bool CanAlign(TFileInIntegerArray& Starts, TFileInIntegerArray& Stops) const;
  // The undo item that puts the ranges' lines side by side (realigning a
  // window after them); nullptr when CanAlign refuses. Changes no row.
  std::unique_ptr<TTextMapAlignItem> AlignCreate(TJob* Job, TFileInIntegerArray& Starts,
                                                 TFileInIntegerArray& Stops);
  // Performs the item as one undo step with the end-of-file moves it needs.
  bool AlignAdd(std::unique_ptr<TTextMapAlignItem> Item);

  // The primitives the undo items run.
  void EditAlign(std::int32_t Row, const TLineMapList& OldRows, const TLineMapList& NewRows, bool Exchanged);
  void EditInsert(TFileInSide Side, std::int32_t Row, const std::vector<TTextAlignItem>& Items);
  void EditDelete(TFileInSide Side, std::int32_t Row, const std::vector<TTextAlignItem>& Items);
  void EditMoveEOF(TFileInSide Side, std::int32_t From, std::int32_t To);
  void EditMoveEmptyEOF(TFileInSide Side, std::int32_t From, std::int32_t To);
  // End-of-file corrections, each pushed as an item of its own.
  void MoveEOFs();
  void MoveEmptyEOFs();
  // Reset (First, Last), then the session's MapRangeEdited.
  void RangeEdited(std::int32_t First, std::int32_t Last);
  // After an edit of a line list succeeded: rows whose lines were
  // re-tokenized are reset, the compare information is recomputed and the
  // session told when it changed.
  void EditSucceeded();

private:
  // The alignment jobs settle the byte-equal shortcut for their run.
  friend class TTextMapAlignLines;
  friend class TTextMapJob;

  // A row's fields are read and written as relaxed atomics (Load, Store,
  // std::atomic_ref) from any thread; plain integers, so that a block is
  // usable as allocated, its memory untouched until rows are written.
  struct TRow {
    std::array<std::int32_t, 3> Index;
    std::uint32_t Flags;
  };
  static_assert(sizeof(TRow) <= 16, "a map row stays at 16 bytes");
  static_assert(std::is_trivial_v<TRow>);
  template <typename T>
  static T Load(const T& Field)
  {
    return std::atomic_ref<T>(const_cast<T&>(Field)).load(std::memory_order_relaxed);
  }
  template <typename T>
  static void Store(T& Field, T Value)
  {
    std::atomic_ref<T>(Field).store(Value, std::memory_order_relaxed);
  }
  static constexpr int BlockShift = 10;
  static constexpr int BlockSlots = 22;  // 1024 * (2^22 - 1) > MaxRows

  // The blocks from SmallBlocks on are cut into segments of SegmentRows
  // rows. A segment starts as a run: its rows are told by its head (each
  // side's line index counting up from the head's, or -1 throughout; the
  // head's flags on every row), so the long stretches of equal lines an
  // alignment appends are rows nobody writes out. The first write to one
  // of its rows that the run does not tell writes the run out (filling,
  // then written; readers go by the head until the rows are there). A
  // change of the head alone holds the segment at filling meanwhile.
  static constexpr int SegmentShift = 12;
  static constexpr std::int64_t SegmentRows = std::int64_t{1} << SegmentShift;
  enum : std::uint32_t { SegmentRun, SegmentFilling, SegmentWritten };
  struct TSegment {
    TRow Head{};  // NewBlock makes it a reset row
    std::atomic<std::uint32_t> State{SegmentRun};
  };
  // Where row Row lies: its block and its place in the block.
  struct TRowPlace {
    int Block;
    std::int64_t At;
  };
  static TRowPlace PlaceOf(std::int32_t Row);
  // The segment holding a place in a block from SmallBlocks on, and the
  // block's rows from the place on.
  TSegment& SegmentAt(TRowPlace Place) const;
  TRow* RowsAt(TRowPlace Place) const;
  static void StoreRow(TRow& Row, const std::array<std::int32_t, 3>& Lines, std::uint32_t Flags);
  // Where a row is: its written row (Offset -1), or its segment's head and
  // its place in the segment's run.
  struct TRowSpot {
    const TRow* Row;
    std::int32_t Offset;
  };
  TRowSpot SpotOf(std::int32_t Row) const;
  std::int32_t IndexAt(std::int32_t Row, TFileInSide Side) const;
  std::uint32_t FlagsAt(std::int32_t Row) const;
  // Row Offset of a run with this head.
  static std::int32_t RunIndex(std::int32_t Head, std::int32_t Offset) { return Head < 0 ? Head : Head + Offset; }
  // Writes out the first Rows rows of the segment holding Place when it is
  // a run (waiting while another thread does).
  void WriteSegment(TRowPlace Place, std::int64_t Rows) const;
  // Changes the head of the segment holding Place when it is a run and
  // answers true; false (nothing done) when its rows are written or being
  // written.
  template <typename F>
  bool ChangeRunHead(TRowPlace Place, F&& Change);
  // The first row from Row on (before End) whose flags under Mask are not
  // Value; runs are passed a segment at a time.
  std::int32_t FlagsRunEnd(std::int32_t Row, std::int32_t End, std::uint32_t Mask, std::uint32_t Value) const;
  // The first row of the stretch before End (not below Begin) whose flags
  // under Mask are all Value, End when row End - 1's are not; runs are
  // passed a segment at a time.
  std::int32_t FlagsRunStart(std::int32_t Begin, std::int32_t End, std::uint32_t Mask, std::uint32_t Value) const;
  // AddRows and AddRun: row I of the N is RowOf(I); with Run, a run.
  template <bool Run, typename RowF>
  TRowRange AppendRows(RowF&& RowOf, std::int32_t N, bool PresetSame);
  // Writes N rows from Row on, at or past Count (not visible yet), each
  // side's line indices counting up from Lines (or -1 throughout), all with
  // Flags: what continues a segment's run is left to its head.
  void WriteNewRun(std::int32_t Row, const std::array<std::int32_t, 3>& Lines, std::uint32_t Flags, std::int32_t N);

  // Flag layout of a row: three differences of 3 bits (left-to-center,
  // right-to-center, left-to-right), ignored, two conflict marks, the
  // modification in 4 bits.
  enum : std::uint32_t {
    FlagIgnored = 1u << 9,
    FlagConflict0 = 1u << 10,
    FlagConflict1 = 1u << 11,
    ModShift = 12,
    ModMask = 0xFu << ModShift,
    FlagsReset = static_cast<std::uint32_t>(modUnknown) << ModShift,
    // A row its flags tell the same on every side.
    SameMask = FlagIgnored | FlagConflict0 | FlagConflict1 | ModMask,
    SameFlags = static_cast<std::uint32_t>(modNo) << ModShift,
  };
  static constexpr std::uint32_t DiffShift(int Slot) { return static_cast<std::uint32_t>(Slot) * 3u; }
  // Three-way: a row the same as the center on both sides (its modification
  // not known yet) is the same left to right and unmodified, as GetMod and
  // LeftToRightDiffAt would answer; Flags with those answers, or as they are.
  static constexpr std::uint32_t BothSameFlags(std::uint32_t Flags)
  {
    constexpr std::uint32_t sides = (7u << DiffShift(0)) | (7u << DiffShift(1));
    constexpr std::uint32_t same = (static_cast<std::uint32_t>(diffNo) << DiffShift(0)) |
                                   (static_cast<std::uint32_t>(diffNo) << DiffShift(1));
    if ((Flags & sides) != same || (Flags & ModMask) != FlagsReset) return Flags;
    return (Flags & ~((7u << DiffShift(2)) | ModMask)) | (static_cast<std::uint32_t>(diffNo) << DiffShift(2)) |
           (static_cast<std::uint32_t>(modNo) << ModShift);
  }

  // The row to write: a run's rows are written out first.
  TRow& RowAt(std::int32_t Row) const;
  static std::int64_t BlockStart(int Block) { return ((std::int64_t{1} << Block) - 1) << BlockShift; }
  void CopyRow(std::int32_t From, std::int32_t To);
  // The list and line index of Side in Row, segments updated; nullptr
  // when the row has no line there.
  TTextConLineList* SegList(TFileInSide Side, std::int32_t Row, std::int32_t& Line) const;
  // Segs: segments may exist and are reset too.
  void ResetRow(std::int32_t Row, bool Segs);
  // The segments of the row's lines reset.
  void ResetLineSegs(std::int32_t Row);
  // Rows First to Last (up to the last row): Change(head, first row) for
  // each segment that is a run and lies there whole (or up to the last
  // row), Row(row) for every other row, in order.
  template <typename RunF, typename RowF>
  void EachRowOrRun(std::int32_t First, std::int32_t Last, RunF&& Change, RowF&& Row);
  void SetFlagBits(std::int32_t Row, std::uint32_t Mask, std::uint32_t Bits) const;
  TFileDiff CachedDiff(std::int32_t Row, int Slot) const;
  // The differences not yet known: computed and stored.
  TFileDiff ToCenterDiffAt(TFileInSide Side2, std::int32_t Row) const;
  TFileDiff LeftToRightDiffAt(std::int32_t Row) const;
  void StoreDiff(std::int32_t Row, int Slot, TFileDiff Diff) const;
  // diffNo in Slot; with TwoWay (Slot the left-to-right one) the row's
  // modification too.
  void StoreSame(std::int32_t Row, int Slot, bool TwoWay) const;
  TFileDiff CompareLines(TFileInSide A, std::int32_t LineA, TFileInSide B, std::int32_t LineB) const;
  // The line lists' comparison, answering diffNo at once for byte-equal
  // lines when the sides share one grammar without multi-line constructs.
  TFileDiff CompareListLines(TTextConLineList& A, std::int32_t LineA, TTextConLineList& B, std::int32_t LineB) const;
  // Two lines the byte-equal shortcut calls the same (their lists' fill
  // locks held), by text and ending.
  bool SameBytes(const TVtLine* A, const TVtLine* B) const;
  bool SameBytes(std::string_view TextA, TVtLineEnding EndingA, std::string_view TextB, TVtLineEnding EndingB) const;
  // Decides, for the run of a classification job, whether the byte-equal
  // shortcut holds for every pair of input sides.
  void FastSameUpdate();
  TFileDiff OrphanLine(TFileInSide Side, std::int32_t Line) const;
  bool Mode2() const;
  bool IsMerge() const;
  void ClearRows();
  // The aligner's equal ends still valid for sides A and B, as (first A,
  // first B, count); under the session lock and both lists' fill locks.
  std::vector<std::array<std::int32_t, 3>> KnownSameLines(TFileInSide A, const TTextConLineList& ListA, TFileInSide B,
                                                          const TTextConLineList& ListB) const;
  // AddRows' preset of rows not yet shown: for each pair of unedited sides
  // with equal ends known, the flag bits StoreSame sets (Mask, Bits) on a row
  // pairing two of those lines.
  struct TKnownPreset {
    TFileInSide A, B;
    std::uint32_t Mask, Bits;
    std::vector<std::array<std::int32_t, 3>> Known;
  };
  std::vector<TKnownPreset> KnownSamePresets() const;
  void MarkConflict(std::int32_t& E, std::int32_t N, bool Mode, std::int32_t First);
  // Both sides inserted lines between the same two center lines, each some
  // of its own (not only the lines the other inserted too): the rows from
  // the first to the last changed one of that stretch are a conflict. One
  // insertion that only adds lines to the other's is no conflict.
  void MarkInsertionConflicts(std::int32_t From, std::int32_t To, bool Mode, std::int32_t First);

  TTextSession& FSession;
  std::unique_ptr<TTextMapLineOps> FOps;
  std::array<std::atomic<TRow*>, BlockSlots> FBlocks{};
  // The blocks smaller than a large page fit in one together: a map sized
  // past them at once (an alignment's rows) takes them from one large page
  // (FSmallPage) instead of some five hundred 4 KB page faults.
  static constexpr int SmallBlocks = 7;
  static_assert(((std::size_t{1} << SmallBlocks) - 1) * (std::size_t{1} << BlockShift) * sizeof(TRow) <=
                DvLargePageBytes);
  TRow* FSmallPage = nullptr;
  // Block Block's rows and, from SmallBlocks on, its segments (each a run of
  // reset rows); the small blocks' page. Raise std::bad_alloc. The rows are
  // left unwritten and need no destruction.
  struct TBlock {
    TRow* Rows;
    TSegment* Segments;
  };
  static TBlock NewBlock(int Block);
  static TRow* NewSmallPage();
  static void FreeBlock(int Block, TBlock Made);
  static void FreeSmallPage(TRow* Page);
  static std::int64_t SegmentCount(int Block) { return std::int64_t{1} << (BlockShift + Block - SegmentShift); }
  std::array<std::atomic<TSegment*>, BlockSlots> FSegments{};
  // The maker of ReserveAhead's blocks; SetCapacity takes on what it made.
  class TRowsAhead;
  const std::unique_ptr<TRowsAhead> FAhead;
  std::atomic<int> FBlockCount{0};
  std::atomic<std::int32_t> FCount{0};
  std::array<std::atomic<std::int32_t>, 3> FEOFRow{-1, -1, -1};
  std::array<std::int32_t, BookmarkCount> FBookmarks;
  std::atomic<std::uint8_t> FNeeds;
  std::array<std::atomic<bool>, 2> FHasIgnored{};
  std::array<std::atomic<std::int32_t>, 2> FSectionCount{};
  std::atomic<bool> FFavor{false};
  std::atomic<std::int64_t> FInfoOnlyLinesRead{0};
  mutable std::mutex FSegLock;
  // The line comparison is the line lists' own (no test seam).
  bool FDefaultOps = true;
  // Byte-equal lines compare the same on every pair of input sides; set
  // for the rows of one classification run.
  std::atomic<bool> FFastSame{false};
  std::atomic<bool> FCompareEndings{false};
  // PresetSameRows' chunk of each input side, under the session lock.
  struct TChunkReaderFree {
    void operator()(TTextMapChunkReader* Reader) const;
  };
  mutable std::array<std::unique_ptr<TTextMapChunkReader, TChunkReaderFree>, 3> FChunkReaders;
  TTextMapChunkReader& ChunkReader(TFileInSide Side, TTextConLineList& List) const;
  struct TSameLines {
    TFileInSide A, B;
    std::int32_t FirstA, FirstB, Count;
    std::uint64_t EditsA, EditsB;
  };
  std::vector<TSameLines> FSameLines;  // under the session lock
  // Segments were built (by UpdateSegs) since every row was last reset:
  // until then a reset has no segments to clear.
  mutable std::atomic<bool> FSegsBuilt{false};
};

// Row access is on every pass over the rows: inline.
inline TTextMap::TRowPlace TTextMap::PlaceOf(std::int32_t Row)
{
  const auto r = static_cast<std::uint32_t>(Row);
  const int block = std::bit_width((r >> BlockShift) + 1u) - 1;
  return {block, static_cast<std::int64_t>(r) - BlockStart(block)};
}

inline TTextMap::TSegment& TTextMap::SegmentAt(TRowPlace Place) const
{
  return FSegments[static_cast<std::size_t>(Place.Block)].load(std::memory_order_acquire)[Place.At >> SegmentShift];
}

inline TTextMap::TRow* TTextMap::RowsAt(TRowPlace Place) const
{
  return FBlocks[static_cast<std::size_t>(Place.Block)].load(std::memory_order_acquire) + Place.At;
}

inline TTextMap::TRowSpot TTextMap::SpotOf(std::int32_t Row) const
{
  const TRowPlace place = PlaceOf(Row);
  if (place.Block >= SmallBlocks) {
    const TSegment& segment = SegmentAt(place);
    if (segment.State.load(std::memory_order_acquire) != SegmentWritten)
      return {&segment.Head, static_cast<std::int32_t>(place.At & (SegmentRows - 1))};
  }
  return {RowsAt(place), -1};
}

inline std::int32_t TTextMap::IndexAt(std::int32_t Row, TFileInSide Side) const
{
  const TRowSpot spot = SpotOf(Row);
  const std::int32_t index = Load(spot.Row->Index[Side]);
  return spot.Offset < 0 ? index : RunIndex(index, spot.Offset);
}

inline std::uint32_t TTextMap::FlagsAt(std::int32_t Row) const { return Load(SpotOf(Row).Row->Flags); }

inline TTextMap::TRow& TTextMap::RowAt(std::int32_t Row) const
{
  const TRowPlace place = PlaceOf(Row);
  if (place.Block >= SmallBlocks && SegmentAt(place).State.load(std::memory_order_acquire) != SegmentWritten)
    WriteSegment(place, SegmentRows);
  return *RowsAt(place);
}

inline std::int32_t TTextMap::GetConIndex(TFileInSide Side, std::int32_t Row) const { return IndexAt(Row, Side); }

inline TFileDiff TTextMap::CachedDiff(std::int32_t Row, int Slot) const
{
  return static_cast<TFileDiff>((FlagsAt(Row) >> DiffShift(Slot)) & 7u);
}

inline TFileDiff TTextMap::GetToCenterDiff(TFileInSide Side2, std::int32_t Row) const
{
  const TFileDiff diff = CachedDiff(Row, Side2 == fsLeft ? 0 : 1);
  return diff != diffUnknown ? diff : ToCenterDiffAt(Side2, Row);
}

inline TFileDiff TTextMap::GetLeftToRightDiff(std::int32_t Row) const
{
  const TFileDiff diff = CachedDiff(Row, 2);
  return diff != diffUnknown ? diff : LeftToRightDiffAt(Row);
}
