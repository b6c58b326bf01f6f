/*
 * Reads tags of ID3v2, ID3v1, FLAC and MP4 files and finds where the audio payload lies. Each
 * reader resets its tag, checks the format's signature and returns false when that is missing;
 * damage found after the signature sets Malformed instead, and what was read up to then is kept.
 * File access goes through TMediaSource, which refuses ranges outside the source, so the parsers
 * mainly check lengths against their enclosing block. Texts come out as UTF-8. The audio runs are
 * separate from the readers: they start as the whole file and have ranges cut out. Lookup tables
 * at the end turn stored numbers into names.
 */
#include "MediaTagReaders.h"

#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Source and runs

bool TMediaSource::Read(std::int64_t Pos, void* Buffer, std::int64_t Count) const
{
  // Written as a subtraction so that a huge Count cannot overflow Pos + Count. With FSize 100 and
  // Pos 90, a Count of 10 passes and 11 fails; a Pos past the end makes the right side negative
  // and fails even for a Count of 0.
  if (Pos < 0 || Count < 0 || Count > FSize - Pos) return false;
  if (Count == 0) return true;
  if (FData) {
    std::memcpy(Buffer, FData + Pos, static_cast<std::size_t>(Count));
    return true;
  }
  auto* out = static_cast<std::uint8_t*>(Buffer);
  // pread may deliver fewer bytes than asked, so the loop goes on until Count is used up. It takes
  // the position as an argument and leaves the handle's own file offset alone.
  while (Count > 0) {
    const ssize_t n = ::pread(FHandle, out, static_cast<std::size_t>(Count), Pos);
    // A signal interrupted the call before anything was read; the same request is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError(SysErrorMessage(errno));
    if (n == 0) return false;  // the file shrank
    out += n;
    Pos += n;
    Count -= n;
  }
  return true;
}

// Out is either exactly Count bytes or empty, never partly filled. The range is checked before
// resizing, so a bad length from a file causes no large allocation.
bool TMediaSource::Bytes(std::int64_t Pos, std::int64_t Count, TVtBytes& Out) const
{
  Out.clear();
  if (Pos < 0 || Count < 0 || Count > FSize - Pos) return false;
  Out.resize(static_cast<std::size_t>(Count));
  if (!Read(Pos, Out.data(), Count)) {
    Out.clear();
    return false;
  }
  return true;
}

TMediaAudioRuns::TMediaAudioRuns(std::int64_t Size)
{
  if (Size > 0) FRuns.push_back({0, Size});
}

// Cuts the half-open range From to To out of the runs. Runs stay ascending and disjoint: with one
// run of 0 to 1000, excluding 300 to 400 leaves {0, 300} and {400, 600}, given as start and size.
void TMediaAudioRuns::Exclude(std::int64_t From, std::int64_t To)
{
  if (From >= To) return;
  std::vector<TMediaRange> runs;
  // As the runs are disjoint, at most one of them can be split in two, so one extra slot is
  // enough.
  runs.reserve(FRuns.size() + 1);
  for (const TMediaRange& run : FRuns) {
    const std::int64_t end = run.Start + run.Size;
    if (end <= From || run.Start >= To) {
      runs.push_back(run);
      continue;
    }
    if (run.Start < From) runs.push_back({run.Start, From - run.Start});
    if (end > To) runs.push_back({To, end - To});
  }
  FRuns = std::move(runs);
}

// Works by excluding what lies before and after Audio, so ranges cut out earlier stay out. An
// empty Audio changes nothing; otherwise a file whose payload was not found would lose all its
// runs.
void TMediaAudioRuns::KeepOnly(const TMediaRange& Audio)
{
  if (Audio.Size <= 0) return;
  Exclude(0, Audio.Start);
  Exclude(Audio.Start + Audio.Size, INT64_MAX);
}

std::int64_t TMediaAudioRuns::Total() const
{
  std::int64_t total = 0;
  for (const TMediaRange& run : FRuns) total += run.Size;
  return total;
}

// ---------------------------------------------------------------------------
// Texts

std::string MediaLatin1ToUtf8(const std::uint8_t* P, std::size_t Count)
{
  std::string text;
  text.reserve(Count);
  // Latin-1 byte values equal the Unicode code points, so each byte is appended as one character;
  // those from 0x80 on take two bytes in UTF-8.
  for (std::size_t i = 0; i < Count; ++i) VtUtf8Append(text, P[i]);
  return text;
}

// Valid input is returned byte for byte; anything else is converted to UTF-16 and back, so that
// the result is newly encoded text.
std::string MediaValidUtf8(const std::uint8_t* P, std::size_t Count)
{
  const std::string_view bytes(reinterpret_cast<const char*>(P), Count);
  if (VtUtf8Valid(bytes)) return std::string(bytes);
  return VtUtf16ToUtf8(VtUtf8ToUtf16(bytes));
}

