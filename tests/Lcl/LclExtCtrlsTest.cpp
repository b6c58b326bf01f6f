// The drawn extended controls: splitter dragging, label sizing and
// accelerators, panel client area, image placement.
#include "LclExtCtrls.h"

#include "LclBitmaps.h"
#include "LclButtons.h"
#include "LclComCtrlsBars.h"
#include "LclControls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include <string>
#include <utility>

namespace {

// Counts the splitter's reports of moves and answers its question about a new size, refusing sizes
// beyond a limit.
struct TSplitLog {
  int Moved = 0;
  int Veto = -1;  // refuse sizes above this (-1: none)
  void OnMoved(void* /*Sender*/) { ++Moved; }
  void CanResize(void* /*Sender*/, int& NewSize, bool& Accept) { Accept = Veto < 0 || NewSize <= Veto; }
};

// Four children share a form 400 wide: Left 0..100, the bar 100..105, Client 105..350 and Right
// 350..400. Room that Left gains comes out of Client, while Right keeps its 50.
class LclSplitter : public testing::Test {
protected:
  void SetUp() override
  {
    Form.SetBounds(0, 0, 400, 200);
    Left = Make(alLeft, 100);
    Bar = new TSplitter(&Form);
    // Set before the parent, so that the layout puts the bar after Left, whose right edge is at
    // 100.
    Bar->SetLeft(100);
    Bar->SetParent(&Form);
    Right = Make(alRight, 50);
    Client = Make(alClient, 0);
    Bar->SetMinSize(30);
    Bar->OnMoved = VtMethod<&TSplitLog::OnMoved>(&Log);
    Form.Show();
  }
  TCustomControl* Make(TAlign Align, int Width)
  {
    auto* c = new TCustomControl(&Form);
    c->SetWidth(Width);
    c->SetParent(&Form);
    c->SetAlign(Align);
    return c;
  }
  // Drags the bar from its middle to parent position X.
  void Drag(int X)
  {
    QWidget* w = Bar->Widget();
    // The press lies 2 pixels into the bar, and the bar keeps that offset under the mouse, so a
    // drag to X asks for a left width of X - 2: 142 gives 140.
    QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 50));
    const int start = Bar->Left() + 2;
    for (int step = 1; step <= 4; ++step) {
      // Multiplying before dividing makes the last step land on X: from 102 to 142 the stops are
      // 112, 122, 132 and 142.
      const int x = start + (X - start) * step / 4;
      // Positions are the bar's own and the bar moves during the drag, so its Left is read afresh
      // at each step.
      QTest::mouseMove(w, QPoint(x - Bar->Left(), 50));
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(X - Bar->Left(), 50));
  }

  // Declared before Form and so destroyed after it: the handlers bound to it stay valid while the
  // bar lives.
  TSplitLog Log;
  TCustomControl Form{nullptr};
  TCustomControl* Left = nullptr;
  TCustomControl* Right = nullptr;
  TCustomControl* Client = nullptr;
  TSplitter* Bar = nullptr;
};

