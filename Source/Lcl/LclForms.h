// Forms and frames. A form is a top-level QWidget (Qt::Window): BorderStyle,
// BorderIcons, FormStyle and Position become window flags and placement,
// WindowState the window state, Caption the title. A new form is hidden;
// Show makes its widget and shows it.
//
// Forms are built in code: the constructor (CreateNew) makes an empty form,
// then the form's own constructor runs its design step,
//
//   TMyForm::TMyForm(TComponent* AOwner) : TForm(AOwner)
//   {
//     Design([this] { Button = new TButton(this); ... });
//   }
//
// which runs InitializeNewForm, then Build with csLoading set on the form and
// on every component the build makes for it, then Loaded on each of them
// (after all exist), then DoCreate (OnCreate). A form without a design step
// runs InitializeNewForm when first shown.
//
// Closing (the window's close button, Close, Alt+F4) asks CloseQuery, then
// DoClose with the action caHide: caNone keeps the form, caHide hides it,
// caMinimize minimises it, caFree releases it. Release frees the form on a
// later loop pass (it must be owned by a component, or made with new and
// not held elsewhere). ShowModal runs a local loop until ModalResult is set,
// with fsModal in FormState meanwhile. Activation keeps Screen's
// front-to-back list of forms.
#pragma once

#include "LclBitmaps.h"
#include "LclControls.h"
#include "LclInput.h"
#include "LclTypes.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QEventLoop;
class QMenuBar;
class QWidget;
class TMainMenu;

using TCloseEvent = TVtMethodEvent<TCloseAction&>;
using TCloseQueryEvent = TVtMethodEvent<bool&>;
using TDropFilesEvent = TVtMethodEvent<const std::vector<std::string>&>;

// The design step of a form or frame: Build runs with csLoading set on the
// root and on every component made for it meanwhile; then their texts are
// translated (TranslateDesign, LclFiler.h) and each of them gets Loaded, in
// the order made (the root first).
class TLclDesignStep {
public:
  void Run(TComponent& Root, const std::function<void()>& Build);
  // The root's Notification: a component joined (or left) the root.
  void Inserted(TComponent* AComponent);
  void Removed(TComponent* AComponent);
  bool Running() const { return FRunning; }

private:
  bool FRunning = false;
  std::vector<TComponent*> FMade;
};

// Whether dialogs block every window of the application (true) or only
// their owner's.
extern bool DialogsAreAppModal;

class TCustomForm : public TWinControl, public ILclFormKeys {
public:
  // Create and CreateNew: an empty, hidden form (there is no form resource).
  explicit TCustomForm(TComponent* AOwner);
  TCustomForm(TComponent* AOwner, int Num);
  // OnDestroy, then the form leaves the screen (a modal loop it runs ends).
  ~TCustomForm() override;

  TCustomForm* AsCustomForm() override { return this; }

  // --- Window kind and placement
  TFormBorderStyle BorderStyle() const { return FFormBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value) override;
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TPosition Position() const { return FPosition; }
  void SetPosition(TPosition Value) { FPosition = Value; }
  TWindowState WindowState() const { return FWindowState; }
  void SetWindowState(TWindowState Value);
  TNotifyEvent OnWindowStateChange;
  TFormStyle FormStyle() const { return FFormStyle; }
  void SetFormStyle(TFormStyle Value);
  TIcon& Icon() { return FIcon; }
  int PixelsPerInch() const { return 96; }
  int DesignTimePPI() const { return FDesignTimePPI; }
  void SetDesignTimePPI(int Value) { FDesignTimePPI = Value; }
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value) { FAutoScroll = Value; }
  // The main menu: its items' shortcuts are the form's (IsShortCut), its
  // top items show in a QMenuBar across the top of the window, inside the
  // widget. As with a menu bar inside the window, Width and Height are the
  // whole widget's (bar included) and the client area starts below the bar:
  // ClientRect, ClientHeight and the aligned children leave it out, and
  // SetClientHeight makes room for it. The bar spans the form's width; a
  // narrow one shows the items that do not fit behind Qt's extension button.
  TMainMenu* Menu() const { return FMenu; }
  virtual void SetMenu(TMainMenu* Value);
  // A widget at the right end of the menu bar (the bar's corner widget),
  // kept across the bar's remaking and shown only while there is a bar; the
  // caller keeps owning it (nullptr: none).
  QWidget* MenuBarCorner() const;
  void SetMenuBarCorner(QWidget* Value);

  // --- Life cycle
  void SetVisible(bool Value) override;
  // Calls OnShow (before the window appears) and OnHide (after it went).
  virtual void DoShow();
  virtual void DoHide();
  // Asks CloseQuery, then DoClose, then carries out the action; a modal form
  // gets ModalResult mrCancel instead (its loop closes it).
  void Close();
  // OnCloseQuery's answer (true without one).
  virtual bool CloseQuery();
  // Calls OnClose, which may change Action.
  virtual void DoClose(TCloseAction& Action);
  // Frees the form on a later loop pass; nothing runs for it when it was
  // freed before.
  void Release();
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TCloseQueryEvent OnCloseQuery;
  TCloseEvent OnClose;

  // --- Modal sessions
  TFormState FormState() const { return FFormState; }
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value);
  // Shows the form application-modal (window-modal when DialogsAreAppModal
  // is off) and runs a local loop until ModalResult is set and the form
  // agrees to close, or Application->Terminate (mrCancel); answers
  // ModalResult. The form is hidden afterwards. Raises EInvalidOperation for
  // a visible form.
  virtual TModalResult ShowModal();

  // --- Activation
  bool Active() const { return FActive; }
  virtual void Activate();
  virtual void Deactivate();
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  // Raises and activates the window.
  void BringToFront();

  // --- Focus and keys
  // The control with the focus in this form (or the one to focus when the
  // form shows); setting it on a shown form moves the focus there.
  TWinControl* ActiveControl() const { return FActiveControl; }
  void SetActiveControl(TWinControl* Value);
  // The focus came to Control (a control of this form); true when taken.
  virtual bool SetFocusedControl(TWinControl* Control);
  bool KeyPreview() const override { return FKeyPreview; }
  void SetKeyPreview(bool Value) { FKeyPreview = Value; }
  // The form's shortcuts: the main menu's.
  bool IsShortCut(TLMKey& Message) override;
  bool DialogKey(std::uint16_t Key, TShiftState Shift) override;
  // Return clicks DefaultControl, Escape CancelControl.
  TControl* DefaultControl() const { return FDefaultControl; }
  void SetDefaultControl(TControl* Value);
  TControl* CancelControl() const { return FCancelControl; }
  void SetCancelControl(TControl* Value);

  // --- Files dropped from other programs (local files only)
  bool AllowDropFiles() const { return FAllowDropFiles; }
  void SetAllowDropFiles(bool Value);
  TDropFilesEvent OnDropFiles;
  // Files were dropped at ClientPos (client coordinates): calls OnDropFiles.
  virtual void DoDropFiles(TPoint ClientPos, const std::vector<std::string>& Files);
  void ClearEvents() override;

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  TRect GetClientRect() const override;
  TPoint ClientOffset() const override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMActivate(TLMessage& Message) override;
  void CMDeactivate(TLMessage& Message) override;
  void WSRegisterClass() override;
  void CreateParams(TCreateParams& Params) override;

  // For the form's widget.
  bool WindowEvent(QEvent& Event);

