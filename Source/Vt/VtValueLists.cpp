/*
 * Keeps sparse per-index values, integer sets and character sets as compact sorted arrays. The two
 * list types store runs of equal values: a binary search finds the run or the gap for an index,
 * and edits build a few replacement pieces that are spliced over the affected runs. Inserting or
 * deleting indexes goes through one shared routine that shifts, splits or trims the runs.
 * Character sets hold a sorted vector of UTF-16 units beside a bitmap of the units below 128, and
 * both must change together. The functions at the end answer character-class questions from sets
 * built on first use.
 */
#include "VtValueLists.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

namespace {

// ---------------------------------------------------------------------------
// Run arrays shared by TVtBooleanList and TVtBasicList. A run is anything with
// Low and High; the arrays are sorted and disjoint.

template <typename TRun>
bool FindRun(const std::vector<TRun>& Runs, std::int32_t Index, int& Position)
{
  // The search space is lo..hi-1. On a miss, Position is the first run that starts above Index,
  // which is also where a new run belongs, and it may equal the size. With runs 2..4 and 8..9,
  // Index 6 gives false and Position 1.
  int lo = 0;
  int hi = static_cast<int>(Runs.size());
  while (lo < hi) {
    int mid = (lo + hi - 1) / 2;
    if (Runs[mid].High < Index)
      lo = mid + 1;
    else if (Index < Runs[mid].Low)
      hi = mid;
    else {
      Position = mid;
      return true;
    }
  }
  Position = lo;
  return false;
}

// Replaces the runs First..Last-1 with PieceCount pieces, growing the capacity
// by the base library's rule.
template <typename TRun>
void ReplaceRuns(std::vector<TRun>& Runs, int First, int Last, const TRun* Pieces, int PieceCount)
{
  // Pieces must not point into Runs, because the insert or erase below moves the elements before
  // the pieces are copied in.
  int removed = Last - First;
  if (PieceCount > removed) {
    std::size_t needed = Runs.size() + static_cast<std::size_t>(PieceCount - removed);
    if (needed > Runs.capacity())
      Runs.reserve(std::max(needed, static_cast<std::size_t>(VtNewLength(static_cast<int>(Runs.capacity()), 10))));
    // Only makes room: the copies of Pieces[0] are placeholders that the copy at the end
    // overwrites. Replacing one run by two pieces inserts one placeholder at Last and then writes
    // both slots from First on.
    Runs.insert(Runs.begin() + Last, static_cast<std::size_t>(PieceCount - removed), Pieces[0]);
  } else {
    // With equal counts this erases nothing; with PieceCount 0 it removes the whole block and the
    // copy below does nothing.
    Runs.erase(Runs.begin() + First + PieceCount, Runs.begin() + Last);
  }
  std::copy(Pieces, Pieces + PieceCount, Runs.begin() + First);
}

template <typename TRun>
void InsertRun(std::vector<TRun>& Runs, int Position, const TRun& Run)
{
  ReplaceRuns(Runs, Position, Position, &Run, 1);
}

// Delta indexes inserted (positive) or deleted (negative) at Index. Arithmetic
// is done wide, so that nothing wraps at either end of the index space.
template <typename TRun>
void UpdateRuns(std::vector<TRun>& Runs, std::int32_t Index, std::int32_t Delta)
{
  // After this, a positive Delta returns early, and the code further down handles deletions alone.
  if (Delta == 0) return;
  int pos;
  bool inside = FindRun(Runs, Index, pos);
  if (Delta > 0) {
    // A run that starts exactly at Index is not split but moves as a whole. For run 3..7, Index 5
    // and Delta 2, the pieces are 3..4 and 5..7, and the second then moves to 7..9, so the new
    // indexes 5 and 6 lie in no run.
    if (inside && Runs[pos].Low < Index) {
      // The part from Index on moves up, the part before stays.
      TRun pieces[2] = {Runs[pos], Runs[pos]};
      pieces[0].High = Index - 1;
      pieces[1].Low = Index;
      ReplaceRuns(Runs, pos, pos + 1, pieces, 2);
      ++pos;
    }
    auto kept = Runs.end();
    for (auto run = Runs.begin() + pos; run != Runs.end(); ++run) {
      std::int64_t low = std::int64_t{run->Low} + Delta;
      // The runs are sorted, so once one is pushed past the last index all later ones are too, and
      // they are dropped together. A run that only partly leaves the index space has its High cut
      // to INT32_MAX.
      if (low > INT32_MAX) {
        kept = run;
        break;
      }
      run->Low = static_cast<std::int32_t>(low);
      run->High = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{run->High} + Delta, INT32_MAX));
    }
    Runs.erase(kept, Runs.end());
    return;
  }

  // The deleted block is Index..last; Runs[pos] is the first run reaching Index.
  std::int64_t last = std::min<std::int64_t>(std::int64_t{Index} - Delta - 1, INT32_MAX);
  // The number of indexes really removed, which is less than -Delta when the block was cut at
  // INT32_MAX.
  auto length = static_cast<std::int32_t>(last - Index + 1);
  // Runs pos..end-1 overlap the deleted block. They shrink to at most two pieces, the part before
  // the block and the part after it, which may both come from the same run.
  int end = pos;
  while (end < static_cast<int>(Runs.size()) && Runs[end].Low <= last) ++end;
  TRun pieces[2];
  int count = 0;
  if (pos < end) {
    if (Runs[pos].Low < Index) {
      pieces[count] = Runs[pos];
      pieces[count++].High = Index - 1;
    }
    const TRun& tail = Runs[end - 1];
    if (tail.High > last) {
      pieces[count] = tail;
      // The part after the block starts at last + 1 or at the run's own Low, whichever is higher,
      // then moves down. Deleting 5..7 from run 3..10 leaves 3..4 and, from 8..10, the piece 5..7.
      pieces[count].Low = static_cast<std::int32_t>(std::max<std::int64_t>(tail.Low, last + 1) - length);
      pieces[count++].High = tail.High - length;
    }
  }
  ReplaceRuns(Runs, pos, end, pieces, count);
  // The pieces already have their final positions, so shifting starts behind them. These runs
  // begin above last, so subtracting length cannot take them below Index.
  for (auto run = Runs.begin() + pos + count; run != Runs.end(); ++run) {
    run->Low -= length;
    run->High -= length;
  }
}

