/*
 * Feeds a folder alignment with the entries of each side and supplies the tests that decide which
 * of them may pair. One enumerator passes on file system listings, one walks lists its caller has
 * edited, and the snapshot drains another enumerator up front, keeping entries and names for
 * repeated comparison. Sides advance independently of each other until Reset takes them all back
 * to the start.
 */
#include "DirAlign.h"

#include "VfsEntryImpl.h"
#include "VtStrProcs.h"

#include <string_view>

// ---------------------------------------------------------------------------
// Enumerators

bool TDirSimpleAlignEnumerator::Next(TDirSide Side, IVfsEntryRef& Entry)
{
  Entry = nullptr;
  if (!Enums[Side]) return false;
  return Enums[Side]->Next(Entry);
}

void TDirSimpleAlignEnumerator::Reset()
{
  for (IVfsEnumEntriesRef& e : Enums)
    if (e) e->Reset();
}

bool TDirMutableAlignEnumerator::Next(TDirSide Side, IVfsEntryRef& Entry)
{
  TVfsEntryList& list = Entries[Side];
  if (Positions[Side] >= list.Count()) {
    Entry = nullptr;
    return false;
  }
  Entry = list.Items(Positions[Side]++);
  return true;
}

TDirSnapshotAlignEnumerator::TDirSnapshotAlignEnumerator(TDirAlignEnumerator& Source)
{
  Source.Reset();
  // Held until the constructor ends, so the Source.Next calls run under it as well.
  TVfsEntryLockGuard lock;
  for (TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    for (IVfsEntryRef entry; Source.Next(side, entry);) {
      // The name has to be stored before the move below, which leaves entry empty. An entry that
      // is yielded twice keeps its first name.
      FNames.try_emplace(entry.get(), VfsSortNameOf(entry.get()));
      FEntries[side].push_back(std::move(entry));
    }
}

bool TDirSnapshotAlignEnumerator::Next(TDirSide Side, IVfsEntryRef& Entry)
{
  const std::vector<IVfsEntryRef>& entries = FEntries[Side];
  if (FPositions[Side] >= entries.size()) {
    Entry = nullptr;
    return false;
  }
  Entry = entries[FPositions[Side]++];
  return true;
}

// The map's raw pointers stay valid because FEntries holds a reference to each entry.
const TVfsSortName* TDirSnapshotAlignEnumerator::SortNameOf(IVfsEntry* Entry) const
{
  const auto it = FNames.find(Entry);
  return it == FNames.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------------------
// Name helpers

int CompareCardinal(std::uint32_t A, std::uint32_t B)
{
  // Subtracting would fail here: unsigned 1 - 2 wraps to 4294967295.
  return A < B ? -1 : (A > B ? 1 : 0);
}

std::string GetIgnoreExtName(IVfsEntry* Entry, bool CaseSensitive)
{
  std::string name = Entry->Name();
  if (!Entry->IsDir()) {
    // A dot that opens the name marks a hidden file, not an extension.
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" is paired as "a.tar".
    if (dot != std::string::npos && dot > 0) name = VtChangeFileExt(name, "");
  }
  return CaseSensitive ? name : VfsUpperCase(name);
}

bool FindIgnoreExtMatch(std::intptr_t /*Data*/, IVfsEntry* Entry, TVfsEntryList& List, int& Index)
{
  const bool caseSensitive = List.CaseSensitive();
  const std::string name = GetIgnoreExtName(Entry, caseSensitive);
  for (int i = 0; i < List.Count(); ++i)
    if (GetIgnoreExtName(List.Items(i), caseSensitive) == name) {
      Index = i;
      return true;
    }
  Index = -1;
  return false;
}

bool FindNormalizedMatch(std::intptr_t /*Data*/, IVfsEntry* Entry, TVfsEntryList& List, int& Index)
{
  Index = -1;
  if (!Entry->NameIsNormalized()) return false;
  return List.Find(Entry->Name(), Index, true);
}

bool IsEqualOrAncestor(IVfsEntry* A, IVfsEntry* B)
{
  for (IVfsEntryRef p = B; p; p = p->Parent())
    if (p.get() == A) return true;
  return false;
}

bool DirCanAlignEntries(IVfsEntry* Entry1, IVfsEntry* Entry2, TDirArchiveHandling Handling)
{
  if ((Entry1->EntryType() == etLink) != (Entry2->EntryType() == etLink)) return false;
  const bool container1 = Entry1->IsContainer(), container2 = Entry2->IsContainer();
  if (!container1 && !container2) return true;
  // Two containers of different EntryType may pair here, but not under ahFileAlways, where the
  // types must be equal.
  if (Handling != ahFileAlways) return container1 == container2;
  return Entry1->EntryType() == Entry2->EntryType();
}
