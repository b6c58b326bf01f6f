/*
 * Checks how a UI action keeps its hint, caption and shortcut texts, how it hands menu values to a
 * link, and which action a list runs for a key press. No window is needed: the tests set values on
 * actions directly and read them back, or ask the list whether it takes a key. A link that writes
 * into a journal shows what an action passes on and in which order, and TRuns gathers the names of
 * the actions whose handlers ran. Asking the list also runs the matching action, so the answer and
 * the collected names are checked together.
 */
#include "UiActions.h"

#include "LclTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint16_t KeyW = 'W';
const TShiftState CtrlOnly{ssCtrl};

// A link that writes the menu and tool-button values it is handed into a journal.
class TMenuJournalLink : public TActionLink {
public:
  explicit TMenuJournalLink(std::vector<std::string>& AJournal) : TActionLink(nullptr), FJournal(AJournal)
  {
    OnChange = VtMethod<&TMenuJournalLink::ActionChanged>(this);
  }
  void SetDefault(bool Value) override { FJournal.push_back("default " + std::to_string(Value)); }
  void SetMacDynGroup(bool Value) override { FJournal.push_back("group " + std::to_string(Value)); }
  void SetMacDynShiftState(TShiftState Value) override
  {
    // Only ssAlt is told apart; a set without it is written as "shift -", whatever else it holds.
    FJournal.push_back(std::string("shift ") + (Value.Contains(ssAlt) ? "alt" : "-"));
  }
  void SetShortCaption(const std::string& Value) override { FJournal.push_back("short " + Value); }

private:
  void ActionChanged(void* /*Sender*/) { FJournal.push_back("change"); }
  std::vector<std::string>& FJournal;
};

struct TRuns {
  std::vector<std::string> Names;
  void Run(void* Sender) { Names.push_back(static_cast<TComponent*>(Sender)->Name()); }
  void FreeSender(void* Sender)
  {
    // The name is copied out first because the delete on the next line ends the object that holds
    // it.
    Names.push_back(static_cast<TComponent*>(Sender)->Name());
    delete static_cast<TComponent*>(Sender);
  }
};

}  // namespace

// Sets the whole hint, replaces one half, then reads back the whole and both halves. Replacing the
// short half of "A|B|C" by "X" gives "X|B|C", so everything after the first bar counts as the long
// half.
TEST(UiAction, HintHalvesAndEllipsis)
{
  enum TOp { opShort, opLong, opEllipsisOn, opEllipsisOff };
  struct TCase {
    const char* Before;
    TOp Op;
    const char* Value;
    const char* AfterHint;  // or the caption for the ellipsis cases
    const char* Short;
    const char* Long;
  };
  const TCase cases[] = {
      {"Undo|Undoes previous action.", opShort, "Undo", "Undo|Undoes previous action.", "Undo",
       "Undoes previous action."},
      {"Undo|Undoes previous action.", opShort, "Redo", "Redo|Undoes previous action.", "Redo",
       "Undoes previous action."},
      {"Undo|Undoes previous action.", opLong, "Takes it back.", "Undo|Takes it back.", "Undo", "Takes it back."},
      // No "|": the whole old text is the short part.
      {"Undo", opLong, "Undoes it.", "Undo|Undoes it.", "Undo", "Undoes it."},
      {"Undo", opShort, "Undo", "Undo", "Undo", ""},
      // Only the first "|" splits.
      {"A|B|C", opShort, "X", "X|B|C", "X", "B|C"},
      {"Manage Workspaces", opEllipsisOn, "", "Manage Workspaces...", "", ""},
      {"Manage Workspaces...", opEllipsisOff, "", "Manage Workspaces", "", ""},
      {"Manage Workspaces...", opEllipsisOn, "", "Manage Workspaces...", "", ""},
      {"Manage Workspaces", opEllipsisOff, "", "Manage Workspaces", "", ""},
  };
  for (const TCase& c : cases) {
    TUiAction action(nullptr);
    switch (c.Op) {
    case opShort:
    case opLong:
      action.SetHint(c.Before);
      c.Op == opShort ? action.SetShortHint(c.Value) : action.SetLongHint(c.Value);
      EXPECT_EQ(action.Hint(), c.AfterHint) << c.Before << " / " << c.Value;
      EXPECT_EQ(action.ShortHint(), c.Short) << c.Before;
      EXPECT_EQ(action.LongHint(), c.Long) << c.Before;
      break;
    case opEllipsisOn:
    case opEllipsisOff:
      action.SetCaption(c.Before);
      // Setting the state the caption already has must change nothing: turning it on for "Manage
      // Workspaces..." does not add a second set of dots.
      action.SetEllipsis(c.Op == opEllipsisOn);
      EXPECT_EQ(action.Caption(), c.AfterHint) << c.Before;
      EXPECT_EQ(action.Ellipsis(), c.Op == opEllipsisOn) << c.Before;
      break;
    }
  }
}

