// The system clipboard for text and bytes (QClipboard, main thread only).
// Bytes go on it in two forms at once, in one QMimeData: as text (hex text,
// or the bytes taken as UTF-8) under "text/plain" and unchanged under
// "application/octet-stream"; readers prefer the raw bytes when they are
// there. Hex text is each byte as two upper-case hexadecimal digits, bytes
// separated by one space ("00 AB 10").
//
// Engine code puts text on the clipboard through VtSetClipboardText
// (VtClipboard.h); VtClipboardInitialize installs the handler that sends it
// here (empty text leaves the clipboard unchanged).
#pragma once

#include "VtClasses.h"
#include "VtClipboard.h"

#include <QString>

#include <memory>
#include <string>

class TMemoryStream;
class TPicture;
class TStream;
class TVtUtf8MemoryStream;

enum TVtClipboardKind : std::uint8_t { clpNone, clpHex, clpPicture, clpText };

// The MIME type of the bytes: "application/octet-stream".
QString CF_OctetStream();

// Installs the engine's clipboard handler; calling it again does nothing.
void VtClipboardInitialize();

// The clipboard holds text (hex data is always offered as text too).
bool VtClipboardIsText();
bool VtClipboardIsHex();
// clpNone when the clipboard holds no text; otherwise Preferred, with
// clpPicture answered as clpHex.
TVtClipboardKind VtClipboardKind(TVtClipboardKind Preferred);

std::string VtGetClipboardText();
// The clipboard text's UTF-8 bytes; nullptr when the text is empty.
std::unique_ptr<TVtUtf8MemoryStream> VtGetClipboardTextUStream();
// Pictures are not taken from the clipboard: always nullptr.
std::unique_ptr<TPicture> VtGetClipboardPicture();

// The bytes under "application/octet-stream" when there are any; otherwise,
// with AsHex, the bytes of the hexadecimal digit pairs of the text (every
// other character skipped, a last unpaired digit ignored; nullptr without a
// pair), without AsHex the text's UTF-8 bytes (VtGetClipboardTextUStream).
std::unique_ptr<TMemoryStream> VtGetClipboardHexStream(bool AsHex);
// The same bytes, read straight into the array (empty when there are none).
TVtBytes VtGetClipboardHex(bool AsHex);

// Empties the clipboard; then, for a stream that is not empty, puts its bytes
// on it in both forms (text: hex text with AsHex, else the bytes taken as
// UTF-8). A memory stream is read from its memory, any other from its start
// in blocks of 1024 bytes.
void VtSetClipboardHexStream(TStream& Stream, bool AsHex);
// The same, and Stream is freed afterwards, also after a failure.
void VtSetClipboardHexStream(std::unique_ptr<TStream> Stream, bool AsHex);
// VtSetClipboardHexStream on the bytes; an empty array leaves the clipboard
// unchanged.
void VtSetClipboardHex(const TVtBytes& Bytes, bool AsHex);

// Hex text of Bytes ("00 AB 10"; empty for none).
QString VtBytesToHexText(const char* Bytes, qsizetype Count);
