// The editable store of the lines of one text side. Unchanged lines are read
// lazily from the source stream, 128 to a chunk, with at most 256 chunks in
// memory; an evicted chunk is read again when one of its lines is needed.
// The list is a sequence of runs that either refer to source lines by their
// source index or own edited copies, so unchanged lines are never copied.
// Every edit is an undo item for the owner's edit stack.
//
// Columns are 1-based byte positions in a line's UTF-8 text; a range's end
// column is included, and an end column of 0 ends the range with the line
// break before its end line.
#pragma once

#include "VtEditStack.h"
#include "VtLineParse.h"
#include "VtValueLists.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

// The source stream changed (size or modification time) after the list was
// loaded from it, so lines read from it again would not belong to the text
// read before.
VT_DECLARE_EXCEPTION(EVtLineListSourceChanged, EVtException)

// The line ending style of a whole text.
enum TVtLineEndingStyle : std::uint8_t {
  lesNone,  // no ending found
  lesWindows,
  lesUnix,
  lesMac,
  lesMixed,
};
// The valid styles, lesWindows to lesMac: those with one ending.
constexpr bool VtIsValidLineEndingStyle(TVtLineEndingStyle Style) { return Style >= lesWindows && Style <= lesMac; }
inline constexpr std::array<TVtLineEndingStyle, 6> LineEndingToStyle = {lesNone, lesWindows, lesUnix,
                                                                        lesMac, lesMixed, lesNone};
inline constexpr std::array<TVtLineEnding, 5> LineStyleToEnding = {leNone, leCRLF, leLF, leCR, leNone};

enum TVtLineListChangeKind : std::uint8_t {
  ckEndingStyle,  // no data
  ckNeedsSave,    // no data
  ckRange,        // with TVtLineListChangeData
};

struct TVtLineListChangeData {
  std::int32_t Line = 0;    // the first line concerned
  std::int32_t Delta = 0;   // lines added, negative for lines removed
  bool WholeLines = false;  // no line was split or joined

  friend bool operator==(const TVtLineListChangeData&, const TVtLineListChangeData&) = default;
};

struct TVtInteger2RangeHelper {
  // Start line not negative, start column at least 1, and either the same end
  // line with an end column not below the start column, or a later end line
  // with an end column of at least 0.
  static bool IsValid(const TVtInteger2Range& Range);
  // First line = start line, delta = end line - start line (negated when
  // asked); whole lines when the delta is not 0 and the range runs from
  // column 1 to column 0.
  static TVtLineListChangeData Data(const TVtInteger2Range& Range, bool Negative);
};

// A chunk of up to 128 source lines and where it starts in the reader.
struct TVtLineListOrigChunk {
  std::vector<PVtLine> Lines;  // empty while evicted
  TVtLineParserPos Pos;
  bool Loaded = false;
  std::list<std::int32_t>::iterator Mru;  // its place in the recently-used list while loaded
};

// An edited line and the number of changes made to it since it was last
// saved (0: as saved; below 0 after undoing past the save).
struct TVtLineListEditedItem {
  PVtLine Line = nullptr;
  std::int32_t SaveState = 0;
};

// A run of lines: source lines from OrigIndex on, or edited copies.
struct TVtLineListRange {
  std::int32_t Start = 0;
  bool Edited = false;
  std::int32_t OrigIndex = 0;
  std::vector<TVtLineListEditedItem> Lines;
};

// Lines taken out of the list by a deletion: a source run (OrigIndex, Count)
// or edited lines.
struct TVtLineListDeleteRange {
  bool Edited = false;
  std::int32_t OrigIndex = 0;
  std::int32_t Count = 0;
  std::vector<TVtLineListEditedItem> Lines;
};

class TVtLineList {
public:
  static constexpr std::int32_t ChunkLines = 128;
  static constexpr std::int32_t MaxLoadedChunks = 256;

  TVtLineList();
  TVtLineList(const TVtLineList&) = delete;
  TVtLineList& operator=(const TVtLineList&) = delete;
  // Frees every line; DataDestroy is not called from here, and the edit stack
  // holding this list's items must be cleared before (Clear does both).
  virtual ~TVtLineList();

