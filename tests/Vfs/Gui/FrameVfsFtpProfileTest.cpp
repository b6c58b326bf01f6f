// The FTP-family profile pages in the real Profiles window over a real
// profile store in a temporary settings folder (saved profiles read back
// from disk), and the Quick Connect page against the tests' FTP and SFTP
// servers on 127.0.0.1. Screenshots of every page, light and dark.
#include "FrameVfsFtpProfile.h"

#include "DlgProfileManager.h"
#include "DlgVfsKeyGen.h"
#include "DlgVfsPrompts.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvSessionAnswers.h"
#include "DvState.h"
#include "FrameProfileBrowseRemote.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "TestServers.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiTreeView.h"
#include "VfsFtpResourceTestSupport.h"
#include "VfsFtpTestSupport.h"
#include "VfsManagerImpl.h"
#include "VfsSshdTestSupport.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>

#include <cstdlib>
#include <filesystem>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Counts the list's change notices.
struct TChangeCounter {
  int Count = 0;
  void Changed(void*) { ++Count; }
};

class FrameVfsFtpProfileTest : public VfsFtpResourceTest {
protected:
  FrameVfsFtpProfileTest()
  {
    VfsGuiRegisterProfilePages();
    DvApplication->Install();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    Window = DvTestWindow();
  }
  ~FrameVfsFtpProfileTest() override
  {
    Dialog.reset();
    Window.reset();
    StateManager.reset();
    ImageManager = OldImages;
  }

  // Light and dark, each with the program's images of that appearance.
  void Shot(TCustomForm& Form, const std::string& Name)
  {
    for (const bool dark : {false, true}) {
      Images->SetAliasTarget(DvGetImageManager(dark));
      LclTestSetDark(dark);
      LclTestShotOne(Form, Name, dark);
    }
    LclTestSetDark(false);
    Images->SetAliasTarget(DvGetImageManager(false));
  }
  static void LclTestShotOne(TCustomForm& Form, const std::string& Name, bool Dark)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    Form.Widget()->update();
    QApplication::processEvents();
    const QString path = folder + "/" + QString::fromStdString(Name) + (Dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Form.Widget()->grab().save(path));
  }

  TProfileManagerDialog& Open()
  {
    Dialog = std::make_unique<TProfileManagerDialog>(nullptr);
    Dialog->SetBounds(80, 80, 720, 520);
    Dialog->Show();
    QApplication::processEvents();
    return *Dialog;
  }
  // A new FTP profile on the pages.
  void EditNew()
  {
    auto profile = std::make_unique<TFtpProfile>();
    profile->New();
    Dialog->EditInit(std::move(profile));
    QApplication::processEvents();
  }
  template <class T>
  T& Page() const
  {
    TProfileFrameList& list = Dialog->FrameList();
    for (int i = 0; i < list.Count(); ++i)
      if (auto* page = dynamic_cast<T*>(list.Items(i))) return *page;
    throw std::runtime_error("no such page");
  }
  // Shows page I, as a click on its tab does.
  void ShowPage(int I)
  {
    Dialog->EditPageControl->SetActivePageIndex(I);
    QApplication::processEvents();
  }
  // The saved profile Name read back from the store's file.
  std::unique_ptr<TFtpProfile> Stored(const std::string& Name)
  {
    TVtXMLElement* node = nullptr;
    EXPECT_EQ(ProfileManager->NameToNode(Name, node), pnFound);
    auto profile = std::make_unique<TFtpProfile>();
    profile->Open(node);
    return profile;
  }
  // No file of the settings folder (profiles, state, recent lists, logs)
  // holds one of Passwords in clear.
  void ExpectNoPasswordOnDisk(const std::vector<std::string>& Passwords) const
  {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder.Path())) {
      if (!entry.is_regular_file()) continue;
      const std::string text = ReadTestFile(entry.path().string());
      for (const std::string& password : Passwords)
        EXPECT_EQ(text.find(password), std::string::npos) << entry.path() << " holds " << password;
    }
  }
  std::string ProfilesFileText() const
  {
    const std::string file = File("DVProfiles.xml");
    return VtFileExists(file) ? ReadTestFile(file) : "";
  }

  // The program's images, following the appearance (before any window is made).
  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  TDvImages* OldImages = std::exchange(ImageManager, Images.get());
  std::unique_ptr<TDvForm> Window;
  std::unique_ptr<TProfileManagerDialog> Dialog;
  TDvSessionAnswers Answers;
};

