// Fills an empty hex map with the alignment of its session's two sides
// (THexMapAlign, run by the map's "Map.ProcessNeeds" job on a worker).
//
// alignNone pairs bytes by position. The other kinds walk both sides from
// the start: equal stretches are compared in 64 KiB spans (memcmp, then the
// first difference found word by word); after a mismatch a Rabin-Karp search
// (16-bit polynomial hash, base 257, 50-byte windows, a 64 Ki-entry table of
// first occurrences on the heap) finds the next pair of equal windows, and
// the gap before it is paired by position (alignFast) or aligned:
// gaps below 5,000 bytes on both sides by the byte difference (TDvByteAlign,
// DvAlign.h), larger ones by a windowed search whose look-back is bounded by
// 50 bytes, refined with windows of 10, 5, 2, 1 bytes and then by position.
//
// Rows reach the map under the session lock, taken by TryLock; while the
// main thread holds it up to 1,024 runs wait in a buffer, and only a full
// buffer waits for the lock. The sides are read through readers of the
// aligner's own (THexContentReader), never the contents' shared caches.
// Cancellation (EJobCancelled) is checked once per main-loop round, per
// 64 KiB span, per rolling step, per positional chunk and per windowed search
// round; at the same points a side whose mapped file was shortened meanwhile
// fails the run with "File changed while it was read". A failed run leaves
// the rows appended so far, and the map's need stays set.
#pragma once

#include "HexMap.h"
#include "HexRules.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TJob;
class THexContent;
class THexContentReader;

class THexMapAlign {
public:
  using TPair = std::array<std::int64_t, 2>;

  // Takes the contents and the map, and AlignKind from the session's rules.
  explicit THexMapAlign(THexMap& AMap);
  ~THexMapAlign();
  THexMapAlign(const THexMapAlign&) = delete;
  THexMapAlign& operator=(const THexMapAlign&) = delete;

  // Aligns both sides completely.
  void Run(TJob* Job);

  // Publishes a run (buffered while the lock is busy); Count 0 is ignored.
  void Add(TFile1Mod Mod, std::int64_t Count);

  static constexpr int PendingMax = 1024;
  static constexpr std::int64_t Window = 50;
  static constexpr std::int64_t DiffLimit = 5000;

private:
  struct TPending {
    std::int64_t Count;
    TFile1Mod Mod;
  };

  void AddEx(TFile1Mod Mod, std::int64_t Count);
  void AddPending();
  // Cancellation and shortened files.
  void Check();
  std::uint8_t Byte(int Side, std::int64_t Index);
  bool WindowsEqual(std::int64_t Left, std::int64_t Right, std::int64_t Length);
  // Equal bytes from Pos on both sides, published as modNo; Pos advances.
  void ScanEqual(TPair& Pos, const TPair& Size);
  // Finds the next equal windows after Pos; false when there is none.
  bool Resync(const TPair& Pos, TPair& Scan);
  void RunEx(const TPair& Start, const TPair& Len);
  void RunNone(const TPair& Start, const TPair& Len);
  void RunRange(TPair First, const TPair& Last, std::int64_t W);
  void RunDiff(const TPair& Start, const TPair& Len);

  std::array<THexContent*, 2> FCon{};
  std::array<std::unique_ptr<THexContentReader>, 2> FReader;
  TPair FAdded{0, 0};
  TPair FSize{0, 0};
  THexAlignKind FAlignKind = alignComplete;
  THexMap& FMap;
  TJob* FJob = nullptr;
  std::array<TPending, PendingMax> FPending{};
  std::int32_t FPendingCount = 0;
  // The resynchronisation's tables: 0 empty, 1 left, 2 right; positions.
  std::vector<std::uint8_t> FOwner;
  std::vector<std::int64_t> FPosTab;
};
