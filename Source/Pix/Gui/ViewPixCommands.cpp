// The picture view's commands, its info bar items and the drop rule.
#include "ViewPix.h"
#include "ViewTagTree.h"

#include "DlgPixFullScreen.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvMsgDlgs.h"
#include "LclMenus.h"
#include "UiActions.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "UiUtils.h"
#include "ViewFileSpecs.h"
#include "VtClipbrd.h"
#include "VtFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <mutex>

#include <utility>

// Rotate is masked to 0 .. 3 before it indexes Angles, and the degree sign is appended to the
// angle before Format runs, so Fmt needs just a %s. With SRotated, rot90 gives "90° Rotated".
std::string FormatRotateStr(const std::string& Fmt, TPixRotate Rotate)
{
  static constexpr const char* Angles[] = {"0", "90", "180", "270"};
  return Format(Fmt, {std::string(Angles[Rotate & 3]) + "\u00B0"});
}

// The remainder of a negative sum is negative in C++, so 4 is added and the remainder taken again.
// From rot0 with Delta -1: -1 % 4 is -1, plus 4 is 3, which is rot270.
TPixRotate PixRotateBy(TPixRotate Rotate, int Delta)
{
  return static_cast<TPixRotate>(((static_cast<int>(Rotate) + Delta) % 4 + 4) % 4);
}

// A second identical flip undoes the first, in both values. An unturned picture flipped vertically
// becomes mirrored with rot180, and flipped vertically again it is unmirrored with rot0. On a
// rot90 picture a vertical flip toggles the mirroring alone, while a horizontal one also makes it
// rot270.
void PixFlipped(bool& Flip, TPixRotate& Rotate, bool Vertical)
{
  Flip = !Flip;
  // Both operands are bool, so != acts as an exclusive or: the half turn is added for a vertical
  // flip or a quarter-turned picture, but not for both together.
  if (Vertical != (Rotate == rot90 || Rotate == rot270)) Rotate = PixRotateBy(Rotate, 2);
}

// ---------------------------------------------------------------------------
// Handlers

const TDvViewHandler TPixView::HandlerItems[] = {
    DvHandler<&TPixView::DiffToleranceExecute>("DiffTolerance"),
    DvHandler<&TPixView::DiffRangeExecute>("DiffRange"),
    DvHandler<&TPixView::DiffBlendExecute>("DiffBlend"),
    DvHandler<&TPixView::AutoScaleExecute>("AutoScale"),
    DvHandler<&TPixView::CompareTagsExecute>("CompareTags"),
    DvHandler<&TPixView::RotateRightExecute>("RotateRight"),
    DvHandler<&TPixView::RotateLeftExecute>("RotateLeft"),
    DvHandler<&TPixView::FlipHorzExecute>("FlipHorz"),
    DvHandler<&TPixView::FlipVertExecute>("FlipVert"),
    DvHandler<&TPixView::OffsetResetExecute>("OffsetReset"),
    DvHandler<&TPixView::BlendToggleExecute>("BlendToggle"),
    DvHandler<&TPixView::FullScreenExecute>("FullScreen"),
    DvHandler<&TPixView::ZoomInExecute>("ZoomIn"),
    DvHandler<&TPixView::ZoomOutExecute>("ZoomOut"),
    DvHandler<&TPixView::ZoomActualExecute>("ZoomActual"),
    DvHandler<&TPixView::ZoomFitExecute>("ZoomFit"),
    DvHandler<&TPixView::GoLeftExecute>("GoLeft"),
    DvHandler<&TPixView::GoRightExecute>("GoRight"),
    DvHandler<&TPixView::GoNextExecute>("GoNext"),
    DvHandler<&TPixView::GoPrevExecute>("GoPrev"),
    DvHandler<&TPixView::SwapExecute>("Swap"),
    DvHandler<&TPixView::CopyExecute>("Copy"),
};
// Chains this table to the file view's. Several names in it are also passed to FindAction as plain
// strings below, so renaming a command means changing both places.
const TDvViewHandlers TPixView::Handlers{&TFileView::Handlers, HandlerItems};

