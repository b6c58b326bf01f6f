/*
 * Keeps the rows that pair the lines of two or three texts, and tells for a row how its sides
 * differ, what kind of change that is and whether it is a conflict. Rows go into blocks of
 * doubling size; in the later blocks a segment of rows stays a single head until one of its rows
 * must be written. Answers are worked out from the line lists on demand and cached in the row's
 * flags, so resetting the flags makes them be asked afresh. ProcessInfoRun shows the order: fast
 * comparison set up, flags reset, conflicts marked, totals counted, as the totals read the
 * conflict bits.
 */
#include "TextMap.h"

#include "DvDiff.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtFormat.h"
#include "VtLineList.h"
#include "VtLineParse.h"
#include "VtThreads.h"
#include "VtUtf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The state's Boolean 5: the center pane is shown (true while the state
// has no such value).
bool TextMapCenterShown(const TSessionState& State)
{
  // GetColorLow serves as the end of the Boolean range: an index below GetBoolLow, or at or past
  // GetColorLow, has no value and counts as shown.
  constexpr std::int32_t index = 5;
  return index < State.GetBoolLow() || index >= State.GetColorLow() || State.Bools(index);
}

// A diffReplaced counts as unimportant along with diffInsig wherever this file sorts differences,
// so both must be handled here.
constexpr bool TextMapInsig(TFileDiff Diff) { return Diff == diffInsig || Diff == diffReplaced; }
// A diffUnknown would come out as important, so a difference has to be resolved before it is
// passed in.
constexpr bool TextMapSig(TFileDiff Diff) { return Diff != diffNo && !TextMapInsig(Diff); }

// Stands for the kind above the first row and below the last.
constexpr auto TextMapNoKind = static_cast<TTextSectionKind>(255);

// Rows a conflict scan counts as unchanged.
constexpr bool TextMapUnchanged(TFileMod Mod) { return Mod == modNo || Mod == modSigSame; }

