// The Subversion, Amazon S3 and WebDAV profile pages and the Subversion and
// S3 login dialogs offscreen over a real profile store (secrets in a key
// file of the test): what the pages show of a profile and store back, the
// Quick Connect page's specs, credentials typed into URLs kept out of the
// stored URLs, the files and the logs, and the Quick Connect page browsing a
// repository that svnserve serves, its login asked through the installed
// dialog. Dialogs are answered through the modal-session queue.
#include "FrameVfsCloudProfile.h"
#include "FrameVfsSvnProfile.h"

#include "DlgProfileManager.h"
#include "DlgVfsPrompts.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvMessageDlg.h"
#include "DvProfileSecrets.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvProfiles.h"
#include "DvRuntimeVars.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "FrameProfileBrowseRemote.h"
#include "LclTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiTreeView.h"
#include "VtScopeGuard.h"
#include "VfsAmazonS3Profile.h"
#include "VfsAmazonS3ResourceImpl.h"
#include "VfsEntryImpl.h"
#include "VfsFtpTestSupport.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VfsRemotePrompts.h"
#include "VfsSSLCertValidator.h"
#include "VfsSvn.h"
#include "VfsWebDAV.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::AnyOf;
using testing::HasSubstr;
using testing::Not;

namespace {

void PagesWriteFile(const std::string& Name, const std::string& Text) { std::ofstream(Name, std::ios::binary) << Text; }

std::string PagesShell(const std::string& Command)
{
  std::string out;
  if (FILE* p = ::popen(Command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

std::string PagesQuoted(const std::string& S)
{
  std::string r = "'";
  for (char c : S) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return r + "'";
}

bool PagesHaveSvn() { return ::access("/usr/bin/svn", X_OK) == 0 && ::access("/usr/bin/svnserve", X_OK) == 0; }

class FrameVfsProfilePagesTest : public TDvSettingsFolderTest {
protected:
  FrameVfsProfilePagesTest()
  {
    EXPECT_TRUE(VfsRegisterSvn(*VfsManager(), NoPolicies));
    EXPECT_TRUE(VfsRegisterWebDAV(*VfsManager(), NoPolicies));
    EXPECT_TRUE(VfsRegisterAmazonS3(*VfsManager(), NoPolicies));
    VfsGuiRegisterSvnS3WebDAVProfilePages();
    FKept = std::move(ProfileManager);
    UseStore(nullptr);
    DvSetMessageDlgReceiver([this](TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t) {
      Messages.push_back(Text);
    });
    Window = DvTestWindow();
    Window->SetBounds(100, 120, 380, 420);
    Pages = new TUiPageControl(Window.get());
    Pages->SetParent(Window.get());
    Pages->SetBounds(0, 0, 380, 420);
    List = std::make_unique<TProfileFrameList>(Pages);
  }
  ~FrameVfsProfilePagesTest() override
  {
    if (QuickPage) CloseQuick();
    List.reset();
    Window.reset();
    VfsGuiSetAdminPolicies(nullptr);
    VfsGuiUninstallPrompts();
    DvSetMessageDlgReceiver({});
    VfsManager()->SetProfileManager(nullptr);
    ProfileManager = std::move(FKept);
  }

  // A profile store in the settings folder, its secrets in a key file of
  // the test, under Policies (none: the machine's rules).
  void UseStore(const TDvAdminPolicies* Policies)
  {
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetUseKeyring(false);
    store->SetKeyFileDir(Folder.File("keys"));
    if (Policies) store->SetPolicies(Policies);
    ProfileManager = std::make_unique<TProfileManager>();
    if (Policies) ProfileManager->SetPolicies(Policies);
    ProfileManager->SetSecretStore(std::move(store));
    EXPECT_EQ(ProfileManager->LoadGlobal(), "");
    VfsManager()->SetProfileManager(ProfileManager.get());
  }

  void Ban()
  {
    PagesWriteFile(File("policies"), "DisableSavedPasswords=yes\n");
    Policies = std::make_unique<TDvAdminPolicies>(File("policies"));
    VfsGuiSetAdminPolicies(Policies.get());
  }

  // The pages of AProfile's kind over it, loaded; the head page.
  template <class TPage>
  TPage& Edit(TProfile& AProfile)
  {
    List->Clear();
    List->Profile = &AProfile;
    List->ProfileChanged();
    List->Init();
    EXPECT_EQ(List->Count(), 1);
    QApplication::processEvents();
    return dynamic_cast<TPage&>(*List->Items(0));
  }

  // Every file of the settings folder, as one text.
  std::string StoredText() { return PagesShell("cat $(find " + PagesQuoted(Folder.Path()) + " -type f) 2>/dev/null"); }

  TVfsSVNProfileUnnamedFrame& OpenQuick()
  {
    QuickPage = new TVfsSVNProfileUnnamedFrame(Window.get());
    QuickPage->SetParent(Window.get());
    QuickPage->SetBounds(0, 0, 380, 420);
    QuickPage->OnSpecChanged = VtMethod<&FrameVfsProfilePagesTest::QuickSpecChanged>(this);
    QApplication::processEvents();
    return *QuickPage;
  }
  void CloseQuick()
  {
    FreeDone = false;
    QuickPage->FreeEx(VtMethod<&FrameVfsProfilePagesTest::QuickFreeDone>(this));
    EXPECT_TRUE(DvTestWaitUntil([&] { return FreeDone; }));
    delete QuickPage;
    QuickPage = nullptr;
  }

  void QuickSpecChanged(void* /*Sender*/) { ++SpecChanges; }
  void QuickFreeDone(void* /*Sender*/) { FreeDone = true; }

  bool FreeDone = false;
  TDvAdminPolicies NoPolicies{Folder.File("no-policies")};
  std::unique_ptr<TDvAdminPolicies> Policies;
  std::unique_ptr<TDvForm> Window;
  TUiPageControl* Pages = nullptr;
  std::unique_ptr<TProfileFrameList> List;
  TVfsSVNProfileUnnamedFrame* QuickPage = nullptr;
  int SpecChanges = 0;
  std::vector<std::string> Messages;
  TDvSessionAnswers Answers;

private:
  std::unique_ptr<TProfileManager> FKept;
};

// ---------------------------------------------------------------------------
// Subversion

TEST_F(FrameVfsProfilePagesTest, TheSvnLoginAsksWithAnEmptyPasswordAndSavesOnlyWithoutTheBan)
{
  struct TCase {
    const char* Name;
    bool Banned;
    bool Box;
    bool OK;
  };
  for (const TCase& c : {TCase{"offered, kept", false, true, true}, TCase{"offered, cancelled", false, true, false},
                         TCase{"banned", true, true, true}}) {
    SCOPED_TRACE(c.Name);
    if (c.Banned) Ban();
    std::optional<std::tuple<bool, std::string, std::string, bool>> answer;
    Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsSVNLoginDialog&>(Form);
      EXPECT_EQ(d.SpecPanel->Caption(), "svn://host/repo\\x0A<b>");
      EXPECT_EQ(d.UsernameEdit->Text(), "anna");
      EXPECT_EQ(d.PasswordEdit->Text(), "");
      EXPECT_EQ(d.PasswordEdit->EchoMode(), emPassword);
      EXPECT_EQ(d.SavePasswordEdit == nullptr, c.Banned);
      if (d.SavePasswordEdit) {
        EXPECT_TRUE(d.SavePasswordEdit->Checked());
      }
      d.PasswordEdit->SetText("typed-Pw");
      if (c.OK) LclTestShot(*Form.Widget(), c.Banned ? "svn-login-banned" : "svn-login");
      (c.OK ? static_cast<TButton*>(d.OkBtn) : static_cast<TButton*>(d.CancelBtn))->Click();
    });
    TVfsSVNLoginDialog::ShowModalAsyncEx(Window.get(), "svn://host/repo\n<b>", "anna", c.Box,
                                         [&](bool OK, const std::string& U, const std::string& P, bool S) {
                                           EXPECT_FALSE(answer.has_value()) << "called twice";
                                           answer.emplace(OK, U, P, S);
                                         });
    ASSERT_TRUE(DvTestRunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(std::get<0>(*answer), c.OK);
    EXPECT_EQ(std::get<1>(*answer), "anna");
    EXPECT_EQ(std::get<2>(*answer), "typed-Pw");
    EXPECT_EQ(std::get<3>(*answer), !c.Banned);
  }
}

TEST_F(FrameVfsProfilePagesTest, SvnPagesFillFromSpecsAndAnswerTheTypedLocation)
{
  // The General page: fields from the profile, no browse panel, a spec
  // from the fields.
  TSVNProfile profile;
  profile.New();
  profile.URL = "https://host/repo/trunk";
  profile.Revision = "12";
  profile.Description().SetText("first\nsecond");
  auto& general = Edit<TVfsSVNProfileGeneralFrame>(profile);
  EXPECT_EQ(general.Caption(), "General");
  EXPECT_EQ(general.URLEdit->Text(), "https://host/repo/trunk");
  EXPECT_EQ(general.RevisionEdit->Text(), "12");
  EXPECT_EQ(general.DescriptionEdit->SelStart(), 0);
  EXPECT_FALSE(general.BrowsePanel->Visible());
  EXPECT_TRUE(general.DescriptionPanel->Visible());
  EXPECT_EQ(general.GetSpec(), "svn+https://host/repo/trunk@12");
  general.URLEdit->ChangeText("file:///srv/repo");
  EXPECT_FALSE(general.BrowsePanel->Visible());
  EXPECT_EQ(general.GetSpec(), "svn+file:///srv/repo@12");
  LclTestShot(*Window->Widget(), "svn-general-page");
  EXPECT_EQ(GetProfileFrameClass(&TSVNProfile::ClassRec), &TVfsSVNProfileGeneralFrame::ClassRec);
  EXPECT_EQ(GetProfileFrameUnnamedClass(&TSVNProfile::ClassRec), &TVfsSVNProfileUnnamedFrame::ClassRec);

  // The Quick Connect page.
  auto& quick = OpenQuick();
  EXPECT_TRUE(quick.BrowsePanel->Visible());
  EXPECT_FALSE(quick.BrowseFrame->TreeView->Enabled());
  EXPECT_TRUE(quick.BrowseFrame->UseSchemeSpec);
  struct TSet {
    const char* Spec;
    const char* URL;
    const char* Revision;
    const char* FrameSpec;  // what the browse frame was pointed at
  };
  for (const TSet& s : {TSet{"svn+https://bob:pw@127.0.0.1:1/repo/trunk@42", "https://127.0.0.1:1/repo/trunk", "42",
                             "svn+https://bob@127.0.0.1:1/repo/trunk@42"},
                        TSet{"svn://127.0.0.1:1/r", "svn://127.0.0.1:1/r", "", "svn://127.0.0.1:1/r"},
                        TSet{"https://host/repo", "", "", ""}, TSet{"/local/folder", "", "", ""},
                        TSet{"profile:Work?x", "", "", ""}}) {
    SCOPED_TRACE(s.Spec);
    quick.SetSpec(s.Spec);
    EXPECT_EQ(quick.URLEdit->Text(), s.URL);
    EXPECT_EQ(quick.RevisionEdit->Text(), s.Revision);
    EXPECT_EQ(quick.BrowseFrame->RootSpec(), s.FrameSpec);
    EXPECT_EQ(quick.BrowseFrame->TreeView->Enabled(), *s.FrameSpec != 0);
    if (!*s.FrameSpec) {
      EXPECT_EQ(quick.BrowseFrame->TreeView->GetChildCount(nullptr), 0);
    }
    EXPECT_TRUE(DvTestWaitUntil([&] { return !quick.BrowseFrame->Busy(); }));
  }
  // Typing: the frame empties, its tree is disabled, the host hears of the
  // new spec: the typed URL with "svn+" and the revision, never a password.
  quick.SetSpec("svn://127.0.0.1:1/r");
  EXPECT_TRUE(DvTestWaitUntil([&] { return !quick.BrowseFrame->Busy(); }));
  struct TType {
    const char* URL;
    const char* Revision;
    const char* Spec;
  };
  for (const TType& t : {TType{"https://h/repo", "", "svn+https://h/repo"}, TType{"http://h/r", "7", "svn+http://h/r@7"},
                         TType{"file:///srv/repo", "", "svn+file:///srv/repo"},
                         TType{"svn+ssh://ann:pw@h/r", "", "svn+ssh://ann@h/r"}, TType{"svn://h/r", "HEAD", "svn://h/r@HEAD"}}) {
    SCOPED_TRACE(t.URL);
    const int before = SpecChanges;
    quick.URLEdit->ChangeText(t.URL);
    quick.RevisionEdit->ChangeText(t.Revision);
    EXPECT_GT(SpecChanges, before);
    EXPECT_EQ(quick.BrowseFrame->RootSpec(), "");
    EXPECT_FALSE(quick.BrowseFrame->TreeView->Enabled());
    EXPECT_EQ(quick.GetSpec(), t.Spec);
  }
  LclTestShot(*Window->Widget(), "svn-quick-connect-page");
}

TEST_F(FrameVfsProfilePagesTest, CredentialsTypedIntoUrlsStayOutOfStoredUrlsFilesAndLogs)
{
  // WebDAV: the URL's user and password become the login.
  {
    TWebDAVProfile profile;
    profile.New();
    auto& page = Edit<TVfsWebDAVProfileGeneralFrame>(profile);
    page.BaseURLEdit->ChangeText("https://anna:secret@host/dav");
    List->Apply();
    EXPECT_EQ(profile.BaseURL, "https://host/dav");
    EXPECT_EQ(profile.Username, "anna");
    EXPECT_EQ(profile.Password(), "secret");
    EXPECT_THAT(profile.GetLogSpec(), Not(HasSubstr("secret")));
    profile.Save("Dav");
    TWebDAVProfile read;
    read.Open(ProfileManager->NodeOf("TWebDAVProfile", "Dav", false));
    EXPECT_EQ(read.BaseURL, "https://host/dav");
    EXPECT_EQ(read.Username, "anna");
    EXPECT_EQ(read.Password(), "secret");
  }
  // Subversion: the password leaves the URL for the unstored Password, the
  // user stays.
  {
    TSVNProfile profile;
    profile.New();
    auto& page = Edit<TVfsSVNProfileGeneralFrame>(profile);
    page.URLEdit->ChangeText("svn+ssh://bob:secret@host/repo");
    List->Apply();
    EXPECT_EQ(profile.URL, "svn+ssh://bob@host/repo");
    EXPECT_EQ(profile.Password, "secret");
    EXPECT_THAT(profile.GetLogSpec(), Not(HasSubstr("secret")));
    profile.Save("Repo");
    TSVNProfile read;
    read.Open(ProfileManager->NodeOf("TSVNProfile", "Repo", false));
    EXPECT_EQ(read.URL, "svn+ssh://bob@host/repo");
    EXPECT_EQ(read.Password, "");
  }
  ProfileManager->Save();
  const std::string stored = StoredText();
  EXPECT_THAT(stored, HasSubstr("host/dav"));
  EXPECT_THAT(stored, HasSubstr("svn+ssh://bob@host/repo"));
  EXPECT_THAT(stored, Not(HasSubstr("secret")));
}

TEST_F(FrameVfsProfilePagesTest, TheProfilesWindowEditsEachKindOnItsPageAndSavesWithoutClearPasswords)
{
  DvApplication->Install();
  std::unique_ptr<TStateManager> keptStates = std::exchange(StateManager, nullptr);
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  std::unique_ptr<TDvImages> images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  TDvImages* keptImages = std::exchange(ImageManager, images.get());
  const auto restore = VtOnScopeExit([&] {
    ImageManager = keptImages;
    StateManager = std::move(keptStates);
  });
  for (const auto& [kind, name] : {std::pair{&TSVNProfile::ClassRec, "Repo"}, std::pair{&TWebDAVProfile::ClassRec, "Dav"},
                                   std::pair{&TAmazonS3Profile::ClassRec, "Store"}})
    ProfileManager->AddChild(nullptr, kind, name);
  auto dialog = std::make_unique<TProfileManagerDialog>(nullptr);
  dialog->Show();
  QApplication::processEvents();
  const auto select = [&](const char* Kind, const char* Name) -> TSettingsFrame* {
    dialog->TreeView->ClearSelection();
    TUiTreeNode* node = dialog->TreeNodeOf(ProfileManager->NodeOf(Kind, Name, false));
    EXPECT_NE(node, nullptr) << Name;
    if (!node) return nullptr;
    node->SetSelected(true);
    dialog->TreeViewChange(nullptr);
    QApplication::processEvents();
    return dialog->FrameList().Count() == 1 ? dialog->FrameList().Items(0) : nullptr;
  };
  auto* dav = dynamic_cast<TVfsWebDAVProfileGeneralFrame*>(select("TWebDAVProfile", "Dav"));
  ASSERT_NE(dav, nullptr);
  dav->BaseURLEdit->ChangeText("https://anna:secret@host/dav");
  EXPECT_TRUE(dialog->Modified());
  // Leaving the field moves the login out of the URL.
  dav->BaseURLEditExit(dav->BaseURLEdit);
  EXPECT_EQ(dav->BaseURLEdit->Text(), "https://host/dav");
  EXPECT_EQ(dav->UsernameEdit->Text(), "anna");
  EXPECT_EQ(dav->PasswordEdit->Text(), "secret");
  LclTestShot(*dialog->Widget(), "profiles-window-webdav");
  dialog->EditSaveClick(nullptr);
  EXPECT_FALSE(dialog->Modified());
  auto* svn = dynamic_cast<TVfsSVNProfileGeneralFrame*>(select("TSVNProfile", "Repo"));
  ASSERT_NE(svn, nullptr);
  EXPECT_FALSE(svn->BrowsePanel->Visible());
  svn->URLEdit->ChangeText("https://bob:secret@host/svn/trunk");
  dialog->EditSaveClick(nullptr);
  auto* s3 = dynamic_cast<TVfsAmazonS3ProfileGeneralFrame*>(select("TAmazonS3Profile", "Store"));
  ASSERT_NE(s3, nullptr);
  s3->AccessKeyIDEdit->ChangeText("AKIDWINDOW");
  s3->SecretAccessKeyEdit->ChangeText("secret");
  LclTestShot(*dialog->Widget(), "profiles-window-s3");
  dialog->EditSaveClick(nullptr);
  dialog.reset();

  TProfileManager store;
  store.SetSecretStore([this] {
    auto crypto = std::make_unique<TProfileCryptoStore>();
    crypto->SetUseKeyring(false);
    crypto->SetKeyFileDir(Folder.File("keys"));
    return crypto;
  }());
  ASSERT_EQ(store.LoadGlobal(), "");
  TWebDAVProfile readDav;
  readDav.Open(store.NodeOf("TWebDAVProfile", "Dav", false));
  EXPECT_EQ(readDav.BaseURL, "https://host/dav");
  EXPECT_EQ(readDav.Username, "anna");
  EXPECT_EQ(readDav.Password(), "secret");
  TSVNProfile readSvn;
  readSvn.Open(store.NodeOf("TSVNProfile", "Repo", false));
  EXPECT_EQ(readSvn.URL, "https://bob@host/svn/trunk");
  TAmazonS3Profile readS3;
  readS3.Open(store.NodeOf("TAmazonS3Profile", "Store", false));
  EXPECT_EQ(readS3.AccessKeyID, "AKIDWINDOW");
  EXPECT_EQ(readS3.SecretAccessKey(), "secret");
  EXPECT_THAT(StoredText(), Not(HasSubstr("secret")));
}

// ---------------------------------------------------------------------------
// Amazon S3 and WebDAV

TEST_F(FrameVfsProfilePagesTest, S3AndWebDAVPagesShowTheirSourceAndStoreWhatWasTyped)
{
  // Saved keys, then the environment and back: the keys are gone and Apply
  // stores empty ones.
  TAmazonS3Profile s3;
  s3.Policies = &NoPolicies;
  s3.New();
  s3.AccessKeyID = "AKIDSAVED";
  s3.SetSecretAccessKey("saved-Secret");
  s3.Bucket = "bucket";
  auto& page = Edit<TVfsAmazonS3ProfileGeneralFrame>(s3);
  EXPECT_EQ(page.AuthTypeEdit->ItemIndex(), awsAuthProfile);
  EXPECT_TRUE(page.ProfilePanel->Visible());
  EXPECT_EQ(page.AccessKeyIDEdit->Text(), "AKIDSAVED");
  EXPECT_EQ(page.SecretAccessKeyEdit->Text(), "saved-Secret");
  EXPECT_EQ(page.SecretAccessKeyEdit->EchoMode(), emPassword);
  LclTestShot(*Window->Widget(), "s3-page-keys");
  page.AuthTypeEdit->ChangeItemIndex(awsAuthEnvVars);
  EXPECT_TRUE(page.EnvVarsPanel->Visible());
  EXPECT_FALSE(page.ProfilePanel->Visible());
  LclTestShot(*Window->Widget(), "s3-page-environment");
  page.AuthTypeEdit->ChangeItemIndex(awsAuthProfile);
  EXPECT_TRUE(page.ProfilePanel->Visible());
  EXPECT_EQ(page.AccessKeyIDEdit->Text(), "");
  EXPECT_EQ(page.SecretAccessKeyEdit->Text(), "");
  List->Apply();
  EXPECT_EQ(s3.AuthType(), awsAuthProfile);
  EXPECT_EQ(s3.AccessKeyID, "");
  EXPECT_EQ(s3.SecretAccessKey(), "");
  EXPECT_EQ(s3.Bucket, "bucket");

  // A credentials-file profile opens on its panel with both placeholders.
  TAmazonS3Profile file;
  file.Policies = &NoPolicies;
  file.New();
  file.SetAuthType(awsAuthCredFile);
  auto& filePage = Edit<TVfsAmazonS3ProfileGeneralFrame>(file);
  EXPECT_EQ(filePage.AuthTypeEdit->ItemIndex(), awsAuthCredFile);
  EXPECT_TRUE(filePage.CredFilePanel->Visible());
  EXPECT_FALSE(filePage.ProfilePanel->Visible());
  EXPECT_EQ(filePage.CredFilePathEdit->Text(), "");
  EXPECT_EQ(filePage.CredFilePathEdit->EmptyText(), "~/.aws/credentials");
  EXPECT_EQ(filePage.CredFileProfileEdit->EmptyText(), "default");
  LclTestShot(*Window->Widget(), "s3-page-credentials-file");
  filePage.CredFilePathEdit->ChangeText("/etc/aws/creds");
  filePage.CredFileProfileEdit->ChangeText("work");
  filePage.DescriptionEdit->ChangeText("Backups");
  List->Apply();
  file.Save("Files");
  TAmazonS3Profile read;
  read.Open(ProfileManager->NodeOf("TAmazonS3Profile", "Files", false));
  EXPECT_EQ(read.AuthType(), awsAuthCredFile);
  EXPECT_EQ(read.CredFilePath, "/etc/aws/creds");
  EXPECT_EQ(read.CredFileProfile, "work");
  EXPECT_EQ(read.Description().Text(), "Backups\n");

  // WebDAV: no client-certificate controls; the check box follows the login
  // row and the memo runs to the page's bottom.
  TWebDAVProfile dav;
  dav.New();
  dav.BaseURL = "https://host/dav/";
  dav.Username = "anna";
  dav.SetRecursive(true);
  auto& davPage = Edit<TVfsWebDAVProfileGeneralFrame>(dav);
  EXPECT_EQ(davPage.BaseURLEdit->Text(), "https://host/dav/");
  EXPECT_TRUE(davPage.RecursiveEdit->Checked());
  EXPECT_EQ(davPage.PasswordEdit->EchoMode(), emPassword);
  for (int i = 0; i < davPage.ComponentCount(); ++i) {
    const std::string name = davPage.Components(i)->Name();
    EXPECT_THAT(name, Not(HasSubstr("Cert"))) << name;
    if (auto* b = dynamic_cast<TUiButton*>(davPage.Components(i))) {
      EXPECT_THAT(b->Caption(), Not(HasSubstr("Certificate")));
    }
  }
  const int gap = davPage.RecursiveEdit->Top() - (davPage.PasswordEdit->Top() + davPage.PasswordEdit->Height());
  EXPECT_LE(gap, 16);
  EXPECT_GE(gap, 0);
  const int bottom = davPage.DescriptionEdit->Top() + davPage.DescriptionEdit->Height();
  EXPECT_NEAR(bottom, davPage.ClientHeight() - 8, 3);
  EXPECT_GE(davPage.PasswordEdit->Left(), davPage.UsernameEdit->Left() + davPage.UsernameEdit->Width());
  LclTestShot(*Window->Widget(), "webdav-page");
  davPage.RecursiveEdit->SetChecked(false);
  davPage.PasswordEdit->ChangeText("pw");
  List->Apply();
  EXPECT_FALSE(dav.Recursive());
  EXPECT_EQ(dav.Password(), "pw");
}

TEST_F(FrameVfsProfilePagesTest, TheS3LoginGrowsWithItsPromptAndAnswersTheKeysTyped)
{
  struct TCase {
    const char* Name;
    std::string Prompt;
    int Lines;  // lines more than one
    bool OK;
  };
  const TCase cases[] = {{"one line", "Refused.", 0, true},
                         {"three lines", "The key is unknown.\nCheck the key id.\nThen try again.", 2, true},
                         {"cancelled", "Refused.", 0, false}};
  std::optional<int> oneLineHeight, oneLinePrompt;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<std::tuple<bool, std::string, std::string>> answer;
    Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsAmazonS3LoginDialog&>(Form);
      EXPECT_EQ(d.AccessKeyIDEdit->Text(), "AKIDOLD");
      EXPECT_EQ(d.SecretAccessKeyEdit->EchoMode(), emPassword);
      EXPECT_GE(d.AccessKeyIDLbl->Top(), d.PromptLbl->Top() + d.PromptLbl->Height());
      if (!oneLineHeight) {
        oneLineHeight = d.ClientHeight();
        oneLinePrompt = d.PromptLbl->Height();
      } else if (c.Lines > 0) {
        // Taller by the lines added, everything below the prompt moved down.
        EXPECT_EQ(d.PromptLbl->Height(), (c.Lines + 1) * *oneLinePrompt);
        EXPECT_EQ(d.ClientHeight() - *oneLineHeight, c.Lines * *oneLinePrompt);
        EXPECT_GE(d.BtnPanel->Top(), d.SecretAccessKeyEdit->Top() + d.SecretAccessKeyEdit->Height());
        LclTestShot(*Form.Widget(), "s3-login-three-lines");
      }
      d.AccessKeyIDEdit->SetText("AKIDNEW");
      d.SecretAccessKeyEdit->SetText("new-Secret");
      (c.OK ? static_cast<TButton*>(d.OkBtn) : static_cast<TButton*>(d.CancelBtn))->Click();
    });
    TVfsAmazonS3LoginDialog::ShowModalAsyncEx(Window.get(), c.Prompt, "AKIDOLD", "old-Secret",
                                              [&](bool OK, const std::string& K, const std::string& S) {
                                                EXPECT_FALSE(answer.has_value()) << "called twice";
                                                answer.emplace(OK, K, S);
                                              });
    ASSERT_TRUE(DvTestRunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::make_tuple(c.OK, std::string("AKIDNEW"), std::string("new-Secret")));
  }
}