// The Login page's protocol-dependent fields, the URL typed into the host
// field, anonymous users and the password a saved profile lends.
TEST_F(FrameVfsFtpProfileTest, TheLoginPageFollowsTheProtocolAndReadsTypedAddresses)
{
  Open();
  EditNew();
  auto& login = Page<TVfsFtpProfileLoginFrame>();
  ASSERT_EQ(Dialog->FrameList().Count(), 6);
  EXPECT_EQ(login.ProtocolEdit->Items().Count(), 3);
  EXPECT_EQ(login.GetProtocol(), fpFTP);
  EXPECT_EQ(login.PortEdit->IntValue(), 21);
  EXPECT_EQ(login.UsernameEdit->EmptyText(), "anonymous");
  EXPECT_EQ(login.PasswordEdit->EmptyText(), FtpDefaultProfile->Global().EmailAddress());
  EXPECT_FALSE(login.AuthPanelView->Visible());
  Shot(*Dialog, "ftp-login-ftp");

  // FTP to SFTP: port, key panel, SSH controls, the local user.
  login.ProtocolEdit->ChangeItemIndex(2);
  EXPECT_EQ(login.GetProtocol(), fpSFTP);
  EXPECT_EQ(login.PortEdit->IntValue(), 22);
  EXPECT_TRUE(login.AuthPanelView->Visible());
  EXPECT_TRUE(login.SSHPanel->Visible());
  EXPECT_TRUE(login.SSHPrivateKeyFileEdit->Enabled());
  EXPECT_TRUE(login.SSHCreateKeysBtn->Enabled());
  EXPECT_FALSE(login.SSLClientCertFileEdit->Enabled());
  EXPECT_EQ(login.UsernameEdit->EmptyText(), FtpValidUserName(fpSFTP, ""));
  EXPECT_EQ(login.PasswordEdit->EmptyText(), "");
  Shot(*Dialog, "ftp-login-sftp");
  login.ProtocolEdit->ChangeItemIndex(1);
  EXPECT_EQ(login.PortEdit->IntValue(), 21);
  EXPECT_TRUE(login.SSLPanel->Visible());
  EXPECT_TRUE(login.SSLClientCertFileEdit->Enabled());
  EXPECT_FALSE(login.SSHPrivateKeyFileEdit->Enabled());
  Shot(*Dialog, "ftp-login-ftps");
  login.ProtocolEdit->ChangeItemIndex(0);
  login.UsernameEdit->ChangeText("bob");
  EXPECT_EQ(login.PasswordEdit->EmptyText(), "");
  login.UsernameEdit->ChangeText("");

  // A URL typed into the host field fills the five fields once.
  TChangeCounter changes;
  Dialog->FrameList().OnSomethingChanged = VtMethod<&TChangeCounter::Changed>(&changes);
  struct TCase {
    const char* Url;
    TFtpProtocol Protocol;
    const char* Host;
    std::int32_t Port;
    const char* User;
    const char* Password;
  };
  for (const TCase& c : {TCase{"sftp://ann:pw%40x@files.example:2222/srv", fpSFTP, "files.example", 2222, "ann", "pw@x"},
                         TCase{"ftps://host.example", fpExplicitSSL, "host.example", 21, "", ""},
                         TCase{"ftp://[::1]:2121", fpFTP, "::1", 2121, "", ""}}) {
    login.HostEdit->ChangeText(c.Url);
    changes.Count = 0;
    login.HostEditExit(login.HostEdit);
    EXPECT_EQ(login.GetProtocol(), c.Protocol) << c.Url;
    EXPECT_EQ(login.HostEdit->Text(), c.Host) << c.Url;
    EXPECT_EQ(login.PortEdit->IntValue(), c.Port) << c.Url;
    EXPECT_EQ(login.UsernameEdit->Text(), c.User) << c.Url;
    EXPECT_EQ(login.PasswordEdit->Text(), c.Password) << c.Url;
    EXPECT_EQ(changes.Count, 1) << c.Url;
    // Leaving the field again changes nothing.
    changes.Count = 0;
    login.HostEditExit(login.HostEdit);
    EXPECT_EQ(changes.Count, 0) << c.Url;
    EXPECT_EQ(login.HostEdit->Text(), c.Host) << c.Url;
  }
  // Text that is no such URL stays.
  login.HostEdit->ChangeText("http://web.example");
  login.HostEditExit(login.HostEdit);
  EXPECT_EQ(login.HostEdit->Text(), "http://web.example");

  // "anonymous" is stored empty for FTP and FTPS, kept for SFTP; the spec
  // carries no password, and no user for anonymous FTP.
  login.HostEdit->ChangeText("files.example");
  login.PasswordEdit->ChangeText("typed-secret");
  for (const auto& [item, stored] : {std::pair{0, ""}, std::pair{1, ""}, std::pair{2, "anonymous"}}) {
    login.ProtocolEdit->ChangeItemIndex(item);
    login.UsernameEdit->ChangeText("anonymous");
    login.Apply();
    EXPECT_EQ(static_cast<TFtpProfile*>(Dialog->Profile())->Login().Username(), stored) << item;
    const std::string spec = login.GetSpec();
    EXPECT_EQ(spec.find("typed-secret"), std::string::npos) << spec;
    EXPECT_EQ(spec.find("anonymous") != std::string::npos, item == 2) << spec;
  }
  ExpectNoPasswordOnDisk({"typed-secret", "pw@x"});
}

