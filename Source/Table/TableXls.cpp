/*
 * Reads the worksheets of a binary workbook into table sheets, each cell as text. TableXlsRead
 * looks at the first two bytes: a bare BIFF2 record stream is parsed straight from the TStream,
 * while anything else is loaded whole and taken for a compound file, from which
 * TableCompoundStream copies the workbook stream. TableBiff58Read goes through that copy in two
 * stages: the globals give the code page, shared strings, formats and sheet offsets, and the
 * sheets then need those tables to turn their cells into text. Damage found on the way raises
 * ETableExtractError with the file, the place and the reason, so no partial result comes back.
 */
#include "TableXls.h"

#include "VtCodePage.h"
#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Being noreturn, it lets callers go on without a return value or an else branch after a failed
// check.
[[noreturn]] void TableXlsFail(const std::string& FileName, const std::string& Where, const std::string& Why)
{
  throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, Where, Why}));
}

// Puts the little-endian bytes together one by one, so P needs no alignment; the casts come before
// the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t TableXlsU32(const std::uint8_t* P)
{
  return static_cast<std::uint32_t>(P[0]) | static_cast<std::uint32_t>(P[1]) << 8 | static_cast<std::uint32_t>(P[2]) << 16 |
         static_cast<std::uint32_t>(P[3]) << 24;
}

// ---------------------------------------------------------------------------
// BIFF2: one worksheet as a plain record stream.

// The error codes of BOOLERR and FORMULA records.
std::string TableXlsErrorText(std::uint8_t Code)
{
  switch (Code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    // An unlisted code stays visible in the cell as a decimal number: 0x2B gives "#ERR43".
    default: return "#ERR" + std::to_string(Code);
  }
}

std::uint16_t TableXlsU16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | (P[1] << 8)); }

double TableXlsDouble(const std::uint8_t* P)
{
  double value;
  // Copied rather than cast, since a value inside a record may lie at any address. The eight bytes
  // are taken in the host's order, which must therefore be little-endian like the file's.
  std::memcpy(&value, P, sizeof value);
  return value;
}