// Two lists on which lines of equal bytes always get equal characters: one
// grammar (so equal tokens), no construct that carries from line to line or
// depends on the line's place, equal tab sizes and equal importance tables.
bool TextMapOneGrammar(TTextConLineList& A, TTextConLineList& B)
{
  // A side's content job may still be building its tokenizer or table.
  TTextConFillGuard guard(&A, &B);
  const TTextFormat* formatA = A.GetCon().GetFormat();
  const TTextFormat* formatB = B.GetCon().GetFormat();
  if (!formatA || !formatB) return false;
  // Two format objects may carry equal grammars, so the contents are compared when the pointers
  // differ; one shared format skips that cost.
  if (formatA != formatB && !formatA->Grammar().Equals(formatB->Grammar())) return false;
  const TTextTokenizer* tokA = A.Tokenizer();
  const TTextTokenizer* tokB = B.Tokenizer();
  if (!tokA || !tokB) return false;
  // With states, the characters of a line depend on the lines above it, so equal bytes would no
  // longer prove equal lines.
  for (const TTextTokenizer* tok : {tokA, tokB})
    if (tok->HasStates() || tok->HasFirstLinesState()) return false;
  // Without its importance table a list can't be vouched for yet, and the answer is the cautious
  // one: false just means the slower comparison is used.
  if (A.TabSize() != B.TabSize() || !A.HasHandlings() || !B.HasHandlings()) return false;
  // The table is compared from item -4 on, so negative items count too. One count serves both
  // lists because their grammars were found equal above.
  for (std::int32_t item = -4; item < formatA->Grammar().Count(); ++item)
    if (!(A.GetHandling(item) == B.GetHandling(item))) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Line operations

TFileDiff TTextMapLineOps::CompareTo(TTextConLineList& A, std::int32_t LineA, TTextConLineList& B, std::int32_t LineB)
{
  // The default operations hand on to the list. SetLineOps can put others in their place, and then
  // the shortcuts that read bytes directly are turned off through FDefaultOps.
  return A.CompareTo(LineA, B, LineB);
}

TFileDiff TTextMapLineOps::OrphanOf(TTextConLineList& List, std::int32_t Line) { return List.OrphanOf(Line); }

bool TTextMapLineOps::GetIsSig(TTextConLineList& List, std::int32_t Line) { return List.GetIsSig(Line); }

void TTextMapLineOps::SegsReset(TTextConLineList& List, std::int32_t Line) { List.SegsReset(Line); }

bool TTextMapLineOps::OrphanIsNo(TTextConLineList& List, std::int32_t Line)
{
  // Under this rule an orphan is important whatever it holds, so no line may be waved through;
  // false sends the caller on to the full comparison.
  if (List.GetCon().TextSession().GetRules().OrphansAlwaysSig()) return false;
  // Only the last line can lack an ending, so only it can be the empty end
  // marker: other lines are answered without reading them.
  std::scoped_lock lock(List.FillLock());
  return List.GetIsEmptyEOF(Line);
}

// ---------------------------------------------------------------------------
// Construction

const TVtLine* TTextMapChunkReader::Line(std::int32_t Index)
{
  // A line is found by its chunk and its place in it. Were ChunkLines 100, Index 250 would be
  // entry 50 of chunk 2.
  const std::int32_t chunk = Index / TVtLineList::ChunkLines;
  // Neighbouring lines are served from the chunk already read. A changed edit count makes even the
  // same chunk be read again, as its copy in FLines may be out of date.
  if (chunk != FChunk || FEdits != FList.EditCount()) {
    FList.ReadChunkLines(chunk, FLines);
    FChunk = chunk;
    FEdits = FList.EditCount();
  }
  const auto at = static_cast<std::size_t>(Index - chunk * TVtLineList::ChunkLines);
  // An index past the lines read gives null. The pointer leads into FLines, so it holds only until
  // a call that reads another chunk.
  return at < FLines.size() ? &FLines[at] : nullptr;
}

TTextMapChunkReader& TTextMap::ChunkReader(TFileInSide Side, TTextConLineList& List) const
{
  // One reader is kept per side, so walks over the same side share its chunk. It is replaced when
  // the side's list is another object.
  auto& reader = FChunkReaders[static_cast<std::size_t>(Side)];
  if (!reader || &reader->List() != &List) reader.reset(new TTextMapChunkReader(List));
  return *reader;
}

// Makes blocks of rows ahead as far as Want asked, from block First on (the
// small blocks' large page first when First is 0): at once, their memory
// untouched, and a thread of its own then writes to each of their pages (an
// atomic add of nothing to a row's first field), so that rows written later
// find their pages faulted in. SetCapacity takes the blocks while the thread
// goes on; it stops when it is done or when the map frees its rows.
class TTextMap::TRowsAhead {
public:
  // What was made ahead: the page shared by the small blocks, null if none was made, and the
  // larger blocks in order of their numbers. Whoever gets it from Take owns it.
  struct TMade {
    TRow* SmallPage = nullptr;
    std::vector<TBlock> Blocks;
  };

  ~TRowsAhead()
  {
    // No map has -1 blocks, so this frees whatever was made and not fetched. The thread may still
    // be touching blocks fetched earlier, hence the Stop after it.
    Take(-1);
    Stop();
  }

  // Up to N rows, the map having First blocks.
  void Want(int First, std::int64_t N)
  {
    // Rows that fit the small page are faulted in faster than a thread starts.
    if (N <= BlockStart(SmallBlocks) || (First > 0 && First < SmallBlocks)) return;
    std::lock_guard lock(FLock);
    // The first call after a Take fixes the block count the work is meant for. Later calls with
    // that same count extend it; calls with another count, or after memory ran out, do nothing.
    if (FFirst < 0) {
      FFirst = FMadeEnd = First;
    } else if (FFirst != First || FGaveUp) {
      return;
    }
    try {
      while (BlockStart(FMadeEnd) < N) {
        // The small blocks lie together in one page, so a map without blocks gets them in a single
        // step and goes on at block SmallBlocks.
        if (FMadeEnd == 0) {
          FMade.SmallPage = NewSmallPage();
          FMadeEnd = SmallBlocks;
          Touch(FMade.SmallPage, BlockStart(SmallBlocks));
          continue;
        }
        const TBlock block = NewBlock(FMadeEnd);
        FMade.Blocks.push_back(block);
        Touch(block.Rows, std::int64_t{1} << (BlockShift + FMadeEnd));
        ++FMadeEnd;
      }
    } catch (const std::bad_alloc&) {
      // SetCapacity tries the rest itself and reports it.
      FGaveUp = true;
    } catch (const std::system_error&) {
      // Without a thread the rows fault their pages in as they are written.
    }
  }

  // What was made when the map has First blocks (else nothing, the blocks
  // freed). Want may start again afterwards.
  TMade Take(int First)
  {
    TMade made;
    int first;
    {
      std::lock_guard lock(FLock);
      // Everything is taken over and the state set back under one lock, so a Want that follows
      // starts from nothing.
      made = std::exchange(FMade, {});
      first = std::exchange(FFirst, -1);
      FMadeEnd = 0;
      FGaveUp = false;
    }
    // On a match the thread is left running: it may go on touching pages that now belong to the
    // map. That is why the map has to call Stop before it frees blocks.
    if (first < 0 || first == First) return made;
    // The thread must be at rest before the blocks go, or it would write to freed memory.
    Stop();
    if (made.SmallPage) FreeSmallPage(made.SmallPage);
    // FreeBlock works out a block's size from its number, so the count starts where making
    // started: after the small blocks if their page was made, else at the first block wanted.
    int b = made.SmallPage ? SmallBlocks : first;
    for (const TBlock& block : made.Blocks) FreeBlock(b++, block);
    return {};
  }

  // Before the map frees blocks: no page is touched any more.
  void Stop()
  {
    // The thread is moved out under the lock but joined without it: Run needs FLock to wake and
    // see the stop, so joining with the lock held would never end.
    std::thread touching;
    {
      std::lock_guard lock(FLock);
      FStop.store(true, std::memory_order_relaxed);
      touching = std::move(FThread);
    }
    FWake.notify_one();
    if (touching.joinable()) touching.join();
    std::lock_guard lock(FLock);
    // Stretches still queued may point into blocks about to be freed, so they are dropped, and the
    // flag is cleared for a thread started later.
    FTouch.clear();
    FStop.store(false, std::memory_order_relaxed);
  }

private:
  // Under FLock.
  void Touch(TRow* Rows, std::int64_t N)
  {
    FTouch.emplace_back(Rows, N);
    // The thread is started with the first stretch, and again after a Stop, which leaves FThread
    // without a thread.
    if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
    FWake.notify_one();
  }

  void Run()
  {
    // One row per page of 4096 bytes is enough to fault the page in. With rows of 16 bytes, three
    // indices and the flags, that is one row in 256.
    constexpr std::int64_t rowsPerPage = 4096 / sizeof(TRow);
    std::unique_lock lock(FLock);
    for (;;) {
      FWake.wait(lock, [this] { return FStop.load(std::memory_order_relaxed) || !FTouch.empty(); });
      if (FStop.load(std::memory_order_relaxed)) return;
      const auto [rows, n] = FTouch.front();
      FTouch.erase(FTouch.begin());
      // Touching goes on without the lock, so Want can queue more stretches and Stop can get in.
      // The loop looks at FStop before each page and so ends soon after a stop.
      lock.unlock();
      // Atomic, so a row written meanwhile keeps what it was given.
      for (std::int64_t k = 0; k < n && !FStop.load(std::memory_order_relaxed); k += rowsPerPage)
        (void)std::atomic_ref<std::int32_t>(rows[k].Index[0]).fetch_add(0, std::memory_order_relaxed);
      lock.lock();
    }
  }

  // Guards the fields below except FStop, which the touching loop also reads without it.
  std::mutex FLock;
  std::condition_variable FWake;
  std::thread FThread;
  int FFirst = -1;  // none wanted yet
  // The number of the next block to make.
  int FMadeEnd = 0;
  // Memory ran out once; nothing more is made ahead until Take clears this.
  bool FGaveUp = false;
  // Atomic because it is read between pages while FLock is not held.
  std::atomic<bool> FStop{false};
  TMade FMade;
  // Stretches of rows still to be touched, as first row and count, served from the front.
  std::vector<std::pair<TRow*, std::int64_t>> FTouch;
};

// A new map has neither rows nor totals, so both are marked as needed from the start.
TTextMap::TTextMap(TTextSession& ASession)
    : FSession(ASession), FOps(std::make_unique<TTextMapLineOps>()), FAhead(std::make_unique<TRowsAhead>()),
      FNeeds(static_cast<std::uint8_t>(TTextMapNeeds{needMapItems, needMapInfo}.Bits()))
{
  // The value -1 stands for a bookmark that is not set.
  FBookmarks.fill(-1);
}

// ClearRows also stops the touching thread, which must end before the blocks and the members it
// uses are gone.
TTextMap::~TTextMap() { ClearRows(); }

void TTextMap::SetLineOps(std::unique_ptr<TTextMapLineOps> Ops)
{
  // Read before Ops is moved from in the next line. Passing null brings the default operations
  // back, and with them the shortcuts that look at bytes directly.
  FDefaultOps = !Ops;
  FOps = Ops ? std::move(Ops) : std::make_unique<TTextMapLineOps>();
}

void TTextMap::FastSameUpdate()
{
  // The byte shortcut stands for CompareTo's answer, so it is allowed only with the default
  // operations, and not for patches.
  bool fast = FDefaultOps && FSession.Verb() != verbPatch;
  TTextConLineList* left = GetList(fsLeft);
  for (TFileInSide side : {fsRight, fsCenter}) {
    if (!fast) break;
    TTextConLineList* other = GetList(side);
    if (other && left) fast = TextMapOneGrammar(*left, *other);
    // Left has been checked against both others by now. Right against center is checked as well,
    // since rows are compared for that pair too.
    if (side == fsCenter && other && fast) fast = TextMapOneGrammar(*GetList(fsRight), *other);
  }
  // Copied into an atomic so that SameBytes can read the rule from any thread without going to the
  // session.
  FCompareEndings.store(FSession.GetRules().CompareEndings(), std::memory_order_relaxed);
  FFastSame.store(fast && left, std::memory_order_relaxed);
  {
    // A run starts with no chunk held: the lists may have been made anew.
    std::scoped_lock lock(FSession.LockObject());
    for (auto& reader : FChunkReaders) reader.reset();
    // Equal stretches noted before this point are lost, so NoteSameLines has to be called after
    // this method in a run.
    FSameLines.clear();
  }
}

TFileDiff TTextMap::CompareListLines(TTextConLineList& A, std::int32_t LineA, TTextConLineList& B,
                                     std::int32_t LineB) const
{
  if (FFastSame.load(std::memory_order_relaxed)) {
    // Both fill locks are held while the two lines are looked at, as a later read of a list may
    // replace what the pointers lead to.
    TTextConFillGuard guard(&A, &B);
    if (SameBytes(A.GetItems(LineA), B.GetItems(LineB))) return diffNo;
  }
  // Different bytes don't settle anything: the lines may still differ only in unimportant text,
  // which CompareTo has to tell.
  return FOps->CompareTo(A, LineA, B, LineB);
}

bool TTextMap::SameBytes(const TVtLine* A, const TVtLine* B) const
{
  // NilLine is recognised by its address, so a line that could not be had is not equal to
  // anything, not even to another such line.
  return A != &NilLine && B != &NilLine && SameBytes(A->Text, A->Ending, B->Text, B->Ending);
}

bool TTextMap::SameBytes(std::string_view TextA, TVtLineEnding EndingA, std::string_view TextB,
                         TVtLineEnding EndingB) const
{
  // An empty text without an ending is the end marker, never the same as
  // an empty line.
  const bool markA = TextA.empty() && EndingA == leNone, markB = TextB.empty() && EndingB == leNone;
  // With endings not compared, "a" ending in LF equals "a" ending in CRLF, and also a last "a"
  // without ending. An empty text without ending still differs from an empty line, as their marks
  // differ.
  return TextA == TextB && markA == markB && (EndingA == EndingB || !FCompareEndings.load(std::memory_order_relaxed));
}


void TTextMap::TChunkReaderFree::operator()(TTextMapChunkReader* Reader) const { delete Reader; }

// Records that Count lines of A from FirstA equal, one to one, the lines of B from FirstB. Rows
// pairing them can then be told the same without reading a line.
void TTextMap::NoteSameLines(TFileInSide A, std::int32_t FirstA, TFileInSide B, std::int32_t FirstB,
                             std::int32_t Count)
{
  TTextConLineList* a = GetList(A);
  TTextConLineList* b = GetList(B);
  if (Count <= 0 || !a || !b) return;
  std::scoped_lock lock(FSession.LockObject());
  TTextConFillGuard guard(a, b);
  // The edit counts of this moment are kept with the stretch; KnownSameLines drops it as soon as
  // either list reports another count.
  FSameLines.push_back({A, B, FirstA, FirstB, Count, a->EditCount(), b->EditCount()});
}

namespace {

// A pair of input sides whose rows can be preset the same, and the slot of
// their difference.
struct TTextMapSamePair {
  TFileInSide A, B;
  // Which cached difference the pair fills: 0 for left to center, 1 for right to center, 2 for
  // left to right.
  int Slot;
};

std::vector<TTextMapSamePair> TextMapSamePairs(bool Center)
{
  // With a center the left to right difference is not in the list: it follows from these two when
  // both are the same.
  if (Center) return {{fsCenter, fsLeft, 0}, {fsCenter, fsRight, 1}};
  return {{fsLeft, fsRight, 2}};
}

// Both lists loaded and unedited (their fill locks held).
bool TextMapBothUnedited(TTextConLineList& A, TTextConLineList& B)
{
  // A list that no longer matches its stream can't be read in chunks or raw, so such pairs are
  // left to the usual comparison.
  return A.GetLoaded() && B.GetLoaded() && A.GetMatchesStream() && B.GetMatchesStream();
}

// Body(pair, list A, list B) for each such pair of the map whose lists are
// both unedited, with their fill locks held.
template <typename TBody>
void TextMapForUneditedPairs(const TTextMap& Map, bool Center, TBody&& Body)
{
  for (const TTextMapSamePair& pair : TextMapSamePairs(Center)) {
    TTextConLineList* a = Map.GetList(pair.A);
    TTextConLineList* b = Map.GetList(pair.B);
    if (!a || !b) continue;
    TTextConFillGuard guard(a, b);
    if (TextMapBothUnedited(*a, *b)) Body(pair, *a, *b);
  }
}

// Whether lines LineA and LineB are paired in one of the ranges (first A,
// first B, count).
bool TextMapKnownSame(const std::vector<std::array<std::int32_t, 3>>& Known, std::int32_t LineA, std::int32_t LineB)
{
  for (const auto& k : Known)
    if (LineA >= k[0] && LineA < k[0] + k[2] && LineB - k[1] == LineA - k[0]) return true;
  return false;
}

}  // namespace

std::vector<std::array<std::int32_t, 3>> TTextMap::KnownSameLines(TFileInSide A, const TTextConLineList& ListA,
                                                                  TFileInSide B, const TTextConLineList& ListB) const
{
  // The aligner's equal ends for this pair of sides, as (first A, first B,
  // count); stale once either list was edited.
  std::vector<std::array<std::int32_t, 3>> known;
  for (const TSameLines& same : FSameLines) {
    if (same.EditsA != (same.A == A ? ListA : ListB).EditCount() ||
        same.EditsB != (same.B == B ? ListB : ListA).EditCount())
      continue;
    // A stretch noted with the sides the other way round has its first lines exchanged: left 4,
    // right 6, count 3 is given as (6, 4, 3) when right is asked for first. Stretches of other
    // sides fit neither test.
    if (same.A == A && same.B == B) known.push_back({same.FirstA, same.FirstB, same.Count});
    else if (same.A == B && same.B == A) known.push_back({same.FirstB, same.FirstA, same.Count});
  }
  return known;
}

std::vector<TTextMap::TKnownPreset> TTextMap::KnownSamePresets() const
{
  std::vector<TKnownPreset> presets;
  // The noted stretches speak of equal bytes, which mean equal lines only while the fast
  // comparison is allowed.
  if (FSameLines.empty() || !FFastSame.load(std::memory_order_relaxed)) return presets;
  const bool center = FSession.Supports(fsCenter);
  TextMapForUneditedPairs(*this, center, [&](const TTextMapSamePair& pair, TTextConLineList& a, TTextConLineList& b) {
    std::vector<std::array<std::int32_t, 3>> known = KnownSameLines(pair.A, a, pair.B, b);
    if (known.empty()) return;
    const std::uint32_t diffMask = 7u << DiffShift(pair.Slot);
    const std::uint32_t diffBits = static_cast<std::uint32_t>(diffNo) << DiffShift(pair.Slot);
    // Two-way, a same pair settles the row's modification too, so those bits are part of the mask.
    // With a center one pair alone can't settle it, and the modification stays open.
    presets.push_back({pair.A, pair.B, center ? diffMask : diffMask | ModMask,
                       center ? diffBits : diffBits | (static_cast<std::uint32_t>(modNo) << ModShift),
                       std::move(known)});
  });
  return presets;
}

void TTextMap::PresetSameRows(std::int32_t FromRow, std::int32_t ToRow)
{
  // ToRow is the row after the last wanted, and it may lie beyond the map. Presetting only saves
  // later work: a row left out here is answered on demand by the cached getters.
  const std::int32_t from = FromRow, count = std::min(ToRow, Count());
  if (from >= count || !FFastSame.load(std::memory_order_relaxed)) return;
  const bool center = FSession.Supports(fsCenter);
  // Every pair in one walk over the rows: a center line read for one pair
  // is still in its reader's chunk for the other.
  struct TPairWalk {
    TTextMapSamePair Pair;
    TTextConLineList* A;
    TTextConLineList* B;
    TTextMapChunkReader* ReadA;
    TTextMapChunkReader* ReadB;
    // A line without a partner is diffSig or diffInsig by its important
    // text, which plain lines give from their bytes (two-way, that is also
    // the orphan value of its side; three-way, the center line or the side
    // line against a missing other).
    bool Orphans;
    // Stretches known to be equal for this pair, turned so that A's first line comes first.
    std::vector<std::array<std::int32_t, 3>> Known;
  };
  const std::vector<TTextMapSamePair> pairs = TextMapSamePairs(center);
  std::array<TTextConLineList*, 3> lists{};
  for (TFileInSide side : {fsLeft, fsRight, fsCenter})
    if (center || side != fsCenter) lists[side] = GetList(side);
  // Held until the walk ends, also on behalf of the worker threads further down, so no list can be
  // read on or changed under the readers.
  TTextConFillGuard guard(lists[fsLeft], lists[fsRight], lists[fsCenter]);
  std::vector<TPairWalk> walks;
  for (const TTextMapSamePair& pair : pairs) {
    TTextConLineList* a = lists[pair.A];
    TTextConLineList* b = lists[pair.B];
    if (!a || !b || !TextMapBothUnedited(*a, *b)) continue;
    // Orphans are told here only if both lists have plain importance and no rule makes every
    // orphan important. Otherwise they wait for the usual answers.
    walks.push_back({pair, a, b, &ChunkReader(pair.A, *a), &ChunkReader(pair.B, *b),
                     !FSession.GetRules().OrphansAlwaysSig() && a->GetPlainSig() && b->GetPlainSig(),
                     KnownSameLines(pair.A, *a, pair.B, *b)});
  }
  if (walks.empty()) return;
  // Three-way, a row the same against the center on both sides is the same
  // left to right too and unmodified: told at once, the classification
  // after the alignment finds its answers in the flags.
  const bool bothSame = center && walks.size() == 2 && IsThreeWay();
  // The rows From to To, each line read by Read(side, line, text, ending)
  // (false: not to be told here, left to the usual answers).
  const auto presetRows = [&](std::int32_t From, std::int32_t To, auto&& Read) {
    std::string sig;
    // Both views stay valid together because left, right and center each have a reader of their
    // own: reading y does not disturb x.
    std::string_view x, y;
    TVtLineEnding endX = leNone, endY = leNone;
    for (std::int32_t row = From; row < To; ++row) {
      for (TPairWalk& walk : walks) {
        const TTextMapSamePair& pair = walk.Pair;
        const std::int32_t lineA = GetConIndex(pair.A, row), lineB = GetConIndex(pair.B, row);
        // Either both sides have a line or neither has. Neither can happen in a three-way row that
        // holds only the third side, and there is nothing to tell then.
        if ((lineA < 0) == (lineB < 0)) {
          if (lineA < 0 || CachedDiff(row, pair.Slot) != diffUnknown) continue;
          // Pairs inside a known stretch are answered from their numbers alone, without reading
          // either line.
          if (TextMapKnownSame(walk.Known, lineA, lineB)) {
            StoreSame(row, pair.Slot, !center);
            continue;
          }
          // End-of-file lines are left to the usual answers.
          const bool read = Read(pair.A, lineA, x, endX) && Read(pair.B, lineB, y, endY);
          // A mismatch stores nothing, as the lines may still differ unimportantly; the difference
          // stays unknown until it is asked for.
          if (read && !(x.empty() && endX == leNone) && SameBytes(x, endX, y, endY)) StoreSame(row, pair.Slot, !center);
          continue;
        }
        if (!walk.Orphans || CachedDiff(row, pair.Slot) != diffUnknown) continue;
        const bool onA = lineA >= 0;
        if (!(onA ? Read(pair.A, lineA, x, endX) : Read(pair.B, lineB, x, endX)) || (x.empty() && endX == leNone))
          continue;
        sig.clear();
        // AppendPlainSigStr reports whether the text has important characters; sig is just room it
        // writes to, reused from row to row.
        const TFileDiff diff = (onA ? *walk.A : *walk.B).AppendPlainSigStr(x, false, sig) > 0 ? diffSig : diffInsig;
        // Two-way, slots 0 and 1 hold the orphan value of the left and the right line, which is
        // this same answer, so it is stored in both places.
        if (!center) StoreDiff(row, onA ? 0 : 1, diff);
        StoreDiff(row, pair.Slot, diff);
      }
      if (bothSame) {
        std::uint32_t old = FlagsAt(row);
        // The flags are looked at before the row is fetched for writing, so a row with nothing to
        // add is not written at all.
        if (BothSameFlags(old) == old) continue;
        std::atomic_ref<std::uint32_t> flags(RowAt(row).Flags);
        old = flags.load(std::memory_order_relaxed);
        // Other threads may set bits in the same word. A failed exchange reloads old, and the loop
        // ends when there is nothing left to add.
        while (BothSameFlags(old) != old &&
               !flags.compare_exchange_weak(old, BothSameFlags(old), std::memory_order_relaxed)) {
        }
      }
    }
  };
  // Many rows of sources that are files of raw lines: in stretches, each on
  // a thread of its own reading the files with readers of its own (this
  // thread holds the fill locks and waits, so the lists stay as they are).
  const std::int64_t hardware = VtHardwareThreads();
  const std::int64_t rows = std::int64_t{count} - from;
  // The smallest of three limits: with 8 hardware threads, at most 6 allowed and rows for 3 full
  // parts, 3 parts run. Below 2 parts the work stays on this thread.
  const auto parts = static_cast<std::size_t>(
      std::min<std::int64_t>({hardware, PresetMaxThreads.load(std::memory_order_relaxed), rows / PresetPartRows}));
  std::array<std::optional<TVtRawLineReader>, 3> raw;
  bool allRaw = parts > 1;
  for (TFileInSide side : {fsLeft, fsRight, fsCenter}) {
    if (!allRaw || !lists[side]) continue;
    raw[side].emplace(*lists[side]);
    // One list that can't be read raw sends the whole walk to the chunk readers below, as its rows
    // need lines from more than one side.
    allRaw = raw[side]->Valid();
  }
  if (allRaw) {
    VtRunParts(parts, [&](std::size_t Part) {
      // Each part copies the readers, so no reading state is shared between threads.
      std::array<std::optional<TVtRawLineReader>, 3> own = raw;
      const auto read = [&](TFileInSide Side, std::int32_t Line, std::string_view& Text, TVtLineEnding& Ending) {
        return own[Side]->Line(Line, Text, Ending);
      };
      const auto bound = [&](std::size_t P) {
        // Multiplied in 64 bits before dividing, so neighbouring parts meet exactly: 10 rows in 3
        // parts are cut at 0, 3, 6 and 10, with no row left out or done twice.
        return from + static_cast<std::int32_t>(rows * static_cast<std::int64_t>(P) / static_cast<std::int64_t>(parts));
      };
      presetRows(bound(Part), bound(Part + 1), read);
    });
    return;
  }
  std::array<TTextMapChunkReader*, 3> readers{};
  for (const TPairWalk& walk : walks) {
    readers[walk.Pair.A] = walk.ReadA;
    readers[walk.Pair.B] = walk.ReadB;
  }
  presetRows(from, count, [&](TFileInSide Side, std::int32_t Line, std::string_view& Text, TVtLineEnding& Ending) {
    const TVtLine* line = readers[Side]->Line(Line);
    // A line that could not be read leaves its row untold.
    if (!line) return false;
    Text = line->Text;
    Ending = line->Ending;
    return true;
  });
}

TTextConLineList* TTextMap::GetList(TFileInSide Side) const
{
  // Null means the session has no such side or the side has no content; callers have to allow for
  // both.
  if (!FSession.Supports(Side)) return nullptr;
  TTextContent* con = FSession.GetCon(Side);
  return con ? &con->GetList2() : nullptr;
}

bool TTextMap::GetUnedited(TFileInSide Side) const
{
  TTextConLineList* list = GetList(Side);
  // A side without a list has nothing that could have been edited, so it counts as unedited.
  return !list || list->GetMatchesStream();
}

// Supporting a center is not enough: while no center is specified, GetMod goes by the left to
// right difference alone, as in a two-way comparison.
bool TTextMap::IsThreeWay() const { return FSession.Supports(fsCenter) && !FSession.GetSpecs(fsCenter).empty(); }

bool TTextMap::IsMerge() const { return FSession.Verb() == verbMerge; }

// Which of the two ways of counting is shown now. Totals and conflict marks are kept for both, so
// switching needs no new scan.
bool TTextMap::Mode2() const { return FSession.State().InsigIgnored(); }

// ---------------------------------------------------------------------------
// Row store


std::int64_t TTextMap::Capacity() const { return BlockStart(FBlockCount.load(std::memory_order_acquire)); }


void TTextMap::SetConIndex(TFileInSide Side, std::int32_t Row, std::int32_t Value)
{
  Store(RowAt(Row).Index[Side], Value);
}

TTextMap::TBlock TTextMap::NewBlock(int Block)
{
  // Megabytes of rows written for the first time: in large pages. Rows are
  // written before they count, so nothing is written here.
  const std::size_t size = std::size_t{1} << (BlockShift + Block);
  TBlock made{TDvLargeAllocator<TRow>().allocate(size), nullptr};
  // Small blocks have no segments: their rows are written one by one. Code that walks rows must
  // test the block number before it asks for a segment.
  if (Block < SmallBlocks) return made;
  try {
    const auto n = static_cast<std::size_t>(SegmentCount(Block));
    made.Segments = new TSegment[n];
    // A new segment's head is a row without lines and with reset flags, so its rows have a meaning
    // before memory for them is written.
    for (std::size_t k = 0; k < n; ++k) made.Segments[k].Head = {{-1, -1, -1}, FlagsReset};
  } catch (const std::bad_alloc&) {
    // The rows are given back before the exception goes on, so a block is made whole or not at
    // all.
    TDvLargeAllocator<TRow>().deallocate(made.Rows, size);
    throw;
  }
  return made;
}

// A single allocation of one large page for the small blocks together. They are freed with it, not
// one at a time.
TTextMap::TRow* TTextMap::NewSmallPage() { return TDvLargeAllocator<TRow>().allocate(DvLargePageBytes / sizeof(TRow)); }

void TTextMap::FreeBlock(int Block, TBlock Made)
{
  // The size is worked out again from the block number, so Block must be the number the block was
  // made with.
  delete[] Made.Segments;
  TDvLargeAllocator<TRow>().deallocate(Made.Rows, std::size_t{1} << (BlockShift + Block));
}

void TTextMap::StoreRow(TRow& Row, const std::array<std::int32_t, 3>& Lines, std::uint32_t Flags)
{
  // The fields are stored one after another, not as a unit. Appended rows are therefore written
  // first and become visible with FCount.
  for (std::size_t s = 0; s < 3; ++s) Store(Row.Index[s], Lines[s]);
  Store(Row.Flags, Flags);
}

void TTextMap::FreeSmallPage(TRow* Page) { TDvLargeAllocator<TRow>().deallocate(Page, DvLargePageBytes / sizeof(TRow)); }

// Turns the run holding Place into written rows. Rows counts from the start of the segment, not
// from Place; WriteNewRun passes just the rows before its own.
void TTextMap::WriteSegment(TRowPlace Place, std::int64_t Rows) const
{
  TSegment& segment = SegmentAt(Place);
  std::uint32_t state = segment.State.load(std::memory_order_acquire);
  while (state != SegmentWritten) {
    // Another thread is at work on the segment, writing its rows or changing its head; that is
    // short, so this one waits for the outcome.
    if (state == SegmentFilling) {
      std::this_thread::yield();
      state = segment.State.load(std::memory_order_acquire);
      continue;
    }
    // One thread wins the exchange and does the writing. On failure state holds the current value,
    // and the loop decides anew.
    if (!segment.State.compare_exchange_weak(state, SegmentFilling, std::memory_order_acquire)) continue;
    // Nobody else writes these rows before they are published, nor reads them.
    TRow* rows = RowsAt({Place.Block, Place.At & ~(SegmentRows - 1)});
    const std::array<std::int32_t, 3> head{Load(segment.Head.Index[0]), Load(segment.Head.Index[1]),
                                           Load(segment.Head.Index[2])};
    const std::uint32_t flags = Load(segment.Head.Flags);
    for (std::int32_t k = 0; k < Rows; ++k)
      StoreRow(rows[k], {RunIndex(head[0], k), RunIndex(head[1], k), RunIndex(head[2], k)}, flags);
    // The release makes the rows visible to any thread that sees the segment as written; set
    // earlier, it would show rows not filled yet.
    segment.State.store(SegmentWritten, std::memory_order_release);
    return;
  }
}

template <typename F>
bool TTextMap::ChangeRunHead(TRowPlace Place, F&& Change)
{
  // Changes a whole segment through its head. False means it is not a run at this moment, and the
  // caller must go through its rows instead.
  TSegment& segment = SegmentAt(Place);
  std::uint32_t state = SegmentRun;
  // Filling keeps writers of its rows out meanwhile.
  if (!segment.State.compare_exchange_strong(state, SegmentFilling, std::memory_order_acquire)) return false;
  Change(segment.Head);
  segment.State.store(SegmentRun, std::memory_order_release);
  return true;
}

// Gives the first row from Row on whose flags under Mask are not Value, or End if there is none.
std::int32_t TTextMap::FlagsRunEnd(std::int32_t Row, std::int32_t End, std::uint32_t Mask, std::uint32_t Value) const
{
  while (Row < End) {
    const TRowPlace place = PlaceOf(Row);
    // The rest of the block, or of the segment: a run's rows have its head's
    // flags, written rows are looked at one by one in a plain loop.
    std::int64_t stop = std::int64_t{1} << (BlockShift + place.Block);
    if (place.Block >= SmallBlocks) {
      const TSegment& segment = SegmentAt(place);
      // The place after the segment's last row: with segments of 256 rows, place 700 gives 768.
      stop = (place.At | (SegmentRows - 1)) + 1;
      if (segment.State.load(std::memory_order_acquire) != SegmentWritten) {
        // One look at the head answers for the rest of the segment, which makes long equal
        // stretches cheap to pass.
        if ((Load(segment.Head.Flags) & Mask) != Value) return Row;
        Row = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{Row} + (stop - place.At), End));
        continue;
      }
    }
    const TRow* rows = RowsAt(place);
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(stop - place.At, std::int64_t{End} - Row));
    for (std::int32_t k = 0; k < n; ++k)
      if ((Load(rows[k].Flags) & Mask) != Value) return Row + k;
    Row += n;
  }
  return End;
}

