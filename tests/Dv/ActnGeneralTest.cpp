#include "ActnGeneral.h"

#include "ActnTestSupport.h"
#include "DvSessionTestSupport.h"
#include "DvSessions.h"
#include "LclTypes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

// The general module keeps its table's actions, less the ones this
// platform does not offer, and adds one "New" command per registered kind.
TEST(ActnGeneral, ValidationKeepsTheGeneralCommands)
{
  const TActnTestKinds kinds;  // every kind variable empty
  const std::unique_ptr<TActions> actions = DvNewActions<TDvActions>();
  struct TCase {
    const char* Name;
    bool Kept;
  };
  const TCase cases[] = {
      {"CloseTabAction", true},          {"ExitAction", true},
      {"ContextHelpAction", true},       {"MacCommandLineToolsAction", true},
      {"SourceControlManagerAction", false}, {"DebugListAction", false},
      {"DebugIdentifyControlAction", false}, {"DebugRaiseExceptionAction", false},
      {"TextCompareNewAction", false},   {"DirCompareNewAction", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(actions->FindAction(c.Name) != nullptr, c.Kept) << c.Name;
  EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions));
  // No toolbar in the general module, and the other platform's menus are gone.
  EXPECT_THAT(ActnTestTopNodes(*actions),
              ElementsAre("Session: Menu", "Edit: Menu", "View: Menu", "Tools: Menu", "MacWindow: Menu", "Help: Menu"));
  EXPECT_TRUE(static_cast<TDvActions&>(*actions).DesignMarked());
  for (const TUiAction* action : actions->Actions()) EXPECT_TRUE(action->FModalExempt) << action->Name();
}

TEST(ActnGeneral, ValidationSetsTextsAndEditStates)
{
  const TActnTestKinds kinds;
  const std::unique_ptr<TActions> actions = DvNewActions<TDvActions>();
  struct TCase {
    const char* Name;
    const char* Caption;
    const char* Hint;
  };
  const TCase cases[] = {
      {"ProgramOptionsAction", "Settings...", "Settings|"},
      {"TabNextAction", "Select Next Tab", "Select Next Tab|Selects tab after active one."},
      {"TabPrevAction", "Select Previous Tab", "Select Previous Tab|Selects tab before active one."},
      {"HelpContentsAction", "Duvessa Help", "Contents|Shows help file."},
      {"AboutAction", "&About Duvessa", "About Duvessa|Displays program information, version number and copyright."},
  };
  for (const TCase& c : cases) {
    const TUiAction* action = actions->FindAction(c.Name);
    ASSERT_NE(action, nullptr) << c.Name;
    EXPECT_EQ(action->Caption(), c.Caption) << c.Name;
    EXPECT_EQ(action->Hint(), c.Hint) << c.Name;
  }
  for (const char* name : {"UndoAction", "RedoAction", "CutAction", "CopyAction", "PasteAction", "SelectAllAction"}) {
    const TUiAction* action = actions->FindAction(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_TRUE(action->Visible()) << name;
    EXPECT_FALSE(action->Enabled()) << name;
    EXPECT_TRUE(action->Scope.empty()) << name;
  }
  // Without the maker's address nothing opens the web.
  ASSERT_TRUE(DvMakerWebAddress().empty());
  for (const char* name : {"VisitSiteAction", "CheckForUpdatesAction", "HelpContentsAction", "ContextHelpAction"}) {
    const TUiAction* action = actions->FindAction(name);
    ASSERT_NE(action, nullptr) << name;
    EXPECT_FALSE(action->Visible()) << name;
    EXPECT_FALSE(action->Enabled()) << name;
  }
  EXPECT_TRUE(actions->FindAction("SupportAction")->Visible());
}

// The twelve "New" commands follow the registered kinds, in menu order,
// with the texts of their class; an unregistered kind leaves no node.
TEST(ActnGeneral, NewCommandsPerRegisteredKind)
{
  TActnTestKinds kinds;
  kinds.Set(TextCompareSessionClass, &ActnTextCompareClass);
  kinds.Set(DirCompareSessionClass, &ActnDirCompareClass);
  kinds.Set(XmlCompareSessionClass, &ActnHexCompareClass);
  const std::unique_ptr<TActions> actions = DvNewActions<TDvActions>();
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Session", "SessionNewList"}),
              ElementsAre("DirCompareNew: MenuItem", "TextCompareNew: MenuItem", "XMLCompareNew: MenuItem"));
  const TUiAction* text = actions->FindAction("TextCompareNewAction");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Caption(), "Te&xt Compare");
  EXPECT_EQ(text->Hint(), "New Text Compare Session|Opens empty Text Compare session in new view.");
  EXPECT_EQ(text->ImageIndex(), 230);
  EXPECT_EQ(text->Scope, "Dv");
  EXPECT_EQ(text->Category(), "Session");
  EXPECT_EQ(text->ExecuteName, "TextCompareNewExecute");
  EXPECT_EQ(text->ShortCut(), 0);
  EXPECT_FALSE(text->FModalExempt);  // made after the declared actions were marked
  EXPECT_EQ(actions->FindAction("XMLCompareNewAction")->ExecuteName, "XMLCompareNewExecute");
  EXPECT_EQ(actions->FindAction("HexCompareNewAction"), nullptr);

  // Validation runs once: a second Create adds no second "New" command.
  const std::vector<TUiAction*> before = actions->Actions();
  static_cast<TDvActions&>(*actions).Create();
  EXPECT_EQ(actions->Actions(), before);
}

