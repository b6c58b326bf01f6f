/*
 * Implements the push, check, radio, dialog, bitmap and speed buttons of a Qt-backed control
 * library, the panel that lays out dialog buttons, their action links and their stored-design
 * properties. Changes of text, font, scale or parent lead to an AdjustBounds method, which
 * measures the caption and sets the width, and dialog buttons then ask their panel to place them
 * again. Setting a check state or item index from code on the check box, radio button and radio
 * group keeps OnClick silent, while their Click... methods report it. Grouped buttons release each
 * other by a CM_BUTTONPRESSED broadcast through their parent. UiButtonsInitialize has to run
 * before designs that use these classes are read or written.
 */
#include "UiButtons.h"

#include "LclBitmaps.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclMenus.h"
#include "LclWidgets.h"
#include "UiControls.h"
#include "UiForms.h"
#include "UiImages.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtCocoaVirtKeys.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// Automatic sizing waits until the control has a parent and its design is read completely.
// Measuring earlier would use a font, caption or scale that a later property still replaces. The
// Loaded and SetParent overrides call AdjustBounds again to make up for the calls refused here.
bool UiButtonsCanAdjust(const TControl& AControl)
{
  return AControl.Parent() && !AControl.ComponentState().Contains(csLoading) &&
         !AControl.ComponentState().Contains(csReading);
}

// Width AWidth keeping the edge AAutoSize names, through the margins.
void UiButtonsSetWidth(TControl& AControl, TUiAutoSize AAutoSize, int AWidth)
{
  // With asRight the right edge stays put. A control at Left 100 that is 73 wide and grows to 93
  // moves to 100 + 73 - 93 = 80, so its right edge remains at 173.
  int left = AControl.Left();
  if (AAutoSize == asRight) left += AControl.Width() - AWidth;
  SetControlBounds(GetMargins(&AControl), left, AControl.Top(), AWidth, AControl.Height());
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiButton

TUiButton::TUiButton(TComponent* AOwner) : TButton(AOwner) { SetBounds(Left(), Top(), 73, 23); }

// Going back to asNone keeps the last computed width, because AdjustBounds then returns at once.
void TUiButton::SetAutoSize2(TUiAutoSize Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustBounds();
}

// Value is in unscaled pixels. AdjustBounds scales it at each use, so a change of scale must not
// touch the field.
void TUiButton::SetAutoSizeMinWidth(int Value)
{
  if (FAutoSizeMinWidth == Value) return;
  FAutoSizeMinWidth = Value;
  AdjustBounds();
}

// The width is the larger of the text's need and the scaled minimum: at scale 1 an ideal width of
// 60 with a minimum of 73 gives 73, an ideal width of 90 gives 90. Top and height are left alone.
void TUiButton::AdjustBounds()
{
  if (FAutoSize == asNone || !UiButtonsCanAdjust(*this)) return;
  UiButtonsSetWidth(*this, FAutoSize, std::max(GetIdealWidth(), ScaleValue(this, FAutoSizeMinWidth)));
}

// The ampersand only marks the shortcut letter and takes no room when drawn, so it is stripped
// before measuring. The 16 scaled pixels are the padding around the text.
int TUiButton::GetIdealWidth() { return UiTextWidth(Font(), VtStripAmpersand(TControl::Caption())) + ScaleValue(this, 16); }

// A button with a help keyword opens that topic when the click has nothing else to do. An action,
// an OnClick handler or design mode takes precedence.
void TUiButton::Click()
{
  // A press that has turned into a drag must not count as a click as well.
  if (FDragging) return;
  TButton::Click();
  if (HelpKeyword().empty() || ComponentState().Contains(csDesigning) || ActionLink() || OnClick) return;
  if (auto* form = dynamic_cast<TUiForm*>(GetParentForm(this, false))) form->InvokeHelpTopic(HelpKeyword());
}

// On this platform a push button's marked letter clicks it (with Alt, as
// the desktops' dialogs do).
bool TUiButton::DialogChar(TLMKey& Message) { return TButton::DialogChar(Message); }

// The base is called with null whatever control became active, so it can't react to which control
// that was.
void TUiButton::ActiveDefaultControlChanged(TControl* /*NewControl*/) { TButton::ActiveDefaultControlChanged(nullptr); }

// The width is measured again once the widget exists.
void TUiButton::CreateWnd()
{
  TButton::CreateWnd();
  AdjustBounds();
}

// Catches up on the sizing refused while the design was read. The inherited call comes first
// because AdjustBounds still does nothing as long as csLoading is set.
void TUiButton::Loaded()
{
  TButton::Loaded();
  AdjustBounds();
}

// Padding and minimum width both depend on the scale, so the width is worked out again rather than
// kept as the inherited call left it.
void TUiButton::ChangeScale(int M, int D)
{
  TButton::ChangeScale(M, D);
  AdjustBounds();
}

// A width scaled by proportion rarely equals the measured one, so the text has the last word when
// automatic sizing is on.
void TUiButton::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TButton::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  AdjustBounds();
}

// The caption's width depends on the font. The font must be in place before measuring, hence the
// inherited call first.
void TUiButton::CMFontChanged(TLMessage& Message)
{
  TButton::CMFontChanged(Message);
  AdjustBounds();
}

void TUiButton::CMTextChanged(TLMessage& Message)
{
  TButton::CMTextChanged(Message);
  AdjustBounds();
}

// Before the first parent is set AdjustBounds refuses to work, so a button created in code gets
// its automatic width here. A null parent leaves the bounds as they are.
void TUiButton::SetParent(TWinControl* NewParent)
{
  TButton::SetParent(NewParent);
  AdjustBounds();
}

// Remembers where a left press began, so that MouseMove can decide whether it becomes a drag.
// Without FAllowDrag nothing is tracked, FDragging stays false and Click works as usual.
void TUiButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TButton::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FAllowDrag) return;
  FDownX = X;
  FDownY = Y;
  FTracking = true;
  FDragging = false;
}

void TUiButton::MouseMove(TShiftState Shift, int X, int Y)
{
  TButton::MouseMove(Shift, X, Y);
  // The distance is the sum of both axes and has to exceed 10 pixels: 6 across and 4 down is still
  // a press, 6 across and 5 down starts the drag. The limit is not scaled.
  if (!FTracking || FDragging || std::abs(X - FDownX) + std::abs(Y - FDownY) <= 10) return;
  // Set before BeginDrag, so that mouse moves arriving while the drag starts can't begin a second
  // one.
  FDragging = true;
  BeginDrag(false, -1);
}

void TUiButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TButton::MouseUp(Button, Shift, X, Y);
  // The press became a drag: the widget, which sees the release after this,
  // lets go of it without a click.
  if (FDragging)
    if (auto* w = qobject_cast<QAbstractButton*>(Widget())) w->setDown(false);
  // This clears FDragging before the widget handles the release, so the FDragging test in Click
  // can't stop a click from there. Lifting the widget with setDown(false) above does that, and it
  // has to happen while FDragging is still set.
  CancelMode();
}

// When the mouse mode is cancelled from outside, no release may follow, so the press is forgotten
// here and in WMCancelMode.
void TUiButton::CMCancelMode(TCMCancelMode& Message)
{
  TButton::CMCancelMode(Message);
  CancelMode();
}

void TUiButton::WMCancelMode(TLMessage& Message)
{
  TButton::WMCancelMode(Message);
  CancelMode();
}

// Forgets the press and any drag. If FTracking stayed set, a later move with no button held would
// be measured from the old press point and could start a drag.
void TUiButton::CancelMode()
{
  FTracking = false;
  FDragging = false;
}

// ---------------------------------------------------------------------------
// TUiCheckBox

TUiCheckBox::TUiCheckBox(TComponent* AOwner) : TCheckBox(AOwner)
{
  // SetAutoSize2 keeps this flag in step with FAutoSize, but returns early for an unchanged value,
  // so the starting state has to set it directly.
  FControlStyle.Include(csFixedWidth);
}

// csFixedWidth goes along with automatic sizing: on for asLeft and asRight, off for asNone.
// AdjustBounds runs in both cases, since with asNone the word wrapping may now apply.
void TUiCheckBox::SetAutoSize2(TUiAutoSize Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value != asNone)
    FControlStyle.Include(csFixedWidth);
  else
    FControlStyle.Exclude(csFixedWidth);
  AdjustBounds();
}

// FCaption holds the text as the caller gave it, while the control's own caption may carry a line
// break added by AdjustBounds. Comparing with FCaption keeps a wrapped caption from looking like a
// change.
void TUiCheckBox::SetCaption(const std::string& Value)
{
  if (Value == FCaption) return;
  FCaption = Value;
  TControl::SetCaption(Value);
  AdjustBounds();
}

void TUiCheckBox::SetWordWrap(bool Value)
{
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  // AdjustBounds doesn't touch the text when wrapping is off, so a line break it added earlier has
  // to be removed here.
  if (!Value) TControl::SetCaption(FCaption);
  AdjustBounds();
}

// Sets the state without raising OnClick: the handler is taken out for the duration of SetChecked
// and put back on leaving, also when SetChecked throws. The guard refers to the local handler, so
// handler must be declared before it and outlive it.
void TUiCheckBox::SetChecked2(bool Value)
{
  TNotifyEvent handler = std::exchange(OnClick, TNotifyEvent{});
  const auto restore = VtOnScopeExit([&] { OnClick = handler; });
  SetChecked(Value);
}

// Acts like a user's click. The state changes silently first, and by the time DoClickOnChange runs
// the handler is back in place. The notification is requested even if the value was the same.
void TUiCheckBox::ClickChecked(bool Value)
{
  SetChecked2(Value);
  DoClickOnChange();
}

