// A screen page of a compare view drawn as coloured runs against the same
// rows drawn as plain text: 60 rows of 20 runs and 200 characters each, with
// whitespace shown, into a 1600 x 1000 image, 200 pages a run, offscreen.
// Each side answers how many rows left pixels in their band of the last page.
#include "BenchSupport.h"
#include "LclGraphics.h"
#include "LclTypes.h"
#include "UiDrawSegs.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int SegsBenchRows = 60, SegsBenchRunsPerRow = 20, SegsBenchCharsPerRow = 200, SegsBenchPages = 200;
constexpr int SegsBenchWidth = 1600, SegsBenchHeight = 1000, SegsBenchRowHeight = 16;

// Rows of a compare view: words, runs of spaces, a tab, a changed word on a
// background of its own in bold, and a line end, 200 bytes in 20 runs.
std::vector<TUiDrawSegDynArray> SegsBenchPage()
{
  std::mt19937 random(68);
  const auto word = [&random](int Length) {
    std::string text;
    for (int i = 0; i < Length; ++i) text += static_cast<char>('a' + random() % 26);
    return text;
  };
  std::vector<TUiDrawSegDynArray> rows;
  for (int r = 0; r < SegsBenchRows; ++r) {
    TUiDrawSegDynArray row;
    int left = SegsBenchCharsPerRow;
    for (int i = 0; i < SegsBenchRunsPerRow; ++i) {
      std::string text;
      if (i == SegsBenchRunsPerRow - 1) text = "\n";
      else if (i == SegsBenchRunsPerRow - 2) text = word(left - 1);
      else if (i == 3) text = "\t";
      else if (i % 2 == 1) text = std::string(static_cast<std::size_t>(1 + i % 3), ' ');
      else text = word(5 + static_cast<int>(random() % 11));
      left -= static_cast<int>(text.size());
      if (i % 6 == 4) row.push_back({clHighlight, clHighlightText, {fsBold}, text});
      else row.push_back({clDefault, text[0] > ' ' ? clWindowText : clGrayText, {}, text});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The number of row bands with a pixel other than white.
std::string SegsBenchRowsDrawn(const QImage& Image)
{
  int drawn = 0;
  for (int r = 0; r < SegsBenchRows; ++r) {
    bool any = false;
    for (int y = r * SegsBenchRowHeight; y < (r + 1) * SegsBenchRowHeight && !any; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
      for (int x = 0; x < Image.width() && !any; ++x) any = line[x] != qRgb(255, 255, 255);
    }
    drawn += any;
  }
  return "rows drawn " + std::to_string(drawn);
}

std::string SegsBenchOurs(TBenchTimer& Timer)
{
  const std::vector<TUiDrawSegDynArray> rows = SegsBenchPage();
  QImage image(SegsBenchWidth, SegsBenchHeight, QImage::Format_RGB32);
  Timer.Start();
  for (int page = 0; page < SegsBenchPages; ++page) {
    image.fill(Qt::white);
    QPainter painter(&image);
    TCanvas canvas;
    canvas.BindPainter(&painter);
    canvas.Font().SetHeight(-13);
    for (int r = 0; r < SegsBenchRows; ++r)
      UiDrawSegs(canvas, Rect(0, r * SegsBenchRowHeight, SegsBenchWidth, (r + 1) * SegsBenchRowHeight),
                 rows[static_cast<std::size_t>(r)], true, taLeftJustify);
    canvas.BindPainter(nullptr);
  }
  return SegsBenchRowsDrawn(image);
}

std::string SegsBenchPlain(TBenchTimer& Timer)
{
  std::vector<QString> rows;
  for (const TUiDrawSegDynArray& row : SegsBenchPage()) {
    std::string text = UiSegsText(row);
    std::replace_if(text.begin(), text.end(), [](char C) { return C == '\t' || C == '\n'; }, ' ');
    rows.push_back(QString::fromStdString(text));
  }
  TFont font;
  font.SetHeight(-13);
  const QFont qfont = font.QtFont();
  QImage image(SegsBenchWidth, SegsBenchHeight, QImage::Format_RGB32);
  Timer.Start();
  for (int page = 0; page < SegsBenchPages; ++page) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(qfont);
    painter.setPen(Qt::black);
    const qreal ascent = QFontMetricsF(qfont).ascent();
    for (int r = 0; r < SegsBenchRows; ++r)
      painter.drawText(QPointF(0, r * SegsBenchRowHeight + ascent), rows[static_cast<std::size_t>(r)]);
  }
  return SegsBenchRowsDrawn(image);
}

}  // namespace

int main(int argc, char** argv)
{
  // Both sides paint in an offscreen application that ends before the
  // process's static objects do.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  return BenchMain(
      argc, argv, [](const std::string&) {},
      [](const std::string&) {
        TBenchCase page;
        page.Name = "page";
        page.Ours.Run = SegsBenchOurs;
        page.Peer.Run = SegsBenchPlain;
        page.InProcess = true;
        return std::vector<TBenchCase>{page};
      });
}
