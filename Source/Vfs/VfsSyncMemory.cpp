/*
 * Turns the stored memory of a folder sync into two entry trees and writes such trees back to one
 * file. A load starts in GetEntry or LoadDir, which take FLoadLock and go through LoadMemory to
 * the recursive SyncMemoryReadListing. A save runs the other way: SaveMemory holds the same lock
 * while TSyncMemoryWriter merges both trees into a memory stream, and SyncMemoryWriteFile then
 * replaces the file. Reader and writer each spell out the record layout, so a change to the order,
 * flags or width of a field has to be made in both.
 */
#include "VfsSyncMemory.h"

#include "DvVersion.h"
#include "VfsEntryImpl.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view SyncMemoryScheme = "sync:";
constexpr std::size_t SyncMemoryGuidLength = 38;
// "sync:" + the braced GUID + ":"
constexpr std::size_t SyncMemoryTreeOffset = SyncMemoryScheme.size() + SyncMemoryGuidLength + 1;
constexpr std::uint8_t SyncMemoryEndMarker = 0xFF;
constexpr std::uint16_t SyncMemoryKnownFlags = 0x03FF;
constexpr std::int64_t SyncMemoryMax32 = 0xFFFFFFFF;
// The sizes of one memory add up to at most this (2 EiB): folders sum their
// items' sizes in 64 bits, and no real sync comes near it.
constexpr std::int64_t SyncMemoryMaxTotalSize = std::int64_t{1} << 61;

std::string SyncMemoryUpperGuid(std::string_view AGuid)
{
  std::string guid(AGuid);
  for (char& c : guid)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return guid;
}

// Checks before it converts, so a root id or file name built from the result holds nothing but
// braces, hyphens and hexadecimal digits, and no path separator.
std::string SyncMemoryCheckedGuid(std::string_view AGuid)
{
  if (!VfsIsValidSyncGuid(AGuid))
    throw EResourceError(Format(VtLoadResString(SVfsSyncInvalidGuid), {VtUtf8Escaped(AGuid)}));
  return SyncMemoryUpperGuid(AGuid);
}

[[noreturn]] void SyncMemoryBadData()
{
  throw EReadError("Stream read error");
}

// The top entry of the tree AEntry lies in (the "sync:{GUID}" root).
IVfsEntryExRef SyncMemoryTopEntry(IVfsEntry* AEntry)
{
  IVfsEntryRef entry = AEntry;
  while (IVfsEntryRef parent = entry->Parent()) entry = std::move(parent);
  return static_cast<IVfsEntryEx*>(entry.get());
}

// ---------------------------------------------------------------------------
// Reading

TVfsEntryType SyncMemoryReadType(std::uint8_t AKind)
{
  // Kind 0x33 splits into presence 3 (both sides) and type 3 (folder); 0x21 is a file on the left
  // only.
  const int presence = AKind & 0x0F;
  const int type = AKind >> 4;
  if (presence < 1 || presence > 3) SyncMemoryBadData();
  // Roots are never written; 2 file, 3 folder, 4 link.
  if (type != etFile && type != etDir && type != etLink) SyncMemoryBadData();
  return static_cast<TVfsEntryType>(type);
}

// One flag sets the width of both sizes in a record. A negative value is refused because -1 stands
// for an unknown size in the code that follows.
std::int64_t SyncMemoryReadSize(TStream& AStream, std::uint16_t AFlags)
{
  if (!(AFlags & smfSize64)) return VtReadUInt(AStream);
  const std::int64_t size = VtReadInt64(AStream);
  if (size < 0) SyncMemoryBadData();
  return size;
}

// Counts ASize of an item into ATotal.
void SyncMemoryCountSize(std::int64_t& ATotal, std::int64_t ASize)
{
  if (ASize <= 0) return;
  // Comparing with what is left of the limit avoids the overflow that adding first could cause;
  // ATotal stays within the limit, so the difference is not negative.
  if (ASize > SyncMemoryMaxTotalSize - ATotal) SyncMemoryBadData();
  ATotal += ASize;
}

