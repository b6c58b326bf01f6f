// The home view's web resources panel: the maker's knowledge-base search,
// forums and screencasts links, the update server's message and the
// sticker, hidden and shown by the user (the choice is stored).
#include "ViewHome.h"

#include "ActnGeneral.h"
#include "ActnImages.h"
#include "DlgCheckForUpdates.h"
#include "DvImages.h"
#include "DvThemes.h"
#include "LclStdCtrls.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "ViewClock.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

constexpr TColor WebRed = 592285;        // red 157, green 9, blue 9
constexpr TColor WebTitleColor = 11328489;
constexpr TColor HomeMainColor = 0xF9F9F9;
constexpr int WebHeight = 100;

bool IsWebAddress(std::string_view URL)
{
  std::string lower(URL.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.starts_with("http://") || lower.starts_with("https://");
}

// Plain text that the label can never read as an anchor: a zero-width space
// after every "<".
std::string PlainMarkup(std::string_view Text)
{
  std::string out;
  for (const char c : Text) {
    out += c;
    if (c == '<') out += "\u200B";
  }
  return out;
}

}  // namespace

std::string HomeServerMessageMarkup(std::string_view Body)
{
  std::string out;
  for (const TUiLinkMarkupRun& run : UiParseLinkMarkup(Body)) {
    const bool link = run.Link && IsWebAddress(run.URL) && run.URL.find_first_of("\"'<>") == std::string::npos;
    if (link)
      out += "<a href=\"" + run.URL + "\">" + PlainMarkup(run.Text) + "</a>";
    else
      out += PlainMarkup(run.Text);
  }
  return out;
}

std::string HomeKnowledgeBaseURL(const std::string& Site, std::string_view Text)
{
  if (!IsWebAddress(Site)) return {};
  std::string base = Site;
  if (!base.ends_with('/')) base += '/';
  return base + "support.php?keyword=" + VtURLPercentEncode(Text) + "&version=DV5&platform=Linux";
}

void THomeView::WebBuild()
{
  auto title = [this](const std::string& Text, int Left) {
    auto* l = new TLabel(this);
    l->SetParent(WebPanel);
    l->SetShowAccelChar(false);
    l->SetCaption(Text);
    l->Font().SetStyle({fsBold});
    l->Font().SetColor(WebTitleColor);
    l->SetBounds(Left, 16, 161, 16);
    return l;
  };
  auto link = [this](int Left) {
    auto* l = new TUiLinkLabel(this);
    l->SetParent(WebPanel);
    l->SetWordWrap(true);
    l->SetFontColor(clWhite);
    l->SetLinkFontColor(clWhite);
    l->SetLinkFontStyle({fsUnderline});
    l->SetBounds(Left, 34, 161, 60);
    return l;
  };
  auto image = [this](TWinControl* Parent, TImageIndex Index, int Left, int Top, int Size) {
    auto* i = new TUiImage(this);
    i->SetParent(Parent);
    if (ImageManager) i->SetImages(ImageManager->MainImages);
    i->SetImageIndex(Index);
    i->SetBounds(Left, Top, Size, Size);
    i->SetCursor(crHandPoint);
    i->SetShowHint(true);
    return i;
  };

  WebPanel = new TUiPanel(this);
  WebPanel->SetName("WebPanel");
  WebPanel->SetParent(RightPanel);
  WebPanel->SetBevelOuter(bvNone);
  WebPanel->SetHeight(WebHeight);
  WebPanel->SetAlign(alBottom);
  WebPanel->SetParentBackground(false);
  WebPanel->OnResize = VtMethod<&THomeView::WebPanelResize>(this);
  WebShowPanel = new TUiPanel(this);
  WebShowPanel->SetName("WebShowPanel");
  WebShowPanel->SetParent(RightPanel);
  WebShowPanel->SetHeight(4);
  WebShowPanel->SetAlign(alBottom);
  WebShowPanel->SetParentBackground(false);

  KnowledgeBaseLbl = title(VtLoadResString(SHomeKnowledgeBase), 16);
  KnowledgeBaseEdit = new TEdit(this);
  KnowledgeBaseEdit->SetParent(WebPanel);
  KnowledgeBaseEdit->SetBounds(16, 38, 144, 22);
  KnowledgeBaseEdit->OnKeyDown = VtMethod<&THomeView::KnowledgeBaseEditKeyDown>(this);
  KnowledgeBaseSearchImage = image(WebPanel, imgFind, 168, 40, 16);
  KnowledgeBaseSearchImage->OnClick = VtMethod<&THomeView::KnowledgeBaseSearchClick>(this);
  ForumsLbl = title(VtLoadResString(SHomeForums), 217);
  ForumsLinkLbl = link(217);
  VideosLbl = title(VtLoadResString(SHomeVideos), 410);
  VideosLinkLbl = link(410);
  MsgLbl = title("", 603);
  MsgLinkLbl = link(603);
  StickerImage = image(WebPanel, 70, 630, 6, 98);
  StickerImage->SetStretch(true);
  StickerImage->SetProportional(true);
  StickerImage->OnClick = VtMethod<&THomeView::StickerClick>(this);
  WebHideImage = image(WebPanel, imgDelete, 732, 4, 16);
  WebHideImage->SetHint(VtLoadResString(SHomeWebHide));
  WebHideImage->OnClick = VtMethod<&THomeView::WebHideClick>(this);
  WebShowImage = image(RightPanel, imgFind, 0, 0, 16);
  WebShowImage->SetHint(VtLoadResString(SHomeWebShow));
  WebShowImage->SetAnchors({akRight, akBottom});
  WebShowImage->OnClick = VtMethod<&THomeView::WebShowClick>(this);
  WebShowImage->SetVisible(false);

  if (TCheckForUpdatesState* state = CheckForUpdatesState()) {
    state->OnPropChanged.Add(VtMethod<&THomeView::UpdateStatePropChanged>(this));
    FWebListening = true;
  }
  WebSiteInit(DvMakerWebAddress());
  WebMsgUpdate();
  UpdatePanelColors();
}

