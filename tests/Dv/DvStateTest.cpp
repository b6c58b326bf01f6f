/*
 * Tests the saved program state: window positions, custom colours and switches, in memory, in a
 * settings file and through the global state manager. Small helper classes override PropChangingEx
 * to record change notices, so the tests can check that a real change gives one pair, before and
 * after, and that a repeated value gives none. Taking the notices also empties the record, so each
 * check sees just what happened since the one before. Other helpers build a fixed screen and
 * window facts, which makes the expected coordinates computable by hand.
 */
#include "DvState.h"

#include "DvSettingsTestSupport.h"
#include "TestFiles.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"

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
  // The list gets this holder as its owner; that link is what brings its change notices to
  // PropChangingEx below.
  explicit TPositionsHolder(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(AOwner), Positions(std::make_unique<TFormPosList>(this))
  {
  }
  // True is recorded before a change and false after it, so {true, false} means one complete
  // change.
  void PropChangingEx(const TVtIntegerDynArray& /*Path*/, bool AChanging) override { Notices.push_back(AChanging); }
  std::unique_ptr<TFormPosList> Positions;
  std::vector<bool> Notices;
  // The notices since the last call, which forgets them.
  std::vector<bool> TakeNotices() { return std::exchange(Notices, {}); }
};

// Copies the entries in list order, so comparing the result checks the sorting as well as the
// contents.
std::vector<std::pair<std::string, std::string>> PairsOf(const TVtPersistentStrList& List)
{
  std::vector<std::pair<std::string, std::string>> pairs;
  for (int i = 0; i < List.Count(); ++i) pairs.emplace_back(List.Items(i)->Name, List.Items(i)->Value);
  return pairs;
}

// One monitor of 1920 by 1080 whose usable area starts 25 down from the top. The centred position
// expected further down depends on these numbers.
TDvScreenFacts StateTestScreen()
{
  TDvScreenFacts s;
  s.ActiveArea = {0, 25, 1920, 1080};
  s.Monitors.push_back({{0, 0, 1920, 1080}, {0, 25, 1920, 1080}});
  return s;
}

// NormalFrame gives the window a size of 400 by 300, which is used when no position was saved for
// it.
TDvFormFacts WindowAt(TDvRect Bounds)
{
  TDvFormFacts f;
  f.Bounds = Bounds;
  f.NormalFrame = {0, 0, 400, 300};
  f.TitleHeight = 28;
  return f;
}

}  // namespace

// constinit demands constant initialization, so the record is ready before dynamic initializers
// run.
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
  // The window is already in the list, so its entry is replaced and the count stays at one.
  list.Assign(moved, "TViewForm");
  EXPECT_EQ(holder.TakeNotices(), (std::vector<bool>{true, false}));
  list.Assign(WindowAt({50, 60, 450, 360}), "TOptionsDialog");
  EXPECT_EQ(holder.TakeNotices(), (std::vector<bool>{true, false}));
  // Entries are sorted by name, not by time of assignment: TOptionsDialog came last and stands
  // first. A maximized window gets ";M" behind its four coordinates.
  EXPECT_EQ(PairsOf(list), (std::vector<std::pair<std::string, std::string>>{
                               {"TOptionsDialog", "50;60;450;360"}, {"TViewForm", "200;220;1000;820;M"}}));

  const TDvFormPlacement restored = list.AssignTo(WindowAt({}), StateTestScreen(), "TViewForm");
  EXPECT_EQ(restored.Action, paMaximize);
  // For a maximized window just the saved corner 200, 220 comes back, with a size of 10 by 10; the
  // action does the rest.
  EXPECT_EQ(restored.Bounds, (TDvRect{200, 220, 210, 230}));
  const TDvFormPlacement unknown = list.AssignTo(WindowAt({}), StateTestScreen(), "TAboutDialog");
  EXPECT_EQ(unknown.Action, paNormal);
  // Centring uses the area below the top strip. Across, (1920 - 400) / 2 = 760. Down, 25 + (1055 -
  // 300) / 2 = 402.5, which is cut to 402.
  EXPECT_EQ(unknown.Bounds, (TDvRect{760, 402, 1160, 702})) << "centred on the screen";
  // AssignTo reads the list and must not report a change to its owner.
  EXPECT_TRUE(holder.TakeNotices().empty());
}

TEST(DvStateTest, FormPosListPlaceholders)
{
  TFormPosList list;
  // This list has no owner, so filling it must also work with nobody to notify.
  list.PropsDummy();
  EXPECT_EQ(PairsOf(list), (std::vector<std::pair<std::string, std::string>>{{"ADummy", "5;6;7;8;M;96"},
                                                                              {"Dummy", "1;2;3;4;M;96"}}));
}

