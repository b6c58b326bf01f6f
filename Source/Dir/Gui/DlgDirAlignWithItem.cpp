/*
 * Builds the dialog in code, fills it from one list item and hands the answer back to the list.
 * Control runs from ShowModalAsyncEx through DoShow to CloseQuery, which tries the input on a
 * throwaway item, and then to the completion callback, which puts the same input into a second
 * item and copies that into the list. The list is touched only in that callback. Changes to the
 * fields, the check box and the radio buttons lead to EnableControls, which derives the button
 * states from the current control values.
 */
#include "DlgDirAlignWithItem.h"

#include "ActnGeneral.h"
#include "DirPageControls.h"
#include "DirRules.h"
#include "DvMsgDlgs.h"
#include "FrameFileFind.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtFind.h"

#include <utility>

namespace {
inline constexpr TVtResourceString SAwFind{"dlgdiralignwithitem.sfind", "&Align file (or folder):"};
inline constexpr TVtResourceString SAwReplace{"dlgdiralignwithitem.sreplace", "&with file (or folder):"};
inline constexpr TVtResourceString SAwInsertRE{"dlgdiralignwithitem.sinsertre", "Insert Regular Expression Element"};
inline constexpr TVtResourceString SAwIsRegExp{"dlgdiralignwithitem.sisregexp", "Regular e&xpression"};
inline constexpr TVtResourceString SAwREHelp{"dlgdiralignwithitem.srehelp", "RE Example&s"};
inline constexpr TVtResourceString SAwPathMask{"dlgdiralignwithitem.spathmask", "Li&mit to this folder:"};
inline constexpr TVtResourceString SAwSide{"dlgdiralignwithitem.sside", "Side:"};
inline constexpr TVtResourceString SAwLeft{"dlgdiralignwithitem.sleft", "&Left"};
inline constexpr TVtResourceString SAwRight{"dlgdiralignwithitem.sright", "&Right"};
constexpr int AwFieldLeft = 12, AwFieldWidth = 300, AwDesignWidth = 364;

// Edit must already have its final bounds, since the button is placed from them. For an edit at 12
// with width 300 it starts at 12 + 300 + 4 = 316 and ends at 352, which leaves the same 12 pixel
// margin on the right of the 364 wide dialog as on the left.
TUiSpeedButton* REButton(TDvDialog& Dialog, const char* Name, TWinControl* Edit, TUiPopupMenu* Popup)
{
  auto* b = DirPageMake<TUiSpeedButton>(&Dialog, &Dialog, Name, Edit->Left() + Edit->Width() + 4, Edit->Top(), 36,
                                        Edit->Height());
  b->SetCaption("(.*)");
  b->SetShowCaption(true);
  b->SetDropDown(true);
  b->SetDropDownOnClick(true);
  b->SetPopupMenu(Popup);
  b->SetHint(VtLoadResString(SAwInsertRE));
  b->SetShowHint(true);
  return b;
}
}  // namespace

bool DirREExamplesShown() { return !DvMakerWebAddress().empty(); }

