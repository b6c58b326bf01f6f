// Hints: THintWindow, a top-level tool-tip window of our own (Qt's tool
// tips are not used), and the machinery that shows one for the control
// under the pointer.
//
// The machinery: HintPause after the pointer came onto a control (or after
// Application->HintMouseMessage), a QEvent::ToolTip goes to its widget; the
// widget bridge fills a THintInfo, with the application's defaults (the
// short part of Hint, HintWindowClass, HideTimeout, HintMaxWidth), and sends
// the control CM_HINTSHOW, which may change it; then OnShowHint of every events object may change the
// text, CanShow and the info; then a window of the info's HintWindowClass (the application's
// by default) shows at HintPos, measured by CalcHintRect. The window hides
// after HideTimeout (the application's HintHidePause unless changed), when
// the pointer leaves CursorRect, on a press or key, on CancelHint, and at
// once when its control is freed.
#pragma once

#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclTypes.h"
#include "VtComponent.h"

#include <memory>
#include <string>

class QWidget;
class TControl;

class THintWindow : public TComponent {
public:
  explicit THintWindow(TComponent* AOwner);
  ~THintWindow() override;

  // Shows Hint in ARect (screen coordinates) and brings the window up.
  void ActivateHint(const TRect& ARect, const std::string& AHint);
  // The same with the caller's data (the hint machinery passes the
  // THintInfo when the application events store it in HintData).
  virtual void ActivateHintData(const TRect& ARect, const std::string& AHint, void* AData);
  // The window's rectangle at (0, 0) for AHint in the canvas's font: the text
  // wrapped at MaxWidth, with the window's margins.
  virtual TRect CalcHintRect(int MaxWidth, const std::string& AHint, void* AData);

  // The text shown.
  const std::string& Caption() const { return FCaption; }
  TCanvas& Canvas() { return FCanvas; }
  // The canvas's font.
  TFont& Font() { return FCanvas.Font(); }
  // The background; clInfoBk unless set.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  // Screen rectangle of the last activation.
  const TRect& BoundsRect() const { return FBoundsRect; }

  bool Visible() const;
  void Hide();
  // The tool-tip widget (made at the first activation).
  QWidget* Handle();

protected:
  // Draws the background and the caption with the canvas.
  virtual void Paint();

private:
  class TWidget;
  friend class TWidget;

  std::unique_ptr<TWidget> FWidget;
  TCanvas FCanvas;
  std::string FCaption;
  TColor FColor = clInfoBk;
  TRect FBoundsRect;
};

// The application's default hint window class: a plain THintWindow.
THintWindow* LclNewHintWindow(TComponent* AOwner);

// Installs the machinery (the application's Initialize calls it): the hint
// hook of the widget bridge and the pointer watch. A tool-tip event Qt sends
// before the hint pause ended is dropped; the pause sends its own.
void LclInstallHints();

// The hint showing now: its window, its control and the info it showed
// with (HideTimeout is the time-out its hide timer runs); nullptr when none.
struct TLclActiveHint {
  THintWindow* Window = nullptr;
  TControl* Control = nullptr;
  THintInfo Info;
};
const TLclActiveHint* LclActiveHint();

// Application->CancelHint and HintMouseMessage.
void LclCancelHint();
void LclHintMouseMessage(TControl* Control, TLMessage& Message);
