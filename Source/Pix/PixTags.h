// Picture metadata tags: the identities, display names and value rules that
// turn a picture's EXIF and IPTC records into tag values (DvTagContent.h).
//
// Key tags are the groups: 0 IPTC, 1 Image (IFD0), 2 Camera (the Exif
// sub-directory), 3 Interoperability, 4 GPS, 5 Thumbnail (IFD1). Within a
// group the value tags number the table entries from 0 in the tables' order;
// the group's last value tag is "Other", carrying the raw identity as its
// text: four upper-case hexadecimal digits (EXIF) or record:dataset with the
// dataset padded to three digits (IPTC). Thumbnail value tag 0 is the
// thumbnail picture itself, added by the loader, never matched by a tag.
//
// The value rules work on the record's raw type and bytes, never on a text a
// metadata library made of them: EXIF elements arrive little-endian (TIFF
// types 1 to 12), IPTC values as their stored bytes. Texts are kept as UTF-8
// with U+FFFD for every byte that starts no well-formed sequence; a UTF-16
// "Windows" tag of odd length stays raw bytes.
#pragma once

#include "DvTagContent.h"

#include <cstdint>
#include <string>

enum TPixExifTagKey : std::uint8_t { keyTagIPTC, keyTagMain, keyTagEx, keyTagInterop, keyTagGPS, keyTagThumb };
inline constexpr int PixTagKeyHigh = keyTagThumb;

// The TIFF data types of EXIF elements.
enum TPixExifType : std::uint16_t {
  etByte = 1, etAscii = 2, etShort = 3, etLong = 4, etRational = 5, etSByte = 6, etUndefined = 7, etSShort = 8,
  etSLong = 9, etSRational = 10, etFloat = 11, etDouble = 12, etIfd = 13,
};

// One EXIF record: its type, element count and elements (little-endian).
struct TPixExifRaw {
  std::uint16_t Type = etUndefined;
  std::uint32_t Count = 0;
  TVtBytes Data;
};

// The group's name ("Image"); value tags: the highest, a tag's display name
// and its stored identifier ("mainImageWidth"); empty outside the tables.
std::string PixTagKeyName(int KeyTag);
int PixTagValHigh(int KeyTag);
std::string PixTagName(int KeyTag, int ValTag);
std::string PixTagIdent(int KeyTag, int ValTag);

struct TExifTagHelper {
  // The value tag of EXIF tag Tag in group Key (1 to 5), and the text naming
  // a tag the table lacks (empty for listed tags).
  static int GetId(std::uint16_t Tag, TPixExifTagKey Key, std::string& Text);
  // The value rules: Data and the kind (dkEnum when the value was turned
  // into a display text, else dkNone).
  static void GetData(TPixExifTagKey Key, int ValTag, const TPixExifRaw& Raw, TTagData& Data, TTagDataKind& Kind);
};

// What the IPTC standard makes of a dataset: text (dates and times
// included), a binary number, or other binary data.
enum TPixIptcType : std::uint8_t { itText, itNumber, itBinary };

struct TIptcTagHelper {
  static int GetId(int Record, int DataSet, std::string& Text);
  static void GetData(int ValTag, TPixIptcType Type, const TVtBytes& Raw, TTagData& Data, TTagDataKind& Kind);
};

// Bytes as UTF-8 text, every byte that starts no well-formed sequence
// replaced by U+FFFD.
std::string PixTagText(const std::uint8_t* Data, std::size_t Size);
