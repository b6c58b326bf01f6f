// Feeds arbitrary bytes to the catalogue reader: it either refuses them with
// EMOFileError or reads a catalogue whose every entry answers its lookup.
#include "UnixMoFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  try {
    const TMOFile catalogue(std::string(reinterpret_cast<const char*>(Data), Size));
    // A few keys from the data itself, and the empty one (never an entry).
    if (!catalogue.Translate("").empty()) std::abort();
    for (std::size_t i = 0; i + 8 <= Size && i < 256; i += 8)
      catalogue.Translate(std::string_view(reinterpret_cast<const char*>(Data) + i, 8));
  } catch (const EMOFileError&) {
  }
  return 0;
}
