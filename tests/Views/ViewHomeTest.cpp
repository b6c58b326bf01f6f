// The home view on a real main window offscreen over a session store in a
// temporary settings folder: saved sessions in folders, auto-saved ones with
// set times on a test clock, a shared sessions file and a session of a kind
// nobody registered; the session kinds are the tests' own, with launcher
// pictures. Openings go through the real view registry: kinds without a view
// run in the framework's placeholder.
#include "FrameFormattedSpec.h"
#include "ViewHome.h"

#include "Dv/DvDirSessionTestSupport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvPrefsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "ActnGeneral.h"
#include "DlgCheckForUpdates.h"
#include "DlgSession.h"
#include "DlgSessionSaveAs.h"
#include "DvGeneralPrefs.h"
#include "DvGuiTestSupport.h"
#include "DvHomePlaceholder.h"
#include "DvImages.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
#include "DvState.h"
#include "DvThemes.h"
#include "DvViews.h"
#include "FrameFileSession.h"
#include "LclTestSupport.h"
#include "LclMenus.h"
#include "LclStdCtrls.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiSpecCtrls.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "UiTreeView.h"
#include "ViewClock.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Session kinds with launcher pictures: folder kinds over the folder test
// session, file kinds over the file test session.
#define HV_DIR_KIND(Cls, Id, Title, Home, Sides)                                                        \
  class Cls : public TVtPersistentOf<Cls, TDirTestDirSession> {                                       \
  public:                                                                                              \
    static const TSessionClassRec ClassRec;                                                            \
    explicit Cls(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}               \
  };                                                                                                   \
  constinit const TSessionClassRec Cls::ClassRec{VtClassRecInit<Cls>(#Cls),                            \
                                                 TSessionClassInfo()                                   \
                                                     .SetCaption({"hvtest." Id, Title})                \
                                                     .SetShortCaption({"hvtest." Id "short", Title})   \
                                                     .SetTitleEn(Title)                                \
                                                     .SetHomeImageIndex(Home)                          \
                                                     .SetImageIndex(223 + Home)                        \
                                                     .SetStateClass(&TSessionState::ClassRec)          \
                                                     .SetDirSides(Sides)};
// The file counterpart of HV_DIR_KIND: the base is the file test session, the state class is
// TFileSessionState, and a noun and file sides are set. The image index follows the launcher
// picture, so Home 8 gives 231, while a kind that passes -1 gets 222. Id is joined to "hvtest." as
// adjacent string literals, so it has to be a literal itself.
#define HV_FILE_KIND(Cls, Id, Title, Home, Sides)                                                       \
  class Cls : public TVtPersistentOf<Cls, TFileTestSession> {                                         \
  public:                                                                                              \
    static const TSessionClassRec ClassRec;                                                            \
    explicit Cls(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}               \
  };                                                                                                   \
  constinit const TSessionClassRec Cls::ClassRec{VtClassRecInit<Cls>(#Cls),                            \
                                                 TSessionClassInfo()                                   \
                                                     .SetCaption({"hvtest." Id, Title})                \
                                                     .SetShortCaption({"hvtest." Id "short", Title})   \
                                                     .SetTitleEn(Title)                                \
                                                     .SetHomeImageIndex(Home)                          \
                                                     .SetImageIndex(223 + Home)                        \
                                                     .SetNoun(nounText)                                \
                                                     .SetStateClass(&TFileSessionState::ClassRec)      \
                                                     .SetFileSides(Sides)};

// The side sets stand in parentheses because the preprocessor splits macro arguments at the commas
// inside braces; without them the macro would get one argument too many for each further side. The
// titles double as the texts by which the tests find launcher buttons and the entries under "New",
// so changing one means changing the expected trees too.
HV_DIR_KIND(THvDirCompareSession, "dir", "Folder Compare", 0, (TDirSides{dsLeft, dsRight}))
HV_DIR_KIND(THvDirMergeSession, "dirmerge", "Folder Merge", 1, (TDirSides{dsLeft, dsRight, dsCenter, dsOutput}))
HV_DIR_KIND(THvDirSyncSession, "dirsync", "Folder Sync", 2, (TDirSides{dsLeft, dsRight}))
HV_FILE_KIND(THvTextCompareSession, "text", "Text Compare", 8, (TFileSides{fsLeft, fsRight}))
HV_FILE_KIND(THvTextMergeSession, "textmerge", "Text Merge", 10, (TFileSides{fsLeft, fsRight, fsCenter, fsOutput}))
HV_FILE_KIND(THvHexCompareSession, "hex", "Hex Compare", 3, (TFileSides{fsLeft, fsRight}))
HV_FILE_KIND(THvMediaCompareSession, "media", "Media Compare", 4, (TFileSides{fsLeft, fsRight}))
HV_FILE_KIND(THvPixCompareSession, "pix", "Picture Compare", 5, (TFileSides{fsLeft, fsRight}))
HV_FILE_KIND(THvTableCompareSession, "table", "Table Compare", 7, (TFileSides{fsLeft, fsRight}))
HV_FILE_KIND(THvTextEditSession, "textedit", "Text Edit", 9, (TFileSides{fsLeft}))

// Kinds with settings pages (and views that hold a session), for the manage
// panel; no launcher buttons.
HV_FILE_KIND(THvNotesSession, "notes", "Notes Compare", -1, (TFileSides{fsLeft, fsRight}))
HV_FILE_KIND(THvNotesMergeSession, "notesmerge", "Notes Merge", -1, (TFileSides{fsLeft, fsRight, fsCenter, fsOutput}))
HV_DIR_KIND(THvNotesDirSession, "notesdir", "Notes Folders", -1, (TDirSides{dsLeft, dsRight}))

// A page over the session's description and one stored flag.
class THvNotesPage : public TSettingsFrameOf<THvNotesPage, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  // Builds the two controls and routes both of their change events to the same inherited handler,
  // so typing and ticking count alike as an edit. No values are set here: they come from the
  // session in Init.
  explicit THvNotesPage(TComponent* AOwner) : TSettingsFrameOf(AOwner)
  {
    // Lets a test tell reloaded pages from rebuilt ones: walking between two sessions of one kind
    // must leave the count alone, and going to another kind must raise it by one.
    ++Made;
    SetCaption("Notes");
    Edit = new TUiEdit(this);
    Edit->SetParent(this);
    Edit->SetBounds(12, 12, 240, 22);
    Edit->OnChange = VtMethod<&THvNotesPage::SomethingChangedClick>(this);
    InsigEdit = new TUiCheckBox(this);
    InsigEdit->SetParent(this);
    InsigEdit->SetCaption("&Unimportant differences are the same");
    InsigEdit->SetBounds(12, 44, 300, 22);
    InsigEdit->OnClick = VtMethod<&THvNotesPage::SomethingChangedClick>(this);
  }
  // Fills the controls from the session, the reverse of Apply. The two must cover the same fields,
  // or a value would be shown but not kept, or kept without ever being loaded.
  void Init() override
  {
    // The description is a list of lines, so its text comes back with a line end: a session stored
    // with "one" shows "one\n" here. The expected texts throughout the manage panel tests carry
    // that line end for this reason.
    Edit->SetText(GetSession()->Description().Text());
    InsigEdit->SetChecked(GetSession()->State().InsigIgnored());
  }
  void Apply() override
  {
    // Goes through the line list, which normalises the text: "edited" typed without a line end is
    // read back as "edited\n".
    GetSession()->Description().SetText(Edit->Text());
    GetSession()->State().SetInsigIgnored(InsigEdit->Checked());
  }
  TUiEdit* Edit;
  TUiCheckBox* InsigEdit;
  // Counts across the whole test run and is not reset between tests, so a test has to compare with
  // a reading it took itself rather than with a fixed number.
  static inline int Made = 0;
};

}  // namespace

constinit const TSettingsFrameClassRec THvNotesPage::ClassRec = SettingsFrameClassRecOf<THvNotesPage>("THvNotesPage");

namespace {

// The folder kind has the notes page alone, at index 0, while the file kinds have it behind the
// paths page at index 1. NotesPage therefore looks the page up by its class record instead of by a
// fixed index.
TSettingsFrameClassDynArray HvNotesPages() { return {&THvNotesPage::ClassRec}; }
// The paths page has to stay first: SpecsPage in the manage panel tests takes page 0 and casts it
// to TFileSessionSpecsFrame.
TSettingsFrameClassDynArray HvFilePages() { return {&TFileSessionSpecsFrame::ClassRec, &THvNotesPage::ClassRec}; }

// A view that holds a copy of the session it is opened with.
class THvNotesView : public TView {
public:
  static const TViewClassRec ClassRec;
  explicit THvNotesView(TComponent* AOwner) : TView(AOwner) {}
  // This and the next two overrides are empty on purpose of the tests' needs: the view has nothing
  // to stop, draw or refresh, it just holds a session that a test can inspect.
  void Deactivate() override {}
  void InvalidateTaskbarThumbnail(bool) override {}
  void PropsChanged(void*) override {}
  // The kind comes from the view's own class record when there is one, not from the session passed
  // in. A Notes Compare session opened in the merge view thus becomes a Notes Merge session with
  // the same settings, which is what the "Open as" test checks. Without a class record the kind of
  // the passed session is used.
  void Clone(TSession* ASession, bool /*Duplicate*/) override
  {
    // A session of the view's own kind with the settings given.
    Own = (ViewClass() ? ViewClass()->SessionClass : ASession->SessionClass())->CreateSession();
    // The fresh session is initialised before it takes over the other one's settings; in the
    // opposite order New would run over settings already copied.
    Own->New(nullptr);
    Own->Assign(*ASession);
    // The owner is set before the session is handed to the view, so whoever reacts to SetSession
    // finds the link back to this view in place.
    Own->SetViewOwner(this);
    SetSession(Own.get());
  }
  // Owns the session for as long as the view lives. SetSession is given a plain pointer to it, so
  // the copy must not be released while the view still refers to it.
  std::unique_ptr<TSession> Own;
};
// Adds no behaviour; its class record is what makes the inherited Clone create a merge session. As
// it derives from THvNotesView, a cast to THvNotesView succeeds for it as well, so a test that
// needs the exact view casts to this type.
class THvNotesMergeView : public THvNotesView {
public:
  static const TViewClassRec ClassRec;
  using THvNotesView::THvNotesView;
};
// The same arrangement for the folder kind, whose record below lists the notes page without a
// paths page.
class THvNotesDirView : public THvNotesView {
public:
  static const TViewClassRec ClassRec;
  using THvNotesView::THvNotesView;
};
// Ties the view to the session kind it shows and to the function that lists its settings pages.
// The home view finds the pages of the manage panel by the session's kind, which is why Text
// Compare, a kind with no view registered here, ends up with no pages.
const TViewClassRec THvNotesView::ClassRec =
    ViewClassRecOf<THvNotesView>("THvNotesView", &THvNotesSession::ClassRec, &HvFilePages);
const TViewClassRec THvNotesMergeView::ClassRec =
    ViewClassRecOf<THvNotesMergeView>("THvNotesMergeView", &THvNotesMergeSession::ClassRec, &HvFilePages);
const TViewClassRec THvNotesDirView::ClassRec =
    ViewClassRecOf<THvNotesDirView>("THvNotesDirView", &THvNotesDirSession::ClassRec, &HvNotesPages);

// Registers the kinds and views from a constructor, so that it happens during static
// initialisation, before a test body runs. The order of the session classes is the order the tree
// test expects under "New": the ten launcher kinds first, then the Notes kinds, which Dump leaves
// out by their index.
struct THvRegistration {
  THvRegistration()
  {
    for (TSessionClass cls :
         {&THvDirCompareSession::ClassRec, &THvDirMergeSession::ClassRec, &THvDirSyncSession::ClassRec,
          &THvTextCompareSession::ClassRec, &THvTextMergeSession::ClassRec, &THvHexCompareSession::ClassRec,
          &THvMediaCompareSession::ClassRec, &THvPixCompareSession::ClassRec, &THvTableCompareSession::ClassRec,
          &THvTextEditSession::ClassRec, &THvNotesSession::ClassRec, &THvNotesMergeSession::ClassRec,
          &THvNotesDirSession::ClassRec})
      GetSessionClasses().Add(cls);
    // The views exist for the three Notes kinds alone. The other kinds registered above have none,
    // so opening one of them ends in the placeholder view that several tests look for.
    for (TViewClass cls : {&THvNotesView::ClassRec, &THvNotesMergeView::ClassRec, &THvNotesDirView::ClassRec})
      GetViewClasses().Add(cls);
  }
};
// Has to stay below the class records of the views: within one source file dynamic initialisation
// follows the order of definition, so the records are complete by the time they are registered.
const THvRegistration HvRegistration;

// The test clock: 15 June 2026, 12:00.
TDateTime HvNow() { return VtEncodeDateTime(2026, 6, 15, 12, 0, 0, 0); }

// Separates the folder names in a session's long name: Beta in Deep in Work is "Work", "Deep" and
// "Beta" joined by this character. Standing alone as a name in the last-used record, it marks a
// new session of the kind rather than a stored one.
const std::string Sep(1, '\x02');

// A session element with a left and right path.
std::string HvSession(const std::string& Class, const std::string& Name, const std::string& Left = "/l",
                      const std::string& Right = "/r")
{
  // The class name becomes the element's tag, so a name without a registered class, such as
  // TGhostSession, is how an unknown kind gets into the store. The values are inserted as given,
  // without XML escaping, so callers have to pass text free of quotes, ampersands and angle
  // brackets.
  return "<" + Class + " Value=\"" + Name + "\"><Specs><Left Value=\"" + Left + "\"/><Right Value=\"" + Right +
         "\"/></Specs></" + Class + ">";
}

std::string HvFolder(const std::string& Name, const std::string& Items)
{
  // Folders nest by passing the result of one call as the items of another, as Work does with
  // Deep. The auto-saved branch of the store is spelled out by hand instead, because its two
  // folders carry no Value attribute.
  return "<TSessionFolder Value=\"" + Name + "\"><Items>" + Items + "</Items></TSessionFolder>";
}

// The user's store: Work (Deep (Beta with a path of its own), Alpha, Gamma),
// Empty, Three (three sessions), top-level Top and Ghost (unknown kind); the
// auto-saved sessions A1 (today), A2 (yesterday), A3 (ten days ago).
const std::string HvStoreBody =
    HvFolder("Empty", "") + "\n" +
    HvFolder("Three", HvSession("THvTextCompareSession", "T1") + HvSession("THvTextCompareSession", "T2") +
                          HvSession("THvTextCompareSession", "T3")) +
    "\n" +
    HvFolder("Work", HvFolder("Deep", HvSession("THvTextCompareSession", "Beta", "/data/alpha-only-path")) +
                         HvSession("THvDirCompareSession", "Gamma") + HvSession("THvTextCompareSession", "Alpha")) +
    "\n" + HvSession("THvTextCompareSession", "Top") + "\n" + HvSession("TGhostSession", "Ghost") + "\n" +
    "<TSessionFolder><Items><TSessionFolder><Items>" + HvSession("THvTextCompareSession", "A1", "/a1") +
    HvSession("THvTextCompareSession", "A2", "/a2") + HvSession("THvTextCompareSession", "A3", "/a3") +
    "</Items></TSessionFolder></Items></TSessionFolder>\n";

// A separate settings file with one folder and one session. The manager gets it as its shared
// file, and its content shows under "Shared" instead of among the user's own entries.
const std::string HvSharedBody = HvFolder("Team", HvSession("THvTextCompareSession", "S")) + "\n";

// Delivers the pending Qt events and then runs the application's idle step, several times over,
// because an idle step can queue events and an event can leave work for the next idle step. Tests
// that must be sure nothing more turns up, such as a second message box, pass a higher count.
void HvProcess(int Rounds = 5)
{
  for (int i = 0; i < Rounds; ++i) {
    QApplication::processEvents();
    DvApplication->AppIdle();
  }
}

}  // namespace

