/*
 * Lists and extracts archives through libarchive and, for the first kind in the table, also
 * rewrites them. Registration turns each table row into a factory for the resource that serves it.
 * A listing walks all headers once and builds both the entry tree and a table from canonical path
 * to header position; a read looks its item up there, opens a fresh reader and steps forward to
 * that position. Changes to a 7z archive only collect in FEditor's edit list until CommitChanges
 * writes the archive anew, lists it again and then serves the reads deferred meanwhile. Archives
 * with encrypted items become read-only and go through the 7-Zip program when it is found.
 */
#include "VfsArchive7z.h"

#include "DvJobs.h"
#include "VfsArchive7zz.h"
#include "VfsArchiveLibarchive.h"
#include "VfsManagerImpl.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtLibarchiveApi.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"
#include "VtUtf8CType.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Lets unique_ptr free a reader on every way out, exceptions included. It needs no null test,
// since unique_ptr does not call its deleter for a null pointer.
struct TLibarchiveReaderFree {
  void operator()(archive* A) const { VtLibarchive().read_free(A); }
};
using TLibarchiveReader = std::unique_ptr<archive, TLibarchiveReaderFree>;

// The file a read writes: filled beside the target (0600) and renamed over
// it once complete; removed again when the read fails.
class TLibarchiveTarget {
public:
  explicit TLibarchiveTarget(std::string AFileName) : FFileName(std::move(AFileName))
  {
    try {
      // The part file lies in the target's own folder because rename cannot cross file systems.
      FPartName = VtGetSiblingTempFilename(FFileName);
    } catch (const EOSError& E) {
      throw EResourceError(FFileName + ": " + std::strerror(E.ErrorCode));
    }
    // There is no O_CREAT here, so the file must already exist from the call above. O_NOFOLLOW
    // makes the open fail if a symbolic link stands at that name.
    FFd = ::open(FPartName.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (FFd < 0) {
      // errno is saved first, because unlink may overwrite it before the message is built.
      const int error = errno;
      ::unlink(FPartName.c_str());
      throw EResourceError(FFileName + ": " + std::strerror(error));
    }
  }
  // Not copyable: two objects holding one descriptor would close it twice, and the first to go
  // would delete the other's part file.
  TLibarchiveTarget(const TLibarchiveTarget&) = delete;
  TLibarchiveTarget& operator=(const TLibarchiveTarget&) = delete;
  ~TLibarchiveTarget()
  {
    if (FFd >= 0) ::close(FFd);
    if (!FDone) ::unlink(FPartName.c_str());
  }
  void Write(const char* AData, std::size_t ASize)
  {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. With 65536
    // bytes to write and 40000 taken, the next round offers the remaining 25536. A call
    // interrupted by a signal is simply repeated.
    while (ASize > 0) {
      const ssize_t n = ::write(FFd, AData, ASize);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EResourceError(FFileName + ": " + std::strerror(errno));
      }
      AData += n;
      ASize -= static_cast<std::size_t>(n);
    }
  }
  void Done()
  {
    // FFd is cleared before the close, so the destructor cannot close the same descriptor a second
    // time when close or rename fails.
    const int fd = std::exchange(FFd, -1);
    // The result of close counts, since some file systems report a failed write only there. The
    // rename is then skipped and the old target stays as it was.
    if (::close(fd) != 0 || ::rename(FPartName.c_str(), FFileName.c_str()) != 0)
      throw EResourceError(FFileName + ": " + std::strerror(errno));
    // Set only after the rename succeeded; until then the destructor deletes the part file.
    FDone = true;
  }

private:
  std::string FFileName;
  std::string FPartName;
  int FFd = -1;
  bool FDone = false;
};

// Tells an encryption failure from other errors by the wording of libarchive's message. The words
// are searched without their first letter, so "Encrypted" and "encrypted" both match. A reader
// without a message counts as not encrypted.
bool LibarchiveSaysEncrypted(archive* A)
{
  const char* text = VtLibarchive().error_string(A);
  if (!text) return false;
  const std::string s(text);
  return s.find("ncrypt") != std::string::npos || s.find("assphrase") != std::string::npos ||
         s.find("assword") != std::string::npos;
}

std::string LibarchiveError(archive* A)
{
  const char* text = VtLibarchive().error_string(A);
  // error_string may return null, and building a std::string from null is undefined.
  return text ? text : "Unknown error";
}

