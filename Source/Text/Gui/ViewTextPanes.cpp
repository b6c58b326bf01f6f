// The text view's panes beside its editors: the overview strips of the map
// (compare and patch views) and of the merge output, the find and replace
// bar at the top of the view, the details pane's kind, and the web previews
// of the input sides.
//
// The strips ask their colours under the session lock: a map row's colour
// is the union of the colour conditions of the rows it covers; the gutter
// column shows ignored rows, else edited and saved ones. A click asks the
// left (or output) editor to move there; on a filtered input the nearer of
// the displayed rows around the clicked map row is taken.
#include "ViewText.h"

#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "DvMsgDlgs.h"
#include "DvSpecStrings.h"
#include "FrameTextFind.h"
#include "LclTimer.h"
#include "TextMap.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VfsMain.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace {

constexpr TFileSide InSides[] = {fsLeft, fsRight, fsCenter};
constexpr int WebSplitterSize = 3;

TTextWebFrameHooks& WebHooks()
{
  static TTextWebFrameHooks hooks;
  return hooks;
}

std::string AsciiLower(std::string Text)
{
  for (char& c : Text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Text;
}

}  // namespace

inline constexpr TVtResourceString STextThumbnailScroll{"viewtext.sthumbnailscroll", "Allow Scrolling"};
inline constexpr TVtResourceString STextThumbnailHide{"viewtext.sthumbnailhide", "Hide Thumbnail"};

void TextViewInstallWebFrames(TTextWebFrameHooks Hooks) { WebHooks() = std::move(Hooks); }
void TextViewRemoveWebFrames() { WebHooks() = {}; }

// ---------------------------------------------------------------------------
// Making the panes

void TTextView::CreatePanes()
{
  const TSessionVerb verb = Verb();
  const bool merge = IsMerge();

  // The overview strips and their pop-up (edit views have neither).
  if (verb != verbEdit) {
    ThumbnailPopup = new TUiPopupMenu(this);
    ThumbnailPopup->SetName("ThumbnailPopup");
    ThumbnailScrollItem = new TUiMenuItem(this);
    ThumbnailScrollItem->SetName("ThumbnailScrollItem");
    ThumbnailScrollItem->Init(VtLoadResString(STextThumbnailScroll), {},
                              VtMethod<&TTextView::ThumbnailScrollClick>(this));
    ThumbnailPopup->Items()->Add(ThumbnailScrollItem);
    ThumbnailHideItem = new TUiMenuItem(this);
    ThumbnailHideItem->SetName("ThumbnailHideItem");
    ThumbnailHideItem->Init(VtLoadResString(STextThumbnailHide), {}, VtMethod<&TTextView::ThumbnailHideClick>(this));
    ThumbnailPopup->Items()->Add(ThumbnailHideItem);
  }
  auto makeStrip = [this](TWinControl* Parent, const char* Name, TTextEditor* Wheel) {
    auto* strip = new TUiThumbnail(this);
    strip->SetName(Name);
    strip->SetAlign(alLeft);
    strip->SetWidth(39);
    strip->SetParent(Parent);
    strip->SetPopupMenu(ThumbnailPopup);
    strip->SetWheelTarget(Wheel);
    strip->OnGetColors = VtMethod<&TTextView::ThumbnailGetColors>(this);
    strip->OnGetPriority = VtMethod<&TTextView::ThumbnailGetPriority>(this);
    strip->OnLock = VtMethod<&TTextView::ThumbnailLock>(this);
    strip->OnUnlock = VtMethod<&TTextView::ThumbnailUnlock>(this);
    strip->OnRequestMoveBy = VtMethod<&TTextView::ThumbnailRequestMoveBy>(this);
    strip->OnRequestMoveTo = VtMethod<&TTextView::ThumbnailRequestMoveTo>(this);
    return strip;
  };
  if (verb == verbCompare || verb == verbPatch) {
    InThumbnail = makeStrip(this, "InThumbnail", GetEditor(fsLeft, 0));
    InThumbnail->SetShowCenter(false);
    InThumbnail->SetItemCount(TextSession().Text().GetMap().Count());
  }
  if (merge && OutputPanel) {
    OutThumbnail = makeStrip(OutputPanel, "OutThumbnail", GetEditor(fsOutput, 0));
    OutThumbnail->SetItemCount(TextSession().Text().GetCount(fsOutput));
  }

  // The details pane starts as the state left it.
  if (const TTextViewState* state = TextViewState()) {
    const bool show = state->Bools(TTextViewState::ipShowDetails);
    const TTextDetailsKind kind = state->GetDetailsKind();
    const struct {
      const char* Action;
      TTextDetailsKind Kind;
    } details[] = {{"ShowTextDetails", detailsText}, {"ShowHexDetails", detailsHex}, {"ShowAlignDetails", detailsAlign}};
    for (const auto& d : details)
      if (TUiAction* action = FindAction(d.Action)) action->SetChecked(show && kind == d.Kind);
    WebBrowserRatio = state->Ints(TTextViewState::ipWebBrowserRatio);
  }
  // The strips, the details pane and its editors follow in the settings pass.
  TextNeeds.Include(needViewThumbnail);
  TextNeeds.Include(needViewDetailsPanel);
  TextNeeds.Include(needViewEditors);

  // The find bar, top-aligned after the view's other top controls, hidden.
  FindFrame = new TTextFindFrame(this, verb, VtMethod<&TTextView::FindFrameProcess>(this),
                                 VtMethod<&TTextView::FindFrameShowNew>(this));

  // The web previews, per input side, hidden until asked for.
  for (TUiPanel* panel : {LeftPanel, RightPanel, CenterPanel})
    if (panel) panel->OnResize = VtMethod<&TTextView::EditorPanelResize>(this);
  const TTextWebFrameHooks& hooks = WebHooks();
  if (FindAction("WebBrowser") && hooks.Create && hooks.Init)
    for (TFileSide side : InSides) {
      TWinControl* panel = EditorParent(side, false);
      if (!GetEditor(side, 0) || !panel) continue;
      auto* splitter = new TUiSplitter(this);
      splitter->SetTag(side);
      splitter->SetVisible(false);
      splitter->SetParent(panel);
      splitter->OnMoved = VtMethod<&TTextView::WebBrowserSplitterMoved>(this);
      WebSplitters[side] = splitter;
      TWinControl* frame = hooks.Create(panel);
      frame->SetName({});
      frame->SetTag(side);
      frame->SetVisible(false);
      if (hooks.SetOnRefresh) hooks.SetOnRefresh(frame, VtMethod<&TTextView::WebBrowserFrameRefresh>(this));
      WebFrames[side] = frame;
    }
}

