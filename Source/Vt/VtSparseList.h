// The sparse list: a map from a non-negative index (a sheet, column or row
// number) to a value, for settings that exist for a few indexes only and take
// their default everywhere else. A value type, copied by assignment; the
// entries lie in one vector sorted by ascending index, each index at most
// once, and are found by binary search.
//
// The owner's pattern (Get and Set do it):
//
//   int pos;
//   if (List.Find(Column, pos)) { if (Value == Default) List.Delete(pos); else List.Items(pos).Data = Value; }
//   else if (Value != Default) List.Insert(pos, Column, Value);
//
// Positions passed to Insert, Delete and Update are those Find answers;
// a position out of range raises EListError. Nothing locks.
#pragma once

#include "VtSysUtils.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

template <typename T>
struct TVtSparseItem {
  T Data{};
  std::int32_t Index = 0;

  friend bool operator==(const TVtSparseItem&, const TVtSparseItem&) = default;
};

template <typename T>
class TVtSparseList {
public:
  using TItem = TVtSparseItem<T>;

  // Replaces the entries by Items, which must be sorted by ascending index.
  void Assign(std::vector<TItem> Items) { FItems = std::move(Items); }
  void Clear() { FItems = {}; }

  int Count() const { return static_cast<int>(FItems.size()); }
  const TItem& Items(int Pos) const { return FItems[Checked(Pos, Count())]; }
  TItem& Items(int Pos) { return FItems[Checked(Pos, Count())]; }
  const std::vector<TItem>& ItemList() const { return FItems; }

  // 0 for an empty list, else the last entry's index plus 1: the extent the
  // entries cover.
  std::int32_t DataCount() const { return FItems.empty() ? 0 : FItems.back().Index + 1; }

  // True and the entry's position when Index has an entry; else false and
  // the position where an entry for Index belongs (before the first entry
  // with a greater index).
  bool Find(std::int32_t Index, int& Pos) const
  {
    int low = 0, high = Count() - 1;
    while (low <= high) {
      const int mid = low + (high - low) / 2;
      const std::int32_t at = FItems[static_cast<std::size_t>(mid)].Index;
      if (at < Index) low = mid + 1;
      else if (at > Index) high = mid - 1;
      else {
        Pos = mid;
        return true;
      }
    }
    Pos = low;
    return false;
  }

  // A new entry for Index at Pos, the entries from Pos moving up by one.
  void Insert(int Pos, std::int32_t Index, T Data = T{})
  {
    FItems.insert(FItems.begin() + Checked(Pos, Count() + 1), TItem{std::move(Data), Index});
  }
  // Removes the entry at Pos, the entries after it moving down by one.
  void Delete(int Pos) { FItems.erase(FItems.begin() + Checked(Pos, Count())); }
  // Adds Delta to the index of every entry from Pos to the end (sheets,
  // columns or rows were inserted or deleted before them).
  void Update(int Pos, std::int32_t Delta)
  {
    for (std::size_t i = Checked(Pos, Count() + 1); i < FItems.size(); ++i) FItems[i].Index += Delta;
  }

  // The data of Index, or Default when it has no entry.
  T Get(std::int32_t Index, const T& Default = T{}) const
  {
    int pos;
    return Find(Index, pos) ? FItems[static_cast<std::size_t>(pos)].Data : Default;
  }
  // Stores Value for Index; a value equal to Default removes the entry.
  void Set(std::int32_t Index, T Value, const T& Default = T{})
  {
    int pos;
    if (Find(Index, pos)) {
      if (Value == Default) Delete(pos);
      else FItems[static_cast<std::size_t>(pos)].Data = std::move(Value);
    } else if (!(Value == Default)) {
      Insert(pos, Index, std::move(Value));
    }
  }

  friend bool operator==(const TVtSparseList&, const TVtSparseList&) = default;

private:
  static std::size_t Checked(int Pos, int Limit)
  {
    if (Pos < 0 || Pos >= Limit)
      throw EListError("Sparse list position out of bounds (" + std::to_string(Pos) + ")");
    return static_cast<std::size_t>(Pos);
  }

  std::vector<TItem> FItems;
};
