// The OAuth profile pages and their dialogs offscreen against the tests' own
// identity services (FakeOneDrive.py, FakeDropbox.py over https with the
// test chain): a new profile signs in first, through the browser (curl
// through the desktop hand-off) and the wait dialog for OneDrive, the pasted
// code for Dropbox, with the installed dialogs answered through the
// modal-session queue; the Dropbox page's root choice and its background
// refresh of the account details, also when the page goes first. No code or
// token reaches a log, a message or the profiles file.
#include "DlgVfsOAuth.h"
#include "DlgVfsPrompts.h"
#include "FrameVfsOAuthProfile.h"

#include "DlgProfileManager.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvLog.h"
#include "DvMsgDlgs.h"
#include "DvRuntimeVars.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "LclExtCtrls.h"
#include "LclTestSupport.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiTreeView.h"
#include "VfsDropboxResourceImpl.h"
#include "VfsOneDrive.h"
#include "VfsTlsTestSupport.h"
#include "VtFileAPIShell.h"
#include "VtHTTPClient.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace {

// One of the fakes: argv after the script is the chain, the key and the client id.
class TOAuthFake : public TTestServer {
public:
  TOAuthFake(const char* Script, const TTestCertificates& Certs, const char* ClientId)
      : TTestServer({"python3", Script, Certs.File("chain.pem"), Certs.File("leaf.key"), ClientId})
  {
  }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(Port()); }
  std::string Get(const std::string& Path) const
  {
    TMemoryStream stream;
    VtHTTPDownload(Base() + Path, &stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }
  nlohmann::json Json(const std::string& Path) const { return nlohmann::json::parse(Get(Path)); }
  void Control(const std::string& Query) const { Get("/_control?" + Query); }
};

