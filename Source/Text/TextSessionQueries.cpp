// TTextSession's row queries, navigation and edits: what the text views and
// text reports ask of a text comparison. Every call routes by side: fsOutput
// goes to the merge output (output rows), an input side through the
// displayed rows (TTextFiltered) to the map.
#include "TextSession.h"

#include "DvFileMods.h"
#include "TextContent.h"
#include "TextFiltered.h"
#include "TextMap.h"
#include "TextMapEdit.h"
#include "TextOutput.h"
#include "TextRules.h"
#include "VtClasses.h"
#include "VtLineList.h"
#include "VtLineParse.h"
#include "VtValueLists.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Stands in for a position past every row or column: a backward search from a negative row starts
// here, and a range that runs past the end of a row's text uses it as its end column.
constexpr std::int32_t TextQueriesMaxInt = 2147483647;

const TTextFiltered* TextQueriesFiltered(const TTextSession& Session)
{
  // The cast yields null when the session's filtered object is of another type, so most callers
  // test the result and fall back to 0, false or an empty value.
  return dynamic_cast<const TTextFiltered*>(&Session.GetFiltered());
}

const TTextOutput* TextQueriesOutput(const TTextSession& Session)
{
  // Yields null both when the session has no output and when the output is of another type, so one
  // test in the callers covers both cases.
  return dynamic_cast<const TTextOutput*>(Session.GetOutput());
}

bool TextQueriesIsInput(TFileSide Side) { return Side == fsLeft || Side == fsRight || Side == fsCenter; }

// A patch session's side lists hold the shown lines and one placeholder per
// stretch the patch skips: their numbers are the file's, from the layout.
const TTextPatchSession* TextQueriesPatch(const TTextSession& Session, TFileSide Side)
{
  // The verb and the side are tested before the cast, so the callers need only a null test to
  // choose between the list's own numbering and the patch layout's.
  if (Session.Verb() != verbPatch || (Side != fsLeft && Side != fsRight)) return nullptr;
  return dynamic_cast<const TTextPatchSession*>(&Session);
}

}  // namespace

// ---------------------------------------------------------------------------
// Counts and index conversion

std::int32_t TTextSession::GetCount(TFileSide Side) const
{
  if (Side == fsOutput) {
    const TTextOutput* out = TextQueriesOutput(*this);
    // A missing output counts as 0 rows. Later methods depend on this: they check Row against
    // GetCount first and then use the output pointer without a null test, because no row can pass
    // the check when the count is 0.
    return out ? out->GetCount() : 0;
  }
  return GetInCount();
}

std::int32_t TTextSession::GetInCount() const { return FFiltered->Count(); }

std::int32_t TTextSession::GetMapCount() const
{
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  return rows ? rows->MapCount() : 0;
}

std::int32_t TTextSession::ToMapIndex(TFileSide Side, std::int32_t Row) const
{
  // A row outside the side's rows gives -1, which callers such as CopyToSide test for. The check
  // has to come before the two lookups, which index with Row directly.
  if (Row < 0 || Row >= GetCount(Side)) return -1;
  if (Side == fsOutput) return TextQueriesOutput(*this)->GetMapIndex2(Row);
  return TextQueriesFiltered(*this)->GetItems(Row);
}

std::int32_t TTextSession::MapToIndex(TFileSide Side, std::int32_t MapRow) const
{
  if (Side == fsOutput) {
    const std::int32_t count = GetCount(fsOutput);
    if (count == 0) return 0;
    // Only the output side is clamped here: with 5 output rows, an IndexOf result of 5 becomes 4.
    // The zero-row case has to be handled first, as count - 1 would otherwise make the result -1.
    return std::min(TextQueriesOutput(*this)->IndexOf(MapRow, false), count - 1);
  }
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  return rows ? rows->IndexOf(MapRow, false) : 0;
}

bool TTextSession::InFind(std::int32_t MapRow, std::int32_t& Row) const
{
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  // Row is set before the search so that it holds a defined value even when there are no displayed
  // rows to search.
  Row = 0;
  return rows && rows->Find(MapRow, Row);
}

std::int32_t TTextSession::InToOutIndex(std::int32_t Row) const
{
  if (GetInCount() == 0) return 0;
  // The input sides share one list of displayed rows, so fsLeft serves for whichever input side
  // the caller has in mind. Row is clamped first: with 10 rows, -1 becomes 0 and 12 becomes 9, so
  // ToMapIndex doesn't return -1 for a row outside the list.
  const std::int32_t mapRow = ToMapIndex(fsLeft, std::clamp(Row, 0, GetInCount() - 1));
  return MapToIndex(fsOutput, mapRow);
}

std::int32_t TTextSession::OutToInIndex(std::int32_t Row) const
{
  const std::int32_t count = GetCount(fsOutput);
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  if (count == 0 || !rows) return 0;
  // The way back from output to input: the output row is clamped, turned into its map row and then
  // looked up among the displayed rows. Unlike MapToIndex, this passes true as the second argument
  // of IndexOf.
  return rows->IndexOf(ToMapIndex(fsOutput, std::clamp(Row, 0, count - 1)), true);
}

