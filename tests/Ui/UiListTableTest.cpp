// The list table splits rows into as many cells as it has columns, deletes
// after its owner's answer (also a late one, which deletes nothing once the
// table or its rows are gone), sorts by a column with ties by the first,
// writes the editor's text back on each change, copies rows as
// tab-separated lines, and shows clipped cells as hints.
#include "UiListTable.h"

#include "LclApplication.h"
#include "LclBitmaps.h"
#include "LclFiler.h"
#include "LclHints.h"
#include "LclImageList.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "VtClipboard.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using TLog = std::vector<std::string>;

// The tests share this window fixture. Its public handlers record what the table reports in Log,
// Fired, AskedRow and Pending, so a test can compare the effects of a key or click with the
// expected ones.
class UiListTableTest : public TLclWindowTest {
protected:
  UiListTableTest() : TLclWindowTest(420, 260) {}
  void TearDown() override
  {
    // The clipboard test installs a lambda that captures a local string by reference. That string
    // is gone once the test body ends, so the handler must not stay installed.
    VtSetClipboardHandler({});
    Application->CancelHint();
  }

  // A table of three columns (the last one variable) with Rows.
  TUiListTable* MakeTable(const TLog& Rows)
  {
    auto* table = Make<TUiListTable>(10, 10, 360, 200);
    // Each entry joins a caption and a width. An empty width makes the column variable, so with
    // fixed columns of 100 and 80 the third takes what is left.
    table->Cols().Add(VtFieldsToStr({"Name", "100"}));
    table->Cols().Add(VtFieldsToStr({"Kind", "80"}));
    table->Cols().Add(VtFieldsToStr({"Value", ""}));
    for (const std::string& row : Rows) table->Items().Add(row);
    return table;
  }
  static TLog Rows(const TUiListTable& Table)
  {
    TLog rows;
    for (int i = 0; i < Table.Items().Count(); ++i) rows.push_back(Table.Items().Strings(i));
    return rows;
  }

public:
  // The handlers must be public: a test body is a class derived from the fixture, and C++ does not
  // let it form &UiListTableTest::Count for a protected member.
  void Count(void*) { ++Fired; }
  // Keeps the answer callback instead of calling it, so that a test can change or free the table
  // first and answer later through Pending.
  void Asked(void*, int AItemIndex, const TVtModalDoneProc& Done)
  {
    AskedRow = AItemIndex;
    Pending = Done;
  }
  void Choices(void*, TVtStringDynArray& AStrs) { AStrs = InitChoices; }
  // Column 1 alone has check boxes. The click test relies on this to show that a click in column 0
  // toggles nothing.
  void HasChecked(void*, int, int AColIndex, bool& AHasChecked) { AHasChecked = AColIndex == 1; }
  void Checked(void*, int AItemIndex, int, bool& AChecked) { AChecked = AItemIndex % 2 == 0; }
  void ImageIndex(void*, int AItemIndex, int& AImageIndex) { AImageIndex = AItemIndex % 2; }
  void Toggled(void*, int AItemIndex, int AColIndex)
  {
    // A toggle is logged as "row:column", so "1:1" means the box in the second row of the second
    // column.
    Log.push_back(std::to_string(AItemIndex) + ":" + std::to_string(AColIndex));
  }
  void Note(void*) { Log.push_back("click"); }
  void Added(void*) { Log.push_back("add"); }
  void DoubleClicked(void*) { Log.push_back("double"); }
  void KeyDown(void*, std::uint16_t& Key, TShiftState) { Log.push_back("key " + std::to_string(Key)); }
  // Answers yes inside the call itself, so DeleteSelected has removed the rows by the time it
  // returns.
  void AskedAll(void*, const TVtModalDoneProc& Done) { Done(true); }
  TLog Log;

  int Fired = 0;
  int AskedRow = -1;
  TVtModalDoneProc Pending;
  TVtStringDynArray InitChoices;
};

