/*
 * Tests the cursor registry: how a cursor number turns into a shape or picture, how that reaches
 * widgets and controls, and how an animated cursor steps through its frames. The tests share the
 * registry that LclCursorRegistry() returns, so a test that registers a picture ends by setting
 * its number to nullptr. The pictures are solid 8 by 8 squares, so one pixel read back from a
 * widget's cursor tells which picture or frame it shows.
 */
#include "LclCursors.h"

#include "LclBitmaps.h"
#include "LclControls.h"
#include "LclWidgets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace {

// The colours passed in are opaque, so a transparent pixel in a finished cursor must come from the
// mask.
QImage CursorImage(QColor Colour)
{
  QImage image(8, 8, QImage::Format_ARGB32);
  image.fill(Colour);
  return image;
}

// Meant for picture cursors: a standard shape carries a null pixmap, and the pixel read from it is
// an invalid colour that matches no expected one.
QColor CursorPixel(const QCursor& Cursor, int X, int Y) { return Cursor.pixmap().toImage().pixelColor(X, Y); }

// Each registering test has its own number, so an assertion that stops one before its clean-up
// does not disturb the others.
constexpr TCursor crTestStill = 7001;
constexpr TCursor crTestAnimated = 7002;
constexpr TCursor crTestLate = 7003;

}  // namespace

TEST(LclCursors, StandardShapes)
{
  // The last row uses a number with nothing registered under it, which falls back to the arrow
  // just as crDefault does.
  const std::pair<TCursor, Qt::CursorShape> table[] = {
      {crDefault, Qt::ArrowCursor},       {crArrow, Qt::ArrowCursor},         {crIBeam, Qt::IBeamCursor},
      {crHourGlass, Qt::WaitCursor},      {crHandPoint, Qt::PointingHandCursor}, {crHelp, Qt::WhatsThisCursor},
      {crCross, Qt::CrossCursor},         {crSizeWE, Qt::SizeHorCursor},      {crSizeNS, Qt::SizeVerCursor},
      {crDrag, Qt::DragMoveCursor},       {12345, Qt::ArrowCursor},
  };
  for (const auto& [cursor, shape] : table) {
    EXPECT_EQ(LclCursorShape(cursor), shape) << cursor;
    EXPECT_EQ(LclCursorRegistry().Cursor(cursor).shape(), shape) << cursor;
  }
}

// A cursor made from a bitmap keeps its hot spot and leaves the mask's white
// pixels out; registered, it shows on widgets and follows re-registration;
// dropped, the number shows the standard shape again.
TEST(LclCursors, RegisteredCursorsFromPictures)
{
  TBitmap bitmap;
  bitmap.SetImage(CursorImage(Qt::red));
  // info below borrows the raw pointer through get(), so colour has to stay alive until the last
  // CreateIconIndirect call that reads it.
  HBITMAP colour = Create32BitAlphaBitmap(bitmap);
  QImage mask(8, 8, QImage::Format_RGB32);
  mask.fill(Qt::black);
  // One white corner separates the two mask cases: (0, 0) must come out with alpha 0, while (4,
  // 4), black in the mask, keeps its red.
  mask.setPixelColor(0, 0, Qt::white);
  TIconInfo info;
  // The two coordinates differ so that swapping x and y would fail the hotSpot check.
  info.xHotspot = 3;
  info.yHotspot = 2;
  info.hbmColor = colour.get();
  info.hbmMask = &mask;
  EXPECT_EQ(CreateIconIndirect(TIconInfo{}), nullptr);  // no colour bitmap

  TLclCursorRegistry& registry = LclCursorRegistry();
  registry.SetCursor(crTestStill, CreateIconIndirect(info));
  ASSERT_NE(registry.Cursors(crTestStill), nullptr);
  const QCursor cursor = registry.Cursor(crTestStill);
  EXPECT_EQ(cursor.hotSpot(), QPoint(3, 2));
  EXPECT_EQ(CursorPixel(cursor, 0, 0).alpha(), 0);
  EXPECT_EQ(CursorPixel(cursor, 4, 4), QColor(Qt::red));

  EXPECT_EQ(CursorPixel(LclCursor(crTestStill), 4, 4), QColor(Qt::red));  // what controls show

  QWidget window;
  QWidget widget(&window);
  registry.Apply(widget, crTestStill);
  EXPECT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
  TIconInfo blue = info;
  const QImage blueImage = CursorImage(Qt::blue);
  blue.hbmColor = &blueImage;
  // Apply is not called again: re-registering alone must turn the widget's cursor from red to
  // blue.
  registry.SetCursor(crTestStill, CreateIconIndirect(blue));
  EXPECT_EQ(CursorPixel(widget.cursor(), 4, 4), QColor(Qt::blue));

  registry.Apply(widget, crIBeam);
  EXPECT_EQ(widget.cursor().shape(), Qt::IBeamCursor);
  // Qt sets WA_SetCursor when a widget gets its own cursor and clears it on unsetCursor, so
  // crDefault has to unset the cursor, not set an arrow.
  registry.Apply(widget, crDefault);
  EXPECT_FALSE(widget.testAttribute(Qt::WA_SetCursor));  // the parent's again

  registry.SetCursor(crTestStill, nullptr);
  EXPECT_EQ(registry.Cursors(crTestStill), nullptr);
  EXPECT_EQ(registry.Cursor(crTestStill).shape(), Qt::ArrowCursor);
}

