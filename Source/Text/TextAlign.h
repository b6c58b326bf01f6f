// Alignment jobs of the text map: they fill TTextMap with rows.
//
// - TTextMapAlignLines: the adapter that feeds two sides of a text session to
//   the line aligner (TDvAlignLines): existence, important text, weights,
//   the rules' alignment settings, the session lock around reads, and the
//   quick aligner's input (Prepare). Under the map's byte-equal shortcut the
//   equal ends are paired unread: two large sources not counted yet are
//   counted at once and their whole ends compared meanwhile, and unedited
//   sources whose lines are their bytes are compared by bytes
//   (VtLineListEnds) before the lines after are compared one by one; the
//   rows of those pairs are noted the same for the map. The texts between
//   are read in bulk (straight from the source's chunks where the list
//   matches it), back to back in one buffer kept until Unlock, both sides at
//   once when both are long. The three-way alignment reads the center's
//   texts once for both sides (SrcCache) and numbers them once (the input's
//   SrcClasses); the second side reuses the first's storage (TgtSpare).
//   The smart aligner is told the same equal ends (PairedEnds), and its
//   stretches and closeness texts are read straight from the source's
//   chunks where the list matches it (the source counted first).
// - TTextMapAlign2Job: two-way alignment of all lines; rows are appended to
//   the map in batches under the session lock while the views may read them.
// - TTextMapAlign3BaseJob: the three-way join. Left and right are each
//   aligned against the center (two "Map.Align" jobs, concurrent when
//   queued); their runs meet in a join table under the job's own critical
//   section, and rows both side jobs have passed are handed on. Lines that
//   both sides put between the same center neighbours are paired with each
//   other by a further alignment, always with the left lines as source and
//   the right ones as target, so the rows never depend on which side job got
//   there first.
// - TTextMapAlign3Job: the three-way alignment of all lines into the map.
// - TTextMapRealign2Job, TTextMapRealign3Job: realign given line ranges into
//   a row list (TLineMapList) at once, optionally checking the result against
//   the existing rows of a window: once the new alignment holds a row exactly
//   as the map does, the rest of the window stays (ERealignTrailSame).
//
// Entry points for the session: TTextMap::JobCreate (declared in TextMap.h)
// makes the full alignment of the session's class; TTextMap::AddCompleted
// ends it (end-of-file rows, compare information, verdict, needs cleared).
// A failed or cancelled alignment never reaches AddCompleted: the map keeps
// its needs, and the next processing run starts again from an empty map.
//
// Locks: the join's critical section is always taken before the session lock
// (TFileSession::Lock), never the other way round; debug builds check it.
#pragma once

#include "DvAlign.h"
#include "DvAlignLines.h"
#include "DvDiff.h"
#include "DvFileMods.h"
#include "DvJobs.h"
#include "DvLineSession.h"
#include "TextMap.h"
#include "VtLineList.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TTextConLineList;
class TTextSession;

// ---------------------------------------------------------------------------
// The adapter

class TTextMapAlignLines : public TDvAlignLines {
public:
  // Src and Tgt: the input sides the aligner's source and target stand for.
  TTextMapAlignLines(TTextMap& AMap, TFileInSide Src, TFileInSide Tgt);

  TFileInSide SideOf(TDvAlignSide Side) const { return Side == TDvAlignSide::src ? FSides[0] : FSides[1]; }

  // SetCapacity sizes the map (the two-way alignment, whose rows are the
  // aligner's).
  bool SizesMap = false;

