/*
 * Builds the frame's controls in code and ties them to one web browser control. Init picks what to
 * show, keeps it in FURL and hands it to the control; the control's events come back to set the
 * buttons and the status label. Both ways to refresh meet in RefreshBtnClick, which lets the owner
 * act before anything reloads. Temporary files are removed through DeleteOwnFile alone, which asks
 * WebBrowserFrameOwnsFile at the moment of deletion.
 */
#include "FrameWebBrowser.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiWebBrowser.h"
#include "VtFileAPI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace {

void DeleteOwnFile(const std::string& Path)
{
  if (!Path.empty() && WebBrowserFrameOwnsFile(Path)) ::unlink(Path.c_str());
}

}  // namespace

// Works on the text of the path first, then on the file itself. With the folder "/tmp/p/",
// "/tmp/p/a.html" leaves "a.html" and passes, while "/tmp/p/../x" leaves "../x" and fails on its
// slash.
bool WebBrowserFrameOwnsFile(const std::string& Path)
{
  std::string folder;
  try {
    folder = VtGetPrivateTempPath();
  } catch (...) {
    // Without a known folder nothing counts as owned. The destructor gets here too, and an
    // exception leaving it would end the program.
    return false;
  }
  if (Path.size() <= folder.size() || Path.compare(0, folder.size(), folder) != 0) return false;
  const std::string_view name = std::string_view(Path).substr(folder.size());
  if (name.find('/') != std::string_view::npos || name == "." || name == "..") return false;
  struct stat info{};
  // lstat looks at the name itself, so a symbolic link is refused even when it leads to a regular
  // file.
  return ::lstat(Path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TWebBrowserFrame::TWebBrowserFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  {
    SetName("WebBrowserFrame");
    SetBounds(0, 0, 400, 300);

    BottomPanel = new TUiPanel(this);
    BottomPanel->SetName("BottomPanel");
    BottomPanel->SetParent(this);
    BottomPanel->SetAlign(alBottom);
    BottomPanel->SetBevelOuter(bvNone);
    BottomPanel->SetHeight(24);

    const auto button = [this](const char* AName, const char* AHint, int ALeft, TNotifyEvent AClick) {
      auto* b = new TUiSpeedButton(this);
      b->SetName(AName);
      b->SetParent(BottomPanel);
      b->SetBounds(ALeft, 0, 24, 24);
      b->SetHint(AHint);
      b->SetShowHint(true);
      b->SetFlat(true);
      b->OnClick = AClick;
      return b;
    };
    BackBtn = button("BackBtn", "Back", 0, VtMethod<&TWebBrowserFrame::BackBtnClick>(this));
    ForwardBtn = button("ForwardBtn", "Forward", 24, VtMethod<&TWebBrowserFrame::ForwardBtnClick>(this));
    RefreshBtn = button("RefreshBtn", "Refresh", 48, VtMethod<&TWebBrowserFrame::RefreshBtnClick>(this));
    // The main images when the program's image sets are loaded.
    const std::pair<TUiSpeedButton*, int> images[] = {
        {BackBtn, imgWebBrowserBack}, {ForwardBtn, imgWebBrowserForward}, {RefreshBtn, imgWebBrowserRefresh}};
    // Without images a button shows the first letter of its hint: B, F or R.
    for (const auto& [b, index] : images) {
      if (ImageManager && ImageManager->MainImages) {
        b->SetImages(ImageManager->MainImages);
        b->SetImageIndex(index);
      } else {
        b->SetCaption(b->Hint().substr(0, 1));
      }
    }
    // There is no history yet; WebBrowserHistoryChange enables these two later.
    BackBtn->SetEnabled(false);
    ForwardBtn->SetEnabled(false);

    StatusLbl = new TUiLabel(this);
    StatusLbl->SetName("StatusLbl");
    StatusLbl->SetParent(BottomPanel);
    StatusLbl->SetAutoSize(false);
    StatusLbl->SetBounds(80, 4, 316, 16);
    StatusLbl->SetAnchors({akLeft, akTop, akRight});
    StatusLbl->SetEllipsisPosition(epEndEllipsis);
    StatusLbl->SetShowAccelChar(false);

    WebBrowser = new TUiWebBrowser(this);
    WebBrowser->SetName("WebBrowser");
    WebBrowser->SetParent(this);
    WebBrowser->SetAlign(alClient);
    WebBrowser->OnHistoryChange = VtMethod<&TWebBrowserFrame::WebBrowserHistoryChange>(this);
    WebBrowser->OnStatusTextChange = VtMethod<&TWebBrowserFrame::WebBrowserStatusTextChange>(this);
    WebBrowser->OnRefresh = VtMethod<&TWebBrowserFrame::WebBrowserRefresh>(this);
  }
}

TWebBrowserFrame::~TWebBrowserFrame() { DeleteOwnFile(FTempFile); }

void TWebBrowserFrame::ClearEvents()
{
  TUiFrame::ClearEvents();
  OnRefresh = {};
}

void TWebBrowserFrame::Init(const std::string& AAddress, const std::string& ATempFile, bool APlainContent)
{
  // The same name again means the page was rewritten in place, so the file must survive. An empty
  // name also lets the old file go.
  if (ATempFile != FTempFile) {
    DeleteOwnFile(FTempFile);
    FTempFile = ATempFile;
  }
  FURL = FTempFile.empty() ? AAddress : FTempFile;
  struct stat info{};
  // For a web address stat normally fails, so the address stays as it is.
  if (FURL.empty() || (::stat(FURL.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0))
    FURL = "about:blank";
  WebBrowser->Init(FURL, APlainContent);
}

void TWebBrowserFrame::BackBtnClick(void* /*Sender*/) { WebBrowser->GoBack(); }

void TWebBrowserFrame::ForwardBtnClick(void* /*Sender*/) { WebBrowser->GoForward(); }

void TWebBrowserFrame::RefreshBtnClick(void* /*Sender*/)
{
  // A copy, since the handler may call Init and change FURL. If it does, Init has already loaded
  // the new page and no reload follows.
  const std::string url = FURL;
  if (OnRefresh) OnRefresh(this);
  if (FURL == url) WebBrowser->Refresh();
}

void TWebBrowserFrame::WebBrowserHistoryChange(void* /*Sender*/)
{
  BackBtn->SetEnabled(WebBrowser->CanGoBack());
  ForwardBtn->SetEnabled(WebBrowser->CanGoForward());
}

void TWebBrowserFrame::WebBrowserStatusTextChange(void* /*Sender*/, const std::string& AText)
{
  // Plain text: no "&" is an accelerator mark.
  StatusLbl->TLabel::SetCaption(AText);
}

// Goes through the button so that a refresh begun in the control also reaches the owner's
// OnRefresh.
void TWebBrowserFrame::WebBrowserRefresh(void* /*Sender*/) { RefreshBtn->Click(); }