// Reads records until the end marker and recurses for folders. A null ALeft or ARight means that
// side lacks this folder; fields given for it are still read, though not stored, because the next
// record starts where the last field ends.
void SyncMemoryReadListing(TStream& AStream, IVfsEntryEx* ALeft, IVfsEntryEx* ARight, int ADepth,
                           std::int64_t& ATotalSize)
{
  // The top listing has depth 0, so depth 256 is still read and 257 is refused, which bounds the
  // recursion on damaged data. WriteListing applies the same limit.
  if (ADepth > SyncMemoryMaxDepth) SyncMemoryBadData();
  for (;;) {
    const std::uint8_t kind = VtReadByte(AStream);
    if (kind == SyncMemoryEndMarker) return;
    const TVfsEntryType type = SyncMemoryReadType(kind);
    const std::string name = VtReadShortStrA(AStream);
    VfsCheckEntryName(name);
    const std::uint16_t flags = VtReadWord(AStream);
    if (flags & ~SyncMemoryKnownFlags) SyncMemoryBadData();

    const IVfsEntryExRef left = (kind & 1) && ALeft ? ALeft->GetChild(name, type, false) : nullptr;
    const IVfsEntryExRef right = (kind & 2) && ARight ? ARight->GetChild(name, type, false) : nullptr;

    const TVtTime leftTime = flags & smfLeftTime ? VtReadTime(AStream) : 0;
    TVtTime rightTime = 0;
    if (flags & smfRightTime) rightTime = flags & smfRightTimeSame ? leftTime : VtReadTime(AStream);
    if (left) left->SetLastModified(VtTimeToDateTime(leftTime));
    if (right) right->SetLastModified(VtTimeToDateTime(rightTime));

    if (type == etDir) {
      // The matching EndLoad is not here: LoadMemory ends the load once, on the root, with
      // eloRecursive.
      if (left) left->BeginLoad();
      if (right) right->BeginLoad();
      SyncMemoryReadListing(AStream, left.get(), right.get(), ADepth + 1, ATotalSize);
      continue;
    }

    const std::int64_t leftSize = flags & smfLeftSize ? SyncMemoryReadSize(AStream, flags) : -1;
    std::int64_t rightSize = -1;
    if (flags & smfRightSize) rightSize = flags & smfRightSizeSame ? leftSize : SyncMemoryReadSize(AStream, flags);
    if (left) {
      // Both sides count into one total, so a file of 10 bytes on each side adds 20.
      SyncMemoryCountSize(ATotalSize, leftSize);
      left->SetSize(leftSize);
    }
    if (right) {
      SyncMemoryCountSize(ATotalSize, rightSize);
      right->SetSize(rightSize);
    }

    // Memory items have no content: a CRC that was not kept is marked as
    // failed, so nobody tries to compute it.
    std::uint32_t leftCRC = 0;
    if (flags & smfLeftCRC) {
      // Read even without a left entry: the stream has to move on, and a right CRC marked as the
      // same takes its value from here.
      leftCRC = VtReadUInt(AStream);
      if (left) left->SetCRC32(leftCRC);
    } else if (left) {
      left->SetCRC32Error();
    }
    if (flags & smfRightCRC) {
      const std::uint32_t rightCRC = flags & smfRightCRCSame ? leftCRC : VtReadUInt(AStream);
      if (right) right->SetCRC32(rightCRC);
    } else if (right) {
      right->SetCRC32Error();
    }
  }
}

// ---------------------------------------------------------------------------
// Writing

struct TSyncMemoryItem {
  IVfsEntryRef Entry;
  std::string Name;
};

