/*
 * Builds the media comparison view: two tag trees, a player strip under each, and a panel with the
 * current row's value for both sides. The trees report cursor, scroll and selection changes to the
 * view, which mirrors them to the other tree and refreshes the status bar and details. Many
 * property and session notices just mark PendingChanges; PropsChangedEx then does the marked work,
 * appearance before layout because the first can ask for the second. Parented builds the controls
 * once a session is there, and FParented guards the handlers until then. SessionStorePos and
 * SessionRestorePos carry the current row across a session update in Pos.
 */
#include "ViewMedia.h"

#include "ActnMedia.h"
#include "DlgMediaReport.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvViews.h"
#include "FrameMediaSession.h"
#include "LclMenus.h"
#include "LclThemes.h"
#include "MediaPlayer.h"
#include "UiActions.h"
#include "UiComCtrls.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "UiStatusBar.h"
#include "UiUtils.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "ViewTagTree.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <mutex>

namespace {

TFile2Side OtherSide(TFile2Side Side) { return Side == fsLeft ? fsRight : fsLeft; }

void CheckAction(TMediaView& View, const char* Name, bool Value)
{
  if (TUiAction* action = View.FindAction(Name)) action->SetChecked(Value);
}

}  // namespace

// An unlisted kind gives an empty string, which SessionConLoaded then shows as an empty info bar
// text.
std::string MediaTagKindStr(TMediaTagKind Kind)
{
  switch (Kind) {
    case tagFlac: return "Flac";
    case tagID3v1: return "ID3v1";
    case tagID3v22: return "ID3v2.2";
    case tagID3v23: return "ID3v2.3";
    case tagID3v24: return "ID3v2.4";
    case tagMP4: return "MP4";
    default: return {};
  }
}

// The ratio is the left pane's share, with 500 an even split. A left file alone gives 750 and a
// right file alone 250, so the absent side gets the smaller pane; both or neither give 500.
std::int32_t MediaDefaultLeftRatio(bool LeftExists, bool RightExists)
{
  if (LeftExists == RightExists) return 500;
  return LeftExists ? 750 : 250;
}

// ---------------------------------------------------------------------------
// Registration

namespace {
TSettingsFrameClassDynArray MediaSessionFrameClasses()
{
  return {&TMediaSessionSpecsFrame::ClassRec, &TMediaSessionFrame::ClassRec};
}
}  // namespace

const TViewClassRec TMediaCompareView::ClassRec =
    ViewClassRecOf<TMediaCompareView>("TMediaCompareView", &TMediaCompareSession::ClassRec, &MediaSessionFrameClasses);

TVtPersistentClass TMediaCompareView::ViewCommandsClass() const { return &TMediaCompareCommands::ClassRec; }
TInfoDialogClass TMediaCompareView::InfoDialogClass() const { return &MediaInfoDialogShow; }
TReportDialogClass TMediaCompareView::ReportDialogClass() const { return &MediaReportDialogShow; }
TSettingsFrameClass TMediaCompareView::RulesFrameClass() const { return &TMediaSessionFrame::ClassRec; }

namespace {
// The lambda runs during static initialization. It adds the view class and ties the report dialog
// to the same session class record that TMediaCompareActions answers.
const bool MediaViewsRegistered = [] {
  GetViewClasses().Add(&TMediaCompareView::ClassRec);
  DvRegisterChildReportDialog<TMediaReportDialog>(&TMediaCompareSession::ClassRec);
  return true;
}();
}  // namespace

TFileFindState& TMediaFindFrame::State() const { return GetInstance<TMediaFindState>(*StateManager); }

// ---------------------------------------------------------------------------
// TMediaEditor

TMediaEditor::TMediaEditor(TMediaView& AView, TFile2Side ASide)
    : TUiMapTreeView(&AView, AView.GetSession()->GetMap(), ASide), FView(&AView), FSide(ASide)
{
  SetName(ASide == fsLeft ? "LeftEditor" : "RightEditor");
  SetAlign(alClient);
  // The panes must exist by now, which is why Parented calls PanesCreate before it makes the
  // trees.
  SetParent(ASide == fsLeft ? AView.LeftPanel : AView.RightPanel);
  if (auto* popup = dynamic_cast<TPopupMenu*>(AView.FindComponent("EditPopup"))) SetPopupMenu(popup);
  OnDblClick = VtMethod<&TMediaView::EditorDblClick>(&AView);
  OnMouseWheel = VtMethod<&TMediaView::EditorMouseWheel>(&AView);
  if (ASide == fsLeft) {
    // The left tree defines the name and value columns. The scope guard ends the column update
    // even if loading a caption throws.
    ColBeginUpdate();
    auto end = VtOnScopeExit([this] { ColEndUpdate(); });
    SetColText(ColAdd(), VtLoadResString(STagColName));
    SetColText(ColAdd(), VtLoadResString(STagColValue));
    SetColIsVariable(1, true);
    ColAutoSize();
  } else if (TMediaEditor* left = AView.Editors[fsLeft]) {
    // The right tree copies the columns instead of defining them, so the left one has to be
    // created first to have any effect here.
    ColAssign(*left);
  }
}

