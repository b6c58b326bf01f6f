#include "TextAlign.h"

#include "DvDiff.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvRuntimeVars.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtException.h"
#include "VtLineList.h"
#include "VtLineListEnds.h"
#include "VtThreads.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace {

// How deep the current thread holds the session lock through the guards of
// this unit (the adapter's Lock and TextAlignSessionGuard): the join's
// critical section may only be taken at depth 0.
thread_local int TextAlignSessionDepth = 0;

class TextAlignSessionGuard {
public:
  explicit TextAlignSessionGuard(TFileSession& Session) : FSession(Session)
  {
    FSession.Lock();
    ++TextAlignSessionDepth;
  }
  ~TextAlignSessionGuard()
  {
    --TextAlignSessionDepth;
    FSession.Unlock();
  }
  TextAlignSessionGuard(const TextAlignSessionGuard&) = delete;
  TextAlignSessionGuard& operator=(const TextAlignSessionGuard&) = delete;

private:
  TFileSession& FSession;
};

// The join's critical section; debug builds stop when the thread already
// holds the session lock (the order is join first, then session).
class TextAlignJoinGuard {
public:
  explicit TextAlignJoinGuard(std::mutex& Lock) : FLock(Lock)
  {
#ifndef NDEBUG
    if (TextAlignSessionDepth > 0) {
      std::fprintf(stderr, "Text alignment lock order violated: the join taken inside the session lock\n");
      std::abort();
    }
#endif
    FLock.lock();
  }
  ~TextAlignJoinGuard() { FLock.unlock(); }
  TextAlignJoinGuard(const TextAlignJoinGuard&) = delete;
  TextAlignJoinGuard& operator=(const TextAlignJoinGuard&) = delete;

private:
  std::mutex& FLock;
};

constexpr int TextAlignCenterSlot = fsCenter;

// Appends Rows to the map under the session lock, at most BatchRows per
// hold: the new rows are placed, end-of-file rows found, conflicts marked
// (ThreeWay) and, for a queued job (Shown: the session is looked at while
// it aligns), the compare information extended; the alignment's end
// computes it whole in any case.
// Add(done, n) adds rows done to done + n - 1 of the Count.
template <typename AddF>
void TextAlignAppendBy(TTextMap& Map, std::size_t Count, bool ThreeWay, bool Shown, AddF&& Add)
{
  std::size_t done = 0;
  while (done < Count) {
    const std::size_t n = std::min<std::size_t>(Count - done, TTextMapAlign2Job::BatchRows);
    TextAlignSessionGuard lock(Map.Session());
    const std::int32_t first = Map.Count();
    const TTextMap::TRowRange untold = Add(done, static_cast<std::int32_t>(n));
    // The end-of-file rows only change rows the preset left (a side's
    // missing line), which PresetSameRows leaves to the usual answers.
    Map.AddEOF(first);
    Map.PresetSameRows(untold.First, untold.End);
    if (ThreeWay) Map.UpdateConflicts(first, std::numeric_limits<std::int32_t>::max());
    if (Shown) Map.UpdateCompareInfo(first);
    done += n;
  }
}

void TextAlignAppend(TTextMap& Map, const std::array<std::int32_t, 3>* Rows, std::size_t Count, bool ThreeWay,
                     bool Shown)
{
  TextAlignAppendBy(Map, Count, ThreeWay, Shown, [&](std::size_t Done, std::int32_t N) {
    return Map.AddRows(Rows + Done, N, true);
  });
}

