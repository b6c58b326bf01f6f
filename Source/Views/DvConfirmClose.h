// The questions asked before several comparisons close at once: a main
// window with several tabs (TTabsConfirmCloseDialog) and quitting with several
// main windows (TWindowsConfirmCloseDialog). Both are warning alerts
// (TDvCocoaAlert) whose suppression box is the "do not warn" choice the
// caller stores; the first as a sheet of the owner's window, the second
// application-modal. Tests answer them through the dialog-session queue
// (DvSessionAnswers.h).
#pragma once

#include "VtStrProcs.h"

class TComponent;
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
// Formatted with the number of windows, the product name and the number of tabs.
inline constexpr TVtResourceString SWindowsConfirmCloseInfoOne{"dvconfirmclose.swindowsconfirmcloseinfoone",
                                                               "%2:d tabs are open in %1:s.  Do you want to quit anyway?"};
inline constexpr TVtResourceString SWindowsConfirmCloseInfoTabs{
    "dvconfirmclose.swindowsconfirmcloseinfotabs",
    "%0:d windows are open in %1:s, containing a total of %2:d tabs.  Do you want to quit anyway?"};
inline constexpr TVtResourceString SWindowsConfirmCloseInfo{
    "dvconfirmclose.swindowsconfirmcloseinfo", "%0:d windows are open in %1:s.  Do you want to quit anyway?"};
inline constexpr TVtResourceString SWindowsConfirmCloseCheck{"dvconfirmclose.swindowsconfirmclosecheck",
                                                             "Do not warn when closing multiple comparisons"};
inline constexpr TVtResourceString SWindowsConfirmCloseButton{"dvconfirmclose.swindowsconfirmclosebutton", "Quit"};

class TTabsConfirmCloseDialog {
public:
  // mrYesToAll at once when DontShowAgain is set; otherwise asks in a sheet
  // of Owner, waiting for the answer: mrYesToAll ("Close", the suppression
  // box then in DontShowAgain) or mrCancel.
  static int ShowModalEx(TViewForm* Owner, bool& DontShowAgain);
};

class TWindowsConfirmCloseDialog {
public:
  // True at once when DontShowAgain is set; otherwise asks application-modal
  // and answers true for "Quit" (the suppression box then in DontShowAgain).
  static bool ShowModalEx(TComponent* Owner, bool& DontShowAgain);
};