namespace {

// The program state, recording its change notices (the index path and whether
// the change is about to happen).
class TNoticedState : public TDvState {
public:
  using TNotice = std::pair<TVtIntegerDynArray, bool>;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    Notices.emplace_back(Path, AChanging);
    // The notice is passed on so that the state still does its own handling of the change.
    TDvState::PropChangingEx(Path, AChanging);
  }
  std::vector<TNotice> TakeNotices() { return std::exchange(Notices, {}); }
  std::vector<TNotice> Notices;
};

// One bracketed change of the value at Index.
std::vector<TNoticedState::TNotice> OneChange(std::int32_t Index) { return {{{Index}, true}, {{Index}, false}}; }

std::vector<std::string> LinesOf(const TStringList& List)
{
  std::vector<std::string> lines;
  for (int i = 0; i < List.Count(); ++i) lines.push_back(List.Strings(i));
  return lines;
}

void SetLines(TStringList& List, std::initializer_list<const char*> Lines)
{
  // Old lines must go first, because colours are read by line position and a leftover line would
  // shift the rest.
  List.Clear();
  for (const char* line : Lines) List.Add(line);
}

}  // namespace

TEST(DvStateTest, CustomColorsInTheColourDialogsForm)
{
  TNoticedState state;
  TVtStringList lines;
  // This line must be gone afterwards: CustomColorsAssignTo replaces the contents of the list
  // instead of adding to them.
  lines.Add("left over");
  state.CustomColorsAssignTo(lines);
  ASSERT_EQ(lines.Count(), 16);
  EXPECT_EQ(lines.Strings(0), "ColorA=000000");
  EXPECT_EQ(lines.Strings(15), "ColorP=000000");

  TVtStringList edited;
  // A line's position picks the colour, not its name: the third line has no name and still sets
  // ColorC. Lines that do not parse leave their colour as it was, and so do the ten lines missing
  // at the end.
  SetLines(edited, {
      "ColorA=FF8000",
      "ColorB=not a colour",  // skipped
      "00ff00",               // no "=": the whole line
      "ColorD=000000",        // unchanged
      "ColorE=$12",           // "$$12" does not parse
      "ColorF=1=2",           // after the first "=" only
  });
  state.CustomColorsAssign(edited);
  // Two colours change, ColorA and ColorC, yet the whole assignment is reported as one change.
  EXPECT_EQ(state.TakeNotices(), OneChange(TDvState::ipCustomColors));
  EXPECT_TRUE(state.Modified());
  state.CustomColorsAssignTo(lines);
  EXPECT_EQ(LinesOf(lines), (std::vector<std::string>{"ColorA=FF8000", "ColorB=000000", "ColorC=00FF00",
                                                      "ColorD=000000", "ColorE=000000", "ColorF=000000",
                                                      "ColorG=000000", "ColorH=000000", "ColorI=000000",
                                                      "ColorJ=000000", "ColorK=000000", "ColorL=000000",
                                                      "ColorM=000000", "ColorN=000000", "ColorO=000000",
                                                      "ColorP=000000"}));

  // Its own lines give nothing new; lines past the 16th are not read.
  state.CustomColorsAssign(lines);
  lines.Add("ColorQ=ABCDEF");
  state.CustomColorsAssign(lines);
  EXPECT_TRUE(state.TakeNotices().empty());
  // Index 15 is the 16th and last line that is read. ColorQ still follows it and is still ignored.
  lines.SetStrings(15, "ColorP=ABCDEF");
  state.CustomColorsAssign(lines);
  EXPECT_EQ(state.TakeNotices(), OneChange(TDvState::ipCustomColors));
  EXPECT_EQ(state.CustomColors(15), 0xABCDEF);
}

