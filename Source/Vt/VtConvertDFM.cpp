/*
 * Turns a binary form into its text and the text back into the binary, through two one-shot
 * converters over data held in memory. One walks the component stream by recursive descent and
 * appends indented text; the other runs a one-token tokenizer under grammar methods that append
 * bytes. The two grammars mirror each other, so a construct changed on one side must change on the
 * other or a form no longer survives the round trip. The functions at the end run a converter to
 * its end before they write to Output, and some of them read or write a resource header around the
 * stream. Damaged binary raises EReadError, bad text EParserError with its line and column.
 */
#include "VtConvertDFM.h"

#include "VtFormat.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <string_view>

namespace {

constexpr char FormSignature[4] = {'T', 'P', 'F', '0'};
constexpr std::uint16_t FormResourceType = 10;      // RT_RCDATA
constexpr std::uint16_t FormResourceFlags = 0x1030;
constexpr std::size_t FormMaxResourceName = 255;
constexpr std::size_t FormMaxClassNameInResource = 69;
constexpr int FormLineLength = 64;      // bytes or units of a string piece
constexpr int FormBytesPerLine = 32;    // bytes of a binary piece

// ---------------------------------------------------------------------------
// 80-bit floats, independent of the platform's long double

long double DfmDecodeExtended(const std::uint8_t* P)
{
  // The value is mantissa * 2^(exponent - 16383 - 63), the mantissa being a 64-bit integer whose
  // top bit is the explicit leading one. For 1.0 the mantissa is 2^63 and the exponent 16383, so
  // 2^63 * 2^-63 gives 1.
  std::uint64_t mantissa = 0;
  for (int i = 7; i >= 0; --i) mantissa = mantissa << 8 | P[i];
  const unsigned signExp = P[8] | static_cast<unsigned>(P[9]) << 8;
  const bool negative = (signExp & 0x8000) != 0;
  // A stored exponent of 0 marks zero or a subnormal, which has the scale of exponent 1 but no
  // leading one; the scaling below therefore replaces 0 by 1.
  const int exponent = static_cast<int>(signExp & 0x7FFF);
  long double value;
  // The shift drops the explicit leading bit: with no fraction bits left the value is an infinity,
  // otherwise a NaN.
  if (exponent == 0x7FFF)
    value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                 : std::numeric_limits<long double>::quiet_NaN();
  else
    value = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
  return negative ? -value : value;
}

void DfmEncodeExtended(long double Value, std::uint8_t* P)
{
  std::uint64_t mantissa = 0;
  // signbit also sees the sign of a negative zero, which a comparison with 0 would lose.
  unsigned signExp = std::signbit(Value) ? 0x8000 : 0;
  if (std::isnan(Value)) {
    signExp |= 0x7FFF;
    mantissa = 0xC000000000000000ULL;
  } else if (std::isinf(Value)) {
    signExp |= 0x7FFF;
    mantissa = 0x8000000000000000ULL;
  } else if (Value != 0) {
    int e;
    const long double m = std::frexp(std::fabs(Value), &e);  // [0.5, 1)
    // frexp yields a fraction in [0.5, 1) while the format counts from [1, 2), hence e - 1. For
    // 1.0 it gives 0.5 and e = 1, so the exponent is 16383 and the mantissa 0.5 * 2^64 = 2^63.
    int exponent = e - 1 + 16383;
    mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    if (exponent <= 0) {  // subnormal
      // An exponent of 0 already needs a shift by 1, since stored exponent 0 is scaled like 1.
      // Bits shifted out are dropped, and the test for 64 avoids a shift as wide as the type,
      // which is undefined.
      const int shift = 1 - exponent;
      mantissa = shift >= 64 ? 0 : mantissa >> shift;
      exponent = 0;
    } else if (exponent >= 0x7FFF) {
      // Too large for the format: stored as an infinity.
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ULL;
    }
    signExp |= static_cast<unsigned>(exponent);
  }
  for (int i = 0; i < 8; ++i) P[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
  P[8] = static_cast<std::uint8_t>(signExp);
  P[9] = static_cast<std::uint8_t>(signExp >> 8);
}

// Fixed notation with 18 digits after the point from the value rounded to 16
// significant digits; values of 10^16 and more in scientific notation.
std::string DfmFormatExtended(long double Value)
{
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  char text[64];
  // 15 decimals after the leading digit make the 16 significant ones: 1.5 becomes
  // "1.500000000000000e+00", from which the digits "1500000000000000" and the exponent 0 are
  // taken.
  char* const end = std::to_chars(text, text + sizeof text, Value, std::chars_format::scientific, 15).ptr;
  std::string_view s(text, static_cast<std::size_t>(end - text));
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t e = s.find('e');
  std::string digits;
  for (const char c : s.substr(0, e))
    if (c != '.') digits += c;
  int exponent = 0;
  // from_chars takes a minus but no plus, so a "+" is stepped over.
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
  // 1e20 comes out as "1.000000000000000E+20".
  if (exponent >= 16) {
    std::string result(negative ? "-" : "");
    result.append(s.substr(0, e));
    result += 'E';
    result.append(s.substr(e + 1));
    return result;
  }
  // Round away the digits beyond the 18th decimal.
  const int keep = exponent + 19;
  if (keep < static_cast<int>(digits.size())) {
    if (keep < 0) {
      digits = "0";
    } else {
      const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
      digits.resize(static_cast<std::size_t>(keep));
      // Carry through the nines. 9.999999999999999e-4 keeps 15 nines and rounds up: they turn to
      // zeros, a 1 goes in front and the exponent rises to -3, giving 0.001. With keep at 0, 6e-19
      // becomes 10^-18 the same way.
      int i = keep - 1;
      for (; up && i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i) digits[static_cast<std::size_t>(i)] = '0';
      if (up) {
        if (i >= 0) {
          ++digits[static_cast<std::size_t>(i)];
        } else {
          digits.insert(digits.begin(), '1');
          ++exponent;
        }
      }
      if (digits.empty()) digits = "0";
    }
  }
  auto digitAt = [&](int Place) {  // the digit for 10^Place
    const int i = exponent - Place;
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
  };
  std::string body;
  // Places outside the stored digits read as '0', so small values get their leading zeros and
  // short ones their padding. The point is written even for whole numbers: without it the
  // tokenizer would take the text for an integer and the value would change its type.
  for (int place = std::max(exponent, 0); place >= 0; --place) body += digitAt(place);
  body += '.';
  for (int place = -1; place >= -18; --place) body += digitAt(place);
  // A value that rounds to nothing loses its sign, so no "-0.000000000000000000" appears.
  const bool zero = body.find_first_not_of("0.") == std::string::npos;
  return (negative && !zero ? "-" : "") + body;
}

template <typename T>
std::string DfmShortest(T Value)
{
  // Without a precision, to_chars writes the fewest digits that still identify the value within
  // its own type, so a float 0.1 prints as "0.1" and not with the extra digits it has as a double.
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, Value).ptr);
}

