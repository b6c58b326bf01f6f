// A text editor over a vector of lines (or a generator of lines) with
// segments, align counts, gaps and per-line row counts, that records every
// data call: the lines asked for, each Lock and Unlock, and the
// notifications in the order they came. Its body paints each row in a
// colour of its line (gap bars black) and records the region of each paint.
#pragma once

#include "UiTextEditor.h"

#include "UiStatusBar.h"

#include "LclGraphics.h"
#include "VtException.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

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

class TTestTextEditor : public TUiTextEditor {
public:
  explicit TTestTextEditor(TComponent* AOwner, bool ADetails = false, bool ASideEditor = false)
      : TUiTextEditor(AOwner, ADetails, 0, ASideEditor)
  {
  }

  // Replaces the lines and reports the new count.
  void SetLines(std::vector<TTestLine> ALines)
  {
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
    Lines.clear();
    Generator = std::move(AGenerator);
    if (old > 0) LineCountChanged(0, -old);
    if (Count > 0) LineCountChanged(0, Count);
  }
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
    if (RaiseOnLineW == Line) throw EVtException("no such line");
    const TTestLine l = LineAt(Line);
    TVtLineW w;
    w.Init(l.Text, l.Text.empty() && l.Ending == leNone ? leNone : l.Ending);
    return w;
  }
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
    SegColorLog.push_back({Line, Seg, Part, Selected});
    TUiTextEditor::GetSegColors(Line, Seg, Part, CurLine, Selected, Back, Fore, Style);
  }
  int GetLineNum(int Line) override
  {
    Locked("GetLineNum");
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
  void BodyHeightChanged() override { ++BodyHeightChanges; }
  void BodyWidthChanged() override { ++BodyWidthChanges; }

  void ChildPaint(TUiTextBaseChild* Child) override
  {
    if (Child != Body()) return TUiTextEditor::ChildPaint(Child);
    Paints.push_back(Child->Canvas().Painter()->clipRegion());
    TCanvas& canvas = Child->Canvas();
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(Child->ClientRect());
    TUiTextEnum e;
    e.Init(this);
    e.InitBodyY(-1);
    for (;;) {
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

private:
  void Locked(const char* Call)
  {
    if (LockDepth != 1) Faults.push_back(std::string(Call) + " outside the lock");
  }
  void Check(int Line, bool TrailingToo)
  {
    if (Line < 0 || Line > LineCount() || (Line == LineCount() && !TrailingToo))
      Faults.push_back("line " + std::to_string(Line) + " of " + std::to_string(LineCount()));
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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window->Handle()));
  }
  void TearDown() override
  {
    if (!Editor) return;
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
    Settle();
    return e;
  }
  static void Settle()
  {
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  QImage Screen() const
  {
    QWidget* w = Window->Handle();
    return w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
  }

  std::unique_ptr<TCustomControl> Window;
  TEditor* Editor = nullptr;
};
