/*
 * Draws controls onto small off-screen canvases and judges the result by single pixels, the bounds
 * of the ink or mean luminance; the layout tests compare computed rectangles without drawing. Most
 * expected positions are worked out from measured text, theme sizes or the drop-down width, so
 * they follow the fonts and metrics of the machine. Dark mode is a global flag, which a scope
 * object sets before the drawing call and clears after it. Canvas fonts and brushes persist
 * between calls, and several tests leave a stale one behind on purpose. The last test paints the
 * routines side by side as one picture.
 */
#include "UiNativeDraw.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclControls.h"
#include "LclForms.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiDrawTestSupport.h"
#include "UiText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Sets UiDarkViews for a scope.
struct TDarkViews {
  explicit TDarkViews(bool Dark) { UiDarkViews = Dark; }
  // Goes back to light rather than to the value found, so these scopes must not be nested: after
  // an inner one ends, the rest of the outer one would run light.
  ~TDarkViews() { UiDarkViews = false; }
};

// An image list of 16 x 16 images, solid in the given colours.
std::unique_ptr<TImageList> SolidImages(std::initializer_list<TColor> Colours)
{
  // The unique_ptr is the owner and the tests pass on images.get(), so the list has to outlive the
  // drawing. An image's index is the position of its colour in Colours; with a single colour it is
  // 0.
  auto list = std::make_unique<TImageList>(nullptr);
  list->SetWidth(16);
  list->SetHeight(16);
  for (const TColor c : Colours) {
    TBitmap b;
    LclTestFillBitmap(b, 16, 16, c);
    list->Add(&b, nullptr);
  }
  return list;
}

