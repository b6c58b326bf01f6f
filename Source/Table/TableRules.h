// The comparison rules of a table session: how the sheets of the two sides
// pair up, how the columns of each sheet pair up, which columns are key
// columns, how the cells of each column are judged (a per-column handling
// falling back to a default one), and per sheet the row-alignment definition
// and whether rows are sorted before they are aligned.
//
// Sheet and column numbers are map positions counted from 0; only the
// alignment lists hold content numbers (a sheet or column of one side's file),
// -1 where a side has no counterpart.
//
// Every setter compares first and does nothing for an unchanged value;
// otherwise it announces the change as PropChanging(Number, true) before and,
// after it, PropChanging({Number, Sheet}, false) for the per-sheet setters or
// PropChanging(Number, false) for the others. The numbers tell the owner what
// to redo: 0 (the inherited AlignDef), 1 AlignDefs, 2 AlignSort and 5 realign
// the rows, 3 and 6 rebuild the columns, 4 only judges the cells again, 7
// rebuilds the sheets.
//
// Stored keys: "AlignDef" (children "_<sheet>" in the short form of
// TLineAlignDef), "AlignSort" (sheets joined by ";"), "ColAlign" (children
// "_<sheet>", each with entries "_0", "_1", ... of "Left" and "Right"),
// "ColAlignKind" (children "_<sheet>" holding the kind's name), "ColAsText"
// ... "ColStrWSInsig" (the default handling), "ColHandling" (children
// "_<sheet>", each with "_<col>" of "AsText" ... "StrWSInsig"), "ColKeys"
// (children "_<sheet>" holding the keys joined by ";"), "SheetAlign" (entries
// as in "ColAlign") and the published "SheetAlignKind". Reading never fails:
// unknown names, negative numbers and numbers past TableRulesMaxIndex are
// skipped (a damaged file cannot make a reader allocate billions of entries),
// negative tolerances become 0, NumTolerance is rounded to single precision,
// and alignment lists are repaired by Fixup.
#pragma once

#include "DvFileSessionHelpers.h"
#include "DvLineSession.h"
#include "VtSettingsFiler.h"
#include "VtSparseList.h"
#include "VtValueLists.h"
#include "VtXML.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The largest sheet or column number read from stored rules.
inline constexpr std::int32_t TableRulesMaxIndex = 1'048'576;

// Stored collections of the table classes: a child "_n" per sheet or column.
//
// Opens the collection Name, rewritten whole, for its children; removes it
// and answers false when it is to hold none.
bool TableWriteBegin(TVtSettingsFiler& Filer, const std::string& Name, bool Empty);
// The next child of a collection, made even when it holds only defaults.
void TableWriteChild(TVtSettingsFiler& Filer, std::int32_t N);

// Calls Read for every child "_n" of the current element whose n lies
// within 0 and TableRulesMaxIndex, in the element's order, with the child as
// the current level.
template <typename F>
void TableReadEach(TVtSettingsFiler& Filer, const F& Read)
{
  Filer.Down();
  for (bool found = Filer.First(); found; found = Filer.Next()) {
    std::int32_t n;
    if (!VtTryIdToInt(Filer.GetCurId(), n) || n < 0 || n > TableRulesMaxIndex) continue;
    Read(n);
  }
  Filer.Up();
}

// The same for the children of the element Name.
template <typename F>
void TableReadChildren(TVtSettingsFiler& Filer, const std::string& Name, const F& Read)
{
  if (Filer.Find(Name)) TableReadEach(Filer, Read);
}

// Sets N's entry in a sparse list being read (a later duplicate wins).
template <typename T>
void TableSparseSet(TVtSparseList<T>& List, std::int32_t N, T Value)
{
  int pos;
  if (List.Find(N, pos)) List.Items(pos).Data = std::move(Value);
  else List.Insert(pos, N, std::move(Value));
}

// How one column's cells are judged; all zero is the built-in default.
struct TTableHandling {
  bool AsText = false;                   // compare as plain text, nothing detected
  std::int32_t DateTimeTolerance = 0;    // seconds; never negative
  bool Insig = false;                    // unimportant unless a key column
  double NumTolerance = 0;               // never negative
  bool NumToleranceRelative = false;     // NumTolerance is a percentage
  bool StrCaseInsig = false;
  bool StrWSInsig = false;

  friend bool operator==(const TTableHandling&, const TTableHandling&) = default;
};
using PTableHandling = const TTableHandling*;
using TTableHandlingList = TVtSparseList<TTableHandling>;
using PTableHandlingList = const TTableHandlingList*;

// The same pointer, or every field equal.
bool HandlingEquals(PTableHandling A, PTableHandling B);
// Equal as far as row alignment goes: AsText; for a non-key column Insig,
// and when it is set nothing else; else StrCaseInsig and StrWSInsig.
// Tolerances never count (rows align on text).
bool HandlingEqualsEx(PTableHandling A, PTableHandling B, bool Key);

enum TTableAlignKind : std::uint8_t {
  alignDefault,      // pair by position
  alignDetect,       // pair by name, the left side's order leads
  alignDetectRight,  // pair by name, the right side's order leads
};
inline constexpr std::string_view TableAlignKindNames[] = {"alignDefault", "alignDetect", "alignDetectRight"};
inline constexpr TVtEnumTypeInfo TableAlignKindInfo{"TTableAlignKind", TableAlignKindNames};
// The kinds and alignCustom: an explicit alignment list is set.
enum TTableAlignKindEx : std::uint8_t { alignExDefault, alignExDetect, alignExDetectRight, alignCustom };

