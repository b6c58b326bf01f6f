#include "VtComponent.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records its notifications and its destruction in a shared journal.
class TJournalComponent : public TComponent {
public:
  TJournalComponent(TComponent* AOwner, std::string AName, std::vector<std::string>& AJournal)
      : TComponent(AOwner), FJournal(AJournal)
  {
    SetName(std::move(AName));
  }
  ~TJournalComponent() override { FJournal.push_back("free " + Name()); }

  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    // AComponent may be partly destroyed: only its address is used.
    Seen.push_back({AComponent, Operation});
    FJournal.push_back(Name() + (Operation == opInsert ? " insert " : " remove ") + NameOf(AComponent));
  }
  std::vector<std::pair<TComponent*, TOperation>> Seen;
  void Know(TComponent* AComponent, std::string AName) { FKnown.push_back({AComponent, std::move(AName)}); }

private:
  std::string NameOf(TComponent* AComponent) const
  {
    for (const auto& [component, name] : FKnown)
      if (component == AComponent) return name;
    return "?";
  }
  std::vector<std::string>& FJournal;
  std::vector<std::pair<TComponent*, std::string>> FKnown;
};

}  // namespace

TEST(Component, OwnerFreesItsComponentsLastFirstAndAnEarlyFreeLeavesTheOwner)
{
  std::vector<std::string> journal;
  auto owner = std::make_unique<TJournalComponent>(nullptr, "owner", journal);
  auto* a = new TJournalComponent(owner.get(), "a", journal);
  owner->Know(a, "a");
  auto* b = new TJournalComponent(owner.get(), "b", journal);
  owner->Know(b, "b");
  auto* c = new TJournalComponent(owner.get(), "c", journal);
  owner->Know(c, "c");
  EXPECT_EQ(owner->Owner(), nullptr);
  EXPECT_EQ(b->Owner(), owner.get());
  ASSERT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(0), a);
  EXPECT_EQ(owner->Components(2), c);
  EXPECT_THAT([&owner] { owner->Components(3); }, testing::Throws<EListError>());
  using TSeen = std::pair<TComponent*, TComponent::TOperation>;
  EXPECT_THAT(owner->Seen, testing::ElementsAre(TSeen{a, TComponent::opInsert}, TSeen{b, TComponent::opInsert},
                                                 TSeen{c, TComponent::opInsert}));

  journal.clear();
  delete b;
  EXPECT_THAT(journal, testing::ElementsAre("free b", "owner remove b"));
  ASSERT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->Components(1), c);

  journal.clear();
  owner.reset();
  // The owner's own part is gone when its components leave it: it is not told.
  EXPECT_THAT(journal, testing::ElementsAre("free owner", "free c", "free a"));
}

TEST(Component, FreeNotificationsComeFirstAndEitherSideMayGoFirst)
{
  std::vector<std::string> journal;
  auto watched = std::make_unique<TJournalComponent>(nullptr, "watched", journal);
  auto* child = new TJournalComponent(watched.get(), "child", journal);
  auto watcher = std::make_unique<TJournalComponent>(nullptr, "watcher", journal);
  watcher->Know(watched.get(), "watched");
  auto gone = std::make_unique<TJournalComponent>(nullptr, "gone", journal);
  auto removed = std::make_unique<TJournalComponent>(nullptr, "removed", journal);
  watched->FreeNotification(watcher.get());
  watched->FreeNotification(watcher.get());  // once only
  watched->FreeNotification(gone.get());
  watched->FreeNotification(removed.get());
  watched->RemoveFreeNotification(removed.get());
  gone.reset();  // the watched one must not tell it any more
  (void)child;

  journal.clear();
  watched.reset();
  // Told before the owned components are freed.
  EXPECT_THAT(journal, testing::ElementsAre("free watched", "watcher remove watched", "free child"));

  // The other way round: the component that asked goes first.
  auto second = std::make_unique<TJournalComponent>(nullptr, "second", journal);
  second->FreeNotification(watcher.get());
  journal.clear();
  watcher.reset();
  second.reset();
  EXPECT_THAT(journal, testing::ElementsAre("free watcher", "free second"));
}

TEST(Component, AnOwnersFreeMarksEveryComponentItOwnsAsDestroyingFirst)
{
  // What each component saw of the others when told or freed.
  struct TProbe : TComponent {
    using TComponent::TComponent;
    std::vector<TComponent*> Others;
    std::vector<std::string>* Seen = nullptr;
    void Look(const char* When)
    {
      std::string line = When;
      for (TComponent* other : Others) line += other->Destroying() ? " yes" : " no";
      Seen->push_back(line);
    }
    void Notification(TComponent*, TOperation Operation) override
    {
      if (Seen && Operation == opRemove) Look("told");
    }
    ~TProbe() override
    {
      if (Seen) Look("free");
    }
  };
  std::vector<std::string> seen;
  auto* owner = new TProbe(nullptr);
  auto* a = new TProbe(owner);
  auto* inner = new TProbe(a);
  auto* b = new TProbe(owner);
  TProbe watcher(nullptr);
  owner->FreeNotification(&watcher);
  EXPECT_FALSE(a->Destroying());
  watcher.Others = {owner, a, inner, b};
  watcher.Seen = &seen;
  b->Others = {a, inner};
  b->Seen = &seen;

  delete owner;
  // The watcher is told with everything marked; b, freed first, sees a and
  // a's own component marked although their destructors have not begun.
  EXPECT_THAT(seen, testing::ElementsAre("told yes yes yes yes", "free yes yes"));
  watcher.Seen = nullptr;
}
