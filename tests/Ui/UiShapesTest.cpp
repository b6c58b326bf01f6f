// The drawn illustrations: the arrow's legs, bevelled bend and heads pixel by
// pixel at 96 pixels per inch and on a form scaled twice; the miniature
// window's panes, dividers, images and frame in the light and the dark
// appearance.
#include "UiArrowShape.h"
#include "UiWindowShape.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiImgList.h"
#include "UiStreaming.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegion>
#include <QString>
#include <QTest>

#include <string>
#include <vector>

namespace {

constexpr TColor Ink = clRed;

TColor PixelAt(const QImage& Image, int X, int Y)
{
  const QRgb rgb = Image.pixel(X, Y);
  return RGBToColor(static_cast<std::uint8_t>(qRed(rgb)), static_cast<std::uint8_t>(qGreen(rgb)),
                    static_cast<std::uint8_t>(qBlue(rgb)));
}

// The window's pixels (logical = device at ratio 1).
QImage Grab(TWinControl& Window)
{
  QApplication::processEvents();
  return Window.Handle()->grab().toImage();
}

struct TPixelCase {
  int X;
  int Y;
  bool Inked;
};

class UiArrowShapeTest : public TLclWindowTest {
protected:
  UiArrowShapeTest() : TLclWindowTest(300, 300) {}
  TUiArrowShape* MakeArrow()
  {
    auto* arrow = new TUiArrowShape(Window.get());
    arrow->SetParent(Window.get());
    arrow->Pen().SetColor(Ink);
    return arrow;
  }
  void Expect(const std::vector<TPixelCase>& Cases, const std::string& What)
  {
    const QImage shot = Grab(*Window);
    for (const TPixelCase& c : Cases)
      EXPECT_EQ(PixelAt(shot, c.X, c.Y) == Ink, c.Inked) << What << " at " << c.X << "," << c.Y;
  }
};

TEST_F(UiArrowShapeTest, DefaultDownThenRight)
{
  TUiArrowShape* arrow = MakeArrow();
  EXPECT_EQ(arrow->Width(), 65);
  EXPECT_EQ(arrow->Height(), 65);
  EXPECT_EQ(arrow->Direction(), adDownRight);
  EXPECT_EQ(arrow->ArrowHeads(), ahSingle);
  EXPECT_EQ(arrow->Radius(), 6);
  Expect({// the vertical leg at x = 8 from the top edge, ending before the bend
          {8, 0, true}, {8, 30, true}, {8, 50, true}, {8, 51, false}, {7, 30, false}, {9, 30, false},
          // the bevel one pixel inside the angle; the corner itself stays empty
          {9, 51, true}, {9, 52, true}, {10, 53, true}, {11, 54, true}, {12, 55, true}, {13, 55, true},
          {8, 56, false}, {8, 60, false}, {9, 56, false},
          // the horizontal leg at y = 56 up to the right edge
          {14, 56, true}, {40, 56, true}, {64, 56, true}, {13, 56, false}, {40, 55, false}, {40, 57, false},
          // the right-pointing head, drawn twice (two pixels thick)
          {60, 52, true}, {59, 52, true}, {60, 60, true}, {59, 60, true}, {61, 53, true}, {61, 59, true},
          // nothing else: no head at the start, nothing in the open area
          {5, 5, false}, {11, 5, false}, {30, 30, false}},
         "default");
}

TEST_F(UiArrowShapeTest, DoubleHeadsOnLeft)
{
  TUiArrowShape* arrow = MakeArrow();
  arrow->SetDirection(adLeft);
  arrow->SetArrowHeads(ahDouble);
  // The shaft at y = 8 from edge to edge; heads left at x = 0 and right at 64.
  const std::vector<TPixelCase> shaft{{0, 8, true}, {32, 8, true}, {64, 8, true}, {32, 7, false}, {32, 9, false}};
  const std::vector<TPixelCase> heads{{2, 6, true}, {3, 5, true}, {3, 11, true}, {4, 12, true},
                                      {62, 6, true}, {61, 5, true}, {61, 11, true}, {60, 12, true}};
  std::vector<TPixelCase> all = shaft;
  all.insert(all.end(), heads.begin(), heads.end());
  Expect(all, "double");
  // A single head only at the left end; none at all without heads.
  arrow->SetArrowHeads(ahSingle);
  Expect({{3, 5, true}, {61, 5, false}, {61, 11, false}, {32, 8, true}}, "single");
  arrow->SetArrowHeads(ahNone);
  Expect({{3, 5, false}, {61, 5, false}, {0, 8, true}, {64, 8, true}}, "none");
}

TEST_F(UiArrowShapeTest, BendsAndHeadsPerDirection)
{
  // Radius 0: the legs meet in the corner pixel, no bevel and no overshoot.
  struct TCase {
    TUiArrowShapeDirection Direction;
    std::vector<TPixelCase> Pixels;
  };
  const std::vector<TCase> cases{
      {adDownRight, {{8, 56, true}, {8, 40, true}, {30, 56, true}, {9, 55, false}, {7, 56, false}, {8, 57, false}}},
      {adUpLeft, {{56, 8, true}, {56, 30, true}, {30, 8, true}, {55, 9, false}, {57, 8, false}, {56, 7, false}}},
      {adRightDown, {{56, 8, true}, {30, 8, true}, {56, 30, true}, {55, 9, false}, {57, 8, false}, {56, 7, false}}},
      {adLeftUp, {{8, 56, true}, {30, 56, true}, {8, 30, true}, {9, 55, false}, {7, 56, false}, {8, 57, false}}},
  };
  TUiArrowShape* arrow = MakeArrow();
  arrow->SetRadius(0);
  arrow->SetArrowHeads(ahNone);
  for (const TCase& c : cases) {
    arrow->SetDirection(c.Direction);
    Expect(c.Pixels, "radius 0, direction " + std::to_string(c.Direction));
  }
  // Radius 1: a one-pixel bevel inside the angle instead of the corner.
  arrow->SetRadius(1);
  arrow->SetDirection(adDownRight);
  Expect({{8, 55, true}, {9, 56, true}, {8, 56, false}, {8, 54, true}, {10, 56, true}}, "radius 1");
  // The heads of bent arrows point along the second leg, the start's back
  // along the first.
  arrow->SetRadius(6);
  arrow->SetArrowHeads(ahDouble);
  arrow->SetDirection(adRightUp);  // from the left edge at y = 56, up along x = 56
  Expect({{56, 0, true}, {54, 2, true}, {58, 2, true}, {2, 54, true}, {2, 58, true}, {0, 56, true}}, "right up");
}

TEST_F(UiArrowShapeTest, DefaultPenIsTheWindowText)
{
  TUiArrowShape* arrow = MakeArrow();
  EXPECT_EQ(TUiArrowShapePen().Color(), clDefault);
  arrow->Pen().SetColor(clDefault);
  const QImage shot = Grab(*Window);
  EXPECT_EQ(PixelAt(shot, 8, 30), ColorToRGB(clWindowText));
  // Assigning copies the pen and repaints.
  TPen blue;
  blue.SetColor(clBlue);
  arrow->SetPen(blue);
  EXPECT_EQ(arrow->Pen().Color(), clBlue);
  EXPECT_EQ(PixelAt(Grab(*Window), 8, 30), clBlue);
}

TEST(UiArrowShapeScaled, TwiceOnAScaledForm)
{
  TUiForm form(nullptr, 0);
  form.SetBounds(0, 0, 300, 300);
  auto* arrow = new TUiArrowShape(&form);
  arrow->SetParent(&form);
  arrow->Pen().SetColor(Ink);
  form.ChangeScale(2, 1);
  ASSERT_EQ(arrow->Width(), 130);
  ASSERT_EQ(arrow->Height(), 130);
  LclTestShowActive(form);
  const QImage shot = Grab(form);
  const auto inked = [&](int X, int Y) { return PixelAt(shot, arrow->Left() + X, arrow->Top() + Y) == Ink; };
  // Margin 16, radius 12, pen 2 wide: the vertical leg on x = 16 down to the
  // bevel near y = 113, the horizontal leg on y = 113 to the right edge.
  EXPECT_TRUE(inked(16, 40));
  EXPECT_FALSE(inked(8, 40));
  EXPECT_FALSE(inked(20, 40));
  EXPECT_TRUE(inked(80, 113));
  EXPECT_FALSE(inked(80, 105));
  EXPECT_FALSE(inked(16, 113));  // the bevel cuts the corner
  EXPECT_TRUE(inked(124, 108));  // the upper wing, ten pixels long
  EXPECT_TRUE(inked(124, 118));  // the lower wing
  EXPECT_FALSE(inked(60, 60));
}

// ---------------------------------------------------------------------------
// Window shape

constexpr TColor LeftColor = clRed;
constexpr TColor RightColor = clLime;
constexpr TColor CenterColor = clBlue;
constexpr TColor PaneColor = clYellow;

class UiWindowShapeTest : public TLclWindowTest {
protected:
  UiWindowShapeTest() : TLclWindowTest(240, 120) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    List = new TImageList(Window.get());
    List->SetWidth(16);
    List->SetHeight(16);
    for (const TColor color : {LeftColor, RightColor, CenterColor}) {
      TBitmap bitmap;
      LclTestFillBitmap(bitmap, 16, 16, color);
      List->Add(&bitmap, nullptr);
    }
    Shape = new TUiWindowShape(Window.get());
    Shape->SetParent(Window.get());
    Shape->SetImages(List);
    Shape->SetContentColor(PaneColor);
    Shape->SetImageIndex(wsiLeft, 0);
    Shape->SetImageIndex(wsiRight, 1);
    Shape->SetImageIndex(wsiCenter, 2);
  }
  void TearDown() override
  {
    UiDarkViews = false;
    LclTestSetDark(false);
  }
  TColor At(int X, int Y) { return PixelAt(Grab(*Window), Shape->Left() + X, Shape->Top() + Y); }

