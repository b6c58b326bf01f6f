// The folder compare and merge views in windows offscreen, over real folders:
// the spec bars (Load, Browse, Up One Level, Enter and Escape), the tree while
// and after the comparison loads, failed base folders marked in their fields,
// closing a view while its session loads, the history (Back and Forward), the
// name filter's presets and recent filters, the log's stored height, the
// selection summary and its throttle, favourites and toggles, the center
// pane, the status bar, and screenshots in light and dark.
#include "ViewDir.h"
#include "ViewDirTestSupport.h"

#include "DirColorImages.h"
#include "DirFilters.h"
#include "DirTreeTestSupport.h"
#include "DirTreeView.h"
#include "DvForms.h"
#include "DvGeneralPrefs.h"
#include "LclMenus.h"
#include "DvGuiStoresTestSupport.h"
#include "DvSessionManager.h"
#include "DvLog.h"
#include "DvViews.h"
#include "FrameLog.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMapListBox.h"
#include "UiPanels.h"
#include "LclTestSupport.h"
#include "UiSpecCtrls.h"
#include "UiToolbars.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>

#include "UiStatusBar.h"
#include "VtGraphics.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

TEST(DirParentSpec, Cases)
{
  const struct {
    const char* Spec;
    const char* Parent;
  } cases[] = {
      {"/a/b/c", "/a/b"},   {"/a/b/c/", "/a/b"},   {"/a", "/"},         {"/", ""},
      {"", ""},             {"rel", ""},           {"ftp://h/x/y", "ftp://h/x"},
      {"ftp://h/x", "ftp://h/"}, {"ftp://h/", ""}, {"ftp://h", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DirParentSpec(c.Spec), c.Parent) << c.Spec;
}

TEST(DirFileCountText, Cases)
{
  EXPECT_EQ(DirFileCountText({0, 0}, false), "");
  EXPECT_EQ(DirFileCountText({1, 5}, false), "1 file(s), " + VtByteCountToStr(5, false));
  EXPECT_EQ(DirFileCountText({2, 7}, true), "2 file(s) selected, " + VtByteCountToStr(7, false));
  // One unknown size makes the total unknown for good.
  TDirFileCount count;
  count.Add(10);
  count.Add(-1);
  count.Add(10);
  EXPECT_EQ(count.Files, 3);
  EXPECT_EQ(count.Bytes, -1);
  EXPECT_EQ(DirFileCountText(count, false), "3 file(s), Unknown size");
}

class ViewDirTest : public TViewDirFixture {};

TEST_F(ViewDirTest, CompareOpensWithSpecBarsAndShowsTheRows)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  for (const TDirSide side : {dsLeft, dsRight}) {
    ASSERT_NE(view->SpecEdits[side], nullptr);
    EXPECT_NE(view->LoadBtns[side], nullptr);
    EXPECT_NE(view->BrowseBtns[side], nullptr);
    EXPECT_NE(view->UpBtns[side], nullptr);
  }
  EXPECT_EQ(view->SpecEdits[dsCenter], nullptr);
  EXPECT_EQ(view->SpecEdits[dsLeft]->Text(), Folder.File("L"));
  EXPECT_TRUE(Until([view] { return Loaded(view) && RowCount(view) >= 5; }));
  Pump();
  EXPECT_GE(RowCount(view), 5);
  SaveShot(view, "compare-loaded");
}

// Files and bytes below a folder as the file system has them.
static TDirFileCount CountOnDisk(const std::string& Root)
{
  TDirFileCount count;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Root))
    if (e.is_regular_file() && !e.is_symlink()) count.Add(static_cast<std::int64_t>(e.file_size()));
  return count;
}

TEST_F(ViewDirTest, StatusBarCountsTheFilesOfEachSideAndTheSelection)
{
  MakeFolders();
  for (int i = 0; i < 30; ++i) MakeFile("R/many/f" + std::to_string(i), std::string(i * 7, 'x'));
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}}, 1000, 420,
                                     [](TDirSessionData& D) {
                                       D.ExpandAll = true;
                                       D.ReadOnly[dsRight] = true;
                                     });
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  view->UpdateStatusBar();
  TUiStatusPanels& panels = view->StatusBar->Panels();
  ASSERT_EQ(panels.Count(), 8);
  EXPECT_EQ(panels.Items(1)->Text(), DirFileCountText(CountOnDisk(Folder.File("L")), false));
  EXPECT_EQ(panels.Items(5)->Text(), DirFileCountText(CountOnDisk(Folder.File("R")), false));
  EXPECT_EQ(panels.Items(2)->Text(), "");
  EXPECT_EQ(panels.Items(6)->Text(), "Editing disabled");
  EXPECT_NE(panels.Items(3)->Text().find(" free"), std::string::npos);

  // One selected row on the left: the left panel counts the selection.
  TDirTree& tree = view->GetSession()->Tree();
  PVtNode diff = nullptr;
  for (int i = 0; i < TDirTree::ChildCount(tree.Root()); ++i)
    if (IVfsEntry* e = tree.GetEntry(TDirTree::Child(tree.Root(), i), dsLeft); e && e->Name() == "diff.txt")
      diff = TDirTree::Child(tree.Root(), i);
  ASSERT_NE(diff, nullptr);
  tree.SetSelected(diff, TVtSides{dsLeft});
  view->UpdateStatusBar();
  EXPECT_EQ(panels.Items(1)->Text(), DirFileCountText({1, 9}, true));
  EXPECT_EQ(panels.Items(5)->Text(), DirFileCountText(CountOnDisk(Folder.File("R")), false));
  SaveShot(view, "compare-status-bar");
}

