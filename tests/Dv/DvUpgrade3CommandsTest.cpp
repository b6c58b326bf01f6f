// Conversion of version-3 commands: the fixture file of tests/Dv/upgrade3/v3cmd
// (an item for every row of the conversion table) against the current file
// written by hand in tests/Dv/upgrade3/expected, the item texts and the
// toggle filters, and a version-3 commands file loaded into the real
// commands store.
#include "DvUpgrade3.h"

#include "../TestFiles.h"
#include "DvActions.h"
#include "DvSettingsTestSupport.h"
#include "DvUpgrade3TestSupport.h"
#include "VtSettingsTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#ifndef DV_UPGRADE3_FIXTURES
#error DV_UPGRADE3_FIXTURES must name the fixture folder
#endif

using testing::HasSubstr;
using testing::Not;

// The whole texts are compared, so the order of elements and the indentation count as much as the
// values. A deliberate change to the conversion needs the same change made by hand in the expected
// file; copying the converter's output there would only make the test agree with itself.
TEST(DvUpgrade3Commands, TheFixtureConvertsToTheExpectedFileByteForByte)
{
  // Held as a std::string so that + can append the file names below.
  const std::string fixtures = DV_UPGRADE3_FIXTURES;
  EXPECT_EQ(DvUpgrade3TestConvertFile(fixtures + "/v3cmd/DVCommands.xml", "DVCommands", skCommands),
            ReadTestFile(fixtures + "/expected/DVCommands.xml"));
}

// Fields are split at semicolons: shortcut, in menu, in toolbar, secondary shortcuts. In these
// rows mode 1 makes the toolbar field follow the menu field, so ";False;True" gives
// ";False;False", and mode 2 sets the toolbar field to True whatever it was. Empty fields at the
// end are cut with their semicolons: ";;True" in mode 1 loses its third field and ends as an empty
// text.
TEST(DvUpgrade3Commands, ItemTextsAreCutOrPaddedToFourFieldsAndTheirModeApplied)
{
  struct TCase {
    std::string Old;
    int Mode;
    std::string New;
    // Expected from the second field alone: "True", "true" and "1" count as in the menu, while an
    // empty field, "None" or another word does not.
    bool InMenu;
  };
  const TCase cases[] = {
      {"Ctrl+S;True;False;None", 0, "Ctrl+S;True;False", true},
      {"", 0, "", false},
      {"F1", 0, "F1", false},
      {"a;b;c;d;e;f", 0, "a;b;c;d", false},
      {";true", 0, ";true", true},
      {";None;;none", 0, ";None;;none", false},  // only a fourth field "None" goes
      {"Ctrl+SEMI_COLON;True", 0, "Ctrl+SEMI_COLON;True", true},
      {";True;False", 1, ";True;True", true},
      {";False;True", 1, ";False;False", false},
      {";;True", 1, "", false},
      {";False", 2, ";False;True", false},
      {"", 2, ";;True", false},
      {";True;False;None", 3, ";True;False", true},
      {"x;1;;Alt+X", 3, "x;1;;Alt+X", true},
  };
  for (const TCase& c : cases) {
    // Starts as the opposite of the expected value, so a call that never writes its out parameter
    // fails the check below.
    bool inMenu = !c.InMenu;
    EXPECT_EQ(Dv3UpgradeCommandText(c.Old, c.Mode, &inMenu), c.New) << c.Old << " mode " << c.Mode;
    EXPECT_EQ(inMenu, c.InMenu) << c.Old << " mode " << c.Mode;
  }
}

