/*
 * Builds the path bars and info bars of a file view and keeps them in step with its session. Init
 * (a bar pair for one pane) or InitMerge (three pairs on one shared panel) creates the controls
 * and files them by side in arrays; a side may lack some of them, so later methods test for null.
 * A typed path goes from EditChange, which enables the Load button, to Accept, which asks about
 * unsaved files, and on to DoAccept, which hands the paths to the session. EntryChanged,
 * SpecChecked, InfoChecked and InfoLoaded bring the session's results back into the controls.
 * Clear must run before the controls are destroyed.
 */
#include "ViewFileSpecs.h"

#include "DlgFileConfirmSave.h"
#include "DvColors.h"
#include "DvFileContent.h"
#include "DvFileFormats.h"
#include "DvImages.h"
#include "LclShims.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VfsMain.h"
#include "ViewFile.h"
#include "VtCodePage.h"
#include "VtLineList.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"

#include <algorithm>

namespace {

// Indexed by TFileSide, so the entries must stay in the order of that enum.
inline constexpr TVtResourceString SSideCaptions[] = {
    {"viewfile.sleftside", "Left Side"},
    {"viewfile.srightside", "Right Side"},
    {"viewfile.scenterside", "Center Side"},
    {"viewfile.soutputside", "Output Side"},
};
inline constexpr TVtResourceString SLoadHint{"viewfile.sloadhint", "Load"};
inline constexpr TVtResourceString SLoadLongHint{"viewfile.sloadlonghint", "Accepts changes to path edits."};
inline constexpr TVtResourceString SReadOnly{"viewfile.sreadonly", "Read-only"};
inline constexpr TVtResourceString SEverythingElse{"viewfile.severythingelse", "Everything Else"};

// OpenClipboard writes this text into the path edit, and DoAccept and IsClipContentSpec compare
// with it exactly.
inline constexpr std::string_view SpecClipboard = "clipboard://";

// Images of the main list.
inline constexpr TImageIndex SpecImgError = 3;
inline constexpr TImageIndex SpecImgAccept = 85;
inline constexpr TImageIndex SpecImgOpen = 86;
inline constexpr TImageIndex SpecImgSave = 118;
// Indexed by side like the captions, but with no entry for the output side: BarInit must handle
// that side before it reads this array.
inline constexpr TImageIndex SpecSideImages[] = {335, 337, 336};

// The sides that can be loaded from a path. This is not the order on screen, where the center
// stands between left and right; MergePanelResize uses a list of its own.
constexpr TFileSide SpecInputSides[] = {fsLeft, fsRight, fsCenter};

std::string LineStyleText(TVtLineEndingStyle Style)
{
  switch (Style) {
  // A text without a line ending style leaves the info bar's pane blank.
  case lesNone: return {};
  case lesWindows: return "PC";
  case lesUnix: return "UNIX";
  case lesMac: return "MAC";
  case lesMixed: return "MIX";
  }
  // Reached only for a value outside the enum.
  return {};
}

// The specs whose content comes from the clipboard or a stream instead of a named file.
// SpecChecked keeps them out of the recent paths.
bool IsClipContentSpec(const std::string& Spec)
{
  return Spec == SpecClipboard || Spec == "pipe://" || Spec == "stdin://";
}

}  // namespace

TFileViewSpecs::TFileViewSpecs(TFileView& AView) : FView(AView)
{
  // One popup menu serves the info bars of every side. It is made once here, and Clear leaves it
  // in place.
  InfoPopup = new TUiPopupMenu(&FView);
  InfoPopup->SetName("SpecInfoPopup");
}

void TFileViewSpecs::Clear()
{
  // The bars go with the components after this: no resize may reach them.
  for (TUiToolbar* bar : Bars)
    if (bar) bar->OnResize = {};
  // The merge panel's handler would otherwise lay out bars that are being destroyed.
  if (MergePanel) MergePanel->OnResize = {};
  // The pointers are only forgotten here, not deleted. A resize posted earlier then finds a null
  // bar and does nothing.
  Bars = {};
  Edits = {};
  SideImages = {};
  AcceptBtns = {};
  OpenBtns = {};
  SaveBtns = {};
  InfoBars = {};
  MergePanel = nullptr;
}

// ---------------------------------------------------------------------------
// Building

