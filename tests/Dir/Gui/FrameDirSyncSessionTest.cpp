// The sync view's Session Settings offscreen over real folders: the Sync
// page's presets and per-status lists, the sync Handling page, the folder
// pages under the sync help keywords, the buttons and commands that open the
// dialog, the settings read back from the saved session store, and shots of
// both sync pages in light and dark.
#include "DirFilters.h"
#include "DirSyncSession.h"
#include "DlgSession.h"
#include "DvSessionAnswers.h"
#include "FrameDirSyncSessionHandling.h"
#include "FrameDirSyncSessionOps.h"
#include "TestEnv.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "ViewDirSync.h"
#include "ViewDirTestSupport.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class FrameDirSyncSessionTest : public TViewDirFixture {
protected:
  FrameDirSyncSessionTest()
  {
    MakeDir("home");
    Home.emplace("HOME", Folder.File("home"));
    DataHome.emplace("XDG_DATA_HOME", Folder.File("data"));
    MakeFile("L/same.txt", "same", 0);
    MakeFile("R/same.txt", "same", 0);
    MakeFile("L/lnew.txt", "left newer", 100);
    MakeFile("R/lnew.txt", "old", 0);
    MakeFile("L/lonly.txt", "left only", 0);
  }

  TDirSyncView* OpenSync()
  {
    auto* view = Open<TDirSyncView>({{dsLeft, "L"}, {dsRight, "R"}}, 1100, 560);
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    EXPECT_TRUE(Until([view] { return Loaded(view) && view->JobStatus == jcsSuccess; }));
    Pump();
    return view;
  }
  static void Execute(TDirSyncView* View, const char* Name)
  {
    TUiAction* action = View->FindAction(Name);
    ASSERT_NE(action, nullptr) << Name;
    ASSERT_TRUE(action->OnExecute) << Name;
    action->OnExecute(action);
  }
  static TDirSyncRules& RulesOf(TDirSyncView* View) { return View->GetSyncSession()->GetRules(); }

  // Runs Open (which shows View's Session Settings), then Answer on the
  // dialog, then OK unless Answer closed it; true once the dialog is gone.
  bool WithDialog(TDirSyncView* View, const std::function<void()>& Open,
                  const std::function<void(TSessionDialog&)>& Answer)
  {
    Answers.Add("TSessionDialog", mrNone, [Answer](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TSessionDialog&>(Form);
      Answer(dialog);
      if (dialog.Visible() && dialog.ModalResult() == mrNone) dialog.OkBtn->Click();
    });
    Open();
    for (int i = 0; i < 1000; ++i) {
      bool open = !Answers.Answers.empty();
      for (int c = 0; c < View->ComponentCount() && !open; ++c)
        open = dynamic_cast<TSessionDialog*>(View->Components(c)) != nullptr;
      if (!open) {
        Pump();
        return true;
      }
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec();
      VtProcessMainThreadCalls(5);
    }
    ADD_FAILURE() << "the Session Settings dialog did not close";
    return false;
  }
  bool WithRules(TDirSyncView* View, const std::function<void(TSessionDialog&)>& Answer)
  {
    return WithDialog(View, [View] { View->RulesBtn->Click(); }, Answer);
  }
  template <class P>
  static P& Page(TSessionDialog& Dialog)
  {
    auto* page = dynamic_cast<P*>(Dialog.FrameList().Items(Dialog.FrameList().IndexOf(&P::ClassRec)));
    EXPECT_NE(page, nullptr);
    return *page;
  }
  static std::string ActiveCaption(TSessionDialog& Dialog)
  {
    return Dialog.PageControl->Pages(Dialog.PageControl->ActivePageIndex())->Caption();
  }
  static std::vector<std::string> ItemsOf(TUiComboBox* Box)
  {
    std::vector<std::string> items;
    for (int i = 0; i < Box->Items().Count(); ++i) items.push_back(Box->Items().Strings(i));
    return items;
  }
  // The session store's text after saving View's session as "T", without
  // the save's own time.
  std::string Saved(TDirSyncView* View)
  {
    View->GetSession()->Save("T");
    TMemoryStream stream;
    Sessions.Tree().SaveToStream(stream);
    std::string text(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
    for (std::size_t at = text.find("<LastModified "); at != std::string::npos; at = text.find("<LastModified ", at))
      text.erase(at, text.find('\n', at) - at);
    return text;
  }

  std::optional<TScopedEnv> Home, DataHome;
  TDvSessionAnswers Answers;
};

