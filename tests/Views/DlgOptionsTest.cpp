// The settings window on the real stores in a temporary settings folder:
// search marks and highlights, keys, the remembered position, outside
// changes, each page's keys read back from the preferences file on disk,
// the list editors (file-manager items through the real helper with
// stand-in file managers, Open With, name-filter presets, archive masks),
// browsing, the Open With item dialog; shots of every page.
#include "DlgOptions.h"

#include "DlgCheckForUpdates.h"
#include "DlgOpenWithItem.h"
#include "Dv/DvPrefsTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvVersion.h"
#include "DvGuiStoresTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvFakePortalTestSupport.h"
#include "DvOpenWith.h"
#include "DvRuntimeVars.h"
#include "DvSessionAnswers.h"
#include "DvShellExLinux.h"
#include "DvStdDialogs.h"
#include "DvThemes.h"
#include "DvViews.h"
#include "FrameLog.h"
#include "FrameRuleTable.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiListTable.h"
#include "UiText.h"
#include "UiTreeView.h"
#include "UiColorWell.h"
#include "VtCocoaVirtKeys.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "VtShortCuts.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

class DlgOptionsTest : public ::testing::Test {
protected:
  DlgOptionsTest()
  {
    DvSetUpdateSite("https://updates.example.org");
    Stores = std::make_unique<TDvTestGuiStores>(Folder.File("settings"));
    CurCategory = catPrefsStartup;
    CurTweakCategory = catPrefsCheckForUpdatesTweak;
  }
  ~DlgOptionsTest() override
  {
    for (int i = DvScreenFormCount() - 1; i >= 0; --i)
      if (auto* dialog = dynamic_cast<TDvDialog*>(DvScreenForm(i))) dialog->Close();
    DvTestRunUntil([] { return DvScreenFormCount() == 0; });
    Stores.reset();
    DvResetPrefsRuntimeVars();
    DvSetUpdateSite("");
    DvShellExSetIntegration(nullptr);
    DvShellExSetPath({});
  }

  TProgOptionsDialog& Open()
  {
    Dialog = nullptr;
    Answers.Add("TProgOptionsDialog", mrNone,
                [this](TCustomForm& Form) { Dialog = dynamic_cast<TProgOptionsDialog*>(&Form); });
    DvShowDlgAsync<TProgOptionsDialog>();
    EXPECT_TRUE(DvTestRunUntil([this] { return Dialog != nullptr; }));
    return *Dialog;
  }
  void CloseDialog()
  {
    Dialog->Close();
    EXPECT_TRUE(DvTestRunUntil([] { return DvScreenFormCount() == 0; }));
    Dialog = nullptr;
  }

  // The general preferences as the file on disk holds them.
  struct TOnDisk {
    TOnDisk() { Manager.LoadGlobal(); }
    TDvPrefs& operator*() { return GetInstance<TDvPrefs>(Manager); }
    TDvPrefs* operator->() { return &GetInstance<TDvPrefs>(Manager); }
    TPrefsManager Manager;
  };
  std::string PrefsFile() const { return PrefsManager->GetFileName(); }

  // The categories whose buttons are marked.
  std::set<TPrefsCategory> Marked() const
  {
    std::set<TPrefsCategory> marked;
    for (const auto& entry : Dialog->Categories())
      if (entry.MatchesSearch) marked.insert(entry.Category);
    return marked;
  }
  void Search(const std::string& Text)
  {
    Dialog->CategorySearchEdit->SetText(Text);
    QApplication::processEvents();
  }

  // Answers the next question with Result and keeps its text.
  void AnswerQuestion(TModalResult Result)
  {
    Answers.AddDialog("", [this, Result](QDialog& Dialog) {
      auto& box = static_cast<QMessageBox&>(Dialog);
      std::string text = box.text().toStdString();
      if (!box.informativeText().isEmpty()) text += "\n\n" + box.informativeText().toStdString();
      Questions.push_back(text);
      QAbstractButton* button = DvAlertButtonOf(box, Result);
      ASSERT_NE(button, nullptr) << text;
      button->click();
    });
  }

  // Light and dark, the view colours and images of each appearance.
  void Shot(const std::string& Name)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      DvSetSharedViewColors(dark);
      Stores->Images->SetAliasTarget(DvGetImageManager(dark));
      // The marks take the colours of the appearance.
      Dialog->CategorySearchEditChange(nullptr);
      Dialog->Widget()->update();
      QApplication::processEvents();
      const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(Dialog->Widget()->grab().save(path));
    }
    LclTestSetDark(false);
    DvSetSharedViewColors(false);
    Stores->Images->SetAliasTarget(DvGetImageManager(false));
  }

  TTestFolder Folder;
  std::unique_ptr<TDvTestGuiStores> Stores;
  TDvSessionAnswers Answers;
  TProgOptionsDialog* Dialog = nullptr;
  std::vector<std::string> Questions;
};

// ---------------------------------------------------------------------------
// The frame

TEST_F(DlgOptionsTest, SearchMarksCategoriesAndHighlightsMatchingControls)
{
  Open();
  Search("t");
  EXPECT_TRUE(Marked().empty());
  Search("ta");
  const std::set<TPrefsCategory> ta = Marked();
  // Tabs by its caption and controls, Startup by its caption, Tweaks by a
  // check box ("Show syntax highlighting ...").
  for (TPrefsCategory c : {catPrefsTab, catPrefsStartup, catPrefsTweak}) EXPECT_TRUE(ta.contains(c)) << int(c);
  EXPECT_FALSE(ta.contains(catPrefsNextDiff));
  EXPECT_NE(Dialog->HighlightOf(Dialog->TabNewNextEdit), nullptr);
  EXPECT_EQ(Dialog->HighlightOf(Dialog->WindowsConfirmCloseEdit), nullptr);
  // A radio group's panel takes the colour when one of its buttons matches.
  auto* panel = Dialog->Find<TUiPanel>("ViewNewPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Color(), clSearchHighlight);
  // A label gets the colour behind its text.
  auto* label = Dialog->Find<TUiLabel>("TextItemSpacingEditLbl");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->Transparent());

  // A table column; then a drop-down list's item. Each new search takes
  // the old highlights away first.
  Search("  Command LINE ");
  EXPECT_EQ(Marked(), (std::set<TPrefsCategory>{catPrefsOpenWith}));
  EXPECT_EQ(Dialog->HighlightOf(Dialog->TabNewNextEdit), nullptr);
  EXPECT_NE(Dialog->HighlightOf(Dialog->OpenWith->Table), nullptr);
  EXPECT_EQ(panel->Color(), Dialog->Find<TUiPanel>("TabPanel")->Color());
  Search("normal");
  EXPECT_EQ(Marked(), (std::set<TPrefsCategory>{catPrefsTweak}));
  EXPECT_EQ(Dialog->HighlightOf(Dialog->OpenWith->Table), nullptr);
  TUiHighlightPanel* behind = Dialog->HighlightOf(Dialog->FileComparePriorityEdit);
  ASSERT_NE(behind, nullptr);
  // Under its control, 2 pixels larger each side, following its visibility.
  EXPECT_EQ(behind->Parent(), Dialog->FileComparePriorityEdit->Parent());
  EXPECT_EQ(behind->Left(), Dialog->FileComparePriorityEdit->Left() - 2);
  EXPECT_EQ(behind->Width(), Dialog->FileComparePriorityEdit->Width() + 4);
  EXPECT_TRUE(behind->Visible());
  Dialog->FileComparePriorityEdit->SetVisible(false);
  Dialog->EnableControls();
  EXPECT_FALSE(behind->Visible());
  Dialog->FileComparePriorityEdit->SetVisible(true);
  Dialog->EnableControls();
  Search("x");
  EXPECT_TRUE(Marked().empty());
  EXPECT_EQ(Dialog->HighlightOf(Dialog->FileComparePriorityEdit), nullptr);
}