// The same search backwards: the first row of the matching stretch that ends just before End, or
// End itself if the row above it does not match.
std::int32_t TTextMap::FlagsRunStart(std::int32_t Begin, std::int32_t End, std::uint32_t Mask,
                                     std::uint32_t Value) const
{
  // Rows Row to End - 1 are known to match.
  std::int32_t row = End;
  while (row > Begin) {
    const TRowPlace place = PlaceOf(row - 1);
    // Back to the start of the block, or of the segment, holding row - 1.
    std::int64_t start = 0;
    if (place.Block >= SmallBlocks) {
      const TSegment& segment = SegmentAt(place);
      start = place.At & ~(SegmentRows - 1);
      if (segment.State.load(std::memory_order_acquire) != SegmentWritten) {
        if ((Load(segment.Head.Flags) & Mask) != Value) return row;
        // Steps to the segment's first row: if row - 1 is at place 700 of a segment starting at
        // 512, it goes back 188 rows from there, but not above Begin.
        row = static_cast<std::int32_t>(std::max<std::int64_t>(Begin, std::int64_t{row} - 1 - (place.At - start)));
        continue;
      }
    }
    const TRow* rows = RowsAt(place);
    const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(place.At - start + 1, std::int64_t{row} - Begin));
    // The pointer is at row - 1 and the index runs backwards; n keeps it within the block or
    // segment, where rows lie side by side.
    for (std::int32_t k = 0; k < n; ++k)
      if ((Load(rows[-k].Flags) & Mask) != Value) return row - k;
    row -= n;
  }
  return Begin;
}