TUiToolbar* TFileViewSpecs::BarCreate(TWinControl* Parent, TFileSide Side, const TNotifyEvent& OnResize)
{
  TUiToolbar* bar = FView.AddToolbar(Parent, OnResize);
  // Filed before SpecBarInit is called, because BarInit looks its toolbar up in this array.
  Bars[Side] = bar;
  bar->SetCaption(VtLoadResString(SSideCaptions[Side]));
  bar->SetTag(Side);
  // Alignment rests while the controls are added, so the bar is laid out once at the end. The
  // scope guard turns it on again even when adding one of them throws.
  bar->DisableAlign();
  auto resume = VtOnScopeExit([bar] { bar->EnableAlign(); });
  FView.SpecBarInit(Side);
  return bar;
}

void TFileViewSpecs::BarInit(TFileSide Side)
{
  TUiToolbar* bar = Bars[Side];
  TFileSession* session = FView.GetSession();
  // The output bar starts with the merge side's control and the input bars of a merge with a
  // picture of their side. A two-file view gets neither, and its SideImages entry stays null.
  if (Side == fsOutput) FView.MergeSideInit(bar);
  else if (FView.IsMerge()) {
    auto* image = new TUiImage(&FView);
    if (ImageManager) image->SetImages(ImageManager->MainImages);
    image->SetImageIndex(SpecSideImages[Side]);
    image->SetTag(Side);
    image->SetAutoSize(true);
    image->SetParent(bar);
    SideImages[Side] = image;
  }
  TUiSpecComboBox* edit = FView.AddSpecEdit(bar, false, Side);
  Edits[Side] = edit;
  if (Side == fsCenter) edit->SetEmptyText(VtLoadResString(SCenterEmptyText));
  if (Side == fsOutput) {
    // The output path has no accept step and no Load or Open button: EditChange passes it to the
    // session as it is typed.
    edit->OnAccept = {};
  } else {
    auto* accept = new TUiToolButton(&FView);
    accept->SetParent(bar);
    accept->SetHint(VtHint(VtLoadResString(SLoadHint), VtLoadResString(SLoadLongHint)));
    accept->SetImageIndex(SpecImgAccept);
    accept->SetTag(Side);
    // The button starts disabled because nothing has been typed yet; EditChange and Swap change
    // this later.
    accept->SetEnabled(false);
    accept->OnClick = VtMethod<&TFileView::AcceptClick>(&FView);
    AcceptBtns[Side] = accept;

    auto* open = new TUiToolButton(&FView);
    open->SetParent(bar);
    open->SetStyle(tbsDropDown);
    if (TUiAction* action = FView.FindAction("Open")) open->SetHint(action->Hint());
    open->SetImageIndex(SpecImgOpen);
    open->SetTag(Side);
    open->OnClick = VtMethod<&TFileViewSpecs::OpenClick>(this);
    auto* menu = new TUiPopupMenu(&FView);
    if (ImageManager) menu->SetImages(ImageManager->MainImages);
    // Copies the caption and hint of a command into an item of this side's menu. A command the
    // view doesn't have adds no item. The tag records the side, since the same click handlers
    // serve the menus of all input sides.
    auto addItem = [&](const char* Name, TNotifyEvent OnClick) {
      TUiAction* action = FView.FindAction(Name);
      if (!action) return;
      auto* item = new TUiMenuItem(&FView);
      item->SetCaption(action->Caption());
      item->SetHint(action->Hint());
      item->SetTag(Side);
      item->OnClick = OnClick;
      menu->Items()->Add(item);
    };
    addItem("OpenLocal", VtMethod<&TFileViewSpecs::OpenLocalClick>(this));
    addItem("OpenProfile", VtMethod<&TFileViewSpecs::OpenProfileClick>(this));
    addItem("OpenClipboard", VtMethod<&TFileViewSpecs::OpenClipboardClick>(this));
    FView.SpecOpenWithInit(*menu->Items(), Side);
    open->SetDropdownMenu(menu);
    OpenBtns[Side] = open;
  }
  // Sides that can't be edited get no Save button, so SaveBtns may hold null even when the bar
  // exists.
  if (session && session->SupportsEditing(Side)) {
    auto* save = new TUiToolButton(&FView);
    save->SetParent(bar);
    if (TUiAction* action = FView.FindAction("Save")) save->SetHint(action->Hint());
    save->SetImageIndex(SpecImgSave);
    save->SetTag(Side);
    save->OnClick = VtMethod<&TFileViewSpecs::SaveClick>(this);
    SaveBtns[Side] = save;
  }
}