bool TTextSession::NumExists(TFileSide Side, std::int32_t Num) const
{
  TTextContent* con = Supports(Side) ? GetCon(Side) : nullptr;
  // Line numbers start at 1 and list indexes at 0, so number 1 asks for item 0, and a Num of 0 or
  // less must be refused before the subtraction.
  if (!con || Num < 1) return false;
  TTextConLineList& list = con->GetList2();
  return list.Exists(Num - 1) && !list.GetItems(Num - 1)->GetIsEmpty();
}

// Turns a line number into a row in steps: number to list index, list index to map row, map row to
// displayed row. A line that exists in the content but whose map row isn't displayed therefore
// still gives false, from InFind at the end.
bool TTextSession::NumFind(TFileSide Side, std::int32_t Num, std::int32_t& Row) const
{
  Row = 0;
  TTextContent* con = Supports(Side) ? GetCon(Side) : nullptr;
  if (!con || Num < 1) return false;
  if (Side == fsOutput) {
    const TTextOutput* out = TextQueriesOutput(*this);
    if (!out || out->GetCount() == 0) return false;
    // The search fills a local, so on the output side a failed search leaves Row at 0 and not at
    // whatever position Find wrote.
    std::int32_t row = 0;
    if (!out->Find(Num - 1, row)) return false;
    Row = row;
    return true;
  }
  TTextConLineList& list = con->GetList2();
  std::int32_t line = Num - 1;
  if (const TTextPatchSession* patch = TextQueriesPatch(*this, Side)) {
    // In a patch session Num is a number of the file, so its index is checked against the layout's
    // line count before it is translated into a list index. The Exists test further down then
    // works on the translated index.
    if (line >= patch->GetPatchLineCount(static_cast<TFileInSide>(Side))) return false;
    line = patch->GetPatchListIndex(static_cast<TFileInSide>(Side), line);
  }
  if (!list.Exists(line) || list.GetIsEmptyEOF(line)) return false;
  std::int32_t mapRow = 0;
  if (!FMap->Find(Side, line, mapRow)) return false;
  return InFind(mapRow, Row);
}

std::int32_t TTextSession::GetMaxNum() const
{
  std::int32_t result = 0;
  for (TFileSide side : {fsLeft, fsRight, fsCenter})
    if (TTextContent* con = Supports(side) ? GetCon(side) : nullptr) {
      std::int32_t max = con->GetList2().GetMaxNum();
      // The list's highest number is taken down to an index, translated through the layout and
      // raised to a number again. If the list ends at 40, index 39 is looked up, and a layout
      // answer of 1199 gives 1200. The test for max > 0 keeps index -1 out of the lookup.
      if (const TTextPatchSession* patch = TextQueriesPatch(*this, side); patch && max > 0)
        max = patch->GetPatchLineNumber(static_cast<TFileInSide>(side), max - 1) + 1;
      result = std::max(result, max);
    }
  return result;
}

// ---------------------------------------------------------------------------
// Row content

std::int32_t TTextSession::GetConIndex(TFileSide Side, std::int32_t Row) const
{
  // A result of -1 stands for "no line here": an unsupported side, a row out of range, or a row
  // where this side has no line. The getters below build on this and turn a negative index into
  // their own empty answer.
  if (!Supports(Side) || Row < 0 || Row >= GetCount(Side)) return -1;
  if (Side == fsOutput) return TextQueriesOutput(*this)->GetConIndex(Row);
  return FMap->GetConIndex(Side, TextQueriesFiltered(*this)->GetItems(Row));
}

const TVtLine* TTextSession::GetLines(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  // Rows without a line get the address of the shared NilLine, so the result for a gap or a bad
  // row is not null.
  if (line < 0) return &NilLine;
  return GetCon(Side)->GetList2().GetItems(line);
}

std::u16string TTextSession::GetStrW(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  if (line < 0) return {};
  return GetCon(Side)->GetList2().GetStrW(line);
}

std::int32_t TTextSession::GetNum(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  if (line < 0) return -1;
  // Patch numbers come from the layout and not from the list, whose placeholders would shift the
  // count. The layout works with indexes from 0, hence the + 1.
  if (const TTextPatchSession* patch = TextQueriesPatch(*this, Side))
    return patch->GetPatchLineNumber(static_cast<TFileInSide>(Side), line) + 1;
  return GetCon(Side)->GetList2().GetNum(line);
}

bool TTextSession::GetEdited(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  return line >= 0 && GetCon(Side)->GetList2().GetEdited(line);
}

bool TTextSession::GetSaved(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  return line >= 0 && GetCon(Side)->GetList2().GetSaved(line);
}

bool TTextSession::GetDezedaEOF(TFileSide Side, std::int32_t Row) const
{
  if (!Supports(Side) || Row < 0 || Row >= GetCount(Side)) return false;
  if (Side == fsOutput) return TextQueriesOutput(*this)->GetDezedaEOF(Row);
  return FMap->GetDezedaEOF(Side, TextQueriesFiltered(*this)->GetItems(Row));
}

