// Path-field browsing: which browser a Browse button opens, the browse kind
// remembered in the saved program state, the local dialogs' titles, and the
// titles and icons of profile specs and URLs. The profile browsers are hooks
// the test sets; the local dialogs are real and answered through the queue.
#include "DvSpecDlgs.h"

#include "DvFileSessionTestSupport.h"
#include "DvForms.h"
#include "DvGuiTestSupport.h"
#include "DvPrefs.h"
#include "DvProfilesTestSupport.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "DvVersion.h"
#include "TestFiles.h"
#include "VfsManagerImpl.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

namespace {

// An edit session of the test kind.
class TSpecTestEditSession : public TVtPersistentOf<TSpecTestEditSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TSpecTestEditSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
// The test kind's class with the edit verb (its record is constant-initialised).
const TSessionClassRec TSpecTestEditSession::ClassRec{VtClassRecInit<TSpecTestEditSession>("TSpecTestEditSession"),
                                                      TFileTestSession::ClassRec.Info.SetVerb(verbEdit)};

}  // namespace

// A settings folder with a loaded state store, the profile hooks recorded.
class DvSpecDlgsTest : public testing::Test {
protected:
  DvSpecDlgsTest()
  {
    DvSetSettingsDir(Settings.Path());
    StateManager = std::make_unique<TStateManager>();
    EXPECT_EQ(StateManager->LoadGlobal(), "");
    DvProfileBrowseDlgAsync = [this](TComponent*, const std::string& Spec, const std::string& Description,
                                     TVtBrowseModalDoneProc Done) {
      Hooked.push_back("folder " + Spec + " [" + Description + "]");
      if (Done) Done(true, "profile:Work?/");
    };
    DvProfileFileOpenDlgAsync = [this](TComponent*, const std::string& Spec, const std::string& Description,
                                       TVtBrowseModalDoneProc Done) {
      Hooked.push_back("file " + Spec + " [" + Description + "]");
      if (Done) Done(true, "profile:Work?/a.txt");
    };
  }
  ~DvSpecDlgsTest() override
  {
    DvProfileBrowseDlgAsync = {};
    DvProfileFileOpenDlgAsync = {};
    DvTestRunUntil([] { return DvApplication->AutoReleaseList().empty(); });
    StateManager.reset();
    DvSetSettingsDir("");
  }

  // Browses ASpec for a folder; the local dialog, when it opens, is
  // cancelled after its title was noted.
  std::vector<std::string> BrowseFolder(const std::string& ASpec, TUiSpecKind AKind, const TDirSide* ASide = nullptr)
  {
    Hooked.clear();
    TDvSessionAnswers answers;
    answers.AddDialog("TDvFolderBrowseDialog", [this](QDialog& Dialog) {
      Hooked.push_back("local " + Dialog.windowTitle().toStdString());
      Dialog.reject();
    });
    bool done = false;
    DvDirBrowse(nullptr, ASpec, AKind, [&](bool, const std::string&) { done = true; }, ASide);
    EXPECT_TRUE(DvTestRunUntil([&] { return done; }));
    answers.Answers.clear();
    return Hooked;
  }

  TTestFolder Settings;
  std::vector<std::string> Hooked;
};

TEST_F(DvSpecDlgsTest, ExplicitKindsChooseAndRememberTheBrowser)
{
  const TDirSide left = dsLeft;
  EXPECT_TRUE(GetDvState().BrowseUseProfile());
  EXPECT_EQ(BrowseFolder("/tmp/x", skLocal, &left), std::vector<std::string>{"local Browse File System - Left Side"});
  EXPECT_FALSE(GetDvState().BrowseUseProfile());
  // Saved at once.
  EXPECT_NE(ReadTestFile(Settings.File("DVState.xml")).find("BrowseUseProfile"), std::string::npos);
  EXPECT_EQ(BrowseFolder("/tmp/x", skDefault), std::vector<std::string>{"local Browse File System"});
  EXPECT_EQ(BrowseFolder("/tmp/x", skProfile), std::vector<std::string>{"folder /tmp/x []"});
  EXPECT_TRUE(GetDvState().BrowseUseProfile());
  EXPECT_EQ(BrowseFolder("/tmp/x", skDefault, &left), std::vector<std::string>{"folder /tmp/x [Left Side]"});
  EXPECT_EQ(BrowseFolder("/tmp/x", skReg), std::vector<std::string>{"local Browse File System"});
  EXPECT_FALSE(GetDvState().BrowseUseProfile());
}

