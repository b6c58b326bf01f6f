#include "VtPriorityQueue.h"

#include "VtClasses.h"

#include <utility>

TVtPriorityQueue::TVtPriorityQueue(TVtPriorityCompareFunc Compare)
    : FCompare(std::move(Compare))
{
}

PVtPriorityQueueEntry TVtPriorityQueue::Add(void* Item)
{
  // Count() is read before the push, so it is the index the entry is about to get.
  auto entry = new TVtPriorityQueueEntry{Item, Count()};
  FItems.push_back(entry);
  MoveUp(entry->Position);
  return entry;
}

void* TVtPriorityQueue::PeekTop() const
{
  if (FItems.empty()) throw EListError("Priority queue is empty");
  return FItems.front()->Item;
}

void* TVtPriorityQueue::RemoveTop()
{
  void* result = PeekTop();
  Delete(FItems.front());
  return result;
}

void TVtPriorityQueue::Delete(PVtPriorityQueueEntry Handle)
{
  const std::int32_t pos = Handle->Position;
  PVtPriorityQueueEntry last = FItems.back();
  FItems.pop_back();
  delete Handle;
  if (last == Handle) return;
  // The last entry fills the gap and may have to go either way: with priorities 10, 5, 9, 1, 2, 8,
  // 7, deleting the 1 puts 7 under 5, so it moves up.
  Place(last, pos);
  Reprioritize(last);
}

void TVtPriorityQueue::Reprioritize(PVtPriorityQueueEntry Handle)
{
  const std::int32_t pos = Handle->Position;
  if (pos > 0 && FCompare(Handle->Item, FItems[static_cast<std::size_t>((pos - 1) / 2)]->Item) > 0)
    MoveUp(pos);
  else
    MoveDown(pos);
}

void TVtPriorityQueue::Clear()
{
  for (PVtPriorityQueueEntry entry : FItems) delete entry;
  FItems.clear();
}

void TVtPriorityQueue::MoveUp(std::int32_t I)
{
  PVtPriorityQueueEntry entry = FItems[static_cast<std::size_t>(I)];
  while (I > 0) {
    const std::int32_t parent = (I - 1) / 2;
    PVtPriorityQueueEntry p = FItems[static_cast<std::size_t>(parent)];
    if (FCompare(entry->Item, p->Item) <= 0) break;
    Place(p, I);
    I = parent;
  }
  // Parents were shifted down over the gap, so the entry is written just once, here.
  Place(entry, I);
}

void TVtPriorityQueue::MoveDown(std::int32_t I)
{
  PVtPriorityQueueEntry entry = FItems[static_cast<std::size_t>(I)];
  const std::int32_t count = Count();
  for (;;) {
    std::int32_t child = 2 * I + 1;
    if (child >= count) break;
    PVtPriorityQueueEntry c = FItems[static_cast<std::size_t>(child)];
    if (child + 1 < count) {
      PVtPriorityQueueEntry right = FItems[static_cast<std::size_t>(child) + 1];
      // The left child wins ties.
      if (FCompare(c->Item, right->Item) < 0) {
        ++child;
        c = right;
      }
    }
    if (FCompare(entry->Item, c->Item) >= 0) break;
    Place(c, I);
    I = child;
  }
  Place(entry, I);
}
