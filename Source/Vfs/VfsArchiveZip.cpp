#include "VfsArchiveZip.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsArchiveLibarchive.h"
#include "VfsArchiveWrite.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"
#include "VfsUnixAttrs.h"
#include "VtCRC.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtLibarchiveApi.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"


#include <algorithm>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr TVtResourceString SVfsZipBadHardLink{"vfsarchivezip.sbadhardlink",
                                               "%0:s is a hard link to %1:s, which the archive does not hold before it"};

// Links followed one after the other before a link counts as broken.
constexpr int ZipMaxLinkHops = 40;
// Bytes per read of an item's data.
constexpr std::size_t ZipReadChunk = 1 << 16;

void ZipSetupZip(archive* A)
{
  VtLibarchive().read_support_format_zip_seekable(A);
}
void ZipSetupTar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
}
void ZipSetupGzTar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
  VtLibarchive().read_support_filter_gzip(A);
}
void ZipSetupBz2Tar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
  VtLibarchive().read_support_filter_bzip2(A);
}
void ZipSetupXzTar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
  VtLibarchive().read_support_filter_xz(A);
}
void ZipSetupLzmaTar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
  VtLibarchive().read_support_filter_lzma(A);
}
void ZipSetupZstdTar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
  VtLibarchive().read_support_filter_zstd(A);
}
void ZipSetupZTar(archive* A)
{
  VtLibarchive().read_support_format_tar(A);
  VtLibarchive().read_support_filter_compress(A);
}
void ZipSetupGz(archive* A)
{
  VtLibarchive().read_support_format_raw(A);
  VtLibarchive().read_support_filter_gzip(A);
}
void ZipSetupBz2(archive* A)
{
  VtLibarchive().read_support_format_raw(A);
  VtLibarchive().read_support_filter_bzip2(A);
}
void ZipSetupXz(archive* A)
{
  VtLibarchive().read_support_format_raw(A);
  VtLibarchive().read_support_filter_xz(A);
}
void ZipSetupLzma(archive* A)
{
  VtLibarchive().read_support_format_raw(A);
  VtLibarchive().read_support_filter_lzma(A);
}
void ZipSetupZstd(archive* A)
{
  VtLibarchive().read_support_format_raw(A);
  VtLibarchive().read_support_filter_zstd(A);
}
void ZipSetupZ(archive* A)
{
  VtLibarchive().read_support_format_raw(A);
  VtLibarchive().read_support_filter_compress(A);
}

TVfsLaSetup ZipKindSetup(TVfsZipKind AKind)
{
  static constexpr TVfsLaSetup setups[] = {ZipSetupZip,     ZipSetupTar,  ZipSetupGzTar, ZipSetupBz2Tar, ZipSetupXzTar,
                                           ZipSetupLzmaTar, ZipSetupZstdTar, ZipSetupZTar, ZipSetupGz,     ZipSetupBz2,
                                           ZipSetupXz,      ZipSetupLzma, ZipSetupZstd,  ZipSetupZ};
  return setups[AKind];
}

bool ZipKindIsTar(TVfsZipKind AKind)
{
  return AKind >= zkTar && AKind <= zkZTar;
}

void ZipWriteZip(archive* A)
{
  VtLibarchive().write_set_format_zip(A);
}
void ZipWriteTar(archive* A)
{
  VtLibarchive().write_set_format_pax_restricted(A);
}
void ZipWriteGzTar(archive* A)
{
  VtLibarchive().write_set_format_pax_restricted(A);
  VtLibarchive().write_add_filter_gzip(A);
}
void ZipWriteBz2Tar(archive* A)
{
  VtLibarchive().write_set_format_pax_restricted(A);
  VtLibarchive().write_add_filter_bzip2(A);
}
void ZipWriteXzTar(archive* A)
{
  VtLibarchive().write_set_format_pax_restricted(A);
  VtLibarchive().write_add_filter_xz(A);
}
void ZipWriteZstdTar(archive* A)
{
  VtLibarchive().write_set_format_pax_restricted(A);
  VtLibarchive().write_add_filter_zstd(A);
}
void ZipWriteGz(archive* A)
{
  VtLibarchive().write_set_format_raw(A);
  VtLibarchive().write_add_filter_gzip(A);
}
void ZipWriteBz2(archive* A)
{
  VtLibarchive().write_set_format_raw(A);
  VtLibarchive().write_add_filter_bzip2(A);
}
void ZipWriteXz(archive* A)
{
  VtLibarchive().write_set_format_raw(A);
  VtLibarchive().write_add_filter_xz(A);
}
void ZipWriteZstd(archive* A)
{
  VtLibarchive().write_set_format_raw(A);
  VtLibarchive().write_add_filter_zstd(A);
}

// The kind's writer; nullptr for a read-only kind (lzma and compress).
TVfsLaWriteSetup ZipKindWriteSetup(TVfsZipKind AKind)
{
  switch (AKind) {
  case zkZip: return ZipWriteZip;
  case zkTar: return ZipWriteTar;
  case zkGzTar: return ZipWriteGzTar;
  case zkBz2Tar: return ZipWriteBz2Tar;
  case zkXzTar: return ZipWriteXzTar;
  case zkZstdTar: return ZipWriteZstdTar;
  case zkGz: return ZipWriteGz;
  case zkBz2: return ZipWriteBz2;
  case zkXz: return ZipWriteXz;
  case zkZstd: return ZipWriteZstd;
  default: return nullptr;
  }
}

// The leading run of "." and "/" that ends with "/" ("./"), when it climbs
// nowhere; else "".
std::string ZipLeadingPrefix(const std::string& AName)
{
  std::size_t end = 0;
  for (std::size_t i = 0; i < AName.size() && (AName[i] == '.' || AName[i] == '/'); ++i)
    if (AName[i] == '/') end = i + 1;
  const std::string prefix = AName.substr(0, end);
  if (prefix.empty() || prefix[0] == '/' || prefix.find("..") != std::string::npos) return {};
  return prefix;
}

