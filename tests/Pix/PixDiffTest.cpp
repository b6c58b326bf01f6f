// Picture differences: the transforms of a side, the per-pixel rules of the
// three processors, their bands on the worker pool, and the map tree's
// canvas, verdict, statistics and exit codes on pictures made at test time
// (binary PPMs written here; ImageMagick for its own counts).
#include "PixTestSupport.h"

#include "DvFileSessionHelpers.h"
#include "DvRuntimeVars.h"
#include "PixProcessors.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// 0xRRGGBB of a pixel.
using TPixFill = std::function<std::uint32_t(std::int32_t X, std::int32_t Y)>;

// Writes the header and then three raw bytes per pixel, row after row with no padding, so the file
// is exactly the header plus Width * Height * 3 bytes. Fill runs once per pixel, in row order.
std::string PixTestPpm(std::int32_t Width, std::int32_t Height, const TPixFill& Fill)
{
  std::string b = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  for (std::int32_t y = 0; y < Height; ++y)
    for (std::int32_t x = 0; x < Width; ++x) {
      const std::uint32_t c = Fill(x, y);
      // The casts keep only the low eight bits, so each shift needs no mask, and anything Fill
      // returns above bit 23 is dropped.
      b += static_cast<char>(c >> 16), b += static_cast<char>(c >> 8), b += static_cast<char>(c);
    }
  return b;
}

// Every pixel its own colour: red the column's low byte, green the row,
// blue the column's high byte.
std::uint32_t PixTestUnique(std::int32_t X, std::int32_t Y)
{
  // Column 299 in row 5 gives 0x2B0501, since 299 is 0x12B. Colours stay distinct only below 65536
  // columns and 256 rows; from row 256 on, the green byte repeats.
  return static_cast<std::uint32_t>((X & 255) << 16 | (Y & 255) << 8 | (X >> 8 & 255));
}

// Alpha is left out of the result, so a test that cares about it has to check A on its own.
std::uint32_t PixTestRgbOf(const TPixel32& P) { return std::uint32_t{P.R} << 16 | std::uint32_t{P.G} << 8 | P.B; }

// Takes the channels in reading order and turns them round, because the fields of TPixel32 are
// initialised blue first. A bare brace list in R, G, B order would swap red and blue.
TPixel32 Px(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t A = 255) { return {B, G, R, A}; }

// Builds the same picture as PixTestPpm but straight in memory, without a reader. Fill is called
// three times for each pixel, so it must return the same colour for the same coordinates and keep
// no running state.
std::unique_ptr<TPixBitmap> PixTestBitmap(std::int32_t Width, std::int32_t Height, const TPixFill& Fill)
{
  auto b = std::make_unique<TPixBitmap>(Width, Height);
  for (std::int32_t y = 0; y < Height; ++y)
    for (std::int32_t x = 0; x < Width; ++x) {
      b->ScanLine(y)[x].SetVal(RGBToColor(Fill(x, y) >> 16 & 255, Fill(x, y) >> 8 & 255, Fill(x, y) & 255));
      b->ScanLine(y)[x].A = 255;
    }
  return b;
}

class TPixDiffTest : public TPixTest {
protected:
  // The reader registry is filled on the main thread, as the windowed
  // program does: the Qt objects the module makes then belong to it.
  static void SetUpTestSuite() { PixReaderOfName("png"); }
  // Tests force core counts of 1, 4, 8 or 12 through a free function, so the setting outlives the
  // test object. Without the reset the next test would run with whatever count the last one chose.
  void TearDown() override { PixSetCoreCount(0); }

  std::string Ppm(const std::string& Name, std::int32_t Width, std::int32_t Height, const TPixFill& Fill)
  {
    return File(Name, PixTestPpm(Width, Height, Fill));
  }
  // A session of the two files run to its end.
  std::unique_ptr<TPixSession> Compare(const std::string& Left, const std::string& Right,
                                       const std::function<void(TPixSession&)>& Setup = {})
  {
    // Setup has to come between Create and Run: mode, offsets and transforms set there are part of
    // the first run, and no second run is needed to apply them.
    auto session = Create(Left, Right);
    if (Setup) Setup(*session);
    // Run and the job status are checked with EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value. A failed comparison is therefore still returned, and
    // callers assert on pointers such as DiffBitmap before they use them.
    EXPECT_TRUE(Run(*session));
    EXPECT_EQ(session->JobStatus(), jcsSuccess) << session->GetCon(fsLeft)->ErrorMsg();
    return session;
  }
};

// ---------------------------------------------------------------------------
// Transforms