// The cases share one form and each starts from the width the last one left, so their order
// matters: "back open" needs the bar that "snapped shut" has put at 0.
TEST_F(LclSplitter, DragResizesTheNeighbourWithinItsLimits)
{
  ASSERT_EQ(Bar->ResizeControl(), Left);
  ASSERT_EQ(Bar->Left(), 100);
  // AutoSnap decides what becomes of a size below MinSize. Off, a drag to 12 asks for 10 and gives
  // 30. On, 8 asks for 6, less than half of 30, and gives 0, while 22 asks for 20 and gives 30. A
  // drag to 390 asks for 388 and is held at 400 - 50 - 5 - 30 = 315.
  struct TCase {
    const char* Name;
    bool AutoSnap;
    int To;
    int Width;
  };
  // The room: 400 less the right panel (50), the bar (5) and MinSize (30)
  // for the client.
  const TCase cases[] = {
      {"wider", false, 142, 140},  {"narrower", false, 62, 60},   {"at MinSize", false, 12, 30},
      {"past the room", false, 390, 315}, {"snapped shut", true, 8, 0}, {"back open", true, 82, 80},
      {"above half MinSize", true, 22, 30},
  };
  for (const TCase& c : cases) {
    Bar->SetAutoSnap(c.AutoSnap);
    Drag(c.To);
    EXPECT_EQ(Left->Width(), c.Width) << c.Name;
    EXPECT_EQ(Bar->Left(), c.Width) << c.Name;  // the bar follows its neighbour
    EXPECT_EQ(Client->Left(), c.Width + 5) << c.Name;
    EXPECT_GE(Client->Width(), 30) << c.Name;
  }
  EXPECT_GT(Log.Moved, 0);

  // OnCanResize may refuse a size; the neighbour stays.
  Bar->OnCanResize = VtMethod<&TSplitLog::CanResize>(&Log);
  // The last case left a width of 30, so the next drag asks for 54, 79, 103 and 128. The first two
  // are allowed and may take effect, hence a bound below and not an exact width.
  Log.Veto = 100;
  Drag(Bar->Left() + 100);
  EXPECT_LE(Left->Width(), 100);
  const int moved = Log.Moved;
  Drag(250);
  EXPECT_LE(Left->Width(), 100);
  Log.Veto = -1;
  Drag(200);
  EXPECT_EQ(Left->Width(), 198);
  EXPECT_GT(Log.Moved, moved);
}

TEST_F(LclSplitter, RightBarResizesFromTheOtherSide)
{
  auto* bar = new TSplitter(&Form);
  // Left of the right panel's edge at 350, so alRight docks the bar against that panel, at 400 -
  // 50 - 5 = 345, and not at the form's border.
  bar->SetLeft(340);
  bar->SetParent(&Form);
  bar->SetAlign(alRight);
  bar->SetAutoSnap(false);
  ASSERT_EQ(bar->ResizeControl(), Right);
  ASSERT_EQ(bar->Left(), 345);
  QTest::mousePress(bar->Widget(), Qt::LeftButton, {}, QPoint(2, 50));
  QTest::mouseMove(bar->Widget(), QPoint(-18, 50));
  // The bar has followed by 20 by now, so the point that was -18 in its coordinates is 2.
  QTest::mouseRelease(bar->Widget(), Qt::LeftButton, {}, QPoint(-18 + 20, 50));
  EXPECT_EQ(Right->Width(), 70);  // 20 to the left: 20 wider
}

TEST(LclLabel, SizesToItsTextAndFocusesItsControl)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetCaption("&Name");
  // Text sizes depend on the font, so widths are compared with each other and not with fixed
  // pixels.
  const int withAccel = label->Width();
  EXPECT_GT(withAccel, 10);
  EXPECT_GT(label->Height(), 5);
  label->SetShowAccelChar(false);  // "&" is drawn now
  EXPECT_GT(label->Width(), withAccel);
  label->SetShowAccelChar(true);
  EXPECT_EQ(label->Width(), withAccel);
  const int oneLine = label->Height();

  // Wrapped at its width: the width stays, the height grows.
  label->SetCaption("one two three four five six seven eight nine ten");
  label->SetWordWrap(true);
  label->SetWidth(60);
  label->AdjustSize();
  EXPECT_EQ(label->Width(), 60);
  EXPECT_GT(label->Height(), 2 * oneLine);

  // The accelerator focuses the focus control; a freed one is forgotten.
  label->SetCaption("&Name");
  auto* edit = new TCustomControl(&form);
  edit->SetParent(&form);
  edit->SetTabStop(true);
  label->SetFocusControl(edit);
  form.Show();
  // The message goes straight to the label, without a key press; only CharCode changes between the
  // calls.
  TLMKey key{CM_DIALOGCHAR, 'N', 0, 0};
  EXPECT_TRUE(label->DialogChar(key));
  key.CharCode = 'X';
  EXPECT_FALSE(label->DialogChar(key));
  delete edit;
  EXPECT_EQ(label->FocusControl(), nullptr);
  key.CharCode = 'N';
  EXPECT_FALSE(label->DialogChar(key));
}

