// The table view on real CSV files and workbooks, offscreen: layout, the
// editors kept on one cell, the enabling of the table commands, the cell
// answers (widths, alignment, hatching, one-line drawing), editing and
// copying to the other side with undo, saving byte for byte, navigation
// messages, swapping, closing while the comparison runs, and screenshots in
// the light and dark appearance.
#include "ViewTableTestFixture.h"

// ---------------------------------------------------------------------------
// Registration

TEST_F(ViewTableTest, TableComparisonsOpenInTheTableView)
{
  EXPECT_EQ(GetSessionViewClass(&TTableCompareSession::ClassRec), &TTableCompareView::ClassRec);
  EXPECT_EQ(TableCompareCommandsClass, &TTableCompareCommands::ClassRec);
  // The detector measures in the display's fonts.
  EXPECT_NE(&TableTextMeasure(), &TableDefaultTextMeasure());
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(ViewTableTest, LeftPaneShareFollowsTheSidesPresentAndOverUnderMovesTheSplitter)
{
  // Only a left file: 750 per mille.
  TCountedTableView* one = NewTableView();
  ASSERT_NE(one, nullptr);
  LoadTable(one, {{fsLeft, Write("only.csv", LeftCsv)}});
  EXPECT_EQ(one->LeftRatio, 750);
  EXPECT_NEAR(one->LeftPanel->Width(), one->InputPanel->Width() * 750 / 1000, 1);
  one->GetForm()->Close();
  FvProcess();

  TCountedTableView* view = OpenPair(LeftCsv, RightCsv);
  EXPECT_EQ(view->LeftRatio, 500);
  EXPECT_NEAR(view->LeftPanel->Width(), view->InputPanel->Width() / 2, 1);
  EXPECT_EQ(view->Splitter->Align(), alLeft);
  // Both main grids show the same rows and columns.
  EXPECT_EQ(Grid(view, fsLeft)->ItemsInPage(), Grid(view, fsRight)->ItemsInPage());
  EXPECT_EQ(Grid(view, fsLeft)->ItemCount(), Grid(view, fsRight)->ItemCount());

  TUiAction* overUnder = view->FindAction("OverUnder");
  ASSERT_NE(overUnder, nullptr);
  overUnder->Execute();
  FvProcess(40);
  EXPECT_EQ(view->LeftPanel->Align(), alTop);
  EXPECT_EQ(view->Splitter->Align(), alTop);
  EXPECT_NEAR(view->LeftPanel->Height(), view->InputPanel->Height() / 2, 1);
  view->FindAction("SideBySide")->Execute();
  FvProcess(40);
  EXPECT_EQ(view->LeftPanel->Align(), alLeft);

  // One vertical bar, on the right grid, side by side.
  GetDvPrefs().SetBools(TDvPrefs::ipFileVertScrollBarSingle, true);
  view->UpdateLayout();
  FvProcess();
  EXPECT_EQ(Grid(view, fsLeft)->ScrollBars(), ssHorizontal);
  EXPECT_EQ(Grid(view, fsRight)->ScrollBars(), ssBoth);
}

TEST_F(ViewTableTest, MovingOneEditorMovesTheOtherThreeAndTheThumbnail)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableEditor* left = view->ActivateEditor(fsLeft, false);
  const int row = RowOf(view, "4");
  ASSERT_GE(row, 0);
  MoveTo(left, row, 3);
  for (TFile2Side side : {fsLeft, fsRight})
    for (const bool details : {false, true}) {
      TTableEditor* editor = view->GetEditor(side, details);
      EXPECT_EQ(editor->CurPosC().Line, row) << side << details;
      EXPECT_EQ(editor->CurPosC().Col, 3) << side << details;
    }
  EXPECT_EQ(view->Thumbnail->CurItemIndex(), view->GetSession()->ToMapIndex(0, row));
  // Go Next and Go Previous cycle through the four editors.
  const std::pair<TFile2Side, bool> cycle[] = {{fsLeft, true}, {fsRight, false}, {fsRight, true}, {fsLeft, false}};
  for (const auto& [side, details] : cycle) {
    Run(view, "GoNext");
    EXPECT_EQ(view->CurSide, side);
    EXPECT_EQ(view->CurDetails(), details);
  }
  Run(view, "GoPrev");
  EXPECT_EQ(view->CurSide, fsRight);
  EXPECT_TRUE(view->CurDetails());
  view->ActivateEditor(fsLeft, false);
  // The details panes show that row.
  EXPECT_EQ(view->GetEditor(fsRight, true)->TopItem(), row);
  // The status panels name each side's cell: its column letters and row.
  EXPECT_EQ(Grid(view, fsLeft)->StatusPanels().Items(0)->Text(), "D5");
  EXPECT_EQ(Grid(view, fsRight)->StatusPanels().Items(0)->Text(), "D4");
}

