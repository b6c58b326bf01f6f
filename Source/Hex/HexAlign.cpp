/*
 * Computes the runs of equal, differing and one-sided bytes between two contents and appends them
 * in order to the map. Run alternates between ScanEqual, which consumes equal bytes, and Resync,
 * which finds the next matching window; the gap between them goes to RunEx, which picks a method
 * by rule and size. All of these publish through Add, so the order of the calls is the order of
 * the map's rows. Add may hold runs back while the session lock is busy, which is why Run ends by
 * flushing them. Check, called throughout, ends the work by an exception.
 */
#include "HexAlign.h"

#include "DvAlign.h"
#include "DvJobs.h"
#include "HexContent.h"
#include "HexSession.h"
#include "VtFileMapping.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace {

// One slot for each 16-bit hash value, so a hash indexes the tables directly without a bounds
// check.
constexpr std::size_t HexHashSize = 65536;

// 257^50 mod 65,536: the weight of the byte that leaves a 50-byte window.
constexpr std::uint16_t HexWindowPow()
{
  // As 256 * 256 is 0 modulo 65,536, each factor of 257 just adds 256 here: the result is 1 + 50 *
  // 256 = 12,801. Reducing at each step keeps the product within 32 bits.
  std::uint32_t p = 1;
  for (int k = 0; k < THexMapAlign::Window; ++k) p = (p * 257) & 0xFFFF;
  return static_cast<std::uint16_t>(p);
}
constexpr std::uint16_t HexPow = HexWindowPow();

// How many bytes A and B share from their start (N at most): 256-byte blocks
// by memcmp, the block that differs word by word.
std::int64_t HexEqualPrefix(const std::uint8_t* A, const std::uint8_t* B, std::int64_t N)
{
  constexpr std::int64_t block = 256;
  std::int64_t i = 0;
  while (i + block <= N && std::memcmp(A + i, B + i, block) == 0) i += block;
  // In little-endian order the lowest differing bit lies in the first differing byte. If a ^ b is
  // 0x50000, 16 trailing zeros shifted by 3 give byte 2. Other byte orders use the plain loop
  // below, with the same result.
  if constexpr (std::endian::native == std::endian::little) {
    while (i + 8 <= N) {
      std::uint64_t a, b;
      std::memcpy(&a, A + i, 8);
      std::memcpy(&b, B + i, 8);
      if (a != b) return i + (std::countr_zero(a ^ b) >> 3);
      i += 8;
    }
  }
  while (i < N && A[i] == B[i]) ++i;
  return i;
}

// How many leading bytes of A and B differ pairwise (N at most).
std::int64_t HexDiffPrefix(const std::uint8_t* A, const std::uint8_t* B, std::int64_t N)
{
  std::int64_t i = 0;
  while (i < N && A[i] != B[i]) ++i;
  return i;
}

// The byte difference of a small gap, reporting to the aligner.
class THexMapByteAlign : public TDvByteAlign {
public:
  explicit THexMapByteAlign(THexMapAlign& AAlign) : FAlign(AAlign) {}

protected:
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override
  {
    // A negative position means that the side has no byte in this stretch, so the bytes belong to
    // the other side alone.
    FAlign.Add(!Changed ? modNo : Values[0] < 0 ? modSigRight : Values[1] < 0 ? modSigLeft : modSigDiff, Amt);
  }

private:
  THexMapAlign& FAlign;
};

}  // namespace

THexMapAlign::THexMapAlign(THexMap& AMap)
    : FAlignKind(static_cast<const THexRules&>(AMap.Session().Rules()).AlignKind()),
      FMap(AMap),
      FOwner(HexHashSize, 0),
      FPosTab(HexHashSize, 0)
{
  for (const TFile2Side side : {fsLeft, fsRight}) {
    FCon[side] = AMap.GetCon(side);
    FReader[side] = std::make_unique<THexContentReader>(*FCon[side]);
  }
}

// Defined here because the header only declares THexContentReader, and destroying a unique_ptr
// needs the complete type.
THexMapAlign::~THexMapAlign() = default;

// ---------------------------------------------------------------------------
// Publishing

void THexMapAlign::Add(TFile1Mod Mod, std::int64_t Count)
{
  // Callers rely on this to pass remainders and empty stretches without testing them first.
  if (Count <= 0) return;
  THexSession& session = FMap.Session();
  if (!session.TryLock()) {
    if (FPendingCount < PendingMax) {
      FPending[static_cast<std::size_t>(FPendingCount++)] = {Count, Mod};
      return;
    }
    session.Lock();
  }
  const auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  // Buffered runs go first, since the map's order is the alignment itself.
  AddPending();
  AddEx(Mod, Count);
}

void THexMapAlign::AddEx(TFile1Mod Mod, std::int64_t Count) { FMap.Append(Mod, Count, FAdded, FSize); }

