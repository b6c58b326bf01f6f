/*
 * Paints the overlap of two placed pictures pixel by pixel, by tolerance, range or blend as
 * PixCreateProcessor chooses. Execute leads to RunBands, which cuts the rows into bands, gives
 * each pool thread a clone of the processor, works the last band on the calling thread and joins
 * the clones once all are done. Clones share their read-only tables but set flags of their own, so
 * the pixel functions need no locks. The thread pool is shared by the whole process, and one
 * comparison at a time can borrow it.
 */
#include "PixProcessors.h"

#include "PixRules.h"
#include "VtThreads.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// A * B / C in 64 bits, rounded to the nearest. C may be 0 only when B is 0 too, as the shortcut
// for equal values then returns before the division.
std::int32_t PixMulDiv(std::int32_t A, std::int32_t B, std::int32_t C)
{
  if (B == C) return A;
  const std::int64_t num = std::int64_t{A} * B;
  const std::int64_t den = C;
  // Division cuts towards zero and r takes the sign of num: -5 * 50 / 100 gives q = -2 and r =
  // -50, and the rounding step makes it -3.
  const std::int64_t q = num / den, r = num % den;
  // Round half away from zero: |2r| >= |den| moves one step away from zero.
  if (2 * std::llabs(r) >= std::llabs(den)) return static_cast<std::int32_t>((num < 0) != (den < 0) ? q - 1 : q + 1);
  return static_cast<std::int32_t>(q);
}

// ---------------------------------------------------------------------------
// Replacements

namespace {

TPixel24 PixColor24(TColor Color)
{
  TPixel24 p{};
  p.SetVal(ColorToRGB(Color));
  return p;
}

bool SameColor(const TPixel24& A, std::uint8_t R, std::uint8_t G, std::uint8_t B)
{
  return A.R == R && A.G == G && A.B == B;
}

// Subtracts the smaller from the larger, so the result stays within 0 to 255.
std::uint8_t AbsDiff(std::uint8_t A, std::uint8_t B) { return static_cast<std::uint8_t>(A > B ? A - B : B - A); }

}  // namespace

// Turns each item so that Left is the colour expected in the left picture, whichever side is the
// source. The lookups then need one test per pair. An empty list gives an empty table, which
// matches nothing.
TPixReplacementDynArray ReplacementsOf(const TPixReplacementList& List)
{
  TPixReplacementDynArray table;
  for (int i = 0; i < List.Count(); ++i) {
    const TPixReplacementItem& item = *List.Items(i);
    const TPixel24 find = PixColor24(item.FindColor()), replace = PixColor24(item.ReplaceColor());
    table.push_back(item.LeftIsSrc() ? TPixReplacement{find, replace} : TPixReplacement{replace, find});
  }
  return table;
}

// The direction counts: a pair does not match when its two colours appear on swapped sides. Alpha
// is not looked at.
bool Replaced32(const TPixReplacementDynArray& Table, const TPixel32& Left, const TPixel32& Right)
{
  return std::any_of(Table.begin(), Table.end(), [&](const TPixReplacement& P) {
    return SameColor(P.Left, Left.R, Left.G, Left.B) && SameColor(P.Right, Right.R, Right.G, Right.B);
  });
}

bool Replaced24(const TPixReplacementDynArray& Table, const TPixel24& Left, const TPixel24& Right)
{
  return std::any_of(Table.begin(), Table.end(), [&](const TPixReplacement& P) {
    return SameColor(P.Left, Left.R, Left.G, Left.B) && SameColor(P.Right, Right.R, Right.G, Right.B);
  });
}

// ---------------------------------------------------------------------------
// The worker pool

