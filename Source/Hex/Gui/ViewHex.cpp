/*
 * Joins two hex editors, a thumbnail and a find bar over one session and keeps them in step.
 * Session notices are passed on to the editors and the thumbnail; a cursor or scroll move in one
 * editor is repeated in the other, with FSyncing stopping the echo. Changed settings only mark
 * bits in HexNeeds, which PropsChangedEx works off in a fixed order. Row numbers depend on
 * RowBytes, which UpdateColCount sets from the groups per row. Parented builds the controls once
 * there is a session, and handlers that need them test FParented or the pointers first.
 */
#include "ViewHex.h"

#include "ActnHex.h"
#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "DlgHexReport.h"
#include "DvViews.h"
#include "FrameHexFind.h"
#include "FrameHexSession.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiUtils.h"
#include "VtClipbrd.h"
#include "VtClipboard.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr TFile2Side BothSides[] = {fsLeft, fsRight};
constexpr THexView::THexViewNeeds AllHexNeeds{THexView::needViewColCount, THexView::needViewDisplayFilterActions,
                                              THexView::needViewEditors, THexView::needViewThumbnail};

// Does nothing when the view has no action of that name.
void CheckAction(THexView& View, const char* Name, bool Value)
{
  if (TUiAction* action = View.FindAction(Name)) action->SetChecked(Value);
}

}  // namespace

// Gives at least eight upper-case digits: 255 becomes 000000FF, while a larger address simply
// grows longer. The buffer has room for the 16 digits of a full 64-bit value and the terminator. A
// negative address would print as a huge number, so the callers here test for one first.
std::string HexAddressText(std::int64_t Address)
{
  char text[24];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(Address));
  return text;
}

// 500 is the even split, used when both sides exist or neither does. A side that exists alone gets
// the larger share: left alone gives 750, right alone 250.
std::int32_t HexDefaultLeftRatio(bool LeftExists, bool RightExists)
{
  if (LeftExists == RightExists) return 500;
  return LeftExists ? 750 : 250;
}

// ---------------------------------------------------------------------------
// Handlers and registration

const TDvViewHandler THexView::HandlerItems[] = {
    DvHandler<&THexView::SwapExecute>("Swap"),
    DvHandler<&THexView::CopyRightExecute>("CopyRight"),
    DvHandler<&THexView::CopyLeftExecute>("CopyLeft"),
    DvHandler<&THexView::CutExecute>("Cut"),
    DvHandler<&THexView::CopyExecute>("Copy"),
    DvHandler<&THexView::PasteExecute>("Paste"),
    DvHandler<&THexView::DeleteExecute>("Delete"),
    DvHandler<&THexView::SelectAllExecute>("SelectAll"),
    DvHandler<&THexView::DiffItemNextExecute>("DiffItemNext"),
    DvHandler<&THexView::DiffItemPrevExecute>("DiffItemPrev"),
    DvHandler<&THexView::ExistsNextExecute>("ExistsNext"),
    DvHandler<&THexView::ExistsPrevExecute>("ExistsPrev"),
    DvHandler<&THexView::GoLeftExecute>("GoLeft"),
    DvHandler<&THexView::GoRightExecute>("GoRight"),
    DvHandler<&THexView::GoNextExecute>("GoNext"),
    DvHandler<&THexView::GoNextExecute>("GoPrev"),
    DvHandler<&THexView::FavCompareAllExecute>("FavCompareAll"),
    DvHandler<&THexView::FavDiffExecute>("FavDiff"),
    DvHandler<&THexView::FavSameExecute>("FavSame"),
    DvHandler<&THexView::ItemNumExecute>("ItemNum"),
    DvHandler<&THexView::LittleEndianListExecute>("LittleEndianList"),
    DvHandler<&THexView::BigEndianListExecute>("BigEndianList"),
    DvHandler<&THexView::ShowItemNumExecute>("ShowItemNum"),
    DvHandler<&THexView::OverwritingExecute>("Overwriting"),
    DvHandler<&THexView::ShowThumbnailExecute>("ShowThumbnail"),
    DvHandler<&THexView::GoToExecute>("GoTo"),
    DvHandler<&THexView::FindExecute>("Find"),
    DvHandler<&THexView::ReplaceExecute>("Replace"),
    DvHandler<&THexView::FindNextExecute>("FindNext"),
    DvHandler<&THexView::FindPrevExecute>("FindPrev"),
    DvHandler<&THexView::LayoutExecute>("Layout"),
};
const TDvViewHandlers THexView::Handlers{&TFileView::Handlers, HandlerItems};

const TViewClassRec THexCompareView::ClassRec =
    ViewClassRecOf<THexCompareView>("THexCompareView", &THexCompareSession::ClassRec, &HexSessionFrameClasses,
                                    &HexFormatFrameClasses, &THexFormatGeneralFrame::ClassRec);

namespace {
// Runs during static initialization and registers the view class together with its report dialog.
// The value itself means nothing; the view's constructor names it so that it counts as used.
const bool HexViewsRegistered = [] {
  GetViewClasses().Add(&THexCompareView::ClassRec);
  DvRegisterChildReportDialog<THexReportDialog>(&THexCompareSession::ClassRec);
  return true;
}();
}  // namespace

TVtPersistentClass THexCompareView::ViewCommandsClass() const { return &THexCompareCommands::ClassRec; }

// ---------------------------------------------------------------------------
// THexView

THexView::THexView(TComponent* AOwner) : TFileView(AOwner)
{
  (void)HexViewsRegistered;
  // The base's status bar: the result with its image, insert or overwrite,
  // then the base's last panel.
  TUiStatusPanels& panels = StatusBar->Panels();
  if (panels.Count() > 0) panels.Items(0)->SetWidth(225);
  // PropsChangedEx writes the insert or overwrite text into panel 1, which is this one when the
  // base brought a single panel.
  TUiStatusPanel* mode = panels.Add();
  mode->SetWidth(70);
  mode->SetAlignment(taCenter);
  panels.Add()->SetWidth(225);
}

