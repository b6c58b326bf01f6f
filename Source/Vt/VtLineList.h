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
#include "VtScopeGuard.h"
#include "VtValueLists.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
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

// A dynamic array with a gap at the place of its last insertion or removal:
// changes that move steadily through the array, front to back or back to
// front, cost time in proportion to the distance covered, however long the
// array is. The capacity grows by VtNewLength steps from what the first
// insertion needs. It keeps its values in a block of its own (from TAlloc,
// stateless) with 32-bit sizes, so that it takes three words.
template <typename T, typename TAlloc = std::allocator<T>>
class TVtGapArray {
public:
  TVtGapArray() = default;
  TVtGapArray(TVtGapArray&& Other) noexcept
      : FItems(std::exchange(Other.FItems, nullptr)), FSize(std::exchange(Other.FSize, 0)),
        FGap(std::exchange(Other.FGap, 0)), FGapLen(std::exchange(Other.FGapLen, 0))
  {
  }
  TVtGapArray& operator=(TVtGapArray&& Other) noexcept
  {
    if (this != &Other) {
      Free(FItems, FSize);
      FItems = std::exchange(Other.FItems, nullptr);
      FSize = std::exchange(Other.FSize, 0);
      FGap = std::exchange(Other.FGap, 0);
      FGapLen = std::exchange(Other.FGapLen, 0);
    }
    return *this;
  }
  ~TVtGapArray() { Free(FItems, FSize); }

  std::int32_t Count() const { return FSize - FGapLen; }
  bool Empty() const { return Count() == 0; }
  T& operator[](std::int32_t I) { return FItems[Slot(I)]; }
  const T& operator[](std::int32_t I) const { return FItems[Slot(I)]; }
  // The values from Gap() on lie after the gap.
  std::int32_t Gap() const { return FGap; }

  void MoveGap(std::int32_t I)
  {
    T* items = FItems;
    if (I < FGap)
      std::move_backward(items + I, items + FGap, items + FGap + FGapLen);
    else if (I > FGap)
      std::move(items + FGap + FGapLen, items + I + FGapLen, items + FGap);
    FGap = I;
  }
  // Room for N more values without growing.
  void Reserve(std::int32_t N)
  {
    if (FGapLen < N) Grow(N);
  }
  void Insert(std::int32_t I, T Value)
  {
    Reserve(1);
    MoveGap(I);
    FItems[static_cast<std::size_t>(FGap++)] = std::move(Value);
    --FGapLen;
  }
  void Add(T Value) { Insert(Count(), std::move(Value)); }
  // Moves every value of Other into the array before I and leaves Other
  // empty; when growing fails, Other keeps its values.
  void Insert(std::int32_t I, TVtGapArray& Other)
  {
    const std::int32_t n = Other.Count();
    Reserve(n);
    Other.MoveGap(n);
    MoveGap(I);
    std::move(Other.FItems, Other.FItems + n, FItems + FGap);
    FGap += n;
    FGapLen -= n;
    Other.Clear();
  }
  // Takes the N values from I on out of the array.
  TVtGapArray Extract(std::int32_t I, std::int32_t N)
  {
    TVtGapArray result;
    result.Reserve(N);
    MoveGap(I);
    const T* first = FItems + FGap + FGapLen;
    std::move(first, first + N, result.FItems);
    result.FGap = N;
    result.FGapLen -= N;
    Erase(I, N);
    return result;
  }
  void Erase(std::int32_t I, std::int32_t N)
  {
    MoveGap(I);
    // What stays in the gap holds nothing.
    for (std::int32_t k = 0; k < N; ++k) FItems[static_cast<std::size_t>(FGap + FGapLen + k)] = T();
    FGapLen += N;
  }
  void Clear()
  {
    Free(FItems, FSize);
    FItems = nullptr;
    FSize = FGap = FGapLen = 0;
  }

private:
  std::size_t Slot(std::int32_t I) const { return static_cast<std::size_t>(I < FGap ? I : I + FGapLen); }
  // A block of Size values, each value-initialised.
  static T* Allocate(std::int32_t Size)
  {
    TAlloc alloc;
    T* items = std::allocator_traits<TAlloc>::allocate(alloc, static_cast<std::size_t>(Size));
    const auto freeOnFailure =
        VtOnScopeFail([&] { std::allocator_traits<TAlloc>::deallocate(alloc, items, static_cast<std::size_t>(Size)); });
    std::uninitialized_value_construct_n(items, static_cast<std::size_t>(Size));
    return items;
  }
  static void Free(T* Items, std::int32_t Size)
  {
    if (!Items) return;
    std::destroy_n(Items, static_cast<std::size_t>(Size));
    TAlloc alloc;
    std::allocator_traits<TAlloc>::deallocate(alloc, Items, static_cast<std::size_t>(Size));
  }
  void Grow(std::int32_t N)
  {
    const std::int32_t count = Count();
    // Doubled, or just enough: many arrays hold a single line.
    const std::int32_t size = VtNewLength(FSize, count + N);
    T* items = Allocate(size);
    const std::int32_t after = count - FGap;
    std::move(FItems, FItems + FGap, items);
    std::move(FItems + FSize - after, FItems + FSize, items + size - after);
    Free(FItems, FSize);
    FItems = items;
    FSize = size;
    FGapLen = size - count;
  }

