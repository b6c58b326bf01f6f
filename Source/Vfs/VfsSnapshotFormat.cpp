/*
 * Writes and reads the snapshot format: a plain 18-byte header, a stored root path, then a
 * depth-first run of records that is normally compressed. The writer pushes records through the
 * compressor and the wrapper into the target stream, and the reader pulls them back through the
 * same layers in reverse, with TDvssInput decoding the values. A folder's contents lie between its
 * header record and an end mark, so both sides depend on the calls or records being properly
 * nested. Writing has to finish with EndWrite, which flushes the compressor.
 */
#include "VfsSnapshotFormat.h"

#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------
// Stream layers

// Between the compressor or decompressor and the file: written to, it drops
// the first two bytes it receives (the zlib header); read from, it delivers
// 0x78 0x9C before the file's bytes. Seeking answers 0.
class TZlibWrapperStream : public TStream {
public:
  // FHeaderDone counts header bytes for both directions, so one instance serves either reading or
  // writing, not a mix. The stream is only referenced and must outlive the wrapper.
  explicit TZlibWrapperStream(TStream& AStream) : FStream(AStream) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    // inflate accepts these two bytes because 0x789C is 30876, a multiple of 31 as the zlib header
    // check requires. They may be handed out over several calls if the caller asks for one byte at
    // a time.
    static constexpr std::uint8_t Header[2] = {0x78, 0x9C};
    auto* out = static_cast<std::uint8_t*>(Buffer);
    std::int64_t done = 0;
    while (FHeaderDone < 2 && done < Count) out[done++] = Header[FHeaderDone++];
    if (done < Count) done += FStream.Read(out + done, Count - done);
    return done;
  }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    std::int64_t skip = 0;
    // The header may arrive split: after writes of 1 and 5 bytes, the first is dropped whole and
    // the second loses one byte, so 4 reach the file.
    while (FHeaderDone < 2 && skip < Count) {
      ++FHeaderDone;
      ++skip;
    }
    if (skip < Count) FStream.WriteBuffer(in + skip, Count - skip);
    // The dropped bytes count as written, otherwise the caller would take the result for a short
    // write.
    return Count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
  void SetSize(std::int64_t) override {}

private:
  TStream& FStream;
  int FHeaderDone = 0;
};

namespace {
constexpr std::size_t SnapZBufferSize = 64 * 1024;
}  // namespace

// A zlib stream (header included) at the default level into another stream;
// the destructor does not finish it: Finish writes the rest and the trailer.
class TZCompressionStream : public TStream {
public:
  explicit TZCompressionStream(TStream& ATarget) : FTarget(ATarget), FOut(SnapZBufferSize)
  {
    if (deflateInit(&FZ, Z_DEFAULT_COMPRESSION) != Z_OK) throw EWriteError("Stream write error");
    // FIn never grows past this size, so the inserts in Write do not reallocate.
    FIn.reserve(SnapZBufferSize);
  }
  ~TZCompressionStream() override { deflateEnd(&FZ); }

  std::int64_t Read(void*, std::int64_t) override { throw EStreamError("Invalid stream operation"); }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    const auto* in = static_cast<const std::uint8_t*>(Buffer);
    for (std::int64_t left = Count; left > 0;) {
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(left), SnapZBufferSize - FIn.size());
      FIn.insert(FIn.end(), in, in + take);
      in += take;
      left -= static_cast<std::int64_t>(take);
      // Input is collected and handed to zlib in full 64 KB pieces, which keeps the many tiny
      // record writes cheap. What is left in FIn below that size goes out only with Finish.
      if (FIn.size() == SnapZBufferSize) Deflate(Z_NO_FLUSH);
    }
    return Count;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
  void SetSize(std::int64_t) override {}

  void Finish() { Deflate(Z_FINISH); }

