/*
 * Implements the string lists over one vector of items, each a string with an object pointer.
 * Edits check their indexes, then run between Changing and Changed; compound edits go through
 * Updating, so listeners hear of one change. A sorted list relies on its items standing in the
 * order that DoCompareText gives, because Find searches them by halving. TVtStringList bends that
 * comparison for a moment to look up names with the same search. TVtMRUStringList keeps its order
 * by position, inserting and moving at index 0, so it works on an unsorted list.
 */
#include "VtStringLists.h"

#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"
#include "VtLineParse.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>

// Add treats a value below 1 as 1, while MRUFixUp accepts 0 and so can empty a list.
std::atomic<int> VtMRUCapacity{9};

namespace {

// ---------------------------------------------------------------------------
// Comparison

// Bytes that start no well-formed UTF-8 sequence compare as units of their own,
// by value, after every code point.
constexpr char32_t InvalidByteBase = 0x110000;

// Decodes the UTF-8 sequence at P and advances past it; a byte that starts no
// well-formed sequence is one unit, InvalidByteBase + its value.
char32_t NextUnit(const unsigned char*& P, const unsigned char* End)
{
  // Kept for the bad case, since P has already moved on when the result is chosen. A lone byte
  // 0xFF gives 0x1100FF, above the last code point 0x10FFFF. P must be before End.
  const unsigned char lead = *P;
  const char* p = reinterpret_cast<const char*>(P);
  const char32_t c = VtUtf8Next(p, reinterpret_cast<const char*>(End));
  P = reinterpret_cast<const unsigned char*>(p);
  return c == VtUtf8Bad ? InvalidByteBase + lead : c;
}

constexpr unsigned char AsciiFold(unsigned char C)
{
  return static_cast<unsigned char>(VtAsciiLower(static_cast<char>(C)));
}

char32_t FoldedUnit(const unsigned char*& P, const unsigned char* End)
{
  const char32_t unit = NextUnit(P, End);
  if (unit < 0x80) return AsciiFold(static_cast<unsigned char>(unit));
  // These units are not code points, so they skip the Unicode folding and stay distinct from one
  // another.
  if (unit >= InvalidByteBase) return unit;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(unit), U_FOLD_CASE_DEFAULT));
}

// Compares by simple case folding, code point by code point. This is a total
// order on folded texts, so sorting and binary search agree on it.
int CompareFolded(std::string_view S1, std::string_view S2, bool Prefix)
{
  auto p1 = reinterpret_cast<const unsigned char*>(S1.data()), e1 = p1 + S1.size();
  auto p2 = reinterpret_cast<const unsigned char*>(S2.data()), e2 = p2 + S2.size();
  while (p1 < e1 && p2 < e2) {
    // One test finds both bytes to be ASCII and saves the decoding. A mixed pair takes the slower
    // way below, which folds ASCII alike, so the two ways agree: the Kelvin sign U+212A folds to
    // "k" and equals "K".
    if ((*p1 | *p2) < 0x80) {
      const unsigned char c1 = AsciiFold(*p1++), c2 = AsciiFold(*p2++);
      if (c1 != c2) return c1 < c2 ? -1 : 1;
      continue;
    }
    const char32_t u1 = FoldedUnit(p1, e1), u2 = FoldedUnit(p2, e2);
    if (u1 != u2) return u1 < u2 ? -1 : 1;
  }
  // One text has run out. A longer S1 sorts after S2 even with Prefix; a longer S2 counts as equal
  // only with Prefix. "ab" against "abc" gives 0 with Prefix and -1 without.
  if (p1 < e1) return 1;
  return p2 == e2 || Prefix ? 0 : -1;
}

int CompareBytes(std::string_view S1, std::string_view S2, bool Prefix)
{
  // Only as much of S2 as S1 is long takes part, so "a=" against "a=1" compares equal.
  if (Prefix && S2.size() > S1.size()) S2 = S2.substr(0, S1.size());
  const int c = S1.compare(S2);
  return (c > 0) - (c < 0);
}

