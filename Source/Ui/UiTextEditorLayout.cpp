// The text editor's line layout: the width of every position, the wrapped
// rows and the coloured fragments of every row of one line. Pure
// computation on the line plus data calls under the lock; nothing is drawn.
#include "UiTextEditor.h"

#include "UiDrawSegs.h"
#include "UiText.h"

#include "VtCodePage.h"
#include "VtScopeGuard.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int BytesOf(std::u16string_view Text, TVtCodePage CodePage)
{
  return static_cast<int>(VtStrWToBytes(Text, CodePage).size());
}

std::u16string EndingText(TVtLineEnding Ending)
{
  const std::string_view s = SLineEnding[Ending];
  return std::u16string(s.begin(), s.end());
}

// Each byte of Text in the code page as two upper-case hexadecimal digits
// and a space.
std::u16string HexText(std::u16string_view Text, TVtCodePage CodePage)
{
  static constexpr char16_t digits[] = u"0123456789ABCDEF";
  std::u16string result;
  for (const std::uint8_t b : VtStrWToBytes(Text, CodePage)) {
    result += digits[b >> 4];
    result += digits[b & 15];
    result += u' ';
  }
  return result;
}

// Runs of one character class: tabs one each, spaces, control characters
// and all others.
enum TCharClass { ccTab, ccSpace, ccCtrl, ccText };

// The last position of a run from X whose following positions are all in
// segment S (X itself when X + 1 is in none): a run never crosses a segment's end.
int SegRunLast(const TVtTextSegList& Segs, int S, int X)
{
  return Segs.Matches(S, X + 1) ? Segs.Starts[S + 1] - 1 : X;
}

// The last position from X on whose membership in R is still In.
int RangeRunLast(const TVtIntegerRange& R, int X, bool In)
{
  // An empty range, or one that lies behind X, sets no bound, hence INT_MAX. For a range of 5 to
  // 8, X = 6 inside gives 8 and X = 2 outside gives 4.
  if (In) return R.High;
  return R.Low > X && R.Low <= R.High ? R.Low - 1 : INT_MAX;
}

TCharClass ClassOf(char16_t C)
{
  // The tab has to be tested before the control characters, as its code is below 32 too.
  if (C == u'\t') return ccTab;
  if (C == u' ') return ccSpace;
  if (C < 32) return ccCtrl;
  return ccText;
}

}  // namespace

// The segment starts of a line; a line the descendant gives no segments (and
// the trailing gap line, which is not asked about) is one segment.
static TVtTextSegList SegListOf(TUiTextEditor& Editor, int Line, int Count)
{
  TVtTextSegList segs;
  if (Line >= 0 && Line < Editor.LineCount())
    segs.Starts = Editor.Locked([&] { return Editor.GetSegStrWIndexArray(Line); });
  // Starts has one entry more than there are segments, the last being the end. One segment
  // therefore needs two entries, and an empty line gives {1, 1}.
  if (segs.Count() == 0) segs.Starts = {1, std::max(1, Count)};
  return segs;
}

// The font style set here also decides the measured widths: UpdateWidths asks for it with Selected
// and the current-line flag false. A style that depended on either would be drawn wider or
// narrower than the width stored for it.
void TUiTextEditor::GetSegColors(int, int, TUiTextSegPart Part, bool, bool Selected, TColor& Back, TColor& Fore,
                                 TFontStyles& Style)
{
  if (Selected) {
    const bool focused = Focused();
    Back = focused ? clHighlight : clInactiveCaption;
    Fore = focused ? clHighlightText : clInactiveCaptionText;
  } else {
    Back = FBody->Color();
    Fore = Part == spWS ? clGray : FBody->Font().Color();
  }
  Style = FBody->Font().Style();
}

