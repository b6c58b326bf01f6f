/*
 * Keeps file-session settings inside a folder session and answers questions about that session's
 * sides. Two sorted lists hold the settings, one keyed by class and file specs, the other by class
 * alone; GetChildSettings tries the first and falls back on the second. Property changes pass
 * through PropChangingEx, which keeps the output folder in step with the merge side and reports an
 * exit code when the folders change. The rest is a history of folder sets, mask tests against file
 * formats, and the filling of session launch data.
 */
#include "DvDirSession.h"

#include "DvAppHooks.h"
#include "DvFileFormatManager.h"
#include "DvSpecStrings.h"
#include "VfsEntryImpl.h"
#include "VfsResource.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFileFilters.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// Class names are identifiers: ASCII letters compared without case.
int DirCompareClassNames(std::string_view A, std::string_view B)
{
  // Compares the common length first; if that is equal, the shorter name sorts first. "TText"
  // against "TTextEdit" matches for five letters, then 5 < 9 gives -1.
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char a = VtAsciiLower(A[i]), b = VtAsciiLower(B[i]);
    // The casts keep the order independent of whether plain char is signed on the platform.
    if (a != b) return static_cast<unsigned char>(a) < static_cast<unsigned char>(b) ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// Answers false for null, for a class without a factory and for one outside the TFileSession
// family. Passing this test is what makes the cast in DirNewFileSession valid.
bool DirIsFileSessionClass(TSessionClass Class)
{
  return Class && Class->Factory && Class->InheritsFrom(&TFileSession::ClassRec);
}

// A new settings holder of a file-session class.
std::unique_ptr<TFileSession> DirNewFileSession(TFileSessionClass Class)
{
  if (!DirIsFileSessionClass(Class))
    throw EVtException(Format("Not a file comparison class: %s", {std::string(Class ? Class->ClassName : "nil")}));
  // Ownership moves from the base-type pointer to a derived-type one; nothing runs between release
  // and the new owner that could lose the object.
  return std::unique_ptr<TFileSession>(static_cast<TFileSession*>(Class->CreateSession().release()));
}

}  // namespace

// The entry lock keeps the store alive while its features are read.
bool DvEntryReadOnly(IVfsEntry* Entry)
{
  if (!Entry) return false;
  const TVfsEntryLockGuard lock;
  TVfsResource* resource = Entry->Resource();
  // An entry without a resource counts as not read-only, as does a null entry.
  return resource && resource->Features().Contains(vrfReadOnly);
}

// ---------------------------------------------------------------------------
// TDirChildSessionList

constinit const TVtPersistentClassRec TDirChildSessionList::ClassRec = VtClassRec<TDirChildSessionList>("TDirChildSessionList");
constinit const TVtPersistentClassRec TDirChildSessionDefaultList::ClassRec =
    VtClassRec<TDirChildSessionDefaultList>("TDirChildSessionDefaultList");

// Empties the list while this class is still whole; once the base destructor runs, its overrides
// are out of reach.
TDirChildSessionList::~TDirChildSessionList() { ClearEx(); }

// Defines the sort order that Find relies on: class name first, then specs from left to output. A
// defaults list stops after the class, so it holds one item per class. Class must not be null.
// Changing the specs of a stored item without moving it would break the binary search.
int TDirChildSessionList::CompareItem(const TFileSession& Item, TFileSessionClass Class, const TFileStringArray& Specs) const
{
  int c = DirCompareClassNames(Item.ClassName(), Class->ClassName);
  if (c != 0 || IsDefaults()) return c;
  for (int side = fsLeft; side <= fsOutput; ++side) {
    // A side the item lacks takes no part in the key, so whatever Specs holds there is ignored.
    if (!Item.Supports(static_cast<TFileSide>(side))) continue;
    c = Item.GetSpecs(static_cast<TFileSide>(side)).compare(Specs[side]);
    if (c != 0) return c < 0 ? -1 : 1;
  }
  return 0;
}

// Binary search for the first item not below the key. Index is set on failure too, as the place
// where the key belongs: with items of classes A and C, looking for B returns false and Index 1.
// The 0 handed to lower_bound is a dummy, the key being captured by the lambda.
bool TDirChildSessionList::Find(TFileSessionClass Class, const TFileStringArray& Specs, int& Index) const
{
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), 0, [&](const std::unique_ptr<TFileSession>& Item, int) {
    return CompareItem(*Item, Class, Specs) < 0;
  });
  Index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && CompareItem(**it, Class, Specs) == 0;
}

