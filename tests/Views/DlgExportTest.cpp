// The Export Settings wizard over real stores in the test's own settings
// folder: the kinds list and its passwords row, the pages of the checked
// kinds, what the lists choose, and packages written through the save panel
// and the passphrase question, read back with the archive reader.
#include "DlgExport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAdminPolicies.h"
#include "DvFileDlgs.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
#include "DvSettingsImport.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtFileAPI.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

namespace {

// Gives the captions in row order, so a comparison checks their order as well as their presence.
std::vector<std::string> Texts(const TUiCheckListBox& List)
{
  std::vector<std::string> texts;
  for (int i = 0; i < List.Count(); ++i) texts.push_back(List.Items().Strings(i));
  return texts;
}

// Finds a row by its exact caption; with equal captions the first one wins. A missing row records
// a failure without stopping the test, and the -1 then goes to the caller, so the message about
// the missing row is the one to read first.
int RowOf(const TUiCheckListBox& List, const std::string& Text)
{
  for (int i = 0; i < List.Count(); ++i)
    if (List.Items().Strings(i) == Text) return i;
  ADD_FAILURE() << "no row " << Text;
  return -1;
}

// The user clicks the check box of a row.
void ClickCheck(TUiCheckListBox& List, int Row)
{
  // The row is selected and flipped before ClickCheck runs, so whatever reacts to the click finds
  // the new state already in the list.
  List.SetItemIndex(Row);
  List.SetChecked(Row, !List.GetChecked(Row));
  List.ClickCheck();
}

}  // namespace

// Sessions in a folder and at the top, a format with a helper in the settings
// folder's "Helpers", an FTP profile with a password: all process-wide, as
// the wizard reads them.
class DlgExportTest : public TDvSettingsFolderTest {
protected:
  // The order matters: the settings files are written first, then the managers load them, then
  // sessions and a profile are added through the loaded managers. A file written after its
  // manager's LoadGlobal would not be seen by these tests.
  DlgExportTest()
  {
    DvApplication->Install();
    VtForceDirs(File("Helpers"));
    WriteTestFile(File("Helpers/tool.sh"), "#!/bin/sh\necho tool\n");
    // The load command names its helper relative to the settings folder. The same relative path,
    // "Helpers/tool.sh", is what the package tests later expect as the member name and in the
    // message about a missing helper.
    WriteTestFile(File("DVFileFormats.xml"),
                  DvSettingsFileText("DVFileFormats", "\t<TTextFormat Value=\"Tooled\"><Mask Value=\"*.tl\"/>"
                                                      "<ConvertKind Value=\"convertApp\"/>"
                                                      "<ConvertLoadApp Value=\"Helpers/tool.sh %1\"/></TTextFormat>\n"));
    // One recognisable preference, so that a plain XML export can be searched for "MRUCapacity".
    WriteTestFile(File("DVPreferences.xml"),
                  DvSettingsFileText("DVPreferences", "\t<TDvPrefs><MRUCapacity Value=\"5\"/></TDvPrefs>\n"));
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    FileFormatManager().LoadGlobal();
    Sessions.LoadGlobal();
    // Hands out the address of a fixture member, which is why the destructor sets the pointer back
    // to null before the member goes away.
    DvSetSessionManager(&Sessions);
    // Added without a class record, "Work" becomes a folder. "Inner" goes below it and "Top"
    // beside it, which gives the sessions page rows on levels 0 and 1.
    TVtXMLElement* work = Sessions.GetChild(Sessions.GetRoot(), Sessions.AddChild(nullptr, nullptr, "Work"));
    Sessions.AddChild(work, &TFileTestSession::ClassRec, "Inner");
    Sessions.AddChild(nullptr, &TFileTestSession::ClassRec, "Top");

    // The manager is completed in a local variable, with its secret store in place before
    // LoadGlobal, and becomes the process-wide one only when it is ready.
    auto profiles = std::make_unique<TProfileManager>();
    auto store = std::make_unique<TProfileCryptoStore>();
    // With the keyring off and the key folder inside the test's own folder, the stored password
    // does not depend on the keyring of whoever runs the tests.
    store->SetUseKeyring(false);
    store->SetKeyFileDir(File("keys"));
    profiles->SetSecretStore(std::move(store));
    profiles->LoadGlobal();
    ProfileManager = std::move(profiles);
    // The profile gets its manager before New and its password before Save. The host and the
    // password are marker texts: the tests look for "files.example" in an exported package and
    // make sure that "hunter2-clear" is not there.
    TTestFtpProfile ftp;
    ftp.SetManager(ProfileManager.get());
    ftp.New();
    ftp.Host = "files.example";
    ftp.SetSecrets(TTestFtpProfile::ipPassword, "hunter2-clear");
    ftp.Save("Server");
  }
  ~DlgExportTest() override
  {
    // This body runs before the members are destroyed, so the process-wide image and session
    // pointers are moved off Images and Sessions while both still exist.
    ImageManager = OldImages;
    DvSetSessionManager(nullptr);
    ProfileManager.reset();
    StateManager.reset();
    PrefsManager.reset();
    FileFormatManager().LoadGlobal();
  }

