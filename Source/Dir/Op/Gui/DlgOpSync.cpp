/*
 * Shows a preview of a synchronization and lets the user adjust and start it. The model does the
 * work and reports back through two events; Bind copies its state to the controls, and the preview
 * tree is rebuilt just when its content differs. Closing goes through the model, which may refuse.
 * Run starts the model before the dialog is shown, and the destructor detaches the events before
 * it lets go of the model.
 */
#include "DlgOpSync.h"

#include "DvImages.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSimpleTree.h"
#include "VtScopeGuard.h"

TOpSyncDialog::TOpSyncDialog(TComponent* AOwner, TDirSession& ASession, TDirSyncPreset APreset)
    : TDvDialog(AOwner), FModel(std::make_unique<TOpSyncDialogModel>(ASession, APreset, AOwner))
{
  Design([this] {
    SetName("OpSyncDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(460);
    SetClientHeight(420);
    PresetImage = new TUiImage(this);
    PresetImage->SetName("PresetImage");
    PresetImage->SetParent(this);
    PresetImage->SetBounds(12, 12, 16, 16);
    PresetLbl = new TUiLabel(this);
    PresetLbl->SetName("PresetLbl");
    PresetLbl->SetParent(this);
    PresetLbl->SetBounds(36, 13, 90, 15);
    PresetDescLbl = new TUiLabel(this);
    PresetDescLbl->SetName("PresetDescLbl");
    PresetDescLbl->SetParent(this);
    PresetDescLbl->SetAutoSize(false);
    PresetDescLbl->SetBounds(130, 13, 318, 15);
    PresetDescLbl->SetAnchors({akLeft, akTop, akRight});
    SelOnlyEdit = new TUiCheckBox(this);
    SelOnlyEdit->SetName("SelOnlyEdit");
    SelOnlyEdit->SetParent(this);
    SelOnlyEdit->SetBounds(12, 38, 300, 19);
    SelOnlyEdit->OnClick = VtMethod<&TOpSyncDialog::SelOnlyClick>(this);
    PreviewLbl = new TUiLabel(this);
    PreviewLbl->SetName("PreviewLbl");
    PreviewLbl->SetParent(this);
    PreviewLbl->SetBounds(12, 66, 200, 15);
    PreviewTree = new TUiSimpleTreeView(this);
    PreviewTree->SetName("PreviewTree");
    PreviewTree->SetParent(this);
    PreviewTree->SetBounds(12, 84, 436, 250);
    PreviewTree->SetAnchors({akLeft, akTop, akRight, akBottom});
    PreviewTree->SetShowLeafImage(true);
    // A windowed panel made after the tree lies over it.
    ProgressPanel = new TUiPanel(this);
    ProgressPanel->SetName("ProgressPanel");
    ProgressPanel->SetParent(this);
    ProgressPanel->SetBevelOuter(bvNone);
    ProgressPanel->SetCaption({});
    // Lies just inside the tree's top left corner, which is at 12, 84.
    ProgressPanel->SetBounds(16, 88, 400, 17);
    ProgressLbl = new TUiLabel(this);
    ProgressLbl->SetName("ProgressLbl");
    ProgressLbl->SetParent(ProgressPanel);
    ProgressLbl->SetAutoSize(false);
    ProgressLbl->SetShowAccelChar(false);
    ProgressLbl->SetBounds(0, 1, 400, 15);
    UseRecycleBinEdit = new TUiCheckBox(this);
    UseRecycleBinEdit->SetName("UseRecycleBinEdit");
    UseRecycleBinEdit->SetParent(this);
    UseRecycleBinEdit->SetBounds(12, 342, 300, 19);
    UseRecycleBinEdit->SetAnchors({akLeft, akBottom});
    UseRecycleBinEdit->OnClick = VtMethod<&TOpSyncDialog::UseRecycleBinClick>(this);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 370);
  });
  SetCaption(FModel->Caption());
  PresetLbl->SetCaption(VtLoadResString(SOpSyncCaption));
  PresetDescLbl->SetCaption(FModel->PresetDesc());
  SelOnlyEdit->SetCaption(VtLoadResString(SOpSyncJustSelection));
  PreviewLbl->SetCaption(VtLoadResString(SOpSyncPreview));
  UseRecycleBinEdit->SetCaption(VtLoadResString(SOpSyncUseRecycleBin));
  OkBtn->SetCaption(VtLoadResString(SOpSyncStart));
  // Without an image manager the dialog works on with no icons.
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    PresetImage->SetImages(images->MainImages);
    PresetImage->SetImageIndex(FModel->PresetImage());
    PreviewTree->SetImages(images->MainImages);
  }
  // The events are connected before the first Bind and before Run, so no change the model reports
  // while it runs is missed.
  FModel->OnChanged = VtMethod<&TOpSyncDialog::ModelChanged>(this);
  FModel->OnCompleted = VtMethod<&TOpSyncDialog::ModelCompleted>(this);
  OnCloseQuery = VtMethod<&TOpSyncDialog::FormCloseQuery>(this);
  Bind();
}