TDirAlignWithItemDialog::TDirAlignWithItemDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirAlignWithItemDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(AwDesignWidth);
    SetHelpKeyword("DlgDirAlignWithItem");
    // One handler serves every input, so a new input that affects the buttons has to be connected
    // to it as well.
    const TNotifyEvent changed = VtMethod<&TDirAlignWithItemDialog::SomethingChangedClick>(this);
    FindStrLbl = DirPageMake<TUiLabel>(this, this, "FindStrLbl", AwFieldLeft, 12, AwFieldWidth, 15);
    FindStrEdit = DirPageMake<TUiEdit>(this, this, "FindStrEdit", AwFieldLeft, 30, AwFieldWidth, 23);
    FindStrEdit->OnChange = changed;
    FindStrLbl->SetFocusControl(FindStrEdit);
    FindREPopup = FileFindCreateREPopup(this, "FindREPopup", VtMethod<&TDirAlignWithItemDialog::FindREItemClick>(this));
    FindREBtn = REButton(*this, "FindREBtn", FindStrEdit, FindREPopup);
    ReplaceStrLbl = DirPageMake<TUiLabel>(this, this, "ReplaceStrLbl", AwFieldLeft, 62, AwFieldWidth, 15);
    ReplaceStrEdit = DirPageMake<TUiEdit>(this, this, "ReplaceStrEdit", AwFieldLeft, 80, AwFieldWidth, 23);
    ReplaceStrEdit->OnChange = changed;
    ReplaceStrLbl->SetFocusControl(ReplaceStrEdit);
    ReplaceREPopup = FileFindCreateREPopup(this, "ReplaceREPopup",
                                           VtMethod<&TDirAlignWithItemDialog::ReplaceREItemClick>(this),
                                           TFileFindREMenu::Replace);
    ReplaceREBtn = REButton(*this, "ReplaceREBtn", ReplaceStrEdit, ReplaceREPopup);
    IsRegExpEdit = DirPageMake<TUiCheckBox>(this, this, "IsRegExpEdit", AwFieldLeft, 114, 180, 20);
    IsRegExpEdit->OnClick = changed;
    REHelpBtn = DirPageMake<TUiButton>(this, this, "REHelpBtn", 200, 111, 125, 25);
    REHelpBtn->OnClick = VtMethod<&TDirAlignWithItemDialog::REHelpClick>(this);
    PathMaskLbl = DirPageMake<TUiLabel>(this, this, "PathMaskLbl", AwFieldLeft, 144, AwFieldWidth, 15);
    PathMaskEdit = DirPageMake<TUiEdit>(this, this, "PathMaskEdit", AwFieldLeft, 162, AwFieldWidth, 23);
    PathMaskEdit->OnChange = changed;
    PathMaskLbl->SetFocusControl(PathMaskEdit);
    IsSrcPanel = DirPageMake<TUiPanel>(this, this, "IsSrcPanel", AwFieldLeft, 194, AwFieldWidth, 24);
    IsSrcPanel->SetBevelOuter(bvNone);
    // The label and the radio buttons are placed inside the panel, so their positions count from
    // its corner: 64 here is 12 + 64 = 76 in the dialog.
    IsSrcLbl = DirPageMake<TUiLabel>(IsSrcPanel, this, "IsSrcLbl", 0, 4, 60, 15);
    LeftIsSrcEdit = DirPageMake<TUiRadioButton>(IsSrcPanel, this, "LeftIsSrcEdit", 64, 1, 90, 22);
    RightIsSrcEdit = DirPageMake<TUiRadioButton>(IsSrcPanel, this, "RightIsSrcEdit", 160, 1, 90, 22);
    LeftIsSrcEdit->OnClick = changed;
    RightIsSrcEdit->OnClick = changed;
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 228);
    // The height can be set only after AddOkCancelRow, which fills in BtnPanel.
    SetClientHeight(228 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SDirAlignWithItemCaption));
  FindStrLbl->SetCaption(VtLoadResString(SAwFind));
  ReplaceStrLbl->SetCaption(VtLoadResString(SAwReplace));
  IsRegExpEdit->SetCaption(VtLoadResString(SAwIsRegExp));
  REHelpBtn->SetCaption(VtLoadResString(SAwREHelp));
  // Visibility is settled once, here. EnableControls only changes the enabled state, so it never
  // brings a hidden button back.
  REHelpBtn->SetVisible(DirREExamplesShown());
  PathMaskLbl->SetCaption(VtLoadResString(SAwPathMask));
  IsSrcLbl->SetCaption(VtLoadResString(SAwSide));
  LeftIsSrcEdit->SetCaption(VtLoadResString(SAwLeft));
  RightIsSrcEdit->SetCaption(VtLoadResString(SAwRight));
}

