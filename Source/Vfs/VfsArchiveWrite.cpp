/*
 * Changes archives by writing them anew: TVfsArchiveEditor records changes in an edit list and
 * mirrors them in the resource's entry tree, and its Commit has VfsArchiveRewrite stream kept
 * items from the old archive and new ones from local files into a temporary file that then
 * replaces the archive. Until that replacement the old archive is untouched. Items of the old
 * archive must stay in their original order, since it is read in a single pass. The zip helpers
 * find the central directory, read facts from it and patch bytes in the finished file before it is
 * committed.
 */
#include "VfsArchiveWrite.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsArchive7z.h"
#include "VfsManagerImpl.h"
#include "VfsUnixAttrs.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtLibarchiveApi.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"


#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes per read while an item is copied.
constexpr std::size_t ArcWriteChunk = 1 << 16;

locale_t ArcWriteUtf8Locale()
{
  // Only the character type comes from this locale, so message language and number formats stay
  // the thread's own. It is made once and never freed; where the system lacks it the result is
  // null and callers leave the locale as it is.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

// Lets unique_ptr free libarchive entries, so a throw in the middle of a rewrite leaks none.
struct TArcWriteEntryFree {
  void operator()(archive_entry* E) const { VtLibarchive().entry_free(E); }
};
using TArcWriteEntryPtr = std::unique_ptr<archive_entry, TArcWriteEntryFree>;

[[noreturn]] void ArcWriteRaiseOS(const std::string& AName, int AError)
{
  // The error number is an argument so that a caller can save errno before cleanup calls such as
  // unlink change it.
  throw EResourceError(Format(VtLoadResString(SVfsArcWriteFailed), {VtUtf8Escaped(AName), std::strerror(AError)}));
}

// A name that stays inside the archive as it is: no absolute start, no
// drive letter, no "..".
bool ArcWriteNameIsSafe(const std::string& AName)
{
  if (AName.empty() || AName[0] == '/' || AName[0] == '\\') return false;
  // Any single character before a colon counts, so "C:x" and "1:x" are both refused.
  if (AName.size() >= 2 && AName[1] == ':') return false;
  std::size_t start = 0;
  // Whole components are compared: "a/../b" is refused, "a..b" passes. The last component ends at
  // the end of the string, which makes start size + 1 and stops the loop.
  while (start <= AName.size()) {
    std::size_t end = AName.find_first_of("/\\", start);
    if (end == std::string::npos) end = AName.size();
    if (AName.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

} // namespace

std::uint32_t ArcZipLe32(const unsigned char* P)
{
  // The least significant byte comes first: 50 4B 05 06 reads as 0x06054b50. The top byte is
  // widened to unsigned before the shift, because a value from 0x80 up would otherwise reach the
  // sign bit of int.
  return P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<std::uint32_t>(P[3]) << 24);
}
std::uint16_t ArcZipLe16(const unsigned char* P) { return static_cast<std::uint16_t>(P[0] | (P[1] << 8)); }
std::uint64_t ArcZipLe64(const unsigned char* P)
{
  return ArcZipLe32(P) | (static_cast<std::uint64_t>(ArcZipLe32(P + 4)) << 32);
}

bool ArcZipPread(int AFd, void* ABuffer, std::size_t ACount, std::int64_t AOffset)
{
  // A short read, as at the end of the file, counts as a failure, so callers do not parse a partly
  // filled buffer.
  const auto count = static_cast<std::int64_t>(ACount);
  return VtPreadAll(AFd, ABuffer, count, AOffset) == count;
}

// Scans the file's tail backwards for the end record's signature and fills AEnd from that record,
// or from the zip64 record behind it. Answers false for a file under 22 bytes, a tail without a
// signature, a failed read, or a zip64 locator or record that is not where it must be; AEnd may
// then be partly filled.
bool ArcZipFindEnd(int AFd, std::uint64_t AFileSize, TArcZipEnd& AEnd)
{
  AEnd = {};
  if (AFileSize < 22) return false;
  // The end record lies in the last 22 bytes and a comment of up to 65535.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(AFileSize, 22 + 65535));
  std::vector<unsigned char> tail(tailSize);
  if (!ArcZipPread(AFd, tail.data(), tailSize, static_cast<std::int64_t>(AFileSize - tailSize))) return false;
  std::size_t at = tailSize, last = tailSize;
  // Starts at the last offset where 22 bytes still fit. In a 100-byte tail with a 5-byte comment
  // the record is found at 73, as 73 + 22 + 5 = 100.
  for (std::size_t i = tailSize - 22 + 1; i-- > 0;) {
    if (ArcZipLe32(&tail[i]) != 0x06054b50) continue;
    // Keeps the signature nearest the end as a fallback, for files where no candidate's comment
    // length reaches exactly to the end, such as one with bytes appended.
    if (last == tailSize) last = i;
    // The signature's bytes can also occur inside a comment; the exact fit tells the real record
    // from such a match.
    if (i + 22 + ArcZipLe16(&tail[i + 20]) == tailSize) {
      at = i;
      break;
    }
  }
  if (at == tailSize) {
    if (last == tailSize) return false;
    at = last;
    AEnd.CommentFits = false;
  }
  const unsigned char* e = &tail[at];
  AEnd.OneVolume = ArcZipLe16(e + 4) == 0 && ArcZipLe16(e + 6) == 0;
  AEnd.Count = ArcZipLe16(e + 10);
  AEnd.DirSize = ArcZipLe32(e + 12);
  AEnd.DirOffset = ArcZipLe32(e + 16);
  // The position in the tail turned into an offset from the start of the file.
  AEnd.DirEnd = AFileSize - tailSize + at;
  // A field with all bits set says that its value is kept in the zip64 record.
  if (AEnd.Count == 0xFFFF || AEnd.DirSize == 0xFFFFFFFF || AEnd.DirOffset == 0xFFFFFFFF) {
    // Zip64: a locator before the end record names the 64-bit end record.
    unsigned char locator[20], record[56];
    if (AEnd.DirEnd < 20 || !ArcZipPread(AFd, locator, 20, static_cast<std::int64_t>(AEnd.DirEnd - 20)) ||
        ArcZipLe32(locator) != 0x07064b50)
      return false;
    const std::uint64_t where = ArcZipLe64(locator + 8);
    // The record's 56 bytes must lie wholly before the locator. The first comparison comes first
    // because the unsigned subtraction after it would wrap around for a larger offset.
    if (where > AEnd.DirEnd - 20 || AEnd.DirEnd - 20 - where < 56 ||
        !ArcZipPread(AFd, record, 56, static_cast<std::int64_t>(where)) || ArcZipLe32(record) != 0x06064b50)
      return false;
    if (ArcZipLe32(record + 16) != 0 || ArcZipLe32(record + 20) != 0) AEnd.OneVolume = false;
    AEnd.Count = ArcZipLe64(record + 32);
    AEnd.DirSize = ArcZipLe64(record + 40);
    AEnd.DirOffset = ArcZipLe64(record + 48);
    // The zip64 record lies before the ordinary end record, so the directory has to end there.
    AEnd.DirEnd = where;
  }
  // Counts are passed on as signed 64-bit numbers, and ArcZipScan uses -1 for a missing end
  // record; a larger count would turn negative.
  return AEnd.Count <= static_cast<std::uint64_t>(INT64_MAX);
}

// ---------------------------------------------------------------------------
// The writer

TVfsLaWriter::TVfsLaWriter(int AFd, TVfsLaWriteSetup ASetup, const std::string& AArchiveName,
                           const std::string& AOptions, const std::string& APassphrase)
    : FArchiveName(AArchiveName)
{
  // uselocale acts on the calling thread alone, so a writer must be destroyed on the thread that
  // made it. The previous locale is kept for the destructor to restore.
  if (const locale_t utf8 = ArcWriteUtf8Locale()) FOldLocale = uselocale(utf8);
  FArchive = VtLibarchive().write_new();
  if (!FArchive) {
    if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
    throw EOutOfMemory();
  }
  // A throwing constructor runs no destructor, so this guard frees the handle and restores the
  // locale. Failed has copied libarchive's text into the exception before the guard runs.
  const auto freeOnFailure = VtOnScopeFail([this] {
    VtLibarchive().write_free(FArchive);
    if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
  });
  // Options go to the formats and filters enabled here, so this must come first. A warning about
  // options passes, but the passphrase has to be accepted outright.
  ASetup(FArchive);
  if (!AOptions.empty() && VtLibarchive().write_set_options(FArchive, AOptions.c_str()) < ARCHIVE_WARN) Failed();
  if (!APassphrase.empty() && VtLibarchive().write_set_passphrase(FArchive, APassphrase.c_str()) != ARCHIVE_OK)
    Failed();
  if (VtLibarchive().write_open_fd(FArchive, AFd) != ARCHIVE_OK) Failed();
}

TVfsLaWriter::~TVfsLaWriter()
{
  // Unclosed: the output is abandoned (its file removed), but closing it
  // is what frees the compressors' state.
  if (!FClosed) VtLibarchive().write_close(FArchive);
  VtLibarchive().write_free(FArchive);
  if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
}

void TVfsLaWriter::Failed()
{
  const char* text = VtLibarchive().error_string(FArchive);
  throw EDvArchiveError(Format(VtLoadResString(SVfsArcWriteFailed),
                               {FArchiveName, VtUtf8Escaped(text && *text ? text : "unknown error")}));
}

void TVfsLaWriter::WriteHeader(archive_entry* AEntry)
{
  // After a mere warning the entry can still be written, so only results below ARCHIVE_WARN raise.
  if (VtLibarchive().write_header(FArchive, AEntry) < ARCHIVE_WARN) Failed();
}

void TVfsLaWriter::WriteData(const void* ABuffer, std::size_t ACount)
{
  const char* p = static_cast<const char*>(ABuffer);
  // libarchive may take fewer bytes than offered, and the rest is offered again. A result of 0
  // raises too, since the loop would otherwise never end.
  while (ACount > 0) {
    const la_ssize_t n = VtLibarchive().write_data(FArchive, p, ACount);
    if (n <= 0) Failed();
    p += n;
    ACount -= static_cast<std::size_t>(n);
  }
}

// Closing writes the buffered rest and the end of the archive, so a caller that keeps the output
// must call this: the destructor closes as well but ignores the result. A second call does
// nothing.
void TVfsLaWriter::Close()
{
  if (FClosed) return;
  const int r = VtLibarchive().write_close(FArchive);
  // Set before the result is checked, so the destructor does not repeat a failed close.
  FClosed = true;
  if (r != ARCHIVE_OK) Failed();
}

// ---------------------------------------------------------------------------
// The commit file

TVfsArchiveCommitFile::TVfsArchiveCommitFile(std::string AFileName) : FFileName(std::move(AFileName))
{
  try {
    // The temporary file lies beside the archive, so a rename can put it in place without copying
    // across file systems.
    FTempName = VtGetSiblingTempFilename(FFileName);
  } catch (const EOSError& E) {
    ArcWriteRaiseOS(FFileName, E.ErrorCode);
  }
  // There is no O_CREAT, so the temporary file must exist by now. Read access is needed because
  // the zip patches and VfsArchiveWriteEmpty read the output back.
  FFd = open(FTempName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (FFd < 0) {
    const int error = errno;
    unlink(FTempName.c_str());
    ArcWriteRaiseOS(FFileName, error);
  }
}

TVfsArchiveCommitFile::~TVfsArchiveCommitFile()
{
  if (FFd >= 0) close(FFd);
  // FDone is set as the last step of Commit, so any earlier throw ends here with the temporary
  // file removed.
  if (!FDone) unlink(FTempName.c_str());
}

void TVfsArchiveCommitFile::Commit()
{
  // The data must reach the disk before the name changes; otherwise a crash after the rename could
  // leave an incomplete file under the archive's name.
  if (fsync(FFd) != 0) ArcWriteRaiseOS(FFileName, errno);
  // The descriptor is given up before close is tried, so the destructor does not close the same
  // number again after a failure.
  const int fd = std::exchange(FFd, -1);
  if (close(fd) != 0) ArcWriteRaiseOS(FFileName, errno);
  // The new archive takes the old file's mode and owner; a link to the
  // archive keeps linking to the file it replaces.
  if (!VtFileExists(FFileName)) {
    if (rename(FTempName.c_str(), FFileName.c_str()) != 0) ArcWriteRaiseOS(FFileName, errno);
  } else if (!VtReplaceFile(FFileName, FTempName, {})) {
    ArcWriteRaiseOS(FFileName, errno);
  }
  FDone = true;
}

// ---------------------------------------------------------------------------
// The edit list

TVfsArchiveEdits::~TVfsArchiveEdits() { Clear(); }

void TVfsArchiveEdits::Begin(std::vector<TVfsArchiveEditItem> AItems)
{
  Clear();
  FItems = std::move(AItems);
  // Lookups compare Canonical, never Name, so Canonical has to be computed again whenever Name
  // changes.
  for (TVfsArchiveEditItem& item : FItems) item.Canonical = VfsArchiveCanonicalPathText(item.Name);
  FActive = true;
}

// Deletes the local files the list owns, so it must not run before the rewrite has read them.
void TVfsArchiveEdits::Clear()
{
  for (const TVfsArchiveEditItem& item : FItems)
    if (item.OwnsLocalFile) VtDeleteFile(item.LocalFile);
  FItems.clear();
  FActive = false;
}

TVfsArchiveEditItem* TVfsArchiveEdits::Find(const std::string& APath)
{
  // An archive can hold the same name twice; searching from the back answers the later item.
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if (it->Canonical == APath) return &*it;
  return nullptr;
}

TVfsArchiveEditItem& TVfsArchiveEdits::Add(TVfsArchiveEditItem AItem)
{
  AItem.Canonical = VfsArchiveCanonicalPathText(AItem.Name);
  FItems.push_back(std::move(AItem));
  // The reference points into the vector and is good only until items are added or removed.
  return FItems.back();
}

// Deletes an item, and with ATree everything below it. A file that others hard-link to hands its
// data on: with b and c both linking to a, removing a gives a's item the name b, erases the link
// item b and makes c link to b.
void TVfsArchiveEdits::Remove(const std::string& APath, bool ATree)
{
  TVfsArchiveEditItem* target = Find(APath);
  if (target && !target->Dir && target->HardLink.empty() && target->Symlink.empty()) {
    // The first hard link to the file takes its place (and its data, which
    // lies before every link to it); the others link to that one.
    const auto link = std::find_if(FItems.begin(), FItems.end(), [&](const TVfsArchiveEditItem& AItem) {
      return !AItem.HardLink.empty() && VfsArchiveCanonicalPathText(AItem.HardLink) == APath;
    });
    if (link != FItems.end()) {
      // Copied because the erase below destroys the link item. The erase may also shift target,
      // which is therefore not used after it.
      const std::string name = link->Name;
      // Only the name changes: the item keeps its place in the list and its OldIndex, so old items
      // stay in ascending order.
      target->Name = name;
      target->Canonical = link->Canonical;
      FItems.erase(link);
      for (TVfsArchiveEditItem& item : FItems)
        if (!item.HardLink.empty() && VfsArchiveCanonicalPathText(item.HardLink) == APath) item.HardLink = name;
      if (!ATree) return;
    }
  }
  // The slash keeps "ab" from matching when "a" is removed. An empty APath together with ATree
  // takes the whole list.
  const std::string prefix = APath + "/";
  std::erase_if(FItems, [&](const TVfsArchiveEditItem& AItem) {
    const bool hit = AItem.Canonical == APath || (ATree && (APath.empty() || AItem.Canonical.starts_with(prefix)));
    if (hit && AItem.OwnsLocalFile) VtDeleteFile(AItem.LocalFile);
    return hit;
  });
}

// Renames an item and everything below it; ANewStored is the stored spelling without a final
// slash. Moving "a/b" to "x/c" turns "a/b/d.txt" into "x/c/d.txt". Changed stays as it is, because
// the rewrite sets the name of every item anyway and the other metadata is to be kept.
void TVfsArchiveEdits::Move(const std::string& AOld, const std::string& ANewStored)
{
  const std::string prefix = AOld + "/";
  for (TVfsArchiveEditItem& item : FItems) {
    // Done for every item, moved or not: a link outside the moved folder may name a file inside
    // it.
    if (!item.HardLink.empty()) {
      const std::string linked = VfsArchiveCanonicalPathText(item.HardLink);
      if (linked == AOld)
        item.HardLink = ANewStored;
      else if (linked.starts_with(prefix))
        item.HardLink = ANewStored + "/" + linked.substr(prefix.size());
    }
    if (item.Canonical == AOld) {
      item.Name = ANewStored + (item.Dir ? "/" : "");
    } else if (item.Canonical.starts_with(prefix)) {
      item.Name = ANewStored + "/" + item.Canonical.substr(prefix.size()) + (item.Dir ? "/" : "");
    } else {
      continue;
    }
    item.Canonical = VfsArchiveCanonicalPathText(item.Name);
  }
}

bool TVfsArchiveEdits::Exists(const std::string& APath)
{
  // A folder without an item of its own also exists as long as some item lies below it.
  const std::string prefix = APath + "/";
  return std::any_of(FItems.begin(), FItems.end(), [&](const TVfsArchiveEditItem& AItem) {
    return AItem.Canonical == APath || AItem.Canonical.starts_with(prefix);
  });
}

// Answers the spelling under which new items join a folder, with a final slash. The nearest folder
// item at or above APath supplies its stored name and the missing levels are appended by
// recursion. With no folder items and the prefix "./", "a/b" gives "./a/b/".
std::string TVfsArchiveEdits::StoredFolder(const std::string& APath, const std::string& ARootPrefix)
{
  if (APath.empty()) return ARootPrefix;
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if (it->Dir && it->Canonical == APath && ArcWriteNameIsSafe(it->Name))
      return it->Name.ends_with('/') ? it->Name : it->Name + "/";
  const std::size_t slash = APath.rfind('/');
  if (slash == std::string::npos) return ARootPrefix + APath + "/";
  return StoredFolder(APath.substr(0, slash), ARootPrefix) + APath.substr(slash + 1) + "/";
}

std::string VfsArchiveWriteName(const std::string& AName, bool ADir)
{
  // A name that already stays inside the archive is kept byte for byte, so untouched items do not
  // change their spelling. Any other is replaced by its canonical path, which for a folder needs
  // its final slash again.
  if (ArcWriteNameIsSafe(AName)) return AName;
  const std::string canonical = VfsArchiveCanonicalPathText(AName);
  return ADir && !canonical.empty() ? canonical + "/" : canonical;
}

// ---------------------------------------------------------------------------
// The rewrite

namespace {

// Names are bytes: one that is valid UTF-8 is given as UTF-8 (a zip marks it
// so), any other as the bytes it is, which libarchive writes unchanged.
void ArcSetPathName(archive_entry* AEntry, const std::string& AName)
{
  if (VtUtf8Valid(AName))
    VtLibarchive().entry_set_pathname_utf8(AEntry, AName.c_str());
  else
    VtLibarchive().entry_copy_pathname(AEntry, AName.c_str());
}
void ArcSetHardLink(archive_entry* AEntry, const std::string& AName)
{
  if (VtUtf8Valid(AName))
    VtLibarchive().entry_set_hardlink_utf8(AEntry, AName.c_str());
  else
    VtLibarchive().entry_set_hardlink(AEntry, AName.c_str());
}
void ArcSetSymlink(archive_entry* AEntry, const std::string& AName)
{
  if (VtUtf8Valid(AName))
    VtLibarchive().entry_set_symlink_utf8(AEntry, AName.c_str());
  else
    VtLibarchive().entry_set_symlink(AEntry, AName.c_str());
}

// Copies the local file of AItem as the entry AEntry's data.
void ArcWriteLocalItem(TVfsLaWriter& AWriter, archive_entry* AEntry, const TVfsArchiveEditItem& AItem,
                       const std::function<bool()>& ACancelled)
{
  const int fd = open(AItem.LocalFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ArcWriteRaiseOS(AItem.LocalFile, errno);
  const TVtFdGuard closer(fd);
  struct stat st;
  // Type and size come from the open descriptor, so they describe the file that is read even if
  // the name is given to another one meanwhile.
  if (fstat(fd, &st) != 0) ArcWriteRaiseOS(AItem.LocalFile, errno);
  if (!S_ISREG(st.st_mode)) ArcWriteRaiseOS(AItem.LocalFile, EINVAL);
  VtLibarchive().entry_set_filetype(AEntry, AE_IFREG);
  // The header may be the clone of an old item that was a link, and a link entry would carry no
  // data.
  VtLibarchive().entry_set_hardlink(AEntry, nullptr);
  VtLibarchive().entry_set_symlink(AEntry, nullptr);
  VtLibarchive().entry_set_size(AEntry, st.st_size);
  AWriter.WriteHeader(AEntry);
  std::vector<char> buffer(ArcWriteChunk);
  // Copies exactly the size announced in the header: 150000 bytes go as 65536, 65536 and 18928.
  // Bytes appended to the file in the meantime are left out.
  std::int64_t left = st.st_size;
  while (left > 0) {
    if (ACancelled && ACancelled()) throw EJobCancelled();
    const ssize_t n = read(fd, buffer.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, ArcWriteChunk)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ArcWriteRaiseOS(AItem.LocalFile, errno);
    // The file shrank while it was read: the declared size cannot be met.
    if (n == 0) ArcWriteRaiseOS(AItem.LocalFile, EIO);
    AWriter.WriteData(buffer.data(), static_cast<std::size_t>(n));
    left -= n;
  }
}

} // namespace

// Writes one entry per item, in list order, with data from a local file, from the old archive or
// none at all. A throw before the final Commit leaves the old archive in place, since the
// temporary file is then dropped.
void VfsArchiveRewrite(const TVfsArchiveRewrite& ARewrite, const std::vector<TVfsArchiveEditItem>& AItems,
                       TVfsArchiveCapChecker& ACaps)
{
  // The old archive is opened only if some item comes from it, so one built from new items alone
  // needs no readable predecessor.
  const bool readsOld =
      !ARewrite.OldIsEmpty && std::any_of(AItems.begin(), AItems.end(), [](const auto& I) { return I.OldIndex >= 0; });
  std::int64_t last = -1;
  for (const TVfsArchiveEditItem& item : AItems) {
    // The old archive is read in one pass.
    if (item.OldIndex < 0) continue;
    // Checked before the temporary file is made. The order is strict, so no old item can be used
    // twice; new items, with a negative OldIndex, may stand anywhere.
    if (item.OldIndex <= last) throw EVtAssertionFailed("archive items out of order");
    last = item.OldIndex;
  }
  TVfsArchiveCommitFile out(ARewrite.FileName);
  std::unique_ptr<TVfsLaReader> reader;
  if (readsOld)
    reader = std::make_unique<TVfsLaReader>(ARewrite.FileName, ARewrite.ReadSetup, ARewrite.ArchiveName,
                                            ARewrite.KindName, ARewrite.Passphrase);
  {
    // The inner scope ends the writer before the reader. Each put the locale it found aside, so
    // they have to restore it in reverse order.
    TVfsLaWriter writer(out.Fd(), ARewrite.WriteSetup, ARewrite.ArchiveName, ARewrite.WriteOptions,
                        ARewrite.Passphrase);
    std::int64_t position = -1;
    archive_entry* current = nullptr;
    std::vector<char> buffer(ArcWriteChunk);
    for (const TVfsArchiveEditItem& item : AItems) {
      if (ARewrite.Cancelled && ARewrite.Cancelled()) throw EJobCancelled();
      TArcWriteEntryPtr entry;
      if (item.OldIndex >= 0) {
        // Next also steps over items the list no longer holds. With OldIndex 0 followed by 3, the
        // loop reads one header and later three, and items 1 and 2 are dropped.
        while (position < item.OldIndex) {
          current = reader->Next();
          ++position;
          if (!current) throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(item.Name)}));
        }
        // The copy is what gets edited; current stays as the reader filled it, and its size is
        // needed again for the caps.
        entry.reset(VtLibarchive().entry_clone(current));
      } else {
        entry.reset(VtLibarchive().entry_new());
      }
      if (!entry) throw EOutOfMemory();
      // The name is set on every entry, changed or not, which is how a move reaches the archive.
      const std::string name = ARewrite.SingleStream ? std::string("data") : VfsArchiveWriteName(item.Name, item.Dir);
      ArcSetPathName(entry.get(), name);
      // An unchanged old item keeps the metadata of its cloned header, including details the edit
      // list has no field for.
      if (item.OldIndex < 0 || item.Changed) {
        VtLibarchive().entry_set_mtime(entry.get(), item.MTime, 0);
        VtLibarchive().entry_set_perm(entry.get(), item.Mode & 07777);
        VtLibarchive().entry_set_uid(entry.get(), item.Uid);
        VtLibarchive().entry_set_gid(entry.get(), item.Gid);
        VtLibarchive().entry_set_uname_utf8(entry.get(), item.UName.empty() ? nullptr : item.UName.c_str());
        VtLibarchive().entry_set_gname_utf8(entry.get(), item.GName.empty() ? nullptr : item.GName.c_str());
      }
      // Link targets go through the same name rule as the items themselves, so a target keeps
      // matching the name its file is written under. A target set by an edit goes before the one
      // in the cloned header.
      if (!item.HardLink.empty()) {
        ArcSetHardLink(entry.get(), VfsArchiveWriteName(item.HardLink, false));
      } else if (const std::string hard = VfsLaHardlink(entry.get()); !hard.empty()) {
        ArcSetHardLink(entry.get(), VfsArchiveWriteName(hard, false));
      }
      if (item.Dir) {
        VtLibarchive().entry_set_filetype(entry.get(), AE_IFDIR);
        VtLibarchive().entry_set_size(entry.get(), 0);
        writer.WriteHeader(entry.get());
        continue;
      }
      if (item.Source == aesLocalFile) {
        ArcWriteLocalItem(writer, entry.get(), item, ARewrite.Cancelled);
        continue;
      }
      // No data follows these entries, such as new symbolic links, so their size has to be 0.
      if (item.Source == aesNone) {
        if (!item.Symlink.empty()) {
          VtLibarchive().entry_set_filetype(entry.get(), AE_IFLNK);
          ArcSetSymlink(entry.get(), item.Symlink);
        }
        VtLibarchive().entry_set_size(entry.get(), 0);
        writer.WriteHeader(entry.get());
        continue;
      }
      // An old item: its data as it unpacks, counted against the caps.
      const bool hasData =
          VtLibarchive().entry_filetype(entry.get()) == AE_IFREG && !VtLibarchive().entry_hardlink(entry.get());
      writer.WriteHeader(entry.get());
      // Links and special files consist of their header alone.
      if (!hasData) continue;
      // The size is the one the old archive declares, or -1 where it declares none.
      ACaps.BeginItem(item.Name, VtLibarchive().entry_size_is_set(current) ? VtLibarchive().entry_size(current) : -1);
      std::int64_t stored = reader->StoredBytes();
      for (;;) {
        if (ARewrite.Cancelled && ARewrite.Cancelled()) throw EJobCancelled();
        const std::int64_t n = reader->Read(buffer.data(), buffer.size(), item.Name);
        if (n == 0) break;
        const std::int64_t nowStored = reader->StoredBytes();
        // Compressed input is fetched in blocks, so the stored count can stand still between two
        // reads; such a read adds 0 stored bytes.
        ACaps.AddItemBytes(n, nowStored > stored ? nowStored - stored : 0);
        stored = nowStored;
        writer.WriteData(buffer.data(), static_cast<std::size_t>(n));
      }
    }
    writer.Close();
  }
  // Closes the old archive before its file is replaced.
  reader.reset();
  if (ARewrite.ZipDosAttrs) {
    // The patches need the finished central directory, so the writer has to be closed, and they
    // use the descriptor, so they must run before Commit closes it.
    VfsZipPatchDosAttrs(out.Fd(), AItems);
    VfsZipPatchNameFlags(out.Fd());
  }
  out.Commit();
}

void VfsArchiveWriteEmpty(TVfsLaWriteSetup ASetup, TStream& AStream)
{
  // This file is never committed, so it is removed when temp goes out of scope. The name "empty"
  // only serves to derive the temporary one.
  TVfsArchiveCommitFile temp(VtGetPrivateTempPath() + "empty");
  {
    TVfsLaWriter writer(temp.Fd(), ASetup, "empty archive");
    writer.Close();
  }
  // The writer is gone by now, so the file's length is that of the complete archive, which is read
  // back through the same descriptor.
  const off_t size = lseek(temp.Fd(), 0, SEEK_END);
  if (size < 0) ArcWriteRaiseOS(temp.TempName(), errno);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (!bytes.empty() && !ArcZipPread(temp.Fd(), bytes.data(), bytes.size(), 0)) ArcWriteRaiseOS(temp.TempName(), EIO);
  if (!bytes.empty()) AStream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Zip encryption

namespace {

// Calls AOnEntry(offset, 46-byte fixed part, name) for each entry of the
// central directory of the zip open as AFd; answers the entries the end
// record counts, -1 when there is no end record.
std::int64_t ArcZipScan(int AFd,
                        const std::function<void(std::int64_t, const unsigned char*, const std::string&)>& AOnEntry)
{
  struct stat st;
  TArcZipEnd end;
  if (fstat(AFd, &st) != 0 || !ArcZipFindEnd(AFd, static_cast<std::uint64_t>(st.st_size), end)) return -1;
  const std::uint64_t count = end.Count, offset = end.DirOffset;
  // The directory and the end records behind it in one read: a call per
  // record costs more than the records on an archive of many items.
  std::vector<unsigned char> dir;
  if (offset < static_cast<std::uint64_t>(st.st_size)) {
    dir.resize(static_cast<std::size_t>(static_cast<std::uint64_t>(st.st_size) - offset));
    if (!ArcZipPread(AFd, dir.data(), dir.size(), static_cast<std::int64_t>(offset))) dir.clear();
  }
  std::size_t pos = 0;
  // The walk ends at the first record that is cut off or lacks the signature, so fewer entries may
  // be reported than the count answered.
  for (std::uint64_t i = 0; i < count && pos + 46 <= dir.size(); ++i) {
    const unsigned char* header = &dir[pos];
    if (ArcZipLe32(header) != 0x02014b50) break;
    const std::size_t nameSize = ArcZipLe16(header + 28);
    if (pos + 46 + nameSize > dir.size()) break;
    const std::string name(reinterpret_cast<const char*>(header + 46), nameSize);
    // The offset handed over counts from the start of the file, so callbacks can write at it
    // directly.
    AOnEntry(static_cast<std::int64_t>(offset + pos), header, name);
    // Steps over the fixed part, name, extra field and comment: 46 + 5 + 24 + 0 moves on by 75
    // bytes.
    pos += 46 + nameSize + ArcZipLe16(header + 30) + ArcZipLe16(header + 32);
  }
  return static_cast<std::int64_t>(count);
}

} // namespace

TVfsZipFacts VfsZipFactsOf(const std::string& AFileName)
{
  TVfsZipFacts result;
  const int fd = open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return result;
  const TVtFdGuard closer(fd);
  result.Entries = ArcZipScan(fd, [&](std::int64_t, const unsigned char* AHeader, const std::string& AName) {
    // Version made by: the host system in its high byte, 3 for Unix.
    if (AHeader[5] == 3) result.UnixAttrs = true;
    // Bit 0 marks an encrypted item and method 99 an AES one. AES wins in any order: it replaces
    // the traditional kind, which is only set while nothing was found.
    if (ArcZipLe16(AHeader + 8) & 1) {
      if (ArcZipLe16(AHeader + 10) == 99)
        result.Encryption = zeAes;
      else if (result.Encryption == zeNone)
        result.Encryption = zeTraditional;
    }
    // When a name is stored twice, the later entry's value stays.
    result.DosAttrs[AName] = AHeader[38];
    // AES items keep no CRC-32 (0 stands in its place).
    if (ArcZipLe16(AHeader + 10) != 99) result.Crcs[AName] = ArcZipLe32(AHeader + 16);
  });
  return result;
}

void VfsZipPatchDosAttrs(int AFd, const std::vector<TVfsArchiveEditItem>& AItems)
{
  std::size_t index = 0;
  bool failed = false;
  ArcZipScan(AFd, [&](std::int64_t AOffset, const unsigned char*, const std::string&) {
    // Pairs the nth directory entry with the nth item, which holds because the rewrite writes
    // exactly one entry per item in list order. The index advances for skipped entries too;
    // otherwise every later pair would be shifted.
    const std::size_t k = index++;
    if (k >= AItems.size() || AItems[k].DosAttr < 0 || failed) return;
    const unsigned char attr = static_cast<unsigned char>(AItems[k].DosAttr);
    // Only the low byte of the external attributes is replaced, so the Unix mode in their upper
    // half stays.
    if (pwrite(AFd, &attr, 1, AOffset + 38) != 1) failed = true;
  });
  if (failed) ArcWriteRaiseOS("zip", errno);
}

// Takes the UTF-8 mark off entries whose name is not valid UTF-8, in the central directory and in
// the local header, so that programs reading the zip do not try to decode such names as UTF-8.
void VfsZipPatchNameFlags(int AFd)
{
  constexpr std::uint16_t utf8Flag = 1u << 11;
  bool failed = false;
  const auto clear = [&](std::int64_t AFlagsAt, std::uint16_t AFlags) {
    // Only bit 11 goes: 0x0808 becomes 0x0008.
    const std::uint16_t flags = AFlags & ~utf8Flag;
    const unsigned char bytes[2] = {static_cast<unsigned char>(flags & 0xFF), static_cast<unsigned char>(flags >> 8)};
    if (pwrite(AFd, bytes, 2, AFlagsAt) != 2) failed = true;
  };
  ArcZipScan(AFd, [&](std::int64_t AOffset, const unsigned char* AHeader, const std::string& AName) {
    const std::uint16_t flags = ArcZipLe16(AHeader + 8);
    if (failed || !(flags & utf8Flag) || VtUtf8Valid(AName)) return;
    clear(AOffset + 8, flags);
    // The local header says the same; its offset may stand in the zip64
    // field, after the sizes that stand there.
    std::uint64_t local = ArcZipLe32(AHeader + 42);
    if (local == 0xFFFFFFFF) {
      std::vector<unsigned char> extra(ArcZipLe16(AHeader + 30));
      if (!ArcZipPread(AFd, extra.data(), extra.size(), AOffset + 46 + static_cast<std::int64_t>(AName.size()))) return;
      for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::size_t len = ArcZipLe16(&extra[at + 2]);
        if (ArcZipLe16(&extra[at]) == 0x0001) {
          // The zip64 field holds only values whose 32-bit fields are full, in the order size,
          // compressed size, offset. With both sizes full the offset starts 16 bytes in, with
          // neither it comes first.
          std::size_t skip = 0;
          if (ArcZipLe32(AHeader + 24) == 0xFFFFFFFF) skip += 8;
          if (ArcZipLe32(AHeader + 20) == 0xFFFFFFFF) skip += 8;
          // The value must fit both in the field's own length and in the bytes that were read.
          if (skip + 8 <= len && at + 4 + skip + 8 <= extra.size()) local = ArcZipLe64(&extra[at + 4 + skip]);
          break;
        }
        at += 4 + len;
      }
    }
    unsigned char header[8];
    // The signature is checked before anything is written, so an offset that leads elsewhere
    // changes no bytes there.
    if (local == 0xFFFFFFFF || !ArcZipPread(AFd, header, sizeof header, static_cast<std::int64_t>(local)) ||
        ArcZipLe32(header) != 0x04034b50)
      return;
    clear(static_cast<std::int64_t>(local) + 6, ArcZipLe16(header + 6));
  });
  if (failed) ArcWriteRaiseOS("zip", errno);
}

// ---------------------------------------------------------------------------
// The editor

namespace {

std::int64_t ArcWriteUnixTime(TDateTime ATime)
{
  // Entries carry local wall time, while archives are given seconds since 1970 in UTC.
  return VtTimeToUnixTime(VtLocalTimeToUTC(ATime));
}

// Moves the entry AEntry to ADest under AName, a folder with everything
// below it (a renamed entry is a new one, and children do not follow it).
void ArcWriteMoveEntryTree(IVfsEntryEx* AEntry, IVfsEntryEx* ADest, const std::string& AName)
{
  // Holds the entry until the end, since RemoveChild may drop the last other reference to it.
  const IVfsEntryExRef keep(AEntry);
  const IVfsEntryExRef moved = ADest->GetChild(AName, AEntry->EntryType(), true);
  moved->CloneFrom(AEntry);
  if (AEntry->IsDir()) {
    // Collected before the first move, because each recursive call removes its child from AEntry
    // and would change the list being walked.
    std::vector<IVfsEntryExRef> children;
    const IVfsEnumEntriesExRef list = AEntry->EnumChildren(false);
    IVfsEntryExRef child;
    while (list->Next(child)) children.push_back(child);
    moved->BeginLoad();
    for (const IVfsEntryExRef& c : children) ArcWriteMoveEntryTree(c.get(), moved.get(), c->Name());
    moved->EndLoad({});
  }
  moved->EndUpdate();
  if (const IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
}

[[noreturn]] void ArcWriteNotFound(TVfsArchiveResource& AResource, IVfsEntryEx* AEntry)
{
  throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(AResource.EntryToPath(AEntry))}));
}