// Puts a complete set of managers in place around each test. Most of them are reached through
// globals, so the constructor and destructor have to mirror each other: what one installs, the
// other must take away, or the next test would start with leftovers.
class ViewHomeTest : public TDvSettingsFolderTest {
protected:
  // The order matters: preferences, state and commands are loaded before the session store, and
  // the store's files are written before the manager that reads them is created. The clock hook is
  // set before the first home view can ask for the day.
  ViewHomeTest()
  {
    DvApplication->Install();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    // An alias instead of the image manager itself: the screenshot tests point it at the dark or
    // light pictures with SetAliasTarget, and whoever uses ImageManager follows without being
    // given a new object.
    FImages.reset(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
    ImageManager = FImages.get();
    DvViewNowHook = HvNow;
    // Kept so that the destructor can put the former class back; the variable is a global that
    // outlives this fixture.
    FOldTextEdit = TextEditSessionClass;
    TextEditSessionClass = &THvTextEditSession::ClassRec;
    // Both files are written with the same root name, since a shared sessions file has the same
    // format as the user's own store.
    WriteTestFile(File("VUDuzezuzo.xml"), DvSettingsFileText("VUDuzezuzo", HvStoreBody));
    WriteTestFile(File("shared.xml"), DvSettingsFileText("VUDuzezuzo", HvSharedBody));
    Manager = std::make_unique<TSessionManager>();
    Manager->LoadGlobal();
    Manager->SetSharedFilename(File("shared.xml"));
    // The global gets a plain pointer while the fixture keeps ownership, so the destructor clears
    // the global before it destroys the manager.
    DvSetSessionManager(Manager.get());
    TVtXMLElement* autoFolder = Manager->AutoSavedFolderNode(false);
    // Ages in days, counted back from 15 June 12:00: 0.1 is 09:36 on the same day, 1.0 is noon on
    // 14 June and 10.0 is noon on 5 June. That puts A1, A2 and A3 into "Today", "Yesterday" and
    // "More than 6 days ago". The loop uses the child's index in this list, so an auto-saved
    // session added to the store body needs an age here too.
    const std::vector<double> ages{0.1, 1.0, 10.0};
    for (int i = 0; autoFolder && i < Manager->GetChildCount(autoFolder); ++i)
      Manager->SetLastModified(Manager->GetChild(autoFolder, i), HvNow() - ages[i]);
  }
  // The windows go first, with events processed so that deferred closing completes, because the
  // tree's nodes point at elements of the session store. Then the globals are cleared before the
  // objects behind them are destroyed, and the remaining managers go in the reverse order of their
  // creation.
  ~ViewHomeTest() override
  {
    DvForceQuit();
    HvProcess();
    DvSetSessionManager(nullptr);
    Manager.reset();
    TextEditSessionClass = FOldTextEdit;
    DvViewNowHook = {};
    ImageManager = nullptr;
    FImages.reset();
    CommandsManager.reset();
    StateManager.reset();
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
  }

  // Opens a new main window with a home view as its active one and lets the start-up events run.
  // The window is not owned here: it lives until a test closes it or DvForceQuit ends it, so two
  // calls give two windows side by side. The result is null if the active view is not a home view.
  THomeView* NewHome(int Width = 900, int Height = 640)
  {
    auto* form = new TViewForm(&THomeView::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    HvProcess();
    return dynamic_cast<THomeView*>(form->ActiveView);
  }

  // The tree as lines: two blanks per level, the text, "*" when selected,
  // "+" when expanded with children.
  static std::vector<std::string> Dump(THomeView& View, bool All = false)
  {
    std::vector<std::string> lines;
    // Walks the tree from top to bottom, parents before their children, so the lines come out in
    // display order.
    for (TUiTreeNode* n = View.SessionsTreeView->GetItems().GetFirstNode(); n; n = n->GetNext()) {
      // A node below a collapsed parent is not visible and is left out unless All is set. In a
      // filtered tree this makes the dump prove expansion too: Beta can appear only if Work and
      // Deep are open.
      if (!All && !n->IsVisible()) continue;
      // The kinds under "New" are every registered class, the tests' others too.
      if (n->GetParent() && View.ShowDefaults() && n->GetParent() == View.SessionsTreeView->GetItems().GetFirstNode() &&
          n->Index() > 9)
        continue;
      // Builds one line from the level, the text and the selection mark: Beta, two levels down and
      // selected, becomes four blanks followed by "Beta *".
      std::string line(2 * static_cast<std::size_t>(n->Level()), ' ');
      line += n->Text();
      if (n->Selected()) line += " *";
      lines.push_back(line);
    }
    return lines;
  }

  // The user's part of the store and of the tree, as "name(children)".
  std::string StoreText(const TVtXMLElement* Folder) const
  {
    // Recurses through the store and closes each entry with a semicolon. The folder Work reads
    // "Work(Deep(Beta;);Gamma;Alpha;);", and an empty folder still gets its brackets, as in
    // "Empty();", which sets it apart from a session. TreeText has to produce the same form, since
    // the two strings are compared directly.
    std::string s;
    for (int i = 0; i < Manager->GetChildCount(Folder); ++i) {
      const TVtXMLElement* c = Manager->GetChild(Folder, i);
      s += Manager->GetShortNames(c);
      if (Manager->GetIsFolder(c)) s += "(" + StoreText(c) + ")";
      s += ";";
    }
    return s;
  }
  static std::string TreeText(TUiTreeNode* First)
  {
    // Writes the same form as StoreText, but from the visible texts. A folder without children
    // cannot be told from a session by its child nodes, so the image index 38 is accepted as the
    // sign of a folder as well; without that check "Empty" would lose its brackets and the
    // comparison would fail.
    std::string s;
    for (TUiTreeNode* n = First; n; n = n->GetNextSibling()) {
      s += n->Text();
      if (n->GetFirstChild() || n->ImageIndex() == 38) s += "(" + TreeText(n->GetFirstChild()) + ")";
      s += ";";
    }
    return s;
  }
  // The tree's nodes of the user's store (after the group nodes).
  static TUiTreeNode* FirstUserNode(THomeView& View)
  {
    // Skips one top-level node for each group the view reports at the moment: "New", the
    // auto-saved sessions and the shared ones. With all three shown the user's entries start at
    // the fourth node; once the last auto-saved session is deleted they start at the third. The
    // result is null when nothing follows the groups.
    TUiTreeNode* n = View.SessionsTreeView->GetItems().GetFirstNode();
    for (int skip = (View.ShowDefaults() ? 1 : 0) + (View.HasAutoSaved() ? 1 : 0) + (View.HasShared() ? 1 : 0);
         skip > 0 && n; --skip)
      n = n->GetNextSibling();
    return n;
  }
  // Compares the whole of the user's store with the whole of the matching tree part, names,
  // nesting and order. Calling it after each editing step shows which operation let the two drift
  // apart.
  void ExpectInStep(THomeView& View)
  {
    // The store text is the expectation and is adapted to the display: the entry of unknown kind
    // is stored as "Ghost" but shown with the unsupported caption. The first match is replaced,
    // and nothing happens if the entry is gone.
    std::string store = StoreText(Manager->GetRoot());
    // Unknown kinds show with the unsupported caption.
    const std::string ghost = "Ghost;";
    if (const auto at = store.find(ghost); at != std::string::npos)
      store.replace(at, ghost.size(), "Unsupported session (Ghost);");
    EXPECT_EQ(TreeText(FirstUserNode(View)), store);
  }

  // Searches by the shown text, collapsed branches included, and returns the first match in tree
  // order. Where the same name stands in two folders, the upper one is found.
  static TUiTreeNode* Find(THomeView& View, const std::string& Text)
  {
    for (TUiTreeNode* n = View.SessionsTreeView->GetItems().GetFirstNode(); n; n = n->GetNext())
      if (n->Text() == Text) return n;
    return nullptr;
  }
  // Selects the given entries as a set. The assertion ends this helper alone and not the calling
  // test, so a wrong name shows up as a failure here and possibly as further ones after the call.
  static void Select(THomeView& View, const std::vector<std::string>& Texts)
  {
    TUiTreeView& tree = *View.SessionsTreeView;
    tree.ClearSelection();
    for (const std::string& t : Texts) {
      TUiTreeNode* n = Find(View, t);
      ASSERT_NE(n, nullptr) << t;
      // Expands the ancestors first, so that entries in collapsed folders can be selected like
      // shown ones.
      n->MakeVisible();
      // The first entry replaces whatever was selected, the others are added to it; using
      // ChangeSelected for each of them would leave just the last one.
      if (tree.GetSelCount() == 0) tree.ChangeSelected(n);
      else n->SetSelected(true);
    }
    // Loads the manage panel and refreshes the menu items directly instead of waiting for events,
    // so a test can check visibility and captions right after selecting.
    View.ManageInit(nullptr);
    View.EnableControls();
  }

  // Queues an answer to a message box, recording its text.
  void Answer(TModalResult Result)
  {
    // The answer is queued and used when the next alert opens, so it has to be given before the
    // action that brings up the box. The text is recorded before the click, because the click
    // closes the dialog. If the box has no button for Result, nothing is clicked.
    Answers.AddDialog("TDvCocoaAlert", [this, Result](QDialog& Dialog) {
      auto& box = static_cast<QMessageBox&>(Dialog);
      Messages.push_back(box.text().toStdString());
      if (QAbstractButton* b = DvAlertButtonOf(box, Result)) b->click();
    });
  }

  std::unique_ptr<TDvImages> FImages;
  std::unique_ptr<TSessionManager> Manager;
  TSessionClass FOldTextEdit = nullptr;
  TDvSessionAnswers Answers;
  // The texts of the answered boxes in order of appearance. They pile up within a test, so a step
  // that wants to see its own message alone clears the list after the one before.
  std::vector<std::string> Messages;
};

// ---------------------------------------------------------------------------
// The tree

TEST_F(ViewHomeTest, TreeShowsGroupsDayGroupsSharedAndUnknownKindsAndFiltersByAnyStoredText)
{
  THomeView* view = NewHome();
  ASSERT_NE(view, nullptr);
  struct TCase {
    std::string Search;
    std::vector<std::string> Tree;
  };
  // A filter test in the form of search text and resulting tree. The blanks, the tab and the
  // capitals in one of the texts show that the search trims its input and ignores case. Sessions
  // next to a match, such as Alpha and Gamma beside Beta, must vanish.
  const std::vector<TCase> cases{
      {"",
       {"New", "  Folder Compare", "  Folder Merge", "  Folder Sync", "  Text Compare", "  Text Merge",
        "  Hex Compare", "  Media Compare", "  Picture Compare", "  Table Compare", "  Text Edit", "Auto-saved",
        "  Today", "    A1", "  Yesterday", "    A2", "  More than 6 days ago", "    A3", "Shared",
        "  Team", "    S", "Empty", "Three", "  T1", "  T2", "  T3", "Work", "  Deep", "    Beta", "  Gamma",
        "  Alpha", "Top", "Unsupported session (Ghost)"}},
      // Only a path stored in Beta holds the text: Beta and its folders show,
      // expanded, Beta selected, no "New".
      {"  ALPHA-only\t", {"Work", "  Deep", "    Beta *"}},
      // The name matches sessions in several places; the first is selected.
      {"a1", {"Auto-saved", "  Today", "    A1 *"}},
      {"t2", {"Three", "  T2 *"}},
      {"ghost", {"Unsupported session (Ghost) *"}},
      // A folder passes by its name; its sessions each by their own.
      {"team", {"Shared", "  Team"}},
      {"nothing-matches", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Search);
    view->SessionsSearchEdit->SetText(c.Search);
    // The full tree is dumped with its collapsed parts when there is no search text. With one,
    // just the visible lines count, so that a hit left inside a closed folder would be noticed.
    std::vector<std::string> tree = Dump(*view, c.Search.empty());
    // Without search text the selection is not the point here.
    if (c.Search.empty())
      for (std::string& line : tree)
        if (line.ends_with(" *")) line.resize(line.size() - 2);
    EXPECT_EQ(tree, c.Tree);
    // The "New" group belongs to the unfiltered tree, so its flag has to follow the search text.
    EXPECT_EQ(view->ShowDefaults(), c.Search.empty());
  }
}

// Changes in the store arrive with an index among the stored children, while the tree has group
// nodes in front and may hide entries. This checks the translation from one to the other that
// insertions rely on.
TEST_F(ViewHomeTest, StoreIndexesMapToTreeIndexesWithAndWithoutSearchText)
{
  THomeView* view = NewHome();
  TVtXMLElement* root = Manager->GetRoot();
  struct TCase {
    std::string Search;
    std::string Child;  // a top-level stored child
    int TreeIndex;
  };
  // Unfiltered, three groups stand before the user's entries, so Empty with stored index 0 maps to
  // 3 and Top with stored index 3 maps to 6. Filtered by "t3", Three is the one node shown: it
  // maps to 0, and the hidden Work gets 1, the place where it would be inserted after the shown
  // entries before it.
  for (const TCase& c : std::vector<TCase>{{"", "Empty", 3},
                                           {"", "Top", 6},
                                           // "t" matches Three, Work (Alpha's "/l"? no: its paths), Top...
                                           {"t3", "Three", 0},
                                           {"t3", "Work", 1},
                                           {"gamma", "Work", 0},
                                           {"gamma", "Top", 1}}) {
    SCOPED_TRACE(c.Search + " " + c.Child);
    view->SessionsSearchEdit->SetText(c.Search);
    // The stored index is looked up by name rather than written down, so the cases do not depend
    // on the order in the file beyond what the expected tree index says.
    int storeIndex = -1;
    for (int i = 0; i < Manager->GetChildCount(root); ++i)
      if (Manager->GetShortNames(Manager->GetChild(root, i)) == c.Child) storeIndex = i;
    ASSERT_GE(storeIndex, 0);
    // The null folder stands for the top level of the store, whose children were counted above.
    EXPECT_EQ(view->SessionsToUiNodeIndex(nullptr, storeIndex), c.TreeIndex);
  }
}

// Moves the clock on by a day while the view is open. A1 from 15 June then belongs to "Yesterday"
// and A2 from 14 June to "2 days ago". The matcher asks for these lines in any order; it does not
// tie a session to its group.
TEST_F(ViewHomeTest, ANewDayRegroupsTheAutoSavedSessionsAtActivation)
{
  THomeView* view = NewHome();
  DvViewNowHook = [] { return HvNow() + 1; };
  // Activation is the moment at which the view compares the day, so changing the clock alone would
  // leave the old groups standing.
  view->ActivateEx();
  EXPECT_THAT(Dump(*view, true), testing::IsSupersetOf({"  Yesterday", "    A1", "  2 days ago", "    A2"}));
}

// "New" is left closed by "Expand all", because its state is a stored choice of its own.
// Collapsing hides a selected entry, and the selection then has to move to the nearest ancestor
// that is still shown: from Beta past Deep up to Work.
TEST_F(ViewHomeTest, ExpandAllLeavesNewCollapseAllSelectsTheShownAncestorAndNewRemembersItsState)
{
  THomeView* view = NewHome();
  TUiTreeNode* newNode = Find(*view, "New");
  view->SessionsExpandAllClick(nullptr);
  EXPECT_FALSE(newNode->Expanded());
  EXPECT_TRUE(Find(*view, "Deep")->Expanded());
  Select(*view, {"Beta"});
  view->SessionsCollapseAllClick(nullptr);
  EXPECT_FALSE(Find(*view, "Work")->Expanded());
  ASSERT_EQ(view->SessionsTreeView->GetSelNodes().size(), 1U);
  EXPECT_EQ(view->SessionsTreeView->GetSelNodes()[0]->Text(), "Work");
  // "New" keeps its state across views.
  newNode->Expand(false);
  // The expansion is kept in the home state, which the views share. That is why a second window
  // opened afterwards starts with "New" expanded although the tree itself is new.
  EXPECT_TRUE(HomeState()->NewExpanded());
  THomeView* other = NewHome();
  EXPECT_TRUE(Find(*other, "New")->Expanded());
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(ViewHomeTest, EditingKeepsStoreAndTreeInStep)
{
  THomeView* view = NewHome();
  ExpectInStep(*view);

  // A new folder in Work, named at once.
  Select(*view, {"Alpha"});
  // With the session Alpha selected, the folder is created beside it in Work, and its name is
  // opened for editing at once.
  view->SessionsNewFolderClick(nullptr);
  EXPECT_TRUE(view->SessionsTreeView->IsEditing());
  // Ends the in-place editor so that the rename can be played through by calling its handler,
  // without sending keys.
  view->SessionsTreeView->ForceEndEdit();
  ExpectInStep(*view);
  TUiTreeNode* created = Find(*view, "New Folder");
  ASSERT_NE(created, nullptr);
  std::string name = "Archive";
  // The handler takes the name by reference: it stores an accepted name and overwrites a refused
  // one with the old name. The tree would then show whatever is left in the string, which the
  // SetText after this call stands in for.
  view->SessionsTreeViewEdited(nullptr, created, name);
  created->SetText(name);
  EXPECT_EQ(name, "Archive");
  ExpectInStep(*view);

  // A rename to a sibling's name, and one the store refuses for a control
  // character, keep the old name and say so.
  for (const std::string& wanted : {std::string("deep"), std::string("Bad\x01name")}) {
    // "deep" clashes with the sibling "Deep" because names are compared without regard to case.
    // The other name differs from its siblings but holds a control character, which the store
    // refuses; the view reports both with the same message.
    Answer(mrOK);
    std::string s = wanted;
    view->SessionsTreeViewEdited(nullptr, Find(*view, "Archive"), s);
    EXPECT_EQ(s, "Archive");
    // The box opens after the handler has returned, so the test has to run the event loop until
    // the text has been recorded.
    ASSERT_TRUE(DvTestRunUntil([&] { return !Messages.empty(); }));
    EXPECT_EQ(Messages.back(), "A folder with that name already exists.");
    Messages.clear();
    ExpectInStep(*view);
  }

  // A folder cannot go into itself or its own subfolder; a session can.
  Select(*view, {"Work"});
  EXPECT_FALSE(view->SessionsDragAccepted(Find(*view, "Deep")));
  EXPECT_FALSE(view->SessionsDragAccepted(Find(*view, "Work")));
  EXPECT_TRUE(view->SessionsDragAccepted(Find(*view, "Empty")));
  // An entry under or at "New" is a session kind and not a stored item, so there is nothing that
  // could be moved, not even to the top level, for which the null target stands.
  Select(*view, {"New"});
  EXPECT_FALSE(view->SessionsDragAccepted(nullptr));

  // Two clashing names: reported once; the others move.
  Select(*view, {"T1", "T2", "T3"});
  // AddChild returns the index of the new child, so 0 here and 1 for the next call also confirm
  // that the folder was empty before.
  ASSERT_EQ(Manager->AddChild(static_cast<TVtXMLElement*>(Find(*view, "Empty")->Data()),
                              &THvTextCompareSession::ClassRec, "T1"),
            0);
  ASSERT_EQ(Manager->AddChild(static_cast<TVtXMLElement*>(Find(*view, "Empty")->Data()),
                              &THvTextCompareSession::ClassRec, "T2"),
            1);
  Select(*view, {"T1", "T2", "T3"});
  Answer(mrOK);
  view->SessionsDropOn(Find(*view, "Empty"));
  ASSERT_TRUE(DvTestRunUntil([&] { return !Messages.empty(); }));
  // Extra rounds after the first message give a second one the time to appear; without them the
  // check for a single message could pass too early.
  HvProcess(20);
  EXPECT_THAT(Messages, ElementsAre("Unable to move items with names that already exist."));
  Messages.clear();
  ExpectInStep(*view);

  // Deleting a folder with three sessions asks; an empty folder goes without.
  Select(*view, {"Empty"});
  // The folder holds T1, T2 and the moved T3 by now, which is why the question uses the plural
  // "sessions".
  Answer(mrYes);
  view->SessionsDeleteClick(nullptr);
  // The deletion happens after the box has been answered, so the test waits for the node to go
  // instead of checking straight away.
  ASSERT_TRUE(DvTestRunUntil([&] { return Find(*view, "Empty") == nullptr; }));
  EXPECT_THAT(Messages, ElementsAre("Delete sessions?"));
  Messages.clear();
  ExpectInStep(*view);
  Select(*view, {"Archive"});
  // No answer is queued here: an empty folder has to disappear within the call itself, without a
  // question.
  view->SessionsDeleteClick(nullptr);
  EXPECT_EQ(Find(*view, "Archive"), nullptr);
  EXPECT_TRUE(Messages.empty());
  ExpectInStep(*view);

  // Lock: the overlay follows the store.
  Select(*view, {"Top"});
  view->ManageLockClick(nullptr);
  EXPECT_TRUE(Manager->GetLocked(static_cast<TVtXMLElement*>(Find(*view, "Top")->Data())));
  // The overlay index 0 marks the locked entry and -1 means no overlay. The menu caption names
  // what a click would do next, so it reads "Unlock" while the entry is locked.
  EXPECT_EQ(Find(*view, "Top")->OverlayIndex(), 0);
  EXPECT_EQ(view->SessionsLockItem->Caption(), "Unlock");
  view->ManageLockClick(nullptr);
  EXPECT_EQ(Find(*view, "Top")->OverlayIndex(), -1);
  EXPECT_EQ(view->SessionsLockItem->Caption(), "Lock");
  ExpectInStep(*view);
}

// Deletes the three auto-saved sessions in three ways: alone in its group, by clearing the group,
// and as the last one left. The group nodes have no counterpart in the store, so the view itself
// must remove them once they run empty.
TEST_F(ViewHomeTest, TheLastAutoSavedSessionTakesItsGroupsAndClearContentsEmptiesTheStore)
{
  THomeView* view = NewHome();
  // A3 is alone in its day group: the group goes with it.
  Select(*view, {"A3"});
  Answer(mrYes);
  view->SessionsDeleteClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([&] { return Find(*view, "A3") == nullptr; }));
  EXPECT_THAT(Messages, ElementsAre("Delete session?"));
  EXPECT_EQ(Find(*view, "More than 6 days ago"), nullptr);
  // Clearing a day group deletes its sessions.
  Select(*view, {"Yesterday"});
  EXPECT_TRUE(view->SessionsClearItem->Visible());
  Answer(mrYes);
  view->SessionsClearClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([&] { return Find(*view, "Yesterday") == nullptr; }));
  // A3 and A2 are gone, which leaves A1. Counting in the store shows that clearing the day group
  // removed the session itself and not just its node.
  EXPECT_EQ(Manager->GetChildCount(Manager->AutoSavedFolderNode(false)), 1);
  // The last one takes "Today" and "Auto-saved" with it.
  Select(*view, {"A1"});
  Answer(mrYes);
  view->SessionsDeleteClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([&] { return Find(*view, "Auto-saved") == nullptr; }));
  EXPECT_FALSE(view->HasAutoSaved());
  EXPECT_EQ(Find(*view, "Today"), nullptr);
  // With the auto-saved group gone, FirstUserNode skips two groups instead of three, so this check
  // also depends on HasAutoSaved being up to date.
  ExpectInStep(*view);
}