// The path ATarget names relative to the folder AFrom (canonical,
// "/"-joined); false when it is absolute or leaves the archive's root.
bool ZipResolveInside(const std::string& AFrom, const std::string& ATarget, std::string& AResolved)
{
  if (ATarget.empty() || ATarget[0] == '/' || ATarget[0] == '\\') return false;
  if (ATarget.size() >= 2 && ATarget[1] == ':') return false;
  std::vector<std::string> parts;
  for (const std::string& p : VfsArchiveCanonicalPath(AFrom)) parts.push_back(p);
  std::size_t start = 0;
  while (start <= ATarget.size()) {
    std::size_t end = ATarget.find_first_of("/\\", start);
    if (end == std::string::npos) end = ATarget.size();
    const std::string part = ATarget.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  AResolved.clear();
  for (const std::string& p : parts) AResolved += (AResolved.empty() ? "" : "/") + p;
  return true;
}

// An item's owner or group: the stored name through the user database (a
// synthetic id for a name it does not know) when the archive names one,
// else the stored number. AKnown keeps the names met in one listing, so each
// costs one database look-up.
std::uint32_t ZipStoredOwnerId(const char* AUtf8Name, const char* AName, std::uint32_t AId,
                               std::map<std::string, std::uint32_t>& AKnown,
                               std::uint32_t (*ANameToId)(std::string_view))
{
  if (AUtf8Name) AName = AUtf8Name;
  if (!AName || !*AName) return AId;
  const auto [it, added] = AKnown.try_emplace(AName, 0);
  if (added) it->second = ANameToId(it->first);
  return it->second;
}

void ZipTakeStoredOwner(archive_entry* E, std::uint32_t& AUid, std::uint32_t& AGid,
                        std::map<std::string, std::uint32_t>& AOwners, std::map<std::string, std::uint32_t>& AGroups)
{
  const TVtLibarchiveApi& la = VtLibarchive();
  AUid = ZipStoredOwnerId(la.entry_uname_utf8(E), la.entry_uname(E), AUid, AOwners, StrToUnixOwner);
  AGid = ZipStoredOwnerId(la.entry_gname_utf8(E), la.entry_gname(E), AGid, AGroups, StrToUnixGroup);
}

// A DOS date and time (date in the high half) as the local wall time it
// stands for, in Unix seconds; as libarchive reads it.
std::int64_t ZipDosTime(std::uint32_t ADosDateTime)
{
  struct tm ts{};
  const std::uint32_t date = ADosDateTime >> 16, time = ADosDateTime & 0xFFFF;
  ts.tm_year = static_cast<int>(((date >> 9) & 0x7f) + 80);
  ts.tm_mon = static_cast<int>((date >> 5) & 0x0f) - 1;
  ts.tm_mday = static_cast<int>(date & 0x1f);
  ts.tm_hour = static_cast<int>((time >> 11) & 0x1f);
  ts.tm_min = static_cast<int>((time >> 5) & 0x3f);
  ts.tm_sec = static_cast<int>((time << 1) & 0x3e);
  ts.tm_isdst = -1;
  return mktime(&ts);
}

// The extra fields of one central record that the listing reads. False for
// one that only libarchive reads right (a Unicode path).
bool ZipReadExtras(const unsigned char* P, std::size_t ASize, TVfsZipCdItem& AItem, bool& AHasTime,
                   std::uint32_t ASize32, std::uint32_t APacked32, std::uint32_t AOffset32)
{
  while (ASize >= 4) {
    const std::uint16_t id = ArcZipLe16(P);
    const std::size_t len = ArcZipLe16(P + 2);
    if (len > ASize - 4) break;
    const unsigned char* d = P + 4;
    switch (id) {
    case 0x0001: {
      // Zip64: the 64-bit values of the fields that say 0xFFFFFFFF, in order.
      std::size_t at = 0;
      auto take = [&](std::uint32_t AShort, std::int64_t& AValue) {
        if (AShort != 0xFFFFFFFF) return;
        if (at + 8 > len) return;
        AValue = static_cast<std::int64_t>(ArcZipLe64(d + at));
        at += 8;
      };
      take(ASize32, AItem.Size);
      take(APacked32, AItem.Packed);
      take(AOffset32, AItem.Offset);
      break;
    }
    case 0x5455:  // extended time: flags, then the modification time first
      if (len >= 5 && (d[0] & 1)) {
        AItem.MTime = ArcZipLe32(d + 1);
        AHasTime = true;
      }
      break;
    case 0x5855:  // the old Info-ZIP Unix field: access, modification time, ids
      if (len >= 8) {
        AItem.MTime = ArcZipLe32(d + 4);
        AHasTime = true;
      }
      if (len >= 12) {
        AItem.Uid = ArcZipLe16(d + 8);
        AItem.Gid = ArcZipLe16(d + 10);
      }
      break;
    case 0x7875:  // Info-ZIP Unix ids: version, then sized owner and group
      if (len >= 3 && d[0] == 1) {
        const std::size_t uidSize = d[1];
        if (uidSize >= 1 && uidSize <= 4 && 2 + uidSize < len) {
          std::uint32_t uid = 0;
          for (std::size_t i = uidSize; i-- > 0;) uid = uid << 8 | d[2 + i];
          AItem.Uid = uid;
          const std::size_t gidSize = d[2 + uidSize];
          if (gidSize >= 1 && gidSize <= 4 && 3 + uidSize + gidSize <= len) {
            std::uint32_t gid = 0;
            for (std::size_t i = gidSize; i-- > 0;) gid = gid << 8 | d[3 + uidSize + i];
            AItem.Gid = gid;
          }
        }
      }
      break;
    case 0x7075:  // a Unicode path beside the stored one
      return false;
    default:
      break;
    }
    P += 4 + len;
    ASize -= 4 + len;
  }
  return true;
}

// The item headers a listing reads: a zip's from its central directory
// (VfsZipReadCentralDirectory), as entries of libarchive's kind, where that
// reader takes the zip; else libarchive's pass over the archive.
class TZipListReader {
public:
  // ADirectory: the items VfsZipReadCentralDirectory read, when it took the
  // file (ADirect).
  TZipListReader(std::vector<TVfsZipCdItem> ADirectory, bool ADirect, const std::string& AFileName,
                 TVfsLaSetup ASetup, const std::string& AArchiveName, const std::string& AKindName)
  {
    if (ADirect) {
      FRows = std::move(ADirectory);
      FEntry = VtLibarchive().entry_new();
      if (!FEntry) throw EOutOfMemory();
    } else {
      FReader = std::make_unique<TVfsLaReader>(AFileName, ASetup, AArchiveName, AKindName);
    }
  }
  ~TZipListReader()
  {
    if (FEntry) VtLibarchive().entry_free(FEntry);
  }
  TZipListReader(const TZipListReader&) = delete;
  TZipListReader& operator=(const TZipListReader&) = delete;

  // The next item's header; nullptr after the last one.
  archive_entry* Next()
  {
    if (FReader) return FReader->Next();
    if (FNext == FRows.size()) return nullptr;
    const TVfsZipCdItem& row = FRows[FNext++];
    VtLibarchive().entry_clear(FEntry);
    // The name's bytes as they are stored, as libarchive reports them.
    VtLibarchive().entry_set_pathname_utf8(FEntry, row.Name.c_str());
    VtLibarchive().entry_set_size(FEntry, row.Size);
    VtLibarchive().entry_set_mtime(FEntry, static_cast<time_t>(row.MTime), 0);
    VtLibarchive().entry_set_mode(FEntry, static_cast<mode_t>(row.Mode));
    VtLibarchive().entry_set_uid(FEntry, row.Uid);
    VtLibarchive().entry_set_gid(FEntry, row.Gid);
    VtLibarchive().entry_set_is_data_encrypted(FEntry, row.Encrypted ? 1 : 0);
    return FEntry;
  }
  // The items a listing from the directory holds; 0 for libarchive's.
  std::size_t Count() const { return FRows.size(); }
  // The directory's record of the current item; nullptr for libarchive's.
  const TVfsZipCdItem* Row() const { return FReader || FNext == 0 ? nullptr : &FRows[FNext - 1]; }
  // libarchive's handle; nullptr for a listing from the directory.
  archive* Handle() const { return FReader ? FReader->Handle() : nullptr; }
  // Passes over the current item's data.
  void SkipData()
  {
    if (FReader) VtLibarchive().read_data_skip(FReader->Handle());
  }

private:
  std::unique_ptr<TVfsLaReader> FReader;
  std::vector<TVfsZipCdItem> FRows;
  std::size_t FNext = 0;
  archive_entry* FEntry = nullptr;
};

// Whether ARead, the name libarchive reports for the item at an item's
// position, is the item's stored name AStored: libarchive turns the "\" of
// some zips' names into "/", where the central directory keeps them.
bool ZipIsStoredName(const std::string& AStored, const std::string& ARead)
{
  if (AStored.size() != ARead.size()) return false;
  for (std::size_t i = 0; i < AStored.size(); ++i)
    if (AStored[i] != ARead[i] && !(AStored[i] == '\\' && ARead[i] == '/')) return false;
  return true;
}

// The CRC-32 a gzip file's trailer keeps (its last 8 bytes: the CRC-32, then
// the size); false for a file too short to hold one, or a trailer of zeros
// (padding). A file of several members keeps the last one's here.
bool ZipGzipTrailerCrc(const std::string& AFileName, std::uint32_t& ACrc)
{
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const TVtFdGuard closer(fd);
  struct stat st{};
  unsigned char trailer[8];
  // The smallest gzip: a 10-byte header, an empty block and the trailer.
  if (::fstat(fd, &st) != 0 || st.st_size < 20 || !ArcZipPread(fd, trailer, sizeof trailer, st.st_size - 8))
    return false;
  ACrc = ArcZipLe32(trailer);
  return ACrc != 0 || ArcZipLe32(trailer + 4) != 0;
}

// What tells one state of a file from another; empty when it cannot be read.
std::vector<std::int64_t> ZipFileStamp(const std::string& AFileName)
{
  struct stat st{};
  if (::stat(AFileName.c_str(), &st) != 0) return {};
  return {static_cast<std::int64_t>(st.st_dev),  static_cast<std::int64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
          st.st_mtim.tv_nsec,                    static_cast<std::int64_t>(st.st_ctim.tv_sec),
          st.st_ctim.tv_nsec};
}

// Whether reading an encrypted item failed on its password: refused at once,
// or read into garbage that fails the item's CRC (traditional encryption
// checks a password against one byte, which a wrong one passes in one
// archive of 256).
bool ZipIsPasswordError(const std::string& AText)
{
  return AText.find("assphrase") != std::string::npos || AText.find("bad CRC") != std::string::npos;
}

} // namespace

