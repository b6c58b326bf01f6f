/*
 * Checks that the queue hands out the job with the highest priority first and keeps doing so as
 * jobs are removed or change. The queue learns the order only through CompareJobs, and Add answers
 * a handle by which a job is later deleted or moved. A job's priority is changed first and
 * Reprioritize called afterwards, so that the queue compares the new value.
 */
#include "VtPriorityQueue.h"

#include "VtClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

namespace {

struct TJob {
  int Priority;
  PVtPriorityQueueEntry Handle = nullptr;
};

// Positive when the first job has the higher priority, so 9 against 5 gives 1 and 9 goes to the
// top.
std::int32_t CompareJobs(void* AItem1, void* AItem2)
{
  const int a = static_cast<TJob*>(AItem1)->Priority, b = static_cast<TJob*>(AItem2)->Priority;
  return a > b ? 1 : a < b ? -1 : 0;
}

int PriorityOf(void* Item)
{
  return static_cast<TJob*>(Item)->Priority;
}

TEST(PriorityQueue, TopComesOutFirstAndFollowsReprioritize)
{
  TJob five{5}, nine{9}, seven{7};
  TVtPriorityQueue queue(CompareJobs);
  five.Handle = queue.Add(&five);
  queue.Add(&nine);
  queue.Add(&seven);
  EXPECT_EQ(queue.PeekTop(), &nine);

  five.Priority = 10;
  queue.Reprioritize(five.Handle);
  EXPECT_EQ(queue.RemoveTop(), &five);
  EXPECT_EQ(queue.RemoveTop(), &nine);
  EXPECT_EQ(queue.RemoveTop(), &seven);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(PriorityQueue, EmptyQueueRaisesInsteadOfReadingNothing)
{
  TVtPriorityQueue queue(CompareJobs);
  EXPECT_THROW(queue.PeekTop(), EListError);
  EXPECT_THROW(queue.RemoveTop(), EListError);
}

// Random pushes, pops, removals and re-prioritisations against a multiset of
// priorities; after every step the heap order and every handle's position are
// checked.
TEST(PriorityQueue, MatchesMultisetModel)
{
  // The fixed seed gives the same sequence of steps in every run.
  std::mt19937 random(7);
  // The queue holds plain pointers to the jobs; with unique_ptr their addresses stay the same when
  // the vector grows or reorders.
  std::vector<std::unique_ptr<TJob>> jobs;  // queued jobs
  std::multiset<int> model;
  TVtPriorityQueue queue(CompareJobs);

  auto take = [&](std::size_t Index) {
    // Erases through an iterator, as erasing by value would remove every job of equal priority.
    // This also frees the job, so the queue must have let go of it before.
    model.erase(model.find(jobs[Index]->Priority));
    jobs[Index] = std::move(jobs.back());
    jobs.pop_back();
  };
  auto indexOf = [&](void* Item) {
    for (std::size_t i = 0; i < jobs.size(); ++i)
      if (jobs[i].get() == Item) return i;
    ADD_FAILURE() << "item not queued";
    return std::size_t{0};
  };

  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(random() % 10);
    const int priority = static_cast<int>(random() % 50);  // many ties
    // An empty queue always gets a job, so the other branches have one to work on.
    if (op < 4 || jobs.empty()) {
      jobs.push_back(std::make_unique<TJob>(TJob{priority}));
      jobs.back()->Handle = queue.Add(jobs.back().get());
      model.insert(priority);
    } else if (op < 6) {
      void* top = queue.RemoveTop();
      // Among ties any job may come out, so only the priority is compared.
      ASSERT_EQ(PriorityOf(top), *model.rbegin());
      take(indexOf(top));
    } else if (op < 8) {
      const std::size_t i = random() % jobs.size();
      queue.Delete(jobs[i]->Handle);
      take(i);
    } else {
      TJob& job = *jobs[random() % jobs.size()];
      model.erase(model.find(job.Priority));
      job.Priority = priority;
      model.insert(priority);
      queue.Reprioritize(job.Handle);
    }

    ASSERT_EQ(queue.Count(), static_cast<int>(model.size()));
    if (!queue.IsEmpty()) {
      ASSERT_EQ(PriorityOf(queue.PeekTop()), *model.rbegin());
    }
    for (int i = 1; i < queue.Count(); ++i) {
      // The parent of entry i is at (i - 1) / 2: entries 3 and 4 both have parent 1.
      ASSERT_LE(PriorityOf(queue.Items(i)), PriorityOf(queue.Items((i - 1) / 2))) << "heap order at " << i;
    }
    for (const auto& job : jobs) ASSERT_EQ(queue.Items(job->Handle->Position), job.get());
  }

  // Draining gives the model's priorities in descending order.
  for (auto it = model.rbegin(); it != model.rend(); ++it) ASSERT_EQ(PriorityOf(queue.RemoveTop()), *it);
  EXPECT_TRUE(queue.IsEmpty());
}

}  // namespace