  TDvAlignSettings GetSettings() override;
  void SetCapacity(std::int64_t Count) override;
  // Line Index exists and is not empty (the end-of-file placeholder, with
  // neither text nor ending, is not a line to align).
  bool GetExists(TDvAlignSide Side, std::int32_t Index) override;
  std::string GetSigStr(TDvAlignSide Side, std::int32_t Index, bool KeepCase) override;
  std::string GetStr(TDvAlignSide Side, std::int32_t Index) override;
  // The session lock.
  void Lock() override;
  void Unlock() override;
  std::int32_t WeightOf(TDvAlignSide Side, const std::string& Str) override;
  // The equal ends as Prepare finds them (the byte-equal shortcut), for the
  // smart aligner; their rows noted the same for the map.
  bool PairedEnds(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
                  TDvAlignEnds& Ends) override;
  // The smart and patience aligners' stretches and closeness texts: where
  // the list matches its source and every line's important text follows
  // from its bytes, read straight from the source's chunks into the
  // buffer (no line is made, no text copied on the way); else line by line
  // as the base does.
  std::int32_t PrepareLines(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                            TDvAlignLineData& Data) override;
  void PrepareClosenessTexts(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                             TDvAlignLineData& Data) override;
  // The equal ends when the sides share one grammar without multi-line
  // constructs and one importance table (the map's byte-equal shortcut):
  // byte-equal lines then have equal important texts, so equal ends are
  // paired unread. Then the texts between them, read in bulk: both sides at
  // once, each on a thread of its own under its own fill lock, when both
  // have at least HashTextsAtOnceLines lines to read (the source's read
  // touches only SrcCache and its own bulk, the target's only its bulk and
  // TgtSpare); the source numbered ahead when its texts came from SrcCache.
  void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
               TDvAlignInput& Input) override;
  // Below this many lines a side is read alone: a thread costs more than it
  // saves. Tests lower it; set while no alignment runs.
  static inline std::atomic<std::int32_t> HashTextsAtOnceLines{1 << 16};
  // Off: the equal ends are compared line by line only, never first by the
  // sources' bytes (tests compare both). Set while no alignment runs.
  static inline std::atomic<bool> RawEnds{true};
  // Off: the smart aligner is told no equal ends (PairedEnds) and reads its
  // lines one by one as the base does (tests compare both). Set while no
  // alignment runs.
  static inline std::atomic<bool> SmartShortcuts{true};

  // The bulk read's texts of a side.
  struct TBulk {
    std::string Buffer;
    TDvLargeVector<std::size_t> Ends;
  };
  // The source side's texts kept past Unlock for another adapter reading
  // the same lines of the same unedited list (the center, aligned with the
  // left and then the right side); used under the session lock only.
  struct TBulkCache {
    TBulk Bulk;
    bool Valid = false;
    std::int32_t First = 0, Last = 0;
    std::uint64_t Edits = 0;
    // The kept lines numbered (SrcClasses), made at the first ask after
    // a read: the table holds views of Bulk's texts.
    std::unique_ptr<TDvFirstNumbers> Table;
    std::shared_ptr<TDvIntArray> Classes;
  };
  TBulkCache* SrcCache = nullptr;
  // Storage for the target's bulk read handed on from one alignment to the
  // next of the same job, so that the second reuses the first's memory;
  // used under the session lock only.
  TBulk* TgtSpare = nullptr;
  // Lines read for the cache before and after those asked for.
  static constexpr std::int32_t SrcCacheMargin = 4096;