// A saved profile's password fills the field until the user types one;
// saved through the window, the profile reads back with its login and the
// password only as a secret.
TEST_F(FrameVfsFtpProfileTest, TheLoginIsSavedAndReadBackAndTypedPasswordsStay)
{
  {
    TFtpProfile saved;
    saved.New();
    saved.Login().SetHost("saved.example");
    saved.Login().SetUsername("carl");
    saved.Login().SetPassword("carl-secret");
    saved.Login().SetSavePassword(true);
    saved.Save("Saved");
  }
  Open();
  EditNew();
  auto& login = Page<TVfsFtpProfileLoginFrame>();
  login.UsernameEdit->ChangeText("carl");
  login.HostEdit->ChangeText("saved.example");
  EXPECT_EQ(login.PasswordEdit->Text(), "carl-secret");
  ASSERT_NE(login.SavePasswordEdit, nullptr);
  EXPECT_TRUE(login.SavePasswordEdit->Checked());
  login.HostEdit->ChangeText("other.example");
  EXPECT_EQ(login.PasswordEdit->Text(), "");
  // Typed: host, port and user changes leave it alone.
  login.PasswordEdit->ChangeText("mine");
  login.HostEdit->ChangeText("saved.example");
  login.PortEdit->SetIntValue(2121);
  login.PortEdit->Change();
  login.UsernameEdit->ChangeText("dora");
  EXPECT_EQ(login.PasswordEdit->Text(), "mine");

  login.ProtocolEdit->ChangeItemIndex(2);
  login.PortEdit->SetIntValue(2222);
  login.SavePasswordEdit->ClickChecked(true);
  login.SSHPrivateKeyFileEdit->ChangeText(Folder.File("id_ed25519"));
  login.DescriptionEdit->ChangeText("The build server");
  ASSERT_TRUE(Dialog->EditSave("Build"));
  const std::unique_ptr<TFtpProfile> stored = Stored("Build");
  EXPECT_EQ(stored->Login().Protocol(), fpSFTP);
  EXPECT_EQ(stored->Login().Host(), "saved.example");
  EXPECT_EQ(stored->Login().Port(), 2222);
  EXPECT_EQ(stored->Login().Username(), "dora");
  EXPECT_EQ(stored->Login().GetPassword(), "mine");
  EXPECT_TRUE(stored->Login().SavePassword());
  EXPECT_EQ(stored->Login().SSHPrivateKeyFile(), Folder.File("id_ed25519"));
  EXPECT_EQ(stored->Description().Text(), "The build server\n");
  const std::string file = ProfilesFileText();
  EXPECT_NE(file.find("saved.example"), std::string::npos);
  EXPECT_EQ(file.find("mine"), std::string::npos);
  EXPECT_EQ(file.find("carl-secret"), std::string::npos);
  ExpectNoPasswordOnDisk({"mine", "carl-secret"});
}

// "Create Keys" proposes user@host as the comment and takes the new key
// file back as a change; a cancelled certificate changes nothing; the
// certificate bar browses for ".pfx" files.
TEST_F(FrameVfsFtpProfileTest, TheCreateButtonsHandTheGeneratedFilesBack)
{
  Open();
  EditNew();
  auto& login = Page<TVfsFtpProfileLoginFrame>();
  login.ProtocolEdit->ChangeItemIndex(2);
  login.HostEdit->ChangeText("keys.example");
  login.UsernameEdit->ChangeText("erin");
  const std::string file = Folder.File("made/id_ed25519");
  VtForceDirs(Folder.File("made"));
  Answers.Add("TVfsGenerateSSHKeysDialog", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsGenerateSSHKeysDialog&>(Form);
    EXPECT_EQ(d.CommentEdit->Text(), "erin@keys.example");
    d.PrivateKeyFileEdit->ChangeText(file);
    d.OkBtn->Click();
  });
  login.SSHCreateKeysBtn->Click();
  EXPECT_TRUE(DvTestWaitUntil([&] { return login.SSHPrivateKeyFileEdit->Text() == file; }));
  EXPECT_TRUE(Dialog->Modified());
  EXPECT_TRUE(VtFileExists(file));
  login.ProtocolEdit->ChangeItemIndex(1);
  Answers.Add("TVfsGenerateSSLCertDialog", mrCancel);
  const int components = login.ComponentCount();
  login.SSLCreateCertBtn->Click();
  // The dialog frees itself once closed.
  EXPECT_TRUE(DvTestWaitUntil([&] { return Answers.Answers.empty() && login.ComponentCount() <= components; }));
  EXPECT_EQ(login.SSLClientCertFileEdit->Text(), "");

  // The certificate bar browses with the ".pfx" filter; a chosen file comes back.
  WriteTestFile(Folder.File("made/client.pfx"), "x");
  Answers.AddDialog("TDvOpenDialog", [&](QDialog& D) {
    auto& files = dynamic_cast<QFileDialog&>(D);
    auto* box = files.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemText(0).toStdString(), "Personal information exchange files");
    files.selectFile(QString::fromStdString(Folder.File("made/client.pfx")));
    D.accept();
  });
  login.SSLClientCertFileEdit->BrowseButton().Click();
  EXPECT_TRUE(DvTestWaitUntil([&] { return login.SSLClientCertFileEdit->Text() == Folder.File("made/client.pfx"); }));

  // A dialog still open when the window goes is freed with its page.
  Answers.Add("TVfsGenerateSSLCertDialog", mrNone);
  login.SSLCreateCertBtn->Click();
  EXPECT_TRUE(DvTestWaitUntil([&] { return Answers.Answers.empty(); }));
  Dialog.reset();
}

