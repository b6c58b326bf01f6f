// The table comparison's Sheets, Columns and Rows pages in Session
// Settings on real files and workbooks, offscreen: how each page computes
// and shows its pairing, moves cells by hand, tidies and edits handlings
// and row alignment; the pages reading each other's unapplied choices; and
// what OK writes, read back from the saved session. Screenshots of each
// page on a three-sheet workbook, light and dark.
#include "ViewTableTestFixture.h"

#include "DlgSession.h"
#include "DlgTableAlignDef.h"
#include "DlgTableColHandling.h"
#include "DvSessionManager.h"
#include "FrameFileSession.h"
#include "FrameTableSessionColumns.h"
#include "FrameTableSessionRows.h"
#include "FrameTableSessionSheets.h"
#include "FrameTableSessionSpecs.h"
#include "UiComCtrls.h"
#include "UiMenus.h"
#include "UiVirtualTableView.h"
#include "VtStringLists.h"

#include <functional>
#include <memory>

using TPairs = std::vector<TFile2IntegerArray>;

namespace {

// The pages of one open dialog.
struct TTablePages {
  TSessionDialog* Dialog = nullptr;
  TTableSessionSheetsFrame* Sheets = nullptr;
  TTableSessionColumnsFrame* Columns = nullptr;
  TTableSessionRowsFrame* Rows = nullptr;
};

std::string Cell(TUiVirtualTableView* Editor, int Row, int Col) { return Editor->GetCellStr(TVtInteger2Pos{Row, Col}); }

std::vector<std::string> Items(TUiComboBox* Box)
{
  std::vector<std::string> items;
  for (int i = 0; i < Box->Items().Count(); ++i) items.push_back(Box->Items().Strings(i));
  return items;
}

// The shown pairs of the Columns page's current sheet, nil rows included.
TPairs ColumnPairs(const TTableSessionColumnsFrame& Page)
{
  TPairs pairs;
  for (const auto& row : Page.Sheets().at(static_cast<std::size_t>(Page.CurSheet())).Rows) pairs.push_back(row.Pair);
  return pairs;
}

// Selects rows Low to High in editor columns First to Last.
void Select(TUiVirtualTableView* Editor, int Low, int High, int First, int Last)
{
  Editor->SetCurPosC(TVtInteger2Pos{Low, First});
  Editor->Notify(Editor->Sel().SetRangesC(TVtIntegerRange{Low, High}, TVtIntegerRange{First, Last}, false));
  FvProcess();
}

// Three sheets on each side; the right names the second "Notes" and the
// third "Summary", so that pairing by name differs from pairing by number.
const std::vector<TTestXlsxSheet> LeftBook = {
    {"Data", {{"id", "name", "price"}, {"1", "pen", "2"}, {"2", "pad", "3"}}},
    {"Stock", {{"item", "count"}, {"pen", "10"}}},
    {"Notes", {{"item", "note"}, {"pen", "blue"}}}};
const std::vector<TTestXlsxSheet> RightBook = {
    {"Data", {{"id", "price", "name", "extra"}, {"1", "2", "pen", "x"}, {"2", "4", "pad", "y"}}},
    {"Notes", {{"item", "note"}, {"pen", "red"}}},
    {"Summary", {{"total"}, {"5"}}}};

}  // namespace