  TImageList* List = nullptr;
  TUiWindowShape* Shape = nullptr;
};

// Pane area (2, 18)-(97, 81); 16-pixel images at y = 41.
TEST_F(UiWindowShapeTest, TwoPanesWithTheCenterOverTheDivider)
{
  EXPECT_EQ(Shape->Width(), 99);
  EXPECT_EQ(Shape->Height(), 91);
  const struct {
    int X, Y;
    TColor Color;
  } cases[] = {
      {25, 49, LeftColor}, {17, 41, LeftColor}, {32, 56, LeftColor}, {16, 49, PaneColor},
      {73, 49, RightColor}, {65, 41, RightColor}, {80, 56, RightColor}, {81, 49, PaneColor},
      {49, 49, CenterColor}, {41, 41, CenterColor}, {56, 56, CenterColor}, {57, 49, PaneColor},
      // the divider at x = 49, hidden two pixels above and below the centre image
      {49, 30, clBlack}, {49, 38, clBlack}, {49, 39, PaneColor}, {49, 58, PaneColor}, {49, 59, clBlack},
      {48, 30, PaneColor}, {50, 30, PaneColor},
      // the title line, the status line, the pane area's edges
      {30, 17, clBlack}, {30, 18, PaneColor}, {30, 80, PaneColor}, {30, 81, clBlack}, {2, 30, PaneColor},
      {96, 30, PaneColor},
      // light: a black frame one pixel in, nothing on the outermost pixels
      {1, 50, clBlack}, {97, 50, clBlack}, {50, 89, clBlack}, {50, 1, clBlack}};
  for (const auto& c : cases) EXPECT_EQ(At(c.X, c.Y), c.Color) << c.X << "," << c.Y;
  EXPECT_NE(At(0, 50), clBlack);
  EXPECT_NE(At(50, 90), clBlack);
}

