// The layout containers of forms and views.
//
// - TUiPanel: the plain panel (parent background and colour, no full
//   repaint), with an optional size gripper in its bottom right corner and a
//   material behind its content (CocoaVisualEffect, also before the widget
//   exists).
// - TUiActivePanelView holds pages (TUiActivePanel children) of which one
//   shows at a time: showing a page (Visible := true) hides the others and
//   aligns it alClient. The current page is the last visible child.
//   NextEnabled / PrevEnabled with every page disabled answer the current
//   page (the search ends after one round).
// - TUiDock: the strip for a view's toolbars; with OnGetGradientColor it
//   paints one line per client row in the colour the handler answers.
// - TUiSplitter: Size sets the size of the control it splits (FindControl),
//   kept between MinSize and what the parent's room allows; with AutoSnap
//   a size of 0 or less collapses it.
// - TUiScrollBox scrolls within its ranges (ScrollTo clamps) and tells
//   OnScroll after each scroll step of its bars.
// - TUiScrollBar is disabled (Max 0) when the page covers everything; it
//   never takes the focus and passes a click's focus to FocusControl.
#pragma once

#include "LclExtCtrls.h"
#include "LclScrolling.h"
#include "UiCocoaVisualEffectView.h"
#include "UiHints.h"
#include "UnixGridPanel.h"

class TUiActivePanel;

// ---------------------------------------------------------------------------
// Panel

class TUiPanel : public TPanel {
public:
  explicit TUiPanel(TComponent* AOwner);

  // A size grip is drawn in GripRect.
  bool SizeGripper() const { return FSizeGripper; }
  void SetSizeGripper(bool Value);
  // The client rectangle's bottom right corner, a scroll arrow wide and a
  // vertical bar high.
  TRect GripRect() const;
  const TUiCocoaVisualEffect& CocoaVisualEffect() const { return FCocoaVisualEffect; }
  void SetCocoaVisualEffect(const TUiCocoaVisualEffect& Value);

  // The rescaling hook (empty here): from ChangeScale with false, from a
  // resolution change with the proportion in percent and true.
  virtual void DoChangeScale(int M, int D, bool AAutoAdjust);
  // Fires OnResize.
  virtual void DoResize();

  TNotifyEvent OnPaint;

  // The panel, then OnPaint, then the gripper.
  void Paint() override;
  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;
  void DoOnResize() override;
  // Invalidates the gripper's old and new places and the moved border
  // strips before the inherited handling.
  void WMWindowPosChanged(TLMWindowPosChanged& Message) override;
  void WSRegisterClass() override;

protected:
  void PushColorToWidget() override;

private:
  TUiCocoaVisualEffect FCocoaVisualEffect;
  bool FSizeGripper = false;
};

// ---------------------------------------------------------------------------
// Page view

class TUiActivePanelView : public TUiPanel {
public:
  explicit TUiActivePanelView(TComponent* AOwner);

  // The pages are the child controls, in child order.
  int Count() const { return ControlCount(); }
  // Page I; a child that is not a TUiActivePanel raises EInvalidCast.
  TUiActivePanel* Items(int I) const;
  // The last visible page, -1 when none is.
  int Index() const;
  // The page after / before the current one, wrapping; nullptr without pages.
  TUiActivePanel* Next() const;
  TUiActivePanel* Prev() const;
  // The first enabled page after / before the current one, wrapping (from
  // page 0 / the last page when none is visible); the round ends at the
  // current page, which is the answer also when every page is disabled
  // (nullptr without pages, or with none visible and none enabled).
  TUiActivePanel* NextEnabled() const;
  TUiActivePanel* PrevEnabled() const;
  // APage became visible: every other page is hidden, APage is aligned
  // alClient (at design time the hidden pages are parked beside the view).
  void Activate(TUiActivePanel* APage);

  bool UsesAnchors() const { return FUsesAnchors; }
  void SetUsesAnchors(bool Value) { FUsesAnchors = Value; }

  // Shows page 0.
  void Loaded() override;

private:
  TUiActivePanel* Step(int ADelta, bool AEnabledOnly) const;

  bool FUsesAnchors = false;
};

class TUiActivePanel : public TUiPanel {
public:
  // Hidden until shown.
  explicit TUiActivePanel(TComponent* AOwner);

  // Its place among the view's pages; -1 when the parent is not a page view.
  int Index() const;

  // Runs when the page becomes visible, after the view activated it.
  TNotifyEvent OnShow;

  void SetVisible(bool Value) override;
};

// ---------------------------------------------------------------------------
// Dock

enum TUiDockPosition : std::uint8_t { dpTop, dpBottom, dpLeft, dpRight };

class TUiDock : public TPanel {
public:
  explicit TUiDock(TComponent* AOwner);

  // Suspend / resume the alignment of the children.
  void BeginUpdate() { DisableAlign(); }
  void EndUpdate() { EnableAlign(); }
  // Read from Align (anything but bottom, left, right reads dpTop).
  TUiDockPosition Position() const;
  void SetPosition(TUiDockPosition Value);

  // Called per client row Y with the screen Y of the client origin.
  TUiGetGradientColorEvent OnGetGradientColor;

  // The dock, then the children (their gradient follows the dock's).
  void Invalidate() override;
  void Paint() override;
};

// ---------------------------------------------------------------------------
// Splitter

class TUiSplitter : public TSplitter {
public:
  explicit TUiSplitter(TComponent* AOwner);

  // The control the splitter resizes: the parent's visible and enabled child
  // on the aligned side next to it, the thinnest when several.
  TControl* FindControl() const;
  // The largest size the parent's room allows AControl.
  int GetMaxSize(const TControl& AControl) const;
  // Gives the found control ASize (at least MinSize, at most what leaves
  // MinSize of room, at least 1; 0 or less collapses with AutoSnap).
  void SetSize(int Value);
  // Sizes AControl to ASize (its far edge kept for bottom and right
  // splitters) and moves the splitter next to it.
  void UpdateControlSize(TControl& AControl, int ASize);

  TNotifyEvent OnPaint;

  void ChangeScale(int M, int D) override;
  void Paint() override;
};

// ---------------------------------------------------------------------------
// Scroll box and scroll bar

class TUiScrollBox : public TScrollBox {
public:
  explicit TUiScrollBox(TComponent* AOwner);

  // Each position clamped to 0 .. its range less one.
  void ScrollTo(int X, int Y);
  void ScrollBy(int DX, int DY);
  // A scroll bar shows in either direction.
  bool CanScroll() const;
  // Fires OnScroll.
  virtual void Scroll();

  TNotifyEvent OnScroll;

  void WMHScroll(TLMScroll& Message) override;
  void WMVScroll(TLMScroll& Message) override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;
};

class TUiScrollBar : public TScrollBar {
public:
  explicit TUiScrollBar(TComponent* AOwner);

  // Held with free notification: cleared when that control is freed.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);

  // Page and maximum at least 1; enabled only when the page is below the
  // maximum, else Max 0.
  void SetParams(int APosition, int AMax, int APageSize);
  using TScrollBar::SetParams;

  // A vertical bar is kept taller than wide, a horizontal one wider than tall.
  // A bar of the style's standard thickness keeps it under scaling.
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  void ChangeScale(int M, int D) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TWinControl* FFocusControl = nullptr;  // observed
  bool FFixedThickness = false;
};

// ---------------------------------------------------------------------------
// Grid panel

// The grid panel as stored designs name it; nothing of its own.
class TUiGridPanel : public TGridPanel {
public:
  using TGridPanel::TGridPanel;
};