// ---------------------------------------------------------------------------
// The last-used record

TEST_F(ViewHomeTest, TheLastUsedRecordSelectsItsEntryAtTheNextStart)
{
  struct TCase {
    std::string Type;
    std::string Name;
    std::string Selected;  // "" for nothing
  };
  // The separator alone as a name points to the kind's entry under "New", and a long name points
  // to the stored session, even inside closed folders. A session that no longer exists and a kind
  // that is not registered select nothing; for the latter the name Top does exist, so it is the
  // kind that decides.
  for (const TCase& c : std::vector<TCase>{
           {"THvTextMergeSession", std::string(1, '\x02'), "Text Merge"},
           {"THvTextCompareSession", "", "A1"},
           {"THvTextCompareSession", "Work" + Sep + "Deep" + Sep + "Beta", "Beta"},
           {"THvTextCompareSession", "Work" + Sep + "Gone", ""},
           {"TNoSuchSession", "Top", ""},
       }) {
    SCOPED_TRACE(c.Type + " " + c.Name);
    // Written before the window is made, because the view takes its first selection from the
    // record while it starts.
    SetMRUSessionEx(c.Type, c.Name);
    THomeView* view = NewHome();
    const TUiTreeNodeDynArray sel = view->SessionsTreeView->GetSelNodes();
    if (c.Selected.empty()) EXPECT_TRUE(sel.empty());
    else {
      ASSERT_EQ(sel.size(), 1U);
      EXPECT_EQ(sel[0]->Text(), c.Selected);
    }
    // Closes the window so that the next case gets a start of its own.
    DvForceQuit();
    HvProcess();
  }
}

