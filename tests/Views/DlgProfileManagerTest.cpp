// The Profiles window and the Save Profile As dialog over a real profile
// store in a temporary settings folder, with profile kinds and pages of the
// test's own: a server kind derived from the FTP default kind, and a token
// kind whose creation step can be abandoned. After each tree operation the
// store's file is read back from disk. Questions are answered through
// TDvSessionAnswers.
#include "DlgProfileManager.h"
#include "DlgProfileSaveAs.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvProfiles.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiTreeView.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QWidget>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// The FTP default kind: a host and a password.
class TPmFtpProfile : public TVtPersistentOf<TPmFtpProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TPmFtpProfile(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner)
  {
    // The password is registered as a secret, while Host is an ordinary property named in
    // ClassRec. The editing test relies on this split: after a save the host can be found in the
    // store's file as typed and the password can't.
    PropAddSecret("Password", ipPassword);
  }
  // One number ties the three uses together: the registration in the constructor, GetSecrets in
  // the page's Init and SetSecrets in its Apply.
  enum : std::int32_t { ipPassword = 1 };
  std::string ClassTitle() const override { return "FTP"; }
  int ImageIndex() const override { return 1; }
  std::string Host;
};

// A registered kind derived from it.
class TPmServerProfile : public TVtPersistentOf<TPmServerProfile, TPmFtpProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string ClassTitle() const override { return "Server"; }
};

// A kind made by a creation step.
class TPmTokenProfile : public TVtPersistentOf<TPmTokenProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string ClassTitle() const override { return "Token"; }
  int ImageIndex() const override { return 2; }
};

// Whether the token kind's creation step is abandoned.
bool AbandonCreation = false;

// Null is the sign that the user gave up, and the caller then has nothing to edit. Otherwise the
// caller takes ownership of a profile that has been started with New but not saved here.
std::unique_ptr<TProfile> NewPmToken(TComponent*, TVtXMLElement* Folder)
{
  if (AbandonCreation) return nullptr;
  auto profile = std::make_unique<TPmTokenProfile>();
  // The store's root element is turned into null, the form in which the top level is also passed
  // to AddChild in this file. Other folders go through unchanged.
  profile->New(Folder == &ProfileManager->GetRoot() ? nullptr : Folder);
  return profile;
}

// The host and the password of an FTP-family profile.
class TPmHostPage : public TSettingsFrameOf<TPmHostPage, TProfileFrame> {
public:
  // This page is a shared base and isn't registered itself. The two derived pages are, and each
  // binds the same edits to its own kind through ProfileClass.
  static const TProfileFrameClassRec ClassRec;
  explicit TPmHostPage(TComponent* AOwner) : TSettingsFrameOf(AOwner)
  {
    SetCaption("Login");
    // Both edits get the page as owner and parent, and the page keeps plain pointers that it
    // doesn't delete.
    HostEdit = new TUiEdit(this);
    HostEdit->SetParent(this);
    HostEdit->SetBounds(12, 12, 200, 22);
    // Both edits report to the same handler of the base frame. Through it a typed change reaches
    // the dialog, which then counts as modified and enables Save and Cancel.
    HostEdit->OnChange = VtMethod<&TPmHostPage::SomethingChangedClick>(this);
    PasswordEdit = new TUiEdit(this);
    PasswordEdit->SetParent(this);
    PasswordEdit->SetBounds(12, 44, 200, 22);
    PasswordEdit->SetEchoMode(emPassword);
    PasswordEdit->OnChange = VtMethod<&TPmHostPage::SomethingChangedClick>(this);
  }
  void Init() override
  {
    // The cast is unchecked. It holds because the derived pages name TPmFtpProfile or its
    // descendant TPmServerProfile as their kind; a page for a kind outside that family must not
    // derive from this one.
    auto& profile = static_cast<TPmFtpProfile&>(*Profile());
    HostEdit->SetText(profile.Host);
    PasswordEdit->SetText(profile.GetSecrets(TPmFtpProfile::ipPassword));
  }
  // The reverse of Init. Both values are written whichever edit was changed, so an untouched
  // password edit puts back the password that Init read.
  void Apply() override
  {
    auto& profile = static_cast<TPmFtpProfile&>(*Profile());
    profile.Host = HostEdit->Text();
    profile.SetSecrets(TPmFtpProfile::ipPassword, PasswordEdit->Text());
  }
  TUiEdit* HostEdit;
  TUiEdit* PasswordEdit;
};

// The host page for the default entry's kind. As this page and the server page share TPmHostPage,
// the fixture's HostPage() finds either with one dynamic_cast.
class TPmDefaultPage : public TSettingsFrameOf<TPmDefaultPage, TPmHostPage> {
public:
  static const TProfileFrameClassRec ClassRec;
  using TSettingsFrameOf::TSettingsFrameOf;
  static TVtPersistentClass ProfileClass() { return &TPmFtpProfile::ClassRec; }
};

// The server kind has a page of its own although it looks the same, because ProfileClass answers
// with one exact class record per page.
class TPmServerPage : public TSettingsFrameOf<TPmServerPage, TPmHostPage> {
public:
  static const TProfileFrameClassRec ClassRec;
  using TSettingsFrameOf::TSettingsFrameOf;
  static TVtPersistentClass ProfileClass() { return &TPmServerProfile::ClassRec; }
};

// The token kind has no values to edit, so Init and Apply are empty. The page is needed as the
// carrier of the kind and of its creation step.
class TPmTokenPage : public TSettingsFrameOf<TPmTokenPage, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TPmTokenPage(TComponent* AOwner) : TSettingsFrameOf(AOwner) { SetCaption("Account"); }
  static TVtPersistentClass ProfileClass() { return &TPmTokenProfile::ClassRec; }
  // This hands the kind's creation step to the dialog. The host pages declare none, and the last
  // part of NewProfilesAreStoredOnlyBySave covers that path with a server profile.
  static TProfileCreateFunc CreateFunc() { return &NewPmToken; }
  void Init() override {}
  void Apply() override {}
};

}  // namespace

// With constinit the record must be initialized at compile time, so its address and contents can
// be used by other static initialization. The property list is what makes Host part of the stored
// profile.
constinit const TVtPersistentClassRec TPmFtpProfile::ClassRec =
    VtClassRec<TPmFtpProfile>("TPmFtpProfile", [] { return VtProps(VtProp<&TPmFtpProfile::Host>("Host")); });
