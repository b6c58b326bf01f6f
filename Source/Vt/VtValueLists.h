// Small value containers for per-line and per-character bookkeeping: integer
// ranges and (line, column) positions, a Boolean array and run-compressed value
// arrays over the whole 32-bit index space, a sorted integer set, an integer
// stack, helpers on sorted integer arrays, and a wide-character set with the
// character classes that word and white-space recognition use. None of them
// locks.
#pragma once

#include "VtClasses.h"

#include <bitset>
#include <compare>
#include <cstdint>
#include <vector>

using TVtIntegerDynArray = std::vector<std::int32_t>;

// ---------------------------------------------------------------------------
// Ranges and positions

// Steps through Low..High in a range-based for loop. The value is kept wide so
// that a range ending at INT32_MAX ends.
class TVtIntegerRangeEnumerator {
public:
  constexpr explicit TVtIntegerRangeEnumerator(std::int64_t Current) : FCurrent(Current) {}
  constexpr std::int32_t operator*() const { return static_cast<std::int32_t>(FCurrent); }
  constexpr TVtIntegerRangeEnumerator& operator++()
  {
    ++FCurrent;
    return *this;
  }
  friend constexpr bool operator==(TVtIntegerRangeEnumerator, TVtIntegerRangeEnumerator) = default;

private:
  std::int64_t FCurrent;
};

// Low..High inclusive; empty when High < Low (as a default-constructed range is).
struct TVtIntegerRange {
  std::int32_t Low = 0;
  std::int32_t High = -1;

  constexpr void Init(std::int32_t ALow, std::int32_t AHigh)
  {
    Low = ALow;
    High = AHigh;
  }
  constexpr bool Exists() const { return High >= Low; }
  constexpr std::int32_t Count() const
  {
    return Exists() ? static_cast<std::int32_t>(std::int64_t{High} - Low + 1) : 0;
  }
  // Low <= Value <= High.
  constexpr bool Contains(std::int32_t Value) const { return Low <= Value && Value <= High; }

  constexpr TVtIntegerRangeEnumerator begin() const { return TVtIntegerRangeEnumerator(Low); }
  constexpr TVtIntegerRangeEnumerator end() const
  {
    return TVtIntegerRangeEnumerator(Exists() ? std::int64_t{High} + 1 : Low);
  }

  // The smallest range covering both operands' bounds (empty operands included).
  friend constexpr TVtIntegerRange operator+(const TVtIntegerRange& A, const TVtIntegerRange& B)
  {
    return {A.Low < B.Low ? A.Low : B.Low, A.High > B.High ? A.High : B.High};
  }
  friend constexpr bool operator==(const TVtIntegerRange&, const TVtIntegerRange&) = default;
};
using PVtIntegerRange = TVtIntegerRange*;
using TVtIntegerRangeDynArray = std::vector<TVtIntegerRange>;

// A byte range of the hex editor.
struct TVtNativeIntRange {
  std::intptr_t Low = 0;
  std::intptr_t High = -1;
};
using TVtNativeIntRangeDynArray = std::vector<TVtNativeIntRange>;

struct TVtInteger2Pos {
  std::int32_t Line = 0;
  std::int32_t Col = 0;

  constexpr void Init(std::int32_t ALine, std::int32_t ACol)
  {
    Line = ALine;
    Col = ACol;
  }
  // The difference of the lines when they differ, else of the columns; clamped
  // to the 32-bit range so that its sign is always right.
  constexpr std::int32_t CompareTo(const TVtInteger2Pos& Other) const
  {
    std::int64_t d = Line != Other.Line ? std::int64_t{Line} - Other.Line : std::int64_t{Col} - Other.Col;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(d);
  }
  friend constexpr bool operator==(const TVtInteger2Pos&, const TVtInteger2Pos&) = default;
  friend constexpr std::strong_ordering operator<=>(const TVtInteger2Pos& A, const TVtInteger2Pos& B)
  {
    return A.CompareTo(B) <=> 0;
  }
};
using PVtInteger2Pos = TVtInteger2Pos*;

struct TVtInteger2Range {
  TVtInteger2Pos StartPos;
  TVtInteger2Pos EndPos;

  constexpr void Init(std::int32_t StartLine, std::int32_t StartCol, std::int32_t EndLine, std::int32_t EndCol)
  {
    StartPos.Init(StartLine, StartCol);
    EndPos.Init(EndLine, EndCol);
  }
};
using TVtInteger2RangeDynArray = std::vector<TVtInteger2Range>;

// ---------------------------------------------------------------------------
// Sorted integer arrays