// ---------------------------------------------------------------------------
// Component stream -> text

class TDfmBinaryToText {
public:
  // Data is not copied: the read pointer and the name views point into it, so it must outlive the
  // converter.
  TDfmBinaryToText(std::string_view Data, bool& IsUTF8) : FP(Data.data()), FEnd(Data.data() + Data.size()), FIsUTF8(IsUTF8) {}

  std::string Convert()
  {
    // The text is moved out at the end, so an instance converts once.
    if (Remaining() < 4 || std::memcmp(FP, FormSignature, 4) != 0) throw EReadError("Invalid stream format");
    FP += 4;
    ConvertObject();
    return std::move(FOut);
  }

private:
  std::size_t Remaining() const { return static_cast<std::size_t>(FEnd - FP); }
  void Need(std::uint64_t Count) const
  {
    // Compares counts rather than pointers, so a huge length from a damaged stream never forms a
    // pointer beyond the data.
    if (Count > Remaining()) throw EReadError("Stream read error");
  }
  std::uint8_t ReadByte()
  {
    Need(1);
    return static_cast<std::uint8_t>(*FP++);
  }
  std::uint8_t PeekByte() const
  {
    Need(1);
    return static_cast<std::uint8_t>(*FP);
  }
  std::uint64_t ReadLE(int Bytes)
  {
    Need(static_cast<std::uint64_t>(Bytes));
    std::uint64_t v = 0;
    // Least significant byte first, whatever the platform's own order: F4 01 reads as 500.
    for (int i = Bytes - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(FP[i]);
    FP += Bytes;
    return v;
  }
  std::string_view ReadBytes(std::uint64_t Count)
  {
    Need(Count);
    std::string_view s(FP, static_cast<std::size_t>(Count));
    FP += Count;
    return s;
  }
  std::string_view ReadShortStr() { return ReadBytes(ReadByte()); }
  // The end mark stands where a name's length byte or a value's type byte would be, so it is
  // peeked at and left for ReadListEnd.
  bool EndOfList() const { return PeekByte() == vaNull; }
  void ReadListEnd()
  {
    if (ReadByte() != vaNull) throw EReadError("Invalid stream format");
  }
  std::int64_t ReadIntOf(std::uint8_t Type)
  {
    // The cast to the stored width extends the sign: the byte FF becomes -1, not 255. vaInt64 is
    // refused, as positions have at most 32 bits.
    switch (Type) {
      case vaInt8: return static_cast<std::int8_t>(ReadLE(1));
      case vaInt16: return static_cast<std::int16_t>(ReadLE(2));
      case vaInt32: return static_cast<std::int32_t>(ReadLE(4));
      default: throw EReadError("Invalid property value");
    }
  }
  void Enter()
  {
    // Bounds the recursion, so nesting in the data cannot exhaust the stack. Objects, lists and
    // collections share the counter, and each lowers it again on its normal way out.
    if (++FDepth > FormMaxDepth)
      throw EReadError("Invalid stream format: nested deeper than " + std::to_string(FormMaxDepth) + " levels");
  }

  void Put(std::string_view S) { FOut.append(S); }
  void Indent() { FOut.append(static_cast<std::size_t>(2 * FLevel), ' '); }
  void NewLine()
  {
    FOut += '\n';
    Indent();
  }

  void ConvertObject()
  {
    Enter();
    std::uint8_t flags = 0;
    std::int64_t position = 0;
    // A first byte of 0xF0 or more is a prefix with the flags in its low half and, with
    // ffChildPos, a position after it. Anything lower, such as 06 before a six-letter class name,
    // is the name's own length and must stay unread.
    if ((PeekByte() & 0xF0) == 0xF0) {
      flags = ReadByte() & 0x0F;
      if (flags & ffChildPos) position = ReadIntOf(ReadByte());
    }
    const std::string_view className = ReadShortStr();
    // Kept for the message about an unknown value type. Child objects overwrite it, but by then
    // this object's properties are done.
    FObjectName = ReadShortStr();
    Indent();
    Put(flags & ffInherited ? "inherited " : flags & ffInline ? "inline " : "object ");
    if (!FObjectName.empty()) {
      Put(FObjectName);
      Put(": ");
    }
    Put(className);
    if (flags & ffChildPos) {
      Put(" [");
      Put(std::to_string(position));
      Put("]");
    }
    FOut += '\n';
    // Two lists follow, each with its own end mark: first the properties, then the child objects.
    // The text has no mark between them; the parser tells them apart by the keywords.
    ++FLevel;
    while (!EndOfList()) ConvertProperty();
    ReadListEnd();
    while (!EndOfList()) ConvertObject();
    ReadListEnd();
    --FLevel;
    Indent();
    Put("end\n");
    --FDepth;
  }

  void ConvertProperty()
  {
    Indent();
    FPropName = ReadShortStr();
    Put(FPropName);
    Put(" = ");
    ConvertValue();
    FOut += '\n';
  }

  void ConvertValue()
  {
    const std::uint8_t type = ReadByte();
    switch (type) {
      case vaList:
        Enter();
        Put("(");
        ++FLevel;
        // The elements have no separators in either form; in the text each gets its own line, one
        // level deeper.
        while (!EndOfList()) {
          NewLine();
          ConvertValue();
        }
        ReadListEnd();
        --FLevel;
        Put(")");
        --FDepth;
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
        Put(std::to_string(ReadIntOf(type)));
        break;
      case vaInt64:
        Put(std::to_string(static_cast<std::int64_t>(ReadLE(8))));
        break;
      case vaExtended: {
        // The decoder reads its ten bytes unchecked, so their presence is ensured first.
        Need(10);
        Put(DfmFormatExtended(DfmDecodeExtended(reinterpret_cast<const std::uint8_t*>(FP))));
        FP += 10;
        break;
      }
      case vaSingle: {
        const auto bits = static_cast<std::uint32_t>(ReadLE(4));
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // The suffix keeps the type: "0.5s" goes back as vaSingle, while a plain "0.5" would be
        // stored as vaExtended.
        Put(DfmShortest(f) + "s");
        break;
      }
      case vaCurrency:
        // The stored integer is ten thousand times the amount and is printed unscaled: 1.5 appears
        // as "15000c". No digits can get lost that way.
        Put(std::to_string(static_cast<std::int64_t>(ReadLE(8))) + "c");
        break;
      case vaDate: {
        const std::uint64_t bits = ReadLE(8);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        Put(DfmShortest(d) + "d");
        break;
      }
      case vaString:
        PutString(ReadShortStr());
        break;
      case vaLString:
        PutString(ReadBytes(ReadLE(4)));
        break;
      case vaWString: {
        // The length counts UTF-16 units, not bytes. It comes from 32 bits into a 64-bit variable,
        // so doubling it cannot overflow.
        const std::uint64_t units = ReadLE(4);
        const std::string_view bytes = ReadBytes(units * 2);
        std::u16string w(static_cast<std::size_t>(units), u'\0');
        for (std::size_t i = 0; i < w.size(); ++i)
          w[i] = static_cast<char16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                       static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
        PutWideString(w);
        break;
      }
      case vaUTF8String:
        // Tells the caller that the form held a UTF-8 string. The flag is raised here and not
        // cleared by this class; given to the text converter later, it makes that store strings as
        // UTF-16.
        FIsUTF8 = true;
        PutWideString(VtUtf8ToUtf16(ReadBytes(ReadLE(4))));
        break;
      case vaIdent:
        Put(ReadShortStr());
        break;
      case vaFalse: Put("False"); break;
      case vaTrue: Put("True"); break;
      case vaNil: Put("nil"); break;
      case vaNull: Put("Null"); break;
      case vaBinary:
        ConvertBinary();
        break;
      case vaSet: {
        Put("[");
        for (int i = 0;; ++i) {
          // A set has no count: its element names end with an empty short string, a single zero
          // byte.
          const std::string_view element = ReadShortStr();
          if (element.empty()) break;
          if (i > 0) Put(", ");
          Put(element);
        }
        Put("]");
        break;
      }
      case vaCollection:
        ConvertCollection();
        break;
      default:
        throw EReadError(Format("Error reading %s%s%s: %s",
                                {FObjectName, ".", FPropName, std::to_string(static_cast<int>(type))}));
    }
  }

  void ConvertBinary()
  {
    std::uint64_t count = ReadLE(4);
    Need(count);
    static constexpr char Hex[] = "0123456789ABCDEF";
    // Fewer than 32 bytes stay on the property's line. 40 bytes give a line of 64 hex digits and
    // one of 16.
    const bool multiLine = count >= FormBytesPerLine;
    Put("{");
    ++FLevel;
    while (count > 0) {
      if (multiLine) NewLine();
      const std::size_t n = std::min<std::uint64_t>(count, FormBytesPerLine);
      for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<std::uint8_t>(FP[i]);
        FOut += Hex[b >> 4];
        FOut += Hex[b & 15];
      }
      FP += n;
      count -= n;
    }
    --FLevel;
    Put("}");
  }