  // Shows the wizard; Look runs on it, then it is cancelled unless it closed.
  void WithWizard(const std::function<void(TExportDialog&)>& Look, const TDvAdminPolicies* Policies = nullptr)
  {
    // Set from inside the answer, so a wizard that never came up fails the test instead of
    // silently skipping the expectations in Look.
    bool looked = false;
    // The answer has to be queued before ShowModal, which returns only when the wizard has closed;
    // Look therefore runs while the wizard is open. Cancel is clicked only if there is no result
    // yet, so a test that went through Finish keeps its mrOK.
    Answers.Add("Export Settings", mrCancel, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TExportDialog&>(W);
      Look(dialog);
      looked = true;
      if (dialog.ModalResult() == mrNone) dialog.CancelBtn->Click();
    });
    TExportDialog dialog(nullptr);
    dialog.SetPolicies(Policies);
    dialog.ShowModal();
    EXPECT_TRUE(looked);
  }

  // Only the kinds named stay checked.
  static void CheckOnly(TExportDialog& D, std::initializer_list<const char*> Rows)
  {
    // Starts from an empty list by way of the page's own Unmark All button, then clicks the named
    // rows in the order given. The order counts for dependent rows: the passwords row is disabled
    // until Profiles is checked.
    D.MarkBtn(D.AffectPanel, false)->Click();
    for (const char* row : Rows) ClickCheck(*D.AffectListBox, RowOf(*D.AffectListBox, row));
  }

  // Next until the button reads Finish, then Finish, answering the save panel with Chosen.
  void FinishAs(TExportDialog& D, const std::string& Chosen)
  {
    while (D.NextBtn->Caption() != "&Finish") D.NextBtn->Click();
    // Queued before the click that opens the panel, so the answer is waiting when the panel
    // appears.
    Answers.AddDialog("TDvSaveDialog", [Chosen](QDialog& Panel) { DvTestAnswerSave(Panel, Chosen); });
    D.NextBtn->Click();
    // The click returns with the panel still open; the panel is answered only while DvTestRunUntil
    // processes events. A null SaveDialog afterwards means that the panel is done. The ASSERT
    // leaves this helper only, not the test that called it.
    ASSERT_NE(D.SaveDialog(), nullptr);
    EXPECT_TRUE(DvTestRunUntil([&] { return D.SaveDialog() == nullptr; }));
  }

  // Light and dark, each with the program's images of that appearance.
  void Shot(TCustomForm& Form, const std::string& Name)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      // Only the target behind the alias changes; the Images pointer that the form's controls use
      // stays the same, so an open form takes the other appearance without being built again.
      Images->SetAliasTarget(DvGetImageManager(dark));
      Form.Widget()->update();
      // Lets the pending repaint happen before the picture is taken.
      QApplication::processEvents();
      const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(Form.Widget()->grab().save(path));
    }
    // Back to light, so that what follows in the test does not run in the appearance of the last
    // picture.
    LclTestSetDark(false);
    Images->SetAliasTarget(DvGetImageManager(false));
  }

  // The program's images, following the appearance (before any wizard is made).
  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  // Must stay below Images, because members are initialized in the order of their declaration and
  // this one uses Images.get(). The exchange also installs the alias before the constructor body
  // runs, and keeps the old pointer for the destructor.
  TDvImages* OldImages = std::exchange(ImageManager, Images.get());
  TDvSessionAnswers Answers;
  TSessionManager Sessions;
  TTestProfileKinds Kinds;
  TTestFolder Out;
};