// Binary search in an ascending array: true and the position when found, else
// false and the position at which Value would be inserted.
bool VtIntListFind(const TVtIntegerDynArray& List, std::int32_t Value, int& Index);
void VtIntListInsert(TVtIntegerDynArray& List, int Index, std::int32_t Value);
void VtIntListDelete(TVtIntegerDynArray& List, int Index);
inline bool VtIntListEquals(const TVtIntegerDynArray& A, const TVtIntegerDynArray& B) { return A == B; }
// Sorts ascending in place.
void VtIntListSort(TVtIntegerDynArray& List);
// Adds Delta to every element from position Index to the end.
void VtIntListUpdate(TVtIntegerDynArray& List, int Index, std::int32_t Delta);
// The number of rows an ascending list of row numbers spans: the last plus 1,
// or 0 for an empty list.
std::int32_t VtIntListDataCount(const TVtIntegerDynArray& List);

// ---------------------------------------------------------------------------
// Integer set and stack

// Distinct integers kept in ascending order.
class TVtIntegerSet {
public:
  TVtIntegerSet() = default;
  explicit TVtIntegerSet(std::int32_t Value) : FItems{Value} {}

  void Add(std::int32_t Value);
  void Clear() { FItems.clear(); }
  void Init(const TVtIntegerSet& Other) { FItems = Other.FItems; }
  int Count() const { return static_cast<int>(FItems.size()); }
  std::int32_t Items(int I) const { return FItems[static_cast<std::size_t>(I)]; }

  friend TVtIntegerSet operator+(const TVtIntegerSet& A, const TVtIntegerSet& B);  // union
  friend TVtIntegerSet operator-(const TVtIntegerSet& A, const TVtIntegerSet& B);  // difference
  friend bool operator==(const TVtIntegerSet&, const TVtIntegerSet&) = default;

private:
  TVtIntegerDynArray FItems;  // strictly ascending
};
using PVtIntegerSet = TVtIntegerSet*;

class TVtIntegerStack {
public:
  void Push(std::int32_t Value);
  // Pop and Peek raise EListError on an empty stack.
  std::int32_t Pop();
  std::int32_t Peek() const;
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }

private:
  TVtIntegerDynArray FItems;  // capacity grows by VtNewLength
};

// ---------------------------------------------------------------------------
// Boolean array over the 32-bit index space, stored as sorted runs of true
// indexes, so that marking a block of lines costs one run.

class TVtBooleanList {
public:
  bool Items(std::int32_t Index) const;
  void SetItems(std::int32_t Index, bool Value);
  // Whether any index in ALow..AHigh is true; only ALow is tested when
  // AHigh <= ALow.
  bool Range(std::int32_t ALow, std::int32_t AHigh) const;
  // Sets every index between the bounds (given in either order). A true block
  // absorbs the runs it overlaps and a run ending just before it, but not a run
  // starting just after it.
  void SetRange(std::int32_t ALow, std::int32_t AHigh, bool Value);
  // Adjusts for Delta indexes inserted (positive, they are false) or deleted
  // (negative) at Index. Runs made adjacent are not merged; runs moved past the
  // top of the index space are dropped.
  void Update(std::int32_t Index, std::int32_t Delta);
  // The first true index and the last; both raise EListError when there is none.
  std::int32_t Low() const;
  std::int32_t High() const;
  void Clear() { FRanges.clear(); }

  int RangeCount() const { return static_cast<int>(FRanges.size()); }
  const TVtIntegerRange& Ranges(int I) const { return FRanges[static_cast<std::size_t>(I)]; }
  TVtIntegerRangeDynArray RangeArray() const { return FRanges; }
  // Replaces all runs; raises EArgumentException unless they are non-empty,
  // ascending and disjoint.
  void SetRangeArray(const TVtIntegerRangeDynArray& Value);
  // True and the run's position when Index lies in a run, else false and the
  // position at which a run holding it would be inserted.
  bool FindRange(std::int32_t Index, int& Position) const;

private:
  TVtIntegerRangeDynArray FRanges;  // capacity grows by VtNewLength
};

// ---------------------------------------------------------------------------
// Run-compressed arrays over the 32-bit index space: every index outside the
// stored runs holds DefaultItem.

template <typename T>
class TVtBasicList {
public:
  struct TRun {
    std::int32_t Low = 0;
    std::int32_t High = -1;
    T Value{};
  };

  virtual ~TVtBasicList() = default;

