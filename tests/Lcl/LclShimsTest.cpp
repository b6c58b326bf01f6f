/*
 * Checks the Win32-style metric, drawing, scrolling, caret and cursor functions against what Qt
 * reports or paints. The drawing tests run a callback on a TCanvas bound to an in-memory image,
 * then read pixels or compare whole images. Metrics, edge colours, text sizes and the caret colour
 * are expected as the current style, palette and font give them. The caret test grabs a widget
 * instead, and its steps depend on their order because the caret functions share one current
 * caret.
 */
#include "LclShims.h"

#include "LclGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

// Runs Draw on a canvas over a white Width x Height image and answers it.
QImage ShimDrawn(int Width, int Height, const std::function<void(TCanvas&)>& Draw)
{
  // RGB32 carries no transparency, so two drawn images compare equal exactly when their colours
  // match, which the frame-control test relies on.
  QImage image(Width, Height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TCanvas canvas;
  canvas.BindPainter(&painter);
  Draw(canvas);
  // Unbound before the painter ends, so the canvas never holds a painter that is no longer active.
  canvas.BindPainter(nullptr);
  painter.end();
  return image;
}

// Paints itself all white, so anything else on it came after its paint.
class TWhiteWidget : public QWidget {
protected:
  // The temporary painter ends with this statement; Qt allows one active painter on a widget at a
  // time, so it must be gone before anything paints on top.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

}  // namespace

TEST(LclShims, SystemMetricsComeFromTheStyle)
{
  const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  // With an extent of zero, the scroll bar rows below would pass even for a function that always
  // answers 0.
  EXPECT_GT(extent, 0);
  // The last row covers an index outside the named ones, which must answer 0.
  const std::pair<int, int> table[] = {{SM_CXVSCROLL, extent}, {SM_CYHSCROLL, extent}, {SM_CXHSCROLL, extent},
                                       {SM_CXBORDER, frame},   {SM_CYBORDER, frame},   {99, 0}};
  for (const auto& [index, expected] : table) EXPECT_EQ(GetSystemMetrics(index), expected) << index;
}

// Raised and sunken rings, outer and inner, on all or some sides.
TEST(LclShims, DrawEdgeRings)
{
  const QPalette p = QApplication::palette();
  const QColor light = p.color(QPalette::Light), midlight = p.color(QPalette::Midlight);
  const QColor dark = p.color(QPalette::Dark), shadow = p.color(QPalette::Shadow);
  // Left and top share one colour in each ring, right and bottom another. The third case leaves
  // out BF_TOP.
  struct TCase {
    unsigned Edge, Flags;
    QColor OuterTopLeft, OuterBottomRight, InnerTopLeft, InnerBottomRight;
  } cases[] = {
      {BDR_RAISEDOUTER | BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, midlight, shadow, light, dark},
      {BDR_SUNKENOUTER | BDR_SUNKENINNER, BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, dark, light, shadow, midlight},
      {BDR_SUNKENOUTER | BDR_SUNKENINNER, BF_LEFT | BF_BOTTOM | BF_RIGHT, dark, light, shadow, midlight},
  };
  for (const TCase& c : cases) {
    const QImage image = ShimDrawn(10, 10, [&](TCanvas& Canvas) { DrawEdge(&Canvas, Rect(0, 0, 10, 10), c.Edge, c.Flags); });
    // pixel() sets the alpha byte, so white reads 0xFFFFFFFF; the mask reduces both sides to plain
    // RGB.
    auto at = [&](int X, int Y) { return image.pixel(X, Y) & 0xFFFFFF; };
    // Row 5 is clear of the corners: columns 0 and 9 hold the outer ring, 1 and 8 the inner one.
    EXPECT_EQ(at(0, 5), c.OuterTopLeft.rgb() & 0xFFFFFF) << c.Edge;
    EXPECT_EQ(at(9, 5), c.OuterBottomRight.rgb() & 0xFFFFFF) << c.Edge;
    EXPECT_EQ(at(1, 5), c.InnerTopLeft.rgb() & 0xFFFFFF) << c.Edge;
    EXPECT_EQ(at(8, 5), c.InnerBottomRight.rgb() & 0xFFFFFF) << c.Edge;
    EXPECT_EQ(at(5, 5), 0xFFFFFFu) << c.Edge;
    // Without BF_TOP the middle of the top row must stay white.
    EXPECT_EQ(at(5, 0), c.Flags & BF_TOP ? c.OuterTopLeft.rgb() & 0xFFFFFF : 0xFFFFFFu) << c.Edge;
  }
}

// DT_CALCRECT measures (the "&" of a prefix takes no room); DT_RIGHT puts
// the text at the right edge; an unbound canvas draws nothing.
TEST(LclShims, DrawTextPlacesAndMeasures)
{
  TCanvas measure;
  const QFontMetrics metrics(measure.Font().QtFont());
  // Starts with no width, so any width afterwards comes from measuring, while Left must stay at
  // 10.
  TRect r = Rect(10, 5, 10, 5);
  EXPECT_EQ(DrawText(&measure, "File", r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX), metrics.height());
  EXPECT_EQ(r.Width(), metrics.boundingRect(QRect(), Qt::TextSingleLine, "File").width());
  EXPECT_EQ(r.Left, 10);
  TRect withPrefix = Rect(0, 0, 0, 0);
  DrawText(&measure, "&File", withPrefix, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(withPrefix.Width(), r.Width());
  TRect unbound = Rect(0, 0, 100, 20);
  EXPECT_EQ(DrawText(&measure, "File", unbound, DT_SINGLELINE), 0);

  const QImage image = ShimDrawn(120, 20, [](TCanvas& Canvas) {
    TRect box = Rect(0, 0, 120, 20);
    DrawText(&Canvas, "Wide", box, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
  });
  // Both stay -1 if nothing is drawn, which fails the checks below.
  int first = -1, last = -1;
  for (int x = 0; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) != QColor(Qt::white)) {
        if (first < 0) first = x;
        last = x;
      }
  // The text must start in the right half of the 120 columns and may leave up to nine blank
  // columns at its right.
  EXPECT_GT(first, 60);
  EXPECT_GE(last, 110);
}

// The frame-control kinds draw in their states; others are refused.
TEST(LclShims, FrameControls)
{
  auto drawn = [](unsigned Type, unsigned State, bool* Result = nullptr) {
    return ShimDrawn(20, 20, [&](TCanvas& Canvas) {
      const bool result = DrawFrameControl(&Canvas, Rect(2, 2, 18, 18), Type, State);
      if (Result) *Result = result;
    });
  };
  const QImage blank = ShimDrawn(20, 20, [](TCanvas&) {});
  bool result = false;
  EXPECT_NE(drawn(DFC_SCROLL, DFCS_SCROLLSIZEGRIP, &result), blank);
  EXPECT_TRUE(result);
  EXPECT_NE(drawn(DFC_SCROLL, DFCS_SCROLLCOMBOBOX), drawn(DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_PUSHED));
  EXPECT_NE(drawn(DFC_SCROLL, DFCS_SCROLLCOMBOBOX), drawn(DFC_SCROLL, DFCS_SCROLLCOMBOBOX | DFCS_FLAT));
  EXPECT_NE(drawn(DFC_BUTTON, DFCS_BUTTONCHECK), drawn(DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED));
  EXPECT_NE(drawn(DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED),
            drawn(DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE));
  // result is still true from the size grip call, so the false below must have been written by
  // this one.
  EXPECT_EQ(drawn(7, 0, &result), blank);
  EXPECT_FALSE(result);
}

TEST(LclShims, ScrollWindowExReportsTheUncoveredPart)
{
  QWidget widget;
  widget.resize(100, 50);
  TRect update;
  EXPECT_TRUE(ScrollWindowEx(&widget, 0, -10, nullptr, nullptr, nullptr, &update, SW_INVALIDATE));
  // Moving 50 rows up by 10 uncovers rows 40 to 49.
  EXPECT_EQ(update, Rect(0, 40, 100, 50));
  const TRect area = Rect(10, 0, 60, 50);
  EXPECT_TRUE(ScrollWindowEx(&widget, 5, 0, &area, nullptr, nullptr, &update, SW_INVALIDATE));
  // Only the given area scrolls: columns 10 to 59 move right by 5, uncovering 10 to 14 inside it,
  // not at the widget's edge.
  EXPECT_EQ(update, Rect(10, 0, 15, 50));
  EXPECT_FALSE(ScrollWindowEx(nullptr, 0, 1, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_TRUE(InvalidateRect(&widget, &area, true));
  EXPECT_FALSE(InvalidateRect(nullptr, nullptr, false));
}

// The caret paints over the control's own paint while shown, answers the
// input method, nests hide and show, and goes with its widget.
TEST(LclShims, CaretPaintsAfterTheControl)
{
  auto widget = std::make_unique<TWhiteWidget>();
  widget->resize(40, 30);
  const QColor bar = widget->palette().color(QPalette::Text);
  EXPECT_FALSE(ShowCaret(widget.get()));  // no caret yet
  ASSERT_TRUE(CreateCaret(widget.get(), nullptr, 2, 12));
  ASSERT_TRUE(SetCaretPos(10, 4));
  TPoint pos;
  EXPECT_TRUE(GetCaretPos(pos));
  EXPECT_EQ(pos, Point(10, 4));
  EXPECT_EQ(widget->grab().toImage().pixelColor(10, 8), QColor(Qt::white));  // made hidden

  EXPECT_TRUE(ShowCaret(widget.get()));
  // At (10, 4) and 2 x 12, the caret covers columns 10 to 11 and rows 4 to 15. The probes take its
  // last corner and the first pixels beyond it.
  QImage shot = widget->grab().toImage();
  EXPECT_EQ(shot.pixelColor(10, 8), bar);
  EXPECT_EQ(shot.pixelColor(11, 15), bar);
  EXPECT_EQ(shot.pixelColor(12, 8), QColor(Qt::white));
  EXPECT_EQ(shot.pixelColor(10, 16), QColor(Qt::white));

  QInputMethodQueryEvent query(Qt::ImCursorRectangle);
  QApplication::sendEvent(widget.get(), &query);
  EXPECT_EQ(query.value(Qt::ImCursorRectangle).toRect(), QRect(10, 4, 2, 12));

  // Hides are counted, and a null widget means the current caret: two hides need two shows before
  // it paints again.
  EXPECT_TRUE(HideCaret(widget.get()));
  EXPECT_TRUE(HideCaret(nullptr));
  EXPECT_TRUE(ShowCaret(widget.get()));
  EXPECT_EQ(widget->grab().toImage().pixelColor(10, 8), QColor(Qt::white));  // still hidden once
  EXPECT_TRUE(ShowCaret(widget.get()));
  EXPECT_EQ(widget->grab().toImage().pixelColor(10, 8), bar);

  QWidget other;
  // A widget that does not own the caret cannot hide it.
  EXPECT_FALSE(HideCaret(&other));
  EXPECT_TRUE(DestroyCaret());
  EXPECT_FALSE(DestroyCaret());
  EXPECT_EQ(widget->grab().toImage().pixelColor(10, 8), QColor(Qt::white));

  ASSERT_TRUE(CreateCaret(widget.get(), nullptr, 1, 10));
  widget.reset();  // the caret goes with its widget
  // Null was accepted while a caret existed, so failure here shows that none is left.
  EXPECT_FALSE(ShowCaret(nullptr));
  EXPECT_FALSE(SetCaretPos(1, 1));
}

TEST(LclShims, CursorPosAndBeep)
{
  // Placing the pointer first gives the query a known answer.
  QCursor::setPos(37, 41);
  TPoint pos;
  EXPECT_TRUE(GetCursorPos(pos));
  EXPECT_EQ(pos, Point(37, 41));
  EXPECT_TRUE(MessageBeep(0));
}
