#include <cstddef>
#include <cstdint>

// Seeds the fuzz build; the XML parser target replaces it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t)
{
  return 0;
}