TEST_F(ViewDirTest, MergeHasFourBars)
{
  MakeFolders();
  MakeFile("C/same.txt", "abc");
  MakeDir("O");
  auto* view = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}, {dsCenter, "C"}, {dsOutput, "O"}}, 1400);
  ASSERT_NE(view, nullptr);
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput}) EXPECT_NE(view->SpecEdits[side], nullptr);
  EXPECT_EQ(view->LoadBtns[dsOutput], nullptr);
  EXPECT_EQ(view->StatusBar->Panels().Count(), 12);
  EXPECT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  SaveShot(view, "merge-loaded");
  // Up One Level of the output: its parent becomes the output folder.
  MakeDir("O/deeper");
  view->SpecEdits[dsOutput]->SetText(Folder.File("O/deeper"));
  view->UpOneLevel(dsOutput);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsOutput), Folder.File("O"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsCenter), Folder.File("C"));
  EXPECT_TRUE(Until([view] { return Loaded(view); }));
}

TEST_F(ViewDirTest, EnterAcceptsEscapeRevertsAndUpOneLevelLoadsTheParent)
{
  MakeFolders();
  MakeFile("L2/x.txt", "x");
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  TUiSpecComboBox* left = view->SpecEdits[dsLeft];
  left->SetText(Folder.File("L2"));
  EXPECT_TRUE(view->SpecEdited(dsLeft));
  view->SpecCancel();
  EXPECT_EQ(left->Text(), Folder.File("L"));
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L"));

  left->SetText(Folder.File("L2"));
  view->AcceptClick(left);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L2"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));

  view->UpOneLevel(dsRight);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), VtExcludeTrailingPathDelimiter(Folder.File("")));
  EXPECT_TRUE(Until([view] { return Loaded(view); }));
}

TEST_F(ViewDirTest, AFailedBaseFolderIsMarked)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "missing"}});
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(Until([view] { return Loaded(view) && view->GetSession()->GetSpecError(dsRight); }));
  Pump();
  EXPECT_EQ(view->SpecEdits[dsRight]->PreImageIndex(), imgError);
  EXPECT_EQ(view->SpecEdits[dsLeft]->PreImageIndex(), -1);
  SaveShot(view, "compare-failed-base");
}

TEST_F(ViewDirTest, ClosingWhileLoadingCancelsAndWaits)
{
  for (int d = 0; d < 40; ++d)
    for (int f = 0; f < 25; ++f)
      for (const char* side : {"L", "R"})
        MakeFile(std::string(side) + "/d" + std::to_string(d) + "/f" + std::to_string(f), std::to_string(d * f));
  for (int round = 0; round < 3; ++round) {
    auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
    ASSERT_NE(view, nullptr);
    QApplication::processEvents();
    if (round == 0) SaveShot(view, "compare-loading");
    auto* form = dynamic_cast<TViewForm*>(GetParentForm(view));
    ASSERT_NE(form, nullptr);
    delete form;
    // Completions due after the view went must find nothing to reach.
    Pump();
    EXPECT_TRUE(ViewForms().empty());
  }
}

TEST_F(ViewDirTest, NameFilterAppliesAndABadMaskIsShownWithoutReloading)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  ASSERT_NE(view->FilterEdit, nullptr);
  view->FilterEdit->SetText("*.txt;-sub/");
  EXPECT_TRUE(view->NameFilterAccept());
  EXPECT_EQ(view->GetSession()->GetFilters()->GetNameFilter(), "*.txt;-sub/");
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const int rows = RowCount(view);

  view->FilterEdit->SetText("*.c;-[z-a]/");
  EXPECT_FALSE(view->NameFilterAccept());
  EXPECT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->FilterEdit->Text(), "*.c;-[z-a]/");
  EXPECT_EQ(view->GetSession()->GetFilters()->GetNameFilter(), "*.txt;-sub/");
  EXPECT_TRUE(Loaded(view));
  EXPECT_EQ(RowCount(view), rows);
}

TEST_F(ViewDirTest, LogBelowTheTreeHidesAndShowsAtItsHeight)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  ASSERT_NE(view->LogFrame, nullptr);
  EXPECT_TRUE(view->LogVisible());
  // The default height, as the window's scale makes it.
  const int height = view->LogFrame->Height();
  EXPECT_GE(height, DirLogHeightDefault);
  EXPECT_LT(view->Tree->Top() + view->Tree->Height(), view->LogFrame->Top() + 1);
  ASSERT_GE(view->Log->Count(), 1);
  EXPECT_EQ(view->Log->Messages(0).rfind("Username: ", 0), 0u) << view->Log->Messages(0);
  SaveShot(view, "compare-log");
  view->SetLogVisible(false);
  Pump();
  EXPECT_FALSE(view->LogVisible());
  view->SetLogVisible(true);
  Pump();
  EXPECT_TRUE(view->LogVisible());
  EXPECT_EQ(view->LogFrame->Height(), height);
}

// A base folder joins its side's history once it loaded (the command line's
// too); one that fails does not; the Back menu never shows a typed password.
TEST_F(ViewDirTest, LoadedSpecsJoinTheHistoryWithoutPasswords)
{
  MakeFolders();
  MakeFile("L2/x.txt", "x");
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->DirMRUSpecs(dsLeft).Count() == 1; }));
  EXPECT_EQ(view->DirMRUSpecs(dsLeft).Strings(0), Folder.File("L")) << view->DirMRUSpecs(dsLeft).Text();
  EXPECT_EQ(view->DirMRUSpecs(dsRight).Strings(0), Folder.File("R")) << view->DirMRUSpecs(dsRight).Text();
  view->SpecEdits[dsLeft]->SetText(Folder.File("L2"));
  view->SpecAccept();
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->DirMRUSpecs(dsLeft).Count() == 2; }));
  EXPECT_EQ(view->DirMRUSpecs(dsLeft).Strings(0), Folder.File("L2"));
  EXPECT_EQ(view->SpecEdits[dsLeft]->Items().Strings(0), Folder.File("L2"));

  // A refused connection on a local port: the load fails and the URL stays
  // out of the history; the Back and Forward entries carry no password.
  view->SpecEdits[dsRight]->SetText("ftp://user:secret@127.0.0.1:1/x/");
  view->SpecAccept();
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->GetSession()->GetSpecError(dsRight); }));
  Pump();
  const TVtMRUStringList& right = view->DirMRUSpecs(dsRight);
  for (int i = 0; i < right.Count(); ++i) EXPECT_EQ(right.Strings(i).find("ftp:"), std::string::npos);
  ASSERT_NE(view->SpecsStack, nullptr);
  ASSERT_EQ(view->SpecsStack->Count(), 3);
  EXPECT_EQ(view->SpecsStack->Items(2)[dsRight], "ftp://user@127.0.0.1:1/x/");
  // The session and the field hold the URL without the password.
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), "ftp://user@127.0.0.1:1/x/");
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), "ftp://user@127.0.0.1:1/x/");
  view->SpecsStackSetItemIndex(1);
  view->SpecsStackSetItemIndex(2);
  EXPECT_EQ(view->SpecEdits[dsRight]->Text().find("secret"), std::string::npos);
  Until([view] { return Loaded(view); });
}

