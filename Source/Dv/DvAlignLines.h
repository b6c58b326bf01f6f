// Line alignment: which lines of two sequences (source and target) stand side
// by side. It does not decide whether paired lines are the same; the caller
// compares them with its own rules afterwards.
//
// A subclass of TDvAlignLines (the adapter) supplies the lines by index per
// side and the rules' settings; Run picks the aligner its settings name
// (each in a file of its own, over the base in DvLineAlign.h):
//   - quick: the difference of the two line sequences (a shortest edit script
//     over line classes);
//   - smart: the common prefix, then heavy runs of identical lines searched
//     in windows of the skew tolerance, and a scored alignment of the gaps
//     that pairs similar lines; a region whose search finds no heavy run
//     within 256 lines a side (a rewrite) takes the quick aligner's result
//     up to the next heavy run;
//   - patience: lines unique on both sides first, recursively, then the smart
//     machinery for what remains.
// The quick aligner works on arrays the adapter prepares once per run
// (Prepare: TDvAlignInput): the equal ends counted, the texts between them;
// the smart and patience aligners on arrays it prepares a stretch at a time
// as they reach the lines (PrepareLines: TDvAlignLineData), and on the
// closeness texts of each block whose lines they pair by similarity
// (PrepareClosenessTexts).
// Lines are matched by their important text (GetHashStr), or the whole line
// when that is empty. Every aligner numbers those texts exactly, so two lines
// match only when their texts are equal, never because their hashes collide
// (DvAlignHash stays for other users). The quick aligner pairs the equal ends
// by their bytes and numbers only the lines between, by first occurrence
// (TDvFirstNumbers); the smart and patience aligners number lines as they
// read them (the smart one past the equal ends an adapter tells it,
// PairedEnds, which it pairs unread). The runs arrive in order of increasing line numbers on both
// sides, adjacent runs of one shape joined, and cover every line of both
// ranges once; an aligner's run out of order is an EVtAssertionFailed, never
// a silent misalignment.
#pragma once

#include "DvAlign.h"
#include "VtClasses.h"
#include "VtSysUtils.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TJob;

enum TDvAlignKind : std::uint8_t { alignNone, alignPatience, alignQuick, alignSmart };
enum class TDvAlignSide : std::uint8_t { src, tgt };
enum TDvAlignDirection : std::uint8_t { dNone, dVertical, dHorizontal, dDiagonal };

// (job, source index, target index, amount): Amt rows from the given lines;
// -1 for a side without lines in the run. Sender is the aligner.
using TDvAlignAddEvent = TVtMethodEvent<TJob*, std::int32_t, std::int32_t, std::int32_t>;

// For the alignment jobs of the text and table comparisons, which raise and
// catch it themselves.
VT_DECLARE_EXCEPTION(ERealignTrailSame, Exception)

// Texts back to back in one buffer: text i runs from Ends[i - 1] (from
// Start for the first) to Ends[i], offsets into Buffer.
struct TDvAlignTexts {
  const char* Buffer = nullptr;
  std::size_t Start = 0;
  std::span<const std::size_t> Ends;

  std::size_t Count() const { return Ends.size(); }
  std::size_t StartOf(std::size_t I) const { return I == 0 ? Start : Ends[I - 1]; }
  std::string_view Text(std::size_t I) const { return {Buffer + StartOf(I), Ends[I] - StartOf(I)}; }
};

// What an adapter knows of two whole line ranges without splitting them into
// lines: how many lines each holds, and how many at the start (Head) and at
// the end (Tail) are equal line for line on both sides.
struct TDvAlignEnds {
  std::array<std::int32_t, 2> Count{};
  std::int32_t Head = 0, Tail = 0;
};

// Texts numbered by first occurrence: a source text by the index of an
// occurrence among the source texts (the first one its thread came to), a
// target text equal to a source text by that number, and any other target
// text by the next number past the source texts. Only equality counts, so
// these numbers align as any others would. The slots are split by the
// hashes' top bits into parts, each filled by a thread of its own from
// QuickThreadedLines source texts on; the texts stay where they are (none is
// copied or listed), so they must outlive the numbers.
class TDvFirstNumbers {
public:
  // The Count texts of Src from First on are the source; Expected guesses
  // how many distinct texts there will be.
  TDvFirstNumbers(const TDvAlignTexts& Src, std::size_t First, std::size_t Count, std::size_t Expected);

