/*
 * Checks a list that stores values only at some indexes, as entries in ascending order of Index.
 * An entry's position in the list and its Index are different numbers: Find turns an index into a
 * position, and Insert, Delete, Items and Update take positions, while Get and Set work by index.
 * DataCount follows from the last entry, as its index plus one.
 */
#include "VtSparseList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::int32_t> SparseIndexes(const TVtSparseList<std::string>& List)
{
  std::vector<std::int32_t> result;
  for (const auto& item : List.ItemList()) result.push_back(item.Index);
  return result;
}

TEST(VtSparseList, FindOnAnEmptyListAnswersPositionZero)
{
  TVtSparseList<std::string> list;
  int pos = -1;
  EXPECT_FALSE(list.Find(7, pos));
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(list.DataCount(), 0);
}

TEST(VtSparseList, InsertingAtFoundPositionsKeepsTheOrder)
{
  TVtSparseList<std::string> list;
  for (std::int32_t index : {5, 1, 3}) {
    int pos;
    ASSERT_FALSE(list.Find(index, pos));
    list.Insert(pos, index, "v" + std::to_string(index));
  }
  EXPECT_EQ(SparseIndexes(list), (std::vector<std::int32_t>{1, 3, 5}));
  EXPECT_EQ(list.DataCount(), 6);

  int pos = -1;
  EXPECT_TRUE(list.Find(3, pos));
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(list.Items(pos).Data, "v3");
  // A failed Find answers the position of the first larger index: among 1, 3, 5 the index 4
  // belongs at 2, before the 5. Past the last entry it answers Count.
  EXPECT_FALSE(list.Find(4, pos));
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(list.Find(9, pos));
  EXPECT_EQ(pos, 3);

  // The default value when no data is given.
  ASSERT_FALSE(list.Find(0, pos));
  list.Insert(pos, 0);
  EXPECT_EQ(list.Items(0).Data, "");
}

TEST(VtSparseList, UpdateMovesTheIndexesFromAPosition)
{
  TVtSparseList<std::string> list;
  list.Assign({{"a", 1}, {"b", 3}, {"c", 5}});
  // Adds 2 to each index from position 1 on: 3 becomes 5 and 5 becomes 7, so DataCount rises from
  // 6 to 8.
  list.Update(1, 2);
  EXPECT_EQ(SparseIndexes(list), (std::vector<std::int32_t>{1, 5, 7}));
  EXPECT_EQ(list.DataCount(), 8);
  EXPECT_EQ(list.Items(1).Data, "b");
  list.Update(3, 10);  // the end: nothing moves
  EXPECT_EQ(SparseIndexes(list), (std::vector<std::int32_t>{1, 5, 7}));
}

TEST(VtSparseList, DeletingTheOnlyEntryLeavesAnEmptyList)
{
  TVtSparseList<std::string> list;
  list.Insert(0, 4, "x");
  EXPECT_EQ(list.DataCount(), 5);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.DataCount(), 0);
}

TEST(VtSparseList, PositionsOutOfRangeRaise)
{
  TVtSparseList<std::string> list;
  list.Assign({{"a", 1}});
  // With one entry, position 1 is already too far for Delete. Insert and Update also accept Count
  // itself, the end, so they raise only from 2 on.
  EXPECT_THROW(list.Delete(1), EListError);
  EXPECT_THROW(list.Insert(2, 9), EListError);
  EXPECT_THROW(list.Items(-1), EListError);
  EXPECT_THROW(list.Update(2, 1), EListError);
  EXPECT_EQ(list.Count(), 1);
}

TEST(VtSparseList, GetAndSetKeepOnlyValuesOtherThanTheDefault)
{
  TVtSparseList<std::int32_t> list;
  list.Set(2, 7, -1);
  list.Set(0, -1, -1);  // the default: no entry
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Get(2, -1), 7);
  EXPECT_EQ(list.Get(1, -1), -1);
  list.Set(2, 8, -1);
  EXPECT_EQ(list.Get(2, -1), 8);
  // Setting the default on an existing entry removes it, so Count falls back to 0.
  list.Set(2, -1, -1);
  EXPECT_EQ(list.Count(), 0);

  // A value record: a copy is its own.
  list.Set(3, 1);
  TVtSparseList<std::int32_t> copy = list;
  copy.Set(3, 2);
  EXPECT_EQ(list.Get(3), 1);
  EXPECT_NE(copy, list);
}

}  // namespace
