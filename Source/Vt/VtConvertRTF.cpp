/*
 * Converts an RTF document to plain UTF-8 text in one forward pass. The converter walks the input
 * block by block and keeps a stack of group states. Plain bytes collect in a buffer until the code
 * page may change, a Unicode character arrives or the buffer fills; then the decoder turns them
 * into UTF-8. Finished text gathers in a second buffer and goes out in large writes. The order
 * matters throughout: collected bytes must be decoded before their font, document code page or
 * group changes, or they would be read in the wrong code page.
 */
#include "VtConvertRTF.h"

#include "VtClasses.h"
#include "VtCodePage.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Serves as the size of an input block, the limit of undecoded bytes and the level at which output
// is written.
constexpr std::size_t RtfBlockSize = 65536;
constexpr std::size_t RtfMaxWordLength = 32;  // longer control words match nothing
// Parameters are clamped to this magnitude, so they fit the 32-bit casts in Act with either sign.
constexpr std::int64_t RtfMaxParameter = 0x7FFFFFFF;

// Code page 42: the bytes of symbol fonts.
constexpr char16_t SymbolCharset[256] = {
  // 00, 10: themselves
  0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
  0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220b, 0x0028, 0x0029, 0x002a, 0x002b, 0x002c, 0x002d, 0x002e, 0x002f,
  0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f,
  0x2245, 0x0391, 0x0392, 0x03a7, 0x0394, 0x0395, 0x03a6, 0x0393, 0x0397, 0x0399, 0x03d1, 0x039a, 0x039b, 0x039c, 0x039d, 0x039f,
  0x03a0, 0x0398, 0x03a1, 0x03a3, 0x03a4, 0x03a5, 0x03c2, 0x03a9, 0x039e, 0x03a8, 0x0396, 0x005b, 0x2234, 0x005d, 0x22a5, 0x005f,
  0xf8e5, 0x03b1, 0x03b2, 0x03c7, 0x03b4, 0x03b5, 0x03c6, 0x03b3, 0x03b7, 0x03b9, 0x03d5, 0x03ba, 0x03bb, 0x03bc, 0x03bd, 0x03bf,
  0x03c0, 0x03b8, 0x03c1, 0x03c3, 0x03c4, 0x03c5, 0x03d6, 0x03c9, 0x03be, 0x03c8, 0x03b6, 0x007b, 0x007c, 0x007d, 0x007e, 0xfffd,
  0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd,
  0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd, 0xfffd,
  0x20ac, 0x03d2, 0x2032, 0x2264, 0x2044, 0x221e, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194, 0x2190, 0x2191, 0x2192, 0x2193,
  0x00b0, 0x00b1, 0x2033, 0x2265, 0x00d7, 0x221d, 0x2202, 0x2022, 0x00f7, 0x2260, 0x2261, 0x2248, 0x2026, 0xf8e6, 0xf8e7, 0x21b5,
  0x2135, 0x2111, 0x211c, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229, 0x222a, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209,
  0x2220, 0x2207, 0x00ae, 0x00a9, 0x2122, 0x220f, 0x221a, 0x22c5, 0x00ac, 0x2227, 0x2228, 0x21d4, 0x21d0, 0x21d1, 0x21d2, 0x21d3,
  0x25ca, 0x2329, 0x00ae, 0x00a9, 0x2122, 0x2211, 0x239b, 0x239c, 0x239d, 0x23a1, 0x23a2, 0x23a3, 0x23a7, 0x23a8, 0x23a9, 0x23aa,
  0xfffd, 0x232a, 0x222b, 0x2320, 0x23ae, 0x2321, 0x239e, 0x239f, 0x23a0, 0x23a4, 0x23a5, 0x23a6, 0x23ab, 0x23ac, 0x23ad, 0xfffd,
};

constexpr TVtCodePage RtfSymbolCodePage = 42;
constexpr TVtCodePage RtfFallbackCodePage = 1252;  // for code pages this system cannot decode