private:
  void Deflate(int AFlush)
  {
    FZ.next_in = FIn.data();
    FZ.avail_in = static_cast<uInt>(FIn.size());
    for (;;) {
      FZ.next_out = FOut.data();
      FZ.avail_out = static_cast<uInt>(FOut.size());
      const int r = deflate(&FZ, AFlush);
      if (r == Z_STREAM_ERROR) throw EWriteError("Stream write error");
      const std::size_t produced = FOut.size() - FZ.avail_out;
      if (produced) FTarget.WriteBuffer(FOut.data(), static_cast<std::int64_t>(produced));
      // When finishing, deflate is called until it reports the end of the stream. Otherwise the
      // loop needs all input consumed and room left in the output: a completely filled FOut can
      // mean that more output is pending. The extra call may then return Z_BUF_ERROR for lack of
      // progress, which is why only Z_STREAM_ERROR raises.
      if (AFlush == Z_FINISH ? r == Z_STREAM_END : FZ.avail_in == 0 && FZ.avail_out != 0) break;
    }
    FIn.clear();
  }

  TStream& FTarget;
  z_stream FZ{};
  std::vector<std::uint8_t> FIn;
  std::vector<std::uint8_t> FOut;
};

// Inflates a zlib stream (header included) read from another stream. Damaged
// data, and a source that ends before the stream does, raise EReadError.
class TZDecompressionStream : public TStream {
public:
  explicit TZDecompressionStream(TStream& ASource) : FSource(ASource), FIn(SnapZBufferSize), FOut(SnapZBufferSize)
  {
    if (inflateInit(&FZ) != Z_OK) throw EReadError("Stream read error");
  }
  ~TZDecompressionStream() override { inflateEnd(&FZ); }

  // Gives fewer bytes than asked only when the compressed stream has ended; TDvssInput relies on
  // this to tell a real end from a piece boundary.
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    auto* out = static_cast<std::uint8_t*>(Buffer);
    std::int64_t done = 0;
    while (done < Count) {
      if (FOutPos == FOutEnd) {
        // The last piece can arrive together with the end of the stream, so FEnded counts only
        // once FOut has been used up.
        if (FEnded || !Fill()) break;
        continue;
      }
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(Count - done), FOutEnd - FOutPos);
      std::memcpy(out + done, FOut.data() + FOutPos, take);
      FOutPos += take;
      done += static_cast<std::int64_t>(take);
    }
    return done;
  }
  std::int64_t Write(const void*, std::int64_t) override { throw EStreamError("Invalid stream operation"); }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
  void SetSize(std::int64_t) override {}

private:
  // Inflates the next piece into FOut; false at the end of the stream.
  bool Fill()
  {
    FOutPos = FOutEnd = 0;
    while (FOutEnd == 0) {
      // Input left from the previous call is used up before more is read. The source is read in
      // pieces of up to 64 KB, so its position can end up beyond the end of the compressed data.
      if (FZ.avail_in == 0) {
        const std::int64_t got = FSource.Read(FIn.data(), static_cast<std::int64_t>(FIn.size()));
        if (got <= 0) throw EReadError("Stream read error");  // cut short
        FZ.next_in = FIn.data();
        FZ.avail_in = static_cast<uInt>(got);
      }
      FZ.next_out = FOut.data();
      FZ.avail_out = static_cast<uInt>(FOut.size());
      const int r = inflate(&FZ, Z_NO_FLUSH);
      FOutEnd = FOut.size() - FZ.avail_out;
      if (r == Z_STREAM_END) {
        FEnded = true;
        return FOutEnd > 0;
      }
      // Z_BUF_ERROR only means that no progress was possible, and the loop goes round for more
      // input. A checksum mismatch arrives here as a data error.
      if (r != Z_OK && r != Z_BUF_ERROR) throw EReadError("Stream read error");
    }
    return true;
  }

  TStream& FSource;
  z_stream FZ{};
  std::vector<std::uint8_t> FIn;
  std::vector<std::uint8_t> FOut;
  std::size_t FOutPos = 0;
  std::size_t FOutEnd = 0;
  bool FEnded = false;
};