// ---------------------------------------------------------------------------
// Enabling

TEST_F(ViewTableTest, CommandsEnableByRowsColumnsEditableSidesAndSelection)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableEditor* left = view->ActivateEditor(fsLeft, false);
  ASSERT_TRUE(left->Focused());
  MoveTo(left, 1, 1);
  view->EnableControls();
  struct TCase {
    const char* Name;
    bool Expected;
  };
  // Focused, idle, rows and columns, both sides editable, a cell with text,
  // a delimited format (columns may come and go).
  const TCase focused[] = {
      {"CopyRight", true},        {"CopyLeft", true},        {"CopySide", true},
      {"CopyCellRight", true},  {"CopyCellLeft", true},     {"CopyCellSide", true},    {"Cut", true},
      {"Copy", true},           {"Delete", true},           {"Modify", true},          {"Sort", false},
      {"DeleteItem", true},     {"InsertItemBefore", true}, {"InsertItemAfter", true}, {"DeleteCol", true},
      {"InsertColBefore", true}, {"InsertColAfter", true},  {"SelectAll", true},
      {"ColDetectSize", true},  {"DiffSheetNext", false}, {"AlignWith", true},
      {"Find", true},           {"Replace", true},
  };
  for (const TCase& c : focused) EXPECT_EQ(Enabled(view, c.Name), c.Expected) << c.Name;
  // Commands without their work here are not offered.
  for (const char* name : {"Sort"}) EXPECT_FALSE(Enabled(view, name)) << name;
  // Copy to Other Side acts as the copy toward the other side.
  EXPECT_EQ(view->FindAction("CopySide")->Caption(), view->FindAction("CopyRight")->Caption());
  view->ActivateEditor(fsRight, false);
  view->EnableControls();
  EXPECT_EQ(view->FindAction("CopySide")->Caption(), view->FindAction("CopyLeft")->Caption());

  // A side that may not be edited: no copies toward it, no editing in it.
  view->GetSession()->SetNoEdit(fsLeft, true);
  view->ActivateEditor(fsLeft, false);
  view->EnableControls();
  const TCase noEdit[] = {{"CopyLeft", false}, {"CopyRight", true}, {"Cut", false},  {"Delete", false},
                          {"Modify", false},   {"DeleteItem", false}, {"Copy", true}, {"InsertItemAfter", false}};
  for (const TCase& c : noEdit) EXPECT_EQ(Enabled(view, c.Name), c.Expected) << c.Name;
  view->GetSession()->SetNoEdit(fsLeft, false);

  // The focus elsewhere: nothing that needs the editor.
  view->Specs().Edits[fsLeft]->SetFocus();
  FvProcess();
  view->EnableControls();
  for (const char* name : {"CopyRight", "Cut", "Copy", "Modify", "SelectAll", "DeleteItem"})
    EXPECT_FALSE(Enabled(view, name)) << name;
}

TEST_F(ViewTableTest, FixedWidthColumnsCannotComeOrGo)
{
  const std::string left = "apple  10\npear   20\nplum   30\n";
  const std::string right = "apple  10\npear   25\nplum   30\n";
  TCountedTableView* view = OpenPair(left, right, false, "txt");
  ASSERT_NE(view, nullptr);
  const TTableContent* con = view->GetSession()->GetCon(fsLeft);
  ASSERT_NE(con, nullptr);
  ASSERT_FALSE(con->GetFmt().Widths.empty()) << "the pair was not read as fixed-width";
  view->ActivateEditor(fsLeft, false);
  view->EnableControls();
  for (const char* name : {"DeleteCol", "InsertColBefore", "InsertColAfter"})
    EXPECT_FALSE(view->FindAction(name)->Visible()) << name;
}