TEST_F(FrameVfsProfilePagesTest, InstalledPromptsShowTheSvnAndS3Dialogs)
{
  VfsGuiInstallPrompts();
  Answers.Add("TVfsSVNLoginDialog", mrNone, [](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsSVNLoginDialog&>(Form);
    d.PasswordEdit->SetText("pw");
    d.SetModalResult(mrOK);
  });
  Answers.Add("TVfsAmazonS3LoginDialog", mrOK);
  int answered = 0;
  VfsShowSvnLoginDialog(Window.get(), {"svn://h/", "ann", false}, [&](const TVfsSvnLoginAnswer& A) {
    EXPECT_TRUE(A.OK);
    EXPECT_EQ(A.UserName, "ann");
    EXPECT_EQ(A.Password, "pw");
    ++answered;
  });
  ASSERT_TRUE(DvTestRunUntil([&] { return answered == 1; }));
  VfsShowAmazonS3LoginDialog(Window.get(), {"Refused", "AKID", "key"}, [&](const TVfsAmazonS3LoginAnswer& A) {
    EXPECT_TRUE(A.OK);
    EXPECT_EQ(A.AccessKeyID, "AKID");
    EXPECT_EQ(A.SecretAccessKey, "key");
    ++answered;
  });
  ASSERT_TRUE(DvTestRunUntil([&] { return answered == 2; }));
  VfsGuiUninstallPrompts();
  bool refused = false;
  VfsShowSvnLoginDialog(Window.get(), {"svn://h/", "", false}, [&](const TVfsSvnLoginAnswer& A) { refused = !A.OK; });
  EXPECT_TRUE(refused);
}

