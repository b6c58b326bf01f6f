/*
 * Builds one fixed-size question dialog and runs it modally for two callers, one closing a
 * window's tabs and one quitting. Each caller returns at once if its DontShowAgain flag is already
 * set, otherwise fills in the texts and hands over to DvAskConfirmClose. The flag is the caller's
 * variable and changes only on acceptance.
 */
#include "DvConfirmClose.h"

#include "DvViews.h"
#include "LclButtons.h"
#include "LclExtCtrls.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

TDvConfirmCloseDialog::TDvConfirmCloseDialog(TComponent* AOwner, const std::string& AMessage,
                                             const std::string& AInformative, const std::string& ACheckBox,
                                             const std::string& AAcceptCaption, TModalResult AAccept)
    : TDvDialog(AOwner, 0)
{
  SetBorderStyle(bsDialog);
  SetCaption(DvProductName());
  SetClientWidth(420);
  SetClientHeight(150);
  MessageLabel = new TLabel(this);
  MessageLabel->SetParent(this);
  // The layout is in fixed pixels: 16 on the left plus 388 of width leaves 16 on the right of the
  // 420 wide client area.
  MessageLabel->SetBounds(16, 14, 388, 20);
  MessageLabel->Font().SetStyle({fsBold});
  MessageLabel->SetCaption(AMessage);
  InformativeLabel = new TLabel(this);
  InformativeLabel->SetParent(this);
  InformativeLabel->SetWordWrap(true);
  // This block ends at 76, four pixels above the check box at 80, so making it taller means moving
  // everything below it.
  InformativeLabel->SetBounds(16, 40, 388, 36);
  InformativeLabel->SetCaption(AInformative);
  DontShowAgainCheck = new TCheckBox(this);
  DontShowAgainCheck->SetParent(this);
  DontShowAgainCheck->SetBounds(16, 80, 388, 22);
  DontShowAgainCheck->SetCaption(ACheckBox);
  auto* cancel = new TButton(this);
  cancel->SetParent(this);
  cancel->SetBounds(220, 112, 90, 28);
  cancel->SetCaption(VtLoadResString(SConfirmCloseCancel));
  cancel->SetModalResult(mrCancel);
  // Escape presses this button, and Enter presses the default one below.
  cancel->SetCancel(true);
  auto* accept = new TButton(this);
  accept->SetParent(this);
  accept->SetBounds(316, 112, 90, 28);
  accept->SetCaption(AAcceptCaption);
  // DvAskConfirmClose recognises acceptance by this value alone, so AAccept must differ from
  // mrCancel.
  accept->SetModalResult(AAccept);
  accept->SetDefault(true);
}

TModalResult DvAskConfirmClose(TComponent* AOwner, const std::string& AMessage, const std::string& AInformative,
                               const std::string& ACheckBox, const std::string& AAcceptCaption, TModalResult AAccept,
                               bool& DontShowAgain)
{
  TDvConfirmCloseDialog dialog(AOwner, AMessage, AInformative, ACheckBox, AAcceptCaption, AAccept);
  const TModalResult result = dialog.ShowModal();
  // Every other way out becomes mrCancel before the check box is read, so ticking it and then
  // cancelling does not silence later questions.
  if (result != AAccept) return mrCancel;
  DontShowAgain = dialog.DontShowAgainCheck->Checked();
  return result;
}

int TTabsConfirmCloseDialog::ShowModalEx(TViewForm* Owner, bool& DontShowAgain)
{
  if (DontShowAgain) return mrYesToAll;
  return DvAskConfirmClose(Owner, VtLoadResString(STabsConfirmClose),
                           Format(VtLoadResString(STabsConfirmCloseInfo), {Owner ? Owner->GetTabCount() : 0}),
                           VtLoadResString(STabsConfirmCloseCheck), VtLoadResString(STabsConfirmCloseButton),
                           mrYesToAll, DontShowAgain);
}

bool TWindowsConfirmCloseDialog::ShowModalEx(TComponent* /*Owner*/, bool& DontShowAgain)
{
  if (DontShowAgain) return true;
  // The tabs are summed over all open windows: two windows with 3 and 2 tabs are reported as 2
  // windows with 5 tabs.
  int tabs = 0;
  const std::vector<TViewForm*> forms = OpenViewForms();
  for (TViewForm* form : forms) tabs += form->GetTabCount();
  return DvAskConfirmClose(nullptr, Format(VtLoadResString(SWindowsConfirmClose), {DvProductName()}),
                           Format(VtLoadResString(SWindowsConfirmCloseInfo),
                                  {static_cast<int>(forms.size()), tabs}),
                           VtLoadResString(SWindowsConfirmCloseCheck), VtLoadResString(SWindowsConfirmCloseButton),
                           mrOK, DontShowAgain) == mrOK;
}