// Each detail page of a new profile follows the defaults; unchecked it
// keeps the values and stores them with the flag False; checked again it
// shows the defaults and stores only the flag.
TEST_F(FrameVfsFtpProfileTest, DetailPagesFollowTheDefaultsOrHoldTheirOwnValues)
{
  FtpDefaultProfile->Connection().SetMaxConnections(3);
  FtpDefaultProfile->Save();
  Open();
  EditNew();
  for (int i = 1; i < Dialog->FrameList().Count(); ++i) {
    auto& page = dynamic_cast<TVfsFtpProfileFrame&>(*Dialog->FrameList().Items(i));
    EXPECT_TRUE(page.UseDefaultsEdit->Visible()) << i;
    EXPECT_TRUE(page.UseDefaultsEdit->Checked()) << i;
    EXPECT_TRUE(page.UseDefaultsEdit->Enabled()) << i;
    for (int c = 0; c < page.ControlCount(); ++c)
      if (page.Controls(c) != page.UseDefaultsEdit) {
        EXPECT_FALSE(page.Controls(c)->Enabled()) << i << " " << c;
      }
  }
  auto& connection = Page<TVfsFtpProfileConnectionFrame>();
  EXPECT_EQ(connection.MaxConnectionsEdit->Position(), 3);
  connection.UseDefaultsEdit->ClickChecked(false);
  EXPECT_TRUE(connection.MaxConnectionsEdit->Enabled());
  EXPECT_EQ(connection.MaxConnectionsEdit->Position(), 3);
  connection.ReadTimeoutEdit->SetPosition(90);
  ASSERT_TRUE(Dialog->EditSave("Own"));
  {
    const std::unique_ptr<TFtpProfile> stored = Stored("Own");
    EXPECT_FALSE(stored->UseConnectionDefaults());
    EXPECT_EQ(stored->Connection().MaxConnections(), 3);
    EXPECT_EQ(stored->Connection().ReadTimeout(), 90);
    EXPECT_TRUE(stored->UseServerDefaults());
  }
  // Checked again: the defaults show, only the flag is stored.
  connection.UseDefaultsEdit->ClickChecked(true);
  EXPECT_EQ(connection.ReadTimeoutEdit->Position(), 40);
  EXPECT_FALSE(connection.ReadTimeoutEdit->Enabled());
  ASSERT_TRUE(Dialog->EditSave(""));
  {
    const std::unique_ptr<TFtpProfile> stored = Stored("Own");
    EXPECT_TRUE(stored->UseConnectionDefaults());
    EXPECT_EQ(stored->Connection().ReadTimeout(), 40);
  }
}

