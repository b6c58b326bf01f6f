/*
 * Implements the status bar, tool bar with its buttons, page control, progress bar and track bar
 * on top of Qt. The status bar and tool bar paint themselves on a canvas, while the other three
 * wrap a Qt widget that a registered factory builds. Each wrapped control keeps its state in its
 * own fields and copies it to the widget in PushStateToWidget, so setters work before the widget
 * exists. In the other direction, the tab widget and the slider report user input through signals
 * that TLclBarSignals routes to TabClicked and SetPosition. Because a control also changes its
 * widget itself, the page control uses a flag and the track bar blocks signals, so that such
 * changes are not taken for user input.
 */
#include "LclComCtrlsBars.h"

#include "LclActions.h"
#include "LclActnLinks.h"
#include "LclButtons.h"
#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclMenus.h"
#include "LclShims.h"
#include "LclWidgets.h"

#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QObject>
#include <QPainter>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>
#include <cstdlib>

namespace {
// A slider that draws its track bar's selection range over the groove,
// under the handle.
class TLclTrackSlider : public QSlider {
public:
  using QSlider::QSlider;

protected:
  // Paints in two passes, groove and tick marks first and the handle last, because the selection
  // range has to lie between them. Drawing the whole slider in one call would leave no place for
  // it.
  void paintEvent(QPaintEvent* /*Event*/) override
  {
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    auto* bar = dynamic_cast<TTrackBar*>(LclControlOf(this));
    if (bar && bar->ShowSelRange() && bar->SelEnd() > bar->SelStart()) {
      const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
      const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
      const bool horizontal = orientation() == Qt::Horizontal;
      const int handleLength = horizontal ? handle.width() : handle.height();
      // The handle's leading edge can travel only the groove length less the handle length, and
      // adding half the handle in the lambda gives its centre. With a groove of 100, a handle of
      // 10 and a range of 0 to 10, value 5 gives 45 + 5 = 50.
      const int span = (horizontal ? groove.width() : groove.height()) - handleLength;
      const auto at = [&](int Value) {
        return QStyle::sliderPositionFromValue(minimum(), maximum(), Value, span, option.upsideDown) + handleLength / 2;
      };
      // The selection ends are stored as given, so they are limited to the slider's range only
      // here.
      const int a = at(std::clamp(bar->SelStart(), minimum(), maximum()));
      const int b = at(std::clamp(bar->SelEnd(), minimum(), maximum()));
      // With option.upsideDown set, the larger value has the smaller coordinate, so min and abs
      // keep the rectangle from getting a negative size.
      const QRect sel = horizontal ? QRect(groove.left() + std::min(a, b), groove.center().y() - 2, std::abs(b - a), 4)
                                   : QRect(groove.center().x() - 2, groove.top() + std::min(a, b), 4, std::abs(b - a));
      painter.fillRect(sel, palette().color(QPalette::Highlight));
    }
    option.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
  }
};
}  // namespace

namespace {
// A tab widget that tells where its pages lie (without showing it first).
class TLclTabWidget : public QTabWidget {
public:
  using QTabWidget::QTabWidget;
  // The style works the rectangle out from the option alone, so this answers before the widget has
  // been shown or laid out. It needs a subclass because initStyleOption is protected.
  QRect PageRect() const
  {
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
  }
};
}  // namespace

// The factories and signal slots of the wrapped bars.
struct TLclBarSignals {
  static QWidget* Tabs(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = LclMakeWidget<TLclTabWidget>(Control, Params);
    auto& pages = static_cast<TPageControl&>(Control);
    // The widget is also the context object, so the connection ends with it. The signal fires for
    // changes made by code too, and TabClicked sorts those out.
    QObject::connect(w, &QTabWidget::currentChanged, w,
                     [&pages](int Index) { LclDispatch(&pages, [&] { pages.TabClicked(Index); }); });
    return w;
  }

  static QWidget* Progress(TWinControl& Control, const TCreateParams& Params)
  {
    return LclMakeWidget<QProgressBar>(Control, Params);
  }

  static QWidget* Slider(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = LclMakeWidget<TLclTrackSlider>(Control, Params);
    auto& bar = static_cast<TTrackBar&>(Control);
    // By the time this runs the slider already holds Value, so SetPosition finds nothing to write
    // back and just records the position and reports the change.
    QObject::connect(w, &QSlider::valueChanged, w, [&bar](int Value) {
      LclDispatch(&bar, [&] { bar.SetPosition(Value); });
    });
    return w;
  }
};

// ---------------------------------------------------------------------------
// Status bar

void TStatusPanel::SetText(const std::string& Value)
{
  if (FText == Value) return;
  FText = Value;
  Changed(false);
}

void TStatusPanel::SetWidth(int Value)
{
  if (FWidth == Value) return;
  FWidth = Value;
  // A new width moves every panel after this one, so the change is reported for all items; text
  // and alignment concern this panel alone.
  Changed(true);
}

void TStatusPanel::SetAlignment(TAlignment Value)
{
  if (FAlignment == Value) return;
  FAlignment = Value;
  Changed(false);
}