// No property is listed for this kind itself. Host still has to be stored for it through the base
// kind, which the tests check by reopening saved server profiles. The text given here is the
// kind's name in the store, as in "P:Build TPmServerProfile".
constinit const TVtPersistentClassRec TPmServerProfile::ClassRec = VtClassRec<TPmServerProfile>("TPmServerProfile");
constinit const TVtPersistentClassRec TPmTokenProfile::ClassRec = VtClassRec<TPmTokenProfile>("TPmTokenProfile");
constinit const TProfileFrameClassRec TPmHostPage::ClassRec = ProfileFrameClassRecOf<TPmHostPage>("TPmHostPage");
constinit const TProfileFrameClassRec TPmDefaultPage::ClassRec =
    ProfileFrameClassRecOf<TPmDefaultPage>("TPmDefaultPage");
constinit const TProfileFrameClassRec TPmServerPage::ClassRec = ProfileFrameClassRecOf<TPmServerPage>("TPmServerPage");
constinit const TProfileFrameClassRec TPmTokenPage::ClassRec = ProfileFrameClassRecOf<TPmTokenPage>("TPmTokenPage");

namespace {

// The store (Work/Build, Work/Deploy, Alpha; a token profile Tok) with the
// test kinds registered, and the shown window.
class DlgProfileManagerTest : public TDvSettingsFolderTest {
protected:
  // The constructor builds the whole starting state, and each test gets a new fixture object.
  // Kinds are registered first, then the store is loaded and filled, and the dialog is left to
  // Open so that a test can still add entries before it.
  explicit DlgProfileManagerTest(bool WithDefault = true)
  {
    // The static makes this run once per process, however many fixtures are constructed. The page
    // classes stay registered afterwards, unlike the profile kinds, which are added here and
    // removed in the destructor for each test. Adding the pages each time would list them
    // repeatedly.
    static const bool registered = [] {
      TProfileFrameClassList& classes = GetProfileFrameClasses();
      classes.Add(&TPmDefaultPage::ClassRec);
      classes.Add(&TPmServerPage::ClassRec);
      classes.Add(&TPmTokenPage::ClassRec);
      return true;
    }();
    (void)registered;
    DvApplication->Install();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    // Only the server and token kinds are registered here. The FTP kind is known just as the
    // default kind, which lets a test without a default use it as an unsupported one.
    GetProfileClasses().Add(&TPmServerProfile::ClassRec);
    GetProfileClasses().Add(&TPmTokenProfile::ClassRec);
    // With null here the window has no default entry, so tree positions and store positions are
    // the same.
    FTPDefaultProfileClass = WithDefault ? &TPmFtpProfile::ClassRec : nullptr;
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->LoadGlobal();
    TProfileManager& store = *ProfileManager;
    // A null class makes a folder and a null parent means the top level. The order of these calls
    // doesn't set the order in the store: folders come before profiles and each group stands by
    // name.
    store.AddChild(nullptr, nullptr, "Work");
    // The folder is looked up by its path after it was added, and the element found serves as the
    // parent for the two profiles below.
    TVtXMLElement* work = store.NodeOf(ProfileFolderClassName, "Work", false);
    store.AddChild(work, Server, "Build");
    store.AddChild(work, Server, "Deploy");
    store.AddChild(nullptr, Server, "Alpha");
    store.AddChild(nullptr, Token, "Tok");
    AbandonCreation = false;
    Window = DvTestWindow();
  }
  ~DlgProfileManagerTest() override
  {
    // The dialog goes before the store it shows. Left to the members' own destruction it would
    // outlive ProfileManager, since members are destroyed after this body has run.
    Dialog.reset();
    Window.reset();
    ProfileManager.reset();
    StateManager.reset();
    // The global pointer is put back while Images still exists. The member is destroyed after this
    // body, and until the pointer is restored the global refers to it.
    ImageManager = OldImages;
    FTPDefaultProfileClass = nullptr;
    // The kinds are removed after the store is gone, and the next fixture adds them again, so that
    // the class list doesn't grow from test to test.
    GetProfileClasses().Remove(&TPmServerProfile::ClassRec);
    GetProfileClasses().Remove(&TPmTokenProfile::ClassRec);
  }

  // The dialog is shown without a modal loop, so the test keeps control and calls its handlers
  // directly. The pending show events are processed before it is returned.
  TProfileManagerDialog& Open()
  {
    Dialog = std::make_unique<TProfileManagerDialog>(nullptr);
    Dialog->Show();
    QApplication::processEvents();
    return *Dialog;
  }