TEST_F(UiWindowShapeTest, ThreePanesAndHiddenSlots)
{
  Shape->SetShowCenter(true);
  // Panes 31 wide: dividers at x = 33 and 65, images at x = 9, 41 and 73.
  const struct {
    int X, Y;
    TColor Color;
  } cases[] = {{17, 49, LeftColor}, {9, 41, LeftColor}, {49, 49, CenterColor}, {41, 41, CenterColor},
               {81, 49, RightColor}, {73, 41, RightColor}, {33, 49, clBlack}, {65, 49, clBlack},
               {34, 49, PaneColor}, {64, 49, PaneColor}, {49, 38, PaneColor}, {49, 30, PaneColor}};
  for (const auto& c : cases) EXPECT_EQ(At(c.X, c.Y), c.Color) << c.X << "," << c.Y;

  // Hidden, or index -1: the pane stays empty, dividers drawn regardless.
  Shape->SetImageVisible(wsiLeft, false);
  Shape->SetImageIndex(wsiRight, -1);
  EXPECT_EQ(At(17, 49), PaneColor);
  EXPECT_EQ(At(81, 49), PaneColor);
  EXPECT_EQ(At(49, 49), CenterColor);
  EXPECT_EQ(At(33, 49), clBlack);
  Shape->SetShowCenter(false);
  Shape->SetImageVisible(wsiCenter, false);
  EXPECT_EQ(At(49, 49), clBlack);  // the divider shows where the centre image was
  // Without a list no image is drawn.
  Shape->SetImageVisible(wsiLeft, true);
  delete List;
  EXPECT_EQ(Shape->Images(), nullptr);
  EXPECT_EQ(At(25, 49), PaneColor);
}