namespace {

// Writes the mode straight to the session state and calls the session's ProcessChanges, not the
// view's method of that name, which first carries the control values over.
void SetDiffMode(TPixView& View, TPixDiffMode Mode)
{
  if (TPixSession* session = View.GetSession()) {
    session->GetState().SetDiffMode(Mode);
    session->ProcessChanges();
  }
}

// Sender must have been converted from a TComponent pointer, because the cast from void* is
// unchecked. A null Sender, or a component that is no action, counts as unchecked.
bool ActionChecked(void* Sender)
{
  const auto* action = dynamic_cast<TCustomAction*>(static_cast<TComponent*>(Sender));
  return action && action->Checked();
}

}  // namespace

void TPixView::DiffToleranceExecute(void* /*Sender*/) { SetDiffMode(*this, diffTolerance); }
void TPixView::DiffRangeExecute(void* /*Sender*/) { SetDiffMode(*this, diffRange); }
void TPixView::DiffBlendExecute(void* /*Sender*/) { SetDiffMode(*this, diffBlend); }

// The new value is the action's own check, so the check must already have been toggled when this
// runs. The same holds for CompareTagsExecute and ZoomFitExecute.
void TPixView::AutoScaleExecute(void* Sender)
{
  if (TPixSession* session = GetSession()) {
    session->SetAutoScale(ActionChecked(Sender));
    session->ProcessChanges();
  }
}

void TPixView::CompareTagsExecute(void* Sender)
{
  if (TPixSession* session = GetSession()) {
    session->GetState().SetCompareTags(ActionChecked(Sender));
    session->ProcessChanges();
  }
}

// On the difference pane CurSide2 supplies the side, so the command turns the picture of the side
// that was current last.
void TPixView::Rotate(int Delta)
{
  TPixSession* session = GetSession();
  if (!session) return;
  const TFile2Side side = CurSide2();
  session->SetRotate(side, PixRotateBy(session->GetRotate(side), Delta));
  session->ProcessChanges();
}

void TPixView::Flip(bool Vertical)
{
  TPixSession* session = GetSession();
  if (!session) return;
  const TFile2Side side = CurSide2();
  bool flip = session->GetFlip(side);
  TPixRotate rotate = session->GetRotate(side);
  // Mirroring and rotation are worked out together on local copies and both stored before the
  // single ProcessChanges, so the session is not asked to compare with one of them still old.
  PixFlipped(flip, rotate, Vertical);
  session->SetFlip(side, flip);
  session->SetRotate(side, rotate);
  session->ProcessChanges();
}

// Jumps between the two ends of the blend slider: 100 goes to 0, and any other position, such as 0
// or 40, goes to 100. FParented is required because the slider is used without a null check.
void TPixView::BlendToggleExecute(void* /*Sender*/)
{
  TPixSession* session = GetSession();
  if (!session || !FParented) return;
  // Outside blend mode the mode is switched first. DiffControlsUpdate then loads the slider from
  // the session, so the toggle below starts from the session's blend and not from a stale
  // position.
  if (session->GetState().DiffMode() != diffBlend) {
    if (TUiAction* blend = FindAction("DiffBlend")) blend->SetChecked(true);
    DiffBlendExecute(nullptr);
    DiffControlsUpdate();
  }
  BlendEdit->ChangePosition(BlendEdit->Position() == 100 ? 0 : 100);
}

void TPixView::FullScreenExecute(void* /*Sender*/)
{
  TPixSession* session = GetSession();
  if (!session) return;
  const TUiAction* action = FindAction("FullScreen");
  // The dialog is given the command's present shortcut so that the same key can leave it, also
  // after the user has reassigned it. Without the action F11 is passed (VK_F1 + 10).
  TPixFullScreenDialog::ShowModalAsyncEx(this, *session, Cur, action ? action->ShortCut() : ShortCut(VK_F1 + 10, {}));
}

void TPixView::ZoomFitExecute(void* Sender)
{
  SetZoomFit(ActionChecked(Sender));
  ZoomChanged(true, true);
}

// The panes count as ordered left, centre, right, without wrapping: from the right pane this goes
// to the centre, from the centre to the left, and on the left pane it stays there. GoRightExecute
// mirrors it.
void TPixView::GoLeftExecute(void* /*Sender*/)
{
  ActivateControl(ScrollBoxes[Cur == fsRight ? fsCenter : fsLeft]);
}