// Count rows whose line indices count up from Lines.
void TextAlignAppendRun(TTextMap& Map, const std::array<std::int32_t, 3>& Lines, std::size_t Count, bool Shown)
{
  TextAlignAppendBy(Map, Count, false, Shown, [&](std::size_t Done, std::int32_t N) {
    const auto from = static_cast<std::int32_t>(Done);
    const auto at = [from](std::int32_t Line) { return Line < 0 ? Line : Line + from; };
    return Map.AddRun({at(Lines[0]), at(Lines[1]), at(Lines[2])}, N, true);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// The adapter

TTextMapAlignLines::TTextMapAlignLines(TTextMap& AMap, TFileInSide Src, TFileInSide Tgt)
    : FMap(AMap), FSides{Src, Tgt}
{
}

TTextConLineList& TTextMapAlignLines::List(TDvAlignSide Side) const
{
  TTextConLineList* list = FMap.GetList(SideOf(Side));
  if (!list) throw EVtAssertionFailed("A text alignment reads a side the session does not have");
  return *list;
}

TDvAlignSettings TTextMapAlignLines::GetSettings()
{
  const TTextRules& rules = FMap.Session().GetRules();
  const auto& align = rules.AlignDef();
  return {.Kind = align.AlignKind,
          .NeverAlignDiffs = align.NeverAlignDiffs,
          .OrphansAlwaysSig = rules.OrphansAlwaysSig(),
          .UseCloseness = align.UseCloseness,
          .SkewTolerance = align.SkewTolerance};
}

void TTextMapAlignLines::SetCapacity(std::int64_t Count)
{
  if (!SizesMap) return;
  TextAlignSessionGuard lock(FMap.Session());
  FMap.SetCapacity(Count + 1);  // with room for an end-of-file row
}

bool TTextMapAlignLines::GetExists(TDvAlignSide Side, std::int32_t Index)
{
  TTextConLineList& list = List(Side);
  std::lock_guard fill(list.FillLock());
  return list.Exists(Index) && !list.GetItems(Index)->GetIsEmpty();
}

std::string TTextMapAlignLines::GetSigStr(TDvAlignSide Side, std::int32_t Index, bool KeepCase)
{
  return List(Side).GetSigStr(Index, KeepCase);
}

std::string TTextMapAlignLines::GetStr(TDvAlignSide Side, std::int32_t Index)
{
  TTextConLineList& list = List(Side);
  std::lock_guard fill(list.FillLock());
  return list.GetItems(Index)->Text;
}

void TTextMapAlignLines::Lock()
{
  FMap.Session().Lock();
  ++TextAlignSessionDepth;
}

void TTextMapAlignLines::Unlock()
{
  FSrcCached = false;
  if (TgtSpare && FBulk[1].Buffer.capacity() > TgtSpare->Buffer.capacity()) {
    FBulk[1].Buffer.clear();
    FBulk[1].Ends.clear();
    std::swap(FBulk[1], *TgtSpare);
  }
  for (TBulk& bulk : FBulk) {
    bulk.Buffer = {};
    bulk.Ends = {};
  }
  --TextAlignSessionDepth;
  FMap.Session().Unlock();
}

std::int32_t TTextMapAlignLines::WeightOf(TDvAlignSide Side, const std::string& Str)
{
  if (Str.empty()) return 0;
  TTextFormat* format = FMap.Session().GetFormats(SideOf(Side));
  return format ? format->Weights().WeightOf(Str) : 0;
}

bool TTextMapAlignLines::PairedEnds(TJob* /*Job*/, const std::array<std::int32_t, 2>& First,
                                    const std::array<std::int32_t, 2>& Last, TDvAlignEnds& Ends)
{
  return SmartShortcuts.load(std::memory_order_relaxed) && EqualEnds(First, Last, Ends);
}

TTextMapChunkReader* TTextMapAlignLines::PlainReader(TDvAlignSide Side)
{
  if (!SmartShortcuts.load(std::memory_order_relaxed)) return nullptr;
  TTextConLineList& list = List(Side);
  std::lock_guard fill(list.FillLock());
  // A source not counted yet is counted first (in stretches on threads of
  // their own where it is large and plain): the aligner reads it to its end.
  if (!list.GetLoaded() && list.GetPlainSig()) list.GetCount();
  if (!list.GetLoaded() || !list.GetMatchesStream() || !list.GetPlainSig()) return nullptr;
  std::unique_ptr<TTextMapChunkReader>& reader = FReaders[Side == TDvAlignSide::src ? 0 : 1];
  if (!reader) reader = std::make_unique<TTextMapChunkReader>(list);
  return reader.get();
}

std::int32_t TTextMapAlignLines::PrepareLines(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                                              TDvAlignLineData& Data)
{
  TTextMapChunkReader* reader = PlainReader(Side);
  if (!reader) return TDvAlignLines::PrepareLines(Job, Side, First, Count, Data);
  TTextConLineList& list = List(Side);
  std::lock_guard fill(list.FillLock());
  Data.Clear();
  // Weights only where the format has rules for them (WeightOf answers 0
  // without any).
  TTextFormat* format = FMap.Session().GetFormats(SideOf(Side));
  TTextWeightList* weights = format && format->Weights().GetCount() > 0 ? &format->Weights() : nullptr;
  const auto n = static_cast<std::size_t>(std::max(Count, 0));
  Data.BufferEnds.reserve(n);
  Data.Weight.reserve(n);
  Data.Length.reserve(n);
  Data.Important.reserve(n);
  std::string scratch;
  std::size_t used = 0;
  std::int32_t read = 0;
  for (; read < Count; ++read) {
    if ((read & 0xFFFF) == 0) CheckForCancel(Job);
    const TVtLine* item = reader->Line(First + read);
    if (!item || item->GetIsEmpty()) break;
    const std::string& text = item->Text;
    const bool important = PutAlignText(list, text, false, Data.Buffer, used, scratch);
    Data.BufferEnds.push_back(used);
    Data.Weight.push_back(DvWeightOf(text.empty(), important, weights && !text.empty() ? weights->WeightOf(text) : 0));
    Data.Length.push_back(static_cast<std::int32_t>(
        std::min<std::size_t>(text.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))));
    Data.Important.push_back(important);
  }
  Data.Buffer.resize(used);
  Data.Texts = {Data.Buffer.data(), 0, Data.BufferEnds};
  return read;
}

void TTextMapAlignLines::PrepareClosenessTexts(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                                               TDvAlignLineData& Data)
{
  TTextMapChunkReader* reader = PlainReader(Side);
  if (!reader) {
    TDvAlignLines::PrepareClosenessTexts(Job, Side, First, Count, Data);
    return;
  }
  TTextConLineList& list = List(Side);
  std::lock_guard fill(list.FillLock());
  Data.Clear();
  Data.BufferEnds.reserve(static_cast<std::size_t>(std::max(Count, 0)));
  std::string scratch;
  std::size_t used = 0;
  for (std::int32_t k = 0; k < Count; ++k) {
    if ((k & 0xFFFF) == 0) CheckForCancel(Job);
    const TVtLine* item = reader->Line(First + k);
    if (!item) throw EVtAssertionFailed("The closeness texts of a line that does not exist were asked for");
    PutAlignText(list, item->Text, true, Data.Buffer, used, scratch);
    Data.BufferEnds.push_back(used);
  }
  Data.Buffer.resize(used);
  Data.Texts = {Data.Buffer.data(), 0, Data.BufferEnds};
}

bool TTextMapAlignLines::PutAlignText(TTextConLineList& List, const std::string& Text, bool KeepCase,
                                      std::string& Buffer, std::size_t& Used, std::string& Scratch)
{
  if (Buffer.size() - Used < Text.size()) Buffer.resize(std::max(Used + Text.size(), Buffer.size() * 2));
  const std::size_t end = Text.empty() ? Used : List.PutPlainSigStr(Text, KeepCase, Buffer, Used, Scratch);
  if (end != Used) {
    Used = end;
    return true;
  }
  std::memcpy(Buffer.data() + Used, Text.data(), Text.size());
  Used += Text.size();
  return false;
}

void TTextMapAlignLines::HashTexts(TDvAlignSide Side, std::int32_t First, std::int32_t Last, TDvAlignTexts& Texts)
{
  TTextConLineList& list = List(Side);
  TBulkCache* cache = Side == TDvAlignSide::src ? SrcCache : nullptr;
  if (Side == TDvAlignSide::src) FSrcCached = false;
  if (!cache) {
    if (Side == TDvAlignSide::tgt && TgtSpare && FBulk[1].Buffer.capacity() < TgtSpare->Buffer.capacity())
      std::swap(FBulk[1], *TgtSpare);
    ReadHashTexts(list, FBulk[Side == TDvAlignSide::src ? 0 : 1], First, Last, Texts);
    return;
  }
  std::uint64_t edits;
  {
    std::lock_guard fill(list.FillLock());
    edits = list.EditCount();
  }
  // Lines First..Last (Last < 0: to the end) among those kept.
  const auto held = [&] {
    const std::size_t count = cache->Bulk.Ends.size();
    if (!cache->Valid || cache->Edits != edits || First < cache->First) return false;
    if (Last < 0) return cache->Last < 0;
    return Last >= First && static_cast<std::size_t>(Last - cache->First) < count;
  };
  if (!held()) {
    // The other side's equal ends differ a little: a few more lines are
    // read on both ends than asked for (the center's range starts at 0).
    const std::int32_t first = std::max(First - SrcCacheMargin, 0);
    const std::int32_t last =
        Last < 0 ? -1 : static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{Last} + SrcCacheMargin,
                                                                          std::numeric_limits<std::int32_t>::max()));
    cache->Valid = false;
    cache->Table.reset();
    cache->Classes.reset();
    ReadHashTexts(list, cache->Bulk, first, last, Texts);
    cache->Valid = true;
    cache->First = first;
    cache->Last = last;
    cache->Edits = edits;
    // Past the text's end the read stopped: the last line is held.
    if (last >= 0 && static_cast<std::size_t>(last - first + 1) > cache->Bulk.Ends.size()) cache->Last = -1;
    if (!held()) {
      // Fewer lines than asked exist: the aligner checks the count.
      ReadHashTexts(list, FBulk[0], First, Last, Texts);
      return;
    }
  }
  const auto skip = static_cast<std::size_t>(First - cache->First);
  const std::size_t count =
      Last < 0 ? cache->Bulk.Ends.size() - skip : static_cast<std::size_t>(Last - First + 1);
  const std::span<const std::size_t> ends(cache->Bulk.Ends.data() + skip, count);
  Texts = {cache->Bulk.Buffer.data(), skip == 0 ? 0 : cache->Bulk.Ends[skip - 1], ends};
  FSrcCached = true;
  FSrcSkip = skip;
  FSrcCount = count;
}

