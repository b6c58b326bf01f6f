/*
 * Runs the folder compare and folder merge views: the history of base folders, the display
 * filters, the folder handling, the center pane and the choice of information and report dialogs.
 * Commands are matched by name in tables, written to the session's state and followed by
 * ProcessChanges. SessionPropChanged notes in ViewNeeds and DirNeeds what a state change has made
 * stale, and PropsChangedEx later brings the command states up to date. The history works only
 * after Parented has created SpecsStack with a session present. Whether the session supports a
 * center side decides between the compare and the merge tables.
 */
#include "ViewDir.h"

#include "DirTreeView.h"
#include "DirTreeWork.h"
#include "DlgDirInfo.h"
#include "DlgDirReport.h"
#include "DvImageNames.h"
#include "DvViews.h"
#include "FrameDirSessionComparison.h"
#include "FrameDirSessionHandling.h"
#include "FrameDirSessionMisc.h"
#include "FrameDirSessionNameFilter.h"
#include "FrameDirSessionOtherFilters.h"
#include "FrameDirSessionSpecs.h"
#include "LclMenus.h"
#include "UiMenus.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace {
// Handed to the view's class record as a function, so the list is built on the first request
// rather than at program start.
TSettingsFrameClassDynArray DirCompareSessionFrameClasses()
{
  static const TSettingsFrameClassDynArray pages{
      &TDirSessionSpecsFrame::ClassRec,      &TDirSessionComparisonFrame::ClassRec,
      &TDirSessionHandlingFrame::ClassRec,   &TDirSessionNameFilterFrame::ClassRec,
      &TDirSessionOtherFiltersFrame::ClassRec, &TDirSessionMiscFrame::ClassRec};
  return pages;
}
// The same six pages in the same order, each in its merge subclass.
TSettingsFrameClassDynArray DirMergeSessionFrameClasses()
{
  static const TSettingsFrameClassDynArray pages{
      &TDirMergeSessionSpecsFrame::ClassRec,      &TDirMergeSessionComparisonFrame::ClassRec,
      &TDirMergeSessionHandlingFrame::ClassRec,   &TDirMergeSessionNameFilterFrame::ClassRec,
      &TDirMergeSessionOtherFiltersFrame::ClassRec, &TDirMergeSessionMiscFrame::ClassRec};
  return pages;
}
}  // namespace

// Both records stand above DirViewsRegistered because objects in one source file are initialised
// from top to bottom, and the registration passes on their addresses.
const TViewClassRec TDirCompareView::ClassRec =
    ViewClassRecOf<TDirCompareView>("TDirCompareView", &TDirCompareSession::ClassRec, &DirCompareSessionFrameClasses);
const TViewClassRec TDirMergeView::ClassRec =
    ViewClassRecOf<TDirMergeView>("TDirMergeView", &TDirMergeSession::ClassRec, &DirMergeSessionFrameClasses);

TSettingsFrameClass TDirView::RulesFrameClass() const { return &TDirSessionComparisonFrame::ClassRec; }