TEST_F(UiListTableTest, RowsGiveExactlyOneCellPerColumn)
{
  struct TCase {
    const char* Row;
    TVtStringDynArray Cells;
  };
  // Five fields are cut to three and missing ones become empty cells. Inside quotes a tab belongs
  // to the cell and a doubled quote stands for one, so the last row gives two filled cells and one
  // empty.
  const TCase cases[] = {
      {"a\tb\tc\td\te", {"a", "b", "c"}},
      {"a", {"a", "", ""}},
      {"", {"", "", ""}},
      {"\"x\ty\"\t\"say \"\"hi\"\"\"", {"x\ty", "say \"hi\"", ""}},
  };
  TUiListTable* table = MakeTable({});
  for (const TCase& c : cases) {
    table->Items().Clear();
    table->Items().Add(c.Row);
    EXPECT_EQ(table->GetCells(0), c.Cells) << c.Row;
    EXPECT_EQ(table->GetCellText(0, 2), c.Cells[2]) << c.Row;
  }
}

TEST_F(UiListTableTest, DeleteWithoutAQueryUsesTheDefault)
{
  struct TCase {
    const char* Name;
    TLog Rows;
    int Selected;
    bool Default;
    TLog After;
    int SelectedAfter;
  };
  // After a deletion the selection keeps its index if a row has moved up into it, otherwise it
  // falls back to the new last row: deleting index 2 of three rows selects 1. An emptied table
  // gives -1.
  const TCase cases[] = {
      {"default false", {"a", "b", "c"}, 1, false, {"a", "b", "c"}, 1},
      {"middle row", {"a", "b", "c"}, 1, true, {"a", "c"}, 1},
      {"last row", {"a", "b", "c"}, 2, true, {"a", "b"}, 1},
      {"only row", {"a"}, 0, true, {}, -1},
  };
  for (const TCase& c : cases) {
    TUiListTable* table = MakeTable(c.Rows);
    table->DeleteItemQueryDefault = c.Default;
    table->OnItemsDeleted = VtMethod<&UiListTableTest::Count>(this);
    // The cases run in one fixture, so the counter must start from zero for each of them.
    Fired = 0;
    table->SetItemIndex(c.Selected);
    // The key goes to the focused control, and it is the body that has to turn Delete into a
    // deletion.
    table->Body().SetFocus();
    Key(Qt::Key_Delete);
    EXPECT_EQ(Rows(*table), c.After) << c.Name;
    EXPECT_EQ(table->GetItemIndex(), c.SelectedAfter) << c.Name;
    // OnItemsDeleted fires once for a deletion that happened and stays silent when the default
    // refuses it.
    EXPECT_EQ(Fired, c.Default ? 1 : 0) << c.Name;
    delete table;
  }
}

TEST_F(UiListTableTest, MultiSelectDeletesEverySelectedRow)
{
  TUiListTable* table = MakeTable({"a", "b", "c", "d"});
  table->SetMultiSelect(true);
  table->OnDeleteItemsQuery = VtMethod<&UiListTableTest::AskedAll>(this);
  table->SetSelected(1, true);
  table->SetSelected(2, true);
  // Read before the deletion, because the expected index depends on it: the current row is kept
  // but limited to the last remaining row, so 2 becomes 1 when two rows are left.
  const int current = table->GetItemIndex();
  table->DeleteSelected();
  EXPECT_EQ(Rows(*table), (TLog{"a", "d"}));
  EXPECT_EQ(table->GetItemIndex(), std::min(current, 1));
}

