/*
 * Holds one side's bytes as a list of ranges, each either a stretch of a mapped file or bytes of
 * its own. Loading has two steps: need 1 brings the source into a local or temporary file and maps
 * it, and need 2 lays a single range over the mapping. Reads go through THexContentReader, which
 * turns an index into a pointer valid to the end of its range. Saving writes the ranges in order,
 * so the mapping must keep its loaded bytes until then; SavePrep sees to that.
 */
#include "HexContent.h"

#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "HexRules.h"
#include "HexSession.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtFileMapping.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace {

std::atomic<THexContentOpenHook> HexContentOpenHook{nullptr};

}  // namespace

void HexContentSetOpenHook(THexContentOpenHook Hook) { HexContentOpenHook = Hook; }

THexOrigIdentity HexOrigIdentityOf(const std::string& Path)
{
  THexOrigIdentity identity;
  struct stat st;
  // Without a stat the identity stays unknown, and SavePrep then skips its comparison.
  if (!VtGetStat(Path, st)) return identity;
  identity.Known = true;
  identity.Size = st.st_size;
  identity.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  identity.Device = st.st_dev;
  identity.Inode = st.st_ino;
  return identity;
}

// ---------------------------------------------------------------------------
// Readers

void THexContentReader::MruUpdate(std::int64_t Index)
{
  // Neighbouring reads mostly hit the same range, so its bounds and data pointer are kept. They
  // hold just as long as the ranges and the mapping do, hence the Invalidate calls.
  if (Index >= FMruStart && Index < FMruEnd) return;
  std::int64_t range = 0, offset = 0;
  if (!FContent.RangeFind(Index, range, offset)) throw EListError("Hex content index out of range");
  const THexConRange& r = FContent.Ranges(range);
  FMruStart = r.Start;
  FMruEnd = r.Start + FContent.GetRangeItemCount(range);
  // FMruData points at the range's first byte. For a range with Start 100 and Offset 40, index 110
  // reads byte 50 of the mapped file.
  FMruData = r.Inserted ? r.Bytes.data() : FContent.FOrigData + r.Offset;
}

void THexContentReader::ToPointer(std::int64_t Index, const std::uint8_t*& P, std::int64_t& Available)
{
  // Outside the content the result is null with 0 bytes, which the aligner's ScanEqual takes as
  // the end of a side.
  if (Index < 0 || Index >= FContent.FCount) {
    P = nullptr;
    Available = 0;
  } else if (FContent.FIsOriginal) {
    // Unedited content is the mapping itself, so no range lookup is needed and the pointer reaches
    // to the end.
    P = FContent.FOrigData + Index;
    Available = FContent.FCount - Index;
  } else {
    MruUpdate(Index);
    P = FMruData + (Index - FMruStart);
    Available = FMruEnd - Index;
  }
}

TVtBytes THexContentReader::Fetch(std::int64_t First, std::int64_t Last)
{
  if (Last < First) return {};
  if (First < 0 || Last >= FContent.FCount) throw EListError("Hex content fetch out of range");
  TVtBytes result(static_cast<std::size_t>(Last - First + 1));
  std::int64_t done = 0;
  while (First + done <= Last) {
    const std::uint8_t* p = nullptr;
    std::int64_t available = 0;
    ToPointer(First + done, p, available);
    // Copies range by range. For First 10 and Last 29 with a range ending before 18, the first
    // round takes 8 bytes and the next up to 12.
    const std::int64_t n = std::min(available, Last - First - done + 1);
    std::memcpy(result.data() + done, p, static_cast<std::size_t>(n));
    done += n;
  }
  return result;
}

// ---------------------------------------------------------------------------
// The content

THexContent::THexContent(TFileSession& ASession) : TFileContent(ASession) { InitNeeds(); }

THexContent::~THexContent()
{
  // The mapping is closed before the temporary or local file beneath it is given up.
  RangesClear();
  OriginalClose();
  TmpDelete();
  LocalRelease();
}

THexSession& THexContent::Session() const { return static_cast<THexSession&>(TFileContent::Session()); }

const THexRules& THexContent::GetRules() const
{
  return static_cast<const THexRules&>(TFileContent::Session().Rules());
}