std::string VfsZipKindDisplayName(TVfsZipKind AKind)
{
  static const char* const names[] = {"zip",  "tar",   "gzip", "bzipped tar", "xz", "lzma", "zstd", "compress",
                                      "gzip", "bzip2", "xz",   "lzma",        "zstd", "compress"};
  return names[AKind];
}

bool VfsZipKindIsStream(TVfsZipKind AKind)
{
  return AKind >= zkGz;
}

std::string VfsZipStreamItemName(const std::string& AArchiveName)
{
  const std::size_t dot = AArchiveName.rfind('.');
  if (dot == std::string::npos || dot == 0) return AArchiveName;
  const std::string ext = AArchiveName.substr(dot);
  const std::string stem = AArchiveName.substr(0, dot);
  for (const char* tarExt : {".tgz", ".tbz", ".tbz2", ".txz", ".tzst", ".tlz", ".taz"})
    if (VtAsciiSameText(ext, tarExt)) return stem + ".tar";
  return stem;
}

bool VfsZipReadCentralDirectory(const std::string& AFileName, std::vector<TVfsZipCdItem>& AItems)
{
  AItems.clear();
  const int fd = ::open(AFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const TVtFdGuard closer(fd);
  struct stat st{};
  TArcZipEnd end;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      !ArcZipFindEnd(fd, static_cast<std::uint64_t>(st.st_size), end) || !end.CommentFits || !end.OneVolume)
    return false;
  const std::uint64_t count = end.Count, dirSize = end.DirSize, dirOffset = end.DirOffset, dirEnd = end.DirEnd;
  // The directory ends where the end records begin; an archive behind a
  // prefix (a self-extractor) is libarchive's to find.
  if (dirOffset > dirEnd || dirEnd - dirOffset != dirSize || count > dirSize / 46) return false;
  std::vector<unsigned char> dir(static_cast<std::size_t>(dirSize));
  if (!ArcZipPread(fd, dir.data(), dir.size(), static_cast<std::int64_t>(dirOffset))) return false;
  std::unordered_map<std::uint32_t, std::int64_t> dosTimes;
  AItems.reserve(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  for (std::uint64_t n = 0; n < count; ++n) {
    if (dir.size() - pos < 46) return false;
    const unsigned char* p = &dir[pos];
    if (ArcZipLe32(p) != 0x02014b50) return false;
    const std::size_t nameLen = ArcZipLe16(p + 28), extraLen = ArcZipLe16(p + 30), commentLen = ArcZipLe16(p + 32);
    if (dir.size() - pos - 46 < nameLen + extraLen + commentLen) return false;
    TVfsZipCdItem item;
    item.Name.assign(reinterpret_cast<const char*>(p + 46), nameLen);
    const std::uint32_t size32 = ArcZipLe32(p + 24), packed32 = ArcZipLe32(p + 20), offset32 = ArcZipLe32(p + 42);
    item.Size = size32;
    item.Packed = packed32;
    item.Offset = offset32;
    bool hasTime = false;
    if (!ZipReadExtras(p + 46 + nameLen, extraLen, item, hasTime, size32, packed32, offset32)) return false;
    // Zip64 sizes past 63 bits are no sizes at all.
    if (item.Size < 0 || item.Packed < 0) return false;
    if (!hasTime) {
      const std::uint32_t dos = ArcZipLe32(p + 12);
      const auto [it, added] = dosTimes.try_emplace(dos, 0);
      if (added) it->second = ZipDosTime(dos);
      item.MTime = it->second;
    }
    // Encrypted data (traditional, AES) or strong encryption.
    item.Encrypted = (ArcZipLe16(p + 8) & (0x0001 | 0x0040)) != 0;
    item.Host = p[5];
    item.Flags = ArcZipLe16(p + 8);
    item.Method = ArcZipLe16(p + 10);
    item.DosAttr = p[38];
    item.Crc = ArcZipLe32(p + 16);
    // The mode: a Unix host's own, a DOS host's folder bit (read-only ones
    // included). Any other host, a Unix mode without a type, a type that
    // the name's trailing "/" contradicts, a symbolic link (its target is
    // data) and a Mac resource fork (part of another item) are left to
    // libarchive, which reads those its own way.
    const std::uint32_t external = ArcZipLe32(p + 38);
    switch (ArcZipLe16(p + 4) >> 8) {
    case 3: item.Mode = external >> 16; break;
    case 0:
      if (external & 0x01) return false;
      item.Mode = (external & 0x10) ? (AE_IFDIR | 0775) : (AE_IFREG | 0664);
      break;
    default: return false;
    }
    const std::uint32_t type = item.Mode & AE_IFMT;
    const bool slash = !item.Name.empty() && item.Name.back() == '/';
    if (type == 0 || type == AE_IFLNK || slash != (type == AE_IFDIR) || item.Name.starts_with("__MACOSX/"))
      return false;
    if (item.Offset < 0 || static_cast<std::uint64_t>(item.Offset) >= dirOffset) return false;
    AItems.push_back(std::move(item));
    pos += 46 + nameLen + extraLen + commentLen;
  }
  // In the order of their data, as libarchive meets them (mostly the
  // directory's own order already).
  const auto byOffset = [](const TVfsZipCdItem& A, const TVfsZipCdItem& B) { return A.Offset < B.Offset; };
  if (!std::is_sorted(AItems.begin(), AItems.end(), byOffset))
    std::stable_sort(AItems.begin(), AItems.end(), byOffset);
  for (std::size_t i = 1; i < AItems.size(); ++i)
    if (AItems[i].Offset == AItems[i - 1].Offset) return false;
  return true;
}

TVfsZipFacts VfsZipFactsOfDirectory(const std::vector<TVfsZipCdItem>& AItems)
{
  TVfsZipFacts result;
  result.Entries = static_cast<std::int64_t>(AItems.size());
  for (const TVfsZipCdItem& item : AItems) {
    if (item.Host == 3) result.UnixAttrs = true;
    if (item.Flags & 1) {
      if (item.Method == 99)
        result.Encryption = zeAes;
      else if (result.Encryption == zeNone)
        result.Encryption = zeTraditional;
    }
  }
  return result;
}

TVfsZipArchiveResource::TVfsZipArchiveResource(IVfsEntryEx* AArchiveEntry, TVfsZipKind AKind)
    : TVfsArchiveResource(AArchiveEntry), FKind(AKind), FEditor(*this)
{
  FEditor.KeepOwners = ZipKindIsTar(AKind);
  FEditor.KeepDosAttrs = AKind == zkZip;
  FEditor.SingleStream = VfsZipKindIsStream(AKind);
}

TVfsZipArchiveResource::~TVfsZipArchiveResource()
{
  Finalize();
}

bool TVfsZipArchiveResource::KindIsWritable() const
{
  return ZipKindWriteSetup(FKind) != nullptr;
}

TVfsResourceFeatures TVfsZipArchiveResource::Features()
{
  TVfsResourceFeatures result{vrfDeleteTree, vrfRecursiveRefresh, vrfTouchDir};
  if (!KindIsWritable() || FReadOnlyCopy) result.Include(vrfReadOnly);
  if ((ZipKindIsTar(FKind) && !VfsZipKindIsStream(FKind)) || (FKind == zkZip && FHasUnixAttrs))
    result.Include(vrfUnixAttrs);
  return result;
}

TVfsResourceOperations TVfsZipArchiveResource::Operations()
{
  switch (FKind) {
  case zkZip: {
    TVfsResourceOperations ops = DeclaredOperations - TVfsResourceOperations{vroCreateSymLink, vroSetUnixOwner};
    if (!FHasUnixAttrs) ops.Exclude(vroSetUnixMode);
    return ops;
  }
  case zkTar:
  case zkGzTar:
  case zkBz2Tar:
  case zkXzTar:
  case zkZstdTar: return DeclaredOperations - TVfsResourceOperations{vroSetDOSAttributes};
  case zkGz: return {vroGetFile, vroGetStream, vroPutFile, vroRename, vroSetLastModified};
  case zkBz2:
  case zkXz:
  case zkZstd: return {vroGetFile, vroGetStream, vroPutFile};
  default: return {vroGetFile, vroGetStream};
  }
}

void TVfsZipArchiveResource::ListItems()
{
  const std::string logSpec = ArchiveEntry()->LogSpec();
  const std::string fileName = ArchiveFileName();
  // A working copy the commit cannot replace is opened read-only.
  FReadOnlyCopy = ArchiveEntry()->IsReadOnly() || access(fileName.c_str(), W_OK) != 0;
  FRootPrefix.clear();
  FEncryption = zeNone;
  FListedStamp = ZipFileStamp(fileName);
  struct stat st;
  if (stat(fileName.c_str(), &st) == 0 && st.st_size == 0) {
    // A new archive not written yet: no items.
    FItems.clear();
    FByPath.clear();
    FHasUnixAttrs = true;
    FListed = true;
    return;
  }
  // A zip's directory, read once, serves the listing and the writer's facts.
  std::vector<TVfsZipCdItem> directory;
  const bool direct = FKind == zkZip && VfsZipReadCentralDirectory(fileName, directory);
  TVfsZipFacts facts;
  if (FKind == zkZip) {
    facts = direct ? VfsZipFactsOfDirectory(directory) : VfsZipFactsOf(fileName);
    FEncryption = facts.Encryption;
    FHasUnixAttrs = facts.UnixAttrs;
    if (facts.Entries == 0) {
      // libarchive does not take a zip without members as a zip.
      FItems.clear();
      FByPath.clear();
      FHasUnixAttrs = true;
      FListed = true;
      return;
    }
  }
  TVfsArchiveCapChecker caps(logSpec);
  TZipListReader reader(std::move(directory), direct, fileName, ZipKindSetup(FKind), logSpec,
                        VfsZipKindDisplayName(FKind));
  std::map<std::string, std::uint32_t> owners, groups;
  std::vector<TItem> items;
  items.reserve(reader.Count());
  std::map<std::string, int> byPath;
  std::int64_t index = 0;
  bool samePrefix = true;
  while (archive_entry* e = reader.Next()) {
    caps.CheckItemCount(index + 1);
    if (VfsZipKindIsStream(FKind) && VtLibarchive().filter_count(reader.Handle()) < 2)
      throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid),
                                     {logSpec, VfsZipKindDisplayName(FKind), "not compressed"}));
    TItem item;
    item.Index = index++;
    item.Stored = VfsZipKindIsStream(FKind) ? VfsZipStreamItemName(ArchiveEntry()->Name()) : VfsLaPathName(e);
    caps.CheckName(item.Stored);
    bool isFolder = false;
    item.Canonical.clear();
    for (const std::string& p : VfsArchiveCanonicalPath(item.Stored, &isFolder))
      item.Canonical += (item.Canonical.empty() ? "" : "/") + p;
    const mode_t type = VtLibarchive().entry_filetype(e);
    item.Dir = isFolder || type == AE_IFDIR;
    if (VtLibarchive().entry_size_is_set(e) && !VfsZipKindIsStream(FKind)) item.Size = VtLibarchive().entry_size(e);
    item.Encrypted = VtLibarchive().entry_is_encrypted(e);
    item.MTime = VtLibarchive().entry_mtime_is_set(e) ? VtLibarchive().entry_mtime(e) : 0;
    item.Mode = static_cast<std::uint16_t>(VtLibarchive().entry_mode(e));
    item.Uid = static_cast<std::uint32_t>(VtLibarchive().entry_uid(e));
    item.Gid = static_cast<std::uint32_t>(VtLibarchive().entry_gid(e));
    if (const TVfsZipCdItem* row = reader.Row()) {
      item.DosAttr = row->DosAttr;
      item.HasCrc = row->Method != 99;
      item.Crc = row->Crc;
    } else if (FKind == zkZip) {
      if (const auto dos = facts.DosAttrs.find(item.Stored); dos != facts.DosAttrs.end()) item.DosAttr = dos->second;
      if (const auto crc = facts.Crcs.find(item.Stored); crc != facts.Crcs.end()) {
        item.HasCrc = true;
        item.Crc = crc->second;
      }
    }
    if (const char* u = VtLibarchive().entry_uname_utf8(e)) item.UName = u;
    if (const char* g = VtLibarchive().entry_gname_utf8(e)) item.GName = g;
    if (!VfsZipKindIsStream(FKind) && samePrefix) {
      const std::string prefix = ZipLeadingPrefix(item.Stored);
      if (items.empty())
        FRootPrefix = prefix;
      else if (prefix != FRootPrefix)
        samePrefix = false;
    }
    if (!item.Dir && type == AE_IFLNK) item.LinkPath = VfsLaSymlink(e);
    if (const std::string hard = VfsLaHardlink(e); !hard.empty() && !item.Dir) {
      // A hard link reads an item listed before it, never a file outside.
      item.HardLink = true;
      item.LinkPath = hard;
      const auto it = byPath.find(VfsArchiveCanonicalPathText(hard));
      if (it != byPath.end() && !items[static_cast<std::size_t>(it->second)].Dir &&
          items[static_cast<std::size_t>(it->second)].LinkPath.empty())
        item.Target = it->second;
    }
    ZipTakeStoredOwner(e, item.Uid, item.Gid, owners, groups);
    items.push_back(std::move(item));
    if (!items.back().Canonical.empty()) byPath[items.back().Canonical] = static_cast<int>(items.size() - 1);
    reader.SkipData();
  }
  if (!samePrefix) FRootPrefix.clear();
  if (items.empty()) FHasUnixAttrs = true;
  if (FKind == zkGz && items.size() == 1) items[0].HasCrc = ZipGzipTrailerCrc(fileName, items[0].Crc);
  FItems = std::move(items);
  FByPath = std::move(byPath);
  FListed = true;
  ResolveLinks();
}