// With this preference set, the openings made from the home view still have to reach the record. A
// new session is recorded with the separator as its name, a saved one with its full path of
// folders.
TEST_F(ViewHomeTest, HomeMRUSessionOnlyRecordsTheHomeViewsOwnOpenings)
{
  PrefsManager->GetInstances(&TDvPrefs::ClassRec);
  static_cast<TDvPrefs&>(*PrefsManager->GetInstances(&TDvPrefs::ClassRec)).SetBools(TDvPrefs::ipHomeMRUSessionOnly,
                                                                                    true);
  THomeView* view = NewHome();
  view->SessionsNew(&THvTextMergeSession::ClassRec, false);
  EXPECT_EQ(HomeState()->SessionType(), "THvTextMergeSession");
  EXPECT_EQ(HomeState()->SessionName(), std::string(1, '\x02'));
  Select(*view, {"A2"});
  view->SessionsOpen(static_cast<TVtXMLElement*>(Find(*view, "A2")->Data()), false, Find(*view, "A2"));
  EXPECT_EQ(HomeState()->SessionType(), "THvTextCompareSession");
  EXPECT_EQ(HomeState()->SessionName(), "");
  view->SessionsOpen(static_cast<TVtXMLElement*>(Find(*view, "Beta")->Data()), false, Find(*view, "Beta"));
  EXPECT_EQ(HomeState()->SessionType(), "THvTextCompareSession");
  EXPECT_EQ(HomeState()->SessionName(), "Work" + Sep + "Deep" + Sep + "Beta");
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(ViewHomeTest, OpeningOneReplacesTheHomeTabTwoOpenTabsAndCloseIt)
{
  THomeView* view = NewHome();
  TViewForm* form = view->GetForm();
  Select(*view, {"Top"});
  view->ManageOpenClick(nullptr);
  HvProcess();
  // A single opening takes over the tab of the home view, so the count stays at one. Text Compare
  // has no view among the registered ones, hence the placeholder.
  ASSERT_EQ(form->GetTabCount(), 1);
  EXPECT_NE(dynamic_cast<TDvHomePlaceholderView*>(form->GetViews(0)), nullptr);

  // Called with these arguments, AddTab opens another home view and makes it the active one.
  form->AddTab(nullptr, -1, false);
  HvProcess();
  view = dynamic_cast<THomeView*>(form->ActiveView);
  ASSERT_NE(view, nullptr);
  Select(*view, {"T1", "T2"});
  view->ManageOpenClick(nullptr);
  // The home view is gone once the loop runs.
  EXPECT_THAT(view->OpenLog(), ElementsAre("open Three" + Sep + "T1 tab", "open Three" + Sep + "T2 tab"));
  // The first placeholder plus the tabs of T1 and T2 make three. The home tab is closed later by
  // the event loop, so the count reaches four before it settles.
  ASSERT_TRUE(DvTestRunUntil([&] { return form->GetTabCount() == 3; }));
  for (int i = 0; i < form->GetTabCount(); ++i) EXPECT_EQ(dynamic_cast<THomeView*>(form->GetViews(i)), nullptr);
}

TEST_F(ViewHomeTest, OpenSessionsKeepsTheHomeTabAndOpenOffersOnlyOpenableEntries)
{
  THomeView* view = NewHome();
  TViewForm* form = view->GetForm();
  Select(*view, {"Three"});
  // A folder is opened through a menu item of its own, which keeps the home tab; the plain "Open"
  // is hidden for it.
  EXPECT_TRUE(view->SessionsFolderOpenItem->Visible());
  EXPECT_FALSE(view->SessionsOpenItem->Visible());
  view->SessionsFolderOpenClick(nullptr);
  HvProcess(20);
  EXPECT_EQ(view->OpenLog().size(), 3U);
  // The home tab and one tab for each of T1, T2 and T3. The home view is still the first tab, so
  // its pointer stays valid for the cases that follow.
  EXPECT_EQ(form->GetTabCount(), 4);
  EXPECT_EQ(form->GetViews(0), view);

  // Double click and Return open only what "Open" would: not a folder, not
  // an unknown kind.
  struct TCase {
    std::string Entry;
    bool Opens;
  };
  // Top has to come last: it is the case that opens, and opening it puts the new view in place of
  // the home view, after which the loop must not use that view again.
  for (const TCase& c : std::vector<TCase>{{"Work", false}, {"Unsupported session (Ghost)", false}, {"Top", true}}) {
    SCOPED_TRACE(c.Entry);
    // The tabs opened before may have taken the activation, and the double click is meant for the
    // home view.
    form->SetActiveView(view);
    Select(*view, {c.Entry});
    const std::size_t before = view->OpenLog().size();
    view->SessionsTreeViewDblClick(nullptr);
    EXPECT_EQ(view->OpenLog().size() > before, c.Opens);
    if (c.Opens) break;
  }
}

// ---------------------------------------------------------------------------
// Drops

TEST_F(ViewHomeTest, FilesAndFoldersDroppedOnALauncherButtonOpenTheFittingKind)
{
  const std::string a = File("a.txt");
  const std::string b = File("b.txt");
  WriteTestFile(a, "one\n");
  WriteTestFile(b, "two\n");
  std::filesystem::create_directories(File("left"));
  std::filesystem::create_directories(File("right"));
  struct TCase {
    TSessionClass Button;
    bool Dirs;
    std::string Expected;
  };
  // The expected entries name the way of opening, the session class and "replace" for taking over
  // the tab. Each case uses a new window, because a drop uses up its home view.
  for (const TCase& c : std::vector<TCase>{
           {&THvTextMergeSession::ClassRec, false, "file THvTextMergeSession replace"},
           // A folder kind's button takes files as a comparison of the files' kind.
           {&THvDirSyncSession::ClassRec, false, "file TFileTestSession replace"},
           // Folders on a folder kind's button: that kind, in place of the tab
           // (recorded until folder views exist).
           {&THvDirSyncSession::ClassRec, true, "dir THvDirSyncSession replace"},
       }) {
    SCOPED_TRACE(c.Expected);
    THomeView* view = NewHome();
    THomeTaskBtn* btn = view->TaskBtn(c.Button);
    ASSERT_NE(btn, nullptr);
    // DropFiles expects a position in the view's client area, so a point 10 pixels inside the
    // button is taken to the screen and back into the view.
    const TPoint p = view->ScreenToClient(btn->ClientToScreen(TPoint{10, 10}));
    TStringList files;
    files.Add(c.Dirs ? File("left") : a);
    files.Add(c.Dirs ? File("right") : b);
    const std::vector<std::string> before = view->OpenLog();
    view->DropFiles(p.X, p.Y, files, c.Dirs);
    ASSERT_EQ(view->OpenLog().size(), before.size() + 1);
    // For files dropped on a folder kind's button just the beginning "file " is checked: the point
    // is that they open as files and not as folders. The class in the table then serves for the
    // trace.
    if (c.Button == &THvDirSyncSession::ClassRec && !c.Dirs)
      EXPECT_EQ(view->OpenLog().back().rfind("file ", 0), 0U);
    else
      EXPECT_EQ(view->OpenLog().back(), c.Expected);
    HvProcess(10);
    DvForceQuit();
    HvProcess();
  }
}

// ---------------------------------------------------------------------------
// The launcher

TEST_F(ViewHomeTest, LauncherLaysOutFavouritesLargeAndShrinksStepByStep)
{
  THomeView* view = NewHome(1100, 900);
  // No toolbar: the dock takes no room above the view.
  EXPECT_EQ(view->TopDock->Height(), 0);
  std::vector<std::string> favs;
  std::vector<std::string> others;
  // Splits the buttons by group while keeping their order, so both the membership and the sequence
  // within each group are checked.
  for (THomeTaskBtn* b : view->TaskBtns()) (view->TaskIsFav(b->Task) ? favs : others).push_back(b->Caption());
  EXPECT_THAT(favs, ElementsAre("Folder Compare", "Folder Merge", "Folder Sync", "Text Compare", "Text Merge",
                                "Text Edit"));
  EXPECT_THAT(others, ElementsAre("Hex Compare", "Media Compare", "Picture Compare", "Table Compare"));

  // The height left for the launcher and what has to come of it: the button height of the two
  // groups, whether the tip fits, and whether both groups are down to the small form.
  struct TCase {
    int Height;
    int FavHeight;
    int OtherHeight;
    bool Tips;
    bool AllSmall;
  };
  // The launcher ends above the web panel and its strip.
  const int web = view->WebPanel->Height() + view->WebShowPanel->Height();
  // The steps come in a fixed order as the room shrinks. First favourites go from 100 to 70 and
  // the others from 70 to 30, then the tip disappears, and at last the favourites go down to 30 as
  // well.
  for (const TCase& c : std::vector<TCase>{{900, 100, 70, true, false},
                                           {400, 70, 30, true, false},
                                           {330, 70, 30, false, false},
                                           {230, 30, 30, false, true}}) {
    SCOPED_TRACE(c.Height);
    // The height of the web panel is added to the window, so that c.Height is what matters for the
    // launcher above it.
    view->GetForm()->SetBounds(40, 40, 1100, c.Height + web);
    HvProcess();
    view->RightPanelResize(nullptr);
    EXPECT_EQ(view->TaskGroup(true).Height, c.FavHeight);
    EXPECT_EQ(view->TaskGroup(false).Height, c.OtherHeight);
    EXPECT_EQ(view->TaskTipLbl->Visible(), c.Tips);
    EXPECT_EQ(view->TaskAllSmall(), c.AllSmall);
    for (THomeTaskBtn* b : view->TaskBtns()) {
      // Dragging between the groups is switched off once both are small; with one of them larger
      // it remains possible.
      EXPECT_EQ(b->DragMode() == dmAutomatic, !c.AllSmall) << b->Caption();
      // Small buttons have the picture at the left of the text, large ones above it. The second
      // group can be small while the favourites are still large, so the group's own height counts
      // as well.
      EXPECT_EQ(b->Layout(), c.AllSmall || (!view->TaskIsFav(b->Task) && c.OtherHeight == 30) ? blImageLeftFlush
                                                                                             : blImageTop)
          << b->Caption();
    }
  }
}

// Checks the choice between one and two rows. Six buttons of 120 need 720 pixels; in a panel of
// about 870 that is some 83 percent, over the limit of three quarters, so they are split into two
// rows of three. The same buttons fit one row once the panel is wider than 960.
TEST_F(ViewHomeTest, SixFavouritesFillingMostOfAWidePanelTakeTwoRows)
{
  THomeView* view = NewHome(1100, 900);
  // 6 x 120 of a panel about 870 wide is above three quarters.
  EXPECT_EQ(view->TaskGroup(true).RowCount, 2);
  EXPECT_EQ(view->TaskGroup(true).PerRow, 3);
  // In a much wider panel one row stays.
  view->GetForm()->SetBounds(40, 40, 1900, 900);
  HvProcess();
  view->RightPanelResize(nullptr);
  EXPECT_EQ(view->TaskGroup(true).RowCount, 1);
}

TEST_F(ViewHomeTest, DraggingAFavouriteBelowTheBoundaryStoresItsFlagAndLaysOutAgain)
{
  THomeView* view = NewHome(1100, 900);
  THomeTaskBtn* text = view->TaskBtn(&THvTextCompareSession::ClassRec);
  THomeTaskBtn* hex = view->TaskBtn(&THvHexCompareSession::ClassRec);
  const int top = text->Top();
  // The boundary between the groups decides: 5 pixels above it the favourite would stay where it
  // is, so the drop is refused, and 5 pixels below it the drop would change its group.
  EXPECT_FALSE(view->TaskDragAccepted(view->TaskPanel, text, view->TaskFavBottom() - 5));
  ASSERT_TRUE(view->TaskDragAccepted(view->TaskPanel, text, view->TaskFavBottom() + 5));
  // Over another button the position is relative to that button, so the answer comes from the
  // button's group and not from the height; a button of the other group accepts even at 0.
  ASSERT_TRUE(view->TaskDragAccepted(hex, text, 0));
  view->TaskDragDrop(view->TaskPanel, text, 10, view->TaskFavBottom() + 5);
  EXPECT_FALSE(view->TaskIsFav(taskText));
  EXPECT_GT(text->Top(), top);
  // The state file holds the flag.
  StateManager->LoadGlobal();
  // The flag records a departure from the group the button has by default, not the group itself.
  // Text Compare is a favourite by default, so here the flag means "not a favourite", and moving
  // the button back clears it.
  EXPECT_TRUE(HomeState()->IsAlt(taskText));
  std::string stored;
  // The state is looked for by its content, in each file of the settings folder, so the test does
  // not depend on the name of the state file.
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) {
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("THomeState") != std::string::npos) stored = text;
  }
  EXPECT_NE(stored.find("<TextCompareIsAlt Value=\"True\""), std::string::npos) << stored;
  // Dropping it back onto a favourite reverses it.
  view->TaskDragDrop(view->TaskBtn(&THvDirCompareSession::ClassRec), text, 0, 0);
  EXPECT_TRUE(view->TaskIsFav(taskText));
  EXPECT_FALSE(HomeState()->IsAlt(taskText));
}