TEST_F(DlgOptionsTest, KeysInTheSearchFieldMoveThroughTheCategories)
{
  Open();
  Dialog->CategorySearchEdit->SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(Dialog->CategorySearchEdit->Focused());
  const auto selected = [this] {
    for (const auto& entry : Dialog->Categories())
      if (entry.Selected) return entry.Category;
    return catPrefsColor;
  };
  EXPECT_EQ(selected(), catPrefsStartup);
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_UP, {}));
  EXPECT_EQ(selected(), catPrefsStartup);
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_DOWN, {}));
  EXPECT_EQ(selected(), catPrefsTab);
  EXPECT_EQ(CurCategory, catPrefsTab);
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_END, {ssCtrl}));
  EXPECT_EQ(selected(), catPrefsTweak);
  EXPECT_TRUE(Dialog->PageOf(catPrefsTweak)->Visible());
  EXPECT_EQ(Dialog->HelpKeyword(), "OptionsTweak");
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_DOWN, {}));
  EXPECT_EQ(selected(), catPrefsTweak);
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_HOME, {ssCtrl}));
  EXPECT_EQ(selected(), catPrefsStartup);
  // Typed keys reach the window the same way.
  QTest::keyClick(Dialog->CategorySearchEdit->Widget(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(selected(), catPrefsTab);
  QTest::keyClick(Dialog->CategorySearchEdit->Widget(), Qt::Key_End, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(selected(), catPrefsTweak);
}

TEST_F(DlgOptionsTest, TheLogPanelOpensTheTweaksPageAtItsGroup)
{
  TLogFrame frame(nullptr);
  TProgOptionsDialog* shown = nullptr;
  int top = -1, scrolled = -1;
  Answers.Add("TProgOptionsDialog", mrNone, [&](TCustomForm& Form) {
    shown = dynamic_cast<TProgOptionsDialog*>(&Form);
    if (!shown) return;
    top = shown->TweakGroups[catPrefsLogTweak]->Top();
    scrolled = shown->TweakScrollPos();
  });
  frame.OptionsClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([&] { return shown != nullptr; }));
  Dialog = shown;
  EXPECT_TRUE(Dialog->PageOf(catPrefsTweak)->Visible());
  EXPECT_GT(scrolled, 0);
  EXPECT_EQ(top, 0);  // the group stands at the top
  EXPECT_EQ(CurTweakCategory, catPrefsLogTweak);
  // Page keys scroll the page; Home goes back to the top.
  Dialog->CategorySearchEdit->SetText("");
  Dialog->TweakScrollBox->SetFocus();
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_HOME, {}));
  EXPECT_EQ(Dialog->TweakScrollPos(), 0);
  EXPECT_TRUE(Dialog->IsShortcutEx(VK_NEXT, {}));
  EXPECT_GT(Dialog->TweakScrollPos(), 0);
}

TEST_F(DlgOptionsTest, AnOutsideChangeWarnsOnceAtTheNextActivation)
{
  Open();
  // Another program changes a key the window edits.
  {
    TOnDisk disk;
    disk->SetBools(TDvPrefs::ipTabNewNext, !GetDvPrefs().Bools(TDvPrefs::ipTabNewNext));
    disk->Save();
  }
  // A file written in the same second as the last load: a later stamp.
  const std::string file = PrefsFile();
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  PrefsManager->AppActivate();
  EXPECT_TRUE(Dialog->ChangedElsewhere());
  AnswerQuestion(mrOK);
  Dialog->Activate();
  ASSERT_TRUE(DvTestRunUntil([this] { return !Questions.empty(); }));
  EXPECT_EQ(Questions, (std::vector<std::string>{VtLoadResString(SDvOptionsChangedOnDisk)}));
  // Not again: a question now would fail the test (nothing is queued).
  Dialog->Activate();
  QApplication::processEvents();
  EXPECT_FALSE(Dialog->ChangedElsewhere());
  // The window's own writes warn of nothing.
  Dialog->TabSingleHideEdit->ClickChecked(!Dialog->TabSingleHideEdit->Checked());
  EXPECT_FALSE(Dialog->ChangedElsewhere());
}

TEST_F(DlgOptionsTest, ClosingWithoutAChangeWritesNoFile)
{
  GetDvPrefs().SetBools(TDvPrefs::ipTabNewNext, true);
  GetDvPrefs().Save();
  struct stat before {};
  ASSERT_EQ(::stat(PrefsFile().c_str(), &before), 0);
  const std::string text = ReadTestFile(PrefsFile());
  Open();
  CloseDialog();
  struct stat after {};
  ASSERT_EQ(::stat(PrefsFile().c_str(), &after), 0);
  EXPECT_EQ(ReadTestFile(PrefsFile()), text);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(DlgOptionsTest, AFailedSaveIsReportedOnceAndTheWindowKeepsItsValues)
{
  std::vector<std::string> problems;
  DvSetSettingsProblemReporter([&problems](const std::string& Text) { problems.push_back(Text); });
  const auto reset = VtOnScopeExit([] { DvSetSettingsProblemReporter({}); });
  Open();
  // A folder where the file goes: no write can replace it.
  std::filesystem::remove(PrefsFile());
  std::filesystem::create_directory(PrefsFile());
  const bool next = !Dialog->TabNewNextEdit->Checked();
  Dialog->TabNewNextEdit->ClickChecked(next);
  Dialog->TabSingleHideEdit->ClickChecked(!Dialog->TabSingleHideEdit->Checked());
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(Dialog->TabNewNextEdit->Checked(), next);
  EXPECT_EQ(GetDvPrefs().Bools(TDvPrefs::ipTabNewNext), next);
  std::filesystem::remove(PrefsFile());
  // Once it can be written again, the next change saves everything.
  Dialog->TabsConfirmCloseEdit->ClickChecked(!Dialog->TabsConfirmCloseEdit->Checked());
  EXPECT_EQ(TOnDisk()->Bools(TDvPrefs::ipTabNewNext), next);
}

// ---------------------------------------------------------------------------
// Pages and keys

TEST_F(DlgOptionsTest, EachChangeIsInTheFileAtOnce)
{
  Open();
  const struct {
    const char* Control;
    std::int32_t Key;
  } boxes[] = {
      {"TabNewNextEdit", TDvPrefs::ipTabNewNext},       {"TextAutoIndentEdit", TDvPrefs::ipTextAutoIndent},
      {"NextDiffWrapEdit", TDvPrefs::ipNextDiffWrap},   {"OpConfirmMergeEdit", TDvPrefs::ipOpConfirmMerge},
      {"UseIPv6Edit", TDvPrefs::ipUseIPv6},             {"HomeMRUSessionOnlyEdit", TDvPrefs::ipHomeMRUSessionOnly},
      {"LogIncludeDebugEdit", TDvPrefs::ipLogIncludeDebug}, {"ScriptBeepWhenFinishedEdit", TDvPrefs::ipScriptBeepWhenFinished},
      {"QuickCompareShowEdit", TDvPrefs::ipQuickCompareShow},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.Control);
    auto* box = Dialog->Find<TUiCheckBox>(b.Control);
    ASSERT_NE(box, nullptr);
    const bool value = !box->Checked();
    box->ClickChecked(value);
    EXPECT_EQ(TOnDisk()->Bools(b.Key), value);
  }
  // Radio pairs hold one key: the button named after it is true.
  Dialog->ViewNewWindowEdit->ClickChecked(true);
  EXPECT_FALSE(TOnDisk()->Bools(TDvPrefs::ipViewNewTab));
  Dialog->Find<TUiRadioButton>("ThumbnailScrollEdit")->ClickChecked(true);
  EXPECT_TRUE(TOnDisk()->Bools(TDvPrefs::ipThumbnailScroll));
  Dialog->OpSyncConfirmEdits[cmNoToAll]->ClickChecked(true);
  EXPECT_EQ(TOnDisk()->OpSyncConfirmMode(), cmNoToAll);
  // A font chosen in the font panel opened by its button is the merge input
  // panes' font.
  Dialog->TextUseInputFontEdit->ClickChecked(true);
  Dialog->TextInputFontClick(nullptr);
  TFont font;
  font.SetName("DejaVu Sans Mono");
  font.SetSize(13);
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(TOnDisk()->TextInputFontDef().Name, "DejaVu Sans Mono");
  // Its sample is as high as its font's text and centred on the button:
  // taller than the button for a large font, lower for a small one.
  {
    const auto* sample = Dialog->Find<TUiLabel>("TextInputFontLbl");
    const auto* button = Dialog->Find<TUiButton>("TextInputFontBtn");
    for (const int size : {28, 7}) {
      font.SetSize(size);
      Dialog->FontPanelChanged(&font);
      EXPECT_EQ(sample->Height(), UiTextHeight(sample->Font())) << size;
      EXPECT_EQ(size > 20, sample->Height() > button->Height()) << size;
      EXPECT_LE(std::abs(2 * sample->Top() + sample->Height() - (2 * button->Top() + button->Height())), 1) << size;
    }
  }
  Dialog->FileComparePriorityEdit->SetItemIndex(tjpHigh);
  Dialog->SomethingChangedClick(nullptr);
  EXPECT_EQ(TOnDisk()->FileComparePriority(), tjpHigh);
  // Dependent controls.
  Dialog->OpConfirmDeleteEdit->ClickChecked(false);
  EXPECT_FALSE(Dialog->OpConfirmDeleteNoSidesEdit->Enabled());
  Dialog->ShowHintsEdit->ClickChecked(false);
  EXPECT_FALSE(Dialog->HintShortCutsEdit->Enabled());
  Dialog->QuickCompareShowEdit->ClickChecked(false);
  EXPECT_FALSE(Dialog->QuickCompareRulesBasedEdit->Enabled());
}

