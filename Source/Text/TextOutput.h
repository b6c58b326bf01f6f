// The merge output of a text session: which map row and which input side
// every line of the output text stands for, and the job that writes it.
//
// - TTextOutput: the output row table (TTextOutItem per row), the needs that
//   say what is still to be rebuilt, the job "Output.ProcessItems" that
//   writes the output text from the map (conflict sections with markers when
//   a merge is generated with forced output), and the queries and
//   navigation of the output pane. The text itself lives in the output
//   side's content (TTextOutContent); the output keeps none of its own.
// - TTextOutContent: the output side's content, with its ForceSave flag
//   (the generated text differs from the file, so it must be saved) and the
//   note that the text holds conflict sections (a save then leaves exit
//   code 14, never 0).
//
// Final line break: with line endings not compared, a side that only added
// or removed the last line break compares equal to the center there; the
// break is merged on its own (the side that changed it against the center
// wins), so neither side's change is lost.
//
// Threads: the job runs on a worker thread and holds the session lock while
// it writes the rows and the text, and again while it tokenizes. Needs,
// completion, queries and the row-table primitives run on the main thread
// while no output job runs.
//
// An empty result is a result: the output job always compares the output file
// with it (CompareWithOutputFile) and saves unless the file holds it byte for
// byte; through the view-less chain (SaveMergeOutput) an output equal to the
// file is not written (exit code 0). Conflict markers carry each side's short
// spec (title, version-control spec, file name), so -title1=/-title2= label
// them, and keep no control characters. The writer holds the last line back
// until the next one comes, so a line without an ending gets the default one
// before another line, and with endings not compared the merged final break is
// given to that last line. A code page that cannot hold a character makes the
// output UTF-8, logged in the job's context with the code page and the first
// line. An unedited side that is not all in memory is read through a
// TTextMapChunkReader (its chunks in order, past the line store's cache).
#pragma once

#include "DvDiff.h"
#include "DvFileMods.h"
#include "DvJobs.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextSession.h"
#include "VtClasses.h"
#include "VtLineList.h"
#include "VtSysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTextMap;
class TTextSession;
class TVtEditStack;
struct TTextAlignItem;

// Raised (without a message) when a line cannot be written without loss in
// the output code page; it never leaves the output job.
VT_DECLARE_EXCEPTION(ETextOutError, EVtException)

inline constexpr TVtResourceString STextOutCodePageFallback{
    "textoutput.scodepagefallback",
    "Merge output: code page %d cannot hold every character (first at output line %d); the output is written "
    "in UTF-8"};

// One row of the output: the line of the output list it shows (-1: a
// placeholder for a line missing in the output), the map row it stands for
// (-1: a marker line, a left line of a forced conflict, an edited row) and
// the side its text was taken from (fsOutput: edited or not from a side).
struct TTextOutItem {
  std::int32_t ConIndex = -1;
  std::int32_t MapIndex = -1;
  TFileSide Side = fsOutput;

  friend bool operator==(const TTextOutItem&, const TTextOutItem&) = default;
};

// ---------------------------------------------------------------------------
// The output side's content

class TTextOutContent : public TTextContent {
public:
  explicit TTextOutContent(TFileSession& ASession);

  bool IsOutput() const override { return true; }
  bool GetForceSave() const override { return FForceSave; }
  void SetForceSave(bool Value) override { FForceSave = Value; }
  bool GetSpecIsLocal() const override { return FSpecIsLocal; }
  void SetSpecIsLocal(bool Value) override { FSpecIsLocal = Value; }
  // 14 while the text holds conflict sections written with forced output,
  // 101 while the map has conflicts not resolved (no markers written), else
  // 0.
  std::int32_t SavedExitCode() const override;

  // The generated text holds conflict sections (set by the output job).
  bool HasConflictSections() const { return FConflictSections; }
  void SetConflictSections(bool Value) { FConflictSections = Value; }

private:
  bool FForceSave = false;
  bool FSpecIsLocal = false;
  bool FConflictSections = false;
};

// ---------------------------------------------------------------------------
// The merge output

// Made for every session whose kind has the output side (TextOutputFactory).
class TTextOutput : public TTextOutputPart {
public:
  // Needs: all three.
  explicit TTextOutput(TTextSession& ASession);

  // --- Needs (the set is the part's: AddNeeds, Needs)
  // With needOutItems pending: clears the edit stack, the rows and the
  // output text, reports the lost rows and resets ForceSave.
  void NeedsChanged() override;
  // Main thread, when the session's jobs end: a failure resets everything;
  // a success reports the new count or redraws the rows.
  void JobStatusCompleting(TJobContextStatus Status) override;
  std::int32_t Count() const override { return GetCount(); }
  // The output rows of the map rows MapFirst to MapLast, with the rows
  // without a map row among and after them.
  void RowsOfMapRows(std::int32_t MapFirst, std::int32_t MapLast, std::int32_t& First,
                     std::int32_t& Last) const override;

  // --- The job
  // "Output.ProcessItems", made by the session's job factory at the normal
  // priority (nullptr with joImmediateMode, which runs it at once).
  TThreadJob* ProcessItemsJobCreate(TJobContext* Context, TJobOptions Options);
  void ProcessItemsRun(void* Sender, TJob* Job) override;
  // Run at once after the output job: saves the output when it differs from
  // the file (ForceSave) and sets the session's exit code: 0 for a
  // conflict-free output (also when the file already holds it, untouched),
  // 14 when it holds conflict sections; nothing is written and the exit
  // code stays when the output was not built.
  void SaveMergeOutput(TJobContext* Context) override;

