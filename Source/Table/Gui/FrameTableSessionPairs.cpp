/*
 * Builds the controls that the pairing pages have in common and measures, colours, selects and
 * resizes their grid. The functions keep no state: rows and texts stay with the page, and the grid
 * asks the page for them through its events. The building functions only set starting positions.
 * Box widths come from the items' texts, so the placing and fitting functions are useful only once
 * a box is filled. The drawing functions change the canvas brush and font and leave the painting
 * to the grid.
 */
#include "FrameTableSessionPairs.h"

#include "DvImages.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiText.h"
#include "UiVirtualTableView.h"
#include "VtGraphics.h"

void TablePairsInvalidateRow(TUiTableEditor* Editor, int Row)
{
  // A page's rows can be ahead of the grid, for example after a block move added a row and before
  // TablePairsSetRowCount ran. Such a row is skipped here.
  if (Editor && Row < Editor->ItemCount()) Editor->InvalidateItems(Row, Row);
}

// With label "3", index 2 and a third name "Total" the result is "3: Total". An empty name or an
// index past the list gives just "3:".
std::string TablePairsCellStr(std::int32_t Index, const std::string& Label, const std::vector<std::string>& Names)
{
  if (Index < 0) return {};
  std::string s = Label + ":";
  if (static_cast<std::size_t>(Index) < Names.size() && !Names[static_cast<std::size_t>(Index)].empty())
    s += " " + Names[static_cast<std::size_t>(Index)];
  return s;
}

TUiVirtualTableView* TablePairsEditor(TWinControl* Page)
{
  auto* editor = new TUiVirtualTableView(Page);
  editor->SetName("Editor");
  editor->SetBounds(8, 33, 409, 288);
  if (TDvImages* images = DvGetOwnerImageManager(Page)) editor->SetGutterImages(images->HeaderImages);
  editor->SetParent(Page);
  return editor;
}

TUiComboBox* TablePairsKindEdit(TWinControl* Page)
{
  auto* edit = new TUiComboBox(Page);
  edit->SetName("KindEdit");
  edit->SetBounds(8, 8, 121, 22);
  edit->SetStyle(csDropDownList);
  edit->SetParent(Page);
  // The item order must match the values of TTableAlignKindEx, because the box's index stands for
  // the kind.
  for (const TVtResourceString& kind : {SAlignDefault, SAlignDetect, SAlignDetectRight, SAlignCustom})
    edit->Items().Add(VtLoadResString(kind));
  return edit;
}

TUiSpeedButton* TablePairsButton(TWinControl* Page, const char* Name, const std::string& Hint, const char* Key,
                                 int Image)
{
  auto* b = new TUiSpeedButton(Page);
  b->SetName(Name);
  b->SetBounds(8, 329, 24, 24);
  if (TDvImages* images = DvGetOwnerImageManager(Page)) b->SetImages(images->MainImages);
  b->SetImageIndex(Image);
  // A null Key leaves the hint without brackets; "Move Up" with key "Ctrl+Up" becomes "Move Up
  // (Ctrl+Up)".
  b->SetHint(Key ? Hint + " (" + Key + ")" : Hint);
  b->SetShowHint(true);
  b->SetParent(Page);
  return b;
}

void TablePairsSheetEdit(TWinControl* Page, TUiLabel*& Label, TUiComboBox*& Edit)
{
  Label = new TUiLabel(Page);
  Label->SetName("SheetLbl");
  Label->SetBounds(310, 11, 38, 15);
  Label->SetCaption(VtLoadResString(STablePairsSheet));
  Label->SetParent(Page);
  Edit = new TUiComboBox(Page);
  Edit->SetName("SheetEdit");
  Edit->SetBounds(352, 8, 65, 22);
  Edit->SetStyle(csDropDownList);
  Edit->SetParent(Page);
  Label->SetFocusControl(Edit);
}

namespace {

// The widest item of a drop-down list plus its arrow.
int TablePairsBoxWidth(TUiComboBox* Edit)
{
  // An empty list yields only the scaled 32 for the arrow.
  int widest = 0;
  for (int i = 0; i < Edit->Items().Count(); ++i) widest = std::max(widest, UiTextWidth(Edit, Edit->Items().Strings(i)));
  return widest + ScaleValue(Edit, 32);
}

}  // namespace