TEST(LclPanel, ChildrenSitInsideBevelsAndBorder)
{
  TCustomPanel panel(nullptr);
  panel.SetBounds(0, 0, 200, 100);
  auto* child = new TCustomControl(&panel);
  child->SetParent(&panel);
  child->SetAlign(alClient);
  EXPECT_EQ(child->BoundsRect(), Rect(1, 1, 199, 99));  // one raised bevel
  panel.SetBevelInner(bvLowered);
  panel.SetBevelWidth(2);
  panel.SetBorderWidth(3);
  // Two bevels of 2 and the border of 3 take 7 from each side.
  EXPECT_EQ(child->BoundsRect(), Rect(7, 7, 193, 93));
  panel.SetBevelOuter(bvNone);
  panel.SetBevelInner(bvNone);
  // A bevel of bvNone takes no room even with BevelWidth still at 2, so the border's 3 remain.
  EXPECT_EQ(child->BoundsRect(), Rect(3, 3, 197, 97));
}

TEST(LclImage, DestRect)
{
  TImage image(nullptr);
  image.SetBounds(0, 0, 100, 100);
  TBitmap small;
  small.SetSize(40, 20);
  TBitmap large;
  large.SetSize(200, 100);
  struct TCase {
    const char* Name;
    TBitmap* Picture;
    bool Stretch, Proportional, Center;
    TRect Dest;
  };
  // Proportional scales by the smaller ratio: 40 x 20 grows by 2.5 to 100 x 50, and 200 x 100
  // shrinks by half. Without Stretch it only shrinks, so the small picture keeps its size.
  // Centring halves the spare room: (100 - 40) / 2 = 30 and (100 - 20) / 2 = 40.
  const TCase cases[] = {
      {"plain", &small, false, false, false, Rect(0, 0, 40, 20)},
      {"centred", &small, false, false, true, Rect(30, 40, 70, 60)},
      {"stretched", &small, true, false, false, Rect(0, 0, 100, 100)},
      {"stretched in proportion", &small, true, true, false, Rect(0, 0, 100, 50)},
      {"small in proportion", &small, false, true, false, Rect(0, 0, 40, 20)},
      {"large in proportion", &large, false, true, false, Rect(0, 0, 100, 50)},
      {"large in proportion centred", &large, false, true, true, Rect(0, 25, 100, 75)},
      {"large plain", &large, false, false, false, Rect(0, 0, 200, 100)},
  };
  for (const TCase& c : cases) {
    image.Picture().SetGraphic(c.Picture);
    image.SetStretch(c.Stretch);
    image.SetProportional(c.Proportional);
    image.SetCenter(c.Center);
    EXPECT_EQ(image.DestRect(), c.Dest) << c.Name;
  }
  image.SetAutoSize(true);
  image.Picture().SetGraphic(&small);
  EXPECT_EQ(image.Width(), 40);
  EXPECT_EQ(image.Height(), 20);
}

}  // namespace

