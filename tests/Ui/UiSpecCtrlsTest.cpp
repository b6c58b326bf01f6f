// Path fields and their bars: browse requests and their answers, program
// paths of command lines, the kind and parameter menus, the row layout and
// the bar as every event's sender.
#include "UiSpecCtrls.h"

#include "DvOpenWith.h"
#include "LclClasses.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Records the events of a bar: senders, browse requests, argument asks.
struct TEvents {
  std::vector<void*> Senders;
  std::vector<std::string> Names;
  // Spec, Kind and Done keep the latest browse request; a second request overwrites the first.
  std::string Spec;
  TUiSpecKind Kind = skDefault;
  // Filled by Browse, so a test has to start a browse before it calls Done.
  TVtBrowseModalDoneProc Done;
  int ArgsAsked = 0;

  // Senders and Names grow together, so equal indexes describe one event. Tests that clear Names
  // leave Senders as it is; after that the indexes no longer match and Senders.back() is the way
  // to reach the latest sender.
  void Note(void* Sender, const char* Name)
  {
    Senders.push_back(Sender);
    Names.push_back(Name);
  }
  void Change(void* Sender) { Note(Sender, "change"); }
  void Accept(void* Sender) { Note(Sender, "accept"); }
  void DropDown(void* Sender) { Note(Sender, "dropdown"); }
  void Exit(void* Sender) { Note(Sender, "exit"); }
  void AcceptClick(void* Sender) { Note(Sender, "acceptclick"); }
  void KeyPress(void* Sender, char& /*Key*/) { Note(Sender, "key"); }
  void Browse(void* Sender, const std::string& ASpec, TUiSpecKind AKind, const TVtBrowseModalDoneProc& ADone)
  {
    Note(Sender, "browse");
    Spec = ASpec;
    Kind = AKind;
    // Keeps a copy of the answer procedure instead of calling it, so the test decides when the
    // answer comes and whether it is an acceptance or a cancellation.
    Done = ADone;
  }
  void Titles(void* Sender, int& APreImageIndex, std::string& APreTitle, std::string& ATitle)
  {
    Note(Sender, "titles");
    APreImageIndex = 2;
    APreTitle = "Server:";
    // The brackets prove that the incoming title was passed on and the changed one used: "/a" must
    // come out as "[/a]".
    ATitle = "[" + ATitle + "]";
  }
  void GetArgs(void* Sender, TUiSpecArgExDynArray& AArgs)
  {
    Note(Sender, "args");
    ++ArgsAsked;
    AArgs = {{"File", "%f"}, {"Line", "-n%l"}};
  }
};

class UiSpecCtrlsTest : public TLclWindowTest {
protected:
  UiSpecCtrlsTest() : TLclWindowTest(420, 200) {}

  // Sets no OnExit or OnKeyPress handler, so leaving this bar or typing in it adds no "exit" or
  // "key" to the recorded names.
  TUiSpecComboBar* ComboBar()
  {
    auto* bar = Make<TUiSpecComboBar>(10, 10, 200, 22);
    bar->SetOnChange(VtMethod<&TEvents::Change>(&Events));
    bar->SetOnAccept(VtMethod<&TEvents::Accept>(&Events));
    bar->SetOnDropDown(VtMethod<&TEvents::DropDown>(&Events));
    bar->SetOnBrowse(VtMethod<&TEvents::Browse>(&Events));
    return bar;
  }
  // Sets no OnAccept handler, and no OnGetArgs either. Tests that need the parameter button set
  // OnGetArgs themselves, and that changes the layout and the way a browse treats the text.
  TUiSpecBar* EditBar()
  {
    auto* bar = Make<TUiSpecBar>(10, 50, 200, 22);
    bar->SetOnChange(VtMethod<&TEvents::Change>(&Events));
    bar->SetOnBrowse(VtMethod<&TEvents::Browse>(&Events));
    bar->SetOnExit(VtMethod<&TEvents::Exit>(&Events));
    bar->SetOnKeyPress(VtMethod<&TEvents::KeyPress>(&Events));
    bar->OnAcceptClick = VtMethod<&TEvents::AcceptClick>(&Events);
    return bar;
  }

  // googletest builds a new fixture for each test, so the records and counts start empty.
  TEvents Events;
};