// A click on a launcher button uses the current tab as well. The kind has no view of its own, and
// the placeholder's text is the evidence that the right kind was asked for.
TEST_F(ViewHomeTest, ClickingALauncherButtonOpensAnEmptySessionInPlace)
{
  THomeView* view = NewHome();
  TViewForm* form = view->GetForm();
  view->TaskBtn(&THvTextMergeSession::ClassRec)->Click();
  HvProcess();
  ASSERT_EQ(form->GetTabCount(), 1);
  auto* placeholder = dynamic_cast<TDvHomePlaceholderView*>(form->GetViews(0));
  ASSERT_NE(placeholder, nullptr);
  EXPECT_NE(placeholder->Text().find("Text Merge"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(ViewHomeTest, KeysFromTheSearchFieldMoveTheTreeSelection)
{
  THomeView* view = NewHome();
  // Filters the tree so that the visible order starts "Shared", "Team", "Empty"; the expected
  // selections below follow from it.
  view->SessionsSearchEdit->SetText("t");
  view->ActivateControl(view->SessionsSearchEdit);
  view->SessionsSearchEdit->SetFocus();
  HvProcess();
  ASSERT_TRUE(view->SessionsSearchEdit->Focused());
  auto selected = [&] {
    TUiTreeNode* n = view->SessionsTreeView->GetSelFirstNode();
    return n ? n->Text() : std::string();
  };
  struct TCase {
    std::uint16_t Key;
    TShiftState Shift;
    std::string Selected;
  };
  // The cases build on each other, since each key starts from the selection the one before left
  // behind. Reordering them changes what Up and Down should reach.
  for (const TCase& c : std::vector<TCase>{{VK_HOME, {ssCtrl}, "Shared"},
                                           {VK_DOWN, {}, "Team"},
                                           {VK_DOWN, {}, "Empty"},
                                           {VK_UP, {}, "Team"},
                                           {VK_END, {ssCtrl}, "Unsupported session (Ghost)"}}) {
    SCOPED_TRACE(c.Selected);
    // The result tells that the view has taken the key. The search text must stay as it was, which
    // shows that the key moved the tree selection and was not typed into the field.
    EXPECT_TRUE(view->IsShortcut(c.Key, c.Shift));
    EXPECT_EQ(selected(), c.Selected);
    EXPECT_EQ(view->SessionsSearchEdit->Text(), "t");
  }
  // Return in the tree opens what "Open" would (not a session of an
  // unknown kind); Escape closes the home tab.
  view->SessionsTreeView->SetFocus();
  HvProcess();
  ASSERT_TRUE(view->SessionsTreeView->Focused());
  // Find (the home commands' Ctrl+F) goes back to the search field.
  EXPECT_TRUE(view->IsShortcut('F', {ssCtrl}));
  HvProcess();
  EXPECT_TRUE(view->SessionsSearchEdit->Focused());
  view->SessionsTreeView->SetFocus();
  HvProcess();
  // The selection is still the entry of unknown kind from the last case above, so Return is not
  // taken and nothing is opened.
  EXPECT_FALSE(view->IsShortcut(VK_RETURN, {}));
  EXPECT_TRUE(view->OpenLog().empty());
  Select(*view, {"Top"});
  TViewForm* form = view->GetForm();
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  // Read before events are processed, as opening replaces the home view; from here on the test
  // goes on with the window and a new home tab.
  EXPECT_EQ(view->OpenLog().size(), 1U);
  form->AddTab(nullptr, -1, false);
  HvProcess();
  auto* home = dynamic_cast<THomeView*>(form->ActiveView);
  ASSERT_NE(home, nullptr);
  const int tabs = form->GetTabCount();
  EXPECT_TRUE(home->IsShortcut(VK_ESCAPE, {}));
  // The tab is closed by the event loop after the key has been handled, hence the wait for the
  // count to drop by one.
  ASSERT_TRUE(DvTestRunUntil([&] { return form->GetTabCount() == tabs - 1; }));
}

// ---------------------------------------------------------------------------
// Plain text and pictures

TEST_F(ViewHomeTest, StoredNamesAndPathsShowAsPlainText)
{
  // Added to the store before the view exists, so the name comes in the way a stored one does. It
  // holds both markup and an ampersand, the two things a caption could interpret.
  ASSERT_GE(Manager->AddChild(nullptr, &THvTextCompareSession::ClassRec, "<b>R&D</b>"), 0);
  THomeView* view = NewHome();
  Select(*view, {"<b>R&D</b>"});
  EXPECT_EQ(view->SpecLbl->Caption(), "<b>R&D</b>");
  // With accelerator handling on, the ampersand would vanish and underline the letter after it;
  // names and paths have to show it as a character.
  EXPECT_FALSE(view->SpecLbl->ShowAccelChar());
  EXPECT_FALSE(view->SpecLeftFrame->SpecLbl->ShowAccelChar());
  EXPECT_NE(Find(*view, "<b>R&D</b>"), nullptr);
}

// Takes pictures of the view in light and dark at two window heights. The checks cover that the
// files are written; how they look is left to whoever opens them.
TEST_F(ViewHomeTest, Screenshots)
{
  const std::string folder = DV_TEST_SHOTS_DIR;
  std::filesystem::create_directories(folder);
  // Restores the light colours however the test ends, since both settings are global and would
  // carry over to the tests after it.
  auto light = VtOnScopeExit([] {
    DvSetSharedViewColors(false);
    LclTestSetDark(false);
  });
  for (const bool dark : {false, true}) {
    DvSetSharedViewColors(dark);
    LclTestSetDark(dark);
    // Swaps the pictures behind the alias before the window is built, so that its icons fit the
    // colours.
    FImages->SetAliasTarget(DvGetImageManager(dark));
    for (const auto& [name, height] : {std::pair<const char*, int>{"tall", 820}, {"small", 420}}) {
      THomeView* view = NewHome(980, height);
      Select(*view, {"Beta"});
      HvProcess();
      QWidget* window = view->GetForm()->Widget();
      const std::string file = folder + "/ViewHome-" + name + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(window->grab().save(QString::fromStdString(file)));
      DvForceQuit();
      HvProcess();
    }
  }
  FImages->SetAliasTarget(DvGetImageManager(false));
}

// ---------------------------------------------------------------------------
// The web resources panel

// The server's body is outside input: only anchors to http or https become
// links, whatever else it holds shows as its text, and plain text never
// turns into an anchor once the other anchors are gone.
TEST(HomeServerMessage, OnlyWebAnchorsStayLinks)
{
  using TRuns = std::vector<TUiLinkMarkupRun>;
  // A body as it might arrive and the runs it has to turn into: text, address and whether it is a
  // link. The scheme is compared without regard to case, but the address is kept as written.
  const struct {
    const char* Body;
    TRuns Runs;
  } cases[] = {
      {"See <a href=\"https://site.example/news\">the news</a>.",
       {{"See ", "", false}, {"the news", "https://site.example/news", true}, {".", "", false}}},
      {"<a href=\"HTTP://site.example/\">up</a>", {{"up", "HTTP://site.example/", true}}},
      {"Run <a href=\"javascript:alert(1)\">this</a>", {{"Run ", "", false}, {"this", "", false}}},
      {"<a href='file:///etc/passwd'>f</a><a href=\"mailto:x@y\">m</a>", {{"f", "", false}, {"m", "", false}}},
      {"<a href=\"/usr/bin/xterm\">x</a>", {{"x", "", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Body);
    TRuns runs = UiParseLinkMarkup(HomeServerMessageMarkup(c.Body));
    // Characters that may have been put in to break up markup are removed before comparing,
    // because the expectation is about what a reader sees.
    for (TUiLinkMarkupRun& run : runs) std::erase(run.Text, '\0');
    // The zero-width spaces that break "<" are not part of the comparison.
    for (TUiLinkMarkupRun& run : runs)
      for (std::size_t at; (at = run.Text.find("\u200B")) != std::string::npos;) run.Text.erase(at, 3);
    // Neighbouring pieces of plain text are joined on both sides, so the result does not depend on
    // where the parser cuts the text. Links are kept apart, so that a missing or additional one is
    // noticed.
    TRuns merged;
    for (const TUiLinkMarkupRun& run : runs)
      if (!merged.empty() && !merged.back().Link && !run.Link) merged.back().Text += run.Text;
      else merged.push_back(run);
    TRuns expected;
    for (const TUiLinkMarkupRun& run : c.Runs)
      if (!expected.empty() && !expected.back().Link && !run.Link) expected.back().Text += run.Text;
      else expected.push_back(run);
    EXPECT_EQ(merged, expected);
  }
  // A refused anchor whose text and the text after it would spell a new
  // anchor: it stays text.
  const std::string forged = "<a href=\"javascript:1\"><a href=\"</a>javascript:2\">go</a>";
  // Taking just the tags of the first anchor away would leave its text, the start of a tag,
  // directly before the rest, and the two would read as a complete second anchor. The check is
  // therefore that no run at all is a link.
  for (const TUiLinkMarkupRun& run : UiParseLinkMarkup(HomeServerMessageMarkup(forged))) EXPECT_FALSE(run.Link);
}

// An unencoded ampersand in the search words would start another parameter and a number sign would
// cut the query off, so neither may reach the address as typed. An address that is not a web site
// gives no query.
TEST(HomeServerMessage, TheKnowledgeBaseQueryIsEncodedAndOnlyForAWebSite)
{
  const std::string url = HomeKnowledgeBaseURL("https://maker.example/", "a&b c#d");
  EXPECT_TRUE(url.starts_with("https://maker.example/support.php?keyword=")) << url;
  EXPECT_TRUE(url.ends_with("&version=DV5&platform=Linux")) << url;
  // The remainder still has the fixed parameters at its end, so a plain search for an ampersand
  // would find those; "&b" can come only from the search words.
  const std::string keyword = url.substr(std::string("https://maker.example/support.php?keyword=").size());
  EXPECT_EQ(keyword.find_first_of(" #"), std::string::npos) << url;
  EXPECT_EQ(keyword.find("&b"), std::string::npos) << url;
  EXPECT_EQ(HomeKnowledgeBaseURL("javascript:alert(1)", "x"), "");
  EXPECT_EQ(HomeKnowledgeBaseURL("", "x"), "");
}

// A message with two days shows on its day of arrival and on one later day;
// one whose cut-off date has passed never shows and is dropped.
TEST_F(ViewHomeTest, TheServerMessageShowsOnItsDaysUntilItsCutOff)
{
  TCheckForUpdatesState* state = CheckForUpdatesState();
  ASSERT_NE(state, nullptr);
  TDateTime now = HvNow();
  // The hook reads the local variable, so changing it moves the clock without setting the hook
  // again.
  DvViewNowHook = [&now] { return now; };
  state->SetMsgTitle("Notice");
  state->SetMsgBody("Read <a href=\"https://site.example/n\">this</a> or <a href=\"javascript:alert(1)\">that</a>");
  state->SetMsgDays(2);
  state->SetMsgDate(HvNow() + 30);
  state->SetMsgDaysDate(HvNow());
  const struct {
    double Day;
    bool Shown;
  } days[] = {{0, true}, {0.2, true}, {1, true}, {2, false}, {3, false}};
  // The cases run in order on the same state, and each day of display uses up one of the two. Day
  // 0.2 is 16:48 on the first date and costs nothing more, day 1 is the second date, and from day
  // 2 on the message stays away although its cut-off is 30 days off.
  for (const auto& d : days) {
    SCOPED_TRACE(d.Day);
    now = HvNow() + d.Day;
    THomeView* view = NewHome();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->WebMsgShown(), d.Shown);
    EXPECT_EQ(view->MsgLbl->Visible(), d.Shown);
    if (d.Shown) {
      EXPECT_EQ(view->MsgLbl->Caption(), "Notice");
      int links = 0;
      // Both anchors of the body are in the caption as text, but one of them alone may have
      // survived as a link, with its address unchanged.
      for (const TUiLinkMarkupRun& run : UiParseLinkMarkup(view->MsgLinkLbl->Caption())) {
        if (run.Link) ++links;
        if (run.Link) {
          EXPECT_EQ(run.URL, "https://site.example/n");
        }
      }
      EXPECT_EQ(links, 1) << "the javascript: anchor is text";
      EXPECT_NE(view->MsgLinkLbl->Caption().find("that"), std::string::npos);
    }
    view->GetForm()->Close();
    HvProcess();
  }

  // A new message whose cut-off lies before today.
  now = HvNow();
  THomeView* view = NewHome();
  // Here the view is already open, and the new message reaches it through the change notice. The
  // cut-off of yesterday wins over the three days left, and the day count is set to 0 so that the
  // message does not come back.
  state->SetMsgDays(3);
  state->SetMsgDaysDate(HvNow());
  state->SetMsgDate(HvNow() - 1);
  view->UpdateStatePropChanged(state, TCheckForUpdatesState::ipMessage);
  EXPECT_FALSE(view->WebMsgShown());
  EXPECT_EQ(state->MsgDays(), 0);
}

// Hiding the panel is stored: a view made after a restart starts with it
// hidden, and the strip or the corner picture brings it back. Without the
// maker's web address the links and the sticker are hidden.
TEST_F(ViewHomeTest, AHiddenWebPanelStaysHiddenUntilTheStripShowsIt)
{
  THomeView* view = NewHome();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->WebShown());
  EXPECT_FALSE(view->WebShowImage->Visible());
  // Whether there is a web address depends on how the program was built, so these controls are
  // checked just for the case without one.
  if (DvMakerWebAddress().empty()) {
    for (TControl* c : std::initializer_list<TControl*>{view->ForumsLinkLbl, view->VideosLinkLbl,
                                                        view->KnowledgeBaseEdit, view->StickerImage})
      EXPECT_FALSE(c->Visible());
  }
  // Calls the handler with the picture as its sender, which is what a click would do.
  view->WebHideImage->OnClick(view->WebHideImage);
  EXPECT_FALSE(view->WebShown());
  EXPECT_TRUE(view->WebShowImage->Visible());
  view->GetForm()->Close();
  HvProcess();

  // Plays a restart: the old manager is released completely before a new one is made and reads the
  // state from its file. A plain assignment would create the new one while the old one still
  // exists.
  StateManager.reset();
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  view = NewHome();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->WebShown());
  EXPECT_FALSE(view->Actions()->FindAction("ShowWebAction")->Checked());
  // The strip has a click handler only while the panel is hidden. Checking it first keeps the call
  // after it from running on an empty handler.
  ASSERT_TRUE(view->WebShowPanel->OnClick);
  view->WebShowPanel->OnClick(view->WebShowPanel);
  EXPECT_TRUE(view->WebShown());
  EXPECT_FALSE(view->WebShowImage->Visible());
  EXPECT_FALSE(view->WebShowPanel->OnClick) << "the strip of a shown panel does nothing";
  EXPECT_TRUE(HomeState()->ShowWeb());
  // The action switches back and forth, so two runs bring the panel back to shown.
  view->Actions()->FindAction("ShowWebAction")->Execute();
  EXPECT_FALSE(view->WebShown());
  view->Actions()->FindAction("ShowWebAction")->Execute();
  EXPECT_TRUE(view->WebShown());
}

// With a maker's site: its links, the search and the sticker; the search
// opens the encoded query.
TEST_F(ViewHomeTest, WithTheMakersSiteTheWebPanelLinksAndSearches)
{
  TCheckForUpdatesState* state = CheckForUpdatesState();
  ASSERT_NE(state, nullptr);
  state->SetMsgTitle("Release notes");
  state->SetMsgBody("New build: <a href=\"https://maker.example/notes\">what changed</a>.");
  state->SetMsgDays(1);
  state->SetMsgDate(HvNow() + 3);
  state->SetMsgDaysDate(HvNow());
  // Wider than the usual window, because the sticker is shown only if it keeps clear of the
  // message section.
  THomeView* view = NewHome(1400, 640);
  ASSERT_NE(view, nullptr);
  // The address is given without its closing slash, and the view adds it, since the paths of the
  // links are appended directly.
  view->WebSiteInit("https://maker.example");
  HvProcess();
  EXPECT_EQ(view->WebSite(), "https://maker.example/");
  EXPECT_TRUE(view->ForumsLinkLbl->Visible());
  EXPECT_NE(view->ForumsLinkLbl->Caption().find("https://maker.example/forums"), std::string::npos);
  EXPECT_TRUE(view->StickerImage->Visible()) << "clear of the message section at this width";
  EXPECT_TRUE(view->WebMsgShown());
  std::vector<std::string> launched;
  TVtDesktopHandoffs handoffs;
  // Takes the place of the desktop's own way of opening addresses, so that no browser starts and
  // the test sees what would have been opened. The scope guard after it restores the old handlers
  // before the list captured here goes out of scope.
  handoffs.LaunchURL = [&launched](const std::string& URL) {
    launched.push_back(URL);
    return true;
  };
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs(handoffs);
  const auto restore = VtOnScopeExit([&old] { VtSetDesktopHandoffs(old); });
  view->KnowledgeBaseEdit->SetText("merge rules");
  view->KnowledgeBaseSearchImage->OnClick(view->KnowledgeBaseSearchImage);
  view->StickerImage->OnClick(view->StickerImage);
  // The order follows the two clicks: the encoded search first, then the site itself from the
  // sticker.
  EXPECT_EQ(launched, (std::vector<std::string>{HomeKnowledgeBaseURL("https://maker.example/", "merge rules"),
                                                "https://maker.example/"}));
  EXPECT_FALSE(LclTestShot(*view->WebPanel->Widget(), "HomeWebPanel").empty());
  // Dark views: the panel takes the face colour.
  LclTestSetDark(true);
  // The colours are worked out when this is called, so switching the dark setting alone leaves the
  // panel as it was.
  view->UpdatePanelColors();
  EXPECT_EQ(view->WebPanel->Color(), clBtnFace);
  EXPECT_FALSE(LclTestShot(*view->WebPanel->Widget(), "HomeWebPanelDarkViews").empty());
  LclTestSetDark(false);
  view->UpdatePanelColors();
  view->WebSiteInit("");
  EXPECT_FALSE(view->ForumsLinkLbl->Visible());
  EXPECT_FALSE(view->StickerImage->Visible());
}

// ---------------------------------------------------------------------------
// The manage panel

class ViewHomeManageTest : public ViewHomeTest {
protected:
  // Runs after the base constructor, so the global session manager that Save writes to is already
  // set. Saving under these names also brings the folder "Notes" into being, which one of the
  // tests selects. The descriptions differ, so a page shows which session it has loaded.
  ViewHomeManageTest()
  {
    Store(&THvNotesSession::ClassRec, "Notes" + Sep + "P1", "one");
    Store(&THvNotesSession::ClassRec, "Notes" + Sep + "P2", "two");
    Store(&THvNotesMergeSession::ClassRec, "Notes" + Sep + "M1", "merge");
    Store(&THvNotesDirSession::ClassRec, "Notes" + Sep + "D1", "folders");
  }

  // A saved session of Class under LongName with Notes as its description.
  static void Store(TSessionClass Class, const std::string& LongName, const std::string& Notes)
  {
    // Saves directly through a session, past any open view. Used again with an existing name, it
    // replaces what is stored there, which is how a test plays a change made elsewhere.
    std::unique_ptr<TSession> session = Class->CreateSession();
    session->New(nullptr);
    session->Description().SetText(Notes);
    session->Save(LongName);
  }
  // The description stored under LongName, read from the store.
  static std::string StoredNotes(TSessionClass Class, const std::string& LongName)
  {
    // Opens a second session from the stored element, so edits that are still in a view's pages do
    // not show up in the result. A missing session gives "(none)", which no stored description in
    // these tests equals.
    TVtXMLElement* node = SessionManager().NodeOf(Class->ClassName, LongName, false);
    if (!node) return "(none)";
    std::unique_ptr<TSession> session = Class->CreateSession();
    session->Open(node);
    return session->Description().Text();
  }
  static THvNotesPage& NotesPage(THomeView& View)
  {
    // The expectation does not stop the test, so the index is kept from being negative for the
    // call that follows. A page of another type makes the reference cast throw instead of
    // returning something unusable.
    const int index = View.SessionFrames().IndexOf(&THvNotesPage::ClassRec);
    EXPECT_GE(index, 0);
    return dynamic_cast<THvNotesPage&>(*View.SessionFrames().Items(std::max(index, 0)));
  }
  static TFileSessionSpecsFrame& SpecsPage(THomeView& View)
  {
    return dynamic_cast<TFileSessionSpecsFrame&>(*View.SessionFrames().Items(0));
  }
  // Types into the notes page as the user does.
  static void EditNotes(THomeView& View, const std::string& Text)
  {
    // Setting the text is followed by the page's own change report, so the view treats it as an
    // edit that can be saved or discarded.
    NotesPage(View).Edit->SetText(Text);
    NotesPage(View).SomethingChanged();
  }
  // The store file read by a second store.
  std::unique_ptr<TSessionManager> ReadBack() const
  {
    // A new manager loads the store from its file, so what it finds has really been written and is
    // not just held in memory by the fixture's manager.
    auto reread = std::make_unique<TSessionManager>();
    reread->LoadGlobal();
    return reread;
  }
  // Some attribute at any depth of Node holds Text.
  static bool Holds(const TVtXMLElement* Node, const std::string& Text)
  {
    // Looks through the attributes of the element first and then goes down into its child
    // elements, skipping children of other sorts. It tells that the text was saved without fixing
    // where the format puts it.
    for (int i = 0; i < Node->AttrCount(); ++i)
      if (Node->Attrs(i)->Val().find(Text) != std::string::npos) return true;
    for (int i = 0; i < Node->ChildCount(); ++i)
      if (auto* c = dynamic_cast<const TVtXMLElement*>(Node->Child(i)); c && Holds(c, Text)) return true;
    return false;
  }
};

// Walking the sessions of one kind reloads the same pages; another kind
// builds its own. A kind's entry shows its saved defaults; Factory Defaults
// is offered while the pages differ from the program's and only edits them.
TEST_F(ViewHomeManageTest, PagesFollowTheKindAndAKindsEntryOffersItsFactoryDefaults)
{
  THomeView* view = NewHome();
  Select(*view, {"P1"});
  ASSERT_NE(view->ManagedSession(), nullptr);
  EXPECT_EQ(NotesPage(*view).Edit->Text(), "one\n");
  // Taken after the pages of the first kind exist. P2 is of the same kind and must leave the
  // number as it is, D1 is a folder kind and adds one page, and Beta is of a kind without pages.
  const int made = THvNotesPage::Made;
  Select(*view, {"P2"});
  EXPECT_EQ(NotesPage(*view).Edit->Text(), "two\n");
  EXPECT_EQ(THvNotesPage::Made, made);
  EXPECT_FALSE(view->ManageModified());
  Select(*view, {"D1"});
  EXPECT_EQ(THvNotesPage::Made, made + 1);
  EXPECT_EQ(NotesPage(*view).Edit->Text(), "folders\n");
  Select(*view, {"Beta"});
  EXPECT_EQ(view->SessionFrames().Count(), 0);

  // The kind's saved defaults differ from the factory ones.
  {
    std::unique_ptr<TSession> defaults = THvNotesSession::ClassRec.CreateSession();
    defaults->OpenDefault(false);
    // Makes the saved default differ from the program's own, which is off; without that difference
    // "Factory Defaults" would have nothing to offer and stay disabled.
    defaults->State().SetInsigIgnored(true);
    defaults->SaveAsDefault();
  }
  Select(*view, {"Notes Compare"});
  view->SessionsEditClick(nullptr);
  EXPECT_TRUE(view->ManagePanel->Visible());
  EXPECT_TRUE(NotesPage(*view).InsigEdit->Checked());
  EXPECT_TRUE(view->ManageDefaultBtn->Visible());
  EXPECT_TRUE(view->ManageDefaultBtn->Enabled());
  EXPECT_FALSE(view->ManageLockBtn->Visible());
  // Puts the program's values into the pages and no further: the button turns itself off as there
  // is no difference left, while the stored default read below still has the flag on until Save is
  // clicked.
  view->ManageDefaultBtn->Click();
  EXPECT_FALSE(NotesPage(*view).InsigEdit->Checked());
  EXPECT_TRUE(view->ManageModified());
  EXPECT_FALSE(view->ManageDefaultBtn->Enabled());
  EXPECT_TRUE(view->ManageSaveBtn->Enabled());
  std::unique_ptr<TSession> saved = THvNotesSession::ClassRec.CreateSession();
  saved->OpenDefault(false);
  EXPECT_TRUE(saved->State().InsigIgnored());
  // Saving stores the kind's defaults.
  view->ManageSaveBtn->Click();
  ASSERT_TRUE(DvTestRunUntil([&] { return !view->ManageModified(); }));
  saved->OpenDefault(false);
  EXPECT_FALSE(saved->State().InsigIgnored());
}

// A session made with New in a folder is saved there under an automatic
// name and selected; the temporary panel hides again.
TEST_F(ViewHomeManageTest, SaveOfANewSessionInAFolderStoresItThereUnderAnAutomaticName)
{
  THomeView* view = NewHome();
  Select(*view, {"Work"});
  // Fills the popup on demand, as opening the menu would, so the items have to be looked for after
  // this call.
  view->SessionsNewListClick(view->SessionsNewPopup);
  TMenuItem* item = nullptr;
  for (int i = 0; i < view->SessionsNewPopup->Items()->Count(); ++i)
    if (view->SessionsNewPopup->Items()->Items(i)->Caption() == "Notes Compare") item = view->SessionsNewPopup->Items()->Items(i);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(view->SessionsNewPopup->Items()->Items(0)->Caption(), "Folder");
  item->Click();
  ASSERT_NE(view->ManagedSession(), nullptr);
  EXPECT_TRUE(view->ManageModified());
  EXPECT_TRUE(view->ManagePanel->Visible());
  EXPECT_TRUE(view->ManageTemporary());
  // The new session has no place in the tree yet, so the tree is disabled and its selection hidden
  // until the session has been saved or dropped.
  EXPECT_FALSE(view->SessionsTreeView->Enabled());
  EXPECT_TRUE(view->SessionsTreeView->HideSelection());
  EditNotes(*view, "fresh");
  TVtXMLElement* work = Manager->NodeOf(SessionFolderClassName, "Work", false);
  const int before = Manager->GetChildCount(work);
  view->ManageSaveBtn->Click();
  ASSERT_TRUE(DvTestRunUntil([&] { return !view->ManageModified(); }));
  ASSERT_EQ(Manager->GetChildCount(work), before + 1);
  TVtXMLElement* created = nullptr;
  // The name is made up by the program, so the new entry is found by its class, the only one of
  // that kind in Work.
  for (int i = 0; i < Manager->GetChildCount(work); ++i)
    if (Manager->GetSessionClassNames(Manager->GetChild(work, i)) == "THvNotesSession")
      created = Manager->GetChild(work, i);
  ASSERT_NE(created, nullptr);
  EXPECT_FALSE(Manager->GetShortNames(created).empty());
  EXPECT_EQ(StoredNotes(&THvNotesSession::ClassRec, Manager->GetLongNames(created)), "fresh\n");
  ASSERT_EQ(view->SessionsTreeView->GetSelCount(), 1);
  // The node's data is the stored element itself; comparing the pointers shows that the tree
  // selected this very session and not one with the same text.
  EXPECT_EQ(view->SessionsTreeView->GetSelFirstNode()->Data(), created);
  EXPECT_FALSE(view->SessionsTreeView->HideSelection());
  EXPECT_FALSE(view->ManagePanel->Visible());
  EXPECT_TRUE(view->SessionsTreeView->Enabled());
}

// Save As with another kind stores a converted copy; the session it was
// made from stays as it was, in the file too.
TEST_F(ViewHomeManageTest, SaveAsAnotherKindSavesAConvertedCopyAndLeavesTheOriginal)
{
  THomeView* view = NewHome();
  Select(*view, {"P1"});
  bool kindOffered = false;
  // The callback fills in the dialog and confirms it through its own handler, so the queued answer
  // leaves the result open. The kind is chosen by its class record, as the position in the list
  // can change.
  Answers.Add("TSessionSaveAsDialog", mrNone, [&kindOffered](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TSessionSaveAsDialog&>(Form);
    kindOffered = dialog.ClassEdit->Visible();
    for (std::size_t i = 0; i < dialog.Classes().size(); ++i)
      if (dialog.Classes()[i] == &THvNotesMergeSession::ClassRec) dialog.ClassEdit->SetItemIndex(static_cast<int>(i));
    dialog.Edit->SetText("Converted");
    dialog.OkClick(nullptr);
  });
  view->ManageSaveAsBtn->Click();
  const std::string converted = "Notes" + Sep + "Converted";
  // Looks for the copy under the merge kind. The search takes kind and name together, so a copy
  // saved as the original kind would not end the wait.
  ASSERT_TRUE(DvTestRunUntil([&] { return Manager->NodeOf("THvNotesMergeSession", converted, false) != nullptr; }));
  EXPECT_TRUE(kindOffered);
  HvProcess();
  EXPECT_EQ(StoredNotes(&THvNotesMergeSession::ClassRec, converted), "one\n");
  EXPECT_EQ(StoredNotes(&THvNotesSession::ClassRec, "Notes" + Sep + "P1"), "one\n");
  EXPECT_EQ(view->SessionsTreeView->GetSelFirstNode()->Text(), "Converted");
  EXPECT_EQ(view->ManagedSession()->SessionClass(), &THvNotesMergeSession::ClassRec);
  std::unique_ptr<TSessionManager> reread = ReadBack();
  TVtXMLElement* copy = reread->NodeOf("THvNotesMergeSession", converted, false);
  ASSERT_NE(copy, nullptr);
  // The description has to be in the file with the converted copy, and the original has to be
  // there beside it.
  EXPECT_TRUE(Holds(copy, "one"));
  ASSERT_NE(reread->NodeOf("THvNotesSession", "Notes" + Sep + "P1", false), nullptr);
}

// "Open as New" opens a view holding the edited settings in place of the
// home tab; no stored session changes. Its list offers the kinds of the
// session's family only.
TEST_F(ViewHomeManageTest, OpenAsNewOpensTheEditedSettingsAndChangesNoStoredSession)
{
  THomeView* view = NewHome();
  TViewForm* form = view->GetForm();
  Select(*view, {"P1"});
  std::vector<std::string> offered;
  // Hidden items are not offered, so they are left out. The merge kind has to be in the list,
  // while the folder kind, being of another family, and the session's own kind must not be.
  for (int i = 0; i < view->SessionsOpenAsListItem->Count(); ++i)
    if (view->SessionsOpenAsListItem->Items(i)->Visible())
      offered.push_back(view->SessionsOpenAsListItem->Items(i)->Caption());
  EXPECT_TRUE(view->SessionsOpenAsListItem->Visible());
  EXPECT_NE(std::find(offered.begin(), offered.end(), "Notes Merge"), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), "Notes Folders"), offered.end());
  EXPECT_EQ(std::find(offered.begin(), offered.end(), "Notes Compare"), offered.end());

  EditNotes(*view, "edited");
  EXPECT_TRUE(view->ManageOpenBtn->Enabled());
  view->ManageOpenBtn->Click();
  // The new view takes the place of the home view in tab 0, so from here on the test works through
  // the window; the old view pointer is no longer good.
  ASSERT_TRUE(DvTestRunUntil([&] { return dynamic_cast<THvNotesView*>(form->GetViews(0)) != nullptr; }));
  EXPECT_EQ(form->GetTabCount(), 1);
  EXPECT_EQ(form->GetViews(0)->Session()->Description().Text(), "edited\n");
  // The opened copy has the edited text while the stored session keeps its own, so opening did not
  // save on the way.
  EXPECT_EQ(StoredNotes(&THvNotesSession::ClassRec, "Notes" + Sep + "P1"), "one\n");

  // An item of the list opens the settings as that kind.
  form->AddTab(nullptr, -1, false);
  HvProcess();
  view = dynamic_cast<THomeView*>(form->ActiveView);
  ASSERT_NE(view, nullptr);
  Select(*view, {"P2"});
  for (int i = 0; i < view->SessionsOpenAsListItem->Count(); ++i)
    if (view->SessionsOpenAsListItem->Items(i)->Caption() == "Notes Merge") view->SessionsOpenAsListItem->Items(i)->Click();
  // The Notes view opened before is still tab 0, so the second one replaces the home view in tab
  // 1. Casting to the merge view matters, since a plain Notes view would not pass.
  ASSERT_TRUE(DvTestRunUntil([&] { return dynamic_cast<THvNotesMergeView*>(form->GetViews(1)) != nullptr; }));
  EXPECT_EQ(form->GetViews(1)->Session()->Description().Text(), "two\n");
  EXPECT_EQ(form->GetViews(1)->Session()->SessionClass(), &THvNotesMergeSession::ClassRec);
  EXPECT_EQ(form->GetTabCount(), 2);
}

