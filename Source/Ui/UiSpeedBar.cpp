/*
 * Measures, lays out, paints and tracks the mouse over the items of a drawn bar. Changing a text
 * or image only marks the item's ideal width stale; DoResize measures the ideal widths and turns
 * them into the Widths that hit testing and painting read. A press is kept in FPressedIndex and
 * the item under the mouse in FHotItemIndex; a release goes through CancelMode, which runs a
 * handler only when both name the same item. Handlers may free the bar, so a watch on FAlive is
 * checked before members are used again.
 */
#include "UiSpeedBar.h"

#include "LclGraphics.h"
#include "LclHints.h"
#include "LclMenus.h"
#include "UiDraw.h"
#include "UiNativeDraw.h"
#include "UiText.h"
#include "VtGraphics.h"
#include "VtGraphicsGui.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <string>
#include <utility>

// Ideal widths 100, 80 and 60 in a bar of 180 with Margin 16 give an excess of 60: the last item
// gives 44 and ends at 16, the middle one gives the other 16 and ends at 64, the first keeps 100.
// When every item is at its least width, the rest of the excess stays and the row is wider than
// the bar.
std::vector<int> UiSpeedBarLayout(const std::vector<int>& IdealWidths, int ClientWidth, int Margin)
{
  int excess = -ClientWidth;
  for (const int w : IdealWidths) excess += w;
  std::vector<int> widths(IdealWidths.size());
  for (std::size_t i = IdealWidths.size(); i-- > 0;) {
    const int shrinkable = IdealWidths[i] - Margin;
    const int shrink = excess <= 0 || shrinkable <= 0 ? 0 : std::min(shrinkable, excess);
    widths[i] = IdealWidths[i] - shrink;
    excess -= shrink;
  }
  return widths;
}

TUiSpeedBar::TUiSpeedBar(TComponent* AOwner)
    : TUiDrawnStrip(AOwner)
{
  SetColor(GetStyleColor(StyleServices(this), scWindow));
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
  SetHeight(21);
  SetParentColor(false);
  VtMacSmallSystemFont(Font());
  InitCanvasFont();
}

TUiSpeedBar::~TUiSpeedBar() = default;

// Added items have Width 0, so they take no room until DoResize or SetWidths gives them one. Hot
// and pressed indexes past the new end are dropped so that no later step uses them to index
// FItems.
void TUiSpeedBar::SetCount(int Value)
{
  if (Value < 0) throw EListError("Item count out of bounds (" + std::to_string(Value) + ")");
  if (Value == Count()) return;
  if (Value > static_cast<int>(FItems.capacity())) FItems.reserve(std::max(Value, VtNewLength(Count(), 10)));
  FItems.resize(Value);
  if (FHotItemIndex >= Value) FHotItemIndex = -1;
  if (FPressedIndex >= Value) FPressedIndex = -1;
  Invalidate();
}

void TUiSpeedBar::SetText(int Index, const std::string& Value)
{
  TUiSpeedBarItem& item = Item(Index);
  if (!UiStore(item.Text, Value)) return;
  // Only the measurement is dropped; Width stays as it is until the next layout, so a longer text
  // is shortened to the old width for now.
  item.IdealWidth = -1;
  InvalidateItem(Index);
}

void TUiSpeedBar::SetImageIndex(int Index, int Value)
{
  TUiSpeedBarItem& item = Item(Index);
  if (!UiStore(item.ImageIndex, Value)) return;
  item.IdealWidth = -1;
  InvalidateItem(Index);
}

void TUiSpeedBar::SetUnderlineColor(int Index, TColor Value)
{
  if (UiStore(Item(Index).UnderlineColor, Value)) InvalidateItem(Index);
}

void TUiSpeedBar::SetWidths(int Index, int Value)
{
  // The whole bar is redrawn because the items after this one move with its width.
  if (UiStore(Item(Index).Width, Value)) Invalidate();
}

void TUiSpeedBar::SetOnClick(int Index, TNotifyEvent Value)
{
  Item(Index).OnClick = std::move(Value);
  InvalidateItem(Index);
}

void TUiSpeedBar::SetOnDropDown(int Index, TNotifyEvent Value)
{
  Item(Index).OnDropDown = std::move(Value);
  InvalidateItem(Index);
}