TEST_F(DvSpecDlgsTest, UrlsOpenTheProfileBrowserWhateverWasRemembered)
{
  BrowseFolder("/tmp", skLocal);
  ASSERT_FALSE(GetDvState().BrowseUseProfile());
  EXPECT_EQ(BrowseFolder("ftp://example.org/pub", skDefault), std::vector<std::string>{"folder ftp://example.org/pub []"});
  // The clipboard's pseudo-spec is no place to browse remotely.
  EXPECT_EQ(BrowseFolder("clipboard://", skDefault), std::vector<std::string>{"local Browse File System"});
  // Without the profile dialogs the local dialog opens.
  DvProfileBrowseDlgAsync = {};
  EXPECT_EQ(BrowseFolder("ftp://example.org/pub", skProfile), std::vector<std::string>{"local Browse File System"});
}

TEST_F(DvSpecDlgsTest, FileOpenTitlesNameTheSideExceptForEditing)
{
  TFileTestFormatStore formats;
  TSpecTestEditSession edit;
  TFileTestSession compare;
  const TFileSide left = fsLeft;
  struct TCase {
    TFileSession* Session;
    std::string Spec;
    TUiSpecKind Kind;
    std::string Opened;
  };
  const TCase cases[] = {
      {&edit, "/tmp/a.txt", skDefault, "local Open File on File System"},
      {&compare, "/tmp/a.txt", skDefault, "local Open File on File System - Left Side"},
      {&compare, "ftp://example.org/a.txt", skDefault, "file ftp://example.org/a.txt [Left Side]"},
      {&compare, "/tmp/a.txt", skProfile, "file /tmp/a.txt [Left Side]"},
      {&compare, "clipboard://", skDefault, "local Open File on File System - Left Side"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Opened);
    Hooked.clear();
    TDvSessionAnswers answers;
    answers.AddDialog("TDvOpenDialog", [this](QDialog& Dialog) {
      Hooked.push_back("local " + Dialog.windowTitle().toStdString());
      Dialog.reject();
    });
    bool done = false;
    DvFileOpen(nullptr, c.Spec, c.Kind, *c.Session, [&](bool, const std::string&) { done = true; }, &left);
    ASSERT_TRUE(DvTestRunUntil([&] { return done; }));
    answers.Answers.clear();
    EXPECT_EQ(Hooked, std::vector<std::string>{c.Opened});
  }
  // The local dialog's remembered choice is untouched by file browsing.
  EXPECT_TRUE(GetDvState().BrowseUseProfile());
}

TEST_F(DvSpecDlgsTest, ProfileSpecsAndUrlsGetTitleAndIcon)
{
  TTestProfileKinds kinds;
  TProfileManager profiles;
  profiles.AddChild(nullptr, &TTestTokenProfile::ClassRec, "Work");
  VfsManager()->SetProfileManager(&profiles);
  static bool registered = false;
  if (!registered) {
    registered = true;
    VfsManager()->RegisterSpecToProfile(
        {"spectok"}, &TTestTokenProfile::ClassRec, [](const std::string&, TProfile*) { return false; },
        [](const std::string&) { return std::make_unique<TTestTokenProfile>(); });
  }
  struct TCase {
    std::string Spec;
    std::int32_t Image;
    std::string Title, NewSpec;
  };
  const TCase cases[] = {
      {"profile:Work?/docs", 2, "Work  ", "/docs"},
      // The profile was deleted: everything stays.
      {"profile:Gone?/docs", 7, "old", "profile:Gone?/docs"},
      {"spectok://host/a", 2, "old", "spectok://host/a"},
      {"unknown://host/a", 7, "old", "unknown://host/a"},
      {"/local/path", 7, "old", "/local/path"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    std::int32_t image = 7;
    std::string title = "old";
    std::string spec = c.Spec;
    DvSpecUpdateTitles(image, title, spec);
    EXPECT_EQ(image, c.Image);
    EXPECT_EQ(title, c.Title);
    EXPECT_EQ(spec, c.NewSpec);
  }
  VfsManager()->SetProfileManager(nullptr);
}
