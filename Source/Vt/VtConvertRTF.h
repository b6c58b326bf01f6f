// RTF documents as plain text.
#pragma once

#include <cstddef>

class TStream;

// How deep RTF groups may nest; a deeper document raises EVtException.
inline constexpr std::size_t RtfMaxDepth = 4096;
// The font table keeps at most this many fonts; later ones are ignored.
inline constexpr std::size_t RtfMaxFonts = 65536;

// Writes the text of the RTF document at the start of Input to Output as
// UTF-8, with CR LF line endings and table cells separated by tabs. False,
// and nothing written, when Input does not start with "{\rtf" (any case).
// The document is read in one pass in blocks of 64 KiB; the text is decoded
// with the code page of its font's character set, or the document's.
bool VtRTFToTextU(TStream& Input, TStream& Output);