// Works in one of two ways. With automatic sizing the width follows the text and no wrapping is
// done. Otherwise, with FWordWrap, the bounds stay and the text is broken once to fit them.
void TUiCheckBox::AdjustBounds()
{
  if (!UiButtonsCanAdjust(*this)) return;
  if (FAutoSize != asNone) {
    // The width is made up of text, check mark and a scaled gap of 7. FCaption is measured rather
    // than the control's text, which could contain a line break.
    UiButtonsSetWidth(*this, FAutoSize,
                      UiTextWidth(Font(), VtStripAmpersand(FCaption)) + GetUiCheckWidth(this) + ScaleValue(this, 7));
    return;
  }
  if (!FWordWrap) return;
  // The text's room: the client width less the check mark and its gap.
  const int room = ClientWidth() - GetUiCheckWidth(this) - ScaleValue(this, 7);
  std::string s = FCaption;
  std::string::size_type space = std::string::npos;
  // Shortens the text from the end, one word at a time, until the first line fits. For "Show all
  // hidden files" with room for "Show all" it tries "Show all hidden", then "Show all", and leaves
  // space at 8, giving "Show all" over "hidden files". The second line is not measured.
  while (UiTextWidth(Font(), VtStripAmpersand(s)) > room) {
    const auto p = s.rfind(' ');
    // With no space left the loop must end, or a single long word would keep it going forever.
    // Space then marks the first gap, so the long word gets a line to itself; a caption of one
    // word stays unbroken.
    if (p == std::string::npos) break;
    space = p;
    s = FCaption.substr(0, p);
  }
  // The space is replaced, not added to, so the offset found in the shortened text is also right
  // in the full caption. If the caption fitted at once, s is still the plain text and setting it
  // removes an earlier break.
  if (space != std::string::npos) {
    s = FCaption;
    s[space] = '\n';
  }
  // An unchanged text needs no new caption and no further text-change message.
  if (s == TControl::Caption()) return;
  // Tells CMTextChanged that this text comes from the wrapping. Without the flag the line break
  // would be copied into FCaption and AdjustBounds would be entered again from inside itself.
  FSettingText = true;
  const auto reset = VtOnScopeExit([&] { FSettingText = false; });
  TControl::SetCaption(s);
}

void TUiCheckBox::Loaded()
{
  TCheckBox::Loaded();
  AdjustBounds();
}

void TUiCheckBox::ChangeScale(int M, int D)
{
  TCheckBox::ChangeScale(M, D);
  AdjustBounds();
}

void TUiCheckBox::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TCheckBox::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  AdjustBounds();
}

void TUiCheckBox::CMFontChanged(TLMessage& Message)
{
  TCheckBox::CMFontChanged(Message);
  AdjustBounds();
}

// FCaption follows the control's text here, except while AdjustBounds is setting the wrapped form
// of it.
void TUiCheckBox::CMTextChanged(TLMessage& Message)
{
  TCheckBox::CMTextChanged(Message);
  // A text set past SetCaption (a stored design, an action) is the caption.
  if (FSettingText) return;
  FCaption = TControl::Caption();
  AdjustBounds();
}

// Width and height are both reported as adjustable, whatever FAutoSize and FWordWrap say.
void TUiCheckBox::ShouldAutoAdjust(bool& AWidth, bool& AHeight)
{
  AWidth = true;
  AHeight = true;
}

void TUiCheckBox::SetParent(TWinControl* NewParent)
{
  TCheckBox::SetParent(NewParent);
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TUiRadioButton

TUiRadioButton::TUiRadioButton(TComponent* AOwner) : TRadioButton(AOwner) { FControlStyle.Include(csFixedWidth); }

// Automatic sizing is only on or off here, with no choice of the edge to keep. The flag
// csFixedWidth follows it as in the check box.
void TUiRadioButton::SetAutoSize2(bool Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value)
    FControlStyle.Include(csFixedWidth);
  else
    FControlStyle.Exclude(csFixedWidth);
  AdjustBounds();
}

// Keeps OnClick silent in the same way as the check box does, with the handler restored even after
// an exception.
void TUiRadioButton::SetChecked2(bool Value)
{
  TNotifyEvent handler = std::exchange(OnClick, TNotifyEvent{});
  const auto restore = VtOnScopeExit([&] { OnClick = handler; });
  SetChecked(Value);
}

// The way for a click made by code: silent change first, then one request to notify, so the
// handler sees the new state.
void TUiRadioButton::ClickChecked(bool Value)
{
  SetChecked2(Value);
  DoClickOnChange();
}

// The left edge stays and the width grows or shrinks to the right. There is no wrapping, so the
// control's own caption can be measured directly.
void TUiRadioButton::AdjustBounds()
{
  if (!FAutoSize || !UiButtonsCanAdjust(*this)) return;
  // The 7 pixels are not scaled.
  SetBounds(Left(), Top(), UiTextWidth(Font(), VtStripAmpersand(Caption())) + GetUiRadioWidth(this) + 7, Height());
}

// AdjustBounds does nothing while the design is loading, so the final font and caption are
// measured here.
void TUiRadioButton::Loaded()
{
  TRadioButton::Loaded();
  AdjustBounds();
}

void TUiRadioButton::ChangeScale(int M, int D)
{
  TRadioButton::ChangeScale(M, D);
  AdjustBounds();
}

void TUiRadioButton::CMFontChanged(TLMessage& Message)
{
  TRadioButton::CMFontChanged(Message);
  AdjustBounds();
}

void TUiRadioButton::CMTextChanged(TLMessage& Message)
{
  TRadioButton::CMTextChanged(Message);
  AdjustBounds();
}

void TUiRadioButton::SetParent(TWinControl* NewParent)
{
  TRadioButton::SetParent(NewParent);
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TUiRadioGroup

TUiRadioGroup::TUiRadioGroup(TComponent* AOwner) : TRadioGroup(AOwner)
{
  SetColor(clBtnFace);
  SetBounds(0, -20, Width(), Height());
}

// Selecting an item from code must not look like a user's choice, so OnClick is out of place while
// the base changes the index.
void TUiRadioGroup::SetItemIndex(int Value)
{
  TNotifyEvent handler = std::exchange(OnClick, TNotifyEvent{});
  const auto restore = VtOnScopeExit([&] { OnClick = handler; });
  TRadioGroup::SetItemIndex(Value);
}

// SetItemIndex has already restored OnClick when it returns, so Click reaches the handler with the
// new index in effect. Click follows even if the index was the same.
void TUiRadioGroup::ClickItemIndex(int Value)
{
  SetItemIndex(Value);
  Click();
}

// ---------------------------------------------------------------------------
// Dialog buttons

namespace {

// Does nothing for a null parent or one that isn't a TUiBtnPanel, so callers needn't check where
// the button sits.
void UiRepositionPanel(TWinControl* AParent)
{
  if (auto* panel = dynamic_cast<TUiBtnPanel*>(AParent)) panel->RepositionControls();
}

// The button's click did something of its own: OnClick or an action, or the
// button is being designed.
bool UiClickTaken(const TControl& AButton)
{
  return AButton.ComponentState().Contains(csDesigning) || AButton.ActionLink() || AButton.OnClick;
}

}  // namespace

TUiSpecialBtn::TUiSpecialBtn(TComponent* AOwner) : TUiButton(AOwner)
{
  SetAutoSize2(asLeft);
  // Without csSetCaption a change of the component's name no longer becomes its caption, which
  // would replace the text set by InitButton.
  FControlStyle.Exclude(csSetCaption);
}

// In a TUiBtnPanel the position is computed by RepositionControls, so storing it would be
// pointless. With another parent it is stored as usual.
bool TUiSpecialBtn::IsPositionStored() const { return dynamic_cast<TUiBtnPanel*>(Parent()) == nullptr; }

// Called from the constructors of the concrete buttons, before there is a parent, so neither
// sizing nor a panel layout takes place yet.
void TUiSpecialBtn::InitButton(const std::string& ACaption, TModalResult AResult, bool ADefault, bool ACancel)
{
  TControl::SetCaption(ACaption);
  SetModalResult(AResult);
  SetDefault(ADefault);
  SetCancel(ACancel);
}

// Both panels need a new layout when a button moves: the old one closes the gap, the new one makes
// room.
void TUiSpecialBtn::SetParent(TWinControl* NewParent)
{
  // Has to be read before the inherited call, which replaces the parent.
  TWinControl* old = Parent();
  TUiButton::SetParent(NewParent);
  if (old != NewParent) UiRepositionPanel(old);
  UiRepositionPanel(NewParent);
}

// The new text may have changed this button's width in the inherited call, which moves its
// neighbours in the row.
void TUiSpecialBtn::CMTextChanged(TLMessage& Message)
{
  TUiButton::CMTextChanged(Message);
  UiRepositionPanel(Parent());
}

// A hidden button leaves the row and a shown one returns to it, so the panel has to lay out again.
void TUiSpecialBtn::CMVisibleChanged(TLMessage& Message)
{
  TUiButton::CMVisibleChanged(Message);
  UiRepositionPanel(Parent());
}

// Writes the constructor and GetCaptionDefault of one dialog button class. The caption is set in
// the class's own constructor because a virtual call made there reaches this class's version,
// while one made in the TUiSpecialBtn constructor would not.
#define DV_UI_SPECIAL_BTN(Name, Text, Result, IsDefault, IsCancel)                         \
  Name::Name(TComponent* AOwner) : TUiSpecialBtn(AOwner)                                   \
  {                                                                                        \
    InitButton(GetCaptionDefault(), Result, IsDefault, IsCancel);                          \
  }                                                                                        \
  std::string Name::GetCaptionDefault() const { return Text; }
// Each entry gives caption, modal result, default flag and cancel flag. Close carries both flags,
// so Enter and Escape both reach it, and it reports mrCancel. Next reports mrOK, and the entries
// with mrNone don't end a modal dialog by their result. The advanced button starts without a
// caption.
DV_UI_SPECIAL_BTN(TUiOkBtn, VtLoadResString(SMsgDlgOK), mrOK, true, false)
DV_UI_SPECIAL_BTN(TUiCancelBtn, VtLoadResString(SMsgDlgCancel), mrCancel, false, true)
DV_UI_SPECIAL_BTN(TUiCloseBtn, VtLoadResString(SMsgDlgClose), mrCancel, true, true)
DV_UI_SPECIAL_BTN(TUiYesBtn, VtLoadResString(SMsgDlgYes), mrYes, false, false)
DV_UI_SPECIAL_BTN(TUiNoBtn, VtLoadResString(SMsgDlgNo), mrNo, false, false)
DV_UI_SPECIAL_BTN(TUiAllBtn, VtLoadResString(SMsgDlgAll), mrAll, false, false)
DV_UI_SPECIAL_BTN(TUiNoToAllBtn, VtLoadResString(SMsgDlgNoToAll), mrNoToAll, false, false)
DV_UI_SPECIAL_BTN(TUiYesToAllBtn, VtLoadResString(SMsgDlgYesToAll), mrYesToAll, false, false)
DV_UI_SPECIAL_BTN(TUiNextBtn, VtLoadResString(SMsgDlgNext), mrOK, true, false)
DV_UI_SPECIAL_BTN(TUiBackBtn, VtLoadResString(SMsgDlgBack), mrNone, false, false)
DV_UI_SPECIAL_BTN(TUiHelpBtn, VtLoadResString(SMsgDlgHelp), mrNone, false, false)
DV_UI_SPECIAL_BTN(TUiAdvancedBtn, std::string(), mrNone, false, false)
#undef DV_UI_SPECIAL_BTN

void TUiCloseBtn::Click()
{
  // Asked before the click, since a handler may change OnClick or the action while it runs. The
  // answer decides whether the button's own default behaviour follows.
  const bool taken = UiClickTaken(*this);
  TUiSpecialBtn::Click();
  if (taken) return;
  // A form that isn't shown modally doesn't close through a modal result, so it is closed
  // explicitly.
  if (TCustomForm* form = GetParentForm(this, true)) form->Close();
}

// Without an action or handler of its own the button opens the help of the form it sits on. A
// parent form that is not a TUiForm is left alone.
void TUiHelpBtn::Click()
{
  const bool taken = UiClickTaken(*this);
  TUiSpecialBtn::Click();
  if (taken) return;
  if (auto* form = dynamic_cast<TUiForm*>(GetParentForm(this, false))) form->InvokeHelp();
}

void TUiHelpBtn::AdjustBounds()
{
  TUiSpecialBtn::AdjustBounds();
  // The help button is a fixed circle without text, so the width just computed from the caption is
  // replaced. The 24 pixels are not scaled.
  SetBounds(Left(), Top(), 24, 24);
}

namespace {

// The round help button: a circle in the button colours with the help icon,
// never a text.
class TUiHelpBtnWidget : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  // Draws the whole button from the palette, so it follows the current colours and leaves out the
  // caption the control still has.
  void paintEvent(QPaintEvent* /*Event*/) override
  {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    // The inset keeps the one-pixel outline and its antialiased edge inside the widget, where they
    // would otherwise be cut off.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor face = pal.color(QPalette::Button);
    // For QColor 100 means unchanged, so the face gets slightly darker while pressed and slightly
    // lighter under the mouse. Pressed wins when both hold.
    if (isDown()) face = face.darker(115);
    else if (underMouse()) face = face.lighter(108);
    p.setPen(QPen(hasFocus() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), 1));
    p.setBrush(face);
    p.drawEllipse(r);
    const QIcon icon = UiHelpIcon();
    const QSize size(16, 16);
    const QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
    // The device pixel ratio is passed along so that the 16 by 16 icon stays sharp on high-density
    // screens.
    p.drawPixmap(at, icon.pixmap(size, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled));
  }

private:
  // The picture that stands out on the button face: the dark appearance's
  // on a dark face.
  QIcon UiHelpIcon() const
  {
    // Lightness runs from 0 to 255 and the middle decides: a face of 240 takes the normal picture,
    // one of 50 the dark one.
    const bool dark = palette().color(QPalette::Button).lightness() < 128;
    const std::unique_ptr<TBitmap> bitmap = UiBitmapCreate(dark ? "HELP_BUTTON_DARK" : "HELP_BUTTON");
    return QIcon(QPixmap::fromImage(bitmap->Image()));
  }
};

}  // namespace

