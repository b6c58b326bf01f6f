// Picture sessions on real files for the picture tests: pictures made at
// test time with ImageMagick's convert and tagged with exiftool, sessions of
// the registered kind run to their end, and a side's pixels as bytes.
#pragma once

#include "../TestFiles.h"
#include "DvJobs.h"
#include "PixSession.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Whether Tool is on the path.
inline bool PixTestHasTool(const std::string& Tool)
{
  return !TestShellOutput("command -v " + Tool + " 2>/dev/null").empty();
}

// Runs a shell command line of the test's own making; its output.
inline std::string PixTestRun(const std::string& Command) { return TestShellOutput(Command + " 2>/dev/null"); }

// The pixels of a bitmap as R, G, B, A bytes, row after row.
inline std::string PixTestRgba(const TPixBitmap& Bitmap)
{
  std::string bytes;
  for (std::int32_t y = 0; y < Bitmap.Height(); ++y)
    for (std::int32_t x = 0; x < Bitmap.Width(); ++x) {
      const TPixel32& p = Bitmap.ScanLine(y)[x];
      bytes += static_cast<char>(p.R);
      bytes += static_cast<char>(p.G);
      bytes += static_cast<char>(p.B);
      bytes += static_cast<char>(p.A);
    }
  return bytes;
}

// A Width x Height 24-bit BMP of one colour (0xRRGGBB).
inline std::string PixTestBmp(std::int32_t Width, std::int32_t Height, std::uint32_t Rgb)
{
  const std::int32_t row = (Width * 3 + 3) / 4 * 4;
  const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * Height);
  std::string b;
  const auto put = [&b](std::uint32_t V, int N) {
    for (int k = 0; k < N; ++k) b += static_cast<char>(V >> (8 * k));
  };
  b += "BM";
  put(size, 4), put(0, 4), put(54, 4);
  put(40, 4), put(static_cast<std::uint32_t>(Width), 4), put(static_cast<std::uint32_t>(Height), 4), put(1, 2),
      put(24, 2), put(0, 4), put(static_cast<std::uint32_t>(row * Height), 4), put(2835, 4), put(2835, 4), put(0, 4),
      put(0, 4);
  for (std::int32_t y = 0; y < Height; ++y) {
    for (std::int32_t x = 0; x < Width; ++x) put(Rgb & 0xFF, 1), put(Rgb >> 8 & 0xFF, 1), put(Rgb >> 16 & 0xFF, 1);
    for (std::int32_t k = Width * 3; k < row; ++k) b += '\0';
  }
  return b;
}

// EXIF data of ASCII values in IFD0 (little-endian TIFF), tag by tag in
// ascending order, as a PNG's eXIf chunk holds it.
inline std::string PixTestExif(const std::vector<std::pair<std::uint16_t, std::string>>& Values)
{
  std::string ifd, data;
  const auto put = [](std::string& B, std::uint32_t V, int N) {
    for (int k = 0; k < N; ++k) B += static_cast<char>(V >> (8 * k));
  };
  const auto dataStart = static_cast<std::uint32_t>(8 + 2 + Values.size() * 12 + 4);
  put(ifd, static_cast<std::uint32_t>(Values.size()), 2);
  for (const auto& [tag, text] : Values) {
    const std::string value = text + '\0';
    put(ifd, tag, 2), put(ifd, 2, 2), put(ifd, static_cast<std::uint32_t>(value.size()), 4);
    if (value.size() <= 4) {
      ifd += value + std::string(4 - value.size(), '\0');
    } else {
      put(ifd, dataStart + static_cast<std::uint32_t>(data.size()), 4);
      data += value;
      if (data.size() % 2) data += '\0';
    }
  }
  put(ifd, 0, 4);
  return std::string("II*\0\x08\0\0\0", 8) + ifd + data;
}

