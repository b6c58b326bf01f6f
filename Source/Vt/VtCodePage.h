// Code pages: their numbers, names and captions, the lists the code-page
// pickers show, detection of the encoding of a block of bytes, and conversion
// between code pages and UTF-16 through iconv.
#pragma once

#include "VtClasses.h"
#include "VtStreams.h"
#include "VtStringLists.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// A code page is named by its Windows number. The values from 0xFFFFFFFC up
// are the negative numbers -4 to -1 in two's complement.
using TVtCodePage = std::uint32_t;

inline constexpr TVtCodePage CP_DEFAULT = 0;  // wherever a real encoding is needed, UTF-8
inline constexpr TVtCodePage CP_UTF16LE = 1200;
inline constexpr TVtCodePage CP_UTF16BE = 1201;
inline constexpr TVtCodePage CP_US_ASCII = 20127;
inline constexpr TVtCodePage CP_LATIN1 = 28591;  // ISO-8859-1: every byte is the character of its number
inline constexpr TVtCodePage CP_UTF7 = 65000;
inline constexpr TVtCodePage CP_UTF8 = 65001;
// Work the encoding out from the content (-1); also the separator rows of VtComCodePages.
inline constexpr TVtCodePage CP_DETECT = 0xFFFFFFFF;
// The encodings with a byte-order mark: reported for a stream that began with
// one, and passed to have one written.
inline constexpr TVtCodePage CP_UTF16LE_BOM = 0xFFFFFFFE;  // -2
inline constexpr TVtCodePage CP_UTF16BE_BOM = 0xFFFFFFFD;  // -3
inline constexpr TVtCodePage CP_UTF8_BOM = 0xFFFFFFFC;     // -4

// The system code pages are UTF-8.
inline constexpr TVtCodePage CP_LEGACY_ACP = CP_UTF8;
inline constexpr TVtCodePage CP_LEGACY_OEMCP = CP_UTF8;

// One row of the code-page table.
struct TVtEncodingRec {
  static constexpr int MaxNames = 12;

  TVtCodePage CodePage;
  // The first name is the charset name; the rest are aliases accepted when a
  // name is looked up. Unused slots are null; three rows have no names.
  std::array<const char*, MaxNames> Names;
  const char* Caption;
  bool Listed;              // offered in VtSysCodePages
  const char* IconvName;    // where iconv spells the charset differently, else null

  int NamesCount() const;
  // The name handed to iconv; empty for a row without names.
  std::string_view ConverterName() const;
};

// The code-page table, in ascending order of number.
std::span<const TVtEncodingRec> VtEncodings();

// A stream known to hold UTF-8 text (clipboard text, text produced by the
// program), so readers skip encoding detection and the binary check.
class TVtUtf8MemoryStream : public TMemoryStream {};

// ---------------------------------------------------------------------------
// Numbers and byte-order marks

TVtCodePage GetACP();  // CP_UTF8

void VtDefToCodePage(TVtCodePage& CodePage);  // 0 becomes UTF-8
void VtCodePageToDef(TVtCodePage& CodePage);  // US-ASCII becomes 0
// Between a plain Unicode code page (1200, 1201, 65001) and its mark variant.
void VtAddBOM(TVtCodePage& CodePage);
void VtRemoveBOM(TVtCodePage& CodePage);
bool VtHasBOM(TVtCodePage CodePage);
// Whether the block starts with the mark of a plain Unicode code page.
bool VtDetectBOM(const void* Bytes, std::size_t Length, TVtCodePage CodePage);
// Writes the mark of a plain Unicode code page; nothing for any other.
void VtWriteBOM(TStream& AStream, TVtCodePage CodePage);
bool VtCodePageIsUTF16(TVtCodePage CodePage);  // 1200 and 1201, not their mark variants

// The charset name of a code page (mark variants and 0 resolved); empty when
// the table does not name it.
std::string VtCodePageToCharset(TVtCodePage CodePage);
// Looks Name up among all names, ignoring case; the lower number wins when
// two rows share a name. CodePage is untouched when the name is unknown.
bool VtCharsetToCodePage(std::string_view Name, TVtCodePage& CodePage);
// One code page for several texts: the first when it is a Unicode code page or
// all are equal; otherwise the first differing one when it is Unicode, else UTF-8.
TVtCodePage VtCodePageUnion(std::span<const TVtCodePage> CodePages);

