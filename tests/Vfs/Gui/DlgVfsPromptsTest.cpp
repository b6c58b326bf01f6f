// The remote prompts' dialogs offscreen, answered through the modal-session
// queue: what each shows of its caller's values and what it reports back,
// the keyboard keys that may and may not accept a host key, server texts
// shown literally, the certificate viewer against openssl's own reading of
// a certificate of the test's, the seams the windowed program fills, and a
// WebDAV login through the installed dialog under the ban on saved passwords.
#include "DlgVfsPrompts.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvGuiTestSupport.h"
#include "DvImageNames.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "VfsCertTestSupport.h"
#include "VfsCertificateInfo.h"
#include "VfsDavTestSupport.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsRemotePrompts.h"
#include "VfsWebDAV.h"
#include "VtFileAPIShell.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Fixture for the prompt dialogs. Each test queues what the user does in Answers, opens a dialog
// over Window and runs the loop until the done procedure has reported.
class DlgVfsPromptsTest : public TDvSettingsFolderTest {
protected:
  DlgVfsPromptsTest() { Window = DvTestWindow(); }
  // The dialogs hold a plain pointer to the policies. It is cleared here because the destructor
  // body runs before the member Policies is freed.
  ~DlgVfsPromptsTest() override { VfsGuiSetAdminPolicies(nullptr); }

  // Runs the loop until Done holds.
  template <class F>
  void Wait(F Done)
  {
    EXPECT_TRUE(DvTestRunUntil(Done));
  }

  // Presses Key on the dialog's focused control.
  static void Press(TCustomForm& Form, Qt::Key Key)
  {
    // The window is activated first so that one of its controls can have the focus. If none has,
    // the key goes to the form itself.
    Form.Widget()->activateWindow();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.Widget();
    QTest::keyClick(target, Key);
  }

  // Puts the ban on saved passwords in force for dialogs created afterwards. The file has to be
  // written before the policies object reads it.
  void Ban()
  {
    WriteTestFile(File("policies"), "DisableSavedPasswords=yes\n");
    Policies = std::make_unique<TDvAdminPolicies>(File("policies"));
    VfsGuiSetAdminPolicies(Policies.get());
  }

  static void WriteTestFile(const std::string& Name, const std::string& Text)
  {
    // The temporary stream is closed at the end of the statement, so the text is on disk when the
    // next call reads the file.
    std::ofstream(Name, std::ios::binary) << Text;
  }

  std::unique_ptr<TDvForm> Window;
  // Has to outlive every use of the pointer given to the dialogs, the stores and the profiles.
  std::unique_ptr<TDvAdminPolicies> Policies;
  TDvSessionAnswers Answers;
};

// ---------------------------------------------------------------------------
// Host keys

enum TKeyAction { kaConnect, kaCancel, kaEscape, kaEnter };

