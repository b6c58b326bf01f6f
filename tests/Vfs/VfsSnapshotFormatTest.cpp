// The snapshot file format: the header and the inflated record stream of
// small trees against reference bytes (compressed bytes differ between zlib
// versions, so they are inflated first), reading them back, legacy files,
// and damaged or hostile input, which must raise "Stream read error" and
// never crash.

#include "VfsArchiveTestSupport.h"
#include "VfsSnapshotFormat.h"
#include "VtStreams.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

// Little-endian bytes of a value.
std::string SnapFmtLE(std::uint64_t AValue, int ABytes)
{
  std::string s;
  // The low byte comes first, so SnapFmtLE(600, 2) gives 58 02. Shifting the unsigned 64-bit value
  // keeps this well defined up to eight bytes.
  for (int i = 0; i < ABytes; ++i) s += static_cast<char>((AValue >> (8 * i)) & 0xFF);
  return s;
}

// A record's common head: kind, short name, empty time, attributes.
std::string SnapFmtHead(std::uint8_t AKind, const std::string& AName, std::int32_t AAttrs)
{
  // The length takes one byte, so AName must stay within 255 bytes. SnapFmtHead(2, "f", 0x20) is 1
  // + 1 + 1 + 8 + 4 = 15 bytes long.
  return std::string(1, static_cast<char>(AKind)) + static_cast<char>(AName.size()) + AName + std::string(8, '\0') +
         SnapFmtLE(static_cast<std::uint32_t>(AAttrs), 4);
}

