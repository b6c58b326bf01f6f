// The Support dialog over real stores in the test's own settings folder:
// the contact lines shown only when the build names them, the support
// package it writes, and the settings folder opened through the hand-offs.
#include "DlgSupport.h"
#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvFileDlgs.h"
#include "DvGuiTestSupport.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvSessionAnswers.h"
#include "DvSettingsExport.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "VtFileAPIShell.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::HasSubstr;
using testing::Not;

// Checks the Support dialog against global managers loaded from a settings folder that holds one
// saved profile with a password. The constructor writes the preferences file and loads the
// managers before any dialog exists, and the destructor resets them because they outlive the
// fixture. Tests reach the dialog through WithDialog, which queues a callback first and then
// blocks in ShowModal while that callback checks the controls and closes the form.
class DlgSupportTest : public TDvSettingsFolderTest {
protected:
  DlgSupportTest()
  {
    WriteTestFile(File("DVPreferences.xml"),
                  DvSettingsFileText("DVPreferences", "\t<TDvPrefs><MRUCapacity Value=\"5\"/></TDvPrefs>\n"));
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->LoadGlobal();
    TTestFtpProfile ftp;
    ftp.SetManager(ProfileManager.get());
    ftp.New();
    ftp.Host = "files.example";
    // The export test searches the packaged profiles for this exact text, so it must not occur in
    // the host or the profile name.
    ftp.SetSecrets(TTestFtpProfile::ipPassword, "support-secret");
    ftp.Save("Server");
  }
  ~DlgSupportTest() override
  {
    // The contacts are set outside the fixture, so they are emptied here or a later test would
    // inherit them.
    DvSetSupportContacts({}, {});
    ProfileManager.reset();
    StateManager.reset();
    PrefsManager.reset();
  }

  // Shows the dialog; Look runs on it, then it closes.
  void WithDialog(const std::function<void(TSupportDialog&)>& Look, TDvSessionAnswers& Answers)
  {
    bool looked = false;
    // Queued before ShowModal, which does not return until something closes the dialog.
    Answers.Add("Support", mrCancel, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TSupportDialog&>(W);
      Look(dialog);
      looked = true;
      // A failed ASSERT in Look returns from Look only, so the dialog is still closed here.
      dialog.CloseBtn->Click();
    });
    TSupportDialog dialog(nullptr);
    dialog.ShowModal();
    // Without this, a callback that never ran would skip its checks unnoticed.
    EXPECT_TRUE(looked);
  }

  // Members are built before the constructor body and destroyed after the destructor body, so this
  // one spans the whole life of the managers.
  TTestProfileKinds Kinds;
  TTestFolder Out;
};

TEST_F(DlgSupportTest, ContactLinesShowOnlyWhenTheBuildNamesThem)
{
  struct TCase {
    const char* Url;
    const char* Email;
    const char* Shot;
  } cases[] = {
      {"", "", "support-no-contacts"},
      {"https://support.example/support.php", "help@support.example", "support"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shot);
    DvSetSupportContacts(c.Url, c.Email);
    TDvSessionAnswers answers;
    WithDialog(
        [&](TSupportDialog& D) {
          // Both contacts are empty or both are set in each case, so the URL alone decides: ""
          // gives false for all three labels.
          const bool shown = *c.Url != '\0';
          EXPECT_EQ(D.Caption(), "Support");
          EXPECT_EQ(D.WebLbl->Visible(), shown);
          EXPECT_EQ(D.WebLinkLbl->Visible(), shown);
          EXPECT_EQ(D.EmailLinkLbl->Visible(), shown);
          if (shown) {
            EXPECT_EQ(D.WebLinkLbl->URL(), c.Url);
            EXPECT_EQ(D.EmailLinkLbl->URL(), std::string("mailto:") + c.Email);
            EXPECT_EQ(D.EmailLinkLbl->Caption(), c.Email);
          }
          EXPECT_THAT(D.ExportLbl->Caption(), HasSubstr("Click the \"Export\" button"));
          EXPECT_EQ(D.ExportBtn->Caption(), "&Export");
          EXPECT_EQ(D.ExploreSettingsDirLinkLbl->Caption(), "Explore settings folder");
          // Nothing is cut: every label ends above the button row.
          for (TControl* label : {static_cast<TControl*>(D.ExportLbl), static_cast<TControl*>(D.ConfidentialLbl),
                                  static_cast<TControl*>(D.ExploreSettingsDirLinkLbl)})
            EXPECT_LE(label->Top() + label->Height(), D.BtnPanel->Top()) << label->Name();
          LclTestShot(*D.Widget(), c.Shot);
        },
        answers);
  }
}

