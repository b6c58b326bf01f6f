// The file view's formats, encoding overrides, Open With tools and other
// views on real windows offscreen over real text sessions: real files, a
// real tool (a shell script that writes its arguments to a file), the
// prompts answered from the queue, the desktop hand-offs recorded.
#include "ViewFileTestSupport.h"

#include "DlgFileConfirmSave.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvLineSession.h"
#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "VtCodePage.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>

#include <map>

namespace {

// The views the commands open: the test view over the session class of its
// registration, with its own current line numbers.
template <int Kind>
class TFcView : public TFvView {
public:
  // Not const, because SessionClass is filled in at run time by the fixture's constructor before
  // the record is registered. Each Kind has a record of its own, so one view template can serve
  // four session classes.
  static TViewClassRec ClassRec;
  // The override of the shared actions class lasts from this constructor to the end of Parented. A
  // window that a command opens would otherwise get the actions class set for the view under test,
  // for example compare actions on a merge view.
  explicit TFcView(TComponent* AOwner) : TFvView(AOwner)
  {
    // The command module is made for the kind this view shows.
    FSaved = FvActionsClass();
    FvActionsClass() = ClassRec.SessionClass;
  }
  TSessionClass SessionClass() const override { return ClassRec.SessionClass; }
  void Parented() override
  {
    TFvView::Parented();
    // Put back only after the inherited call, so that all of it still sees this view's own class.
    // From here on the global again holds what the test had set before the new window opened.
    FvActionsClass() = FSaved;
  }

private:
  // The actions class found at construction, held until Parented returns it to the global.
  TSessionClass FSaved = nullptr;
};
// All kinds register under the same name and differ by their record's address and session class.
template <int Kind>
TViewClassRec TFcView<Kind>::ClassRec = ViewClassRecOf<TFcView<Kind>>("TFcView", nullptr);

// The first view, whose current line numbers the tools get.
class TFcLinesView : public TFvView {
public:
  static const TViewClassRec ClassRec;
  using TFvView::TFvView;
  // Fixed numbers, independent of the loaded text, which is often a single line: 7 on the left, 9
  // on the right, 3 for the other sides. As they differ, a tool's output shows which side a line
  // number came from.
  int GetCurNum(TFileSide Side) override { return Side == fsLeft ? 7 : Side == fsRight ? 9 : 3; }
};
const TViewClassRec TFcLinesView::ClassRec = ViewClassRecOf<TFcLinesView>("TFcLinesView", nullptr);

}  // namespace

// The fixture gives a test its own format manager, recorded desktop hand-offs and a queue of
// dialog answers, and registers the view kinds that the commands may open. The constructor swaps
// the global services and the destructor puts them back, so saved formats and callbacks do not
// reach the next test.
class ViewFileCommandsTest : public ViewFileTest {
protected:
  ViewFileCommandsTest()
  {
    // SetFileFormatManager hands back the manager it replaces, which is kept for the destructor. A
    // fresh one per test means that a format list holds just the global formats and those the test
    // saves.
    FOldFormats = SetFileFormatManager(std::make_unique<TFileFormatManager>());
    FileFormatManager().LoadGlobal();
    // A function-local static is initialised once per process, while the fixture is built anew for
    // each test. Adding the records in every constructor would register the same views again and
    // again. The session classes are assigned before the records are added, so no record is found
    // without its class.
    static const bool registered = [] {
      TFcView<0>::ClassRec.SessionClass = TextCompareSessionClass;
      TFcView<1>::ClassRec.SessionClass = TextMergeSessionClass;
      TFcView<2>::ClassRec.SessionClass = TextEditSessionClass;
      TFcView<3>::ClassRec.SessionClass = TextPatchSessionClass;
      GetViewClasses().Add(&TFcView<0>::ClassRec);
      GetViewClasses().Add(&TFcView<1>::ClassRec);
      GetViewClasses().Add(&TFcView<2>::ClassRec);
      GetViewClasses().Add(&TFcView<3>::ClassRec);
      return true;
    }();
    (void)registered;
    // Two of the hand-offs become entries in Handed instead of starting an application. The
    // lambdas hold this fixture's address, so they must be uninstalled before the fixture is gone.
    // OpenFile returns true, which tells the caller that the file was opened.
    FOldHandoffs = VtSetDesktopHandoffs({
        .OpenFile = [this](const std::string& Path) {
          Handed.push_back("open " + Path);
          return true;
        },
        .LaunchURL = {},
        .OpenInWebBrowser = {},
        .Reveal = [this](const std::string& Path) { Handed.push_back("reveal " + Path); },
    });
  }
  ~ViewFileCommandsTest() override
  {
    // The order matters: quitting and the events that follow run while the recorded hand-offs and
    // the test's format manager are still installed. The former ones come back after that, so
    // nothing in a closing view meets a service that has already been exchanged.
    DvForceQuit();
    FvProcess();
    VtSetDesktopHandoffs(FOldHandoffs);
    SetFileFormatManager(std::move(FOldFormats));
  }

  TFcLinesView* NewLinesView(bool Merge = false)
  {
    // TFcLinesView does not set the actions class itself as TFcView does, so it has to be right
    // before the form creates the view. The cast at the end holds because the form is built from
    // this view's own record.
    FvActionsClass() = Merge ? TextMergeSessionClass : TextCompareSessionClass;
    auto* form = new TViewForm(&TFcLinesView::ClassRec, false, 0);
    form->SetBounds(40, 40, 720, 360);
    BringWindowToFront(form);
    FvProcess();
    return static_cast<TFcLinesView*>(form->ActiveView);
  }

  // A saved format of the text kind: Mask and code page (0: the default).
  static void SaveFormat(TFileSession& Session, const std::string& Name, const std::string& Mask,
                         std::uint32_t CodePage = 0)
  {
    // The session's own format class makes the object, so the saved format belongs to the kind of
    // session the test shows. Tests that rely on detection save before they load, since the mask
    // has to be known when the file is opened.
    const std::unique_ptr<TFileFormat> made = Session.FormatClass()->CreateFormat();
    made->Open({});
    made->SetMask(Mask);
    // Code pages belong to line-based formats. The cast is to a reference, so a session with
    // another kind of format ends the test with std::bad_cast instead of saving a format without
    // its code page.
    if (CodePage != 0) dynamic_cast<TLineFileFormat&>(*made).SetCodePage(CodePage);
    made->Save(Name);
  }

