/*
 * Shows a table comparison as two main grids and a strip with two details panes, and keeps them in
 * step with the session. Parented builds the controls once and hooks the session's events; the
 * destructor stops jobs and unhooks before it frees the editors. Setting changes are collected as
 * flags in TableNeeds, and PropsChangedEx does the work and clears them. CurSide, FCurDetails and
 * FCurSheet say what a command acts on; most commands activate the current editor and hand it the
 * work. FSyncing stops cursor and scroll changes from echoing between the editors.
 */
#include "ViewTable.h"

#include "ActnTable.h"
#include "DlgJobsCancel.h"
#include "DlgTableGoTo.h"
#include "DlgTableReport.h"
#include "DlgTableSort.h"
#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvViews.h"
#include "FrameTableFind.h"
#include "FrameTableFormat.h"
#include "FrameTableSessionColumns.h"
#include "FrameTableSessionSpecs.h"
#include "TableDetect.h"
#include "TableReport.h"
#include "UiImages.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiTabFooter.h"
#include "UiUtils.h"
#include "ViewTableJobs.h"
#include "ViewTableMeasure.h"
#include "VtClipbrd.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr TFile2Side BothSides[] = {fsLeft, fsRight};
// Holds each need that PropsChangedEx handles. A need added there belongs here too, or a full
// refresh would miss it.
constexpr TTableView::TTableViewNeeds AllTableNeeds{
    TTableView::needViewColWidths, TTableView::needViewDetailsPanel, TTableView::needViewDisplayFilterActions,
    TTableView::needViewEditors,   TTableView::needViewSessionState, TTableView::needViewThumbnail};

void CheckAction(TTableView& View, const char* Name, bool Value)
{
  if (TUiAction* action = View.FindAction(Name)) action->SetChecked(Value);
}

}  // namespace

// The ratio is the left pane's share in thousandths. Two files, or none, share evenly at 500; a
// file without a partner gets 750 for its own pane, so a lone right file gives 250.
std::int32_t TableDefaultLeftRatio(bool LeftExists, bool RightExists)
{
  if (LeftExists == RightExists) return 500;
  return LeftExists ? 750 : 250;
}

// ---------------------------------------------------------------------------
// Handlers and registration

const TDvViewHandler TTableView::HandlerItems[] = {
    DvHandler<&TTableView::SwapExecute>("Swap"),
    DvHandler<&TTableView::CopyRightExecute>("CopyRight"),
    DvHandler<&TTableView::CopyLeftExecute>("CopyLeft"),
    DvHandler<&TTableView::CopyCellRightExecute>("CopyCellRight"),
    DvHandler<&TTableView::CopyCellLeftExecute>("CopyCellLeft"),
    DvHandler<&TTableView::CutExecute>("Cut"),
    DvHandler<&TTableView::CopyExecute>("Copy"),
    DvHandler<&TTableView::PasteExecute>("Paste"),
    DvHandler<&TTableView::DeleteExecute>("Delete"),
    DvHandler<&TTableView::DeleteItemExecute>("DeleteItem"),
    DvHandler<&TTableView::DeleteColExecute>("DeleteCol"),
    DvHandler<&TTableView::InsertItemBeforeExecute>("InsertItemBefore"),
    DvHandler<&TTableView::InsertItemAfterExecute>("InsertItemAfter"),
    DvHandler<&TTableView::InsertColBeforeExecute>("InsertColBefore"),
    DvHandler<&TTableView::InsertColAfterExecute>("InsertColAfter"),
    DvHandler<&TTableView::ModifyExecute>("Modify"),
    DvHandler<&TTableView::SelectAllExecute>("SelectAll"),
    DvHandler<&TTableView::DiffNextExecute>("DiffNext"),
    DvHandler<&TTableView::DiffPrevExecute>("DiffPrev"),
    DvHandler<&TTableView::DiffItemNextExecute>("DiffItemNext"),
    DvHandler<&TTableView::DiffItemPrevExecute>("DiffItemPrev"),
    DvHandler<&TTableView::DiffSheetNextExecute>("DiffSheetNext"),
    DvHandler<&TTableView::DiffSheetPrevExecute>("DiffSheetPrev"),
    DvHandler<&TTableView::EditNextExecute>("EditNext"),
    DvHandler<&TTableView::EditPrevExecute>("EditPrev"),
    DvHandler<&TTableView::ExistsNextExecute>("ExistsNext"),
    DvHandler<&TTableView::ExistsPrevExecute>("ExistsPrev"),
    DvHandler<&TTableView::GoLeftExecute>("GoLeft"),
    DvHandler<&TTableView::GoRightExecute>("GoRight"),
    DvHandler<&TTableView::GoNextExecute>("GoNext"),
    DvHandler<&TTableView::GoPrevExecute>("GoPrev"),
    DvHandler<&TTableView::ColHideSameExecute>("ColHideSame"),
    DvHandler<&TTableView::ColDetectSizeExecute>("ColDetectSize"),
    DvHandler<&TTableView::SortExecute>("Sort"),
    DvHandler<&TTableView::GoToExecute>("GoTo"),
    DvHandler<&TTableView::AlignWithExecute>("AlignWith"),
    DvHandler<&TTableView::ShowItemNumExecute>("ShowItemNum"),
    DvHandler<&TTableView::ShowThumbnailExecute>("ShowThumbnail"),
    DvHandler<&TTableView::ShowDetailsExecute>("ShowDetails"),
};
const TDvViewHandlers TTableView::Handlers{&FindHandlers, HandlerItems};

const TViewClassRec TTableCompareView::ClassRec =
    ViewClassRecOf<TTableCompareView>("TTableCompareView", &TTableCompareSession::ClassRec, &TableSessionFrameClasses,
                                      &TableFormatFrameClasses, &TTableFormatGeneralFrame::ClassRec);

namespace {
// The work is in the initializer: running the lambda at startup registers the view class and its
// report dialog and installs the text measure. The value itself is always true and carries
// nothing.
const bool TableViewsRegistered = [] {
  GetViewClasses().Add(&TTableCompareView::ClassRec);
  DvRegisterChildReportDialog<TTableReportDialog>(&TTableCompareSession::ClassRec);
  TableInstallTextMeasure(&TableFontMeasure());
  return true;
}();
}  // namespace

TVtPersistentClass TTableCompareView::ViewCommandsClass() const { return &TTableCompareCommands::ClassRec; }
TSettingsFrameClass TTableView::RulesFrameClass() const { return &TTableSessionColumnsFrame::ClassRec; }

// ---------------------------------------------------------------------------
// TTableView

TTableView::TTableView(TComponent* AOwner) : TFileView(AOwner)
{
  (void)TableViewsRegistered;
  // The base's status bar: three panels.
  TUiStatusPanels& panels = StatusBar->Panels();
  if (panels.Count() > 0) panels.Items(0)->SetWidth(225);
  panels.Add()->SetWidth(300);
  panels.Add()->SetWidth(225);
}