TEST(UiAction, MenuValuesReachTheLinksOnceAndSignalAChange)
{
  std::vector<std::string> journal;
  TUiAction action(nullptr);
  TMenuJournalLink link(journal);
  link.SetAction(&action);
  for (int round = 0; round < 2; ++round) {  // the second round sets current values: nothing happens
    action.SetDefault(true);
    action.SetMacDynGroup(true);
    action.SetMacDynShiftState(TShiftState{ssAlt});
    action.SetShortCaption("Next");
  }
  // Four setters with a value and a change entry each give eight entries, all from the first
  // round; an extra pair would mean that setting an equal value was passed on.
  EXPECT_EQ(journal, (std::vector<std::string>{"default 1", "change", "group 1", "change", "shift alt", "change",
                                               "short Next", "change"}));
  EXPECT_TRUE(action.Default());
  EXPECT_TRUE(action.MacDynGroup());
  EXPECT_TRUE(action.MacDynShiftState().Contains(ssAlt));
  EXPECT_EQ(action.ShortCaption(), "Next");
}

// While a module is built and afterwards the non-Mac texts set the
// shortcuts; the Mac texts are only kept.
TEST(UiAction, ShortcutTextsOfThisSystemGovern)
{
  struct TCase {
    const char* Name;
    bool Building;
    // A vector of pairs rather than a map, because the order matters and a property can come
    // twice, as in the bogus and cleared cases.
    std::vector<std::pair<std::string, std::string>> Texts;  // property, text, in resource order
    TShortCut ShortCut;
    const char* Secondary;
  };
  const TCase cases[] = {
      {"both texts", true, {{"Mac", "Meta+W"}, {"Std", "Ctrl+W"}}, scCtrl | 'W', ""},
      {"both texts, other order", true, {{"Std", "Ctrl+W"}, {"Mac", "Meta+W"}}, scCtrl | 'W', ""},
      {"only a Mac text", true, {{"Mac", "Meta+W"}, {"MacSecondary", "Meta+F4"}}, 0, ""},
      {"secondary texts", true, {{"MacSecondary", "Meta+F4"}, {"Secondary", "Ctrl+F4,F5"}}, 0, "Ctrl+F4,F5"},
      {"bogus after building", false, {{"Std", "Ctrl+W"}, {"Std", "Bogus"}}, 0, ""},
      {"cleared after building", false, {{"Secondary", "Ctrl+F4"}, {"Secondary", ""}}, 0, ""},
  };
  for (const TCase& c : cases) {
    TUiAction action(nullptr);
    if (c.Building) action.BeginLoading();
    for (const auto& [property, text] : c.Texts) {
      if (property == "Mac") action.SetMacShortCutStr(text);
      if (property == "MacSecondary") action.SetMacSecondaryShortCutStr(text);
      if (property == "Std") action.SetShortCutStr(text);
      if (property == "Secondary") action.SetSecondaryShortCutStr(text);
    }
    if (c.Building) action.Loaded();
    EXPECT_EQ(action.ShortCut(), c.ShortCut) << c.Name;
    EXPECT_EQ(action.SecondaryShortCutStr(), c.Secondary) << c.Name;
    // Ctrl+W is the only non-zero shortcut in the table, so the expected text follows from the
    // number. In the bogus case the unreadable second text leaves 0 and an empty text, not the
    // earlier Ctrl+W.
    EXPECT_EQ(action.ShortCutStr(), c.ShortCut ? "Ctrl+W" : "") << c.Name;
  }
  TUiAction action(nullptr);
  action.SetMacShortCutStr("Meta+W");
  EXPECT_EQ(action.MacShortCutStr(), "Meta+W");
}

