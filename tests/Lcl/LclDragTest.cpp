// Drags between controls of two windows, driven by the mouse through Qt's
// window path (the pressed widget keeps the moves, as the implicit grab
// sends them).
#include "LclControls.h"
#include "LclDrag.h"
#include "LclInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

namespace LclDragTests {

using TDragLog = std::vector<std::string>;

const char* StateName(TDragState State)
{
  return State == dsDragEnter ? "enter" : State == dsDragLeave ? "leave" : "move";
}

// A control that starts a drag on a press, accepts drags when Accepting and
// logs what the drag manager tells it (Source is the dragged control).
class TDragControl : public TCustomControl {
public:
  TDragControl(TComponent* AOwner, TDragLog& ALog, const std::string& AName) : TCustomControl(AOwner), Log(ALog)
  {
    SetName(AName);
  }
  TDragLog& Log;
  bool Accepting = true;
  bool StartOnPress = false;
  bool Immediate = false;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override
  {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (StartOnPress) BeginDrag(Immediate);
  }
  void DragOver(void* Source, int X, int Y, TDragState State, bool& Accept) override
  {
    Log.push_back(Name() + " " + StateName(State) + " from " + SourceName(Source) + " at " + std::to_string(X) + "," +
                  std::to_string(Y));
    Accept = Accepting;
  }
  void DragDrop(void* Source, int X, int Y) override
  {
    Log.push_back(Name() + " drop from " + SourceName(Source) + " at " + std::to_string(X) + "," + std::to_string(Y));
  }
  void DoEndDrag(void* Target, int X, int Y) override
  {
    Log.push_back(Name() + " end on " + (Target ? static_cast<TControl*>(Target)->Name() : std::string("nil")) + " at " +
                  std::to_string(X) + "," + std::to_string(Y));
  }

  static std::string SourceName(void* Source) { return Source ? static_cast<TControl*>(Source)->Name() : "nil"; }
};

// Two windows side by side: A at (100, 100) with the source and a target,
// B at (500, 100) with a target; each 300 x 200.
class LclDrag : public testing::Test {
public:  // the case table's lambdas drive the fixture
  void SetUp() override
  {
    LclInstallInput();
    A = MakeWindow("A", 100);
    B = MakeWindow("B", 500);
    Source = Add(*A, "source", 10, 10);
    Source->StartOnPress = true;
    TargetA = Add(*A, "targetA", 150, 10);
    TargetB = Add(*B, "targetB", 50, 50);
    for (TCustomControl* w : {A.get(), B.get()}) {
      w->Show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(w->Handle()));
    }
    A->Handle()->activateWindow();
    QApplication::setActiveWindow(A->Handle());
  }
  void TearDown() override { LclCancelDrag(); }

  std::unique_ptr<TCustomControl> MakeWindow(const std::string& Name, int Left)
  {
    auto w = std::make_unique<TCustomControl>(nullptr);
    w->SetName(Name);
    w->SetBounds(Left, 100, 300, 200);
    return w;
  }
  TDragControl* Add(TCustomControl& Window, const std::string& Name, int Left, int Top)
  {
    auto* c = new TDragControl(&Window, Log, Name);
    c->SetParent(&Window);
    c->SetBounds(Left, Top, 100, 80);
    return c;
  }
  QWindow* WindowA() const { return A->Handle()->windowHandle(); }
  // A point of window A's coordinates for a screen point.
  QPoint InA(int ScreenX, int ScreenY) const { return WindowA()->mapFromGlobal(QPoint(ScreenX, ScreenY)); }
  void Press(int ScreenX, int ScreenY) { QTest::mousePress(WindowA(), Qt::LeftButton, {}, InA(ScreenX, ScreenY)); }
  void MoveTo(int ScreenX, int ScreenY) { QTest::mouseMove(WindowA(), InA(ScreenX, ScreenY)); }
  void Release(int ScreenX, int ScreenY) { QTest::mouseRelease(WindowA(), Qt::LeftButton, {}, InA(ScreenX, ScreenY)); }

  TDragLog Log;
  std::unique_ptr<TCustomControl> A;
  std::unique_ptr<TCustomControl> B;
  TDragControl* Source = nullptr;   // owned by A
  TDragControl* TargetA = nullptr;  // owned by A
  TDragControl* TargetB = nullptr;  // owned by B
};