// Maps a font character-set number to a code page; false for an unknown one.
bool VtFontCharsetToCodePage(int FontCharset, TVtCodePage& CodePage);

// ---------------------------------------------------------------------------
// Lists and captions. Each list is built on first use and lives to the end of
// the process; its object slots hold the code pages (UInts).

// The Unicode code pages, then the common legacy ones in groups, a separator
// row (empty text, CP_DETECT) before each group.
const TVtStringList& VtComCodePages();
// The default code page, "Current Locale (UTF-8)".
const TVtStringList& VtStdCodePages();
// Every listed table row as "name: caption".
const TVtStringList& VtSysCodePages();

// The caption in the common list, else VtSysCodePageCaption.
std::string VtComCodePageCaption(TVtCodePage CodePage);
// The caption in the standard list, else in the system list, else the number.
std::string VtSysCodePageCaption(TVtCodePage CodePage);

// ---------------------------------------------------------------------------
// Conversion through iconv.
//
// Error is set (never cleared) when the code page has no converter (nothing
// is converted, errno tells why), when bad input was replaced (U+FFFD when
// decoding, "?" when encoding; conversion goes on after it), when a given
// destination is too small (the result is what fitted), and on any other
// converter failure (the result is 0). Encoding never transliterates: a
// character the code page lacks is bad input, whatever the process locale.
// The single-byte Windows code pages (874, 1250 to 1258) read the bytes they
// leave undefined as the C1 control of the same number (80 to 9F hex) or as
// the private-use character U+F700 + the byte (above 9F), and write those
// characters back as the bytes: every byte sequence reads and writes back
// as it was.

// Decodes into UTF-16; answers the UTF-16 units produced. Without a
// destination only counts them.
std::size_t VtAnsiToWideChar(bool& Error, TVtCodePage CodePage, const void* Source, std::size_t SourceLength,
                             char16_t* Dest = nullptr, std::size_t DestCapacity = 0);
std::u16string VtAnsiToWideStr(bool& Error, std::string_view Source, TVtCodePage CodePage);
// Encodes UTF-16; answers the bytes produced. Without a destination only
// counts them.
std::size_t VtWideToAnsiChar(bool& Error, TVtCodePage CodePage, const char16_t* Source, std::size_t SourceCount,
                             void* Dest = nullptr, std::size_t DestCapacity = 0);
std::string VtWideToAnsiStr(bool& Error, std::u16string_view Source, TVtCodePage CodePage);

// The functions above open a converter for every call. A reader or writer
// that converts piece after piece keeps a TVtAnsiDecoder or TVtAnsiEncoder
// instead: it is opened once, and each conversion starts in its initial
// state and converts as the functions do.
class TVtAnsiConverter {
public:
  TVtAnsiConverter(const TVtAnsiConverter&) = delete;
  TVtAnsiConverter& operator=(const TVtAnsiConverter&) = delete;

  TVtCodePage CodePage() const { return FCodePage; }
  // False when the code page has no converter.
  bool Opened() const;

protected:
  TVtAnsiConverter(TVtCodePage CodePage, bool Decoding);
  ~TVtAnsiConverter();

  struct TImpl;
  TVtCodePage FCodePage;
  std::unique_ptr<TImpl> FImpl;
};

class TVtAnsiDecoder : public TVtAnsiConverter {
public:
  explicit TVtAnsiDecoder(TVtCodePage CodePage) : TVtAnsiConverter(CodePage, true) {}
  // As VtAnsiToWideChar.
  std::size_t Convert(bool& Error, const void* Source, std::size_t SourceLength, char16_t* Dest = nullptr,
                      std::size_t DestCapacity = 0);
  // As VtAnsiToWideStr, into Dest.
  void Convert(bool& Error, std::string_view Source, std::u16string& Dest);
};

class TVtAnsiEncoder : public TVtAnsiConverter {
public:
  explicit TVtAnsiEncoder(TVtCodePage CodePage) : TVtAnsiConverter(CodePage, false) {}
  // As VtWideToAnsiChar.
  std::size_t Convert(bool& Error, const char16_t* Source, std::size_t SourceCount, void* Dest = nullptr,
                      std::size_t DestCapacity = 0);
  // As VtWideToAnsiStr, into Dest.
  void Convert(bool& Error, std::u16string_view Source, std::string& Dest);
};

