// Readers of the tag containers of audio files: ID3v2 (2.2, 2.3, 2.4), ID3v1
// and 1.1, FLAC metadata blocks and MP4 item lists, each giving its fields and
// the byte range its container claims, so that the rest of the file is the
// audio payload.
//
// Every size and count read from a file is checked against what remains of
// it (or of the enclosing block) before anything is allocated; a field past a
// limit ends the reading of that container with Malformed set, and what was
// read before it stays. Sizes are 64-bit: files above 4 GiB read whole.
// Compressed ID3v2 frames inflate at most to their declared size, and all
// of a tag's together to Id3v2InflateLimit; MP4 atoms nest at most
// Mp4DepthLimit deep.
//
// Texts come back as UTF-8: Latin-1 converted, ill-formed UTF-8 and UTF-16
// (odd lengths, lone surrogates) with U+FFFD for each bad unit.
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the readers read from: an open file (pread) or a block of memory.
class TMediaSource {
public:
  TMediaSource(int AHandle, std::int64_t ASize) : FHandle(AHandle), FSize(ASize) {}
  TMediaSource(const std::uint8_t* AData, std::int64_t ASize) : FData(AData), FSize(ASize) {}

  std::int64_t Size() const { return FSize; }
  // Exactly Count bytes at Pos; false when fewer remain. A read error of the
  // file raises EReadError.
  bool Read(std::int64_t Pos, void* Buffer, std::int64_t Count) const;
  // Count bytes at Pos as a block; false (and nothing allocated) when fewer
  // remain.
  bool Bytes(std::int64_t Pos, std::int64_t Count, TVtBytes& Out) const;

private:
  int FHandle = -1;
  const std::uint8_t* FData = nullptr;
  std::int64_t FSize;
};

// A byte range of the file.
struct TMediaRange {
  std::int64_t Start = 0;
  std::int64_t Size = 0;
};

// The bytes of a file not yet claimed by a container: the audio payload.
// Kept as sorted, disjoint runs, so marking costs a few steps per tag.
class TMediaAudioRuns {
public:
  explicit TMediaAudioRuns(std::int64_t Size);
  // Bytes From to To - 1 are no audio (clamped to the file).
  void Exclude(std::int64_t From, std::int64_t To);
  // A container's audio range: the bytes before and after it are no audio
  // (nothing changes for an empty range, one the container could not tell).
  void KeepOnly(const TMediaRange& Audio);
  const std::vector<TMediaRange>& Runs() const { return FRuns; }
  std::int64_t Total() const;

private:
  std::vector<TMediaRange> FRuns;
};

// ---------------------------------------------------------------------------
// ID3v2

inline constexpr std::int64_t Id3v2InflateLimit = 16 * 1024 * 1024;

struct TId3v2Frame {
  // The 2.3 identifier (2.2 frames are given theirs; a 2.2 frame without one
  // keeps its three letters).
  std::string Id;
  // The content with unsynchronisation removed, decompressed, without the
  // grouping, encryption and data length bytes.
  TVtBytes Data;
};

struct TId3v2Tag {
  int Major = 0;  // 2, 3 or 4
  // The whole tag from position 0: header, frames, padding, footer; clamped
  // to the file.
  std::int64_t Size = 0;
  std::vector<TId3v2Frame> Frames;
  bool Malformed = false;
};

// Reads a tag at position 0; false when there is none.
bool Id3v2Read(const TMediaSource& Source, TId3v2Tag& Tag);

// ID3v2 text of the given encoding (0 Latin-1, 1 UTF-16 with byte-order
// mark, 2 UTF-16BE, 3 UTF-8; others as Latin-1) as UTF-8. Several
// NUL-separated strings are joined with "/", trailing NULs dropped.
std::string Id3v2Text(std::uint8_t Encoding, const std::uint8_t* P, std::size_t Count);
// One NUL-terminated string of the encoding (two NUL bytes at an even offset
// for UTF-16) from P; answers the bytes used, terminator included (all when
// there is none).
std::size_t Id3v2Terminated(std::uint8_t Encoding, const std::uint8_t* P, std::size_t Count, std::string& Text);

// ---------------------------------------------------------------------------
// ID3v1

struct TId3v1Tag {
  std::string Title, Artist, Album, Year, Comment;
  std::uint8_t Genre = 255;
  // ID3v1.1: a zero byte before the track byte at the comment's end.
  bool HasTrack = false;
  std::uint8_t Track = 0;
};

// Reads the 128 bytes at the end; false when they are no tag.
bool Id3v1Read(const TMediaSource& Source, TId3v1Tag& Tag);

// ---------------------------------------------------------------------------
// FLAC

struct TMediaPicture {
  std::uint32_t Type = 0;
  std::string Mime;
  std::string Description;
  TVtBytes Data;
};

struct TFlacComment {
  std::string Name;  // upper case
  TVtBytes Value;
};

struct TFlacTag {
  // The audio frames after the metadata blocks; Size 0 when the blocks could
  // not be read to their end.
  TMediaRange Audio;
  std::vector<TFlacComment> Comments;
  std::vector<TMediaPicture> Pictures;
  bool Malformed = false;
};

// Reads a FLAC stream at position 0 (after an ID3v2 tag there); false when
// the file is none.
bool FlacRead(const TMediaSource& Source, TFlacTag& Tag);

// ---------------------------------------------------------------------------
// MP4

inline constexpr int Mp4DepthLimit = 32;

struct TMp4DataItem {
  std::uint32_t Type = 0;  // the well-known type (the low 24 bits)
  TVtBytes Bytes;
};

struct TMp4Atom {
  std::string Name;          // the four bytes of the item's atom
  std::string FreeformName;  // "----" items: their name atom's text
  std::vector<TMp4DataItem> Items;
};

struct TMp4Tag {
  TMediaRange Audio;  // the first media data atom's content
  std::vector<TMp4Atom> Atoms;
  bool Malformed = false;
};

// Reads an MP4 file (one that starts with a file-type or movie atom); false
// when the file is none.
bool Mp4Read(const TMediaSource& Source, TMp4Tag& Tag);

// ---------------------------------------------------------------------------
// The standard lists

// ID3v1 genre names 0 to 191; empty for others.
std::string_view Id3v1GenreName(int Genre);
// ID3v2 picture types 1 to 20 ("Cover (front)"); empty for others, 0 included.
std::string_view Id3v2PictureTypeName(int Type);
// MP4 media kinds ("stik"); empty for unknown numbers.
std::string_view Mp4MediaTypeName(int Type);

// Latin-1 bytes as UTF-8.
std::string MediaLatin1ToUtf8(const std::uint8_t* P, std::size_t Count);
// UTF-8 bytes with each ill-formed byte replaced by U+FFFD.
std::string MediaValidUtf8(const std::uint8_t* P, std::size_t Count);