// ---------------------------------------------------------------------------
// Values

namespace {

constexpr std::uint16_t SnapFlagDeflate = 1;
constexpr std::uint16_t SnapFlagRootPath = 2;
constexpr std::uint16_t SnapFlagZlib = 4;
constexpr std::uint16_t SnapFlagUtf8 = 8;
// The flags add up to 1 + 2 + 8 = 11, stored in the header as the bytes 0x0B 0x00.
constexpr std::uint16_t SnapWriteFlags = SnapFlagDeflate | SnapFlagRootPath | SnapFlagUtf8;

constexpr std::uint8_t SnapKindDir = 1;
constexpr std::uint8_t SnapKindFile = 2;
constexpr std::uint8_t SnapKindFileEx = 3;
constexpr std::uint8_t SnapKindExt = 4;
constexpr std::uint8_t SnapKindEnd = 255;

// Subtypes of the extension records that follow a folder. The SnapItem values below number the
// items in a file's extras block separately: 2 means flags here but a full name there.
constexpr std::uint8_t SnapExtFullName = 1;
constexpr std::uint8_t SnapExtFlags = 2;
constexpr std::uint8_t SnapExtIgnored = 3;
constexpr std::uint8_t SnapExtLinkPath = 4;

constexpr std::uint8_t SnapItemVersion = 1;
constexpr std::uint8_t SnapItemFullName = 2;
constexpr std::uint8_t SnapItemLinkPath = 3;

constexpr std::int32_t SnapAttrDirectory = 0x10;
constexpr std::int32_t SnapAttrReparse = 0x400;
constexpr std::int32_t SnapAttrFolderBit = 1 << 16;

// A complete extension record: kind 4, subtype 3, a 16-bit length of 1, and one zero byte. The
// reader skips it by its length.
constexpr std::uint8_t SnapDummyExtHeader[5] = {4, 3, 1, 0, 0};

[[noreturn]] void SnapReadError() { throw EReadError("Stream read error"); }

// The first at most 255 bytes of whole UTF-8 characters of AName.
std::string SnapCutName(const std::string& AName)
{
  if (AName.size() <= 255) return AName;
  // AName[cut] is the first byte left out; while it is a continuation byte, the cut would split a
  // character. With 254 ASCII bytes and then a 3-byte character, byte 255 is a continuation byte,
  // so the cut moves back to 254 and the whole character goes.
  std::size_t cut = 255;
  while (cut > 0 && (static_cast<std::uint8_t>(AName[cut]) & 0xC0) == 0x80) --cut;
  return AName.substr(0, cut);
}

void SnapCheckLength(const std::string& AValue)
{
  if (static_cast<std::int64_t>(AValue.size()) >= DvssMaxNameLength)
    throw EResourceError(Format(VtLoadResString(SDvssNameTooLong),
                                {VtUtf8Escaped(AValue.substr(0, 64)) + "...", DvssMaxNameLength}));
}

void SnapWriteExtraString(TStream& AStream, const std::string& AValue)
{
  const std::size_t n = AValue.size();
  if (n >= static_cast<std::size_t>(DvssMaxNameLength)) SnapCheckLength(AValue);
  // Lengths below 128 take one byte, others two groups of 7 bits, low group first: 300 is 2 * 128
  // + 44 and becomes 0xAC 0x82. A length of 1 also takes the long form, 0x81 0x80, which
  // ExtraString decodes to 1 again.
  if (n < 128 && n != 1) {
    VtWriteByte(AStream, static_cast<std::uint8_t>(n));
  } else {
    VtWriteByte(AStream, static_cast<std::uint8_t>((n & 0x7F) | 0x80));
    VtWriteByte(AStream, static_cast<std::uint8_t>((n >> 7) | 0x80));
  }
  VtWriteCharsA(AStream, AValue);
}

}  // namespace