TOpSyncDialog::~TOpSyncDialog()
{
  // The events are cleared first: Close could otherwise call back into a dialog that is being
  // destroyed.
  FModel->OnChanged = {};
  FModel->OnCompleted = {};
  // Covers a dialog destroyed without an accepted close query. After an accepted one the model has
  // been closed already and must not be closed twice.
  if (!FClosed) FModel->Close(false);
}

void TOpSyncDialog::Run()
{
  FModel->Run();
  // Shows the state Run left behind before the window appears. The empty done procedure is enough,
  // as the result is handled in FormCloseQuery.
  Bind();
  ShowModalAsync(TVtModalDoneProc([](bool) {}));
}

void TOpSyncDialog::Bind()
{
  // While this is set the click handlers return at once, so setting a check box here does not
  // reach the model as a user's click. The guard clears it on every way out, an exception
  // included.
  FBinding = true;
  const auto done = VtOnScopeExit([this] { FBinding = false; });
  const TOpSyncDialogModel& m = *FModel;
  SelOnlyEdit->SetEnabled(m.SelOnlyEdit().Enabled);
  SelOnlyEdit->SetVisible(m.SelOnlyEdit().Visible);
  SelOnlyEdit->SetChecked2(m.SelOnlyEdit().Checked);
  UseRecycleBinEdit->SetVisible(m.UseRecycleBinEdit().Visible);
  UseRecycleBinEdit->SetChecked2(m.UseRecycleBinEdit().Checked);
  // Both the button's own state and the model's general one must allow the start.
  OkBtn->SetEnabled(m.OkBtn().Enabled && m.Enabled());
  ProgressLbl->SetCaption(m.ProgressText());
  ProgressPanel->SetVisible(m.ProgressVisible());
  FillPreview();
}

void TOpSyncDialog::FillPreview()
{
  // Each bind (a progress line too) refills only a preview that changed: a
  // preview of another selection may have as many lines.
  std::vector<std::pair<std::string, std::int32_t>> shown;
  // Groups and leaves are flattened into one list in tree order: a group with two leaves gives
  // three entries. Comparing text and image finds a change even when the number of lines is the
  // same.
  for (const TOpSyncPreviewGroup& g : FModel->Preview()) {
    shown.emplace_back(g.Text, g.ImageIndex);
    for (const TOpSyncPreviewLeaf& leaf : g.Leaves) shown.emplace_back(leaf.Text, leaf.ImageIndex);
  }
  // Leaving the tree alone keeps the user's scroll position and collapsed groups while progress
  // lines come in.
  if (shown == FShownPreview) return;
  FShownPreview = std::move(shown);
  TUiSimpleTree& items = PreviewTree->GetItems();
  PreviewTree->BeginUpdate();
  // Ends the update on every way out, or an exception while filling would leave the tree frozen.
  const auto endUpdate = VtOnScopeExit([this] { PreviewTree->EndUpdate(); });
  items.Clear();
  for (const TOpSyncPreviewGroup& g : FModel->Preview()) {
    PVtNode group = items.AddNode(nullptr, false, g.Text, g.ImageIndex);
    for (const TOpSyncPreviewLeaf& leaf : g.Leaves) items.AddNode(group, true, leaf.Text, leaf.ImageIndex);
  }
  // A rebuilt tree starts fully open, so groups the user had collapsed open again.
  items.ExpandAll(items.Root());
}

void TOpSyncDialog::ModelChanged(void*) { Bind(); }

void TOpSyncDialog::ModelCompleted(void*)
{
  // Passes the completion on to whoever set the handler; with none set, nothing happens.
  if (OnRunCompleted) OnRunCompleted(this);
}

void TOpSyncDialog::SelOnlyClick(void*)
{
  if (FBinding) return;
  FModel->SelOnlyClick(SelOnlyEdit->Checked());
  // The model may have changed its preview or enabled states with the selection, so everything is
  // shown anew.
  Bind();
}

void TOpSyncDialog::UseRecycleBinClick(void*)
{
  if (FBinding) return;
  FModel->UseRecycleBinClick(UseRecycleBinEdit->Checked());
}

void TOpSyncDialog::FormCloseQuery(void*, bool& CanClose)
{
  // After an accepted close a repeated query leaves the answer as it came and does not reach the
  // model again.
  if (FClosed) return;
  // The model learns whether OK or something else closed the dialog, and its answer decides. If it
  // refuses, the dialog stays open and the Bind below shows the state the model is now in.
  CanClose = FModel->Close(ModalResult() == mrOK);
  if (CanClose) FClosed = true;
  Bind();
}