TUiSpeedBar* TFileViewSpecs::InfoBarCreate(TWinControl* Parent, TFileSide Side, int Count)
{
  auto* bar = new TUiSpeedBar(&FView);
  bar->SetParent(Parent);
  if (ImageManager) bar->SetImages(ImageManager->MainImages);
  bar->SetPopupMenu(InfoPopup);
  bar->SetTag(Side);
  // Bars start hidden; UpdateInfo decides when they show.
  bar->SetVisible(false);
  bar->SetCount(Count);
  // The format list is offered only where the bar has a format pane, and not for a patch, whose
  // panes describe patch items.
  if (FView.Session() && FView.Session()->Verb() != verbPatch && bar->Count() > siiFormat)
    bar->SetOnDropDown(siiFormat, VtMethod<&TFileView::SpecInfoFormatListClick>(&FView));
  return bar;
}

void TFileViewSpecs::Init(TWinControl* Parent, TFileSide Side)
{
  // A patch session gets no path bar. Its Bars entry stays null, which the info bar's placement
  // below allows for.
  if (!FView.Session() || FView.Session()->Verb() != verbPatch) {
    BarCreate(Parent, Side, VtMethod<&TFileViewSpecs::BarResize>(this));
    // The first width is set by a posted call, after the code that is now building the view has
    // finished.
    PostResize(Side);
  }
  // The output side has a path bar but no info bar, which is why the info methods treat fsOutput
  // as having none.
  if (Side == fsOutput) return;
  TUiSpeedBar* info = FView.SpecInfoBarCreate(Parent, Side);
  info->SetAlign(alTop);
  // Both bars dock at the top, and the larger Top keeps the info bar below: a path bar at 0 with
  // height 26 gives 27.
  if (TUiToolbar* bar = Bars[Side]) info->SetTop(bar->Top() + bar->Height() + 1);
  InfoBars[Side] = info;
}

void TFileViewSpecs::InitMerge(TWinControl* Parent)
{
  MergePanel = new TUiPanel(&FView);
  MergePanel->SetAlign(alTop);
  MergePanel->SetBevelOuter(bvNone);
  MergePanel->SetParent(Parent);
  for (const TFileSide side : {fsLeft, fsRight, fsCenter}) {
    // These bars get no resize handler of their own and no alignment, since MergePanelResize
    // places all three together.
    TUiToolbar* bar = BarCreate(MergePanel, side, {});
    bar->SetAlign(alNone);
    bar->SetTop(0);
    TUiSpeedBar* info = FView.SpecInfoBarCreate(MergePanel, side);
    info->SetTop(bar->Height());
    InfoBars[side] = info;
  }
  // The info bars are still hidden, so the panel is only as high as a path bar; UpdateInfo adds
  // their height when they show.
  MergePanel->SetHeight(Bars[fsLeft]->Height());
  // Connected after the bars are filed and the height is set, then called once by hand for the
  // first layout.
  MergePanel->OnResize = VtMethod<&TFileViewSpecs::MergePanelResize>(this);
  MergePanelResize(MergePanel);
}

// ---------------------------------------------------------------------------
// Sizes

void TFileViewSpecs::BarSetWidth(TFileSide Side, int Width)
{
  TUiToolbar* bar = Bars[Side];
  if (!bar) return;
  bar->SetClientWidth(Width);
  FView.SpecBarUpdateWidth(Side, Width);
  // What remains of the width goes to the path edit. The output side gives up room for the merge
  // side's control, an input side for its picture with a gap of 5 and for the Load and Open
  // buttons.
  if (Side == fsOutput) {
    Width -= FView.MergeSideGetWidth();
  } else {
    if (TUiImage* image = SideImages[Side]) Width -= image->Width() + 5;
    if (TUiToolButton* accept = AcceptBtns[Side]) Width -= accept->Width();
    if (TUiToolButton* open = OpenBtns[Side]) Width -= open->Width();
  }
  // A hidden Save button takes no room, so the widths must be worked out again when its visibility
  // changes.
  if (TUiToolButton* save = SaveBtns[Side]; save && save->Visible()) Width -= save->Width();
  // With a bar of 400, a picture of 16 and buttons of 23, 36 and 23, 400 - 21 - 23 - 36 - 23
  // leaves 297, and the edit gets 291. In a very narrow bar the width of a scroll bar takes the
  // place of the remainder.
  if (TUiSpecComboBox* edit = Edits[Side]) edit->SetWidth(std::max(Width, GetSystemMetrics(SM_CXVSCROLL)) - 6);
}

void TFileViewSpecs::Resize(TFileSide Side) { BarResize(Bars[Side]); }