TEST_F(DlgVfsPromptsTest, HostKeyDialogsReportWhatTheUserChoseAndEnterNeverAcceptsAChangedKey)
{
  struct TCase {
    const char* Name;
    bool Changed;
    TKeyAction Action;
    // The state of the box when the dialog opens. No case changes it, so it is also the state to
    // be reported.
    bool Box;
    // Whether the key counts as accepted at the end, independent of the box.
    bool Accepted;
  };
  const TCase cases[] = {
      {"unknown, Connect with the box", false, kaConnect, true, true},
      {"unknown, Connect without", false, kaConnect, false, true},
      {"unknown, Cancel", false, kaCancel, true, false},
      {"unknown, Escape", false, kaEscape, true, false},
      {"unknown, Enter connects", false, kaEnter, false, true},
      {"changed, Connect with the box", true, kaConnect, true, true},
      {"changed, Cancel", true, kaCancel, false, false},
      {"changed, Escape", true, kaEscape, true, false},
      {"changed, Enter refuses", true, kaEnter, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string host = c.Changed ? "example.net:2222" : "example.net";
    // Tags and an ampersand stand in for a hostile server text; the caption must contain them
    // unchanged.
    const std::string fingerprint = "SHA256:abc<b>def</b>&x";
    std::optional<std::pair<bool, bool>> answer;
    Answers.Add(c.Changed ? "Changed Host Key" : "Unknown Host Key", mrNone, [&](TCustomForm& Form) {
      // The cast to a reference throws if the form has another type. It also holds for the
      // changed-key dialog, which shares this interface.
      auto& d = dynamic_cast<TVfsSftpValidateKeyDialog&>(Form);
      EXPECT_EQ(d.HostValueLbl->Caption(), host);
      EXPECT_EQ(d.FingerprintValueLbl->Caption(), fingerprint);
      EXPECT_EQ(d.AddToCacheEdit->Checked(), c.Box);
      EXPECT_EQ(d.OkBtn->Caption(), "&Connect");
      // The default button decides what Enter does: Connect for an unknown key, Cancel for a
      // changed one, so a careless Enter cannot accept a changed key.
      EXPECT_EQ(d.OkBtn->Default(), !c.Changed);
      EXPECT_EQ(d.CancelBtn->Default(), c.Changed);
      // The values stand right of the wider caption.
      EXPECT_GT(d.HostValueLbl->Left(), d.FingerprintLbl->Left());
      if (c.Action == kaConnect && c.Box)
        LclTestShot(*Form.Widget(), c.Changed ? "changed-host-key" : "unknown-host-key");
      switch (c.Action) {
        case kaConnect: d.OkBtn->Click(); break;
        case kaCancel: d.CancelBtn->Click(); break;
        case kaEscape: Press(Form, Qt::Key_Escape); break;
        case kaEnter: Press(Form, Qt::Key_Return); break;
      }
    });
    const auto done = [&](bool Accepted, bool Box) {
      // The done procedure must run once for a dialog, whichever way it was closed.
      EXPECT_FALSE(answer.has_value()) << "called twice";
      answer = std::make_pair(Accepted, Box);
    };
    if (c.Changed) TVfsSftpValidateChangedKeyDialog::ShowModalAsyncEx(Window.get(), host, fingerprint, c.Box, done);
    else TVfsSftpValidateKeyDialog::ShowModalAsyncEx(Window.get(), host, fingerprint, c.Box, done);
    Wait([&] { return answer.has_value(); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, c.Accepted);
    // The box is reported even after a refusal, as in "unknown, Cancel", where it stays ticked.
    EXPECT_EQ(answer->second, c.Box);
  }
}

TEST_F(DlgVfsPromptsTest, ALongFingerprintWidensTheUnknownKeyDialog)
{
  int shortWidth = 0;
  int longWidth = 0;
  // 120 characters, far longer than a usual fingerprint.
  const std::string longPrint(120, 'f');
  for (const std::string& print : {std::string("SHA256:short"), longPrint}) {
    bool done = false;
    Answers.Add("Unknown Host Key", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsSftpValidateKeyDialog&>(Form);
      (print == longPrint ? longWidth : shortWidth) = d.ClientWidth();
      // The label must end inside the dialog, and the check below requires it to be as wide as its
      // text. Together they rule out a fingerprint cut off at the edge or within the label.
      EXPECT_LE(d.FingerprintValueLbl->Left() + d.FingerprintValueLbl->Width(), d.ClientWidth());
      TCanvas canvas;
      // The text has to be measured in the label's own font, or the width would not be comparable.
      d.FingerprintValueLbl->InitCanvasFont(canvas);
      EXPECT_GE(d.FingerprintValueLbl->Width(), canvas.TextWidth(print));
      if (print == longPrint) LclTestShot(*Form.Widget(), "unknown-host-key-long");
      d.CancelBtn->Click();
    });
    TVfsSftpValidateKeyDialog::ShowModalAsyncEx(Window.get(), "h", print, false, [&](bool, bool) { done = true; });
    Wait([&] { return done; });
  }
  // The growth must come from the text, as the two dialogs differ in nothing else.
  EXPECT_GT(longWidth, shortWidth);
}

TEST_F(DlgVfsPromptsTest, TheDoneProcedureRunsOnceAsRefusedWhenTheOwnerWindowGoesFirst)
{
  // Each dialog, opened over the window; the window is freed while it shows.
  using TOpen = std::function<void(TComponent*, std::function<void(bool)>)>;
  // Pairs a caption with a function that opens the dialog. The done procedures have different
  // parameters, so each opener reduces its own to the accepted flag.
  const std::vector<std::pair<const char*, TOpen>> dialogs = {
      {"Unknown Host Key",
       [](TComponent* O, auto Done) {
         TVfsSftpValidateKeyDialog::ShowModalAsyncEx(O, "h", "f", true, [Done](bool A, bool) { Done(A); });
       }},
      {"Changed Host Key",
       [](TComponent* O, auto Done) {
         TVfsSftpValidateChangedKeyDialog::ShowModalAsyncEx(O, "h", "f", true, [Done](bool A, bool) { Done(A); });
       }},
      {"TVfsValidateSSLCertDialog",
       [](TComponent* O, auto Done) {
         TVfsValidateSSLCertDialog::ShowModalAsyncEx(O, {}, false, false, false, true,
                                                     [Done](bool A, bool) { Done(A); });
       }},
      {"Invalid Login",
       [](TComponent* O, auto Done) {
         // The dialog starts with the password "p", yet a refusal must report an empty one.
         TVfsFtpLoginDialog::ShowModalAsyncEx(O, lptInvalidLogin, fpFTP, "h", 21, "u", "p", true,
                                              [Done](bool A, const std::string&, const std::string& P, bool) {
                                                EXPECT_EQ(P, "");
                                                Done(A);
                                              });
       }},
      {"Authentication Required",
       [](TComponent* O, auto Done) {
         TVfsHttpLoginDialog::ShowModalAsyncEx(O, "https://h/", "r", false, "u", "p", true, true,
                                               [Done](bool A, const std::string&, const std::string&, bool) { Done(A); });
       }},
      {"Enter Passphrase",
       [](TComponent* O, auto Done) {
         // This done procedure gets the text first and the flag second, the reverse of the others.
         TVfsSftpPassphraseDialog::ShowModalAsyncEx(O, "k", "old", [Done](const std::string&, bool A) { Done(A); });
       }},
      {"Keyboard Authorization",
       [](TComponent* O, auto Done) {
         // The dialog receives a plain pointer to the responses. The done procedure holds a share
         // of the vector, which keeps it alive until the dialog has reported.
         auto responses = std::make_shared<std::vector<std::string>>();
         TVfsSftpKeyboardAuthDialog::ShowModalAsyncEx(O, "", {"Code:"}, {false}, responses.get(),
                                                      [responses, Done](bool A) {
                                                        EXPECT_TRUE(responses->empty());
                                                        Done(A);
                                                      });
       }},
  };
  for (const auto& [caption, open] : dialogs) {
    SCOPED_TRACE(caption);
    // The pass before freed the window, so the next dialog needs a new owner.
    if (!Window) Window = DvTestWindow();
    int calls = 0;
    // Starts as true, so a done procedure reporting refusal has to change it.
    bool accepted = true;
    // Frees the owner while its dialog is showing, from within that dialog's own handler. The
    // dialog has to report its refusal although nobody pressed a button.
    Answers.Add(caption, mrNone, [&](TCustomForm&) { Window.reset(); });
    open(Window.get(), [&](bool Accepted) {
      ++calls;
      accepted = Accepted;
    });
    Wait([&] { return calls > 0; });
    // Some more rounds of events, so that a delayed second call would be counted.
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(accepted);
  }
}

// ---------------------------------------------------------------------------
// Certificates

TEST_F(DlgVfsPromptsTest, CertificateRowsShowTheMarkAndTextOfEachVerdict)
{
  // The three low bits are the three verdicts, so the loop covers their eight combinations. Mask
  // 5, for example, is a trusted authority and a matching name with a wrong date.
  for (int mask = 0; mask < 8; ++mask) {
    const bool authority = (mask & 1) != 0, date = (mask & 2) != 0, name = (mask & 4) != 0;
    SCOPED_TRACE(mask);
    std::optional<std::pair<bool, bool>> answer;
    Answers.Add("TVfsValidateSSLCertDialog", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsValidateSSLCertDialog&>(Form);
      const struct {
        TUiImage* Image;
        TUiLabel* Label;
        bool Valid;
        const char* Yes;
        const char* No;
      } rows[] = {
          {d.CertAuthorityImage, d.CertAuthorityLbl, authority,
           "The security certificate is from a trusted certifying authority.",
           "The security certificate was issued by a company you have not chosen to trust.  View the certificate "
           "to determine whether you want to trust the certifying authority."},
          {d.DateImage, d.DateLbl, date, "The security certificate date is valid.",
           "The security certificate has expired or is not yet valid."},
          {d.CommonNameImage, d.CommonNameLbl, name,
           "The security certificate has a valid name matching the name of the site you are trying to connect to.",
           "The name on the security certificate is invalid or does not match the name of the site."},
      };
      // Each row depends on its own verdict; a wrong date must not change the mark or the text of
      // the name.
      for (const auto& row : rows) {
        EXPECT_EQ(row.Image->ImageIndex(), row.Valid ? 55 : 54);
        EXPECT_EQ(row.Label->Caption(), row.Valid ? row.Yes : row.No);
      }
      // The box starts ticked for even masks, which lets both states meet each way of closing.
      EXPECT_EQ(d.AddToCacheEdit->Checked(), mask % 2 == 0);
      if (mask == 2) LclTestShot(*Form.Widget(), "validate-certificate");
      // Masks 0 to 3 close by Escape, 4 and 5 by Cancel, 6 and 7 by OK. Acceptance follows the
      // button alone: mask 6 is accepted although the authority is not trusted.
      if (mask < 4) Press(Form, Qt::Key_Escape);
      else if (mask < 6) d.CancelBtn->Click();
      else d.OkBtn->Click();
    });
    TVfsValidateSSLCertDialog::ShowModalAsyncEx(Window.get(), {}, authority, date, name, mask % 2 == 0,
                                                [&](bool A, bool B) { answer = std::make_pair(A, B); });
    Wait([&] { return answer.has_value(); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->first, mask >= 6);
    EXPECT_EQ(answer->second, mask % 2 == 0);
  }
  // Ties the numbers used in the rows to the named images, so renumbering the image list fails
  // here too.
  EXPECT_EQ(imgValidateSSLCertInvalid, 54);
  EXPECT_EQ(imgValidateSSLCertValid, 55);
}

// The viewer on a certificate of the test's own, against openssl's reading.
TEST_F(DlgVfsPromptsTest, TheViewerShowsWhatOpensslReadsOfTheCertificate)
{
  const TVfsTestCertificate certificate(Folder.Path());
  const std::string& der = certificate.DER;
  ASSERT_FALSE(der.empty());
  // The expected values stand in the order of the viewer's rows: subject, issuer, the two dates,
  // the serial number and the fingerprints.
  std::vector<std::string> expected = TVfsTestCertificate::SubjectParts();
  for (const std::string& part : TVfsTestCertificate::IssuerParts()) expected.push_back(part);
  // The certificate holds its dates in UTC, while the viewer shows them in local time.
  for (const std::string& value :
       {DateTimeToStrEx(VtUTCToLocalTime(certificate.NotBefore)), DateTimeToStrEx(VtUTCToLocalTime(certificate.NotAfter)),
        certificate.Serial, certificate.MD5, certificate.SHA1, certificate.SHA256})
    expected.push_back(value);
  // The serial number is written as two-digit bytes, so 1 appears as "01" between the colons.
  EXPECT_EQ(certificate.Serial, "ab:01:ff");

  bool closed = false;
  Answers.Add("TVfsValidateSSLCertDialog", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsValidateSSLCertDialog&>(Form);
    // Queued from within the first dialog's handler, before the click that opens the viewer over
    // it.
    Answers.Add("View Certificate", mrNone, [&](TCustomForm& Viewer) {
      auto& v = dynamic_cast<TVfsViewSSLCertDialog&>(Viewer);
      std::vector<std::string> shown;
      for (TUiLabel* label : v.ValueLbls) shown.push_back(label->Caption());
      // Comparing the whole lists checks the number and order of the rows as well as their text.
      EXPECT_EQ(shown, expected);
      EXPECT_EQ(v.CaptionLbls.back()->Caption(), "SHA256 fingerprint:");
      LclTestShot(*Viewer.Widget(), "view-certificate");
      v.CloseBtn->Click();
    });
    d.ViewCertificateBtn->Click();
    // The trust dialog stays open behind the viewer.
    Wait([&] { return Answers.Answers.empty(); });
    // Closing the viewer must not close the dialog below. The extra rounds give such a close the
    // time to happen before the check.
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_TRUE(d.Visible());
    d.CancelBtn->Click();
  });
  TVfsValidateSSLCertDialog::ShowModalAsyncEx(Window.get(), TVtCertificate{der, {}}, false, true, true, false,
                                              [&](bool, bool) { closed = true; });
  Wait([&] { return closed; });
}

