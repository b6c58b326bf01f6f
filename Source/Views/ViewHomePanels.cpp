// The home view's panels: the manage panel (the settings pages of the
// selected entry, saved in place) and the web resources panel (the maker's
// knowledge-base search, forums and screencasts links, the update server's
// message and the sticker, hidden and shown by the user; the choice is
// stored).
#include "ViewHome.h"

#include "ActnGeneral.h"
#include "ActnImages.h"
#include "DlgCheckForUpdates.h"
#include "DlgSession.h"
#include "DlgSessionSaveAs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "DvSessionManager.h"
#include "DvThemes.h"
#include "FrameFormattedSpec.h"
#include "LclComCtrls.h"
#include "LclStdCtrls.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiSpecCtrls.h"
#include "UiTreeView.h"
#include "UiUtils.h"
#include "ViewSession.h"
#include "VtScopeGuard.h"
#include "VtXML.h"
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
#include <vector>

namespace {

constexpr TColor WebRed = 592285;        // red 157, green 9, blue 9
// TColor keeps blue in the high byte and red in the low one, so 11328489 splits into blue 172,
// green 219 and red 233. UpdatePanelColors uses it for the headings in the light theme and falls
// back to clBtnText in the dark one.
constexpr TColor WebTitleColor = 11328489;
constexpr TColor HomeMainColor = 0xF9F9F9;
constexpr int WebHeight = 100;

// Judges a URL by its scheme alone. Only the first eight characters are lowered, just enough to
// hold the longer of the two prefixes, so an upper-case scheme passes while an empty or shorter
// text fails without an exception. Nothing after the scheme is looked at.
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
    // Going byte by byte is fine for UTF-8, since the byte for "<" does not occur inside a
    // multi-byte character. The text "a<b" comes back as "a<", the zero-width space, then "b",
    // which looks the same on screen.
    if (c == '<') out += "\u200B";
  }
  return out;
}

}  // namespace

// Takes the message apart into runs and writes it anew, so that the only anchors in the result are
// those built here. A run whose target is not accepted keeps its text but loses the link; text of
// either kind goes through PlainMarkup.
std::string HomeServerMessageMarkup(std::string_view Body)
{
  std::string out;
  for (const TUiLinkMarkupRun& run : UiParseLinkMarkup(Body)) {
    // A quote or angle bracket in the URL would end the href attribute or the tag early and let
    // the rest be read as markup, so such a run becomes plain text.
    const bool link = run.Link && IsWebAddress(run.URL) && run.URL.find_first_of("\"'<>") == std::string::npos;
    if (link)
      out += "<a href=\"" + run.URL + "\">" + PlainMarkup(run.Text) + "</a>";
    else
      out += PlainMarkup(run.Text);
  }
  return out;
}

// Returns an empty string when Site is not a web address, which KnowledgeBaseSearchClick takes as
// "do nothing". A missing final slash is added before the page name, and the user's text is
// percent-encoded so that a character such as "&" stays inside the keyword.
std::string HomeKnowledgeBaseURL(const std::string& Site, std::string_view Text)
{
  if (!IsWebAddress(Site)) return {};
  std::string base = Site;
  if (!base.ends_with('/')) base += '/';
  return base + "support.php?keyword=" + VtURLPercentEncode(Text) + "&version=DV5&platform=Linux";
}