// The filter mode depends on the menu field of a toggle item. The row ";False;True" shows that a
// place on the toolbar isn't enough, and ";maybe" that an unknown word counts as not in the menu.
TEST(DvUpgrade3Commands, OnlyToggleFiltersInTheMenusSetTheTogglesMode)
{
  // Set and Item are the bare middles of the names: "DirCompare" and "TogDiff" become
  // TDirCompareCommands and TogDiffAction in the XML built below.
  struct TCase {
    std::string Set, Item, Text;
    bool Toggles;
  };
  const TCase cases[] = {
      {"DirCompare", "TogDiff", ";True", true},
      {"DirCompare", "TogLeftOrphan", ";True;False", true},
      {"DirCompare", "TogRightOrphan", "Ctrl+1;True", true},
      {"DirCompare", "TogSame", ";1", true},
      {"DirCompare", "TogLeftNewer", ";True", true},
      {"DirCompare", "TogRightNewer", ";True", true},
      {"DirCompare", "TogDiff", ";False;True", false},
      {"DirCompare", "TogDiff", ";maybe", false},
      {"DirCompare", "FavSame", ";True", false},  // forced onto the toolbar, but no toggle
      {"TextMerge", "TogNoMod", ";True", true},
      {"TextMerge", "FavMergeAll", ";True", false},
      {"PixCompare", "TogDiff", ";True", false},  // not a row of the picture set: dropped
  };
  for (const TCase& c : cases) {
    const std::string element = "T" + c.Set + "Commands";
    const std::string body = DvUpgrade3TestBody(
        "DVCommands", skCommands,
        "<" + element + "><Items><" + c.Item + "Action Value=\"" + c.Text + "\"/></Items></" + element + ">\n");
    // The search result is compared with Toggles rather than just expected, so the rows with false
    // also prove that the element is absent.
    EXPECT_EQ(body.find("<DisplayFilterMode Value=\"modeToggles\"/>") != std::string::npos, c.Toggles)
        << c.Set << " " << c.Item << " " << c.Text << "\n"
        << body;
  }
}

// ---------------------------------------------------------------------------
// Through the real commands store

// A folder-compare module of the test's own: a command of every handling.
class TUpgrade3CmdDirActions : public TActions {
public:
  // These are the current names. The file loaded below says ExplorerAction and MoveAction, so
  // ExplorerListAction and MovePromptAction get their values only if the conversion renames the
  // items. GoneAction is left out here on purpose, to have an item without a command.
  TUpgrade3CmdDirActions()
  {
    AddAction("SelectAllAction", "Edit");
    AddAction("ExplorerListAction", "File");
    AddAction("FavSameAction", "Favorites");
    AddAction("TogDiffAction", "Toggles");
    // A default that the file doesn't mention, so finding it after loading shows that the old
    // "None" did not overwrite it.
    AddAction("MovePromptAction", "Actions").SetSecondaryShortCutStr("Shift+F6");
  }
};

class TUpgrade3CmdDirCommands : public TVtPersistentOf<TUpgrade3CmdDirCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // The factory makes a new set of actions on each call and hands it over to the caller.
  TActionsFactory ActionsClass() const override
  {
    return [] { return std::unique_ptr<TActions>(new TUpgrade3CmdDirActions); };
  }
};

// The name given here must equal the element name in the commands file, as it ties the XML to this
// class. With constinit the record is ready before any dynamic initialisation runs, so the
// registration below can't meet it half built.
constinit const TVtPersistentClassRec TUpgrade3CmdDirCommands::ClassRec =
    VtClassRec<TUpgrade3CmdDirCommands>("TDirCompareCommands", [] {
      // The default differs from modeToggles, so the mode checked after loading can't be just the
      // default.
      return VtProps(VtProp<&TUpgrade3CmdDirCommands::FDisplayFilterMode>("DisplayFilterMode", DisplayFilterModeInfo)
                         .Default(modeFavorites));
    });
// Registers the class during static initialisation, before a test creates the manager.
const TPrefsClassRegistration<TUpgrade3CmdDirCommands> TUpgrade3CmdDirCommandsRegistration(GetCommandsClasses());

class DvUpgrade3CommandsStore : public TDvSettingsFolderTest {
protected:
  // CommandsManager is global. Resetting it here also covers a test that stops early, and it
  // happens before the base fixture's destructor runs.
  ~DvUpgrade3CommandsStore() override { CommandsManager.reset(); }

