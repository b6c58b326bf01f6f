// The align engine and rescaling: every rectangle read back at once.
#include "LclControls.h"
#include "LclGraphics.h"
#include "LclWindowTest.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A graphic control that wants a fixed size.
class TSizedControl : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  // The size differs from the 10 by 10 bounds the tests start with, so a result shows whether it
  // was used. Both fields are plain data: changing one has no effect on the layout until
  // AdjustSize is called.
  int PreferredWidth = 70;
  int PreferredHeight = 25;
  void CalculatePreferredSize(int& W, int& H, bool /*WithThemeSpace*/) override
  {
    W = PreferredWidth;
    H = PreferredHeight;
  }
};

// A 300 by 200 parent with one child on each side, one filling the rest and one held by its
// anchors. Parent owns the children, so the raw pointers stay valid as long as the tree does.
struct TAlignTree {
  TWinControl Parent{nullptr};
  TControl* Top;
  TControl* BottomC;
  TControl* LeftC;
  TControl* RightC;
  TControl* Client;
  TControl* Anchored;

  TAlignTree()
  {
    Parent.SetBounds(0, 0, 300, 200);
    // Bounds come before the alignment because part of them survives it: a top or bottom child
    // keeps its height and a left or right child its width, while the engine replaces the rest.
    const auto add = [&](TAlign Align, TRect Bounds) {
      auto* c = new TWinControl(&Parent);
      c->SetBoundsRect(Bounds);
      c->SetParent(&Parent);
      c->SetAlign(Align);
      return c;
    };
    Top = add(alTop, Bounds(0, 0, 10, 20));
    BottomC = add(alBottom, Bounds(0, 0, 10, 30));
    LeftC = add(alLeft, Bounds(0, 0, 40, 10));
    RightC = add(alRight, Bounds(0, 0, 50, 10));
    Client = add(alClient, Bounds(0, 0, 10, 10));
    Anchored = add(alNone, Bounds(200, 150, 40, 20));
    // Fixes the distances to the far edges: 300 - 240 = 60 on the right and 200 - 170 = 30 at the
    // bottom.
    Anchored->SetAnchors({akRight, akBottom});
  }
};

TEST(LclAlign, FiveAlignedChildrenAndAnAnchoredOne)
{
  TAlignTree t;
  struct TCase {
    const char* Name;
    // A pointer to member, so one table can be read against the same tree after each resize.
    TControl* TAlignTree::*Control;
    TRect At300x200;
    TRect At400x250;
  };
  // Top and bottom take the full width, left and right the height between them, and the client
  // what remains: at 300 by 200 that is 300 - 40 - 50 = 210 by 200 - 20 - 30 = 150. At 400 by 250
  // the anchored child keeps its 60 and 30, so it moves to 400 - 60 - 40 = 300 and 250 - 30 - 20 =
  // 200.
  const TCase cases[] = {
      {"top", &TAlignTree::Top, Bounds(0, 0, 300, 20), Bounds(0, 0, 400, 20)},
      {"bottom", &TAlignTree::BottomC, Bounds(0, 170, 300, 30), Bounds(0, 220, 400, 30)},
      {"left", &TAlignTree::LeftC, Bounds(0, 20, 40, 150), Bounds(0, 20, 40, 200)},
      {"right", &TAlignTree::RightC, Bounds(250, 20, 50, 150), Bounds(350, 20, 50, 200)},
      {"client", &TAlignTree::Client, Bounds(40, 20, 210, 150), Bounds(40, 20, 310, 200)},
      {"anchored right and bottom", &TAlignTree::Anchored, Bounds(200, 150, 40, 20), Bounds(300, 200, 40, 20)},
  };
  for (const TCase& c : cases) EXPECT_EQ((t.*c.Control)->BoundsRect(), c.At300x200) << c.Name;
  t.Parent.SetBounds(0, 0, 400, 250);
  for (const TCase& c : cases) EXPECT_EQ((t.*c.Control)->BoundsRect(), c.At400x250) << c.Name;
  t.Parent.SetBounds(0, 0, 300, 200);  // and back: the anchors kept their distances
  for (const TCase& c : cases) EXPECT_EQ((t.*c.Control)->BoundsRect(), c.At300x200) << c.Name;
}