// The order matters. FTableAlive goes false first, so that posted callbacks and dialog answers
// which come later return without using the view; jobs stop next, then event handlers are cleared,
// and the editors go after that.
TTableView::~TTableView()
{
  *FTableAlive = false;
  // A search, sort or sizing still running reads the session and the view:
  // it stops before either goes.
  JobsCancelDialogsAbandon(*this);
  // These controls are not deleted here, so a late resize or move could still call into the view.
  // The Object test leaves a handler alone that belongs to something else.
  for (TUiPanel* panel : {MainPanel, InputPanel, DetailsPanel})
    if (panel && panel->OnResize.Object == this) panel->OnResize = {};
  if (Splitter && Splitter->OnMoved.Object == this) Splitter->OnMoved = {};
  if (Footer && Footer->OnChange.Object == this) Footer->OnChange = {};
  if (Footer && Footer->OnScroll.Object == this) Footer->OnScroll = {};
  if (TTableSession* session = GetSession()) {
    // The session's pass and jobs end before the editors that read the
    // session go, so no completion reaches a freed editor.
    session->OnColCountChanged = {};
    session->OnColDiffsChanged = {};
    session->OnColRangeChanged = {};
    session->OnCountChanged = {};
    session->OnMapCountChanged = {};
    session->OnMapRangeChanged = {};
    session->OnRangeChanged = {};
    session->OnSheetCountChanged = {};
  }
  // Each pointer is cleared with its editor, so a lookup during the rest of the teardown cannot
  // find a freed one.
  for (auto& side : FEditors)
    for (TTableEditor*& editor : side) {
      delete editor;
      editor = nullptr;
    }
  delete Thumbnail;
  Thumbnail = nullptr;
}

// Null when the view has no session yet or one of another kind, which is why many methods test the
// result.
TTableSession* TTableView::GetSession() const { return dynamic_cast<TTableSession*>(TFileView::GetSession()); }

TTableViewState* TTableView::TableViewState() const { return dynamic_cast<TTableViewState*>(ViewState()); }

// FCurDetails counts just while the details strip is shown; when it is hidden the main grid of the
// same side stands in, and the flag keeps its value for when the strip returns. The left main grid
// is the last resort.
TTableEditor* TTableView::GetCurEditor() const
{
  TTableEditor* editor = GetEditor(CurSide, FCurDetails && GetShowDetails());
  return editor ? editor : FEditors[fsLeft][0];
}

TWinControl* TTableView::GetMainControl(TFileSide Side) { return GetEditor(Side, false); }

bool TTableView::GetShowDetails() const
{
  // The action's check mark wins over the stored state, and without either the strip counts as
  // shown. The cast is needed because FindAction is not a const method.
  if (const TUiAction* action = const_cast<TTableView*>(this)->FindAction("ShowDetails")) return action->Checked();
  const TTableViewState* state = TableViewState();
  return !state || state->Bools(TTableViewState::ipShowDetails);
}

std::string TTableView::EditGroupToStr(int Group)
{
  // The caption is found by its distance from TableGrpAlignWith, so STableGrp2 has to keep the
  // order of the group constants. Other groups go to the grid's captions and then to the base.
  if (Group >= TableGrpAlignWith && Group <= TableGrpSort) return VtLoadResString(STableGrp2[Group - TableGrpAlignWith]);
  if (const std::string caption = UiTableGrpCaption(Group); !caption.empty()) return caption;
  return TFileView::EditGroupToStr(Group);
}

int TTableView::GetCurNum(TFileSide Side)
{
  TTableSession* session = GetSession();
  TTableEditor* editor = GetEditor(Side, false);
  if (!session || !editor) return 1;
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  const std::int32_t count = session->GetCount(FCurSheet);
  // Goes up from the cursor to the nearest row that exists on this side: with the cursor on row 7
  // and rows 6 and 7 missing there, the number of row 5 is returned. The minimum covers a cursor
  // past the last row; an empty sheet starts at -1, skips the loop and gives 1.
  for (std::int32_t row = std::min(editor->CurPosC().Line, count - 1); row >= 0; --row)
    if (!session->GetMissing(Side, FCurSheet, row)) return session->GetNum(Side, FCurSheet, row);
  return 1;
}

// ---------------------------------------------------------------------------
// Building

void TTableView::Parented()
{
  // Must be read before the base call: having no session beforehand is what marks the first
  // parenting.
  const bool first = !Session();
  TFileView::Parented();
  // Later parentings, or a first one that gave no table session, build nothing, so the controls
  // below are created once at most.
  if (!first || FParented || !GetSession()) return;
  FParented = true;
  TTableSession* session = GetSession();

  ThumbnailCreate(this);

  MainPanel = NewPanel(this, this, "MainPanel", alClient);
  MainPanel->OnResize = VtMethod<&TTableView::MainPanelResize>(this);
  Footer = new TUiTabFooter(this);
  Footer->SetName("Footer");
  Footer->SetAlign(alBottom);
  Footer->SetHeight(19);
  Footer->SetVisible(false);
  Footer->SetParent(MainPanel);
  Footer->OnChange = VtMethod<&TTableView::FooterChange>(this);
  Footer->OnScroll = VtMethod<&TTableView::FooterScroll>(this);
  DetailsPanel = NewPanel(this, MainPanel, "DetailsPanel", alBottom);
  DetailsPanel->SetBevelOuter(bvLowered);
  DetailsPanel->SetHeight(68);
  DetailsPanel->OnResize = VtMethod<&TTableView::DetailsPanelResize>(this);
  InputPanel = NewPanel(this, MainPanel, "InputPanel", alClient);
  InputPanel->OnResize = VtMethod<&TTableView::InputPanelResize>(this);
  // LeftPanel, Splitter and RightPanel are filled in by this call and must exist before the loop
  // below puts grids into the panels.
  PanesCreate(InputPanel, 354, VtMethod<&TTableView::SplitterMoved>(this), LeftPanel, Splitter, RightPanel);
  auto* editPopup = dynamic_cast<TPopupMenu*>(FindComponent("EditPopup"));
  auto* detailsPopup = dynamic_cast<TPopupMenu*>(FindComponent("DetailsEditPopup"));
  auto* headerPopup = dynamic_cast<TPopupMenu*>(FindComponent("HeaderPopup"));
  auto* gutterPopup = dynamic_cast<TPopupMenu*>(FindComponent("GutterPopup"));
  TDvImages* images = DvGetOwnerImageManager(this);
  if (images) Footer->SetImages(images->HeaderImages);
  for (TFile2Side side : BothSides) {
    auto* grid = new TTableEditor(this, side);
    grid->SetParent(side == fsLeft ? LeftPanel : RightPanel);
    grid->StatusPanels().Add()->SetWidth(75);
    grid->StatusPanels().Add()->SetWidth(100);
    if (images) grid->SetGutterImages(images->HeaderImages);
    grid->SetGutterPopupMenu(gutterPopup);
    grid->SetHeaderPopupMenu(headerPopup);
    grid->SetPopupMenu(editPopup);
    // Second index 0 is the main grid and 1 the details pane, in the same way as the Details flag
    // of GetEditor.
    FEditors[side][0] = grid;
    auto* details = new TTableDetailsEditor(this, side);
    details->SetParent(DetailsPanel);
    details->SetLeft(1);
    details->SetHeaderPopupMenu(headerPopup);
    details->SetPopupMenu(detailsPopup);
    FEditors[side][1] = details;
  }
  // Only the lower details pane has a horizontal bar.
  FEditors[fsRight][1]->SetScrollBars(ssHorizontal);
  Thumbnail->SetWheelTarget(FEditors[fsLeft][0]);
  CurSide = fsLeft;

  // The events are hooked after all four editors exist, since the handlers update them.
  session->OnColCountChanged = VtMethod<&TTableView::SessionColCountChanged>(this);
  session->OnColDiffsChanged = VtMethod<&TTableView::SessionColDiffsChanged>(this);
  session->OnColRangeChanged = VtMethod<&TTableView::SessionColRangeChanged>(this);
  session->OnCountChanged = VtMethod<&TTableView::SessionCountChanged>(this);
  session->OnMapCountChanged = VtMethod<&TTableView::SessionMapCountChanged>(this);
  session->OnMapRangeChanged = VtMethod<&TTableView::SessionMapRangeChanged>(this);
  session->OnRangeChanged = VtMethod<&TTableView::SessionRangeChanged>(this);
  session->OnSheetCountChanged = VtMethod<&TTableView::SessionSheetCountChanged>(this);
  // The stored settings go into the actions and the ratio before the layout below, because
  // GetShowDetails looks at the action first.
  if (const TTableViewState* state = TableViewState()) {
    CheckAction(*this, "ShowDetails", state->Bools(TTableViewState::ipShowDetails));
    CheckAction(*this, "ShowThumbnail", state->Bools(TTableViewState::ipShowThumbnail));
    LeftRatio = state->Ints(TTableViewState::ipLeftRatio);
  }
  // Counts that the session reached before the events were hooked have not been reported to this
  // view, so they are fetched here.
  ResetEditorCounts();
  // Nothing has been set up from the settings yet, so the first refresh has to do everything.
  TableNeeds = AllTableNeeds;
  UpdateLayout();
  MainPanelResize(nullptr);
  MenusInit();
  FindInit();
}

