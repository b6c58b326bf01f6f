/*
 * Turns an Excel workbook in zipped XML form into a list of sheets whose cells are already display
 * text. The one function visible outside finds the workbook part through the package
 * relationships, then loads the sheet list, the shared strings and the cell styles, and only then
 * the worksheets, because a cell refers to strings and styles by index. Each part is unpacked
 * whole into memory and run through a small event reader, which gathers text in a buffer held by
 * the common base class. The results are moved out of the reader before it and the part's bytes
 * are released. XML errors are raised again with the file and part named.
 */
#include "TableXlsx.h"

#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtXML.h"
#include "VtZipArchive.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The name without its namespace prefix.
std::string_view TableXlsxLocal(std::string_view Name)
{
  const std::size_t colon = Name.find(':');
  return colon == std::string_view::npos ? Name : Name.substr(colon + 1);
}

// Finds an attribute by its exact name, prefix included, and returns null when it is absent. The
// pointer leads into Attrs, so it holds only as long as that array is left alone.
const std::string* TableXlsxAttr(const TVtXMLIDValDynArray& Attrs, std::string_view Name)
{
  for (const TVtXMLIDVal& attr : Attrs)
    if (attr.Id == Name) return &attr.Val;
  return nullptr;
}

// An event reader that keeps its element path and the text of the current
// element; white space is kept as it stands.
class TTableXlsxReader : public TVtXMLParser {
public:
  using TVtXMLParser::TVtXMLParser;

protected:
  bool NormalizeDefault() override { return false; }
  void Add(TVtXMLKind Kind, std::string /*Id*/, std::string Val) override
  {
    // Appends rather than assigns, so text that arrives in several pieces is joined. Nothing here
    // clears the buffer; each derived reader decides where a new text starts.
    if ((Kind == xmlText || Kind == xmlData) && FTextWanted) FText += Val;
  }

  // The gate for text: derived readers open it at the start of an element whose text they need and
  // close it at its end, so text between elements never gets into FText.
  bool FTextWanted = false;
  std::string FText;
};

// xl/workbook.xml: the sheets with their relationship ids, and the date
// system.
class TTableXlsxWorkbookReader : public TTableXlsxReader {
public:
  using TTableXlsxReader::TTableXlsxReader;
  struct TSheet {
    std::string Name;
    std::string RelId;
  };
  std::vector<TSheet> Sheets;
  bool Date1904 = false;

protected:
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool /*Empty*/) override
  {
    const std::string_view local = TableXlsxLocal(Name);
    if (local == "sheet") {
      TSheet sheet;
      for (TVtXMLIDVal& attr : Attrs) {
        // The sheet's own name is matched without a prefix, while the relationship id is matched
        // by its local name, since a document may bind any prefix to that namespace. The separate
        // "sheetId" attribute does not match "id".
        if (attr.Id == "name") sheet.Name = std::move(attr.Val);
        else if (TableXlsxLocal(attr.Id) == "id") sheet.RelId = std::move(attr.Val);
      }
      Sheets.push_back(std::move(sheet));
    } else if (local == "workbookPr") {
      const std::string* date1904 = TableXlsxAttr(Attrs, "date1904");
      Date1904 = date1904 && (*date1904 == "1" || *date1904 == "true");
    }
  }
};

// A relationships part: id to target and type.
class TTableXlsxRelsReader : public TTableXlsxReader {
public:
  using TTableXlsxReader::TTableXlsxReader;
  struct TRel {
    std::string Target;
    std::string Type;
  };
  std::map<std::string, TRel> Rels;

protected:
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool /*Empty*/) override
  {
    if (TableXlsxLocal(Name) != "Relationship") return;
    const std::string* id = TableXlsxAttr(Attrs, "Id");
    const std::string* target = TableXlsxAttr(Attrs, "Target");
    const std::string* type = TableXlsxAttr(Attrs, "Type");
    // A relationship without an id or a target is left out, and a later one with the same id
    // replaces the earlier one.
    if (id && target) Rels[*id] = {*target, type ? *type : std::string()};
  }
};