// Numeric ids at and above this are made up for names without a number.
constexpr std::uint32_t ArcWriteSyntheticIds = 0xFF1B9E00;

} // namespace

std::string TVfsArchiveEditor::InnerPath(IVfsEntryEx* AEntry)
{
  // The same canonical form as the edit list's Canonical, so the result can be looked up there
  // directly.
  return VfsArchiveCanonicalPathText(FResource.EntryToPath(AEntry));
}

std::string TVfsArchiveEditor::ChildPath(IVfsEntryEx* AParent, const std::string& AName)
{
  const std::string parent = InnerPath(AParent);
  // At the archive's root the parent path is empty, and the name must not get a leading slash.
  return parent.empty() ? AName : parent + "/" + AName;
}

void TVfsArchiveEditor::CheckFree(const std::string& APath)
{
  // A folder known only from the items below it occupies its path as well.
  if (FEdits.Exists(APath)) throw EResourceError(Format(VtLoadResString(SVfsArcItemExists), {VtUtf8Escaped(APath)}));
}

// Fills an item's metadata from ATemplate, or with defaults where there is none. Dir and Symlink
// must be set beforehand, because the type bits are chosen from them. ANew tells an added item
// from a replaced one, which keeps its owner when the template does not supply one.
void TVfsArchiveEditor::DressItem(TVfsArchiveEditItem& AItem, IVfsEntry* ATemplate, bool ANew)
{
  AItem.Changed = true;
  const std::uint16_t type = AItem.Dir ? S_IFDIR : !AItem.Symlink.empty() ? S_IFLNK : S_IFREG;
  std::uint16_t perm = AItem.Mode & 07777;
  if (ATemplate) {
    const TDateTime time = ATemplate->LastModified();
    AItem.MTime = time != 0 ? ArcWriteUnixTime(time) : std::time(nullptr);
    // Permission bits only: set-id and sticky bits do not travel.
    if (const std::uint16_t from = ATemplate->UnixMode() & 0777) perm = from;
    if (KeepOwners) {
      if (const std::uint32_t owner = ATemplate->UnixOwner(); owner != 0xFFFFFFFF) {
        // A made-up id has no meaning outside this program, so 0 is stored and the name alone
        // carries the owner.
        AItem.Uid = owner < ArcWriteSyntheticIds ? owner : 0;
        AItem.UName = UnixOwnerToStr(owner);
      }
      if (const std::uint32_t group = ATemplate->UnixGroup(); group != 0xFFFFFFFF) {
        AItem.Gid = group < ArcWriteSyntheticIds ? group : 0;
        AItem.GName = UnixGroupToStr(group);
      }
    }
  } else {
    AItem.MTime = std::time(nullptr);
  }
  // A new item whose owner does not come from a template belongs to the user running the program.
  if (ANew && (!ATemplate || !KeepOwners)) {
    AItem.Uid = getuid();
    AItem.Gid = getgid();
    AItem.UName = UnixOwnerToStr(AItem.Uid);
    AItem.GName = UnixGroupToStr(AItem.Gid);
  }
  // Reached with 0 when neither template nor item has permission bits, which would otherwise write
  // an item nobody may read.
  if (!perm) perm = AItem.Dir ? 0755 : !AItem.Symlink.empty() ? 0777 : 0644;
  AItem.Mode = static_cast<std::uint16_t>(type | perm);
  // The mask drops the template's directory bit 0x10 and the item's own kind sets it again: 0x30
  // given to a file becomes 0x20.
  if (KeepDosAttrs && ATemplate) AItem.DosAttr = (ATemplate->DosAttr() & 0xEF) | (AItem.Dir ? 0x10 : 0);
}

