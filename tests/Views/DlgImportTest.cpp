// The Import Settings and Restore Factory Defaults wizards over real stores
// in the test's own settings folder, on a package of settings files: the
// pages, the red rows of what would be replaced, the confirm page with what
// runs a program, and what Finish writes.
#include "DlgImport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvGuiTestSupport.h"
#include "DvImages.h"
#include "DvPrefs.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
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

#include <sys/stat.h>

#include <functional>
#include <type_traits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::Contains;
using testing::HasSubstr;
using testing::Not;

namespace {

std::vector<std::string> ImportTexts(const TUiCheckListBox& List)
{
  std::vector<std::string> texts;
  for (int i = 0; i < List.Count(); ++i) texts.push_back(List.Items().Strings(i));
  return texts;
}

std::vector<std::string> ImportTexts(const TUiListBox& List)
{
  std::vector<std::string> texts;
  for (int i = 0; i < List.Count(); ++i) texts.push_back(List.Items().Strings(i));
  return texts;
}

// Matches a row that is exactly Text, or Text followed by two spaces and an opening bracket, so
// "Top" finds "Top  (..." but not a longer name that merely begins with "Top". The first match
// wins. A missing row records a failure without stopping the test and gives -1.
int ImportRow(const TUiCheckListBox& List, const std::string& Text)
{
  for (int i = 0; i < List.Count(); ++i)
    if (List.Items().Strings(i) == Text || List.Items().Strings(i).starts_with(Text + "  (")) return i;
  ADD_FAILURE() << "no row " << Text;
  return -1;
}

// Acts as a user's click would: selects the row, flips its check, then calls ClickCheck so that
// the list's handler sees the new state. It is a toggle, so callers must know how the row starts;
// a second call undoes the first.
void ImportClickCheck(TUiCheckListBox& List, int Row)
{
  List.SetItemIndex(Row);
  List.SetChecked(Row, !List.GetChecked(Row));
  List.ClickCheck();
}

// Uses lstat, so a symbolic link would give its own mode and not its target's. The mask drops the
// file type bits and keeps the permission, setuid, setgid and sticky bits. A path that can't be
// read gives 0, which fails a comparison with 0700.
mode_t ImportModeOf(const std::string& Path)
{
  struct stat st {};
  return lstat(Path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

}  // namespace

// The program has the session "Top"; the package brings "Top" and "New",
// the plain format "Plain", the format "Tooled" that converts with its
// helper, and the Open With item "Edit".
class DlgImportTest : public TDvSettingsFolderTest {
protected:
  DlgImportTest()
  {
    DvApplication->Install();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    FileFormatManager().LoadGlobal();
    Sessions.LoadGlobal();
    DvSetSessionManager(&Sessions);
    // "Top" is in the program and in the package, so its row is a replacement, while "New" is in
    // the package alone.
    Sessions.AddChild(nullptr, &TFileTestSession::ClassRec, "Top");

    const std::string pkg = Out.File("pkg");
    VtForceDirs(pkg + "/Helpers");
    WriteTestFile(pkg + "/Helpers/tool.sh", "#!/bin/sh\necho imported\n");
    WriteTestFile(pkg + "/VUDuzezuzo.xml",
                  DvSettingsFileText("VUDuzezuzo", "\t<TFileTestSession Value=\"New\"/>\n"
                                                   "\t<TFileTestSession Value=\"Top\"/>\n"));
    WriteTestFile(pkg + "/DVFileFormats.xml",
                  DvSettingsFileText("DVFileFormats", "\t<TTextFormat Value=\"Plain\"><Mask Value=\"*.pl\"/></TTextFormat>\n"
                                                      "\t<TTextFormat Value=\"Tooled\"><Mask Value=\"*.tl\"/>"
                                                      "<ConvertKind Value=\"convertApp\"/>"
                                                      "<ConvertLoadApp Value=\"Helpers/tool.sh %1\"/></TTextFormat>\n"));
    WriteTestFile(pkg + "/DVPreferences.xml",
                  DvSettingsFileText("DVPreferences", "\t<TDvPrefs><OpenWiths><_0><CmdLine Value=\"editor %f\"/>"
                                                      "<Description Value=\"Edit\"/></_0></OpenWiths></TDvPrefs>\n"));
    VtZipSave(pkg, Package);
    // The second package holds the same sessions file and nothing else, which leaves the wizard a
    // single kind to offer.
    VtForceDirs(Out.File("one"));
    WriteTestFile(Out.File("one/VUDuzezuzo.xml"), ReadTestFile(pkg + "/VUDuzezuzo.xml"));
    VtZipSave(Out.File("one"), SessionsPackage);
  }
  // The body runs before the members are destroyed, so the global image and session managers stop
  // pointing at Images and Sessions while both still exist. The format manager is not a member and
  // outlives the fixture, hence the reload.
  ~DlgImportTest() override
  {
    ImageManager = OldImages;
    DvSetSessionManager(nullptr);
    StateManager.reset();
    PrefsManager.reset();
    FileFormatManager().LoadGlobal();
  }

  // type_identity_t keeps T from being deduced from Look, so a plain lambda converts to the
  // std::function and T comes from the default or the explicit argument. The answer is registered
  // before ShowModal, which runs the dialog until it is closed. A failed ASSERT inside Look
  // returns from that lambda only.
  template <class T = TImportDialog>
  void WithWizard(const std::type_identity_t<std::function<void(T&)>>& Look)
  {
    bool looked = false;
    Answers.Add(std::is_same_v<T, TRestoreDialog> ? "Restore Factory Defaults" : "Import Settings", mrCancel,
                [&](TCustomForm& W) {
                  auto& dialog = dynamic_cast<T&>(W);
                  Look(dialog);
                  looked = true;
                  // Closes the wizard when Look left it open, also after a failed ASSERT. When
                  // Look has already clicked Finish the result is set, and Cancel must not follow.
                  if (dialog.ModalResult() == mrNone) dialog.CancelBtn->Click();
                });
    T dialog(nullptr);
    dialog.ShowModal();
    EXPECT_TRUE(looked);
  }

  // The user types File into the file field.
  static void Type(TImportDialog& D, const std::string& File) { static_cast<TEdit*>(D.FilenameEdit)->SetText(File); }
  static void Open(TImportDialog& D, const std::string& File)
  {
    Type(D, File);
    EXPECT_TRUE(D.NextBtn->Enabled());
    D.NextBtn->Click();
  }

  // Saves the form once in each colour scheme. The image alias has to follow the scheme, and the
  // pending events must run before the grab so that it shows the repainted form. The light scheme
  // is put back at the end for the steps that follow.
  void Shot(TCustomForm& Form, const std::string& Name)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      Images->SetAliasTarget(DvGetImageManager(dark));
      Form.Widget()->update();
      QApplication::processEvents();
      const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(Form.Widget()->grab().save(path));
    }
    LclTestSetDark(false);
    Images->SetAliasTarget(DvGetImageManager(false));
  }