// Runs Body between BeginUpdate and EndUpdate, ending the update also when Body throws.
template <typename F>
void Updating(TStringList& List, F&& Body)
{
  List.BeginUpdate();
  const auto endUpdate = VtOnScopeExit([&] { List.EndUpdate(); });
  Body();
}

}  // namespace

int VtCompareTextFolded(std::string_view S1, std::string_view S2)
{
  return CompareFolded(S1, S2, false);
}

// ---------------------------------------------------------------------------
// TStringList

void TStringList::CheckUnsorted() const
{
  if (FSorted) throw EStringListError("Operation not allowed on sorted list");
}

void TStringList::Changing()
{
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed()
{
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool Updating)
{
  // Both calls test UpdateCount themselves, so an event is raised only if the count is 0 at the
  // moment of this call.
  if (Updating) Changing();
  else Changed();
}

// The reference points into FItems and must not be used after the list changes.
const std::string& TStringList::Strings(int Index) const
{
  CheckIndex(Index, Count());
  return FItems[Index].FString;
}

void TStringList::SetStrings(int Index, const std::string& S)
{
  // Overwriting a string in place could break the order that Find depends on. SetObjects needs no
  // such check, since objects play no part in the order.
  CheckUnsorted();
  CheckIndex(Index, Count());
  Changing();
  FItems[Index].FString = S;
  Changed();
}

void* TStringList::Objects(int Index) const
{
  CheckIndex(Index, Count());
  return FItems[Index].FObject;
}

void TStringList::SetObjects(int Index, void* AObject)
{
  CheckIndex(Index, Count());
  Changing();
  FItems[Index].FObject = AObject;
  Changed();
}

// Checks nothing: the caller has settled that Index is in 0..Count and fits the order. S is a
// copy, so a string taken from this very list survives the shifting of the items.
void TStringList::InsertItem(int Index, std::string S, void* AObject)
{
  Changing();
  FItems.insert(FItems.begin() + Index, TStringItem{std::move(S), AObject});
  Changed();
}

int TStringList::AddObject(const std::string& S, void* AObject)
{
  // An unsorted list keeps this value and appends. On a sorted list Find replaces it, found or
  // not, with the place for S. With dupIgnore the item already there keeps its own object; with
  // dupAccept the new item goes before its equals.
  int index = Count();
  if (FSorted && Find(S, index)) {
    if (FDuplicates == dupIgnore) return index;
    if (FDuplicates == dupError) throw EStringListError("String list does not allow duplicates");
  }
  InsertItem(index, S, AObject);
  return index;
}

void TStringList::InsertObject(int Index, const std::string& S, void* AObject)
{
  CheckUnsorted();
  // The limit is one higher than elsewhere because inserting at Count, behind the last item, is
  // allowed.
  CheckIndex(Index, Count() + 1);
  InsertItem(Index, S, AObject);
}

void TStringList::Delete(int Index)
{
  CheckIndex(Index, Count());
  Changing();
  // Only the pointer goes; the object it points to is not freed.
  FItems.erase(FItems.begin() + Index);
  Changed();
}

void TStringList::Clear()
{
  // An already empty list raises no events.
  if (FItems.empty()) return;
  Changing();
  FItems.clear();
  Changed();
}

void TStringList::Exchange(int Index1, int Index2)
{
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  Changing();
  std::swap(FItems[Index1], FItems[Index2]);
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex)
{
  CheckIndex(CurIndex, Count());
  CheckIndex(NewIndex, Count());
  // Comes before the sorted check, so a move to the same place is accepted on any list.
  if (CurIndex == NewIndex) return;
  CheckUnsorted();
  Changing();
  auto cur = FItems.begin() + CurIndex, dest = FItems.begin() + NewIndex;
  // Rotating shifts just the items between the two places. From A B C D, Move(0, 2) gives B C A D
  // and Move(2, 0) gives C A B D.
  if (CurIndex < NewIndex) std::rotate(cur, cur + 1, dest + 1);
  else std::rotate(dest, cur, cur + 1);
  Changed();
}

void TStringList::Assign(const TStringList& Source)
{
  // Without this, Clear would empty the source before it is copied.
  if (&Source == this) return;
  Updating(*this, [&] {
    Clear();
    // The fields are set directly, not through the setters, which would sort. The items arrive in
    // the source's order, which fits the settings copied with them.
    FSorted = Source.FSorted;
    FCaseSensitive = Source.FCaseSensitive;
    FDuplicates = Source.FDuplicates;
    FNameValueSeparator = Source.FNameValueSeparator;
    FItems = Source.FItems;
  });
}

void TStringList::Assign(TPersistent* Source)
{
  if (auto* list = dynamic_cast<TStringList*>(Source)) Assign(*list);
  else TStrings::Assign(Source);
}

void TStringList::AddStrings(const TStringList& Strings)
{
  const std::vector<TStringItem> items = Strings.FItems;  // Strings may be this list
  Updating(*this, [&] {
    for (const TStringItem& item : items) AddObject(item.FString, item.FObject);
  });
}

bool TStringList::Equals(const TStringList& Strings) const
{
  // Compares exact bytes, whatever CaseSensitive says.
  return std::equal(FItems.begin(), FItems.end(), Strings.FItems.begin(), Strings.FItems.end(),
                    [](const TStringItem& A, const TStringItem& B) { return A.FString == B.FString; });
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2, bool Prefix) const
{
  return FCaseSensitive ? CompareBytes(S1, S2, Prefix) : CompareFolded(S1, S2, Prefix);
}

int TStringList::DoCompareText(const std::string& S1, const std::string& S2) const
{
  return CompareStrings(S1, S2);
}

bool TStringList::Find(const std::string& S, int& Index) const
{
  bool found = false;
  int low = 0, high = Count() - 1;
  // Items before low sort before S, and items after high sort with or after it, so low ends at the
  // place for S. With dupAccept an equal item only lowers high, and the search goes on to the
  // left: "b" in a, b, b, c tries 1, then 0, and answers 1.
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = DoCompareText(S, FItems[mid].FString);
    if (c > 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Puts low above high, which ends the loop with this item as the answer.
        if (FDuplicates != dupAccept) low = mid;  // any equal item will do
      }
    }
  }
  Index = low;
  return found;
}