// xl/sharedStrings.xml: each si's t texts, runs joined; phonetic runs left out.
class TTableXlsxStringsReader : public TTableXlsxReader {
public:
  using TTableXlsxReader::TTableXlsxReader;
  // Cells refer to these by position, so each si must add exactly one entry, even an empty one;
  // skipping one would shift all later strings.
  std::vector<std::string> Strings;

protected:
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& /*Attrs*/, bool Empty) override
  {
    const std::string_view local = TableXlsxLocal(Name);
    if (local == "si") {
      // The buffer is cleared per si and not per t, which is how runs are joined: t texts "Hel"
      // and "lo" in one si give "Hello".
      FText.clear();
      if (Empty) Strings.emplace_back();
    } else if (local == "rPh") {
      ++FPhonetic;
      // An empty element is taken to get no end call, so its count is undone here at once; the
      // empty si above is stored at its start for the same reason.
      if (Empty) --FPhonetic;
    } else if (local == "t") {
      FTextWanted = FPhonetic == 0 && !Empty;
    }
  }
  void AddElementEnd(const std::string& Name) override
  {
    const std::string_view local = TableXlsxLocal(Name);
    if (local == "t") FTextWanted = false;
    else if (local == "rPh") --FPhonetic;
    else if (local == "si") Strings.push_back(std::move(FText)), FText.clear();
  }

private:
  int FPhonetic = 0;
};

// xl/styles.xml: per cell style, whether it shows a date or a time.
class TTableXlsxStylesReader : public TTableXlsxReader {
public:
  using TTableXlsxReader::TTableXlsxReader;
  struct TParts {
    bool Date = false;
    bool Time = false;
  };
  // Indexed by a cell's "s" attribute, in the order of the xf elements within cellXfs.
  std::vector<TParts> Styles;

protected:
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool Empty) override
  {
    const std::string_view local = TableXlsxLocal(Name);
    if (local == "numFmt") {
      const std::string* id = TableXlsxAttr(Attrs, "numFmtId");
      const std::string* code = TableXlsxAttr(Attrs, "formatCode");
      if (id && code) {
        const auto [date, time] = TableNumberFormatParts(*code);
        FCustom[std::atoi(id->c_str())] = {date, time};
      }
    } else if (local == "cellXfs") {
      // The xf elements of cellStyleXfs have the same name but are not what cells index, so only
      // those between the start and end of cellXfs count.
      FInCellXfs = !Empty;
    } else if (local == "xf" && FInCellXfs) {
      const std::string* id = TableXlsxAttr(Attrs, "numFmtId");
      // The format is resolved at once, so custom formats must have been read by now; the numFmts
      // element comes before cellXfs in a styles part. An xf without numFmtId counts as format 0.
      Styles.push_back(PartsOf(id ? std::atoi(id->c_str()) : 0));
    }
  }
  void AddElementEnd(const std::string& Name) override
  {
    if (TableXlsxLocal(Name) == "cellXfs") FInCellXfs = false;
  }

private:
  // A format defined in the workbook wins over the built-in meaning of the same id.
  TParts PartsOf(int Id) const
  {
    const auto custom = FCustom.find(Id);
    if (custom != FCustom.end()) return custom->second;
    const auto [date, time] = TableBuiltInFormatParts(Id);
    return {date, time};
  }

  std::map<int, TParts> FCustom;
  bool FInCellXfs = false;
};

