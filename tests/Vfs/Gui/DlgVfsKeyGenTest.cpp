// The key pair and certificate dialogs offscreen, answered through the
// modal-session queue: what "&Generate" allows, the names that follow the
// key type, the replace question, the error box, and the files written
// through the real generator, read back by ssh-keygen and openssl.
#include "DlgVfsKeyGen.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiSpecCtrls.h"
#include "VfsFtpProfile.h"
#include "VfsSshdTestSupport.h"
#include "VtFileAPIShell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QMessageBox>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::HasSubstr;

// Fixture for dialogs that return at once and report later through a done procedure. Answers are
// queued before the dialog or box that they serve opens; the test then runs the event loop until
// the done procedure has been called.
class DlgVfsKeyGenTest : public TDvSettingsFolderTest {
protected:
  DlgVfsKeyGenTest() { Window = DvTestWindow(); }

  // Queues the answer Result to a message box; its text goes to Asked.
  void ReplyToBox(TModalResult Result)
  {
    // The handler clicks the real button that stands for Result, so the box closes by the same
    // path as for a user. The assertions inside leave this handler, not the test.
    Answers.AddDialog({}, [this, Result](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr) << "not a message box";
      Asked.push_back(box->text().toStdString());
      QAbstractButton* button = DvAlertButtonOf(*box, Result);
      ASSERT_NE(button, nullptr) << Asked.back();
      button->click();
    });
  }

  // Shows the key dialog, runs Action on it and waits for its end.
  std::optional<std::pair<bool, std::string>> RunKeys(const std::function<void(TVfsGenerateSSHKeysDialog&)>& Action,
                                                      const std::string& Comment = {})
  {
    // Stays empty until the done procedure runs, which tells "not finished" from "finished and
    // refused".
    std::optional<std::pair<bool, std::string>> result;
    // With mrNone the queue gives no result of its own, so Action has to end the dialog by a click
    // on Generate or Cancel.
    Answers.Add("TVfsGenerateSSHKeysDialog", mrNone, [&](TCustomForm& Form) {
      Action(dynamic_cast<TVfsGenerateSSHKeysDialog&>(Form));
    });
    TVfsGenerateSSHKeysDialog::ShowModalAsyncEx(Window.get(), Comment, [&](bool OK, const std::string& File) {
      result = std::make_pair(OK, File);
    });
    EXPECT_TRUE(DvTestWaitUntil([&] { return result.has_value(); }));
    return result;
  }

  // Also called from inside an Action, where it runs a nested loop while the dialog stays open.
  static void Wait(const std::function<bool()>& Done) { EXPECT_TRUE(DvTestWaitUntil(Done)); }

  std::unique_ptr<TDvForm> Window;
  TDvSessionAnswers Answers;
  // Texts of the message boxes in the order they appeared; the tests also use its size to count
  // the boxes.
  std::vector<std::string> Asked;
};

