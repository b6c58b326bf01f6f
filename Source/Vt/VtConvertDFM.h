// Form files: the binary component stream ("TPF0") that form resources hold,
// its text form, and the resource wrapper a form file stores it in.
//
// Binary to text and back:
//   ObjectBinaryToText    component stream -> text form
//   ObjectTextToBinary    text form -> component stream
//   ObjectResourceToText  form file (resource wrapper) -> text form
//   ObjectTextToResource  text form -> form file
//
// The readers are written for hostile input: every length in a stream is
// checked against what remains before anything is allocated, names are short
// strings of at most 255 bytes, and objects, lists and collections nest at
// most FormMaxDepth deep.
#pragma once

#include "VtClasses.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TStream;

// The value types of a component stream.
enum TValueType : std::uint8_t {
  vaNull,        // also the end marker of a list
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,    // 80-bit float
  vaString,      // short string
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,     // 32-bit length + bytes
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,     // 32-bit length in UTF-16 units + UTF-16LE
  vaInt64,
  vaUTF8String,  // 32-bit length + UTF-8
  vaUString,     // the last three are not supported
  vaQWord,
  vaDouble,
};

// The prefix flags of an object in a component stream (the byte F0 + flags).
inline constexpr std::uint8_t ffInherited = 1;
inline constexpr std::uint8_t ffChildPos = 2;
inline constexpr std::uint8_t ffInline = 4;

// How deep objects, lists and collections may nest in either form.
inline constexpr int FormMaxDepth = 256;

// Malformed text form: the message and where the offending token starts
// (1-based line and column; 0 when the error has no place in the text).
class EParserError : public Exception {
public:
  explicit EParserError(std::string Message = {}, std::int32_t ALine = 0, std::int32_t AColumn = 0)
      : Exception(std::move(Message)), Line(ALine), Column(AColumn) {}
  std::int32_t Line;
  std::int32_t Column;
  VT_EXCEPTION_BODY(EParserError)
};

// Writes the text form of the component stream at Input's position to
// Output: two blanks of indentation per level, lines ended by LF. IsUTF8 is
// set when the stream holds a UTF-8 string value. A stream without the
// signature, or one that is cut short or malformed, raises EReadError.
void ObjectBinaryToText(TStream& Input, TStream& Output, bool& IsUTF8);
// Writes the component stream for the text form on Input. With IsUTF8 every
// string value is written as UTF-16. Malformed text raises EParserError.
void ObjectTextToBinary(TStream& Input, TStream& Output, bool IsUTF8);
// Where a property of a text form starts: the offset of its name in the
// component stream and the line of the name in the text.
struct TFormPropertyLine {
  std::size_t Offset;
  std::int32_t Line;
};
// ObjectTextToBinary from and to memory; Lines gets every property's place,
// in stream order.
std::string ObjectTextToBinary(std::string Text, bool IsUTF8, std::vector<TFormPropertyLine>& Lines);
// Skips the resource header at Input's position (EReadError when there is
// none), then ObjectBinaryToText.
void ObjectResourceToText(TStream& Input, TStream& Output, bool& IsUTF8);
// ObjectTextToBinary into memory, then the resource header and the stream to
// Output. A top object's class name longer than 69 bytes raises EParserError.
void ObjectTextToResource(TStream& Input, TStream& Output, bool IsUTF8);

// A form file (starting with the bytes FF 0A) as text: false, and nothing
// written, for any other input.
bool VtBinaryDFMToTextU(TStream& Input, TStream& Output, bool& IsUTF8);
// The form file for the text form on Input.
inline void VtTextToBinaryDFM(TStream& Input, TStream& Output, bool IsUTF8)
{
  ObjectTextToResource(Input, Output, IsUTF8);
}