// May be called repeatedly: once a factory for the class is registered, only the inherited part
// runs again.
void TUiHelpBtn::WSRegisterClass()
{
  TUiSpecialBtn::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TUiHelpBtn))) return;
  LclRegisterWidgetFactory<TUiHelpBtn>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* w = LclMakeWidget<TUiHelpBtnWidget>(Control, Params);
    // Qt makes push buttons in a dialog react to Enter by themselves. That is switched off so that
    // it doesn't compete with the control's own Default property.
    w->setAutoDefault(false);
    // The widget is the context of its own connection, so the connection ends with it. The lambda
    // holds the control by reference, so the control must outlive the widget.
    QObject::connect(w, &QPushButton::clicked, w, [&Control] { LclDispatch(&Control, [&] { Control.Click(); }); });
    return w;
  });
}

// ---------------------------------------------------------------------------
// TUiBtnPanel

TUiBtnPanel::TUiBtnPanel(TComponent* AOwner) : TUiPanel(AOwner)
{
  SetAlign(alBottom);
  SetBevelOuter(bvNone);
  FControlStyle.Exclude(csSetCaption);
  SetCaption({});
  // With the stored default of 8 for ItemTop, a button 23 pixels high leaves another 8 pixels
  // below it: 8 + 23 + 8 = 39.
  SetHeight(39);
}

// Counts the dialog buttons including the hidden ones. Other controls on the panel are not
// counted, so the result may be less than ControlCount.
int TUiBtnPanel::Count() const
{
  int n = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TUiSpecialBtn*>(Controls(i))) ++n;
  return n;
}

// Index counts dialog buttons only, in the order of Controls. With an OK button, an edit field and
// a Cancel button on the panel, Items(1) is Cancel. A negative or too large index gives null.
TUiSpecialBtn* TUiBtnPanel::Items(int Index) const
{
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TUiSpecialBtn*>(Controls(i)))
      if (Index-- == 0) return b;
  return nullptr;
}

// Decides who comes first in the tab order: true puts the dialog buttons before the panel's other
// controls, false after them.
void TUiBtnPanel::SetItemTabOrder0(bool Value)
{
  if (FItemTabOrder0 == Value) return;
  FItemTabOrder0 = Value;
  RepositionControls();
}

void TUiBtnPanel::SetItemTop(int Value)
{
  if (FItemTop == Value) return;
  FItemTop = Value;
  RepositionControls();
}

// The class must match exactly, so a class derived from one of the dialog buttons isn't found
// under its base. Hidden buttons are skipped, and of several visible ones of a class the first is
// returned.
TUiSpecialBtn* TUiBtnPanel::BtnOf(const std::type_info& AClass) const
{
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* b = dynamic_cast<TUiSpecialBtn*>(Controls(i)); b && typeid(*b) == AClass && b->Visible()) return b;
  return nullptr;
}

// The result follows the order of AClasses, not that of the controls on the panel. That order is
// what RepositionControls turns into places and tab order; classes without a visible button are
// left out.
std::vector<TControl*> TUiBtnPanel::CtrlsOf(std::initializer_list<const std::type_info*> AClasses) const
{
  std::vector<TControl*> result;
  for (const std::type_info* c : AClasses)
    if (TUiSpecialBtn* b = BtnOf(*c)) result.push_back(b);
  return result;
}