[[noreturn]] void RaiseEmpty(const char* What)
{
  throw EListError(std::string(What) + " is empty");
}

}  // namespace

// ---------------------------------------------------------------------------
// Sorted integer arrays

bool VtIntListFind(const TVtIntegerDynArray& List, std::int32_t Value, int& Index)
{
  // List must be sorted ascending. On a miss Index is the insertion point that keeps it so; with
  // duplicates it is the first of them.
  auto it = std::lower_bound(List.begin(), List.end(), Value);
  Index = static_cast<int>(it - List.begin());
  return it != List.end() && *it == Value;
}

// The order is not checked here; Index should come from a failed VtIntListFind for the same Value,
// as in TVtIntegerSet::Add.
void VtIntListInsert(TVtIntegerDynArray& List, int Index, std::int32_t Value)
{
  List.insert(List.begin() + Index, Value);
}

// Index must be an existing position, since erasing at the end is undefined.
void VtIntListDelete(TVtIntegerDynArray& List, int Index)
{
  List.erase(List.begin() + Index);
}

void VtIntListSort(TVtIntegerDynArray& List)
{
  std::sort(List.begin(), List.end());
}

// Index is a position in the array, not a value. {2, 5, 9} with Index 1 and Delta 3 becomes {2, 8,
// 12}. A negative Delta must not carry the moved values down past the one before them, or the
// later binary searches fail.
void VtIntListUpdate(TVtIntegerDynArray& List, int Index, std::int32_t Delta)
{
  for (auto it = List.begin() + Index; it != List.end(); ++it) *it += Delta;
}

// Relies on the sort order: the last element is the highest index, so {0, 4} needs 5 slots.
std::int32_t VtIntListDataCount(const TVtIntegerDynArray& List)
{
  return List.empty() ? 0 : List.back() + 1;
}

// ---------------------------------------------------------------------------
// TVtIntegerSet

void TVtIntegerSet::Add(std::int32_t Value)
{
  int pos;
  if (!VtIntListFind(FItems, Value, pos)) VtIntListInsert(FItems, pos, Value);
}

TVtIntegerSet operator+(const TVtIntegerSet& A, const TVtIntegerSet& B)
{
  TVtIntegerSet result;
  result.FItems.reserve(A.FItems.size() + B.FItems.size());
  // Both inputs are sorted and free of duplicates, so one merge pass yields a result that is too.
  // The reserve covers the case of no common values, and the spare room is given back afterwards.
  std::set_union(A.FItems.begin(), A.FItems.end(), B.FItems.begin(), B.FItems.end(),
                 std::back_inserter(result.FItems));
  result.FItems.shrink_to_fit();
  return result;
}

