/*
 * Checks how a grid panel sizes its cells, places children, grows, shrinks and reports errors,
 * mostly through a table of named cases. Each case builds fresh panels with a small helper struct,
 * inserts children through it and reads back their column, row and pushed flag or the computed
 * cell sizes. A parameterised suite turns each table row into a test of its own, so the cases
 * share no panel and can run in any order. The last test fills a grid inside a real window, checks
 * the layout and takes a picture.
 */
#include "UnixGridPanel.h"

#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiPanels.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A grid panel of Width x Height client pixels (no bevel), and its children.
struct TGrid {
  // The panel has no owner, so the unique_ptr frees it. The cases rely on its starting state of
  // two columns and two rows at 50 percent each: four children fill it, and the fifth meets the
  // expand style.
  TGrid(int Width, int Height, TExpandStyle Expand = emAddRows) : Panel(std::make_unique<TUiGridPanel>(nullptr))
  {
    Panel->SetBevelOuter(bvNone);
    Panel->SetExpandStyle(Expand);
    Panel->SetBounds(0, 0, Width, Height);
  }
  // A child of Width x Height inserted into the panel (the panel owns it).
  TPanel* Child(int Width = 20, int Height = 10)
  {
    auto* c = new TPanel(Panel.get());
    // Getting the parent is what creates the entry. It takes the first free cell along the row and
    // then in the next row, for both growing styles: (0, 0), (1, 0), (0, 1), (1, 1). The bounds
    // that follow give the size that the panel places in the cell.
    c->SetParent(Panel.get());
    c->SetBounds(0, 0, Width, Height);
    return c;
  }
  TControlItem* Entry(TControl* C) const
  {
    // IndexOf gives -1 for a control without an entry, which becomes nullptr here.
    const int i = Panel->ControlCollection()->IndexOf(C);
    return i < 0 ? nullptr : Panel->ControlCollection()->Items(i);
  }
  // Column, row and pushed flag of C's entry.
  std::tuple<int, int, bool> At(TControl* C) const
  {
    // The entry is used unchecked, so C must have one. Cases that expect a missing entry ask
    // IndexOf or Entry instead.
    const TControlItem* e = Entry(C);
    return {e->Column(), e->Row(), e->Pushed()};
  }
  // Replaces all columns, not just the first few. The cases do this before they insert children,
  // since deleting a column that holds a control raises an error.
  void Columns(std::vector<std::pair<TSizeStyle, double>> Cells) const { Fill(*Panel->ColumnCollection(), Cells); }
  void Rows(std::vector<std::pair<TSizeStyle, double>> Cells) const { Fill(*Panel->RowCollection(), Cells); }
  std::vector<int> ColumnSizes() const { return Sizes(*Panel->ColumnCollection()); }
  std::vector<int> RowSizes() const { return Sizes(*Panel->RowCollection()); }
  // Every cell is covered by at most one entry with a control.
  bool NoOverlap() const
  {
    const TControlCollection& entries = *Panel->ControlCollection();
    for (int c = 0; c < Panel->ColumnCount(); ++c)
      for (int r = 0; r < Panel->RowCount(); ++r) {
        // Counts the entries whose rectangle covers cell (c, r). The ranges are half open: an
        // entry in column 0 with a span of 2 covers columns 0 and 1, but not 2. An entry without a
        // control counts as nothing.
        int n = 0;
        for (int i = 0; i < entries.Count(); ++i) {
          const TControlItem* e = entries.Items(i);
          n += e->Control() && e->Column() <= c && c < e->Column() + e->ColumnSpan() && e->Row() <= r &&
               r < e->Row() + e->RowSpan();
        }
        if (n > 1) return false;
      }
    return true;
  }