// Walks one wizard through the dependence of the passwords row on Profiles; each step starts from
// the state the step before it left.
TEST_F(DlgExportTest, TheKindsListAndItsPasswordsRow)
{
  WithWizard([&](TExportDialog& D) {
    EXPECT_EQ(D.Caption(), "Export Settings");
    TUiCheckListBox& kinds = *D.AffectListBox;
    EXPECT_EQ(Texts(kinds), (std::vector<std::string>{"Program Options", "Theme, Colors, Fonts",
                                                      "Toolbars, Shortcuts, Menus", "Program State", "Sessions",
                                                      "File Formats", "Profiles", "Passwords, Access Tokens",
                                                      "System Info"}));
    const int profiles = RowOf(kinds, "Profiles"), passwords = RowOf(kinds, "Passwords, Access Tokens");
    // Level 1 right below Profiles on level 0 makes the passwords a child row of the profiles.
    EXPECT_EQ(kinds.GetLevel(passwords), 1);
    EXPECT_EQ(kinds.GetLevel(profiles), 0);
    // Everything but the passwords is checked at first.
    for (int i = 0; i < kinds.Count(); ++i) EXPECT_EQ(kinds.GetChecked(i), i != passwords) << i;
    EXPECT_FALSE(D.Choice().Passwords);
    // Checking the passwords leaves Profiles checked; unchecking Profiles
    // and checking it again leaves the passwords unchecked.
    ClickCheck(kinds, passwords);
    EXPECT_TRUE(kinds.GetChecked(profiles));
    EXPECT_TRUE(D.Choice().Passwords);
    // Unchecking the parent both clears and disables the child. Checking the parent again enables
    // the child but does not bring its check mark back, so passwords are included only by a click
    // of their own or by Mark All.
    ClickCheck(kinds, profiles);
    EXPECT_FALSE(kinds.ItemEnabled(passwords));
    ClickCheck(kinds, profiles);
    EXPECT_TRUE(kinds.GetChecked(profiles));
    EXPECT_FALSE(kinds.GetChecked(passwords));
    EXPECT_TRUE(kinds.ItemEnabled(passwords));
    // Mark All checks the passwords too; Unmark All leaves Finish disabled.
    D.MarkBtn(D.AffectPanel, true)->Click();
    EXPECT_TRUE(kinds.GetChecked(passwords));
    D.MarkBtn(D.AffectPanel, false)->Click();
    EXPECT_FALSE(kinds.ItemEnabled(passwords));
    // With no kind checked there is no further page, so the first page is also the last and its
    // button reads Finish, although it cannot be clicked.
    EXPECT_EQ(D.NextBtn->Caption(), "&Finish");
    EXPECT_FALSE(D.NextBtn->Enabled());
    // System Info alone is enough for an export.
    ClickCheck(kinds, RowOf(kinds, "System Info"));
    EXPECT_TRUE(D.NextBtn->Enabled());
  });
}

TEST_F(DlgExportTest, UnderTheSavedPasswordsPolicyThePasswordsRowIsDisabled)
{
  const std::string policies = Folder.File("policies.conf");
  WriteTestFile(policies, "DisableSavedPasswords=1\n");
  const TDvAdminPolicies banned(policies);
  // Confirms that the file was understood as this policy before the wizard is judged by it.
  ASSERT_TRUE(banned.GetBools(bapDisableSavedPasswords));
  WithWizard(
      [&](TExportDialog& D) {
        // Under the policy the row's caption itself changes, so looking for the plain "Passwords,
        // Access Tokens" would find nothing here.
        const int passwords = RowOf(*D.AffectListBox, "Passwords, Access Tokens (disabled by administrator)");
        EXPECT_FALSE(D.AffectListBox->ItemEnabled(passwords));
        // Mark All has to pass over the disabled row, otherwise it would be a way round the
        // policy.
        D.MarkBtn(D.AffectPanel, true)->Click();
        EXPECT_FALSE(D.AffectListBox->GetChecked(passwords));
        EXPECT_FALSE(D.Choice().Passwords);
        FinishAs(D, Out.File("all.dvpkg"));
      },
      &banned);
  TVtZipArchive zip(Out.File("all.dvpkg"), zmRead);
  // The host shows that the profile was exported, so the missing password is not just the result
  // of an empty export.
  EXPECT_THAT(zip.ExtractToString("DVProfiles.xml"), HasSubstr("files.example"));
  EXPECT_THAT(ReadTestFile(Out.File("all.dvpkg")), Not(HasSubstr("hunter2-clear")));
}

