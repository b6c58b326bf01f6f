// A text editor over a vector of lines (or a generator of lines) with
// segments, align counts, gaps and per-line row counts, that records every
// data call: the lines asked for, each Lock and Unlock, and the
// notifications in the order they came. Its body paints each row in a
// colour of its line (gap bars black) and records the region of each paint.
#pragma once

#include "UiTextEditor.h"

#include "UiStatusBar.h"

#include "LclGraphics.h"
#include "VtEditStack.h"
#include "VtException.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// A default line is an empty text with a line feed, which is still a line of its own; only leNone
// makes a line without a break.
struct TTestLine {
  TTestLine() = default;
  TTestLine(std::u16string AText, TVtLineEnding AEnding = leLF) : Text(std::move(AText)), Ending(AEnding) {}

  std::u16string Text;
  TVtLineEnding Ending = leLF;
  std::vector<std::int32_t> Segs;         // empty: one segment
  std::vector<std::int32_t> AlignCounts;  // aligned details
  TVtTriBoolean Gap = boolUnknown;        // the gap before the line
  int GapSize = 0;
  int MaxRows = 0;  // rows another side needs (0: this side's own)
};

// The lines come from Lines or, when it is set, from Generator. LineCount() is the base's count
// and changes only through LineCountChanged, so Check measures a call against what the base was
// told. A broken rule goes to Faults instead of being thrown, so the editor runs on and the
// fixture reports it at the end.
class TTestTextEditor : public TUiTextEditor {
public:
  explicit TTestTextEditor(TComponent* AOwner, bool ADetails = false, bool ASideEditor = false)
      : TUiTextEditor(AOwner, ADetails, 0, ASideEditor)
  {
  }

  // Replaces the lines and reports the new count.
  void SetLines(std::vector<TTestLine> ALines)
  {
    // Taken from the base, not from Lines, which is empty after a generated text.
    const int old = LineCount();
    Lines = std::move(ALines);
    Generator = {};
    if (old > 0) LineCountChanged(0, -old);
    if (!Lines.empty()) LineCountChanged(0, static_cast<int>(Lines.size()));
  }
  // Count lines made by AGenerator on demand.
  void SetGenerated(int Count, std::function<TTestLine(int)> AGenerator)
  {
    const int old = LineCount();
    // FetchW reads Lines alone, so a generated text can be shown, but a fetch from it is a fault.
    Lines.clear();
    Generator = std::move(AGenerator);
    if (old > 0) LineCountChanged(0, -old);
    if (Count > 0) LineCountChanged(0, Count);
  }
  // Returns a copy. A line outside the count is noted by Check and the call goes on: the generator
  // is asked for it all the same, and without one a default line comes back.
  TTestLine LineAt(int Line)
  {
    Check(Line, false);
    if (Generator) return Generator(Line);
    return Line >= 0 && Line < static_cast<int>(Lines.size()) ? Lines[Line] : TTestLine();
  }