TStatusPanels::TStatusPanels(TStatusBar* AOwner, TCollectionItemClass AItemClass)
    : TCollection(std::move(AItemClass)), FStatusBar(AOwner)
{
}

TPersistent* TStatusPanels::GetOwner() const { return FStatusBar; }

// Ignores which item changed and repaints the whole bar, since panel positions are computed afresh
// on each paint.
void TStatusPanels::Update(TCollectionItem* /*Item*/)
{
  if (FStatusBar) FStatusBar->Invalidate();
}

TStatusBar::TStatusBar(TComponent* AOwner) : TCustomControl(AOwner)
{
  FControlStyle.Exclude(csAcceptsControls);
  SetBounds(0, 0, 200, 23);
  SetAlign(alBottom);
}

TStatusBar::~TStatusBar() = default;

std::unique_ptr<TStatusPanels> TStatusBar::CreatePanels()
{
  return std::make_unique<TStatusPanels>(this, GetPanelClass());
}

TCollectionItemClass TStatusBar::GetPanelClass() { return VtCollectionItemClass<TStatusPanel>(); }

// Creates the collection on first use. Until then FPanels is null, which PanelRect answers with an
// empty rectangle and Paint by drawing the simple text.
TStatusPanels& TStatusBar::Panels()
{
  if (!FPanels) FPanels = CreatePanels();
  return *FPanels;
}

void TStatusBar::SetSimplePanel(bool Value)
{
  if (FSimplePanel == Value) return;
  FSimplePanel = Value;
  Invalidate();
}

void TStatusBar::SetSimpleText(const std::string& Value)
{
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  if (FSimplePanel) Invalidate();
}

// A hint with text switches the bar to the simple panel, and an empty hint switches it back to the
// panels. This overwrites whatever SimplePanel and SimpleText held. Returns false, leaving the
// action unhandled, when it is no hint or FAutoHint is off.
bool TStatusBar::ExecuteAction(TBasicAction* Action)
{
  auto* hint = dynamic_cast<THintAction*>(Action);
  if (!FAutoHint || !hint) return false;
  SetSimplePanel(!hint->Hint().empty());
  SetSimpleText(hint->Hint());
  return true;
}

TRect TStatusBar::PanelRect(int Index) const
{
  if (FSimplePanel || !FPanels || Index < 0 || Index >= FPanels->Count()) return Rect(0, 0, 0, 0);
  const TRect client = ClientRect();
  int x = client.Left;
  for (int i = 0; i < Index; ++i) x += FPanels->Items(i)->Width();
  // The last panel ignores its own width and runs to the client edge. With widths 50 and 80 in a
  // client 200 wide, panel 1 spans 50 to 200. If the earlier panels already pass the edge, max
  // keeps the width at zero instead of negative.
  const int right = Index == FPanels->Count() - 1 ? std::max(x, client.Right) : x + FPanels->Items(Index)->Width();
  return Rect(x, client.Top, right, client.Bottom);
}

void TStatusBar::DrawPanel(TStatusPanel* Panel, const TRect& Rect)
{
  // A handler replaces the default text entirely; the background and the dividers are still drawn
  // by Paint.
  if (OnDrawPanel) {
    OnDrawPanel(this, Panel, Rect);
    return;
  }
  TTextStyle style;
  style.Alignment = Panel->Alignment();
  style.Layout = LclGraphics::tlCenter;
  TRect r = Rect;
  InflateRect(r, -3, 0);
  Canvas().Brush().SetStyle(bsClear);
  Canvas().TextRect(r, r.Left, r.Top, Panel->Text(), style);
}

void TStatusBar::Paint()
{
  const TRect client = ClientRect();
  // clDefault is a marker rather than a colour to paint with, so the button face colour stands in
  // for it.
  Canvas().Brush().SetColor(Color() == clDefault ? clBtnFace : Color());
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(client);
  if (FSimplePanel || !FPanels) {
    TTextStyle style;
    style.Layout = LclGraphics::tlCenter;
    TRect r = client;
    InflateRect(r, -3, 0);
    Canvas().Brush().SetStyle(bsClear);
    Canvas().TextRect(r, r.Left, r.Top, FSimpleText, style);
  } else {
    for (int i = 0; i < FPanels->Count(); ++i) {
      const TRect r = PanelRect(i);
      // A sunken divider after every panel but the last.
      if (i + 1 < FPanels->Count()) DrawEdge(Canvas().Handle(), Rect(r.Right - 2, r.Top + 2, r.Right, r.Bottom - 2), BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_LEFT);
      DrawPanel(FPanels->Items(i), r);
    }
  }
  TCustomControl::Paint();
}

// ---------------------------------------------------------------------------
// Tool button

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner)
{
  // Click comes from the release (MouseUp), not from the bridge.
  FControlStyle.Exclude(csClickEvents);
  FControlStyle.Exclude(csDoubleClicks);
  SetBounds(0, 0, 23, 22);
}

// Null when the parent is not a tool bar; the callers then fall back on the button's own size and
// a flat look.
TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