void TPixView::GoRightExecute(void* /*Sender*/)
{
  ActivateControl(ScrollBoxes[Cur == fsLeft ? fsCenter : fsRight]);
}

void TPixView::GoNextExecute(void* /*Sender*/)
{
  // Indexed by Cur, so the entries stand in the numeric order of TFileSide and not in screen
  // order. The cycle is left, centre, right and back to left.
  static constexpr TFileSide Next[] = {fsCenter, fsLeft, fsRight};  // after left, right, centre
  ActivateControl(ScrollBoxes[Next[Cur]]);
}

void TPixView::GoPrevExecute(void* /*Sender*/)
{
  // The inverse of the table in GoNextExecute: each entry leads back to the pane from which Next
  // arrives. Change the two together.
  static constexpr TFileSide Prev[] = {fsRight, fsCenter, fsLeft};
  ActivateControl(ScrollBoxes[Prev[Cur]]);
}

// The inherited swap comes first; what follows exchanges the state this view keeps per side, so
// that it matches the sides again. Before the controls exist there is nothing of that to exchange.
void TPixView::SwapExecute(void* Sender)
{
  TFileView::SwapExecute(Sender);
  if (!FParented) return;
  // The panes hold no pixels of their own but the private copies: those
  // and their sources change places, no pixel is copied.
  std::swap(FPremultiplied[fsLeft], FPremultiplied[fsRight]);
  // A copy and the bitmap it was made from belong together. Swapping just one of the arrays would
  // pair a copy with the wrong source.
  std::swap(FPremultipliedOf[fsLeft], FPremultipliedOf[fsRight]);
  // These sizes stand in for the real ones while a job runs, so they must follow their pictures
  // before the next compare.
  std::swap(FPictureSizes[fsLeft], FPictureSizes[fsRight]);
  // The ratios are the left pane's share in thousandths. With 300 the right picture had 700; now
  // that it is on the left, 1000 - 300 lets it keep its share.
  LeftRatio = 1000 - LeftRatio;
  TagLeftRatio = 1000 - TagLeftRatio;
  if (TPixViewState* state = PixViewState()) {
    state->SetInts(TPixViewState::ipLeftRatio, LeftRatio);
    state->SetInts(TPixViewState::ipTagLeftRatio, TagLeftRatio);
  }
  // The pixel details move over as they are, captions and grids alike, with no new reading of the
  // bitmaps, which is not allowed while a job runs.
  const std::string left = DetailsInfoLbls[fsLeft]->Caption();
  DetailsInfoLbls[fsLeft]->SetCaption(DetailsInfoLbls[fsRight]->Caption());
  DetailsInfoLbls[fsRight]->SetCaption(left);
  std::swap(Details[fsLeft], Details[fsRight]);
  for (TUiPanel* panel : DetailsColorsPanels) panel->Invalidate();
  // The need is recorded before PropsChanged, so that the settings pass finds it and brings the
  // mode commands and controls up to date from the session.
  Needs.Include(needViewDiffModeActions);
  PropsChanged(this);
  NonTagPanelResize(nullptr);
  for (TFile2Side side : {fsLeft, fsRight}) SpecInfoFill(side);
  // The current side follows its picture: if the right one was current, it is now on the left.
  const TFile2Side other = CurSide2() == fsLeft ? fsRight : fsLeft;
  if (Cur == fsCenter) {
    // CurSide is set directly because SetCur changes it just for a side pane, and here the
    // difference pane stays current.
    CurSide = other;
    SetCur(fsCenter);
  } else {
    ActivateControl(ScrollBoxes[other]);
    SetCur(other);
  }
}

// Data flows one way here, from the session and the view to the actions. An action that FindAction
// does not return is skipped.
void TPixView::DiffModeActionsUpdate()
{
  TPixSession* session = GetSession();
  if (!session) return;
  const TPixDiffMode mode = session->GetState().DiffMode();
  const std::pair<const char*, TPixDiffMode> modes[] = {
      {"DiffTolerance", diffTolerance}, {"DiffRange", diffRange}, {"DiffBlend", diffBlend}};
  for (const auto& [name, m] : modes)
    if (TUiAction* action = FindAction(name)) action->SetChecked(m == mode);
  if (TUiAction* action = FindAction("InsigIgnored")) UiEnable(action, true, mode == diffTolerance);
  if (TUiAction* action = FindAction("AutoScale")) action->SetChecked(session->AutoScale());
  if (TUiAction* action = FindAction("CompareTags")) action->SetChecked(session->GetState().CompareTags());
  if (TUiAction* action = FindAction("OffsetReset")) action->SetEnabled(Offset.X != 0 || Offset.Y != 0);
  if (TUiAction* action = FindAction("ZoomFit")) action->SetChecked(FZoomFit);
}