TEST_F(UiListTableTest, BodyKeysAddRowsAndReachTheTable)
{
  struct TCase {
    const char* Name;
    Qt::Key Key;
    bool WantReturns;
    TLog Log;
  };
  // The numbers are virtual key codes, 13 for Return and 116 for F5. Return reaches OnKeyDown
  // before it acts as a double click, while Insert is used up by adding a row and never reaches
  // OnKeyDown.
  const TCase cases[] = {
      {"insert adds", Qt::Key_Insert, false, {"add"}},
      {"return with WantReturns", Qt::Key_Return, true, {"key 13", "double"}},
      {"other keys forwarded", Qt::Key_F5, false, {"key 116"}},
  };
  for (const TCase& c : cases) {
    TUiListTable* table = MakeTable({"a", "b"});
    table->OnAddItem = VtMethod<&UiListTableTest::Added>(this);
    table->OnDblClick = VtMethod<&UiListTableTest::DoubleClicked>(this);
    table->OnKeyDown = VtMethod<&UiListTableTest::KeyDown>(this);
    table->WantReturns = c.WantReturns;
    table->SetItemIndex(0);
    table->Body().SetFocus();
    // Cleared after the set-up, so that the log holds just what the key press causes.
    Log.clear();
    Key(c.Key);
    EXPECT_EQ(Log, c.Log) << c.Name;
    delete table;
  }
}

TEST_F(UiListTableTest, LateDeleteAnswersDeleteOnlyWhatWasAsked)
{
  struct TCase {
    const char* Name;
    std::function<void(TUiListTable&)> Meanwhile;
    TLog After;
  };
  // A late yes deletes only if the row asked about is still there unchanged. With "b" replaced by
  // "x" at index 1 nothing is deleted, and with index 1 gone the answer must not touch the
  // remaining "a".
  const TCase cases[] = {
      {"unchanged", [](TUiListTable&) {}, {"a", "c"}},
      {"row replaced", [](TUiListTable& T) { T.Items().SetStrings(1, "x"); }, {"a", "x", "c"}},
      {"rows removed", [](TUiListTable& T) { T.Items().Delete(2); T.Items().Delete(1); }, {"a"}},
  };
  for (const TCase& c : cases) {
    TUiListTable* table = MakeTable({"a", "b", "c"});
    table->OnDeleteItemQuery = VtMethod<&UiListTableTest::Asked>(this);
    table->SetItemIndex(1);
    table->DeleteSelected();
    ASSERT_TRUE(Pending) << c.Name;
    EXPECT_EQ(AskedRow, 1) << c.Name;
    // Nothing may be removed while the question is open, so all three rows are still there.
    EXPECT_EQ(Rows(*table).size(), 3u) << c.Name;
    // Runs between question and answer, as a program might change the rows while a dialog is open.
    c.Meanwhile(*table);
    Pending(true);
    EXPECT_EQ(Rows(*table), c.After) << c.Name;
    delete table;
  }
  // The table freed before the answer: nothing runs on it.
  TUiListTable* table = MakeTable({"a", "b"});
  table->OnDeleteItemQuery = VtMethod<&UiListTableTest::Asked>(this);
  table->SetItemIndex(0);
  table->DeleteSelected();
  delete table;
  // The callback outlives the table it was made for, so it has to notice that the table is gone
  // before it uses it.
  Pending(true);
}

TEST_F(UiListTableTest, SortingByAColumnBreaksTiesByTheFirst)
{
  TUiListTable* table = MakeTable({"delta\tx\t2", "alpha\tx\t2", "charlie\tx\t1", "bravo\tx\t3"});
  table->SetAllowSort(true);
  table->SetItemIndex(1);  // alpha
  struct TCase {
    int Col;
    bool Down;
    TLog Firsts;
  };
  // Descending is the exact reverse of ascending, ties included. Alpha and delta both have 2 in
  // the last column, so they come as alpha, delta going up and as delta, alpha going down.
  const TCase cases[] = {
      {2, false, {"charlie", "alpha", "delta", "bravo"}},
      {2, true, {"bravo", "delta", "alpha", "charlie"}},
      {0, false, {"alpha", "bravo", "charlie", "delta"}},
  };
  for (const TCase& c : cases) {
    table->CmdSortBy(c.Col, c.Down);
    TLog firsts;
    for (int i = 0; i < table->Items().Count(); ++i) firsts.push_back(table->GetCellText(i, 0));
    EXPECT_EQ(firsts, c.Firsts) << c.Col << c.Down;
    EXPECT_EQ(table->GetSortColIndex(), c.Col);
    EXPECT_EQ(table->GetSortDown(), c.Down);
    ASSERT_GE(table->GetItemIndex(), 0);
    // The selection follows the row and not the index: alpha moves to index 1, then 2, then 0, and
    // stays selected each time.
    EXPECT_EQ(table->GetCellText(table->GetItemIndex(), 0), "alpha") << c.Col << c.Down;
  }
}