TEST(UiSpecTexts, ProgramPartOfACommandLine)
{
  // With IsCommandLine false the text comes back whole, quotes included. Otherwise an unquoted
  // program ends at the first blank or tab, and a quoted one at the matching quote or, if that is
  // lacking, at the end of the text. Double quotes inside single quotes belong to the path.
  struct TCase {
    bool IsCommandLine;
    const char* Text;
    const char* App;
  } cases[] = {
      {false, "\"/opt/My Tool/run\" -x", "\"/opt/My Tool/run\" -x"},
      {true, "", ""},
      {true, "/usr/bin/tool", "/usr/bin/tool"},
      {true, "/usr/bin/tool -a -b", "/usr/bin/tool"},
      {true, "/usr/bin/tool\t-a", "/usr/bin/tool"},
      {true, "\"/opt/My Tool/run\" -x", "/opt/My Tool/run"},
      {true, "\"/opt/My Tool/run", "/opt/My Tool/run"},
      {true, "'/opt/say \"hi\"/run' %f", "/opt/say \"hi\"/run"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TextToApp(c.IsCommandLine, c.Text), c.App) << c.Text;
}

TEST(UiSpecTexts, ProgramPathsSplitBackIntoOneWord)
{
  // Text is the quoted form expected for a command line. Plain paths stay bare, a blank or tab
  // brings double quotes, and a path that holds double quotes gets single ones.
  struct TCase {
    const char* Spec;
    const char* Text;
  } cases[] = {
      {"/usr/bin/tool", "/usr/bin/tool"},
      {"/opt/My Tool/run", "\"/opt/My Tool/run\""},
      {"/opt/tab\there/run", "\"/opt/tab\there/run\""},
      {"/opt/say \"hi\"/run", "'/opt/say \"hi\"/run'"},
      {"/opt/it's here/run", "\"/opt/it's here/run\""},
  };
  // Hands each piece back unchanged, so the expansion below shows just how the line splits into
  // words.
  const auto verbatim = [](std::string_view Text) { return std::string(Text); };
  for (const TCase& c : cases) {
    EXPECT_EQ(AppToText(true, c.Spec), c.Text);
    EXPECT_EQ(AppToText(false, c.Spec), c.Spec);
    // The appended argument shows that the quoting closes at the right place: "/opt/My Tool/run"
    // must come back as one word without quotes, followed by "-x" as the second.
    EXPECT_THAT(DvExpandCmdTemplate(AppToText(true, c.Spec) + " -x", true, verbatim), ElementsAre(c.Spec, "-x"));
  }
  // Both kinds of quote: no quoting keeps the program, so it is refused.
  EXPECT_THROW(AppToText(true, "/opt/it's \"x\"/run"), EInvalidOperation);
  // Without a command line nothing is quoted, so the path refused above passes through unchanged.
  EXPECT_EQ(AppToText(false, "/opt/it's \"x\"/run"), "/opt/it's \"x\"/run");
}

TEST(UiSpecTexts, BrowseKindsByModeAndFlags)
{
  // An empty list means that there is no choice to offer. For acDirs with Reg alone the registry
  // does not count, which leaves the file system as the single kind, and a single kind yields no
  // entries. acNone with Reg has two kinds and lists both.
  struct TCase {
    TUiAutoComplete Mode;
    bool Profile;
    bool Reg;
    std::vector<TUiSpecKind> Kinds;
  } cases[] = {
      {acDirs, false, false, {}},
      {acDirs, false, true, {}},
      {acDirs, true, true, {skLocal, skProfile}},
      {acAll, false, false, {}},
      {acAll, true, false, {skLocal, skProfile}},
      {acNone, false, true, {skLocal, skReg}},
      {acAll, true, true, {skLocal, skProfile, skReg}},
  };
  for (const TCase& c : cases) {
    std::vector<TUiSpecKind> kinds;
    for (const TUiSpecEditKind& k : EditKinds(c.Mode, c.Profile, c.Reg)) kinds.push_back(k.Kind);
    EXPECT_EQ(kinds, c.Kinds) << c.Mode << c.Profile << c.Reg;
  }
  // The captions depend on the mode: acDirs speaks of browsing, acAll of opening a file.
  EXPECT_EQ(EditKinds(acDirs, true, false)[0].Caption, "Browse File System...");
  EXPECT_EQ(EditKinds(acDirs, true, false)[1].Caption, "Browse Using Profile...");
  EXPECT_EQ(EditKinds(acAll, true, true)[0].Caption, "Open File on File System...");
  EXPECT_EQ(EditKinds(acAll, true, true)[1].Caption, "Open File Using Profile...");
  EXPECT_EQ(EditKinds(acAll, true, true)[2].Caption, "Open Registry...");
}

TEST(UiSpecTexts, ArgumentSpacing)
{
  // SelStart and SelStop count UTF-16 units, not bytes. The text of three letters
  // "\xC3\xA9t\xC3\xA9" has five bytes, yet position 3 is its end, so the argument gets a blank
  // before it and none after. Insert is the argument with the blanks it needs: at 4 in "toolx" it
  // stands between two letters and gets both.
  struct TCase {
    const char* Text;
    bool Focused;
    int SelStart;
    int SelStop;
    const char* Insert;
  } cases[] = {
      {"", true, 0, 0, "%f"},
      {"tool", true, 4, 4, " %f"},       // after a letter
      {"tool ", true, 5, 5, "%f"},       // after a blank
      {"tool -o=", true, 8, 8, "%f"},    // after "="
      {"tool \"", true, 6, 6, "%f"},     // after a quote
      {"tool -x", true, 4, 4, " %f"},    // before a blank: none after
      {"toolx", true, 4, 4, " %f "},     // before a letter
      {"tool\"x", true, 4, 4, " %f"},    // before a quote
      {"tool xy", true, 5, 7, "%f"},     // a selection to the end
      {"tool xy z", true, 5, 6, "%f "},  // the character after the selection
      {"tool -x", false, 2, 2, " %f"},   // unfocused: at the end, nothing after
      {"tool ", false, 0, 0, "%f"},
      {"\xC3\xA9t\xC3\xA9", true, 3, 3, " %f"},  // UTF-16 positions
      {"\xC3\xA9 t", true, 2, 2, "%f "},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ToArg("%f", c.Text, c.Focused, c.SelStart, c.SelStop), c.Insert) << c.Text << " " << c.SelStart;
}

TEST_F(UiSpecCtrlsTest, KindButtonComesWithTwoKindsAndGoes)
{
  TUiSpecComboBar* bar = ComboBar();
  EXPECT_EQ(bar->Width(), 200);
  EXPECT_EQ(bar->BrowseButton().Caption(), "...");
  EXPECT_EQ(bar->KindButton(), nullptr);
  // The button is 23 wide and ends at the right edge, 200 - 23 = 177; a gap of 8 leaves the field
  // 177 - 8 = 169.
  EXPECT_EQ(bar->BrowseButton().Left(), 177);
  EXPECT_EQ(bar->Field().Width(), 169);
  bar->SetSupportsProfile(true);
  ASSERT_NE(bar->KindButton(), nullptr);
  // The kind button takes the last 16 pixels, 200 - 16 = 184. The browse button adjoins it without
  // a gap, 184 - 23 = 161, and the field shrinks by the same 16 to 153.
  EXPECT_EQ(bar->KindButton()->Left(), 184);
  EXPECT_EQ(bar->BrowseButton().Left(), 161);
  EXPECT_EQ(bar->Field().Width(), 153);
  EXPECT_EQ(bar->KindButton()->Hint(), "Browse Mode");
  TMenuItem& items = *bar->KindButton()->PopupMenu()->Items();
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items.Items(1)->Caption(), "Open File Using Profile...");
  // A menu entry browses with its kind.
  items.Items(1)->Click();
  EXPECT_EQ(Events.Kind, skProfile);
  bar->SetSupportsProfile(false);
  EXPECT_EQ(bar->KindButton(), nullptr);
  EXPECT_EQ(bar->Field().Width(), 169);
  // Folders have no registry entry: one kind, no button.
  bar->SetAutoCompleteEx(acDirs);
  bar->SetSupportsReg(true);
  EXPECT_EQ(bar->KindButton(), nullptr);
  // SupportsReg stayed set while acDirs ignored it, so the change of mode alone brings the second
  // kind and its button back.
  bar->SetAutoCompleteEx(acAll);
  EXPECT_NE(bar->KindButton(), nullptr);
}