TEST(LclAlign, BorderSpacingConstraintsAndAutoSize)
{
  struct TCase {
    const char* Name;
    TAlign Align;
    std::function<void(TSizedControl&)> Setup;
    TRect Expected;
  };
  // A spacing of 4 around a top child leaves 300 - 8 = 292 of width. Constraints win over
  // alignment and over the preferred size: the client stops at 100, and a preferred width of 70 is
  // cut to 50. Auto size on a top child decides only the height, 25, since the alignment sets the
  // width.
  const TCase cases[] = {
      {"around", alTop, [](TSizedControl& C) { C.BorderSpacing().SetAround(4); }, Bounds(4, 4, 292, 10)},
      {"around and sides", alLeft,
          [](TSizedControl& C) {
            // Around adds to the single sides: left 2 + 3 = 5, top 2 + 5 = 7, bottom 2 + 1 = 3.
            // The height is then 200 - 7 - 3 = 190.
            C.BorderSpacing().SetAround(2);
            C.BorderSpacing().SetLeft(3);
            C.BorderSpacing().SetTop(5);
            C.BorderSpacing().SetBottom(1);
          },
          Bounds(5, 7, 10, 190)},
      {"client with spacing", alClient, [](TSizedControl& C) { C.BorderSpacing().SetRight(20); },
          Bounds(0, 0, 280, 200)},
      {"max width", alClient, [](TSizedControl& C) { C.Constraints().SetMaxWidth(100); }, Bounds(0, 0, 100, 200)},
      {"min height", alTop, [](TSizedControl& C) { C.Constraints().SetMinHeight(30); }, Bounds(0, 0, 300, 30)},
      {"auto size on top", alTop, [](TSizedControl& C) { C.SetAutoSize(true); }, Bounds(0, 0, 300, 25)},
      {"auto size anchored", alNone, [](TSizedControl& C) { C.SetAutoSize(true); }, Bounds(10, 10, 70, 25)},
      {"auto size within constraints", alNone,
          [](TSizedControl& C) {
            C.Constraints().SetMaxWidth(50);
            C.SetAutoSize(true);
          },
          Bounds(10, 10, 50, 25)},
  };
  for (const TCase& c : cases) {
    TWinControl parent(nullptr);
    parent.SetBounds(0, 0, 300, 200);
    auto* child = new TSizedControl(&parent);
    child->SetBounds(10, 10, 10, 10);
    child->SetParent(&parent);
    // Runs while the child is still unaligned at (10, 10), so spacing, constraints and auto size
    // are in place when SetAlign lays it out.
    c.Setup(*child);
    child->SetAlign(c.Align);
    EXPECT_EQ(child->BoundsRect(), c.Expected) << c.Name;
  }

  TWinControl parent(nullptr);
  parent.SetBounds(0, 0, 300, 200);
  auto* c = new TSizedControl(&parent);
  c->SetParent(&parent);
  c->SetAlign(alTop);
  c->BorderSpacing().SetAround(3);
  EXPECT_EQ(c->BorderSpacing().ControlWidth(), 300);
  // ControlWidth and ControlHeight include the spacing, 3 on either side. The aligned child itself
  // is 294 wide, which makes 300 with it.
  EXPECT_EQ(c->BorderSpacing().ControlHeight(), c->Height() + 6);
  c->SetAutoSize(true);
  c->PreferredHeight = 40;  // a control asks for its new size
  c->AdjustSize();
  EXPECT_EQ(c->BoundsRect(), Bounds(3, 3, 294, 40));
}

TEST(LclAlign, DisableAlignHoldsEveryMoveUntilTheLastEnable)
{
  TAlignTree t;
  // The calls nest: two disables need two enables before anything moves.
  t.Parent.DisableAlign();
  t.Parent.DisableAlign();
  t.Parent.SetBounds(0, 0, 400, 250);
  t.Client->BorderSpacing().SetAround(5);
  // Both the parent's new size and the child's own spacing change are held back.
  EXPECT_EQ(t.Client->BoundsRect(), Bounds(40, 20, 210, 150));
  EXPECT_EQ(t.Anchored->BoundsRect(), Bounds(200, 150, 40, 20));
  t.Parent.EnableAlign();
  EXPECT_EQ(t.RightC->BoundsRect(), Bounds(250, 20, 50, 150));
  t.Parent.EnableAlign();
  // At 400 by 250 the client area is 310 by 200 from (40, 20); 5 off each side gives 300 by 190
  // from (45, 25).
  EXPECT_EQ(t.Client->BoundsRect(), Bounds(45, 25, 300, 190));
  EXPECT_EQ(t.RightC->BoundsRect(), Bounds(350, 20, 50, 200));
  // The anchored child keeps the 60 and 30 it had before the resize, though the parent changed
  // size while aligning was off.
  EXPECT_EQ(t.Anchored->BoundsRect(), Bounds(300, 200, 40, 20));
}