// ---------------------------------------------------------------------------
// Thumbnails

void TTextView::ThumbnailScrollClick(void* /*Sender*/)
{
  const bool scroll = !ThumbnailScrollItem->Checked();
  GetDvPrefs().SetBools(TDvPrefs::ipThumbnailScroll, scroll);
  GetDvPrefs().Save(true);
}

void TTextView::ThumbnailHideClick(void* /*Sender*/)
{
  if (TUiAction* action = FindAction("ShowThumbnail")) action->SetChecked(false);
  ShowThumbnailChanged();
}

void TTextView::ThumbnailGetColors(void* Sender, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors)
{
  if (!FTextSession || !FTextSession->Valid()) return;
  const TFileColors& colors = GetFileColors();
  TTextSession& session = TextSession().Text();
  const bool out = Sender == OutThumbnail;
  const std::int64_t count = out ? session.GetCount(fsOutput) : session.GetMap().Count();
  First = std::max<std::int64_t>(First, 0);
  Last = std::min(Last, count - 1);
  if (Last < First) return;
  bool ignored = false;
  bool conflict = false;
  bool saved = false;
  bool edited = false;
  TFileColorConditions left;
  TFileColorConditions right;
  // Rows the map's flags tell the same on every side colour no column: a
  // stretch of them is passed at once while no shown input side holds an
  // edited line (an unedited list holds none) or one was found already.
  bool anyEdited = false;
  if (!out)
    for (TFileSide side : InSides)
      if (GetEditor(side, 0))
        if (!session.GetMap().GetUnedited(side)) anyEdited = true;
  for (auto row = static_cast<std::int32_t>(First); row <= Last; ++row) {
    if (!out && (!anyEdited || edited)) {
      const std::int32_t same = session.GetMap().SameRowsEnd(row, static_cast<std::int32_t>(Last) + 1);
      if (same > row) {
        row = same - 1;
        continue;
      }
    }
    if (out) {
      const TTextSectionKind kind = session.GetSectionKind(fsOutput, row);
      ignored = ignored || kind == sectIgnored;
      conflict = conflict || kind == sectConflict;
      UpdateOutConditions(row, left);
      if (!edited) {
        edited = session.GetEdited(fsOutput, row);
        saved = saved || session.GetSaved(fsOutput, row);
      }
      continue;
    }
    ignored = ignored || session.GetMap().GetSectionKind2(row) == sectIgnored;
    UpdateMapConditions(fsLeft, row, left);
    UpdateMapConditions(fsRight, row, right);
    // A row edited on any present input side ends the search for the gutter.
    for (TFileSide side : InSides)
      if (!edited && GetEditor(side, 0))
        if (const std::int32_t shown = session.MapToIndex(side, row); shown >= 0) {
          edited = session.GetEdited(side, shown);
          saved = saved || session.GetSaved(side, shown);
        }
  }
  TFileColorIndex gutter = fiGutterBG;
  if (ignored)
    gutter = fiIgnored;
  else if (conflict)
    gutter = fiSigConflict;
  else if (edited)
    gutter = fiEdited;
  else if (saved)
    gutter = fiSaved;
  Colors[0] = colors.GetViewColors(gutter);
  Colors[1] = colors.GetThumbnailColor(left);
  Colors[2] = out ? Colors[1] : colors.GetThumbnailColor(right);
}

