// Picture sessions on real files for the picture tests: pictures made at
// test time with ImageMagick's convert and tagged with exiftool, sessions of
// the registered kind run to their end, and a side's pixels as bytes.
#pragma once

#include "../TestFiles.h"
#include "DvJobs.h"
#include "PixSession.h"
#include "VtMainThread.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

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