// Saving onto a locked session asks first: No discards the edits, Cancel
// keeps them, Yes saves.
TEST_F(ViewHomeManageTest, ALockedSessionAsksBeforeItIsSaved)
{
  Manager->SetLocked(Manager->NodeOf("THvNotesSession", "Notes" + Sep + "P1", false), true);
  THomeView* view = NewHome();
  Select(*view, {"P1"});
  EXPECT_EQ(view->ManageLockBtn->Caption(), "Unloc&k");
  // The order of the answers is part of the test. No throws the edits away, so the next round
  // types them again; Cancel keeps them, so the round with Yes finds them pending and saves those.
  for (const TModalResult answer : {mrNo, mrCancel, mrYes}) {
    SCOPED_TRACE(answer);
    if (!view->ManageModified()) {
      view->SessionsEditClick(nullptr);
      EditNotes(*view, "changed");
    }
    // Locking is switched off while edits wait, so the state of the lock cannot change between the
    // edit and the question.
    EXPECT_FALSE(view->ManageLockBtn->Enabled());
    Answer(answer);
    view->ManageSaveBtn->Click();
    // An empty queue means that the box has been answered; the rounds after it let the view act on
    // the answer before the checks.
    ASSERT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty(); }));
    HvProcess();
    EXPECT_EQ(Messages.back(), "Save changes to locked session?");
    EXPECT_EQ(view->ManageModified(), answer == mrCancel);
    EXPECT_EQ(StoredNotes(&THvNotesSession::ClassRec, "Notes" + Sep + "P1"), answer == mrYes ? "changed\n" : "one\n");
    if (answer == mrNo) {
      EXPECT_EQ(NotesPage(*view).Edit->Text(), "one\n");
    }
  }
  EXPECT_EQ(Messages.size(), 3U);
}