TTextSectionKind TTextSession::GetSectionKind(TFileSide Side, std::int32_t Row) const
{
  if (Row < 0 || Row >= GetCount(Side)) return sectNo;
  if (Side == fsOutput) return TextQueriesOutput(*this)->GetSectionKind(Row);
  return FMap->GetSectionKind2(TextQueriesFiltered(*this)->GetItems(Row));
}

TVtRangePart TTextSession::GetSectionPart(TFileSide Side, std::int32_t Row) const
{
  if (Row < 0 || Row >= GetCount(Side)) return rpNone;
  if (Side == fsOutput) return TextQueriesOutput(*this)->GetSectionPart(Row);
  // Sections of the displayed rows: a hidden row between two rows ends a
  // section as the navigation sees it.
  if (GetSectionKind(Side, Row) == sectNo) return rpNone;
  // For a section on rows 4 to 6, row 4 is rpBegin, row 5 rpMiddle and row 6 rpEnd. The single-row
  // case must be tested first, since such a row equals both start and stop and would otherwise
  // come out as rpBegin.
  const std::int32_t start = SectionStart(Side, Row), stop = SectionStop(Side, Row);
  if (start == stop) return rpSingle;
  if (Row == start) return rpBegin;
  return Row == stop ? rpEnd : rpMiddle;
}

std::int32_t TTextSession::SectionStart(TFileSide Side, std::int32_t Row) const
{
  // A row out of range is handed back unchanged, here and in SectionStop, so the caller gets its
  // own row as both ends.
  if (Row < 0 || Row >= GetCount(Side)) return Row;
  if (Side == fsOutput) return TextQueriesOutput(*this)->SectionStart(Row);
  return TextQueriesFiltered(*this)->SectionStart(Row);
}

std::int32_t TTextSession::SectionStop(TFileSide Side, std::int32_t Row) const
{
  if (Row < 0 || Row >= GetCount(Side)) return Row;
  if (Side == fsOutput) return TextQueriesOutput(*this)->SectionStop(Row);
  return TextQueriesFiltered(*this)->SectionStop(Row);
}

// ---------------------------------------------------------------------------
// Segments

std::int32_t TTextSession::GetSegConIndex(TFileSide Side, std::int32_t Row) const
{
  if (!Supports(Side) || Row < 0 || Row >= GetCount(Side)) return -1;
  if (Side == fsOutput) return TextQueriesOutput(*this)->GetConIndex(Row);
  // The input sides ask the map for a segment line of its own kind, not for the GetConIndex line.
  // The segment getters below must all start from this index, so that their counts, elements and
  // positions refer to the same line.
  return FMap->GetSegConIndex(Side, TextQueriesFiltered(*this)->GetItems(Row));
}

std::int32_t TTextSession::GetSegCount(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetSegConIndex(Side, Row);
  return line < 0 ? 0 : GetCon(Side)->GetList2().GetSegCount(line);
}

std::int32_t TTextSession::GetSegElements(TFileSide Side, std::int32_t Row, std::int32_t Seg) const
{
  const std::int32_t line = GetSegConIndex(Side, Row);
  if (line < 0 || Seg < 0) return -1;
  TTextConLineList& list = GetCon(Side)->GetList2();
  // Seg is checked against the line's segment count, so an index past the last segment gives -1,
  // the same answer as a row without a line.
  return Seg < list.GetSegCount(line) ? list.GetSegElements(line, Seg) : -1;
}

std::vector<std::int32_t> TTextSession::GetSegAlignCountArray(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetSegConIndex(Side, Row);
  if (line < 0) return {};
  return GetCon(Side)->GetList2().GetSegAlignCountArray(line);
}

std::vector<std::int32_t> TTextSession::GetSegStrWIndexArray(TFileSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetSegConIndex(Side, Row);
  if (line < 0) return {};
  return GetCon(Side)->GetList2().GetSegStrWIndexArray(line);
}

TVtTriBoolean TTextSession::GetFilteredGapExpanded(std::int32_t Row) const
{
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  // Row may equal Count here, unlike in the row getters: gaps are counted by position, with one
  // more after the last row. With 3 displayed rows, 0 to 3 are accepted. GetFilteredGapSize and
  // ToggleFilteredGapExpanded use the same bound.
  if (!rows || Row < 0 || Row > rows->Count()) return boolUnknown;
  return rows->GetGapExpanded(Row);
}

std::int32_t TTextSession::GetFilteredGapSize(TFileSide Side, std::int32_t Row) const
{
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  if (!rows || !TextQueriesIsInput(Side) || !Supports(Side) || Row < 0 || Row > rows->Count()) return -1;
  return rows->GetGapSize(Side, Row);
}

void TTextSession::ToggleFilteredGapExpanded(std::int32_t Row)
{
  auto* rows = dynamic_cast<TTextFiltered*>(FFiltered.get());
  if (!rows || Row < 0 || Row > rows->Count()) return;
  rows->ToggleGapExpanded(Row);
}