// Stores one width per position, position x at index x - 1, with the line end last. Characters
// count as bytes in hexadecimal, as equal columns when aligned, and are measured in runs
// otherwise. UpdateRows and UpdateFrags rely on these numbers, so they need them first.
void TUiTextEditor::UpdateWidths(TUiTextWidthList& Widths, int Line, const TVtLineW& Text)
{
  Widths.MissingVals.clear();
  Widths.Vals.clear();
  FBody->InitCanvasFont();
  TCanvas& canvas = FBody->Canvas();
  const bool realLine = Line >= 0 && Line < FLineCount;
  if (GetAlignDetails()) {
    // The column becomes as wide as the widest character of the line's aligned text, but no
    // narrower than the average. FHorzWidth belongs to the whole editor, so measuring one line can
    // change the columns of the ruler.
    float w = UiAveCharWidthEx(canvas, false);
    if (realLine)
      for (const char16_t c : Locked([&] { return GetAlignStrW(Line); })) {
        if (c < 32 && c != u'\t')
          w = UiCtrlCharWidthEx(canvas, w);
        else
          w = std::max(w, static_cast<float>(UiGetTextExtentPointW(canvas, QString(QChar(c)), 1).cx));
      }
    if (w != FHorzWidth) {
      FHorzWidth = w;
      FRuler->Invalidate();
    }
  }
  const int count = Text.GetCount();
  if (count == 0) return;
  const std::u16string& text = Text.Text;
  TVtTextSegList segs;
  std::vector<std::int32_t> alignCounts;
  TVtCodePage codePage = CP_DEFAULT;
  if (GetHexDetails()) {
    codePage = GetCodePage();
  } else {
    segs = SegListOf(*this, Line, count);
    if (GetAlignDetails()) alignCounts = Locked([&] { return GetSegAlignCountArray(Line); });
  }
  std::vector<float>& vals = Widths.Vals;
  vals.assign(count, 0.0f);
  double total = 0;  // summed in double: single precision loses whole characters on long lines
  const double hw = FHorzWidth;
  if (GetHexDetails()) {
    for (int x = 1; x < count; ++x) {
      const char16_t c = text[x - 1];
      int bytes;
      // A surrogate pair is encoded as one character. In UTF-8 its first half gets 4 columns and
      // the second 0. The test x < count - 1 keeps text[x] off the line end.
      if (QChar::isHighSurrogate(c) && x < count - 1 && QChar::isLowSurrogate(text[x])) {
        bytes = BytesOf(std::u16string_view(text).substr(x - 1, 2), codePage);
      } else if (QChar::isLowSurrogate(c) && x > 1 && QChar::isHighSurrogate(text[x - 2])) {
        bytes = 0;  // the pair's bytes went to its first half
      } else {
        bytes = BytesOf(std::u16string_view(text).substr(x - 1, 1), codePage);
      }
      vals[x - 1] = static_cast<float>(bytes * hw);
    }
  } else if (GetAlignDetails()) {
    // Index k holds the blank after position k and index 0 the blank before the first character,
    // hence the extra entry.
    Widths.MissingVals.assign(text.size() + 1, 0.0f);
    int p = 1;
    for (int i = 0; i < segs.Count(); ++i) {
      const int e = segs.Starts[i + 1];
      if (i < static_cast<int>(alignCounts.size())) {
        // The blank that fills a segment up to its aligned length goes after its last position.
        // For a segment with p = 1, e = 4 and a count of 5, missing is 5 - 3 = 2, so index 3 gets
        // two columns.
        const int missing = alignCounts[i] - (e - p);
        if (missing > 0 && e - 1 >= 0 && e - 1 < static_cast<int>(Widths.MissingVals.size()))
          Widths.MissingVals[e - 1] = static_cast<float>(missing * hw);
      }
      p = e;
    }
    for (int x = 1; x < count; ++x) vals[x - 1] = FHorzWidth;
  } else {
    const auto restore = VtOnScopeExit([this] { FBody->InitCanvasFont(); });
    // The lower bound of 1 keeps the division below from being by zero when FTabSize is 0.
    const double tabWidth = std::max(1, FTabSize) * hw;
    std::vector<float> extents;
    int x = 1;
    while (x < count) {
      const char16_t c = text[x - 1];
      if (c <= 32) {
        double w;
        if (c == u'\t') {
          // A tab reaches to the next stop. With stops every 64 and total at 20 it is 44 wide. At
          // 60 only 4 are left, less than a column of 8, so it takes 68 and ends at the stop
          // after.
          w = (std::floor(total / tabWidth) + 1) * tabWidth - total;
          if (w < hw - 1) w += tabWidth;
        } else if (c == u' ') {
          w = hw;
        } else {
          w = UiCtrlCharWidthEx(canvas, FHorzWidth);
        }
        vals[x - 1] = static_cast<float>(w);
        total += w;
        ++x;
        continue;
      }
      const int s = segs.IndexOf(x);
      int end = x;
      // Positions count from 1 and the string from 0, so text[end] is the character at position
      // end + 1.
      const int limit = std::min(count - 1, SegRunLast(segs, s, x));
      while (end + 1 <= limit && text[end] > 32) ++end;
      const int n = end - x + 1;
      TColor back = clNone;
      TColor fore = clNone;
      TFontStyles style;
      Locked([&] { GetSegColors(Line, s, spNonWS, false, false, back, fore, style); });
      canvas.Font().SetStyle(style);
      const QString run = QString::fromUtf16(text.data() + x - 1, n);
      extents.assign(n, 0.0f);
      int fit = 0;
      TSize size;
      UiGetTextExtentExPointW(canvas, run, n, INT_MAX, fit, extents, size);
      float prev = 0;
      // The extents are running totals, so each width is the difference to the one before: 7, 15,
      // 20 gives 7, 8, 5. Characters beyond fit keep their 0.
      for (int k = 0; k < fit; ++k) {
        const float w = extents[k] - prev;
        prev = extents[k];
        vals[x - 1 + k] = w;
        total += w;
      }
      x = end + 1;
    }
  }
  // The line end is one column wide, or nothing without an ending. In hexadecimal it is as wide as
  // its bytes, two columns for CR LF in a single-byte code page.
  float endWidth = Text.Ending == leNone ? 0.0f : FHorzWidth;
  if (GetHexDetails() && Text.Ending != leFake)
    endWidth = static_cast<float>(BytesOf(EndingText(Text.Ending), codePage) * hw);
  vals[count - 1] = endWidth;
}