  static void Fill(TCellCollection& Cells, const std::vector<std::pair<TSizeStyle, double>>& Items)
  {
    // Between BeginUpdate and EndUpdate the changes count as one, so the panel need not lay out a
    // half-filled collection.
    Cells.BeginUpdate();
    Cells.Clear();
    for (const auto& [style, value] : Items) {
      TCellItem* item = static_cast<TCellItem*>(Cells.Add());
      // The style goes before the value because the value is taken in the sense of its style:
      // under ssAbsolute 10.7 is kept as 10.
      item->SetSizeStyle(style);
      item->SetValue(value);
    }
    Cells.EndUpdate();
  }
  // Returns the computed pixel sizes, not the values that were set, so the sizes of percent and
  // auto cells can be compared as well.
  static std::vector<int> Sizes(const TCellCollection& Cells)
  {
    std::vector<int> sizes;
    for (int i = 0; i < Cells.Count(); ++i) sizes.push_back(Cells.Items(i)->Size());
    return sizes;
  }

  std::unique_ptr<TUiGridPanel> Panel;
};

// The message of the EGridPanelException that Body raises ("" for none).
std::string GridError(const std::function<void()>& Body)
{
  // Catches this one exception type only. Anything else leaves the function and fails the test
  // that called it.
  try {
    Body();
  } catch (const EGridPanelException& E) {
    return E.Message();
  }
  return {};
}

using TInts = std::vector<int>;

// Name becomes part of the test's name, so it must be unique in the table and consist of letters,
// digits and underscores, as GoogleTest requires.
struct TGridCase {
  const char* Name;
  std::function<void()> Run;
};