bool TTextMapAlignLines::SrcClasses(TDvAlignSrcClasses& Classes)
{
  if (!FSrcCached || !SrcCache || !SrcCache->Valid) return false;
  TBulkCache& cache = *SrcCache;
  if (!cache.Classes) {
    // Every kept line, numbered once for the alignments with both sides.
    const TDvAlignTexts texts{cache.Bulk.Buffer.data(), 0, cache.Bulk.Ends};
    auto table = std::make_unique<TDvFirstNumbers>(texts, 0, texts.Count(), texts.Count());
    auto classes = std::make_shared<TDvIntArray>();
    table->NumberSource(nullptr, *classes);
    cache.Table = std::move(table);
    cache.Classes = std::move(classes);
  }
  if (FSrcSkip + FSrcCount > cache.Classes->size()) return false;
  Classes.Table = cache.Table.get();
  Classes.Classes = std::span<const std::int32_t>(cache.Classes->data() + FSrcSkip, FSrcCount);
  Classes.Keep = cache.Classes;
  return true;
}

bool TTextMapAlignLines::HashTextsAtOnce(const std::array<std::int32_t, 2>& First,
                                         const std::array<std::int32_t, 2>& Last)
{
  const std::int32_t least = HashTextsAtOnceLines.load(std::memory_order_relaxed);
  for (TDvAlignSide side : {TDvAlignSide::src, TDvAlignSide::tgt}) {
    const int at = side == TDvAlignSide::src ? 0 : 1;
    TTextConLineList& list = List(side);
    std::int32_t last = Last[at];
    if (last < 0) {
      std::lock_guard fill(list.FillLock());
      last = list.GetCount() - 1;
    }
    if (std::int64_t{last} - First[at] + 1 < least) return false;
  }
  // Both sides read the same list when a text is compared with itself.
  return &List(TDvAlignSide::src) != &List(TDvAlignSide::tgt);
}

