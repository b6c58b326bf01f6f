// The Save Snapshot dialog offscreen over real folders: the folder choice
// from a folder comparison's base folders, the layout without one, the
// session's filters applied or not (the written file read back with the
// snapshot reader), Cancel during the save, a save that fails, and
// screenshots of both pages in light and dark.
#include "DlgSaveSnapshot.h"

#include "DirColorImages.h"
#include "DirFilters.h"
#include "DirTreeTestSupport.h"
#include "DvForms.h"
#include "DvGuiStoresTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvMessageDlg.h"
#include "DvSessionAnswers.h"
#include "DvSessionManager.h"
#include "DvViews.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "VfsSnapshotFormat.h"
#include "ViewDir.h"
#include "ViewGeneral.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class DlgSaveSnapshotTest : public TDirTreeTest {
protected:
  DlgSaveSnapshotTest()
  {
    DirInstallColorImages();
    Stores.DrawImages();
    DvSetSessionManager(&Sessions);
    DvSetMessageDlgReceiver([this](TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t) {
      Messages.push_back(Text);
    });
    MakeFile("L/a.txt", "alpha");
    MakeFile("L/o.bin", "object");
    MakeFile("L/sub/b.txt", "beta");
    MakeFile("R/a.txt", "right");
    MakeDir("out");
  }
  ~DlgSaveSnapshotTest() override
  {
    DvSetMessageDlgReceiver({});
    DvForceQuit();
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      VtProcessMainThreadCalls(5);
    }
    DvSetSessionManager(nullptr);
  }

  // A folder comparison of the sides named (the rest empty), loaded.
  TDirCompareView* OpenCompare(const std::string& Left, const std::string& Right, const std::string& NameFilter = {})
  {
    auto* form = new TViewForm(&TDirCompareView::ClassRec, false, 0);
    form->SetBounds(40, 40, 900, 400);
    BringWindowToFront(form);
    auto* view = dynamic_cast<TDirCompareView*>(form->ActiveView);
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    TDirSessionData data;
    data.SessionClass = TDirCompareView::ClassRec.SessionClass;
    if (!Left.empty()) data.Specs[dsLeft] = Folder.File(Left);
    if (!Right.empty()) data.Specs[dsRight] = Folder.File(Right);
    view->DirNew(data);
    if (!NameFilter.empty()) view->GetSession()->GetFilters()->SetNameFilter(NameFilter);
    EXPECT_TRUE(DvTestWaitUntil([view] { return view->GetSession()->GetJobStatus() != jcsRunning; }));
    return view;
  }

  // Shows the dialog owned by Owner without blocking; Closed and Result
  // follow its end (it frees itself then).
  TSnapshotDialog* Show(TComponent* Owner)
  {
    Answers.Add("TSnapshotDialog", mrNone, [](TCustomForm&) {});
    auto* dialog = new TSnapshotDialog(Owner);
    dialog->Autorelease();
    Closed = false;
    dialog->ShowModalAsync(TVtModalResultProc([this](TModalResult R) {
      Result = R;
      Closed = true;
    }));
    DvTestRunUntil([dialog] { return dialog->Visible(); });
    return dialog;
  }

  // OK, answering the save panel with File, until the dialog has closed.
  void SaveAs(TSnapshotDialog& Dialog, const std::string& File)
  {
    Answers.AddDialog("TDvSaveDialog", [File](QDialog& Panel) { DvTestAnswerSave(Panel, File); });
    Dialog.OkBtn->Click();
    EXPECT_TRUE(DvTestWaitUntil([this] { return Closed; }));
  }

  // The names in a snapshot file, folders ending with "/", sorted.
  static std::vector<std::string> SnapshotNames(const std::string& File)
  {
    const std::string data = ReadTestFile(File);
    TVtFixedMemoryStream in(data.data(), static_cast<std::int64_t>(data.size()));
    const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
    std::vector<std::string> names;
    if (!reader->BeginRead(in)) return names;
    TDvssReaderItem item;
    while (reader->ReadNext(item)) names.push_back(item.Name + (item.EntryType == etDir ? "/" : ""));
    reader->EndRead();
    std::sort(names.begin(), names.end());
    return names;
  }

  void Shot(TCustomForm& Form, const std::string& Name)
  {
    const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const bool dark : {false, true}) {
      LclTestSetDark(dark);
      Stores.Images->SetAliasTarget(DvGetImageManager(dark));
      Form.Widget()->update();
      QApplication::processEvents();
      const QString path = folder + "/" + QString::fromStdString(Name) + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(Form.Widget()->grab().save(path));
    }
    LclTestSetDark(false);
    Stores.Images->SetAliasTarget(DvGetImageManager(false));
  }

  TDvTestGuiStores Stores{Folder.File("settings")};
  TSessionManager Sessions;
  TDvSessionAnswers Answers;
  std::vector<std::string> Messages;
  bool Closed = false;
  TModalResult Result = mrNone;
};