// Runs after the inherited update, which may have set some of the same actions, so the states set
// here are the final ones.
void TPixView::EnableControlsEx()
{
  TFileView::EnableControlsEx();
  TPixSession* session = GetSession();
  if (!FParented || !session) return;
  const bool hasRows = TVtMapTree::ChildCount(session->GetMap().Root()) > 0;
  if (TUiAction* action = FindAction("CompareTags")) action->SetEnabled(session->GetMap().GetHasTags());
  for (const char* name :
       {"ShowWS", "DisplayFont", "DisplayFontIncrease", "DisplayFontDecrease", "DisplayFontReset"})
    if (TUiAction* action = FindAction(name)) UiEnable(action, hasRows, hasRows);
  // Under Fit to Window the panes have zooms of their own, so a slider at 100 does not show that
  // they are at actual size. The command therefore stays enabled until fit is off and the slider
  // is at 100.
  if (TUiAction* action = FindAction("ZoomActual"))
    action->SetEnabled(FZoomFit || (ZoomEdit && ZoomEdit->Position() != 100));
  if (TUiAction* action = FindAction("OffsetReset")) action->SetEnabled(Offset.X != 0 || Offset.Y != 0);
  if (TUiAction* copy = FindAction("Copy")) {
    bool something = false;
    // Uses the very function that CopyExecute uses, so the command's state and its result follow
    // one rule. The price is a walk over the selected rows, under the session lock, at each
    // update.
    if (GetCurIsTag()) {
      std::string text;
      TVtBytes bytes;
      TagCopyData(text, bytes);
      something = !text.empty() || !bytes.empty();
    } else {
      // During a job this returns the remembered size, so a running compare does not by itself
      // switch Copy off.
      const TSize size = PanePictureSize(Cur);
      something = size.cx > 0 && size.cy > 0;
    }
    UiEnable(copy, true, GetEditActive() && something);
  }
  // The zoom list is shown as long as at least one of its four commands is visible; a missing
  // action counts as hidden.
  if (TUiAction* list = FindAction("ZoomList")) {
    TCustomAction* const items[] = {FindAction("ZoomIn"), FindAction("ZoomOut"), FindAction("ZoomActual"),
                                    FindAction("ZoomFit")};
    bool any = false;
    for (TCustomAction* item : items) any = any || (item && item->Visible());
    list->SetVisible(any);
  }
}

// ---------------------------------------------------------------------------
// Info bars

void TPixView::SpecInfoFill(TFile2Side Side)
{
  TUiSpeedBar* bar = Specs().InfoBars[Side];
  TPixSession* session = GetSession();
  // The items from PixInfoSize on exist just in a bar with the full count, so a shorter bar is
  // left alone.
  if (!bar || !session || bar->Count() < PixInfoCount) return;
  const TPixContent* con = session->GetCon(Side);
  const TPixBitmap* graphic = con ? con->Graphic() : nullptr;
  bar->SetText(PixInfoSize, graphic ? Format(VtLoadResString(SPixSize), {graphic->Width(), graphic->Height()})
                                    : std::string());
  // Without content the defaults apply: not flipped, rot0, 100 %. Default values give empty texts,
  // which also clears what an earlier picture left there. A scale of 50 reads "50% Scaled", and
  // 100 shows nothing.
  const bool flip = con && session->GetFlip(Side);
  const TPixRotate rotate = con ? session->GetRotate(Side) : rot0;
  bar->SetText(PixInfoFlipped, flip ? VtLoadResString(SFlipped) : std::string());
  bar->SetText(PixInfoRotated, rotate != rot0 ? FormatRotateStr(VtLoadResString(SRotated), rotate) : std::string());
  const std::int32_t scale = con ? con->Scale() : 100;
  bar->SetText(PixInfoScaled, scale != 100 ? Format(VtLoadResString(SScaled), {scale}) : std::string());
}