void TTextView::ThumbnailGetPriority(void* Sender, int Column, TColor Color, int& Priority)
{
  const TFileColors& colors = GetFileColors();
  struct TWeight {
    TFileColorIndex Slot;
    int Priority;
  };
  static constexpr TWeight InGutter[] = {{fiIgnored, 3}, {fiEdited, 2}, {fiSaved, 1}};
  static constexpr TWeight InSide[] = {{fiSigDiff, 4}, {fiSigOrphan, 3}, {fiInsigDiff, 2}, {fiInsigOrphan, 1}};
  static constexpr TWeight OutGutter[] = {{fiIgnored, 4}, {fiSigConflict, 3}, {fiEdited, 2}, {fiSaved, 1}};
  static constexpr TWeight OutSide[] = {{fiOutput, 4}, {fiSigConflict, 3}, {fiSigLeft, 2}, {fiSigRight, 1}};
  const bool out = Sender == OutThumbnail;
  const std::span<const TWeight> table = Column == 0 ? (out ? std::span<const TWeight>(OutGutter) : InGutter)
                                                     : (out ? std::span<const TWeight>(OutSide) : InSide);
  for (const TWeight& w : table)
    if (colors.GetViewColors(w.Slot) == Color) {
      Priority = w.Priority;
      return;
    }
}

void TTextView::ThumbnailLock(void* /*Sender*/)
{
  if (TFileSession* session = GetSession()) session->Lock();
}

void TTextView::ThumbnailUnlock(void* /*Sender*/)
{
  if (TFileSession* session = GetSession()) session->Unlock();
}

void TTextView::ThumbnailRequestMoveBy(void* Sender, std::int64_t Delta)
{
  TTextEditor* editor = GetEditor(Sender == OutThumbnail ? fsOutput : fsLeft, 0);
  if (editor) editor->CmdMoveScrollToLine(static_cast<int>(editor->CurPos().Line + Delta));
}

void TTextView::ThumbnailRequestMoveTo(void* Sender, std::int64_t Item)
{
  if (Sender == OutThumbnail) {
    if (TTextEditor* editor = GetEditor(fsOutput, 0)) editor->CmdMoveScrollToLine(static_cast<int>(Item));
    return;
  }
  if (TTextEditor* editor = GetEditor(fsLeft, 0)) editor->CmdMoveScrollToLine(ThumbnailMapToRow(Item));
}

