// Folder comparison sessions: the folder session base of the compare and
// merge kinds, its sides and base pairs, and the bridges to its tree.
#include "DirSession.h"

#include "DirFilters.h"
#include "DirJobs.h"
#include "DirLoadJob.h"
#include "DirReport.h"
#include "DirRules.h"
#include "DirState.h"
#include "DirTreeWork.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvSpecStrings.h"
#include "VfsManagerImpl.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <string_view>
#include <utility>

constinit const TVtPersistentClassRec TDirFileFormatList::ClassRec =
    VtClassRec<TDirFileFormatList>("TDirFileFormatList");

// The folder specs and the no-edit flags are not in this property list: PropsRead and PropsWrite
// handle them by hand. The two format lists are stored only when IsFileFormatStored agrees.
constinit const TSessionClassRec TDirSession::ClassRec{
    VtClassRecInit<TDirSession>("TDirSession",
                                [] {
                                  return VtProps(VtProp<&TDirSession::FFileFormatDisabled>("FileFormatDisabled")
                                                     .StoredIf<&TDirSession::IsFileFormatStored>(),
                                                 VtProp<&TDirSession::FFileFormatEnabled>("FileFormatEnabled")
                                                     .StoredIf<&TDirSession::IsFileFormatStored>(),
                                                 VtProp<&TDirSession::FFilters>("Filters"));
                                }),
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
        .SetReportStateClass(&TDirReportState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

// Unlike the compare kind, this one supports all four sides and brings its own rules and state
// classes. Code shared by both kinds therefore asks Supports before it touches a side.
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
// Its constructor runs during static initialization. The class records are constinit, so they are
// complete before their addresses are registered here.
const TDirSessionRegistration DirSessionRegistration;

}  // namespace

// ---------------------------------------------------------------------------
// TDirFileFormatList

bool TDirFileFormatList::Exists(const std::string& ClassName, const std::string& Code) const
{
  int index = 0;
  return Find(ClassName, Code, index);
}

void TDirFileFormatList::SetExists(const std::string& ClassName, const std::string& Code, bool Value)
{
  // Find sets index in both outcomes: where the pair is, or where it belongs. When the wanted
  // state already holds nothing changes, so a pair is not inserted twice.
  int index = 0;
  if (Find(ClassName, Code, index) == Value) return;
  if (Value) Insert(index, ClassName, Code);
  else Delete(index);
}

void TDirFileFormatList::AssignEx(const TVtPersistentList& Source)
{
  // The lock belongs to the owner and is optional; a list that was given none is assigned without
  // locking.
  if (!FLock) return TInherited::AssignEx(Source);
  const std::scoped_lock lock(*FLock);
  TInherited::AssignEx(Source);
}

// ---------------------------------------------------------------------------
// Construction

TDirSession::TDirSession(const TSessionClassRec& Class, TVtPersistent* AOwner, TDirTreeClass TreeClass)
    : TVtPersistentOf(Class, AOwner), FMadeClass(Class), FBaseSpecs(1)
{
  // Both lists point at the one FFormatLock, so a reader holding it sees the two in a consistent
  // state. The tree is made last, when the lists and filters it may ask for exist.
  FFileFormatDisabled = std::make_unique<TDirFileFormatList>(this);
  FFileFormatDisabled->SetLock(&FFormatLock);
  FFileFormatEnabled = std::make_unique<TDirFileFormatList>(this);
  FFileFormatEnabled->SetLock(&FFormatLock);
  FFilters = std::make_unique<TDirFilters>(this);
  FTree = TreeClass(*this);
}

// Once FTree is reset, PropChangingEx returns at once and the job context getters report none, so
// parts destroyed after it cannot reach a dead tree.
TDirSession::~TDirSession()
{
  // Jobs reach the tree through the session: they stop while it still answers.
  if (FTree) FTree->Work().TreeGoing();
  // The tree's rows hold entries and read the rules and filters: it goes first.
  FTree.reset();
  FFilters.reset();
  FFileFormatEnabled.reset();
  FFileFormatDisabled.reset();
}

// The cast is unchecked: the class record given to the constructor must name a rules class derived
// from TDirRules. GetState needs the same of the state class.
TDirRules& TDirSession::GetRules() const { return static_cast<TDirRules&>(Rules()); }

TDirSessionState& TDirSession::GetState() const { return static_cast<TDirSessionState&>(State()); }

// ---------------------------------------------------------------------------
// Base pairs and sides

void TDirSession::SetBaseCount(int Value)
{
  // Zero and negative counts become 1, so FBaseSpecs[0] always exists; LoadDone indexes it without
  // a check.
  if (Value < 1) Value = 1;
  if (Value == GetBaseCount()) return;
  PropChanging(ipBaseCount, true);
  // Work is stopped and the rows are dropped before the vector is resized. Growing adds pairs with
  // empty specs; shrinking from 3 to 1 keeps only pair 0.
  CancelAndWaitFor();
  FTree->Work().CancelAndClear();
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
  // Pair 0 announces a separate index for each side, while the further pairs share ipBaseSpecs,
  // which does not tell the pair or the side.
  const std::int32_t index = Index == 0 ? ipSpecs + Side : ipBaseSpecs;
  PropChanging(index, true);
  CancelAndWaitFor();
  FTree->Work().CancelAndClear();
  FBaseSpecs[static_cast<std::size_t>(Index)][Side] = Value;
  // Title and version control spec describe the folder of pair 0, so a new folder there drops
  // them. They are cleared directly, inside the announcement of the spec, without one of their
  // own.
  if (Index == 0) {
    FTitles[Side].clear();
    FVcsSpecs[Side].clear();
  }
  PropChanging(index, false);
}

void TDirSession::SetSpecs(TDirSide Side, const std::string& Value)
{
  // Setting a single spec ends a multi-pair session: with three pairs, pairs 1 and 2 are dropped
  // before side Side of pair 0 changes.
  SetBaseCount(1);
  SetBaseSpecs(0, Side, Value);
}

TDvEntryRef TDirSession::GetEntry(TDirSide Side) const { return FTree->GetEntry(FTree->Root(), Side); }

// Only the entry's spec text is kept, and a changed spec clears the tree. SetEntryEx instead puts
// the entry itself on the root row and leaves the stored spec and the running work alone.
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
  // In a merge only the side that receives the result can be edited, whatever FNoEdit says; even
  // there a set FNoEdit still forbids it.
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
  // An equal value announces nothing. Otherwise the field changes between the two calls, so a
  // listener sees the old value at the first and the new one at the second.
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
  FTree->Work().ProcessChanges();
}

void TDirSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  // The parts announce their first values while the session is being made
  // (the filters before they are its own): nobody listens yet.
  if (!FTree) return;
  TInherited::PropChangingEx(Path, AChanging);
  FTree->Work().PropChangingEx(Path, AChanging);
}

std::int32_t TDirSession::PropIndexOf(const void* Child) const
{
  // Null is sent to the base class first, because during construction and destruction the members
  // below can be null too and would match it.
  if (!Child) return TInherited::PropIndexOf(Child);
  if (Child == static_cast<const void*>(FFileFormatDisabled.get())) return ipFileFormatDisabled;
  if (Child == static_cast<const void*>(FFileFormatEnabled.get())) return ipFileFormatEnabled;
  if (Child == static_cast<const void*>(FFilters.get())) return ipFilters;
  return TInherited::PropIndexOf(Child);
}

void TDirSession::Swap()
{
  // Jobs stop before the sides trade places. Unlike in SetBaseSpecs the rows are not cleared: the
  // tree swaps its own sides below, so the loaded content is kept. Center and output stay where
  // they are.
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

// The tree is null while the session is being made and torn down, so both job context getters must
// answer without it.
int TDirSession::GetJobContextCount() const { return FTree ? FTree->Work().GetContextCount() : 0; }

TJobContext* TDirSession::GetJobContexts(int Index) const { return FTree ? FTree->Work().GetContexts(Index) : nullptr; }

// ---------------------------------------------------------------------------
// File formats

std::pair<std::string, std::string> TDirSession::FileFormatKey(int Index)
{
  TFileFormatManager& formats = FileFormatManager();
  // Class name and code are read under one lock, so both belong to the same format. They are
  // returned as copies and the lock ends here, before callers take FFormatLock.
  const std::scoped_lock lock(formats);
  return {formats.GetFormatClassNames(Index), formats.GetCode(Index)};
}

bool TDirSession::FileFormatListed(const TDirFileFormatList& List, int Index) const
{
  const auto [name, code] = FileFormatKey(Index);
  const std::scoped_lock lock(FFormatLock);
  return List.Exists(name, code);
}

void TDirSession::SetFileFormatListed(TDirFileFormatList& List, int Index, bool Value)
{
  const auto [name, code] = FileFormatKey(Index);
  const std::scoped_lock lock(FFormatLock);
  List.SetExists(name, code, Value);
}

bool TDirSession::GetFileFormatEnabled(int Index) const
{
  std::string name, code;
  bool enabled = false;
  {
    // The store's lock is never held together with the session's.
    TFileFormatManager& formats = FileFormatManager();
    const std::scoped_lock lock(formats);
    name = formats.GetFormatClassNames(Index);
    code = formats.GetCode(Index);
    enabled = formats.GetEnabled(Index);
  }
  const std::scoped_lock lock(FFormatLock);
  // The disabled list wins, then the enabled list, then the format's own setting. A format that is
  // off in the manager but on the enabled list gives true; one on both lists gives false.
  if (FFileFormatDisabled->Exists(name, code)) return false;
  return FFileFormatEnabled->Exists(name, code) || enabled;
}

bool TDirSession::GetFileFormatDisabledExists(int Index) const { return FileFormatListed(*FFileFormatDisabled, Index); }

void TDirSession::SetFileFormatDisabledExists(int Index, bool Value)
{
  SetFileFormatListed(*FFileFormatDisabled, Index, Value);
}

bool TDirSession::GetFileFormatEnabledExists(int Index) const { return FileFormatListed(*FFileFormatEnabled, Index); }

void TDirSession::SetFileFormatEnabledExists(int Index, bool Value)
{
  SetFileFormatListed(*FFileFormatEnabled, Index, Value);
}

// ---------------------------------------------------------------------------
// Stored form

bool TDirSession::SpecStored(TDirSide Side) const
{
  // The output folder counts only when the merge result goes there. With another merge side its
  // spec is neither written nor overwritten on reading in the single-pair form.
  return Supports(Side) && (Side != dsOutput || MergeSide() == msOutput);
}

TDirStringArray TDirSession::ReadSpecElement(TVtSettingsFiler& Filer, const std::string& Name) const
{
  TDirStringArray specs;
  Filer.Find(Name);
  Filer.Down();
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side))) specs[side] = Filer.ReadStr(std::string(FileSideSpecNames[side]), {});
  Filer.Up();
  return specs;
}