namespace {

std::int32_t PixActiveCores()
{
  // The affinity mask counts the processors this process may run on, which can be fewer than the
  // machine has. The fallback may answer 0 when the number is unknown, hence the floor of 1.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<std::int32_t>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace

// One band of rows for the row loop.
struct TPixBand {
  TPixProcessor* Processor = nullptr;
  // Each points at the first pixel of the band, not of its bitmap; the strides are in bytes.
  const std::uint8_t* Left = nullptr;
  const std::uint8_t* Right = nullptr;
  std::uint8_t* Out = nullptr;
  std::int32_t PixelSize = 4;
  std::int64_t LeftStride = 0, RightStride = 0, OutStride = 0;
  std::int32_t Width = 0, Rows = 0;
};

namespace {

// The row loop with P's pixel functions.
template <class P>
void PixRunRows(P& Processor, const TPixBand& B)
{
  const std::uint8_t* l = B.Left;
  const std::uint8_t* r = B.Right;
  std::uint8_t* o = B.Out;
  for (std::int32_t y = 0; y < B.Rows; ++y) {
    // The pixel size is tested once per row, outside the pixel loop.
    if (B.PixelSize == 3) {
      const auto* lp = reinterpret_cast<const TPixel24*>(l);
      const auto* rp = reinterpret_cast<const TPixel24*>(r);
      auto* op = reinterpret_cast<TPixel24*>(o);
      for (std::int32_t x = 0; x < B.Width; ++x) Processor.CalcPixel24(lp + x, rp + x, op + x);
    } else {
      const auto* lp = reinterpret_cast<const TPixel32*>(l);
      const auto* rp = reinterpret_cast<const TPixel32*>(r);
      auto* op = reinterpret_cast<TPixel32*>(o);
      for (std::int32_t x = 0; x < B.Width; ++x) Processor.CalcPixel32(lp + x, rp + x, op + x);
    }
    l += B.LeftStride;
    r += B.RightStride;
    o += B.OutStride;
  }
}

// A manual-reset event.
class TPixEvent {
public:
  explicit TPixEvent(bool Signalled) : FSet(Signalled) {}
  void Set()
  {
    {
      // The flag changes under the lock, so a thread between testing it and falling asleep cannot
      // miss the signal.
      const std::scoped_lock lock(FLock);
      FSet = true;
    }
    FCond.notify_all();
  }
  void Reset()
  {
    const std::scoped_lock lock(FLock);
    FSet = false;
  }
  void Wait()
  {
    std::unique_lock lock(FLock);
    // The condition catches spurious wake-ups, and returns at once when Set came before Wait.
    FCond.wait(lock, [this] { return FSet; });
  }

private:
  std::mutex FLock;
  std::condition_variable FCond;
  bool FSet;
};

// Works one band at a time: FWork says that a band is ready, FDone that it is finished. The
// borrower must wait for FDone before it hands over the next.
class TPixProcessorThread : public TVtThread {
public:
  TPixProcessorThread() : TVtThread(true, 4 * 1024 * 1024) {}
  // Hands the thread a band.
  void ExecuteProcessor(const TPixBand& Band)
  {
    // The order matters. The band must be complete before FWork wakes the thread, and FDone must
    // be reset before that too: a quick worker could otherwise finish first, the reset would wipe
    // out its signal and WaitDone would never return.
    FBand = Band;
    FDone.Reset();
    FWork.Set();
  }
  void WaitDone() { FDone.Wait(); }
  // Wakes the thread so that it ends.
  void Stop()
  {
    // Set before the wake-up, or the thread could take the signal for a new band and run the old
    // one again.
    Terminate();
    FWork.Set();
  }

protected:
  void DoExecute() override
  {
    for (;;) {
      FWork.Wait();
      if (Terminated()) return;
      // Reset before FDone is set, because from then on the next band may arrive and its signal
      // must not be lost.
      FWork.Reset();
      FBand.Processor->RunRows(FBand);
      FDone.Set();
    }
  }

private:
  // FDone starts signalled, so waiting for a thread that never got a band returns at once.
  TPixEvent FWork{false}, FDone{true};
  TPixBand FBand;
};

struct TPixPool {
  std::mutex Lock;
  std::int32_t Cores = PixActiveCores();
  std::vector<TPixProcessorThread*> Threads;
  int State = 0;  // 0 none made, 1 made and idle, 2 lent out

  void Free()
  {
    // Every thread is told to stop before the first is deleted, so that they wind down side by
    // side.
    for (TPixProcessorThread* t : Threads) t->Stop();
    for (TPixProcessorThread* t : Threads) delete t;
    Threads.clear();
    State = 0;
  }
  ~TPixPool() { Free(); }
};

TPixPool& Pool()
{
  // Made at the first use; the language guarantees a single initialisation even when several
  // threads arrive together.
  static TPixPool pool;
  return pool;
}

// Makes the threads at the first request and lends them all to one caller. While they are lent
// out, or when there is one core, the answer is empty and the caller works alone instead of
// waiting.
std::vector<TPixProcessorThread*> AcquireWorkerThreads()
{
  TPixPool& pool = Pool();
  const std::scoped_lock lock(pool.Lock);
  if (pool.State == 0) {
    // Starts at 1 because the calling thread works a band itself: 8 cores make 7 threads.
    for (std::int32_t i = 1; i < pool.Cores; ++i) {
      auto* t = new TPixProcessorThread;
      pool.Threads.push_back(t);
      t->Start();
    }
    pool.State = 1;
  }
  if (pool.State == 1 && !pool.Threads.empty()) {
    pool.State = 2;
    return pool.Threads;
  }
  return {};
}

void WaitForWorkerThreads(const std::vector<TPixProcessorThread*>& Threads)
{
  // A caller that got no threads must not touch State, as another comparison may hold the pool at
  // that moment.
  if (Threads.empty()) return;
  // Waits without the pool's lock, so that others can ask meanwhile and get their empty answer.
  for (TPixProcessorThread* t : Threads) t->WaitDone();
  TPixPool& pool = Pool();
  const std::scoped_lock lock(pool.Lock);
  pool.State = 1;
}

}  // namespace

std::int32_t PixCpuCount()
{
  TPixPool& pool = Pool();
  const std::scoped_lock lock(pool.Lock);
  return std::min(pool.Cores, 8);
}

std::int32_t PixWorkerThreadCount()
{
  TPixPool& pool = Pool();
  const std::scoped_lock lock(pool.Lock);
  // 0 until a comparison large enough for the pool has run.
  return static_cast<std::int32_t>(pool.Threads.size());
}

// Drops the threads; the next request makes new ones for the new count. 0 or less asks the system
// again. No comparison may hold the threads at this time, since Free deletes them whatever State
// says.
void PixSetCoreCount(std::int32_t Cores)
{
  TPixPool& pool = Pool();
  const std::scoped_lock lock(pool.Lock);
  pool.Free();
  pool.Cores = Cores > 0 ? Cores : PixActiveCores();
}

// ---------------------------------------------------------------------------
// The driver

void TPixProcessor::RunRows(const TPixBand& Band) { PixRunRows(*this, Band); }
// Repeated for each class so that the row loop is built with the class's own type and pixel
// functions.
void TPixToleranceProcessor::RunRows(const TPixBand& Band) { PixRunRows(*this, Band); }
void TPixRangeProcessor::RunRows(const TPixBand& Band) { PixRunRows(*this, Band); }
void TPixBlendProcessor::RunRows(const TPixBand& Band) { PixRunRows(*this, Band); }

TFileDiff TPixProcessor::Execute(TJob* /*Job*/, const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out,
                                 const TPixRect& Rect, const std::array<std::int64_t, 2>& Lefts,
                                 const std::array<std::int64_t, 2>& Tops)
{
  return RunBands(Left, Right, Out, Rect, Lefts, Tops);
}

// Rect is in canvas coordinates, and Lefts and Tops say where each picture lies on the canvas,
// left picture first. Out is the canvas itself. The answer is diffUnknown; a class with a verdict
// of its own gives it in Execute.
TFileDiff TPixProcessor::RunBands(const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out,
                                  const TPixRect& Rect, const std::array<std::int64_t, 2>& Lefts,
                                  const std::array<std::int64_t, 2>& Tops)
{
  FBands.clear();
  if (Rect.Empty()) return diffUnknown;
  // Address of the overlap's first pixel within a bitmap placed at X, Y: with Rect.Left 30 and X
  // 20 it lies 10 pixels, or 40 bytes, into the row.
  const auto at = [&Rect](const TPixBitmap& B, std::int64_t X, std::int64_t Y) {
    return const_cast<TPixBitmap&>(B).Bits() + ((Rect.Top - Y) * B.Stride() + (Rect.Left - X) * 4);
  };
  // PixelSize keeps its default of 4, so this path uses CalcPixel32.
  TPixBand band;
  band.Processor = this;
  band.Left = at(Left, Lefts[0], Tops[0]);
  band.Right = at(Right, Lefts[1], Tops[1]);
  band.Out = at(Out, 0, 0);
  band.LeftStride = Left.Stride();
  band.RightStride = Right.Stride();
  band.OutStride = Out.Stride();
  band.Width = static_cast<std::int32_t>(Rect.Right - Rect.Left);
  const auto rows = static_cast<std::int32_t>(Rect.Bottom - Rect.Top);

  const std::int32_t cpus = PixCpuCount();
  std::vector<TPixProcessorThread*> workers;
  // Small pictures are not worth the hand-over. With 8 processors it takes more than 16 rows and
  // more than 16384 pixels: 200 x 100 is spread, 100 x 100 is not.
  if (rows > 2 * cpus && std::int64_t{band.Width} * rows > std::int64_t{cpus} * 2048) workers = AcquireWorkerThreads();
  // Declared outside the try block, so that the clones outlive the wait in the handler.
  std::vector<std::unique_ptr<TPixProcessor>> clones;
  try {
    const auto n = static_cast<std::int64_t>(workers.size());
    std::int32_t done = 0;
    for (std::int64_t j = 0; j < n; ++j) {
      clones.push_back(CloneCreate());
      // Rounding the running end, not the band height, loses no row: 10 rows for 3 workers end at
      // 2, 5 and 7, which leaves 3 for the calling thread.
      const auto end = static_cast<std::int32_t>((j + 1) * rows / (n + 1));
      TPixBand part = band;
      part.Processor = clones.back().get();
      part.Rows = end - done;
      FBands.push_back(part.Rows);
      band.Left += part.Rows * band.LeftStride;
      band.Right += part.Rows * band.RightStride;
      band.Out += part.Rows * band.OutStride;
      done = end;
      // An empty band keeps its worker idle, its done event signalled.
      if (part.Rows > 0) workers[static_cast<std::size_t>(j)]->ExecuteProcessor(part);
    }
    band.Rows = rows - done;
    FBands.push_back(band.Rows);
    RunRows(band);
  } catch (...) {
    // Workers already started still use the clones and bitmaps, so they must finish before the
    // exception unwinds. This also gives the threads back to the pool.
    WaitForWorkerThreads(workers);
    throw;
  }
  WaitForWorkerThreads(workers);
  // Only after the wait, because a running worker still writes its clone's flags.
  for (const auto& clone : clones) CloneJoin(*clone);
  return diffUnknown;
}

// ---------------------------------------------------------------------------
// Tolerance

std::array<TPixel24, 160> TPixToleranceProcessor::GhostTable(TColor Color, bool Ghost)
{
  const TColor rgb = ColorToRGB(Color);
  std::int32_t c[3] = {Red(rgb), Green(rgb), Blue(rgb)};
  if (Ghost) {
    // Ghosting stretches the colour until its largest channel is 255, then dims it to each
    // brightness from 96 to 255: (128, 0, 0) becomes (255, 0, 0), and (96, 0, 0) in the first
    // entry. Black has no largest channel to divide by and is taken as white, which gives greys.
    // Without ghosting all entries hold the plain colour.
    const std::int32_t most = std::max({c[0], c[1], c[2]});
    for (std::int32_t& v : c) v = most == 0 ? 255 : v * 255 / most;
  }
  std::array<TPixel24, 160> table{};
  for (std::int32_t i = 96; i <= 255; ++i) {
    TPixel24& e = table[static_cast<std::size_t>(i - 96)];
    const auto at = [&](std::int32_t V) { return static_cast<std::uint8_t>(Ghost ? V * i / 255 : V); };
    e.R = at(c[0]);
    e.G = at(c[1]);
    e.B = at(c[2]);
  }
  return table;
}

TPixToleranceProcessor::TPixToleranceProcessor(const TPixSessionState& State, TPixReplacementDynArray Replacements)
{
  auto tables = std::make_shared<TPixToleranceTables>();
  const bool ghost = State.Ghost();
  tables->Colors[tcSig] = GhostTable(State.StateColor(pscSigDiff), ghost);
  tables->Colors[tcSame] = GhostTable(State.StateColor(pscSame), ghost);
  // Ignored differences are painted as equal, but CalcPixel32 still notes them in FInsigSeen, so
  // the verdict remains diffInsig.
  tables->Colors[tcInsig] = GhostTable(State.StateColor(State.InsigIgnored() ? pscSame : pscSimilar), ghost);
  tables->Replacements = std::move(Replacements);
  tables->Tolerance = State.Tolerance();
  FTables = std::move(tables);
}

std::unique_ptr<TPixProcessor> TPixToleranceProcessor::CloneCreate() const
{
  return std::make_unique<TPixToleranceProcessor>(FTables);
}

void TPixToleranceProcessor::CloneJoin(const TPixProcessor& Clone)
{
  // Clone must come from this class's CloneCreate. The flags are or-ed, so the order of joining
  // does not matter.
  const auto& c = static_cast<const TPixToleranceProcessor&>(Clone);
  FInsigSeen = FInsigSeen || c.FInsigSeen;
  FSigSeen = FSigSeen || c.FSigSeen;
}

void TPixToleranceProcessor::CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out)
{
  const TPixToleranceTables& t = *FTables;
  const std::uint8_t dA = AbsDiff(Left->A, Right->A), dR = AbsDiff(Left->R, Right->R), dG = AbsDiff(Left->G, Right->G),
                     dB = AbsDiff(Left->B, Right->B);
  const std::int32_t sum = Left->A + Left->R + Left->G + Left->B + Right->A + Right->R + Right->G + Right->B;
  // The mean of eight channels is at most 255, so the index stays within 0 to 159. Two opaque
  // black pixels have a mean of 63, which is raised to 96 and gives entry 0.
  const std::int32_t i = std::max(96, sum / 8) - 96;
  const TPixel24* e;
  if ((dA | dR | dG | dB) == 0) {
    e = &t.Colors[tcSame][static_cast<std::size_t>(i)];
  } else if ((dA <= t.Tolerance && dR <= t.Tolerance && dG <= t.Tolerance && dB <= t.Tolerance) ||
             (!t.Replacements.empty() && Replaced32(t.Replacements, *Left, *Right))) {
    // All four channels must be within the tolerance: with 10, a difference of 10 still passes and
    // 11 does not. A replacement pair passes regardless of that.
    e = &t.Colors[tcInsig][static_cast<std::size_t>(i)];
    FInsigSeen = true;
  } else {
    e = &t.Colors[tcSig][static_cast<std::size_t>(i)];
    FSigSeen = true;
  }
  Out->R = e->R;
  Out->G = e->G;
  Out->B = e->B;
  Out->A = 255;
}

void TPixToleranceProcessor::CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out)
{
  const TPixToleranceTables& t = *FTables;
  const std::uint8_t dR = AbsDiff(Left->R, Right->R), dG = AbsDiff(Left->G, Right->G), dB = AbsDiff(Left->B, Right->B);
  const std::int32_t sum = Left->R + Left->G + Left->B + Right->R + Right->G + Right->B;
  const std::int32_t i = std::max(96, sum / 6) - 96;
  if ((dR | dG | dB) == 0) {
    *Out = t.Colors[tcSame][static_cast<std::size_t>(i)];
  } else if ((dR <= t.Tolerance && dG <= t.Tolerance && dB <= t.Tolerance) ||
             (!t.Replacements.empty() && Replaced24(t.Replacements, *Left, *Right))) {
    *Out = t.Colors[tcInsig][static_cast<std::size_t>(i)];
    FInsigSeen = true;
  } else {
    *Out = t.Colors[tcSig][static_cast<std::size_t>(i)];
    FSigSeen = true;
  }
}

