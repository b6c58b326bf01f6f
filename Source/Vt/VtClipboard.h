// The clipboard as a service of the engine: the engine hands text to it and
// the GUI, which owns the real clipboard, installs the handler that puts it
// there. Without a GUI there is no clipboard.
#pragma once

#include <functional>
#include <string>

// Receives the text for the clipboard (UTF-8); runs on the main thread.
using TVtClipboardHandler = std::function<void(const std::string& Text)>;

// Installs the handler; an empty one removes it. Main thread only.
void VtSetClipboardHandler(TVtClipboardHandler Handler);

// Main thread only: puts Text on the clipboard through the installed handler;
// raises EVtException when none is installed.
void VtSetClipboardText(const std::string& Text);