// ---------------------------------------------------------------------------
// Current editor and side

void TTableView::ActiveChanged()
{
  TFileView::ActiveChanged();
  if (!FParented) return;
  // The focus can sit in a child of an editor, so the search climbs the parents until it meets an
  // editor, a path box or the view itself.
  for (TWinControl* c = GetActiveControl(); c && c != this; c = c->Parent()) {
    if (auto* editor = dynamic_cast<TTableEditor*>(c)) {
      SetCur(editor->Side(), editor->Details());
      return;
    }
    for (TFile2Side side : BothSides)
      if (c == Specs().Edits[side]) {
        // A path box picks its side but says nothing about main grid or details pane, so that part
        // stays as it was.
        SetCur(side, FCurDetails);
        return;
      }
  }
  // Focus elsewhere, as in a toolbar, keeps the current editor; the call just refreshes the state
  // that goes with it.
  SetCur(CurSide, FCurDetails);
}

void TTableView::SetCur(TFile2Side Side, bool Details)
{
  SpecEditSetCur(Side);
  const int dim = GetDvPrefs().Ints(TDvPrefs::ipDimPct);
  // This has to come before CurSide and FCurDetails change, because GetCurEditor reads them to
  // find the editor that is being left.
  if (Side != CurSide || Details != FCurDetails)
    if (TTableEditor* old = GetCurEditor()) old->CmdSelect(TUiTableEditor::skClear);
  // Both editors of the current side are drawn undimmed and both of the other side with the dim
  // setting.
  for (TFile2Side side : BothSides)
    for (const bool details : {false, true})
      if (TTableEditor* editor = GetEditor(side, details)) editor->SetDimPct(side == Side ? 0 : dim);
  CurSide = Side;
  FCurDetails = Details;
  // Reads the new side, so it has to follow the assignments above.
  UnfocusedChanged();
  EnableControls();
}

void TTableView::UnfocusedChanged()
{
  TTableEditor* cur = GetCurEditor();
  for (const bool details : {false, true})
    if (TTableEditor* editor = GetEditor(CurSide, details)) editor->SetShowUnfocused(!editor->Focused());
  // Main grid and details pane of the current side select the same cells.
  if (TTableEditor* other = cur ? GetEditor(CurSide, !cur->Details()) : nullptr; other && other != cur)
    other->Sel().Assign(cur->Sel());
}

TTableEditor* TTableView::ActivateEditor(TFile2Side Side, bool Details)
{
  // A request for a details pane while the strip is hidden goes to the main grid of that side.
  const bool details = Details && GetShowDetails();
  TTableEditor* editor = GetEditor(Side, details);
  if (!editor) return GetCurEditor();
  // Where the focus cannot be given, SetCur makes the switch by itself. The second test covers an
  // activation that left another editor current, so that a command which follows acts on the
  // requested one.
  if (!ActivateControl(editor)) SetCur(Side, details);
  if (CurSide != Side || FCurDetails != details) SetCur(Side, details);
  return GetCurEditor();
}

bool TTableView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  // While rows are marked for Align With: Return and Escape first, then the
  // find bar's keys, then the command's own key.
  if (AlignWithKeyDown(Key, Shift, false) || FindBarShortcut(Key, Shift) || AlignWithKeyDown(Key, Shift, true))
    return true;
  return TFileView::IsShortcut(Key, Shift);
}

// EnableControlsEx uses this to turn off the editing commands while the focus is outside the four
// editors, for instance in a path box.
bool TTableView::GetEditActive()
{
  TWinControl* active = GetActiveControl();
  bool result = false;
  ForEditors([&](TTableEditor* editor) {
    if (active && (active == editor || UiGetControl(active) == editor)) result = result || editor->Focused();
  });
  return result;
}

bool TTableView::AppCommandRun(int Command)
{
  // The desktop's cut (37) and paste (38).
  if (Command == 37 || Command == 38) {
    // A disabled or absent action does not take the command; it goes on to the base.
    if (TUiAction* action = FindAction(Command == 37 ? "Cut" : "Paste"); action && action->Enabled()) {
      action->Execute();
      return true;
    }
  }
  return TFileView::AppCommandRun(Command);
}

// ---------------------------------------------------------------------------
// Keeping the editors in step

void TTableView::EditorCurChanged(TTableEditor* Editor)
{
  if (!FParented) return;
  TTableSession* session = GetSession();
  const TVtInteger2Pos pos = Editor->CurPosC();
  // Moving the other editors can call back into this method. A nested call finds the counter above
  // zero and skips the block, so the move is passed on once and not in circles.
  if (!FSyncing) {
    ++FSyncing;
    auto done = VtOnScopeExit([this] { --FSyncing; });
    ForEditors([&](TTableEditor* other) {
      if (other != Editor) other->Notify(other->SetCurPosCEx(pos));
    });
    // The other pane of the same side has the new cursor position by now and must also bring it
    // into view.
    if (TTableEditor* pair = GetEditor(Editor->Side(), !Editor->Details())) pair->Notify(pair->ScrollToCur(ssBoth));
  }
  // Stays -1 on a sheet without rows, so the thumbnail marks none.
  std::int32_t mapRow = -1;
  if (session->GetCount(FCurSheet) > 0) {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    mapRow = session->ToMapIndex(FCurSheet, std::min(pos.Line, session->GetCount(FCurSheet) - 1));
  }
  InfoChanged();
  if (Thumbnail) Thumbnail->SetCurItemIndex(mapRow);
  ColDetectSizeDetails();
}