TEST_F(DlgOptionsTest, SettingsPagesFollowTheirRules)
{
  TCheckForUpdatesState& state = GetInstance<TCheckForUpdatesState>(*StateManager);
  state.SetBuild(1234);
  state.SetLastChecked(46000.5);
  state.Save();
  GetDvPrefs().SetInts(TDvPrefs::ipCheckForUpdatesDayAmt, 14);
  GetDvPrefs().SetInts(TDvPrefs::ipLogMaxSize, 300000);
  GetDvPrefs().Save();
  Open();
  ASSERT_NE(Dialog->CheckForUpdatesEdit, nullptr);
  EXPECT_NE(Dialog->CheckForUpdatesLastCheckedLbl->Caption(), "");

  // Unchecking "Check every:" forgets the last check and stores 0.
  Dialog->CheckForUpdatesEdit->ClickChecked(false);
  EXPECT_EQ(TOnDisk()->Ints(TDvPrefs::ipCheckForUpdatesDayAmt), 0);
  {
    TStateManager disk;
    disk.LoadGlobal();
    EXPECT_EQ(GetInstance<TCheckForUpdatesState>(disk).Build(), 0);
    EXPECT_EQ(GetInstance<TCheckForUpdatesState>(disk).LastChecked(), 0);
  }
  Dialog->CheckForUpdatesEdit->ClickChecked(true);
  EXPECT_EQ(TOnDisk()->Ints(TDvPrefs::ipCheckForUpdatesDayAmt), 14);
  Dialog->CheckForUpdatesEdit->ClickChecked(false);
  CloseDialog();
  // Checked again in a new window: the days shown, 7 after 0.
  Open();
  EXPECT_EQ(Dialog->CheckForUpdatesDayAmtEdit->Position(), 7);
  Dialog->CheckForUpdatesEdit->ClickChecked(true);
  EXPECT_EQ(TOnDisk()->Ints(TDvPrefs::ipCheckForUpdatesDayAmt), 7);

  // A stored value outside the list stands at its place, selected.
  TUiSpinMRUEdit& log = *Dialog->LogMaxSizeEdit;
  std::vector<std::string> items;
  for (int i = 0; i < log.Items().Count(); ++i) items.push_back(log.Items().Strings(i));
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(log.Position(), 300000);
  EXPECT_EQ(items[log.ItemIndex()], log.Items().Strings(5));
  EXPECT_EQ(items.back(), VtLoadResString(SMacSpinMRUUnlimited));
  log.SetItemIndex(7);
  Dialog->SomethingChangedClick(nullptr);
  EXPECT_EQ(TOnDisk()->Ints(TDvPrefs::ipLogMaxSize), 999999999);

  // The recently-used capacity offers no 0, and the store keeps it at 1 or more.
  for (int i = 0; i < Dialog->MRUCapacityEdit->Items().Count(); ++i)
    EXPECT_NE(Dialog->MRUCapacityEdit->Items().Strings(i), VtLoadResString(SMacSpinMRUNone));
  GetDvPrefs().SetPosInts(TDvPrefs::ipMRUCapacity, 0);
  EXPECT_EQ(GetDvPrefs().Ints(TDvPrefs::ipMRUCapacity), 1);

  // Context lines: the field holds 0 to 99, the store no negative count.
  EXPECT_EQ(Dialog->TextContextLinesEdit->Max(), 99);
  Dialog->TextContextLinesEdit->SetPosition(42);
  Dialog->SomethingChangedClick(nullptr);
  EXPECT_EQ(TOnDisk()->Ints(TDvPrefs::ipTextContextLines), 42);
  GetDvPrefs().SetUInts(TDvPrefs::ipTextContextLines, -3);
  EXPECT_EQ(GetDvPrefs().Ints(TDvPrefs::ipTextContextLines), 0);
}

TEST_F(DlgOptionsTest, TheUpdateGroupShowsOnlyWhileChecksArePossible)
{
  const struct {
    const char* Site;
    bool Disabled;
    bool Shown;
  } cases[] = {{"https://updates.example.org", false, true}, {"", false, false}, {"https://updates.example.org", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Site) + (c.Disabled ? " disabled" : ""));
    DvSetUpdateSite(c.Site);
    GetInstance<TCheckForUpdatesState>(*StateManager).SetChecksDisabled(c.Disabled);
    GetDvPrefs().SetInts(TDvPrefs::ipCheckForUpdatesDayAmt, 5);
    Open();
    EXPECT_EQ(Dialog->CheckForUpdatesEdit != nullptr, c.Shown);
    EXPECT_EQ(Dialog->TweakGroups[catPrefsCheckForUpdatesTweak] != nullptr, c.Shown);
    Dialog->TabNewNextEdit->ClickChecked(!Dialog->TabNewNextEdit->Checked());
    EXPECT_EQ(TOnDisk()->Ints(TDvPrefs::ipCheckForUpdatesDayAmt), 5);
    CloseDialog();
  }
  GetInstance<TCheckForUpdatesState>(*StateManager).SetChecksDisabled(false);
}

TEST_F(DlgOptionsTest, BackupKindsAndTheirFolder)
{
  Open();
  ASSERT_EQ(Dialog->BackupKindEdits.size(), 7u);
  EXPECT_EQ(Dialog->BackupKindEdits[bkNameBakExt]->Caption(), "abc.bak.txt");
  // Both backups off: the naming is disabled but still written.
  EXPECT_FALSE(Dialog->BackupKindEdits[bkNameBak]->Enabled());
  Dialog->BackupKindEdits[bkNameBak]->ClickChecked(true);
  EXPECT_EQ(TOnDisk()->BackupKind(), bkNameBak);
  // A copy into no folder stores the first naming.
  Dialog->BackupOnSaveEdit->ClickChecked(true);
  Dialog->BackupKindEdits[bkCopyToDir]->ClickChecked(true);
  EXPECT_TRUE(Dialog->BackupDirEdit->Enabled());
  EXPECT_EQ(TOnDisk()->BackupKind(), bkNameTildeExt);
  CloseDialog();
  Open();
  EXPECT_TRUE(Dialog->BackupKindEdits[bkNameTildeExt]->Checked());
  EXPECT_FALSE(Dialog->BackupDirEdit->Enabled());

  // A browsed folder is in the file before the window closes.
  const std::string chosen = Folder.File("backups");
  std::filesystem::create_directories(chosen);
  Dialog->BackupKindEdits[bkCopyToDir]->ClickChecked(true);
  Answers.AddDialog("TDvFolderBrowseDialog", [&](QDialog& Box) {
    static_cast<QFileDialog&>(Box).setDirectory(QString::fromStdString(chosen));
    static_cast<QFileDialog&>(Box).selectFile(QString::fromStdString(chosen));
    Box.accept();
  });
  Dialog->BackupDirEdit->BrowseButton().Click();
  ASSERT_TRUE(DvTestRunUntil([this] { return !Dialog->BackupDirEdit->Text().empty(); }));
  QApplication::processEvents();
  EXPECT_EQ(TOnDisk()->Strs(TDvPrefs::ipBackupDir), Dialog->BackupDirEdit->Text());
  EXPECT_EQ(TOnDisk()->BackupKind(), bkCopyToDir);
  // Typing alone writes nothing until the field is left or Return pressed.
  Dialog->BackupDirEdit->SetText(Folder.File("typed"));
  EXPECT_NE(TOnDisk()->Strs(TDvPrefs::ipBackupDir), Folder.File("typed"));
  char key = '\r';
  Dialog->PathEditKeyPress(Dialog->BackupDirEdit, key);
  EXPECT_EQ(TOnDisk()->Strs(TDvPrefs::ipBackupDir), Folder.File("typed"));
}

// ---------------------------------------------------------------------------
// List editors

TEST_F(DlgOptionsTest, OpenWithItemsAreEditedOnACopyAndWrittenWithEachChange)
{
  GetDvPrefs().OpenWiths().Add(&TOpenWithItem::ClassRec);
  GetDvPrefs().OpenWiths().GetItems(0)->SetDescription("Viewer");
  GetDvPrefs().OpenWiths().GetItems(0)->SetCmdLine("less %f");
  GetDvPrefs().Save();
  Open();
  TRuleTable& table = *Dialog->OpenWith;
  EXPECT_EQ(table.Table->GetCells(0), (TVtStringDynArray{"Viewer", "less %f", ""}));
  // New, through the item dialog: appended and written.
  Answers.Add("TOpenWithItemDialog", mrOK, [](TCustomForm& Form) {
    auto& item = static_cast<TOpenWithItemDialog&>(Form);
    item.CmdLineEdit->SetText("meld %f");
    item.SetModalResult(mrOK);
  });
  table.NewClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([&] { return TOnDisk()->OpenWiths().GetCount() == 2; }));
  EXPECT_EQ(TOnDisk()->OpenWiths().GetItems(1)->Description(), "New Open With");
  EXPECT_EQ(TOnDisk()->OpenWiths().GetItems(1)->CmdLine(), "meld %f");
  // Control+Down moves the selected item; the order is in the file.
  table.Table->SetItemIndex(0);
  std::uint16_t key = VK_DOWN;
  table.TableKeyDown(nullptr, key, {ssCtrl});
  EXPECT_EQ(TOnDisk()->OpenWiths().GetItems(1)->Description(), "Viewer");
  // Deleting asks with the description; the last one leaves the buttons off.
  for (int i = 0; i < 2; ++i) {
    AnswerQuestion(mrYes);
    table.Table->SetItemIndex(0);
    table.DeleteClick(nullptr);
    ASSERT_TRUE(DvTestRunUntil([&, i] { return TOnDisk()->OpenWiths().GetCount() == 1 - i; }));
  }
  EXPECT_EQ(Questions.front(), VtLoadResString(SOptionsDeleteOpenWith) + "\n\nNew Open With");
  Dialog->EnableControls();
  EXPECT_FALSE(table.DeleteBtn->Enabled());
  EXPECT_FALSE(table.EditBtn->Enabled());
  EXPECT_FALSE(table.CloneBtn->Enabled());
}