private:
  TTextConLineList& List(TDvAlignSide Side) const;
  // The parts of Prepare: the equal ends (false when the shortcut is off),
  // whether both sides may be read at once, the texts of lines First..Last
  // of a side (Last -1: to the end), and the source's numbering.
  bool EqualEnds(const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
                 TDvAlignEnds& Ends);
  bool HashTextsAtOnce(const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last);
  void HashTexts(TDvAlignSide Side, std::int32_t First, std::int32_t Last, TDvAlignTexts& Texts);
  bool SrcClasses(TDvAlignSrcClasses& Classes);
  // The side's reader for PrepareLines and PrepareClosenessTexts (the source
  // counted first), or nullptr when its lines must be read one by one.
  TTextMapChunkReader* PlainReader(TDvAlignSide Side);
  // The text a line is aligned by (its important text, with KeepCase its
  // closeness text, or its text when that is empty) put at Used in Buffer,
  // which grows as needed; Used moves past it. Answers whether it was the
  // important text.
  static bool PutAlignText(TTextConLineList& List, const std::string& Text, bool KeepCase, std::string& Buffer,
                           std::size_t& Used, std::string& Scratch);
  void ReadHashTexts(TTextConLineList& List, TBulk& Bulk, std::int32_t First, std::int32_t Last,
                     TDvAlignTexts& Texts);

  TTextMap& FMap;
  std::array<TFileInSide, 2> FSides;
  // The bulk read's texts, per aligner side, until Unlock.
  std::array<TBulk, 2> FBulk;
  // The last bulk read of the source side came from SrcCache: its lines
  // from FSrcSkip on, FSrcCount of them (until Unlock).
  bool FSrcCached = false;
  std::size_t FSrcSkip = 0, FSrcCount = 0;
  // PlainReader's, per aligner side.
  std::array<std::unique_ptr<TTextMapChunkReader>, 2> FReaders;
};

// ---------------------------------------------------------------------------
// Jobs

// A thread job of the map: synchronised as the session says, at the
// file-compare priority.
class TTextMapJob : public TThreadJob {
public:
  TTextMapJob(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap);

  TTextMap& Map() const { return FMap; }
  TTextSession& Session() const;

protected:
  // Decides, for this run, whether byte-equal lines compare the same (the
  // sides' tokenizers and importance tables are built by now).
  void FastSameUpdate() { FMap.FastSameUpdate(); }

  TTextMap& FMap;
};

// Two-way alignment of all lines into the map.
class TTextMapAlign2Job : public TTextMapJob {
public:
  using TTextMapJob::TTextMapJob;

  // Rows handed to the map in one hold of the session lock at most.
  static constexpr std::int32_t BatchRows = 131072;
  // Runs of rows from this length on go to the map without being listed.
  static constexpr std::int32_t LongRunRows = 4096;

protected:
  void Execute() override;

private:
  void Add(void* Sender, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  void Flush();

  std::vector<std::array<std::int32_t, 3>> FPending;
};

// Two-way realignment of left lines LeftStart..LeftStop with right lines
// RightStart..RightStop (inclusive) into Result, at once. With FirstRow below
// LastRow the result is checked against the map's rows FirstRow..LastRow:
// when a new pair is exactly a row of that window, the realignment ends and
// LastRow becomes that row minus one.
class TTextMapRealign2Job : public TTextMapJob {
public:
  TTextMapRealign2Job(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap);

  TLineMapList Result;
  std::array<std::int32_t, 2> Start{0, 0};  // left, right
  std::array<std::int32_t, 2> Stop{-1, -1};
  std::int32_t FirstRow = -1, LastRow = -1;
  // Set by Execute: the new alignment rejoined the existing rows.
  bool Rejoined = false;

protected:
  void Execute() override;

private:
  void Add(void* Sender, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  bool FCheck = false;
};

// The three-way join.
class TTextMapAlign3BaseJob : public TTextMapJob {
public:
  TTextMapAlign3BaseJob(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap);

  // A content job (its Tag names the side it loads) is not linked to this
  // job: the side jobs that need it depend on it (left and right their own
  // side's and the center's).
  void AddDependency(TJob* AJob, TJobDependencyType AType) override;

  // Queued: makes the two "Map.Align" side jobs (Tag: the side), which this
  // job depends on strongly.
  void SideJobsCreate();

protected:
  using TTriple = std::array<std::int32_t, 3>;  // left, right, center

  // The first Count rows of the join table are final.
  virtual void Add(std::int32_t Count) = 0;
  // Both sides are done: the rows still in the table are handed on.
  virtual void CompletedEx(TJob* Job);
  // The center range and Side's range: the whole lists by default.
  virtual void InitEx(TFileInSide Side, std::array<std::int32_t, 2>& Start, std::array<std::int32_t, 2>& Stop);
  // Aligns the center with Side.
  virtual void Run1(TJob* Job, TFileInSide Side);