// Vertical scrolling is passed on to the main grid of the other side. The guard keeps that grid's
// own notice from sending it back.
void TTableView::EditorTopItemChanged(TTableEditor* Editor)
{
  if (!FParented || FSyncing) return;
  ++FSyncing;
  auto done = VtOnScopeExit([this] { --FSyncing; });
  if (TTableEditor* other = GetEditor(File2OtherSide[Editor->Side()], false))
    other->Notify(other->VScrollTo(Editor->TopItem(), false));
}

void TTableView::EditorTopColChanged(TTableEditor* Editor)
{
  if (!FParented || FSyncing) return;
  ++FSyncing;
  auto done = VtOnScopeExit([this] { --FSyncing; });
  // Horizontal scrolling stays within a kind: main grid with main grid, details pane with details
  // pane.
  if (TTableEditor* other = GetEditor(File2OtherSide[Editor->Side()], Editor->Details()))
    other->Notify(other->HScrollTo(Editor->TopCol(), false));
}

void TTableView::EditorPageChanged(TTableEditor* /*Editor*/)
{
  if (FParented) UpdateThumbnailViewport();
}

void TTableView::UpdateThumbnailViewport()
{
  TTableSession* session = GetSession();
  TTableEditor* left = GetEditor(fsLeft, false);
  TTableEditor* right = GetEditor(fsRight, false);
  if (!Thumbnail || !session || !left || !right) return;
  const std::int32_t count = session->GetCount(FCurSheet);
  // Column names on either side take up the first row of the sheet.
  const std::int32_t header = session->GetMap().GetColNameSides(FCurSheet) != 0 ? 1 : 0;
  if (count <= header) {
    // A sheet with no rows, or with just the row of names, has nothing to outline.
    Thumbnail->SetViewport({-1, -1});
    return;
  }
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  const std::int32_t first = std::min(left->TopItem(), count - 1);
  // The taller page decides, since the two grids can differ in height. With 100 rows, the top at
  // 90 and pages of 20 and 15, the range is 90 to min(110, 99) = 99.
  const std::int32_t last = std::min(first + std::max(left->ItemsInPage(), right->ItemsInPage()), count - 1);
  // The thumbnail counts in map rows while the grids count in shown rows, so both ends are
  // converted, under the lock.
  Thumbnail->SetViewport({session->ToMapIndex(FCurSheet, first), session->ToMapIndex(FCurSheet, last)});
}

void TTableView::EditorSelChanged(TTableEditor* /*Editor*/)
{
  // Dragging a selection can raise many changes in a row; those that come before the posted
  // callback runs share its one EnableControls.
  if (!FParented || FEnablePosted) return;
  FEnablePosted = true;
  std::weak_ptr<bool> alive = FTableAlive;
  PostCallback([this, alive] {
    // The callback can run after the view is gone, so the flag is tested before any member is
    // touched.
    if (const auto flag = alive.lock(); !flag || !*flag) return;
    // Cleared before the update, so that a selection change during EnableControls can post the
    // next one.
    FEnablePosted = false;
    EnableControls();
  });
}

void TTableView::EditorBodyHeightChanged(TTableEditor* /*Editor*/)
{
  TTableEditor* left = GetEditor(fsLeft, false);
  TTableEditor* right = GetEditor(fsRight, false);
  if (!left || !right) return;
  // Both show as many rows as the lower one.
  const int h = std::min(left->Body().Height(), right->Body().Height());
  left->SetBodyMinHeight(h);
  right->SetBodyMinHeight(h);
}

void TTableView::EditorBodyWidthChanged(TTableEditor* /*Editor*/)
{
  TTableEditor* left = GetEditor(fsLeft, false);
  TTableEditor* right = GetEditor(fsRight, false);
  if (!left || !right) return;
  // The same rule across: bodies 380 and 400 wide both get a minimum of 380.
  const int w = std::min(left->Body().Width(), right->Body().Width());
  left->SetBodyMinWidth(w);
  right->SetBodyMinWidth(w);
}

bool TTableView::EditorMouseWheel(TShiftState Shift, int WheelDelta)
{
  // Shift+Ctrl has to match exactly; with other keys the false result leaves the wheel to the
  // caller.
  if (Shift != TShiftState{ssShift, ssCtrl}) return false;
  DisplayFontInc(-UiWheelScrollAmt(GetCurEditor(), WheelDelta));
  return true;
}

bool TTableView::EditorKeyDown(std::uint16_t Key, TShiftState Shift)
{
  // Shift+Ctrl with the keypad's plus: every column to its detected width.
  if (Key != 107 || Shift != TShiftState{ssShift, ssCtrl}) return false;
  ColDetectSizeExecute(nullptr);
  return true;
}

void TTableView::SetDetailsMapColWidth(std::int32_t MapCol, std::int32_t Width)
{
  if (MapCol < 0) return;
  // Columns skipped by the growth get width 0: setting column 5 in a list of three makes it six
  // long, with 3 and 4 at zero.
  if (static_cast<std::size_t>(MapCol) >= FDetailsColWidths.size())
    FDetailsColWidths.resize(static_cast<std::size_t>(MapCol) + 1, 0);
  // An unchanged width ends here, which spares both panes a new layout.
  if (FDetailsColWidths[static_cast<std::size_t>(MapCol)] == Width) return;
  FDetailsColWidths[static_cast<std::size_t>(MapCol)] = Width;
  // One width list serves both details panes, so both are told whichever side caused the change.
  for (TFile2Side side : BothSides)
    if (TTableEditor* details = GetEditor(side, true)) details->ColWidthsChanged(0);
}

// ---------------------------------------------------------------------------
// Settings

void TTableView::PropChanged(void* Sender, std::int32_t Index)
{
  // Beyond the base call this method just records what is out of date; the work waits for
  // PropsChangedEx, so several changes can share one refresh.
  TFileView::PropChanged(Sender, Index);
  if (PrefsManager && Sender == &GetDvPrefs()) {
    if (Index == TDvPrefs::ipThumbnailScroll) TableNeeds.Include(needViewThumbnail);
    if (Index == TDvPrefs::ipDimPct) TableNeeds.Include(needViewEditors);
  } else if (ColorsManager && Sender == &GetFileColors()) {
    TFileColorIndex slot{};
    bool dark = false;
    if (Index == TFileColors::ipCurOverUnderOnly || Index == TFileColors::ipSelSystem ||
        Index == TFileColors::ipUseStripes) {
      TableNeeds.Include(needViewEditors);
    } else if (TFileColors::GetColorIndex(Index, slot, dark)) {
      // File colours appear in the grids and in the thumbnail, so both are refreshed.
      TableNeeds.Include(needViewEditors);
      TableNeeds.Include(needViewThumbnail);
    } else if (Index == TableFontBody) {
      // The body font also decides the height of the details panes, so the strip has to be
      // measured again.
      TableNeeds.Include(needViewEditors);
      TableNeeds.Include(needViewDetailsPanel);
    } else if (Index == TableFontHeader || Index == TFileColors::ipInsigDiffFontStyle ||
               Index == TFileColors::ipReplacedDiffFontStyle || Index == TFileColors::ipSigDiffFontStyle) {
      TableNeeds.Include(needViewEditors);
    }
  } else if (Sender && Sender == ViewState()) {
    switch (Index) {
    case TTableViewState::ipShowWS:
      // Showing white space changes both the drawing and the measured column widths, hence two
      // needs.
      TableNeeds.Include(needViewEditors);
      TableNeeds.Include(needViewSessionState);
      break;
    case TTableViewState::ipShowDetailsWS:
    case TTableViewState::ipShowItemNum: TableNeeds.Include(needViewEditors); break;
    default: break;
    }
  }
}