// A reader recognises only the formats enabled on it. Each kind enables just its own, so a file of
// another format fails to open instead of being listed under the wrong kind.
void EnableSevenZip(archive* A) { VtLibarchive().read_support_format_7zip(A); }
void EnableRar(archive* A)
{
  // The older RAR format and RAR 5 have separate readers in libarchive but share one file
  // extension, so both are enabled.
  VtLibarchive().read_support_format_rar(A);
  VtLibarchive().read_support_format_rar5(A);
}
void EnableIso(archive* A) { VtLibarchive().read_support_format_iso9660(A); }
void EnableCpio(archive* A) { VtLibarchive().read_support_format_cpio(A); }
void EnableCab(archive* A) { VtLibarchive().read_support_format_cab(A); }
void EnableLha(archive* A) { VtLibarchive().read_support_format_lha(A); }
void EnableXar(archive* A) { VtLibarchive().read_support_format_xar(A); }
// Only the outer ar container is read: the items listed are its members, such as the control and
// data tarballs, not the files packed inside those.
void EnableDeb(archive* A) { VtLibarchive().read_support_format_ar(A); }
void EnableRpm(archive* A)
{
  // The payload: cpio, compressed as the package builder chose.
  VtLibarchive().read_support_filter_rpm(A);
  VtLibarchive().read_support_filter_gzip(A);
  VtLibarchive().read_support_filter_bzip2(A);
  VtLibarchive().read_support_filter_xz(A);
  VtLibarchive().read_support_filter_lzma(A);
  VtLibarchive().read_support_filter_zstd(A);
  VtLibarchive().read_support_format_cpio(A);
}
void EnableCompress(archive* A)
{
  // "x.Z" holds one stream, "x.taz" a tar archive.
  VtLibarchive().read_support_filter_compress(A);
  VtLibarchive().read_support_format_tar(A);
  // The raw format accepts any data but bids lowest, so a tar stream is still taken as tar and
  // only other content falls through to raw.
  VtLibarchive().read_support_format_raw(A);
}

// "name.ext" of AHostName: "name" (AHostName when it has no extension).
std::string WithoutLastExtension(const std::string& AHostName)
{
  // Only the last extension goes: "x.tar.Z" gives "x.tar". A name such as ".Z" is kept whole, as
  // cutting it would leave an empty item name.
  const std::size_t dot = AHostName.rfind('.');
  if (dot == std::string::npos || dot == 0) return AHostName;
  return AHostName.substr(0, dot);
}