  T Items(std::int32_t Index) const;
  // Nothing happens when SameItems(old, new). A changed index inside a run gets
  // a run of its own; runs that come to meet are not merged.
  void SetItems(std::int32_t Index, T Value);
  // As TVtBooleanList::Update; inserted indexes hold the default.
  void Update(std::int32_t Index, std::int32_t Delta);
  void Clear() { FRuns.clear(); }
  int Count() const { return static_cast<int>(FRuns.size()); }
  const TRun& Runs(int I) const { return FRuns[static_cast<std::size_t>(I)]; }

  virtual T DefaultItem() const = 0;
  virtual bool SameItems(T A, T B) const = 0;

protected:
  TVtBasicList() = default;
  TVtBasicList(const TVtBasicList&) = default;
  TVtBasicList& operator=(const TVtBasicList&) = default;

private:
  std::vector<TRun> FRuns;  // sorted, disjoint; capacity grows by VtNewLength
};

extern template class TVtBasicList<std::int32_t>;
extern template class TVtBasicList<double>;

class TVtIntegerList final : public TVtBasicList<std::int32_t> {
public:
  std::int32_t DefaultItem() const override { return 0; }
  bool SameItems(std::int32_t A, std::int32_t B) const override { return A == B; }
};

// A NaN equals nothing, so writing one always stores it.
class TVtFloatList final : public TVtBasicList<double> {
public:
  double DefaultItem() const override { return 0.0; }
  bool SameItems(double A, double B) const override { return A == B; }
};

// ---------------------------------------------------------------------------
// Character sets

// First and Count characters from it; used to build character sets.
struct TVtCharRange {
  char16_t First = 0;
  std::int32_t Count = 0;
};

using TVtCharSetA = std::bitset<128>;
using TVtByteSet = std::bitset<256>;

// A set of 16-bit characters: every member stored in an ascending array, with
// the members below 128 mirrored in a bit set for one-bit tests.
class TVtCharSet {
public:
  TVtCharSet() = default;
  explicit TVtCharSet(char16_t Ch);
  TVtCharSet& operator=(const TVtCharSetA& Value);

  // Ranges and codes may come in any order and overlap; a character beyond
  // 0xFFFF raises EArgumentException.
  void Init(const std::vector<TVtCharRange>& Ranges);
  void Init(const TVtIntegerDynArray& Codes);
  void Add(char16_t Ch);
  bool Find(char16_t Ch, int& Position) const;
  bool Contains(char16_t Ch) const { return Ch < 128 ? FAscii[Ch] : ContainsWide(Ch); }
  int Count() const { return static_cast<int>(FChars.size()); }
  char16_t Items(int I) const { return FChars[static_cast<std::size_t>(I)]; }
  // The lowest member; raises EListError on an empty set.
  char16_t First() const;
  const std::vector<char16_t>& Chars() const { return FChars; }
  const TVtCharSetA& Ascii() const { return FAscii; }
  // Adds the lower-case and upper-case form of every member.
  void IgnoreCase();

  // An order for sorting sets: the member arrays compared element by element,
  // a longer array bigger than its prefix.
  static bool Bigger(const TVtCharSet& A, const TVtCharSet& B);

  friend TVtCharSet operator+(const TVtCharSet& A, const TVtCharSet& B);  // union
  friend TVtCharSet operator*(const TVtCharSet& A, const TVtCharSet& B);  // intersection
  friend TVtCharSet operator-(const TVtCharSet& A, const TVtCharSet& B);  // difference
  friend TVtCharSet operator-(const TVtCharSet& A);  // complement within the 65,536 characters
  friend bool operator==(const TVtCharSet& A, const TVtCharSet& B) { return A.FChars == B.FChars; }
  // Subset and superset.
  friend bool operator<=(const TVtCharSet& A, const TVtCharSet& B);
  friend bool operator>=(const TVtCharSet& A, const TVtCharSet& B) { return B <= A; }

private:
  bool ContainsWide(char16_t Ch) const;
  void Assign(std::vector<char16_t> Chars);

  std::vector<char16_t> FChars;  // strictly ascending
  TVtCharSetA FAscii;
};

// Character classes, built once on first use.
TVtCharSet AllCharsW();      // every 16-bit character
TVtCharSet DecimalCharsW();  // the decimal digits of the Basic Multilingual Plane
TVtCharSet WordCharsW();     // ASCII digits, letters and "_", and the non-ASCII digits
TVtCharSet SpaceCharsW();    // tab, form feed and space

constexpr bool VtIsSpaceCharW(char16_t Ch) { return Ch == u'\t' || Ch == u'\f' || Ch == u' '; }
bool VtIsWordCharW(char16_t Ch);
// Neither a space nor a word character: operators, punctuation and every
// non-ASCII letter.
bool VtIsOpCharW(char16_t Ch);