  // The dynamic items of Menu: caption, with "*" before a checked one.
  static std::vector<std::string> Items(TMenuItem& Menu)
  {
    std::vector<std::string> items;
    for (int i = 0; i < Menu.Count(); ++i) {
      TMenuItem* item = Menu.Items(i);
      // Hidden items are left out but separators stay in the result, so positions count them: in
      // the format list index 0 is "Edit...", 1 the separator and 2 the detected format.
      if (!item->Visible()) continue;
      items.push_back((item->Checked() ? "*" : "") + item->Caption());
    }
    return items;
  }
  static TMenuItem* ItemOf(TMenuItem& Menu, const std::string& Caption)
  {
    // The whole caption has to match, and the first match wins, hidden items included. Two tools
    // with the same description therefore cannot be told apart this way. A missing caption records
    // a failure and gives null.
    for (int i = 0; i < Menu.Count(); ++i)
      if (Menu.Items(i)->Caption() == Caption) return Menu.Items(i);
    ADD_FAILURE() << "no item " << Caption;
    return nullptr;
  }
  static TMenuItem& FormatMenu(TFvView* View)
  {
    auto* button = dynamic_cast<TUiSubmenuButton*>(View->FileFormatDropDownBtn);
    // EXPECT rather than ASSERT, because a fatal assertion can be used only in a function that
    // returns void, and this one returns a reference.
    EXPECT_NE(button, nullptr);
    return *button->Items();
  }
  // The checked items of a menu.
  static std::vector<std::string> Checked(TMenuItem& Menu)
  {
    // Relies on the star that Items puts before a checked caption: "*Mine" comes back as "Mine"
    // and a plain "Other" is dropped. A caption that itself began with a star would count as
    // checked.
    std::vector<std::string> checked;
    for (const std::string& item : Items(Menu))
      if (item.starts_with("*")) checked.push_back(item.substr(1));
    return checked;
  }

  static std::string FirstLine(TFvView* View, TFileSide Side)
  {
    // A side without a list or without lines gives an empty string, so a comparison with the
    // expected text fails with a readable message instead of a crash.
    TVtLineList* list = View->GetSession()->GetCon(Side)->GetList();
    return list && list->GetCount() > 0 ? list->GetItems(0)->Text : std::string();
  }

  // An Open With entry running the test's tool with Args after the output
  // file; the tool writes each argument on a line, then its working folder.
  TOpenWithItem& AddTool(const std::string& Description, const std::string& Args, const std::string& Out)
  {
    // The first argument names the output file and is shifted away, the rest are written one to a
    // line. Quoting "$@" keeps an empty argument as an empty line: for the arguments a and "" the
    // file reads "a", an empty line, then the working folder. All tools of a test share this one
    // script.
    const std::string script = Write("run.sh", "OUT=\"$1\"; shift; for a in \"$@\"; do printf '%s\\n' \"$a\"; done"
                                               " > \"$OUT\"; pwd >> \"$OUT\"\n");
    TOpenWithList& list = GetDvPrefs().OpenWiths();
    TOpenWithItem* item = list.GetItems(list.Add(&TOpenWithItem::ClassRec));
    item->SetDescription(Description);
    // The script and output paths are quoted so that a space in the temporary folder does not
    // split them. Args goes in as it is, because its placeholders have to be expanded when the
    // tool is run, and a test may want its own quotes around one.
    item->SetCmdLine("/bin/sh \"" + script + "\" \"" + Out + "\" " + Args);
    // Waiting is what keeps the view disabled and its ChildContext set while the tool runs. The
    // tests watch for ChildContext to become null to learn that the tool has ended and its output
    // can be read.
    item->SetWaitFor(true);
    return *item;
  }
  int ToolIndex(const TOpenWithItem& Item) const
  {
    const TOpenWithList& list = GetDvPrefs().OpenWiths();
    for (int i = 0; i < list.Count(); ++i)
      if (list.GetItems(i) == &Item) return i;
    return -1;
  }

  // Opens the Open With submenu of Side's open button as the menu does.
  static TMenuItem* OpenWithMenu(TFvView* View, TFileSide Side)
  {
    TMenuItem* menu = View->OpenWithItems[Side];
    EXPECT_NE(menu, nullptr);
    // The submenu is filled by its click handler, not when the view is made, so the handler has to
    // run before the items are read. Calling this again refills the menu, so items found earlier
    // should be looked up again.
    if (menu) View->OpenWithListClick(menu);
    return menu;
  }

  // The views of every window other than Except.
  static std::vector<TView*> OtherViews(TView* Except)
  {
    // Goes through the tabs of every window, so a view is found whether it opened in a window of
    // its own or as another tab. Tabs without a view are skipped.
    std::vector<TView*> views;
    for (TViewForm* form : ViewForms())
      for (int i = 0; i < form->GetTabCount(); ++i)
        if (TView* view = form->GetViews(i); view && view != Except) views.push_back(view);
    return views;
  }

  static void WaitSessionDone(TView* View)
  {
    // Waits until the session's job is no longer running, then lets the events that follow be
    // handled. The ASSERT leaves just this helper, so callers check the session themselves before
    // they use it.
    TFileSession* session = View->GetFileSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(FvUntil(std::function<bool()>([session] { return session->JobStatus() != jcsRunning; })));
    FvProcess(50);
  }

  // Side holds Text as clipboard content (what opening the clipboard
  // leaves), loaded.
  static void LoadClipboard(TFvView* View, TFileSide Side, const std::string& Text)
  {
    TFileSession* session = View->GetSession();
    // The count of finished loads is read before the load starts. WaitLoaded then waits for one
    // beyond it, and reading it after ProcessChanges could miss a load that had already ended. The
    // same order is kept wherever a test waits for a reload.
    const int finished = View->Finished;
    session->GetCon(Side)->InitText(Text, "Clipboard");
    session->ProcessChanges();
    WaitLoaded(View, finished);
    ASSERT_EQ(session->GetCon(Side)->ErrorMsg(), "");
  }