TEST(LclAlign, AlignControlsAndAdjustClientRectAreHooks)
{
  struct TInset : TWinControl {
    using TWinControl::TWinControl;
    int Aligned = 0;
    void AdjustClientRect(TRect& R) override
    {
      // The base goes first so that its own inset is kept and the ten pixels are added to it.
      TWinControl::AdjustClientRect(R);
      R.Top += 10;
    }
    void ControlsAligned() override { ++Aligned; }
  } parent(nullptr);
  parent.SetBounds(0, 0, 100, 100);
  parent.SetBorderWidth(2);
  auto* c = new TWinControl(&parent);
  c->SetParent(&parent);
  c->SetAlign(alClient);
  // The border takes 2 from each side and the hook 10 more from the top: 100 - 4 = 96 wide and 100
  // - 12 - 2 = 86 high.
  EXPECT_EQ(c->BoundsRect(), Bounds(2, 12, 96, 86));
  // Only that the hook ran is checked; how many layout passes the setup takes is left open.
  EXPECT_GT(parent.Aligned, 0);
}

TEST(LclScale, ChangeScaleScalesBoundsConstraintsAndSpacingButNotFonts)
{
  TWinControl parent(nullptr);
  parent.SetBounds(10, 20, 200, 100);
  auto* top = new TWinControl(&parent);
  top->SetParent(&parent);
  top->SetHeight(21);
  top->SetAlign(alTop);
  top->BorderSpacing().SetAround(2);
  top->BorderSpacing().SetLeft(3);
  auto* anchored = LclTestAdd<TGraphicControl>(parent, 150, 60, 30, 20);
  anchored->SetAnchors({akRight, akBottom});
  anchored->Constraints().SetMinWidth(11);
  anchored->Constraints().SetMaxHeight(40);
  anchored->Font().SetSize(12);

  // Multiplies by 3 / 2. The parent's own position scales as well, from (10, 20) to (15, 30).
  parent.ChangeScale(3, 2);
  EXPECT_EQ(parent.BoundsRect(), Bounds(15, 30, 300, 150));
  EXPECT_EQ(top->BorderSpacing().Around(), 3);
  EXPECT_EQ(top->BorderSpacing().Left(), 5);  // 4.5 rounds away from zero
  // The left edge is 3 around plus 5 for the side, and the width is what the scaled parent leaves
  // after both spacings: 300 - 8 - 3 = 289.
  EXPECT_EQ(top->BoundsRect(), Bounds(8, 3, 300 - 8 - 3, 32));  // 31.5 rounds to 32
  EXPECT_EQ(anchored->BoundsRect(), Bounds(225, 90, 45, 30));
  // 11 * 1.5 = 16.5, rounded up to 17.
  EXPECT_EQ(anchored->Constraints().MinWidth(), 17);
  EXPECT_EQ(anchored->Constraints().MaxHeight(), 60);
  EXPECT_EQ(anchored->Font().Size(), 12);
  EXPECT_FALSE(ChangeScaleScalesFonts);
  // The anchors hold the scaled distances.
  parent.SetWidth(330);
  // The scaled distance to the right edge is 300 - 225 - 45 = 30, so the left edge lands at 330 -
  // 30 - 45 = 255.
  EXPECT_EQ(anchored->Left(), 255);
}

TEST(LclScale, FontsScaleOnlyWhenAskedTo)
{
  TWinControl c(nullptr);
  c.Font().SetSize(10);
  // A global switch, put back right after the call so that later scaling, here and in other tests,
  // leaves fonts alone.
  ChangeScaleScalesFonts = true;
  c.ChangeScale(2, 1);
  ChangeScaleScalesFonts = false;
  EXPECT_EQ(c.Font().Size(), 20);
  c.ChangeScale(1, 2);
  EXPECT_EQ(c.Font().Size(), 20);
}