namespace {
// The value itself carries no information; initialising it runs the registration once at program
// start. The view constructors mention it only to make use of it.
const bool DirViewsRegistered = [] {
  GetViewClasses().Add(&TDirCompareView::ClassRec);
  GetViewClasses().Add(&TDirMergeView::ClassRec);
  return true;
}();

using C = TDirShowCondition;
using CF = TDirCompareFavDisplayFilter;
using MF = TDirMergeFavDisplayFilter;

// The favourites' commands; InMenu: the display-filter drop-down offers it.
template <class F>
struct TFavCommand {
  // Must equal the action's name without its "Action" ending, since both FindAction and
  // CommandName work with the short form.
  std::string_view Name;
  F Fav;
  bool InMenu;
};
// Order matters: DisplayFilterActionsUpdate pairs entry i with set i of
// DirCompareFavShowConditions, which DisplayFilterFav indexes by the favourite's value. An entry
// out of place would tick the wrong command.
constexpr std::array<TFavCommand<CF>, DirCompareFavCount> CompareFavCommands{{
    {"FavCompareAll", CF::favCompareAll, false},
    {"FavDiff", CF::favDiff, true},
    {"FavSame", CF::favSame, false},
    {"FavNoOrphan", CF::favNoOrphan, true},
    {"FavDiffNoOrphan", CF::favDiffNoOrphan, true},
    {"FavOrphan", CF::favOrphan, true},
    {"FavLeftNewer", CF::favLeftNewer, true},
    {"FavRightNewer", CF::favRightNewer, true},
    {"FavLeftNewerOrphan", CF::favLeftNewerOrphan, true},
    {"FavRightNewerOrphan", CF::favRightNewerOrphan, true},
    {"FavLeftOrphan", CF::favLeftOrphan, true},
    {"FavRightOrphan", CF::favRightOrphan, true},
    {"FavCompareNone", CF::favCompareNone, false},
}};
// Bound by the same order rule, here against DirMergeFavShowConditions. The names must also differ
// from those in the compare table, because FavExecute searches both and takes the first hit.
constexpr std::array<TFavCommand<MF>, DirMergeFavCount> MergeFavCommands{{
    {"FavMergeAll", MF::favMergeAll, false},
    {"FavChanged", MF::favChanged, true},
    {"FavConflict", MF::favConflict, true},
    {"FavLeft", MF::favLeft, true},
    {"FavRight", MF::favRight, true},
    {"FavMergeable", MF::favMergeable, true},
    {"FavUnchanged", MF::favUnchanged, false},
    {"FavMergeNone", MF::favMergeNone, false},
}};

struct TTogCommand {
  std::string_view Name;
  C Condition;
};
// A compare reuses the merge conditions under its own names: orphans are the added conditions,
// newer files the changed ones, and different files showConflict.
constexpr std::array<TTogCommand, 6> CompareTogCommands{{
    {"TogSame", C::showSame},
    {"TogLeftOrphan", C::showLeftAdded},
    {"TogRightOrphan", C::showRightAdded},
    {"TogLeftNewer", C::showLeftChanged},
    {"TogRightNewer", C::showRightChanged},
    {"TogDiff", C::showConflict},
}};
// Here showConflict belongs to "TogConflict", so a condition can be tied to a command only when
// the kind of session is known.
constexpr std::array<TTogCommand, 10> MergeTogCommands{{
    {"TogNoMod", C::showSame},
    {"TogSameMod", C::showSameDifference},
    {"TogLeftAdd", C::showLeftAdded},
    {"TogRightAdd", C::showRightAdded},
    {"TogLeftDel", C::showLeftDeleted},
    {"TogRightDel", C::showRightDeleted},
    {"TogLeftMod", C::showLeftChanged},
    {"TogRightMod", C::showRightChanged},
    {"TogDiffMod", C::showMergeable},
    {"TogConflict", C::showConflict},
}};
// The position is the TDirHandling value: DirHandlingExecute casts the index, and the update
// compares it with the current handling.
constexpr std::array<std::string_view, 4> DirHandlingCommands{"DirShowAll", "DirCompareStructure",
                                                               "DirCompareFilesOnly", "DirFlatten"};

}  // namespace

// An empty side keeps its place, so a left folder of "A" with no right one gives "A <-> ". Only
// when every supported side is empty does the placeholder text replace the whole line.
std::string DirSpecsText(const TDirStringArray& Specs, TVtSides Supported)
{
  std::string text;
  bool any = false, first = true;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) {
    if (!Supported.Contains(side)) continue;
    if (!first) text += " <-> ";
    first = false;
    text += Specs[side];
    any = any || !Specs[side].empty();
  }
  return any ? text : VtLoadResString(SDirSpecsNone);
}

// Index 12 gives 3 to 11; index 0 gives 0 to -1, an empty range that the menu loop passes over.
TDirSpecsMenuRange DirSpecsBackRange(int ItemIndex)
{
  // At most 9 entries, the recent lists' capacity.
  return {std::max(ItemIndex - 9, 0), ItemIndex - 1};
}

// Index 2 of 5 gives 3 to 4; the last index, 4, gives 5 to 4, which is empty.
TDirSpecsMenuRange DirSpecsForwardRange(int ItemIndex, int Count)
{
  return {ItemIndex + 1, std::min(ItemIndex + 9, Count - 1)};
}