// The children of AFolder (none for nullptr) in byte order of their names,
// the order in which both sides are merged.
std::vector<TSyncMemoryItem> SyncMemoryChildren(IVfsEntry* AFolder)
{
  std::vector<TSyncMemoryItem> items;
  if (!AFolder) return items;
  auto* folder = static_cast<IVfsEntryEx*>(AFolder);
  const IVfsEnumEntriesExRef children = folder->EnumChildren(true);
  for (IVfsEntryExRef child; children->Next(child);) items.push_back({child.get(), child->Name()});
  // The merge in WriteListing relies on this order to find equal names. std::string compares bytes
  // as unsigned values, so the order does not depend on a locale.
  std::sort(items.begin(), items.end(),
            [](const TSyncMemoryItem& A, const TSyncMemoryItem& B) { return A.Name < B.Name; });
  return items;
}

// Link is tested before IsDir, so a link is stored as a link whatever IsDir says. Any other type
// that is not a folder becomes a file, which keeps the output within the three types
// SyncMemoryReadType accepts.
std::uint8_t SyncMemoryWriteType(IVfsEntry* AEntry)
{
  if (AEntry->EntryType() == etLink) return etLink;
  return AEntry->IsDir() ? etDir : etFile;
}

// What one side contributes to a record; the defaults mean "not known" and leave the matching flag
// unset.
struct TSyncMemorySide {
  std::int64_t Time = 0;  // file time, 0 for none
  std::int64_t Size = -1;
  bool HasCRC = false;
  std::uint32_t CRC = 0;
};

TSyncMemorySide SyncMemorySideOf(IVfsEntry* AEntry)
{
  TSyncMemorySide side;
  // No time (0) is no file time; a time before 1601 has none either.
  const TVtTime time = DateTimeToVtTime(AEntry->LastModified());
  side.Time = IsNilTime(time) ? 0 : VtTimeToFILETIME(time);
  if (!AEntry->IsDir()) {
    side.Size = AEntry->Size();
    // Any result other than gaValid counts as no CRC; on loading, the missing flag then marks the
    // CRC as failed.
    side.HasCRC = AEntry->GetCRC32(side.CRC) == gaValid;
  }
  return side;
}

void SyncMemoryWriteSize(TStream& AStream, std::uint16_t AFlags, std::int64_t ASize)
{
  if (AFlags & smfSize64)
    VtWriteInt64(AStream, ASize);
  else
    VtWriteUInt(AStream, static_cast<std::uint32_t>(ASize));
}

// WriteListing picks the pairs; WriteOneSided and WriteTwoSided write one record each and call
// WriteListing again for a folder. The stream is borrowed and has to outlive the writer.
class TSyncMemoryWriter {
public:
  explicit TSyncMemoryWriter(TStream& AStream) : FStream(AStream) {}

  // The merged listing of ALeft and ARight (either may be nullptr).
  void WriteListing(IVfsEntry* ALeft, IVfsEntry* ARight, int ADepth)
  {
    if (ADepth > SyncMemoryMaxDepth) {
      IVfsEntry* folder = ALeft ? ALeft : ARight;
      throw EResourceError(
          Format(VtLoadResString(SVfsSyncTooDeep), {VtUtf8Escaped(folder->Spec()), std::to_string(SyncMemoryMaxDepth)}));
    }
    const std::vector<TSyncMemoryItem> left = SyncMemoryChildren(ALeft);
    const std::vector<TSyncMemoryItem> right = SyncMemoryChildren(ARight);
    std::size_t l = 0;
    std::size_t r = 0;
    // Walks both sorted lists at once. With a file a and a folder c on the left and a folder b on
    // the right, a and b differ in type, so a goes out first; then b sorts before c and is
    // written, and c comes last.
    while (l < left.size() || r < right.size()) {
      if (r == right.size()) {
        WriteOneSided(left[l++].Entry.get(), 1, ADepth);
      } else if (l == left.size()) {
        WriteOneSided(right[r++].Entry.get(), 2, ADepth);
      } else if (SyncMemoryWriteType(left[l].Entry.get()) != SyncMemoryWriteType(right[r].Entry.get())) {
        // The left item first; the right one meets the next left item.
        WriteOneSided(left[l++].Entry.get(), 1, ADepth);
      } else if (left[l].Name < right[r].Name) {
        WriteOneSided(left[l++].Entry.get(), 1, ADepth);
      } else if (right[r].Name < left[l].Name) {
        WriteOneSided(right[r++].Entry.get(), 2, ADepth);
      } else {
        // Reached only with equal names and types. A name that misses its partner is written as
        // two one-sided records, which the reader puts into the two trees all the same.
        WriteTwoSided(left[l++].Entry.get(), right[r++].Entry.get(), ADepth);
      }
    }
    VtWriteByte(FStream, SyncMemoryEndMarker);
  }

private:
  void WriteHead(IVfsEntry* AEntry, std::uint8_t APresence, std::uint16_t AFlags)
  {
    const std::string name = AEntry->Name();
    if (name.size() > 255)
      throw EResourceError(Format(VtLoadResString(SVfsSyncNameTooLong), {VtUtf8Escaped(AEntry->Spec())}));
    VtWriteByte(FStream, static_cast<std::uint8_t>(APresence | SyncMemoryWriteType(AEntry) << 4));
    VtWriteShortStrA(FStream, name);
    VtWriteWord(FStream, AFlags);
  }