void TTextMapAlignLines::ReadHashTexts(TTextConLineList& list, TBulk& bulk, std::int32_t First, std::int32_t Last,
                                       TDvAlignTexts& Texts)
{
  bulk.Buffer.clear();
  bulk.Ends.clear();
  std::lock_guard fill(list.FillLock());
  if (list.GetLoaded()) {
    // Room for the lines at their size in the source, which the important
    // text rarely passes.
    const std::int32_t count = list.GetCount();
    const std::int32_t last = Last < 0 ? count - 1 : std::min(Last, count - 1);
    if (last >= First) {
      DvLargeReserve(bulk.Ends, static_cast<std::size_t>(last - First + 1));
      const std::int64_t size = list.GetStreamSize();
      if (size > 0 && size < std::numeric_limits<std::int32_t>::max() && count > 0) {
        bulk.Buffer.reserve(static_cast<std::size_t>(size * (last - First + 1) / count));
        DvAdviseLargePages(bulk.Buffer.data(), bulk.Buffer.capacity());
      }
    }
  }
  if (list.GetLoaded() && list.GetMatchesStream() && list.GetPlainSig()) {
    // Straight from the source, chunk by chunk: no line is made, and the
    // chunks the views use stay in memory.
    const TDvFaultAhead ahead{{bulk.Buffer.data(), bulk.Buffer.capacity()},
                              {bulk.Ends.data(), bulk.Ends.capacity() * sizeof(std::size_t)}};
    const std::int32_t count = list.GetCount();
    const std::int32_t last = Last < 0 ? count - 1 : std::min(Last, count - 1);
    TTextMapChunkReader reader(list);
    // The texts are put into room made a stretch at a time (the buffer's
    // size), not appended line by line; used: the bytes that are texts.
    std::size_t used = 0;
    std::string scratch;
    const auto room = [&](std::size_t Bytes) {
      if (bulk.Buffer.size() - used >= Bytes) return;
      // A megabyte more, within the room reserved while it lasts.
      constexpr std::size_t stretch = std::size_t{1} << 20;
      bulk.Buffer.resize(std::max(used + Bytes, std::min(bulk.Buffer.size() + stretch, bulk.Buffer.capacity())));
    };
    for (std::int32_t line = First; line <= last; ++line) {
      const TVtLine* item = reader.Line(line);
      if (!item || item->GetIsEmpty()) break;
      room(item->Text.size());
      const std::size_t end = item->Text.empty() ? used : list.PutPlainSigStr(item->Text, false, bulk.Buffer, used, scratch);
      if (end == used) {
        // A line without important text is aligned by its text.
        std::memcpy(bulk.Buffer.data() + used, item->Text.data(), item->Text.size());
        used += item->Text.size();
      } else {
        used = end;
      }
      bulk.Ends.push_back(used);
    }
    bulk.Buffer.resize(used);
    Texts = {bulk.Buffer.data(), 0, bulk.Ends};
    return;
  }
  for (std::int64_t line = First; Last < 0 || line <= Last; ++line) {
    if (line > std::numeric_limits<std::int32_t>::max()) throw EArgumentException("Too many lines to align");
    const auto index = static_cast<std::int32_t>(line);
    if (!list.Exists(index)) break;
    const TVtLine* item = list.GetItems(index);
    if (item->GetIsEmpty()) break;
    // A line without important text is aligned by its text.
    if (list.AppendSigStr(index, false, bulk.Buffer) == 0) {
      item = list.GetItems(index);
      bulk.Buffer += item->Text;
    }
    bulk.Ends.push_back(bulk.Buffer.size());
  }
  Texts = {bulk.Buffer.data(), 0, bulk.Ends};
}

