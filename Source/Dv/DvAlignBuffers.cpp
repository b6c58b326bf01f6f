/*
 * Finds the lines two texts share at both ends and serves any range of lines to the aligner as
 * offsets into the texts. The constructor fixes the counts, the equal ends and the split of the
 * middle; the readers below check or clamp their range and then go through Texts, which picks the
 * array of line ends to use. The only state that changes later is the full split of a side, built
 * once when a range touches an equal end.
 */
#include "DvAlignBuffers.h"

#include "DvDiff.h"
#include "VtException.h"
#include "VtLineListEnds.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

std::size_t DvCountLineFeeds(std::string_view Text)
{
  const char* const data = Text.data();
  const std::size_t size = Text.size();
  std::size_t count = 0, at = 0;
#ifdef __SSE2__
  // Each byte lane counts its line feeds for up to 255 blocks of 16 bytes;
  // the lanes are then summed.
  const __m128i newline = _mm_set1_epi8('\n');
  // An equal byte compares as -1, so subtracting the comparison adds one to its lane. A lane holds
  // at most 255, which is why the lanes are emptied into count after that many blocks.
  while (at + 16 <= size) {
    __m128i lanes = _mm_setzero_si128();
    const std::size_t blocks = std::min<std::size_t>((size - at) / 16, 255);
    for (std::size_t i = 0; i < blocks; ++i, at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, newline));
    }
    // Adds the lanes of each 8-byte half, at most 8 * 255 = 2040, into the low bits of that half;
    // the two halves are then read separately.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  // Takes the last 0 to 15 bytes, or the whole text without SSE2.
  for (; at < size; ++at) count += data[at] == '\n';
  return count;
}

namespace {

// Stays below the largest 32-bit value so that sums such as Last + 1 cannot overflow.
constexpr std::size_t MaxBufferLines = std::numeric_limits<std::int32_t>::max() - 2;

std::int32_t CheckedLineCount(std::size_t Count)
{
  if (Count > MaxBufferLines) throw EArgumentException("Too many lines to align");
  return static_cast<std::int32_t>(Count);
}

// The ends of the lines in Data[From, To), as offsets into Data, in an array
// sized by a count of the line feeds first; more lines than can be aligned
// raise EArgumentException before anything is allocated.
std::vector<std::size_t> SplitBufferLines(const char* Data, std::size_t From, std::size_t To)
{
  const std::size_t feeds = DvCountLineFeeds({Data + From, To - From});
  // A last line without a line feed counts too: "a\nb" has one feed but two lines, with ends 2 and
  // 3.
  const std::size_t count = feeds + (To > From && Data[To - 1] != '\n' ? 1 : 0);
  CheckedLineCount(count);
  // Filled in place of zeros: room for every end is reserved.
  std::vector<std::size_t> ends;
  DvLargeReserve(ends, count);
  std::size_t at = From;
#ifdef __SSE2__
  const __m128i newline = _mm_set1_epi8('\n');
  for (; at + 16 <= To; at += 16) {
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + at)), newline)));
    // Clears the lowest set bit each round, so the ends come out in rising order. The + 1 puts the
    // end after the line feed.
    for (; mask != 0; mask &= mask - 1) ends.push_back(at + static_cast<std::size_t>(std::countr_zero(mask)) + 1);
  }
#endif
  for (; at < To; ++at)
    if (Data[at] == '\n') ends.push_back(at + 1);
  if (count > feeds) ends.push_back(To);
  return ends;
}

}  // namespace