bool FileExists(const std::string& AFileName)
{
  struct stat st{};
  // stat follows symbolic links, so a link to a regular file counts as a volume, while a folder of
  // that name does not.
  return ::stat(AFileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithNoCase(const std::string& S, const std::string& ASuffix)
{
  if (S.size() < ASuffix.size()) return false;
  return strcasecmp(S.c_str() + S.size() - ASuffix.size(), ASuffix.c_str()) == 0;
}

}  // namespace

// The order and the addresses of these rows matter. The first row is the kind that can be created
// and written, and registration hands out pointers to the rows, so the vector must stay unchanged
// after it is built. The two flags are Volumes (the archive may continue in further files) and
// SingleStream (a raw stream takes its item name from the host).
const std::vector<TVfsLibarchiveKind>& VfsLibarchiveKinds()
{
  static const std::vector<TVfsLibarchiveKind> kinds{
      {"7-zip", "*.7z;*.7z.001", EnableSevenZip, true, false},
      {"RAR", "*.rar", EnableRar, true, false},
      {"Disk Image", "*.iso", EnableIso, false, false},
      {"Z archive", "*.z;*.taz", EnableCompress, false, true},
      {"LZH archive", "*.lzh;*.lha", EnableLha, false, false},
      {"Cab archive", "*.cab", EnableCab, false, false},
      {"Xar archive", "*.xar;*.safariextz", EnableXar, false, false},
      {"Redhat package", "*.rpm", EnableRpm, false, false},
      {"Debian package", "*.deb", EnableDeb, false, false},
      {"Cpio archive", "*.cpio", EnableCpio, false, false},
  };
  return kinds;
}

// Registers one resource kind per table row and returns the manager's indexes in table order.
std::vector<int> VfsRegisterLibarchiveKinds()
{
  std::vector<int> indexes;
  // Disk images are read through the 7-Zip program where it is found: it
  // also reads UDF, FAT, NTFS and ext images, and ".img" files are images.
  const bool diskImagesBy7zz = !Vfs7zzProgram().empty();
  for (const TVfsLibarchiveKind& kind : VfsLibarchiveKinds()) {
    const bool diskImage = std::string_view(kind.Name) == Vfs7zzDiskImageKind().Name;
    indexes.push_back(VfsManager()->RegisterArchiveResource(
        kind.Name, diskImage && diskImagesBy7zz ? Vfs7zzDiskImageKind().Masks : kind.Masks,
        [](IVfsEntryEx* AEntry, void* AData) -> std::unique_ptr<TVfsResource> {
          // The factory captures nothing; its row arrives through AData, the pointer registered
          // below. That row lives in a static vector, so the pointer holds until the program ends.
          const auto& kind = *static_cast<const TVfsLibarchiveKind*>(AData);
          // The first kind, 7z, is the one written.
          if (&kind == &VfsLibarchiveKinds().front()) return std::make_unique<TVfs7zipResource>(AEntry, kind);
          // The program is looked up again for each archive opened. If it is not found at that
          // moment, the disk image falls through to libarchive.
          if (std::string_view(kind.Name) == Vfs7zzDiskImageKind().Name && !Vfs7zzProgram().empty())
            return std::make_unique<TVfs7zzResource>(AEntry, Vfs7zzDiskImageKind());
          return std::make_unique<TVfsLibarchiveResource>(AEntry, kind);
        },
        const_cast<TVfsLibarchiveKind*>(&kind),
        &kind == &VfsLibarchiveKinds().front() ? TVfsArchiveResourceFlags{arfCanCreate} : TVfsArchiveResourceFlags{}));
  }
  return indexes;
}

// Collects the files of a split archive in reading order, AFileName first. Numbering must be
// gapless: the search stops at the first missing name, so with "x.r00" and "x.r02" present but no
// "x.r01", only "x.rar" and "x.r00" are returned. A kind without volumes gets just its own file.
std::vector<std::string> VfsArchiveVolumeFiles(const TVfsLibarchiveKind& AKind, const std::string& AFileName)
{
  std::vector<std::string> files{AFileName};
  if (!AKind.Volumes) return files;
  constexpr int MaxVolumes = 999;
  auto collect = [&](auto AName) {
    for (int i = 2; i <= MaxVolumes + 1; ++i) {
      const std::string next = AName(i);
      if (!FileExists(next)) break;
      files.push_back(next);
    }
  };
  if (EndsWithNoCase(AFileName, ".001")) {
    const std::string stem = AFileName.substr(0, AFileName.size() - 4);
    collect([&](int I) {
      char suffix[8];
      // At least three digits: I = 2 gives ".002", so "x.7z.001" is followed by "x.7z.002".
      std::snprintf(suffix, sizeof suffix, ".%.3d", I);
      return stem + suffix;
    });
    return files;
  }
  if (!EndsWithNoCase(AFileName, ".rar")) return files;
  // "x.part1.rar" (also "part01", "part001"): "x.part2.rar", ...
  const std::string stem = AFileName.substr(0, AFileName.size() - 4);
  const std::size_t part = stem.rfind(".part");
  if (part != std::string::npos && part + 5 < stem.size() &&
      stem.find_first_not_of("0123456789", part + 5) == std::string::npos) {
    const std::string digits = stem.substr(part + 5);
    // Only the first part starts a set. Opening "x.part3.rar" yields that file alone, without the
    // parts around it.
    if (std::stoi(digits) != 1) return files;
    const std::string base = stem.substr(0, part + 5);
    collect([&](int I) {
      char number[8];
      // The number is padded to the width found in the given name: after "part01" comes "part02",
      // after "part1" comes "part2". The extension is copied from the given name, so its letter
      // case carries over.
      std::snprintf(number, sizeof number, "%0*d", static_cast<int>(digits.size()), I);
      return base + number + AFileName.substr(AFileName.size() - 4);
    });
    return files;
  }
  // "x.rar": "x.r00", "x.r01", ...
  collect([&](int I) {
    char suffix[8];
    // The old scheme starts counting at 0 with the second file, hence I - 2: ordinal 2 is ".r00"
    // and ordinal 3 is ".r01".
    std::snprintf(suffix, sizeof suffix, ".r%.2d", I - 2);
    return stem + suffix;
  });
  return files;
}

// Resolves a relative link target against the folder that holds the link, by text alone and
// without looking at the entry tree. For the link "a/b/l", the target "../c" gives "a/c", while
// "../../../x" climbs above the root and returns false. AResolved is written only on success.
bool VfsArchiveResolveLink(const std::string& ALinkPath, const std::string& ATarget, std::string& AResolved)
{
  // Absolute targets and drive letters point into the real file system, not into the archive, so
  // they do not resolve.
  if (ATarget.empty() || ATarget.front() == '/' || ATarget.front() == '\\') return false;
  if (ATarget.size() >= 2 && ATarget[1] == ':') return false;
  std::vector<std::string> parts = VfsArchiveCanonicalPath(ALinkPath);
  if (!parts.empty()) parts.pop_back();  // the link's own name
  std::string component;
  auto take = [&]() -> bool {
    if (component == "..") {
      // Unlike VfsArchiveCanonicalPath, which drops a ".." at the top, this refuses it: dropping
      // it would make the link point to a different item than the one it names.
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!component.empty() && component != ".") {
      parts.push_back(component);
    }
    component.clear();
    return true;
  };
  for (const char c : ATarget) {
    if (c == '/' || c == '\\') {
      if (!take()) return false;
    } else {
      component += c;
    }
  }
  // The last component has no separator after it, so it is still waiting here.
  if (!take()) return false;
  AResolved.clear();
  for (const std::string& part : parts) AResolved += (AResolved.empty() ? "" : "/") + part;
  return true;
}

TVfsLibarchiveResource::TVfsLibarchiveResource(IVfsEntryEx* AArchiveEntry, const TVfsLibarchiveKind& AKind)
    : TVfsReadOnlyArchiveResource(AArchiveEntry), FKind(AKind)
{
}

// Finalize has to run while this object is still a TVfsLibarchiveResource; in the base's
// destructor virtual calls no longer reach the overrides of this class.
TVfsLibarchiveResource::~TVfsLibarchiveResource() { Finalize(); }

// A raw stream carries no item name of its own, so the host's name stands in: "notes.Z" holds
// "notes".
std::string TVfsLibarchiveResource::SingleStreamName() { return WithoutLastExtension(ArchiveEntry()->Name()); }

// Returns a reader standing before the first header. The caller owns it and should wrap it in
// TLibarchiveReader at once; a failure here frees it before the exception leaves.
archive* TVfsLibarchiveResource::OpenReader()
{
  TLibarchiveReader reader(VtLibarchive().read_new());
  if (!reader) throw EResourceError("Not enough memory");
  FKind.Enable(reader.get());
  const std::string fileName = ArchiveFileName();
  // Parts beside the host belong to it only where the host lies itself.
  const std::vector<std::string> files =
      HostIsLocal() ? VfsArchiveVolumeFiles(FKind, fileName) : std::vector<std::string>{fileName};
  std::vector<const char*> names;
  for (const std::string& f : files) names.push_back(f.c_str());
  // libarchive takes the list of names up to a null pointer. The strings belong to files, which
  // must outlive this call.
  names.push_back(nullptr);
  constexpr std::size_t BlockSize = 1 << 16;
  if (VtLibarchive().read_open_filenames(reader.get(), names.data(), BlockSize) != ARCHIVE_OK)
    throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {ArchiveEntry()->LogSpec(), std::string(FKind.Name), LibarchiveError(reader.get())}));
  return reader.release();
}

