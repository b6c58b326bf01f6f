// The thin segmented information bar under the panes of the file views: a
// row of items, each with an optional image, a text, an optional coloured
// underline and optionally a click action or a drop-down menu; or one plain
// text for the whole bar (simple mode). Items too wide for the bar shrink
// from the right end, each down to 16 scaled pixels; an item that still
// reaches past the bar's right edge is drawn shortened to the edge, and the
// items past it are not drawn. A shortened text ends with an ellipsis and
// shows in full as the hint. Drawn, never focused.
//
// Item indexes given to the accessors are checked: outside 0..Count-1 (and
// a negative Count) they raise EListError. A bar freed by an item's OnClick
// or OnDropDown stops handling the click.
#pragma once

#include "LclClasses.h"
#include "LclImageList.h"
#include "UiControls.h"
#include "UiDrawnStrip.h"

#include <memory>
#include <string>
#include <vector>

class TPopupMenu;

struct TUiSpeedBarItem {
  int IdealWidth = -1;  // -1: to be measured again
  int ImageIndex = -1;
  std::string Text;
  TColor UnderlineColor = clNone;
  int Width = 0;  // given by the layout
  TNotifyEvent OnClick;
  TNotifyEvent OnDropDown;  // fills the bar's popup menu before it opens
};

// The widths of items of the given ideal widths in a bar ClientWidth wide:
// the excess is taken from the last item first, each down to Margin at
// least; items already at or below Margin keep their ideal width.
std::vector<int> UiSpeedBarLayout(const std::vector<int>& IdealWidths, int ClientWidth, int Margin);

class TUiSpeedBar : public TUiDrawnStrip<TUiGraphicControl> {
public:
  explicit TUiSpeedBar(TComponent* AOwner);
  ~TUiSpeedBar() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  void SetCount(int Value);

  const std::string& Text(int Index) const { return Item(Index).Text; }
  void SetText(int Index, const std::string& Value);
  int ImageIndex(int Index) const { return Item(Index).ImageIndex; }
  void SetImageIndex(int Index, int Value);
  TColor UnderlineColor(int Index) const { return Item(Index).UnderlineColor; }
  void SetUnderlineColor(int Index, TColor Value);
  int Widths(int Index) const { return Item(Index).Width; }
  void SetWidths(int Index, int Value);
  void SetOnClick(int Index, TNotifyEvent Value);
  void SetOnDropDown(int Index, TNotifyEvent Value);
  // Measured on demand and kept until text, image or font change: the image
  // and text widths, plus the drop-down arrow when the item drops down, plus
  // 16 scaled pixels; 0 with neither image nor text.
  int IdealWidths(int Index);

  // The item fires OnClick / opens the popup menu after OnDropDown.
  bool AllowClick(int Index) const { return static_cast<bool>(Item(Index).OnClick); }
  bool AllowDropdown(int Index) const { return FPopupMenu && Item(Index).OnDropDown; }
  // How the item is drawn: hot and pressed only for one that clicks or drops
  // down.
  void ItemLook(int Index, bool& Hot, bool& Pressed) const;

  const std::string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& Value);
  int SimpleImageIndex() const { return FSimpleImageIndex; }
  void SetSimpleImageIndex(int Value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value);

  int HotItemIndex() const { return FHotItemIndex; }
  int PressedIndex() const { return FPressedIndex; }
  // The first item whose right edge (the sum of Widths up to it) lies past
  // X; false in simple mode or right of the last item.
  bool Find(int X, int& Index) const;
  // The item's rectangle from the layout's widths.
  TRect ItemRect(int Index) const;
  // The part of ItemRect inside the bar (empty past its right edge), and the
  // text drawn there: the item's text shortened to it with an ellipsis.
  TRect ShownRect(int Index) const;
  std::string ShownText(int Index);

  void DoPaint() override;
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void CMStyleChanged(TLMessage& Message) override;

private:
  TUiSpeedBarItem& Item(int Index) { return UiCheckedItem(FItems, Index, "Item"); }
  const TUiSpeedBarItem& Item(int Index) const { return UiCheckedItem(FItems, Index, "Item"); }
  void InvalidateItem(int Index);
  void StaleAll();
  // The items are measured again.
  void ImagesChanged() override;
  void SetHot(int Index, int X, int Y);
  void CancelMode() override;

  std::vector<TUiSpeedBarItem> FItems;
  int FHotItemIndex = -1;
  int FPressedIndex = -1;
  std::string FSimpleText;
  int FSimpleImageIndex = -1;
  TPopupMenu* FPopupMenu = nullptr;
  TUiAliveFlag FAlive;  // last, so it turns false before the other members go
};