// Rules matching no preset show "Custom" first; Update Both removes it and
// sets the six lists; a list changed by hand brings "Custom" back. Applying
// writes the six shown operations and never the two deleted ones nor the
// sync memory switch, and the view's preset combo follows.
TEST_F(FrameDirSyncSessionTest, TheSyncPageShowsCustomUntilAPresetIsChosenAndKeepsTheDeletedOperations)
{
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncRules& rules = RulesOf(view);
  rules.SetSyncOp(dssDiff, soLeave);
  rules.SetSyncOp(dssLeftDeleted, soPrompt);
  rules.SetSyncOp(dssRightDeleted, soLeave);
  rules.SetUseSyncMemory(true);
  view->GetSession()->ProcessChanges();
  Pump();
  ASSERT_EQ(view->PresetEdit->Text(), "Custom");

  WithRules(view, [&](TSessionDialog& D) {
    EXPECT_EQ(ActiveCaption(D), "Sync");
    auto& page = Page<TDirSyncSessionOpsFrame>(D);
    EXPECT_TRUE(page.PresetCustom);
    EXPECT_EQ(ItemsOf(page.PresetEdit), (std::vector<std::string>{"Custom", "Update Left", "Update Right",
                                                                   "Update Both", "Mirror to Left", "Mirror to Right"}));
    EXPECT_EQ(page.PresetEdit->ItemIndex(), 0);
    EXPECT_EQ(page.DiffEdit->Text(), "Leave Alone");
    EXPECT_EQ(page.PresetEdit->GetImageIndex(0), -1);
    EXPECT_EQ(page.PresetEdit->GetImageIndex(3), DirSyncPresetImages[spUpdateBoth]);
    SaveShot(D.PageControl->ActivePage(), "session-sync-ops-custom");

    page.PresetEdit->ChangeItemIndex(3);
    EXPECT_FALSE(page.PresetCustom);
    EXPECT_EQ(page.PresetEdit->Items().Count(), DirSyncPresetCount);
    EXPECT_EQ(page.PresetEdit->Text(), "Update Both");
    for (const TDirSyncStatus status : DirSyncOpsShownStatuses)
      EXPECT_EQ(page.GetOp(status), DirSyncPresetOps[spUpdateBoth][status]) << int(status);
    EXPECT_EQ(page.DiffEdit->Text(), "Prompt");

    // By hand: a list that leaves every preset shows "Custom" again, one
    // that matches a preset selects it.
    page.SameEdit->ChangeItemIndex(page.SameEdit->Items().IndexOfInt(soPrompt));
    EXPECT_TRUE(page.PresetCustom);
    EXPECT_EQ(page.PresetEdit->Text(), "Custom");
    page.SameEdit->ChangeItemIndex(page.SameEdit->Items().IndexOfInt(soLeave));
    EXPECT_FALSE(page.PresetCustom);
    EXPECT_EQ(page.PresetEdit->Text(), "Update Both");

    // Mirror to Left is what is applied; operations need no running one
    // cancelled.
    page.PresetEdit->ChangeItemIndex(spMirrorToLeft);
    EXPECT_EQ(page.PresetEdit->Text(), "Mirror to Left");
    EXPECT_FALSE(page.DirConfirmCancelOps());
    SaveShot(D.PageControl->ActivePage(), "session-sync-ops");
  });
  for (const TDirSyncStatus status : DirSyncOpsShownStatuses)
    EXPECT_EQ(rules.GetSyncOp(status), DirSyncPresetOps[spMirrorToLeft][status]) << int(status);
  EXPECT_EQ(rules.GetSyncOp(dssLeftDeleted), soPrompt);
  EXPECT_EQ(rules.GetSyncOp(dssRightDeleted), soLeave);
  EXPECT_TRUE(rules.UseSyncMemory());
  view->GetSession()->ProcessChanges();
  Pump();
  EXPECT_EQ(view->PresetEdit->Text(), "Mirror to Left");
  const std::string saved = Saved(view);
  EXPECT_NE(saved.find("<LeftDeletedSyncOp Value=\"soPrompt\"/>"), std::string::npos);
  EXPECT_NE(saved.find("<UseSyncMemory Value=\"True\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<LeftAddedSyncOp Value=\"soDeleteLeft\"/>"), std::string::npos);
}