  // Looks items up by name, so the checks don't depend on their order. It uses EXPECT because
  // ASSERT needs a function returning void.
  static const TCommandItem& Item(const TCommands& Commands, const std::string& Name)
  {
    int index = 0;
    EXPECT_TRUE(Commands.Find(Name, index)) << Name;
    return Commands.Items(index);
  }
};

TEST_F(DvUpgrade3CommandsStore, AVersion3CommandsFileLoadsIntoTheCommandsStore)
{
  const std::string fileName = File("DVCommands.xml");
  // The values are percent-encoded as in version 3: %2B is "+" and %3B is ";", so the first one
  // reads "Ctrl+A;True;False;None". The file has to exist before LoadGlobal is called.
  WriteTestFile(fileName, DvUpgrade3TestVersion0("DVCommands", "<TDirCompareCommands><Items>"
                                                               "<SelectAllAction Value=\"Ctrl%2BA%3BTrue%3BFalse%3BNone\"/>"
                                                               "<ExplorerAction Value=\"Ctrl%2BE%3BTrue\"/>"
                                                               "<FavSameAction Value=\"%3BFalse%3BFalse\"/>"
                                                               "<TogDiffAction Value=\"%3BTrue%3BFalse\"/>"
                                                               "<MoveAction Value=\"Ctrl%2BM%3B%3B%3BNone\"/>"
                                                               "<GoneAction Value=\"Ctrl%2BG\"/>"
                                                               "</Items></TDirCompareCommands>\n"));
  CommandsManager = std::make_unique<TCommandsManager>();
  // An empty string means that loading reported no error.
  EXPECT_EQ(CommandsManager->LoadGlobal(), "");
  EXPECT_THAT(Problems, testing::IsEmpty());
  const TUpgrade3CmdDirCommands& commands = GetInstance<TUpgrade3CmdDirCommands>(*CommandsManager);

  const TCommandItem& selectAll = Item(commands, "SelectAllAction");
  EXPECT_EQ(selectAll.Data.ShortCut, scCtrl | 'A');
  EXPECT_TRUE(selectAll.Data.InMenu);
  EXPECT_FALSE(selectAll.Data.InToolbar);
  EXPECT_EQ(Item(commands, "ExplorerListAction").Data.ShortCut, scCtrl | 'E');
  // The file has False in the toolbar field of both this item and the next, so True here is the
  // work of the conversion.
  EXPECT_TRUE(Item(commands, "FavSameAction").Data.InToolbar);
  EXPECT_TRUE(Item(commands, "TogDiffAction").Data.InToolbar);
  // "None" became empty: the module's own secondary shortcuts.
  const TCommandItem& move = Item(commands, "MovePromptAction");
  EXPECT_EQ(move.Data.ShortCut, scCtrl | 'M');
  EXPECT_EQ(move.Data.SecondaryShortCuts, "Shift+F6");
  // TogDiffAction is in the menu in the file, which is what selects this mode.
  EXPECT_EQ(commands.DisplayFilterMode(), modeToggles);

  // The test edits nothing through the store, so it marks the tree as modified itself before
  // saving.
  CommandsManager->Tree().Modified = true;
  CommandsManager->Save();
  // A separate tree reads the file back, so the version numbers are those on disk and not those in
  // the manager's memory.
  TVtSettingsTree saved("DVCommands");
  saved.LoadFromFile(fileName);
  EXPECT_EQ(saved.AttrStr("Version"), "2");
  EXPECT_EQ(saved.AttrStr("MinVersion"), "2");
  const std::string text = ReadTestFile(fileName);
  // "Ctrl+M;;;None" has shrunk to its shortcut: no empty fields trail behind, and the module's own
  // Shift+F6 is not written out.
  EXPECT_THAT(text, HasSubstr("<MovePromptAction Value=\"Ctrl+M\"/>"));
  EXPECT_THAT(text, HasSubstr("<DisplayFilterMode Value=\"modeToggles\"/>"));
  EXPECT_THAT(text, Not(HasSubstr("GoneAction")));
  // Searches the whole file, so a "None" left in any item would be found.
  EXPECT_THAT(text, Not(HasSubstr("None")));
}
