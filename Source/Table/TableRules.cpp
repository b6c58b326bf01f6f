#include "TableRules.h"

#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtXML.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

// ---------------------------------------------------------------------------
// Handlings

bool HandlingEquals(PTableHandling A, PTableHandling B) { return A == B || *A == *B; }

bool HandlingEqualsEx(PTableHandling A, PTableHandling B, bool Key)
{
  if (A->AsText != B->AsText) return false;
  if (!Key) {
    if (A->Insig != B->Insig) return false;
    if (A->Insig) return true;
  }
  return A->StrCaseInsig == B->StrCaseInsig && A->StrWSInsig == B->StrWSInsig;
}

// ---------------------------------------------------------------------------
// TTableAlignList

std::int32_t TTableAlignList::Add(const TFile2IntegerArray& Item)
{
  Items.push_back(Item);
  return Count() - 1;
}

void TTableAlignList::Assign(const TTableAlignList* Source)
{
  if (!Source) Clear();
  else if (Source != this) Items = Source->Items;
}

void TTableAlignList::Delete(std::int32_t Index)
{
  if (Index < 0 || Index >= Count()) throw EListError("Alignment list index out of bounds (" + std::to_string(Index) + ")");
  Items.erase(Items.begin() + Index);
}

TFile2IntegerArray TTableAlignList::ConCount() const
{
  TFile2IntegerArray result{0, 0};
  for (const TFile2IntegerArray& item : Items)
    for (int side = 0; side < 2; ++side) result[side] = std::max(result[side], item[side] + 1);
  return result;
}

std::int32_t TTableAlignList::MinCount() const
{
  const TFile2IntegerArray counts = ConCount();
  std::int32_t result = Count();
  for (std::int32_t k = 1; result > 0; ++k) {
    const TFile2IntegerArray diagonal{counts[0] - k, counts[1] - k};
    if (diagonal[0] < 0 || diagonal[1] < 0 || Items[static_cast<std::size_t>(result - 1)] != diagonal) break;
    --result;
  }
  return result;
}

bool operator==(const TTableAlignList& A, const TTableAlignList& B)
{
  const std::int32_t count = A.MinCount();
  return count == B.MinCount() && std::equal(A.Items.begin(), A.Items.begin() + count, B.Items.begin());
}

void TTableAlignList::Fixup()
{
  // Later entries naming an index already named lose it.
  for (int side = 0; side < 2; ++side) {
    std::vector<bool> named;
    for (TFile2IntegerArray& item : Items) {
      std::int32_t& index = item[side];
      if (index < 0) {
        index = -1;
        continue;
      }
      const auto at = static_cast<std::size_t>(index);
      if (at < named.size() && named[at]) index = -1;
      else {
        if (at >= named.size()) named.resize(at + 1);
        named[at] = true;
      }
    }
  }
  std::erase_if(Items, ConIndexIsNil);
  const TFile2IntegerArray counts = ConCount();
  std::vector<std::vector<bool>> named(2);
  for (int side = 0; side < 2; ++side) {
    named[side].resize(static_cast<std::size_t>(counts[side]));
    for (const TFile2IntegerArray& item : Items)
      if (item[side] >= 0) named[side][static_cast<std::size_t>(item[side])] = true;
  }
  const std::size_t firstAdded = Items.size();
  for (std::int32_t i = 0; i < counts[0]; ++i)
    if (!named[0][static_cast<std::size_t>(i)]) Items.push_back({i, -1});
  const std::size_t endAdded = Items.size();
  std::size_t fill = firstAdded;
  for (std::int32_t i = 0; i < counts[1]; ++i) {
    if (named[1][static_cast<std::size_t>(i)]) continue;
    if (fill < endAdded) Items[fill++][1] = i;
    else Items.push_back({-1, i});
  }
}

void TTableAlignList::Grow(const std::vector<std::string>* Names)
{
  TFile2IntegerArray next = ConCount();
  const std::int32_t counts[2] = {static_cast<std::int32_t>(Names[0].size()), static_cast<std::int32_t>(Names[1].size())};
  while (next[0] < counts[0] || next[1] < counts[1]) {
    Items.push_back(next);
    ++next[0];
    ++next[1];
  }
}