// Finds the segment that holds a column by binary search. With starts {1, 4, 9} and 8 characters
// there are 2 segments: column 5 is first tried in segment 0, is not below 4, and is then found in
// segment 1. Column 9 lies past the text, so the answer is false with Seg at 2, one past the last
// segment.
bool TTextSession::SegFind(TFileSide Side, const TVtInteger2Pos& Pos, std::int32_t& Seg) const
{
  Seg = 0;
  if (Pos.Line < 0 || Pos.Line >= GetCount(Side)) return false;
  const std::int32_t length = static_cast<std::int32_t>(GetStrW(Side, Pos.Line).size());
  const std::vector<std::int32_t> starts = GetSegStrWIndexArray(Side, Pos.Line);
  const std::int32_t count = starts.empty() ? 0 : static_cast<std::int32_t>(starts.size()) - 1;
  if (length < Pos.Col) {
    Seg = count;
    return false;
  }
  // Segment i covers its first character index up to the next one's minus
  // one (the last up to the line's end, which the closing entry gives).
  std::int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    Seg = mid;
    if (Pos.Col < starts[static_cast<std::size_t>(mid)])
      hi = mid - 1;
    else if (Pos.Col >= starts[static_cast<std::size_t>(mid) + 1])
      lo = mid + 1;
    else
      return true;
  }
  // Reached when no segment covers the column, as with column 0. The search has then moved down to
  // the first segment, and Seg 0 is reported as found.
  return true;
}

void TTextSession::ReplacementOfW(TFileSide Side, const TVtInteger2Pos& Pos, std::int32_t Count, std::u16string& Text,
                                  std::u16string& Replacement) const
{
  Text.clear();
  Replacement.clear();
  if (Side != fsLeft && Side != fsRight) return;
  if (Pos.Line < 0 || Pos.Line >= GetInCount()) return;
  const TFileSide other = File2OtherSide[Side];
  const std::int32_t mapRow = ToMapIndex(Side, Pos.Line);
  Text = GetStrW(Side, Pos.Line);
  if (Supports(other) && FMap->GetConIndex(other, mapRow) >= 0) Replacement = FMap->GetStrW(other, mapRow);
  // When either side has no text there is nothing to narrow down: the whole line stays in the one
  // string and the other stays empty.
  if (Text.empty() || Replacement.empty()) return;

  const TTextMap& map = *FMap;
  const std::int32_t count = map.GetSegCount(Side, mapRow);
  const std::int32_t otherCount = map.GetSegCount(other, mapRow);
  // A segment counts as unchanged when its difference is diffNo. These segments are the anchors
  // that tie the two sides together, because segment indexes themselves need not agree between the
  // sides.
  const auto same = [&](TFileSide S, std::int32_t Seg) { return map.GetSegDiff(S, mapRow, Seg, false) == diffNo; };
  const auto join = [&](TFileSide S, std::int32_t First, std::int32_t Last) {
    std::u16string joined;
    for (std::int32_t seg = std::max(First, 0); seg <= Last; ++seg) joined += map.GetSegStrW(S, mapRow, seg);
    return joined;
  };

  std::int32_t s = 0;
  // Past the end of the text SegFind reports the segment count, so one less is the last segment.
  // Example for the whole search: with segments A B C D E against A X C Y E and a position in D, s
  // is 3, f is 2 (C) and n is 2. The second unchanged segment on the other side is also C, and the
  // results are "CD" and "CY".
  if (!SegFind(Side, Pos, s)) --s;
  // The unchanged anchor at or before s, and how many unchanged segments
  // lead up to it.
  std::int32_t f = 0, n = 0;
  for (std::int32_t seg = 0; seg <= s && seg < count; ++seg)
    if (same(Side, seg)) {
      f = seg;
      ++n;
    }
  const std::int32_t length = static_cast<std::int32_t>(Text.size());
  // Limits the selection to the text: with 10 characters, column 8 and a Count of 5, c is 3 and
  // the last column looked up is 10. With c below 2 the selection can't reach into another
  // segment, so e stays at s and m at 0.
  const std::int32_t c = std::min(Count, length - Pos.Col + 1);
  std::int32_t e = s, m = 0;
  if (c >= 2) {
    TVtInteger2Pos last = Pos;
    last.Col = Pos.Col + c - 1;
    if (!SegFind(Side, last, e)) --e;
    for (std::int32_t seg = s + 1; seg <= e && seg < count; ++seg)
      if (same(Side, seg)) ++m;
  }
  // To the end of the changed run after e.
  std::int32_t next = e + 1;
  while (next < count && !same(Side, next)) ++next;
  e = next < count ? next - 1 : count - 1;

  // The other side from its n-th unchanged segment, past m more, to the
  // next unchanged one.
  std::int32_t i = 0;
  if (n > 0) {
    std::int32_t seen = 0;
    // Starts past the end so that, if the other side has fewer than n unchanged segments, i stays
    // at otherCount, j is cut back to the same value and Replacement comes out empty.
    i = otherCount;
    for (std::int32_t seg = 0; seg < otherCount; ++seg)
      if (same(other, seg) && ++seen == n) {
        i = seg;
        break;
      }
  }
  // Passes the m unchanged segments inside the selection, then the changed ones up to the next
  // anchor. In the A B C D E example, a selection from B into D has n = 1 and m = 1: j passes X
  // and C, then Y, and stops at E, giving "ABCD" and "AXCY".
  std::int32_t j = i + 1;
  for (std::int32_t left = m; j < otherCount && left > 0; ++j)
    if (same(other, j)) --left;
  while (j < otherCount && !same(other, j)) ++j;
  j = std::min(j, otherCount);

  Text = join(Side, f, e);
  Replacement = join(other, i, j - 1);
}

