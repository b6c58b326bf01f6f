/*
 * Computes whitespace, line-ending and find/replace changes to a text session in background jobs,
 * and applies them to the view when the job completes. Execute works under the session lock and
 * only records results in job members; DoCompleted then edits the session or updates the view. The
 * row rules at the top are pure functions that describe at most one edit per row, with 1-based
 * columns, and the conversion jobs turn these into edits inside one undo group. The search jobs
 * share FindW, which resumes from a position the caller has advanced. The last job stands apart:
 * it runs the external patch tool and keeps its exit status and output.
 */
#include "ViewTextJobs.h"

#include "TextContent.h"
#include "TextFormat.h"
#include "TextSession.h"
#include "VtEvent.h"
#include "VtFileAPIRun.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

// Just tab and space count, so the row rules leave other Unicode spaces, such as U+00A0, alone.
bool IsBlank(char16_t C) { return C == u'\t' || C == u' '; }

// The cast is to a reference, so a session that is not a text session raises std::bad_cast instead
// of yielding null.
TTextSession& TextOf(TFileSession& Session) { return dynamic_cast<TTextSession&>(Session); }

// Runs Fn under the session lock, released on every way out.
template <typename F>
void UnderLock(TFileSession& Session, F&& Fn)
{
  Session.Lock();
  // Created only after Lock has returned, so an exception out of Fn, such as a cancel, still
  // unlocks.
  const auto unlock = VtOnScopeExit([&] { Session.Unlock(); });
  Fn();
}

// An undo group of the session's edit stack, closed on every way out.
class TTextJobGroup {
public:
  // The same Id opens and closes the group, which is why it is kept until the destructor.
  TTextJobGroup(TFileSession& Session, int Id) : FStack(Session.EditStack()), FId(Id) { FStack.BeginAdd(Id, {}); }
  ~TTextJobGroup() { FStack.EndAdd({}, FId); }
  TTextJobGroup(const TTextJobGroup&) = delete;
  TTextJobGroup& operator=(const TTextJobGroup&) = delete;

private:
  TVtEditStack& FStack;
  int FId;
};

}  // namespace

// ---------------------------------------------------------------------------
// Row rules

std::int32_t TextTrailingWSStart(std::u16string_view Text)
{
  // Gives the 1-based column of the first trailing blank, or 0 if there is none. "ab" followed by
  // two spaces gives 3; an empty row gives 0, and a row of blanks only gives 1, which
  // TextConvertSaveRow relies on.
  std::size_t end = Text.size();
  while (end > 0 && IsBlank(Text[end - 1])) --end;
  return end == Text.size() ? 0 : static_cast<std::int32_t>(end) + 1;
}

// Returns the leading blanks rewritten as tabs plus leftover spaces. Length receives the number of
// source characters they replace, not the width or the size of the result.
std::u16string TextLeadingWSTabbed(std::u16string_view Text, std::int32_t TabSize, std::int32_t& Length)
{
  const std::int32_t tabSize = std::max(1, TabSize);
  std::int64_t tabs = 0;
  std::int32_t spaces = 0;
  std::size_t i = 0;
  for (; i < Text.size() && IsBlank(Text[i]); ++i)
    if (Text[i] == u'\t') {
      ++tabs;
      // A tab swallows the spaces pending before it, as they never fill a whole tab stop. With a
      // tab size of 4, two spaces and a tab reach column 4, just like one tab, so the result is a
      // single tab.
      spaces = 0;
    } else if (++spaces == tabSize) {
      spaces = 0;
      ++tabs;
    }
  Length = static_cast<std::int32_t>(i);
  return std::u16string(static_cast<std::size_t>(tabs), u'\t') + std::u16string(static_cast<std::size_t>(spaces), u' ');
}

