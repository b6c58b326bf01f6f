#include "VtCRC.h"

#include <zlib.h>

std::uint32_t CRC32Bit(std::uint32_t Crc, std::uint8_t B)
{
  static const z_crc_t* const table = get_crc_table();
  return (Crc >> 8) ^ table[(Crc ^ B) & 0xFF];
}

std::uint32_t CRC32Bit(std::uint32_t Crc, const void* P, std::size_t Len)
{
  // zlib answers 0 for a null buffer, whatever the value it continues.
  if (Len == 0) return Crc;
  // zlib inverts on entry and exit; undo both to continue the running value.
  return ~static_cast<std::uint32_t>(crc32_z(~Crc & 0xFFFFFFFFu, static_cast<const Bytef*>(P), Len));
}

std::uint32_t CRC32Bit(std::uint32_t Crc, char16_t Ch)
{
  Crc = CRC32Bit(Crc, static_cast<std::uint8_t>(Ch & 0xFF));
  return CRC32Bit(Crc, static_cast<std::uint8_t>(Ch >> 8));
}

std::uint32_t CRC32Bit(std::uint32_t Crc, std::string_view RawText)
{
  return CRC32Bit(Crc, RawText.data(), RawText.size());
}

std::uint32_t CRC32Bit(std::string_view RawText)
{
  return ~CRC32Bit(0xFFFFFFFFu, RawText);
}