// ---------------------------------------------------------------------------
// Logins

TEST_F(DlgVfsPromptsTest, TheFtpLoginShowsTheSiteAndReportsTheUserAsItsKindSays)
{
  struct TCase {
    const char* Name;
    TVfsFtpLoginPromptType Type;
    TFtpProtocol Protocol;
    std::string User;
    // The expected site line. A password-only prompt names the user in it; the refused login
    // leaves the user out, even for "bob", because it has a field for the name.
    std::string Site;
    const char* Caption;
    // The user the caller must get back for a refused login; for password-only prompts the test
    // compares with User instead.
    std::string ReportedUser;
  };
  // SFTP without a user means the local account name, FTP without one means "anonymous".
  const std::string local = VtGetUsername();
  const TCase cases[] = {
      {"SFTP, password only, no user", lptEnterPassword, fpSFTP, "", "sftp://" + local + "@host.example:2022/",
       "Enter Password", ""},
      {"FTP, password only, no user", lptEnterPassword, fpFTP, "", "ftp://anonymous@host.example:2022/",
       "Enter Password", ""},
      {"SFTP, refused", lptInvalidLogin, fpSFTP, "", "sftp://host.example:2022/", "Invalid Login", "typed"},
      {"FTP, refused", lptInvalidLogin, fpFTP, "bob", "ftp://host.example:2022/", "Invalid Login", "typed"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<std::tuple<bool, std::string, std::string, bool>> answer;
    Answers.Add(c.Caption, mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsFtpLoginDialog&>(Form);
      EXPECT_EQ(d.SpecPanel->Caption(), c.Site);
      EXPECT_EQ(d.PasswordEdit->EchoMode(), emPassword);
      EXPECT_EQ(d.PasswordEdit->Text(), "old");
      EXPECT_EQ(d.UsernameLbl == nullptr, c.Type == lptEnterPassword);
      if (c.Type == lptInvalidLogin) {
        // The local name is only a hint in the empty field, not its text, so it is not taken for
        // something typed.
        EXPECT_EQ(d.UsernameEdit->EmptyText(), c.Protocol == fpSFTP ? local : "");
        d.UsernameEdit->SetText("typed");
      }
      LclTestShot(*Form.Widget(), std::string("ftp-login-") + (c.Type == lptInvalidLogin ? "invalid" : "password") +
                                      (c.Protocol == fpSFTP ? "-sftp" : "-ftp"));
      d.PasswordEdit->SetText("new");
      d.OkBtn->Click();
    });
    TVfsFtpLoginDialog::ShowModalAsyncEx(
        Window.get(), c.Type, c.Protocol, "host.example", 2022, c.User, "old", true,
        [&](bool OK, const std::string& U, const std::string& P, bool S) { answer = std::make_tuple(OK, U, P, S); });
    Wait([&] { return answer.has_value(); });
    ASSERT_TRUE(answer.has_value());
    // A password-only prompt reports the user as the caller gave it. An empty name stays empty
    // although the site line shows the local name or "anonymous".
    EXPECT_EQ(*answer, std::make_tuple(true, c.Type == lptInvalidLogin ? c.ReportedUser : c.User, std::string("new"),
                                       true));
  }
}