const TGridCase GridCases[] = {
    {"NewPanelSplitsInHalvesOddPixelToTheSecond",
     [] {
       // Half of 301 is 150.5, cut to 150, and the last column takes the remaining 151. In the
       // same way 201 rows of pixels give 100 and 101.
       TGrid g(301, 201);
       EXPECT_EQ(g.Panel->ColumnCollection()->Items(0)->Value(), 50);
       EXPECT_EQ(g.Panel->RowCollection()->Items(1)->Value(), 50);
       EXPECT_EQ(g.ColumnSizes(), (TInts{150, 151}));
       EXPECT_EQ(g.RowSizes(), (TInts{100, 101}));
     }},
    {"ThreeZeroPercentColumnsShareInSinglePrecision",
     [] {
       TGrid g(300, 100);
       // Zero percentages are replaced by equal shares. A third of 100 in single precision is
       // slightly too small, so 300 pixels give 99.99999, cut to 99. The last column takes 300 - 2
       // * 99 = 102.
       g.Columns({{ssPercent, 0}, {ssPercent, 0}, {ssPercent, 0}});
       for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Panel->ColumnCollection()->Items(i)->Value(), 33.333332061767578);
       EXPECT_EQ(g.ColumnSizes(), (TInts{99, 99, 102}));
     }},
    {"AbsoluteThenPercentLastTakesTheRest",
     [] {
       TGrid g(301, 100);
       // The absolute column comes off first: 301 - 100 = 201 pixels are shared. Half of that is
       // cut to 100, and the last column gets 101.
       g.Columns({{ssAbsolute, 100}, {ssPercent, 50}, {ssPercent, 50}});
       EXPECT_EQ(g.ColumnSizes(), (TInts{100, 100, 101}));
     }},
    {"AbsoluteLastLeavesTheOddPixelEmpty",
     [] {
       TGrid g(301, 100);
       // The same 201 pixels are shared, but here the last column is absolute and keeps its 100.
       // Taking the rest is left to a percent cell in last place.
       g.Columns({{ssPercent, 50}, {ssPercent, 50}, {ssAbsolute, 100}});
       EXPECT_EQ(g.ColumnSizes(), (TInts{100, 100, 100}));
     }},
    {"AbsoluteBeyondTheClientGivesPercentNegativeSizes",
     [] {
       TGrid g(300, 100);
       // 300 - 400 leaves -100 to share, -50 for each half. The sizes are not clamped at zero, so
       // code that reads them must expect negative ones.
       g.Columns({{ssAbsolute, 400}, {ssPercent, 50}, {ssPercent, 50}});
       EXPECT_EQ(g.ColumnSizes(), (TInts{400, -50, -50}));
     }},
    {"AbsoluteValueKeepsWholePixelsAndSameValueIsNoChange",
     [] {
       TGrid g(300, 100);
       TCellItem* column = g.Panel->ColumnCollection()->Items(0);
       column->SetSizeStyle(ssAbsolute);
       column->SetValue(10.7);
       EXPECT_EQ(column->Value(), 10);
       EXPECT_EQ(column->Size(), 10);
       // Held back, a change report would leave the cells to recompute.
       g.Panel->DisableAlign();
       // 10.7 is the 10 already stored once it is cut to whole pixels, so it must not count as a
       // change.
       column->SetValue(10.7);
       EXPECT_FALSE(g.Panel->NeedsRecalc());
       g.Panel->EnableAlign();
     }},
    {"AutoColumnTakesTheWidestControlOfItsOwn",
     [] {
       TGrid g(300, 100);
       g.Columns({{ssPercent, 0}, {ssAuto, 0}});
       TPanel* wide = g.Child(150, 10);
       TPanel* narrow = g.Child(30, 10);
       narrow->BorderSpacing().SetAround(2);
       // The second child starts in (1, 0). Moving it to (1, 1) frees that cell for the span of
       // the first child.
       g.Entry(narrow)->SetLocation(1, 1);
       // Spanning into the auto column from the left does not widen it.
       g.Entry(wide)->SetColumnSpan(2);
       EXPECT_EQ(g.Entry(wide)->ColumnSpan(), 2);
       // The auto column takes 30 plus a border spacing of 2 on either side, 34 pixels. The
       // percent column gets 300 - 34 = 266, and the spanning 150 plays no part.
       EXPECT_EQ(g.ColumnSizes(), (TInts{266, 34}));
     }},
    {"FullPanelAddsAnAutoRow",
     [] {
       TGrid g(200, 100, emAddRows);
       for (int i = 0; i < 4; ++i) g.Child();
       TPanel* fifth = g.Child();
       ASSERT_EQ(g.Panel->RowCount(), 3);
       EXPECT_TRUE(g.Panel->RowCollection()->Items(2)->AutoAdded());
       EXPECT_EQ(g.Panel->RowCollection()->Items(2)->SizeStyle(), ssAuto);
       EXPECT_EQ(g.At(fifth), std::make_tuple(0, 2, false));
       // Entering the grid clears the anchors, which is what makes the panel centre a control in
       // its cell.
       EXPECT_TRUE(fifth->Anchors().Empty());
     }},
    {"FullPanelAddsAnAutoColumn",
     [] {
       TGrid g(200, 100, emAddColumns);
       for (int i = 0; i < 4; ++i) g.Child();
       TPanel* fifth = g.Child();
       ASSERT_EQ(g.Panel->ColumnCount(), 3);
       EXPECT_TRUE(g.Panel->ColumnCollection()->Items(2)->AutoAdded());
       // The new column is filled from its top cell, and a child that lands there on insertion is
       // not marked as pushed.
       EXPECT_EQ(g.At(fifth), std::make_tuple(2, 0, false));
     }},
    {"GridWithoutColumnsOrRowsStillTakesAChild",
     [] {
       for (const TExpandStyle expand : {emAddRows, emAddColumns}) {
         TGrid g(200, 100, expand);
         if (expand == emAddRows)
           g.Panel->ColumnCollection()->Clear();
         else
           g.Panel->RowCollection()->Clear();
         TPanel* a = g.Child();
         ASSERT_NE(g.Entry(a), nullptr);
         EXPECT_TRUE(g.NoOverlap());
         // One cell added across, then the usual auto row (column).
         EXPECT_EQ(g.Panel->ColumnCount() * g.Panel->RowCount(), 3);
       }
     }},
    {"FullFixedPanelRefusesAndKeepsTheChildWithoutEntry",
     [] {
       TGrid g(200, 100, emFixedSize);
       for (int i = 0; i < 4; ++i) g.Child();
       // Made by hand and not through Child, because the error is raised inside SetParent and that
       // call has to run under GridError.
       auto* fifth = new TPanel(g.Panel.get());
       EXPECT_EQ(GridError([&] { fifth->SetParent(g.Panel.get()); }),
                 "Cannot add columns or rows while expand style is fixed size");
       EXPECT_EQ(g.Panel->ControlCollection()->Count(), 4);
       EXPECT_EQ(g.Panel->RowCount(), 2);
       // The refusal comes after the control has become a child, so it stays a child without an
       // entry. The alignment lock must be released in spite of the exception, or the panel would
       // stop laying out.
       EXPECT_EQ(fifth->Parent(), g.Panel.get());
       EXPECT_FALSE(g.Panel->AlignDisabled());
     }},
    {"SetLocationOntoAnOccupiedCellSwaps",
     [] {
       TGrid g(200, 100);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       // The target cell belongs to b, so b gets the cell that a leaves.
       g.Entry(a)->SetLocation(1, 0);
       EXPECT_EQ(g.At(a), std::make_tuple(1, 0, false));
       EXPECT_EQ(g.At(b), std::make_tuple(0, 0, false));
       // The second column starts at 100 and is 100 wide, so a control 20 wide is centred at 140.
       EXPECT_EQ(a->Left(), 100 + (100 - 20) / 2);
     }},
    {"ErrorsChangeNothing",
     [] {
       TGrid g(200, 100);
       TPanel* a = g.Child();
       TControlItem* e = g.Entry(a);
       // With two columns and two rows the valid indexes are 0 and 1. Each call below must raise
       // before it changes anything, which the checks at the end of the case confirm.
       EXPECT_EQ(GridError([&] { e->SetColumn(2); }), "Column index, 2, out of bounds");
       EXPECT_EQ(GridError([&] { e->SetRow(-1); }), "Row index, -1, out of bounds");
       EXPECT_EQ(GridError([&] { g.Panel->IsColumnEmpty(5); }), "Column index, 5, out of bounds");
       EXPECT_EQ(GridError([&] { g.Panel->IsRowEmpty(2); }), "Row index, 2, out of bounds");
       EXPECT_EQ(GridError([&] { e->SetControl(g.Panel.get()); }),
                 "ControlItem.Control cannot be set to owning GridPanel");
       EXPECT_EQ(GridError([&] { g.Panel->ColumnCollection()->Delete(0); }),
                 "Cannot delete a column that contains controls");
       EXPECT_EQ(GridError([&] { g.Panel->RowCollection()->Delete(0); }), "Cannot delete a row that contains controls");
       // A given cell outside the grid: the entry goes again.
       auto* b = new TPanel(g.Panel.get());
       b->SetParent(g.Panel.get());
       // Takes only the entry away, so that b can be added again with a cell of its own choice.
       g.Panel->ControlCollection()->RemoveControl(b);
       EXPECT_EQ(GridError([&] { g.Panel->ControlCollection()->AddControl(b, 3, 0); }),
                 "Column index, 3, out of bounds");
       EXPECT_EQ(g.Panel->ControlCollection()->IndexOf(b), -1);
       EXPECT_EQ(g.Panel->ColumnCount(), 2);
       EXPECT_EQ(g.Panel->RowCount(), 2);
       EXPECT_EQ(g.At(a), std::make_tuple(0, 0, false));
       EXPECT_EQ(e->Control(), a);
     }},
    {"DeletingAnEmptyColumnOrRowMovesTheRestBack",
     [] {
       TGrid g(200, 100);
       TPanel* a = g.Child();
       // Leaves column 0 and row 0 empty, the condition for deleting them. Entries behind a
       // deleted index move down by one.
       g.Entry(a)->SetLocation(1, 1);
       g.Panel->ColumnCollection()->Delete(0);
       EXPECT_EQ(g.At(a), std::make_tuple(0, 1, false));
       g.Panel->RowCollection()->Delete(0);
       EXPECT_EQ(g.At(a), std::make_tuple(0, 0, false));
     }},
    {"DeletingAnEntryFreesItsControl",
     [] {
       TGrid g(200, 100);
       g.Child();
       g.Child();
       g.Panel->ControlCollection()->Delete(0);
       // Both counts matter: the control has to leave the list of children and the list of owned
       // components.
       EXPECT_EQ(g.Panel->ControlCount(), 1);
       EXPECT_EQ(g.Panel->ComponentCount(), 1);
     }},
    {"FreeingAChildRemovesItsEntry",
     [] {
       TGrid g(200, 100);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       delete a;
       EXPECT_EQ(g.Panel->ControlCollection()->Count(), 1);
       // b keeps its cell: a gap left by a freed control is not closed up.
       EXPECT_EQ(g.At(b), std::make_tuple(1, 0, false));
       // Moving a child to another parent takes its entry too.
       TGrid other(200, 100);
       // Only the parent changes here. The new parent creates an entry of its own, in its first
       // free cell.
       b->SetParent(other.Panel.get());
       EXPECT_EQ(g.Panel->ControlCollection()->Count(), 0);
       EXPECT_EQ(other.At(b), std::make_tuple(0, 0, false));
     }},
    {"WhileLoadingCellsAreStoredUncheckedAndChildrenGetNoEntry",
     [] {
       TGrid g(200, 100);
       g.Panel->BeginLoading();
       TControlItem* e = g.Panel->ControlCollection()->Add();
       // Column 5 and row 7 lie outside the 2 by 2 grid. The same call raises an error once Loaded
       // has run, as the end of this case shows.
       e->SetColumn(5);
       e->SetRow(7);
       EXPECT_EQ(e->Column(), 5);
       EXPECT_EQ(e->Row(), 7);
       auto* a = new TPanel(g.Panel.get());
       a->SetParent(g.Panel.get());
       EXPECT_EQ(g.Panel->ControlCollection()->IndexOf(a), -1);
       g.Panel->Loaded();
       EXPECT_EQ(GridError([&] { e->SetColumn(6); }), "Column index, 6, out of bounds");
     }},
    {"CollectionEditorTextsAndCopies",
     [] {
       TGrid g(200, 100);
       TColumnCollection& columns = *g.Panel->ColumnCollection();
       columns.Items(1)->SetSizeStyle(ssAbsolute);
       columns.Items(1)->SetValue(10.7);
       EXPECT_EQ(columns.GetAttr(1), "Size Type");
       EXPECT_EQ(columns.GetAttr(3), "");
       EXPECT_EQ(columns.GetItemAttr(0, 1), "Column1");
       EXPECT_EQ(columns.GetItemAttr(1, 0), "Percent");
       // Column 1 has become absolute, so column 0 is the only percent column left and its share
       // goes from 50 to 100.
       EXPECT_EQ(columns.GetItemAttr(2, 0), "100.00%");
       EXPECT_EQ(columns.GetItemAttr(2, 1), "10");
       g.Panel->RowCollection()->Items(0)->SetSizeStyle(ssAuto);
       EXPECT_EQ(g.Panel->RowCollection()->GetItemAttr(0, 0), "Row0");
       EXPECT_EQ(g.Panel->RowCollection()->GetItemAttr(2, 0), "Auto");
       // Setting a collection copies it: the panel keeps its own.
       TGrid other(300, 100);
       // The copied columns are laid out for the width of the other panel: 300 - 10 = 290 for the
       // percent column.
       other.Panel->SetColumnCollection(&columns);
       EXPECT_NE(other.Panel->ColumnCollection(), &columns);
       EXPECT_EQ(other.Panel->ColumnCollection()->Items(1)->SizeStyle(), ssAbsolute);
       EXPECT_EQ(other.ColumnSizes(), (TInts{290, 10}));
     }},
    {"RemoveEmptyAutoAddRowsStopsAtTheFirstKeptRow",
     [] {
       TGrid g(200, 100);
       g.Panel->AutoAddRow();
       g.Panel->RowCollection()->Add();
       g.Panel->AutoAddRow();
       g.Panel->AutoAddRow();
       // There are six rows: two original ones, auto, plain, auto, auto. Removal runs from the
       // end, takes rows 5 and 4 and stops at the plain row 3. Auto row 2 is empty too but lies
       // behind it, so four rows remain.
       g.Panel->RemoveEmptyAutoAddRows();
       EXPECT_EQ(g.Panel->RowCount(), 4);
       // A control in an auto row keeps it.
       TPanel* a = g.Child();
       g.Panel->AutoAddRow();
       // The control sits in auto row 4 and one more auto row follows. Only row 5 goes, which
       // leaves five.
       g.Entry(a)->SetLocation(0, 4);
       g.Panel->AutoAddRow();
       g.Panel->RemoveEmptyAutoAddRows();
       EXPECT_EQ(g.Panel->RowCount(), 5);
     }},
    {"UnanchoredControlIsCentredAndNeverGrows",
     [] {
       TGrid g(201, 101);
       TPanel* a = g.Child(41, 21);
       // The cells are 100 by 50 and 101 by 51, and integer division cuts the margins: (100 - 41)
       // / 2 = 29 and (50 - 21) / 2 = 14.
       EXPECT_EQ(a->BoundsRect(), Bounds((100 - 41) / 2, (50 - 21) / 2, 41, 21));
       // The odd pixel goes to the right and bottom side.
       g.Entry(a)->SetLocation(1, 1);
       EXPECT_EQ(a->BoundsRect(), Bounds(100 + (101 - 41) / 2, 50 + (51 - 21) / 2, 41, 21));
       // A smaller cell shrinks it to the cell; the explicit size comes back.
       a->SetBounds(0, 0, 150, 80);
       EXPECT_EQ(a->BoundsRect(), Bounds(100, 50, 101, 51));
       // The cell of a is now 201 by 101 at (200, 100). The size asked for, 150 by 80, fits again,
       // so it must have been remembered apart from the shrunken bounds.
       g.Panel->SetBounds(0, 0, 401, 201);
       EXPECT_EQ(a->BoundsRect(), Bounds(200 + (201 - 150) / 2, 100 + (101 - 80) / 2, 150, 80));
     }},
    {"AnchorsAndAlignPlaceInTheCell",
     [] {
       TGrid g(200, 100);
       TPanel* right = g.Child(40, 20);
       TPanel* client = g.Child(40, 20);
       TPanel* bottom = g.Child(40, 20);
       right->SetAnchors(TAnchors({akRight, akBottom}));
       client->SetAlign(alClient);
       client->BorderSpacing().SetAround(3);
       bottom->SetAlign(alBottom);
       // The cells are 100 by 50. Anchored right and bottom, the control ends at the cell's
       // corner: 100 - 40 = 60 and 50 - 20 = 30. The client one fills cell (1, 0) less 3 on each
       // side, the bottom one keeps its height of 20 and takes the cell's full width.
       EXPECT_EQ(right->BoundsRect(), Bounds(60, 30, 40, 20));
       EXPECT_EQ(client->BoundsRect(), Rect(103, 3, 197, 47));
       EXPECT_EQ(bottom->BoundsRect(), Rect(0, 80, 100, 100));
     }},
    {"RowSpanGrowsDownTheColumnIntoFreeCellsAndShrinksBack",
     [] {
       // Two free cells at the bottom take the growth: no row is added.
       TGrid g(200, 200, emAddRows);
       g.Rows({{ssPercent, 0}, {ssPercent, 0}, {ssPercent, 0}, {ssPercent, 0}});
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       g.Entry(b)->SetLocation(0, 1);
       // a now covers rows 0 to 2 of its column, so b goes from row 1 to row 3, the next free one,
       // and is marked as pushed.
       g.Entry(a)->SetRowSpan(3);
       EXPECT_EQ(g.Panel->RowCount(), 4);
       EXPECT_EQ(g.At(b), std::make_tuple(0, 3, true));
       EXPECT_TRUE(g.NoOverlap());
       EXPECT_EQ(b->Top(), 150 + (50 - 10) / 2);
       // The pushed mark lets b return to row 1 when the span shrinks. The four rows stay, as none
       // was added automatically.
       g.Entry(a)->SetRowSpan(1);
       EXPECT_EQ(g.At(b), std::make_tuple(0, 1, false));
     }},
    {"RowSpanGrowsByAddingRowsAndShrinkRemovesThem",
     [] {
       TGrid g(200, 100, emAddRows);
       TPanel* a = g.Child();
       TPanel* c = g.Child();
       TPanel* b = g.Child();
       TPanel* d = g.Child();
       // a takes the cell of b, and column 0 has no free cell below it, so a third row is added
       // for b. Column 1 is not touched.
       g.Entry(a)->SetRowSpan(2);
       EXPECT_EQ(g.Panel->RowCount(), 3);
       EXPECT_TRUE(g.Panel->RowCollection()->Items(2)->AutoAdded());
       EXPECT_EQ(g.At(b), std::make_tuple(0, 2, true));
       EXPECT_EQ(g.At(c), std::make_tuple(1, 0, false));
       EXPECT_EQ(g.At(d), std::make_tuple(1, 1, false));
       EXPECT_TRUE(g.NoOverlap());
       // b goes back first, which empties the auto-added row, and an empty one of that kind is
       // removed.
       g.Entry(a)->SetRowSpan(1);
       EXPECT_EQ(g.At(b), std::make_tuple(0, 1, false));
       EXPECT_EQ(g.Panel->RowCount(), 2);
     }},
    {"RowSpanThatNeedsRowsFailsInAFixedPanel",
     [] {
       TGrid g(200, 100, emFixedSize);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       g.Entry(b)->SetLocation(0, 1);
       // b would need a third row. The refusal must leave span, cells and row count as they were
       // and release the alignment lock.
       EXPECT_EQ(GridError([&] { g.Entry(a)->SetRowSpan(2); }),
                 "Cannot add columns or rows while expand style is fixed size");
       EXPECT_EQ(g.Entry(a)->RowSpan(), 1);
       EXPECT_EQ(g.At(b), std::make_tuple(0, 1, false));
       EXPECT_EQ(g.Panel->RowCount(), 2);
       EXPECT_FALSE(g.Panel->AlignDisabled());
     }},
    {"RowSpanInCellOrderPushesTheFollowingCells",
     [] {
       // a (0, 0), b (1, 0), c (0, 1). Cells are counted down each column:
       // the entries after a move one cell on.
       TGrid g(200, 100, emAddColumns);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       TPanel* c = g.Child();
       // The order down the columns is a, c, b. a takes both cells of column 0, c moves to (1, 0)
       // and b to (1, 1). The four cells hold 2 + 1 + 1, so no column is added.
       g.Entry(a)->SetRowSpan(2);
       EXPECT_EQ(g.At(a), std::make_tuple(0, 0, false));
       EXPECT_EQ(g.At(c), std::make_tuple(1, 0, true));
       EXPECT_EQ(g.At(b), std::make_tuple(1, 1, true));
       EXPECT_EQ(g.Panel->ColumnCount(), 2);
       EXPECT_TRUE(g.NoOverlap());
       // Shrinking keeps the entry at its origin and pulls the others back.
       g.Entry(a)->SetRowSpan(1);
       EXPECT_EQ(g.At(a), std::make_tuple(0, 0, false));
       EXPECT_EQ(g.At(b), std::make_tuple(1, 0, false));
       EXPECT_EQ(g.At(c), std::make_tuple(0, 1, false));
     }},
    {"RowSpanInCellOrderAddsAColumnForTheLast",
     [] {
       TGrid g(200, 100, emAddColumns);
       TPanel* a = g.Child();
       g.Child();
       g.Child();
       TPanel* d = g.Child();
       // A span of 2 and three single entries need five cells, but there are four. d is last in
       // the order down the columns and goes to the top of a new third column.
       g.Entry(a)->SetRowSpan(2);
       EXPECT_EQ(g.Panel->ColumnCount(), 3);
       EXPECT_TRUE(g.Panel->ColumnCollection()->Items(2)->AutoAdded());
       EXPECT_EQ(g.At(d), std::make_tuple(2, 0, true));
       EXPECT_TRUE(g.NoOverlap());
     }},
    {"RowSpanInCellOrderTooLongForItsColumnMovesToTheNext",
     [] {
       TGrid g(200, 100, emAddColumns);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       g.Entry(a)->SetLocation(0, 1);
       // From row 1 a span of 2 would need a row 2, which the grid lacks. a itself moves to the
       // top of the next column and counts as pushed, and b moves on to an added column.
       g.Entry(a)->SetRowSpan(2);
       EXPECT_EQ(g.At(a), std::make_tuple(1, 0, true));
       EXPECT_EQ(g.At(b), std::make_tuple(2, 0, true));
       EXPECT_EQ(g.Panel->ColumnCount(), 3);
       EXPECT_TRUE(g.NoOverlap());
       // A span longer than a whole column changes nothing.
       g.Entry(b)->SetRowSpan(3);
       EXPECT_EQ(g.Entry(b)->RowSpan(), 1);
       EXPECT_EQ(g.At(b), std::make_tuple(2, 0, true));
     }},
    {"ColumnSpanGrowsAlongTheRowWithAddedColumns",
     [] {
       TGrid g(200, 100, emAddColumns);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       g.Entry(b)->SetLocation(1, 0);
       // Here the span runs in the direction the panel grows, so only the row of a is affected: b
       // moves from column 1 to an added column 2. Shrinking brings it back and removes that
       // column.
       g.Entry(a)->SetColumnSpan(2);
       EXPECT_EQ(g.Panel->ColumnCount(), 3);
       EXPECT_EQ(g.At(b), std::make_tuple(2, 0, true));
       EXPECT_TRUE(g.NoOverlap());
       g.Entry(a)->SetColumnSpan(1);
       EXPECT_EQ(g.At(b), std::make_tuple(1, 0, false));
       EXPECT_EQ(g.Panel->ColumnCount(), 2);
     }},
    {"ColumnSpanInCellOrderPushesAlongTheRows",
     [] {
       TGrid g(200, 100, emAddRows);
       TPanel* a = g.Child();
       TPanel* b = g.Child();
       TPanel* c = g.Child();
       // The counterpart of a row span with emAddColumns: cells are counted along each row. a
       // takes row 0, b moves to (0, 1) and c to (1, 1), which fills the four cells exactly.
       g.Entry(a)->SetColumnSpan(2);
       EXPECT_EQ(g.At(b), std::make_tuple(0, 1, true));
       EXPECT_EQ(g.At(c), std::make_tuple(1, 1, true));
       EXPECT_TRUE(g.NoOverlap());
       g.Entry(a)->SetColumnSpan(1);
       EXPECT_EQ(g.At(b), std::make_tuple(1, 0, false));
       EXPECT_EQ(g.At(c), std::make_tuple(0, 1, false));
     }},
};