void TVfsArchiveEditor::DressEntry(IVfsEntryEx* AEntry, const TVfsArchiveEditItem& AItem)
{
  // The tree shows the new metadata at once, though the archive itself changes only on Commit.
  AEntry->SetLastModified(VtUTCToLocalTime(UnixTimeToVtTime(AItem.MTime)));
  AEntry->SetUnixMode(AItem.Mode);
  if (KeepDosAttrs && AItem.DosAttr >= 0) AEntry->SetDosAttr(AItem.DosAttr);
  if (KeepOwners) {
    AEntry->SetUnixOwner(AItem.Uid);
    AEntry->SetUnixGroup(AItem.Gid);
  }
}

// Answers the item behind an entry for editing, and adds one for a folder that exists only through
// the names below it. The root and unknown paths raise. The reference holds until the edit list
// changes.
TVfsArchiveEditItem& TVfsArchiveEditor::ItemOf(IVfsEntryEx* AEntry)
{
  if (SingleStream) {
    if (!FEdits.Items().empty()) return FEdits.Items().front();
    ArcWriteNotFound(FResource, AEntry);
  }
  const std::string path = InnerPath(AEntry);
  if (TVfsArchiveEditItem* item = FEdits.Find(path)) return *item;
  if (path.empty() || !AEntry->IsDir() || !FEdits.Exists(path)) ArcWriteNotFound(FResource, AEntry);
  // A folder only its items' names make: it gets an item of its own.
  TVfsArchiveEditItem folder;
  folder.Name = FEdits.StoredFolder(path, RootPrefix);
  folder.Dir = true;
  folder.Mode = AEntry->UnixMode() & 07777;
  TVfsArchiveEditItem& added = FEdits.Add(std::move(folder));
  DressItem(added, nullptr, true);
  // DressItem has just stamped the present time. The entry's own time replaces it, so that giving
  // the folder an item does not alter its date.
  added.MTime = ArcWriteUnixTime(AEntry->LastModified());
  return added;
}