TVtIntegerSet operator-(const TVtIntegerSet& A, const TVtIntegerSet& B)
{
  TVtIntegerSet result;
  std::set_difference(A.FItems.begin(), A.FItems.end(), B.FItems.begin(), B.FItems.end(),
                      std::back_inserter(result.FItems));
  return result;
}

// ---------------------------------------------------------------------------
// TVtIntegerStack

void TVtIntegerStack::Push(std::int32_t Value)
{
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.capacity()), 10)));
  FItems.push_back(Value);
}

std::int32_t TVtIntegerStack::Pop()
{
  // Peek throws on an empty stack, so pop_back, which is undefined there, is not reached.
  std::int32_t value = Peek();
  FItems.pop_back();
  return value;
}

std::int32_t TVtIntegerStack::Peek() const
{
  if (FItems.empty()) RaiseEmpty("Integer stack");
  return FItems.back();
}

// ---------------------------------------------------------------------------
// TVtBooleanList

bool TVtBooleanList::FindRange(std::int32_t Index, int& Position) const
{
  return FindRun(FRanges, Index, Position);
}

bool TVtBooleanList::Items(std::int32_t Index) const
{
  int pos;
  return FindRange(Index, pos);
}

void TVtBooleanList::SetItems(std::int32_t Index, bool Value)
{
  // Clearing may split a run, which SetRange handles. The two do not call each other endlessly,
  // because SetRange hands back only single indexes that are being set to true.
  if (!Value) {
    SetRange(Index, Index, false);
    return;
  }
  int pos;
  if (FindRange(Index, pos)) return;
  // A run before ends below Index and a run after starts above it, so Index - 1
  // and Index + 1 cannot overflow where they are compared.
  bool joinsBefore = pos > 0 && FRanges[pos - 1].High == Index - 1;
  bool joinsAfter = pos < RangeCount() && FRanges[pos].Low == Index + 1;
  // Index fills the one-wide gap between two runs, so they become one. With 1..3 and 5..6, setting
  // 4 widens the first to 1..6 and erases the second.
  if (joinsBefore && joinsAfter) {
    FRanges[pos - 1].High = FRanges[pos].High;
    FRanges.erase(FRanges.begin() + pos);
  } else if (joinsBefore) {
    FRanges[pos - 1].High = Index;
  } else if (joinsAfter) {
    FRanges[pos].Low = Index;
  } else {
    InsertRun(FRanges, pos, TVtIntegerRange{Index, Index});
  }
}

bool TVtBooleanList::Range(std::int32_t ALow, std::int32_t AHigh) const
{
  int pos;
  // The next run starts above ALow, so a high bound below ALow finds nothing.
  return FindRange(ALow, pos) || (pos < RangeCount() && FRanges[pos].Low <= AHigh);
}

void TVtBooleanList::SetRange(std::int32_t ALow, std::int32_t AHigh, bool Value)
{
  if (ALow == AHigh && Value) {
    SetItems(ALow, true);
    return;
  }
  if (AHigh < ALow) std::swap(ALow, AHigh);
  // A true block also takes in a run ending at ALow - 1.
  std::int64_t reach = Value ? std::int64_t{ALow} - 1 : ALow;
  // The runs first..last-1 are those the block touches. With 1..3, 6..8 and 12..14, setting 4..9
  // to true takes in the first two and writes 1..9; clearing 2..7 instead leaves 1..1 and 8..8.
  auto first = std::partition_point(FRanges.begin(), FRanges.end(),
                                    [reach](const TVtIntegerRange& R) { return R.High < reach; });
  auto last = std::partition_point(first, FRanges.end(), [AHigh](const TVtIntegerRange& R) { return R.Low <= AHigh; });
  TVtIntegerRange pieces[2];
  int count = 0;
  if (Value) {
    pieces[count++] = first == last ? TVtIntegerRange{ALow, AHigh}
                                    : TVtIntegerRange{std::min(ALow, first->Low), std::max(AHigh, (last - 1)->High)};
  } else if (first != last) {
    // Keep the parts of the outer runs that stick out of the block.
    if (first->Low < ALow) pieces[count++] = {first->Low, ALow - 1};
    // AHigh + 1 cannot overflow, because a run reaches beyond AHigh; likewise ALow - 1 above,
    // where a run starts before ALow.
    if ((last - 1)->High > AHigh) pieces[count++] = {AHigh + 1, (last - 1)->High};
  }
  ReplaceRuns(FRanges, static_cast<int>(first - FRanges.begin()), static_cast<int>(last - FRanges.begin()), pieces,
              count);
}