void TToolButton::SetStyle(TToolButtonStyle Value)
{
  if (FStyle == Value) return;
  FStyle = Value;
  // Only a button that still has the constructor's width of 23 shrinks to 8, so a separator given
  // another width keeps it.
  if (FStyle == tbsSeparator && Width() == 23) SetWidth(8);
  RequestAlign();
  Invalidate();
}

void TToolButton::SetDown(bool Value)
{
  if (FDown == Value) return;
  FDown = Value;
  Invalidate();
}

void TToolButton::SetImageIndex(TImageIndex Value)
{
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Invalidate();
}

// Asks the menu to announce its destruction, so that Notification can clear the pointer. The old
// menu's request is withdrawn first, as this button no longer refers to it.
void TToolButton::SetDropdownMenu(TPopupMenu* Value)
{
  if (FDropdownMenu == Value) return;
  if (FDropdownMenu) FDropdownMenu->RemoveFreeNotification(this);
  FDropdownMenu = Value;
  if (Value) Value->FreeNotification(this);
}

void TToolButton::Notification(TComponent* AComponent, TOperation Operation)
{
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FDropdownMenu) FDropdownMenu = nullptr;
}

void TToolButton::SetWrap(bool Value)
{
  if (FWrap == Value) return;
  FWrap = Value;
  RequestAlign();
}

void TToolButton::TextChanged()
{
  // The caption affects the width only while the bar shows captions; otherwise a repaint is
  // enough.
  if (TToolBar* bar = ToolBar(); bar && bar->ShowCaptions()) RequestAlign();
  Invalidate();
}

TControl::TControlActionLinkClass TToolButton::GetActionLinkClass() { return &LclNewToolButtonActionLink; }

void TToolButton::ActionChange(void* Sender, bool CheckDefaults)
{
  TGraphicControl::ActionChange(Sender, CheckDefaults);
  // Sender must have been a TBasicAction pointer when it became void*, because the static_cast can
  // only restore that exact type. The dynamic_cast then filters out actions that have no checked
  // state or image.
  if (auto* action = dynamic_cast<TCustomAction*>(static_cast<TBasicAction*>(Sender))) {
    // With CheckDefaults set, the action fills in only what is still at its default: a button that
    // is not down, and an image index below zero.
    if (!CheckDefaults || !FDown) SetDown(action->Checked());
    if (!CheckDefaults || FImageIndex < 0) SetImageIndex(action->ImageIndex());
  }
}

// The tool bar calls this through GetPreferredSize while laying out its rows. The bar's button
// width is a minimum that a shown caption may exceed, and the arrow part comes on top. With a
// button width of 23 and a caption of 40 pixels, a drop-down button gets max(23, 48) + 12 = 60.
void TToolButton::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  TToolBar* bar = ToolBar();
  if (FStyle == tbsSeparator) {
    PreferredWidth = Width();
    PreferredHeight = bar ? bar->ButtonHeight() : Height();
    return;
  }
  PreferredWidth = bar ? bar->ButtonWidth() : Width();
  PreferredHeight = bar ? bar->ButtonHeight() : Height();
  if (bar && bar->ShowCaptions() && !Caption().empty()) {
    const QFont font = LclQFont(Font());
    // Measuring text is costly and layouts are frequent, so the width is kept until the caption or
    // the font differs. A negative width forces the first measurement.
    if (FMeasuredWidth < 0 || FMeasuredCaption != Caption() || FMeasuredFont != font) {
      FMeasuredWidth = QFontMetrics(font).horizontalAdvance(QString::fromStdString(VtStripAmpersand(Caption())));
      FMeasuredCaption = Caption();
      FMeasuredFont = font;
    }
    PreferredWidth = std::max(PreferredWidth, FMeasuredWidth + 8);
  }
  if (FStyle == tbsDropDown || FStyle == tbsButtonDrop) PreferredWidth += 12;
}

// Opens the menu at the button's lower left corner. The popup component is set before the popup,
// so that the menu's handlers can tell which button opened it. Returns false if there is no menu.
bool TToolButton::CheckMenuDropdown()
{
  if (!FDropdownMenu) return false;
  const TPoint p = ClientToScreen(Point(0, Height()));
  FDropdownMenu->SetPopupComponent(this);
  FDropdownMenu->Popup(p.X, p.Y);
  return true;
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TGraphicControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || FStyle == tbsSeparator || !IsEnabled()) return;
  FPressed = true;
  Invalidate();
  // A plain drop-down button opens its menu on the press.
  if (FStyle == tbsButtonDrop) {
    // Cleared before the menu opens, so the release that follows finds no press and does not
    // click.
    FPressed = false;
    CheckMenuDropdown();
  }
}

void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // The press is used up whatever happens next, so a release outside the button or with another
  // mouse button cancels it.
  const bool pressed = std::exchange(FPressed, false);
  Invalidate();
  TGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!pressed || Button != mbLeft || !PtInRect(ClientRect(), Point(X, Y))) return;
  // The arrow part of a drop-down button opens the menu; the rest clicks.
  if (FStyle == tbsDropDown && X >= Width() - 12) {
    CheckMenuDropdown();
    return;
  }
  Click();
}

