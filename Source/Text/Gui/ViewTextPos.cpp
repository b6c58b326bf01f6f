// The text view's positions and its two pop-ups.
//
// Positions: before the session drops its rows for a reload, a realignment
// or a new display filter (SessionStorePos), the current editor's cursor is
// kept as a line of a side (TTextViewPos) together with the distance between
// cursor and top row and the first visible column; each time rows are back
// (SessionRestorePos) the position is applied, until it succeeds or the
// processing ends. Anchoring on a line lets the cursor follow its line to
// whatever row the new map gives it; a line that is gone leaves the view
// where it is. Undo and redo apply the positions the editors stored in the
// edit stack (map rows, since the map is the same there).
//
// Pop-ups: NavPopup lists the browse modes of the verb and picks NavKind,
// which the navigation buttons of the main editors follow; GapPopup expands
// or collapses the filtered gap it was opened on and switches the gaps'
// line-count bars.
//
// Main thread; rows are converted under the session lock.
#include "ActnText.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "UiMenus.h"
#include "ViewText.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <tuple>

namespace {

inline constexpr TVtResourceString SGapCollapse{"viewtextpos.sgapcollapse", "Collapse Filtered Gap"};
inline constexpr TVtResourceString SGapExpand{"viewtextpos.sgapexpand", "Expand Filtered Gap"};
inline constexpr TVtResourceString SGapShowBars{"viewtextpos.sgapshowbars", "Show Filtered Line Counts"};

constexpr std::string_view NavGroup = "Nav";

// The browse modes in the order of TTextNavKind: entry, hint, verbs offered
// in, and the commands the navigation buttons run.
struct TNavKindDef {
  TVtResourceString Entry;
  TVtResourceString Hint;
  bool Compare, Merge, Patch;
  const char* Next;
  const char* Prev;
};
const TNavKindDef NavKindDefs[] = {
    {{"viewtextpos.snavdiff", "Browse by Difference"},
     {"viewtextpos.snavdiffhint", "Browsing positions at difference text."},
     true, true, true, "DiffNext", "DiffPrev"},
    {{"viewtextpos.snavdiffsection", "Browse by Difference Section"},
     {"viewtextpos.snavdiffsectionhint", "Browsing positions at unignored difference section."},
     true, true, true, "DiffSectionNext", "DiffSectionPrev"},
    {{"viewtextpos.snavdiffreplaced", "Browse by Replacement"},
     {"viewtextpos.snavdiffreplacedhint", "Browsing positions at replacement text."},
     true, false, false, "DiffReplacedNext", "DiffReplacedPrev"},
    {{"viewtextpos.snavtakenleft", "Browse by Left Taken"},
     {"viewtextpos.snavtakenlefthint", "Browsing positions at range of lines where left was taken."},
     false, true, false, "TakenLeftNext", "TakenLeftPrev"},
    {{"viewtextpos.snavtakenright", "Browse by Right Taken"},
     {"viewtextpos.snavtakenrighthint", "Browsing positions at range of lines where right was taken."},
     false, true, false, "TakenRightNext", "TakenRightPrev"},
    {{"viewtextpos.snavedit", "Browse by Edit"},
     {"viewtextpos.snavedithint", "Browsing positions at edited text."},
     true, true, false, "EditNext", "EditPrev"},
    {{"viewtextpos.snavfind", "Browse by Find"},
     {"viewtextpos.snavfindhint", "Browsing positions at occurrence of search string."},
     true, true, true, "FindNext", "FindPrev"},
};
static_assert(std::size(NavKindDefs) == navFind + 1);

bool NavOffered(const TNavKindDef& Def, TSessionVerb Verb)
{
  switch (Verb) {
  case verbCompare: return Def.Compare;
  case verbMerge: return Def.Merge;
  case verbPatch: return Def.Patch;
  default: return false;
  }
}

const TNavKindDef& NavDefOf(TTextNavKind Kind)
{
  return NavKindDefs[std::min<std::size_t>(Kind, std::size(NavKindDefs) - 1)];
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions

PTextViewPos TTextView::PosCreate(TFileSide Side)
{
  void* block = std::calloc(1, sizeof(TTextViewPos));
  if (!block) return nullptr;
  auto* pos = new (block) TTextViewPos;
  pos->Con = GetSession() ? GetSession()->GetCon(Side) : nullptr;
  return pos;
}

void TTextView::PosInitEx(TTextViewPos& P, TFileSide Side, bool Details)
{
  P.Con = GetSession() ? GetSession()->GetCon(Side) : nullptr;
  P.AnchorCon = P.Con;
  P.Details = Details;
  PosInit(P);
}

void TTextView::PosInit(TTextViewPos& P)
{
  P.Pos = {-1, 0};
  if (!P.Con || !FTextSession || !FTextSession->Valid()) return;
  const TFileSide side = P.Con->GetSide();
  if (FTextSession->Text().GetCount(side) <= 0) return;
  if (side == fsOutput) P.AnchorCon = nullptr;
  TTextEditor* editor = GetEditor(side, P.Details ? 1 : 0);
  if (!editor) return;
  const TVtInteger2Pos cur = editor->CurPos();
  TFileSession& session = FTextSession->File();
  session.Lock();
  auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  const int row = std::clamp(cur.Line, 0, FTextSession->Text().GetCount(side) - 1);
  P.Pos.Col = cur.Col;
  if (!P.AnchorCon) {
    P.Pos.Line = FTextSession->Text().ToMapIndex(side, row);
    return;
  }
  // The side's own line, else the line of the nearest other input side.
  std::vector<TFileSide> candidates{side};
  if (IsMerge()) {
    if (side == fsCenter) {
      candidates.insert(candidates.end(), {fsLeft, fsRight});
    } else {
      candidates.push_back(fsCenter);
      candidates.push_back(static_cast<TFileSide>(File2OtherSide[side]));
    }
  } else if (side != fsCenter) {
    candidates.push_back(static_cast<TFileSide>(File2OtherSide[side]));
  }
  for (TFileSide candidate : candidates) {
    TFileContent* con = session.Supports(candidate) ? session.GetCon(candidate) : nullptr;
    if (!con || !GetEditor(candidate, 0)) continue;
    if (const int line = FTextSession->Text().GetConIndex(candidate, row); line >= 0) {
      P.Pos.Line = line;
      P.AnchorCon = con;
      return;
    }
  }
}

bool TTextView::PosApply(const TTextViewPos& P)
{
  if (!P.Con || P.Pos.Line < 0 || !FTextSession || !FTextSession->Valid()) return false;
  const TFileSide side = P.Con->GetSide();
  if (FTextSession->Text().GetCount(side) <= 0 || !GetEditor(side, 0)) return false;
  int row = -1;
  {
    TFileSession& session = FTextSession->File();
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    int mapRow = P.Pos.Line;
    if (P.AnchorCon) {
      if (!FTextSession->Text().GetMap().Find(P.AnchorCon->GetSide(), P.Pos.Line, mapRow)) return false;
    } else if (mapRow >= FTextSession->Text().GetMapCount()) {
      return false;
    }
    row = FTextSession->Text().MapToIndex(side, mapRow);
  }
  if (row < 0) return false;
  TTextEditor* editor = ActivateEditor(side, P.Details);
  if (!editor || editor->Side() != side) editor = GetEditor(side, 0);
  editor->CmdMoveToPosW({std::clamp(row, 0, std::max(0, editor->LineCount() - 1)), P.Pos.Col}, {});
  return true;
}

void TTextView::PosClear()
{
  TopPos.Pos.Line = -1;
  PositionAtFirstDiff = false;
  TopStored = false;
}

void TTextView::UserInput(TTextEditor* Editor, const std::function<void()>& Input)
{
  const bool running = GetSession() && GetSession()->JobStatus() == jcsRunning;
  const auto place = [Editor] { return std::tuple(Editor->CurPos(), Editor->TopLine(), Editor->TopHorz()); };
  const auto before = place();
  const std::shared_ptr<bool> alive = AliveRef();
  Input();
  // The input may have closed the view.
  if (running && *alive && place() != before) PosClear();
}

void TTextView::SessionStorePos(void* Sender)
{
  TFileView::SessionStorePos(Sender);
  PosInitEx(TopPos, CurSide, CurDetails);
  if (TTextEditor* left = GetEditor(fsLeft, 0)) TopHorz = left->TopHorz();
  SessionStoreTopPos();
}

void TTextView::SessionStoreTopPos()
{
  TTextEditor* left = GetEditor(fsLeft, 0);
  if (!left) return;
  TopOffset = left->CurPos().Line - left->TopLine();
  TopStored = true;
}

void TTextView::SessionRestorePos(void* Sender)
{
  TFileView::SessionRestorePos(Sender);
  if (PositionAtFirstDiff) {
    TopPos.Pos.Line = -1;
    TopStored = false;
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffLoadFirst)) {
      TTextEditor* editor = GetCurEditor();
      // No difference yet: the next restore tries again.
      if (!editor || !editor->CmdMoveToDiffSection(true, false, true)) return;
    }
    PositionAtFirstDiff = false;
  }
  if (!TopStored) return;
  const bool held = TopPos.Pos.Line >= 0;
  if (held && !PosApply(TopPos)) return;
  // The cursor row as the left editor has it: the editor just moved may not
  // have passed its cursor on yet (its notices wait while rows are updated).
  TTextEditor* left = GetEditor(fsLeft, 0);
  int cursor = left ? left->CurPos().Line : 0;
  if (held && left)
    if (const TFileSide side = TopPos.Con->GetSide(); TTextEditor* moved = GetEditor(side, 0)) {
      cursor = moved->CurPos().Line;
      if (side == fsOutput) cursor = moved->Locked([&] { return FTextSession->Text().OutToInIndex(cursor); });
    }
  if (left && left->LineCount() > 0)
    left->Updated([&] {
      left->CmdVScrollTo(std::max(0, cursor - TopOffset), false);
      if (held && !left->Wrap()) left->CmdHScrollTo(TopHorz, false);
    });
  TopPos.Pos.Line = -1;
  TopStored = false;
}