// Cuts the ties to whatever could still call the view before its parts go: *FHexAlive turns false,
// then the panel and splitter handlers and the five session events set in Parented are cleared.
// The session itself is not deleted here.
THexView::~THexView()
{
  *FHexAlive = false;
  // Just a handler that points to this view is removed; one set by another object stays.
  for (TUiPanel* panel : {MainPanel})
    if (panel && panel->OnResize.Object == this) panel->OnResize = {};
  if (Splitter && Splitter->OnMoved.Object == this) Splitter->OnMoved = {};
  if (THexSession* session = GetSession()) {
    session->OnConEdited = {};
    session->OnCountChanged = {};
    session->OnMapCountChanged = {};
    session->OnMapRangeChanged = {};
    session->OnRangeChanged = {};
  }
  // The editors read the session: they go before it.
  for (THexEditor*& editor : FEditors) {
    // Each pointer is cleared at once, as the notice handlers test the editors for null.
    delete editor;
    editor = nullptr;
  }
  delete Thumbnail;
  Thumbnail = nullptr;
}

// Null without a session and also when the base's session is not a hex session.
THexSession* THexView::GetSession() const { return dynamic_cast<THexSession*>(TFileView::GetSession()); }

THexViewState* THexView::HexViewState() const { return dynamic_cast<THexViewState*>(ViewState()); }

// Falls back to the left editor when the current side has none. The result is still null while no
// editor exists, as CurAddress and EnableControlsEx allow for.
THexEditor* THexView::GetCurEditor() const
{
  THexEditor* editor = GetEditor(CurSide);
  return editor ? editor : FEditors[fsLeft];
}

TWinControl* THexView::GetMainControl(TFileSide Side) { return GetEditor(Side); }

// Turns a row of the editors into a row of the map through the row's first byte. With 16 bytes per
// row, row 3 starts at byte 48; if that byte has map index 80, the result is 5. The session must
// exist, and it stays locked during the conversion.
std::int64_t THexView::ItemToMapItemIndex(std::int64_t Row)
{
  THexSession* session = GetSession();
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  return session->ToMapIndex(Row * RowBytes) / RowBytes;
}

std::string THexView::EditGroupToStr(int Group)
{
  // The view's own groups are tried first, then those of the hex control, then the base's; an
  // empty caption from the hex control means the group is not one of its own.
  if (Group == HexGrpCopyToSide) return VtLoadResString(SHexGrpCopyToSide);
  if (Group == HexGrpReplace) return VtLoadResString(SHexGrpReplace);
  if (const std::string caption = UiHexGrpCaption(Group); !caption.empty()) return caption;
  return TFileView::EditGroupToStr(Group);
}

// ---------------------------------------------------------------------------
// Building

void THexView::Parented()
{
  // Read before the base call, which is where the session comes from: the controls are built only
  // in the call that finds no session before it and a hex session after it.
  const bool first = !Session();
  TFileView::Parented();
  if (!first || FParented || !GetSession()) return;
  // Set before the controls are made, so a handler called during the building already gets past
  // its FParented test and has to cope with editors that are still null.
  FParented = true;
  THexSession* session = GetSession();

  ThumbnailCreate(this);

  // The find bar, top-aligned after the view's other top controls, hidden.
  FindFrame = new THexFindFrame(this, VtMethod<&THexView::FindFrameProcess>(this),
                                VtMethod<&THexView::FindFrameShowNew>(this));

  MainPanel = NewPanel(this, this, "MainPanel", alClient);
  MainPanel->OnResize = VtMethod<&THexView::MainPanelResize>(this);
  PanesCreate(MainPanel, 354, VtMethod<&THexView::SplitterMoved>(this), LeftPanel, Splitter, RightPanel);
  for (TFile2Side side : BothSides) FEditors[side] = new THexEditor(this, side);
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("EditPopup")))
    for (THexEditor* editor : FEditors) editor->SetPopupMenu(popup);
  Thumbnail->SetWheelTarget(FEditors[fsLeft]);
  CurSide = fsLeft;

  // Connected only now that both editors and the thumbnail exist, since the handlers pass the
  // notices straight on to them. The destructor clears the same five events, so a new one must be
  // added there too.
  session->OnConEdited = VtMethod<&THexView::SessionConEdited>(this);
  session->OnCountChanged = VtMethod<&THexView::SessionCountChanged>(this);
  session->OnMapCountChanged = VtMethod<&THexView::SessionMapCountChanged>(this);
  session->OnMapRangeChanged = VtMethod<&THexView::SessionMapRangeChanged>(this);
  session->OnRangeChanged = VtMethod<&THexView::SessionRangeChanged>(this);
  if (const THexViewState* state = HexViewState()) {
    CheckAction(*this, "ShowThumbnail", state->Bools(THexViewState::ipShowThumbnail));
    LeftRatio = state->Ints(THexViewState::ipLeftRatio);
  }
  // Rows already there (a view made over a loaded session).
  if (const std::int64_t count = session->GetCount(); count > 0)
    for (THexEditor* editor : FEditors) editor->ByteCountChanged(0, count);
  // Marks every pass; the work itself is done in PropsChangedEx.
  HexNeeds = AllHexNeeds;
  UpdateLayout();
  MainPanelResize(nullptr);
}

// ---------------------------------------------------------------------------
// Current side

void THexView::ActiveChanged()
{
  TFileView::ActiveChanged();
  if (!FParented) return;
  // Walks up from the focused control to the view, so the focus in a child of an editor counts as
  // that editor.
  for (TWinControl* c = GetActiveControl(); c && c != this; c = c->Parent()) {
    if (auto* editor = dynamic_cast<THexEditor*>(c)) {
      SetCur(editor->Side());
      return;
    }
    // A side's path field at the top of the view also makes its side the current one.
    for (TFile2Side side : BothSides)
      if (c == Specs().Edits[side]) {
        SetCur(side);
        return;
      }
  }
  // The focus is elsewhere, for example in the find bar: the side stays, but the call still
  // refreshes the dimming and the commands.
  SetCur(CurSide);
}

