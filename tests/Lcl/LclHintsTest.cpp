#include "LclApplication.h"
#include "LclHints.h"
#include "LclTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

// A hint window is our own tool-tip window: CalcHintRect measures the text
// with margins (wrapped at the maximum width), ActivateHint shows it there.
TEST(LclHintWindow, MeasuresAndShows)
{
  THintWindow hint(nullptr);
  const TRect one = hint.CalcHintRect(300, "Compare the selected files", nullptr);
  EXPECT_EQ(one.Left, 0);
  EXPECT_EQ(one.Top, 0);
  EXPECT_GT(one.Width(), hint.Canvas().TextWidth("Compare the selected files"));
  const TRect wrapped = hint.CalcHintRect(80, "Compare the selected files", nullptr);
  EXPECT_LE(wrapped.Width(), 80);
  EXPECT_GT(wrapped.Height(), one.Height());

  TRect r = one;
  OffsetRect(r, 40, 30);
  hint.ActivateHint(r, "Compare the selected files");
  ASSERT_TRUE(hint.Visible());
  QWidget* w = hint.Handle();
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::ToolTip));
  EXPECT_EQ(w->geometry(), QRect(40, 30, one.Width(), one.Height()));
  EXPECT_EQ(hint.Caption(), "Compare the selected files");
  const QImage image = w->grab().toImage();
  const TColor info = ColorToRGB(clInfoBk);
  EXPECT_EQ(image.pixelColor(w->width() / 2, 1), QColor(Red(info), Green(info), Blue(info)))
      << "background is the info colour";
  const TColor frame = ColorToRGB(clInfoText);
  EXPECT_EQ(image.pixelColor(0, w->height() / 2), QColor(Red(frame), Green(frame), Blue(frame))) << "frame";
  LclTestShot(*w, "hint-window");
  hint.Hide();
  EXPECT_FALSE(hint.Visible());
}