void TTableView::EnableEditor(TTableEditor* Editor)
{
  const TFileColors& colors = GetFileColors();
  const TTableViewState* state = TableViewState();
  const bool showWS = state && state->ShowWS();
  Editor->BeginUpdate();
  // Ends the update on leaving the method, after all settings are in place.
  auto end = VtOnScopeExit([Editor] { Editor->EndUpdate(); });
  Editor->SetColor(colors.GetViewColors(fiBG));
  Editor->SetDimPct(Editor->Side() == CurSide ? 0 : GetDvPrefs().Ints(TDvPrefs::ipDimPct));
  VtFontDefToFont(colors.GetFontDefs(TableFontBody), Editor->Body().Font(), 96);
  Editor->Body().Font().SetColor(colors.GetViewColors(fiFG));
  // Has to follow the font and its colour, as it tells the editor to take over the changed font.
  Editor->BodyFontChanged();
  Editor->SetGutterBGColor(colors.GetViewColors(fiGutterBG));
  Editor->SetGutterFGColor(colors.GetViewColors(fiGutterFG));
  if (!Editor->Details()) Editor->SetShowItemNum(!state || state->Bools(TTableViewState::ipShowItemNum));
  // A details pane shows white space when either setting asks for it, a main grid just by the
  // general one. Without a view state the details panes show it and the main grids do not.
  Editor->SetShowWS(showWS || (Editor->Details() && (!state || state->Bools(TTableViewState::ipShowDetailsWS))));
  Editor->InvalidateBody();
}

void TTableView::PropsChangedEx(void* Sender)
{
  // No sender means that anything may have changed, so every need is raised.
  if (!Sender)
    TableNeeds = AllTableNeeds;
  else if (Sender == &ThemeServices()) {
    TableNeeds.Include(needViewEditors);
    TableNeeds.Include(needViewThumbnail);
  }
  // Before the controls exist the needs stay recorded in TableNeeds, and just the base does its
  // part.
  if (!FParented || !GetSession()) {
    TFileView::PropsChangedEx(Sender);
    return;
  }
  const TTableViewState* state = TableViewState();
  if (TableNeeds.Contains(needViewColWidths)) {
    // Each flag is cleared before its work, so a need raised again during that work is kept for
    // the next round.
    TableNeeds.Exclude(needViewColWidths);
    ForEditors([](TTableEditor* editor) { editor->ColWidthsChanged(0); });
  }
  if (TableNeeds.Contains(needViewEditors)) {
    TableNeeds.Exclude(needViewEditors);
    CheckAction(*this, "ShowWS", state && state->ShowWS());
    CheckAction(*this, "ShowItemNum", !state || state->Bools(TTableViewState::ipShowItemNum));
    ForEditors([this](TTableEditor* editor) { EnableEditor(editor); });
    UnfocusedChanged();
    // The widths detector measures in the fonts the grids draw with.
    if (TTableEditor* grid = GetEditor(fsLeft, false))
      TableFontMeasure().SetFonts(grid->Body().Font().QtFont(), grid->Body().Font().QtFont());
    // Room for the image in a column header: at 96 dpi an image 16 wide gives 16 + 2 = 18. Without
    // header images nothing is added.
    int extra = 0;
    if (TTableEditor* grid = GetEditor(fsLeft, false); grid && grid->HeaderImages())
      extra = WidthForControl(*grid->HeaderImages(), grid) + UiScaleFrom96(this, 2);
    GetSession()->SetColWidthsDisplay(state && state->ShowWS(), extra);
  }
  if (TableNeeds.Contains(needViewDetailsPanel)) {
    TableNeeds.Exclude(needViewDetailsPanel);
    TTableEditor* left = GetEditor(fsLeft, true);
    TTableEditor* right = GetEditor(fsRight, true);
    // The panes are measured first because the strip takes its height from them: two panes of 33
    // give 33 + 33 + 2 = 68, the 2 being a margin of one above and one below.
    left->UpdateHeight();
    right->UpdateHeight();
    DetailsPanel->SetHeight(left->Height() + right->Height() + 2);
    DetailsPanel->SetVisible(GetShowDetails());
    // Called directly so that the panes are placed even if the strip keeps its height and raises
    // no resize.
    DetailsPanelResize(nullptr);
  }
  if (TableNeeds.Contains(needViewDisplayFilterActions)) {
    TableNeeds.Exclude(needViewDisplayFilterActions);
    // Needs belongs to the base, whose PropsChangedEx runs at the end of this method, so the flag
    // must be set before that.
    Needs.Include(needViewCommands);
    DisplayFilterChecks();
    CheckAction(*this, "ColHideSame", GetSession()->GetState().ColHideSame());
  }
  if (TableNeeds.Contains(needViewSessionState)) {
    TableNeeds.Exclude(needViewSessionState);
    // The widths detector measures shown white space as the grids draw it.
    ForEditors([](TTableEditor* editor) { editor->ColWidthsChanged(0); });
  }
  if (TableNeeds.Contains(needViewThumbnail)) {
    TableNeeds.Exclude(needViewThumbnail);
    ThumbnailSettingsChanged(!state || state->Bools(TTableViewState::ipShowThumbnail));
  }
  TFileView::PropsChangedEx(Sender);
}

void TTableView::SaveViewState()
{
  if (TTableViewState* state = TableViewState())
    state->Save(true);
  else
    PropsChanged(this);
}

// ---------------------------------------------------------------------------
// Panes

void TTableView::UpdateLayout()
{
  TFileView::UpdateLayout();
  if (!FParented) return;
  const bool overUnder = GetOverUnder();
  // One shared vertical bar makes sense just with the panes side by side; with one above the other
  // each grid keeps its own.
  const bool single = GetDvPrefs().Bools(TDvPrefs::ipFileVertScrollBarSingle) && !overUnder;
  GetEditor(fsLeft, false)->SetScrollBars(single ? ssHorizontal : ssBoth);
  GetEditor(fsRight, false)->SetScrollBars(ssBoth);
  // Alignment is off while the panes change direction, so no half-changed layout is carried out.
  // The inner block ends that before InputPanelResize applies the ratio.
  InputPanel->DisableAlign();
  {
    auto enable = VtOnScopeExit([this] { InputPanel->EnableAlign(); });
    if (overUnder) {
      LeftPanel->SetAlign(alTop);
      Splitter->SetAlign(alTop);
      Splitter->SetHeight(UiScaleFrom96(this, 3));
      // Controls with the same alignment are placed in the order of their positions, so the
      // splitter is put behind the left panel to end up between the panes.
      Splitter->SetTop(LeftPanel->Top() + LeftPanel->Height());
    } else {
      LeftPanel->SetAlign(alLeft);
      Splitter->SetAlign(alLeft);
      Splitter->SetWidth(UiScaleFrom96(this, 3));
      Splitter->SetLeft(LeftPanel->Left() + LeftPanel->Width() + 1);
    }
    // Either the saved ratio is used again or a new one follows from which files exist; see
    // TableDefaultLeftRatio.
    if (GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio)) {
      if (const TTableViewState* state = TableViewState()) LeftRatio = state->Ints(TTableViewState::ipLeftRatio);
    } else {
      const TTableSession* session = GetSession();
      const TTableContent* left = session->GetCon(fsLeft);
      const TTableContent* right = session->GetCon(fsRight);
      LeftRatio = TableDefaultLeftRatio(left && left->GetExists(), right && right->GetExists());
    }
  }
  InputPanelResize(nullptr);
}