void TVfsArchiveEditor::PutFile(IVfsEntryEx* ADestDir, const std::string& AName, const std::string& ALocalFile,
                                bool AOwned, IVfsEntry* ATemplate, bool AEncrypted)
{
  struct stat st;
  // Checked before list or tree is touched, so a missing or unsuitable local file changes nothing.
  if (stat(ALocalFile.c_str(), &st) != 0) ArcWriteRaiseOS(ALocalFile, errno);
  if (!S_ISREG(st.st_mode)) ArcWriteRaiseOS(ALocalFile, EINVAL);
  TVfsArchiveEditItem* item = nullptr;
  if (SingleStream) {
    item = FEdits.Items().empty() ? nullptr : &FEdits.Items().front();
  } else {
    const std::string path = ChildPath(ADestDir, AName);
    item = FEdits.Find(path);
    // Either condition means a folder holds the path, so CheckFree raises. An existing file or
    // link is replaced instead.
    if ((item && item->Dir) || (!item && FEdits.Exists(path))) CheckFree(path);
  }
  const bool isNew = !item;
  if (isNew) {
    TVfsArchiveEditItem added;
    added.Name = SingleStream ? AName : FEdits.StoredFolder(InnerPath(ADestDir), RootPrefix) + AName;
    item = &FEdits.Add(std::move(added));
  } else if (item->OwnsLocalFile) {
    // The item was given a local file earlier, which the new one supersedes.
    VtDeleteFile(item->LocalFile);
  }
  // A replaced old item keeps its OldIndex: the rewrite still clones its header but takes the data
  // from LocalFile, which must therefore exist until Commit. With AOwned the list also takes over
  // deleting it.
  item->Source = aesLocalFile;
  item->LocalFile = ALocalFile;
  item->OwnsLocalFile = AOwned;
  // Cleared before DressItem, which would otherwise give the file a link's type bits.
  item->Symlink.clear();
  item->HardLink.clear();
  item->Dir = false;
  DressItem(*item, ATemplate, isNew);
  const IVfsEntryExRef entry = ADestDir->GetChild(AName, etFile, true);
  entry->SetSize(st.st_size);
  entry->SetIsEncrypted(AEncrypted);
  DressEntry(entry.get(), *item);
  entry->ContentChanged();
  entry->EndUpdate();
}