TEST_F(UiSpecCtrlsTest, Shot)
{
  TUiSpecComboBar* combo = ComboBar();
  combo->SetSupportsProfile(true);
  combo->SetText("/home/user/Documents");
  TUiSpecBar* edit = EditBar();
  edit->SetOnGetArgs(VtMethod<&TEvents::GetArgs>(&Events));
  // Index 0 is a real image and shows the accept button; -1 is the value for no button.
  edit->SetAcceptImageIndex(0);
  edit->SetText("/usr/bin/tool %f");
  edit->SetWidth(300);
  // Three buttons of 23, each with a gap of 8, take 93 of the 300 and leave 207. The width was set
  // last, so this also checks that resizing lays the row out again.
  EXPECT_EQ(edit->Field().Width(), 300 - 23 - 8 - 23 - 8 - 23 - 8);
  LclTestShot(*Window->Handle(), "SpecBars");
}

TEST_F(UiSpecCtrlsTest, AcceptedBrowseChangesTheTextAndAccepts)
{
  TUiSpecComboBar* bar = ComboBar();
  bar->SetText("/home/a");
  // SetText is silent; the names recorded below therefore come from browsing alone.
  EXPECT_TRUE(Events.Names.empty());
  bar->BrowseButton().Click();
  EXPECT_EQ(Events.Spec, "/home/a");
  EXPECT_EQ(Events.Kind, skDefault);
  // A cancelled browse changes nothing.
  Events.Done(false, "/elsewhere");
  EXPECT_EQ(bar->Text(), "/home/a");
  EXPECT_THAT(Events.Names, ElementsAre("browse"));
  // Accepted, even the same text: OnChange once, then OnAccept.
  bar->BrowseButton().Click();
  Events.Done(true, "/home/a");
  EXPECT_THAT(Events.Names, ElementsAre("browse", "browse", "change", "accept"));
  Events.Names.clear();
  // Calls the field directly with a kind, without the button; the answer takes the same path and
  // ends in the same two events.
  bar->Field().Browse(skLocal);
  Events.Done(true, "/home/My Files");
  EXPECT_EQ(bar->Text(), "/home/My Files");  // no command line: unquoted
  EXPECT_THAT(Events.Names, ElementsAre("browse", "change", "accept"));
  // Senders was not cleared along with Names, so this covers the events of all three browses.
  for (void* sender : Events.Senders) EXPECT_EQ(sender, bar);
}