  // The numbers of the source texts, into Out (cancellable through Job).
  void NumberSource(TJob* Job, TDvIntArray& Out);
  // The number of a text (its hash known), or -1 when it has none.
  std::int32_t Find(std::string_view Text, std::uint64_t Hash) const;
  // The number of a target text, added when new (one thread at a time,
  // after NumberSource).
  std::int32_t NumberTarget(std::string_view Text, std::uint64_t Hash);
  // Past the numbers given so far.
  std::int32_t End() const { return static_cast<std::int32_t>(FSrcCount + FNew.size()); }

  static std::uint64_t HashOf(std::string_view Text) { return std::hash<std::string_view>{}(Text); }
  void Prefetch(std::uint64_t Hash) const;

private:
  struct TSlot {
    std::uint32_t Tag;    // the hash's high half
    std::int32_t Number;  // -1: free
  };
  struct TPart {
    TDvLargeVector<TSlot> Slots;
    std::size_t Mask = 0, Count = 0;
  };

  std::size_t PartOf(std::uint64_t Hash) const { return FPartBits == 0 ? 0 : Hash >> (64 - FPartBits); }
  std::string_view TextOf(std::int32_t Number) const;
  void Resize(TPart& Part, std::size_t Slots) const;
  std::int32_t Look(TPart& Part, std::string_view Text, std::uint64_t Hash, std::int32_t New) const;
  void NumberPart(TJob* Job, std::size_t Index, std::int32_t* Out, const std::uint64_t* Hashes);

  const TDvAlignTexts FSrc;
  const std::size_t FSrcFirst, FSrcCount;
  int FPartBits = 0;
  std::size_t FExpected = 0;
  std::vector<TPart> FParts;
  // The target texts numbered past the source's, in order (views into the
  // target's texts).
  std::vector<std::string_view> FNew;
};

// Source lines numbered once for several alignments against other targets:
// Table numbers every source text exactly (it may hold more texts), Classes
// holds the number of each source line of the input it answers for, and
// Keep keeps Classes alive past Unlock.
struct TDvAlignSrcClasses {
  const TDvFirstNumbers* Table = nullptr;
  std::span<const std::int32_t> Classes;
  std::shared_ptr<const void> Keep;
};

// What the quick aligner aligns, prepared by the adapter (TDvAlignLines::
// Prepare) the way a diff over arrays takes its input: per side the lines'
// count and the equal ends, paired unread, and the texts the lines between
// them are matched by (GetHashStr, or GetStr when that is empty), one per
// line. SrcClasses, when its Table is set, numbers the source's texts ahead
// (an adapter whose source lines are aligned with several targets): the
// target's texts are then looked up in its table instead of numbering both
// sides anew, and a target text the table lacks matches no source line.
struct TDvAlignInput {
  TDvAlignEnds Ends;
  std::array<TDvAlignTexts, 2> Texts;
  TDvAlignSrcClasses SrcClasses;
  // Storage for texts read line by line, which Texts may point into.
  std::array<std::string, 2> Buffers;
  std::array<std::vector<std::size_t>, 2> BufferEnds;
};

// A stretch of one side's lines as the smart and patience aligners read them,
// prepared by the adapter (TDvAlignLines::PrepareLines), one entry per line:
// the text it is matched by (GetHashStr, or GetStr when that is empty),
// whether that is its important text, its weight (DvWeightOf) and the length
// of the whole line.
struct TDvAlignLineData {
  // In storage the adapter keeps unchanged until Unlock, or in Buffer.
  TDvAlignTexts Texts;
  std::vector<std::int32_t> Weight;
  std::vector<std::int32_t> Length;  // at most MaxInt
  std::vector<bool> Important;
  // Storage for texts read line by line, which Texts may point into.
  std::string Buffer;
  std::vector<std::size_t> BufferEnds;

  void Clear();
};

// The alignment settings of the rules, asked once per run.
struct TDvAlignSettings {
  TDvAlignKind Kind = alignSmart;
  // Different lines are never paired: a changed line stands alone.
  bool NeverAlignDiffs = false;
  // The smart aligner's common prefix ends where a line without important
  // text faces an important one, instead of passing it as unimportant.
  bool OrphansAlwaysSig = false;
  // The smart and patience aligners pair similar lines by the bytes they
  // share (never with NeverAlignDiffs); ClosenessSameOnly counts the shared
  // bytes only, without the lines' lengths.
  bool UseCloseness = true;
  bool ClosenessSameOnly = false;
  // How far the smart aligner's windows reach, in lines a side.
  std::int32_t SkewTolerance = 2000;
};

// The input adapter.
class TDvAlignLines {
public:
  TDvAlignLines() = default;
  virtual ~TDvAlignLines() = default;
  TDvAlignLines(const TDvAlignLines&) = delete;
  TDvAlignLines& operator=(const TDvAlignLines&) = delete;