std::int32_t TTextView::ThumbnailMapToRow(std::int64_t Item) const
{
  TTextSession& session = TextSession().Text();
  const std::int32_t shown = session.GetInCount();
  const auto item = static_cast<std::int32_t>(std::clamp<std::int64_t>(Item, 0, INT32_MAX));
  if (shown == session.GetMap().Count()) return item;
  // The first displayed row whose map row reaches Item (map rows grow with
  // the displayed rows).
  std::int32_t low = 0;
  std::int32_t high = shown;
  while (low < high) {
    const std::int32_t mid = low + (high - low) / 2;
    if (session.ToMapIndex(fsLeft, mid) < item)
      low = mid + 1;
    else
      high = mid;
  }
  if (low >= shown) return item;
  if (low > 0 && item - session.ToMapIndex(fsLeft, low - 1) < session.ToMapIndex(fsLeft, low) - item) return low - 1;
  return low;
}

void TTextView::ThumbnailCurChanged(TTextEditor* /*Editor*/)
{
  if (OutThumbnail)
    if (TTextEditor* out = GetEditor(fsOutput, 0)) OutThumbnail->SetCurItemIndex(out->CurPos().Line);
  if (InThumbnail)
    if (TTextEditor* left = GetEditor(fsLeft, 0))
      InThumbnail->SetCurItemIndex(left->LineCount() > 0 ? left->Locked([&] {
        return TextSession().Text().ToMapIndex(fsLeft, left->CurPos().Line);
      })
                                                         : -1);
}

void TTextView::ThumbnailPageChanged(TTextEditor* /*Editor*/)
{
  if (OutThumbnail) {
    TTextEditor* out = GetEditor(fsOutput, 0);
    if (!out || out->LineCount() == 0) {
      OutThumbnail->SetViewport(NilViewport);
      return;
    }
    const int top = out->TopLine();
    OutThumbnail->SetViewport({top, std::min(top + out->LinesInPage(), out->LineCount() - 1)});
    return;
  }
  if (!InThumbnail) return;
  TTextEditor* left = GetEditor(fsLeft, 0);
  if (!left || left->LineCount() == 0) {
    InThumbnail->SetViewport(NilViewport);
    return;
  }
  int page = left->LinesInPage();
  for (TFileSide side : {fsRight, fsCenter})
    if (TTextEditor* e = GetEditor(side, 0); e && (side != fsCenter || GetShowCenter()))
      page = std::max(page, e->LinesInPage());
  const int top = left->TopLine();
  const int last = std::min(top + page, left->LineCount() - 1);
  const TUiThumbnailViewport viewport = left->Locked([&] {
    TTextSession& text = TextSession().Text();
    return TUiThumbnailViewport{text.ToMapIndex(fsLeft, top), text.ToMapIndex(fsLeft, last)};
  });
  InThumbnail->SetViewport(viewport);
}

// ---------------------------------------------------------------------------
// The details pane

TTextDetailsKind TTextView::GetDetailsKind() const
{
  if (const TUiAction* a = FindAction("ShowAlignDetails"); a && a->Checked()) return detailsAlign;
  if (const TUiAction* a = FindAction("ShowHexDetails"); a && a->Checked()) return detailsHex;
  return detailsText;
}

// ---------------------------------------------------------------------------
// The find bar

void TTextView::ActivateEx()
{
  TFileView::ActivateEx();
  if (FindFrame) FindFrame->ActivateEx();
  ActiveChanged();
}

void TTextView::ActiveChanged()
{
  TFileView::ActiveChanged();
  if (!FParented) return;
  if (FOutputForm && FOutputForm->GetAsParent() && FOutputForm->Active()) {
    SetCur(fsOutput, false);
    return;
  }
  for (TWinControl* c = GetActiveControl(); c && c != this; c = c->Parent()) {
    if (auto* editor = dynamic_cast<TTextEditor*>(c)) {
      SetCur(editor->Side(), editor->Details());
      return;
    }
    for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
      if (c == Specs().Edits[side] || (side <= fsCenter && c == WebFrames[side])) {
        if (side != CurSide) SetCur(side, CurDetails);
        return;
      }
  }
}

void TTextView::FindExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(false);
}

void TTextView::ReplaceExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(true);
}

void TTextView::FindNextExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(true);
}

void TTextView::FindPrevExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(false);
}

void TTextView::FindFrameShowNew(void* /*Sender*/, std::string& /*Text*/)
{
  // No text of the view's own: the bar opens with the last find text.
}