void TTableAlignList::Shrink(const std::vector<std::string>* Names)
{
  for (TFile2IntegerArray& item : Items)
    for (int side = 0; side < 2; ++side)
      if (item[side] >= static_cast<std::int32_t>(Names[side].size())) item[side] = -1;
  std::erase_if(Items, ConIndexIsNil);
}

void TTableAlignList::InitDetect(const std::vector<std::string>* Names, bool Right)
{
  const int source = Right ? 1 : 0;
  const int target = 1 - source;
  const auto normal = [](const std::string& Name) { return VtUpperCase(VtStripWhitespace(Name)); };
  // Per normalised name the targets bearing it, by their own names, then index.
  std::map<std::string, std::vector<std::int32_t>> table;
  const std::vector<std::string>& targets = Names[target];
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(targets.size()); ++i)
    table[normal(targets[static_cast<std::size_t>(i)])].push_back(i);
  for (auto& [key, indexes] : table)
    std::stable_sort(indexes.begin(), indexes.end(), [&targets](std::int32_t A, std::int32_t B) {
      return VtNSStringCompare(targets[static_cast<std::size_t>(A)], targets[static_cast<std::size_t>(B)], {}) < 0;
    });

  const std::vector<std::string>& sources = Names[source];
  const auto count = static_cast<std::int32_t>(sources.size());
  Items.assign(static_cast<std::size_t>(count), NilConIndex);
  std::vector<std::string> keys(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) keys[static_cast<std::size_t>(i)] = normal(sources[static_cast<std::size_t>(i)]);
  const auto pair = [&](std::int32_t Source, std::int32_t Target) {
    TFile2IntegerArray& item = Items[static_cast<std::size_t>(Source)];
    item[source] = Source;
    item[target] = Target;
  };
  // Exact names first.
  for (std::int32_t i = 0; i < count; ++i) {
    const auto found = table.find(keys[static_cast<std::size_t>(i)]);
    if (found == table.end()) continue;
    std::vector<std::int32_t>& indexes = found->second;
    const auto exact = std::find_if(indexes.begin(), indexes.end(), [&](std::int32_t T) {
      return VtNSStringCompare(sources[static_cast<std::size_t>(i)], targets[static_cast<std::size_t>(T)], {}) == 0;
    });
    if (exact == indexes.end()) continue;
    pair(i, *exact);
    indexes.erase(exact);
  }
  // Then names differing in case or white space only.
  for (std::int32_t i = 0; i < count; ++i) {
    if (!ConIndexIsNil(Items[static_cast<std::size_t>(i)])) continue;
    const auto found = table.find(keys[static_cast<std::size_t>(i)]);
    if (found != table.end() && !found->second.empty()) {
      pair(i, found->second.front());
      found->second.erase(found->second.begin());
    } else {
      pair(i, -1);
    }
  }
  std::vector<std::int32_t> left;
  for (const auto& [key, indexes] : table) left.insert(left.end(), indexes.begin(), indexes.end());
  std::sort(left.begin(), left.end());
  for (std::int32_t index : left) {
    TFile2IntegerArray item = NilConIndex;
    item[target] = index;
    Items.push_back(item);
  }
}

void TTableAlignList::Swap()
{
  for (TFile2IntegerArray& item : Items) std::swap(item[0], item[1]);
}

// ---------------------------------------------------------------------------
// TTableCols

PTableAlignList TTableCols::GetAlignLists(std::int32_t Sheet) const
{
  int pos;
  return AlignLists.Find(Sheet, pos) ? &AlignLists.Items(pos).Data : nullptr;
}

PTableHandlingList TTableCols::GetHandlingLists(std::int32_t Sheet) const
{
  int pos;
  return HandlingLists.Find(Sheet, pos) ? &HandlingLists.Items(pos).Data : nullptr;
}

PTableHandling TTableCols::GetHandlings(std::int32_t Sheet, std::int32_t Col) const
{
  int pos;
  if (PTableHandlingList list = GetHandlingLists(Sheet); list && list->Find(Col, pos)) return &list->Items(pos).Data;
  return &Handling;
}

bool TTableCols::GetIsKey(std::int32_t Sheet, std::int32_t Col) const
{
  int pos, index;
  return Keys.Find(Sheet, pos) && VtIntListFind(Keys.Items(pos).Data, Col, index);
}

