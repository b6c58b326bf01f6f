// Folder comparison sessions: the folder session base of the compare and
// merge kinds, its sides and base pairs, and the bridges to its tree.
#include "DirSession.h"

#include "DirFilters.h"
#include "DirRules.h"
#include "DirState.h"
#include "DvFileSession.h"

#include <utility>

constinit const TSessionClassRec TDirSession::ClassRec{
    VtClassRecInit<TDirSession>("TDirSession", [] { return VtProps(VtProp<&TDirSession::FFilters>("Filters")); }),
    TSessionClassInfo().SetDirSides({dsLeft, dsRight}).SetRulesClass(&TDirRules::ClassRec).SetStateClass(
        &TDirCompareSessionState::ClassRec)};

constinit const TSessionClassRec TDirCompareSession::ClassRec{
    VtClassRecInit<TDirCompareSession>("TDirCompareSession"),
    TSessionClassInfo()
        .SetCaption({"dirsession.sdircompare", "&Folder Compare"})
        .SetShortCaption({"dirsession.sdircompareshort", "Folder Compare"})
        .SetLongHint({"dirsession.sdircomparehint",
                      "Visually compare folders to find differences, and optionally reconcile them or produce a "
                      "report."})
        .SetTitleEn("Folder Compare")
        .SetHomeImageIndex(0)
        .SetImageIndex(222)
        .SetNoun(nounOther)
        .SetRulesClass(&TDirRules::ClassRec)
        .SetStateClass(&TDirCompareSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

constinit const TSessionClassRec TDirMergeSession::ClassRec{
    VtClassRecInit<TDirMergeSession>("TDirMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dirsession.sdirmerge", "Fo&lder Merge"})
        .SetShortCaption({"dirsession.sdirmergeshort", "Folder Merge"})
        .SetLongHint({"dirsession.sdirmergehint", "Merge independent folder changes into a new location."})
        .SetTitleEn("Folder Merge")
        .SetHomeImageIndex(1)
        .SetImageIndex(223)
        .SetNoun(nounOther)
        .SetRulesClass(&TDirMergeRules::ClassRec)
        .SetStateClass(&TDirMergeSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight, dsCenter, dsOutput})};

