// Aligning two sequences of small items (bytes, integers, the characters or
// words of two lines) on top of the O(ND) difference engine.
//
// TDvAlign drives the engine and turns its change script into runs of rows:
// a run has one start index per side (source, target), -1 for a side without
// items, a length and whether it is a difference. The line-level procedures
// build maps from each source character to its target character (or -1) for
// highlighting inside a pair of lines.
//
// Texts that are compared as wholes (lines, words) are numbered exactly by
// TDvTextClasses: equal numbers mean equal texts, whatever their hashes.
//
// A CRC-32 collision therefore never makes two lines equal; DvAlignHash stays
// for other users.
#pragma once

#include "DvDiff.h"
#include "VtClasses.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class TJob;

using TDvIntArray = TDvLargeVector<std::int32_t>;
// A run's first item per side (source, target); -1 for a side without items.
using TDvAlignValues = std::array<std::int32_t, 2>;

// ---------------------------------------------------------------------------
// Exact numbering of texts

// Numbers texts in order of first appearance (0, 1, 2, ...): two texts get
// the same number exactly when they are equal. A hash finds the candidates;
// the texts are compared on every hit, so a hash collision never joins two
// texts. With KeepCopies false the table keeps views of the first text of
// each number, which must stay valid while the table is used; with true it
// keeps copies of its own.
class TDvTextClasses {
public:
  explicit TDvTextClasses(bool KeepCopies);
  ~TDvTextClasses();
  TDvTextClasses(const TDvTextClasses&) = delete;
  TDvTextClasses& operator=(const TDvTextClasses&) = delete;

  // Prepares for at least Count distinct texts.
  void Reserve(std::size_t Count);
  std::int32_t Classify(std::string_view Text) { return Classify(Text, HashOf(Text)); }
  // The same with the text's hash known: callers that number many texts
  // hash a few ahead and Prefetch their slots.
  static std::uint64_t HashOf(std::string_view Text) { return std::hash<std::string_view>{}(Text); }
  void Prefetch(std::uint64_t Hash) const { __builtin_prefetch(&FSlots[Home(Hash)]); }
  std::int32_t Classify(std::string_view Text, std::uint64_t Hash);
  // The number of Text (its hash known), or -1 when it has none: nothing is
  // added.
  std::int32_t Find(std::string_view Text, std::uint64_t Hash) const;
  std::int32_t Count() const { return static_cast<std::int32_t>(FTexts.size()); }
  std::string_view Text(std::int32_t Class) const { return FTexts[static_cast<std::size_t>(Class)]; }

private:
  struct TSlot {
    std::uint32_t Tag;   // the hash's high half
    std::int32_t Class;  // -1: free
  };

  // A text's first slot, picked by its tag's low bits: a larger table
  // places its texts again from their tags, without reading or hashing any
  // text (a table never has more than 2^32 slots).
  static std::uint32_t TagOf(std::uint64_t Hash) { return static_cast<std::uint32_t>(Hash >> 32); }
  std::size_t Home(std::uint64_t Hash) const { return TagOf(Hash) & FMask; }

  // Texts fill at most 60% of the slots: probes stay short, and a table
  // reserved for a million texts takes 2 Mi slots rather than 4 Mi (fresh
  // megabytes cost page faults).
  static bool Roomy(std::size_t Texts, std::size_t Slots) { return Texts * 5 <= Slots * 3; }
  void Resize(std::size_t Slots);
  std::string_view Keep(std::string_view Text);

  const bool FKeepCopies;
  TDvLargeVector<TSlot> FSlots;
  std::size_t FMask = 0;
  TDvLargeVector<std::string_view> FTexts;
  // Copies: blocks that never move, so the views stay valid.
  std::vector<std::unique_ptr<char[]>> FBlocks;
  std::vector<std::unique_ptr<char[]>> FLarge;
  std::size_t FBlockSize = 2048;
  std::size_t FBlockFree = 0;
};

// ---------------------------------------------------------------------------
// Sequence aligners

// The driver: runs the engine over two sequences and reports the rows.
class TDvAlign {
public:
  TDvAlign() = default;
  virtual ~TDvAlign();
  TDvAlign(const TDvAlign&) = delete;
  TDvAlign& operator=(const TDvAlign&) = delete;

  // A modified stretch is reported as its source items alone followed by its
  // target items alone instead of as pairs.
  bool NeverAlignDiffs = false;