// Lays out the whole row from scratch: adds a help button if the form calls for one, numbers the
// tab order, then places a left and a right group. It keeps no state between calls apart from
// FHelpChecked, so it can be called after any change.
void TUiBtnPanel::RepositionControls()
{
  // While the panel is being destroyed its buttons still leave it through SetParent, which asks
  // for a layout that must no longer happen.
  if (ComponentState().Contains(csDestroying)) return;
  if (!FHelpChecked && !ComponentState().Contains(csLoading) && !ComponentState().Contains(csDesigning) &&
      Parent()) {
    // Set before the help button is created, because its SetParent comes back into this method.
    // The check is made once, so a help button removed later is not added again.
    FHelpChecked = true;
    auto* form = dynamic_cast<TUiForm*>(GetParentForm(this, false));
    bool hasHelp = false;
    for (int i = 0; i < Count(); ++i)
      if (dynamic_cast<TUiHelpBtn*>(Items(i))) hasHelp = true;
    if (form && form->BorderIcons().Contains(biHelp) && !hasHelp) {
      // Belongs to the panel's owner, as a button placed there by a design would, while the panel
      // is its parent.
      auto* help = new TUiHelpBtn(Owner());
      // A new button has unscaled sizes. On a panel scaled to 150 percent this is ChangeScale(150,
      // 100).
      help->ChangeScale(ScaleValue(this, 100), 100);
      help->SetParent(this);  // lays out again
      // SetParent has already run the complete layout with the new button in it, so nothing
      // remains to be done here.
      return;
    }
  }

  const int gap = ScaleValue(this, 8);
  const int count = Count();
  // Tab numbers are given out in two blocks. With 2 dialog buttons and 3 other controls,
  // FItemTabOrder0 gives the buttons 0 and 1 and the others 2 to 4; without it the others get 0 to
  // 2 and the buttons start at 3.
  int others = 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Controls(i)); w && !dynamic_cast<TUiSpecialBtn*>(w)) ++others;
  int tab = FItemTabOrder0 ? count : 0;
  for (int i = 0; i < ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(Controls(i)); w && !dynamic_cast<TUiSpecialBtn*>(w)) w->SetTabOrder(tab++);
  tab = FItemTabOrder0 ? 0 : others;

  for (int i = 0; i < count; ++i) Items(i)->SetTop(FItemTop);

  // A visible Back or Next button selects the wizard arrangement, where Close and Cancel move to
  // the left group. BtnOf ignores hidden buttons, so hiding both returns the row to the usual
  // arrangement.
  const bool wizard = BtnOf(typeid(TUiBackBtn)) || BtnOf(typeid(TUiNextBtn));
  const std::vector<TControl*> left =
      wizard ? CtrlsOf({&typeid(TUiHelpBtn), &typeid(TUiAdvancedBtn), &typeid(TUiCloseBtn), &typeid(TUiCancelBtn)})
             : CtrlsOf({&typeid(TUiHelpBtn), &typeid(TUiAdvancedBtn)});
  const std::vector<TControl*> right =
      wizard ? CtrlsOf({&typeid(TUiNoToAllBtn), &typeid(TUiNoBtn), &typeid(TUiAllBtn), &typeid(TUiYesToAllBtn),
                        &typeid(TUiYesBtn), &typeid(TUiOkBtn), &typeid(TUiBackBtn), &typeid(TUiNextBtn)})
             : CtrlsOf({&typeid(TUiNoToAllBtn), &typeid(TUiNoBtn), &typeid(TUiCloseBtn), &typeid(TUiCancelBtn),
                        &typeid(TUiAllBtn), &typeid(TUiYesToAllBtn), &typeid(TUiYesBtn), &typeid(TUiOkBtn)});
  // Runs from the left edge with one pixel less than gap between buttons. At gap 8 a button 73
  // wide sits at 8 and ends at 81, and the next starts at 88.
  int x = gap;
  for (TControl* c : left) {
    c->SetLeft(x);
    x = c->Left() + c->Width() + gap - 1;
    // The cast is valid because CtrlsOf collects nothing but TUiSpecialBtn objects.
    static_cast<TWinControl*>(c)->SetTabOrder(tab++);
  }
  // Works inwards from the right edge, so the list is walked backwards and its last entry ends up
  // rightmost. On a panel 400 wide with gap 8, two buttons of 73 get Left 319 and then 239.
  x = Width() - gap;
  for (auto it = right.rbegin(); it != right.rend(); ++it) {
    (*it)->SetLeft(x - (*it)->Width());
    x = (*it)->Left() - (gap - 1);
  }
  // A separate forward pass, so that the tab key moves through the right group from left to right
  // although it was placed from the right.
  for (TControl* c : right) static_cast<TWinControl*>(c)->SetTabOrder(tab++);
  // Hidden buttons are parked just outside the left edge and take the last tab numbers, which
  // keeps the numbers of the placed buttons contiguous.
  for (int i = 0; i < count; ++i)
    if (TUiSpecialBtn* b = Items(i); !b->Visible()) {
      b->SetLeft(-b->Width());
      b->SetTabOrder(tab++);
    }
}

// FItemTop is held in scaled pixels, unlike the minimum width of TUiButton, so it has to be
// converted with each change: 8 at 144 to 96 becomes 12. The field is set directly and one layout
// follows.
void TUiBtnPanel::DoChangeScale(int M, int D, bool AAutoAdjust)
{
  TUiPanel::DoChangeScale(M, D, AAutoAdjust);
  FItemTop = MulDiv(FItemTop, M, D);
  RepositionControls();
}

// The right group hangs on the panel's width, so it has to move whenever that changes.
void TUiBtnPanel::DoResize()
{
  TUiPanel::DoResize();
  RepositionControls();
}

// Buttons may have taken over the new font and changed their widths, so the row is placed again.
void TUiBtnPanel::CMFontChanged(TLMessage& Message)
{
  TUiPanel::CMFontChanged(Message);
  RepositionControls();
}

// ---------------------------------------------------------------------------
// Bitmap and speed buttons