  // From this many source lines between the equal ends the quick aligner
  // numbers them on several threads. Tests lower it; set while no alignment
  // runs.
  static inline std::atomic<std::int32_t> QuickThreadedLines{1 << 16};

  // The rules' settings (the defaults in the base).
  virtual TDvAlignSettings GetSettings() { return {}; }
  // Called once by the quick aligner with the number of rows it will report.
  virtual void SetCapacity(std::int64_t /*Count*/) {}
  virtual bool GetExists(TDvAlignSide Side, std::int32_t Index) = 0;
  // The line's important text; with Closeness the text similarity is measured on.
  virtual std::string GetSigStr(TDvAlignSide Side, std::int32_t Index, bool Closeness) = 0;
  virtual std::string GetStr(TDvAlignSide Side, std::int32_t Index) = 0;
  // Around every read of line data.
  virtual void Lock() {}
  virtual void Unlock() {}
  virtual std::int32_t WeightOf(TDvAlignSide /*Side*/, const std::string& /*Str*/) { return 0; }

  // The quick aligner's input, prepared once between Lock and Unlock for
  // source lines First[0] to Last[0] and target lines First[1] to Last[1] (a
  // last index -1: up to the last line that exists): Ends with the count of
  // each range and its equal ends, Texts with the texts of the lines between
  // those ends, in storage the adapter keeps unchanged until Unlock, and
  // optionally SrcClasses. Job is checked for cancellation. The base reads
  // every line one by one (no equal ends, into Input's storage); an adapter
  // that can do better (count lines and compare ends by their bytes, read
  // the texts in bulk, both sides at once) does it here.
  virtual void Prepare(TJob* Job, const std::array<std::int32_t, 2>& First, const std::array<std::int32_t, 2>& Last,
                       TDvAlignInput& Input);

  // The smart and patience aligners' lines, prepared between Lock and Unlock
  // a stretch at a time: Data cleared, then filled with up to Count lines of
  // Side from First on, stopping before the first line that does not exist
  // (GetExists); answers how many. Job is checked for cancellation. The base
  // reads them one by one into Data's storage; the aligners ask for stretches
  // that grow with what they have read, so an open range is read little past
  // what they need.
  virtual std::int32_t PrepareLines(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                                    TDvAlignLineData& Data);
  // The smart aligner's equal ends, asked once between Lock and Unlock
  // before it reads a line, for the same ranges as Prepare: Ends as
  // Prepare's (each range's count, the lines equal at its start and at its
  // end, paired unread, whose important texts are equal). False, the base,
  // when the adapter cannot tell them without reading every line.
  virtual bool PairedEnds(TJob* /*Job*/, const std::array<std::int32_t, 2>& /*First*/,
                          const std::array<std::int32_t, 2>& /*Last*/, TDvAlignEnds& /*Ends*/)
  {
    return false;
  }
  // The texts similarity is measured on (GetClosenessStr, or GetStr when
  // that is empty) of the Count lines of Side from First on, which exist:
  // Data cleared, then its Texts (and storage) filled, as PrepareLines does.
  virtual void PrepareClosenessTexts(TJob* Job, TDvAlignSide Side, std::int32_t First, std::int32_t Count,
                                     TDvAlignLineData& Data);

  std::string GetHashStr(TDvAlignSide Side, std::int32_t Index) { return GetSigStr(Side, Index, false); }
  std::string GetClosenessStr(TDvAlignSide Side, std::int32_t Index) { return GetSigStr(Side, Index, true); }
  // DvAlignHash of GetHashStr, or of GetStr when that is empty.
  std::uint32_t GetHash(TDvAlignSide Side, std::int32_t Index);

  // Aligns source lines SrcFirst..SrcLast with target lines TgtFirst..TgtLast
  // (a last index of -1: up to the last line that exists) and reports the
  // runs to AOnAdd. A cancelled job raises EJobCancelled.
  void Run(TJob* AJob, const TDvAlignAddEvent& AOnAdd, std::int32_t SrcFirst, std::int32_t TgtFirst,
           std::int32_t SrcLast, std::int32_t TgtLast);
};

// CRC-32 of Str's bytes, the register started at all ones, without the final
// inversion.
std::uint32_t DvAlignHash(std::string_view Str);
// A line's weight: 2 for a line without text; else, W = 0 standing for 10
// (important) or 1 (unimportant), 2W + 50 for an important line and W + 30
// for an unimportant one.
std::int32_t DvWeightOf(bool NoText, bool Important, std::int32_t W);
