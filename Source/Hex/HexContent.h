// One side of a hex session: the side's original bytes, kept mapped or, below
// the rules' InMemoryLimit, copied into memory (MappingOpen, VtFileMapping.h),
// presented as an ordered list of ranges. A range is a run of original bytes
// (an offset into them, never copied) or a buffer of inserted bytes owned by
// the range; while the side is unedited (IsOriginal) reads bypass the list.
//
// Needs: 1 opens the original (after a load conversion into TmpSpec when the
// side's format has one, or from a clipboard stream saved to TmpSpec), 2
// rebuilds the range list as one original range. Setting need 1 pending
// closes the original; need 2 drops the ranges.
//
// Readers: THexContentReader keeps its own last-range cache, so a job that
// reads a content (the aligner) never shares the content's own cache with
// the main thread.
//
//   THexContentReader reader(Content);
//   const std::uint8_t* p; std::int64_t available;
//   reader.ToPointer(Index, p, available);   // p[0 .. available) are contiguous
//
// Threads: loading runs on the side's job thread; the ranges change only on
// the main thread under the session lock; readers read without it while no
// edit can run (the align job).
#pragma once

#include "DvFileContent.h"
#include "VtClasses.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class THexContent;
class THexRules;
class THexSession;

inline constexpr TVtResourceString SHexContentTooLarge{"hexcontent.stoolarge", "Too Large To Compare"};

// One element of a content's range list: original bytes from Offset, or the
// inserted bytes of Bytes (which may be longer than the range).
struct THexConRange {
  std::int64_t Start = 0;
  bool Inserted = false;
  std::int64_t Offset = 0;
  TVtBytes Bytes;
};

// Reads the current bytes of a content through a last-range cache of its own.
class THexContentReader {
public:
  explicit THexContentReader(const THexContent& AContent) : FContent(AContent) {}

  inline std::uint8_t GetItems(std::int64_t Index);
  // The byte at Index and how many bytes from it are contiguous; nullptr
  // and 0 at or past the end.
  void ToPointer(std::int64_t Index, const std::uint8_t*& P, std::int64_t& Available);
  // Bytes First..Last inclusive; empty when Last < First. Raises
  // ERangeError outside the content.
  TVtBytes Fetch(std::int64_t First, std::int64_t Last);
  // Forgets the cached range (the ranges changed).
  void Invalidate() { FMruEnd = 0; }

private:
  void MruUpdate(std::int64_t Index);

  const THexContent& FContent;
  std::int64_t FMruStart = 0;
  std::int64_t FMruEnd = 0;  // exclusive; 0: invalid
  const std::uint8_t* FMruData = nullptr;
};

class THexContent : public TFileContent {
public:
  explicit THexContent(TFileSession& ASession);
  // Closes the original and deletes TmpSpec's file.
  ~THexContent() override;

  THexSession& Session() const;
  const THexRules& GetRules() const;

  // --- the current bytes ---
  std::int64_t Count() const { return FCount; }
  bool IsOriginal() const { return FIsOriginal; }
  std::uint8_t GetItems(std::int64_t Index) { return FReader.GetItems(Index); }
  void ToPointer(std::int64_t Index, const std::uint8_t*& P, std::int64_t& Available)
  {
    FReader.ToPointer(Index, P, Available);
  }
  TVtBytes Fetch(std::int64_t First, std::int64_t Last) { return FReader.Fetch(First, Last); }
  std::int64_t RangeCount() const { return static_cast<std::int64_t>(FRanges.size()); }
  const THexConRange& Ranges(std::int64_t RangeIndex) const { return FRanges[static_cast<std::size_t>(RangeIndex)]; }
  std::int64_t GetRangeItemCount(std::int64_t RangeIndex) const;
  // The range holding Index and Index's offset in it; Index = Count answers
  // the last range with its length. False without ranges.
  bool RangeFind(std::int64_t Index, std::int64_t& RangeIndex, std::int64_t& Offset) const;

  // --- the original ---
  const std::uint8_t* OrigData() const { return FOrigData; }
  std::int64_t OrigSize() const { return FOrigSize; }
  bool OrigCopied() const { return FOrigCopied; }
  // The mapped file was shortened while it was read: the bytes past its new
  // end read as zeros, and the side must be read again.
  bool OriginalChanged() const { return FOrigChanged && FOrigChanged->load(std::memory_order_relaxed); }
  // Opens FileName as the original (copied below InMemoryLimitBytes). Size 0
  // leaves the side empty; a size that cannot be read raises naming the
  // file; 2^63 - 2 bytes or more raise "Too Large To Compare".
  void OriginalOpen(const std::string& FileName);
  void OriginalClose();
  // A temporary file of the private temporary folder owned by the content,
  // made on first use.
  const std::string& GetTmpSpec();
  const std::string& TmpSpec() const { return FTmpSpec; }
  // The local file the side was read from (the entry's read file), if any.
  const std::string& LocalSpec() const { return FLocalSpec; }

  // --- TFileContent ---
  void ProcessNeedRun(TJob* Job, int Need) override;
  void NeedsChanged() override;
  int NeedHigh() const override { return 2; }
  bool GetExists() const override;
  void SetEntryNil() override;
  void SavePrep() override;
  void SaveRunEx(TJob* Job, std::uint32_t& CodePage, TStream& Stream) override;

private:
  friend class THexContentReader;
  void RangesRebuild();
  void RangesClear();
  void LocalRelease();
  void TmpDelete();
  // Need 1: the file to open, after a conversion or a clipboard save.
  void ProcessOpenRun(TJob* Job);

  std::int64_t FCount = 0;
  bool FIsOriginal = true;
  THexContentReader FReader{*this};
  const std::uint8_t* FOrigData = nullptr;
  std::int64_t FOrigSize = 0;
  bool FOrigCopied = false;
  const std::atomic<bool>* FOrigChanged = nullptr;
  std::vector<THexConRange> FRanges;
  std::string FTmpSpec;
  // The entry's local read file, given back in LocalRelease.
  std::string FLocalSpec;
  IVfsEntryRef FLocalEntry;
};

inline std::uint8_t THexContentReader::GetItems(std::int64_t Index)
{
  if (FContent.FIsOriginal) return FContent.FOrigData[Index];
  if (Index < FMruStart || Index >= FMruEnd) MruUpdate(Index);
  return FMruData[Index - FMruStart];
}

// Called with the file name of every original opened (tests count reads);
// nullptr removes it.
using THexContentOpenHook = void (*)(const std::string& FileName);
void HexContentSetOpenHook(THexContentOpenHook Hook);