namespace {

// Broadcast to the parent's controls: the button became checked in its group.
void UiUpdateGroup(TControl& AButton, int AGroupIndex, bool AChecked)
{
  TWinControl* parent = AButton.Parent();
  // Only a checked button announces itself, and group 0 means no group. The receivers uncheck
  // themselves in response, and since an unchecked button sends nothing, the exchange ends after
  // one round.
  if (!AChecked || AGroupIndex == 0 || !parent) return;
  for (int i = 0; i < parent->ControlCount(); ++i)
    if (TControl* c = parent->Controls(i); c != &AButton)
      c->Perform(CM_BUTTONPRESSED, static_cast<WPARAM>(AGroupIndex), reinterpret_cast<LPARAM>(&AButton));
}

// Tells a button whether a CM_BUTTONPRESSED message concerns it: the same group, not group 0, and
// sent by another button. LParam carries the sender's TControl address, matching what
// UiUpdateGroup puts there.
bool UiGroupMember(const TLMessage& Message, const TControl& AButton, int AGroupIndex)
{
  return static_cast<int>(Message.WParam) == AGroupIndex && AGroupIndex != 0 &&
         reinterpret_cast<TControl*>(Message.LParam) != &AButton;
}

// Pops Menu up for AButton at its bottom-left corner.
void UiDropDownMenu(TControl& AButton, TPopupMenu& Menu)
{
  // Set before the menu opens, so that its handlers can tell which button it belongs to.
  Menu.SetPopupComponent(&AButton);
  const TPoint p = AButton.ClientToScreen(Point(0, AButton.Height()));
  Menu.Popup(p.X, p.Y);
}

// Step 2 of the widths: the image beside the caption.
int UiImageWidth(const TControl* AControl, TCustomImageList* Images, const TBitmap& Glyph, bool DropDown)
{
  // An image list takes precedence over the glyph, even when no image index is chosen. A list
  // image 16 wide gives 24 with its spacing; the drop-down arrow is added to that, or stands alone
  // when there is no image.
  int image = 0;
  if (Images)
    image = WidthForControl(*Images, AControl) + 8;
  else if (!Glyph.Empty())
    image = Glyph.Width() + 8;
  if (DropDown) image += GetUiBtnDropdownWidth(AControl);
  return image;
}

// Combines the two widths. For a text of 60 and an image of 24 the result is 84 with the image
// beside the text, 60 with it above or below, and 24 when there is no caption, as the padding
// contained in Text is then dropped.
int UiButtonWidth(int Text, int Image, bool CaptionEmpty, TUiBtnLayout Layout)
{
  if (Image <= 0) return Text;
  if (CaptionEmpty) return Image;
  if (Layout == blImageLeft || Layout == blImageLeftFlush || Layout == blImageRight) return Text + Image;
  return Text;
}

std::unique_ptr<TBitmap> UiNewGlyph()
{
  auto glyph = std::make_unique<TBitmap>();
  glyph->SetPixelFormat(pf32bit);
  glyph->SetTransparent(true);
  glyph->SetMasked(true);
  return glyph;
}

// True, and AImages forgotten, when the list AImages goes (nothing of it may
// be touched any more).
bool UiImagesRemoved(TCustomImageList*& AImages, const TComponent* AComponent, TComponent::TOperation Operation)
{
  if (Operation != TComponent::opRemove || AComponent != AImages) return false;
  AImages = nullptr;
  return true;
}

// AField := Value, and a repaint when it changed.
template <typename T>
void UiSetRepaint(TControl& AControl, T& AField, T Value)
{
  if (AField == Value) return;
  AField = Value;
  AControl.Invalidate();
}

// The click of an image button: an auto-check button not linked for it
// toggles (a checked one in a group stays checked), then the inherited
// click (AClick), then the drop-down menu.
template <typename TLink, typename TBtn, typename TClick>
void UiImageBtnClick(TBtn& AButton, TClick AClick)
{
  // The method can also be reached from code, where no widget holds back a click on a disabled
  // button.
  if (!AButton.Enabled()) return;
  auto* link = dynamic_cast<TLink*>(AButton.ActionLink());
  // With a linked auto-check the toggling is left to the action, because a second toggle here
  // could cancel it. In a group a checked button is released only by another member, while group 0
  // toggles both ways. This happens before AClick, so the handler sees the new state.
  if (AButton.AutoCheck() && (!link || !link->IsAutoCheckLinked()) && (!AButton.Checked() || AButton.GroupIndex() == 0))
    AButton.SetChecked(!AButton.Checked());
  AClick();
  if (TPopupMenu* menu = AButton.PopupMenu(); menu && (AButton.DropDown() || AButton.DropDownOnClick()))
    UiDropDownMenu(AButton, *menu);
}

// AutoCheck, Checked, GroupIndex and ImageIndex from the action (with
// CheckDefaults only where the button still has its default).
template <typename TBtn>
void UiImageBtnActionChange(TBtn& AButton, void* Sender, bool CheckDefaults)
{
  // Sender arrives as a plain pointer, so the first cast is unchecked and relies on the caller
  // having passed a TBasicAction pointer. A null or any action that isn't a TCustomAction leaves
  // the button as it is.
  auto* action = dynamic_cast<TCustomAction*>(static_cast<TBasicAction*>(Sender));
  if (!action) return;
  if (!CheckDefaults || !AButton.AutoCheck()) AButton.SetAutoCheck(action->AutoCheck());
  if (!CheckDefaults || !AButton.Checked()) AButton.SetChecked(action->Checked());
  // Comes after Checked on purpose or not, the effect is the same for the group: SetGroupIndex
  // announces a button that is already checked to its new group.
  if (!CheckDefaults || AButton.GroupIndex() == 0) AButton.SetGroupIndex(action->GroupIndex());
  if (!CheckDefaults || AButton.ImageIndex() < 0) AButton.SetImageIndex(action->ImageIndex());
}

// The bit button's widget: a push button the control paints.
class TUiBitBtnWidget : public QPushButton {
public:
  using QPushButton::QPushButton;

protected:
  // Hands the drawing to the control, with the focus and pressed state that only the widget knows.
  // The painter lives for this one event. A widget without a TUiBitBtn behind it draws nothing.
  void paintEvent(QPaintEvent* /*Event*/) override
  {
    auto* b = dynamic_cast<TUiBitBtn*>(LclControlOf(this));
    if (!b) return;
    QPainter p(this);
    LclDispatch(b, [&] { b->PaintOn(p, hasFocus(), isDown()); });
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// TUiImageButton

template <class TBase>
TUiImageButton<TBase>::TUiImageButton(TComponent* AOwner, bool AFlat)
    : TBase(AOwner), FFlat(AFlat), FGlyph(UiNewGlyph()), FImageChangeLink(std::make_unique<TChangeLink>())
{
  // Changes made directly to the glyph's bitmap also have to repaint the button, not just those
  // made through SetGlyph.
  FGlyph->OnChange = VtMethod<&TUiImageButton::GlyphChange>(this);
}

template <class TBase>
TUiImageButton<TBase>::~TUiImageButton()
{
  // The image list may live longer than the button, and without this it would go on notifying a
  // link that no longer exists.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

template <class TBase>
void TUiImageButton<TBase>::SetDropDown(bool Value)
{
  UiSetRepaint(*this, FDropDown, Value);
}

template <class TBase>
void TUiImageButton<TBase>::SetFlat(bool Value)
{
  UiSetRepaint(*this, FFlat, Value);
}

// Value is assigned into the existing bitmap, so FGlyph remains the same object and keeps its
// change handler. The parameter of Assign isn't const, hence the cast.
template <class TBase>
void TUiImageButton<TBase>::SetGlyph(const TBitmap* Value)
{
  FGlyph->Assign(const_cast<TBitmap*>(Value));
  this->Invalidate();
}

// A checked button that joins a group unchecks the members already there, through UpdateGroup.
template <class TBase>
void TUiImageButton<TBase>::SetGroupIndex(int Value)
{
  if (FGroupIndex == Value) return;
  FGroupIndex = Value;
  UpdateGroup();
}

template <class TBase>
void TUiImageButton<TBase>::SetImageIndex(int Value)
{
  UiSetRepaint(*this, FImageIndex, Value);
}

// A false result from LclSwapImageList ends the call with no refit and no repaint. Otherwise the
// null passed to ImageListChange marks the list itself as exchanged.
template <class TBase>
void TUiImageButton<TBase>::SetImages(TCustomImageList* Value)
{
  if (!LclSwapImageList(*this, FImages, Value, FImageChangeLink, VtMethod<&TUiImageButton::ImageListChange>(this)))
    return;
  UiSetImages(this, Value);
  ImageListChange(nullptr);
}

template <class TBase>
void TUiImageButton<TBase>::HintShortcut(std::uint16_t Key, TShiftState Shift)
{
  this->SetHint(VtHintShortcut(this->Hint(), Key, Shift));
}

template <class TBase>
void TUiImageButton<TBase>::GlyphChange(void* /*Sender*/)
{
  this->Invalidate();
}

// Called with null by SetImages and Notification, when the list was exchanged or is gone, and then
// the fit is worked out again. With a sender it is only a repaint.
template <class TBase>
void TUiImageButton<TBase>::ImageListChange(void* Sender)
{
  if (!Sender) ImagesFit();
  this->Invalidate();
}

// A drop-down button's menu belongs to its click. While a context-menu request is handled the
// button therefore claims to have none, so that the request doesn't open the same menu.
template <class TBase>
TPopupMenu* TUiImageButton<TBase>::GetPopupMenu()
{
  if (FInContextMenu && FDropDown) return nullptr;
  return TBase::GetPopupMenu();
}

// The flag is valid only during the inherited call, which asks for the menu through GetPopupMenu.
// The guard clears it even if a menu handler throws.
template <class TBase>
void TUiImageButton<TBase>::WMContextMenu(TLMMouse& Message)
{
  FInContextMenu = true;
  const auto reset = VtOnScopeExit([this] { FInContextMenu = false; });
  TBase::WMContextMenu(Message);
}

// When the image list is removed, the pointer is cleared first and only then is the button
// refitted and repainted, so neither step can reach the vanishing list.
template <class TBase>
void TUiImageButton<TBase>::Notification(TComponent* AComponent, TComponent::TOperation Operation)
{
  TBase::Notification(AComponent, Operation);
  if (UiImagesRemoved(FImages, AComponent, Operation)) ImageListChange(nullptr);
}

// The template's methods are defined here and not in the header, so both versions in use have to
// be instantiated explicitly. A further base class needs its own line.
template class TUiImageButton<TUiButton>;
template class TUiImageButton<TUiCustomSpeedButton>;

// ---------------------------------------------------------------------------
// TUiBitBtn

TUiBitBtn::TUiBitBtn(TComponent* AOwner)
    : TUiImageButton(AOwner, false), FCanvas(std::make_unique<TCanvas>())
{
  FControlStyle.Include(csOpaque);
  SetParentColor(false);
}

TUiBitBtn::~TUiBitBtn() = default;

void TUiBitBtn::SetChecked(bool Value)
{
  if (FChecked == Value) return;
  FChecked = Value;
  // Has to follow the assignment, because UiUpdateGroup sends nothing for a button that isn't
  // checked yet.
  UpdateGroup();
  Invalidate();
}

void TUiBitBtn::SetLayout(TUiBtnLayout Value) { UiSetRepaint(*this, FLayout, Value); }

void TUiBitBtn::SetStyle(TUiBtnStyle Value) { UiSetRepaint(*this, FStyle, Value); }

void TUiBitBtn::UpdateGroup() { UiUpdateGroup(*this, FGroupIndex, FChecked); }

// FCanvas lasts as long as the button, the painter only for the current paint event. The guard
// detaches it on leaving, also after an exception, so the canvas is not left with a dead painter.
void TUiBitBtn::PaintOn(QPainter& APainter, bool AFocused, bool ASelected)
{
  FCanvas->BindPainter(&APainter);
  const auto unbind = VtOnScopeExit([this] { FCanvas->BindPainter(nullptr); });
  FCanvas->Brush().SetColor(Color());
  DrawItem(*FCanvas, AFocused, ASelected);
}

void TUiBitBtn::DrawItem(TCanvas& ACanvas, bool AFocused, bool ASelected)
{
  ACanvas.Font().Assign(&Font());
  // clDefault doesn't name a colour to draw with, so the usual button text colour takes its place.
  if (ACanvas.Font().Color() == clDefault) ACanvas.Font().SetColor(clBtnText);
  TUiBtnStates states;
  if (FChecked) states.Include(bsChecked);
  if (Default() || AFocused) states.Include(bsDefaulted);
  if (!Enabled()) states.Include(bsDisabled);
  if (FDropDown) states.Include(bsDropDown);
  if (FFlat) states.Include(bsFlat);
  if (AFocused) states.Include(bsFocused);
  if (FHot) states.Include(bsHot);
  // The pressed look needs the mouse over the button: dragging off it while holding shows it
  // released, coming back shows it pressed. A checked button keeps its checked look instead.
  if (!FChecked && ASelected && FHot) states.Include(bsPressed);
  UiDrawBtn(this, ACanvas, ClientRect(), FGlyph.get(), FImages, FImageIndex, TControl::Caption(), states, FLayout, -1,
            4, FStyle);
}

void TUiBitBtn::Click()
{
  UiImageBtnClick<TUiBitBtnActionLink>(*this, [this] { TUiButton::Click(); });
}

void TUiBitBtn::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiButton::MouseMove(Shift, X, Y);
  const bool inside = PtInRect(ClientRect(), Point(X, Y));
  // Sends an enter or leave message just when the pointer crosses the edge, so that FHot changes
  // in the message handlers alone. This also covers moves made while the button is held.
  if (inside != FHot) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE);
}

TControl::TControlActionLinkClass TUiBitBtn::GetActionLinkClass()
{
  return [](TControl* Client) -> std::unique_ptr<TActionLink> { return std::make_unique<TUiBitBtnActionLink>(Client); };
}

// The inherited part comes first; the properties specific to image buttons are then taken from the
// same action under the same CheckDefaults rule.
void TUiBitBtn::ActionChange(void* Sender, bool CheckDefaults)
{
  TUiButton::ActionChange(Sender, CheckDefaults);
  UiImageBtnActionChange(*this, Sender, CheckDefaults);
}

// The inherited width of text and padding is extended by the image and arrow. A caption of 60 with
// padding 16 and an image of 24 beside it gives 100.
int TUiBitBtn::GetIdealWidth()
{
  return UiButtonWidth(TUiButton::GetIdealWidth(), UiImageWidth(this, FImages, *FGlyph, FDropDown),
                       TControl::Caption().empty(), FLayout);
}

void TUiBitBtn::CMMouseEnter(TLMessage& Message)
{
  TUiButton::CMMouseEnter(Message);
  if (FHot || ComponentState().Contains(csDesigning)) return;
  FHot = true;
  Invalidate();
}

void TUiBitBtn::CMMouseLeave(TLMessage& Message)
{
  TUiButton::CMMouseLeave(Message);
  if (!FHot) return;
  FHot = false;
  Invalidate();
}

void TUiBitBtn::CMEnabledChanged(TLMessage& Message)
{
  TUiButton::CMEnabledChanged(Message);
  Invalidate();
}

void TUiBitBtn::CMFontChanged(TLMessage& Message)
{
  TUiButton::CMFontChanged(Message);
  Invalidate();
}

// Unchecking in answer to another member's message ends the exchange, as an unchecked button
// doesn't broadcast.
void TUiBitBtn::CMButtonPressed(TLMessage& Message)
{
  TUiButton::CMButtonPressed(Message);
  if (UiGroupMember(Message, *this, FGroupIndex)) SetChecked(false);
}

void TUiBitBtn::WSRegisterClass()
{
  TUiButton::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TUiBitBtn))) return;
  LclRegisterWidgetFactory<TUiBitBtn>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* w = LclMakeWidget<TUiBitBtnWidget>(Control, Params);
    w->setAutoDefault(false);
    // Without tracking Qt reports moves only while a button is held, and MouseMove could not keep
    // the hover state up to date.
    w->setMouseTracking(true);
    QObject::connect(w, &QPushButton::clicked, w, [&Control] { LclDispatch(&Control, [&] { Control.Click(); }); });
    return w;
  });
}