// ---------------------------------------------------------------------------
// Quick Connect against svnserve

namespace {

void PagesRun(const std::string& Command)
{
  ASSERT_EQ(std::system(("set -e; " + Command + " >/dev/null 2>&1").c_str()), 0) << Command;
}

// AFolder/ARepo with the folders proj/trunk, proj/tags and docs; who may
// read as anonymous says.
void PagesMakeRepository(const std::string& AFolder, const std::string& ARepo, bool AAnonymous)
{
  const std::string repo = AFolder + ARepo;
  PagesRun("svnadmin create " + PagesQuoted(repo));
  PagesRun("svn mkdir -q --parents -m init " + PagesQuoted("file://" + repo + "/proj/trunk") + " " +
           PagesQuoted("file://" + repo + "/proj/tags") + " " + PagesQuoted("file://" + repo + "/docs"));
  PagesWriteFile(repo + "/conf/svnserve.conf", std::string("[general]\nanon-access = ") +
                                                   (AAnonymous ? "read" : "none") +
                                                   "\nauth-access = read\npassword-db = passwd\nrealm = test\n");
  PagesWriteFile(repo + "/conf/passwd", "[users]\nalice = s3cret-Pw\n");
}

std::vector<std::string> PagesTree(TUiTreeView& Tree)
{
  std::vector<std::string> lines;
  for (TUiTreeNode* node = Tree.GetItems().GetFirstNode(); node; node = node->GetNext())
    lines.push_back(std::string(static_cast<std::size_t>(2 * node->Level()), ' ') + node->Text());
  return lines;
}

}  // namespace