// ---------------------------------------------------------------------------
// Navigation

bool TTextSession::NextDiffSection(bool Forward, TFileSide Side, std::int32_t& Row, bool ConflictsOnly)
{
  std::int32_t row = Row;
  if (!Forward && row < 0) row = TextQueriesMaxInt;
  for (;;) {
    std::int32_t found = 0;
    bool ok = false;
    if (Side == fsOutput) {
      const TTextOutput* out = TextQueriesOutput(*this);
      if (!out || out->GetCount() == 0) return false;
      ok = Forward ? out->NextDiffItem(found, row, true) : out->PrevDiffItem(found, row, true);
    } else {
      const TTextFiltered* rows = TextQueriesFiltered(*this);
      if (!rows) return false;
      ok = Forward ? rows->NextDiffSection(found, row) : rows->PrevDiffSection(found, row);
    }
    if (!ok) return false;
    // With ConflictsOnly, a section of another kind becomes the new starting row and the search
    // goes on from there. Row is written only on success, so a failed search leaves the caller's
    // row as it was.
    if (!ConflictsOnly || GetSectionKind(Side, found) == sectConflict) {
      Row = found;
      return true;
    }
    row = found;
  }
}

bool TTextSession::NextDiffSectionExists(bool Forward, TFileSide Side, std::int32_t Row, bool ConflictsOnly)
{
  std::lock_guard lock(LockObject());
  // The two cached rows describe difference sections of any kind among the displayed rows, so
  // conflict searches and the output side do a real search instead.
  if (ConflictsOnly || Side == fsOutput) {
    std::int32_t row = Row;
    return NextDiffSection(Forward, Side, row, ConflictsOnly);
  }
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  if (!rows) return false;
  if (Forward) {
    // A negative cached value means it has yet to be worked out, which happens under the lock
    // taken above. After that the answer is a single comparison. With sections on rows 3 to 5 and
    // 10 to 12, the cached values are 10 and 5: from row 6 there is a section both ways, from row
    // 10 none forward, from row 4 none backward.
    if (MRULastSectionStart < 0) {
      std::int32_t i = 0;
      MRULastSectionStart = rows->PrevDiffSection(i, rows->Count()) ? i : 0;
    }
    return Row < MRULastSectionStart;
  }
  if (MRUFirstSectionStop < 0) {
    std::int32_t i = 0;
    MRUFirstSectionStop = rows->NextDiffSection(i, -1) ? rows->SectionStop(i) : TextQueriesMaxInt;
  }
  return MRUFirstSectionStop < Row;
}

TVtSet<TFileDiff> TTextSession::DiffWKinds(bool ReplacedOnly) const
{
  TVtSet<TFileDiff> kinds;
  if (ReplacedOnly) {
    // Without replacement rules, or in a merge, the set stays empty, and NextDiffW then gives up
    // before it searches.
    if (Verb() != verbMerge && GetRules().Replacements().Count() > 0) kinds.Include(diffReplaced);
  } else {
    kinds = {diffUnknown, diffInsig, diffReplaced, diffSig};
  }
  // Ignoring unimportant differences removes replaced ones as well, so ReplacedOnly then leaves an
  // empty set.
  if (State().InsigIgnored()) {
    kinds.Exclude(diffInsig);
    kinds.Exclude(diffReplaced);
  }
  return kinds;
}

bool TTextSession::NextDiffW(bool Forward, TFileSide Side, TVtInteger2Pos& Pos, bool ReplacedOnly) const
{
  const TVtSet<TFileDiff> kinds = DiffWKinds(ReplacedOnly);
  if (kinds.Empty()) return false;
  if (Side == fsOutput) {
    const TTextOutput* out = TextQueriesOutput(*this);
    if (!out || out->GetCount() == 0) return false;
    std::int32_t row = 0;
    bool ok = false;
    if (Forward)
      ok = out->NextDiffItem(row, Pos.Col == 0 ? Pos.Line - 1 : Pos.Line, false);
    else
      ok = out->PrevDiffItem(row, Pos.Col == TextQueriesMaxInt ? Pos.Line + 1 : Pos.Line, false);
    if (!ok) return false;
    // The output search gives no column, so a hit is placed at column 1 of its row.
    Pos.Init(row, 1);
    return true;
  }
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  if (!rows || !Supports(Side)) return false;
  std::int32_t row = Pos.Line, col = Pos.Col;
  const bool ok = Forward ? rows->NextDiffW(Side, row, col, kinds) : rows->PrevDiffW(Side, row, col, kinds);
  if (!ok) return false;
  Pos.Init(row, col);
  return true;
}