// Makes Side the current one. Calling it with the side that is already current is allowed and only
// refreshes: the editor is shown undimmed and the commands are enabled anew.
void THexView::SetCur(TFile2Side Side)
{
  SpecEditSetCur(Side);
  if (Side != CurSide) {
    // The side being left is dimmed and loses its selection. This has to happen before CurSide
    // changes, because the old editor is looked up by it.
    if (THexEditor* old = GetEditor(CurSide)) {
      old->SetDimPct(GetDvPrefs().Ints(TDvPrefs::ipDimPct));
      old->CmdSelect(TUiHexEditor::skClear);
    }
  }
  if (THexEditor* editor = GetEditor(Side)) editor->SetDimPct(0);
  CurSide = Side;
  EnableControls();
}

// Moves the focus to the side's editor. When the focus cannot move, or moving it did not switch
// the side, SetCur is called directly, so CurSide equals Side on return whenever that side has an
// editor. Without one, nothing changes and the current editor is returned.
THexEditor* THexView::ActivateEditor(TFile2Side Side)
{
  THexEditor* editor = GetEditor(Side);
  if (!editor) return GetCurEditor();
  if (!ActivateControl(editor)) SetCur(Side);
  if (CurSide != Side) SetCur(Side);
  return GetCurEditor();
}

void THexView::ActivateEx()
{
  TFileView::ActivateEx();
  if (FindFrame) FindFrame->ActivateEx();
}

bool THexView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  // The find bar takes its keys first; when it closes with the focus inside
  // it, the current editor has the focus again.
  if (FindFrame && FindFrame->Visible()) {
    // Read before the bar handles the key: once the bar has closed, the focus can no longer be
    // found inside it.
    const bool inside = FindFrame->FocusInside();
    if (FindFrame->IsShortcut(GetActiveControl(), Key, Shift)) {
      if (inside && !FindFrame->Visible()) ActivateCurEditor();
      return true;
    }
  }
  return TFileView::IsShortcut(Key, Shift);
}

// True only when the active control belongs to one of the editors and that editor has the focus.
// EnableControlsEx ties Cut, Copy, Paste and Delete to it, so these are disabled while the focus
// is in the find bar instead of acting on the editor behind it.
bool THexView::GetEditActive()
{
  TWinControl* active = GetActiveControl();
  for (THexEditor* editor : FEditors)
    if (editor && active && (active == editor || UiGetControl(active) == editor)) return editor->Focused();
  return false;
}

bool THexView::AppCommandRun(int Command)
{
  // The desktop's cut (37) and paste (38).
  if (Command == 37 || Command == 38) {
    const char* name = Command == 37 ? "Cut" : "Paste";
    // An enabled action is executed. An action that exists but is disabled lets the command fall
    // through to the base. Without such an action the handler is called directly, with a null
    // sender.
    if (TUiAction* action = FindAction(name); action && action->Enabled()) {
      action->Execute();
      return true;
    }
    if (!FindAction(name)) {
      Command == 37 ? CutExecute(nullptr) : PasteExecute(nullptr);
      return true;
    }
  }
  return TFileView::AppCommandRun(Command);
}

// ---------------------------------------------------------------------------
// Session notices

void THexView::SessionConEdited(void* /*Sender*/, TFile2Side Side)
{
  if (THexEditor* editor = GetEditor(Side)) editor->InvalidateGutter();
}

// Both editors get the same Index and Delta because they show the same session rows. The two
// handlers called afterwards ignore their editor argument, so passing the left one stands for
// both.
void THexView::SessionCountChanged(void* /*Sender*/, std::int64_t Index, std::int64_t Delta)
{
  for (THexEditor* editor : FEditors)
    if (editor) editor->ByteCountChanged(Index, Delta);
  EditorPageChanged(FEditors[fsLeft]);
  EditorSelChanged(FEditors[fsLeft]);
}

void THexView::SessionMapCountChanged(void* /*Sender*/)
{
  if (!Thumbnail) return;
  // Row indexes start at zero, so the count is the row of the map's end plus one. UpdateColCount
  // uses the same formula; the two must stay alike.
  Thumbnail->SetItemCount(ByteToItemIndex(GetSession()->GetMapCount()) + 1);
  Thumbnail->InvalidateAll();
}

void THexView::SessionMapRangeChanged(void* /*Sender*/, std::int64_t First, std::int64_t Last)
{
  if (Thumbnail) Thumbnail->InvalidateItems(ByteToItemIndex(First), ByteToItemIndex(Last));
}

void THexView::SessionRangeChanged(void* /*Sender*/, std::int64_t First, std::int64_t Last)
{
  for (THexEditor* editor : FEditors)
    if (editor) editor->ByteRangeChanged(First, Last);
}

// Passes the session's begin and end on to the editors and the thumbnail, so each begin needs its
// matching end.
void THexView::SessionUpdating(void* Sender, bool Begin)
{
  TFileView::SessionUpdating(Sender, Begin);
  for (THexEditor* editor : FEditors)
    if (editor) Begin ? editor->BeginUpdate() : editor->EndUpdate();
  if (Thumbnail) Begin ? Thumbnail->BeginUpdate() : Thumbnail->EndUpdate();
}

void THexView::SessionJobStatusChanged(void* Sender)
{
  TFileView::SessionJobStatusChanged(Sender);
  const bool running = GetSession()->JobStatus() == jcsRunning;
  if (!running) PosClear();
  for (THexEditor* editor : FEditors)
    if (editor) editor->SetBusy(running);
  // Once the job is no longer running, the save or no-edit text of both sides is worked out again.
  if (!running)
    for (TFile2Side side : BothSides) SessionConNeedsSaveChanged(Sender, side);
}