protected:
  // Runs once before the form is first designed or shown.
  virtual void InitializeNewForm();
  // Runs InitializeNewForm unless it ran already.
  void EnsureInitialized();
  // For subclasses that run their own modal loop.
  void IncludeFormState(TFormStateType Value) { FFormState.Include(Value); }
  void ExcludeFormState(TFormStateType Value) { FFormState.Exclude(Value); }
  // The design step (see the top of this file).
  void Design(const std::function<void()>& Build);
  // The end of the design step: calls OnCreate.
  virtual void DoCreate();
  void PushStateToWidget() override;
  void DestroyWnd() override;

private:
  // Makes, fills or frees the menu bar for Menu and places it on the widget;
  // the client area follows a change of the bar's height.
  void UpdateMenuBar();
  void LayoutMenuBar();
  void ApplyWindowFlags();
  void PlaceForShow();
  void CloseModal();
  void SetActive(bool Value);
  void IconChanged(void* Sender);

  TLclDesignStep FDesignStep;
  TFormBorderStyle FFormBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
  TPosition FPosition = poDesigned;
  TWindowState FWindowState = wsNormal;
  TFormStyle FFormStyle{};
  TIcon FIcon;
  int FDesignTimePPI = 96;
  bool FAutoScroll = false;
  TMainMenu* FMenu = nullptr;  // observed
  QPointer<QMenuBar> FMenuBar;  // owned while there is a menu; on the widget while it exists
  QPointer<QWidget> FMenuBarCorner;  // not owned
  int FMenuBarHeight = 0;
  TFormState FFormState;
  TModalResult FModalResult = mrNone;
  QEventLoop* FModalLoop = nullptr;
  bool FActive = false;
  TWinControl* FActiveControl = nullptr;  // observed
  TControl* FDefaultControl = nullptr;    // observed
  TControl* FCancelControl = nullptr;     // observed
  bool FKeyPreview = false;
  bool FAllowDropFiles = false;
  bool FInitialized = false;
  bool FDesigning = false;
  bool FReleasing = false;
  std::shared_ptr<bool> FFormAlive = std::make_shared<bool>(true);
};

class TForm : public TCustomForm {
public:
  using TCustomForm::TCustomForm;
};

// A page of controls embedded in a form or another control (a child
// widget); it has its own design step.
class TCustomFrame : public TCustomControl {
public:
  explicit TCustomFrame(TComponent* AOwner);
  bool AutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value) { FAutoScroll = Value; }
  bool ParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool Value);
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  // The design step (see TLclDesignStep).
  void Design(const std::function<void()>& Build) { FDesignStep.Run(*this, Build); }

private:
  TLclDesignStep FDesignStep;
  bool FAutoScroll = false;
  bool FParentBackground = true;
};

class TFrame : public TCustomFrame {
public:
  using TCustomFrame::TCustomFrame;
};