TFileDiff TPixToleranceProcessor::Execute(TJob* Job, const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out,
                                          const TPixRect& Rect, const std::array<std::int64_t, 2>& Lefts,
                                          const std::array<std::int64_t, 2>& Tops)
{
  // Cleared for each run, before the clones join in, so that a processor used again does not keep
  // its former verdict.
  FInsigSeen = FSigSeen = false;
  TPixProcessor::Execute(Job, Left, Right, Out, Rect, Lefts, Tops);
  // One significant pixel outweighs any number of insignificant ones; an empty rectangle gives
  // diffNo.
  return FSigSeen ? diffSig : FInsigSeen ? diffInsig : diffNo;
}

// ---------------------------------------------------------------------------
// Range

void TPixRangeProcessor::CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out)
{
  const std::int32_t s = AbsDiff(Left->A, Right->A) + AbsDiff(Left->R, Right->R) + AbsDiff(Left->G, Right->G) +
                         AbsDiff(Left->B, Right->B);
  // Equal pixels are black. The 48 keeps the smallest difference visible: a sum of 1 gives 48 and
  // 100 gives 73, while the largest sum of 1020 would give 303 and is capped.
  const auto v = static_cast<std::uint8_t>(s == 0 ? 0 : std::min(s / 4 + 48, 255));
  *Out = {0, v, v, 255};
}

