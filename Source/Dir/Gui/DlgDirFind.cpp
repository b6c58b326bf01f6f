/*
 * Shows the find options of the folder views and keeps them in the shared DirFindState. DoShow
 * loads the controls from that state, and CloseQuery writes them back once the input is accepted.
 * The caller's Done receives only OK or not, so the search text, options, sides and the choice
 * between finding one and selecting all travel through the state. OkClick has to run before
 * CloseQuery, which stores the flag it sets.
 */
#include "DlgDirFind.h"

#include "DirFind.h"
#include "DvMsgDlgs.h"
#include "FrameFileFind.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"

namespace {

// Owner and Parent are separate because the side boxes belong to the dialog but sit in
// OptionsPanel. The position counts from Parent: the centre box at 96, 22 in a panel at 12, 176
// appears at 108, 198 in the dialog.
TUiCheckBox* FindCheckBox(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width)
{
  auto* box = new TUiCheckBox(Owner);
  box->SetName(Name);
  box->SetParent(Parent);
  box->SetBounds(Left, Top, Width, 19);
  return box;
}

}  // namespace

TDirFindDialog::TDirFindDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirFindDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(337);
    SetClientHeight(278);
    SetHelpKeyword("DlgDirFind");
    FindStrLbl = new TUiLabel(this);
    FindStrLbl->SetName("FindStrLbl");
    FindStrLbl->SetParent(this);
    FindStrLbl->SetBounds(12, 12, 290, 15);
    FindStrEdit = new TUiComboBox(this);
    FindStrEdit->SetName("FindStrEdit");
    FindStrEdit->SetParent(this);
    FindStrEdit->SetBounds(12, 30, 276, 23);
    FindStrEdit->SetIsMRU(true);
    FindStrEdit->OnChange = VtMethod<&TDirFindDialog::SomethingChangedClick>(this);
    FindStrLbl->SetFocusControl(FindStrEdit);
    FindREBtn = new TUiSpeedButton(this);
    FindREBtn->SetName("FindREBtn");
    FindREBtn->SetParent(this);
    FindREBtn->SetBounds(292, 30, 36, 23);
    FindREBtn->SetCaption("(.*)");
    FindREBtn->SetShowCaption(true);
    FindREBtn->SetDropDown(true);
    FindREBtn->SetDropDownOnClick(true);
    FindREPopup = FileFindCreateREPopup(this, "FindREPopup", VtMethod<&TDirFindDialog::FindREItemClick>(this));
    FindREBtn->SetPopupMenu(FindREPopup);
    CaseSensitiveEdit = FindCheckBox(this, this, "CaseSensitiveEdit", 12, 62, 200);
    WholeWordsEdit = FindCheckBox(this, this, "WholeWordsEdit", 12, 84, 200);
    IsRegExpEdit = FindCheckBox(this, this, "IsRegExpEdit", 12, 106, 180);
    REHelpBtn = new TUiButton(this);
    REHelpBtn->SetName("REHelpBtn");
    REHelpBtn->SetParent(this);
    REHelpBtn->SetBounds(200, 102, 125, 25);
    REHelpBtn->OnClick = VtMethod<&TDirFindDialog::REHelpClick>(this);
    WrapEdit = FindCheckBox(this, this, "WrapEdit", 12, 128, 200);
    UpEdit = FindCheckBox(this, this, "UpEdit", 12, 150, 200);
    for (TUiCheckBox* box : {CaseSensitiveEdit, WholeWordsEdit, IsRegExpEdit, WrapEdit, UpEdit})
      box->OnClick = VtMethod<&TDirFindDialog::SomethingChangedClick>(this);
    OptionsPanel = new TUiPanel(this);
    OptionsPanel->SetName("OptionsPanel");
    OptionsPanel->SetParent(this);
    OptionsPanel->SetBevelOuter(bvNone);
    OptionsPanel->SetBounds(12, 176, 313, 44);
    SidesLbl = new TUiLabel(this);
    SidesLbl->SetName("SidesLbl");
    SidesLbl->SetParent(OptionsPanel);
    SidesLbl->SetBounds(0, 2, 60, 15);
    LeftSideEdit = FindCheckBox(this, OptionsPanel, "LeftSideEdit", 0, 22, 90);
    CenterSideEdit = FindCheckBox(this, OptionsPanel, "CenterSideEdit", 96, 22, 90);
    RightSideEdit = FindCheckBox(this, OptionsPanel, "RightSideEdit", 192, 22, 90);
    // The side boxes get their own handler, since at least one of them has to stay checked.
    for (TUiCheckBox* box : {LeftSideEdit, CenterSideEdit, RightSideEdit})
      box->OnClick = VtMethod<&TDirFindDialog::SideEditClick>(this);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 230);
    SelectAllBtn = new TUiSpecialBtn(this);
    SelectAllBtn->SetName("SelectAllBtn");
    SelectAllBtn->SetParent(BtnPanel);
    // Gives the same modal result as OK, so CloseQuery validates and stores for both buttons, and
    // only FSelectAll tells them apart.
    SelectAllBtn->SetModalResult(mrOK);
    SelectAllBtn->OnClick = VtMethod<&TDirFindDialog::OkClick>(this);
    OkBtn->OnClick = VtMethod<&TDirFindDialog::OkClick>(this);
    // Replaces the provisional height set at the top, now that the button row exists and its
    // height is known.
    SetClientHeight(230 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SDirFindCaption));
  FindStrLbl->SetCaption(VtLoadResString(SDirFindText));
  FindREBtn->SetHint(VtLoadResString(SDirFindInsertRE));
  CaseSensitiveEdit->SetCaption(VtLoadResString(SDirFindCase));
  WholeWordsEdit->SetCaption(VtLoadResString(SDirFindWholeWords));
  IsRegExpEdit->SetCaption(VtLoadResString(SDirFindIsRegExp));
  REHelpBtn->SetCaption(VtLoadResString(SDirFindREHelp));
  WrapEdit->SetCaption(VtLoadResString(SDirFindWrap));
  UpEdit->SetCaption(VtLoadResString(SDirFindUp));
  SidesLbl->SetCaption(VtLoadResString(SDirFindSides));
  LeftSideEdit->SetCaption(VtLoadResString(SDirFindLeft));
  CenterSideEdit->SetCaption(VtLoadResString(SDirFindCenter));
  RightSideEdit->SetCaption(VtLoadResString(SDirFindRight));
  SelectAllBtn->SetCaption(VtLoadResString(SDirFindSelectAll));
}