namespace {

// Big-endian number of Count bytes. Count must be at most 4, or the first bytes are shifted out of
// the 32 bits.
std::uint32_t BE(const std::uint8_t* P, int Count)
{
  std::uint32_t value = 0;
  for (int i = 0; i < Count; ++i) value = value << 8 | P[i];
  return value;
}

std::uint32_t LE32(const std::uint8_t* P)
{
  // The casts come before the shifts because a byte is promoted to int, where shifting a value of
  // 128 or more by 24 would not fit.
  return P[0] | static_cast<std::uint32_t>(P[1]) << 8 | static_cast<std::uint32_t>(P[2]) << 16 |
         static_cast<std::uint32_t>(P[3]) << 24;
}

// A syncsafe integer (seven bits a byte); false when a byte has its high bit.
bool Syncsafe(const std::uint8_t* P, std::uint32_t& Value)
{
  Value = 0;
  for (int i = 0; i < 4; ++i) {
    if (P[i] & 0x80) return false;
    // Example: the bytes 00 00 02 01 give 2 * 128 + 1 = 257.
    Value = Value << 7 | P[i];
  }
  return true;
}

// UTF-16 units as UTF-8; an odd last byte and lone surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::uint8_t* P, std::size_t Count, bool BigEndian)
{
  std::u16string units;
  units.reserve(Count / 2);
  for (std::size_t i = 0; i + 1 < Count; i += 2)
    units.push_back(static_cast<char16_t>(BigEndian ? P[i] << 8 | P[i + 1] : P[i + 1] << 8 | P[i]));
  std::string text = VtUtf16ToUtf8(units);
  if (Count % 2) VtUtf8Append(text, 0xFFFD);
  return text;
}

// Encodings 1 and 2 have two-byte units and therefore a two-byte terminator; the others use single
// bytes.
bool IsUtf16(std::uint8_t Encoding) { return Encoding == 1 || Encoding == 2; }

// One string without terminator of the encoding as UTF-8.
std::string DecodeString(std::uint8_t Encoding, const std::uint8_t* P, std::size_t Count)
{
  switch (Encoding) {
    case 1:
      // Encoding 1 carries a byte order mark, which selects the order and is not part of the text.
      // Without a mark the units are taken as big-endian.
      if (Count >= 2 && P[0] == 0xFF && P[1] == 0xFE) return Utf16ToUtf8(P + 2, Count - 2, false);
      if (Count >= 2 && P[0] == 0xFE && P[1] == 0xFF) return Utf16ToUtf8(P + 2, Count - 2, true);
      return Utf16ToUtf8(P, Count, true);
    case 2:
      return Utf16ToUtf8(P, Count, true);
    case 3:
      return MediaValidUtf8(P, Count);
    default:
      return MediaLatin1ToUtf8(P, Count);
  }
}

// Where the terminator of a string at P begins (Count when there is none).
std::size_t TerminatorAt(std::uint8_t Encoding, const std::uint8_t* P, std::size_t Count)
{
  if (IsUtf16(Encoding)) {
    // Steps by whole units, since two zero bytes may also meet across a unit boundary: 01 00 00 41
    // is two big-endian characters, not a terminator at offset 1.
    for (std::size_t i = 0; i + 1 < Count; i += 2)
      if (P[i] == 0 && P[i + 1] == 0) return i;
    return Count;
  }
  const void* zero = std::memchr(P, 0, Count);
  return zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - P) : Count;
}

}  // namespace

// Decodes the string up to its terminator and returns the bytes used, terminator included, so that
// the caller can step on to what follows. For Latin-1 "abc", a zero and "xyz" that is 4. The
// minimum covers a missing or cut-off terminator.
std::size_t Id3v2Terminated(std::uint8_t Encoding, const std::uint8_t* P, std::size_t Count, std::string& Text)
{
  const std::size_t end = TerminatorAt(Encoding, P, Count);
  Text = DecodeString(Encoding, P, end);
  return std::min(Count, end + (IsUtf16(Encoding) ? 2 : 1));
}

// Joins the zero-separated values of a text frame with slashes: "Rock", zero, "Pop", zero becomes
// "Rock/Pop". Empty values at the end are padding and dropped, while one in the middle is kept and
// shows as two slashes in a row.
std::string Id3v2Text(std::uint8_t Encoding, const std::uint8_t* P, std::size_t Count)
{
  std::string text;
  std::vector<std::string> parts;
  while (Count > 0) {
    std::string part;
    // At least 1 while Count is above zero, even for a lone byte in a UTF-16 encoding, so the loop
    // ends.
    const std::size_t used = Id3v2Terminated(Encoding, P, Count, part);
    parts.push_back(std::move(part));
    P += used;
    Count -= used;
  }
  while (!parts.empty() && parts.back().empty()) parts.pop_back();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) text += '/';
    text += parts[i];
  }
  return text;
}