// A control's cursor number shows on its widget through the registry: a
// cursor registered, or registered again, after SetCursor reaches the widget,
// made before SetCursor or after.
TEST(LclCursors, AControlShowsACursorRegisteredAfterItsSetCursor)
{
  TWinControl before(nullptr);
  TWinControl after(nullptr);
  before.HandleNeeded();
  before.SetCursor(crTestLate);
  after.SetCursor(crTestLate);
  after.HandleNeeded();
  EXPECT_EQ(before.Handle()->cursor().shape(), Qt::ArrowCursor);

  TLclCursorRegistry& registry = LclCursorRegistry();
  // The first pass registers the number, the second registers over it; the controls get no further
  // SetCursor call.
  for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
    const QImage image = CursorImage(colour);
    TIconInfo info;
    info.hbmColor = &image;
    registry.SetCursor(crTestLate, CreateIconIndirect(info));
    for (TWinControl* control : {&before, &after})
      EXPECT_EQ(CursorPixel(control->Handle()->cursor(), 4, 4), colour) << (control == &before ? "before" : "after");
  }
  registry.SetCursor(crTestLate, nullptr);
  for (TWinControl* control : {&before, &after}) EXPECT_EQ(control->Handle()->cursor().shape(), Qt::ArrowCursor);
}

// An animated cursor steps through its frames on the widget under the
// pointer and on the override cursor; the timer runs only while one shows.
TEST(LclCursors, AnimatedCursorsSwapFrames)
{
  const QImage frames[] = {CursorImage(Qt::red), CursorImage(Qt::green), CursorImage(Qt::blue)};
  std::vector<TIconInfo> infos;
  // The loop variable must be a reference: each info stores the frame's address, and the address
  // of a copy would dangle after its pass.
  for (const QImage& frame : frames) {
    TIconInfo info;
    info.xHotspot = 1;
    info.yHotspot = 1;
    info.hbmColor = &frame;
    infos.push_back(info);
  }
  TLclCursorRegistry& registry = LclCursorRegistry();
  registry.SetCursor(crTestAnimated, CreateIconIndirect(infos));
  ASSERT_TRUE(registry.Cursors(crTestAnimated)->Animated());
  EXPECT_FALSE(registry.Animating());

  QWidget window;
  window.setGeometry(100, 100, 60, 40);
  QWidget child(&window);
  // The child covers the whole window and has no cursor of its own, so the pointer is over a
  // widget that inherits the animated one.
  child.setGeometry(0, 0, 60, 40);
  window.show();
  QApplication::processEvents();
  registry.Apply(window, crTestAnimated);
  EXPECT_TRUE(registry.Animating());
  EXPECT_EQ(CursorPixel(window.cursor(), 4, 4), QColor(Qt::red));

  QCursor::setPos(window.mapToGlobal(QPoint(30, 20)));  // over the child: the window shows the cursor
  ASSERT_EQ(QApplication::widgetAt(QCursor::pos()), &child);
  // Steps by hand instead of waiting for the timer. No events are processed from here on, so no
  // timer tick can add a step and the frame count stays exact.
  registry.Animate();
  EXPECT_EQ(CursorPixel(window.cursor(), 4, 4), QColor(Qt::green));
  // Green to blue, then past the last of the three frames back to red.
  registry.Animate();
  registry.Animate();
  EXPECT_EQ(CursorPixel(window.cursor(), 4, 4), QColor(Qt::red));

  registry.SetOverride(crTestAnimated);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  registry.Animate();
  EXPECT_EQ(CursorPixel(*QGuiApplication::overrideCursor(), 4, 4), QColor(Qt::green));
  // Qt keeps override cursors on a stack, so a new override must replace the old one; otherwise
  // the single crDefault below would uncover the animated cursor again.
  registry.SetOverride(crHourGlass);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  registry.SetOverride(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  registry.Apply(window, crDefault);
  EXPECT_FALSE(registry.Animating());
  registry.SetCursor(crTestAnimated, nullptr);
}