void THexView::SessionConNeedsSaveChanged(void* Sender, TFileSide Side)
{
  TFileView::SessionConNeedsSaveChanged(Sender, Side);
  THexEditor* editor = GetEditor(Side);
  THexSession* session = GetSession();
  // Panel 0 of an editor shows the address and panel 1 the text set here, hence the test for two
  // panels.
  if (!editor || !session || editor->StatusPanels().Count() < 2) return;
  std::string text;
  // No-edit wins over needs-save. When neither holds, the text stays empty and clears the panel.
  if (session->GetAnyNoEdit(Side))
    text = VtLoadResString(SFileNoEdit);
  else if (session->GetConNeedsSaveSides().Contains(Side))
    text = VtLoadResString(SFileNeedsSave);
  editor->StatusPanels().Items(1)->SetText(text);
}

// Path leads from the session down to the changed property. Its length is tested first, since a
// shorter path has no second entry to read.
void THexView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TFileView::SessionPropChanged(Sender, Path);
  if (Path.size() >= 2 && Path[0] == TSession::ipState && Path[1] == TFileSessionState::ipDisplayFilter)
    HexNeeds.Include(needViewDisplayFilterActions);
}

void THexView::BeforeSessionDisable()
{
  TFileView::BeforeSessionDisable();
  // Paints what is still pending now, before the session is disabled.
  for (THexEditor* editor : FEditors)
    if (editor) editor->Update();
  if (Thumbnail) Thumbnail->Update();
}

// ---------------------------------------------------------------------------
// Keeping the editors in step

void THexView::SetAddressPanels(std::int64_t Index)
{
  THexSession* session = GetSession();
  // -1 stands for no address: the side's panel is then left empty. An empty session also hands row
  // -1 to the thumbnail.
  std::array<std::int64_t, 2> address{-1, -1};
  std::int64_t mapRow = -1;
  if (session->GetCount() > 0) {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    // The cursor may stand behind the last byte. With 100 bytes, index 100 is shown as byte 99,
    // whereas CurAddress gives no address there.
    const std::int64_t index = std::min(Index, session->GetCount() - 1);
    mapRow = ByteToItemIndex(session->ToMapIndex(index));
    for (TFile2Side side : BothSides) address[side] = session->GetConIndex(side, index);
  }
  for (TFile2Side side : BothSides)
    if (THexEditor* editor = FEditors[side]; editor && editor->StatusPanels().Count() > 0)
      editor->StatusPanels().Items(0)->SetText(address[side] >= 0 ? HexAddressText(address[side]) : std::string());
  if (Thumbnail) Thumbnail->SetCurItemIndex(mapRow);
}

void THexView::EditorCurChanged(THexEditor* Editor)
{
  if (!FParented) return;
  const TUiHexPos pos = Editor->CurPos();
  // Moving the other editor raises this handler again for that editor. FSyncing is then set, so
  // the move is not sent back, which would otherwise go round without end.
  if (!FSyncing) {
    ++FSyncing;
    auto done = VtOnScopeExit([this] { --FSyncing; });
    for (THexEditor* other : FEditors)
      if (other && other != Editor) other->Notify(other->SetCurPos(pos));
  }
  SetAddressPanels(pos.Byte);
  // The guard above has already been released at the end of its block, so this test holds in the
  // outer call but not in the nested one made for the other editor.
  if (GetSession()->JobStatus() == jcsRunning && !FSyncing) PosClear();
}

void THexView::EditorTopItemChanged(THexEditor* Editor)
{
  // Returns at once during syncing, unlike EditorCurChanged, which still has the address panels to
  // fill.
  if (!FParented || FSyncing) return;
  ++FSyncing;
  auto done = VtOnScopeExit([this] { --FSyncing; });
  for (THexEditor* other : FEditors)
    if (other && other != Editor) other->Notify(other->VScrollTo(Editor->TopItem(), false));
  if (GetSession()->JobStatus() == jcsRunning) PosClear();
}

void THexView::EditorTopHorzChanged(THexEditor* Editor)
{
  // Same scheme as for the vertical position; horizontal scrolling leaves a running job's position
  // alone.
  if (!FParented || FSyncing) return;
  ++FSyncing;
  auto done = VtOnScopeExit([this] { --FSyncing; });
  for (THexEditor* other : FEditors)
    if (other && other != Editor) other->Notify(other->HScrollTo(Editor->TopHorz(), false));
}

void THexView::EditorPageChanged(THexEditor* /*Editor*/)
{
  if (!FParented) return;
  UpdateThumbnailViewport();
  // Fitted to the width: a pass when the groups that fit now differ.
  const THexViewState* state = HexViewState();
  // A different number of fitting groups matters only when the count is detected. FGroupsPerRow is
  // what UpdateColCount last applied.
  if (state && state->Bools(THexViewState::ipGroupCountDetect) && GroupsThatFit() != FGroupsPerRow) {
    HexNeeds.Include(needViewColCount);
    // Within a settings pass the call is posted, as calling PropsChanged here would start a pass
    // inside the pass. FColCountPosted keeps it to one waiting callback: when it is already true,
    // the right side of the || is not evaluated; otherwise the callback is posted and the comma
    // expression gives true.
    if (FInPropsPass)
      FColCountPosted = FColCountPosted || (PostCallback([this] {
                                              FColCountPosted = false;
                                              // The pass that was running may have done the work
                                              // meanwhile; then the bit is gone and no new pass is
                                              // needed.
                                              if (HexNeeds.Contains(needViewColCount)) PropsChanged(this);
                                            }),
                                            true);
    else
      PropsChanged(this);
  }
}

void THexView::EditorSelChanged(THexEditor* /*Editor*/)
{
  // Gathers many selection changes into one EnableControls: as long as a callback is waiting,
  // further calls return here.
  if (!FParented || FEnablePosted) return;
  FEnablePosted = true;
  PostCallback([this] {
    // Cleared before the call, so a change raised by EnableControls itself can post again.
    FEnablePosted = false;
    EnableControls();
  });
}