int TStringList::IndexOf(const std::string& S) const
{
  if (FSorted) {
    int index;
    return Find(S, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(FItems[i].FString, S) == 0) return i;
  return -1;
}

int TStringList::IndexOfObject(const void* AObject) const
{
  for (int i = 0; i < Count(); ++i)
    if (FItems[i].FObject == AObject) return i;
  return -1;
}

int TStringList::IndexOfName(const std::string& Name) const
{
  for (int i = 0; i < Count(); ++i) {
    const std::string_view s = FItems[i].FString;
    const std::size_t sep = s.find(FNameValueSeparator);
    if (sep != std::string_view::npos && CompareStrings(s.substr(0, sep), Name) == 0) return i;
  }
  return -1;
}

void TStringList::CustomSort(const TStringListSortCompare& Compare)
{
  if (FSorted || Count() < 2) return;
  Changing();
  // Sort positions, so that Compare sees the list unchanged. A stable merge
  // sort also stays in bounds with a comparison that is not a strict order.
  std::vector<int> order(FItems.size());
  // Each entry is the old index of the item that belongs at that position: c, a, b sorts to 1, 2,
  // 0.
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int A, int B) { return Compare(*this, A, B) < 0; });
  std::vector<TStringItem> sorted;
  sorted.reserve(FItems.size());
  // The strings are moved out only now, when no further comparison can look at them.
  for (int i : order) sorted.push_back(std::move(FItems[i]));
  FItems.swap(sorted);
  Changed();
}