std::string TMediaEditor::GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth)
{
  TMediaMapTree& tree = FView->GetSession()->GetMap();
  // Both leaves and groups have a name for the side, but a value is given for leaves; other cells
  // are left to the base class.
  if (ACol == 0) return tree.GetNames(ANode, FSide);
  if (ACol == 1 && TVtMapTree::IsLeaf(ANode)) return tree.GetStr(ANode, FSide);
  return TUiMapTreeView::GetColTextEx(ANode, ARow, AHdr, ACol, AWidth);
}

TUiDrawSegDynArray TMediaEditor::GetColSegs(PVtNode ANode, int ARow, int /*AHdr*/, int ACol)
{
  if (ACol != 1 || !TVtMapTree::IsLeaf(ANode)) return {};
  TMediaMapTree& tree = FView->GetSession()->GetMap();
  // A row this side lacks has no value to colour; DrawPrep hatches it instead.
  if (!tree.GetExists2(ANode, FSide)) return {};
  return GetFileColors().GetSegs(tree.GetSegs2(ANode, FSide), FView->GetConditions(FSide, ANode, ARow),
                                 MediaTagFontIndex);
}

void TMediaEditor::DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TUiMapTreeView::DrawColPrep(ANode, ARow, AHdr, ACol);
  // Comes after the base class so that the view's brush and font settings are the ones that remain
  // on the canvas.
  FView->DrawPrep(FSide, ANode, Body().Canvas(), FView->GetConditions(FSide, ANode, ARow));
}

// Answers a set with this tree's own side when the row's name matches the search text, else an
// empty set. The cast relies on TFile2Side and TVtSide numbering the sides alike.
TVtSides TMediaEditor::GetSearchSides(PVtNode ANode)
{
  if (TagRowNameMatches(FView->GetSession()->GetMap().GetNames(ANode, FSide), SearchStr()))
    return TVtSides{static_cast<TVtSide>(FSide)};
  return {};
}

void TMediaEditor::SearchStrChanged() { TagSearchStatus(FView->StatusBar, SearchStr()); }

void TMediaEditor::NotifyEx(TUiTreeChangedNeed ANeed)
{
  TUiMapTreeView::NotifyEx(ANeed);
  // Passes the tree's changes on to the view: a new current row or top row is mirrored to the
  // other tree, and a new selection updates which commands are enabled.
  switch (ANeed) {
    case tneedCur: FView->EditorCurChanged(*this); break;
    case tneedTopItem: FView->EditorTopChanged(*this); break;
    case tneedSel: FView->EnableControls(); break;
  }
}

void TMediaEditor::BodyHeightChanged()
{
  TUiMapTreeView::BodyHeightChanged();
  TMediaEditor* left = FView->Editors[fsLeft];
  TMediaEditor* right = FView->Editors[fsRight];
  // One tree is missing while the view is being built or torn down.
  if (!left || !right) return;
  // Both trees take the smaller body height as their minimum: bodies of 300 and 280 give 280 for
  // each. The comparison before setting it keeps an unchanged value from causing another round of
  // notices.
  const int height = std::min(left->Body().Height(), right->Body().Height());
  for (TMediaEditor* editor : {left, right})
    if (editor->BodyMinHeight() != height) editor->SetBodyMinHeight(height);
}

void TMediaEditor::ColsChanged()
{
  TUiMapTreeView::ColsChanged();
  // Columns are copied from left to right here and not back, so the two trees cannot keep
  // answering each other.
  if (FSide != fsLeft) return;
  if (TMediaEditor* right = FView->Editors[fsRight]) right->ColAssign(*this);
}

void TMediaEditor::TrackEnd()
{
  TUiMapTreeView::TrackEnd();
  // Storing the width in the session state also brings the trees in line after a drag in the right
  // one, since PropsChangedEx sets the name column of both from there.
  FView->GetSession()->GetState().SetNameColWidth(ColWidth(0));
}

void TMediaEditor::VScrollUpdate()
{
  TUiMapTreeView::VScrollUpdate();
  TMediaEditor* other = FView->Editors[OtherSide(FSide)];
  // The test for a different top row ends the exchange: the other tree's own call finds the rows
  // equal and stops.
  if (other && other->TopRow() != TopRow()) other->SetTopRow(TopRow());
}

void TMediaEditor::CmdMoveToDiffItem(bool Next)
{
  TMediaCompareSession* session = FView->GetSession();
  TMediaMapTree& map = session->GetMap();
  // Without a current row there is nowhere to search from; the last argument tells the message
  // apart from the one for a search that found nothing further.
  if (!Cur().Node) {
    FView->ShowNoneMessage(VtLoadResString(SInfoDiffNone), Next, false);
    return;
  }
  PVtNode node = map.NextDiffItem(Next, Cur().Node);
  if (!node) {
    FView->ShowNoneMessage(VtLoadResString(SInfoDiffNone), Next, true);
    // A null start searches from the outer end: going forward from the last difference, the wrap
    // lands on the first one. The message above is shown even when the wrap then finds a row.
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) node = map.NextDiffItem(Next, nullptr);
  }
  if (node) CmdMoveToNode(node);
}