void TToolButton::Click()
{
  // A check button flips its own state only without an action link; with one, the state arrives
  // from the action through ActionChange. The flip comes before the inherited Click, so that click
  // handlers see the new state.
  if (FStyle == tbsCheck && !ActionLink()) SetDown(!FDown);
  TGraphicControl::Click();
}

void TToolButton::MouseEnter()
{
  FHovered = true;
  Invalidate();
  TGraphicControl::MouseEnter();
}

void TToolButton::MouseLeave()
{
  FHovered = false;
  Invalidate();
  TGraphicControl::MouseLeave();
}

void TToolButton::Paint()
{
  const TRect r = ClientRect();
  TToolBar* bar = ToolBar();
  const bool flat = !bar || bar->Flat();
  if (FStyle == tbsSeparator) {
    const int x = r.Width() / 2 - 1;
    DrawEdge(Canvas().Handle(), Rect(x, r.Top + 2, x + 2, r.Bottom - 2), BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_LEFT);
  } else {
    // A held button looks sunken only while the pointer is over it, in line with MouseUp, which
    // ignores a release outside.
    const bool sunken = FDown || (FPressed && FHovered);
    // A flat button has no frame until it is sunken, or hovered while enabled. On a bar that is
    // not flat the frame is always drawn.
    if (sunken || !flat || (FHovered && IsEnabled())) {
      if (sunken) {
        Canvas().Brush().SetColor(clBtnShadow);
        Canvas().Brush().SetStyle(bsSolid);
        TRect inner = r;
        InflateRect(inner, -1, -1);
        Canvas().FillRect(inner);
      }
      DrawEdge(Canvas().Handle(), r, sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM);
    }
    // The same 12 pixels are added in CalculatePreferredSize and tested in MouseUp; the three must
    // change together, or the arrow drawn and the area that reacts drift apart.
    const int arrow = FStyle == tbsDropDown || FStyle == tbsButtonDrop ? 12 : 0;
    const bool caption = bar && bar->ShowCaptions() && !Caption().empty();
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    int imageHeight = 0;
    // An index outside the list counts as no image, and imageHeight stays 0, which also centres
    // the caption instead of putting it at the bottom.
    if (images && FImageIndex >= 0 && FImageIndex < images->Count()) {
      imageHeight = images->Height();
      const int y = caption ? r.Top + 3 : r.Top + (r.Height() - imageHeight) / 2;
      images->Draw(Canvas(), r.Left + (r.Width() - arrow - images->Width()) / 2, y, FImageIndex, IsEnabled());
    }
    if (caption) {
      TTextStyle style;
      style.Alignment = taCenter;
      style.Layout = imageHeight ? LclGraphics::tlBottom : LclGraphics::tlCenter;
      style.ShowPrefix = true;
      Canvas().Brush().SetStyle(bsClear);
      if (!IsEnabled()) Canvas().Font().SetColor(clGrayText);
      TRect text = Rect(r.Left, r.Top, r.Right - arrow, r.Bottom - 2);
      Canvas().TextRect(text, text.Left, text.Top, Caption(), style);
    }
    if (arrow) {
      // A small down triangle in the arrow part.
      const int cx = r.Right - arrow / 2 - 1;
      const int cy = r.Top + r.Height() / 2;
      Canvas().Pen().SetColor(IsEnabled() ? clBtnText : clGrayText);
      Canvas().Brush().SetColor(IsEnabled() ? clBtnText : clGrayText);
      Canvas().Brush().SetStyle(bsSolid);
      Canvas().Polygon({Point(cx - 3, cy - 1), Point(cx + 3, cy - 1), Point(cx, cy + 2)});
    }
  }
  TGraphicControl::Paint();
}

// ---------------------------------------------------------------------------
// Tool bar

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner)
{
  FControlStyle.Include(csAcceptsControls);
  SetBounds(0, 0, 150, 26);
  SetAlign(alTop);
  // With automatic sizing the bar's height follows the rows that AlignControls last counted, by
  // way of CalculatePreferredSize.
  SetAutoSize(true);
  SetAccessibleRole(larToolBar);
}

TToolBar::~TToolBar() = default;

void TToolBar::Changed()
{
  ReAlign();
  Invalidate();
}

void TToolBar::SetButtonHeight(int Value)
{
  if (FButtonHeight == Value) return;
  FButtonHeight = Value;
  Changed();
}

void TToolBar::SetButtonWidth(int Value)
{
  if (FButtonWidth == Value) return;
  FButtonWidth = Value;
  Changed();
}

void TToolBar::SetNewRowButtonHeight(int Value)
{
  if (FNewRowButtonHeight == Value) return;
  FNewRowButtonHeight = Value;
  Changed();
}