void TDirSession::WriteSpecElement(TVtSettingsFiler& Filer, const std::string& Name,
                                   const TDirStringArray& Specs) const
{
  Filer.Find(Name);
  Filer.Down();
  // Old values are cleared first, so a side that is no longer supported leaves nothing behind in
  // the element.
  Filer.WriteClear();
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side))) Filer.WriteStr(std::string(FileSideSpecNames[side]), Specs[side], {});
  Filer.WriteSort();
  Filer.Up();
}

void TDirSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  if (!DefaultsMode() && Filer.Find("MultiBaseSpecs")) {
    // All pairs are read before any setter runs, since the number of pairs must be set before
    // their specs: SetBaseSpecs ignores an index beyond the count.
    std::vector<TDirStringArray> pairs;
    Filer.Down();
    for (int i = 0;; ++i) {
      const std::string name = "_" + std::to_string(i);
      // The first missing number ends the list: with "_0", "_1" and "_3" stored, two pairs are
      // read.
      if (!Filer.Find(name)) break;
      pairs.push_back(ReadSpecElement(Filer, name));
    }
    Filer.Up();
    // Without "_0" the one pair keeps its specs.
    SetBaseCount(std::max<int>(1, static_cast<int>(pairs.size())));
    for (std::size_t pair = 0; pair < pairs.size(); ++pair)
      for (int side = dsLeft; side <= dsOutput; ++side)
        if (Supports(static_cast<TDirSide>(side)))
          SetBaseSpecs(static_cast<int>(pair), static_cast<TDirSide>(side), pairs[pair][side]);
  } else {
    // In defaults mode the specs are empty, so the loop below clears every stored side rather than
    // keeping old folders.
    const TDirStringArray specs = DefaultsMode() ? TDirStringArray{} : ReadSpecElement(Filer, "Specs");
    SetBaseCount(1);
    for (int side = dsLeft; side <= dsOutput; ++side)
      if (SpecStored(static_cast<TDirSide>(side))) SetSpecs(static_cast<TDirSide>(side), specs[side]);
  }
  if (Verb() != verbCompare) return;
  // All false to begin with, so reading defaults also resets flags set earlier. For verbs other
  // than compare this point is not reached and the flags stay as they were.
  std::array<bool, 4> noEdit{};
  if (!DefaultsMode()) {
    Filer.Find("NoEdit");
    Filer.Down();
    for (int side = dsLeft; side <= dsOutput; ++side)
      if (Supports(static_cast<TDirSide>(side)))
        noEdit[side] = Filer.ReadBool(std::string(FileSideSpecNames[side]), false);
    Filer.Up();
  }
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side))) SetNoEdit(static_cast<TDirSide>(side), noEdit[side]);
}

void TDirSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) {
    // Class defaults name no folders.
    Filer.WriteDelete("Specs");
    Filer.WriteDelete("MultiBaseSpecs");
    Filer.WriteDelete("NoEdit");
    return;
  }
  if (GetBaseCount() > 1) {
    // Only one of the two forms may remain. PropsRead takes MultiBaseSpecs whenever it finds it,
    // so a leftover from an earlier save would hide the single pair; hence the matching delete in
    // the other branch.
    Filer.WriteDelete("Specs");
    Filer.Find("MultiBaseSpecs");
    Filer.Down();
    Filer.WriteClear();
    for (int pair = 0; pair < GetBaseCount(); ++pair)
      WriteSpecElement(Filer, "_" + std::to_string(pair), FBaseSpecs[static_cast<std::size_t>(pair)]);
    Filer.Up();
  } else {
    Filer.WriteDelete("MultiBaseSpecs");
    TDirStringArray specs;
    // A side that is not stored keeps an empty string here, so an unused output folder does not
    // reach the settings.
    for (int side = dsLeft; side <= dsOutput; ++side)
      if (SpecStored(static_cast<TDirSide>(side))) specs[side] = GetSpecs(static_cast<TDirSide>(side));
    WriteSpecElement(Filer, "Specs", specs);
    if (Filer.Find("Specs")) Filer.WriteCleanup();
  }
  if (Verb() != verbCompare) return;
  Filer.Find("NoEdit");
  Filer.Down();
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side)))
      Filer.WriteBool(std::string(FileSideSpecNames[side]), FNoEdit[side], false);
  Filer.WriteSort();
  Filer.Up();
  if (Filer.Find("NoEdit")) Filer.WriteCleanup();
}

void TDirSession::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  const TFileFormatClass format = DefaultFileFormatClass();
  // Without a default format class there is no name to build keys from, and both lists stay as the
  // base class left them.
  if (!format) return;
  const std::string name(format->ClassName);
  const std::scoped_lock lock(FFormatLock);
  FFileFormatDisabled->SetExists(name, "VB", true);
  FFileFormatDisabled->SetExists(name, "CPP", true);
  FFileFormatEnabled->SetExists(name, "PAS", true);
  FFileFormatEnabled->SetExists(name, "DFM", true);
}