TEST_F(DlgVfsPromptsTest, TypingAUserOfASavedProfileFillsItsPasswordUntilThePasswordIsEdited)
{
  // A profile manager of the test's own with what it depends on. Members are freed in reverse
  // order, so the policies, to which manager and store hold pointers, go last.
  struct TProfiles {
    TDvAdminPolicies Policies;
    std::unique_ptr<TProfileManager> Manager = std::make_unique<TProfileManager>();
    TFtpDefaultProfile Default;
    explicit TProfiles(const std::string& Dir) : Policies(Dir + "/no-policies")
    {
      // The profile kinds have to be registered before the manager loads or saves profiles of that
      // kind; the destructor takes them out again.
      EXPECT_TRUE(VfsFtpRegisterProfileKinds(Policies));
      Manager->SetPolicies(&Policies);
      auto store = std::make_unique<TProfileCryptoStore>();
      // Keeps the secrets in a key file below the test's folder and leaves the desktop keyring
      // alone.
      store->SetUseKeyring(false);
      store->SetKeyFileDir(Dir + "/keys");
      store->SetPolicies(&Policies);
      Manager->SetSecretStore(std::move(store));
    }
    ~TProfiles() { VfsFtpUnregisterProfileKinds(); }
  } profiles(Folder.Path());
  ASSERT_EQ(profiles.Manager->LoadGlobal(), "");
  profiles.Default.SetManager(profiles.Manager.get());
  profiles.Default.Open();
  // The default profile is entered by address, so it is removed again at the end, before it is
  // freed.
  profiles.Manager->InstanceAdd(&profiles.Default);
  {
    // A saved profile of its own block: by the time the dialog looks for the password, it has to
    // come from the manager, not from this object.
    TFtpProfile profile;
    profile.SetManager(profiles.Manager.get());
    profile.New();
    profile.Login().SetHost("files.example");
    profile.Login().SetUsername("anna");
    profile.Login().SetPassword("saved secret");
    profile.Login().SetSavePassword(true);
    profile.Save("Files");
  }
  // The dialog searches the global manager. Ownership moves there for the test, which leaves
  // profiles.Manager empty until both are moved back below.
  std::unique_ptr<TProfileManager> kept = std::move(ProfileManager);
  ProfileManager = std::move(profiles.Manager);
  {
    std::string found;
    bool save = false;
    // Checks the lookup by itself first, so a failure in the dialog below points to the dialog.
    ASSERT_TRUE(FtpFindPasswordFromProfile(fpFTP, "anna", "files.example", 21, found, save));
  }
  std::optional<std::string> password;
  Answers.Add("Invalid Login", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsFtpLoginDialog&>(Form);
    EXPECT_EQ(d.PasswordEdit->Text(), "initial");
    EXPECT_FALSE(d.SavePasswordEdit->Checked());
    // A name known for this host and port brings its password and also ticks the box, as the
    // profile has the password saved.
    d.UsernameEdit->ChangeText("anna");
    EXPECT_EQ(d.PasswordEdit->Text(), "saved secret");
    EXPECT_TRUE(d.SavePasswordEdit->Checked());
    d.UsernameEdit->ChangeText("annabel");
    // "annabel" has no profile, so the saved password must go again; otherwise the password of one
    // user would be sent for another.
    EXPECT_EQ(d.PasswordEdit->Text(), "initial");
    // Once the user typed a password, the user name no longer changes it.
    d.PasswordEdit->ChangeText("typed");
    d.UsernameEdit->ChangeText("anna");
    EXPECT_EQ(d.PasswordEdit->Text(), "typed");
    d.OkBtn->Click();
  });
  TVfsFtpLoginDialog::ShowModalAsyncEx(Window.get(), lptInvalidLogin, fpFTP, "files.example", 21, "", "initial",
                                       false, [&](bool, const std::string& U, const std::string& P, bool) {
                                         EXPECT_EQ(U, "anna");
                                         password = P;
                                       });
  Wait([&] { return password.has_value(); });
  EXPECT_EQ(password, "typed");
  profiles.Manager = std::move(ProfileManager);
  ProfileManager = std::move(kept);
  profiles.Manager->InstanceRemove(&profiles.Default);
}