  // --- Row queries
  std::int32_t GetCount() const;
  std::int32_t GetConIndex(std::int32_t Row) const { return FRows[Row].ConIndex; }
  TFileSide GetMapSide(std::int32_t Row) const { return FRows[Row].Side; }
  const TVtLine* GetLines(std::int32_t Row) const;
  std::int32_t GetMapIndex(std::int32_t Row) const;
  std::int32_t GetMapIndex2(std::int32_t Row) const;
  TTextSectionKind GetMapSectionKind(std::int32_t MapRow) const;
  TTextSectionKind GetSectionKind(std::int32_t Row) const;
  bool GetIsTaken(std::int32_t Row, TFileSide Side) const;
  TVtRangePart GetSectionPart(std::int32_t Row) const;
  std::int32_t SectionStart(std::int32_t Row) const;
  std::int32_t SectionStop(std::int32_t Row) const;
  std::int32_t GetEOFIndex() const;
  bool GetDezedaEOF(std::int32_t Row) const;
  bool Find(std::int32_t ConIndex, std::int32_t& Row) const;
  std::int32_t IndexOf(std::int32_t MapRow, bool ExtendBack) const;
  std::u16string FetchW(const TVtInteger2Range& Range) const;
  bool NextDiffItem(std::int32_t& Row, std::int32_t From, bool Sections) const;
  bool PrevDiffItem(std::int32_t& Row, std::int32_t From, bool Sections) const;
  // Left rows become right rows and the reverse.
  void Swap() override;

  TTextContent* GetCons(TFileSide Side) const;
  TTextOutContent& OutCon() const;
  TTextMap& GetMap() const;
  TVtEditStack& GetEditStack() const;
  // The code page the last output job chose (after a fallback, 65001).
  TVtCodePage OutCodePage() const;

  // --- Row-table primitives (no notices)
  void InsertEx(std::int32_t Row, std::int32_t Count);
  void DeleteEx(std::int32_t Row, std::int32_t Count);
  void UpdateCon(std::int32_t Row, std::int32_t Delta);
  void UpdateMap(std::int32_t Row, std::int32_t Delta);
  // Rows below the row count, in order (tests and reports).
  const TTextOutItem& Item(std::int32_t Row) const { return FRows[Row]; }
  std::int32_t RowCount() const { return FCount; }

  // --- Editing (TextOutputEdit.cpp, items in TextOutputEdit.h)
  // Positions are (output row, UTF-16 column) as the map's edits take them.
  // Each edit is one undo step on the session's edit stack; it answers false
  // and changes nothing while the output may not be edited (jobs running or
  // failed, the output not built).
  bool InsertW(const TVtInteger2Pos& Pos, std::u16string_view Text, TVtInteger2Pos* EndPos = nullptr);
  bool DeleteW(const TVtInteger2Range& Range);
  // The row's text becomes that of its map row's line on Side.
  bool Take(std::int32_t Row, TFileSide Side);
  // The rows' lines from Side1, then after them those from Side2.
  bool TakeBoth(std::int32_t FirstRow, std::int32_t LastRow, TFileSide Side1, TFileSide Side2);
  // The map replaced OldCount rows at MapRow by NewCount rows: the output
  // rows of that stretch are rebuilt (called inside the map's undo step).
  void Align(std::int32_t MapRow, std::int32_t OldCount, std::int32_t NewCount);
  bool ModifyEndingStyle(TVtLineEndingStyle Style);
  // Keeps the output's empty last line right after the last row with a line.
  void MoveEOF();
  // After an edit: redraws the rows whose lines the list re-tokenized.
  void EditSucceeded() override;
  // The primitives the undo items run (rows and notices only).
  void EditTake(std::int32_t Row, TFileSide Side);
  void EditMoveEOF(std::int32_t FromRow, std::int32_t ToRow);
  void EditDelete(std::int32_t Row, const std::vector<TTextAlignItem>& Items);
  void EditInsert(std::int32_t Row, const std::vector<TTextAlignItem>& Items);
  void EditAlign(std::int32_t Row, std::int32_t RemoveCount, const std::vector<TTextOutItem>& Rows,
                 std::int32_t MapDelta);

  // Three-way choice of one property (left, right, center values): the
  // left unless the right alone changed it; sides without a spec drop out.
  static TFileSide SideRule(bool HasLeft, bool HasRight, bool HasCenter, std::int64_t Left, std::int64_t Right,
                            std::int64_t Center);

private:
  struct TWriter;
  void ProcessItems(TJob* Job, TVtCodePage CodePage, TVtLineEnding DefaultEnding);
  void AppendRow(const TTextOutItem& Item);
  // Marks the output content to be saved unless the output file already
  // holds the temporary stream byte for byte; when it does, tells the session.
  void CompareWithOutputFile(TJob* Job);
  // Binary search for Value in Field of the rows (rows without one are
  // stepped over): true with its row, else false with the insertion row.
  bool SearchRows(std::int32_t TTextOutItem::*Field, std::int32_t Value, std::int32_t& Row) const;

  TTextSession& FSession;
  // Megabytes for a long text: on large pages (DvLargeReserve).
  TDvLargeVector<TTextOutItem> FRows;
  std::int32_t FCount = 0;
  // The output line the code page could not hold (0-based), for the log.
  std::int32_t FLostLine = -1;
};