  // --- Loading
  // Attaches a reader over Stream (not owned; it must stay open while lines
  // may be read from it); CP_DETECT detects the code page. Nothing is read
  // yet. Owners override it to set the reader's options after calling it.
  virtual void Load(TStream& Stream, TVtCodePage CodePage);
  // Builds the list without a reader; a line with leNone finishes loading.
  void LoadAdd(std::string Text, TVtLineEnding Ending);
  // The last added line gets leNone.
  void LoadRemoveEnding();
  // Finishes loading; called by the last read, by Truncate or by the owner.
  virtual void Loaded();
  // Stops loading where it is.
  void Truncate();
  // A different size clears the list first.
  void SetSizeOfData(std::int32_t Size);
  std::int32_t GetSizeOfData() const { return FSizeOfData; }
  // The per-line data area of a line of this list; nullptr for NilLine.
  static void* GetData(const TVtLine* Line);
  bool GetLoaded() const { return FLoaded; }

  // --- Access (each reads as much of the source as the index needs)
  bool Exists(std::int32_t Index);
  std::int32_t GetCount();
  // The line; &NilLine when it does not exist.
  const TVtLine* GetItems(std::int32_t Index);
  bool GetEdited(std::int32_t Index);
  bool GetSaved(std::int32_t Index);
  // Source index of the line; -1 for an edited line or none.
  std::int32_t GetOrigIndex(std::int32_t Index);
  // Source lines discovered so far.
  std::int32_t GetOrigCount() const { return FOrigCount; }
  const TVtLine* GetOrigItems(std::int32_t Index);
  bool OrigExists(std::int32_t Index);
  // 1-based line number; 0 for the empty end-of-file line; -1 for none.
  std::int32_t GetNum(std::int32_t Index);
  std::int32_t GetMaxNum();
  bool GetIsEOF(std::int32_t Index);
  bool GetHasEmptyEOF();
  bool GetIsEmptyEOF(std::int32_t Index);
  bool GetMatchesStream();
  bool GetNeedsSave() const { return FChangeCounter != 0 || FForcedSave; }
  TVtLineEnding GetEndingDefault() const;
  bool GetValidEndingFound() const { return FFirstEnding != leNone; }
  TVtLineEndingStyle GetEndingStyle() const { return FEndingStyle; }
  // The code page given to Load, or the one the reader found (with its
  // byte-order-mark variant when the stream began with a mark).
  TVtCodePage GetCodePage() const { return FCodePage; }
  // 1-based number of the first line read with undecodable bytes; 0 for none.
  std::int32_t GetEncodingErrorLine() const { return FEncodingErrorLine; }
  // For progress: 2147483647 and 0 once the reader is gone.
  std::int64_t GetStreamPosition() const;
  std::int64_t GetStreamSize() const;
  // The text of a range; lines whose end lies inside it end with LF, except
  // those cut at the length limit.
  std::string Fetch(const TVtInteger2Range& Range);
  // DataDestroy on every line in memory.
  void ClearData();

  // Chunks known so far, and those in memory.
  std::int32_t GetChunkCount() const { return static_cast<std::int32_t>(FChunks.size()); }
  std::int32_t GetLoadedChunkCount() const;
  bool GetChunkLoaded(std::int32_t Chunk) const;

  // --- Editing: each returns an undo item that changes nothing until it is
  // performed. Positions outside the text raise EArgumentException.
  TVtEditItemPtr InsertCreate(const TVtInteger2Pos& Pos, const TVtLineDynArray& Lines);
  TVtEditItemPtr DeleteCreate(const TVtInteger2Range& Range);
  // Not for the last line, and not to leNone.
  TVtEditItemPtr ModifyEndingCreate(std::int32_t Line, TVtLineEnding Ending);
  // Style lesWindows, lesUnix or lesMac.
  TVtEditItemPtr ModifyEndingStyleCreate(TVtLineEndingStyle Style);

  // --- Saving and history
  // Writes every line with its ending. The source is read while saving, so
  // write to a new file and put it in place afterwards. Raises
  // EVtLineListSourceChanged when the source changed since it was loaded.
  // With StopOnError, false at the first line the writer could not encode.
  bool Save(TVtLineWriter& Writer, bool StopOnError);
  void SaveCompleted();
  // The owner's edit stack dropped its redo steps.
  void EditGroupsDeleted();
  void Clear();