void TTableView::MainPanelResize(void* /*Sender*/)
{
  if (!FParented) return;
  // The details strip stays docked above the sheet tabs.
  DetailsPanel->SetTop(0);
  InputPanelResize(nullptr);
}

void TTableView::InputPanelResize(void* /*Sender*/)
{
  if (FParented) PanesResize(*InputPanel, *LeftPanel, LeftRatio);
}

void TTableView::DetailsPanelResize(void* /*Sender*/)
{
  if (!FParented) return;
  TTableEditor* left = GetEditor(fsLeft, true);
  TTableEditor* right = GetEditor(fsRight, true);
  // One pixel stays free on each side, so a strip 300 wide gives panes of 298. The maximum keeps a
  // very narrow strip from producing a negative width.
  const int width = std::max(DetailsPanel->ClientWidth() - 2, 0);
  left->SetBounds(1, 1, width, left->Height());
  right->SetBounds(1, left->Top() + left->Height(), width, right->Height());
}

void TTableView::SplitterMoved(void* /*Sender*/)
{
  // Besides updating LeftRatio this passes the view state and the property for the ratio, the same
  // one that Parented and UpdateLayout read.
  PanesMoved(*InputPanel, *LeftPanel, LeftRatio, TableViewState(), TTableViewState::ipLeftRatio);
}

// ---------------------------------------------------------------------------
// Enabling

void TTableView::EnableControlsEx()
{
  TFileView::EnableControlsEx();
  TTableSession* session = GetSession();
  TTableEditor* editor = GetCurEditor();
  if (!FParented || !session || !editor) return;
  const std::int32_t sheet = FCurSheet;
  // The current index can lie beyond the sheets the session has, for example when it has none; the
  // counts below are then not asked for.
  const bool hasSheet = sheet < session->GetSheetCount();
  const bool marking = !FAlignWithSides.Empty();
  if (TActions* actions = Actions()) actions->Disjoint = marking;
  const bool idle = session->GetAllJobStatus() == jcsSuccess;
  const bool rows = hasSheet && session->GetCount(sheet) > 0;
  const bool cols = hasSheet && session->GetColCount(sheet) > 0;
  // Stays empty while rows are marked for alignment, which turns off every command that needs an
  // editable side, among them copy, paste, insert and delete.
  TFileSides editSides;
  if (!marking && hasSheet)
    for (TFile2Side side : BothSides)
      if (session->GetEditAllowed(side, sheet)) editSides.Include(side);
  const bool curEditable = editSides.Contains(CurSide);
  // Sorting needs at least two selected rows, so a selection within one row does not count.
  const bool multiRow = editor->Sel().GetExists() && editor->Sel().GetCurItemHigh() > editor->Sel().GetCurItemLow();
  bool cellText = false;
  if (rows && cols) {
    // Looking for text in the selection reads cells, so it is done under the lock, and just when
    // the sheet has rows and columns.
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    cellText = editor->Sel().GetCurStrExists();
  }
  const TTableContent* con = session->GetCon(CurSide);
  // A format with its own list of widths hides the commands that insert or delete columns, rather
  // than showing them disabled.
  const bool fixed = con && !con->GetFmt().Widths.empty();
  const bool active = GetEditActive();
  const bool sorted = false;
  const auto enable = [this](const char* Name, bool Visible, bool Condition) {
    if (TUiAction* action = FindAction(Name)) UiEnable(action, Visible, Condition);
  };
  enable("AlignWith", !sorted, !marking && idle && rows && active);
  enable("CopyRight", true, editSides.Contains(fsRight) && idle && rows && active);
  enable("CopyLeft", true, editSides.Contains(fsLeft) && idle && rows && active);
  enable("CopyCellRight", true, editSides.Contains(fsRight) && idle && rows && cols && active);
  enable("CopyCellLeft", true, editSides.Contains(fsLeft) && idle && rows && cols && active);
  // Copy to Other Side shows and acts as the copy toward the other side.
  const auto sideCommand = [this](const char* Name, const char* ToRight, const char* ToLeft, TNotifyEvent Right,
                                  TNotifyEvent Left) {
    TUiAction* side = FindAction(Name);
    if (!side) return;
    // With the left side current the copy goes right, otherwise left, so caption, image and
    // handler change whenever the side does.
    const bool toRight = CurSide == fsLeft;
    TUiAction* target = FindAction(toRight ? ToRight : ToLeft);
    UiEnable(side, !target || target->Visible(), target && target->Enabled());
    if (target) {
      side->SetCaption(target->Caption());
      side->SetShortCaption(target->ShortCaption());
      side->SetHint(target->Hint());
      side->SetImageIndex(target->ImageIndex());
    }
    side->OnExecute = toRight ? Right : Left;
  };
  // Has to come after the four copy commands were enabled above, because it takes over the state
  // they have just been given.
  sideCommand("CopySide", "CopyRight", "CopyLeft", VtMethod<&TTableView::CopyRightExecute>(this),
              VtMethod<&TTableView::CopyLeftExecute>(this));
  sideCommand("CopyCellSide", "CopyCellRight", "CopyCellLeft", VtMethod<&TTableView::CopyCellRightExecute>(this),
              VtMethod<&TTableView::CopyCellLeftExecute>(this));
  enable("Cut", true, curEditable && cellText && active);
  enable("Copy", true, !marking && cellText && active);
  enable("Paste", true, active && curEditable && VtClipboardIsText());
  enable("Delete", true, curEditable && cellText && active);
  enable("Modify", true, rows && cols && curEditable && active);
  enable("Sort", true, curEditable && multiRow && active);
  enable("DeleteItem", true, curEditable && rows && active);
  enable("InsertItemBefore", true, curEditable && active);
  enable("InsertItemAfter", true, curEditable && active);
  enable("DeleteCol", !fixed, curEditable && cols && active);
  enable("InsertColBefore", !fixed, curEditable && active);
  enable("InsertColAfter", !fixed, curEditable && active);
  enable("SelectAll", true, active);
  for (const bool forward : {true, false})
    if (TUiAction* action = FindAction(forward ? "DiffItemNext" : "DiffItemPrev"))
      DiffEnable(*action, forward, hasSheet && session->NextDiffItemExists(forward, sheet, editor->CurPosC().Line),
                 false);
  // The sheet commands are shown by whether the map has sheets at all and stay enabled while
  // visible.
  const bool hasSheets = session->GetMap().GetHasSheets();
  enable("DiffSheetNext", hasSheets, true);
  enable("DiffSheetPrev", hasSheets, true);
  enable("Replace", true, !editSides.Empty());
  if (FindFrame) FindFrame->Enable(CurSide, true, editSides, false);
  enable("ColDetectSize", true, hasSheet && session->GetMapCount(sheet) > 0 && session->GetMapColCount(sheet) > 0);
  // Commands whose work this view does not do yet (manual realignment) are
  // never offered as if they did something.
  for (const char* name : {"AlignWith", "Sort", "Find", "FindNext", "FindPrev", "Replace"})
    if (TUiAction* action = FindAction(name); action && !GetHandlers().Find(this, name)) action->SetEnabled(false);
  // This just switches off: with one sheet the state that the save commands already have stands.
  if (session->GetSheetCount() > 1)
    for (const char* name : {"SaveAs", "SaveAsLocal", "SaveAsProfile"})
      if (TUiAction* action = FindAction(name)) action->SetEnabled(false);
  UpdateFooter();
}

