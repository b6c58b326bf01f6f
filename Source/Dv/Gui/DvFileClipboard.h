// The system clipboard as the file sides read it: a "clipboard://" side takes
// the clipboard's text or bytes through the reader DvInstallFileClipboard
// hands to the file contents (FileContentSetClipboardReader) at the GUI's
// start-up; DvRemoveFileClipboard takes it back. Main thread only.
#pragma once

#include "DvFileContent.h"

#include <memory>

class TStream;

// The clipboard's data for a side that asks for Kind: text as a
// TFileUtf8MemoryStream, bytes (the raw bytes the program put there, else the
// text's UTF-8 bytes) as a plain TMemoryStream, nullptr when the clipboard
// holds no text or a picture is asked for (pictures are not taken from it).
std::unique_ptr<TStream> DvReadFileClipboard(TFileClipKind Kind);

void DvInstallFileClipboard();
void DvRemoveFileClipboard();