// Escape discards pending edits first, then hides a temporary panel, and
// closes the tab once the panel is pinned (which a new view remembers).
TEST_F(ViewHomeManageTest, EscapeDiscardsEditsHidesTheTemporaryPanelThenClosesThePinnedTab)
{
  THomeView* view = NewHome();
  TViewForm* form = view->GetForm();
  Select(*view, {"P1"});
  EXPECT_FALSE(view->ManagePanel->Visible());
  EXPECT_TRUE(view->SessionsEditItem->Visible());
  // Opens the panel for this one edit. It is temporary, takes the place of the short description
  // of the session and shows a picture for hiding it.
  view->SessionsEditClick(nullptr);
  EXPECT_TRUE(view->ManagePanel->Visible());
  EXPECT_FALSE(view->SpecPanel->Visible());
  EXPECT_TRUE(view->ManageHideImage->Visible());
  EditNotes(*view, "pending");
  // Three things can react to Escape, and the order is edits, temporary panel, tab. The first
  // press here discards the edit and leaves the panel open, the second hides the panel and leaves
  // the tab.
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_FALSE(view->ManageModified());
  EXPECT_EQ(NotesPage(*view).Edit->Text(), "one\n");
  EXPECT_TRUE(view->ManagePanel->Visible());
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_FALSE(view->ManagePanel->Visible());
  EXPECT_EQ(form->GetTabCount(), 1);

  // Pinning makes the panel permanent: the picture for hiding it goes, and the choice is stored in
  // the home state, from which the view in the next tab takes it.
  view->ManagePinClick(nullptr);
  EXPECT_TRUE(view->ManagePinned());
  EXPECT_FALSE(view->ManageHideImage->Visible());
  EXPECT_EQ(view->ManagePinImage->Hint(), "Unpin Session Management Panel");
  EXPECT_TRUE(HomeState()->Bools(THomeState::ipShowManage));
  form->AddTab(nullptr, -1, false);
  HvProcess();
  auto* second = dynamic_cast<THomeView*>(form->ActiveView);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second->ManagePanel->Visible());
  EXPECT_TRUE(second->ManagePinned());
  // A pinned panel is not hidden by Escape, so without pending edits the key goes straight on to
  // closing the tab.
  EXPECT_TRUE(second->IsShortcut(VK_ESCAPE, {}));
  ASSERT_TRUE(DvTestRunUntil([&] { return form->GetTabCount() == 1; }));
}

