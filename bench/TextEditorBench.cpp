// The text editor: two side editors in a 1600 x 1000 window over a
// generated 1,000,000-line comparison (fixed seed: 1 % of lines changed with
// one to three coloured segments, a collapsed gap every 5,000 lines, a
// monospace font); the peer is one QPlainTextEdit per side holding the same
// text in the same font and size. A step is the command, then the events
// until nothing waits to be painted. Cases: one line down 2,000 times, one
// page down 500 times, 200 jumps to random lines; opening 1,000,000 and
// 100,000 lines until the first frame; a page holding one 4 MiB line, wrap
// off and on. Both sides answer the top line they end on; each side prints
// its step median and 99th percentile to stderr. Offscreen, Fusion style.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"

#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiTextEditor.h"

#include "LclControls.h"
#include "VtEditStack.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each case is run by one side at a time: Ours or Peer builds its window untimed, hands RunSteps
// an open and a move function, and answers a string on which the two must agree. RunSteps starts
// the timer and times each command together with the Drain that paints its result. Our editor
// holds no text: TBenchEditor makes a line from its number whenever the base class asks for it,
// whereas the peer gets the same text as one string built beforehand. Changed lines and gaps exist
// on our side alone.
constexpr int WindowWidth = 1600;
constexpr int WindowHeight = 1000;
const char* const FontName = "DejaVu Sans Mono";
constexpr int FontSize = 10;

// The changed lines: a fixed-seed 1 % with one to three segments each.
struct TChanges {
  // Holds one list per line, empty for an unchanged line. Count / 100 lines are drawn; a line
  // drawn twice keeps its later list, so slightly fewer than 1 % may differ. With n = 2 the list
  // is 1, 13, 25, 70, where 70 lies past the 68 characters of a line. A one-line text draws
  // nothing, as 1 / 100 is 0.
  explicit TChanges(int Count) : Segs(Count)
  {
    std::mt19937 random(88);
    for (int i = 0; i < Count / 100; ++i) {
      const int line = static_cast<int>(random() % Count);
      const int n = 1 + static_cast<int>(random() % 3);
      std::vector<std::int32_t> s{1};
      for (int k = 1; k <= n; ++k) s.push_back(1 + k * 12);
      s.push_back(70);
      Segs[line] = s;
    }
  }
  std::vector<std::vector<std::int32_t>> Segs;
};

// "left " is padded to the length of "right", so both sides' lines are 68 characters long and
// their columns match. The text is plain ASCII, which makes widening it char by char to UTF-16
// exact.
std::u16string LineText(int Side, int Line)
{
  char text[96];
  std::snprintf(text, sizeof text, "%07d %s the quick brown fox jumps over the lazy dog 0123456789", Line,
                Side == 0 ? "left " : "right");
  return {text, text + std::char_traits<char>::length(text)};
}

// Answers the base class's questions about a document that is computed, not stored. The
// notifications are empty because nothing in the benchmark listens to them. Changes is borrowed
// and must outlive the editor.
class TBenchEditor : public TUiTextEditor {
public:
  TBenchEditor(TComponent* AOwner, int ASide, const TChanges* AChanges)
      : TUiTextEditor(AOwner, false, ASide, true), Side(ASide), Changes(AChanges)
  {
  }

  void Lock() override {}
  void Unlock() override {}
  TVtLineW GetLineW(int Line) override
  {
    TVtLineW w;
    // A LongLine that isn't empty stands for the text of whatever line is asked for; it goes with
    // the cases that have a single line.
    w.Init(LongLine.empty() ? LineText(Side, Line) : LongLine, leLF);
    return w;
  }
  // Answers the side's own row count, so a wrapped line isn't padded to the height of its partner
  // on the other side.
  int GetMaxRowCount(int Line) override { return GetRowCount(Line); }
  std::vector<std::int32_t> GetSegStrWIndexArray(int Line) override
  {
    return Changes && Line < static_cast<int>(Changes->Segs.size()) ? Changes->Segs[Line]
                                                                    : std::vector<std::int32_t>();
  }
  std::vector<std::int32_t> GetSegAlignCountArray(int) override { return {}; }
  std::u16string GetAlignStrW(int) override { return {}; }
  TVtTriBoolean GetGapExpanded(int Line) override
  {
    return Line > 0 && Line < LineCount() && Line % 5000 == 0 ? boolFalse : boolUnknown;
  }
  int GetGapSize(int) override { return 10; }
  TVtCodePage GetCodePage() override { return CP_UTF8; }
  void GetSegColors(int Line, int Seg, TUiTextSegPart Part, bool CurLine, bool Selected, TColor& Back, TColor& Fore,
                    TFontStyles& Style) override
  {
    // The base class goes first, as it sets the colours and style; the background of odd segments
    // is then replaced. In the other order the base call could overwrite it.
    TUiTextEditor::GetSegColors(Line, Seg, Part, CurLine, Selected, Back, Fore, Style);
    if (Seg % 2 == 1) Back = Side == 0 ? TColor(0xC0C0FF) : TColor(0xC0FFC0);
  }
  int SectionStart(int Line) override { return Line; }
  int SectionStop(int Line) override { return Line; }
  bool GutterBtnHit(int, int, std::string&) override { return false; }
  // A negative line answers the line count, the highest number there is; other lines count from 1.
  int GetLineNum(int Line) override { return Line < 0 ? LineCount() : Line + 1; }
  void CurChanged() override {}
  void TopLineChanged() override {}
  void HorzCountChanged() override {}
  void TopHorzChanged() override {}
  void PageChanged() override {}
  void SelChanged() override {}
  void BodyHeightChanged() override {}
  void BodyWidthChanged() override {}
  // Read only: every edit is refused.
  void ConfirmEditEx(TVtModalDoneProc Done) override { Done(false); }
  void DeleteW(const TVtInteger2Range&) override {}
  void InsertW(TVtInteger2Pos&, const std::u16string&) override {}
  std::u16string FetchW(const TVtInteger2Range&) override { return {}; }
  void* PosCreate() override { return nullptr; }
  TVtEditStack& GetEditStack() override { return EditStack; }