std::string OAuthShell(const std::string& Command)
{
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Every file below Folder, read whole.
std::string AllFilesBelow(const std::string& Folder)
{
  return OAuthShell("find '" + Folder + "' -type f -exec cat {} + 2>/dev/null");
}

class FrameVfsOAuthProfileTest : public VfsTlsTest {
protected:
  FrameVfsOAuthProfileTest()
  {
    static const bool registered = [] {
      static const TDvAdminPolicies none{"/nonexistent/duvessa.conf"};
      VfsGuiRegisterOAuthProfilePages(none);
      return true;
    }();
    (void)registered;
    EXPECT_TRUE(VfsRegisterOneDrive(*VfsManager(), Policies));
    EXPECT_TRUE(VfsRegisterDropbox(*VfsManager(), Policies));
    DvSetCloudSetting(dcsOneDriveClientID, "test-client");
    DvSetCloudSetting(dcsOneDriveAuthorizeURL, OneDrive.Base() + "/authorize");
    DvSetCloudSetting(dcsOneDriveTokenURL, OneDrive.Base() + "/token");
    DvSetCloudSetting(dcsOneDriveGraphURL, OneDrive.Base());
    DvSetCloudSetting(dcsDropboxAppKey, "test-app-key");
    for (TDvCloudSetting s : {dcsDropboxApiURL, dcsDropboxContentURL, dcsDropboxAuthorizeURL})
      DvSetCloudSetting(s, Dropbox.Base());
    FSavedHandoffs = VtSetDesktopHandoffs({{}, [this](const std::string& AURL) { return Browse(AURL); }, {}, {}});
  }
  ~FrameVfsOAuthProfileTest() override
  {
    ClosePages();
    for (std::thread& t : Browsers) t.join();
    VtSetDesktopHandoffs(FSavedHandoffs);
    GetProfileClasses().Remove(&TOneDriveProfile::ClassRec);
    GetProfileClasses().Remove(&TDropboxProfile::ClassRec);
    for (TDvCloudSetting s : {dcsOneDriveClientID, dcsOneDriveAuthorizeURL, dcsOneDriveTokenURL, dcsOneDriveGraphURL,
                              dcsDropboxAppKey, dcsDropboxApiURL, dcsDropboxContentURL, dcsDropboxAuthorizeURL})
      DvSetCloudSetting(s, {});
  }
  void SetUp() override
  {
    VfsTlsTest::SetUp();
    VfsGuiInstallPrompts();
    Window = DvTestWindow();
    Log = new TDvLog(Window.get());
    Log->SetEnabled(true);
    Log->SetMaxSize(5000);
    Log->SetIncludes(TDvLogIncludes{liConnection, liWarning});
    PageControl = new TUiPageControl(Window.get());
    PageControl->SetParent(Window.get());
    PageControl->SetBounds(8, 8, 320, 260);
  }
  void TearDown() override
  {
    ClosePages();
    VfsGuiUninstallPrompts();
    Window.reset();
    VfsTlsTest::TearDown();
  }

  // The browser: OneDrive's authorization page is followed by curl to the
  // listener; Dropbox's page (which shows the code) is only recorded.
  bool Browse(const std::string& AURL)
  {
    Launched.push_back(AURL);
    if (!AURL.starts_with(OneDrive.Base())) return true;
    Browsers.emplace_back([AURL] {
      OAuthShell("curl -sS -L --max-redirs 5 --cacert '" + Certificates->File("root.pem") + "' '" + AURL + "' 2>&1");
    });
    return true;
  }

  // The pages go, and their sheets with them.
  void ClosePages()
  {
    if (List) List->Clear();
    List.reset();
  }

  // The pages of Profile in the window's page control.
  TVfsOAuthProfileGeneralFrame* Edit(TProfile& Profile)
  {
    ClosePages();
    List = std::make_unique<TProfileFrameList>(PageControl);
    List->Profile = &Profile;
    List->ProfileChanged();
    // No loop turn here: a refresh the page starts is still running.
    List->Init();
    EXPECT_EQ(List->Count(), 1);
    return List->Count() ? dynamic_cast<TVfsOAuthProfileGeneralFrame*>(List->Items(0)) : nullptr;
  }

  // The creation function of Kind's page, run as the Profiles window runs it.
  std::unique_ptr<TProfile> Create(TVtPersistentClass Kind)
  {
    const TProfileCreateFunc create = GetProfileFrameCreateFunc(Kind);
    EXPECT_NE(create, nullptr);
    return create ? create(Window.get(), &ProfileManager->GetRoot()) : nullptr;
  }

  // The log lines since the last call.
  std::string TakeLog()
  {
    std::string text;
    for (int i = 0; i < Log->Count(); ++i) text += Log->Messages(i) + "\n";
    Log->Clear();
    return text;
  }

  // No code, verifier or token either fake issued appears in Text.
  void ExpectNoSecretsIn(const std::string& Text)
  {
    for (const auto* fake : {&OneDrive, &Dropbox}) {
      const nlohmann::json state = fake->Json("/_state");
      for (const auto& secret : state["issued"]) EXPECT_THAT(Text, Not(HasSubstr(secret.get<std::string>())));
    }
  }

  // The alert's text, answered with OK.
  void AnswerAlert(std::string& Text)
  {
    Answers.AddDialog("", [&Text](QDialog& Box) {
      auto& box = static_cast<QMessageBox&>(Box);
      Text = box.text().toStdString() + "\n" + box.informativeText().toStdString();
      box.accept();
      if (QAbstractButton* b = DvAlertButtonOf(box, mrOK)) b->click();
    });
  }

  TOAuthFake OneDrive{VFS_FAKE_ONEDRIVE, *Certificates, "test-client"};
  TOAuthFake Dropbox{VFS_FAKE_DROPBOX, *Certificates, "test-app-key"};
  std::unique_ptr<TDvForm> Window;
  TDvLog* Log = nullptr;
  TUiPageControl* PageControl = nullptr;
  std::unique_ptr<TProfileFrameList> List;
  TDvSessionAnswers Answers;
  std::vector<std::string> Launched;
  std::vector<std::thread> Browsers;

private:
  TVtDesktopHandoffs FSavedHandoffs;
};

TEST_F(FrameVfsOAuthProfileTest, TheCodeDialogCannotBeConfirmedWithoutACode)
{
  struct TCase {
    std::string Typed;
    bool Enabled, Ok;
  };
  for (const TCase& c : {TCase{"code-123", true, true}, TCase{"  ", false, false}, TCase{"typed", true, false}}) {
    SCOPED_TRACE(c.Typed);
    std::optional<std::pair<bool, std::string>> answer;
    Answers.Add("Dropbox Authorization", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsDropboxAuthCodeDialog&>(Form);
      EXPECT_EQ(d.AuthCodeLbl->Caption(), "Enter authorization code here after authenticating with Dropbox:");
      EXPECT_FALSE(d.OkBtn->Enabled());
      if (c.Ok) LclTestShot(*Form.Widget(), "dropbox-code-empty");
      // Enter on the empty edit confirms nothing.
      d.OkBtn->Click();
      EXPECT_FALSE(answer.has_value());
      d.AuthCodeEdit->ChangeText(c.Typed);
      EXPECT_EQ(d.OkBtn->Enabled(), c.Enabled);
      if (c.Ok) {
        LclTestShot(*Form.Widget(), "dropbox-code");
        d.OkBtn->Click();
      } else {
        d.CancelBtn->Click();
      }
    });
    TVfsDropboxAuthCodeDialog::ShowModalAsyncEx(Window.get(), [&](bool OK, const std::string& Code) {
      EXPECT_FALSE(answer.has_value()) << "called twice";
      answer = std::make_pair(OK, Code);
    });
    EXPECT_TRUE(DvTestRunUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, c.Ok);
    EXPECT_EQ(answer->second, c.Ok ? c.Typed : "");
  }
}

