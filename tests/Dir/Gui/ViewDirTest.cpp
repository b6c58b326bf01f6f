// The folder compare and merge views in windows offscreen, over real folders:
// the spec bars (Load, Browse, Up One Level, Enter and Escape), the tree while
// and after the comparison loads, a failed base folder marked in its field,
// closing a view while its session loads, and screenshots in light and dark.
#include "ViewDir.h"

#include "DirColorImages.h"
#include "DirFilters.h"
#include "DirTreeTestSupport.h"
#include "DirTreeView.h"
#include "DvForms.h"
#include "DvGuiStoresTestSupport.h"
#include "DvSessionManager.h"
#include "DvLog.h"
#include "DvViews.h"
#include "FrameLog.h"
#include "UiComboBox.h"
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
#include <string>

#include "UiStatusBar.h"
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

namespace {

class ViewDirTest : public TDirTreeTest {
protected:
  ViewDirTest()
  {
    DirInstallColorImages();
    Stores.DrawImages();
    DvSetSessionManager(&Sessions);
  }
  ~ViewDirTest() override
  {
    DvForceQuit();
    Pump();
    EXPECT_TRUE(ViewForms().empty());
    DvSetSessionManager(nullptr);
  }

  static void Pump()
  {
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      VtProcessMainThreadCalls(5);
    }
  }
  static bool Until(const std::function<bool()>& Done)
  {
    return RunUntil([&] {
      QApplication::processEvents();
      return Done();
    });
  }

  template <class V>
  V* Open(const std::vector<std::pair<TDirSide, std::string>>& Specs, int Width = 1000, int Height = 420,
          const std::function<void(TDirSessionData&)>& Setup = {})
  {
    auto* form = new TViewForm(&V::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    Pump();
    auto* view = dynamic_cast<V*>(form->ActiveView);
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    TDirSessionData data;
    data.SessionClass = V::ClassRec.SessionClass;
    for (const auto& [side, spec] : Specs) data.Specs[side] = Folder.File(spec);
    if (Setup) Setup(data);
    view->DirNew(data);
    return view;
  }

  static bool Loaded(TDirBaseView* View)
  {
    TDirSession* s = View->GetSession();
    return s->GetJobStatus() != jcsRunning && s->Tree().Work().GetIsBkgndIdle() && s->GetJobContextCount() >= 0 &&
           [s] {
             for (int i = 0; i < s->GetJobContextCount(); ++i)
               if (s->GetJobContexts(i)) return false;
             return true;
           }();
  }
  static int RowCount(TDirBaseView* View) { return View->Tree->ItemCount(); }

  void SaveShot(TDirBaseView* View, const std::string& Name)
  {
    for (const bool dark : {false, true}) {
      Images->SetAliasTarget(DvGetImageManager(dark));
      LclTestSetDark(dark);
      UiDarkViews = dark;
      View->Perform(CM_STYLECHANGED, 0, 0);
      Pump();
      View->Repaint();
      const QImage image = View->Handle()->grab().toImage();
      const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_TRUE(image.save(folder + "/" + QString::fromStdString(Name) + (dark ? "-dark" : "-light") + ".png"));
    }
    Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  }

  void MakeFolders()
  {
    for (const char* side : {"L", "R"}) {
      const std::string s = side;
      MakeFile(s + "/same.txt", "abc");
      MakeFile(s + "/sub/inner.txt", "inner");
    }
    MakeFile("L/diff.txt", "left side");
    MakeFile("R/diff.txt", "right");
    MakeFile("L/lonly.txt", "l");
    MakeFile("R/ronly.txt", "r");
  }

  TDvTestGuiStores Stores{Folder.File("settings")};
  TSessionManager Sessions;
  std::unique_ptr<TDvImages>& Images = Stores.Images;
};

}  // namespace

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
