// Messages for the user that nobody waits for: the GUI installs a receiver
// that shows a dialog; without one the text goes to the message log of the
// owner (DvGetLog) as an information entry, or to the settings-problem
// reporter when the owner has no enabled log.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TComponent;

enum TDvMsgDlgType : std::uint8_t { dmtWarning, dmtError, dmtInformation, dmtConfirmation, dmtCustom };

enum TDvMsgDlgBtn : std::uint8_t { dmbYes, dmbNo, dmbOK, dmbCancel, dmbAbort, dmbRetry, dmbIgnore };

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
