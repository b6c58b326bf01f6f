// The detached output window of a merge view: TTextOutputForm takes the
// view's output pane into a window of its own and gives it back. Closing the
// window gives the pane back and keeps the window (it is never freed by
// closing); the view owns it and takes the pane back before it goes.
//
// Main thread only.
#pragma once

#include "DvForms.h"

class TTextView;
class TUiStatusBar;
class TWinControl;

class TTextOutputForm : public TDvForm {
public:
  // A window without a design, sized to the view's output pane and placed at
  // the bottom left of the view's window.
  TTextOutputForm(TTextView* AView, int Num);
  ~TTextOutputForm() override;

  TUiStatusBar* StatusBar = nullptr;

  // The output pane is in this window.
  bool GetAsParent() const;
  // Shows the window and moves the pane into it (true), or gives the pane
  // back and hides the window (false); the Detached Output Pane command, the
  // state's OutputWindow key and the view's layout follow.
  void SetAsParent(bool Value);
  // No control in the window, or its first one disabled (the view disables
  // the output pane while jobs run).
  bool GetDisabled() const;
  // On a disabled window the control is only remembered, and focused when
  // the window is next activated.
  void SetLastActiveControl(TWinControl* Control);
  TWinControl* LastActiveControl() const { return FLastActiveControl; }

  bool CloseQuery() override;
  // A key goes to the view's own window first, then to this one's.
  bool IsShortCut(TLMKey& Message) override;
  void Activate() override;
  void ActiveChanged() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void InitializeNewForm() override;

private:
  TTextView* FView;
  TWinControl* FLastActiveControl = nullptr;
};