  // Members are initialised in the order declared: Images must exist before OldImages swaps it
  // into ImageManager, and Out before the two package paths built from it.
  std::unique_ptr<TDvImages> Images{TDvImages::CreateAlias(nullptr, DvGetImageManager(false))};
  TDvImages* OldImages = std::exchange(ImageManager, Images.get());
  TDvSessionAnswers Answers;
  TSessionManager Sessions;
  TTestFolder Out;
  const std::string Package = Out.File("settings.dvpkg");
  const std::string SessionsPackage = Out.File("sessions.dvpkg");
};

TEST_F(DlgImportTest, PagesShowWhatWouldBeReplacedAndTheConfirmPageCountsIt)
{
  WithWizard([&](TImportDialog& D) {
    EXPECT_TRUE(D.FilePanel->Visible());
    EXPECT_FALSE(D.NextBtn->Enabled());
    Type(D, Package);
    EXPECT_TRUE(D.NextBtn->Enabled());
    Shot(D, "import-file");
    D.NextBtn->Click();
    ASSERT_TRUE(D.AffectPanel->Visible());
    EXPECT_EQ(ImportTexts(*D.AffectListBox),
              (std::vector<std::string>{"Program Options", "Sessions", "File Formats"}));
    Shot(D, "import-kinds");
    D.NextBtn->Click();
    ASSERT_TRUE(D.SessionsPanel->Visible());
    TUiCheckListBox& sessions = *D.SessionsListBox;
    EXPECT_TRUE(sessions.GetChecked(ImportRow(sessions, "New")));
    EXPECT_FALSE(sessions.GetChecked(ImportRow(sessions, "Top")));
    // The rows of the list and the entries of Import().Sessions share their order, so a row number
    // serves as the index.
    EXPECT_TRUE(D.Import().Sessions[static_cast<std::size_t>(ImportRow(sessions, "Top"))].Replacing);
    Shot(D, "import-sessions");
    // "Top" starts unchecked because it would replace a session; checking it makes the count on
    // the confirm page 2, with "New".
    ImportClickCheck(sessions, ImportRow(sessions, "Top"));
    D.NextBtn->Click();
    ASSERT_TRUE(D.FileFormatsPanel->Visible());
    TUiCheckListBox& formats = *D.FileFormatsListBox;
    EXPECT_TRUE(formats.GetChecked(ImportRow(formats, "Plain")));
    EXPECT_FALSE(formats.GetChecked(ImportRow(formats, "Tooled")));
    Shot(D, "import-formats");
    D.NextBtn->Click();
    ASSERT_TRUE(D.ConfirmPanel->Visible());
    EXPECT_EQ(D.NextBtn->Caption(), "&Finish");
    // Two sessions are "New" and the newly checked "Top"; one format is "Plain", as "Tooled"
    // stayed unchecked. The matcher ignores order and allows further lines.
    EXPECT_THAT(ImportTexts(*D.ConfirmListBox),
                testing::IsSupersetOf({"Program options will be updated", "2 session(s) will be imported",
                                       "  replacing ALL existing sessions!", "1 file format(s) will be imported"}));
    EXPECT_TRUE(D.OpenWithListBox->Visible());
    EXPECT_FALSE(D.OpenWithListBox->GetChecked(0));
    Shot(D, "import-confirm");
    // Back to the file page and the same file again: the checks start over.
    while (D.BackBtn->Enabled()) D.BackBtn->Click();
    EXPECT_TRUE(D.FilePanel->Visible());
    // The file name is still in its field, so the first click leads to the kinds page and the
    // second to the sessions.
    D.NextBtn->Click();
    D.NextBtn->Click();
    EXPECT_FALSE(D.SessionsListBox->GetChecked(ImportRow(*D.SessionsListBox, "Top")));
  });
}