void THexView::EditorBodyHeightChanged(THexEditor* /*Editor*/)
{
  // While the view is being built, the first editor can report its size before the second exists.
  if (!FEditors[fsLeft] || !FEditors[fsRight]) return;
  // Both show as many rows as the lower one.
  const int h = std::min(FEditors[fsLeft]->Body().Height(), FEditors[fsRight]->Body().Height());
  for (THexEditor* editor : FEditors) editor->SetBodyMinHeight(h);
}

void THexView::EditorBodyWidthChanged(THexEditor* /*Editor*/)
{
  if (!FEditors[fsLeft] || !FEditors[fsRight]) return;
  // The narrower body decides: widths of 600 and 450 give both editors 450.
  const int w = std::min(FEditors[fsLeft]->Body().Width(), FEditors[fsRight]->Body().Width());
  for (THexEditor* editor : FEditors) editor->SetBodyMinWidth(w);
}

bool THexView::EditorMouseWheel(TShiftState Shift, int WheelDelta)
{
  // The set must be exactly Shift and Ctrl; one more key or button in it leaves the wheel to the
  // editor.
  if (Shift != TShiftState{ssShift, ssCtrl}) return false;
  DisplayFontInc(-UiWheelScrollAmt(GetCurEditor(), WheelDelta));
  return true;
}

// ---------------------------------------------------------------------------
// Settings

void THexView::PropChanged(void* Sender, std::int32_t Index)
{
  // Nothing is applied here. The sender tells which settings changed and the index which passes
  // they need; PropsChangedEx does the work, so several changes can share one pass.
  TFileView::PropChanged(Sender, Index);
  if (PrefsManager && Sender == &GetDvPrefs()) {
    if (Index == TDvPrefs::ipThumbnailScroll) HexNeeds.Include(needViewThumbnail);
    if (Index == TDvPrefs::ipDimPct) HexNeeds.Include(needViewEditors);
  } else if (ColorsManager && Sender == &GetFileColors()) {
    TFileColorIndex slot{};
    bool dark = false;
    if (Index == TFileColors::ipSelSystem) {
      HexNeeds.Include(needViewEditors);
    } else if (TFileColors::GetColorIndex(Index, slot, dark)) {
      HexNeeds.Include(needViewEditors);
      HexNeeds.Include(needViewThumbnail);
    } else if (Index == TFileColors::ipHexFont || Index == TFileColors::ipInsigDiffFontStyle ||
               Index == TFileColors::ipReplacedDiffFontStyle || Index == TFileColors::ipSigDiffFontStyle) {
      HexNeeds.Include(needViewEditors);
    }
  } else if (Sender && Sender == ViewState()) {
    switch (Index) {
    case THexViewState::ipOverwriting:
    case THexViewState::ipShowItemNum: HexNeeds.Include(needViewEditors); break;
    // These four share one bit because UpdateColCount hands all of them on together.
    case THexViewState::ipGroupCountDetect:
    case THexViewState::ipGroupCount:
    case THexViewState::ipGroupByteCount:
    case THexViewState::ipContextCount: HexNeeds.Include(needViewColCount); break;
    case THexViewState::ipShowThumbnail: HexNeeds.Include(needViewThumbnail); break;
    default: break;
    }
  }
}

int THexView::GroupsThatFit() const
{
  // The columns the wider editor's body shows, fitted as groups.
  const THexViewState* state = HexViewState();
  const int groupBytes = state ? state->Ints(THexViewState::ipGroupByteCount) : 8;
  int columns = 0;
  for (THexEditor* editor : FEditors)
    if (editor) columns = std::max(columns, editor->HorzInPage());
  // At least one group, even when the editors have no columns yet; UpdateColCount builds RowBytes
  // from this, and rows are divided by it.
  return std::max(UiGroupCount(groupBytes, columns), 1);
}

// Works out the groups per row and passes the new row width to the session state, the thumbnail
// and the editors. For example, 8 bytes per group and 2 groups give rows of 16 bytes.
void THexView::UpdateColCount()
{
  THexSession* session = GetSession();
  const THexViewState* state = HexViewState();
  const int groupBytes = state ? state->Ints(THexViewState::ipGroupByteCount) : 8;
  int groups = state ? state->Ints(THexViewState::ipGroupCount) : 1;
  // The stored count is used only when there is a view state and detection is off.
  if (!state || state->Bools(THexViewState::ipGroupCountDetect)) groups = GroupsThatFit();
  // A stored count of 0 would make RowBytes zero and the divisions by it fail.
  groups = std::max(groups, 1);
  // The old width is needed further down, to find the first byte shown and to see whether the rows
  // changed at all.
  const std::int64_t oldRowBytes = RowBytes;
  FGroupsPerRow = groups;
  RowBytes = static_cast<std::int64_t>(groupBytes) * groups;
  THexSessionState& hexState = session->GetState();
  if (state) hexState.SetContextCount(state->Ints(THexViewState::ipContextCount));
  hexState.SetGroupByteCount(groupBytes);
  hexState.SetGroupCount(groups);
  if (Thumbnail) {
    Thumbnail->SetItemCount(ByteToItemIndex(session->GetMapCount()) + 1);
    if (oldRowBytes != RowBytes) Thumbnail->InvalidateAll();
  }
  // The first byte shown stays on top when the rows change their width.
  const std::int64_t topByte = FEditors[fsLeft] ? FEditors[fsLeft]->TopItem() * oldRowBytes : 0;
  for (THexEditor* editor : FEditors)
    if (editor) editor->SetColCount(groupBytes, groups);
  // If row 10 of 16 bytes was on top, its first byte is 160. With 24 bytes per row that is 160 /
  // 24 = row 6, which holds bytes 144 to 167. Only the left editor is scrolled;
  // EditorTopItemChanged takes the right one along.
  if (oldRowBytes != RowBytes && FEditors[fsLeft]) FEditors[fsLeft]->CmdVScrollTo(topByte / RowBytes, false);
}