// ---------------------------------------------------------------------------
// TUiCustomSpeedButton

TUiCustomSpeedButton::TUiCustomSpeedButton(TComponent* AOwner) : TUiGraphicControl(AOwner)
{
  SetColor(clBtnFace);
  // Replaces the whole style set instead of adding to it, so flags not listed are off until a
  // subclass includes them. Capturing the mouse lets the button see a release that happens outside
  // its area.
  SetControlStyle(TControlStyle{csCaptureMouse, csOpaque});
  SetBounds(Left(), Top(), 23, 22);
}

void TUiCustomSpeedButton::SetChecked(bool Value) { UiSetRepaint(*this, FChecked, Value); }

void TUiCustomSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseDown(Button, Shift, X, Y);
  // A press is at a place: the hover state follows it as after a move.
  const bool inside = PtInRect(ClientRect(), Point(X, Y));
  if (inside != FHot) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE);
  if (Button != mbLeft || !Enabled()) return;
  FPressed = true;
  Invalidate();
}

void TUiCustomSpeedButton::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseMove(Shift, X, Y);
  const bool inside = PtInRect(ClientRect(), Point(X, Y));
  if (inside != FHot) Perform(inside ? CM_MOUSEENTER : CM_MOUSELEAVE);
}

// A click needs a left press that began on this button and a release inside it. Letting go outside
// gives up the click.
void TUiCustomSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !Enabled() || !FPressed) return;
  // Cleared before Click, so that the button doesn't stay drawn as pressed while a handler or menu
  // is running.
  FPressed = false;
  Invalidate();
  if (FHot && PtInRect(ClientRect(), Point(X, Y))) Click();
}

void TUiCustomSpeedButton::CMMouseEnter(TLMessage& Message)
{
  TUiGraphicControl::CMMouseEnter(Message);
  if (FHot || ComponentState().Contains(csDesigning)) return;
  FHot = true;
  Invalidate();
}

void TUiCustomSpeedButton::CMMouseLeave(TLMessage& Message)
{
  TUiGraphicControl::CMMouseLeave(Message);
  if (!FHot) return;
  FHot = false;
  Invalidate();
}

void TUiCustomSpeedButton::CMEnabledChanged(TLMessage& Message)
{
  TUiGraphicControl::CMEnabledChanged(Message);
  // A press in progress is dropped when the enabled state changes. The release that follows then
  // finds FPressed false and makes no click.
  FPressed = false;
  Invalidate();
}

// The common first step of the subclasses' painting: inherited work, a real colour for the default
// text colour, then the background. The button must be drawn after it, or the background would
// cover it.
void TUiCustomSpeedButton::PaintBase()
{
  TUiGraphicControl::DoPaint();
  if (Canvas().Font().Color() == clDefault) Canvas().Font().SetColor(clBtnText);
  UiEraseBackground(this, Canvas());
}

// ---------------------------------------------------------------------------
// TUiSpeedButton

TUiSpeedButton::TUiSpeedButton(TComponent* AOwner) : TUiImageButton(AOwner, true)
{
  // The base constructor's style set lacks this flag, and DblClick depends on it.
  FControlStyle.Include(csDoubleClicks);
}

TUiSpeedButton::~TUiSpeedButton() = default;

void TUiSpeedButton::SetAutoSize2(TUiAutoSize Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TUiSpeedButton::SetCaption(const std::string& Value)
{
  if (FCaption == Value) return;
  // Assigned before the control's text, so that CMTextChanged finds both equal and doesn't copy or
  // repaint a second time.
  FCaption = Value;
  // If the control's text already matches, setting it again would send no message, so the message
  // is sent by hand. The width is adjusted in its handler either way.
  if (TControl::Caption() != Value)
    TControl::SetCaption(Value);  // sends the text change
  else
    Perform(CM_TEXTCHANGED);
  Invalidate();
}

void TUiSpeedButton::SetForceDark(bool Value) { UiSetRepaint(*this, FForceDark, Value); }

// The layout decides whether the image adds to the width, so the button is measured again before
// the repaint.
void TUiSpeedButton::SetLayout(TUiBtnLayout Value)
{
  if (FLayout == Value) return;
  FLayout = Value;
  AdjustBounds();
  Invalidate();
}

void TUiSpeedButton::SetShowCaption(bool Value) { UiSetRepaint(*this, FShowCaption, Value); }

void TUiSpeedButton::SetTransparent(bool Value) { UiSetRepaint(*this, FTransparent, Value); }

void TUiSpeedButton::UpdateGroup() { UiUpdateGroup(*this, FGroupIndex, FChecked); }

// Follows the same steps as TUiBitBtn's width but from FCaption, and sets the bounds directly
// without going through the margins. With asRight a button at 50 that shrinks from 80 to 60 moves
// to 70.
void TUiSpeedButton::AdjustBounds()
{
  if (FAutoSize == asNone || !UiButtonsCanAdjust(*this)) return;
  Canvas().Font().Assign(&Font());
  const int text = UiTextWidth(Font(), VtStripAmpersand(FCaption)) + ScaleValue(this, 16);
  const int width = UiButtonWidth(text, UiImageWidth(this, FImages, *FGlyph, FDropDown), FCaption.empty(), FLayout);
  int left = Left();
  if (FAutoSize == asRight) left += Width() - width;
  SetBounds(left, Top(), width, Height());
}

// The comparison is repeated here because the inherited setter doesn't report whether anything
// changed, and the group should hear only of real changes.
void TUiSpeedButton::SetChecked(bool Value)
{
  if (FChecked == Value) return;
  TUiCustomSpeedButton::SetChecked(Value);
  UpdateGroup();
}

void TUiSpeedButton::Click()
{
  UiImageBtnClick<TUiSpeedButtonActionLink>(*this, [this] { TUiCustomSpeedButton::Click(); });
}

// Double clicks are passed on only by a button that is checked; others ignore them.
void TUiSpeedButton::DblClick()
{
  if (FChecked) TUiCustomSpeedButton::DblClick();
}

// A graphic control has no window to receive keys, so it checks its marked letter itself. The
// button and its parent must be visible and the button enabled, or the key goes on to the
// inherited handling. True means the key is used up.
bool TUiSpeedButton::DialogChar(TLMKey& Message)
{
  if (IsAccel(Message.CharCode, FCaption) && Enabled() && Visible() && Parent() && Parent()->IsVisible()) {
    Click();
    return true;
  }
  return TUiCustomSpeedButton::DialogChar(Message);
}

TControl::TControlActionLinkClass TUiSpeedButton::GetActionLinkClass()
{
  return [](TControl* Client) -> std::unique_ptr<TActionLink> {
    return std::make_unique<TUiSpeedButtonActionLink>(Client);
  };
}

void TUiSpeedButton::ActionChange(void* Sender, bool CheckDefaults)
{
  TUiCustomSpeedButton::ActionChange(Sender, CheckDefaults);
  UiImageBtnActionChange(*this, Sender, CheckDefaults);
}

void TUiSpeedButton::Loaded()
{
  TUiCustomSpeedButton::Loaded();
  AdjustBounds();
}

void TUiSpeedButton::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomSpeedButton::DoChangeScale(M, D, ADpiChange);
  AdjustBounds();
}

void TUiSpeedButton::DoPaint()
{
  PaintBase();
  TUiBtnStates states;
  if (FChecked) states.Include(bsChecked);
  if (!Enabled()) states.Include(bsDisabled);
  if (FDropDown) states.Include(bsDropDown);
  if (FFlat) states.Include(bsFlat);
  // While an unchecked button is held, it stays highlighted even with the pointer dragged off it,
  // but it looks pressed only with the pointer over it.
  if (FHot || (FPressed && !FChecked)) states.Include(bsHot);
  if (!FChecked && FPressed && FHot) states.Include(bsPressed);
  if (FTransparent) states.Include(bsTransparent);
  if (FForceDark) states.Include(bsForceDark);
  UiDrawBtn(this, Canvas(), ClientRect(), FGlyph.get(), FImages, FImageIndex, FShowCaption ? FCaption : std::string(),
            states, FLayout, -1, 4, btRoundedTextured);
}

void TUiSpeedButton::CMFontChanged(TLMessage& Message)
{
  TUiCustomSpeedButton::CMFontChanged(Message);
  AdjustBounds();
}

// Keeps FCaption equal to the control's text when that was set by another way than SetCaption. The
// width is adjusted in both cases, since SetCaption relies on it.
void TUiSpeedButton::CMTextChanged(TLMessage& Message)
{
  TUiCustomSpeedButton::CMTextChanged(Message);
  // A design (or code) that set the control text sets the caption.
  if (FCaption != TControl::Caption()) {
    FCaption = TControl::Caption();
    Invalidate();
  }
  AdjustBounds();
}

void TUiSpeedButton::CMButtonPressed(TLMessage& Message)
{
  TUiCustomSpeedButton::CMButtonPressed(Message);
  if (UiGroupMember(Message, *this, FGroupIndex)) SetChecked(false);
}