TDirCompareView::TDirCompareView(TComponent* AOwner) : TDirView(AOwner) { (void)DirViewsRegistered; }

TDirMergeView::TDirMergeView(TComponent* AOwner) : TDirView(AOwner)
{
  (void)DirViewsRegistered;
  SetHelpKeyword("ViewDirMerge");
}

void TDirView::Parented()
{
  // Taken before the inherited call. The stack is created only further down, so a call that
  // returns early for lack of a session or panel leaves the set-up to a later one.
  const bool first = !SpecsStack;
  TDirBaseView::Parented();
  TDirSession* session = GetSession();
  if (!first || !session || !SpecPanel) return;
  // Sessions with a center side get no history buttons. Both pointers then stay null, which
  // SpecsStackChange allows for.
  if (!session->Supports(dsCenter) && SpecBars[dsRight]) {
    TUiToolbar* bar = SpecBars[dsRight];
    SpecsBackDropDownBtn = bar->AddDropdown(VtLoadResString(SDirSpecsBackHint), imgSpecsBack,
                                            VtMethod<&TDirView::SpecsBackExecute>(this), 0);
    SpecsForwardDropDownBtn = bar->AddDropdown(VtLoadResString(SDirSpecsForwardHint), imgSpecsForward,
                                               VtMethod<&TDirView::SpecsForwardExecute>(this), 0);
    for (TUiSubmenuButton* b : {SpecsBackDropDownBtn, SpecsForwardDropDownBtn}) b->SetShowHint(true);
    // Lays the panel out again now that the right bar holds two more buttons.
    SpecPanelResize(nullptr);
  }
  if (Tree) Tree->OnRenameApply = VtMethod<&TDirView::TreeViewRenameApply>(this);
  SpecsStack = std::make_unique<TDirSpecsStack>();
  SpecsStack->OnChange = VtMethod<&TDirView::SpecsStackChange>(this);
  // Called by hand to give the actions and buttons their first state, as nothing has changed the
  // new stack yet.
  SpecsStackChange(nullptr);
  // Only notes the need; the commands are updated when PropsChangedEx next runs.
  ViewNeeds.Include(TDirViewNeed::needViewDisplayFilterActions);
  DirNeeds.Include(TDirBaseViewNeed::needViewTreeView);
  DisjointAttach();
}

// --- Base-folder history

void TDirView::SpecsStackChange(void* /*Sender*/)
{
  if (!SpecsStack || !GetSession()) return;
  const int index = SpecsStack->ItemIndex(), count = SpecsStack->Count();
  // Kept as fields because the back and forward commands test them before they step.
  SpecsBackEnabled = index > 0;
  SpecsForwardEnabled = index < count - 1;
  if (TUiAction* action = FindAction("SpecsBack")) action->SetEnabled(SpecsBackEnabled);
  if (TUiAction* action = FindAction("SpecsForward")) action->SetEnabled(SpecsForwardEnabled);
  // The actions above are set in any case; only the drop-down menus depend on the buttons.
  if (!SpecsBackDropDownBtn || !SpecsForwardDropDownBtn) return;
  TVtSides supported;
  for (const TDirSide side : SpecSides()) supported.Include(side);
  // Refills one menu with the entry nearest the current one on top. At index 3 the back range is 0
  // to 2 and is listed downwards as 2, 1, 0, while the forward range is listed upwards.
  const auto fill = [&](TUiSubmenuButton* Button, bool Enabled, TDirSpecsMenuRange Range, bool Down) {
    Button->SetEnabled(Enabled);
    TMenuItem* items = Button->Items();
    items->Clear();
    for (int n = 0; n <= Range.Last - Range.First; ++n) {
      const int i = Down ? Range.Last - n : Range.First + n;
      auto* item = new TUiMenuItem(this);
      item->SetCaption(DirSpecsText(SpecsStack->Items(i), supported));
      item->SetHint(Format(VtLoadResString(SDirSpecsChangeTo), {item->Caption()}));
      // The tag carries the position in the stack, which SpecsMenuClick reads back; the position
      // in the menu would not do, as the back menu runs in reverse.
      item->SetTag(i);
      item->OnClick = VtMethod<&TDirView::SpecsMenuClick>(this);
      items->Add(item);
    }
  };
  fill(SpecsBackDropDownBtn, SpecsBackEnabled, DirSpecsBackRange(index), true);
  fill(SpecsForwardDropDownBtn, SpecsForwardEnabled, DirSpecsForwardRange(index, count), false);
}