namespace {

// The next (previous) row from Row of Count rows that Holds answers true
// for; backward from a negative row starts at the end.
template <typename F>
bool TextQueriesNextRow(bool Forward, std::int32_t Count, std::int32_t& Row, F Holds)
{
  std::int32_t r = Row;
  if (Forward) {
    // Starts after Row, with any negative Row starting at 0. Row changes only when a row is found,
    // and a Count of 0 ends the search at once.
    for (r = std::max(r + 1, 0); r < Count; ++r)
      if (Holds(r)) break;
    if (r >= Count) return false;
  } else {
    if (r < 0 || r > Count) r = Count;
    for (--r; r >= 0; --r)
      if (Holds(r)) break;
    if (r < 0) return false;
  }
  Row = r;
  return true;
}

}  // namespace

bool TTextSession::NextEdit(bool Forward, TFileSide Side, std::int32_t& Row) const
{
  return TextQueriesNextRow(Forward, GetCount(Side), Row, [&](std::int32_t R) { return GetEdited(Side, R); });
}

bool TTextSession::NextExists(bool Forward, TFileSide Side, std::int32_t& Row) const
{
  // Steps over the rows where this side has no line.
  return TextQueriesNextRow(Forward, GetCount(Side), Row, [&](std::int32_t R) { return GetConIndex(Side, R) >= 0; });
}

bool TTextSession::NextTaken(bool Forward, TFileSide Side, std::int32_t& Row) const
{
  const TTextOutput* out = TextQueriesOutput(*this);
  const std::int32_t count = out ? out->GetCount() : 0;
  if (count == 0) return false;
  // The rows are output rows, and Side names the side whose lines the output has taken there, not
  // the side being walked.
  const auto taken = [&](std::int32_t R) { return out->GetIsTaken(R, Side); };
  std::int32_t r = Row;
  if (Forward) {
    // A run that holds the starting row is left first, so the search finds the next run. With rows
    // 2 to 3 and 6 to 8 taken, forward from 2 gives 6. Backward from 7 passes 6, 5 and 4, reaches
    // 3 and then goes on to 2, the run's first row. A negative row skips the leaving step, so a
    // run at row 0 is found.
    if (r < 0) {
      r = 0;
    } else {
      while (r < count && taken(r)) ++r;
    }
    while (r < count && !taken(r)) ++r;
    if (r >= count) return false;
  } else {
    if (r < 0 || r >= count) {
      r = count - 1;
    } else {
      while (r >= 0 && taken(r)) --r;
    }
    while (r >= 0 && !taken(r)) --r;
    if (r < 0) return false;
    while (r > 0 && taken(r - 1)) --r;
  }
  Row = r;
  return true;
}

// ---------------------------------------------------------------------------
// Ranges

bool TTextRangeHelper::IsValidEx(const TVtInteger2Range& Range, std::int32_t RowCount)
{
  const TVtInteger2Pos& s = Range.StartPos;
  const TVtInteger2Pos& e = Range.EndPos;
  if (s.Line < 0 || s.Col < 1) return false;
  // The end column is inclusive: equal columns on one line mean one character.
  if (e.Line == s.Line) return e.Line < RowCount && e.Col >= s.Col;
  if (e.Line < s.Line) return false;
  // Column 0 on a later line ends the range before that line's text, and only then may the line
  // equal RowCount. With 10 rows, a range from {3, 1} to {10, 0} is valid, and one to {10, 1} is
  // not.
  if (e.Col > 0) return e.Line < RowCount;
  return e.Col == 0 && e.Line <= RowCount;
}

// ---------------------------------------------------------------------------
// Text access through the displayed rows

namespace {

// A run of displayed rows First to Last that show consecutive map rows.
struct TTextQueriesRun {
  std::int32_t First, Last;
};

// The runs of the displayed rows of Range, in order.
std::vector<TTextQueriesRun> TextQueriesRuns(const TTextFiltered& Rows, const TVtInteger2Range& Range)
{
  std::vector<TTextQueriesRun> runs;
  // A valid range may end on line Count with column 0, so the last row is cut back to a real one.
  // Displayed rows 0 to 3 showing map rows 4, 5, 9 and 10 give the runs 0 to 1 and 2 to 3.
  const std::int32_t last = std::min(Range.EndPos.Line, Rows.Count() - 1);
  for (std::int32_t i = std::max(Range.StartPos.Line, 0); i <= last;) {
    std::int32_t j = i;
    while (j < last && Rows.GetItems(j + 1) == Rows.GetItems(j) + 1) ++j;
    runs.push_back({i, j});
    i = j + 1;
  }
  return runs;
}

// The map position after the end of a run's last map row: the start of the
// next map row, or past the last map row's text when there is none.
TVtInteger2Pos TextQueriesAfterRow(const TTextMap& Map, std::int32_t MapRow)
{
  // Column 0 of the next map row ends a range after the line break of this one.
  if (MapRow + 1 < Map.Count()) return {MapRow + 1, 0};
  return {MapRow, TextQueriesMaxInt};
}

}  // namespace

