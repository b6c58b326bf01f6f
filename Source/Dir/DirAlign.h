// Child alignment: the enumerators that hand a folder build the sorted
// listings of each side, and the name helpers the pairing of children uses.
// The pairing itself is the build job's (DirBuildJob.h).
//
// DirCanAlignEntries is the one kind check (the tree's CanAlignEntries passes
// its rules' handling). Alignment drops no entry: the pairing of an ambiguous
// run (exact name, then position) and the flattened passes take every side,
// and a group's merge never splits again (an entry that cannot share the row
// gets its own). A flattened pass matches over as many folder levels as it
// sorted by; the pass at level 0 pairs the rest in order. An alignment copies
// its entries' names once under one hold of the entry lock
// (TDirSnapshotAlignEnumerator, VfsSortNameOf, SortCompareNames, the order of
// SortCompareEntries) and sorts its new rows by those copies.
#pragma once

#include "DirRules.h"
#include "DvSessions.h"

#include "VfsMain.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Yields, per side, the entries to align, each side ascending by
// SortCompareEntries with the aligning job's case sensitivity.
class TDirAlignEnumerator {
public:
  virtual ~TDirAlignEnumerator() = default;
  // The next entry of Side; false with nullptr at the end.
  virtual bool Next(TDirSide Side, IVfsEntryRef& Entry) = 0;
  // Restarts every side at its first entry.
  virtual void Reset() = 0;
};

// The listings of the sides as the file system hands them out.
class TDirSimpleAlignEnumerator : public TDirAlignEnumerator {
public:
  void AddEntries(TDirSide Side, IVfsEnumEntries* Entries) { Enums[Side] = Entries; }
  bool Next(TDirSide Side, IVfsEntryRef& Entry) override;
  void Reset() override;

  std::array<IVfsEnumEntriesRef, 4> Enums;  // nullptr for a side without a listing
};

// Lists of entries the caller fills, sorts or deletes from; each side is read
// from its own position.
class TDirMutableAlignEnumerator : public TDirAlignEnumerator {
public:
  TVfsEntryList& GetEntries(TDirSide Side) { return Entries[Side]; }
  bool Next(TDirSide Side, IVfsEntryRef& Entry) override;
  void Reset() override { Positions = {}; }

  std::array<TVfsEntryList, 4> Entries;  // unsorted and not case-sensitive at creation
  std::array<std::int32_t, 4> Positions{};
};

// Another enumerator's entries with their names, read under one hold of the
// entry lock: the pairing compares names many times, and taking the lock for
// each comparison (while listings and other alignments take it too) costs
// more than the comparison.
class TDirSnapshotAlignEnumerator : public TDirAlignEnumerator {
public:
  // Reads Source from its start.
  explicit TDirSnapshotAlignEnumerator(TDirAlignEnumerator& Source);
  bool Next(TDirSide Side, IVfsEntryRef& Entry) override;
  void Reset() override { FPositions = {}; }
  // The name read for an entry this enumerator yields; nullptr for others.
  const TVfsSortName* SortNameOf(IVfsEntry* Entry) const;

private:
  std::array<std::vector<IVfsEntryRef>, 4> FEntries;
  std::array<std::size_t, 4> FPositions{};
  std::unordered_map<IVfsEntry*, TVfsSortName> FNames;
};

// -1, 0, 1 as A is smaller, equal, larger (unsigned).
int CompareCardinal(std::uint32_t A, std::uint32_t B);

// The name an entry is paired by when file extensions are ignored: a
// folder's whole name, anything else's name without its extension (a
// leading dot starts none: ".bashrc" stays ".bashrc"); upper-cased when not
// case-sensitive.
std::string GetIgnoreExtName(IVfsEntry* Entry, bool CaseSensitive);
// The first item of List (scanned from its start) with Entry's
// GetIgnoreExtName, under the list's case sensitivity; Index -1 when none.
// Data is not used.
bool FindIgnoreExtMatch(std::intptr_t Data, IVfsEntry* Entry, TVfsEntryList& List, int& Index);
// For an entry whose raw name is not in composed form: the sorted List's
// item equal to it up to normalization (and letter case). Data is not used.
bool FindNormalizedMatch(std::intptr_t Data, IVfsEntry* Entry, TVfsEntryList& List, int& Index);
// Whether A is B or one of B's folders (by identity).
bool IsEqualOrAncestor(IVfsEntry* A, IVfsEntry* B);

// Whether two entries of one name may share a row under the archive
// handling: links pair only with links, containers with containers (under
// ahFileAlways an archive is a file and pairs with files only).
bool DirCanAlignEntries(IVfsEntry* Entry1, IVfsEntry* Entry2, TDirArchiveHandling Handling);