TDirAlignWithItemDialog* TDirAlignWithItemDialog::ShowModalAsyncEx(TComponent* AOwner, TDirAlignWithList& List,
                                                                   int EditIndex, int TargetIndex,
                                                                   TVtModalDoneProc Done)
{
  auto* dialog = new TDirAlignWithItemDialog(AOwner);
  dialog->Autorelease();
  if (EditIndex >= 0 && EditIndex < List.Count()) {
    const TDirAlignWithItem& item = *List.Items(EditIndex);
    dialog->FindStrEdit->SetText(item.FindText());
    dialog->ReplaceStrEdit->SetText(item.ReplaceText());
    dialog->IsRegExpEdit->SetChecked2(item.IsRegExp());
    dialog->PathMaskEdit->SetText(item.PathMask());
    (item.LeftIsSrc() ? dialog->LeftIsSrcEdit : dialog->RightIsSrcEdit)->SetChecked2(true);
  } else {
    dialog->LeftIsSrcEdit->SetChecked2(true);
  }
  // The list outlives the dialog: its page waits for the answer.
  TDirAlignWithList* list = &List;
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, list, TargetIndex, Done = std::move(Done)](bool Ok) {
    // The range is checked against the count at the time of the answer, not the count when the
    // dialog was opened.
    if (Ok && TargetIndex >= 0 && TargetIndex <= list->Count()) {
      // Written into a new item first: a refused expression leaves the list as it was.
      auto item = std::make_unique<TDirAlignWithItem>();
      // Keep the flag, the two texts and the mask in the same order as in CloseQuery's probe, so
      // that both items go through the same states and what passed there passes here.
      item->SetIsRegExp(dialog->IsRegExpEdit->Checked());
      item->SetFindStr(dialog->FindStrEdit->Text());
      item->SetReplaceStr(dialog->ReplaceStrEdit->Text());
      item->SetPathMask(dialog->PathMaskEdit->Text());
      item->SetLeftIsSrc(dialog->LeftIsSrcEdit->Checked());
      // With three items and TargetIndex 3, Add raises the count to 4 and makes index 3 valid for
      // the Assign below. It comes after the setters, so an exception from one of them leaves no
      // blank item at the end of the list.
      if (TargetIndex == list->Count()) list->Add(&TDirAlignWithItem::ClassRec);
      list->Items(TargetIndex)->Assign(*item);
    }
    // Runs for Cancel too, with Ok false, so the caller gets an answer either way.
    if (Done) Done(Ok);
  }));
  return dialog;
}

void TDirAlignWithItemDialog::DoShow()
{
  // Needed for a blank new item as well: no text was set for it, so no change event can be relied
  // on to have disabled OK.
  EnableControls();
  TDvDialog::DoShow();
}

void TDirAlignWithItemDialog::EnableControls()
{
  REHelpBtn->SetEnabled(IsRegExpEdit->Checked());
  // The folder limit is optional and is left out of this test.
  OkBtn->SetEnabled(!FindStrEdit->Text().empty() && !ReplaceStrEdit->Text().empty());
}

void TDirAlignWithItemDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// Sender must be the clicked menu item, passed as a TComponent pointer, because the cast from
// void* is unchecked. Its Tag tells FileFindInsertRE which element to insert.
void TDirAlignWithItemDialog::FindREItemClick(void* Sender)
{
  IsRegExpEdit->SetChecked2(true);
  FileFindInsertRE(*FindStrEdit, static_cast<TComponent*>(Sender)->Tag());
  EnableControls();
}

void TDirAlignWithItemDialog::ReplaceREItemClick(void* Sender)
{
  // The check box covers both fields, so inserting an element into the replacement also turns the
  // find text into an expression.
  IsRegExpEdit->SetChecked2(true);
  FileFindInsertRE(*ReplaceStrEdit, static_cast<TComponent*>(Sender)->Tag());
  EnableControls();
}

void TDirAlignWithItemDialog::REHelpClick(void* /*Sender*/) { InvokeHelpTopic(DirREExamplesTopic); }

// Returning false keeps the dialog open. The base class may refuse first, and any result other
// than OK closes without a check, so Cancel works with an invalid expression in the field. The
// first error found is the one shown.
bool TDirAlignWithItemDialog::CloseQuery()
{
  if (!TDvDialog::CloseQuery()) return false;
  if (ModalResult() != mrOK) return true;
  TVtFindDef def;
  def.FindStr = FindStrEdit->Text();
  def.IsRegExp = IsRegExpEdit->Checked();
  std::string error = TVtFind::ValidateEx(def, ReplaceStrEdit->Text());
  if (error.empty()) {
    // The rules compile the item's own expression and folder masks too.
    try {
      // The probe exists only for the exceptions its setters throw, and is then discarded. It is
      // also the only check the folder mask gets, since ValidateEx above receives just the find
      // definition and the replacement. Exceptions not derived from EVtException are not caught
      // here.
      TDirAlignWithItem probe;
      probe.SetIsRegExp(def.IsRegExp);
      probe.SetFindStr(def.FindStr);
      probe.SetReplaceStr(ReplaceStrEdit->Text());
      probe.SetPathMask(PathMaskEdit->Text());
    } catch (const EVtException& E) {
      error = E.Message();
    }
  }
  if (error.empty()) return true;
  // The message's completion does nothing, because false is returned below whatever becomes of the
  // message.
  DvMessageDlgAsync(this, error, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
  return false;
}