void TMediaEditor::CmdMoveToExists(bool Next)
{
  TMediaMapTree& map = FView->GetSession()->GetMap();
  if (!Cur().Node) {
    FView->ShowNoneMessage(VtLoadResString(SInfoExistsNone), Next, false);
    return;
  }
  const auto side = static_cast<TVtSide>(FSide);
  // Like the search for differences, but it looks for rows that exist on this tree's side, with
  // the same message and wrap.
  PVtNode node = map.NextExists(Next, side, Cur().Node);
  if (!node) {
    FView->ShowNoneMessage(VtLoadResString(SInfoExistsNone), Next, true);
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) node = map.NextExists(Next, side, nullptr);
  }
  if (node) CmdMoveToNode(node);
}

// ---------------------------------------------------------------------------
// TMediaDetailsEditor

TMediaDetailsEditor::TMediaDetailsEditor(TMediaView& AView, TFile2Side ASide)
    : TUiMapListBox(&AView, ASide, true), FView(&AView), FSide(ASide)
{
  SetName(ASide == fsLeft ? "LeftDetailsEditor" : "RightDetailsEditor");
  SetParent(AView.DetailsPanel);
  if (auto* popup = dynamic_cast<TPopupMenu*>(AView.FindComponent("DetailsEditPopup"))) SetPopupMenu(popup);
  // The lists lie one above the other with the right one below, so it alone carries the horizontal
  // bar; NotifyEx makes the left list follow.
  SetScrollBars(ASide == fsRight ? ssBoth : ssVertical);
  SetLeft(1);
  SetDrawHeight(1);
}

void TMediaDetailsEditor::DrawPrep(int AItem)
{
  TUiMapListBox::DrawPrep(AItem);
  // Both lists show the row that is current in the current side's tree. The row index -1 makes
  // GetConditions leave out cursor, selection and stripe.
  TMediaEditor* tree = FView->Editors[FView->CurSide2()];
  PVtNode node = tree ? tree->Cur().Node : nullptr;
  if (!node) return;
  FView->DrawPrep(FSide, node, Body().Canvas(), FView->GetConditions(FSide, node, -1));
}

TUiDrawSegDynArray TMediaDetailsEditor::GetSegs(int AItem)
{
  const auto& lines = FView->DetailsLines[FSide];
  // The view can clear its lines before the list's item count is brought up to date, as
  // SessionJobStatusChanged does, so an index past the end is expected.
  if (AItem < 0 || AItem >= static_cast<int>(lines.size())) return {};
  // A copy, because the ending is adjusted for visible white space and the stored line has to stay
  // as it was.
  TUiDrawSegDynArray segs = lines[AItem];
  UiSegsUpdateEnding(segs, ShowWS());
  return segs;
}

void TMediaDetailsEditor::NotifyEx(TUiListChangedNeed ANeed)
{
  TUiMapListBox::NotifyEx(ANeed);
  TMediaDetailsEditor* other = FView->DetailsEditors[OtherSide(FSide)];
  if (!other) return;
  if (ANeed == needHorzCount) {
    // Both lists get the wider of the two ranges so that they can scroll together: needs of 40 and
    // 120 give 120 to each.
    const int count = std::max(GetMinHorzCount(), other->GetMinHorzCount());
    for (TMediaDetailsEditor* list : {this, other})
      if (list->HorzCount() != count) list->SetHorzCount(count);
  } else if (ANeed == needTopHorz && other->TopHorz() != TopHorz()) {
    // Reached when the positions differ, so the other list's answering notice does not scroll this
    // one again.
    other->CmdHScrollTo(TopHorz(), false);
  }
}

// ---------------------------------------------------------------------------
// TMediaView

TMediaView::TMediaView(TComponent* AOwner) : TFileView(AOwner)
{
  (void)MediaViewsRegistered;
  SetHelpKeyword("ViewOther");
  // Panels are added until there are three, so the widths below can be set by index. The second
  // panel later shows the current row's status.
  TUiStatusPanels& panels = StatusBar->Panels();
  if (panels.Count() > 0) panels.Items(0)->SetWidth(225);
  while (panels.Count() < 3) panels.Add();
  panels.Items(1)->SetWidth(300);
  panels.Items(2)->SetWidth(225);
  OnResize = VtMethod<&TMediaView::ViewResize>(this);
}

TMediaView::~TMediaView()
{
  *FAlive = false;
  // Cleared first, so a resize during teardown no longer reaches ViewResize.
  OnResize = {};
  ClosePlayers();
  for (TMediaPlayer* player : Players)
    if (player) player->OnPlayingChanged = {};
  // The trees and lists read the session: their handlers go first.
  UiClearEvents(this);
  // The lists go before the trees because their drawing reads the current tree row. Each pointer
  // is cleared right after its delete, since the remaining controls test these pointers for null.
  for (TMediaDetailsEditor*& list : DetailsEditors) {
    delete list;
    list = nullptr;
  }
  for (TMediaEditor*& editor : Editors) {
    delete editor;
    editor = nullptr;
  }
}

TMediaCompareSession* TMediaView::GetSession() const
{
  // The result is null both without a session and for a session of another class, so callers that
  // can run early have to test it.
  return dynamic_cast<TMediaCompareSession*>(TFileView::GetSession());
}

TMediaViewState* TMediaView::MediaViewState() const { return dynamic_cast<TMediaViewState*>(ViewState()); }

TWinControl* TMediaView::GetMainControl(TFileSide Side)
{
  // TFileSide can hold more than the two sides compared here; those have no tree.
  if (Side != fsLeft && Side != fsRight) return nullptr;
  return Editors[Side];
}