std::int32_t TTableCols::GetCount(std::int32_t Sheet) const
{
  std::int32_t result = 1;
  if (PTableHandlingList list = GetHandlingLists(Sheet)) result = std::max(result, list->DataCount());
  int pos;
  if (Keys.Find(Sheet, pos) && !Keys.Items(pos).Data.empty()) result = std::max(result, Keys.Items(pos).Data.back() + 1);
  return result;
}

std::int32_t TTableCols::GetSheetCount() const
{
  return std::max({std::int32_t{1}, Keys.DataCount(), HandlingLists.DataCount(), AlignLists.DataCount(),
                   AlignKinds.DataCount()});
}

// ---------------------------------------------------------------------------
// TTableRules

namespace {

// Column O of the old settings and column N of the new one are the same
// column (by their alignment lists, else by position) treated alike.
bool TableSameColumn(const TTableCols& Old, const TTableCols& New, std::int32_t Sheet, std::int32_t O, std::int32_t N,
                     bool Key)
{
  PTableAlignList oldList = Old.GetAlignLists(Sheet);
  PTableAlignList newList = New.GetAlignLists(Sheet);
  const bool newReaches = newList && N < newList->Count();
  if (oldList && O < oldList->Count()) {
    if (!newReaches || !ConIndexEquals(oldList->Items[static_cast<std::size_t>(O)], newList->Items[static_cast<std::size_t>(N)]))
      return false;
  } else if (newReaches || N != O) {
    return false;
  }
  return HandlingEqualsEx(Old.GetHandlings(Sheet, O), New.GetHandlings(Sheet, N), Key);
}

bool TableColAlignEquals(const TTableCols& A, const TTableCols& B)
{
  return A.AlignKinds == B.AlignKinds && A.AlignLists == B.AlignLists;
}

bool TableHandlingsEqual(const TTableCols& A, const TTableCols& B)
{
  return A.Handling == B.Handling && A.HandlingLists == B.HandlingLists && A.Keys == B.Keys;
}

// 5 when the new handlings can move rows, else 4.
std::int32_t TableHandlingChange(const TTableCols& Old, const TTableCols& New)
{
  const std::int32_t sheets = std::max(Old.GetSheetCount(), New.GetSheetCount());
  for (std::int32_t sheet = 0; sheet < sheets; ++sheet) {
    const TVtIntegerDynArray oldKeys = Old.GetKeys(sheet), newKeys = New.GetKeys(sheet);
    if (oldKeys.size() != newKeys.size()) return TTableRules::ipColRealign;
    if (!oldKeys.empty()) {
      for (std::size_t i = 0; i < oldKeys.size(); ++i)
        if (!TableSameColumn(Old, New, sheet, oldKeys[i], newKeys[i], true)) return TTableRules::ipColRealign;
    } else {
      const std::int32_t cols = std::max(Old.GetCount(sheet), New.GetCount(sheet));
      for (std::int32_t c = 0; c < cols; ++c)
        if (!TableSameColumn(Old, New, sheet, c, c, false)) return TTableRules::ipColRealign;
    }
  }
  return TTableRules::ipColJudge;
}

}  // namespace

constinit const TVtPersistentClassRec TTableRules::ClassRec{VtClassRecInit<TTableRules>("TTableRules", [] {
  return VtProps(VtProp<&TTableRules::SheetAlignKind, &TTableRules::SetSheetAlignKind>("SheetAlignKind",
                                                                                       TableAlignKindInfo)
                     .Default(alignDefault));
})};

void TTableRules::SetCols(PTableCols Cols)
{
  const bool alignSame = TableColAlignEquals(FCols, *Cols);
  const bool handlingSame = TableHandlingsEqual(FCols, *Cols);
  if (alignSame && handlingSame) return;
  const TTableCols source = *Cols;  // Cols may be this object's own
  const std::int32_t number = TableHandlingChange(FCols, source);
  if (!alignSame) {
    PropChanging(ipCols, true);
    FCols.AlignKinds = source.AlignKinds;
    FCols.AlignLists = source.AlignLists;
    PropChanging(ipCols, false);
  }
  PropChanging(number, true);
  if (!handlingSame) {
    FCols.Handling = source.Handling;
    FCols.HandlingLists = source.HandlingLists;
    FCols.Keys = source.Keys;
  }
  PropChanging(number, false);
}

