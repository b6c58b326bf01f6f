/*
 * Checks the conversion between the text and binary forms of a component stream, both ways and on
 * damaged input. Two small helpers run a string through ObjectTextToBinary or ObjectBinaryToText,
 * so that a test can chain them, look at single bytes of the result or let an exception pass out
 * to a matcher. FormWith builds binary input by hand where a test wants to choose the property
 * bytes itself. The form wrapped in a resource header goes through VtTextToBinaryDFM and
 * VtBinaryDFMToTextU, on streams that the tests set up themselves.
 */
#include "VtConvertDFM.h"

#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::AllOf;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::Throws;
using ::testing::ThrowsMessage;

// Takes the buffer from its start, whatever the stream's position, and by size, since the binary
// form contains zero bytes that would end a C string.
std::string MemoryText(TMemoryStream& Stream)
{
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.Size()));
}

std::string TextToBinary(const std::string& Text, bool IsUTF8 = false)
{
  TVtFixedMemoryStream input(Text.data(), static_cast<std::int64_t>(Text.size()));
  TMemoryStream output;
  ObjectTextToBinary(input, output, IsUTF8);
  return MemoryText(output);
}

// IsUTF8 may be null when the caller does not need the flag. If the conversion raises, it is left
// untouched.
std::string BinaryToText(const std::string& Binary, bool* IsUTF8 = nullptr)
{
  TVtFixedMemoryStream input(Binary.data(), static_cast<std::int64_t>(Binary.size()));
  TMemoryStream output;
  bool isUTF8 = false;
  ObjectBinaryToText(input, output, isUTF8);
  if (IsUTF8) *IsUTF8 = isUTF8;
  return MemoryText(output);
}

// A component stream of one object "F: TF" with the given property bytes.
std::string FormWith(const std::string& Properties)
{
  // The class name and the object name each follow a length byte (02 TF, 01 F). The literal is
  // split because the escape would otherwise take the F as a hex digit and become 1F. The two
  // zeros that end the property list and the child list need their explicit count: without it they
  // would make an empty string.
  return std::string("TPF0\x02TF\x01" "F", 9) + Properties + std::string("\0\0", 2);
}

// Every feature of the text form, written as the converter writes it.
const std::string SampleForm =
    "object Form1: TForm1\n"
    "  Left = 10\n"
    "  Top = -200\n"
    "  Width = 70000\n"
    "  Big = 5000000000\n"
    "  Caption = 'Hello'\n"
    "  Enabled = False\n"
    "  Visible = True\n"
    "  Link = nil\n"
    "  Value = Null\n"
    "  Align = alClient\n"
    "  DataSource = Module1.Source1\n"
    "  Font.Style = [fsBold, fsItalic]\n"
    "  Options = []\n"
    "  Chars = [#65, 10]\n"
    "  Ratio = 1.500000000000000000\n"
    "  Tiny = 0.000000000000000012\n"
    "  Huge = 1.234567890123457E+20\n"
    "  Scale = 0.1s\n"
    "  Price = 15000c\n"
    "  When = 45000.5d\n"
    "  Data = {0102030A}\n"
    "  Long = {\n"
    "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
    "    20}\n"
    "  Lines.Strings = (\n"
    "    'one'\n"
    "    'two')\n"
    "  Quote = 'it'#39's'#9'tab'\n"
    "  Wide = #1082#1086#1090\n"
    "  Text = \n"
    "    'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +\n"
    "    'bbbb'\n"
    "  Nothing = ''\n"
    "  Items = <\n"
    "    item\n"
    "      Name = 'a'\n"
    "    end\n"
    "    item [3]\n"
    "      Name = 'b'\n"
    "    end>\n"
    "  Empty = <>\n"
    "  inherited Panel1: TPanel [2]\n"
    "    Caption = 'x'\n"
    "    object Button1: TButton\n"
    "    end\n"
    "  end\n"
    "  inline Frame1: TFrame1\n"
    "  end\n"
    "end\n";