TEST_F(DlgExportTest, PagesFollowTheCheckedKindsAndTheirListsChoose)
{
  WithWizard([&](TExportDialog& D) {
    // Sessions and Profiles checked, File Formats not: its page is skipped.
    CheckOnly(D, {"Sessions", "Profiles"});
    // Two kinds with pages of their own lie ahead, so the button reads Next, and the first page
    // has nothing to go back to.
    EXPECT_EQ(D.NextBtn->Caption(), "&Next >");
    EXPECT_FALSE(D.BackBtn->Enabled());
    D.NextBtn->Click();
    EXPECT_TRUE(D.SessionsPanel->Visible());
    TUiCheckListBox& sessions = *D.SessionsListBox;
    // A superset check, because only these four rows matter here and the list may hold others.
    EXPECT_THAT(Texts(sessions), testing::IsSupersetOf({"Defaults", "Work", "Inner", "Top"}));
    EXPECT_EQ(sessions.GetLevel(RowOf(sessions, "Inner")), 1);
    EXPECT_EQ(sessions.GetLevel(RowOf(sessions, "Work")), 0);
    EXPECT_EQ(sessions.GetLevel(RowOf(sessions, "Defaults")), 0);
    Shot(D, "export-sessions");
    D.NextBtn->Click();
    EXPECT_TRUE(D.ProfilesPanel->Visible());
    // Profiles is the last checked kind with a page, so Finish appears here.
    EXPECT_EQ(D.NextBtn->Caption(), "&Finish");
    EXPECT_THAT(Texts(*D.ProfilesListBox), testing::Contains("Server"));
    D.BackBtn->Click();
    EXPECT_TRUE(D.SessionsPanel->Visible());

    // Unchecking the only session of a folder, its own row left checked,
    // leaves the folder out; the whole list unchecked chooses no session.
    const int inner = RowOf(sessions, "Inner");
    ClickCheck(sessions, inner);
    EXPECT_TRUE(sessions.GetChecked(RowOf(sessions, "Top")));
    TDvExportChoice choice = D.Choice();
    // Only the session is recorded, as its path with the folder, "Work" and "Inner" joined by
    // SessionNameSep. The folder gets no entry of its own.
    ASSERT_EQ(choice.SkipSessions.size(), 1u);
    EXPECT_EQ(choice.SkipSessions.begin()->second, std::string("Work") + SessionNameSep + "Inner");
    D.MarkBtn(D.SessionsPanel, false)->Click();
    choice = D.Choice();
    // The two entries are "Inner" and "Top". The "Defaults" row is no session and is reported
    // through SkipSessionDefaults instead.
    EXPECT_EQ(choice.SkipSessions.size(), 2u);
    EXPECT_FALSE(choice.SkipSessionDefaults.empty());
    // Profiles still chooses something: Finish stays enabled.
    D.NextBtn->Click();
    EXPECT_TRUE(D.NextBtn->Enabled());
    D.MarkBtn(D.ProfilesPanel, false)->Click();
    // Both kinds are still checked on the first page, but nothing is chosen within either of them,
    // and that is enough to disable Finish.
    EXPECT_FALSE(D.NextBtn->Enabled());
  });
}