  T* FItems = nullptr;  // the values before the gap, the gap, the values after it
  std::int32_t FSize = 0;
  std::int32_t FGap = 0;
  std::int32_t FGapLen = 0;
};

class TVtLineList;
class TVtRawLineReader;

// Frees a line of its list: DataDestroy, the typed data, the record and its block.
struct TVtLineListLineFree {
  TVtLineList* List = nullptr;
  void operator()(TVtLine* Line) const;
};
// One line of a list on its way to a container.
using TVtLineListLinePtr = std::unique_ptr<TVtLine, TVtLineListLineFree>;

// An edited line and the number of changes made to it since it was last
// saved (0: as saved; below 0 after undoing past the save). The line belongs
// to the TVtLineListLines holding the item.
struct TVtLineListEditedItem {
  PVtLine Line = nullptr;
  std::int32_t SaveState = 0;
};

// Lines of one list in a gap array, each a PVtLine or a TVtLineListEditedItem.
// The container owns them: whatever it still holds is freed when it is
// cleared, erased, assigned over or destroyed. Lines come in as
// TVtLineListLinePtr or from another container and leave only into another
// container, so no path frees a line twice or leaks it. The container learns
// its list from the first lines it gets; it adds no field to a line.
template <typename TItem>
class TVtLineListLines {
public:
  TVtLineListLines() = default;
  TVtLineListLines(TVtLineListLines&& Other) noexcept : FItems(std::move(Other.FItems)), FFree(Other.FFree) {}
  TVtLineListLines& operator=(TVtLineListLines&& Other) noexcept
  {
    if (this != &Other) {
      if (!Empty()) Free(0, Count());
      FItems = std::move(Other.FItems);
      FFree = Other.FFree;
    }
    return *this;
  }
  ~TVtLineListLines()
  {
    // Most containers that go (moved from, or runs of source lines) are empty.
    if (!Empty()) Free(0, Count());
  }

  std::int32_t Count() const { return FItems.Count(); }
  bool Empty() const { return FItems.Empty(); }
  TItem& operator[](std::int32_t I) { return FItems[I]; }
  const TItem& operator[](std::int32_t I) const { return FItems[I]; }
  TItem& Back() { return FItems[Count() - 1]; }
  void Reserve(std::int32_t N) { FItems.Reserve(N); }