  // The store's file read back from disk: "F:" folders, "P:" profiles with
  // their kind, two spaces a level.
  static void Lines(TProfileManager& Store, const TVtXMLElement* Folder, const std::string& Indent,
                    std::vector<std::string>& Out)
  {
    // The walk is depth first, so a folder's line is followed at once by its contents. With Indent
    // empty, Work gives "F:Work" and its child Build gives "  P:Build TPmServerProfile".
    for (int i = 0; i < Store.GetChildCount(Folder); ++i) {
      const TVtXMLElement* child = Store.GetChild(Folder, i);
      if (Store.GetIsFolder(child)) {
        Out.push_back(Indent + "F:" + Store.GetShortNames(child));
        Lines(Store, child, Indent + "  ", Out);
      } else {
        // The kind's name is asked of the store's element and no profile object is made, so an
        // unregistered kind is listed as well, as "  P:Odd TPmFtpProfile" in the unsupported
        // profile test.
        Out.push_back(Indent + "P:" + Store.GetShortNames(child) + " " + Store.GetProfileClassNames(child));
      }
    }
  }
  std::vector<std::string> OnDisk() const
  {
    // A second manager is loaded for the check. Listing the global ProfileManager instead would
    // also show changes that were made in memory and not written.
    TProfileManager store;
    store.LoadGlobal();
    std::vector<std::string> lines;
    Lines(store, &store.GetRoot(), "", lines);
    return lines;
  }
  // The window's tree, two spaces a level.
  std::vector<std::string> Shown() const
  {
    std::vector<std::string> lines;
    for (TUiTreeNode* node = Dialog->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      lines.push_back(std::string(2 * static_cast<std::size_t>(node->Level()), ' ') + node->Text());
    return lines;
  }
  // Nodes are found by their full path because a caption can occur twice: the dragging test has
  // both "Alpha" and "Work/Sub/Alpha". For Build the path starts as "Build" and its parent is put
  // in front, giving "Work/Build".
  TUiTreeNode* Node(const std::string& Path) const
  {
    for (TUiTreeNode* node = Dialog->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext()) {
      std::string path = node->Text();
      for (TUiTreeNode* p = node->GetParent(); p; p = p->GetParent()) path = p->Text() + "/" + path;
      if (path == Path) return node;
    }
    // The failure is recorded without ending the test, as fatal assertions can't be used in a
    // function that returns a value. Null is returned; Select skips it, while most other callers
    // use the node directly and so need a path that exists.
    ADD_FAILURE() << "no node " << Path;
    return nullptr;
  }
  void Select(const std::vector<std::string>& Paths) const
  {
    // The old selection is dropped first, so Paths is the whole new selection and not an addition
    // to it.
    Dialog->TreeView->ClearSelection();
    for (const std::string& path : Paths)
      if (TUiTreeNode* node = Node(path)) node->SetSelected(true);
    // The change handler is called directly after the last node is selected. Buttons and pages
    // then match the complete selection when Select returns.
    Dialog->TreeViewChange(nullptr);
  }
  // The next question is answered with Answer; its text lands in Text.
  void Answer(TModalResult Result, std::string& Text)
  {
    // This only queues the answer, so it has to be called before the action that asks. Text is
    // captured by reference and filled when the box appears, often after Answer has returned, so
    // the caller's string must live until then.
    Answers.AddDialog("", [&Text, Result](QDialog& Box) {
      auto& box = static_cast<QMessageBox&>(Box);
      // The text is read before the click, because the click ends the box. A test can then wait
      // for the string to become non-empty.
      Text = box.text().toStdString();
      DvAlertButtonOf(box, Result)->click();
    });
  }
  TUiMenuItem* NewItem(const std::string& Caption) const
  {
    // The popup's own handler runs first, so the menu is looked up as it stands for the current
    // selection. Tests therefore select before they call this, and use the returned item before
    // asking for another.
    Dialog->NewListClick(Dialog->NewPopup);
    TMenuItem* items = Dialog->NewPopup->Items();
    for (int i = 0; i < items->Count(); ++i)
      if (items->Items(i)->Caption() == Caption) return static_cast<TUiMenuItem*>(items->Items(i));
    return nullptr;
  }
  // Returns null when no page is shown or the pages are of another kind, such as the token page.
  // Page numbers are used as positions in the frame list. Tests call this again after a new
  // selection and don't keep the old pointer.
  TPmHostPage* HostPage() const
  {
    for (int i = 0; i < Dialog->EditPageControl->PageCount(); ++i)
      if (auto* page = dynamic_cast<TPmHostPage*>(Dialog->FrameList().Items(i))) return page;
    return nullptr;
  }

  // Light and dark, each with the program's images of that appearance.
  void Shot(TCustomForm& Form, const std::string& Name)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    // mkpath also succeeds when the folder already exists. A failed assertion here leaves only
    // Shot, and the calling test goes on.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      // The alias gets another target and keeps its own address, so the global ImageManager and
      // whatever holds it needn't be changed.
      Images->SetAliasTarget(DvGetImageManager(dark));
      // update() only schedules a repaint, so the events are processed before the picture is
      // taken.
      Form.Widget()->update();
      QApplication::processEvents();
      const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(Form.Widget()->grab().save(path));
    }
    // The appearance is set back to light, since it lies outside the fixture and would otherwise
    // carry over to the tests that follow.
    LclTestSetDark(false);
    Images->SetAliasTarget(DvGetImageManager(false));
  }

  const TVtPersistentClass Server = &TPmServerProfile::ClassRec;
  const TVtPersistentClass Token = &TPmTokenProfile::ClassRec;
  // The program's images, following the appearance (before any window is made).
  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  // Members are initialized in the order of declaration, so Images must stand above this line. The
  // exchange puts the alias in place and keeps the former pointer for the destructor, all before
  // the constructor's body opens any window.
  TDvImages* OldImages = std::exchange(ImageManager, Images.get());
  TDvSessionAnswers Answers;
  std::unique_ptr<TDvForm> Window;
  std::unique_ptr<TProfileManagerDialog> Dialog;
};

// The same store and registrations with no default kind, so the tree begins with the store's first
// entry.
class DlgProfileManagerNoDefaultTest : public DlgProfileManagerTest {
protected:
  DlgProfileManagerNoDefaultTest() : DlgProfileManagerTest(false) {}
};

// This is the store as the fixture leaves it, in the form of OnDisk: the folder first although
// Alpha sorts before Work, then the profiles by name. Tests also use positions in it, so a new
// entry in the fixture moves those.
const std::vector<std::string> StoredTree{"F:Work", "  P:Build TPmServerProfile", "  P:Deploy TPmServerProfile",
                                          "P:Alpha TPmServerProfile", "P:Tok TPmTokenProfile"};

// The default entry stands first and shifts the store's top-level positions
// by one; a new folder takes the store's place with its caption editor open,
// a second one the store's unique variant of the name.
TEST_F(DlgProfileManagerTest, TheTreeFollowsTheStoreWithTheDefaultEntryFirst)
{
  Open();
  // The default entry is a row of the window alone. It doesn't appear in OnDisk, so the two lists
  // differ by that line.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "Work", "  Build", "  Deploy", "Alpha", "Tok"}));
  EXPECT_EQ(Dialog->NodeKindOf(Node("FTP")), pnkDefault);
  Select({"Alpha"});
  Dialog->NewFolderClick(nullptr);
  EXPECT_TRUE(Dialog->TreeView->IsEditing());
  // The editor is closed without typing, so the folder keeps the name the store gave it.
  Dialog->TreeView->ForceEndEdit();
  Select({"Tok"});
  Dialog->NewFolderClick(nullptr);
  Dialog->TreeView->ForceEndEdit();
  // Position 1 is counted in the store, behind "New Folder" at 0. In the tree the same folder is
  // the third row because the default entry comes first. The exact variant of the name is left to
  // the store, and only that it differs is checked.
  const std::string second = ProfileManager->GetShortNames(ProfileManager->GetChild(nullptr, 1));
  EXPECT_NE(second, "New Folder");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "New Folder", second, "Work", "  Build", "  Deploy", "Alpha",
                                               "Tok"}));
  std::vector<std::string> expected{"F:New Folder", "F:" + second};
  expected.insert(expected.end(), StoredTree.begin(), StoredTree.end());
  EXPECT_EQ(OnDisk(), expected);
}

