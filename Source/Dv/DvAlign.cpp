/*
 * Pairs the items of two sequences. TDvAlign::RunEx has a difference engine compare them and turns
 * its change script into runs of rows, which a subclass receives through SetCapacity and Add.
 * TDvIntAlignEx stores the runs as a map from source index to target index, with -1 for an
 * unpaired item. The character and word functions build such maps for a line and refine them by
 * aligning the gaps between existing pairs, which requires the targets in a map to rise strictly.
 * TDvTextClasses turns texts into numbers, so that word alignment can run on integers.
 */
#include "DvAlign.h"

#include "DvJobs.h"
#include "VtCRC.h"
#include "VtClasses.h"
#include "VtException.h"
#include "VtValueLists.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

// ---------------------------------------------------------------------------
// TDvTextClasses

namespace {

constexpr std::size_t MaxTextClassBlock = 1 << 20;

}  // namespace

TDvTextClasses::TDvTextClasses(bool KeepCopies) : FKeepCopies(KeepCopies)
{
  // The slot count starts as a power of two and later grows by doubling, so Slots - 1 works as a
  // bit mask for wrapping around.
  Resize(64);
}

TDvTextClasses::~TDvTextClasses() = default;

// Makes room for Count texts in one step, which spares Classify the repeated rehashing while it
// numbers them. It does not shrink the table.
void TDvTextClasses::Reserve(std::size_t Count)
{
  FTexts.reserve(Count);
  DvAdviseLargePages(FTexts.data(), FTexts.capacity() * sizeof(std::string_view));
  std::size_t slots = FSlots.size();
  while (!Roomy(Count, slots)) slots *= 2;
  if (slots > FSlots.size()) Resize(slots);
}