TUiSpeedBar* TPixView::SpecInfoBarCreate(TWinControl* Parent, TFileSide Side)
{
  TUiSpeedBar* bar = TFileView::SpecInfoBarCreate(Parent, Side);
  if (bar && bar->Count() >= PixInfoCount) {
    bar->SetOnClick(PixInfoFlipped, VtMethod<&TPixView::SpecInfoFlippedClick>(this));
    bar->SetOnDropDown(PixInfoRotated, VtMethod<&TPixView::SpecInfoRotatedListClick>(this));
  }
  return bar;
}

// With a picture missing on either side there is nothing to compare, so each item reports equal.
// The inherited comparison decides once both pictures are there.
bool TPixView::SpecInfoBarEquals(int Index)
{
  TPixSession* session = GetSession();
  for (TFile2Side side : {fsLeft, fsRight}) {
    const TPixContent* con = session ? session->GetCon(side) : nullptr;
    if (!con || !con->Graphic()) return true;
  }
  return TFileView::SpecInfoBarEquals(Index);
}

void TPixView::SpecInfoFlippedClick(void* Sender)
{
  TPixSession* session = GetSession();
  const auto* bar = static_cast<TComponent*>(Sender);
  if (!session || !bar) return;
  const TFile2Side side = bar->Tag() == fsRight ? fsRight : fsLeft;
  // The item has a text just while the side is flipped, so a click can only clear the mirroring.
  // The rotation is left as it is.
  session->SetFlip(side, false);
  session->ProcessChanges();
}

void TPixView::SpecInfoRotatedListClick(void* Sender)
{
  TPixSession* session = GetSession();
  const auto* bar = static_cast<TComponent*>(Sender);
  if (!session || !bar || !Specs().InfoPopup) return;
  TMenuItem& menu = *Specs().InfoPopup->Items();
  // The popup is filled anew at each opening; without clearing it the four angles would pile up,
  // and the radio mark could be out of date.
  menu.Clear();
  const TFile2Side side = bar->Tag() == fsRight ? fsRight : fsLeft;
  // The sender of the later click is a menu item, which holds the angle in its Tag but not the
  // side. The side therefore travels in the popup's Tag, to be read by SpecInfoRotatedClick.
  Specs().InfoPopup->SetTag(side);
  const TPixRotate current = session->GetRotate(side);
  for (TPixRotate r : {rot0, rot90, rot180, rot270})
    UiAddDynRadio(menu, {}, FormatRotateStr(VtLoadResString(SRotated), r),
                  FormatRotateStr(VtLoadResString(SRotatedLongHint), r), r == current,
                  VtMethod<&TPixView::SpecInfoRotatedClick>(this), r);
}

void TPixView::SpecInfoRotatedClick(void* Sender)
{
  TPixSession* session = GetSession();
  const auto* item = static_cast<TComponent*>(Sender);
  if (!session || !item || !Specs().InfoPopup) return;
  const TFile2Side side = Specs().InfoPopup->Tag() == fsRight ? fsRight : fsLeft;
  // The mask keeps the item's Tag within the four rotations before the cast.
  session->SetRotate(side, static_cast<TPixRotate>(item->Tag() & 3));
  session->ProcessChanges();
}

void TPixView::SessionConLoaded(void* Sender, TFileSide Side)
{
  TFileView::SessionConLoaded(Sender, Side);
  if (FParented && (Side == fsLeft || Side == fsRight)) SpecInfoFill(static_cast<TFile2Side>(Side));
}

// ---------------------------------------------------------------------------
// Drops