void TVfsZipArchiveResource::ResolveLinks()
{
  // Implicit folders: every folder an item path passes through.
  std::map<std::string, bool> folders;
  for (const TItem& item : FItems) {
    std::size_t slash = item.Canonical.find('/');
    while (slash != std::string::npos) {
      folders[item.Canonical.substr(0, slash)] = true;
      slash = item.Canonical.find('/', slash + 1);
    }
    if (item.Dir) folders[item.Canonical] = true;
  }
  for (TItem& item : FItems) {
    if (item.HardLink || item.LinkPath.empty()) continue;
    const std::size_t slash = item.Canonical.rfind('/');
    const std::string from = slash == std::string::npos ? std::string() : item.Canonical.substr(0, slash);
    std::string resolved;
    if (!ZipResolveInside(from, item.LinkPath, resolved)) continue;
    item.Resolved = resolved;
    if (const auto it = FByPath.find(resolved); it != FByPath.end())
      item.Target = it->second;
    else if (folders.count(resolved))
      item.TargetIsDir = true;
  }
  // Chains of links end at an item that is no symbolic link, or break.
  for (TItem& item : FItems) {
    if (item.HardLink || item.Target < 0) continue;
    int target = item.Target;
    int hops = 0;
    while (target >= 0 && !FItems[static_cast<std::size_t>(target)].HardLink &&
           !FItems[static_cast<std::size_t>(target)].LinkPath.empty() && hops++ < ZipMaxLinkHops) {
      const TItem& next = FItems[static_cast<std::size_t>(target)];
      if (next.TargetIsDir) {
        item.TargetIsDir = true;
        target = -1;
        break;
      }
      target = next.Target;
    }
    if (hops > ZipMaxLinkHops) target = -1;
    item.Target = target;
    if (target >= 0 && FItems[static_cast<std::size_t>(target)].Dir) {
      item.TargetIsDir = true;
      item.Target = -1;
    }
  }
}