// ---------------------------------------------------------------------------
// Swap

void TTableView::SwapExecute(void* Sender)
{
  // The base swaps first; everything below brings the view's own state after it.
  TFileView::SwapExecute(Sender);
  if (!FParented) return;
  TableNeeds.Include(needViewEditors);
  PropsChanged(this);
  // The marks follow their file: a single marked side becomes the other one, while none or both
  // need no change here.
  if (FAlignWithSides.Count() == 1)
    FAlignWithSides = TFileSides{FAlignWithSides.Contains(fsLeft) ? fsRight : fsLeft};
  std::swap(AlignWithRanges[fsLeft], AlignWithRanges[fsRight]);
  AlignWithChanged();
  // The old selection belongs to the content that was on this side before the swap.
  GetCurEditor()->CmdSelect(TUiTableEditor::skClear);
  for (const bool details : {false, true}) {
    TUiStatusPanels& left = GetEditor(fsLeft, details)->StatusPanels();
    TUiStatusPanels& right = GetEditor(fsRight, details)->StatusPanels();
    // The status texts go with their files. Both editors of a pair are filled alike, and the
    // smaller count keeps the exchange in range if they differ.
    for (int i = 0; i < std::min(left.Count(), right.Count()); ++i) {
      const std::string text = left.Items(i)->Text();
      left.Items(i)->SetText(right.Items(i)->Text());
      right.Items(i)->SetText(text);
    }
  }
  ForEditors([](TTableEditor* editor) { editor->InvalidateBody(); });
  if (Thumbnail) Thumbnail->InvalidateAll();
  EnableControls();
  // The cursor goes along with the file: after a swap from the left side the right editor is the
  // current one.
  ActivateEditor(File2OtherSide[CurSide], FCurDetails);
  UpdateFooter();
}

// ---------------------------------------------------------------------------
// Commands

void TTableView::CopyRightExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopyTo(fsRight); }
void TTableView::CopyLeftExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopyTo(fsLeft); }
void TTableView::CopyCellRightExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopyCellTo(fsRight); }
void TTableView::CopyCellLeftExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopyCellTo(fsLeft); }
void TTableView::CutExecute(void* /*Sender*/) { ActivateCurEditor()->CmdDelete(TUiTableEditor::dkCut); }
void TTableView::CopyExecute(void* /*Sender*/) { ActivateCurEditor()->CmdCopy(); }
void TTableView::PasteExecute(void* /*Sender*/) { ActivateCurEditor()->CmdInsert(TUiTableEditor::ikPaste); }
void TTableView::DeleteExecute(void* /*Sender*/) { ActivateCurEditor()->CmdDelete(TUiTableEditor::dkSel); }
void TTableView::DeleteItemExecute(void* /*Sender*/) { ActivateCurEditor()->CmdDelete(TUiTableEditor::dkItem); }
void TTableView::DeleteColExecute(void* /*Sender*/) { ActivateCurEditor()->CmdDelete(TUiTableEditor::dkCol); }
void TTableView::InsertItemBeforeExecute(void* /*Sender*/) { ActivateCurEditor()->CmdInsert(TUiTableEditor::ikItemBefore); }
void TTableView::InsertItemAfterExecute(void* /*Sender*/) { ActivateCurEditor()->CmdInsert(TUiTableEditor::ikItemAfter); }
void TTableView::InsertColBeforeExecute(void* /*Sender*/) { ActivateCurEditor()->CmdInsert(TUiTableEditor::ikColBefore); }
void TTableView::InsertColAfterExecute(void* /*Sender*/) { ActivateCurEditor()->CmdInsert(TUiTableEditor::ikColAfter); }
void TTableView::ModifyExecute(void* /*Sender*/) { ActivateCurEditor()->CmdModify(); }
void TTableView::SelectAllExecute(void* /*Sender*/) { ActivateCurEditor()->CmdSelect(TUiTableEditor::skAll); }
void TTableView::DiffNextExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToDiff(true); }
void TTableView::DiffPrevExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToDiff(false); }
void TTableView::DiffItemNextExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToDiffItem(true, false); }
void TTableView::DiffItemPrevExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToDiffItem(false, false); }
void TTableView::DiffSheetNextExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToDiffSheet(true, false); }
void TTableView::DiffSheetPrevExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToDiffSheet(false, false); }
void TTableView::EditNextExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToEdit(true); }
void TTableView::EditPrevExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToEdit(false); }
void TTableView::ExistsNextExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToExists(true); }
void TTableView::ExistsPrevExecute(void* /*Sender*/) { ActivateCurEditor()->CmdMoveToExists(false); }
// The kind of pane is kept, so from the right details pane this leads to the left one;
// ActivateEditor falls back to the main grid if the strip is hidden.
void TTableView::GoLeftExecute(void* /*Sender*/) { ActivateEditor(fsLeft, FCurDetails); }
void TTableView::GoRightExecute(void* /*Sender*/) { ActivateEditor(fsRight, FCurDetails); }

void TTableView::GoCycle(bool Next)
{
  // Left main, left details, right main, right details, and round; the
  // details panes only while shown.
  std::vector<std::pair<TFile2Side, bool>> order{{fsLeft, false}};
  if (GetShowDetails()) order.emplace_back(fsLeft, true);
  order.emplace_back(fsRight, false);
  if (GetShowDetails()) order.emplace_back(fsRight, true);
  // The flag is combined with the strip's visibility as in GetCurEditor; otherwise a hidden
  // details pane would not be found in the list.
  const auto cur = std::find(order.begin(), order.end(), std::pair{CurSide, FCurDetails && GetShowDetails()});
  const std::size_t at = cur == order.end() ? 0 : static_cast<std::size_t>(cur - order.begin());
  // Going back adds size - 1 instead of subtracting 1, since an unsigned index of 0 would wrap
  // round. With four panes, back from 0 gives (0 + 3) % 4 = 3, the right details pane.
  const std::size_t to = (at + (Next ? 1 : order.size() - 1)) % order.size();
  ActivateEditor(order[to].first, order[to].second);
}

void TTableView::GoNextExecute(void* /*Sender*/) { GoCycle(true); }
void TTableView::GoPrevExecute(void* /*Sender*/) { GoCycle(false); }

void TTableView::ColHideSameExecute(void* Sender)
{
  TTableSession* session = GetSession();
  // The cast checks nothing, so Sender must be a TUiAction or null. The same holds for the other
  // commands that show or hide something.
  const auto* action = static_cast<TUiAction*>(Sender);
  // An action brings the wanted state with its check mark; a call without one flips the present
  // state.
  session->GetState().SetColHideSame(action ? action->Checked() : !session->GetState().ColHideSame());
  session->ProcessChanges();
}