  // Answers are queued before the action that opens the dialog. An empty queue afterwards proves
  // that the dialog did appear, which is why the tests check it even when they only care about the
  // result.
  TDvSessionAnswers Answers;
  // The hand-offs in the order they were made, as "open path" or "reveal path".
  std::vector<std::string> Handed;
  TVtDesktopHandoffs FOldHandoffs;
  std::unique_ptr<TFileFormatManager> FOldFormats;
};

// ---------------------------------------------------------------------------
// Formats

TEST_F(ViewFileCommandsTest, TheAllPanesFormatListChecksTheCurrentFormatUnlessAPaneDiffersInNameAndFlag)
{
  const std::string left = Write("left.one", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  TFileSession* session = view->GetSession();
  // The masks decide what detection finds. left.one matches "*.one" and is detected as Mine, while
  // right.txt matches neither mask and gets the default format, whose name is empty and whose
  // caption is "Everything Else".
  SaveFormat(*session, "Mine", "*.one");
  SaveFormat(*session, "Other", "*.other");
  Load(view, {{fsLeft, left}, {fsRight, right}});
  // The list describes the current pane, and its check is dropped when the other pane differs in
  // both name and automatic flag. Other set by hand against a detected default differs in both, so
  // nothing is checked. Detected Mine against a detected default differs in the name alone, so
  // "Detected (Mine)" stays checked.
  const struct {
    const char* Name;
    bool LeftAuto;
    const char* LeftName;
    bool RightAuto;
    const char* RightName;
    std::vector<std::string> Checked;
  } cases[] = {
      {"both detected", true, "", true, "", {"Detected (Mine)"}},
      {"other pane named differently, same flag", false, "Mine", false, "Other", {"Mine"}},
      {"the name in another case", false, "MINE", false, "MINE", {"Mine"}},
      {"other pane differs in name and flag", false, "Other", true, "", {}},
      {"other pane differs in the flag only", false, "", true, "", {"Everything Else"}},
      {"default format", false, "", false, "", {"Everything Else"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    session->FormatOpen(fsLeft, c.LeftAuto, c.LeftName);
    session->FormatOpen(fsRight, c.RightAuto, c.RightName);
    // The current side supplies the detected name and the format to check; the right pane is the
    // one it is compared with.
    view->CurSide = fsLeft;
    view->FileFormatListClick(nullptr);
    TMenuItem& menu = FormatMenu(view);
    std::vector<std::string> captions;
    for (const std::string& item : Items(menu)) captions.push_back(item.starts_with("*") ? item.substr(1) : item);
    // "Edit...", a separator, the detected name, the saved formats of the
    // kind in the store's order, the default.
    ASSERT_GE(captions.size(), 6u);
    // Six is the smallest possible list: "Edit...", the separator, the detected entry, Mine, Other
    // and the default. Global formats may add entries between the detected one and the last, so
    // the saved formats are searched for rather than expected at a fixed index.
    EXPECT_EQ(captions[0], "Edit...");
    EXPECT_EQ(captions[2], "Detected (Mine)");
    EXPECT_EQ(captions.back(), "Everything Else");
    EXPECT_NE(std::ranges::find(captions, "Mine"), captions.end());
    EXPECT_NE(std::ranges::find(captions, "Other"), captions.end());
    EXPECT_EQ(Checked(menu), c.Checked);
  }
  // Opened again, the list is rebuilt, not added to.
  const std::size_t count = Items(FormatMenu(view)).size();
  view->FileFormatListClick(nullptr);
  EXPECT_EQ(Items(FormatMenu(view)).size(), count);
}

TEST_F(ViewFileCommandsTest, ChoosingAFormatSwitchesThePanesAfterThePromptAndCancelChangesNothing)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  TFileSession* session = view->GetSession();
  // The mask fits neither file, so the panes can get this format only by being given it, not
  // through detection.
  SaveFormat(*session, "Latin", "*.latin", 1252);
  Load(view, {{fsLeft, left}, {fsRight, right}});

  // All panes, nothing edited: no question, both switch and load again.
  view->CurSide = fsLeft;
  view->FileFormatListClick(nullptr);
  int finished = view->Finished;
  ItemOf(FormatMenu(view), "Latin")->Click();
  WaitLoaded(view, finished);
  EXPECT_EQ(session->GetFormats(fsLeft)->Name(), "Latin");
  EXPECT_EQ(session->GetFormats(fsRight)->Name(), "Latin");

  // One pane through its info bar, the left side edited: the save prompt
  // comes first; Cancel keeps the format and the edit.
  Edit(view, fsLeft);
  TUiSpeedBar* bar = view->Specs().InfoBars[fsLeft];
  ASSERT_TRUE(bar->AllowDropdown(siiFormat));
  view->SpecInfoFormatListClick(bar);
  TMenuItem& popup = *view->Specs().InfoPopup->Items();
  // One popup serves the info bars of all sides. Its tag records the side it was opened for, and
  // thereby which pane a chosen item acts on.
  EXPECT_EQ(view->Specs().InfoPopup->Tag(), fsLeft);
  EXPECT_EQ(Checked(popup), std::vector<std::string>{"Latin"});
  Answers.Add("TFileConfirmSaveDialog", mrCancel);
  ItemOf(popup, "Everything Else")->Click();
  // After Cancel no load is expected, so there is no finished count to wait for. The events are
  // simply given time, to bring out a format switch or reload that should not happen.
  FvProcess(100);
  EXPECT_TRUE(Answers.Answers.empty());
  EXPECT_EQ(session->GetFormats(fsLeft)->Name(), "Latin");
  EXPECT_TRUE(session->GetCon(fsLeft)->GetNeedsSave());

  // No (discard): only the picked pane switches.
  view->SpecInfoFormatListClick(bar);
  Answers.Add("TFileConfirmSaveDialog", mrNo);
  finished = view->Finished;
  ItemOf(*view->Specs().InfoPopup->Items(), "Everything Else")->Click();
  WaitLoaded(view, finished);
  EXPECT_TRUE(Answers.Answers.empty());
  EXPECT_EQ(session->GetFormats(fsLeft)->Name(), "");
  // The empty name alone could also mean detection that ended at the default. The flag being off
  // shows that the default was chosen explicitly.
  EXPECT_FALSE(session->GetFormats(fsLeft)->Automatic());
  EXPECT_EQ(session->GetFormats(fsRight)->Name(), "Latin");
  EXPECT_EQ(bar->Text(siiFormat), "Everything Else");
}

// ---------------------------------------------------------------------------
// Encodings

TEST_F(ViewFileCommandsTest, AnEncodingOverrideReadsTheSideAgainAndDontOverrideReturnsToDetection)
{
  // The byte E9 followed by a line break is not valid UTF-8, where it would start a three-byte
  // sequence, but in ISO-8859-1 it is a complete "é". One file can thus show whether an override
  // really changed how it is read.
  const std::string left = Write("latin.txt", "caf\xe9\n");
  const std::string right = Write("right.txt", "cafe\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  auto* con = dynamic_cast<TLineContent*>(session->GetCon(fsLeft));
  ASSERT_NE(con, nullptr);
  TUiSpeedBar* bar = view->Specs().InfoBars[fsLeft];
  ASSERT_TRUE(bar->AllowDropdown(siiCodePage));
  TMenuItem& popup = *view->Specs().InfoPopup->Items();

  view->SpecInfoCodePageListClick(bar);
  EXPECT_EQ(view->Specs().InfoPopup->Tag(), fsLeft);
  std::vector<std::string> items = Items(popup);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.front(), "*Don't Override");
  // The override names an encoding alone, so no entry may offer a variant with a byte order mark.
  for (const std::string& item : items) EXPECT_EQ(item.find("BOM"), std::string::npos) << item;
  EXPECT_NE(std::ranges::find(items, "Unicode (UTF-8)"), items.end());

  // Read as UTF-8 the byte does not decode; as ISO-8859-1 it is "é".
  const struct {
    const char* Name;
    std::int32_t CodePage;
    // Null means only that the line must not read "café". What an undecodable byte is turned into
    // is left open here.
    const char* Line;
  } steps[] = {
      {"UTF-8", 65001, nullptr},
      {"ISO-8859-1", 28591, "caf\xc3\xa9"},
      {"Don't Override", -1, "caf\xc3\xa9"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.Name);
    view->SpecInfoCodePageListClick(bar);
    TMenuItem* item = nullptr;
    // Items are found by their tag, which holds the code page, with -1 for "Don't Override".
    // Separators are passed over so that a tag of theirs cannot match. The popup has just been
    // filled again, so a pointer from the previous step is not reused.
    for (int i = 0; i < popup.Count(); ++i)
      if (popup.Items(i)->Tag() == s.CodePage && !popup.Items(i)->IsLine()) item = popup.Items(i);
    ASSERT_NE(item, nullptr);
    const int finished = view->Finished;
    item->Click();
    WaitLoaded(view, finished);
    // The content stores the override itself, and -1 means that none is set. The last step
    // therefore checks both that the override is gone and that detection reads the line correctly
    // without it.
    EXPECT_EQ(con->CodePageAlt(), s.CodePage);
    if (s.Line) EXPECT_EQ(FirstLine(view, fsLeft), s.Line);
    else EXPECT_NE(FirstLine(view, fsLeft), "caf\xc3\xa9");
    view->SpecInfoCodePageListClick(bar);
    const std::vector<std::string> checked = Checked(popup);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(ItemOf(popup, checked[0])->Tag(), s.CodePage);
  }

  // An override in neither list comes checked at the end, after a separator.
  TVtCodePage odd = 0;
  // Looks for a system code page that is in neither of the two shorter lists. Zero stands for none
  // found, which the assertion below catches before the value is used.
  const TVtStringList& sys = VtSysCodePages();
  for (int i = 0; i < sys.Count() && odd == 0; ++i)
    if (VtComCodePages().IndexOfUInt(sys.UInts(i)) < 0 && VtStdCodePages().IndexOfUInt(sys.UInts(i)) < 0)
      odd = sys.UInts(i);
  ASSERT_NE(odd, 0u);
  // Set on the content directly, since the popup does not offer this code page until it is the
  // current override.
  con->SetCodePageAlt(static_cast<std::int32_t>(odd));
  view->SpecInfoCodePageListClick(bar);
  ASSERT_GE(popup.Count(), 2);
  EXPECT_TRUE(popup.Items(popup.Count() - 2)->IsLine());
  TMenuItem* last = popup.Items(popup.Count() - 1);
  EXPECT_TRUE(last->Checked());
  EXPECT_EQ(last->Caption(), VtAllowAmpersand(VtSysCodePageCaption(odd)));
  EXPECT_EQ(Checked(popup).size(), 1u);
}

// ---------------------------------------------------------------------------
// Open With

TEST_F(ViewFileCommandsTest, OpenWithRunsTheToolWithTheFilesLinesAndFolderOfTheSides)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  const std::string out = Files.File("args.txt");
  TFcLinesView* view = NewLinesView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TOpenWithItem& one = AddTool("One <File>", "%f %l", out);
  TOpenWithItem& two = AddTool("Both", "%f1 %l1 %f2 %l2", out);
  // This resource string stands for the base folder and is replaced when the tool runs. For a
  // plain comparison that is the folder of the picked file, for a child of a folder comparison the
  // folder session's folder, as the last part of the test shows.
  one.SetWorkingDir(VtLoadResString(SOpenWithBaseFolder));
  two.SetWorkingDir(VtLoadResString(SOpenWithBaseFolder));
  TOpenWithItem& folders = AddTool("Folders only", "%f", out);
  // Handles folders and no files, so the submenu for a file must leave it out although its command
  // line takes a single path.
  folders.SetHandleFiles(false);
  folders.SetHandleFolders(true);
  const std::string folder = std::filesystem::path(left).parent_path().string();

  // The path bar's submenu lists the tools that take one file, after the
  // associated application and Reveal, each hinted with its description.
  TMenuItem* menu = OpenWithMenu(view, fsRight);
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> items = Items(*menu);
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[2], "One <File>");
  EXPECT_EQ(items[3], "Both");
  EXPECT_EQ(std::ranges::find(items, "Folders only"), items.end());
  EXPECT_EQ(ItemOf(*menu, "Both")->Hint(), "Both|Opens picked file with \"Both\".");
  // Filled again, not added to.
  view->OpenWithListClick(menu);
  EXPECT_EQ(Items(*menu), items);

  const struct {
    const char* Name;
    TFileSide Side;
    const char* Tool;
    // The expected output, one argument to a line, with the working folder last. The placeholders
    // ending in 1 follow the picked side and those ending in 2 the opposite one: "Both" picked on
    // the right gives the right file, 9, the left file, 7.
    std::vector<std::string> Args;
  } cases[] = {
      {"one file, the cursor's line", fsRight, "One <File>", {right, "9", folder}},
      {"two-sided from the left", fsLeft, "Both", {left, "7", right, "9", folder}},
      {"two-sided from the right", fsRight, "Both", {right, "9", left, "7", folder}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // The output of the previous case is removed first, otherwise a tool that did not run could
    // pass on the file left behind.
    std::filesystem::remove(out);
    TMenuItem* sideMenu = OpenWithMenu(view, c.Side);
    ItemOf(*sideMenu, c.Tool)->Click();
    // The window goes on while the tool runs; the view waits disabled.
    EXPECT_TRUE(view->GetSession()->Disabled());
    EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return view->ChildContext == nullptr; })));
    FvProcess();
    std::string expected;
    for (const std::string& arg : c.Args) expected += arg + "\n";
    EXPECT_EQ(ReadTestFile(out), expected);
    EXPECT_TRUE(view->Enabled());
    EXPECT_EQ(view->ChildContext, nullptr);
  }

  // A child of a folder comparison works in the folder session's folder of
  // its side.
  const std::string base = Files.File("right base");
  std::filesystem::create_directories(base);
  TFvDirSession dir;
  dir.Specs[dsRight] = base;
  view->GetSession()->SetDir(&dir);
  std::filesystem::remove(out);
  ItemOf(*OpenWithMenu(view, fsRight), "One <File>")->Click();
  EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return view->ChildContext == nullptr; })));
  EXPECT_EQ(ReadTestFile(out), right + "\n9\n" + base + "\n");
  // The folder session is a local of this test, while the view lives on until the fixture is
  // destroyed. The pointer has to be taken back before the local goes out of scope.
  view->GetSession()->SetDir(nullptr);
}