TEST(LclScale, AutoAdjustLayoutFrom96To144)
{
  // Records the proportions this control is given, then hands them to the base class. Parent and
  // child both use the type, which shows that the call reaches nested controls too.
  struct TTracking : TWinControl {
    using TWinControl::TWinControl;
    double X = 0, Y = 0;
    void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override
    {
      X = XProportion;
      Y = YProportion;
      TWinControl::DoAutoAdjustLayout(Mode, XProportion, YProportion);
    }
  } parent(nullptr);
  parent.SetBounds(0, 0, 200, 100);
  auto* child = LclTestAdd<TTracking>(parent, 10, 11, 40, 20);
  child->BorderSpacing().SetTop(3);
  child->Constraints().SetMaxWidth(50);
  EXPECT_EQ(parent.GetCurrentPPI(), 96);

  // 144 / 96 = 1.5 in both directions; the child's top of 11 becomes 16.5 and its top spacing of 3
  // becomes 4.5, both rounded up.
  parent.AutoAdjustLayout(lapAutoAdjustForDPI, 96, 144, 0, 0);
  EXPECT_DOUBLE_EQ(parent.X, 1.5);
  EXPECT_DOUBLE_EQ(child->Y, 1.5);
  EXPECT_EQ(parent.BoundsRect(), Bounds(0, 0, 300, 150));
  EXPECT_EQ(child->BoundsRect(), Bounds(15, 17, 60, 30));  // 16.5 rounds to 17
  EXPECT_EQ(child->BorderSpacing().Top(), 5);
  EXPECT_EQ(child->Constraints().MaxWidth(), 75);
  parent.AutoAdjustLayout(lapAutoAdjustForDPI, 96, 96, 0, 0);  // same resolution: nothing
  EXPECT_EQ(child->BoundsRect(), Bounds(15, 17, 60, 30));
}

}  // namespace

// ---------------------------------------------------------------------------
// A window laid out by the engine, drawn through the canvas

#include "LclTestSupport.h"

#include <QTest>
#include <QWidget>

