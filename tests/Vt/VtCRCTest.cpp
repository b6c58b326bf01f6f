#include "VtCRC.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

TEST(CRC, KnownValues)
{
  struct TCase {
    std::string Text;
    std::uint32_t Crc;
  };
  const std::vector<TCase> cases = {
      {"", 0},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
      {std::string("\0\xFF\0", 3), 0x6C652460},
  };
  for (const auto& c : cases) EXPECT_EQ(CRC32Bit(c.Text), c.Crc) << '"' << c.Text << '"';
}

TEST(CRC, RunningFormsContinueOneAnother)
{
  std::mt19937 random(3);
  std::string data(100000, '\0');
  for (auto& ch : data) ch = static_cast<char>(random());
  const auto whole = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                      static_cast<uInt>(data.size())));

  // Pieces of random length, each through another running form.
  std::uint32_t crc = 0xFFFFFFFF;
  std::size_t pos = 0;
  for (int piece = 0; pos < data.size(); ++piece) {
    const std::size_t len = std::min<std::size_t>(random() % 300, data.size() - pos);
    const std::string_view part(data.data() + pos, len);
    switch (piece % 3) {
      case 0: crc = CRC32Bit(crc, part.data(), part.size()); break;
      case 1: crc = CRC32Bit(crc, part); break;
      default:
        for (char ch : part) crc = CRC32Bit(crc, static_cast<std::uint8_t>(ch));
    }
    pos += len;
  }
  EXPECT_EQ(~crc, whole);
  EXPECT_EQ(CRC32Bit(data), whole);
  // An empty piece leaves the running value alone.
  EXPECT_EQ(CRC32Bit(0x12345678u, nullptr, 0), 0x12345678u);
}

TEST(CRC, WideCharacterIsItsBytesLowFirst)
{
  const std::uint32_t start = 0xFFFFFFFF;
  EXPECT_EQ(CRC32Bit(start, u'\u20AC'), CRC32Bit(start, std::string_view("\xAC\x20", 2)));
  EXPECT_EQ(CRC32Bit(start, u'A'), CRC32Bit(start, std::string_view("A\0", 2)));
}

}  // namespace