// Edit is written only when the result is true; a row that is already in the wanted form returns
// false and so adds nothing to the undo group or the count.
bool TextConvertRow(TTextViewConvertKind Kind, std::u16string_view Text, std::int32_t TabSize, TTextRowEdit& Edit)
{
  switch (Kind) {
  case ckTrimTrailWS: {
    const std::int32_t start = TextTrailingWSStart(Text);
    if (start == 0) return false;
    Edit = {start, static_cast<std::int32_t>(Text.size()) - start + 1, {}};
    return true;
  }
  case ckLeadSpaceToTab: {
    std::int32_t length = 0;
    std::u16string lead = TextLeadingWSTabbed(Text, TabSize, length);
    // Both sides of the comparison have to match in length as well as content, so a lead that
    // already is tabs plus fewer than TabSize spaces needs no edit.
    if (length == 0 || Text.substr(0, static_cast<std::size_t>(length)) == lead) return false;
    Edit = {1, length, std::move(lead)};
    return true;
  }
  // One edit spans the first tab to the last, and the text between them is copied through. "a",
  // tab, "b", tab, "c" with a tab size of 4 gives three spaces, "b" and three spaces in place of
  // columns 2 to 4.
  case ckTabToSpace: {
    const std::size_t first = Text.find(u'\t');
    if (first == std::u16string_view::npos) return false;
    const std::size_t last = Text.rfind(u'\t');
    const std::int64_t tabSize = std::max(1, TabSize);
    // No tab comes before the first one, so its index is also its 0-based display column. Columns
    // are counted in UTF-16 units.
    std::int64_t column = static_cast<std::int64_t>(first);
    std::u16string out;
    for (std::size_t i = first; i <= last; ++i)
      if (Text[i] == u'\t') {
        // Runs from 1 to tabSize: a tab already on a stop still advances a full tab, so it never
        // vanishes.
        const std::int64_t n = tabSize - column % tabSize;
        out.append(static_cast<std::size_t>(n), u' ');
        column += n;
      } else {
        out += Text[i];
        ++column;
      }
    Edit = {static_cast<std::int32_t>(first) + 1, static_cast<std::int32_t>(last - first + 1), std::move(out)};
    return true;
  }
  // The line-ending kinds land here; they are handled for the whole side and not row by row.
  default: return false;
  }
}

// Combines both save rules into a single edit, since two edits on one row would make the second
// one's columns depend on the first.
bool TextConvertSaveRow(std::u16string_view Text, bool Trim, bool Tidy, std::int32_t TabSize, TTextRowEdit& Edit)
{
  const std::int32_t size = static_cast<std::int32_t>(Text.size());
  const std::int32_t trail = Trim ? TextTrailingWSStart(Text) : 0;
  std::int32_t length = 0;
  std::u16string lead;
  // A row of whitespace only (trailing whitespace from the first character)
  // is only trimmed.
  if (Tidy && trail != 1) {
    lead = TextLeadingWSTabbed(Text, TabSize, length);
    // From here on, a length of 0 means the lead needs no change, whether it was absent or already
    // tidy.
    if (length > 0 && Text.substr(0, static_cast<std::size_t>(length)) == lead) length = 0;
  }
  if (trail == 0) {
    if (length == 0) return false;
    Edit = {1, length, std::move(lead)};
    return true;
  }
  // With both rules at work and a tab size of 4, four spaces, "ab" and two spaces have trail 7 and
  // length 4, so all 8 characters are replaced by a tab and the 2 kept ones.
  if (length == 0) {
    Edit = {trail, size - trail + 1, {}};
    return true;
  }
  // Both: the row from its first character to the end of the kept text.
  Edit = {1, size, lead + std::u16string(Text.substr(static_cast<std::size_t>(length),
                                                           static_cast<std::size_t>(trail - 1 - length)))};
  return true;
}

// Moves cursor column C along when M characters at H become N characters. With H=5, M=3 and N=1,
// column 10 becomes 8, and column 6, inside the match, becomes 5, the last replaced character. A
// cursor on H itself stays, except when a shortened match reached the end of the row: with N=0 and
// TextLen=7 it steps back to 4.
std::int32_t TextAdjustReplacedChar(std::int32_t C, std::int32_t H, std::int32_t M, std::int32_t N,
                                    std::int32_t TextLen)
{
  if (C < H || M == N) return C;
  if (C > H + M - 1) return C + N - M;
  if (C > H) return std::max(1, H + N - 1);
  if (H > 1 && N < M && H + M - 1 >= TextLen) return C - 1;
  return C;
}

// ---------------------------------------------------------------------------
// TTextJob

TTextJob::TTextJob(TJobContext* AContext, TTextView* AView)
    : TThreadJob(AContext), FView(AView), FSession(TextJobSession(AView)), FAlive(TextJobAlive(AView))
{
  // Pairs with the enable in DoCompleted, so the view stays disabled from construction until the
  // job has completed.
  TextJobDisable(FView);
}

void TTextJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  // The view may be gone by the time the job completes, so the flag is read before FView is used.
  if (*FAlive) TextJobEnable(FView);
}

// ---------------------------------------------------------------------------
// Conversions

TTextConvertBaseJob::TTextConvertBaseJob(TJobContext* AContext, TTextView* AView, TFileSide ASide)
    : TTextJob(AContext, AView), Side(ASide)
{
  if (const TTextFormat* format = TextOf(Session()).GetFormats(Side)) TabSize = std::max(1, format->TabSize());
}

// Visits the rows in ascending order and passes the view row, not the content line index. Rows
// with a negative content index have no line on this side and are skipped. Both callers hold the
// session lock around it.
void TTextConvertBaseJob::ForEachRow(
    const std::function<void(std::int32_t, const std::u16string&, TVtLineEnding)>& Visit)
{
  TTextSession& text = TextOf(Session());
  TTextContent* con = text.GetCon(Side);
  if (!con) return;
  if (Side == fsOutput) {
    const std::int32_t count = text.GetCount(fsOutput);
    for (std::int32_t row = 0; row < count; ++row) {
      // Asked on rows 0, 1024, 2048 and so on, which keeps the cost low while a long text can
      // still be cancelled.
      if ((row & 1023) == 0) CheckForCancel(this);
      if (text.GetConIndex(fsOutput, row) < 0) continue;
      Visit(row, text.GetStrW(fsOutput, row), text.GetLines(fsOutput, row)->Ending);
    }
    return;
  }
  TTextMap& map = text.GetMap();
  TTextConLineList& list = con->GetList2();
  const std::int32_t count = map.Count();
  for (std::int32_t row = 0; row < count; ++row) {
    if ((row & 1023) == 0) CheckForCancel(this);
    const std::int32_t line = map.GetConIndex(Side, row);
    if (line < 0) continue;
    Visit(row, list.GetStrW(line), list.GetItems(line)->Ending);
  }
}

bool TTextConvertBaseJob::HasStyle(TVtLineEndingStyle Style)
{
  TTextContent* con = TextOf(Session()).GetCon(Side);
  return con && con->GetList2().GetEndingStyle() == Style;
}

// Applies what Execute recorded. Each row has at most one edit and the edits stay within their
// rows, so no edit shifts the position of a later one.
void TTextConvertBaseJob::DoCompleted()
{
  TTextJob::DoCompleted();
  if (!Succeeded() || (Edits.empty() && EndingStyle == lesNone)) return;
  TTextSession& text = TextOf(Session());
  // A side that cannot be edited now gets no group at all.
  if (!text.GetEditAllowed(Side)) return;
  TTextMap& map = text.GetMap();
  {
    TTextJobGroup group(Session(), TextGrpConvert);
    Applied = true;
    for (const TTextConvertEdit& edit : Edits) {
      TVtInteger2Range range;
      // The range includes its last column: an edit at column 3 with a count of 2 deletes columns
      // 3 to 4.
      range.Init(edit.Pos.Line, edit.Pos.Col, edit.Pos.Line, edit.Pos.Col + edit.Count - 1);
      if (Side == fsOutput) {
        text.DeleteW(fsOutput, range);
        TVtInteger2Pos pos = edit.Pos;
        if (!edit.Text.empty()) text.InsertW(fsOutput, pos, edit.Text);
      } else {
        map.DeleteW(Side, range);
        if (!edit.Text.empty()) map.InsertW(Side, edit.Pos, edit.Text);
      }
    }
    // Done inside the same group, so undo treats the new endings and the whitespace edits as one
    // step.
    if (EndingStyle != lesNone) text.ModifyEndingStyle(Side, EndingStyle);
  }
}

TTextConvertJob::TTextConvertJob(TJobContext* AContext, TTextView* AView, TTextViewConvertKind AKind)
    : TTextConvertBaseJob(AContext, AView, TextJobCurSide(AView)), Kind(AKind)
{
  SetInfoString("TTextConvertJob");
}