TEST_F(ViewDirTest, SwapWithAFailedLeftBaseMovesTheMarkAndTheCounts)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "missing"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->GetSession()->GetSpecError(dsLeft); }));
  Pump();
  view->UpdateStatusBar();
  TUiStatusPanels& panels = view->StatusBar->Panels();
  const std::string rightText = panels.Items(5)->Text();
  EXPECT_EQ(view->SpecEdits[dsLeft]->PreImageIndex(), imgError);
  view->SwapExecute(nullptr);
  EXPECT_EQ(view->SpecEdits[dsLeft]->Text(), Folder.File("R"));
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), Folder.File("missing"));
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->GetSession()->GetSpecError(dsRight); }));
  Pump();
  view->UpdateStatusBar();
  EXPECT_EQ(view->SpecEdits[dsRight]->PreImageIndex(), imgError);
  EXPECT_EQ(view->SpecEdits[dsLeft]->PreImageIndex(), -1);
  EXPECT_EQ(panels.Items(1)->Text(), rightText);
  EXPECT_EQ(panels.Items(5)->Text(), "");
}

// The names of the root's rows on Side.
static std::vector<std::string> RootNames(TDirBaseView* View, TDirSide Side)
{
  std::vector<std::string> names;
  TDirTree& tree = View->GetSession()->Tree();
  for (int i = 0; i < TDirTree::ChildCount(tree.Root()); ++i)
    if (IVfsEntry* e = tree.GetEntry(TDirTree::Child(tree.Root(), i), Side)) names.push_back(e->Name());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ViewDirTest, RowsAndStatusBarFollowAnotherProcessChangingTheFolders)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  const std::string l = Folder.File("L"), r = Folder.File("R");
  const std::string command = "cd '" + l + "' && mv lonly.txt renamed.txt && cd '" + r +
                              "' && rm ronly.txt && printf 12345 > new.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::vector<std::string> left{"diff.txt", "renamed.txt", "same.txt", "sub"};
  const std::vector<std::string> right{"diff.txt", "new.txt", "same.txt", "sub"};
  EXPECT_TRUE(Until([&] {
    return Loaded(view) && RootNames(view, dsLeft) == left && RootNames(view, dsRight) == right &&
           view->StatusBar->Panels().Items(5)->Text() == DirFileCountText({3, 5 + 3 + 5}, false);
  }));
  EXPECT_EQ(view->StatusBar->Panels().Items(1)->Text(), DirFileCountText({3, 9 + 1 + 3}, false));
}

// The throttle on a clock of the test's own: below 21 rows every change
// updates at once; from 21 the first change updates and starts the timer,
// later ones wait for the delay (100, 200, 400, 400 ms), and a delay without
// changes stops the timer.
TEST(DirSelThrottle, DelaysDoubleToFourHundredAndStopWhenQuiet)
{
  std::int64_t now = 1000;
  TDirSelThrottle::ClockHook = [&now] { return now; };
  int updates = 0;
  TDirSelThrottle throttle([&updates] { ++updates; });
  for (const auto& [prev, rows] : {std::pair{0, 20}, std::pair{20, 20}, std::pair{20, 21}, std::pair{21, 20}}) {
    const int before = updates;
    throttle.Changed(prev, rows);
    EXPECT_EQ(updates, before + 1) << prev << " " << rows;
    EXPECT_FALSE(throttle.Running());
  }
  throttle.Changed(21, 21);
  EXPECT_EQ(updates, 5);
  EXPECT_TRUE(throttle.Running());
  struct TStep {
    std::int64_t Advance;  // ms on the clock before the step
    bool Change;           // a selection change, else a tick
    int Updates;
    int Delay;
    bool Running;
  };
  const TStep steps[] = {
      {10, true, 5, 100, true},     // recorded only
      {50, false, 5, 100, true},    // not due yet
      {40, false, 6, 200, true},    // due: the change, then 200 ms
      {0, true, 6, 200, true},      {199, false, 6, 200, true}, {1, false, 7, 400, true},
      {0, true, 7, 400, true},      {400, false, 8, 400, true}, // stays at 400
      {0, true, 8, 400, true},      {400, false, 9, 400, true},
      {400, false, 9, 400, false},  // quiet: stops
  };
  int i = 0;
  for (const TStep& step : steps) {
    now += step.Advance;
    if (step.Change) throttle.Changed(30, 30);
    else throttle.Tick();
    EXPECT_EQ(updates, step.Updates) << "step " << i;
    EXPECT_EQ(throttle.Delay(), step.Delay) << "step " << i;
    EXPECT_EQ(throttle.Running(), step.Running) << "step " << i;
    ++i;
  }
  // Below 21 rows again: at once, the timer stopped.
  throttle.Changed(30, 30);
  throttle.Changed(30, 30);
  throttle.Changed(30, 5);
  EXPECT_FALSE(throttle.Running());
  EXPECT_FALSE(throttle.Pending());
  TDirSelThrottle::ClockHook = {};
}