TEST_F(DlgVfsPromptsTest, TheEnterPasswordDialogIsShorterByTheUserRow)
{
  std::vector<int> heights;
  for (const TVfsFtpLoginPromptType type : {lptInvalidLogin, lptEnterPassword}) {
    bool done = false;
    // The two kinds have different captions, so none is given here.
    Answers.Add("", mrNone, [&](TCustomForm& Form) {
      heights.push_back(Form.ClientHeight());
      dynamic_cast<TVfsFtpLoginDialog&>(Form).CancelBtn->Click();
    });
    TVfsFtpLoginDialog::ShowModalAsyncEx(Window.get(), type, fpFTP, "h", 21, "u", "", false,
                                         [&](bool OK, const std::string&, const std::string&, bool) {
                                           EXPECT_FALSE(OK);
                                           done = true;
                                         });
    Wait([&] { return done; });
  }
  ASSERT_EQ(heights.size(), 2u);
  // The first height belongs to the dialog with the user row, the second to the one without.
  EXPECT_LT(heights[1], heights[0]);
}

TEST_F(DlgVfsPromptsTest, TheHttpLoginWarnsOnlyOfBasicOnPlainHttpAndShowsTheRealmLiterally)
{
  struct TCase {
    std::string URL;
    bool Basic;
    // Whether the warning is due: it takes Basic authentication and plain http together.
    bool Warns;
  };
  const TCase cases[] = {{"https://dav.example/folder/", true, false},
                         {"HTTP://dav.example:8080/a/b", true, true},
                         {"http://dav.example/", false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.URL);
    // The text is built by a static function, so it can be checked without opening a dialog.
    const std::string text = TVfsHttpLoginDialog::PromptText(c.URL, "Realm", c.Basic);
    // The upper-case "HTTP:" address shows that the scheme is compared without regard to case.
    EXPECT_EQ(text.find("Warning: Your username and password will be sent using basic authentication") !=
                  std::string::npos,
              c.Warns)
        << text;
    // The prompt names the server, not the folder that was asked for.
    EXPECT_EQ(text.find("/folder"), std::string::npos) << text;
  }
  // The port is kept and the path dropped, and the realm appears as a quotation so that it is not
  // mistaken for the program's own words.
  EXPECT_EQ(TVfsHttpLoginDialog::PromptText("https://dav.example:8443/x", "R", false),
            "The server https://dav.example:8443 is asking for your username and password.  The server says \"R\".");

  // A realm comes from the server. This one tries markup, a line break and an accelerator mark at
  // once.
  const std::string realm = "<b>x</b><img src=y>\n&Mark";
  std::optional<std::tuple<bool, std::string, std::string, bool>> answer;
  Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsHttpLoginDialog&>(Form);
    // The line break appears as \x0A, so the server cannot start a new line in the prompt.
    EXPECT_THAT(d.PromptLbl->Caption(), testing::HasSubstr("\"<b>x</b><img src=y>\\x0A&Mark\""));
    // With accelerators on, "&Mark" would lose its ampersand and underline the M.
    EXPECT_FALSE(d.PromptLbl->ShowAccelChar());
    EXPECT_GE(d.PromptLbl->Height(), 30);
    // The fields have to move down with the wrapped prompt, whose height depends on its text.
    EXPECT_GT(d.UsernameEdit->Top(), d.PromptLbl->Top() + d.PromptLbl->Height() - 1);
    EXPECT_EQ(d.PasswordEdit->EchoMode(), emPassword);
    ASSERT_NE(d.SaveCredentialsEdit, nullptr);
    EXPECT_TRUE(d.SaveCredentialsEdit->Checked());
    LclTestShot(*Form.Widget(), "http-login");
    d.UsernameEdit->SetText("ann");
    d.PasswordEdit->SetText("pw");
    d.OkBtn->Click();
  });
  TVfsHttpLoginDialog::ShowModalAsyncEx(
      Window.get(), "http://dav.example/", realm, true, "", "", true, true,
      [&](bool OK, const std::string& U, const std::string& P, bool S) { answer = std::make_tuple(OK, U, P, S); });
  Wait([&] { return answer.has_value(); });
  EXPECT_EQ(answer, std::make_tuple(true, std::string("ann"), std::string("pw"), true));
}