void THexView::EnableEditor(THexEditor* Editor)
{
  const TFileColors& colors = GetFileColors();
  const THexViewState* state = HexViewState();
  const TFile2Side side = Editor->Side();
  // The scope guard ends the update on return, so the settings below reach the editor as one
  // batch.
  Editor->BeginUpdate();
  auto end = VtOnScopeExit([Editor] { Editor->EndUpdate(); });
  Editor->SetColor(colors.GetViewColors(fiBG));
  Editor->SetDiffBgColor(colors.GetBGColor(TFileColorConditions{fcSigDiff, fcHasSigConflict}, -1));
  Editor->SetDiffFgColor(colors.GetFGColor(TFileColorConditions{fcSigDiff}, -1));
  Editor->SetDiffFontStyle(colors.GetFontStyle(TFileColorConditions{fcSigDiff}, TFileColors::ipHexFont, -1));
  // The same rule as in SetCur: the current side is never dimmed.
  Editor->SetDimPct(side == CurSide ? 0 : GetDvPrefs().Ints(TDvPrefs::ipDimPct));
  VtFontDefToFont(colors.GetFontDefs(TFileColors::ipHexFont), Editor->Body().Font(), 96);
  Editor->Body().Font().SetColor(colors.GetViewColors(fiFG));
  // Has to follow the font changes above, since this is how the editor learns of them. A page
  // change it raises can mark needViewColCount again, which the loop in PropsChangedEx then takes
  // up.
  Editor->BodyFontChanged();
  Editor->SetGutterBgColor(colors.GetViewColors(fiGutterBG));
  Editor->SetGutterFgColor(colors.GetViewColors(fiGutterFG));
  // Without a view state the editor inserts and shows the addresses.
  Editor->SetOverwriting(state && state->Bools(THexViewState::ipOverwriting));
  Editor->SetShowItemNum(!state || state->Bools(THexViewState::ipShowItemNum));
}

// Works off the bits in HexNeeds: columns first, then filter actions, editors, columns again if
// the fonts changed them, and the thumbnail. No sender means that everything is due.
void THexView::PropsChangedEx(void* Sender)
{
  if (!Sender)
    HexNeeds = AllHexNeeds;
  else if (Sender == &ThemeServices()) {
    HexNeeds.Include(needViewEditors);
    HexNeeds.Include(needViewThumbnail);
  }
  // The bits stay set, so nothing marked before the controls exist is lost.
  if (!FParented || !GetSession()) {
    TFileView::PropsChangedEx(Sender);
    return;
  }
  const THexViewState* state = HexViewState();
  // A page change inside the pass (new fonts, new widths) only marks the
  // groups per row again; the pass repeats them once it is done.
  ++FInPropsPass;
  auto leave = VtOnScopeExit([this] { --FInPropsPass; });
  if (HexNeeds.Contains(needViewColCount)) {
    // Cleared before the work, so that a page change raised by UpdateColCount can set it again.
    HexNeeds.Exclude(needViewColCount);
    UpdateColCount();
  }
  if (HexNeeds.Contains(needViewDisplayFilterActions)) {
    // Marks the base's own command pass as well, in time for the base call at the end.
    Needs.Include(needViewCommands);
    DisplayFilterChecks();
    HexNeeds.Exclude(needViewDisplayFilterActions);
  }
  if (HexNeeds.Contains(needViewEditors)) {
    const bool overwriting = state && state->Bools(THexViewState::ipOverwriting);
    if (StatusBar->Panels().Count() > 1)
      StatusBar->Panels().Items(1)->SetText(VtLoadResString(overwriting ? SFileOverwrite : SFileInsert));
    CheckAction(*this, "ShowItemNum", !state || state->Bools(THexViewState::ipShowItemNum));
    CheckAction(*this, "Overwriting", overwriting);
    HexNeeds.Exclude(needViewEditors);
    for (THexEditor* editor : FEditors)
      if (editor) EnableEditor(editor);
  }
  // The widths the new fonts give.
  for (int pass = 0; pass < 2 && HexNeeds.Contains(needViewColCount); ++pass) {
    // A new column count can change the widths and ask for yet another one. Two rounds are the
    // limit, so counts that swing back and forth cannot hold the pass; a bit that is left over is
    // served by the callback posted in EditorPageChanged.
    HexNeeds.Exclude(needViewColCount);
    UpdateColCount();
  }
  if (HexNeeds.Contains(needViewThumbnail)) {
    ThumbnailSettingsChanged(!state || state->Bools(THexViewState::ipShowThumbnail));
    HexNeeds.Exclude(needViewThumbnail);
  }
  TFileView::PropsChangedEx(Sender);
}

void THexView::SaveViewState()
{
  if (THexViewState* state = HexViewState())
    state->Save(true);
  else
    PropsChanged(this);
}

// ---------------------------------------------------------------------------
// Panes