void TDirFindDialog::ShowModalAsyncEx(TComponent* AOwner, bool AHasCenter, TVtModalDoneProc Done)
{
  auto* dialog = new TDirFindDialog(AOwner);
  dialog->Autorelease();
  // Must be set before the dialog is shown, because DoShow reads it to decide whether the centre
  // box stays.
  dialog->HasCenter = AHasCenter;
  dialog->ShowModalAsync(std::move(Done));
}

void TDirFindDialog::DoShow()
{
  if (!HasCenter && CenterSideEdit) {
    // The shift is measured from the controls, not written as a constant, so it follows their
    // actual positions. At the design positions it is 96 - 0 = 96: the right box moves from 192 to
    // 96 and the panel narrows from 313 to 217.
    const int shift = CenterSideEdit->Left() - LeftSideEdit->Left();
    RightSideEdit->SetLeft(RightSideEdit->Left() - shift);
    delete CenterSideEdit;
    // The null pointer marks a dialog without a centre from here on: the code below, SideEditClick
    // and CloseQuery test it, and a repeated DoShow skips this block.
    CenterSideEdit = nullptr;
    OptionsPanel->SetWidth(OptionsPanel->Width() - shift);
  }
  const TDirFindState& state = DirFindState();
  TStrings& items = FindStrEdit->Items();
  items.Clear();
  for (int i = 0; i < state.FindItems().Count(); ++i) items.Add(state.FindItems().Strings(i));
  // With an empty history the text is left as it is, and an empty text keeps both OK and Select
  // All disabled.
  if (items.Count() > 0) FindStrEdit->SetText2(items.Strings(0));
  CaseSensitiveEdit->SetChecked2(state.CaseSensitive());
  WholeWordsEdit->SetChecked2(state.WholeWords());
  IsRegExpEdit->SetChecked2(state.IsRegExp());
  WrapEdit->SetChecked2(state.Wrap());
  UpEdit->SetChecked2(state.Up());
  TDirSides sides = state.Sides();
  // A stored centre side cannot be shown without its box. If the state holds only the centre, the
  // set becomes empty here and the next line falls back to the left, so the dialog opens with a
  // side checked, as SideEditClick expects.
  if (!CenterSideEdit) sides.Exclude(dsCenter);
  if (sides.Empty()) sides.Include(dsLeft);
  LeftSideEdit->SetChecked2(sides.Contains(dsLeft));
  if (CenterSideEdit) CenterSideEdit->SetChecked2(sides.Contains(dsCenter));
  RightSideEdit->SetChecked2(sides.Contains(dsRight));
  EnableControls();
  TDvDialog::DoShow();
}

