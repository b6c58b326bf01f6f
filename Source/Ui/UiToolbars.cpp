/*
 * Builds tool buttons, separators and the toolbar that lays them out, and adapts them to the
 * command interfaces through small objects each control owns. Adding a button, or showing or
 * hiding one, leads to RethinkSeparators; a re-layout runs ShiftButtons on the placed rectangles
 * and SizeDock on the dock. Captions and the down state follow the linked action through
 * ActionChange, MouseUp and the action link. A click handler may destroy the very button it came
 * from, so code after a click has to check for that.
 */
#include "UiToolbars.h"

#include "UiComboBox.h"

#include "DvRuntimeVars.h"
#include "LclActions.h"
#include "LclImageList.h"
#include "LclMenus.h"
#include "UiActions.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiEdits.h"
#include "UiImages.h"
#include "UiMenus.h"
#include "UiNativeDraw.h"
#include "UiPanels.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtCocoaVirtKeys.h"
#include "VtGraphics.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <utility>

namespace {

// Forwards the command interface to the button that owns it. The reference stays valid because the
// button holds this object in FCommands and so outlives its use.
class TButtonCommands : public IUiToolButton {
public:
  explicit TButtonCommands(TUiToolButton& AButton) : Button(AButton) {}
  std::string Name() const override { return Button.Name(); }
  TUiAction* Action() const override { return Button.CommandAction(); }
  bool Visible() const override { return Button.Visible(); }

  TUiToolButton& Button;

protected:
  void SetShown(bool Value) override { Button.SetVisible(Value); }
};

class TSubmenuButtonCommands : public IUiSubmenuButton {
public:
  explicit TSubmenuButtonCommands(TUiToolButton& AButton) : Button(AButton) {}
  std::string Name() const override { return Button.Name(); }
  TUiAction* Action() const override { return Button.CommandAction(); }
  bool Visible() const override { return Button.Visible(); }
  std::vector<IUiMenuItem*> Items() const override
  {
    // The cast needs no check: only the TUiSubmenuButton constructor creates this adapter, and it
    // passes itself.
    TMenuItem* items = static_cast<TUiSubmenuButton&>(Button).Items();
    return items ? UiCommandsItems(*items) : std::vector<IUiMenuItem*>{};
  }

  TUiToolButton& Button;

protected:
  void SetShown(bool Value) override { Button.SetVisible(Value); }
};

class TToolbarCommands : public IUiToolbar {
public:
  explicit TToolbarCommands(TUiToolbar& AToolbar) : Toolbar(AToolbar) {}
  std::vector<IUiToolControl*> Controls() const override
  {
    std::vector<IUiToolControl*> result;
    for (int i = 0; i < Toolbar.ControlCount(); ++i) {
      TControl* c = Toolbar.Controls(i);
      // Buttons and combo boxes answer through the adapter they hold, other controls through the
      // interface they implement themselves. A control that fits none of the three, such as a
      // separator, is left out of the result.
      if (auto* button = dynamic_cast<TUiToolButton*>(c))
        result.push_back(&button->Commands());
      else if (auto* combo = dynamic_cast<TUiComboBox*>(c))
        result.push_back(&combo->Commands());
      else if (auto* control = dynamic_cast<IUiToolControl*>(c))
        result.push_back(control);
    }
    return result;
  }
  void SetListWantVisible(bool Value) override { Toolbar.SetListWantVisible(Value); }