// Writes N rows from Row on that count up from Lines and share Flags. They must lie past the
// visible rows: a segment begun here simply gets a new head, whatever it held.
void TTextMap::WriteNewRun(std::int32_t Row, const std::array<std::int32_t, 3>& Lines, std::uint32_t Flags,
                           std::int32_t N)
{
  for (std::int32_t k = 0; k < N;) {
    const TRowPlace place = PlaceOf(Row + k);
    // The part of the run in this block, or in this segment of it.
    std::int32_t part = 0;
    if (place.Block < SmallBlocks) {
      part = static_cast<std::int32_t>(
          std::min<std::int64_t>(N - k, (std::int64_t{1} << (BlockShift + place.Block)) - place.At));
    } else {
      TSegment& segment = SegmentAt(place);
      const auto offset = static_cast<std::int32_t>(place.At & (SegmentRows - 1));
      part = static_cast<std::int32_t>(std::min<std::int64_t>(N - k, SegmentRows - offset));
      const std::uint32_t state = segment.State.load(std::memory_order_acquire);
      if (state != SegmentWritten) {
        TRow& head = segment.Head;
        if (state == SegmentRun) {
          if (offset == 0) {
            // No row of the segment is visible: its run starts here.
            for (std::size_t s = 0; s < 3; ++s) Store(head.Index[s], RunIndex(Lines[s], k));
            Store(head.Flags, Flags);
            k += part;
            continue;
          }
          // The new rows can join the segment's run if they carry its flags and go on where it has
          // counted to. With a head of left 10 and right 20, the row at offset 3 must pair 13 and
          // 23.
          bool run = Load(head.Flags) == Flags;
          for (std::size_t s = 0; s < 3 && run; ++s)
            run = RunIndex(Load(head.Index[s]), offset) == RunIndex(Lines[s], k);
          if (run) {
            // Nothing to write: the head describes these rows already, and they count once FCount
            // is raised.
            k += part;
            continue;
          }
        }
        // The run's rows before this one written out (here, or by another
        // thread already).
        WriteSegment(place, offset);
      }
    }
    // From here on the rows are real ones, in a small block or in a segment that is written out,
    // and are filled one by one.
    TRow* rows = RowsAt(place);
    for (std::int32_t j = 0; j < part; ++j)
      StoreRow(rows[j], {RunIndex(Lines[0], k + j), RunIndex(Lines[1], k + j), RunIndex(Lines[2], k + j)}, Flags);
    k += part;
  }
}

void TTextMap::SetCapacity(std::int64_t N)
{
  // Checked before anything is taken or changed, so a map that would grow too large stays as it
  // was.
  if (N > MaxRows) throw EVtException(Format(VtLoadResString(STextMapTooManyRows), {MaxRows}));
  // InsertEx, AddRow and AppendRows call this with the session lock already held, so the lock must
  // be one that a thread can take again.
  std::lock_guard lock(FSession.LockObject());
  int blocks = FBlockCount.load(std::memory_order_relaxed);
  // The blocks made ahead (for these blocks on) first.
  TRowsAhead::TMade made = FAhead->Take(blocks);
  try {
    // A first request beyond the small blocks gets their shared page at once. A smaller one has
    // its small blocks made singly in the loop below.
    if (!made.SmallPage && blocks == 0 && !FSmallPage && N > BlockStart(SmallBlocks)) made.SmallPage = NewSmallPage();
  } catch (const std::bad_alloc& E) {
    throw EVtException(E.what());
  }
  if (made.SmallPage) {
    // The small blocks become parts of one page. FSmallPage remembers it, so that ClearRows frees
    // the page and not the parts.
    FSmallPage = made.SmallPage;
    for (; blocks < SmallBlocks; ++blocks)
      FBlocks[static_cast<std::size_t>(blocks)].store(FSmallPage + BlockStart(blocks), std::memory_order_release);
  }
  const auto add = [&](TBlock Made) {
    // Segments go in before rows, and the block count is raised after both, so a reader who sees
    // the count finds both pointers.
    FSegments[static_cast<std::size_t>(blocks)].store(Made.Segments, std::memory_order_release);
    FBlocks[static_cast<std::size_t>(blocks++)].store(Made.Rows, std::memory_order_release);
  };
  for (const TBlock& block : made.Blocks) add(block);
  FBlockCount.store(blocks, std::memory_order_release);
  // Whatever was not made ahead is made now. Blocks are counted one by one, so those already added
  // remain usable if a later one fails.
  while (BlockStart(blocks) < N) {
    TBlock block{};
    try {
      block = NewBlock(blocks);
    } catch (const std::bad_alloc& E) {
      // The blocks made so far stay: they are empty capacity, and no row
      // moved.
      throw EVtException(E.what());
    }
    add(block);
    FBlockCount.store(blocks, std::memory_order_release);
  }
}

void TTextMap::ReserveAhead(std::int64_t N)
{
  // Just a hint: too large an N is passed over here, and SetCapacity reports it when the rows are
  // really asked for.
  if (N <= MaxRows) FAhead->Want(FBlockCount.load(std::memory_order_acquire), N);
}

void TTextMap::ClearRows()
{
  // The order matters: blocks made but not fetched are given up first, then the thread is stopped,
  // as it may still be touching blocks the map owns and is about to free.
  FAhead->Take(-1);
  FAhead->Stop();
  const int blocks = FBlockCount.exchange(0);
  FCount.store(0, std::memory_order_release);
  for (int b = 0; b < blocks; ++b) {
    const TBlock block{FBlocks[static_cast<std::size_t>(b)].exchange(nullptr),
                       FSegments[static_cast<std::size_t>(b)].exchange(nullptr)};
    // Blocks that are parts of the small page must not be freed singly; the page goes as a whole
    // after the loop.
    if (!FSmallPage || b >= SmallBlocks) FreeBlock(b, block);
  }
  if (FSmallPage) FreeSmallPage(std::exchange(FSmallPage, nullptr));
}

void TTextMap::CopyRow(std::int32_t From, std::int32_t To)
{
  const std::array<std::int32_t, 3> lines{IndexAt(From, fsLeft), IndexAt(From, fsRight), IndexAt(From, fsCenter)};
  const std::uint32_t flags = FlagsAt(From);
  StoreRow(RowAt(To), lines, flags);
}

void TTextMap::InsertEx(std::int32_t Row, std::int32_t N)
{
  if (N <= 0) return;
  std::lock_guard lock(FSession.LockObject());
  const std::int32_t count = Count();
  if (Row < 0 || Row > count) throw EVtException(Format(VtLoadResString(STextMapRowIndex), {Row}));
  // Added in 64 bits, as the sum could pass the range of 32 bits before it is compared.
  if (static_cast<std::int64_t>(count) + N > MaxRows)
    throw EVtException(Format(VtLoadResString(STextMapTooManyRows), {MaxRows}));
  if (Capacity() < std::int64_t{count} + N) SetCapacity(std::max<std::int64_t>(std::int64_t{count} + N, 1024));
  // Moved from the last row upwards, so no row is overwritten before it was copied: 2 rows put in
  // at row 3 of 6 move 5 to 7, 4 to 6 and 3 to 5.
  for (std::int32_t r = count; r-- > Row;) CopyRow(r, r + N);
  for (std::int32_t r = Row; r < Row + N; ++r) StoreRow(RowAt(r), {-1, -1, -1}, FlagsReset);
  // Raised last, when the moved and the new rows are in place. Bookmarks are not moved here;
  // CountEditing does that.
  FCount.store(count + N, std::memory_order_release);
}

void TTextMap::AddRow(const std::array<std::int32_t, 3>& Indices)
{
  std::lock_guard lock(FSession.LockObject());
  const std::int32_t count = Count();
  if (count == MaxRows) throw EVtException(Format(VtLoadResString(STextMapTooManyRows), {MaxRows}));
  if (Capacity() <= count) SetCapacity(std::max<std::int64_t>(std::int64_t{count} + 1, 1024));
  // A row that goes on where the last one stopped can join its segment's run, so adding rows
  // singly also keeps the store compact.
  WriteNewRun(count, Indices, FlagsReset, 1);
  FCount.store(count + 1, std::memory_order_release);
}

TTextMap::TRowRange TTextMap::AddRows(const std::array<std::int32_t, 3>* Rows, std::int32_t N, bool PresetSame)
{
  return AppendRows<false>([Rows](std::int32_t I) -> const std::array<std::int32_t, 3>& { return Rows[I]; }, N,
                           PresetSame);
}

// Lines is the first row; the other rows follow by counting up its lines.
TTextMap::TRowRange TTextMap::AddRun(const std::array<std::int32_t, 3>& Lines, std::int32_t N, bool PresetSame)
{
  return AppendRows<true>(
      [&Lines](std::int32_t I) {
        return std::array<std::int32_t, 3>{RunIndex(Lines[0], I), RunIndex(Lines[1], I), RunIndex(Lines[2], I)};
      },
      N, PresetSame);
}

// Shared by AddRows and AddRun; Run promises that RowOf counts up from its first row. The result
// spans the new rows whose sides are not yet told the same, so the caller knows which are left to
// preset.
template <bool Run, typename RowF>
TTextMap::TRowRange TTextMap::AppendRows(RowF&& RowOf, std::int32_t N, bool PresetSame)
{
  if (N <= 0) return {};
  std::lock_guard lock(FSession.LockObject());
  const std::int32_t count = Count();
  // Written as a subtraction, because count + N could overflow.
  if (N > MaxRows - count) throw EVtException(Format(VtLoadResString(STextMapTooManyRows), {MaxRows}));
  if (Capacity() < std::int64_t{count} + N) SetCapacity(std::max<std::int64_t>(std::int64_t{count} + N, 1024));
  // Rows pairing lines of the aligner's equal ends are written with
  // StoreSame's bits (plainly: nobody sees these rows yet); three-way, the
  // same on both sides is the same left to right too.
  const std::vector<TKnownPreset> presets = PresetSame ? KnownSamePresets() : std::vector<TKnownPreset>{};
  const bool center = FSession.Supports(fsCenter);
  const bool bothSame = !presets.empty() && center && IsThreeWay();
  // A row is told when every pair of sides is.
  const std::size_t pairs = TextMapSamePairs(center).size();
  // Starts out inside out, first after end, so the first untold row sets both ends; if it is still
  // so after the loop, every row was told.
  TRowRange untold{count + N, count};
  for (std::int32_t i = 0; i < N;) {
    const std::array<std::int32_t, 3> lines = RowOf(i);
    std::uint32_t flags = FlagsReset;
    std::size_t told = 0;
    // The rows from this one on that go on counting up its line indices
    // keep its flags while each pair of sides stays in or out of the same
    // stretch of known pairs: they are written as one run.
    std::int32_t run = N - i;
    for (const TKnownPreset& preset : presets) {
      const std::int32_t lineA = lines[preset.A], lineB = lines[preset.B];
      if (lineA < 0 || lineB < 0) continue;
      bool same = false;
      for (const auto& known : preset.Known) {
        // The pair must be as far into the stretch on one side as on the other. Another distance
        // means this stretch doesn't pair these two lines.
        if (lineB - known[1] != lineA - known[0]) continue;
        if (lineA >= known[0] && lineA < known[0] + known[2]) {
          // Stretches may overlap. The pair is counted once, or told could reach the number of
          // pairs with one pair still open.
          if (!same) {
            flags = (flags & ~preset.Mask) | preset.Bits;
            ++told;
          }
          same = true;
          run = std::min(run, known[0] + known[2] - lineA);
        } else if (lineA < known[0]) {
          // The stretch begins further on, so this run must end there. With a stretch (100, 200,
          // 50), a row pairing 90 and 190 runs at most 10 rows, and the next run, from 100 and
          // 200, at most 50.
          run = std::min(run, known[0] - lineA);
        }
      }
    }
    if (bothSame) flags = BothSameFlags(flags);
    // For a run the row function is known to count up, so its length is taken as it is; otherwise
    // the loop compares row after row until one breaks the count.
    std::int32_t n = Run ? run : 1;
    for (; n < run; ++n) {
      const auto& row = RowOf(i + n);
      if (row[0] != RunIndex(lines[0], n) || row[1] != RunIndex(lines[1], n) || row[2] != RunIndex(lines[2], n)) break;
    }
    if (told < pairs) {
      untold.First = std::min(untold.First, count + i);
      // Runs are visited in order, so the latest untold run also has the furthest end. Told rows
      // between two untold runs stay inside the range.
      untold.End = count + i + n;
    }
    WriteNewRun(count + i, lines, flags, n);
    i += n;
  }
  // The whole batch becomes visible at once, after its last row was written.
  FCount.store(count + N, std::memory_order_release);
  return untold.First < untold.End ? untold : TRowRange{count + N, count + N};
}