TEST_F(FrameVfsOAuthProfileTest, ANewOneDriveProfileSignsInFirstAndKeepsItsTokenSecret)
{
  enum TEnd { EndSignedIn, EndCancelled, EndExchangeFails };
  OneDrive.Control("given=Anna&display=Anna%20Berg&mail=anna@example.org");
  std::string seen;
  int stored = 0;
  for (TEnd end : {EndSignedIn, EndCancelled, EndExchangeFails}) {
    SCOPED_TRACE(static_cast<int>(end));
    OneDrive.Control(std::string("authorize=") + (end == EndCancelled ? "hold" : "redirect"));
    DvSetCloudSetting(dcsOneDriveTokenURL, OneDrive.Base() + (end == EndExchangeFails ? "/nosuch" : "/token"));
    // The wait dialog: the listener closes it, or the user cancels it.
    Answers.Add("TDvMessageForm", mrNone, [&, end](TCustomForm& Form) {
      auto& form = dynamic_cast<TDvMessageForm&>(Form);
      EXPECT_EQ(form.Message()->Caption(), "Waiting for OneDrive authorization");
      ASSERT_EQ(form.Buttons().size(), 1u);
      if (end == EndCancelled) {
        LclTestShot(*Form.Widget(), "onedrive-wait");
        form.Buttons()[0]->Click();
      }
    });
    std::string message;
    if (end == EndExchangeFails) AnswerAlert(message);
    std::unique_ptr<TProfile> made = Create(&TOneDriveProfile::ClassRec);
    for (std::thread& t : Browsers) t.join();
    Browsers.clear();
    // The alert opens as a sheet once the creation returned.
    if (end == EndExchangeFails) {
      EXPECT_TRUE(DvTestWaitUntil([&] { return !message.empty(); }));
    }
    EXPECT_TRUE(Answers.Answers.empty());
    seen += TakeLog() + message + "\n";
    if (end != EndSignedIn) {
      EXPECT_EQ(made, nullptr);
      // Nothing was stored.
      EXPECT_EQ(ProfileManager->GetChildCount(&ProfileManager->GetRoot()), stored);
      if (end == EndExchangeFails) {
        EXPECT_TRUE(message.starts_with("Unable to authenticate:\n")) << message;
        EXPECT_GT(message.size(), std::string("Unable to authenticate:\n\n").size()) << message;
      } else {
        EXPECT_EQ(message, "");
      }
      continue;
    }
    ASSERT_NE(made, nullptr);
    auto& profile = dynamic_cast<TOneDriveProfile&>(*made);
    EXPECT_TRUE(profile.GetUnnamed());
    EXPECT_EQ(profile.DisplayName(), "Anna Berg");
    EXPECT_EQ(profile.Email(), "anna@example.org");
    EXPECT_EQ(profile.GetAutoShortName(), "Anna's OneDrive");
    const std::string token = profile.RefreshToken();
    EXPECT_EQ(token, OneDrive.Json("/_state")["refresh"].back().get<std::string>());

    // The page shows the account and edits the description only.
    TVfsOAuthProfileGeneralFrame* page = Edit(profile);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Caption(), "General");
    EXPECT_EQ(page->HelpKeyword(), "ProfileOneDrive");
    EXPECT_EQ(page->DisplayNameEdit->Caption(), "Anna Berg");
    EXPECT_EQ(page->EmailEdit->Caption(), "anna@example.org");
    page->DescriptionEdit->Lines().SetText("Work drive");
    LclTestShot(*Window->Widget(), "onedrive-general");
    List->Apply();
    profile.Save();
    stored = ProfileManager->GetChildCount(&ProfileManager->GetRoot());
    ClosePages();

    // Stored: the token only encrypted, read back through the secret store.
    TOneDriveProfile stored;
    stored.Open(ProfileManager->NodeOf("TOneDriveProfile", "Anna's OneDrive", false));
    EXPECT_EQ(stored.RefreshToken(), token);
    EXPECT_EQ(stored.Description().Text(), "Work drive\n");
    EXPECT_EQ(stored.DisplayName(), "Anna Berg");
    EXPECT_THAT(AllFilesBelow(Folder.Path()), Not(HasSubstr(token)));
  }
  ExpectNoSecretsIn(seen);
}

