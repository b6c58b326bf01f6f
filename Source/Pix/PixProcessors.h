// The difference picture's painters: one processor per difference mode
// (tolerance, range, blend) computes each output pixel from the two working
// bitmaps' pixels over the rectangle where the placed pictures overlap.
//
// Per pixel (differences are absolute byte differences):
//   tolerance  brightness i = max(96, sum of both pixels' bytes div their
//              count); all equal: the same colour's entry for i; each at most
//              the tolerance, or a replacement pair matching in its
//              orientation: the unimportant colour's entry; else the
//              significant colour's. Alpha 255.
//   range      s = sum of the differences; 0 for s = 0, else
//              min(s div channels + 48, 255) in red and green, blue 0.
//   blend      the left pixel by A[i] = PixMulDiv(i, 100 - p, 100), the right by
//              B[i] = PixMulDiv(i, p, 100); opaque pixels add per channel,
//              others mix by their weighted alphas. p = 0 and 100 copy one
//              side.
//
// Bands. A rectangle of more than 2 x PixCpuCount rows and more than
// PixCpuCount x 2048 pixels is cut into bands: worker j of n ends at
// (j + 1) x rows div (n + 1), the caller takes the rest. The workers
// (cores - 1 threads, 4 MiB stacks) are made at the first such rectangle
// and lent to one comparison at a time; another comparison meanwhile paints
// on its own thread. Each worker paints with a copy of the processor that
// shares its tables and keeps its own result flags, merged afterwards. The
// pixel loops never check for cancellation.
#pragma once

#include "DvFileMods.h"
#include "PixContent.h"
#include "PixSessionState.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TPixReplacementList;
class TJob;
struct TPixBand;

// MulDiv in integers: round(A x B / C) of the exact quotient, halves away from zero; A when B
// equals C. C must not be 0.
std::int32_t PixMulDiv(std::int32_t A, std::int32_t B, std::int32_t C);

// A pair of colours that counts as unimportant: Left on the left picture
// with Right on the right one.
struct TPixReplacement {
  TPixel24 Left, Right;
};
using TPixReplacementDynArray = std::vector<TPixReplacement>;
// The list's pairs in order: (find, replace) for an item whose left side is
// the source, else (replace, find).
TPixReplacementDynArray ReplacementsOf(const TPixReplacementList& List);
// Whether a pair matches the two pixels' colours (alpha ignored).
bool Replaced32(const TPixReplacementDynArray& Table, const TPixel32& Left, const TPixel32& Right);
bool Replaced24(const TPixReplacementDynArray& Table, const TPixel24& Left, const TPixel24& Right);

// Rectangles with their right and bottom edges excluded.
struct TPixRect {
  std::int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TPixRect&, const TPixRect&) = default;
};

class TPixProcessor {
public:
  virtual ~TPixProcessor() = default;

  // A copy for a worker: the tables shared, the result flags its own.
  virtual std::unique_ptr<TPixProcessor> CloneCreate() const = 0;
  // Takes a worker copy's results.
  virtual void CloneJoin(const TPixProcessor& /*Clone*/) {}
  virtual void CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out) = 0;
  virtual void CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out) = 0;
  // Paints Rect of Out (canvas coordinates) from Left placed at (Lefts[0],
  // Tops[0]) and Right at (Lefts[1], Tops[1]); Rect lies in all three. The
  // verdict, diffUnknown when the mode gives none.
  virtual TFileDiff Execute(TJob* Job, const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out,
                            const TPixRect& Rect, const std::array<std::int64_t, 2>& Lefts,
                            const std::array<std::int64_t, 2>& Tops);

  // The rows each painter took in the last Execute: the workers in order,
  // then the calling thread.
  const std::vector<std::int32_t>& Bands() const { return FBands; }
  // The row loop over one band; the modes' own loops call their pixel
  // functions directly.
  virtual void RunRows(const TPixBand& Band);