void TVfsZipArchiveResource::LoadDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx*, bool& ARecursive)
{
  // One pass lists the whole tree, whichever folder was asked for.
  ARecursive = true;
  ListItems();
  const TDateTime hostTime = ArchiveEntry()->LastModified();
  ArchiveEntry()->BeginLoad();
  const auto endLoad = VtOnScopeExit([this] { EndLoadTree(); });
  for (const TItem& item : FItems) {
    if (item.Canonical.empty()) {
      // A name that names the root itself: reported and left out.
      if (AJob)
        AJob->Context()->Log(Format(VtLoadResString(SVfsArcInvalidFilename), {VtUtf8Escaped(item.Stored)}),
                             lmtWarning);
      continue;
    }
    if (item.HardLink && item.Target < 0) {
      // A hard link must name a file listed before it; one to anything
      // else (a file outside the archive) is no item.
      if (AJob)
        AJob->Context()->Log(Format(VtLoadResString(SVfsZipBadHardLink),
                                    {VtUtf8Escaped(item.Stored), VtUtf8Escaped(item.LinkPath)}),
                             lmtWarning);
      continue;
    }
    const bool link = !item.LinkPath.empty() && !item.HardLink;
    const IVfsEntryExRef entry = GetChild(item.Stored, item.Dir ? etDir : link ? etLink : etFile, true);
    if (entry.get() == ArchiveEntry()) continue;
    entry->SetLastModified(item.MTime ? VtUTCToLocalTime(UnixTimeToVtTime(item.MTime)) : hostTime);
    entry->SetUnixMode(item.Mode);
    if (ZipKindIsTar(FKind)) {
      entry->SetUnixOwner(item.Uid);
      entry->SetUnixGroup(item.Gid);
    }
    entry->SetIsEncrypted(item.Encrypted);
    if (item.DosAttr >= 0) entry->SetDosAttr(item.DosAttr);
    if (item.Dir) continue;
    const TItem* data = item.HardLink && item.Target >= 0 ? &FItems[static_cast<std::size_t>(item.Target)] : &item;
    if (!link) {
      entry->SetSize(data->Size);
      // The sum the archive keeps: a comparison by sums reads nothing.
      if (data->HasCrc && !data->Dir) entry->SetCRC32(data->Crc);
      continue;
    }
    entry->SetLinkPath(item.LinkPath);
    const bool broken = item.Target < 0 && !item.TargetIsDir;
    entry->SetIsLinkBroken(broken);
    entry->SetSize(static_cast<std::int64_t>(item.LinkPath.size()));
    if (broken) continue;
    const IVfsEntryExRef target = entry->GetLinkTarget(item.TargetIsDir ? etDir : etFile, true);
    target->SetLinkPath(item.LinkPath);
    if (!item.TargetIsDir) {
      const TItem& t = FItems[static_cast<std::size_t>(item.Target)];
      target->SetSize(t.Size);
      target->SetLastModified(t.MTime ? VtUTCToLocalTime(UnixTimeToVtTime(t.MTime)) : hostTime);
      target->SetUnixMode(t.Mode);
    }
    target->EndUpdate();
  }
}