TEST_F(ViewFileCommandsTest, ATwoSidedToolBesideAClipboardSideGetsNoSecondFileAndOnlyTheFileSideIsOffered)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string out = Files.File("args.txt");
  TFcLinesView* view = NewLinesView();
  Load(view, {{fsLeft, left}});
  LoadClipboard(view, fsRight, "clip\n");
  ASSERT_EQ(view->GetSession()->GetSpecs(fsRight), "clipboard://");
  // The quotes around %f2 keep its place when it is empty. Without them the empty name would
  // vanish from the command line and the line number would move up one argument.
  AddTool("Both", "%f1 %l1 \"%f2\" %l2", out);
  // Both sides are edited, so the prompt has a reason to offer either. That it offers the left one
  // alone is then due to the right side being no file.
  Edit(view, fsLeft);
  Edit(view, fsRight);
  std::vector<bool> offered;
  Answers.Add("TFileConfirmSaveDialog", mrNo, [&offered](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TFileConfirmSaveDialog&>(Form);
    // The offered sides are read while the dialog is still open, before the answer closes it.
    offered = {dialog.Sides().Contains(fsLeft), dialog.Sides().Contains(fsRight)};
    Form.SetModalResult(mrNo);
  });
  ItemOf(*OpenWithMenu(view, fsLeft), "Both")->Click();
  // The tool starts once the prompt is answered and has ended when the
  // view's child context is gone again.
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] {
    // ChildContext is null before the tool starts as well as after it ends, so on its own it
    // proves nothing here. The output file shows that the tool has started, and the context being
    // null again that it has finished writing.
    return Answers.Answers.empty() && view->ChildContext == nullptr && std::filesystem::exists(out);
  })));
  FvProcess();
  EXPECT_TRUE(Answers.Answers.empty());
  EXPECT_EQ(offered, (std::vector<bool>{true, false}));
  EXPECT_EQ(ReadTestFile(out), left + "\n7\n\n1\n" + std::filesystem::current_path().string() + "\n");

  // The clipboard side cannot be handed to a tool: no tool is offered there.
  std::vector<std::string> items = Items(*OpenWithMenu(view, fsRight));
  EXPECT_EQ(std::ranges::find(items, "Both"), items.end());
}