// A Width x Height RGB PNG of Fill's colours (0xRRGGBB), uncompressed, with
// an eXIf chunk when Exif is not empty: the same bytes on every run.
inline std::string PixTestPng(std::int32_t Width, std::int32_t Height,
                              const std::function<std::uint32_t(std::int32_t X, std::int32_t Y)>& Fill,
                              const std::string& Exif = {})
{
  const auto be = [](std::string& B, std::uint32_t V) {
    for (int k = 3; k >= 0; --k) B += static_cast<char>(V >> (8 * k));
  };
  const auto crc = [](std::string_view Bytes) {
    std::uint32_t c = 0xFFFFFFFF;
    for (const char ch : Bytes) {
      c ^= static_cast<std::uint8_t>(ch);
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  std::string png("\x89PNG\r\n\x1A\n", 8);
  const auto chunk = [&](const char* Type, const std::string& Data) {
    be(png, static_cast<std::uint32_t>(Data.size()));
    const std::string body = Type + Data;
    png += body;
    be(png, crc(body));
  };
  std::string header;
  be(header, static_cast<std::uint32_t>(Width)), be(header, static_cast<std::uint32_t>(Height));
  header += std::string("\x08\x02\0\0\0", 5);
  chunk("IHDR", header);
  if (!Exif.empty()) chunk("eXIf", Exif);
  std::string raw;
  for (std::int32_t y = 0; y < Height; ++y) {
    raw += '\0';
    for (std::int32_t x = 0; x < Width; ++x) {
      const std::uint32_t c = Fill(x, y);
      raw += static_cast<char>(c >> 16), raw += static_cast<char>(c >> 8), raw += static_cast<char>(c);
    }
  }
  // zlib with stored blocks, then the Adler-32 of the rows.
  std::string z("\x78\x01", 2);
  for (std::size_t at = 0; at < raw.size() || at == 0; at += 65535) {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    z += static_cast<char>(at + n >= raw.size() ? 1 : 0);
    z += static_cast<char>(n), z += static_cast<char>(n >> 8), z += static_cast<char>(~n), z += static_cast<char>(~n >> 8);
    z += raw.substr(at, n);
    if (raw.empty()) break;
  }
  std::uint32_t a = 1, b = 0;
  for (const char ch : raw) a = (a + static_cast<std::uint8_t>(ch)) % 65521, b = (b + a) % 65521;
  be(z, b << 16 | a);
  chunk("IDAT", z);
  chunk("IEND", {});
  return png;
}

// The pair of the picture reports' reference files (tests/Pix/reports/):
// 4 x 3 pictures, every pixel its own colour, the right one with a pixel
// within the tolerance and one far from it; same, changed, one-sided and
// hostile EXIF values.
inline std::uint32_t PixReportPairPixel(std::int32_t X, std::int32_t Y)
{
  return static_cast<std::uint32_t>((X * 60) << 16 | (Y * 80) << 8 | 0x40);
}
inline std::string PixReportPairLeft()
{
  return PixTestPng(4, 3, PixReportPairPixel,
                    PixTestExif({{0x010E, "<script>&x\nline two"}, {0x010F, "Maker"}, {0x0110, "One"}}));
}
inline std::string PixReportPairRight()
{
  const auto pixel = [](std::int32_t X, std::int32_t Y) {
    if (X == 1 && Y == 1) return PixReportPairPixel(X, Y) + 0x0A0000;
    if (X == 3 && Y == 2) return PixReportPairPixel(X, Y) ^ 0xFFFFFF;
    return PixReportPairPixel(X, Y);
  };
  return PixTestPng(4, 3, pixel, PixTestExif({{0x010F, "Maker"}, {0x0110, "Two"}, {0x013B, "Writer"}}));
}

class TPixTest : public ::testing::Test {
protected:
  TTestFolder Folder;

  std::string File(const std::string& Name, const std::string& Bytes)
  {
    WriteTestFile(Folder.File(Name), Bytes);
    return Folder.File(Name);
  }
  static std::unique_ptr<TPixSession> Create(const std::string& Left = {}, const std::string& Right = {})
  {
    std::unique_ptr<TSession> session = PixCompareSessionClass->CreateSession();
    std::unique_ptr<TPixSession> pix(static_cast<TPixSession*>(session.release()));
    if (!Left.empty()) pix->SetSpecs(fsLeft, Left);
    if (!Right.empty()) pix->SetSpecs(fsRight, Right);
    return pix;
  }
  // Runs the session's changes to their end; false on a timeout.
  static bool Run(TPixSession& Session)
  {
    Session.ProcessChanges();
    return VtRunMainLoopUntil([&] { return Session.JobStatus() != jcsRunning; }, 30000);
  }
};