  void Lock() override
  {
    ++LockDepth;
    ++Locks;
  }
  void Unlock() override
  {
    --LockDepth;
    ++Unlocks;
  }
  TVtLineW GetLineW(int Line) override
  {
    Locked("GetLineW");
    LineWAsked.insert(Line);
    ++LineWCalls;
    // The request is logged before this, so the failing line is in LineWAsked too. The default of
    // -1 matches no real line.
    if (RaiseOnLineW == Line) throw EVtException("no such line");
    const TTestLine l = LineAt(Line);
    TVtLineW w;
    w.Init(l.Text, l.Text.empty() && l.Ending == leNone ? leNone : l.Ending);
    return w;
  }
  // With 2 rows of its own, a line with MaxRows 3 gives 3; MaxRows 0 leaves the 2.
  int GetMaxRowCount(int Line) override
  {
    Check(Line, false);
    return std::max(GetRowCount(Line), LineAt(Line).MaxRows);
  }
  std::vector<std::int32_t> GetSegStrWIndexArray(int Line) override
  {
    Locked("GetSegStrWIndexArray");
    SegAsked.insert(Line);
    if (RaiseOnSegs == Line) throw EVtException("no segments");
    return LineAt(Line).Segs;
  }
  std::vector<std::int32_t> GetSegAlignCountArray(int Line) override
  {
    Locked("GetSegAlignCountArray");
    return LineAt(Line).AlignCounts;
  }
  std::u16string GetAlignStrW(int Line) override
  {
    Locked("GetAlignStrW");
    return AlignStr.empty() ? LineAt(Line).Text : AlignStr;
  }
  TVtTriBoolean GetGapExpanded(int Line) override
  {
    Locked("GetGapExpanded");
    Check(Line, true);
    if (Line == LineCount()) return TrailingGap;
    return LineAt(Line).Gap;
  }
  int GetGapSize(int Line) override
  {
    Locked("GetGapSize");
    Check(Line, true);
    return Line == LineCount() ? TrailingGapSize : LineAt(Line).GapSize;
  }
  TVtCodePage GetCodePage() override { return CodePage; }
  void GetSegColors(int Line, int Seg, TUiTextSegPart Part, bool CurLine, bool Selected, TColor& Back, TColor& Fore,
                    TFontStyles& Style) override
  {
    Locked("GetSegColors");
    // Only the request is logged; the colours are the base's.
    SegColorLog.push_back({Line, Seg, Part, Selected});
    TUiTextEditor::GetSegColors(Line, Seg, Part, CurLine, Selected, Back, Fore, Style);
  }
  int GetLineNum(int Line) override
  {
    Locked("GetLineNum");
    // A negative line asks for no single line and gets the count.
    if (Line < 0) return LineCount();
    if (LineNums.contains(Line)) return LineNums.at(Line);
    return Line + 1;
  }
  int SectionStart(int Line) override
  {
    for (const TVtIntegerRange& r : Sections)
      if (r.Contains(Line)) return r.Low;
    return Line;
  }
  int SectionStop(int Line) override
  {
    for (const TVtIntegerRange& r : Sections)
      if (r.Contains(Line)) return r.High;
    return Line;
  }
  void GutterBtnClick(int Line, int Button, TShiftState) override { GutterClicks.push_back({Line, Button}); }
  void VScrollUpdate() override { ++VScrollUpdates; }
  bool GutterBtnHit(int Line, int Button, std::string& Hint) override
  {
    Locked("GutterBtnHit");
    // Button 0 of the lines in ButtonLines is the only one there is; for others Hint stays as it
    // was.
    if (!ButtonLines.contains(Line) || Button != 0) return false;
    Hint = "button of line " + std::to_string(Line);
    return true;
  }

  void CurChanged() override { Notes.push_back("Cur"); }
  void TopLineChanged() override { Notes.push_back("TopLine"); }
  void HorzCountChanged() override { Notes.push_back("HorzCount"); }
  void TopHorzChanged() override { Notes.push_back("TopHorz"); }
  void PageChanged() override { Notes.push_back("Page"); }
  void SelChanged() override { Notes.push_back("Sel"); }
  // Body sizes are only counted, so they leave no entry in the order kept by Notes.
  void BodyHeightChanged() override { ++BodyHeightChanges; }
  void BodyWidthChanged() override { ++BodyWidthChanges; }

  // Read only: every edit is refused; the text is fetched from the lines.
  void ConfirmEditEx(TVtModalDoneProc Done) override { Done(false); }
  void DeleteW(const TVtInteger2Range&) override { Faults.push_back("DeleteW of a read-only editor"); }
  void InsertW(TVtInteger2Pos&, const std::u16string&) override { Faults.push_back("InsertW of a read-only editor"); }
  std::u16string FetchW(const TVtInteger2Range& Range) override
  {
    Locked("FetchW");
    const int last = static_cast<int>(Lines.size()) - 1;
    const TVtInteger2Pos s = Range.StartPos;
    const TVtInteger2Pos e = Range.EndPos;
    // The end may name the line after the last; the loop then stops at the last line and takes it
    // whole.
    if (s.Line < 0 || s.Line > last || e.Line < s.Line || e.Line > last + 1 || s.Col < 1) {
      Faults.push_back("FetchW outside the text");
      return {};
    }
    std::u16string text;
    for (int line = s.Line; line <= std::min(e.Line, last); ++line) {
      const TTestLine& l = Lines[line];
      const int size = static_cast<int>(l.Text.size());
      const int from = line == s.Line ? s.Col : 1;
      const int to = line == e.Line ? e.Col : size + 1;  // inclusive; size + 1 is the break
      if (from > size + 1 || to > size + 1) Faults.push_back("FetchW outside line " + std::to_string(line));
      for (int k = from; k <= std::min(to, size); ++k) text += l.Text[k - 1];
      // Whatever kind of break the line has, it is fetched as one line feed.
      if (to >= size + 1 && l.Ending != leNone) text += u'\n';
    }
    return text;
  }
  void* PosCreate() override { return nullptr; }
  TVtEditStack& GetEditStack() override { return Stack; }

