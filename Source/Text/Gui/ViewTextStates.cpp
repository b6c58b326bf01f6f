/*
 * Moves a merge view's output pane between the view's main panel and a window of its own, keeping
 * layout, command, button and saved state in step. SetAsParent works in both directions, and
 * CloseQuery goes through it. Whether the pane is detached is not stored but read from the pane's
 * parent. The window also remembers a control to focus later and reports its focus changes to the
 * view.
 */
#include "ViewTextStates.h"

#include "DvViews.h"
#include "TextViewStates.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "ViewText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

TTextOutputForm::TTextOutputForm(TTextView* AView, int Num) : TDvForm(AView, Num), FView(AView)
{
  // Unique per window: two merge views give two windows of their own.
  char name[64];
  std::snprintf(name, sizeof name, "%s_%.8x", "TTextOutputForm",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
  SetName(name);
  StatusBar = new TUiStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetAlign(alBottom);
  StatusBar->SetHeight(19);
  StatusBar->SetSimplePanel(true);
  StatusBar->SetParent(this);
  // A pane 50 high counts as 80; with a bar of 19 the client height is 99.
  if (TUiPanel* panel = FView->OutputPanel) {
    SetClientHeight(std::max(panel->Height(), 80) + StatusBar->Height());
    SetClientWidth(std::max(panel->Width(), 200));
  }
  if (TCustomForm* owner = FView->GetForm()) {
    // Lines up the bottom edges, so the size must be set first: an owner at top 100, 600 high,
    // puts a window 150 high at 550.
    SetLeft(owner->Left());
    SetTop(owner->Top() + owner->Height() - Height());
  }
}

TTextOutputForm::~TTextOutputForm() = default;

void TTextOutputForm::InitializeNewForm()
{
  TDvForm::InitializeNewForm();
  SetBorderIcons(TBorderIcons{biSystemMenu, biMaximize});
  SetBorderStyle(bsSizeable);
}

bool TTextOutputForm::GetAsParent() const { return FView->OutputPanel && FView->OutputPanel->Parent() == this; }

void TTextOutputForm::SetAsParent(bool Value)
{
  TTextView& view = *FView;
  if (!view.OutputPanel || !view.ComparePanel || !view.MainPanel) return;
  if (Value) Show();
  // A repeated call moves nothing but still sets the command, button and state below.
  if (Value != GetAsParent()) {
    if (Value) {
      view.OutputPanel->SetParent(this);
      if (view.OutputSplitter) view.OutputSplitter->SetVisible(false);
      view.ComparePanel->SetAlign(alClient);
    } else {
      view.ComparePanel->SetAlign(alTop);
      if (view.OutputSplitter) {
        // The splitter goes to the compare pane's lower edge before the output pane returns.
        view.OutputSplitter->SetTop(view.ComparePanel->Top() + view.ComparePanel->Height());
        view.OutputSplitter->SetVisible(true);
      }
      view.OutputPanel->SetParent(view.MainPanel);
    }
  }
  if (!Value) Hide();
  if (TUiAction* action = view.FindAction("OutputWindow")) action->SetChecked(Value);
  if (view.OutputWindowBtn) view.OutputWindowBtn->SetDown(Value);
  if (TTextViewState* state = view.TextViewState()) {
    state->SetBools(TTextViewState::ipOutputWindow, Value);
    state->Save(true);
  }
  view.MainPanelResize(nullptr);
}

bool TTextOutputForm::GetDisabled() const
{
  if (ControlCount() == 0) return true;
  const TControl* first = Controls(0);
  // The status bar is no content: the control after it decides, and a bar alone counts as
  // disabled.
  if (first == StatusBar) {
    if (ControlCount() < 2) return true;
    first = Controls(1);
  }
  return !first->Enabled();
}

void TTextOutputForm::SetLastActiveControl(TWinControl* Control)
{
  if (FLastActiveControl == Control) return;
  // The free notification moves with the pointer, so Notification hears when the remembered
  // control goes.
  if (FLastActiveControl) FLastActiveControl->RemoveFreeNotification(this);
  FLastActiveControl = Control;
  if (Control) Control->FreeNotification(this);
}

bool TTextOutputForm::CloseQuery()
{
  // The pane goes back to the view; the window stays for the next toggle.
  SetAsParent(false);
  return false;
}

bool TTextOutputForm::IsShortCut(TLMKey& Message)
{
  if (TViewForm* form = FView->GetForm(); form && form->IsShortCut(Message)) return true;
  return TDvForm::IsShortCut(Message);
}

void TTextOutputForm::Activate()
{
  TDvForm::Activate();
  if (FLastActiveControl && !GetDisabled()) {
    // Kept in a local because the next call clears the field; the control is focused once, not at
    // each activation.
    TWinControl* control = FLastActiveControl;
    SetLastActiveControl(nullptr);
    if (control->CanFocus()) control->SetFocus();
  }
  if (ActiveControl()) FView->ActiveChanged();
}

void TTextOutputForm::ActiveChanged()
{
  TDvForm::ActiveChanged();
  if (ActiveControl()) FView->ActiveChanged();
}

void TTextOutputForm::Notification(TComponent* AComponent, TOperation Operation)
{
  TDvForm::Notification(AComponent, Operation);
  // Without this, Activate could use a destroyed control.
  if (Operation == opRemove && AComponent == FLastActiveControl) FLastActiveControl = nullptr;
}