namespace {

class TPanelBox : public TCustomControl {
public:
  TPanelBox(TComponent* AOwner, TColor Fill) : TCustomControl(AOwner), FFill(Fill) {}
  void Paint() override
  {
    TCanvas& c = Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(FFill);
    c.Pen().SetColor(clWindowFrame);
    c.Rectangle(ClientRect());
    // With a clear brush the text is drawn without a background box, so the fill stays visible
    // around the letters.
    c.Brush().SetStyle(bsClear);
    c.Font().SetColor(FFill == clHighlight ? clHighlightText : clWindowText);
    c.TextOut(6, 5, Caption());
  }

private:
  TColor FFill;
};

class TMarks : public TGraphicControl {
public:
  using TGraphicControl::TGraphicControl;
  int PreferredHeight = 22;
  // Reports a height only. Under auto size the status bar still gets its full width, from its
  // alignment.
  void CalculatePreferredSize(int& W, int& H, bool) override
  {
    W = 0;
    H = PreferredHeight;
  }
  void Paint() override
  {
    TCanvas& c = Canvas();
    c.Brush().SetStyle(bsSolid);
    c.Brush().SetColor(clInfoBk);
    c.FillRect(ClientRect());
    c.Pen().SetColor(clRed);
    c.Pen().SetWidth(2);
    // The text starts at 6, so the line begins 6 pixels after its end.
    const int x = c.TextWidth(Caption()) + 12;
    c.MoveTo(x, Height() / 2);
    c.LineTo(Width() - 4, Height() / 2);
    // The pen stays red, so the ellipse is filled blue with a thin red outline. It is 12 pixels
    // across and centred on the line.
    c.Brush().SetColor(clBlue);
    c.Pen().SetWidth(1);
    c.Ellipse(Width() - 18, Height() / 2 - 6, Width() - 6, Height() / 2 + 6);
    c.Brush().SetStyle(bsClear);
    c.Font().SetColor(clInfoText);
    c.TextOut(6, 3, Caption());
  }
};

TEST(LclAlign, ShotOfDrawnControlsPlacedByTheEngine)
{
  TWinControl form(nullptr);
  // Keeps the form hidden while it is built; Show comes once the rectangles have been checked.
  form.SetVisible(false);
  form.SetBounds(0, 0, 320, 220);
  form.SetColor(clBtnFace);
  form.SetCaption("Layout");
  auto* header = new TPanelBox(&form, clHighlight);
  header->SetCaption("Header: alTop, spacing 4");
  header->SetHeight(26);
  header->SetAlign(alTop);
  header->BorderSpacing().SetAround(4);
  auto* status = new TMarks(&form);
  status->SetCaption("Status: alBottom, AutoSize");
  status->SetAlign(alBottom);
  status->SetAutoSize(true);
  auto* side = new TPanelBox(&form, clWindow);
  side->SetCaption("Side");
  side->SetWidth(140);
  side->Constraints().SetMaxWidth(90);
  side->SetAlign(alLeft);
  side->BorderSpacing().SetLeft(4);
  side->BorderSpacing().SetBottom(4);
  auto* body = new TPanelBox(&form, clWindow);
  body->SetCaption("Body: alClient");
  body->SetAlign(alClient);
  body->BorderSpacing().SetAround(4);
  auto* badge = new TMarks(&form);
  badge->SetCaption("anchored");
  // The casts give the braced list a single element type, which a loop over different classes
  // needs.
  for (TControl* c : {static_cast<TControl*>(header), static_cast<TControl*>(status), static_cast<TControl*>(side),
           static_cast<TControl*>(body), static_cast<TControl*>(badge)})
    c->SetParent(&form);
  // Set after the parent, while the form is 320 by 220: the anchors then hold 320 - 300 = 20 on
  // the right and 220 - 172 = 48 at the bottom.
  badge->SetBounds(210, 150, 90, 22);
  badge->SetAnchors({akRight, akBottom});

  form.SetBounds(0, 0, 360, 240);
  EXPECT_EQ(header->BoundsRect(), Bounds(4, 4, 352, 26));
  EXPECT_EQ(status->BoundsRect(), Bounds(0, 218, 360, 22));
  EXPECT_EQ(side->BoundsRect(), Bounds(4, 34, 90, 180));
  // Left is 4 + 90 for the side panel plus 4 of spacing, top 34 + 4. Up to the right edge and the
  // status bar that leaves 360 - 98 - 4 = 258 by 218 - 38 - 4 = 176.
  EXPECT_EQ(body->BoundsRect(), Bounds(98, 38, 258, 176));
  EXPECT_EQ(badge->BoundsRect(), Bounds(250, 170, 90, 22));

  form.Show();
  // The window has to be exposed before its widgets are compared and grabbed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.Handle()));
  EXPECT_EQ(body->Widget()->geometry(), QRect(98, 38, 258, 176));
  const QImage shot = form.Handle()->grab().toImage();
  // Two pixels inside the body's left edge: past the one-pixel frame and well below the caption.
  EXPECT_EQ(shot.pixelColor(100, 100), QColor(Qt::white)) << "the body fills with clWindow";
  // The side panel starts at x = 4, so x = 2 shows the form itself.
  EXPECT_EQ(shot.pixelColor(2, 100), QApplication::palette().color(QPalette::Button)) << "the form's clBtnFace";
  LclTestShot(*form.Handle(), "controls-layout");

  // One and a half times: every rectangle, spacing and constraint scaled,
  // the fonts kept.
  form.ChangeScale(3, 2);
  EXPECT_EQ(form.BoundsRect(), Bounds(0, 0, 540, 360));
  EXPECT_EQ(header->BoundsRect(), Bounds(6, 6, 528, 39));
  EXPECT_EQ(status->BoundsRect(), Bounds(0, 338, 540, 22));  // its preferred height
  // The top is 6 + 39 + 6 = 51 and the height runs to the status bar less the scaled bottom
  // spacing: 338 - 6 - 51 = 281.
  EXPECT_EQ(side->BoundsRect(), Bounds(6, 51, 135, 281));  // 140 * 1.5 capped at the scaled 135
  // The badge has no auto size, so its height scales from 22 to 33, unlike the status bar's.
  EXPECT_EQ(badge->BoundsRect(), Bounds(375, 255, 135, 33));
  EXPECT_EQ(header->Font().Size(), form.Font().Size());
  LclTestShot(*form.Handle(), "controls-layout-scaled");
}

}  // namespace