TEST_F(DlgExportTest, SaveNamesAndWhatThePackagesHold)
{
  // Chosen is the name typed in the save panel and Written the file expected from it. One kind may
  // be a plain XML file, so "prefs.xml" stays as it is. Two kinds need a package: "two" becomes
  // "two.dvpkg", "two.txt" has no package extension and becomes "two.txt.dvpkg", and "two.ZIP" is
  // kept, so upper case is accepted.
  struct TCase {
    std::vector<const char*> Kinds;
    const char* Chosen;
    const char* Written;
    std::vector<std::string> Members;  // empty: one XML file
  } cases[] = {
      {{"Program Options"}, "prefs.xml", "prefs.xml", {}},
      {{"Program Options"}, "prefs.dvpkg", "prefs.dvpkg", {"DVPreferences.xml"}},
      {{"Program Options", "System Info"}, "two", "two.dvpkg", {"DVPreferences.xml", "DVSysInfo.txt"}},
      {{"Program Options", "System Info"}, "two.txt", "two.txt.dvpkg", {"DVPreferences.xml", "DVSysInfo.txt"}},
      {{"Program Options", "System Info"}, "two.ZIP", "two.ZIP", {"DVPreferences.xml", "DVSysInfo.txt"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chosen);
    WithWizard([&](TExportDialog& D) {
      // Does what CheckOnly does, written out because the case holds a vector and CheckOnly takes
      // an initializer list.
      D.MarkBtn(D.AffectPanel, false)->Click();
      for (const char* kind : c.Kinds) ClickCheck(*D.AffectListBox, RowOf(*D.AffectListBox, kind));
      FinishAs(D, Out.File(c.Chosen));
      EXPECT_EQ(D.ModalResult(), mrOK);
    });
    const std::string written = Out.File(c.Written);
    ASSERT_TRUE(VtFileExists(written));
    if (c.Members.empty()) {
      // The readable root element shows that the file is bare XML and not a package with an XML
      // name.
      EXPECT_THAT(ReadTestFile(written), HasSubstr("<DVPreferences"));
      EXPECT_THAT(ReadTestFile(written), HasSubstr("MRUCapacity"));
    } else {
      // Compares the full set of members in any order, so an extra member fails as well as a
      // missing one.
      EXPECT_THAT(DvTestPackageMembers(written), testing::UnorderedElementsAreArray(c.Members));
    }
  }
}

TEST_F(DlgExportTest, AFormatWithAHelperNeedsAPackageThatHoldsTheHelper)
{
  WithWizard([&](TExportDialog& D) {
    CheckOnly(D, {"File Formats"});
    D.NextBtn->Click();
    TUiCheckListBox& formats = *D.FileFormatsListBox;
    // The row's caption joins the format's name and its mask.
    const int tooled = RowOf(formats, "Tooled (*.tl)");
    D.MarkBtn(D.FileFormatsPanel, false)->Click();
    ClickCheck(formats, tooled);
    Shot(D, "export-formats");
    while (D.NextBtn->Caption() != "&Finish") D.NextBtn->Click();
    // Written out instead of calling FinishAs, because the panel's filter has to be read between
    // the click and the answer.
    Answers.AddDialog("TDvSaveDialog", [&](QDialog& Panel) { DvTestAnswerSave(Panel, Out.File("formats")); });
    D.NextBtn->Click();
    ASSERT_NE(D.SaveDialog(), nullptr);
    // Only packages are offered, although a single kind is chosen: a plain XML file has no room
    // for the helper script.
    EXPECT_EQ(D.SaveDialog()->Filter(), "Settings packages|*.dvpkg");
    EXPECT_TRUE(DvTestRunUntil([&] { return D.SaveDialog() == nullptr; }));
  });
  // The typed name "formats" has received the package extension, and the helper lies at the path
  // that the format's command uses.
  EXPECT_THAT(DvTestPackageMembers(Out.File("formats.dvpkg")),
              UnorderedElementsAre("DVFileFormats.xml", "Helpers/tool.sh"));
}

TEST_F(DlgExportTest, PasswordsLeaveOnlyUnderAPassphraseTypedTwice)
{
  // The first pair matches but is too short, the second is long enough but differs in its last
  // letter, the third is accepted. The accepted pair must stay last, because OK is clicked with
  // whatever the loop leaves in the fields.
  struct TStep {
    const char* First;
    const char* Again;
    bool Enabled;
  } steps[] = {{"short", "short", false}, {"long enough", "long enougx", false}, {"long enough", "long enough", true}};
  bool asked = false;
  const auto answerPassphrase = [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TExportPassphraseDialog&>(W);
    for (const TStep& step : steps) {
      dialog.PassphraseEdit->ChangeText(step.First);
      dialog.AgainEdit->ChangeText(step.Again);
      EXPECT_EQ(dialog.OkBtn->Enabled(), step.Enabled) << step.Again;
      // The status text explains why OK is disabled, so it is empty exactly when OK is enabled.
      EXPECT_EQ(dialog.StatusLbl->Caption().empty(), step.Enabled);
      // Both refused steps save under the same name, so the pictures that remain show the second
      // one, the mismatch.
      if (!step.Enabled) Shot(W, "export-passphrase");
    }
    asked = true;
    dialog.OkBtn->Click();
  };
  WithWizard([&](TExportDialog& D) {
    CheckOnly(D, {"Profiles"});
    // Clicked after CheckOnly has checked Profiles, since the row is disabled before that.
    ClickCheck(*D.AffectListBox, RowOf(*D.AffectListBox, "Passwords, Access Tokens"));
    Shot(D, "export-kinds");
    while (D.NextBtn->Caption() != "&Finish") D.NextBtn->Click();
    Answers.AddDialog("TDvSaveDialog", [&](QDialog& Panel) { DvTestAnswerSave(Panel, Out.File("secrets.dvpkg")); });
    // Two questions follow one click on Finish, first the save panel and then the passphrase, so
    // both answers are queued beforehand.
    Answers.Add("Protect Passwords", mrOK, answerPassphrase);
    D.NextBtn->Click();
    // Waits for the wizard's own result: the panel closes before the passphrase has been asked, so
    // its closing would be too early a sign.
    EXPECT_TRUE(DvTestRunUntil([&] { return D.ModalResult() == mrOK; }));
  });
  EXPECT_TRUE(asked);
  const std::string package = Out.File("secrets.dvpkg");
  ASSERT_TRUE(VtFileExists(package));
  EXPECT_THAT(ReadTestFile(package), Not(HasSubstr("hunter2-clear")));
  TVtZipArchive zip(package, zmRead);
  // The extracted member is searched as well as the package's raw bytes; the host stays readable
  // while the password does not.
  const std::string profiles = zip.ExtractToString("DVProfiles.xml");
  EXPECT_THAT(profiles, HasSubstr("files.example"));
  EXPECT_THAT(profiles, Not(HasSubstr("hunter2-clear")));
}

TEST_F(DlgExportTest, AFailedWriteKeepsTheWizardOpenWithTheMessage)
{
  // A folder where nobody, root neither, can make a file, and whose listing
  // in the save panel reads no file (it holds folders only).
  const std::string blocked = "/sys/prefs.xml";
  bool told = false;
  WithWizard([&](TExportDialog& D) {
    CheckOnly(D, {"Program Options"});
    Answers.AddDialog("TDvSaveDialog", [&](QDialog& Panel) { DvTestAnswerSave(Panel, blocked); });
    Answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
      auto& box = dynamic_cast<QMessageBox&>(Dialog);
      EXPECT_EQ(box.text().toStdString(), "Unable to save settings as " + blocked + ".");
      told = true;
      if (QAbstractButton* ok = DvAlertButtonOf(box, mrOK)) ok->click();
    });
    // Program Options has no page of its own, so this first click is already Finish.
    D.NextBtn->Click();
    EXPECT_TRUE(DvTestRunUntil([&] { return told; }));
    // The failure leaves the wizard without a result, so the user can choose another place.
    // WithWizard then closes it with Cancel.
    EXPECT_EQ(D.ModalResult(), mrNone);
    EXPECT_TRUE(D.Visible());
  });
  EXPECT_FALSE(VtFileExists(blocked));
}

