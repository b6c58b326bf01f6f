// Feeds arbitrary bytes to the form converters, read as a component stream
// and, failing that, as the text form. Whatever converts is taken through
// the other form and back: the text the writer produces from a stream that
// the parser made must parse again and give the same text a second time.
#include "VtConvertDFM.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::string FormToText(const std::string& Binary, bool& IsUTF8)
{
  TVtFixedMemoryStream input(Binary.data(), static_cast<std::int64_t>(Binary.size()));
  TMemoryStream output;
  ObjectBinaryToText(input, output, IsUTF8);
  return std::string(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
}

std::string FormToBinary(const std::string& Text, bool IsUTF8)
{
  TVtFixedMemoryStream input(Text.data(), static_cast<std::int64_t>(Text.size()));
  TMemoryStream output;
  ObjectTextToBinary(input, output, IsUTF8);
  return std::string(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  const std::string input(reinterpret_cast<const char*>(Data), Size);
  bool isUTF8 = false;
  std::string binary;
  try {
    const std::string text = FormToText(input, isUTF8);
    binary = FormToBinary(text, isUTF8);
  } catch (const EReadError&) {
    try {
      binary = FormToBinary(input, isUTF8);
    } catch (const EParserError&) {
      return 0;
    }
  } catch (const EParserError&) {
    return 0;  // the text of a stream that holds what no text can say
  }
  // A stream the parser made: its text reads again, to the same text.
  std::string text, again;
  try {
    bool ignored = false;
    text = FormToText(binary, ignored);
    again = FormToText(FormToBinary(text, isUTF8), ignored);
  } catch (const EReadError&) {
    std::abort();
  } catch (const EParserError&) {
    std::abort();
  }
  if (again != text) std::abort();
  return 0;
}
