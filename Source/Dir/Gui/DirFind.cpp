/*
 * Runs the filename search in three stages. The job's constructor copies the visible names and the
 * search definition, Execute matches that copy through DirFindRows, and DoCompleted applies the
 * outcome to the view. Rows are kept as node pointers, so freed nodes are collected meanwhile and
 * filtered out before any pointer is used. The remembered search is a separate persistent state
 * that AssignTo copies into a TDirFind.
 */
#include "DirFind.h"

#include "DirState.h"
#include "DirTreeView.h"
#include "DvState.h"
#include "VfsMain.h"
#include "VtFormat.h"
#include "ViewDirBase.h"

#include <utility>

namespace {

// Both the default and the mask of allowed sides for SetSides.
constexpr TDirSides DirFindInputSides{dsLeft, dsRight, dsCenter};

const TPrefsClassRegistration<TDirFindState> DirFindStateRegistration(GetStateClasses());

}  // namespace

// ---------------------------------------------------------------------------
// TDirFindState

constinit const TVtPersistentClassRec TDirFindState::ClassRec = VtClassRec<TDirFindState>("TDirFindState", [] {
  return VtProps(VtBoolsProp("All", ipAll).Default(false),
                 VtBoolsProp("CaseSensitive", ipCaseSensitive).Default(false),
                 VtBoolsProp("IsRegExp", ipIsRegExp).Default(false), VtBoolsProp("Up", ipUp).Default(false),
                 VtBoolsProp("WholeWords", ipWholeWords).Default(false), VtBoolsProp("Wrap", ipWrap).Default(false),
                 VtProp<&TDirFindState::FFindItems>("FindItems"),
                 VtProp<&TDirFindState::Sides, &TDirFindState::SetSides>("Sides", DirSideInfo)
                     .Default(DirFindInputSides));
});

TDirFindState::TDirFindState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FFindItems(std::make_unique<TVtMRUStringList>())
{
  // One boolean for each index from ipAll (0) to ipWrap (5), six in all. A new boolean index must
  // stay within this run, ahead of ipFindItems.
  SetArrayLengths(ipWrap + 1, 0, 0, 0);
  FFindItems->SetCaseSensitive(true);
  RegisterStrList(*FFindItems);
}

TDirFindState::~TDirFindState() = default;

void TDirFindState::SetSides(TDirSides Value)
{
  // The mask is applied first, so a set holding only other sides becomes empty and then turns into
  // all three. The comparison below sees this final value, and an assignment without effect raises
  // no notices.
  Value = Value * DirFindInputSides;
  if (Value.Empty()) Value = DirFindInputSides;
  if (FSides == Value) return;
  PropChanging(ipSides, true);
  FSides = Value;
  PropChanging(ipSides, false);
}

std::string TDirFindState::FindStr() const { return FFindItems->Count() > 0 ? FFindItems->Strings(0) : std::string(); }

// Up and All are not copied, as TDirFind is given neither here; the job takes direction and All as
// constructor arguments.
void TDirFindState::AssignTo(TDirFind& Find) const
{
  Find.SetCaseSensitive(CaseSensitive());
  Find.SetFindStr(FindStr());
  Find.SetIsRegExp(IsRegExp());
  Find.Sides = Sides();
  Find.SetWholeWords(WholeWords());
  Find.Wrap = Wrap();
}

std::int32_t TDirFindState::PropIndexOf(const void* Child) const
{
  if (Child == FFindItems.get()) return ipFindItems;
  return TInherited::PropIndexOf(Child);
}

TDirFindState& DirFindState() { return GetInstance<TDirFindState>(*StateManager); }

// ---------------------------------------------------------------------------
// The search

