#include "DvAlignLines.h"

#include "DvAlign.h"
#include "DvAlignBuffers.h"
#include "DvDiff.h"
#include "DvJobs.h"
#include "VtCRC.h"
#include "VtException.h"
#include "VtThreads.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

std::uint32_t DvAlignHash(std::string_view Str)
{
  return CRC32Bit(0xFFFFFFFFu, Str);
}

std::int32_t DvWeightOf(bool NoText, bool Important, std::int32_t W)
{
  if (NoText) return 2;
  std::int64_t w = W != 0 ? W : (Important ? 10 : 1);
  w = Important ? 2 * w + 50 : w + 30;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(w, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t TDvAlignLines::GetHash(TDvAlignSide Side, std::int32_t Index)
{
  const std::string hashStr = GetHashStr(Side, Index);
  return DvAlignHash(hashStr.empty() ? GetStr(Side, Index) : hashStr);
}

namespace {

constexpr int SrcSide = 0, TgtSide = 1;

constexpr TDvAlignSide AlignSideOf(int Side)
{
  return Side == SrcSide ? TDvAlignSide::src : TDvAlignSide::tgt;
}

// An open end: up to the last line that exists.
constexpr std::int32_t OpenEnd = std::numeric_limits<std::int32_t>::max() - 2;
// The window of the smart aligner is at most this square: its marks and the
// directions of the scored alignment take a byte per cell.
constexpr std::int32_t MaxSkewTolerance = 10000;
constexpr std::int64_t AcceptScore = 4999;      // a run above it is taken at once
constexpr std::int64_t CandidateScore = 500;    // a run above it is a candidate
constexpr std::int32_t AcceptedPiece = 500;     // an accepted run is reported in pieces of this
constexpr std::int32_t AlonePiece = 200;        // one-sided stretches of the windows
constexpr std::int32_t PatienceAlonePiece = 2000;
constexpr std::int64_t UnpairedCost = 20;       // per line left alone in the scored alignment
// The most cells (source lines times target lines) a window of the smart
// aligner searches for a run to take at once before it gives the region up
// to the quick aligner's result. A search that finds its run k lines from the
// window's corner has visited about k * k cells, and a window that finds none
// visits its full square (4,000,000 cells at the default tolerance of 2000)
// and then scores the alignment of its gaps. Edits of ordinary texts leave a
// run worth taking (about 70 equal lines) within a few dozen lines, far inside
// this square of 256 lines a side (1% of the lines edited never reached it in
// generated source files); a region that needs more is a rewrite, where the
// scored alignment finds little to pair anyway.
constexpr std::int64_t ScanCellLimit = std::int64_t{256} * 256;
constexpr std::int32_t PatienceRepeatLimit = 1000;
constexpr std::int32_t PatienceBlockLimit = 5001;

// Lock and Unlock of the adapter around a read, also when it raises.
class TAlignLinesLock {
public:
  explicit TAlignLinesLock(TDvAlignLines& Lines) : FLines(Lines) { FLines.Lock(); }
  ~TAlignLinesLock() { FLines.Unlock(); }
  TAlignLinesLock(const TAlignLinesLock&) = delete;
  TAlignLinesLock& operator=(const TAlignLinesLock&) = delete;

private:
  TDvAlignLines& FLines;
};

// ---------------------------------------------------------------------------
// The base of the three aligners: bounds, the event, and the runs.

class TDvLineAlign {
public:
  TDvLineAlign(TJob* Job, TDvAlignLines& Lines, const std::array<std::int32_t, 2>& First,
               const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd)
      : FJob(Job), FLines(Lines), FFirst(First), FLast(Last), FOnAdd(OnAdd), FNext(First)
  {
  }
  virtual ~TDvLineAlign() = default;
  TDvLineAlign(const TDvLineAlign&) = delete;
  TDvLineAlign& operator=(const TDvLineAlign&) = delete;

  virtual void Run() = 0;

  // Checks for cancellation, counts the run's lines in the job's progress
  // and passes it on; a run that continues the previous one in the same shape
  // is joined to it.
  void Add(std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    CheckForCancel(FJob);
    if (Amt < 1) return;
    if ((Src >= 0 && Src != FNext[SrcSide]) || (Tgt >= 0 && Tgt != FNext[TgtSide]) || (Src < 0 && Tgt < 0))
      throw EVtAssertionFailed("A line aligner reported a run out of order");
    if (Src >= 0) FNext[SrcSide] = Src + Amt;
    if (Tgt >= 0) FNext[TgtSide] = Tgt + Amt;
    if (FJob) FJob->SetProgressPosition(FJob->ProgressPosition() + std::int64_t{Amt} * ((Src >= 0) + (Tgt >= 0)));
    if (FPendingAmt > 0 && (Src < 0) == (FPendingSrc < 0) && (Tgt < 0) == (FPendingTgt < 0) &&
        std::int64_t{FPendingAmt} + Amt <= std::numeric_limits<std::int32_t>::max()) {
      FPendingAmt += Amt;
      return;
    }
    Flush();
    FPendingSrc = Src;
    FPendingTgt = Tgt;
    FPendingAmt = Amt;
  }

  void Flush()
  {
    if (FPendingAmt < 1) return;
    const std::int32_t amt = FPendingAmt;
    FPendingAmt = 0;
    if (FOnAdd) FOnAdd(this, FJob, FPendingSrc, FPendingTgt, amt);
  }

protected:
  TJob* const FJob;
  TDvAlignLines& FLines;
  const std::array<std::int32_t, 2> FFirst;
  const std::array<std::int32_t, 2> FLast;  // -1: open

private:
  const TDvAlignAddEvent FOnAdd;
  std::array<std::int32_t, 2> FNext;
  std::int32_t FPendingSrc = -1, FPendingTgt = -1, FPendingAmt = 0;
};

// ---------------------------------------------------------------------------
// Quick alignment: a shortest edit script over exact line classes.

class TDvQuickAlign;

// Carries the engine's runs back to the line aligner, in line numbers.
class TDvQuickIntAlign : public TDvIntAlign {
public:
  TDvQuickIntAlign(TDvQuickAlign& Owner, const std::array<std::int32_t, 2>& Offsets, std::int64_t ExtraRows)
      : FOwner(Owner), FOffsets(Offsets), FExtraRows(ExtraRows)
  {
  }

protected:
  void SetCapacity(std::int64_t Count) override;
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override;

private:
  TDvQuickAlign& FOwner;
  const std::array<std::int32_t, 2> FOffsets;
  const std::int64_t FExtraRows;
};

// The same for target texts, with the source's texts numbered already
// (SrcClasses: the numbers of source texts from SrcFirst on): most lines of
// an edited text stand where they stood in the source, give or take the
// edits, so a target text is first compared with the source text after the
// last one matched (and a few more) and takes its number when equal; only
// the others are numbered through Number. Equal texts have equal numbers,
// so the numbers are those Number gives.
template <typename TNumber>
void AlignLinesNumberAlong(TJob* Job, const TDvAlignTexts& Texts, std::size_t First, std::size_t Count,
                           const TDvAlignTexts& Src, std::size_t SrcFirst, std::span<const std::int32_t> SrcClasses,
                           const TDvFirstNumbers& Table, TDvIntArray& Out, TNumber&& Number)
{
  constexpr std::size_t ahead = 8, window = 4, rejoin = 256;
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  const std::size_t srcEnd = SrcFirst + SrcClasses.size();
  // The source text a target text is guessed to equal: its index, or none
  // and the text's hash (its slot prefetched).
  struct TGuess {
    std::size_t Src;
    std::uint64_t Hash;
  };
  const auto guess = [&](std::size_t I, std::size_t At) -> TGuess {
    const std::string_view text = Texts.Text(First + I);
    if (At >= SrcFirst && At < srcEnd && Src.Text(At) == text) return {At, 0};
    const std::uint64_t hash = TDvFirstNumbers::HashOf(text);
    Table.Prefetch(hash);
    return {none, hash};
  };
  // The equal prefix stands at the same place on both sides.
  std::size_t next = std::clamp(First, SrcFirst, srcEnd);
  std::array<TGuess, ahead> guesses{};
  // Sized first and written in place: a push a line costs more than the
  // number's look-up.
  Out.clear();
  DvLargeResize(Out, Count);
  std::int32_t* const out = Out.data();
  for (std::size_t i = 0; i < std::min(ahead, Count); ++i) guesses[i] = guess(i, next + i);
  for (std::size_t i = 0; i < Count; ++i) {
    if ((i & 0xFFFF) == 0) CheckForCancel(Job);
    const TGuess g = guesses[i % ahead];
    std::size_t at = g.Src;
    if (at == none) {
      const std::string_view text = Texts.Text(First + i);
      for (std::size_t k = next; k < std::min(next + window, srcEnd); ++k)
        if (Src.Text(k) == text) {
          at = k;
          break;
        }
      if (at == none) {
        const std::int32_t cls = Number(text, g.Hash);
        out[i] = cls;
        // Past a longer edit: the text may stand a little further on.
        const auto from = SrcClasses.begin() + static_cast<std::ptrdiff_t>(next - SrcFirst);
        const auto to = SrcClasses.begin() + static_cast<std::ptrdiff_t>(std::min(next + rejoin, srcEnd) - SrcFirst);
        const auto found = std::find(from, to, cls);
        if (found != to) next = SrcFirst + static_cast<std::size_t>(found - SrcClasses.begin()) + 1;
      }
    }
    if (at != none) {
      out[i] = SrcClasses[at - SrcFirst];
      next = at + 1;
    }
    if (i + ahead < Count) guesses[i % ahead] = guess(i + ahead, next + ahead - 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TDvFirstNumbers

TDvFirstNumbers::TDvFirstNumbers(const TDvAlignTexts& Src, std::size_t First, std::size_t Count,
                                 std::size_t Expected)
    : FSrc(Src), FSrcFirst(First), FSrcCount(Count)
{
  if (Count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EArgumentException("Too many different texts to number");
  const unsigned cpus = VtHardwareThreads();
  const auto threadedLines = static_cast<std::size_t>(
      std::max<std::int32_t>(TDvAlignLines::QuickThreadedLines.load(std::memory_order_relaxed), 1));
  if (Count >= threadedLines && cpus >= 2) FPartBits = cpus >= 4 ? 2 : 1;
  FParts.resize(std::size_t{1} << FPartBits);
  FExpected = Expected >> FPartBits;
}

void TDvFirstNumbers::NumberSource(TJob* Job, TDvIntArray& Out)
{
  Out.clear();
  DvLargeReserve(Out, FSrcCount);
  Out.resize(FSrcCount);
  if (FParts.size() == 1) {
    NumberPart(Job, 0, Out.data(), nullptr);
    return;
  }
  // Every part's thread goes through all the texts: they are hashed once,
  // each thread a stretch of them, before the parts are filled.
  const std::unique_ptr<std::uint64_t[]> hashes = std::make_unique_for_overwrite<std::uint64_t[]>(FSrcCount);
  DvAdviseLargePages(hashes.get(), FSrcCount * sizeof(std::uint64_t));
  VtRunParts(FParts.size(), [&](std::size_t Part) {
    const std::size_t from = FSrcCount * Part / FParts.size(), to = FSrcCount * (Part + 1) / FParts.size();
    for (std::size_t i = from; i < to; ++i) {
      if ((i & 0xFFFF) == 0) CheckForCancel(Job);
      hashes[i] = HashOf(FSrc.Text(FSrcFirst + i));
    }
  });
  VtRunParts(FParts.size(), [&](std::size_t Part) { NumberPart(Job, Part, Out.data(), hashes.get()); });
}

std::int32_t TDvFirstNumbers::Find(std::string_view Text, std::uint64_t Hash) const
{
  const TPart& part = FParts[PartOf(Hash)];
  if (part.Slots.empty()) return -1;
  const auto tag = static_cast<std::uint32_t>(Hash >> 32);
  for (std::size_t i = Hash & part.Mask;; i = (i + 1) & part.Mask) {
    const TSlot& slot = part.Slots[i];
    if (slot.Number < 0) return -1;
    if (slot.Tag == tag && TextOf(slot.Number) == Text) return slot.Number;
  }
}

std::int32_t TDvFirstNumbers::NumberTarget(std::string_view Text, std::uint64_t Hash)
{
  const std::size_t next = FSrcCount + FNew.size();
  if (next > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EArgumentException("Too many different texts to number");
  TPart& part = FParts[PartOf(Hash)];
  if (part.Slots.empty()) Resize(part, 64);
  // Listed first: a part that grows as the text joins it hashes it again.
  FNew.push_back(Text);
  const std::int32_t number = Look(part, Text, Hash, static_cast<std::int32_t>(next));
  if (number != static_cast<std::int32_t>(next)) FNew.pop_back();
  return number;
}

void TDvFirstNumbers::Prefetch(std::uint64_t Hash) const
{
  const TPart& part = FParts[PartOf(Hash)];
  if (!part.Slots.empty()) __builtin_prefetch(&part.Slots[Hash & part.Mask]);
}

std::string_view TDvFirstNumbers::TextOf(std::int32_t Number) const
{
  const auto n = static_cast<std::size_t>(Number);
  return n < FSrcCount ? FSrc.Text(FSrcFirst + n) : FNew[n - FSrcCount];
}

void TDvFirstNumbers::Resize(TPart& Part, std::size_t Slots) const
{
  TDvLargeVector<TSlot> slots;
  DvLargeResize(slots, Slots, TSlot{0, -1});
  const std::size_t mask = Slots - 1;
  for (const TSlot& slot : Part.Slots) {
    if (slot.Number < 0) continue;
    std::size_t i = HashOf(TextOf(slot.Number)) & mask;
    while (slots[i].Number >= 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  Part.Slots = std::move(slots);
  Part.Mask = mask;
}

// The number of Text in Part, or New, which it then gets; the part's texts
// fill at most 60% of its slots.
std::int32_t TDvFirstNumbers::Look(TPart& Part, std::string_view Text, std::uint64_t Hash, std::int32_t New) const
{
  const auto tag = static_cast<std::uint32_t>(Hash >> 32);
  std::size_t i = Hash & Part.Mask;
  for (;; i = (i + 1) & Part.Mask) {
    const TSlot& slot = Part.Slots[i];
    if (slot.Number < 0) break;
    if (slot.Tag == tag && TextOf(slot.Number) == Text) return slot.Number;
  }
  Part.Slots[i] = TSlot{tag, New};
  if (++Part.Count * 5 > Part.Slots.size() * 3) Resize(Part, Part.Slots.size() * 2);
  return New;
}

// The source texts of part Index numbered, into Out: each thread starts at
// another place in the source, so that they do not write the same stretch of
// numbers at once, and looks the part's next few texts ahead, their slots
// prefetched (the slots are larger than the caches); their hashes are taken
// from Hashes where given.
void TDvFirstNumbers::NumberPart(TJob* Job, std::size_t Index, std::int32_t* Out, const std::uint64_t* Hashes)
{
  TPart& part = FParts[Index];
  std::size_t slots = 64;
  while (slots * 3 < FExpected * 5) slots *= 2;
  Resize(part, slots);
  const std::size_t count = FSrcCount;
  const std::size_t start = count / FParts.size() * Index;
  constexpr std::size_t ahead = 8;
  struct TAhead {
    std::size_t At;
    std::uint64_t Hash;
  };
  std::array<TAhead, ahead> queue{};
  std::size_t first = 0, queued = 0, scanned = 0;
  const auto fill = [&] {
    for (; queued < ahead && scanned < count; ++scanned) {
      if ((scanned & 0xFFFF) == 0) CheckForCancel(Job);
      const std::size_t at = scanned < count - start ? start + scanned : scanned - (count - start);
      const std::uint64_t hash = Hashes ? Hashes[at] : HashOf(FSrc.Text(FSrcFirst + at));
      if (PartOf(hash) != Index) continue;
      __builtin_prefetch(&part.Slots[hash & part.Mask]);
      queue[(first + queued++) % ahead] = {at, hash};
    }
  };
  for (fill(); queued > 0; fill()) {
    const TAhead next = queue[first];
    first = (first + 1) % ahead;
    --queued;
    Out[next.At] = Look(part, FSrc.Text(FSrcFirst + next.At), next.Hash, static_cast<std::int32_t>(next.At));
  }
}

namespace {

// The texts of lines read one by one, back to back in one buffer.
struct TQuickLineTexts {
  std::string Buffer;
  std::vector<std::size_t> Ends;

  TDvAlignTexts Texts() const { return {Buffer.data(), 0, Ends}; }
};

class TDvQuickAlign : public TDvLineAlign {
public:
  using TDvLineAlign::TDvLineAlign;

  void Run() override
  {
    bool bulk = false;
    {
      TAlignLinesLock lock(FLines);
      TDvAlignEnds ends;
      if (FLines.GetEqualEnds(FFirst, FLast, ends)) {
        CheckEqualEnds(ends);
        FHead = ends.Head;
        FTail = ends.Tail;
        for (int side : {SrcSide, TgtSide}) {
          FReadFirst[side] = FFirst[side] + FHead;
          FReadLast[side] = FFirst[side] + ends.Count[side] - FTail - 1;
          FReadOpen[side] = false;
        }
      } else {
        FReadFirst = FFirst;
        FReadLast = FLast;
        for (int side : {SrcSide, TgtSide}) FReadOpen[side] = FLast[side] < 0;
      }
      std::array<TDvAlignTexts, 2> texts;
      // A side with no lines between its equal ends needs no read.
      auto bulkRead = [&](int Side) {
        return (!FReadOpen[Side] && FReadLast[Side] < FReadFirst[Side]) ||
               FLines.GetHashTexts(AlignSideOf(Side), FReadFirst[Side], FReadOpen[Side] ? -1 : FReadLast[Side],
                                   texts[Side]);
      };
      const bool srcRead = FReadOpen[SrcSide] || FReadLast[SrcSide] >= FReadFirst[SrcSide];
      const bool tgtRead = FReadOpen[TgtSide] || FReadLast[TgtSide] >= FReadFirst[TgtSide];
      std::array<std::int32_t, 2> readLast = FReadLast;
      for (int side : {SrcSide, TgtSide})
        if (FReadOpen[side]) readLast[side] = -1;
      if (srcRead && tgtRead && FLines.GetHashTextsAtOnce(FReadFirst, readLast)) {
        // The source's read on a thread of its own; both end before either
        // answer is used.
        bool srcBulk = false, tgtBulk = false;
        VtRunBoth([&] { tgtBulk = bulkRead(TgtSide); }, [&] { srcBulk = bulkRead(SrcSide); });
        bulk = srcBulk && tgtBulk;
      } else {
        bulk = bulkRead(SrcSide) && bulkRead(TgtSide);
      }
      if (bulk) {
        CheckBulkTexts(texts);
        TDvAlignSrcClasses shared;
        const bool useShared =
            srcRead && FLines.GetSrcClasses(shared) && shared.Table && shared.Classes.size() == texts[SrcSide].Count();
        Classify(texts, useShared ? &shared : nullptr);
      }
    }
    if (!bulk) {
      std::array<TQuickLineTexts, 2> own;
      for (int side : {SrcSide, TgtSide}) ReadOneByOne(side, own[side]);
      Classify({own[SrcSide].Texts(), own[TgtSide].Texts()}, nullptr);
    }

    TDvQuickIntAlign align(*this, {FFirst[SrcSide] + FPrefix, FFirst[TgtSide] + FPrefix},
                           std::int64_t{FPrefix} + FSuffix);
    align.NeverAlignDiffs = FLines.GetNeverAlignDiffs();
    Add(FFirst[SrcSide], FFirst[TgtSide], FPrefix);
    align.Run(FJob, {FSeqs[SrcSide], FSeqs[TgtSide]});
    Add(FFirst[SrcSide] + FCount[SrcSide] - FSuffix, FFirst[TgtSide] + FCount[TgtSide] - FSuffix, FSuffix);
  }

  TDvAlignLines& Lines() { return FLines; }

private:
  void CheckEqualEnds(const TDvAlignEnds& Ends) const
  {
    for (int side : {SrcSide, TgtSide}) {
      if (Ends.Count[side] < 0 || Ends.Count[side] > std::numeric_limits<std::int32_t>::max() - FFirst[side])
        throw EArgumentException("Too many lines to align");
      if (FLast[side] >= 0 && Ends.Count[side] != FLast[side] - FFirst[side] + 1)
        throw EVtAssertionFailed(
            "The equal ends of a line aligner's adapter count another number of lines than asked");
    }
    if (Ends.Head < 0 || Ends.Tail < 0 ||
        std::int64_t{Ends.Head} + Ends.Tail > std::min(Ends.Count[SrcSide], Ends.Count[TgtSide]))
      throw EVtAssertionFailed("The equal ends of a line aligner's adapter overlap or lie outside its lines");
  }

  void CheckBulkTexts(const std::array<TDvAlignTexts, 2>& Texts) const
  {
    for (int side : {SrcSide, TgtSide}) {
      const TDvAlignTexts& texts = Texts[side];
      if (texts.Count() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - FReadFirst[side]))
        throw EArgumentException("Too many lines to align");
      if (!FReadOpen[side] && texts.Count() != static_cast<std::size_t>(FReadLast[side] - FReadFirst[side] + 1))
        throw EVtAssertionFailed("The bulk read of a line aligner answered another number of lines than asked");
      std::size_t at = texts.Start;
      for (const std::size_t end : texts.Ends) {
        if (end < at) throw EVtAssertionFailed("The bulk read of a line aligner answered texts that end before they start");
        at = end;
      }
      if (texts.Count() > 0 && !texts.Buffer) throw EVtAssertionFailed("The bulk read of a line aligner answered no buffer");
    }
  }

  void ReadOneByOne(int Side, TQuickLineTexts& Own)
  {
    const TDvAlignSide side = AlignSideOf(Side);
    for (std::int64_t line = FReadFirst[Side]; FReadOpen[Side] || line <= FReadLast[Side]; ++line) {
      if ((line & 0xFFFF) == 0) CheckForCancel(FJob);
      if (line > std::numeric_limits<std::int32_t>::max()) throw EArgumentException("Too many lines to align");
      const auto index = static_cast<std::int32_t>(line);
      TAlignLinesLock lock(FLines);
      if (FReadOpen[Side] && !FLines.GetExists(side, index)) break;
      std::string text = FLines.GetHashStr(side, index);
      if (text.empty()) text = FLines.GetStr(side, index);
      Own.Buffer += text;
      Own.Ends.push_back(Own.Buffer.size());
    }
  }

  // Pairs the equal prefix and suffix by their bytes, then numbers the lines
  // between exactly; with Shared, the source lines come numbered and the
  // target's texts are looked up in its table.
  void Classify(const std::array<TDvAlignTexts, 2>& Texts, const TDvAlignSrcClasses* Shared)
  {
    const TDvAlignTexts& src = Texts[SrcSide];
    const TDvAlignTexts& tgt = Texts[TgtSide];
    const std::size_t srcCount = src.Count(), tgtCount = tgt.Count();
    const std::size_t common = std::min(srcCount, tgtCount);
    std::size_t prefix = 0, suffix = 0;
    if (common > 0) {
      // A line is equal when it starts at the same distance from the first
      // (or ends at the same distance from the last) and no byte up to its
      // far end differs.
      const std::size_t srcBytes = src.Ends[srcCount - 1] - src.Start, tgtBytes = tgt.Ends[tgtCount - 1] - tgt.Start;
      const std::size_t bytes = std::min(srcBytes, tgtBytes);
      const std::size_t head = DvEqualBytes(src.Buffer + src.Start, tgt.Buffer + tgt.Start, bytes, false);
      while (prefix < common && src.Ends[prefix] - src.Start == tgt.Ends[prefix] - tgt.Start &&
             src.Ends[prefix] - src.Start <= head)
        ++prefix;
      const std::size_t tail = DvEqualBytes(src.Buffer + src.Ends[srcCount - 1] - bytes,
                                            tgt.Buffer + tgt.Ends[tgtCount - 1] - bytes, bytes, true);
      while (suffix < common - prefix) {
        const std::size_t srcFromEnd = src.Ends[srcCount - 1] - src.StartOf(srcCount - 1 - suffix);
        const std::size_t tgtFromEnd = tgt.Ends[tgtCount - 1] - tgt.StartOf(tgtCount - 1 - suffix);
        if (srcFromEnd != tgtFromEnd || srcFromEnd > tail) break;
        ++suffix;
      }
    }
    // With the equal ends the adapter paired unread.
    FPrefix = FHead + static_cast<std::int32_t>(prefix);
    FSuffix = FTail + static_cast<std::int32_t>(suffix);
    FCount = {FHead + FTail + static_cast<std::int32_t>(srcCount), FHead + FTail + static_cast<std::int32_t>(tgtCount)};

    if (Shared) {
      // Only the lines between the equal ends: the engine compares source
      // with target elements only, so a target text the table lacks gets a
      // number of its own past the table's, matching nothing.
      FKeep = Shared->Keep;
      FSeqs[SrcSide] = Shared->Classes.subspan(prefix, srcCount - prefix - suffix);
      const TDvFirstNumbers& table = *Shared->Table;
      std::int32_t unknown = table.End();
      AlignLinesNumberAlong(FJob, Texts[TgtSide], prefix, tgtCount - prefix - suffix, Texts[SrcSide], 0,
                            Shared->Classes, table, FClasses[TgtSide], [&](std::string_view Text, std::uint64_t Hash) {
                              const std::int32_t cls = table.Find(Text, Hash);
                              if (cls >= 0) return cls;
                              if (unknown == std::numeric_limits<std::int32_t>::max())
                                throw EArgumentException("Too many different texts to number");
                              return unknown++;
                            });
      FSeqs[TgtSide] = FClasses[TgtSide];
      return;
    }
    // Lines of text repeat, though most lines of a long text are distinct:
    // half of the lines as distinct texts, and the edits' share above it, is
    // a fair first guess; the table grows past it.
    const std::size_t lines = srcCount + tgtCount - 2 * (prefix + suffix);
    TDvFirstNumbers numbers(Texts[SrcSide], prefix, srcCount - prefix - suffix, lines / 2 + lines / 32);
    numbers.NumberSource(FJob, FClasses[SrcSide]);
    AlignLinesNumberAlong(FJob, Texts[TgtSide], prefix, tgtCount - prefix - suffix, Texts[SrcSide], prefix,
                          FClasses[SrcSide], numbers, FClasses[TgtSide],
                          [&](std::string_view Text, std::uint64_t Hash) { return numbers.NumberTarget(Text, Hash); });
    for (int side : {SrcSide, TgtSide}) FSeqs[side] = FClasses[side];
  }

  // The lines read: all, or those between the equal ends (Head and Tail lines).
  std::array<std::int32_t, 2> FReadFirst{}, FReadLast{};
  std::array<bool, 2> FReadOpen{};  // up to the last line that exists
  std::int32_t FHead = 0, FTail = 0;
  std::int32_t FPrefix = 0, FSuffix = 0;
  std::array<std::int32_t, 2> FCount{};
  std::array<TDvIntArray, 2> FClasses;
  // The sequences aligned: FClasses, or the adapter's numbering of the
  // source lines, which FKeep keeps alive.
  std::array<std::span<const std::int32_t>, 2> FSeqs;
  std::shared_ptr<const void> FKeep;
};

void TDvQuickIntAlign::SetCapacity(std::int64_t Count)
{
  FOwner.Lines().SetCapacity(Count + FExtraRows);
}

void TDvQuickIntAlign::Add(const TDvAlignValues& Values, std::int32_t Amt, bool /*Changed*/)
{
  FOwner.Add(Values[0] < 0 ? -1 : Values[0] + FOffsets[0], Values[1] < 0 ? -1 : Values[1] + FOffsets[1], Amt);
}

// ---------------------------------------------------------------------------
// Smart alignment

// A run of the quick aligner's script: where it starts on both sides (also
// on a side it has no lines of), its length, which sides it has lines of and
// whether they are equal lines.
struct TScriptRun {
  std::int32_t Src, Tgt, Amt;
  bool HasSrc, HasTgt, Equal;
};

// Collects the engine's runs over the line classes from (Src, Tgt) on.
class TScriptIntAlign : public TDvIntAlign {
public:
  TScriptIntAlign(std::vector<TScriptRun>& Runs, std::int32_t Src, std::int32_t Tgt)
      : FRuns(Runs), FSrc(Src), FTgt(Tgt)
  {
  }

protected:
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override
  {
    const bool hasSrc = Values[0] >= 0, hasTgt = Values[1] >= 0;
    FRuns.push_back({FSrc, FTgt, Amt, hasSrc, hasTgt, !Changed});
    if (hasSrc) FSrc += Amt;
    if (hasTgt) FTgt += Amt;
  }

private:
  std::vector<TScriptRun>& FRuns;
  std::int32_t FSrc, FTgt;
};

class TDvSmartAlign : public TDvLineAlign {
public:
  using TDvLineAlign::TDvLineAlign;

  void Run() override
  {
    FNeverAlignDiffs = FLines.GetNeverAlignDiffs();
    if (FLines.GetAlignKind() != alignNone) {
      FSkewTolerance = std::clamp(FLines.GetSkewTolerance(), 1, MaxSkewTolerance);
      FUseCloseness = FLines.GetUseCloseness() && !FNeverAlignDiffs;
      std::size_t size = 2;
      while (size < static_cast<std::size_t>(FSkewTolerance) && size < 4096) size *= 2;
      for (TSide& side : FSides) side.Cache.assign(size, TCacheEntry{-1, {}});
    } else {
      FSkewTolerance = 1;
      FUseCloseness = false;
    }
    FClosenessSameOnly = FUseCloseness && FLines.GetClosenessSameOnly();
    for (int side : {SrcSide, TgtSide}) {
      FSides[side].End = FLast[side] < 0 ? OpenEnd : FLast[side];
      FSides[side].LastRead = FFirst[side] - 1;
    }
    SolveProblem1(FFirst[SrcSide], FFirst[TgtSide], FSides[SrcSide].End, FSides[TgtSide].End);
  }

protected:
  struct TCacheEntry {
    std::int32_t Index;
    std::string Text;
  };
  struct TSide {
    // Per line read, from the side's first line on.
    std::vector<std::int32_t> Class;
    std::vector<std::int32_t> Weight;
    std::vector<std::int32_t> Length;  // of the whole line, at most MaxInt
    std::vector<bool> Important;
    std::int32_t LastRead = -1;
    std::int32_t End = OpenEnd;  // the last line, once known
    std::vector<TCacheEntry> Cache;
  };
  struct TRun {
    std::int32_t Count;
    std::int64_t Score;
    std::int32_t Src;
    std::int32_t Tgt;
  };

  std::size_t Slot(int Side, std::int32_t Line) const { return static_cast<std::size_t>(Line - FFirst[Side]); }
  std::int32_t ClassOf(int Side, std::int32_t Line) const { return FSides[Side].Class[Slot(Side, Line)]; }
  bool SameLines(std::int32_t Src, std::int32_t Tgt) const
  {
    return ClassOf(SrcSide, Src) == ClassOf(TgtSide, Tgt);
  }

  // True when Line exists within Limit, reading the lines up to it; else
  // Limit comes down to the side's end, when known.
  bool CheckLine(int Side, std::int64_t Line, std::int32_t& Limit)
  {
    TSide& side = FSides[Side];
    if (Line <= Limit && Line <= side.End) {
      while (side.LastRead < Line)
        if (!ReadLine(Side)) {
          side.End = side.LastRead;
          break;
        }
      if (Line <= side.LastRead) return true;
    }
    Limit = std::min(Limit, side.End);
    return false;
  }

  // Reads the line after the last one read; false when it does not exist.
  bool ReadLine(int Side)
  {
    TSide& side = FSides[Side];
    const std::int32_t line = side.LastRead + 1;
    const TDvAlignSide alignSide = AlignSideOf(Side);
    std::string hashStr, str;
    std::int32_t weight = 0;
    {
      TAlignLinesLock lock(FLines);
      if (!FLines.GetExists(alignSide, line)) return false;
      hashStr = FLines.GetHashStr(alignSide, line);
      str = FLines.GetStr(alignSide, line);
      weight = FLines.WeightOf(alignSide, str);
    }
    const bool important = !hashStr.empty();
    const std::int32_t cls = FClasses.Classify(important ? hashStr : str);
    if (!important && str.empty()) FEmptyClass = cls;
    if (side.Class.size() == side.Class.capacity()) {
      const auto grown = static_cast<std::size_t>(VtNewLength(static_cast<int>(side.Class.size()), 128));
      side.Class.reserve(grown);
      side.Weight.reserve(grown);
      side.Length.reserve(grown);
      side.Important.reserve(grown);
    }
    side.Class.push_back(cls);
    side.Weight.push_back(DvWeightOf(str.empty(), important, weight));
    side.Length.push_back(static_cast<std::int32_t>(
        std::min<std::size_t>(str.size(), static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))));
    side.Important.push_back(important);
    side.LastRead = line;
    return true;
  }

  // The common prefix, with regions of unimportant lines solved on the way.
  void SolveProblem1(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast, std::int32_t TgtLast)
  {
    const bool orphansAlwaysSig = FLines.GetOrphansAlwaysSig();
    std::int32_t a = SrcFirst, b = TgtFirst;
    std::int32_t regionSrc = -1, regionTgt = -1;  // the pending region's start
    auto startRegion = [&] {
      if (regionSrc < 0) {
        regionSrc = a;
        regionTgt = b;
      }
    };
    while (CheckLine(SrcSide, a, SrcLast) && CheckLine(TgtSide, b, TgtLast)) {
      const bool srcImportant = FSides[SrcSide].Important[Slot(SrcSide, a)];
      const bool tgtImportant = FSides[TgtSide].Important[Slot(TgtSide, b)];
      if (!srcImportant && !tgtImportant) {
        if (regionSrc >= 0 || !SameLines(a, b)) startRegion();
        else Add(a, b, 1);
        ++a;
        ++b;
      } else if (!srcImportant) {
        if (orphansAlwaysSig) break;
        startRegion();
        ++a;
      } else if (tgtImportant) {
        if (!SameLines(a, b)) break;
        if (regionSrc >= 0) {
          SolveProblem2(regionSrc, regionTgt, a - 1, b - 1);
          regionSrc = regionTgt = -1;
        }
        Add(a, b, 1);
        ++a;
        ++b;
      } else {
        if (orphansAlwaysSig) break;
        startRegion();
        ++b;
      }
    }
    if (regionSrc >= 0) SolveProblem2(regionSrc, regionTgt, SrcLast, TgtLast);
    else SolveProblem2(a, b, SrcLast, TgtLast);
  }

  // Up to MaxCount lines of one side from Line that exist within Limit.
  std::int32_t CountLines(int Side, std::int32_t Line, std::int32_t MaxCount, std::int32_t& Limit)
  {
    std::int32_t count = 0;
    while (count < MaxCount && CheckLine(Side, std::int64_t{Line} + count, Limit)) ++count;
    return count;
  }

  // The windows.
  virtual void SolveProblem2(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast,
                             std::int32_t TgtLast)
  {
    const bool openEnded = SrcLast == FSides[SrcSide].End || TgtLast == FSides[TgtSide].End;
    std::int32_t a = SrcFirst, b = TgtFirst;
    for (;;) {
      const bool srcExists = CheckLine(SrcSide, a, SrcLast);
      const bool tgtExists = CheckLine(TgtSide, b, TgtLast);
      if (!srcExists) {
        if (!tgtExists) break;
        const std::int32_t count = CountLines(TgtSide, b, AlonePiece, TgtLast);
        Add(-1, b, count);
        b += count;
      } else if (!tgtExists) {
        const std::int32_t count = CountLines(SrcSide, a, AlonePiece, SrcLast);
        Add(a, -1, count);
        a += count;
      } else {
        std::int32_t srcEnd = SrcLast, tgtEnd = TgtLast;
        if (ScanForGoodEnough(a, b, srcEnd, tgtEnd, openEnded)) {
          a = srcEnd + 1;
          b = tgtEnd + 1;
        } else {
          QuickRegion(a, b, SrcLast, TgtLast);
        }
      }
    }
  }

  // The quick aligner's result for the region from (Src, Tgt) on, whose
  // window search went past ScanCellLimit. The quick aligner's script over
  // every line up to SrcLast and TgtLast, made at the first such region and
  // kept, says where the region's changes end: at the next stretch of equal
  // lines heavy enough for a window to take at once, or at the last lines. A
  // region that starts on the script's path takes the script's runs up to
  // there; any other is aligned by the quick aligner up to there.
  // Src and Tgt answer where the region ended.
  void QuickRegion(std::int32_t& Src, std::int32_t& Tgt, std::int32_t& SrcLast, std::int32_t& TgtLast)
  {
    CheckLine(SrcSide, SrcLast, SrcLast);
    CheckLine(TgtSide, TgtLast, TgtLast);
    if (FScript.empty() || FScriptLast != std::array{SrcLast, TgtLast}) {
      MakeScript(FScript, Src, Tgt, SrcLast, TgtLast);
      FScriptLast = {SrcLast, TgtLast};
      FHeavyStarts.clear();
      std::int64_t score = 0;
      for (std::size_t i = 0; i < FScript.size(); ++i) {
        const TScriptRun& run = FScript[i];
        if (!run.Equal) continue;
        const bool starts = i == 0 || !FScript[i - 1].Equal;
        if (starts) score = 0;
        const bool heavy = score > AcceptScore;
        for (std::int32_t k = 0; k < run.Amt && score <= AcceptScore; ++k)
          score += FSides[SrcSide].Weight[Slot(SrcSide, run.Src + k)];
        if (!heavy && score > AcceptScore) {
          std::size_t first = i;
          while (first > 0 && FScript[first - 1].Equal) --first;
          FHeavyStarts.push_back(first);
        }
      }
    }
    auto heavy = std::lower_bound(FHeavyStarts.begin(), FHeavyStarts.end(), Src,
                                  [&](std::size_t Index, std::int32_t S) { return FScript[Index].Src < S; });
    while (heavy != FHeavyStarts.end() &&
           (FScript[*heavy].Tgt < Tgt || (FScript[*heavy].Src == Src && FScript[*heavy].Tgt == Tgt)))
      ++heavy;
    const std::size_t endIndex = heavy == FHeavyStarts.end() ? FScript.size() : *heavy;
    const std::int32_t endSrc = endIndex < FScript.size() ? FScript[endIndex].Src : SrcLast + 1;
    const std::int32_t endTgt = endIndex < FScript.size() ? FScript[endIndex].Tgt : TgtLast + 1;
    // The run of the script that passes (Src, Tgt), and how far into it.
    auto at = std::lower_bound(FScript.begin(), FScript.end(), Src, [](const TScriptRun& Run, std::int32_t S) {
      return Run.Src + (Run.HasSrc ? Run.Amt : 0) < S;
    });
    std::int32_t into = -1;
    for (; at != FScript.end() && at->Src <= Src && into < 0; ++at) {
      const std::int32_t k = at->HasSrc ? Src - at->Src : Tgt - at->Tgt;
      if (k >= 0 && k < at->Amt && (at->HasSrc ? Src == at->Src + k : Src == at->Src) &&
          (at->HasTgt ? Tgt == at->Tgt + k : Tgt == at->Tgt))
        into = k;
    }
    if (into >= 0) {
      --at;
      Add(at->HasSrc ? Src : -1, at->HasTgt ? Tgt : -1, at->Amt - into);
      ReportScript(at + 1, FScript.begin() + static_cast<std::ptrdiff_t>(endIndex));
    } else {
      // Off the path: the quick aligner's result up to the next start of a
      // run on it, then the script's runs.
      auto join = std::lower_bound(FScript.begin(), FScript.end(), Src,
                                   [](const TScriptRun& Run, std::int32_t S) { return Run.Src < S; });
      while (join != FScript.end() && join->Tgt < Tgt) ++join;
      const auto endRun = FScript.begin() + static_cast<std::ptrdiff_t>(endIndex);
      if (join > endRun) join = endRun;
      std::vector<TScriptRun> bridge;
      MakeScript(bridge, Src, Tgt, join == FScript.end() ? SrcLast : join->Src - 1,
                 join == FScript.end() ? TgtLast : join->Tgt - 1);
      ReportScript(bridge.begin(), bridge.end());
      ReportScript(join, endRun);
    }
    Src = endSrc;
    Tgt = endTgt;
  }

  // The quick aligner's script of the lines from (Src, Tgt) to (SrcLast,
  // TgtLast), all read.
  void MakeScript(std::vector<TScriptRun>& Script, std::int32_t Src, std::int32_t Tgt, std::int32_t SrcLast,
                  std::int32_t TgtLast)
  {
    Script.clear();
    const auto lines = [&](int Side, std::int32_t First, std::int32_t Last) {
      return std::span<const std::int32_t>(FSides[Side].Class)
          .subspan(Slot(Side, First), static_cast<std::size_t>(Last - First + 1));
    };
    TScriptIntAlign align(Script, Src, Tgt);
    align.NeverAlignDiffs = FNeverAlignDiffs;
    align.Run(FJob, {lines(SrcSide, Src, SrcLast), lines(TgtSide, Tgt, TgtLast)});
  }

  void ReportScript(std::vector<TScriptRun>::const_iterator First, std::vector<TScriptRun>::const_iterator Last)
  {
    for (auto run = First; run != Last; ++run) Add(run->HasSrc ? run->Src : -1, run->HasTgt ? run->Tgt : -1, run->Amt);
  }

  // Looks for heavy runs of equal lines in the window from (SrcFirst,
  // TgtFirst) and aligns the window; SrcLast and TgtLast answer how far it
  // got. False, with nothing reported, when the search passed ScanCellLimit.
  bool ScanForGoodEnough(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                         bool OpenEnded)
  {
    // Runs may go on past the window only in an open-ended problem.
    std::int32_t outerSrc = SrcLast, outerTgt = TgtLast;
    SrcLast = static_cast<std::int32_t>(std::min<std::int64_t>(SrcLast, std::int64_t{SrcFirst} + FSkewTolerance - 1));
    TgtLast = static_cast<std::int32_t>(std::min<std::int64_t>(TgtLast, std::int64_t{TgtFirst} + FSkewTolerance - 1));
    if (!OpenEnded) {
      outerSrc = SrcLast;
      outerTgt = TgtLast;
    }
    FRuns.clear();
    StartMarks(TgtLast - TgtFirst + 1);

    std::int32_t acceptSrc = -1, acceptTgt = -1, acceptCount = 0;
    // Follows the diagonal from (S, T); true when its run is accepted.
    auto test = [&](std::int32_t S, std::int32_t T) {
      if (Marked(S - SrcFirst, T - TgtFirst)) return false;
      std::int32_t count = 0;
      std::int64_t score = 0;
      while (CheckLine(SrcSide, std::int64_t{S} + count, outerSrc) &&
             CheckLine(TgtSide, std::int64_t{T} + count, outerTgt) && SameLines(S + count, T + count)) {
        score += FSides[SrcSide].Weight[Slot(SrcSide, S + count)];
        ++count;
        if (score > AcceptScore) {
          acceptSrc = S;
          acceptTgt = T;
          acceptCount = count;
          return true;
        }
      }
      for (std::int32_t k = 0; k <= count; ++k) {
        const std::int64_t row = std::int64_t{S} + k - SrcFirst, column = std::int64_t{T} + k - TgtFirst;
        if (std::int64_t{SrcFirst} + row > SrcLast || std::int64_t{TgtFirst} + column > TgtLast) break;
        Mark(static_cast<std::int32_t>(row), static_cast<std::int32_t>(column));
      }
      if (score > CandidateScore) FRuns.push_back({count, score, S, T});
      return false;
    };

    bool accepted = test(SrcFirst, TgtFirst);
    std::int32_t row = 0, column = 0;
    while (!accepted) {
      if (std::int64_t{row + 1} * (column + 1) > ScanCellLimit) return false;
      const bool newColumn = CheckLine(TgtSide, std::int64_t{TgtFirst} + column + 1, TgtLast);
      if (newColumn) ++column;
      const bool newRow = CheckLine(SrcSide, std::int64_t{SrcFirst} + row + 1, SrcLast);
      if (newRow) ++row;
      if (!newColumn && !newRow) break;
      // The search passes each cell once, and a cell of two different lines
      // starts no run: only the cells of equal lines are tested.
      if (newColumn) {
        const std::int32_t cls = ClassOf(TgtSide, TgtFirst + column);
        for (std::int32_t r = row; r >= 0 && !accepted; --r)
          if (ClassOf(SrcSide, SrcFirst + r) == cls) accepted = test(SrcFirst + r, TgtFirst + column);
      }
      if (newRow) {
        const std::int32_t cls = ClassOf(SrcSide, SrcFirst + row);
        for (std::int32_t c = newColumn ? column - 1 : column; c >= 0 && !accepted; --c)
          if (ClassOf(TgtSide, TgtFirst + c) == cls) accepted = test(SrcFirst + row, TgtFirst + c);
      }
      CheckForCancel(FJob);
    }
    if (!accepted) {
      SolveProblem3(SrcFirst, TgtFirst, SrcLast, TgtLast, OpenEnded);
      return true;
    }

    // Everything before the accepted run, then the run as far as it goes.
    std::int32_t beforeSrc = acceptSrc - 1, beforeTgt = acceptTgt - 1;
    SolveProblem3(SrcFirst, TgtFirst, beforeSrc, beforeTgt, false);
    std::int32_t reported = 0;
    while (CheckLine(SrcSide, std::int64_t{acceptSrc} + acceptCount, outerSrc) &&
           CheckLine(TgtSide, std::int64_t{acceptTgt} + acceptCount, outerTgt) &&
           SameLines(acceptSrc + acceptCount, acceptTgt + acceptCount)) {
      ++acceptCount;
      if (acceptCount - reported > AcceptedPiece) {
        Add(acceptSrc + reported, acceptTgt + reported, acceptCount - reported);
        reported = acceptCount;
      }
    }
    Add(acceptSrc + reported, acceptTgt + reported, acceptCount - reported);
    SrcLast = acceptSrc + acceptCount - 1;
    TgtLast = acceptTgt + acceptCount - 1;
    return true;
  }

  std::int64_t ScoreOf(const TRun& Run) const
  {
    std::int64_t score = 0;
    for (std::int32_t k = 0; k < Run.Count; ++k) score += FSides[SrcSide].Weight[Slot(SrcSide, Run.Src + k)];
    return score < CandidateScore ? 0 : score;
  }

  // Chooses among the candidate runs of the window and aligns the gaps.
  void SolveProblem3(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                     bool OpenEnded)
  {
    // Only runs that start in the window count; without an open end they
    // also end inside it, one line before its last line.
    std::vector<TRun> runs;
    runs.reserve(FRuns.size());
    for (TRun run : FRuns) {
      if (run.Src < SrcFirst || run.Tgt < TgtFirst || run.Src > SrcLast || run.Tgt > TgtLast) continue;
      if (!OpenEnded) {
        const std::int64_t end = std::min<std::int64_t>({run.Count, std::int64_t{SrcLast} - run.Src + 1,
                                                         std::int64_t{TgtLast} - run.Tgt + 1});
        run.Count = static_cast<std::int32_t>(end);
        if (std::int64_t{run.Src} + run.Count - 1 >= SrcLast || std::int64_t{run.Tgt} + run.Count - 1 >= TgtLast)
          run.Count = static_cast<std::int32_t>(
              std::min<std::int64_t>({run.Count, std::int64_t{SrcLast} - run.Src, std::int64_t{TgtLast} - run.Tgt}));
      }
      if (run.Count < 1) continue;
      run.Score = ScoreOf(run);
      runs.push_back(run);
    }

    auto byScore = [](const TRun& A, const TRun& B) {
      if (A.Score != B.Score) return A.Score > B.Score;
      if (A.Tgt != B.Tgt) return A.Tgt < B.Tgt;
      return A.Src < B.Src;
    };
    std::sort(runs.begin(), runs.end(), byScore);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const TRun& chosen = runs[i];
      if (chosen.Score <= 0) continue;
      const std::int64_t chosenSrcEnd = std::int64_t{chosen.Src} + chosen.Count - 1;
      const std::int64_t chosenTgtEnd = std::int64_t{chosen.Tgt} + chosen.Count - 1;
      bool repaired = false;
      for (std::size_t j = i + 1; j < runs.size(); ++j) {
        TRun& run = runs[j];
        if (run.Score <= 0) continue;
        const std::int64_t srcEnd = std::int64_t{run.Src} + run.Count - 1, tgtEnd = std::int64_t{run.Tgt} + run.Count - 1;
        const bool after = run.Src > chosenSrcEnd && run.Tgt > chosenTgtEnd;
        const bool before = srcEnd < chosen.Src && tgtEnd < chosen.Tgt;
        if (after || before) continue;
        if (run.Src > chosen.Src && run.Tgt > chosen.Tgt && srcEnd > chosenSrcEnd && tgtEnd > chosenTgtEnd) {
          // Starts inside and ends after: drop the overlapping head.
          const std::int64_t cut = std::max(chosenSrcEnd - run.Src + 1, chosenTgtEnd - run.Tgt + 1);
          run.Src += static_cast<std::int32_t>(cut);
          run.Tgt += static_cast<std::int32_t>(cut);
          run.Count -= static_cast<std::int32_t>(cut);
          run.Score = ScoreOf(run);
          repaired = true;
        } else if (run.Src < chosen.Src && run.Tgt < chosen.Tgt && srcEnd <= chosenSrcEnd && tgtEnd <= chosenTgtEnd) {
          // Starts before and ends inside: drop the tail.
          run.Count = std::min(chosen.Src - run.Src, chosen.Tgt - run.Tgt);
          run.Score = ScoreOf(run);
          repaired = true;
        } else {
          run.Score = -1;
        }
      }
      if (repaired) std::sort(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, runs.end(), byScore);
    }

    std::erase_if(runs, [](const TRun& Run) { return Run.Score <= 0; });
    std::sort(runs.begin(), runs.end(), [](const TRun& A, const TRun& B) {
      return A.Tgt != B.Tgt ? A.Tgt < B.Tgt : A.Src < B.Src;
    });
    std::int32_t src = SrcFirst, tgt = TgtFirst;
    for (const TRun& run : runs) {
      if (run.Src > src || run.Tgt > tgt) {
        std::int32_t gapSrcLast = run.Src - 1, gapTgtLast = run.Tgt - 1;
        SolveProblem4(src, tgt, gapSrcLast, gapTgtLast, false);
      }
      Add(run.Src, run.Tgt, run.Count);
      src = run.Src + run.Count;
      tgt = run.Tgt + run.Count;
    }
    if (OpenEnded && !runs.empty()) {
      SrcLast = src - 1;
      TgtLast = tgt - 1;
    } else if (src <= SrcLast || tgt <= TgtLast) {
      SolveProblem4(src, tgt, SrcLast, TgtLast, OpenEnded && src <= SrcLast && tgt <= TgtLast);
    }
  }

  // The scored alignment of a block by dynamic programming. With StopAtEdge
  // it ends as soon as either side is used up, and SrcLast and TgtLast come
  // back by the lines it left.
  void SolveProblem4(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t& SrcLast, std::int32_t& TgtLast,
                     bool StopAtEdge)
  {
    const std::int32_t n = SrcLast - SrcFirst + 1, m = TgtLast - TgtFirst + 1;
    if (n < 1 && m < 1) return;
    if (m < 1) {
      Add(SrcFirst, -1, n);
      return;
    }
    if (n < 1) {
      Add(-1, TgtFirst, m);
      return;
    }
    const auto rows = static_cast<std::size_t>(n) + 1, columns = static_cast<std::size_t>(m) + 1;
    FDirections.assign(rows * columns, dNone);
    auto direction = [&](std::int32_t I, std::int32_t J) -> std::uint8_t& {
      return FDirections[static_cast<std::size_t>(I) * columns + static_cast<std::size_t>(J)];
    };
    PrepareCloseness(SrcFirst, TgtFirst, n, m);

    // Cell (i, j): the best score of the last i source and the last j target lines.
    std::vector<std::int64_t> previous(rows), current(rows);
    for (std::int32_t i = 0; i <= n; ++i) {
      previous[static_cast<std::size_t>(i)] = -UnpairedCost * i;
      direction(i, 0) = dVertical;
    }
    for (std::int32_t j = 1; j <= m; ++j) {
      CheckForCancel(FJob);
      const std::int32_t tgt = TgtLast - j + 1;
      SetClosenessTarget(tgt - TgtFirst);
      current[0] = -UnpairedCost * j;
      direction(0, j) = dHorizontal;
      for (std::int32_t i = 1; i <= n; ++i) {
        const std::int32_t src = SrcLast - i + 1;
        const auto at = static_cast<std::size_t>(i);
        std::int64_t best = previous[at - 1] + Closeness(src, tgt, src - SrcFirst);
        std::uint8_t dir = dDiagonal;
        if (current[at - 1] - UnpairedCost > best) {
          best = current[at - 1] - UnpairedCost;
          dir = dVertical;
        }
        if (previous[at] - UnpairedCost > best) {
          best = previous[at] - UnpairedCost;
          dir = dHorizontal;
        }
        current[at] = best;
        direction(i, j) = dir;
      }
      std::swap(previous, current);
    }

    // The trace from the first lines on, steps of one direction joined.
    std::int32_t i = n, j = m;
    while (i > 0 || j > 0) {
      const std::uint8_t dir = direction(i, j);
      std::int32_t steps = 0;
      const std::int32_t src = SrcLast - i + 1, tgt = TgtLast - j + 1;
      while ((i > 0 || j > 0) && direction(i, j) == dir) {
        if (dir != dHorizontal) --i;
        if (dir != dVertical) --j;
        ++steps;
        if (StopAtEdge && (i == 0 || j == 0)) break;
      }
      Add(dir == dHorizontal ? -1 : src, dir == dVertical ? -1 : tgt, steps);
      if (StopAtEdge && (i == 0 || j == 0)) break;
    }
    if (StopAtEdge) {
      SrcLast -= i;
      TgtLast -= j;
    }
  }

  // The closeness texts of a block, read once through the cache.
  void PrepareCloseness(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcCount, std::int32_t TgtCount)
  {
    if (!FUseCloseness) return;
    for (int side : {SrcSide, TgtSide}) {
      const std::int32_t first = side == SrcSide ? SrcFirst : TgtFirst;
      const std::int32_t count = side == SrcSide ? SrcCount : TgtCount;
      std::vector<std::string>& texts = FBlockTexts[side];
      texts.resize(static_cast<std::size_t>(count));
      for (std::int32_t k = 0; k < count; ++k) texts[static_cast<std::size_t>(k)] = ClosenessText(side, first + k);
    }
  }

  const std::string& ClosenessText(int Side, std::int32_t Line)
  {
    std::vector<TCacheEntry>& cache = FSides[Side].Cache;
    TCacheEntry& entry = cache[static_cast<std::size_t>(Line) & (cache.size() - 1)];
    if (entry.Index != Line) {
      const TDvAlignSide side = AlignSideOf(Side);
      TAlignLinesLock lock(FLines);
      entry.Text = FLines.GetClosenessStr(side, Line);
      if (entry.Text.empty()) entry.Text = FLines.GetStr(side, Line);
      entry.Index = Line;
    }
    return entry.Text;
  }

  // The byte counts of the target line the closeness is measured against.
  void SetClosenessTarget(std::int32_t TgtOffset)
  {
    if (!FUseCloseness) return;
    FTargetCounts.fill(0);
    for (const char ch : FBlockTexts[TgtSide][static_cast<std::size_t>(TgtOffset)])
      ++FTargetCounts[static_cast<unsigned char>(ch)];
    FTargetOffset = TgtOffset;
  }

  // The score of pairing a source line with the current target line.
  std::int64_t Closeness(std::int32_t Src, std::int32_t Tgt, std::int32_t SrcOffset)
  {
    const TSide& source = FSides[SrcSide];
    const TSide& target = FSides[TgtSide];
    if (SameLines(Src, Tgt)) {
      const std::size_t s = Slot(SrcSide, Src), t = Slot(TgtSide, Tgt);
      if (source.Length[s] == 0 || target.Length[t] == 0) return -10;
      return 2 * (std::int64_t{source.Weight[s]} + target.Weight[t]) - (source.Length[s] != target.Length[t] ? 1 : 0);
    }
    if (!FUseCloseness) return FNeverAlignDiffs ? -5000 : -18;
    const std::string& srcText = FBlockTexts[SrcSide][static_cast<std::size_t>(SrcOffset)];
    const std::string& tgtText = FBlockTexts[TgtSide][static_cast<std::size_t>(FTargetOffset)];
    const auto srcLength = static_cast<std::int64_t>(srcText.size());
    const auto tgtLength = static_cast<std::int64_t>(tgtText.size());
    if (srcLength == 0 || tgtLength == 0)
      return FClosenessSameOnly ? -18 : std::clamp<std::int64_t>(-(srcLength + tgtLength) * 4 - 1, -40, -11);
    // The bytes both texts hold, counted as multisets.
    ++FStamp;
    std::int64_t shared = 0;
    for (const char ch : srcText) {
      const auto byte = static_cast<unsigned char>(ch);
      if (FUsedStamp[byte] != FStamp) {
        FUsedStamp[byte] = FStamp;
        FUsed[byte] = 0;
      }
      if (FUsed[byte] < FTargetCounts[byte]) {
        ++FUsed[byte];
        ++shared;
      }
    }
    if (FClosenessSameOnly) return shared;
    const std::int64_t c = 3 * shared - srcLength - tgtLength;
    if (c > 0) return c * 25 / std::min(srcLength, tgtLength);
    return std::max<std::int64_t>(4 * c - 1, -40);
  }

  // The marks of candidate starts already tested, a row per source line of
  // the window, made when the row is first reached.
  void StartMarks(std::int32_t Width)
  {
    FMarkWidth = static_cast<std::size_t>(std::max(Width, 0));
    ++FMarkGeneration;
  }
  std::vector<std::uint8_t>& MarkRow(std::int32_t Row)
  {
    const auto row = static_cast<std::size_t>(Row);
    if (row >= FMarkRows.size()) {
      FMarkRows.resize(row + 1);
      FMarkRowGeneration.resize(row + 1, 0);
    }
    if (FMarkRowGeneration[row] != FMarkGeneration) {
      FMarkRows[row].assign(FMarkWidth, 0);
      FMarkRowGeneration[row] = FMarkGeneration;
    }
    return FMarkRows[row];
  }
  bool Marked(std::int32_t Row, std::int32_t Column)
  {
    return static_cast<std::size_t>(Column) < FMarkWidth && MarkRow(Row)[static_cast<std::size_t>(Column)] != 0;
  }
  void Mark(std::int32_t Row, std::int32_t Column)
  {
    if (static_cast<std::size_t>(Column) < FMarkWidth) MarkRow(Row)[static_cast<std::size_t>(Column)] = 1;
  }

  std::array<TSide, 2> FSides;
  TDvTextClasses FClasses{true};
  std::int32_t FEmptyClass = -1;  // the class of a line without text, once read
  std::int32_t FSkewTolerance = 2000;
  bool FUseCloseness = false;
  bool FClosenessSameOnly = false;
  bool FNeverAlignDiffs = false;

private:
  std::vector<TRun> FRuns;
  // The quick aligner's script of the last region given up, to those last lines.
  std::vector<TScriptRun> FScript;
  std::array<std::int32_t, 2> FScriptLast{-1, -1};
  std::vector<std::size_t> FHeavyStarts;  // the first runs of its heavy stretches of equal lines
  std::vector<std::vector<std::uint8_t>> FMarkRows;
  std::vector<std::uint32_t> FMarkRowGeneration;
  std::uint32_t FMarkGeneration = 0;
  std::size_t FMarkWidth = 0;
  std::vector<std::uint8_t> FDirections;
  std::array<std::vector<std::string>, 2> FBlockTexts;
  std::array<std::int32_t, 256> FTargetCounts{};
  std::array<std::int32_t, 256> FUsed{};
  std::array<std::uint32_t, 256> FUsedStamp{};
  std::uint32_t FStamp = 0;
  std::int32_t FTargetOffset = 0;
};

// ---------------------------------------------------------------------------
// Patience alignment

class TDvPatienceDiffAlign : public TDvSmartAlign {
public:
  using TDvSmartAlign::TDvSmartAlign;

protected:
  void SolveProblem2(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast,
                     std::int32_t TgtLast) override
  {
    const bool openEnded = SrcLast == FSides[SrcSide].End || TgtLast == FSides[TgtSide].End;
    const bool srcExists = CheckLine(SrcSide, SrcFirst, SrcLast);
    const bool tgtExists = CheckLine(TgtSide, TgtFirst, TgtLast);
    if (openEnded && (!srcExists || !tgtExists)) {
      const int side = srcExists ? SrcSide : TgtSide;
      std::int32_t line = side == SrcSide ? SrcFirst : TgtFirst;
      std::int32_t& limit = side == SrcSide ? SrcLast : TgtLast;
      for (;;) {
        const std::int32_t count = CountLines(side, line, PatienceAlonePiece, limit);
        if (count == 0) break;
        Add(side == SrcSide ? line : -1, side == SrcSide ? -1 : line, count);
        line += count;
      }
      return;
    }
    // Both sides to their ends, or to the given last lines.
    CheckLine(SrcSide, SrcLast, SrcLast);
    CheckLine(TgtSide, TgtLast, TgtLast);
    Align(SrcFirst, TgtFirst, SrcLast, TgtLast);
  }

private:
  enum TWorkKind : std::uint8_t { wkAlign, wkRun };
  struct TWork {
    TWorkKind Kind;
    std::int32_t Src, Tgt;
    std::int32_t SrcLast, TgtLast;  // wkAlign: the range; wkRun: Src/Tgt and the count in SrcLast
  };
  struct TMatch {
    std::int32_t Src, Tgt;
    std::int32_t Previous;  // the match below it in the chain, -1 for none
  };

  // Unique lines first, then the gaps between them, on an explicit stack.
  void Align(std::int32_t SrcFirst, std::int32_t TgtFirst, std::int32_t SrcLast, std::int32_t TgtLast)
  {
    std::vector<TWork> stack{{wkAlign, SrcFirst, TgtFirst, SrcLast, TgtLast}};
    while (!stack.empty()) {
      const TWork work = stack.back();
      stack.pop_back();
      if (work.Kind == wkRun) Add(work.Src, work.Tgt, work.SrcLast);
      else AlignRange(work.Src, work.Tgt, work.SrcLast, work.TgtLast, stack);
    }
  }

  void AlignRange(std::int32_t A0, std::int32_t B0, std::int32_t A1, std::int32_t B1, std::vector<TWork>& Stack)
  {
    CheckForCancel(FJob);
    std::int32_t prefix = 0;
    while (A0 + prefix <= A1 && B0 + prefix <= B1 && SameLines(A0 + prefix, B0 + prefix)) ++prefix;
    Add(A0, B0, prefix);
    A0 += prefix;
    B0 += prefix;
    std::int32_t suffix = 0;
    while (A1 - suffix >= A0 && B1 - suffix >= B0 && SameLines(A1 - suffix, B1 - suffix)) ++suffix;
    A1 -= suffix;
    B1 -= suffix;
    const std::int32_t n = A1 - A0 + 1, m = B1 - B0 + 1;
    if (n < 1 || m < 1) {
      Add(A0, -1, n);
      Add(-1, B0, m);
      Add(A1 + 1, B1 + 1, suffix);
      return;
    }

    std::int32_t repeats = 0;
    const std::vector<std::int32_t> chain = UniqueChain(A0, B0, A1, B1, repeats);
    if (!chain.empty()) {
      // Pushed last first: the gaps and pairs come off the stack in order.
      Stack.push_back({wkRun, A1 + 1, B1 + 1, suffix, 0});
      std::int32_t nextSrc = A1 + 1, nextTgt = B1 + 1;
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TMatch& match = FMatches[static_cast<std::size_t>(*it)];
        Stack.push_back({wkAlign, match.Src + 1, match.Tgt + 1, nextSrc - 1, nextTgt - 1});
        Stack.push_back({wkRun, match.Src, match.Tgt, 1, 0});
        nextSrc = match.Src;
        nextTgt = match.Tgt;
      }
      Stack.push_back({wkAlign, A0, B0, nextSrc - 1, nextTgt - 1});
      return;
    }

    if (FUseCloseness) {
      if (repeats > PatienceRepeatLimit || std::max(n, m) > PatienceBlockLimit) {
        TDvSmartAlign::SolveProblem2(A0, B0, A1, B1);
      } else {
        std::int32_t srcLast = A1, tgtLast = B1;
        SolveProblem4(A0, B0, srcLast, tgtLast, false);
      }
    } else {
      const std::int32_t paired = FNeverAlignDiffs ? 0 : std::min(n, m);
      Add(A0, B0, paired);
      Add(A0 + paired, -1, n - paired);
      Add(-1, B0 + paired, m - paired);
    }
    Add(A1 + 1, B1 + 1, suffix);
  }

  // The longest chain of lines unique on both sides that rises on both, as
  // indexes into FMatches; Repeats counts the source lines that repeat an
  // earlier one.
  std::vector<std::int32_t> UniqueChain(std::int32_t A0, std::int32_t B0, std::int32_t A1, std::int32_t B1,
                                        std::int32_t& Repeats)
  {
    const auto classCount = static_cast<std::size_t>(FClasses.Count());
    if (FSrcCount.size() < classCount) {
      FSrcCount.resize(classCount, 0);
      FTgtCount.resize(classCount, 0);
      FSrcWhere.resize(classCount, -1);
    }
    Repeats = 0;
    for (std::int32_t a = A0; a <= A1; ++a) {
      const auto cls = static_cast<std::size_t>(ClassOf(SrcSide, a));
      if (FSrcCount[cls]++ > 0) ++Repeats;
      FSrcWhere[cls] = a;
    }
    for (std::int32_t b = B0; b <= B1; ++b) ++FTgtCount[static_cast<std::size_t>(ClassOf(TgtSide, b))];

    FMatches.clear();
    FPileTops.clear();
    for (std::int32_t b = B0; b <= B1; ++b) {
      const std::int32_t cls = ClassOf(TgtSide, b);
      const auto at = static_cast<std::size_t>(cls);
      if (cls == FEmptyClass || FSrcCount[at] != 1 || FTgtCount[at] != 1) continue;
      const std::int32_t src = FSrcWhere[at];
      // The first pile whose top is not below the match; the tops rise.
      const auto pile = std::lower_bound(FPileTops.begin(), FPileTops.end(), src, [&](std::int32_t Top, std::int32_t S) {
        return FMatches[static_cast<std::size_t>(Top)].Src < S;
      });
      const auto index = static_cast<std::int32_t>(FMatches.size());
      FMatches.push_back({src, b, pile == FPileTops.begin() ? -1 : *(pile - 1)});
      if (pile == FPileTops.end()) FPileTops.push_back(index);
      else *pile = index;
    }

    for (std::int32_t a = A0; a <= A1; ++a) FSrcCount[static_cast<std::size_t>(ClassOf(SrcSide, a))] = 0;
    for (std::int32_t b = B0; b <= B1; ++b) FTgtCount[static_cast<std::size_t>(ClassOf(TgtSide, b))] = 0;

    std::vector<std::int32_t> chain;
    for (std::int32_t at = FPileTops.empty() ? -1 : FPileTops.back(); at >= 0;
         at = FMatches[static_cast<std::size_t>(at)].Previous)
      chain.push_back(at);
    std::reverse(chain.begin(), chain.end());
    return chain;
  }

  std::vector<std::int32_t> FSrcCount, FTgtCount, FSrcWhere;
  std::vector<TMatch> FMatches;
  std::vector<std::int32_t> FPileTops;
};

}  // namespace

void TDvAlignLines::Run(TJob* AJob, const TDvAlignAddEvent& AOnAdd, std::int32_t SrcFirst, std::int32_t TgtFirst,
                        std::int32_t SrcLast, std::int32_t TgtLast)
{
  const std::array<std::int32_t, 2> first{SrcFirst, TgtFirst}, last{SrcLast, TgtLast};
  for (int side : {SrcSide, TgtSide})
    if (first[side] < 0 || first[side] > OpenEnd || last[side] < -1 || (last[side] >= 0 && last[side] < first[side] - 1) ||
        last[side] > OpenEnd)
      throw EArgumentException("Line ranges to align must start at 0 or later and not end before their start");
  std::unique_ptr<TDvLineAlign> align;
  switch (GetAlignKind()) {
    case alignPatience:
      align = std::make_unique<TDvPatienceDiffAlign>(AJob, *this, first, last, AOnAdd);
      break;
    case alignQuick:
      align = std::make_unique<TDvQuickAlign>(AJob, *this, first, last, AOnAdd);
      break;
    case alignNone:
    case alignSmart:
      align = std::make_unique<TDvSmartAlign>(AJob, *this, first, last, AOnAdd);
      break;
  }
  align->Run();
  align->Flush();
}