void TablePairsPlaceSheetEdit(TWinControl* Page, TWinControl* LeftOf, TUiLabel* Label, TUiComboBox* Edit)
{
  if (!Page || !LeftOf || !Label || !Edit) return;
  const int gap = ScaleValue(Page, 8);
  // The 24 is the 8 at the page's edge, the 4 between label and box, and 12 between LeftOf and the
  // label. Unscaled, with a client width of 425, LeftOf ending at 129 and a label 38 wide, the
  // room is 234. The minimum of 65 wins over a smaller room.
  const int room = Page->ClientWidth() - (LeftOf->Left() + LeftOf->Width()) - Label->Width() - ScaleValue(Page, 24);
  const int width = std::max(std::min(TablePairsBoxWidth(Edit), room), ScaleValue(Page, 65));
  Edit->SetBounds(Page->ClientWidth() - gap - width, Edit->Top(), width, Edit->Height());
  Label->SetLeft(Edit->Left() - ScaleValue(Page, 4) - Label->Width());
}

void TablePairsFitKindEdit(TUiComboBox* Edit)
{
  // The box only grows, so repeated calls never make it narrower.
  if (Edit) Edit->SetWidth(std::max(Edit->Width(), TablePairsBoxWidth(Edit)));
}

int TablePairsDetectWidth(TUiVirtualTableView& Editor, int Col)
{
  int widest = UiTextWidth(&Editor, Editor.GetColName(Col));
  // Every row's text is fetched, so the cost grows with the row count.
  for (int row = 0; row < Editor.ItemCount(); ++row)
    widest = std::max(widest, UiTextWidth(&Editor, Editor.GetCellStr(TVtInteger2Pos{row, Col})));
  // With a widest text of 200 and a header 180 wide the result is 180. The 15 keeps the limit
  // usable while the header has little or no width.
  return std::min(widest + ScaleValue(&Editor, 12), std::max(Editor.HeaderWidth(), 15));
}

void TablePairsDrawInactive(TUiVirtualTableView& Editor)
{
  TCanvas& canvas = Editor.Body().Canvas();
  canvas.Brush().SetColor(clBtnFace);
  canvas.Font().SetColor(clGrayText);
}

void TablePairsDrawSide(TUiVirtualTableView& Editor, const TVtInteger2Pos& Cell, bool Empty, bool Custom)
{
  // Emptiness is tested first, so an empty cell looks inactive even when selected. A selected cell
  // with content keeps its colours.
  if (Empty) {
    TablePairsDrawInactive(Editor);
    return;
  }
  if (!Custom && !Editor.Sel().FindC(Cell, TUiTableTypes::hpBody)) Editor.Body().Canvas().Brush().SetColor(clBtnFace);
}

void TablePairsDrawDimmed(TUiVirtualTableView& Editor)
{
  TCanvas& canvas = Editor.Body().Canvas();
  // The current brush colour is the target of the dimming, so call this after whatever sets the
  // cell's background.
  canvas.Font().SetColor(
      VtDimColor(ColorToRGB(canvas.Font().Color()), 50, ColorToRGB(canvas.Brush().Color())));
}

void TablePairsSelect(TUiVirtualTableView& Editor, int Low, int High, int FirstCol, int LastCol, int CurRow,
                      int CurCol)
{
  Editor.SetCurPosC(TVtInteger2Pos{CurRow, CurCol});
  // The ranges are set after the cursor, so the block is what remains selected.
  Editor.Notify(Editor.Sel().SetRangesC(TVtIntegerRange{Low, High}, TVtIntegerRange{FirstCol, LastCol}, false));
  Editor.Invalidate();
}

void TablePairsSetRowCount(TUiVirtualTableView& Editor, int Count)
{
  const int old = Editor.ItemCount();
  // The first argument is where the change starts, the second the signed difference: 3 to 5 rows
  // passes (3, 2), 5 to 3 passes (3, -2).
  if (Count > old) Editor.ItemCountChanged(old, Count - old);
  else if (Count < old) Editor.ItemCountChanged(Count, Count - old);
  Editor.Invalidate();
}