TDvBufferAlignLines::TDvBufferAlignLines(std::string_view Src, std::string_view Tgt) : FText{Src, Tgt}
{
  const std::string_view a = Src, b = Tgt;
  const std::size_t common = std::min(a.size(), b.size());
  // The head: the whole lines before the first byte that differs; every line
  // when the texts are equal.
  const std::size_t differ = VtEqualBytes(a.data(), b.data(), common, false);
  std::size_t head = DvCountLineFeeds(a.substr(0, differ));
  std::size_t headBytes = 0;
  // Only when both texts end here does an unfinished last line belong to the head. With "x\ny"
  // against "x\ny\n" all bytes of the first match, yet its last line differs, so the head is one
  // line of 2 bytes.
  if (differ == a.size() && differ == b.size()) {
    if (!a.empty() && a.back() != '\n') ++head;
    headBytes = differ;
  } else if (head > 0) {
    headBytes = a.find_last_of('\n', differ - 1) + 1;
  }
  // The tail: lines that start at the same distance from both ends, no byte
  // after their start differing, and not inside the head.
  const std::size_t rest = common - headBytes;
  // Comparing backwards over no more than rest bytes keeps the tail out of the head in the shorter
  // text: "x\n" against "x\nx\n" has a head of one line and leaves nothing for a tail.
  const std::size_t same = VtEqualBytes(a.data() + a.size() - rest, b.data() + b.size() - rest, rest, true);
  std::size_t tail = 0, tailBytes = 0;
  if (same > 0) {
    const std::size_t startA = a.size() - same, startB = b.size() - same;
    // The end of the head is a line start by construction; testing it first also avoids reading
    // before the text when At is 0.
    auto lineStart = [headBytes](std::string_view Text, std::size_t At) {
      return At == headBytes || Text[At - 1] == '\n';
    };
    // Lines starting after the first byte of the equal stretch: after one
    // of its line feeds (not the last byte's).
    const std::string_view inner = a.substr(startA, same - 1);
    tail = DvCountLineFeeds(inner);
    // The stretch's first line counts only if it is whole in both texts; for "xc\n" against "c\n"
    // it starts a line in the second alone, so there is no tail.
    if (lineStart(a, startA) && lineStart(b, startB)) {
      ++tail;
      tailBytes = same;
    } else if (tail > 0) {
      // Drops the partial line at the front of the stretch. For "a\nb\nc\n" against "a\nx\nc\n"
      // the stretch is "\nc\n" from offset 3, and the tail is the 2 bytes from offset 4.
      tailBytes = a.size() - (startA + inner.find('\n') + 1);
    }
  }
  FHead = CheckedLineCount(head);
  FTail = CheckedLineCount(tail);
  for (int side : {0, 1}) {
    const std::string_view text = FText[side];
    FMiddleStart[side] = headBytes;
    FMiddleEnds[side] = SplitBufferLines(text.data(), headBytes, text.size() - tailBytes);
    FCount[side] = CheckedLineCount(head + tail + FMiddleEnds[side].size());
  }
}

bool TDvBufferAlignLines::GetExists(TDvAlignSide Side, std::int32_t Index)
{
  return Index >= 0 && Index < FCount[Of(Side)];
}

std::string TDvBufferAlignLines::GetSigStr(TDvAlignSide Side, std::int32_t Index, bool /*Closeness*/)
{
  return GetStr(Side, Index);
}

std::string TDvBufferAlignLines::GetStr(TDvAlignSide Side, std::int32_t Index)
{
  return GetExists(Side, Index) ? std::string(Line(Side, Index)) : std::string();
}

void TDvBufferAlignLines::Prepare(TJob* /*Job*/, const std::array<std::int32_t, 2>& First,
                                  const std::array<std::int32_t, 2>& Last, TDvAlignInput& Input)
{
  // The equal ends are known for the whole texts only.
  bool whole = true;
  for (int side : {0, 1}) {
    // A negative Last means up to the last line; a larger one is cut to it. First may be one past
    // the end, which gives an empty range.
    const std::int32_t last = Last[side] < 0 ? FCount[side] - 1 : std::min(Last[side], FCount[side] - 1);
    if (First[side] < 0 || First[side] > last + 1) throw EArgumentException("Lines to read must lie inside the text");
    Input.Ends.Count[side] = last - First[side] + 1;
    if (First[side] != 0 || Input.Ends.Count[side] != FCount[side] || (Last[side] >= 0 && Last[side] != last))
      whole = false;
  }
  // For a partial range Head and Tail are not written here, so the values Input came with are used
  // below.
  if (whole) {
    Input.Ends.Head = FHead;
    Input.Ends.Tail = FTail;
  }
  for (int side : {0, 1}) {
    const std::int32_t first = First[side] + Input.Ends.Head;
    const std::int32_t last = First[side] + Input.Ends.Count[side] - Input.Ends.Tail - 1;
    if (last >= first) Input.Texts[side] = Texts(side, first, last);
  }
}