TEST_F(FrameVfsOAuthProfileTest, ANewDropboxProfileTakesThePastedCodeAndTheTeamRootOfATeamAccount)
{
  struct TCase {
    std::string Controls;
    int Roots;
    TDropboxPathRoot Root;
  };
  std::string seen;
  for (const TCase& c : {TCase{"team=&rootns=111", 1, dbprHome}, TCase{"team=Acme&rootns=222", 2, dbprTeam}}) {
    SCOPED_TRACE(c.Controls);
    Dropbox.Control(c.Controls);
    Answers.Add("Dropbox Authorization", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsDropboxAuthCodeDialog&>(Form);
      ASSERT_FALSE(Launched.empty());
      TMemoryStream stream;
      VtHTTPDownload(Launched.back(), &stream);
      const std::string page(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
      ASSERT_TRUE(page.starts_with("CODE:")) << page;
      d.AuthCodeEdit->ChangeText(" " + page.substr(5) + "\n");
      d.OkBtn->Click();
    });
    std::unique_ptr<TProfile> made = Create(&TDropboxProfile::ClassRec);
    seen += TakeLog();
    ASSERT_NE(made, nullptr);
    auto& profile = dynamic_cast<TDropboxProfile&>(*made);
    EXPECT_EQ(profile.DisplayName(), "Ann Smith");
    EXPECT_FALSE(profile.RefreshToken().empty());
    EXPECT_EQ(profile.PathRoot(), c.Root);
    EXPECT_EQ(profile.GetAutoShortName(), "Ann's Dropbox");
    auto* page = dynamic_cast<TVfsDropboxProfileGeneralFrame*>(Edit(profile));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->HelpKeyword(), "ProfileDropbox");
    // Not stored yet: nothing to refresh.
    EXPECT_EQ(page->RefreshCallback, nullptr);
    EXPECT_FALSE(page->ThrobberBox->Visible());
    ASSERT_EQ(page->PathRootEdit->Items().Count(), c.Roots);
    EXPECT_EQ(page->PathRootEdit->Items().Strings(0), "Ann's personal Dropbox");
    if (c.Roots == 2) {
      EXPECT_EQ(page->PathRootEdit->Items().Strings(1), "Acme's team Dropbox");
    }
    EXPECT_EQ(page->PathRootEdit->ItemIndex(), c.Roots - 1);
    EXPECT_EQ(page->PathRootEdit->Enabled(), c.Roots > 1);
    LclTestShot(*Window->Widget(), c.Roots > 1 ? "dropbox-general-team" : "dropbox-general");
    if (c.Roots > 1) {
      // The busy mark as a refresh shows it, at several steps of its turn.
      page->ThrobberBox->SetVisible(true);
      for (int step : {0, 5, 10}) {
        page->ThrobberStep = step;
        page->ThrobberBox->Invalidate();
        LclTestShot(*Window->Widget(), "dropbox-busy-step" + std::to_string(step));
      }
    }
    ClosePages();
  }
  ExpectNoSecretsIn(seen);
}