  TUiToolbar& Toolbar;
};

std::unique_ptr<TActionLink> NewUiToolButtonActionLink(TControl* Client)
{
  return std::make_unique<TUiToolButtonActionLink>(Client);
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiCustomToolButton

void TUiCustomToolButton::CMVisibleChanged(TLMessage& Message)
{
  TToolButton::CMVisibleChanged(Message);
  // RethinkSeparators itself shows and hides separators, so reacting to them here would call it
  // again from inside its own loop.
  if (Style() == tbsSeparator) return;
  if (auto* bar = dynamic_cast<TUiToolbar*>(Parent())) bar->RethinkSeparators();
}

// ---------------------------------------------------------------------------
// TUiToolButton

TUiToolButton::TUiToolButton(TComponent* AOwner) : TUiCustomToolButton(AOwner), FCommands(std::make_unique<TButtonCommands>(*this))
{
}

TUiToolButton::TUiToolButton(TComponent* AOwner, std::unique_ptr<IUiToolButton> ACommands)
    : TUiCustomToolButton(AOwner), FCommands(std::move(ACommands))
{
}

TUiToolButton::~TUiToolButton()
{
  // A mouse-up running on this button must not touch it any more.
  if (FMouseUpAlive) *FMouseUpAlive = false;
  // Whatever menu is assigned at this point dies with the button, so a menu given to one button
  // must not be shared with another or freed elsewhere.
  delete DropdownMenu();
}

TUiAction* TUiToolButton::CommandAction() const { return dynamic_cast<TUiAction*>(Action()); }

TControl::TControlActionLinkClass TUiToolButton::GetActionLinkClass() { return &NewUiToolButtonActionLink; }

void TUiToolButton::ActionChange(void* Sender, bool CheckDefaults)
{
  // The action's Caption never becomes the button's: its ShortCaption does.
  const std::string caption = Caption();
  // The caption is read before this call because the inherited code may change it. With
  // CheckDefaults set, a caption of "Go" is put back and an empty one takes the ShortCaption;
  // without CheckDefaults the ShortCaption wins either way. A sender that is no TUiAction keeps
  // the inherited result.
  TUiCustomToolButton::ActionChange(Sender, CheckDefaults);
  if (auto* action = dynamic_cast<TUiAction*>(static_cast<TBasicAction*>(Sender)))
    SetCaption(!CheckDefaults || caption.empty() ? action->ShortCaption() : caption);
}

void TUiToolButton::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace)
{
  TUiCustomToolButton::CalculatePreferredSize(PreferredWidth, PreferredHeight, WithThemeSpace);
  // A button 24 high becomes at least 28 wide; one that is already wider keeps its width.
  PreferredWidth = std::max(PreferredWidth, PreferredHeight * 7 / 6);
}

void TUiToolButton::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiCustomToolButton::MouseMove(Shift, X, Y);
  // Moves can arrive with a position outside the button while it holds the mouse, so the hover
  // state is worked out from the coordinates. Paint draws the pressed look only when hovered, so
  // dragging off a held button releases it visually.
  const bool inside = PtInRect(ClientRect(), Point(X, Y));
  if (inside && !MouseHovered())
    MouseEnter();
  else if (!inside && MouseHovered())
    MouseLeave();
}

void TUiToolButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  const auto* link = ActionLink();
  // Decided before the click runs, since afterwards the button, its style or its link may be gone
  // or changed.
  bool restore = (Style() == tbsButton || Style() == tbsDropDown || Style() == tbsButtonDrop) && link &&
                 link->IsCheckedLinked();
  bool alive = true;
  FMouseUpAlive = &alive;
  // The click may rebuild the toolbar and free this button (alive turns false).
  TUiCustomToolButton::MouseUp(Button, Shift, X, Y);
  if (!alive) return;
  // The flag is a local variable, so the pointer has to be cleared before returning, or the
  // destructor would later write into a dead stack frame. On the early return above, the member no
  // longer exists and must not be touched.
  FMouseUpAlive = nullptr;
  if (!restore) return;
  // The link is fetched again because the click may have replaced it. The action's Checked then
  // decides the down state, whatever the click itself did to it; with no action left the button
  // comes up.
  auto* action = ActionLink() ? dynamic_cast<TCustomAction*>(ActionLink()->Action()) : nullptr;
  SetDown(action && action->Checked());
}