void TVfsLibarchiveResource::LoadDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx*, bool& ARecursive)
{
  // One pass reports the whole tree, so the caller need not list the folders one by one.
  ARecursive = true;
  const TVtUtf8CType utf8;
  const TLibarchiveReader reader(OpenReader());
  TVfsArchiveCapChecker caps(ArchiveEntry()->LogSpec());
  std::map<std::string, TItem> items;
  std::vector<std::pair<IVfsEntryExRef, std::string>> links;
  ArchiveEntry()->BeginLoad();
  {
    // Runs on exceptions and cancellation too, so no folder stays in the loading state. It is set
    // up right after the host's BeginLoad, which it has to match.
    const auto endLoad = VtOnScopeExit([this] { EndLoadTree(); });
    archive_entry* header = nullptr;
    std::int64_t index = 0;
    for (;;) {
      // ARCHIVE_WARN still delivers a usable header, so the item is listed; any other result
      // except the end of the archive fails the listing.
      const int r = VtLibarchive().read_next_header(reader.get(), &header);
      if (r == ARCHIVE_EOF) break;
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
        if (LibarchiveSaysEncrypted(reader.get()))
          throw EResourceError(Format(VtLoadResString(SVfsArcEncryptedUnreadable), {ArchiveEntry()->LogSpec()}));
        throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {ArchiveEntry()->LogSpec(), std::string(FKind.Name), LibarchiveError(reader.get())}));
      }
      if (AJob && AJob->IsCancelled()) throw EJobCancelled();
      // Counts every header, including those skipped below, because GetFile finds an item again by
      // stepping over that many headers.
      const std::int64_t position = index++;
      caps.CheckItemCount(index);
      std::string stored = VfsLaPathName(header);
      // The format is known only once a header has been read, so this test cannot move before the
      // loop.
      if (FKind.SingleStream && VtLibarchive().format(reader.get()) == ARCHIVE_FORMAT_RAW) stored = SingleStreamName();
      caps.CheckName(stored);
      const mode_t type = VtLibarchive().entry_filetype(header);
      const std::string symlink = VfsLaSymlink(header);
      const std::string hardlink = VfsLaHardlink(header);
      TItem item;
      item.Header = position;
      item.IsDir = type == AE_IFDIR;
      item.Encrypted = VtLibarchive().entry_is_encrypted(header) != 0;
      // A link without a target is listed as a plain file, as there is nothing to follow.
      const bool isSymlink = type == AE_IFLNK && !symlink.empty();
      TVfsEntryType entryType = item.IsDir ? etDir : isSymlink ? etLink : etFile;
      const std::string canonical = VfsArchiveCanonicalPathText(stored);
      // A folder item for the archive's root itself ("." in cpio and ISO).
      if (item.IsDir && canonical.empty()) continue;
      std::string path = stored;
      // Some formats store folder names without a trailing separator; adding one marks the path as
      // a folder in the form GetChild reads.
      if (item.IsDir && !path.ends_with('/') && !path.ends_with('\\')) path += '/';
      const IVfsEntryExRef entry = GetChild(path, entryType, true);
      if (VtLibarchive().entry_size_is_set(header)) item.Size = VtLibarchive().entry_size(header);
      if (!hardlink.empty()) {
        // Only an item listed before it; then it reads as that item.
        const std::string target = VfsArchiveCanonicalPathText(hardlink);
        // Looking the target up in items, which so far holds only earlier headers, rules out
        // forward links and a link to itself.
        const auto earlier = items.find(target);
        if (earlier != items.end() && !earlier->second.IsDir) {
          item.HardlinkTarget = target;
          if (item.Size <= 0) item.Size = earlier->second.Size;
          // cpio keeps a link set's data with its last member.
          if (item.Size > 0 && earlier->second.Size <= 0) {
            // Example: "a" is stored with 0 bytes, then "b" as a link to "a" with 10. "a" now
            // shows 10 bytes and its DataAt is "b", so reading "a" takes its content from the
            // header of "b".
            earlier->second.DataAt = canonical;
            earlier->second.Size = item.Size;
            if (const IVfsEntryExRef first = FindInner(target)) first->SetSize(item.Size);
          }
        } else {
          item.HardlinkTarget = "\n";  // broken: names no earlier item
        }
      }
      if (isSymlink) {
        item.SymlinkTarget = symlink;
        entry->SetLinkPath(symlink);
        links.emplace_back(entry, canonical);
      }
      if (!item.IsDir) entry->SetSize(item.Size);
      entry->SetIsEncrypted(item.Encrypted);
      if (VtLibarchive().entry_mtime_is_set(header))
        entry->SetLastModified(
            VtTimeToDateTime(VtUTCToLocalTime(UnixTimeToVtTime(VtLibarchive().entry_mtime(header)))));
      // No set-id or sticky bit leaves an archive.
      const auto mode = static_cast<std::uint16_t>(VtLibarchive().entry_mode(header) & (AE_IFMT | 0777));
      // A header with no permission bits at all leaves the entry's mode unset, rather than showing
      // a file nobody may open.
      if (mode & 0777) entry->SetUnixMode(mode);
      // When a path occurs twice, the later header wins, so reads return the last stored version.
      items[canonical] = item;
    }
    // Links once every item is known: only what lies inside resolves.
    for (const auto& [entry, canonical] : links) {
      std::string resolved;
      const std::string& target = items[canonical].SymlinkTarget;
      const auto found = VfsArchiveResolveLink(canonical, target, resolved) ? items.find(resolved) : items.end();
      if (found == items.end()) {
        entry->SetIsLinkBroken(true);
        continue;
      }
      entry->SetIsLinkBroken(false);
    }
  }
  // The table is built aside and swapped in under the lock. Reads meanwhile see the previous
  // complete table, and a listing that fails leaves that one in place.
  std::lock_guard lock(FLock);
  FItems = std::move(items);
}

