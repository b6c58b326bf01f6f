#include "DvAlign.h"
#include "DvAlignBuffers.h"
#include "DvAlignLines.h"
#include "DvDiff.h"
#include "DvJobs.h"
#include "DvLineAlign.h"
#include "VtException.h"
#include "VtLineListEnds.h"
#include "VtSysUtils.h"
#include "VtThreads.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The quick aligner: a shortest edit script over the lines' texts, numbered
// exactly (TDvFirstNumbers), after the equal ends are paired.

namespace {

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
  // Speed settings only (the numbers are the same for any values): a target
  // text is guessed Ahead lines before it is numbered, its slot prefetched
  // meanwhile; a text that is not the guessed one is compared with the next
  // Window source texts before it is looked up; and after a look-up the
  // source's next Rejoin numbers are searched for it, to find the place
  // again past a longer edit.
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

class TDvQuickAlign : public TDvLineAlign {
public:
  using TDvLineAlign::TDvLineAlign;

  void Run() override
  {
    TDvAlignInput input;
    {
      TDvAlignLinesLock lock(FLines);
      FLines.Prepare(FJob, FFirst, FLast, input);
      CheckInput(input);
      FHead = input.Ends.Head;
      FTail = input.Ends.Tail;
      const TDvAlignSrcClasses& shared = input.SrcClasses;
      const bool useShared = shared.Table && shared.Classes.size() == input.Texts[SrcSide].Count();
      Classify(input.Texts, useShared ? &shared : nullptr);
    }

    TDvQuickIntAlign align(*this, {FFirst[SrcSide] + FPrefix, FFirst[TgtSide] + FPrefix},
                           std::int64_t{FPrefix} + FSuffix);
    align.NeverAlignDiffs = FSettings.NeverAlignDiffs;
    Add(FFirst[SrcSide], FFirst[TgtSide], FPrefix);
    align.Run(FJob, {FSeqs[SrcSide], FSeqs[TgtSide]});
    Add(FFirst[SrcSide] + FCount[SrcSide] - FSuffix, FFirst[TgtSide] + FCount[TgtSide] - FSuffix, FSuffix);
  }

  TDvAlignLines& Lines() { return FLines; }

private:
  // The adapter's input fits the lines asked for: its equal ends within its
  // counts, a text for every line between them.
  void CheckInput(const TDvAlignInput& Input) const
  {
    const TDvAlignEnds& ends = Input.Ends;
    for (int side : {SrcSide, TgtSide}) {
      if (ends.Count[side] < 0 || ends.Count[side] > std::numeric_limits<std::int32_t>::max() - FFirst[side])
        throw EArgumentException("Too many lines to align");
      if (FLast[side] >= 0 && ends.Count[side] != FLast[side] - FFirst[side] + 1)
        throw EVtAssertionFailed("The equal ends of a line aligner's adapter count another number of lines than asked");
    }
    if (ends.Head < 0 || ends.Tail < 0 ||
        std::int64_t{ends.Head} + ends.Tail > std::min(ends.Count[SrcSide], ends.Count[TgtSide]))
      throw EVtAssertionFailed("The equal ends of a line aligner's adapter overlap or lie outside its lines");
    for (int side : {SrcSide, TgtSide}) {
      const TDvAlignTexts& texts = Input.Texts[side];
      if (texts.Count() != static_cast<std::size_t>(ends.Count[side] - ends.Head - ends.Tail))
        throw EVtAssertionFailed("The input of a line aligner's adapter holds another number of texts than lines");
      std::size_t at = texts.Start;
      for (const std::size_t end : texts.Ends) {
        if (end < at)
          throw EVtAssertionFailed("The input of a line aligner's adapter holds texts that end before they start");
        at = end;
      }
      if (texts.Count() > 0 && !texts.Buffer)
        throw EVtAssertionFailed("The input of a line aligner's adapter holds texts without a buffer");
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
      const std::size_t head = VtEqualBytes(src.Buffer + src.Start, tgt.Buffer + tgt.Start, bytes, false);
      while (prefix < common && src.Ends[prefix] - src.Start == tgt.Ends[prefix] - tgt.Start &&
             src.Ends[prefix] - src.Start <= head)
        ++prefix;
      const std::size_t tail = VtEqualBytes(src.Buffer + src.Ends[srcCount - 1] - bytes,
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

  // The equal ends the adapter paired unread.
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

}  // namespace

std::unique_ptr<TDvLineAlign> DvQuickAlign(TJob* Job, TDvAlignLines& Lines, const TDvAlignSettings& Settings,
                                           const std::array<std::int32_t, 2>& First,
                                           const std::array<std::int32_t, 2>& Last, const TDvAlignAddEvent& OnAdd)
{
  return std::make_unique<TDvQuickAlign>(Job, Lines, Settings, First, Last, OnAdd);
}