// Index must be the insertion point Find gave for the same key, or the order breaks. Creating and
// loading come before Changing(true), so an exception there leaves the list as it was and no
// change notice open.
TFileSession* TDirChildSessionList::InsertEx(int Index, TFileSessionClass Class, const TFileStringArray& Specs,
                                             const TFileSession* Source, bool UseProgramDefaults)
{
  std::unique_ptr<TFileSession> item = DirNewFileSession(Class);
  // The item is made ready before it joins the list, so loading it sends
  // no notices of its own.
  if (IsDefaults()) item->SetDefaultsMode(true);
  // Source is copied only into a pair's item and only when program defaults are not asked for;
  // other cases load defaults.
  if (UseProgramDefaults || !Source || IsDefaults()) item->LoadDefaults(UseProgramDefaults);
  else item->Assign(*Source);
  // Comes after Assign so that the key's specs replace those copied from Source.
  if (!IsDefaults()) item->SetSpecArray(Specs);
  Changing(true);
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
  TFileSession* result = FItems.insert(FItems.begin() + Index, std::move(item))->get();
  // The owner is set only now that the item is in the list, which keeps the preceding load silent.
  result->SetOwner(this);
  Changing(false);
  return result;
}

// Returns the index of the existing item when the key is already present; UseProgramDefaults then
// has no effect.
int TDirChildSessionList::Add(TFileSessionClass Class, const TFileStringArray& Specs, bool UseProgramDefaults)
{
  int index;
  if (!Find(Class, Specs, index)) InsertEx(index, Class, Specs, nullptr, UseProgramDefaults);
  return index;
}

// Source matters only when a new item is made; an existing one is returned unchanged. Without
// Create, a missing key gives null.
TFileSession* TDirChildSessionList::Get(TFileSessionClass Class, const TFileStringArray& Specs, const TFileSession* Source,
                                        bool Create)
{
  int index;
  if (Find(Class, Specs, index)) return Items(index);
  return Create ? InsertEx(index, Class, Specs, Source, false) : nullptr;
}