// A whole zlib stream of AData inflated; the data is the file's without its
// 2-byte header.
std::string SnapFmtInflate(const std::string& AData)
{
  // inflateInit expects a zlib wrapper, so the two header bytes that the file leaves out are put
  // back before the data.
  const std::string input = std::string("\x78\x9C", 2) + AData;
  // Zeroing the struct matters: inflateInit reads the allocator fields and the input fields before
  // next_in is set below.
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  std::string out;
  char buffer[4096];
  int r = Z_OK;
  // Output of any length passes through the 4096-byte buffer in rounds. Input that stops early
  // makes inflate return something other than Z_OK, so the loop ends instead of spinning.
  do {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  } while (r == Z_OK);
  // zlib reports the stream end once the trailing checksum has matched, so this also proves that
  // the written trailer is complete and correct.
  EXPECT_EQ(r, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

std::string SnapFmtDeflate(const std::string& AData)
{
  // size goes in as the buffer's capacity, which compressBound makes large enough for the worst
  // case, and comes back as the compressed length. The resize below drops the unused tail.
  uLongf size = compressBound(static_cast<uLong>(AData.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(AData.data()),
                     static_cast<uLong>(AData.size())),
            Z_OK);
  out.resize(size);
  return out;
}

// A file header with AFlags, the root path "/r" when bit 1 is set.
std::string SnapFmtHeader(std::uint16_t AFlags)
{
  // The fixed part is 8 + 8 + 2 = 18 bytes. The explicit lengths keep the zero bytes, at which a
  // plain literal would end.
  std::string h = std::string("DVSS\1\1\1\0", 8) + std::string(8, '\0') + SnapFmtLE(AFlags, 2);
  // The other flag bits change nothing here, so the caller must append a body in the form that
  // AFlags announces. The path adds 02 00 and two characters, making 22 bytes.
  if (AFlags & 2) h += SnapFmtLE(2, 2) + "/r";
  return h;
}

std::string SnapFmtHex(const std::string& S)
{
  static const char* Digits = "0123456789abcdef";
  std::string out;
  // The unsigned type keeps bytes from 0x80 up positive; as a signed char they would index before
  // the start of Digits.
  for (const unsigned char c : S) {
    out += Digits[c >> 4];
    out += Digits[c & 15];
  }
  return out;
}

}  // namespace

// Tests build entries with Item and save them with Write. Records then checks the raw bytes and
// ReadAll the meaning, so an error that writer and reader share still shows up in the bytes.
class TVfsSnapshotFormatTest : public TVfsArchiveTestBase {
protected:
  TVfsSnapshotFormatTest() : Root(NewLocalRoot()) {}

  // The time is set to 0 to match the eight zero bytes of SnapFmtHead. A folder gets no size, and
  // ASize is ignored for it.
  IVfsEntryExRef Item(const std::string& AName, TVfsEntryType AType, std::int32_t AAttrs, std::int64_t ASize = 0)
  {
    IVfsEntryExRef e = Root->GetChild(AName, AType, false);
    e->SetLastModified(0);
    e->SetDosAttr(AAttrs);
    if (AType != etDir) e->SetSize(ASize);
    return e;
  }

  // The file written by AWrite between BeginWrite and EndWrite.
  std::string Write(const std::function<void(IDvssWriter&)>& AWrite)
  {
    // The stream is declared before the writer and so outlives it. Its bytes are copied out after
    // EndWrite, by count, because they contain zeros. AWrite has to close the root folder itself.
    TMemoryStream out;
    const std::unique_ptr<IDvssWriter> writer = CreateDvssBinaryWriter();
    writer->BeginWrite(out, Root.get());
    AWrite(*writer);
    writer->EndWrite();
    return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
  }

  // The record stream of a written file, after checking its header.
  std::string Records(const std::string& AFile)
  {
    // 21 is the 18 fixed bytes, the two-byte path length and at least one byte after them. Bytes 8
    // to 15 are not compared.
    EXPECT_GE(AFile.size(), 21u);
    EXPECT_EQ(AFile.substr(0, 8), std::string("DVSS\1\1\1\0", 8));
    EXPECT_EQ(AFile.substr(16, 2), std::string("\x0B\0", 2));
    const std::string spec = Root->Spec();
    EXPECT_EQ(AFile.substr(18, 2 + spec.size()), SnapFmtLE(spec.size(), 2) + spec);
    // The compressed data starts behind the 18 fixed bytes, the two length bytes and the path, so
    // at offset 25 for a path of five bytes.
    return SnapFmtInflate(AFile.substr(20 + spec.size()));
  }

  // The stored path is taken after BeginRead and before the first ReadNext. The legacy test relies
  // on this: a path extension at the start of the records must already have been applied by then.
  static std::vector<TDvssReaderItem> ReadAll(const std::string& AFile, std::string* APath = nullptr)
  {
    TVtFixedMemoryStream in(AFile.data(), static_cast<std::int64_t>(AFile.size()));
    const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
    EXPECT_TRUE(reader->BeginRead(in));
    if (APath) *APath = reader->StoredPath();
    std::vector<TDvssReaderItem> items;
    // One item is reused for the whole file and copied into the list, so a value that the reader
    // failed to reset would leak into the next record.
    TDvssReaderItem item;
    while (reader->ReadNext(item)) items.push_back(item);
    reader->EndRead();
    return items;
  }

  IVfsEntryExRef Root;
};

TEST_F(TVfsSnapshotFormatTest, AnEmptyRootIsTheHeaderThePathAndOneFolderEnd)
{
  // The root gets no WriteDirHeader, since its path is in the file header. Its tail is the single
  // byte ff, which yields no item when read.
  const std::string file = Write([&](IDvssWriter& W) { W.WriteDirTail(Root.get()); });
  EXPECT_EQ(SnapFmtHex(Records(file)), "ff");
  std::string path;
  EXPECT_TRUE(ReadAll(file, &path).empty());
  EXPECT_EQ(path, Root->Spec());
}

// Each case: what is written below the root, and the record stream expected
// (without the root's closing 255).
TEST_F(TVfsSnapshotFormatTest, RecordsMatchTheReferenceBytesAndReadBack)
{
  // 300 two-byte characters make 600 bytes, too many for a one-byte length. The cut at 254 bytes
  // falls after 127 whole characters.
  const std::string e300 = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += "\xC3\xA9";
    return s;
  }();
  struct TCase {
    const char* What;
    std::function<void(IDvssWriter&)> Write;
    std::string Expected;
    std::function<void(const std::vector<TDvssReaderItem>&)> Check;
  };
  const std::vector<TCase> cases = {
      {"a long folder name is cut at 254 bytes, its full form follows",
       [&](IDvssWriter& W) {
         const IVfsEntryExRef d = Item(e300, etDir, 0x10);
         W.WriteDirHeader(d.get(), false);
         W.WriteDirTail(d.get());
       },
       SnapFmtHead(1, e300.substr(0, 254), 0x10) + "\x04\x01" + SnapFmtLE(600, 2) + e300 + "\xFF",
       [&](const std::vector<TDvssReaderItem>& I) {
         ASSERT_EQ(I.size(), 1u);
         EXPECT_EQ(I[0].Name, e300);
         EXPECT_EQ(I[0].EntryType, etDir);
         // The expected record holds just 0x10; the 0x10000 bit is added on reading.
         EXPECT_EQ(I[0].DosAttributes, 0x10 | 0x10000);
       }},
      {"sizes above 2^31 - 2 and unknown sizes take the int64 form",
       [&](IDvssWriter& W) {
         // 3000000000 is above 2147483646, so the four-byte size field holds ff ff ff ff and the
         // real size follows in eight bytes, before the CRC. The temporary reference lives until
         // the end of the statement, which keeps the raw pointer valid during the call.
         W.WriteFile(Item("big", etFile, 0x20, 3000000000).get());
         W.WriteFile(Item("unk", etFile, 0x20, -1).get());
       },
       SnapFmtHead(2, "big", 0x20) + SnapFmtLE(0xFFFFFFFF, 4) + SnapFmtLE(3000000000, 8) + SnapFmtLE(0, 4) +
           SnapFmtHead(2, "unk", 0x20) + SnapFmtLE(0xFFFFFFFF, 4) + SnapFmtLE(~0ull, 8) + SnapFmtLE(0, 4),
       [](const std::vector<TDvssReaderItem>& I) {
         ASSERT_EQ(I.size(), 2u);
         EXPECT_EQ(I[0].Size, 3000000000);
         EXPECT_EQ(I[1].Size, -1);
       }},
      {"a version makes kind 3, a CRC stays in kind 2",
       [&](IDvssWriter& W) {
         const IVfsEntryExRef v = Item("v.exe", etFile, 0x20, 5);
         v->SetExeVersion(MakeVersion(1, 2, 3, 4));
         W.WriteFile(v.get());
         const IVfsEntryExRef c = Item("c", etFile, 0x20, 7);
         c->SetCRC32(0xCAFEBABE);
         W.WriteFile(c.get());
       },
       SnapFmtHead(3, "v.exe", 0x20) + SnapFmtLE(5, 4) + SnapFmtLE(0, 4) + SnapFmtLE(11, 2) + "\x01\x07" "1.2.3.4" +
           SnapFmtHead(2, "c", 0x20) + SnapFmtLE(7, 4) + SnapFmtLE(0xCAFEBABE, 4),
       [](const std::vector<TDvssReaderItem>& I) {
         ASSERT_EQ(I.size(), 2u);
         EXPECT_EQ(I[0].Version, MakeVersion(1, 2, 3, 4));
         EXPECT_EQ(I[1].CRC32, 0xCAFEBABEu);
         // The record before this one had a version, so this also shows that the reader clears it
         // between items.
         EXPECT_EQ(I[1].Version, NIL_VERSION);
       }},
      {"a one-byte link path takes the two-byte extra-string form",
       [&](IDvssWriter& W) {
         // The block length is 6: the word itself 2, the tag 03, the two length bytes 81 80 and
         // the one character. The entry is created as etFile but reads back as etLink.
         const IVfsEntryExRef l = Item("l", etFile, 0x20 | 0x400, 1);
         l->SetIsLink(true);
         l->SetLinkPath("x");
         W.WriteFile(l.get());
       },
       SnapFmtHead(3, "l", 0x420) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4) + SnapFmtLE(6, 2) + "\x03\x81\x80x",
       [](const std::vector<TDvssReaderItem>& I) {
         ASSERT_EQ(I.size(), 1u);
         EXPECT_TRUE(I[0].IsLink);
         EXPECT_EQ(I[0].LinkPath, "x");
         EXPECT_EQ(I[0].EntryType, etLink);  // 0x400 set
       }},
      {"a folder link carries 04 03 01 00 00 before its link path",
       [&](IDvssWriter& W) {
         // Folder extensions follow the head and start with 04: here 04 03 with a length of 1 and
         // a zero byte, then 04 04 with the link path. The zeros are why the expected string is
         // built with an explicit length of 5.
         const IVfsEntryExRef d = Item("d", etDir, 0x10 | 0x400);
         d->SetIsLink(true);
         d->SetLinkPath("t");
         W.WriteDirHeader(d.get(), false);
         W.WriteDirTail(d.get());
       },
       SnapFmtHead(1, "d", 0x410) + std::string("\x04\x03\x01\x00\x00", 5) + "\x04\x04" + SnapFmtLE(1, 2) + "t\xFF",
       [](const std::vector<TDvssReaderItem>& I) {
         ASSERT_EQ(I.size(), 1u);
         EXPECT_TRUE(I[0].IsLink);
         EXPECT_EQ(I[0].LinkPath, "t");
       }},
      {"a folder that could not be opened, with a file in another",
       [&](IDvssWriter& W) {
         const IVfsEntryExRef bad = Item("bad", etDir, 0x10 | 0x400);  // 0x400 dropped: no link
         // The true argument becomes the extension 04 02 with the single data byte 01. The folder
         // still needs its own tail.
         W.WriteDirHeader(bad.get(), true);
         W.WriteDirTail(bad.get());
         const IVfsEntryExRef sub = Item("sub", etDir, 0x10);
         W.WriteDirHeader(sub.get(), false);
         // Item creates "f" directly below Root. It lands in "sub" because it is written between
         // that folder's header and tail: nesting follows the order of calls, not the entry's
         // parent.
         W.WriteFile(Item("f", etFile, 0x20, 2).get());
         W.WriteDirTail(sub.get());
       },
       SnapFmtHead(1, "bad", 0x10) + "\x04\x02" + SnapFmtLE(1, 2) + "\x01\xFF" + SnapFmtHead(1, "sub", 0x10) +
           SnapFmtHead(2, "f", 0x20) + SnapFmtLE(2, 4) + SnapFmtLE(0, 4) + "\xFF",
       [](const std::vector<TDvssReaderItem>& I) {
         ASSERT_EQ(I.size(), 3u);
         EXPECT_TRUE(I[0].Flags.Contains(dvssOpenError));
         EXPECT_FALSE(I[1].Flags.Contains(dvssOpenError));
         // The record stores just "f"; the reader puts the names of the open folders in front.
         EXPECT_EQ(I[2].Name, "sub/f");
         EXPECT_EQ(I[2].EntryType, etFile);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = Write([&](IDvssWriter& W) {
      c.Write(W);
      W.WriteDirTail(Root.get());
    });
    EXPECT_EQ(SnapFmtHex(Records(file)), SnapFmtHex(c.Expected + "\xFF"));
    c.Check(ReadAll(file));
  }
}

TEST_F(TVfsSnapshotFormatTest, TimesAreTicksSince1601InWholeMilliseconds)
{
  EXPECT_EQ(DvssTimeToTicks(0), 0);
  // A moment before 1601 gives 0 rather than a negative count.
  EXPECT_EQ(DvssTimeToTicks(VtEncodeDateTime(1600, 12, 31, 0, 0, 0, 0)), 0);
  // A tick is 100 nanoseconds, so one millisecond is 10000 ticks.
  EXPECT_EQ(DvssTimeToTicks(VtEncodeDateTime(1601, 1, 1, 0, 0, 0, 1)), 10000);
  EXPECT_EQ(DvssTicksToTime(0), 0);
  const TDateTime t = VtEncodeDateTime(2024, 2, 29, 13, 14, 15, 167);
  EXPECT_EQ(DvssTicksToTime(DvssTimeToTicks(t)), t);
}

TEST_F(TVfsSnapshotFormatTest, NamesAndLinkPathsTheFormatCannotHoldFailTheSave)
{
  // 16384 is the first length refused, for names as for link paths; 16383, used for ok below, must
  // still be saved and read back whole.
  const std::string longName(16384, 'n');
  const IVfsEntryExRef file = Item(longName, etFile, 0x20, 1);
  const IVfsEntryExRef link = Item("l", etFile, 0x20, 1);
  link->SetIsLink(true);
  link->SetLinkPath(std::string(16384, 'p'));
  const IVfsEntryExRef ok = Item(std::string(16383, 'o'), etFile, 0x20, 1);
  for (IVfsEntry* e : {static_cast<IVfsEntry*>(file.get()), static_cast<IVfsEntry*>(link.get())}) {
    EXPECT_THAT([&] { Write([&](IDvssWriter& W) { W.WriteFile(e); }); },
                ThrowsMessage<EResourceError>(HasSubstr("too long to be saved in a snapshot")));
  }
  const std::string written = Write([&](IDvssWriter& W) {
    W.WriteFile(ok.get());
    W.WriteDirTail(Root.get());
  });
  const std::vector<TDvssReaderItem> items = ReadAll(written);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, ok->Name());
}