void TTextView::FindFrameProcess(void* /*Sender*/, bool Next, bool FromBar, bool All, bool Replace, bool Prompt)
{
  if (!FindFrame) return;
  FindFrame->AssignTo(Find);
  TFileSide side = CurSide;
  if (!Find.Sides.Contains(side))
    if (const std::optional<TFileSide> first = Find.SideFirst(Next)) side = *first;
  if (GetEditor(side, 0)) {
    if (FindFrame->FocusInside())
      SetCur(side, CurDetails);
    else
      ActivateEditor(side, CurDetails);
  }
  // A replacement first confirms the edit of every side it may change.
  std::vector<TFileSide> sides;
  if (Replace)
    if (const std::optional<TFileSide> first = Find.SideFirst(Next)) {
      TFileSide s = *first;
      do
        sides.push_back(s);
      while (Find.SideNext(s, Next));
    }
  FindFrameProcessEx(std::move(sides), Next, FromBar, All, Replace, Prompt);
}

// ---------------------------------------------------------------------------
// Web previews

void TTextView::WebBrowserExecute(void* /*Sender*/)
{
  const TUiAction* action = FindAction("WebBrowser");
  if (action && action->Checked()) {
    WebBrowserShow();
    return;
  }
  for (TFileSide side : InSides) {
    if (WebSplitters[side]) WebSplitters[side]->SetVisible(false);
    if (WebFrames[side]) WebFrames[side]->SetVisible(false);
  }
  ActivateEditor(CurSide == fsOutput ? fsLeft : CurSide, false);
}

