/*
 * Builds the controls common to the search item dialogs row by row, a subclass passing the top
 * answered by one row on to the next. Changes to the text or the boxes end in EnableControls,
 * which decides what is enabled and whether OK can be pressed. OK validates the definition first,
 * and the target list is written only in the completion procedure set up by ShowForList.
 */
#include "DlgTextFindItem.h"

#include "DvMsgDlgs.h"
#include "FrameFileFind.h"
#include "TextRules.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtPersistentList.h"

#include <utility>

namespace {

constexpr int RowHeight = 23;

}  // namespace

TTextFindItemDialog::TTextFindItemDialog(TComponent* AOwner) : TDvDialog(AOwner) {}

void TTextFindItemDialog::DesignStart(const char* AName)
{
  SetName(AName);
  SetPixelsPerInch(96);
  SetBorderStyle(bsDialog);
  // Left margin, field, a gap of 4, the expression button of 31 and a right margin: 8 + 370 + 4 +
  // 31 + 8 gives 421.
  SetClientWidth(FieldLeft + FieldWidth + 4 + 31 + 8);
  OnShow = VtMethod<&TTextFindItemDialog::FormShow>(this);
}

void TTextFindItemDialog::AddButtons(int Top)
{
  AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, Top);
  OkBtn->OnClick = VtMethod<&TTextFindItemDialog::OKClick>(this);
  SetClientHeight(Top + BtnPanel->Height());
}

int TTextFindItemDialog::AddFindRow(int Top)
{
  FindStrLbl = new TUiLabel(this);
  FindStrLbl->SetName("FindStrLbl");
  FindStrLbl->SetBounds(FieldLeft, Top, FieldWidth, 15);
  FindStrLbl->SetParent(this);
  FindStrLbl->SetCaption(VtLoadResString(STextFindItemFind));
  FindStrEdit = new TUiEdit(this);
  FindStrEdit->SetName("FindStrEdit");
  FindStrEdit->SetBounds(FieldLeft, Top + 18, FieldWidth, RowHeight);
  FindStrEdit->OnChange = VtMethod<&TTextFindItemDialog::SomethingChanged>(this);
  FindStrEdit->SetParent(this);
  FindStrLbl->SetFocusControl(FindStrEdit);
  FindREPopup = FileFindCreateREPopup(this, "FindREPopup", VtMethod<&TTextFindItemDialog::FindREItemClick>(this));
  FindREBtn = AddREButton("FindREBtn", FindStrEdit, FindREPopup);
  // Label offset, field height and a gap: a row placed at 8 puts the next one at 59.
  return Top + 18 + RowHeight + 10;
}

TUiSpeedButton* TTextFindItemDialog::AddREButton(const char* AName, TUiEdit* Edit, TUiPopupMenu* Menu)
{
  auto* button = new TUiSpeedButton(this);
  button->SetName(AName);
  button->SetBounds(Edit->Left() + Edit->Width() + 4, Edit->Top(), 31, RowHeight);
  button->SetCaption("(.*)");
  button->SetHint(VtLoadResString(STextFindItemInsertRE));
  button->SetShowHint(true);
  button->SetDropDown(true);
  button->SetDropDownOnClick(true);
  button->SetPopupMenu(Menu);
  button->SetParent(this);
  return button;
}

int TTextFindItemDialog::AddOptionRows(int Top)
{
  const auto box = [this](const char* Name, const TVtResourceString& Caption, int Y) {
    auto* b = new TUiCheckBox(this);
    b->SetName(Name);
    b->SetBounds(FieldLeft, Y, 240, 20);
    b->SetCaption(VtLoadResString(Caption));
    b->OnClick = VtMethod<&TTextFindItemDialog::SomethingChanged>(this);
    b->SetParent(this);
    return b;
  };
  CaseSensitiveEdit = box("CaseSensitiveEdit", STextFindItemCase, Top);
  WholeWordsEdit = box("WholeWordsEdit", STextFindItemWholeWords, Top + 22);
  IsRegExpEdit = box("IsRegExpEdit", STextFindItemRegExp, Top + 44);
  REExamplesBtn = new TUiButton(this);
  REExamplesBtn->SetName("REExamplesBtn");
  // The right edge is 8 + 370 + 35 = 413, in line with the expression button of the find row.
  // Being 25 high, the button starts 4 above the box it belongs to.
  REExamplesBtn->SetBounds(FieldLeft + FieldWidth + 35 - 120, Top + 40, 120, 25);
  REExamplesBtn->SetCaption(VtLoadResString(STextFindItemREExamples));
  REExamplesBtn->SetHelpKeyword(TextREExamplesHelp);
  REExamplesBtn->SetParent(this);
  return Top + 44 + 20 + 12;
}

