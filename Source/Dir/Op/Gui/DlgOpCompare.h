// Compare Contents: the dialog (the kind, whether to show the results) and
// the results window, non-modal, which lists the compared rows by result
// with the content images and asks its owner to open a double-clicked pair.
// The window refers to tree rows through its model, which forgets the rows
// the tree frees; once the session's tree goes the window is inert (its
// texts stay, nothing is opened or selected). The folder view that asks for
// the window (OnGetResultsDlg) owns it; closing (Escape too) frees it, so
// the owner watches it with a free notification. Its position is stored
// under its class name.
#pragma once

#include "DlgOpBase.h"
#include "DvFileSession.h"
#include "OpCompare.h"

#include <array>
#include <functional>
#include <memory>

class TUiSimpleTreeView;

class TOpCompareResultsDialog : public TDvDialog {
public:
  TOpCompareResultsDialog(TComponent* AOwner, TDirSession& ASession);
  ~TOpCompareResultsDialog() override;

  TOpCompareResultsModel& Model() const { return *FModel; }
  // The file comparison a double-click asks for; the owning view opens it.
  std::function<void(const TFileSessionData& Data)> OnOpenRequest;

  // Selects the next (or previous) item marking a difference after the
  // selected one; false when there is none.
  bool MoveToDiff(bool Forward);
  // Opens the selected item's pair (a double-click).
  void OpenSelected();

  TUiSimpleTreeView* TreeView = nullptr;
  TUiLabel* StatusLbl = nullptr;

  // Escape closes the window.
  void KeyPress(char& Key) override;

private:
  void FormClose(void* Sender, TCloseAction& Action);
  void ModelChanged(void* Sender);
  void TreeViewDblClick(void* Sender);
  // The tree's cursor is the model's selection.
  void TreeViewCurChanged(void* Sender);
  void SelectItem(int Index);
  int SelectedItem() const;

  std::unique_ptr<TOpCompareResultsModel> FModel;
};

class TOpCompareDialog : public TOpBaseDialog {
public:
  TOpCompareDialog(TComponent* AOwner, TDirSession& ASession);

  // Asked for the results window once the rows are compared (the view sets
  // it); nullptr: none is shown.
  std::function<TOpCompareResultsDialog*()> OnGetResultsDlg;

  std::array<TUiRadioButton*, 3> KindEdits{};  // by TDirContentCompareKind
  TUiCheckBox* ShowResultsDlgEdit = nullptr;

protected:
  void Bind() override;

private:
  TOpCompareDialogModel& CompareModel() const { return static_cast<TOpCompareDialogModel&>(Model()); }
  void KindClick(void* Sender);
  void ShowResultsDlgClick(void* Sender);
  void GetResultsDlg(void* Sender, TOpCompareResultsModel*& Results);
};