TEST(ActnGeneral, HandlerNamesFollowTheActionNames)
{
  const TActnTestKinds kinds;
  const std::unique_ptr<TActions> actions = DvNewActions<TDvActions>();
  struct TCase {
    const char* Action;
    const char* Handler;
  };
  const TCase cases[] = {
      {"TabNewAction", "TabNewExecute"},
      {"WorkspaceLoadListAction", "WorkspaceLoadListExecute"},
      {"MacCommandLineToolsAction", "MacCommandLineToolsExecute"},
      {"MacWindowNextAction", "MacWindowNextExecute"},
      {"CloseTabAction", "CloseTabExecute"},
      {"SessionNewListAction", ""},  // a submenu only
  };
  for (const TCase& c : cases) EXPECT_EQ(actions->FindAction(c.Action)->ExecuteName, c.Handler) << c.Action;
  EXPECT_EQ(DvDefaultExecuteName("OpenTextEditAction"), "OpenTextEditExecute");
  EXPECT_EQ(DvDefaultExecuteName("Plain"), "PlainExecute");
}

// Keys: the other systems' keys; a Mac-only key with Meta read as Ctrl when
// no command that may share a view uses it, else none.
TEST(ActnGeneral, KeysOfTheGeneralCommands)
{
  const TActnTestKinds kinds;
  const std::unique_ptr<TActions> actions = DvNewActions<TDvActions>();
  struct TCase {
    const char* Name;
    const char* Key;
    const char* Secondary;
    const char* Mac;
  };
  const TCase cases[] = {
      {"TabNewAction", "Ctrl+T", "", "Meta+T"},
      {"WindowNewAction", "Shift+Ctrl+N", "", "Meta+N"},
      {"CloseTabAction", "Ctrl+W", "Ctrl+F4", "Meta+W"},
      {"ExitAction", "Ctrl+Q", "", ""},
      {"ContextHelpAction", "F1", "", ""},
      {"RedoAction", "Ctrl+Y", "Shift+Ctrl+Z,Shift+Alt+BkSp", "Shift+Meta+Z"},
      {"ProgramOptionsAction", "Ctrl+,", "", "Meta+,"},
      {"MacWindowNextAction", "Ctrl+`", "", "Meta+`"},
      {"MacWindowPrevAction", "Shift+Ctrl+`", "", "Shift+Meta+`"},
      {"MacWindowMinimizeAllAction", "Ctrl+Alt+M", "", "Alt+Meta+M"},
      // Ctrl+M is Next Difference Files in file views.
      {"MacWindowMinimizeAction", "", "", "Meta+M"},
      // Shift+Ctrl+] is no key of other systems' tab cycling: Ctrl+Tab is.
      {"TabNextAction", "Ctrl+Tab", "", "Shift+Meta+]"},
  };
  for (const TCase& c : cases) {
    const TUiAction* action = actions->FindAction(c.Name);
    ASSERT_NE(action, nullptr) << c.Name;
    EXPECT_EQ(action->ShortCut() ? action->ShortCutStr() : "", c.Key) << c.Name;
    EXPECT_EQ(action->SecondaryShortCutStr(), c.Secondary) << c.Name;
    EXPECT_EQ(action->MacShortCutStr(), c.Mac) << c.Name;
  }
}

