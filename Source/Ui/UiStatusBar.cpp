/*
 * Keeps status panels that can carry an image and paints the bar from one computed geometry.
 * Layout turns panel widths and images into text areas and separator positions; Paint and
 * ShownText both read it, so the measured and the drawn text agree. Panel setters for images end
 * in Repaint, which finds the bar through the owning collection and invalidates it. A panel
 * follows its image list in two ways: a change link for repaints and the bar's Notification for
 * the list's removal.
 */
#include "UiStatusBar.h"

#include "DvRuntimeVars.h"
#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "UiNativeDraw.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphicsGui.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <string>

// ---------------------------------------------------------------------------
// TUiStatusPanel

TUiStatusPanel::TUiStatusPanel(TCollection* ACollection)
    : TStatusPanel(ACollection), FImageChangeLink(std::make_unique<TChangeLink>())
{
  FImageChangeLink->OnChange = VtMethod<&TUiStatusPanel::ImageListChange>(this);
}

TUiStatusPanel::~TUiStatusPanel()
{
  // The link is freed right after this body, so it has to leave the list first; otherwise the list
  // would keep a pointer to a dead link.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

// A plain TStatusPanel source leaves this panel's image settings as they are. Between two
// TUiStatusPanels the list pointer is shared, not cloned. Any other source, null included, goes to
// the base class.
void TUiStatusPanel::Assign(TPersistent* Source)
{
  auto* panel = dynamic_cast<TStatusPanel*>(Source);
  if (!panel) {
    TStatusPanel::Assign(Source);
    return;
  }
  SetText(panel->Text());
  SetWidth(panel->Width());
  SetAlignment(panel->Alignment());
  if (auto* own = dynamic_cast<TUiStatusPanel*>(Source)) {
    SetImageIndex(own->ImageIndex());
    SetImages(own->Images());
  }
}

// Null when the panel belongs to no TStatusPanels collection or its bar is of another class, so
// callers test the result.
TUiStatusBar* TUiStatusPanel::StatusBar() const
{
  auto* panels = dynamic_cast<TStatusPanels*>(Collection());
  return panels ? dynamic_cast<TUiStatusBar*>(panels->StatusBar()) : nullptr;
}

void TUiStatusPanel::Repaint() const
{
  if (TUiStatusBar* bar = StatusBar()) bar->Invalidate();
}

void TUiStatusPanel::SetImageIndex(TImageIndex Value)
{
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  Repaint();
}

void TUiStatusPanel::SetImages(TCustomImageList* Value)
{
  if (FImages == Value) return;
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
  FImages = Value;
  if (FImages) {
    FImages->RegisterChanges(FImageChangeLink.get());
    // A panel is a collection item, not a component, so the bar receives the removal notice for it
    // and clears FImages in Notification.
    if (TUiStatusBar* bar = StatusBar()) FImages->FreeNotification(bar);
  }
  Repaint();
}

void TUiStatusPanel::ImageListChange(void* /*Sender*/) { Repaint(); }

// ---------------------------------------------------------------------------
// TUiStatusPanels

void TUiStatusPanels::AddItem(TUiStatusPanel* AItem, int AIndex)
{
  AItem->SetCollection(this);
  // The item has joined by now and is part of Count: appended to three others, it sees Count 4 and
  // takes index 3.
  AItem->SetIndex(AIndex < 0 ? Count() - 1 : AIndex);
}

void TUiStatusPanels::Update(TCollectionItem* Item)
{
  TStatusPanels::Update(Item);
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TUiStatusBar

TUiStatusBar::TUiStatusBar(TComponent* AOwner) : TStatusBar(AOwner)
{
  SetAutoSize(false);
  SetSimplePanel(false);
}

// Panels() and Items() in the header downcast with static_cast, without a check, so this
// collection class and the item class from GetPanelClass must stay TUiStatusPanels and
// TUiStatusPanel or classes derived from them.
std::unique_ptr<TStatusPanels> TUiStatusBar::CreatePanels()
{
  return std::make_unique<TUiStatusPanels>(this, GetPanelClass());
}

TCollectionItemClass TUiStatusBar::GetPanelClass() { return VtCollectionItemClass<TUiStatusPanel>(); }

void TUiStatusBar::SetMacBottomBar(bool Value)
{
  if (FMacBottomBar == Value) return;
  FMacBottomBar = Value;
  Invalidate();
}

void TUiStatusBar::Notification(TComponent* AComponent, TOperation Operation)
{
  TStatusBar::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  TUiStatusPanels& panels = Panels();
  // Several panels may share one list, so the loop goes on after a match.
  for (int i = 0; i < panels.Count(); ++i) {
    TUiStatusPanel* panel = panels.Items(i);
    if (panel->FImages == AComponent) {
      // The list is being freed: only forget it, never call it.
      panel->FImages = nullptr;
      Invalidate();
    }
  }
}

// Each panel takes exactly its Width, with 6 kept free on both sides of its content. With client
// left 0 and widths 100 and 50, the texts span 6 to 94 and 106 to 144, and the separator lies at
// 100.5. A 16 wide image in the first panel sits at 6 and moves its text start to 22.
TUiStatusBarLayout TUiStatusBar::Layout()
{
  TUiStatusBarLayout layout;
  const TRect client = ClientRect();
  const double inset = FMacBottomBar ? 5 : 2;
  double left = client.Left;
  TUiStatusPanels& panels = Panels();
  for (int i = 0; i < panels.Count(); ++i) {
    TUiStatusPanel* panel = panels.Items(i);
    const double right = left + panel->Width() - 6;
    TUiStatusBarLayout::TPanel item;
    double textLeft = left + 6;
    if (panel->Images() && panel->ImageIndex() >= 0) {
      item.HasImage = true;
      item.ImageLeft = textLeft;
      textLeft += panel->Images()->Width();
    }
    item.Text = QRectF(QPointF(textLeft, client.Top), QPointF(right, client.Bottom));
    layout.Panels.push_back(item);
    left = right + 6;
    // The last panel gets no separator after it.
    if (i < panels.Count() - 1) layout.Separators.push_back({left + 0.5, client.Top + inset, client.Bottom - inset});
  }
  return layout;
}

std::string TUiStatusBar::ShownText(int Index)
{
  const TUiStatusBarLayout layout = Layout();
  if (Index < 0 || Index >= static_cast<int>(layout.Panels.size())) return {};
  const std::string& text = Panels().Items(Index)->Text();
  const QRectF& r = layout.Panels[static_cast<std::size_t>(Index)].Text;
  // The bar's edge can cut a panel short: a text area from 22 to 94 in a bar ending at 80 leaves
  // 58. Zero or less means that nothing of the area is visible.
  const int width = static_cast<int>(std::min<double>(r.right(), ClientRect().Right) - r.left());
  if (text.empty() || width <= 0) return {};
  TCanvas& canvas = Canvas();
  // Measuring needs the same font that Paint draws with, or the shortened text would not match its
  // area. The font stays set on the canvas afterwards.
  VtMacSmallSystemFont(canvas.Font());
  return UiCompressString(text, canvas, width, "\u2026");
}

// The platform's drawing of one panel (used only with OnDrawPanel or by
// code that asks for it; the bar's own Paint draws as in Layout).
void TUiStatusBar::DrawPanel(TStatusPanel* APanel, const TRect& ARect)
{
  if (OnDrawPanel) {
    TStatusBar::DrawPanel(APanel, ARect);
    return;
  }
  TRect r = ARect;
  Canvas().FillRect(r);
  auto* panel = dynamic_cast<TUiStatusPanel*>(APanel);
  if (panel && panel->Images() && panel->ImageIndex() >= 0) {
    panel->Images()->Draw(Canvas(), r.Left, r.Top + (r.Height() - panel->Images()->Height()) / 2,
                          panel->ImageIndex(), true);
    // The text starts where the image ends; unlike Layout, this adds no inset of 6.
    r.Left += panel->Images()->Width();
  }
  Canvas().Font().Assign(&Font());
  const int h = Canvas().TextHeight(APanel->Text());
  Canvas().TextRect(r, r.Left, r.Top + (r.Height() - h) / 2, APanel->Text());
}

void TUiStatusBar::Paint()
{
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  canvas.Brush().SetColor(Color() == clDefault ? clBtnFace : Color());
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(client);
  QPainter* painter = canvas.Painter();
  if (!painter) return;

  TFont small;
  VtMacSmallSystemFont(small);
  const QFont font = LclQFont(small);
  const QFontMetricsF metrics(font);
  const QColor textColor = UiGetCocoaWindowFrameTextColor(true, false, UiIsWindowHighlighted(this));
  // Places one line of text in R, centred vertically. For an area from 6 to 94 and a text 40 wide,
  // x is 6 left-aligned, 30 centred and 54 right-aligned.
  const auto drawText = [&](const QRectF& R, const std::string& Text, TAlignment Alignment) {
    const QString text = QString::fromStdString(Text);
    const double w = metrics.horizontalAdvance(text);
    const double h = metrics.height();
    double x = R.left();
    if (Alignment == taRightJustify)
      x = R.right() - w;
    else if (Alignment == taCenter)
      x = R.left() + (R.width() - w) * 0.5;
    const double y = R.top() + (R.height() - h) * 0.5;
    painter->save();
    painter->setClipRect(R);
    painter->setFont(font);
    painter->setPen(textColor);
    // QPainter takes the baseline here, not the top, hence the added ascent.
    painter->drawText(QPointF(x, y + metrics.ascent()), text);
    // Undoes the clip too; without it the separators drawn last would be clipped to the last
    // panel's text area.
    painter->restore();
  };

  if (SimplePanel()) {
    drawText(QRectF(QPointF(client.Left + 6, client.Top), QPointF(client.Right, client.Bottom)), SimpleText(),
             taLeftJustify);
    return;
  }
  const TUiStatusBarLayout layout = Layout();
  TUiStatusPanels& panels = Panels();
  for (int i = 0; i < panels.Count(); ++i) {
    TUiStatusPanel* panel = panels.Items(i);
    // Layout adds one entry per panel in collection order, so the same index fits both.
    const TUiStatusBarLayout::TPanel& item = layout.Panels[i];
    if (item.HasImage) {
      const int top = static_cast<int>(item.Text.top()) +
                      (static_cast<int>(item.Text.height()) - panel->Images()->Height()) / 2;
      panel->Images()->Draw(canvas, static_cast<int>(item.ImageLeft), top, panel->ImageIndex(), true);
    }
    drawText(item.Text, ShownText(i), panel->Alignment());
  }
  const QColor lineColor = UiNativePalette(UiDarkViews).color(QPalette::PlaceholderText);
  painter->save();
  painter->setPen(QPen(lineColor, 1));
  for (const TUiStatusBarLayout::TSeparator& s : layout.Separators)
    painter->drawLine(QPointF(s.X, s.Top), QPointF(s.X, s.Bottom));
  painter->restore();
}