// Fills each row with as many positions as the body's width takes. Starts receives only the rows
// after the first, so it stays empty for a line that fits. The line end's width counts too and can
// force one more row.
void TUiTextEditor::UpdateRows(TUiTextRowList& Rows, int, const TVtLineW& Text, const TUiTextWidthList& Widths)
{
  Rows.Starts.clear();
  const int count = Text.GetCount();
  if (!FWrap || count == 0) return;
  const std::u16string& text = Text.Text;
  const auto isSpace = [&](int P) { return P >= 1 && P < count && VtIsSpaceCharW(text[P - 1]); };
  const double width = FBody->Width();
  int x = 1;
  int row = -1;
  while (x <= count) {
    if (row >= 0) Rows.Starts.push_back(x);
    ++row;
    const int start = x;
    double avail = width;
    for (;;) {
      avail -= Widths.GetVals(x);
      if (avail < 0) break;
      if (++x > count) break;
    }
    if (avail >= 0) break;
    // A position wider than the whole body gets a row to itself; otherwise x would not advance and
    // the loop would not end.
    if (x == start) {
      x = start + 1;
      continue;
    }
    int b = x - 1;
    bool wordRule = true;
    if (isSpace(b)) {
      if (x < count && !isSpace(x)) {
        wordRule = false;  // the break falls after the spaces
      } else {
        // More spaces or the line end follow, so the search goes back over the spaces to the word
        // before them. A row of nothing but spaces is cut at x.
        b -= 1;
        VtDecW(b, text, VtIsSpaceCharW, true, start);
        if (b < start) wordRule = false;
      }
    }
    if (wordRule) {
      // The word at b moves to the next row as a whole. In "one two three" with room for 10
      // positions, b is 10, w stops at the space at 8 and the next row starts at 9.
      int w = b - 1;
      VtDecW(w, text, VtIsSpaceCharW, false, start);
      if (w >= start) x = w + 1;  // else a word longer than the row breaks where it overflows
    }
  }
}