void TDirView::SpecsMenuClick(void* Sender)
{
  // Sender arrives as an untyped pointer, so the cast holds only for a component passed as such;
  // here these are the menu items made in SpecsStackChange.
  if (const auto* item = static_cast<TComponent*>(Sender)) SpecsStackSetItemIndex(static_cast<int>(item->Tag()));
}

void TDirView::SpecsBackExecute(void* /*Sender*/)
{
  if (SpecsStack && SpecsBackEnabled) SpecsStackSetItemIndex(SpecsStack->ItemIndex() - 1);
}

void TDirView::SpecsForwardExecute(void* /*Sender*/)
{
  if (SpecsStack && SpecsForwardEnabled) SpecsStackSetItemIndex(SpecsStack->ItemIndex() + 1);
}

void TDirView::SpecsStackSetItemIndex(int Index)
{
  TDirSession* session = GetSession();
  // Rejects an index outside the history, so a step past either end leaves folders and session
  // alone.
  if (!session || !SpecsStack || Index < 0 || Index >= SpecsStack->Count()) return;
  // A local copy, so the folders used below stay the same while the stack moves and its change
  // handler runs.
  const TDirStringArray specs = SpecsStack->Items(Index);
  for (const TDirSide side : SpecSides())
    if (SpecEdits[side]) SpecEdits[side]->SetText(specs[side]);
  SpecsStack->SetItemIndex(Index);
  // Work on the old folders has to stop before the session gets new ones, or it would go on for
  // folders no longer shown.
  session->Tree().Work().CancelAndClear();
  for (const TDirSide side : SpecSides()) session->SetSpecs(side, specs[side]);
  // Noted before ProcessChanges, so that the need is already there when the changes are handled.
  DirNeeds.Include(TDirBaseViewNeed::needViewActivate);
  session->ProcessChanges();
  SpecsFromSession();
}

// --- Display filters

void TDirView::SetDisplayFilter(TDirShowConditions Conditions)
{
  TDirSession* session = GetSession();
  if (!session) return;
  session->GetState().SetDisplayFilter(Conditions);
  session->ProcessChanges();
  // No real count is negative, so -1 marks the totals as out of date: the filter decides which
  // files are visible. This must precede the status bar update.
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;
  UpdateStatusBar();
}

void TDirView::DisplayFilterFav(TDirCompareFavDisplayFilter Fav)
{
  // "Custom" stands for no fixed set and leaves the filter as it is; any other favourite indexes
  // the table by its value.
  if (Fav != CF::favCompareCustom) SetDisplayFilter(DirCompareFavShowConditions[static_cast<std::size_t>(Fav)]);
}

void TDirView::DisplayFilterFav(TDirMergeFavDisplayFilter Fav)
{
  if (Fav != MF::favMergeCustom) SetDisplayFilter(DirMergeFavShowConditions[static_cast<std::size_t>(Fav)]);
}

void TDirView::DisplayFilterTog(TDirShowCondition Condition)
{
  TDirSession* session = GetSession();
  if (!session) return;
  // Works on a copy and hands it to SetDisplayFilter, so a toggle also resets the counts. With
  // showSame in the filter, "TogSame" takes it out, and a second call puts it back.
  TDirShowConditions filter = session->GetState().DisplayFilter();
  if (filter.Contains(Condition)) filter.Exclude(Condition);
  else filter.Include(Condition);
  SetDisplayFilter(filter);
}

void TDirView::DirHandling(TDirHandling Handling)
{
  TDirSession* session = GetSession();
  if (!session) return;
  session->GetState().SetDirHandling(Handling);
  session->ProcessChanges();
  // Folder handling also affects which files are listed, so the totals are reset as for a filter
  // change.
  for (TDirFileCount& count : VisibleCounts) count.Files = -1;
  UpdateStatusBar();
}