void TTextView::SessionRestoreEditPos(void* Sender, void* Data)
{
  TFileView::SessionRestoreEditPos(Sender, Data);
  if (Data) PosApply(*static_cast<const TTextViewPos*>(Data));
}

void* TTextEditor::PosCreate()
{
  PTextViewPos pos = FView->PosCreate(FSide);
  if (!pos) return nullptr;
  pos->Details = Details();
  FView->PosInit(*pos);
  return pos;
}

void TTextEditor::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  FView->UserInput(this, [&] { TUiTextEditor::KeyDown(Key, Shift); });
}

void TTextEditor::ChildMouseDown(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y)
{
  FView->UserInput(this, [&] { TUiTextEditor::ChildMouseDown(Child, Button, Shift, X, Y); });
}

// ---------------------------------------------------------------------------
// Pop-ups

void TTextView::CreatePopups()
{
  NavPopup = new TUiPopupMenu(this);
  NavPopup->SetName("NavPopup");
  NavPopup->OnPopup = VtMethod<&TTextView::NavListClick>(this);
  if (!IsEdit()) {
    GapPopup = new TUiPopupMenu(this);
    GapPopup->SetName("GapPopup");
    GapPopup->OnPopup = VtMethod<&TTextView::GapListClick>(this);
    const auto add = [this](const char* Name, const TVtResourceString& Caption, TNotifyEvent Click) {
      auto* item = new TUiMenuItem(this);
      item->SetName(Name);
      item->Init(VtLoadResString(Caption), {}, Click);
      GapPopup->Items()->Add(item);
      return item;
    };
    if (Verb() != verbPatch) {
      GapCollapseItem = add("GapCollapseItem", SGapCollapse, VtMethod<&TTextView::GapExpandedClick>(this));
      GapExpandItem = add("GapExpandItem", SGapExpand, VtMethod<&TTextView::GapExpandedClick>(this));
    }
    GapShowBarsItem = add("GapShowBarsItem", SGapShowBars, VtMethod<&TTextView::GapShowBarsClick>(this));
    GapShowBarsItem->SetChecked(GetDvPrefs().Bools(TDvPrefs::ipTextShowGapBars));
  }
  for (TFileSide side : PresentSides())
    if (TTextEditor* editor = GetEditor(side, 0)) {
      editor->Nav()->SetPopupMenu(NavPopup);
      editor->SetGapPopupMenu(GapPopup);
    }
  // The navigation buttons are bound by the settings pass.
  TextNeeds.Include(needViewEditors);
}