void TToolBar::SetShowCaptions(bool Value)
{
  if (FShowCaptions == Value) return;
  FShowCaptions = Value;
  Changed();
  // Buttons whose bounds stay the same in the new layout must still redraw to gain or lose their
  // captions.
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TToolBar::SetFlat(bool Value)
{
  if (FFlat == Value) return;
  FFlat = Value;
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TToolBar::SetWrapable(bool Value)
{
  if (FWrapable == Value) return;
  FWrapable = Value;
  Changed();
}

void TToolBar::SetEdgeBorders(TEdgeBorders Value)
{
  if (FEdgeBorders == Value) return;
  FEdgeBorders = Value;
  Changed();
}

// The buttons fetch the images from the bar when they paint, so each of them is repainted. The
// free notification lets the bar drop the pointer when the list is destroyed.
void TToolBar::SetImages(TCustomImageList* Value)
{
  if (FImages == Value) return;
  if (FImages) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value) Value->FreeNotification(this);
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->Invalidate();
}

void TToolBar::Notification(TComponent* AComponent, TOperation Operation)
{
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    FImages = nullptr;
    Invalidate();
  }
}

// Keeps the buttons off the edge lines that Paint draws; CalculatePreferredSize adds the top and
// bottom edges back to the height.
void TToolBar::AdjustClientRect(TRect& ARect)
{
  TCustomControl::AdjustClientRect(ARect);
  ARect.Left += EdgeSize(ebLeft);
  ARect.Top += EdgeSize(ebTop);
  ARect.Right -= EdgeSize(ebRight);
  ARect.Bottom -= EdgeSize(ebBottom);
}

// Places the visible children left to right in rows. With a width of 100, wrapping on, a button
// height of 22, a new row height of 30 and three buttons 40 wide, the third would end at 120, so
// it starts a second row at y 22 and FRowsHeight becomes 52. All rectangles are worked out before
// the first control moves, and OnButtonsPlaced runs in between.
void TToolBar::AlignControls(TControl* /*AControl*/, TRect& ARect)
{
  std::vector<TControl*> placed;
  std::vector<TRect> rects;
  // Rows after the first may have their own height; zero or less means the same as the first row.
  const int nextRowHeight = FNewRowButtonHeight > 0 ? FNewRowButtonHeight : FButtonHeight;
  int x = ARect.Left;
  int y = ARect.Top;
  int rowHeight = FButtonHeight;
  int rows = 0;
  bool wrapNext = false;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    int w = c->Width();
    int h = c->Height();
    if (auto* button = dynamic_cast<TToolButton*>(c)) {
      button->GetPreferredSize(w, h, true);
      // Buttons take their preferred width and the row's height. Other controls keep their own
      // size, and a tall one does not make its row any higher.
      if (button->Style() != tbsSeparator) h = rowHeight;
    }
    // A control at the start of a row never overflows, so one wider than the bar stays there
    // instead of leaving an empty row behind.
    const bool overflows = FWrapable && x > ARect.Left && x + w > ARect.Right;
    if (rows == 0) {
      rows = 1;
    } else if (wrapNext || overflows) {
      y += rowHeight;
      x = ARect.Left;
      rowHeight = nextRowHeight;
      ++rows;
      if (auto* button = dynamic_cast<TToolButton*>(c); button && button->Style() != tbsSeparator) h = rowHeight;
    }
    // Separators get their height only now, when it is settled which row they stand in.
    if (auto* button = dynamic_cast<TToolButton*>(c); button && button->Style() == tbsSeparator) h = rowHeight;
    placed.push_back(c);
    rects.push_back(Bounds(x, y, w, h));
    x += w;
    auto* button = dynamic_cast<TToolButton*>(c);
    // A button's Wrap breaks the row after it even if the bar is not wrapable. A hidden button is
    // skipped above, so its Wrap has no effect.
    wrapNext = button && button->Wrap();
  }
  FRowCount = rows;
  // y includes the top of ARect, which is taken off to leave the rows alone. Without visible
  // controls this is 0, and the preferred height falls back to one row.
  FRowsHeight = rows ? y + rowHeight - ARect.Top : 0;
  if (OnButtonsPlaced) OnButtonsPlaced(this, placed, rects);
  for (std::size_t i = 0; i < placed.size(); ++i) placed[i]->SetBoundsRect(rects[i]);
}

void TToolBar::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  // The height of the rows (at least one) and the edges; the width stays.
  PreferredWidth = 0;
  // Relies on the last AlignControls run for FRowsHeight. The last term adds the part of the
  // control that lies outside its client area.
  PreferredHeight = std::max(FRowsHeight, FButtonHeight) + EdgeSize(ebTop) + EdgeSize(ebBottom) + 2 * BorderWidth() +
                    (Height() - ClientHeight());
}

void TToolBar::Paint()
{
  const TRect r = ClientRect();
  Canvas().Brush().SetColor(Color() == clDefault ? clBtnFace : Color());
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(r);
  unsigned sides = 0;
  if (FEdgeBorders.Contains(ebLeft)) sides |= BF_LEFT;
  if (FEdgeBorders.Contains(ebTop)) sides |= BF_TOP;
  if (FEdgeBorders.Contains(ebRight)) sides |= BF_RIGHT;
  if (FEdgeBorders.Contains(ebBottom)) sides |= BF_BOTTOM;
  if (sides) DrawEdge(Canvas().Handle(), r, BDR_SUNKENOUTER | BDR_RAISEDINNER, sides);
  TCustomControl::Paint();
}