void TDirFindDialog::EnableControls()
{
  const bool regExp = IsRegExpEdit->Checked();
  // The box is disabled but not unchecked, so the user's choice is back when the expression option
  // is turned off.
  WholeWordsEdit->SetEnabled(!regExp);
  REHelpBtn->SetEnabled(regExp);
  const bool text = !FindStrEdit->Text().empty();
  OkBtn->SetEnabled(text);
  SelectAllBtn->SetEnabled(text);
}

void TDirFindDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// Keeps at least one side checked by turning on another when the last one is cleared. Clearing the
// left checks the centre, or the right if there is no centre; clearing the centre or the right
// checks the left. If SetChecked2 raises OnClick itself, the nested call finds a side checked and
// changes nothing more.
void TDirFindDialog::SideEditClick(void* Sender)
{
  const bool any = LeftSideEdit->Checked() || RightSideEdit->Checked() || (CenterSideEdit && CenterSideEdit->Checked());
  if (!any) {
    if (Sender != LeftSideEdit)
      LeftSideEdit->SetChecked2(true);
    else if (CenterSideEdit)
      CenterSideEdit->SetChecked2(true);
    else
      RightSideEdit->SetChecked2(true);
  }
  EnableControls();
}

void TDirFindDialog::FindREItemClick(void* Sender)
{
  auto* item = static_cast<TComponent*>(Sender);
  // An inserted element has its meaning only in an expression, so the option is turned on along
  // with it.
  IsRegExpEdit->SetChecked2(true);
  FileFindInsertRE(*FindStrEdit, item->Tag());
  EnableControls();
}

void TDirFindDialog::REHelpClick(void* /*Sender*/) { InvokeHelpTopic("Sample_Regular_Expressions"); }

// Both buttons come here, so the flag is set afresh on each click. If Select All was refused for
// an invalid expression and the user then corrects it and presses OK, the flag goes back to false.
void TDirFindDialog::OkClick(void* Sender) { FSelectAll = Sender == SelectAllBtn; }

// Nothing is stored until every check has passed, so Cancel or a refused expression leaves the
// state and its history unchanged. Returning false keeps the dialog open.
bool TDirFindDialog::CloseQuery()
{
  if (!TDvDialog::CloseQuery()) return false;
  if (ModalResult() != mrOK) return true;
  TVtFindDef def;
  def.FindStr = FindStrEdit->Text();
  def.CaseSensitive = CaseSensitiveEdit->Checked();
  def.WholeWords = WholeWordsEdit->Checked();
  def.IsRegExp = IsRegExpEdit->Checked();
  // There is no replacement in this dialog, so an empty one is passed and only the find text can
  // be at fault.
  if (const std::string error = TVtFind::ValidateEx(def, {}); !error.empty()) {
    DvMessageDlgAsync(this, error, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
    return false;
  }
  TDirFindState& state = DirFindState();
  state.FindItems().Add(def.FindStr);
  state.SetBools(TDirFindState::ipCaseSensitive, def.CaseSensitive);
  state.SetBools(TDirFindState::ipWholeWords, def.WholeWords);
  state.SetBools(TDirFindState::ipIsRegExp, def.IsRegExp);
  state.SetBools(TDirFindState::ipWrap, WrapEdit->Checked());
  state.SetBools(TDirFindState::ipUp, UpEdit->Checked());
  TDirSides sides;
  if (LeftSideEdit->Checked()) sides.Include(dsLeft);
  if (RightSideEdit->Checked()) sides.Include(dsRight);
  // Without a centre box the stored centre choice is carried over, so a two-sided search does not
  // erase it for three-sided views. With left and centre stored and only the right checked now,
  // the result is right and centre. This has to read the old sides before SetSides replaces them.
  if (CenterSideEdit ? CenterSideEdit->Checked() : state.Sides().Contains(dsCenter)) sides.Include(dsCenter);
  state.SetSides(sides);
  state.SetBools(TDirFindState::ipAll, FSelectAll);
  // Comes last so that the saved state includes every value set above.
  state.Save();
  return true;
}