// The record stream as the reader sees it: counts what it consumed, so an
// extras block's end is known without seeking.
class TDvssInput {
public:
  void SetStream(TStream* AStream) { FStream = AStream; }
  // Counts bytes after decompression, the same unit in which the extras block's length is given.
  std::int64_t Position() const { return FPosition; }

  // For places where the records may end: the end of the stream gives false here, whereas Bytes
  // raises an error.
  bool TryByte(std::uint8_t& AValue)
  {
    if (FStream->Read(&AValue, 1) != 1) return false;
    ++FPosition;
    return true;
  }
  void Bytes(void* ABuffer, std::int64_t ACount)
  {
    if (ACount <= 0) return;
    if (FStream->Read(ABuffer, ACount) != ACount) SnapReadError();
    FPosition += ACount;
  }
  std::uint8_t Byte()
  {
    std::uint8_t b = 0;
    Bytes(&b, 1);
    return b;
  }
  std::uint16_t Word()
  {
    std::uint8_t b[2];
    Bytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  }
  std::uint32_t UInt()
  {
    std::uint8_t b[4];
    Bytes(b, 4);
    // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
  }
  std::int32_t Int() { return static_cast<std::int32_t>(UInt()); }
  std::int64_t Int64()
  {
    // Two statements fix the order of the reads; within one expression the compiler could read the
    // high half first.
    const std::uint64_t lo = UInt();
    const std::uint64_t hi = UInt();
    return static_cast<std::int64_t>(lo | hi << 32);
  }
  // Reads and discards, because the decompressing stream cannot seek. Data that ends too early
  // raises an error, as in any other read.
  void Skip(std::int64_t ACount)
  {
    std::uint8_t buffer[4096];
    while (ACount > 0) {
      const std::int64_t take = std::min<std::int64_t>(ACount, sizeof buffer);
      Bytes(buffer, take);
      ACount -= take;
    }
  }
  std::string Chars(std::int64_t ALength)
  {
    // Checked before the string is allocated, so a damaged length cannot demand a huge buffer.
    if (ALength < 0 || ALength > DvssMaxStringLength) SnapReadError();
    std::string s(static_cast<std::size_t>(ALength), '\0');
    Bytes(s.data(), ALength);
    return s;
  }
  std::string ShortString() { return Chars(Byte()); }
  std::string LongString()
  {
    std::int64_t length = Word();
    // The top bit of the first word announces a second one. For 40000 the words are 0x9C40 and 1:
    // the low 15 bits give 7232, and 1 << 15 adds 32768.
    if (length & 0x8000) length = (length & 0x7FFF) | std::int64_t(Word()) << 15;
    return Chars(length);
  }
  std::string ExtraString()
  {
    std::int64_t length = Byte();
    if (length & 0x80) length = (length & 0x7F) | std::int64_t(Byte() & 0x7F) << 7;
    return Chars(length);
  }

private:
  TStream* FStream = nullptr;
  std::int64_t FPosition = 0;
};

namespace {

// One path component, as the VFS name checker takes it.
void SnapCheckName(const std::string& AName)
{
  if (!VfsIsValidEntryName(AName)) SnapReadError();
}

}  // namespace

// Zero stands for "no time", also for times that convert to nothing positive. Ticks are 100 ns, so
// 10000 make a millisecond: 12345678 is rounded to 12350000.
std::int64_t DvssTimeToTicks(TDateTime ATime)
{
  if (ATime == 0) return 0;
  const std::int64_t ticks = DateTimeToFILETIME(ATime);
  if (ticks <= 0) return 0;
  // Whole milliseconds.
  return (ticks + 5000) / 10000 * 10000;
}

// Values outside the FILETIME range become 0, so a strange time in a file does not stop the
// reading.
TDateTime DvssTicksToTime(std::int64_t ATicks)
{
  if (ATicks <= 0 || ATicks >= MaxFileTime) return 0;
  return FILETIMEToDateTime(ATicks);
}

// ---------------------------------------------------------------------------
// The writer