TFileSide TPixView::DropFilesSide(int X, int Y)
{
  TPixSession* session = GetSession();
  if (!FParented || !session) return TFileView::DropFilesSide(X, Y);
  const TPoint p = NonTagPanel->ScreenToClient(ClientToScreen({X, Y}));
  const auto inside = [&p, this](TControl* Control) {
    const TPoint q = Control->ScreenToClient(NonTagPanel->ClientToScreen(p));
    // The right and bottom edges are exclusive: a panel 200 wide takes X from 0 to 199. A hidden
    // panel takes no drop.
    return Control->Visible() && q.X >= 0 && q.Y >= 0 && q.X < Control->Width() && q.Y < Control->Height();
  };
  if (inside(LeftPanel)) return fsLeft;
  if (inside(RightPanel)) return fsRight;
  if (inside(CenterPanel)) {
    if (session->GetSpecs(fsLeft).empty()) return fsLeft;
    if (session->GetSpecs(fsRight).empty()) return fsRight;
    // With both paths filled, a drop on the difference row replaces the left side.
    return fsLeft;
  }
  return TFileView::DropFilesSide(X, Y);
}

// ---------------------------------------------------------------------------
// Copy

bool TPixView::GetCurIsTag()
{
  TWinControl* active = GetActiveControl();
  return TagEditor && active && (active == TagEditor || TagEditor->ContainsControl(active));
}

// Being the active control is not enough, it must also have the keyboard focus. EnableControlsEx
// relies on this for Copy.
bool TPixView::GetEditActive()
{
  TWinControl* active = GetActiveControl();
  if (!active || !active->Focused()) return false;
  return dynamic_cast<TUiScrollBox*>(active) || GetCurIsTag();
}

bool TPixView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  // The shift state must be exactly Control, so Control+Shift+A goes on to the inherited handling,
  // as does Control+A outside the tag tree.
  if (Key == 'A' && Shift == TShiftState{ssCtrl} && GetCurIsTag()) {
    TagEditor->CmdSelect(tskAll);
    return true;
  }
  return TFileView::IsShortcut(Key, Shift);
}

void TPixView::TagCopyData(std::string& Text, TVtBytes& Bytes)
{
  Text.clear();
  Bytes.clear();
  TPixSession* session = GetSession();
  if (!session) return;
  TPixMapTree& map = session->GetMap();
  const TFile2Side side = CurSide2();
  // The lock is held over the whole walk, so the rows and their values belong to one state of the
  // map. Callers in this class do not hold it themselves.
  const std::scoped_lock lock(session->LockObject());
  int rows = 0;
  PVtNode last = nullptr;
  for (PVtNode node = map.NextSelected(true, nullptr); node; node = map.NextSelected(true, node)) {
    // Rows are counted before empty values are skipped, so the byte form depends on the selection
    // and not on the texts. Three rows with "a", an empty value and "b" give two lines and no
    // bytes.
    ++rows;
    last = node;
    const std::string value = map.GetStr(node, side);
    if (value.empty()) continue;
    if (!Text.empty()) Text += '\n';
    Text += value;
  }
  // With exactly one row counted, last is not null. A row with children yields its text alone.
  if (rows == 1 && TVtMapTree::IsLeaf(last)) Bytes = map.GetBytes(last, side);
}

void TPixView::CopyExecute(void* /*Sender*/)
{
  TPixSession* session = GetSession();
  if (!session || !FParented) return;
  if (GetCurIsTag()) {
    std::string text;
    TVtBytes bytes;
    TagCopyData(text, bytes);
    // Bytes win over text: a single leaf row goes out as hex, and its text is used just when it
    // has no bytes.
    if (!bytes.empty()) VtSetClipboardHex(bytes, true);
    else VtSetClipboardText(text);
    return;
  }
  // Declared outside the locked block so that the clipboard is set after the session lock has been
  // released.
  QImage copy;
  {
    const std::scoped_lock lock(session->LockObject());
    const QImage picture = PaneImage(Cur);
    // PaneImage is null when the pane has nothing to show, for instance an opaque picture during a
    // job. The clipboard then stays untouched.
    if (picture.isNull()) return;
    // Checked before any copy is made: the clipboard keeps what it had.
    const std::int64_t bytes = std::int64_t{picture.width()} * picture.height() * 4;
    // At 4 bytes a pixel 16384 x 16384 is exactly the default limit of 1 << 30 and still passes;
    // 20000 x 20000 needs 1600000000 bytes and is refused. The product is formed in 64 bits, since
    // such sizes can overflow an int.
    if (bytes > ClipboardMaxBytes) {
      DvMessageDlgAsync(this, Format(VtLoadResString(SPixPictureNoMemory), {picture.width(), picture.height()}),
                        mtError, TMsgDlgButtons{mbOK}, TVtModalResultProc{});
      return;
    }
    // The pane's picture may share the session's memory: a deep copy.
    copy = picture.copy();
  }
  if (copy.isNull()) {
    DvMessageDlgAsync(this, Format(VtLoadResString(SPixPictureNoMemory), {0, 0}), mtError, TMsgDlgButtons{mbOK},
                      TVtModalResultProc{});
    return;
  }
  QGuiApplication::clipboard()->setImage(copy);
}