bool TTextMapAlignLines::EqualEnds(const std::array<std::int32_t, 2>& First,
                                   const std::array<std::int32_t, 2>& Last, TDvAlignEnds& Ends)
{
  if (!FMap.FFastSame.load(std::memory_order_relaxed)) return false;
  TTextConLineList& src = List(TDvAlignSide::src);
  TTextConLineList& tgt = List(TDvAlignSide::tgt);
  // Every line of either side is in a row of its own: as many rows as the
  // longer side has lines are made while the rest is read and compared.
  const auto reserve = [this](std::int64_t Lines) {
    if (SizesMap) FMap.ReserveAhead(Lines + 1);
  };
  TVtWholeSame whole;
  VtCountAtOnce({src, src.FillLock()}, {tgt, tgt.FillLock()}, reserve, RawEnds.load(std::memory_order_relaxed),
                whole);
  TTextConFillGuard fill(&src, &tgt);
  TTextConLineList* lists[] = {&src, &tgt};
  for (int side : {0, 1}) {
    TTextConLineList& list = *lists[side];
    std::int32_t count = 0;
    if (Last[side] >= 0) {
      count = Last[side] - First[side] + 1;
    } else {
      // Every line but an empty end-of-file line.
      std::int32_t lines = list.GetCount();
      if (lines > 0 && list.GetItems(lines - 1)->GetIsEmpty()) --lines;
      count = lines - First[side];
    }
    Ends.Count[side] = std::max(count, 0);
  }
  const std::int32_t common = std::min(Ends.Count[0], Ends.Count[1]);
  reserve(std::max(Ends.Count[0], Ends.Count[1]));
  // Unedited texts are compared straight from their sources, chunk by
  // chunk: no line is made, and the chunks in use stay in memory.
  const bool direct = src.GetMatchesStream() && tgt.GetMatchesStream();
  TTextMapChunkReader readSrc(src), readTgt(tgt);
  auto line = [&](TTextMapChunkReader& Reader, std::int32_t Index) -> const TVtLine* {
    if (direct) return Reader.Line(Index);
    const TVtLine* item = Reader.List().GetItems(Index);
    return item == &NilLine ? nullptr : item;
  };
  // Whether every pair found equal also has equal endings.
  bool endings = true;
  auto same = [&](std::int32_t A, std::int32_t B) {
    const TVtLine* a = line(readSrc, A);
    const TVtLine* b = line(readTgt, B);
    const bool equal = a && b && !a->GetIsEmpty() && !b->GetIsEmpty() && a->Text == b->Text;
    if (equal && a->Ending != b->Ending) endings = false;
    return equal;
  };
  // Lines of sources whose texts are their bytes are compared as bytes
  // first, as far as the bytes tell (those pairs are equal with their
  // endings); the lines after them one by one, so that the ends come out as
  // line by line.
  const bool raw = direct && RawEnds.load(std::memory_order_relaxed) && src.GetRawLines() && tgt.GetRawLines();
  const auto rawEnds = [&](std::int32_t Max, bool FromEnd) {
    return raw ? VtRawEqualLines(src, First[0], First[0] + Ends.Count[0] - 1, tgt, First[1],
                                  First[1] + Ends.Count[1] - 1, Max, FromEnd, whole)
               : 0;
  };
  std::int32_t head = rawEnds(common, false);
  while (head < common && same(First[0] + head, First[1] + head)) ++head;
  std::int32_t tail = rawEnds(common - head, true);
  while (tail < common - head &&
         same(First[0] + Ends.Count[0] - 1 - tail, First[1] + Ends.Count[1] - 1 - tail))
    ++tail;
  Ends.Head = head;
  Ends.Tail = tail;
  // The rows of these pairs compare the same (the map's byte-equal answer):
  // the map presets them without reading the lines again.
  if (endings || !FMap.FCompareEndings.load(std::memory_order_relaxed)) {
    FMap.NoteSameLines(SideOf(TDvAlignSide::src), First[0], SideOf(TDvAlignSide::tgt), First[1], head);
    FMap.NoteSameLines(SideOf(TDvAlignSide::src), First[0] + Ends.Count[0] - tail, SideOf(TDvAlignSide::tgt),
                       First[1] + Ends.Count[1] - tail, tail);
  }
  return true;
}