// How a single-byte or double-byte code page decodes: each byte alone as
// Chars says, U+FFFD where Bad (a byte the converter rejects, other than
// the undefined bytes of a Windows code page, read as above); a Lead byte
// together with the byte after it as its Pairs say, U+FFFD where the pair is
// Bad (the converter rejects the lead byte, and the byte after it starts the
// next character) or a BadPair (rejected as a whole). A lead byte with
// nothing after it is rejected.
struct TVtByteTable {
  struct TPairs {
    std::array<char16_t, 256> Chars;
    std::bitset<256> Bad;
    std::bitset<256> BadPair;
  };
  std::array<char16_t, 256> Chars;
  std::bitset<256> Bad;
  std::bitset<256> Lead;
  std::array<std::unique_ptr<TPairs>, 256> Pairs;  // for the lead bytes
};
// The byte table of a code page whose converter decodes every byte alone, or
// every lead byte with the byte after it, at once and into one UTF-16 unit,
// so that decoding through the table is decoding through the converter; null
// for any other code page (UTF-8, UTF-16, stateful and combining encodings,
// those with longer sequences). Built once per code page, through the
// converter.
const TVtByteTable* VtByteTable(TVtCodePage CodePage);

// The bytes of a text in a code page; UTF-16 as it is (1200) or byte-swapped (1201).
TVtBytes VtStrWToBytes(std::u16string_view Source, TVtCodePage CodePage);

// One byte of the system code page as a character; control bytes and bytes
// that do not decode alone give a full stop.
char16_t VtAnsiByteToWideChar(std::uint8_t B);
// Every byte through VtAnsiByteToWideChar, as UTF-8.
std::string VtAnsiBytesToStr(const TVtBytes& Bytes);
// A character as one byte of the system code page; 0 when it takes more or none.
std::uint8_t VtWideCharToAnsiByte(char16_t Ch);
// Swaps the bytes of every unit in place.
void VtWideSwap(char16_t* P, std::size_t Count);
// The length of the UTF-8 sequence a lead byte starts (1 for any other byte).
int VtUtf8ByteCount(std::uint8_t LeadByte);

// ---------------------------------------------------------------------------
// Detection

// A guess from the share of control bytes; text in UTF-16 is not binary.
bool VtDetectBinary(const void* Bytes, std::size_t Length);
// UTF-16 without a mark, from the share of zero bytes at even and odd positions.
bool VtDetectUTF16(const void* Bytes, std::size_t Length, TVtCodePage& CodePage);
// A block beginning "<?xm": true, and the code page its declaration names, or
// UTF-8 (also in place of a UTF-16 or UTF-32 name, which a declaration read
// byte by byte cannot be in). A block beginning with "<" in UTF-7 ("+ADw"):
// true and UTF-7.
bool VtDetectXMLCodePage(const void* Bytes, std::size_t Length, TVtCodePage& CodePage);
// A block with bytes above 127: true, and UTF-8 when it holds valid multi-byte
// UTF-8, else what the statistical detector says (0 when it cannot tell).
// A block that does not end the stream may end in a character cut short,
// which is no evidence against UTF-8: when that is its only non-ASCII text,
// the answer is false (no decision yet), as for ASCII. A block that ends the
// stream in a character cut short after valid multi-byte UTF-8 is UTF-8 (a
// file cut while it was written); with no other non-ASCII text it goes to
// the statistical detector.
bool VtDetectMultiCodePage(const void* Bytes, std::size_t Length, TVtCodePage& CodePage, bool EndOfStream = true);
// A code page that VtDetectMultiCodePage can only have guessed from the
// statistics of its block: a legacy one, neither Unicode nor the default.
bool VtCodePageIsGuess(TVtCodePage CodePage);
// The legacy code page of the user's locale (LC_CTYPE, as the formats read
// it: the language's Windows code page, 1252 for English and for C); 0 for a
// language without one.
TVtCodePage VtLocaleCodePage();
// Whether two legacy code pages are one script's (its Windows, ISO and DOS
// or KOI forms, such as 1252 and 28591, or 1250 and 28592).
bool VtCodePageSameScript(TVtCodePage A, TVtCodePage B);
// One code page for texts whose code pages were guessed (Guesses, one per
// text, with the blocks they were guessed from in Samples) when the guesses
// differ: the first guess of the locale's own script; else what the
// statistical detector finds for all samples together, when that is a legacy
// code page; else the locale's own code page; else the first guess.
TVtCodePage VtSharedCodePage(std::span<const TVtCodePage> Guesses, std::span<const std::string_view> Samples);