  void ConvertCollection()
  {
    Enter();
    Put("<");
    ++FLevel;
    while (!EndOfList()) {
      NewLine();
      Put("item");
      // An integer type here is the item's optional position, printed in brackets after "item";
      // without one the item's vaList comes at once.
      const std::uint8_t next = PeekByte();
      if (next == vaInt8 || next == vaInt16 || next == vaInt32) {
        Put(" [");
        ConvertValue();
        Put("]");
      }
      FOut += '\n';
      if (ReadByte() != vaList) throw EReadError("Invalid property value");
      ++FLevel;
      while (!EndOfList()) ConvertProperty();
      ReadListEnd();
      --FLevel;
      Indent();
      Put("end");
    }
    ReadListEnd();
    --FLevel;
    Put(">");
    --FDepth;
  }

  void PutString(std::string_view S) { PutPieces(S); }
  void PutWideString(std::u16string_view W) { PutPieces(W); }

  // A string in pieces: runs of plain characters between quotes, any other
  // unit as "#" + its code. A piece holds at most FormLineLength units;
  // when it is full and text remains, " +" and a new line follow. Bytes are
  // plain from the blank up, UTF-16 units from the blank to 127.
  template <typename TChar>
  void PutPieces(std::basic_string_view<TChar> S)
  {
    // i is the next unit and k the first one of the current output line, so i - k is how full the
    // line is. "It's" becomes 'It'#39's', which ScanString reads back as one string.
    constexpr bool wide = sizeof(TChar) == 2;
    const auto code = [](TChar C) { return static_cast<unsigned>(static_cast<std::make_unsigned_t<TChar>>(C)); };
    const auto plain = [&](TChar C) { return code(C) >= ' ' && C != '\'' && (!wide || code(C) <= 127); };
    const std::size_t l = S.size();
    if (l == 0) {
      Put("''");
      return;
    }
    ++FLevel;
    // A string that needs several lines starts on a line of its own: 70 plain characters make a
    // piece of 64 with " +" and one of 6 below it.
    if (l > FormLineLength) NewLine();
    std::size_t i = 0, k = 0;
    while (i < l) {
      bool full;
      if (plain(S[i])) {
        const std::size_t j = i;
        do ++i;
        while (i < l && plain(S[i]) && i - k < FormLineLength);
        // Full can also be reached by codes and runs together, as both count towards the same
        // line. The step back below gives trail bytes to the next piece but leaves this one at
        // least a byte, so the loop advances even on broken UTF-8.
        full = i - k >= FormLineLength;
        // Keep a character whole: a piece never ends inside its bytes.
        if constexpr (!wide)
          while (full && i < l && i - 1 > j && VtUtf8IsTrail(static_cast<std::uint8_t>(S[i]))) --i;
        FOut += '\'';
        for (std::size_t n = j; n < i; ++n) FOut += static_cast<char>(S[n]);
        FOut += '\'';
      } else {
        Put("#");
        Put(std::to_string(code(S[i])));
        ++i;
        full = i - k >= FormLineLength;
      }
      // The "+" is needed: two quoted parts that met directly would read as one with a doubled
      // quote, and parts on separate lines would not be joined.
      if (full && i < l) {
        Put(" +");
        NewLine();
        k = i;
      }
    }
    --FLevel;
  }