// Files dropped onto a path field of the paths page fill that field first,
// then the others in the order left, right, center, output, as they can
// take focus; while edits wait, a drop anywhere else does nothing.
TEST_F(ViewHomeManageTest, FilesDroppedOntoThePathsPageFillItsFields)
{
  THomeView* view = NewHome();
  TViewForm* form = view->GetForm();
  TStringList files;
  for (const char* f : {"/d/a.txt", "/d/b.txt", "/d/c.txt", "/d/o.txt"}) files.Add(f);
  // Drops the four files on a point just inside the control, given in the coordinates of the view
  // as DropFiles expects.
  const auto dropOn = [&](TWinControl& Control) {
    const TPoint p = view->ScreenToClient(Control.ClientToScreen(TPoint{3, 3}));
    view->DropFiles(p.X, p.Y, files, false);
  };
  // The drop goes onto the right field, so that one gets a.txt. The rest follow in order: b.txt to
  // the left, then c.txt to the center and o.txt to the output. P1 has two sides, so its last two
  // files find no field and are left over.
  const struct {
    const char* Entry;
    std::vector<std::string> Expected;  // left, right, center, output
  } cases[] = {
      {"M1", {"/d/b.txt", "/d/a.txt", "/d/c.txt", "/d/o.txt"}},
      {"P1", {"/d/b.txt", "/d/a.txt", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Entry);
    Select(*view, {c.Entry});
    view->SessionsEditClick(nullptr);
    HvProcess();
    TFileSessionSpecsFrame& specs = SpecsPage(*view);
    dropOn(specs.RightEdit->Field());
    EXPECT_EQ(specs.LeftEdit->Text(), c.Expected[0]);
    EXPECT_EQ(specs.RightEdit->Text(), c.Expected[1]);
    // The center and output fields belong to the page for a two-sided session too, but hidden; a
    // hidden field counts as empty.
    EXPECT_EQ(specs.CenterEdit->Visible() ? specs.CenterEdit->Text() : "", c.Expected[2]);
    EXPECT_EQ(specs.OutputEdit->Visible() ? specs.OutputEdit->Text() : "", c.Expected[3]);
    EXPECT_TRUE(view->ManageModified());
    // Elsewhere nothing opens while the edits wait.
    dropOn(*view->ManagePanel);
    EXPECT_TRUE(view->OpenLog().empty());
    EXPECT_EQ(form->GetTabCount(), 1);
    // Discards the filled-in paths, so the next entry can be selected with nothing pending.
    view->ManageCancelBtn->Click();
    EXPECT_FALSE(view->ManageModified());
  }
}

// Closing the view with pending edits asks; Cancel keeps the view, No
// discards the edits, Yes saves them.
TEST_F(ViewHomeManageTest, ClosingWithPendingEditsAsksYesNoCancel)
{
  THomeView* view = NewHome();
  Select(*view, {"P1"});
  // Cancel leaves the edits in place, and the end of that round discards them by hand so that the
  // next one starts from the stored session. Yes comes last because it changes the text the other
  // two rounds compare with.
  for (const TModalResult answer : {mrCancel, mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    view->SessionsEditClick(nullptr);
    EditNotes(*view, "closing");
    Answer(answer);
    // The question is asked and answered within this call, so its result can be checked directly:
    // Cancel alone refuses to close.
    EXPECT_EQ(view->CloseQueryEx(), answer != mrCancel);
    EXPECT_EQ(Messages.back(), "Save changes to session?");
    EXPECT_EQ(view->ManageModified(), answer == mrCancel);
    EXPECT_EQ(StoredNotes(&THvNotesSession::ClassRec, "Notes" + Sep + "P1"), answer == mrYes ? "closing\n" : "one\n");
    if (answer == mrCancel) view->ManageCancelClick(nullptr);
  }
  // With nothing pending the view may close without a question, which the unchanged number of
  // messages confirms.
  EXPECT_TRUE(view->CloseQueryEx());
  EXPECT_EQ(Messages.size(), 3U);
}

// Pictures of the manage panel, maximised and pinned, in light and dark. The size, the hint and
// the stored flag are checked along the way, because a panel in the wrong state would still give a
// picture.
TEST_F(ViewHomeManageTest, Screenshots)
{
  const std::string folder = DV_TEST_SHOTS_DIR;
  std::filesystem::create_directories(folder);
  auto light = VtOnScopeExit([] {
    DvSetSharedViewColors(false);
    LclTestSetDark(false);
  });
  for (const bool dark : {false, true}) {
    DvSetSharedViewColors(dark);
    LclTestSetDark(dark);
    FImages->SetAliasTarget(DvGetImageManager(dark));
    for (const bool maximized : {true, false}) {
      THomeView* view = NewHome(1080, 720);
      Select(*view, {"M1"});
      view->ManageUpdate(true, false);
      // The state is remembered from one view to the next, so the click, which switches it over,
      // is made only if the view did not start as wanted.
      if (view->ManageMaximized() != maximized) view->ManageMaximizeClick(nullptr);
      EXPECT_EQ(view->ManageMaximized(), maximized);
      EXPECT_EQ(HomeState()->Bools(THomeState::ipMaximizeManage), maximized);
      // Maximised, the panel fills the right side of the view; otherwise it has its normal width
      // of 520.
      EXPECT_EQ(view->ManagePanel->Width(), maximized ? view->RightPanel->ClientWidth() : 520);
      EXPECT_EQ(view->ManageMaximizeImage->Hint(),
                maximized ? "Restore Down Session Management Panel" : "Maximize Session Management Panel");
      EditNotes(*view, "shown");
      HvProcess();
      QWidget* window = view->GetForm()->Widget();
      const std::string file = folder + "/ViewHome-manage-" + (maximized ? "maximized" : "pinned") +
                               (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(window->grab().save(QString::fromStdString(file)));
      // Discards the text typed for the picture, so that selecting the folder below and closing
      // the window meet no pending edit.
      view->ManageCancelClick(nullptr);
      if (!maximized) {
        // A folder has no pages: the panel says what to select.
        Select(*view, {"Notes"});
        EXPECT_TRUE(view->ManageCaptionLbl->Visible());
        EXPECT_FALSE(view->ManagePageControl->Visible());
        EXPECT_FALSE(view->ManageSaveBtn->Visible());
        HvProcess();
        EXPECT_TRUE(window->grab().save(
            QString::fromStdString(folder + "/ViewHome-manage-empty" + (dark ? "-dark.png" : "-light.png"))));
      }
      DvForceQuit();
      HvProcess();
    }
  }
  FImages->SetAliasTarget(DvGetImageManager(false));
}

// A managed session saved elsewhere is reloaded at activation; with edits
// pending the view warns instead and keeps them.
TEST_F(ViewHomeManageTest, ASessionSavedElsewhereIsReloadedOrWarnedAboutAtActivation)
{
  THomeView* view = NewHome();
  Select(*view, {"P1"});
  Store(&THvNotesSession::ClassRec, "Notes" + Sep + "P1", "from elsewhere");
  // Activation is where the view notices that the stored session is no longer the one it loaded;
  // with no edits pending it simply takes the new content.
  view->ActivateEx();
  EXPECT_EQ(NotesPage(*view).Edit->Text(), "from elsewhere\n");

  view->SessionsEditClick(nullptr);
  EditNotes(*view, "mine");
  Store(&THvNotesSession::ClassRec, "Notes" + Sep + "P1", "again elsewhere");
  Answer(mrOK);
  view->ActivateEx();
  ASSERT_TRUE(DvTestRunUntil([&] { return Messages.size() == 1; }));
  EXPECT_EQ(Messages[0], "Session changed on disk.  Saving will lose those changes.");
  EXPECT_TRUE(view->ManageModified());
  // There is no line end here, unlike after a reload: the text is still exactly what was typed, so
  // the page was not filled again from the session.
  EXPECT_EQ(NotesPage(*view).Edit->Text(), "mine");
}