TEST_F(DlgExportTest, AMissingHelperIsToldAndThePackageWrittenWithoutIt)
{
  bool told = false;
  WithWizard([&](TExportDialog& D) {
    CheckOnly(D, {"File Formats"});
    // Removed while the wizard is open, so the format still names a helper that is gone by the
    // time the package is written.
    std::remove(File("Helpers/tool.sh").c_str());
    while (D.NextBtn->Caption() != "&Finish") D.NextBtn->Click();
    Answers.AddDialog("TDvSaveDialog", [&](QDialog& Panel) { DvTestAnswerSave(Panel, Out.File("formats.dvpkg")); });
    Answers.AddDialog("TDvCocoaAlert", [&](QDialog& Dialog) {
      auto& box = dynamic_cast<QMessageBox&>(Dialog);
      EXPECT_EQ(box.text().toStdString(), "Unable to find file format helpers:\nHelpers/tool.sh");
      told = true;
      if (QAbstractButton* ok = DvAlertButtonOf(box, mrOK)) ok->click();
    });
    D.NextBtn->Click();
    // The message only informs: after its OK the export goes on and the wizard ends with mrOK.
    EXPECT_TRUE(DvTestRunUntil([&] { return D.ModalResult() == mrOK; }));
  });
  EXPECT_TRUE(told);
  EXPECT_THAT(DvTestPackageMembers(Out.File("formats.dvpkg")), testing::Contains("DVFileFormats.xml"));
  EXPECT_THAT(DvTestPackageMembers(Out.File("formats.dvpkg")), Not(testing::Contains("Helpers/tool.sh")));
}