  TVtEditStack EditStack;
  int Side;
  const TChanges* Changes;
  std::u16string LongLine;
};

// A widget's update is a posted request, not a paint. Sending the posted events and then
// processing the rest gets that paint done within the step that caused it.
void Drain()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

struct TSteps {
  std::vector<double> Ms;
  // Sorts a copy, so the steps stay in order. The 99th percentile is the value at index size * 99
  // / 100: 1,980 for 2,000 steps, 198 for 200. An opening case has one step, index 0, so its
  // median and percentile are the same figure.
  void Report(const char* Side) const
  {
    std::vector<double> s = Ms;
    if (s.empty()) return;
    std::sort(s.begin(), s.end());
    std::fprintf(stderr, "  %s: step median %.3f ms, p99 %.3f ms\n", Side, s[s.size() / 2],
                 s[std::min(s.size() - 1, s.size() * 99 / 100)]);
  }
};

template <typename F>
void Step(TSteps& Steps, F&& Fn)
{
  const auto t0 = std::chrono::steady_clock::now();
  Fn();
  Drain();
  Steps.Ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
}

enum TKind { kLine, kPage, kJump, kOpen1M, kOpen100K, kLong, kLongWrap };

int LinesOf(TKind Kind) { return Kind == kOpen100K ? 100000 : Kind == kLong || Kind == kLongWrap ? 1 : 1000000; }

// A fixed seed gives both sides the same 200 targets. Count must be above 100, as it is reduced by
// 100 for the modulus; that leaves a page of lines below each target.
std::vector<int> JumpTargets(int Count)
{
  std::mt19937 random(200);
  std::vector<int> t;
  for (int i = 0; i < 200; ++i) t.push_back(static_cast<int>(random() % (Count - 100)));
  return t;
}

// Opening cases time Open as one step; the others open untimed, then time
// each Move (given the jump's target).
void RunSteps(TKind Kind, int Count, TBenchTimer& Timer, const char* Side, const std::function<void()>& Open,
              const std::function<void(int)>& Move)
{
  TSteps steps;
  if (Kind == kOpen1M || Kind == kOpen100K || Kind == kLong || Kind == kLongWrap) {
    // The window is already on screen and painted empty, so the single step holds just the loading
    // of the text and its first frame.
    Timer.Start();
    Step(steps, Open);
  } else {
    Open();
    Drain();
    const std::vector<int> targets = JumpTargets(Count);
    const int n = Kind == kLine ? 2000 : Kind == kPage ? 500 : 200;
    // Started after the untimed opening has been drained, so no leftover painting of it falls into
    // the first step.
    Timer.Start();
    for (int i = 0; i < n; ++i) Step(steps, [&] { Move(targets[i]); });
  }
  steps.Report(Side);
}

// What both sides must agree on: the top line they end on (for pages,
// whether 500 pages went past line 5,000), or the lines they hold.
std::string Answer(TKind Kind, int Top, int Lines)
{
  switch (Kind) {
    case kLine:
    case kJump:
      return "top line " + std::to_string(Top);
    case kPage:
      // The sides needn't fit the same number of lines on a page, so the exact end isn't compared:
      // tops of 20,000 and 25,000 give the same answer. A side that stalled at 4,000 names that
      // line and so disagrees.
      return Top > 5000 ? "500 pages past line 5000" : "500 pages end at " + std::to_string(Top);
    default:
      return "lines " + std::to_string(Lines);
  }
}

// 4,194,304 characters of one UTF-16 unit each; the parentheses pick the count-and-character
// constructor, where braces would make a two-character string.
std::u16string LongLineText() { return std::u16string(4 << 20, u'x'); }

