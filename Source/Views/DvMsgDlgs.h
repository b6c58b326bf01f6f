// The program's message boxes.
//
// TDvCocoaAlert is the alert every message goes through: a QMessageBox with
// a bold message text, a smaller informative text, an icon by style, push
// buttons laid out in the order added (the first added is the default, the
// one added with boCancel answers Escape; without one Escape does nothing),
// an optional help button (it does nothing: no handler is attached) and an
// optional suppression check box whose state the caller reads afterwards.
// It runs application-modal (ShowAppModal, Qt's modal loop), as a blocking
// sheet over the owner's window (ShowFormModal, window-modal plus our own
// loop) or as a non-blocking sheet (ShowFormModalAsync, the result procedure
// runs from an idle pass). Every run is one modal session of DvApplication
// (ModalStarted / ModalFinished balanced on every path) and is answered in
// tests through DvDialogSessionStarted; a button's modal result is stored
// in its property "dvModalResult".
//
//   TDvCocoaAlert* alert = DvCreateMessageAlert(Form, "Save changes?", mtConfirmation, {mbYes, mbNo});
//   alert->Autorelease();
//   alert->ShowFormModalAsync([](TModalResult R) { if (R == mrYes) Save(); });
//
// The message functions build such an alert: a text is split at its first
// "\n\n" into message and informative text. Without an owner form (nil, the
// application, a component outside any form) the alert is application-modal
// and the asynchronous forms call their procedure before they return.
//
// TDvMessageForm (DvCreateMessageDialog) is the drawn message dialog for the
// prompts that need more controls: a check box is added by creating a
// TUiCheckBox with the form as parent; Ctrl+C copies the form's text.
//
// DvInstallMessageDlgHandlers connects the engine's messages (DvMessageDlg.h)
// to these alerts at start-up.
#pragma once

#include "DvDialogs.h"
#include "LclTypes.h"
#include "VtClasses.h"
#include "VtComponent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QMessageBox;
class QPushButton;
class TControl;
class TUiBtnPanel;
class TUiCheckBox;
class TUiImage;
class TUiLabel;
class TUiSpecialBtn;
class TWinControl;
struct TCMControlChange;

// The caption of a message type; empty for mtCustom.
std::string DvMsgDlgCaption(TMsgDlgType AType);
// The platform's dialog icon identifiers: 256 to 259, 0 for mtCustom.
extern const int DlgIconIds[5];
// The sound kinds for MessageBeep: 48, 16, 64, 32, 0.
extern const unsigned BeepType[5];
// The resource strings of the buttons' captions ("&Yes" ... "Close").
std::string DvButtonCaption(TMsgDlgBtn AButton);
// 6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0 (mbHelp), 11.
extern const TModalResult ModalResults[12];

enum TDvCocoaAlertStyle : std::uint8_t { asCritical, asInformation, asWarning };
enum TDvCocoaAlertButtonOption : std::uint8_t { boCancel };
using TDvCocoaAlertButtonOptions = TVtSet<TDvCocoaAlertButtonOption>;

class TDvCocoaAlert : public TComponent {
public:
  explicit TDvCocoaAlert(TComponent* AOwner);
  ~TDvCocoaAlert() override;
  TDvCocoaAlert(const TDvCocoaAlert&) = delete;
  TDvCocoaAlert& operator=(const TDvCocoaAlert&) = delete;

  // A button titled ATitle without its "&" marks, after those added before;
  // AResult (when not 0) is what pressing it answers, else 1000 + its
  // position; boCancel gives it Escape.
  QPushButton* AddButtonWithTitle(const std::string& ATitle, TModalResult AResult,
                                  TDvCocoaAlertButtonOptions AOptions = {});
  // "Cancel", mrCancel, Escape.
  QPushButton* AddCancelButton();
  void SetAlertStyle(TDvCocoaAlertStyle Value);
  TDvCocoaAlertStyle AlertStyle() const { return FStyle; }
  void SetMessageText(const std::string& Value);
  void SetInformativeText(const std::string& Value);
  void SetShowsHelpButton(bool Value);
  void SetShowsSuppressionButton(bool Value);
  void SetSuppressionButtonTitle(const std::string& Value);
  bool GetSuppressionButtonChecked() const;
  // Freed by the application on its next idle pass.
  void Autorelease();

  TModalResult ShowAppModal();
  // A sheet on the owner's window, waited for in the application's loop;
  // application-modal without an owner window.
  TModalResult ShowFormModal();
  // A sheet that returns at once; AProc gets the result from an idle pass.
  // Asked for while the owner's window shows a modal dialog, the sheet opens
  // once that one has closed. A sheet that cannot be opened answers mrCancel
  // on the next idle pass.
  void ShowFormModalAsync(TVtModalResultProc AProc);