TEST_F(DlgOptionsTest, NameFilterPresetsMoveAndDelete)
{
  GetDvPrefs().SetFilterPresets(FilterPresetsToStored(FilterPresetOf("Docs", "*.md") + "\n" +
                                                      FilterPresetOf("Code", "*.cpp;*.h") + "\n"));
  GetDvPrefs().Save();
  Open();
  TUiListTable& table = *Dialog->FilterPresetTable;
  EXPECT_EQ(table.GetCells(1), (TVtStringDynArray{"Code", "*.cpp;*.h"}));
  // Without the folder views' preset editor, New and Edit are off.
  EXPECT_FALSE(Dialog->FilterPresetNewBtn->Enabled());
  EXPECT_FALSE(Dialog->FilterPresetEditBtn->Enabled());
  EXPECT_TRUE(Dialog->FilterPresetDeleteBtn->Enabled());
  // Control+Up on the first row passes the key on.
  table.SetItemIndex(0);
  std::uint16_t key = VK_UP;
  Dialog->FilterPresetTableKeyDown(nullptr, key, {ssCtrl});
  EXPECT_EQ(key, VK_UP);
  key = VK_DOWN;
  Dialog->FilterPresetTableKeyDown(nullptr, key, {ssCtrl});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(FilterPresetToName(TOnDisk()->FilterPresetList().Strings(0)), "Code");
  AnswerQuestion(mrNo);
  table.SetItemIndex(0);
  Dialog->FilterPresetDeleteClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([this] { return Questions.size() == 1; }));
  QApplication::processEvents();
  EXPECT_EQ(TOnDisk()->FilterPresetList().Count(), 2);
  EXPECT_EQ(Questions[0], VtLoadResString(SOptionsDeletePreset) + "\n\nCode");
  AnswerQuestion(mrYes);
  Dialog->FilterPresetDeleteClick(nullptr);
  ASSERT_TRUE(DvTestRunUntil([] { return TOnDisk()->FilterPresetList().Count() == 1; }));

  // With an editor installed, New asks it and adds the row.
  DvSetFilterPresetEditor([](TComponent*, const std::string& Name, const std::string&, TDvFilterPresetDone Done) {
    EXPECT_EQ(Name, "");
    Done(true, "Text", "*.txt");
  });
  const auto reset = VtOnScopeExit([] { DvSetFilterPresetEditor({}); });
  Dialog->EnableControls();
  EXPECT_TRUE(Dialog->FilterPresetNewBtn->Enabled());
  Dialog->FilterPresetNewClick(nullptr);
  EXPECT_EQ(TOnDisk()->FilterPresetList().Strings(1), FilterPresetOf("Text", "*.txt"));
}

TEST_F(DlgOptionsTest, ArchiveKindsAndTheirMasks)
{
  Open();
  TUiListTable& table = *Dialog->ArchiveTable;
  // Without archive kinds the page shows no table.
  if (GetDvPrefs().GetArchiveCount() == 0) {
    EXPECT_FALSE(table.Visible());
    EXPECT_FALSE(Dialog->ArchiveLbl->Visible());
  }
  // Kinds registered while the window is open get their rows (the kinds of
  // the process stay registered: once per process).
  static bool registered = false;
  if (!registered) {
    registered = true;
    for (const auto& [name, masks] : {std::pair{"zip", "*.zip"}, {"Tar", "*.tar"}, {"7-Zip", "*.7z"}}) {
      VfsRegisterArchiveResource(name, masks);
      GetDvPrefs().ArchiveAdded();
    }
  }
  ASSERT_TRUE(table.Visible());
  ASSERT_EQ(table.Items().Count(), GetDvPrefs().GetArchiveCount());
  // In name order, letter case not counting.
  for (int i = 1; i < table.Items().Count(); ++i)
    EXPECT_LE(VtNSStringCompare(table.GetCellText(i - 1, 0), table.GetCellText(i, 0), {scoCaseInsensitive}), 0);
  EXPECT_FALSE(Dialog->ArchiveRestartLbl->Visible());
  const int kind = static_cast<int>(reinterpret_cast<std::intptr_t>(table.Items().Objects(0)));
  table.Items().SetStrings(0, table.GetCellText(0, 0) + "\t*.zzz");
  Dialog->ArchiveTableModifyApply(nullptr);
  EXPECT_TRUE(Dialog->ArchiveRestartLbl->Visible());
  EXPECT_EQ(TOnDisk()->GetArchiveMasks(kind), "*.zzz");
  // The notice stays until the window closes.
  Dialog->TabNewNextEdit->ClickChecked(!Dialog->TabNewNextEdit->Checked());
  EXPECT_TRUE(Dialog->ArchiveRestartLbl->Visible());
  Dialog->CategoryClick(Dialog->EntryOf(catPrefsArchive)->Button);
  Shot("Options-ArchiveEdited");
  CloseDialog();
  Open();
  EXPECT_FALSE(Dialog->ArchiveRestartLbl->Visible());
  EXPECT_EQ(Dialog->ArchiveGetMasks(kind), "*.zzz");
}

// ---------------------------------------------------------------------------
// The file-manager integration through the real helper