// The text must come back byte for byte, so SampleForm has to keep the converter's own layout.
// Another indentation, another number of bytes per hex line or other float digits would fail here
// even where the meaning is the same.
TEST(FormConvert, TextToResourceAndBackReproducesTheText)
{
  TVtFixedMemoryStream text(SampleForm.data(), static_cast<std::int64_t>(SampleForm.size()));
  TMemoryStream resource;
  VtTextToBinaryDFM(text, resource, false);
  const std::string bytes = MemoryText(resource);
  // The wrapper: FF, type 10, the upper-cased class name, flags 1030, size.
  ASSERT_THAT(bytes, StartsWith(std::string("\xFF\x0A\x00TFORM1\x00\x30\x10", 12)));
  // The header takes 16 bytes, the 12 checked above and 4 of size. Only the low two size bytes are
  // combined, which is enough while the sample's binary form stays below 65536 bytes.
  EXPECT_EQ(static_cast<std::size_t>(static_cast<std::uint8_t>(bytes[12]) | static_cast<std::uint8_t>(bytes[13]) << 8),
            bytes.size() - 16);
  EXPECT_EQ(bytes.substr(16, 4), "TPF0");

  // Rewinds, so that the way back starts at the resource header and not where writing stopped.
  resource.SetPosition(0);
  TMemoryStream back;
  // Starts as true, so that the false expected below can only come from the converter.
  bool isUTF8 = true;
  ASSERT_TRUE(VtBinaryDFMToTextU(resource, back, isUTF8));
  EXPECT_FALSE(isUTF8);
  EXPECT_EQ(MemoryText(back), SampleForm);
}

// The ranges are signed and the cases sit at their limits. $FF is 255, above the 127 that vaInt8
// holds, so even a two-digit hex literal takes vaInt16.
TEST(FormConvert, IntegersTakeTheSmallestTypeThatHoldsThem)
{
  const struct {
    const char* Text;
    std::uint8_t Type;
  } cases[] = {{"127", vaInt8},          {"-128", vaInt8},        {"128", vaInt16},        {"-129", vaInt16},
               {"32768", vaInt32},       {"-2147483648", vaInt32}, {"2147483648", vaInt64}, {"$FF", vaInt16}};
  for (const auto& c : cases) {
    const std::string binary = TextToBinary(std::string("object F: TF\n  N = ") + c.Text + "\nend\n");
    // "TPF0", class and name, then the property name "N" and the value type.
    EXPECT_EQ(static_cast<std::uint8_t>(binary[4 + 3 + 2 + 2]), c.Type) << c.Text;
  }
}

TEST(FormConvert, StringsPickTheirValueType)
{
  // One length byte counts to 255, so 256 characters make the shortest string that needs
  // vaLString.
  const std::string longText(256, 'x');
  const struct {
    std::string Value;
    bool IsUTF8;
    std::uint8_t Type;
  } cases[] = {
      {"'short'", false, vaString},
      {"'" + longText + "'", false, vaLString},
      {"'a' + #1090", false, vaWString},   // a character above 255
      {"'caf\xC3\xA9'", false, vaString},  // UTF-8 bytes stay bytes
      {"'short'", true, vaWString},
  };
  for (const auto& c : cases) {
    const std::string binary = TextToBinary("object F: TF\n  S = " + c.Value + "\nend\n", c.IsUTF8);
    EXPECT_EQ(static_cast<std::uint8_t>(binary[4 + 3 + 2 + 2]), c.Type) << c.Value;
  }
}

TEST(FormConvert, UTF8StringsAreWrittenAsCharacterCodesAndSetTheFlag)
{
  bool isUTF8 = false;
  // The value is type 14 hex, a four-byte length of 3 with the low byte first, then C3 A9 and an
  // exclamation mark. The first two bytes decode to character 233, written as a code, while the
  // ASCII mark stays in quotes.
  const std::string text = BinaryToText(FormWith(std::string("\x01S\x14\x03\x00\x00\x00\xC3\xA9!", 10)), &isUTF8);
  EXPECT_EQ(text, "object F: TF\n  S = #233'!'\nend\n");
  EXPECT_TRUE(isUTF8);
}