// Controls of one protocol follow the Login page's choice before it is
// applied; the TLS lists, the port range and the proxy fields follow their
// boxes.
TEST_F(FrameVfsFtpProfileTest, ProtocolControlsAndDependentFieldsFollowTheirChoices)
{
  Open();
  EditNew();
  auto& login = Page<TVfsFtpProfileLoginFrame>();
  auto& connection = Page<TVfsFtpProfileConnectionFrame>();
  auto& listing = Page<TVfsFtpProfileListingFrame>();
  auto& transfer = Page<TVfsFtpProfileTransferFrame>();
  auto& server = Page<TVfsFtpProfileServerFrame>();
  auto& proxy = Page<TVfsFtpProfileProxyFrame>();
  const int miscTop = listing.MiscPanel->Top();
  const char* names[] = {"ftp", "ftps", "sftp"};
  for (int item : {2, 1, 0}) {
    ShowPage(0);
    login.ProtocolEdit->ChangeItemIndex(item);
    const bool sftp = item == 2, ftps = item == 1;
    for (int i = 1; i <= 5; ++i) {
      ShowPage(i);
      Shot(*Dialog, std::string("ftp-") + Dialog->FrameList().Items(i)->Caption() + "-" + names[item]);
    }
    EXPECT_EQ(connection.PassiveEdit->Visible(), !sftp) << item;
    EXPECT_EQ(connection.DataPortMinEdit->Visible(), !sftp) << item;
    EXPECT_EQ(connection.UseHOSTEdit->Visible(), !sftp) << item;
    EXPECT_EQ(connection.TLSVersionLimitedEdit->Visible(), ftps) << item;
    EXPECT_EQ(connection.TLSVersionMinEdit->Visible(), ftps) << item;
    EXPECT_EQ(connection.ClearDataChannelEdit->Visible(), ftps) << item;
    EXPECT_EQ(listing.ListOptionsPanel->Visible(), !sftp) << item;
    EXPECT_EQ(listing.FetchIncompleteTimestampsEdit->Visible(), !sftp) << item;
    EXPECT_EQ(listing.MiscPanel->Top(), sftp ? listing.ListOptionsPanel->Top() : miscTop) << item;
    EXPECT_EQ(transfer.AggressiveOpenSSHPipeliningEdit->Visible(), sftp) << item;
    EXPECT_EQ(server.CustomInitCommandsEdit->Visible(), !sftp) << item;
  }

  // TLS: two versions; the lists follow their box and the defaults box; the
  // minimum never passes the maximum.
  login.ProtocolEdit->ChangeItemIndex(1);
  ShowPage(2);
  ASSERT_EQ(connection.TLSVersionMinEdit->Items().Count(), 2);
  EXPECT_EQ(connection.TLSVersionMinEdit->Items().Strings(0), "TLS 1.2");
  EXPECT_EQ(connection.TLSVersionMinEdit->Items().Strings(1), "TLS 1.3");
  // The stored lower bound (TLS 1.0) shows as TLS 1.2.
  EXPECT_EQ(connection.TLSVersionMinEdit->ItemIndex(), 0);
  connection.TLSVersionLimitedEdit->SetChecked2(true);
  connection.EnableControls();
  EXPECT_FALSE(connection.TLSVersionMinEdit->Enabled());
  connection.UseDefaultsEdit->ClickChecked(false);
  EXPECT_TRUE(connection.TLSVersionMinEdit->Enabled());
  connection.TLSVersionLimitedEdit->ClickChecked(false);
  EXPECT_FALSE(connection.TLSVersionMaxEdit->Enabled());
  connection.TLSVersionLimitedEdit->ClickChecked(true);
  EXPECT_TRUE(connection.TLSVersionMaxEdit->Enabled());
  // Untouched, the range is written back as stored.
  ASSERT_TRUE(Dialog->EditSave("Tls"));
  EXPECT_EQ(Stored("Tls")->Connection().TLSVersionMin(), ftpTLS10);
  connection.TLSVersionMaxEdit->SetItemIndex(0);
  connection.TLSVersionMinEdit->ChangeItemIndex(1);
  EXPECT_EQ(connection.TLSVersionMaxEdit->ItemIndex(), 1);
  connection.TLSVersionMaxEdit->ChangeItemIndex(0);
  EXPECT_EQ(connection.TLSVersionMinEdit->ItemIndex(), 0);
  ASSERT_TRUE(Dialog->EditSave(""));
  EXPECT_EQ(Stored("Tls")->Connection().TLSVersionMin(), ftpTLS12);
  EXPECT_EQ(Stored("Tls")->Connection().TLSVersionMax(), ftpTLS12);

  // Passive transfers: the port range is off; without them the box leads.
  connection.PassiveEdit->ClickChecked(true);
  EXPECT_FALSE(connection.DataPortLimitedEdit->Enabled());
  EXPECT_FALSE(connection.DataPortMinEdit->Enabled());
  connection.PassiveEdit->ClickChecked(false);
  EXPECT_TRUE(connection.DataPortLimitedEdit->Enabled());
  EXPECT_FALSE(connection.DataPortMaxEdit->Enabled());
  connection.DataPortLimitedEdit->ClickChecked(true);
  EXPECT_TRUE(connection.DataPortMaxEdit->Enabled());

  // Proxy types set their ports; SOCKS 4A has no password.
  proxy.UseDefaultsEdit->ClickChecked(false);
  EXPECT_FALSE(proxy.HostEdit->Enabled());
  proxy.EnabledEdit->ClickChecked(true);
  EXPECT_TRUE(proxy.HostEdit->Enabled());
  for (const auto& [type, port, password] :
       {std::tuple{fptSocks4A, 1080, false}, std::tuple{fptHttpProxy, 80, true}, std::tuple{fptSite, 21, true}}) {
    proxy.ProxyTypeEdit->ChangeItemIndex(static_cast<int>(type));
    EXPECT_EQ(proxy.GetProxyType(), type);
    EXPECT_EQ(proxy.PortEdit->IntValue(), port) << type;
    EXPECT_EQ(proxy.PasswordEdit->Enabled(), password) << type;
  }
}