TEST_F(DlgVfsKeyGenTest, TheKeyTypeSetsSizesAndDefaultNamesAndGenerateFollowsTheFields)
{
  const auto result = RunKeys([&](TVfsGenerateSSHKeysDialog& d) {
    // EdDSA first, in the settings folder.
    EXPECT_EQ(d.KeyTypeEdit->Text(), "EdDSA");
    // RSA has index 0 and ECDSA index 1, so the type shown at the start is the last item of the
    // list.
    EXPECT_EQ(d.KeyTypeEdit->Items().Count(), 3);
    EXPECT_EQ(d.KeyLengthLbl->Caption(), "Curve to use for key:");
    EXPECT_EQ(d.KeyLengthEdit->Text(), "Ed25519");
    EXPECT_EQ(d.KeyLengthEdit->Items().Count(), 1);
    EXPECT_EQ(d.PrivateKeyFileEdit->Text(), Folder.File("id_ed25519"));
    // The public name is derived, the private name plus ".pub", and is shown as a caption that
    // cannot be typed into.
    EXPECT_EQ(d.PublicKeyFileEdit->Caption(), Folder.File("id_ed25519.pub"));
    EXPECT_EQ(d.OkBtn->Caption(), "&Generate");
    EXPECT_TRUE(d.OkBtn->Enabled());

    // RSA: its sizes, a default name renamed.
    d.KeyTypeEdit->ChangeItemIndex(0);
    EXPECT_EQ(d.KeyLengthLbl->Caption(), "Key length in bits:");
    EXPECT_EQ(d.KeyLengthEdit->Text(), "3072");
    EXPECT_EQ(d.KeyLengthEdit->Items().Count(), 2);
    EXPECT_EQ(d.PrivateKeyFileEdit->Text(), Folder.File("id_rsa"));
    // The length can be typed and is not limited to the two list items: 3136 lies between the
    // accepted ends 3072 and 4096, and 4160 is 64 above the upper one.
    for (const auto& [size, valid] : {std::pair{"2048", false}, std::pair{"3000", false}, std::pair{"4160", false},
                                      std::pair{"3072", true}, std::pair{"3136", true}, std::pair{"4096", true}}) {
      d.KeyLengthEdit->ChangeText(size);
      EXPECT_EQ(d.OkBtn->Enabled(), valid) << size;
    }
    // RSA to ECDSA: id_rsa becomes id_ecdsa, a name of the user's stays.
    d.KeyTypeEdit->ChangeItemIndex(1);
    EXPECT_EQ(d.KeyLengthEdit->Text(), "nistp256");
    EXPECT_EQ(d.PrivateKeyFileEdit->Text(), Folder.File("id_ecdsa"));
    // A name that is not one of the defaults belongs to the user, so the change of type below must
    // leave it alone.
    d.PrivateKeyFileEdit->ChangeText(Folder.File("mykey"));
    EXPECT_EQ(d.PublicKeyFileEdit->Caption(), Folder.File("mykey.pub"));
    d.KeyTypeEdit->ChangeItemIndex(0);
    EXPECT_EQ(d.PrivateKeyFileEdit->Text(), Folder.File("mykey"));

    // Passphrases: different ones show the label, one empty does not.
    struct TCase {
      const char* A;
      const char* B;
      bool Enabled;
      // Kept apart from Enabled because a half-filled pair disables the button without showing the
      // label: the user may still be typing the second field.
      bool Mismatch;
    };
    for (const TCase& c : {TCase{"one", "two", false, true}, TCase{"", "two", false, false},
                           TCase{"one", "", false, false}, TCase{"same", "same", true, false},
                           TCase{"", "", true, false}}) {
      d.PassphraseEdit->ChangeText(c.A);
      d.ConfirmPassphraseEdit->ChangeText(c.B);
      EXPECT_EQ(d.OkBtn->Enabled(), c.Enabled) << c.A << "/" << c.B;
      EXPECT_EQ(d.PassphraseMismatchLbl->Visible(), c.Mismatch) << c.A << "/" << c.B;
      EXPECT_EQ(d.PassphraseEdit->EchoMode(), emPassword);
    }
    // Sets unequal passphrases again so that the screenshot shows the label.
    d.PassphraseEdit->ChangeText("one");
    d.ConfirmPassphraseEdit->ChangeText("two");
    LclTestShot(*d.Widget(), "generate-ssh-keys");
    // Both passphrases end up empty and therefore equal, which leaves the empty file name as the
    // one reason for the disabled button.
    d.PrivateKeyFileEdit->ChangeText("");
    d.PassphraseEdit->ChangeText("");
    d.ConfirmPassphraseEdit->ChangeText("");
    EXPECT_FALSE(d.OkBtn->Enabled());
    d.CancelBtn->Click();
  });
  ASSERT_TRUE(result);
  EXPECT_FALSE(result->first);
  // Cancelling must not leave a key file behind.
  EXPECT_FALSE(VtFileExists(Folder.File("mykey")));
}

TEST_F(DlgVfsKeyGenTest, GenerateWritesTheKeyPairOnAWorkerAndReportsItsFile)
{
  std::string expected = VtGetUsername() + "@" + VtGetHostname();
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The test does not create the keys folder itself, so saving has to do it.
  const std::string file = Folder.File("keys/id_ed25519");
  const auto result = RunKeys([&](TVfsGenerateSSHKeysDialog& d) {
    EXPECT_EQ(d.CommentEdit->Text(), expected);
    d.PrivateKeyFileEdit->ChangeText(file);
    d.OkBtn->Click();
  });
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::make_pair(true, file));
  // No passphrase: unencrypted.
  EXPECT_FALSE(Shell("ssh-keygen -y -P '' -f " + file).empty());
  // The comment is the last part of a public key line, followed by the line end.
  EXPECT_TRUE(ReadTestFile(file + ".pub").ends_with(" " + expected + "\n"));

  // An RSA pair with a passphrase, and a comment of the caller's.
  const auto rsa = RunKeys(
      [&](TVfsGenerateSSHKeysDialog& d) {
        d.KeyTypeEdit->ChangeItemIndex(0);
        d.PrivateKeyFileEdit->ChangeText(Folder.File("keys/id_rsa"));
        d.PassphraseEdit->ChangeText("pass phrase");
        // Both fields need the same text, otherwise the click on Generate would do nothing.
        d.ConfirmPassphraseEdit->ChangeText("pass phrase");
        d.OkBtn->Click();
        // Disabled while the key is made.
        EXPECT_TRUE(d.Generating());
        // The click returns while the worker is still busy; the disabled button prevents a second
        // start on the same files.
        EXPECT_FALSE(d.OkBtn->Enabled());
      },
      "ann@box");
  ASSERT_TRUE(rsa);
  EXPECT_TRUE(rsa->first);
  // With -y ssh-keygen prints the public key once it could open the private one. An empty output
  // under the empty passphrase and a filled one under the right passphrase together prove the
  // encryption.
  EXPECT_TRUE(Shell("ssh-keygen -y -P '' -f " + Folder.File("keys/id_rsa") + " 2>/dev/null").empty());
  EXPECT_FALSE(Shell("ssh-keygen -y -P 'pass phrase' -f " + Folder.File("keys/id_rsa")).empty());
  EXPECT_TRUE(ReadTestFile(Folder.File("keys/id_rsa.pub")).ends_with(" ann@box\n"));
  EXPECT_TRUE(Asked.empty());
}