void TDirSession::Open(TVtXMLElement* Node)
{
  // Cancelled and cleared before the base class opens Node, so no job is still working on the old
  // rows while the session takes on new values.
  FTree->Work().CancelAndClear();
  TInherited::Open(Node);
  VfsManager()->FullRefresh();
}

// ---------------------------------------------------------------------------
// Status of the tree's work

void TDirSession::SetJobStatus(TJobContextStatus Value)
{
  // Every call notifies, even with an unchanged status, whereas SetProgressVisible below reports
  // real changes only.
  FJobStatus = Value;
  if (OnJobStatusChanged) OnJobStatusChanged(this);
}

void TDirSession::SetProgressVisible(bool Value)
{
  if (FProgressVisible == Value) return;
  FProgressVisible = Value;
  if (OnProgressVisibleChanged) OnProgressVisibleChanged(this);
}

namespace {

// The connection's spec as a session may store it: a password it carries is
// dropped, so no stored spec ever holds one.
std::string DirSessionSpecWithoutPassword(const std::string& Spec)
{
  std::string scheme, user, password, host, path, query;
  int port = -1;
  // A spec without a password is returned unchanged, character for character. Only one that
  // carries a password is rebuilt from its parts, with the query put back after a "?".
  if (!VtParseURL(Spec, &scheme, &user, &password, &host, &port, &path, &query) || password.empty()) return Spec;
  std::string result = VtEncodeURL(scheme, user, {}, host, port, path);
  if (!query.empty()) result += "?" + query;
  return result;
}

}  // namespace

void TDirSession::LoadDone()
{
  for (int i = dsLeft; i <= dsOutput; ++i) {
    const auto side = static_cast<TDirSide>(i);
    if (!Supports(side)) continue;
    IVfsEntry* root = FTree->GetEntry(FTree->Root(), side);
    if (!root) continue;
    std::string specScheme, specUser;
    if (!VtParseURL(FBaseSpecs[0][side], &specScheme, &specUser)) continue;
    const std::string rootSpec = root->SchemeSpec();
    std::string rootScheme, rootUser;
    if (!VtParseURL(rootSpec, &rootScheme, &rootUser)) continue;
    if (!VtAsciiSameText(specScheme, rootScheme) || specUser == rootUser) continue;
    // Written straight into the field with its own announcement: SetBaseSpecs would cancel the
    // work and clear the tree that has just been loaded.
    PropChanging(ipSpecs + side, true);
    FBaseSpecs[0][side] = DirSessionSpecWithoutPassword(rootSpec);
    PropChanging(ipSpecs + side, false);
    SetModified(true);
    CaptionChanged();
  }
  // Called after all sides are done, so a listener reads the final specs.
  if (OnLoadDone) OnLoadDone(this);
}

bool TDirSession::GetSpecError(TDirSide Side) const
{
  // With several pairs no single spec can be blamed, so the answer is false.
  if (GetBaseCount() != 1) return false;
  const PVtNode root = FTree->Root();
  if (FTree->GetOpenError(root, Side)) return true;
  // A missing root entry is an error only if a folder was named and the root is already built;
  // before that it may simply not be loaded yet.
  return FTree->Supports(Side) && !FTree->GetEntry(root, Side) && !GetSpecs(Side).empty() &&
         FTree->GetFlag(root, dirFlagBuilt);
}

// ---------------------------------------------------------------------------
// Rows and child sessions