class DlgOptionsShellExTest : public DlgOptionsTest {
protected:
  void SetUp() override
  {
    if (::access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "/usr/bin/python3 is not installed";
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "PATH"})
      if (const char* value = std::getenv(name)) Saved.emplace_back(name, value);
    Data = Folder.File("data");
    std::filesystem::create_directories(Folder.File("bin"));
    for (const char* manager : {"dolphin", "nemo", "thunar"}) {
      WriteTestFile(Folder.File(std::string("bin/") + manager), "#!/bin/sh\n");
      ::chmod(Folder.File(std::string("bin/") + manager).c_str(), 0755);
    }
    ::setenv("XDG_DATA_HOME", Data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", Folder.File("config").c_str(), 1);
    ::setenv("PATH", (Folder.File("bin") + ":/usr/bin:/bin").c_str(), 1);
    DvShellExSetPath(Data + "/duvessa-5/dvMenuIni.plist");
    Integration = std::make_unique<TDvShellExLinux>("/usr/bin/python3", DV_FM_HELPER, "/opt/duvessa/bin/duvessa");
    DvShellExSetIntegration(Integration.get());
  }
  void TearDown() override
  {
    DvShellExSetIntegration(nullptr);
    for (const auto& [name, value] : Saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::string Data;
  std::vector<std::pair<std::string, std::string>> Saved;
  std::unique_ptr<TDvShellExLinux> Integration;
};

TEST_F(DlgOptionsShellExTest, FileManagerItemsAndTheSwitchApplyAtOnce)
{
  DvShellExSetEnabled(nullptr, true);
  ASSERT_TRUE(DvShellExEnabled());
  Open();
  TUiListTable* table = Dialog->ShellExtItemPosTable;
  ASSERT_NE(table, nullptr);
  std::vector<std::string> commands;
  for (int i = 0; i < table->Items().Count(); ++i) commands.push_back(table->GetCellText(i, 0));
  EXPECT_EQ(commands, (std::vector<std::string>{"Compare", "Compare Using", "Sync", "Merge", "Edit"}));
  EXPECT_EQ(table->GetCellText(0, 1), "Main menu");
  EXPECT_TRUE(Dialog->ShellExtEdit->Checked());
  // A location picked in the cell is written at once; other text is none.
  table->Items().SetStrings(2, "Sync\tSubmenu");
  table->Items().SetStrings(0, "Compare\tsomewhere");
  Dialog->SomethingChangedClick(table);
  EXPECT_EQ(DvShellExGetItemPos(siSync), spSub);
  EXPECT_EQ(DvShellExGetItemPos(siCompare), spNone);
  EXPECT_TRUE(VtFileExists(Data + "/nemo/actions/duvessa-sync-folders.nemo_action"));
  // Switched off: the helper's files go at once, the table is off.
  Dialog->ShellExtEdit->ClickChecked(false);
  EXPECT_FALSE(DvShellExEnabled());
  EXPECT_FALSE(table->Enabled());
  EXPECT_FALSE(VtFileExists(Data + "/nemo/actions/duvessa-sync-folders.nemo_action"));
  EXPECT_EQ(DvShellExGetItemPos(siSync), spSub);
  Shot("Options-Startup");
}

// ---------------------------------------------------------------------------
// The Open With item dialog

class DlgOpenWithItemTest : public DlgOptionsTest {
protected:
  // Runs the dialog on List; Action sets it up and ends it.
  bool Run(int Source, int Target, std::function<void(TOpenWithItemDialog&)> Action)
  {
    std::optional<bool> done;
    Answers.Add("TOpenWithItemDialog", mrNone, [Action](TCustomForm& Form) {
      Action(static_cast<TOpenWithItemDialog&>(Form));
    });
    TOpenWithItemDialog::ShowModalAsyncEx(nullptr, List, Source, Target, [&done](bool Ok) { done = Ok; });
    EXPECT_TRUE(DvTestRunUntil([&] { return done.has_value(); }));
    return done.value_or(false);
  }
  void Add(const std::string& Description)
  {
    List.Add(&TOpenWithItem::ClassRec);
    List.GetItems(List.GetCount() - 1)->SetDescription(Description);
  }

  TOpenWithList List;
};

TEST_F(DlgOpenWithItemTest, NewEntriesGetAFreeDescription)
{
  EXPECT_EQ(OpenWithNewDescription(List), "New Open With");
  Add("New Open With");
  EXPECT_EQ(OpenWithNewDescription(List), "New Open With (2)");
  Add("New Open With (2)");
  EXPECT_EQ(OpenWithNewDescription(List), "New Open With (3)");
  EXPECT_EQ(OpenWithTrim(" \t\x01 x y\r\n"), "x y");
}

TEST_F(DlgOpenWithItemTest, TheDialogWritesOnlyOnOk)
{
  Add("Viewer");
  List.GetItems(0)->SetCmdLine("less %f");
  // A clone keeps the description and goes last.
  EXPECT_TRUE(Run(0, 1, [](TOpenWithItemDialog& D) {
    EXPECT_EQ(D.DescriptionEdit->Text(), "Viewer");
    D.SetModalResult(mrOK);
  }));
  ASSERT_EQ(List.GetCount(), 2);
  EXPECT_EQ(List.GetItems(1)->Description(), "Viewer");
  EXPECT_EQ(List.GetItems(1)->CmdLine(), "less %f");
  // A blank description keeps OK off; the files and folders boxes keep one
  // checked; Wait For counts only with multiple instances.
  EXPECT_TRUE(Run(1, 1, [](TOpenWithItemDialog& D) {
    D.DescriptionEdit->ChangeText(" \t ");
    EXPECT_FALSE(D.OkBtn->Enabled());
    D.DescriptionEdit->ChangeText("  Pager ");
    EXPECT_TRUE(D.OkBtn->Enabled());
    EXPECT_FALSE(D.HandleFoldersEdit->Checked());
    D.HandleFilesEdit->ClickChecked(false);
    EXPECT_TRUE(D.HandleFoldersEdit->Checked());
    D.WaitForEdit->ClickChecked(true);
    EXPECT_FALSE(D.WaitForEdit->Enabled());
    D.PathDelimEdit->SetText("\\");
    D.SetModalResult(mrOK);
  }));
  const TOpenWithItem& edited = *List.GetItems(1);
  EXPECT_EQ(edited.Description(), "Pager");
  EXPECT_FALSE(edited.HandleFiles());
  EXPECT_TRUE(edited.HandleFolders());
  EXPECT_FALSE(edited.WaitFor());
  EXPECT_EQ(edited.PathDelim(), "\\");
  // Cancel changes nothing.
  TOpenWithList before;
  before.Assign(List);
  EXPECT_FALSE(Run(0, 0, [](TOpenWithItemDialog& D) {
    D.DescriptionEdit->SetText("Changed");
    D.MultiInstanceEdit->ClickChecked(true);
    D.SetModalResult(mrCancel);
  }));
  EXPECT_TRUE(List.Equals(before));
  // The working folder's fixed entries and the placeholders offered.
  EXPECT_TRUE(Run(-1, List.GetCount(), [](TOpenWithItemDialog& D) {
    EXPECT_EQ(D.WorkingDirEdit->Items().Count(), 2);
    EXPECT_EQ(D.CmdLineEdit->GetArgs().size(), 8u);
    EXPECT_EQ(D.CmdLineEdit->GetArgs()[6].Arg, "%F");
    D.ShortCutEdit->SetValue(VK_F1 + 4);
    D.ShortCutRemoveClick(nullptr);
    D.SetModalResult(mrOK);
  }));
  EXPECT_EQ(List.GetItems(List.GetCount() - 1)->ShortCut(), 0);
}

TEST_F(DlgOpenWithItemTest, ABrowsedProgramWithBlanksStaysOneWord)
{
  const std::string program = Folder.File("my tools/view it");
  std::filesystem::create_directories(Folder.File("my tools"));
  WriteTestFile(program, "#!/bin/sh\n");
  ::chmod(program.c_str(), 0755);
  EXPECT_TRUE(Run(-1, 0, [this, &program](TOpenWithItemDialog& D) {
    Answers.AddDialog("TDvOpenDialog", [&program](QDialog& Box) {
      static_cast<QFileDialog&>(Box).selectFile(QString::fromStdString(program));
      Box.accept();
    });
    D.CmdLineEdit->BrowseButton().Click();
    ASSERT_TRUE(DvTestRunUntil([&D] { return !D.CmdLineEdit->Text().empty(); }));
    D.SetModalResult(mrOK);
  }));
  ASSERT_EQ(List.GetCount(), 1);
  EXPECT_EQ(List.GetItems(0)->CmdLine(), "\"" + program + "\"");
  // The engine reads it back as one word.
  EXPECT_EQ(List.GetItems(0)->ToArgv("/tmp/a.txt", "", 1, 1, "/tmp").front(), program);
}

// ---------------------------------------------------------------------------
// Shots

TEST_F(DlgOptionsTest, ShotsOfEveryPageAndOfASearch)
{
  GetDvPrefs().OpenWiths().Add(&TOpenWithItem::ClassRec);
  GetDvPrefs().OpenWiths().GetItems(0)->SetDescription("Viewer");
  GetDvPrefs().OpenWiths().GetItems(0)->SetCmdLine("less %f");
  GetDvPrefs().Save();
  Open();
  const struct {
    TPrefsCategory Category;
    const char* Name;
  } pages[] = {{catPrefsStartup, "Startup"},   {catPrefsTab, "Tabs"},         {catPrefsText, "Text"},
               {catPrefsNextDiff, "NextDiff"}, {catPrefsBackup, "Backups"},   {catPrefsOp, "FileOperations"},
               {catPrefsArchive, "Archive"},   {catPrefsOpenWith, "OpenWith"}, {catPrefsTweak, "Tweaks"}};
  for (const auto& page : pages) {
    Dialog->CategoryClick(Dialog->EntryOf(page.Category)->Button);
    Shot(std::string("Options-") + page.Name);
  }
  Dialog->TweakScrollTo(catPrefsLogTweak);
  Shot("Options-TweaksLog");
  Dialog->CategoryClick(Dialog->EntryOf(catPrefsTab)->Button);
  Search("ta");
  Shot("Options-SearchTa");
  Dialog->CategoryClick(Dialog->EntryOf(catPrefsTweak)->Button);
  Search("normal");
  Dialog->TweakScrollTo(catPrefsOpTweak);
  Shot("Options-SearchNormal");
  std::optional<bool> done;
  Answers.Add("TOpenWithItemDialog", mrNone, [](TCustomForm& Form) {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      QApplication::processEvents();
      Form.Widget()->grab().save(folder + (dark ? "/OpenWithItem-dark.png" : "/OpenWithItem-light.png"));
    }
    LclTestSetDark(false);
    static_cast<TOpenWithItemDialog&>(Form).SetModalResult(mrCancel);
  });
  TOpenWithItemDialog::ShowModalAsyncEx(Dialog, Dialog->OpenWithList(), 0, 0, [&done](bool Ok) { done = Ok; });
  EXPECT_TRUE(DvTestRunUntil([&] { return done.has_value(); }));
}

}  // namespace

// ---------------------------------------------------------------------------
// The Commands page, on the commands file of the temporary settings folder