TEST(DirSpecsHistory, TextsAndMenuRanges)
{
  const TVtSides compare{dsLeft, dsRight}, merge{dsLeft, dsRight, dsCenter, dsOutput};
  EXPECT_EQ(DirSpecsText({"/a", "/b", "/c", "/d"}, compare), "/a <-> /b");
  EXPECT_EQ(DirSpecsText({"", "/b", "", ""}, compare), " <-> /b");
  EXPECT_EQ(DirSpecsText({"", "", "/c", ""}, compare), "<none>") << "an unsupported side does not count";
  EXPECT_EQ(DirSpecsText({}, merge), "<none>");
  EXPECT_EQ(DirSpecsText({"/a", "/b", "", "/d"}, merge), "/a <-> /b <->  <-> /d");
  const struct {
    int Index, Count, BackFirst, BackLast, ForwardFirst, ForwardLast;
  } cases[] = {
      {11, 12, 2, 10, 12, 11},  // Back 10 down to 2, Forward empty
      {0, 12, 0, -1, 1, 9},     {5, 12, 0, 4, 6, 11}, {9, 10, 0, 8, 10, 9}, {10, 12, 1, 9, 11, 11},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirSpecsBackRange(c.Index).First, c.BackFirst) << c.Index;
    EXPECT_EQ(DirSpecsBackRange(c.Index).Last, c.BackLast) << c.Index;
    EXPECT_EQ(DirSpecsForwardRange(c.Index, c.Count).First, c.ForwardFirst) << c.Index;
    EXPECT_EQ(DirSpecsForwardRange(c.Index, c.Count).Last, c.ForwardLast) << c.Index;
  }
}

// Twelve accepted spec sets: Back lists entries 10 down to 2, Forward is
// empty and disabled; going back three entries loads their folders, and an
// entry of nothing reads "<none>".
TEST_F(ViewDirTest, BackAndForwardOverTwelveEntries)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_EQ(view->SpecEdits[dsCenter], nullptr);
  ASSERT_NE(view->SpecsBackDropDownBtn, nullptr);
  ASSERT_NE(view->SpecsForwardDropDownBtn, nullptr);
  ASSERT_EQ(view->SpecsStack->Count(), 1);
  view->SpecsStack->Accept({"", "", "", ""}, false);
  for (int i = 2; i < 12; ++i) {
    MakeDir("L" + std::to_string(i));
    view->SpecsStack->Accept({Folder.File("L" + std::to_string(i)), Folder.File("R"), "", ""}, false);
  }
  ASSERT_EQ(view->SpecsStack->Count(), 12);
  EXPECT_EQ(view->SpecsStack->ItemIndex(), 11);
  TMenuItem* back = view->SpecsBackDropDownBtn->Items();
  ASSERT_EQ(back->Count(), 9);
  EXPECT_EQ(back->Items(0)->Tag(), 10);
  EXPECT_EQ(back->Items(8)->Tag(), 2);
  EXPECT_EQ(back->Items(0)->Caption(), Folder.File("L10") + " <-> " + Folder.File("R"));
  EXPECT_EQ(back->Items(0)->Hint(), "Changes to \"" + back->Items(0)->Caption() + "\".");
  EXPECT_EQ(view->SpecsForwardDropDownBtn->Items()->Count(), 0);
  EXPECT_FALSE(view->SpecsForwardDropDownBtn->Enabled());
  EXPECT_TRUE(view->SpecsBackDropDownBtn->Enabled());

  view->SpecsStackSetItemIndex(8);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsLeft), Folder.File("L8"));
  EXPECT_EQ(view->SpecEdits[dsLeft]->Text(), Folder.File("L8"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_TRUE(view->SpecsForwardDropDownBtn->Enabled());
  EXPECT_EQ(view->SpecsForwardDropDownBtn->Items()->Count(), 3);
  view->SpecsBackExecute(nullptr);
  view->SpecsBackExecute(nullptr);
  EXPECT_EQ(view->SpecsStack->ItemIndex(), 6);
  view->SpecsStackSetItemIndex(1);
  EXPECT_EQ(view->SpecsBackDropDownBtn->Items()->Items(0)->Caption(), Folder.File("L") + " <-> " + Folder.File("R"));
  EXPECT_EQ(view->SpecsForwardDropDownBtn->Items()->Items(0)->Caption(), Folder.File("L2") + " <-> " + Folder.File("R"));
  view->SpecsStackSetItemIndex(2);
  EXPECT_EQ(view->SpecsBackDropDownBtn->Items()->Items(0)->Caption(), "<none>");
  Until([view] { return Loaded(view); });

  auto* merge = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(merge, nullptr);
  EXPECT_EQ(merge->SpecsBackDropDownBtn, nullptr);
  EXPECT_NE(merge->SpecEdits[dsCenter], nullptr);
  Until([merge] { return Loaded(merge); });
}

TEST_F(ViewDirTest, LogHeightZeroStartsHiddenAndShowLogRestoresTheDefault)
{
  MakeFolders();
  GetInstance<TDirCompareState>(*StateManager).SetLogHeight(0);
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  EXPECT_FALSE(view->LogVisible());
  EXPECT_FALSE(view->LogFrame->Visible());
  view->SetLogVisible(true);
  Pump();
  EXPECT_TRUE(view->LogVisible());
  EXPECT_EQ(view->DirViewState()->LogHeight(), DirLogHeightDefault);
  // A dragged height is kept; hiding stores 0; showing restores 100.
  view->LogFrame->SetHeight(view->LogFrame->Height() + 60);
  view->LogSplitter->OnMoved(view->LogSplitter);
  EXPECT_GT(view->DirViewState()->LogHeight(), DirLogHeightDefault);
  view->SetLogVisible(false);
  EXPECT_EQ(view->DirViewState()->LogHeight(), 0);
  view->SetLogVisible(true);
  EXPECT_EQ(view->DirViewState()->LogHeight(), DirLogHeightDefault);
}

// The name filter's list holds the presets (shown by their long names), a
// separator and the recent filters; a preset's mask never joins the recent
// filters, a typed filter does; choosing a preset puts its mask in the edit.
TEST_F(ViewDirTest, NameFilterPresetsAndHistory)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  const TVtStringList& presets = GetDvPrefs().FilterPresetList();
  ASSERT_GE(presets.Count(), 2);
  TUiComboBox* edit = view->FilterEdit;
  EXPECT_EQ(edit->Items().Count(), presets.Count());
  EXPECT_EQ(edit->GetText(1), FilterPresetToLongName(presets.Strings(1)));

  edit->SetText(FilterPresetToMask(presets.Strings(1)));
  ASSERT_TRUE(view->NameFilterAccept());
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_EQ(view->DirViewState()->MRUFilters().Count(), 0);

  edit->SetText("*.txt");
  view->SpecAccept();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  ASSERT_EQ(view->DirViewState()->MRUFilters().Count(), 1);
  EXPECT_EQ(view->DirViewState()->MRUFilters().Strings(0), "*.txt");
  Pump();
  ASSERT_EQ(edit->Items().Count(), presets.Count() + 1);
  EXPECT_EQ(edit->Items().Strings(presets.Count()), "*.txt");
  EXPECT_EQ(edit->SeparatorIndex(), presets.Count() - 1);
  EXPECT_EQ(edit->GetText(presets.Count()), "*.txt");

  edit->SetItemIndex(0);
  edit->OnSelect(edit);
  Pump();
  EXPECT_EQ(edit->Text(), FilterPresetToMask(presets.Strings(0)));
  EXPECT_TRUE(view->GetNeedsAccept());
  view->SpecCancel();
  EXPECT_EQ(edit->Text(), "*.txt");
  EXPECT_FALSE(view->GetNeedsAccept());
}