void TFileViewSpecs::PostResize(TFileSide Side)
{
  if (!Bars[Side]) return;
  // The view may be gone when the callback runs, so the shared flag is tested before a member is
  // touched. The bar is looked up at that time and not captured, which covers a Clear in between.
  FView.PostCallback([this, Side, alive = std::weak_ptr<bool>(FView.FAlive)] {
    if (!alive.expired() && *alive.lock()) BarResize(Bars[Side]);
  });
}

void TFileViewSpecs::BarResize(void* Sender)
{
  auto* bar = static_cast<TUiToolbar*>(Sender);
  if (!bar) return;
  const auto side = static_cast<TFileSide>(bar->Tag());
  // The side comes from the bar's tag, and a bar that is no longer the one filed for that side is
  // ignored.
  if (Bars[side] == bar) BarSetWidth(side, bar->Width());
}

void TFileViewSpecs::MergePanelResize(void* /*Sender*/)
{
  if (!MergePanel) return;
  const int width = MergePanel->Width();
  // A change of height alone, as UpdateInfo makes, needs no new layout.
  if (width == FMergePanelWidth) return;
  FMergePanelWidth = width;
  int left = 0;
  // Goes through the sides as they stand on screen. The center takes the pixels the division
  // leaves over, so the three fill the panel exactly: 1000 gives 333, 334 and 333.
  for (const TFileSide side : {fsLeft, fsCenter, fsRight}) {
    const int w = width / 3 + (side == fsCenter ? width % 3 : 0);
    if (TUiToolbar* bar = Bars[side]) {
      bar->SetLeft(left);
      BarSetWidth(side, w);
    }
    if (TUiSpeedBar* info = InfoBars[side]) info->SetBounds(left, info->Top(), w, info->Height());
    left += w;
  }
}

// ---------------------------------------------------------------------------
// Path edits

void TFileViewSpecs::SetEditText(TUiSpecComboBox& Edit, const std::string& Text) { Edit.SetText(Text); }

// The result tells whether the side has a path edit at all.
bool TFileViewSpecs::SetEditText(TFileSide Side, const std::string& Text)
{
  TUiSpecComboBox* edit = Edits[Side];
  if (edit) SetEditText(*edit, Text);
  return edit;
}

void TFileViewSpecs::EditChange(TFileSide Side)
{
  TFileSession* session = FView.GetSession();
  TUiSpecComboBox* edit = Edits[Side];
  if (!session || !edit) return;
  if (Side == fsOutput) {
    // The output path takes effect at once. The comparison keeps text the session already has from
    // causing another notice.
    if (edit->Text() != session->GetSpecs(fsOutput)) {
      session->SetSpecs(fsOutput, edit->Text());
      FView.PropsChanged(&FView);
    }
  } else if (TUiToolButton* accept = AcceptBtns[Side]) {
    // A path that failed keeps the button enabled even when its text is unchanged, so the same
    // path can be tried again.
    accept->SetEnabled(edit->Text() != session->GetSpecs(Side) || session->GetSpecError(Side));
  }
}

TFileSides TFileViewSpecs::NeedsAcceptSides() const
{
  TFileSides sides;
  TFileSession* session = FView.GetSession();
  if (!session) return sides;
  // Applies the same test as the Load button, which keeps the Return key and the button in
  // agreement. The output side is left out, as its path needs no accepting.
  for (const TFileSide side : SpecInputSides)
    if (session->Supports(side) && Edits[side] &&
        (Edits[side]->Text() != session->GetSpecs(side) || session->GetSpecError(side)))
      sides.Include(side);
  return sides;
}

void TFileViewSpecs::EditDropDown(TFileSide Side)
{
  TFileSession* session = FView.GetSession();
  TUiSpecComboBox* edit = Edits[Side];
  if (!session || !edit) return;
  // The text is saved first because refilling the list or setting its index may disturb it; the
  // last line puts it back.
  const std::string text = edit->Text();
  TStrings& items = edit->Items();
  items.Clear();
  if (Side == fsOutput) {
    // The output offers the paths of the inputs, in screen order and without the empty ones. The
    // other sides offer their recent paths.
    for (const TFileSide s : {fsLeft, fsCenter, fsRight})
      if (session->Supports(s) && !session->GetSpecs(s).empty()) items.Add(session->GetSpecs(s));
  } else if (FView.GetViewState()) {
    const TVtMRUStringList& mru = FView.FileMRUSpecs(Side);
    for (int i = 0; i < mru.Count(); ++i) items.Add(mru.Strings(i));
  }
  // The entry equal to the text is selected, the first one when a path is listed twice. -1 selects
  // nothing.
  int index = -1;
  for (int i = 0; i < items.Count(); ++i)
    if (items.Strings(i) == text) {
      index = i;
      break;
    }
  edit->SetItemIndex(index);
  if (index < 0 && edit->Text() != text) edit->SetText(text);
}

