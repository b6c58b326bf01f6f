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
#include "VtEditStack.h"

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

// The file a side's original was read from, as it was then: a save refuses
// to copy unchanged bytes from a file that changed since.
struct THexOrigIdentity {
  bool Known = false;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;

  friend bool operator==(const THexOrigIdentity&, const THexOrigIdentity&) = default;
};

// Path's identity now; not Known when it cannot be read.
THexOrigIdentity HexOrigIdentityOf(const std::string& Path);

inline constexpr TVtResourceString SHexContentChangedOnDisk{
    "hexcontent.schangedondisk", "\"%s\" was changed on disk since it was loaded. Reload it before saving."};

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

  // --- edits ---
  // Edits applied since the last save (undone edits count down).
  std::int32_t EditState() const { return FEditState; }
  bool EditsLost() const { return FEditsLost; }
  // Delta 0 resets the state (a save, a rebuild); a change of GetNeedsSave
  // is announced to the session.
  void EditStateInc(std::int32_t Delta);
  // Undo groups were discarded: below the saved state it is out of reach.
  void EditGroupsDeleted();
  TVtEditStack& GetEditStack() const;

  // Primitives, called by the undo items only. Bytes go in before Index (at
  // the end when Index = Count); EditDelete removes inserted bytes of one
  // inserted range, EditModify overwrites an inserted byte, the original
  // pair removes and puts back a run of original bytes (Data: its offset
  // among them) within one original range.
  void EditInsert(std::int64_t Index, const TVtBytes& Bytes);
  void EditDelete(std::int64_t Index, std::int64_t N);
  void EditModify(std::int64_t Index, std::uint8_t Byte);
  void EditDeleteOriginal(std::int64_t Index, std::int64_t Data, std::int64_t N);
  void EditInsertOriginal(std::int64_t Index, std::int64_t Data, std::int64_t N);

  // Edit-list builders: each performs what it records. A list that raises
  // while it is built takes back what it performed first.
  TVtEditItemPtr InsertCreate(std::int64_t Index, const TVtBytes& Bytes);
  TVtEditList DeleteCreateList(std::int64_t First, std::int64_t Last);
  // An inserted byte is modified in place; an original byte is deleted and
  // the new byte inserted (originals are never written).
  TVtEditList ModifyCreateList(std::int64_t Index, std::uint8_t Byte);

  // The file the original was loaded from, as it was then.
  const THexOrigIdentity& OrigIdentity() const { return FOrigIdentity; }

  // --- TFileContent ---
  bool GetNeedsSave() const override { return FEditsLost || FEditState != 0; }
  void SaveCompletedEx(TJob* Job) override;
  void ProcessNeedRun(TJob* Job, int Need) override;
  void NeedsChanged() override;
  int NeedHigh() const override { return 2; }
  bool GetExists() const override;
  void SetEntryNil() override;
  void SavePrep() override;
  void SaveRunEx(TJob* Job, std::uint32_t& CodePage, TStream& Stream) override;

private:
  friend class THexContentReader;
  // Range list primitives: RangeUpdate adds Delta to Start of the ranges
  // from From on and to Count.
  void RangeInsert(std::int64_t RangeIndex, bool Inserted, std::int64_t Start, std::int64_t Offset);
  void RangeDelete(std::int64_t RangeIndex, std::int64_t N);
  void RangeUpdate(std::int64_t From, std::int64_t Delta);
  // Splits range r at Offset (0 < Offset < its length): the tail becomes
  // range r + 1.
  void RangeSplit(std::int64_t r, std::int64_t Offset);
  void RangesRebuild();
  void RangesClear();
  void LocalRelease();
  void TmpDelete();
  // Need 1: the file to open, after a conversion or a clipboard save.
  void ProcessOpenRun(TJob* Job);

  std::int64_t FCount = 0;
  std::int32_t FEditState = 0;
  bool FEditsLost = false;
  bool FIsOriginal = true;
  THexOrigIdentity FOrigIdentity;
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

// Called before every content edit item performs for the first time (tests
// make an edit fail midway by raising from it); nullptr removes it.
using THexContentEditHook = void (*)();
void HexContentSetEditHook(THexContentEditHook Hook);

// Called with the file name of every original opened (tests count reads);
// nullptr removes it.
using THexContentOpenHook = void (*)(const std::string& FileName);
void HexContentSetOpenHook(THexContentOpenHook Hook);