namespace {

class DlgOptionsCommandsTest : public DlgOptionsTest {
protected:
  DlgOptionsCommandsTest()
  {
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    CurCommandsClass = nullptr;
  }
  ~DlgOptionsCommandsTest() override
  {
    for (int i = DvScreenFormCount() - 1; i >= 0; --i)
      if (auto* dialog = dynamic_cast<TDvDialog*>(DvScreenForm(i))) dialog->Close();
    DvTestRunUntil([] { return DvScreenFormCount() == 0; });
    CommandsManager.reset();
    CurCommandsClass = nullptr;
  }
  TProgOptionsDialog& OpenCommands()
  {
    CurCategory = catPrefsCommand;
    return Open();
  }
  // The captions of the table's rows, in order.
  std::vector<std::string> Captions() const
  {
    std::vector<std::string> captions;
    for (int row = 0; row < Dialog->CommandTable->Items().Count(); ++row)
      captions.push_back(Dialog->CommandOfRow(row)->Caption);
    return captions;
  }
  const TProgOptionsDialog::TCommandItemEx* Row(int Store, const std::string& Name) const
  {
    for (const auto& row : Dialog->CommandItems())
      if (row.Store == Store && row.Name == Name) return &row;
    return nullptr;
  }
  // The command data of Name in the commands file on disk.
  static TCommandData OnDisk(TVtPersistentClass Class, const std::string& Name)
  {
    TCommandsManager manager;
    manager.LoadGlobal();
    auto* store = dynamic_cast<TCommands*>(manager.GetInstances(Class));
    int index = -1;
    EXPECT_TRUE(store && store->Find(Name, index)) << Name;
    return store && index >= 0 ? store->Items(index).Data : TCommandData();
  }
};

TEST_F(DlgOptionsCommandsTest, RowsOfEveryStoreAndTheirFlagsReachTheCommandsFile)
{
  OpenCommands();
  EXPECT_TRUE(Dialog->PageOf(catPrefsCommand)->Visible());
  ASSERT_FALSE(Dialog->CommandViews().empty());
  // Rows are sorted by store, then name, and each store has some.
  const auto& rows = Dialog->CommandItems();
  for (std::size_t i = 1; i < rows.size(); ++i)
    EXPECT_TRUE(rows[i - 1].Store < rows[i].Store ||
                (rows[i - 1].Store == rows[i].Store && rows[i - 1].Name < rows[i].Name));
  // The home view's module: general commands and its own (no session ones).
  for (const int store : {0, 2})
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [store](const auto& R) { return R.Store == store; })) << store;
  EXPECT_EQ(Dialog->HelpKeyword(), "CommandsHome");
  // A menu flag toggled in the table is in the file at once.
  int row = -1;
  for (int i = 0; i < Dialog->CommandTable->Items().Count() && row < 0; ++i) {
    bool has = false;
    Dialog->CommandTable->OnGetHasChecked(Dialog->CommandTable, i, 1, has);
    if (has && Dialog->CommandOfRow(i)->Data.InMenu) row = i;
  }
  ASSERT_GE(row, 0);
  const auto* command = Dialog->CommandOfRow(row);
  EXPECT_FALSE(Dialog->CommandTable->GetCellText(row, 1).empty());
  Dialog->CommandTable->OnToggleChecked(Dialog->CommandTable, row, 1);
  TVtPersistentClass cls = command->Store == 0   ? DvCommandsClass
                           : command->Store == 1 ? SessionCommandsClass
                                                 : Dialog->CommandViews()[0].Class;
  EXPECT_FALSE(OnDisk(cls, command->Name).InMenu);
  // "Show All in Menu" turns it back on (with every other one).
  Dialog->CommandMenuAllowedAllClick(nullptr);
  EXPECT_TRUE(OnDisk(cls, command->Name).InMenu);
  // The text labels of the toolbars.
  const bool captions = GetDvPrefs().Bools(TDvPrefs::ipToolbarShowCaptions);
  Dialog->ToolbarShowCaptionsEdit->SetChecked(!captions);
  EXPECT_EQ(TOnDisk()->Bools(TDvPrefs::ipToolbarShowCaptions), !captions);
}