  // Reports the runs that turn sequence 0 into sequence 1 through Add, in
  // order, after one SetCapacity with the number of rows. Data may be null
  // for an empty sequence. A cancelled job raises EJobCancelled; the engine
  // is freed in every case.
  void RunEx(TJob* Job, const std::array<const void*, 2>& Data, const std::array<std::int32_t, 2>& Lengths);

protected:
  virtual void DiffCreate(TJob* Job) = 0;
  virtual void DiffDestroy() = 0;
  // False when the engine gave up without a script (it was cancelled).
  virtual bool DiffExecute(const std::array<const void*, 2>& Data, const std::array<std::int32_t, 2>& Lengths) = 0;
  virtual int SizeOfItem() const { return 1; }
  virtual void SetCapacity(std::int64_t /*Count*/) {}
  virtual std::int32_t GetDiffChangeCount() const = 0;
  virtual TChangeRec GetDiffChanges(std::int32_t Index) const = 0;
  // One run: the first item per side (or -1), Amt items on each present side.
  virtual void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) = 0;
};

// The engine wrapper, over the engine's element type.
template <typename TElement>
class TDvDiffAlign : public TDvAlign {
public:
  using TSeqs = std::array<std::span<const TElement>, 2>;

  TDvDiffAlign();
  ~TDvDiffAlign() override;
  // Raises EArgumentException for a sequence of more than 2^31-1 items.
  void Run(TJob* Job, const TSeqs& Seqs);

protected:
  void DiffCreate(TJob* Job) override;
  void DiffDestroy() override;
  bool DiffExecute(const std::array<const void*, 2>& Data, const std::array<std::int32_t, 2>& Lengths) override;
  int SizeOfItem() const override { return static_cast<int>(sizeof(TElement)); }
  std::int32_t GetDiffChangeCount() const override;
  TChangeRec GetDiffChanges(std::int32_t Index) const override;

private:
  std::unique_ptr<TDiffEngine<TElement>> FDiff;
};

extern template class TDvDiffAlign<DiffUnitBytes::TElement>;
extern template class TDvDiffAlign<DiffUnitInts::TElement>;

// Over bytes.
class TDvByteAlign : public TDvDiffAlign<DiffUnitBytes::TElement> {};

// Over 32-bit integers.
class TDvIntAlign : public TDvDiffAlign<DiffUnitInts::TElement> {};

// Maps each source item to its target item (or -1).
class TDvIntAlignEx : public TDvIntAlign {
public:
  TDvIntAlignEx() = default;

  TDvIntArray Items;
  std::int32_t Count = 0;

  // The map of a fresh aligner without a job over two integer sequences.
  static TDvIntArray Get(const TSeqs& Seqs, bool NeverAlignDiffs);

protected:
  void SetCapacity(std::int64_t ACount) override;
  void Add(const TDvAlignValues& Values, std::int32_t Amt, bool Changed) override;
};

// ---------------------------------------------------------------------------
// Characters, words and columns of two lines

// Per side: a line's character codes, and which characters are ignored (an
// empty array ignores none).
using TDvCharCodes = std::array<TDvIntArray, 2>;
using TDvCharIgnore = std::array<std::vector<bool>, 2>;

// A map of the source length, every position unmapped (-1).
TDvIntArray DvCharAlignEmpty(const TDvCharCodes& Seqs);
// Position i with position i below the shorter length; the rest -1.
TDvIntArray DvColAlign(const TDvCharCodes& Seqs);
// Codes: each UTF-16 unit upper-cased. Ignore: every unit with IgnoreAll;
// tab, line feed, carriage return and space with IgnoreSpace.
void DvCharInitW(const std::array<std::u16string, 2>& Strs, bool IgnoreAll, bool IgnoreSpace, TDvCharCodes& Codes,
                 TDvCharIgnore& Ignore);
// Aligns, by characters, the gaps between the mapped characters of Map,
// leaving ignored characters out. Raises EArgumentException when Map is not
// a map of the source length whose mapped targets are in range and rise, or
// an ignore array does not fit its codes.
void DvCharAlignEx(const TDvCharCodes& Codes, const TDvCharIgnore& Ignore, TDvIntArray& Map);
// A new map: the characters that are not ignored first, then the rest.
TDvIntArray DvCharAlign(const TDvCharCodes& Codes, const TDvCharIgnore& Ignore);
// Equal words first (only equal words pair), then the characters between.
TDvIntArray DvWordAlign(const TDvCharCodes& Codes);
