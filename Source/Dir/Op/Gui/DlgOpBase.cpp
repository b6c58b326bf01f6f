/*
 * Builds the frame of an operation dialog (selection, action rows, filter warning, buttons) and
 * ties it to a model that it owns. User events go to the model, and Rebind copies the model's
 * state back into the controls, with FBinding set so that their own events are ignored. A derived
 * dialog adds its rows in its constructor, extends Bind and calls Rebind once its controls exist.
 * Run lets the model decide whether to ask at all; closing passes through FormCloseQuery, where
 * the model may refuse, and FClosed keeps the model from being closed twice.
 */
#include "DlgOpBase.h"

#include "DlgOpFiltered.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiWindowShape.h"
#include "VtScopeGuard.h"

#include <cmath>
#include <utility>

namespace {

// The layout at 96 pixels per inch.
constexpr int DlgWidth = 440;
constexpr int SelectionHeight = 124;
constexpr int ActionHeight = 36;
constexpr int WarnHeight = 64;
// Columns by screen position, which is not the order of DlgSides: there the center comes last.
constexpr int SideLefts[] = {132, 236, 340};  // the three columns

// The position here is the index into CheckEdits, RadioEdits and the label arrays, so it must
// agree with the index BuildSide computes: left 0, right 1, center 2.
const TDirSide DlgSides[] = {dsLeft, dsRight, dsCenter};

TUiLabel* DlgLabel(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetAutoSize(false);
  label->SetBounds(Left, Top, Width, 15);
  return label;
}

TUiPanel* DlgPanel(TComponent* Owner, TWinControl* Parent, const char* Name, int Height, TAlign Align)
{
  auto* panel = new TUiPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetCaption({});
  panel->SetHeight(Height);
  panel->SetAlign(Align);
  return panel;
}

}  // namespace

TOpBaseDialog::TOpBaseDialog(TComponent* AOwner, std::unique_ptr<TOpBaseDialogModel> AModel)
    : TDvDialog(AOwner), FModel(std::move(AModel))
{
  // The model is already in place, since BuildControls asks it for the sides. Its events are
  // connected only afterwards, because ModelChanged rebinds and needs the controls.
  Design([this] { BuildControls(); });
  FModel->OnChanged = VtMethod<&TOpBaseDialog::ModelChanged>(this);
  FModel->OnRunCompleted = VtMethod<&TOpBaseDialog::ModelRunCompleted>(this);
  OnCloseQuery = VtMethod<&TOpBaseDialog::FormCloseQuery>(this);
  // A virtual call from a constructor stops at this class, so only TOpBaseDialog::Bind runs here;
  // a derived dialog must rebind itself.
  Rebind();
}

TOpBaseDialog::~TOpBaseDialog()
{
  // No late event of the model reaches the freed form; a selection still
  // being built is cancelled and waited for before the model goes.
  FModel->OnChanged = {};
  FModel->OnRunCompleted = {};
  // FClosed covers both a close the model has accepted and a run that started without asking; in
  // either case the model must not be closed again.
  if (!FClosed && FModel->Shown()) FModel->Close(false);
}

