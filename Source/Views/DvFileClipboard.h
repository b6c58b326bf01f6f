// The system clipboard as the file sides read it: a "clipboard://" side takes
// the clipboard's text or bytes through the reader DvInstallFileClipboard
// hands to the file contents (FileContentSetClipboardReader) at the GUI's
// start-up; DvRemoveFileClipboard takes it back. Main thread only.
#pragma once

#include "DvFileContent.h"

#include <memory>

class TStream;

// The clipboard's data for a side that asks for Kind, in the kind the
// clipboard really offers (VtClipboardKind): text as a TFileUtf8MemoryStream,
// bytes (the raw bytes the program put there, else the text's UTF-8 bytes)
// as a plain TMemoryStream, also where a picture is asked for (no picture is
// taken from the clipboard); nullptr when the clipboard holds no text.
std::unique_ptr<TStream> DvReadFileClipboard(TFileClipKind Kind);

void DvInstallFileClipboard();
void DvRemoveFileClipboard();
