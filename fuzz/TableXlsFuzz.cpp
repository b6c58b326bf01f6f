// Feeds arbitrary bytes to the BIFF workbook readers: the first byte picks a
// BIFF2 record stream (the rest follows its BOF signature) or a compound
// file (the rest follows its signature). A read
// either fails with the readers' error or gives rectangular sheets within
// the caps (the cells cap lowered for the fuzzer's memory).

#include "TableExtract.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
  // A million cells of 32 bytes keep a sheet within the run's memory.
  TTableSheetBuilder::MaxCells = 1'000'000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  if (Size == 0) return 0;
  static const std::string biff2("\x09\x00\x04\x00", 4);
  static const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  std::string bytes = (Data[0] & 1) ? compound : biff2;
  bytes.append(reinterpret_cast<const char*>(Data + 1), Size - 1);
  TVtFixedMemoryStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TTableSheetDynArray sheets;
  try {
    TableMSExcelParse(stream, "fuzz.xls", sheets);
  } catch (const ETableExtractError&) {
    return 0;
  }
  for (const TTableSheet& sheet : sheets) {
    if (static_cast<std::int64_t>(sheet.Rows.size()) > TTableSheetBuilder::MaxCells) std::abort();
    for (const auto& row : sheet.Rows)
      if (row.size() != sheet.Rows.front().size() || static_cast<std::int64_t>(row.size()) > TableMaxColumns)
        std::abort();
  }
  return 0;
}
