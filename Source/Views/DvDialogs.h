// The base of every dialog: shown blocking (ShowModal, a nested loop that
// answers the modal result) or asynchronously (ShowModalAsync, which returns
// at once and hands the result to a completion procedure, called exactly
// once when the dialog closes).
//
// A dialog whose owner lies in a window runs as a sheet of that window: a
// window-modal dialog over the owner, centred horizontally on it and lowered
// by the owner's GetSheetOffset. Sheets keep their title bar on Linux, so
// SheetShowCaption adds no caption label. Without an owner window the dialog
// is application-modal and a blocking one is centred on the screen. An
// asynchronous dialog asked for while its owner window already shows a
// modal dialog appears once that one has closed.
//
// While a session runs the dialog carries fsModal, the windows of the same
// owner (every window when dialogs are application-modal) are marked
// disabled (DisableFormWindows) and DvApplication counts the session
// (ModalStarted / ModalFinished); an exception while a session is set up or
// runs still ends it: windows back, focus restored, ModalFinished called.
//
// Tests answer the sessions through DvSetModalAnswerer: nothing blocks.
#pragma once

#include "DvForms.h"
#include "LclTypes.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDialog;
class TButton;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiOkBtn;

using TVtModalResultProc = std::function<void(TModalResult)>;
using TVtModalDoneProc = std::function<void(bool)>;

enum TDvGetButton { gbCancel, gbDefault };

// True for the results that accept: mrOK, mrYes, mrAll and mrYesToAll.
bool DvModalResultAccepted(TModalResult Result);

class TDvDialog : public TDvForm {
public:
  // A nil owner becomes the application object.
  explicit TDvDialog(TComponent* AOwner);
  TDvDialog(TComponent* AOwner, int Num);
  // Freed while an asynchronous session runs: the session ends here and the
  // completion gets mrCancel.
  ~TDvDialog() override;

  // Creates a T with AOwner, shows it blocking, frees it; the modal result.
  template <class T>
  static TModalResult ShowModal(TComponent* AOwner)
  {
    T dialog(AOwner);
    return dialog.ShowModal();
  }
  // Creates a T with AOwner, queues it for release and shows it
  // asynchronously.
  template <class T, class TProcT>
  static void ShowModalAsync(TComponent* AOwner, TProcT Done)
  {
    T* dialog = new T(AOwner);
    dialog->Autorelease();
    dialog->ShowModalAsync(std::move(Done));
  }

  bool SheetShowCaption = false;

  void Autorelease();
  TModalResult ShowModal() override;
  // Raises "Cannot make a visible window modal" (EInvalidOperation) for a
  // visible, disabled or already modal dialog, before anything changes.
  void ShowModalAsync(TVtModalResultProc Done);
  void ShowModalAsync(TVtModalDoneProc Done);
  // Asks CloseQuery; when it allows, DoClose with caHide: caNone resets the
  // modal result to 0 (the dialog stays), caFree releases it. An exception
  // resets the modal result to 0 and goes to the application's handler.
  void CloseModal();
  // The cancel or default control when it is a push button.
  TButton* GetButton(TDvGetButton Which) const;
  // The form that owns the dialog's owner: the sheet's window.
  TCustomForm* GetOwnerForm() const;
  // Running modally with an owner window.
  virtual bool GetIsSheet() const;
  // The owners' first form that is not itself a sheet answers.
  int GetSheetOffset() override;
  // Sheets keep their title bar here: nothing to add.
  void UpdateSheetCaption() {}
  // Adds biMinimize without an owner window.
  void SetBorderIcons(TBorderIcons Value);
  // clBtnFace becomes clForm; clForm while loading keeps the default.
  void SetColor(TColor Value) override;
  bool SupportsDummy() override;

  // Escape in a memo clicks the cancel button; Escape in a modal dialog
  // without one sets mrCancel.
  void KeyPress(char& Key) override;

protected:
  // The OK and Cancel row of a designed dialog: BtnPanel (at Top when given)
  // holding OkBtn and CancelBtn, named as a stored design names them.
  void AddOkCancelRow(TUiBtnPanel*& Panel, TUiOkBtn*& Ok, TUiCancelBtn*& Cancel, std::optional<int> Top = {});

private:
  struct TSession;
  void CheckCanShowModal();
  void StartSession(TSession& S);
  void AttachToOwner();
  void MoveFrameTo(int ALeft, int ATop);
  void PlaceSheet();
  void FinishSession(TSession& S);
  void ShowModalAsyncResult(TVtModalResultProc Done);

  std::shared_ptr<TSession> FAsyncSession;  // while an asynchronous session runs
};

// Every modal session calls DvModalSessionStarted once its window shows;
// tests install an answerer there that answers it on a later loop turn (or
// fails the test), so that no session ever blocks a test.
using TDvModalAnswerer = std::function<void(TCustomForm& Window)>;
void DvSetModalAnswerer(TDvModalAnswerer Answerer);
void DvModalSessionStarted(TCustomForm& Window);

// The sessions of Qt's own dialogs that components run (alerts, file panels)
// call DvDialogSessionStarted once the dialog is open, with the component
// that runs it; tests answer them through the same queue as the windows'.
using TDvDialogAnswerer = std::function<void(QDialog& Dialog, TComponent& Component)>;
void DvSetDialogAnswerer(TDvDialogAnswerer Answerer);
void DvDialogSessionStarted(QDialog& Dialog, TComponent& Component);
// Opens a Qt dialog as a sheet of AWindow (window-modal, transient for it,
// centred on it at its top), application-modal without a window or when
// dialogs are application-modal; DvCloseSheet hides it and detaches it.
void DvOpenSheet(QDialog& Dialog, QWidget* AWindow);
void DvCloseSheet(QDialog& Dialog);