void TTextConvertJob::Execute()
{
  UnderLock(Session(), [&] {
    // Relies on the enumerators from ckToWindows on being the last ones and in the order Windows,
    // Unix, Mac, because the difference indexes the styles table.
    if (Kind >= ckToWindows) {
      static constexpr TVtLineEndingStyle styles[] = {lesWindows, lesUnix, lesMac};
      const TVtLineEndingStyle style = styles[Kind - ckToWindows];
      if (HasStyle(style)) return;
      EndingStyle = style;
      const TVtLineEnding ending = LineStyleToEnding[style];
      ForEachRow([&](std::int32_t, const std::u16string&, TVtLineEnding E) {
        // Only counts rows for the message; the endings themselves are changed in one call by the
        // base DoCompleted. Rows without an ending and reader-made breaks are left out.
        if (E != ending && E != leNone && E != leFake) ++EndingCount;
      });
      return;
    }
    bool afterFake = false;
    ForEachRow([&](std::int32_t Row, const std::u16string& Text, TVtLineEnding E) {
      // A line the reader broke keeps its whitespace at the break, and its
      // continuation keeps its leading whitespace.
      const bool skip = (Kind == ckTrimTrailWS && E == leFake) || (Kind == ckLeadSpaceToTab && afterFake);
      // Updated for skipped rows too, or the continuation of a broken line would lose its
      // protection.
      afterFake = E == leFake;
      TTextRowEdit edit;
      if (!skip && TextConvertRow(Kind, Text, TabSize, edit))
        Edits.push_back({{Row, edit.First}, std::move(edit.Text), edit.Count});
    });
  });
}

void TTextConvertJob::DoCompleted()
{
  TTextConvertBaseJob::DoCompleted();
  if (Succeeded())
    TextJobShowInfo(View(), Format(VtLoadResString(STextConverted),
                                   {static_cast<std::int32_t>(Edits.size()) + EndingCount}));
}

TTextConvertSaveJob::TTextConvertSaveJob(TJobContext* AContext, TTextView* AView, TFileSide ASide,
                                         TVtLineEndingStyle AStyle)
    : TTextConvertBaseJob(AContext, AView, ASide)
{
  SetInfoString("TTextConvertSaveJob");
  // An invalid style becomes lesNone, which means the endings are left as they are.
  EndingStyle = VtIsValidLineEndingStyle(AStyle) ? AStyle : lesNone;
}

void TTextConvertSaveJob::Execute()
{
  UnderLock(Session(), [&] {
    // Cleared when the side already has the style, so that with no row edits DoCompleted opens no
    // undo group.
    if (EndingStyle != lesNone && HasStyle(EndingStyle)) EndingStyle = lesNone;
    // The output side gets no format, so neither whitespace rule applies to it and at most its
    // endings change.
    const TTextFormat* format = Side == fsOutput ? nullptr : TextOf(Session()).GetFormats(Side);
    const bool trim = format && format->TrimTrailingWS();
    const bool tidy = format && format->TidyLeadingWS();
    // Leaving here keeps EndingStyle, so a change of endings alone is still applied on completion.
    if (!trim && !tidy) return;
    bool afterFake = false;
    ForEachRow([&](std::int32_t Row, const std::u16string& Text, TVtLineEnding E) {
      const bool fake = E == leFake;
      TTextRowEdit edit;
      // A reader-made break blocks trimming on its own row and tidying on the next, so the blanks
      // around the break survive.
      if (TextConvertSaveRow(Text, trim && !fake, tidy && !afterFake, TabSize, edit))
        Edits.push_back({{Row, edit.First}, std::move(edit.Text), edit.Count});
      afterFake = fake;
    });
  });
}

// ---------------------------------------------------------------------------
// Search

TTextFindBaseJob::TTextFindBaseJob(TJobContext* AContext, TTextView* AView, TFileFind& AFind, bool ANext,
                                   bool AIncludeSel)
    : TTextJob(AContext, AView), Find(AFind), Details(TextJobCurDetails(AView)), Next(ANext),
      StartSide(TextJobCurSide(AView))
{
  // Line -1 marks that there is nothing to search; FindW returns 0 for it at once.
  Start.Init(-1, 0);
  if (TextOf(Session()).GetCount(StartSide) <= 0) return;
  const TTextJobEditorState editor = TextJobEditor(AView, StartSide, Details);
  // With a selection, forward including it and backward excluding it begin at SelLow; the other
  // two cases begin at SelNext.
  if (editor.HasSel)
    Start = Next == AIncludeSel ? editor.SelLow : editor.SelNext;
  else
    Start = editor.Cur;
  // FindW keeps the text up to and including Pos.Col when going back. A cursor at column 5
  // therefore searches columns 1 to 4.
  if (!Next) --Start.Col;
}