void TDirChildSessionList::Delete(TFileSessionClass Class, const TFileStringArray& Specs)
{
  int index;
  if (!Find(Class, Specs, index)) return;
  Changing(true);
  // The item is taken out of the vector before it is destroyed, so code run by its destructor
  // finds a list without it. Destruction still happens between the two Changing calls.
  std::unique_ptr<TFileSession> item = std::move(FItems[static_cast<std::size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  item.reset();
  Changing(false);
}

void TDirChildSessionList::ClearEx()
{
  while (!FItems.empty()) FItems.pop_back();
}

void TDirChildSessionList::AssignEx(const TVtPersistentList& Source)
{
  // The cast is unchecked: Source must be a TDirChildSessionList or a descendant.
  const auto& source = static_cast<const TDirChildSessionList&>(Source);
  ClearEx();
  FItems.reserve(source.FItems.size());
  for (const auto& from : source.FItems) {
    std::unique_ptr<TFileSession> item = DirNewFileSession(from->SessionClass());
    // As in InsertEx, the defaults mode is set before the contents arrive.
    item->SetDefaultsMode(from->DefaultsMode());
    item->Assign(*from);
    // The output spec is stored only with its merge side; the order needs it.
    if (!item->DefaultsMode()) item->SetSpecArray(from->GetSpecArray());
    item->SetOwner(this);
    // Appending keeps the source's order, which is already sorted, so no search is needed for each
    // item.
    FItems.push_back(std::move(item));
  }
}

void TDirChildSessionList::PropsReadEx(TVtSettingsFiler& Filer)
{
  TSessionClassList& classes = GetSessionClasses();
  for (bool found = Filer.First(); found; found = Filer.Next()) {
    int classIndex;
    // Entries whose class is not registered, or is not a file session class, are skipped and the
    // rest still load.
    if (!classes.Find(Filer.GetCurId(), classIndex)) continue;
    const TSessionClass cls = classes.Items(classIndex);
    if (!DirIsFileSessionClass(cls)) continue;
    Filer.Down();
    // Declared right after Down, so the filer climbs back at the end of each round, even if
    // reading the item throws.
    const auto up = VtOnScopeExit([&] { Filer.Up(); });
    const TFileStringArray specs = IsDefaults() ? TFileStringArray() : TFileSession::ReadSpecs(Filer);
    // The specs are read ahead of the other properties because they fix the item's sorted place. A
    // repeated key reads into the item already there, as Add returns its index.
    Items(Add(cls, specs, false))->PropsRead(Filer);
  }
}

void TDirChildSessionList::PropsWriteEx(TVtSettingsFiler& Filer) const
{
  for (const auto& item : FItems) {
    // The class name is the entry's identifier, the one PropsReadEx looks up. Several pairs of one
    // class share it and differ by the specs within.
    Filer.WriteAdd(std::string(item->ClassName()));
    Filer.WriteEx({}, {}, false, false);
    Filer.WriteObj({}, *item);
    // An item at its defaults still marks its class (or pair) as present.
    Filer.WriteForce();
  }
}

void TDirChildSessionList::PropsDummy()
{
  TVtPersistentList::PropsDummy();
  TFileStringArray specs;
  // Gives the sample items a key with non-empty specs; in a defaults list the class alone is
  // enough.
  if (!IsDefaults()) specs.fill("Dummy");
  for (TSessionClass cls : {TextCompareSessionClass, HexCompareSessionClass})
    if (DirIsFileSessionClass(cls)) Add(cls, specs, true);
}

TFileSession* TDirChildSessionDefaultList::Get(TFileSessionClass Class, bool Create)
{
  // Empty specs will do, because a defaults list compares classes only.
  return TDirChildSessionList::Get(Class, {}, nullptr, Create);
}

// ---------------------------------------------------------------------------
// TDirBaseSession

constinit const TSessionClassRec TDirBaseSession::ClassRec{
    VtClassRecInit<TDirBaseSession>("TDirBaseSession", [] {
      return VtProps(VtProp<&TDirBaseSession::FDefaults>("Defaults").StoredIf<&TDirBaseSession::IsChildStored>(),
                     VtProp<&TDirBaseSession::FItems>("Items").StoredIf<&TDirBaseSession::IsChildStored>());
    }),
    TSessionClassInfo().SetDirSides({dsLeft, dsRight})};

TDirBaseSession::TDirBaseSession(const TSessionClassRec& Class, TVtPersistent* AOwner)
    : TVtPersistentOf(Class, AOwner),
      FDefaults(std::make_unique<TDirChildSessionDefaultList>(this)),
      FItems(std::make_unique<TDirChildSessionList>(this))
{}

TDirBaseSession::~TDirBaseSession()
{
  // Whoever waits for this session's result gets 0 if nothing was reported earlier.
  DvSetExitCode(ExitCodeReceiver(), 0);
  FDefaults.reset();
  FItems.reset();
  while (!FChildren.empty()) {
    TFileSession* child = FChildren.back();
    // The child leaves the list before it is told, so a ChildRemove call made in response finds
    // nothing to erase, and the loop reads the list afresh each time.
    FChildren.pop_back();
    child->DirDestroying();
  }
}

// Children are kept as plain pointers and are not owned. One that dies first must call
// ChildRemove, or the destructor would call into a dead object.
void TDirBaseSession::ChildAdd(TFileSession* Child)
{
  if (FChildren.size() == FChildren.capacity())
    FChildren.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FChildren.size()), 10)));
  FChildren.push_back(Child);
}

void TDirBaseSession::ChildRemove(TFileSession* Child)
{
  const auto it = std::find(FChildren.begin(), FChildren.end(), Child);
  if (it != FChildren.end()) FChildren.erase(it);
}

bool TDirBaseSession::GetFileFormatEnabled(int Index) const { return FileFormatManager().GetEnabled(Index); }

std::unique_ptr<TJobContext> TDirBaseSession::CreateOpContext(TComponent* /*Owner*/) { return nullptr; }

std::string TDirBaseSession::GetAutoShortNameEx() const
{
  // A merge is named after one side alone, the first with a name in the order output, center,
  // left, right.
  if (Verb() == verbMerge) {
    for (TDirSide side : {dsOutput, dsCenter, dsLeft, dsRight}) {
      std::string s = GetShortSpecs(side);
      if (!s.empty()) return s;
    }
    return {};
  }
  std::string left = GetShortSpecs(dsLeft);
  std::string right = GetShortSpecs(dsRight);
  if (left.empty()) return right;
  // Equal names are shown once: "src" and "src" give "src", while "old" and "new" give "old <-->
  // new".
  if (right.empty() || right == left) return left;
  return left + " <--> " + right;
}

