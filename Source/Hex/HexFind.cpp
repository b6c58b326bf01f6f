#include "HexFind.h"

#include "DvViewStates.h"
#include "HexSession.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>

namespace {

int HexDigit(char C)
{
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

const TPrefsClassRegistration<THexFindState> HexFindStateRegistration(GetStateClasses());

// The ASCII letters in lower case, as the session's matching folds them.
std::uint8_t FoldAscii(std::uint8_t B) { return B >= 'A' && B <= 'Z' ? static_cast<std::uint8_t>(B - 'A' + 'a') : B; }

}  // namespace

std::string HexBytesToText(const TVtBytes& Bytes)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(Bytes.size() * 2);
  for (const std::uint8_t b : Bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

TVtBytes HexTextToBytes(std::string_view Text)
{
  if (Text.size() % 2 != 0) return {};
  TVtBytes bytes;
  bytes.reserve(Text.size() / 2);
  for (std::size_t i = 0; i < Text.size(); i += 2) {
    const int high = HexDigit(Text[i]);
    const int low = HexDigit(Text[i + 1]);
    if (high < 0 || low < 0) return {};
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// THexMRUStringList

TVtBytes THexMRUStringList::GetBytes(int Index) const
{
  if (Index < 0 || Index >= Count()) return {};
  return HexTextToBytes(Strings(Index));
}

void THexMRUStringList::SetTextStr(const std::string& Value)
{
  TVtMRUStringList::SetTextStr(Value);
  for (int i = Count() - 1; i >= 0; --i)
    if (GetBytes(i).empty()) Delete(i);
  MRUFixUp();
}

// ---------------------------------------------------------------------------
// THexFindState

constinit const TVtPersistentClassRec THexFindState::ClassRec = VtClassRec<THexFindState>("THexFindState", [] {
  using S = THexFindState;
  return VtProps(VtBoolsProp("Advanced", S::ipAdvanced).Default(false), VtBoolsProp("All", S::ipAll).Default(false),
                 VtBoolsProp("AutoClose", S::ipAutoClose).Default(false),
                 VtBoolsProp("CaseSensitive", S::ipCaseSensitive).Default(false),
                 VtBoolsProp("CurSideOnly", S::ipCurSideOnly).Default(true), VtProp<&S::FFindItems>("FindItems"),
                 VtBoolsProp("Replace", S::ipReplace).Default(false), VtProp<&S::FReplaceItems>("ReplaceItems"),
                 VtProp<&S::Sides, &S::SetSides>("Sides", FileSideInfo).Default(TFileSides{fsLeft, fsRight}),
                 VtBoolsProp("Wrap", S::ipWrap).Default(false));
});

THexFindState::THexFindState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FFindItems(std::make_unique<THexMRUStringList>()),
      FReplaceItems(std::make_unique<THexMRUStringList>())
{
  SetArrayLengths(ipWrap + 1, 0, 0, 0);
  SetBoolsEx(ipCurSideOnly, true);
  for (THexMRUStringList* list : {FFindItems.get(), FReplaceItems.get()}) {
    list->SetCaseSensitive(false);
    RegisterStrList(*list);
  }
}

THexFindState::~THexFindState() = default;

void THexFindState::SetSides(TFileSides Value)
{
  Value = TFileSides::FromBits(Value.Bits() & TFileSides{fsLeft, fsRight}.Bits());
  if (Value.Empty()) Value = TFileSides{fsLeft, fsRight};
  if (Value == FSides) return;
  PropChanging(ipSides, true);
  FSides = Value;
  PropChanging(ipSides, false);
}

std::int32_t THexFindState::PropIndexOf(const void* Child) const
{
  if (Child == FFindItems.get()) return ipFindItems;
  if (Child == FReplaceItems.get()) return ipReplaceItems;
  return TInherited::PropIndexOf(Child);
}

void THexFindState::PropsDummy()
{
  TInherited::PropsDummy();
  static constexpr std::string_view dummy = "Dummy";
  // The base gives an empty list the text itself.
  for (THexMRUStringList* list : {FFindItems.get(), FReplaceItems.get()})
    if (list->Count() == 1 && list->Strings(0) == dummy) {
      list->Clear();
      list->Add(TVtBytes(dummy.begin(), dummy.end()));
    }
}

// ---------------------------------------------------------------------------
// THexFind

std::optional<TFile2Side> THexFind::SideFirst(bool Forward) const
{
  const TFile2Side order[2] = {Forward ? fsLeft : fsRight, Forward ? fsRight : fsLeft};
  for (const TFile2Side side : order)
    if (Sides.Contains(side)) return side;
  return std::nullopt;
}

bool THexFind::SideNext(TFile2Side& Side, bool Forward) const
{
  const TFile2Side next = Side == fsLeft ? fsRight : fsLeft;
  if ((Forward ? Side != fsLeft : Side != fsRight) || !Sides.Contains(next)) return false;
  Side = next;
  return true;
}

// ---------------------------------------------------------------------------
// THexSearch

THexSearch::THexSearch(THexSession& Session, const THexFind& Find, bool Forward, std::int64_t Start,
                       TFile2Side StartSide, std::int64_t RowBytes, std::function<void()> CheckCancel)
    : FSession(Session),
      FFind(Find),
      FForward(Forward),
      FStart(Start),
      FStartSide(StartSide),
      FRowBytes(std::max<std::int64_t>(RowBytes, 1)),
      FCheckCancel(std::move(CheckCancel))
{
}

std::int64_t THexSearch::Find(TFile2Side& Side, std::int64_t& Pos, bool& Wrapped)
{
  if (FFind.FindBytes.empty() || !FFind.Sides.Contains(Side)) return 0;
  const bool ignoreCase = !FFind.CaseSensitive;
  const std::int64_t startRow = FStart / FRowBytes;
  const int startCol = static_cast<int>(FStart % FRowBytes);
  FSession.Lock();
  auto unlock = VtOnScopeExit([this] { FSession.Unlock(); });
  std::int64_t count = FSession.GetCount();
  if (count <= 0) return 0;
  // Going back a match on the side the call starts on may not end after
  // its start; the other side's matches in that row come later in the
  // visiting order and may.
  const TFile2Side callSide = Side;
  const std::int64_t backLimit = Pos + 1;
  const auto limitFor = [&] { return FForward || Wrapped || Side != callSide ? count : backLimit; };
  // A position before the first one: the row before row 0 is done.
  bool rowDone = Pos < 0;
  std::int64_t row = rowDone ? 0 : Pos / FRowBytes;
  int col = rowDone ? 0 : static_cast<int>(Pos % FRowBytes);
  std::int64_t slice = 0;
  constexpr auto PauseEvery = std::chrono::milliseconds(4);
  auto lastPause = std::chrono::steady_clock::now();
  // The bytes a match can start with.
  const std::uint8_t first = FFind.FindBytes.front();
  std::uint8_t firstOther = first;
  if (ignoreCase && first >= 'A' && first <= 'Z') firstOther = static_cast<std::uint8_t>(first - 'A' + 'a');
  if (ignoreCase && first >= 'a' && first <= 'z') firstOther = static_cast<std::uint8_t>(first - 'a' + 'A');
  const std::int64_t blockRows = std::max<std::int64_t>(SliceSize / FRowBytes, 1);
  // Rows up to this one (going back: down to it) hold a possible start:
  // no block is tried again before they are passed.
  std::int64_t candidateRow = -1;
  bool candidateWrapped = false;
  // At the start of a row, before its first side: the rows of a block in
  // which no searched side holds a byte a match could start with (read in
  // one piece) are passed over at once. Never the row where the search
  // ends after wrapping. Answers false when the search ends there.
  const auto skipBlock = [&](bool& Skipped) {
    Skipped = false;
    if (candidateRow >= 0 && candidateWrapped == Wrapped && (FForward ? row <= candidateRow : row >= candidateRow))
      return true;
    const std::int64_t lastRow = (count - 1) / FRowBytes;
    std::int64_t low = FForward ? row : std::max<std::int64_t>(row - blockRows + 1, 0);
    std::int64_t high = FForward ? std::min(row + blockRows - 1, lastRow) : row;
    if (Wrapped) {
      if (FForward) high = std::min(high, startRow - 1);
      else low = std::max(low, startRow + 1);
    }
    if (low > high) return true;
    const std::int64_t firstPos = low * FRowBytes;
    const std::int64_t lastPos = std::min(high * FRowBytes + FRowBytes - 1, count - 1);
    for (const TFile2Side side : {fsLeft, fsRight}) {
      if (!FFind.Sides.Contains(side)) continue;
      const TVtBytes bytes = FSession.Fetch(side, firstPos, lastPos);
      if (bytes.empty()) continue;
      if (std::memchr(bytes.data(), first, bytes.size()) ||
          (firstOther != first && std::memchr(bytes.data(), firstOther, bytes.size()))) {
        candidateRow = FForward ? high : low;
        candidateWrapped = Wrapped;
        return true;
      }
    }
    Skipped = true;
    slice += lastPos - firstPos + 1;
    if (FForward ? high >= lastRow : low <= 0) {
      if (!FFind.Wrap || Wrapped) return false;
      row = FForward ? 0 : lastRow;
      Wrapped = true;
    } else {
      row = FForward ? high + 1 : low - 1;
    }
    Side = *FFind.SideFirst(FForward);
    col = FForward ? 0 : static_cast<int>(FRowBytes - 1);
    Pos = row * FRowBytes + col;
    return true;
  };
  // Each side's bytes of a stretch of positions around the search, read in
  // one piece: where the side has a byte at every position of it, the
  // position's byte tells whether a match can start there at all.
  struct TBlock {
    std::int64_t First = 0, Last = -1;
    bool Whole = false;
    TVtBytes Bytes;
  };
  std::array<TBlock, 2> blocks;
  const auto mayStart = [&](TFile2Side S, std::int64_t P) {
    TBlock& block = blocks[S == fsRight ? 1 : 0];
    if (P < block.First || P > block.Last) {
      block.First = FForward ? P : std::max<std::int64_t>(P - SliceSize + 1, 0);
      block.Last = FForward ? std::min(P + SliceSize - 1, count - 1) : P;
      block.Bytes = FSession.Fetch(S, block.First, block.Last);
      block.Whole = static_cast<std::int64_t>(block.Bytes.size()) == block.Last - block.First + 1;
    }
    if (!block.Whole) return true;
    const std::uint8_t b = block.Bytes[static_cast<std::size_t>(P - block.First)];
    if (b != first && b != firstOther) return false;
    // The rest of the pattern against the bytes that follow, where the
    // stretch holds them (a match found so is still checked in full).
    const std::size_t n = FFind.FindBytes.size();
    if (P + static_cast<std::int64_t>(n) - 1 > block.Last) return true;
    const std::uint8_t* at = block.Bytes.data() + (P - block.First);
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint8_t x = at[i], y = FFind.FindBytes[i];
      if (x != y && !(ignoreCase && FoldAscii(x) == FoldAscii(y))) return false;
    }
    return true;
  };
  // At the start of a row, before its first side, where every searched
  // side has a byte at each position of its stretch: the rows before the
  // first one in which a side's byte could start a match are passed over
  // (found in the stretches a piece at a time), never the row where the
  // search ends after wrapping. False when the search ends there.
  const auto jumpRows = [&](bool& Skipped) {
    Skipped = false;
    const std::int64_t lastRow = (count - 1) / FRowBytes;
    const std::int64_t rowPos = row * FRowBytes;
    // The first row (going back: the last) that may hold a start.
    std::int64_t target = FForward ? std::numeric_limits<std::int64_t>::max() : -1;
    for (const TFile2Side side : {fsLeft, fsRight}) {
      if (!FFind.Sides.Contains(side)) continue;
      const std::int64_t at = FForward ? rowPos : std::min(rowPos + FRowBytes - 1, count - 1);
      mayStart(side, at);
      const TBlock& block = blocks[side == fsRight ? 1 : 0];
      if (!block.Whole || at < block.First || at > block.Last) return true;
      const std::uint8_t* bytes = block.Bytes.data();
      std::int64_t hit;
      if (FForward) {
        const std::size_t from = static_cast<std::size_t>(at - block.First);
        const std::size_t n = block.Bytes.size() - from;
        const void* p = nullptr;
        if (firstOther == first && FFind.FindBytes.size() > 1) {
          // Exact bytes: straight to the first whole occurrence in the
          // stretch, or to the first byte that could start one running past
          // its end.
          const std::size_t len = FFind.FindBytes.size();
          p = ::memmem(bytes + from, n, FFind.FindBytes.data(), len);
          if (!p && n >= len) p = std::memchr(bytes + from + n - len + 1, first, len - 1);
          else if (!p) p = std::memchr(bytes + from, first, n);
        } else {
          p = std::memchr(bytes + from, first, n);
          if (firstOther != first)
            if (const void* q = std::memchr(bytes + from, firstOther, n); q && (!p || q < p)) p = q;
        }
        hit = p ? block.First + (static_cast<const std::uint8_t*>(p) - bytes) : block.Last + 1;
        target = std::min(target, hit / FRowBytes);
      } else {
        const std::size_t n = static_cast<std::size_t>(at - block.First) + 1;
        const void* p = ::memrchr(bytes, first, n);
        if (firstOther != first)
          if (const void* q = ::memrchr(bytes, firstOther, n); q && (!p || q > p)) p = q;
        hit = p ? block.First + (static_cast<const std::uint8_t*>(p) - bytes) : block.First - 1;
        target = std::max(target, hit < 0 ? -1 : hit / FRowBytes);
      }
    }
    // Rows row .. target - 1 (going back: target + 1 .. row) hold no start.
    std::int64_t low = FForward ? row : target + 1;
    std::int64_t high = FForward ? std::min(target - 1, lastRow) : row;
    if (Wrapped) {
      if (FForward) high = std::min(high, startRow - 1);
      else low = std::max(low, startRow + 1);
    }
    if (low > high) return true;
    Skipped = true;
    slice += (high - low + 1) * FRowBytes;
    if (FForward ? high >= lastRow : low <= 0) {
      if (!FFind.Wrap || Wrapped) return false;
      row = FForward ? 0 : lastRow;
      Wrapped = true;
    } else {
      row = FForward ? high + 1 : low - 1;
    }
    Side = *FFind.SideFirst(FForward);
    col = FForward ? 0 : static_cast<int>(FRowBytes - 1);
    Pos = row * FRowBytes + col;
    return true;
  };
  for (;;) {
    if (!rowDone) {
      if (++slice >= SliceSize) {
        slice = 0;
        FSession.Unlock();
        {
          // Locked again however the check ends: the guard above unlocks.
          auto relock = VtOnScopeExit([this] { FSession.Lock(); });
          // Every few milliseconds a moment without the lock, so that a
          // thread waiting for it (the window painting) gets it before the
          // search takes it again; a pause at every slice would cost more
          // than reading the slices.
          if (const auto now = std::chrono::steady_clock::now(); now - lastPause >= PauseEvery) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            lastPause = std::chrono::steady_clock::now();
          }
          if (FCheckCancel) FCheckCancel();
        }
        count = FSession.GetCount();
        // Read again after the pause.
        for (TBlock& block : blocks) block = TBlock{};
      }
      if (col == (FForward ? 0 : FRowBytes - 1) && Side == *FFind.SideFirst(FForward)) {
        bool skipped = false;
        if (!jumpRows(skipped)) return 0;
        if (skipped) continue;
        if (!skipBlock(skipped)) return 0;
        if (skipped) continue;
      }
      // Within the row: straight to the next column where Side's byte could
      // start a match, or to the row's end (the end of the search when it
      // comes first).
      if (Pos < count && !mayStart(Side, Pos)) {
        const TBlock& block = blocks[Side == fsRight ? 1 : 0];
        const bool stopRow = Wrapped && Side == FStartSide && row == startRow;
        int end = FForward ? static_cast<int>(FRowBytes - 1) : 0;
        if (stopRow) end = startCol;
        const std::int64_t endPos = std::min(row * FRowBytes + end, count - 1);
        if (block.Whole && (FForward ? endPos <= block.Last : endPos >= block.First)) {
          const std::uint8_t* bytes = block.Bytes.data();
          int c = col;
          const int step = FForward ? 1 : -1;
          bool found = false;
          while (FForward ? c < end : c > end) {
            c += step;
            const std::int64_t p = row * FRowBytes + c;
            if (p >= count) break;
            const std::uint8_t b = bytes[p - block.First];
            if (b == first || b == firstOther) {
              found = true;
              break;
            }
          }
          slice += FForward ? c - col : col - c;
          if (found) {
            col = c;
            Pos = row * FRowBytes + col;
            continue;
          }
          if (stopRow) return 0;
          rowDone = true;
        }
      }
      if (!rowDone && Pos < count && mayStart(Side, Pos))
        if (const std::int64_t len = FSession.MatchNext(Side, Pos, limitFor(), FFind.FindBytes, ignoreCase); len > 0)
          return len;
      if (!rowDone) {
        if (Wrapped && Side == FStartSide && row == startRow && (FForward ? startCol <= col : startCol >= col))
          return 0;
        if (FForward)
          rowDone = ++col >= FRowBytes;
        else
          rowDone = --col < 0;
      }
    }
    if (rowDone) {
      rowDone = false;
      if (!FFind.SideNext(Side, FForward)) {
        const std::int64_t lastRow = (count - 1) / FRowBytes;
        if (FForward ? row >= lastRow : row <= 0) {
          // A second end: the start lay past the rows (nothing is left).
          if (!FFind.Wrap || Wrapped) return 0;
          row = FForward ? 0 : lastRow;
          Wrapped = true;
        } else {
          row += FForward ? 1 : -1;
        }
        Side = *FFind.SideFirst(FForward);
      }
      col = FForward ? 0 : static_cast<int>(FRowBytes - 1);
    }
    Pos = row * FRowBytes + col;
  }
}