void TTextMap::DeleteEx(std::int32_t Row, std::int32_t N)
{
  std::lock_guard lock(FSession.LockObject());
  const std::int32_t count = Count();
  if (N <= 0) return;
  // The second test also refuses a Row past the end, and being a subtraction it can't overflow.
  if (Row < 0 || N > count - Row) throw EVtException(Format(VtLoadResString(STextMapRowIndex), {Row}));
  // Moved from the front on: taking 2 rows out at row 3 of 8 copies 5 to 3, 6 to 4 and 7 to 5. The
  // blocks are kept for later rows.
  for (std::int32_t r = Row + N; r < count; ++r) CopyRow(r, r - N);
  FCount.store(count - N, std::memory_order_release);
}

// The rows after the last count for nothing: a run's head may change them.
template <typename RunF, typename RowF>
void TTextMap::EachRowOrRun(std::int32_t First, std::int32_t Last, RunF&& Change, RowF&& Row)
{
  // Applies a change to the rows First to Last, both included. Change gets a segment's head when
  // the whole segment can be changed through it, Row gets a single row.
  const std::int32_t count = Count();
  Last = std::min(Last, count - 1);
  for (std::int32_t r = std::max(First, 0); r <= Last;) {
    const TRowPlace place = PlaceOf(r);
    const std::int64_t end = std::int64_t{r} + SegmentRows;
    // A head may be changed if the walk is at the segment's first row and the range covers the
    // segment, or reaches the last row of the map. ChangeRunHead still refuses a segment that is
    // written out.
    if (place.Block >= SmallBlocks && (place.At & (SegmentRows - 1)) == 0 && (end - 1 <= Last || Last == count - 1) &&
        ChangeRunHead(place, [&](TRow& Head) { Change(Head, r); })) {
      r = static_cast<std::int32_t>(std::min<std::int64_t>(end, std::int64_t{Last} + 1));
      continue;
    }
    Row(r);
    ++r;
  }
}

// Shifts the side's line numbers by Delta from FromRow to the end, as when lines were put in or
// taken out above them.
void TTextMap::Update(TFileInSide Side, std::int32_t FromRow, std::int32_t Delta)
{
  EachRowOrRun(
      FromRow, MaxRows,
      [&](TRow& Head, std::int32_t) {
        const std::int32_t value = Load(Head.Index[Side]);
        // A negative index means that the run has no lines on this side, and it must stay that
        // way.
        if (value >= 0) Store(Head.Index[Side], value + Delta);
      },
      [&](std::int32_t Row) {
        const std::int32_t value = IndexAt(Row, Side);
        if (value >= 0) Store(RowAt(Row).Index[Side], value + Delta);
      });
}

void TTextMap::ResetLineSegs(std::int32_t Row)
{
  for (TFileInSide side : {fsLeft, fsRight, fsCenter}) {
    const std::int32_t line = IndexAt(Row, side);
    if (line < 0) continue;
    if (TTextConLineList* list = GetList(side)) FOps->SegsReset(*list, line);
  }
}

void TTextMap::ResetRow(std::int32_t Row, bool Segs)
{
  // The whole word is replaced, so ignored and conflict marks go together with the cached answers.
  Store(RowAt(Row).Flags, static_cast<std::uint32_t>(FlagsReset));
  if (Segs) ResetLineSegs(Row);
}

void TTextMap::Reset(std::int32_t First, std::int32_t Last)
{
  const std::int32_t count = Count();
  Last = std::min(Last, count - 1);
  // Resetting every row clears every segment: segments built from now on
  // set the flag again.
  const bool segs = First <= 0 && Last == count - 1 ? FSegsBuilt.exchange(false) : FSegsBuilt.load();
  EachRowOrRun(
      First, Last,
      [&](TRow& Head, std::int32_t Row) {
        Store(Head.Flags, static_cast<std::uint32_t>(FlagsReset));
        // If no segments were built, the rows' lines need not be visited, and a whole run is reset
        // by one store.
        if (!segs) return;
        // A run's head may stand for more rows than the range or the map holds; only lines of rows
        // up to Last are visited.
        const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{Row} + SegmentRows, Last + 1));
        for (std::int32_t r = Row; r < end; ++r) ResetLineSegs(r);
      },
      [&](std::int32_t Row) { ResetRow(Row, segs); });
}

void TTextMap::Swap()
{
  std::lock_guard lock(FSession.LockObject());
  // The end-of-file rows belong to the sides and change over with them.
  const std::int32_t eofLeft = GetEOFRow(fsLeft);
  SetEOFRow(fsLeft, GetEOFRow(fsRight));
  SetEOFRow(fsRight, eofLeft);
  const auto swap = [](TRow& Row) {
    const std::int32_t left = Load(Row.Index[fsLeft]);
    Store(Row.Index[fsLeft], Load(Row.Index[fsRight]));
    Store(Row.Index[fsRight], left);
    std::uint32_t flags = Load(Row.Flags);
    // Left to center and right to center trade places, so 1 and 4 become 4 and 1. The left to
    // right difference reads the same from both ends and is kept.
    const std::uint32_t lc = flags & 7u, rc = (flags >> DiffShift(1)) & 7u;
    auto mod = static_cast<TFileMod>((flags & ModMask) >> ModShift);
    // The modification names a side as well, so it is turned round with the lines.
    FileModSwap(mod);
    flags = (flags & ~(ModMask | 0x3Fu)) | rc | (lc << DiffShift(1)) | (static_cast<std::uint32_t>(mod) << ModShift);
    Store(Row.Flags, flags);
  };
  EachRowOrRun(
      0, MaxRows, [&](TRow& Head, std::int32_t) { swap(Head); }, [&](std::int32_t Row) { swap(RowAt(Row)); });
}

// ---------------------------------------------------------------------------
// Cached fields

void TTextMap::SetFlagBits(std::int32_t Row, std::uint32_t Mask, std::uint32_t Bits) const
{
  // A row that has these bits already is left as it is (a run stays one).
  std::uint32_t old = FlagsAt(Row);
  // Bits must lie within Mask, as the word is cleared by Mask and then joined with Bits.
  if (((old & ~Mask) | Bits) == old) return;
  std::atomic_ref<std::uint32_t> flags(RowAt(Row).Flags);
  old = flags.load(std::memory_order_relaxed);
  // Several threads may cache answers in one row. The exchange is tried again on the fresh word,
  // so bits another thread set meanwhile outside Mask are kept.
  while (!flags.compare_exchange_weak(old, (old & ~Mask) | Bits, std::memory_order_relaxed)) {
  }
}

void TTextMap::StoreDiff(std::int32_t Row, int Slot, TFileDiff Diff) const
{
  SetFlagBits(Row, 7u << DiffShift(Slot), static_cast<std::uint32_t>(Diff) << DiffShift(Slot));
}

void TTextMap::StoreSame(std::int32_t Row, int Slot, bool TwoWay) const
{
  // Two-way, lines that are the same leave the row unmodified.
  if (!TwoWay) {
    // With a center the other side may still differ, so the modification is left open.
    StoreDiff(Row, Slot, diffNo);
    return;
  }
  SetFlagBits(Row, (7u << DiffShift(Slot)) | ModMask,
              (static_cast<std::uint32_t>(diffNo) << DiffShift(Slot)) | (static_cast<std::uint32_t>(modNo) << ModShift));
}

bool TTextMap::GetIgnored(std::int32_t Row) const { return FlagsAt(Row) & FlagIgnored; }

void TTextMap::SetIgnored(std::int32_t Row, bool Value) { SetFlagBits(Row, FlagIgnored, Value ? FlagIgnored : 0u); }

bool TTextMap::GetConflict(std::int32_t Row, bool InsigIgnored) const
{
  // Conflicts are marked separately for the two ways of counting, since a row can be one only
  // while unimportant changes count.
  return FlagsAt(Row) & (InsigIgnored ? FlagConflict1 : FlagConflict0);
}

void TTextMap::SetConflict(std::int32_t Row, bool InsigIgnored, bool Value)
{
  const std::uint32_t flag = InsigIgnored ? FlagConflict1 : FlagConflict0;
  SetFlagBits(Row, flag, Value ? flag : 0u);
}

// ---------------------------------------------------------------------------
// Line answers

TFileDiff TTextMap::OrphanLine(TFileInSide Side, std::int32_t Line) const
{
  // No line, or no list, is no difference: there is nothing that could be an orphan.
  if (Line < 0) return diffNo;
  TTextConLineList* list = GetList(Side);
  return list ? FOps->OrphanOf(*list, Line) : diffNo;
}

TFileDiff TTextMap::CompareLines(TFileInSide A, std::int32_t LineA, TFileInSide B, std::int32_t LineB) const
{
  // If both lines are missing this ends in diffNo, since OrphanLine is then asked about a negative
  // line.
  if (LineA < 0) return OrphanLine(B, LineB);
  if (LineB < 0) return OrphanLine(A, LineA);
  TTextConLineList* listA = GetList(A);
  TTextConLineList* listB = GetList(B);
  if (!listA) return OrphanLine(B, LineB);
  if (!listB) return OrphanLine(A, LineA);
  return CompareListLines(*listA, LineA, *listB, LineB);
}

bool TTextMap::GetMissing(TFileInSide Side, std::int32_t Row) const
{
  if (!FSession.Supports(Side)) return true;
  const std::int32_t line = GetConIndex(Side, Row);
  if (line < 0) return true;
  TTextConLineList* list = GetList(Side);
  // The empty end marker counts as missing although the row has a line index for it.
  return !list || list->GetIsEmptyEOF(line);
}

// Goes by line indices alone, so an end marker on another side is enough to make the answer false.
// Whether Side itself has a line is not asked.
bool TTextMap::IsOrphan(TFileInSide Side, std::int32_t Row) const
{
  for (TFileInSide other : {fsLeft, fsRight, fsCenter})
    if (other != Side && GetConIndex(other, Row) >= 0) return false;
  return true;
}

// Unlike IsOrphan, treats another side that holds just its end marker as having nothing.
bool TTextMap::IsOrphanExists(TFileInSide Side, std::int32_t Row) const
{
  for (TFileInSide other : {fsLeft, fsRight, fsCenter})
    if (other != Side && !GetMissing(other, Row)) return false;
  return true;
}

bool TTextMap::GetIsSig(TFileInSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  if (line < 0) return false;
  TTextConLineList* list = GetList(Side);
  return list && FOps->GetIsSig(*list, line);
}

bool TTextMap::GetIsSig(TFileInSide Side, std::int32_t Row, TTextMapLinePass& Pass) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  TTextConLineList* list = line >= 0 ? GetList(Side) : nullptr;
  if (!list) return false;
  std::scoped_lock lock(list->FillLock());
  // Reading the text directly gives the right answer only with the default operations and plain
  // importance; otherwise item stays null and the operations are asked.
  const TVtLine* item = FDefaultOps && list->GetPlainSig() ? PassLine(Side, *list, line, Pass) : nullptr;
  if (!item) return FOps->GetIsSig(*list, line);
  return !item->Text.empty() && list->HasPlainSig(item->Text, Pass.Sig);
}

std::int32_t TTextMap::CountSig(TFileInSide Side, std::int32_t First, std::int32_t Last, TTextMapLinePass& Pass) const
{
  TTextConLineList* list = GetList(Side);
  if (!list) return 0;
  // Taken once for the whole walk and not once a row; First and Last are both counted.
  std::scoped_lock lock(list->FillLock());
  const bool plain = FDefaultOps && list->GetPlainSig();
  std::int32_t count = 0;
  for (std::int32_t row = First; row <= Last; ++row) {
    const std::int32_t line = GetConIndex(Side, row);
    if (line < 0) continue;
    const TVtLine* item = plain ? PassLine(Side, *list, line, Pass) : nullptr;
    count += item ? !item->Text.empty() && list->HasPlainSig(item->Text, Pass.Sig) : FOps->GetIsSig(*list, line);
  }
  return count;
}

std::string TTextMap::GetStr(TFileInSide Side, std::int32_t Row, TTextMapLinePass& Pass) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  TTextConLineList* list = line >= 0 ? GetList(Side) : nullptr;
  if (!list) return {};
  std::scoped_lock lock(list->FillLock());
  const TVtLine* item = PassLine(Side, *list, line, Pass);
  // No chunk can be read from a list that is edited or not fully loaded, so the text comes from
  // the list itself.
  if (!item) return VtUtf16ToUtf8(list->GetStrW(line));
  // Well-formed UTF-8 is what the way through UTF-16 gives back.
  return VtUtf8Valid(item->Text) ? item->Text : VtUtf16ToUtf8(VtUtf8ToUtf16(item->Text));
}