// Each status lists only the operations that can apply to it; a stored
// operation its list does not offer shows no item and is kept by Apply.
TEST_F(FrameDirSyncSessionTest, EachStatusListOffersOnlyItsOperationsAndKeepsOneItCannotShow)
{
  const std::vector<std::string> all{"Leave Alone",  "Copy Right to Left", "Copy Left to Right",
                                     "Delete Left",  "Delete Right",       "Prompt"};
  struct TCase {
    TDirSyncStatus Status;
    std::vector<std::string> Items;
  };
  const std::vector<TCase> cases{
      {dssLeftNewer, all},
      {dssRightNewer, all},
      {dssLeftAdded, {"Leave Alone", "Copy Left to Right", "Delete Left", "Prompt"}},
      {dssRightAdded, {"Leave Alone", "Copy Right to Left", "Delete Right", "Prompt"}},
      {dssDiff, all},
      {dssSame, all},
  };
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncRules& rules = RulesOf(view);
  // Copying an orphan of the left from the right cannot be offered.
  rules.SetSyncOp(dssLeftAdded, soCopyLeft);
  WithRules(view, [&](TSessionDialog& D) {
    auto& page = Page<TDirSyncSessionOpsFrame>(D);
    for (const TCase& c : cases) {
      SCOPED_TRACE(DirSyncStatusNames[c.Status]);
      ASSERT_NE(page.StatusEdits[c.Status], nullptr);
      EXPECT_EQ(ItemsOf(page.StatusEdits[c.Status]), c.Items);
      for (int i = 0; i < page.StatusEdits[c.Status]->Items().Count(); ++i)
        EXPECT_EQ(page.StatusEdits[c.Status]->Items().Strings(i), all[page.StatusEdits[c.Status]->Items().Ints(i)]);
    }
    EXPECT_EQ(page.StatusEdits[dssLeftDeleted], nullptr);
    EXPECT_EQ(page.StatusEdits[dssRightDeleted], nullptr);
    EXPECT_EQ(page.LeftAddedEdit->ItemIndex(), -1);
    EXPECT_EQ(page.GetOp(dssLeftAdded), soCopyLeft);
    EXPECT_TRUE(page.PresetCustom);
  });
  EXPECT_EQ(rules.GetSyncOp(dssLeftAdded), soCopyLeft);
}

// The sync Handling page: the refresh in minutes (30 seconds shows 1 and is
// written back as 60), the boxes read and written through the rules, and
// only the archive box asking for running operations to be cancelled.
TEST_F(FrameDirSyncSessionTest, TheSyncHandlingPageShowsWholeMinutesAndAsksToCancelOnlyForArchives)
{
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncRules& rules = RulesOf(view);
  struct TCase {
    std::int32_t Stored;
    int Shown;
    std::int32_t Written;
  };
  for (const TCase& c : {TCase{30, 1, 60}, TCase{120, 2, 120}, TCase{0, 0, 0}, TCase{90, 1, 60}}) {
    SCOPED_TRACE(c.Stored);
    rules.SetRefreshInterval(c.Stored);
    WithDialog(view, [view] { view->SessionDlgAsync(&TDirSyncSessionHandlingFrame::ClassRec); },
               [&](TSessionDialog& D) {
                 EXPECT_EQ(ActiveCaption(D), "Handling");
                 auto& page = Page<TDirSyncSessionHandlingFrame>(D);
                 EXPECT_EQ(page.RefreshIntervalEdit->Position(), c.Shown);
                 EXPECT_FALSE(page.DirConfirmCancelOps());
               });
    EXPECT_EQ(rules.RefreshInterval(), c.Written);
  }
  EXPECT_NE(Saved(view).find("<RefreshInterval Value=\"60\"/>"), std::string::npos);

  // Every box from the rules and back.
  rules.SetSyncEmptyFolders(true);
  rules.SetUseRecycleBin(true);
  rules.SetArchiveAsFolder(false);
  WithDialog(view, [view] { view->SessionDlgAsync(&TDirSyncSessionHandlingFrame::ClassRec); },
             [&](TSessionDialog& D) {
               auto& page = Page<TDirSyncSessionHandlingFrame>(D);
               EXPECT_TRUE(page.SyncEmptyFoldersEdit->Checked());
               EXPECT_EQ(page.ExpandAllOnLoadEdit->Checked(), rules.ExpandAllOnLoad());
               EXPECT_FALSE(page.ArchiveAsFolderEdit->Checked());
               EXPECT_TRUE(page.UseRecycleBinEdit->Checked());
               EXPECT_EQ(page.FollowSymLinksEdit->Checked(), rules.FollowSymLinks());
               SaveShot(D.PageControl->ActivePage(), "session-sync-handling");
               for (TUiCheckBox* box : {page.SyncEmptyFoldersEdit, page.UseRecycleBinEdit, page.TouchLocalOnUploadEdit,
                                        page.FollowSymLinksEdit, page.ExpandAllOnLoadEdit}) {
                 box->ClickChecked(!box->Checked());
                 EXPECT_FALSE(page.DirConfirmCancelOps());
               }
               page.ArchiveAsFolderEdit->ClickChecked(true);
               EXPECT_TRUE(page.DirConfirmCancelOps());
               page.RefreshIntervalEdit->SetValue(5);
             });
  EXPECT_FALSE(rules.SyncEmptyFolders());
  EXPECT_FALSE(rules.UseRecycleBin());
  EXPECT_TRUE(rules.ArchiveAsFolder());
  EXPECT_EQ(rules.ArchiveHandling(), ahFolderAlways);
  EXPECT_EQ(rules.RefreshInterval(), 300);
  const std::string saved = Saved(view);
  EXPECT_NE(saved.find("<ArchiveAsFolder Value=\"True\"/>"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<UseRecycleBin Value=\"False\"/>"), std::string::npos);
  EXPECT_NE(saved.find("<SyncEmptyFolders Value=\"False\"/>"), std::string::npos);
}

