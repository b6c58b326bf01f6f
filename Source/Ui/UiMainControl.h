// The main control: the frame of the drawn, scrolling compare controls (hex
// editor, tree view, table, list box). It draws no content of its own. It
// owns
// - the body (TUiBodyControl), the drawing and input surface, whose native
//   view is the backing-store body view (scrolling moves pixels);
// - a horizontal and a vertical scroll bar, and a status bar that shares the
//   bottom row with the horizontal bar (at least 50 pixels stay for the bar);
// - a deferred-call handler, and at most one floating in-place editor
//   (TUiFloatEdit or TUiFloatMemo, made by the concrete control).
// Everything that happens on the body (paint, resize, keys, mouse, focus,
// hints, context menu) reaches a virtual Body... operation of the main
// control, which the concrete controls override.
//
// Update bracket: BeginUpdate and EndUpdate nest; the EndUpdate that closes
// the outermost bracket runs PerformUpdate, never while the control is being
// destroyed; an EndUpdate without a BeginUpdate does nothing.
//
// The in-place editor is hidden, reporting OnHidden(text, cancelled):
// accepted on Return or F2 without modifiers, on focus loss, on a left or
// right press outside it anywhere in the application, and for the one-line
// editor also on any wheel event and any resize of its form; cancelled on
// Escape without modifiers and by FloatCancel. The ending key is consumed.
// While shown, an application event filter watches for those events.
#pragma once

#include "LclControls.h"
#include "LclTypes.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiEdits.h"
#include "VtClasses.h"

#include <memory>
#include <string>

class QObject;
class TPopupMenu;
class TUiMainControl;
class TUiPostCallbackHandler;
class TUiScrollBar;
class TUiStatusBar;
class TUiStatusPanels;

// Reported when an in-place editor is hidden: its text and whether the edit
// was cancelled.
using TUiFloatHiddenEvent = TVtMethodEvent<const std::string& /*AText*/, bool /*ACancelled*/>;

// The drawing and input surface of a main control (its parent); forwards
// every input and paint to the main control.
class TUiBodyControl : public TUiCustomControl {
public:
  explicit TUiBodyControl(TComponent* AOwner);

  // The parent as a main control, or nullptr.
  TUiMainControl* Main() const;

  // While true the colour follows the theme's window colour. Setting a
  // colour explicitly clears it.
  bool DefaultColor() const { return FDefaultColor; }
  void SetDefaultColor(bool Value);

  // Moves the client pixels by DX, DY; the uncovered strips repaint.
  void ScrollBy(int DX, int DY);

  TPopupMenu* GetPopupMenu() override;
  void Click() override;
  void DblClick() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void KeyUp(std::uint16_t& Key, TShiftState Shift) override;
  void UTF8KeyPress(std::string& UTF8Key) override;
  void DoPaint() override;
  void DoResize() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  // The main control's wheel handling, at its coordinates.
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  bool DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void CreateWnd() override;
  void WSRegisterClass() override;
  void SetColor(TColor Value) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMStyleChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void CMCancelMode(TCMCancelMode& Message) override;
  void WMCancelMode(TLMessage& Message) override;
  void WMEraseBkgnd(TLMEraseBkgnd& Message) override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;
  void WMSetFocus(TLMSetFocus& Message) override;
  void WMKillFocus(TLMKillFocus& Message) override;

private:
  bool FDefaultColor = true;
  bool FSettingDefault = false;
};

// The one-line in-place editor. With SelectName, getting the focus selects
// the text before its last "." (all of it when there is no dot or the only
// dot comes first).
class TUiFloatEdit : public TUiEdit {
public:
  explicit TUiFloatEdit(TComponent* AOwner);
  ~TUiFloatEdit() override;

  bool SelectName = false;
  int MaxWidth = 0;
  int MinWidth = 0;
  TUiFloatHiddenEvent OnHidden;

  // Hides the editor (when shown) and reports OnHidden.
  void FloatHide(bool ACancelled);

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;
  void Change() override;
  void SetVisible(bool Value) override;

private:
  std::unique_ptr<QObject> FWatch;  // the application event filter while shown
};

// The multi-line in-place editor: no scroll bars, no word wrap.
class TUiFloatMemo : public TUiMemo {
public:
  explicit TUiFloatMemo(TComponent* AOwner);
  ~TUiFloatMemo() override;

  int MaxHeight = 0;
  int MaxWidth = 0;
  int MinWidth = 0;
  TUiFloatHiddenEvent OnHidden;

  void FloatHide(bool ACancelled);

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void DoExit() override;
  void Change() override;
  void SetVisible(bool Value) override;

private:
  std::unique_ptr<QObject> FWatch;
};

// The editor's height: its font's text height (times the lines of a memo,
// at least one), plus twice the system border height plus 2; a memo's at
// most MaxHeight.
int UiFloatHeight(TUiFloatEdit& AEditor);
int UiFloatHeight(TUiFloatMemo& AEditor);
// The widest text (each line of a memo) plus the width of "00" plus twice
// the system border width plus 2, at least MinWidth, then at most MaxWidth.
int UiFloatWidth(TUiFloatEdit& AEditor);
int UiFloatWidth(TUiFloatMemo& AEditor);

class TUiMainControl : public TUiCustomControl {
public:
  // Makes the body, the horizontal bar (disabled, hidden), the deferred-call
  // handler, the status bar (hidden) and the vertical bar (disabled,
  // hidden), in this order; opaque.
  explicit TUiMainControl(TComponent* AOwner);
  ~TUiMainControl() override;