const TVfsZipArchiveResource::TItem& TVfsZipArchiveResource::DataItem(IVfsEntryEx* AEntry)
{
  // Changed outside since it was listed (rebuilt): its items may lie
  // elsewhere now. (No batch is being written here.)
  if (!FListed || ZipFileStamp(ArchiveFileName()) != FListedStamp) ListItems();
  const std::string path = EntryToPath(AEntry).substr(AEntry == ArchiveEntry() ? 0 : 1);
  // A single stream holds one item, whatever its entry is called.
  const auto it = VfsZipKindIsStream(FKind) && FItems.size() == 1 ? FByPath.begin()
                                                                   : FByPath.find(VfsArchiveCanonicalPathText(path));
  if (it == FByPath.end() || FItems[static_cast<std::size_t>(it->second)].Dir)
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(path)}));
  const TItem& item = FItems[static_cast<std::size_t>(it->second)];
  if (item.LinkPath.empty()) return item;
  if (item.Target < 0)
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(item.LinkPath)}));
  return FItems[static_cast<std::size_t>(item.Target)];
}

void TVfsZipArchiveResource::ExtractWith(const TItem& AItem, TStream& AStream, const std::string& APassword,
                                         std::uint32_t* ACrc)
{
  // The running sum, inverted once complete.
  if (ACrc) *ACrc = 0xFFFFFFFF;
  const std::string logSpec = ArchiveEntry()->LogSpec();
  TVfsLaReader reader(ArchiveFileName(), ZipKindSetup(FKind), logSpec, VfsZipKindDisplayName(FKind), APassword);
  archive_entry* e = nullptr;
  for (std::int64_t index = 0; (e = reader.Next()); ++index)
    if (index == AItem.Index) break;
  if (!e || (!VfsZipKindIsStream(FKind) && !ZipIsStoredName(AItem.Stored, VfsLaPathName(e))))
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(AItem.Stored)}));
  TVfsArchiveCapChecker caps(logSpec);
  caps.BeginItem(AItem.Stored, AItem.Size);
  std::vector<char> buffer(ZipReadChunk);
  std::int64_t stored = reader.StoredBytes();
  for (;;) {
    const std::int64_t n = reader.Read(buffer.data(), buffer.size(), AItem.Stored);
    if (n == 0) {
      if (ACrc) *ACrc ^= 0xFFFFFFFF;
      break;
    }
    const std::int64_t nowStored = reader.StoredBytes();
    caps.AddItemBytes(n, nowStored > stored ? nowStored - stored : 0);
    stored = nowStored;
    AStream.WriteBuffer(buffer.data(), n);
    if (ACrc) *ACrc = CRC32Bit(*ACrc, buffer.data(), static_cast<std::size_t>(n));
  }
}

