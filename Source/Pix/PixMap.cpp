/*
 * Works off the picture needs in the map job and keeps the outcome in FDiffBitmap and FDiffResult.
 * ProcessNeedsRun lets TransformRun go before BitmapRun, as the canvas is painted from the working
 * bitmaps, and then hands over to the tag tree. UpdateCompareInfo merges the verdict into the
 * session's status, and GetStatCounts classifies the pixels afresh from the same placement.
 * FRunning tells the other methods that the job may be replacing the bitmaps.
 */
#include "PixMap.h"

#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvRuntimeVars.h"
#include "PixContent.h"
#include "PixProcessors.h"
#include "PixSession.h"
#include "PixTags.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// A side's placed rectangle; empty without a working bitmap.
struct TPixPlaced {
  const TPixBitmap* Bitmap = nullptr;
  // Canvas coordinates, with R and B one past the last pixel; 64 bits, so that an offset plus a
  // size cannot overflow.
  std::int64_t L = 0, T = 0, R = 0, B = 0;
  bool Contains(std::int64_t X, std::int64_t Y) const { return Bitmap && X >= L && X < R && Y >= T && Y < B; }
};

// Intersects both rectangles and the canvas. A left picture over columns 0 to 100 and a right one
// over 30 to 110 give 30 to 100. Pictures that lie apart give Left beyond Right, so callers ask
// Empty() before they use the result.
TPixRect PixOverlap(const std::array<TPixPlaced, 2>& P, std::int64_t Width, std::int64_t Height)
{
  return {std::max({std::int64_t{0}, P[0].L, P[1].L}), std::max({std::int64_t{0}, P[0].T, P[1].T}),
          std::min({Width, P[0].R, P[1].R}), std::min({Height, P[0].B, P[1].B})};
}

}  // namespace

TPixMapTree::TPixMapTree(TTagSession& ASession) : TTagMapTree(ASession) {}

TPixMapTree::~TPixMapTree() = default;

TPixSession& TPixMapTree::GetSession() const { return static_cast<TPixSession&>(Session()); }
TPixContent* TPixMapTree::GetCon(TFile2Side Side) const { return GetSession().GetCon(static_cast<TFileSide>(Side)); }
TPixRules& TPixMapTree::GetPixRules() const { return GetSession().GetRules(); }
TPixSessionState& TPixMapTree::GetState() const { return GetSession().GetState(); }

std::int64_t TPixMapTree::GetLeft(TFile2Side Side, std::int32_t Offset)
{
  // An offset of 30 puts the right side at 30 and the left at 0; -30 puts the left at 30 and the
  // right at 0. So no place is negative, and one side is at 0 for every offset.
  if (Offset >= 0) return Side == fsRight ? Offset : 0;
  return Side == fsLeft ? -std::int64_t{Offset} : 0;
}

std::int64_t TPixMapTree::GetLeft2(TFile2Side Side) const { return GetLeft(Side, GetSession().OffsetX()); }
std::int64_t TPixMapTree::GetTop2(TFile2Side Side) const { return GetTop(Side, GetSession().OffsetY()); }

void TPixMapTree::NeedsChangedEx()
{
  TTagMapTree::NeedsChangedEx();
  // Outside a job a pending picture need means that the painted difference is out of date; during
  // a job BitmapRun replaces it itself.
  if (!PixNeeds().Empty() && !FRunning) {
    FDiffBitmap.reset();
    FDiffResult = diffUnknown;
  }
}

void TPixMapTree::JobStatusCompleting(TJobContextStatus Status)
{
  if (Status == jcsSuccess) return;
  const std::scoped_lock lock(Session().LockObject());
  FDiffBitmap.reset();
  FDiffResult = diffUnknown;
}