int TUiSpeedBar::IdealWidths(int Index)
{
  TUiSpeedBarItem& item = Item(Index);
  if (item.IdealWidth >= 0) return item.IdealWidth;
  int width = 0;
  if (FImages && item.ImageIndex >= 0) width += FImages->Width();
  if (!item.Text.empty()) width += TextWidth(Canvas(), item.Text);
  // The padding is added only to an item with content, so an empty one measures 0 and takes no
  // room. An image of 16 and a text of 50 without a drop-down give 82 at 96 dpi.
  if (width > 0) {
    if (AllowDropdown(Index)) width += GetUiBtnDropdownWidth(this);
    width += ScaleValue(this, 16);
  }
  item.IdealWidth = width;
  return width;
}

void TUiSpeedBar::StaleAll()
{
  for (TUiSpeedBarItem& item : FItems) item.IdealWidth = -1;
}

void TUiSpeedBar::ItemLook(int Index, bool& Hot, bool& Pressed) const
{
  Hot = false;
  Pressed = false;
  if (!AllowClick(Index) && !AllowDropdown(Index)) return;
  // While an item is pressed no other one lights up. With item 2 pressed and the mouse over item
  // 3, item 2 is drawn hot but not pressed and item 3 plain.
  Hot = FPressedIndex == Index || (FPressedIndex < 0 && FHotItemIndex == Index);
  Pressed = FPressedIndex == Index && FHotItemIndex == Index;
}

void TUiSpeedBar::SetSimpleText(const std::string& Value)
{
  if (FSimpleText == Value) return;
  FSimpleText = Value;
  if (FHotItemIndex >= 0) InvalidateItem(FHotItemIndex);
  FHotItemIndex = -1;
  // Forgetting the press keeps a release after the switch from firing an item that is no longer
  // shown.
  FPressedIndex = -1;
  Invalidate();
}

void TUiSpeedBar::SetSimpleImageIndex(int Value)
{
  if (UiStore(FSimpleImageIndex, Value)) Invalidate();
}

void TUiSpeedBar::ImagesChanged()
{
  StaleAll();
  Invalidate();
}

void TUiSpeedBar::SetPopupMenu(TPopupMenu* Value)
{
  if (FPopupMenu == Value) return;
  if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (FPopupMenu) FPopupMenu->FreeNotification(this);
  // AllowDropdown depends on the menu being there, and the arrow's width is part of the ideal
  // width, so gaining or losing a menu makes the measurements stale.
  StaleAll();
  Invalidate();
}

void TUiSpeedBar::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiDrawnStrip::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu) {
    FPopupMenu = nullptr;
    StaleAll();
    Invalidate();
  }
}

void TUiSpeedBar::CMFontChanged(TLMessage& Message)
{
  TUiGraphicControl::CMFontChanged(Message);
  StaleAll();
}

void TUiSpeedBar::CMStyleChanged(TLMessage& Message)
{
  TUiGraphicControl::CMStyleChanged(Message);
  SetColor(GetStyleColor(StyleServices(this), scWindow));
  Invalidate();
}

void TUiSpeedBar::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiGraphicControl::DoChangeScale(M, D, ADpiChange);
  VtMacSmallSystemFont(Font());
  StaleAll();
}

// ---------------------------------------------------------------------------
// Layout and geometry

void TUiSpeedBar::DoResize()
{
  TUiGraphicControl::DoResize();
  // All items are measured before any width is set, since the layout needs their sum. This also
  // refreshes each IdealWidth, which the arrow and hint tests compare with the width shown.
  std::vector<int> ideal(FItems.size());
  for (int i = 0; i < Count(); ++i) ideal[i] = IdealWidths(i);
  const std::vector<int> widths = UiSpeedBarLayout(ideal, ClientWidth(), ScaleValue(this, 16));
  for (int i = 0; i < Count(); ++i) SetWidths(i, widths[i]);
}

bool TUiSpeedBar::Find(int X, int& Index) const
{
  if (!FSimpleText.empty()) return false;
  // A right edge belongs to the next item: with widths 50 and 30, X 49 finds item 0, X 50 finds
  // item 1 and X 80 finds none.
  int right = 0;
  for (int i = 0; i < Count(); ++i) {
    right += FItems[i].Width;
    if (right > X) {
      Index = i;
      return true;
    }
  }
  return false;
}