  void WriteTwoSided(IVfsEntry* ALeft, IVfsEntry* ARight, int ADepth)
  {
    const TSyncMemorySide l = SyncMemorySideOf(ALeft);
    const TSyncMemorySide r = SyncMemorySideOf(ARight);
    const bool folder = ALeft->IsDir();
    std::uint16_t flags = 0;
    if (l.Time != 0) flags |= smfLeftTime;
    if (r.Time != 0) flags |= r.Time == l.Time ? smfRightTime | smfRightTimeSame : smfRightTime;
    if (!folder) {
      if (l.Size >= 0) flags |= smfLeftSize;
      if (r.Size >= 0) flags |= r.Size == l.Size ? smfRightSize | smfRightSizeSame : smfRightSize;
      // One large size widens both: 10 bytes on the left and 5 GiB on the right take eight bytes
      // each.
      if (l.Size > SyncMemoryMax32 || r.Size > SyncMemoryMax32) flags |= smfSize64;
      if (l.HasCRC) flags |= smfLeftCRC;
      // HasCRC is tested as well because a missing left CRC may leave l.CRC at 0, which a valid
      // right CRC can equal.
      if (r.HasCRC) flags |= l.HasCRC && r.CRC == l.CRC ? smfRightCRC | smfRightCRCSame : smfRightCRC;
    }
    WriteHead(ALeft, 3, flags);
    if (flags & smfLeftTime) VtWriteInt64(FStream, l.Time);
    if ((flags & smfRightTime) && !(flags & smfRightTimeSame)) VtWriteInt64(FStream, r.Time);
    if (folder) {
      WriteListing(ALeft, ARight, ADepth + 1);
      return;
    }
    if (flags & smfLeftSize) SyncMemoryWriteSize(FStream, flags, l.Size);
    if ((flags & smfRightSize) && !(flags & smfRightSizeSame)) SyncMemoryWriteSize(FStream, flags, r.Size);
    if (flags & smfLeftCRC) VtWriteUInt(FStream, l.CRC);
    if ((flags & smfRightCRC) && !(flags & smfRightCRCSame)) VtWriteUInt(FStream, r.CRC);
  }

  // ASide 1 left, 2 right: the right side's flags are the left side's
  // shifted up by one, all but the width of the sizes.
  void WriteOneSided(IVfsEntry* AEntry, std::uint8_t ASide, int ADepth)
  {
    const TSyncMemorySide s = SyncMemorySideOf(AEntry);
    const bool folder = AEntry->IsDir();
    std::uint16_t flags = 0;
    if (s.Time != 0) flags |= smfLeftTime;
    if (!folder) {
      if (s.Size >= 0) flags |= smfLeftSize;
      if (s.Size > SyncMemoryMax32) flags |= smfSize64;
      if (s.HasCRC) flags |= smfLeftCRC;
    }
    // A file on the right with time, 32-bit size and CRC goes from 0x0089 to 0x0112. smfSize64
    // (0x0040) is taken out first, since shifted it would become 0x0080, the flag of the left CRC.
    if (ASide == 2) flags = static_cast<std::uint16_t>((flags & ~smfSize64) << 1 | (flags & smfSize64));
    WriteHead(AEntry, ASide, flags);
    if (s.Time != 0) VtWriteInt64(FStream, s.Time);
    if (folder) {
      WriteListing(ASide == 1 ? AEntry : nullptr, ASide == 2 ? AEntry : nullptr, ADepth + 1);
      return;
    }
    if (s.Size >= 0) SyncMemoryWriteSize(FStream, flags, s.Size);
    if (s.HasCRC) VtWriteUInt(FStream, s.CRC);
  }

