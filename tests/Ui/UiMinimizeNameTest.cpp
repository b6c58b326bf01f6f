// Shortening paths and URLs to a width by font metrics (the form the print
// renderer uses).
#include "UiText.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>

struct TMinimizeCase {
  const char* Text;
  const char* Fits;  // the widest text that is allowed to fit
  const char* Expected;
};

namespace {

QFontMetrics MonoMetrics()
{
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  return QFontMetrics(font);
}

}  // namespace

class UiMinimizeNameTest : public testing::TestWithParam<TMinimizeCase> {};

// The width is that of a reference text in a font of fixed pitch, so the
// cases depend only on the number of characters.
TEST_P(UiMinimizeNameTest, DropsLeadingFoldersThenCutsTheName)
{
  const QFontMetrics metrics = MonoMetrics();
  const TMinimizeCase& c = GetParam();
  const int width = metrics.horizontalAdvance(QString::fromUtf8(c.Fits));
  EXPECT_EQ(UiMinimizeName(QString::fromUtf8(c.Text), metrics, width).toStdString(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UiMinimizeNameTest,
    testing::Values(TMinimizeCase{"/home/user/file.txt", "/home/user/file.txt", "/home/user/file.txt"},
                    TMinimizeCase{"/home/user/file.txt", "/.../user/file.txt", "/.../user/file.txt"},
                    TMinimizeCase{"/home/user/file.txt", "/.../file.txt", "/.../file.txt"},
                    TMinimizeCase{"/home/user/file.txt", "/.../file.tx", ".../file.txt"},
                    TMinimizeCase{"relative/dir/file.txt", ".../dir/file.txt", ".../dir/file.txt"},
                    TMinimizeCase{"relative/dir/file.txt", ".../dir/file.tx", ".../file.txt"},
                    TMinimizeCase{"/home/user/file.txt", "file.tx", "file..."},
                    TMinimizeCase{"/a/\xF0\x9F\x98\x80\xF0\x9F\x98\x80.txt", "...", "..."},
                    TMinimizeCase{"/home/user/file.txt", "..", "..."}));

// Whatever the width, a character outside the basic plane goes whole or
// stays whole.
TEST(UiMinimizeName, NeverSplitsASurrogatePair)
{
  const QFontMetrics metrics = MonoMetrics();
  const QString name = QString::fromUtf8("/a/b\xF0\x9F\x98\x80x\xF0\x9F\x98\x80\xF0\x9F\x98\x80.txt");
  for (int width = 0; width <= metrics.horizontalAdvance(name); ++width) {
    const QString shortened = UiMinimizeName(name, metrics, width);
    for (qsizetype i = 0; i < shortened.size(); ++i) {
      const QChar c = shortened.at(i);
      if (c.isHighSurrogate()) {
        ASSERT_TRUE(i + 1 < shortened.size() && shortened.at(i + 1).isLowSurrogate()) << width;
      } else if (c.isLowSurrogate()) {
        ASSERT_TRUE(i > 0 && shortened.at(i - 1).isHighSurrogate()) << width;
      }
    }
  }
}