void THexView::UpdateLayout()
{
  TFileView::UpdateLayout();
  if (!FParented) return;
  const bool overUnder = GetOverUnder();
  // Side by side, both editors scroll together and the left one can do without its vertical bar.
  // One above the other, each keeps its own.
  const bool single = GetDvPrefs().Bools(TDvPrefs::ipFileVertScrollBarSingle) && !overUnder;
  FEditors[fsLeft]->SetScrollBars(single ? ssHorizontal : ssBoth);
  FEditors[fsRight]->SetScrollBars(ssBoth);
  // Alignment is off while panel and splitter change their edge, and on again when the block below
  // ends, before MainPanelResize sets the sizes.
  MainPanel->DisableAlign();
  {
    auto enable = VtOnScopeExit([this] { MainPanel->EnableAlign(); });
    if (overUnder) {
      LeftPanel->SetAlign(alTop);
      Splitter->SetAlign(alTop);
      Splitter->SetHeight(3);
      // Controls aligned to the same edge are ordered by position, so the splitter is put right
      // behind the panel; otherwise it could end up before it.
      Splitter->SetTop(LeftPanel->Top() + LeftPanel->Height());
    } else {
      LeftPanel->SetAlign(alLeft);
      Splitter->SetAlign(alLeft);
      Splitter->SetWidth(3);
      Splitter->SetLeft(LeftPanel->Left() + LeftPanel->Width());
    }
    // Either the ratio from the view state is used or one derived from which sides exist; a side
    // without content counts as not existing.
    if (GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio)) {
      if (const THexViewState* state = HexViewState()) LeftRatio = state->Ints(THexViewState::ipLeftRatio);
    } else {
      const THexSession* session = GetSession();
      const THexContent* left = session->GetCon(fsLeft);
      const THexContent* right = session->GetCon(fsRight);
      LeftRatio = HexDefaultLeftRatio(left && left->GetExists(), right && right->GetExists());
    }
  }
  MainPanelResize(nullptr);
}

void THexView::MainPanelResize(void* /*Sender*/)
{
  if (FParented) PanesResize(*MainPanel, *LeftPanel, LeftRatio);
}

void THexView::SplitterMoved(void* /*Sender*/)
{
  // The entry passed here is the one UpdateLayout reads the ratio from.
  PanesMoved(*MainPanel, *LeftPanel, LeftRatio, HexViewState(), THexViewState::ipLeftRatio);
}

// ---------------------------------------------------------------------------
// Enabling

std::int64_t THexView::CurAddress()
{
  THexSession* session = GetSession();
  THexEditor* editor = GetCurEditor();
  // -1 stands for no address; the callers test for a negative value.
  if (!session || !editor || session->GetCount() == 0) return -1;
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  const std::int64_t index = editor->CurPos().Byte;
  // Behind the last byte there is no address, so the cursor position is not clamped here.
  if (index >= session->GetCount()) return -1;
  return session->GetConIndex(CurSide, index);
}

// Empty for a negative address; 4096 is inserted into the text as 00001000.
std::string THexView::ItemNumCaption(std::int64_t Address)
{
  if (Address < 0) return {};
  return Format(VtLoadResString(SHexItemNum), {HexAddressText(Address)});
}

// Sets the state of the commands from the current side, the cursor, the selection, the clipboard
// and the job. SetCur calls EnableControls, and EditorSelChanged posts it, so the commands follow
// both the side and the selection.
void THexView::EnableControlsEx()
{
  TFileView::EnableControlsEx();
  THexSession* session = GetSession();
  THexEditor* editor = GetCurEditor();
  if (!FParented || !session || !editor) return;
  const std::int64_t cur = editor->CurPos().Byte;
  const bool hasData = editor->SelExists() || session->GetCount() > 0;
  TFileSides editSides;
  for (TFile2Side side : BothSides)
    if (session->GetEditAllowed(side)) editSides.Include(side);
  const bool curEditable = editSides.Contains(CurSide);
  const std::int64_t address = CurAddress();
  const bool selBytes = editor->SelByteExists();
  // Copying to a side waits for a job that ended in success, not merely one that stopped.
  const bool done = session->GetAllJobStatus() == jcsSuccess;
  const bool active = GetEditActive();
  const auto enable = [this](const char* Name, bool Condition) {
    if (TUiAction* action = FindAction(Name)) UiEnable(action, true, Condition);
  };
  enable("CopyRight", hasData && active && editSides.Contains(fsRight) && done);
  enable("CopyLeft", hasData && active && editSides.Contains(fsLeft) && done);
  // Copy to Other Side shows and acts as the copy toward the other side.
  if (TUiAction* side = FindAction("CopySide")) {
    const bool toRight = CurSide == fsLeft;
    // Has to come after the two copy commands are set above, because their fresh state is taken
    // over here.
    TUiAction* target = FindAction(toRight ? "CopyRight" : "CopyLeft");
    UiEnable(side, !target || target->Visible(), target && target->Enabled());
    if (target) {
      side->SetCaption(target->Caption());
      side->SetShortCaption(target->ShortCaption());
      side->SetHint(target->Hint());
      side->SetImageIndex(target->ImageIndex());
    }
    // The handler is set anew each time, since the direction turns round with the current side.
    side->OnExecute = toRight ? VtMethod<&THexView::CopyRightExecute>(this) : VtMethod<&THexView::CopyLeftExecute>(this);
  }
  // Cut and Delete need a selection and an editable side; Copy, below, needs only the selection.
  enable("Cut", active && curEditable && selBytes);
  enable("Delete", active && curEditable && selBytes);
  enable("Copy", active && selBytes);
  enable("Paste", active && curEditable && VtClipboardIsHex());
  enable("SelectAll", active);
  // One editable side is enough, even if it is not the current one.
  enable("Replace", !editSides.Empty());
  // Searching is also offered while the job has not succeeded yet, when the count may still be 0.
  for (const char* name : {"Find", "FindNext", "FindPrev"}) enable(name, session->GetCount() > 0 || !done);
  if (FindFrame) FindFrame->Enable(CurSide, editSides);
  for (const bool forward : {true, false})
    if (TUiAction* action = FindAction(forward ? "DiffItemNext" : "DiffItemPrev"))
      DiffEnable(*action, forward, session->NextDiffItemExists(forward, cur), false);
  if (TUiAction* action = FindAction("ItemNum")) {
    // The same condition serves for visible and enabled, so the command disappears where the
    // cursor has no address.
    UiEnable(action, address >= 0, address >= 0);
    action->SetCaption(ItemNumCaption(address));
  }
  for (const char* name : {"LittleEndianList", "BigEndianList"})
    if (TUiAction* action = FindAction(name)) UiEnable(action, address >= 0, address >= 0);
}

// ---------------------------------------------------------------------------
// Swap