// ---------------------------------------------------------------------------
// ID3v2

namespace {

// The 2.3 names of the 2.2 frames that have one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 64> Id3v22Names{{
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
    {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
    {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
    {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"},
    {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"TCP", "TCMP"}, {"TST", "TSOT"},
}};

// A linear search through the table; an identifier that is not in it is returned unchanged with
// its three letters.
std::string Id3v22ToId3v23(std::string_view Id)
{
  for (const auto& [old, name] : Id3v22Names)
    if (old == Id) return std::string(name);
  return std::string(Id);
}

// A 2.2 picture (encoding, three letters of image format, type...) in the
// later layout (encoding, MIME type and NUL, type...).
TVtBytes Id3v22Picture(const TVtBytes& Data)
{
  // Too short to hold the encoding byte and the three format letters, so there is nothing to
  // convert.
  if (Data.size() < 4) return Data;
  std::string format(reinterpret_cast<const char*>(Data.data() + 1), 3);
  for (char& c : format) c = VtAsciiLower(c);
  // "JPG" becomes "image/jpeg", because the MIME name differs from the three letters; "PNG" simply
  // becomes "image/png".
  const std::string mime = "image/" + (format == "jpg" ? std::string("jpeg") : format);
  TVtBytes picture{Data[0]};
  picture.insert(picture.end(), mime.begin(), mime.end());
  picture.push_back(0);
  picture.insert(picture.end(), Data.begin() + 4, Data.end());
  return picture;
}

bool ValidFrameId(const std::uint8_t* P, int Count)
{
  for (int i = 0; i < Count; ++i)
    if (!((P[i] >= 'A' && P[i] <= 'Z') || (P[i] >= '0' && P[i] <= '9'))) return false;
  return true;
}

// Undoes the unsynchronisation scheme, in which a zero byte is inserted after 0xFF. Only one zero
// is dropped for each 0xFF: FF 00 00 becomes FF 00.
TVtBytes RemoveUnsync(const std::uint8_t* P, std::size_t Count)
{
  TVtBytes out;
  out.reserve(Count);
  for (std::size_t i = 0; i < Count; ++i) {
    out.push_back(P[i]);
    if (P[i] == 0xFF && i + 1 < Count && P[i + 1] == 0) ++i;
  }
  return out;
}

// Inflates a zlib stream to at most Limit bytes; false when it is broken or
// larger.
bool Inflate(const TVtBytes& In, std::int64_t Limit, TVtBytes& Out)
{
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  Out.clear();
  std::uint8_t chunk[16384];
  // zlib declares next_in without const by default, but inflate does not write to its input.
  z.next_in = const_cast<Bytef*>(In.data());
  z.avail_in = static_cast<uInt>(In.size());
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) break;
    const std::size_t got = sizeof chunk - z.avail_out;
    // Checked before the chunk is appended, so Out never grows past Limit; the overshoot is at
    // most the one chunk on the stack. The error code only serves to make the result differ from
    // Z_STREAM_END.
    if (static_cast<std::int64_t>(Out.size() + got) > Limit) {
      result = Z_MEM_ERROR;
      break;
    }
    Out.insert(Out.end(), chunk, chunk + got);
    if (result == Z_OK && got == 0 && z.avail_in == 0) break;  // truncated input
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts. On failure Out may hold a part of the data, and the
  // caller must not use it.
  return result == Z_STREAM_END;
}

// The frame's content from its raw bytes by its flags; false when it cannot
// be had (the frame is then left out and the tag malformed). Compressed
// frames inflate at most to their declared size and, all of a tag's
// together, to Budget.
bool FrameContent(int Major, std::uint16_t Flags, bool TagUnsync, TVtBytes Raw, std::int64_t& Budget, TVtBytes& Data)
{
  std::size_t skip = 0;
  // In version 4 the tag's unsynchronisation flag is applied frame by frame here; for older
  // versions Id3v2Read has already undone it over the whole body.
  bool compressed = false, unsync = TagUnsync && Major == 4;
  std::int64_t declared = -1;
  // The flag bits and the order of the extra bytes before the content differ by version. In
  // version 3 flags of 0x00A0 mean compressed and grouped: four bytes of inflated size and one
  // group byte, so skip is 5.
  if (Major == 3) {
    compressed = Flags & 0x0080;
    if (compressed) {
      if (Raw.size() < 4) return false;
      declared = BE(Raw.data(), 4);
      skip = 4;
    }
    if (Flags & 0x0040) ++skip;  // encryption method
    if (Flags & 0x0020) ++skip;  // group
  } else if (Major == 4) {
    if (Flags & 0x0040) ++skip;  // group
    if (Flags & 0x0004) ++skip;  // encryption method
    if (Flags & 0x0001) {        // data length indicator
      if (Raw.size() < skip + 4) return false;
      std::uint32_t length;
      // A length that is not syncsafe leaves declared at -1, and then only Budget limits the
      // inflating.
      if (Syncsafe(Raw.data() + skip, length)) declared = length;
      skip += 4;
    }
    compressed = Flags & 0x0008;
    unsync = unsync || (Flags & 0x0002);
  }
  if (skip > Raw.size()) return false;
  // The extra header bytes must go first: what remains is the content alone, to be restored and
  // perhaps inflated.
  if (unsync) Raw = RemoveUnsync(Raw.data() + skip, Raw.size() - skip);
  else Raw.erase(Raw.begin(), Raw.begin() + static_cast<std::ptrdiff_t>(skip));
  // Encrypted content cannot be inflated without decrypting it, so it is passed on as stored, even
  // if it is compressed too.
  const bool encrypted = (Major == 3 && (Flags & 0x0040)) || (Major == 4 && (Flags & 0x0004));
  if (!compressed || encrypted) {
    Data = std::move(Raw);
    return true;
  }
  // The smaller limit wins: a frame declaring 1000 bytes with 400 left in Budget may inflate to
  // 400. Budget is reduced by the real size, so many small frames cannot together exceed the tag's
  // limit.
  const std::int64_t limit = declared >= 0 ? std::min(declared, Budget) : Budget;
  if (!Inflate(Raw, limit, Data)) return false;
  Budget -= static_cast<std::int64_t>(Data.size());
  return true;
}

}  // namespace