void TTextView::WebBrowserShow()
{
  std::string errors;
  bool any = false;
  for (TFileSide side : InSides) {
    if (!WebFrames[side]) continue;
    any = true;
    if (const std::string error = WebBrowserInit(side); !error.empty()) errors += (errors.empty() ? "" : "\n") + error;
    WebSplitters[side]->SetVisible(true);
    WebFrames[side]->SetVisible(true);
  }
  if (!any) return;
  WebLayoutUpdate();
  if (!errors.empty()) DvMessageDlgAsync(this, errors, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
}

std::string TTextView::WebBrowserInit(TFileSide Side)
{
  TFileSession* session = GetSession();
  TWinControl* frame = Side <= fsCenter ? WebFrames[Side] : nullptr;
  if (!session || !frame || !WebHooks().Init) return {};
  IVfsEntry* entry = session->GetEntry(Side);
  const bool local = !entry || entry->IsLocal();
  std::string address = entry && entry->IsLocal() ? entry->LocalSpec() : session->GetSpecs(Side);
  const std::string ext = AsciiLower(DvExtractFileExt(address));
  const std::string lower = AsciiLower(address.substr(0, 8));
  const bool web = lower.starts_with("http://") || lower.starts_with("https://");
  const bool page = web || ext == ".htm" || ext == ".html" || ext == ".svg" || ext == ".xml";
  TFileContent* content = session->GetCon(Side);
  std::string temp;
  std::string error;
  // Edited text, files of other kinds and files of other file systems are
  // shown from a temporary copy, those not web pages as HTML.
  if (content && session->GetAllJobStatus() == jcsSuccess &&
      (content->GetNeedsSave() || (!address.empty() && !web && !(local && page)))) {
    error = content->SaveAsTmp(temp, page ? ext : std::string(".html"));
    if (!error.empty()) {
      address.clear();
      temp.clear();
    }
  }
  // A file that is no web page is text: shown without scripts, plugins or
  // remote loads, also from its own address.
  WebHooks().Init(frame, address, temp, !page);
  return error;
}

void TTextView::WebBrowserFrameRefresh(void* Sender)
{
  if (auto* frame = static_cast<TComponent*>(Sender))
    for (TFileSide side : InSides)
      if (WebFrames[side] == frame) (void)WebBrowserInit(side);
}

void TTextView::WebBrowserSwapped()
{
  // The session's sides were exchanged under the frames: each shows its new
  // side's page again, from its address or a new copy.
  const TUiAction* action = FindAction("WebBrowser");
  if (action && action->Checked()) WebBrowserShow();
}

void TTextView::SessionEditCompleted(void* Sender)
{
  TFileView::SessionEditCompleted(Sender);
  const TUiAction* web = FindAction("WebBrowser");
  if (!web || !web->Checked()) return;
  if (!WebEditTimer) {
    WebEditTimer = new TTimer(this);
    WebEditTimer->SetInterval(500);
    WebEditTimer->SetOnTimer(VtMethod<&TTextView::WebEditTimerTimer>(this));
  }
  // Each edit starts the pause again.
  WebEditTimer->SetEnabled(false);
  WebEditTimer->SetEnabled(true);
}

void TTextView::WebEditTimerTimer(void* /*Sender*/)
{
  WebEditTimer->SetEnabled(false);
  const TUiAction* web = FindAction("WebBrowser");
  if (!web || !web->Checked()) return;
  for (TFileSide side : InSides)
    if (WebFrames[side] && WebFrames[side]->Visible()) (void)WebBrowserInit(side);
}

void TTextView::WebLayoutUpdate()
{
  const bool overUnder = GetOverUnder();
  const int size = ScaleValue(this, WebSplitterSize);
  for (TFileSide side : InSides) {
    TUiSplitter* splitter = WebSplitters[side];
    TWinControl* frame = WebFrames[side];
    auto* panel = splitter ? dynamic_cast<TWinControl*>(splitter->Parent()) : nullptr;
    if (!frame || !panel) continue;
    panel->DisableAlign();
    auto enable = VtOnScopeExit([panel] { panel->EnableAlign(); });
    // Beside the editor over/under, below it side by side: the frame at the
    // far edge, the splitter just before it.
    const int whole = overUnder ? panel->ClientWidth() : panel->ClientHeight();
    const int length = frame->Visible() ? static_cast<int>(static_cast<std::int64_t>(whole) * WebBrowserRatio / 1000)
                                        : (overUnder ? frame->Width() : frame->Height());
    if (overUnder) {
      splitter->SetAlign(alRight);
      frame->SetAlign(alRight);
      frame->SetBounds(whole - length, 0, length, panel->ClientHeight());
      splitter->SetBounds(whole - length - size, 0, size, panel->ClientHeight());
    } else {
      splitter->SetAlign(alBottom);
      frame->SetAlign(alBottom);
      frame->SetBounds(0, whole - length, panel->ClientWidth(), length);
      splitter->SetBounds(0, whole - length - size, panel->ClientWidth(), size);
    }
  }
}

void TTextView::EditorPanelResize(void* Sender)
{
  auto* panel = static_cast<TComponent*>(Sender);
  for (TFileSide side : InSides)
    if (WebSplitters[side] && WebSplitters[side]->Visible() && WebSplitters[side]->Parent() == panel) {
      // After the panel's own alignment: the previews are sized in it by
      // the settings pass (one pass for any number of resizes).
      if (TextNeeds.Contains(needViewWebLayout)) return;
      TextNeeds.Include(needViewWebLayout);
      PostCallback([this, alive = AliveRef()] {
        if (*alive && TextNeeds.Contains(needViewWebLayout)) PropsChanged(this);
      });
      return;
    }
}

void TTextView::WebBrowserSplitterMoved(void* Sender)
{
  auto* moved = static_cast<TUiSplitter*>(Sender);
  const bool overUnder = GetOverUnder();
  TWinControl* frame = nullptr;
  for (TFileSide side : InSides)
    if (WebSplitters[side] == moved) frame = WebFrames[side];
  auto* panel = moved ? dynamic_cast<TWinControl*>(moved->Parent()) : nullptr;
  if (!frame || !panel) return;
  const int length = overUnder ? frame->Width() : frame->Height();
  WebBrowserRatio =
      TextRatioOf(length, overUnder ? panel->ClientWidth() : panel->ClientHeight(), WebBrowserRatio);
  if (TTextViewState* state = TextViewState()) {
    state->SetInts(TTextViewState::ipWebBrowserRatio, WebBrowserRatio);
    state->Save(true);
  }
  // Every preview takes the same size in pixels.
  for (TFileSide side : InSides) {
    TWinControl* other = WebFrames[side];
    if (!other || other == frame) continue;
    if (overUnder)
      other->SetWidth(length);
    else
      other->SetHeight(length);
  }
}
