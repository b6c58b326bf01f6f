/*
 * Builds Qt message boxes and a drawn message form, runs them as modal sessions of DvApplication
 * and turns the pressed button into a modal result. The message functions go through
 * DvCreateMessageAlert, which fills a TDvCocoaAlert that then runs application-modal, as a
 * blocking sheet or as a sheet answered from an idle pass. FRunning and FModalResult carry the
 * answer from the box's finished signal to whichever loop or poll is waiting. Engine messages are
 * queued to the main thread's idle pass and end in the same alerts, while engine questions block
 * until answered.
 */
#include "DvMsgDlgs.h"

#include "DvDialogs.h"
#include "DvForms.h"
#include "DvMessageDlg.h"
#include "LclApplication.h"
#include "LclBitmaps.h"
#include "LclMessages.h"
#include "LclScreen.h"
#include "LclTypes.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiText.h"
#include "UnixUtils.h"
#include "VtClipboard.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <utility>

// ---------------------------------------------------------------------------
// Tables

const int DlgIconIds[5] = {256, 257, 258, 259, 0};
const unsigned BeepType[5] = {48, 16, 64, 32, 0};
// Indexed by TMsgDlgBtn, in the same order as the captions in DvButtonCaption. EngineButtonOf
// searches it backwards, so a changed entry alters both what a button answers and how the engine
// reads that answer.
const TModalResult ModalResults[12] = {mrYes,     mrNo,       mrOK, mrCancel, mrAbort, mrRetry,
                                       mrIgnore,  mrAll,      mrNoToAll, mrYesToAll, mrNone, mrClose};

std::string DvMsgDlgCaption(TMsgDlgType AType)
{
  switch (AType) {
    case mtWarning: return VtLoadResString(SMsgDlgWarning);
    case mtError: return VtLoadResString(SMsgDlgError);
    case mtInformation: return VtLoadResString(SMsgDlgInformation);
    case mtConfirmation: return VtLoadResString(SMsgDlgConfirm);
    case mtCustom: break;
  }
  return {};
}

std::string DvButtonCaption(TMsgDlgBtn AButton)
{
  // The position is the enum value of the button, so the order here must follow TMsgDlgBtn. An
  // AButton outside 0 to 11 would read past the table.
  static constexpr const TVtResourceString* captions[12] = {
      &SMsgDlgYes,   &SMsgDlgNo,  &SMsgDlgOK,      &SMsgDlgCancel,  &SMsgDlgAbort, &SMsgDlgRetry,
      &SMsgDlgIgnore, &SMsgDlgAll, &SMsgDlgNoToAll, &SMsgDlgYesToAll, &SMsgDlgHelp,  &SMsgDlgClose};
  return VtLoadResString(*captions[AButton]);
}