// ---------------------------------------------------------------------------
// Page control

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner)
{
  FControlStyle.Include(csAcceptsControls);
  // Sheets start hidden; ShowActivePage alone decides which one is seen.
  SetVisible(false);
}

TTabSheet::~TTabSheet()
{
  // Leaves the control's list so that no dangling pointer stays there. If the page control went
  // first, its destructor has already cleared FPageControl.
  if (FPageControl) FPageControl->RemovePage(this);
}

// Membership follows from the parent: the change of parent reaches CMControlChange, which inserts
// or removes the sheet and sets FPageControl. A null Value takes the sheet out.
void TTabSheet::SetPageControl(TPageControl* Value) { SetParent(Value); }

int TTabSheet::PageIndex() const
{
  if (!FPageControl) return -1;
  const auto& pages = FPageControl->FPages;
  // The search succeeds whenever FPageControl is set, because InsertPage and RemovePage change the
  // list and that field together.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetTabVisible(bool Value)
{
  if (FTabVisible == Value) return;
  FTabVisible = Value;
  if (FPageControl) FPageControl->UpdateTabs();
}

void TTabSheet::TextChanged()
{
  if (FPageControl) FPageControl->UpdateTabs();
}

void TTabSheet::CreateWnd()
{
  TWinControl::CreateWnd();
  // UpdateTabs itself creates missing sheet widgets and so gets here; the flag stops it from
  // starting again inside its own loop. A widget created at any other time still has to be given
  // its tab.
  if (FPageControl && !FPageControl->FUpdatingTabs) FPageControl->UpdateTabs();
}

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner)
{
  SetTabStop(true);
  SetBounds(0, 0, 200, 150);
}

TPageControl::~TPageControl()
{
  // The sheets' widgets may go after this part of the control: their tabs
  // leaving must not reach it.
  if (auto* w = qobject_cast<QTabWidget*>(Widget()))
    QObject::disconnect(w, &QTabWidget::currentChanged, nullptr, nullptr);
  // Sheets that outlive the control must not call back into it from their own destructors or
  // setters.
  for (TTabSheet* page : FPages) page->FPageControl = nullptr;
}

void TPageControl::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  // The check keeps the factory from being registered again on a later call.
  if (!LclWidgetFactoryRegistered(typeid(TPageControl)))
    LclRegisterWidgetFactory<TPageControl>(&TLclBarSignals::Tabs);
}

TTabSheet* TPageControl::Pages(int Index) const
{
  if (Index < 0 || Index >= PageCount()) throw EListError("Page index out of bounds (" + std::to_string(Index) + ")");
  return FPages[Index];
}

void TPageControl::CMControlChange(TCMControlChange& Message)
{
  TWinControl::CMControlChange(Message);
  auto* page = dynamic_cast<TTabSheet*>(Message.Control);
  if (!page) return;
  if (Message.Inserting)
    InsertPage(page);
  else
    RemovePage(page);
}

// A sheet already listed is ignored. FPageControl must be set before SetActivePage, which refuses
// sheets of another control. The first sheet becomes the active one, and the final ShowActivePage
// hides any later arrival.
void TPageControl::InsertPage(TTabSheet* Page)
{
  if (std::find(FPages.begin(), FPages.end(), Page) != FPages.end()) return;
  FPages.push_back(Page);
  Page->FPageControl = this;
  UpdateTabs();
  if (!FActivePage) SetActivePage(Page);
  ShowActivePage();
}

// May be reached twice for one sheet, through its parent change and its destructor; the second
// call finds nothing and returns. If the active sheet goes, the first remaining one takes over,
// without an OnChange.
void TPageControl::RemovePage(TTabSheet* Page)
{
  const auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end()) return;
  FPages.erase(it);
  Page->FPageControl = nullptr;
  if (FActivePage == Page) FActivePage = FPages.empty() ? nullptr : FPages.front();
  UpdateTabs();
  ShowActivePage();
}

int TPageControl::ActivePageIndex() const { return FActivePage ? FActivePage->PageIndex() : -1; }

// Accepts -1 for no active page, which hides all sheets; anything else out of range throws.
void TPageControl::SetActivePageIndex(int Value)
{
  if (Value < -1 || Value >= PageCount()) throw EListError("Page index out of bounds (" + std::to_string(Value) + ")");
  SetActivePage(Value < 0 ? nullptr : FPages[Value]);
}

// Silently ignores a sheet of another control. OnChange is not called here, only when the user
// picks a tab.
void TPageControl::SetActivePage(TTabSheet* Value)
{
  if (Value && Value->FPageControl != this) return;
  if (FActivePage == Value) return;
  FActivePage = Value;
  UpdateTabs();
  ShowActivePage();
}

void TPageControl::SetShowTabs(bool Value)
{
  if (FShowTabs == Value) return;
  FShowTabs = Value;
  if (auto* w = qobject_cast<QTabWidget*>(Widget())) w->tabBar()->setVisible(FShowTabs);
  ReAlign();
}

// Measures a throwaway tab bar with one tab in the control's font, so the height is known before
// the real widget exists.
int TPageControl::TabHeight() const
{
  if (!FShowTabs) return 0;
  QTabBar probe;
  probe.setFont(LclQFont(Font()));
  probe.addTab(QStringLiteral("X"));
  return probe.sizeHint().height();
}