TEST_F(DlgImportTest, WhatRunsAProgramIsWrittenOnlyWhenChecked)
{
  // The unchecked pass must come first. Both passes share one fixture, and what the checked pass
  // writes would still be there when the other expects it to be absent.
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    WithWizard([&](TImportDialog& D) {
      Open(D, Package);
      D.NextBtn->Click();
      D.NextBtn->Click();
      ASSERT_TRUE(D.FileFormatsPanel->Visible());
      if (checked) ImportClickCheck(*D.FileFormatsListBox, ImportRow(*D.FileFormatsListBox, "Tooled"));
      D.NextBtn->Click();
      ASSERT_TRUE(D.ConfirmPanel->Visible());
      // This box is on the confirm page itself, so the summary read next must already reflect the
      // click.
      if (checked) ImportClickCheck(*D.OpenWithListBox, 0);
      const std::vector<std::string> lines = ImportTexts(*D.ConfirmListBox);
      EXPECT_EQ(std::find(lines.begin(), lines.end(), "  Helpers/tool.sh %1") != lines.end(), checked);
      EXPECT_EQ(std::find(lines.begin(), lines.end(), "  editor %f") != lines.end(), checked);
      if (checked) Shot(D, "import-confirm-programs");
      D.NextBtn->Click();
      EXPECT_EQ(D.ModalResult(), mrOK);
    });
    EXPECT_EQ(VtFileExists(File("Helpers/tool.sh")), checked);
    if (checked) {
      // The helper has to be executable, and by its owner only.
      EXPECT_EQ(ImportModeOf(File("Helpers/tool.sh")), 0700u);
    }
    EXPECT_EQ(ReadTestFile(File("DVPreferences.xml")).find("editor %f") != std::string::npos, checked);
    // Asks the format manager in memory, not the file, so the import must also reach the running
    // program.
    EXPECT_EQ(FileFormatManager().IndexOf("TTextFormat", "Tooled", false) >= 0, checked);
    // Holds in both passes: "New" starts checked in the first and is already present in the
    // second.
    EXPECT_TRUE(Sessions.NodeOf("TFileTestSession", "New", false));
  }
}

TEST_F(DlgImportTest, AOneKindPackageSkipsTheKindsPage)
{
  WithWizard([&](TImportDialog& D) {
    Open(D, SessionsPackage);
    EXPECT_TRUE(D.SessionsPanel->Visible());
    D.BackBtn->Click();
    EXPECT_TRUE(D.FilePanel->Visible());
  });
}

TEST_F(DlgImportTest, TheRestoreStartsUncheckedAndResetsThePreferences)
{
  // Saves a value other than the expected 9, so that the reset can be seen.
  GetInstance<TDvPrefs>(*PrefsManager).SetInts(TDvPrefs::ipMRUCapacity, 3);
  GetInstance<TDvPrefs>(*PrefsManager).Save();
  WithWizard<TRestoreDialog>([&](TRestoreDialog& D) {
    ASSERT_TRUE(D.AffectPanel->Visible());
    for (int i = 0; i < D.AffectListBox->Count(); ++i) EXPECT_FALSE(D.AffectListBox->GetChecked(i));
    // The restore starts on the kinds page, with no file page to go back to.
    EXPECT_FALSE(D.BackBtn->Enabled());
    Shot(D, "restore-kinds");
    ImportClickCheck(*D.AffectListBox, ImportRow(*D.AffectListBox, "Program Options"));
    while (!D.ConfirmPanel->Visible()) D.NextBtn->Click();
    // An exact match, since only one kind was checked; any further line would mean that more is
    // being reset.
    EXPECT_EQ(ImportTexts(*D.ConfirmListBox), std::vector<std::string>{"Program options will be updated"});
    D.NextBtn->Click();
  });
  EXPECT_EQ(GetInstance<TDvPrefs>(*PrefsManager).Ints(TDvPrefs::ipMRUCapacity), 9);
  // Sessions were left unchecked, so the restore must not touch "Top".
  EXPECT_TRUE(Sessions.NodeOf("TFileTestSession", "Top", false));
}