// Parses an "A1" reference; false for anything else.
bool TableXlsxParseRef(std::string_view Ref, std::int64_t& Row, std::int64_t& Col)
{
  std::size_t i = 0;
  std::int64_t col = 0;
  while (i < Ref.size() && ((Ref[i] >= 'A' && Ref[i] <= 'Z') || (Ref[i] >= 'a' && Ref[i] <= 'z'))) {
    col = col * 26 + ((Ref[i] | 0x20) - 'a' + 1);
    // Checked after every letter, so the next multiplication by 26 cannot overflow 64 bits however
    // long the reference is.
    if (col > (INT64_C(1) << 40)) return false;
    ++i;
  }
  // Letters alone or digits alone are not a cell reference.
  if (i == 0 || i == Ref.size()) return false;
  std::int64_t row = 0;
  const auto [end, ec] = std::from_chars(Ref.data() + i, Ref.data() + Ref.size(), row);
  if (ec != std::errc() || end != Ref.data() + Ref.size() || row < 1 || row > (INT64_C(1) << 40)) return false;
  Row = row - 1;
  Col = col - 1;
  return true;
}

// Parses an ISO 8601 date, time or both ("2024-01-15T10:30:00").
bool TableXlsxParseIsoDate(std::string_view Text, double& Value, bool& HasDate, bool& HasTime)
{
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double s = 0;
  HasDate = HasTime = false;
  std::size_t t = Text.find('T');
  std::string_view datePart = Text.substr(0, t);
  std::string_view timePart = t == std::string_view::npos ? std::string_view() : Text.substr(t + 1);
  // Without a "T" the whole text lands in datePart; a colon shows that it is a time alone, such as
  // "10:30".
  if (datePart.find(':') != std::string_view::npos) {
    timePart = datePart;
    datePart = {};
  }
  double value = 0;
  if (!datePart.empty()) {
    if (std::sscanf(std::string(datePart).c_str(), "%d-%d-%d", &y, &mo, &d) != 3) return false;
    TDateTime date;
    if (!TryEncodeDate(y, mo, d, date)) return false;
    value = date;
    HasDate = true;
  }
  if (!timePart.empty()) {
    // Two fields are enough, so "10:30" is accepted with the seconds left at 0.
    if (std::sscanf(std::string(timePart).c_str(), "%d:%d:%lf", &h, &mi, &s) < 2) return false;
    // Seconds may run up to just below 61, which lets a leap second through.
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s >= 61) return false;
    value += (h * 3600.0 + mi * 60.0 + s) / 86400.0;
    HasTime = true;
  }
  Value = value;
  return HasDate || HasTime;
}

// A worksheet part: its cells into a builder.
class TTableXlsxSheetReader : public TTableXlsxReader {
public:
  TTableXlsxSheetReader(TStream* AStream, TTableSheetBuilder& ABuilder, const std::vector<std::string>& AStrings,
                        const std::vector<TTableXlsxStylesReader::TParts>& AStyles, bool ADate1904)
      : TTableXlsxReader(AStream), FBuilder(ABuilder), FStrings(AStrings), FStyles(AStyles), FDate1904(ADate1904)
  {
  }

protected:
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool Empty) override
  {
    const std::string_view local = TableXlsxLocal(Name);
    if (local == "row") {
      const std::string* r = TableXlsxAttr(Attrs, "r");
      // The "r" attribute is optional: without it a row follows the one before. With it the
      // one-based number is brought to zero-based, so r="5" gives 4, and a following row without
      // "r" gives 5.
      std::int64_t row = FRow + 1;
      if (r && (std::from_chars(r->data(), r->data() + r->size(), row).ec != std::errc() || row < 1))
        Error();
      if (r) --row;
      FRow = row;
      // Set before the first column, so that a first cell without a reference lands in column 0.
      FCol = -1;
    } else if (local == "c") {
      // All state of the previous cell is dropped here, since a cell may lack a type, style or
      // value and must not inherit one.
      FType.clear();
      FStyle = 0;
      FValue.clear();
      FInline.clear();
      // A cell met before any row counts as being in the first row. A reference in the cell
      // overrides both this row and the running column.
      std::int64_t row = FRow < 0 ? 0 : FRow;
      std::int64_t col = FCol + 1;
      for (const TVtXMLIDVal& attr : Attrs) {
        if (attr.Id == "r") {
          if (!TableXlsxParseRef(attr.Val, row, col)) Error();
        } else if (attr.Id == "t") {
          FType = attr.Val;
        } else if (attr.Id == "s") {
          FStyle = std::atoi(attr.Val.c_str());
        }
      }
      FRow = row;
      FCol = col;
      // An empty cell element gets no end call, so it is handed to the builder here, with empty
      // text.
      if (Empty) FBuilder.Add(FRow, FCol, {});
    } else if (local == "v") {
      FText.clear();
      FTextWanted = !Empty;
      // Tells the end handler whether the buffer belongs to v or to an inline t, as both share
      // FText.
      FInValue = true;
    } else if (local == "t" && !FPhonetic) {
      FText.clear();
      FTextWanted = !Empty;
      FInValue = false;
    } else if (local == "rPh") {
      FPhonetic = !Empty;
    }
  }

  void AddElementEnd(const std::string& Name) override
  {
    const std::string_view local = TableXlsxLocal(Name);
    if (local == "v") {
      FValue = std::move(FText);
      FTextWanted = false;
    } else if (local == "t") {
      // Added up, because inline rich text splits a string over several t elements. A t inside a
      // phonetic run never opened the gate and so adds nothing.
      if (FTextWanted && !FInValue) FInline += FText;
      FTextWanted = false;
    } else if (local == "rPh") {
      FPhonetic = false;
    } else if (local == "c") {
      FBuilder.Add(FRow, FCol, CellText());
    }
  }