// Returns the match length and moves Side and Pos to the match, or returns 0 when the search ends.
// To go on, the caller has to move Pos.Col off the match and pass the same Wrapped again. Limit
// matters only on the start row after wrapping, and 0 turns it off. Sides of one row are searched
// before the next row.
std::int32_t TTextFindBaseJob::FindW(TFileSide& Side, TVtInteger2Pos& Pos, bool& Wrapped, std::int32_t Limit)
{
  TTextSession& text = TextOf(Session());
  if (Pos.Line < 0 || Pos.Line >= text.GetCount(Side)) return 0;
  // Stands for the last column of a row whose length is not known yet; it is resolved once the row
  // has been read.
  constexpr std::int32_t AtEnd = std::numeric_limits<std::int32_t>::max();
  bool passedEnd = false;
  for (;;) {
    CheckForCancel(this);
    std::u16string s = text.GetStrW(Side, Pos.Line);
    const std::int32_t size = static_cast<std::int32_t>(s.size());
    if (Pos.Col == AtEnd) Pos.Col = size;
    std::int32_t offset = 0;
    const bool startRow = Side == StartSide && Pos.Line == Start.Line;
    // Going back, the text after the start character is cut: a match never
    // runs into the one found before it on the row.
    if (!Next) s.resize(static_cast<std::size_t>(std::clamp(Pos.Col, 0, size)));
    // Back on the start row, only the part not yet covered is left. With Limit 5, going forward
    // keeps columns 1 to 4. Going back on a row of 12 drops columns 1 to 5 and moves Pos.Col from
    // 12 to 7; a match at index 2 is then reported as column 7 through offset.
    if (startRow && Wrapped && Limit >= 1) {
      const std::int32_t kept = static_cast<std::int32_t>(s.size());
      if (Next) {
        s.resize(static_cast<std::size_t>(std::clamp(Limit - 1, 0, kept)));
      } else {
        offset = std::min(Limit, kept);
        s.erase(0, static_cast<std::size_t>(offset));
        Pos.Col -= offset;
      }
    }
    const std::int32_t cut = static_cast<std::int32_t>(s.size());
    bool found = false;
    // Skips a row with nothing left to search, such as an empty one or one whose start column lies
    // past the cut.
    if (Next ? Pos.Col <= cut : Pos.Col >= 1) {
      Find.SetInputStrW(s);
      Find.SetInputStrWIndex(std::clamp(Pos.Col, 1, std::max(1, cut)));
      found = Find.Match(Next);
    }
    if (found) {
      Pos.Col = Find.GetMatchStrWIndex() + offset;
      return Find.GetMatchStrWLen();
    }
    // Tested only after the search, so the remainder of the start row gets its turn before the
    // circle closes.
    if (Wrapped && startRow) return 0;
    // Works on a copy, so Side changes only when there is a further side on this row.
    if (TFileSide side = Side; Find.SideNext(side, Next)) {
      Side = side;
      Pos.Col = Next ? 1 : AtEnd;
      continue;
    }
    const std::int32_t count = text.GetCount(Side);
    Pos.Line += Next ? 1 : -1;
    if (Pos.Line >= count || Pos.Line < 0) {
      // A second pass past the end ends the search (a start side that is
      // not searched is never reached again).
      if (!Find.Wrap || passedEnd || Wrapped) return 0;
      passedEnd = true;
      Wrapped = true;
      Pos.Line = Next ? 0 : count - 1;
    }
    const std::optional<TFileSide> first = Find.SideFirst(Next);
    if (!first || count <= 0) return 0;
    Side = *first;
    Pos.Col = Next ? 1 : AtEnd;
  }
}

void TTextFindJob::Execute()
{
  UnderLock(Session(), [&] {
    TFileSide side = StartSide;
    TVtInteger2Pos pos = Start;
    bool wrapped = false;
    HitSide = StartSide;
    // With Limit 0 a wrapped search covers the whole start row again, so a sole match that is
    // already selected can be found once more.
    if (const std::int32_t len = FindW(side, pos, wrapped, 0); len > 0) {
      HitLen = len;
      HitPos = pos;
      HitSide = side;
      Wrapped = wrapped;
    }
  });
}

