/*
 * Puts entries and their names in order and answers small questions about them. Names are compared
 * by their upper-cased, normalized text first and by finer differences after that; the binary
 * search in Find relies on the order Sort makes. The list remembers the last entry it found with
 * its index, and changes to the items have to keep that pair right. Entry names are read for
 * comparison under the entry lock, the executable masks under a lock of their own.
 */
#include "VfsMain.h"

#include "VfsEntryImpl.h"
#include "VfsResource.h"
#include "VtDateTime.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "VtThreads.h"
#include "VtUtf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <mutex>

EUnsupportedResourceOp::EUnsupportedResourceOp() : EResourceError(VtLoadResString(SUnsupportedResourceOp)) {}

// ---------------------------------------------------------------------------
// Names

namespace {

// The upper-case bytes of the next unit of S at P (a code point, or a byte
// outside any UTF-8 sequence, which stays as it is), advancing P. Out has room
// for four bytes; answers how many it holds.
int VfsNextUpperUnit(const char*& P, const char* End, char* Out)
{
  const auto lead = static_cast<unsigned char>(*P);
  if (lead < 0x80) {
    Out[0] = VtAsciiUpper(static_cast<char>(lead));
    ++P;
    return 1;
  }
  const char* start = P;
  const char32_t c = VtUtf8Next(P, End);
  if (c == VtUtf8Bad) {
    Out[0] = *start;
    return 1;
  }
  // u_toupper maps one code point to one, so ß stays ß and four bytes suffice. The length may
  // still change: U+0250 takes two bytes, its capital U+2C6F three.
  return static_cast<int>(VtUtf8Put(Out, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)))) - Out);
}

// The sign of comparing VfsUpperCase(A) with UpperB byte by byte, without
// making the upper-case text.
int VfsCompareUpper(std::string_view A, std::string_view UpperB)
{
  const char* p = A.data();
  const char* const end = p + A.size();
  std::size_t j = 0;
  char unit[4];
  while (p < end) {
    const int n = VfsNextUpperUnit(p, end, unit);
    for (int k = 0; k < n; ++k, ++j) {
      if (j >= UpperB.size()) return 1;
      const auto x = static_cast<unsigned char>(unit[k]), y = static_cast<unsigned char>(UpperB[j]);
      if (x != y) return x < y ? -1 : 1;
    }
  }
  return j < UpperB.size() ? -1 : 0;
}

// The sign of comparing VfsUpperCase(A) with VfsUpperCase(B) byte by byte,
// without making either text.
int VfsCompareBothUpper(std::string_view A, std::string_view B)
{
  const char* p = A.data();
  const char* const pEnd = p + A.size();
  const char* q = B.data();
  const char* const qEnd = q + B.size();
  char unitA[4], unitB[4];
  int countA = 0, countB = 0, atA = 0, atB = 0;
  for (;;) {
    // Each side is refilled by itself, because matching places in the two texts may hold units of
    // different lengths. A count of 0 after this means that side has ended, and the text that ends
    // first sorts first.
    if (atA == countA) {
      countA = p < pEnd ? VfsNextUpperUnit(p, pEnd, unitA) : 0;
      atA = 0;
    }
    if (atB == countB) {
      countB = q < qEnd ? VfsNextUpperUnit(q, qEnd, unitB) : 0;
      atB = 0;
    }
    if (countA == 0 || countB == 0) return countA == countB ? 0 : (countA == 0 ? -1 : 1);
    const auto x = static_cast<unsigned char>(unitA[atA++]), y = static_cast<unsigned char>(unitB[atB++]);
    if (x != y) return x < y ? -1 : 1;
  }
}

int VfsCompareBytes(std::string_view A, std::string_view B)
{
  const int c = A.compare(B);
  return (c > 0) - (c < 0);
}

}  // namespace