TEST_F(ViewTableTest, SaveAsIsDisabledWithSeveralSheets)
{
  const std::vector<TTestXlsxSheet> left = {{"North", {{"a", "1"}, {"b", "2"}}}, {"South", {{"c", "3"}}}};
  const std::vector<TTestXlsxSheet> right = {{"North", {{"a", "1"}, {"b", "5"}}}, {"South", {{"c", "3"}}}};
  WriteTestXlsx(Files.File("left.xlsx"), left);
  WriteTestXlsx(Files.File("right.xlsx"), right);
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
  ASSERT_EQ(view->GetSession()->GetSheetCount(), 2);
  view->ActivateEditor(fsLeft, false);
  view->EnableControls();
  for (const char* name : {"SaveAs", "SaveAsLocal", "SaveAsProfile"})
    if (TUiAction* action = view->FindAction(name)) {
      EXPECT_FALSE(action->Enabled()) << name;
    }
  EXPECT_TRUE(view->Footer->Visible());
  EXPECT_EQ(view->Footer->TabCount(), 2);
  EXPECT_EQ(view->Footer->TabText(1), "South");
  EXPECT_TRUE(view->FindAction("DiffSheetNext")->Visible());
  // Next Difference Sheet from the first, the changed one, wraps off: stays.
  view->Footer->SetActiveTabIndex(1);
  view->FooterChange(nullptr);
  EXPECT_EQ(view->CurSheetIndex(), 1);
  EXPECT_EQ(Grid(view, fsLeft)->ItemCount(), 1);
  Run(view, "DiffSheetPrev");
  EXPECT_EQ(view->CurSheetIndex(), 0);
  EXPECT_EQ(Grid(view, fsLeft)->ItemCount(), 2);
}

// ---------------------------------------------------------------------------
// The editors' answers

TEST_F(ViewTableTest, WidthsAlignmentHatchingAndOneLineCells)
{
  const std::string left = "name,qty,flag,note\nx,12,true,\"tab\there\"\ny,7,false,\"two\nlines\"\n";
  const std::string right = "name,qty,flag,note,extra\nx,12,true,\"tab\there\",more\ny,8,false,\"two\nlines\",z\n";
  TCountedTableView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = Grid(view, fsLeft);
  TTableEditor* r = Grid(view, fsRight);
  ASSERT_EQ(l->ColCount(), 5);
  // A stored width of 0 with a detected width of 8 draws 15 wide.
  session->GetMap().SetColDetectedWidth(0, 0, 8);
  session->SetMapColWidth(0, 0, 0);
  EXPECT_EQ(l->GetColWidth(0), TableMinColWidth);
  session->SetMapColWidth(0, 0, 90);
  EXPECT_EQ(l->GetColWidth(0), 90);
  session->SetMapColWidth(0, 0, 0);

  // Numbers right, Booleans centred, text left.
  session->Lock();
  EXPECT_EQ(l->GetCellAlignment(TVtInteger2Pos{1, 1}), taRightJustify);
  EXPECT_EQ(l->GetCellAlignment(TVtInteger2Pos{1, 2}), taCenter);
  EXPECT_EQ(l->GetCellAlignment(TVtInteger2Pos{1, 0}), taLeftJustify);
  // A tab and a line break inside quoted cells are runs of their own, drawn
  // as marks on the cell's one line.
  for (const int row : {1, 2}) {
    const TUiDrawSegDynArray segs = l->GetCellSegs(TVtInteger2Pos{row, 3});
    EXPECT_TRUE(UiSegsValid(segs)) << row;
    EXPECT_EQ(UiSegsToLines(segs).size(), row == 1 ? 1u : 2u);
    EXPECT_EQ(UiSegsText(segs), row == 1 ? "tab\there" : "two\nlines");
  }
  // The column only the right side has: hatched on the left in the
  // diagonal colour, no header image of its own there.
  const TVtInteger2Pos extra{1, 4};
  EXPECT_TRUE(session->GetCellMissing(fsLeft, 0, extra));
  l->DrawCellPrep(extra);
  EXPECT_EQ(l->Body().Canvas().Brush().Style(), bsBDiagonal);
  EXPECT_EQ(l->Body().Canvas().Font().Color(),
            GetFileColors().GetDiagonalColor(l->GetConditions(extra), false, -1));
  r->DrawCellPrep(extra);
  EXPECT_EQ(r->Body().Canvas().Brush().Style(), bsSolid);
  EXPECT_EQ(l->GetHeaderImageIndex(4), -1);
  EXPECT_EQ(r->GetHeaderImageIndex(4), TableHeaderImageOf(modSigRight));
  // The changed row's gutter image.
  EXPECT_EQ(l->GetGutterImageIndex(2), TableHeaderImageOf(session->GetMod(0, 2)));
  session->Unlock();
  // Rows keep one height whatever their cells hold.
  EXPECT_EQ(l->ItemToY(2, false) - l->ItemToY(1, false), l->ItemHeight());
}