const TLineAlignDef* TTableRules::GetAlignDefs(std::int32_t Sheet) const
{
  int pos;
  return FAlignDefs.Find(Sheet, pos) ? &FAlignDefs.Items(pos).Data : &AlignDef();
}

void TTableRules::SetAlignDefs(std::int32_t Sheet, const TLineAlignDef* Def)
{
  const bool entry = Def != &AlignDef();
  TLineAlignDef value = *Def;
  if (entry) value.FixUp();
  int pos;
  const bool found = FAlignDefs.Find(Sheet, pos);
  if (found == entry && (!entry || FAlignDefs.Items(pos).Data == value)) return;
  PropChanging(ipAlignDefs, true);
  if (!entry) FAlignDefs.Delete(pos);
  else if (found) FAlignDefs.Items(pos).Data = value;
  else FAlignDefs.Insert(pos, Sheet, value);
  PropChanging({ipAlignDefs, Sheet}, false);
}

void TTableRules::SetAlignDefList(PTableAlignDefList List)
{
  if (*List == FAlignDefs) return;
  const TTableAlignDefList value = *List;
  PropChanging(ipAlignDefs, true);
  FAlignDefs = value;
  PropChanging(ipAlignDefs, false);
}

bool TTableRules::GetAlignSort(std::int32_t Sheet) const
{
  int index;
  return VtIntListFind(FAlignSortList, Sheet, index);
}

void TTableRules::SetAlignSort(std::int32_t Sheet, bool Value)
{
  int index;
  if (VtIntListFind(FAlignSortList, Sheet, index) == Value) return;
  PropChanging(ipAlignSort, true);
  if (Value) VtIntListInsert(FAlignSortList, index, Sheet);
  else VtIntListDelete(FAlignSortList, index);
  PropChanging({ipAlignSort, Sheet}, false);
}

void TTableRules::SetAlignSortList(const TVtIntegerDynArray& List)
{
  if (List == FAlignSortList) return;
  const TVtIntegerDynArray value = List;
  PropChanging(ipAlignSort, true);
  FAlignSortList = value;
  PropChanging(ipAlignSort, false);
}

void TTableRules::SetColAlignKinds(std::int32_t Sheet, TTableAlignKind Kind)
{
  if (FCols.GetAlignKinds(Sheet) == Kind) return;
  PropChanging(ipColAlign, true);
  FCols.AlignKinds.Set(Sheet, Kind, alignDefault);
  PropChanging({ipColAlign, Sheet}, false);
}

void TTableRules::SetColAlignLists(std::int32_t Sheet, PTableAlignList List)
{
  PTableAlignList current = FCols.GetAlignLists(Sheet);
  if (!current && !List) return;
  if (current && List && *current == *List) return;
  const std::optional<TTableAlignList> value = List ? std::optional<TTableAlignList>(*List) : std::nullopt;
  PropChanging(ipColAlign, true);
  int pos;
  const bool found = FCols.AlignLists.Find(Sheet, pos);
  if (!value) FCols.AlignLists.Delete(pos);
  else if (found) FCols.AlignLists.Items(pos).Data = *value;
  else FCols.AlignLists.Insert(pos, Sheet, *value);
  PropChanging({ipColAlign, Sheet}, false);
}