void TDirView::ShowCenter(bool Value)
{
  TDirSession* session = GetSession();
  // Without a center side the request is ignored. The headers are not touched here:
  // SessionPropChanged asks for a tree update, and UpdateTreeView rebuilds them.
  if (!session || !session->Supports(dsCenter)) return;
  session->GetState().SetShowCenter(Value);
  session->ProcessChanges();
}

void TDirView::SetChecked(std::string_view Name, bool Checked)
{
  // Only ever adds a name, even if no such action exists; the caller has to clear the set first,
  // as DisplayFilterActionsUpdate does.
  if (Checked) CheckedCommands.insert(std::string(Name));
  if (TUiAction* action = FindAction(Name)) action->SetChecked(Checked);
}

void TDirView::DisplayFilterActionsUpdate()
{
  TDirSession* session = GetSession();
  if (!session) return;
  Needs.Include(needViewCommands);
  CheckedCommands.clear();
  const TDirShowConditions filter = session->GetState().DisplayFilter();
  const bool merge = session->Supports(dsCenter);
  const auto favs = [&](const auto& Commands, const auto& Sets) {
    for (std::size_t i = 0; i < Commands.size(); ++i) {
      // Only an exact match counts, so a filter built up from toggles may leave every favourite
      // unticked.
      const bool checked = Sets[i] == filter;
      SetChecked(Commands[i].Name, checked);
      // The drop-down button shows the current drop-down favourite.
      if (auto* button = dynamic_cast<TUiToolButton*>(DisplayFiltersDropDownBtn); checked && Commands[i].InMenu && button)
        if (TUiAction* action = FindAction(Commands[i].Name)) button->SetAction(action);
    }
  };
  const auto toggles = [&](const auto& Commands) {
    for (const TTogCommand& c : Commands) SetChecked(c.Name, filter.Contains(c.Condition));
  };
  if (merge) {
    favs(MergeFavCommands, DirMergeFavShowConditions);
    toggles(MergeTogCommands);
  } else {
    favs(CompareFavCommands, DirCompareFavShowConditions);
    toggles(CompareTogCommands);
  }
  const TDirHandling handling = session->GetState().DirHandling();
  for (std::size_t i = 0; i < DirHandlingCommands.size(); ++i) SetChecked(DirHandlingCommands[i], i == handling);
  // The folder-handling drop-down shows the command in force.
  if (auto* button = dynamic_cast<TUiToolButton*>(FindComponent("DirHandlingDropDownBtn")))
    if (TUiAction* action = FindAction(DirHandlingCommands[static_cast<std::size_t>(handling)])) button->SetAction(action);
  if (merge) SetChecked("ShowCenter", session->GetState().ShowCenter());
  // Dropped last; the early return without a session keeps the need for a later call.
  ViewNeeds.Exclude(TDirViewNeed::needViewDisplayFilterActions);
}

void TDirView::PropsChangedEx(void* Sender)
{
  // A null sender stands for a general change and forces the update; with any other sender it runs
  // only if the need was noted before.
  if (!Sender) ViewNeeds.Include(TDirViewNeed::needViewDisplayFilterActions);
  if (ViewNeeds.Contains(TDirViewNeed::needViewDisplayFilterActions)) DisplayFilterActionsUpdate();
  TDirBaseView::PropsChangedEx(Sender);
}

void TDirView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TDirBaseView::SessionPropChanged(Sender, Path);
  // The path names the property from the outside in: ipState first, then the property within the
  // state. Shorter paths and other branches do not concern the filter commands.
  if (Path.size() < 2 || Path[0] != TSession::ipState) return;
  switch (Path[1]) {
    case TDirSessionState::ipDisplayFilter:
      ViewNeeds.Include(TDirViewNeed::needViewDisplayFilterActions);
      break;
    case TDirSessionState::ipDirHandling:
    // These two also change the tree itself, whereas a new filter marks only the commands here.
    case TDirSessionState::ipShowCenter:
      DirNeeds.Include(TDirBaseViewNeed::needViewTreeView);
      ViewNeeds.Include(TDirViewNeed::needViewDisplayFilterActions);
      break;
    default:
      break;
  }
}