// Both sides failing: each is marked, the lower one is the error side.
TEST_F(ViewDirTest, TwoFailingSidesAreMarkedAndTheLowerIsTheErrorSide)
{
  auto* view = Open<TDirCompareView>({{dsLeft, "missing1"}, {dsRight, "missing2"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] {
    return Loaded(view) && view->GetSession()->GetSpecError(dsLeft) && view->GetSession()->GetSpecError(dsRight);
  }));
  Pump();
  for (const TDirSide side : {dsLeft, dsRight}) {
    EXPECT_EQ(view->SpecEdits[side]->PreImageIndex(), imgError);
    EXPECT_EQ(view->SpecEdits[side]->PreTitle(), "Error opening folder");
  }
  EXPECT_EQ(view->ErrorSide, dsLeft);
  EXPECT_TRUE(view->GetNeedsAcceptSpecs()) << "a failed side stays to be accepted";
  EXPECT_TRUE(view->LoadBtns[dsLeft]->Enabled());
  view->SpecEdits[dsRight]->SetText(Folder.File("missing3"));
  view->SpecEdits[dsRight]->SetText(Folder.File("missing2"));
  EXPECT_TRUE(view->LoadBtns[dsRight]->Enabled()) << "back to the failed folder: still to load";
  EXPECT_EQ(view->DirMRUSpecs(dsLeft).Count(), 0);
}

// Two base pairs: every field reads "<multibase>" and no free space shows.
TEST_F(ViewDirTest, TwoBasePairsShowMultibaseAndNoFreeSpace)
{
  MakeFolders();
  MakeFile("L2/a.txt", "a");
  MakeFile("R2/a.txt", "a");
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  TDirSession* session = view->GetSession();
  session->SetBaseCount(2);
  session->SetBaseSpecs(1, dsLeft, Folder.File("L2"));
  session->SetBaseSpecs(1, dsRight, Folder.File("R2"));
  session->ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view) && view->SpecEdits[dsLeft]->Text() == "<multibase>"; }));
  Pump();
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), "<multibase>");
  view->UpdateStatusBar();
  EXPECT_EQ(view->StatusBar->Panels().Items(3)->Text(), "");
  EXPECT_EQ(view->StatusBar->Panels().Items(7)->Text(), "");
  EXPECT_FALSE(view->GetNeedsAcceptSpecs());
}

// A favourite checks itself, its toggles and no other favourite; a toggle
// that makes another favourite's set checks that one; the rows follow.
TEST_F(ViewDirTest, FavouritesAndTogglesCheckThemselves)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  const auto checked = [view] {
    view->PropsChanged(view);
    return view->CheckedCommands;
  };
  view->DisplayFilterFav(TDirCompareFavDisplayFilter::favOrphan);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_EQ(checked(), (std::set<std::string>{"DirCompareStructure", "FavOrphan", "TogLeftOrphan", "TogRightOrphan"}));
  Pump();
  std::vector<std::string> shown;
  TDirTree& tree = view->GetSession()->Tree();
  for (int i = 0; i < TDirTree::ChildCount(tree.Root()); ++i)
    if (PVtNode row = TDirTree::Child(tree.Root(), i); TDirTree::Visible(row))
      if (IVfsEntry* e = tree.GetEntry(row, dsLeft)) shown.push_back(e->Name());
  EXPECT_EQ(shown, (std::vector<std::string>{"lonly.txt"}));
  view->DisplayFilterTog(TDirShowCondition::showLeftAdded);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_EQ(checked(), (std::set<std::string>{"DirCompareStructure", "FavRightOrphan", "TogRightOrphan"}));
  view->DisplayFilterTog(TDirShowCondition::showSame);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_EQ(checked(), (std::set<std::string>{"DirCompareStructure", "TogRightOrphan", "TogSame"})) << "no favourite";
  view->DirHandling(dirFlatten);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  EXPECT_TRUE(checked().count("DirFlatten"));
  EXPECT_FALSE(checked().count("DirCompareStructure"));
}

