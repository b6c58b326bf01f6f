// The questions asked before several comparisons close at once: a main
// window with several tabs (TTabsConfirmCloseDialog) and quitting with several
// main windows (TWindowsConfirmCloseDialog). Both ask through one small
// dialog of ours (TDvConfirmCloseDialog: the message, its informative text, a
// "do not warn" check box, the accepting button and Cancel), a sheet of the
// owner window or application-modal without one; tests answer it through the
// modal-session queue (DvSessionAnswers.h).
#pragma once

#include "DvDialogs.h"
#include "VtClasses.h"

#include <string>

class TCheckBox;
class TLabel;
class TViewForm;

inline constexpr TVtResourceString STabsConfirmClose{"dvconfirmclose.stabsconfirmclose",
                                                     "Are you sure you want to close this window?"};
inline constexpr TVtResourceString STabsConfirmCloseInfo{
    "dvconfirmclose.stabsconfirmcloseinfo", "%d tabs are open in this window.  Do you want to close the window anyway?"};
inline constexpr TVtResourceString STabsConfirmCloseCheck{"dvconfirmclose.stabsconfirmclosecheck",
                                                          "Do not warn when closing multiple tabs"};
inline constexpr TVtResourceString STabsConfirmCloseButton{"dvconfirmclose.stabsconfirmclosebutton", "Close"};
inline constexpr TVtResourceString SWindowsConfirmClose{"dvconfirmclose.swindowsconfirmclose",
                                                        "Are you sure you want to quit %s?"};
inline constexpr TVtResourceString SWindowsConfirmCloseInfo{
    "dvconfirmclose.swindowsconfirmcloseinfo",
    "%0:d windows with %1:d tabs are open.  Do you want to quit anyway?"};
inline constexpr TVtResourceString SWindowsConfirmCloseCheck{"dvconfirmclose.swindowsconfirmclosecheck",
                                                             "Do not warn when closing multiple comparisons"};
inline constexpr TVtResourceString SWindowsConfirmCloseButton{"dvconfirmclose.swindowsconfirmclosebutton", "Quit"};
inline constexpr TVtResourceString SConfirmCloseCancel{"dvconfirmclose.scancel", "Cancel"};

class TDvConfirmCloseDialog : public TDvDialog {
public:
  // AOwner nil: application-modal. The accepting button answers AAccept.
  TDvConfirmCloseDialog(TComponent* AOwner, const std::string& AMessage, const std::string& AInformative,
                        const std::string& ACheckBox, const std::string& AAcceptCaption, TModalResult AAccept);

  TLabel* MessageLabel = nullptr;
  TLabel* InformativeLabel = nullptr;
  TCheckBox* DontShowAgainCheck = nullptr;
};

// The one question behind both dialogs: AAccept or mrCancel; DontShowAgain
// takes the check box when accepted.
TModalResult DvAskConfirmClose(TComponent* AOwner, const std::string& AMessage, const std::string& AInformative,
                               const std::string& ACheckBox, const std::string& AAcceptCaption, TModalResult AAccept,
                               bool& DontShowAgain);

class TTabsConfirmCloseDialog {
public:
  // mrYesToAll at once when DontShowAgain is set; otherwise asks over Owner
  // and answers mrYesToAll ("Close", the check box then in DontShowAgain) or
  // mrCancel.
  static int ShowModalEx(TViewForm* Owner, bool& DontShowAgain);
};

class TWindowsConfirmCloseDialog {
public:
  // True at once when DontShowAgain is set; otherwise asks application-modal
  // and answers true for "Quit" (the check box then in DontShowAgain).
  static bool ShowModalEx(TComponent* Owner, bool& DontShowAgain);
};