TDirFindOutcome DirFindRows(const TDirFindSnapshot& Snapshot, TVtFind& Matcher, TDirSides Sides, bool Wrap, bool Down,
                            bool All, const std::function<void()>& CheckCancel)
{
  TDirFindOutcome out;
  const int n = static_cast<int>(Snapshot.Rows.size());
  const int start = Snapshot.Start;
  // Covers an empty snapshot and a cursor row that is not among the visible rows (Start is -1):
  // the outcome stays empty.
  if (start < 0 || start >= n) return out;
  const std::size_t headers = Snapshot.HeaderSides.size();
  const int step = Down ? 1 : -1;
  int i = start;
  // Stepping first leaves the cursor row for last in a wrapping search and out of a next-match
  // search without wrap.
  if (!(All && !Wrap)) i += step;
  for (;;) {
    // With 5 rows, start 3, Down and Wrap, the order is 4, then 5 is past the end and becomes 0,
    // then 1, 2, 3. Wrapped is set even if nothing is found afterwards.
    if (i < 0 || i >= n) {
      if (!Wrap || out.Wrapped) break;
      i = Down ? 0 : n - 1;
      out.Wrapped = true;
    }
    if (CheckCancel) CheckCancel();
    TDirFindResult result{i, {}};
    for (std::size_t h = 0; h < headers; ++h) {
      const TDirSide side = Snapshot.HeaderSides[h];
      // Names and Present are flat, row by row: with 3 headers, row 2 and header 1 are at 2 * 3 +
      // 1 = 7.
      const std::size_t at = static_cast<std::size_t>(i) * headers + h;
      if (!Sides.Contains(side) || !Snapshot.Present[at]) continue;
      Matcher.SetInputStr(Snapshot.Names[at]);
      // One matcher serves all names, so text and position are set anew for each.
      Matcher.SetInputStrIndex(1);
      if (!Matcher.Match(true)) continue;
      // Two headers may show the same side; it counts once per row. FirstCol and LastCol below
      // still take in both headers.
      if (!result.Sides.Contains(side)) {
        result.Sides.Include(side);
        ++out.Count;
      }
      if (!All) {
        if (out.FirstCol < 0) out.FirstCol = static_cast<int>(h);
        out.LastCol = static_cast<int>(h);
      }
    }
    if (!result.Sides.Empty()) {
      out.Results.push_back(result);
      if (!All) break;
    }
    // Tested after the row, so the cursor row is searched too. The Wrapped condition matters
    // because a select-all search without wrap begins on this very row.
    if (out.Wrapped && i == start) break;
    i += step;
  }
  return out;
}

// ---------------------------------------------------------------------------
// TDirBaseFindJob

TDirBaseFindJob::TDirBaseFindJob(TJobContext* AContext, TDirBaseView* AView, bool ADown, bool AAll)
    : TThreadJob(AContext),
      Down(ADown),
      All(AAll),
      FView(AView),
      FTree(&AView->GetSession()->Tree()),
      FAlive(AView->AliveFlag())
{
  // Paired with Enable in DoCompleted.
  FView->Disable();
  const TDirFind& find = *AView->Find;
  FDef = find.GetFindDef();
  FSides = find.Sides;
  FWrap = find.Wrap;
  TDirTreeView& control = *AView->Tree;
  Start = control.Cur().Node;
  for (int h = 0; h < control.HeaderCount(); ++h)
    FSnapshot.HeaderSides.push_back(static_cast<TDirSide>(control.HeaderSide(h)));
  const std::size_t headers = FSnapshot.HeaderSides.size();
  const auto count = static_cast<std::size_t>(std::max(FTree->VisibleCount(), 0));
  FSnapshot.Rows.reserve(count);
  FSnapshot.Names.reserve(count * headers);
  FSnapshot.Present.reserve(count * headers);
  for (PVtNode row = FTree->NextVisible(true, nullptr); row; row = FTree->NextVisible(true, row)) {
    // Start is recorded only if the cursor row is met in this walk, otherwise the search finds
    // nothing.
    if (row == Start) FSnapshot.Start = static_cast<int>(FSnapshot.Rows.size());
    FSnapshot.Rows.push_back(row);
    for (const TDirSide side : FSnapshot.HeaderSides) {
      IVfsEntry* entry = FTree->Supports(side) ? FTree->GetEntry(row, side) : nullptr;
      // A missing entry still adds false and an empty name, which keeps both vectors aligned with
      // the row and header index.
      FSnapshot.Present.push_back(entry != nullptr);
      FSnapshot.Names.push_back(entry ? DirTreeDisplayText(entry->Name()) : std::string());
    }
  }
  FTree->OnNodeFreed.Add(VtMethod<&TDirBaseFindJob::NodeFreed>(this));
  FListening = true;
}