namespace {

QString AlertText(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// The owner's window for a sheet: the window of the form owning AOwner.
QWidget* SheetWindow(TComponent* AOwner) { return AOwner ? DvGetOwnerHandle(AOwner) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// TDvCocoaAlert

// The box: Escape belongs only to a button added with boCancel.
struct TDvCocoaAlert::TBox : QMessageBox {
  void keyPressEvent(QKeyEvent* Event) override
  {
    // Left alone, Qt picks an escape button itself when none was set, for example the only button
    // of a box. Swallowing the key here means a box with just OK does not answer OK on Escape.
    if (Event->matches(QKeySequence::Cancel) && !escapeButton()) {
      Event->accept();
      return;
    }
    QMessageBox::keyPressEvent(Event);
  }
};

TDvCocoaAlert::TDvCocoaAlert(TComponent* AOwner) : TComponent(AOwner), FBox(std::make_unique<TBox>())
{
  // Plain text keeps Qt from guessing rich text, so a message containing "<b>" shows those
  // characters.
  FBox->setTextFormat(Qt::PlainText);
  FBox->setIcon(QMessageBox::Warning);
  // The message text is the bold one.
  if (auto* label = FBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
  }
  // This is where a pressed button becomes the result. The FRunning test makes the signal count
  // only while a session waits for an answer: EndSheet clears the flag before closing, so closing
  // the box in code cannot overwrite a result already stored.
  QObject::connect(FBox.get(), &QDialog::finished, FBox.get(), [this](int) {
    if (!FRunning) return;
    FModalResult = ClickedResult();
    FRunning = false;
  });
}

TDvCocoaAlert::~TDvCocoaAlert()
{
  // The finished handler captures this, and FBox is destroyed only after this body, so the
  // connections are cut first to keep it from running on an alert being torn down.
  QObject::disconnect(FBox.get(), nullptr, nullptr, nullptr);
  // Freed while a non-blocking sheet is up: the session ends here and the
  // result procedure gets mrCancel.
  if (FAsyncSheet) {
    // The flag lives in an object shared with the waiting procedures of ShowFormModalAsync, which
    // outlast the alert. Once it is set they no longer touch the alert, so the ModalFinished that
    // balances ModalStarted has to be called here.
    FAsyncSheet->Gone = true;
    EndSheet();
    DvApplication->ModalFinished(this);
  }
}

QMessageBox* TDvCocoaAlert::Alert() const { return FBox.get(); }

QPushButton* TDvCocoaAlert::AddButtonWithTitle(const std::string& ATitle, TModalResult AResult,
                                               TDvCocoaAlertButtonOptions AOptions)
{
  // One role for all keeps the buttons in the order added.
  QPushButton* button = FBox->addButton(AlertText(VtStripAmpersand(ATitle)), QMessageBox::ActionRole);
  // The size is read before the button is appended, so positions count from 0: a third button
  // added with mrNone answers 1002. Distinct numbers keep such buttons apart.
  const int result = AResult != mrNone ? AResult : 1000 + static_cast<int>(FButtons.size());
  button->setProperty("dvModalResult", result);
  // Only the first button becomes the default, so the order of the calls decides what Enter
  // presses.
  if (FButtons.empty()) FBox->setDefaultButton(button);
  FButtons.push_back(button);
  if (AOptions.Contains(boCancel)) FBox->setEscapeButton(button);
  return button;
}

QPushButton* TDvCocoaAlert::AddCancelButton()
{
  return AddButtonWithTitle(VtLoadResString(SMsgDlgCancel), mrCancel, {boCancel});
}

void TDvCocoaAlert::SetAlertStyle(TDvCocoaAlertStyle Value)
{
  FStyle = Value;
  switch (Value) {
    case asCritical: FBox->setIcon(QMessageBox::Critical); break;
    case asInformation: FBox->setIcon(QMessageBox::Information); break;
    case asWarning: FBox->setIcon(QMessageBox::Warning); break;
  }
}

void TDvCocoaAlert::SetMessageText(const std::string& Value) { FBox->setText(AlertText(Value)); }

void TDvCocoaAlert::SetInformativeText(const std::string& Value)
{
  FBox->setInformativeText(AlertText(Value));
  // Plain text like the message: no markup of a file name is interpreted.
  if (auto* label = FBox->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setTextFormat(Qt::PlainText);
}

void TDvCocoaAlert::SetShowsHelpButton(bool Value)
{
  // Nothing happens when the state already matches, so repeated calls neither add a second help
  // button nor delete a null one.
  if (Value == (FHelpButton != nullptr)) return;
  if (!Value) {
    // Qt's removeButton takes the button out of the box without deleting it, hence the separate
    // delete.
    FBox->removeButton(FHelpButton);
    delete FHelpButton;
    FHelpButton = nullptr;
    return;
  }
  // The help button stays out of FButtons and carries no "dvModalResult", so it affects neither
  // the default button nor the numbering of results.
  FHelpButton = FBox->addButton(AlertText(VtStripAmpersand(VtLoadResString(SMsgDlgHelp))), QMessageBox::HelpRole);
  // No handler is attached: pressing it neither answers nor closes the box.
  if (auto* row = FBox->findChild<QDialogButtonBox*>()) QObject::disconnect(FHelpButton, nullptr, row, nullptr);
}

void TDvCocoaAlert::SetShowsSuppressionButton(bool Value)
{
  if (Value == (FSuppression != nullptr)) return;
  if (Value) {
    FSuppression = new QCheckBox();
    FBox->setCheckBox(FSuppression);  // the box owns it
  } else {
    // The box lets go of the check box before it is deleted, so it is not left pointing at a freed
    // widget.
    FBox->setCheckBox(nullptr);
    delete FSuppression;
    FSuppression = nullptr;
  }
}

void TDvCocoaAlert::SetSuppressionButtonTitle(const std::string& Value)
{
  // Creates the check box if there is none yet, so FSuppression is valid on the next line. An
  // existing one keeps its checked state.
  SetShowsSuppressionButton(true);
  FSuppression->setText(AlertText(Value));
}

bool TDvCocoaAlert::GetSuppressionButtonChecked() const { return FSuppression && FSuppression->isChecked(); }

void TDvCocoaAlert::Autorelease() { DvApplication->AutoRelease(this); }

// Reads the answer from the button itself and not from the number Qt's dialog returns. A box
// closed without a button, or by one without the property, counts as mrCancel.
TModalResult TDvCocoaAlert::ClickedResult() const
{
  if (QAbstractButton* clicked = FBox->clickedButton()) {
    const QVariant result = clicked->property("dvModalResult");
    if (result.isValid()) return result.toInt();
  }
  return mrCancel;
}

TModalResult TDvCocoaAlert::ShowAppModal()
{
  DvApplication->ModalStarted(this);
  // The guard is set right after ModalStarted, so the session is closed even if showing the box
  // throws.
  const auto finish = VtOnScopeExit([this] {
    FRunning = false;
    DvApplication->ModalFinished(this);
  });
  FModalResult = mrNone;
  FBox->setWindowModality(Qt::ApplicationModal);
  // Announced before exec, because exec does not return until the box has been answered.
  DvDialogSessionStarted(*FBox, *this);
  FRunning = true;
  FBox->exec();
  // Normally the finished handler has already stored the result and cleared FRunning. If it is
  // still set, exec returned without that signal and the result is read here.
  if (FRunning) FModalResult = ClickedResult();
  return FModalResult;
}

void TDvCocoaAlert::BeginSheet(QWidget* AWindow)
{
  FModalResult = mrNone;
  // Set before the sheet opens, because the finished handler ignores an answer that arrives while
  // FRunning is false.
  FRunning = true;
  DvOpenSheet(*FBox, AWindow);
  DvDialogSessionStarted(*FBox, *this);
}

void TDvCocoaAlert::EndSheet()
{
  // Cleared before closing, so the finished signal caused by the close is ignored and FModalResult
  // keeps the answer given earlier.
  FRunning = false;
  DvCloseSheet(*FBox);
}

TModalResult TDvCocoaAlert::ShowFormModal()
{
  QWidget* window = SheetWindow(Owner());
  if (!window) return ShowAppModal();
  DvApplication->ModalStarted(this);
  // Closes the sheet and then ends the session, in that order, also when a message handled in the
  // loop throws.
  const auto finish = VtOnScopeExit([this] {
    EndSheet();
    DvApplication->ModalFinished(this);
  });
  BeginSheet(window);
  while (FRunning) {
    DvApplication->HandleMessage();
    // Nobody may answer once the application terminates, so the wait ends with mrCancel. FRunning
    // is tested again because the message just handled may have been the user's answer, which must
    // be kept.
    if (FRunning && Application && Application->Terminated()) {
      FModalResult = mrCancel;
      FRunning = false;
    }
  }
  return FModalResult;
}

void TDvCocoaAlert::ShowFormModalAsync(TVtModalResultProc AProc)
{
  // Comes before any state is changed, so a postponed call can simply run this method again from
  // the start.
  if (DvApplication->AsyncWaitIfOwnerHasModal(this, [this, AProc] { ShowFormModalAsync(AProc); })) return;
  // Held by the member and by both procedures below, so the Gone flag can still be read after the
  // alert has been freed.
  auto sheet = std::make_shared<TAsyncSheet>();
  FAsyncSheet = sheet;
  DvApplication->ModalStarted(this);
  try {
    BeginSheet(SheetWindow(Owner()));
  } catch (const std::exception& E) {
    // Answered on the next idle pass, as a closed sheet is.
    std::fprintf(stderr, "[WARNING] The alert could not be shown: %s\n", E.what());
    // With FRunning cleared, the first poll below reports the wait as over, so a failed sheet ends
    // its session and answers on the same path as a shown one.
    EndSheet();
    FModalResult = mrCancel;
  }
  DvApplication->AsyncWait(
      [this, sheet] {
        // Must stay the first test: once Gone is set, this points to a freed alert and no member
        // may be read.
        if (sheet->Gone) return false;
        if (FRunning && Application && Application->Terminated()) {
          FModalResult = mrCancel;
          FRunning = false;
        }
        return FRunning;
      },
      [this, sheet, AProc, wasQueued = DvApplication->CancelAutoRelease(this)] {
        // The destructor has already closed the sheet and ended the session, so only the caller's
        // procedure remains to be run.
        if (sheet->Gone) {
          if (AProc) AProc(mrCancel);
          return;
        }
        // Dropped before the session is ended, so the destructor finds no open sheet later and
        // does not finish the session a second time.
        FAsyncSheet.reset();
        EndSheet();
        DvApplication->ModalFinished(this);
        if (AProc) AProc(FModalResult);
        // Queued again only after AProc, which can therefore still read the alert, such as its
        // suppression check box.
        if (wasQueued) Autorelease();
      });
}

// ---------------------------------------------------------------------------
// Message functions

TDvCocoaAlert* DvCreateMessageAlert(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType,
                                    TMsgDlgButtons AButtons)
{
  // Indexed by TMsgDlgType: warning, error, information, confirmation, custom. The last three
  // share the information icon.
  static constexpr TDvCocoaAlertStyle alertStyle[5] = {asWarning, asCritical, asInformation, asInformation,
                                                       asInformation};
  static constexpr TMsgDlgBtn alertButtons[9] = {mbOK, mbYes, mbYesToAll, mbRetry, mbIgnore,
                                                 mbNo, mbNoToAll, mbAbort, mbAll};
  auto* alert = new TDvCocoaAlert(AOwner);
  alert->SetAlertStyle(alertStyle[AType]);
  // Only the first blank line splits: "Save changes?\n\nThe file differs." gives "Save changes?"
  // as message and "The file differs." below it. Later blank lines stay in the informative text.
  const auto split = AMsg.find("\n\n");
  if (split == std::string::npos) {
    alert->SetMessageText(AMsg);
  } else {
    alert->SetMessageText(AMsg.substr(0, split));
    alert->SetInformativeText(AMsg.substr(split + 2));
  }
  alert->SetShowsHelpButton(AButtons.Contains(mbHelp));
  AButtons.Exclude(mbHelp).Exclude(mbClose);
  // The first pass adds a single button, which becomes the default, and takes it out of the set so
  // the second pass skips it. {mbYes, mbNo, mbCancel} gives Yes, Cancel, No, with Escape on
  // Cancel; {mbYes, mbNo} gives Yes, No, with Escape on No.
  for (TMsgDlgBtn b : alertButtons)
    if (AButtons.Contains(b)) {
      alert->AddButtonWithTitle(DvButtonCaption(b), ModalResults[b]);
      AButtons.Exclude(b);
      break;
    }
  const bool hasCancel = AButtons.Contains(mbCancel);
  if (hasCancel) alert->AddCancelButton();
  // At most one button gets Escape. If the set holds just one button other than Cancel, none does,
  // and Escape is swallowed by the box.
  bool escapeGiven = hasCancel;
  for (TMsgDlgBtn b : alertButtons)
    if (AButtons.Contains(b)) {
      alert->AddButtonWithTitle(DvButtonCaption(b), ModalResults[b],
                                escapeGiven ? TDvCocoaAlertButtonOptions{} : TDvCocoaAlertButtonOptions{boCancel});
      escapeGiven = true;
    }
  return alert;
}

std::int32_t DvMessageDlgAsAlert(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType,
                                 TMsgDlgButtons AButtons)
{
  // The alert has AOwner as its component owner, but it is freed here as soon as the answer is
  // known and does not wait for the owner to go.
  const std::unique_ptr<TDvCocoaAlert> alert(DvCreateMessageAlert(AOwner, AMsg, AType, AButtons));
  return DvGetOwnerForm(AOwner) ? alert->ShowFormModal() : alert->ShowAppModal();
}

std::int32_t DvMessageDlg(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons)
{
  return DvMessageDlgAsAlert(AOwner, AMsg, AType, AButtons);
}

void DvMessageDlgAsync(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                       TVtModalResultProc AProc)
{
  TDvCocoaAlert* alert = DvCreateMessageAlert(AOwner, AMsg, AType, AButtons);
  if (DvGetOwnerForm(AOwner)) {
    // Asked for before showing: ShowFormModalAsync withdraws the release while the sheet is up and
    // repeats it after the answer, so the caller never frees the alert.
    alert->Autorelease();
    alert->ShowFormModalAsync(std::move(AProc));
    return;
  }
  TModalResult result = mrCancel;
  {
    // The inner scope frees the alert before AProc is called, so the procedure runs with this
    // alert and its session gone.
    const std::unique_ptr<TDvCocoaAlert> owned(alert);
    result = alert->ShowAppModal();
  }
  if (AProc) AProc(result);
}

void DvMessageDlgAsync(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType, TMsgDlgButtons AButtons,
                       TVtModalDoneProc ADone)
{
  // Reduces the modal result to accepted or not. The explicit TVtModalResultProc picks the other
  // overload.
  DvMessageDlgAsync(AOwner, AMsg, AType, AButtons, TVtModalResultProc([ADone = std::move(ADone)](TModalResult R) {
                      if (ADone) ADone(DvModalResultAccepted(R));
                    }));
}

std::int32_t DvShowMessage(TComponent* AOwner, const std::string& AMsg)
{
  return DvMessageDlg(AOwner, AMsg, mtCustom, TMsgDlgButtons{mbOK});
}

TPoint GetAveCharSize(TWinControl* AControl)
{
  static const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // Integer division drops the fraction: 400 pixels for the 52 letters give an average of 7.
  return TPoint{UiTextWidth(AControl, letters) / 52, UiTextHeight(AControl, nullptr) + 2};
}

bool OSError(std::int32_t AResult, const TComponent* AObject, const std::string& AMethod,
             const std::string& AFunction, const std::string& AExtra)
{
  if (AResult == 0) return false;
  try {
    // typeid on the dereferenced object names its actual class, not TComponent; a null object is
    // logged as "nil".
    const std::string cls = AObject ? VtClassName(typeid(*AObject)) : std::string("nil");
    std::fprintf(stderr, "%s.%s Error: %s %s failed with result %d\n", cls.c_str(), AMethod.c_str(),
                 AFunction.c_str(), AExtra.c_str(), static_cast<int>(AResult));
  } catch (...) {
    // Logging never raises.
  }
  return true;
}

bool OSError(std::int32_t AResult, const TComponent* AObject, const std::string& AMethod,
             const std::string& AFunction, const std::string& AExtra, std::int32_t AIgnore)
{
  // AIgnore is one more value that passes silently; 0 is still accepted by the overload called
  // next.
  if (AResult == AIgnore) return false;
  return OSError(AResult, AObject, AMethod, AFunction, AExtra);
}

// ---------------------------------------------------------------------------
// TDvMessageForm

TDvMessageForm::TDvMessageForm(TComponent* AOwner) : TDvDialog(AOwner, 0) {}

std::string TDvMessageForm::GetFormUTF8Text() const
{
  const std::string divider = std::string(27, '-') + "\n";
  std::string buttons;
  // Buttons are found among the components the form owns, not through the panel that is their
  // parent, so they must be created with the form as owner. "&Yes" and "&No" come out as "Yes   No
  // ".
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TUiButton*>(Components(i))) {
      std::string caption = b->Caption();
      std::erase(caption, '&');
      buttons += caption + "   ";
    }
  return divider + Caption() + "\n" + divider + (FMessage ? FMessage->Caption() : std::string()) + "\n" + divider +
         buttons + "\n" + divider;
}

void TDvMessageForm::SetCheckBox(TUiCheckBox* Value)
{
  FCheckBox = Value;
  DoResize();
}

void TDvMessageForm::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // The shift state must be exactly Ctrl, so Ctrl+Shift+C does nothing. Keys typed in a child
  // control get here because DvCreateMessageDialog turns on the key preview.
  if (Key == 67 && Shift == TShiftState{ssCtrl}) {
    MessageBeep(0);
    VtSetClipboardText(GetFormUTF8Text());
  }
}

void TDvMessageForm::CMControlChange(TCMControlChange& Message)
{
  // A bevel is taken out again before the base class hears of it.
  if (Message.Inserting && dynamic_cast<TUiBevel*>(Message.Control)) {
    RemoveControl(Message.Control);
    return;
  }
  TDvDialog::CMControlChange(Message);
  // Runs after the base class has handled the insertion, because SetCheckBox lays the form out at
  // once. This is how giving a check box the form as parent is enough to adopt it.
  if (Message.Inserting)
    if (auto* box = dynamic_cast<TUiCheckBox*>(Message.Control)) SetCheckBox(box);
}

void TDvMessageForm::DoResize()
{
  TDvDialog::DoResize();
  // Resizing the form below can call this method again, and FLayingOut stops that recursion. The
  // null tests skip the layout while DvCreateMessageDialog is still building the form.
  if (FLayingOut || !FMessage || !FBtnPanel) return;
  FLayingOut = true;
  const auto done = VtOnScopeExit([this] { FLayingOut = false; });
  const TPoint ave = GetAveCharSize(this);
  // Distances are scaled by the font: an average character of 8 by 16 gives 60 and 20
  // horizontally, and 10 for both vertical values.
  const int hMargin = MulDiv(30, ave.X, 4);
  const int hSpacing = MulDiv(10, ave.X, 4);
  const int vMargin = MulDiv(5, ave.Y, 8);
  const int vSpacing = MulDiv(5, ave.Y, 8);
  const int iconSize = FImage ? FImage->Width() : 0;
  // The width is fixed before the height is read, because the height of a wrapped text depends on
  // it.
  if (FMessage->WordWrap()) FMessage->SetWidth(Screen->Width() / 4);
  int textWidth = FMessage->Width();
  int textHeight = FMessage->Height();
  if (FCheckBox) {
    textWidth = std::max(textWidth, FCheckBox->Width());
    textHeight += vSpacing + FCheckBox->Height();
  }
  int buttonsWidth = 0;
  for (int i = 0; i < FBtnPanel->Count(); ++i) buttonsWidth += FBtnPanel->Items(i)->Width() + 4;
  // With those values, a 32 pixel icon, text 200 wide and two buttons 75 wide, the buttons need
  // 158 and the text row 20 + 32 + 200 = 252, so the client width is 252 + 120 = 372.
  SetClientWidth(std::max(hSpacing + iconSize + textWidth, buttonsWidth) + 2 * hMargin);
  // The 23 is the height kept for the button row. A single 16 pixel line beside a 32 pixel icon
  // gives 32 + 10 + 23 + 20 = 85.
  SetClientHeight(std::max(iconSize, textHeight) + vSpacing + 23 + 2 * vMargin);
  if (FImage) FImage->SetBounds(hMargin, vMargin, FImage->Width(), FImage->Height());
  const int textLeft = FImage ? hMargin + iconSize + hSpacing : hMargin;
  FMessage->SetBounds(textLeft, vMargin, FMessage->Width(), FMessage->Height());
  if (FCheckBox)
    FCheckBox->SetBounds(textLeft, FMessage->Top() + FMessage->Height() + vSpacing, FCheckBox->Width(),
                         FCheckBox->Height());
}

TDvMessageForm* DvCreateMessageDialog(TComponent* AOwner, const std::string& AMsg, TMsgDlgType AType,
                                      TMsgDlgButtons AButtons, std::int32_t AHelpCtx, const std::string& AHelpFileName)
{
  auto* form = new TDvMessageForm(AOwner ? AOwner : DvApplication);
  // Until the form is returned nobody else is responsible for it, so any exception below deletes
  // it along with the components it owns.
  const auto freeOnFailure = VtOnScopeFail([form] { delete form; });
  form->EnsureInitialized();
  UiChangeScale(form);
  form->Constraints().SetMinWidth(Screen->Width() / 5);
  form->SetBorderStyle(bsDialog);
  form->FHelpContext = AHelpCtx;
  form->FHelpFile = AHelpFileName;
  form->SetKeyPreview(true);
  form->SetLeft((Screen->Width() - form->Width()) / 2);
  form->SetTop((Screen->Height() - form->Height()) / 2);
  form->SetCaption(AType == mtCustom ? (Application ? Application->Title() : std::string()) : DvMsgDlgCaption(AType));

  auto* message = new TUiLabel(form);
  message->SetName("Message");
  // Shows "&" in the message as it is, where a label would otherwise take it as an accelerator
  // mark.
  message->SetShowAccelChar(false);
  message->SetAutoSize(true);
  message->TLabel::SetCaption(AMsg);
  message->SetParent(form);
  // The same quarter of the screen that DoResize gives a wrapped label: on a screen 1920 wide,
  // text over 480 wraps and shorter text keeps its natural width.
  if (UiTextWidth(message, AMsg) > Screen->Width() / 4) {
    message->SetWordWrap(true);
    message->SetAnchors({akLeft, akTop, akRight});
  }
  form->FMessage = message;

  if (const int iconId = DlgIconIds[AType]; iconId != 0) {
    // Indexed by the icon id minus 256, so 257 for an error picks the critical icon. Custom
    // messages have id 0 and never get here, which leaves FImage null.
    static constexpr QStyle::StandardPixmap icons[4] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                        QStyle::SP_MessageBoxInformation,
                                                        QStyle::SP_MessageBoxQuestion};
    auto* image = new TUiImage(form);
    image->SetName("Image");
    image->SetTransparent(true);
    TBitmap bitmap;
    bitmap.SetImage(QApplication::style()->standardIcon(icons[iconId - 256]).pixmap(32, 32).toImage());
    image->Picture().SetGraphic(&bitmap);
    image->SetBounds(0, 0, 32, 32);
    image->SetParent(form);
    form->FImage = image;
  }
  if (AHelpCtx != 0) form->SetBorderIcons({biHelp});

  auto* panel = new TUiBtnPanel(form);
  panel->SetSizeGripper(true);
  panel->SetParent(form);
  form->FBtnPanel = panel;
  // Walks the enum in its declared order, so the buttons do not depend on how the caller wrote the
  // set.
  for (int b = mbYes; b <= mbClose; ++b) {
    if (!AButtons.Contains(static_cast<TMsgDlgBtn>(b))) continue;
    TUiSpecialBtn* button = nullptr;
    switch (static_cast<TMsgDlgBtn>(b)) {
      case mbYes: button = new TUiYesBtn(form); break;
      case mbNo: button = new TUiNoBtn(form); break;
      case mbOK: button = new TUiOkBtn(form); break;
      case mbCancel: button = new TUiCancelBtn(form); break;
      case mbAll: button = new TUiAllBtn(form); break;
      case mbNoToAll: button = new TUiNoToAllBtn(form); break;
      case mbYesToAll: button = new TUiYesToAllBtn(form); break;
      case mbHelp: button = new TUiHelpBtn(form); break;
      case mbAbort:
      case mbRetry:
      case mbIgnore:
      case mbClose: break;
    }
    if (!button) continue;
    form->FButtons.push_back(button);
    button->SetParent(panel);
  }
  UiChangeScale(panel);
  // Message and panel are both set now, so this call does the full layout.
  form->DoResize();
  return form;
}

// ---------------------------------------------------------------------------
// The engine's messages

namespace {

TMsgDlgType MsgDlgTypeOf(TDvMsgDlgType AType)
{
  switch (AType) {
    case dmtWarning: return mtWarning;
    case dmtError: return mtError;
    case dmtInformation: return mtInformation;
    case dmtConfirmation: return mtConfirmation;
    case dmtCustom: break;
  }
  return mtCustom;
}

constexpr std::pair<TDvMsgDlgBtn, TMsgDlgBtn> EngineButtons[] = {
    {dmbYes, mbYes},       {dmbNo, mbNo},         {dmbOK, mbOK},           {dmbCancel, mbCancel},  {dmbAbort, mbAbort},
    {dmbRetry, mbRetry},   {dmbIgnore, mbIgnore}, {dmbYesToAll, mbYesToAll}, {dmbNoToAll, mbNoToAll}};

TMsgDlgButtons MsgDlgButtonsOf(std::uint32_t AButtons)
{
  TMsgDlgButtons result;
  // Each engine button is one bit of the mask. Bits without an entry in the table are ignored, and
  // a mask that matches nothing becomes a single OK, so the alert has a button.
  for (const auto& [engine, lcl] : EngineButtons)
    if (AButtons & DvMsgDlgButton(engine)) result.Include(lcl);
  if (result.Empty()) result.Include(mbOK);
  return result;
}

// The way back from an alert's answer: mrNo leads to mbNo and so to dmbNo. A result that no entry
// yields counts as dmbCancel.
TDvMsgDlgBtn EngineButtonOf(TModalResult AResult)
{
  for (const auto& [engine, lcl] : EngineButtons)
    if (ModalResults[lcl] == AResult) return engine;
  return dmbCancel;
}

// Shows an engine message now: with an owner form a sheet that does not
// block, else an application-modal alert queued as its own session.
void ShowEngineMessage(TComponent* AOwner, const std::string& AText, TDvMsgDlgType AType, std::uint32_t AButtons)
{
  // Tested again although QueueEngineMessage did so, because the application may have terminated
  // between queueing and this idle pass. The text then goes to stderr and is not lost.
  if (!Application || Application->Terminated()) {
    std::fprintf(stderr, "%s\n", AText.c_str());
    return;
  }
  TDvCocoaAlert* alert = DvCreateMessageAlert(DvGetOwnerForm(AOwner) ? AOwner : nullptr, AText,
                                              MsgDlgTypeOf(AType), MsgDlgButtonsOf(AButtons));
  alert->Autorelease();
  alert->ShowFormModalAsync({});
}

// The owner may be gone by the idle pass: it is watched until then.
struct TEngineMessage : TComponent {
  TEngineMessage(TComponent* AOwnerToWatch) : TComponent(nullptr), Watched(AOwnerToWatch)
  {
    // Asks the owner to report its destruction. Notification then clears Watched, so neither the
    // queued message nor the destructor uses a freed owner.
    if (Watched) Watched->FreeNotification(this);
  }
  ~TEngineMessage() override
  {
    if (Watched) Watched->RemoveFreeNotification(this);
  }
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Watched) Watched = nullptr;
  }
  TComponent* Watched;
};