// The slot of a text is picked by its tag (the hash's high half), which
// also confirms a candidate before the texts are compared.
void TDvTextClasses::Resize(std::size_t Slots)
{
  TDvLargeVector<TSlot> slots;
  DvLargeResize(slots, Slots, TSlot{0, -1});
  const std::size_t mask = Slots - 1;
  for (const TSlot& slot : FSlots) {
    if (slot.Class < 0) continue;
    // The stored texts all differ, so moving an entry needs no text comparison, just the next free
    // slot. Tag 70 starts at slot 6 in a table of 64 and at slot 70 in one of 128.
    std::size_t i = slot.Tag & mask;
    while (slots[i].Class >= 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  FSlots = std::move(slots);
  FMask = mask;
}

// Answers the view that FTexts will hold. Without FKeepCopies it points at the caller's
// characters, which must then stay alive and unchanged while the classes are in use. Copies stay
// where they are when FBlocks or FLarge grows, because those vectors move just the pointers to the
// blocks.
std::string_view TDvTextClasses::Keep(std::string_view Text)
{
  if (!FKeepCopies || Text.empty()) return Text;
  if (Text.size() > MaxTextClassBlock / 4) {
    // A large text gets a block of its own; the current block stays current.
    FLarge.push_back(std::make_unique_for_overwrite<char[]>(Text.size()));
    std::memcpy(FLarge.back().get(), Text.data(), Text.size());
    return {FLarge.back().get(), Text.size()};
  }
  if (FBlocks.empty() || FBlockFree < Text.size()) {
    // Blocks grow from a few kilobytes, so that a short alignment stays small.
    FBlockSize = std::min(std::max(FBlockSize * 2, Text.size() * 4), MaxTextClassBlock);
    // A text that gets here has at most 262,144 bytes, so four times its size stays within the
    // limit of 1,048,576 and the new block is large enough for it. What was left of the previous
    // block stays unused.
    FBlocks.push_back(std::make_unique_for_overwrite<char[]>(FBlockSize));
    FBlockFree = FBlockSize;
  }
  char* at = FBlocks.back().get() + (FBlockSize - FBlockFree);
  std::memcpy(at, Text.data(), Text.size());
  FBlockFree -= Text.size();
  return {at, Text.size()};
}

// Answers the number of Text and gives a new text the next free number: "a", "b", "a" become 0, 1,
// 0. Equal texts must come with equal hashes, or they may get different numbers. The probe ends at
// a free slot, so the table has to grow before it fills up.
std::int32_t TDvTextClasses::Classify(std::string_view Text, std::uint64_t Hash)
{
  const std::uint32_t tag = TagOf(Hash);
  std::size_t i = Home(Hash);
  for (;;) {
    const TSlot& slot = FSlots[i];
    if (slot.Class < 0) break;
    if (slot.Tag == tag && FTexts[static_cast<std::size_t>(slot.Class)] == Text) return slot.Class;
    i = (i + 1) & FMask;
  }
  if (FTexts.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw EArgumentException("Too many different texts to number");
  const auto cls = static_cast<std::int32_t>(FTexts.size());
  // The text is stored before its slot is taken: if the allocation throws, no slot names a class
  // that FTexts lacks.
  FTexts.push_back(Keep(Text));
  FSlots[i] = TSlot{tag, cls};
  if (!Roomy(FTexts.size(), FSlots.size())) Resize(FSlots.size() * 2);
  return cls;
}

std::int32_t TDvTextClasses::Find(std::string_view Text, std::uint64_t Hash) const
{
  const std::uint32_t tag = TagOf(Hash);
  for (std::size_t i = Home(Hash);; i = (i + 1) & FMask) {
    const TSlot& slot = FSlots[i];
    // Classify puts a new text into the first free slot of its probe path, so meeting a free slot
    // proves that the text has no number.
    if (slot.Class < 0) return -1;
    if (slot.Tag == tag && FTexts[static_cast<std::size_t>(slot.Class)] == Text) return slot.Class;
  }
}

// ---------------------------------------------------------------------------
// TDvAlign

TDvAlign::~TDvAlign() = default;

namespace {

// Frees the engine when the driver leaves, also by an exception.
class TDiffScope {
public:
  explicit TDiffScope(std::function<void()> Destroy) : FDestroy(std::move(Destroy)) {}
  ~TDiffScope() { FDestroy(); }
  TDiffScope(const TDiffScope&) = delete;
  TDiffScope& operator=(const TDiffScope&) = delete;

private:
  std::function<void()> FDestroy;
};

[[noreturn]] void RaiseBadScript()
{
  throw EVtAssertionFailed("The difference engine answered a script that does not fit its input");
}

}  // namespace

// Reports the alignment as one SetCapacity call with the number of rows, followed by Add calls in
// row order. Each Add gives the start of a run on both sides, with -1 for a side that takes no
// part, its length and whether it is a change.
void TDvAlign::RunEx(TJob* Job, const std::array<const void*, 2>& Data, const std::array<std::int32_t, 2>& Lengths)
{
  const std::int32_t srcLength = Lengths[0], tgtLength = Lengths[1];
  if (srcLength < 0 || tgtLength < 0) throw EArgumentException("A sequence cannot have a negative length");
  // Inputs with equal bytes are settled without the engine. Two empty inputs fail this test on
  // purpose of the length checks, so memcmp gets no null pointers from them; the next branch
  // handles them.
  if (srcLength > 0 && tgtLength > 0 && srcLength == tgtLength &&
      (Data[0] == Data[1] ||
       std::memcmp(Data[0], Data[1], static_cast<std::size_t>(srcLength) * static_cast<std::size_t>(SizeOfItem())) ==
           0)) {
    SetCapacity(srcLength);
    Add({0, 0}, srcLength, false);
    return;
  }
  if (srcLength == 0) {
    SetCapacity(tgtLength);
    if (tgtLength > 0) Add({-1, 0}, tgtLength, true);
    return;
  }
  if (tgtLength == 0) {
    SetCapacity(srcLength);
    Add({0, -1}, srcLength, true);
    return;
  }

  DiffCreate(Job);
  TDiffScope scope([this] { DiffDestroy(); });
  // A script-less answer is never "no changes": it would report the inputs equal.
  if (!DiffExecute(Data, Lengths)) throw EJobCancelled();

  // First pass: check the script against the inputs and count the rows.
  const std::int32_t count = GetDiffChangeCount();
  // These are 64-bit because a position plus a change length can exceed 32 bits before the range
  // check sees it, and the rows of two long unrelated inputs can exceed them as well.
  std::int64_t rows = 0, srcPos = 0, tgtPos = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const TChangeRec change = GetDiffChanges(i);
    // A change is placed by PosA alone. The target position follows from the earlier changes,
    // since an equal stretch advances both sides by the same amount. A PosA behind srcPos would
    // overlap the previous change.
    if (change.PosA < srcPos || change.Length < 1) RaiseBadScript();
    const std::int64_t equal = change.PosA - srcPos;
    rows += equal + change.Length;
    srcPos += equal;
    tgtPos += equal;
    if (change.Kind != ckAdd) srcPos += change.Length;
    if (change.Kind != ckDelete) tgtPos += change.Length;
    // An unaligned modification takes separate rows for its source and target items. Two inputs of
    // 5 items with a modification of 2 at position 2 give 2 + 2 + 1 = 5 rows, or 7 with
    // NeverAlignDiffs.
    if (change.Kind == ckModify && NeverAlignDiffs) rows += change.Length;
    if (srcPos > srcLength || tgtPos > tgtLength) RaiseBadScript();
  }
  // What follows the last change must be equally long on both sides. For lengths 5 and 6 with one
  // item added at position 2, srcPos is 2 and tgtPos is 3, and 3 + (5 - 2) = 6 fits.
  if (tgtPos + (srcLength - srcPos) != tgtLength) RaiseBadScript();
  rows += srcLength - srcPos;
  SetCapacity(rows);

  // Second pass: the runs in order.
  std::int32_t src = 0, tgt = 0;
  // The first pass has shown that every position stays within the 32-bit lengths, so 32-bit sums
  // are enough here.
  for (std::int32_t i = 0; i < count; ++i) {
    const TChangeRec change = GetDiffChanges(i);
    const std::int32_t equal = change.PosA - src, length = change.Length;
    if (equal > 0) Add({src, tgt}, equal, false);
    src += equal;
    tgt += equal;
    switch (change.Kind) {
      case ckAdd:
        Add({-1, tgt}, length, true);
        tgt += length;
        break;
      case ckDelete:
        Add({src, -1}, length, true);
        src += length;
        break;
      case ckModify:
        // For a modification of 2 at source 2 and target 2, this adds {2, -1} and then {-1, 2}, so
        // a map keeps -1 for both source items. The other branch pairs them one to one as changed.
        if (NeverAlignDiffs) {
          Add({src, -1}, length, true);
          Add({-1, tgt}, length, true);
        } else {
          Add({src, tgt}, length, true);
        }
        src += length;
        tgt += length;
        break;
    }
  }
  if (src < srcLength) Add({src, tgt}, srcLength - src, false);
}

// ---------------------------------------------------------------------------
// TDvIntAlignEx

TDvIntArray TDvIntAlignEx::Get(const TSeqs& Seqs, bool NeverAlignDiffs)
{
  // Answers one entry per source item. If the engine reports the middle item of {1, 2, 3} and {1,
  // 9, 3} as modified, the map is {0, 1, 2}, or {0, -1, 2} with NeverAlignDiffs.
  TDvIntAlignEx align;
  align.NeverAlignDiffs = NeverAlignDiffs;
  align.Items.assign(Seqs[0].size(), -1);
  align.Run(nullptr, Seqs);
  return std::move(align.Items);
}

void TDvIntAlignEx::SetCapacity(std::int64_t /*ACount*/)
{
  // The map has one entry per source item, whatever the number of rows.
}

void TDvIntAlignEx::Add(const TDvAlignValues& Values, std::int32_t Amt, bool /*Changed*/)
{
  // Target-only runs have no source item and so no entry. The other runs cover the source in order
  // without holes, which makes Count the next source index: a run {2, 5} of 3 items writes 5, 6
  // and 7 to entries 2 to 4.
  if (Values[0] < 0) return;
  if (Items.size() < static_cast<std::size_t>(Count) + static_cast<std::size_t>(Amt))
    Items.resize(static_cast<std::size_t>(Count) + static_cast<std::size_t>(Amt), -1);
  for (std::int32_t i = 0; i < Amt; ++i) Items[static_cast<std::size_t>(Count++)] = Values[1] < 0 ? -1 : Values[1] + i;
}

// ---------------------------------------------------------------------------
// Characters, words and columns

TDvIntArray DvCharAlignEmpty(const TDvCharCodes& Seqs)
{
  return TDvIntArray(Seqs[0].size(), -1);
}

// Pairs characters by column, whatever they are. Source characters beyond the end of the target
// stay unpaired: lengths 5 and 3 give {0, 1, 2, -1, -1}.
TDvIntArray DvColAlign(const TDvCharCodes& Seqs)
{
  TDvIntArray map = DvCharAlignEmpty(Seqs);
  const std::size_t common = std::min(Seqs[0].size(), Seqs[1].size());
  for (std::size_t i = 0; i < common; ++i) map[i] = static_cast<std::int32_t>(i);
  return map;
}

void DvCharInitW(const std::array<std::u16string, 2>& Strs, bool IgnoreAll, bool IgnoreSpace, TDvCharCodes& Codes,
                 TDvCharIgnore& Ignore)
{
  for (std::size_t side = 0; side < 2; ++side) {
    const std::u16string& str = Strs[side];
    Codes[side].resize(str.size());
    Ignore[side].assign(str.size(), false);
    for (std::size_t i = 0; i < str.size(); ++i) {
      const char16_t ch = str[i];
      // One code per UTF-16 unit keeps map indexes equal to string positions. Upper-casing lets
      // letters that differ in case count as equal.
      Codes[side][i] = ToUpper(ch);
      Ignore[side][i] = IgnoreAll || (IgnoreSpace && (ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u' '));
    }
  }
}

namespace {

constexpr std::size_t MaxAlignItems = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// Checks what DvCharAlignEx relies on when it indexes with the map's values. For three characters
// on each side, {0, -1, 2} passes, while {1, 1, 2} and {2, 0, -1} throw because their targets do
// not rise.
void CheckCharMap(const TDvCharCodes& Codes, const TDvCharIgnore& Ignore, const TDvIntArray& Map)
{
  for (std::size_t side = 0; side < 2; ++side) {
    if (Codes[side].size() > MaxAlignItems) throw EArgumentException("A line is too long to align");
    if (!Ignore[side].empty() && Ignore[side].size() != Codes[side].size())
      throw EArgumentException("The ignored characters do not fit the line");
  }
  if (Map.size() != Codes[0].size()) throw EArgumentException("The character map does not fit the source line");
  const auto tgtLength = static_cast<std::int32_t>(Codes[1].size());
  std::int32_t last = -1;
  for (const std::int32_t to : Map) {
    if (to < -1 || to >= tgtLength) throw EArgumentException("The character map points outside the target line");
    if (to < 0) continue;
    if (to <= last) throw EArgumentException("The character map does not rise");
    last = to;
  }
}

bool CharIgnored(const std::vector<bool>& Ignore, std::size_t I)
{
  // An empty list ignores nothing; callers pass {} to align with all characters.
  return !Ignore.empty() && Ignore[I];
}

}  // namespace

// Pairs characters in the unpaired stretches of Map and leaves existing pairs alone. Each gap is
// aligned by itself, so new pairs cannot cross old ones. With five characters on each side and {0,
// -1, -1, 3, 4}, source 1 to 2 is aligned with target 1 to 2.
void DvCharAlignEx(const TDvCharCodes& Codes, const TDvCharIgnore& Ignore, TDvIntArray& Map)
{
  CheckCharMap(Codes, Ignore, Map);
  const std::size_t srcLength = Codes[0].size(), tgtLength = Codes[1].size();
  std::size_t src = 0, tgt = 0;
  std::array<TDvIntArray, 2> codes, positions;
  for (;;) {
    while (src < srcLength && Map[src] >= 0) {
      tgt = static_cast<std::size_t>(Map[src]) + 1;
      ++src;
    }
    // Once the pairs have reached the last target character, the source characters that remain
    // have nothing to pair with.
    if (src >= srcLength || tgt >= tgtLength) break;
    std::size_t srcEnd = src;
    while (srcEnd < srcLength && Map[srcEnd] < 0) ++srcEnd;
    const std::size_t tgtEnd = srcEnd < srcLength ? static_cast<std::size_t>(Map[srcEnd]) : tgtLength;

    const std::array<std::size_t, 2> from{src, tgt}, to{srcEnd, tgtEnd};
    for (std::size_t side = 0; side < 2; ++side) {
      codes[side].clear();
      positions[side].clear();
      // Ignored characters are left out of the sequences, and positions leads from a shortened
      // index back to the line: "a b" without its space has positions {0, 2}.
      for (std::size_t i = from[side]; i < to[side]; ++i)
        if (!CharIgnored(Ignore[side], i)) {
          codes[side].push_back(Codes[side][i]);
          positions[side].push_back(static_cast<std::int32_t>(i));
        }
    }
    const TDvIntArray gap = TDvIntAlignEx::Get({codes[0], codes[1]}, false);
    for (std::size_t i = 0; i < gap.size(); ++i)
      if (gap[i] >= 0)
        Map[static_cast<std::size_t>(positions[0][i])] = positions[1][static_cast<std::size_t>(gap[i])];
    src = srcEnd;
    tgt = tgtEnd;
  }
}

TDvIntArray DvCharAlign(const TDvCharCodes& Codes, const TDvCharIgnore& Ignore)
{
  // The order of the two passes matters. Significant characters are paired first, and the second
  // pass, which ignores nothing, can then pair the ignored ones just within the gaps that remain,
  // so they cannot displace a significant pair.
  TDvIntArray map = DvCharAlignEmpty(Codes);
  DvCharAlignEx(Codes, Ignore, map);
  DvCharAlignEx(Codes, {}, map);
  return map;
}

namespace {

struct TDvWord {
  std::int32_t Start;
  std::int32_t Length;
};

// Spaces separate words and belong to none; a run of word characters is one
// word; any other character is a word by itself.
std::vector<TDvWord> SplitWords(const TDvIntArray& Codes)
{
  auto unit = [&](std::size_t I) -> char16_t {
    // The character tests take a single UTF-16 unit, so a code outside that range is classified as
    // U+FFFD. The words hold positions, so the original codes still decide whether two words are
    // equal.
    const std::int32_t code = Codes[I];
    return code >= 0 && code <= 0xFFFF ? static_cast<char16_t>(code) : u'\uFFFD';
  };
  // "ab, c" gives the words {0, 2}, {2, 1} and {4, 1} as start and length.
  std::vector<TDvWord> words;
  std::size_t i = 0;
  while (i < Codes.size()) {
    const char16_t ch = unit(i);
    if (VtIsSpaceCharW(ch)) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    if (VtIsWordCharW(ch))
      while (end < Codes.size() && VtIsWordCharW(unit(end))) ++end;
    words.push_back({static_cast<std::int32_t>(i), static_cast<std::int32_t>(end - i)});
    i = end;
  }
  return words;
}

}  // namespace

// Equal words are paired first and become fixed points; the closing DvCharAlignEx then aligns the
// characters between them.
TDvIntArray DvWordAlign(const TDvCharCodes& Codes)
{
  TDvIntArray map = DvCharAlignEmpty(Codes);
  std::array<std::vector<TDvWord>, 2> words{SplitWords(Codes[0]), SplitWords(Codes[1])};
  if (!words[0].empty() && !words[1].empty()) {
    // Words are numbered by their exact characters, so only equal words pair.
    TDvTextClasses classes(false);
    // Both sides are numbered by the same classes object, or their numbers could not be compared.
    // It needs no copies, because its views point into Codes, which outlives it.
    std::array<TDvIntArray, 2> wordClasses;
    for (std::size_t side = 0; side < 2; ++side)
      for (const TDvWord& word : words[side])
        wordClasses[side].push_back(
            classes.Classify({reinterpret_cast<const char*>(Codes[side].data() + word.Start),
                              static_cast<std::size_t>(word.Length) * sizeof(std::int32_t)}));
    const TDvIntArray pairs = TDvIntAlignEx::Get({wordClasses[0], wordClasses[1]}, true);
    for (std::size_t w = 0; w < pairs.size(); ++w) {
      if (pairs[w] < 0) continue;
      const TDvWord& src = words[0][w];
      const TDvWord& tgt = words[1][static_cast<std::size_t>(pairs[w])];
      // The alignment ran with NeverAlignDiffs, so paired words are equal and have the same
      // length; the source length therefore stays within the target word.
      for (std::int32_t k = 0; k < src.Length; ++k) map[static_cast<std::size_t>(src.Start + k)] = tgt.Start + k;
    }
  }
  DvCharAlignEx(Codes, {}, map);
  return map;
}

// ---------------------------------------------------------------------------
// Engine wrappers

template <typename TElement>
TDvDiffAlign<TElement>::TDvDiffAlign() = default;

template <typename TElement>
TDvDiffAlign<TElement>::~TDvDiffAlign() = default;

template <typename TElement>
void TDvDiffAlign<TElement>::Run(TJob* Job, const TSeqs& Seqs)
{
  // The sizes are checked before the casts below, which would turn a larger size into a wrong or
  // negative 32-bit length.
  for (const auto& seq : Seqs)
    if (seq.size() > MaxAlignItems) throw EArgumentException(VtLoadResString(SDiffTooLong));
  RunEx(Job, {Seqs[0].empty() ? nullptr : Seqs[0].data(), Seqs[1].empty() ? nullptr : Seqs[1].data()},
        {static_cast<std::int32_t>(Seqs[0].size()), static_cast<std::int32_t>(Seqs[1].size())});
}

template <typename TElement>
void TDvDiffAlign<TElement>::DiffCreate(TJob* Job)
{
  // The engine exists from here until DiffDestroy, so the script can be read just within that
  // span. RunEx keeps to it by copying all runs out through Add before its scope ends.
  FDiff = std::make_unique<TDiffEngine<TElement>>();
  FDiff->OnCancelCheck = CheckForCancelEvent(Job);
}

template <typename TElement>
void TDvDiffAlign<TElement>::DiffDestroy()
{
  FDiff.reset();
}

template <typename TElement>
bool TDvDiffAlign<TElement>::DiffExecute(const std::array<const void*, 2>& Data,
                                         const std::array<std::int32_t, 2>& Lengths)
{
  return FDiff->Execute(static_cast<const TElement*>(Data[0]), static_cast<const TElement*>(Data[1]),
                        static_cast<std::size_t>(Lengths[0]), static_cast<std::size_t>(Lengths[1]));
}

template <typename TElement>
std::int32_t TDvDiffAlign<TElement>::GetDiffChangeCount() const
{
  return static_cast<std::int32_t>(FDiff->GetChangeCount());
}

template <typename TElement>
TChangeRec TDvDiffAlign<TElement>::GetDiffChanges(std::int32_t Index) const
{
  return FDiff->GetChanges(static_cast<std::size_t>(Index));
}

// The member functions are defined in this source file, so a further element type needs its own
// instantiation here to link.
template class TDvDiffAlign<DiffUnitBytes::TElement>;
template class TDvDiffAlign<DiffUnitInts::TElement>;