TEST_F(DlgSupportTest, ExportWritesASupportPackageWithoutSecrets)
{
  const std::string target = Out.File("mine.zip");
  TDvSessionAnswers answers;
  WithDialog(
      [&](TSupportDialog& D) {
        // The second export proposes the folder of the first; a name
        // without extension gets ".zip".
        const std::pair<std::string, std::string> steps[] = {{"DVSupport.zip", target},
                                                             {Out.File("DVSupport.zip"), Out.File("again")}};
        for (const auto& step : steps) {
          const std::string& proposed = step.first;
          const std::string& chosen = step.second;
          // Queued before the click that opens the save dialog. The captured reference stays valid
          // because the loop waits for that dialog to end before moving on.
          answers.AddDialog("TDvSaveDialog", [&chosen](QDialog& Panel) { DvTestAnswerSave(Panel, chosen); });
          D.ExportBtn->Click();
          ASSERT_NE(D.SaveDialog(), nullptr);
          // The click returns with the save dialog still open. The second proposal takes the
          // folder of "mine.zip" but keeps the name "DVSupport.zip".
          EXPECT_EQ(D.SaveDialog()->FileName(), proposed);
          EXPECT_EQ(D.SaveDialog()->Filter(), "ZIP files|*.zip");
          EXPECT_TRUE(DvTestRunUntil([&] { return D.SaveDialog() == nullptr; }));
        }
      },
      answers);
  EXPECT_TRUE(VtFileExists(Out.File("again.zip")));
  TVtZipArchive zip(target, zmRead);
  std::vector<std::string> names;
  for (const TVtZipItem& item : zip.Items()) names.push_back(item.Name);
  EXPECT_THAT(names, testing::IsSupersetOf({"DVSysInfo.txt", "DVPreferences.xml", "DVProfiles.xml"}));
  const std::string profiles = zip.ExtractToString("DVProfiles.xml");
  // Finding the host proves the profile was exported, so the missing password below is not just
  // the result of an empty file.
  EXPECT_THAT(profiles, HasSubstr("files.example"));
  EXPECT_THAT(profiles, Not(HasSubstr("support-secret")));
  EXPECT_THAT(zip.ExtractToString("DVSysInfo.txt"), HasSubstr("DvSettings: " + DvSettingsDir() + "\n"));
}

TEST_F(DlgSupportTest, TheLinkOpensTheSettingsFolder)
{
  std::vector<std::string> opened;
  TVtDesktopHandoffs handoffs;
  handoffs.OpenFile = [&opened](const std::string& Path) {
    opened.push_back(Path);
    return true;
  };
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs(handoffs);
  // Declared after the vector, so the old hand-offs return before the vector captured by reference
  // is destroyed, even when an ASSERT leaves early.
  const auto restore = VtOnScopeExit([&old] { VtSetDesktopHandoffs(old); });
  TDvSessionAnswers answers;
  WithDialog(
      [&](TSupportDialog& D) {
        bool handled = false;
        // Calls the handler directly; the flag starts false, so only the handler can make it true.
        D.ExploreSettingsDirLinkLbl->OnURLClick(D.ExploreSettingsDirLinkLbl, "%", handled);
        EXPECT_TRUE(handled);
      },
      answers);
  ASSERT_EQ(opened.size(), 1u);
  // A trailing delimiter on either side does not count as a difference.
  EXPECT_EQ(VtExcludeTrailingPathDelimiter(opened[0]), VtExcludeTrailingPathDelimiter(DvSettingsDir()));
}