  // Puts a line in before I; Rest are the item's further fields (the save
  // state of an edited line).
  template <typename... TRest>
  void Insert(std::int32_t I, TVtLineListLinePtr Line, TRest... Rest)
  {
    FFree = Line.get_deleter();
    FItems.Insert(I, TItem{Line.get(), Rest...});
    Line.release();
  }
  template <typename... TRest>
  void Add(TVtLineListLinePtr Line, TRest... Rest)
  {
    Insert(Count(), std::move(Line), Rest...);
  }
  // Moves all of Lines in before I.
  void Insert(std::int32_t I, TVtLineListLines&& Lines)
  {
    if (Lines.Empty()) return;
    FFree = Lines.FFree;
    FItems.Insert(I, Lines.FItems);
  }
  // Hands the N lines from I on over.
  TVtLineListLines Extract(std::int32_t I, std::int32_t N) { return TVtLineListLines(FItems.Extract(I, N), FFree); }
  // Hands every line to Take, which becomes its owner, and leaves the
  // container empty.
  template <typename TTake>
  void ReleaseAll(TTake&& Take)
  {
    for (std::int32_t k = 0; k < Count(); ++k)
      if (PVtLine line = std::exchange(LineOf(FItems[k]), nullptr)) Take(line);
    FItems.Clear();
  }
  void Erase(std::int32_t I, std::int32_t N)
  {
    Free(I, N);
    FItems.Erase(I, N);
  }
  void Clear()
  {
    Free(0, Count());
    FItems.Clear();
  }

private:
  TVtLineListLines(TVtGapArray<TItem> Items, TVtLineListLineFree AFree) : FItems(std::move(Items)), FFree(AFree) {}
  static PVtLine& LineOf(PVtLine& Item) { return Item; }
  static PVtLine& LineOf(TVtLineListEditedItem& Item) { return Item.Line; }
  // Each slot lets go of its line before the line is freed.
  void Free(std::int32_t I, std::int32_t N)
  {
    for (std::int32_t k = I; k < I + N; ++k)
      if (PVtLine line = std::exchange(LineOf(FItems[k]), nullptr)) FFree(line);
  }

  TVtGapArray<TItem> FItems;
  TVtLineListLineFree FFree;
};

// Counts of lines per ending, indexed by TVtLineEnding.
using TVtLineEndingCounts = std::array<std::int32_t, 6>;

// A chunk of up to 128 source lines and where it starts in the reader.
struct TVtLineListOrigChunk {
  TVtLineListLines<PVtLine> Lines;  // empty while evicted
  TVtLineParserPos Pos;
  bool Loaded = false;
  std::list<std::int32_t>::iterator Mru;  // its place in the recently-used list while loaded
};

// A run of lines: source lines from OrigIndex on, or edited copies.
struct TVtLineListRange {
  std::int32_t Start = 0;  // as TVtLineListRuns stores it
  bool Edited = false;
  std::int32_t OrigIndex = 0;
  TVtLineListLines<TVtLineListEditedItem> Lines;
};

// Lines taken out of the list by a deletion: a source run (OrigIndex, Count)
// or edited lines.
struct TVtLineListDeleteRange {
  bool Edited = false;
  std::int32_t OrigIndex = 0;
  std::int32_t Count = 0;
  TVtLineListLines<TVtLineListEditedItem> Lines;
};

// The runs of a list, in order, with the line count they cover. They are kept
// in a gap array that follows the edits; a run after the gap stores its start
// less the line count, so that lines added or removed at the gap move no
// later run.
class TVtLineListRuns {
public:
  std::int32_t Count() const { return FRuns.Count(); }
  TVtLineListRange& operator[](std::int32_t I) { return FRuns[I]; }
  const TVtLineListRange& operator[](std::int32_t I) const { return FRuns[I]; }
  // The line count.
  std::int32_t Lines() const { return FLines; }
  std::int32_t Start(std::int32_t I) const { return FRuns[I].Start + (I < FRuns.Gap() ? 0 : FLines); }
  void SetStart(std::int32_t I, std::int32_t Value) { FRuns[I].Start = Value - (I < FRuns.Gap() ? 0 : FLines); }
  // Lines in run I.
  std::int32_t LineCount(std::int32_t I) const { return (I + 1 < Count() ? Start(I + 1) : FLines) - Start(I); }
  // The run holding line Index (0 <= Index < Lines(), or 0 with one run while
  // loading) and the offset in it; runs near the last one found are tried first.
  void Find(std::int32_t Index, std::int32_t& Run, std::int32_t& Offset) const;
  // Puts Run in before run I; its Start is the line it starts at.
  void Insert(std::int32_t I, TVtLineListRange Run);
  void Erase(std::int32_t I, std::int32_t N);
  // The runs from I on move by Delta lines, and the line count with them.
  void Shift(std::int32_t I, std::int32_t Delta)
  {
    MoveGap(I);
    FLines += Delta;
  }
  void Clear();

private:
  void MoveGap(std::int32_t I);

  TVtGapArray<TVtLineListRange> FRuns;
  std::int32_t FLines = 0;
  mutable std::int32_t FLast = 0;  // the run found last
};