TTableSheetDynArray TableBiff2Read(TStream& Stream, const std::string& FileName)
{
  Stream.SetPosition(0);
  TVtCodePage codePage = 1252;
  std::vector<std::pair<bool, bool>> formats;  // FORMAT records by index
  TTableSheetBuilder builder("Sheet1", FileName);
  std::int64_t formulaRow = -1, formulaCol = -1;  // a formula awaiting its STRING
  std::vector<std::uint8_t> data;
  std::int64_t offset = 0;
  bool first = true;
  // Decodes with the code page in force at the moment of the call, so a CODEPAGE record affects
  // only the texts that follow it.
  const auto text = [&](const std::uint8_t* P, std::size_t Count) {
    bool error = false;
    return VtUtf16ToUtf8(VtAnsiToWideStr(error, std::string_view(reinterpret_cast<const char*>(P), Count), codePage));
  };
  const auto number = [&](std::size_t Attr, double Value) {
    const std::size_t format = data[Attr + 1] & 0x3F;
    if (format < formats.size() && (formats[format].first || formats[format].second))
      return TableDateTimeText(Value, formats[format].first, formats[format].second);
    return TableNumberText(Value);
  };
  for (;;) {
    std::uint8_t head[4];
    // The loop ends normally only at the EOF record, so running out of bytes here means a
    // truncated file.
    if (Stream.Read(head, 4) != 4)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart),
                                      {FileName, "offset " + std::to_string(offset), "the stream ends before its EOF record"}));
    const std::uint16_t type = TableXlsU16(head);
    const std::uint16_t length = TableXlsU16(head + 2);
    // The buffer is reused from record to record and holds exactly this record's bytes; nothing
    // may keep a pointer into it past the current turn of the loop.
    data.resize(length);
    const std::string where = "the record at offset " + std::to_string(offset);
    if (length > 0 && Stream.Read(data.data(), length) != length)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "the record is cut short"}));
    // Counts header and body, so offset is already the next record's position; where was built
    // before this and still names the current one.
    offset += 4 + length;
    if (first && type != 0x0009)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "no BOF record"}));
    first = false;
    // The cell records start with row, column and three attribute bytes.
    const bool cell = type >= 0x0001 && type <= 0x0006;
    if (cell && length < 7)
      throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "the cell record is too short"}));
    const std::int64_t row = cell ? TableXlsU16(data.data()) : 0;
    const std::int64_t col = cell ? TableXlsU16(data.data() + 2) : 0;
    // Checks the length before fields are read. Records with a counted text call it twice: first
    // to be able to read the count byte, then for the count itself, so a LABEL whose data[7] is 5
    // needs 13 bytes.
    const auto need = [&](std::size_t Count) {
      if (length < Count)
        throw ETableExtractError(Format(VtLoadResString(STableWorkbookPart), {FileName, where, "the record is too short"}));
    };
    switch (type) {
      case 0x000A: {  // EOF
        TTableSheetDynArray sheets;
        sheets.push_back(builder.Build());
        return sheets;
      }
      case 0x0000:                                   // DIMENSIONS
        need(8);
        // Both fields are one past the last used row and column, which lets the builder judge the
        // sheet's extent before any cells arrive.
        builder.CheckRange(TableXlsU16(data.data() + 2), TableXlsU16(data.data() + 6));
        break;
      case 0x0002:  // INTEGER
        need(9);
        builder.Add(row, col, number(2, TableXlsU16(data.data() + 7)));
        break;
      case 0x0003:  // NUMBER
        need(15);
        builder.Add(row, col, number(2, TableXlsDouble(data.data() + 7)));
        break;
      case 0x0004:  // LABEL
        need(8);
        need(8 + data[7]);
        builder.Add(row, col, text(data.data() + 8, data[7]));
        break;
      case 0x0005:  // BOOLERR
        need(9);
        builder.Add(row, col, data[8] ? TableXlsErrorText(data[7]) : TableBoolText(data[7] != 0));
        break;
      case 0x0006:  // FORMULA: the cached result
        need(15);
        // The result fills bytes 7 to 14. Its top two bytes being 0xFFFF would make a double a
        // NaN, so that pattern marks a result that is no number, and byte 7 then tells text (0),
        // Boolean (1) or error (2). Other kinds add no cell.
        if (TableXlsU16(data.data() + 13) != 0xFFFF) builder.Add(row, col, number(2, TableXlsDouble(data.data() + 7)));
        else if (data[7] == 0) formulaRow = row, formulaCol = col;
        else if (data[7] == 1) builder.Add(row, col, TableBoolText(data[9] != 0));
        else if (data[7] == 2) builder.Add(row, col, TableXlsErrorText(data[9]));
        break;
      case 0x0007:  // STRING, the text result of the formula before it
        need(1);
        need(1 + data[0]);
        if (formulaRow >= 0) builder.Add(formulaRow, formulaCol, text(data.data() + 1, data[0]));
        // Forgets the formula once its text is placed, so a second STRING cannot overwrite the
        // cell.
        formulaRow = -1;
        break;
      case 0x001E:  // FORMAT
        need(1);
        need(1 + data[0]);
        // A format's index is simply its place among the FORMAT records, so each one must be
        // pushed, even when it has neither date nor time parts.
        formats.push_back(TableNumberFormatParts(text(data.data() + 1, data[0])));
        break;
      case 0x0042:  // CODEPAGE
        need(2);
        // 0x04B0 is code page 1200, UTF-16, which cannot describe these single-byte texts, so 1252
        // stands in for it. The two values from 0x8000 are no code page numbers and leave the
        // current one as it is.
        if (const std::uint16_t cp = TableXlsU16(data.data()); cp != 0x8000 && cp != 0x8001) codePage = cp == 0x04B0 ? 1252 : cp;
        break;
      default: break;
    }
  }
}


// ---------------------------------------------------------------------------
// The compound file: the one stream a workbook lives in.