TEST_F(UiListTableTest, TypingInTheEditorRewritesTheRowEachTime)
{
  TUiListTable* table = MakeTable({"one\ttext\tv", "two\tother\tw"});
  table->OnModifyApply = VtMethod<&UiListTableTest::Count>(this);
  table->SetModifyColIndex(1);
  table->SetItemIndex(0);
  // The kind of editor depends on whether there are choices for the cell. No OnModifyInit is set
  // here, so a plain text editor is expected.
  auto* edit = dynamic_cast<TUiListTableFloatEdit*>(table->Editor());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->Visible());
  EXPECT_EQ(edit->Text(), "text");
  EXPECT_EQ(Fired, 0);  // showing the cell writes nothing
  edit->SetFocus();
  TLog seen;
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_B}) {
    Key(key);
    seen.push_back(table->Items().Strings(0));
  }
  // The first key replaces "text" as a whole, giving "a" and not "texta", and the second one
  // appends. The cells on both sides stay as they were.
  EXPECT_EQ(seen, (TLog{"one\ta\tv", "one\tab\tv"}));
  EXPECT_EQ(Fired, 2);
  // Setting the text that is already there is no change, so OnModifyApply does not fire a third
  // time.
  edit->ChangeText("ab", true);
  EXPECT_EQ(Fired, 2);
  // Down moves the edited row.
  Key(Qt::Key_Down);
  EXPECT_EQ(table->GetItemIndex(), 1);
  EXPECT_EQ(table->ModifyItemIndex(), 1);
  // The same editor object goes on to the new row and now shows its cell; the pointer taken above
  // stays in use across the move.
  EXPECT_EQ(edit->Text(), "other");
}

TEST_F(UiListTableTest, ChoicesMakeThePickListAndRowsTaller)
{
  TUiListTable* table = MakeTable({"one\tred\tv"});
  // Measures the height without a handler first, as the baseline for the comparison below.
  table->UpdateItemHeight();
  const int plain = table->Body().ItemHeight();
  table->OnModifyInit = VtMethod<&UiListTableTest::Choices>(this);
  table->UpdateItemHeight();
  // Assigning OnModifyInit is enough to add the 4 pixels: InitChoices is still empty at this
  // point.
  EXPECT_EQ(table->Body().ItemHeight(), plain + 4);
  InitChoices = {"green", "red"};
  table->SetModifyColIndex(1);
  table->SetItemIndex(0);
  auto* list = dynamic_cast<TUiListTableFloatListEdit*>(table->Editor());
  ASSERT_NE(list, nullptr);
  // The list opens on the choice that equals the cell's text, here the second one.
  EXPECT_EQ(list->Choice(), "red");
  QApplication::processEvents();
  LclTestShot(*table->Handle(), "list-table-pick");
  list->ChangeItemIndex(0);
  list->Select();
  // Picking a choice rewrites the edited cell and leaves the others in the row alone.
  EXPECT_EQ(table->Items().Strings(0), "one\tgreen\tv");
  // No choices: a text editor again.
  InitChoices.clear();
  // Selecting the same row again asks for the choices anew and can change the kind of editor, so
  // Editor() is fetched again here instead of using list.
  table->SetItemIndex(0);
  EXPECT_NE(dynamic_cast<TUiListTableFloatEdit*>(table->Editor()), nullptr);
}

