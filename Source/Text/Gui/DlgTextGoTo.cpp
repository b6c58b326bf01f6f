/*
 * Asks for a position as line, column and side. The constructor lays out controls for four sides
 * and DoShow deletes those the offered sides don't need, so the sides have to be stored between
 * construction and showing, as ShowModalAsyncEx does. Pointers to deleted controls become null,
 * which ChosenSide and a repeated DoShow test for.
 */
#include "DlgTextGoTo.h"

#include "UiButtons.h"
#include "UiEdits.h"

#include <cmath>
#include <utility>

namespace {

TUiNumEdit* MakeNumEdit(TComponent* AOwner, TWinControl* AParent, const char* AName, int ALeft, int ATop)
{
  auto* edit = new TUiNumEdit(AOwner);
  edit->SetName(AName);
  edit->SetParent(AParent);
  edit->SetBounds(ALeft, ATop, 117, 22);
  edit->SetMinIntValue(1);
  edit->SetIntValue(1);
  return edit;
}

TUiRadioButton* MakeRadio(TComponent* AOwner, TWinControl* AParent, const char* AName, int ALeft, int ATop)
{
  auto* radio = new TUiRadioButton(AOwner);
  radio->SetName(AName);
  radio->SetParent(AParent);
  radio->SetBounds(ALeft, ATop, 117, 19);
  return radio;
}

TUiLabel* MakeLabel(TComponent* AOwner, TWinControl* AParent, const char* AName, int ALeft, int ATop)
{
  auto* label = new TUiLabel(AOwner);
  label->SetName(AName);
  label->SetParent(AParent);
  label->SetBounds(ALeft, ATop, 117, 15);
  return label;
}

}  // namespace

TTextGoToDialog::TTextGoToDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TextGoToDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    // Two columns of 117 start at 8 and 141; 141 + 117 and a right margin of 8 give 266.
    SetClientWidth(266);
    SetClientHeight(148);

    ItemLbl = MakeLabel(this, this, "ItemLbl", 8, 8);
    ItemEdit = MakeNumEdit(this, this, "ItemEdit", 8, 25);
    ItemLbl->SetFocusControl(ItemEdit);
    ColLbl = MakeLabel(this, this, "ColLbl", 141, 8);
    ColEdit = MakeNumEdit(this, this, "ColEdit", 141, 25);
    ColLbl->SetFocusControl(ColEdit);
    SideLbl = MakeLabel(this, this, "SideLbl", 8, 55);
    LeftSideEdit = MakeRadio(this, this, "LeftSideEdit", 8, 72);
    CenterSideEdit = MakeRadio(this, this, "CenterSideEdit", 141, 72);
    RightSideEdit = MakeRadio(this, this, "RightSideEdit", 8, 93);
    OutputSideEdit = MakeRadio(this, this, "OutputSideEdit", 141, 93);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
    BtnPanel->SetTop(148 - BtnPanel->Height());
  });
}

void TTextGoToDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STextGoTo));
  ItemLbl->SetCaption(VtLoadResString(STextGoToLine));
  ColLbl->SetCaption(VtLoadResString(STextGoToColumn));
  SideLbl->SetCaption(VtLoadResString(STextGoToSide));
  LeftSideEdit->SetCaption(VtLoadResString(STextGoToLeft));
  CenterSideEdit->SetCaption(VtLoadResString(STextGoToCenter));
  RightSideEdit->SetCaption(VtLoadResString(STextGoToRight));
  OutputSideEdit->SetCaption(VtLoadResString(STextGoToOutput));
  // Overwrites the offered sides, so it has to run before ShowModalAsyncEx stores its own.
  FSides = TFileSides{fsLeft, fsRight};
}

void TTextGoToDialog::DoShow()
{
  TDvDialog::DoShow();
  if (!SideLbl) return;  // shown before
  if (FSides == TFileSides{FSide}) {
    // The space from the side label to the bottom of the last radio row, plus the gap of 8.
    // Control positions are already scaled here, so the gap is scaled to match. At a factor of 1
    // this is 93 + 19 - 55 + 8 = 65, taking the height from 148 to 83.
    const int removed = RightSideEdit->Top() + RightSideEdit->Height() - SideLbl->Top() +
                        static_cast<int>(std::lround(8 * ScaleFactor()));
    for (TControl* control : std::initializer_list<TControl*>{SideLbl, LeftSideEdit, CenterSideEdit, RightSideEdit,
                                                               OutputSideEdit})
      delete control;
    SideLbl = nullptr;
    LeftSideEdit = CenterSideEdit = RightSideEdit = OutputSideEdit = nullptr;
    SetClientHeight(ClientHeight() - removed);
    return;
  }
  LeftSideEdit->SetChecked2(FSide == fsLeft);
  if (FSides.Contains(fsCenter)) {
    CenterSideEdit->SetChecked2(FSide == fsCenter);
  } else {
    // The member is cleared together with the deletion, since ChosenSide reads the pointer to
    // learn whether the button exists.
    delete std::exchange(CenterSideEdit, nullptr);
  }
  RightSideEdit->SetChecked2(FSide == fsRight);
  if (FSides.Contains(fsOutput)) {
    OutputSideEdit->SetChecked2(FSide == fsOutput);
  } else {
    delete std::exchange(OutputSideEdit, nullptr);
  }
}

TFileSide TTextGoToDialog::ChosenSide() const
{
  if (FSides == TFileSides{FSide} || !LeftSideEdit) return FSide;
  if (LeftSideEdit->Checked()) return fsLeft;
  if (CenterSideEdit && CenterSideEdit->Checked()) return fsCenter;
  if (RightSideEdit->Checked()) return fsRight;
  if (OutputSideEdit && OutputSideEdit->Checked()) return fsOutput;
  // Reached when no button is checked, for example when FSide is Center but only Left and Right
  // are offered; the side passed in is then the answer.
  return FSide;
}

void TTextGoToDialog::ShowModalAsyncEx(TComponent* AOwner, TFileSides ASides, TFileSide ASide, int ALine,
                                       int AColumn, TTextGoToModalDoneProc ADone)
{
  auto* dialog = new TTextGoToDialog(AOwner);
  dialog->Autorelease();
  dialog->FSides = ASides;
  dialog->FSide = ASide;
  dialog->ItemEdit->SetIntValue(ALine);
  dialog->ColEdit->SetIntValue(AColumn);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, done = std::move(ADone)](bool OK) {
    // A typed value not yet taken (no change notice since) counts too.
    dialog->ItemEdit->FixupText();
    dialog->ColEdit->FixupText();
    // After a cancel the side is the one passed in, but line and column are still whatever the
    // boxes hold, so the caller has to look at OK first.
    const TFileSide side = OK ? dialog->ChosenSide() : dialog->FSide;
    if (done) done(OK, side, dialog->ItemEdit->IntValue(), dialog->ColEdit->IntValue());
  }));
}