void TFileViewSpecs::Accept(TFileSide Side, bool Force)
{
  TFileSession* session = FView.GetSession();
  if (!session) return;
  TFileSides sides = NeedsAcceptSides();
  // Force takes the given side along even when its path is unchanged, which makes it load again.
  if (Force) sides.Include(Side);
  // With nothing to accept, changes the session still holds are processed and the focus moves to
  // the side's main control, with no question asked.
  if (sides.Empty() && !Force) {
    session->ProcessChanges();
    if (TWinControl* main = FView.GetMainControl(Side)) FView.ActivateControl(main);
    return;
  }
  // The texts are copied now: the dialog answers later, and the edits may have changed by then.
  TFileStringArray texts;
  for (const TFileSide side : SpecInputSides)
    if (Edits[side]) texts[side] = Edits[side]->Text();
  // The unsaved merge result is added to the question only. The sides to be loaded stay the
  // inputs.
  TFileSides prompt = sides;
  if (FView.IsMerge())
    if (TFileContent* out = session->GetCon(fsOutput); out && out->GetNeedsSave()) prompt.Include(fsOutput);
  std::weak_ptr<bool> alive = FView.FAlive;
  TFileConfirmSaveDialog::ShowModalAsyncEx(&FView, *session, prompt, false,
                                           [this, alive, Side, Force, sides, texts](bool Ok) {
                                             // The flag is tested before a member is used, since
                                             // the view may have closed while the dialog was open.
                                             // When the dialog is cancelled, the session keeps its
                                             // paths and the edits keep their text.
                                             if (alive.expired() || !*alive.lock() || !Ok) return;
                                             DoAccept(Side, Force, sides, texts);
                                           });
}

void TFileViewSpecs::DoAccept(TFileSide Side, bool Force, TFileSides Sides, const TFileStringArray& Texts)
{
  TFileSession* session = FView.GetSession();
  for (const TFileSide side : SpecInputSides) {
    // Sides that weren't accepted keep their path, even if their edit's text was copied too.
    if (!Sides.Contains(side) || !session->Supports(side)) continue;
    // Setting the clipboard again reads it again.
    if (Force && session->GetSpecs(side) == SpecClipboard) session->SetSpecs(side, {});
    session->SetSpecs(side, Texts[side]);
  }
  // Set before the processing starts, so that a load begun there already finds it.
  FView.PositionAtFirstDiff = true;
  session->ProcessChanges();
  if (TWinControl* main = FView.GetMainControl(Side)) FView.ActivateControl(main);
}

void TFileViewSpecs::OpenClipboard(TFileSide Side)
{
  SetEditText(Side, std::string(SpecClipboard));
  // Forced, because the side may show the clipboard already: its path would then be unchanged and
  // nothing would be read.
  Accept(Side, true);
}

void TFileViewSpecs::Browse(TFileSide Side, TUiSpecKind Kind)
{
  if (TUiSpecComboBox* edit = Edits[Side]) edit->Browse(Kind);
}

// The button and its menu items share one path through Browse and differ in the kind of place they
// start from.
void TFileViewSpecs::OpenClick(void* Sender) { Browse(FView.SideOf(Sender), skDefault); }
void TFileViewSpecs::OpenLocalClick(void* Sender) { Browse(FView.SideOf(Sender), skLocal); }
void TFileViewSpecs::OpenProfileClick(void* Sender) { Browse(FView.SideOf(Sender), skProfile); }
void TFileViewSpecs::OpenClipboardClick(void* Sender) { OpenClipboard(FView.SideOf(Sender)); }
void TFileViewSpecs::SaveClick(void* Sender) { FView.SpecSave(FView.SideOf(Sender)); }

void TFileViewSpecs::EntryChanged(TFileSide Side)
{
  if (TUiSpecComboBox* edit = Edits[Side]) {
    // The prompt BarInit gives the center side goes away once the side has an entry.
    edit->SetEmptyText({});
    SetEditText(*edit, FView.GetSession()->GetSpecs(Side));
    TitleChanged(Side);
  }
}

void TFileViewSpecs::TitleChanged(TFileSide Side)
{
  TUiSpecComboBox* edit = Edits[Side];
  if (!edit) return;
  TFileSession* session = FView.GetSession();
  // A version control path comes first. Only the output falls back to its plain path here; an
  // input side passes its entry along instead.
  std::string spec = session->GetVcsSpecs(Side);
  IVfsEntry* entry = nullptr;
  if (Side == fsOutput) {
    if (spec.empty()) spec = session->GetSpecs(Side);
  } else {
    entry = session->GetEntry(Side);
  }
  TFileContent* con = session->GetCon(Side);
  TSessionView::SpecUpdateTitles(*edit, session->GetTitles(Side), spec, con ? con->GetSubSpec() : std::string(),
                                 entry);
}