TRect TUiSpeedBar::ItemRect(int Index) const
{
  // Called only for its bounds check, which must come before FItems is indexed directly.
  Item(Index);
  int left = 0;
  for (int i = 0; i < Index; ++i) left += FItems[i].Width;
  return TRect{left, 0, left + FItems[Index].Width, ClientHeight()};
}

// In a bar 100 wide an item from 80 to 130 is shown from 80 to 100, and one from 130 to 160
// becomes the empty range 100 to 100.
TRect TUiSpeedBar::ShownRect(int Index) const
{
  TRect r = ItemRect(Index);
  r.Left = std::min(r.Left, ClientWidth());
  r.Right = std::clamp(r.Right, r.Left, ClientWidth());
  return r;
}

std::string TUiSpeedBar::ShownText(int Index)
{
  const TUiSpeedBarItem& item = Item(Index);
  const int width = ShownRect(Index).Width();
  if (width <= 0 || item.Text.empty()) return {};
  int space = width - 4;
  // The test for the arrow must match the one in DoPaint, or the text would run under the arrow or
  // leave a gap for one that is not drawn.
  if (!AllowClick(Index) && AllowDropdown(Index) && item.Width == item.IdealWidth && width == item.Width)
    space -= GetUiBtnDropdownWidth(this);
  // An item 80 wide with an image of 16 and no arrow leaves 80 - 4 - 16 - 1 = 59 for the text; an
  // image that fills the space leaves 0.
  if (FImages && item.ImageIndex >= 0) space = FImages->Width() < space ? space - FImages->Width() - 1 : 0;
  return UiCompressString(item.Text, Canvas(), space, "\u2026");
}

void TUiSpeedBar::InvalidateItem(int Index)
{
  // Ignores an index outside the items, so callers may pass -1 for no item.
  if (Index >= 0 && Index < Count()) UiInvalidateRect(this, ItemRect(Index));
}

// ---------------------------------------------------------------------------
// Mouse

void TUiSpeedBar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TWinControl* parent = Parent();
  if (parent && parent->CanFocus()) parent->SetFocus();
  TUiGraphicControl::MouseDown(Button, Shift, X, Y);
  if (!*alive || Button != mbLeft) return;
  int index = -1;
  if (Find(X, index) && (AllowClick(index) || AllowDropdown(index))) {
    FPressedIndex = index;
    InvalidateItem(index);
  }
}

void TUiSpeedBar::SetHot(int Index, int X, int Y)
{
  if (Index == FHotItemIndex) return;
  const int old = FHotItemIndex;
  FHotItemIndex = Index;
  InvalidateItem(old);
  InvalidateItem(Index);
  // The hint belongs to the item just left; it is cancelled first so that the new item can ask for
  // its own.
  LclCancelHint();
  if (Index >= 0) UiHintMouseMove(this, X, Y);
}

void TUiSpeedBar::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseMove(Shift, X, Y);
  int index = -1;
  if (Y < 0 || Y >= ClientHeight() || !Find(X, index)) index = -1;
  SetHot(index, X, Y);
}

void TUiSpeedBar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto alive = FAlive.Watch();
  TUiGraphicControl::MouseUp(Button, Shift, X, Y);
  if (!*alive) return;
  // Released over the pressed item or not: the release point decides, also
  // when no move came between press and release.
  int index = -1;
  if (Y < 0 || Y >= ClientHeight() || !Find(X, index)) index = -1;
  // Must be set before CancelMode, which compares it with the pressed item to decide whether the
  // handler runs.
  FHotItemIndex = index;
  CancelMode();
}