TEST_F(DlgProfileManagerNoDefaultTest, WithoutTheDefaultClassPositionsAreTakenAsAnswered)
{
  Open();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Work", "  Build", "  Deploy", "Alpha", "Tok"}));
  Select({"Work/Build"});
  Dialog->NewFolderClick(nullptr);
  Dialog->TreeView->ForceEndEdit();
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Work", "  New Folder", "  Build", "  Deploy", "Alpha", "Tok"}));
  EXPECT_EQ(OnDisk()[1], "  F:New Folder");
}

// A profile of a kind not registered is listed as unsupported: no pages and
// no Rename, but it can be moved and deleted.
TEST_F(DlgProfileManagerNoDefaultTest, AnUnsupportedProfileIsListedMovableAndDeletable)
{
  // The FTP kind is in no list here: the fixture registers two other kinds and this variant sets
  // no default kind. With the usual fixture the same profile would be of the default kind.
  ProfileManager->AddChild(nullptr, &TPmFtpProfile::ClassRec, "Odd");
  Open();
  // The row stands where its stored name puts it: Odd lies between Alpha and Tok, while the
  // caption beginning with "Unsupported" would come after Tok.
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Work", "  Build", "  Deploy", "Alpha", "Unsupported profile (Odd)",
                                               "Tok"}));
  Select({"Unsupported profile (Odd)"});
  EXPECT_EQ(Dialog->NodeKindOf(Node("Unsupported profile (Odd)")), pnkOther);
  EXPECT_EQ(Dialog->EditPageControl->PageCount(), 0);
  EXPECT_FALSE(Dialog->EditPageControl->Visible());
  EXPECT_FALSE(Dialog->RenameItem->Enabled());
  EXPECT_TRUE(Dialog->DeleteBtn->Enabled());
  // DropOn is given just the target. What moves is the current selection, which Select set above.
  Dialog->DropOn(Node("Work"));
  EXPECT_EQ(OnDisk(), (std::vector<std::string>{"F:Work", "  P:Build TPmServerProfile", "  P:Deploy TPmServerProfile",
                                                "  P:Odd TPmFtpProfile", "P:Alpha TPmServerProfile",
                                                "P:Tok TPmTokenProfile"}));
}

// Renaming: "?" and "/" are dropped, the node moves to the store's place; a
// taken name is refused with the kind's message and the caption kept.
TEST_F(DlgProfileManagerTest, RenamingFollowsTheStoreAndRefusesTakenNames)
{
  Open();
  struct TCase {
    std::string Path, Typed, Caption, Error;
  };
  // The cases run one after another on the same store, so each starts from the names the former
  // left. "Z?e/ta" loses two characters and becomes "Zeta". "work?" becomes "work", which differs
  // from the folder's own name only in case and isn't taken as a clash with itself.
  const TCase cases[] = {
      {"Alpha", "Z?e/ta", "Zeta", ""},
      {"Work/Deploy", "Build", "Deploy", "A profile with that name already exists."},
      {"Work", "work?", "work", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    Select({c.Path});
    std::string error;
    if (!c.Error.empty()) Answer(mrOK, error);
    std::string text = c.Typed;
    // The handler is called as the tree would call it after an edit. The text goes in as typed and
    // comes out as the caption to show: the cleaned name, or the old one after a refusal.
    Dialog->TreeViewEdited(nullptr, Node(c.Path), text);
    EXPECT_EQ(text, c.Caption);
    if (!c.Error.empty()) {
      EXPECT_TRUE(DvTestRunUntil([&] { return !error.empty(); }));
    }
    EXPECT_EQ(error, c.Error);
  }
  // A folder clash.
  ProfileManager->AddChild(nullptr, nullptr, "Other");
  std::string error;
  Answer(mrOK, error);
  // The folder is called "work" by now, so the refusal of "Work" also shows that names are
  // compared without regard to case.
  std::string text = "Work";
  Dialog->TreeViewEdited(nullptr, Node("Other"), text);
  EXPECT_TRUE(DvTestRunUntil([&] { return !error.empty(); }));
  EXPECT_EQ(error, "A folder with that name already exists.");
  EXPECT_EQ(text, "Other");
  Dialog->TreeView->SetIgnoreChanges(false);
  // The order confirms the moves: Zeta, formerly Alpha, now stands behind Tok, and Other comes
  // before work.
  EXPECT_EQ(OnDisk(), (std::vector<std::string>{"F:Other", "F:work", "  P:Build TPmServerProfile",
                                                "  P:Deploy TPmServerProfile", "P:Tok TPmTokenProfile",
                                                "P:Zeta TPmServerProfile"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "Other", "work", "  Build", "  Deploy", "Tok", "Zeta"}));
}

// What the selection allows: New of the popup only within one folder,
// Delete never over the default entry or one lineage, Rename for one folder
// or profile.
TEST_F(DlgProfileManagerTest, TheSelectionDecidesNewDeleteAndRename)
{
  Open();
  struct TCase {
    std::vector<std::string> Selected;
    bool New, Delete, Rename;
  };
  // FTP and Alpha together both stand at the top level, so New stays enabled, but the default
  // entry rules out Delete. Build and Alpha lie in different folders, so New is off while both can
  // be deleted.
  const TCase cases[] = {
      {{"Alpha"}, true, true, true},
      {{"Work/Build", "Alpha"}, false, true, false},
      {{"Work", "Work/Build"}, false, false, false},
      {{"Work/Build", "Work/Deploy"}, true, true, false},
      {{"FTP"}, true, false, false},
      {{"FTP", "Alpha"}, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected.front() + " +" + std::to_string(c.Selected.size() - 1));
    Select(c.Selected);
    EXPECT_EQ(Dialog->NewListItem->Enabled(), c.New);
    // The button stays enabled in each case, even where the popup's entry for the same selection
    // is off.
    EXPECT_TRUE(Dialog->NewBtn->Enabled());
    EXPECT_EQ(Dialog->DeleteBtn->Enabled(), c.Delete);
    EXPECT_EQ(Dialog->RenameItem->Enabled(), c.Rename);
  }
  // Collapse All leaves the top-level ancestor of a hidden selection selected.
  Dialog->ExpandAllClick(nullptr);
  // The tree was expanded just before, so it is the collapse that hides Build and makes the
  // selection move up to Work. Build's page goes with it, as a folder has none.
  Select({"Work/Build"});
  Dialog->CollapseAllClick(nullptr);
  ASSERT_EQ(Dialog->TreeView->GetSelNodes().size(), 1u);
  EXPECT_EQ(Dialog->TreeView->GetSelNodes()[0]->Text(), "Work");
  EXPECT_FALSE(Node("Work")->Expanded());
  EXPECT_EQ(Dialog->EditPageControl->PageCount(), 0);
  // Enter on the selected folder toggles it.
  Dialog->SetActiveControl(Dialog->TreeView);
  QApplication::processEvents();
  // Enter acts on the tree's selected folder, so the checks below mean something only while the
  // tree has the focus. This is asserted, since the rest would fail for a misleading reason.
  ASSERT_TRUE(Dialog->TreeView->Focused());
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_RETURN, {}));
  EXPECT_TRUE(Node("Work")->Expanded());
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_RETURN, {}));
  EXPECT_FALSE(Node("Work")->Expanded());
}