class FrameTableSessionPagesTest : public ViewTableTest {
protected:
  // Opens Session Settings on View's page of PageClass, runs Body with the
  // pages, and waits until the dialog ended (Body clicks OK or the dialog
  // is cancelled) and the view is idle.
  void WithPages(TTableView* View, TSettingsFrameClass PageClass, const std::function<void(TTablePages&)>& Body)
  {
    bool answered = false;
    Answers.Add("TSessionDialog", mrNone, [&](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TSessionDialog&>(Form);
      TTablePages pages;
      pages.Dialog = &dialog;
      pages.Sheets = dynamic_cast<TTableSessionSheetsFrame*>(dialog.FrameList().ItemOf(&TTableSessionSheetsFrame::ClassRec));
      pages.Columns =
          dynamic_cast<TTableSessionColumnsFrame*>(dialog.FrameList().ItemOf(&TTableSessionColumnsFrame::ClassRec));
      pages.Rows = dynamic_cast<TTableSessionRowsFrame*>(dialog.FrameList().ItemOf(&TTableSessionRowsFrame::ClassRec));
      EXPECT_TRUE(pages.Sheets && pages.Columns && pages.Rows);
      if (pages.Sheets && pages.Columns && pages.Rows) {
        Show(pages, PageClass);
        Body(pages);
      }
      answered = true;
      if (Form.ModalResult() == mrNone && !dialog.Applying()) Form.SetModalResult(mrCancel);
    });
    View->SessionDlgAsync(PageClass);
    EXPECT_TRUE(FvUntil([&] { return answered && Answers.Answers.empty() && View->Enabled(); }));
    FvUntil([View] { return View->GetSession()->GetAllJobStatus() != jcsRunning; });
    FvProcess();
  }
  // Shows the page of PageClass as a click on its tab does.
  static void Show(TTablePages& Pages, TSettingsFrameClass PageClass)
  {
    Pages.Dialog->PageControl->SetActivePageIndex(Pages.Dialog->FrameList().IndexOf(PageClass));
    FvProcess();
  }
  // Answers the next column handling dialog with Change, checking its title.
  void AnswerHandling(const std::string& Caption, const std::function<void(TTableColHandlingDialog&)>& Change)
  {
    Answers.Add("TTableColHandlingDialog", mrNone, [=](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableColHandlingDialog&>(W);
      EXPECT_EQ(dialog.Caption(), Caption);
      Change(dialog);
      dialog.OkBtn->Click();
    });
  }
  void WaitAnswers() { EXPECT_TRUE(FvUntil([this] { return Answers.Answers.empty(); })); FvProcess(); }

  // The view's session saved and opened again as a new session: the rules
  // as the session file holds them.
  std::unique_ptr<TTableCompareSession> ReadBack(TTableView* View)
  {
    View->GetSession()->Save("Table pages");
    TVtXMLElement* node = nullptr;
    EXPECT_EQ(SessionManager().NameToNode("Table pages", node), snFound);
    auto session = std::make_unique<TTableCompareSession>();
    if (node) session->Open(node);
    return session;
  }

  TCountedTableView* OpenBooks()
  {
    WriteTestXlsx(Files.File("left.xlsx"), LeftBook);
    WriteTestXlsx(Files.File("right.xlsx"), RightBook);
    TCountedTableView* view = NewTableView();
    LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
    return view;
  }