void TTextFindJob::DoCompleted()
{
  TTextJob::DoCompleted();
  if (!Succeeded()) return;
  TextJobSetFindSuccess(View(), HitLen > 0);
  if (HitLen > 0) {
    TextJobSelectHit(View(), HitSide, Details, HitPos, HitLen);
    if (Wrapped) TextJobShowNone(View(), {}, Next, true);
    return;
  }
  TextJobCollapseSel(View(), StartSide, Details, Next);
  if (!TextJobFindBarShowing(View()))
    TextJobShowNone(View(), Format(VtLoadResString(STextNotFound), {Find.GetFindStr()}), Next, false);
}

TTextReplacePromptJob::TTextReplacePromptJob(TJobContext* AContext, TTextView* AView, TFileFind& AFind, bool ANext,
                                             bool AIncludeSel, bool AAll)
    : TTextFindJob(AContext, AView, AFind, ANext, AIncludeSel), All(AAll)
{
}

void TTextReplacePromptJob::DoCompleted()
{
  TTextFindJob::DoCompleted();
  // Packs two flags into one number: 2 for forward and 1 for all, so forward with all gives 3.
  if (Succeeded() && HitLen > 0) TextJobQueueReplacePrompt(View(), (Next ? 2 : 0) + (All ? 1 : 0));
}

void TTextFindAllJob::Execute()
{
  UnderLock(Session(), [&] {
    TFileSide side = StartSide;
    TVtInteger2Pos pos = Start;
    bool wrapped = false;
    std::int32_t firstRow = -1;
    while (FindW(side, pos, wrapped, 0) > 0) {
      // After wrapping, reaching the row of the first hit means the circle is complete.
      if (wrapped && pos.Line == firstRow) break;
      Rows.push_back(pos.Line);
      if (firstRow < 0) firstRow = pos.Line;
      // The rest of this side's row is not searched again; its next side is.
      pos.Col = Next ? std::numeric_limits<std::int32_t>::max() - 1 : 0;
    }
  });
}

void TTextFindAllJob::DoCompleted()
{
  TTextJob::DoCompleted();
  if (!Succeeded()) return;
  if (Rows.empty()) {
    TextJobShowNone(View(), Format(VtLoadResString(STextNotFound), {Find.GetFindStr()}), Next, false);
    return;
  }
  TextJobSelectRows(View(), StartSide, Rows);
  TextJobShowInfo(View(), Format(VtLoadResString(STextSelectedOccurrences), {static_cast<std::int32_t>(Rows.size())}));
}

TTextReplaceAllJob::TTextReplaceAllJob(TJobContext* AContext, TTextView* AView, TFileFind& AFind, bool ANext,
                                       bool AFromStart)
    : TTextFindBaseJob(AContext, AView, AFind, ANext, true)
{
  // A negative line has to stay, as it marks an empty side.
  if (AFromStart && Start.Line >= 0) {
    Next = true;
    Start.Init(0, 1);
  }
}

void TTextReplaceAllJob::Execute()
{
  UnderLock(Session(), [&] {
    TFileSide side = StartSide;
    TVtInteger2Pos pos = Start;
    bool wrapped = false;
    std::int32_t limit = 0;
    for (std::int32_t len; (len = FindW(side, pos, wrapped, limit)) > 0;) {
      // Remembers where the first hit lies on the start row so the wrapped pass cannot record it
      // twice. If going forward hits column 4 first, limit is 4 and the wrapped pass sees columns
      // 1 to 3. Going back, the limit is the hit's last column.
      if (Hits.empty() && !wrapped && side == StartSide && pos.Line == Start.Line)
        limit = Next ? pos.Col : pos.Col + len - 1;
      // The replacement is taken now, while Find still holds this match. Positions refer to the
      // unedited text, because nothing is changed until DoCompleted.
      Hits.push_back({pos, side, Find.MatchReplacedW(), len});
      pos.Col = Next ? pos.Col + len : pos.Col - 1;
    }
  });
}