// Creates the controls once, at fixed columns: sections start at 16, 217, 410 and 603, and the
// labels are 161 wide. WebPanelPaint and WebPanelResize use positions worked out from these
// numbers, so a moved column has to be moved there too. The last three calls fill in the site, the
// message and the colours, and need all controls to exist.
void THomeView::WebBuild()
{
  auto title = [this](const std::string& Text, int Left) {
    auto* l = new TLabel(this);
    l->SetParent(WebPanel);
    // Without this an "&" in a caption would be taken as an accelerator mark; the MsgLbl title
    // comes from the update server and may hold one.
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
  WebPanel->OnPaint = VtMethod<&THomeView::WebPanelPaint>(this);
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
  // The parent is RightPanel rather than WebPanel, because this image has to stay visible while
  // WebPanel is hidden. WebUpdate sets its real position when it shows it.
  WebShowImage = image(RightPanel, imgFind, 0, 0, 16);
  WebShowImage->SetHint(VtLoadResString(SHomeWebShow));
  WebShowImage->SetAnchors({akRight, akBottom});
  WebShowImage->OnClick = VtMethod<&THomeView::WebShowClick>(this);
  WebShowImage->SetVisible(false);

  if (TCheckForUpdatesState* state = CheckForUpdatesState()) {
    state->OnPropChanged.Add(VtMethod<&THomeView::UpdateStatePropChanged>(this));
    // Remembers that the handler was added, as the state object may be null and then there is no
    // subscription to undo.
    FWebListening = true;
  }
  WebSiteInit(DvMakerWebAddress());
  WebMsgUpdate();
  UpdatePanelColors();
}

// Keeps FWebSite either empty or a web address ending in "/", a form the other methods rely on
// when they append a page name or test for empty. The final WebPanelResize is needed because the
// sticker's visibility depends on FWebSite.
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

// Also false before WebBuild has made the panel, so it can be asked early.
bool THomeView::WebShown() const { return WebPanel && WebPanel->Visible(); }

// The one place that changes the panel's visibility; it brings the action's tick, the stored
// choice, the strip and the show image into line with Show. The state is saved only when the value
// differs, so calling this at start with the stored value writes nothing.
void THomeView::WebUpdate(bool Show)
{
  if (TUiAction* action = Actions() ? Actions()->FindAction("ShowWebAction") : nullptr) action->SetChecked(Show);
  if (THomeState* state = State(); state && state->ShowWeb() != Show) {
    state->SetShowWeb(Show);
    state->Save();
  }
  WebShowImage->SetVisible(!Show);
  // The image is 16 square, so these offsets leave 4 pixels to its right and 8 below. In a client
  // area of 300 by 400 it lands at 280, 376.
  if (!Show) WebShowImage->SetBounds(RightPanel->ClientWidth() - 20, RightPanel->ClientHeight() - 24, 16, 16);
  WebShowPanel->SetBevelOuter(Show ? bvRaised : bvNone);
  WebShowPanel->SetHint(Show ? std::string() : VtLoadResString(SHomeWebShow));
  WebShowPanel->SetShowHint(!Show);
  // The strip reacts to a click only while the panel is hidden; an empty event takes the handler
  // off again.
  WebShowPanel->OnClick = Show ? TNotifyEvent() : VtMethod<&THomeView::WebShowClick>(this);
  WebPanel->SetVisible(Show);
  // The strip stays just above the panel.
  if (Show) WebShowPanel->SetTop(WebPanel->Top() - WebShowPanel->Height() - 1);
  // Has to follow SetVisible, since the strip's colour is chosen from the panel's visibility.
  UpdatePanelColors();
}

void THomeView::WebShowClick(void* /*Sender*/) { WebUpdate(true); }
void THomeView::WebHideClick(void* /*Sender*/) { WebUpdate(false); }

void THomeView::WebOpen(const std::string& URL)
{
  // The last check before a link leaves the program: a target without a web scheme is silently
  // dropped.
  if (IsWebAddress(URL)) UiOpenLinkURL(URL);
}

void THomeView::KnowledgeBaseSearchClick(void* /*Sender*/)
{
  if (const std::string url = HomeKnowledgeBaseURL(FWebSite, KnowledgeBaseEdit->Text()); !url.empty()) WebOpen(url);
}

void THomeView::KnowledgeBaseEditKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  if (Key == VK_RETURN && Shift.Empty()) {
    // Clearing the key marks Enter as handled, so the form does not act on it as well. Enter
    // together with a modifier is left alone.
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

// Counts the message's remaining days down, at most one step a day, and shows it while any are
// left. With MsgDays 3 and MsgDaysDate yesterday, the first call today stores 2 and today's date;
// later calls today find the date current and change nothing. At 1 the step gives 0, the date is
// cleared and the message goes away.
void THomeView::WebMsgUpdate()
{
  TCheckForUpdatesState* state = CheckForUpdatesState();
  bool show = false;
  if (state && state->MsgDays() > 0) {
    const TDateTime today = DvViewToday();
    // A message without a title, or whose own date has passed, is dropped at once whatever days it
    // has left. A message dated today still counts as valid.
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
  // Reading state here is sound because show can be true only when state is not null.
  MsgLbl->SetCaption(show ? state->MsgTitle() : std::string());
  MsgLinkLbl->SetCaption(show ? HomeServerMessageMarkup(state->MsgBody()) : std::string());
  MsgLbl->SetVisible(show);
  MsgLinkLbl->SetVisible(show);
  // The message takes up the fourth section, which moves the limit for the sticker.
  WebPanelResize(nullptr);
}

// Sets the colours that depend on the theme. The guard lets CMStyleChanged call it before WebBuild
// has run; after that the labels are taken to exist. While the panel is hidden its strip takes the
// panel's colour, so the place to click stands out.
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
  // The sticker is 98 wide, so it ends 22 pixels from the right edge and leaves the hide image,
  // which starts at 18, free.
  StickerImage->SetLeft(std::max(0, width - 120));
  // The sticker shows only clear of the rightmost shown section.
  const int rightmost = WebMsgShown() ? 780 : 587;
  StickerImage->SetVisible(!FWebSite.empty() && StickerImage->Left() >= rightmost + 16);
}

void THomeView::WebPanelPaint(void* /*Sender*/)
{
  if (UiIsHighContrastTheme()) return;
  const bool dark = DvIsAppDark();
  const int width = WebPanel->ClientWidth();
  const int height = WebPanel->ClientHeight();
  TCanvas& canvas = WebPanel->Canvas();
  TDvImages::PaintTreadMarkPanel(canvas, width, height, dark ? 0x40FFFFFFU : 0U, 0x66FFFFFFU, dark);
  // The section bars, in the panel's own red only.
  if (WebPanel->Color() != WebRed || FWebSite.empty()) return;
  // Each bar stands 16 pixels before the next section: 217 - 16 = 201, 410 - 16 = 394, 603 - 16 =
  // 587. The one at 780 closes the message section. The values must rise, as the loop stops at the
  // first bar that no longer fits.
  std::vector<int> bars{201, 394, 587};
  if (WebMsgShown()) bars.push_back(780);
  for (const int x : bars) {
    if (x + 1 >= width) break;
    // Two lines side by side make a groove: the left one is dark (red 100, green 4, blue 5), the
    // right one lighter (red 179, green 17, blue 15).
    canvas.Pen().SetColor(328804);
    canvas.MoveTo(x, 0);
    canvas.LineTo(x, height);
    canvas.Pen().SetColor(987571);
    canvas.MoveTo(x + 1, 0);
    canvas.LineTo(x + 1, height);
  }
}

void THomeView::ShowWebExecute(void* /*Sender*/) { WebUpdate(!WebShown()); }

void THomeView::CMStyleChanged(TLMessage& Message)
{
  TDvView::CMStyleChanged(Message);
  UpdatePanelColors();
}

// ---------------------------------------------------------------------------
// The manage panel: the settings pages of the selected entry over a working
// copy of its session (registered with the store while held, so it hears of
// renames and deletions); edits are applied to that copy and saved through
// the store only by Save, Save As or the close question.

namespace {

constexpr int ManageMaxWidth = 520;

// The kinds whose tree node carries a stored session element as its Data. A sesDefault node
// carries a session class there instead, so it must stay out of this set.
const THomeSessionNodeKinds ManageSessionKinds{sesAutoSavedNamed, sesNamed, sesSharedNamed};

// An unchecked cast: call it only for nodes of a kind in ManageSessionKinds.
TVtXMLElement* StoredNodeOf(const TUiTreeNode* Node)
{
  return Node ? static_cast<TVtXMLElement*>(Node->Data()) : nullptr;
}

}  // namespace

const TVtXMLElement* THomeView::AutoSavedNode() const
{
  return static_cast<const TVtXMLElement*>(FAutoSavedNode.get());
}

// Makes the controls with rough bounds; ManagePanelResize places them later. The panel starts
// hidden and ManageUpdate shows it. FSessionFrames comes last because it puts its pages into
// ManagePageControl, and ManageInit needs it in place.
void THomeView::ManageBuild()
{
  auto image = [this](TImageIndex Index, const std::string& Hint, TNotifyEvent Click) {
    auto* i = new TUiImage(this);
    i->SetParent(ManagePanel);
    if (ImageManager) i->SetImages(ImageManager->MainImages);
    i->SetImageIndex(Index);
    i->SetBounds(0, 4, 16, 16);
    i->SetHint(Hint);
    i->SetShowHint(true);
    i->OnClick = Click;
    return i;
  };
  auto button = [this](const std::string& Caption, int Width, TNotifyEvent Click) {
    auto* b = new TUiButton(this);
    b->SetParent(ManagePanel);
    b->SetCaption(Caption);
    b->SetBounds(8, 0, Width, 25);
    b->OnClick = Click;
    return b;
  };
  ManagePanel = new TUiPanel(this);
  ManagePanel->SetName("ManagePanel");
  ManagePanel->SetParent(RightPanel);
  ManagePanel->SetBevelOuter(bvNone);
  ManagePanel->SetVisible(false);
  ManagePanel->OnResize = VtMethod<&THomeView::ManagePanelResize>(this);
  ManagePanel->OnPaint = VtMethod<&THomeView::ManagePanelPaint>(this);
  ManageCaptionLbl = new TLabel(this);
  ManageCaptionLbl->SetParent(ManagePanel);
  ManageCaptionLbl->SetShowAccelChar(false);
  ManageCaptionLbl->SetCaption(VtLoadResString(SHomeManageCaption));
  ManageCaptionLbl->SetAutoSize(true);
  ManageImage = new TUiImage(this);
  ManageImage->SetParent(ManagePanel);
  if (ImageManager) ManageImage->SetImages(ImageManager->MainImages);
  ManageImage->SetBounds(8, 6, 16, 16);
  ManageLbl = new TLabel(this);
  ManageLbl->SetParent(ManagePanel);
  ManageLbl->SetShowAccelChar(false);
  ManageLbl->SetBounds(28, 4, 300, 18);
  ManageLbl->Font().SetStyle({fsBold});
  ManagePinImage = image(31, VtLoadResString(SHomeManagePin), VtMethod<&THomeView::ManagePinClick>(this));
  ManageMaximizeImage =
      image(20, VtLoadResString(SHomeManageMaximize), VtMethod<&THomeView::ManageMaximizeClick>(this));
  ManageHideImage = image(imgDelete, VtLoadResString(SHomeManageHide), VtMethod<&THomeView::ManageHideClick>(this));
  ManageHideImage->SetVisible(false);
  ManagePageControl = new TUiPageControl(this);
  ManagePageControl->SetName("ManagePageControl");
  ManagePageControl->SetParent(ManagePanel);
  ManagePageControl->SetBounds(8, 28, 400, 300);
  ManageOpenBtn = button(VtLoadResString(SHomeOpen), 80, VtMethod<&THomeView::ManageOpenClick>(this));
  ManageDefaultBtn =
      button(VtLoadResString(SHomeFactoryDefaults), 120, VtMethod<&THomeView::ManageDefaultClick>(this));
  ManageLockBtn = button(VtLoadResString(SHomeLock), 80, VtMethod<&THomeView::ManageLockClick>(this));
  ManageSaveBtn = button(VtLoadResString(SHomeSave), 80, VtMethod<&THomeView::ManageSaveClick>(this));
  ManageSaveAsBtn = button(VtLoadResString(SHomeSaveAs), 90, VtMethod<&THomeView::ManageSaveAsClick>(this));
  ManageCancelBtn = button(VtLoadResString(SHomeCancel), 80, VtMethod<&THomeView::ManageCancelClick>(this));
  FSessionFrames = std::make_unique<TSessionFrameList>(ManagePageControl);
  FSessionFrames->OnSomethingChanged = VtMethod<&THomeView::ManageSomethingChanged>(this);
}

bool THomeView::ManagePinned() const
{
  if (TUiAction* action = Actions() ? Actions()->FindAction("ShowManageAction") : nullptr) return action->Checked();
  return State() && State()->Bools(THomeState::ipShowManage);
}

// Same order as ManagePinned, but with neither action nor state the answer is true.
bool THomeView::ManageMaximized() const
{
  if (TUiAction* action = Actions() ? Actions()->FindAction("MaximizeManageAction") : nullptr)
    return action->Checked();
  return !State() || State()->Bools(THomeState::ipMaximizeManage);
}

// The order matters: the clone in FAutoSavedNode marks an auto-saved entry and is asked first.
// Without a session the result is sesNamed, so callers test FManagedSession themselves.
THomeSessionNodeKind THomeView::ManageNodeKind() const
{
  if (FAutoSavedNode) return sesAutoSavedNamed;
  if (FManagedSession && FManagedSession->IsDefault()) return sesDefault;
  if (FManagedSession && FManagedSession->IsShared()) return sesSharedNamed;
  return sesNamed;
}

// Goes from user to used: the pages let go of the session first, then the store forgets it, and
// only then is it destroyed. Any other order would leave a pointer to a dead session behind.
void THomeView::ManageDrop()
{
  if (FSessionFrames) {
    FSessionFrames->Clear();
    FSessionFrames->Session = nullptr;
  }
  if (FManagedSession && SessionManagerAssigned()) SessionManager().InstanceRemove(FManagedSession.get());
  FManagedSession.reset();
}

// Filling the pages can raise their change event, and FManageLoading makes ManageSomethingChanged
// ignore it. The former value is put back on exit, also after an exception, so nested calls work.
void THomeView::ManagePagesInit()
{
  const bool loading = FManageLoading;
  FManageLoading = true;
  auto restore = VtOnScopeExit([this, loading] { FManageLoading = loading; });
  FSessionFrames->Init();
}

// Loads the panel from the tree's selection, or from Session when one is given; the pointer is
// owned from the first line on. Exactly one selected node is needed, otherwise the kind is
// sesUnsupported and the panel ends up without a session.
void THomeView::ManageInit(TSession* Session)
{
  std::unique_ptr<TSession> given(Session);
  FManagedNode = nullptr;
  FManagedClass = nullptr;
  const TUiTreeNodeDynArray sel = SessionsTreeView->GetSelNodes();
  const THomeSessionNodeKind kind =
      sel.size() == 1 && SessionManagerAssigned() ? SessionsNodeKindOf(sel[0]) : sesUnsupported;
  TVtXMLElement* stored = nullptr;
  TSessionClass cls = nullptr;
  if (ManageSessionKinds.Contains(kind)) {
    stored = StoredNodeOf(sel[0]);
    cls = SessionManager().GetSessionClass(stored);
  } else if (kind == sesDefault)
    cls = static_cast<TSessionClass>(sel[0]->Data());
  FManagedNode = stored;
  FManagedClass = cls;
  // A session of no tree node (a new one) leaves no entry marked.
  SessionsTreeView->SetHideSelection(given != nullptr);
  // When the class stays the same the session and its pages are reused and only reopened on the
  // new entry. Otherwise both are rebuilt between BeginUpdate and EndUpdate, which share this flag
  // and so stay paired.
  const bool keep = FManagedSession && FManagedSession->SessionClass() == cls && !given;
  if (!keep) {
    ManagePageControl->BeginUpdate();
    ManageDrop();
  }
  // Noted before the move below empties given. A session handed in is shown as it is and not
  // opened from a node.
  const bool explicitSession = given != nullptr;
  if (!FManagedSession && (cls || given)) {
    FManagedSession = given ? std::move(given) : cls->CreateSession();
    if (SessionManagerAssigned()) SessionManager().InstanceAdd(FManagedSession.get());
    FSessionFrames->Session = FManagedSession.get();
    FSessionFrames->SessionChanged();
  }
  FAutoSavedNode.reset();
  if (FManagedSession) {
    if (!explicitSession) {
      if (kind == sesAutoSavedNamed) {
        // A copy of its own, so AutoSavedNode does not depend on how long the stored element
        // lives.
        FAutoSavedNode = stored->Clone();
        FManagedSession->Open(stored);
      } else if (kind == sesDefault)
        FManagedSession->OpenDefault(false);
      else if (stored)
        FManagedSession->Open(stored);
    }
    ManagePagesInit();
  }
  if (!keep) ManagePageControl->EndUpdate();
  // The second session with the defaults is kept only while a default entry of the same class is
  // selected. ManageDefaultClick gives it to the pages and does nothing when it is absent.
  if (kind != sesDefault || (FDefaultsSession && FDefaultsSession->SessionClass() != cls)) FDefaultsSession.reset();
  if (kind == sesDefault && !FDefaultsSession && cls) {
    FDefaultsSession = cls->CreateSession();
    FDefaultsSession->OpenDefault(true);
  }
}

// Show is the lasting choice, put into the action and the stored state; Temporary shows the panel
// for now and is not stored. The panel and SpecPanel take turns: one is visible exactly when the
// other is not.
void THomeView::ManageUpdate(bool Show, bool Temporary)
{
  if (TUiAction* action = Actions() ? Actions()->FindAction("ShowManageAction") : nullptr) action->SetChecked(Show);
  FManageTemporary = Temporary;
  if (THomeState* state = State(); state && state->Bools(THomeState::ipShowManage) != Show) {
    state->SetBools(THomeState::ipShowManage, Show);
    state->Save();
  }
  const bool visible = Show || Temporary;
  if (visible != ManagePanel->Visible()) {
    ManagePanel->SetVisible(visible);
    SpecPanel->SetVisible(!visible);
    RightPanelResize(nullptr);
  }
  // The hide image belongs to an unpinned panel only. Equal values here mean it is wrong for the
  // new mode, and the title row must be laid out again.
  if (ManageHideImage->Visible() == Show) {
    ManageHideImage->SetVisible(!Show);
    ManagePanelResize(nullptr);
  }
  EnableControls();
}

void THomeView::ManageHide()
{
  ManageUpdate(ManagePinned(), false);
  ActivateControl(SessionsTreeView);
}

// Ends an edit. Reinit loads the selected entry again and so throws away what the pages hold; Hide
// takes the panel away unless it is pinned.
void THomeView::ManageClose(bool Reinit, bool Hide)
{
  FManageModified = false;
  if (Reinit) ManageInit(nullptr);
  if (Hide) ManageHide();
  else EnableControls();
}

void THomeView::ManageSomethingChanged(void* /*Sender*/)
{
  if (FManageLoading) return;
  FManageModified = true;
  ManageUpdate(ManagePinned(), true);
}

void THomeView::SessionsEditClick(void* /*Sender*/) { ManageUpdate(ManagePinned(), true); }
// Temporary is true, so unpinning leaves the panel open; ShowManageExecute passes false and makes
// it disappear.
void THomeView::ManagePinClick(void* /*Sender*/) { ManageUpdate(!ManagePinned(), true); }
void THomeView::ManageHideClick(void* /*Sender*/) { ManageClose(FManageModified, true); }
void THomeView::ManageCancelClick(void* /*Sender*/) { ManageClose(true, false); }
void THomeView::ShowManageExecute(void* /*Sender*/) { ManageUpdate(!ManagePinned(), false); }

void THomeView::ManageMaximizeClick(void* /*Sender*/)
{
  if (TUiAction* action = Actions() ? Actions()->FindAction("MaximizeManageAction") : nullptr) action->Execute();
}

void THomeView::MaximizeManageExecute(void* /*Sender*/)
{
  if (THomeState* state = State()) {
    state->SetBools(THomeState::ipMaximizeManage, ManageMaximized());
    state->Save();
  }
  RightPanelResize(nullptr);
  EnableControls();
}

void THomeView::ManageDefaultClick(void* /*Sender*/)
{
  if (FDefaultsSession && FManagedSession) FSessionFrames->Edit(*FDefaultsSession);
}

void THomeView::ManageSaveClick(void* /*Sender*/)
{
  if (!FManagedSession) return;
  if (!FManagedSession->Locked()) {
    ManageSave(nullptr, "");
    return;
  }
  DvMessageDlgAsync(this, VtLoadResString(SSessionConfirmSaveLocked), mtConfirmation, {mbYes, mbNo, mbCancel},
                    TVtModalResultProc([this, alive = FHomeAlive](TModalResult Result) {
                      // The answer may come after the view is gone, so the shared flag is read
                      // before any member is touched. Cancel falls through and leaves the edits as
                      // they are.
                      if (!*alive) return;
                      if (Result == mrYes) ManageSave(nullptr, "");
                      else if (Result == mrNo) ManageClose(true, true);
                    }));
}

void THomeView::ManageSaveAsClick(void* /*Sender*/)
{
  if (!FManagedSession) return;
  // The kind may change only while no edit waits.
  TSessionSaveAsDialog::ShowModalAsyncEx(
      this, *FManagedSession, !FManageModified,
      [this, alive = FHomeAlive](bool Ok, const std::string& LongName, TSessionClass Class) {
        if (Ok && *alive && FManagedSession) ManageSave(Class, LongName);
      });
}

// Saves the managed session, first turning it into NewClass when that is set and differs. Unsaved
// edits are confirmed and applied to the session beforehand; without edits the save runs at once.
// The lambda holds its arguments by value because the confirmation may answer after this method
// has returned.
void THomeView::ManageSave(TSessionClass NewClass, const std::string& NewName)
{
  if (!FManagedSession) return;
  auto save = [this, NewClass, NewName] {
    TSession* session = FManagedSession.get();
    std::unique_ptr<TSession> converted;
    if (NewClass && NewClass != session->SessionClass()) {
      converted = NewClass->CreateSession();
      converted->New(nullptr);
      converted->Assign(*session);
      session = converted.get();
    }
    // Asked before Save, which can give the session a name. A session that was unnamed or
    // converted needs the reload at the end, as the panel would otherwise keep the object it had
    // before.
    const bool wasUnnamed = session->GetUnnamed();
    {
      // The store's notice of this save is the view's own.
      FManagerChanging = true;
      auto clear = VtOnScopeExit([this] { FManagerChanging = false; });
      session->Save(NewName);
    }
    FManageModified = false;
    // The tree is rebuilt with the saved session selected before ManageClose, because ManageInit
    // reads the selection.
    SessionsInit(session->SessionClass(), session->GetNode(), true);
    ManageClose(wasUnnamed || converted, true);
  };
  if (!FManageModified) {
    save();
    return;
  }
  FSessionFrames->ConfirmApply(TVtModalDoneProc([this, save, alive = FHomeAlive](bool Go) {
    if (!Go || !*alive || !FManagedSession) return;
    FSessionFrames->Apply();
    save();
  }));
}

// Unlike the Save button this waits for the answer, since the caller needs a result. Cancel, or a
// page that refuses its values, returns false and keeps the view open with its edits.
bool THomeView::CloseQueryEx()
{
  if (!TDvView::CloseQueryEx()) return false;
  if (!FManageModified || !FManagedSession) return true;
  BringViewToFront();
  const TModalResult answer =
      DvMessageDlg(this, VtLoadResString(FManagedSession->Locked() ? SSessionConfirmSaveLocked : SSessionConfirmSave),
                   mtConfirmation, {mbYes, mbNo, mbCancel});
  if (answer == mrYes) {
    if (!FSessionFrames->ConfirmApplyBad()) return false;
    FSessionFrames->Apply();
    const THomeSessionNodeKind kind = ManageNodeKind();
    {
      FManagerChanging = true;
      auto clear = VtOnScopeExit([this] { FManagerChanging = false; });
      // Named and default entries are saved in place; auto-saved and shared ones go to the
      // auto-saved sessions instead.
      if (kind == sesNamed || kind == sesDefault) FManagedSession->Save("");
      else FManagedSession->AutoSave();
    }
    ManageClose(false, true);
    return true;
  }
  if (answer == mrNo) {
    ManageClose(true, true);
    return true;
  }
  return false;
}

// Finds the path field that was hit and its page by walking up the parents, then deals out the
// names. Dropping three files on the second of three fields puts the first name there, the second
// in the first field and the third in the third. Surplus names are ignored. Files must hold at
// least one name.
bool THomeView::ManageDropFiles(TWinControl* Field, TStrings& Files)
{
  if (!Field || !ManagePanel->Visible()) return false;
  TUiSpecComboBar* bar = nullptr;
  TSessionFrame* page = nullptr;
  std::vector<TUiSpecComboBar*> edits;
  for (TControl* c = Field; c && !page; c = c->Parent()) {
    if (!bar) bar = dynamic_cast<TUiSpecComboBar*>(c);
    if (auto* frame = dynamic_cast<TSessionFrame*>(c)) {
      // A file or folder session's paths page, shown in the panel.
      edits = frame->DropSpecEdits();
      if (!edits.empty()) page = frame;
    }
  }
  if (!bar || !page || FSessionFrames->IndexOf(page->ClassType()) < 0) return false;
  bar->Field().ChangeText(Files.Strings(0), true);
  int next = 1;
  for (TUiSpecComboBar* other : edits) {
    if (next >= Files.Count()) break;
    if (!other || other == bar || !other->Field().CanFocus()) continue;
    other->Field().ChangeText(Files.Strings(next++), true);
  }
  return true;
}

// Places the title images from the right, then gives the label what is left. At a width of 600
// with three 16-pixel images they start at 580, 560 and 540, x ends at 536 and the label gets 536
// - 8 - 28 = 500. Hidden images take no room, which is why ManageUpdate calls this after changing
// one.
void THomeView::ManagePanelResize(void* /*Sender*/)
{
  if (!ManagePanel) return;
  const int w = ManagePanel->ClientWidth();
  const int h = ManagePanel->ClientHeight();
  int x = w - 4;
  for (TUiImage* i : {ManageHideImage, ManageMaximizeImage, ManagePinImage}) {
    if (!i->Visible()) continue;
    x -= i->Width();
    i->SetLeft(x);
    x -= 4;
  }
  ManageLbl->SetWidth(std::max(x - 8 - ManageLbl->Left(), 0));
  const int buttonTop = h - 8 - 4 - ManageOpenBtn->Height();
  for (TUiButton* b : {ManageOpenBtn, ManageDefaultBtn, ManageLockBtn, ManageSaveBtn, ManageSaveAsBtn, ManageCancelBtn})
    b->SetTop(buttonTop);
  ManageOpenBtn->SetLeft(8);
  ManageDefaultBtn->SetLeft(ManageOpenBtn->Left() + ManageOpenBtn->Width() + 8);
  // Lock and the defaults button share one place, so they overlap unless one is hidden.
  ManageLockBtn->SetLeft(ManageDefaultBtn->Left());
  ManageCancelBtn->SetLeft(w - 8 - ManageCancelBtn->Width());
  ManageSaveAsBtn->SetLeft(ManageCancelBtn->Left() - 8 - ManageSaveAsBtn->Width());
  ManageSaveBtn->SetLeft(ManageSaveAsBtn->Left() - 8 - ManageSaveBtn->Width());
  const int pagesTop = 28;
  ManagePageControl->SetBounds(8, pagesTop, std::max(w - 16, 0), std::max(buttonTop - 8 - pagesTop, 0));
  ManageCaptionLbl->SetLeft(std::max((w - ManageCaptionLbl->Width()) / 2, 0));
  ManageCaptionLbl->SetTop(std::max((h - ManageCaptionLbl->Height()) / 2, 0));
}

void THomeView::ManagePanelPaint(void* /*Sender*/)
{
  TCanvas& canvas = ManagePanel->Canvas();
  // A clear brush makes Rectangle draw the border alone and leaves the background as it is.
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(clBtnShadow);
  canvas.Rectangle(0, 0, ManagePanel->ClientWidth(), ManagePanel->ClientHeight());
}

void THomeView::SpecPanelResize(void* /*Sender*/)
{
  const int w = SpecPanel->ClientWidth();
  for (TFormattedSpecFrame* f : {SpecLeftFrame, SpecRightFrame, SpecCenterFrame})
    if (f) f->SetWidth(std::max(w - 8 - f->Left(), 0));
  if (SpecEditBtn && SpecOpenBtn) SpecEditBtn->SetLeft(SpecOpenBtn->Left() + SpecOpenBtn->Width() + 8);
}
