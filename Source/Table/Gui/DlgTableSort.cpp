// The sort dialog and its key frames.
#include "DlgTableSort.h"

#include "DlgTableControls.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "VtFormat.h"
#include "VtStrProcsConvert.h"

#include <algorithm>
#include <utility>

namespace {

// Builds one of the square buttons in the row at top 203, under the scroll box, which ends at 33 +
// 162 = 195. Key is only appended to the hint, as in "New (Insert)"; nothing here binds it to the
// button.
TUiSpeedButton* MakeButton(TTableSortDialog* Dialog, const char* Name, int Left, int Image,
                           const TVtResourceString& Hint, const char* Key, TNotifyEvent Click)
{
  auto* b = TableDlgMake<TUiSpeedButton>(Dialog, Dialog, Name, Left, 203, 24, 24);
  // Without an image manager the button simply gets no image list; its hint and click handler
  // still work.
  if (ImageManager) b->SetImages(ImageManager->MainImages);
  b->SetImageIndex(Image);
  b->SetHint(VtLoadResString(Hint) + " (" + Key + ")");
  b->SetShowHint(true);
  b->OnClick = Click;
  return b;
}

}  // namespace

// ---------------------------------------------------------------------------
// One key

TTableSortItemFrame::TTableSortItemFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  Design([this] {
    SetBounds(0, 0, 200, 54);
    Bevel = TableDlgMake<TUiBevel>(this, this, "Bevel", 8, 0, 184, 2);
    Bevel->SetShape(bsTopLine);
    ColLbl = TableDlgMake<TUiLabel>(this, this, "ColLbl", 8, 8, 120, 15);
    ColEdit = TableDlgMake<TUiComboBox>(this, this, "ColEdit", 8, 25, 120, 22);
    ColEdit->SetStyle(csDropDownList);
    ColLbl->SetFocusControl(ColEdit);
    UpEdit = TableDlgMake<TUiRadioButton>(this, this, "UpEdit", 136, 8, 64, 19);
    DownEdit = TableDlgMake<TUiRadioButton>(this, this, "DownEdit", 136, 29, 64, 19);
  });
  ColLbl->SetCaption(VtLoadResString(STableSortThenBy));
  UpEdit->SetCaption(VtLoadResString(STableSortUp));
  DownEdit->SetCaption(VtLoadResString(STableSortDown));
}

// Only the frame that FrameAdd puts into an empty list gets this. DeleteClick keeps at least one
// frame, so the first one never has to be turned back.
void TTableSortItemFrame::First()
{
  Bevel->SetVisible(false);
  ColLbl->SetCaption(VtLoadResString(SFirstCol));
}

// Called for a new frame and again whenever the names box is clicked, so it must carry the user's
// choice across the refill. The choice is remembered as a column number, not as a list position or
// text, because the texts change between cell contents and letters.
void TTableSortItemFrame::Init(const TTableSortChoices& Cols, bool HasNames, std::int32_t Index)
{
  const int count = static_cast<int>(Cols.size());
  const int selected = ColEdit->ItemIndex();
  std::int32_t col = -1;
  // FCols still describes the old items here, so the selection is translated before both lists are
  // cleared. With no selection yet, the frame's position proposes a column: the second frame
  // (Index 1) gets Cols[1]. Testing count first avoids a modulo by zero.
  if (selected >= 0 && selected < static_cast<int>(FCols.size()))
    col = FCols[static_cast<std::size_t>(selected)];
  else if (count > 0)
    col = Cols[static_cast<std::size_t>(Index % count)].Col;
  ColEdit->Items().Clear();
  FCols.clear();
  int pick = 0;
  for (const TTableSortChoice& choice : Cols) {
    // An empty cell falls back to the letter even when names are wanted, so that no item is blank.
    // Col counts from 0 and the letters from 1: Col 0 passes 1 to VtNumToAlpha.
    const std::string text = HasNames && !choice.Text.empty()
                                 ? choice.Text
                                 : ::Format(VtLoadResString(SCol), {VtNumToAlpha(choice.Col + 1)});
    // The size before the push is the index this choice is about to take. A remembered column that
    // is no longer offered leaves pick at the first item.
    if (choice.Col == col && col >= 0) pick = static_cast<int>(FCols.size());
    ColEdit->Items().Add(text);
    // One push per added item keeps FCols parallel to the combo box; GetValue relies on that.
    FCols.push_back(choice.Col);
  }
  ColEdit->SetItemIndex(count > 0 ? pick : -1);
  // When neither button is checked, as in a frame just built, down is false and ascending order
  // becomes the default.
  const bool down = DownEdit->Checked();
  UpEdit->SetChecked2(!down);
  DownEdit->SetChecked2(down);
}

// Without a valid selection, Col keeps the default of TTableSortKey; the direction is filled in
// either way.
TTableSortKey TTableSortItemFrame::GetValue() const
{
  const int selected = ColEdit->ItemIndex();
  TTableSortKey key;
  if (selected >= 0 && selected < static_cast<int>(FCols.size())) key.Col = FCols[static_cast<std::size_t>(selected)];
  key.Down = DownEdit->Checked();
  return key;
}

// ---------------------------------------------------------------------------
// The dialog