void TTableRules::SetColHandlings(std::int32_t Sheet, std::int32_t Col, PTableHandling Handling, bool IsKey)
{
  const bool entry = Handling != &FCols.Handling;
  PTableHandlingList list = FCols.GetHandlingLists(Sheet);
  int colPos = 0;
  const bool hadEntry = list && list->Find(Col, colPos);
  PTableHandling current = FCols.GetHandlings(Sheet, Col);
  const bool wasKey = FCols.GetIsKey(Sheet, Col);
  if (entry == hadEntry && IsKey == wasKey && HandlingEquals(current, Handling)) return;
  std::int32_t number;
  if (IsKey != wasKey) number = ipColRealign;
  else if (!IsKey && FCols.Keys.Get(Sheet).size() > 0) number = ipColJudge;
  else number = HandlingEqualsEx(current, Handling, IsKey) ? ipColJudge : ipColRealign;
  const TTableHandling value = *Handling;  // it may be the entry about to go

  PropChanging(number, true);
  int pos;
  if (entry != hadEntry) {
    if (entry) {
      if (!FCols.HandlingLists.Find(Sheet, pos)) FCols.HandlingLists.Insert(pos, Sheet);
      TTableHandlingList& cols = FCols.HandlingLists.Items(pos).Data;
      cols.Find(Col, colPos);
      cols.Insert(colPos, Col, value);
    } else {
      FCols.HandlingLists.Find(Sheet, pos);
      TTableHandlingList& cols = FCols.HandlingLists.Items(pos).Data;
      cols.Delete(colPos);
      if (cols.Count() == 0) FCols.HandlingLists.Delete(pos);
    }
  } else if (entry) {
    FCols.HandlingLists.Find(Sheet, pos);
    FCols.HandlingLists.Items(pos).Data.Items(colPos).Data = value;
  }
  if (IsKey != wasKey) {
    if (!FCols.Keys.Find(Sheet, pos)) FCols.Keys.Insert(pos, Sheet);
    TVtIntegerDynArray& keys = FCols.Keys.Items(pos).Data;
    int index;
    if (IsKey) {
      VtIntListFind(keys, Col, index);
      VtIntListInsert(keys, index, Col);
    } else if (VtIntListFind(keys, Col, index)) {
      VtIntListDelete(keys, index);
    }
    if (keys.empty()) FCols.Keys.Delete(pos);
  }
  PropChanging({number, Sheet}, false);
}

void TTableRules::SetColInsig(std::int32_t Sheet, std::int32_t Col, bool Insig, bool IsKey)
{
  PTableHandling current = FCols.GetHandlings(Sheet, Col);
  const bool key = FCols.GetIsKey(Sheet, Col);
  if (IsKey) {
    if (!key) SetColHandlings(Sheet, Col, current, true);
  } else if (current->Insig != Insig) {
    TTableHandling copy = *current;
    copy.Insig = Insig;
    SetColHandlings(Sheet, Col, &copy, false);
  } else if (key) {
    SetColHandlings(Sheet, Col, current, false);
  }
}

void TTableRules::SetSheetAlignKind(TTableAlignKind Kind)
{
  if (Kind == FSheetAlignKind) return;
  PropChanging(ipSheetAlign, true);
  FSheetAlignKind = Kind;
  PropChanging(ipSheetAlign, false);
}

void TTableRules::SetSheetAlignList(const TTableAlignList& List)
{
  if (List == FSheetAlignList) return;
  const TTableAlignList value = List;
  PropChanging(ipSheetAlign, true);
  FSheetAlignList = value;
  PropChanging(ipSheetAlign, false);
}

void TTableRules::Swap()
{
  TInherited::Swap();
  const auto swapKind = [](TTableAlignKind& Kind) {
    if (Kind == alignDetect) Kind = alignDetectRight;
    else if (Kind == alignDetectRight) Kind = alignDetect;
  };
  for (int i = 0; i < FCols.AlignKinds.Count(); ++i) swapKind(FCols.AlignKinds.Items(i).Data);
  swapKind(FSheetAlignKind);
  for (int i = 0; i < FCols.AlignLists.Count(); ++i) FCols.AlignLists.Items(i).Data.Swap();
  FSheetAlignList.Swap();
}

void TTableRules::PropsDummy()
{
  TInherited::PropsDummy();
  FAlignDefs.Clear();
  FAlignDefs.Insert(0, 0, AlignDef());
  FAlignSortList = {1};
  FCols.AlignKinds.Clear();
  FCols.AlignKinds.Insert(0, 0, alignDetect);
  const TTableAlignList list{{{0, -1}, {-1, 0}}};
  FCols.AlignLists.Clear();
  FCols.AlignLists.Insert(0, 0, list);
  FSheetAlignList = list;
  TTableHandlingList handlings;
  handlings.Insert(0, 1);
  FCols.HandlingLists.Clear();
  FCols.HandlingLists.Insert(0, 0, handlings);
  FCols.Keys.Clear();
  FCols.Keys.Insert(0, 0, {1});
}