const TVtLine* TTextMap::PassLine(TFileInSide Side, TTextConLineList& List, std::int32_t Line, TTextMapLinePass& Pass)
{
  // Callers hold the list's fill lock, and keep it while they use the line. Null tells them to go
  // the slower way.
  if (!List.GetLoaded() || !List.GetMatchesStream()) return nullptr;
  // The readers belong to the pass, so passes running side by side don't throw out each other's
  // chunks.
  std::unique_ptr<TTextMapChunkReader>& reader = Pass.Readers[static_cast<std::size_t>(Side)];
  if (!reader || &reader->List() != &List) reader = std::make_unique<TTextMapChunkReader>(List);
  return reader->Line(Line);
}

bool TTextMap::GetDezedaEOF(TFileInSide Side, std::int32_t Row) const
{
  const std::int32_t eof = GetEOFRow(Side);
  // Rows below the end-of-file row are past the end of the side, rows above it are not. The row
  // itself is so only if it holds the empty marker.
  if (eof < 0) return false;
  if (Row > eof) return true;
  if (Row < eof) return false;
  TTextConLineList* list = GetList(Side);
  return list && list->GetHasEmptyEOF();
}

std::u16string TTextMap::GetStrW(TFileInSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  TTextConLineList* list = line >= 0 ? GetList(Side) : nullptr;
  return list ? list->GetStrW(line) : std::u16string();
}

std::int32_t TTextMap::GetNum(TFileInSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  TTextConLineList* list = line >= 0 ? GetList(Side) : nullptr;
  return list ? list->GetNum(line) : -1;
}

bool TTextMap::Find(TFileInSide Side, std::int32_t Line, std::int32_t& Row) const
{
  // Lines of a side increase from row to row; rows without one are passed
  // over towards the nearest row that has one.
  std::int32_t lo = 0, hi = Count() - 1, insert = 0;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    std::int32_t probe = mid;
    while (probe >= lo && GetConIndex(Side, probe) < 0) --probe;
    // No row from lo to mid has a line, so nothing there can match and the search goes on below
    // mid.
    if (probe < lo) {
      lo = mid + 1;
      continue;
    }
    const std::int32_t line = GetConIndex(Side, probe);
    if (line == Line) {
      Row = probe;
      return true;
    }
    if (line < Line) {
      insert = std::max(insert, probe + 1);
      lo = mid + 1;
    } else {
      // The rows from probe to mid are out together: probe's line is too large and those after it
      // have none.
      hi = probe - 1;
    }
  }
  // Not found: Row is the one after the last row whose line is smaller, or 0 if there is none.
  Row = insert;
  return false;
}

// ---------------------------------------------------------------------------
// Differences and modifications

TFileDiff TTextMap::ToCenterDiffAt(TFileInSide Side2, std::int32_t Row) const
{
  // Left uses slot 0, right slot 1. A first call works the answer out and caches it, later ones
  // read it from the flags.
  const int slot = Side2 == fsLeft ? 0 : 1;
  TFileDiff diff = CachedDiff(Row, slot);
  if (diff != diffUnknown) return diff;
  const std::int32_t line = GetConIndex(Side2, Row);
  if (FSession.Supports(fsCenter))
    diff = CompareLines(fsCenter, GetConIndex(fsCenter, Row), Side2, line);
  else
    diff = OrphanLine(Side2, line);
  StoreDiff(Row, slot, diff);
  return diff;
}

TFileDiff TTextMap::LeftToRightDiffAt(std::int32_t Row) const
{
  TFileDiff diff = CachedDiff(Row, 2);
  if (diff != diffUnknown) return diff;
  const std::int32_t leftLine = GetConIndex(fsLeft, Row), rightLine = GetConIndex(fsRight, Row);
  if (!FSession.Supports(fsCenter)) {
    // Two-way: the to-center differences are the orphan values, and whether
    // one is diffNo is known without the line's characters; the orphan
    // values of lines that are compared with each other are left to be
    // computed when asked.
    auto orphanNo = [&](TFileInSide Side, std::int32_t Line) {
      TTextConLineList* list = Line >= 0 ? GetList(Side) : nullptr;
      return !list || FOps->OrphanIsNo(*list, Line);
    };
    // If one side has nothing, or just an end marker that counts for nothing, the difference is
    // the other side's orphan value.
    if (orphanNo(fsLeft, leftLine))
      diff = GetToCenterDiff(fsRight, Row);
    else if (orphanNo(fsRight, rightLine))
      diff = GetToCenterDiff(fsLeft, Row);
    else
      diff = CompareLines(fsLeft, leftLine, fsRight, rightLine);
    StoreDiff(Row, 2, diff);
    return diff;
  }
  const TFileDiff left = GetToCenterDiff(fsLeft, Row);
  const TFileDiff right = GetToCenterDiff(fsRight, Row);
  // A side equal to the center can stand in for it, so the other side's difference from the center
  // is the answer and no lines are compared. Two changed sides have to be compared directly.
  if (left == diffNo)
    diff = right;
  else if (right == diffNo)
    diff = left;
  else
    diff = CompareLines(fsLeft, leftLine, fsRight, rightLine);
  StoreDiff(Row, 2, diff);
  return diff;
}

TFileMod TTextMap::GetMod(std::int32_t Row, bool InsigIgnored) const
{
  auto mod = static_cast<TFileMod>((FlagsAt(Row) & ModMask) >> ModShift);
  // The cached value is the full modification. The setting for unimportant changes is applied on
  // return, so one cached value serves both ways of counting.
  if (mod == modUnknown) {
    const TFileDiff lr = GetLeftToRightDiff(Row);
    if (!IsThreeWay()) {
      if (lr == diffNo) {
        mod = modNo;
      } else {
        const bool sig = !TextMapInsig(lr);
        // GetMissing takes an end marker for nothing, so a line facing one is a change on one side
        // and not a difference between two lines.
        if (GetMissing(fsLeft, Row))
          mod = sig ? modSigRight : modInsigRight;
        else if (GetMissing(fsRight, Row))
          mod = sig ? modSigLeft : modInsigLeft;
        else
          mod = sig ? modSigDiff : modInsigDiff;
      }
    } else {
      const TFileDiff l = GetToCenterDiff(fsLeft, Row), r = GetToCenterDiff(fsRight, Row);
      // Sorted by left to center, then right to center, then left to right. Left important and
      // right unimportant gives modSigLeftInsigRight; both important with left and right alike
      // gives modSigSame.
      if (l == diffNo)
        mod = r == diffNo ? modNo : TextMapInsig(r) ? modInsigRight : modSigRight;
      else if (TextMapSig(l))
        mod = r == diffNo           ? modSigLeft
              : TextMapInsig(r)     ? modSigLeftInsigRight
              : lr == diffNo        ? modSigSame
              : TextMapInsig(lr)    ? modSigSimilar
                                    : modSigDiff;
      else
        mod = r == diffNo          ? modInsigLeft
              : TextMapSig(r)      ? modSigRightInsigLeft
              : lr == diffNo       ? modInsigSame
              : TextMapInsig(lr)   ? modInsigDiff
                                   : modSigDiff;
    }
    SetFlagBits(Row, ModMask, static_cast<std::uint32_t>(mod) << ModShift);
  }
  return InsigIgnored ? FileInsigIgnoredMod(mod) : mod;
}

// ---------------------------------------------------------------------------
// Segments

void TTextMap::UpdateSegs(TFileInSide Side, std::int32_t Row) const
{
  const std::int32_t line = GetConIndex(Side, Row);
  TTextConLineList* list = line >= 0 ? GetList(Side) : nullptr;
  if (!list) return;
  // Segments are built on first use. The lock keeps two threads from building the same line, so
  // whether they are needed is asked again under it.
  std::lock_guard lock(FSegLock);
  if (!list->GetNeedsSegs(line)) return;
  // Tells Reset that there are segments to drop from now on. Without it, a reset of rows would
  // leave old segments on their lines.
  FSegsBuilt.store(true, std::memory_order_relaxed);
  const std::int32_t left = GetConIndex(fsLeft, Row), right = GetConIndex(fsRight, Row);
  const std::int32_t center = FSession.Supports(fsCenter) ? GetConIndex(fsCenter, Row) : -1;
  TTextConLineList* leftList = GetList(fsLeft);
  TTextConLineList* rightList = GetList(fsRight);
  TTextConLineList* centerList = center >= 0 ? GetList(fsCenter) : nullptr;
  if (IsThreeWay() && centerList) {
    // The center line has one set of segments but is compared with both sides. The set from the
    // left is put aside, the right one is built, and the two are merged.
    if (Side == fsCenter || centerList->GetNeedsSegs(center)) {
      centerList->CompareSegsTo(center, *leftList, left, GetToCenterDiff(fsLeft, Row));
      TTextSegsStored kept = centerList->SegsStore(center);
      centerList->CompareSegsTo(center, *rightList, right, GetToCenterDiff(fsRight, Row));
      centerList->SegsMerge(center, std::move(kept));
    } else {
      // The center's set is complete and just this side's is needed. Comparing overwrites the
      // center's set, so it is kept and put back.
      const TTextSegsStored kept = centerList->SegsStore(center);
      centerList->CompareSegsTo(center, *list, line, GetToCenterDiff(Side, Row));
      centerList->SegsRestore(center, kept);
    }
    return;
  }
  if (!leftList || !rightList) return;
  // One comparison serves both lines, so it runs from left to right whichever side was asked for.
  leftList->CompareSegsTo(left, *rightList, right, GetLeftToRightDiff(Row));
}

std::int32_t TTextMap::GetSegConIndex(TFileInSide Side, std::int32_t Row) const
{
  UpdateSegs(Side, Row);
  return GetConIndex(Side, Row);
}

TTextConLineList* TTextMap::SegList(TFileInSide Side, std::int32_t Row, std::int32_t& Line) const
{
  // Going through here makes sure the segments are built before a line's segments are read; the
  // getters below rely on it.
  Line = GetSegConIndex(Side, Row);
  return Line >= 0 ? GetList(Side) : nullptr;
}

std::int32_t TTextMap::GetSegCount(TFileInSide Side, std::int32_t Row) const
{
  std::int32_t line;
  TTextConLineList* list = SegList(Side, Row, line);
  return list ? list->GetSegCount(line) : 0;
}

std::int32_t TTextMap::GetSegElements(TFileInSide Side, std::int32_t Row, std::int32_t Seg) const
{
  std::int32_t line;
  TTextConLineList* list = SegList(Side, Row, line);
  return list ? list->GetSegElements(line, Seg) : -1;
}

std::vector<std::int32_t> TTextMap::GetSegElementsAll(TFileInSide Side, std::int32_t Row) const
{
  std::int32_t line;
  TTextConLineList* list = SegList(Side, Row, line);
  return list ? list->GetSegElementsAll(line) : std::vector<std::int32_t>();
}

std::u16string TTextMap::GetSegStrW(TFileInSide Side, std::int32_t Row, std::int32_t Seg) const
{
  std::int32_t line;
  TTextConLineList* list = SegList(Side, Row, line);
  return list ? list->GetSegStrW(line, Seg) : std::u16string();
}

std::vector<std::u16string> TTextMap::GetSegStrsW(TFileInSide Side, std::int32_t Row) const
{
  std::int32_t line;
  TTextConLineList* list = SegList(Side, Row, line);
  return list ? list->GetSegStrsW(line) : std::vector<std::u16string>();
}

TFileDiff TTextMap::GetSegDiff(TFileInSide Side, std::int32_t Row, std::int32_t Seg, bool InsigIgnored) const
{
  std::int32_t line;
  TTextConLineList* list = SegList(Side, Row, line);
  if (!list) return diffNo;
  const TFileDiff diff = list->GetSegDiff(line, Seg);
  // The list keeps the full difference; unimportant ones are hidden just in the answer.
  return InsigIgnored && TextMapInsig(diff) ? diffNo : diff;
}

// ---------------------------------------------------------------------------
// Classification