void TPixRangeProcessor::CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out)
{
  const std::int32_t s = AbsDiff(Left->R, Right->R) + AbsDiff(Left->G, Right->G) + AbsDiff(Left->B, Right->B);
  const auto v = static_cast<std::uint8_t>(s == 0 ? 0 : std::min(s / 3 + 48, 255));
  Out->R = v;
  Out->G = v;
  Out->B = 0;
}

// ---------------------------------------------------------------------------
// Blend

TPixBlendProcessor::TPixBlendProcessor(std::int32_t Pct) : FPct(std::clamp(Pct, 0, 100))
{
  // Works out both shares of every byte value beforehand: at 25 percent, 200 gives 150 for the
  // left and 50 for the right.
  auto tables = std::make_shared<std::array<std::array<std::uint8_t, 256>, 2>>();
  for (std::int32_t i = 0; i < 256; ++i) {
    (*tables)[0][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(PixMulDiv(i, 100 - FPct, 100));
    (*tables)[1][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(PixMulDiv(i, FPct, 100));
  }
  FTables = std::move(tables);
}

std::unique_ptr<TPixProcessor> TPixBlendProcessor::CloneCreate() const
{
  return std::make_unique<TPixBlendProcessor>(FPct, FTables);
}

void TPixBlendProcessor::CalcPixel32(const TPixel32* Left, const TPixel32* Right, TPixel32* Out)
{
  const auto& a = (*FTables)[0];
  const auto& b = (*FTables)[1];
  // Both shares can round up: at 50 percent, 255 gives 128 twice, and 256 would wrap to 0 without
  // the cap.
  const auto add = [](std::int32_t X, std::int32_t Y) { return static_cast<std::uint8_t>(std::min(X + Y, 255)); };
  if (Left->A == 255 && Right->A == 255) {
    *Out = {add(a[Left->B], b[Right->B]), add(a[Left->G], b[Right->G]), add(a[Left->R], b[Right->R]), 255};
    return;
  }
  const std::int32_t wa = a[Left->A], wb = b[Right->A];
  // Both weights at 0 would make alpha the zero divisor below.
  if (wa == 0 && wb == 0) {
    *Out = {};
    return;
  }
  const std::int32_t alpha = std::min(wa + wb, 255);
  const auto mix = [&](std::int32_t L, std::int32_t R) {
    // Colours are weighted by alpha, so a transparent pixel does not darken the other: at 50
    // percent, an opaque left over a transparent right has wa = 128 and alpha = 128, and keeps its
    // colour.
    return static_cast<std::uint8_t>(std::min((L * wa + R * wb) / alpha, 255));
  };
  *Out = {mix(Left->B, Right->B), mix(Left->G, Right->G), mix(Left->R, Right->R), static_cast<std::uint8_t>(alpha)};
}

void TPixBlendProcessor::CalcPixel24(const TPixel24* Left, const TPixel24* Right, TPixel24* Out)
{
  const auto& a = (*FTables)[0];
  const auto& b = (*FTables)[1];
  const auto add = [](std::int32_t X, std::int32_t Y) { return static_cast<std::uint8_t>(std::min(X + Y, 255)); };
  Out->R = add(a[Left->R], b[Right->R]);
  Out->G = add(a[Left->G], b[Right->G]);
  Out->B = add(a[Left->B], b[Right->B]);
}

TFileDiff TPixBlendProcessor::Execute(TJob* Job, const TPixBitmap& Left, const TPixBitmap& Right, TPixBitmap& Out,
                                      const TPixRect& Rect, const std::array<std::int64_t, 2>& Lefts,
                                      const std::array<std::int64_t, 2>& Tops)
{
  // At 0 or 100 percent one picture is copied unchanged, including the colours of fully
  // transparent pixels, which CalcPixel32 would set to zero.
  if (FPct > 0 && FPct < 100) return TPixProcessor::Execute(Job, Left, Right, Out, Rect, Lefts, Tops);
  const int side = FPct == 0 ? 0 : 1;
  const TPixBitmap& from = side == 0 ? Left : Right;
  for (std::int64_t y = Rect.Top; y < Rect.Bottom; ++y) {
    const TPixel32* src = from.ScanLine(static_cast<std::int32_t>(y - Tops[side])) + (Rect.Left - Lefts[side]);
    std::copy_n(src, Rect.Right - Rect.Left, Out.ScanLine(static_cast<std::int32_t>(y)) + Rect.Left);
  }
  // Although one side may be all that is shown, the caller is left to compare the two pictures.
  return diffUnknown;
}

std::unique_ptr<TPixProcessor> PixCreateProcessor(TPixDiffMode Mode, const TPixSessionState& State,
                                                  const TPixReplacementList& Replacements, std::int32_t BlendPct)
{
  switch (Mode) {
    case diffBlend: return std::make_unique<TPixBlendProcessor>(BlendPct);
    case diffRange: return std::make_unique<TPixRangeProcessor>();
    // Serves every mode not named above. The replacements are copied into a table here, so the
    // workers do not read the list.
    default: return std::make_unique<TPixToleranceProcessor>(State, ReplacementsOf(Replacements));
  }
}