TEST_F(DlgVfsPromptsTest, WithoutSavingTheBoxGoesOrBecomesTheNoticeAndNothingIsSaved)
{
  // CanSave false: no box, a shorter dialog.
  std::vector<int> heights;
  for (const bool canSave : {true, false}) {
    std::optional<bool> saved;
    Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsHttpLoginDialog&>(Form);
      EXPECT_EQ(d.SaveCredentialsEdit != nullptr, canSave);
      heights.push_back(d.ClientHeight());
      d.OkBtn->Click();
    });
    TVfsHttpLoginDialog::ShowModalAsyncEx(Window.get(), "https://h/", "r", false, "u", "p", true, canSave,
                                          [&](bool, const std::string&, const std::string&, bool S) { saved = S; });
    Wait([&] { return saved.has_value(); });
    // The caller asks for saving in both passes. Without the box the answer must be false, because
    // the user never saw the choice.
    EXPECT_EQ(saved, canSave);
  }
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_LT(heights[1], heights[0]);

  // The administrator's ban: the notice in both dialogs, never saved.
  Ban();
  std::optional<bool> httpSaved, ftpSaved;
  // The notice is found by its caption among the form's components.
  const auto noticeShown = [](TCustomForm& Form) {
    bool found = false;
    for (int i = 0; i < Form.ComponentCount(); ++i)
      if (auto* label = dynamic_cast<TUiLabel*>(Form.Components(i)))
        found = found || label->Caption() == "Password saving disabled by administrator";
    return found;
  };
  Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsHttpLoginDialog&>(Form);
    // The caller allows saving here, so it is the ban that removes the box.
    EXPECT_EQ(d.SaveCredentialsEdit, nullptr);
    EXPECT_TRUE(noticeShown(Form));
    LclTestShot(*Form.Widget(), "http-login-banned");
    d.OkBtn->Click();
  });
  TVfsHttpLoginDialog::ShowModalAsyncEx(Window.get(), "https://h/", "r", false, "u", "p", true, true,
                                        [&](bool, const std::string&, const std::string&, bool S) { httpSaved = S; });
  Wait([&] { return httpSaved.has_value(); });
  // The initial true of the caller must not come through when the box is absent.
  EXPECT_EQ(httpSaved, false);
  Answers.Add("Enter Password", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsFtpLoginDialog&>(Form);
    EXPECT_EQ(d.SavePasswordEdit, nullptr);
    EXPECT_TRUE(noticeShown(Form));
    d.OkBtn->Click();
  });
  TVfsFtpLoginDialog::ShowModalAsyncEx(Window.get(), lptEnterPassword, fpFTP, "h", 21, "u", "p", true,
                                       [&](bool, const std::string&, const std::string&, bool S) { ftpSaved = S; });
  Wait([&] { return ftpSaved.has_value(); });
  EXPECT_EQ(ftpSaved, false);
}

TEST_F(DlgVfsPromptsTest, ARefusedPassphraseAsksAgainWithTheRedLineAndTheOldText)
{
  // Height of the first prompt, kept for comparison with the one that has the extra line.
  int firstHeight = 0;
  // An empty initial text means the first question; a filled one is the passphrase that was just
  // refused.
  for (const std::string& initial : {std::string(), std::string("wrong")}) {
    std::optional<std::pair<std::string, bool>> answer;
    Answers.Add("Enter Passphrase", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsSftpPassphraseDialog&>(Form);
      EXPECT_EQ(d.PassphraseEdit->Text(), initial);
      EXPECT_EQ(d.PassphraseEdit->EchoMode(), emPassword);
      EXPECT_EQ(d.CommentEdit->Caption(), "key of ann@host");
      if (initial.empty()) {
        EXPECT_EQ(d.InvalidLbl, nullptr);
        firstHeight = d.ClientHeight();
      } else {
        ASSERT_NE(d.InvalidLbl, nullptr);
        EXPECT_EQ(d.InvalidLbl->Caption(), "Passphrase is incorrect.");
        EXPECT_EQ(d.InvalidLbl->FontColor(), clRed);
        EXPECT_GT(d.ClientHeight(), firstHeight);
        LclTestShot(*Form.Widget(), "passphrase-again");
      }
      // The first pass then ends by OK and the second by Cancel, which covers both reports. The
      // two buttons are cast to their common base because both branches of the conditional
      // operator need one type.
      d.PassphraseEdit->SetText("typed");
      (initial.empty() ? static_cast<TButton*>(d.OkBtn) : static_cast<TButton*>(d.CancelBtn))->Click();
    });
    TVfsSftpPassphraseDialog::ShowModalAsyncEx(Window.get(), "key of ann@host", initial,
                                               [&](const std::string& P, bool OK) { answer = std::make_pair(P, OK); });
    Wait([&] { return answer.has_value(); });
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->second, initial.empty());
  }
}