// The build's web address serves only as an http or https address.
TEST(ActnGeneral, WebAddressMustBeHttp)
{
  struct TCase {
    const char* Setting;
    const char* Address;
  };
  const TCase cases[] = {
      {"https://example.org/help", "https://example.org/help"},
      {"HTTP://example.org", "HTTP://example.org"},
      {"", ""},
      {"https://", ""},
      {"https:///path", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"example.org", ""},
      {"https://example.org/a b", ""},
      {"https://example.org/\n--flag", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(DvCheckedWebAddress(c.Setting), c.Address) << c.Setting;
}

TEST(ActnGeneral, WindowClosingKeys)
{
  const std::uint16_t W = 'W';
  struct TCase {
    TShiftState Shift;
    bool Multi;
    bool Modal;
    TDvCloseCommand Command;
  };
  const TCase cases[] = {
      {{ssCtrl}, false, false, dccCloseWindow},
      {{ssCtrl}, true, false, dccCloseTab},
      {{ssCtrl}, true, true, dccNone},
      {{ssShift, ssCtrl}, true, false, dccCloseWindow},
      {{ssShift, ssCtrl}, false, true, dccNone},
      {{ssAlt, ssCtrl}, true, false, dccCloseOtherTabs},
      {{ssAlt, ssCtrl}, false, false, dccCloseAllWindows},
      {{ssAlt, ssCtrl}, false, true, dccCloseAllWindows},  // closing all windows asks no window
      {{ssShift, ssAlt, ssCtrl}, true, true, dccCloseAllWindows},
      {{ssMeta}, false, false, dccNone},
      {{}, false, false, dccNone},
      {{ssCtrl, ssLeft}, true, false, dccCloseTab},  // mouse buttons do not count
  };
  for (const TCase& c : cases)
    EXPECT_EQ(DvCloseCommandForKey(W, c.Shift, c.Multi, c.Modal), c.Command)
        << "case " << (&c - cases) << " multi " << c.Multi << " modal " << c.Modal;
  EXPECT_EQ(DvCloseCommandForKey('Q', TShiftState{ssCtrl}, true, false), dccNone);
}

// The store of the general commands: registered, built from the general
// module, holding only its "Dv" commands.
TEST(ActnGeneral, GeneralCommandsStore)
{
  const TActnTestKinds kinds;
  EXPECT_EQ(DvCommandsClass, &TDvCommands::ClassRec);
  TDvCommands commands;
  int index = -1;
  ASSERT_TRUE(commands.Find("TabNewAction", index));
  EXPECT_EQ(commands.Items(index).Default.ShortCut, scCtrl | 'T');
  EXPECT_TRUE(commands.Items(index).Default.InMenu);
  EXPECT_FALSE(commands.Find("UndoAction", index));  // no scope: each view kind's own
  ASSERT_TRUE(commands.Find("MacWindowPrevAction", index));
  EXPECT_FALSE(commands.Items(index).Default.InMenu);  // hidden in menus by default
}

// A view kind's commands store is titled and pictured by its module's session
// kind, the accelerator left out; a module without one gives neither.
class TActnTestCompareActions : public TDvActions {
public:
  TSessionClass SessionClass() const override { return &TTestCompareSession::ClassRec; }
};

class TActnTestCompareCommands : public TVtPersistentOf<TActnTestCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override { return &DvNewActions<TActnTestCompareActions>; }
};

class TActnTestKindlessCommands : public TVtPersistentOf<TActnTestKindlessCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override { return &DvNewActions<TDvActions>; }
};

constinit const TVtPersistentClassRec TActnTestCompareCommands::ClassRec =
    VtClassRec<TActnTestCompareCommands>("TActnTestCompareCommands");
constinit const TVtPersistentClassRec TActnTestKindlessCommands::ClassRec =
    VtClassRec<TActnTestKindlessCommands>("TActnTestKindlessCommands");

TEST(ActnGeneral, ViewCommandsTakeTitleAndImageFromTheSessionKind)
{
  const TActnTestKinds kinds;
  const TActnTestCompareCommands compare;
  EXPECT_EQ(compare.ClassTitle(), "Test Compare");
  EXPECT_EQ(compare.ImageIndex(), 7);
  const TActnTestKindlessCommands none;
  EXPECT_EQ(none.ClassTitle(), "");
  EXPECT_EQ(none.ImageIndex(), -1);
}

TEST(ActnGeneral, MacActionsIsTheApplicationModule)
{
  const TActnTestKinds kinds;
  EXPECT_EQ(MacActions, nullptr);
  {
    TMacActions module;
    module.Create();
    EXPECT_EQ(MacActions, &module);
    EXPECT_NE(module.FindAction("CloseTabAction"), nullptr);
  }
  EXPECT_EQ(MacActions, nullptr);
}