// A count of a source's lines in stretches, between TVtLineList::BeginCount
// and EndCount: what to scan, and the count so far that Options.Progress
// tells (on any thread).
struct TVtLineCountParts {
  int Handle = -1;  // the source's, read by pread
  std::int64_t From = 0, Size = 0;
  TVtPlainScanOptions Options;
  // The most lines Counted heard of.
  std::int64_t Told = 0;

  TVtLineCountParts() = default;
  TVtLineCountParts(const TVtLineCountParts&) = delete;
  TVtLineCountParts& operator=(const TVtLineCountParts&) = delete;

  // Stretch Part stopped short: Cut becomes the first that did, or -1 (none
  // is taken) while the code page is to be detected.
  void StoppedAt(std::atomic<std::int64_t>& Cut, std::int64_t Part) const
  {
    const std::int64_t first = Options.AsciiOnly ? -1 : Part;
    for (std::int64_t now = Cut.load(); first < now && !Cut.compare_exchange_weak(now, first);) {
    }
  }

private:
  friend class TVtLineList;
  TVtLineParserPos Pos;
  std::mutex Tell;
  std::int64_t Counted = 0, Next = 0;
};

class TVtLineList {
public:
  static constexpr std::int32_t ChunkLines = 128;
  static constexpr std::int32_t MaxLoadedChunks = 256;
  // A source larger than this is counted without keeping its lines when it
  // is first read through: the cache would hold only its beginning.
  static constexpr std::int64_t CountOnlyBytes = std::int64_t{MaxLoadedChunks} * ChunkLines * 64;
  // Lines of such a source's chunks that are not in memory are read one at
  // a time while they are asked for apart (a comparison reading the changed
  // lines); a line asked for right after the one before it reads its whole
  // chunk (a pass). At most this many such lines are kept.
  static constexpr std::size_t MaxSingleLines = 4096;

  TVtLineList();
  TVtLineList(const TVtLineList&) = delete;
  TVtLineList& operator=(const TVtLineList&) = delete;
  // Frees every line with its typed data; DataDestroy is not called from
  // here, and the edit stack holding this list's items must be cleared before
  // (Clear does both).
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
  // A different size clears the list first. Raises EListError for a list
  // with a typed data area.
  void SetSizeOfData(std::int32_t Size);
  std::int32_t GetSizeOfData() const { return FDataType.Size; }
  // Per-line data that is a C++ object: every line gets a T constructed in
  // its zero-filled data area before DataCreate and destroyed after
  // DataDestroy, both when the line is freed (also by the destructor, which
  // calls no DataDestroy) and when its data is reset (a new T then takes its
  // place). Clears the list; its data size is then fixed.
  template <typename T>
  void SetDataType()
  {
    static_assert(alignof(T) <= alignof(std::max_align_t), "line data areas are aligned as malloc aligns");
    static_assert(std::is_nothrow_default_constructible_v<T> && std::is_nothrow_destructible_v<T>,
                  "line data is made and dropped where nothing may raise");
    SetData({static_cast<std::int32_t>(sizeof(T)), [](void* Area) noexcept { new (Area) T(); },
             [](void* Area) noexcept { static_cast<T*>(Area)->~T(); }});
  }
  // The per-line data area of a line of this list; nullptr for NilLine.
  static void* GetData(const TVtLine* Line);
  // The data of a line (not NilLine) as the type given to SetDataType.
  template <typename T>
  static T& DataAs(const TVtLine* Line)
  {
    return *std::launder(static_cast<T*>(GetData(Line)));
  }
  bool GetLoaded() const { return FLoaded; }

