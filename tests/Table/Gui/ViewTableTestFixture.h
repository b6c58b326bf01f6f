// The table view's test fixture: a table comparison view that counts the
// ended runs of its jobs, opened on real files offscreen, with helpers to
// load, move and run commands.
#pragma once

#include "ViewFileTestSupport.h"
#include "ViewTable.h"

#include "DlgTableGoTo.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"

#include "ActnTable.h"
#include "DvColors.h"
#include "DvActions.h"
#include "DvFileFormatManager.h"
#include "DvGeneralPrefs.h"
#include "TableDetect.h"
#include "TableReport.h"
#include "TableSession.h"
#include "TestXlsx.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiTabFooter.h"
#include "VtClipbrd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>

#include <fstream>
#include <iterator>


// The table comparison view, counting the ended runs of its jobs.
class TCountedTableView : public TTableCompareView {
public:
  static const TViewClassRec ClassRec;
  using TTableCompareView::TTableCompareView;
  void SessionJobStatusChanged(void* Sender) override
  {
    TTableCompareView::SessionJobStatusChanged(Sender);
    if (GetSession()->JobStatus() != jcsRunning) ++Finished;
  }
  int Finished = 0;
};

inline const TViewClassRec TCountedTableView::ClassRec =
    ViewClassRecOf<TCountedTableView>(TTableCompareView::ClassRec.Name, TTableCompareView::ClassRec.SessionClass);

inline std::string ReadAll(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A pair with a key column: id 3 only on the left, id 5 only on the right,
// a changed price on id 2 and a changed flag on id 4.
inline const std::string LeftCsv = "id,name,price,active,date\n"
                            "1,apple,1.25,true,2024-01-05\n"
                            "2,banana,0.50,false,2024-02-10\n"
                            "3,cherry,3.00,true,2024-03-15\n"
                            "4,date,2.75,true,2024-04-20\n";
inline const std::string RightCsv = "id,name,price,active,date\n"
                             "1,apple,1.25,true,2024-01-05\n"
                             "2,banana,0.55,false,2024-02-10\n"
                             "4,date,2.75,false,2024-04-20\n"
                             "5,elder,4.10,true,2024-05-25\n";


class ViewTableTest : public ViewFileTest {
protected:
  ViewTableTest()
  {
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffShowMsg, true);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffWrap, false);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, false);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, false);
    GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, false);
    GetDvPrefs().SetBools(TDvPrefs::ipFileVertScrollBarSingle, false);
    // The stored formats, so that workbooks are read as workbooks.
    auto formats = std::make_unique<TFileFormatManager>();
    formats->LoadGlobal();
    SetFileFormatManager(std::move(formats));
  }
  ~ViewTableTest() override
  {
    DvForceQuit();
    FvProcess();
    SetFileFormatManager(nullptr);
  }

  TCountedTableView* NewTableView(int Width = 1000, int Height = 520)
  {
    auto* form = new TViewForm(&TCountedTableView::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    FvProcess();
    return dynamic_cast<TCountedTableView*>(form->ActiveView);
  }

  // Types the paths into the edits, loads them and waits for the jobs.
  static void LoadTable(TCountedTableView* View, const std::vector<std::pair<TFileSide, std::string>>& Specs)
  {
    const int finished = View->Finished;
    for (const auto& [side, spec] : Specs) View->Specs().Edits[side]->SetText(spec);
    View->AcceptClick(View->Specs().AcceptBtns[Specs.front().first]);
    EXPECT_TRUE(FvUntil([View, finished] { return View->Finished > finished; }));
    FvUntil([View] { return View->GetSession()->GetAllJobStatus() != jcsRunning; });
    FvProcess();
  }

  // The first column of the session's first sheet as its key.
  static void KeyFirstColumn(TCountedTableView* View)
  {
    TTableHandling handling;
    View->GetSession()->GetRules().SetColHandlings(0, 0, &handling, true);
  }

  TCountedTableView* OpenPair(const std::string& Left, const std::string& Right, bool Key = false,
                              const std::string& Ext = "csv")
  {
    TCountedTableView* view = NewTableView();
    EXPECT_NE(view, nullptr);
    if (Key) KeyFirstColumn(view);
    LoadTable(view, {{fsLeft, Write("left." + Ext, Left)}, {fsRight, Write("right." + Ext, Right)}});
    return view;
  }

  static TTableEditor* Grid(TTableView* View, TFile2Side Side) { return View->GetEditor(Side, false); }
  static std::string Message(TTableView* View) { return View->MessageShowing() ? View->MessageLbl->Caption() : ""; }

  static void Run(TTableView* View, const char* Name)
  {
    const TNotifyEvent handler = View->GetHandlers().Find(View, Name);
    ASSERT_TRUE(static_cast<bool>(handler)) << Name;
    handler(View->FindAction(Name));
    FvProcess();
  }

  static void MoveTo(TTableEditor* Editor, int Row, int Col)
  {
    Editor->CmdMoveTo(TVtInteger2Pos{Row, Col}, {}, ssBoth);
    FvProcess();
  }

  // The display row whose left (or, missing there, right) first cell is Id.
  static int RowOf(TTableView* View, const std::string& Id)
  {
    TTableSession* session = View->GetSession();
    for (int row = 0; row < session->GetCount(0); ++row)
      for (TFile2Side side : {fsLeft, fsRight})
        if (!session->GetMissing(side, 0, row) && session->GetCellStr(side, 0, TVtInteger2Pos{row, 0}) == Id)
          return row;
    return -1;
  }

  static bool Enabled(TTableView* View, const char* Name)
  {
    TUiAction* action = View->FindAction(Name);
    return action && action->Visible() && action->Enabled();
  }
};