TEST_F(TVfsSnapshotFormatTest, ALegacyFileReadsItsNamesByteForByte)
{
  // Flags 6: root path, full zlib stream, 8-bit text; a root-path extension
  // first replaces the stored path.
  const std::string records = std::string("\x04\x01", 2) + SnapFmtLE(5, 2) + "/utf8" + SnapFmtHead(2, "n\xE9", 0x20) +
                              SnapFmtLE(3, 4) + SnapFmtLE(0, 4) + "\xFF";
  // Unlike the files of the current writer, this body keeps its two zlib header bytes. The name's
  // byte E9 followed by no continuation byte is not valid UTF-8, so any conversion on reading
  // would show.
  const std::string file = SnapFmtHeader(6) + SnapFmtDeflate(records);
  std::string path;
  const std::vector<TDvssReaderItem> items = ReadAll(file, &path);
  EXPECT_EQ(path, "/utf8");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "n\xE9");
  EXPECT_EQ(items[0].Size, 3);
  // A file that does not exist gives an empty path, not an exception.
  EXPECT_EQ(GetSnapshotPath(Folder.File("missing.dvss")), "");
  WriteTestFile(Folder.File("s.dvss"), file);
  EXPECT_EQ(GetSnapshotPath(Folder.File("s.dvss")), "/utf8");
}