// Cuts a range that runs past the end and returns how many lines were read, 0 when it starts
// outside the text.
std::int32_t TDvBufferAlignLines::PrepareLines(TJob* /*Job*/, TDvAlignSide Side, std::int32_t First,
                                               std::int32_t Count, TDvAlignLineData& Data)
{
  Data.Clear();
  const int side = Of(Side);
  if (First < 0 || Count < 1 || First >= FCount[side]) return 0;
  const std::int32_t count = std::min(Count, FCount[side] - First);
  Data.Texts = Texts(side, First, First + count - 1);
  Data.Weight.reserve(static_cast<std::size_t>(count));
  Data.Length.reserve(static_cast<std::size_t>(count));
  Data.Important.reserve(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < Data.Texts.Count(); ++k) {
    // The length includes the line feed, so a blank line has length 1 and still counts as
    // important.
    const std::size_t length = Data.Texts.Ends[k] - Data.Texts.StartOf(k);
    Data.Weight.push_back(DvWeightOf(length == 0, length != 0, 0));
    Data.Length.push_back(static_cast<std::int32_t>(
        std::min<std::size_t>(length, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))));
    Data.Important.push_back(length != 0);
  }
  return count;
}

void TDvBufferAlignLines::PrepareClosenessTexts(TJob* /*Job*/, TDvAlignSide Side, std::int32_t First,
                                                std::int32_t Count, TDvAlignLineData& Data)
{
  Data.Clear();
  const int side = Of(Side);
  if (Count < 1) return;
  // Unlike PrepareLines, a range that does not fit raises. Subtracting First rather than adding
  // Count keeps the test from overflowing.
  if (First < 0 || Count > FCount[side] - First) throw EArgumentException("Lines to read must lie inside the text");
  Data.Texts = Texts(side, First, First + Count - 1);
}

std::string_view TDvBufferAlignLines::Line(TDvAlignSide Side, std::int32_t Index)
{
  if (!GetExists(Side, Index)) throw EArgumentException("No such line");
  const TDvAlignTexts texts = Texts(Of(Side), Index, Index);
  return texts.Text(0);
}

TDvAlignTexts TDvBufferAlignLines::Texts(int Side, std::int32_t First, std::int32_t Last)
{
  const auto count = static_cast<std::size_t>(Last + 1 - First);
  const std::vector<std::size_t>& middle = FMiddleEnds[Side];
  // Holds only for a range wholly between the equal ends; touching either end by one line needs
  // the full split.
  if (First >= FHead && static_cast<std::size_t>(Last + 1 - FHead) <= middle.size()) {
    const auto from = static_cast<std::size_t>(First - FHead);
    return {FText[Side].data(), from == 0 ? FMiddleStart[Side] : middle[from - 1],
            std::span<const std::size_t>(middle).subspan(from, count)};
  }
  // The flag lets concurrent callers split a side just once, and a split that raises is tried
  // again by the next call. Both arrays hold offsets from the start of the text, so either branch
  // gives the same ends for a line.
  std::call_once(FAllSplit[Side],
                 [this, Side] { FAllEnds[Side] = SplitBufferLines(FText[Side].data(), 0, FText[Side].size()); });
  const std::vector<std::size_t>& all = FAllEnds[Side];
  const auto from = static_cast<std::size_t>(First);
  return {FText[Side].data(), from == 0 ? 0 : all[from - 1], std::span<const std::size_t>(all).subspan(from, count)};
}