  const char* FP;
  const char* const FEnd;
  bool& FIsUTF8;
  std::string FOut;
  int FLevel = 0;
  int FDepth = 0;
  std::string_view FObjectName;
  std::string_view FPropName;
};

// ---------------------------------------------------------------------------
// Text -> component stream

// Token kinds; any other token is the character itself.
constexpr char DfmToEOF = 0, DfmToSymbol = 1, DfmToString = 2, DfmToInteger = 3, DfmToFloat = 4;

bool DfmIsIdentStart(std::uint8_t C)
{
  // Bytes from 0x80 up count as letters, so names in UTF-8 or a code page pass through undecoded.
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_' || C >= 0x80;
}
bool DfmIsIdentChar(std::uint8_t C)
{
  return DfmIsIdentStart(C) || (C >= '0' && C <= '9');
}
bool DfmIsHexDigit(char C)
{
  return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f');
}
int DfmHexValue(char C)
{
  // Expects a character DfmIsHexDigit accepted. Setting bit 0x20 folds the case: 'C' becomes 'c',
  // which gives 12.
  return C <= '9' ? C - '0' : (C | 0x20) - 'a' + 10;
}

class TDfmTextToBinary {
public:
  TDfmTextToBinary(std::string Text, bool IsUTF8, std::vector<TFormPropertyLine>* Lines = nullptr)
      : FText(std::move(Text)), FIsUTF8(IsUTF8), FLines(Lines)
  {
  }

  std::string Convert()
  {
    // The signature goes in first, so the offsets recorded for properties count from it. The
    // grammar methods expect their first token already read, hence the NextToken before the
    // object.
    FBin.append(FormSignature, 4);
    NextToken();
    ConvertObject();
    return std::move(FBin);
  }

private:
  // ---- tokenizer

  [[noreturn]] void Error(const std::string& Message) const
  {
    // Reports the start of the current token. An error inside a binary block therefore names the
    // line of its "{".
    throw EParserError(Format("%s on line %d", {Message, FTokenLine}), FTokenLine, FTokenColumn);
  }