  void ChildPaint(TUiTextBaseChild* Child) override
  {
    // Only the body is painted by the test; the other children keep the base's painting.
    if (Child != Body()) return TUiTextEditor::ChildPaint(Child);
    Paints.push_back(Child->Canvas().Painter()->clipRegion());
    TCanvas& canvas = Child->Canvas();
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clWhite);
    // White stays wherever neither a gap nor a row is painted, such as below the last line.
    canvas.FillRect(Child->ClientRect());
    TUiTextEnum e;
    e.Init(this);
    e.InitBodyY(-1);
    for (;;) {
      // A gap lies above the characters of its row, from Y to GetCharsY. Gap and characters are
      // tested apart, since a row may have one without the other.
      if (e.GetGapHeight(true) > 0) {
        canvas.Brush().SetColor(clBlack);
        canvas.FillRect(TRect{0, e.Y, Child->Width(), e.GetCharsY()});
      }
      if (e.GetHasChars()) {
        canvas.Brush().SetColor(LineColor(e.Pos.Line));
        canvas.FillRect(TRect{0, e.GetCharsY(), Child->Width(), e.GetNextY()});
      }
      if (!e.RowYNext(0)) break;
    }
  }
  static TColor LineColor(int Line)
  {
    static constexpr TColor colors[] = {clRed, clBlue, clYellow, clFuchsia, clAqua, clLime, clNavy};
    return colors[Line % 7];
  }

  std::vector<TTestLine> Lines;
  std::function<TTestLine(int)> Generator;
  TVtTriBoolean TrailingGap = boolUnknown;
  int TrailingGapSize = 0;
  TVtCodePage CodePage = CP_UTF8;
  std::u16string AlignStr;
  std::set<int> ButtonLines;
  std::map<int, int> LineNums;  // the gutter's number, else the line + 1
  int RaiseOnLineW = -1;
  std::vector<TVtIntegerRange> Sections;  // line blocks; lines outside stand alone
  std::vector<std::pair<int, int>> GutterClicks;
  int VScrollUpdates = 0;
  int RaiseOnSegs = -1;

  int LockDepth = 0;
  int Locks = 0;
  int Unlocks = 0;
  int LineWCalls = 0;
  std::set<int> LineWAsked;
  std::set<int> SegAsked;
  struct TSegColorCall {
    int Line;
    int Seg;
    TUiTextSegPart Part;
    bool Selected;
  };
  std::vector<TSegColorCall> SegColorLog;
  std::vector<std::string> Faults;  // calls outside the rules
  std::vector<std::string> Notes;
  std::vector<QRegion> Paints;
  int BodyHeightChanges = 0;
  int BodyWidthChanges = 0;
  TVtEditStack Stack;

protected:
  // The depth must be exactly 1, so a call inside a second, nested Lock is a fault as well as one
  // without any.
  void Locked(const char* Call)
  {
    if (LockDepth != 1) Faults.push_back(std::string(Call) + " outside the lock");
  }
  // With 3 lines, 0 to 2 pass, 3 passes only with TrailingToo, and -1 and 4 are faults.
  void Check(int Line, bool TrailingToo)
  {
    if (Line < 0 || Line > LineCount() || (Line == LineCount() && !TrailingToo))
      Faults.push_back("line " + std::to_string(Line) + " of " + std::to_string(LineCount()));
  }
};

using TTestTexts = std::vector<std::u16string>;

// Lines with line feeds, the last without a break.
inline std::vector<TTestLine> TestText(const TTestTexts& T)
{
  std::vector<TTestLine> lines;
  // An empty last text becomes an empty line without a break; an empty list gives no lines.
  for (std::size_t i = 0; i < T.size(); ++i) lines.emplace_back(T[i], i + 1 < T.size() ? leLF : leNone);
  return lines;
}

// Lines shown as "[text][text]" for test messages.
inline std::string ShowTexts(const TTestTexts& T)
{
  // The brackets keep empty texts visible: an empty one and "a" show as "[][a]".
  std::string s;
  for (const std::u16string& t : T) s += "[" + VtUtf16ToUtf8(t) + "]";
  return s;
}

// An editor whose descendant edits its lines: DeleteW and InsertW change
// them (each change an undoable item of Stack), checking that every range and
// position lies in the text and that no carriage return comes in. The owner
// confirms, refuses, or keeps the confirmation for later (Pending).
class TEditTextEditor : public TTestTextEditor {
public:
  enum TAnswer { anConfirm, anRefuse, anLater };

  using TTestTextEditor::TTestTextEditor;