// Deleting empty folders asks nothing, one profile "Delete profile?", a
// folder with two "Delete profiles?"; No keeps everything.
TEST_F(DlgProfileManagerTest, DeletingAsksByTheNumberOfProfiles)
{
  ProfileManager->AddChild(nullptr, nullptr, "Empty");
  Open();
  struct TCase {
    std::vector<std::string> Selected;
    std::string Question;
    TModalResult Result;
    std::vector<std::string> After;
  };
  // The cases build on each other. Deleting Empty leaves exactly StoredTree, No leaves it again,
  // Yes removes Alpha, and Work then takes Build and Deploy along, so that Tok remains. The first
  // case queues no answer, and its mrNone isn't used.
  const TCase cases[] = {
      {{"Empty"}, "", mrNone, StoredTree},
      {{"Alpha"}, "Delete profile?", mrNo, StoredTree},
      {{"Alpha"}, "Delete profile?", mrYes, {"F:Work", "  P:Build TPmServerProfile", "  P:Deploy TPmServerProfile",
                                             "P:Tok TPmTokenProfile"}},
      {{"Work"}, "Delete profiles?", mrYes, {"P:Tok TPmTokenProfile"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Selected.front() + " " + c.Question);
    Select(c.Selected);
    std::string question;
    if (!c.Question.empty()) Answer(c.Result, question);
    Dialog->DeleteClick(nullptr);
    // The queue becomes empty once the expected question has been shown. For the case without a
    // question it is empty from the start and the wait ends at once.
    EXPECT_TRUE(DvTestRunUntil([&] { return Answers.Answers.empty(); }));
    // The condition can't come true, so the event loop runs for the whole waiting time. What the
    // answer sets off gets done before the file is read.
    DvTestRunUntil([] { return false; });
    EXPECT_EQ(question, c.Question);
    EXPECT_EQ(OnDisk(), c.After);
  }
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "Tok"}));
}

// Drops onto an own descendant or the default entry are refused, onto a
// profile go into its folder; a clash keeps that item and says so.
TEST_F(DlgProfileManagerTest, DraggingMovesIntoTheTargetFolderUnlessTheNameExists)
{
  // The extra folder and its Alpha give two things the cases need: a descendant of Work to drop
  // onto, and a name that clashes with the top-level Alpha.
  ProfileManager->AddChild(ProfileManager->NodeOf(ProfileFolderClassName, "Work", false), nullptr, "Sub");
  ProfileManager->AddChild(ProfileManager->NodeOf(ProfileFolderClassName, "Work/Sub", false), Server, "Alpha");
  Open();
  struct TCase {
    std::vector<std::string> Dragged;
    std::string Target;  // empty: the root
    bool Accepted;
  };
  // Only the question is asked here and nothing moves, so the cases don't affect each other. Alpha
  // is refused at the root because it is there already, whereas Build dropped onto Alpha is
  // accepted and means the root. Work onto Work/Sub/Alpha means Work/Sub, which lies inside Work.
  const TCase cases[] = {
      {{"Work"}, "Work/Sub", false},       {{"Work"}, "Work/Sub/Alpha", false}, {{"Alpha"}, "FTP", false},
      {{"FTP"}, "Work", false},            {{"Alpha"}, "", false},              {{"Alpha"}, "Work/Build", true},
      {{"Work/Build"}, "Alpha", true},     {{"Tok"}, "Work/Sub", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dragged.front() + " onto " + c.Target);
    Select(c.Dragged);
    EXPECT_EQ(Dialog->CanDropOn(c.Target.empty() ? nullptr : Node(c.Target)), c.Accepted);
  }
  // Alpha clashes in Work/Sub, Tok moves; the drop goes through the tree's
  // drop handler at the target's place.
  Dialog->ExpandAllClick(nullptr);
  // Work/Sub must have a visible row before its rectangle can be asked for, hence the expansion
  // and the processing of pending events.
  QApplication::processEvents();
  Select({"Alpha", "Tok"});
  std::string error;
  Answer(mrOK, error);
  const TRect rect = Node("Work/Sub")->DisplayRect(true);
  // It starts as false, so the check below proves that the handler itself accepted the drag.
  bool accept = false;
  Dialog->TreeViewDragOver(nullptr, Dialog->TreeView, rect.Left + 2, rect.Top + 2, dsDragMove, accept);
  EXPECT_TRUE(accept);
  Dialog->TreeViewDragDrop(nullptr, Dialog->TreeView, rect.Left + 2, rect.Top + 2);
  EXPECT_TRUE(DvTestRunUntil([&] { return !error.empty(); }));
  EXPECT_EQ(error, "Unable to move items with names that already exist.");
  // Tok has moved although Alpha, dragged with it, couldn't: a clash holds back that one item and
  // not the whole drop. Alpha is therefore listed twice, once in each folder.
  EXPECT_EQ(OnDisk(), (std::vector<std::string>{"F:Work", "  F:Sub", "    P:Alpha TPmServerProfile",
                                                "    P:Tok TPmTokenProfile", "  P:Build TPmServerProfile",
                                                "  P:Deploy TPmServerProfile", "P:Alpha TPmServerProfile"}));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "Work", "  Sub", "    Alpha", "    Tok", "  Build", "  Deploy",
                                               "Alpha"}));
}