std::int64_t THexContent::GetRangeItemCount(std::int64_t RangeIndex) const
{
  const std::size_t r = static_cast<std::size_t>(RangeIndex);
  // Ranges store no length: it is the distance to the next Start, or to FCount for the last. An
  // edit therefore has to keep the starts and FCount in step.
  const std::int64_t end = r + 1 < FRanges.size() ? FRanges[r + 1].Start : FCount;
  return end - FRanges[r].Start;
}

bool THexContent::RangeFind(std::int64_t Index, std::int64_t& RangeIndex, std::int64_t& Offset) const
{
  if (FRanges.empty()) return false;
  // Finds the first range that starts after Index and steps back one. With starts 0, 100 and 250,
  // index 100 gives range 1, offset 0. An index past the end gives the last range, so callers
  // check bounds themselves.
  const auto after = std::upper_bound(FRanges.begin(), FRanges.end(), Index,
                                      [](std::int64_t i, const THexConRange& r) { return i < r.Start; });
  RangeIndex = after == FRanges.begin() ? 0 : (after - FRanges.begin()) - 1;
  Offset = std::max<std::int64_t>(Index - FRanges[static_cast<std::size_t>(RangeIndex)].Start, 0);
  return true;
}

void THexContent::OriginalOpen(const std::string& FileName)
{
  // Loaded once, so the hook that is tested is also the one called, even if another thread
  // replaces it.
  if (const THexContentOpenHook hook = HexContentOpenHook.load()) hook(FileName);
  // Closed first, so a failed open leaves no old mapping behind.
  OriginalClose();
  const TVtFileMapping original =
      MappingOpen(FileName, GetRules().InMemoryLimitBytes(), [](std::int64_t Size) {
        if (Size >= std::numeric_limits<std::int64_t>::max() - 1)
          throw EVtException(VtLoadResString(SHexContentTooLarge));
      });
  FOrigData = original.Data;
  FOrigSize = original.Size;
  FOrigCopied = original.Copied;
  FOrigChanged = MappingChangedFlag(original.Data);
}

void THexContent::OriginalClose()
{
  FOrigSize = 0;
  FOrigCopied = false;
  FOrigChanged = nullptr;
  if (!FOrigData) return;
  MappingClose(FOrigData);
  FOrigData = nullptr;
}

const std::string& THexContent::GetTmpSpec()
{
  // The name is made on first use; a name that is set also marks that there is a temporary file to
  // delete.
  if (FTmpSpec.empty()) FTmpSpec = VtGetTempFilename({}, {});
  return FTmpSpec;
}

void THexContent::TmpDelete()
{
  if (FTmpSpec.empty()) return;
  VtDeleteFile(FTmpSpec);
  FTmpSpec.clear();
}

void THexContent::LocalRelease()
{
  if (FLocalEntry) VfsManager()->ReleaseReadFile(FLocalEntry.get());
  FLocalEntry.reset();
  FLocalSpec.clear();
}

void THexContent::RangesClear()
{
  FRanges.clear();
  FRanges.shrink_to_fit();
  FCount = 0;
  FIsOriginal = true;
  // The reader may still point into an inserted range's bytes, which have just been freed.
  FReader.Invalidate();
}

void THexContent::RangesRebuild()
{
  RangesClear();
  FCount = FOrigSize;
  // Empty content has no range at all, the one case in which RangeFind returns false.
  if (FCount > 0) {
    FRanges.reserve(static_cast<std::size_t>(VtNewLength(0, 10)));
    FRanges.push_back({0, false, 0, {}});
  }
}

void THexContent::ProcessNeedRun(TJob* Job, int Need)
{
  TFileContent::ProcessNeedRun(Job, Need);
  if (Need == 1) {
    ProcessOpenRun(Job);
  } else if (Need == 2) {
    // Ranges and loaded state change together under the session lock. Opening the file, which can
    // take long, runs outside this lock.
    const std::scoped_lock lock(TFileContent::Session().LockObject());
    RangesRebuild();
    SetLoadedPending();
  }
}