TEST(FormConvert, LongByteStringsBreakBetweenCharacters)
{
  // 63 ASCII bytes, then a two-byte character that would straddle the limit.
  const std::string value = std::string(63, 'a') + "\xC3\xA9" + "z";
  // The value has 66 bytes. A line of 64 would end on the first byte of the two-byte character, so
  // it stops at 63 and the pair moves whole to the next line.
  const std::string text = BinaryToText(FormWith("\x01S\x06" + std::string(1, static_cast<char>(value.size())) + value));
  EXPECT_EQ(text, "object F: TF\n  S = \n    '" + std::string(63, 'a') + "' +\n    '\xC3\xA9z'\nend\n");
}

TEST(FormConvert, ClassNamesThatLookLikeAPrefixGetOne)
{
  // A length byte of F0 or more before the class name would read as a prefix.
  for (const std::size_t length : {239u, 240u, 255u}) {
    // The class name has exactly the given length, T included: 239 (EF) is the last that needs no
    // prefix, 240 (F0) the first that does, and 255 the most a length byte can count.
    const std::string text = "object F: T" + std::string(length - 1, 'x') + "\n  A = 1\nend\n";
    EXPECT_EQ(BinaryToText(TextToBinary(text)), text) << length;
  }
}

TEST(FormConvert, FormWithoutResourceHeaderIsNotConverted)
{
  // A bare TPF0 stream is answered with false and not with an exception: nothing is written and
  // the flag is cleared.
  const std::string binary = TextToBinary("object F: TF\nend\n");
  TVtFixedMemoryStream input(binary.data(), static_cast<std::int64_t>(binary.size()));
  TMemoryStream output;
  bool isUTF8 = true;
  EXPECT_FALSE(VtBinaryDFMToTextU(input, output, isUTF8));
  EXPECT_EQ(output.Size(), 0);
  EXPECT_FALSE(isUTF8);
}

TEST(FormConvert, MalformedTextRaisesTheParserErrorWithItsLine)
{
  const struct {
    std::string Text;
    const char* Message;
    int Line;
  } cases[] = {
      {"object F: TF\n  A 1\nend\n", "'=' expected", 2},
      {"object F: TF\n  A = 'open\nend\n", "Invalid string constant", 2},
      {"object F: TF\n  A = {0G}\nend\n", "Invalid binary value", 2},
      {"object F: TF\n  A = {012}\nend\n", "Invalid binary value", 2},
      {"object F: TF\n  A = )\nend\n", "Invalid property value", 2},
      {"object F: TF\n  A = 1.2.3e\nend\n", "Invalid floating point value", 2},
      {"object F: TF\n  A = 1e99999\nend\n", "Invalid floating point value", 2},
      {"object F: TF\n  A = #70000\nend\n", "Invalid string constant", 2},
      {"thing F: TF\nend\n", "'object' expected", 1},
      {"object F: TF\n  A = (1\n", "Invalid property value", 3},
      {"object F: TF\n  " + std::string(256, 'p') + " = 1\nend\n", "is longer than 255 bytes", 2},
      {"object F: TF\n  A = " + std::string(256, 'v') + "\nend\n", "is longer than 255 bytes", 2},
      {"object F: TF\n  A = <\n    item\n      B = 1\n  >\nend\n", "Identifier expected", 5},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { TextToBinary(c.Text); },
                ThrowsMessage<EParserError>(AllOf(HasSubstr(c.Message), HasSubstr("on line " + std::to_string(c.Line)))))
        << c.Text;
  }
}

TEST(FormConvert, ClassNameTooLongForTheResourceHeader)
{
  // T and 69 more make 70 bytes, one over what is accepted. The substr below drops the T.
  const std::string name = "T" + std::string(69, 'x');
  const std::string text = "object F: " + name + "\nend\n";
  TVtFixedMemoryStream input(text.data(), static_cast<std::int64_t>(text.size()));
  TMemoryStream output;
  EXPECT_THAT([&] { VtTextToBinaryDFM(input, output, false); },
              ThrowsMessage<EParserError>(StrEq("Component name \"" + name + "\" exceeds 64 character limit")));
  // 69 bytes still fit.
  const std::string fits = "object F: " + name.substr(1) + "\nend\n";
  TVtFixedMemoryStream input2(fits.data(), static_cast<std::int64_t>(fits.size()));
  // Nothing is compared here: an exception would fail the test by itself.
  VtTextToBinaryDFM(input2, output, false);
}