// Reads the tag at the start of the source. False means that there is no ID3v2 tag of versions 2
// to 4; once the header is accepted the result is true, with Malformed telling of damage further
// on. Tag.Size is the length of the whole tag, so the bytes after it can be found even when its
// frames could not be read.
bool Id3v2Read(const TMediaSource& Source, TId3v2Tag& Tag)
{
  Tag = {};
  std::uint8_t header[10];
  if (!Source.Read(0, header, 10) || std::memcmp(header, "ID3", 3) != 0) return false;
  std::uint32_t size;
  if (header[3] < 2 || header[3] > 4 || header[4] == 0xFF || !Syncsafe(header + 6, size)) return false;
  Tag.Major = header[3];
  const std::uint8_t flags = header[5];
  // The stored size leaves out the ten header bytes and, in version 4, the ten bytes of an
  // optional footer. A stored 257 with a footer makes 277.
  std::int64_t total = 10 + static_cast<std::int64_t>(size) + (Tag.Major == 4 && (flags & 0x10) ? 10 : 0);
  if (total > Source.Size()) {
    Tag.Malformed = true;
    total = Source.Size();
  }
  Tag.Size = total;
  TVtBytes body;
  // The header read has shown that the source has at least 10 bytes, so the count is not negative.
  // A size reaching past the end is cut, and the frames that are there are still read.
  Source.Bytes(10, std::min<std::int64_t>(size, Source.Size() - 10), body);
  // Must come before any parsing, as the positions and sizes below count the restored bytes.
  if (Tag.Major < 4 && (flags & 0x80)) body = RemoveUnsync(body.data(), body.size());
  // A 2.2 tag compressed as a whole has no known scheme: its frames stay unread.
  if (Tag.Major == 2 && (flags & 0x40)) return true;

  std::size_t pos = 0;
  if (flags & 0x40) {
    std::uint32_t extended = 0;
    if (body.size() < 4 || (Tag.Major == 4 ? !Syncsafe(body.data(), extended) : false)) {
      Tag.Malformed = true;
      return true;
    }
    // Version 3 stores the size without its own four bytes, version 4 with them: a stored 6 in
    // version 3 means that the frames begin at 10. A value near the 32-bit maximum wraps to below
    // 4 here and is caught by the next check.
    if (Tag.Major == 3) extended = BE(body.data(), 4) + 4;
    if (extended < 4 || extended > body.size()) {
      Tag.Malformed = true;
      return true;
    }
    pos = extended;
  }

  std::int64_t budget = Id3v2InflateLimit;
  const std::size_t idLength = Tag.Major == 2 ? 3 : 4;
  const std::size_t headerLength = Tag.Major == 2 ? 6 : 10;
  while (pos + headerLength <= body.size()) {
    const std::uint8_t* p = body.data() + pos;
    if (p[0] == 0) break;  // padding
    // Bytes that cannot be an identifier end the frames just as padding does, without marking the
    // tag as malformed.
    if (!ValidFrameId(p, static_cast<int>(idLength))) break;
    std::uint32_t frameSize;
    std::uint16_t frameFlags = 0;
    if (Tag.Major == 2) frameSize = BE(p + 3, 3);
    else if (Tag.Major == 3) frameSize = BE(p + 4, 4);
    else if (!Syncsafe(p + 4, frameSize)) {
      Tag.Malformed = true;
      break;
    }
    if (Tag.Major > 2) frameFlags = static_cast<std::uint16_t>(BE(p + 8, 2));
    // The loop condition guarantees that the header fits, so the subtraction cannot go below zero.
    // Without this check the copy below would read past the body.
    if (frameSize > body.size() - pos - headerLength) {
      Tag.Malformed = true;
      break;
    }
    const std::string id(reinterpret_cast<const char*>(p), idLength);
    TVtBytes raw(p + headerLength, p + headerLength + frameSize);
    // Advanced before the content is decoded, so that a frame that fails can be skipped and the
    // next one still be found.
    pos += headerLength + frameSize;
    TId3v2Frame frame;
    frame.Id = Tag.Major == 2 ? Id3v22ToId3v23(id) : id;
    if (!FrameContent(Tag.Major, frameFlags, flags & 0x80, std::move(raw), budget, frame.Data)) {
      Tag.Malformed = true;
      continue;
    }
    // Tests the identifier as stored, since frame.Id is already the later name. Only version 2 has
    // identifiers of three letters, so no other version matches.
    if (id == "PIC") frame.Data = Id3v22Picture(frame.Data);
    Tag.Frames.push_back(std::move(frame));
  }
  return true;
}

