// The text editor's editing commands: copy, the deletes, the inserts, indent
// and unindent, each confirmed by the descendant and run as one undo group.
#include "UiTextEditor.h"

#include "UnixUtils.h"
#include "VtClipbrd.h"
#include "VtUtf8.h"

#include <algorithm>
#include <memory>
#include <utility>

// Carries out the editor's changing commands as undoable edits. A Cmd function that changes text
// hands a closure to ConfirmEdit, which runs it once the answer is yes; the Do function behind it
// fits caret and selection to the text, works out what goes and what comes, and applies it with
// DeleteW and InsertW. Deletes and inserts do so inside Edited, while the indent opens and closes
// its own group with BeginEdit and EndEdit. Lines count from 0, characters from 1 in UTF-16 units,
// and a range includes its last character. The ids chosen for the groups are those captioned here.
std::string UiTextGrpCaption(int Id)
{
  // Ids -2 and -1 read entries 0 and 1. DoDelete starts from -2 and DoInsert from -1, and both
  // keep it when the kind has no caption of its own.
  if (Id >= -2 && Id <= -1) return VtLoadResString(STextGenericGrp[Id + 2]);
  // These ids count from 1, so the 4 of a cut reads entry 3. Id 0 gets the empty string.
  if (Id >= 1 && Id <= 10) return VtLoadResString(STextGrp[Id - 1]);
  return {};
}

