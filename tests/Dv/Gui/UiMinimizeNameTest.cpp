// Shortening paths to a width by font metrics.
#include "UiMinimizeName.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

struct TMinimizeCase {
  const char* Text;
  const char* Fits;  // the widest text that is allowed to fit
  const char* Expected;
};

class UiMinimizeNameTest : public testing::TestWithParam<TMinimizeCase> {};

// The width is that of a reference text, so the cases do not depend on the
// font's exact metrics beyond the order of the widths.
TEST_P(UiMinimizeNameTest, DropsLeadingFoldersUntilItFits)
{
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(12);
  const QFontMetrics metrics(font);
  const TMinimizeCase& c = GetParam();
  const int width = metrics.horizontalAdvance(QString::fromUtf8(c.Fits));
  EXPECT_EQ(UiMinimizeName(QString::fromUtf8(c.Text), metrics, width).toStdString(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UiMinimizeNameTest,
    testing::Values(TMinimizeCase{"/home/user/file.txt", "/home/user/file.txt", "/home/user/file.txt"},
                    TMinimizeCase{"/home/user/file.txt", ".../user/file.txt", ".../user/file.txt"},
                    TMinimizeCase{"/home/user/file.txt", ".../file.txtX", ".../file.txt"},
                    TMinimizeCase{"relative/dir/file.txt", ".../dir/file.txt", ".../dir/file.txt"},
                    TMinimizeCase{"/home/user/file.txt", "...e.txt", "...e.txt"},
                    TMinimizeCase{"/a/\xF0\x9F\x98\x80.txt", "...X.txt", "....txt"},
                    TMinimizeCase{"/home/user/file.txt", "..", "..."}));