namespace {

TEST(LclStandardControls, Shot)
{
  TCustomPanel form(nullptr);
  // With its outer bevel the form would inset its children by 1, and the edge checks at the end
  // would not hold.
  form.SetBevelOuter(bvNone);
  form.SetBounds(0, 0, 360, 240);
  auto* bar = new TToolBar(&form);
  bar->SetParent(&form);
  bar->SetShowCaptions(true);
  bar->SetButtonWidth(40);
  const std::pair<const char*, TToolButtonStyle> tools[] = {
      {"&Open", tbsButton}, {"Save", tbsButton}, {"", tbsSeparator}, {"Wrap", tbsCheck}, {"More", tbsDropDown}};
  for (const auto& [caption, style] : tools) {
    auto* b = new TToolButton(&form);
    b->SetCaption(caption);
    b->SetStyle(style);
    b->SetParent(bar);
    if (style == tbsCheck) b->SetDown(true);
  }
  auto* status = new TStatusBar(&form);
  status->SetParent(&form);
  status->Panels().Add()->SetText("Ready");
  status->Panels().Items(0)->SetWidth(120);
  status->Panels().Add()->SetText("12 files");
  status->Panels().Items(1)->SetAlignment(taRightJustify);
  status->Panels().Items(1)->SetWidth(100);
  status->Panels().Add()->SetText("Left");

  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetAlign(alClient);
  panel->SetBevelInner(bvLowered);
  panel->SetBorderWidth(2);
  // The parent comes first, so the bounds are set within the panel. Labels placed with a size of 0
  // rely on sizing themselves to their captions; the right aligned one has that switched off and
  // needs real bounds.
  const auto place = [&](TControl* C, int L, int T, int W, int H) {
    C->SetParent(panel);
    C->SetBounds(L, T, W, H);
  };
  auto* name = new TLabel(&form);
  name->SetCaption("&Name:");
  place(name, 12, 14, 0, 0);
  auto* right = new TLabel(&form);
  right->SetAutoSize(false);
  right->SetAlignment(taRightJustify);
  right->SetCaption("Right aligned");
  place(right, 200, 14, 140, 17);
  auto* bevel = new TBevel(&form);
  bevel->SetShape(bsTopLine);
  place(bevel, 12, 38, 330, 2);
  auto* box = new TBevel(&form);
  place(box, 250, 48, 90, 60);
  auto* check = new TCheckBox(&form);
  check->SetCaption("Compare &contents");
  check->SetChecked(true);
  place(check, 12, 48, 200, 22);
  auto* plain = new TCheckBox(&form);
  plain->SetCaption("Ignore case");
  place(plain, 12, 72, 200, 22);
  auto* disabled = new TLabel(&form);
  disabled->SetCaption("Disabled label");
  disabled->SetEnabled(false);
  place(disabled, 12, 100, 0, 0);
  auto* ok = new TButton(&form);
  ok->SetCaption("OK");
  ok->SetDefault(true);
  place(ok, 180, 118, 75, 25);
  auto* cancel = new TButton(&form);
  cancel->SetCaption("Cancel");
  place(cancel, 262, 118, 75, 25);
  form.Show();

  const std::string path = LclTestShot(*form.Handle(), "standard-controls");
  EXPECT_FALSE(path.empty());
  EXPECT_EQ(bar->Top(), 0);
  EXPECT_EQ(status->Top() + status->Height(), 240);
  EXPECT_EQ(panel->Top(), bar->Height());
}

}  // namespace

namespace {

// Paints through the box it points to, so Box must be set before the first paint.
struct TPainter {
  TPaintBox* Box = nullptr;
  int Paints = 0;
  void Paint(void* /*Sender*/)
  {
    ++Paints;
    Box->Canvas().Brush().SetColor(clRed);
    Box->Canvas().FillRect(Rect(10, 10, 20, 20));
  }
};

TEST(LclPaintBox, OnPaintDrawsOnItsCanvas)
{
  TCustomControl form(nullptr);
  form.SetBounds(0, 0, 100, 100);
  auto* box = LclTestAdd<TPaintBox>(form, 5, 5, 50, 50);
  TPainter painter{box};
  box->OnPaint = VtMethod<&TPainter::Paint>(&painter);
  form.Show();
  // The picture starts at the box's own corner, so its place at 5, 5 on the form does not count
  // below. The fill covers 10 to 19 each way: 15 is inside, 25 outside.
  const QImage image = box->Widget()->grab().toImage();
  EXPECT_GT(painter.Paints, 0);
  EXPECT_EQ(image.pixelColor(15, 15), QColor(255, 0, 0));
  EXPECT_NE(image.pixelColor(25, 25), QColor(255, 0, 0));
}

}  // namespace