// The center pane shown or hidden: 3 or 2 headers, 12 or 8 status panels.
TEST_F(ViewDirTest, CenterPaneRebuildsTheHeadersAndTheStatusBar)
{
  MakeFolders();
  MakeFile("C/same.txt", "abc");
  MakeDir("O");
  auto* view = Open<TDirMergeView>({{dsLeft, "L"}, {dsRight, "R"}, {dsCenter, "C"}, {dsOutput, "O"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  SaveShot(view, "merge-1000");
  EXPECT_EQ(view->Tree->HeaderCount(), 3);
  view->ShowCenter(false);
  view->PropsChanged(view);
  EXPECT_EQ(view->Tree->HeaderCount(), 2);
  EXPECT_EQ(view->StatusBar->Panels().Count(), 8);
  EXPECT_FALSE(view->CheckedCommands.count("ShowCenter"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  SaveShot(view, "merge-center-hidden");
  view->ShowCenter(true);
  view->PropsChanged(view);
  EXPECT_EQ(view->Tree->HeaderCount(), 3);
  EXPECT_EQ(view->StatusBar->Panels().Count(), 12);
  EXPECT_TRUE(view->CheckedCommands.count("ShowCenter"));
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
}

// The selection summary over real rows: files, folders and bytes per side
// as the file system has them, one row the single selection.
TEST_F(ViewDirTest, SelectionSummaryCountsTheSelectedSides)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}}, 1000, 420,
                                     [](TDirSessionData& D) { D.ExpandAll = true; });
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  TDirTree& tree = view->GetSession()->Tree();
  tree.SelectAll(TVtSides{dsLeft, dsRight});
  view->UpdateSelectionCounts();
  const TDirBaseViewSelectionRec& s = view->Selection;
  const TDirFileCount left = CountOnDisk(Folder.File("L")), right = CountOnDisk(Folder.File("R"));
  EXPECT_EQ(s.Files[dsLeft], left.Files);
  EXPECT_EQ(s.Bytes[dsLeft], left.Bytes);
  EXPECT_EQ(s.Files[dsRight], right.Files);
  EXPECT_EQ(s.Bytes[dsRight], right.Bytes);
  EXPECT_EQ(s.Folders[dsLeft], 1);
  EXPECT_EQ(s.FolderRows, 1);
  EXPECT_EQ(s.FileCount, left.Files + right.Files);
  EXPECT_EQ(s.ItemCount, s.FileCount + 2);
  EXPECT_TRUE(s.Nested) << "the files of sub below the selected sub";
  EXPECT_FALSE(s.AllFiles);
  EXPECT_TRUE(s.Features.Contains(vrfIsLocalDisk));
  view->UpdateStatusBar();
  EXPECT_EQ(view->StatusBar->Panels().Items(1)->Text(), DirFileCountText(left, true));

  tree.SelectAll(TVtSides{});
  PVtNode diff = nullptr;
  for (int i = 0; i < TDirTree::ChildCount(tree.Root()); ++i)
    if (IVfsEntry* e = tree.GetEntry(TDirTree::Child(tree.Root(), i), dsLeft); e && e->Name() == "diff.txt")
      diff = TDirTree::Child(tree.Root(), i);
  ASSERT_NE(diff, nullptr);
  tree.SetSelected(diff, TVtSides{dsRight});
  view->UpdateSelectionCounts();
  EXPECT_EQ(view->Selection.ItemCount, 1);
  EXPECT_EQ(view->Selection.Files[dsRight], 1);
  EXPECT_EQ(view->Selection.Bytes[dsRight], 5);
  EXPECT_TRUE(view->Selection.AllFiles);
  EXPECT_FALSE(view->Selection.Nested);
}

// Up One Level of all sides: a merge into its own output folder moves the
// output too; a merge into the left folder leaves the output; a compare moves
// left and right only.
TEST_F(ViewDirTest, UpOneLevelOfAllSidesFollowsTheMergeSide)
{
  for (const char* f : {"a/L/x", "a/R/x", "a/C/x", "a/O/x"}) MakeFile(f, "x");
  const TDirSides all{dsLeft, dsRight, dsCenter, dsOutput};
  for (const TMergeSide mergeSide : {msOutput, msLeft}) {
    SCOPED_TRACE(mergeSide);
    auto* view =
        Open<TDirMergeView>({{dsLeft, "a/L"}, {dsRight, "a/R"}, {dsCenter, "a/C"}, {dsOutput, "a/O"}}, 1400);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    view->GetSession()->SetMergeSide(mergeSide);
    view->UpOneLevel(all);
    TDirSession* s = view->GetSession();
    for (const TDirSide side : {dsLeft, dsRight, dsCenter})
      EXPECT_EQ(VtExcludeTrailingPathDelimiter(s->GetSpecs(side)), Folder.File("a")) << side;
    EXPECT_EQ(VtExcludeTrailingPathDelimiter(s->GetSpecs(dsOutput)),
              mergeSide == msOutput ? Folder.File("a") : Folder.File("a/O"));
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
  }
  auto* compare = Open<TDirCompareView>({{dsLeft, "a/L"}, {dsRight, "a/R"}});
  ASSERT_NE(compare, nullptr);
  ASSERT_TRUE(Until([compare] { return Loaded(compare); }));
  compare->UpOneLevel(all);
  EXPECT_EQ(VtExcludeTrailingPathDelimiter(compare->GetSession()->GetSpecs(dsLeft)), Folder.File("a"));
  EXPECT_EQ(VtExcludeTrailingPathDelimiter(compare->GetSession()->GetSpecs(dsRight)), Folder.File("a"));
  ASSERT_TRUE(Until([compare] { return Loaded(compare); }));
}

// Typing in the tree searches: the status bar shows one panel with the
// search text while it runs, the side panels afterwards.
TEST_F(ViewDirTest, TypeAheadShowsItsSearchInTheStatusBar)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  for (char16_t c : std::u16string(u"lo")) view->Tree->BodyKeyPressW(c);
  EXPECT_TRUE(view->StatusBar->SimplePanel());
  EXPECT_EQ(view->StatusBar->SimpleText(), "Searching for \"lo\"");
  SaveShot(view, "compare-type-ahead");
  EXPECT_TRUE(Until([view] { return !view->StatusBar->SimplePanel(); }));
  EXPECT_EQ(view->StatusBar->Panels().Count(), 8);
}