bool TMediaView::GetShowDetails()
{
  // The action's checked state is what decides whether details are shown; without the action they
  // count as hidden.
  const TUiAction* action = FindAction("ShowDetails");
  return action && action->Checked();
}

bool TMediaView::JobRunning() const
{
  const TMediaCompareSession* session = GetSession();
  return session && session->JobStatus() == jcsRunning;
}

void TMediaView::Parented()
{
  // Taken before the base call, since a session present afterwards would not tell the first call
  // from a later one.
  const bool first = !Session();
  TFileView::Parented();
  if (!first || FParented || !GetSession()) return;
  // Set once, so the building below is not repeated when the view gets a parent again.
  FParented = true;

  // Extends the popup menu that the details lists attach in their constructors further down.
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("DetailsEditPopup"))) {
    auto* separator = new TUiMenuItem(this);
    separator->SetCaption("-");
    popup->Items()->Add(separator);
    DetailsHideItem = new TUiMenuItem(this);
    DetailsHideItem->SetName("DetailsHideItem");
    DetailsHideItem->Init(VtLoadResString(SMediaDetailsHide), VtLoadResString(SMediaDetailsHideLongHint),
                          VtMethod<&TMediaView::DetailsHideClick>(this));
    popup->Items()->Add(DetailsHideItem);
  }

  FindFrame = new TMediaFindFrame(this, verbCompare, VtMethod<&TMediaView::FindFrameProcess>(this));

  // The trees and the details under them share the room above the status
  // bar and the job panels.
  ComparePanel = NewPanel(this, this, "ComparePanel", alClient);
  DetailsPanel = NewPanel(this, ComparePanel, "DetailsPanel", alBottom);
  DetailsPanel->SetHeight(56);
  DetailsPanel->SetBevelOuter(bvLowered);
  DetailsPanel->SetColor(clBtnShadow);
  DetailsPanel->SetParentBackground(false);
  DetailsPanel->OnResize = VtMethod<&TMediaView::DetailsPanelResize>(this);
  MainPanel = NewPanel(this, ComparePanel, "MainPanel", alClient);
  MainPanel->OnResize = VtMethod<&TMediaView::MainPanelResize>(this);
  // Fills in LeftPanel, Splitter and RightPanel, which the players and trees below take as
  // parents.
  PanesCreate(MainPanel, 373, VtMethod<&TMediaView::SplitterMoved>(this), LeftPanel, Splitter, RightPanel);

  for (TFile2Side side : MediaSides) {
    Players[side] = new TMediaPlayer(this);
    Players[side]->SetName(side == fsLeft ? "LeftPlayer" : "RightPlayer");
    Players[side]->SetAlign(alBottom);
    Players[side]->SetParent(side == fsLeft ? LeftPanel : RightPanel);
    // Without an audio backend the strips stay hidden but still exist, so other code can use
    // Players without testing for that.
    Players[side]->SetVisible(TMediaPlayer::Available());
    Players[side]->OnPlayingChanged = VtMethod<&TMediaView::PlayerPlayingChanged>(this);
    Editors[side] = new TMediaEditor(*this, side);
    DetailsEditors[side] = new TMediaDetailsEditor(*this, side);
  }
  CurSide = fsLeft;
  // The saved settings have to be in place before UpdateLayout and PropsChangedEx, which read the
  // ShowDetails action and LeftRatio.
  if (const TMediaViewState* state = MediaViewState()) {
    CheckAction(*this, "ShowDetails", state->Bools(TMediaViewState::ipShowDetails));
    LeftRatio = state->Ints(TMediaViewState::ipLeftRatio);
  }
  SetAllowDropFiles(true);
  // Marks everything for the first pass: PropsChangedEx adds nothing of its own when the sender is
  // the view.
  PendingChanges = {mpLayout, mpDisplayFilters, mpAppearance};
  UpdateLayout();
  PropsChangedEx(this);
  SetCur(fsLeft, false);
}

void TMediaView::Close()
{
  TFileView::Close();
  ClosePlayers();
}

void TMediaView::ClosePlayers()
{
  for (TMediaPlayer* player : Players)
    if (player && player->GetOpened()) player->Close();
}

void TMediaView::PlayersFromSides()
{
  // Only the local file each side was read from: never a location a tag names.
  for (TFile2Side side : MediaSides) {
    const TMediaContent* con = GetSession()->GetCon(side);
    // A side without content or without an existing file gets an empty name, which disables its
    // play button. Callers close the players first, as SessionJobStatusChanged does.
    Players[side]->SetFileName(con && con->GetExists() ? con->LocalSpec() : std::string());
  }
}

void TMediaView::ActivateEx()
{
  TFileView::ActivateEx();
  if (FindFrame) FindFrame->ActivateEx();
}

bool TMediaView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  if (FindFrame && FindFrame->Visible()) {
    bool handled = false;
    // Read before the call, because handling the key may move the focus out of the find frame. If
    // the key was handled while the focus was inside, the focus goes back to the current control.
    const bool inside = FindFrame->FocusInside();
    if (FindFrame->IsShortcut(GetActiveControl(), Key, Shift, handled)) {
      if (handled && inside) ActivateCur();
      return true;
    }
  }
  return TFileView::IsShortcut(Key, Shift);
}

// ---------------------------------------------------------------------------
// Current control

