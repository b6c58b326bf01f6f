// The program's hint windows and the text caret of its drawn editors.
//
// Hint windows: TUiCustomHintWindow marks the program's own (the hint
// machinery hands them the hint information record as their data);
// TUiHintWindow is the application's hint window for every hint;
// TUiEllipsisHintWindow shows the whole text of a shortened item, measured and
// drawn in the font of the item's control. The hint window classes are
// factories (THintWindowClass): UiNewHintWindow, UiNewEllipsisHintWindow.
//
// TUiCaret: a value the owning control keeps as a field; it holds the caret of
// the control it was created for and remembers whether it is shown, so that
// moving it always leaves it shown however often it was hidden.
#pragma once

#include "LclControls.h"
#include "LclHints.h"
#include "LclTypes.h"
#include "VtClasses.h"

#include <QPointer>
#include <QWidget>

#include <string>

class TUiCustomHintWindow : public THintWindow {
public:
  using THintWindow::THintWindow;
};

class TUiHintWindow : public TUiCustomHintWindow {
public:
  using TUiCustomHintWindow::TUiCustomHintWindow;
};

// AData, when given, is the THintInfo of the hint: its HintControl's font
// becomes the window's font before the inherited measuring and showing.
class TUiEllipsisHintWindow : public TUiCustomHintWindow {
public:
  using TUiCustomHintWindow::TUiCustomHintWindow;
  void ActivateHintData(const TRect& ARect, const std::string& AHint, void* AData) override;
  TRect CalcHintRect(int AMaxWidth, const std::string& AHint, void* AData) override;

private:
  void TakeControlFont(void* AData);
};

THintWindow* UiNewHintWindow(TComponent* AOwner);
THintWindow* UiNewEllipsisHintWindow(TComponent* AOwner);

// Asks the owner for the colour of row AY (the sender's client coordinates)
// of one continuous vertical gradient; AOriginY is the screen row of the
// sender's client origin.
using TUiGetGradientColorEvent = TVtMethodEvent<int /*AY*/, int /*AOriginY*/, TColor& /*AColor*/>;

// Main thread only; the control library's caret functions draw.
struct TUiCaret {
  QPointer<QWidget> Handle;  // the widget owning the caret; nullptr while there is none (or it is gone)
  bool Shown = false;

  // A hidden caret AWidth x AHeight for AControl (its widget is made when
  // needed); nothing when this caret exists already.
  void Create(TWinControl& AControl, int AWidth, int AHeight);
  // Removes the caret, when there is one.
  void Destroy();
  void Show();
  void Hide();
  // Moves the caret to P (client coordinates) and shows it; nothing before
  // Create.
  void SetPos(TPoint P);
};