TEST_F(DlgVfsKeyGenTest, AnExistingKeyIsReplacedOnlyAfterYesAndAWriteErrorKeepsTheDialogOpen)
{
  const std::string file = Folder.File("id_ed25519");
  // The old key has the name the dialog proposes, so the first click on Generate meets it without
  // any typing.
  WriteTestFile(file, "old key");
  WriteTestFile(Folder.File("plain"), "a file");
  const auto result = RunKeys([&](TVfsGenerateSSHKeysDialog& d) {
    // The answer has to be queued before the click, since the click leads to the box.
    ReplyToBox(mrNo);
    d.OkBtn->Click();
    Wait([&] { return !Asked.empty(); });
    EXPECT_THAT(Asked.back(), HasSubstr(file));
    // After No nothing may have started: the old key is intact and no public file stands beside
    // it.
    EXPECT_FALSE(d.Generating());
    EXPECT_EQ(ReadTestFile(file), "old key");
    EXPECT_FALSE(VtFileExists(file + ".pub"));
    // Below a regular file: the error box, the dialog stays.
    d.PrivateKeyFileEdit->ChangeText(Folder.File("plain/id_ed25519"));
    ReplyToBox(mrOK);
    d.OkBtn->Click();
    // Waits for the second box by number; a check for a non-empty list would already hold from the
    // first.
    Wait([&] { return Asked.size() == 2; });
    EXPECT_EQ(Asked.back(), "Unable to save SSH key pair:\nError writing to file");
    EXPECT_TRUE(d.Visible());
    // Yes replaces.
    d.PrivateKeyFileEdit->ChangeText(file);
    // This action returns with the dialog still open, and RunKeys waits for the replaced key.
    ReplyToBox(mrYes);
    d.OkBtn->Click();
  });
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->first);
  EXPECT_NE(ReadTestFile(file), "old key");
  // The three boxes are the question answered No, the write error and the question answered Yes.
  EXPECT_EQ(Asked.size(), 3u);
  EXPECT_EQ(ReadTestFile(Folder.File("plain")), "a file");
}

// The owner window closed while a key is made: the dialog waits for the
// worker, the done procedure runs once as not accepted.
TEST_F(DlgVfsKeyGenTest, TheOwnerWindowClosingDuringAGenerationReportsNotAcceptedOnce)
{
  int calls = 0;
  // Starts as true so that the final check proves the done procedure reported false.
  bool ok = true;
  bool started = false;
  Answers.Add("TVfsGenerateSSHKeysDialog", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsGenerateSSHKeysDialog&>(Form);
    d.KeyTypeEdit->ChangeItemIndex(0);
    // The largest RSA size takes longest, which leaves time to close the window while the worker
    // is busy.
    d.KeyLengthEdit->ChangeText("4096");
    d.PrivateKeyFileEdit->ChangeText(Folder.File("id_rsa"));
    d.OkBtn->Click();
    started = d.Generating();
  });
  TVfsGenerateSSHKeysDialog::ShowModalAsyncEx(Window.get(), "c", [&](bool OK, const std::string&) {
    ++calls;
    ok = OK;
  });
  Wait([&] { return started; });
  // Frees the owner from the test's own loop, after the dialog's handler has returned.
  Window.reset();
  Wait([&] { return calls > 0; });
  // The condition never holds, so these rounds just keep the loop running; a second call of the
  // done procedure would show in the counter.
  for (int i = 0; i < 20; ++i) DvTestRunUntil([] { return false; });
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(ok);
}