private:
  // Picks the text by the cell's type, with the number case last as the default. It may move the
  // cell's buffers out, so it can be called only once per cell; the next c clears them again.
  std::string CellText()
  {
    if (FType == "inlineStr") return std::move(FInline);
    if (FValue.empty()) return {};
    if (FType == "s") {
      std::size_t index = 0;
      const auto [end, ec] = std::from_chars(FValue.data(), FValue.data() + FValue.size(), index);
      // A string index that is unreadable or past the end of the table is an error, not an empty
      // cell.
      if (ec != std::errc() || index >= FStrings.size()) Error();
      return FStrings[index];
    }
    if (FType == "str" || FType == "e") return std::move(FValue);
    if (FType == "b") return TableBoolText(FValue != "0" && FValue != "false");
    if (FType == "d") {
      double value;
      bool hasDate, hasTime;
      // A date that cannot be parsed is shown as written in the file.
      if (!TableXlsxParseIsoDate(FValue, value, hasDate, hasTime)) return std::move(FValue);
      return TableDateTimeText(value, hasDate, hasTime);
    }
    double number = 0;
    const auto [end, ec] = std::from_chars(FValue.data(), FValue.data() + FValue.size(), number);
    // The whole value must be a number; otherwise the raw text is returned.
    if (ec != std::errc() || end != FValue.data() + FValue.size()) return std::move(FValue);
    // A style index outside the table is tolerated, and the value is then shown as a plain number.
    if (FStyle >= 0 && static_cast<std::size_t>(FStyle) < FStyles.size()) {
      const TTableXlsxStylesReader::TParts parts = FStyles[static_cast<std::size_t>(FStyle)];
      if (parts.Date || parts.Time) {
        // Serials of the 1904 system count from 1 January 1904, which is day 1462 of the scale
        // used by TableDateTimeText. Serial 0 therefore becomes 1462.
        if (FDate1904) number += 1462;
        return TableDateTimeText(number, parts.Date, parts.Time);
      }
    }
    return TableNumberText(number);
  }

  // This and the two tables below are references, so the builder, strings and styles must outlive
  // the reader.
  TTableSheetBuilder& FBuilder;
  const std::vector<std::string>& FStrings;
  const std::vector<TTableXlsxStylesReader::TParts>& FStyles;
  const bool FDate1904;
  std::int64_t FRow = -1;
  std::int64_t FCol = -1;
  std::string FType;
  int FStyle = 0;
  std::string FValue;
  std::string FInline;
  bool FInValue = false;
  bool FPhonetic = false;
};