void TVfsArchiveEditor::MakeDir(IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  const std::string path = ChildPath(ADestDir, AName);
  TVfsArchiveEditItem* item = FEdits.Find(path);
  // A file or link in the way raises. A folder that already has an item keeps it as it is, without
  // regard to ATemplate, and one known only from names below it gets an item here.
  if (item && !item->Dir) CheckFree(path);
  if (!item) {
    TVfsArchiveEditItem folder;
    folder.Name = FEdits.StoredFolder(InnerPath(ADestDir), RootPrefix) + AName + "/";
    folder.Dir = true;
    item = &FEdits.Add(std::move(folder));
    DressItem(*item, ATemplate, true);
  }
  const IVfsEntryExRef entry = ADestDir->GetChild(AName, etDir, true);
  DressEntry(entry.get(), *item);
  entry->BeginLoad();
  entry->EndLoad({});
  entry->EndUpdate();
}

void TVfsArchiveEditor::CreateSymLink(IVfsEntryEx* ADestDir, const std::string& AName, const std::string& ATarget,
                                      IVfsEntry* ATemplate)
{
  const std::string path = ChildPath(ADestDir, AName);
  // Unlike PutFile, this replaces nothing: an existing file or link raises as well.
  CheckFree(path);
  TVfsArchiveEditItem link;
  link.Name = FEdits.StoredFolder(InnerPath(ADestDir), RootPrefix) + AName;
  link.Symlink = ATarget;
  TVfsArchiveEditItem& item = FEdits.Add(std::move(link));
  DressItem(item, ATemplate, true);
  // Followed only to an item of the archive, as every link read from one.
  std::string resolved;
  // A target that is outside the archive, is its root or is missing marks the link broken. Folders
  // known only from their items' names count as present.
  const bool inside = VfsArchiveResolveLink(path, ATarget, resolved) && !resolved.empty() && FEdits.Exists(resolved);
  const IVfsEntryExRef entry = ADestDir->GetChild(AName, etLink, true);
  entry->SetLinkPath(ATarget);
  // A link's size is the length of its target in bytes, so "../x" gives 4.
  entry->SetSize(static_cast<std::int64_t>(ATarget.size()));
  entry->SetIsLinkBroken(!inside);
  DressEntry(entry.get(), item);
  entry->EndUpdate();
}