void TUiTextEditor::UpdateFrags(TUiTextLine& LineRec, int Line, const TVtLineW& Text, const TUiTextWidthList& Widths,
                                const TUiTextRowList& Rows, int MaxRowCount)
{
  const TVtCodePage codePage = GetHexDetails() ? GetCodePage() : CP_DEFAULT;
  const bool curLine = FCurPos.Line == Line;
  const int count = Text.GetCount();
  const std::u16string& text = Text.Text;
  const int length = static_cast<int>(text.size());
  const TVtTextSegList segs = SegListOf(*this, Line, count);
  const TVtIntegerRange sel = FSel.GetStrWRange(Line);
  // A High of MaxStrWIndex means the selection runs on past the line end, which is then shown as
  // selected too.
  const bool selThroughEnd = sel.Exists() && sel.High == MaxStrWIndex;
  const int rowCount = FWrap ? Rows.GetCount() : 1;
  LineRec.Frags.assign(std::max(MaxRowCount, rowCount), {});
  TVtIntegerRange marked;
  if (FMarked.Exists() && FMarked.Pos.Line == Line && FMarked.Len > 0)
    marked.Init(FMarked.Pos.Col, FMarked.Pos.Col + FMarked.Len - 1);

  const auto add = [&](TUiTextFragDynArray& Row, int Seg, TUiTextSegPart Part, bool Selected, bool IsMarked,
                       std::u16string RunText, double Width) {
    TUiTextFrag f;
    Locked([&] { GetSegColors(Line, Seg, Part, curLine, Selected, f.Color, f.FontColor, f.FontStyle); });
    f.BrushStyle = Part == spMissing ? bsBDiagonal : bsSolid;
    // Callers pass plain characters, the ending's included; the digits are made only here. The
    // width comes from the measured values, not from this text.
    f.Text = GetHexDetails() ? HexText(RunText, codePage) : std::move(RunText);
    f.Marked = IsMarked;
    f.Width = static_cast<float>(Width);
    Row.push_back(std::move(f));
  };

  for (int r = 0; r < rowCount; ++r) {
    TUiTextFragDynArray& row = LineRec.Frags[r];
    const int lo = FWrap ? Rows.GetStrWIndex(r) : 1;
    const int hi = r + 1 < rowCount ? Rows.GetStrWIndex(r + 1) - 1 : length;
    if (r == 0 && Widths.GetMissingVals(0) > 0)
      add(row, 0, spMissing, sel.Exists() && sel.Low == 1, false, {}, Widths.GetMissingVals(0));
    int x = lo;
    while (x <= hi) {
      const TCharClass cls = ClassOf(text[x - 1]);
      const int s = segs.IndexOf(x);
      const bool isSel = sel.Contains(x);
      const bool isMarked = marked.Contains(x);
      int end = x;
      // A tab stands alone because its width depends on where it starts. Other runs end where the
      // character class, segment, selection or mark changes, so one set of colours and flags holds
      // for the whole fragment.
      if (cls != ccTab) {
        const int limit = std::min({hi, SegRunLast(segs, s, x), RangeRunLast(sel, x, isSel),
                                    RangeRunLast(marked, x, isMarked)});
        while (end + 1 <= limit && ClassOf(text[end]) == cls) ++end;
      }
      const TUiTextSegPart part = cls == ccTab || cls == ccSpace ? spWS : spNonWS;
      double width = 0;
      double missing = 0;
      for (int k = x; k <= end; ++k) width += Widths.GetVals(k);
      if (!Widths.MissingVals.empty())
        for (int k = x; k <= end; ++k) missing += Widths.GetMissingVals(k);
      std::u16string runText;
      if (part == spNonWS || GetHexDetails() || FShowWS) runText = text.substr(x - 1, end - x + 1);
      // Start is set only for fragments that show the line's own characters. This must be decided
      // before add takes runText away.
      const bool own = !runText.empty() && !GetHexDetails();
      add(row, s, part, isSel, isMarked, std::move(runText), width);
      if (own) row.back().Start = x;
      if (missing > 0) add(row, s, spMissing, isSel, isMarked, {}, missing);
      x = end + 1;
    }
    if (r + 1 < rowCount) continue;
    // The line-end mark on this side's last row.
    const int endSeg = segs.Count();
    // Without a real ending there is nothing to show but half a column of selection. Otherwise the
    // mark is the ending's bytes, its glyph when FShowWS is on, or an empty half-width piece that
    // a details editor leaves out.
    if (Text.Ending == leNone || Text.Ending == leFake) {
      if (selThroughEnd) add(row, endSeg, spWS, true, false, {}, FHorzWidth / 2);
    } else {
      const float w = Widths.GetVals(count);
      if (GetHexDetails())
        add(row, endSeg, spWS, selThroughEnd, false, EndingText(Text.Ending), w);
      else if (FShowWS)
        add(row, endSeg, spWS, selThroughEnd, false, std::u16string(1, UiLineEndingGlyph[Text.Ending]), w);
      else if (!FDetails)
        add(row, endSeg, spWS, selThroughEnd, false, {}, w / 2);
    }
  }
  // Extra rows that another side needs show the selection running through.
  if (selThroughEnd && MaxRowCount > rowCount) {
    TUiTextFragDynArray extra;
    add(extra, segs.Count(), spWS, true, false, {}, FHorzWidth / 2);
    for (int r = rowCount; r < MaxRowCount; ++r) LineRec.Frags[r] = extra;
  }
}