  TStream& FStream;
};

// Writes AData to AFileName through a new file beside it (0600), flushed and
// renamed over it: the old file stays until the new one is complete.
void SyncMemoryWriteFile(const std::string& AFileName, TMemoryStream& AData)
{
  const std::string folder = VtExtractFileDir(AFileName);
  const std::string name = VtExtractFileName(AFileName);
  // Takes the error as a value because close and unlinkat may change errno before the message is
  // made.
  const auto fail = [&AFileName](int AError) {
    throw EResourceError(
        Format(VtLoadResString(SVfsSyncSaveFailed), {VtUtf8Escaped(AFileName), SysErrorMessage(AError)}));
  };
  // Temporary file, rename and cleanup go through this one descriptor, so they act on the same
  // folder even if its path changes meanwhile.
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail(errno);
  std::string temp;
  const int fd = VtCreateSiblingTempAt(dir, name, temp);
  if (fd < 0) {
    const int error = errno;
    close(dir);
    fail(error);
  }
  int error = 0;
  const auto* p = static_cast<const char*>(AData.Memory());
  std::size_t rest = static_cast<std::size_t>(AData.Size());
  // write may take less than asked: of 10000 bytes it may accept 4096, and the loop goes on with
  // the other 5904. EINTR leaves error at 0, so the same piece is tried again.
  while (rest > 0 && error == 0) {
    const ssize_t n = write(fd, p, rest);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    p += n;
    rest -= static_cast<std::size_t>(n);
  }
  // Has to come before the rename; otherwise a crash could leave the final name on a file whose
  // data never reached the disk.
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) error = errno;
  if (error != 0) {
    unlinkat(dir, temp.c_str(), 0);
    close(dir);
    fail(error);
  }
  // Makes the rename itself durable. The result does not decide the outcome, as the new file
  // already has its final name.
  fsync(dir);
  close(dir);
}

// ---------------------------------------------------------------------------
// The factory

class TVfsSyncMemoryResourceFactory final : public IVfsRootResourceFactory {
public:
  std::string GetRegExpr() override
  {
    return R"(sync:\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}:(left|right)(/|\z))";
  }
  std::string GetRootId(const std::string& ASpec) override
  {
    // Leaves out the tree name: the left and the right spec of a sync yield the same id and so
    // share one root. Expects a spec that GetRegExpr matched, which has the GUID at this place.
    return std::string(SyncMemoryScheme) +
           SyncMemoryCheckedGuid(std::string_view(ASpec).substr(SyncMemoryScheme.size(), SyncMemoryGuidLength));
  }
  std::unique_ptr<TVfsResource> CreateResource(const std::string& ASpec) override
  {
    return std::make_unique<TVfsSyncMemoryResource>(ASpec);
  }
};

}  // namespace

