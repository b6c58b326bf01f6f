// The fixture of the folder view tests: a settings store with the GUI's
// images, a session manager, windows of the folder compare and merge views
// opened on folders below the test folder, waits that pump the event loop,
// and screenshots in light and dark (build/test-shots/dirgui).
#pragma once

#include "DirColorImages.h"
#include "DirTreeTestSupport.h"
#include "DirTreeView.h"
#include "DvActions.h"
#include "DvForms.h"
#include "DvGuiStoresTestSupport.h"
#include "DvSessionManager.h"
#include "DvViews.h"
#include "LclTestSupport.h"
#include "ViewDir.h"
#include "VtGraphics.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Opens real view windows on folders built under the test folder and drives them from the test's
// own thread. The constructor puts images, commands and the session manager in place before a view
// can exist, and the destructor takes them down after the windows are gone. A test usually calls
// MakeFolders, then OpenLoaded, which opens a compare view and pumps events until Loaded holds,
// and after that finds rows with RowOf and marks them with Select. Row pointers belong to the
// view's tree.
class TViewDirFixture : public TDirTreeTest {
protected:
  TViewDirFixture()
  {
    DirInstallColorImages();
    Stores.DrawImages();
    // The views' command modules come from the commands store.
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    DvSetSessionManager(&Sessions);
  }
  ~TViewDirFixture() override
  {
    // The windows go first, while the session manager and commands are still registered; the check
    // below fails the test if a view form outlives the quit and the pump.
    DvForceQuit();
    Pump();
    EXPECT_TRUE(ViewForms().empty());
    DvSetSessionManager(nullptr);
    CommandsManager.reset();
  }

  static void Pump()
  {
    // Handling one event or main-thread call can queue another, so a single pass would not be
    // enough; five rounds is a bound, not a guarantee of idleness. Use Until to wait for a
    // condition.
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
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded here
    // and callers must check for nullptr.
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    TDirSessionData data;
    data.SessionClass = V::ClassRec.SessionClass;
    for (const auto& [side, spec] : Specs) data.Specs[side] = Folder.File(spec);
    // Setup runs after the class and folders are filled in, so it can override them, and before
    // DirNew receives the data.
    if (Setup) Setup(data);
    view->DirNew(data);
    return view;
  }

  static bool Loaded(TDirBaseView* View)
  {
    TDirSession* s = View->GetSession();
    // A finished job status is not enough: the tree's background work must be idle and every job
    // context slot empty, since slots may still be occupied.
    return s->GetJobStatus() != jcsRunning && s->Tree().Work().GetIsBkgndIdle() && s->GetJobContextCount() >= 0 &&
           [s] {
             for (int i = 0; i < s->GetJobContextCount(); ++i)
               if (s->GetJobContexts(i)) return false;
             return true;
           }();
  }
  static int RowCount(TDirBaseView* View) { return View->Tree->ItemCount(); }
  // The row whose entry on Side has the relative path Rel ("sub/a.txt").
  static PVtNode RowOf(TDirTree& Tree, const std::string& Rel, TDirSide Side = dsLeft)
  {
    for (PVtNode n = Tree.Next(true, Tree.Root()); n; n = Tree.Next(true, n))
      if (IVfsEntry* e = Tree.GetEntry(n, Side); e && Tree.GetPath(n, Side).substr(2) + e->Name() == Rel) return n;
    return nullptr;
  }
  static void Select(TDirBaseView* View, const std::vector<std::pair<PVtNode, TVtSides>>& Rows)
  {
    TDirTree& tree = View->GetSession()->Tree();
    View->Tree->CmdSelect(tskClear);
    for (const auto& [row, sides] : Rows) tree.SetSelected(row, sides);
    if (!Rows.empty()) View->Tree->CmdMoveToNode(Rows.front().first);
    // Applied again so that the requested sides hold whatever moving the focus to the first row
    // did to the selection.
    for (const auto& [row, sides] : Rows) tree.SetSelected(row, sides);
    View->UpdateSelectionCounts();
  }
  TDirCompareView* OpenLoaded(bool ExpandAll = true)
  {
    auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R"}}, 1000, 420,
                                       [ExpandAll](TDirSessionData& D) { D.ExpandAll = ExpandAll; });
    EXPECT_NE(view, nullptr);
    if (!view) return nullptr;
    EXPECT_TRUE(Until([view] { return Loaded(view); }));
    Pump();
    return view;
  }


  void SaveShot(TWinControl* View, const std::string& Name)
  {
    // Kept because the loop overwrites this global, and the light pass and the final restore both
    // need the original colour.
    const TColor lightAltPanel = clAltPanel;
    for (const bool dark : {false, true}) {
      Images->SetAliasTarget(DvGetImageManager(dark));
      LclTestSetDark(dark);
      UiDarkViews = dark;
      // The appearance's alternate panel colour, as the theme manager sets it.
      clAltPanel = dark ? clNone : lightAltPanel;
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
    clAltPanel = lightAltPanel;
    View->Perform(CM_STYLECHANGED, 0, 0);
  }

  void MakeFolders()
  {
    for (const char* side : {"L", "R"}) {
      const std::string s = side;
      MakeFile(s + "/same.txt", "abc");
      MakeFile(s + "/sub/inner.txt", "inner");
    }
    // Nine bytes against five, so this pair differs in size as well as content.
    MakeFile("L/diff.txt", "left side");
    MakeFile("R/diff.txt", "right");
    MakeFile("L/lonly.txt", "l");
    MakeFile("R/ronly.txt", "r");
  }

  // Declaration order matters: Images binds to a member of Stores, and Sessions is destroyed
  // before Stores.
  TDvTestGuiStores Stores{Folder.File("settings")};
  TSessionManager Sessions;
  std::unique_ptr<TDvImages>& Images = Stores.Images;
};