TEST_F(TPixDiffTest, TransformsMirrorTurnAndScaleTheWorkingBitmap)
{
  // Wider than 256 columns, so the blue byte takes part as well, and not square, so a quarter turn
  // shows in the size alone.
  const std::string pic = Ppm("pic.ppm", 300, 100, PixTestUnique);
  struct TCase {
    const char* Name;
    bool Flip;
    TPixRotate Rotate;
    std::int32_t Width, Height;
    // The loaded pixel shown at (X, Y) of the working bitmap.
    std::function<std::pair<std::int32_t, std::int32_t>(std::int32_t X, std::int32_t Y)> From;
  } cases[] = {
      {"none", false, rot0, 300, 100, [](auto X, auto Y) { return std::pair{X, Y}; }},
      {"flip", true, rot0, 300, 100, [](auto X, auto Y) { return std::pair{299 - X, Y}; }},
      {"rot180", false, rot180, 300, 100, [](auto X, auto Y) { return std::pair{299 - X, 99 - Y}; }},
      {"flip rot180 is upside down", true, rot180, 300, 100, [](auto X, auto Y) { return std::pair{X, 99 - Y}; }},
      {"rot90", false, rot90, 100, 300, [](auto X, auto Y) { return std::pair{Y, 99 - X}; }},
      {"rot270", false, rot270, 100, 300, [](auto X, auto Y) { return std::pair{299 - Y, X}; }},
      {"flip rot90", true, rot90, 100, 300, [](auto X, auto Y) { return std::pair{299 - Y, 99 - X}; }},
  };
  // From maps backwards, from a shown pixel to the loaded one. The order of the two transforms
  // matters for quarter turns: the table wants the flip first. For "flip rot90" the turn reads the
  // flipped picture at (Y, 99 - X), which is the loaded pixel (299 - Y, 99 - X). Turning first and
  // flipping afterwards would show (Y, X) instead.
  for (const TCase& c : cases) {
    auto session = Compare(pic, pic, [&c](TPixSession& S) {
      S.SetFlip(fsLeft, c.Flip);
      S.SetRotate(fsLeft, c.Rotate);
    });
    const TPixContent& con = *session->GetCon(fsLeft);
    ASSERT_NE(con.Bitmap(), nullptr) << c.Name;
    const TPixBitmap& b = *con.Bitmap();
    ASSERT_EQ(b.Width(), c.Width) << c.Name;
    ASSERT_EQ(b.Height(), c.Height) << c.Name;
    for (std::int32_t y = 0; y < b.Height(); ++y)
      for (std::int32_t x = 0; x < b.Width(); ++x) {
        const auto [fx, fy] = c.From(x, y);
        ASSERT_EQ(PixTestRgbOf(b.ScanLine(y)[x]), PixTestUnique(fx, fy)) << c.Name << " at " << x << "," << y;
      }
    EXPECT_EQ(con.GetPixels(0, 0).R, b.ScanLine(0)[0].R) << c.Name;
    // Untransformed, the loaded picture is used as it is.
    EXPECT_EQ(&b == con.Graphic(), !c.Flip && c.Rotate == rot0) << c.Name;
  }
  // The loaded top-left pixel lands at the top right of a quarter turn.
  auto turned = Compare(pic, pic, [](TPixSession& S) { S.SetRotate(fsLeft, rot90); });
  // The turned picture is 100 wide, so its last column is 99, and the rot90 row of the table gives
  // (Y, 99 - X) = (0, 0) for it.
  EXPECT_EQ(PixTestRgbOf(turned->GetCon(fsLeft)->Bitmap()->ScanLine(0)[99]), PixTestUnique(0, 0));
  // Scales: the turned picture at 200 %, a 50 x 50 one at 1 %.
  TPixContent& con = *turned->GetCon(fsLeft);
  // Runs the transform directly on the content, outside a session job. The quarter turn stays in
  // force and only the scale changes, so 100 x 300 becomes 200 x 600.
  con.ProcessTransformRun(nullptr, 200);
  EXPECT_EQ(con.Bitmap()->Width(), 200);
  EXPECT_EQ(con.Bitmap()->Height(), 600);
  auto small = Compare(Ppm("small.ppm", 50, 50, [](auto, auto) { return 0x336699U; }), pic);
  // One percent of 50 is half a pixel. The result must still be a 1 x 1 bitmap, since a size of
  // zero would leave the side without a picture.
  small->GetCon(fsLeft)->ProcessTransformRun(nullptr, 1);
  ASSERT_NE(small->GetCon(fsLeft)->Bitmap(), nullptr);
  EXPECT_EQ(small->GetCon(fsLeft)->Bitmap()->Width(), 1);
  EXPECT_EQ(small->GetCon(fsLeft)->Bitmap()->Height(), 1);
  EXPECT_EQ(PixTestRgbOf(small->GetCon(fsLeft)->Bitmap()->ScanLine(0)[0]), 0x336699U);
}