TTextSectionKind TTextMap::GetSectionKind(std::int32_t Row, bool InsigIgnored, bool ByVerb) const
{
  const std::uint32_t flags = FlagsAt(Row);
  // The order decides: an ignored row is no conflict, and a conflict is reported before its
  // modification is looked at.
  if (flags & FlagIgnored) return sectIgnored;
  if (flags & (InsigIgnored ? FlagConflict1 : FlagConflict0)) return sectConflict;
  TFileMod mod = GetMod(Row, false);
  if (mod == modNo) return sectNo;
  if (GetFavor()) {
    const TMergeFavorSide favor = FSession.GetState().MergeFavorSide();
    // A change made on the favoured side alone needs no decision, so the row counts as unchanged.
    if (favor == mfsLeft && (mod == modSigLeft || mod == modInsigLeft)) return sectNo;
    if (favor == mfsRight && (mod == modSigRight || mod == modInsigRight)) return sectNo;
  }
  if (InsigIgnored) {
    mod = FileInsigIgnoredMod(mod);
    // A row that differs only unimportantly is told apart from an unchanged one, so that
    // UpdateCompareInfo can note that something was ignored.
    if (mod == modNo) return sectInsigIgnored;
  }
  // Outside a merge a difference has no direction unless the caller asks for one with ByVerb, as
  // GetShowCondition does.
  if (!IsMerge() && !ByVerb) return sectDiff;
  switch (mod) {
    case modSigLeft:
    case modInsigLeft: return sectLeft;
    case modSigRight:
    case modInsigRight: return sectRight;
    case modInsigSame:
    case modSigSame: return FSession.State().SameModIgnored() ? sectSameIgnored : sectSame;
    default: return sectDiff;
  }
}

TVtRangePart TTextMap::GetSectionPart(std::int32_t Row, bool InsigIgnored) const
{
  const TTextSectionKind kind = GetSectionKind(Row, InsigIgnored, false);
  if (kind == sectNo) return rpNone;
  // Line-based sessions make each row a section of its own, whatever its neighbours are.
  if (FSession.GetLineBased()) return rpSingle;
  const bool above = Row > 0 && GetSectionKind(Row - 1, InsigIgnored, false) == kind;
  const bool below = Row + 1 < Count() && GetSectionKind(Row + 1, InsigIgnored, false) == kind;
  if (above) return below ? rpMiddle : rpEnd;
  return below ? rpBegin : rpSingle;
}

bool TTextMap::GetSectionTransition(std::int32_t Row, bool InsigIgnored) const
{
  const std::int32_t count = Count();
  // Asked for the place after the last row, true means that a section ends with the map.
  if (Row >= count) return count > 0 && TextSectIsDiff(GetSectionKind(count - 1, InsigIgnored, false));
  const bool diff = TextSectIsDiff(GetSectionKind(Row, InsigIgnored, false));
  if (Row == 0) return diff;
  const TTextSectionKind above = GetSectionKind(Row - 1, InsigIgnored, false);
  // For rows that are unchanged, different, different, unchanged, the transitions are at rows 1
  // and 3: where the section starts and at the first row after it.
  if (diff) return FSession.GetLineBased() || above != GetSectionKind(Row, InsigIgnored, false);
  return TextSectIsDiff(above);
}

TFileStat TTextMap::GetStat(std::int32_t Row, bool InsigIgnored) const
{
  switch (GetSectionKind(Row, InsigIgnored, false)) {
    case sectNo: return statNo;
    case sectInsigIgnored: return statInsigIgnored;
    case sectSameIgnored: return statSameIgnored;
    case sectIgnored: return statIgnored;
    // The remaining kinds go by the full modification, which tells more than the section kind
    // does.
    default: return FileModToStat(GetMod(Row, false), InsigIgnored, FSession.State().SameModIgnored());
  }
}

TFileShowCondition TTextMap::GetShowCondition(std::int32_t Row, bool InsigIgnored) const
{
  // ByVerb is set, so left and right changes can be filtered apart even when the session is no
  // merge. Ignored rows fall under showNoMod.
  switch (GetSectionKind(Row, InsigIgnored, true)) {
    case sectLeft: return showLeftMod;
    case sectRight: return showRightMod;
    case sectSame: return showSameMod;
    case sectDiff: return showDiffMod;
    case sectConflict: return showConflict;
    default: return showNoMod;
  }
}

bool TTextMap::GetCanShow(std::int32_t Row) const
{
  if (!FSession.GetState().DisplayFilter().Contains(GetShowCondition(Row, Mode2()))) return false;
  if (!FSession.Supports(fsCenter) || TextMapCenterShown(FSession.State())) return true;
  // With the center pane hidden, a row that has neither a left nor a right line would show as
  // empty.
  return !IsOrphan(fsCenter, Row);
}

TFileInSide TTextMap::GetTakeSide(std::int32_t Row) const
{
  switch (const TFileMod mod = GetMod(Row, false)) {
    case modSigLeft:
    case modInsigLeft:
    case modSigLeftInsigRight: return fsLeft;
    case modSigRight:
    case modInsigRight:
    case modSigRightInsigLeft: return fsRight;
    default:
      // Where both sides changed differently, the center is taken and neither change preferred.
      if ((mod == modSigDiff || mod == modInsigDiff || mod == modUnknown) && IsThreeWay()) return fsCenter;
      // What remains is the same on both sides or two-way; the favoured side decides, and left if
      // none is favoured.
      return FSession.GetState().MergeFavorSide() == mfsRight ? fsRight : fsLeft;
  }
}

// ---------------------------------------------------------------------------
// Map-wide values

bool TTextMap::GetHasIgnored() const { return GetHasIgnoredOf(Mode2()); }

std::int32_t TTextMap::GetSectionCount() const { return GetSectionCountOf(Mode2()); }

std::int32_t TTextMap::GetBookmarks(std::int32_t Index) const
{
  return Index >= 0 && Index < BookmarkCount ? FBookmarks[static_cast<std::size_t>(Index)] : -1;
}

void TTextMap::SetBookmarks(std::int32_t Index, std::int32_t Row)
{
  if (Index < 0 || Index >= BookmarkCount) return;
  std::int32_t& bookmark = FBookmarks[static_cast<std::size_t>(Index)];
  const std::int32_t old = bookmark;
  if (old == Row) return;
  bookmark = Row;
  // Both the row that lost the bookmark and the one that got it are reported as changed, so both
  // can be drawn again.
  if (old >= 0) FSession.MapRangeChanged(old, old);
  if (Row >= 0) FSession.MapRangeChanged(Row, Row);
}

void TTextMap::CountEditing(std::int32_t Row, std::int32_t Amt)
{
  for (std::int32_t& bookmark : FBookmarks) {
    if (bookmark < Row) continue;
    // Taking 3 rows out at row 10 drops the bookmarks on rows 10 to 12 and moves one on row 13 to
    // 10. Putting rows in only shifts the bookmarks from Row on.
    if (Amt < 0 && bookmark < Row - Amt)
      bookmark = -1;
    else
      bookmark += Amt;
  }
  // The rows put in must exist by now, as Reset works on the map's current rows.
  if (Amt > 0) Reset(Row, Row + Amt - 1);
}

void TTextMap::CountEdited(std::int32_t Row, std::int32_t Amt)
{
  CountEditing(Row, Amt);
  FSession.MapCountEdited(Row, Amt);
}

TTextMapNeeds TTextMap::Needs() const { return TTextMapNeeds::FromBits(FNeeds.load(std::memory_order_acquire)); }

void TTextMap::SetNeeds(TTextMapNeed Need)
{
  TTextMapNeeds needs = Needs();
  // A need brings the ones after it along, up to needMapInfo: whatever is built from the outdated
  // part is outdated too.
  for (int n = Need; n <= needMapInfo; ++n) needs.Include(static_cast<TTextMapNeed>(n));
  FNeeds.store(static_cast<std::uint8_t>(needs.Bits()), std::memory_order_release);
  NeedsChanged();
}

void TTextMap::ClearNeeds() { FNeeds.store(0, std::memory_order_release); }

void TTextMap::NeedsChanged()
{
  // If only the information is needed, the rows stay. The rest of the method is for a map whose
  // rows are to be built anew.
  if (!Needs().Contains(needMapItems)) return;
  std::lock_guard lock(FSession.LockObject());
  FSession.EditStack().Clear();
  for (TFileCompareInfo& info : FSession.GetCompareInfo()) info = {0, {fcsNoMod, fcsNoMod, fcsNoMod}};
  for (auto& flag : FHasIgnored) flag.store(false, std::memory_order_relaxed);
  for (auto& count : FSectionCount) count.store(0, std::memory_order_relaxed);
  for (auto& eof : FEOFRow) eof.store(-1, std::memory_order_relaxed);
  // The answer belonged to the old run; until FastSameUpdate runs again lines go through the full
  // comparison.
  FFastSame.store(false, std::memory_order_relaxed);
  ClearRows();
}

// ---------------------------------------------------------------------------
// Conflicts

void TTextMap::MarkConflict(std::int32_t& E, std::int32_t N, bool Mode, std::int32_t First)
{
  // Marks N rows from E upwards and leaves E above them: with E 20 and N 3, rows 20, 19 and 18 are
  // marked and E becomes 17.
  for (std::int32_t r = E; r > E - N; --r) {
    if (GetConflict(r, Mode)) continue;
    SetConflict(r, Mode, true);
    // Rows above First lie outside the range the caller is updating, so their change has to be
    // reported here.
    if (r < First) FSession.MapChanging(r);
  }
  E -= N;
}

void TTextMap::UpdateConflicts(std::int32_t First, std::int32_t Last)
{
  if (!IsMerge()) return;
  const std::int32_t count = Count();
  if (count == 0) return;
  const std::int32_t l = Last < count ? Last : count - 1;
  // The highest row the scan may look at or mark. If Last is past the end of the map it may go
  // back to row 0, else not above First.
  const std::int32_t d = Last < count ? std::max(First, 0) : 0;
  // Line-based, the distance is -1: a conflict then never spreads to neighbours, and just rows
  // changed differently on both sides are marked.
  const std::int32_t s = FSession.GetLineBased() ? -1 : FSession.GetRules().ConflictScanLines();
  for (const bool mode : {false, true}) {
    auto k = [&](std::int32_t Row) { return FileSigMod(GetMod(Row, mode)); };
    std::int32_t e = l, f = First;
    // Rows are walked from the bottom up, so the row below has been settled and a conflict can
    // grow upwards from it.
    while (e >= f && e >= 0) {
      const std::int32_t before = e;
      bool marked = false;
      const TFileMod ke = k(e);
      if (ke == modSigDiff) {
        MarkConflict(e, 1, mode, First);
        marked = true;
      } else if (s < 0) {
        --e;
      } else if (e < l && GetConflict(e + 1, mode)) {
        if (!TextMapUnchanged(ke)) {
          MarkConflict(e, 1, mode, First);
          marked = true;
        } else {
          // An unchanged row above a conflict joins it if a change lies close enough. With
          // distance 2 and a conflict at row 10, rows 9 and 8 unchanged and 7 changed, e - j + 1
          // is 3 and rows 9 to 7 are marked.
          const std::int32_t b = std::max(d, e - s);
          std::int32_t j = e - 1;
          while (j >= b && TextMapUnchanged(k(j))) --j;
          if (j >= b) {
            MarkConflict(e, e - j + 1, mode, First);
            marked = true;
          } else {
            // No change within reach: the rows passed are all unchanged and need no second look.
            e = b - 1;
          }
        }
      } else if (TextMapUnchanged(ke)) {
        --e;
      } else {
        // A one-sided change: does a change of another kind follow within
        // the scan distance, past further runs of the same change?
        std::int32_t j = e - 1;
        // With distance 3, a left change at row 12, rows 11 and 10 unchanged and a right change at
        // row 9, j stops at 9 and rows 12 to 9 are marked. Were row 9 a left change too, the
        // search would go on from there.
        for (;;) {
          while (j >= d && k(j) == ke) --j;
          const std::int32_t b = std::max(d, j - s);
          while (j >= b && TextMapUnchanged(k(j))) --j;
          if (j < b) {
            // No other change is near, so the whole stretch just walked is free of conflict and is
            // skipped.
            e = j;
            break;
          }
          if (k(j) != ke) {
            MarkConflict(e, e - j + 1, mode, First);
            marked = true;
            break;
          }
        }
      }
      // A row marked may draw in rows above First, so the walk may go on to d; a step that marks
      // nothing ends it at First again.
      f = marked ? d : First;
      if (e >= before) break;  // never: every step moves down
    }
    if (s >= 0 && IsThreeWay()) MarkInsertionConflicts(d, l, mode, First);
  }
}