void TFileViewSpecs::SpecChecked(TFileSide Side)
{
  TFileSession* session = FView.GetSession();
  TUiSpecComboBox* edit = Edits[Side];
  if (!edit) return;
  // After an error the typed text stays so that it can be corrected. The change notice brings the
  // Load button up to date.
  if (session->GetSpecError(Side)) {
    FView.SpecEditChange(edit);
    return;
  }
  const std::string& spec = session->GetSpecs(Side);
  // The edit takes the session's form of the path, after which the two compare equal and count as
  // accepted.
  SetEditText(*edit, spec);
  // Clipboard and stream specs are not remembered, as the content behind them can't be opened
  // again later.
  if (!spec.empty() && !IsClipContentSpec(spec) && FView.GetViewState()) {
    FView.FileMRUSpecs(Side).Add(spec);
    FView.GetViewState()->Save();
  }
  // The Load button follows: nothing is left to accept on this side.
  if (Side != fsOutput) FView.SpecEditChange(edit);
}

// ---------------------------------------------------------------------------
// Info bars

void TFileViewSpecs::InfoPostResize(TUiSpeedBar* Bar)
{
  // Posted so that the bar is laid out once, after the caller has set all its panes.
  FView.PostCallback([Bar, alive = std::weak_ptr<bool>(FView.FAlive)] {
    if (!alive.expired() && *alive.lock()) Bar->DoResize();
  });
}

void TFileViewSpecs::InfoChecked(TFileSide Side)
{
  TFileSession* session = FView.GetSession();
  TUiSpeedBar* bar = Side == fsOutput ? nullptr : InfoBars[Side];
  if (!bar || bar->Count() == 0) return;
  const bool patch = session->Verb() == verbPatch;
  TFileContent* con = session->GetCon(Side);
  // In a patch session the one file belongs to the left side, so its error is shown there and not
  // repeated on the right.
  const std::string error = con && (!patch || Side == fsLeft) ? con->ErrorMsg() : std::string();
  bar->SetImageIndex(siiError, error.empty() ? -1 : SpecImgError);
  bar->SetText(siiError, error);
  if (patch) {
    // For a patch the time and size panes carry the path and description of the current item; a
    // patch without items leaves both blank.
    const bool none = session->GetPatchCount() == 0;
    bar->SetText(siiTime, none ? std::string() : session->GetPatchItemSpecs(Side, session->GetPatchIndex()));
    bar->SetText(siiSize, none ? std::string() : session->GetPatchItemDescs(Side, session->GetPatchIndex()));
  } else if (bar->Count() > siiCodePage) {
    IVfsEntry* entry = session->GetEntry(Side);
    // Clipboard content has no entry, so its size comes from the stream. With neither of them the
    // pane stays empty.
    TStream* clip = entry || !con ? nullptr : con->GetClipStream();
    bar->SetText(siiTime, entry ? VfsLastModifiedToStr(entry, dsAutoDate) : std::string());
    bar->SetText(siiSize, entry  ? VtByteCountToStr(entry->Size(), true)
                          : clip ? VtByteCountToStr(clip->Size(), true)
                                 : std::string());
    std::string state = entry ? VcsStatusToStr(entry->VcsStatus()) : std::string();
    // "Read-only" takes the place of the version control status, but not while an error is shown.
    if (error.empty() && entry && entry->IsReadOnly()) state = VtLoadResString(SReadOnly);
    bar->SetText(siiState, state);
    bar->SetText(siiConvert, con ? con->GetConvertedMsg() : std::string());
    TVtLineList* list = con ? con->GetList() : nullptr;
    bar->SetText(siiCodePage,
                 session->SupportsLines() && list ? VtComCodePageCaption(list->GetCodePage()) : std::string());
    // The code page can be chosen only for text that loaded without an error and whose content
    // allows it. Otherwise an empty handler takes the drop-down away again.
    const bool codePageList = session->SupportsLines() && con && error.empty() && !con->GetCodePageNoEdit();
    bar->SetOnDropDown(siiCodePage, codePageList ? VtMethod<&TFileView::SpecInfoCodePageListClick>(&FView)
                                                 : TNotifyEvent());
  }
  InfoPostResize(bar);
}