namespace {

constexpr bool IsHighSurrogate(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
constexpr bool IsLowSurrogate(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// One character back, over both halves of a surrogate pair.
bool CharPrev(TUiTextEnum& E)
{
  if (!E.CharWPrev()) return false;
  const std::u16string& text = E.GetLineW().Text;
  const int k = E.Pos.Col;
  // Character k is text[k - 1]. With a pair at characters 3 and 4 and a start at 5, the first step
  // lands on 4, the low half, and the second on 3.
  if (k > 1 && k <= static_cast<int>(text.size()) && IsLowSurrogate(text[k - 1]) && IsHighSurrogate(text[k - 2]))
    E.CharWPrev();
  return true;
}

// One character forward, over both halves of a surrogate pair.
bool CharNext(TUiTextEnum& E)
{
  // Taken before the step, because the test below is about the character being passed, not the one
  // reached.
  const int k = E.Pos.Col;
  if (!E.CharWNext()) return false;
  const std::u16string& text = E.GetLineW().Text;
  if (k < static_cast<int>(text.size()) && IsHighSurrogate(text[k - 1]) && IsLowSurrogate(text[k])) E.CharWNext();
  return true;
}

bool HasBreak(TUiTextEnum& E) { return E.GetLineW().Ending != leNone; }

// The range from A to the character before B (B's character 1 ends the
// range through the break of the line before).
TVtInteger2Range RangeBefore(TVtInteger2Pos A, TVtInteger2Pos B)
{
  TVtInteger2Range r;
  r.StartPos = A;
  r.EndPos = {B.Line, B.Col - 1};
  return r;
}

// The position of the first non-blank character of Text (past the text
// when there is none).
int NonWSIndex(const std::u16string& Text)
{
  int k = 1;
  VtIncW(k, Text, VtIsWSCharW, true, MaxStrWIndex);
  return k;
}

// Line feeds for CR LF and for a lone CR.
std::u16string ToLineFeeds(const std::u16string& Text)
{
  std::u16string result;
  result.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != u'\r') {
      result += Text[i];
    } else {
      result += u'\n';
      // Skips the line feed of a CR LF, so the pair yields one break: "a\r\n\rb" becomes "a\n\nb".
      if (i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
    }
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Frame

void TUiTextEditor::ConfirmEdit(std::function<void()> Proc)
{
  if (GetHexDetails()) {
    MessageBeep(0);
    return;
  }
  // The command lives as long as the owner may still answer.
  auto command = std::make_shared<std::function<void()>>(std::move(Proc));
  ConfirmEditEx([this, command, alive = FAlive.Watch()](bool Confirmed) {
    // The order matters: Destroying() reads the object, so the watch must first show that it still
    // exists.
    if (!*alive || Destroying()) return;
    if (!Confirmed) {
      MessageBeep(0);
      return;
    }
    (*command)();
  });
}

void TUiTextEditor::BeginEdit(int Id)
{
  GetEditStack().BeginAdd(Id, [this] { return PosCreate(); });
}

void TUiTextEditor::EndEdit(int Changed)
{
  // Aligned details depend on the text, so after a change the layout is invalidated and the
  // desired x is taken again from the caret. This precedes EndAdd, whose callback records the
  // closing position.
  if (Changed != 0 && GetAlignDetails() && FLineCount > 0) {
    InvalidateAll();
    TUiTextEnum e;
    e.Init(this);
    e.SetPos(FCurPos, FCurRow);
    FDesiredX = e.GetDocX();
    if (ResetHorzCount()) Notify({needHorzCount});
    UpdateCaret();
  }
  GetEditStack().EndAdd([this] { return PosCreate(); }, Changed);
}

// The answer to ConfirmEdit may come after the text has changed, so the Do functions call this
// before reading any position. Afterwards caret and anchor lie on existing lines, at character 1
// or higher.
void TUiTextEditor::ClampToText()
{
  if (FLineCount == 0) return;
  const int last = FLineCount - 1;
  const auto clamp = [&](TVtInteger2Pos P) {
    P.Line = std::clamp(P.Line, 0, last);
    // The inner max keeps the upper bound from falling below 1, which std::clamp requires.
    P.Col = std::clamp(P.Col, 1, std::max(1, LockLineW(P.Line).GetCount()));
    return P;
  };
  const TVtInteger2Pos cur = clamp(FCurPos);
  if (cur != FCurPos) SetCurPos(cur, -1);
  FAnchorPos = clamp(FAnchorPos);
  if (!FSel.GetExists()) return;
  if (FSel.GetHigh() > last) FSel.Lines.SetRange(FLineCount, FSel.GetHigh(), false);
  if (!FSel.GetExists()) {
    FSel.CharBounds = {1, 0};
    return;
  }
  // The last selected character: at most the line break, or the last
  // character of a line without one.
  const auto lastChar = [&](int Line) {
    const TVtLineW text = LockLineW(Line);
    return static_cast<int>(text.Text.size()) + (text.Ending != leNone ? 1 : 0);
  };
  TVtIntegerRange& b = FSel.CharBounds;
  b.Low = std::clamp(b.Low, 1, std::max(1, LockLineW(FSel.GetLow()).GetCount()));
  if (b.High > 0) b.High = std::max(1, std::min(b.High, lastChar(FSel.GetHigh())));
  // On a single line the clamped bounds can cross, which means nothing selected is left.
  if (FSel.GetLow() == FSel.GetHigh() && b.High > 0 && b.High < b.Low) FSel.Clear();
}

// ---------------------------------------------------------------------------
// Commands

void TUiTextEditor::CmdCopy()
{
  if (FSel.GetStrExists()) VtSetClipboardText(FSel.GetStr());
}

void TUiTextEditor::CmdDelete(TUiTextDeleteKind Kind)
{
  // Checked here so that an empty text raises no question, and again in DoDelete because the lines
  // may be gone by the time of the answer.
  if (FLineCount == 0) return;
  ConfirmEdit([this, Kind] { DoDelete(Kind); });
}

void TUiTextEditor::CmdInsert(TUiTextInsertKind Kind, const std::u16string& Text)
{
  if (FLineCount == 0) return;
  // Text is captured by value, since the caller's string may not outlive a late answer.
  ConfirmEdit([this, Kind, Text] { DoInsert(Kind, Text); });
}

void TUiTextEditor::CmdIndent(TUiTextIndentKind Kind)
{
  if (FLineCount == 0) return;
  ConfirmEdit([this, Kind] { DoIndent(Kind); });
}

// ---------------------------------------------------------------------------
// Delete

void TUiTextEditor::DoDelete(TUiTextDeleteKind Kind)
{
  if (FLineCount == 0) return;
  ClampToText();
  const bool sel = FSel.GetExists();
  // A selection takes precedence over the kind asked for. Only a cut stays distinct, for its
  // clipboard copy and its caption.
  if (sel && Kind != dkCut) Kind = dkSel;
  int id = -2;
  switch (Kind) {
    case dkCut: id = 4; break;
    case dkLine: id = 1; break;
    case dkLineBegin: id = 2; break;
    case dkLineEnd: id = 3; break;
    default: break;
  }
  TUiTextEnum e1;
  e1.Init(this);
  e1.SetPosW(sel ? FSel.GetLowW() : FCurPos);
  TUiTextEnum e2;
  e2.Init(this);
  // Both start at the same place; backward kinds move e1, forward kinds move e2, and the text
  // between them is deleted.
  e2.SetPosW(e1.Pos);
  TVtInteger2Pos caret = e1.Pos;
  bool caretIsE1 = true;
  TVtInteger2RangeDynArray ranges;
  std::u16string insert;

  // Backspace at a line start: to the end of the real line above (the
  // filler lines between go with its break); false on the first line.
  const auto toLineAbove = [&]() {
    if (e1.Pos.Line == 0) return false;
    const bool filler = e1.GetLineW().GetIsEmpty();
    e1.LinePrev();
    if (!filler)
      while (e1.Pos.Line > 0 && e1.GetLineW().GetIsEmpty()) e1.LinePrev();
    e1.LineEnd();
    // Without a break there is nothing to remove. Id 0 keeps the range list empty below, so the
    // command only moves the caret.
    if (!HasBreak(e1)) id = 0;
    return true;
  };
  // Forward delete at a line end: over the break; false on the last line
  // without one.
  const auto toLineBelow = [&]() {
    if (HasBreak(e2)) {
      e2.SetPosW(e2.Pos.Line + 1, 1);
      return true;
    }
    if (e2.Pos.Line + 1 >= FLineCount) return false;
    e2.SetPosW(e2.Pos.Line + 1, 1);
    id = 0;
    // Nothing is deleted here either, and it is e2 that moved, so the caret must follow it.
    caretIsE1 = false;
    return true;
  };

  switch (Kind) {
    case dkCut:
    case dkSel:
      ranges = FSel.GetRangesW();
      if (ranges.empty())
        id = 0;
      else if (Kind == dkCut)
        VtSetClipboardText(FSel.GetStr());
      break;
    case dkLeft: {
      const int c = e1.Pos.Col;
      if (c > 1) {
        TUiTextEnum w;
        w.Init(this);
        w.SetPosW(e1.Pos);
        w.NonWSBegin();
        // Unindents only when the caret stands right at the end of the leading blanks; elsewhere
        // one character goes.
        if (FAutoUnindent && w.Pos.Col == c) {
          const int column = e1.GetColIndex();
          int target = 0;
          // Looks upward for the nearest line indented less than this one. From column 8, with
          // lines above at 8 and then 4, the target is 4; if none is found it stays 0.
          for (int line = e1.Pos.Line - 1; line >= 0; --line) {
            const TVtLineW text = LockLineW(line);
            if (text.GetIsEmpty()) continue;  // filler: no text of this side
            w.SetPosW(line, NonWSIndex(text.Text));
            const int t = w.GetColIndex();
            if (t < column) {
              target = t;
              break;
            }
          }
          e1.SetColIndex2(target + 1);
          e1.CharWPrev();
          // A tab may reach across the target and is deleted whole, so spaces make up the rest:
          // with e1 at column 0 and a target of 4, four are inserted.
          insert.assign(std::max(0, target - e1.GetColIndex()), u' ');
        } else {
          CharPrev(e1);
        }
      } else if (!toLineAbove()) {
        return;
      }
      break;
    }
    case dkRight:
      if (e2.Pos.Col < e2.GetLineW().GetCount())
        CharNext(e2);
      else if (!toLineBelow())
        return;
      break;
    case dkLine:
      if (e1.GetLineW().GetIsEmpty()) return;
      e1.SetStrWIndex(1);
      if (e2.Pos.Line + 1 < FLineCount) {
        // Ending at character 1 of the next line takes this line's break along. The last line has
        // no next one, so only its text goes.
        e2.SetPosW(e2.Pos.Line + 1, 1);
        caretIsE1 = false;
      } else {
        e2.LineEnd();
      }
      break;
    case dkLineBegin:
      if (!e1.LineBegin()) return;
      break;
    case dkLineEnd:
      if (!e2.LineEnd()) return;
      break;
    case dkWord:
      if (e1.GetLineW().Text.empty()) return;
      e1.WordBegin(false);
      e2.WordEnd(false);
      break;
    case dkWordBegin:
      if (!e1.WordPrev() && !toLineAbove()) return;
      break;
    case dkWordEnd:
      if (!e2.WordNext() && !toLineBelow()) return;
      break;
  }
  if (ranges.empty() && id != 0) {
    // An empty span returns before Edited is called, so no undo group is made for it.
    if (!(e1.Pos < e2.Pos)) return;
    ranges.push_back(RangeBefore(e1.Pos, e2.Pos));
  }
  caret = caretIsE1 ? e1.Pos : e2.Pos;
  Edited(id, [&] {
    CmdMoveToPosW(caret, {});
    // Last range first, so that a deletion does not shift the ranges still to come.
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) DeleteW(*r);
    if (!insert.empty()) {
      TVtInteger2Pos p = e1.Pos;
      InsertW(p, insert);
      CmdMoveToPosW(p, {});
    }
    return id;
  });
}

// ---------------------------------------------------------------------------
// Insert

void TUiTextEditor::DoInsert(TUiTextInsertKind Kind, std::u16string Text)
{
  if (FLineCount == 0) return;
  ClampToText();
  switch (Kind) {
    case ikLineAfter:
    case ikLineBefore:
    case ikLineBreak: Text = u"\n"; break;
    case ikPaste:
      // The contract of InsertW is line feeds, whatever the clipboard's
      // source wrote.
      Text = ToLineFeeds(VtUtf8ToUtf16(VtGetClipboardText()));
      if (Text.empty()) return;
      break;
    default: break;
  }
  const bool sel = FSel.GetExists();
  TUiTextEnum e;
  e.Init(this);
  // The line kinds work from the caret and leave selected text in place; the others start where
  // the selection begins, as they replace it.
  e.SetPosW(Kind == ikLineAfter || Kind == ikLineBefore || !sel ? FCurPos : FSel.GetLowW());
  if (Kind == ikCharW && Text == u"\t" && FTabAsSpaces) {
    const int tab = std::max(1, FTabSize);
    // Fills up to the next tab stop: with a tab size of 4, column 6 gives two spaces and column 4
    // gives four.
    Text.assign(tab - e.GetColIndex() % tab, u' ');
  }
  TVtInteger2RangeDynArray ranges;
  if (Kind == ikLineAfter) {
    e.SetStrWIndex(std::max(1, e.GetLineW().GetCount()));
  } else if (Kind == ikLineBefore) {
    e.SetStrWIndex(1);
  } else if (FSel.GetStrExists()) {
    ranges = FSel.GetRangesW();
  } else if ((Kind == ikCharW || Kind == ikStrW) && FOverwriting && !sel) {
    // A line break is never overwritten.
    const std::u16string& text = e.GetLineW().Text;
    const int k = e.Pos.Col;
    if (k < e.GetLineW().GetCount()) {
      // Overwriting takes both halves of a pair, as removing one would leave a lone surrogate.
      const bool pair = k < static_cast<int>(text.size()) && IsHighSurrogate(text[k - 1]) && IsLowSurrogate(text[k]);
      TVtInteger2Range r;
      r.StartPos = e.Pos;
      r.EndPos = {e.Pos.Line, pair ? k + 1 : k};
      ranges.push_back(r);
    }
  }
  int id = -1;
  switch (Kind) {
    case ikLineAfter: id = 8; break;
    case ikLineBefore: id = 9; break;
    case ikLineBreak: id = 10; break;
    case ikPaste: id = 6; break;
    default: break;
  }
  const TVtInteger2Pos start = e.Pos;
  Edited(id, [&] {
    CmdMoveToPosW(start, {});
    for (auto r = ranges.rbegin(); r != ranges.rend(); ++r) DeleteW(*r);
    // Measured after the deletes, on the line as it then stands. A break at character 1 needs no
    // indent, because the whole line moves down with its own.
    if (Kind == ikLineBreak && FAutoIndent && start.Col > 1) {
      TUiTextEnum w;
      w.Init(this);
      w.SetPosW(start.Line, 1);
      w.NonWSBegin();
      const int width = w.GetColIndex();
      const int tab = std::max(1, FTabSize);
      if (FTabAsSpaces) {
        Text.append(width, u' ');
      } else {
        // A width of 10 with a tab size of 4 gives two tabs and two spaces.
        Text.append(width / tab, u'\t');
        Text.append(width % tab, u' ');
      }
    }
    TVtInteger2Pos p = start;
    InsertW(p, Text);
    // The break pushed the old line down, so the new empty line has the number start.Line.
    if (Kind == ikLineBefore) p = {start.Line, 1};
    CmdMoveToPosW(p, {});
    return 1;
  });
  if (Kind == ikLineBefore && !FDetails) CmdVScrollBy(-1);
}

// ---------------------------------------------------------------------------
// Indent

void TUiTextEditor::DoIndent(TUiTextIndentKind Kind)
{
  if (FLineCount == 0) return;
  ClampToText();
  // A copy, because FSel is updated inside the loop that walks these ranges.
  const TVtIntegerRangeDynArray lines = FSel.GetCurRanges();
  // The caret is tracked in this local and set once, after all lines are done.
  TVtInteger2Pos saved = FCurPos;
  const int tab = std::max(1, FTabSize);
  const std::u16string indent = FTabAsSpaces ? std::u16string(tab, u' ') : std::u16string(1, u'\t');
  bool opened = false;
  try {
    for (const TVtIntegerRange& range : lines)
      for (int line = range.Low; line <= std::min(range.High, FLineCount - 1); ++line) {
        const std::u16string text = LockLineW(line).Text;
        const int first = NonWSIndex(text);
        // Skips empty and all-blank lines, which also ensures that text[0] exists for the next
        // test.
        if (first > static_cast<int>(text.size())) continue;
        if (Kind == ikDec && !VtIsWSCharW(text[0])) continue;
        // The group opens at the first line that really changes, so a command with nothing to do
        // leaves no undo step.
        if (!opened) {
          BeginEdit(Kind == ikInc ? 5 : 7);
          opened = true;
        }
        int delta;
        if (Kind == ikInc) {
          TVtInteger2Pos p{line, 1};
          InsertW(p, indent);
          delta = static_cast<int>(indent.size());
        } else {
          TUiTextEnum w;
          w.Init(this);
          w.SetPosW(line, first);
          int end = first;
          // At most one tab size is removed. Two leading spaces with a tab size of 4 stay under
          // the limit: first is 3, characters 1 to 2 go and delta is -2.
          if (w.GetColIndex() > tab) {
            w.SetColIndex2(tab);
            end = w.Pos.Col;
          }
          TVtInteger2Range r;
          r.Init(line, 1, line, end - 1);
          DeleteW(r);
          delta = -(end - 1);
        }
        // Anchor, caret and selection hold character indexes into this line, so each must shift by
        // what was added or removed.
        UiUpdateStrW(FAnchorPos, line, delta);
        UiUpdateStrW(saved, line, delta);
        FSel.UpdateStrW(line, delta);
      }
    if (opened) {
      Updated([&] {
        if (SetCurPos(saved, -1)) Notify({needCur});
        Notify({needSel});
      });
    }
  } catch (...) {
    // Lines already changed belong to the open group, so it is closed as a change before the
    // exception goes on.
    if (opened) EndEdit(1);
    throw;
  }
  if (opened) EndEdit(1);
}