  // --- Access (each reads as much of the source as the index needs)
  bool Exists(std::int32_t Index);
  std::int32_t GetCount();
  // GetCount, telling Counted how many source lines were counted each time
  // Every more were (for work that can start on a lower bound). The lines
  // of a large plain source are counted in stretches on threads of their
  // own (by GetCount too), which call Counted: it must allow calls from any
  // thread (never two at once).
  std::int32_t CountAll(std::int32_t Every, const std::function<void(std::int32_t)>& Counted);
  // The least a stretch CountAll counts on a thread of its own holds, and
  // the most stretches (on half the processor's threads, at least two:
  // another source is mostly counted at once, its ends compared meanwhile);
  // past four the threads wait for the page cache more than they gain. 1:
  // the count goes line by line (tests).
  static inline std::atomic<std::int64_t> CountPartBytes{std::int64_t{4} << 20};
  static inline std::atomic<std::int64_t> CountMaxParts{4};
  // CountAll's count in stretches for a caller that scans them itself
  // (with another source's, reading both at once): BeginCount answers
  // whether CountAll would count in stretches and makes Parts ready, and
  // EndCount takes the stretches scanned (each from a line start, from
  // Parts.From on in order to Parts.Size) up to and with the first that
  // stopped short, Cut (past the last when none did, -1 for none taken).
  // CountAll counts the rest.
  bool BeginCount(TVtLineCountParts& Parts, std::int32_t Every, const std::function<void(std::int32_t)>& Counted);
  void EndCount(TVtLineCountParts& Parts, const std::vector<TVtPlainLineScan>& Scans, std::int64_t Cut);
  // How many source lines were counted in stretches.
  std::int32_t GetPartsCounted() const { return FPartsCounted; }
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
  // Inline for the lines before the last (every row of a pass over the
  // rows asks it): those are never the end-of-file line.
  bool GetIsEmptyEOF(std::int32_t Index)
  {
    return FLoaded && Index >= 0 && Index < FRuns.Lines() - 1 ? false : IsEmptyEOFAt(Index);
  }
  bool GetMatchesStream();
  bool GetNeedsSave() const { return FChangeCounter != 0 || FForcedSave; }
  TVtLineEnding GetEndingDefault() const;
  bool GetValidEndingFound() const { return FFirstEnding != leNone; }
  TVtLineEndingStyle GetEndingStyle() const { return FEndingStyle; }
  // The code page given to Load, or the one the reader found (with its
  // byte-order-mark variant when the stream began with a mark).
  TVtCodePage GetCodePage() const { return FCodePage; }
  // The code page the text was last saved in (no longer a guess).
  void SetCodePage(TVtCodePage Value)
  {
    FCodePage = Value;
    FCodePageSample.clear();
  }
  // When the reader guessed the code page from statistics: the block it
  // guessed from (TVtLineParser::CodePageSample); empty otherwise.
  const std::string& GetCodePageSample() const { return FCodePageSample; }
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

  // For one pass over a long unedited text (GetMatchesStream after
  // loading): the source lines of Chunk copied into Lines (their storage
  // reused), from memory when the chunk is loaded, else read from the source
  // again without entering the cache, so that the pass neither evicts the
  // chunks in use nor makes line records.
  void ReadChunkLines(std::int32_t Chunk, TVtLineDynArray& Lines);

  // --- The source's bytes, for telling equal lines of two unedited texts
  // apart without reading them as lines.
  // Whether the loaded list still reads its source (or the reader's copy of
  // it) and each source line's text is exactly its bytes there: UTF-8 without
  // a byte that failed to decode, no ending taken into the text, no Ctrl-Z
  // end. Lines of two such sources read with the same line length limit are
  // then equal, text and ending, when their bytes up to the next line's start
  // are.
  bool GetRawLines();
  // The size of that source.
  std::int64_t GetRawSize();
  // Up to Count bytes of that source from Offset, leaving the reader where
  // it was; answers how many were read.
  std::int64_t ReadRaw(std::int64_t Offset, char* Buffer, std::int64_t Count);
  // A handle pread reads that source's bytes from on any thread, while the
  // caller holds the fill lock and the list reads nothing (the source
  // checked first); -1 when there is none.
  int GetRawHandle();
  // Where source line Index starts in that source (Index = the source line
  // count: where the last line ends); -1 when it cannot be told from the
  // bytes (a line cut at the length limit before it in its chunk).
  std::int64_t GetOrigLineOffset(std::int32_t Index);
  // Whether the source is a file, and the size and modification time it had
  // when it was loaded.
  bool GetSourceStamp(std::int64_t& Size, std::timespec& Time) const;
  // The reader reads Copy from now on instead of the source: a byte-for-byte
  // copy of it made while the source kept that stamp. Nothing happens when
  // the reader is gone or reads a copy already.
  void UseCopy(TStream& Copy);
  // Such a copy being made apart: the first look at the source after Ready
  // was set (release order) takes it instead (Clear forgets it). Copy and
  // Ready must outlive the list's use of them.
  void SetPendingCopy(TStream* Copy, const std::atomic<bool>* Ready)
  {
    FPendingCopy = Copy;
    FPendingReady = Ready;
  }
  // The ending of source line Index as read (Index below GetOrigCount()).
  TVtLineEnding GetOrigEnding(std::int32_t Index) const
  {
    if (FDenseEndings) return FOrigLineEndings[static_cast<std::size_t>(Index)];
    if (FOddEndings.empty() || Index < FOddEndings.front().first) return FUsualEnding;
    return OddEnding(Index);
  }
  // How many source lines from Index on (Backward: from Index down), at most
  // Max and Index among them, have line Index's ending as read.
  std::int32_t GetOrigEndingRun(std::int32_t Index, std::int32_t Max, bool Backward) const;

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
  // ErrorLine, when given, receives the index of that first line (-1: none).
  bool Save(TVtLineWriter& Writer, bool StopOnError, std::int32_t* ErrorLine = nullptr);
  void SaveCompleted();
  // The owner's edit stack dropped its redo steps.
  void EditGroupsDeleted();
  void Clear();