void TVtBooleanList::Update(std::int32_t Index, std::int32_t Delta)
{
  UpdateRuns(FRanges, Index, Delta);
}

std::int32_t TVtBooleanList::Low() const
{
  if (FRanges.empty()) RaiseEmpty("Boolean list");
  return FRanges.front().Low;
}

std::int32_t TVtBooleanList::High() const
{
  if (FRanges.empty()) RaiseEmpty("Boolean list");
  return FRanges.back().High;
}

void TVtBooleanList::SetRangeArray(const TVtIntegerRangeDynArray& Value)
{
  // Everything is checked before the assignment, so a rejected array leaves the list as it was.
  // Touching runs such as 1..3 and 4..6 are accepted.
  for (std::size_t i = 0; i < Value.size(); ++i)
    if (!Value[i].Exists() || (i > 0 && Value[i].Low <= Value[i - 1].High))
      throw EArgumentException("Boolean list runs must be non-empty, ascending and disjoint");
  FRanges = Value;
}

// ---------------------------------------------------------------------------
// TVtBasicList

template <typename T>
T TVtBasicList<T>::Items(std::int32_t Index) const
{
  int pos;
  // Indexes outside the runs are not stored and read as the default.
  return FindRun(FRuns, Index, pos) ? FRuns[pos].Value : DefaultItem();
}

template <typename T>
void TVtBasicList<T>::SetItems(std::int32_t Index, T Value)
{
  int pos;
  bool stored = FindRun(FRuns, Index, pos);
  // Writing the value already there changes nothing. This also stops a default value for an index
  // without a run, so the code for new runs below never stores a default.
  if (SameItems(stored ? FRuns[pos].Value : DefaultItem(), Value)) return;

  if (!stored) {
    // The new index extends the run before it if the values match, otherwise the run after it, and
    // otherwise gets a run of its own.
    if (pos > 0 && FRuns[pos - 1].High == Index - 1 && SameItems(FRuns[pos - 1].Value, Value))
      FRuns[pos - 1].High = Index;
    else if (pos < Count() && FRuns[pos].Low == Index + 1 && SameItems(FRuns[pos].Value, Value))
      FRuns[pos].Low = Index;
    else
      InsertRun(FRuns, pos, TRun{Index, Index, Value});
    return;
  }

  TRun& run = FRuns[pos];
  bool toDefault = SameItems(Value, DefaultItem());
  if (run.Low == run.High && !toDefault) {
    run.Value = Value;
    return;
  }
  // Cut Index out of its run; a value other than the default goes in between.
  TRun pieces[3];
  int count = 0;
  // If run 2..6 holds 7, setting index 4 to 9 gives 2..3 with 7, 4..4 with 9 and 5..6 with 7.
  // Setting the default on a one-index run yields no pieces, so the run disappears.
  if (run.Low < Index) pieces[count++] = {run.Low, Index - 1, run.Value};
  if (!toDefault) pieces[count++] = {Index, Index, Value};
  if (Index < run.High) pieces[count++] = {Index + 1, run.High, run.Value};
  ReplaceRuns(FRuns, pos, pos + 1, pieces, count);
}

template <typename T>
void TVtBasicList<T>::Update(std::int32_t Index, std::int32_t Delta)
{
  UpdateRuns(FRuns, Index, Delta);
}

// The member templates are defined in this source file, so an element type used elsewhere needs
// its own instantiation here.
template class TVtBasicList<std::int32_t>;
template class TVtBasicList<double>;

// ---------------------------------------------------------------------------
// TVtCharSet

TVtCharSet::TVtCharSet(char16_t Ch) : FChars{Ch}
{
  if (Ch < 128) FAscii.set(Ch);
}

TVtCharSet& TVtCharSet::operator=(const TVtCharSetA& Value)
{
  FChars.clear();
  // Going upwards keeps FChars sorted without a separate sort.
  for (char16_t ch = 0; ch < 128; ++ch)
    if (Value[ch]) FChars.push_back(ch);
  FAscii = Value;
  return *this;
}