// Shows that the list looks through the primary shortcuts of all actions before any secondary one.
// With Ctrl+W as A's secondary and B's primary shortcut, B runs although A was added first; when
// both are secondary, the earlier A wins.
TEST(UiActionList, PrimaryShortcutsWinOverEarlierSecondaryOnes)
{
  struct TCase {
    const char* Name;
    const char* APrimary;
    const char* ASecondary;
    const char* BPrimary;
    const char* BSecondary;
    bool Handled;
    std::vector<std::string> Runs;
  };
  const TCase cases[] = {
      {"A primary, B secondary", "Ctrl+W", "", "", "Ctrl+W", true, {"A"}},
      {"A secondary, B primary", "", "Ctrl+W", "Ctrl+W", "", true, {"B"}},
      {"both secondary", "", "Ctrl+W", "", "Ctrl+W", true, {"A"}},
      // A secondary text equal to the primary one is left to the primary pass.
      {"B primary and secondary", "", "", "Ctrl+W", "Ctrl+W", true, {"B"}},
      {"nobody", "Ctrl+Q", "F4", "", "Shift+Ctrl+W", false, {}},
  };
  for (const TCase& c : cases) {
    TComponent owner(nullptr);
    TUiActionList list(&owner);
    TRuns runs;
    TUiAction& a = list.Add("A", {}, {}, {}, -1, {}, c.APrimary, VtMethod<&TRuns::Run>(&runs));
    TUiAction& b = list.Add("B", {}, {}, {}, -1, {}, c.BPrimary, VtMethod<&TRuns::Run>(&runs));
    a.SetSecondaryShortCutStr(c.ASecondary);
    b.SetSecondaryShortCutStr(c.BSecondary);
    // The actions belong to the list's owner, not to the list.
    EXPECT_EQ(a.Owner(), &owner) << c.Name;
    EXPECT_EQ(list.IsShortCut(KeyW, CtrlOnly), c.Handled) << c.Name;
    EXPECT_EQ(runs.Names, c.Runs) << c.Name;
  }
}

TEST(UiActionList, AMatchAnswersTrueEvenWhenDisabledOrFreedByItsHandler)
{
  TUiActionList list(nullptr);
  TRuns runs;
  TUiAction& disabled = list.Add("Disabled", {}, {}, {}, -1, {}, "Ctrl+W", VtMethod<&TRuns::Run>(&runs));
  // A disabled match still ends the search: the list answers true, the handler stays silent, and
  // the secondary Ctrl+W of the action added next is not tried.
  disabled.SetEnabled(false);
  list.Add("Later", {}, {}, {}, -1, {}, "", VtMethod<&TRuns::Run>(&runs)).SetSecondaryShortCutStr("Ctrl+W");
  EXPECT_TRUE(list.IsShortCut(KeyW, CtrlOnly));
  EXPECT_TRUE(runs.Names.empty());

  // The handler frees its own action: the list answers without touching it again.
  list.Add("Gone", {}, {}, {}, -1, {}, "Ctrl+G", VtMethod<&TRuns::FreeSender>(&runs));
  EXPECT_TRUE(list.IsShortCut('G', CtrlOnly));
  EXPECT_EQ(runs.Names, std::vector<std::string>{"Gone"});
  // Three actions were added and one was freed by its handler, so it must have left the list as
  // well; the next press of Ctrl+G then finds no match.
  EXPECT_EQ(list.ActionCount(), 2);
  EXPECT_FALSE(list.IsShortCut('G', CtrlOnly));
}

TEST(UiActionList, AddSetsTheValuesAndOtherActionClassesAreSkipped)
{
  TUiActionList list(nullptr);
  TRuns runs;
  auto* plain = new TAction(nullptr);
  plain->SetShortCut(scCtrl | 'W');
  plain->OnExecute = VtMethod<&TRuns::Run>(&runs);
  // The plain action enters the list first and has the same Ctrl+W, so it would win if the list
  // considered it; finding only "Undo" among the names shows that it was passed over.
  plain->SetActionList(&list);
  TUiAction& action = list.Add("Undo", "Edit", "&Undo", "Undo|Undoes previous action.", 4, "Dv", "Ctrl+W",
                               VtMethod<&TRuns::Run>(&runs));
  EXPECT_EQ(action.Category(), "Edit");
  EXPECT_EQ(action.Caption(), "&Undo");
  EXPECT_EQ(action.LongHint(), "Undoes previous action.");
  EXPECT_EQ(action.ImageIndex(), 4);
  EXPECT_EQ(action.Scope, "Dv");
  EXPECT_EQ(action.ShortCut(), scCtrl | 'W');
  // Add was given no value for these two flags, so this pins down what a new action starts with.
  EXPECT_TRUE(action.MenuAllowed);
  EXPECT_TRUE(action.ToolbarAllowed);
  EXPECT_EQ(action.ActionList(), &list);
  EXPECT_TRUE(list.IsShortCut(KeyW, CtrlOnly));
  EXPECT_EQ(runs.Names, std::vector<std::string>{"Undo"});
}
