#include "LclHints.h"

#include "LclApplication.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace {

constexpr int HintMargin = 4;  // between the border and the text

QRect ToQRect(const TRect& R) { return QRect(R.Left, R.Top, R.Width(), R.Height()); }

}  // namespace

// The tool-tip window: paints through its hint window.
class THintWindow::TWidget : public QWidget {
public:
  explicit TWidget(THintWindow& AOwner)
      : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FOwner(AOwner)
  {
    setAttribute(Qt::WA_ShowWithoutActivating);
  }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    FOwner.FCanvas.BindPainter(&painter);
    try {
      FOwner.Paint();
    } catch (...) {
      FOwner.FCanvas.BindPainter(nullptr);
      if (Application) Application->HandleException(&FOwner);
      return;
    }
    FOwner.FCanvas.BindPainter(nullptr);
  }

private:
  THintWindow& FOwner;
};

THintWindow::THintWindow(TComponent* AOwner) : TComponent(AOwner) { FCanvas.Font().SetColor(clInfoText); }

THintWindow::~THintWindow() = default;

QWidget* THintWindow::Handle()
{
  if (!FWidget) FWidget = std::make_unique<TWidget>(*this);
  return FWidget.get();
}

void THintWindow::ActivateHint(const TRect& ARect, const std::string& AHint) { ActivateHintData(ARect, AHint, nullptr); }

void THintWindow::ActivateHintData(const TRect& ARect, const std::string& AHint, void*)
{
  FCaption = AHint;
  FBoundsRect = ARect;
  QWidget* w = Handle();
  w->setGeometry(ToQRect(ARect));
  w->show();
  w->update();
}

TRect THintWindow::CalcHintRect(int MaxWidth, const std::string& AHint, void*)
{
  const QFontMetrics metrics(Font().QtFont());
  const int width = MaxWidth > 2 * HintMargin ? MaxWidth - 2 * HintMargin : 1 << 20;
  const QRect text = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap | Qt::AlignLeft,
                                          QString::fromStdString(AHint));
  return Rect(0, 0, text.width() + 2 * HintMargin, text.height() + 2 * HintMargin);
}

void THintWindow::SetColor(TColor Value)
{
  FColor = Value;
  if (FWidget) FWidget->update();
}

bool THintWindow::Visible() const { return FWidget && FWidget->isVisible(); }

void THintWindow::Hide()
{
  if (FWidget) FWidget->hide();
}

void THintWindow::Paint()
{
  const TRect client = Rect(0, 0, FBoundsRect.Width(), FBoundsRect.Height());
  FCanvas.Brush().SetColor(FColor);
  FCanvas.Brush().SetStyle(bsSolid);
  FCanvas.FillRect(client);
  FCanvas.Brush().SetColor(clInfoText);
  FCanvas.FrameRect(client);
  FCanvas.Brush().SetStyle(bsClear);
  TTextStyle style;
  style.SingleLine = false;
  TRect text = client;
  InflateRect(text, -HintMargin, -HintMargin);
  FCanvas.TextRect(text, text.Left, text.Top, FCaption, style);
}