void TUiSpeedButton::SetParent(TWinControl* NewParent)
{
  TUiCustomSpeedButton::SetParent(NewParent);
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TUiShowMoreButton

TUiShowMoreButton::TUiShowMoreButton(TComponent* AOwner) : TUiCustomSpeedButton(AOwner) {}

// Toggles before the inherited click, so that an OnClick handler reads the new state. A disabled
// button keeps its state.
void TUiShowMoreButton::Click()
{
  if (Enabled()) SetChecked(!FChecked);
  TUiCustomSpeedButton::Click();
}

// Draws just the disclosure shape: no glyph, no image list, no caption. The checked state shows it
// opened, and the pressed look applies in both states.
void TUiShowMoreButton::DoPaint()
{
  PaintBase();
  TUiBtnStates states{bsTransparent};
  if (FChecked) states.Include(bsChecked);
  if (!Enabled()) states.Include(bsDisabled);
  if (FPressed || FHot) states.Include(bsHot);
  if (FPressed && FHot) states.Include(bsPressed);
  UiDrawBtn(this, Canvas(), ClientRect(), nullptr, nullptr, -1, {}, states, blImageLeft, -1, 4, btDisclosure);
}

// Runs after the inherited handling so that its text wins. A checked button offers to show less,
// an unchecked one to show more.
void TUiShowMoreButton::CMHintShow(TCMHintShow& Message)
{
  TUiCustomSpeedButton::CMHintShow(Message);
  if (Message.HintInfo) Message.HintInfo->HintStr = VtLoadResString(FChecked ? SShowLessHint : SShowMoreHint);
}

// ---------------------------------------------------------------------------
// Action links

namespace {

template <typename TButton>
TButton* UiLinkButton(const TControlActionLink& Link)
{
  return dynamic_cast<TButton*>(Link.Client());
}

TCustomAction* UiLinkAction(const TActionLink& Link) { return dynamic_cast<TCustomAction*>(Link.Action()); }

// The link's client is a TButton and its action a TCustomAction that agree on
// one property (AActionGet, AButtonGet).
template <typename TButton, typename TActionGet, typename TButtonGet>
bool UiLinked(const TControlActionLink& Link, TActionGet AActionGet, TButtonGet AButtonGet)
{
  // A property counts as linked as long as both sides hold the same value. With the action at
  // group 2 and the button set to 5, the link is broken and the button keeps 5 when the action
  // changes. The link's setters ask this first, so the action must still hold its old value at
  // that moment.
  const TCustomAction* a = UiLinkAction(Link);
  const auto* b = UiLinkButton<TButton>(Link);
  return a && b && std::invoke(AActionGet, a) == std::invoke(AButtonGet, b);
}

}  // namespace

bool TUiBitBtnActionLink::IsAutoCheckLinked() const
{
  return UiLinked<TUiBitBtn>(*this, &TCustomAction::AutoCheck, &TUiBitBtn::AutoCheck);
}

bool TUiBitBtnActionLink::IsGroupIndexLinked() const
{
  return UiLinked<TUiBitBtn>(*this, &TCustomAction::GroupIndex, &TUiBitBtn::GroupIndex);
}

bool TUiBitBtnActionLink::IsImageIndexLinked() const
{
  return UiLinked<TUiBitBtn>(*this, &TCustomAction::ImageIndex, &TUiBitBtn::ImageIndex);
}

// Passes the action's new value on only while the button still agrees with the old one, so a value
// set on the button itself is not overwritten. The other setters of both links work the same way.
void TUiBitBtnActionLink::SetAutoCheck(bool Value)
{
  if (auto* b = UiLinkButton<TUiBitBtn>(*this); b && IsAutoCheckLinked()) b->SetAutoCheck(Value);
}

void TUiBitBtnActionLink::SetGroupIndex(int Value)
{
  if (auto* b = UiLinkButton<TUiBitBtn>(*this); b && IsGroupIndexLinked()) b->SetGroupIndex(Value);
}

void TUiBitBtnActionLink::SetImageIndex(TImageIndex Value)
{
  if (auto* b = UiLinkButton<TUiBitBtn>(*this); b && IsImageIndexLinked()) b->SetImageIndex(Value);
}

bool TUiSpeedButtonActionLink::IsAutoCheckLinked() const
{
  return UiLinked<TUiSpeedButton>(*this, &TCustomAction::AutoCheck, &TUiSpeedButton::AutoCheck);
}

bool TUiSpeedButtonActionLink::IsCheckedLinked() const
{
  return UiLinked<TUiSpeedButton>(*this, &TCustomAction::Checked, &TUiSpeedButton::Checked);
}

bool TUiSpeedButtonActionLink::IsGroupIndexLinked() const
{
  return UiLinked<TUiSpeedButton>(*this, &TCustomAction::GroupIndex, &TUiSpeedButton::GroupIndex);
}

bool TUiSpeedButtonActionLink::IsImageIndexLinked() const
{
  return UiLinked<TUiSpeedButton>(*this, &TCustomAction::ImageIndex, &TUiSpeedButton::ImageIndex);
}

void TUiSpeedButtonActionLink::SetAutoCheck(bool Value)
{
  if (auto* b = UiLinkButton<TUiSpeedButton>(*this); b && IsAutoCheckLinked()) b->SetAutoCheck(Value);
}

// Goes through the button's own setter, so a check that comes from the action also releases the
// other members of the group.
void TUiSpeedButtonActionLink::SetChecked(bool Value)
{
  if (auto* b = UiLinkButton<TUiSpeedButton>(*this); b && IsCheckedLinked()) b->SetChecked(Value);
}

void TUiSpeedButtonActionLink::SetGroupIndex(int Value)
{
  if (auto* b = UiLinkButton<TUiSpeedButton>(*this); b && IsGroupIndexLinked()) b->SetGroupIndex(Value);
}

void TUiSpeedButtonActionLink::SetImageIndex(TImageIndex Value)
{
  if (auto* b = UiLinkButton<TUiSpeedButton>(*this); b && IsImageIndexLinked()) b->SetImageIndex(Value);
}

// ---------------------------------------------------------------------------
// Stored designs

namespace {

// The position is the enumeration's value, used both for writing and for reading back. The order
// must therefore match that of TUiAutoSize.
constexpr std::array<const char*, 3> UiAutoSizeIdents = {"asNone", "asLeft", "asRight"};

// The identifier must match exactly, including case. Anything else raises EReadError rather than
// falling back to a default.
TUiAutoSize UiButtonsReadAutoSize(TReader& R)
{
  const std::string ident = R.ReadIdent();
  for (std::size_t i = 0; i < UiAutoSizeIdents.size(); ++i)
    if (ident == UiAutoSizeIdents[i]) return static_cast<TUiAutoSize>(i);
  throw EReadError("Invalid property value: " + ident);
}

// The last argument of each DefineProperty tells whether the value differs from its default and is
// worth storing. A value left out comes back as whatever the constructor set, so these defaults
// and the initial values have to agree.
void DefineUiButton(TUiButton& B, TFiler& Filer)
{
  Filer.DefineProperty(
      "AllowDrag", [&B](TReader& R) { B.SetAllowDrag(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.AllowDrag()); }, B.AllowDrag());
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(UiButtonsReadAutoSize(R)); },
      [&B](TWriter& W) { W.WriteIdent(UiAutoSizeIdents[B.AutoSize()]); }, B.AutoSize() != asNone);
  Filer.DefineProperty(
      "AutoSizeMinWidth", [&B](TReader& R) { B.SetAutoSizeMinWidth(static_cast<int>(R.ReadInteger())); },
      [&B](TWriter& W) { W.WriteInteger(B.AutoSizeMinWidth()); }, B.AutoSizeMinWidth() != 73);
  // The modal result streams as its identifier ("mrOk"), a number also reads.
  Filer.DefineProperty(
      "ModalResult",
      [&B](TReader& R) {
        // The flag is global to the modal-result conversion, so its former value is put back on
        // leaving, even when an invalid identifier raises an error.
        const bool was = std::exchange(UiModalResultAsIdent, true);
        const auto reset = VtOnScopeExit([&] { UiModalResultAsIdent = was; });
        int value = 0;
        // The kind of the next value is only looked at here, and then read by the matching call.
        if (R.NextValue() == vaIdent) {
          const std::string ident = R.ReadIdent();
          if (!UiIdentToModalResult(ident, value)) throw EReadError("Invalid property value: " + ident);
        } else {
          value = static_cast<int>(R.ReadInteger());
        }
        B.SetModalResult(value);
      },
      [&B](TWriter& W) {
        const bool was = std::exchange(UiModalResultAsIdent, true);
        const auto reset = VtOnScopeExit([&] { UiModalResultAsIdent = was; });
        std::string ident;
        // A result without a known identifier is stored as a number, which the reader above
        // accepts.
        if (UiModalResultToIdent(B.ModalResult(), ident))
          W.WriteIdent(ident);
        else
          W.WriteInteger(B.ModalResult());
      },
      B.ModalResult() != mrNone);
}

void DefineUiCheckBox(TUiCheckBox& B, TFiler& Filer)
{
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(UiButtonsReadAutoSize(R)); },
      [&B](TWriter& W) { W.WriteIdent(UiAutoSizeIdents[B.AutoSize()]); }, B.AutoSize() != asLeft);
  // Uses the silent setter, so loading a design with a checked box doesn't raise OnClick.
  Filer.DefineProperty(
      "Checked", [&B](TReader& R) { B.SetChecked2(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.Checked()); }, B.Checked());
  Filer.DefineProperty(
      "WordWrap", [&B](TReader& R) { B.SetWordWrap(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.WordWrap()); }, B.WordWrap());
}

// Automatic sizing is on by default here, so AutoSize is stored when it is off.
void DefineUiRadioButton(TUiRadioButton& B, TFiler& Filer)
{
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.AutoSize()); }, !B.AutoSize());
  Filer.DefineProperty(
      "Checked", [&B](TReader& R) { B.SetChecked2(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.Checked()); }, B.Checked());
}

void DefineUiRadioGroup(TUiRadioGroup& G, TFiler& Filer)
{
  // Loading selects the item without OnClick. An index of -1, no selection, is the default and
  // isn't stored.
  Filer.DefineProperty(
      "ItemIndex", [&G](TReader& R) { G.SetItemIndex(static_cast<int>(R.ReadInteger())); },
      [&G](TWriter& W) { W.WriteInteger(G.ItemIndex()); }, G.ItemIndex() != -1);
}