TEST_F(ViewFileCommandsTest, TheFileHandedOnIsTheSidesOwnTheOutputsOrInAPatchAlwaysTheLeftOne)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  const std::string out = Files.File("out.txt");
  TFvView* compare = NewView();
  Load(compare, {{fsLeft, left}, {fsRight, right}});
  TFvView* merge = NewView(true);
  // The output path is entered in its edit box before the load, so the session has a name for a
  // side that is not loaded from a file here.
  merge->Specs().Edits[fsOutput]->SetText(out);
  Load(merge, {{fsLeft, left}, {fsCenter, left}, {fsRight, right}});
  auto* form = new TViewForm(&TFcView<3>::ClassRec, false, 0);
  FvProcess();
  auto* patch = static_cast<TFvView*>(form->ActiveView);
  // The specification is set without loading, as OpenWithSpec is asked only for the path. A patch
  // view keeps its file on the left, so both sides must answer with that one.
  patch->GetSession()->SetSpecs(fsLeft, Write("change.patch", "--- a\n+++ b\n@@ -1 +1 @@\n-one\n+two\n"));
  const struct {
    const char* Name;
    TFvView* View;
    TFileSide Side;
    std::string Spec;
  } cases[] = {
      {"compare left", compare, fsLeft, left},
      {"compare right", compare, fsRight, right},
      {"merge output", merge, fsOutput, out},
      {"merge center", merge, fsCenter, left},
      {"patch, right side", patch, fsRight, Files.File("change.patch")},
      {"patch, left side", patch, fsLeft, Files.File("change.patch")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(c.View->OpenWithSpec(c.Side), c.Spec);
  }
}