  char NextToken()
  {
    // Sets the token's kind, start, line and column and leaves FPos behind its last character.
    // Just one token is held, so its text must be taken before the next call.
    const std::size_t size = FText.size();
    while (FPos < size && static_cast<std::uint8_t>(FText[FPos]) <= ' ') {
      // Lines are counted at the line feed; a carriage return passes as a blank.
      if (FText[FPos] == '\n') {
        ++FLine;
        FLineStart = FPos + 1;
      }
      ++FPos;
    }
    FTokenStart = FPos;
    FTokenLine = FLine;
    FTokenColumn = static_cast<std::int32_t>(FPos - FLineStart + 1);
    FFloatType = 0;
    if (FPos >= size) return FToken = DfmToEOF;
    const char c = FText[FPos];
    if (DfmIsIdentStart(static_cast<std::uint8_t>(c))) {
      while (FPos < size && DfmIsIdentChar(static_cast<std::uint8_t>(FText[FPos]))) ++FPos;
      return FToken = DfmToSymbol;
    }
    if (c == '#' || c == '\'') return ScanString();
    if (c == '$') {
      ++FPos;
      while (FPos < size && DfmIsHexDigit(FText[FPos])) ++FPos;
      return FToken = DfmToInteger;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      ++FPos;
      while (FPos < size && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
      FToken = DfmToInteger;
      // Accepts any mix of these characters, such as "1-2", and leaves the check to ConvertFloat,
      // which wants the whole token to parse. strchr also finds the terminating zero, so a zero
      // byte is ruled out separately.
      while (FPos < size && std::strchr("0123456789.eE+-", FText[FPos]) && FText[FPos] != 0) {
        ++FPos;
        FToken = DfmToFloat;
      }
      // A type suffix makes a float even of plain digits: "15000c" is a currency, not an integer.
      if (FPos < size && std::strchr("cCdDsS", FText[FPos]) && FText[FPos] != 0) {
        FFloatType = VtAsciiLower(FText[FPos]);
        ++FPos;
        FToken = DfmToFloat;
      }
      return FToken;
    }
    ++FPos;
    // Cannot be mistaken for a token kind: those are control codes, and control characters were
    // skipped as blanks above.
    return FToken = c;
  }

  // A run of quoted parts and "#" codes, as bytes and as UTF-16.
  char ScanString()
  {
    // Both forms are built side by side because ConvertString knows which to store only after the
    // last "+" part.
    const std::size_t size = FText.size();
    FStrBytes.clear();
    FStrWide.clear();
    FStrHasWide = false;
    for (;;) {
      if (FPos < size && FText[FPos] == '#') {
        ++FPos;
        std::uint64_t code = 0;
        const bool hex = FPos < size && FText[FPos] == '$';
        if (hex) ++FPos;
        const std::size_t start = FPos;
        while (FPos < size && (hex ? DfmIsHexDigit(FText[FPos]) : FText[FPos] >= '0' && FText[FPos] <= '9')) ++FPos;
        // A code is a single UTF-16 unit, so 0xFFFF is the limit; characters beyond it take two
        // codes.
        if (FPos == start || !VtParseDigits(std::string_view(FText).substr(start, FPos - start), hex ? 16 : 10, 0xFFFF, code))
          Error("Invalid string constant");
        // The '?' only holds the place: such a code forces the UTF-16 form, and the bytes are not
        // stored.
        if (code > 255) FStrHasWide = true;
        FStrBytes += static_cast<char>(code <= 255 ? code : '?');
        FStrWide += static_cast<char16_t>(code);
      } else if (FPos < size && FText[FPos] == '\'') {
        ++FPos;
        std::string part;
        for (;;) {
          if (FPos >= size || FText[FPos] == '\n' || FText[FPos] == '\r') Error("Invalid string constant");
          if (FText[FPos] == '\'') {
            // A quote followed by another is one quote character and the part goes on; a single
            // one ends it.
            ++FPos;
            if (FPos >= size || FText[FPos] != '\'') break;
          }
          part += FText[FPos++];
        }
        FStrBytes += part;
        FStrWide += VtUtf8ToUtf16(part);
      } else {
        break;
      }
    }
    return FToken = DfmToString;
  }

  std::string_view TokenString() const { return std::string_view(FText).substr(FTokenStart, FPos - FTokenStart); }
  bool TokenSymbolIs(std::string_view S) const { return FToken == DfmToSymbol && VtAsciiSameText(TokenString(), S); }
  void CheckToken(char T) const
  {
    if (FToken == T) return;
    // The cases need no break, as Error does not return.
    switch (T) {
      case DfmToSymbol: Error("Identifier expected");
      case DfmToString: Error("String expected");
      case DfmToInteger:
      case DfmToFloat: Error("Number expected");
      default: Error(Format("'%s' expected", {std::string(1, T)}));
    }
  }
  void CheckTokenSymbol(std::string_view S) const
  {
    if (!TokenSymbolIs(S)) Error(Format("'%s' expected", {std::string(S)}));
  }
  std::int64_t TokenInt() const
  {
    std::int64_t value;
    if (!TryStrToInt64(TokenString(), value)) Error(Format("'%s' is not a valid integer value", {std::string(TokenString())}));
    return value;
  }
  // An identifier followed by ".identifier" parts without blanks (a
  // reference to a component of another form).
  std::string TokenComponentIdent()
  {
    CheckToken(DfmToSymbol);
    const std::size_t size = FText.size();
    // Moves FPos on, so TokenString covers the whole reference: "Form1.Button1" is stored as one
    // identifier. The dot has to be directly followed by a letter.
    while (FPos + 1 < size && FText[FPos] == '.' && DfmIsIdentStart(static_cast<std::uint8_t>(FText[FPos + 1]))) {
      FPos += 2;
      while (FPos < size && DfmIsIdentChar(static_cast<std::uint8_t>(FText[FPos]))) ++FPos;
    }
    return std::string(TokenString());
  }

  // ---- writer

  void WriteByte(std::uint8_t B) { FBin += static_cast<char>(B); }
  void WriteLE(std::uint64_t V, int Bytes)
  {
    for (int i = 0; i < Bytes; ++i) FBin += static_cast<char>(V >> (8 * i));
  }
  // A short string: its length must fit its length byte.
  void WriteShortStr(std::string_view S)
  {
    if (S.size() > 255) Error(Format("'%s...' is longer than 255 bytes", {std::string(S.substr(0, 32))}));
    WriteByte(static_cast<std::uint8_t>(S.size()));
    FBin.append(S);
  }
  void WriteInteger(std::int64_t V)
  {
    // The narrowest type that holds the value: 100 takes vaInt8, 200 is past 127 and takes vaInt16
    // with the bytes C8 00.
    if (V >= INT8_MIN && V <= INT8_MAX) {
      WriteByte(vaInt8);
      WriteLE(static_cast<std::uint64_t>(V), 1);
    } else if (V >= INT16_MIN && V <= INT16_MAX) {
      WriteByte(vaInt16);
      WriteLE(static_cast<std::uint64_t>(V), 2);
    } else if (V >= INT32_MIN && V <= INT32_MAX) {
      WriteByte(vaInt32);
      WriteLE(static_cast<std::uint64_t>(V), 4);
    } else {
      WriteByte(vaInt64);
      WriteLE(static_cast<std::uint64_t>(V), 8);
    }
  }
  void Enter()
  {
    if (++FDepth > FormMaxDepth) Error("Nested deeper than " + std::to_string(FormMaxDepth) + " levels");
  }

  // ---- grammar

  // An optional "[" integer "]"; -1 when absent.
  std::int64_t ConvertOrderModifier()
  {
    if (FToken != '[') return -1;
    NextToken();
    CheckToken(DfmToInteger);
    const std::int64_t result = TokenInt();
    // The upper limit keeps WriteInteger within the three types the binary reader accepts for a
    // position; the lower one keeps -1 free to mean "absent".
    if (result < 0 || result > INT32_MAX) Error("Invalid position " + std::string(TokenString()));
    NextToken();
    CheckToken(']');
    NextToken();
    return result;
  }

  void ConvertHeader(bool IsInherited, bool IsInline)
  {
    CheckToken(DfmToSymbol);
    // Whether the first identifier is the object's name or its class shows only at the next token:
    // with a ":" it was the name. The stream has them the other way round, class first, so both
    // are collected before writing.
    std::string className(TokenString());
    std::string objectName;
    if (NextToken() == ':') {
      NextToken();
      CheckToken(DfmToSymbol);
      objectName = std::move(className);
      className = TokenString();
      NextToken();
    }
    const std::int64_t position = ConvertOrderModifier();
    std::uint8_t flags = 0;
    if (IsInherited) flags |= ffInherited;
    if (IsInline) flags |= ffInline;
    if (position >= 0) flags |= ffChildPos;
    // A class name of 240 bytes or more would read as a prefix: it gets one
    // (without flags) before it.
    if (flags || className.size() >= 0xF0) {
      WriteByte(0xF0 | flags);
      if (position >= 0) WriteInteger(position);
    }
    WriteShortStr(className);
    WriteShortStr(objectName);
  }

  void ConvertObject()
  {
    Enter();
    const bool isInherited = TokenSymbolIs("inherited");
    const bool isInline = !isInherited && TokenSymbolIs("inline");
    if (!isInherited && !isInline) CheckTokenSymbol("object");
    NextToken();
    ConvertHeader(isInherited, isInline);
    // Properties run up to the first keyword of a child or "end". After that only objects are
    // accepted, so a property placed behind a child is an error. At the end of the text the token
    // check raises, which ends the loop.
    while (!TokenSymbolIs("end") && !TokenSymbolIs("object") && !TokenSymbolIs("inherited") &&
           !TokenSymbolIs("inline"))
      ConvertProperty();
    WriteByte(vaNull);
    while (!TokenSymbolIs("end")) ConvertObject();
    WriteByte(vaNull);
    NextToken();
    --FDepth;
  }

  void ConvertProperty()
  {
    CheckToken(DfmToSymbol);
    // Taken before the name is written, so the offset is that of the name's length byte. Offsets
    // ascend, as the output only grows; properties of collection items are recorded too.
    if (FLines) FLines->push_back({FBin.size(), FTokenLine});
    std::string name(TokenString());
    NextToken();
    // A dotted name such as Font.Name arrives as separate tokens and is stored as one string.
    while (FToken == '.') {
      NextToken();
      CheckToken(DfmToSymbol);
      name += '.';
      name += TokenString();
      NextToken();
    }
    WriteShortStr(name);
    CheckToken('=');
    NextToken();
    ConvertValue();
  }

  void ConvertValue()
  {
    // Returns early because ConvertString has already read the token after the value; the other
    // cases stop on the value's last token and share the NextToken at the end.
    if (FToken == DfmToString) {
      ConvertString();
      return;
    }
    switch (FToken) {
      case DfmToSymbol: {
        const std::string ident = TokenComponentIdent();
        if (VtAsciiSameText(ident, "False")) WriteByte(vaFalse);
        else if (VtAsciiSameText(ident, "True")) WriteByte(vaTrue);
        else if (VtAsciiSameText(ident, "nil")) WriteByte(vaNil);
        else if (VtAsciiSameText(ident, "Null")) WriteByte(vaNull);
        else {
          WriteByte(vaIdent);
          WriteShortStr(ident);
        }
        break;
      }
      case DfmToInteger:
        WriteInteger(TokenInt());
        break;
      case DfmToFloat:
        ConvertFloat();
        break;
      case '[':
        ConvertSet();
        break;
      case '(':
        Enter();
        NextToken();
        WriteByte(vaList);
        while (FToken != ')') ConvertValue();
        WriteByte(vaNull);
        --FDepth;
        break;
      case '{':
        ConvertBinary();
        break;
      case '<':
        ConvertCollection();
        break;
      default:
        Error("Invalid property value");
    }
    NextToken();
  }

  // Strings joined by "+"; ends on the token after the last part.
  void ConvertString()
  {
    std::string bytes = FStrBytes;
    std::u16string wide = FStrWide;
    bool hasWide = FStrHasWide;
    while (NextToken() == '+') {
      NextToken();
      CheckToken(DfmToString);
      bytes += FStrBytes;
      wide += FStrWide;
      hasWide = hasWide || FStrHasWide;
    }
    // A code above 255 in any part turns the whole string into UTF-16, whose length is written in
    // units. Otherwise up to 255 bytes fit the one-byte length, and 300 bytes take vaLString with
    // the length 2C 01 00 00.
    if (FIsUTF8 || hasWide) {
      WriteByte(vaWString);
      WriteLE(wide.size(), 4);
      for (const char16_t u : wide) WriteLE(u, 2);
    } else if (bytes.size() <= 255) {
      WriteByte(vaString);
      WriteShortStr(bytes);
    } else {
      WriteByte(vaLString);
      WriteLE(bytes.size(), 4);
      FBin += bytes;
    }
  }

  void ConvertFloat()
  {
    std::string_view text = TokenString();
    if (FFloatType) text.remove_suffix(1);
    const char* const first = text.data();
    const char* const last = first + text.size();
    if (FFloatType == 'c') {
      // The text is the currency value times 10000, the stored integer.
      std::int64_t raw;
      const auto [end, ec] = std::from_chars(first, last, raw);
      // Not a plain integer, such as "1.5e3c": read as a float and rounded to the stored integer,
      // here 1500. The bound keeps llround inside 64 bits.
      if (ec != std::errc() || end != last) {
        long double value;
        const auto [fend, fec] = std::from_chars(first, last, value);
        if (fec != std::errc() || fend != last || !(std::fabs(value) < 9.2e18L)) Error("Invalid floating point value");
        raw = std::llround(value);
      }
      WriteByte(vaCurrency);
      WriteLE(static_cast<std::uint64_t>(raw), 8);
      return;
    }
    long double value;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) Error("Invalid floating point value");
    if (FFloatType == 's') {
      const auto f = static_cast<float>(value);
      std::uint32_t bits;
      std::memcpy(&bits, &f, sizeof bits);
      WriteByte(vaSingle);
      WriteLE(bits, 4);
    } else if (FFloatType == 'd') {
      const auto d = static_cast<double>(value);
      std::uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      WriteByte(vaDate);
      WriteLE(bits, 8);
    } else {
      // Without a suffix the value is stored as the ten-byte float, the counterpart of
      // DfmFormatExtended's output.
      std::uint8_t bytes[10];
      DfmEncodeExtended(value, bytes);
      WriteByte(vaExtended);
      FBin.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
  }

  void ConvertSet()
  {
    NextToken();
    WriteByte(vaSet);
    if (FToken != ']') {
      for (;;) {
        if (FToken == DfmToString) {
          if (FStrWide.empty()) Error("Invalid property value");
          // A character element is stored as its code, 'A' as "#65". The binary reader prints that
          // as it stands, and it parses back to the same element.
          WriteShortStr("#" + std::to_string(static_cast<unsigned>(FStrWide[0])));
        } else if (FToken == DfmToInteger) {
          WriteShortStr(TokenString());
        } else {
          CheckToken(DfmToSymbol);
          WriteShortStr(TokenString());
        }
        if (NextToken() == ']') break;
        CheckToken(',');
        NextToken();
      }
    }
    WriteByte(0);
  }

  void ConvertBinary()
  {
    // Reads the characters itself, because the tokenizer would split hex digits into numbers and
    // identifiers ("1E5", "AB"). Blanks and line breaks may stand anywhere, so the line count is
    // kept here as well.
    const std::size_t size = FText.size();
    std::string data;
    int pending = -1;
    for (;;) {
      while (FPos < size && static_cast<std::uint8_t>(FText[FPos]) <= ' ') {
        if (FText[FPos] == '\n') {
          ++FLine;
          FLineStart = FPos + 1;
        }
        ++FPos;
      }
      if (FPos < size && FText[FPos] == '}') break;
      if (FPos >= size || !DfmIsHexDigit(FText[FPos])) Error("Invalid binary value");
      const int digit = DfmHexValue(FText[FPos++]);
      if (pending < 0) {
        pending = digit;
      } else {
        // The first digit of a pair waits in pending as the high half: "A1" gives 0xA << 4 | 1 =
        // 0xA1. A digit still waiting at the "}" is an error.
        data += static_cast<char>(pending << 4 | digit);
        pending = -1;
      }
    }
    if (pending >= 0) Error("Invalid binary value");
    ++FPos;  // the "}"; the caller reads the next token
    if (data.size() > UINT32_MAX) Error("Invalid binary value");
    WriteByte(vaBinary);
    WriteLE(data.size(), 4);
    FBin += data;
  }

  void ConvertCollection()
  {
    Enter();
    NextToken();
    WriteByte(vaCollection);
    while (FToken != '>') {
      CheckTokenSymbol("item");
      NextToken();
      // The position is written before the item's vaList, where the binary reader looks for an
      // integer type.
      const std::int64_t order = ConvertOrderModifier();
      if (order != -1) WriteInteger(order);
      WriteByte(vaList);
      while (!TokenSymbolIs("end")) ConvertProperty();
      WriteByte(vaNull);
      NextToken();
    }
    WriteByte(vaNull);
    --FDepth;
  }

  std::string FText;
  bool FIsUTF8;
  // Null when the caller wants no line table; not owned.
  std::vector<TFormPropertyLine>* FLines;
  std::size_t FPos = 0;
  std::size_t FLineStart = 0;
  std::int32_t FLine = 1;
  std::size_t FTokenStart = 0;
  std::int32_t FTokenLine = 1;
  std::int32_t FTokenColumn = 1;
  char FToken = DfmToEOF;
  char FFloatType = 0;
  std::string FStrBytes;
  std::u16string FStrWide;
  bool FStrHasWide = false;
  std::string FBin;
  int FDepth = 0;
};

}  // namespace

