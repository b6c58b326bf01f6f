// The media view's commands, their enabling, and opening a value as a
// comparison of its own.
#include "ActnImages.h"
#include "ActnMedia.h"
#include "DvMsgDlgs.h"
#include "MediaPlayer.h"
#include "UiUtils.h"
#include "ViewMedia.h"
#include "ViewTagTree.h"
#include "VtClipbrd.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <mutex>

// Pairs each command name with the method that runs it. FindAction looks up the same names further
// down ("Play2", "Copy", "IsSig"), so a name changed here has to change there too.
const TDvViewHandler TMediaView::HandlerItems[] = {
    DvHandler<&TMediaView::Play2Execute>("Play2"),
    DvHandler<&TMediaView::PlayExecute>("Play"),
    DvHandler<&TMediaView::CopyExecute>("Copy"),
    DvHandler<&TMediaView::SelectAllExecute>("SelectAll"),
    DvHandler<&TMediaView::DiffItemNextExecute>("DiffItemNext"),
    DvHandler<&TMediaView::DiffItemPrevExecute>("DiffItemPrev"),
    DvHandler<&TMediaView::ExistsNextExecute>("ExistsNext"),
    DvHandler<&TMediaView::ExistsPrevExecute>("ExistsPrev"),
    DvHandler<&TMediaView::FindExecute>("Find"),
    DvHandler<&TMediaView::FindNextExecute>("FindNext"),
    DvHandler<&TMediaView::FindPrevExecute>("FindPrev"),
    DvHandler<&TMediaView::GoLeftExecute>("GoLeft"),
    DvHandler<&TMediaView::GoRightExecute>("GoRight"),
    DvHandler<&TMediaView::GoNextExecute>("GoNext"),
    DvHandler<&TMediaView::GoPrevExecute>("GoPrev"),
    DvHandler<&TMediaView::IsSigExecute>("IsSig"),
    DvHandler<&TMediaView::ShowDetailsExecute>("ShowDetails"),
    DvHandler<&TMediaView::SwapExecute>("Swap"),
};
const TDvViewHandlers TMediaView::Handlers{&TFileView::Handlers, HandlerItems};

