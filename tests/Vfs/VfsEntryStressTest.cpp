#include "VfsTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <thread>

namespace {

class TNoticeCounter : public IVfsChangeSink {
public:
  TNoticeCounter() { VfsManager()->SetChangeSink(this); }
  ~TNoticeCounter() { VfsManager()->SetChangeSink(nullptr); }
  void AddChange(IVfsEntryEx*, TVfsEntryChangeType) override { Count.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<long> Count{0};
};

}  // namespace

// A loader lists a folder again and again, each pass leaving out another
// third of the names, so children are removed into the deleted list and
// revived from it; meanwhile other threads take children, hold them for a
// while, enumerate the folder and drop their references, so the last
// reference of a removed child falls while the loader may be reviving it.
TEST(VfsEntryStress, ChildrenReleasedAndRevivedWhileTheFolderLoads)
{
  TNoticeCounter notices;
  TTestVfsTree tree;
  TTestVfsTree::Load(tree.Root.get(), {{"d", etDir}});
  const IVfsEntryExRef d = TTestVfsTree::Child(tree.Root.get(), "d");
  constexpr int NameCount = 48, Passes = 400, Holders = 3;
  std::array<std::string, NameCount> names;
  for (int i = 0; i < NameCount; ++i) names[static_cast<std::size_t>(i)] = "n" + std::to_string(i);
  const auto listed = [](int I, int Pass) { return (I + Pass) % 3 != 0; };
  const auto sizeOf = [](int I, int Pass) { return std::int64_t(I) * 10 + Pass % 5; };

  std::atomic<bool> done{false};
  std::atomic<long> identityFailures{0}, nameFailures{0};
  std::thread loader([&] {
    for (int pass = 0; pass < Passes; ++pass) {
      d->BeginLoad();
      for (int i = 0; i < NameCount; ++i) {
        if (!listed(i, pass)) continue;
        const IVfsEntryExRef child = d->GetChild(names[static_cast<std::size_t>(i)], etFile, true);
        child->SetSize(sizeOf(i, pass));
        child->EndUpdate();
      }
      d->EndLoad();
    }
    done = true;
  });
  std::vector<std::thread> holders;
  for (int h = 0; h < Holders; ++h) {
    holders.emplace_back([&, h] {
      std::mt19937 random(static_cast<unsigned>(h + 1));
      // What this thread holds, by name index.
      std::array<IVfsEntryExRef, NameCount> held;
      while (!done) {
        const int i = static_cast<int>(random() % NameCount);
        const std::string& name = names[static_cast<std::size_t>(i)];
        IVfsEntryExRef found;
        if (d->FindChild(name, found, false)) {
          if (found->Name() != name) ++nameFailures;
          // A held child that was removed comes back as itself.
          if (held[static_cast<std::size_t>(i)] && held[static_cast<std::size_t>(i)] != found) ++identityFailures;
        }
        // Hold about half of the time; dropping may free a removed child.
        if (random() % 2) held[static_cast<std::size_t>(i)] = found;
        else held[static_cast<std::size_t>(i)].reset();
        if (random() % 16 == 0) {
          const IVfsEnumEntriesExRef children = d->EnumChildren(false);
          IVfsEntryExRef child;
          while (children->Next(child)) child->IsDeleted();
        }
      }
    });
  }
  loader.join();
  for (std::thread& t : holders) t.join();

  EXPECT_EQ(identityFailures, 0);
  EXPECT_EQ(nameFailures, 0);
  EXPECT_GT(notices.Count, 0);
  // The sums agree with the last listing, and no removed child is left over.
  std::int64_t sum = 0;
  for (int i = 0; i < NameCount; ++i) {
    if (!listed(i, Passes - 1)) continue;
    const IVfsEntryExRef child = TTestVfsTree::Child(d.get(), names[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(child) << names[static_cast<std::size_t>(i)];
    EXPECT_EQ(child->Size(), sizeOf(i, Passes - 1));
    sum += sizeOf(i, Passes - 1);
  }
  EXPECT_EQ(d->Size(), sum);
  EXPECT_EQ(tree.Root->Size(), sum);
  const TVfsContainerData* data = AsTVfsEntry(d.get())->ContainerData();
  EXPECT_EQ(data->Deleted ? data->Deleted->Count() : 0, 0);
}