// Text is written only under rdText. rdFontTable drops text as rdIgnored does, but there \f
// defines a font instead of selecting one.
enum TRtfDest : std::uint8_t { rdFontTable, rdIgnored, rdText };
enum TRtfDelimiter : std::uint8_t { rdlNone, rdlTab, rdlLineEnding };

// The state that "{" copies and "}" restores. A nested group therefore starts with its parent's
// destination, font and fallback count, and its own changes end with it.
struct TRtfGroup {
  TRtfDest Dest = rdText;
  std::int32_t FontCodePage = -1;  // -1: the document's
  std::int32_t FallbackCount = 1;  // characters that follow a \u
};

enum TRtfAction : std::uint8_t {
  raBin, raFontTable, raFont, raFontCharset, raCodePage, raAnsi, raMac, raPc, raPca, raAnsiCodePage, raUnicodeSkip,
  raIgnore, raLineEnding, raUnit, raCell, raRow, raUnicode,
};

struct TRtfWord {
  std::string_view Name;
  TRtfAction Action;
  // The UTF-16 unit to write; used by raUnit alone.
  char16_t Unit = 0;
};

// Sorted by name.
constexpr TRtfWord RtfWords[] = {
  {"ansi", raAnsi},         {"ansicpg", raAnsiCodePage}, {"author", raIgnore},      {"bin", raBin},
  {"bullet", raUnit, 0x2022}, {"buptim", raIgnore},     {"cell", raCell},          {"colortbl", raIgnore},
  {"comment", raIgnore},    {"cpg", raCodePage},         {"creatim", raIgnore},     {"doccomm", raIgnore},
  {"emdash", raUnit, 0x2014}, {"endash", raUnit, 0x2013}, {"f", raFont},           {"fcharset", raFontCharset},
  {"fonttbl", raFontTable}, {"footer", raIgnore},        {"footerf", raIgnore},     {"footerl", raIgnore},
  {"footerr", raIgnore},    {"footnote", raIgnore},      {"ftncn", raIgnore},       {"ftnsep", raIgnore},
  {"ftnsepc", raIgnore},    {"header", raIgnore},        {"headerf", raIgnore},     {"headerl", raIgnore},
  {"headerr", raIgnore},    {"info", raIgnore},          {"keywords", raIgnore},    {"ldblquote", raUnit, 0x201C},
  {"line", raLineEnding},   {"lquote", raUnit, 0x2018},  {"mac", raMac},            {"operator", raIgnore},
  {"par", raLineEnding},    {"pc", raPc},                {"pca", raPca},            {"pict", raIgnore},
  {"printim", raIgnore},    {"private1", raIgnore},      {"rdblquote", raUnit, 0x201D}, {"revtim", raIgnore},
  {"row", raRow},           {"rquote", raUnit, 0x2019},  {"rxe", raIgnore},         {"stylesheet", raIgnore},
  {"subject", raIgnore},    {"tab", raUnit, 0x0009},     {"tc", raIgnore},          {"title", raIgnore},
  {"txe", raIgnore},        {"u", raUnicode},            {"uc", raUnicodeSkip},     {"xe", raIgnore},
};

// Returns null for an unknown word, which the caller then ignores. The match is case-sensitive.
const TRtfWord* RtfFindWord(std::string_view Name)
{
  // The binary search relies on the order of RtfWords: a word added out of place can make itself
  // or others unfindable.
  const auto it = std::lower_bound(std::begin(RtfWords), std::end(RtfWords), Name,
                                   [](const TRtfWord& W, std::string_view N) { return W.Name < N; });
  return it != std::end(RtfWords) && it->Name == Name ? it : nullptr;
}

// Bytes that end a run of plain text.
constexpr std::array<bool, 256> RtfSpecial = [] {
  std::array<bool, 256> special{};
  for (const unsigned char c : {'{', '}', '\\', ';', '\r', '\n'}) special[c] = true;
  return special;
}();