// A bitmap whose drawing raises.
class TRaisingBitmap : public TBitmap {
public:
  // A type of its own choosing lets the painter state test expect exactly this exception, raised
  // from the middle of a button's drawing.
  void Draw(TCanvas&, const TRect&) override { throw std::runtime_error("drawing failed"); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Appearance

TEST(UiNativeDraw, WindowFrameTextAlphaFollowsTheStates)
{
  struct TCase {
    bool Enabled, Pressed, Active, Dark;
    double Alpha;
  };
  // Rows one and three differ in Pressed alone: pressing takes light, active text from 0.8 to 1.0.
  // Rows one and four differ in Enabled alone: disabling takes it from 0.8 to 0.36.
  const TCase cases[] = {
      {true, false, true, false, 0.8},   {false, true, false, true, 0.18}, {true, true, true, false, 1.0},
      {false, false, true, false, 0.36}, {true, false, false, true, 0.24}, {true, true, true, true, 0.75},
  };
  for (const TCase& c : cases) {
    // The colour function has no parameter for dark mode and goes by the global flag, so the flag
    // must be set before the call. UiNativePalette is told the mode directly, which makes it an
    // independent reference.
    TDarkViews dark(c.Dark);
    const QColor colour = UiGetCocoaWindowFrameTextColor(c.Enabled, c.Pressed, c.Active);
    // The tolerance leaves room for alpha kept in steps of 1/255: 0.18 becomes 46/255, about
    // 0.1804.
    EXPECT_NEAR(colour.alphaF(), c.Alpha, 0.005) << c.Enabled << c.Pressed << c.Active << c.Dark;
    const QColor text = UiNativePalette(c.Dark).color(QPalette::Active, QPalette::WindowText);
    // rgb() leaves the alpha out, so this compares the base colour alone; the alpha was checked
    // above.
    EXPECT_EQ(colour.rgb(), text.rgb());
  }
  // The dark palette's text is light, the light one's dark.
  EXPECT_GT(UiNativePalette(true).color(QPalette::WindowText).lightness(), 128);
  EXPECT_LT(UiNativePalette(false).color(QPalette::WindowText).lightness(), 128);
}

// ---------------------------------------------------------------------------
// Toolbar buttons

// The text drawn is the text measured: its ink stays inside the extent.
TEST(UiNativeDrawToolbar, TextDrawsWithinItsMeasuredExtent)
{
  const std::string caption = "Toolbar";
  const TSize extent = UiGetToolbarTextExtent(caption);
  // Stops here on an empty extent, since the bounds below would then say nothing about the text.
  ASSERT_GT(extent.cx, 0);
  struct TCase {
    TAlignment Align;
    TVerticalAlignment VAlign;
    TPoint TopLeft;  // of the extent inside Rect(10, 5, 150, 45)
  };
  // The rectangle is 140 wide and 40 high. For an extent of 50 x 16 the right and bottom case
  // starts at (100, 29), the centred one at (55, 17).
  const TCase cases[] = {
      {taLeftJustify, taAlignTop, Point(10, 5)},
      {taRightJustify, taAlignBottom, Point(150 - extent.cx, 45 - extent.cy)},
      {taCenter, taVerticalCenter, Point(10 + (140 - extent.cx) / 2, 5 + (40 - extent.cy) / 2)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(int(c.Align));
    TUiTestCanvas canvas(160, 50);
    UiDrawToolbarText(canvas.Canvas.Handle(), Rect(10, 5, 150, 45), caption, true, true, true, c.Align, c.VAlign);
    const TRect ink = canvas.Painted();
    // Glyphs may overhang their advance and smoothing spreads them a little, hence the slack of
    // one pixel before and two after the extent. The last check works the other way: ink much
    // narrower than the extent means that text was cut or measured too wide.
    EXPECT_GE(ink.Left, c.TopLeft.X - 1);
    EXPECT_LE(ink.Right, c.TopLeft.X + extent.cx + 2);
    EXPECT_GE(ink.Top, c.TopLeft.Y - 1);
    EXPECT_LE(ink.Bottom, c.TopLeft.Y + extent.cy + 2);
    EXPECT_GT(ink.Width(), extent.cx - 4);
  }
}

// The chevron: 4.5 wide, 2.75 high below its top left.
TEST(UiNativeDrawToolbar, DropDownArrowIsASmallChevron)
{
  for (const double ratio : {1.0, 2.0}) {
    TUiTestCanvas canvas(30, 30, ratio);
    UiDrawDropDownArrow(canvas.Canvas, QPointF(10, 10), true, true, true);
    const TRect ink = canvas.Painted();
    // Turns logical units into device pixels. The bounds add half a unit for the pen: 10 - 0.5 =
    // 9.5, 10 + 4.5 + 0.5 = 15 and 10 + 2.75 + 0.5 = 13.25. At ratio 2 these are pixels 19, 30 and
    // 26; the far edges get one more for a partly covered pixel.
    const auto device = [&](double V) { return static_cast<int>(std::floor(V * ratio)); };
    EXPECT_GE(ink.Left, device(9.5)) << ratio;
    EXPECT_LE(ink.Right, device(15) + 1) << ratio;
    EXPECT_GE(ink.Top, device(9.5)) << ratio;
    EXPECT_LE(ink.Bottom, device(13.25) + 1) << ratio;
    // The point lies at half the width, 10 + 4.5 / 2 = 12.25, and 12.2 is just above its lower end
    // at 12.75. That is pixel (12, 12) at ratio 1 and (24, 24) at ratio 2.
    EXPECT_LT(qGray(canvas.Image.pixel(device(12.25), device(12.2))), 128) << ratio;  // the point
  }
}

TEST(UiNativeDrawToolbar, ImageAndTextAreCentredAsAPair)
{
  auto images = SolidImages({clRed});
  const TRect r = Rect(10, 5, 90, 65);
  const TUiToolbarButtonLayout both = UiToolbarButtonLayout(nullptr, r, images.get(), 0, "Save", false, false, true);
  const TSize text = UiGetToolbarTextExtent("Save");
  EXPECT_EQ(both.ImageSize, (TSize{16, 16}));
  EXPECT_EQ(both.TextSize, text);
  // The text stands below the image with a gap of 2, and each is centred across the button by its
  // own width.
  EXPECT_EQ(both.TextPos.Y, both.ImagePos.Y + 16 + 2);
  EXPECT_EQ(both.ImagePos.X, (r.Left + r.Right - 16) / 2);
  EXPECT_EQ(both.TextPos.X, (r.Left + r.Right - text.cx) / 2);
  // A text 14 high makes the pair 16 + 2 + 14 = 32 high, which leaves 14 above and 14 below in the
  // 60 of the button. An odd remainder cannot be halved, so a difference of 1 is accepted.
  const int above = both.ImagePos.Y - r.Top, below = r.Bottom - (both.TextPos.Y + text.cy);
  EXPECT_LE(std::abs(above - below), 1);

  // Without ShowText the image alone is centred; without an image the text.
  const TUiToolbarButtonLayout image = UiToolbarButtonLayout(nullptr, r, images.get(), 0, "Save", false, false, false);
  EXPECT_EQ(image.TextSize, TSize{});
  EXPECT_EQ(image.ImagePos, Point((r.Left + r.Right - 16) / 2, (r.Top + r.Bottom - 16) / 2));
  // ShowText is false here as well: without an image list the caption is laid out all the same, so
  // the button does not end up blank.
  const TUiToolbarButtonLayout textOnly = UiToolbarButtonLayout(nullptr, r, nullptr, 0, "Save", false, false, false);
  EXPECT_EQ(textOnly.TextPos, Point((r.Left + r.Right - text.cx) / 2, (r.Top + r.Bottom - text.cy) / 2));
  // The arrow right of the content's lower end.
  const TUiToolbarButtonLayout arrow = UiToolbarButtonLayout(nullptr, r, images.get(), 0, "", false, true, true);
  // With an empty caption the content is the image alone, so its lower right corner is the
  // reference. An image at y 20 puts the arrow's top at 20 + 16 - 5.5 = 30.5. Fractions of a
  // quarter are exact in a double.
  EXPECT_DOUBLE_EQ(arrow.ArrowAt.x(), arrow.ImagePos.X + 16 + 3.75);
  EXPECT_DOUBLE_EQ(arrow.ArrowAt.y(), arrow.ImagePos.Y + 16 - 5.5);
}

TEST(UiNativeDrawToolbar, SplitPartTakesTheDropDownWidth)
{
  const int w = GetUiBtnDropdownWidth(nullptr);
  // With a width of 0 the split would leave nothing to tell apart from a plain button.
  ASSERT_GT(w, 0);
  const TRect r = Rect(10, 0, 70, 40);
  const TUiToolbarButtonLayout split = UiToolbarButtonLayout(nullptr, r, nullptr, -1, "Go", true, false, true);
  EXPECT_EQ(split.ArrowPart, Rect(70 - w, 0, 70, 40));
  EXPECT_EQ(split.Content, Rect(10, 0, 70 - w, 40));
  // ArrowAt is the chevron's top left, so half its width of 4.5 comes off the middle of the part.
  // With w = 16 the part runs from 54 to 70, its middle is 62 and the arrow starts at 59.75.
  EXPECT_DOUBLE_EQ(split.ArrowAt.x(), (70 - w + 70) / 2.0 - 2.25);
  EXPECT_DOUBLE_EQ(split.ArrowAt.y(), 20.5);
  // A button narrower than the part: the part starts at 0.
  const TUiToolbarButtonLayout narrow =
      UiToolbarButtonLayout(nullptr, Rect(0, 0, w - 1, 20), nullptr, -1, "", true, false, true);
  // Right edge minus part width would be (w - 1) - w = -1. The part is held at 0 instead, and the
  // content shrinks to nothing rather than getting a negative right edge.
  EXPECT_EQ(narrow.ArrowPart.Left, 0);
  EXPECT_EQ(narrow.Content.Right, 0);
}

TEST(UiNativeDrawToolbar, BackgroundsHaveTheirAlphas)
{
  struct TCase {
    const char* Name;
    bool Hot, Pressed, Checked, Dark;
    int Grey;  // of the button's middle
  };
  // Light and dark rows mirror each other. Pressed moves the middle 32 away from the background
  // (255 to 223, 0 to 32), hot moves it 17 (255 to 238, 0 to 17), and checked looks like hot.
  const TCase cases[] = {
      {"plain", false, false, false, false, 255}, {"pressed", false, true, false, false, 223},
      {"hot", true, false, false, false, 238},    {"checked", false, false, true, false, 238},
      {"pressed dark", false, true, false, true, 32}, {"hot dark", true, false, false, true, 17},
      {"plain dark", false, false, false, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDarkViews dark(c.Dark);
    // The button's background is translucent, so the grey read back depends on what lies beneath;
    // the backdrop has to match the mode.
    TUiTestCanvas canvas(40, 30, 1, c.Dark ? QColor(Qt::black) : QColor(Qt::white));
    // No image and no caption, so the middle pixel shows the bare background.
    UiDrawToolbarButton(nullptr, canvas.Canvas, Rect(0, 0, 40, 30), nullptr, -1, "", false, false, true, c.Hot,
                        c.Pressed, c.Checked, false, true);
    EXPECT_NEAR(qRed(canvas.Image.pixel(20, 15)), c.Grey, 1);
    EXPECT_EQ(canvas.Image.pixel(0, 15), c.Dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));  // inset by 1
    EXPECT_EQ(canvas.Image.pixel(1, 1), c.Dark ? qRgb(0, 0, 0) : qRgb(255, 255, 255));   // rounded corner
  }
}

TEST(UiNativeDrawToolbar, SplitBackgroundAndArrowAreDrawnInThePart)
{
  const int w = GetUiBtnDropdownWidth(nullptr);
  TUiTestCanvas canvas(60, 30);
  UiDrawToolbarButton(nullptr, canvas.Canvas, Rect(0, 0, 60, 30), nullptr, -1, "", true, false, true, false, false,
                      false, true, true);
  // Row 5 is well above the chevron, so this reads the fill of the box; the next check reads its
  // left border.
  EXPECT_EQ(canvas.Pixel(60 - w / 2, 5), static_cast<TColor>(0xC0C0C0));
  EXPECT_EQ(canvas.Pixel(60 - w, 15), static_cast<TColor>(0x808080));
  // The button is neither hot, pressed nor checked, so its main part stays unpainted and the first
  // ink is the left edge of the split part.
  EXPECT_EQ(canvas.Painted().Left, 60 - w);
  // The chevron: darker than the grey box at its middle.
  EXPECT_LT(qRed(canvas.Image.pixel(60 - w / 2, 16)), 0xC0);
}

TEST(UiNativeDrawToolbar, ImageIsDisabledInAnInactiveWindow)
{
  auto images = SolidImages({clRed});
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 100);
  // The form owns the button and frees it, so there is no delete here. The button is what leads
  // the drawing to its form and thereby to the active state.
  auto* button = new TGraphicControl(&form);
  button->SetParent(&form);
  const auto draw = [&](bool Active) {
    // The message has to come before the drawing. It switches the form's state directly, without
    // the form being shown or focus moving between real windows.
    form.Perform(Active ? CM_ACTIVATE : CM_DEACTIVATE);
    TUiTestCanvas canvas(40, 40);
    UiDrawToolbarButton(button, canvas.Canvas, Rect(0, 0, 40, 40), images.get(), 0, "", false, false, true, false,
                        false, false, false, false);
    // The 16 x 16 image is centred in 40 x 40 and covers 12 to 28, so (20, 20) is inside it.
    return canvas.Pixel(20, 20);
  };
  EXPECT_EQ(draw(true), clRed);
  EXPECT_NE(draw(false), clRed);
}

// ---------------------------------------------------------------------------
// Headers

TEST(UiNativeDrawHeader, SortedShowsTheArrowAndABoldCaption)
{
  const TRect r = Rect(0, 0, 160, 24);
  const auto draw = [&](bool Sorted, bool Last, TUiTestCanvas& Canvas) {
    Canvas.Canvas.Font().SetStyle(TFontStyles{fsBold});  // left from an earlier column
    return UiDrawHeaderItem(nullptr, Canvas.Canvas, r, nullptr, -1, "Name", Last, 0, false, Sorted, true);
  };
  TUiTestCanvas plain(160, 24), sorted(160, 24);
  const int plainWidth = draw(false, false, plain);
  EXPECT_FALSE(plain.Canvas.Font().Style().Contains(fsBold));
  const int sortedWidth = draw(true, false, sorted);
  EXPECT_TRUE(sorted.Canvas.Font().Style().Contains(fsBold));
  // Measured after the drawing on the same canvas, because the header leaves its font there:
  // regular for the plain column, bold for the sorted one. Measured before, both would use the
  // bold font set by the lambda.
  EXPECT_EQ(plainWidth, TextWidth(plain.Canvas, "Name"));
  EXPECT_EQ(sortedWidth, TextWidth(sorted.Canvas, "Name"));
  // The indicator's area at the right (inside the separator).
  const TRect indicator = Rect(140, 2, 158, 22);
  // A mean of exactly 255 means that not one pixel of the area was touched. The area ends before
  // column 159 and leaves out rows 0 and 23, so separator and hairlines do not count.
  EXPECT_EQ(plain.MeanLuminance(indicator), 255);
  EXPECT_LT(sorted.MeanLuminance(indicator), 250);
  // Hairlines at top and bottom, the separator 4 in from both ends.
  EXPECT_LT(qRed(plain.Image.pixel(50, 0)), 255);
  EXPECT_LT(qRed(plain.Image.pixel(50, 23)), 255);
  EXPECT_LT(qRed(plain.Image.pixel(159, 12)), 255);
  EXPECT_EQ(plain.Image.pixel(159, 3), qRgb(255, 255, 255));
  TUiTestCanvas last(160, 24);
  // The last column has no separator at its right end.
  draw(false, true, last);
  EXPECT_EQ(last.Image.pixel(159, 12), qRgb(255, 255, 255));
}

TEST(UiNativeDrawHeader, LongCaptionIsCutToTheContent)
{
  TUiTestCanvas canvas(80, 24);
  const std::string caption = "A caption much wider than its column";
  const int width = UiDrawHeaderItem(nullptr, canvas.Canvas, Rect(0, 0, 80, 24), nullptr, -1, caption, true, 0,
                                     false, false, true);
  EXPECT_GT(width, 0);
  // The result is the width of the caption as cut, not of the full text. The content is 6 in from
  // either side, so at most 68 remain and it ends at x = 74, where the loop below starts. Passing
  // true for the last column keeps the separator out of that strip.
  EXPECT_LE(width, 80 - 12);
  EXPECT_EQ(canvas.Painted(qRgb(255, 255, 255)).Right <= 80, true);
  // No ink right of the content (only the hairlines).
  for (int y = 1; y < 23; ++y)
    for (int x = 74; x < 80; ++x) ASSERT_EQ(canvas.Image.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Fields

TEST(UiNativeDrawFields, ComboBoxAndEditAnswerTheirTextAreas)
{
  TUiTestCanvas canvas(200, 40);
  TRect native = Rect(10, 8, 190, 32);
  UiDrawComboBox(nullptr, canvas.Canvas, native, true, false, false, false, false, true);
  // The rectangle goes in as the frame and comes back as the text area. Its top moves up from 8 to
  // 5 while the bottom stays. With a scroll bar 15 wide the right edge becomes 190 - 21 = 169.
  EXPECT_EQ(native, Rect(13, 5, 190 - (GetUiScrollWidth(nullptr) + 6), 32));
  EXPECT_EQ(canvas.Painted(), Rect(10, 8, 190, 32));  // the whole frame inside the rectangle

  TUiTestCanvas themedCanvas(200, 40);
  TRect themed = Rect(10, 8, 190, 32);
  UiDrawComboBox(nullptr, themedCanvas.Canvas, themed, true, false, true, false, false, false);
  // The button's width comes from the theme, so only limits are checked: the text must end at
  // least 2 before the button and must not be empty.
  const int button = ThemeServices().GetDetailSize(ThemeServices().GetElementDetails(tcDropDownButtonHot)).cx;
  EXPECT_GT(themed.Left, 10);
  EXPECT_LE(themed.Right, 190 - button - 2);
  EXPECT_GT(themed.Right, themed.Left);

  TUiTestCanvas editCanvas(200, 40);
  TRect edit = Rect(10, 8, 190, 32);
  // The edit's text area shrinks on all four sides, while the frame still fills exactly the
  // rectangle passed in.
  UiDrawEdit(nullptr, editCanvas.Canvas, edit, true, false, false);
  EXPECT_GT(edit.Left, 10);
  EXPECT_LT(edit.Right, 190);
  EXPECT_GT(edit.Top, 8);
  EXPECT_LT(edit.Bottom, 32);
  EXPECT_EQ(editCanvas.Painted(), Rect(10, 8, 190, 32));
}

// The canvas's last brush and pen stay out of the style's drawing.
TEST(UiNativeDrawFields, CanvasBrushDoesNotFillTheCells)
{
  const QRgb base = QApplication::palette().color(QPalette::Base).rgb();
  const auto leftOver = [](TUiTestCanvas& C) {
    C.Canvas.Brush().SetColor(clBlack);
    C.Canvas.Brush().SetStyle(bsSolid);
    // The filled pixel lies outside the fields, which start at (10, 8), so it cannot disturb the
    // pixels read later.
    C.Canvas.FillRect(Rect(0, 0, 1, 1));  // the painter now holds the black brush
  };
  TUiTestCanvas edit(200, 40);
  leftOver(edit);
  TRect r = Rect(10, 8, 190, 32);
  UiDrawEdit(nullptr, edit.Canvas, r, true, false, false);
  EXPECT_EQ(edit.Image.pixel(100, 20), base);
  TUiTestCanvas combo(200, 40);
  leftOver(combo);
  TRect c = Rect(10, 8, 190, 32);
  UiDrawComboBox(nullptr, combo.Canvas, c, true, false, false, false, false, true);
  // The combo is asked for lightness alone, not for the palette's base colour; a fill with the
  // leftover brush would give 0.
  EXPECT_GT(qGray(combo.Image.pixel(60, 20)), 128);
}

TEST(UiNativeDrawFields, CheckBoxStatesDiffer)
{
  std::vector<QImage> shots;
  struct TCase {
    bool Checked, Enabled, Hot, Pressed;
  };
  for (const TCase c : {TCase{false, true, false, false}, TCase{true, true, false, false},
                        TCase{true, false, false, false}, TCase{false, true, false, true}}) {
    TUiTestCanvas canvas(20, 20);
    UiDrawCheckBox(nullptr, canvas.Canvas, Rect(2, 2, 18, 18), c.Checked, c.Enabled, c.Hot, c.Pressed);
    // The first shot has no earlier one to differ from, so a box that draws nothing needs a check
    // of its own.
    EXPECT_NE(canvas.Painted(), TRect{});
    // Each shot is held against all earlier ones, so the four states are compared in all six
    // pairs.
    for (const QImage& other : shots) EXPECT_NE(canvas.Image, other);
    shots.push_back(canvas.Image);
  }
}

// ---------------------------------------------------------------------------
// Buttons

TEST(UiNativeDrawButton, ForceDarkDrawsDarkInALightApplication)
{
  const TRect r = Rect(0, 0, 90, 30);
  TUiTestCanvas light(90, 30), dark(90, 30);
  UiDrawBtn(nullptr, light.Canvas, r, nullptr, nullptr, -1, "OK", {}, blImageLeft, 0, 0, btPush);
  // UiDarkViews stays false here: the state flag alone must turn this one button dark.
  UiDrawBtn(nullptr, dark.Canvas, r, nullptr, nullptr, -1, "OK", TUiBtnStates{bsForceDark}, blImageLeft, 0, 0, btPush);
  // Leaves out the frame and its corners. The caption is still inside and pulls both means towards
  // the middle, hence the generous limits.
  const TRect inner = Rect(10, 8, 80, 22);
  EXPECT_GT(light.MeanLuminance(inner), 180);
  EXPECT_LT(dark.MeanLuminance(inner), 110);
}

TEST(UiNativeDrawButton, ImageAndTitleAreCentredAsAGroup)
{
  auto images = SolidImages({clRed});
  TUiTestCanvas canvas(120, 40);
  UiDrawBtn(nullptr, canvas.Canvas, Rect(0, 0, 120, 40), nullptr, images.get(), 0, "&Open", {}, blImageLeft, 0, 0,
            btPush);
  TRect red{};
  // Finds the image by its colour: the bounds of all pure red pixels. The union with the empty
  // start rectangle is simply the first pixel found.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x)
      if (canvas.Pixel(x, y) == clRed) UnionRect(red, red, Bounds(x, y, 1, 1));
  // The full 16 shows that the image was drawn unscaled and not cut, which the position checks
  // rely on.
  ASSERT_EQ(red.Width(), 16);
  // The ampersand marks the access key and takes no room, so the title is measured without it.
  const int title = TextWidth(canvas.Canvas, "Open");
  // Image, gap of 4, title. A title 36 wide gives a group of 56, which starts at (120 - 56) / 2 =
  // 32.
  const int group = 16 + 4 + title;
  EXPECT_LE(std::abs(red.Left - (120 - group) / 2), 3);
  EXPECT_LE(std::abs((red.Top + red.Bottom) / 2 - 20), 1);
}

TEST(UiNativeDrawButton, DropDownTriangleInTheFontColour)
{
  TUiTestCanvas canvas(60, 30);
  canvas.Canvas.Font().SetColor(clBlue);
  UiDrawBtn(nullptr, canvas.Canvas, Rect(0, 0, 60, 30), nullptr, nullptr, -1, "", TUiBtnStates{bsDropDown, bsFlat},
            blImageLeft, 0, 0, btPush);
  // No caption or image: the triangle sits in the middle, one pixel up.
  EXPECT_EQ(canvas.Pixel(30, 15), clBlue);
  // Six rows above the middle the blue must have ended; otherwise a button filled with the font
  // colour would pass too.
  EXPECT_NE(canvas.Pixel(30, 9), clBlue);
}

// Every routine leaves the painter as it found it, also when drawing raises.
TEST(UiNativeDrawButton, PainterStateIsRestoredOnEveryPath)
{
  auto images = SolidImages({clRed});
  TForm form(nullptr);
  form.Font().SetColor(clGreen);
  auto* control = new TGraphicControl(&form);
  control->SetParent(&form);
  control->Font().SetColor(clGreen);
  TRaisingBitmap raising;
  // The glyph gets a real size and content, so that the button has something to draw and reaches
  // the raising Draw.
  LclTestFillBitmap(raising, 8, 8, clRed);
  struct TCase {
    const char* Name;
    std::function<void(TCanvas&)> Draw;
    bool Raises;
  };
  const TCase cases[] = {
      {"raising glyph", [&](TCanvas& C) {
         UiDrawBtn(control, C, Rect(0, 0, 60, 24), &raising, nullptr, -1, "Go", TUiBtnStates{bsForceDark},
                   blImageLeft, 0, 0, btPush);
       }, true},
      {"button", [&](TCanvas& C) {
         UiDrawBtn(control, C, Rect(0, 0, 60, 24), nullptr, images.get(), 0, "Go", TUiBtnStates{bsDropDown},
                   blImageTop, 0, 0, btRoundedTextured);
       }, false},
      {"dot", [](TCanvas& C) { UiDotTo(C, 30, 5); }, false},
      {"text", [](TCanvas& C) { UiDrawText(C, Rect(0, 0, 50, 20), "abc", QColor(1, 2, 3, 100)); }, false},
      {"shadow", [](TCanvas& C) { UiDrawShadowLine(nullptr, C, 4, 0, 40); }, false},
      {"arrow", [](TCanvas& C) { UiDrawDropDownArrow(C, QPointF(3, 3), true, false, true); }, false},
      {"toolbar text", [](TCanvas& C) { UiDrawToolbarText(C, Rect(0, 0, 60, 20), "abc", true, false, true); }, false},
      {"toolbar", [&](TCanvas& C) {
         UiDrawToolbarButton(control, C, Rect(0, 0, 60, 40), images.get(), 0, "Go", true, false, true, true, true,
                             false, true, true);
       }, false},
      {"header", [&](TCanvas& C) {
         UiDrawHeaderItem(control, C, Rect(0, 0, 60, 20), images.get(), 0, "Go", false, 0, true, true, false);
       }, false},
      {"combo", [&](TCanvas& C) {
         TRect r = Rect(0, 0, 60, 22);
         UiDrawComboBox(control, C, r, true, true, false, false, false, true);
       }, false},
      {"edit", [&](TCanvas& C) {
         TRect r = Rect(0, 0, 60, 22);
         UiDrawEdit(control, C, r, false, false, false);
       }, false},
      {"speed button", [&](TCanvas& C) {
         UiDrawDropDownBtn(control, C, Rect(0, 0, 60, 30), images.get(), 0, "Go", false, true, true, true, true,
                           clRed);
       }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiTestCanvas canvas(80, 50);
    QPainter& painter = canvas.Painter;
    // The painter gets a shifted origin and a clip first. From a default state, a routine that
    // resets the painter instead of restoring it would go unnoticed.
    painter.save();
    painter.translate(5, 5);
    painter.setClipRect(0, 0, 70, 40);
    canvas.Canvas.Font().SetColor(clMaroon);
    if (c.Raises)
      EXPECT_THROW(c.Draw(canvas.Canvas), std::runtime_error);
    else
      c.Draw(canvas.Canvas);
    // A routine that restores once too often would already have lost the shift here.
    EXPECT_EQ(painter.transform(), QTransform::fromTranslate(5, 5));
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    // Takes back the save above. If a routine had left a save of its own on the stack, this would
    // pop that one instead, and the shift and the clip would still be there in the checks that
    // follow.
    painter.restore();
    EXPECT_TRUE(painter.transform().isIdentity());
    EXPECT_FALSE(painter.hasClipping());
    if (std::string(c.Name) == "raising glyph") {
      // The font belongs to the canvas, not to the painter's saved state. It was maroon before the
      // call; green is the control's colour, so the button had already taken over the control's
      // font when the glyph raised.
      EXPECT_EQ(canvas.Canvas.Font().Color(), clGreen);
    }
  }
}

// ---------------------------------------------------------------------------
// Gallery

namespace {

void PaintNativeGallery(TCanvas& C, int Width, int Height, TImageList* images)
{
  // Brush and font colour are set afresh at the start, so that each painting begins alike whatever
  // the canvas held before.
  C.Brush().SetStyle(bsSolid);
  C.Brush().SetColor(clBtnFace);
  C.FillRect(Rect(0, 0, Width, Height));
  C.Font().SetColor(clBtnText);
  UiDrawBtn(nullptr, C, Rect(8, 8, 98, 32), nullptr, nullptr, -1, "&Push", {}, blImageLeft, 0, 0, btPush);
  UiDrawBtn(nullptr, C, Rect(104, 8, 194, 32), nullptr, images, 0, "Image", {}, blImageLeft, 0, 0, btPush);
  UiDrawBtn(nullptr, C, Rect(200, 8, 290, 32), nullptr, nullptr, -1, "Pressed", TUiBtnStates{bsPressed},
            blImageLeft, 0, 0, btPush);
  UiDrawBtn(nullptr, C, Rect(296, 8, 386, 32), nullptr, nullptr, -1, "Disabled", TUiBtnStates{bsDisabled},
            blImageLeft, 0, 0, btPush);
  UiDrawBtn(nullptr, C, Rect(392, 8, 482, 32), nullptr, nullptr, -1, "Dark", TUiBtnStates{bsForceDark}, blImageLeft,
            0, 0, btPush);
  UiDrawBtn(nullptr, C, Rect(8, 40, 98, 62), nullptr, nullptr, -1, "Check", TUiBtnStates{bsChecked}, blImageLeft, 0,
            0, btCheck);
  UiDrawBtn(nullptr, C, Rect(104, 40, 194, 62), nullptr, nullptr, -1, "Radio", TUiBtnStates{bsChecked}, blImageLeft,
            0, 0, btRadio);
  UiDrawBtn(nullptr, C, Rect(200, 40, 222, 62), nullptr, nullptr, -1, "", {}, blImageLeft, 0, 0,
            btDisclosureTriangle);
  UiDrawBtn(nullptr, C, Rect(226, 40, 248, 62), nullptr, nullptr, -1, "", TUiBtnStates{bsChecked}, blImageLeft, 0,
            0, btDisclosureTriangle);
  UiDrawBtn(nullptr, C, Rect(256, 40, 280, 64), nullptr, nullptr, -1, "", {}, blImageLeft, 0, 0, btHelp);
  UiDrawBtn(nullptr, C, Rect(296, 40, 386, 64), nullptr, images, 0, "Menu", TUiBtnStates{bsDropDown},
            blImageLeft, 0, 0, btSquare);
  UiDrawBtn(nullptr, C, Rect(392, 40, 482, 64), nullptr, nullptr, -1, "Flat hot", TUiBtnStates{bsFlat, bsHot},
            blImageLeft, 0, 0, btPush);
  UiDrawCheckBox(nullptr, C, Rect(8, 72, 24, 88), true, true, false, false);
  UiDrawCheckBox(nullptr, C, Rect(30, 72, 46, 88), false, true, true, false);
  UiDrawCheckBox(nullptr, C, Rect(52, 72, 68, 88), true, false, false, false);
  // The captions below go over fields already painted. With the solid brush still set, they could
  // get a box of button face colour behind them.
  C.Brush().SetStyle(bsClear);
  TRect combo = Rect(80, 70, 220, 92);
  // Draw first, then write: the call narrows the rectangle to the text area, and the caption is
  // fitted into what is left. The themed combo and the edit follow the same order.
  UiDrawComboBox(nullptr, C, combo, true, false, false, false, false, true);
  UiFitToCell(C, combo, "Native combo", taLeftJustify, taVerticalCenter);
  TRect themed = Rect(228, 70, 368, 92);
  UiDrawComboBox(nullptr, C, themed, true, false, true, false, false, false);
  UiFitToCell(C, themed, "Themed combo", taLeftJustify, taVerticalCenter);
  TRect edit = Rect(376, 70, 482, 92);
  UiDrawEdit(nullptr, C, edit, true, false, false);
  UiFitToCell(C, edit, "Edit", taLeftJustify, taVerticalCenter);
  UiDrawComboBoxDropDownBtn(nullptr, C, Rect(490, 70, 510, 92), true, false, false);
  UiDrawToolbarButton(nullptr, C, Rect(8, 100, 68, 150), images, 0, "Plain", false, false, true, false, false,
                      false, false, true);
  UiDrawToolbarButton(nullptr, C, Rect(72, 100, 132, 150), images, 0, "Hot", false, false, true, true, false,
                      false, false, true);
  UiDrawToolbarButton(nullptr, C, Rect(136, 100, 196, 150), images, 0, "Pressed", false, false, true, false,
                      true, false, false, true);
  UiDrawToolbarButton(nullptr, C, Rect(200, 100, 270, 150), images, 0, "Split", true, false, true, true,
                      false, false, true, true);
  UiDrawToolbarButton(nullptr, C, Rect(274, 100, 334, 150), images, 0, "Menu", false, true, true, false,
                      false, true, false, true);
  UiDrawDropDownBtn(nullptr, C, Rect(340, 100, 420, 126), images, 0, "Speed", true, true, false, false, true,
                    clNone);
  UiDrawDropDownBtn(nullptr, C, Rect(424, 100, 510, 126), images, 0, "Off", false, false, false, false, false,
                    RGBToColor(200, 60, 60));
  UiDrawToolbarText(C.Handle(), Rect(340, 128, 510, 150), "Toolbar text, centred", true, false, true, taCenter,
                    taVerticalCenter);
  C.Font().SetColor(clWindowText);
  // Shared column edges: each header starts where the one before it ends, so the separators fall
  // on the joints without gaps.
  const int hx[] = {8, 168, 328, 510};
  UiDrawHeaderItem(nullptr, C, Rect(hx[0], 158, hx[1], 182), nullptr, -1, "Name", false, 0, false, true, true);
  UiDrawHeaderItem(nullptr, C, Rect(hx[1], 158, hx[2], 182), images, 0, "Size", false, 0, true, false, true);
  UiDrawHeaderItem(nullptr, C, Rect(hx[2], 158, hx[3], 182), nullptr, -1, "Modified, a long caption that is cut",
                   true, 0, false, true, false);
}

}  // namespace

TEST(UiNativeDrawGallery, Shots)
{
  auto images = SolidImages({RGBToColor(40, 140, 220)});
  // The size is the content plus a margin of 8: the headers end at x = 510 and y = 182. Anything
  // added beyond that needs a larger size here.
  UiTestGalleryShots("UiNativeDrawGallery", 518, 190,
                     [&](TCanvas& C, int Width, int Height) { PaintNativeGallery(C, Width, Height, images.get()); });
}