void TOpBaseDialog::BuildControls()
{
  SetName("OpBaseDialog");
  SetPixelsPerInch(96);
  SetBorderStyle(bsDialog);
  SetClientWidth(DlgWidth);

  SelectionPanel = DlgPanel(this, this, "SelectionPanel", SelectionHeight, alTop);
  SelectionLbl = DlgLabel(this, SelectionPanel, "SelectionLbl", 8, 8, 110);
  SelectionLbl->SetCaption(VtLoadResString(SOpDlgSelection));
  WindowShape = new TUiWindowShape(this);
  WindowShape->SetName("WindowShape");
  WindowShape->SetParent(SelectionPanel);
  WindowShape->SetBounds(16, 28, 99, 91);
  WindowShape->OnMouseDown = VtMethod<&TOpBaseDialog::WindowShapeMouseDown>(this);
  // The image manager may be null; the shape then simply gets no images.
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    WindowShape->SetImages(images->MainImages);
    WindowShape->SetLeftImageIndex(imgSelectAll);
    WindowShape->SetRightImageIndex(imgSelectAll);
  }
  // The columns in the picture's order: left, center, right.
  const bool center = FModel->DialogSides().Contains(dsCenter);
  // Without a center the right side takes the second column, at 236. With one it moves to 340 and
  // the center stands at 236.
  BuildSide(dsLeft, SideLefts[0]);
  BuildSide(dsRight, SideLefts[center ? 2 : 1]);
  if (center) {
    BuildSide(dsCenter, SideLefts[1]);
    WindowShape->SetShowCenter(true);
    WindowShape->SetCenterImageIndex(imgSelectAll);
  }
  BuildProgressLbl = DlgLabel(this, SelectionPanel, "BuildProgressLbl", SideLefts[0], 102, DlgWidth - SideLefts[0] - 8);

  ActionPanel = DlgPanel(this, this, "ActionPanel", ActionHeight, alTop);
  // Panels aligned to the top stack in the order of their tops, so each is first placed below the
  // one before it.
  ActionPanel->SetTop(SelectionHeight);
  ActionHeadRow = DlgPanel(this, ActionPanel, "ActionHeadRow", ActionHeight, alTop);
  ActionBevel = new TUiBevel(this);
  ActionBevel->SetName("ActionBevel");
  ActionBevel->SetParent(ActionHeadRow);
  ActionBevel->SetShape(bsTopLine);
  ActionBevel->SetBounds(8, 2, DlgWidth - 16, 2);
  ActionLbl = DlgLabel(this, ActionHeadRow, "ActionLbl", 8, 12, 60);
  ActionLbl->SetCaption(VtLoadResString(SOpDlgAction));
  ActionDescLbl = DlgLabel(this, ActionHeadRow, "ActionDescLbl", 72, 12, DlgWidth - 80);

  FilteredWarnPanel = DlgPanel(this, this, "FilteredWarnPanel", WarnHeight, alTop);
  FilteredWarnPanel->SetTop(SelectionHeight + ActionHeight);
  FilteredWarnLbl = DlgLabel(this, FilteredWarnPanel, "FilteredWarnLbl", 8, 8, 60);
  FilteredWarnLbl->SetCaption(VtLoadResString(SOpDlgFilters));
  FilteredWarnImage = new TUiImage(this);
  FilteredWarnImage->SetName("FilteredWarnImage");
  FilteredWarnImage->SetParent(FilteredWarnPanel);
  FilteredWarnImage->SetBounds(72, 7, 16, 16);
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    FilteredWarnImage->SetImages(images->MainImages);
    FilteredWarnImage->SetImageIndex(imgWarning);
  }
  FilteredWarnDescLbl = DlgLabel(this, FilteredWarnPanel, "FilteredWarnDescLbl", 94, 8, DlgWidth - 94 - 36);
  FilteredWarnDescLbl->SetHeight(30);
  FilteredWarnDescLbl->SetWordWrap(true);
  FilteredWarnDescLbl->SetCaption(VtLoadResString(SOpDlgFilteredWarn));
  ShowFilteredBtn = new TUiSpeedButton(this);
  ShowFilteredBtn->SetName("ShowFilteredBtn");
  ShowFilteredBtn->SetParent(FilteredWarnPanel);
  ShowFilteredBtn->SetBounds(DlgWidth - 31, 4, 23, 22);
  ShowFilteredBtn->SetHint(VtLoadResString(SOpDlgShowFiltered));
  ShowFilteredBtn->SetShowHint(true);
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    ShowFilteredBtn->SetImages(images->MainImages);
    ShowFilteredBtn->SetImageIndex(imgFilters);
  }
  ShowFilteredBtn->OnClick = VtMethod<&TOpBaseDialog::ShowFilteredClick>(this);
  IncludeFilteredEdit = new TUiCheckBox(this);
  IncludeFilteredEdit->SetName("IncludeFilteredEdit");
  IncludeFilteredEdit->SetParent(FilteredWarnPanel);
  IncludeFilteredEdit->SetBounds(94, 40, DlgWidth - 102, 19);
  IncludeFilteredEdit->SetCaption(VtLoadResString(SOpDlgIncludeFiltered));
  IncludeFilteredEdit->OnClick = VtMethod<&TOpBaseDialog::IncludeFilteredClick>(this);

  BtnPanel = new TUiBtnPanel(this);
  BtnPanel->SetName("BtnPanel");
  BtnPanel->SetParent(this);
  BtnPanel->SetTop(SelectionHeight + ActionHeight + WarnHeight);
  DontShowAgainEdit = new TUiCheckBox(this);
  DontShowAgainEdit->SetName("DontShowAgainEdit");
  DontShowAgainEdit->SetParent(BtnPanel);
  DontShowAgainEdit->SetBounds(8, 12, 150, 19);
  DontShowAgainEdit->SetCaption(VtLoadResString(SOpDlgDontShowAgain));
  DontShowAgainEdit->OnClick = VtMethod<&TOpBaseDialog::DontShowAgainClick>(this);
  OkBtn = new TUiOkBtn(this);
  OkBtn->SetName("OkBtn");
  OkBtn->SetParent(BtnPanel);
  OkBtn->SetCaption(VtLoadResString(SOpDlgStart));
  CancelBtn = new TUiCancelBtn(this);
  CancelBtn->SetName("CancelBtn");
  CancelBtn->SetParent(BtnPanel);
  // Counts the warning panel as shown: 124 + 36 + 64 = 224 plus the buttons. Later code only adds
  // or subtracts differences, so this start value must be complete.
  SetClientHeight(SelectionHeight + ActionHeight + WarnHeight + BtnPanel->Height());
}