// What both main grids painted is what the session holds now: every shown
// cell was drawn, with the text of the session's segments (nothing for a
// gap). Paints first.
static void ExpectPaintedAsSession(TTableView* View)
{
  TTableSession* session = View->GetSession();
  for (TFile2Side side : {fsLeft, fsRight}) {
    TTableEditor* grid = View->GetEditor(side, false);
    grid->Body().Widget()->repaint();
    session->Lock();
    for (int row = 0; row < grid->ItemCount(); ++row)
      for (int col = 0; col < grid->ColCount(); ++col) {
        const TVtInteger2Pos cell{row, col};
        std::string painted, held;
        if (!session->GetCellMissing(side, 0, cell))
          for (const TFileSeg& seg : session->GetCellSegs(side, 0, cell)) held += seg.Text;
        EXPECT_TRUE(grid->PaintedCellText(cell, painted)) << side << " " << row << " " << col;
        EXPECT_EQ(painted, held) << side << " " << row << " " << col;
      }
    session->Unlock();
  }
}

TEST_F(ViewTableTest, PaintedCellsFollowEditsHiddenColumnsAndTheFilter)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  ExpectPaintedAsSession(view);
  std::string text;
  ASSERT_TRUE(l->PaintedCellText(TVtInteger2Pos{RowOf(view, "2"), 1}, text));
  EXPECT_EQ(text, "banana");

  // An edited cell: the same display row and map row, a new text.
  const int two = RowOf(view, "2");
  bool lost = false;
  TVtEditStack& stack = session->EditStack();
  stack.BeginAdd(4, nullptr);
  l->ModifyCell(TVtInteger2Pos{two, 1}, "blueberry", lost);
  stack.EndAdd(nullptr, 4);
  FvProcess();
  ASSERT_FALSE(lost);
  ExpectPaintedAsSession(view);
  ASSERT_TRUE(l->PaintedCellText(TVtInteger2Pos{two, 1}, text));
  EXPECT_EQ(text, "blueberry");

  // A hidden column moves the later ones left under the same display indexes.
  const int cols = l->ColCount();
  session->SetMapColVisible(0, 1, false);
  session->ProcessChanges();
  FvProcess();
  ASSERT_EQ(l->ColCount(), cols - 1);
  ExpectPaintedAsSession(view);
  ASSERT_TRUE(l->PaintedCellText(TVtInteger2Pos{two, 1}, text));
  EXPECT_EQ(text.rfind("0.5", 0), 0u) << text;

  // The filter: only the differing rows, under the same display indexes.
  const int rows = l->ItemCount();
  Run(view, "FavDiff");
  session->ProcessChanges();
  FvProcess();
  ASSERT_LT(l->ItemCount(), rows);
  ExpectPaintedAsSession(view);
  // All rows and columns again, and undo brings the old text back.
  Run(view, "FavCompareAll");
  session->SetMapColVisible(0, 1, true);
  Run(view, "Undo");
  session->ProcessChanges();
  FvProcess();
  ExpectPaintedAsSession(view);
  ASSERT_TRUE(l->PaintedCellText(TVtInteger2Pos{RowOf(view, "2"), 1}, text));
  EXPECT_EQ(text, "banana");
}