void TPageControl::AdjustClientRect(TRect& ARect)
{
  TWinControl::AdjustClientRect(ARect);
  // The inherited result is replaced, not narrowed: the page rectangle is in widget coordinates,
  // and taking off the client offset turns it into client coordinates.
  const TPoint offset = ClientOffset();
  ARect = PageRect();
  OffsetRect(ARect, -offset.X, -offset.Y);
}

TRect TPageControl::PageRect() const
{
  if (auto* w = dynamic_cast<TLclTabWidget*>(Widget())) {
    const QRect r = w->PageRect();
    return Bounds(r.x(), r.y(), r.width(), r.height());
  }
  // Before the widget exists: below the tab row, inside the frame.
  const int frame = QApplication::style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  TRect r = Bounds(0, 0, Width(), Height());
  r.Top += TabHeight();
  InflateRect(r, -frame, -frame);
  return r;
}

// The sheets' widgets live inside the tab widget's page area and count from its corner. This is
// the exact negative of the corner AdjustClientRect computes, so a sheet placed there ends up at
// 0, 0.
TPoint TPageControl::ChildWidgetOffset() const
{
  const TPoint offset = ClientOffset();
  const TRect page = PageRect();
  return {offset.X - page.Left, offset.Y - page.Top};
}

void TPageControl::AlignControls(TControl* AControl, TRect& ARect)
{
  // Every sheet gets the whole page area, hidden ones too, so switching pages needs no new layout.
  for (TTabSheet* page : FPages) page->SetBoundsRect(ARect);
  TWinControl::AlignControls(AControl, ARect);
}

void TPageControl::ShowActivePage()
{
  TTabSheet* shown = nullptr;
  for (TTabSheet* page : FPages) {
    const bool active = page == FActivePage;
    // Only a sheet that was not visible before counts as shown, so calling this again for the same
    // page raises no second OnShow. The later test against FActivePage covers a page change made
    // while visibility was being set.
    if (active && !page->Visible()) shown = page;
    page->SetVisible(active);
  }
  // Last, so that a handler finds every sheet as it is.
  if (shown && shown == FActivePage && shown->OnShow) shown->OnShow(shown);
}

// Rebuilds all tabs from FPages, which is the authority on order, captions and visibility. Without
// a widget it does nothing; PushStateToWidget calls it later.
void TPageControl::UpdateTabs()
{
  auto* w = qobject_cast<QTabWidget*>(Widget());
  if (!w) return;
  // Removing, adding and selecting tabs makes Qt emit currentChanged, which TabClicked must ignore
  // meanwhile. The scope guard clears the flag on every way out.
  FUpdatingTabs = true;
  const auto done = VtOnScopeExit([&] { FUpdatingTabs = false; });
  // The sheets' widgets are the pages (taking a tab out keeps its widget).
  while (w->count() > 0) w->removeTab(0);
  int current = -1;
  for (TTabSheet* page : FPages) {
    if (!page->TabVisible()) continue;
    page->HandleNeeded();
    // The count before addTab is the index this page is about to get. Pages without a tab take no
    // index: with A, B without a tab and C active, current is 1. It stays -1 if the active page
    // has no tab.
    if (page == FActivePage) current = w->count();
    w->addTab(page->Widget(), LclButtonText(page->Caption()));
  }
  w->setCurrentIndex(current);
  w->tabBar()->setVisible(FShowTabs);
  // Qt shows and hides pages by its own rules as tabs come and go, so the visibility the sheets
  // hold is applied again.
  for (TTabSheet* page : FPages)
    if (QWidget* sheet = page->Widget()) sheet->setVisible(page->Visible());
}

void TPageControl::TabClicked(int TabIndex)
{
  if (FUpdatingTabs || TabIndex < 0) return;
  // A sheet's widget going takes its tab with it: no click.
  const auto* w = qobject_cast<QTabWidget*>(Widget());
  // If the widget has a different number of tabs than there are sheets with visible tabs, a tab
  // was lost with its widget and the index cannot be trusted.
  const auto tabs = std::count_if(FPages.begin(), FPages.end(), [](TTabSheet* P) { return P->TabVisible(); });
  if (!w || w->count() != tabs) return;
  int tab = 0;
  for (TTabSheet* page : FPages) {
    if (!page->TabVisible()) continue;
    // Counts only sheets with a tab: with A, B without a tab and C, index 1 selects C.
    if (tab++ != TabIndex) continue;
    if (page == FActivePage) return;
    // Set directly rather than through SetActivePage, which would rebuild the tabs while the
    // widget is still reporting the change. OnChange comes last and finds the new page already
    // shown.
    FActivePage = page;
    ShowActivePage();
    Change();
    return;
  }
}

void TPageControl::Change()
{
  if (OnChange) OnChange(this);
}

void TPageControl::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  UpdateTabs();
  ReAlign();  // the sheets take the widget's own page rectangle
}

// ---------------------------------------------------------------------------
// Progress bar

TProgressBar::TProgressBar(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 100, 20); }