// Only supported sides count, so a session can be empty even if a side it does not use holds a
// spec.
bool TDirBaseSession::GetIsEmpty() const
{
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side)) && !GetSpecs(static_cast<TDirSide>(side)).empty()) return false;
  return true;
}

bool TDirBaseSession::GetIsTemp() const
{
  // Normalised once, ahead of the loop, to compare with each side. One supported side in the
  // temporary folder is enough for a true answer.
  const std::string temp = VtNormalizeFilename(VtGetTempPath(), false);
  for (int side = dsLeft; side <= dsOutput; ++side) {
    if (!Supports(static_cast<TDirSide>(side))) continue;
    const TDvEntryRef entry = GetEntry(static_cast<TDirSide>(side));
    const std::string spec = GetSpecs(static_cast<TDirSide>(side));
    // An empty side lies nowhere (normalised, it would name the current folder).
    if (!entry && spec.empty()) continue;
    if (GetIsTempEx(temp, entry.get(), spec)) return true;
  }
  return false;
}

void TDirBaseSession::OutputFollowMergeSide()
{
  // With the output as merge side, the output folder has a spec of its own that must not be
  // overwritten.
  if (MergeSide() == msOutput) return;
  SetSpecs(dsOutput, GetSpecs(MergeToDirSide[MergeSide()]));
}

// Runs before a change (AChanging true) and after it (false). Copying to the output and marking
// the caption wait for the second call, when the new value can be read.
void TDirBaseSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // An empty path or a negative index names no single property, so there is nothing to react to.
  if (Path.empty() || Path[0] < 0) return;
  const std::int32_t index = Path[0];
  if (index == ipMergeSide) {
    if (!AChanging) OutputFollowMergeSide();
  } else if (index >= ipSpecs && index < ipSpecs + 4) {
    if (!AChanging && GetUnnamed()) SetCaptionPending(true);
    // Other folders than those a launcher asked for: nobody waits for them.
    DvSetExitCode(ExitCodeReceiver(), 0);
    const int side = index - ipSpecs;
    // Copying sets the output's specs, which brings control back here; leaving dsOutput out ends
    // that chain. With the left folder as merge side, a new left spec is copied and a new right
    // spec is not.
    if (!AChanging && side != dsOutput && side == MergeToDirSide[MergeSide()]) OutputFollowMergeSide();
  } else if (index >= ipTitles && index < ipVcsSpecs + 4) {
    if (!AChanging && GetUnnamed()) SetCaptionPending(true);
    DvSetExitCode(ExitCodeReceiver(), 0);
  }
}

// Finds the two lists by address; other children are left to the inherited lookup.
std::int32_t TDirBaseSession::PropIndexOf(const void* Child) const
{
  if (Child == FDefaults.get()) return ipDefaults;
  if (Child == FItems.get()) return ipItems;
  return TInherited::PropIndexOf(Child);
}

bool TDirBaseSession::PropModified(std::int32_t Index) const
{
  // Titles and version control specs only affect how a session is shown, so changing them does not
  // mark it as modified.
  if (Index >= ipTitles && Index < ipVcsSpecs + 4) return false;
  return TInherited::PropModified(Index);
}

// Both lookups pass false for Create, so asking never adds an item. The result is null when
// neither the pair nor its class has settings.
TFileSession* TDirBaseSession::GetChildSettings(TFileSessionClass Class, const TFileStringArray& Specs) const
{
  if (TFileSession* item = FItems->Get(Class, Specs, nullptr, false)) return item;
  return FDefaults->Get(Class, false);
}

// The first non-empty source wins: an explicit title, then the version control spec, then the
// folder itself.
std::string TDirBaseSession::GetShortSpecs(TDirSide Side) const
{
  std::string result = GetTitles(Side);
  if (!result.empty()) return result;
  result = ExtractShortSpec(GetVcsSpecs(Side));
  if (!result.empty()) return result;
  return ExtractShortSpec(GetSpecs(Side));
}

bool TDirBaseSession::GetAnyNoEdit(TDirSide Side) const
{
  if (!Supports(Side)) return false;
  if (GetNoEdit(Side)) return true;
  const TDvEntryRef entry = GetEntry(Side);
  // A side without an entry cannot be edited either, so it answers true, as a read-only one does.
  return !entry || DvEntryReadOnly(entry.get());
}