  virtual TVtEditStack& GetEditStack() = 0;

protected:
  virtual void Changed(TVtLineListChangeKind /*Kind*/, const TVtLineListChangeData* /*Data*/) {}
  // A line's data area was made (zero-filled, with its typed data); when
  // DataCreate raises, the line is freed again, DataDestroy included.
  virtual void DataCreate(void* /*Data*/) {}
  // Releases what the area holds; called again for an area it released
  // before (left zero-filled), and must not raise.
  virtual void DataDestroy(void* /*Data*/) {}
  // Whether an error while reading the source reaches the caller.
  virtual bool NeedsRaise(const Exception& E) = 0;
  virtual void StrChanged(const TVtLine& /*Line*/) {}

  TVtLineParser* GetReader() const { return FReader.get(); }

private:
  friend struct TVtLineListLineFree;
  friend class TVtRawLineReader;
  friend class TVtLineListEditItem;
  friend class TVtLineListInsertItem;
  friend class TVtLineListDeleteItem;
  friend class TVtLineListModifyEndingItem;
  friend class TVtLineListModifyEndingStyleItem;

  // The reader's code page once it has one, and the block it guessed it from.
  void TakeReaderCodePage();

  // What the source looked like when it was loaded.
  struct TSourceStamp {
    std::int64_t Size = 0;
    std::timespec Time{};
    int Handle = -1;  // a file's handle; -1 for other streams
  };

  // The layout of the per-line data; Construct and Destroy are nullptr for
  // plain zero-filled bytes.
  struct TDataType {
    std::int32_t Size = 0;
    void (*Construct)(void* Area) noexcept = nullptr;
    void (*Destroy)(void* Area) noexcept = nullptr;
  };
  void SetData(const TDataType& Type);

  TVtLineListLinePtr NewLine(std::string Text, TVtLineEnding Ending);
  // The next source line from the reader in a spare line record when there
  // is one (its text's storage is reused), with its data made; with Text,
  // that text and Ending instead.
  TVtLineListLinePtr ReadLine(const std::string_view* Text = nullptr, TVtLineEnding Ending = leNone);
  void FreeLine(PVtLine Line);
  // Keeps the record of a line of an evicted chunk (its data released) for
  // the next chunk read; frees it when enough are kept.
  void SpareLine(PVtLine Line);
  void FreeSpares();
  void MakeData(void* Data);
  void DropData(void* Data);
  void ResetData(PVtLine Line);
  void FreeLines();

  void ReadAll();
  void LoadCountedChunks();
  // The source is larger than CountOnlyBytes.
  bool LargeSource() const { return FStamp.Size > CountOnlyBytes; }
  const TVtLine* ReadSingleLine(std::int32_t Index);
  void FreeSingles();
  void LoadLine(std::int32_t Chunk, bool Keep = true);
  void ReadNewChunk(std::int32_t Needed);
  void CountNewChunk();
  // Answers the most lines Counted heard of.
  std::int64_t CountInParts(std::int32_t Every, const std::function<void(std::int32_t)>& Counted);
  void EvictChunk();
  void TouchChunk(std::int32_t Chunk);
  void CheckSource();