void TProgressBar::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TProgressBar)))
    LclRegisterWidgetFactory<TProgressBar>(&TLclBarSignals::Progress);
}

void TProgressBar::SetPosition(int Value)
{
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  Value = std::clamp(Value, FMin, std::max(FMin, FMax));
  if (FPosition == Value) return;
  FPosition = Value;
  // The marquee style has no value to show, so the position is only remembered and reaches the
  // widget when the style returns to normal.
  if (auto* w = qobject_cast<QProgressBar*>(Widget()); w && FStyle == pbstNormal) w->setValue(FPosition);
}

void TProgressBar::SetMin(int Value)
{
  FMin = Value;
  // The end just set wins and pushes the other one along: with 0 to 100, a minimum of 150 gives
  // 150 to 150 and a position of 150. SetMax mirrors this downwards.
  FMax = std::max(FMax, FMin);
  FPosition = std::clamp(FPosition, FMin, FMax);
  PushStateToWidget();
}

void TProgressBar::SetMax(int Value)
{
  FMax = Value;
  FMin = std::min(FMin, FMax);
  FPosition = std::clamp(FPosition, FMin, FMax);
  PushStateToWidget();
}

void TProgressBar::SetStyle(TProgressBarStyle Value)
{
  if (FStyle == Value) return;
  FStyle = Value;
  PushStateToWidget();
}

void TProgressBar::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  auto* w = qobject_cast<QProgressBar*>(Widget());
  if (!w) return;
  if (FStyle == pbstMarquee) {
    w->setRange(0, 0);  // Qt's busy indicator
  } else {
    w->setRange(FMin, FMax);
    w->setValue(FPosition);
  }
}

// ---------------------------------------------------------------------------
// Track bar

TTrackBar::TTrackBar(TComponent* AOwner) : TWinControl(AOwner)
{
  SetTabStop(true);
  SetBounds(0, 0, 100, 25);
}

void TTrackBar::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TTrackBar)))
    LclRegisterWidgetFactory<TTrackBar>(&TLclBarSignals::Slider);
}

// Sets both ends and the position in one step, so the widget never sees a half-changed range.
// Changed is called at most once, and only if the position really moved.
void TTrackBar::Range(int NewMin, int NewMax, int NewPosition)
{
  FMin = NewMin;
  FMax = std::max(NewMin, NewMax);
  const int old = FPosition;
  FPosition = std::clamp(NewPosition, FMin, FMax);
  PushStateToWidget();
  if (old != FPosition) Changed();
}

void TTrackBar::SetMin(int Value) { Range(Value, std::max(Value, FMax), FPosition); }

// The minimum is lowered along with the maximum, since Range would otherwise raise the maximum
// back to it. With 0 to 10, a maximum of -5 gives -5 to -5.
void TTrackBar::SetMax(int Value) { Range(std::min(FMin, Value), Value, FPosition); }

void TTrackBar::SetPosition(int Value)
{
  Value = std::clamp(Value, FMin, FMax);
  if (FPosition == Value) return;
  FPosition = Value;
  if (auto* w = qobject_cast<QSlider*>(Widget()); w && w->value() != FPosition) {
    // Without the block, setValue would emit valueChanged and lead back into this method.
    const QSignalBlocker block(w);
    w->setValue(FPosition);
  }
  Changed();
}

void TTrackBar::SetFrequency(int Value)
{
  // The tick interval is kept at 1 or more.
  FFrequency = std::max(1, Value);
  PushStateToWidget();
}

void TTrackBar::SetOrientation(TTrackBarOrientation Value)
{
  if (FOrientation == Value) return;
  FOrientation = Value;
  PushStateToWidget();
}

void TTrackBar::SetSelStart(int Value)
{
  // Stored without limits, so the order in which range and selection are set does not matter; the
  // slider limits the value when it paints.
  FSelStart = Value;
  if (Widget()) Widget()->update();
}

void TTrackBar::SetSelEnd(int Value)
{
  FSelEnd = Value;
  if (Widget()) Widget()->update();
}

void TTrackBar::SetShowSelRange(bool Value)
{
  FShowSelRange = Value;
  if (Widget()) Widget()->update();
}

void TTrackBar::Changed()
{
  if (OnChange) OnChange(this);
}

void TTrackBar::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  auto* w = qobject_cast<QSlider*>(Widget());
  if (!w) return;
  // setRange may move the slider's old value and emit valueChanged, which would overwrite
  // FPosition before it is sent. With the slider at 0, a new range of 100 to 200 and FPosition at
  // 120, the position would become 100.
  const QSignalBlocker block(w);
  w->setOrientation(FOrientation == trHorizontal ? Qt::Horizontal : Qt::Vertical);
  w->setRange(FMin, FMax);
  w->setValue(FPosition);
  w->setTickPosition(QSlider::TicksBelow);
  w->setTickInterval(FFrequency);
  // A page step is a fifth of the range, 2 for 0 to 10. For 0 to 3 the division gives 0, which is
  // raised to 1 so that paging still moves the handle.
  w->setPageStep(std::max(1, (FMax - FMin) / 5));
}