void QueueEngineMessage(TComponent* AOwner, const std::string& AText, TDvMsgDlgType AType, std::uint32_t AButtons)
{
  if (!Application || Application->Terminated()) {
    std::fprintf(stderr, "%s\n", AText.c_str());
    return;
  }
  // Shared because the procedure that captures it may be copied, while the watcher registered with
  // the owner must remain a single object. It unregisters itself when the last copy goes.
  auto watch = std::make_shared<TEngineMessage>(AOwner);
  // The empty condition means there is nothing to wait for, so the message is shown on the next
  // idle pass and not inside the engine's call.
  DvApplication->AsyncWait({}, [watch, AText, AType, AButtons] {
    ShowEngineMessage(watch->Watched, AText, AType, AButtons);
  });
}

}  // namespace

void DvInstallMessageDlgHandlers()
{
  DvSetMessageDlgReceiver([](TComponent* Owner, const std::string& Text, TDvMsgDlgType Type, std::uint32_t Buttons) {
    if (VtIsMainThread()) {
      QueueEngineMessage(Owner, Text, Type, Buttons);
      return;
    }
    // The owner is read on the main thread only; the caller keeps it alive
    // as long as its messages may come.
    VtQueueOnMainThread([Owner, Text, Type, Buttons] { QueueEngineMessage(Owner, Text, Type, Buttons); });
  });
  DvSetMessageDlgAnswerer([](const TDvMessageDlgQuestion& Question) {
    // Without a running application nobody can answer, so the engine gets dmbCancel at once and no
    // loop is started.
    if (!Application || Application->Terminated()) return dmbCancel;
    return EngineButtonOf(
        DvMessageDlg(Question.Owner, Question.Text, MsgDlgTypeOf(Question.Type), MsgDlgButtonsOf(Question.Buttons)));
  });
}

void DvRemoveMessageDlgHandlers()
{
  DvSetMessageDlgReceiver({});
  DvSetMessageDlgAnswerer({});
}