void TMediaView::ActiveChanged()
{
  TFileView::ActiveChanged();
  if (!FParented) return;
  // Walks up from the focused control, so focus in a child window of a tree, list or path edit
  // still finds its side.
  for (TWinControl* c = GetActiveControl(); c && c != this; c = c->Parent()) {
    for (TFile2Side side : MediaSides) {
      if (c == Editors[side]) return SetCur(side, false);
      if (c == DetailsEditors[side]) return SetCur(side, true);
      // A path edit changes the side but keeps whether the tree or the details list was current.
      if (c == Specs().Edits[side]) return SetCur(side, DetailsActive);
    }
  }
  // Focus elsewhere leaves the current side as it was, and the call just applies its look again.
  SetCur(CurSide2(), DetailsActive);
}

void TMediaView::SetCur(TFile2Side Side, bool Details)
{
  if (!FParented) return;
  // Kept for the steps below, which undo the old side's look before CurSide changes.
  const TFile2Side old = CurSide2();
  const int dim = GetDvPrefs().Ints(TDvPrefs::ipDimPct);
  if (Side != old) {
    Editors[old]->SetDimPct(dim);
    DetailsEditors[old]->SetDimPct(dim);
  }
  Editors[Side]->SetDimPct(0);
  DetailsEditors[Side]->SetDimPct(0);
  // A tree gives up its selection when the other side or a details list becomes current. Going
  // from the left tree to the right details, the left tree loses it and the right tree is not
  // given it.
  if (Details || Side != old) Editors[old]->SetSelAllowed(false);
  if (!Details) Editors[Side]->SetSelAllowed(true);
  // The old side is switched off before the new one is switched on, so that the list ends up on
  // when both are the same side.
  DetailsEditors[old]->SetShowUnfocused(false);
  DetailsEditors[Side]->SetShowUnfocused(true);
  SpecEditSetCur(Side);
  // Stored before EnableControls, so that the commands are judged by the new side.
  CurSide = Side;
  DetailsActive = Details;
  EnableControls();
}

void TMediaView::ActivateEditor(TFile2Side Side, bool Details)
{
  if (!FParented) return;
  // A request for hidden details falls back to the tree of the same side.
  const bool details = Details && GetShowDetails();
  TWinControl* control = details ? static_cast<TWinControl*>(DetailsEditors[Side]) : Editors[Side];
  ActivateControl(control);
  // Sets the side explicitly, so the result does not depend on the focus change being reported.
  SetCur(Side, details);
}

void TMediaView::GoCycle(bool Next)
{
  // Left tree, right tree, left details, right details.
  const bool details = GetShowDetails();
  const int count = details ? 4 : 2;
  // Numbers the stops 0 to 3: the left details list is 2, the right tree 1.
  int at = (DetailsActive && details ? 2 : 0) + (CurSide2() == fsRight ? 1 : 0);
  // Going back adds count - 1 to avoid a negative remainder: from 0 with four stops, (0 + 3) % 4
  // is 3, the right details list.
  at = (at + (Next ? 1 : count - 1)) % count;
  ActivateEditor(at % 2 == 0 ? fsLeft : fsRight, at >= 2);
}

// ---------------------------------------------------------------------------
// Synchronisation

void TMediaView::EditorCurChanged(TMediaEditor& Source)
{
  TMediaEditor* other = Editors[OtherSide(Source.Side())];
  // Equal rows end the exchange: moving the other tree brings its own notice back here, which then
  // finds nothing to move.
  if (other && other->Cur().Row != Source.Cur().Row) {
    TUiTreePos pos = other->Cur();
    pos.Row = Source.Cur().Row;
    pos.Node = Source.Cur().Node;
    other->CmdMoveTo(pos, false, ssNone);
    // The move may have scrolled the other tree by its own rules, so its top row is matched again.
    if (other->TopRow() != Source.TopRow()) other->SetTopRow(Source.TopRow());
  }
  SessionCompareInfoChanged(nullptr);
}

void TMediaView::EditorTopChanged(TMediaEditor& Source)
{
  // Scrolling while a job runs drops the remembered place, so SessionRestorePos does not pull the
  // view back afterwards.
  if (JobRunning()) Pos.LongName.clear();
  TMediaEditor* other = Editors[OtherSide(Source.Side())];
  if (other && other->TopRow() != Source.TopRow()) other->SetTopRow(Source.TopRow());
}

void TMediaView::SessionCompareInfoChanged(void* Sender)
{
  TFileView::SessionCompareInfoChanged(Sender);
  if (!FParented) return;
  TMediaCompareSession* session = GetSession();
  PVtNode node = CurEditor()->Cur().Node;
  std::string text;
  // A group or an empty tree leaves the text empty, which clears the status panel.
  if (node && TVtMapTree::IsLeaf(node)) {
    const std::scoped_lock lock(session->LockObject());
    text = StatToStr(session->GetMap().GetStat2(node));
  }
  if (StatusBar && StatusBar->Panels().Count() > 1) StatusBar->Panels().Items(1)->SetText(text);
  if (JobRunning()) Pos.LongName.clear();
  // The current row may have changed, so the details have to be collected again; PropsChangedEx
  // does that as part of the appearance work.
  PendingChanges.Include(mpAppearance);
  PropsChanged(this);
  EnableControls();
}