TEST_F(UiListTableTest, FocusGoesToTheEditorWhenShownElseTheBody)
{
  // A modify column of -1 means that no cell is edited, so there is no editor and the focus has to
  // go to the body.
  for (const int modifyCol : {-1, 1}) {
    TUiListTable* table = MakeTable({"a\tb\tc"});
    table->SetModifyColIndex(modifyCol);
    table->SetItemIndex(0);
    table->SetFocus();
    QApplication::processEvents();
    if (modifyCol < 0) {
      EXPECT_TRUE(table->Body().Focused());
      EXPECT_EQ(table->Editor(), nullptr);
    } else {
      ASSERT_NE(table->Editor(), nullptr);
      EXPECT_TRUE(table->Editor()->Focused());
    }
    table->SetEnabled(false);
    // Disabling the table must reach its inner controls too, including the editor when one is
    // shown.
    EXPECT_FALSE(table->Body().Enabled());
    if (table->Editor()) {
      EXPECT_FALSE(table->Editor()->Enabled());
    }
    delete table;
  }
}

TEST_F(UiListTableTest, ClicksOnTheCheckBoxToggleIt)
{
  TUiListTable* table = MakeTable({"a\tb\tc", "d\te\tf"});
  table->OnGetHasChecked = VtMethod<&UiListTableTest::HasChecked>(this);
  table->OnToggleChecked = VtMethod<&UiListTableTest::Toggled>(this);
  // MouseDown is called on the table itself, so the body's top has to be added to the row offset
  // to get a position in the table.
  const int top = table->Body().Top();
  const int rowHeight = table->Body().ItemHeight();
  struct TCase {
    const char* Name;
    int X;
    int Row;
    TMouseButton Button;
    TLog Toggles;
  };
  // Three pixels into column 1 hits the box and 40 pixels misses it. Row 4 lies below the two
  // existing rows, so that click must not report a row.
  const TCase cases[] = {
      {"on the box", table->ColLeft(1) + 3, 1, mbLeft, {"1:1"}},
      {"right of the box", table->ColLeft(1) + 40, 0, mbLeft, {}},
      {"column without a box", 3, 0, mbLeft, {}},
      {"right button", table->ColLeft(1) + 3, 0, mbRight, {}},
      {"below the rows", table->ColLeft(1) + 3, 4, mbLeft, {}},
  };
  for (const TCase& c : cases) {
    Log.clear();
    table->MouseDown(c.Button, {}, c.X, top + c.Row * rowHeight + 2);
    EXPECT_EQ(Log, c.Toggles) << c.Name;
  }
}

TEST_F(UiListTableTest, CtrlInsertCopiesTabSeparatedLines)
{
  std::string copied;
  VtSetClipboardHandler([&](const std::string& Text) { copied = Text; });
  TUiListTable* table = MakeTable({"a\tb\tc\td", "x y\t\"q\"", "z"});
  table->SetMultiSelect(true);
  table->SetSelected(0, true);
  table->SetSelected(1, true);
  table->Body().SetFocus();
  Key(Qt::Key_Insert, Qt::ControlModifier);
  // Copying writes cells and not the raw rows: the fourth field is dropped, the quotes around q
  // are gone, and the missing third cell leaves a trailing tab. Each line ends in a newline, and
  // the unselected "z" is left out.
  EXPECT_EQ(copied, "a\tb\tc\nx y\tq\t\n");
}