void ObjectBinaryToText(TStream& Input, TStream& Output, bool& IsUTF8)
{
  // The converter keeps views into data, so data stays a named variable until the text is
  // finished.
  const std::string data = VtReadRest(Input);
  const std::string text = TDfmBinaryToText(data, IsUTF8).Convert();
  Output.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void ObjectTextToBinary(TStream& Input, TStream& Output, bool IsUTF8)
{
  const std::string binary = TDfmTextToBinary(VtReadRest(Input), IsUTF8).Convert();
  Output.WriteBuffer(binary.data(), static_cast<std::int64_t>(binary.size()));
}

std::string ObjectTextToBinary(std::string Text, bool IsUTF8, std::vector<TFormPropertyLine>& Lines)
{
  // When the text does not parse, Lines keeps the properties reached up to the error.
  Lines.clear();
  return TDfmTextToBinary(std::move(Text), IsUTF8, &Lines).Convert();
}

void ObjectResourceToText(TStream& Input, TStream& Output, bool& IsUTF8)
{
  // FF, the resource type, the name up to a zero byte, the flags, the size.
  if (VtReadByte(Input) != 0xFF || VtReadWord(Input) != FormResourceType) throw EReadError("Invalid stream format");
  for (std::size_t n = 0;; ++n) {
    // Allows 255 name bytes and the zero after them, so damaged data is not searched to its end
    // for a zero.
    if (n > FormMaxResourceName) throw EReadError("Invalid stream format");
    if (VtReadByte(Input) == 0) break;
  }
  // Flags and size are read just to get past them; the form's end follows from its own end marks.
  VtReadWord(Input);
  VtReadUInt(Input);
  ObjectBinaryToText(Input, Output, IsUTF8);
}

void ObjectTextToResource(TStream& Input, TStream& Output, bool IsUTF8)
{
  // Converted before anything is written: the header needs the name and the size, and a syntax
  // error or a name too long leaves Output untouched.
  const std::string binary = TDfmTextToBinary(VtReadRest(Input), IsUTF8).Convert();
  // The top object's class name: after the signature and any prefix.
  std::size_t p = 4;
  const auto byteAt = [&](std::size_t I) { return static_cast<std::uint8_t>(binary.at(I)); };
  if ((byteAt(p) & 0xF0) == 0xF0) {
    const bool childPos = (byteAt(p++) & ffChildPos) != 0;
    if (childPos) {
      const std::uint8_t type = byteAt(p++);
      p += type == vaInt8 ? 1 : type == vaInt16 ? 2 : type == vaInt32 ? 4 : 8;
    }
  }
  // For "TPF0", 06, "TForm1" p stays 4, the length is 6 and the resource is named TFORM1.
  const std::size_t length = byteAt(p);
  std::string name = binary.substr(p + 1, length);
  if (length > FormMaxClassNameInResource)
    throw EParserError(Format("Component name \"%s\" exceeds 64 character limit", {name}));
  for (char& c : name) c = VtAsciiUpper(c);
  VtWriteByte(Output, 0xFF);
  VtWriteWord(Output, FormResourceType);
  VtWriteCharsA(Output, name);
  VtWriteByte(Output, 0);
  VtWriteWord(Output, FormResourceFlags);
  VtWriteUInt(Output, static_cast<std::uint32_t>(binary.size()));
  VtWriteCharsA(Output, binary);
}

bool VtBinaryDFMToTextU(TStream& Input, TStream& Output, bool& IsUTF8)
{
  IsUTF8 = false;
  std::uint8_t start[2];
  // FF and the low byte of the resource type, 10, mark a binary form. Past this test a damaged
  // form raises instead of answering false.
  if (Input.Read(start, 2) != 2 || start[0] != 0xFF || start[1] != 0x0A) return false;
  Input.SetPosition(0);
  ObjectResourceToText(Input, Output, IsUTF8);
  return true;
}