// While the view is disjoint only the Edit commands stay in the menus; the
// other menus stay although nothing of theirs shows, the Edit menu does not.
TEST_F(ViewTableTest, DisjointKeepsOnlyTheEditCommandsInTheMenus)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  const auto shown = [view](const char* Menu) {
    std::vector<std::string> out;
    if (auto* menu = dynamic_cast<TMenuItem*>(view->FindComponent(Menu)))
      for (int i = 0; i < menu->Count(); ++i)
        if (menu->Items(i)->Visible() && menu->Items(i)->Caption() != "-") out.push_back(menu->Items(i)->Caption());
    return out;
  };
  const std::vector<std::string> edit = shown("EditMenu"), search = shown("SearchMenu");
  ASSERT_FALSE(search.empty());
  ASSERT_NE(std::find(edit.begin(), edit.end(), "&Modify..."), edit.end());
  TActions* actions = view->Actions();
  ASSERT_NE(actions, nullptr);
  actions->Disjoint = true;
  view->UpdateCommands();
  const std::vector<std::string> editDisjoint = shown("EditMenu");
  EXPECT_NE(std::find(editDisjoint.begin(), editDisjoint.end(), "&Modify..."), editDisjoint.end());
  for (const std::string& caption : shown("SearchMenu")) ADD_FAILURE() << "shown while disjoint: " << caption;
  auto* searchMenu = dynamic_cast<TMenuItem*>(view->FindComponent("SearchMenu"));
  ASSERT_NE(searchMenu, nullptr);
  EXPECT_TRUE(searchMenu->Visible());
  EXPECT_TRUE(actions->MenuDynVisible("SearchMenu"));
  EXPECT_FALSE(actions->MenuDynVisible("EditMenu"));
  TUiAction* find = view->FindAction("Find");
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(actions->DisjointHide(*find));
  EXPECT_FALSE(actions->DisjointHide(*view->FindAction("Modify")));
  actions->Disjoint = false;
  view->UpdateCommands();
  EXPECT_EQ(shown("SearchMenu"), search);
  EXPECT_EQ(shown("EditMenu"), edit);
}

// ---------------------------------------------------------------------------
// Editing

TEST_F(ViewTableTest, TypingAfterTheLastRowAppendsAndSavesByteForByte)
{
  TCountedTableView* view = OpenPair("a,b\n1,2\n3,4\n", "a,b\n1,2\n3,5\n");
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  const int rows = l->ItemCount();
  bool lost = false;
  {
    TVtEditStack& stack = session->EditStack();
    stack.BeginAdd(4, nullptr);
    l->ModifyCell(TVtInteger2Pos{rows, 0}, "7", lost);
    l->ModifyCell(TVtInteger2Pos{rows, 1}, "8", lost);
    stack.EndAdd(nullptr, 4);
  }
  FvProcess();
  EXPECT_FALSE(lost);
  EXPECT_EQ(l->ItemCount(), rows + 1);
  EXPECT_EQ(session->GetCellStr(fsLeft, 0, TVtInteger2Pos{rows, 1}), "8");
  EXPECT_EQ(view->EditGroupToStr(4), "Modify");
  EXPECT_EQ(view->EditGroupToStr(TableGrpCopyToSide), "Copy to Side");
  EXPECT_EQ(view->EditGroupToStr(TableGrpSort), "Sort");

  const std::string path = session->GetSpecs(fsLeft);
  std::string error;
  session->ConSave(error, fsLeft, path, false, false, nullptr);
  FvUntil([view] { return view->GetSession()->JobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadAll(path), "a,b\n1,2\n3,4\n7,8\n");
}

TEST_F(ViewTableTest, CopyingRowsAndCellsToTheOtherSide)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);

  // A row copied to the right with NextDiffAfterCopy: on to the next
  // difference row.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, true);
  const int two = RowOf(view, "2");
  MoveTo(l, two, 2);
  view->EnableControls();
  Run(view, "CopyRight");
  EXPECT_EQ(session->GetCellStr(fsRight, 0, TVtInteger2Pos{two, 2}), "0.50");
  EXPECT_EQ(session->GetMod(0, two), modNo);
  EXPECT_GT(l->CurPosC().Line, two);
  EXPECT_NE(session->GetMod(0, l->CurPosC().Line), modNo);
  EXPECT_EQ(view->EditGroupToStr(session->EditStack().GetGrp(ekUndo)), "Copy to Side");
  Run(view, "Undo");
  EXPECT_EQ(session->GetCellStr(fsRight, 0, TVtInteger2Pos{two, 2}), "0.55");

  // One cell copied to the left.
  const int four = RowOf(view, "4");
  TTableEditor* r = view->ActivateEditor(fsRight, false);
  r->CmdMoveTo(TVtInteger2Pos{four, 3}, {}, ssBoth);
  r->CmdCopyCellTo(fsLeft);
  FvProcess();
  EXPECT_EQ(session->GetCellStr(fsLeft, 0, TVtInteger2Pos{four, 3}), "false");
  EXPECT_EQ(session->GetMod(0, four), modNo);
}