std::u16string TTextFiltered::FetchW(TFileInSide Side, const TVtInteger2Range& Range) const
{
  if (!TTextRangeHelper::IsValidEx(Range, Count())) return {};
  const TTextMap& map = GetMap();
  std::u16string text;
  for (const TTextQueriesRun& run : TextQueriesRuns(*this, Range)) {
    TVtInteger2Range piece;
    // The range's own columns apply only to its first and last row. A run that starts or ends
    // elsewhere was cut by hidden map rows, so it begins at column 1 and ends after its last row,
    // and the hidden text stays out.
    piece.StartPos = {GetItems(run.First), run.First == Range.StartPos.Line ? Range.StartPos.Col : 1};
    if (run.Last == Range.EndPos.Line)
      piece.EndPos = {GetItems(run.Last), Range.EndPos.Col};
    else
      piece.EndPos = TextQueriesAfterRow(map, GetItems(run.Last));
    text += map.FetchW(Side, piece);
  }
  return text;
}

bool TTextFiltered::DeleteW(TFileInSide Side, const TVtInteger2Range& Range)
{
  if (!TTextRangeHelper::IsValidEx(Range, Count())) return false;
  TTextMap& map = GetMap();
  if (!map.GetList(Side) || !Session().GetEditAllowed(Side)) return false;
  // The stretches first, while the map rows are as displayed; deleted from
  // the last, so the earlier ones keep their rows.
  std::vector<TVtInteger2Range> stretches;
  for (const TTextQueriesRun& run : TextQueriesRuns(*this, Range)) {
    // Rows where this side has no line are skipped, so the stretch starts on a real line; a run
    // made only of such rows is dropped.
    std::int32_t first = run.First;
    while (first <= run.Last && map.GetMissing(Side, GetItems(first))) ++first;
    if (first > run.Last) continue;
    TVtInteger2Range stretch;
    stretch.StartPos = {GetItems(first), first == Range.StartPos.Line ? Range.StartPos.Col : 1};
    if (run.Last == Range.EndPos.Line) {
      stretch.EndPos = {GetItems(run.Last), Range.EndPos.Col};
    } else {
      // This walk back needs no lower bound: first is known to be a row with a line, so it stops
      // there at the latest.
      std::int32_t last = run.Last;
      while (map.GetMissing(Side, GetItems(last))) --last;
      stretch.EndPos = TextQueriesAfterRow(map, GetItems(last));
    }
    // A range ending at column 0 of a row that starts its own run gives a stretch from column 1 to
    // column 0, which holds nothing to delete.
    if (stretch.EndPos.Line == stretch.StartPos.Line && stretch.EndPos.Col < stretch.StartPos.Col) continue;
    stretches.push_back(stretch);
  }
  // The group lives until the method returns, so the deletions of all stretches fall within it.
  TTextMapEditGroup group(Session().EditStack());
  bool done = true;
  // The DeleteW call stands before done in the condition on purpose: the other way round, one
  // failure would stop the remaining stretches from being deleted.
  for (auto it = stretches.rbegin(); it != stretches.rend(); ++it) done = map.DeleteW(Side, *it) && done;
  return done;
}