void TTextMap::MarkInsertionConflicts(std::int32_t From, std::int32_t To, bool Mode, std::int32_t First)
{
  const std::int32_t count = Count();
  auto k = [&](std::int32_t Row) { return FileSigMod(GetMod(Row, Mode)); };
  auto inserted = [&](std::int32_t Row) { return GetConIndex(fsCenter, Row) < 0; };
  // Moved back to the first row of its group of insertions, as the range may begin in the middle
  // of one.
  std::int32_t r = From;
  while (r > 0 && inserted(r) && inserted(r - 1)) --r;
  while (r <= To && r < count) {
    if (!inserted(r)) {
      ++r;
      continue;
    }
    // Rows a to z hold what both sides inserted between the same two center
    // lines; the changed rows among them run from first to last.
    std::int32_t z = r;
    while (z + 1 < count && inserted(z + 1)) ++z;
    bool ownLeft = false, ownRight = false;
    std::int32_t first = -1, last = -1;
    for (std::int32_t row = r; row <= z; ++row) {
      const TFileMod mod = k(row);
      if (TextMapUnchanged(mod)) continue;
      // A changed row belongs to the left unless it is a change of the right alone, and the other
      // way round; a row changed on both sides sets both.
      ownLeft = ownLeft || mod != modSigRight;
      ownRight = ownRight || mod != modSigLeft;
      if (first < 0) first = row;
      last = row;
    }
    // If left inserted row 5 and right row 6 between the same center lines, their order is open,
    // so 5 and 6 are both marked, with any unchanged rows between changed ones.
    if (ownLeft && ownRight)
      for (std::int32_t row = first; row <= last; ++row) {
        if (GetConflict(row, Mode)) continue;
        SetConflict(row, Mode, true);
        // The group may reach beyond First and To on either end; rows out there are reported as
        // changing.
        if (row < First || row > To) FSession.MapChanging(row);
      }
    r = z + 1;
  }
}

// ---------------------------------------------------------------------------
// Compare information

std::int32_t TTextMap::SameRowsEnd(std::int32_t Row) const
{
  // Goes by cached flags alone: a row whose answers are not worked out yet ends the stretch, even
  // if its sides are equal.
  return FlagsRunEnd(std::max(Row, 0), Count(), SameMask, SameFlags);
}

std::int32_t TTextMap::SameRowsEnd(std::int32_t Row, std::int32_t End) const
{
  return FlagsRunEnd(std::max(Row, 0), std::min(End, Count()), SameMask, SameFlags);
}

std::int32_t TTextMap::SameRowsStart(std::int32_t Row) const
{
  return FlagsRunStart(0, std::clamp(Row, 0, Count()), SameMask, SameFlags);
}

// A negative FromRow counts the whole map from nothing. Another value adds the rows from there on
// to the totals kept so far, so those rows must not have been counted before.
void TTextMap::UpdateCompareInfo(std::int32_t FromRow)
{
  const std::int32_t count = Count();
  if (FromRow == count) return;
  TFileCompareInfoArray& infos = FSession.GetCompareInfo();
  const bool lineBased = FSession.GetLineBased();
  if (FromRow < 0) {
    for (TFileCompareInfo& info : infos) info = {0, {fcsNoMod, fcsNoMod, fcsNoMod}};
    for (auto& flag : FHasIgnored) flag.store(false, std::memory_order_relaxed);
    for (auto& sections : FSectionCount) sections.store(0, std::memory_order_relaxed);
  }
  // Both modes in one walk over the rows. The kinds of the rows above and
  // below are carried along, so each row's kind is asked once; a row known
  // to be the same on every side (most of them) is told by its flags alone.
  struct TModeWalk {
    TFileCompareInfo* Info;
    std::int32_t Sections;
    bool Ignored;
    TTextSectionKind Above;
    TTextSectionKind Kind;
  };
  const auto sameByFlags = [&](std::int32_t Row) { return (FlagsAt(Row) & SameMask) == SameFlags; };
  const std::int32_t from = std::max(FromRow, 0);
  std::array<TModeWalk, 2> walks{};
  for (const bool mode : {false, true}) {
    const auto kindOf = [&](std::int32_t Row) {
      return sameByFlags(Row) ? sectNo : GetSectionKind(Row, mode, false);
    };
    // Starting further down, the kind of the row above is fetched first, so a section that goes on
    // across FromRow is not counted a second time.
    walks[mode] = {&infos[mode], FSectionCount[mode].load(std::memory_order_relaxed),
                   FHasIgnored[mode].load(std::memory_order_relaxed), from > 0 ? kindOf(from - 1) : TextMapNoKind,
                   kindOf(from)};
  }
  for (std::int32_t r = from; r < count; ++r) {
    if (walks[0].Kind == sectNo && walks[1].Kind == sectNo) {
      // A run of rows the same on every side changes nothing but the kinds
      // carried along: go to the last of them.
      const std::int32_t last = FlagsRunEnd(r + 1, count, SameMask, SameFlags) - 1;
      if (last > r) {
        for (TModeWalk& walk : walks) walk.Above = sectNo;
        // The last row of the run is still handled below, because its lower neighbour may differ;
        // the rows before it are skipped.
        r = last;
      }
    }
    const bool belowSame = r + 1 < count && sameByFlags(r + 1);
    for (const bool mode : {false, true}) {
      TModeWalk& walk = walks[mode];
      const TTextSectionKind below =
          r + 1 >= count ? TextMapNoKind : belowSame ? sectNo : GetSectionKind(r + 1, mode, false);
      if (TextSectIsDiff(walk.Kind)) {
        // A section is counted at its first row, where the kind changes; line-based, each
        // differing row counts.
        if (lineBased || walk.Above != walk.Kind) {
          ++walk.Sections;
          if (walk.Kind == sectConflict) ++walk.Info->ConflictCount;
        }
        const auto raise = [&](std::size_t Pair, TFileDiff Diff) {
          if (mode && TextMapInsig(Diff)) Diff = diffNo;
          // The status only rises, so the worst difference of the rows decides. Where unimportant
          // ones are ignored they were made diffNo just before.
          walk.Info->Status[Pair] = std::max(walk.Info->Status[Pair], FileDiffToCompareStatus(Diff));
        };
        raise(fsLeft, GetToCenterDiff(fsLeft, r));
        raise(fsRight, GetToCenterDiff(fsRight, r));
        // The center's place holds the status of left against right, the other two that of their
        // side against the center.
        raise(fsCenter, GetLeftToRightDiff(r));
      } else if (TextSectIsIgnored(walk.Kind)) {
        walk.Ignored = true;
      }
      walk.Above = walk.Kind;
      walk.Kind = below;
    }
  }
  for (const bool mode : {false, true}) {
    // The totals are stored after the walk, so the section counts are not seen half counted.
    FSectionCount[mode].store(walks[mode].Sections, std::memory_order_relaxed);
    FHasIgnored[mode].store(walks[mode].Ignored, std::memory_order_relaxed);
  }
}

// ---------------------------------------------------------------------------
// End-of-file rows

void TTextMap::AddEOF(std::int32_t FromRow)
{
  if (FromRow == Count()) return;
  for (TFileInSide side : {fsLeft, fsRight, fsCenter}) {
    if (!FSession.Supports(side) || GetEOFRow(side) >= 0) continue;
    TTextConLineList* list = GetList(side);
    if (!list) continue;
    const std::int32_t count = Count();
    // The last row holding a line of the side (at completion over the whole
    // map: the rows another side's end-of-file row appended hold none).
    const std::int32_t from = std::max(FromRow, 0);
    // Searched from the bottom up among the new rows; if none has a line of this side, r is left
    // at the row before them.
    std::int32_t r = count - 1;
    while (r >= from && GetConIndex(side, r) < 0) --r;
    if (r < from) r = from - 1;
    const std::int32_t l = r >= 0 ? GetConIndex(side, r) : -1;
    // The side's last line is already in a row, so that row is its end and nothing has to be
    // added.
    if (r >= std::max(FromRow, 0) && l >= 0 && list->GetIsEOF(l)) {
      SetEOFRow(side, r);
      continue;
    }
    // Just when the whole map is completed is a row appended, and only if the side's last line
    // sits in the last row.
    if (FromRow < 0 && r + 1 == count) InsertEx(count, 1);
    if (r + 1 < Count() && list->GetIsEmptyEOF(l + 1)) {
      SetConIndex(side, r + 1, l + 1);
      SetEOFRow(side, r + 1);
      // The row has gained a line, so answers cached for it without that line no longer hold.
      ResetRow(r + 1, FSegsBuilt.load());
    }
  }
}

// ---------------------------------------------------------------------------
// Jobs

TThreadJob* TTextMap::ProcessInfoJobCreate(TJobContext* Context, TJobOptions Options)
{
  return FSession.JobCreate(Context, Options, "Map.ProcessInfo", VtMethod<&TTextMap::ProcessInfoRun>(this), true, 0, {});
}

TThreadJob* TTextMap::ProcessInfoOnlyJobCreate(TJobContext* Context, TJobOptions Options)
{
  return FSession.JobCreate(Context, Options, "Map.ProcessInfoOnly", VtMethod<&TTextMap::ProcessInfoOnly2Run>(this),
                            true, 0, {});
}

void TTextMap::ProcessInfoRun(void*, TJob* Job)
{
  {
    std::lock_guard lock(FSession.LockObject());
    const std::int32_t count = Count();
    // Must come before the flags are worked out again, since the comparisons below use the fast
    // answer it decides on.
    FastSameUpdate();
    Reset(0, count - 1);
    // Before the totals, because the conflict bits decide the section kinds that UpdateCompareInfo
    // counts.
    if (IsMerge() && count > 0) UpdateConflicts(0, count - 1);
    UpdateCompareInfo(-1);
  }
  // Called after the session lock is given back; the map's needs are cleared once this too has
  // returned.
  FSession.ProcessCompareInfo(Job ? Job->Context() : nullptr);
  ClearNeeds();
}

// Finds just the verdict, without rows or alignment: lines are paired in reading order, and a
// difference becomes the result if it is worse than those before it.
void TTextMap::ProcessInfoOnly2Run(void*, TJob* Job)
{
  TTextConLineList* left = GetList(fsLeft);
  TTextConLineList* right = GetList(fsRight);
  if (!left || !right) return;
  const bool orphansSig = FSession.GetRules().OrphansAlwaysSig();
  if (Job) Job->SetProgressMax(left->GetStreamSize() + right->GetStreamSize());
  FastSameUpdate();
  std::int32_t i = 0, j = 0;
  std::int64_t read = 0;
  TFileDiff result = diffNo;
  auto sig = [&](TTextConLineList& List, std::int32_t Line) { return FOps->GetIsSig(List, Line); };
  for (std::int64_t step = 0;; ++step) {
    // The stream positions cost a seek each: progress every 4096 steps.
    if (Job && (step & 4095) == 0) {
      CheckForCancel(Job);
      Job->SetProgressPosition(left->GetStreamPosition() + right->GetStreamPosition());
    }
    // The lists' reads go through their fill locks, taken once a step (the
    // comparisons take them again, which they may).
    TTextConFillGuard guard(left, right);
    bool takeLeft = left->Exists(i), takeRight = right->Exists(j);
    if (!takeLeft && !takeRight) break;
    TFileDiff d = diffUnknown;
    if (takeLeft && takeRight) {
      // Lines that compare the same or differ only unimportantly have their
      // important characters matched one to one, so both are important or
      // neither is: both are taken, as the rule below would say.
      d = FFastSame.load(std::memory_order_relaxed) && SameBytes(left->GetItems(i), right->GetItems(j))
              ? diffNo
              : FOps->CompareTo(*left, i, *right, j);
      // If just one of two differing lines is important, the other goes alone and its partner
      // waits. A blank line before "a" on the left, facing "a" on the right, is taken first; then
      // "a" meets "a".
      if (d >= diffReplaced && !orphansSig) {
        const bool sigLeft = sig(*left, i), sigRight = sig(*right, j);
        if (sigRight && !sigLeft)
          takeRight = false;
        else if (sigLeft && !sigRight)
          takeLeft = false;
      }
    }
    // A line taken alone counts as an orphan, also when the other side has run out of lines.
    if (!takeLeft || !takeRight) d = takeLeft ? FOps->OrphanOf(*left, i) : FOps->OrphanOf(*right, j);
    read += (takeLeft ? 1 : 0) + (takeRight ? 1 : 0);
    result = Max(result, d);
    // Nothing is worse than an important difference, so the rest of both texts need not be read.
    if (result == diffSig) break;
    // Lines without important text are not skipped ahead: once the verdict
    // is unimportant they can no longer change it, and the pairing above
    // takes such a line alone when its partner is important, so the walk
    // ends with the same verdict while lines equal to their partner never
    // need an importance test.
    if (takeLeft) ++i;
    if (takeRight) ++j;
  }
  // Counts the lines taken before the walk ended, which is fewer than the texts hold when it broke
  // off early.
  FInfoOnlyLinesRead.store(read, std::memory_order_relaxed);
  FSession.SetCompareStatus2(FileDiffToCompareStatus(result));
}