  TUiBodyControl& Body() const { return *FBody; }
  TUiScrollBar& HScrollBar() const { return *FHScrollBar; }
  TUiScrollBar& VScrollBar() const { return *FVScrollBar; }
  TUiStatusBar& StatusBar() const { return *FStatusBar; }
  TUiPostCallbackHandler& PostCallbackHandler() const { return *FPostCallbackHandler; }

  // The in-place editor; the concrete control makes one (owner: this) with
  // SetFloat before FloatShow. Observed: cleared when freed.
  TWinControl* Float() const { return FFloat; }
  void SetFloat(TWinControl* AFloat);

  TUiBorderKind BorderKind() const { return FBorderKind; }
  // bkFlat gives the native single border.
  void SetBorderKind(TUiBorderKind Value);
  int DimPct() const { return FDimPct; }
  void SetDimPct(int Value);
  int UpdateCount() const { return FUpdateCount; }

  // The body's colour, cursor, popup menu, tab stop and double buffering.
  TColor Color() const;
  void SetColor(TColor Value) override;
  bool DefaultColor() const;
  void SetDefaultColor(bool Value);
  TCursor Cursor() const;
  void SetCursor(TCursor Value);
  TPopupMenu* PopupMenu() const;
  void SetPopupMenu(TPopupMenu* Value);
  bool TabStop() const;
  void SetTabStop(bool Value);
  bool DoubleBuffered() const;
  void SetDoubleBuffered(bool Value);

  // From the visibility of the bars; a change of value shows and hides them
  // and lays out again.
  TScrollStyle ScrollBars() const;
  void SetScrollBars(TScrollStyle Value);
  TUiStatusPanels& StatusPanels() const;
  bool StatusVisible() const;
  void SetStatusVisible(bool Value);

  // Colour moved DimPct percent toward the window colour: unchanged at 0
  // and for clNone and clDefault, the window colour at 100 or more.
  TColor DimColor(TColor AColor) const;
  void InvalidateBody();
  // Shows Float over ARect (body coordinates) with AText, all selected; the
  // editor reports its end through AOnHidden.
  void FloatShow(const std::string& AText, const TUiFloatHiddenEvent& AOnHidden, const TRect& ARect);
  // Hides a shown editor as cancelled.
  void FloatCancel();
  // The square below the vertical bar beside the bottom row; empty unless
  // the vertical bar and the status bar or horizontal bar are visible.
  TRect CornerRect() const;

  // --- Operations the concrete controls override
  virtual void BodyCancelMode() {}
  virtual void BodyClick();
  virtual void BodyContextPopup(TPoint MousePos, bool& Handled);
  virtual void BodyCreateWnd();
  virtual void BodyDblClick();
  virtual void BodyFocusChanged() {}
  virtual void BodyFontChanged() {}
  virtual std::uint64_t BodyGetAccessibleHandle() { return 0; }
  virtual void BodyGetDlgCode(TLMGetDlgCode& Message);
  virtual TPopupMenu* BodyGetPopupMenu();
  virtual void BodyHintShow(THintInfo& /*AHintInfo*/) {}
  virtual void BodyKeyDown(std::uint16_t& Key, TShiftState Shift);
  virtual void BodyKeyPressW(char16_t& Key);
  virtual void BodyKeyUp(std::uint16_t& /*Key*/, TShiftState /*Shift*/) {}
  virtual void BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void BodyMouseMove(TShiftState Shift, int X, int Y);
  virtual void BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void BodyPaint() {}
  virtual void BodyResize() {}
  virtual void CancelMode() {}
  // Called once, when the control first gets a parent.
  virtual void Parented() {}
  // Called when the outermost update bracket closes.
  virtual void PerformUpdate() {}
  // Lays out body, bars and status bar inside R.
  virtual void RepositionControls(const TRect& R);
  virtual TCanvas& GetDrawCanvas();
  virtual void BeginUpdate();
  virtual void EndUpdate();

  void SetParent(TWinControl* NewParent) override;
  void CreateParams(TCreateParams& Params) override;
  bool CanFocus() override;
  bool Focused() override;
  void SetFocus() override;
  void DoPaint() override;
  void DoResize() override;
  void Click() override {}
  void DblClick() override {}
  void MouseDown(TMouseButton, TShiftState, int, int) override {}
  void MouseMove(TShiftState, int, int) override {}
  void MouseUp(TMouseButton, TShiftState, int, int) override {}
  void KeyDown(std::uint16_t&, TShiftState) override {}
  void UTF8KeyPress(std::string&) override {}
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMCancelMode(TCMCancelMode& Message) override;
  void WMCancelMode(TLMessage& Message) override;
  void WMEraseBkgnd(TLMEraseBkgnd& Message) override;
  void WMSetFocus(TLMSetFocus& Message) override;

private:
  TUiBodyControl* FBody;                             // owned (component tree)
  TUiBorderKind FBorderKind = bkNone;
  int FDimPct = 0;
  TUiScrollBar* FHScrollBar;                         // owned
  TUiStatusBar* FStatusBar;                          // owned
  int FUpdateCount = 0;
  TUiScrollBar* FVScrollBar;                         // owned
  TWinControl* FFloat = nullptr;                     // owned, observed
  TUiPostCallbackHandler* FPostCallbackHandler;      // owned
};

// The compare control of a focused control: the main control when AControl
// is a body, else AControl.
TWinControl* UiGetControl(TWinControl* AControl);