void THexMapAlign::AddPending()
{
  // The caller must hold the session lock.
  for (std::int32_t i = 0; i < FPendingCount; ++i) AddEx(FPending[static_cast<std::size_t>(i)].Mod, FPending[static_cast<std::size_t>(i)].Count);
  FPendingCount = 0;
}

void THexMapAlign::Check()
{
  if (FJob) CheckForCancel(FJob);
  if (FCon[fsLeft]->OriginalChanged() || FCon[fsRight]->OriginalChanged())
    throw EVtException(VtLoadResString(SMappingChanged));
}

std::uint8_t THexMapAlign::Byte(int Side, std::int64_t Index) { return FReader[Side]->GetItems(Index); }

// Does no bounds check; callers make sure that both windows lie within their sides.
bool THexMapAlign::WindowsEqual(std::int64_t Left, std::int64_t Right, std::int64_t Length)
{
  for (std::int64_t k = 0; k < Length; ++k)
    if (Byte(fsLeft, Left + k) != Byte(fsRight, Right + k)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// The walk

void THexMapAlign::Run(TJob* Job)
{
  FJob = Job;
  FSize = {FCon[fsLeft]->Count(), FCon[fsRight]->Count()};
  if (FAlignKind == alignNone) {
    RunNone({0, 0}, FSize);
  } else {
    TPair pos{0, 0};
    // Resync hashes a full window on each side at once, so both need more than 50 bytes left.
    // Shorter tails go to RunEx after the loop.
    while (pos[fsLeft] < FSize[fsLeft] - Window && pos[fsRight] < FSize[fsRight] - Window) {
      Check();
      ScanEqual(pos, FSize);
      if (FSize[fsLeft] - pos[fsLeft] <= Window || FSize[fsRight] - pos[fsRight] <= Window) break;
      TPair scan{};
      if (!Resync(pos, scan)) break;
      // The match extended backwards over equal bytes.
      TPair end = scan;
      // The gap may end in equal bytes that belong to the match. From pos {100, 100} and scan
      // {130, 140} with three such bytes, end becomes {127, 137}: a gap of 27 against 37, then 3
      // and 50 equal bytes, and pos moves to {180, 190}.
      while (end[fsLeft] > pos[fsLeft] && end[fsRight] > pos[fsRight] &&
             Byte(fsLeft, end[fsLeft] - 1) == Byte(fsRight, end[fsRight] - 1)) {
        --end[fsLeft];
        --end[fsRight];
      }
      RunEx(pos, {end[fsLeft] - pos[fsLeft], end[fsRight] - pos[fsRight]});
      Add(modNo, scan[fsLeft] - end[fsLeft]);
      Add(modNo, Window);
      pos = {scan[fsLeft] + Window, scan[fsRight] + Window};
    }
    RunEx(pos, {FSize[fsLeft] - pos[fsLeft], FSize[fsRight] - pos[fsRight]});
  }
  // A file cut during the last stretch is caught before the rows count.
  Check();
  THexSession& session = FMap.Session();
  // Waits for the lock, unlike Add, because no later call would publish what is still buffered.
  session.Lock();
  const auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
  AddPending();
}

void THexMapAlign::ScanEqual(TPair& Pos, const TPair& /*Size*/)
{
  for (;;) {
    Check();
    const std::uint8_t *a = nullptr, *b = nullptr;
    std::int64_t na = 0, nb = 0;
    FReader[fsLeft]->ToPointer(Pos[fsLeft], a, na);
    FReader[fsRight]->ToPointer(Pos[fsRight], b, nb);
    // Each pointer is good just to the end of its range, so a span is cut at the nearer end; the
    // 64 KiB cap keeps Check frequent. Zero means that a side has ended.
    const std::int64_t n = std::min({std::int64_t{65536}, na, nb});
    if (n <= 0) return;
    const std::int64_t equal = HexEqualPrefix(a, b, n);
    Pos[fsLeft] += equal;
    Pos[fsRight] += equal;
    Add(modNo, equal);
    if (equal < n) return;
  }
}

bool THexMapAlign::Resync(const TPair& Pos, TPair& Scan)
{
  // Only the slots the last search used are cleared.
  std::vector<std::uint16_t> used;
  const auto record = [&](std::uint16_t Hash, std::uint8_t Owner, std::int64_t At) {
    FOwner[Hash] = Owner;
    FPosTab[Hash] = At;
    used.push_back(Hash);
  };
  const auto clear = VtOnScopeExit([&] {
    // Above 4,096 used slots the whole table is reset. Positions may stay, as FPosTab is read just
    // where FOwner is set. The guard also runs when Check throws.
    if (used.size() > HexHashSize / 16) std::fill(FOwner.begin(), FOwner.end(), 0);
    else
      for (const std::uint16_t h : used) FOwner[h] = 0;
  });
  std::array<std::uint16_t, 2> hash{};
  for (const TFile2Side side : {fsLeft, fsRight}) {
    Scan[side] = Pos[side];
    std::uint32_t h = 0;
    for (std::int64_t k = 0; k < Window; ++k) h = (h * 257 + Byte(side, Pos[side] + k)) & 0xFFFF;
    hash[side] = static_cast<std::uint16_t>(h);
  }
  record(hash[fsLeft], 1, Pos[fsLeft]);
  // Equal hashes here are a collision, not a match: ScanEqual stopped at differing bytes, so the
  // two first windows can't be equal.
  if (hash[fsRight] != hash[fsLeft]) record(hash[fsRight], 2, Pos[fsRight]);
  for (;;) {
    Check();
    bool moved = false;
    for (const TFile2Side side : {fsLeft, fsRight}) {
      // A side whose window touches its end stands still while the other goes on; the search fails
      // when neither can move.
      if (Scan[side] + Window >= FSize[side]) continue;
      moved = true;
      const std::uint32_t leaving = Byte(side, Scan[side]), entering = Byte(side, Scan[side] + Window);
      // Multiplying raises the leaving byte's weight to 257^50, which HexPow takes out again. The
      // cast to 16 bits is the modulus.
      hash[side] = static_cast<std::uint16_t>(hash[side] * 257u - HexPow * leaving + entering);
      ++Scan[side];
      const std::uint8_t owner = FOwner[hash[side]];
      const auto self = static_cast<std::uint8_t>(side + 1);
      // A slot keeps its first owner and position, so repeated windows of one side don't displace
      // the earliest.
      if (owner == 0) {
        record(hash[side], self, Scan[side]);
      } else if (owner != self) {
        const std::int64_t at = FPosTab[hash[side]];
        // An equal hash is just a candidate. If the bytes differ, the slot is left alone and the
        // search continues.
        const bool equal = side == fsLeft ? WindowsEqual(Scan[fsLeft], at, Window) : WindowsEqual(at, Scan[fsRight], Window);
        if (equal) {
          Scan[File2OtherSide[side]] = at;
          return true;
        }
      }
    }
    if (!moved) return false;
  }
}

// ---------------------------------------------------------------------------
// Gaps

void THexMapAlign::RunEx(const TPair& Start, const TPair& Len)
{
  if (Len[fsLeft] <= 0 && Len[fsRight] <= 0) return;
  if (Len[fsRight] <= 0) return Add(modSigLeft, Len[fsLeft]);
  if (Len[fsLeft] <= 0) return Add(modSigRight, Len[fsRight]);
  if (FAlignKind != alignComplete) return RunNone(Start, Len);
  // One byte against one: what the byte difference would say, without it.
  if (Len[fsLeft] == 1 && Len[fsRight] == 1)
    return Add(Byte(fsLeft, Start[fsLeft]) == Byte(fsRight, Start[fsRight]) ? modNo : modSigDiff, 1);
  // Gaps of 4,999 bytes on both sides still go to RunDiff; 5,000 on either side go here. RunRange
  // takes inclusive ends, hence the - 1.
  if (Len[fsLeft] >= DiffLimit || Len[fsRight] >= DiffLimit)
    return RunRange(Start, {Start[fsLeft] + Len[fsLeft] - 1, Start[fsRight] + Len[fsRight] - 1}, 10);
  RunDiff(Start, Len);
}

void THexMapAlign::RunDiff(const TPair& Start, const TPair& Len)
{
  // The content may be spread over several ranges, but the byte difference needs contiguous spans.
  // These copies own the memory and must outlive align.Run.
  const TVtBytes left = FReader[fsLeft]->Fetch(Start[fsLeft], Start[fsLeft] + Len[fsLeft] - 1);
  const TVtBytes right = FReader[fsRight]->Fetch(Start[fsRight], Start[fsRight] + Len[fsRight] - 1);
  THexMapByteAlign align(*this);
  align.Run(FJob, {std::span<const std::uint8_t>(left), std::span<const std::uint8_t>(right)});
}

void THexMapAlign::RunNone(const TPair& Start, const TPair& Len)
{
  const std::int64_t n = std::min(Len[fsLeft], Len[fsRight]);
  for (std::int64_t done = 0; done < n;) {
    Check();
    const std::int64_t chunk = std::min<std::int64_t>(65536, n - done);
    for (std::int64_t i = 0; i < chunk;) {
      const std::uint8_t *a = nullptr, *b = nullptr;
      std::int64_t na = 0, nb = 0;
      FReader[fsLeft]->ToPointer(Start[fsLeft] + done + i, a, na);
      FReader[fsRight]->ToPointer(Start[fsRight] + done + i, b, nb);
      const std::int64_t m = std::min({chunk - i, na, nb});
      // Equal and differing stretches alternate. Either may be empty, but not both, so k advances
      // in each round.
      for (std::int64_t k = 0; k < m;) {
        const std::int64_t equal = HexEqualPrefix(a + k, b + k, m - k);
        Add(modNo, equal);
        k += equal;
        const std::int64_t differ = HexDiffPrefix(a + k, b + k, m - k);
        Add(modSigDiff, differ);
        k += differ;
      }
      i += m;
    }
    done += chunk;
  }
  // At most one side has bytes beyond the common length; Add drops the other count.
  Add(modSigLeft, Len[fsLeft] - n);
  Add(modSigRight, Len[fsRight] - n);
}

void THexMapAlign::RunRange(TPair First, const TPair& Last, std::int64_t W)
{
  const auto length = [&](int Side) { return Last[Side] - First[Side] + 1; };
  if (length(fsLeft) <= 0 && length(fsRight) <= 0) return;
  if (length(fsLeft) <= 0) return Add(modSigRight, length(fsRight));
  if (length(fsRight) <= 0) return Add(modSigLeft, length(fsLeft));
  // The search with W = 1 has already compared these pairs by position without a match, so they
  // are published as different without reading them again.
  if (W == 0) {
    const std::int64_t n = std::min(length(fsLeft), length(fsRight));
    Add(modSigDiff, n);
    Add(modSigLeft, length(fsLeft) - n);
    Add(modSigRight, length(fsRight) - n);
    return;
  }
  if (length(fsLeft) == 1 && length(fsRight) == 1)
    return Add(Byte(fsLeft, First[fsLeft]) == Byte(fsRight, First[fsRight]) ? modNo : modSigDiff, 1);
  TPair scan = First;
  for (;;) {
    Check();
    // Limits the look-back to 50 bytes, or to the longer side if that is shorter.
    const std::int64_t d = std::min<std::int64_t>(Window, std::max(Last[fsLeft] - First[fsLeft], Last[fsRight] - First[fsRight]));
    TPair probe = scan;
    std::array<std::uint8_t, 2> cur{Byte(fsLeft, probe[fsLeft]), Byte(fsRight, probe[fsRight])};
    std::int64_t i = 0;
    std::uint32_t steps = 0;
    bool found = false;
    TPair match{};
    for (;;) {
      if (Last[fsLeft] - probe[fsLeft] + 1 < W && Last[fsRight] - probe[fsRight] + 1 < W) break;
      // A: the right side looks back by i.
      const std::int64_t rp = probe[fsRight] - i;
      // Pairs the left probe with right bytes up to i before the right probe, but not before scan.
      // The single-byte test avoids most full comparisons; i = 0 is the pair at the probes
      // themselves.
      if (rp >= scan[fsRight] && Last[fsLeft] - W + 1 >= probe[fsLeft] && Last[fsRight] - W + 1 >= rp &&
          Byte(fsRight, rp) == cur[fsLeft] && WindowsEqual(probe[fsLeft], rp, W)) {
        match = {probe[fsLeft], rp};
        found = true;
        break;
      }
      // B: the left side looks back by i.
      if (i > 0) {
        const std::int64_t lp = probe[fsLeft] - i;
        if (lp >= scan[fsLeft] && Last[fsLeft] - W >= lp && Last[fsRight] - W >= probe[fsRight] &&
            Byte(fsLeft, lp) == cur[fsRight] && WindowsEqual(lp, probe[fsRight], W)) {
          match = {lp, probe[fsRight]};
          found = true;
          break;
        }
      }
      ++i;
      // When the look-back is used up, both probes advance by one and i starts over. A side at its
      // end stays there while the other catches up.
      if (i > d || (probe[fsRight] - i < scan[fsRight] && probe[fsLeft] - i < scan[fsLeft])) {
        i = 0;
        if (probe[fsLeft] >= Last[fsLeft] && probe[fsRight] >= Last[fsRight]) break;
        for (const TFile2Side side : {fsLeft, fsRight})
          if (probe[side] < Last[side]) cur[side] = Byte(side, ++probe[side]);
        if ((++steps & 0xFFF) == 0) Check();
      }
    }
    // Nothing matched at this size, so the rest is searched with half the window: 10, 5, 2, 1,
    // then 0, which ends the recursion.
    if (!found) return RunRange(First, Last, W / 2);
    RunRange(First, {match[fsLeft] - 1, match[fsRight] - 1}, W / 2);
    Add(modNo, W);
    // Searching goes on behind the match with the same W: a match at {120, 117} with W = 10
    // continues at {130, 127}.
    First = scan = {match[fsLeft] + W, match[fsRight] + W};
    // One side is used up here, so the call returns from the length tests before W = 0 matters.
    if (First[fsLeft] > Last[fsLeft] || First[fsRight] > Last[fsRight]) return RunRange(First, Last, 0);
  }
}