void TFileViewSpecs::InfoLoaded(TFileSide Side)
{
  TFileSession* session = FView.GetSession();
  TUiSpeedBar* bar = Side == fsOutput ? nullptr : InfoBars[Side];
  if (!bar || session->Verb() == verbPatch || !session->SupportsLines() || bar->Count() <= siiLineStyle) return;
  TFileContent* con = session->GetCon(Side);
  TVtLineList* list = con ? con->GetList() : nullptr;
  // Reads the error pane that InfoChecked fills, so that method has to run first; with an error
  // the line style stays blank.
  bar->SetText(siiLineStyle,
               bar->Text(siiError).empty() && list ? LineStyleText(list->GetEndingStyle()) : std::string());
}

void TFileViewSpecs::InfoCleared(TFileSide Side)
{
  TUiSpeedBar* bar = Side == fsOutput ? nullptr : InfoBars[Side];
  if (!bar || bar->Count() == 0) return;
  const bool patch = FView.GetSession()->Verb() == verbPatch;
  bar->SetImageIndex(siiError, -1);
  bar->SetSimpleImageIndex(-1);
  bar->SetSimpleText({});
  // The format pane keeps its text, since InfoFormatsUpdated looks after it. A patch has no format
  // there, so all its panes are emptied.
  for (int i = 0; i < bar->Count(); ++i)
    if (patch || i != siiFormat) bar->SetText(i, {});
  InfoPostResize(bar);
}

void TFileViewSpecs::InfoFormatsUpdated()
{
  TFileSession* session = FView.GetSession();
  for (const TFileSide side : SpecInputSides) {
    TUiSpeedBar* bar = InfoBars[side];
    if (!session->Supports(side) || !bar || bar->Count() <= siiFormat) continue;
    std::string name;
    // A side without a path shows no format unless the session supports editing, where an empty
    // side can still be worked on.
    if (!session->GetSpecs(side).empty() || session->SupportsAnyEditing())
      if (TFileFormat* format = session->GetFormats(side)) {
        name = format->Name();
        // A format without a name is shown under a general caption, so that the pane isn't
        // mistaken for "no format".
        if (name.empty()) name = VtLoadResString(SEverythingElse);
      }
    bar->SetText(siiFormat, name);
    bar->DoResize();
  }
}

bool TFileViewSpecs::InfoBarEquals(int Index) const
{
  TUiSpeedBar* left = InfoBars[fsLeft];
  TUiSpeedBar* right = InfoBars[fsRight];
  // A pane that one of the bars lacks counts as different.
  return left && right && Index < left->Count() && Index < right->Count() && left->Text(Index) == right->Text(Index);
}

void TFileViewSpecs::UpdateInfo()
{
  TUiAction* action = FView.FindAction("ShowSpecInfo");
  bool show = !action || action->Checked();
  // Even with the command off, an error or a message on one supported side brings the bars back,
  // so that it can be seen.
  if (!show)
    if (TFileSession* session = FView.GetSession())
      for (const TFileSide side : SpecInputSides) {
        if (!session->Supports(side)) continue;
        TFileContent* con = session->GetCon(side);
        TUiSpeedBar* bar = InfoBars[side];
        if ((con && !con->ErrorMsg().empty()) || (bar && !bar->SimpleText().empty())) show = true;
      }
  // The bars share one visibility, which keeps the panes beside each other level.
  for (const TFileSide side : SpecInputSides)
    if (TUiSpeedBar* bar = InfoBars[side]) bar->SetVisible(show);
  if (MergePanel && Bars[fsLeft]) {
    const int barHeight = Bars[fsLeft]->Height();
    int infoHeight = 0;
    for (const TFileSide side : SpecInputSides)
      if (TUiSpeedBar* bar = InfoBars[side]) {
        bar->SetTop(barHeight);
        infoHeight = bar->Height();
      }
    // A path bar of 26 and an info bar of 20 make the panel 46 high, or 26 while the info bars are
    // hidden.
    MergePanel->SetHeight(barHeight + (show ? infoHeight : 0));
  }
}

void TFileViewSpecs::SetUnderlines(bool Clear)
{
  TUiSpeedBar* left = InfoBars[fsLeft];
  TUiSpeedBar* right = InfoBars[fsRight];
  if (!left || !right) return;
  const TColor color = GetFileColors().GetViewColors(fiDiffUnderline);
  const int count = std::min(left->Count(), right->Count());
  for (int i = FileSpecInfoFirstUnderlined; i < count; ++i) {
    // Both sides get the same colour, so a difference is underlined in both bars or in neither.
    // Clear removes the lines without comparing.
    const TColor c = Clear || FView.SpecInfoBarEquals(i) ? clNone : color;
    left->SetUnderlineColor(i, c);
    right->SetUnderlineColor(i, c);
  }
}