TEST_F(UiListTableTest, ClippedCellsShowTheirTextAsHint)
{
  const std::string longText = "a value far too long for the name column";
  TUiListTable* table = MakeTable({"short\tk\tv", longText + "\tk\tv"});
  TUiListTableListBox& body = table->Body();
  struct TCase {
    const char* Name;
    int Row;
    std::string Hint;
  };
  const TCase cases[] = {{"fitting", 0, ""}, {"clipped", 1, longText}, {"below the rows", 5, ""}};
  for (const TCase& c : cases) {
    THintInfo info;
    // A marker for "not touched": when the text fits or no row is under the cursor, the handler
    // must leave the hint as it is, which the comparison below reads as an empty expectation.
    info.HintStr = "default";
    // Ten pixels in is inside the first column, and three pixels down is inside the row with the
    // given index.
    info.CursorPos = {10, c.Row * body.ItemHeight() + 3};
    TCMHintShow message;
    message.HintInfo = &info;
    body.CMHintShow(message);
    EXPECT_EQ(info.HintStr == "default" ? "" : info.HintStr, c.Hint) << c.Name;
    if (!c.Hint.empty()) {
      EXPECT_EQ(info.HideTimeout, 4000);
      // The hint belongs to one cell, so its cursor rectangle ends with the visible width of that
      // column.
      EXPECT_EQ(info.CursorRect.Right, table->Header().GetColVisibleWidth(0));
    }
  }
}

TEST_F(UiListTableTest, DesignsKeepWidthsAndCaptionsAsTwoLists)
{
  UiStreamingInitialize();
  UiListTableInitialize();
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Table: TUiListTable\n"
               "    AllowSort = True\n"
               "    ModifyColIndex = 1\n"
               "    Cols.Data = (\n"
               "      ''\n"
               "      '120')\n"
               "    Cols.Strings = (\n"
               "      'Command'\n"
               "      'Location')\n"
               "  end\n"
               "end\n");
  auto* table = dynamic_cast<TUiListTable*>(form.FindComponent("Table"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Header().ColCount(), 2);
  // Line i of Cols.Data is the width of column i and line i of Cols.Strings its caption. The empty
  // first width makes column 0 variable.
  EXPECT_TRUE(table->Header().GetColIsVariable(0));
  EXPECT_EQ(table->Header().GetColWidth(1), 120);
  EXPECT_EQ(table->ColCaptionsText(), "Command\nLocation\n");
  EXPECT_TRUE(table->AllowSort());
  EXPECT_EQ(table->ModifyColIndex(), 1);
  TWriter writer;
  // Writing the table back has to give the same two lists, so that a design survives being read
  // and saved.
  writer.WriteRootComponent(*table, "TUiListTable");
  for (const char* has : {"Cols.Data = (", "'120')", "Cols.Strings = (", "'Location')", "AllowSort = True"})
    EXPECT_NE(writer.Text().find(has), std::string::npos) << has;

  // A translated caption text: line i for column i; missing lines keep theirs.
  struct TCase {
    const char* Text;
    const char* Captions;
  };
  // Both line endings are accepted and the last line needs none. One line changes one caption, and
  // an empty text changes nothing.
  const TCase cases[] = {
      {"Befehl\nOrt\n", "Befehl\nOrt\n"},
      {"Befehl\r\nOrt", "Befehl\nOrt\n"},
      {"Befehl\n", "Befehl\nLocation\n"},
      {"", "Command\nLocation\n"},
  };
  for (const TCase& c : cases) {
    // Missing lines keep the caption that is there, so each case has to start from the same two
    // captions.
    table->SetColCaptionsText("Command\nLocation\n");
    table->SetColCaptionsText(c.Text);
    EXPECT_EQ(table->ColCaptionsText(), c.Captions) << c.Text;
  }
}

// Answers Translation for the captions' path, once per design read.
class TCaptionTranslator : public TAbstractTranslator {
public:
  void TranslateStringProperty(TPersistent&, const std::string& Path, std::string& Content) override
  {
    // The path starts with the class of the root and not with its name "Form". Other strings pass
    // through untranslated.
    if (Path != "TUiForm.Table.Cols.Strings") return;
    Seen.push_back(Content);
    Content = Translation;
  }
  std::string Translation;
  TLog Seen;
};

