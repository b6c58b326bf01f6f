// The program's window base and its application object.
//
// Every window derives from TDvForm: it remembers its position under
// FormPositionName through the two hooks DvFormPositionLoad/Save (loaded as
// it shows, saved as it closes, is activated, and once after a burst of moves
// and resizes), dispatches shortcuts in a fixed order (IsShortCut), and has
// its actions disabled while a modal dialog it owns is open (ModalStarted /
// ModalFinished, counted in ModalCount).
//
// DvApplication (TDvApplication) runs Qt's loop (Run), counts modal sessions,
// runs queued waiters once their test says they may (AsyncWait) and frees
// components queued for release (AutoRelease) on the next idle pass. The idle
// pass is one posted call made when the event dispatcher is about to block,
// and only when some other event was dispatched since the last pass, so an
// idle loop with a blocked waiter sleeps. Its application event filter gives
// each key press to the target form's IsShortCut before the focused widget.
//
// Disabling windows for a modal session is a flag of ours (FormWindowDisabled)
// plus Qt's window modality, never QWidget::setEnabled.
#pragma once

#include "LclApplication.h"
#include "UiForms.h"
#include "VtClasses.h"
#include "VtComponent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class TApplicationEvents;
class TUiMainMenu;
class TUiPostCallbackHandler;

using TIsBlockedFunc = std::function<bool()>;
using TProc = std::function<void()>;
using TDvStartupEvent = std::function<void()>;

class TDvForm : public TUiForm {
public:
  explicit TDvForm(TComponent* AOwner);
  TDvForm(TComponent* AOwner, int Num);
  ~TDvForm() override;

  // Queued on the form's handler; runs later on the main loop, never after
  // the form is gone.
  void PostCallback(const TVtMethodEvent<>& ACallback);
  void PostCallback(const TVtMethodEvent<void*>& ACallback, void* AData);
  void PostCallback(std::function<void()> AProc);

  // The form's own menu; else that of the nearest owner that is a TUiForm
  // with one; else DvDefaultMenu.
  TUiMainMenu* GetActiveMenu() const;
  // No-op when unchanged; otherwise sets it and (unless loading) calls
  // WindowStateChange.
  void SetWindowState(TWindowState Value);
  // Notifies DvWindowMenuChangedList; the active form, now minimised,
  // attaches DvDefaultMenu.
  void WindowStateChange(void* Sender);
  // Calls DvFormPositionSave when set and FormPositionName is not empty.
  void FormPositionSave();
  // Brings to front the first visible, enabled form, front to back.
  void ActivateEnabledForm();
  // Opens "<topic>.html" of the resources' help folder, when it exists.
  void InvokeHelpTopic(const std::string& ATopic) override;
  bool SupportsDummy() override { return false; }

  // Modal dialogs open on top of this window.
  int ModalCount() const { return FModalCount; }
  bool PositionChangePosted() const { return FPositionChangePosted; }

  // --- Virtual operations
  // The focused control or the window's activation changed.
  virtual void ActiveChanged() {}
  virtual void EnterSizeMove() {}
  virtual void ExitSizeMove() {}
  // Saves the position now and clears the posted flag.
  virtual void FormPositionChanged();
  // The key of the stored position: the class name for a sizeable form or
  // one the application owns; empty (nothing stored) otherwise.
  virtual std::string FormPositionName();
  // Pixels by which sheets over this window are lowered.
  virtual int GetSheetOffset() { return 0; }
  virtual void ModalFinished();
  virtual void ModalStarted();
  // The form's OnShortCut; false without one.
  virtual bool IsShortcutEx(std::uint16_t Key, TShiftState Shift);

  // --- Overrides
  void Activate() override;
  void DoClose(TCloseAction& Action) override;
  void DoShow() override;
  bool IsShortCut(TLMKey& Message) override;
  bool SetFocusedControl(TWinControl* Control) override;

  // For the application's event filter: the window moved or was resized.
  void WindowPositionChanged();

protected:
  void InitializeNewForm() override;

private:
  void SetActionsModalDisabled(bool Disable);

  bool FPositionChangePosted = false;
  int FModalCount = 0;
  TUiPostCallbackHandler* FPostCallbackHandler = nullptr;  // owned as a component
};

class TDvApplication : public TComponent {
public:
  TDvApplication();
  ~TDvApplication() override;