TEST_F(ViewFileCommandsTest, AFailingToolShowsItsErrorAsPlainTextAndLeavesTheViewUsable)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  const std::string out = Files.File("args.txt");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  // Three ways to fail: the tool cannot be started in its folder, it ends with status 3, or the
  // shell's status 127 for a command not found comes back. The markup in the names would disappear
  // from the message if it were shown as rich text.
  const struct {
    const char* Name;
    std::string CmdLine, WorkingDir;
    std::string Expected;  // a part of the message
  } cases[] = {
      {"a working folder that does not exist", "/bin/sh -c true", Files.File("<b>gone</b>"), "<b>gone</b>"},
      {"a tool that ends with an error status", "/bin/sh -c \"exit 3\"", "", "3"},
      {"a program that is not there", Files.File("<i>none</i>"), "", "127"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TOpenWithItem& tool = AddTool("Bad <tool>", "", out);
    tool.SetCmdLine(c.CmdLine);
    tool.SetWorkingDir(c.WorkingDir);
    std::string shown;
    Answers.AddDialog({}, [&shown](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->textFormat(), Qt::PlainText);
      // The reason may stand in the main or the informative text, so both are joined before the
      // search.
      shown = box->text().toStdString() + "\n" + box->informativeText().toStdString();
      DvAlertButtonOf(*box, mrOK)->click();
    });
    // Run directly rather than through the submenu: each pass adds another tool with the same
    // description, and a search by caption would find the first one every time.
    view->OpenWithRun(tool, fsLeft);
    FvUntil(std::function<bool()>([&] { return Answers.Answers.empty(); }));
    FvProcess();
    EXPECT_TRUE(Answers.Answers.empty());
    EXPECT_NE(shown.find("Open With \"Bad <tool>\" failed:"), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.Expected), std::string::npos) << shown;
    // A failure has to undo what starting the tool did. The view and its session are enabled again
    // and the child context is gone, just as after a successful run.
    EXPECT_TRUE(view->Enabled());
    EXPECT_FALSE(view->GetSession()->Disabled());
    EXPECT_EQ(view->ChildContext, nullptr);
  }
}

TEST_F(ViewFileCommandsTest, AToolThatRefreshesRunsTheChangeCheckAndACloseAskedMeanwhileClosesAfterwards)
{
  GetDvPrefs().SetBools(TDvPrefs::ipFileCheckForChanges, true);
  // With automatic reloading on, the changed file is read again without a question. No answer is
  // queued for one here.
  GetDvPrefs().SetBools(TDvPrefs::ipFileCheckForChangesAutoReload, true);
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  // "one" and its line break count as two lines, because the empty line after the last break is
  // included. The three lines the tool writes count as four, hence the expected difference of 2.
  const int lines = view->GetSession()->GetCon(fsLeft)->GetList()->GetCount();

  // The tool rewrites the file: the view checks and reloads it afterwards.
  TOpenWithItem& rewrite = AddTool("Rewrite", "", Files.File("args.txt"));
  rewrite.SetCmdLine("/bin/sh -c \"printf 'one\\ntwo\\nthree\\n' > \\\"$0\\\"\" %f");
  rewrite.SetCmdLine("/bin/sh " + Write("rewrite.sh", "printf 'one\\ntwo\\nthree\\n' > \"$1\"\n") + " %f");
  rewrite.SetRefreshWhenDone(true);
  const int finished = view->Finished;
  view->OpenWithRun(rewrite, fsLeft);
  WaitLoaded(view, finished);
  EXPECT_EQ(view->GetSession()->GetCon(fsLeft)->GetList()->GetCount(), lines + 2);

  // A close asked while the tool runs is carried out once it has ended.
  const std::string flag = Files.File("flag");
  TOpenWithItem& wait = AddTool("Wait", "", Files.File("args.txt"));
  // The script waits for the flag file, so the test decides when the tool ends. It gives up after
  // 400 rounds of 0.05 seconds, about 20 seconds, so a failed test leaves no process waiting
  // forever.
  wait.SetCmdLine("/bin/sh " +
                  Write("wait.sh", "i=0; while [ ! -e \"$1\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n") +
                  " \"" + flag + "\"");
  view->OpenWithRun(wait, fsLeft);
  // The tool must still be running when the close is asked. Without a child context the tab could
  // close at once and the delayed path would go untested.
  ASSERT_NE(view->ChildContext, nullptr);
  view->CloseTab();
  // The request is only noted while the tool runs, and the window stays. Creating the flag file
  // ends the tool, and the close then follows by itself. The view is gone after that and must not
  // be used.
  EXPECT_TRUE(view->CloseTabRequested);
  EXPECT_FALSE(ViewForms().empty());
  WriteTestFile(flag, "");
  EXPECT_TRUE(FvUntil(std::function<bool()>([] { return ViewForms().empty(); })));
}

TEST_F(ViewFileCommandsTest, TheAssociatedApplicationAndRevealGetTheSidesFileAfterThePrompt)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  // The Execute handlers act on the current side, the Click handlers on the side of the item
  // passed in. With the right side current and the left side's items clicked, the record shows
  // both ways apart.
  view->CurSide = fsRight;
  view->AssocAppExecute(nullptr);
  view->RevealInFinderExecute(nullptr);
  view->AssocAppClick(view->AssocAppItems[fsLeft]);
  view->RevealInFinderClick(view->RevealInFinderItems[fsLeft]);
  EXPECT_EQ(Handed, (std::vector<std::string>{"open " + right, "reveal " + right, "open " + left, "reveal " + left}));

  // An edited side is offered for saving first; Cancel hands nothing over.
  Edit(view, fsLeft);
  Handed.clear();
  Answers.Add("TFileConfirmSaveDialog", mrCancel);
  view->AssocAppClick(view->AssocAppItems[fsLeft]);
  FvProcess();
  EXPECT_TRUE(Answers.Answers.empty());
  EXPECT_TRUE(Handed.empty());
}

// ---------------------------------------------------------------------------
// Other views