void TFileViewSpecs::RecolorUnderlines()
{
  const TColor color = GetFileColors().GetViewColors(fiDiffUnderline);
  for (const TFileSide side : {fsLeft, fsRight})
    if (TUiSpeedBar* bar = InfoBars[side])
      for (int i = FileSpecInfoFirstUnderlined; i < bar->Count(); ++i)
        if (bar->UnderlineColor(i) != clNone) bar->SetUnderlineColor(i, color);
}

// ---------------------------------------------------------------------------
// Swapping

void TFileViewSpecs::Swap()
{
  TUiSpecComboBox* l = Edits[fsLeft];
  TUiSpecComboBox* r = Edits[fsRight];
  // Left and right trade what their controls show while the controls stay in place. The center and
  // output sides aren't touched.
  if (l && r) {
    const std::string hint = l->EmptyText();
    l->SetEmptyText(r->EmptyText());
    r->SetEmptyText(hint);
    const TImageIndex image = l->PreImageIndex();
    l->SetPreImageIndex(r->PreImageIndex());
    r->SetPreImageIndex(image);
    const std::string pre = l->PreTitle();
    l->SetPreTitle(r->PreTitle());
    r->SetPreTitle(pre);
    const std::string post = l->PostTitle();
    l->SetPostTitle(r->PostTitle());
    r->SetPostTitle(post);
    // The change handlers are taken off while the texts are exchanged. Otherwise EditChange would
    // run with one edit swapped and the other not, and set the Load buttons from that.
    const TNotifyEvent lChange = l->OnChange;
    const TNotifyEvent rChange = r->OnChange;
    l->OnChange = {};
    r->OnChange = {};
    const std::string text = l->Text();
    l->SetText(r->Text());
    r->SetText(text);
    l->OnChange = lChange;
    r->OnChange = rChange;
    const std::string title = l->Title();
    l->SetTitle(r->Title());
    r->SetTitle(title);
  }
  if (AcceptBtns[fsLeft] && AcceptBtns[fsRight]) {
    // The states are traded as they are and not worked out from the paths again.
    const bool enabled = AcceptBtns[fsLeft]->Enabled();
    AcceptBtns[fsLeft]->SetEnabled(AcceptBtns[fsRight]->Enabled());
    AcceptBtns[fsRight]->SetEnabled(enabled);
  }
  TFileSession* session = FView.GetSession();
  // Needs both Save buttons, which exist only where the side could be edited when its bar was
  // built.
  if (session && session->SupportsEditing(fsLeft) && SaveBtns[fsLeft] && SaveBtns[fsRight]) {
    TUiToolButton* a = SaveBtns[fsLeft];
    TUiToolButton* b = SaveBtns[fsRight];
    const bool enabled = a->Enabled();
    const TImageIndex image = a->ImageIndex();
    const std::string hint = a->Hint();
    // The wanted visibility: the toolbar's own pass would undo a plain one.
    const bool visible = a->WantVisible();
    a->SetEnabled(b->Enabled());
    a->SetImageIndex(b->ImageIndex());
    a->SetHint(b->Hint());
    a->SetWantVisible(b->WantVisible());
    a->UpdateVisible();
    b->SetEnabled(enabled);
    b->SetImageIndex(image);
    b->SetHint(hint);
    b->SetWantVisible(visible);
    b->UpdateVisible();
  }
  TUiSpeedBar* li = InfoBars[fsLeft];
  TUiSpeedBar* ri = InfoBars[fsRight];
  if (li && ri) {
    // Only the panes both bars have can be traded.
    const int count = std::min(li->Count(), ri->Count());
    for (int i = 0; i < count; ++i) {
      const TImageIndex image = li->ImageIndex(i);
      const TColor color = li->UnderlineColor(i);
      const std::string text = li->Text(i);
      li->SetImageIndex(i, ri->ImageIndex(i));
      li->SetUnderlineColor(i, ri->UnderlineColor(i));
      li->SetText(i, ri->Text(i));
      ri->SetImageIndex(i, image);
      ri->SetUnderlineColor(i, color);
      ri->SetText(i, text);
    }
    li->DoResize();
    ri->DoResize();
  }
  // A Save button may have appeared or gone on either side, which changes the room left for the
  // path edits.
  for (const TFileSide side : {fsLeft, fsRight})
    PostResize(side);
}