namespace {

std::string JoinNames(const std::vector<std::string>& Names)
{
  std::string result;
  for (const std::string& name : Names) result += (result.empty() ? "" : ", ") + name;
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Players

std::string TMediaView::OpenPlayers()
{
  std::vector<std::string> failed;
  // A player that is already open is left alone and keeps its position; a closed one opens at 0. A
  // failure doesn't end the loop, so one message can name both files.
  for (TMediaPlayer* player : Players)
    if (player && !player->GetOpened() && !player->Open(0)) failed.push_back(player->FileName());
  return JoinNames(failed);
}

void TMediaView::ShowPlayError(const std::string& Names)
{
  DvMessageDlgAsync(this, Format(VtLoadResString(SMediaErrorPlaying), {Names}), mtError, TMsgDlgButtons{mbOK},
                    TVtModalResultProc{});
}

void TMediaView::Play2Execute(void* /*Sender*/)
{
  if (!FParented) return;
  // Both players must be open before either is toggled; if one can't be opened, neither changes
  // state.
  if (const std::string failed = OpenPlayers(); !failed.empty()) {
    ShowPlayError(failed);
    return;
  }
  const TUiAction* action = FindAction("Play2");
  // The action's image holds the direction. EnableControlsEx sets the play image unless both
  // players run, so that image means play here. Without an action the command plays.
  const bool play = !action || action->ImageIndex() == ActnImg::imgMediaPlay2;
  // Invert toggles, so it goes only to a player that differs from the target: with the left
  // playing and the right paused, play is true and only the right one is toggled.
  for (TMediaPlayer* player : Players)
    if (player->GetPlaying() != play) player->Invert();
}

void TMediaView::PlayExecute(void* /*Sender*/)
{
  if (FParented) Players[CurSide2()]->Invert();
}

void TMediaView::SwapExecute(void* Sender)
{
  if (!FParented) {
    TFileView::SwapExecute(Sender);
    return;
  }
  // Each open player's state goes to the other side; the players let go of
  // their files before the sides change.
  std::array<bool, 2> playing{};
  // Both arrays are indexed by the side the state goes to, so the loops after the swap can use
  // their own side as the index.
  std::array<int, 2> position{-1, -1};
  for (TFile2Side side : MediaSides) {
    TMediaPlayer* player = Players[side];
    if (!player->GetOpened()) continue;
    const TFile2Side other = side == fsLeft ? fsRight : fsLeft;
    // A left player running at position 5000 is stored under fsRight, where its file will be after
    // the swap.
    playing[other] = player->GetPlaying();
    position[other] = player->GetPosition();
    player->Close();
  }
  TFileView::SwapExecute(Sender);
  PendingChanges.Include(mpDisplayFilters);
  PropsChanged(this);
  CurEditor()->CmdSelect(tskClear);
  for (TFile2Side side : MediaSides) {
    Editors[side]->InvalidateBody();
    DetailsEditors[side]->InvalidateBody();
  }
  // Comes after the sides have been swapped and before the Open calls below, which count on each
  // player having its new side's file.
  PlayersFromSides();
  std::vector<std::string> failed;
  for (TFile2Side side : MediaSides) {
    // Only a side whose incoming file was playing is opened in this loop, at the carried position;
    // Invert then sets it going.
    if (!playing[side]) continue;
    TMediaPlayer* player = Players[side];
    if (player->Open(position[side])) player->Invert();
    else failed.push_back(player->FileName());
  }
  EnableControls();
  // The other side becomes active, so the focus stays with the file the user was on, in the same
  // kind of pane.
  ActivateEditor(CurSide2() == fsLeft ? fsRight : fsLeft, DetailsActive);
  if (!failed.empty()) ShowPlayError(JoinNames(failed));
}

// ---------------------------------------------------------------------------
// Copy and selection

void TMediaView::CopyData(std::string& Text, TVtBytes& Bytes)
{
  // Cleared first, so an early return hands back two empty results, which EnableControlsEx reads
  // as nothing to copy.
  Text.clear();
  Bytes.clear();
  TMediaCompareSession* session = GetSession();
  if (!session || !FParented) return;
  TMediaMapTree& map = session->GetMap();
  const TFile2Side side = CurSide2();
  const auto vside = static_cast<TVtSide>(side);
  const std::scoped_lock lock(session->LockObject());
  std::vector<PVtNode> rows;
  if (DetailsActive) {
    if (PVtNode node = Editors[side]->Cur().Node) rows.push_back(node);
  } else {
    // A row may be selected on the other side alone, so its own selection set is checked for this
    // side.
    for (PVtNode node = map.NextSelected(true, nullptr); node; node = map.NextSelected(true, node))
      if (TVtMapTree::Selected(node).Contains(vside)) rows.push_back(node);
  }
  for (PVtNode node : rows) {
    const std::string value = map.GetStr(node, side);
    // Rows without text on this side leave no blank line: the values A, empty and B give two
    // lines.
    if (value.empty()) continue;
    if (!Text.empty()) Text += '\n';
    Text += value;
  }
  // Bytes are given for exactly one leaf row; with two or more rows only the joined text is
  // filled.
  if (rows.size() == 1 && TVtMapTree::IsLeaf(rows.front())) Bytes = map.GetBytes(rows.front(), side);
}

void TMediaView::CopyExecute(void* /*Sender*/)
{
  if (!FParented) return;
  ActivateCur();
  std::string text;
  TVtBytes bytes;
  CopyData(text, bytes);
  // Bytes win over text, so a single row with raw data is copied as hex even if it also has a text
  // form.
  if (!bytes.empty()) VtSetClipboardHex(bytes, true);
  else if (!text.empty()) VtSetClipboardText(text);
}

void TMediaView::SelectAllExecute(void* /*Sender*/)
{
  if (!FParented) return;
  ActivateEditor(CurSide2(), false);
  CurEditor()->CmdSelect(tskAll);
}

void TMediaView::MoveCmd(bool Diff, bool Next)
{
  if (!FParented) return;
  // Both moves work on the tree's rows, so the focus leaves the details pane first.
  ActivateEditor(CurSide2(), false);
  if (Diff) CurEditor()->CmdMoveToDiffItem(Next);
  else CurEditor()->CmdMoveToExists(Next);
}

// ---------------------------------------------------------------------------
// Importance and details

void TMediaView::IsSigExecute(void* /*Sender*/)
{
  TMediaCompareSession* session = GetSession();
  const TUiAction* action = FindAction("IsSig");
  if (!FParented || !session || !action) return;
  PVtNode node = CurEditor()->Cur().Node;
  if (!node || !TVtMapTree::IsLeaf(node)) return;
  {
    // The inner block releases the lock before ProcessChanges runs. The new state is taken from
    // the action's check mark.
    const std::scoped_lock lock(session->LockObject());
    session->GetMap().SetIsSig(node, action->Checked());
  }
  session->ProcessChanges();
}

void TMediaView::ShowDetailsExecute(void* /*Sender*/)
{
  PendingChanges.Include(mpLayout);
  if (TMediaViewState* state = MediaViewState()) {
    state->SetBools(TMediaViewState::ipShowDetails, GetShowDetails());
    state->Save(true);
  }
  // The focus can't stay in a pane that is about to be hidden, so it goes to the tree before
  // PropsChanged applies the layout.
  if (!GetShowDetails() && DetailsActive) ActivateEditor(CurSide2(), false);
  PropsChanged(this);
}

void TMediaView::DetailsHideClick(void* Sender)
{
  if (TUiAction* action = FindAction("ShowDetails")) action->SetChecked(false);
  ShowDetailsExecute(Sender);
}

// ---------------------------------------------------------------------------
// Opening a value as a comparison

void TMediaView::EditorDblClick(void* /*Sender*/)
{
  TMediaCompareSession* session = GetSession();
  if (!FParented || !session) return;
  PVtNode node = CurEditor()->Cur().Node;
  if (!node) return;
  bool picture = false;
  {
    // Only the picture test runs under this lock, which is released before the comparison is
    // opened.
    const std::scoped_lock lock(session->LockObject());
    picture = session->GetMap().GetIsPicture(node);
  }
  TagOpenValueComparison(*this, session->GetMap(), node, picture,
                         PixCompareSessionClass ? GetSessionViewClass(PixCompareSessionClass) : nullptr);
}

// ---------------------------------------------------------------------------
// Enabling

bool TMediaView::GetEditActive()
{
  TWinControl* active = GetActiveControl();
  if (!active || !FParented) return false;
  // The focus may sit on a child window inside an editor, so containment counts as well as
  // identity.
  for (TFile2Side side : MediaSides)
    for (TWinControl* control : {static_cast<TWinControl*>(Editors[side]), static_cast<TWinControl*>(DetailsEditors[side])})
      if (active == control || control->ContainsControl(active)) return true;
  return false;
}

void TMediaView::EnableControlsEx()
{
  TFileView::EnableControlsEx();
  TMediaCompareSession* session = GetSession();
  if (!FParented || !session) return;
  const bool available = TMediaPlayer::Available();
  const bool bothFiles = !Players[fsLeft]->FileName().empty() && !Players[fsRight]->FileName().empty();
  if (TUiAction* action = FindAction("Play2")) {
    // Pause is offered only while both players run. With one playing the action still says play,
    // and Play2Execute then starts the other.
    const bool pause = Players[fsLeft]->GetOpened() && Players[fsRight]->GetOpened() &&
                       Players[fsLeft]->GetPlaying() && Players[fsRight]->GetPlaying();
    const std::string caption = VtLoadResString(pause ? SMediaPause2 : SMediaPlay2);
    action->SetCaption(caption);
    action->SetHint(VtHint(caption, VtLoadResString(pause ? SMediaPause2LongHint : SMediaPlay2LongHint)));
    action->SetImageIndex(pause ? ActnImg::imgMediaPause2 : ActnImg::imgMediaPlay2);
    UiEnable(action, available, bothFiles);
  }
  if (TUiAction* action = FindAction("Play")) {
    const TMediaPlayer* player = Players[CurSide2()];
    const bool pause = player->GetPlaying();
    const std::string caption = VtLoadResString(pause ? SMediaPause : SMediaPlay);
    action->SetCaption(caption);
    action->SetHint(VtHint(caption, VtLoadResString(pause ? SMediaPauseLongHint : SMediaPlayLongHint)));
    action->SetImageIndex(pause ? ActnImg::imgMediaPause : ActnImg::imgMediaPlay);
    UiEnable(action, available, !player->FileName().empty());
  }
  const bool editActive = GetEditActive();
  if (TUiAction* action = FindAction("Copy")) {
    std::string text;
    TVtBytes bytes;
    // Uses the command's own collecting method, so enabling and copying agree on what there is to
    // copy. CopyData takes the lock itself and has released it before the lock below is taken.
    CopyData(text, bytes);
    UiEnable(action, true, editActive && (!text.empty() || !bytes.empty()));
  }
  if (TUiAction* action = FindAction("SelectAll")) UiEnable(action, true, editActive);
  PVtNode cur = CurEditor()->Cur().Node;
  TMediaMapTree& map = session->GetMap();
  const std::scoped_lock lock(session->LockObject());
  for (const bool next : {true, false})
    if (TUiAction* action = FindAction(next ? "DiffItemNext" : "DiffItemPrev"))
      DiffEnable(*action, next, cur && map.NextDiffItem(next, cur) != nullptr, false);
  if (FindFrame) FindFrame->Enable(CurSide, false, {}, false);
  if (TUiAction* action = FindAction("IsSig")) {
    // IsSig changes the cursor row alone, so it is shown only for a leaf under the cursor with no
    // other row selected. With the cursor on A, an empty selection or A alone shows it; B alone or
    // A and B together hide it.
    bool only = cur && TVtMapTree::IsLeaf(cur);
    if (only) {
      PVtNode first = map.NextSelected(true, nullptr);
      only = !first || (first == cur && !map.NextSelected(true, first));
    }
    action->SetVisible(only);
    if (only) {
      action->SetCaption(Format(VtLoadResString(SMediaIsSig), {map.GetIsSigName(cur)}));
      action->SetChecked(map.GetIsSig(cur));
    }
  }
}