void TStringList::Sort()
{
  CustomSort([](TStringList& List, int Index1, int Index2) {
    return List.DoCompareText(List.FItems[Index1].FString, List.FItems[Index2].FString);
  });
}

void TStringList::SetSorted(bool Value)
{
  if (FSorted == Value) return;
  // Must run before the flag is set, because CustomSort returns at once on a sorted list. Equal
  // items already present all stay, whatever Duplicates says.
  if (Value) Sort();
  FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
  if (FCaseSensitive == Value) return;
  FCaseSensitive = Value;
  if (FSorted) {
    // With the flag still set, SetSorted would return without sorting. The new case rule is
    // already in place for the sort.
    FSorted = false;
    SetSorted(true);
  }
}

std::string TStringList::Names(int Index) const
{
  const std::string& s = Strings(Index);
  const std::size_t sep = s.find(FNameValueSeparator);
  return sep == std::string::npos ? std::string() : s.substr(0, sep);
}

std::string TStringList::ValueFromIndex(int Index) const
{
  // Lets Values pass on the -1 of a name that was not found. For "a=b=c" the value is "b=c".
  if (Index < 0) return {};
  const std::string& s = Strings(Index);
  const std::size_t sep = s.find(FNameValueSeparator);
  return sep == std::string::npos ? std::string() : s.substr(sep + 1);
}

std::string TStringList::Values(const std::string& Name) const
{
  return ValueFromIndex(IndexOfName(Name));
}

void TStringList::SetValues(const std::string& Name, const std::string& Value)
{
  const int index = IndexOfName(Name);
  if (Value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string item = Name + FNameValueSeparator + Value;
  if (index < 0) {
    Add(item);
  } else if (!FSorted) {
    SetStrings(index, item);
  } else {
    // The new item may belong elsewhere among items of the same name.
    void* object = FItems[index].FObject;
    // SetStrings would raise on a sorted list, so the item is taken out and added again with its
    // object, seen by listeners as one change.
    Updating(*this, [&] {
      Delete(index);
      AddObject(item, object);
    });
  }
}

std::string TStringList::GetTextStr() const
{
  std::size_t size = 0;
  // Counts the line feed after each item, so the text is built in one allocation.
  for (const TStringItem& item : FItems) size += item.FString.size() + 1;
  std::string result;
  result.reserve(size);
  for (const TStringItem& item : FItems) {
    result += item.FString;
    result += '\n';
  }
  return result;
}

// ---------------------------------------------------------------------------
// TVtStringList

std::string TVtStringList::GetTextStr() const
{
  // Lines end in a line feed, the last one too, while a delimiter stands only between items: a and
  // b give "a\nb\n", but "a;b" with ";".
  if (UsesLineBreaks()) return TStringList::GetTextStr();
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) result += TextDelimiter;
    result += Strings(i);
  }
  return result;
}

void TVtStringList::SetTextStr(const std::string& Value)
{
  // The comparison is with the joined text, so with ";" setting "a;;b" on the items a and b still
  // rebuilds the list, though the same strings result.
  if (GetTextStr() == Value) return;  // keeps the objects and raises no change event
  if (UsesLineBreaks()) TStringList::SetTextStr(Value);
  else LoadFromDelimited(Value, TextDelimiter);
}

void TVtStringList::LoadFromDelimited(const std::string& Text, const std::string& Delimiter)
{
  // Split first: Text may be one of the items about to be cleared.
  std::vector<std::string> pieces;
  if (Delimiter.empty()) {
    if (!Text.empty()) pieces.push_back(Text);
  } else {
    std::size_t p = 0;
    while (p < Text.size()) {
      std::size_t end = Text.find(Delimiter, p);
      // The last piece runs to the end of Text, after which p lies past the end and the loop
      // stops. "a;;b" split at ";" gives a at 0, an empty piece at 2 that is skipped, and b at 3.
      if (end == std::string::npos) end = Text.size();
      if (end > p) pieces.emplace_back(Text, p, end - p);
      p = end + Delimiter.size();
    }
  }
  Updating(*this, [&] {
    Clear();
    for (const std::string& piece : pieces) Add(piece);
  });
}