std::string TDirSession::GetChildSpec(TSession* Child, TFileSide Side) const
{
  const TDirSide side = FileToDirSide[Side];
  auto* session = dynamic_cast<TFileSession*>(Child);
  // The side needs a root folder of its own, or there is nothing to build a path on.
  if (!session || !GetEntry(side)) return {};
  const PVtNode node = FTree->GetChildNode(*session, nullptr);
  if (!node) return {};
  std::string name;
  // The file may be absent on the wanted side, so its name comes from the first other side that
  // has it. With "a.txt" on the left and the parent row's right folder at "/new/src", the right
  // spec becomes "/new/src/a.txt".
  for (int other = dsLeft; other <= dsOutput && name.empty(); ++other) {
    if (other == side || !FTree->Supports(static_cast<TDirSide>(other)) || !GetEntry(static_cast<TDirSide>(other)))
      continue;
    if (IVfsEntry* entry = FTree->GetEntry(node, static_cast<TDirSide>(other))) name = entry->Name();
  }
  if (name.empty()) return {};
  IVfsEntry* parent = FTree->GetEntry(TDirTree::Parent(node), side);
  if (!parent) return {};
  return DvAddRelativePathToSpec(parent->Spec(), name);
}

std::string TDirSession::GetMergeSpec(PVtNode Node) const
{
  const TDirSide merge = MergeToDirSide[MergeSide()];
  if (!FTree->Supports(merge)) return {};
  if (IVfsEntry* entry = FTree->GetEntry(Node, merge)) return entry->Spec();
  // The climb below relies on this: the root has an entry on the merge side, so the loop ends
  // there at the latest and the final GetEntry is not null.
  if (!FTree->GetEntry(FTree->Root(), merge)) return {};
  // The first input that has the row, in the order left, right, center, supplies all the names;
  // the others are not tried if its path has a gap.
  for (TDirSide input : {dsLeft, dsRight, dsCenter}) {
    if (!FTree->Supports(input) || !FTree->GetEntry(Node, input)) continue;
    std::string path = FTree->GetEntry(Node, input)->Name();
    PVtNode ancestor = TDirTree::Parent(Node);
    // Climbs to the nearest folder that exists on the merge side, collecting names. For
    // "x/y/a.txt" with only the root "/out" there, path grows from "a.txt" to "y/a.txt" to
    // "x/y/a.txt", giving "/out/x/y/a.txt".
    while (ancestor != FTree->Root() && !FTree->GetEntry(ancestor, merge)) {
      IVfsEntry* entry = FTree->GetEntry(ancestor, input);
      if (!entry) return {};
      path = entry->Name() + "/" + path;
      ancestor = TDirTree::Parent(ancestor);
    }
    return DvAddRelativePathToSpec(FTree->GetEntry(ancestor, merge)->Spec(), path);
  }
  return {};
}

std::vector<TFileInEntryArray> TDirSession::GetSelectedEntryArrays() const
{
  std::vector<TFileInEntryArray> result;
  for (PVtNode node = FTree->NextVisible(true, nullptr); node; node = FTree->NextVisible(true, node)) {
    // Folders are skipped even when selected, and a leaf counts as soon as any selection is set on
    // it. The array then takes all its input sides, not only the selected ones; output is left
    // out.
    if (!TDirTree::IsLeaf(node) || TDirTree::Selected(node).Empty()) continue;
    TFileInEntryArray entries;
    for (TDirSide side : {dsLeft, dsRight, dsCenter})
      if (FTree->Supports(side)) entries[side] = FTree->GetEntry(node, side);
    result.push_back(std::move(entries));
  }
  return result;
}

// ---------------------------------------------------------------------------
// Job contexts

std::unique_ptr<TJobContext> TDirSession::CreateOpContext(TComponent* Owner)
{
  return FTree->Work().CreateInteractiveContext(Owner);
}

bool TDirSession::GetHasOpContexts() const { return FTree->Work().GetHasOpContexts(); }

// The session holds no copy of this context: getter and setter both go to the tree's work, which
// is the one place that knows it.
TJobContext* TDirSession::GetStaticContext() const { return FTree->Work().JobState().StaticContext; }

void TDirSession::SetStaticContext(TJobContext* Context) { FTree->Work().SetStaticContext(Context); }