// The default profile: Global heads the list, the detail pages have no box
// and start higher; the Global page's values are stored.
TEST_F(FrameVfsFtpProfileTest, TheDefaultProfileHasTheGlobalPageAndNoDefaultsBoxes)
{
  Open();
  EditNew();
  const int ownTop = Page<TVfsFtpProfileServerFrame>().CaseSensitiveEdit->Top();
  Dialog->EditClose(false);
  Dialog->TreeView->ClearSelection();
  Dialog->TreeView->SetSelected(Dialog->TreeView->GetItems().GetFirstNode());
  Dialog->TreeViewChange(nullptr);
  QApplication::processEvents();
  ASSERT_EQ(Dialog->FrameList().Count(), 6);
  auto& global = dynamic_cast<TVfsFtpProfileGlobalFrame&>(*Dialog->FrameList().Items(0));
  EXPECT_EQ(global.EmailAddressEdit->Text(), FtpDefaultEmailAddress);
  EXPECT_NE(global.ASCIITypesEdit->Text().find("*.txt"), std::string::npos);
  auto& server = Page<TVfsFtpProfileServerFrame>();
  EXPECT_FALSE(server.UseDefaultsEdit->Visible());
  EXPECT_LT(server.CaseSensitiveEdit->Top(), ownTop);
  EXPECT_TRUE(server.CaseSensitiveEdit->Enabled());
  EXPECT_TRUE(server.CustomInitCommandsEdit->Visible());
  EXPECT_TRUE(Page<TVfsFtpProfileConnectionFrame>().TLSVersionMinEdit->Visible());
  EXPECT_TRUE(Page<TVfsFtpProfileTransferFrame>().AggressiveOpenSSHPipeliningEdit->Visible());
  for (int i = 0; i < 6; ++i) {
    ShowPage(i);
    Shot(*Dialog, std::string("ftp-default-") + Dialog->FrameList().Items(i)->Caption());
  }
  ShowPage(0);
  global.EmailAddressEdit->ChangeText("me@example.org");
  global.ASCIITypesEdit->ChangeText("*.txt\n*.md\n");
  server.CaseSensitiveEdit->ClickChecked(false);
  ASSERT_TRUE(Dialog->EditSave(""));
  FtpDefaultProfile->Refresh();
  EXPECT_EQ(FtpDefaultProfile->Global().EmailAddress(), "me@example.org");
  EXPECT_EQ(FtpDefaultProfile->Global().ASCIITypesText(), "*.txt;*.md");
  EXPECT_FALSE(FtpDefaultProfile->Server().CaseSensitive());
}

// Quick Connect: the page hosted by a window browses the typed address;
// Cancel hands nothing over, OK the typed password (in memory, and with
// "Save password" into the profile stored under its automatic name).
class FrameVfsFtpQuickConnectTest : public FrameVfsFtpProfileTest {
protected:
  FrameVfsFtpQuickConnectTest()
  {
    EXPECT_TRUE(VfsRegisterFtpResource(*VfsManager(), Policies));
    VfsManager()->SetProfileManager(ProfileManager.get());
    VfsGuiInstallPrompts();
    Host = std::make_unique<TDvForm>(nullptr);
    Host->SetBounds(120, 120, 420, 460);
    QuickPage = new TVfsFtpProfileUnnamedFrame(Host.get());
    QuickPage->SetParent(Host.get());
    QuickPage->SetAlign(alClient);
    Host->Show();
    QApplication::processEvents();
  }
  ~FrameVfsFtpQuickConnectTest() override
  {
    bool done = false;
    TDoneFlag flag{&done};
    QuickPage->FreeEx(VtMethod<&TDoneFlag::Done>(&flag));
    DvTestWaitUntil([&] { return done; });
    Host.reset();
    VfsGuiUninstallPrompts();
    VfsManager()->SetProfileManager(nullptr);
  }
  struct TDoneFlag {
    bool* Flag;
    void Done(void*) { *Flag = true; }
  };
  // The names below the root once the browse frame listed them.
  std::vector<std::string> Browse()
  {
    QuickPage->BrowseClick(QuickPage->BrowseBtn);
    TUiTreeView& tree = *QuickPage->BrowseFrame->TreeView;
    EXPECT_TRUE(DvTestWaitUntil([&] { return !QuickPage->BrowseFrame->Busy() && tree.GetItems().GetFirstNode(); }));
    // The placeholder gives way to the root's node once the root is loaded.
    tree.GetItems().GetFirstNode()->SetExpanded(true);
    const auto listed = [&] {
      TUiTreeNode* first = tree.GetItems().GetFirstNode();
      return !QuickPage->BrowseFrame->Busy() && first && first->Count() > 0;
    };
    EXPECT_TRUE(DvTestWaitUntil(listed)) << "answers left " << Answers.Answers.size();
    TUiTreeNode* root = tree.GetItems().GetFirstNode();
    if (!root) return {};
    std::vector<std::string> names;
    for (TUiTreeNode* child = root->GetFirstChild(); child; child = child->GetNextSibling())
      names.push_back(child->Text());
    return names;
  }
  TVfsFtpResource* ResourceOf(const std::string& ASpec)
  {
    std::string spec = ASpec;
    const IVfsEntryExRef root = VfsManager()->GetRootEntry(spec);
    return root ? dynamic_cast<TVfsFtpResource*>(root->Resource()) : nullptr;
  }
  void Close(TModalResult Result)
  {
    Host->SetModalResult(Result);
    EXPECT_TRUE(QuickPage->CloseQuery());
    Host->SetModalResult(mrNone);
  }