void TPixMapTree::ProcessNeedsRun(void* Sender, TJob* Job)
{
  {
    // The lock makes this wait for a GetStatCounts under way; one that starts later sees the flag
    // and returns zero counts.
    const std::scoped_lock lock(Session().LockObject());
    FRunning = true;
  }
  const auto running = VtOnScopeExit([this] { FRunning = false; });
  // A side with a load error skips the picture steps and leaves their needs set, while the tag
  // tree still runs. A side without content does not count as an error.
  bool loaded = true;
  for (TFile2Side side : {fsLeft, fsRight})
    if (const TPixContent* con = GetCon(side); con && !con->ErrorMsg().empty()) loaded = false;
  if (loaded) {
    if (PixNeeds().Contains(TPixMapNeed::needMapTransform)) TransformRun(Job);
    // Read afresh, because TransformRun has just added this need: new working bitmaps need a new
    // difference picture.
    if (PixNeeds().Contains(TPixMapNeed::needMapBitmap)) BitmapRun(Job);
    if (!GetState().CompareTags()) RestrictNeeds(TTagMapNeeds{TTagMapNeed::needMapInfo});
  }
  TTagMapTree::ProcessNeedsRun(Sender, Job);
}

void TPixMapTree::TransformRun(TJob* Job)
{
  // Cleared first, so that a change during the step asks again, as a
  // failure does.
  ExcludePixNeeds(TPixMapNeeds{TPixMapNeed::needMapTransform});
  IncludePixNeeds(TPixMapNeeds{TPixMapNeed::needMapBitmap});
  const auto again = VtOnScopeFail([this] { IncludePixNeeds(TPixMapNeeds{TPixMapNeed::needMapTransform}); });
  std::array<std::int32_t, 2> scales{100, 100};
  TPixContent* cons[2] = {GetCon(fsLeft), GetCon(fsRight)};
  if (GetSession().AutoScale() && cons[0] && cons[1] && cons[0]->Graphic() && cons[1]->Graphic()) {
    std::int64_t w[2], h[2];
    for (int i = 0; i < 2; ++i) {
      // A quarter turn swaps the sides, so the ratios are taken from the picture as it will stand
      // after the turn.
      const bool turned = cons[i]->Rotate() == rot90 || cons[i]->Rotate() == rot270;
      w[i] = turned ? cons[i]->Graphic()->Height() : cons[i]->Graphic()->Width();
      h[i] = turned ? cons[i]->Graphic()->Width() : cons[i]->Graphic()->Height();
    }
    // An empty side has no ratio: nothing is scaled.
    if (w[0] > 0 && w[1] > 0 && h[0] > 0 && h[1] > 0) {
      // Percentages, rounded down. For 200 x 100 against 400 x 300, rx is 200 and ry is 300; the
      // smaller one wins, and side 0 is scaled by 200 to 400 x 200.
      const std::int64_t rx = std::max(w[0], w[1]) * 100 / std::min(w[0], w[1]);
      const std::int64_t ry = std::max(h[0], h[1]) * 100 / std::min(h[0], h[1]);
      if (rx < ry) scales[w[0] < w[1] ? 0 : 1] = static_cast<std::int32_t>(rx);
      else scales[h[0] < h[1] ? 0 : 1] = static_cast<std::int32_t>(ry);
    }
  }
  for (int i = 0; i < 2; ++i)
    if (cons[i]) {
      CheckForCancel(Job);
      cons[i]->ProcessTransformRun(Job, scales[static_cast<std::size_t>(i)]);
    }
}