  void ConfirmEditEx(TVtModalDoneProc Done) override
  {
    ++Confirms;
    // The editor gets no answer until a test calls the Done kept in Pending.
    if (Answer == anLater)
      Pending.push_back(std::move(Done));
    else
      Done(Answer == anConfirm);
  }
  void DeleteW(const TVtInteger2Range& Range) override
  {
    // Raised before anything changes, so lines and edit stack stay as they were.
    if (RaiseOnEdit) throw EVtException("edit failed");
    const int count = static_cast<int>(Lines.size());
    const TVtInteger2Pos s = Range.StartPos;
    TVtInteger2Pos x{Range.EndPos.Line, Range.EndPos.Col + 1};  // just after the range
    // The start must lie on a character or on the column behind the text; an empty line without a
    // break takes column 1. The end must lie behind the start. x may be column 1 of the line after
    // the last, which deletes up to the end of the text.
    if (s.Line < 0 || s.Line >= count || s.Col < 1 || s.Col > std::max(1, Count(s.Line)) || x.Line < s.Line ||
        x.Line > count || (x.Line == count && x.Col != 1) || (x.Line < count && x.Col > Count(x.Line) + 1) ||
        (x.Line == s.Line && x.Col <= s.Col)) {
      Faults.push_back("DeleteW outside the text");
      return;
    }
    // An end on the break takes the next line in. "abc" with a line feed has Count 4, so an end at
    // column 4 makes x column 5, which becomes column 1 of the next line, and the two lines are
    // joined.
    if (x.Line < count && x.Col > Count(x.Line)) x = {x.Line + 1, 1};
    const std::vector<TTestLine> before = Lines;
    // leNone remains only if the range runs to the end of the text, where no line is left to lend
    // its ending.
    TTestLine merged(Lines[s.Line].Text.substr(0, s.Col - 1), leNone);
    if (x.Line < count) {
      merged.Text += Lines[x.Line].Text.substr(std::min<std::size_t>(x.Col - 1, Lines[x.Line].Text.size()));
      merged.Ending = Lines[x.Line].Ending;
    }
    const int last = std::min(x.Line, count - 1);
    Lines[s.Line] = merged;
    Lines.erase(Lines.begin() + s.Line + 1, Lines.begin() + last + 1);
    Changed(before, s.Line, -(last - s.Line));
  }
  // Pos is moved just behind the inserted text. There must be at least one line to insert into,
  // even if it is empty.
  void InsertW(TVtInteger2Pos& Pos, const std::u16string& Text) override
  {
    if (RaiseOnEdit) throw EVtException("edit failed");
    if (Pos.Line < 0 || Pos.Line >= static_cast<int>(Lines.size()) || Pos.Col < 1 ||
        Pos.Col > std::max(1, Count(Pos.Line))) {
      Faults.push_back("InsertW outside the text");
      return;
    }
    if (Text.find(u'\r') != std::u16string::npos) Faults.push_back("InsertW of a carriage return");
    const std::vector<TTestLine> before = Lines;
    TTestLine& line = Lines[Pos.Line];
    // What stood behind Pos, and the old ending, go to the end of the last inserted piece.
    const std::u16string tail = line.Text.substr(Pos.Col - 1);
    const TVtLineEnding ending = line.Ending;
    line.Text.resize(Pos.Col - 1);
    std::vector<TTestLine> added;
    std::size_t from = 0;
    // The first piece stays on the line itself; after that the last element of added is the open
    // line, which the next line feed closes. Inserting "x", a line feed and "y" at column 2 of
    // "abc" gives "ax" and "ybc", with Pos at column 2 of the second.
    for (std::size_t lf; (lf = Text.find(u'\n', from)) != std::u16string::npos; from = lf + 1) {
      if (added.empty()) {
        line.Text += Text.substr(from, lf - from);
        line.Ending = leLF;
        added.emplace_back();
      } else {
        added.back() = TTestLine(Text.substr(from, lf - from), leLF);
        added.emplace_back();
      }
    }
    // Bound only after the loop, because growing added can move its elements.
    TTestLine& rest = added.empty() ? line : added.back();
    rest.Text += Text.substr(from);
    // Measured before the tail is added, so that it points behind the new text and not behind the
    // whole line.
    const int col = static_cast<int>(rest.Text.size()) + 1;
    rest.Text += tail;
    rest.Ending = ending;
    const int at = Pos.Line;
    // May move the elements of Lines, so line and rest must not be used after this.
    Lines.insert(Lines.begin() + at + 1, added.begin(), added.end());
    Pos = {at + static_cast<int>(added.size()), col};
    Changed(before, at, static_cast<int>(added.size()));
  }
  void* PosCreate() override
  {
    // The block comes from malloc, so it must be released with free, not delete.
    void* p = std::malloc(sizeof(TVtInteger2Pos));
    *static_cast<TVtInteger2Pos*>(p) = CurPos();
    return p;
  }