TEST_F(DlgVfsPromptsTest, KeyboardPromptsGiveOneLabelledInputEachInOrder)
{
  // The prompts come from the server and must keep their trailing blanks and tags.
  const std::vector<std::string> prompts = {"Password: ", "Code <i>2</i>: ", "Your pet:"};
  // Parallel to the prompts: false hides the input, true shows it as typed.
  const std::vector<bool> echo = {false, false, true};
  for (const bool ok : {true, false}) {
    // An old entry shows that the responses are replaced after OK and emptied after Cancel.
    std::vector<std::string> responses = {"stale"};
    std::optional<bool> result;
    Answers.Add("Keyboard Authorization", mrNone, [&](TCustomForm& Form) {
      auto& d = dynamic_cast<TVfsSftpKeyboardAuthDialog&>(Form);
      ASSERT_EQ(d.PromptEdits.size(), 3u);
      ASSERT_NE(d.InstructionLbl, nullptr);
      // The carriage return is shown as \x0D, not carried out as a line break.
      EXPECT_EQ(d.InstructionLbl->Caption(), "Answer all\\x0Dthree");
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(d.PromptLbls[i]->Caption(), prompts[i]);
        // Links each label to its own field, so that the answers cannot be attached to the wrong
        // question.
        EXPECT_EQ(d.PromptLbls[i]->FocusControl(), d.PromptEdits[i]);
        EXPECT_EQ(d.PromptEdits[i]->EchoMode(), echo[i] ? emNormal : emPassword);
        EXPECT_GT(d.PromptEdits[i]->Top(), d.PromptLbls[i]->Top());
        if (i > 0) {
          // The Tab key has to walk the fields in the order of the prompts.
          EXPECT_LT(d.PromptEdits[i - 1]->TabOrder(), d.PromptEdits[i]->TabOrder());
        }
        d.PromptEdits[i]->SetText("a" + std::to_string(i));
      }
      // The button row moves down with the number of prompts and must not cover the last field.
      EXPECT_GE(d.BtnPanel->Top(), d.PromptEdits[2]->Top() + d.PromptEdits[2]->Height());
      if (ok) LclTestShot(*Form.Widget(), "keyboard-auth");
      (ok ? static_cast<TButton*>(d.OkBtn) : static_cast<TButton*>(d.CancelBtn))->Click();
    });
    TVfsSftpKeyboardAuthDialog::ShowModalAsyncEx(Window.get(), "Answer all\rthree", prompts, echo, &responses,
                                                 [&](bool OK) { result = OK; });
    Wait([&] { return result.has_value(); });
    EXPECT_EQ(result, ok);
    // For OK the answers are in prompt order; after Cancel what was typed must not reach the
    // caller.
    const std::vector<std::string> expected = ok ? std::vector<std::string>{"a0", "a1", "a2"} : std::vector<std::string>{};
    EXPECT_EQ(responses, expected);
  }
}

// ---------------------------------------------------------------------------
// The seams

TEST_F(DlgVfsPromptsTest, InstalledPromptsAnswerTheSeamsWithTheirDialogs)
{
  // From here on the seams open the real dialogs, until they are uninstalled further down.
  VfsGuiInstallPrompts();
  Answers.Add("Unknown Host Key", mrOK);
  Answers.Add("Changed Host Key", mrCancel);
  Answers.Add("TVfsValidateSSLCertDialog", mrOK);
  Answers.Add("Invalid Login", mrOK);
  Answers.Add("Authentication Required", mrCancel);
  Answers.Add("Enter Passphrase", mrOK);
  // This answer needs text in the field first, so its handler sets the result after typing.
  Answers.Add("Keyboard Authorization", mrOK, [](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsSftpKeyboardAuthDialog&>(Form);
    d.PromptEdits.at(0)->SetText("answer");
    d.SetModalResult(mrOK);
  });
  // Counts the answers. Each wait holds back the next prompt until the one before has reported, so
  // the queued answers meet their dialogs in order.
  int answered = 0;
  VfsShowSftpValidateKeyDialog(Window.get(), {"h", "f", true}, [&](const TVfsSshHostKeyAnswer& A) {
    EXPECT_TRUE(A.Accepted);
    // The ticked box given with the prompt has to come back through the seam.
    EXPECT_TRUE(A.AddToCache);
    ++answered;
  });
  Wait([&] { return answered == 1; });
  VfsShowSftpValidateChangedKeyDialog(Window.get(), {"h", "f", false}, [&](const TVfsSshHostKeyAnswer& A) {
    EXPECT_FALSE(A.Accepted);
    ++answered;
  });
  Wait([&] { return answered == 2; });
  TVfsSSLCertPrompt cert;
  cert.AlwaysTrust = true;
  VfsShowValidateSSLCertDialog(Window.get(), cert, [&](const TVfsSSLCertAnswer& A) {
    EXPECT_TRUE(A.Accepted);
    EXPECT_TRUE(A.AlwaysTrust);
    ++answered;
  });
  Wait([&] { return answered == 3; });
  TVfsFtpLoginPrompt ftp{lptInvalidLogin, fpFTP, "h", 21, "bob", "pw", false};
  VfsShowFtpLoginDialog(Window.get(), ftp, [&](const TVfsFtpLoginAnswer& A) {
    EXPECT_TRUE(A.OK);
    // OK without typing returns the values the prompt started with.
    EXPECT_EQ(A.UserName, "bob");
    EXPECT_EQ(A.Password, "pw");
    ++answered;
  });
  Wait([&] { return answered == 4; });
  VfsShowHttpLoginDialog(Window.get(), {"http://p:3128", "proxy", true, "u", "p", false, false},
                         [&](const TVfsHttpLoginAnswer& A) {
                           EXPECT_FALSE(A.OK);
                           ++answered;
                         });
  Wait([&] { return answered == 5; });
  VfsShowSftpPassphraseDialog(Window.get(), "/home/u/.ssh/id_ed25519", "", [&](const std::string&, bool OK) {
    EXPECT_TRUE(OK);
    ++answered;
  });
  Wait([&] { return answered == 6; });
  VfsShowSftpKeyboardAuthDialog(Window.get(), {"", "", {"Code:"}, {false}},
                                [&](bool OK, const std::vector<std::string>& R) {
                                  EXPECT_TRUE(OK);
                                  // The seam hands the responses over as a value of the answer,
                                  // where the dialog itself fills a vector of its caller.
                                  EXPECT_EQ(R, std::vector<std::string>{"answer"});
                                  ++answered;
                                });
  Wait([&] { return answered == 7; });
  VfsGuiUninstallPrompts();
  // Without the dialogs the seams refuse at once.
  bool refused = false;
  VfsShowSftpValidateKeyDialog(Window.get(), {"h", "f", true},
                               [&](const TVfsSshHostKeyAnswer& A) { refused = !A.Accepted; });
  // Checked without running the loop, as the refusal is given before the call returns. A job that
  // asks without a window is therefore not left waiting.
  EXPECT_TRUE(refused);
}