  virtual TVtEditStack& GetEditStack() = 0;

protected:
  virtual void Changed(TVtLineListChangeKind /*Kind*/, const TVtLineListChangeData* /*Data*/) {}
  virtual void DataCreate(void* /*Data*/) {}
  virtual void DataDestroy(void* /*Data*/) {}
  // Whether an error while reading the source reaches the caller.
  virtual bool NeedsRaise(const Exception& E) = 0;
  virtual void StrChanged(const TVtLine& /*Line*/) {}

  TVtLineParser* GetReader() const { return FReader.get(); }

private:
  friend class TVtLineListEditItem;
  friend class TVtLineListInsertItem;
  friend class TVtLineListDeleteItem;
  friend class TVtLineListModifyEndingItem;
  friend class TVtLineListModifyEndingStyleItem;

  // What the source looked like when it was loaded.
  struct TSourceStamp {
    std::int64_t Size = 0;
    std::timespec Time{};
    int Handle = -1;  // a file's handle; -1 for other streams
  };

  PVtLine NewLine(std::string Text, TVtLineEnding Ending);
  void FreeLine(PVtLine Line);
  void ResetData(PVtLine Line);
  void FreeLines();

  void ReadAll();
  void LoadLine(std::int32_t Chunk);
  void EvictChunk();
  void TouchChunk(std::int32_t Chunk);
  void CheckSource();
  void ScanEnding(TVtLineEnding Ending);

  void RangeFind(std::int32_t Index, std::int32_t& Run, std::int32_t& Offset) const;
  std::int32_t GetECount(std::int32_t Run) const;
  const TVtLine* GetELine(std::int32_t Run, std::int32_t Offset);
  std::int32_t SplitAt(std::int32_t Index);
  void MergeRuns(std::int32_t First, std::int32_t Last);
  void ShiftStarts(std::int32_t Run, std::int32_t Delta);
  std::vector<TVtLineListDeleteRange> RemoveLines(std::int32_t Index, std::int32_t Count);
  void InsertLines(std::int32_t Index, std::vector<TVtLineListDeleteRange> Pieces);
  TVtLineListEditedItem& EditedItem(std::int32_t Index);
  TVtLineListEditedItem& MakeEditable(std::int32_t Index);
  void RevertToSource(std::int32_t Index, std::int32_t OrigIndex);
  void CheckLine(std::int32_t Line);

  TVtLineEndingStyle CalcEndingStyle(TVtLineEnding& First);
  void EditModifyEndingStyle(TVtLineEndingStyle Style);
  void EditStateInc(std::int32_t Delta);

  // Source lines
  std::vector<TVtLineListOrigChunk> FChunks;
  std::list<std::int32_t> FMru;  // loaded chunks, most recently used first
  std::int32_t FCacheChunk = -1;  // the chunk of the last source line served
  std::int32_t FCacheLow = 0, FCacheHigh = -1;
  std::int32_t FOrigCount = 0;
  TVtLineParserPos FNextPos;      // where the next new chunk starts
  bool FAllInMemory = true;       // no chunk was ever evicted
  std::unique_ptr<TVtLineParser> FReader;
  TStream* FStream = nullptr;
  TSourceStamp FStamp;
  bool FLoaded = false;
  // The ending style of the source lines read so far.
  TVtLineEnding FScanFirst = leNone;
  TVtLineEndingStyle FScanStyle = lesNone;

  // The text
  std::vector<TVtLineListRange> FRanges;
  TVtCodePage FCodePage = CP_UTF8;
  std::int32_t FCount = 0;
  TVtLineEndingStyle FEndingStyle = lesNone;
  TVtLineEnding FFirstEnding = leNone;
  std::int32_t FChangeCounter = 0;
  bool FForcedSave = false;
  std::int32_t FEncodingErrorLine = 0;
  TVtIntegerStack FDeletedStates;
  TVtIntegerStack FRemovedStates;
  TVtIntegerList FSourceStates;
  std::int32_t FSizeOfData = 0;
};