namespace {

struct TDirSessionRegistration {
  TDirSessionRegistration()
  {
    GetSessionClasses().Add(&TDirCompareSession::ClassRec);
    GetSessionClasses().Add(&TDirMergeSession::ClassRec);
    DirCompareSessionClass = &TDirCompareSession::ClassRec;
    DirMergeSessionClass = &TDirMergeSession::ClassRec;
  }
};
const TDirSessionRegistration DirSessionRegistration;

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TDirSession::TDirSession(const TSessionClassRec& Class, TVtPersistent* AOwner, TDirTreeClass TreeClass)
    : TVtPersistentOf(Class, AOwner), FMadeClass(Class), FBaseSpecs(1)
{
  FFilters = std::make_unique<TDirFilters>(this);
  FTree = TreeClass(*this);
}

TDirSession::~TDirSession()
{
  // The tree's rows hold entries and read the rules and filters: it goes first.
  FTree.reset();
  FFilters.reset();
}

TDirRules& TDirSession::GetRules() const { return static_cast<TDirRules&>(Rules()); }

TDirSessionState& TDirSession::GetState() const { return static_cast<TDirSessionState&>(State()); }

// ---------------------------------------------------------------------------
// Base pairs and sides

void TDirSession::SetBaseCount(int Value)
{
  if (Value < 1) Value = 1;
  if (Value == GetBaseCount()) return;
  PropChanging(ipBaseCount, true);
  CancelAndWaitFor();
  FTree->CancelAndClear();
  FBaseSpecs.resize(static_cast<std::size_t>(Value));
  PropChanging(ipBaseCount, false);
}

std::string TDirSession::GetBaseSpecs(int Index, TDirSide Side) const
{
  if (Index < 0 || Index >= GetBaseCount()) return {};
  return FBaseSpecs[static_cast<std::size_t>(Index)][Side];
}

void TDirSession::SetBaseSpecs(int Index, TDirSide Side, const std::string& Value)
{
  if (Index < 0 || Index >= GetBaseCount() || FBaseSpecs[static_cast<std::size_t>(Index)][Side] == Value) return;
  const std::int32_t index = Index == 0 ? ipSpecs + Side : ipBaseSpecs;
  PropChanging(index, true);
  CancelAndWaitFor();
  FTree->CancelAndClear();
  FBaseSpecs[static_cast<std::size_t>(Index)][Side] = Value;
  if (Index == 0) {
    FTitles[Side].clear();
    FVcsSpecs[Side].clear();
  }
  PropChanging(index, false);
}

void TDirSession::SetSpecs(TDirSide Side, const std::string& Value)
{
  SetBaseCount(1);
  SetBaseSpecs(0, Side, Value);
}

TDvEntryRef TDirSession::GetEntry(TDirSide Side) const { return FTree->GetEntry(FTree->Root(), Side); }

void TDirSession::SetEntry(TDirSide Side, const TDvEntryRef& Entry) { SetSpecs(Side, EntryToSpec(Entry.get())); }

void TDirSession::SetEntryEx(TDirSide Side, IVfsEntry* Entry)
{
  FTree->SetEntry(FTree->Root(), Side, Entry);
  PropChanged(ipTitles + Side);
}

void TDirSession::SetExpandAllOnLoad(bool Value) { GetRules().SetBools(TDirRules::ipExpandAllOnLoad, Value); }

void TDirSession::SetNameFilter(const std::string& Value) { FFilters->SetNameFilter(Value); }

bool TDirSession::GetNoEdit(TDirSide Side) const
{
  return FNoEdit[Side] || (Verb() == verbMerge && Side != MergeToDirSide[MergeSide()]);
}

void TDirSession::SetNoEdit(TDirSide Side, bool Value)
{
  if (FNoEdit[Side] == Value) return;
  PropChanging(ipNoEdit + Side, true);
  FNoEdit[Side] = Value;
  PropChanging(ipNoEdit + Side, false);
}

void TDirSession::AnnounceAndSet(std::string& Field, const std::string& Value, std::int32_t Index)
{
  if (Field == Value) return;
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}

void TDirSession::SetTitles(TDirSide Side, const std::string& Value)
{
  AnnounceAndSet(FTitles[Side], Value, ipTitles + Side);
}

void TDirSession::SetVcsSpecs(TDirSide Side, const std::string& Value)
{
  AnnounceAndSet(FVcsSpecs[Side], Value, ipVcsSpecs + Side);
}

// ---------------------------------------------------------------------------
// File sessions opened from the tree

void TDirSession::ChildCompareInfoChanged(TSession* Child)
{
  TInherited::ChildCompareInfoChanged(Child);
  if (auto* session = dynamic_cast<TFileSession*>(Child)) FTree->UpdateContentCompareForFiles(*session);
}

void TDirSession::ChildMerged(TSession* Child)
{
  TInherited::ChildMerged(Child);
  if (auto* session = dynamic_cast<TFileSession*>(Child)) FTree->ChildMerged(*session);
}

// ---------------------------------------------------------------------------
// Overrides

void TDirSession::ProcessChanges()
{
  TInherited::ProcessChanges();
  FTree->ProcessChanges();
}

void TDirSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  // The parts announce their first values while the session is being made
  // (the filters before they are its own): nobody listens yet.
  if (!FTree) return;
  TInherited::PropChangingEx(Path, AChanging);
  FTree->PropChangingEx(Path, AChanging);
}

std::int32_t TDirSession::PropIndexOf(const void* Child) const
{
  if (Child && Child == static_cast<const void*>(FFilters.get())) return ipFilters;
  return TInherited::PropIndexOf(Child);
}

void TDirSession::Swap()
{
  CancelAndWaitFor();
  for (TDirStringArray& specs : FBaseSpecs) std::swap(specs[dsLeft], specs[dsRight]);
  std::swap(FNoEdit[dsLeft], FNoEdit[dsRight]);
  Rules().Swap();
  State().Swap();
  std::swap(FTitles[dsLeft], FTitles[dsRight]);
  FTree->Swap(dsLeft, dsRight);
  std::swap(FVcsSpecs[dsLeft], FVcsSpecs[dsRight]);
  SetModified(true);
  CaptionChanged();
}

int TDirSession::GetJobContextCount() const { return FTree ? FTree->GetContextCount() : 0; }

TJobContext* TDirSession::GetJobContexts(int Index) const { return FTree ? FTree->GetContexts(Index) : nullptr; }