void TVfsZipArchiveResource::Extract(TResourceJob* AJob, const TItem& AItem, TStream& AStream, std::uint32_t* ACrc)
{
  const std::int64_t start = AStream.Position();
  try {
    if (!AItem.Encrypted) {
      ExtractWith(AItem, AStream, {}, ACrc);
    } else {
      std::string password;
      const std::uint32_t crc = ACrc ? *ACrc : 0;
      for (;;) {
        if (!GetPasswordA(password)) throw EJobCancelled();
        try {
          ExtractWith(AItem, AStream, password, ACrc);
          break;
        } catch (const EDvArchiveError& e) {
          if (!ZipIsPasswordError(e.Message())) throw;
          // A wrong password may have read garbage to the end: none of it counts.
          AStream.SetSize(start);
          AStream.SetPosition(start);
          if (ACrc) *ACrc = crc;
          CheckForCancel(AJob);
        }
      }
      DvWipeString(password);
    }
  } catch (...) {
    // Nothing of a refused item stays behind.
    AStream.SetSize(start);
    throw;
  }
}

void TVfsZipArchiveResource::GetStream(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream)
{
  const TItem* from = nullptr;
  if (ReadsFromEdits(AEntry, from)) {
    DeferGetStream(AJob, AEntry, AStream);
    return;
  }
  const TItem& item = *from;
  const std::int64_t start = AStream->Position();
  std::uint32_t crc = 0;
  Extract(AJob, item, *AStream, &crc);
  if (VfsZipKindIsStream(FKind)) {
    // What a stream holds is known once read (a gzip's trailer sums only
    // its last member).
    AEntry->SetSize(AStream->Position() - start);
    AEntry->SetCRC32(crc);
  }
}

void TVfsZipArchiveResource::GetFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     const std::string& ALocalFile)
{
  const TItem* from = nullptr;
  if (ReadsFromEdits(AEntry, from)) {
    DeferGetFile(AJob, AEntry, ALocalFile);
    return;
  }
  const TItem& item = *from;
  const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(ALocalFile); });
  TVtFileStream file(ALocalFile, fmCreate, 0600);
  std::uint32_t crc = 0;
  Extract(AJob, item, file, &crc);
  if (VfsZipKindIsStream(FKind)) {
    AEntry->SetSize(file.Position());
    AEntry->SetCRC32(crc);
  }
}

// ---------------------------------------------------------------------------
// Writing

bool TVfsZipArchiveResource::ReadsFromEdits(IVfsEntryEx* AEntry, const TItem*& AItem)
{
  if (!FEditor.Edits().Active()) {
    AItem = &DataItem(AEntry);
    return false;
  }
  const TVfsArchiveEditItem& edit = FEditor.ItemOf(AEntry);
  if (edit.Source == aesLocalFile) return true;
  if (edit.Dir || edit.OldIndex < 0 || edit.OldIndex >= static_cast<std::int64_t>(FItems.size()))
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(EntryToPath(AEntry))}));
  // An item kept from the old archive reads from it until the commit.
  const TItem& item = FItems[static_cast<std::size_t>(edit.OldIndex)];
  if (item.LinkPath.empty()) {
    AItem = &item;
  } else {
    if (item.Target < 0)
      throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(item.LinkPath)}));
    AItem = &FItems[static_cast<std::size_t>(item.Target)];
  }
  return false;
}

void TVfsZipArchiveResource::BeginWrite(TResourceJob* AJob)
{
  if (!KindIsWritable()) throw EResourceError(VtLoadResString(SVfsArcReadOnly));
  if (!FListed) ListItems();
  if (!FEditor.Edits().Active()) {
    std::vector<TVfsArchiveEditItem> items;
    items.reserve(FItems.size());
    for (const TItem& item : FItems) {
      TVfsArchiveEditItem edit;
      edit.Name = item.Stored;
      edit.Source = aesOld;
      edit.OldIndex = item.Index;
      edit.Dir = item.Dir;
      edit.MTime = item.MTime;
      edit.Mode = item.Mode;
      edit.Uid = item.Uid;
      edit.Gid = item.Gid;
      edit.UName = item.UName;
      edit.GName = item.GName;
      if (item.HardLink) edit.HardLink = item.LinkPath;
      edit.DosAttr = item.DosAttr;
      items.push_back(std::move(edit));
    }
    FEditor.Edits().Begin(std::move(items));
    FEditor.RootPrefix = FRootPrefix;
  }
  if (FKind != zkZip || FEncryption == zeNone || !FWritePassword.empty()) return;
  // The rewrite decrypts and encrypts again with the archive's password:
  // asked (once per archive) before anything changes.
  const auto encrypted = std::find_if(FItems.begin(), FItems.end(), [](const TItem& I) { return I.Encrypted; });
  std::string password;
  for (;;) {
    if (!GetPasswordA(password)) {
      DvWipeString(password);
      throw EJobCancelled();
    }
    if (encrypted == FItems.end()) break;
    try {
      TVfsLaReader reader(ArchiveFileName(), ZipKindSetup(FKind), ArchiveEntry()->LogSpec(),
                          VfsZipKindDisplayName(FKind), password);
      archive_entry* e = nullptr;
      for (std::int64_t index = 0; (e = reader.Next()); ++index)
        if (index == encrypted->Index) break;
      char probe[512];
      if (e) reader.Read(probe, sizeof probe, encrypted->Stored);
      break;
    } catch (const EDvArchiveError& e) {
      if (!ZipIsPasswordError(e.Message())) {
        DvWipeString(password);
        throw;
      }
      CheckForCancel(AJob);
    }
  }
  FWritePassword = std::move(password);
}