TEST_F(TVfsSnapshotFormatTest, OtherBytesOrACutHeaderAreNoSnapshot)
{
  // The cases are a foreign signature, a signature cut at six bytes, a header ending after one of
  // the two path length bytes (18 + 1 = 19), and no data at all.
  for (const std::string& bytes : {std::string("PK\3\4 not a snapshot at all"), std::string("DVSS\1\1"),
                                  SnapFmtHeader(2).substr(0, 19), std::string()}) {
    SCOPED_TRACE(SnapFmtHex(bytes));
    TVtFixedMemoryStream in(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    EXPECT_FALSE(CreateDvssBinaryReader()->BeginRead(in));
  }
}

// Uncompressed record streams (flags 2) that a hostile or damaged file holds.
TEST_F(TVfsSnapshotFormatTest, DamagedRecordsRaiseStreamReadError)
{
  // This record is valid and 23 bytes long. Cut to 12 it ends after the first attribute byte; used
  // whole it lacks the closing 255 that even the root needs.
  const std::string file2 = SnapFmtHead(2, "f", 0x20) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4);
  std::string deep;
  for (int i = 0; i < 257; ++i) deep += SnapFmtHead(1, "d", 0x10);
  // In the extras cases, a block length of 1 cannot cover its own two bytes, and a block of 5
  // leaves one byte for a string that claims five. The size ~1ull reads as -2.
  const struct {
    const char* What;
    std::string Records;
  } cases[] = {
      {"an unknown kind", "\x07"},
      {"a file cut short", file2.substr(0, 12)},
      {"no kind after a file", file2},
      {"a name with a slash", SnapFmtHead(2, "a/b", 0x20) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4) + "\xFF"},
      {"the name ..", SnapFmtHead(1, "..", 0x10) + "\xFF\xFF"},
      {"an empty name", SnapFmtHead(2, "", 0x20) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4) + "\xFF"},
      {"an extras block shorter than its word", SnapFmtHead(3, "f", 0x20) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4) +
                                                    SnapFmtLE(1, 2) + "\xFF"},
      {"an extra string running past its block", SnapFmtHead(3, "f", 0x20) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4) +
                                                     SnapFmtLE(5, 2) + "\x03\x05" "abcde\xFF"},
      {"a bad version text", SnapFmtHead(3, "f", 0x20) + SnapFmtLE(1, 4) + SnapFmtLE(0, 4) + SnapFmtLE(6, 2) +
                                 "\x01\x02" "x.\xFF"},
      {"a full name longer than the stream", SnapFmtHead(1, "d", 0x10) + "\x04\x01\xFF\xFF\xFF\x7F"},
      {"a size below -1", SnapFmtHead(2, "f", 0x20) + SnapFmtLE(0xFFFFFFFF, 4) + SnapFmtLE(~1ull, 8) +
                              SnapFmtLE(0, 4) + "\xFF"},
      {"folders 257 deep", deep},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string file = SnapFmtHeader(2) + c.Records;
    TVtFixedMemoryStream in(file.data(), static_cast<std::int64_t>(file.size()));
    const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
    // The header is sound in all these cases, so BeginRead must accept it and the error must come
    // from ReadNext.
    ASSERT_TRUE(reader->BeginRead(in));
    EXPECT_THAT(
        [&] {
          TDvssReaderItem item;
          while (reader->ReadNext(item)) {
          }
        },
        ThrowsMessage<EReadError>(HasSubstr("Stream read error")));
  }
  // 256 levels read.
  std::string ok;
  for (int i = 0; i < 256; ++i) ok += SnapFmtHead(1, "d", 0x10);
  // One closing byte for each of the 256 folders and one for the root.
  ok += std::string(257, '\xFF');
  const std::vector<TDvssReaderItem> items = ReadAll(SnapFmtHeader(2) + ok);
  EXPECT_EQ(items.size(), 256u);
}