TEST_F(DlgVfsKeyGenTest, TheCertificateNeedsEveryFieldATwoLetterCountryAndEqualPasswords)
{
  // The dialog takes the e-mail address from this global profile, so the test puts in one of its
  // own and restores the old one before the assertions that can end the test.
  auto saved = std::exchange(FtpDefaultProfile, std::make_unique<TFtpDefaultProfile>());
  FtpDefaultProfile->Global().SetEmailAddress("ann@example.org");
  std::optional<std::pair<bool, std::string>> result;
  Answers.Add("TVfsGenerateSSLCertDialog", mrNone, [&](TCustomForm& Form) {
    auto& d = dynamic_cast<TVfsGenerateSSLCertDialog&>(Form);
    EXPECT_EQ(d.KeyLengthEdit->Text(), "3072");
    EXPECT_EQ(d.KeyLengthEdit->Items().Count(), 2);
    EXPECT_EQ(d.OrganizationalUnitEdit->Text(), "Duvessa user");
    EXPECT_EQ(d.OutputFilenameEdit->Text(), Folder.File("SSLClientCert.pfx"));
    // The proposed values alone are not enough: the name, the organization and the passwords,
    // among others, are still empty.
    EXPECT_FALSE(d.OkBtn->Enabled());
    d.CommonNameEdit->ChangeText("Ann");
    d.OrganizationEdit->ChangeText("Example");
    d.CityEdit->ChangeText("Villeneuve");
    d.StateEdit->ChangeText("Sud");
    d.CountryEdit->ChangeText("FR");
    d.PasswordEdit->ChangeText("pfx secret");
    d.ConfirmPasswordEdit->ChangeText("pfx secret");
    EXPECT_TRUE(d.OkBtn->Enabled());
    // Each field emptied disables it; so do a one-letter country and
    // unequal passwords (with the label).
    for (TUiEdit* edit : {d.CommonNameEdit, d.OrganizationEdit, d.OrganizationalUnitEdit, d.CityEdit, d.StateEdit,
                          d.CountryEdit, d.EmailEdit, d.PasswordEdit, d.ConfirmPasswordEdit}) {
      // The text is put back after each check, so a single field is empty at a time and the button
      // depends on that one.
      const std::string text = edit->Text();
      edit->ChangeText("");
      EXPECT_FALSE(d.OkBtn->Enabled()) << edit->Name();
      edit->ChangeText(text);
    }
    d.CountryEdit->ChangeText("F");
    EXPECT_FALSE(d.OkBtn->Enabled());
    d.CountryEdit->ChangeText("FR");
    // A day already past.
    const TDateTime chosen = d.ExpirationEdit->Date();
    // Yesterday, as dates count in days. The change handler is called by hand after SetDate so
    // that the dialog checks its fields again.
    d.ExpirationEdit->SetDate(VtDate() - 1);
    d.ExpirationEdit->OnChange(d.ExpirationEdit);
    EXPECT_FALSE(d.OkBtn->Enabled());
    d.ExpirationEdit->SetDate(chosen);
    d.ExpirationEdit->OnChange(d.ExpirationEdit);
    EXPECT_TRUE(d.OkBtn->Enabled());
    d.CountryEdit->ChangeText("FR");
    d.ConfirmPasswordEdit->ChangeText("other");
    EXPECT_FALSE(d.OkBtn->Enabled());
    EXPECT_TRUE(d.PasswordMismatchLbl->Visible());
    LclTestShot(*d.Widget(), "generate-certificate");
    d.ConfirmPasswordEdit->ChangeText("pfx secret");
    EXPECT_FALSE(d.PasswordMismatchLbl->Visible());
    d.OkBtn->Click();
  });
  TVfsGenerateSSLCertDialog::ShowModalAsyncEx(Window.get(), [&](bool OK, const std::string& File) {
    result = std::make_pair(OK, File);
  });
  Wait([&] { return result.has_value(); });
  FtpDefaultProfile = std::move(saved);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, std::make_pair(true, Folder.File("SSLClientCert.pfx")));
  // The first command unpacks the certificate without the private key, which also proves the
  // password; the second prints the subject. The RFC 2253 form lists the parts in reverse, from
  // the e-mail address to the country.
  const std::string subject = Shell("openssl pkcs12 -nokeys -clcerts -passin 'pass:pfx secret' -in '" + result->second +
                                    "' | openssl x509 -noout -subject -nameopt RFC2253");
  EXPECT_EQ(subject, "subject=emailAddress=ann@example.org,CN=Ann,OU=Duvessa user,O=Example,L=Villeneuve,ST=Sud,C=FR\n");
}

}  // namespace