// The dialog lists the folder pages under the sync help keywords with the
// two sync pages; loaded and applied unchanged they leave the saved session
// as it was, byte for byte, and ask for no cancelling. The rules button
// opens the Sync page, the name-filter button the Name Filters page, Session
// Settings the first page.
TEST_F(FrameDirSyncSessionTest, UnchangedPagesLeaveTheSessionFileAndTheButtonsOpenTheirPages)
{
  TDirSyncView* view = OpenSync();
  ASSERT_NE(view, nullptr);
  TDirSyncRules& rules = RulesOf(view);
  // Values that are not the defaults, so that each is stored.
  rules.SetSyncOp(dssDiff, soLeave);
  rules.SetSyncOp(dssRightDeleted, soPrompt);
  rules.SetRefreshInterval(180);
  rules.SetUseRecycleBin(false);
  rules.SetArchiveAsFolder(true);
  view->GetSession()->GetFilters()->SetNameFilter("*.txt");
  view->GetSession()->Description().SetText("sync\n");
  Pump();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  const std::string before = Saved(view);

  std::vector<std::string> captions, keywords;
  WithDialog(view, [view] { Execute(view, "SessionEdit"); }, [&](TSessionDialog& D) {
    EXPECT_EQ(D.PageControl->ActivePageIndex(), 0);
    for (int i = 0; i < D.FrameList().Count(); ++i) {
      auto* page = dynamic_cast<TSessionFrame*>(D.FrameList().Items(i));
      ASSERT_NE(page, nullptr);
      if (!page->Allowed()) continue;
      captions.push_back(page->Caption());
      keywords.push_back(page->HelpKeyword());
      EXPECT_FALSE(page->DirConfirmCancelOps()) << page->Caption();
    }
    // The folder pages as a sync session shows them.
    for (const int i : {0, 2, 4, 5, 6}) {
      D.PageControl->SetActivePageIndex(i);
      Pump();
      std::string name = D.PageControl->Pages(i)->Caption();
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      SaveShot(D.PageControl->Pages(i), "session-sync-" + name);
    }
  });
  EXPECT_EQ(captions, (std::vector<std::string>{"Specs", "Sync", "Comparison", "Handling", "Name Filters",
                                                "Other Filters", "Misc"}));
  EXPECT_EQ(keywords, (std::vector<std::string>{"SessionDirSyncSpecs", "SessionDirSyncOps",
                                                "SessionDirSyncComparison", "SessionDirSyncHandling",
                                                "SessionDirSyncNameFilter", "SessionDirSyncOtherFilters",
                                                "SessionDirSyncMisc"}));
  EXPECT_EQ(Saved(view), before);

  WithRules(view, [](TSessionDialog& D) { EXPECT_EQ(ActiveCaption(D), "Sync"); });
  WithDialog(view, [view] { view->NameFilterBtn->Click(); }, [](TSessionDialog& D) {
    EXPECT_EQ(ActiveCaption(D), "Name Filters");
    D.CancelBtn->Click();
  });
  EXPECT_EQ(Saved(view), before);
}