// ---------------------------------------------------------------------------
// ID3v1

namespace {

// The fields have a fixed width and are padded when shorter: the text ends at the first zero byte
// or, without one, fills the field.
std::string Id3v1Field(const std::uint8_t* P, std::size_t Count)
{
  const void* zero = std::memchr(P, 0, Count);
  return MediaLatin1ToUtf8(P, zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - P) : Count);
}

}  // namespace

bool Id3v1Read(const TMediaSource& Source, TId3v1Tag& Tag)
{
  Tag = {};
  std::uint8_t b[128];
  // The tag is the last 128 bytes of the source and begins with "TAG".
  if (Source.Size() < 128 || !Source.Read(Source.Size() - 128, b, 128) || std::memcmp(b, "TAG", 3) != 0) return false;
  Tag.Title = Id3v1Field(b + 3, 30);
  Tag.Artist = Id3v1Field(b + 33, 30);
  Tag.Album = Id3v1Field(b + 63, 30);
  Tag.Year = Id3v1Field(b + 93, 4);
  // A zero at offset 125 marks the layout with a track number: the comment then has 28 bytes
  // instead of 30, and the byte at 126 is the track. Without it that byte belongs to the comment,
  // so Track has a meaning only when HasTrack is set.
  Tag.HasTrack = b[125] == 0;
  Tag.Comment = Id3v1Field(b + 97, Tag.HasTrack ? 28 : 30);
  Tag.Track = b[126];
  Tag.Genre = b[127];
  return true;
}

// ---------------------------------------------------------------------------
// FLAC

namespace {

// Reads a block's little-endian length-prefixed field; false past its end.
bool TakeLE(const TVtBytes& Block, std::size_t& Pos, std::string_view& Field)
{
  // Pos must not be past the end of Block, as the subtraction is unsigned. It is only moved by
  // checked amounts, which keeps this true from call to call. Field points into Block and is valid
  // only as long as Block is.
  if (Block.size() - Pos < 4) return false;
  const std::uint32_t length = LE32(Block.data() + Pos);
  Pos += 4;
  if (length > Block.size() - Pos) return false;
  Field = std::string_view(reinterpret_cast<const char*>(Block.data() + Pos), length);
  Pos += length;
  return true;
}

// The same with a big-endian length, as the picture block uses it; the comment block has
// little-endian ones.
bool TakeBE(const TVtBytes& Block, std::size_t& Pos, std::string_view& Field)
{
  if (Block.size() - Pos < 4) return false;
  const std::uint32_t length = BE(Block.data() + Pos, 4);
  Pos += 4;
  if (length > Block.size() - Pos) return false;
  Field = std::string_view(reinterpret_cast<const char*>(Block.data() + Pos), length);
  Pos += length;
  return true;
}

const std::uint8_t* Bytes(std::string_view S) { return reinterpret_cast<const std::uint8_t*>(S.data()); }

// Comments read before a failure stay in the list, so a damaged block still gives its first
// entries.
bool ReadVorbisComments(const TVtBytes& Block, std::vector<TFlacComment>& Comments)
{
  std::size_t pos = 0;
  std::string_view vendor, comment;
  if (!TakeLE(Block, pos, vendor) || Block.size() - pos < 4) return false;
  const std::uint32_t count = LE32(Block.data() + pos);
  pos += 4;
  // Each comment takes at least its four length bytes.
  if (count > (Block.size() - pos) / 4) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!TakeLE(Block, pos, comment)) return false;
    // Splits at the first equals sign, so a value may contain more of them: "title=a=b" gives
    // TITLE and "a=b". Without one the whole text becomes the name and the value stays empty.
    const std::size_t equals = comment.find('=');
    TFlacComment c;
    c.Name = std::string(comment.substr(0, equals));
    // Names are compared without regard to case in this format, so they are stored in upper case.
    for (char& ch : c.Name) ch = VtAsciiUpper(ch);
    if (equals != std::string_view::npos) c.Value.assign(Bytes(comment) + equals + 1, Bytes(comment) + comment.size());
    Comments.push_back(std::move(c));
  }
  return true;
}