bool VfsIsValidSyncGuid(std::string_view AGuid)
{
  if (AGuid.size() != SyncMemoryGuidLength || AGuid.front() != '{' || AGuid.back() != '}') return false;
  for (std::size_t i = 1; i + 1 < AGuid.size(); ++i) {
    const char c = AGuid[i];
    // Position 0 is the brace, so 8-4-4-4-12 digits put the hyphens at 9, 14, 19 and 24 and the
    // closing brace at 37.
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::string SyncMemoryDir()
{
  return DvSettingsPath() + "SyncMemory";
}

std::string SyncMemoryFileName(std::string_view AGuid)
{
  return SyncMemoryDir() + "/" + SyncMemoryCheckedGuid(AGuid);
}

// ---------------------------------------------------------------------------
// The resource

TVfsSyncMemoryResource::TVfsSyncMemoryResource(const std::string& ASpec)
    : FGuid(SyncMemoryCheckedGuid(ASpec.size() >= SyncMemoryScheme.size() + SyncMemoryGuidLength
                                      ? std::string_view(ASpec).substr(SyncMemoryScheme.size(), SyncMemoryGuidLength)
                                      : std::string_view(ASpec)))
{
}

TVfsSyncMemoryResource::~TVfsSyncMemoryResource()
{
  // The connections close while this class's methods are still there.
  Finalize();
}

std::string TVfsSyncMemoryResource::GetSpec(IVfsEntry* AEntry)
{
  std::string path;
  IVfsEntryRef entry = AEntry;
  // The two trees are of type etRoot as well, so the walk stops at "left" or "right", not at the
  // top. For b in folder a of the left tree, path grows from "/b" to "/a/b" and the result ends in
  // ":left/a/b".
  while (entry && entry->EntryType() != etRoot) {
    path = "/" + entry->Name() + path;
    entry = entry->Parent();
  }
  std::string spec = std::string(SyncMemoryScheme) + FGuid;
  // The "left" or "right" tree, or the top root itself.
  if (entry && entry->Parent()) spec += ":" + entry->Name() + path;
  return spec;
}

// Resolves only the tree; the path inside it goes back in ARemaining. From "sync:{GUID}:LEFT/a/b"
// the rest is "LEFT/a/b", tree becomes "left" and ARemaining "a/b"; with ":left" or ":left/"
// ARemaining stays empty.
IVfsEntryExRef TVfsSyncMemoryResource::GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry,
                                                const std::string& APath, std::string& ARemaining)
{
  ARemaining.clear();
  const std::string_view rest =
      APath.size() > SyncMemoryTreeOffset ? std::string_view(APath).substr(SyncMemoryTreeOffset) : std::string_view();
  std::string tree;
  for (const std::string_view name : {std::string_view("left"), std::string_view("right")})
    if (rest.size() >= name.size() && VtAsciiSameText(rest.substr(0, name.size()), name) &&
        (rest.size() == name.size() || rest[name.size()] == '/'))
      tree = name;
  // An empty tree is tested first: a match proves that APath is longer than the offset, so the
  // index is valid.
  if (tree.empty() || APath[SyncMemoryTreeOffset - 1] != ':') throw EResourceError(VtLoadResString(SVfsSyncInvalidPath));

  const IVfsEntryExRef root = SyncMemoryTopEntry(AEntry);
  {
    std::lock_guard lock(FLoadLock);
    // Tested inside the lock: a second thread waits above and then finds the root loaded instead
    // of reading the file again.
    if (!root->IsLoaded()) LoadMemory(root.get());
  }
  if (rest.size() > tree.size() + 1) ARemaining = rest.substr(tree.size() + 1);
  return root->GetChild(tree, etRoot, false);
}

void TVfsSyncMemoryResource::LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, bool& ARecursive)
{
  ARecursive = true;
  std::lock_guard lock(FLoadLock);
  if (!AEntry->IsLoaded()) LoadMemory(SyncMemoryTopEntry(AEntry).get());
}

// Takes no lock itself; GetEntry and LoadDir hold FLoadLock around the call. The mutex is not
// recursive, so it must not be locked again in here.
void TVfsSyncMemoryResource::LoadMemory(IVfsEntryEx* ARoot)
{
  const std::string fileName = SyncMemoryFileName(FGuid);
  // No file means nothing is remembered. A stream of just the end marker sends both trees through
  // a regular load with no items.
  if (!VtFileExists(fileName)) {
    TMemoryStream empty;
    VtWriteByte(empty, SyncMemoryEndMarker);
    empty.SetPosition(0);
    LoadMemory(ARoot, empty);
    return;
  }
  std::string data;
  {
    TVtFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    data = VtReadRest(file);
  }
  TVtFixedMemoryStream stream(data.data(), static_cast<std::int64_t>(data.size()));
  LoadMemory(ARoot, stream);
}