// Follows links from APath to the item whose header carries the data; returns its path and fills
// AItem. An empty result means not found, broken, a folder, or too many hops.
std::string TVfsLibarchiveResource::DataPath(const std::string& APath, TItem& AItem)
{
  std::lock_guard lock(FLock);
  std::string path = APath;
  // Links chain at most as far as the system's own.
  for (int hops = 0; hops < 40; ++hops) {
    const auto found = FItems.find(path);
    if (found == FItems.end()) return {};
    const TItem& item = found->second;
    if (!item.DataAt.empty()) {
      AItem = FItems[item.DataAt];
      // The item asked for may be marked encrypted while the one holding the data is not; either
      // mark is enough for GetFile to refuse.
      AItem.Encrypted = AItem.Encrypted || item.Encrypted;
      return item.DataAt;
    }
    if (!item.HardlinkTarget.empty()) {
      if (item.HardlinkTarget == "\n") return {};
      if (!FItems[item.HardlinkTarget].DataAt.empty() || FItems[item.HardlinkTarget].Size <= 0) {
        // The member that carries the data of its set.
        AItem = item;
        return path;
      }
      path = item.HardlinkTarget;
      continue;
    }
    if (!item.SymlinkTarget.empty()) {
      std::string resolved;
      if (!VfsArchiveResolveLink(path, item.SymlinkTarget, resolved)) return {};
      path = resolved;
      continue;
    }
    if (item.IsDir) return {};
    AItem = item;
    return path;
  }
  return {};
}