  // The Qt edge: the box (nullptr once its window has gone).
  QMessageBox* Alert() const;
  QPushButton* HelpButton() const { return FHelpButton; }
  bool Running() const { return FRunning; }
  TModalResult ModalResult() const { return FModalResult; }

private:
  struct TBox;
  struct TAsyncSheet {
    bool Gone = false;  // the alert was freed while the sheet was up
  };
  void BeginSheet(QWidget* AWindow);
  void EndSheet();
  TModalResult ClickedResult() const;

  std::unique_ptr<TBox> FBox;
  std::shared_ptr<TAsyncSheet> FAsyncSheet;  // while a non-blocking sheet is up
  std::vector<QPushButton*> FButtons;  // in the order added, owned by the box
  QPushButton* FHelpButton = nullptr;
  QCheckBox* FSuppression = nullptr;
  TDvCocoaAlertStyle FStyle = asWarning;
  TModalResult FModalResult = mrNone;
  bool FRunning = false;
};

// The alert of a message: owned by AOwner; style by type; the text split at
// its first "\n\n"; buttons: the first of OK, Yes, Yes to All, Retry,
// Ignore, No, No to All, Abort, All in the set as default, then Cancel,
// then the others in that order (the first of them answers Escape when
// there is no Cancel); mbHelp shows the help button; mbClose is dropped.
TDvCocoaAlert* DvCreateMessageAlert(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType,
                                    TMsgDlgButtons AButtons);
// Blocking: a sheet with an owner form, else application-modal.
std::int32_t DvMessageDlgAsAlert(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType,
                                 TMsgDlgButtons AButtons);
std::int32_t DvMessageDlg(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons);
// With an owner form a non-blocking sheet; else blocking, AProc called
// before the return.
void DvMessageDlgAsync(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                       TVtModalResultProc AProc);
// ADone gets true for mrOK, mrYes, mrAll and mrYesToAll.
void DvMessageDlgAsync(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                       TVtModalDoneProc ADone);
// mtCustom with OK.
std::int32_t DvShowMessage(TComponent* AOwner, const std::string& AMsg);

// The average width of the 52 letters and the text height + 2.
TPoint GetAveCharSize(TWinControl* AControl);

// Logs "Class.Method Error: Function Extra failed with result N" when
// AResult is not 0 (and not AIgnore); true when it logged. Never raises.
bool OSError(std::int32_t AResult, const TComponent* AObject, const std::string& AMethod,
             const std::string& AFunction, const std::string& AExtra);
bool OSError(std::int32_t AResult, const TComponent* AObject, const std::string& AMethod,
             const std::string& AFunction, const std::string& AExtra, std::int32_t AIgnore);

class TDvMessageForm : public TDvDialog {
public:
  explicit TDvMessageForm(TComponent* AOwner);

  TUiBtnPanel* BtnPanel() const { return FBtnPanel; }
  TUiCheckBox* CheckBox() const { return FCheckBox; }
  const std::vector<TUiSpecialBtn*>& Buttons() const { return FButtons; }
  TUiImage* Image() const { return FImage; }
  TUiLabel* Message() const { return FMessage; }
  std::int32_t HelpContext() const { return FHelpContext; }
  const std::string& HelpFile() const { return FHelpFile; }

  // Dividers of 27 hyphens around the caption, the message and the buttons'
  // captions (each followed by three spaces, "&" removed).
  std::string GetFormUTF8Text() const;
  void SetCheckBox(TUiCheckBox* Value);

  // Ctrl+C beeps and copies GetFormUTF8Text; no key goes further.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  // A bevel is refused; a check box becomes CheckBox.
  void CMControlChange(TCMControlChange& Message) override;
  // Margins, icon, text, check box and buttons by the average character.
  void DoResize() override;
  void HelpButtonClick(void* /*Sender*/) {}

private:
  friend TDvMessageForm* DvCreateMessageDialog(TComponent*, const std::string&, TMsgDlgType, TMsgDlgButtons,
                                               std::int32_t, const std::string&);
  TUiBtnPanel* FBtnPanel = nullptr;
  TUiCheckBox* FCheckBox = nullptr;
  std::vector<TUiSpecialBtn*> FButtons;
  TUiImage* FImage = nullptr;
  TUiLabel* FMessage = nullptr;
  std::int32_t FHelpContext = 0;
  std::string FHelpFile;
  bool FLayingOut = false;
};

// A new message form, not shown (the caller shows it, as a rule with
// ShowModalAsync). A nil owner becomes the application.
TDvMessageForm* DvCreateMessageDialog(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType,
                                      TMsgDlgButtons AButtons, std::int32_t AHelpCtx, const std::string& AHelpFileName);

// The engine's messages reach the user: DvMessageDlgAsync of the engine
// queues an alert for the next idle pass (from another thread through the
// main thread's queue), never a loop inside the caller, and writes to stderr
// once the application terminates; the engine's DvMessageDlg asks with a
// blocking alert. An empty call of the engine's setters undoes it.
void DvInstallMessageDlgHandlers();
void DvRemoveMessageDlgHandlers();