void TVtCharSet::Assign(std::vector<char16_t> Chars)
{
  // Looks for a neighbouring pair that does not strictly ascend. Input that is already sorted and
  // unique skips the sort; {1, 3, 3, 2} is found at the equal pair and becomes {1, 2, 3}.
  if (std::adjacent_find(Chars.begin(), Chars.end(), std::greater_equal<>()) != Chars.end()) {
    std::sort(Chars.begin(), Chars.end());
    Chars.erase(std::unique(Chars.begin(), Chars.end()), Chars.end());
  }
  FChars = std::move(Chars);
  FAscii.reset();
  for (char16_t ch : FChars) {
    // FChars is sorted, so no later character can belong in the bitmap.
    if (ch >= 128) break;
    FAscii.set(ch);
  }
}

void TVtCharSet::Init(const std::vector<TVtCharRange>& Ranges)
{
  std::vector<char16_t> chars;
  for (const TVtCharRange& range : Ranges) {
    // The sum is the end after the last character, so exactly 0x10000 is still allowed. An
    // exception leaves the set unchanged, because Assign runs only after all ranges have passed.
    // Overlapping ranges are fine, as Assign removes duplicates.
    if (range.First + std::int64_t{range.Count} > 0x10000)
      throw EArgumentException("Character range beyond U+FFFF");
    for (std::int32_t i = 0; i < range.Count; ++i) chars.push_back(static_cast<char16_t>(range.First + i));
  }
  Assign(std::move(chars));
}

void TVtCharSet::Init(const TVtIntegerDynArray& Codes)
{
  std::vector<char16_t> chars;
  chars.reserve(Codes.size());
  for (std::int32_t code : Codes) {
    if (code < 0 || code > 0xFFFF) throw EArgumentException("Character code out of range: " + std::to_string(code));
    chars.push_back(static_cast<char16_t>(code));
  }
  Assign(std::move(chars));
}

bool TVtCharSet::Find(char16_t Ch, int& Position) const
{
  auto it = std::lower_bound(FChars.begin(), FChars.end(), Ch);
  Position = static_cast<int>(it - FChars.begin());
  return it != FChars.end() && *it == Ch;
}

bool TVtCharSet::ContainsWide(char16_t Ch) const
{
  return std::binary_search(FChars.begin(), FChars.end(), Ch);
}

void TVtCharSet::Add(char16_t Ch)
{
  int pos;
  if (Find(Ch, pos)) return;
  FChars.insert(FChars.begin() + pos, Ch);
  if (Ch < 128) FAscii.set(Ch);
}

char16_t TVtCharSet::First() const
{
  if (FChars.empty()) RaiseEmpty("Character set");
  return FChars.front();
}

void TVtCharSet::IgnoreCase()
{
  // The other case forms are gathered apart, since growing FChars during the loop would invalidate
  // its iterators. Forms beyond U+FFFF do not fit a char16_t and are left out. {k} becomes {K, k}.
  std::vector<char16_t> forms;
  for (char16_t ch : FChars)
    for (UChar32 form : {u_tolower(ch), u_toupper(ch)})
      if (form != ch && form <= 0xFFFF) forms.push_back(static_cast<char16_t>(form));
  if (forms.empty()) return;
  TVtCharSet added;
  added.Assign(std::move(forms));
  *this = *this + added;
}

bool TVtCharSet::Bigger(const TVtCharSet& A, const TVtCharSet& B)
{
  // Compares lexicographically by character, not by size: {b} is bigger than {a, c}.
  return B.FChars < A.FChars;
}

TVtCharSet operator+(const TVtCharSet& A, const TVtCharSet& B)
{
  TVtCharSet result;
  result.FChars.reserve(A.FChars.size() + B.FChars.size());
  std::set_union(A.FChars.begin(), A.FChars.end(), B.FChars.begin(), B.FChars.end(),
                 std::back_inserter(result.FChars));
  result.FChars.shrink_to_fit();
  // The bitmaps combine bit by bit with the same operation as the vectors, which keeps the two in
  // step; the operators below do likewise.
  result.FAscii = A.FAscii | B.FAscii;
  return result;
}

TVtCharSet operator*(const TVtCharSet& A, const TVtCharSet& B)
{
  TVtCharSet result;
  std::set_intersection(A.FChars.begin(), A.FChars.end(), B.FChars.begin(), B.FChars.end(),
                        std::back_inserter(result.FChars));
  result.FAscii = A.FAscii & B.FAscii;
  return result;
}