void THomeView::WebSiteInit(const std::string& Site)
{
  FWebSite = IsWebAddress(Site) ? Site : std::string();
  if (!FWebSite.empty() && !FWebSite.ends_with('/')) FWebSite += '/';
  const bool shown = !FWebSite.empty();
  // Without the maker's site there is nothing to search or visit.
  for (TControl* c : std::initializer_list<TControl*>{KnowledgeBaseLbl, KnowledgeBaseEdit, KnowledgeBaseSearchImage,
                                                      ForumsLbl, ForumsLinkLbl, VideosLbl, VideosLinkLbl})
    c->SetVisible(shown);
  if (shown) {
    ForumsLinkLbl->SetCaption(Format(VtLoadResString(SHomeForumsLink), {FWebSite + "forums"}));
    VideosLinkLbl->SetCaption(Format(VtLoadResString(SHomeVideosLink), {FWebSite + "videos_mac5"}));
    StickerImage->SetHint(FWebSite);
  }
  WebPanelResize(nullptr);
}

bool THomeView::WebShown() const { return WebPanel && WebPanel->Visible(); }

void THomeView::WebUpdate(bool Show)
{
  if (TUiAction* action = Actions() ? Actions()->FindAction("ShowWebAction") : nullptr) action->SetChecked(Show);
  if (THomeState* state = State(); state && state->ShowWeb() != Show) {
    state->SetShowWeb(Show);
    state->Save();
  }
  WebShowImage->SetVisible(!Show);
  if (!Show) WebShowImage->SetBounds(RightPanel->ClientWidth() - 20, RightPanel->ClientHeight() - 24, 16, 16);
  WebShowPanel->SetBevelOuter(Show ? bvRaised : bvNone);
  WebShowPanel->SetHint(Show ? std::string() : VtLoadResString(SHomeWebShow));
  WebShowPanel->SetShowHint(!Show);
  WebShowPanel->OnClick = Show ? TNotifyEvent() : VtMethod<&THomeView::WebShowClick>(this);
  WebPanel->SetVisible(Show);
  // The strip stays just above the panel.
  if (Show) WebShowPanel->SetTop(WebPanel->Top() - WebShowPanel->Height() - 1);
  UpdatePanelColors();
}

