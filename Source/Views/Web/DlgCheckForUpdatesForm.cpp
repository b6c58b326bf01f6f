#include "DlgCheckForUpdatesForm.h"

#include "DlgAbout.h"
#include "DlgCheckForUpdates.h"
#include "DlgDownloadUpdate.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "LclComCtrlsBars.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiWebBrowser.h"
#include "VtBeep.h"
#include "VtFileAPIShell.h"
#include "VtGraphics.h"
#include "VtMainThread.h"
#include "VtUtf8.h"

#include <string_view>
#include <utility>

namespace {

// The address after Prefix (any case) as an https one; false without it.
bool TakePrefix(const std::string& URL, std::string_view Prefix, std::string& Target)
{
  if (URL.size() < Prefix.size() || !VtAsciiSameText(std::string_view(URL).substr(0, Prefix.size()), Prefix)) return false;
  Target = "https://" + URL.substr(Prefix.size());
  return true;
}

bool HasScheme(const std::string& URL, std::string_view Scheme)
{
  return URL.size() > Scheme.size() && URL[Scheme.size()] == ':' &&
         VtAsciiSameText(std::string_view(URL).substr(0, Scheme.size()), Scheme);
}

}  // namespace

TUpdateLinkAction UpdateLinkAction(const std::string& URL, bool InlinePending, std::string& Target)
{
  Target.clear();
  if (TakePrefix(URL, "inline://", Target))
    return IsUpdateSiteURL(Target) ? TUpdateLinkAction::Inline : TUpdateLinkAction::Refused;
  if (TakePrefix(URL, "download://", Target) || TakePrefix(URL, "install://", Target))
    return IsUpdateSiteURL(Target) ? TUpdateLinkAction::Download : TUpdateLinkAction::Refused;
  if (IsUpdateSiteURL(URL) && (InlinePending || URL.find("checkupdates.php") != std::string::npos))
    return TUpdateLinkAction::Inside;
  if (URL == "about:blank") return TUpdateLinkAction::Inside;
  if (HasScheme(URL, "http") || HasScheme(URL, "https") || HasScheme(URL, "mailto")) return TUpdateLinkAction::Desktop;
  return TUpdateLinkAction::Refused;
}

TCheckForUpdatesDialog::TCheckForUpdatesDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("CheckForUpdatesDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(411);
    SetClientHeight(266);
    Constraints().SetMinWidth(185);
    Constraints().SetMinHeight(128);

    StatusBar = new TUiStatusBar(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    StatusBar->SetSimplePanel(true);

    ToDesktopPanel = new TUiPanel(this);
    ToDesktopPanel->SetName("ToDesktopPanel");
    ToDesktopPanel->SetParent(this);
    ToDesktopPanel->SetAlign(alBottom);
    ToDesktopPanel->SetBevelOuter(bvNone);
    ToDesktopPanel->SetHeight(33);
    ToDesktopPanel->OnPaint = VtMethod<&TCheckForUpdatesDialog::ToDesktopPanelPaint>(this);
    ToDesktopEdit = new TUiCheckBox(this);
    ToDesktopEdit->SetName("ToDesktopEdit");
    ToDesktopEdit->SetParent(ToDesktopPanel);
    ToDesktopEdit->SetBounds(12, 8, 300, 19);

    WebBrowser = new TUiWebBrowser(this);
    WebBrowser->SetName("WebBrowser");
    WebBrowser->SetParent(this);
    WebBrowser->SetAlign(alClient);
    WebBrowser->OnCanNavigate = VtMethod<&TCheckForUpdatesDialog::WebBrowserCanNavigate>(this);
    WebBrowser->OnNavigateError = VtMethod<&TCheckForUpdatesDialog::WebBrowserNavigateError>(this);
    WebBrowser->OnStatusTextChange = VtMethod<&TCheckForUpdatesDialog::WebBrowserStatusTextChange>(this);
  });
}

TCheckForUpdatesState* TCheckForUpdatesDialog::State() { return CheckForUpdatesState(); }

void TCheckForUpdatesDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SCheckForUpdatesCaption));
  ToDesktopEdit->SetCaption(VtLoadResString(SCheckForUpdatesToDesktop));
}

void TCheckForUpdatesDialog::DoShow()
{
  TDvDialog::DoShow();
  if (TCheckForUpdatesState* state = State()) {
    SilentCheckForUpdates(*state);
    ToDesktopEdit->SetChecked(state->ToDesktop());
  }
  PostCallback(std::function<void()>([this] { Navigate(); }));
}

void TCheckForUpdatesDialog::Navigate()
{
  // Without a site there is nothing to ask.
  const std::string url = GetCheckForUpdatesURL(DvUpdateSite(), UpdateQueryOfProgram(false));
  if (!url.empty()) WebBrowser->Init(url);
}

void TCheckForUpdatesDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  if (TCheckForUpdatesState* state = State()) {
    state->SetToDesktop(ToDesktopEdit->Checked());
    if (StateManager) state->Save();
  }
}

void TCheckForUpdatesDialog::WebBrowserCanNavigate(void* /*Sender*/, const std::string& URL, bool& Allow)
{
  std::string target;
  const TUpdateLinkAction action = UpdateLinkAction(URL, std::exchange(FInlinePending, false), target);
  Allow = action == TUpdateLinkAction::Inside;
  switch (action) {
    case TUpdateLinkAction::Inside:
      break;
    case TUpdateLinkAction::Inline:
      // The load it starts asks again, and is let in.
      FInlinePending = true;
      WebBrowser->Navigate(QString::fromStdString(target));
      break;
    case TUpdateLinkAction::Download:
      TDownloadUpdateDialog::ShowEx(target, ToDesktopEdit->Checked());
      SetModalResult(mrOK);
      break;
    case TUpdateLinkAction::Desktop:
      if (!VtLaunchURL(URL)) VtBeep();
      break;
    case TUpdateLinkAction::Refused:
      VtBeep();
      break;
  }
}

void TCheckForUpdatesDialog::WebBrowserNavigateError(void* /*Sender*/)
{
  if (FFailed) return;
  FFailed = true;
  SetModalResult(mrCancel);
  // Told once the dialog has gone.
  VtQueueOnMainThread([] {
    DvMessageDlgAsync(nullptr, VtLoadResString(SWarnConnect), mtWarning, TMsgDlgButtons{mbOK},
                      TVtModalResultProc([](TModalResult) {}));
  });
}

void TCheckForUpdatesDialog::WebBrowserStatusTextChange(void* /*Sender*/, const std::string& Text)
{
  StatusBar->SetSimpleText(Text);
}

void TCheckForUpdatesDialog::ToDesktopPanelPaint(void* /*Sender*/)
{
  TCanvas& canvas = ToDesktopPanel->Canvas();
  canvas.Pen().SetColor(clGrayEdge);
  canvas.MoveTo(0, 0);
  canvas.LineTo(ToDesktopPanel->ClientWidth(), 0);
}

namespace {

void ShowUpdatesDialog(TComponent* Owner, TVtModalDoneProc Done)
{
  if (DvUpdateSite().empty() || DvBringDlgToFront<TCheckForUpdatesDialog>()) {
    if (Done) Done(false);
    return;
  }
  auto* dialog = new TCheckForUpdatesDialog(Owner);
  dialog->Autorelease();
  dialog->ShowModalAsync(Done ? std::move(Done) : TVtModalDoneProc([](bool) {}));
}

}  // namespace

void CheckForUpdatesDialogInstall() { DvShowUpdatesDialog = ShowUpdatesDialog; }