class TBinaryDvssWriter : public IDvssWriter {
public:
  ~TBinaryDvssWriter() override { DropStreams(); }

  // AStream is kept by reference and must live until EndWrite. The record methods write through
  // FCurrent, which is set only between these two calls.
  void BeginWrite(TStream& AStream, IVfsEntry* ARoot) override
  {
    FStream = &AStream;
    std::uint8_t* h = FHeader;
    std::memcpy(h, "DVSS", 4);
    h[4] = h[5] = h[6] = 1;
    h[7] = 0;
    const std::int64_t now = DvssTimeToTicks(VtNow());
    // Low byte first, whatever the byte order of the machine.
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(now) >> (8 * i));
    h[16] = SnapWriteFlags & 0xFF;
    h[17] = SnapWriteFlags >> 8;
    AStream.WriteBuffer(FHeader, sizeof FHeader);
    // The path goes out before the compressor exists, so it can be read without inflating
    // anything.
    VtWriteStrA(AStream, ARoot ? ARoot->Spec() : std::string());
    FWrapper = std::make_unique<TZlibWrapperStream>(AStream);
    FCompressor = std::make_unique<TZCompressionStream>(*FWrapper);
    FCurrent = FCompressor.get();
  }

  void EndWrite() override
  {
    // Without this step the destructor would drop the buffered input and the checksum, and the
    // reader would find the stream cut short.
    if (FCompressor) FCompressor->Finish();
    DropStreams();
  }

  void WriteFile(IVfsEntry* AEntry) override
  {
    const std::string name = AEntry->Name();
    SnapCheckLength(name);
    // The extras are built in memory first: the record's kind depends on whether there are any,
    // and their length precedes them. An overlong name or link path thus raises before any byte of
    // this record is written.
    FExtras.Clear();
    TVfsVersion version = NIL_VERSION;
    if (AEntry->GetExeVersion(version) == gaValid && version != NIL_VERSION) {
      VtWriteByte(FExtras, SnapItemVersion);
      VtWriteShortStrA(FExtras, VersionToStr(version));
    }
    const std::string cut = SnapCutName(name);
    if (cut.size() != name.size()) {
      VtWriteByte(FExtras, SnapItemFullName);
      SnapWriteExtraString(FExtras, name);
    }
    const bool isLink = AEntry->IsLink();
    if (isLink) {
      VtWriteByte(FExtras, SnapItemLinkPath);
      SnapWriteExtraString(FExtras, AEntry->LinkPath());
    }
    TStream& s = *FCurrent;
    VtWriteByte(s, FExtras.Size() ? SnapKindFileEx : SnapKindFile);
    VtWriteShortStrA(s, cut);
    VtWriteInt64(s, DvssTimeToTicks(AEntry->LastModified()));
    VtWriteInt(s, Attributes(AEntry));
    const std::int64_t size = AEntry->Size();
    // Sizes up to 0x7FFFFFFE fit the 32-bit field. For others -1 is a marker that a 64-bit value
    // follows: 3 GB is written as -1, then 3221225472, and an unknown size as -1 twice.
    if (size < 0 || size > 0x7FFFFFFE) {
      VtWriteInt(s, -1);
      VtWriteInt64(s, size < 0 ? -1 : size);
    } else {
      VtWriteInt(s, static_cast<std::int32_t>(size));
    }
    std::uint32_t crc = 0;
    // Zero is written when no valid CRC is at hand, so it cannot be told apart from a real CRC of
    // 0.
    if (AEntry->GetCRC32(crc) != gaValid) crc = 0;
    VtWriteUInt(s, crc);
    if (FExtras.Size()) {
      // The length includes its own two bytes. A link path "a/b" alone takes 1 + 1 + 3 = 5 bytes
      // and gives 7; the reader subtracts the 2 again.
      VtWriteWord(s, static_cast<std::uint16_t>(FExtras.Size() + 2));
      s.WriteBuffer(FExtras.Memory(), FExtras.Size());
    }
  }

  void WriteDirHeader(IVfsEntry* AEntry, bool AOpenError) override
  {
    const std::string name = AEntry->Name();
    SnapCheckLength(name);
    const bool isLink = AEntry->IsLink();
    const std::string linkPath = isLink ? AEntry->LinkPath() : std::string();
    // Checked before the first write, so an overlong link path does not leave half a folder record
    // in the stream.
    if (isLink) SnapCheckLength(linkPath);
    TStream& s = *FCurrent;
    const std::string cut = SnapCutName(name);
    VtWriteByte(s, SnapKindDir);
    VtWriteShortStrA(s, cut);
    VtWriteInt64(s, DvssTimeToTicks(AEntry->LastModified()));
    std::int32_t attrs = AEntry->DosAttr();
    if (!isLink) attrs &= ~SnapAttrReparse;
    VtWriteInt(s, attrs);
    // The record itself holds only the shortened name; this extension carries the full one, and
    // the reader lets it replace the short one.
    if (cut.size() != name.size()) {
      VtWriteByte(s, SnapKindExt);
      VtWriteByte(s, SnapExtFullName);
      VtWriteStrA(s, name);
    }
    if (AOpenError) {
      VtWriteByte(s, SnapKindExt);
      VtWriteByte(s, SnapExtFlags);
      VtWriteWord(s, 1);
      VtWriteByte(s, 1);
    }
    if (isLink) {
      s.WriteBuffer(SnapDummyExtHeader, sizeof SnapDummyExtHeader);
      VtWriteByte(s, SnapKindExt);
      VtWriteByte(s, SnapExtLinkPath);
      VtWriteStrA(s, linkPath);
    }
  }

  // Each folder header needs its tail after its contents. One more tail closes the root, which has
  // no header: the reader expects another byte after a file record and would fail if the stream
  // ended there.
  void WriteDirTail(IVfsEntry*) override { VtWriteByte(*FCurrent, SnapKindEnd); }