void TVfsSyncMemoryResource::LoadMemory(IVfsEntryEx* ARoot, TStream& AStream)
{
  ARoot->BeginLoad();
  // Runs on an exception too, so a damaged file does not leave the root in the middle of a load.
  const auto endLoad = VtOnScopeExit([ARoot] { ARoot->EndLoad({eloRecursive}); });
  const IVfsEntryExRef left = ARoot->GetChild("left", etRoot, false);
  const IVfsEntryExRef right = ARoot->GetChild("right", etRoot, false);
  left->BeginLoad();
  right->BeginLoad();
  std::int64_t totalSize = 0;
  SyncMemoryReadListing(AStream, left.get(), right.get(), 0, totalSize);
  // One listing is the whole file.
  if (AStream.Position() != AStream.Size()) SyncMemoryBadData();
}

// A tree that FindChild does not find is passed as nullptr and written as an empty side; with
// neither tree the output is the end marker alone. Takes no lock; SaveMemory holds it around the
// call.
void TVfsSyncMemoryResource::WriteMemory(IVfsEntry* AEntry, TStream& AStream)
{
  const IVfsEntryExRef root = SyncMemoryTopEntry(AEntry);
  IVfsEntryExRef left;
  IVfsEntryExRef right;
  if (!root->FindChild("left", left, false)) left = nullptr;
  if (!root->FindChild("right", right, false)) right = nullptr;
  TSyncMemoryWriter(AStream).WriteListing(left.get(), right.get(), 0);
}

void TVfsSyncMemoryResource::SaveMemory(IVfsEntry* AEntry)
{
  // The whole listing is made first: a name the format cannot hold fails
  // the save before the file is touched.
  TMemoryStream data;
  {
    // Not while a load replaces the trees.
    std::lock_guard lock(FLoadLock);
    WriteMemory(AEntry, data);
  }
  const std::string fileName = SyncMemoryFileName(FGuid);
  if (!VtForceDirs(SyncMemoryDir(), 0700))
    throw EResourceError(
        Format(VtLoadResString(SVfsSyncSaveFailed), {VtUtf8Escaped(SyncMemoryDir()), SysErrorMessage(errno)}));
  SyncMemoryWriteFile(fileName, data);
}

// ---------------------------------------------------------------------------
// Unit functions

std::unique_ptr<IVfsRootResourceFactory> NewVfsSyncMemoryResourceFactory()
{
  return std::make_unique<TVfsSyncMemoryResourceFactory>();
}

void VfsRegisterSyncMemory(TVfsManager& AManager)
{
  AManager.AddRootResourceFactory(NewVfsSyncMemoryResourceFactory());
}

void ClearSyncMemory(const std::string& AGuid)
{
  // Raises on a bad GUID before anything is changed, and gives the upper-case form that GetRootId
  // uses, so the lookup below asks for the same id.
  const std::string guid = SyncMemoryCheckedGuid(AGuid);
  if (const IVfsEntryExRef root = VfsManager()->GetExistingRoot(std::string(SyncMemoryScheme) + guid)) {
    for (const char* name : {"left", "right"}) {
      IVfsEntryExRef tree;
      if (root->FindChild(name, tree, false)) tree->ClearChildren();
    }
  }
  const std::string fileName = SyncMemoryFileName(guid);
  // A sync that was never saved has no file, so ENOENT counts as done. The trees are emptied
  // before this point, even when the deletion then fails.
  if (unlink(fileName.c_str()) != 0 && errno != ENOENT)
    throw EResourceError(Format(VtLoadResString(SVfsSyncSaveFailed), {VtUtf8Escaped(fileName), SysErrorMessage(errno)}));
}