  void RangeFind(std::int32_t Index, std::int32_t& Run, std::int32_t& Offset) const
  {
    FRuns.Find(Index, Run, Offset);
  }
  std::int32_t GetECount(std::int32_t Run) const { return FRuns.LineCount(Run); }
  const TVtLine* GetELine(std::int32_t Run, std::int32_t Offset);
  std::int32_t SplitAt(std::int32_t Index);
  void MergeRuns(std::int32_t First, std::int32_t Last);
  std::vector<TVtLineListDeleteRange> RemoveLines(std::int32_t Index, std::int32_t Count);
  void InsertLines(std::int32_t Index, std::vector<TVtLineListDeleteRange> Pieces);
  TVtLineListEditedItem& EditedItem(std::int32_t Index);
  TVtLineListEditedItem& MakeEditable(std::int32_t Index);
  // The edited line at Index refers to the source line OrigIndex again, whose
  // ending is SourceEnding.
  void RevertToSource(std::int32_t Index, std::int32_t OrigIndex, TVtLineEnding SourceEnding);
  void RevertToSource(std::int32_t Index, std::int32_t OrigIndex);
  void SetEnding(TVtLineListEditedItem& Item, TVtLineEnding Ending);
  void CheckLine(std::int32_t Line);

  // Source lines, their save states and the endings among them.
  // Endings other than the first line's kept one by one at most; past that
  // every source line's ending is kept.
  static constexpr std::size_t OddEndingsLimit = 1024;
  TVtLineEnding OddEnding(std::int32_t Index) const;
  void SetOrigEnding(std::int32_t Index, TVtLineEnding Ending);
  void DenseEndings();
  void CountOrigLine(TVtLineEnding Ending);
  void CountOrigLines(const TVtLineEnding* Endings, std::int32_t N);
  void ReserveCounts(std::int64_t Read);
  TVtLineEndingCounts OrigEndingsBefore(std::int32_t Index) const;
  TVtLineEndingCounts OrigEndings(std::int32_t Index, std::int32_t Count) const;
  void CountPieces(const std::vector<TVtLineListDeleteRange>& Pieces, std::int32_t Sign);
  TVtLineEndingCounts CountLines(std::int32_t Index, std::int32_t Count) const;
  std::int32_t GetSourceState(std::int32_t OrigIndex) const;
  void SetSourceState(std::int32_t OrigIndex, std::int32_t State);

  // The style of the endings in the text now.
  TVtLineEndingStyle CalcEndingStyle() const;
  void EditModifyEndingStyle(TVtLineEndingStyle Style);
  void EditStateInc(std::int32_t Delta);

  // Source lines
  std::vector<TVtLineListOrigChunk> FChunks;
  std::list<std::int32_t> FMru;  // loaded chunks, most recently used first
  std::int32_t FCacheChunk = -1;  // the chunk of the last source line served
  std::int32_t FCacheLow = 0, FCacheHigh = -1;
  // Source lines of a counted chunk read one at a time (ReadSingleLine), by
  // source index, with the order they came in; the oldest goes first.
  std::unordered_map<std::int32_t, PVtLine> FSingles;
  std::deque<std::int32_t> FSingleOrder;
  std::int32_t FLastSingle = -1;
  std::int32_t FOrigCount = 0;
  // Records of evicted lines, text kept for its storage, data released: a
  // chunk read again takes them instead of allocating, so that a pass over
  // a long text allocates nothing per line once the cache is full.
  std::vector<PVtLine> FSpares;
  TVtLine FScratch;  // the line that chunks only counted pass through
  TVtLineParserPos FNextPos;      // where the next new chunk starts
  std::int64_t FCheckedOffset = -1;  // the reader's block the first pass last checked the source at
  bool FAllInMemory = true;       // no chunk was ever evicted
  std::unique_ptr<TVtLineParser> FReader;
  TStream* FStream = nullptr;
  TStream* FPendingCopy = nullptr;
  const std::atomic<bool>* FPendingReady = nullptr;
  TSourceStamp FStamp;
  // Where source chunk Chunk's first line starts in the source.
  std::int64_t ChunkStart(std::int32_t Chunk) const
  {
    const TVtLineParserPos& pos = FChunks[static_cast<std::size_t>(Chunk)].Pos;
    return pos.Offset + pos.Index;
  }
  // The source's bytes of the chunk GetOrigLineOffset walked last.
  std::int32_t FRawChunk = -1;
  std::string FRawBytes;
  // Lines read alone from a source of raw lines are cut from its bytes.
  std::unique_ptr<TVtRawLineReader> FRawSingles;
  bool IsEmptyEOFAt(std::int32_t Index);
  bool FLoaded = false;
  // Of the source lines read so far: the first ending among them, the ending
  // of each (so that counting them never reads the source again), the count
  // of each ending, and those counts before every 128th line. Most texts end
  // nearly all their lines alike: while at most OddEndingsLimit lines end
  // otherwise than the first, only those (by source index, in order) are
  // kept, and the two arrays stay empty (a megabyte of fresh memory for a
  // million lines, whose first writes cost more than the count pass itself).
  TVtLineEnding FScanFirst = leNone;
  TVtLineEnding FUsualEnding = leNone;  // the first source line's
  bool FDenseEndings = false;           // every ending kept
  std::vector<std::pair<std::int32_t, TVtLineEnding>> FOddEndings;
  std::vector<TVtLineEnding> FOrigLineEndings;
  TVtLineEndingCounts FOrigEndings{};
  std::vector<TVtLineEndingCounts> FOrigEndingsBefore;