void TVfsLibarchiveResource::GetFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     const std::string& ALocalFile)
{
  const TVtUtf8CType utf8;
  // EntryToPath answers "/a/b" while the table's keys have no leading slash. AEntry must lie below
  // the host entry, whose path is empty and has no character to cut.
  const std::string asked = EntryToPath(AEntry).substr(1);
  bool known = false;
  {
    std::lock_guard lock(FLock);
    // Tells the two failures apart: a listed item that leads to no data is reported as a broken
    // link, an unlisted one as not found. The lock is released before DataPath takes it.
    known = FItems.count(asked) != 0;
  }
  TItem item;
  const std::string path = DataPath(asked, item);
  if (path.empty()) {
    if (known) throw EResourceError(Format(VtLoadResString(SVfsArcBrokenLink), {AEntry->LogSpec()}));
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {AEntry->LogSpec()}));
  }
  if (item.Encrypted)
    throw EResourceError(Format(VtLoadResString(SVfsArcEncryptedUnreadable), {AEntry->LogSpec()}));
  const TLibarchiveReader reader(OpenReader());
  archive_entry* header = nullptr;
  // Headers can only be read forward, so position 2 takes three calls. The archive must still be
  // the one that was listed, or the position would name another item.
  for (std::int64_t i = 0; i <= item.Header; ++i) {
    const int r = VtLibarchive().read_next_header(reader.get(), &header);
    if (r == ARCHIVE_EOF) throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {AEntry->LogSpec()}));
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN)
      throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {ArchiveEntry()->LogSpec(), std::string(FKind.Name), LibarchiveError(reader.get())}));
  }
  TVfsArchiveCapChecker caps(ArchiveEntry()->LogSpec());
  caps.BeginItem(path, item.Size);
  // Created only after the item's header was reached, so the failures above leave nothing beside
  // the target.
  TLibarchiveTarget target(ALocalFile);
  // Filter -1 is the one nearest the file, so this counts bytes as stored, not as unpacked.
  std::int64_t storedBefore = VtLibarchive().filter_bytes(reader.get(), -1);
  bool first = true;
  std::int64_t credited = 0;
  std::int64_t archiveBytes = 0;
  // Sums all volumes, since the stored bytes of one item may spread over several files.
  for (const std::string& f : HostIsLocal() ? VfsArchiveVolumeFiles(FKind, ArchiveFileName())
                                            : std::vector<std::string>{ArchiveFileName()}) {
    struct stat st{};
    if (::stat(f.c_str(), &st) == 0) archiveBytes += st.st_size;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const la_ssize_t n = VtLibarchive().read_data(reader.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (LibarchiveSaysEncrypted(reader.get()))
        throw EResourceError(Format(VtLoadResString(SVfsArcEncryptedUnreadable), {AEntry->LogSpec()}));
      throw EResourceError(AEntry->LogSpec() + ": " + LibarchiveError(reader.get()));
    }
    if (AJob && AJob->IsCancelled()) throw EJobCancelled();
    const std::int64_t storedNow = VtLibarchive().filter_bytes(reader.get(), -1);
    // A small archive is read whole before its first item: what was read so
    // far bounds what the item is stored in.
    // Nor is it stored in more than the archive holds (libarchive counts
    // what it skipped and read ahead, and its position goes back when a
    // kind reads its index at the end first).
    std::int64_t stored = std::max<std::int64_t>(storedNow - storedBefore, 0);
    if (first && stored == 0) stored = storedNow;
    // Example: a 1000-byte archive was read whole ahead of time. The first block finds no growth
    // and is credited all 1000; later blocks get 0, as nothing remains of the 1000. The ratio
    // check thus never counts more stored bytes than the files hold.
    stored = std::min(stored, std::max<std::int64_t>(archiveBytes - credited, 0));
    credited += stored;
    // Checked before the write, so a block that breaches a cap never reaches the disk.
    caps.AddItemBytes(n, stored);
    first = false;
    storedBefore = storedNow;
    target.Write(buffer.data(), static_cast<std::size_t>(n));
  }
  // Reached only after the end of the data; an exception before it leaves the old target
  // untouched.
  target.Done();
}

// Walks the entry tree by canonical components. An empty path gives the host entry, a missing
// component null.
IVfsEntryExRef TVfsLibarchiveResource::FindInner(const std::string& APath)
{
  IVfsEntryExRef entry = ArchiveEntry();
  for (const std::string& name : VfsArchiveCanonicalPath(APath)) {
    IVfsEntryExRef child;
    if (!entry->FindChild(name, child, false)) return nullptr;
    entry = child;
  }
  return entry;
}

// ---------------------------------------------------------------------------
// Writing 7z

namespace {

void SevenZipWrite(archive* A) { VtLibarchive().write_set_format_7zip(A); }

} // namespace

TVfs7zipResource::TVfs7zipResource(IVfsEntryEx* AArchiveEntry, const TVfsLibarchiveKind& AKind)
    : TVfsLibarchiveResource(AArchiveEntry, AKind), FEditor(*this)
{
  // Parts of a split archive are read as one; they are not written.
  FReadOnly = EndsWithNoCase(AArchiveEntry->Name(), ".001");
}

// Called here as well as in the base's destructor, because FEditor and F7zz are already gone by
// the time that one runs.
TVfs7zipResource::~TVfs7zipResource() { Finalize(); }

TVfsResourceFeatures TVfs7zipResource::Features()
{
  TVfsResourceFeatures result{vrfDeleteTree, vrfRecursiveRefresh, vrfUnixAttrs};
  if (FReadOnly || FEncrypted) result.Include(vrfReadOnly);
  return result;
}

// A failed stat counts as not empty, so the caller goes on to open the file and reports the
// reader's error instead of showing an empty archive.
bool TVfs7zipResource::WorkingCopyEmpty()
{
  struct stat st{};
  return ::stat(ArchiveFileName().c_str(), &st) == 0 && st.st_size == 0;
}