void THomeView::WebShowClick(void* /*Sender*/) { WebUpdate(true); }
void THomeView::WebHideClick(void* /*Sender*/) { WebUpdate(false); }

void THomeView::WebOpen(const std::string& URL)
{
  if (IsWebAddress(URL)) UiOpenLinkURL(URL);
}

void THomeView::KnowledgeBaseSearchClick(void* /*Sender*/)
{
  if (const std::string url = HomeKnowledgeBaseURL(FWebSite, KnowledgeBaseEdit->Text()); !url.empty()) WebOpen(url);
}

void THomeView::KnowledgeBaseEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  if (Key == VK_RETURN && Shift.Empty()) {
    Key = 0;
    KnowledgeBaseSearchClick(nullptr);
  }
}

void THomeView::StickerClick(void* /*Sender*/)
{
  if (!FWebSite.empty()) WebOpen(FWebSite);
}

void THomeView::UpdateStatePropChanged(void* /*Sender*/, std::int32_t Index)
{
  if (Index == TCheckForUpdatesState::ipMessage) WebMsgUpdate();
}

bool THomeView::WebMsgShown() const { return MsgLinkLbl && MsgLinkLbl->Visible(); }

void THomeView::WebMsgUpdate()
{
  TCheckForUpdatesState* state = CheckForUpdatesState();
  bool show = false;
  if (state && state->MsgDays() > 0) {
    const TDateTime today = DvViewToday();
    if (state->MsgTitle().empty() || state->MsgDate() < today) {
      state->SetMsgDays(0);
      state->SetMsgDaysDate(0);
      state->Save();
    } else if (state->MsgDaysDate() < today) {
      const std::int32_t days = state->MsgDays() - 1;
      state->SetMsgDays(days);
      state->SetMsgDaysDate(days > 0 ? today : 0);
      state->Save();
    }
    show = state->MsgDays() > 0;
  }
  MsgLbl->SetCaption(show ? state->MsgTitle() : std::string());
  MsgLinkLbl->SetCaption(show ? HomeServerMessageMarkup(state->MsgBody()) : std::string());
  MsgLbl->SetVisible(show);
  MsgLinkLbl->SetVisible(show);
  WebPanelResize(nullptr);
}

void THomeView::UpdatePanelColors()
{
  if (!WebPanel) return;
  const bool dark = DvIsAppDark();
  const TColor main = dark ? clBtnFace : HomeMainColor;
  const TColor web = dark ? clBtnFace : WebRed;
  WebPanel->SetColor(web);
  WebShowPanel->SetColor(WebPanel->Visible() ? main : web);
  const TColor text = dark ? clBtnText : clWhite;
  for (TUiLinkLabel* l : {ForumsLinkLbl, VideosLinkLbl, MsgLinkLbl}) {
    l->SetFontColor(text);
    l->SetLinkFontColor(dark ? clHotLight : clWhite);
  }
  for (TLabel* l : {KnowledgeBaseLbl, ForumsLbl, VideosLbl, MsgLbl}) l->Font().SetColor(dark ? clBtnText : WebTitleColor);
}

void THomeView::WebPanelResize(void* /*Sender*/)
{
  if (!WebPanel) return;
  const int width = WebPanel->ClientWidth();
  WebHideImage->SetLeft(std::max(0, width - 18));
  StickerImage->SetLeft(std::max(0, width - 120));
  // The sticker shows only clear of the rightmost shown section.
  const int rightmost = WebMsgShown() ? 780 : 587;
  StickerImage->SetVisible(!FWebSite.empty() && StickerImage->Left() >= rightmost + 16);
}

void THomeView::ShowWebExecute(void* /*Sender*/) { WebUpdate(!WebShown()); }

void THomeView::CMStyleChanged(TLMessage& Message)
{
  TDvView::CMStyleChanged(Message);
  UpdatePanelColors();
}
