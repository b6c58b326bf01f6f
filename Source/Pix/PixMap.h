// The map tree of picture sessions: the tag rows of both sides (DvTagMap.h)
// and the difference picture, with the picture needs beside the tag tree's
// own: needMapTransform (both working bitmaps, then the difference picture)
// and needMapBitmap (only the difference picture). A new tree has both;
// every picture need also asks the tag tree for needMapInfo, so the compare
// status follows the picture.
//
// The map job's steps: the transform (AutoScale scales the smaller picture
// up by the ratio of the larger sides; no scaling when a side is empty),
// then the canvas: both working bitmaps placed by the offsets (a positive
// offset moves the right picture, a negative one the left), the overlap
// painted by the processor of the difference mode (PixProcessors.h), the
// rest copied from the picture it lies in or filled with the background
// colour. The canvas is checked against PixMaxPictureBytes before it is
// made ("Picture too large"). Pictures of different sizes, or moved apart
// on either side, differ; the tolerance processor's verdict stands; other
// modes compare the working bitmaps byte for byte. The session's status is
// the worse of tags and picture.
//
// Threads: the steps run on the map job's thread; the working bitmaps and
// the difference picture change under the session's lock, and
// GetStatCounts reads them under it, answering nothing while a job runs.
#pragma once

#include "DvFileMods.h"
#include "DvFileSessionHelpers.h"
#include "DvTagMap.h"
#include "VtClasses.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TPixBitmap;
class TPixContent;
class TPixRules;
class TPixSession;
class TPixSessionState;

enum class TPixMapNeed : std::uint8_t { needMapTransform, needMapBitmap };
using TPixMapNeeds = TVtSet<TPixMapNeed>;

// Pixel counts by the six row states pictures use: statNo, statInsigIgnored,
// statInsigDiff, statSigLeft, statSigRight and statSigDiff.
using TPixStat = TFileStat;
inline constexpr TPixStat PixStats[] = {statNo, statInsigIgnored, statInsigDiff, statSigLeft, statSigRight, statSigDiff};
struct TPixStatCounts {
  std::array<std::int64_t, 6> Counts{};
  static constexpr std::size_t IndexOf(TPixStat Stat)
  {
    for (std::size_t i = 0; i < 6; ++i)
      if (PixStats[i] == Stat) return i;
    return 5;
  }
  std::int64_t& operator[](TPixStat Stat) { return Counts[IndexOf(Stat)]; }
  std::int64_t operator[](TPixStat Stat) const { return Counts[IndexOf(Stat)]; }
  std::int64_t Total() const
  {
    std::int64_t total = 0;
    for (const std::int64_t c : Counts) total += c;
    return total;
  }
  friend bool operator==(const TPixStatCounts&, const TPixStatCounts&) = default;
};

class TPixMapTree : public TTagMapTree {
public:
  explicit TPixMapTree(TTagSession& ASession);
  ~TPixMapTree() override;

  TPixMapNeeds PixNeeds() const { return FPixNeeds.load(); }
  void IncludePixNeeds(TPixMapNeeds Value)
  {
    TPixMapNeeds old = FPixNeeds.load();
    while (!FPixNeeds.compare_exchange_weak(old, old + Value)) {}
  }
  // Needs worked off.
  void ExcludePixNeeds(TPixMapNeeds Value)
  {
    TPixMapNeeds old = FPixNeeds.load();
    while (!FPixNeeds.compare_exchange_weak(old, old - Value)) {}
  }

  TPixSession& GetSession() const;
  TPixContent* GetCon(TFile2Side Side) const;
  TPixRules& GetPixRules() const;
  TPixSessionState& GetState() const;

  // The difference picture; nullptr while none is painted. Read it on the
  // main thread between jobs.
  const TPixBitmap* DiffBitmap() const { return FDiffBitmap.get(); }
  TFileDiff DiffResult() const { return FDiffResult; }

  // A side's place on the canvas for an offset: the right side moves by a
  // positive offset, the left side by a negative one.
  static std::int64_t GetLeft(TFile2Side Side, std::int32_t Offset);
  static std::int64_t GetTop(TFile2Side Side, std::int32_t Offset) { return GetLeft(Side, Offset); }
  std::int64_t GetLeft2(TFile2Side Side) const;
  std::int64_t GetTop2(TFile2Side Side) const;

  // Pixels by status. Each side's pixels outside the overlap count as that
  // side's; without the difference picture (a failed job) only those totals,
  // and nothing at all while a job runs.
  TPixStatCounts GetStatCounts(bool InsigIgnored) const;
  TPixStatCounts GetStatCounts2() const;

  // The embedded thumbnail's row (key tag 5, value tag 0).
  bool GetIsPicture(PVtNode Node) const;
  // Either side holds a tag.
  bool GetHasTags() const;
  // The row's names from the left side when it has the row, else the right.
  using TTagMapTree::GetNames;
  std::string GetNames(PVtNode Node) const;
  // A row exists wherever either side has it; selections are not swapped.
  bool GetExists(PVtNode Node, TVtSide Side) const override;
  bool CanSwapSel() const override { return false; }

  // A job that did not succeed leaves no difference picture.
  void JobStatusCompleting(TJobContextStatus Status);

  // --- TTagMapTree ---
  void NeedsChangedEx() override;
  void ProcessNeedsRun(void* Sender, TJob* Job) override;
  void UpdateCompareInfo() override;

private:
  void TransformRun(TJob* Job);
  void BitmapRun(TJob* Job);

  std::atomic<TPixMapNeeds> FPixNeeds{TPixMapNeeds{TPixMapNeed::needMapTransform, TPixMapNeed::needMapBitmap}};
  std::unique_ptr<TPixBitmap> FDiffBitmap;
  std::atomic<TFileDiff> FDiffResult{diffUnknown};
  std::atomic<bool> FRunning{false};
};