TTableSortDialog::TTableSortDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TableSortDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(217);
    SetClientHeight(265);
    HasNamesEdit = TableDlgMake<TUiCheckBox>(this, this, "HasNamesEdit", 8, 8, 201, 19);
    HasNamesEdit->OnClick = VtMethod<&TTableSortDialog::HasNamesClick>(this);
    TopBevel = TableDlgMake<TUiBevel>(this, this, "TopBevel", 8, 32, 201, 2);
    TopBevel->SetShape(bsTopLine);
    ScrollBox = TableDlgMake<TUiScrollBox>(this, this, "ScrollBox", 0, 33, 217, 162);
    ScrollBox->SetBorderStyle(bsNone);
    ScrollBox->VertScrollBar().SetTracking(true);
    // EnableControls sets the scroll range by hand.
    ScrollBox->SetAutoScroll(false);
    BottomBevel = TableDlgMake<TUiBevel>(this, this, "BottomBevel", 8, 196, 201, 2);
    BottomBevel->SetShape(bsTopLine);
    NewBtn = MakeButton(this, "NewBtn", 8, imgListAdd, STableSortNew, "Insert",
                        VtMethod<&TTableSortDialog::NewClick>(this));
    DeleteBtn = MakeButton(this, "DeleteBtn", 32, imgListDelete, STableSortDelete, "Delete",
                           VtMethod<&TTableSortDialog::DeleteClick>(this));
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    // 265 is the client height set above, so the button row ends at the lower edge whatever its
    // own height is.
    BtnPanel->SetTop(265 - BtnPanel->Height());
  });
}

void TTableSortDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STableSortCaption));
  HasNamesEdit->SetCaption(VtLoadResString(STableSortHasNames));
}

// The first key is added here and not in the constructor, because FrameAdd needs FCols, which
// ShowModalAsyncEx fills only after construction. The test keeps existing keys if the dialog is
// shown again.
void TTableSortDialog::DoShow()
{
  TDvDialog::DoShow();
  if (FFrames.empty()) FrameAdd();
}

void TTableSortDialog::FrameAdd()
{
  auto* frame = new TTableSortItemFrame(this);
  frame->SetParent(ScrollBox);
  if (FFrames.empty()) frame->First();
  // Aligned to the top just below the previous frame, so that it stacks there.
  if (!FFrames.empty()) frame->SetTop(FFrames.back()->Top() + FFrames.back()->Height() + 1);
  frame->SetAlign(alTop);
  // The size is taken before the push, so it equals the new frame's own index.
  frame->Init(FCols, HasNamesEdit->Checked(), static_cast<std::int32_t>(FFrames.size()));
  FFrames.push_back(frame);
  EnableControls();
  // Scrolls to the new frame. This has to follow EnableControls, which has just extended the range
  // to include it.
  ScrollBox->VertScrollBar().SetPosition(ScrollBox->VertScrollBar().Range());
}

// Must run after each change to FFrames, since the range and both buttons depend on the list.
void TTableSortDialog::EnableControls()
{
  int bottom = 0;
  for (const TTableSortItemFrame* frame : FFrames) bottom = std::max(bottom, frame->Top() + frame->Height());
  // The tops of the frames move with scrolling, so the position is added back to get the full
  // content height. Two frames of 54 scrolled by 20 end at 88, and 20 + 88 gives 108 again.
  ScrollBox->VertScrollBar().SetRange(ScrollBox->VertScrollBar().Position() + bottom);
  NewBtn->SetEnabled(FFrames.size() < FCols.size());
  DeleteBtn->SetEnabled(FFrames.size() > 1);
}

// Passing each frame's own index matters only for a frame without a selection; the others keep
// their column.
void TTableSortDialog::HasNamesClick(void* /*Sender*/)
{
  for (std::size_t i = 0; i < FFrames.size(); ++i)
    FFrames[i]->Init(FCols, HasNamesEdit->Checked(), static_cast<std::int32_t>(i));
}

void TTableSortDialog::NewClick(void* /*Sender*/)
{
  // The same limit that disables NewBtn is tested again, so a direct call can't add more keys than
  // there are columns.
  if (FFrames.size() < FCols.size()) FrameAdd();
}

void TTableSortDialog::DeleteClick(void* /*Sender*/)
{
  if (FFrames.size() <= 1) return;
  // Only the last frame is removed, so the indexes and positions of the others stay valid. The
  // pointer must leave the list before EnableControls walks it.
  delete FFrames.back();
  FFrames.pop_back();
  EnableControls();
}

TTableSortDialog* TTableSortDialog::ShowModalAsyncEx(TComponent* AOwner, TTableSortChoices Cols, bool HasNames,
                                                     TTableSortModalDoneProc Done)
{
  auto* dialog = new TTableSortDialog(AOwner);
  dialog->Autorelease();
  // Columns and check box must be set before the dialog is shown, because DoShow builds the first
  // key from both.
  dialog->FCols = std::move(Cols);
  dialog->HasNamesEdit->SetChecked2(HasNames);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(Done)](bool OK) {
    // Done may be empty. Otherwise it is called for OK and for cancel, and the state of the names
    // box is passed on in both cases.
    if (!done) return;
    TTableSortKeyDynArray keys;
    if (OK)
      for (const TTableSortItemFrame* frame : dialog->FFrames) keys.push_back(frame->GetValue());
    done(OK, dialog->HasNamesEdit->Checked(), std::move(keys));
  }));
  return dialog;
}
