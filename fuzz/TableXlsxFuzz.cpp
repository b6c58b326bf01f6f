// Feeds arbitrary bytes to the Office Open XML workbook reader as one of its
// parts: the first byte picks the worksheet, the shared strings, the styles
// or the workbook part, the others being a small valid workbook's. A read
// either fails with the readers' error or gives rectangular sheets within
// the caps (the cells cap lowered for the fuzzer's memory).

#include "TableExtract.h"

#include "VtFileAPI.h"
#include "VtStreams.h"
#include "VtZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
  // A million cells of 32 bytes keep a sheet within the run's memory.
  TTableSheetBuilder::MaxCells = 1'000'000;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  if (Size == 0) return 0;
  std::map<std::string, std::string> parts = {
      {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
      {"xl/worksheets/sheet1.xml",
       R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>45306</v></c></row></sheetData></worksheet>)"},
      {"xl/sharedStrings.xml", "<sst><si><t>a</t></si></sst>"},
      {"xl/styles.xml", R"(<styleSheet><cellXfs><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)"},
  };
  static const char* const targets[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml",
                                        "xl/workbook.xml"};
  parts[targets[Data[0] % 4]] = std::string(reinterpret_cast<const char*>(Data + 1), Size - 1);

  static const std::string path = VtGetPrivateTempPath() + "fuzz.xlsx";
  {
    TVtZipArchive zip(path, zmCreate);
    for (const auto& [name, text] : parts) {
      TVtFixedMemoryStream part(text.data(), static_cast<std::int64_t>(text.size()));
      zip.AddFromStream(name, part);
    }
    zip.Save();
  }
  TVtFileStream stream(path, fmOpenRead);
  TTableSheetDynArray sheets;
  try {
    TableMSExcelParse(stream, path, sheets);
  } catch (const ETableExtractError&) {
    return 0;
  } catch (const EVtZipError&) {
    std::abort();  // the zip is our own
  }
  for (const TTableSheet& sheet : sheets)
    for (const auto& row : sheet.Rows)
      if (row.size() != sheet.Rows.front().size() || static_cast<std::int64_t>(row.size()) > TableMaxColumns)
        std::abort();
  return 0;
}