TEST(DvStateTest, RoundTripThroughASettingsFile)
{
  TDvState state;
  state.SetBools(TDvState::ipFirstStartup, false);
  state.SetBools(TDvState::ipBrowseUseProfile, false);
  TVtStringList colors;
  SetLines(colors, {"ColorA=000000", "ColorB=000000", "ColorC=FF0000"});
  // Seven filler lines for indexes 3 to 9 put the next line at index 10. Their name does not
  // matter, and their value 0 is what these colours already hold.
  for (int i = 3; i < 10; ++i) colors.Add("ColorX=0");
  colors.Add("ColorK=1234AB");
  state.CustomColorsAssign(colors);
  state.FormPositions().Assign(WindowAt({100, 120, 900, 720}), "TViewForm");
  state.FormPositions().Assign(WindowAt({5, 6, 7, 8}), "TAboutDialog");

  TTestFolder folder;
  const std::string file = folder.File("DVState.xml");
  {
    TVtSettingsTree tree("DVState");
    state.SaveEx(tree.AddElement("TDvState"), false);
    bool failed = false;
    tree.SaveToFile(file, failed);
    ASSERT_FALSE(failed);
  }
  const std::string text = ReadTestFile(file);
  // Cuts off whatever precedes the root element, so the comparison covers the root and its
  // contents.
  const std::string body = text.substr(text.find("<DVState"));
  // Values at their default are left out, and elements are sorted by name, so TAboutDialog
  // precedes TViewForm although it was assigned later. Colours are stored under their index
  // counted from 0: the third is "_2".
  EXPECT_EQ(body,
            "<DVState>\n"
            "\t<TDvState>\n"
            "\t\t<BrowseUseProfile Value=\"False\"/>\n"
            "\t\t<CustomColors>\n"
            "\t\t\t<_2 Value=\"$FF0000\"/>\n"
            "\t\t\t<_10 Value=\"$1234AB\"/>\n"
            "\t\t</CustomColors>\n"
            "\t\t<FirstStartup Value=\"False\"/>\n"
            "\t\t<FormPositions>\n"
            "\t\t\t<TAboutDialog Value=\"5;6;7;8\"/>\n"
            "\t\t\t<TViewForm Value=\"100;120;900;720\"/>\n"
            "\t\t</FormPositions>\n"
            "\t</TDvState>\n"
            "</DVState>\n");

  TVtSettingsTree tree("DVState");
  tree.LoadFromFile(file);
  TNoticedState loaded;
  loaded.LoadEx(tree.ElementOf("TDvState"));
  EXPECT_TRUE(loaded.Equals(state));
  EXPECT_EQ(loaded.CustomColors(10), 0x1234AB);
  EXPECT_FALSE(loaded.FirstStartup());
  // This switch was not set and is not in the file, so loading must leave it at its default, true.
  EXPECT_TRUE(loaded.BackupOnSaveKeepReadOnly());
  // The colours came in one change notice; reading them again changes nothing.
  const auto notices = loaded.TakeNotices();
  // Two colours come from the file, but there must be exactly one opening notice for them, with
  // the path of the colours as a whole.
  EXPECT_EQ(std::count(notices.begin(), notices.end(), TNoticedState::TNotice{{TDvState::ipCustomColors}, true}), 1);
  loaded.LoadEx(tree.ElementOf("TDvState"));
  EXPECT_TRUE(loaded.TakeNotices().empty());

  // Back at the defaults the state leaves no element.
  loaded.LoadEx(nullptr);
  // Loading from a null element puts the values back to their defaults.
  EXPECT_EQ(loaded.CustomColors(2), 0);
  // The tree still holds the element loaded before. Saving a state with nothing to store must
  // remove it, not leave it empty or stale.
  loaded.SaveEx(tree.ElementOf("TDvState"), false);
  EXPECT_EQ(tree.ElementOf("TDvState"), nullptr);
}

TEST(DvStateTest, WindowPositionChangesCarryTheirIndex)
{
  TNoticedState state;
  state.FormPositions().Assign(WindowAt({100, 120, 900, 720}), "TViewForm");
  // The list itself sends the notice, and it reaches the state with the index of FormPositions as
  // its path, which tells a listener which property changed.
  EXPECT_EQ(state.TakeNotices(), OneChange(TDvState::ipFormPositions));
  EXPECT_TRUE(state.Modified());
}

TEST(DvStateTest, Placeholders)
{
  TDvState state;
  state.PropsDummy();
  // The default is true, so the placeholder value differs from it and shows up in a saved sample.
  EXPECT_FALSE(state.FirstStartup());
  EXPECT_EQ(state.FormPositions().Count(), 2);
  TVtSettingsTree tree("DVState");
  state.SaveDummy(tree.AddElement("TDvState"));
  TDvState copy;
  copy.LoadEx(tree.ElementOf("TDvState"));
  EXPECT_TRUE(copy.Equals(state));
}

// The GUI's window hooks on a real state file: a saved position is written at
// once, and the next run places the window from it.
using DvStateFile = TDvSettingsFolderTest;

TEST_F(DvStateFile, WindowPositionHooksUseTheStateFile)
{
  int index;
  // The state class must be registered, or the manager below would not know of it.
  EXPECT_TRUE(GetStateClasses().Find(&TDvState::ClassRec, index));

  // The fixture has already pointed the settings folder at the test's own, so LoadGlobal does not
  // touch the user's files.
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  FormPosSave(WindowAt({100, 120, 900, 720}), "TViewForm");
  // There is no explicit save before this read: FormPosSave has to write the file itself.
  EXPECT_NE(ReadTestFile(File("DVState.xml")).find("<TViewForm Value=\"100;120;900;720\"/>"), std::string::npos);

  // A new manager stands for the next program run. It holds nothing from the first, so the
  // position can come just from the file.
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  const TDvFormPlacement p = FormPosLoad(WindowAt({}), StateTestScreen(), "TViewForm");
  EXPECT_EQ(p.Action, paNormal);
  EXPECT_EQ(p.Bounds, (TDvRect{100, 120, 900, 720}));
  // The manager goes before the check, while the fixture still collects problems, so one reported
  // on its way out would be counted.
  StateManager.reset();
  EXPECT_TRUE(Problems.empty());
}