void TTextView::NavListClick(void* /*Sender*/)
{
  if (!NavPopup) return;
  TMenuItem& menu = *NavPopup->Items();
  UiClearDyn(menu, NavGroup);
  if (IsEdit()) return;
  const TSessionVerb verb = Verb();
  for (int kind = navDiff; kind <= navFind; ++kind) {
    const TNavKindDef& def = NavKindDefs[kind];
    if (!NavOffered(def, verb)) continue;
    const std::string entry = VtLoadResString(def.Entry);
    TUiMenuItem* item = UiAddDyn(menu, NavGroup, entry, VtHint(entry, VtLoadResString(def.Hint)),
                                 VtMethod<&TTextView::NavClick>(this), kind);
    item->SetChecked(kind == NavKind);
  }
}

void TTextView::NavClick(void* Sender)
{
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!item || item->Tag() < navDiff || item->Tag() > navFind) return;
  NavKind = static_cast<TTextNavKind>(item->Tag());
  TextNeeds.Include(needViewEditors);
  if (TTextViewState* state = TextViewState()) {
    state->SetNavKind(NavKind);
    state->Save(true);
  } else {
    PropsChanged(this);
  }
}

const char* TextNavCommand(TTextNavKind Kind, bool Next)
{
  const TNavKindDef& def = NavDefOf(Kind);
  return Next ? def.Next : def.Prev;
}