// A profile's pages: a change enables Save and Cancel and locks the tree;
// Save writes the store's file (the password never in clear, the file
// private); the default entry's Factory Defaults is enabled only while the
// pages differ from the built-in values, and closing after it asks.
TEST_F(DlgProfileManagerTest, EditingSavesThroughTheStoreAndFactoryDefaultsAsks)
{
  Open();
  Select({"Work/Build"});
  TPmHostPage* page = HostPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->PasswordEdit->EchoMode(), emPassword);
  EXPECT_FALSE(Dialog->EditSaveBtn->Enabled());
  EXPECT_TRUE(Dialog->EditSaveAsBtn->Visible());
  // ChangeText plays the part of the user typing, and the change travels through the page's
  // OnChange to the dialog. Save, Cancel and the locked tree checked below follow from it.
  page->HostEdit->ChangeText("build.example.org");
  page->PasswordEdit->ChangeText("s3cret-word");
  EXPECT_TRUE(Dialog->Modified());
  EXPECT_TRUE(Dialog->EditSaveBtn->Enabled());
  EXPECT_TRUE(Dialog->EditCancelBtn->Enabled());
  EXPECT_FALSE(Dialog->TreeView->Enabled());
  EXPECT_FALSE(Dialog->NewBtn->Enabled());
  Dialog->EditSaveClick(nullptr);
  EXPECT_FALSE(Dialog->Modified());
  const std::string file = ReadTestFile(File("DVProfiles.xml"));
  EXPECT_NE(file.find("build.example.org"), std::string::npos);
  EXPECT_EQ(file.find("s3cret-word"), std::string::npos);
  // The keyword struct is needed here because a function of the same name hides the type. The mask
  // 077 keeps the permission bits of group and others: mode 0600 gives 0, while 0644 would give
  // 044 and fail.
  struct stat info {};
  ASSERT_EQ(stat(File("DVProfiles.xml").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
  EXPECT_EQ(OnDisk(), StoredTree);

  Select({"FTP"});
  // The page is fetched again because the new selection has brought other pages, and the earlier
  // pointer belonged to those of Build.
  page = HostPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Dialog->EditDefaultBtn->Visible());
  EXPECT_FALSE(Dialog->EditDefaultBtn->Enabled());
  EXPECT_FALSE(Dialog->EditSaveAsBtn->Visible());
  page->HostEdit->ChangeText("default.example.org");
  Dialog->EditSaveClick(nullptr);
  EXPECT_TRUE(Dialog->EditDefaultBtn->Enabled());
  Dialog->EditDefaultClick(nullptr);
  // Factory Defaults changes the page and not the store. The emptied host still has to be saved,
  // which is why Save and Cancel are enabled.
  EXPECT_EQ(page->HostEdit->Text(), "");
  EXPECT_TRUE(Dialog->EditSaveBtn->Enabled());
  EXPECT_TRUE(Dialog->EditCancelBtn->Enabled());
  std::string question;
  Answer(mrNo, question);
  // The question is answered later through the event loop, so CloseQuery refuses at first. After
  // No the dialog is no longer modified, and the reset host is dropped.
  EXPECT_FALSE(Dialog->CloseQuery());
  EXPECT_TRUE(DvTestRunUntil([&] { return !question.empty(); }));
  EXPECT_EQ(question, "Save changes to profile?");
  EXPECT_FALSE(Dialog->Modified());
  TPmFtpProfile stored;
  // Null opens the default entry's own stored values, not those of a profile in the tree. They
  // still hold the host saved before Factory Defaults.
  stored.Open(nullptr);
  EXPECT_EQ(stored.Host, "default.example.org");
}

// A store change from elsewhere: while viewing, the pages show the new
// values on the next activation; while editing, one warning and the typed
// values stay.
TEST_F(DlgProfileManagerTest, ChangesFromElsewhereRebindOrWarnOnce)
{
  Open();
  Select({"Alpha"});
  // A separate profile object is opened on the same stored entry and saved, so the dialog has no
  // part in the change and learns of it from the store.
  const auto saveElsewhere = [](const std::string& Host) {
    TPmServerProfile other;
    other.Open(ProfileManager->NodeOf("TPmServerProfile", "Alpha", false));
    other.Host = Host;
    other.Save();
  };
  saveElsewhere("first.example.org");
  // Activate is called directly in place of a real window switch. The page is asked for again
  // afterwards, as it may have been replaced.
  Dialog->Activate();
  ASSERT_NE(HostPage(), nullptr);
  EXPECT_EQ(HostPage()->HostEdit->Text(), "first.example.org");

  // The order matters: the typed value makes the dialog modified before the other change is saved,
  // which leads to the warning and not to showing the new values.
  HostPage()->HostEdit->ChangeText("typed.example.org");
  saveElsewhere("second.example.org");
  std::string warning;
  Answer(mrOK, warning);
  Dialog->Activate();
  EXPECT_TRUE(DvTestRunUntil([&] { return !warning.empty(); }));
  EXPECT_EQ(warning, "Profile changed on disk.  Saving will lose those changes.");
  Dialog->Activate();  // no second warning
  DvTestRunUntil([] { return false; });
  EXPECT_TRUE(Answers.Answers.empty());
  EXPECT_EQ(HostPage()->HostEdit->Text(), "typed.example.org");
  EXPECT_TRUE(Dialog->Modified());
}