void TTextMapAlignLines::Prepare(TJob* /*Job*/, const std::array<std::int32_t, 2>& First,
                                 const std::array<std::int32_t, 2>& Last, TDvAlignInput& Input)
{
  // The lines read: all (an open end read to the last line), or those
  // between the equal ends.
  std::array<std::int32_t, 2> readFirst = First, readLast = Last;
  TDvAlignEnds& ends = Input.Ends;
  const bool paired = EqualEnds(First, Last, ends);
  if (paired)
    for (int side : {0, 1}) {
      readFirst[side] = First[side] + ends.Head;
      readLast[side] = First[side] + ends.Count[side] - ends.Tail - 1;
    }
  // A side with no lines between its equal ends needs no read.
  std::array<bool, 2> read{};
  for (int side : {0, 1}) read[side] = readLast[side] < 0 ? !paired : readLast[side] >= readFirst[side];
  const auto readSide = [&](int Side) {
    if (read[Side])
      HashTexts(Side == 0 ? TDvAlignSide::src : TDvAlignSide::tgt, readFirst[Side], readLast[Side], Input.Texts[Side]);
  };
  if (read[0] && read[1] && HashTextsAtOnce(readFirst, readLast))
    // The source's read on a thread of its own; both end before either
    // answer is used.
    VtRunBoth([&] { readSide(1); }, [&] { readSide(0); });
  else
    for (int side : {0, 1}) readSide(side);
  if (!paired)
    for (int side : {0, 1}) {
      if (Input.Texts[side].Count() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw EArgumentException("Too many lines to align");
      ends.Count[side] = static_cast<std::int32_t>(Input.Texts[side].Count());
    }
  if (read[0]) SrcClasses(Input.SrcClasses);
}

// ---------------------------------------------------------------------------
// Jobs

TTextMapJob::TTextMapJob(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap)
    : TThreadJob(AContext, AOptions), FMap(AMap)
{
  SetSynchronized(AMap.Session().Synchronized());
  SetThreadPriority(DvFileComparePriority);
}

TTextSession& TTextMapJob::Session() const { return FMap.Session(); }

// --- two-way

void TTextMapAlign2Job::Execute()
{
  FastSameUpdate();
  TTextMapAlignLines lines(FMap, fsLeft, fsRight);
  lines.SizesMap = true;
  lines.Run(this, VtMethod<&TTextMapAlign2Job::Add>(this), 0, 0, -1, -1);
  Flush();
  FMap.AddCompleted(this);

}

void TTextMapAlign2Job::Add(void*, TJob*, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  // A long run (the equal ends) reaches the map as one.
  if (Amt >= LongRunRows) {
    Flush();
    TextAlignAppendRun(FMap, {Src, Tgt, -1}, static_cast<std::size_t>(Amt), !ImmediateMode());
    return;
  }
  // The run a batch's room at a time.
  if (FPending.capacity() < static_cast<std::size_t>(BatchRows)) FPending.reserve(BatchRows);
  for (std::int32_t k = 0; k < Amt;) {
    const std::int32_t end = k + std::min(Amt - k, BatchRows - static_cast<std::int32_t>(FPending.size()));
    for (; k < end; ++k) FPending.push_back({Src >= 0 ? Src + k : -1, Tgt >= 0 ? Tgt + k : -1, -1});
    if (static_cast<std::int32_t>(FPending.size()) >= BatchRows) Flush();
  }
}

void TTextMapAlign2Job::Flush()
{
  if (FPending.empty()) return;
  TextAlignAppend(FMap, FPending.data(), FPending.size(), false, !ImmediateMode());
  FPending.clear();
}

// --- window check

bool TextAlignRejoins(const TTextMap& Map, std::int32_t& Row, std::int32_t Last,
                      const std::array<std::int32_t, 3>& Lines, bool ThreeWay)
{
  const std::int32_t count = Map.Count();
  auto before = [&](std::int32_t R) {
    const std::int32_t l = Map.GetConIndex(fsLeft, R), r = Map.GetConIndex(fsRight, R);
    return (l >= 0 && l < Lines[fsLeft]) || (r >= 0 && r < Lines[fsRight]);
  };
  while (Row <= Last && Row < count && before(Row)) ++Row;
  if (Row > Last || Row >= count) return false;
  return Map.GetConIndex(fsLeft, Row) == Lines[fsLeft] && Map.GetConIndex(fsRight, Row) == Lines[fsRight] &&
         (!ThreeWay || Map.GetConIndex(fsCenter, Row) == Lines[fsCenter]);
}

// --- two-way realignment

TTextMapRealign2Job::TTextMapRealign2Job(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap)
    : TTextMapJob(AContext, AOptions, AMap)
{
}

void TTextMapRealign2Job::Execute()
{
  Result.Clear();
  Rejoined = false;
  FCheck = FirstRow >= 0 && FirstRow < LastRow;
  TTextMapAlignLines lines(FMap, fsLeft, fsRight);
  try {
    lines.Run(this, VtMethod<&TTextMapRealign2Job::Add>(this), Start[0], Start[1], Stop[0], Stop[1]);
  } catch (const ERealignTrailSame&) {
    Rejoined = true;
    LastRow = FirstRow - 1;
  }
}

void TTextMapRealign2Job::Add(void*, TJob*, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  for (std::int32_t k = 0; k < Amt; ++k) {
    const std::array<std::int32_t, 3> lines{Src >= 0 ? Src + k : -1, Tgt >= 0 ? Tgt + k : -1, -1};
    if (FCheck && lines[0] >= 0 && lines[1] >= 0) {
      TextAlignSessionGuard lock(FMap.Session());
      // FirstRow walks on; at the rejoining row it is handed back through
      // LastRow by Execute.
      if (TextAlignRejoins(FMap, FirstRow, LastRow, lines, false)) throw ERealignTrailSame("");
    }
    Result.Add(lines);
  }
}

// --- three-way join

TTextMapAlign3BaseJob::TTextMapAlign3BaseJob(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap)
    : TTextMapJob(AContext, AOptions, AMap)
{
}

void TTextMapAlign3BaseJob::AddDependency(TJob* AJob, TJobDependencyType AType)
{
  if (!AJob) return;
  const std::int64_t side = AJob->Tag();
  if (side == fsCenter) {
    FCenterJob = AJob;
    for (TSideState& state : FSide)
      if (state.SideJob) state.SideJob->AddDependency(AJob, AType);
    return;
  }
  if (side == fsLeft || side == fsRight) {
    TSideState& state = FSide[static_cast<std::size_t>(side)];
    state.ConJob = AJob;
    if (state.SideJob) state.SideJob->AddDependency(AJob, AType);
    return;
  }
  TTextMapJob::AddDependency(AJob, AType);
}

void TTextMapAlign3BaseJob::SideJobsCreate()
{
  for (TFileInSide side : {fsLeft, fsRight}) {
    TThreadJob* job = Session().JobCreate(Context(), Options(), "Map.Align",
                                          VtMethod<&TTextMapAlign3BaseJob::Run1Event>(this), true, side, {});
    FSide[side].SideJob = job;
    TTextMapJob::AddDependency(job, jdtStrong);
  }
}

void TTextMapAlign3BaseJob::RunBoth(TJob* Job)
{
  Run1(Job, fsLeft);
  Run1(Job, fsRight);
}

void TTextMapAlign3BaseJob::Run1Event(void*, TJob* Job)
{
  Run1(Job, static_cast<TFileInSide>(Job->Tag()));
}

void TTextMapAlign3BaseJob::InitEx(TFileInSide, std::array<std::int32_t, 2>& Start, std::array<std::int32_t, 2>& Stop)
{
  Start = {0, 0};
  Stop = {-1, -1};
}

void TTextMapAlign3BaseJob::Run1(TJob* Job, TFileInSide Side)
{
  std::array<std::int32_t, 2> start{}, stop{};
  InitEx(Side, start, stop);
  {
    TextAlignJoinGuard join(FJoinLock);
    TSideState& state = FSide[Side];
    state.PendingFirst = start[1];
    state.PendingCount = 0;
    state.Stop = stop[1];
    FCenterStart = start[0];
    FCenterStop = stop[0];
  }
  TTextMapAlignLines lines(FMap, fsCenter, Side);
  if (FCacheCenter) {
    lines.SrcCache = &FCenterTexts;
    lines.TgtSpare = &FSideTexts;
  }
  const TDvAlignAddEvent add = Side == fsLeft ? VtMethod<&TTextMapAlign3BaseJob::Add1Left>(this)
                                              : VtMethod<&TTextMapAlign3BaseJob::Add1Right>(this);
  lines.Run(Job, add, start[0], start[1], stop[0], stop[1]);
  bool both = false;
  {
    TextAlignJoinGuard join(FJoinLock);
    FSide[Side].Done = true;
    both = FSide[File2OtherSide[Side]].Done;
  }
  if (both) CompletedEx(Job);
}

void TTextMapAlign3BaseJob::Add1Left(void*, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  Add1(fsLeft, Job, Src, Tgt, Amt);
}

void TTextMapAlign3BaseJob::Add1Right(void*, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  Add1(fsRight, Job, Src, Tgt, Amt);
}

bool TTextMapAlign3BaseJob::PendingContinues(TFileInSide Side, std::int32_t Next)
{
  TTextConLineList* list = FMap.GetList(Side);
  if (!list) return false;
  TextAlignSessionGuard lock(Session());
  std::lock_guard fill(list->FillLock());
  return list->Exists(Next) && !list->GetItems(Next)->GetIsEmpty();
}

void TTextMapAlign3BaseJob::Add1(TFileInSide Side, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  // Only this side's job touches its pending run.
  TSideState& state = FSide[Side];
  if (Src < 0) {
    if (Tgt < 0 || Amt < 1) return;
    if (state.PendingCount == 0) state.PendingFirst = Tgt;
    state.PendingCount += Amt;
    const std::int32_t next = state.PendingFirst + state.PendingCount;
    if ((state.Stop < 0 || state.Stop >= next) && PendingContinues(Side, next)) return;
    Run2(Side, Job);
    state.PendingCount = 0;
    return;
  }
  if (state.PendingCount > 0) {
    Run2(Side, Job);
    state.PendingCount = 0;
  }
  TextAlignJoinGuard join(FJoinLock);
  AddEx(TextAlignCenterSlot, Side, Src, Tgt, Amt);
}

void TTextMapAlign3BaseJob::Run2(TFileInSide Side, TJob* Job)
{
  const TFileInSide other = File2OtherSide[Side];
  TSideState& state = FSide[Side];
  std::int32_t first = -1, last = -1;
  {
    TextAlignJoinGuard join(FJoinLock);
    const std::int32_t end = std::min(FSide[other].Cursor, FCount);
    for (std::int32_t r = state.Cursor; r < end && FTable[r][TextAlignCenterSlot] < 0; ++r) {
      const std::int32_t line = FTable[r][other];
      if (line < 0) continue;
      if (first < 0) first = line;
      last = line;
    }
    if (first < 0) {
      // The other side put no lines of its own here (yet): this side's run
      // gets rows of its own.
      AddEx(TextAlignCenterSlot, Side, -1, state.PendingFirst, state.PendingCount);
      return;
    }
  }
  // Both sides put lines between the same center neighbours: they are paired
  // with each other, the left lines always the source.
  const std::int32_t runLast = state.PendingFirst + state.PendingCount - 1;
  TTextMapAlignLines lines(FMap, fsLeft, fsRight);
  if (Side == fsLeft)
    lines.Run(Job, VtMethod<&TTextMapAlign3BaseJob::Add2Left>(this), state.PendingFirst, first, runLast, last);
  else
    lines.Run(Job, VtMethod<&TTextMapAlign3BaseJob::Add2Right>(this), first, state.PendingFirst, last, runLast);
}

// The pairing of a left run (source) with right lines already in the table.
void TTextMapAlign3BaseJob::Add2Left(void*, TJob*, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  if (Src < 0) return;
  TextAlignJoinGuard join(FJoinLock);
  AddEx(fsRight, fsLeft, Tgt, Src, Amt);
}

// The pairing of left lines already in the table (source) with a right run.
void TTextMapAlign3BaseJob::Add2Right(void*, TJob*, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  if (Tgt < 0) return;
  TextAlignJoinGuard join(FJoinLock);
  AddEx(fsLeft, fsRight, Src, Tgt, Amt);
}

void TTextMapAlign3BaseJob::InsertRows(std::int32_t At, std::int32_t Amt)
{
  FTable.Reserve(Amt);
  for (std::int32_t k = 0; k < Amt; ++k) FTable.Insert(At + k, TTriple{-1, -1, -1});
  FCount += Amt;
}

void TTextMapAlign3BaseJob::AddEx(int Slot, TFileInSide Side, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
{
  std::int32_t& cursor = FSide[Side].Cursor;
  if (Src >= 0) {
    for (std::int32_t k = 0; k < Amt; ++k) {
      while (cursor < FCount && FTable[cursor][static_cast<std::size_t>(Slot)] != Src + k) ++cursor;
      if (cursor == FCount) {
        InsertRows(FCount, 1);
        FTable[cursor][static_cast<std::size_t>(Slot)] = Src + k;
      }
      if (Tgt >= 0) FTable[cursor][Side] = Tgt + k;
      ++cursor;
    }
  } else if (Tgt >= 0 && Amt > 0) {
    InsertRows(cursor, Amt);
    for (std::int32_t k = 0; k < Amt; ++k) FTable[cursor + k][Side] = Tgt + k;
    std::int32_t& otherCursor = FSide[File2OtherSide[Side]].Cursor;
    if (otherCursor > cursor) otherCursor += Amt;
    cursor += Amt;
  }
  HandOn();
}

void TTextMapAlign3BaseJob::HandOn()
{
  const std::int32_t c = std::min(FSide[fsLeft].Cursor, FSide[fsRight].Cursor);
  if (c <= 0) return;
  Add(c);
  FTable.Erase(0, c);
  FCount -= c;
  for (TSideState& state : FSide) state.Cursor -= c;
}

void TTextMapAlign3BaseJob::CompletedEx(TJob*)
{
  TextAlignJoinGuard join(FJoinLock);
  if (FCount > 0) Add(FCount);
  FTable.Erase(0, FCount);
  FCount = 0;
  for (TSideState& state : FSide) state.Cursor = 0;
}

// --- three-way alignment

TTextMapAlign3Job::TTextMapAlign3Job(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap)
    : TTextMapAlign3BaseJob(AContext, AOptions, AMap)
{
  FCacheCenter = true;
}

void TTextMapAlign3Job::Execute()
{
  // Queued, the side jobs did the work before this job runs; at once, they
  // run here one after the other.
  if (!ImmediateMode()) return;
  for (TFileInSide side : {fsLeft, fsRight})
    Session().JobCreate(Context(), Options(), "Map.Align", VtMethod<&TTextMapAlign3Job::Run1Immediate>(this), true,
                        side, {});
}

void TTextMapAlign3Job::Run1(TJob* Job, TFileInSide Side)
{
  FastSameUpdate();
  TTextMapAlign3BaseJob::Run1(Job, Side);
}

void TTextMapAlign3Job::Run1Immediate(void*, TJob* Job) { Run1(Job, static_cast<TFileInSide>(Job->Tag())); }

void TTextMapAlign3Job::Add(std::int32_t Count)
{
  // Gathered into batches: a hand-on comes with nearly every run of
  // changes, and each append takes the session's lock and presets its rows.
  for (std::int32_t i = 0; i < Count; ++i) FTaken.push_back(Row(i));
  if (FTaken.size() >= static_cast<std::size_t>(TTextMapAlign2Job::BatchRows)) Flush();
}

void TTextMapAlign3Job::Flush()
{
  TextAlignAppend(FMap, FTaken.data(), FTaken.size(), true, !ImmediateMode());
  FTaken.clear();
}

void TTextMapAlign3Job::CompletedEx(TJob* Job)
{
  {
    TextAlignSessionGuard lock(Session());
    FCenterTexts = {};
    FSideTexts = {};
  }
  TTextMapAlign3BaseJob::CompletedEx(Job);
  // Both sides are done: no hand-on follows.
  Flush();
  FTaken = {};
  FMap.AddCompleted(this);
}

// --- three-way realignment

TTextMapRealign3Job::TTextMapRealign3Job(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap)
    : TTextMapAlign3BaseJob(AContext, AOptions, AMap)
{
}

void TTextMapRealign3Job::InitEx(TFileInSide Side, std::array<std::int32_t, 2>& AStart,
                                 std::array<std::int32_t, 2>& AStop)
{
  AStart = {Start[fsCenter], Start[Side]};
  AStop = {Stop[fsCenter], Stop[Side]};
}

void TTextMapRealign3Job::Execute()
{
  Result.Clear();
  Rejoined = false;
  FCheck = FirstRow >= 0 && FirstRow < LastRow;
  try {
    RunBoth(this);
  } catch (const ERealignTrailSame&) {
    Rejoined = true;
    LastRow = FirstRow - 1;
  }
}

void TTextMapRealign3Job::Add(std::int32_t Count)
{
  for (std::int32_t i = 0; i < Count; ++i) {
    const TTriple& lines = Row(i);
    if (FCheck && lines[fsLeft] >= 0 && lines[fsRight] >= 0) {
      TextAlignSessionGuard lock(Session());
      if (TextAlignRejoins(FMap, FirstRow, LastRow, lines, true)) throw ERealignTrailSame("");
    }
    Result.Add(lines);
  }
}

// ---------------------------------------------------------------------------
// The map's entry points

TThreadJob* TTextMap::JobCreate(TJobContext* Context, TJobOptions Options)
{
  const bool immediate = Options.Contains(joImmediateMode);
  if (immediate) CheckForCancel(Context);
  TTextMapJob* job = nullptr;
  const std::string name = std::string(FSession.ClassType()->ClassName) + ".Map.Align";
  if (FSession.Supports(fsCenter)) {
    auto* three = Context->MakeJob<TTextMapAlign3Job>(Options, *this);
    if (!immediate) three->SideJobsCreate();
    job = three;
  } else {
    job = Context->MakeJob<TTextMapAlign2Job>(Options, *this);
  }
  job->SetInfoString(name);
  if (immediate) {
    job->Run();
    return nullptr;
  }
  return job;
}

void TTextMap::AddCompleted(TJob* Job)
{
  {
    TextAlignSessionGuard lock(FSession);
    AddEOF(-1);
    UpdateCompareInfo(-1);
  }
  FSession.ProcessCompareInfo(Job ? Job->Context() : nullptr);
  ClearNeeds();
}
