// The folder operations' dialogs on the window framework: TOpBaseDialog
// binds a TOpBaseDialogModel (OpDialogModels.h), which decides everything;
// the form only shows the model's controls, forwards the user's clicks and
// rebinds after each of them and on the model's OnChanged.
//
// The dialog owns its model, which owns the operation. A folder view creates
// the dialog (the operation's owner is the view), sets OnRunCompleted and
// calls Run; the dialog is shown when the model asks for confirmation, else
// the operation starts at once. The view keeps the dialog until
// OnRunCompleted and frees it on a later loop turn, never inside the event.
//
// Closing: OK runs the operation (CloseWithOk); Cancel cancels the
// operation and waits for it, and is refused while a cancel is in progress.
// Both happen in the close query, so a refused close keeps the dialog open.
#pragma once

#include "DvDialogs.h"
#include "OpDialogModels.h"

#include <array>
#include <memory>
#include <string>

class TUiBevel;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiImage;
class TUiLabel;
class TUiOkBtn;
class TUiPanel;
class TUiRadioButton;
class TUiSpeedButton;
class TUiWindowShape;

class TOpBaseDialog : public TDvDialog {
public:
  TOpBaseDialog(TComponent* AOwner, std::unique_ptr<TOpBaseDialogModel> AModel);
  ~TOpBaseDialog() override;

  TOpBaseDialogModel& Model() const { return *FModel; }
  TOpBase& Op() const { return FModel->Op(); }

  // Takes the selection; shows the dialog when confirmation is needed, else
  // the operation has started.
  void Run();
  // The operation completed, or the dialog was cancelled.
  TNotifyEvent OnRunCompleted;

  // The controls, named as in the operation dialogs.
  TUiPanel* SelectionPanel = nullptr;
  TUiLabel* SelectionLbl = nullptr;
  std::array<TUiCheckBox*, 3> CheckEdits{};     // left, right, center (null without one)
  std::array<TUiRadioButton*, 3> RadioEdits{};
  std::array<TUiLabel*, 3> FilesLbls{}, FoldersLbls{}, TotalBytesLbls{};
  TUiWindowShape* WindowShape = nullptr;
  TUiLabel* BuildProgressLbl = nullptr;
  TUiPanel* ActionPanel = nullptr;
  TUiPanel* ActionHeadRow = nullptr;
  TUiBevel* ActionBevel = nullptr;
  TUiLabel* ActionLbl = nullptr;
  TUiLabel* ActionDescLbl = nullptr;
  TUiPanel* FilteredWarnPanel = nullptr;
  TUiLabel* FilteredWarnLbl = nullptr;
  TUiImage* FilteredWarnImage = nullptr;
  TUiLabel* FilteredWarnDescLbl = nullptr;
  TUiSpeedButton* ShowFilteredBtn = nullptr;
  TUiCheckBox* IncludeFilteredEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCheckBox* DontShowAgainEdit = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  // Descendants put their options into ActionPanel, a row at a time: a row
  // of AHeight pixels (at 96 dpi) below the rows before. A hidden row takes
  // no room: the panel and the dialog follow the visible rows.
  TUiPanel* AddActionRow(int AHeight);
  // A row with a warning image and the text.
  TUiPanel* AddActionWarning(const std::string& Text);
  // Shows the model's state; descendants bind their own controls after the
  // base. Rebind binds, with the handlers quiet, and fits the action panel
  // to its visible rows; everything binds through it.
  virtual void Bind();
  void Rebind();
  // OK was pressed: runs the operation; false keeps the dialog open.
  virtual bool CloseWithOk();

  // Guards the handlers while Bind sets the controls.
  bool Binding() const { return FBinding; }

private:
  void BuildControls();
  void BuildSide(TDirSide Side, int Left);
  void ModelChanged(void* Sender);
  void ModelRunCompleted(void* Sender);
  void SideClick(void* Sender);
  void WindowShapeMouseDown(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void IncludeFilteredClick(void* Sender);
  void ShowFilteredClick(void* Sender);
  void DontShowAgainClick(void* Sender);
  void FormCloseQuery(void* Sender, bool& CanClose);
  void SetFilteredWarningVisible(bool Value);
  void FitActionPanel();

  std::unique_ptr<TOpBaseDialogModel> FModel;
  bool FBinding = false;
  bool FWarnShown = true;  // as built; hidden at the first bind
  bool FClosed = false;    // the model's Close ran, or the operation started
};