  // The text
  TVtLineListRuns FRuns;
  TVtLineEndingCounts FEndings{};  // of the lines of the text
  TVtCodePage FCodePage = CP_UTF8;
  std::string FCodePageSample;
  TVtLineEndingStyle FEndingStyle = lesNone;
  TVtLineEnding FFirstEnding = leNone;
  std::int32_t FChangeCounter = 0;
  bool FForcedSave = false;
  std::int32_t FEncodingErrorLine = 0;
  std::int32_t FPartsCounted = 0;
  TVtIntegerStack FDeletedStates;
  TVtIntegerStack FRemovedStates;
  // By source index; empty while every state is 0.
  std::vector<std::int32_t> FSourceStates;
  TDataType FDataType;
};

// Reads the source lines of a list whose texts are their bytes
// (GetRawLines) straight from its source file (or the copy the list reads
// instead), a chunk at a time: made by the thread that holds the list's fill
// lock, and used on any thread while that thread keeps holding it, or by
// the list itself. Copies share nothing but the file, so each thread reads
// with a copy of its own.
class TVtRawLineReader {
public:
  // Not Valid when the list's lines are not raw or its source is not a file
  // that pread reads. For a pass over the lines, or (Apart) for lines asked
  // for one here and one there: smaller blocks, read in the direction it
  // goes, and in a text whose every ending holds one LF a line found by
  // counting LFs rather than by cutting its whole chunk.
  explicit TVtRawLineReader(TVtLineList& List, bool Apart = false);
  bool Valid() const { return FHandle >= 0; }
  // The stream whose handle it reads.
  const TStream* Stream() const { return FStream; }
  // Source line Index's text and ending (the text lives until a line of
  // another chunk is asked for); false when the bytes do not tell it (the
  // caller then reads it the usual way).
  bool Line(std::int32_t Index, std::string_view& Text, TVtLineEnding& Ending);

private:
  // Finds where the lines of Chunk start and their texts end; false when
  // its bytes do not tell them.
  bool CutChunk(std::int32_t Chunk);
  // Chunk's bytes, Start to End, in the buffer; false when they cannot be read.
  bool HoldChunk(std::int32_t Chunk, std::int64_t& Start, std::int64_t& End);
  // The bytes from First to Last in the buffer; false when the source ends
  // before Last.
  bool Hold(std::int64_t First, std::int64_t Last);

  const TVtLineList* FList = nullptr;
  const TStream* FStream = nullptr;
  int FHandle = -1;
  std::int64_t FSize = 0;
  std::int64_t FBlock = 0;
  std::int32_t FCount = 0;
  bool FCountLFs = false;
  std::string FBuffer;
  std::int64_t FBufferAt = 0;  // the source offset of FBuffer's first byte
  // The chunk cut last: its lines' starts (and where the last ends) and
  // their texts' ends, as source offsets, and where its CR and LF bytes
  // stand.
  std::int32_t FChunk = -1;
  bool FChunkCut = false;
  std::array<std::int64_t, TVtLineList::ChunkLines + 1> FStarts{};
  std::array<std::int64_t, TVtLineList::ChunkLines> FTextEnds{};
  std::vector<std::int64_t> FBreaks;
};

inline void TVtLineListLineFree::operator()(TVtLine* Line) const
{
  List->FreeLine(Line);
}