// Creates the controls of one side and stores them under its index. A side that is never built
// leaves null pointers, which Bind skips.
void TOpBaseDialog::BuildSide(TDirSide Side, int Left)
{
  static constexpr const char* Names[3][5] = {
      {"LeftCheckEdit", "LeftRadioEdit", "LeftFilesLbl", "LeftFoldersLbl", "LeftTotalBytesLbl"},
      {"RightCheckEdit", "RightRadioEdit", "RightFilesLbl", "RightFoldersLbl", "RightTotalBytesLbl"},
      {"CenterCheckEdit", "CenterRadioEdit", "CenterFilesLbl", "CenterFoldersLbl", "CenterTotalBytesLbl"},
  };
  static constexpr const TVtResourceString* Captions[3] = {&SOpDlgLeftSide, &SOpDlgRightSide, &SOpDlgCenterSide};
  const int i = Side == dsLeft ? 0 : Side == dsRight ? 1 : 2;
  auto* check = new TUiCheckBox(this);
  check->SetName(Names[i][0]);
  check->SetParent(SelectionPanel);
  check->SetBounds(Left, 26, 100, 19);
  check->SetCaption(VtLoadResString(*Captions[i]));
  check->OnClick = VtMethod<&TOpBaseDialog::SideClick>(this);
  CheckEdits[i] = check;
  // Lies exactly over the check box: both always exist, and Bind shows or hides each as the model
  // says.
  auto* radio = new TUiRadioButton(this);
  radio->SetName(Names[i][1]);
  radio->SetParent(SelectionPanel);
  radio->SetBounds(Left, 26, 100, 19);
  radio->SetCaption(VtLoadResString(*Captions[i]));
  radio->OnClick = VtMethod<&TOpBaseDialog::SideClick>(this);
  RadioEdits[i] = radio;
  FilesLbls[i] = DlgLabel(this, SelectionPanel, Names[i][2], Left + 18, 48, 86);
  FoldersLbls[i] = DlgLabel(this, SelectionPanel, Names[i][3], Left + 18, 64, 86);
  TotalBytesLbls[i] = DlgLabel(this, SelectionPanel, Names[i][4], Left + 18, 80, 86);
}