private:
  static std::int32_t Attributes(IVfsEntry* AEntry)
  {
    std::int32_t attrs = AEntry->DosAttr();
    // For a file record with a link path, the reader uses the reparse bit to choose etLink. A link
    // with attributes 0x410 is therefore stored as 0x400, while a file that is no link loses the
    // bit, 0x420 becoming 0x20.
    if (AEntry->EntryType() == etLink) return (attrs & ~SnapAttrDirectory) | SnapAttrReparse;
    if (!AEntry->IsLink()) attrs &= ~SnapAttrReparse;
    return attrs;
  }
  void DropStreams()
  {
    // The compressor goes first because it refers to the wrapper.
    FCompressor.reset();
    FWrapper.reset();
    FCurrent = nullptr;
  }

  TStream* FStream = nullptr;
  TStream* FCurrent = nullptr;
  std::unique_ptr<TZlibWrapperStream> FWrapper;
  std::unique_ptr<TZCompressionStream> FCompressor;
  TMemoryStream FExtras;
  std::uint8_t FHeader[18] = {};
};

// ---------------------------------------------------------------------------
// The reader

class TBinaryDvssReader : public IDvssReader {
public:
  ~TBinaryDvssReader() override { EndRead(); }

  // Answers false if the header does not match or a stream error occurs. On success the kind byte
  // of the first record has already been read into FKind, as ReadNext expects.
  bool BeginRead(TStream& AStream) override
  {
    EndRead();
    FStream = &AStream;
    try {
      std::uint8_t header[18];
      if (AStream.Read(header, sizeof header) != sizeof header || std::memcmp(header, "DVSS", 4) != 0) return false;
      const std::uint16_t flags = static_cast<std::uint16_t>(header[16] | header[17] << 8);
      FUtf8 = (flags & SnapFlagUtf8) != 0;
      FInput.SetStream(&AStream);
      if (flags & SnapFlagRootPath) FStoredPath = FInput.LongString();
      // With the deflate flag the zlib header is absent from the file and the wrapper supplies it;
      // with the zlib flag the stream is complete. With neither, the records are read as they are.
      if (flags & SnapFlagDeflate) {
        FWrapper = std::make_unique<TZlibWrapperStream>(AStream);
        FInflater = std::make_unique<TZDecompressionStream>(*FWrapper);
        FInput.SetStream(FInflater.get());
      } else if (flags & SnapFlagZlib) {
        FInflater = std::make_unique<TZDecompressionStream>(AStream);
        FInput.SetStream(FInflater.get());
      }
      if (!FInput.TryByte(FKind)) FKind = SnapKindEnd;
      // An extension before any item belongs to the root, and a full name in it replaces the path
      // read above.
      if ((flags & SnapFlagRootPath) && FKind == SnapKindExt) {
        const std::uint8_t subtype = FInput.Byte();
        if (subtype == SnapExtFullName) FStoredPath = FInput.LongString();
        else FInput.Skip(FInput.Word());
        if (!FInput.TryByte(FKind)) FKind = SnapKindEnd;
      }
    } catch (const EStreamError&) {
      EndRead();
      return false;
    }
    FDepth = 0;
    FFolders.clear();
    return true;
  }