TVtCharSet operator-(const TVtCharSet& A, const TVtCharSet& B)
{
  TVtCharSet result;
  std::set_difference(A.FChars.begin(), A.FChars.end(), B.FChars.begin(), B.FChars.end(),
                      std::back_inserter(result.FChars));
  result.FAscii = A.FAscii & ~B.FAscii;
  return result;
}

TVtCharSet operator-(const TVtCharSet& A)
{
  TVtCharSet result;
  result.FChars.reserve(0x10000 - A.FChars.size());
  auto member = A.FChars.begin();
  // The counter is wider than char16_t, which would wrap to 0 after 0xFFFF and never end the loop.
  // Member walks the sorted vector alongside, so each character takes one comparison instead of a
  // search.
  for (std::uint32_t ch = 0; ch <= 0xFFFF; ++ch) {
    if (member != A.FChars.end() && *member == ch)
      ++member;
    else
      result.FChars.push_back(static_cast<char16_t>(ch));
  }
  result.FAscii = ~A.FAscii;
  return result;
}

bool operator<=(const TVtCharSet& A, const TVtCharSet& B)
{
  // True when every member of A is in B, so also for equal sets and for an empty A.
  return std::includes(B.FChars.begin(), B.FChars.end(), A.FChars.begin(), A.FChars.end());
}

// ---------------------------------------------------------------------------
// Character classes. Each is built once, on first use; C++ makes the first use
// of a function-local static thread-safe, so later uses read it without a lock.

namespace {

// The first characters of the BMP's blocks of ten decimal digits; the block at
// U+19D0 has an eleventh.
constexpr char16_t DecimalBlocks[] = {
    0x0030, 0x0660, 0x06F0, 0x07C0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66, 0x0BE6, 0x0C66, 0x0CE6,
    0x0D66, 0x0E50, 0x0ED0, 0x0F20, 0x1040, 0x1090, 0x17E0, 0x1810, 0x1946, 0x19D0, 0x1A80, 0x1A90,
    0x1B50, 0x1BB0, 0x1C40, 0x1C50, 0xA620, 0xA8D0, 0xA900, 0xA9D0, 0xAA50, 0xABF0, 0xFF10};

std::vector<TVtCharRange> DecimalRanges(bool AsciiToo)
{
  std::vector<TVtCharRange> ranges;
  for (char16_t first : DecimalBlocks)
    if (AsciiToo || first >= 128) ranges.push_back({first, first == 0x19D0 ? 11 : 10});
  return ranges;
}

TVtCharSet MakeSet(const std::vector<TVtCharRange>& Ranges)
{
  TVtCharSet result;
  result.Init(Ranges);
  return result;
}

const TVtCharSet& DecimalChars()
{
  static const TVtCharSet chars = MakeSet(DecimalRanges(true));
  return chars;
}

const TVtCharSet& WordChars()
{
  // Letters count only in ASCII, while decimal digits count across the BMP. The ranges are listed
  // in ascending order, so Assign need not sort them.
  static const TVtCharSet chars = [] {
    std::vector<TVtCharRange> ranges = {{u'0', 10}, {u'A', 26}, {u'_', 1}, {u'a', 26}};
    std::vector<TVtCharRange> digits = DecimalRanges(false);
    ranges.insert(ranges.end(), digits.begin(), digits.end());
    return MakeSet(ranges);
  }();
  return chars;
}

}  // namespace

TVtCharSet AllCharsW()
{
  // The complement of the empty set: all 65536 UTF-16 units, surrogates included. Callers get a
  // copy, so changing it does not touch the shared set.
  static const TVtCharSet chars = -TVtCharSet();
  return chars;
}

TVtCharSet DecimalCharsW()
{
  return DecimalChars();
}

TVtCharSet WordCharsW()
{
  return WordChars();
}

TVtCharSet SpaceCharsW()
{
  // Tab, form feed and space; line breaks are not members.
  static const TVtCharSet chars = MakeSet({{u'\t', 1}, {u'\f', 1}, {u' ', 1}});
  return chars;
}

bool VtIsWordCharW(char16_t Ch)
{
  // Uses the shared set by reference, as WordCharsW would copy the whole set for each character
  // tested.
  return WordChars().Contains(Ch);
}

bool VtIsOpCharW(char16_t Ch)
{
  // Whatever is neither space nor word character. A letter such as é is not in WordChars, so it
  // counts here unless VtIsSpaceCharW claims it.
  return !VtIsSpaceCharW(Ch) && !VtIsWordCharW(Ch);
}
