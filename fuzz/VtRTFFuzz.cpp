// Feeds arbitrary bytes to the RTF converter. Whatever the document, the
// converter writes nothing when it declines it, and well-formed UTF-8 when it
// converts it; nesting too deep is the only error it may raise.
#include "VtConvertRTF.h"

#include "VtClasses.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  TVtFixedMemoryStream input(Data, static_cast<std::int64_t>(Size));
  TMemoryStream output;
  bool converted;
  try {
    converted = VtRTFToTextU(input, output);
  } catch (const EVtException&) {
    return 0;
  }
  const std::string_view text(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
  if (!converted && !text.empty()) std::abort();  // declined, yet written
  if (!VtUtf8Valid(text)) std::abort();
  return 0;
}
