// Scrolling a compare body: a 1600 x 1000 body view whose control draws 60
// text rows in every paint is scrolled by one row 1,000 times, each scroll's
// paint let through; the peer is a QPlainTextEdit of the same size and font
// holding 1,000,000 lines, scrolled by one line as often. Both run offscreen
// in the Fusion style, timed from the first scroll; both answer the top row
// they end on. No input files.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"

#include "LclControls.h"
#include "LclGraphics.h"
#include "UnixControls.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int RowsPerPaint = 60;
constexpr int Scrolls = 1000;
constexpr int PeerLines = 1000000;
const char* const FontName = "DejaVu Sans Mono";
constexpr int FontSize = 10;

std::string RowText(int Row)
{
  char text[128];
  std::snprintf(text, sizeof text, "%07d  the quick brown fox jumps over the lazy dog, 0123456789 abcdefghijklmnop",
                Row);
  return text;
}

// The font of both sides, as the control library makes it.
QFont BenchFont()
{
  TFont font;
  font.SetName(FontName);
  font.SetSize(FontSize);
  return font.QtFont();
}

int RowHeight() { return QFontMetrics(BenchFont()).lineSpacing(); }

// A body control drawing RowsPerPaint rows from its top row on each paint.
class TBenchBody : public TCustomControl {
public:
  using TCustomControl::TCustomControl;
  void WSRegisterClass() override
  {
    TCustomControl::WSRegisterClass();
    TUiCocoaWSBodyControl::Register<TBenchBody>();
  }
  void Paint() override
  {
    Canvas().Brush().SetColor(clWhite);
    for (int i = 0; i < RowsPerPaint; ++i) {
      const int y = i * RowH;
      Canvas().FillRect(Rect(0, y, Width(), y + RowH));
      Canvas().TextOut(2, y, RowText(TopRow + i));
    }
  }
  int TopRow = 0;
  int RowH = 16;
};

std::string OurScrolls(TBenchTimer& Timer)
{
  TCustomControl window(nullptr);
  window.SetBounds(0, 0, ViewWidth, ViewHeight);
  auto* body = new TBenchBody(&window);
  body->SetParent(&window);
  body->SetColor(clWhite);
  body->Font().SetName(FontName);
  body->Font().SetSize(FontSize);
  body->RowH = RowHeight();
  body->SetBounds(0, 0, ViewWidth, ViewHeight);
  window.Show();
  if (!QTest::qWaitForWindowExposed(window.Handle())) throw std::runtime_error("the window did not show");
  QCoreApplication::processEvents();
  TUiCocoaCustomScrollControl* view = UiCocoaScrollControlOf(*body);
  if (!view) throw std::runtime_error("the body has no body view");
  Timer.Start();
  for (int i = 0; i < Scrolls; ++i) {
    ++body->TopRow;
    view->ScrollRect(Rect(0, 0, ViewWidth, ViewHeight), 0, -body->RowH);
    QCoreApplication::processEvents();
  }
  return "top row " + std::to_string(body->TopRow);
}

std::string PeerScrolls(TBenchTimer& Timer)
{
  QString text;
  text.reserve(PeerLines * 90);
  for (int i = 0; i < PeerLines; ++i) {
    text += QString::fromStdString(RowText(i));
    text += '\n';
  }
  QPlainTextEdit edit;
  edit.setFont(BenchFont());
  edit.setPlainText(text);
  edit.setGeometry(0, 0, ViewWidth, ViewHeight);
  edit.show();
  if (!QTest::qWaitForWindowExposed(&edit)) throw std::runtime_error("the editor did not show");
  QCoreApplication::processEvents();
  QScrollBar* bar = edit.verticalScrollBar();
  Timer.Start();
  for (int i = 0; i < Scrolls; ++i) {
    bar->setValue(bar->value() + 1);
    QCoreApplication::processEvents();
  }
  return "top row " + std::to_string(edit.cursorForPosition(QPoint(4, 4)).blockNumber());
}

}  // namespace

int main(int argc, char** argv)
{
  // A side's process gets the application (the driver needs none).
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv, [](const std::string&) {},
      [](const std::string&) {
        TBenchCase c;
        c.Name = "scroll-by-one-row";
        c.InProcess = true;
        c.Ours.Run = OurScrolls;
        c.Peer.Run = PeerScrolls;
        return std::vector<TBenchCase>{c};
      });
}