void TUiSpeedBar::CancelMode()
{
  const int pressed = FPressedIndex;
  if (pressed >= 0) {
    // Cleared before the handler runs, so a nested CancelMode, as from a dialog the handler opens,
    // does not fire the item again.
    FPressedIndex = -1;
    InvalidateItem(pressed);
    if (pressed == FHotItemIndex) {
      const auto alive = FAlive.Watch();
      if (AllowClick(pressed)) {
        // A copy is called because the handler may resize the items or replace its own event,
        // which would destroy the one being run. An item with both events only clicks.
        const TNotifyEvent onClick = FItems[pressed].OnClick;
        onClick(this);
        if (!*alive) return;
      } else if (AllowDropdown(pressed)) {
        const TNotifyEvent onDropDown = FItems[pressed].OnDropDown;
        onDropDown(this);
        if (!*alive) return;
        // OnDropDown may have removed the menu or the item, and ItemRect would raise for an index
        // past the end. The menu opens at the item's lower left corner.
        if (FPopupMenu && pressed < Count()) {
          const TPoint p = ClientToScreen(TPoint{ItemRect(pressed).Left, Height()});
          FPopupMenu->Popup(p.X, p.Y);
          if (!*alive) return;
        }
      }
    }
  }
  FHotItemIndex = -1;
}

void TUiSpeedBar::MouseLeave()
{
  TUiGraphicControl::MouseLeave();
  InvalidateItem(FHotItemIndex);
  FHotItemIndex = -1;
}

void TUiSpeedBar::CMHintShow(TCMHintShow& Message)
{
  TUiGraphicControl::CMHintShow(Message);
  THintInfo& info = *Message.HintInfo;
  info.HintStr.clear();
  int index = -1;
  if (!Find(info.CursorPos.X, index)) return;
  const TUiSpeedBarItem& item = FItems[index];
  // An item whose ideal width is stale (-1) gives no hint until it is measured again. The cursor
  // rectangle confines the hint to this item.
  if (!item.Text.empty() && ShownRect(index).Width() < item.IdealWidth) {
    info.HintStr = item.Text;
    info.CursorRect = ShownRect(index);
  }
}

// ---------------------------------------------------------------------------
// Painting

void TUiSpeedBar::DoPaint()
{
  TUiGraphicControl::DoPaint();
  TCanvas& canvas = Canvas();
  const TRect client = ClientRect();
  if (!ParentColor()) {
    canvas.Brush().SetColor(Color());
    canvas.Brush().SetStyle(bsSolid);
    FillRect(canvas, client);
  }
  if (!FSimpleText.empty()) {
    TRect r{client.Left + 2, client.Top, client.Right - 2, client.Bottom};
    int x = r.Left;
    if (FImages && FSimpleImageIndex >= 0) {
      FImages->Draw(canvas, x, r.Top + (r.Height() - FImages->Height()) / 2, FSimpleImageIndex, Enabled());
      x += FImages->Width() + ScaleValue(this, 1);
    }
    canvas.Brush().SetStyle(bsClear);
    // The font's default colour is the window text's, so that the text
    // follows the theme like the background.
    const TColor color = Font().Color();
    canvas.Font().SetColor(ColorToRGB(color == clDefault ? clWindowText : color));
    TTextStyle style;
    style.Layout = LclGraphics::tlCenter;
    canvas.TextRect(r, x, r.Top, FSimpleText, style);
    return;
  }
  int x = 0;
  for (int i = 0; i < Count() && x < client.Right; ++i) {
    const TUiSpeedBarItem& item = FItems[i];
    const TRect shown = ShownRect(i);
    const TRect r{shown.Left, client.Top, shown.Right, client.Bottom};
    // Advances by the full width, not the shown one, so an item cut off at the edge ends the loop
    // and leaves no rest to fill. It also comes before the clip test, as a skipped item still
    // takes its room.
    x = shown.Left + item.Width;
    if (!UiInClipRgn(canvas, r)) continue;
    bool hot = false;
    bool pressed = false;
    ItemLook(i, hot, pressed);
    const bool arrow =
        !AllowClick(i) && AllowDropdown(i) && item.Width == item.IdealWidth && shown.Width() == item.Width;
    const bool image = FImages && item.ImageIndex >= 0;
    UiDrawDropDownBtn(this, canvas, r, image ? FImages : nullptr, item.ImageIndex, ShownText(i), Enabled(), hot,
                      pressed, false, arrow, item.UnderlineColor);
  }
  // With ParentColor the fill at the top is skipped, so the part right of the last item gets its
  // background here.
  if (x < client.Right) {
    const TRect rest{x, client.Top, client.Right, client.Bottom};
    if (UiInClipRgn(canvas, rest)) {
      canvas.Brush().SetColor(Color());
      canvas.Brush().SetStyle(bsSolid);
      FillRect(canvas, rest);
    }
  }
}