// Select All in the tree reaches the summary and the status bar through the
// tree's selection event.
TEST_F(ViewDirTest, SelectAllInTheTreeUpdatesTheStatusBar)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  view->Tree->CmdSelect(tskAll);
  Pump();
  EXPECT_GT(view->Selection.ItemCount, 0);
  EXPECT_NE(view->StatusBar->Panels().Items(1)->Text().find("selected"), std::string::npos)
      << view->StatusBar->Panels().Items(1)->Text();
}

// Inside the session's update bracket the status bar keeps its counts; the
// end of the last bracket counts again once.
TEST_F(ViewDirTest, StatusBarWaitsForTheEndOfAnUpdateBracket)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  view->UpdateStatusBar();
  TUiStatusPanels& panels = view->StatusBar->Panels();
  const std::string before = panels.Items(1)->Text();
  ASSERT_FALSE(before.empty());
  view->SessionUpdating(view->GetSession(), true);
  view->SessionUpdating(view->GetSession(), true);
  EXPECT_TRUE(view->InvisibleUpdate());
  for (TDirFileCount& count : view->VisibleCounts) count.Files = -1;
  panels.Items(1)->SetText("kept");
  view->UpdateStatusBar();
  EXPECT_EQ(panels.Items(1)->Text(), "kept");
  view->SessionUpdating(view->GetSession(), false);
  EXPECT_EQ(panels.Items(1)->Text(), "kept") << "one bracket still open";
  view->SessionUpdating(view->GetSession(), false);
  EXPECT_FALSE(view->InvisibleUpdate());
  EXPECT_EQ(panels.Items(1)->Text(), before);
}

// A password in a spec of the command line: the session, the field and the
// history start without it.
TEST_F(ViewDirTest, ACommandLinePasswordStaysOutOfTheSession)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}}, 1000, 420, [](TDirSessionData& D) {
    D.Specs[dsRight] = "ftp://user:secret@127.0.0.1:1/y/";
  });
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetSession()->GetSpecs(dsRight), "ftp://user@127.0.0.1:1/y/");
  EXPECT_EQ(view->SpecEdits[dsRight]->Text(), "ftp://user@127.0.0.1:1/y/");
  ASSERT_EQ(view->SpecsStack->Count(), 1);
  EXPECT_EQ(view->SpecsStack->Items(0)[dsRight], "ftp://user@127.0.0.1:1/y/");
  Until([view] { return Loaded(view); });
}