// New profiles: an abandoned creation step changes nothing; a created one is
// edited unsaved and stored under its automatic name by Save.
TEST_F(DlgProfileManagerTest, NewProfilesAreStoredOnlyBySave)
{
  Open();
  Select({"Work"});
  // The popup offers Folder beside the registered kinds. The item found isn't clicked here.
  ASSERT_NE(NewItem("Folder"), nullptr);
  TUiMenuItem* token = NewItem("Token");
  ASSERT_NE(token, nullptr);
  AbandonCreation = true;
  // The creation step returns null, so there is no profile to edit. The dialog must then be just
  // as it was, with the file and the tree unchanged.
  token->Click();
  EXPECT_FALSE(Dialog->Modified());
  EXPECT_EQ(OnDisk(), StoredTree);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "Work", "  Build", "  Deploy", "Alpha", "Tok"}));

  AbandonCreation = false;
  EXPECT_FALSE(Dialog->TreeView->HideSelection());
  NewItem("Token")->Click();
  EXPECT_TRUE(Dialog->Modified());
  EXPECT_EQ(OnDisk(), StoredTree);
  // The new profile is no row yet: the tree paints its selection as any row.
  EXPECT_TRUE(Dialog->TreeView->HideSelection());
  // The selection is hidden by painting it in the tree's background colour, so the highlight and
  // base colours are equal until Save gives the profile a row.
  const QPalette shown = Dialog->TreeView->Handle()->palette();
  EXPECT_EQ(shown.color(QPalette::Highlight), shown.color(QPalette::Base));
  Dialog->EditSaveClick(nullptr);
  EXPECT_FALSE(Dialog->TreeView->HideSelection());
  EXPECT_NE(Dialog->TreeView->Handle()->palette().color(QPalette::Highlight),
            Dialog->TreeView->Handle()->palette().color(QPalette::Base));
  const std::vector<std::string> disk = OnDisk();
  ASSERT_EQ(disk.size(), StoredTree.size() + 1);
  EXPECT_EQ(disk[3], "  P:New Token TPmTokenProfile");
  ASSERT_NE(Dialog->TreeView->GetSelected(), nullptr);
  EXPECT_EQ(Dialog->TreeView->GetSelected()->Text(), "New Token");

  // A server profile made without a creation step.
  Select({"Alpha"});
  NewItem("Server")->Click();
  ASSERT_NE(HostPage(), nullptr);
  HostPage()->HostEdit->ChangeText("new.example.org");
  Dialog->EditSaveClick(nullptr);
  // Alpha was selected, so this profile goes to the top level. "New Server" sorts before Tok,
  // which therefore stays last.
  EXPECT_EQ(OnDisk().back(), "P:Tok TPmTokenProfile");
  EXPECT_NE(ProfileManager->NodeOf("TPmServerProfile", "New Server", false), nullptr);
}

// A store operation that raises leaves the tree showing what the store
// holds, and later notices from elsewhere rebuild it again.
TEST_F(DlgProfileManagerTest, AStoreOperationThatRaisesRebuildsTheTreeFromTheStore)
{
  // The listener throws on the first notice only: the exchange disarms it before the throw. Later
  // notices pass, so the second half of the test can check that the window follows the store
  // again.
  struct TRaisingListener {
    bool Armed = true;
    void Changed(void*)
    {
      if (std::exchange(Armed, false)) throw std::runtime_error("listener failed");
    }
  } listener;
  Open();
  ProfileManager->ChangeListeners.Add(VtMethod<&TRaisingListener::Changed>(&listener));
  // The listener is a local object, so it must leave the store's list before it is destroyed. The
  // guard does this also when a fatal assertion returns from the test early.
  const auto remove = VtOnScopeExit([&] {
    ProfileManager->ChangeListeners.Remove(VtMethod<&TRaisingListener::Changed>(&listener));
  });
  Select({"Work/Build"});
  // The exception comes out through the dialog's handler, but the store has already taken the
  // folder in, as the listing below shows. The tree has to show it too.
  EXPECT_THROW(Dialog->NewFolderClick(nullptr), std::runtime_error);
  std::vector<std::string> inStore;
  // Here the live store is listed and not the file, because the store in memory is what the tree
  // has to agree with.
  Lines(*ProfileManager, &ProfileManager->GetRoot(), "", inStore);
  ASSERT_EQ(inStore[1], "  F:New Folder");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"FTP", "Work", "  New Folder", "  Build", "  Deploy", "Alpha", "Tok"}));
  // This change is made past the dialog, so the new row can come only from the store's notice.
  // Folders come first and "Later" sorts before New Folder and Work, so it stands right behind the
  // default entry.
  ProfileManager->AddChild(nullptr, nullptr, "Later");
  EXPECT_EQ(Shown().at(1), "Later");
}

// The edits are saved before the pictures are taken, because an unsaved change would show the tree
// disabled. The test checks that the pictures can be written, not what they look like.
TEST_F(DlgProfileManagerTest, Screenshots)
{
  Open();
  Dialog->SetBounds(80, 80, 640, 420);
  Dialog->ExpandAllClick(nullptr);
  Select({"Work/Build"});
  HostPage()->HostEdit->ChangeText("build.example.org");
  HostPage()->PasswordEdit->ChangeText("hidden");
  Dialog->EditSaveClick(nullptr);
  QApplication::processEvents();
  Shot(*Dialog, "ProfileManager");
}

// ---------------------------------------------------------------------------
// Save Profile As

struct TProfileSaveAsResult {
  // The defaults, false with an empty name, are also what Run returns when the dialog gives no
  // answer.
  bool Ok = false;
  std::string Name;
};

// The tests get the same store and window, and Run to drive the Save Profile As dialog from
// opening to answer.
class DlgProfileSaveAsTest : public DlgProfileManagerTest {
protected:
  TProfileSaveAsResult Run(const TProfile& Profile, std::function<void(TProfileSaveAsDialog&)> Steps)
  {
    // The optional tells an answer of false, a cancelled dialog, from no answer at all, which the
    // wait below reports.
    std::optional<TProfileSaveAsResult> result;
    // The entry goes to the front because a test may have queued the answer to a message box
    // already, and this dialog appears before any box it raises. Steps is copied into the entry.
    // The cast to a reference throws if a different form turns up.
    Answers.Answers.push_front({"TProfileSaveAsDialog", mrNone, [Steps](TCustomForm& Form) {
                                  Steps(dynamic_cast<TProfileSaveAsDialog&>(Form));
                                }, {}});
    TProfileSaveAsDialog::ShowModalAsyncEx(Window.get(), Profile, [&](bool Ok, const std::string& Name) {
      result = TProfileSaveAsResult{Ok, Name};
    });
    EXPECT_TRUE(DvTestRunUntil([&] { return result.has_value(); }));
    // An entry left over would mean that an expected dialog or question was not shown.
    EXPECT_TRUE(Answers.Answers.empty());
    return result.value_or(TProfileSaveAsResult{});
  }
  // Nodes are compared by caption alone, at any depth, so the folder's name must be unique in the
  // tree. An unknown name leaves the selection as it was.
  static void SelectFolder(TProfileSaveAsDialog& Dialog, const std::string& Name)
  {
    for (TUiTreeNode* node = Dialog.TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Name) Dialog.TreeView->ChangeSelected(node);
  }
  static std::vector<std::string> Listed(TProfileSaveAsDialog& Dialog)
  {
    std::vector<std::string> names;
    for (int i = 0; i < Dialog.Edit->Items().Count(); ++i) names.push_back(Dialog.Edit->Items().Strings(i));
    return names;
  }
};