void TTextReplaceAllJob::DoCompleted()
{
  TTextJob::DoCompleted();
  if (!Succeeded()) return;
  if (Hits.empty()) {
    TextJobShowNone(View(), Format(VtLoadResString(STextNotFound), {Find.GetFindStr()}), true, false);
    return;
  }
  TTextSession& text = TextOf(Session());
  // All or nothing: one hit on a side that cannot be edited stops the replacement before the first
  // change.
  for (const THit& hit : Hits)
    if (!text.GetEditAllowed(hit.Side)) return;
  const TTextJobEditorState editor = TextJobEditor(View(), StartSide, Details);
  TVtInteger2Pos cursor = editor.Cur;
  std::vector<std::size_t> order(Hits.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts indexes by side, row and column and leaves Hits in the order found. The loop below runs
  // through them backwards, so columns still to come stay valid: with hits at 2 and 6, replacing
  // the one at 6 first leaves 2 where it was.
  std::sort(order.begin(), order.end(), [&](std::size_t A, std::size_t B) {
    const THit& a = Hits[A];
    const THit& b = Hits[B];
    if (a.Side != b.Side) return a.Side < b.Side;
    if (a.Pos.Line != b.Pos.Line) return a.Pos.Line < b.Pos.Line;
    return a.Pos.Col < b.Pos.Col;
  });
  {
    TTextJobGroup group(Session(), TextGrpReplace);
    TextJobCollapseSel(View(), StartSide, Details, true);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      const THit& hit = Hits[*it];
      // Read before the deletion, as the cursor rule needs the row's length with this match still
      // in it.
      const std::int32_t size = static_cast<std::int32_t>(text.GetStrW(hit.Side, hit.Pos.Line).size());
      if (hit.Side == StartSide && hit.Pos.Line == cursor.Line)
        cursor.Col = TextAdjustReplacedChar(cursor.Col, hit.Pos.Col, hit.Len, static_cast<std::int32_t>(hit.Text.size()),
                                            size);
      TVtInteger2Range range;
      range.Init(hit.Pos.Line, hit.Pos.Col, hit.Pos.Line, hit.Pos.Col + hit.Len - 1);
      text.DeleteW(hit.Side, range);
      TVtInteger2Pos pos = hit.Pos;
      if (!hit.Text.empty()) text.InsertW(hit.Side, pos, hit.Text);
    }
  }
  if (cursor.Col != editor.Cur.Col) TextJobMoveCursor(View(), StartSide, Details, cursor);
  TextJobShowInfo(View(), Format(VtLoadResString(STextReplacedOccurrences), {static_cast<std::int32_t>(Hits.size())}));
}

// ---------------------------------------------------------------------------
// Apply Patch

TTextPatchCmdJob::TTextPatchCmdJob(TJobContext* AContext)
    : TExternalCmdJob(AContext), FCancelled(std::make_unique<TVtEvent>())
{
  SetInfoString("TTextPatchCmdJob");
}

// Defined here, where VtEvent.h is included, because destroying a unique_ptr needs the complete
// type.
TTextPatchCmdJob::~TTextPatchCmdJob() = default;

// With File, patch is told which file to change and takes the patch as its second operand. Without
// it, the patch is read through -i and its own headers name the files, with -p0 keeping their
// paths whole. --batch stops the tool from asking questions.
void TTextPatchCmdJob::Init(const std::string& Patch, const std::string& Dir, const std::string& File)
{
  Argv = {"patch", "-p0", "-s", "--batch"};
  if (!File.empty()) {
    Argv.push_back(File);
    Argv.push_back(Patch);
  } else {
    Argv.push_back("-i");
    Argv.push_back(Patch);
  }
  WorkingDir = Dir;
}

void TTextPatchCmdJob::Cancel()
{
  TThreadJob::Cancel();
  // Signals the event handed to the console run, so a cancel also reaches a job that is waiting
  // for the tool.
  FCancelled->SetEvent();
}

void TTextPatchCmdJob::Execute()
{
  CheckForCancel(this);
  TMemoryStream output;
  TVtConsoleRunOptions options;
  options.WorkDir = WorkingDir;
  // One stream for both: the tool's messages in the order it wrote them.
  options.StdOut = &output;
  options.StdErr = &output;
  options.CancelEvent = FCancelled.get();
  std::string message;
  try {
    ExitStatus = VtRunConsoleArgv(Argv, options).ShellStatus();
  } catch (const EVtConsoleError& E) {
    // Checked first so that a cancelled run ends as a cancelled job and not as a tool failure.
    if (E.Cancelled()) throw EJobCancelled();
    // A failing exit code is a result to report, so it is stored; other errors, where there is no
    // exit status to keep, go on to the caller.
    if (E.Kind != TVtConsoleErrorKind::ceExitCode) throw;
    ExitStatus = static_cast<std::int32_t>(E.ExitCode);
    message = E.Message();
  }
  Output.assign(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
  // The error text fills in only when the tool wrote nothing itself.
  if (Output.empty()) Output = message;
}