void TUiToolButton::Paint()
{
  auto* bar = dynamic_cast<TUiToolbar*>(Parent());
  const TRect r = ClientRect();
  // Custom drawing covers only flat toolbars and the styles ordered before tbsSeparator; the rest
  // is left to the inherited painting.
  if (!bar || r.IsEmpty() || !bar->Flat() || Style() >= tbsSeparator) {
    TUiCustomToolButton::Paint();
    return;
  }
  // Only first-row buttons show a caption, as later rows are lower: with a ButtonHeight of 44, a
  // button at Top 2 has text and one at Top 46 has none.
  const bool showText = bar->ShowCaptions() && Top() < bar->ButtonHeight();
  const bool dropDown = Style() == tbsDropDown || Style() == tbsButtonDrop;
  UiDrawToolbarButton(this, Canvas(), r, bar->Images(), ImageIndex(), showText ? VtStripAmpersand(Caption()) : "",
                      Style() == tbsDropDown, dropDown, IsEnabled(), MouseHovered(), Pressed() && MouseHovered(),
                      Down(), false, showText);
}

// ---------------------------------------------------------------------------
// TUiSeparatorButton

TUiSeparatorButton::TUiSeparatorButton(TComponent* AOwner) : TUiCustomToolButton(AOwner)
{
  SetAccessibleRole(larIgnore);
  SetStyle(tbsSeparator);
  SetWidth(8);
  SetWrap(false);
}

// ---------------------------------------------------------------------------
// TUiSubmenuButton

TUiSubmenuButton::TUiSubmenuButton(TComponent* AOwner)
    : TUiToolButton(AOwner, std::make_unique<TSubmenuButtonCommands>(*this)), FMenu(new TUiPopupMenu(this))
{
  // The menu is also set as DropdownMenu, so Items() and the base destructor reach it that way. If
  // another menu is assigned later, Items() follows that one while Menu() still returns FMenu.
  SetDropdownMenu(FMenu);
  FMenu->SetPopupComponent(this);
  SetStyle(tbsDropDown);
}

TMenuItem* TUiSubmenuButton::Items() const { return DropdownMenu() ? DropdownMenu()->Items() : nullptr; }

bool TUiSubmenuButton::CheckMenuDropdown()
{
  // Done at each drop-down, so the menu picks up the images the toolbar has by then. A menu
  // assigned from elsewhere keeps its own.
  if (auto* bar = dynamic_cast<TToolBar*>(Parent()); bar && DropdownMenu() == FMenu) FMenu->SetImages(bar->Images());
  return TUiToolButton::CheckMenuDropdown();
}

// ---------------------------------------------------------------------------
// TUiToolButtonActionLink

bool TUiToolButtonActionLink::IsShortCaptionLinked() const
{
  auto* action = dynamic_cast<TUiAction*>(Action());
  // Being linked means having equal text: a button whose caption was set to something else no
  // longer matches and keeps its own caption.
  return action && Client() && Client()->Caption() == action->ShortCaption();
}

void TUiToolButtonActionLink::SetShortCaption(const std::string& Value)
{
  // The comparison uses the action's present short caption, so this has to be called while the
  // action still holds the old value; otherwise the texts differ and the button is not updated.
  if (Client() && IsShortCaptionLinked()) Client()->SetCaption(Value);
}

bool TUiToolButtonActionLink::DoShowHint(std::string& HintStr)
{
  if (auto* action = dynamic_cast<TCustomAction*>(Action()))
    if (action->DoHint(HintStr) && !HintStr.empty() && DvAppHintShortCuts && action->ShortCut() != 0)
      HintStr = VtHintShortcut(HintStr, action->ShortCut());
  return true;
}

// ---------------------------------------------------------------------------
// TUiToolbar

TUiToolbar::TUiToolbar(TComponent* AOwner) : TToolBar(AOwner), FCommands(std::make_unique<TToolbarCommands>(*this))
{
  SetAccessibleRole(larToolBar);
  SetAutoSize(true);
  SetDragKind(dkDrag);
  SetDragMode(dmAutomatic);
  SetEdgeBorders({});
  SetFlat(true);
  SetWrapable(false);
  OnButtonsPlaced = VtMethod<&TUiToolbar::ShiftButtons>(this);
  OnResize = VtMethod<&TUiToolbar::SizeDock>(this);
  // The search runs only here, so the dock must already be among the owner's components when the
  // toolbar is constructed.
  if (AOwner)
    for (int i = 0; i < AOwner->ComponentCount(); ++i)
      if (auto* dock = dynamic_cast<TUiDock*>(AOwner->Components(i))) FDock = dock;
  // SizeDock sets the dock's height, and automatic sizing would compete with it.
  if (FDock) FDock->SetAutoSize(false);
}