bool ReadFlacPicture(const TVtBytes& Block, TMediaPicture& Picture)
{
  // Just past the type number; used only after the next check has shown that those four bytes
  // exist.
  std::size_t pos = 4;
  std::string_view mime, description, data;
  if (Block.size() < 4) return false;
  Picture.Type = BE(Block.data(), 4);
  if (!TakeBE(Block, pos, mime) || !TakeBE(Block, pos, description)) return false;
  if (Block.size() - pos < 16) return false;
  pos += 16;  // width, height, depth, colours
  if (!TakeBE(Block, pos, data)) return false;
  Picture.Mime = MediaValidUtf8(Bytes(mime), mime.size());
  Picture.Description = MediaValidUtf8(Bytes(description), description.size());
  Picture.Data.assign(Bytes(data), Bytes(data) + data.size());
  return true;
}

}  // namespace

bool FlacRead(const TMediaSource& Source, TFlacTag& Tag)
{
  Tag = {};
  std::int64_t pos = 0;
  std::uint8_t head[10];
  // An ID3v2 tag may stand before the FLAC signature and is stepped over by its stated size. If
  // the size is not syncsafe, the signature is looked for at 0 and not found there.
  if (Source.Read(0, head, 10) && std::memcmp(head, "ID3", 3) == 0) {
    std::uint32_t size;
    if (Syncsafe(head + 6, size)) pos = 10 + static_cast<std::int64_t>(size) + (head[5] & 0x10 ? 10 : 0);
  }
  std::uint8_t magic[4];
  if (!Source.Read(pos, magic, 4) || std::memcmp(magic, "fLaC", 4) != 0) return false;
  pos += 4;
  for (bool last = false; !last;) {
    std::uint8_t block[4];
    if (!Source.Read(pos, block, 4)) {
      Tag.Malformed = true;
      return true;
    }
    // The header is a flag for the last block, seven bits of type and a 24-bit length: 84 00 00 28
    // is the last block, of type 4 (comments), with 40 bytes.
    last = block[0] & 0x80;
    const int type = block[0] & 0x7F;
    const std::int64_t length = BE(block + 1, 3);
    pos += 4;
    // Type 127 is invalid by the format, and a block reaching past the end leaves no next
    // position. Either ends the walk with Audio still empty, because it is set only after the last
    // block.
    if (type == 127 || length > Source.Size() - pos) {
      Tag.Malformed = true;
      return true;
    }
    if (type == 4 || type == 6) {
      TVtBytes data;
      Source.Bytes(pos, length, data);
      TMediaPicture picture;
      // Damage inside a block only marks the tag: the block's length is known, so the walk
      // continues with the next one.
      if (type == 4 && !ReadVorbisComments(data, Tag.Comments)) Tag.Malformed = true;
      else if (type == 6 && !ReadFlacPicture(data, picture)) Tag.Malformed = true;
      else if (type == 6) Tag.Pictures.push_back(std::move(picture));
    }
    pos += length;
  }
  // The audio frames follow the last metadata block directly and are taken to run to the end of
  // the source.
  Tag.Audio = {pos, Source.Size() - pos};
  return true;
}

// ---------------------------------------------------------------------------
// MP4