// ---------------------------------------------------------------------------
// TDirSpecsStack

void TDirSpecsStack::SetItemIndex(int Value)
{
  // Selecting the current index again sends no notice.
  if (FItemIndex == Value) return;
  FItemIndex = Value;
  Change();
}

TDirStringArray TDirSpecsStack::Items(int Index) const
{
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)];
}

// Drops what lies beyond the current position, as a browser's history does. With A, B, C and index
// 0, accepting D sets the index to 1, cuts the list to A and appends D. Reset leaves D alone at
// index 0.
void TDirSpecsStack::Accept(const TDirStringArray& Specs, bool Reset)
{
  const TDirStringArray copy = Specs;  // Specs may be one of the items
  FItemIndex = Reset ? 0 : FItemIndex + 1;
  FItems.resize(static_cast<std::size_t>(FItemIndex));
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
  FItems.push_back(copy);
  Change();
}

void TDirSpecsStack::Change()
{
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// Unit procedures

namespace {

// Format Index's masks when the format is enabled (asked of DirSession when
// one is given, else of the store); false when it is not.
bool DirSessionEnabledMask(int Index, const TDirBaseSession* DirSession, std::string& Mask)
{
  // The folder session answers without the store's lock held: its own
  // answer may take locks of its own.
  if (DirSession && !DirSession->GetFileFormatEnabled(Index)) return false;
  TFileFormatManager& formats = FileFormatManager();
  // One view of the store: the flag and the mask of the same format.
  const std::scoped_lock lock(formats);
  if (!DirSession) return formats.GetEnabledMask(Index, Mask);
  // The session's answer replaces the store's flag: a format it enables gives its mask even if the
  // store has it disabled.
  Mask = formats.GetMask(Index);
  return true;
}

}  // namespace

bool DvMatchesMaskSet(int Index, const std::string& Spec, const TDirBaseSession* DirSession)
{
  std::string mask;
  // The mask is read only after the format proves enabled; otherwise it is still empty and the
  // match is skipped.
  return DirSessionEnabledMask(Index, DirSession, mask) && VtMatchesPathMaskSet(DvExtractVcsBasePath(Spec), mask);
}

bool DvMatchesMaskSetAny(int Index, std::span<const std::string> Specs, const TDirBaseSession* DirSession)
{
  // True for an empty span as well, so with nothing to match the store is not locked at all.
  if (std::all_of(Specs.begin(), Specs.end(), [](const std::string& Spec) { return Spec.empty(); })) return false;
  std::string mask;
  if (!DirSessionEnabledMask(Index, DirSession, mask)) return false;
  return std::any_of(Specs.begin(), Specs.end(), [&mask](const std::string& Spec) {
    // Empty sides are passed over, so a broad mask cannot match on a missing file.
    return !Spec.empty() && VtMatchesPathMaskSet(DvExtractVcsBasePath(Spec), mask);
  });
}

void DirDataNew(TDirSessionData& Data)
{
  // An entry overrides the spec given for its side. This has to precede the choice of class, which
  // looks at the specs.
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Data.Entries[side]) Data.Specs[side] = EntryToSpec(Data.Entries[side].get());
  // A class already chosen is kept. Otherwise a center or output spec selects merging, if a merge
  // class is set: left and right alone give a compare, left, right and output a merge.
  if (!Data.SessionClass)
    Data.SessionClass = DirMergeSessionClass && (!Data.Specs[dsCenter].empty() || !Data.Specs[dsOutput].empty())
                            ? DirMergeSessionClass
                            : DirCompareSessionClass;
}

TDirSessionData StringsToDirData(const TStringList& Specs)
{
  TDirSessionData data;
  // Strings past the fourth are ignored, and missing ones leave their sides empty.
  const int count = std::min(Specs.Count(), 4);
  for (int i = 0; i < count; ++i) data.Specs[static_cast<std::size_t>(i)] = Specs.Strings(i);
  return data;
}

// Succeeds only for a set of exactly one side. On failure Side keeps its old value, so the result
// must be checked before Side is used.
bool DirSetToSide(TDirSides Sides, TDirSide& Side)
{
  if (Sides.Count() != 1) return false;
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Sides.Contains(static_cast<TDirSide>(side))) {
      Side = static_cast<TDirSide>(side);
      return true;
    }
  return false;
}
