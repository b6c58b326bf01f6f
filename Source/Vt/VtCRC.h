// The standard CRC-32 (reflected polynomial 0xEDB88320, as in zlib and PNG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The running forms continue a value and neither pre- nor post-invert it:
// start at 0xFFFFFFFF and invert at the end for the complete CRC-32.
std::uint32_t CRC32Bit(std::uint32_t Crc, std::uint8_t B);
std::uint32_t CRC32Bit(std::uint32_t Crc, const void* P, std::size_t Len);
// The two bytes of a UTF-16 unit, low byte first.
std::uint32_t CRC32Bit(std::uint32_t Crc, char16_t Ch);
std::uint32_t CRC32Bit(std::uint32_t Crc, std::string_view RawText);

// The complete CRC-32 of the bytes of RawText (0 for the empty text).
std::uint32_t CRC32Bit(std::string_view RawText);