void TMediaView::EditorMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint /*MousePos*/,
                                  bool& Handled)
{
  // Handled is set but not cleared here, so a wheel event that did not change the font keeps the
  // value it came with.
  if (TagFontWheel(*this, static_cast<TControl*>(Sender), Shift, WheelDelta)) Handled = true;
}

void TMediaView::PlayerPlayingChanged(void* /*Sender*/) { EnableControls(); }

// ---------------------------------------------------------------------------
// Layout

void TMediaView::UpdateLayout()
{
  TFileView::UpdateLayout();
  if (!FParented) return;
  const bool overUnder = GetOverUnder();
  // Side by side, the trees scroll together and one bar on the right can serve both. One above the
  // other, each keeps its own.
  const bool single = GetDvPrefs().Bools(TDvPrefs::ipFileVertScrollBarSingle) && !overUnder;
  Editors[fsLeft]->SetScrollBars(single ? ssNone : ssVertical);
  Editors[fsRight]->SetScrollBars(ssVertical);
  MainPanel->DisableAlign();
  {
    // Alignment is switched on again at the end of the block, also after an exception, and before
    // the panes are resized below.
    auto enable = VtOnScopeExit([this] { MainPanel->EnableAlign(); });
    if (overUnder) {
      LeftPanel->SetAlign(alTop);
      Splitter->SetAlign(alTop);
      Splitter->SetHeight(ScaleValue(this, 3));
      // Placed at the lower edge of the left pane so that it aligns after it: a pane at 0 with
      // height 200 puts the splitter at 200.
      Splitter->SetTop(LeftPanel->Top() + LeftPanel->Height());
    } else {
      LeftPanel->SetAlign(alLeft);
      Splitter->SetAlign(alLeft);
      Splitter->SetWidth(ScaleValue(this, 3));
      Splitter->SetLeft(LeftPanel->Left() + LeftPanel->Width());
    }
    // With the preference on, the saved ratio counts; otherwise it follows from which sides exist,
    // so it can change when a job ends.
    if (GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio)) {
      if (const TMediaViewState* state = MediaViewState()) LeftRatio = state->Ints(TMediaViewState::ipLeftRatio);
    } else {
      const TMediaCompareSession* session = GetSession();
      const TMediaContent* left = session->GetCon(fsLeft);
      const TMediaContent* right = session->GetCon(fsRight);
      LeftRatio = MediaDefaultLeftRatio(left && left->GetExists(), right && right->GetExists());
    }
  }
  // Called directly, because a new ratio takes effect even when the main panel's own size has not
  // changed.
  MainPanelResize(nullptr);
}

void TMediaView::ViewResize(void* /*Sender*/)
{
  if (DetailsPanel) DetailsPanel->SetTop(0);
}

void TMediaView::MainPanelResize(void* /*Sender*/)
{
  if (FParented) PanesResize(*MainPanel, *LeftPanel, LeftRatio);
}

void TMediaView::SplitterMoved(void* /*Sender*/)
{
  PanesMoved(*MainPanel, *LeftPanel, LeftRatio, MediaViewState(), TMediaViewState::ipLeftRatio);
}

void TMediaView::DetailsPanelResize(void* /*Sender*/)
{
  TMediaDetailsEditor* left = DetailsEditors[fsLeft];
  TMediaDetailsEditor* right = DetailsEditors[fsRight];
  if (!left || !right) return;
  // Leaves one pixel on each side of the lists. With heights of 20 the left list starts at 1 and
  // the right at 22, which leaves one pixel free between them and one below in the height of 43
  // that PropsChangedEx sets.
  const int width = std::max(1, DetailsPanel->ClientWidth() - 2);
  left->SetBounds(1, 1, width, left->Height());
  right->SetBounds(1, left->Height() + 2, width, right->Height());
}

// ---------------------------------------------------------------------------
// Drawing

TFileColorConditions TMediaView::GetConditions(TFile2Side Side, PVtNode Node, int Row)
{
  TFileColorConditions c;
  TMediaEditor* editor = Editors[Side];
  // The details lists pass -1, which skips cursor, selection and stripe and leaves just the
  // conditions for differences.
  if (Row >= 0 && editor) {
    if (Row == editor->Cur().Row) {
      c.Include(fcCur);
      if (GetOverUnder()) c.Include(fcOverUnder);
    }
    if (editor->GetDrawSelected(Node, 0)) {
      c.Include(fcSel);
      // The active colour needs a selected row on the current side in a highlighted window;
      // otherwise the row counts as merely selected.
      if (Side == CurSide2() && UiIsWindowHighlighted(editor)) c.Include(fcActive);
    }
    if (Row % 2 == 1) c.Include(fcStripe);
  }
  // A leaf or a collapsed group is coloured by its differences. An expanded group is not, as the
  // rows below it show their own.
  if (!TVtMapTree::Expanded(Node) || TVtMapTree::IsLeaf(Node))
    FileColorConditionsUpdate(c, GetSession()->GetMap().GetMods2(Node), Side, false);
  return c;
}

