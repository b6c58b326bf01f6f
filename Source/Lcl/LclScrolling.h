// Scrolling: a windowed control whose children scroll (TScrollingWinControl,
// TScrollBox on a QScrollArea, each direction described by a
// TControlScrollBar), and the stand-alone scroll bar (TScrollBar on a
// QScrollBar).
// - A control scroll bar's Position runs from 0 to Range less the page (the
//   client extent when Page is 0); moving it scrolls the children the other
//   way. With AutoScroll the ranges follow the children's extent. A user
//   action on the widget's scroll bar reaches the control as WM_HSCROLL or
//   WM_VSCROLL with its scroll code, whose handler moves the position.
// - A scroll bar's user actions run OnScroll with their code and the new
//   position (which the handler may change) before the position is taken;
//   every change of Position, by the user or by code, runs OnChange.
#pragma once

#include "LclControls.h"

#include <memory>

class TScrollingWinControl;

class TControlScrollBar {
public:
  TControlScrollBar(TScrollingWinControl* AControl, TScrollBarKind AKind) : FControl(AControl), FKind(AKind) {}
  TControlScrollBar(const TControlScrollBar&) = delete;
  TControlScrollBar& operator=(const TControlScrollBar&) = delete;

  TScrollBarKind Kind() const { return FKind; }
  // Clamped to 0 .. Range less the page.
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  int Range() const { return FRange; }
  void SetRange(int Value);
  // Without Visible the bar neither shows nor scrolls.
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Kept: Qt scrolls while the thumb is dragged.
  bool Tracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  // A line's step.
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value);
  // 0: the client extent.
  int Page() const { return FPage; }
  void SetPage(int Value);
  // The page in use, and the largest position.
  int EffectivePage() const;
  int MaxPosition() const { return std::max(0, FRange - EffectivePage()); }
  // Whether the bar shows (Visible and the range exceeds the page).
  bool IsScrollBarVisible() const;

private:
  friend class TScrollingWinControl;
  TScrollingWinControl* FControl;  // owns this
  TScrollBarKind FKind;
  int FPosition = 0;
  int FRange = 0;
  int FIncrement = 8;
  int FPage = 0;
  bool FVisible = true;
  bool FTracking = false;
};

class TScrollingWinControl : public TWinControl {
public:
  explicit TScrollingWinControl(TComponent* AOwner);
  ~TScrollingWinControl() override;

  TControlScrollBar& HorzScrollBar() const { return *FHorzScrollBar; }
  TControlScrollBar& VertScrollBar() const { return *FVertScrollBar; }
  // The ranges follow the children's extent (at the current position).
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  // The client rectangle less the scroll bars that show.
  TRect GetClientRect() const override;
  void AlignControls(TControl* AControl, TRect& ARect) override;
  void WMHScroll(TLMScroll& Message) override;
  void WMVScroll(TLMScroll& Message) override;
  void WSRegisterClass() override;
  // The children's widgets lie in the scroll area's content widget, at their
  // unscrolled places: the scroll area moves them and its viewport clips them.
  QWidget* ChildWidgetParent() const override;
  TPoint ChildWidgetOffset() const override;

protected:
  friend class TControlScrollBar;
  friend struct TLclScrollSignals;
  void PushStateToWidget() override;
  // Pushes ranges, pages and positions to the widget's scroll bars.
  void UpdateScrollBars();
  void ScrollBarMoved(TControlScrollBar& Bar, int OldPosition);
  void ScrollMessage(TControlScrollBar& Bar, TLMScroll& Message);

private:
  void ComputeAutoRanges();

  std::unique_ptr<TControlScrollBar> FHorzScrollBar;
  std::unique_ptr<TControlScrollBar> FVertScrollBar;
  bool FAutoScroll = false;
  bool FUpdating = false;
};

class TScrollBox : public TScrollingWinControl {
public:
  explicit TScrollBox(TComponent* AOwner);
};

// Code and position (which the handler may change).
using TScrollEvent = TVtMethodEvent<TScrollCode, int&>;

class TCustomScrollBar : public TWinControl {
public:
  explicit TCustomScrollBar(TComponent* AOwner);

  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind Value);
  // Clamped to Min .. Max less PageSize plus one (Max without a page).
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  int Min() const { return FMin; }
  void SetMin(int Value) { SetParams(FPosition, Value, std::max(Value, FMax), FPageSize); }
  int Max() const { return FMax; }
  void SetMax(int Value) { SetParams(FPosition, std::min(FMin, Value), Value, FPageSize); }
  int PageSize() const { return FPageSize; }
  void SetPageSize(int Value) { SetParams(FPosition, FMin, FMax, Value); }
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int Value);
  int SmallChange() const { return FSmallChange; }
  void SetSmallChange(int Value);
  // All at once; OnChange when the position changed.
  void SetParams(int APosition, int AMin, int AMax, int APageSize);
  int MaxPosition() const;

  TScrollEvent OnScroll;
  TNotifyEvent OnChange;
  void WSRegisterClass() override;

protected:
  friend struct TLclScrollSignals;
  virtual void Scroll(TScrollCode ScrollCode, int& ScrollPos);
  virtual void Change();
  void PushStateToWidget() override;

private:
  int FPosition = 0;
  int FMin = 0;
  int FMax = 100;
  int FPageSize = 0;
  int FLargeChange = 1;
  int FSmallChange = 1;
  TScrollBarKind FKind = sbHorizontal;
};

class TScrollBar : public TCustomScrollBar {
public:
  using TCustomScrollBar::TCustomScrollBar;
};