TEST_F(DlgVfsPromptsTest, AWebDAVLoginTypedUnderTheBanOnSavedPasswordsIsUsedButNeverSaved)
{
  // The policies have to exist before the store, the manager and the profile below take pointers
  // to them.
  Ban();
  TTestCertificates certificates;
  TDavApache apache(daBasic, false, false, certificates);
  ASSERT_TRUE(apache.Available()) << "apache2 with mod_dav is needed (scripts/install-deps)";
  WriteTestFile(apache.Disk() + "a.txt", "alpha");
  apache.Own();
  // The profiles under the ban, their secrets in a key file of the test.
  auto store = std::make_unique<TProfileCryptoStore>();
  store->SetUseKeyring(false);
  store->SetKeyFileDir(Folder.File("keys"));
  store->SetPolicies(Policies.get());
  // The global manager is set aside and put back at the end, so other tests do not see this one's
  // profile.
  std::unique_ptr<TProfileManager> kept = std::move(ProfileManager);
  ProfileManager = std::make_unique<TProfileManager>();
  ProfileManager->SetPolicies(Policies.get());
  ProfileManager->SetSecretStore(std::move(store));
  ASSERT_EQ(ProfileManager->LoadGlobal(), "");
  auto profile = std::make_unique<TWebDAVProfile>();
  profile->Policies = Policies.get();
  profile->New();
  profile->BaseURL = apache.URL();
  // A user the server does not know and no password, so the first listing is refused and has to
  // ask.
  profile->Username = "nobody-known";
  profile->Save("Dav");
  // The resource owns the profile after the move. This pointer serves the checks below and is
  // valid until the root is destroyed.
  TWebDAVProfile* used = profile.get();
  auto root = TVfsEntry::CreateRoot(std::make_unique<TVfsWebDAVResource>(std::move(profile)), "profile:Dav");

  VfsGuiInstallPrompts();
  int prompts = 0;
  Answers.Add("Authentication Required", mrNone, [&](TCustomForm& Form) {
    ++prompts;
    auto& d = dynamic_cast<TVfsHttpLoginDialog&>(Form);
    EXPECT_EQ(d.SaveCredentialsEdit, nullptr);
    // The notice stands below the password, also under the longer prompt
    // of a plain-http Basic login.
    TUiLabel* notice = nullptr;
    for (int i = 0; i < Form.ComponentCount(); ++i)
      if (auto* label = dynamic_cast<TUiLabel*>(Form.Components(i));
          label && label->Caption() == "Password saving disabled by administrator")
        notice = label;
    ASSERT_NE(notice, nullptr);
    // The notice must fit between the password field and the buttons, also when the long warning
    // has pushed the fields down.
    EXPECT_GE(notice->Top(), d.PasswordEdit->Top() + d.PasswordEdit->Height());
    EXPECT_LE(notice->Top() + notice->Height(), d.BtnPanel->Top());
    EXPECT_THAT(d.PromptLbl->Caption(), testing::HasSubstr("basic authentication"));
    LclTestShot(*Form.Widget(), "webdav-login-banned");
    d.UsernameEdit->SetText(DavUser);
    d.PasswordEdit->SetText(DavPassword);
    d.OkBtn->Click();
  });
  // Lists the root once in a job of its own. It is used twice, to see whether the second run asks
  // again.
  const auto load = [&] {
    TJobContext context(Window.get());
    TJob* job = context.MakeJob<TVfsLoadDirJob>(root.get(), false);
    context.Run();
    // The job works on a worker; the dialog comes through the main loop.
    if (!DvTestWaitUntil(
            [&] { return job->Status() == jsSuccess || job->Status() == jsError || job->Status() == jsCancelled; }))
      context.Cancel();
    // Waits in either case; a job that did not finish in time has been cancelled before, so the
    // wait can end.
    context.WaitFor();
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  };
  load();
  {
    IVfsEntryExRef child;
    // Finding the file proves that the typed login was really used for the listing.
    EXPECT_TRUE(root->FindChild("a.txt", child, false));
  }
  EXPECT_EQ(prompts, 1);
  // The typed login stays with the resource: a second listing asks nothing.
  load();
  EXPECT_EQ(prompts, 1);
  // Nothing of it went into the profile or its store.
  EXPECT_EQ(used->Username, "nobody-known");
  EXPECT_EQ(used->Password(), "");
  // grep names the files under the test's folder that contain the typed password; no output means
  // it was not written there in plain text.
  const std::string files = DavShell("grep -rl " + DavQuoted(DavPassword) + " " + DavQuoted(Folder.Path()));
  EXPECT_EQ(files, "");
  VfsGuiUninstallPrompts();
  // The root goes, and the profile with it, while the test's manager is still in place; then the
  // old manager returns.
  root->DestroyRoot();
  root = nullptr;
  ProfileManager = std::move(kept);
}

}  // namespace