TEST_F(LclDrag, BetweenTwoWindows)
{
  // Screen: the source spans (110..210, 110..190), targetA (250..350,
  // 110..190), targetB (550..650, 150..230).
  Press(120, 120);
  EXPECT_TRUE(Source->Dragging());
  MoveTo(123, 122);  // within the threshold: no drag yet
  EXPECT_FALSE(LclDragRunning());
  EXPECT_TRUE(Log.empty());
  MoveTo(260, 120);  // past it, over targetA
  EXPECT_TRUE(LclDragRunning());
  EXPECT_EQ(LclCaptureControl(), Source);
  MoveTo(270, 125);
  MoveTo(560, 160);  // into window B
  Release(565, 165);
  EXPECT_EQ(Log, TDragLog({"targetA enter from source at 10,10", "targetA move from source at 10,10",
                           "targetA move from source at 20,15", "targetA leave from source at 310,50",
                           "targetB enter from source at 10,10", "targetB move from source at 10,10",
                           "targetB move from source at 15,15", "targetB drop from source at 15,15",
                           "source end on targetB at 15,15"}));
  EXPECT_FALSE(Source->Dragging());
  EXPECT_EQ(LclCaptureControl(), nullptr);
}

TEST_F(LclDrag, EndsWithoutTarget)
{
  struct TCase {
    const char* Name;
    bool Accepting;
    void (*End)(LclDrag&);
  };
  const TCase cases[] = {
      {"refused drop", false, [](LclDrag& T) { T.Release(560, 160); }},
      {"escape", true, [](LclDrag&) { QTest::keyClick(QApplication::focusWindow(), Qt::Key_Escape); }},
      {"capture lost", true, [](LclDrag&) { ReleaseCapture(); }},
  };
  for (const TCase& c : cases) {
    TargetB->Accepting = c.Accepting;
    Log.clear();
    Press(120, 120);
    MoveTo(560, 160);
    c.End(*this);
    EXPECT_EQ(Log, TDragLog({"targetB enter from source at 10,10", "targetB move from source at 10,10",
                             "targetB leave from source at 10,10", "source end on nil at 0,0"}))
        << c.Name;
    EXPECT_FALSE(LclDragRunning()) << c.Name;
    Release(560, 160);
  }
}

TEST_F(LclDrag, ReleaseBeforeThresholdEndsArmedDrag)
{
  Press(120, 120);
  Release(121, 121);
  EXPECT_EQ(Log, TDragLog({"source end on nil at 0,0"}));
  EXPECT_FALSE(Source->Dragging());
}

TEST_F(LclDrag, AutomaticDragModeArmsOnTheLeftPress)
{
  Source->StartOnPress = false;
  Source->SetDragMode(dmAutomatic);
  QTest::mousePress(WindowA(), Qt::RightButton, {}, InA(120, 120));
  EXPECT_FALSE(Source->Dragging());
  QTest::mouseRelease(WindowA(), Qt::RightButton, {}, InA(120, 120));
  Press(120, 120);
  EXPECT_TRUE(Source->Dragging());
  MoveTo(260, 120);
  Release(260, 120);
  EXPECT_EQ(Log, TDragLog({"targetA enter from source at 10,10", "targetA move from source at 10,10",
                           "targetA drop from source at 10,10", "source end on targetA at 10,10"}));
}

TEST_F(LclDrag, FreedControlsHearNothingMore)
{
  Press(120, 120);
  MoveTo(560, 160);
  delete TargetB;  // the target goes while the drag is over it
  MoveTo(565, 165);
  Release(565, 165);
  EXPECT_EQ(Log, TDragLog({"targetB enter from source at 10,10", "targetB move from source at 10,10",
                           "source end on nil at 0,0"}));
  Log.clear();

  Press(120, 120);
  MoveTo(260, 120);
  delete Source;  // the source goes: the drag ends without DoEndDrag
  EXPECT_FALSE(LclDragRunning());
  MoveTo(270, 120);
  Release(270, 120);
  EXPECT_EQ(Log, TDragLog({"targetA enter from source at 10,10", "targetA move from source at 10,10"}));
}

}  // namespace LclDragTests