void TVfsZipArchiveResource::PutFile(TJobConnection*, TResourceJob* AJob, const std::string& ALocalFile,
                                     IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  CheckOp(vroPutFile);
  VfsCheckEntryName(AName);
  BeginWrite(AJob);
  if (VfsZipKindIsStream(FKind)) {
    // One stream: only its own file can be replaced.
    IVfsEntryExRef existing;
    const bool ownName = FEditor.Edits().Items().empty() ? AName == VfsZipStreamItemName(ArchiveEntry()->Name())
                                                         : ADestDir->FindChild(AName, existing, false);
    if (ADestDir != ArchiveEntry() || !ownName) throw EUnsupportedResourceOp();
  }
  FEditor.PutFile(ADestDir, AName, ALocalFile, false, ATemplate, FEncryption != zeNone);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::MakeDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* ADestDir,
                                     const std::string& AName, IVfsEntry* ATemplate, TVfsCopyOptions)
{
  CheckOp(vroMakeDir);
  VfsCheckEntryName(AName);
  BeginWrite(AJob);
  FEditor.MakeDir(ADestDir, AName, ATemplate);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::CreateSymLink(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* ADestDir,
                                           const std::string& AName, const std::string& ATarget, IVfsEntry* ATemplate)
{
  CheckOp(vroCreateSymLink);
  VfsCheckEntryName(AName);
  if (ATarget.empty()) throw EResourceError(VtLoadResString(SVfsTargetFilenameInvalid));
  BeginWrite(AJob);
  FEditor.CreateSymLink(ADestDir, AName, ATarget, ATemplate);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::DeleteFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool)
{
  CheckOp(vroDeleteFile);
  BeginWrite(AJob);
  FEditor.Delete(AEntry, false);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::RemoveDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, bool)
{
  CheckOp(vroRemoveDir);
  BeginWrite(AJob);
  FEditor.Delete(AEntry, true);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::Rename(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                    const std::string& ANewName)
{
  CheckOp(vroRename);
  BeginWrite(AJob);
  const IVfsEntryExRef parent = AEntry->ParentEx();
  if (!parent) throw EResourceError(VtLoadResString(SVfsTargetFilenameInvalid));
  FEditor.Move(AEntry, parent.get(), ANewName);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::MoveTo(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
                                    const std::string& ANewName)
{
  CheckOp(vroMoveTo);
  BeginWrite(AJob);
  FEditor.Move(AEntry, ADestDir, ANewName.empty() ? AEntry->Name() : ANewName);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::SetDOSAttributes(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                              std::int32_t AAttr)
{
  CheckOp(vroSetDOSAttributes);
  BeginWrite(AJob);
  FEditor.SetDosAttributes(AEntry, AAttr);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::SetLastModified(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                             TDateTime ATime)
{
  CheckOp(vroSetLastModified);
  BeginWrite(AJob);
  FEditor.SetLastModified(AEntry, ATime);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::SetUnixMode(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                         std::uint16_t AMode)
{
  CheckOp(vroSetUnixMode);
  BeginWrite(AJob);
  FEditor.SetUnixMode(AEntry, AMode);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::SetUnixOwner(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                          std::uint32_t AOwner, std::uint32_t AGroup)
{
  CheckOp(vroSetUnixOwner);
  BeginWrite(AJob);
  FEditor.SetUnixOwner(AEntry, AOwner, AGroup);
  AJob->CompletedPendingCommit();
}

void TVfsZipArchiveResource::CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs)
{
  if (FEditor.Edits().Active()) {
    TVfsArchiveRewrite rewrite;
    rewrite.FileName = ArchiveFileName();
    rewrite.OldIsEmpty = FItems.empty();
    rewrite.ReadSetup = ZipKindSetup(FKind);
    rewrite.WriteSetup = ZipKindWriteSetup(FKind);
    rewrite.ArchiveName = ArchiveEntry()->LogSpec();
    rewrite.KindName = VfsZipKindDisplayName(FKind);
    rewrite.SingleStream = VfsZipKindIsStream(FKind);
    rewrite.ZipDosAttrs = FKind == zkZip;
    if (FKind == zkZip && FEncryption != zeNone) {
      // Encrypted again, in the same method, with the archive's password.
      rewrite.WriteOptions = FEncryption == zeAes ? "zip:encryption=aes256" : "zip:encryption=zipcrypt";
      rewrite.Passphrase = FWritePassword;
    }
    DvWipeString(FWritePassword);
    FEditor.Commit(AConnection, AJobs, rewrite, [this, AConnection] {
      FListed = false;
      if (VfsZipKindIsStream(FKind)) {
        // The entry keeps the name it was given; the one item is found
        // whatever it is called.
        ListItems();
      } else {
        // The table and the tree from the new archive (links resolved again).
        bool recursive = true;
        LoadDir(AConnection, nullptr, ArchiveEntry(), recursive);
      }
    });
  }
  TVfsArchiveResource::CommitChanges(AConnection, AJobs);
}

void TVfsZipArchiveResource::WriteEmptyArchive(TStream& AStream)
{
  // A single stream starts as an empty file; the first put writes it.
  if (VfsZipKindIsStream(FKind)) return;
  if (const TVfsLaWriteSetup setup = ZipKindWriteSetup(FKind)) VfsArchiveWriteEmpty(setup, AStream);
}

namespace {

struct TZipKindRow {
  const char* Name;
  const char* Masks;
  TVfsZipKind Kind;
  bool CanCreate = false;
};

// Matching order: the first kind whose masks match wins.
constexpr TZipKindRow ZipKindRows[] = {
    {"Zip", "*.zip;*.zipx;*.jar;*.ear;*.war;*.dvpkg", zkZip, true},
    {"BZipped Tar", "*.tbz;*.tbz2;*.tar.bz2", zkBz2Tar, true},
    {"BZip", "*.bz;*.bz2", zkBz2},
    {"GZipped Tar", "*.tgz;*.tar.gz", zkGzTar, true},
    {"GZip", "*.gz", zkGz, true},
    {"Tar", "*.tar", zkTar, true},
    {"Xz Tar", "*.txz;*.tar.xz", zkXzTar, true},
    {"Xz", "*.xz", zkXz, true},
    {"LZMA Tar", "*.tlz;*.tar.lzma", zkLzmaTar},
    {"LZMA", "*.lzma", zkLzma},
    {"Zstd Tar", "*.tzst;*.tar.zst", zkZstdTar, true},
    {"Zstd", "*.zst", zkZstd},
    {"Compressed Tar", "*.taz;*.tar.Z", zkZTar},
    {"Compress", "*.Z", zkZ},
};

} // namespace

std::vector<int> VfsRegisterZipArchiveKinds(TVfsManager& AManager)
{
  std::vector<int> indexes;
  for (const TZipKindRow& row : ZipKindRows) {
    const TVfsZipKind kind = row.Kind;
    indexes.push_back(AManager.RegisterArchiveResource(
        row.Name, row.Masks,
        [kind](IVfsEntryEx* AEntry, void*) -> std::unique_ptr<TVfsResource> {
          return std::make_unique<TVfsZipArchiveResource>(AEntry, kind);
        },
        nullptr, row.CanCreate ? TVfsArchiveResourceFlags{arfCanCreate} : TVfsArchiveResourceFlags{}));
  }
  return indexes;
}

void VfsUnregisterZipArchiveKinds(TVfsManager& AManager, const std::vector<int>& AIndexes)
{
  for (auto it = AIndexes.rbegin(); it != AIndexes.rend(); ++it) AManager.UnregisterArchiveResource(*it);
}
