// Messages for the user that nobody waits for: the GUI installs a receiver
// that shows a dialog; without one the text goes to the message log of the
// owner (DvGetLog) as an information entry, or to the settings-problem
// reporter when the owner has no enabled log.
//
// Questions that wait for their answer (DvMessageDlg, main thread): the
// modal-started hook runs first (the script engine refuses a modal window
// there by raising), then the installed answerer (the GUI's dialog, or a
// test's queue). Without an answerer the answer is Cancel and the question
// goes where an asynchronous message would.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TComponent;

enum TDvMsgDlgType : std::uint8_t { dmtWarning, dmtError, dmtInformation, dmtConfirmation, dmtCustom };

enum TDvMsgDlgBtn : std::uint8_t { dmbYes, dmbNo, dmbOK, dmbCancel, dmbAbort, dmbRetry, dmbIgnore, dmbYesToAll, dmbNoToAll };

// The receiver of DvMessageDlgAsync. Called on the caller's thread; a GUI
// queues the dialog and returns.
using TDvMessageDlgReceiver =
    std::function<void(TComponent* Owner, const std::string& Text, TDvMsgDlgType Type, std::uint32_t Buttons)>;

// The bit of a button in the Buttons set of DvMessageDlgAsync.
constexpr std::uint32_t DvMsgDlgButton(TDvMsgDlgBtn Button) { return 1u << Button; }

// Shows Text with the buttons (DvMsgDlgButton bits) and returns at once.
void DvMessageDlgAsync(TComponent* Owner, const std::string& Text, TDvMsgDlgType Type,
                       std::uint32_t Buttons = DvMsgDlgButton(dmbOK));
// Installs the receiver; an empty one restores the default (the log).
void DvSetMessageDlgReceiver(TDvMessageDlgReceiver Receiver);

// One question of DvMessageDlg as its answerer receives it.
struct TDvMessageDlgQuestion {
  TComponent* Owner = nullptr;
  std::string Text;
  TDvMsgDlgType Type = dmtConfirmation;
  std::uint32_t Buttons = 0;  // DvMsgDlgButton bits
};
// Answers with the button pressed.
using TDvMessageDlgAnswerer = std::function<TDvMsgDlgBtn(const TDvMessageDlgQuestion& Question)>;
// Called before any modal window opens (a question of DvMessageDlg, the
// replace question of the folder operations); may raise to refuse it.
using TDvModalStartedHook = std::function<void(TComponent* Owner)>;

// Asks Text with the buttons and returns the one pressed (dmbCancel without
// an answerer, the question then logged).
TDvMsgDlgBtn DvMessageDlg(TComponent* Owner, const std::string& Text, TDvMsgDlgType Type, std::uint32_t Buttons);
// Installs the answerer; an empty one restores the headless default.
void DvSetMessageDlgAnswerer(TDvMessageDlgAnswerer Answerer);
// Installs the modal-started hook; an empty one removes it.
void DvSetModalStartedHook(TDvModalStartedHook Hook);
// The hook installed (empty: none), to put back after replacing it.
TDvModalStartedHook DvGetModalStartedHook();
// Calls the modal-started hook, when one is installed.
void DvModalStarted(TComponent* Owner);
