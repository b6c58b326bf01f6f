#include "DvState.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The owner of a position list; counts the change notices the list sends.
class TPositionsHolder : public TVtPersistentOf<TPositionsHolder, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TPositionsHolder(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(AOwner), Positions(std::make_unique<TFormPosList>(this))
  {
  }
  void PropChangingEx(const TVtIntegerDynArray& /*Path*/, bool AChanging) override { Notices.push_back(AChanging); }
  std::unique_ptr<TFormPosList> Positions;
  std::vector<bool> Notices;
  // The notices since the last call, which forgets them.
  std::vector<bool> TakeNotices() { return std::exchange(Notices, {}); }
};

std::vector<std::pair<std::string, std::string>> PairsOf(const TVtPersistentStrList& List)
{
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < List.Count(); ++i) pairs.emplace_back(List.Items(i)->Name, List.Items(i)->Value);
  return pairs;
}

TDvScreenFacts Screen()
{
  TDvScreenFacts s;
  s.ActiveArea = {0, 25, 1920, 1080};
  s.Monitors.push_back({{0, 0, 1920, 1080}, {0, 25, 1920, 1080}});
  return s;
}

TDvFormFacts WindowAt(TDvRect Bounds)
{
  TDvFormFacts f;
  f.Bounds = Bounds;
  f.NormalFrame = {0, 0, 400, 300};
  f.TitleHeight = 28;
  return f;
}

}  // namespace

constinit const TVtPersistentClassRec TPositionsHolder::ClassRec = VtClassRec<TPositionsHolder>(
    "TPositionsHolder", [] { return VtProps(VtProp<&TPositionsHolder::Positions>("Positions")); });

TEST(DvStateTest, FormPosListKeepsOnePositionPerWindow)
{
  TPositionsHolder holder;
  TFormPosList& list = *holder.Positions;
  list.Assign(WindowAt({100, 120, 900, 720}), "TViewForm");
  EXPECT_EQ(holder.TakeNotices(), (std::vector<bool>{true, false}));
  list.Assign(WindowAt({100, 120, 900, 720}), "TViewForm");
  EXPECT_TRUE(holder.TakeNotices().empty()) << "the same position changes nothing";
  TDvFormFacts moved = WindowAt({200, 220, 1000, 820});
  moved.WindowState = wsMaximized;
  list.Assign(moved, "TViewForm");
  EXPECT_EQ(holder.TakeNotices(), (std::vector<bool>{true, false}));
  list.Assign(WindowAt({50, 60, 450, 360}), "TOptionsDialog");
  EXPECT_EQ(holder.TakeNotices(), (std::vector<bool>{true, false}));
  EXPECT_EQ(PairsOf(list), (std::vector<std::pair<std::string, std::string>>{
                               {"TOptionsDialog", "50;60;450;360"}, {"TViewForm", "200;220;1000;820;M"}}));

  const TDvFormPlacement restored = list.AssignTo(WindowAt({}), Screen(), "TViewForm");
  EXPECT_EQ(restored.Action, paMaximize);
  EXPECT_EQ(restored.Bounds, (TDvRect{200, 220, 210, 230}));
  const TDvFormPlacement unknown = list.AssignTo(WindowAt({}), Screen(), "TAboutDialog");
  EXPECT_EQ(unknown.Action, paNormal);
  EXPECT_EQ(unknown.Bounds, (TDvRect{760, 402, 1160, 702})) << "centred on the screen";
  EXPECT_TRUE(holder.TakeNotices().empty());
}

TEST(DvStateTest, FormPosListPlaceholders)
{
  TFormPosList list;
  list.PropsDummy();
  EXPECT_EQ(PairsOf(list), (std::vector<std::pair<std::string, std::string>>{{"ADummy", "5;6;7;8;M;96"},
                                                                              {"Dummy", "1;2;3;4;M;96"}}));
}