TEST_F(UiListTableTest, TranslatedCaptionsGoByLineAndMissingLinesKeepTheirs)
{
  UiStreamingInitialize();
  UiListTableInitialize();
  struct TCase {
    const char* Translation;
    TLog Captions;
  };
  const TCase cases[] = {
      {"Befehl\nOrt\n", {"Befehl", "Ort"}},
      {"Befehl\n", {"Befehl", "Location"}},
  };
  for (const TCase& c : cases) {
    TCaptionTranslator translator;
    translator.Translation = c.Translation;
    SetLRSTranslator(&translator);
    // The installed translator is a local of this loop pass. The guard removes it even when an
    // ASSERT leaves the test early, and it runs before the translator is destroyed.
    const auto uninstall = VtOnScopeExit([] { SetLRSTranslator(nullptr); });
    TUiForm form(nullptr);
    form.SetName("Form");
    UiReadDesign(form,
                 "object Form: TUiForm\n"
                 "  object Table: TUiListTable\n"
                 "    Cols.Data = ('' '120')\n"
                 "    Cols.Strings = ('Command' 'Location')\n"
                 "  end\n"
                 "end\n");
    auto* table = dynamic_cast<TUiListTable*>(form.FindComponent("Table"));
    ASSERT_NE(table, nullptr);
    // The captions arrive in one call as a single text, joined by a newline with none at the end,
    // and not caption by caption.
    EXPECT_EQ(translator.Seen, TLog{"Command\nLocation"}) << c.Translation;
    TLog captions;
    for (int i = 0; i < table->Header().ColCount(); ++i) captions.push_back(table->Header().GetColText(i));
    EXPECT_EQ(captions, c.Captions) << c.Translation;
  }
}

TEST_F(UiListTableTest, TableShot)
{
  TUiListTable* table = MakeTable({"Beta\t\tsecond row", "Alpha\t\tfirst row", "Gamma\t\tthird row"});
  TImageList images(nullptr);
  images.SetWidth(16);
  images.SetHeight(16);
  // Two images are needed because ImageIndex gives 0 for even rows and 1 for odd ones.
  for (const TColor color : {clTeal, clMaroon}) {
    TBitmap bitmap;
    LclTestFillBitmap(bitmap, 16, 16, color);
    images.Add(&bitmap, nullptr);
  }
  table->OnGetHasChecked = VtMethod<&UiListTableTest::HasChecked>(this);
  table->OnGetChecked = VtMethod<&UiListTableTest::Checked>(this);
  table->OnGetImageIndex = VtMethod<&UiListTableTest::ImageIndex>(this);
  table->SetImages(&images);
  table->SetVertLines(true);
  table->SetAllowSort(true);
  table->CmdSortBy(0, false);
  table->SetModifyColIndex(2);
  // Counts in sorted order: after the sort by the first column, index 1 is the Beta row, whose
  // third cell opens in the editor.
  table->SetItemIndex(1);
  table->Body().SetFocus();
  QApplication::processEvents();
  LclTestShot(*table->Handle(), "list-table");
  // The image list is a local and is destroyed when the test body ends, while the table still
  // exists, so the table has to let go of it first.
  table->SetImages(nullptr);
}

// ---------------------------------------------------------------------------
// Column header

class UiSpeedHeaderTest : public TLclWindowTest {
protected:
  UiSpeedHeaderTest() : TLclWindowTest(300, 100) {}
};

// Counts repaints and sorts in place of doing them, so the header can be tested without a table
// behind it.
class TCountingHeader : public TUiSpeedHeader {
public:
  using TUiSpeedHeader::TUiSpeedHeader;
  void ParentInvalidate() override { ++Invalidations; }
  void CmdSort() override { ++Sorts; }
  int Invalidations = 0;
  int Sorts = 0;
};