TEST_F(UiWindowShapeTest, DarkAddsTheBlackOutline)
{
  UiDarkViews = true;
  LclTestSetDark(true);
  Shape->Perform(CM_STYLECHANGED);
  EXPECT_TRUE(Shape->DarkOutline());
  const TColor light = ColorToRGB(cl3DLight);
  ASSERT_NE(light, clBlack);
  const struct {
    int X, Y;
    TColor Color;
  } cases[] = {{0, 50, clBlack}, {1, 50, light}, {98, 50, clBlack}, {97, 50, light}, {50, 90, clBlack},
               {50, 89, light}, {50, 0, clBlack}, {50, 1, light}, {30, 17, light}, {49, 30, light}};
  for (const auto& c : cases) EXPECT_EQ(At(c.X, c.Y), c.Color) << c.X << "," << c.Y;
  UiDarkViews = false;
  Shape->Perform(CM_STYLECHANGED);
  EXPECT_FALSE(Shape->DarkOutline());
  EXPECT_EQ(At(1, 50), clBlack);
  EXPECT_NE(At(0, 50), clBlack);
}

// The title panel covers the title bar in the title-bar material and follows
// rescaling.
TEST_F(UiWindowShapeTest, TitlePanel)
{
  TUiPanel* title = Shape->TitlePanel();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->CocoaVisualEffect(), UiCocoaTitleBarVisualEffect);
  EXPECT_EQ(title->BoundsRect(), (TRect{1, 1, 98, 18}));
  // Only its two top corners are cut round.
  ASSERT_TRUE(title->HandleAllocated());
  const QRegion mask = title->Handle()->mask();
  EXPECT_FALSE(mask.contains(QPoint(0, 0)));
  EXPECT_FALSE(mask.contains(QPoint(96, 0)));
  EXPECT_TRUE(mask.contains(QPoint(48, 0)));
  EXPECT_TRUE(mask.contains(QPoint(0, 16)));
  EXPECT_TRUE(mask.contains(QPoint(96, 16)));
  // A press on the title bar reaches the shape's OnMouseDown in its coordinates.
  struct TPress {
    std::vector<TPoint> At;
    void Down(void*, TMouseButton, TShiftState, int X, int Y) { At.push_back({X, Y}); }
  } presses;
  Shape->OnMouseDown = VtMethod<&TPress::Down>(&presses);
  QTest::mousePress(Window->Handle()->windowHandle(), Qt::LeftButton, {}, QPoint(50, 8));
  QTest::mousePress(Window->Handle()->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(presses.At, (std::vector<TPoint>{{50, 8}, {50, 50}}));

  // A wider shape keeps its title bar across the frame.
  Shape->SetBounds(0, 0, 150, 91);
  EXPECT_EQ(title->BoundsRect(), (TRect{1, 1, 149, 18}));
  EXPECT_FALSE(title->Handle()->mask().contains(QPoint(147, 0)));
  EXPECT_TRUE(title->Handle()->mask().contains(QPoint(120, 0)));

  Shape->ChangeScale(2, 1);
  EXPECT_EQ(Shape->LineWidth(), 1);
  EXPECT_EQ(title->BoundsRect(), (TRect{1, 1, Shape->Width() - 1, 18}));
}