void THexView::SwapExecute(void* Sender)
{
  TFileView::SwapExecute(Sender);
  if (!FParented) return;
  // The selection belongs to the side's old content, so it is dropped after the base has swapped.
  GetCurEditor()->CmdSelect(TUiHexEditor::skClear);
  TUiStatusPanels& left = FEditors[fsLeft]->StatusPanels();
  TUiStatusPanels& right = FEditors[fsRight]->StatusPanels();
  // The texts change places instead of being worked out again; if the editors differ in their
  // number of panels, only the common ones are exchanged.
  for (int i = 0; i < std::min(left.Count(), right.Count()); ++i) {
    const std::string text = left.Items(i)->Text();
    left.Items(i)->SetText(right.Items(i)->Text());
    right.Items(i)->SetText(text);
  }
  for (THexEditor* editor : FEditors) editor->InvalidateBody();
  if (Thumbnail) Thumbnail->InvalidateAll();
  EnableControls();
  // The focus goes to the other side and so follows the content the user was working in.
  ActivateEditor(File2OtherSide[CurSide]);
}

// ---------------------------------------------------------------------------
// Commands

void THexView::CopyRightExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopyTo(fsRight); }
void THexView::CopyLeftExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopyTo(fsLeft); }
void THexView::CutExecute(void* /*Sender*/) { GetCurEditor()->CmdDelete(TUiHexEditor::dkCut); }
void THexView::CopyExecute(void* /*Sender*/) { GetCurEditor()->CmdCopy(); }
void THexView::PasteExecute(void* /*Sender*/) { GetCurEditor()->CmdInsert(TUiHexEditor::ikPaste); }
void THexView::DeleteExecute(void* /*Sender*/) { GetCurEditor()->CmdDelete(TUiHexEditor::dkSel); }
void THexView::SelectAllExecute(void* /*Sender*/) { GetCurEditor()->CmdSelect(TUiHexEditor::skAll); }
void THexView::DiffItemNextExecute(void* /*Sender*/) { GetCurEditor()->CmdMoveToDiffItem(true, false); }
void THexView::DiffItemPrevExecute(void* /*Sender*/) { GetCurEditor()->CmdMoveToDiffItem(false, false); }
void THexView::ExistsNextExecute(void* /*Sender*/) { GetCurEditor()->CmdMoveToExists(true); }
void THexView::ExistsPrevExecute(void* /*Sender*/) { GetCurEditor()->CmdMoveToExists(false); }
void THexView::GoLeftExecute(void* /*Sender*/) { ActivateEditor(fsLeft); }
void THexView::GoRightExecute(void* /*Sender*/) { ActivateEditor(fsRight); }
// With two sides, next and previous are the same step, which is why GoPrev is bound to this
// handler too.
void THexView::GoNextExecute(void* /*Sender*/) { ActivateEditor(File2OtherSide[CurSide]); }
void THexView::FavCompareAllExecute(void* /*Sender*/) { DisplayFilterFav(favCompareAll); }
void THexView::FavDiffExecute(void* /*Sender*/) { DisplayFilterFav(favDiff); }
void THexView::FavSameExecute(void* /*Sender*/) { DisplayFilterFav(favSame); }

void THexView::ItemNumExecute(void* /*Sender*/)
{
  // Without an address the clipboard keeps its content.
  if (const std::int64_t address = CurAddress(); address >= 0) VtSetClipboardText(HexAddressText(address));
}

void THexView::EndianListFill(TMenuItem& Menu, bool BigEndian)
{
  // Removes the entries of an earlier fill, which carry the same "Endian" tag as those added
  // below; without this they would pile up with each opening.
  UiClearDyn(Menu, "Endian");
  THexSession* session = GetSession();
  THexEditor* editor = GetCurEditor();
  if (!session || !editor) return;
  // Keeps its default value when the session is empty; the lines are built from it all the same.
  THexEndianData data;
  if (session->GetCount() > 0) {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    // A cursor behind the end uses the last byte, as in SetAddressPanels.
    const std::int64_t index = std::min(editor->CurPos().Byte, session->GetCount() - 1);
    data = session->GetData(CurSide, session->ToMapIndex(index), BigEndian);
  }
  for (const THexEndianLine& line : HexEndianLines(data, DefaultFormatSettings().DecimalSeparator))
    UiAddDyn(Menu, "Endian", line.Caption, line.Hint, {}, 0);
}

// Sender is either the list's action or a menu item. For the action, the menu items of this view
// that are linked to it are filled; a menu item is filled itself.
void THexView::EndianListClick(void* Sender, bool BigEndian)
{
  TUiAction* action = FindAction(BigEndian ? "BigEndianList" : "LittleEndianList");
  auto* component = static_cast<TComponent*>(Sender);
  if (action && component == action) {
    for (int i = 0; i < ComponentCount(); ++i)
      if (auto* item = dynamic_cast<TMenuItem*>(Components(i)); item && item->Action() == action)
        EndianListFill(*item, BigEndian);
    return;
  }
  if (auto* menu = dynamic_cast<TMenuItem*>(component)) EndianListFill(*menu, BigEndian);
}

void THexView::ShowItemNumExecute(void* Sender)
{
  THexViewState* state = HexViewState();
  if (!state) return;
  const auto* action = static_cast<TUiAction*>(Sender);
  // With an action as the sender, its check mark is the new value. With a null sender the stored
  // value is flipped.
  state->SetBools(THexViewState::ipShowItemNum, action ? action->Checked() : !state->Bools(THexViewState::ipShowItemNum));
  SaveViewState();
}

void THexView::OverwritingExecute(void* Sender)
{
  THexViewState* state = HexViewState();
  if (!state) return;
  const auto* action = static_cast<TUiAction*>(Sender);
  // Sender is read as in ShowItemNumExecute: the action's check mark counts, and null flips the
  // stored value.
  state->SetBools(THexViewState::ipOverwriting, action ? action->Checked() : !state->Bools(THexViewState::ipOverwriting));
  SaveViewState();
}