// A part's path from a relationship target, relative to the folder of the
// part holding the relationships ("xl/"), or absolute from the root.
std::string TableXlsxPartPath(const std::string& Folder, const std::string& Target)
{
  std::vector<std::string> steps;
  // A leading slash means the package root, so Folder is not used: "/xl/styles.xml" gives
  // "xl/styles.xml". With Folder "xl/", the target "../xl/a.xml" pops the first "xl" and gives
  // "xl/a.xml".
  const std::string joined = !Target.empty() && Target[0] == '/' ? Target.substr(1) : Folder + Target;
  std::size_t pos = 0;
  while (pos <= joined.size()) {
    std::size_t slash = joined.find('/', pos);
    if (slash == std::string::npos) slash = joined.size();
    const std::string step = joined.substr(pos, slash - pos);
    if (step == "..") {
      // Steps above the root are dropped without an error.
      if (!steps.empty()) steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    pos = slash + 1;
  }
  std::string path;
  for (const std::string& step : steps) path += (path.empty() ? "" : "/") + step;
  return path;
}

// A part's bytes as the zip reader writes them, grown without filling, then
// read in place.
class TTableXlsxPart final : public TCustomMemoryStream {
public:
  // Room for the size the archive states, up to 256 MB (reserved memory
  // that is never written is never made resident, so a false statement
  // costs address space only).
  void Reserve(std::int64_t Size) { FData.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(Size, 0, 256 << 20))); }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    FData.append(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
    // Appending may move the string's storage, so the base class must be given the pointer and
    // size anew after every write. Writes always go to the end, whatever the position was.
    SetPointer(FData.data(), static_cast<std::int64_t>(FData.size()));
    Seek(0, soEnd);
    return Count;
  }
  void SetSize(std::int64_t NewSize) override
  {
    FData.resize(static_cast<std::size_t>(NewSize));
    SetPointer(FData.data(), NewSize);
  }

private:
  std::string FData;
};

// Reads one part with Reader, naming the file and the part in any error.
class TTableXlsxPackage {
public:
  TTableXlsxPackage(TStream& Stream, const std::string& FileName)
      : FFileName(FileName), FZip(TVtZipArchive::CreateFromStream(Stream, FileName))
  {
    for (const TVtZipItem& item : FZip->Items())
      if (!item.IsFolder) FParts[item.Name] = item.Size;
  }

  // Names are compared exactly, including case, and folder entries do not count.
  bool Has(const std::string& Part) const { return FParts.count(Part) != 0; }

  std::unique_ptr<TTableXlsxPart> Extract(const std::string& Part)
  {
    auto data = std::make_unique<TTableXlsxPart>();
    if (const auto found = FParts.find(Part); found != FParts.end()) data->Reserve(found->second);
    // The limit applies to what is unpacked, whereas the size stated in the archive is only used
    // for reserving memory.
    FZip->ExtractToStream(Part, *data, TableXlsxMaxPartBytes);
    // Writing leaves the position at the end, and the reader has to start at the first byte.
    data->SetPosition(0);
    return data;
  }

  template <class TReader>
  void Parse(const std::string& Part, TReader& Reader)
  {
    try {
      Reader.Execute();
    } catch (const EVtXMLError& e) {
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FFileName, Part, e.Message()}));
    }
  }

  // Reads Part with a new TReader and hands the reader to Take.
  template <class TReader, class TTake>
  void ReadPart(const std::string& Part, TTake Take)
  {
    // Declared before the reader, and so destroyed after it, because the reader works on this
    // stream. Take runs while both still exist and must move out or copy what it wants to keep.
    std::unique_ptr<TTableXlsxPart> data = Extract(Part);
    TReader reader(data.get());
    Parse(Part, reader);
    Take(reader);
  }

private:
  std::string FFileName;
  std::unique_ptr<TVtZipArchive> FZip;
  std::map<std::string, std::int64_t> FParts;  // the file members and their stated sizes
};

}  // namespace