// ---------------------------------------------------------------------------
// Position across reloads

void TPixView::SessionStorePos(void* Sender)
{
  TFileView::SessionStorePos(Sender);
  TPixSession* session = GetSession();
  if (!FParented || !session || !TagEditor) return;
  // The content pointer serves as an identity: comparing it later tells on which side that content
  // now is, even after the sides changed places. It must be set before PosInit, which derives the
  // side from it.
  Pos.Con = session->GetCon(CurSide2());
  Pos.CenterCur = Cur == fsCenter;
  Pos.TreeFocused = GetCurIsTag();
  PosInit();
  // The cursor's distance from the top visible row. With the cursor on row 40 and row 32 on top it
  // is 8; if the tag is found on row 55 later, SessionRestorePos scrolls to 47, and the tag
  // appears at the same height.
  PosRowOffset = TagEditor->Cur().Row - TagEditor->TopRow();
}

// Describes the tree's cursor row by name instead of by node, so that it can be looked up again in
// a rebuilt map. An empty LongName means that no place is stored.
void TPixView::PosInit()
{
  Pos.LongName.clear();
  Pos.UseOther = false;
  TPixSession* session = GetSession();
  PVtNode node = TagEditor ? TagEditor->Cur().Node : nullptr;
  if (!session || !node) return;
  const TFile2Side side = Pos.Con == session->GetCon(fsRight) ? fsRight : fsLeft;
  const TTagRowPlace place = TagRowPlace(session->GetMap(), node, side);
  Pos.LongName = place.LongName;
  Pos.UseOther = place.OtherSide;
}

bool TPixView::PosApply()
{
  TPixSession* session = GetSession();
  if (!session || !TagEditor) return false;
  const TFile2Side conSide = Pos.Con == session->GetCon(fsRight) ? fsRight : fsLeft;
  PVtNode node = TagRowFind(session->GetMap(), {Pos.LongName, Pos.UseOther}, conSide);
  // Nothing has been changed up to here, so a failed search leaves the current pane, the focus and
  // the tree's cursor as they were.
  if (!node) return false;
  // Set before SetCur, which does not change CurSide when the difference pane becomes current
  // again.
  CurSide = conSide;
  SetCur(Pos.CenterCur ? fsCenter : conSide);
  if (Pos.TreeFocused) ActivateControl(TagEditor);
  else ActivateControl(ScrollBoxes[Cur]);
  TagEditor->CmdMoveToNode(node);
  return true;
}

void TPixView::SessionRestorePos(void* Sender)
{
  TFileView::SessionRestorePos(Sender);
  TPixSession* session = GetSession();
  if (!FParented || !session || !TagEditor) return;
  if (PositionAtFirstDiff) {
    // A pending jump to the first difference outranks the stored place, which is dropped even when
    // the preference for the jump is off.
    Pos.LongName.clear();
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffLoadFirst)) {
      PVtNode node = session->GetMap().NextDiffItem(true, nullptr);
      // None yet: the next restore tries again.
      if (!node) return;
      TagEditor->CmdMoveToNode(node);
    }
    PositionAtFirstDiff = false;
  }
  // The name is cleared only after the row was found. If it is not there yet, it stays stored, and
  // a later restore can try again.
  if (!Pos.LongName.empty() && PosApply()) {
    TagEditor->CmdVScrollTo(TagEditor->Cur().Row - PosRowOffset, false);
    Pos.LongName.clear();
  }
}

// Drops both pending moves, the stored row and the jump to the first difference, so a following
// SessionRestorePos leaves the tree's cursor alone.
void TPixView::PosClear()
{
  Pos.LongName.clear();
  PositionAtFirstDiff = false;
}