TEST_F(UiSpecCtrlsTest, CommandLineBrowseTakesTheProgramOnly)
{
  TUiSpecBar* bar = EditBar();
  // A handler for arguments turns the field into a command line: the hint changes, the request
  // carries the bare program, and an accepted path is quoted where needed.
  bar->SetOnGetArgs(VtMethod<&TEvents::GetArgs>(&Events));
  EXPECT_EQ(bar->BrowseButton().Hint(), "Browse for External Application");
  bar->SetText("\"/opt/My Tool/run\" -x");
  bar->BrowseButton().Click();
  EXPECT_EQ(Events.Spec, "/opt/My Tool/run");
  Events.Done(true, "/opt/Other Tool/run");
  // The accepted program replaces the whole text, so the old " -x" is gone.
  EXPECT_EQ(bar->Text(), "\"/opt/Other Tool/run\"");
  bar->BrowseButton().Click();
  Events.Done(true, "/usr/bin/tool");
  EXPECT_EQ(bar->Text(), "/usr/bin/tool");
  // A program path no quoting keeps is refused; the text stays.
  bar->BrowseButton().Click();
  // The exception leaves through the answer procedure and reaches its caller, here the test. The
  // text must not have been touched before the throw.
  EXPECT_THROW(Events.Done(true, "/opt/it's \"x\"/run"), EInvalidOperation);
  EXPECT_EQ(bar->Text(), "/usr/bin/tool");
  // Taking the handler away removes the parameter button and restores the plain hint.
  bar->SetOnGetArgs({});
  EXPECT_EQ(bar->ParamButton(), nullptr);
  EXPECT_EQ(bar->BrowseButton().Hint(), "Browse");
}