  std::vector<std::u16string> Texts() const
  {
    std::vector<std::u16string> t;
    for (const TTestLine& l : Lines) t.push_back(l.Text);
    return t;
  }
  // The captions of the undo steps, first to last: every step is undone,
  // then redone (a step that does not restore its text is a fault).
  std::vector<std::string> Steps()
  {
    // Call this with nothing undone: the redo loop would also redo earlier undone steps, and the
    // text would no longer match now. Each step goes through SetLines, so the editor is told of
    // every change again.
    const std::vector<std::u16string> now = Texts();
    std::vector<std::string> captions;
    while (Stack.GetCan(ekUndo)) {
      // Undo runs from the newest step to the oldest, so each caption goes to the front. It is
      // read before the undo, while its group is still the next to be undone.
      captions.insert(captions.begin(), UiTextGrpCaption(Stack.GetGrp(ekUndo)));
      Stack.GetSuccess(ekUndo);
    }
    while (Stack.GetCan(ekRedo)) Stack.GetSuccess(ekRedo);
    if (Texts() != now) Faults.push_back("undo and redo changed the text");
    return captions;
  }

  TAnswer Answer = anConfirm;
  std::vector<TVtModalDoneProc> Pending;
  int Confirms = 0;
  bool RaiseOnEdit = false;

private:
  // Replaces the lines as an undoable item.
  class TLinesItem : public TVtEditItem {
  public:
    // Holds the whole text before and after, so undo and redo need no positions.
    TLinesItem(TEditTextEditor* AEditor, std::vector<TTestLine> ABefore, std::vector<TTestLine> AAfter)
        : Editor(AEditor), Before(std::move(ABefore)), After(std::move(AAfter))
    {
    }
    void Edit(TVtEditKind Kind) override
    {
      // Nothing to do for ekAdd, as DeleteW and InsertW have changed the lines by then.
      if (Kind != ekAdd) Editor->SetLines(Kind == ekUndo ? Before : After);
    }

  private:
    TEditTextEditor* Editor;
    std::vector<TTestLine> Before;
    std::vector<TTestLine> After;
  };

  // The columns of a line, with one behind its text: "abc" gives 4, an empty line with a break 1.
  // An empty line without a break gives 0, so the start checks use at least 1.
  int Count(int Line) const
  {
    const TTestLine& l = Lines[Line];
    return l.Text.empty() && l.Ending == leNone ? 0 : static_cast<int>(l.Text.size()) + 1;
  }
  // Call this once Lines holds the new text, since the item copies it as the state after. The
  // count is reported before the changed line, so the base knows the new count by then.
  void Changed(const std::vector<TTestLine>& Before, int Line, int Delta)
  {
    Stack.Add(std::make_unique<TLinesItem>(this, Before, Lines), false);
    if (Delta != 0) LineCountChanged(Line, Delta);
    LineRangeChanged(Line, Line);
  }
};

// Tests of editors of class TEditor in a shown window: its pixels, and
// after each test the rules every data call of Editor kept.
template <class TEditor = TTestTextEditor>
class TTextEditorWindowTest : public testing::Test {
protected:
  void OpenWindow(int Width, int Height)
  {
    Window = std::make_unique<TCustomControl>(nullptr);
    Window->SetBounds(40, 40, Width, Height);
    Window->Show();
    // Screen grabs what is really shown, so the window must be exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window->Handle()));
  }
  void TearDown() override
  {
    // MakeEditor does not set Editor; a test that wants these checks assigns it and keeps it alive
    // until here. Window is a member and goes only after TearDown.
    if (!Editor) return;
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(Editor->Faults.empty()) << Editor->Faults.front();
    EXPECT_EQ(Editor->Locks, Editor->Unlocks);
  }
  // An editor whose body is its whole client (no bars, gutter or status).
  TTestTextEditor* MakeEditor(bool Details, int Width, int Height)
  {
    auto* e = new TTestTextEditor(Window.get(), Details);
    e->SetParent(Window.get());
    e->StatusBar()->SetVisible(false);
    e->SetScrollBars(ssNone);
    e->SetGutterWidth(0);
    e->SetBounds(10, 10, Width, Height);
    // Paints and Notes may hold entries from this already, so a test that counts them clears them
    // first.
    Settle();
    return e;
  }
  static void Settle()
  {
    // Several rounds, as handling one event can post another.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  QImage Screen() const
  {
    QWidget* w = Window->Handle();
    // One fixed format lets tests compare pixels without regard to the screen's own.
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  std::unique_ptr<TCustomControl> Window;
  TEditor* Editor = nullptr;
};