// Takes an int so that the -1 which Peek gives at the end of the input can be passed straight in;
// it yields -1 like any other non-digit.
int RtfHexValue(int C)
{
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Turns bytes of one code page into UTF-8, keeping what it needs per code page.
class TRtfDecoder {
public:
  // Appends to Out and leaves what is there. Single-byte code pages go through a table, others
  // through a decoder object, and the document default is read as UTF-8.
  void Decode(TVtCodePage CodePage, std::string_view Bytes, std::string& Out)
  {
    if (CodePage == CP_DEFAULT || CodePage == CP_UTF8) {
      DecodeUtf8(Bytes, Out);
    } else if (CodePage == RtfSymbolCodePage) {
      for (const char c : Bytes) VtUtf8Append(Out, SymbolCharset[static_cast<std::uint8_t>(c)]);
    } else {
      TEntry& entry = Entry(CodePage);
      if (entry.Table) {
        for (const char c : Bytes) {
          const auto b = static_cast<std::uint8_t>(c);
          // When the table maps all of 00 to 7F to itself, such a byte is already its own UTF-8
          // form and is copied without a lookup.
          if (b < 0x80 && entry.AsciiSame) Out += c;
          else VtUtf8Append(Out, entry.Table->Bad[b] ? VtReplacementChar : entry.Table->Chars[b]);
        }
      } else {
        bool error = false;
        entry.Decoder->Convert(error, Bytes, FWide);
        const char16_t* p = FWide.data();
        const char16_t* const end = p + FWide.size();
        while (p < end) VtUtf8Append(Out, VtUtf16Next(p, end));
      }
    }
  }

private:
  // Holds either Table or Decoder once Entry has filled it; Decode takes a null Table to mean that
  // Decoder is set.
  struct TEntry {
    const TVtByteTable* Table = nullptr;  // single-byte code pages
    bool AsciiSame = false;
    std::unique_ptr<TVtAnsiDecoder> Decoder;
  };

  static void DecodeUtf8(std::string_view Bytes, std::string& Out)
  {
    // Valid input is copied whole. The slower loop below runs only when something has to be
    // replaced.
    if (VtUtf8Valid(Bytes)) {
      Out.append(Bytes);
      return;
    }
    const char* p = Bytes.data();
    const char* const end = p + Bytes.size();
    while (p < end) {
      // VtUtf8Next moves p, so the start is kept to copy the original bytes of a good character.
      const char* const start = p;
      const char32_t c = VtUtf8Next(p, end);
      if (c == VtUtf8Bad) VtUtf8Append(Out, VtReplacementChar);
      else Out.append(start, p);
    }
  }

  // Finds or builds the entry for a code page. The result is cached, so the table check or the
  // opening of a decoder happens once per code page.
  TEntry& Entry(TVtCodePage CodePage)
  {
    const auto found = FEntries.find(CodePage);
    if (found != FEntries.end()) return found->second;
    TEntry& entry = FEntries[CodePage];
    const TVtByteTable* table = VtByteTable(CodePage);
    // A table with lead bytes describes a multi-byte code page, where one byte is not one
    // character, so it cannot be used for the byte-by-byte lookup.
    if (table && table->Lead.none()) {
      entry.Table = table;
      entry.AsciiSame = true;
      for (int b = 0; b < 0x80; ++b)
        if (table->Bad[b] || table->Chars[b] != b) entry.AsciiSame = false;
      return entry;
    }
    entry.Decoder = std::make_unique<TVtAnsiDecoder>(CodePage);
    if (!entry.Decoder->Opened()) {
      // A code page this system lacks: read as Windows Latin rather than
      // losing the text.
      TEntry& fallback = Entry(RtfFallbackCodePage);
      TEntry& again = FEntries[CodePage];
      // The fallback's table is stored under the requested code page, so later lookups find it at
      // once and do not try to open the decoder again.
      again.Table = fallback.Table;
      again.AsciiSame = fallback.AsciiSame;
      again.Decoder.reset();
      return again;
    }
    return entry;
  }

  std::map<TVtCodePage, TEntry> FEntries;
  std::u16string FWide;
};

class TRtfConverter {
public:
  TRtfConverter(TStream& Input, TStream& Output)
      : FInput(Input), FOutput(Output), FIn(new std::uint8_t[RtfBlockSize])
  {
    // SkipBytes compares against this count, so it has to follow every read and seek. It starts at
    // 0 when the position is already at or past the end.
    FInputRest = std::max<std::int64_t>(Input.Size() - Input.Position(), 0);
    FAnsi.reserve(RtfBlockSize);
    FOut.reserve(RtfBlockSize + 1024);
    FStack.push_back(TRtfGroup{});  // the root group, whose "{" the caller read
  }

  void Run()
  {
    for (;;) {
      if (FInPos == FInCount && !Fill()) break;
      const std::uint8_t c = FIn[FInPos];
      // A semicolon ends a font-table entry, but anywhere else it is ordinary text.
      if (!RtfSpecial[c] || (c == ';' && !FFontEntry)) {
        PlainRun();
        continue;
      }
      ++FInPos;
      switch (c) {
        case '{':
          // The stack includes the root group, so the limit counts it too. Without a limit, a long
          // run of "{" would grow the stack with the input.
          if (FStack.size() >= RtfMaxDepth)
            throw EVtException("The RTF document nests groups deeper than " + std::to_string(RtfMaxDepth) + " levels");
          FStack.push_back(FStack.back());
          break;
        case '}':
          // Must come before the pop: the collected bytes belong to the closing group's font.
          FlushAnsi();
          FStack.pop_back();
          FSkip = 0;
          FFontEntry = false;
          FOpenFont = nullptr;
          // The root group has closed, so the document is over and whatever follows is not
          // converted.
          if (FStack.empty()) {
            Finish();
            return;
          }
          break;
        case ';':
          FFontEntry = false;
          FOpenFont = nullptr;
          break;
        case '\\':
          Control();
          break;
        // Raw line breaks in the source are layout, not text; line ends in the text come from
        // control words or an escaped line break.
        default:  // CR, LF
          break;
      }
    }
    Finish();
  }

private:
  TRtfGroup& Group() { return FStack.back(); }

  bool Fill()
  {
    // Once the end is seen, or SkipBytes has declared it, the stream is not read again.
    if (FAtEnd) return false;
    const std::int64_t n = FInput.Read(FIn.get(), RtfBlockSize);
    FInPos = 0;
    FInCount = n > 0 ? static_cast<std::size_t>(n) : 0;
    FInputRest -= static_cast<std::int64_t>(FInCount);
    if (FInCount == 0) FAtEnd = true;
    return FInCount > 0;
  }
  // The next byte, or -1 at the end of the input.
  int Next()
  {
    if (FInPos == FInCount && !Fill()) return -1;
    return FIn[FInPos++];
  }
  int Peek()
  {
    if (FInPos == FInCount && !Fill()) return -1;
    return FIn[FInPos];
  }

  // Plain characters up to the next special byte, from the current block.
  void PlainRun()
  {
    const std::size_t start = FInPos;
    // The first byte is taken without a test, because Run has already judged it plain. This is how
    // a semicolon outside a font entry gets through and why each call advances. A run cut off by
    // the block's end simply continues in the next call.
    std::size_t end = start + 1;
    while (end < FInCount && !RtfSpecial[FIn[end]]) ++end;
    FInPos = end;
    std::size_t p = start;
    if (FSkip > 0) {
      // Fallback characters are dropped from the front of the run. With FSkip 1 and the run
      // "?abc", "abc" remains and FSkip becomes 0.
      const std::size_t skipped = std::min<std::int64_t>(FSkip, static_cast<std::int64_t>(end - p));
      FSkip -= static_cast<std::int64_t>(skipped);
      p += skipped;
    }
    if (p == end || Group().Dest != rdText) return;
    WritePending();
    while (p < end) {
      // FAnsi is below RtfBlockSize on entry, so n is at least 1 and the loop ends; the flush
      // below restores that condition.
      const std::size_t n = std::min(end - p, RtfBlockSize - FAnsi.size());
      FAnsi.append(reinterpret_cast<const char*>(FIn.get() + p), n);
      p += n;
      if (FAnsi.size() == RtfBlockSize) FlushAnsi();
    }
  }

  void Control()
  {
    const int c = Next();
    if (c < 0) return;
    if (c == '\'') {
      const int high = RtfHexValue(Peek());
      // The byte that is not a digit stays unread, and Run handles it as usual.
      if (high < 0) return;
      ++FInPos;
      int value = high;
      const int low = RtfHexValue(Peek());
      if (low >= 0) {
        ++FInPos;
        // For \'e9 this gives 14 << 4 | 9 = 233. A single digit is accepted and stands for its own
        // value.
        value = value << 4 | low;
      }
      OfferAnsi(static_cast<char>(value));
      return;
    }
    if (c >= 'a' && c <= 'z') {
      ControlWord(static_cast<char>(c));
      return;
    }
    switch (c) {
      case '\\':
      case '{':
      case '}':
        OfferAnsi(static_cast<char>(c));
        break;
      case '_':
        OfferAnsi('-');
        break;
      case '~':
        OfferUnit(0x00A0);
        break;
      case '*':
        // Everything after \* in this group is dropped, nested groups included, since they copy
        // the destination.
        Group().Dest = rdIgnored;
        break;
      case '\n':
      case '\r':
        LineEnding();
        break;
      default:
        break;
    }
  }

  void ControlWord(char First)
  {
    char word[RtfMaxWordLength];
    std::size_t length = 0;
    bool tooLong = false;
    word[length++] = First;
    for (int c; (c = Peek()) >= 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));) {
      ++FInPos;
      // Letters beyond the buffer are still consumed, so an overlong word vanishes whole instead
      // of leaving its tail in the text.
      if (length < RtfMaxWordLength) word[length++] = static_cast<char>(c);
      else tooLong = true;
    }
    bool negative = false;
    if (Peek() == '-') {
      ++FInPos;
      negative = true;
    }
    // A word without a number acts as if it had 0, so \f alone means font 0.
    std::int64_t parameter = 0;
    for (int c; (c = Peek()) >= '0' && c <= '9';) {
      ++FInPos;
      // Clamping at each digit keeps the product far inside 64 bits, however many digits follow.
      parameter = std::min<std::int64_t>(parameter * 10 + (c - '0'), RtfMaxParameter);
    }
    if (negative) parameter = -parameter;
    // One blank after a control word belongs to the word; a second one is text.
    if (Peek() == ' ') ++FInPos;
    if (tooLong) return;
    const TRtfWord* w = RtfFindWord(std::string_view(word, length));
    if (w) Act(*w, parameter);
  }

  void Act(const TRtfWord& W, std::int64_t N)
  {
    TRtfGroup& group = Group();
    switch (W.Action) {
      case raBin:
        // The bytes after \bin are raw data that may contain braces or backslashes, so they must
        // be stepped over without being parsed.
        if (N > 0) SkipBytes(N);
        break;
      case raFontTable:
        group.Dest = rdFontTable;
        break;
      case raFont:
        if (group.Dest == rdFontTable) {
          FFontEntry = true;
          FOpenFont = nullptr;
          // Above the limit FOpenFont stays null, so the character set and code page words of that
          // entry change nothing.
          if (FFonts.size() < RtfMaxFonts) {
            const auto [it, added] = FFonts.try_emplace(static_cast<std::int32_t>(N), -1);
            // The pointer survives later insertions, because std::unordered_map does not move its
            // elements when it rehashes.
            if (added) FOpenFont = &it->second;  // a font defined twice keeps its first entry
          }
        } else {
          FlushAnsi();
          const auto it = FFonts.find(static_cast<std::int32_t>(N));
          // A font missing from the table leaves the group's current code page in force.
          if (it != FFonts.end()) group.FontCodePage = it->second;
        }
        break;
      case raFontCharset: {
        TVtCodePage codePage;
        if (FFontEntry && FOpenFont && VtFontCharsetToCodePage(static_cast<int>(N), codePage))
          // The default character set means the document's code page.
          *FOpenFont = codePage == CP_DEFAULT ? -1 : static_cast<std::int32_t>(codePage);
        break;
      }
      case raCodePage:
        // Writes to the same entry as \fcharset, so whichever comes last in the font entry
        // decides.
        if (FFontEntry && FOpenFont && N > 0) *FOpenFont = static_cast<std::int32_t>(N);
        break;
      case raAnsi: SetDocumentCodePage(1252); break;
      case raMac: SetDocumentCodePage(10000); break;
      case raPc: SetDocumentCodePage(437); break;
      case raPca: SetDocumentCodePage(850); break;
      case raAnsiCodePage:
        if (N >= 0) SetDocumentCodePage(static_cast<TVtCodePage>(N));
        break;
      case raUnicodeSkip:
        group.FallbackCount = static_cast<std::int32_t>(std::max<std::int64_t>(N, 0));
        break;
      case raIgnore:
        group.Dest = rdIgnored;
        break;
      case raLineEnding:
        LineEnding();
        break;
      case raUnit:
        OfferUnit(W.Unit);
        break;
      case raCell:
        // An earlier delimiter is written before the new one is noted, so empty cells keep their
        // tabs: "a\cell\cell b" becomes a, two tabs, b.
        WritePending();
        FPending = rdlTab;
        break;
      case raRow:
        // Replaces the tab left by the row's last cell, so a row ends in a line ending without a
        // tab before it.
        FPending = rdlLineEnding;
        break;
      case raUnicode:
        // RTF writes units above 32767 as negative numbers: -3913 + 65536 = 61623, which is F0B7.
        OfferUnit(static_cast<char16_t>(N < 0 ? N + 65536 : N));
        FSkip = group.FallbackCount;
        break;
    }
  }

  void SetDocumentCodePage(TVtCodePage CodePage)
  {
    // Bytes collected so far may depend on the old document code page, so they are decoded first.
    FlushAnsi();
    FDocCodePage = CodePage;
  }

  // Skips N bytes of the input; a count beyond its end ends it.
  void SkipBytes(std::int64_t N)
  {
    const std::int64_t inBlock = static_cast<std::int64_t>(FInCount - FInPos);
    if (N <= inBlock) {
      FInPos += static_cast<std::size_t>(N);
      return;
    }
    N -= inBlock;
    FInPos = FInCount;
    // Ending the input here avoids seeking past the end of the stream; the next Fill then returns
    // false.
    if (N >= FInputRest) {
      FAtEnd = true;
      FInputRest = 0;
      return;
    }
    FInput.Seek(N, soCurrent);
    FInputRest -= N;
  }

  // ---- output

  void OfferAnsi(char C)
  {
    if (FSkip > 0) {
      --FSkip;
      return;
    }
    if (Group().Dest != rdText) return;
    WritePending();
    FAnsi += C;
    if (FAnsi.size() == RtfBlockSize) FlushAnsi();
  }

  void OfferUnit(char16_t U)
  {
    if (Group().Dest != rdText) return;
    WritePending();
    WriteUnit(U);
  }

  void LineEnding()
  {
    if (Group().Dest != rdText) return;
    // A row's pending line ending and this one merge into one, so \row followed by \par does not
    // produce a blank line. A pending tab is still written first.
    if (FPending == rdlLineEnding) FPending = rdlNone;
    OfferUnit(u'\r');
    OfferUnit(u'\n');
  }

  // A pending table delimiter goes out before the next character written.
  void WritePending()
  {
    // In a group whose text is dropped the delimiter stays pending, so it waits for the next text
    // that is really written.
    if (FPending == rdlNone || Group().Dest != rdText) return;
    const TRtfDelimiter pending = FPending;
    FPending = rdlNone;
    if (pending == rdlTab) {
      WriteUnit(u'\t');
    } else {
      WriteUnit(u'\r');
      WriteUnit(u'\n');
    }
  }

  void WriteUnit(char16_t U)
  {
    // Collected bytes come earlier in the document and must reach FOut first. A waiting high
    // surrogate is not lost by this: FAnsi was emptied when it was stored, and FlushAnsi returns
    // at once if nothing was added since.
    FlushAnsi();
    if (FHighSurrogate) {
      const char16_t high = FHighSurrogate;
      FHighSurrogate = 0;
      if (U >= 0xDC00 && U <= 0xDFFF) {
        VtUtf8Append(FOut, 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (U - 0xDC00));
        FlushOut(false);
        return;
      }
      // The stored high surrogate had no partner; it is replaced, and U is then handled on its
      // own.
      VtUtf8Append(FOut, VtReplacementChar);
    }
    if (U >= 0xD800 && U <= 0xDBFF) FHighSurrogate = U;
    else VtUtf8Append(FOut, U);  // a lone low surrogate becomes U+FFFD
    FlushOut(false);
  }

  void FlushAnsi()
  {
    if (FAnsi.empty()) return;
    // Text bytes came after a high surrogate, so its partner can no longer follow directly.
    if (FHighSurrogate) {
      FHighSurrogate = 0;
      VtUtf8Append(FOut, VtReplacementChar);
    }
    // The group's font takes precedence; -1 falls back to the document's code page.
    const std::int32_t font = Group().FontCodePage;
    FDecoder.Decode(font >= 0 ? static_cast<TVtCodePage>(font) : FDocCodePage, FAnsi, FOut);
    FAnsi.clear();
    FlushOut(false);
  }

  void FlushOut(bool All)
  {
    if (FOut.size() >= RtfBlockSize || (All && !FOut.empty())) {
      FOutput.WriteBuffer(FOut.data(), static_cast<std::int64_t>(FOut.size()));
      FOut.clear();
    }
  }

  // Reached when the root group closes or when the input ends early. A table delimiter still
  // pending is not written, so a final \row or \cell adds nothing to the text.
  void Finish()
  {
    // After the root group is popped there is no current group, so FAnsi must already be empty
    // here: FlushAnsi then returns before it calls Group(). The flush before the pop in Run
    // ensures this.
    FlushAnsi();
    if (FHighSurrogate) {
      FHighSurrogate = 0;
      VtUtf8Append(FOut, VtReplacementChar);
    }
    FlushOut(true);
  }

  TStream& FInput;
  TStream& FOutput;
  std::unique_ptr<std::uint8_t[]> FIn;
  std::size_t FInCount = 0;
  std::size_t FInPos = 0;
  std::int64_t FInputRest = 0;  // bytes of the input not read into the block
  bool FAtEnd = false;

  std::vector<TRtfGroup> FStack;
  TVtCodePage FDocCodePage = CP_DEFAULT;
  std::unordered_map<std::int32_t, std::int32_t> FFonts;  // font number -> code page, -1 for none
  // Null outside an entry, and also inside one that repeats a font number or exceeds the font
  // limit.
  std::int32_t* FOpenFont = nullptr;  // the entry a font-table entry defines
  bool FFontEntry = false;
  // The cell or row delimiter not yet written; deferring it lets \row and \par replace or absorb
  // it.
  TRtfDelimiter FPending = rdlNone;
  std::int64_t FSkip = 0;  // Unicode fallback characters still to drop

  // Undecoded text bytes, all of one code page.
  std::string FAnsi;
  std::string FOut;
  // A high surrogate waiting for its other half, 0 for none.
  char16_t FHighSurrogate = 0;
  TRtfDecoder FDecoder;
};

}  // namespace

// Returns false and writes nothing unless the input starts with "{\rtf", in any letter case.
// Errors during the conversion come out as exceptions, when part of the text may already have been
// written.
bool VtRTFToTextU(TStream& Input, TStream& Output)
{
  char start[5];
  if (Input.Read(start, 5) != 5 || !VtAsciiSameText(std::string_view(start, 5), "{\\rtf")) return false;
  Input.SetPosition(0);
  std::uint8_t first;
  // The opening brace is consumed here because the converter starts with the root group on its
  // stack. Left in the input, it would open a second group, and the document's last "}" would not
  // end the run.
  if (Input.Read(&first, 1) != 1 || first != '{') return false;
  TRtfConverter(Input, Output).Run();
  return true;
}