void THexContent::ProcessOpenRun(TJob* Job)
{
  TStream* clip = GetClipStream();
  IVfsEntry* entry = Entry();
  // Cleared first, so that a converted, pasted or remote source doesn't keep the identity of an
  // earlier file.
  FOrigIdentity = {};
  if (!clip && !entry) return;
  ProcessFileRun(Job);
  LocalRelease();
  std::string command;
  if (const auto* format = dynamic_cast<const TConvertFileFormat*>(Format())) command = format->GetConvertLoadCmdLine();
  const auto saveClip = [clip](const std::string& Target) {
    TVtFileStream file(Target, fmCreate, 0600);
    // The clip stream may have been read before, so it is rewound.
    clip->SetPosition(0);
    VtStreamCopy(*clip, file);
  };
  std::string file;
  if (!command.empty()) {
    ProcessConvertExternalContent(Job, command, entry, clip, GetTmpSpec());
    file = FTmpSpec;
  } else if (entry) {
    FLocalSpec = VfsManager()->GetReadFile(Job->Context(), entry)->GetResult().String;
    // Set after the file was obtained, so LocalRelease gives back just what was really taken.
    FLocalEntry = IVfsEntryRef(entry);
    EntryChanged();
    file = FLocalSpec;
    // Taken before the mapping is opened, so a change between the two shows up as a difference
    // when saving.
    if (entry->IsLocal()) FOrigIdentity = HexOrigIdentityOf(file);
  } else {
    saveClip(GetTmpSpec());
    file = FTmpSpec;
  }
  OriginalOpen(file);
}

void THexContent::NeedsChanged()
{
  TFileContent::NeedsChanged();
  if (NeedCount() > 1 && GetNeeds(1)) {
    SetConverted(false);
    // The mapping may lie on the temporary file, so it is closed before that file is deleted.
    OriginalClose();
    TmpDelete();
  }
  if (NeedCount() > 2 && GetNeeds(2)) {
    RangesClear();
    // Undo steps describe the ranges just dropped and can't be applied to the new ones.
    GetEditStack().Clear();
    EditStateInc(0);
  }
}

bool THexContent::GetExists() const { return TFileContent::GetExists() || FCount > 0; }

void THexContent::SetEntryNil()
{
  LocalRelease();
  TFileContent::SetEntryNil();
}

void THexContent::SavePrep()
{
  TFileContent::SavePrep();
  IVfsEntry* entry = Entry();
  if (!entry || !entry->IsLocal() || FLocalSpec.empty()) return;
  // The unchanged bytes come from the file as it was loaded; a file changed
  // since would give others.
  if (FOrigIdentity.Known && !(HexOrigIdentityOf(FLocalSpec) == FOrigIdentity))
    throw EVtException(::Format(VtLoadResString(SHexContentChangedOnDisk), {FLocalSpec}));
  // With a temporary file or an in-memory copy, the unchanged bytes don't depend on the file to be
  // written.
  if (!FTmpSpec.empty() || !FOrigData || FOrigCopied) return;
  // A file of one link is replaced by a new one, leaving the mapped file as
  // it is; one with other links is rewritten in place, under the mapping:
  // its unchanged bytes are read from a copy from then on.
  struct stat st;
  if (!VtGetStat(FLocalSpec, st) || st.st_nlink <= 1) return;
  {
    // The inner scope closes the stream, so the copy is complete before it is mapped.
    TVtFileStream file(GetTmpSpec(), fmCreate, 0600);
    file.WriteBuffer(FOrigData, FOrigSize);
  }
  const std::string copy = FTmpSpec;
  OriginalClose();
  // The reader's cached pointer leads into the closed mapping. The ranges can stay, as the copy
  // has the same bytes at the same offsets.
  FReader.Invalidate();
  OriginalOpen(copy);
}

void THexContent::SaveRunEx(TJob* Job, std::uint32_t& CodePage, TStream& Stream)
{
  TFileContent::SaveRunEx(Job, CodePage, Stream);
  for (std::int64_t r = 0; r < RangeCount(); ++r) {
    const THexConRange& range = Ranges(r);
    const std::int64_t count = GetRangeItemCount(r);
    // Unchanged stretches are read from the mapping during the write itself, so it must stay open
    // until the last range is out.
    Stream.WriteBuffer(range.Inserted ? range.Bytes.data() : FOrigData + range.Offset, count);
  }
}