  // Frees AComponent on the next idle pass; ignored while it is being
  // destroyed; queued once; a component freed elsewhere leaves the queue.
  void AutoRelease(TComponent* AComponent);
  // Takes AComponent off the queue; true when it was queued.
  bool CancelAutoRelease(TComponent* AComponent);
  // Runs AProc on an idle pass once AIsBlocked answers false.
  void AsyncWait(TIsBlockedFunc AIsBlocked, TProc AProc);
  // When the form owning AComponent's owner shows a modal dialog: AProc
  // waits until it closes (AComponent leaves the release queue meanwhile and
  // rejoins it before AProc runs); true. Otherwise false: go on at once.
  bool AsyncWaitIfOwnerHasModal(TComponent* AComponent, TProc AProc);
  // One loop round: waits for events and processes them.
  void HandleMessage();
  void ProcessMessages();
  // Every modal session of the program calls these in pairs.
  void ModalStarted(TComponent* C);
  void ModalFinished(TComponent* C);
  // OnStartup, then HandleMessage until terminated with no waiter pending;
  // at once when already terminated.
  void Run();
  bool DialogsAreAppModal() const { return FDialogsAreAppModal; }
  void SetDialogsAreAppModal(bool Value);
  bool InAppModalDialog() const { return FDialogsAreAppModal && FModalCount > 0; }
  int ModalCount() const { return FModalCount; }
  int AsyncWaiterCount() const { return static_cast<int>(FAsyncWaiters.size()); }
  const std::vector<TComponent*>& AutoReleaseList() const { return FAutoReleaseList; }

  // The idle pass: the waiters, then the release queue.
  void AppIdle();
  // Installs the event filter and the idle hook on the Qt application: once,
  // when it exists; Run, AsyncWait, AutoRelease and ModalStarted call it.
  void Install();

  TNotifyEvent OnModalFinished;
  TNotifyEvent OnModalStarted;
  TDvStartupEvent OnStartup;
  // What an event handler, posted call, timer or waiter raised (Install
  // routes the application's exception handling here). Without a handler:
  // one line on stderr and a box that does not block.
  TExceptionEvent OnException;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  struct TAsyncWaiter {
    TIsBlockedFunc IsBlocked;
    TProc Proc;
  };
  struct TPrivate;
  friend struct TPrivate;

  void AppActivate(void* Sender);
  void AppException(void* Sender, Exception& E);

  std::vector<TAsyncWaiter> FAsyncWaiters;
  std::vector<TComponent*> FAutoReleaseList;  // observed by free notification
  bool FDialogsAreAppModal = false;
  int FModalCount = 0;
  std::unique_ptr<TPrivate> FPrivate;
};

// The application object: made before main, freed after it; it hooks into
// Qt's application on first use (Install).
extern TDvApplication* DvApplication;

// Told (sender nullptr) whenever the set of windows or their state changes.
extern TVtNotifyEventList DvWindowMenuChangedList;
// The menu of a window that has none.
extern TUiMainMenu* DvDefaultMenu;
// Position hooks; unset until the state store's routines are installed
// (DvInstallFormPositionHooks).
extern std::function<void(TCustomForm*, const std::string&)> DvFormPositionLoad;
extern std::function<void(TCustomForm*, const std::string&)> DvFormPositionSave;
// The general command module's shortcut test, asked before the form's menu.
extern std::function<bool(std::uint16_t, TShiftState)> DvDefaultIsShortcut;

// Installs the hooks that place a window from, and store its frame in, the
// state store's form positions.
void DvInstallFormPositionHooks();
// The position text of a form (DvFormPos.h), and the form placed from one.
std::string DvFormPosToStr(TCustomForm* Form);
void DvFormPosApply(TCustomForm* Form, const std::string& PosStr);

// Whether DisableFormWindows disabled Form for a modal session (its input
// goes nowhere until EnableFormWindows).
bool FormWindowDisabled(const TCustomForm* Form);

// The component itself when it is a form, else its nearest owner that is one.
TCustomForm* DvGetOwnerForm(TComponent* AComponent);
// The window of DvGetOwnerForm (made if needed), nullptr without a form.
QWidget* DvGetOwnerHandle(TComponent* AComponent);
// A minimised form is restored, any other raised and activated.
void BringWindowToFront(TCustomForm* AForm);
// The windows of the screen's forms, other than the owner's and the
// dialog's, that are visible and enabled and either owned by the owner's
// window or any when dialogs are application-modal, marked disabled; empty
// without an owner. Hand the list back to EnableFormWindows.
std::vector<TCustomForm*> DisableFormWindows(QWidget* AOwnerHandle, QWidget* ADialogHandle);
// Re-enables the listed forms that still exist.
void EnableFormWindows(const std::vector<TCustomForm*>& AList);
// The window of the form owning the control behind AHandle; nullptr else.
QWidget* GetWindow(QWidget* AHandle);
bool IsAncestorOfWindow(QWidget* AAncestor, QWidget* AWindow);
// The work area of the screen holding ARect, else the primary screen's.
TRect MonitorWorkAreaRectFromRect(const TRect& ARect);