  // Runs Run1 for left and then right in the calling thread.
  void RunBoth(TJob* Job);

  const TTriple& Row(std::int32_t I) const { return FTable[static_cast<std::size_t>(I)]; }
  std::int32_t CenterStart() const { return FCenterStart; }
  std::int32_t CenterStop() const { return FCenterStop; }

private:
  struct TSideState {
    std::int32_t Cursor = 0;
    std::int32_t PendingCount = 0;
    std::int32_t PendingFirst = 0;  // also the start of the side's range
    std::int32_t Stop = -1;         // last line of the range; -1: to the end
    bool Done = false;
    TJob* ConJob = nullptr;
    TThreadJob* SideJob = nullptr;
  };

  void Run1Event(void* Sender, TJob* Job);
  void Add1(TFileInSide Side, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  void Add1Left(void* Sender, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  void Add1Right(void* Sender, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  void Run2(TFileInSide Side, TJob* Job);
  void Add2Left(void* Sender, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  void Add2Right(void* Sender, TJob* Job, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  // The join step (with the critical section held).
  void AddEx(int Slot, TFileInSide Side, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt);
  void InsertRows(std::int32_t At, std::int32_t Amt);
  // Hands rows below both cursors on.
  void HandOn();
  // A side-only line follows the pending run within the side's range.
  bool PendingContinues(TFileInSide Side, std::int32_t Next);

  // Megabytes while one side is ahead: on large pages.
  TVtGapArray<TTriple, TDvLargeAllocator<TTriple>> FTable;
  std::int32_t FCount = 0;
  std::array<TSideState, 2> FSide;
  TJob* FCenterJob = nullptr;
  std::int32_t FCenterStart = 0, FCenterStop = -1;
  std::mutex FJoinLock;

protected:
  // The full alignment reads the center's texts once for both sides.
  bool FCacheCenter = false;
  TTextMapAlignLines::TBulkCache FCenterTexts;
  TTextMapAlignLines::TBulk FSideTexts;
};

// Three-way alignment of all lines into the map.
class TTextMapAlign3Job : public TTextMapAlign3BaseJob {
public:
  TTextMapAlign3Job(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap);

protected:
  void Execute() override;
  void Add(std::int32_t Count) override;
  void CompletedEx(TJob* Job) override;
  void Run1(TJob* Job, TFileInSide Side) override;

private:
  void Run1Immediate(void* Sender, TJob* Job);
  // Appends the rows taken so far to the map.
  void Flush();

  // The rows handed on and not appended yet (with the join's lock).
  std::vector<TTriple> FTaken;
};

// Three-way realignment of the given ranges into Result, at once, with the
// same window check as the two-way one (a rejoining row holds the same
// left, right and center lines).
class TTextMapRealign3Job : public TTextMapAlign3BaseJob {
public:
  TTextMapRealign3Job(TJobContext* AContext, TJobOptions AOptions, TTextMap& AMap);

  TLineMapList Result;
  std::array<std::int32_t, 3> Start{0, 0, 0};  // left, right, center
  std::array<std::int32_t, 3> Stop{-1, -1, -1};
  std::int32_t FirstRow = -1, LastRow = -1;
  bool Rejoined = false;

protected:
  void Execute() override;
  void Add(std::int32_t Count) override;
  void InitEx(TFileInSide Side, std::array<std::int32_t, 2>& AStart, std::array<std::int32_t, 2>& AStop) override;

private:
  bool FCheck = false;
};

// The window check of both realignments: advances Row over map rows whose
// left or right line lies before the new pair; true when the row (not past
// Last) holds exactly Lines (center too when ThreeWay).
bool TextAlignRejoins(const TTextMap& Map, std::int32_t& Row, std::int32_t Last,
                      const std::array<std::int32_t, 3>& Lines, bool ThreeWay);