void TVfsArchiveEditor::Delete(IVfsEntryEx* AEntry, bool ATree)
{
  const std::string path = InnerPath(AEntry);
  // The root cannot be deleted. A folder without an item of its own has nothing to remove by
  // itself, so it needs ATree.
  if (path.empty() || (!ATree && !FEdits.Find(path))) ArcWriteNotFound(FResource, AEntry);
  FEdits.Remove(path, ATree);
  if (const IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
}

void TVfsArchiveEditor::Move(IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  VfsCheckEntryName(ANewName);
  const std::string from = InnerPath(AEntry);
  const std::string to = ChildPath(ADestDir, ANewName);
  // Refuses the root, and a folder moved below itself, as from "a" to "a/b".
  if (from.empty() || to.starts_with(from + "/"))
    throw EResourceError(Format(VtLoadResString(SVfsArcInvalidFilename), {VtUtf8Escaped(to)}));
  // Must come before CheckFree, which would find the item itself and report its name as taken.
  if (from == to) return;
  if (!SingleStream) {
    // A single stream stores no name: its entry alone is renamed.
    CheckFree(to);
    if (!FEdits.Exists(from)) ArcWriteNotFound(FResource, AEntry);
    // The list is changed before the tree, so the checks above raise while both still agree.
    FEdits.Move(from, FEdits.StoredFolder(InnerPath(ADestDir), RootPrefix) + ANewName);
  }
  ArcWriteMoveEntryTree(AEntry, ADestDir, ANewName);
}

void TVfsArchiveEditor::SetLastModified(IVfsEntryEx* AEntry, TDateTime ATime)
{
  // ItemOf raises for an unknown entry, so it runs before the entry is changed.
  TVfsArchiveEditItem& item = ItemOf(AEntry);
  item.MTime = ArcWriteUnixTime(ATime);
  item.Changed = true;
  AEntry->SetLastModified(ATime);
}

void TVfsArchiveEditor::SetUnixMode(IVfsEntryEx* AEntry, std::uint16_t AMode)
{
  TVfsArchiveEditItem& item = ItemOf(AEntry);
  // The type comes from the item and not from AMode, whose higher bits are masked off: 0100600
  // given to a folder yields 040600. Unlike DressItem, this keeps set-id and sticky bits.
  std::uint16_t type = item.Mode & S_IFMT;
  if (!type) type = item.Dir ? S_IFDIR : S_IFREG;
  item.Mode = static_cast<std::uint16_t>(type | (AMode & 07777));
  item.Changed = true;
  AEntry->SetUnixMode(item.Mode);
}

void TVfsArchiveEditor::SetDosAttributes(IVfsEntryEx* AEntry, std::int32_t AAttr)
{
  TVfsArchiveEditItem& item = ItemOf(AEntry);
  // Changed is left alone, because this byte does not go through the entry's header:
  // VfsZipPatchDosAttrs writes it for each item whose DosAttr is not negative.
  item.DosAttr = AAttr & 0xFF;
  AEntry->SetDosAttr(item.DosAttr);
}

void TVfsArchiveEditor::SetUnixOwner(IVfsEntryEx* AEntry, std::uint32_t AOwner, std::uint32_t AGroup)
{
  TVfsArchiveEditItem& item = ItemOf(AEntry);
  AEntry->BeginUpdate();
  // 0xFFFFFFFF leaves an id as it is, so owner and group can be set separately. The entry shows
  // the id as given, while the item stores 0 and the name for a made-up one.
  if (AOwner != 0xFFFFFFFF) {
    item.Uid = AOwner < ArcWriteSyntheticIds ? AOwner : 0;
    item.UName = UnixOwnerToStr(AOwner);
    AEntry->SetUnixOwner(AOwner);
  }
  if (AGroup != 0xFFFFFFFF) {
    item.Gid = AGroup < ArcWriteSyntheticIds ? AGroup : 0;
    item.GName = UnixGroupToStr(AGroup);
    AEntry->SetUnixGroup(AGroup);
  }
  item.Changed = true;
  AEntry->EndUpdate();
}

void TVfsArchiveEditor::Commit(TJobConnection* AConnection, const std::vector<TJob*>& AJobs,
                               TVfsArchiveRewrite& ARewrite, const std::function<void()>& ARelist)
{
  // When called inside an exception handler, the commit gives the edits up: they are dropped and
  // the tree is read anew from the unchanged archive.
  if (std::current_exception()) {
    DvWipeString(ARewrite.Passphrase);
    FEdits.Clear();
    FResource.ReloadDir(AConnection);
    return;
  }
  std::exception_ptr failure;
  try {
    TVfsArchiveCapChecker caps(ARewrite.ArchiveName);
    ARewrite.Cancelled = [&AJobs] {
      // The jobs share one rewrite, so cancelling any of them stops it for all.
      return std::any_of(AJobs.begin(), AJobs.end(), [](TJob* AJob) { return AJob->IsCancelled(); });
    };
    VfsArchiveRewrite(ARewrite, FEdits.Items(), caps);
  } catch (...) {
    // Only kept here, so that the cleanup below runs outside the handler, where current_exception
    // is not set by this failure.
    failure = std::current_exception();
  }
  // Needed after success and failure alike: the passphrase must not stay in memory, and the staged
  // local files have served their purpose.
  DvWipeString(ARewrite.Passphrase);
  FEdits.Clear();
  if (failure) {
    // The archive is as it was: so is the tree. Listed outside the handler,
    // where a listing that ends keeps only what it saw.
    FResource.ReloadDir(AConnection);
  } else {
    try {
      // The new archive is already in place here, so a failing listing is reported without undoing
      // the edits.
      ARelist();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (!failure) return;
  try {
    // Rethrown so that the exception is the current one while the base class's CommitChanges runs.
    // The qualified name calls that version directly instead of an override, and the bare throw
    // passes the same exception on to the caller.
    std::rethrow_exception(failure);
  } catch (...) {
    // Inside the handler the base step drops the deferred reads.
    FResource.TVfsArchiveResource::CommitChanges(AConnection, AJobs);
    throw;
  }
}