void TTextView::NavNextClick(void* /*Sender*/)
{
  if (TUiAction* action = NavNextCommand.empty() ? nullptr : FindAction(NavNextCommand)) action->Execute();
}

void TTextView::NavPrevClick(void* /*Sender*/)
{
  if (TUiAction* action = NavPrevCommand.empty() ? nullptr : FindAction(NavPrevCommand)) action->Execute();
}

namespace {

// The main editor GapPopup was opened on: the one it pops up for, else the
// current one.
TTextEditor* GapEditorOf(TTextView& View, TPopupMenu* Menu)
{
  TComponent* component = Menu ? Menu->PopupComponent() : nullptr;
  if (auto* editor = dynamic_cast<TTextEditor*>(component)) return editor;
  if (auto* child = dynamic_cast<TUiTextBaseChild*>(component))
    if (auto* editor = dynamic_cast<TTextEditor*>(child->Main())) return editor;
  return View.GetEditor(View.CurSide, 0);
}

}  // namespace

void TTextView::GapListClick(void* /*Sender*/)
{
  TTextEditor* editor = GapEditorOf(*this, GapPopup);
  TVtTriBoolean expanded = boolUnknown;
  if (editor && editor->PopupGapIndex() >= 0 && FTextSession && FTextSession->Valid())
    expanded = editor->LockGapExpanded(editor->PopupGapIndex());
  if (GapCollapseItem) {
    GapCollapseItem->SetVisible(expanded == boolTrue);
    GapCollapseItem->SetEnabled(expanded == boolTrue);
  }
  if (GapExpandItem) {
    GapExpandItem->SetVisible(expanded == boolFalse);
    GapExpandItem->SetEnabled(expanded == boolFalse);
  }
  if (GapShowBarsItem) GapShowBarsItem->SetChecked(GetDvPrefs().Bools(TDvPrefs::ipTextShowGapBars));
}

void TTextView::GapExpandedClick(void* /*Sender*/)
{
  TTextEditor* editor = GapEditorOf(*this, GapPopup);
  if (editor && editor->PopupGapIndex() >= 0) editor->ToggleGapExpanded(editor->PopupGapIndex());
}

void TTextView::GapShowBarsClick(void* /*Sender*/)
{
  if (!GapShowBarsItem) return;
  // The item checks itself as it is clicked.
  GapShowBarsItem->SetChecked(!GapShowBarsItem->Checked());
  const bool show = GapShowBarsItem->Checked();
  GetDvPrefs().SetBools(TDvPrefs::ipTextShowGapBars, show);
  GetDvPrefs().Save(true);
}