void TVfs7zipResource::LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive)
{
  const std::string fileName = ArchiveFileName();
  FReadOnly = EndsWithNoCase(ArchiveEntry()->Name(), ".001") || ArchiveEntry()->IsReadOnly() ||
              ::access(fileName.c_str(), W_OK) != 0;
  // libarchive would reject a file of 0 bytes, so it is listed here without opening a reader.
  if (WorkingCopyEmpty()) {
    // A new archive not written yet: no items.
    ARecursive = true;
    ArchiveEntry()->BeginLoad();
    EndLoadTree();
    return;
  }
  bool encrypted = false;
  try {
    TVfsLibarchiveResource::LoadDir(AConnection, AJob, AEntry, ARecursive);
  } catch (const EResourceError& e) {
    // Encrypted names: libarchive lists nothing.
    if (e.Message() != Format(VtLoadResString(SVfsArcEncryptedUnreadable), {ArchiveEntry()->LogSpec()})) throw;
    // Set before the rethrow, so the archive counts as read-only even when it cannot be listed.
    FEncrypted = true;
    if (Vfs7zzProgram().empty()) throw;
    encrypted = true;
  }
  // Encrypted contents stay unread, so the archive is never written anew.
  std::vector<IVfsEntryExRef> folders{IVfsEntryExRef(ArchiveEntry())};
  // Walks the folders with a list instead of recursion, and stops after the first folder that
  // holds an encrypted entry.
  while (!folders.empty() && !encrypted) {
    const IVfsEntryExRef folder = folders.back();
    folders.pop_back();
    const IVfsEnumEntriesExRef children = folder->EnumChildren(false);
    IVfsEntryExRef child;
    while (children->Next(child)) {
      if (child->IsEncrypted()) encrypted = true;
      if (child->EntryType() == etDir) folders.push_back(child);
    }
  }
  FEncrypted = encrypted;
  // The 7-Zip program reads what libarchive cannot decrypt, asking for the
  // password; the tree is listed again through it.
  std::shared_ptr<TVfs7zzReader> reader;
  if (encrypted && !Vfs7zzProgram().empty()) {
    reader = std::make_shared<TVfs7zzReader>(*this, Vfs7zzSevenZipKind(),
                                             [this](TResourceJob*) { return ArchiveFileName(); });
    reader->LoadDir(AJob);
  }
  // Swapped under the lock while GetFile takes its own shared reference, so a read already running
  // keeps its reader alive. Without encryption this clears any earlier one.
  std::lock_guard lock(F7zzLock);
  F7zz = std::move(reader);
}

// Every change calls this first. The first call of a batch loads the archive's items into the edit
// list; later calls see an active list and return, as loading again would lose the edits made so
// far.
void TVfs7zipResource::BeginWrite()
{
  if (FReadOnly || FEncrypted) throw EResourceError(VtLoadResString(SVfsArcReadOnly));
  if (FEditor.Edits().Active()) return;
  const TVtUtf8CType utf8;
  std::vector<TVfsArchiveEditItem> items;
  FOldIsEmpty = WorkingCopyEmpty();
  if (!FOldIsEmpty) {
    const std::string logSpec = ArchiveEntry()->LogSpec();
    TVfsArchiveCapChecker caps(logSpec);
    TVfsLaReader reader(ArchiveFileName(), Kind().Enable, logSpec, Kind().Name);
    std::int64_t index = 0;
    while (archive_entry* e = reader.Next()) {
      caps.CheckItemCount(index + 1);
      if (VtLibarchive().entry_is_encrypted(e)) {
        FEncrypted = true;
        throw EResourceError(VtLoadResString(SVfsArcReadOnly));
      }
      TVfsArchiveEditItem item;
      item.Name = VfsLaPathName(e);
      item.Source = aesOld;
      // Counts every header from 0 in archive order; this is how an old item is identified when
      // the archive is rewritten.
      item.OldIndex = index++;
      item.Dir = VtLibarchive().entry_filetype(e) == AE_IFDIR;
      item.MTime = VtLibarchive().entry_mtime_is_set(e) ? VtLibarchive().entry_mtime(e) : 0;
      item.Mode = static_cast<std::uint16_t>(VtLibarchive().entry_mode(e));
      items.push_back(std::move(item));
    }
  }
  // Started only once all headers were read, so a failure above leaves no half-filled edit list
  // behind.
  FEditor.Edits().Begin(std::move(items));
}

void TVfs7zipResource::GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                               const std::string& ALocalFile)
{
  // In a batch that changes the archive a read waits for its commit and
  // reads the archive as written.
  if (FEditor.Edits().Active()) {
    DeferGetFile(AJob, AEntry, ALocalFile);
    return;
  }
  std::shared_ptr<TVfs7zzReader> reader;
  {
    std::lock_guard lock(F7zzLock);
    reader = F7zz;
  }
  if (reader) return reader->GetFile(AJob, AEntry, ALocalFile);
  TVfsLibarchiveResource::GetFile(AConnection, AJob, AEntry, ALocalFile);
}

