// Feeds arbitrary bytes to the HTML table scanner as a page: it must end
// without a fault, every sheet named by its number in order, and reading the
// same page twice must give the same sheets.

#include "TableExtract.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  const auto read = [&] {
    TVtFixedMemoryStream stream(Data, static_cast<std::int64_t>(Size));
    TTableSheetDynArray sheets;
    try {
      TableHTMLParse(stream, "fuzz.html", sheets);
    } catch (const ETableExtractError&) {
      sheets.clear();
    }
    return sheets;
  };
  const TTableSheetDynArray sheets = read();
  for (std::size_t i = 0; i < sheets.size(); ++i)
    if (sheets[i].Name != std::to_string(i + 1)) std::abort();
  const TTableSheetDynArray again = read();
  if (again.size() != sheets.size()) std::abort();
  for (std::size_t i = 0; i < sheets.size(); ++i)
    if (again[i].Rows != sheets[i].Rows) std::abort();
  return 0;
}
