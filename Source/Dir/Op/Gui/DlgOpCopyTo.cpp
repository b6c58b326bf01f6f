/*
 * Adds a destination bar, a folder structure choice and, for a move, a warning row to the base
 * dialog. The constructors build the rows and then call Rebind, which copies the model's state
 * into the controls; the user's changes go from the handlers to the model. A move dialog runs the
 * copy dialog's constructor first, so it is bound once before its own row exists.
 */
#include "DlgOpCopyTo.h"

#include "DvSpecDlgs.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"

#include <vector>

namespace {

// In the order of TOpCopyToStructure, as the names and buttons below are: DirStructureClick casts
// a button's index to that type.
constexpr const TVtResourceString* DirStructureCaptions[] = {&SOpDirKeepRelative, &SOpDirKeepBase, &SOpDirFlatten};

std::vector<std::string> CopyToItems(const TUiSpecComboBar& Edit)
{
  std::vector<std::string> items;
  for (int i = 0; i < Edit.Items().Count(); ++i) items.push_back(Edit.Items().Strings(i));
  return items;
}

}  // namespace

TOpCopyToDialog::TOpCopyToDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyToDialog(AOwner, std::make_unique<TOpCopyToDialogModel>(ASession, AOwner))
{
}

TOpCopyToDialog::TOpCopyToDialog(TComponent* AOwner, std::unique_ptr<TOpCopyToDialogModel> AModel)
    : TOpBaseDialog(AOwner, std::move(AModel))
{
  SetCaption(CopyToModel().Caption());
  ActionDescLbl->SetCaption(CopyToModel().ActionText());
  TUiPanel* row = AddActionRow(30);
  DirEdit = new TUiSpecComboBar(this);
  DirEdit->SetName("DirEdit");
  DirEdit->SetParent(row);
  DirEdit->SetBounds(72, 0, 360, 24);
  DirEdit->SetIsMRU(false);
  DirEdit->SetOnChange(VtMethod<&TOpCopyToDialog::DirEditChange>(this));
  DirEdit->SetOnBrowse(VtMethod<&TOpCopyToDialog::DirBrowse>(this));
  ActionDescLbl->SetFocusControl(DirEdit);

  DirStructurePanel = AddActionRow(76);
  DirStructurePanel->SetName("DirStructurePanel");
  DirStructureLbl = new TUiLabel(this);
  DirStructureLbl->SetName("DirStructureLbl");
  DirStructureLbl->SetParent(DirStructurePanel);
  DirStructureLbl->SetBounds(72, 0, 300, 15);
  DirStructureLbl->SetCaption(VtLoadResString(SOpDirStructure));
  static constexpr const char* Names[] = {"DirKeepRelativeEdit", "DirKeepBaseEdit", "DirFlattenEdit"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new TUiRadioButton(this);
    radio->SetName(Names[i]);
    radio->SetParent(DirStructurePanel);
    // The buttons start at 18, 36 and 54; the last ends at 73, within the row's 76 pixels.
    radio->SetBounds(84, 18 + i * 18, 300, 19);
    radio->SetCaption(VtLoadResString(*DirStructureCaptions[i]));
    radio->OnClick = VtMethod<&TOpCopyToDialog::DirStructureClick>(this);
    DirStructureEdits[i] = radio;
  }
  Rebind();
}

void TOpCopyToDialog::Bind()
{
  TOpBaseDialog::Bind();
  if (!DirEdit) return;
  TOpCopyToDialogModel& model = CopyToModel();
  // The proposals come with the selection; what the user typed stays.
  if (CopyToItems(*DirEdit) != model.DirItems()) {
    // Reached only when the model's list differs from the one shown. The text is then replaced
    // along with the list, while a rebind with an unchanged list leaves the text alone.
    DirEdit->Items().BeginUpdate();
    DirEdit->Items().Clear();
    for (const std::string& item : model.DirItems()) DirEdit->Items().Add(item);
    DirEdit->Items().EndUpdate();
    if (DirEdit->Text() != model.DirText()) DirEdit->SetText(model.DirText());
  }
  DirStructurePanel->SetVisible(model.DirStructurePanelVisible());
  for (int i = 0; i < 3; ++i) DirStructureEdits[i]->SetChecked2(model.DirStructure() == i);
}

// Replaces the base's handling altogether: the model's answer decides whether the dialog may
// close.
bool TOpCopyToDialog::CloseWithOk() { return CopyToModel().OkClick(); }

// Typing updates the model and then just the OK button, whose state depends on the model; the
// other controls aren't bound again at each keystroke.
void TOpCopyToDialog::DirEditChange(void*)
{
  if (Binding()) return;
  CopyToModel().DirEditChange(DirEdit->Text());
  OkBtn->SetEnabled(Model().OkBtn().Enabled);
}

void TOpCopyToDialog::DirBrowse(void*, const std::string& ASpec, TUiSpecKind AKind, const TVtBrowseModalDoneProc& ADone)
{
  DvDirBrowse(this, ASpec, AKind, ADone);
}

void TOpCopyToDialog::DirStructureClick(void* Sender)
{
  if (Binding()) return;
  for (int i = 0; i < 3; ++i)
    if (Sender == DirStructureEdits[i]) CopyToModel().DirStructureClick(static_cast<TOpCopyToStructure>(i));
}

TOpMoveToDialog::TOpMoveToDialog(TComponent* AOwner, TDirSession& ASession)
    : TOpCopyToDialog(AOwner, std::make_unique<TOpMoveToDialogModel>(ASession, AOwner))
{
  HiddenWarnRow = AddActionWarning(static_cast<TOpMoveToDialogModel&>(Model()).HiddenWarnText());
  // The Rebind in the copy dialog's constructor could not reach this class's Bind, so the warning
  // row gets its first visibility here.
  Rebind();
}

void TOpMoveToDialog::Bind()
{
  TOpCopyToDialog::Bind();
  if (HiddenWarnRow) HiddenWarnRow->SetVisible(static_cast<TOpMoveToDialogModel&>(Model()).HiddenWarnVisible());
}