TEST_F(UiSpecCtrlsTest, AnswerForAFreedFieldIsDropped)
{
  TUiSpecComboBar* bar = ComboBar();
  bar->BrowseButton().Click();
  TVtBrowseModalDoneProc done = Events.Done;
  delete bar;
  Events.Names.clear();
  // The answer comes after its field is gone. It must neither reach the freed bar nor record
  // "change" or "accept".
  done(true, "/late");
  EXPECT_TRUE(Events.Names.empty());
}

TEST_F(UiSpecCtrlsTest, ParameterMenuAsksOnceAndInsertsSpaced)
{
  TUiSpecBar* bar = EditBar();
  bar->SetOnGetArgs(VtMethod<&TEvents::GetArgs>(&Events));
  ASSERT_NE(bar->ParamButton(), nullptr);
  // The parameter button stands at the right edge, and the browse button a gap of 8 before it: 177
  // - 8 - 23 = 146.
  EXPECT_EQ(bar->ParamButton()->Left(), 177);
  EXPECT_EQ(bar->BrowseButton().Left(), 146);
  TPopupMenu& menu = *bar->ParamButton()->PopupMenu();
  // Calls the popup event directly, without opening a menu. The first call asks for the arguments
  // and fills the items; the second must find them there and neither ask nor add again.
  for (int i = 0; i < 2; ++i) menu.OnPopup(&menu);
  EXPECT_EQ(Events.ArgsAsked, 1);
  ASSERT_EQ(menu.Items()->Count(), 2);
  EXPECT_EQ(menu.Items()->Items(1)->Caption(), "Line (-n%l)");
  EXPECT_EQ(menu.Items()->Items(1)->Hint(), "-n%l");
  bar->SetText("tool");
  Events.Names.clear();
  // The field has no focus, so the argument goes to the end of the text, and the letter before it
  // calls for a blank: "tool" becomes "tool %f".
  menu.Items()->Items(0)->Click();
  EXPECT_EQ(bar->Text(), "tool %f");
  EXPECT_THAT(Events.Names, ElementsAre("change"));
  EXPECT_EQ(Events.Senders.back(), bar);
  // A new handler asks again only after the button was made anew.
  bar->SetOnGetArgs({});
  bar->SetOnGetArgs(VtMethod<&TEvents::GetArgs>(&Events));
  // Fetches the menu afresh, because the reference taken above belongs to the button that was
  // removed.
  bar->ParamButton()->PopupMenu()->OnPopup(bar->ParamButton()->PopupMenu());
  EXPECT_EQ(Events.ArgsAsked, 2);
}

TEST_F(UiSpecCtrlsTest, AcceptButtonByImageIndex)
{
  TUiSpecBar* bar = EditBar();
  EXPECT_EQ(bar->AcceptImageIndex(), -1);
  EXPECT_EQ(bar->AcceptButton(), nullptr);
  // The width without the accept button, compared again once that button is gone.
  const int wide = bar->Field().Width();
  bar->SetAcceptImageIndex(3);
  ASSERT_NE(bar->AcceptButton(), nullptr);
  EXPECT_EQ(bar->AcceptImageIndex(), 3);
  EXPECT_EQ(bar->AcceptButton()->Hint(), "Load");
  // The accept button stands before the browse button, 177 - 8 - 23 = 146, and costs the field 23
  // + 8 = 31 pixels.
  EXPECT_EQ(bar->AcceptButton()->Left(), 177 - 8 - 23);
  EXPECT_EQ(bar->Field().Width(), wide - 23 - 8);
  bar->AcceptButton()->Click();
  EXPECT_THAT(Events.Names, ElementsAre("acceptclick"));
  EXPECT_EQ(Events.Senders.back(), bar);
  bar->SetAcceptEnabled(false);
  EXPECT_FALSE(bar->AcceptButton()->Enabled());
  bar->SetAcceptImageIndex(-1);
  EXPECT_EQ(bar->AcceptButton(), nullptr);
  EXPECT_EQ(bar->AcceptImageIndex(), -1);
  EXPECT_EQ(bar->Field().Width(), wide);
}