int TVtStringList::DoCompareText(const std::string& S1, const std::string& S2) const
{
  if (FNameCompare) return CompareStrings(S1, S2, true);
  return TStringList::DoCompareText(S1, S2);
}

int TVtStringList::IndexOfName(const std::string& Name) const
{
  if (!Sorted()) return TStringList::IndexOfName(Name);
  // The items named Name are those beginning with Name and the separator. They
  // lie together in the sorted order, so a binary search for that prefix finds
  // them even where a name part alone would sort differently from its item
  // ("a.b=1" before "a=2").
  if (Name.find(NameValueSeparator()) != std::string::npos) return -1;  // no name part holds one
  // The separator keeps longer names out: "a=" matches "a=1" but not "ab=1".
  const std::string key = Name + NameValueSeparator();
  int index = -1;
  // Find reaches DoCompareText, which now matches by prefix. The guard resets the flag even if the
  // search throws, as later searches would otherwise match wrongly. The lookup is const yet alters
  // the list while it runs, so two threads must not search one list at once.
  FNameCompare = true;
  const auto nameCompare = VtOnScopeExit([this] { FNameCompare = false; });
  const bool found = Find(key, index);
  return found ? index : -1;
}

void TVtStringList::Remove(const std::string& S)
{
  const int index = IndexOf(S);
  if (index >= 0) Delete(index);
}

void TVtStringList::LoadFromStream(TStream& Stream)
{
  TVtLineParser parser(Stream);
  Updating(*this, [&] {
    Clear();
    TVtLine line;
    do {
      parser.NextLine(line);
      // The exception leaves through Updating, so the update is still ended and listeners learn of
      // the lines added so far.
      if (parser.CodePageError) throw EVtException();
      Add(line.Text);
    } while (line.Ending != leNone);
  });
}

void TVtStringList::LoadFromFile(const std::string& FileName)
{
  // Opened before LoadFromStream clears anything, so a failure here leaves the items alone.
  TVtFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(stream);
}

// ---------------------------------------------------------------------------
// TVtMRUStringList

void TVtMRUStringList::Add(const std::string& S, void* AObject)
{
  const int index = IndexOf(S);
  if (index < 0) InsertObject(0, S, AObject);
  else if (index > 0) Move(index, 0);
  // At least 1, so the entry just put on top survives the trimming and Objects(0) below has an
  // item. With a capacity of 2, adding c to b, a leaves c, b.
  const int capacity = std::max(VtMRUCapacity.load(std::memory_order_relaxed), 1);
  while (Count() > capacity) Delete(Count() - 1);
  // Skips the change events when the object is already the right one.
  if (Objects(0) != AObject) SetObjects(0, AObject);
}

void TVtMRUStringList::MRUFixUp()
{
  const int capacity = std::max(VtMRUCapacity.load(std::memory_order_relaxed), 0);
  while (Count() > capacity) Delete(Count() - 1);
  // IndexOf answers the topmost equal entry, so any other index marks a repeat: in a, b, A without
  // case sensitivity the A at 2 finds 0 and goes. Running from the end keeps the indexes still to
  // be visited valid.
  for (int i = Count() - 1; i > 0; --i)
    if (IndexOf(Strings(i)) != i) Delete(i);
}

void TVtMRUStringList::SetTextStr(const std::string& Value)
{
  // The pieces are added in text order, not each on top, so the first piece becomes the newest
  // entry.
  TVtStringList::SetTextStr(Value);
  MRUFixUp();
}