namespace {

// The archive keeps its names as UTF-16: a name that is no UTF-8 would be
// written with replacement characters.
void SevenZipCheckUtf8(const std::string& AName)
{
  if (!VtUtf8Valid(AName))
    throw EResourceError(Format(VtLoadResString(SVfsArc7zNameNotUtf8), {VtUtf8Escaped(AName)}));
}

} // namespace

// The name checks come before BeginWrite, so a bad name fails without the archive being read. The
// job is marked as pending last, once the edit is recorded; the archive itself is still unchanged
// then.
void TVfs7zipResource::PutFile(TJobConnection*, TResourceJob* AJob, const std::string& ALocalFile,
                               IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  CheckOp(vroPutFile);
  VfsCheckEntryName(AName);
  SevenZipCheckUtf8(AName);
  BeginWrite();
  FEditor.PutFile(ADestDir, AName, ALocalFile, false, ATemplate, false);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::PutStream(TJobConnection*, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                                 const std::string& AName, IVfsEntry* ATemplate)
{
  CheckOp(vroPutStream);
  VfsCheckEntryName(AName);
  SevenZipCheckUtf8(AName);
  BeginWrite();
  // The stream is not kept: its content waits for the commit in a private
  // file (0600) that the edit list owns.
  const std::string copy = VtGetTempFilename({}, {});
  {
    // Until PutFile has returned, the copy is deleted here on any failure, cancellation included.
    const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(copy); });
    {
      TVtFileStream file(copy, fmOpenReadWrite);
      std::vector<char> buffer(1 << 16);
      for (;;) {
        if (AJob && AJob->IsCancelled()) throw EJobCancelled();
        const std::int64_t n = AStream->Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        if (n <= 0) break;
        file.WriteBuffer(buffer.data(), n);
      }
    }
    FEditor.PutFile(ADestDir, AName, copy, true, ATemplate, false);
  }
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::MakeDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                               IVfsEntry* ATemplate, TVfsCopyOptions)
{
  CheckOp(vroMakeDir);
  VfsCheckEntryName(AName);
  SevenZipCheckUtf8(AName);
  BeginWrite();
  FEditor.MakeDir(ADestDir, AName, ATemplate);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::DeleteFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool)
{
  CheckOp(vroDeleteFile);
  BeginWrite();
  FEditor.Delete(AEntry, false);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::RemoveDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool)
{
  CheckOp(vroRemoveDir);
  BeginWrite();
  FEditor.Delete(AEntry, true);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::Rename(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ANewName)
{
  CheckOp(vroRename);
  SevenZipCheckUtf8(ANewName);
  BeginWrite();
  // A rename is a move within the same folder. The host entry has no parent inside the archive and
  // is refused.
  const IVfsEntryExRef parent = AEntry->ParentEx();
  if (!parent) throw EResourceError(Format(VtLoadResString(SVfsArcInvalidFilename), {VtUtf8Escaped(ANewName)}));
  FEditor.Move(AEntry, parent.get(), ANewName);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::MoveTo(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
                              const std::string& ANewName)
{
  CheckOp(vroMoveTo);
  if (!ANewName.empty()) SevenZipCheckUtf8(ANewName);
  BeginWrite();
  // An empty new name means the entry keeps its own.
  FEditor.Move(AEntry, ADestDir, ANewName.empty() ? AEntry->Name() : ANewName);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::SetLastModified(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime)
{
  CheckOp(vroSetLastModified);
  BeginWrite();
  FEditor.SetLastModified(AEntry, ATime);
  AJob->CompletedPendingCommit();
}

void TVfs7zipResource::CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs)
{
  if (FEditor.Edits().Active()) {
    const TVtUtf8CType utf8;
    TVfsArchiveRewrite rewrite;
    rewrite.FileName = ArchiveFileName();
    rewrite.OldIsEmpty = FOldIsEmpty;
    rewrite.ReadSetup = Kind().Enable;
    rewrite.WriteSetup = SevenZipWrite;
    rewrite.ArchiveName = ArchiveEntry()->LogSpec();
    rewrite.KindName = Kind().Name;
    // The callback lists the new archive because header positions in the old table no longer fit
    // it. It passes no job, so a cancelled job cannot stop that listing halfway.
    FEditor.Commit(AConnection, AJobs, rewrite, [this, AConnection] {
      // The item table comes from the new archive.
      bool recursive = true;
      LoadDir(AConnection, nullptr, ArchiveEntry(), recursive);
    });
  }
  // Comes last and also runs without edits: the deferred reads must find the new archive and its
  // new item table.
  TVfsArchiveResource::CommitChanges(AConnection, AJobs);
}

void TVfs7zipResource::WriteEmptyArchive(TStream& AStream)
{
  // Signature, version 0.4, the start header's CRC-32, and an absent next
  // header (offset, size and CRC-32 all 0).
  static constexpr unsigned char Empty[32] = {55, 122, 188, 175, 39, 28, 0, 4, 141, 155, 213, 15};
  // Writes all 32 bytes; the array names only the first 12, and the language sets the other 20 to
  // zero.
  AStream.WriteBuffer(Empty, sizeof Empty);
}