// Stored designs read the shapes' own properties (image indexes by number
// here) and write only what differs from the defaults; a bad name fails.
TEST(UiShapesDesign, ReadAndWritten)
{
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Shape: TUiWindowShape\n"
               "    LeftImageIndex = 2\n"
               "    CenterImageVisible = False\n"
               "    ShowCenter = True\n"
               "  end\n"
               "  object Arrow: TUiArrowShape\n"
               "    ArrowHeads = ahDouble\n"
               "    Direction = adUpLeft\n"
               "    Radius = 3\n"
               "  end\n"
               "end\n");
  auto* shape = dynamic_cast<TUiWindowShape*>(form.FindComponent("Shape"));
  auto* arrow = dynamic_cast<TUiArrowShape*>(form.FindComponent("Arrow"));
  ASSERT_NE(shape, nullptr);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(shape->ImageIndex(wsiLeft), 2);
  EXPECT_EQ(shape->ImageIndex(wsiRight), -1);
  EXPECT_FALSE(shape->ImageVisible(wsiCenter));
  EXPECT_TRUE(shape->ShowCenter());
  EXPECT_EQ(arrow->ArrowHeads(), ahDouble);
  EXPECT_EQ(arrow->Direction(), adUpLeft);
  EXPECT_EQ(arrow->Radius(), 3);

  TWriter writer;
  writer.WriteRootComponent(*shape, "TUiWindowShape");
  EXPECT_NE(writer.Text().find("LeftImageIndex = 2\n"), std::string::npos) << writer.Text();
  EXPECT_EQ(writer.Text().find("RightImageIndex"), std::string::npos) << writer.Text();
  EXPECT_EQ(writer.Text().find("TUiPanel"), std::string::npos) << writer.Text();  // the title panel is the shape's
  TWriter arrowWriter;
  arrowWriter.WriteRootComponent(*arrow, "TUiArrowShape");
  EXPECT_NE(arrowWriter.Text().find("Direction = adUpLeft\n"), std::string::npos) << arrowWriter.Text();

  // Indexes read by name before the list is known take the list's index of
  // that name once the list is set, per slot.
  TUiForm named(nullptr);
  named.SetName("Named");
  UiReadDesign(named,
               "object Named: TUiForm\n"
               "  object Shape: TUiWindowShape\n"
               "    CenterImageIndex = shapeDisk\n"
               "    LeftImageIndex = shapeFolder\n"
               "    RightImageIndex = shapeGone\n"
               "  end\n"
               "end\n");
  auto* namedShape = dynamic_cast<TUiWindowShape*>(named.FindComponent("Shape"));
  ASSERT_NE(namedShape, nullptr);
  TUiImageList list(nullptr);
  list.ImageNames().SetCommaText("other,shapeFolder,shapeDisk");
  namedShape->SetImages(&list);
  EXPECT_EQ(namedShape->ImageIndex(wsiLeft), 1);
  EXPECT_EQ(namedShape->ImageIndex(wsiCenter), 2);
  EXPECT_EQ(namedShape->ImageIndex(wsiRight), -1);  // a name the list lacks
  namedShape->SetImages(nullptr);

  TUiForm bad(nullptr);
  bad.SetName("Bad");
  EXPECT_THROW(UiReadDesign(bad, "object Bad: TUiForm\n  object A: TUiArrowShape\n    Direction = adSideways\n"
                                 "  end\nend\n"),
               EReadError);
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(UiWindowShapeTest, Screenshot)
{
  Shape->SetLeft(4);
  Shape->SetTop(4);
  auto* three = new TUiWindowShape(Window.get());
  three->SetParent(Window.get());
  three->SetBounds(110, 4, 99, 91);
  three->SetImages(List);
  three->SetShowCenter(true);
  for (const auto slot : {wsiLeft, wsiRight, wsiCenter}) three->SetImageIndex(slot, slot);
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const bool dark : {false, true}) {
    LclTestSetDark(dark);
    UiDarkViews = dark;
    Shape->Perform(CM_STYLECHANGED);
    three->Perform(CM_STYLECHANGED);
    EXPECT_TRUE(Grab(*Window).save(folder + (dark ? "/window-shapes-dark.png" : "/window-shapes-light.png")));
  }
}

TEST_F(UiArrowShapeTest, Screenshot)
{
  const TUiArrowShapeDirection directions[] = {adDown, adDownLeft, adDownRight, adLeft, adLeftDown, adLeftUp,
                                                adRight, adRightDown, adRightUp, adUp, adUpLeft, adUpRight};
  int i = 0;
  for (const auto direction : directions) {
    auto* arrow = new TUiArrowShape(Window.get());
    arrow->SetParent(Window.get());
    arrow->SetBounds(4 + (i % 4) * 70, 4 + (i / 4) * 70, 65, 65);
    arrow->SetDirection(direction);
    arrow->SetArrowHeads(i % 3 == 0 ? ahDouble : ahSingle);
    ++i;
  }
  LclTestShot(*Window->Handle(), "arrow-shapes");
}

}  // namespace