void TMediaView::DrawPrep(TFile2Side Side, PVtNode Node, TCanvas& Canvas, TFileColorConditions Conditions)
{
  const TFileColors& colors = GetFileColors();
  // Set in both cases, since the background is needed behind the text as well as behind the
  // hatching.
  Canvas.Brush().SetColor(colors.GetBGColor(Conditions, -1));
  if (GetSession()->GetMap().GetExists2(Node, Side)) {
    Canvas.Font().SetColor(colors.GetFGColor(Conditions, -1));
    Canvas.Font().SetStyle(colors.GetFontStyle(Conditions, MediaTagFontIndex, -1));
  } else {
    // A row the side lacks: hatched, in the diagonal colour.
    Canvas.Brush().SetStyle(bsBDiagonal);
    Canvas.Font().SetColor(colors.GetDiagonalColor(Conditions, false, -1));
  }
}

void TMediaView::DetailsUpdate()
{
  TMediaCompareSession* session = GetSession();
  PVtNode node = CurEditor()->Cur().Node;
  for (TFile2Side side : MediaSides) {
    // Cleared before the tests, so a group, a missing row or a running job leaves no lines from
    // the row shown before.
    DetailsLines[side].clear();
    if (!node || !TVtMapTree::IsLeaf(node) || JobRunning()) continue;
    TFileSegDynArray segs;
    {
      // The lock covers reading the map; the segments are copied out so that colouring and
      // splitting into lines happen without it.
      const std::scoped_lock lock(session->LockObject());
      if (!session->GetMap().GetExists2(node, side)) continue;
      segs = session->GetMap().GetSegs2(node, side);
    }
    DetailsLines[side] = UiSegsToLines(GetFileColors().GetSegs(segs, GetConditions(side, node, -1), MediaTagFontIndex));
  }
}

void TMediaView::PropChanged(void* Sender, std::int32_t Index)
{
  TFileView::PropChanged(Sender, Index);
  if (Sender == &GetDvPrefs() && Index == TDvPrefs::ipDimPct) PendingChanges.Include(mpAppearance);
  if (Sender == &GetFileColors()) {
    PendingChanges.Include(mpAppearance);
    // A new font changes the row height and with it the height of the details panel.
    if (Index == TFileColors::ipListFont) PendingChanges.Include(mpLayout);
  }
  if (Sender == ViewState() && Index == TFileViewState::ipShowWS) PendingChanges.Include(mpAppearance);
}

void TMediaView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TFileView::SessionPropChanged(Sender, Path);
  // The length is tested first, so a shorter path is not read past its end.
  if (Path.size() >= 2 && Path[0] == TSession::ipState && Path[1] == TFileSessionState::ipDisplayFilter)
    PendingChanges.Include(mpDisplayFilters);
}

void TMediaView::PropsChangedEx(void* Sender)
{
  // A null sender stands for a change of everything.
  if (!Sender) PendingChanges = {mpLayout, mpDisplayFilters, mpAppearance};
  else if (Sender == &ThemeServices()) PendingChanges.Include(mpAppearance);
  // Before the controls exist the marks are kept, and the pass made by Parented takes care of
  // them.
  if (FParented && PendingChanges.Contains(mpAppearance)) {
    // Removed before the work, so that a mark set again meanwhile is not lost.
    PendingChanges.Exclude(mpAppearance);
    const TFileColors& colors = GetFileColors();
    const TFileViewState* state = GetFileViewState();
    const bool showWS = state && state->ShowWS();
    CheckAction(*this, "ShowWS", showWS);
    const int dim = GetDvPrefs().Ints(TDvPrefs::ipDimPct);
    const std::int32_t nameWidth = GetSession()->GetState().NameColWidth();
    // Has to come before the loop, which takes the item counts and list heights from the new
    // lines.
    DetailsUpdate();
    for (TFile2Side side : MediaSides) {
      TMediaEditor* editor = Editors[side];
      editor->SetColor(colors.GetViewColors(fiBG));
      editor->SetDimPct(side == CurSide2() ? 0 : dim);
      VtFontDefToFont(colors.GetFontDefs(MediaTagFontIndex), editor->Body().Font(), 96);
      editor->Body().Font().SetColor(colors.GetViewColors(fiFG));
      editor->SetShowWS(showWS);
      if (editor->ColWidth(0) != nameWidth) editor->SetColWidth(0, nameWidth);
      editor->InvalidateBody();
      TMediaDetailsEditor* list = DetailsEditors[side];
      const int lines = static_cast<int>(DetailsLines[side].size());
      // Compared before the count is reset below, or the old number would be gone.
      const bool changed = list->ItemCount() != lines;
      // The count goes to 0 and up again, from 2 through 0 to 3 for example, so the list takes its
      // items as new even when their number stays the same.
      list->ItemCountChanged(0, -list->ItemCount());
      list->ItemCountChanged(0, lines);
      list->SetColor(colors.GetViewColors(fiBG));
      list->SetDimPct(side == CurSide2() ? 0 : dim);
      VtFontDefToFont(colors.GetFontDefs(MediaTagFontIndex), list->Body().Font(), 96);
      list->Body().Font().SetColor(colors.GetViewColors(fiFG));
      list->SetShowWS(showWS);
      // No lines still give the height of one row, and more than MediaDetailsMaxLines have to be
      // scrolled.
      list->SetDrawHeight(list->ItemHeight() * std::clamp(lines, 1, MediaDetailsMaxLines));
      list->InvalidateBody();
      // The layout block follows this one, so the panel gets its new height in the same pass.
      if (changed) PendingChanges.Include(mpLayout);
    }
  }
  if (FParented && PendingChanges.Contains(mpLayout)) {
    PendingChanges.Exclude(mpLayout);
    DetailsPanel->SetHeight(DetailsEditors[fsLeft]->Height() + DetailsEditors[fsRight]->Height() + 3);
    DetailsPanel->SetVisible(GetShowDetails());
    DetailsPanelResize(nullptr);
  }
  if (FParented && PendingChanges.Contains(mpDisplayFilters)) {
    PendingChanges.Exclude(mpDisplayFilters);
    DisplayFilterChecks();
  }
  TFileView::PropsChangedEx(Sender);
}