TEST_F(DlgOptionsCommandsTest, SearchSortAndTheDescription)
{
  OpenCommands();
  const int all = Dialog->CommandTable->Items().Count();
  Dialog->CommandSearchEdit->SetText("copy");
  QApplication::processEvents();
  const std::vector<std::string> copies = Captions();
  EXPECT_FALSE(copies.empty());
  EXPECT_LT(static_cast<int>(copies.size()), all);
  for (int row = 0; row < Dialog->CommandTable->Items().Count(); ++row) {
    const auto* command = Dialog->CommandOfRow(row);
    EXPECT_TRUE(VtUpperCase(command->Caption + "\n" + command->Description).find("COPY") != std::string::npos)
        << command->Caption;
  }
  Dialog->CommandSearchEdit->SetText("CoPy");
  QApplication::processEvents();
  EXPECT_EQ(Captions(), copies);
  Dialog->CommandSearchEdit->SetText("");
  QApplication::processEvents();
  ASSERT_EQ(Dialog->CommandTable->Items().Count(), all);
  // By "Menu": commands without a menu place last ascending, first descending.
  const auto placed = [this](int Row) {
    return CommandOrderGetExists(Dialog->CommandOfRow(Row)->MenuOrder, Dialog->CommandViewEdit->ItemIndex());
  };
  Dialog->CommandTable->CmdSortBy(1, false);
  ASSERT_TRUE(placed(0));
  EXPECT_FALSE(placed(all - 1));
  for (int row = 1; row < all; ++row) EXPECT_FALSE(!placed(row - 1) && placed(row)) << row;
  Dialog->CommandTable->CmdSortBy(1, true);
  EXPECT_FALSE(placed(0));
  EXPECT_TRUE(placed(all - 1));
  // The description says which views a general or session command affects.
  for (int row = 0; row < all; ++row) {
    const auto* command = Dialog->CommandOfRow(row);
    if (command->Store > 1) continue;
    Dialog->CommandTable->SetItemIndex(row);
    Dialog->CommandTableClick(nullptr);
    const std::string tail = command->Store == 0 ? "Affects all views." : "Affects all session views.";
    const std::string text = Dialog->CommandLongDescLbl->Caption();
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
}

TEST_F(DlgOptionsCommandsTest, ReservedAndConflictingShortcuts)
{
  OpenCommands();
  // A view command with a shortcut of its own, one without.
  const TProgOptionsDialog::TCommandItemEx* keyed = nullptr;
  const TProgOptionsDialog::TCommandItemEx* free = nullptr;
  for (const auto& row : Dialog->CommandItems()) {
    if (row.IsSubmenuItem || !CommandOrderGetExists(row.Views, 0)) continue;
    std::uint16_t key = 0;
    TShiftState shift;
    ShortCutToKey(row.Data.ShortCut, key, shift);
    // A key of its own that is not one of the reserved ones.
    if (row.Store == 0 && row.Data.ShortCut && key != 'Q' && key != 'W' && !keyed) keyed = &row;
    if (row.Store == 2 && !row.Data.ShortCut && !free) free = &row;
  }
  ASSERT_TRUE(keyed && free);
  const TShortCut taken = keyed->Data.ShortCut;
  const std::string keyedName = keyed->Name, freeName = free->Name;
  ASSERT_TRUE(Dialog->CommandSelect(freeName));
  EXPECT_TRUE(Dialog->CommandShortCutEdit->Enabled());
  // No shortcut and none by default: Remove and Default are off.
  EXPECT_FALSE(Dialog->CommandShortCutRemoveBtn->Enabled());
  EXPECT_FALSE(Dialog->CommandShortCutDefaultBtn->Enabled());

  // The quit key is refused with a warning; the field keeps its value.
  Dialog->CommandShortCutEdit->SetFocus();
  AnswerQuestion(mrOK);
  QTest::keyClick(Dialog->CommandShortCutEdit->Widget(), Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(DvTestRunUntil([this] { return !Questions.empty(); }));
  // One warning.
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  ASSERT_EQ(Questions.size(), 1u) << Questions.back();
  EXPECT_NE(Questions.back().find("can not be reassigned"), std::string::npos) << Questions.back();
  EXPECT_NE(Questions.back().find("\"Quit " + VtAppTitle() + "\""), std::string::npos) << Questions.back();
  EXPECT_EQ(Dialog->CommandShortCutEdit->Value(), 0);
  EXPECT_EQ(Dialog->CommandSelected()->Data.ShortCut, 0);
  // So is the window-closing key.
  Questions.clear();
  AnswerQuestion(mrOK);
  EXPECT_FALSE(Dialog->CommandShortCutIsValid(VtShortcut('W', TShiftState{ssCtrl, ssShift})));
  ASSERT_TRUE(DvTestRunUntil([this] { return !Questions.empty(); }));
  EXPECT_NE(Questions.back().find("Close Tab/Window"), std::string::npos) << Questions.back();
  EXPECT_EQ(Dialog->CommandShortCutEdit->Value(), 0);

  // A general command's key asks; No keeps both as they were.
  Questions.clear();
  AnswerQuestion(mrNo);
  EXPECT_FALSE(Dialog->CommandShortCutIsValid(taken));
  ASSERT_TRUE(DvTestRunUntil([this] { return !Questions.empty(); }));
  EXPECT_NE(Questions.back().find(Row(0, keyedName)->Caption), std::string::npos) << Questions.back();
  QApplication::processEvents();
  EXPECT_EQ(Row(0, keyedName)->Data.ShortCut, taken);
  EXPECT_EQ(Row(2, freeName)->Data.ShortCut, 0);
  // Yes moves it: the file has it on the new command only.
  Questions.clear();
  AnswerQuestion(mrYes);
  EXPECT_FALSE(Dialog->CommandShortCutIsValid(taken));
  ASSERT_TRUE(DvTestRunUntil([this] { return !Questions.empty(); }));
  ASSERT_TRUE(DvTestRunUntil([&] { return Row(2, freeName)->Data.ShortCut == taken; }));
  EXPECT_EQ(Row(0, keyedName)->Data.ShortCut, 0);
  EXPECT_EQ(Dialog->CommandShortCutEdit->Value(), taken);
  EXPECT_EQ(OnDisk(Dialog->CommandViews()[0].Class, freeName).ShortCut, taken);
  EXPECT_EQ(OnDisk(DvCommandsClass, keyedName).ShortCut, 0);
  // Now it differs from its default: Default and Remove are on; Default
  // gives the old one back without a question.
  EXPECT_TRUE(Dialog->CommandShortCutDefaultBtn->Enabled());
  EXPECT_TRUE(Dialog->CommandShortCutRemoveBtn->Enabled());
  Questions.clear();
  Dialog->CommandShortCutDefaultClick(nullptr);
  QApplication::processEvents();
  EXPECT_TRUE(Questions.empty());
  EXPECT_EQ(OnDisk(Dialog->CommandViews()[0].Class, freeName).ShortCut, 0);
  EXPECT_FALSE(Dialog->CommandShortCutDefaultBtn->Enabled());
  // No two commands of the view share a key.
  std::set<TShortCut> keys;
  for (const auto& row : Dialog->CommandItems())
    if (row.Data.ShortCut && row.Store <= 2) {
      EXPECT_TRUE(keys.insert(row.Data.ShortCut).second) << row.Name;
    }
}

// A commands file that cannot be written: the stores, the rows and the field
// stay as they were, the views hear of nothing, and the user is told.
TEST_F(DlgOptionsCommandsTest, AShortcutThatCannotBeSavedIsUndoneAndSaidSo)
{
  OpenCommands();
  // The home view shows no display filters: no mode to choose.
  EXPECT_FALSE(Dialog->CommandDisplayFilterModeEdit->Visible());
  const TProgOptionsDialog::TCommandItemEx* free = nullptr;
  for (const auto& row : Dialog->CommandItems())
    if (row.Store == 2 && !row.Data.ShortCut && !row.IsSubmenuItem && !free) free = &row;
  ASSERT_NE(free, nullptr);
  ASSERT_TRUE(Dialog->CommandSelect(free->Name));
  auto* store = dynamic_cast<TCommands*>(CommandsManager->GetInstances(Dialog->CommandViews()[0].Class));
  ASSERT_NE(store, nullptr);
  int notices = 0;
  struct TCount {
    int* Count;
    void Changed(void*) { ++*Count; }
  } count{&notices};
  store->OnPropsChanged.Add(VtMethod<&TCount::Changed>(&count));
  const auto unlisten = VtOnScopeExit([&] { store->OnPropsChanged.Remove(VtMethod<&TCount::Changed>(&count)); });
  // The file's place taken by a folder: the write fails.
  const std::string file = CommandsManager->GetFileName();
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  AnswerQuestion(mrOK);
  const TShortCut key = VtShortcut(VK_F1 + 8, TShiftState{ssCtrl, ssShift});
  Dialog->CommandShortCutEdit->ChangeValue(key);
  ASSERT_TRUE(DvTestRunUntil([this] { return !Questions.empty(); }));
  EXPECT_NE(Questions.back().find("could not be saved"), std::string::npos) << Questions.back();
  EXPECT_EQ(Row(2, free->Name)->Data.ShortCut, 0);
  int index = -1;
  ASSERT_TRUE(store->Find(free->Name, index));
  EXPECT_EQ(store->Items(index).Data.ShortCut, 0);
  EXPECT_EQ(Dialog->CommandShortCutEdit->Value(), 0);
  EXPECT_EQ(notices, 0);
  // Once the file can be written again, the next change goes through.
  std::filesystem::remove(file);
  Dialog->CommandShortCutEdit->ChangeValue(key);
  QApplication::processEvents();
  EXPECT_EQ(store->Items(index).Data.ShortCut, key);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(OnDisk(Dialog->CommandViews()[0].Class, free->Name).ShortCut, key);
}

TEST_F(DlgOptionsCommandsTest, ShotsOfTheCommandsPage)
{
  OpenCommands();
  Dialog->CommandTable->SetItemIndex(1);
  Dialog->CommandTableClick(nullptr);
  Shot("Options-Commands");
}

}  // namespace

// ---------------------------------------------------------------------------
// The Appearance page, on the colours file of the temporary settings folder

namespace {

class DlgOptionsAppearanceTest : public DlgOptionsTest {
protected:
  DlgOptionsAppearanceTest()
  {
    CurFileElement = 0;
    CurSyntaxElement = -1;
  }
  ~DlgOptionsAppearanceTest() override
  {
    CurFileElement = 0;
    CurSyntaxElement = -1;
  }
  TProgOptionsDialog& OpenAppearance()
  {
    CurCategory = catPrefsColor;
    return Open();
  }
  TUiTreeNode* Node(const std::string& Caption) const
  {
    for (TUiTreeNode* node = Dialog->FileElementTreeView->GetItems().GetFirstNode(); node; node = node->GetNext())
      if (node->Text() == Caption) return node;
    ADD_FAILURE() << Caption;
    return nullptr;
  }
  void Select(const std::string& Caption)
  {
    Dialog->FileElementTreeView->ChangeSelected(Node(Caption));
    QApplication::processEvents();
  }
  // The file colours as the colours file on disk holds them.
  struct TColorsOnDisk {
    TColorsOnDisk() { Manager.LoadGlobal(); }
    TFileColors* operator->() { return &GetInstance<TFileColors>(Manager); }
    TColorsManager Manager;
  };
};

TEST_F(DlgOptionsAppearanceTest, TheThemeAndTheEditedPalette)
{
  const TColor lightFG = GetFileColors().GetColorsEx(fiFG, false);
  OpenAppearance();
  EXPECT_TRUE(Dialog->PageOf(catPrefsColor)->Visible());
  ASSERT_EQ(Dialog->ThemeModeEdit->Items().Count(), 3);
  EXPECT_EQ(Dialog->ThemeModeEdit->ItemIndex(), tmSystem);
  EXPECT_TRUE(Dialog->ThemeModeEdit->Enabled());
  EXPECT_EQ(Dialog->ThemeModeEdit->Items().Strings(0).rfind("Follow operating system (", 0), 0u);
  EXPECT_EQ(Dialog->HelpKeyword(), "OptionsFileColor");
  // The test desktop is light: the light palette is edited.
  EXPECT_FALSE(Dialog->EditsDarkPalette());
  Select("Default text");
  EXPECT_EQ(Dialog->FileFGEdit->Selected(), lightFG);
  // "Dark theme" is stored at once and the controls show the dark palette.
  Dialog->ThemeModeEdit->ChangeItemIndex(tmDark);
  EXPECT_TRUE(Dialog->EditsDarkPalette());
  {
    TColorsManager manager;
    manager.LoadGlobal();
    EXPECT_EQ(GetInstance<TDvColors>(manager).ThemeMode(), tmDark);
  }
  EXPECT_EQ(Dialog->FileFGEdit->Selected(), GetFileColors().GetColorsEx(fiFG, true));
  // An edit writes the dark slot only, into the file at once.
  const TColor chosen = 0x00336699;
  Dialog->FileFGEdit->SetSelected(chosen);
  Dialog->FileElementEditChange(Dialog->FileFGEdit);
  EXPECT_EQ(TColorsOnDisk()->GetColorsEx(fiFG, true), chosen);
  EXPECT_EQ(TColorsOnDisk()->GetColorsEx(fiFG, false), lightFG);
  // Back to light: the light value shows again.
  Dialog->ThemeModeEdit->ChangeItemIndex(tmLight);
  EXPECT_FALSE(Dialog->EditsDarkPalette());
  EXPECT_EQ(Dialog->FileFGEdit->Selected(), lightFG);
}

// "Follow operating system" while the desktop (the test's portal) turns
// dark: the entry's word and the palette the controls show follow it.
TEST_F(DlgOptionsAppearanceTest, FollowingTheDesktopSwitchesTheWordAndThePalette)
{
  dvtest::Portal().SetScheme(2, false);
  ThemeManager = std::make_unique<TDvThemeManager>();
  const auto reset = VtOnScopeExit([] {
    ThemeManager.reset();
    QApplication::setPalette(DvLightPalette());
    UiDarkViews = false;
    DvSetSharedViewColors(false);
    dvtest::Portal().SetScheme(0, false);
  });
  // A round trip on the manager's bus: its signal subscription is in place.
  DvAppearancePortalBus().call(
      QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
  OpenAppearance();
  Select("Default text");
  EXPECT_EQ(Dialog->ThemeModeEdit->Items().Strings(0), "Follow operating system (Light)");
  EXPECT_FALSE(Dialog->EditsDarkPalette());
  EXPECT_EQ(Dialog->FileFGEdit->Selected(), GetFileColors().GetColorsEx(fiFG, false));
  for (const auto& [scheme, word, dark] : {std::tuple(1u, "Dark", true), std::tuple(2u, "Light", false)}) {
    dvtest::Portal().SetScheme(scheme);
    const std::string entry = std::string("Follow operating system (") + word + ")";
    EXPECT_TRUE(DvTestWaitUntil([&] { return Dialog->ThemeModeEdit->Items().Strings(0) == entry; })) << entry;
    EXPECT_EQ(Dialog->ThemeModeEdit->ItemIndex(), tmSystem);
    EXPECT_EQ(Dialog->EditsDarkPalette(), dark);
    EXPECT_EQ(Dialog->FileFGEdit->Selected(), GetFileColors().GetColorsEx(fiFG, dark)) << word;
  }
  // "Dark theme" chosen on the page restyles the application once.
  struct TCount {
    int Count = 0;
    void Changed(void*) { ++Count; }
  } changes;
  ThemeManager->OnChange.Add(VtMethod<&TCount::Changed>(&changes));
  Dialog->ThemeModeEdit->ChangeItemIndex(tmDark);
  EXPECT_TRUE(DvTestWaitUntil([&] { return changes.Count > 0; }));
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
  EXPECT_EQ(changes.Count, 1);
  EXPECT_TRUE(UiDarkViews);
  ThemeManager->OnChange.Remove(VtMethod<&TCount::Changed>(&changes));
}

TEST_F(DlgOptionsAppearanceTest, ElementsShowTheirControlsAndGroupsEditNothing)
{
  OpenAppearance();
  const TColorsOnDisk before;
  Select("Compare colors");
  EXPECT_FALSE(Dialog->FileFGEdit->Visible());
  EXPECT_FALSE(Dialog->FileBGEdit->Visible());
  EXPECT_FALSE(Dialog->FileFontStyleEdit->Visible());
  // An edit event on a group writes no colour.
  Dialog->FileElementEditChange(nullptr);
  for (int slot = 1; slot < FileUserColorCount; ++slot)
    for (const bool dark : {false, true})
      EXPECT_EQ(TColorsOnDisk()->GetColorsEx(static_cast<TFileColorIndex>(slot), dark),
                GetFileColors().GetColorsEx(static_cast<TFileColorIndex>(slot), dark));
  // A difference element: colours and its font style, stored at once.
  Select("Replacement");
  EXPECT_TRUE(Dialog->FileFGEdit->Visible());
  ASSERT_TRUE(Dialog->FileFontStyleEdit->Visible());
  EXPECT_EQ(Dialog->FileFontStyleEdit->ItemIndex(), fssItalic);
  Dialog->FileFontStyleEdit->ChangeItemIndex(fssBold);
  EXPECT_EQ(TColorsOnDisk()->GetFontStyles(TFileColors::ipReplacedDiffFontStyle), fssBold);
  // Selection: "Use system" disables its colours; the check box goes through
  // the full apply.
  Select("Selection");
  ASSERT_TRUE(Dialog->FileSelSystemEdit->Visible());
  EXPECT_FALSE(Dialog->FileUseStripesEdit->Visible());
  Dialog->FileSelSystemEdit->SetChecked(!Dialog->FileSelSystemEdit->Checked());
  QApplication::processEvents();
  EXPECT_EQ(TColorsOnDisk()->SelSystem(), Dialog->FileSelSystemEdit->Checked());
  EXPECT_EQ(Dialog->FileFGEdit->Enabled(), !Dialog->FileSelSystemEdit->Checked());
  // The gutter: its three further colours.
  Select("Gutter");
  EXPECT_TRUE(Dialog->Find<TUiLabel>("FileMoreEdit2Lbl")->Visible());
  EXPECT_EQ(VtStripAmpersand(Dialog->Find<TUiLabel>("FileMoreEdit2Lbl")->Caption()), "Ignored section:");
  // The selection is remembered for the next opening.
  CloseDialog();
  OpenAppearance();
  EXPECT_EQ(Dialog->FileElementTreeView->GetSelected()->Text(), "Gutter");
}

// A syntax element's text colour chosen in the light palette: its dark
// colours become the default ones, in the file at once.
TEST_F(DlgOptionsAppearanceTest, ASyntaxElementsLightColourMakesItsDarkColoursDefault)
{
  OpenAppearance();
  TUiTreeNode* group = Node("Syntax highlighting");
  ASSERT_NE(group, nullptr);
  TUiTreeNode* element = group->GetFirstChild();
  ASSERT_NE(element, nullptr);
  Dialog->FileElementTreeView->ChangeSelected(element);
  QApplication::processEvents();
  ASSERT_GE(CurSyntaxElement, 0);
  const int number = CurSyntaxElement;
  EXPECT_TRUE(Dialog->FileFGEdit->Visible());
  EXPECT_TRUE(Dialog->FileFontStyleEdit->Visible());
  ASSERT_FALSE(Dialog->EditsDarkPalette());
  Dialog->FileFGEdit->SetSelected(0x00123456);
  Dialog->FileElementEditChange(Dialog->FileFGEdit);
  const TFileColorStyle style = TColorsOnDisk()->ElementPSs().GetItems(number);
  EXPECT_EQ(style.FG[0], 0x00123456);
  EXPECT_EQ(style.FG[1], clDefault);
  EXPECT_EQ(style.BG[1], clDefault);
  // Remembered for the next opening.
  CloseDialog();
  OpenAppearance();
  EXPECT_EQ(Dialog->FileElementTreeView->GetSelected(), Dialog->FileElementNode(16, number));
  EXPECT_EQ(Dialog->FileFGEdit->Selected(), 0x00123456);
}

// The view fonts: the font panel's choice goes to the sample its button
// opened it for, and into the colours file; without a target it changes
// nothing. The gutter shows the line-number font instead.
TEST_F(DlgOptionsAppearanceTest, ViewFontsFromTheFontPanel)
{
  OpenAppearance();
  const auto reset = VtOnScopeExit([] { TDvCocoaFontPanel::Close(); });
  TFont font;
  font.SetName("DejaVu Sans Mono");
  font.SetSize(15);
  const TVtFontDef before = GetFileColors().GetFontDefs(TFileColors::ipListFont);
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(TColorsOnDisk()->GetFontDefs(TFileColors::ipListFont), before);
  ASSERT_TRUE(Dialog->Find<TUiButton>("FileListFontBtn")->Visible());
  Dialog->Find<TUiButton>("FileListFontBtn")->Click();
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(TColorsOnDisk()->GetFontDefs(TFileColors::ipListFont).Name, "DejaVu Sans Mono");
  EXPECT_EQ(TColorsOnDisk()->GetFontDefs(TFileColors::ipEditorFont),
            TFileColors::GetFontDefsDefault(TFileColors::ipEditorFont));
  // The sample is as high as its font's text, its top kept.
  auto* sample = Dialog->Find<TUiLabel>("FileListFontLbl");
  const int top = sample->Top();
  for (const int size : {28, 7}) {
    font.SetSize(size);
    Dialog->FontPanelChanged(&font);
    EXPECT_EQ(sample->Height(), UiTextHeight(sample->Font())) << size;
    EXPECT_EQ(size > 20, sample->Height() > Dialog->Find<TUiButton>("FileListFontBtn")->Height()) << size;
    EXPECT_EQ(sample->Top(), top) << size;
  }
  font.SetSize(15);
  Dialog->FontPanelChanged(&font);
  Select("Gutter");
  EXPECT_TRUE(Dialog->Find<TUiButton>("FileItemNumFontBtn")->Visible());
  EXPECT_FALSE(Dialog->Find<TUiButton>("FileListFontBtn")->Visible());
  // The line-number sample keeps its height whatever its font.
  auto* numbers = Dialog->Find<TUiLabel>("FileItemNumFontLbl");
  const int height = numbers->Height();
  Dialog->Find<TUiButton>("FileItemNumFontBtn")->Click();
  font.SetSize(28);
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(numbers->Height(), height);
  font.SetSize(15);
  // The panel's target is hidden now: a choice changes nothing.
  font.SetName("DejaVu Serif");
  Dialog->FontPanelChanged(&font);
  EXPECT_EQ(TColorsOnDisk()->GetFontDefs(TFileColors::ipListFont).Name, "DejaVu Sans Mono");
}

TEST_F(DlgOptionsAppearanceTest, AVanishedSyntaxElementSelectsTheSyntaxGroup)
{
  CurFileElement = 16;  // "Syntax highlighting"
  CurSyntaxElement = 987654;
  OpenAppearance();
  EXPECT_EQ(Dialog->FileElementTreeView->GetSelected()->Text(), "Syntax highlighting");
  EXPECT_EQ(CurSyntaxElement, -1);
  EXPECT_FALSE(Dialog->FileFGEdit->Visible());
}

TEST_F(DlgOptionsAppearanceTest, ShotsOfTheAppearancePage)
{
  OpenAppearance();
  Select("Important difference");
  Shot("Options-Appearance");
  Select("Gutter");
  Shot("Options-AppearanceGutter");
}

}  // namespace