TEST_F(UiSpeedHeaderTest, AutoSizeSharesTheSpareWidth)
{
  struct TCase {
    const char* Name;
    int ClientWidth;
    std::vector<std::pair<int, bool>> Cols;  // width, variable
    std::vector<int> Visible;
  };
  // Fixed columns keep their width while there is room, and variable ones share the rest by their
  // own widths: 200 - 100 leaves 100, split 50 to 150 as 25 and 75. No column goes below 15, even
  // if three of them then need 45 of 40 pixels. In the last case the variable column takes 15 and
  // the fixed ones share 135 as 68 and 67.
  const TCase cases[] = {
      {"fixed fit", 300, {{100, false}, {50, false}}, {100, 50}},
      {"variable share", 300, {{100, false}, {50, true}, {150, true}}, {100, 50, 150}},
      {"variable proportional", 200, {{100, false}, {50, true}, {150, true}}, {100, 25, 75}},
      {"too narrow", 40, {{100, false}, {50, false}, {50, true}}, {15, 15, 15}},
      {"fixed squeezed", 150, {{100, false}, {100, false}, {50, true}}, {68, 67, 15}},
  };
  for (const TCase& c : cases) {
    auto* header = Make<TCountingHeader>(0, 0, c.ClientWidth, 17);
    // Without an alignment the header keeps the width set on the next line instead of following
    // its parent.
    header->SetAlign(alNone);
    header->SetBounds(0, 0, c.ClientWidth, 17);
    for (std::size_t i = 0; i < c.Cols.size(); ++i) {
      header->ColInsert(static_cast<int>(i));
      header->CmdColResize(static_cast<int>(i), c.Cols[i].first);
      header->SetColIsVariable(static_cast<int>(i), c.Cols[i].second);
    }
    header->ColAutoSize();
    std::vector<int> visible;
    for (int i = 0; i < header->ColCount(); ++i) visible.push_back(header->GetColVisibleWidth(i));
    EXPECT_EQ(visible, c.Visible) << c.Name;
    delete header;
  }
}

TEST_F(UiSpeedHeaderTest, UpdatesNestAndClicksToggleTheSort)
{
  auto* header = Make<TCountingHeader>(0, 0, 300, 17);
  header->AllowSort = true;
  header->ColInsert(0);
  header->ColInsert(1);
  // Inserting the columns may already have counted repaints, so the count starts here.
  header->Invalidations = 0;
  header->BeginUpdate();
  header->BeginUpdate();
  header->CmdColResize(0, 80);
  header->CmdColResize(1, 90);
  header->EndUpdate();
  // The inner EndUpdate must not repaint yet. The outer one then repaints once for both resizes.
  EXPECT_EQ(header->Invalidations, 0);
  header->EndUpdate();
  EXPECT_EQ(header->Invalidations, 1);
  header->EndUpdate();  // unmatched: nothing
  EXPECT_EQ(header->Invalidations, 1);
  EXPECT_EQ(header->GetColWidth(0), 80);
  header->CmdColResize(0, 3);
  // A width of 3 is raised to the minimum of 15. The clicks below depend on it: 5 lies in column 0
  // and 30 in column 1.
  EXPECT_EQ(header->GetColWidth(0), 15);

  struct TStep {
    int X;
    int SortCol;
    bool Desc;
  };
  // A click on a new column sorts ascending and a further click on the same one flips the
  // direction. Moving to column 1 starts ascending again.
  const TStep steps[] = {{5, 0, false}, {5, 0, true}, {5, 0, false}, {30, 1, false}};
  for (const TStep& s : steps) {
    header->MouseDown(mbLeft, {}, s.X, 5);
    EXPECT_TRUE(header->GetTracking());
    header->MouseUp(mbLeft, {}, 250, 5);  // released elsewhere: sorts all the same
    EXPECT_EQ(header->SortCol(), s.SortCol) << s.X;
    EXPECT_EQ(header->SortDesc(), s.Desc) << s.X;
  }
  // One sort for each click, including those that only flip the direction.
  EXPECT_EQ(header->Sorts, 4);
}

}  // namespace