// ---------------------------------------------------------------------------
// Session notices

void TMediaView::SessionConLoaded(void* Sender, TFileSide Side)
{
  TFileView::SessionConLoaded(Sender, Side);
  if (!FParented || (Side != fsLeft && Side != fsRight)) return;
  TUiSpeedBar* bar = Specs().InfoBars[Side];
  const TMediaContent* con = GetSession()->GetCon(static_cast<TFile2Side>(Side));
  // The count is tested before the index is used; a side without content gets an empty text.
  if (bar && bar->Count() >= MediaInfoCount) bar->SetText(MediaInfoTagKind, con ? MediaTagKindStr(con->TagKind()) : "");
}

void TMediaView::SessionJobStatusChanged(void* Sender)
{
  if (FParented) {
    // The players let go of their files before new names are given to them and before the base
    // class handles the new status.
    ClosePlayers();
    TMediaCompareSession* session = GetSession();
    PlayersFromSides();
    if (!JobRunning()) Pos.LongName.clear();
    if (session->JobStatus() != jcsSuccess)
      for (TFile2Side side : MediaSides) DetailsLines[side].clear();
  }
  TFileView::SessionJobStatusChanged(Sender);
  // Tested a second time because the base call has to run in between, whether or not the controls
  // exist.
  if (!FParented) return;
  const bool running = JobRunning();
  for (TFile2Side side : MediaSides) {
    Editors[side]->SetBusy(running);
    DetailsEditors[side]->SetBusy(running);
  }
  if (!running) {
    PendingChanges.Include(mpAppearance);
    // Which sides exist may have changed with the job, and the default pane ratio depends on that.
    UpdateLayout();
    PropsChanged(this);
  }
}

void TMediaView::SessionUpdating(void* Sender, bool Begin)
{
  TFileView::SessionUpdating(Sender, Begin);
  if (!FParented) return;
  for (TFile2Side side : MediaSides)
    for (TUiMainControl* control : {static_cast<TUiMainControl*>(Editors[side]),
                                    static_cast<TUiMainControl*>(DetailsEditors[side])}) {
      // Begin and end go to the same four controls, so the calls stay paired for both trees and
      // both lists.
      if (Begin) control->BeginUpdate();
      else control->EndUpdate();
    }
}

void TMediaView::SessionStorePos(void* Sender)
{
  TFileView::SessionStorePos(Sender);
  TMediaCompareSession* session = GetSession();
  if (!FParented || !session) return;
  const TFile2Side side = CurSide2();
  // Remembers the content, not the side: if the sides are swapped before the restore, the place is
  // looked up on the side that content has moved to.
  Pos.Con = session->GetCon(side);
  Pos.DetailsActive = DetailsActive;
  const TTagRowPlace place = TagRowPlace(session->GetMap(), Editors[side]->Cur().Node, side);
  Pos.LongName = place.LongName;
  Pos.OtherSide = place.OtherSide;
  // The distance from the top row to the current row: row 42 with top row 30 gives 12. The left
  // tree serves for both, as they scroll together.
  PosTopOffset = Editors[fsLeft]->Cur().Row - Editors[fsLeft]->TopRow();
}

void TMediaView::SessionRestorePos(void* Sender)
{
  TFileView::SessionRestorePos(Sender);
  TMediaCompareSession* session = GetSession();
  if (!FParented || !session) return;
  TMediaMapTree& map = session->GetMap();
  // Going to the first difference takes precedence over a remembered place, which is dropped. With
  // the preference off, the request simply ends without moving.
  if (PositionAtFirstDiff) {
    Pos.LongName.clear();
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffLoadFirst)) {
      PVtNode node = map.NextDiffItem(true, nullptr);
      // None yet: the next restore tries again.
      if (!node) return;
      Editors[CurSide2()]->CmdMoveToNode(node);
    }
    PositionAtFirstDiff = false;
    return;
  }
  if (Pos.LongName.empty()) return;
  // Content found on neither side falls back to the left.
  const TFile2Side conSide = Pos.Con == session->GetCon(fsRight) ? fsRight : fsLeft;
  PVtNode node = TagRowFind(map, {Pos.LongName, Pos.OtherSide}, conSide);
  // Cleared whether or not the row was found, so a stored place is used for one restore.
  Pos.LongName.clear();
  if (!node) return;
  ActivateEditor(conSide, Pos.DetailsActive);
  Editors[conSide]->CmdMoveToNode(node);
  // Brings the row back to its old height in the window: now at row 50 with an offset of 12, the
  // top row becomes 38.
  Editors[fsLeft]->CmdVScrollTo(Editors[fsLeft]->Cur().Row - PosTopOffset, false);
}