TEST_F(UiSpecCtrlsTest, EveryEventComesFromTheBar)
{
  TUiSpecComboBar* combo = ComboBar();
  TUiSpecBar* edit = EditBar();
  // ChangeText fires OnChange, unlike SetText, so it stands in for a change made by the user.
  combo->ChangeText("/a");
  combo->Field().DropDown();
  edit->ChangeText("/b");
  edit->Field().SetFocus();
  // Puts the caret behind "/b", so that the typed "c" is appended and the text ends as "/bc".
  edit->Field().SetSelStart(2);
  QTest::keyClicks(edit->Field().Handle(), "c");
  combo->Field().SetFocus();
  EXPECT_THAT(Events.Names, ElementsAre("change", "dropdown", "change", "key", "change", "exit"));
  // The first two events, "change" and "dropdown", belong to the combo bar and the rest to the
  // edit bar. A bar that passed on its inner field as sender would fail here.
  for (void* sender : std::vector<void*>(Events.Senders.begin(), Events.Senders.begin() + 2))
    EXPECT_EQ(sender, combo);
  for (void* sender : std::vector<void*>(Events.Senders.begin() + 2, Events.Senders.end())) EXPECT_EQ(sender, edit);
  EXPECT_EQ(edit->Text(), "/bc");
}

TEST_F(UiSpecCtrlsTest, TitlesFollowTheTextWhileUnfocused)
{
  TUiSpecComboBar* combo = ComboBar();
  TUiSpecBar* edit = EditBar();
  combo->SetOnUpdateTitles(VtMethod<&TEvents::Titles>(&Events));
  edit->SetOnUpdateTitles(VtMethod<&TEvents::Titles>(&Events));
  combo->SetText("/a");
  edit->SetText("/b");
  EXPECT_EQ(combo->Field().Title(), "[/a]");
  EXPECT_EQ(combo->Field().PreTitle(), "Server:");
  EXPECT_EQ(combo->Field().PreImageIndex(), 2);
  EXPECT_EQ(edit->Field().Title(), "[/b]");
  EXPECT_EQ(edit->Field().PreTitle(), "Server:");
  // Setting the text of an unfocused field updates the titles once and fires no OnChange.
  EXPECT_THAT(Events.Names, ElementsAre("titles", "titles"));
  EXPECT_THAT(Events.Senders, ElementsAre(combo, edit));
  // Leaving a field updates its titles too.
  edit->Field().SetFocus();
  Events.Names.clear();
  combo->Field().SetFocus();
  // OnExit comes before the titles, so titles are built after the exit handler has run.
  EXPECT_THAT(Events.Names, ElementsAre("exit", "titles"));
}

TEST_F(UiSpecCtrlsTest, FieldsCompleteByTheirMode)
{
  TUiSpecComboBar* combo = ComboBar();
  TUiSpecBar* edit = EditBar();
  combo->SetAutoCompleteEx(acDirs);
  combo->Field().HandleNeeded();
  edit->Field().HandleNeeded();
  ASSERT_NE(UiFindAutoCompleteHandler(&combo->Field()), nullptr);
  // acDirs limits completion to folders; the edit bar keeps its initial mode, which completes
  // files too.
  EXPECT_TRUE(UiFindAutoCompleteHandler(&combo->Field())->DirsOnly());
  ASSERT_NE(UiFindAutoCompleteHandler(&edit->Field()), nullptr);
  EXPECT_FALSE(UiFindAutoCompleteHandler(&edit->Field())->DirsOnly());
  EXPECT_NE(UiFindAutoCompleteHandler(&edit->Field())->Editor(), nullptr);
  // acNone takes the completion away at once, although the field's handle already exists.
  edit->SetAutoCompleteEx(acNone);
  EXPECT_EQ(UiFindAutoCompleteHandler(&edit->Field()), nullptr);
}

TEST_F(UiSpecCtrlsTest, BKeyBrowsesWhileFocused)
{
  TUiSpecBar* bar = EditBar();
  TLMKey key;
  key.CharCode = 'b';
  // Fails only if the unfocused field takes the key and a browse was recorded. A browse recorded
  // without the key being taken would show up as a second name below.
  EXPECT_FALSE(bar->Field().DialogChar(key) && !Events.Names.empty());
  bar->Field().SetFocus();
  EXPECT_TRUE(bar->Field().DialogChar(key));
  EXPECT_THAT(Events.Names, ElementsAre("browse"));
  EXPECT_EQ(Events.Kind, skDefault);
}

}  // namespace