TEST_F(ViewTableTest, EmptySourceCellsMakeNoRowsOnTheOtherSide)
{
  TCountedTableView* view = OpenPair("id,a,b\n1,x,y\n2,,\n", "id,a,b\n1,x,y\n");
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  const int row = RowOf(view, "2");
  ASSERT_GE(row, 0);
  ASSERT_TRUE(session->GetMissing(fsRight, 0, row));
  l->CmdMoveTo(TVtInteger2Pos{row, 1}, {}, ssBoth);
  l->CmdMoveTo(TVtInteger2Pos{row, 2}, TUiTableMoveFlags{TUiTableTypes::mfSelect}, ssBoth);
  FvProcess();
  const int groups = session->EditStack().GroupCount();
  l->CmdCopyCellTo(fsRight);
  FvProcess();
  EXPECT_EQ(session->EditStack().GroupCount(), groups);
  EXPECT_TRUE(session->GetMissing(fsRight, 0, row));
  // The id cell is not empty: it makes the row, and only its cell.
  l->CmdMoveTo(TVtInteger2Pos{row, 0}, {}, ssBoth);
  l->CmdMoveTo(TVtInteger2Pos{row, 2}, TUiTableMoveFlags{TUiTableTypes::mfSelect}, ssBoth);
  l->CmdCopyCellTo(fsRight);
  FvProcess();
  EXPECT_EQ(session->EditStack().GroupCount(), groups + 1);
  EXPECT_FALSE(session->GetMissing(fsRight, 0, row));
  EXPECT_EQ(session->GetCellStr(fsRight, 0, TVtInteger2Pos{row, 0}), "2");
  EXPECT_EQ(view->EditGroupToStr(session->EditStack().GetGrp(ekUndo)), "Copy to Side");
}

TEST_F(ViewTableTest, NextDifferenceAtTheLastOneStaysWithWrapOff)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  MoveTo(l, 0, 0);
  // Difference cells one after the other, then the last one.
  std::vector<TVtInteger2Pos> seen;
  for (int i = 0; i < 40; ++i) {
    const TVtInteger2Pos before = l->CurPosC();
    Run(view, "DiffNext");
    if (l->CurPosC() == before) break;
    seen.push_back(l->CurPosC());
  }
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), (TVtInteger2Pos{RowOf(view, "2"), 2}));
  EXPECT_EQ(Message(view), "Difference not found.");
  EXPECT_EQ(l->CurPosC(), seen.back());
  // Rows too.
  MoveTo(l, l->ItemCount() - 1, 0);
  Run(view, "DiffItemNext");
  EXPECT_EQ(l->CurPosC().Line, l->ItemCount() - 1);
  EXPECT_EQ(Message(view), "Difference not found.");
}

TEST_F(ViewTableTest, SwapExchangesTheSidesAndKeepsTheCurrentKind)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  TTableSession* session = view->GetSession();
  view->ActivateEditor(fsLeft, false);
  const int three = RowOf(view, "3");
  ASSERT_TRUE(session->GetMissing(fsRight, 0, three));
  Run(view, "Swap");
  FvUntil([view] { return view->GetSession()->GetAllJobStatus() != jcsRunning; });
  FvProcess();
  EXPECT_EQ(view->CurSide, fsRight);
  EXPECT_FALSE(view->CurDetails());
  const int swapped = RowOf(view, "3");
  EXPECT_TRUE(session->GetMissing(fsLeft, 0, swapped));
  EXPECT_FALSE(session->GetMissing(fsRight, 0, swapped));
}

// ---------------------------------------------------------------------------
// Faults

TEST_F(ViewTableTest, ClosingWhileTheComparisonRunsWaitsForItsJobs)
{
  std::string left = "id,text\n", right = "id,text\n";
  for (int i = 0; i < 60000; ++i) {
    left += std::to_string(i) + ",row " + std::to_string(i) + "\n";
    right += std::to_string(i) + ",row " + std::to_string(i % 7 == 0 ? i + 1 : i) + "\n";
  }
  TCountedTableView* view = NewTableView();
  ASSERT_NE(view, nullptr);
  view->Specs().Edits[fsLeft]->SetText(Write("big-left.csv", left));
  view->Specs().Edits[fsRight]->SetText(Write("big-right.csv", right));
  view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
  FvProcess(5);
  TCustomForm* form = view->GetForm();
  form->Close();
  FvProcess(50);
  EXPECT_TRUE(ViewForms().empty());
}