namespace {

struct TAtomHeader {
  std::string Name;
  std::int64_t Start;   // the atom's first byte
  std::int64_t Body;    // its content's first byte
  std::int64_t End;     // one past its last byte
};

// The atom at Pos inside a parent ending at End; false (Malformed set where
// bytes are there but wrong) when there is none.
bool ReadAtom(const TMediaSource& Source, std::int64_t Pos, std::int64_t End, TAtomHeader& Atom, bool& Malformed)
{
  if (End - Pos < 8) {
    // Ending exactly at End is the normal finish; 1 to 7 bytes left over are too few for a header.
    if (End > Pos) Malformed = true;
    return false;
  }
  std::uint8_t h[16];
  if (!Source.Read(Pos, h, 8)) {
    Malformed = true;
    return false;
  }
  std::int64_t size = BE(h, 4);
  std::int64_t body = Pos + 8;
  // Size 1 says that the real size follows the name as 64 bits, which makes the header 16 bytes
  // long instead of 8.
  if (size == 1) {
    if (End - Pos < 16 || !Source.Read(Pos + 8, h + 8, 8)) {
      Malformed = true;
      return false;
    }
    const std::uint64_t large = static_cast<std::uint64_t>(BE(h + 8, 4)) << 32 | BE(h + 12, 4);
    // Compared as unsigned before the conversion, since a value with the top bit set would turn
    // negative as int64.
    if (large > static_cast<std::uint64_t>(End - Pos)) {
      Malformed = true;
      return false;
    }
    size = static_cast<std::int64_t>(large);
    body = Pos + 16;
  } else if (size == 0) {
    size = End - Pos;  // to the end
  }
  // The size includes the header. Refusing anything smaller also means that Atom.End is always
  // past Pos, so the loops that continue at Atom.End make progress.
  if (size < body - Pos || size > End - Pos) {
    Malformed = true;
    return false;
  }
  Atom.Name.assign(reinterpret_cast<const char*>(h + 4), 4);
  Atom.Start = Pos;
  Atom.Body = body;
  Atom.End = Pos + size;
  return true;
}

// The atoms whose content is nothing but further atoms. "meta" and "ilst" are not listed because
// the walk treats them separately.
bool IsContainer(std::string_view Name)
{
  constexpr std::string_view containers[] = {"moov", "udta", "trak", "mdia", "minf", "stbl", "edts", "dinf"};
  return std::find(std::begin(containers), std::end(containers), Name) != std::end(containers);
}

// Descends the atom tree and fills Tag on the way. Children handles a range of sibling atoms and
// calls itself for containers, while Meta and List take the two kinds with a layout of their own.
// Depth grows with each level, and the limit keeps deeply nested data from exhausting the stack.
class TMp4Walk {
public:
  TMp4Walk(const TMediaSource& ASource, TMp4Tag& ATag) : Source(ASource), Tag(ATag) {}

  void Children(std::int64_t Pos, std::int64_t End, int Depth)
  {
    if (Depth > Mp4DepthLimit) {
      Tag.Malformed = true;
      return;
    }
    TAtomHeader atom;
    while (ReadAtom(Source, Pos, End, atom, Tag.Malformed)) {
      // Only the first "mdat" becomes the audio range; a later one matches none of the branches
      // and is passed over.
      if (atom.Name == "mdat" && !FoundAudio) {
        Tag.Audio = {atom.Body, atom.End - atom.Body};
        FoundAudio = true;
      } else if (atom.Name == "meta") {
        Meta(atom, Depth + 1);
      } else if (atom.Name == "ilst") {
        List(atom, Depth + 1);
      } else if (IsContainer(atom.Name)) {
        Children(atom.Body, atom.End, Depth + 1);
      }
      Pos = atom.End;
    }
  }

private:
  // A full atom (version and flags first) in MP4 files; QuickTime files have
  // its children right away ("hdlr" at the second word).
  void Meta(const TAtomHeader& Atom, int Depth)
  {
    std::uint8_t h[8];
    std::int64_t body = Atom.Body;
    // In a full atom the four bytes of version and flags push the first child back, so "hdlr"
    // stands at offset 8 and not 4. For an empty "meta" body may end up past Atom.End, which
    // ReadAtom treats as no more atoms.
    if (Source.Read(body, h, 8) && std::memcmp(h + 4, "hdlr", 4) != 0) body += 4;
    Children(body, Atom.End, Depth);
  }