TEST_F(FrameVfsOAuthProfileTest, WithoutAnApplicationKeyTheSignInSaysSoAndMakesNoProfile)
{
  DvSetCloudSetting(dcsDropboxAppKey, "");
  std::string message;
  AnswerAlert(message);
  EXPECT_EQ(Create(&TDropboxProfile::ClassRec), nullptr);
  EXPECT_TRUE(DvTestWaitUntil([&] { return !message.empty(); }));
  EXPECT_TRUE(message.starts_with("Unable to authenticate:\n")) << message;
  EXPECT_THAT(message, HasSubstr("DropboxAppKey"));
  EXPECT_TRUE(Launched.empty());
  EXPECT_EQ(ProfileManager->GetChildCount(&ProfileManager->GetRoot()), 0);
}

TEST_F(FrameVfsOAuthProfileTest, TheDropboxRefreshKeepsTheUsersEditsFailsSilentlyAndOutlivesItsPage)
{
  // A signed-in stored profile whose details are out of date.
  Dropbox.Control("team=Acme&rootns=222");
  Answers.Add("Dropbox Authorization", mrNone, [&](TCustomForm& Form) {
    TMemoryStream stream;
    VtHTTPDownload(Launched.back(), &stream);
    const std::string page(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    auto& d = dynamic_cast<TVfsDropboxAuthCodeDialog&>(Form);
    d.AuthCodeEdit->ChangeText(page.substr(5));
    d.OkBtn->Click();
  });
  std::unique_ptr<TProfile> made = Create(&TDropboxProfile::ClassRec);
  ASSERT_NE(made, nullptr);
  auto& profile = dynamic_cast<TDropboxProfile&>(*made);
  profile.SetDisplayName("Old Name");
  profile.SetStrs(TDropboxProfile::ipTeamName, "Old Team");
  profile.Description().SetText("stored");
  profile.Save("Box");
  const std::string token = profile.RefreshToken();
  const std::string access = profile.AccessToken();

  enum TRun { RunSucceeds, RunFails, RunPageGoes };
  for (TRun run : {RunSucceeds, RunFails, RunPageGoes}) {
    SCOPED_TRACE(static_cast<int>(run));
    TDropboxProfile edited;
    edited.Open(ProfileManager->NodeOf("TDropboxProfile", "Box", false));
    if (run != RunSucceeds) {
      // RunFails: tokens nobody knows, the refresh cannot sign in and must
      // not ask; then the real ones again.
      TDropboxProfile stored;
      stored.Open(edited.GetNode());
      stored.SetAccessToken(run == RunFails ? "unknown-access" : access);
      stored.SetRefreshToken(run == RunFails ? "unknown-refresh" : token);
      stored.SetDisplayName("Old Name");
      stored.SetStrs(TDropboxProfile::ipTeamName, "Old Team");
      stored.Save();
      edited.Open(stored.GetNode());
    }
    auto* page = dynamic_cast<TVfsDropboxProfileGeneralFrame*>(Edit(edited));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->RefreshCallback, nullptr);
    EXPECT_TRUE(page->ThrobberBox->Visible());
    EXPECT_TRUE(page->ThrobberTimer->Enabled());
    EXPECT_EQ(page->ThrobberTimer->Interval(), 66);
    EXPECT_EQ(page->DisplayNameEdit->Caption(), "Old Name");
    if (run == RunPageGoes) {
      // The page goes while the mark turns: the refresh is cancelled and
      // ends on its own with no page to tell.
      ClosePages();
      EXPECT_TRUE(DvTestWaitUntil([] { return TVfsDropboxProfileGeneralFrame::TRefreshAccountCallback::Count() == 0; }));
      EXPECT_EQ(edited.DisplayName(), "Old Name");
      continue;
    }
    // The user edits while the refresh runs.
    page->DescriptionEdit->Lines().SetText("edited meanwhile");
    page->PathRootEdit->SetItemIndex(0);
    EXPECT_TRUE(DvTestWaitUntil([&] { return page->RefreshCallback == nullptr; }));
    EXPECT_TRUE(DvTestWaitUntil([] { return TVfsDropboxProfileGeneralFrame::TRefreshAccountCallback::Count() == 0; }));
    EXPECT_FALSE(page->ThrobberBox->Visible());
    EXPECT_FALSE(page->ThrobberTimer->Enabled());
    EXPECT_EQ(page->DescriptionEdit->Lines().Text(), "edited meanwhile\n");
    EXPECT_EQ(page->PathRootEdit->ItemIndex(), 0);
    if (run == RunSucceeds) {
      EXPECT_EQ(page->DisplayNameEdit->Caption(), "Ann Smith");
      EXPECT_EQ(page->PathRootEdit->Items().Strings(1), "Acme's team Dropbox");
      EXPECT_EQ(edited.DisplayName(), "Ann Smith");
      EXPECT_EQ(edited.Description().Text(), "edited meanwhile\n");
      EXPECT_EQ(edited.PathRoot(), dbprHome);
    } else {
      // Nothing changed, nothing shown (a message would find no answer queued).
      EXPECT_EQ(page->DisplayNameEdit->Caption(), "Old Name");
      EXPECT_EQ(page->PathRootEdit->Items().Strings(1), "Old Team's team Dropbox");
      EXPECT_EQ(edited.RefreshToken(), "unknown-refresh");
    }
    ClosePages();
  }
  const std::string logged = TakeLog();
  ExpectNoSecretsIn(logged);
  EXPECT_THAT(AllFilesBelow(Folder.Path()), Not(HasSubstr(token)));
}

}  // namespace

