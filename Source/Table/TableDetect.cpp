/*
 * Guesses how a table's text is laid out and measures how wide its columns must be drawn. The
 * format detector fills its sample once; the fixed-width pass then leaves its widths in Fmt, and
 * the delimiter pass reads them to decide whether it may give up, so the two must run in that
 * order. The header-row detector works on split rows instead, comparing the value kinds of the
 * first row with those below it. The widths detector needs its preparation step before any rows
 * are measured, because that settles which cells can be measured as plain text. Its default
 * measure comes from a process-wide pointer that may be replaced at run time.
 */
#include "TableDetect.h"

#include "TableVal.h"
#include "VtLineParse.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <climits>
#include <cstddef>
#include <map>
#include <set>

// ---------------------------------------------------------------------------
// TTableFmtDetector

namespace {

// UTF-16 units of a UTF-8 text: one per byte that starts a character, two
// for a four-byte one.
std::int64_t TableDetectUtf16Units(std::string_view Text)
{
  std::int64_t units = 0;
  for (const char c : Text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

bool TableDetectIsBreak(char C) { return C == '\r' || C == '\n'; }

}  // namespace

TTableFmtDetector::TTableFmtDetector(TStream& Stream, TVtCodePage CodePage)
{
  {
    // The inner block ends the parser's life before the stream is rewound below.
    TVtLineParser parser(Stream);
    parser.CodePage = CodePage;
    // A longer line comes in pieces, so one long line never reads further.
    parser.CharPerLine = SampleLimit;
    std::int64_t units = 0;
    TVtLine line;
    // The limit is tested before a line is read, so the last line or piece taken may carry the
    // sample past it.
    while (units < SampleLimit) {
      parser.NextLine(line);
      if (line.GetIsEmpty()) break;
      const std::string_view ending = SLineEnding[line.Ending];
      Sample += line.Text;
      Sample += ending;
      units += TableDetectUtf16Units(line.Text) + static_cast<std::int64_t>(ending.size());
      if (line.Ending == leNone) break;
    }
  }
  Stream.SetPosition(0);
}

void TTableFmtDetector::Calc()
{
  CalcFxd();
  CalcDlm();
}

void TTableFmtDetector::CalcFxd()
{
  // Each early return below leaves the widths empty, which CalcDlm takes as "not fixed-width".
  Fmt.Widths.clear();
  // The text after the last break may be a line cut short by the sample limit, and its length
  // would spoil the comparison.
  const std::size_t last = Sample.find_last_of("\r\n");
  if (last == std::string::npos) return;
  // The lines of the cut sample: CR LF is one break.
  std::vector<std::string_view> lines;
  // The cut ends in a break, so the scan for a line's end needs no bounds check and there is at
  // least one line for front().
  const std::string_view cut(Sample.data(), last + 1);
  std::size_t pos = 0;
  while (pos < cut.size()) {
    std::size_t end = pos;
    while (!TableDetectIsBreak(cut[end])) ++end;
    lines.push_back(cut.substr(pos, end - pos));
    pos = end + 1;
    if (cut[end] == '\r' && pos < cut.size() && cut[pos] == '\n') ++pos;
  }
  const std::size_t length = lines.front().size();
  if (length == 0) return;
  for (const std::string_view line : lines)
    if (line.size() != length) return;

  std::vector<std::int32_t> spaces(length, 0);
  for (const std::string_view line : lines)
    for (std::size_t i = 0; i < length; ++i)
      if (line[i] == ' ') ++spaces[i];
  // Integer division rounds down: 10 lines need 7 spaces in a column. A single line gives 0, so
  // each column passes and the result is one width of the full length.
  const auto threshold = static_cast<std::int32_t>(lines.size() * 3 / 4);
  const auto mostlySpace = [&](std::size_t i) { return spaces[i] >= threshold; };

  TVtIntegerDynArray widths;
  std::size_t prev = 0;
  std::size_t p = 0;
  // Each pass skips leading spaces, then text, then ends the column inside the gap that follows.
  // For "ab  12" over "cd  34" the space counts are 0 0 2 2 0 0 and the threshold is 1: the gap is
  // 2 to 3, the boundary 4, and the widths become {4, 2}. A gap running to the line's end starts
  // no new column.
  while (prev < length) {
    while (p < length && mostlySpace(p)) ++p;
    while (p < length && !mostlySpace(p)) ++p;
    std::size_t boundary = length;
    if (p < length) {
      // On equal counts the later position wins, so the whole gap stays with the column on its
      // left.
      std::size_t best = p;
      std::size_t q = p;
      for (; q < length && mostlySpace(q); ++q)
        if (spaces[q] >= spaces[best]) best = q;
      if (q < length) boundary = best + 1;
    }
    widths.push_back(static_cast<int>(boundary - prev));
    prev = p = boundary;
  }
  Fmt.Widths = std::move(widths);
}

void TTableFmtDetector::CalcDlm()
{
  // 1. The qualifier.
  const auto singles = std::count(Sample.begin(), Sample.end(), '\'');
  const auto doubles = std::count(Sample.begin(), Sample.end(), '"');
  // A tie goes to the single quote; a sample with neither character gets the double quote.
  const char qualifier = singles > 0 && singles >= doubles ? '\'' : '"';

  // 2. Rows, broken at CR and LF outside qualified text; the text after the
  // last break is no row.
  std::vector<std::string_view> rows;
  {
    bool inside = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < Sample.size(); ++i) {
      const char c = Sample[i];
      // A doubled qualifier flips the state twice and so changes nothing. One that is never closed
      // keeps the rest of the sample from forming rows.
      if (c == qualifier) inside = !inside;
      if (inside || !TableDetectIsBreak(c)) continue;
      rows.emplace_back(Sample.data() + start, i - start);
      const char next = i + 1 < Sample.size() ? Sample[i + 1] : 0;
      // CR LF and LF CR each count as one break, while two equal break characters leave an empty
      // row between them.
      if (TableDetectIsBreak(next) && next != c) ++i;
      start = i + 1;
    }
  }

  // 3. The rows examined.
  std::size_t first = 0;
  // Leading rows are passed over when enough others remain, so headings weigh less: 4 of 20 or
  // more, 1 of 5 to 19, none below that.
  if (rows.size() >= 20) first = 4;
  else if (rows.size() >= 5) first = 1;
  const std::size_t count = std::min<std::size_t>(rows.size() - first, RowLimit);

  // 4, 5. Per candidate: the average count and the variety of counts.
  constexpr std::size_t candidates = std::size(TableDelimiterCandidates);
  // Maps a byte to its candidate index, -1 for the rest. The casts to unsigned keep bytes from
  // 0x80 up from becoming negative indexes.
  std::array<int, 256> candidateOf{};
  candidateOf.fill(-1);
  for (std::size_t c = 0; c < candidates; ++c) candidateOf[static_cast<unsigned char>(TableDelimiterCandidates[c])] = static_cast<int>(c);
  std::array<std::int64_t, candidates> totals{};
  std::array<std::map<std::int32_t, std::int32_t>, candidates> rowsByCount;
  for (std::size_t r = first; r < first + count; ++r) {
    std::array<std::int32_t, candidates> counts{};
    bool inside = false;
    for (const char c : rows[r]) {
      if (c == qualifier) inside = !inside;
      else if (!inside && candidateOf[static_cast<unsigned char>(c)] >= 0) ++counts[static_cast<std::size_t>(candidateOf[static_cast<unsigned char>(c)])];
    }
    for (std::size_t c = 0; c < candidates; ++c) {
      totals[c] += counts[c];
      // Rows without the delimiter are left out of the variety, though they still lower the
      // average. Counts above 200 share one entry.
      if (counts[c] > 0) ++rowsByCount[c][std::min(counts[c], 200)];
    }
  }
  std::array<double, candidates> average{};
  std::array<int, candidates> variety{};
  for (std::size_t c = 0; c < candidates; ++c) {
    average[c] = count == 0 ? 0.0 : static_cast<double>(totals[c]) / static_cast<double>(count);
    // Only counts seen in two or more rows add to the variety: rows with 3, 3, 3, 2 and 5
    // delimiters give 1.
    for (const auto& [value, rowsWith] : rowsByCount[c])
      if (rowsWith >= 2) ++variety[c];
  }

  // 6. The choice.
  int chosen = -1;
  // Among candidates with steady counts the highest average wins; the strict comparison leaves a
  // tie to the earlier candidate.
  for (std::size_t c = 0; c < candidates; ++c)
    if (variety[c] < 3 && average[c] > 0 && (chosen < 0 || average[c] > average[static_cast<std::size_t>(chosen)])) chosen = static_cast<int>(c);
  // Reached when each candidate that occurs at all has a variety of 3 or more; the least varied
  // one averaging about one per row is taken.
  if (chosen < 0) {
    for (std::size_t c = 0; c < candidates; ++c)
      if (average[c] > 0.99 && (chosen < 0 || variety[c] < variety[static_cast<std::size_t>(chosen)])) chosen = static_cast<int>(c);
  }
  // Without a delimiter the widths from CalcFxd stand; without widths either, as for an empty
  // sample, the comma is the default.
  if (chosen < 0 && !Fmt.Widths.empty()) return;
  if (chosen < 0) chosen = 0;

  // 7. A delimiter wins over widths.
  Fmt.Clear();
  Fmt.Delimiters.Add(static_cast<char16_t>(TableDelimiterCandidates[chosen]));
  Fmt.Quote = static_cast<char16_t>(qualifier);
}

// ---------------------------------------------------------------------------
// TTableHasColNamesDetector

void TTableHasColNamesDetector::Calc()
{
  Result = false;
  if (Lines.size() < 2) return;
  const auto kindOf = [&](const std::string& Text) {
    TTableVal value;
    value.Init(Text);
    value.Detect(Rgn);
    return value.Kind;
  };
  // The kinds found in each column below the first row; empty cells add none.
  std::vector<std::set<TTableValKind>> kinds;
  for (std::size_t r = 1; r < Lines.size(); ++r) {
    const std::vector<std::string> cells = Parser.CellsOf(Lines[r]);
    if (cells.size() > kinds.size()) kinds.resize(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
      if (!cells[c].empty()) kinds[c].insert(kindOf(cells[c]));
  }
  const std::vector<std::string> names = Parser.CellsOf(Lines.front());
  int forNames = 0;
  int forData = 0;
  for (std::size_t c = 0; c < std::min(names.size(), kinds.size()); ++c) {
    if (names[c].empty()) continue;
    const TTableValKind kind = kindOf(names[c]);
    const std::set<TTableValKind>& below = kinds[c];
    // Text over text casts no vote. With "Name;Qty" over "a;1" and "b;2", only the second column
    // votes, for names, provided 1 and 2 detect as another kind than text.
    if (kind == valStr) {
      if (std::any_of(below.begin(), below.end(), [](TTableValKind k) { return k != valStr; })) ++forNames;
    } else if (below.size() == 1 && *below.begin() == kind) {
      ++forData;
    }
  }
  // A tie, including no votes at all, means no header.
  Result = forNames > forData;
}

// ---------------------------------------------------------------------------
// Measures

int TTableTextMeasure::TextWidth(int /*FontDef*/, std::string_view Text) const
{
  std::int64_t chars = 0;
  for (const char c : Text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  return static_cast<int>(std::min<std::int64_t>(chars * FixedAdvance, std::int64_t{INT_MAX}));
}

int TTableTextMeasure::SegmentsWidth(int /*FontDef*/, const TTableTextSegDynArray& Segs, bool /*ShowWhiteSpace*/) const
{
  // The column runs on across segments, so a tab depends on the text before it: "ab", tab, "c"
  // goes 2, 8, 9 and measures 63.
  std::int64_t column = 0;
  for (const TTableTextSeg& seg : Segs) {
    for (const char c : seg.Text) {
      if (c == '\t') column = (column / TabColumns + 1) * TabColumns;
      else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
  }
  return static_cast<int>(std::min<std::int64_t>(column * FixedAdvance, std::int64_t{INT_MAX}));
}

const TTableTextMeasure& TableDefaultTextMeasure()
{
  static const TTableTextMeasure measure;
  return measure;
}

namespace {
// Not owned: an installed measure must outlive its use.
std::atomic<const TTableTextMeasure*> InstalledTextMeasure{nullptr};
}  // namespace

const TTableTextMeasure& TableTextMeasure()
{
  // Acquire pairs with the release store, so a thread that sees the pointer also sees the finished
  // object behind it.
  const TTableTextMeasure* measure = InstalledTextMeasure.load(std::memory_order_acquire);
  return measure ? *measure : TableDefaultTextMeasure();
}

void TableInstallTextMeasure(const TTableTextMeasure* Measure)
{
  InstalledTextMeasure.store(Measure, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// TTableColWidthsDetector

TTableColWidthsDetector::TTableColWidthsDetector(ITableColWidthsSource& ASource, std::vector<int> ACols,
                                                 const TTableTextMeasure& AMeasure)
    : Cols(std::move(ACols)), Widths(Cols.size(), 0), FSource(ASource), FMeasure(AMeasure)
{
}

void TTableColWidthsDetector::Add(int Count)
{
  for (int i = 0; i < Count; ++i) {
    // The new index is the length before the push. Columns added after CalcPrep have no header
    // width yet.
    Cols.push_back(static_cast<int>(Cols.size()));
    Widths.push_back(0);
  }
}

void TTableColWidthsDetector::CalcPrep()
{
  FSource.Lock();
  const auto unlock = VtOnScopeExit([&] { FSource.Unlock(); });
  const int extra = FSource.HeaderExtraWidth();
  for (std::size_t i = 0; i < Cols.size(); ++i) {
    const int width = FMeasure.TextWidth(TableFontHeader, FSource.HeaderName(Cols[i])) + TableColWidthPadding + extra;
    Widths[i] = std::max(Widths[i], width);
  }
  FShowWhiteSpace = FSource.ShowWhiteSpace();
  FPlain[cdNone] = true;
  // Cells with an important difference are measured plainly only if their own style is plain and
  // unimportant differences are ignored or plain too.
  if (!FSource.IgnoreUnimportant() && !FSource.UnimportantStyleIsPlain()) {
    FPlain[cdUnimportant] = FPlain[cdImportant] = false;
  } else {
    FPlain[cdUnimportant] = true;
    FPlain[cdImportant] = FSource.ImportantStyleIsPlain();
  }
}

int TTableColWidthsDetector::MeasureValue(int Row, int Col, const std::string& Value, TTableCellDiff Diff)
{
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would otherwise pass as
  // control characters.
  const bool styledChars = std::any_of(Value.begin(), Value.end(), [&](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || (b == ' ' && FShowWhiteSpace);
  });
  if (FPlain[Diff] && !styledChars) return FMeasure.TextWidth(TableFontBody, Value);
  return FMeasure.SegmentsWidth(TableFontBody, FSource.Segments(Row, Col, Value, Diff), FShowWhiteSpace);
}

void TTableColWidthsDetector::Calc(int First, int Last)
{
  std::string value, other;
  for (int row = First; row <= Last; ++row) {
    // Locking row by row lets other threads in between rows.
    FSource.Lock();
    const auto unlock = VtOnScopeExit([&] { FSource.Unlock(); });
    for (std::size_t i = 0; i < Cols.size(); ++i) {
      TTableCellDiff diff = cdNone;
      // The strings are reused, so text from the previous cell must not linger.
      value.clear();
      other.clear();
      if (!FSource.Cell(row, Cols[i], diff, value, other)) continue;
      int width = MeasureValue(row, Cols[i], value, diff);
      // The column must fit both sides: with the fixed measure, plain texts of 3 and 6 characters
      // give 21 and 42, hence 42 + 12 = 54.
      if (diff != cdNone) width = std::max(width, MeasureValue(row, Cols[i], other, diff));
      Widths[i] = std::max(Widths[i], width + TableColWidthPadding);
    }
  }
}