std::string Ours(TKind Kind, TBenchTimer& Timer)
{
  const int count = LinesOf(Kind);
  // Declared before the window so that it is destroyed after it: the editors, owned through their
  // holders by the window, keep a pointer to it.
  const TChanges changes(count);
  TCustomControl window(nullptr);
  window.SetBounds(0, 0, WindowWidth, WindowHeight);
  TBenchEditor* sides[2];
  for (int s = 0; s < 2; ++s) {
    auto* holder = new TCustomControl(&window);
    holder->SetParent(&window);
    holder->SetBounds(s * WindowWidth / 2, 0, WindowWidth / 2, WindowHeight);
    sides[s] = new TBenchEditor(holder, s, &changes);
    sides[s]->Font().SetName(FontName);
    sides[s]->Font().SetSize(FontSize);
    sides[s]->SetParent(holder);
    sides[s]->UpdateHorzWidth();
    sides[s]->UpdateLineHeight();
    if (Kind == kLongWrap) sides[s]->SetWrap(true);
    // Set while the editor still has no lines; the text comes into play when the open function
    // announces its line count.
    if (Kind == kLong || Kind == kLongWrap) sides[s]->LongLine = LongLineText();
  }
  window.Show();
  // A window that isn't exposed gets no paints, and the steps would then measure commands without
  // their drawing.
  if (!QTest::qWaitForWindowExposed(window.Handle())) throw std::runtime_error("the window did not show");
  Drain();
  RunSteps(
      Kind, count, Timer, "ours",
      [&] {
        // This is all there is to opening on our side: the editor learns its line count and asks
        // for the lines it needs.
        for (TBenchEditor* e : sides) e->LineCountChanged(0, count);
      },
      [&](int Target) {
        // Both sides move within one step, so its time covers two repaints. Target matters for the
        // jumps; the other kinds move on from the present top line.
        for (TBenchEditor* e : sides)
          e->SetTopLineIndex(Kind == kLine   ? e->TopLine() + 1
                             : Kind == kPage ? e->TopLine() + e->LinesInPage()
                                             : Target,
                             false);
      });
  return Answer(Kind, sides[0]->TopLine(), sides[0]->LineCount());
}

std::string Peer(TKind Kind, TBenchTimer& Timer)
{
  const int count = LinesOf(Kind);
  QString texts[2];
  for (int s = 0; s < 2; ++s) {
    if (Kind == kLong || Kind == kLongWrap) {
      texts[s] = QString::fromStdU16String(LongLineText());
      continue;
    }
    // 72 a line covers the 68 characters and the line break, so the string grows without moving
    // its contents.
    texts[s].reserve(count * 72);
    for (int i = 0; i < count; ++i) {
      texts[s] += QString::fromStdU16String(LineText(s, i));
      texts[s] += '\n';
    }
  }
  QWidget window;
  window.setGeometry(0, 0, WindowWidth, WindowHeight);
  QPlainTextEdit* edits[2];
  TFont font;
  font.SetName(FontName);
  font.SetSize(FontSize);
  for (int s = 0; s < 2; ++s) {
    edits[s] = new QPlainTextEdit(&window);
    edits[s]->setFont(font.QtFont());
    edits[s]->setGeometry(s * WindowWidth / 2, 0, WindowWidth / 2, WindowHeight);
    edits[s]->setLineWrapMode(Kind == kLongWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  }
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("the window did not show");
  Drain();
  RunSteps(
      Kind, count, Timer, "peer",
      [&] {
        for (int s = 0; s < 2; ++s) edits[s]->setPlainText(texts[s]);
      },
      [&](int Target) {
        for (QPlainTextEdit* e : edits) {
          QScrollBar* bar = e->verticalScrollBar();
          // Without wrapping, the scroll bar of a QPlainTextEdit counts in lines, so adding 1 is
          // one line down and a jump's target can be set as it is.
          bar->setValue(Kind == kLine ? bar->value() + 1 : Kind == kPage ? bar->value() + bar->pageStep() : Target);
        }
      });
  // The point lies just inside the viewport's top left corner; the block under it is the top line,
  // counted from 0 as on our side.
  const int top = edits[0]->cursorForPosition(QPoint(4, 4)).blockNumber();
  // The text ends in a line break, after which the document has one more, empty block: 1,000,000
  // lines make 1,000,001 blocks. The long line has no break at its end, so nothing is taken off.
  return Answer(Kind, top, edits[0]->blockCount() - (Kind == kLong || Kind == kLongWrap ? 0 : 1));
}

}  // namespace

int main(int argc, char** argv)
{
  // A side's process gets the application (the driver needs none).
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv, [](const std::string&) {},
      [](const std::string&) {
        const struct {
          const char* Name;
          TKind Kind;
        } kinds[] = {{"line-down", kLine},     {"page-down", kPage},       {"jumps", kJump},
                     {"open-1m", kOpen1M},     {"open-100k", kOpen100K},   {"long-line", kLong},
                     {"long-line-wrap", kLongWrap}};
        std::vector<TBenchCase> cases;
        for (const auto& k : kinds) {
          TBenchCase c;
          c.Name = k.Name;
          c.InProcess = true;
          // Copied out of the table so that the two functions below hold the kind by value; they
          // are called after this loop, when k and the table are gone.
          const TKind kind = k.Kind;
          c.Ours.Run = [kind](TBenchTimer& T) { return Ours(kind, T); };
          c.Peer.Run = [kind](TBenchTimer& T) { return Peer(kind, T); };
          cases.push_back(c);
        }
        return cases;
      });
}