TTableSheetDynArray TableXlsxRead(TStream& Stream, const std::string& FileName)
{
  TTableXlsxPackage package(Stream, FileName);

  // The workbook part: from the package relationships, else its usual place.
  std::string workbookPart = "xl/workbook.xml";
  if (package.Has("_rels/.rels")) {
    package.ReadPart<TTableXlsxRelsReader>("_rels/.rels", [&](TTableXlsxRelsReader& Rels) {
      // Only the end of the type is compared, since the transitional and strict forms of the
      // standard use different address prefixes. If several match, the last in id order wins.
      for (const auto& [id, rel] : Rels.Rels)
        if (rel.Type.ends_with("/officeDocument")) workbookPart = TableXlsxPartPath("", rel.Target);
    });
  }
  if (!package.Has(workbookPart))
    throw ETableExtractError(Format(VtLoadResString(STableNoWorkbook), {FileName, "it has no part " + workbookPart}));
  const std::size_t slash = workbookPart.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : workbookPart.substr(0, slash + 1);
  // For "xl/workbook.xml" this gives "xl/_rels/workbook.xml.rels".
  const std::string relsPart = folder + "_rels/" + workbookPart.substr(folder.size()) + ".rels";

  std::vector<TTableXlsxWorkbookReader::TSheet> workbookSheets;
  bool date1904 = false;
  package.ReadPart<TTableXlsxWorkbookReader>(workbookPart, [&](TTableXlsxWorkbookReader& Workbook) {
    workbookSheets = std::move(Workbook.Sheets);
    date1904 = Workbook.Date1904;
  });
  std::map<std::string, TTableXlsxRelsReader::TRel> rels;
  if (package.Has(relsPart))
    package.ReadPart<TTableXlsxRelsReader>(relsPart, [&](TTableXlsxRelsReader& Reader) { rels = std::move(Reader.Rels); });
  // The usual names serve as defaults, and a relationship of the matching type replaces them. Both
  // parts are optional; without them the tables stay empty.
  std::string stringsPart = folder + "sharedStrings.xml";
  std::string stylesPart = folder + "styles.xml";
  for (const auto& [id, rel] : rels) {
    if (rel.Type.ends_with("/sharedStrings")) stringsPart = TableXlsxPartPath(folder, rel.Target);
    else if (rel.Type.ends_with("/styles")) stylesPart = TableXlsxPartPath(folder, rel.Target);
  }
  std::vector<std::string> strings;
  if (package.Has(stringsPart))
    package.ReadPart<TTableXlsxStringsReader>(stringsPart,
                                              [&](TTableXlsxStringsReader& Reader) { strings = std::move(Reader.Strings); });
  std::vector<TTableXlsxStylesReader::TParts> styles;
  if (package.Has(stylesPart))
    package.ReadPart<TTableXlsxStylesReader>(stylesPart,
                                             [&](TTableXlsxStylesReader& Reader) { styles = std::move(Reader.Styles); });

  TTableSheetDynArray sheets;
  std::set<std::string> partsRead;
  int index = 0;
  for (const TTableXlsxWorkbookReader::TSheet& entry : workbookSheets) {
    ++index;
    // The fallback by position, used when the sheet's relationship id is unknown: the third sheet
    // becomes "sheet3.xml".
    std::string part = folder + "worksheets/sheet" + std::to_string(index) + ".xml";
    const auto rel = rels.find(entry.RelId);
    if (rel != rels.end()) part = TableXlsxPartPath(folder, rel->second.Target);
    if (!partsRead.insert(part).second)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, part, "two sheets name the part"}));
    TTableSheetBuilder builder(entry.Name, FileName);
    // A listed sheet whose part is absent still yields a sheet without cells, so the result keeps
    // the number and order of the workbook's sheets.
    if (package.Has(part)) {
      auto data = package.Extract(part);
      TTableXlsxSheetReader reader(data.get(), builder, strings, styles, date1904);
      package.Parse(part, reader);
    }
    sheets.push_back(builder.Build());
  }
  return sheets;
}