  void EndRead() override
  {
    // Dropped in this order because the inflater reads through the wrapper. Calling it again does
    // no harm, and ReadNext answers false afterwards.
    FInflater.reset();
    FWrapper.reset();
    FInput.SetStream(nullptr);
    FStream = nullptr;
  }

  // FKind always holds the kind of the record to come. Extensions and end marks are consumed until
  // a folder or file turns up; its record is then read whole, together with the next kind byte.
  bool ReadNext(TDvssReaderItem& AItem) override
  {
    if (!FStream || FDepth < 0) return false;
    for (;;) {
      // A folder's own extensions are consumed with its record below, so one met here belongs to
      // no item and is skipped by its length.
      if (FKind == SnapKindExt) {
        FInput.Byte();
        FInput.Skip(FInput.Word());
        if (!FInput.TryByte(FKind)) return Finish();
      } else if (FKind == SnapKindEnd) {
        // FDepth equals the number of names in FFolders, so the end mark at depth 0 closes the
        // root and ends the listing, and pop_back never meets an empty list.
        if (--FDepth < 0) return Finish();
        FFolders.pop_back();
        if (!FInput.TryByte(FKind)) return Finish();
      } else if (FKind >= SnapKindDir && FKind <= SnapKindFileEx) {
        break;
      } else {
        SnapReadError();
      }
    }
    const std::uint8_t kind = FKind;
    std::string name = FInput.ShortString();
    AItem = TDvssReaderItem();
    AItem.LastModified = DvssTicksToTime(FInput.Int64());
    AItem.DosAttributes = FInput.Int();
    if (kind == SnapKindDir) {
      AItem.EntryType = etDir;
      AItem.DosAttributes |= SnapAttrFolderBit;
      FKind = FInput.Byte();
      while (FKind == SnapKindExt) {
        const std::uint8_t subtype = FInput.Byte();
        if (subtype == SnapExtFullName) {
          name = FInput.LongString();
        } else if (subtype == SnapExtFlags) {
          const std::uint16_t length = FInput.Word();
          if (length) {
            if (FInput.Byte() & 1) AItem.Flags.Include(dvssOpenError);
            // Only bit 0 of the first byte is used. With a length of 3 the other two bytes are
            // skipped, so longer flag fields can still be read.
            FInput.Skip(length - 1);
          }
        } else if (subtype == SnapExtLinkPath) {
          AItem.IsLink = true;
          AItem.LinkPath = FInput.LongString();
        } else {
          FInput.Skip(FInput.Word());
        }
        FKind = FInput.Byte();
      }
      // Checked only now because an extension may have replaced the name.
      SnapCheckName(name);
      if (FDepth >= DvssMaxDepth) SnapReadError();
      AItem.Name = JoinedPath(name);
      FFolders.push_back(std::move(name));
      ++FDepth;
      return true;
    }
    AItem.EntryType = etFile;
    std::int32_t size32 = FInput.Int();
    AItem.Size = size32 < 0 ? FInput.Int64() : size32;
    // -1 means an unknown size; anything lower is taken as damage.
    if (AItem.Size < -1) SnapReadError();
    AItem.CRC32 = FInput.UInt();
    if (kind == SnapKindFileEx) {
      const std::int64_t length = FInput.Word();
      if (length < 2) SnapReadError();
      const std::int64_t end = FInput.Position() + length - 2;
      while (FInput.Position() < end) {
        const std::uint8_t item = FInput.Byte();
        std::string value;
        if (item == SnapItemVersion || item == SnapItemFullName || item == SnapItemLinkPath) {
          value = item == SnapItemVersion ? FInput.ShortString() : FInput.ExtraString();
          // A string's own length could reach beyond the block and swallow the next record, so the
          // position is compared with the block's end.
          if (FInput.Position() > end) SnapReadError();  // ran past its block
        }
        if (item == SnapItemVersion) {
          try {
            AItem.Version = StrToVersion(value);
          } catch (const EConvertError&) {
            SnapReadError();
          }
        } else if (item == SnapItemFullName) {
          name = std::move(value);
        } else if (item == SnapItemLinkPath) {
          AItem.LinkPath = std::move(value);
          AItem.IsLink = true;
          if (AItem.DosAttributes & SnapAttrReparse) AItem.EntryType = etLink;
        } else {
          // An unknown item has no length that could be read, so the rest of the block is given up
          // with it.
          FInput.Skip(end - FInput.Position());
        }
      }
    }
    SnapCheckName(name);
    AItem.Name = JoinedPath(name);
    FKind = FInput.Byte();
    return true;
  }