void TTableView::ColDetectSizeExecute(void* /*Sender*/)
{
  // Every column of the sheet measured over all its rows, then following
  // its detected width again.
  TTableSession* session = GetSession();
  // EditorKeyDown calls this directly, without an action that could have been disabled, so the
  // sheet is tested here again.
  if (!session || FCurSheet >= session->GetSheetCount()) return;
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(this, VtLoadResString(STableResizing), VtLoadResString(STableResizingDesc));
  // The job has to be in the dialog's context before the dialog is started.
  dialog->Context()->MakeJob<TTableColDetectSizeAllJob>(this);
  dialog->ShowDelayed();
}

void TTableView::SortExecute(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  TTableEditor* editor = GetCurEditor();
  if (!session || !editor || FCurSheet >= session->GetSheetCount()) return;
  TTableSortChoices cols;
  bool hasNames = false;
  {
    // The lock covers just the collecting of the choices and is released before the dialog opens.
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TVtInteger2Pos low = editor->Sel().GetCurLowC();
    const TVtIntegerRange range = editor->Sel().GetCurColRange();
    const bool rowExists = low.Line >= 0 && low.Line < session->GetCount(FCurSheet) &&
                           !session->GetMissing(CurSide, FCurSheet, low.Line);
    // Keeps the selection within the sheet: columns 0 to 99 selected on a sheet of five give 0 to
    // 4. The text of the first selected row goes with each column, or an empty text where that row
    // is missing on this side.
    for (int col = std::max(range.Low, 0); col <= std::min(range.High, session->GetColCount(FCurSheet) - 1); ++col)
      cols.push_back({rowExists ? session->GetCellStr(CurSide, FCurSheet, {low.Line, col}) : std::string(), col});
    // The first row can be a row of names just when this side has column names, one bit per side,
    // and the selection starts at row 0.
    hasNames = (session->GetMap().GetColNameSides(FCurSheet) & (1u << CurSide)) != 0 && low.Line == 0;
  }
  if (cols.empty()) return;
  // The call returns at once and the lambda runs when the dialog closes, so it owns all it needs
  // and cols is moved into the dialog.
  TTableSortDialog::ShowModalAsyncEx(this, std::move(cols), hasNames,
                                     [this, alive = TableAliveRef()](bool Ok, bool HasNames, TTableSortKeyDynArray Keys) {
                                       // The view can be gone by the time the dialog closes, so
                                       // the flag is read before anything is done through this.
                                       if (!Ok || Keys.empty() || !*alive) return;
                                       TJobsCancelDialog* dialog = TJobsCancelDialog::CreateEx(
                                           this, VtLoadResString(STableSorting), VtLoadResString(STableSortingDesc));
                                       dialog->Context()->MakeJob<TTableSortJob>(this, HasNames, std::move(Keys));
                                       dialog->ShowDelayed();
                                     });
}

void TTableView::ColWidthsChanged()
{
  TableNeeds.Include(needViewColWidths);
  PropsChanged(this);
}

void TTableView::ShowItemNumExecute(void* Sender)
{
  TTableViewState* state = TableViewState();
  if (!state) return;
  const auto* action = static_cast<TUiAction*>(Sender);
  // PropChanged turns this property into needViewEditors, so no need is raised here, unlike in the
  // two commands below.
  state->SetBools(TTableViewState::ipShowItemNum,
                  action ? action->Checked() : !state->Bools(TTableViewState::ipShowItemNum));
  SaveViewState();
}

void TTableView::ShowThumbnailExecute(void* Sender)
{
  TTableViewState* state = TableViewState();
  if (!state) return;
  const auto* action = static_cast<TUiAction*>(Sender);
  state->SetBools(TTableViewState::ipShowThumbnail,
                  action ? action->Checked() : !state->Bools(TTableViewState::ipShowThumbnail));
  // PropChanged has no case for this property, so the need is raised here and PropsChanged is
  // called for it.
  TableNeeds.Include(needViewThumbnail);
  SaveViewState();
  PropsChanged(this);
}

void TTableView::ShowDetailsExecute(void* Sender)
{
  TTableViewState* state = TableViewState();
  if (!state) return;
  const auto* action = static_cast<TUiAction*>(Sender);
  state->SetBools(TTableViewState::ipShowDetails,
                  action ? action->Checked() : !state->Bools(TTableViewState::ipShowDetails));
  // As with the thumbnail, the need has to be raised by hand; handling it sets the strip's height
  // and visibility.
  TableNeeds.Include(needViewDetailsPanel);
  SaveViewState();
  PropsChanged(this);
}

// ---------------------------------------------------------------------------
// Go To

void TTableView::GoToExecute(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  if (!FParented || !session) return;
  TTableEditor* editor = ActivateCurEditor();
  TTableGoToDialog::ShowModalAsyncEx(this, *session, CurSide, FCurSheet, editor->CurPosC(),
                                     [this, alive = std::weak_ptr<bool>(FTableAlive)](
                                         bool OK, TFile2Side Side, int RowNum, int ColNum, int SheetNum) {
                                       // The lambda holds a weak reference: if the flag is gone or
                                       // false the view no longer exists, and the answer is
                                       // dropped.
                                       const auto flag = alive.lock();
                                       if (OK && flag && *flag) GoToNum(Side, RowNum, ColNum, SheetNum);
                                     });
}

bool TTableView::GoToNum(TFile2Side Side, int RowNum, int ColNum, int SheetNum)
{
  TTableSession* session = GetSession();
  if (!FParented || !session) return false;
  std::int32_t sheet = FCurSheet;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TTableMap& map = session->GetMap();
    // A sheet number of 0 or less keeps the current sheet, and so does a side without sheets of
    // its own. Otherwise the search writes the index into sheet, and a failed search ends with a
    // message before anything has moved.
    if (SheetNum > 0 && (map.GetSheetSides() & (1u << Side)) && !map.SheetNumFind(Side, SheetNum, sheet)) {
      ShowNoneMessage(::Format(VtLoadResString(STableGoToSheetNone), {SheetNum}), true, false);
      return false;
    }
  }
  // The sheet is changed before the cell is looked up, so it stays changed even if the cell turns
  // out to be missing or hidden.
  SetCurSheetIndex(sheet);
  const std::string cell = UiTableNumText(ColNum, true) + std::to_string(RowNum);
  TVtInteger2Pos pos;
  bool exists = false, shown = false;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    // Two questions with two messages: a cell that is in the table but has no place among the
    // shown rows and columns gives exists true and shown false, and is reported as hidden; one
    // that is not in the table is reported as not there.
    exists = session->GetMap().NumExists(Side, sheet, RowNum, ColNum);
    shown = exists && session->NumFind(Side, sheet, RowNum, ColNum, pos);
  }
  if (!shown) {
    ShowNoneMessage(::Format(VtLoadResString(exists ? STableGoToCellHidden : STableGoToCellNone), {cell}), true,
                    false);
    return false;
  }
  // The number may belong to the other side, so that side's editor is made current first; main
  // grid or details pane stays as it was.
  ActivateEditor(Side, FCurDetails)->CmdMoveTo(pos, {}, ssBoth);
  return true;
}