// Appends a row to the action panel and makes panel and window taller by the same amount. AHeight
// is in units of 96 pixels per inch and is scaled here: 22 at a factor of 1.25 is 27.5, rounded to
// 28.
TUiPanel* TOpBaseDialog::AddActionRow(int AHeight)
{
  const double scale = ScaleFactor();
  const int height = static_cast<int>(std::lround(AHeight * scale));
  // Created unaligned so that its top can be set first; aligned at once, it could land above
  // existing rows.
  TUiPanel* row = DlgPanel(this, ActionPanel, "", height, alNone);
  // Below every row there is: aligned to the top in the order of their tops.
  row->SetTop(ActionPanel->Height());
  row->SetAlign(alTop);
  // The next call places its row at this new height, so the panel must grow with each row.
  ActionPanel->SetHeight(ActionPanel->Height() + height);
  SetClientHeight(ClientHeight() + height);
  return row;
}

// The row is returned so that the caller can show or hide it; FitActionPanel then opens or closes
// the gap.
TUiPanel* TOpBaseDialog::AddActionWarning(const std::string& Text)
{
  TUiPanel* row = AddActionRow(22);
  auto* image = new TUiImage(this);
  image->SetParent(row);
  image->SetBounds(72, 1, 16, 16);
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    image->SetImages(images->MainImages);
    image->SetImageIndex(imgWarning);
  }
  DlgLabel(this, row, "", 94, 2, DlgWidth - 102)->SetCaption(Text);
  return row;
}

// Fits the panel to its visible rows and passes the difference on to the window. With rows of 36,
// 22 and 30 the panel is 88 high; hiding the last makes it 58 and the window 30 shorter.
void TOpBaseDialog::FitActionPanel()
{
  int height = 0;
  for (int i = 0; i < ActionPanel->ControlCount(); ++i)
    if (TControl* row = ActionPanel->Controls(i); row->Visible()) height += row->Height();
  if (height == ActionPanel->Height()) return;
  // Needs the panel's old height, so it must run before the panel is resized.
  SetClientHeight(ClientHeight() + height - ActionPanel->Height());
  ActionPanel->SetHeight(height);
}

void TOpBaseDialog::Rebind()
{
  // The controls' own events while they are set are not the user's.
  const bool nested = FBinding;
  FBinding = true;
  // Restores the earlier value instead of clearing it: a Rebind raised inside another one must not
  // lift the guard while the outer one is still setting controls.
  const auto done = VtOnScopeExit([this, nested] { FBinding = nested; });
  Bind();
  // Follows Bind because binding may have shown or hidden rows.
  FitActionPanel();
}

void TOpBaseDialog::Run()
{
  if (!FModel->Run()) {
    FClosed = true;  // started without asking
    return;
  }
  // The selection is taken: the controls show it.
  Rebind();
  // The callback has nothing to do: OK and Cancel have been passed to the model in FormCloseQuery
  // by then.
  ShowModalAsync(TVtModalDoneProc([](bool) {}));
}

bool TOpBaseDialog::CloseWithOk() { return FModel->Close(true); }

void TOpBaseDialog::FormCloseQuery(void*, bool& CanClose)
{
  // The model is already closed, so the form may go without asking it again.
  if (FClosed) return;
  // Any result other than mrOK counts as cancelling. The model can refuse either way, and then the
  // form stays open.
  CanClose = ModalResult() == mrOK ? CloseWithOk() : FModel->Close(false);
  if (CanClose) FClosed = true;
  // Also needed after a refusal, so that the controls show the state the model is left in.
  Rebind();
}

void TOpBaseDialog::ModelChanged(void*) { Rebind(); }

void TOpBaseDialog::ModelRunCompleted(void*)
{
  if (OnRunCompleted) OnRunCompleted(this);
}