protected:
  TFileDiff RunBands(const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out, const TPixRect& Rect,
                     const std::array<std::int64_t, 2>& Lefts, const std::array<std::int64_t, 2>& Tops);

private:
  std::vector<std::int32_t> FBands;
};

// The tables of a tolerance processor, made once.
struct TPixToleranceTables {
  // Per brightness 96..255: the significant, same and unimportant colours.
  std::array<std::array<TPixel24, 160>, 3> Colors{};
  TPixReplacementDynArray Replacements;
  std::int32_t Tolerance = 0;
};

class TPixToleranceProcessor final : public TPixProcessor {
public:
  void RunRows(const TPixBand& Band) override;
  enum TColorSlot : std::uint8_t { tcSig, tcSame, tcInsig };
  // The state's Ghost, colours, InsigIgnored and Tolerance; system colours
  // resolve through ColorToRGB.
  TPixToleranceProcessor(const TPixSessionState& State, TPixReplacementDynArray Replacements);
  TPixToleranceProcessor(std::shared_ptr<const TPixToleranceTables> Tables) : FTables(std::move(Tables)) {}

  std::unique_ptr<TPixProcessor> CloneCreate() const override;
  void CloneJoin(const TPixProcessor& Clone) override;
  void CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out) override;
  void CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out) override;
  TFileDiff Execute(TJob* Job, const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out, const TPixRect& Rect,
                    const std::array<std::int64_t, 2>& Lefts, const std::array<std::int64_t, 2>& Tops) override;

  const TPixToleranceTables& Tables() const { return *FTables; }
  bool InsigSeen() const { return FInsigSeen; }
  bool SigSeen() const { return FSigSeen; }

  // A colour's 160 entries: with Ghost brightened until its largest channel
  // is 255 (black becomes white), then channel x i div 255; else as it is.
  static std::array<TPixel24, 160> GhostTable(TColor Color, bool Ghost);

private:
  std::shared_ptr<const TPixToleranceTables> FTables;
  bool FInsigSeen = false, FSigSeen = false;
};

class TPixRangeProcessor final : public TPixProcessor {
public:
  void RunRows(const TPixBand& Band) override;
  std::unique_ptr<TPixProcessor> CloneCreate() const override { return std::make_unique<TPixRangeProcessor>(); }
  void CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out) override;
  void CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out) override;
};

class TPixBlendProcessor final : public TPixProcessor {
public:
  void RunRows(const TPixBand& Band) override;
  // Pct clamped to 0..100.
  explicit TPixBlendProcessor(std::int32_t Pct);
  TPixBlendProcessor(std::int32_t Pct, std::shared_ptr<const std::array<std::array<std::uint8_t, 256>, 2>> Tables)
      : FPct(Pct), FTables(std::move(Tables)) {}

  std::unique_ptr<TPixProcessor> CloneCreate() const override;
  void CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out) override;
  void CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out) override;
  TFileDiff Execute(TJob* Job, const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out, const TPixRect& Rect,
                    const std::array<std::int64_t, 2>& Lefts, const std::array<std::int64_t, 2>& Tops) override;

  // A (left) and B (right).
  const std::array<std::array<std::uint8_t, 256>, 2>& Tables() const { return *FTables; }

private:
  std::int32_t FPct;
  std::shared_ptr<const std::array<std::array<std::uint8_t, 256>, 2>> FTables;
};

// The processor of a mode: blend with BlendPct, range, else tolerance.
std::unique_ptr<TPixProcessor> PixCreateProcessor(TPixDiffMode Mode, const TPixSessionState& State,
                                                  const TPixReplacementList& Replacements, std::int32_t BlendPct);

// min(cores, 8), from the active cores at start-up.
std::int32_t PixCpuCount();
// The worker threads made so far (0 before the first large rectangle).
std::int32_t PixWorkerThreadCount();
// Test hook: acts as if the machine had Cores cores (0 for its own count);
// frees the workers, which must not be lent out.
void PixSetCoreCount(std::int32_t Cores);