// Where it starts and what it lists: an unsaved profile as its automatic
// name in its folder, only same-kind profiles of the folder; "<Root>"
// offers neither Rename nor Delete.
TEST_F(DlgProfileSaveAsTest, StartsAtTheProfilesFolderListingItsKindOnly)
{
  // A token profile in the same folder is what the filter by kind must leave out: the list for
  // Work holds Build and Deploy and not Key. At the root, Tok is left out in the same way.
  ProfileManager->AddChild(ProfileManager->NodeOf(ProfileFolderClassName, "Work", false), Token, "Key");
  TPmServerProfile unsaved;
  unsaved.New(ProfileManager->NodeOf(ProfileFolderClassName, "Work", false));
  EXPECT_EQ(TProfileSaveAsDialog::StartingName(unsaved), "Work/" + unsaved.GetAutoShortName());
  Run(unsaved, [&](TProfileSaveAsDialog& Dialog) {
    EXPECT_EQ(Dialog.Edit->Text(), unsaved.GetAutoShortName());
    EXPECT_EQ(Dialog.TreeView->GetSelected()->Text(), "Work");
    EXPECT_EQ(Listed(Dialog), (std::vector<std::string>{"Build", "Deploy"}));
    EXPECT_TRUE(Dialog.RenameItem->Enabled());
    SelectFolder(Dialog, "<Root>");
    EXPECT_EQ(Listed(Dialog), (std::vector<std::string>{"Alpha"}));
    EXPECT_FALSE(Dialog.RenameItem->Enabled());
    EXPECT_FALSE(Dialog.DeleteItem->Enabled());
    Shot(Dialog, "ProfileSaveAs");
    // The dialog is ended by setting its result, which lets the wait in Run finish. The answer
    // itself isn't looked at here.
    Dialog.SetModalResult(mrCancel);
  });
}

// OK by what was typed or picked: which question comes and what is answered.
TEST_F(DlgProfileSaveAsTest, OkAsksOnlyBeforeReplacingAProfileOfItsKind)
{
  struct TCase {
    const char* Name;
    std::string Own;    // the profile's long name
    std::string Typed;  // empty: the first listed name picked
    std::string Message;
    TModalResult Answer;
    bool Ok;
    std::string Result;
  };
  // BUILD is the profile's own name apart from case, so nothing is asked and the typed case is
  // kept. Build is confirmed when typed but not when picked from the list, where the choice was
  // plain. Key belongs to another kind and can't be replaced at all. The slash is dropped from
  // "a/b", giving "Work/ab".
  const TCase cases[] = {
      {"own name, other case", "Work/Build", "BUILD", "", mrNone, true, "Work/BUILD"},
      {"picked", "", "", "", mrNone, true, "Work/Build"},
      {"typed existing, yes", "", "Build", "Replace existing profile?", mrYes, true, "Work/Build"},
      {"typed existing, no", "", "Build", "Replace existing profile?", mrNo, false, ""},
      {"other kind's name", "", "Key", "A profile with that name already exists.", mrOK, false, ""},
      {"pasted slash", "", "a/b", "", mrNone, true, "Work/ab"},
  };
  ProfileManager->AddChild(ProfileManager->NodeOf(ProfileFolderClassName, "Work", false), Token, "Key");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPmServerProfile profile;
    profile.SetLongName(c.Own);
    std::string message;
    // This is set once the dialog exists and read in the box's answer, which comes later because
    // OkClick raises the box.
    TProfileSaveAsDialog* shown = nullptr;
    if (!c.Message.empty()) {
      Answers.AddDialog("", [&](QDialog& Box) {
        auto& box = static_cast<QMessageBox&>(Box);
        message = box.text().toStdString();
        DvAlertButtonOf(box, c.Answer)->click();
        // After a refusal the dialog stays open for another name, so Run would go on waiting. It
        // is cancelled through the queue, once the click on the box has been dealt with.
        if (!c.Ok && shown) LclQueueCall(shown, [shown] { shown->SetModalResult(mrCancel); });
      });
    }
    const TProfileSaveAsResult result = Run(profile, [&](TProfileSaveAsDialog& Dialog) {
      shown = &Dialog;
      SelectFolder(Dialog, "Work");
      // With the folder Work selected the list is Build, Deploy, so position 0 picks Build.
      if (c.Typed.empty()) Dialog.PickName(0);
      else Dialog.Edit->SetText(c.Typed);
      Dialog.OkClick(nullptr);
    });
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(result.Ok, c.Ok);
    if (c.Ok) {
      EXPECT_EQ(result.Name, c.Result);
    }
  }
}

// Save As from the window stores the profile under the answered name; the
// original stays.
TEST_F(DlgProfileSaveAsTest, SaveAsFromTheWindowStoresUnderTheAnsweredName)
{
  Open();
  Select({"Work/Build"});
  // The answer is queued before Save As is clicked, and stands for a user who types "Copy" and
  // presses OK. The folder isn't chosen, so the copy goes to the one the dialog starts in, Work.
  Answers.Add("TProfileSaveAsDialog", mrNone, [](TCustomForm& Form) {
    auto& saveAs = dynamic_cast<TProfileSaveAsDialog&>(Form);
    saveAs.Edit->SetText("Copy");
    saveAs.OkClick(nullptr);
  });
  HostPage()->HostEdit->ChangeText("copy.example.org");
  Dialog->EditSaveAsClick(nullptr);
  // The name arrives later through the event loop. The dialog stops being modified when the
  // profile is stored under it, so this is the moment to read the file.
  EXPECT_TRUE(DvTestRunUntil([&] { return !Dialog->Modified(); }));
  EXPECT_EQ(OnDisk(), (std::vector<std::string>{"F:Work", "  P:Build TPmServerProfile", "  P:Copy TPmServerProfile",
                                                "  P:Deploy TPmServerProfile", "P:Alpha TPmServerProfile",
                                                "P:Tok TPmTokenProfile"}));
  // The copy is opened afresh from the store, so the host compared is the stored one and not the
  // text still in the edit.
  TPmServerProfile copy;
  copy.Open(ProfileManager->NodeOf("TPmServerProfile", "Work/Copy", false));
  EXPECT_EQ(copy.Host, "copy.example.org");
}

}  // namespace