void TOpBaseDialog::Bind()
{
  const TOpBaseDialogModel& m = *FModel;
  for (int i = 0; i < 3; ++i) {
    // The center column exists only when the model offered that side while the controls were
    // built.
    if (!CheckEdits[i]) continue;
    const TDirSide side = DlgSides[i];
    const bool offered = m.DialogSides().Contains(side);
    const TOpDlgSide& s = m.Side(side);
    CheckEdits[i]->SetVisible(offered && s.CheckEdit.Visible);
    CheckEdits[i]->SetEnabled(s.CheckEdit.Enabled);
    CheckEdits[i]->SetChecked2(s.CheckEdit.Checked);
    RadioEdits[i]->SetVisible(offered && s.RadioEdit.Visible);
    RadioEdits[i]->SetEnabled(s.RadioEdit.Enabled);
    RadioEdits[i]->SetChecked2(s.RadioEdit.Checked);
    const std::pair<TUiLabel*, const TOpDlgLabel*> labels[] = {
        {FilesLbls[i], &s.FilesLbl}, {FoldersLbls[i], &s.FoldersLbl}, {TotalBytesLbls[i], &s.TotalBytesLbl}};
    for (const auto& [label, data] : labels) {
      label->SetVisible(offered);
      label->SetCaption(data->Text);
      label->SetEnabled(data->Enabled);
    }
    WindowShape->SetImageVisible(side == dsLeft ? wsiLeft : side == dsRight ? wsiRight : wsiCenter, s.ImageShown);
  }
  BuildProgressLbl->SetCaption(m.BuildProgressText());
  SetFilteredWarningVisible(m.FilteredWarnVisible());
  IncludeFilteredEdit->SetChecked2(m.IncludeFilteredEdit().Checked);
  IncludeFilteredEdit->SetEnabled(m.IncludeFilteredEdit().Enabled);
  DontShowAgainEdit->SetVisible(m.DontShowAgainEdit().Visible);
  DontShowAgainEdit->SetChecked2(m.DontShowAgainEdit().Checked);
  OkBtn->SetEnabled(m.OkBtn().Enabled);
}

void TOpBaseDialog::SetFilteredWarningVisible(bool Value)
{
  // Bind calls this on each refresh; without the test every call would change the window's height
  // again.
  if (Value == FWarnShown) return;
  FWarnShown = Value;
  const int height = FilteredWarnPanel->Height();
  FilteredWarnPanel->SetVisible(Value);
  SetClientHeight(ClientHeight() + (Value ? height : -height));
}

void TOpBaseDialog::SideClick(void* Sender)
{
  if (FBinding) return;
  for (int i = 0; i < 3; ++i)
    if (Sender == CheckEdits[i] || Sender == RadioEdits[i]) FModel->SideEditClick(DlgSides[i]);
  Rebind();
}

void TOpBaseDialog::WindowShapeMouseDown(void*, TMouseButton Button, TShiftState Shift, int X, int)
{
  // Only a plain left click picks a side; one with a modifier key is ignored.
  if (Button != mbLeft || Shift.Contains(ssShift) || Shift.Contains(ssCtrl) || Shift.Contains(ssAlt) ||
      Shift.Contains(ssMeta))
    return;
  const int width = WindowShape->Width();
  TDirSide side = X < width / 2 ? dsLeft : dsRight;
  // With a center the shape is split in thirds instead of halves. At a width of 99, X up to 32 is
  // left, 33 to 65 center and 66 on right; without a center, X up to 48 is left and the rest
  // right.
  if (WindowShape->ShowCenter()) side = X < width / 3 ? dsLeft : X < 2 * width / 3 ? dsCenter : dsRight;
  FModel->WindowShapeClick(side);
  Rebind();
}

void TOpBaseDialog::IncludeFilteredClick(void*)
{
  if (FBinding) return;
  // The box has already toggled when the click arrives, so Checked() is the new value.
  FModel->IncludeFilteredClick(IncludeFilteredEdit->Checked());
  Rebind();
}

void TOpBaseDialog::ShowFilteredClick(void*) { TOpFilteredDialog::ShowModalAsyncEx(this, Op()); }

void TOpBaseDialog::DontShowAgainClick(void*)
{
  if (FBinding) return;
  // No Rebind is made here: the box already shows what the user chose.
  FModel->DontShowAgainClick(DontShowAgainEdit->Checked());
}