TEST_F(TPixDiffTest, AZeroSizePictureHasNoWorkingBitmapAndFlippingBackKeepsTheLoadedOne)
{
  const std::string pic = Ppm("pic.ppm", 30, 20, PixTestUnique);
  auto session = Create(File("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"></svg>"),
                        pic);
  ASSERT_TRUE(Run(*session));
  // Null is a regular state for both bitmaps even after a run that ended normally, so code that
  // reads a side has to check before it dereferences.
  EXPECT_EQ(session->GetCon(fsLeft)->Graphic(), nullptr);
  EXPECT_EQ(session->GetCon(fsLeft)->Bitmap(), nullptr);
  // The missing side differs.
  EXPECT_EQ(session->GetMap().DiffResult(), diffSig);

  auto flipped = Compare(pic, pic);
  TPixContent& con = *flipped->GetCon(fsLeft);
  // The address is kept across the runs below. It stays comparable only because flipping works
  // from the loaded picture and does not read the file again.
  const TPixBitmap* loaded = con.Graphic();
  const std::string pixels = PixTestRgba(*loaded);
  // Flipping comes first so that a separate working bitmap exists, and the second pass then has to
  // give it up and return to the loaded one.
  for (const bool flip : {true, false}) {
    flipped->SetFlip(fsLeft, flip);
    ASSERT_TRUE(Run(*flipped));
    EXPECT_EQ(con.Bitmap() == loaded, !flip);
  }
  EXPECT_EQ(con.Graphic(), loaded);
  // The pointer check alone would pass if the flip had been done in place on the loaded picture.
  // Comparing the pixels with the earlier copy rules that out.
  EXPECT_EQ(PixTestRgba(*con.Graphic()), pixels);
  EXPECT_EQ(flipped->GetMap().DiffResult(), diffNo);
}

// ---------------------------------------------------------------------------
// Per-pixel rules

TEST_F(TPixDiffTest, ToleranceSortsPixelsIntoSameUnimportantAndSignificant)
{
  TPixCompareSessionState state;
  state.SetTolerance(10);
  // With ghosting on, the result would be a shade picked by brightness. Off, the processor gives
  // back exactly the three colours set below, and they can be compared directly.
  state.SetGhost(false);
  state.SetStateColor(pscSigDiff, 0x0000FF);
  state.SetStateColor(pscSame, 0x00FF00);
  state.SetStateColor(pscSimilar, 0xFF0000);
  // Red on the left with green on the right, and (LeftIsSrc off) blue on the
  // right with white on the left.
  const TPixReplacementDynArray pairs{{{255, 0, 0}, {0, 255, 0}}, {{255, 255, 255}, {0, 0, 255}}};
  // The values index the colors array in the loop, so both must keep the order same, unimportant,
  // significant.
  enum TWant { wSame, wInsig, wSig };
  struct TCase {
    const char* Name;
    TPixel32 Left, Right;
    TWant Want, Want24;  // the 24-bit member compares no alpha
  } cases[] = {
      {"equal", Px(10, 20, 30), Px(10, 20, 30), wSame, wSame},
      {"the tolerance in every channel", Px(10, 20, 30, 245), Px(20, 30, 40, 255), wInsig, wInsig},
      {"one more in red", Px(10, 20, 30), Px(21, 20, 30), wSig, wSig},
      {"one more in alpha", Px(10, 20, 30, 244), Px(10, 20, 30, 255), wSig, wSame},
      {"a pair in its orientation", Px(255, 0, 0), Px(0, 255, 0), wInsig, wInsig},
      {"the pair turned round", Px(0, 255, 0), Px(255, 0, 0), wSig, wSig},
      {"the second pair", Px(255, 255, 255, 7), Px(0, 0, 255), wInsig, wInsig},
      {"the second pair turned round", Px(0, 0, 255), Px(255, 255, 255), wSig, wSig},
  };
  // The tolerance is inclusive and applies to each channel separately: a difference of 10 is still
  // unimportant, 11 in one channel is significant. Alpha counts like a colour, 244 against 255
  // being 11 apart. A replacement pair overrides this and looks at the colours only: its second
  // case has alpha 7 against 255 and is still unimportant.
  for (const TCase& c : cases) {
    // A new processor for each case, so the two seen flags checked below can only come from this
    // one pixel.
    TPixToleranceProcessor processor(state, pairs);
    TPixel32 out{};
    processor.CalcPixel32(&c.Left, &c.Right, &out);
    const TColor colors[] = {0x00FF00, 0xFF0000, 0x0000FF};
    EXPECT_EQ(out.GetVal(), colors[c.Want]) << c.Name;
    // The output started as all zeros, so 255 here shows that the processor writes alpha itself,
    // whatever alpha the two inputs had.
    EXPECT_EQ(out.A, 255) << c.Name;
    EXPECT_EQ(processor.InsigSeen(), c.Want == wInsig) << c.Name;
    EXPECT_EQ(processor.SigSeen(), c.Want == wSig) << c.Name;
    // The 24-bit pixel is initialised red first, unlike the 32-bit one that Px has to reorder.
    const TPixel24 l{c.Left.R, c.Left.G, c.Left.B}, r{c.Right.R, c.Right.G, c.Right.B};
    TPixel24 out24{};
    TPixToleranceProcessor processor24(state, pairs);
    processor24.CalcPixel24(&l, &r, &out24);
    EXPECT_EQ(out24.GetVal(), colors[c.Want24]) << c.Name;
  }
  // Unimportant differences shown as same take the same colour.
  state.SetInsigIgnored(true);
  TPixToleranceProcessor ignored(state, {});
  // Red differs by 2, well within the tolerance of 10, so without the ignore flag this pixel would
  // get the pscSimilar colour.
  const TPixel32 a = Px(10, 20, 30), b = Px(12, 20, 30);
  TPixel32 out{};
  ignored.CalcPixel32(&a, &b, &out);
  EXPECT_EQ(out.GetVal(), 0x00FF00);
}

// A ghost table has one entry for each brightness from 96 to 255, so the index is the brightness
// minus 96 and the last one is 159. The strongest channel takes the brightness itself and the
// others follow roughly in proportion: 100, 50, 0 becomes 96, 47, 0 at the start and 255, 127, 0
// at the end. Black has no proportions to keep and becomes grey.
TEST_F(TPixDiffTest, GhostTablesShadeEachColourByBrightness)
{
  struct TCase {
    TColor Color;
    bool Ghost;
    TColor At96, At255;
  } cases[] = {
      {RGBToColor(0, 0, 128), true, RGBToColor(0, 0, 96), RGBToColor(0, 0, 255)},
      {RGBToColor(100, 50, 0), true, RGBToColor(96, 47, 0), RGBToColor(255, 127, 0)},
      {clBlack, true, RGBToColor(96, 96, 96), RGBToColor(255, 255, 255)},
      {RGBToColor(0, 0, 128), false, RGBToColor(0, 0, 128), RGBToColor(0, 0, 128)},
  };
  for (const TCase& c : cases) {
    // With ghosting off the table still has its entries, but the first and the last both hold the
    // plain colour, so the lookup by brightness needs no separate path.
    const auto table = TPixToleranceProcessor::GhostTable(c.Color, c.Ghost);
    EXPECT_EQ(table[0].GetVal(), c.At96) << std::hex << c.Color << " " << c.Ghost;
    EXPECT_EQ(table[159].GetVal(), c.At255) << std::hex << c.Color << " " << c.Ghost;
  }
  // A pixel pair's brightness picks the entry: dark pairs take the 96 entry.
  TPixCompareSessionState state;
  // Ghosting is not touched here, so the shaded results below depend on it being on in a fresh
  // state.
  state.SetStateColor(pscSame, RGBToColor(0, 0, 128));
  TPixToleranceProcessor processor(state, {});
  // Brightness 0 lies below the start of the table and must be held at its first entry; 255 picks
  // the last one.
  const TPixel32 dark = Px(0, 0, 0, 0), bright = Px(255, 255, 255);
  TPixel32 out{};
  // The same pixel goes in on both sides, so the pair counts as same and only the pscSame table
  // can be used.
  processor.CalcPixel32(&dark, &dark, &out);
  EXPECT_EQ(out.GetVal(), RGBToColor(0, 0, 96));
  processor.CalcPixel32(&bright, &bright, &out);
  EXPECT_EQ(out.GetVal(), RGBToColor(0, 0, 255));
}

TEST_F(TPixDiffTest, RangeAndBlendComputeTheirPixels)
{
  struct TRange {
    TPixel32 Left, Right;
    std::uint8_t V;
  } ranges[] = {
      {Px(5, 5, 5), Px(5, 5, 5), 0},
      {Px(5, 5, 5), Px(5, 6, 5), 48},
      {Px(5, 5, 5, 254), Px(5, 5, 5), 48},
      {Px(0, 0, 0, 0), Px(255, 255, 255), 255},
      {Px(0, 0, 0), Px(100, 100, 0), 98},
  };
  // Equal pixels give 0. Otherwise the value is the mean difference over the compared channels
  // plus 48, capped at 255, so the slightest difference is clearly visible. Alpha is the fourth
  // channel: 100 and 100 out of four give 50 + 48 = 98, a difference of 1 gives 0 + 48, and 255 in
  // all four would be 303 and is cut to 255. Red and green carry the value while blue stays 0.
  for (const TRange& c : ranges) {
    TPixRangeProcessor range;
    TPixel32 out{};
    range.CalcPixel32(&c.Left, &c.Right, &out);
    EXPECT_EQ(out.R, c.V);
    EXPECT_EQ(out.G, c.V);
    EXPECT_EQ(out.B, 0);
    EXPECT_EQ(out.A, 255);
  }
  TPixel24 l24{0, 0, 0}, r24{99, 0, 0}, out24{};
  // Without alpha the mean is taken over three channels, so 99 in red alone gives 33, where the
  // 32-bit rule would divide by four.
  TPixRangeProcessor().CalcPixel24(&l24, &r24, &out24);
  EXPECT_EQ(out24.R, 33 + 48);
  EXPECT_EQ(out24.B, 0);

  struct TBlend {
    std::int32_t Pct;
    TPixel32 Left, Right, Out;
  } blends[] = {
      {0, Px(10, 20, 30), Px(200, 100, 50), Px(10, 20, 30)},
      {100, Px(10, 20, 30), Px(200, 100, 50), Px(200, 100, 50)},
      {50, Px(1, 1, 1), Px(1, 1, 1), Px(2, 2, 2)},
      {50, Px(255, 255, 255), Px(255, 255, 255), Px(255, 255, 255)},
      {50, Px(100, 0, 0, 0), Px(50, 0, 0, 0), Px(0, 0, 0, 0)},
      {50, Px(100, 0, 0, 200), Px(50, 0, 0, 100), Px(83, 0, 0, 150)},
  };
  // The percentage is the share of the right side. For opaque pixels each side is rounded before
  // the sum: 1 and 1 at 50 % are 1 + 1 = 2, and 255 and 255 are 128 + 128 = 256, cut to 255.
  // Otherwise alpha weighs the colours: (100 * 200 + 50 * 100) / 300 is 83. With both alphas 0
  // there is no weight to divide by, and the result is all zero.
  for (const TBlend& c : blends) {
    TPixBlendProcessor blend(c.Pct);
    TPixel32 out{};
    blend.CalcPixel32(&c.Left, &c.Right, &out);
    EXPECT_EQ(PixTestRgbOf(out), PixTestRgbOf(c.Out)) << c.Pct;
    EXPECT_EQ(out.A, c.Out.A) << c.Pct;
  }
  struct TMulDiv {
    std::int32_t A, B, C, Want;
  } muldivs[] = {{1, 50, 100, 1}, {3, 50, 100, 2}, {-3, 50, 100, -2}, {2, 50, 100, 1}, {7, 100, 100, 7},
                 {255, 33, 100, 84}, {1, 49, 100, 0}};
  // Halves round away from zero on both sides: 0.5 becomes 1, 1.5 becomes 2 and -1.5 becomes -2,
  // while 0.49 becomes 0 and 84.15 becomes 84. The blend results above depend on this rounding.
  for (const TMulDiv& c : muldivs) EXPECT_EQ(PixMulDiv(c.A, c.B, c.C), c.Want) << c.A << "*" << c.B << "/" << c.C;
}

// ---------------------------------------------------------------------------
// Bands and the pool

TEST_F(TPixDiffTest, BandsSplitRowsOverThePoolAndGiveTheCallersPicture)
{
  TPixCompareSessionState state;
  // The right picture differs by an exclusive or with 0 to 6 in blue. At (1, 1) that makes a
  // difference of 1, within the tolerance, and at (4, 1) one of 4, past it, so the bands contain
  // same, unimportant and significant pixels and the verdict is significant.
  state.SetTolerance(3);
  const auto paint = [&state](std::int32_t Width, std::int32_t Rows, std::vector<std::int32_t>* Bands) {
    auto l = PixTestBitmap(Width, Rows, PixTestUnique);
    auto r = PixTestBitmap(Width, Rows, [](auto X, auto Y) { return PixTestUnique(X, Y) ^ ((X * Y) % 7); });
    auto out = std::make_unique<TPixBitmap>(Width, Rows);
    TPixToleranceProcessor p(state, {});
    const TFileDiff diff = p.Execute(nullptr, *l, *r, *out, {0, 0, Width, Rows}, {0, 0}, {0, 0});
    EXPECT_EQ(diff, diffSig);
    if (Bands) *Bands = p.Bands();
    return PixTestRgba(*out);
  };
  PixSetCoreCount(1);
  EXPECT_EQ(PixCpuCount(), 1);
  // One core paints everything on the calling thread. These two pictures are the reference that
  // the split runs must match byte for byte.
  const std::string alone17 = paint(1000, 17, nullptr), alone16 = paint(1000, 16, nullptr);
  std::vector<std::int32_t> bands;
  paint(1000, 17, &bands);
  EXPECT_EQ(bands, std::vector<std::int32_t>{17});
  EXPECT_EQ(PixWorkerThreadCount(), 0);

  PixSetCoreCount(8);
  EXPECT_EQ(PixCpuCount(), 8);
  EXPECT_EQ(paint(1000, 17, &bands), alone17);
  // 17 rows over 8 bands are 2 each, with the spare row going to the last band. A lost remainder
  // would leave the bottom row unpainted.
  EXPECT_EQ(bands, (std::vector<std::int32_t>{2, 2, 2, 2, 2, 2, 2, 3}));
  // Seven workers for eight bands: the calling thread is the eighth and takes its share instead of
  // only waiting.
  EXPECT_EQ(PixWorkerThreadCount(), 7);
  EXPECT_EQ(paint(1000, 16, &bands), alone16);
  // At this width rows are split only when there are more than twice PixCpuCount of them. 16 is
  // not more than 2 * 8, so the picture stays in one band, while 17 is split.
  EXPECT_EQ(bands, std::vector<std::int32_t>{16});
  // Band ends in integers never pass the last row.
  for (const std::int32_t rows : {17, 18, 23, 100, 1001}) {
    paint(1000, rows, &bands);
    std::int32_t total = 0;
    for (const std::int32_t b : bands) total += b;
    EXPECT_EQ(total, rows);
  }

  // Many cores are capped at 8 for the thresholds, not for the workers.
  PixSetCoreCount(12);
  EXPECT_EQ(PixCpuCount(), 8);
  // 24 rows show the cap at work: measured against 2 * 8 = 16 they are split, and into 12 bands,
  // one for each core. Measured against 2 * 12 they would have stayed in one band.
  paint(1000, 24, &bands);
  EXPECT_EQ(bands.size(), 12U);
}

TEST_F(TPixDiffTest, TwoComparisonsAtOnceGiveThePicturesOfOneAfterTheOther)
{
  // With 4 cores the 200 rows are well past the splitting threshold, so both comparisons below
  // want the same pool at the same time.
  PixSetCoreCount(4);
  TPixCompareSessionState state;
  const auto paint = [&state](std::uint32_t Seed) {
    auto l = PixTestBitmap(300, 200, PixTestUnique);
    auto r = PixTestBitmap(300, 200, [Seed](auto X, auto Y) { return PixTestUnique(X, Y) ^ ((X + Y * Seed) % 40); });
    auto out = std::make_unique<TPixBitmap>(300, 200);
    // Each call has its own bitmaps and its own processor. Only the state is shared between the
    // threads, and nothing changes it while they run.
    TPixToleranceProcessor p(state, {});
    p.Execute(nullptr, *l, *r, *out, {0, 0, 300, 200}, {0, 0}, {0, 0});
    return PixTestRgba(*out);
  };
  // Painted one after the other first, as the reference for the rounds that overlap.
  const std::string one = paint(3), two = paint(5);
  for (int round = 0; round < 4; ++round) {
    std::string a, b;
    std::thread other([&] { b = paint(5); });
    a = paint(3);
    // b is written by the other thread and may be read only after this join. The checks also come
    // after it, so they all run on the test's own thread.
    other.join();
    EXPECT_EQ(a, one);
    EXPECT_EQ(b, two);
  }
}

// ---------------------------------------------------------------------------
// The map

TEST_F(TPixDiffTest, TheMapPlacesPaintsAndJudgesThePictures)
{
  const std::string a = Ppm("a.ppm", 40, 30, PixTestUnique);
  const std::string same = Ppm("same.ppm", 40, 30, PixTestUnique);
  const std::string near =
      Ppm("near.ppm", 40, 30, [](auto X, auto Y) { return PixTestUnique(X, Y) ^ (X == 5 && Y == 7 ? 0x010000U : 0); });
  const std::string far =
      Ppm("far.ppm", 40, 30, [](auto X, auto Y) { return PixTestUnique(X, Y) ^ (X == 5 && Y == 7 ? 0xFF0000U : 0); });
  struct TCase {
    const char* Name;
    std::string Right;
    TPixDiffMode Mode;
    std::int32_t OffsetX, OffsetY;
    TFileDiff Want;
    std::int32_t Width, Height;
  } cases[] = {
      {"same tolerance", same, diffTolerance, 0, 0, diffNo, 40, 30},
      {"same range", same, diffRange, 0, 0, diffNo, 40, 30},
      {"same blend", same, diffBlend, 0, 0, diffNo, 40, 30},
      {"right moved tolerance", same, diffTolerance, 1, 0, diffSig, 41, 30},
      {"right moved range", same, diffRange, 1, 0, diffSig, 41, 30},
      {"right moved blend", same, diffBlend, 0, 1, diffSig, 40, 31},
      {"left moved tolerance", same, diffTolerance, -1, 0, diffSig, 41, 30},
      {"left moved range", same, diffRange, -1, 0, diffSig, 41, 30},
      {"left moved blend", same, diffBlend, 0, -1, diffSig, 40, 31},
      {"one pixel within tolerance", near, diffTolerance, 0, 0, diffInsig, 40, 30},
      {"one pixel past tolerance", far, diffTolerance, 0, 0, diffSig, 40, 30},
      {"one pixel range", near, diffRange, 0, 0, diffSig, 40, 30},
      {"one pixel blend", near, diffBlend, 0, 0, diffSig, 40, 30},
      {"apart", same, diffTolerance, 50, 0, diffSig, 90, 30},
  };
  // The canvas is the union of both rectangles: an offset of 1 or -1 makes 40 columns 41, and 50
  // makes them 90 with a gap of ten. Pixels covered by one side only count as significant, so even
  // a file compared with its own twin differs once it is moved. The near pixel is 5 against 4 in
  // red, the far one 5 against 250. Range and blend know no tolerance, so the near pixel is
  // already significant there.
  for (const TCase& c : cases) {
    auto session = Compare(a, c.Right, [&c](TPixSession& S) {
      S.GetState().SetDiffMode(c.Mode);
      // No picture pixel here can have this colour: blue is the high byte of the column and stays
      // 0 in a picture 40 wide.
      S.GetState().SetStateColor(pscBG, RGBToColor(1, 2, 3));
      S.SetOffsetX(c.OffsetX);
      S.SetOffsetY(c.OffsetY);
    });
    const TPixMapTree& map = session->GetMap();
    EXPECT_EQ(map.DiffResult(), c.Want) << c.Name;
    ASSERT_NE(map.DiffBitmap(), nullptr) << c.Name;
    EXPECT_EQ(map.DiffBitmap()->Width(), c.Width) << c.Name;
    EXPECT_EQ(map.DiffBitmap()->Height(), c.Height) << c.Name;
    // Equal files are equal as bytes already.
    EXPECT_EQ(session->GetCompareStatus(false), c.Want == diffNo ? fcsBinaryNoMod : FileDiffToCompareStatus(c.Want))
        << c.Name;
    const TPixBitmap& d = *map.DiffBitmap();
    // At offset 1 column 0 belongs to the left picture alone, at -1 to the right one alone. Both
    // show their own column 0 there, so one expected colour serves both directions.
    if (c.OffsetX == 1 || c.OffsetX == -1) {
      // The uncovered first column shows the picture that lies there.
      EXPECT_EQ(PixTestRgbOf(d.ScanLine(3)[0]), PixTestUnique(0, 3)) << c.Name;
    }
    // The left picture covers columns 0 to 39 and the right one 50 to 89, so canvas column 50 is
    // column 0 of the right picture.
    if (c.OffsetX == 50) {
      // The gap between the pictures is background, their pixels their own.
      EXPECT_EQ(d.ScanLine(4)[45].GetVal(), RGBToColor(1, 2, 3)) << c.Name;
      EXPECT_EQ(d.ScanLine(4)[45].A, 255) << c.Name;
      EXPECT_EQ(PixTestRgbOf(d.ScanLine(4)[39]), PixTestUnique(39, 4)) << c.Name;
      EXPECT_EQ(PixTestRgbOf(d.ScanLine(4)[50]), PixTestUnique(0, 4)) << c.Name;
    }
  }
}

TEST_F(TPixDiffTest, AutoScaleScalesTheSmallerPictureOnlyWhenNeeded)
{
  // The pictures are one flat grey, so scaling cannot create new colours and a correct size is
  // enough for the verdict to be diffNo.
  const std::string small = Ppm("small.ppm", 100, 50, [](auto, auto) { return 0x808080U; });
  const std::string big = Ppm("big.ppm", 200, 100, [](auto, auto) { return 0x808080U; });
  const std::string tall = Ppm("tall.ppm", 100, 200, [](auto, auto) { return 0x808080U; });
  const std::string empty = File("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"></svg>");
  struct TCase {
    const char* Name;
    std::string Left, Right;
    TPixRotate Rotate;
    std::int32_t LeftScale, RightScale, Width, Height;
    TFileDiff Want;
  } cases[] = {
      {"smaller left", small, big, rot0, 200, 100, 200, 100, diffNo},
      {"smaller right", big, small, rot0, 100, 200, 200, 100, diffNo},
      {"turned tall picture", tall, big, rot90, 100, 100, 200, 100, diffNo},
      {"an empty side", empty, big, rot0, 100, 100, 200, 100, diffSig},
  };
  // The scale is chosen from the sizes after turning: the tall 100 x 200 picture becomes 200 x
  // 100, matches the big one and both stay at 100 %. Only the smaller side is ever enlarged. With
  // an empty side there is nothing to fit to, so the scales stay at 100 and the canvas takes the
  // size of the other picture.
  for (const TCase& c : cases) {
    auto session = Compare(c.Left, c.Right, [&c](TPixSession& S) {
      S.SetAutoScale(true);
      S.SetRotate(fsLeft, c.Rotate);
    });
    EXPECT_EQ(session->GetCon(fsLeft)->Scale(), c.LeftScale) << c.Name;
    EXPECT_EQ(session->GetCon(fsRight)->Scale(), c.RightScale) << c.Name;
    const TPixBitmap* d = session->GetMap().DiffBitmap();
    ASSERT_NE(d, nullptr) << c.Name;
    EXPECT_EQ(d->Width(), c.Width) << c.Name;
    EXPECT_EQ(d->Height(), c.Height) << c.Name;
    EXPECT_EQ(session->GetMap().DiffResult(), c.Want) << c.Name;
  }
}

TEST_F(TPixDiffTest, StatisticsCountPixelsByStatus)
{
  const std::string a = Ppm("a.ppm", 10, 10, [](auto X, auto) { return X < 5 ? 0x101010U : 0x202020U; });
  const std::string b = Ppm("b.ppm", 12, 10, [](auto X, auto Y) {
    if (X < 3) return 0x101010U;                    // 30 equal
    if (X < 5) return 0x141010U;                    // 20 within the tolerance
    if (X < 10) return Y < 2 ? 0xF02020U : 0x202020U;  // 10 significant, 40 equal
    return 0x000000U;                               // outside the left picture
  });
  struct TCase {
    const char* Name;
    TPixDiffMode Mode;
    bool Ignored;
    std::int64_t No, InsigIgnored, InsigDiff, SigLeft, SigRight, SigDiff;
  } cases[] = {
      {"tolerance", diffTolerance, false, 70, 0, 20, 0, 20, 10},
      {"tolerance, ignored", diffTolerance, true, 70, 20, 0, 0, 20, 10},
      {"range", diffRange, false, 70, 0, 0, 0, 20, 30},
      {"blend", diffBlend, true, 70, 0, 0, 0, 20, 30},
  };
  // The left picture is 100 pixels, the right one 120, and its two extra columns are the 20 in
  // SigRight. In tolerance mode the ignore flag only moves the 20 unimportant pixels from one
  // count to the other. Range and blend have no unimportant class, so those 20 join the 10
  // significant ones and make 30, with or without the flag.
  for (const TCase& c : cases) {
    auto session = Compare(a, b, [&c](TPixSession& S) { S.GetState().SetDiffMode(c.Mode); });
    const TPixStatCounts counts = session->GetMap().GetStatCounts(c.Ignored);
    const TPixStatCounts want{{c.No, c.InsigIgnored, c.InsigDiff, c.SigLeft, c.SigRight, c.SigDiff}};
    EXPECT_EQ(counts, want) << c.Name;
    EXPECT_EQ(counts[statSigRight], 20) << c.Name;
  }
  // Moved apart by 3, each side keeps its pixels outside the overlap.
  auto moved = Compare(a, b, [](TPixSession& S) { S.SetOffsetX(-3); });
  const TPixStatCounts counts = moved->GetMap().GetStatCounts2();
  EXPECT_EQ(counts[statSigLeft], 10);
  EXPECT_EQ(counts[statSigRight], 30);
  EXPECT_EQ(counts.Total(), 130);
}

// Swapping negates the offsets: the same canvas, the same verdict, each
// side's own pixels counted for it.
TEST_F(TPixDiffTest, SwappedSidesGiveTheSameVerdictAndCanvas)
{
  const std::string a = Ppm("a.ppm", 10, 10, PixTestUnique);
  const std::string b = Ppm("b.ppm", 12, 10, PixTestUnique);
  for (const TPixDiffMode mode : {diffTolerance, diffRange, diffBlend})
    for (const std::int32_t offset : {-3, 0, 3}) {
      auto session = Compare(a, b, [&](TPixSession& S) {
        S.GetState().SetDiffMode(mode);
        S.SetOffsetX(offset);
      });
      const TFileDiff before = session->GetMap().DiffResult();
      const TPixStatCounts counts = session->GetMap().GetStatCounts2();
      // Verdict, counts and pixels are copied before the swap, because the next run replaces what
      // the map holds.
      const std::string canvas = PixTestRgba(*session->GetMap().DiffBitmap());
      session->Swap();
      ASSERT_TRUE(Run(*session));
      EXPECT_EQ(session->OffsetX(), -offset);
      EXPECT_EQ(session->GetMap().DiffResult(), before) << mode << " " << offset;
      // The pictures are 10 and 12 wide, so at each of these offsets some columns are covered by
      // one side only, and the verdict has to be significant even though the files were painted by
      // the same rule.
      EXPECT_EQ(before, diffSig) << mode << " " << offset;
      ASSERT_NE(session->GetMap().DiffBitmap(), nullptr);
      const TPixStatCounts swapped = session->GetMap().GetStatCounts2();
      EXPECT_EQ(swapped[statSigLeft], counts[statSigRight]) << mode << " " << offset;
      EXPECT_EQ(swapped[statSigRight], counts[statSigLeft]) << mode << " " << offset;
      EXPECT_EQ(swapped[statNo], counts[statNo]) << mode << " " << offset;
      // Outside the overlap the same pictures lie in the same places.
      if (mode == diffRange) {
        EXPECT_EQ(PixTestRgba(*session->GetMap().DiffBitmap()), canvas) << offset;
      }
    }
}

TEST_F(TPixDiffTest, AHugeCanvasFailsBeforeAllocatingAndLeavesOnlyTotals)
{
  const std::string a = Ppm("a.ppm", 10, 10, [](auto, auto) { return 0x101010U; });
  auto session = Create(a, a);
  session->SetOffsetX(50000);
  session->SetOffsetY(50000);
  // Run reports that the job came to its end, not that it succeeded, so it is true here although
  // the status is a failure. That is also why this test does not use Compare, which expects
  // success.
  ASSERT_TRUE(Run(*session));
  EXPECT_NE(session->JobStatus(), jcsSuccess);
  // The size in 64 bits: its area passes 32-bit counts.
  EXPECT_NE(session->ChangesMessage().find("Picture too large (50010 x 50010)"), std::string::npos)
      << session->ChangesMessage();
  EXPECT_EQ(session->GetMap().DiffBitmap(), nullptr);
  // A run without a canvas must leave the verdict unknown, so that the failure cannot pass for
  // equal pictures, although both sides are the same file.
  EXPECT_EQ(session->GetMap().DiffResult(), diffUnknown);
  // Both working bitmaps are there; without the canvas only their totals.
  TPixStatCounts want;
  // Each side is 10 x 10, so its total is 100, and all other counts are expected to be zero
  // because nothing was compared.
  want[statSigLeft] = 100;
  want[statSigRight] = 100;
  EXPECT_EQ(session->GetMap().GetStatCounts(false), want);
  // Back in place, the canvas is painted again.
  session->SetOffsetX(0);
  session->SetOffsetY(0);
  ASSERT_TRUE(Run(*session));
  EXPECT_EQ(session->GetMap().DiffResult(), diffNo);
  EXPECT_EQ(session->GetMap().GetStatCounts(false)[statNo], 100);
}

// ---------------------------------------------------------------------------
// Verdicts without a view

TEST_F(TPixDiffTest, GenerateGivesPictureComparisonsTheirExitCodes)
{
  // The same pixels in another format, so the bytes differ.
  const std::string a = Ppm("a.ppm", 20, 10, [](auto, auto) { return 0x336699U; });
  const std::string same = File("same.bmp", PixTestBmp(20, 10, 0x336699));
  // Blue drops from 0x99 to 0x97 in column 1, a difference of 2 within the default tolerance. In
  // the far picture red goes from 0x33 to 0xFF and is well past it.
  const std::string near = Ppm("near.ppm", 20, 10, [](auto X, auto) { return X == 1 ? 0x336697U : 0x336699U; });
  const std::string far = Ppm("far.ppm", 20, 10, [](auto X, auto) { return X == 1 ? 0xFF6699U : 0x336699U; });
  struct TCase {
    const char* Name;
    std::string Right;
    bool CompareTags;
    TFileCompareStatus Want;
  } cases[] = {
      {"same", same, true, fcsNoMod},
      {"unimportant only", near, true, fcsInsigMod},
      {"different", far, true, fcsSigMod},
      {"same, tags off", same, false, fcsNoMod},
      {"equal bytes", a, true, fcsBinaryNoMod},
      {"different, tags off", far, false, fcsSigMod},
  };
  for (const TCase& c : cases) {
    // The session is not run beforehand: Generate has to do the loading and comparing itself, and
    // the status read afterwards comes from that.
    auto session = Create(a, c.Right);
    session->GetState().SetCompareTags(c.CompareTags);
    // Nothing of the run may stay queued once the session goes.
    TJobContext context(nullptr);
    // Locals are destroyed in reverse order, so this guard waits first, then the context goes and
    // the session last. It also covers the early return of a failing ASSERT_TRUE below, which a
    // plain call at the end of the loop would miss.
    const auto finished = VtOnScopeExit([&context] { context.WaitFor(); });
    std::string error;
    ASSERT_TRUE(session->Generate(&context, genCompareFull, error)) << c.Name << ": " << error;
    EXPECT_EQ(session->GetCompareStatus(false), c.Want) << c.Name;
    EXPECT_EQ(session->ExitCode(), FileExitCode(c.Want)) << c.Name;
  }
}

TEST_F(TPixDiffTest, TagRowsExistOnBothSidesAndTheThumbnailRowIsThePicture)
{
  if (!PixTestHasTool("convert") || !PixTestHasTool("exiftool")) GTEST_SKIP() << "convert or exiftool is not installed";
  const std::string thumb = Folder.File("thumb.jpg"), tagged = Folder.File("tagged.jpg"), plain = Folder.File("plain.jpg");
  PixTestRun("convert -size 64x48 gradient:red-blue '" + thumb + "'");
  PixTestRun("convert -size 64x48 gradient:green-yellow '" + tagged + "'");
  // The copy has to be made before exiftool runs. It gives both files the same compressed picture,
  // and the tags written next are the only difference between them.
  PixTestRun("cp '" + tagged + "' '" + plain + "'");
  // The quotes keep the shell from taking <= as a redirection; exiftool reads it as the value to
  // load from a file. The overwrite option stops it from leaving a backup copy beside the picture.
  PixTestRun("exiftool -q -overwrite_original -Make=Maker '-ThumbnailImage<=" + thumb + "' '" + tagged + "'");
  auto session = Compare(tagged, plain);
  TPixMapTree& map = session->GetMap();
  EXPECT_TRUE(map.GetHasTags());
  EXPECT_FALSE(map.CanSwapSel());
  bool thumbnail = false, make = false;
  for (PVtNode row = map.Next(true, map.Root()); row; row = map.Next(true, row)) {
    // The walk also passes rows that carry no tag value, and the checks below do not apply to
    // those.
    if (!TTagMapTree::IsValRow(row)) continue;
    ASSERT_TRUE(map.GetExists2(row, fsLeft)) << map.GetNames(row);
    // Only the left picture has the tags, yet the rows exist on both sides.
    EXPECT_TRUE(map.GetExists(row, vtsRight)) << map.GetNames(row);
    EXPECT_EQ(map.GetNames(row), map.GetNames(row, fsLeft));
    if (map.GetIsPicture(row)) thumbnail = true;
    if (map.GetNames(row).find("Make") != std::string::npos) make = true;
  }
  EXPECT_TRUE(thumbnail);
  EXPECT_TRUE(make);
  // The pixels are the same, the tags are not.
  EXPECT_EQ(map.DiffResult(), diffNo);
  // DiffResult speaks for the pixels alone, while the session's status also takes in the tags.
  // Equal pixels with different tags therefore end as significant.
  EXPECT_EQ(session->GetCompareStatus(false), fcsSigMod);
}

// ---------------------------------------------------------------------------
// ImageMagick's counts

TEST_F(TPixDiffTest, CountsAndTheRangePictureAgreeWithImageMagick)
{
  if (!PixTestHasTool("convert") || !PixTestHasTool("compare")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string a = Folder.File("a.png"), b = Folder.File("b.png");
  PixTestRun("convert -size 64x48 xc:gray -seed 7 +noise Random -alpha off '" + a + "'");
  // The fixed seed keeps the edits repeatable, but no count is written down: points may coincide
  // or draw the colour already there, so 60 draws can change fewer than 60 pixels. The expected
  // number comes from ImageMagick.
  std::mt19937 random(11);
  std::string draw;
  for (int i = 0; i < 60; ++i)
    draw += " -fill 'rgb(" + std::to_string(random() % 256) + "," + std::to_string(random() % 256) + "," +
            std::to_string(random() % 256) + ")' -draw 'point " + std::to_string(random() % 64) + "," +
            std::to_string(random() % 48) + "'";
  PixTestRun("convert '" + a + "'" + draw + " -alpha off '" + b + "'");
  // compare prints the metric on its error output, hence the redirection, and null: discards the
  // picture it would otherwise write.
  const std::string ae = TestShellOutput("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
  ASSERT_FALSE(ae.empty());
  const std::int64_t different = std::stoll(ae);
  // With no difference at all the counts and the mask would agree trivially, so the test insists
  // on at least one.
  ASSERT_GT(different, 0);

  // Range mode counts any difference as significant, which is what the AE metric does without a
  // fuzz setting. Tolerance mode would move small differences into another count.
  auto session = Compare(a, b, [](TPixSession& S) { S.GetState().SetDiffMode(diffRange); });
  const TPixStatCounts counts = session->GetMap().GetStatCounts2();
  EXPECT_EQ(counts[statNo], 64 * 48 - different);
  EXPECT_EQ(counts[statSigDiff], different);
  // ImageMagick's mask: white where the pixels differ.
  const std::string mask = PixTestRun("compare '" + a + "' '" + b +
                                      "' -compose src -highlight-color white -lowlight-color black -depth 8 gray:-");
  // Raw grey at depth 8 is one byte per pixel without a header, so the position of a pixel is
  // simply y * 64 + x.
  ASSERT_EQ(mask.size(), 64U * 48);
  const TPixBitmap& d = *session->GetMap().DiffBitmap();
  for (std::int32_t y = 0; y < 48; ++y)
    for (std::int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(d.ScanLine(y)[x].GetVal() == clBlack, mask[static_cast<std::size_t>(y * 64 + x)] == 0) << x << "," << y;
}

// ---------------------------------------------------------------------------
// Threads

TEST_F(TPixDiffTest, SessionsPaintAtOnceAndACancelDuringTheTransformLosesNothing)
{
  PixSetCoreCount(4);
  const std::string a = Ppm("a.ppm", 200, 150, PixTestUnique);
  const std::string b = Ppm("b.ppm", 200, 150, [](auto X, auto Y) { return PixTestUnique(X, Y) ^ ((X * Y) % 50); });
  auto one = Create(a, b), two = Create(b, a);
  // ProcessChanges returns while the job is still running, so both sessions load and paint
  // together on the same two files with their sides exchanged. The main loop has to be kept going
  // until both have left jcsRunning.
  one->ProcessChanges();
  two->ProcessChanges();
  ASSERT_TRUE(VtRunMainLoopUntil([&] { return one->JobStatus() != jcsRunning && two->JobStatus() != jcsRunning; }, 30000));
  EXPECT_EQ(one->GetMap().DiffResult(), diffSig);
  EXPECT_EQ(two->GetMap().DiffResult(), diffSig);
  EXPECT_EQ(one->GetMap().GetStatCounts2().Total(), 200 * 150);

  // A turn asked for and cancelled at once, then run to its end.
  one->SetRotate(fsLeft, rot90);
  one->ProcessChanges();
  // The cancelled turn must stay pending: the next run has to notice that the working bitmap does
  // not yet match the requested rotation and build it then.
  one->CancelAndWaitFor();
  ASSERT_TRUE(Run(*one));
  EXPECT_EQ(one->JobStatus(), jcsSuccess);
  ASSERT_NE(one->GetCon(fsLeft)->Bitmap(), nullptr);
  EXPECT_EQ(one->GetCon(fsLeft)->Bitmap()->Width(), 150);
  // The turned left picture is 150 x 200 and the right one still 200 x 150, so the canvas keeps
  // the width of the right side.
  EXPECT_EQ(one->GetMap().DiffBitmap()->Width(), 200);
  EXPECT_EQ(one->GetMap().DiffResult(), diffSig);
}

}  // namespace
