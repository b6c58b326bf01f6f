// The base of the sessions' "Info" dialogs: a resizable dialog captioned
// "<session kind> Info" with a button panel (size gripper, Close). The kinds
// derive from it and fill their content in SetSession; TListInfoDialog adds
// a read-only memo filling the dialog above the buttons.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

class TControl;
class TSession;
class TUiBtnPanel;
class TUiCloseBtn;
class TUiMemo;

inline constexpr TVtResourceString SInfoDialogCaption{"dlginfo.sinfodialogcaption", "%s Info"};

// An information dialog class as a view names it: shows that dialog for a session.
using TInfoDialogClass = void (*)(TComponent* AOwner, ::TSession& ASession);

class TInfoDialog : public TDvDialog {
public:
  explicit TInfoDialog(TComponent* AOwner);

  // Creates a T owned by AOwner, released after its session, gives it the
  // session and shows it asynchronously.
  template <class T>
  static void ShowModalAsyncEx(TComponent* AOwner, ::TSession& ASession)
  {
    T* dialog = new T(AOwner);
    dialog->Autorelease();
    dialog->SetSession(ASession);
    dialog->ShowModalAsync(TVtModalDoneProc([](bool) {}));
  }

  // The caption from the session kind's title; kinds fill their content.
  virtual void SetSession(::TSession& ASession);
  // Makes AControl a child of the dialog filling it above the buttons, 8
  // pixels (scaled) from the edges, first in the tab order.
  void Init(TControl* AControl);

  TUiBtnPanel* BtnPanel = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;
};

class TListInfoDialog : public TInfoDialog {
public:
  explicit TListInfoDialog(TComponent* AOwner);

  TUiMemo* Memo = nullptr;
};