std::string VfsUpperCase(std::string_view S)
{
  std::string result;
  result.reserve(S.size());
  const char* p = S.data();
  const char* const end = p + S.size();
  char unit[4];
  while (p < end) result.append(unit, static_cast<std::size_t>(VfsNextUpperUnit(p, end, unit)));
  return result;
}

std::string VfsNormalizeName(std::string_view S)
{
  // ASCII text is its own composed form, and text that is not valid UTF-8 comes back byte for
  // byte. Otherwise e followed by U+0301 becomes the single U+00E9.
  if (VtIsASCII(S) || !VtUtf8Valid(S)) return std::string(S);
  return VtNormalizeString(std::string(S), NFC);
}

// ---------------------------------------------------------------------------
// Versions

int CompareVersion(TVfsVersion A, TVfsVersion B)
{
  // The first part of a version sits in the lowest 16 bits, so the numbers cannot be compared
  // directly: 1.2 is 0x20001 and 2.1 is 0x10002, yet 1 against 2 in the first round answers -1.
  for (int shift = 0; shift < 64; shift += 16) {
    const auto a = static_cast<std::uint16_t>(A >> shift), b = static_cast<std::uint16_t>(B >> shift);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

std::string VersionToStr(TVfsVersion V)
{
  if (V == NIL_VERSION) return {};
  return std::to_string(V & 0xFFFF) + '.' + std::to_string(V >> 16 & 0xFFFF) + '.' +
         std::to_string(V >> 32 & 0xFFFF) + '.' + std::to_string(V >> 48 & 0xFFFF);
}

TVfsVersion StrToVersion(std::string_view S)
{
  if (S.empty()) return NIL_VERSION;
  TVfsVersion result = 0;
  // Reads up to four parts into rising 16-bit fields: "1.2" gives 1 | 2 << 16 = 0x20001, and parts
  // left out stay 0. Text after the fourth part's dot is not looked at.
  for (int shift = 0; shift < 64 && !S.empty(); shift += 16) {
    const std::size_t dot = S.find('.');
    const std::string_view part = S.substr(0, dot);
    S = dot == std::string_view::npos ? std::string_view() : S.substr(dot + 1);
    std::int32_t value;
    if (!TryStrToInt(part, value)) throw EConvertError("'" + std::string(part) + "' is not a valid integer value");
    result |= TVfsVersion(static_cast<std::uint16_t>(value)) << shift;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The sorted entry list

void TVfsEntryList::Clear()
{
  DropCache();
  FItems.clear();
}

void TVfsEntryList::Assign(const TVfsEntryList& AOther)
{
  if (&AOther == this) return;
  Clear();
  FItems = AOther.FItems;
}

// Appends without regard to the order, even when FSorted is set; a sorted place comes from Find
// and goes to Insert. Existing indexes do not move, so the cache stays right.
int TVfsEntryList::Add(IVfsEntry* AEntry)
{
  FItems.emplace_back(AEntry);
  return Count() - 1;
}

void TVfsEntryList::Insert(int AIndex, IVfsEntry* AEntry)
{
  if (AIndex < 0 || AIndex > Count()) throw EListError(Format("List index (%d) out of bounds", {AIndex}));
  FItems.emplace(FItems.begin() + AIndex, AEntry);
  // The cached entry moves up with the rest: cached at 3, an insert at 3 puts it at 4.
  if (FCacheEntry && FCacheIndex >= AIndex) ++FCacheIndex;
}

void TVfsEntryList::Delete(int AIndex)
{
  Items(AIndex);  // checks the index
  if (FCacheEntry) {
    if (FCacheIndex == AIndex) DropCache();
    else if (FCacheIndex > AIndex) --FCacheIndex;
  }
  FItems.erase(FItems.begin() + AIndex);
}

int TVfsEntryList::Remove(IVfsEntry* AEntry)
{
  const int index = IndexOf(AEntry);
  if (index >= 0) Delete(index);
  return index;
}

IVfsEntry* TVfsEntryList::Items(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) throw EListError(Format("List index (%d) out of bounds", {AIndex}));
  return FItems[static_cast<std::size_t>(AIndex)].get();
}

void TVfsEntryList::SetItems(int AIndex, IVfsEntry* AEntry)
{
  Items(AIndex);
  FItems[static_cast<std::size_t>(AIndex)] = AEntry;
  if (FCacheEntry && FCacheIndex == AIndex) {
    FCacheEntry = AEntry;
    if (!AEntry) DropCache();
  }
}

void TVfsEntryList::SetCapacity(int AValue)
{
  if (AValue < Count()) throw EListError(Format("List capacity (%d) out of bounds", {AValue}));
  // A value from Count up to the present capacity lands in shrink_to_fit, a request the library
  // may ignore, so the value itself is not kept as the capacity.
  if (AValue > Capacity()) FItems.reserve(static_cast<std::size_t>(AValue));
  else FItems.shrink_to_fit();
}

int TVfsEntryList::IndexOf(IVfsEntry* AEntry)
{
  if (FCacheEntry && FCacheEntry == AEntry) return FCacheIndex;
  for (int i = 0; i < Count(); ++i) {
    if (FItems[static_cast<std::size_t>(i)].get() == AEntry) {
      FCacheEntry = AEntry;
      FCacheIndex = i;
      return i;
    }
  }
  return -1;
}

// Binary search, valid only on a list in Sort's order. On false, AIndex is the place where AName
// would be inserted.
bool TVfsEntryList::Find(const std::string& AName, int& AIndex, bool AAcceptNormalized)
{
  TVfsEntryLockGuard lock;
  if (FCacheEntry && AsTVfsEntry(FCacheEntry)->NameRef() == AName) {
    AIndex = FCacheIndex;
    return true;
  }
  const std::string upperName = VfsUpperCase(AName);
  // Most names are their own composed form: one upper-casing serves both.
  const std::string normalized = VfsNormalizeName(AName);
  const std::string upperNormalized = normalized == AName ? upperName : VfsUpperCase(normalized);
  // A folder's first listing adds its children in the list's order: a name
  // that sorts after the last one goes at the end, and no other has it.
  if (const int count = Count();
      count == 0 ||
      VfsCompareUpper(AsTVfsEntry(FItems[static_cast<std::size_t>(count - 1)].get())->NormalizedNameRef(),
                      upperNormalized) < 0) {
    AIndex = count;
    return false;
  }
  int lo = 0, hi = Count() - 1, candidate = -1;
  bool found = false;
  while (hi >= lo) {
    const int mid = (lo + hi) / 2;
    TVfsEntry* item = AsTVfsEntry(FItems[static_cast<std::size_t>(mid)].get());
    int c = VfsCompareUpper(item->NormalizedNameRef(), upperNormalized);
    if (c == 0) {
      // Equal by normalized upper case, but the name itself may still differ in form or, in a
      // case-sensitive list, in letter case. It is kept as a fallback while the search goes on for
      // a closer match.
      candidate = mid;
      c = VfsCompareUpper(item->NameRef(), upperName);
      if (c == 0 && FCaseSensitive) c = VfsCompareBytes(item->NameRef(), AName);
    }
    if (c < 0) {
      lo = mid + 1;
    } else if (c > 0) {
      hi = mid - 1;
    } else {
      found = true;
      lo = mid;
      break;
    }
  }
  // With only a decomposed é in the list and a composed é asked for, the normalized texts agree
  // but the names do not: the answer is index 0 and true or, without AAcceptNormalized, index 1
  // and false.
  if (!found && candidate >= 0 && AAcceptNormalized) {
    AIndex = candidate;
    found = true;
  } else {
    AIndex = lo;
  }
  if (found) {
    FCacheEntry = FItems[static_cast<std::size_t>(AIndex)].get();
    FCacheIndex = AIndex;
  }
  return found;
}

void TVfsEntryList::Sort()
{
  const bool caseSensitive = FCaseSensitive;
  Sort([caseSensitive](IVfsEntry* A, IVfsEntry* B) {
    return SortCompareEntries(A, B, caseSensitive, nullptr) > 0;
  });
}

void TVfsEntryList::Sort(const TVfsEntrySortBiggerFunc& ABigger)
{
  // Swapping items makes the cached index stale. The entry lock is held over the whole sort, and
  // SortCompareEntries takes it again for each pair, so it has to allow nesting.
  DropCache();
  TVfsEntryLockGuard lock;
  VtQuickSort(
      0, Count() - 1,
      [&](int A, int B) {
        return ABigger(FItems[static_cast<std::size_t>(A)].get(), FItems[static_cast<std::size_t>(B)].get());
      },
      [&](int A, int B) { FItems[static_cast<std::size_t>(A)].swap(FItems[static_cast<std::size_t>(B)]); });
}

void TVfsEntryList::SetCaseSensitive(bool AValue)
{
  if (FCaseSensitive == AValue) return;
  FCaseSensitive = AValue;
  // Letter case is the last tie-break, so the order depends on the flag, and Find needs the items
  // in the order that matches it.
  if (FSorted) Sort();
}

void TVfsEntryList::SetSorted(bool AValue)
{
  if (AValue && !FSorted) Sort();
  FSorted = AValue;
}

// ---------------------------------------------------------------------------
// Comparison and helpers

namespace {

// SortCompareEntries' order over each side's name, normalized name and
// NameIsNormalized.
int VfsSortCompareNames(std::string_view AName, std::string_view ANormalized, bool ANormalizedOwn,
                        std::string_view BName, std::string_view BNormalized, bool BNormalizedOwn,
                        bool ACaseSensitive, PCompareEntriesDetails ADetails)
{
  // Upper-cased normalized names decide first, so names that differ in more than form or case do
  // not reach the later stages. ADetails gets at most one flag, that of the stage that decided.
  int c = VfsCompareBothUpper(ANormalized, BNormalized);
  if (c != 0) {
    if (ADetails) ADetails->Include(cedFilenameMismatch);
    return c;
  }
  if (ANormalizedOwn != BNormalizedOwn) {
    c = VfsCompareBothUpper(ANormalizedOwn ? AName : ANormalized, BNormalizedOwn ? BName : BNormalized);
    if (c != 0) {
      if (ADetails) ADetails->Include(cedNormalizationFormMismatch);
      return c;
    }
  }
  // "Readme" and "README" are equal up to here. When case is ignored that is the answer, 0;
  // otherwise 'e' (0x65) is above 'E' (0x45) and the answer is 1.
  if (ACaseSensitive) {
    c = VfsCompareBytes(AName, BName);
    if (c != 0 && ADetails) ADetails->Include(cedCaseMismatch);
  }
  return c;
}

}  // namespace

int SortCompareEntries(IVfsEntry* A, IVfsEntry* B, bool ACaseSensitive, PCompareEntriesDetails ADetails)
{
  if (ADetails) *ADetails = {};
  TVfsEntryLockGuard lock;
  TVfsEntry* a = AsTVfsEntry(A);
  TVfsEntry* b = AsTVfsEntry(B);
  return VfsSortCompareNames(a->NameRef(), a->NormalizedNameRef(), a->NameIsNormalized(), b->NameRef(),
                             b->NormalizedNameRef(), b->NameIsNormalized(), ACaseSensitive, ADetails);
}

// Takes copies under the entry lock, so SortCompareNames can later work without it.
TVfsSortName VfsSortNameOf(IVfsEntry* AEntry)
{
  TVfsEntryLockGuard lock;
  TVfsEntry* entry = AsTVfsEntry(AEntry);
  TVfsSortName result;
  result.Name = entry->NameRef();
  result.IsNormalized = entry->NameIsNormalized();
  // The same address means the entry has no separate normalized text, and Normalized stays empty.
  if (const std::string& normalized = entry->NormalizedNameRef(); &normalized != &entry->NameRef())
    result.Normalized = normalized;
  return result;
}

int SortCompareNames(const TVfsSortName& A, const TVfsSortName& B, bool ACaseSensitive)
{
  return VfsSortCompareNames(A.Name, A.NormalizedRef(), A.IsNormalized, B.Name, B.NormalizedRef(), B.IsNormalized,
                             ACaseSensitive, nullptr);
}

int SortCompareEntries(IVfsEntry* A, IVfsEntry* B)
{
  // An entry without a parent counts as case-insensitive, and one such side makes the whole
  // comparison so.
  const auto parentCaseSensitive = [](IVfsEntry* E) {
    const IVfsEntryRef parent = E->Parent();
    return parent && parent->CaseSensitive();
  };
  return SortCompareEntries(A, B, parentCaseSensitive(A) && parentCaseSensitive(B), nullptr);
}

IVfsEntryRef GetRootEntry(IVfsEntry* AEntry)
{
  IVfsEntryRef entry = AEntry;
  while (entry && entry->EntryType() != etRoot) {
    IVfsEntryRef parent = entry->Parent();
    if (!parent) break;
    entry = std::move(parent);
  }
  return entry;
}

namespace {

int VfsEntryDepth(IVfsEntry* AEntry)
{
  int depth = 0;
  for (IVfsEntryRef e = AEntry->Parent(); e; e = e->Parent()) ++depth;
  return depth;
}

}  // namespace

IVfsEntryRef GetMutualParent(IVfsEntry* A, IVfsEntry* B)
{
  // The search starts at A itself but at B's parent: A = /x and B = /x/f give /x. A null A gives
  // B's parent, so a walk over several entries can begin with null.
  IVfsEntryRef b = B ? B->Parent() : nullptr;
  if (!A || !b) return b;
  IVfsEntryRef a = A;
  // Both are brought to the same depth and then climb together, so they meet at the nearest common
  // entry. Without one they become null in the same round, and null is returned.
  int depthA = VfsEntryDepth(a.get()), depthB = VfsEntryDepth(b.get());
  for (; depthA > depthB; --depthA) a = a->Parent();
  for (; depthB > depthA; --depthB) b = b->Parent();
  while (a && a != b) {
    a = a->Parent();
    b = b->Parent();
  }
  return a;
}

// Takes the next name off the front of APath, skipping leading slashes: "/usr//lib" gives "usr"
// and leaves "/lib", and the next call gives "lib" and leaves nothing. An empty result means no
// name was left.
std::string GetNextPathName(std::string& APath)
{
  std::size_t start = APath.find_first_not_of('/');
  if (start == std::string::npos) {
    APath.clear();
    return {};
  }
  const std::size_t slash = APath.find('/', start);
  std::string result = APath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  APath.erase(0, slash == std::string::npos ? APath.size() : slash + 1);
  return result;
}

TVfsEntryDynArray EntryEnumToArray(IVfsEnumEntries* AEnum, bool AContainersOnly)
{
  // Each entry's kind and name are read once; one stable sort keeps entries
  // that compare equal in the enumeration's order.
  struct TItem {
    bool IsDir;
    std::string Name;
    IVfsEntryRef Entry;
  };
  std::vector<TItem> items;
  IVfsEntryRef entry;
  while (AEnum->Next(entry)) {
    if (AContainersOnly && !entry->IsContainer()) continue;
    const bool isDir = entry->IsDir();
    // A braced list is evaluated from left to right, so the name is read before entry is moved
    // from.
    items.push_back({isDir, entry->Name(), std::move(entry)});
  }
  std::stable_sort(items.begin(), items.end(), [](const TItem& A, const TItem& B) {
    if (A.IsDir != B.IsDir) return A.IsDir;
    return VtCompareLogicalStr(A.Name, B.Name) < 0;
  });
  TVfsEntryDynArray result;
  result.reserve(items.size());
  for (TItem& item : items) result.push_back(std::move(item.Entry));
  return result;
}

std::string VcsStatusToStr(TVcsStatus AStatus)
{
  // The order matters where several flags are set: checked out wins over deleted, and without
  // vcsControlled the others are not looked at.
  if (!AStatus.Contains(vcsControlled)) return {};
  if (AStatus.Contains(vcsCheckedOut)) return VtLoadResString(SVcsCheckedOut);
  if (AStatus.Contains(vcsDeleted)) return VtLoadResString(SVcsDeleted);
  return VtLoadResString(SVcsControlled);
}

std::string VfsLastModifiedToStr(IVfsEntry* AEntry, TVtLocaleDateStyle ADateStyle)
{
  const TDateTime time = AEntry->LastModified();
  if (IsNilTime(time)) return {};
  TVtLocaleTimeStyle timeStyle = tsMediumTime;
  TVfsResource* host = AEntry->HostResource();
  // With vrfTruncTimes, zero parts are left out: 14:30:05 keeps its seconds, 14:30:00 is written
  // without them and 00:00:00 as a date alone.
  if (host && host->Features().Contains(vrfTruncTimes)) {
    int hour, minute, second, msec;
    DecodeTime(time, hour, minute, second, msec);
    if (second == 0) timeStyle = hour == 0 && minute == 0 ? tsNoTime : tsShortTime;
  }
  return VtDateToLocaleStr(time, ADateStyle, timeStyle);
}

// ---------------------------------------------------------------------------
// Executable file names

namespace {

struct TVfsExeMasks {
  // Every file a folder listing makes asks, on several threads at once.
  TVtSpinningMutex Lock;
  TVtFileMaskSet Masks{"*.386;*.dvp;*.bpl;*.dll;*.drv;*.exe;*.ocx;*.scr;*.sys;*.vxd"};
};

TVfsExeMasks& ExeFileMasks()
{
  static TVfsExeMasks masks;
  return masks;
}

}  // namespace

void ExeFileMasksAdd(std::string_view AMasks)
{
  TVfsExeMasks& exe = ExeFileMasks();
  std::lock_guard lock(exe.Lock);
  while (!AMasks.empty()) {
    const std::size_t semi = AMasks.find(';');
    const std::string_view mask = AMasks.substr(0, semi);
    AMasks = semi == std::string_view::npos ? std::string_view() : AMasks.substr(semi + 1);
    if (mask.empty()) continue;
    // Masks are compared as written. Given "*.exe;;*.com", the first is present already, the empty
    // one is skipped and only "*.com" is added.
    bool present = false;
    for (int i = 0; i < exe.Masks.GetCount() && !present; ++i) present = exe.Masks.Get(i) == mask;
    if (!present) exe.Masks.Add(mask);
  }
}

bool IsExeFileType(std::string_view AName)
{
  TVfsExeMasks& exe = ExeFileMasks();
  std::lock_guard lock(exe.Lock);
  return exe.Masks.Matches(AName);
}

namespace {
// The parent's resource answers, the entry's own only when it has no parent. The lock covers both
// the lookup and the call of Read; a null entry or a missing resource gives a default-made answer.
template <class TResult, class TRead>
TResult VfsStoreAnswer(IVfsEntry* AEntry, TRead Read)
{
  if (!AEntry) return {};
  const TVfsEntryLockGuard lock;
  const IVfsEntryRef parent = AEntry->Parent();
  TVfsResource* resource = parent ? parent->Resource() : AEntry->Resource();
  return resource ? Read(*resource) : TResult{};
}
}  // namespace

TVfsResourceFeatures VfsStoreFeatures(IVfsEntry* AEntry)
{
  return VfsStoreAnswer<TVfsResourceFeatures>(AEntry, [](TVfsResource& R) { return R.Features(); });
}

TVfsResourceOperations VfsStoreOperations(IVfsEntry* AEntry)
{
  return VfsStoreAnswer<TVfsResourceOperations>(AEntry, [](TVfsResource& R) { return R.Operations(); });
}