  std::unique_ptr<TDvForm> Host;
  TVfsFtpProfileUnnamedFrame* QuickPage = nullptr;
};

TEST_F(FrameVfsFtpQuickConnectTest, AnFtpAddressIsBrowsedAndOkHandsThePasswordOver)
{
  if (!FtpTestHavePyftpdlib()) GTEST_SKIP() << "python3-pyftpdlib is not installed";
  TTestFolder served;
  VtForceDirs(served.File("pub/docs"));
  VtForceDirs(served.File("incoming"));
  TTestServer server({FtpTestPython(), FtpTestServerScript(), "ftp", served.Path(), FtpTestUser, FtpTestPassword});
  ASSERT_NE(server.Port(), 0);
  const std::string address = "ftp://" + std::string(FtpTestUser) + "@127.0.0.1:" + std::to_string(server.Port());
  QuickPage->SetSpec(address + "/");
  EXPECT_FALSE(QuickPage->AuthPanelView->Visible());
  EXPECT_TRUE(QuickPage->BrowsePanel->Visible());
  EXPECT_TRUE(QuickPage->BrowseBtn->Enabled());
  QuickPage->PasswordEdit->ChangeText(FtpTestPassword);
  ASSERT_NE(QuickPage->SavePasswordEdit, nullptr);
  QuickPage->SavePasswordEdit->ClickChecked(false);
  // Cancel: the password stays with the page.
  const std::string spec = QuickPage->GetSpec();
  EXPECT_EQ(spec.find(FtpTestPassword), std::string::npos);
  Close(mrCancel);
  TVfsFtpResource* resource = ResourceOf(spec);
  ASSERT_NE(resource, nullptr);
  EXPECT_FALSE(resource->PasswordSet());
  // OK hands it over; the connection then logs in without a prompt.
  Close(mrOK);
  EXPECT_TRUE(resource->PasswordSet());
  EXPECT_EQ(Browse(), (std::vector<std::string>{"incoming", "pub"}));
  Shot(*Host, "ftp-quick-connect");
  // Without "Save password" nothing is stored.
  EXPECT_EQ(ProfilesFileText().find(FtpTestPassword), std::string::npos);
  TVtXMLElement* node = nullptr;
  EXPECT_NE(ProfileManager->NameToNode("127.0.0.1", node), pnFound);
  ExpectNoPasswordOnDisk({FtpTestPassword});
}