// ---------------------------------------------------------------------------
// Screenshots

TEST_F(ViewTableTest, Screenshots)
{
  TFvShots shots;
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv, true);
  ASSERT_NE(view, nullptr);
  view->GetForm()->SetBounds(40, 40, 1200, 560);
  FvProcess(40);
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  MoveTo(l, RowOf(view, "2"), 2);
  TUiAction* overUnderAction = view->FindAction("OverUnder");
  ASSERT_NE(overUnderAction, nullptr);
  for (const bool overUnder : {false, true}) {
    if (overUnder) {
      overUnderAction->Execute();
      FvProcess(60);
    }
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      view->PropsChanged(nullptr);
      FvProcess(80);
      const QString path = shots.Folder + (overUnder ? "/over-under" : "/side-by-side") +
                           (dark ? "-dark.png" : "-light.png");
      const QImage shot = view->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(path)) << path.toStdString();
    }
  }
  FvSetAppearance(*shots.Images, false);
  view->FindAction("SideBySide")->Execute();
  FvProcess();

  // A workbook with sheets: the tabs under the details strip.
  const std::vector<TTestXlsxSheet> left = {{"Prices", {{"item", "price"}, {"pen", "1.5"}, {"ink", "4"}}},
                                            {"Stock", {{"item", "count"}, {"pen", "10"}}}};
  const std::vector<TTestXlsxSheet> right = {{"Prices", {{"item", "price"}, {"pen", "1.75"}, {"ink", "4"}}},
                                             {"Stock", {{"item", "count"}, {"pen", "10"}, {"pad", "3"}}}};
  WriteTestXlsx(Files.File("shot-left.xlsx"), left);
  WriteTestXlsx(Files.File("shot-right.xlsx"), right);
  TCountedTableView* book = NewTableView(1000, 460);
  LoadTable(book, {{fsLeft, Files.File("shot-left.xlsx")}, {fsRight, Files.File("shot-right.xlsx")}});
  MoveTo(book->ActivateEditor(fsLeft, false), 1, 1);
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    book->PropsChanged(nullptr);
    FvProcess(80);
    const QString path = shots.Folder + "/workbook" + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(book->GetForm()->Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  FvSetAppearance(*shots.Images, false);
}

// ---------------------------------------------------------------------------
// Go To and Resize Column

namespace {

void Click(TUiRadioButton* Radio) { static_cast<QAbstractButton*>(Radio->Handle())->click(); }

}  // namespace

TEST_F(ViewTableTest, GoToOffersTheSidesSheetsAndMovesToTheCell)
{
  const std::vector<TTestXlsxSheet> left = {{"North", {{"a", "1"}, {"b", "2"}, {"c", "3"}}}, {"South", {{"c", "3"}}}};
  WriteTestXlsx(Files.File("left.xlsx"), left);
  const std::string csv = Write("right.csv", "a,1\nb,2\nc,4\n");
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, csv}});
  TTableEditor* r = view->ActivateEditor(fsRight, false);
  MoveTo(r, 2, 1);
  TDvSessionAnswers answers;
  bool answered = false;
  answers.Add("TTableGoToDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableGoToDialog&>(W);
    // The current cell's numbers of the right side, the column as letters;
    // the right side has no sheets to choose.
    EXPECT_EQ(dialog.ItemEdit->IntValue(), 3);
    EXPECT_EQ(dialog.ColEdit->Text(), "B");
    EXPECT_TRUE(dialog.RightSideEdit->Checked());
    EXPECT_FALSE(dialog.SheetEdit->Visible());
    // The left side's sheets.
    Click(dialog.LeftSideEdit);
    EXPECT_TRUE(dialog.SheetEdit->Visible());
    ASSERT_EQ(dialog.SheetEdit->Items().Count(), 2);
    EXPECT_EQ(dialog.SheetEdit->Items().Strings(1), "South");
    EXPECT_EQ(dialog.SheetEdit->ItemIndex(), 0);
    dialog.ItemEdit->SetIntValue(2);
    dialog.ColEdit->SetIntValue(1);
    answered = true;
    dialog.OkBtn->Click();
  });
  Run(view, "GoTo");
  EXPECT_TRUE(FvUntil([&] { return answered; }));
  FvProcess();
  EXPECT_EQ(view->CurSide, fsLeft);
  EXPECT_EQ(Grid(view, fsLeft)->CurPosC(), (TVtInteger2Pos{1, 0}));

  // What is not there: said, and the cursor stays.
  EXPECT_FALSE(view->GoToNum(fsLeft, 1, 1, 5));
  EXPECT_EQ(Message(view), "Sheet 5 not found.");
  EXPECT_FALSE(view->GoToNum(fsLeft, 9, 3, 1));
  EXPECT_EQ(Message(view), "Cell C9 not found.");
  EXPECT_EQ(Grid(view, fsLeft)->CurPosC(), (TVtInteger2Pos{1, 0}));
}