TVtFindDef TTextFindItemDialog::GetFindDef() const
{
  return {CaseSensitiveEdit->Checked(), FindStrEdit->Text(), IsRegExpEdit->Checked(), WholeWordsEdit->Checked()};
}

void TTextFindItemDialog::SetFindDef(const TVtFindDef& Def)
{
  FindStrEdit->SetText(Def.FindStr);
  CaseSensitiveEdit->SetChecked(Def.CaseSensitive);
  WholeWordsEdit->SetChecked(Def.WholeWords);
  IsRegExpEdit->SetChecked(Def.IsRegExp);
}

bool TTextFindItemDialog::CanConfirm() const { return !FindStrEdit->Text().empty(); }

void TTextFindItemDialog::EnableControls()
{
  const bool re = IsRegExpEdit->Checked();
  // The tick itself is left alone, so it is still there when the expression box is cleared again.
  WholeWordsEdit->SetEnabled(!re);
  REExamplesBtn->SetEnabled(re);
  // OkBtn is null until AddButtons has run, so this can be called while the rows are still being
  // built.
  if (OkBtn) OkBtn->SetEnabled(CanConfirm());
}

void TTextFindItemDialog::SomethingChanged(void* /*Sender*/) { EnableControls(); }

void TTextFindItemDialog::FormShow(void* /*Sender*/) { EnableControls(); }

void TTextFindItemDialog::FindREItemClick(void* Sender)
{
  FileFindInsertRE(*FindStrEdit, static_cast<TUiMenuItem*>(Sender)->Tag());
  // The inserted element has a meaning only in an expression, so the box is ticked along with it.
  IsRegExpEdit->SetChecked(true);
  EnableControls();
}

// Setting mrNone takes back the result of the OK press and keeps the dialog open; returning with
// the result untouched lets it close.
void TTextFindItemDialog::OKClick(void* /*Sender*/)
{
  if (!CanConfirm()) {
    SetModalResult(mrNone);
    return;
  }
  const std::string error = TVtFind::ValidateEx(GetFindDef(), ReplaceStr());
  if (error.empty()) return;
  SetModalResult(mrNone);
  DvMessageDlgAsync(this, error, mtError, {mbOK}, TVtModalResultProc());
}

void TTextFindItemDialog::ShowForList(TVtPersistentObjList& List, int TargetIndex,
                                      std::function<void(TTextFindItem&)> Write, TVtModalDoneProc Done)
{
  Autorelease();
  EnableControls();
  // The list outlives the dialog: its page or view waits for the answer.
  TVtPersistentObjList* list = &List;
  ShowModalAsync(TVtModalDoneProc([list, TargetIndex, Write = std::move(Write), Done = std::move(Done)](bool Ok) {
    // The index is checked against the count at the time of the answer, not of the call. With 3
    // items, 0 to 2 overwrite an item, while 3 first appends one of the list's class 0. The cast
    // needs the items to derive from TTextFindItem.
    if (Ok && TargetIndex >= 0 && TargetIndex <= list->Count()) {
      if (TargetIndex == list->Count()) list->Add(list->ItemClasses(0));
      Write(*static_cast<TTextFindItem*>(list->Items(TargetIndex)));
    }
    // Runs after Write, so a confirmed change is already in the list, and runs on cancel too.
    if (Done) Done(Ok);
  }));
}