bool TTextFiltered::InsertW(TFileInSide Side, const TVtInteger2Pos& Pos, std::u16string_view Text,
                            TVtInteger2Pos* EndPos)
{
  if (Pos.Line < 0 || Pos.Line >= Count() || Pos.Col < 1) return false;
  TTextMap& map = GetMap();
  TVtInteger2Pos mapEnd;
  if (!map.InsertW(Side, {GetItems(Pos.Line), Pos.Col}, Text, &mapEnd)) return false;
  if (!EndPos) return true;
  std::int32_t row = 0;
  // The text may end in a map row that isn't displayed. Find then leaves the place where that row
  // would go: for place 5 the position becomes the end of row 4, and with 12 characters there that
  // is column 13. A row without a line gives column 1.
  if (Find(mapEnd.Line, row)) {
    EndPos->Init(row, mapEnd.Col);
  } else {
    // The end of the displayed row above the place it would take.
    row = std::max(row - 1, 0);
    const std::int32_t line = row < Count() ? map.GetConIndex(Side, GetItems(row)) : -1;
    const std::int32_t length = line >= 0 ? static_cast<std::int32_t>(map.GetStrW(Side, GetItems(row)).size()) : 0;
    EndPos->Init(row, 1 + length);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Edits

std::u16string TTextSession::FetchW(TFileSide Side, const TVtInteger2Range& Range) const
{
  // With no output the row count is 0, and IsValidEx accepts no range for 0 rows, so out can't be
  // null in the branch below.
  if (!Supports(Side) || !TTextRangeHelper::IsValidEx(Range, GetCount(Side))) return {};
  if (Side == fsOutput) {
    const TTextOutput* out = TextQueriesOutput(*this);
    TVtInteger2Range range = Range;
    if (range.EndPos.Col == 0) {
      // Ending at the start of the row after the output's last line: that
      // line has no break to take, so the range ends after its text.
      std::int32_t r = range.EndPos.Line - 1;
      while (r >= range.StartPos.Line && out->GetConIndex(r) < 0) --r;
      // Gap rows at the end have been stepped over, so r is the last row of the range with a line,
      // and this asks whether another line follows in the content. If none does, a 12-character
      // line ends the range at {r, 12}; an empty line ends it at {r, 0}, or gives an empty result
      // when it is the range's first row.
      if (r >= range.StartPos.Line && !GetCon(fsOutput)->GetList2().Exists(out->GetConIndex(r) + 1)) {
        const auto length = static_cast<std::int32_t>(GetStrW(fsOutput, r).size());
        if (length > 0)
          range.EndPos = {r, length};
        else if (r > range.StartPos.Line)
          range.EndPos = {r, 0};
        else
          return {};
      }
    }
    return out->FetchW(range);
  }
  const TTextFiltered* rows = TextQueriesFiltered(*this);
  return rows ? rows->FetchW(Side, Range) : std::u16string();
}

bool TTextSession::InsertW(TFileSide Side, TVtInteger2Pos& Pos, std::u16string_view Text)
{
  if (!Supports(Side) || !GetEditAllowed(Side)) return false;
  // The new position is collected in a local, so Pos moves only when the insertion succeeds.
  TVtInteger2Pos end = Pos;
  if (Side == fsOutput) {
    auto* out = dynamic_cast<TTextOutput*>(FOutput.get());
    if (!out || Pos.Line < 0 || Pos.Line >= out->GetCount() || Pos.Col < 1) return false;
    if (!out->InsertW(Pos, Text, &end)) return false;
    Pos = end;
    return true;
  }
  auto* rows = dynamic_cast<TTextFiltered*>(FFiltered.get());
  if (!rows || !rows->InsertW(Side, Pos, Text, &end)) return false;
  Pos = end;
  return true;
}

bool TTextSession::DeleteW(TFileSide Side, const TVtInteger2Range& Range)
{
  if (!Supports(Side) || !GetEditAllowed(Side)) return false;
  if (Side == fsOutput) {
    auto* out = dynamic_cast<TTextOutput*>(FOutput.get());
    return out && TTextRangeHelper::IsValidEx(Range, out->GetCount()) && out->DeleteW(Range);
  }
  auto* rows = dynamic_cast<TTextFiltered*>(FFiltered.get());
  return rows && rows->DeleteW(Side, Range);
}

bool TTextSession::CopyToSide(TFileSide FromSide, TFileSide ToSide, std::int32_t Row)
{
  if (!TextQueriesIsInput(FromSide) || !TextQueriesIsInput(ToSide) || FromSide == ToSide) return false;
  if (!Supports(FromSide) || !Supports(ToSide) || !GetEditAllowed(ToSide)) return false;
  // The sides are joined by the map row, so one index serves both source and target. A Row out of
  // range gives -1 and is refused before the map is touched.
  const std::int32_t mapRow = ToMapIndex(FromSide, Row);
  return mapRow >= 0 && FMap->CopyToSide(FromSide, ToSide, mapRow);
}

bool TTextSession::ModifyEndingStyle(TFileSide Side, TVtLineEndingStyle Style)
{
  if (!Supports(Side) || !GetEditAllowed(Side) || !VtIsValidLineEndingStyle(Style)) return false;
  if (Side == fsOutput) {
    auto* out = dynamic_cast<TTextOutput*>(FOutput.get());
    return out && out->ModifyEndingStyle(Style);
  }
  return FMap->ModifyEndingStyle(Side, Style);
}

bool TTextSession::ModifyIsConflict(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value)
{
  // Marks can be changed only once the comparison job has succeeded.
  if (JobStatus() != jcsSuccess) return false;
  TTextSessionUpdating updating(*this);
  const std::int32_t count = GetCount(Side);
  // Ranges include both ends and are cut to the existing rows: -3 to 99 over 10 rows becomes 0 to
  // 9. An empty list changes nothing and still returns true.
  for (const TVtIntegerRange& range : Ranges)
    for (std::int32_t row = std::max(range.Low, 0); row <= std::min(range.High, count - 1); ++row)
      FMap->ModifyIsConflict(ToMapIndex(Side, row), Value);
  return true;
}

bool TTextSession::ModifyIsIgnored(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value)
{
  if (JobStatus() != jcsSuccess) return false;
  {
    TTextSessionUpdating updating(*this);
    const std::int32_t count = GetCount(Side);
    for (const TVtIntegerRange& range : Ranges)
      for (std::int32_t row = std::max(range.Low, 0); row <= std::min(range.High, count - 1); ++row) {
        const std::int32_t mapRow = ToMapIndex(Side, row);
        // Only difference rows, or rows already in an ignored section, can be marked as ignored.
        // Clearing the mark has no such test and applies to every row in the ranges.
        if (Value) {
          const TTextSectionKind kind = FMap->GetSectionKind2(mapRow);
          if (kind != sectInsigIgnored && !TextSectIsDiff(kind)) continue;
        }
        FMap->ModifyIsIgnored(mapRow, Value);
      }
  }
  // The displayed rows are asked for again only after the loop and after the updating object has
  // gone out of scope: the loop itself turns rows into map rows through the present list.
  SetNeeds(needFilteredItems);
  return true;
}