TUiToolbar::~TUiToolbar() = default;

void TUiToolbar::SetWantVisible(bool Value)
{
  if (FWantVisible == Value) return;
  FWantVisible = Value;
  SetVisible(FWantVisible && FListWantVisible);
}

void TUiToolbar::SetListWantVisible(bool Value)
{
  if (FListWantVisible == Value) return;
  FListWantVisible = Value;
  SetVisible(FWantVisible && FListWantVisible);
}

void TUiToolbar::SetUseShortCaptions(bool Value)
{
  // Only the first row grows to make room for captions; wrapped rows keep the height of 26 because
  // Paint shows no text there.
  SetButtonHeight(UiDpiScale(Value ? 44 : 26, 0));
  SetNewRowButtonHeight(UiDpiScale(26, 0));
  if (UiSetShowCaption)
    for (int i = 0; i < ControlCount(); ++i) UiSetShowCaption(Controls(i), Value);
  SetShowCaptions(Value);
}

TUiToolButton* TUiToolbar::Add(const std::string& AHint, int AImageIndex, TNotifyEvent AOnClick, std::intptr_t ATag)
{
  // The toolbar's owner also owns the button, while AddEx makes the toolbar its parent. Callers
  // get a pointer they do not have to free.
  auto* button = new TUiToolButton(Owner());
  button->SetHint(AHint);
  button->SetImageIndex(AImageIndex);
  button->SetTag(ATag);
  button->OnClick = std::move(AOnClick);
  AddEx(button);
  return button;
}

TUiSubmenuButton* TUiToolbar::AddDropdown(const std::string& AHint, int AImageIndex, TNotifyEvent AOnClick,
                                          std::intptr_t ATag)
{
  auto* button = new TUiSubmenuButton(Owner());
  button->SetHint(AHint);
  button->SetImageIndex(AImageIndex);
  button->SetTag(ATag);
  button->OnClick = std::move(AOnClick);
  AddEx(button);
  return button;
}

TUiSeparatorButton* TUiToolbar::AddSeparator()
{
  auto* separator = new TUiSeparatorButton(Owner());
  AddEx(separator);
  return separator;
}

void TUiToolbar::AddEx(TUiCustomToolButton* Button)
{
  // Also for a separator: one added last is hidden until a control follows.
  Button->SetParent(this);
  RethinkSeparators();
}

void TUiToolbar::RethinkSeparators()
{
  // Holds the last visible control so far. In the order button, separator, hidden button,
  // separator, button, the first separator shows; the second finds a separator in last and is
  // hidden. One still in last after the loop has nothing behind it and is hidden too.
  TControl* last = nullptr;
  for (int i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (dynamic_cast<TUiSeparatorButton*>(c)) c->SetVisible(!dynamic_cast<TUiSeparatorButton*>(last));
    if (c->Visible()) last = c;
  }
  if (dynamic_cast<TUiSeparatorButton*>(last)) last->SetVisible(false);
}

void TUiToolbar::SetImages(TCustomImageList* Value)
{
  if (Value == Images()) return;
  TToolBar::SetImages(Value);
  UiSetImages(this, Images(), "");
}

void TUiToolbar::SetPopupMenu(TPopupMenu* Value)
{
  TToolBar::SetPopupMenu(Value);
  if (auto* dock = dynamic_cast<TUiDock*>(Parent())) dock->SetPopupMenu(Value);
}

void TUiToolbar::AdjustClientRect(TRect& ARect)
{
  TToolBar::AdjustClientRect(ARect);
  ARect.Top += ScaleValue(this, 2);
  ARect.Bottom -= ScaleValue(this, 2);
}

void TUiToolbar::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace)
{
  TToolBar::CalculatePreferredSize(PreferredWidth, PreferredHeight, WithThemeSpace);
  // Makes up for the inset AdjustClientRect takes at the top and the bottom; without it the
  // buttons would lose that height.
  PreferredHeight += 2 * ScaleValue(this, 2);
}