TEST_F(ViewFileCommandsTest, CompareUsingAndMergeOpenTheSameFilesInNewViewsWithTheClipboardSideHandedOver)
{
  const std::string left = Write("left.txt", "one\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}});
  LoadClipboard(view, fsRight, "clip one\nclip two\n");
  TFileSession* session = view->GetSession();
  // Set before the commands run, so each new session shows whether it took the flag over.
  session->SetNoEdit(fsLeft, true);
  const struct {
    const char* Name;
    std::function<void()> Run;
    TSessionClass Class;
  } cases[] = {
      {"compare using", [view] { view->CompareUsingTextCompareExecute(nullptr); }, TextCompareSessionClass},
      {"merge", [view] { view->MergeViewExecute(nullptr); }, TextMergeSessionClass},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
    FvProcess();
    const std::vector<TView*> others = OtherViews(view);
    ASSERT_EQ(others.size(), 1u);
    TFileSession* target = others[0]->GetFileSession();
    ASSERT_NE(target, nullptr);
    WaitSessionDone(others[0]);
    // The end of the job and the arrival of the handed-over text are waited for separately. The
    // list is tested for null first, as it may not be there yet.
    FvUntil(std::function<bool()>([target] {
      return target->GetCon(fsRight)->GetList() && target->GetCon(fsRight)->GetList()->GetCount() > 2;
    }));
    EXPECT_EQ(target->SessionClass(), c.Class);
    EXPECT_EQ(target->GetSpecs(fsLeft), left);
    // The no-editing flag goes where the new kind edits the side.
    EXPECT_EQ(target->GetNoEdit(fsLeft), c.Class == TextCompareSessionClass);
    EXPECT_EQ(target->GetSpecs(fsRight), "clipboard://");
    ASSERT_NE(target->GetCon(fsRight)->GetList(), nullptr);
    // Two lines and the empty one after the last line break.
    EXPECT_EQ(target->GetCon(fsRight)->GetList()->GetCount(), 3);
    EXPECT_EQ(target->GetCon(fsRight)->GetList()->GetItems(1)->Text, "clip two");
    // The new view is closed before the next case, which expects to find exactly one view besides
    // its own.
    others[0]->CloseTab();
    FvUntil(std::function<bool()>([view] { return OtherViews(view).empty(); }));
  }
}

TEST_F(ViewFileCommandsTest, OneSideOpensAloneInAnEditViewAndAPatchSideInAPatchView)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string patch = Write("change.patch", "--- a\n+++ b\n@@ -1 +1 @@\n-one\n+two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, patch}});
  ASSERT_NE(view->OpenTextEditItems[fsLeft], nullptr);
  ASSERT_NE(view->OpenTextPatchItems[fsRight], nullptr);
  const struct {
    const char* Name;
    std::function<void()> Run;
    TSessionClass Class;
    std::string Spec;
  } cases[] = {
      {"edit the left side", [view] { view->OpenTextEditClick(view->OpenTextEditItems[fsLeft]); },
       TextEditSessionClass, left},
      {"the right side as a patch", [view] { view->OpenTextPatchClick(view->OpenTextPatchItems[fsRight]); },
       TextPatchSessionClass, patch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
    FvProcess();
    const std::vector<TView*> others = OtherViews(view);
    ASSERT_EQ(others.size(), 1u);
    TFileSession* target = others[0]->GetFileSession();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->SessionClass(), c.Class);
    // These sessions show one file and keep it on their left side, whichever side it came from.
    // The patch taken from the right pane is therefore looked for on the left.
    EXPECT_EQ(target->GetSpecs(fsLeft), c.Spec);
    WaitSessionDone(others[0]);
    others[0]->CloseTab();
    FvUntil(std::function<bool()>([view] { return OtherViews(view).empty(); }));
  }

  // A clipboard side takes its text along.
  LoadClipboard(view, fsRight, "clip one\nclip two\n");
  view->OpenTextEditClick(view->OpenTextEditItems[fsRight]);
  FvProcess();
  const std::vector<TView*> others = OtherViews(view);
  ASSERT_EQ(others.size(), 1u);
  TFileSession* target = others[0]->GetFileSession();
  ASSERT_NE(target, nullptr);
  WaitSessionDone(others[0]);
  FvUntil(std::function<bool()>([target] {
    return target->GetCon(fsLeft)->GetList() && target->GetCon(fsLeft)->GetList()->GetCount() > 2;
  }));
  EXPECT_EQ(target->SessionClass(), TextEditSessionClass);
  // The clipboard text came from the right pane and lands on the left here too, with its
  // specification kept, so it is still known as clipboard content and not as a file.
  EXPECT_EQ(target->GetSpecs(fsLeft), "clipboard://");
  ASSERT_NE(target->GetCon(fsLeft)->GetList(), nullptr);
  ASSERT_EQ(target->GetCon(fsLeft)->GetList()->GetCount(), 3);
  EXPECT_EQ(target->GetCon(fsLeft)->GetList()->GetItems(1)->Text, "clip two");
}

TEST_F(ViewFileCommandsTest, CompareToOutputComparesTheSideWithAPrivateCopyOfTheOutputThatGoesWithTheView)
{
  const std::string left = Write("left.txt", "one\nleft\n");
  const std::string center = Write("base.txt", "one\n");
  const std::string right = Write("right.txt", "one\n");
  TFvView* view = NewView(true);
  Load(view, {{fsLeft, left}, {fsCenter, center}, {fsRight, right}});
  LoadClipboard(view, fsRight, "one\nclip\n");
  TFileSession* session = view->GetSession();
  ASSERT_NE(session->GetCon(fsOutput)->GetList(), nullptr);
  // Counted after the clipboard text has replaced the right side, so it describes the output that
  // both cases copy.
  const int outputLines = session->GetCon(fsOutput)->GetList()->GetCount();

  const struct {
    const char* Name;
    TFileSide Side;
    std::string Spec, Title;
  } cases[] = {
      {"a file side", fsLeft, left, "Merge left"},
      {"a clipboard side keeps its text", fsRight, "clipboard://", "Merge right"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Side == fsLeft) view->CompareLeftToOutputExecute(nullptr);
    else view->CompareRightToOutputExecute(nullptr);
    FvProcess();
    const std::vector<TView*> others = OtherViews(view);
    ASSERT_EQ(others.size(), 1u);
    TFileSession* target = others[0]->GetFileSession();
    ASSERT_NE(target, nullptr);
    WaitSessionDone(others[0]);
    EXPECT_EQ(target->SessionClass(), TextCompareSessionClass);
    EXPECT_EQ(target->GetSpecs(fsLeft), c.Spec);
    EXPECT_EQ(target->GetTitles(fsLeft), c.Title);
    EXPECT_EQ(target->GetTitles(fsRight), "Merge output");
    // Neither side may be edited in the new view: one belongs to the merge, and the other is a
    // temporary copy whose changes would be lost with the view.
    EXPECT_TRUE(target->GetNoEdit(fsLeft));
    EXPECT_TRUE(target->GetNoEdit(fsRight));
    EXPECT_EQ(target->GetCon(fsLeft)->GetList()->GetCount(),
              session->GetCon(c.Side)->GetList()->GetCount());
    EXPECT_EQ(target->GetCon(fsRight)->GetList()->GetCount(), outputLines);
    // The copy lies in the private temporary folder, readable by the user alone.
    const std::string temp = target->GetSpecs(fsRight);
    // The view remembers the name of its temporary file, and closing the view removes the file.
    // The last check of the loop waits for that, since the close is not finished when CloseTab
    // returns.
    EXPECT_EQ(temp, dynamic_cast<TSessionView*>(others[0])->TempFileName);
    EXPECT_TRUE(temp.starts_with(VtGetPrivateTempPath())) << temp;
    struct stat st {};
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type, so 0600 means read and write for
    // the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    others[0]->CloseTab();
    EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return !std::filesystem::exists(temp); })));
  }
}