// ---------------------------------------------------------------------------
// Storage

namespace {

constexpr const char* TableHandlingKeys[] = {"AsText", "DateTimeTolerance", "Insig", "NumTolerance",
                                             "NumToleranceRelative", "StrCaseInsig", "StrWSInsig"};

// The handling's keys with Prefix at the filer's current level; an entry
// that is all default keeps "AsText" (Force).
void TableHandlingWrite(TVtSettingsFiler& Filer, const std::string& Prefix, const TTableHandling& H, bool Force)
{
  const auto key = [&Prefix](int I) { return Prefix + TableHandlingKeys[I]; };
  Filer.WriteBool(key(0), H.AsText, Force && H == TTableHandling{} ? !H.AsText : false);
  Filer.WriteInt(key(1), H.DateTimeTolerance, 0);
  Filer.WriteBool(key(2), H.Insig, false);
  Filer.WriteFloat(key(3), H.NumTolerance, 0);
  Filer.WriteBool(key(4), H.NumToleranceRelative, false);
  Filer.WriteBool(key(5), H.StrCaseInsig, false);
  Filer.WriteBool(key(6), H.StrWSInsig, false);
}

TTableHandling TableHandlingRead(TVtSettingsFiler& Filer, const std::string& Prefix)
{
  const auto key = [&Prefix](int I) { return Prefix + TableHandlingKeys[I]; };
  TTableHandling h;
  h.AsText = Filer.ReadBool(key(0), false);
  h.DateTimeTolerance = std::max(Filer.ReadInt(key(1), 0), 0);
  h.Insig = Filer.ReadBool(key(2), false);
  const double tolerance = static_cast<float>(Filer.ReadFloat(key(3), 0));
  h.NumTolerance = std::isfinite(tolerance) && tolerance > 0 ? tolerance : 0;
  h.NumToleranceRelative = Filer.ReadBool(key(4), false);
  h.StrCaseInsig = Filer.ReadBool(key(5), false);
  h.StrWSInsig = Filer.ReadBool(key(6), false);
  return h;
}

}  // namespace

// Opens the collection Name, rewritten whole, for its children; removes it
// and answers false when it is to hold none.
bool TableWriteBegin(TVtSettingsFiler& Filer, const std::string& Name, bool Empty)
{
  if (Empty) {
    Filer.WriteEx(Name, {}, true, true);
    return false;
  }
  Filer.WriteEx(Name, {}, false, true);
  Filer.Down();
  return true;
}

// The next child of a collection, made even when it holds only defaults.
void TableWriteChild(TVtSettingsFiler& Filer, std::int32_t N)
{
  Filer.WriteAdd(VtIntToId(N));
  Filer.WriteEx({}, {}, false, false);
}

namespace {

void TableAlignListWrite(TVtSettingsFiler& Filer, const TTableAlignList& List)
{
  for (std::int32_t i = 0; i < List.Count(); ++i) {
    TableWriteChild(Filer, i);
    Filer.Down();
    Filer.WriteInt("Left", List.Items[static_cast<std::size_t>(i)][0], -1);
    Filer.WriteInt("Right", List.Items[static_cast<std::size_t>(i)][1], -1);
    Filer.Up();
  }
}

// Reads the entries "_0", "_1", ... below the current level up to the first
// missing one, then repairs the list.
TTableAlignList TableAlignListRead(TVtSettingsFiler& Filer)
{
  TTableAlignList list;
  Filer.Down();
  for (std::int32_t i = 0; i <= TableRulesMaxIndex && Filer.Find(VtIntToId(i)); ++i) {
    Filer.Down();
    TFile2IntegerArray item{Filer.ReadInt("Left", -1), Filer.ReadInt("Right", -1)};
    for (std::int32_t& index : item)
      if (index < 0 || index > TableRulesMaxIndex) index = -1;
    list.Add(item);
    Filer.Up();
  }
  Filer.Up();
  list.Fixup();
  return list;
}

}  // namespace

