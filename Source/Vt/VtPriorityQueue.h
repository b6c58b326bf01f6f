// A binary max-heap of pointers with stable handles, so that queued items can
// be removed or re-prioritised while they wait.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Positive when AItem1 should come out before AItem2, zero for equal priority.
using TVtPriorityCompareFunc = std::function<std::int32_t(void* AItem1, void* AItem2)>;

// One queued item. Its address is the item's handle, valid until the item
// leaves the queue.
struct TVtPriorityQueueEntry {
  void* Item;
  std::int32_t Position;  // index in the heap
};
using PVtPriorityQueueEntry = TVtPriorityQueueEntry*;

// Items of equal priority come out in no particular order. The queue owns the
// entries, never the items.
class TVtPriorityQueue {
public:
  explicit TVtPriorityQueue(TVtPriorityCompareFunc Compare);
  TVtPriorityQueue(const TVtPriorityQueue&) = delete;
  TVtPriorityQueue& operator=(const TVtPriorityQueue&) = delete;
  ~TVtPriorityQueue() { Clear(); }

  PVtPriorityQueueEntry Add(void* Item);
  // Both raise EListError on an empty queue.
  void* PeekTop() const;
  void* RemoveTop();
  // Removes a queued item by its handle; the handle is invalid afterwards.
  void Delete(PVtPriorityQueueEntry Handle);
  // Restores the order after the caller changed what the item compares by.
  void Reprioritize(PVtPriorityQueueEntry Handle);

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  // The item at heap position I (heap order, not sorted).
  void* Items(int I) const { return FItems[static_cast<std::size_t>(I)]->Item; }
  void Clear();

private:
  void MoveUp(std::int32_t I);
  void MoveDown(std::int32_t I);
  void Place(PVtPriorityQueueEntry Entry, std::int32_t I)
  {
    FItems[static_cast<std::size_t>(I)] = Entry;
    Entry->Position = I;
  }

  TVtPriorityCompareFunc FCompare;
  std::vector<PVtPriorityQueueEntry> FItems;  // owned entries in heap order
};