TEST(FormConvert, NestingIsLimitedInBothForms)
{
  // Counting from 0 up to and including FormMaxDepth opens one level more than is allowed. The
  // matching ends keep the text well-formed, so that its depth is the only error.
  std::string deepText;
  for (int i = 0; i <= FormMaxDepth; ++i) deepText += "object A: TA\n";
  for (int i = 0; i <= FormMaxDepth; ++i) deepText += "end\n";
  EXPECT_THAT([&] { TextToBinary(deepText); }, Throws<EParserError>());
  std::string deepList = "object F: TF\n  A = " + std::string(FormMaxDepth + 1, '(') + "\nend\n";
  EXPECT_THAT([&] { TextToBinary(deepList); }, Throws<EParserError>());

  std::string deepBinary = "TPF0";
  // Each round is a class, a name and the zero that ends an empty property list, so the next round
  // stands where a child is expected and nests. Nothing closes the objects: the message shows that
  // the depth is refused before the data runs out.
  for (int i = 0; i <= FormMaxDepth; ++i) deepBinary += std::string("\x02TA\x01" "A\x00", 6);
  EXPECT_THAT([&] { BinaryToText(deepBinary); }, ThrowsMessage<EReadError>(HasSubstr("nested deeper")));
  // The byte 01 opens a list, and each further one is the first element of the list before it.
  const std::string listBinary = FormWith("\x01" "A" + std::string(FormMaxDepth + 1, '\x01'));
  EXPECT_THAT([&] { BinaryToText(listBinary); }, ThrowsMessage<EReadError>(HasSubstr("nested deeper")));
}

TEST(FormConvert, DamagedStreamsRaiseTheReadError)
{
  // The loop below stops short of the full size, which is valid. Even a cut of one byte must fail,
  // because the last byte is the zero that ends the form's children.
  const std::string binary = TextToBinary(SampleForm);
  // Cut short anywhere: a read error, never a crash.
  for (std::size_t n = 0; n < binary.size(); ++n) EXPECT_THAT([&] { BinaryToText(binary.substr(0, n)); }, Throws<EReadError>()) << n;

  EXPECT_THAT([&] { BinaryToText("TPF1" + binary.substr(4)); }, ThrowsMessage<EReadError>(StrEq("Invalid stream format")));
  // Lengths beyond what remains are refused before anything is read.
  for (const char type : {vaLString, vaWString, vaUTF8String, vaBinary})
    EXPECT_THAT([&] { BinaryToText(FormWith(std::string("\x01S", 2) + type + "\xFF\xFF\xFF\x7F" + "abc")); },
                Throws<EReadError>());
  // The message gives object and property as a path and the value type in decimal, so 30 hex is
  // reported as "F.S: 48".
  for (const char type : {char(vaUString), char(vaQWord), char(vaDouble), '\x30'})
    EXPECT_THAT([&] { BinaryToText(FormWith(std::string("\x01S", 2) + type)); },
                ThrowsMessage<EReadError>(StrEq("Error reading F.S: " + std::to_string(static_cast<int>(type)))));
  // A collection item must be a list.
  EXPECT_THAT([&] { BinaryToText(FormWith(std::string("\x01S\x0E\x05", 4))); },
              ThrowsMessage<EReadError>(StrEq("Invalid property value")));
}

TEST(FormConvert, ResourceHeaderIsChecked)
{
  // Another resource type (0B), a name cut off before its closing zero, and a name that runs on
  // for 300 bytes. ObjectResourceToText raises on these, where VtBinaryDFMToTextU returned false
  // for a stream without a header.
  for (const std::string& bad : {std::string("\xFF\x0B\x00", 3), std::string("\xFF\x0A\x00" "NAME", 7),
                                 std::string("\xFF\x0A\x00", 3) + std::string(300, 'N')}) {
    TVtFixedMemoryStream input(bad.data(), static_cast<std::int64_t>(bad.size()));
    TMemoryStream output;
    bool isUTF8;
    EXPECT_THAT([&] { ObjectResourceToText(input, output, isUTF8); }, Throws<EReadError>());
  }
}

}  // namespace