TEST_F(DlgSaveSnapshotTest, TheBaseFoldersOfTheComparisonChooseTheField)
{
  const struct {
    const char* Left;
    const char* Right;
    bool LeftEnabled, RightEnabled;
    const char* Selected;
    const char* Field;
  } cases[] = {
      {"L", "R", true, true, "DirUseLeftEdit", "L"},
      {"", "R", false, true, "DirUseRightEdit", "R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Left) + "|" + c.Right);
    TDirCompareView* view = OpenCompare(c.Left, c.Right);
    ASSERT_NE(view, nullptr);
    TSnapshotDialog* d = Show(view);
    EXPECT_EQ(d->Session(), view->GetSession());
    EXPECT_EQ(d->DirUseLeftEdit->Enabled(), c.LeftEnabled);
    EXPECT_EQ(d->DirUseRightEdit->Enabled(), c.RightEnabled);
    EXPECT_TRUE(d->DirUseOtherEdit->Enabled());
    for (TUiRadioButton* radio : {d->DirUseLeftEdit, d->DirUseRightEdit, d->DirUseOtherEdit})
      EXPECT_EQ(radio->Checked(), radio->Name() == c.Selected) << radio->Name();
    EXPECT_EQ(d->DirEdit->Text(), Folder.File(c.Field));
    EXPECT_TRUE(d->OkBtn->Enabled());
    // First use: only empty folders and the filtered items.
    EXPECT_EQ(d->WriteOptions(), TDvssWriteOpts{bwoIncludeEmptyFolders});
    EXPECT_TRUE(d->IncludeFilteredEdit->Visible());
    EXPECT_TRUE(d->IncludeFilteredEdit->Checked());
    if (c.Left[0]) Shot(*d, "snapshot-choice");

    // Another path selects Other; the base folder's own path typed again
    // leaves it; Left puts the left folder back.
    d->DirEdit->ChangeText(Folder.File("elsewhere"));
    EXPECT_TRUE(d->DirUseOtherEdit->Checked());
    d->DirEdit->ChangeText(Folder.File(c.Field));
    EXPECT_TRUE(d->DirUseOtherEdit->Checked());
    if (c.LeftEnabled) {
      d->DirUseLeftEdit->ClickChecked(true);
      EXPECT_EQ(d->DirEdit->Text(), Folder.File("L"));
    }
    // An empty field: Other, and OK disabled.
    d->DirEdit->ChangeText("");
    EXPECT_TRUE(d->DirUseOtherEdit->Checked());
    EXPECT_FALSE(d->OkBtn->Enabled());
    d->CancelBtn->Click();
    EXPECT_TRUE(DvTestRunUntil([this] { return Closed; }));
    EXPECT_EQ(Result, mrCancel);
    view->GetForm()->Close();
    DvTestRunUntil([] { return ViewForms().empty(); });
  }
}

TEST_F(DlgSaveSnapshotTest, WithoutAComparisonTheRadioButtonsAndTheFilterBoxGo)
{
  TSnapshotDialog* d = Show(nullptr);
  EXPECT_EQ(d->Session(), nullptr);
  for (TControl* c : {static_cast<TControl*>(d->DirUseLeftEdit), static_cast<TControl*>(d->DirUseRightEdit),
                      static_cast<TControl*>(d->DirUseOtherEdit), static_cast<TControl*>(d->IncludeFilteredEdit)})
    EXPECT_FALSE(c->Visible()) << c->Name();
  EXPECT_EQ(d->DirEdit->Left(), d->DirLbl->Left());
  EXPECT_LT(d->ClientHeight(), 299);
  // Everything below the field stays inside the page.
  EXPECT_LE(d->IncludeSymlinkTargetsEdit->Top() + d->IncludeSymlinkTargetsEdit->Height(),
            d->ConfirmPanel->ClientHeight());
  EXPECT_FALSE(d->OkBtn->Enabled());
  d->DirEdit->ChangeText(Folder.File("L"));
  EXPECT_TRUE(d->OkBtn->Enabled());
  Shot(*d, "snapshot-no-session");
  // The whole folder: no session filters to apply.
  SaveAs(*d, Folder.File("out/plain.dvss"));
  EXPECT_EQ(Result, mrOK);
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(SnapshotNames(Folder.File("out/plain.dvss")),
            (std::vector<std::string>{"a.txt", "o.bin", "sub/", "sub/b.txt"}));
  // The folder is remembered for the next snapshot.
  EXPECT_EQ(TSnapshotDialog::State().MRUDir(), Folder.File("out") + "/");
}

TEST_F(DlgSaveSnapshotTest, TheSessionsFiltersApplyUnlessFilteredItemsAreIncluded)
{
  TDirCompareView* view = OpenCompare("L", "R", "-*.bin");
  ASSERT_NE(view, nullptr);
  const struct {
    bool IncludeFiltered;
    const char* File;
    std::vector<std::string> Names;
  } cases[] = {
      {false, "out/filtered.dvss", {"a.txt", "sub/", "sub/b.txt"}},
      {true, "out/all.dvss", {"a.txt", "o.bin", "sub/", "sub/b.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TSnapshotDialog* d = Show(view);
    d->IncludeFilteredEdit->SetChecked2(c.IncludeFiltered);
    SaveAs(*d, Folder.File(c.File));
    EXPECT_EQ(Result, mrOK);
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(SnapshotNames(Folder.File(c.File)), c.Names);
    // The choice is kept for the next time.
    EXPECT_EQ(TSnapshotDialog::State().Bools(TSnapshotState::ipIncludeFiltered), c.IncludeFiltered);
  }
}

TEST_F(DlgSaveSnapshotTest, CancelDuringTheSaveClosesWithoutAMessageAndLeavesNoFile)
{
  // Enough folders that the listing is still running when Cancel comes.
  for (int i = 0; i < 200; ++i) {
    const std::string dir = Folder.File("big/d" + std::to_string(i));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < 20; ++f) WriteTestFile(dir + "/f" + std::to_string(f), "x");
  }
  TSnapshotDialog* d = Show(nullptr);
  d->DirEdit->ChangeText(Folder.File("big"));
  d->IncludeCRCsEdit->SetChecked2(true);
  bool pressed = false;
  // The window's events are served while the writer waits: the progress
  // page is up and Cancel is answered.
  auto* watch = new QTimer(d->Widget());
  QObject::connect(watch, &QTimer::timeout, [&pressed, d, this] {
    if (pressed || !d->Context()) return;
    pressed = true;
    EXPECT_TRUE(d->ProgressPanel->Visible());
    EXPECT_FALSE(d->OkBtn->Visible());
    Shot(*d, "snapshot-progress");
    d->CancelBtn->Click();
  });
  watch->start(1);
  SaveAs(*d, Folder.File("out/big.dvss"));
  EXPECT_TRUE(pressed);
  EXPECT_EQ(Result, mrCancel);
  EXPECT_TRUE(Messages.empty());
  EXPECT_FALSE(std::filesystem::exists(Folder.File("out/big.dvss")));
}

TEST_F(DlgSaveSnapshotTest, AFailedSaveShowsTheErrorAfterTheDialogClosed)
{
  TSnapshotDialog* d = Show(nullptr);
  d->DirEdit->ChangeText(Folder.File("missing"));
  SaveAs(*d, Folder.File("out/s.dvss"));
  // Not a success: the dialog ends as Cancel does and says why.
  EXPECT_EQ(Result, mrCancel);
  EXPECT_EQ(Messages, std::vector<std::string>{"Unable to save snapshot:\n\nFolder does not exist"});
  EXPECT_FALSE(std::filesystem::exists(Folder.File("out/s.dvss")));
}

TEST_F(DlgSaveSnapshotTest, TheCommandOpensTheDialogAsASheetOfAFolderView)
{
  SnapshotDialogInstall();
  TDirCompareView* view = OpenCompare("L", "R");
  ASSERT_NE(view, nullptr);
  bool seen = false;
  Answers.Add("TSnapshotDialog", mrCancel, [&seen, view](TCustomForm& W) {
    auto& dialog = dynamic_cast<TSnapshotDialog&>(W);
    EXPECT_EQ(dialog.Owner(), view);
    EXPECT_EQ(dialog.Session(), view->GetSession());
    seen = true;
    dialog.SetModalResult(mrCancel);
  });
  ASSERT_NE(DvShowSnapshotDialog, nullptr);
  DvShowSnapshotDialog(view);
  EXPECT_TRUE(DvTestRunUntil([&seen] { return seen; }));
  DvShowSnapshotDialog = nullptr;
}