TEST_F(ViewFileCommandsTest, ACopyOfTheOutputThatCannotBeWrittenShowsTheErrorAndOpensNothing)
{
  const std::string left = Write("left.txt", "one\nleft\n");
  const std::string center = Write("base.txt", "one\n");
  const std::string right = Write("right.txt", "one\n");
  TFvView* view = NewView(true);
  Load(view, {{fsLeft, left}, {fsCenter, center}, {fsRight, right}});
  // The temporary folder does not exist: no private folder can be made.
  const char* old = std::getenv("TMPDIR");
  // The value is copied, because changing the environment may invalidate the pointer from getenv.
  // After that the old pointer serves only to tell whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", Files.File("no such folder").c_str(), 1);
  // Runs however the test is left, a failed assertion included, so later tests in the process find
  // their temporary folder again. A variable that was not set before is removed rather than left
  // empty.
  auto restore = VtOnScopeExit([&saved, old] {
    if (old) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
  });
  std::string shown;
  Answers.AddDialog({}, [&shown](QDialog& Dialog) {
    auto* box = qobject_cast<QMessageBox*>(&Dialog);
    ASSERT_NE(box, nullptr);
    shown = box->text().toStdString();
    DvAlertButtonOf(*box, mrOK)->click();
  });
  view->CompareLeftToOutputExecute(nullptr);
  FvUntil(std::function<bool()>([&] { return Answers.Answers.empty(); }));
  FvProcess();
  EXPECT_TRUE(Answers.Answers.empty());
  EXPECT_FALSE(shown.empty());
  // The error comes before a comparison is opened, so no window with a missing right side is left
  // behind.
  EXPECT_TRUE(OtherViews(view).empty());
}

// ---------------------------------------------------------------------------
// Swapping

TEST_F(ViewFileCommandsTest, SwapMovesTheSaveButtonsWantedVisibilityWithTheFiles)
{
  const std::string left = Write("left.txt", "one\n");
  const std::string right = Write("right.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  // A side that may not be edited does not want its save button, so the two buttons start out
  // different. Without that difference a swap could not be seen.
  session->SetNoEdit(fsLeft, true);
  session->ConNeedsSaveChanged(fsLeft);
  FvProcess();
  ASSERT_FALSE(view->Specs().SaveBtns[fsLeft]->Visible());
  ASSERT_TRUE(view->Specs().SaveBtns[fsRight]->Visible());
  view->SwapExecute(nullptr);
  FvProcess();
  // The toolbar's visibility pass keeps what the buttons want.
  view->EnableControls();
  FvProcess();
  EXPECT_TRUE(view->Specs().SaveBtns[fsLeft]->Visible());
  EXPECT_FALSE(view->Specs().SaveBtns[fsRight]->Visible());
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewFileCommandsTest, ScreenshotsOfTheFormatListTheEncodingMenuAndTheOpenWithSubmenu)
{
  const std::string left = Write("left.one", "caf\xe9\n");
  const std::string right = Write("right.txt", "two\n");
  TFcLinesView* view = NewLinesView();
  TFileSession* session = view->GetSession();
  SaveFormat(*session, "Mine", "*.one");
  // An ampersand marks a shortcut key in a menu caption and angle brackets can be taken for
  // markup. Names with these characters let the pictures show whether they appear as typed.
  SaveFormat(*session, "Other & More", "*.other");
  Load(view, {{fsLeft, left}, {fsRight, right}});
  AddTool("Edit in <Editor>", "%f %l", Files.File("args.txt"));
  AddTool("Compare & Merge", "%f1 %f2", Files.File("args.txt"));
  auto shoot = [](TMenuItem& Menu, const std::string& Name) {
    // Called for its effect alone: asking for the handle creates the underlying menu, which has to
    // exist before SubMenu is asked for it.
    Menu.Handle();
    QMenu* menu = Menu.SubMenu();
    ASSERT_NE(menu, nullptr) << Name;
    // popup returns at once, unlike exec, which would wait for a choice. The events in between let
    // the menu paint before the picture is taken, and hiding it afterwards clears the way for the
    // next one.
    menu->popup(QPoint(60, 60));
    FvProcess(50);
    EXPECT_FALSE(LclTestShot(*menu, Name).empty());
    menu->hide();
    FvProcess();
  };
  view->CurSide = fsLeft;
  view->FileFormatListClick(nullptr);
  shoot(FormatMenu(view), "FileViewFormatList");
  view->SpecInfoCodePageListClick(view->Specs().InfoBars[fsLeft]);
  shoot(*view->Specs().InfoPopup->Items(), "FileViewEncodingMenu");
  TMenuItem* openWith = OpenWithMenu(view, fsLeft);
  ASSERT_NE(openWith, nullptr);
  shoot(*openWith, "FileViewOpenWithMenu");
}