inline constexpr TFile2IntegerArray NilConIndex{-1, -1};
inline bool ConIndexEquals(const TFile2IntegerArray& A, const TFile2IntegerArray& B) { return A == B; }
inline bool ConIndexIsNil(const TFile2IntegerArray& A) { return A == NilConIndex; }

// How the items of the two sides pair up (sheets, or the columns of a
// sheet): entry i is map position i, holding the content index of each side
// (-1: none). Names holds per side the items' names; either may be empty.
struct TTableAlignList {
  std::vector<TFile2IntegerArray> Items;

  std::int32_t Count() const { return static_cast<std::int32_t>(Items.size()); }
  std::int32_t Add(const TFile2IntegerArray& Item);
  // nullptr empties the list.
  void Assign(const TTableAlignList* Source);
  void Clear() { Items = {}; }
  void Delete(std::int32_t Index);
  // Per side the largest content index plus 1 (0 for none).
  TFile2IntegerArray ConCount() const;
  // Count less the trailing run that only continues the positional pairing:
  // the k-th entry from the end goes while it is (ConCount - k) on both sides.
  std::int32_t MinCount() const;
  // Repairs a list read from outside: later duplicates of an index become
  // -1, nil entries go, unnamed indexes below ConCount are appended (left
  // ones first, the right ones filling their right sides, then on their own).
  void Fixup();
  // Appends positional pairs until both sides reach their names' counts.
  void Grow(const std::vector<std::string>* Names);
  // Indexes past a side's names become -1; nil entries go.
  void Shrink(const std::vector<std::string>* Names);
  // Pairs by name in the order of the left side (the right with Right):
  // exact names before names differing in case or white space only,
  // repeated names in order, unpaired targets appended.
  void InitDetect(const std::vector<std::string>* Names, bool Right);
  void Swap();

  // Equal MinCount and equal entries up to it.
  friend bool operator==(const TTableAlignList& A, const TTableAlignList& B);
};
using PTableAlignList = const TTableAlignList*;

// Every column setting, handled as one value by GetCols and SetCols.
struct TTableCols {
  TVtSparseList<TTableAlignKind> AlignKinds;
  TVtSparseList<TTableAlignList> AlignLists;
  TTableHandling Handling;
  TVtSparseList<TTableHandlingList> HandlingLists;
  TVtSparseList<TVtIntegerDynArray> Keys;  // ascending, never empty

  TTableAlignKind GetAlignKinds(std::int32_t Sheet) const { return AlignKinds.Get(Sheet, alignDefault); }
  PTableAlignList GetAlignLists(std::int32_t Sheet) const;
  // The largest of 1, the sheet's handlings' extent and its last key + 1.
  std::int32_t GetCount(std::int32_t Sheet) const;
  PTableHandlingList GetHandlingLists(std::int32_t Sheet) const;
  // The column's own entry, else &Handling.
  PTableHandling GetHandlings(std::int32_t Sheet, std::int32_t Col) const;
  bool GetIsKey(std::int32_t Sheet, std::int32_t Col) const;
  TVtIntegerDynArray GetKeys(std::int32_t Sheet) const { return Keys.Get(Sheet); }
  std::int32_t GetSheetCount() const;
};
using PTableCols = const TTableCols*;
using TTableAlignDefList = TVtSparseList<TLineAlignDef>;
using PTableAlignDefList = const TTableAlignDefList*;

class TTableRules : public TVtPersistentOf<TTableRules, TLineRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  enum : std::int32_t {
    ipAlignDefs = 1,
    ipAlignSort = 2,
    ipColAlign = 3,
    ipColJudge = 4,
    ipColRealign = 5,
    ipCols = 6,
    ipSheetAlign = 7,
  };

  PTableCols GetCols() const { return &FCols; }
  void SetCols(PTableCols Cols);

  // The sheet's definition, else &AlignDef().
  const TLineAlignDef* GetAlignDefs(std::int32_t Sheet) const;
  // &AlignDef() removes the sheet's entry; another is fixed up first.
  void SetAlignDefs(std::int32_t Sheet, const TLineAlignDef* Def);
  const TTableAlignDefList& GetAlignDefList() const { return FAlignDefs; }
  void SetAlignDefList(PTableAlignDefList List);

  bool GetAlignSort(std::int32_t Sheet) const;
  void SetAlignSort(std::int32_t Sheet, bool Value);
  const TVtIntegerDynArray& GetAlignSortList() const { return FAlignSortList; }
  void SetAlignSortList(const TVtIntegerDynArray& List);

  // alignDefault removes the entry.
  void SetColAlignKinds(std::int32_t Sheet, TTableAlignKind Kind);
  // nullptr removes the entry.
  void SetColAlignLists(std::int32_t Sheet, PTableAlignList List);
  // &GetCols()->Handling removes the column's entry.
  void SetColHandlings(std::int32_t Sheet, std::int32_t Col, PTableHandling Handling, bool IsKey);
  // The view's "unimportant" and "key" commands.
  void SetColInsig(std::int32_t Sheet, std::int32_t Col, bool Insig, bool IsKey);

  TTableAlignKind SheetAlignKind() const { return FSheetAlignKind; }
  void SetSheetAlignKind(TTableAlignKind Kind);
  const TTableAlignList& SheetAlignList() const { return FSheetAlignList; }
  // The list is copied.
  void SetSheetAlignList(const TTableAlignList& List);

  // Exchanges the sides of the kinds and lists; no notices.
  void Swap() override;

  // The placeholders of a complete settings sample, set without notices.
  void PropsDummy() override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  TTableAlignDefList FAlignDefs;
  TVtIntegerDynArray FAlignSortList;
  TTableCols FCols;
  TTableAlignKind FSheetAlignKind = alignDefault;
  TTableAlignList FSheetAlignList;
};