// An anonymous login: no user in the spec, the e-mail address as password.
TEST_F(FrameVfsFtpQuickConnectTest, AnAnonymousFtpAddressBrowsesVsftpd)
{
  if (!TVsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
  TTestFolder served;
  VtForceDirs(served.File("released"));
  TVsftpdTestServer server(served.Path());
  ASSERT_NE(server.Port(), 0);
  QuickPage->HostEdit->ChangeText("ftp://anonymous@127.0.0.1:" + std::to_string(server.Port()));
  QuickPage->HostEditExit(QuickPage->HostEdit);
  EXPECT_EQ(QuickPage->GetSpec(), "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/");
  EXPECT_EQ(QuickPage->PasswordEdit->EmptyText(), FtpDefaultProfile->Global().EmailAddress());
  // vsftpd starts in the served folder: the tree leads down to it.
  const std::string top = served.Path().substr(1, served.Path().find('/', 1) - 1);
  EXPECT_EQ(Browse(), (std::vector<std::string>{top}));
  TUiTreeNode* node = QuickPage->BrowseFrame->TreeView->GetItems().GetFirstNode();
  std::string path = served.Path().substr(1);
  if (path.back() != '/') path += '/';
  while (node && !path.empty()) {
    const std::string name = path.substr(0, path.find('/'));
    path.erase(0, name.size() + 1);
    node->SetExpanded(true);
    EXPECT_TRUE(DvTestWaitUntil([&] { return !QuickPage->BrowseFrame->Busy() && node->GetFirstChild(); })) << name;
    TUiTreeNode* child = node->GetFirstChild();
    while (child && child->Text() != name) child = child->GetNextSibling();
    node = child;
  }
  ASSERT_NE(node, nullptr) << served.Path();
  node->SetExpanded(true);
  EXPECT_TRUE(DvTestWaitUntil([&] { return !QuickPage->BrowseFrame->Busy() && node->GetFirstChild(); }));
  ASSERT_NE(node->GetFirstChild(), nullptr);
  EXPECT_EQ(node->GetFirstChild()->Text(), "released");
  Close(mrOK);
}

TEST_F(FrameVfsFtpQuickConnectTest, AnSftpAddressWithSavePasswordBecomesASavedProfile)
{
  if (!HaveAsyncssh()) GTEST_SKIP() << "python3-asyncssh is not installed";
  TTestFolder served;
  VtForceDirs(served.File("home/alice"));
  WriteTestFile(served.File("home/readme.txt"), "hello");
  TTestFolder keys;
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + keys.File("host") + " >/dev/null").c_str()), 0);
  // No key or agent of the user's takes part.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  VtForceDirs(Folder.File("home/.ssh"));
  ::setenv("HOME", Folder.File("home").c_str(), 1);
  ::unsetenv("SSH_AUTH_SOCK");
  const auto restore = VtOnScopeExit([&savedHome] { ::setenv("HOME", savedHome.c_str(), 1); });
  TTestServer server({FtpTestPython(), VFS_SFTP_TEST_SERVER, served.Path(), "sftp-Pw-7", keys.File("host")});
  ASSERT_NE(server.Port(), 0);
  Answers.Add("Unknown Host Key", mrNone, [](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsSftpValidateKeyDialog&>(Form);
    d.AddToCacheEdit->SetChecked(true);
    d.OkBtn->Click();
  });
  QuickPage->HostEdit->ChangeText("sftp://alice@127.0.0.1:" + std::to_string(server.Port()));
  QuickPage->HostEditExit(QuickPage->HostEdit);
  EXPECT_EQ(QuickPage->GetProtocol(), fpSFTP);
  EXPECT_FALSE(QuickPage->AuthPanelView->Visible());
  QuickPage->PasswordEdit->ChangeText("sftp-Pw-7");
  QuickPage->SavePasswordEdit->ClickChecked(true);
  EXPECT_EQ(Browse(), (std::vector<std::string>{"home"}));
  Close(mrOK);
  // Stored under its automatic name, the password a secret of the store.
  TVtXMLElement* node = nullptr;
  const std::string name = "alice@127.0.0.1";
  ASSERT_EQ(ProfileManager->NameToNode(name, node), pnFound) << ProfilesFileText();
  const std::unique_ptr<TFtpProfile> stored = Stored(name);
  EXPECT_EQ(stored->Login().GetPassword(), "sftp-Pw-7");
  EXPECT_TRUE(stored->Login().SavePassword());
  EXPECT_EQ(ProfilesFileText().find("sftp-Pw-7"), std::string::npos);
  ExpectNoPasswordOnDisk({"sftp-Pw-7"});
}

}  // namespace

namespace {

// Under the ban on saved passwords the box is a notice, the login stores
// SavePassword False, and the password goes only to the resource's memory.
TEST_F(FrameVfsFtpQuickConnectTest, TheSavedPasswordBanLeavesThePasswordInMemoryOnly)
{
  WriteTestFile(File("policies"), "DisableSavedPasswords=yes\n");
  const TDvAdminPolicies banned(File("policies"));
  VfsGuiSetAdminPolicies(&banned);
  const auto restore = VtOnScopeExit([] { VfsGuiSetAdminPolicies(nullptr); });
  auto* page = new TVfsFtpProfileUnnamedFrame(Host.get());
  EXPECT_EQ(page->SavePasswordEdit, nullptr);
  page->SetSpec("ftp://ban@127.0.0.1:2121/");
  page->PasswordEdit->ChangeText("ban-secret");
  page->CopyPasswordToProfile();
  TVfsFtpResource* resource = ResourceOf("ftp://ban@127.0.0.1:2121/");
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->PasswordSet());
  EXPECT_FALSE(resource->FtpProfile().Login().SavePassword());
  EXPECT_TRUE(resource->FtpProfile().GetUnnamed());
  delete page;

  Open();
  EditNew();
  auto& login = Page<TVfsFtpProfileLoginFrame>();
  EXPECT_EQ(login.SavePasswordEdit, nullptr);
  login.HostEdit->ChangeText("ban.example");
  login.PasswordEdit->ChangeText("ban-secret");
  Shot(*Dialog, "ftp-login-saved-passwords-banned");
  ASSERT_TRUE(Dialog->EditSave("Banned"));
  EXPECT_FALSE(Stored("Banned")->Login().SavePassword());
  ExpectNoPasswordOnDisk({"ban-secret"});
}

}  // namespace