  // Each child of "ilst" is one entry, named by its atom, with its values in "data" children. An
  // entry is added even if it has no values.
  void List(const TAtomHeader& Atom, int Depth)
  {
    if (Depth > Mp4DepthLimit) {
      Tag.Malformed = true;
      return;
    }
    TAtomHeader item;
    for (std::int64_t pos = Atom.Body; ReadAtom(Source, pos, Atom.End, item, Tag.Malformed);
         pos = item.End) {
      TMp4Atom entry;
      entry.Name = item.Name;
      TAtomHeader child;
      for (std::int64_t at = item.Body; ReadAtom(Source, at, item.End, child, Tag.Malformed);
           at = child.End) {
        const std::int64_t length = child.End - child.Body;
        if (child.Name == "data") {
          std::uint8_t h[8];
          if (length < 8 || !Source.Read(child.Body, h, 8)) {
            Tag.Malformed = true;
            // Leaves only this entry's children: the values found so far are kept and the outer
            // loop goes on with the next entry.
            break;
          }
          TMp4DataItem data;
          // The first byte is left out and the type is the three after it; four more bytes follow
          // before the value, hence the 8.
          data.Type = BE(h + 1, 3);
          Source.Bytes(child.Body + 8, length - 8, data.Bytes);
          entry.Items.push_back(std::move(data));
        } else if (child.Name == "name" && length >= 4) {
          TVtBytes text;
          // Skips the version and flags before the text.
          Source.Bytes(child.Body + 4, length - 4, text);
          entry.FreeformName = MediaValidUtf8(text.data(), text.size());
        }
      }
      Tag.Atoms.push_back(std::move(entry));
    }
  }

  const TMediaSource& Source;
  TMp4Tag& Tag;
  bool FoundAudio = false;
};

}  // namespace

bool Mp4Read(const TMediaSource& Source, TMp4Tag& Tag)
{
  Tag = {};
  std::uint8_t h[8];
  if (!Source.Read(0, h, 8)) return false;
  const std::string_view first(reinterpret_cast<const char*>(h + 4), 4);
  // The format has no signature at offset 0: the first atom's size stands there, and its name at
  // offset 4 is what identifies the file.
  if (first != "ftyp" && first != "moov") return false;
  TMp4Walk(Source, Tag).Children(0, Source.Size(), 0);
  return true;
}

// ---------------------------------------------------------------------------
// The standard lists

namespace {

constexpr std::string_view Id3v1Genres[] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal", "New Age",
    "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska",
    "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion",
    "Trance", "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "Alternative Rock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk-Rock",
    "National Folk", "Swing", "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony",
    "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella", "Euro-House",
    "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie", "BritPop", "Afro-Punk",
    "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover",
    "Contemporary Christian", "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "JPop", "Synthpop",
    "Abstract", "Art Rock", "Baroque", "Bhangra", "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM",
    "Eclectic", "Electro", "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient",
    "Industro-Goth", "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz",
    "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music", "Neoclassical",
    "Audiobook", "Audio Theatre", "Neue Deutsche Welle", "Podcast", "Indie Rock", "G-Funk", "Dubstep",
    "Garage Rock", "Psybient"};
// The position in the table is the genre number, so a lost or added entry would shift the names
// after it; this catches a change in their count.
static_assert(std::size(Id3v1Genres) == 192);

// Indexed by the picture type. The blank first entry stands for type 0 and keeps the others at
// their numbers.
constexpr std::string_view PictureTypes[] = {"",
                                             "32x32 pixels 'file icon' (PNG only)",
                                             "Other file icon",
                                             "Cover (front)",
                                             "Cover (back)",
                                             "Leaflet page",
                                             "Media (e.g. label side of CD)",
                                             "Lead artist/lead performer/soloist",
                                             "Artist/performer",
                                             "Conductor",
                                             "Band/Orchestra",
                                             "Composer",
                                             "Lyricist/text writer",
                                             "Recording Location",
                                             "During recording",
                                             "During performance",
                                             "Movie/video screen capture",
                                             "A bright coloured fish",
                                             "Illustration",
                                             "Band/artist logotype",
                                             "Publisher/Studio logotype"};

struct TMediaTypeName {
  int Type;
  std::string_view Name;
};
// The numbers have gaps, so they are stored with the names and searched instead of used as an
// index.
constexpr TMediaTypeName Mp4MediaTypes[] = {
    {0, "Movie (old)"}, {1, "Normal"},    {2, "Audiobook"}, {5, "Whacked Bookmark"}, {6, "Music Video"},
    {9, "Movie"},       {10, "TV Show"},  {11, "Booklet"},  {14, "Ringtone"},        {21, "Podcast"},
    {23, "iTunes U"}};

}  // namespace

// Numbers outside the table give an empty name. The view points to static text and stays valid.
std::string_view Id3v1GenreName(int Genre)
{
  return Genre >= 0 && Genre < static_cast<int>(std::size(Id3v1Genres)) ? Id3v1Genres[Genre] : std::string_view();
}

std::string_view Id3v2PictureTypeName(int Type)
{
  // The upper bound is the last index of PictureTypes and has to change with the table. Type 0
  // gives an empty name, like an unknown type.
  return Type >= 1 && Type <= 20 ? PictureTypes[Type] : std::string_view();
}

std::string_view Mp4MediaTypeName(int Type)
{
  for (const TMediaTypeName& entry : Mp4MediaTypes)
    if (entry.Type == Type) return entry.Name;
  return {};
}
