/*
 * Runs dialogs as modal sessions, either blocking in a nested loop or asynchronously through
 * DvApplication's waiter. Both ways share StartSession and FinishSession: the first marks the form
 * modal, remembers active window and focus, shows the dialog and disables other windows, and the
 * second undoes this from what TSession recorded. The modal result drives everything: mrNone means
 * still running, another value makes the loop call CloseModal, which may set it back to mrNone.
 * Two replaceable answerers are told of each session that starts, and DvOpenSheet and DvCloseSheet
 * give plain Qt dialogs similar sheet behaviour.
 */
#include "DvDialogs.h"

#include "DvForms.h"
#include "LclApplication.h"
#include "LclButtons.h"
#include "LclDrag.h"
#include "LclForms.h"
#include "LclInput.h"
#include "LclMessages.h"
#include "LclScreen.h"
#include "LclStdCtrls.h"
#include "LclTypes.h"
#include "UiButtons.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <typeinfo>
#include <memory>
#include <utility>
#include <vector>

namespace {

TDvModalAnswerer& ModalAnswerer()
{
  static TDvModalAnswerer answerer;
  return answerer;
}

TDvDialogAnswerer& DialogAnswerer()
{
  static TDvDialogAnswerer answerer;
  return answerer;
}

TComponent* OwnerOrApplication(TComponent* AOwner) { return AOwner ? AOwner : DvApplication; }

void CloseActivePopup()
{
  if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

}  // namespace

bool DvModalResultAccepted(TModalResult Result)
{
  return Result == mrOK || Result == mrYes || Result == mrAll || Result == mrYesToAll;
}

void DvSetModalAnswerer(TDvModalAnswerer Answerer) { ModalAnswerer() = std::move(Answerer); }

void DvModalSessionStarted(TCustomForm& Window)
{
  if (ModalAnswerer()) ModalAnswerer()(Window);
}

void DvSetDialogAnswerer(TDvDialogAnswerer Answerer) { DialogAnswerer() = std::move(Answerer); }

void DvDialogSessionStarted(QDialog& Dialog, TComponent& Component)
{
  if (DialogAnswerer()) DialogAnswerer()(Dialog, Component);
}

void DvOpenSheet(QDialog& Dialog, QWidget* AWindow)
{
  // winId() forces the native window into being; without it windowHandle() may be null and no
  // transient parent could be set.
  Dialog.winId();
  if (AWindow) {
    AWindow->winId();
    Dialog.windowHandle()->setTransientParent(AWindow->windowHandle());
  }
  // Modality is set while the dialog is still hidden, because Qt ignores a change on a visible
  // window until it is hidden and shown again.
  Dialog.setWindowModality(AWindow && !DvApplication->DialogsAreAppModal() ? Qt::WindowModal : Qt::ApplicationModal);
  Dialog.open();
  if (AWindow) {
    const QRect frame = AWindow->frameGeometry();
    // Centres by frame widths: a window frame at left 100, 800 wide, and a dialog 400 wide give
    // 100 + (800 - 400) / 2 = 300. The top is that of the client area, below the title bar.
    Dialog.move(frame.left() + (frame.width() - Dialog.frameGeometry().width()) / 2, AWindow->geometry().top());
  }
}

void DvCloseSheet(QDialog& Dialog)
{
  Dialog.hide();
  Dialog.setWindowModality(Qt::NonModal);
  if (QWindow* handle = Dialog.windowHandle()) handle->setTransientParent(nullptr);
}

// What a session keeps until it ends.
struct TDvDialog::TSession {
  TCustomForm* Reactivate = nullptr;
  std::vector<TCustomForm*> Disabled;
  bool DisabledMade = false;
  TFocusState Focus;
  bool FocusSaved = false;
  bool WasQueued = false;
  // The dialog was freed while the session ran: the destructor ended it.
  bool Gone = false;
};

TDvDialog::TDvDialog(TComponent* AOwner) : TDvForm(OwnerOrApplication(AOwner))
{
  SetBorderIcons({biSystemMenu});
  SetBorderStyle(bsDialog);
  SetKeyPreview(true);
}

TDvDialog::TDvDialog(TComponent* AOwner, int Num) : TDvForm(OwnerOrApplication(AOwner), Num)
{
  SetBorderIcons({biSystemMenu});
  SetBorderStyle(bsDialog);
  SetKeyPreview(true);
}

void TDvDialog::AddOkCancelRow(TUiBtnPanel*& Panel, TUiOkBtn*& Ok, TUiCancelBtn*& Cancel, std::optional<int> Top)
{
  Panel = new TUiBtnPanel(this);
  Panel->SetName("BtnPanel");
  Panel->SetParent(this);
  if (Top) Panel->SetTop(*Top);
  Ok = new TUiOkBtn(this);
  Ok->SetName("OkBtn");
  Ok->SetParent(Panel);
  Cancel = new TUiCancelBtn(this);
  Cancel->SetName("CancelBtn");
  Cancel->SetParent(Panel);
}

TDvDialog::~TDvDialog()
{
  // Freed during an asynchronous session: end it now; the waiter then only
  // hands mrCancel to the completion.
  if (const std::shared_ptr<TSession> session = std::move(FAsyncSession)) {
    // Set before anything else, since both waiter lambdas hold a plain pointer to this dialog and
    // test Gone before they touch it.
    session->Gone = true;
    // With no window to reactivate, FinishSession brings nothing to the front from within the
    // destructor.
    session->Reactivate = nullptr;
    try {
      FinishSession(*session);
    } catch (...) {
      // An exception leaving a destructor would terminate the program, so it ends here.
      Application->HandleException(this);
    }
  }
}

void TDvDialog::Autorelease() { DvApplication->AutoRelease(this); }

TCustomForm* TDvDialog::GetOwnerForm() const
{
  return Owner() ? DvGetOwnerForm(Owner()) : nullptr;
}

bool TDvDialog::GetIsSheet() const { return FormState().Contains(fsModal) && GetOwnerForm(); }

int TDvDialog::GetSheetOffset()
{
  for (TComponent* owner = Owner(); owner; owner = owner->Owner()) {
    auto* form = dynamic_cast<TDvForm*>(owner);
    if (!form) continue;
    auto* dialog = dynamic_cast<TDvDialog*>(form);
    // A dialog that is itself a sheet is passed over, so stacked sheets all take the offset of the
    // first ordinary form below them; without one the offset is 0.
    if (dialog && dialog->GetIsSheet()) continue;
    return form->GetSheetOffset();
  }
  return 0;
}

void TDvDialog::SetBorderIcons(TBorderIcons Value)
{
  if (!GetOwnerForm()) Value.Include(biMinimize);
  TDvForm::SetBorderIcons(Value);
}

void TDvDialog::SetColor(TColor Value)
{
  // The mapping comes first, so clBtnFace is also ignored while loading, just like clForm.
  if (Value == clBtnFace) Value = clForm;
  if (Value == clForm && ComponentState().Contains(csLoading)) return;
  TDvForm::SetColor(Value);
}

// True for descendants and false for a plain TDvDialog, as typeid looks at the dynamic type.
bool TDvDialog::SupportsDummy() { return typeid(*this) != typeid(TDvDialog); }

TButton* TDvDialog::GetButton(TDvGetButton Which) const
{
  return dynamic_cast<TButton*>(Which == gbCancel ? CancelControl() : DefaultControl());
}

void TDvDialog::KeyPress(char& Key)
{
  if (Key == char(VK_ESCAPE)) {
    TButton* cancel = GetButton(gbCancel);
    // Setting Key to 0 marks the key as used up. When there is a cancel button but the active
    // control is no memo, neither branch applies and the inherited handling gets Escape.
    if (cancel && dynamic_cast<TCustomMemo*>(ActiveControl())) {
      cancel->Click();
      Key = 0;
      return;
    }
    if (!cancel && FormState().Contains(fsModal)) {
      SetModalResult(mrCancel);
      Key = 0;
      return;
    }
  }
  TDvForm::KeyPress(Key);
}

void TDvDialog::CheckCanShowModal()
{
  if (Visible() || !Enabled() || FormWindowDisabled(this) || FormState().Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
}

// Resetting the result to mrNone is what keeps a dialog open: both session loops go on while they
// read mrNone. If the user presses OK and CloseQuery refuses, mrOK becomes mrNone and the loop
// waits for the next answer.
void TDvDialog::CloseModal()
{
  try {
    if (!CloseQuery()) {
      SetModalResult(mrNone);
      return;
    }
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) SetModalResult(mrNone);
    else if (action == caFree) Release();
  } catch (...) {
    SetModalResult(mrNone);
    Application->HandleException(this);
  }
}

void TDvDialog::MoveFrameTo(int ALeft, int ATop)
{
  // Bounds are the client area's; Qt places the frame around it.
  QWidget* w = Widget();
  // The margin is the frame's left and top thickness. With a title bar of 30 and a border of 2, a
  // frame wanted at (200, 100) gives bounds at (202, 130).
  const QPoint margin = w->geometry().topLeft() - w->frameGeometry().topLeft();
  SetBounds(ALeft + margin.x(), ATop + margin.y(), Width(), Height());
}

void TDvDialog::PlaceSheet()
{
  QWidget* dialog = Widget();
  TCustomForm* owner = GetOwnerForm();
  if (!dialog || !owner || !owner->Widget()) return;
  const QRect frame = owner->Widget()->frameGeometry();
  MoveFrameTo(frame.left() + (frame.width() - dialog->frameGeometry().width()) / 2,
              owner->Widget()->geometry().top() + GetSheetOffset());
}

void TDvDialog::AttachToOwner()
{
  // A sheet is transient for its window, so window modality blocks that one.
  TCustomForm* owner = GetIsSheet() ? GetOwnerForm() : nullptr;
  if (!owner || !owner->Widget() || !Widget()) return;
  Widget()->winId();
  owner->Widget()->winId();
  if (Widget()->windowHandle()->transientParent() != owner->Widget()->windowHandle())
    Widget()->windowHandle()->setTransientParent(owner->Widget()->windowHandle());
}

void TDvDialog::StartSession(TSession& S)
{
  // Before the session: no drag, no capture, no popup.
  LclCancelDrag();
  if (TControl* capture = LclCaptureControl()) {
    capture->Perform(LM_CANCELMODE);
    ReleaseCapture();
  }
  CloseActivePopup();
  DvApplication->ModalStarted(this);
  // From here on FinishSession balances what was started.
  SetModalResult(mrNone);
  // fsModal is the form's own flag; the platform sets it in its modal loop,
  // the dialog's loop is ours.
  IncludeFormState(fsModal);
  // fsModal has to be set by now, because GetIsSheet, used by the steps below, is false without
  // it.
  TCustomForm* owner = GetOwnerForm();
  TCustomForm* active = Screen->ActiveCustomForm();
  QWidget* ownerHandle = owner ? DvGetOwnerHandle(owner) : nullptr;
  // A form embedded in the owner's window may be the active one; it is then the one to reactivate,
  // and the owner is brought forward separately. An active form elsewhere is ignored in favour of
  // the owner, which may be null.
  S.Reactivate = active && ownerHandle &&
                         (active == owner || (active->Widget() && IsAncestorOfWindow(ownerHandle, active->Widget())))
                     ? active
                     : owner;
  S.Focus = SaveFocusState();
  S.FocusSaved = true;
  if (owner && S.Reactivate != owner) BringWindowToFront(owner);
  UpdateSheetCaption();
  HandleNeeded();
  AttachToOwner();
  Widget()->setWindowModality(GetIsSheet() && !DvApplication->DialogsAreAppModal() ? Qt::WindowModal
                                                                                   : Qt::ApplicationModal);
  if (GetIsSheet()) PlaceSheet();
  Show();
  // Attaching and placing are repeated after Show, as frame sizes may be known only once the
  // window is on screen. AttachToOwner does nothing when the transient parent is already right.
  AttachToOwner();
  if (GetIsSheet()) PlaceSheet();
  S.Disabled = DisableFormWindows(ownerHandle, Widget());
  S.DisabledMade = true;
}

void TDvDialog::FinishSession(TSession& S)
{
  try {
    // Windows are enabled again before the dialog hides, so they can take activation and focus
    // when these are handed back below.
    if (S.DisabledMade) EnableFormWindows(S.Disabled);
    Hide();
    if (HandleAllocated()) Widget()->setWindowModality(Qt::NonModal);
  } catch (...) {
    // The same closing steps as on the normal path, so that a failing Hide can't leave fsModal set
    // or the application's session count too high.
    if (S.Reactivate) S.Reactivate->BringToFront();
    if (S.FocusSaved) RestoreFocusState(S.Focus);
    ExcludeFormState(fsModal);
    DvApplication->ModalFinished(this);
    throw;
  }
  if (S.Reactivate) S.Reactivate->BringToFront();
  if (S.FocusSaved) RestoreFocusState(S.Focus);
  ExcludeFormState(fsModal);
  DvApplication->ModalFinished(this);
}

TModalResult TDvDialog::ShowModal()
{
  CheckCanShowModal();
  EnsureInitialized();
  TSession session;
  // Declared before StartSession, so a set-up that throws halfway is undone too. CheckCanShowModal
  // stands above it: a refused call must not end a session that is already running.
  const auto finish = VtOnScopeExit([&] { FinishSession(session); });
  StartSession(session);
  if (!GetIsSheet()) {
    // Centred on the screen of the dialog.
    QWidget* w = Widget();
    const QRect area = (w->screen() ? w->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const QRect own = w->frameGeometry();
    MoveFrameTo(area.left() + (area.width() - own.width()) / 2, area.top() + (area.height() - own.height()) / 2);
  }
  if (Active()) Perform(CM_ACTIVATE);
  DvModalSessionStarted(*this);
  do {
    DvApplication->HandleMessage();
    // On termination CloseModal is skipped, so CloseQuery can't hold up the program's end.
    if (Application->Terminated()) SetModalResult(mrCancel);
    else if (ModalResult() != mrNone) CloseModal();
  } while (ModalResult() == mrNone);
  // Read before CM_DEACTIVATE and FinishSession, whose handlers could still change the property.
  const TModalResult result = ModalResult();
  Perform(CM_DEACTIVATE);
  return result;
}

void TDvDialog::ShowModalAsync(TVtModalDoneProc Done)
{
  ShowModalAsyncResult([Done = std::move(Done)](TModalResult Result) {
    if (Done) Done(DvModalResultAccepted(Result));
  });
}

void TDvDialog::ShowModalAsync(TVtModalResultProc Done) { ShowModalAsyncResult(std::move(Done)); }

void TDvDialog::ShowModalAsyncResult(TVtModalResultProc Done)
{
  CheckCanShowModal();
  // When this returns true the call ends here, and the stored lambda later starts over with all
  // checks, as the dialog's state may have changed by then.
  if (DvApplication->AsyncWaitIfOwnerHasModal(this, [this, Done] { ShowModalAsyncResult(Done); })) return;
  EnsureInitialized();
  auto session = std::make_shared<TSession>();
  try {
    if (HandleAllocated() && GetOwnerForm()) {
      std::printf("[WARNING] Recreating Handle for %s:%s in ShowModal\n", Name().c_str(),
                  VtClassName(typeid(*this)).c_str());
      DestroyWnd();
    }
    StartSession(*session);
    if (Active()) Perform(CM_ACTIVATE);
    DvModalSessionStarted(*this);
    FAsyncSession = session;
    DvApplication->AsyncWait(
        [this, session] {
          if (session->Gone) return false;
          if (Application->Terminated()) SetModalResult(mrCancel);
          else if (ModalCount() == 0 && ModalResult() != mrNone) CloseModal();
          // True keeps the waiter going. While ModalCount() is above zero the session neither
          // closes nor ends, even with a result set.
          return ModalCount() > 0 || ModalResult() == mrNone;
        },
        [this, session, Done] {
          if (session->Gone) {
            if (Done) Done(mrCancel);
            return;
          }
          // Dropped before the session is finished, so that the destructor finds none and can't
          // end it a second time.
          FAsyncSession.reset();
          Perform(CM_DEACTIVATE);
          FinishSession(*session);
          // Called after FinishSession, when windows and focus are back, so the completion can
          // open another dialog.
          if (Done) Done(ModalResult());
          if (session->WasQueued) Autorelease();
        });
  } catch (...) {
    FAsyncSession.reset();
    FinishSession(*session);
    throw;
  }
  // Takes the dialog off the release queue while it is shown; the completion queues it again.
  // After a failed start this line isn't reached and a queued release stands.
  session->WasQueued = DvApplication->CancelAutoRelease(this);
}