class UnixGridPanelTest : public testing::TestWithParam<TGridCase> {};

TEST_P(UnixGridPanelTest, Case) { GetParam().Run(); }

// The generator uses the Name of each case, so a failure shows that name and not an index.
INSTANTIATE_TEST_SUITE_P(Cases, UnixGridPanelTest, testing::ValuesIn(GridCases),
                         [](const testing::TestParamInfo<TGridCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// What a filled grid looks like

class UnixGridPanelShotTest : public TLclWindowTest {
protected:
  UnixGridPanelShotTest() : TLclWindowTest(320, 200) {}
};

TEST_F(UnixGridPanelShotTest, ColumnByColumnLayout)
{
  // As a dialog fills an attribute grid: column by column, a spanning
  // entry across the bottom.
  auto* grid = Make<TUiGridPanel>(10, 10, 300, 180);
  grid->SetBevelOuter(bvLowered);
  // Read once before filling, so the arithmetic below does not change if the grid grows.
  const int rows = grid->RowCount();
  std::vector<TPanel*> cells;
  for (int i = 0; i < 4; ++i) {
    auto* c = new TPanel(grid);
    c->SetParent(grid);
    c->SetBounds(0, 0, 120, 50);
    c->SetCaption("Cell " + std::to_string(i));
    // Entry i belongs to the child inserted as number i. With two rows, i = 1 goes to (0, 1) and i
    // = 2 to (1, 0), which fills the columns one after the other.
    grid->ControlCollection()->Items(i)->SetLocation(i / rows, i % rows);
    cells.push_back(c);
  }
  auto* wide = new TPanel(grid);
  wide->SetParent(grid);
  wide->SetBounds(0, 0, 280, 30);
  wide->SetCaption("Across both columns");
  // The four cells are taken, so the fifth child has landed in an added third row, where both
  // columns are free for the span.
  grid->ControlCollection()->Items(4)->SetColumnSpan(2);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(cells[1]->Left(), cells[0]->Left());
  EXPECT_GT(cells[1]->Top(), cells[0]->Top());
  EXPECT_GT(cells[2]->Left(), cells[0]->Left());
  // One column is only about 150 wide and would have shrunk the control. The full 280 shows that
  // the whole span counts as its cell.
  EXPECT_EQ(wide->Width(), 280);
  LclTestShot(*Window->Handle(), "grid-panel");
}

}  // namespace