void TDirView::SwapExecute(void* Sender)
{
  TDirBaseView::SwapExecute(Sender);
  // Set by hand, because a non-null sender does not by itself make PropsChangedEx refresh the
  // filter commands.
  ViewNeeds.Include(TDirViewNeed::needViewDisplayFilterActions);
  PropsChanged(this);
}

// The center pane: three headers (left, center, right) while the merge state
// shows it, else two; the status bar follows with 12 or 8 panels.
void TDirView::UpdateTreeView()
{
  TDirBaseView::UpdateTreeView();
  TDirSession* session = GetSession();
  if (!session || !Tree || !session->Supports(dsCenter)) return;
  const bool center = session->GetState().ShowCenter();
  // The header count serves as the record of what is shown, so columns and status bar are rebuilt
  // only when the pane really appears or goes.
  if (Tree->HeaderCount() == (center ? 3 : 2)) return;
  if (center) {
    // The count comes first, so that header 2 exists before it is given a side.
    Tree->SetHeaderCount(3);
    Tree->SetHeaderSide(0, dsLeft);
    Tree->SetHeaderSide(1, dsCenter);
    Tree->SetHeaderSide(2, dsRight);
  } else {
    Tree->SetHeaderCount(2);
    Tree->SetHeaderSide(0, dsLeft);
    Tree->SetHeaderSide(1, dsRight);
  }
  Tree->UpdateCols();
  StatusBarCreate();
}

// ---------------------------------------------------------------------------
// The display-filter, folder-handling and center-pane commands

namespace {

// The sender action's name without "Action".
std::string_view CommandName(void* Sender)
{
  // "FavDiffAction" becomes "FavDiff", and a null sender gives an empty name, which matches no
  // table entry. The result is a view and not a copy, so it is for immediate use only.
  if (!Sender) return {};
  std::string_view name = static_cast<TComponent*>(Sender)->Name();
  if (name.ends_with("Action")) name.remove_suffix(6);
  return name;
}

}  // namespace

void TDirView::FavExecute(void* Sender)
{
  // Needs no check of the session's kind, as no name occurs in both tables; an unknown name does
  // nothing.
  const std::string_view name = CommandName(Sender);
  for (const auto& c : CompareFavCommands)
    if (c.Name == name) return DisplayFilterFav(c.Fav);
  for (const auto& c : MergeFavCommands)
    if (c.Name == name) return DisplayFilterFav(c.Fav);
}

void TDirView::TogExecute(void* Sender)
{
  TDirSession* session = GetSession();
  if (!session) return;
  const std::string_view name = CommandName(Sender);
  const bool merge = session->Supports(dsCenter);
  // The span gives the tables of 6 and 10 entries a common type, so one loop can serve both.
  for (const TTogCommand& c : merge ? std::span<const TTogCommand>(MergeTogCommands)
                                    : std::span<const TTogCommand>(CompareTogCommands))
    if (c.Name == name) return DisplayFilterTog(c.Condition);
}

void TDirView::DirHandlingExecute(void* Sender)
{
  const std::string_view name = CommandName(Sender);
  for (std::size_t i = 0; i < DirHandlingCommands.size(); ++i)
    if (DirHandlingCommands[i] == name) return DirHandling(static_cast<TDirHandling>(i));
}

void TDirView::ShowCenterExecute(void* /*Sender*/)
{
  if (TDirSession* session = GetSession()) ShowCenter(!session->GetState().ShowCenter());
}

// ---------------------------------------------------------------------------
// Information and reports

TInfoDialogClass TDirView::InfoDialogClass() const
{
  const TSessionClass c = SessionClass();
  // Without a session class the compare dialog is the default; only a merge gets its own.
  return c && c->Verb() == verbMerge ? &DirMergeInfoDialogShow : &DirInfoDialogShow;
}

TReportDialogClass TDirView::ReportDialogClass() const
{
  const TSessionClass c = SessionClass();
  // Null for a merge, so callers must allow for a view without a report dialog.
  return c && c->Verb() == verbMerge ? nullptr : &DirReportDialogShow;
}

void TDirView::FileReportExecute(void* /*Sender*/)
{
  // The focus moves to the tree even when there is no session to report on.
  TreeFocus();
  if (TDirSession* session = GetSession()) DirFileReportShow(this, *session);
}