void TPixMapTree::BitmapRun(TJob* Job)
{
  CheckForCancel(Job);
  ExcludePixNeeds(TPixMapNeeds{TPixMapNeed::needMapBitmap});
  const auto again = VtOnScopeFail([this] { IncludePixNeeds(TPixMapNeeds{TPixMapNeed::needMapBitmap}); });
  {
    // The old result goes first, so that the early return for an empty canvas, an exception or a
    // cancel leaves no outdated picture behind.
    const std::scoped_lock lock(Session().LockObject());
    FDiffBitmap.reset();
    FDiffResult = diffUnknown;
  }
  std::array<TPixPlaced, 2> p;
  std::int64_t width = 0, height = 0;
  for (TFile2Side side : {fsLeft, fsRight}) {
    TPixPlaced& s = p[side];
    const TPixContent* con = GetCon(side);
    s.Bitmap = con ? con->Bitmap() : nullptr;
    s.L = GetLeft2(side);
    s.T = GetTop2(side);
    s.R = s.L + (s.Bitmap ? s.Bitmap->Width() : 0);
    s.B = s.T + (s.Bitmap ? s.Bitmap->Height() : 0);
    // Without this test an offset alone would widen the canvas for a side that has no picture.
    if (s.Bitmap) {
      width = std::max(width, s.R);
      height = std::max(height, s.B);
    }
  }
  if (width <= 0 || height <= 0) return;
  // The sides are tested before the product, which then fits 64 bits. The limit is in bytes and a
  // pixel takes 4, hence the division.
  if (width > std::numeric_limits<std::int32_t>::max() || height > std::numeric_limits<std::int32_t>::max() ||
      width * height > PixMaxPictureBytes.load() / 4)
    throw EVtException(Format(VtLoadResString(SPixTooLarge), {width, height}));
  auto diff = std::make_unique<TPixBitmap>(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
  TFileDiff result = diffUnknown;
  const TPixRect overlap = PixOverlap(p, width, height);
  const bool both = p[0].Bitmap && p[1].Bitmap;
  if (both && !overlap.Empty()) {
    const TPixSession& session = GetSession();
    std::unique_ptr<TPixProcessor> processor = PixCreateProcessor(GetState().DiffMode(), GetState(),
                                                                  GetPixRules().Replacements(), session.BlendPct());
    result = processor->Execute(Job, *p[0].Bitmap, *p[1].Bitmap, *diff, overlap, {p[0].L, p[1].L}, {p[0].T, p[1].T});
  }
  // Outside the overlap: the picture a pixel lies in, left first, else the
  // background.
  TPixel32 brush{};
  brush.SetVal(ColorToRGB(GetState().StateColor(pscBG)));
  brush.A = 255;
  const bool painted = both && !overlap.Empty();
  for (std::int64_t y = 0; y < height; ++y) {
    TPixel32* row = diff->ScanLine(static_cast<std::int32_t>(y));
    const bool inRows = painted && y >= overlap.Top && y < overlap.Bottom;
    for (std::int64_t x = 0; x < width; ++x) {
      // Leaves the processor's pixels alone. With an overlap of 30 to 100, x goes from 30 to 99
      // and the loop's increment goes on at 100.
      if (inRows && x == overlap.Left) {
        x = overlap.Right - 1;
        continue;
      }
      if (p[0].Contains(x, y)) row[x] = p[0].Bitmap->ScanLine(static_cast<std::int32_t>(y - p[0].T))[x - p[0].L];
      else if (p[1].Contains(x, y)) row[x] = p[1].Bitmap->ScanLine(static_cast<std::int32_t>(y - p[1].T))[x - p[1].L];
      else row[x] = brush;
    }
  }
  // Moved apart on either side, or of different sizes: different.
  const TPixSession& session = GetSession();
  // Testing both first guards the pointers. A difference in size or place overrules even a diffNo
  // from the tolerance processor, and the row comparison below can rely on equal sizes.
  if (!both || p[0].Bitmap->Width() != p[1].Bitmap->Width() || p[0].Bitmap->Height() != p[1].Bitmap->Height() ||
      session.OffsetX() != 0 || session.OffsetY() != 0) {
    result = diffSig;
  } else if (result == diffUnknown) {
    result = diffNo;
    // Just the pixels' bytes, without padding at the row's end; alpha is among them, so a
    // difference in alpha alone gives diffSig.
    const auto bytes = static_cast<std::size_t>(p[0].Bitmap->Width()) * 4;
    for (std::int32_t y = 0; y < p[0].Bitmap->Height(); ++y) {
      CheckForCancel(Job);
      if (std::memcmp(p[0].Bitmap->ScanLine(y), p[1].Bitmap->ScanLine(y), bytes) != 0) {
        result = diffSig;
        break;
      }
    }
  }
  {
    const std::scoped_lock lock(Session().LockObject());
    FDiffBitmap = std::move(diff);
    FDiffResult = result;
  }
}

void TPixMapTree::UpdateCompareInfo()
{
  TTagMapTree::UpdateCompareInfo();
  TPixSession& session = GetSession();
  const TFileCompareStatus picture = FileDiffToCompareStatus(FDiffResult);
  // Raises the status but never lowers it, so the base must have run before.
  if (picture > session.GetCompareStatus(false)) session.SetCompareStatus2(picture);
}

// Gives each side its whole area first, then takes the overlap off both and classifies its pixels
// one by one. A left picture of 100 x 100 and a right one of 80 x 100 at offset 20 overlap in 8000
// pixels, which leaves 2000 for the left and 0 for the right.
TPixStatCounts TPixMapTree::GetStatCounts(bool InsigIgnored) const
{
  TPixStatCounts counts{};
  const std::scoped_lock lock(Session().LockObject());
  if (FRunning) return counts;
  std::array<TPixPlaced, 2> p;
  for (TFile2Side side : {fsLeft, fsRight}) {
    TPixPlaced& s = p[side];
    const TPixContent* con = GetCon(side);
    s.Bitmap = con ? con->Bitmap() : nullptr;
    if (!s.Bitmap) continue;
    s.L = GetLeft2(side);
    s.T = GetTop2(side);
    s.R = s.L + s.Bitmap->Width();
    s.B = s.T + s.Bitmap->Height();
    counts[side == fsLeft ? statSigLeft : statSigRight] = std::int64_t{s.Bitmap->Width()} * s.Bitmap->Height();
  }
  if (!p[0].Bitmap || !p[1].Bitmap || !FDiffBitmap) return counts;
  const TPixReplacementDynArray replacements = ReplacementsOf(GetPixRules().Replacements());
  const TPixRect o = PixOverlap(p, FDiffBitmap->Width(), FDiffBitmap->Height());
  if (o.Empty()) return counts;
  const std::int64_t area = (o.Right - o.Left) * (o.Bottom - o.Top);
  counts[statSigLeft] -= area;
  counts[statSigRight] -= area;
  const bool tolerance = GetState().DiffMode() == diffTolerance;
  const std::int32_t tol = GetState().Tolerance();
  const TPixStat insig = InsigIgnored ? statInsigIgnored : statInsigDiff;
  const auto width = static_cast<std::size_t>(o.Right - o.Left);
  for (std::int64_t y = o.Top; y < o.Bottom; ++y) {
    // Both pointers start at the first column of the overlap, each in its own picture's
    // coordinates, so one x serves both.
    const TPixel32* l = p[0].Bitmap->ScanLine(static_cast<std::int32_t>(y - p[0].T)) + (o.Left - p[0].L);
    const TPixel32* r = p[1].Bitmap->ScanLine(static_cast<std::int32_t>(y - p[1].T)) + (o.Left - p[1].L);
    for (std::size_t x = 0; x < width; ++x) {
      // Or-ed together, the three are 0 only when all are. A replacement pair counts as
      // insignificant however far apart its colours are, but only in tolerance mode.
      const int dR = std::abs(l[x].R - r[x].R), dG = std::abs(l[x].G - r[x].G), dB = std::abs(l[x].B - r[x].B);
      if ((dR | dG | dB) == 0) ++counts[statNo];
      else if (!tolerance) ++counts[statSigDiff];
      else if ((dR <= tol && dG <= tol && dB <= tol) || Replaced32(replacements, l[x], r[x])) ++counts[insig];
      else ++counts[statSigDiff];
    }
  }
  return counts;
}

TPixStatCounts TPixMapTree::GetStatCounts2() const { return GetStatCounts(GetState().InsigIgnored()); }

bool TPixMapTree::GetIsPicture(PVtNode Node) const
{
  // A row that only the right side has is still recognised; a row without either side is no
  // picture.
  PTagConNode con = GetConNode(Node, fsLeft);
  if (!con) con = GetConNode(Node, fsRight);
  return con && con->GetKeyTag() == keyTagThumb && con->GetValTag() == 0;
}

bool TPixMapTree::GetHasTags() const
{
  for (TFile2Side side : {fsLeft, fsRight})
    if (const TPixContent* con = GetCon(side); con && con->Root() && con->Root()->GetKeyCount() > 0) return true;
  return false;
}

std::string TPixMapTree::GetNames(PVtNode Node) const
{
  for (TFile2Side side : {fsLeft, fsRight})
    if (GetExists2(Node, side)) return GetNames(Node, side);
  return {};
}

bool TPixMapTree::GetExists(PVtNode Node, TVtSide /*Side*/) const
{
  return GetExists2(Node, fsLeft) || GetExists2(Node, fsRight);
}