TEST_F(ViewTableTest, ResizeColumnNeverGoesBelowTheLeastWidth)
{
  TCountedTableView* view = OpenPair(LeftCsv, RightCsv);
  ASSERT_NE(view, nullptr);
  TDvSessionAnswers answers;
  std::vector<std::pair<bool, int>> results;
  answers.Add("TTableColResizeDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTableColResizeDialog&>(W);
    EXPECT_EQ(dialog.WidthEdit->Position(), TableMinColWidth);
    EXPECT_EQ(dialog.WidthEdit->Min(), TableMinColWidth);
    EXPECT_FALSE(dialog.WidthEdit->Enabled());
    dialog.DetectEdit->ClickChecked(false);
    EXPECT_TRUE(dialog.WidthEdit->Enabled());
    dialog.WidthEdit->SetPosition(3);
    dialog.OkBtn->Click();
  });
  TTableColResizeDialog::ShowModalAsyncEx(view, true, 4, [&](bool OK, bool Detect, int Width) {
    if (OK) results.emplace_back(Detect, Width);
  });
  EXPECT_TRUE(FvUntil([&] { return !results.empty(); }));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].first);
  EXPECT_EQ(results[0].second, TableMinColWidth);
}

TEST_F(ViewTableTest, ACellTheFormatCannotHoldIsSaidAndTheRestOfTheGroupStays)
{
  // The right side is fixed-width: a longer text than its column loses.
  const std::string left = "apple,10\npear,20\nplum,30\n";
  const std::string right = "apple  10\npear   20\nplum   30\n";
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Write("left.csv", left)}, {fsRight, Write("right.txt", right)}});
  TTableSession* session = view->GetSession();
  ASSERT_FALSE(session->GetCon(fsRight)->GetFmt().Widths.empty());
  TTableEditor* l = view->ActivateEditor(fsLeft, false);
  // One group of two cells: the one too wide is lost, the other written.
  bool lost = false;
  {
    TVtEditStack& stack = session->EditStack();
    stack.BeginAdd(TableGrpCopyToSide, nullptr);
    Grid(view, fsRight)->ModifyCell(TVtInteger2Pos{1, 0}, "watermelon", lost);
    Grid(view, fsRight)->ModifyCell(TVtInteger2Pos{1, 1}, "25", lost);
    stack.EndAdd(nullptr, TableGrpCopyToSide);
  }
  FvProcess();
  EXPECT_TRUE(lost);
  EXPECT_EQ(session->GetCellStr(fsRight, 0, TVtInteger2Pos{1, 1}), "25");

  // Through the command, the message: the left's longer text copied over.
  TDvSessionAnswers answers;
  std::string said;
  answers.AddDialog("TDvCocoaAlert", [&said](QDialog& Box) {
    auto* box = qobject_cast<QMessageBox*>(&Box);
    ASSERT_NE(box, nullptr);
    said = box->text().toStdString();
    if (QAbstractButton* b = DvAlertButtonOf(*box, mrOK)) b->click();
  });
  session->GetMap().ModifyCell(fsLeft, 0, session->ToMapIndex(0, 2), 0, "blackcurrant", lost);
  FvProcess();
  MoveTo(l, 2, 0);
  l->CmdCopyCellTo(fsRight);
  EXPECT_TRUE(FvUntil([&] { return !said.empty(); }));
  EXPECT_EQ(said, "Data lost during editing because of format.");
}