TEST_F(FrameVfsProfilePagesTest, QuickConnectBrowsesARepositoryAndLogsIntoAProtectedOne)
{
  if (!PagesHaveSvn()) GTEST_SKIP() << "subversion is not installed";
  TTestFolder home;
  const TScopedEnv homeEnv("HOME", home.Path());
  TTestFolder served;
  PagesMakeRepository(served.Path(), "open", true);
  PagesMakeRepository(served.Path(), "locked", false);
  PagesMakeRepository(served.Path(), "typed", false);
  TTestServer server({FtpTestPython(), FtpTestInetdListener(), "/usr/bin/svnserve", "-i", "-r", served.Path()});
  ASSERT_NE(server.Port(), 0);
  const std::string base = "svn://127.0.0.1:" + std::to_string(server.Port());
  VfsGuiInstallPrompts();
  auto& quick = OpenQuick();

  const auto browse = [&](const std::string& URL) {
    quick.URLEdit->ChangeText(URL);
    quick.BrowseBtn->Click();
    EXPECT_TRUE(quick.BrowseFrame->TreeView->Enabled());
    EXPECT_TRUE(DvTestWaitUntil([&] { return !quick.BrowseFrame->Busy(); }));
    TUiTreeNode* root = quick.BrowseFrame->TreeView->GetItems().GetFirstNode();
    if (!root) return;
    root->Expand(false);
    EXPECT_TRUE(DvTestWaitUntil([&] { return !quick.BrowseFrame->Busy() && root->Count() > 0; }));
  };
  // An open repository lists at once.
  browse(base + "/open");
  EXPECT_THAT(PagesTree(*quick.BrowseFrame->TreeView), testing::Contains("  docs")) << testing::PrintToString(Messages);
  EXPECT_THAT(PagesTree(*quick.BrowseFrame->TreeView), testing::Contains("  proj"));

  // A password typed into the URL reaches the resource, never the spec:
  // nothing is asked.
  int asked = 0;
  browse("svn://alice:s3cret-Pw@127.0.0.1:" + std::to_string(server.Port()) + "/typed");
  EXPECT_THAT(PagesTree(*quick.BrowseFrame->TreeView), testing::Contains("  proj")) << testing::PrintToString(Messages);
  EXPECT_THAT(quick.BrowseFrame->RootSpec(), Not(HasSubstr("s3cret-Pw")));
  EXPECT_THAT(quick.GetSpec(), Not(HasSubstr("s3cret-Pw")));
  EXPECT_EQ(Answers.Sessions.size(), 0u);

  // A protected one asks for the login once, then lists.
  Answers.Add("TVfsSVNLoginDialog", mrNone, [&](TCustomForm& Form) {
    ++asked;
    auto& d = dynamic_cast<TVfsSVNLoginDialog&>(Form);
    EXPECT_EQ(d.PasswordEdit->Text(), "");
    d.UsernameEdit->SetText("alice");
    d.PasswordEdit->SetText("s3cret-Pw");
    d.OkBtn->Click();
  });
  browse(base + "/locked");
  EXPECT_EQ(asked, 1);
  const std::vector<std::string> tree = PagesTree(*quick.BrowseFrame->TreeView);
  EXPECT_THAT(tree, testing::Contains("  proj")) << testing::PrintToString(Messages);
  LclTestShot(*Window->Widget(), "svn-quick-connect-browsed");

  // Choosing a folder makes the location its URL, never a "profile:" spec.
  TUiTreeNode* proj = nullptr;
  for (TUiTreeNode* node = quick.BrowseFrame->TreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
    if (node->Text() == "proj") proj = node;
  ASSERT_NE(proj, nullptr);
  const int before = SpecChanges;
  quick.BrowseFrame->TreeView->SetSelected(proj);
  EXPECT_GT(SpecChanges, before);
  EXPECT_EQ(quick.GetSpec(), base + "/locked/proj");
  EXPECT_THAT(quick.GetSpec(), Not(HasSubstr("s3cret-Pw")));
  EXPECT_TRUE(Messages.empty()) << testing::PrintToString(Messages);
}

// ---------------------------------------------------------------------------
// The S3 login against the tests' object store

TEST_F(FrameVfsProfilePagesTest, RefusedS3KeysAskTheLoginDialogWhoseKeysAreSavedEncrypted)
{
  if (std::system("python3 -c 'import botocore' >/dev/null 2>&1") != 0) GTEST_SKIP() << "botocore is not installed";
  const TTestCertificates certificates;
  const TTestFolder empty, state;
  const TScopedEnv trustedFile("SSL_CERT_FILE", certificates.File("root.pem"));
  const TScopedEnv trustedDir("SSL_CERT_DIR", empty.Path());
  const TScopedEnv proxy("https_proxy", std::nullopt), proxyUpper("HTTPS_PROXY", std::nullopt);
  VfsFreeSSLCertValidator();
  TTestServer server({"python3", VFS_FAKE_S3, certificates.File("chain.pem"), certificates.File("leaf.key"),
                      "AKIDNEW:new-Secret", state.File("state.json")});
  ASSERT_NE(server.Port(), 0);
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  VfsSetAmazonS3Hosts(address, address);
  const auto restoreHosts = VtOnScopeExit([] {
    VfsSetAmazonS3Hosts(VfsAmazonS3DefaultGlobalHost, VfsAmazonS3DefaultRegionHost);
    VfsFreeSSLCertValidator();
  });
  auto profile = std::make_unique<TAmazonS3Profile>();
  profile->Policies = &NoPolicies;
  profile->New();
  profile->Bucket = "bucket";
  profile->AccessKeyID = "AKIDUNKNOWN";
  profile->SetSecretAccessKey("wrong-Secret");
  profile->Save("Store");
  TAmazonS3Profile* used = profile.get();
  auto root = TVfsEntry::CreateRoot(std::make_unique<TVfsAmazonS3Resource>(std::move(profile)), "profile:Store");
  const auto destroy = VtOnScopeExit([&root] { root->DestroyRoot(); });

  VfsGuiInstallPrompts();
  int asked = 0;
  Answers.Add("TVfsAmazonS3LoginDialog", mrNone, [&](TCustomForm& Form) {
    ++asked;
    auto& d = dynamic_cast<TVfsAmazonS3LoginDialog&>(Form);
    EXPECT_THAT(d.PromptLbl->Caption(), HasSubstr("Access Key Id"));
    EXPECT_EQ(d.AccessKeyIDEdit->Text(), "AKIDUNKNOWN");
    EXPECT_EQ(d.SecretAccessKeyEdit->EchoMode(), emPassword);
    LclTestShot(*Form.Widget(), "s3-login-refused");
    d.AccessKeyIDEdit->SetText("AKIDNEW");
    d.SecretAccessKeyEdit->SetText("new-Secret");
    d.OkBtn->Click();
  });
  TComponent logOwner(nullptr);
  auto* log = new TDvLog(&logOwner);
  log->SetEnabled(true);
  log->SetMaxSize(5000);
  {
    TJobContext context(&logOwner);
    TJob* job = context.MakeJob<TVfsLoadDirJob>(root.get(), false);
    context.Run();
    if (!DvTestWaitUntil(
            [&] { return job->Status() == jsSuccess || job->Status() == jsError || job->Status() == jsCancelled; }))
      context.Cancel();
    context.WaitFor();
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  }
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(used->AccessKeyID, "AKIDNEW");
  EXPECT_EQ(used->SecretAccessKey(), "new-Secret");
  ProfileManager->Save();
  std::string logged;
  for (int i = 0; i < log->Count(); ++i) logged += log->Messages(i) + "\n";
  EXPECT_THAT(StoredText() + logged, Not(AnyOf(HasSubstr("new-Secret"), HasSubstr("wrong-Secret"))));
  EXPECT_THAT(StoredText(), HasSubstr("AKIDNEW"));
}

}  // namespace