// Properties through a getter and a setter (member pointers), stored when
// not Default: Booleans, integers and enumerations as identifiers.
template <typename T, typename TGet, typename TSet>
void DefineBool(TFiler& Filer, T& B, const char* Name, TGet Get, TSet Set, bool Default)
{
  Filer.DefineProperty(
      Name, [&B, Set](TReader& R) { std::invoke(Set, B, R.ReadBoolean()); },
      [&B, Get](TWriter& W) { W.WriteBoolean(std::invoke(Get, B)); }, std::invoke(Get, B) != Default);
}

// As with DefineBool, the member pointers are copied into the lambdas, while the control is held
// by reference and must exist when they run.
template <typename T, typename TGet, typename TSet>
void DefineInt(TFiler& Filer, T& B, const char* Name, TGet Get, TSet Set, int Default)
{
  Filer.DefineProperty(
      Name, [&B, Set](TReader& R) { std::invoke(Set, B, static_cast<int>(R.ReadInteger())); },
      [&B, Get](TWriter& W) { W.WriteInteger(std::invoke(Get, B)); }, std::invoke(Get, B) != Default);
}

template <typename T, typename TGet, typename TSet, typename E, std::size_t N>
void DefineIdent(TFiler& Filer, T& B, const char* Name, TGet Get, TSet Set, E Default,
                 const std::array<const char*, N>& Idents)
{
  // Idents is held by reference, so it must be an array that outlives the lambdas, as the
  // constants of this namespace do. The first match returns from the reader, so the throw is
  // reached only for an unknown identifier.
  Filer.DefineProperty(
      Name,
      [&B, Set, &Idents](TReader& R) {
        const std::string ident = R.ReadIdent();
        for (std::size_t i = 0; i < N; ++i)
          if (ident == Idents[i]) return std::invoke(Set, B, static_cast<E>(i));
        throw EReadError("Invalid property value: " + ident);
      },
      [&B, Get, &Idents](TWriter& W) { W.WriteIdent(Idents[std::invoke(Get, B)]); }, std::invoke(Get, B) != Default);
}

// Indexed by the enumeration's value, so the order here and in the style table below must be that
// of the enumerations. An entry in the wrong place would make stored designs load with another
// layout or style.
constexpr std::array<const char*, 5> UiBtnLayoutIdents = {"blImageBottom", "blImageLeft", "blImageLeftFlush",
                                                          "blImageRight", "blImageTop"};
constexpr std::array<const char*, 12> UiBtnStyleIdents = {
    "btBevel", "btCheck", "btDisclosure", "btDisclosureTriangle", "btGradient", "btHelp", "btPopup", "btPush",
    "btRadio", "btRound", "btRoundedTextured", "btSquare"};

void DefineUiBtnPanel(TUiBtnPanel& P, TFiler& Filer)
{
  DefineBool(Filer, P, "ItemTabOrder0", &TUiBtnPanel::ItemTabOrder0, &TUiBtnPanel::SetItemTabOrder0, true);
  DefineInt(Filer, P, "ItemTop", &TUiBtnPanel::ItemTop, &TUiBtnPanel::SetItemTop, 8);
}

// Checked and GroupIndex may be read in either order: both setters run UpdateGroup, so the group
// is informed once both values are there.
void DefineUiBitBtn(TUiBitBtn& B, TFiler& Filer)
{
  DefineBool(Filer, B, "AutoCheck", &TUiBitBtn::AutoCheck, &TUiBitBtn::SetAutoCheck, false);
  DefineBool(Filer, B, "Checked", &TUiBitBtn::Checked, &TUiBitBtn::SetChecked, false);
  DefineBool(Filer, B, "DropDown", &TUiBitBtn::DropDown, &TUiBitBtn::SetDropDown, false);
  DefineBool(Filer, B, "DropDownOnClick", &TUiBitBtn::DropDownOnClick, &TUiBitBtn::SetDropDownOnClick, false);
  DefineBool(Filer, B, "Flat", &TUiBitBtn::Flat, &TUiBitBtn::SetFlat, false);
  DefineInt(Filer, B, "GroupIndex", &TUiBitBtn::GroupIndex, &TUiBitBtn::SetGroupIndex, 0);
  DefineIdent(Filer, B, "Layout", &TUiBitBtn::Layout, &TUiBitBtn::SetLayout, blImageLeft, UiBtnLayoutIdents);
  DefineIdent(Filer, B, "Style", &TUiBitBtn::Style, &TUiBitBtn::SetStyle, btSquare, UiBtnStyleIdents);
}

void DefineUiSpeedButton(TUiSpeedButton& B, TFiler& Filer)
{
  DefineBool(Filer, B, "AutoCheck", &TUiSpeedButton::AutoCheck, &TUiSpeedButton::SetAutoCheck, false);
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(UiButtonsReadAutoSize(R)); },
      [&B](TWriter& W) { W.WriteIdent(UiAutoSizeIdents[B.AutoSize()]); }, B.AutoSize() != asNone);
  DefineBool(Filer, B, "Checked", &TUiSpeedButton::Checked, &TUiSpeedButton::SetChecked, false);
  DefineBool(Filer, B, "DropDown", &TUiSpeedButton::DropDown, &TUiSpeedButton::SetDropDown, false);
  DefineBool(Filer, B, "DropDownOnClick", &TUiSpeedButton::DropDownOnClick, &TUiSpeedButton::SetDropDownOnClick,
             false);
  // A speed button starts flat, as its constructor asks for, while a bitmap button does not. The
  // defaults of the two classes differ accordingly.
  DefineBool(Filer, B, "Flat", &TUiSpeedButton::Flat, &TUiSpeedButton::SetFlat, true);
  DefineBool(Filer, B, "ForceDark", &TUiSpeedButton::ForceDark, &TUiSpeedButton::SetForceDark, false);
  DefineInt(Filer, B, "GroupIndex", &TUiSpeedButton::GroupIndex, &TUiSpeedButton::SetGroupIndex, 0);
  DefineIdent(Filer, B, "Layout", &TUiSpeedButton::Layout, &TUiSpeedButton::SetLayout, blImageLeft,
              UiBtnLayoutIdents);
  DefineBool(Filer, B, "ShowCaption", &TUiSpeedButton::ShowCaption, &TUiSpeedButton::SetShowCaption, true);
  DefineBool(Filer, B, "Transparent", &TUiSpeedButton::Transparent, &TUiSpeedButton::SetTransparent, true);
}

void DefineUiShowMoreButton(TUiShowMoreButton& B, TFiler& Filer)
{
  DefineBool(Filer, B, "Checked", &TUiShowMoreButton::Checked, &TUiShowMoreButton::SetChecked, false);
}

}  // namespace

// Makes the properties and class names known to the design streaming. Calls after the first do
// nothing, so it may be called from several places.
void UiButtonsInitialize()
{
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiButton>(DefineUiButton);
  RegisterPropertiesOf<TUiCheckBox>(DefineUiCheckBox);
  RegisterPropertiesOf<TUiRadioButton>(DefineUiRadioButton);
  RegisterPropertiesOf<TUiRadioGroup>(DefineUiRadioGroup);
  RegisterPropertiesOf<TUiBtnPanel>(DefineUiBtnPanel);
  RegisterPropertiesOf<TUiBitBtn>(DefineUiBitBtn);
  RegisterPropertiesOf<TUiSpeedButton>(DefineUiSpeedButton);
  RegisterPropertiesOf<TUiShowMoreButton>(DefineUiShowMoreButton);
  // On the shared base: its only subclasses are the bitmap and speed buttons.
  using TUiBitBtnBase = TUiImageButton<TUiButton>;
  using TUiSpeedButtonBase = TUiImageButton<TUiCustomSpeedButton>;
  UiRegisterImageIndexProperty<TUiBitBtnBase, &TUiBitBtnBase::ImageIndex, &TUiBitBtnBase::SetImageIndex>("ImageIndex");
  UiRegisterImageIndexProperty<TUiSpeedButtonBase, &TUiSpeedButtonBase::ImageIndex,
                               &TUiSpeedButtonBase::SetImageIndex>("ImageIndex");
  // Registers each class under its own name as text. A new button class needs its line here in
  // addition to any properties above.
  UiRegisterControlClass<TUiButton>("TUiButton");
  UiRegisterControlClass<TUiCheckBox>("TUiCheckBox");
  UiRegisterControlClass<TUiRadioButton>("TUiRadioButton");
  UiRegisterControlClass<TUiRadioGroup>("TUiRadioGroup");
  UiRegisterControlClass<TUiOkBtn>("TUiOkBtn");
  UiRegisterControlClass<TUiCancelBtn>("TUiCancelBtn");
  UiRegisterControlClass<TUiCloseBtn>("TUiCloseBtn");
  UiRegisterControlClass<TUiYesBtn>("TUiYesBtn");
  UiRegisterControlClass<TUiNoBtn>("TUiNoBtn");
  UiRegisterControlClass<TUiAllBtn>("TUiAllBtn");
  UiRegisterControlClass<TUiNoToAllBtn>("TUiNoToAllBtn");
  UiRegisterControlClass<TUiYesToAllBtn>("TUiYesToAllBtn");
  UiRegisterControlClass<TUiNextBtn>("TUiNextBtn");
  UiRegisterControlClass<TUiBackBtn>("TUiBackBtn");
  UiRegisterControlClass<TUiHelpBtn>("TUiHelpBtn");
  UiRegisterControlClass<TUiAdvancedBtn>("TUiAdvancedBtn");
  UiRegisterControlClass<TUiBtnPanel>("TUiBtnPanel");
  UiRegisterControlClass<TUiBitBtn>("TUiBitBtn");
  UiRegisterControlClass<TUiSpeedButton>("TUiSpeedButton");
  UiRegisterControlClass<TUiShowMoreButton>("TUiShowMoreButton");
}