void TTableRules::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (TableWriteBegin(Filer, "AlignDef", FAlignDefs.Count() == 0)) {
    for (const auto& item : FAlignDefs.ItemList()) {
      TableWriteChild(Filer, item.Index);
      Filer.Down();
      item.Data.Write(Filer, true);
      Filer.Up();
    }
    Filer.Up();
  }
  Filer.WriteStr("AlignSort", VtIntListToStr(FAlignSortList, 0), {});
  if (TableWriteBegin(Filer, "ColAlign", FCols.AlignLists.Count() == 0)) {
    for (const auto& item : FCols.AlignLists.ItemList()) {
      TableWriteChild(Filer, item.Index);
      Filer.Down();
      TableAlignListWrite(Filer, item.Data);
      Filer.Up();
    }
    Filer.Up();
  }
  if (TableWriteBegin(Filer, "ColAlignKind", FCols.AlignKinds.Count() == 0)) {
    for (const auto& item : FCols.AlignKinds.ItemList()) {
      Filer.WriteAdd(VtIntToId(item.Index));
      Filer.WriteVal({}, std::string(TableAlignKindNames[item.Data]), false);
    }
    Filer.Up();
  }
  TableHandlingWrite(Filer, "Col", FCols.Handling, false);
  if (TableWriteBegin(Filer, "ColHandling", FCols.HandlingLists.Count() == 0)) {
    for (const auto& sheet : FCols.HandlingLists.ItemList()) {
      TableWriteChild(Filer, sheet.Index);
      Filer.Down();
      for (const auto& col : sheet.Data.ItemList()) {
        TableWriteChild(Filer, col.Index);
        Filer.Down();
        TableHandlingWrite(Filer, {}, col.Data, true);
        Filer.Up();
      }
      Filer.Up();
    }
    Filer.Up();
  }
  if (TableWriteBegin(Filer, "ColKeys", FCols.Keys.Count() == 0)) {
    for (const auto& item : FCols.Keys.ItemList()) {
      Filer.WriteAdd(VtIntToId(item.Index));
      Filer.WriteVal({}, VtIntListToStr(item.Data, 0), false);
    }
    Filer.Up();
  }
  if (TableWriteBegin(Filer, "SheetAlign", FSheetAlignList.Count() == 0)) {
    TableAlignListWrite(Filer, FSheetAlignList);
    Filer.Up();
  }
}

void TTableRules::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);

  TTableAlignDefList defs;
  TableReadChildren(Filer, "AlignDef", [&](std::int32_t Sheet) {
    Filer.Down();
    TLineAlignDef def;
    def.Read(Filer, true);
    Filer.Up();
    TableSparseSet(defs, Sheet, def);
  });
  SetAlignDefList(&defs);

  SetAlignSortList(VtStrToIntListEx(Filer.ReadStr("AlignSort", {}), 0, TableRulesMaxIndex, 0));

  TTableCols cols;
  TableReadChildren(Filer, "ColAlign", [&](std::int32_t Sheet) {
    TableSparseSet(cols.AlignLists, Sheet, TableAlignListRead(Filer));
  });
  TableReadChildren(Filer, "ColAlignKind", [&](std::int32_t Sheet) {
    const auto kind = static_cast<TTableAlignKind>(Filer.ReadEnum({}, TableAlignKindInfo, alignDefault));
    if (kind != alignDefault) TableSparseSet(cols.AlignKinds, Sheet, kind);
  });
  cols.Handling = TableHandlingRead(Filer, "Col");
  TableReadChildren(Filer, "ColHandling", [&](std::int32_t Sheet) {
    TTableHandlingList list;
    TableReadEach(Filer, [&](std::int32_t Col) {
      Filer.Down();
      TableSparseSet(list, Col, TableHandlingRead(Filer, {}));
      Filer.Up();
    });
    if (list.Count() != 0) TableSparseSet(cols.HandlingLists, Sheet, std::move(list));
  });
  TableReadChildren(Filer, "ColKeys", [&](std::int32_t Sheet) {
    TVtIntegerDynArray keys = VtStrToIntListEx(Filer.ReadStr({}, {}), 0, TableRulesMaxIndex, 0);
    if (!keys.empty()) TableSparseSet(cols.Keys, Sheet, std::move(keys));
  });
  SetCols(&cols);

  TTableAlignList sheets;
  if (Filer.Find("SheetAlign")) sheets = TableAlignListRead(Filer);
  SetSheetAlignList(sheets);
}