TDirBaseFindJob::~TDirBaseFindJob() { StopListening(); }

// Called by both the completion and the destructor; the flag makes the second call do nothing.
// Once the tree is gone, its pointer must not be touched.
void TDirBaseFindJob::StopListening()
{
  if (FListening && !FTreeGone) FTree->OnNodeFreed.Remove(VtMethod<&TDirBaseFindJob::NodeFreed>(this));
  FListening = false;
}

void TDirBaseFindJob::NodeFreed(void* /*Sender*/, PVtNode Node)
{
  // The root goes with the tree: nothing found is left, and the list of
  // listeners goes too.
  if (Node == FTree->Root()) {
    FTreeGone = true;
    FListening = false;
    // Marking every row as freed makes the completion discard all results. FFreed is not used by
    // Execute, so the worker's data stays untouched.
    for (PVtNode row : FSnapshot.Rows) FFreed.insert(row);
    return;
  }
  FFreed.insert(Node);
}

void TDirBaseFindJob::Execute()
{
  TThreadJob::Execute();
  TVtFind matcher;
  matcher.SetFindDef(FDef);
  // Works only on the job's own copies and a local matcher, not on the view or the tree.
  FOutcome = DirFindRows(FSnapshot, matcher, FSides, FWrap, Down, All, [this] { CheckForCancel(this); });
}

void TDirBaseFindJob::DoCompleted()
{
  TThreadJob::DoCompleted();
  StopListening();
  // The flag is shared with the view and outlives it, so it must be read before FView is used.
  if (!*FAlive) return;
  // Comes before the status check, so a cancelled or failed search also gives the view back.
  FView->Enable();
  if (Status() != jsSuccess) return;
  TDirBaseView& view = *FView;
  TDirTreeView& control = *view.Tree;
  std::vector<TDirFindResult> results;
  int count = 0;
  for (const TDirFindResult& r : FOutcome.Results) {
    const PVtNode row = FSnapshot.Rows[static_cast<std::size_t>(r.Row)];
    if (FFreed.contains(row)) continue;
    results.push_back(r);
    // Counted again because FOutcome.Count includes freed rows: three rows matching on two sides
    // give 6, and 4 once one of them is freed.
    count += r.Sides.Count();
  }
  if (results.empty()) {
    view.ShowMessage(Format(VtLoadResString(SInfoFindNone), {FDef.FindStr}), mtInformation);
    return;
  }
  if (control.CanFocus()) control.SetFocus();
  if (All) {
    control.CmdSelect(tskClear);
    // The old selection is cleared first, so only the found sides end up selected.
    for (const TDirFindResult& r : results)
      FTree->SetSelected(FSnapshot.Rows[static_cast<std::size_t>(r.Row)], TVtSides::FromBits(r.Sides.Bits()));
    control.Invalidate();
    view.SelectionUpdate();
    view.ShowMessage(Format(VtLoadResString(SInfoFind), {count}), mtInformation);
    return;
  }
  const PVtNode row = FSnapshot.Rows[static_cast<std::size_t>(results.front().Row)];
  TVtIntegerRange range;
  // Matches under headers 0 and 2 give the bounds 0 and 2, whether or not header 1 matched.
  range.Init(std::max(FOutcome.FirstCol, 0), std::max(FOutcome.LastCol, FOutcome.FirstCol));
  control.CmdMoveToNode(row, &range);
  if (FOutcome.Wrapped) view.ShowNoneMessage({}, false, true);
}