namespace {

// "New OneDrive Profile" in the Profiles window: the sign-in runs while the
// window waits, then the page edits the signed-in profile, stored by Save
// under its proposed name.
TEST_F(FrameVfsOAuthProfileTest, TheProfilesWindowMakesAOneDriveProfileOnlyAfterTheSignIn)
{
  OneDrive.Control("given=Anna&display=Anna%20Berg");
  DvApplication->Install();
  auto images = std::unique_ptr<TDvImages>(TDvImages::CreateAlias(nullptr, DvGetImageManager(false)));
  TDvImages* oldImages = std::exchange(ImageManager, images.get());
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  const auto restore = VtOnScopeExit([&] {
    StateManager.reset();
    ImageManager = oldImages;
  });
  auto dialog = std::make_unique<TProfileManagerDialog>(nullptr);
  dialog->Show();
  QApplication::processEvents();
  dialog->NewListClick(dialog->NewPopup);
  TMenuItem* items = dialog->NewPopup->Items();
  TMenuItem* oneDrive = nullptr;
  for (int i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Caption() == "OneDrive Profile") oneDrive = items->Items(i);
  ASSERT_NE(oneDrive, nullptr);
  Answers.Add("TDvMessageForm", mrNone);
  oneDrive->Click();
  for (std::thread& t : Browsers) t.join();
  Browsers.clear();
  ASSERT_NE(dialog->Profile(), nullptr);
  EXPECT_TRUE(dialog->Modified());
  auto* page = dynamic_cast<TVfsOAuthProfileGeneralFrame*>(dialog->FrameList().Items(0));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->DisplayNameEdit->Caption(), "Anna Berg");
  LclTestShot(*dialog->Widget(), "profiles-onedrive");
  dialog->EditSaveClick(nullptr);
  ASSERT_NE(dialog->TreeView->GetSelected(), nullptr);
  EXPECT_EQ(dialog->TreeView->GetSelected()->Text(), "Anna's OneDrive");
  dialog.reset();
  ExpectNoSecretsIn(TakeLog());
}

}  // namespace