  std::string StoredPath() override { return FStoredPath; }

private:
  // The end of the records: a compressed stream is read to its end, so a
  // damaged or cut stream (its checksum follows the records) is noticed.
  bool Finish()
  {
    FKind = SnapKindEnd;
    // Set before the remaining data is read, so ReadNext answers false from now on even if that
    // reading raises an error.
    FDepth = -1;
    if (FInflater) {
      std::uint8_t rest[4096];
      std::int64_t extra = 0;
      for (std::int64_t got; (got = FInflater->Read(rest, sizeof rest)) > 0;)
        if ((extra += got) > DvssMaxStringLength) SnapReadError();
    }
    return false;
  }
  std::string JoinedPath(const std::string& AName) const
  {
    std::string path;
    // With folders "a" and "b" open, "c" becomes "a/b/c"; at the root the name stays as it is.
    for (const std::string& folder : FFolders) path += folder + "/";
    return path + AName;
  }

  TStream* FStream = nullptr;
  std::unique_ptr<TZlibWrapperStream> FWrapper;
  std::unique_ptr<TZDecompressionStream> FInflater;
  TDvssInput FInput;
  bool FUtf8 = true;
  std::string FStoredPath;
  std::uint8_t FKind = SnapKindEnd;
  std::vector<std::string> FFolders;
  int FDepth = 0;
};

std::unique_ptr<IDvssWriter> CreateDvssBinaryWriter() { return std::make_unique<TBinaryDvssWriter>(); }
std::unique_ptr<IDvssReader> CreateDvssBinaryReader() { return std::make_unique<TBinaryDvssReader>(); }

// Reads no items: BeginRead already yields the path. A file that cannot be opened or is no
// snapshot gives an empty string, the same answer as a snapshot with an empty path.
std::string GetSnapshotPath(const std::string& AFileName)
{
  try {
    TVtFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    TVtBufferedStream buffered(file, 64 * 1024);
    const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
    if (!reader->BeginRead(buffered)) return {};
    std::string path = reader->StoredPath();
    reader->EndRead();
    return path;
  } catch (...) {
    VtNotifyIfBadException();
    return {};
  }
}