// Up One Level of both sides puts the cursor on the folders it came from.
TEST_F(ViewDirTest, UpOneLevelPutsTheCursorOnTheFolderItCameFrom)
{
  for (const char* f : {"a/A1/x", "a/B/x", "a/C/x"}) MakeFile(f, "x");
  auto* view = Open<TDirCompareView>({{dsLeft, "a/C"}, {dsRight, "a/C"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  view->UpOneLevel(TDirSides{dsLeft, dsRight});
  ASSERT_TRUE(Until([view] { return Loaded(view) && RowCount(view) >= 3; }));
  Pump();
  ASSERT_NE(view->Tree->Cur().Node, nullptr);
  IVfsEntry* entry = view->GetSession()->Tree().GetEntry(view->Tree->Cur().Node, dsLeft);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Name(), "C");
}

namespace {

// The row of a relative path ("sub/deep/x.txt") by its entries' names on
// either side; nullptr when none.
PVtNode DirRowOf(TDirTree& Tree, const std::string& Path)
{
  PVtNode node = Tree.Root();
  std::size_t from = 0;
  while (node && from <= Path.size()) {
    const std::size_t slash = std::min(Path.find('/', from), Path.size());
    const std::string name = Path.substr(from, slash - from);
    PVtNode found = nullptr;
    for (int i = 0; i < TDirTree::ChildCount(node) && !found; ++i)
      for (const TDirSide side : {dsLeft, dsRight})
        if (IVfsEntry* e = Tree.GetEntry(TDirTree::Child(node, i), side); e && e->Name() == name)
          found = TDirTree::Child(node, i);
    node = found;
    from = slash + 1;
  }
  return node;
}

}  // namespace

// The cursor row's folder below the base folder follows in the fields'
// post-titles: both sides for a row on both, one for a one-sided row, none
// at the top level, and none in a field holding typed text.
TEST_F(ViewDirTest, TheCursorRowsFolderShowsInTheFieldsPostTitles)
{
  MakeFolders();
  MakeFile("L/sub/deep/x.txt", "x");
  MakeFile("R/sub/deep/x.txt", "x");
  MakeFile("L/sub/lonly.txt", "l");
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}}, 1000, 420,
                                     [](TDirSessionData& D) { D.ExpandAll = true; });
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  TDirTree& tree = view->GetSession()->Tree();
  const struct {
    const char* Row;
    const char *Left, *Right;
  } cases[] = {
      {"sub/deep/x.txt", "/sub/deep", "/sub/deep"},
      {"sub/lonly.txt", "/sub", ""},
      {"sub/deep", "/sub", "/sub"},
      {"same.txt", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Row);
    PVtNode row = DirRowOf(tree, c.Row);
    ASSERT_NE(row, nullptr);
    view->Tree->CmdMoveToNode(row);
    Pump();
    EXPECT_EQ(view->SpecEdits[dsLeft]->PostTitle(), c.Left);
    EXPECT_EQ(view->SpecEdits[dsRight]->PostTitle(), c.Right);
  }
  // A swap moves them with the fields.
  view->Tree->CmdMoveToNode(DirRowOf(tree, "sub/lonly.txt"));
  view->SwapExecute(nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  EXPECT_EQ(view->SpecEdits[dsLeft]->PostTitle(), "");
  EXPECT_EQ(view->SpecEdits[dsRight]->PostTitle(), "/sub");
  view->SwapExecute(nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  view->Tree->CmdMoveToNode(DirRowOf(tree, "sub/deep/x.txt"));
  Pump();
  SaveShot(view, "compare-post-titles");
  view->SpecEdits[dsLeft]->SetText(Folder.File("L/sub"));
  Pump();
  EXPECT_EQ(view->SpecEdits[dsLeft]->PostTitle(), "");
  EXPECT_EQ(view->SpecEdits[dsRight]->PostTitle(), "/sub/deep");
}

// The other filters show below the tree as text; a flattened tree with the
// filters suppressed warns that excluded folders still hide their files;
// without either the panel is hidden.
TEST_F(ViewDirTest, TheOtherFiltersPanelShowsTheFiltersAndTheExcludedFoldersWarning)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  ASSERT_NE(view->OtherFiltersPanel, nullptr);
  EXPECT_FALSE(view->OtherFiltersPanel->Visible());
  TDirSession& session = *view->GetSession();
  TDirFilters& filters = *session.GetFilters();
  static_cast<TDirSizeFilterItem*>(filters.OtherFilters().Items(filters.OtherFilters().Add(&TDirLargerThanSizeFilterItem::ClassRec)))
      ->SetSize(1000);
  session.ProcessChanges();
  Pump();
  ASSERT_FALSE(filters.OtherFilters().ToStr().empty());
  EXPECT_TRUE(view->OtherFiltersPanel->Visible());
  EXPECT_EQ(view->OtherFiltersLbl->Caption(), filters.OtherFilters().ToStr());
  EXPECT_FALSE(view->PeekInvisibleFilesLbl->Visible());
  // Above the log and the status bar, below the tree.
  EXPECT_LE(view->Tree->Top() + view->Tree->Height(), view->OtherFiltersPanel->Top());
  EXPECT_LE(view->OtherFiltersPanel->Top() + view->OtherFiltersPanel->Height(), view->LogFrame->Top());

  // Each condition of the warning alone, in a flattened tree with the
  // filters suppressed; none of them, or filters not suppressed: no warning.
  filters.OtherFilters().Clear();
  const struct {
    const char* Name;
    std::function<void(TDirFilters&)> Set;
    bool Suppressed, Warns;
  } cases[] = {
      {"nothing excluded", [](TDirFilters&) {}, true, false},
      {"hidden files", [](TDirFilters& F) { F.SetExcludeHiddenSystem(true); }, true, true},
      {"an excluded folder", [](TDirFilters& F) { F.ExcludeFolders().Add("build"); }, true, true},
      {"included folders", [](TDirFilters& F) { F.IncludeFolders().SetText("src"); }, true, true},
      {"a mask of several levels", [](TDirFilters& F) { F.IncludeFiles().Add("a/*.txt"); }, true, true},
      {"filters applied", [](TDirFilters& F) { F.ExcludeFolders().Add("build"); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    filters.SetExcludeHiddenSystem(false);
    filters.ExcludeFolders().Clear();
    filters.IncludeFolders().SetText("*");
    filters.IncludeFiles().SetText("*");
    c.Set(filters);
    session.GetState().SetDirHandling(dirFlatten);
    session.GetState().SetSuppressFilters(c.Suppressed);
    session.ProcessChanges();
    Pump();
    EXPECT_EQ(view->PeekInvisibleFilesLbl->Visible(), c.Warns);
    EXPECT_EQ(view->OtherFiltersPanel->Visible(), c.Warns);
    if (c.Warns && std::string(c.Name) == "an excluded folder") SaveShot(view, "compare-excluded-folders-warning");
  }
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
}

// The log and the tree take their backgrounds from the folder colours, and
// follow a change of them: the log's own colour or the panel colour, the
// tree's background colour.
TEST_F(ViewDirTest, LogAndTreeColoursFollowTheFolderColours)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  TDirColors& colors = GetDirColors();
  const TColor logColor = colors.LogSystem() ? clAltPanel : colors.GetViewColors(diLog);
  EXPECT_EQ(view->LogFrame->ListBox->Color(), logColor);
  EXPECT_EQ(view->Tree->Color(), colors.GetViewColors(diBG));

  colors.SetColorsEx2(diLog, false, static_cast<TColor>(0x00C0FFFF));
  colors.SetColorsEx2(diBG, false, static_cast<TColor>(0x00F0FFF0));
  colors.SetBools(TDirColors::ipLogSystem, false);
  colors.SetBools(TDirColors::ipSelSystem, true);
  colors.PropsChanged();
  Pump();
  EXPECT_EQ(view->LogFrame->ListBox->Color(), static_cast<TColor>(0x00C0FFFF));
  EXPECT_EQ(view->Tree->Color(), static_cast<TColor>(0x00F0FFF0));
  EXPECT_TRUE(view->Tree->SelThemeAllowed());
  colors.SetBools(TDirColors::ipLogSystem, true);
  colors.PropsChanged();
  Pump();
  EXPECT_EQ(view->LogFrame->ListBox->Color(), clAltPanel);
}

// Hiding the column the rows are sorted by sorts them by name on the left;
// hiding another column keeps the sort.
TEST_F(ViewDirTest, HidingTheSortedColumnSortsByName)
{
  MakeFolders();
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}});
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
  Pump();
  TDirSession& session = *view->GetSession();
  TDirSessionState& state = session.GetState();
  ASSERT_TRUE(state.GetColVisible(colSize));
  view->Tree->CmdSortByCol(1, view->Tree->ColIndexOf(colSize), true);
  Pump();
  ASSERT_EQ(state.SortCol(), TDirSortCol::colSize);
  ASSERT_EQ(state.SortSide(), dsRight);

  state.SetColVisible(colModified, false);
  session.ProcessChanges();
  Pump();
  EXPECT_EQ(state.SortCol(), TDirSortCol::colSize) << "another column went";

  state.SetColVisible(colSize, false);
  session.ProcessChanges();
  Pump();
  EXPECT_EQ(state.SortCol(), TDirSortCol::colName);
  EXPECT_EQ(state.SortSide(), dsLeft);
  EXPECT_FALSE(state.SortDown());
  state.SetColVisible(colSize, true);
  state.SetColVisible(colModified, true);
  session.ProcessChanges();
  ASSERT_TRUE(Until([view] { return Loaded(view); }));
}