void TUiToolbar::AlignControls(TControl* AControl, TRect& ARect)
{
  TToolBar::AlignControls(AControl, ARect);
  // The dock follows every re-layout.
  if (OnResize) OnResize(this);
}

void TUiToolbar::SizeDock(void* /*Sender*/)
{
  // AlignControls calls this on every layout, so the height is compared first to avoid setting it,
  // and causing further layout, when nothing changed.
  if (FDock && FDock->Height() != Height()) FDock->SetHeight(Height());
}

void TUiToolbar::ShiftButtons(void* /*Sender*/, const std::vector<TControl*>& Controls, std::vector<TRect>& Rects)
{
  TRect r = ClientRect();
  AdjustClientRect(r);
  const int count = static_cast<int>(Controls.size());
  int last = -1;
  // Walks back from the end, noting the last visible control, up to the last visible shift marker.
  // If the inner area ends at 500 and that control at 420, dx is 80 and everything visible from
  // the marker on moves by 80, which keeps the gaps between them.
  for (int i = count - 1; i >= 0; --i) {
    if (!Controls[i]->Visible()) continue;
    if (last < 0) last = i;
    auto* label = dynamic_cast<TUiLabel*>(Controls[i]);
    if (label && label->IsShiftMarker()) {
      const int dx = r.Right - Rects[last].Right;
      for (int j = i; j < count; ++j)
        if (Controls[j]->Visible()) OffsetRect(Rects[j], dx, 0);
      break;
    }
  }
  // A single row centres its controls in the whole inner height; with several rows the first one
  // is ButtonHeight high.
  int h = RowCount() > 1 ? ButtonHeight() : r.Height();
  bool haveY = false;
  int y = 0;
  for (int i = 0; i < count; ++i) {
    if (!Controls[i]->Visible()) continue;
    TRect& c = Rects[i];
    // y is the top of the current row, and a control placed below it starts the next one. With
    // rows of 44 and 26 and a first top of 2, a control at 46 moves y to 46 and h to 26; if it is
    // 20 high, its top becomes 49. This relies on the rectangles coming in row order, and each is
    // compared before it is moved itself.
    if (!haveY) {
      haveY = true;
      y = c.Top;
    } else if (c.Top > y) {
      y += h;
      h = NewRowButtonHeight();
    }
    const int ch = c.Height();
    if (ch < h) {
      c.Top = y + (h - ch) / 2;
      c.Bottom = c.Top + ch;
    }
  }
}

void TUiToolbar::Paint()
{
  auto* dock = dynamic_cast<TUiDock*>(Parent());
  if (dock && dock->OnGetGradientColor) {
    // The screen position goes to the handler with each line, so that it can relate the toolbar's
    // colours to what is drawn around it.
    const int originY = ClientToScreen(Point(0, 0)).Y;
    Canvas().Pen().SetStyle(psSolid);
    for (int y = 0; y < ClientHeight(); ++y) {
      // Reset for each line, so a handler that leaves the colour alone yields the toolbar's own.
      TColor color = Color();
      dock->OnGetGradientColor(this, y, originY, color);
      Canvas().Pen().SetColor(color);
      Canvas().MoveTo(0, y);
      Canvas().LineTo(ClientWidth(), y);
    }
    // Goes past TToolBar::Paint on purpose, as the background has just been drawn line by line.
    TCustomControl::Paint();
  } else {
    TToolBar::Paint();
  }
  if (dock && RowCount() > 1) {
    TRect r = ClientRect();
    AdjustClientRect(r);
    Canvas().Pen().SetColor(clGrayEdge);
    // Draws a line at the top of each row after the first. For an inner area from 2 to 98 with
    // heights 44 and 26, lines fall at 46 and 72; at 98 no full row is left and the loop ends.
    for (int y = r.Top + ButtonHeight(); r.Bottom - NewRowButtonHeight() >= y; y += NewRowButtonHeight())
      UiDrawShadowLine(this, Canvas(), y, r.Left, r.Right);
  }
}