// The bytes of the compound file's stream named "Workbook" (BIFF8) or, when
// there is none, "Book" (BIFF5); Found false when it holds neither. Every
// sector number, chain and size is checked against the file.
std::string TableCompoundStream(const std::string& File, const std::string& FileName, bool& Biff8, bool& Found)
{
  const auto fail = [&](const std::string& Why) { TableXlsFail(FileName, "its compound file", Why); };
  if (File.size() < 512) fail("the header is cut short");
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(File.data());
  const std::uint16_t shift = TableXlsU16(bytes + 0x1E);
  const std::uint16_t miniShift = TableXlsU16(bytes + 0x20);
  // Sectors are 512 or 4096 bytes (shift 9 or 12) and small sectors 64 (shift 6); the fixed 64 in
  // the small stream code below relies on this check.
  if ((shift != 9 && shift != 12) || miniShift != 6) fail("the sector sizes are not the format's");
  const std::size_t sectorSize = std::size_t{1} << shift;
  const std::size_t sectors = File.size() / sectorSize;  // the header's sector included
  // Sector numbers start after the header, which takes up one sector itself: with 512-byte
  // sectors, sector 3 begins at byte 2048. In a file of 10 sectors the highest valid number is
  // therefore 8. The result points into File and has a full sector behind it.
  const auto sectorAt = [&](std::uint32_t Sector) -> const std::uint8_t* {
    if (static_cast<std::size_t>(Sector) + 2 > sectors) fail("a sector lies outside the file");
    return bytes + (static_cast<std::size_t>(Sector) + 1) * sectorSize;
  };
  const std::size_t perSector = sectorSize / 4;

  // The allocation table, from the header's list and the chain of list sectors.
  std::vector<std::uint32_t> fatSectors;
  // The header has room for 109 entries. Values from 0xFFFFFFFA up are markers such as "free" or
  // "end of chain", not sectors, and are passed over.
  for (int i = 0; i < 109; ++i) {
    const std::uint32_t sector = TableXlsU32(bytes + 0x4C + 4 * i);
    if (sector < 0xFFFFFFFA) fatSectors.push_back(sector);
  }
  std::uint32_t difat = TableXlsU32(bytes + 0x44);
  for (std::size_t steps = 0; difat < 0xFFFFFFFA; ++steps) {
    // A chain that returns to an earlier sector would otherwise run for ever; one without repeats
    // cannot have more links than the file has sectors.
    if (steps > sectors) fail("the allocation list loops");
    const std::uint8_t* p = sectorAt(difat);
    // The last number in a list sector is the link to the next one, so a 512-byte sector gives 127
    // entries and not 128.
    for (std::size_t i = 0; i + 1 < perSector; ++i) {
      const std::uint32_t sector = TableXlsU32(p + 4 * i);
      if (sector < 0xFFFFFFFA) fatSectors.push_back(sector);
    }
    difat = TableXlsU32(p + 4 * (perSector - 1));
  }
  // Bounds the memory taken by the table below to about the size of the file, even if the list
  // names the same sector many times.
  if (fatSectors.size() > sectors) fail("the allocation table is larger than the file");
  std::vector<std::uint32_t> fat;
  fat.reserve(fatSectors.size() * perSector);
  for (const std::uint32_t sector : fatSectors) {
    const std::uint8_t* p = sectorAt(sector);
    for (std::size_t i = 0; i < perSector; ++i) fat.push_back(TableXlsU32(p + 4 * i));
  }

  // A chain's bytes, at most Size of them (all when Size is -1). A chain
  // visits each sector once, so it is never longer than the file.
  const auto chain = [&](std::uint32_t First, std::int64_t Size) {
    std::string out;
    std::size_t steps = 0;
    for (std::uint32_t sector = First; sector < 0xFFFFFFFA && (Size < 0 || static_cast<std::int64_t>(out.size()) < Size);) {
      // Also guards the lookup two lines down: fat[sector] gives the sector that follows, and a
      // number the table does not cover has no successor.
      if (++steps > sectors || sector >= fat.size()) fail("a chain of sectors is damaged");
      out.append(reinterpret_cast<const char*>(sectorAt(sector)), sectorSize);
      sector = fat[sector];
    }
    if (Size >= 0) {
      if (static_cast<std::int64_t>(out.size()) < Size) fail("a stream ends before its size");
      // Whole sectors were appended, so the tail is cut off: a Size of 5000 in 512-byte sectors
      // reads ten of them, 5120 bytes, and drops 120.
      out.resize(static_cast<std::size_t>(Size));
    }
    return out;
  };

  // The directory: the root (its chain holds the small streams) and the
  // workbook stream.
  const std::string directory = chain(TableXlsU32(bytes + 0x30), -1);
  const auto entry = [&](std::size_t I) { return reinterpret_cast<const std::uint8_t*>(directory.data()) + 128 * I; };
  const auto nameIs = [&](const std::uint8_t* E, std::string_view Name) {
    const std::uint16_t length = TableXlsU16(E + 0x40);
    // The stored length is in bytes and includes the closing zero character: "Workbook" has to
    // show 2 * (8 + 1) = 18.
    if (length != 2 * (Name.size() + 1)) return false;
    for (std::size_t i = 0; i < Name.size(); ++i) {
      const std::uint16_t c = TableXlsU16(E + 2 * i);
      // Setting bit 0x20 folds ASCII letters to lower case, so "WORKBOOK" matches too; characters
      // beyond ASCII are refused before the narrowing cast could make them look like a letter.
      if (c >= 128 || (static_cast<char>(c) | 0x20) != (Name[i] | 0x20)) return false;
    }
    return true;
  };
  const std::uint8_t* root = nullptr;
  const std::uint8_t* workbook = nullptr;
  const std::uint8_t* book = nullptr;
  for (std::size_t i = 0; i < directory.size() / 128; ++i) {
    const std::uint8_t* e = entry(i);
    // Byte 0x42 is the entry's type, 5 for the root and 2 for a stream. The first match of each
    // kind wins.
    if (e[0x42] == 5 && !root) root = e;
    else if (e[0x42] == 2 && nameIs(e, "Workbook") && !workbook) workbook = e;
    else if (e[0x42] == 2 && nameIs(e, "Book") && !book) book = e;
  }
  const std::uint8_t* stream = workbook ? workbook : book;
  // The stream's name alone decides the version. A file holding both names is read as BIFF8.
  Biff8 = workbook != nullptr;
  Found = stream != nullptr;
  if (!stream) return {};
  const std::uint32_t size = TableXlsU32(stream + 0x78);
  if (size > File.size()) fail("the workbook stream is larger than the file");
  // The header's cutoff decides where the stream lives: from that size on it has sectors of its
  // own, below it the start number counts 64-byte pieces of the root's stream and must not be
  // looked up in the main table.
  if (size >= TableXlsU32(bytes + 0x38)) return chain(TableXlsU32(stream + 0x74), size);

  // A small stream: 64-byte sectors of the root's stream, chained by the mini table.
  if (!root) fail("there is no root entry");
  // The root's size comes from the file as well, so it is capped at the file's length before chain
  // compares and resizes with it.
  const std::string mini = chain(TableXlsU32(root + 0x74), std::min<std::int64_t>(TableXlsU32(root + 0x78), static_cast<std::int64_t>(File.size())));
  const std::string miniFatBytes = chain(TableXlsU32(bytes + 0x3C), -1);
  std::string out;
  std::size_t steps = 0;
  for (std::uint32_t sector = TableXlsU32(stream + 0x74); out.size() < size && sector < 0xFFFFFFFA;) {
    // All three limits are tested before use: the number of steps stops a loop, the second keeps
    // the 64 bytes inside the root's stream, and the third keeps the next link inside the mini
    // table.
    if (++steps > mini.size() / 64 || static_cast<std::size_t>(sector) * 64 + 64 > mini.size() ||
        static_cast<std::size_t>(sector) * 4 + 4 > miniFatBytes.size())
      fail("a chain of small sectors is damaged");
    out.append(mini, static_cast<std::size_t>(sector) * 64, 64);
    sector = TableXlsU32(reinterpret_cast<const std::uint8_t*>(miniFatBytes.data()) + 4 * static_cast<std::size_t>(sector));
  }
  if (out.size() < size) fail("a stream ends before its size");
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// BIFF5 and BIFF8 records

// The workbook stream's records, read in place; a record and the CONTINUE
// records after it make one logical record of segments.
class TTableBiffRecords {
public:
  // Keeps references only, and Segments points into the stream's bytes, so both strings have to
  // outlive this object and stay unchanged.
  TTableBiffRecords(const std::string& Stream, const std::string& FileName) : FStream(Stream), FFileName(FileName) {}

  // Moves to the record at Offset; false at the stream's end.
  bool Next(std::size_t& Offset)
  {
    // Fewer than four bytes left cannot hold a record header and count as the end, without an
    // error.
    if (Offset + 4 > FStream.size()) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(FStream.data()) + Offset;
    Type = TableXlsU16(p);
    const std::uint16_t length = TableXlsU16(p + 2);
    if (Offset + 4 + length > FStream.size()) TableXlsFail(FFileName, Where(Offset), "the record is cut short");
    At = Offset;
    // Replaces the previous record's segments: anything taken from Data() before is about another
    // record after this call.
    Segments.assign(1, {p + 4, length});
    Offset += 4 + length;
    // CONTINUE records.
    while (Offset + 4 <= FStream.size()) {
      const auto* q = reinterpret_cast<const std::uint8_t*>(FStream.data()) + Offset;
      if (TableXlsU16(q) != 0x003C) break;
      const std::uint16_t more = TableXlsU16(q + 2);
      if (Offset + 4 + more > FStream.size()) TableXlsFail(FFileName, Where(Offset), "the record is cut short");
      Segments.push_back({q + 4, more});
      // Offset ends up behind the last CONTINUE record, so the caller's next call starts at a new
      // logical record.
      Offset += 4 + more;
    }
    return true;
  }
  std::string Where(std::size_t Offset) const { return "the record at offset " + std::to_string(Offset); }
  // The first segment only, as are Length and Need. Fields that may run on into a CONTINUE record
  // have to be read through TTableBiffReader.
  const std::uint8_t* Data() const { return Segments.front().first; }
  std::size_t Length() const { return Segments.front().second; }
  void Need(std::size_t Count) const
  {
    if (Length() < Count) TableXlsFail(FFileName, Where(At), "the record is too short");
  }

  std::uint16_t Type = 0;
  std::size_t At = 0;
  std::vector<std::pair<const std::uint8_t*, std::size_t>> Segments;

private:
  const std::string& FStream;
  const std::string& FFileName;
};

// Reads across the segments of a logical record: plain bytes, and the
// characters of BIFF8 strings, whose rest after a segment boundary starts
// with a new flags byte.
class TTableBiffReader {
public:
  // Start is an offset into the first segment. The reader follows the record that Records
  // currently holds, so Next must not be called while it is in use.
  TTableBiffReader(const TTableBiffRecords& Records, const std::string& FileName, std::size_t Start = 0)
      : FRecords(Records), FFileName(FileName), FPos(Start)
  {
  }

  std::uint8_t U8()
  {
    Settle();
    return FRecords.Segments[FSegment].first[FPos++];
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
  std::uint32_t U32() { return U16() | static_cast<std::uint32_t>(U16()) << 16; }
  void Skip(std::uint64_t Count)
  {
    // Settles only while bytes remain to be skipped, so Skip(0) at the very end of a record does
    // not fail. That is the usual case for the last plain string of an SST.
    while (Count > 0) {
      Settle();
      const std::size_t here = std::min<std::uint64_t>(Count, FRecords.Segments[FSegment].second - FPos);
      FPos += here;
      Count -= here;
    }
  }
  // An XLUnicodeString's characters after its count: flags, runs and
  // extension skipped (SST strings), or the flags only.
  std::string Unicode(std::uint32_t Count, bool Rich)
  {
    std::uint8_t flags = U8();
    std::uint16_t runs = 0;
    std::uint32_t ext = 0;
    // The run count and the extension size stand before the characters, but the data they describe
    // comes after them; both are kept until the Skip at the end.
    if (Rich && (flags & 0x08)) runs = U16();
    if (Rich && (flags & 0x04)) ext = U32();
    std::u16string text;
    // Count comes from the file, so the space reserved up front is capped; a longer text just
    // grows.
    text.reserve(std::min<std::uint32_t>(Count, 8224));
    for (std::uint32_t i = 0; i < Count; ++i) {
      // Checked before each character, because the byte after a boundary is a flags byte and not
      // text. The width may change there: a string can begin with one byte per character and go on
      // with two.
      if (FPos >= FRecords.Segments[FSegment].second && FSegment + 1 < FRecords.Segments.size()) {
        ++FSegment;
        FPos = 0;
        flags = U8();
      }
      text += (flags & 0x01) ? static_cast<char16_t>(U16()) : static_cast<char16_t>(U8());
    }
    // Four bytes for each formatting run, then the extension. Without this the next SST string
    // would be read from the wrong place.
    Skip(4ull * runs + ext);
    return VtUtf16ToUtf8(text);
  }

private:
  void Settle()
  {
    // A loop rather than a single step, since a CONTINUE record may be empty.
    while (FPos >= FRecords.Segments[FSegment].second) {
      if (FSegment + 1 >= FRecords.Segments.size()) TableXlsFail(FFileName, FRecords.Where(FRecords.At), "the record is too short");
      ++FSegment;
      FPos = 0;
    }
  }

  const TTableBiffRecords& FRecords;
  const std::string& FFileName;
  std::size_t FSegment = 0;
  std::size_t FPos;
};

// Unpacks a number squeezed into 32 bits. Bit 1 chooses between a signed 30-bit integer and the
// top 30 bits of a double, and bit 0 asks for a division by 100. So 0xC0E7 has both bits set:
// shifted right by two it is 12345, giving 123.45, while 0x3FF00000 is the double 1.0.
double TableBiffRk(std::uint32_t Rk)
{
  double value;
  if (Rk & 0x02) {
    value = static_cast<double>(static_cast<std::int32_t>(Rk) >> 2);
  } else {
    const std::uint64_t bits = static_cast<std::uint64_t>(Rk & 0xFFFFFFFC) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return (Rk & 0x01) ? value / 100 : value;
}

TTableSheetDynArray TableBiff58Read(const std::string& Stream, bool Biff8, const std::string& FileName)
{
  TTableBiffRecords records(Stream, FileName);
  TVtCodePage codePage = 1252;
  bool date1904 = false;
  std::vector<std::string> strings;                       // SST
  std::vector<std::pair<int, std::pair<bool, bool>>> formats;  // FORMAT: id, parts
  std::vector<std::uint16_t> xfFormats;                   // XF: format id by index
  struct TSheetEntry {
    std::string Name;
    std::uint32_t Offset;
  };
  std::vector<TSheetEntry> entries;
  const auto bytesText = [&](const std::uint8_t* P, std::size_t Count) {
    bool error = false;
    return VtUtf16ToUtf8(VtAnsiToWideStr(error, std::string_view(reinterpret_cast<const char*>(P), Count), codePage));
  };
  // A string of the record from Start: BIFF8 with a 16-bit (Wide) or 8-bit
  // count and flags, BIFF5 with a count and code page bytes.
  const auto stringAt = [&](std::size_t Start, bool Wide) {
    // For BIFF8 the reader carries the text over into CONTINUE records; the BIFF5 branch takes its
    // bytes from the first segment alone, hence the Need before it.
    TTableBiffReader reader(records, FileName, Start);
    const std::uint32_t count = Wide ? reader.U16() : reader.U8();
    if (Biff8) return reader.Unicode(count, false);
    records.Need(Start + (Wide ? 2 : 1) + count);
    return bytesText(records.Data() + Start + (Wide ? 2 : 1), count);
  };

  // The globals.
  std::size_t offset = 0;
  // The records object serves the globals and then the sheets, each Next replacing what it held.
  if (!records.Next(offset) || records.Type != 0x0809) TableXlsFail(FileName, "its workbook stream", "no BOF record");
  while (records.Next(offset) && records.Type != 0x000A) {
    switch (records.Type) {
      case 0x0085: {  // BOUNDSHEET
        records.Need(8);
        if (records.Data()[5] != 0) break;  // charts and modules hold no cells
        // The first four bytes are the position of the sheet's own BOF record, counted from the
        // start of the workbook stream.
        entries.push_back({stringAt(6, false), TableXlsU32(records.Data())});
        break;
      }
      case 0x00FC: {  // SST
        TTableBiffReader reader(records, FileName);
        // Steps over the count of all uses; the second count, of distinct strings, says how many
        // follow.
        reader.Skip(4);
        const std::uint32_t unique = reader.U32();
        for (std::uint32_t i = 0; i < unique; ++i) {
          const std::uint16_t count = reader.U16();
          // Empty strings are stored too, because cells refer to a string by its position.
          strings.push_back(reader.Unicode(count, true));
        }
        break;
      }
      case 0x041E: {  // FORMAT
        records.Need(3);
        formats.push_back({TableXlsU16(records.Data()), TableNumberFormatParts(stringAt(2, Biff8))});
        break;
      }
      case 0x00E0:  // XF
        records.Need(4);
        // Cells name their XF by position, so every record is kept in order, whatever its format.
        xfFormats.push_back(TableXlsU16(records.Data() + 2));
        break;
      case 0x0022:  // DATEMODE
        records.Need(2);
        date1904 = TableXlsU16(records.Data()) == 1;
        break;
      case 0x0042:  // CODEPAGE
        records.Need(2);
        if (const std::uint16_t cp = TableXlsU16(records.Data()); cp != 0x04B0 && cp != 0x8000 && cp != 0x8001)
          codePage = cp == 0x016F ? 1252 : cp;
        break;
      default: break;
    }
  }

  const auto partsOf = [&](std::uint16_t Xf) -> std::pair<bool, bool> {
    if (Xf >= xfFormats.size()) return {false, false};
    const int id = xfFormats[Xf];
    // The file's own FORMAT records come first, and the built-in formats answer only for ids that
    // the file does not define.
    for (const auto& [format, parts] : formats)
      if (format == id) return parts;
    return TableBuiltInFormatParts(id);
  };
  const auto numberText = [&](std::uint16_t Xf, double Value) {
    const auto [date, time] = partsOf(Xf);
    if (!date && !time) return TableNumberText(Value);
    // Day 0 of the 1904 system is day 1462 of the 1900 system, so a date stored as 0 becomes 1462
    // before it is written as text.
    return TableDateTimeText(date1904 ? Value + 1462 : Value, date, time);
  };

  // Sheets whose records overlap would be read again and again: all of them
  // together may read the stream twice.
  std::size_t budget = 2 * Stream.size() + 65536;
  TTableSheetDynArray sheets;
  for (const TSheetEntry& entry : entries) {
    TTableSheetBuilder builder(entry.Name, FileName);
    const std::string where = "worksheet \"" + entry.Name + "\"";
    std::size_t at = entry.Offset;
    // Starts from the offset given in the globals, so sheets come out in the order of their
    // entries, wherever their records lie.
    if (!records.Next(at) || records.Type != 0x0809) TableXlsFail(FileName, where, "no BOF record");
    std::int64_t formulaRow = -1, formulaCol = -1;
    bool ended = false;
    while (!ended && records.Next(at)) {
      // Includes the CONTINUE records. With a stream of 1,000,000 bytes the sheets may use up
      // 2,065,536 bytes together before the read is given up.
      const std::size_t read = at - records.At;
      if (read > budget) TableXlsFail(FileName, where, "its records overlap another sheet's");
      budget -= read;
      const std::uint16_t type = records.Type;
      const bool cell = type == 0x0203 || type == 0x027E || type == 0x00BD || type == 0x00FD || type == 0x0204 ||
                        type == 0x00D6 || type == 0x0205 || type == 0x0006;
      if (cell) records.Need(6);
      const std::uint8_t* d = records.Data();
      const std::int64_t row = cell ? TableXlsU16(d) : 0;
      const std::int64_t col = cell ? TableXlsU16(d + 2) : 0;
      // For MULRK this is the XF of the first cell only; its branch reads one for each cell.
      const std::uint16_t xf = cell ? TableXlsU16(d + 4) : 0;
      switch (type) {
        case 0x000A: ended = true; break;
        case 0x0200:  // DIMENSIONS
          if (Biff8) {
            records.Need(12);
            builder.CheckRange(TableXlsU32(d + 4), TableXlsU16(d + 10));
          } else {
            records.Need(8);
            builder.CheckRange(TableXlsU16(d + 2), TableXlsU16(d + 6));
          }
          break;
        case 0x0203:  // NUMBER
          records.Need(14);
          // Has no initialiser because the case labels below jump past it within the same scope,
          // which the language would refuse for an initialised variable.
          double number;
          std::memcpy(&number, d + 6, sizeof number);
          builder.Add(row, col, numberText(xf, number));
          break;
        case 0x027E:  // RK
          records.Need(10);
          builder.Add(row, col, numberText(xf, TableBiffRk(TableXlsU32(d + 6))));
          break;
        case 0x00BD: {  // MULRK
          // After row and first column come six bytes per cell, XF and RK, then the last column. A
          // length of 24 gives (24 - 6) / 6 = 3 cells, the third with its RK at d + 18. The
          // Need(6) above keeps the subtraction from wrapping.
          const std::size_t count = (records.Length() - 6) / 6;
          records.Need(6 + 6 * count);
          for (std::size_t i = 0; i < count; ++i)
            builder.Add(row, col + static_cast<std::int64_t>(i),
                        numberText(TableXlsU16(d + 4 + 6 * i), TableBiffRk(TableXlsU32(d + 6 + 6 * i))));
          break;
        }
        case 0x00FD: {  // LABELSST
          records.Need(10);
          const std::uint32_t index = TableXlsU32(d + 6);
          if (index >= strings.size()) TableXlsFail(FileName, where + " at " + TableCellName(row, col), "no such shared string");
          builder.Add(row, col, strings[index]);
          break;
        }
        case 0x0204:  // LABEL
        case 0x00D6:  // RSTRING
          builder.Add(row, col, stringAt(6, true));
          break;
        case 0x0205:  // BOOLERR
          records.Need(8);
          builder.Add(row, col, d[7] ? TableXlsErrorText(d[6]) : TableBoolText(d[6] != 0));
          break;
        case 0x0006:  // FORMULA: the cached result
          records.Need(14);
          // Cleared for each formula, so a STRING is not credited to an older formula when this
          // one has a number or an error.
          formulaRow = -1;
          if (TableXlsU16(d + 12) != 0xFFFF) {
            double result;
            std::memcpy(&result, d + 6, sizeof result);
            builder.Add(row, col, numberText(xf, result));
          } else if (d[6] == 0) {
            formulaRow = row, formulaCol = col;
          } else if (d[6] == 1) {
            builder.Add(row, col, TableBoolText(d[8] != 0));
          } else if (d[6] == 2) {
            builder.Add(row, col, TableXlsErrorText(d[8]));
          }
          break;
        case 0x0207:  // STRING, the text result of the formula before it
          // Other records may stand between the formula and its text; they fall to the default
          // branch and leave the awaited cell in place.
          if (formulaRow >= 0) builder.Add(formulaRow, formulaCol, stringAt(0, true));
          formulaRow = -1;
          break;
        default: break;
      }
    }
    // Next returned false before the sheet's EOF record, so its cells may be incomplete and the
    // whole read fails.
    if (!ended) TableXlsFail(FileName, where, "the stream ends before its EOF record");
    sheets.push_back(builder.Build());
  }
  return sheets;
}

}  // namespace

TTableSheetDynArray TableXlsRead(TStream& Stream, const std::string& FileName)
{
  std::uint8_t head[2] = {};
  Stream.SetPosition(0);
  // These two bytes are the type of a BIFF2 BOF record. A read of fewer than two leaves the flag
  // false.
  const bool biff2 = Stream.Read(head, 2) == 2 && head[0] == 0x09 && head[1] == 0x00;
  Stream.SetPosition(0);
  if (biff2) return TableBiff2Read(Stream, FileName);

  const std::int64_t size = Stream.Size();
  // Tested before the buffer is allocated. BIFF2 input has already left by then, as it is read one
  // record at a time.
  if (size > TableXlsMaxFileBytes) TableXlsFail(FileName, "its size", "the file is larger than " + std::to_string(TableXlsMaxFileBytes >> 20) + " MB");
  // Read whole, a last sector cut short padded with zeros.
  std::string file(static_cast<std::size_t>(size), '\0');
  Stream.SetPosition(0);
  Stream.ReadBuffer(file.data(), size);
  // 4096 is the larger sector size and a multiple of the smaller, so either divides the padded
  // length: 5000 bytes become 8192. An empty file stays empty and fails the header check.
  file.resize((file.size() + 4095) / 4096 * 4096, '\0');
  Stream.SetPosition(0);
  bool biff8 = false;
  bool found = false;
  const std::string workbook = TableCompoundStream(file, FileName, biff8, found);
  // The workbook stream is a copy, so the file's bytes can be given back before the sheets are
  // built.
  file.clear();
  file.shrink_to_fit();
  // A compound file without a workbook stream is no error here; the caller gets an empty list.
  if (!found) return {};
  return TableBiff58Read(workbook, biff8, FileName);
}