  void Shots(TCustomForm& Window, const std::string& Name)
  {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(Window.Widget()->grab().toImage().save(shots.Folder + "/" + QString::fromStdString(Name) +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    FvSetAppearance(*shots.Images, false);
  }

  // Made before the windows, which take the program's images from it.
  TFvShots shots;
  TDvSessionAnswers Answers;
};

// ---------------------------------------------------------------------------
// Pure parts

TEST(TableHandlingText, NamesTheKindThenTextThenTolerance)
{
  struct TCase {
    bool Key, Insig, AsText, CaseInsig;
    double NumTolerance;
    const char* Text;
  };
  const TCase cases[] = {
      {false, false, false, false, 0, "Standard"},
      {true, false, false, false, 0, "Key"},
      {false, true, false, false, 0, "Unimportant"},
      {false, false, true, false, 0, "Standard, Text"},
      {false, false, false, false, 0.5, "Standard, Tolerance"},
      // A tolerance counts only for an important, typed, non-key column.
      {true, false, false, false, 0.5, "Key"},
      {false, true, false, false, 0.5, "Unimportant"},
      {false, false, true, false, 0.5, "Standard, Text"},
      // Ignored case counts unless the column is unimportant (a key never is).
      {false, false, false, true, 0, "Standard, Tolerance"},
      {false, true, false, true, 0, "Unimportant"},
      {true, true, false, true, 0, "Key, Tolerance"},
  };
  for (const TCase& c : cases) {
    TTableHandlingEx value;
    value.IsKey = c.Key;
    value.Handling.Insig = c.Insig;
    value.Handling.AsText = c.AsText;
    value.Handling.StrCaseInsig = c.CaseInsig;
    value.Handling.NumTolerance = c.NumTolerance;
    EXPECT_EQ(TableHandlingText(value), c.Text) << c.Text;
  }
}

TEST(TablePairsMove, ABlockMovesInItsColumnsAndTheDisplacedRowTakesTheOtherEnd)
{
  struct TRow {
    TFile2IntegerArray Pair;
    std::int32_t Number = 0;
  };
  const auto swap = [](TRow& A, TRow& B, int Col) { std::swap(A.Pair[Col], B.Pair[Col]); };
  const auto pairs = [](const std::vector<TRow>& Rows) {
    TPairs p;
    for (const TRow& r : Rows) p.push_back(r.Pair);
    return p;
  };
  struct TCase {
    int Low, High, First, Last, Direction;
    bool Moved;
    TPairs After;
  };
  const TCase cases[] = {
      // Rows 1-2, both sides, up: row 0 goes below them.
      {1, 2, 0, 1, -1, true, {{1, 1}, {2, 2}, {0, 0}}},
      // The right side of row 0 down: only that side moves.
      {0, 0, 1, 1, 1, true, {{0, 1}, {1, 0}, {2, 2}}},
      // Down from the last row adds a nil row first.
      {2, 2, 0, 0, 1, true, {{0, 0}, {1, 1}, {-1, 2}, {2, -1}}},
      // Nothing above the first row.
      {0, 1, 0, 1, -1, false, {{0, 0}, {1, 1}, {2, 2}}},
  };
  for (const TCase& c : cases) {
    std::vector<TRow> rows = {{{0, 0}}, {{1, 1}}, {{2, 2}}};
    EXPECT_EQ(TablePairsMove(rows, c.Low, c.High, c.First, c.Last, c.Direction, TRow{{-1, -1}}, swap), c.Moved);
    EXPECT_EQ(pairs(rows), c.After) << c.Low << c.High << c.First << c.Direction;
  }
}

// ---------------------------------------------------------------------------
// Columns page

TEST_F(FrameTableSessionPagesTest, WithoutFilesTheColumnsShowOnlyTheirLetters)
{
  TCountedTableView* view = NewTableView();
  ASSERT_NE(view, nullptr);
  // A handling of column C: the rules know three columns.
  TTableHandling insig;
  insig.Insig = true;
  view->GetSession()->GetRules().SetColHandlings(0, 2, &insig, false);
  WithPages(view, &TTableSessionColumnsFrame::ClassRec, [&](TTablePages& Pages) {
    TUiVirtualTableView* editor = Pages.Columns->Editor;
    ASSERT_EQ(editor->ItemCount(), 3);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 2; ++col) EXPECT_EQ(Cell(editor, row, col), std::string(1, char('A' + row)) + ":");
    EXPECT_EQ(Cell(editor, 0, 2), "Standard");
    EXPECT_EQ(Cell(editor, 2, 2), "Unimportant");
    // The table's pages in order, Sheets before the pages that read it.
    std::vector<std::string> pages;
    for (int i = 0; i < Pages.Dialog->FrameList().Count(); ++i)
      pages.push_back(Pages.Dialog->FrameList().Items(i)->Caption() + "=" + Pages.Dialog->FrameList().Items(i)->HelpKeyword());
    EXPECT_EQ(pages, (std::vector<std::string>{"Specs=SessionTableSpecs", "Format=SessionTableFormats",
                                               "Sheets=SessionTableSheets", "Columns=SessionTableColumns",
                                               "Rows=SessionTableRows"}));
    // No sheet names: the sheet's number.
    EXPECT_EQ(Items(Pages.Columns->SheetEdit), (std::vector<std::string>{"1: 1"}));
  });
}

TEST_F(FrameTableSessionPagesTest, KindsComputeThePairingAndCustomKeepsTheShownOne)
{
  TCountedTableView* view = OpenPair("id,name,price\n1,pen,2\n", "id,price,name,extra\n1,2,pen,x\n");
  ASSERT_NE(view, nullptr);
  WithPages(view, &TTableSessionColumnsFrame::ClassRec, [&](TTablePages& Pages) {
    TTableSessionColumnsFrame& page = *Pages.Columns;
    TUiVirtualTableView* editor = page.Editor;
    EXPECT_EQ(page.KindEdit->ItemIndex(), alignExDefault);
    // By number both sides reach the wider file's columns: the left "D" is
    // past the end of its file.
    EXPECT_EQ(ColumnPairs(page), (TPairs{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(Cell(editor, 1, 0), "B: name");
    EXPECT_EQ(Cell(editor, 1, 1), "B: price");
    EXPECT_EQ(Cell(editor, 3, 0), "D:");
    EXPECT_EQ(Cell(editor, 3, 1), "D: extra");

    page.KindEdit->ChangeItemIndex(alignExDetect);
    const TPairs byName = {{0, 0}, {1, 2}, {2, 1}, {-1, 3}};
    EXPECT_EQ(ColumnPairs(page), byName);
    EXPECT_EQ(Cell(editor, 1, 1), "C: name");
    // Custom keeps what is shown.
    page.KindEdit->ChangeItemIndex(alignCustom);
    EXPECT_EQ(ColumnPairs(page), byName);
    // Moving the right cells of rows B and C down by one.
    Select(editor, 1, 2, 1, 1);
    page.MoveDownBtn->Click();
    const TPairs custom = {{0, 0}, {1, 3}, {2, 2}, {-1, 1}};
    EXPECT_EQ(ColumnPairs(page), custom);
    EXPECT_EQ(editor->Sel().GetCurItemLow(), 2) << "the selection follows the block";
    // By right name and back to custom: the custom pairing comes back.
    page.KindEdit->ChangeItemIndex(alignExDetectRight);
    EXPECT_EQ(ColumnPairs(page), (TPairs{{0, 0}, {2, 1}, {1, 2}, {-1, 3}}));
    page.KindEdit->ChangeItemIndex(alignCustom);
    EXPECT_EQ(ColumnPairs(page), custom);
    // Moving a side cell under another kind makes the pairing custom;
    // moving handlings alone does not.
    page.KindEdit->ChangeItemIndex(alignExDefault);
    Select(editor, 0, 0, 2, 2);
    page.MoveDownBtn->Click();
    EXPECT_EQ(page.KindEdit->ItemIndex(), alignExDefault);
    Select(editor, 0, 0, 0, 0);
    page.MoveDownBtn->Click();
    EXPECT_EQ(page.KindEdit->ItemIndex(), alignCustom);
    EXPECT_EQ(ColumnPairs(page), (TPairs{{1, 0}, {0, 1}, {2, 2}, {3, 3}}));
    Pages.Dialog->OkBtn->Click();
  });
  std::unique_ptr<TTableCompareSession> saved = ReadBack(view);
  const TTableCols& cols = *saved->GetRules().GetCols();
  ASSERT_NE(cols.GetAlignLists(0), nullptr);
  EXPECT_EQ(cols.GetAlignLists(0)->Items, (TPairs{{1, 0}, {0, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(cols.GetAlignKinds(0), alignDefault);
  // The comparison follows: left "name" faces right "id".
  EXPECT_TRUE(FvUntil([view] {
    return view->GetSession()->GetAllJobStatus() != jcsRunning &&
           view->GetSession()->GetMap().GetConColIndex(fsLeft, 0, 0) == 1;
  }));
}

TEST_F(FrameTableSessionPagesTest, HandlingsEditTogetherTheDefaultReachesEverySheetAndTidyTakesOnlyNilRows)
{
  TCountedTableView* view = OpenBooks();
  ASSERT_EQ(view->GetSession()->GetSheetCount(), 3);
  WithPages(view, &TTableSessionColumnsFrame::ClassRec, [&](TTablePages& Pages) {
    TTableSessionColumnsFrame& page = *Pages.Columns;
    TUiVirtualTableView* editor = page.Editor;
    ASSERT_EQ(ColumnPairs(page), (TPairs{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    // Rows B to D edited together: one title, one handling.
    Select(editor, 1, 3, 0, 2);
    AnswerHandling("Column B:D Handling", [](TTableColHandlingDialog& D) {
      D.UseDefaultEdit->ClickChecked(false);
      D.InsigEdit->ClickChecked(true);
    });
    page.EditBtn->Click();
    WaitAnswers();
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(Cell(editor, row, 2), "Unimportant") << row;
    EXPECT_EQ(Cell(editor, 0, 2), "Standard");

    // The popup offers what the buttons offer for the current row; F2 on
    // the grid edits, Ctrl+Up moves.
    const auto popup = [&] {
      page.ListClick(page.Popup);
      std::vector<std::string> captions;
      for (int i = 0; i < page.Popup->Items()->Count(); ++i) captions.push_back(page.Popup->Items()->Items(i)->Caption());
      return captions;
    };
    Select(editor, 0, 0, 0, 0);
    EXPECT_EQ(popup(), (std::vector<std::string>{"Edit...", "Move Down"}));
    Select(editor, 2, 2, 0, 0);
    EXPECT_EQ(popup(), (std::vector<std::string>{"Edit...", "Move Up", "Move Down"}));
    AnswerHandling("Column C Handling", [](TTableColHandlingDialog&) {});
    std::uint16_t key = VK_F1 + 1;
    page.EditorKeyDown(editor, key, {});
    EXPECT_EQ(key, 0);
    WaitAnswers();
    EXPECT_EQ(Cell(editor, 2, 2), "Unimportant") << "confirmed unchanged";

    // A new default: every row that uses it, on every sheet.
    Answers.Add("TTableDefaultColHandlingDialog", mrNone, [](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableDefaultColHandlingDialog&>(W);
      EXPECT_EQ(dialog.Caption(), "Default Column Handling");
      dialog.AsTextEdit->ChangeItemIndex(1);
      dialog.OkBtn->Click();
    });
    page.EditDefaultBtn->Click();
    WaitAnswers();
    EXPECT_EQ(Cell(editor, 0, 2), "Standard, Text");
    EXPECT_EQ(Cell(editor, 1, 2), "Unimportant");
    for (const auto& sheet : page.Sheets())
      for (const auto& row : sheet.Rows)
        EXPECT_TRUE(!row.Value.UseDefault || row.Value.Handling.AsText);
    page.SetSheetIndex(2);
    EXPECT_EQ(Cell(editor, 0, 2), "Standard, Text");

    // Sheet 1: a nil row made by moving both sides of row D down; Tidy
    // removes it and nothing else.
    page.SetSheetIndex(0);
    EXPECT_FALSE(page.TidyBtn->Enabled());
    Select(editor, 3, 3, 0, 1);
    page.MoveDownBtn->Click();
    EXPECT_EQ(ColumnPairs(page), (TPairs{{0, 0}, {1, 1}, {2, 2}, {-1, -1}, {3, 3}}));
    EXPECT_TRUE(page.TidyBtn->Enabled());
    EXPECT_EQ(Cell(editor, 3, 2), "") << "a nil row has no handling";
    page.TidyBtn->Click();
    EXPECT_EQ(ColumnPairs(page), (TPairs{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    EXPECT_FALSE(page.TidyBtn->Enabled());
    Pages.Dialog->OkBtn->Click();
  });
  std::unique_ptr<TTableCompareSession> saved = ReadBack(view);
  const TTableCols& cols = *saved->GetRules().GetCols();
  EXPECT_TRUE(cols.Handling.AsText);
  for (std::int32_t col = 1; col <= 2; ++col) {
    EXPECT_NE(cols.GetHandlings(0, col), &cols.Handling) << col;
    EXPECT_TRUE(cols.GetHandlings(0, col)->Insig) << col;
  }
  // Column D's handling stayed with the nil row that Tidy removed.
  EXPECT_EQ(cols.GetHandlings(0, 3), &cols.Handling);
  EXPECT_EQ(cols.GetHandlings(0, 0), &cols.Handling);
  EXPECT_EQ(cols.GetHandlings(2, 0), &cols.Handling);
}

// ---------------------------------------------------------------------------
// Sheets and Rows pages

TEST_F(FrameTableSessionPagesTest, SheetNamesAndAPairingChangedOnSheetsShowOnTheOtherPagesBeforeApply)
{
  TCountedTableView* view = OpenBooks();
  WithPages(view, &TTableSessionSheetsFrame::ClassRec, [&](TTablePages& Pages) {
    TTableSessionSheetsFrame& sheets = *Pages.Sheets;
    EXPECT_EQ(Cell(sheets.Editor, 1, 0), "2: Stock");
    EXPECT_EQ(Cell(sheets.Editor, 1, 1), "2: Notes");
    // InitNames: a shared name once, a missing side as "-".
    TStringList names;
    sheets.InitNames(names, TTableAlignList{{{0, 0}, {1, 1}, {-1, 2}}});
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names.Strings(0), "1: Data");
    EXPECT_EQ(names.Strings(1), "2: Stock/Notes");
    EXPECT_EQ(names.Strings(2), "3: -/Summary");
    EXPECT_EQ(Items(Pages.Columns->SheetEdit), (std::vector<std::string>{"1: Data", "2: Stock/Notes", "3: Notes/Summary"}));

    sheets.KindEdit->ChangeItemIndex(alignExDetect);
    const std::vector<std::string> byName = {"1: Data", "2: Stock/-", "3: Notes", "4: -/Summary"};
    Show(Pages, &TTableSessionColumnsFrame::ClassRec);
    EXPECT_EQ(Items(Pages.Columns->SheetEdit), byName);
    // The Columns page's sheet 3 now pairs the two "Notes" sheets.
    Pages.Columns->SetSheetIndex(2);
    EXPECT_EQ(Cell(Pages.Columns->Editor, 1, 0), "B: note");
    EXPECT_EQ(Cell(Pages.Columns->Editor, 1, 1), "B: note");
    Show(Pages, &TTableSessionRowsFrame::ClassRec);
    EXPECT_EQ(Items(Pages.Rows->SheetEdit), byName);
    EXPECT_EQ(Pages.Rows->Sheets().size(), 4u);
    Pages.Dialog->OkBtn->Click();
  });
  std::unique_ptr<TTableCompareSession> saved = ReadBack(view);
  EXPECT_EQ(saved->GetRules().SheetAlignKind(), alignDetect);
  EXPECT_EQ(saved->GetRules().SheetAlignList().Count(), 0);
  // The comparison follows once its sheets are rebuilt.
  EXPECT_TRUE(FvUntil([view] {
    return view->GetSession()->GetSheetCount() == 4 && view->GetSession()->GetAllJobStatus() != jcsRunning;
  }));
}

TEST_F(FrameTableSessionPagesTest, AMovedSheetRowAppliesAsCustomByNumber)
{
  TCountedTableView* view = OpenBooks();
  WithPages(view, &TTableSessionSheetsFrame::ClassRec, [&](TTablePages& Pages) {
    TTableSessionSheetsFrame& sheets = *Pages.Sheets;
    EXPECT_EQ(sheets.KindEdit->ItemIndex(), alignExDefault);
    EXPECT_FALSE(sheets.MoveUpBtn->Enabled());
    // The right "Summary" up beside the left "Stock".
    Select(sheets.Editor, 2, 2, 1, 1);
    sheets.MoveUpBtn->Click();
    EXPECT_EQ(sheets.KindEdit->ItemIndex(), alignCustom);
    EXPECT_EQ(sheets.GetList().Items, (TPairs{{0, 0}, {1, 2}, {2, 1}}));
    Pages.Dialog->OkBtn->Click();
  });
  std::unique_ptr<TTableCompareSession> saved = ReadBack(view);
  EXPECT_EQ(saved->GetRules().SheetAlignKind(), alignDefault);
  EXPECT_EQ(saved->GetRules().SheetAlignList().Items, (TPairs{{0, 0}, {1, 2}, {2, 1}}));
  EXPECT_TRUE(FvUntil([view] {
    return view->GetSession()->GetSheetCount() == 3 && view->GetSession()->GetAllJobStatus() != jcsRunning &&
           view->GetSession()->GetMap().GetConSheetNames(fsRight, 1) == "Summary";
  }));
}

TEST_F(FrameTableSessionPagesTest, KeyColumnsDisableTheRowDefinitionAndTheDefaultReachesEverySheet)
{
  TCountedTableView* view = OpenBooks();
  WithPages(view, &TTableSessionColumnsFrame::ClassRec, [&](TTablePages& Pages) {
    TTableSessionRowsFrame& rows = *Pages.Rows;
    // Column A of sheet 1 made a key on the Columns page.
    Select(Pages.Columns->Editor, 0, 0, 0, 0);
    AnswerHandling("Column A Handling", [](TTableColHandlingDialog& D) { D.IsKeyEdit->ClickChecked(true); });
    Pages.Columns->EditBtn->Click();
    WaitAnswers();
    EXPECT_EQ(Cell(Pages.Columns->Editor, 0, 2), "Key");
    Show(Pages, &TTableSessionRowsFrame::ClassRec);
    EXPECT_EQ(rows.CurSheet(), 0);
    EXPECT_TRUE(rows.KeyLbl->Visible());
    EXPECT_FALSE(rows.Frame->Enabled());
    EXPECT_FALSE(rows.AlignSortEdit->Enabled());
    EXPECT_FALSE(rows.UseDefaultEdit->Enabled());
    rows.SetSheetIndex(1);
    EXPECT_FALSE(rows.KeyLbl->Visible());
    EXPECT_TRUE(rows.AlignSortEdit->Enabled());
    // Sheet 2: its own definition, sorted.
    rows.UseDefaultEdit->ClickChecked(false);
    rows.Frame->AlignPatienceEdit->ClickChecked(true);
    rows.AlignSortEdit->ClickChecked(true);
    // The key removed again: sheet 1 enabled again.
    Show(Pages, &TTableSessionColumnsFrame::ClassRec);
    AnswerHandling("Column A Handling", [](TTableColHandlingDialog& D) { D.IsKeyEdit->ClickChecked(false); });
    Pages.Columns->EditBtn->Click();
    WaitAnswers();
    Show(Pages, &TTableSessionRowsFrame::ClassRec);
    rows.SetSheetIndex(0);
    EXPECT_FALSE(rows.KeyLbl->Visible());
    EXPECT_TRUE(rows.Frame->Enabled());
    EXPECT_TRUE(rows.AlignSortEdit->Enabled());
    EXPECT_TRUE(rows.UseDefaultEdit->Enabled());

    // A new default: the sheets that use it show it, sheet 2 keeps its own.
    Answers.Add("TTableDefaultAlignDefDialog", mrNone, [](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTableDefaultAlignDefDialog&>(W);
      EXPECT_EQ(dialog.Caption(), "Default Row Alignment");
      EXPECT_EQ(dialog.UseDefaultEdit, nullptr);
      dialog.Frame->AlignQuickEdit->ClickChecked(true);
      dialog.OkBtn->Click();
    });
    rows.EditDefaultBtn->Click();
    WaitAnswers();
    EXPECT_TRUE(rows.Frame->AlignQuickEdit->Checked());
    EXPECT_EQ(rows.Sheets()[2].Def.AlignKind, alignQuick);
    EXPECT_EQ(rows.Sheets()[1].Def.AlignKind, alignPatience);
    Pages.Dialog->OkBtn->Click();
  });
  std::unique_ptr<TTableCompareSession> saved = ReadBack(view);
  const TTableRules& rules = saved->GetRules();
  EXPECT_EQ(rules.AlignDef().AlignKind, alignQuick);
  EXPECT_EQ(rules.GetAlignDefs(0), &rules.AlignDef());
  EXPECT_EQ(rules.GetAlignDefs(1)->AlignKind, alignPatience);
  EXPECT_EQ(rules.GetAlignDefs(2), &rules.AlignDef());
  EXPECT_EQ(rules.GetAlignSortList(), (TVtIntegerDynArray{1}));
  EXPECT_TRUE(rules.GetCols()->GetKeys(0).empty());
}

// Names with markup and ampersands show as written in cells and boxes.
TEST_F(FrameTableSessionPagesTest, SheetAndColumnNamesArePlainText)
{
  const std::vector<TTestXlsxSheet> book = {{"Q&amp;A &lt;b&gt;x&lt;/b&gt;", {{"&lt;i&gt;id&lt;/i&gt;", "a&amp;b"}, {"1", "2"}}}};
  WriteTestXlsx(Files.File("left.xlsx"), book);
  WriteTestXlsx(Files.File("right.xlsx"), book);
  TCountedTableView* view = NewTableView();
  LoadTable(view, {{fsLeft, Files.File("left.xlsx")}, {fsRight, Files.File("right.xlsx")}});
  WithPages(view, &TTableSessionColumnsFrame::ClassRec, [&](TTablePages& Pages) {
    EXPECT_EQ(Items(Pages.Columns->SheetEdit), (std::vector<std::string>{"1: Q&A <b>x</b>"}));
    EXPECT_EQ(Cell(Pages.Columns->Editor, 0, 0), "A: <i>id</i>");
    EXPECT_EQ(Cell(Pages.Columns->Editor, 1, 1), "B: a&b");
    EXPECT_EQ(Cell(Pages.Sheets->Editor, 0, 0), "1: Q&A <b>x</b>");
  });
}

TEST_F(FrameTableSessionPagesTest, ScreenshotsOfThePagesOnAThreeSheetWorkbook)
{
  TCountedTableView* view = OpenBooks();
  WithPages(view, &TTableSessionSheetsFrame::ClassRec, [&](TTablePages& Pages) {
    Shots(*Pages.Dialog, "TableSessionSheets");
    Show(Pages, &TTableSessionColumnsFrame::ClassRec);
    Select(Pages.Columns->Editor, 1, 1, 0, 2);
    AnswerHandling("Column B Handling", [](TTableColHandlingDialog& D) { D.IsKeyEdit->ClickChecked(true); });
    Pages.Columns->EditBtn->Click();
    WaitAnswers();
    Shots(*Pages.Dialog, "TableSessionColumns");
    Show(Pages, &TTableSessionRowsFrame::ClassRec);
    Shots(*Pages.Dialog, "TableSessionRowsKeys");
    Pages.Rows->SetSheetIndex(1);
    Shots(*Pages.Dialog, "TableSessionRows");
  });
}