TEST_F(TVfsSnapshotFormatTest, ACutOrCorruptedCompressedStreamRaisesStreamReadError)
{
  const std::string file = Write([&](IDvssWriter& W) {
    for (int i = 0; i < 50; ++i) W.WriteFile(Item("file" + std::to_string(i), etFile, 0x20, i).get());
    W.WriteDirTail(Root.get());
  });
  std::string corrupt = file;
  // XOR with a nonzero value is sure to change the byte. The tenth byte from the end lies before
  // the four checksum bytes, so the compressed data itself is hit.
  corrupt[corrupt.size() - 10] ^= 0x55;
  // Cutting three bytes leaves the compressed records whole but the checksum incomplete, so the
  // reader must not stop checking after the last record.
  for (const std::string& bad : {file.substr(0, file.size() / 2), file.substr(0, file.size() - 3), corrupt}) {
    TVtFixedMemoryStream in(bad.data(), static_cast<std::int64_t>(bad.size()));
    const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
    if (!reader->BeginRead(in)) continue;  // damage met at the first byte
    EXPECT_THAT(
        [&] {
          TDvssReaderItem item;
          while (reader->ReadNext(item)) {
          }
        },
        ThrowsMessage<EReadError>(HasSubstr("Stream read error")));
  }
  // The undamaged file still gives its 50 items, so the failures above come from the damage and
  // not from the way the file was written.
  EXPECT_EQ(ReadAll(file).size(), 50u);
}
