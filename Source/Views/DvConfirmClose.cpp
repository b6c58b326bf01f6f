/*
 * Builds the two closing questions from one shared alert and turns the button pressed into a
 * result for the caller. Each question returns acceptance without building anything when the
 * caller's DontShowAgain flag is set. Otherwise it fills in the counts, runs the alert and copies
 * the suppression box into the flag after an accepting answer.
 */
#include "DvConfirmClose.h"

#include "ActnGeneral.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "LclTypes.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// A warning alert owned by AOwner: the message, its informative text, the
// suppression box and the accepting button (answering AAccept) before Cancel.
std::unique_ptr<TDvCocoaAlert> ConfirmCloseAlert(TComponent* AOwner, const std::string& AMessage,
                                                 const std::string& AInformative, const std::string& ASuppression,
                                                 const std::string& AAcceptCaption, TModalResult AAccept)
{
  auto alert = std::make_unique<TDvCocoaAlert>(AOwner);
  alert->SetAlertStyle(asWarning);
  alert->SetMessageText(AMessage);
  alert->SetInformativeText(AInformative);
  alert->SetShowsSuppressionButton(true);
  alert->SetSuppressionButtonTitle(ASuppression);
  alert->AddButtonWithTitle(AAcceptCaption, AAccept);
  alert->AddCancelButton();
  return alert;
}

}  // namespace

int TTabsConfirmCloseDialog::ShowModalEx(TViewForm* Owner, bool& DontShowAgain)
{
  if (DontShowAgain) return mrYesToAll;
  // A null Owner is counted as 0 tabs.
  const std::unique_ptr<TDvCocoaAlert> alert = ConfirmCloseAlert(
      Owner, VtLoadResString(STabsConfirmClose),
      Format(VtLoadResString(STabsConfirmCloseInfo), {Owner ? Owner->GetTabCount() : 0}),
      VtLoadResString(STabsConfirmCloseCheck), VtLoadResString(STabsConfirmCloseButton), mrYesToAll);
  const TModalResult result = alert->ShowFormModal();
  // Everything but the accepting button counts as Cancel and leaves before the flag is written, so
  // a box ticked before cancelling is forgotten.
  if (result != mrYesToAll) return mrCancel;
  DontShowAgain = alert->GetSuppressionButtonChecked();
  return result;
}

bool TWindowsConfirmCloseDialog::ShowModalEx(TComponent* Owner, bool& DontShowAgain)
{
  if (DontShowAgain) return true;
  int tabs = 0;
  const std::vector<TViewForm*> forms = OpenViewForms();
  for (TViewForm* form : forms) tabs += form->GetTabCount();
  const int windows = static_cast<int>(forms.size());
  // One window gets the tab count alone. 2 windows with 5 tabs in total get the text with both
  // counts, while 2 windows with 2 tabs get the shorter one.
  const TVtResourceString& info = windows == 1  ? SWindowsConfirmCloseInfoOne
                                  : tabs > windows ? SWindowsConfirmCloseInfoTabs
                                                   : SWindowsConfirmCloseInfo;
  // The information texts pick their arguments by index, so one argument list serves all three.
  const std::unique_ptr<TDvCocoaAlert> alert = ConfirmCloseAlert(
      Owner, Format(VtLoadResString(SWindowsConfirmClose), {DvProductName()}),
      Format(VtLoadResString(info), {windows, DvProductName(), tabs}), VtLoadResString(SWindowsConfirmCloseCheck),
      VtLoadResString(SWindowsConfirmCloseButton), mrOK);
  if (alert->ShowAppModal() != mrOK) return false;
  DontShowAgain = alert->GetSuppressionButtonChecked();
  return true;
}
