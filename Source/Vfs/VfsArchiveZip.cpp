#include "VfsArchiveZip.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsArchiveLibarchive.h"
#include "VfsManagerImpl.h"
#include "VfsUnixAttrs.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstring>
#include <string_view>

namespace {

constexpr TVtResourceString SVfsZipBadHardLink{"vfsarchivezip.sbadhardlink",
                                               "%0:s is a hard link to %1:s, which the archive does not hold before it"};

// Links followed one after the other before a link counts as broken.
constexpr int ZipMaxLinkHops = 40;
// Bytes per read of an item's data.
constexpr std::size_t ZipReadChunk = 1 << 16;

void ZipSetupZip(archive* A)
{
  archive_read_support_format_zip_seekable(A);
}
void ZipSetupTar(archive* A)
{
  archive_read_support_format_tar(A);
}
void ZipSetupGzTar(archive* A)
{
  archive_read_support_format_tar(A);
  archive_read_support_filter_gzip(A);
}
void ZipSetupBz2Tar(archive* A)
{
  archive_read_support_format_tar(A);
  archive_read_support_filter_bzip2(A);
}
void ZipSetupXzTar(archive* A)
{
  archive_read_support_format_tar(A);
  archive_read_support_filter_xz(A);
}
void ZipSetupLzmaTar(archive* A)
{
  archive_read_support_format_tar(A);
  archive_read_support_filter_lzma(A);
}
void ZipSetupZstdTar(archive* A)
{
  archive_read_support_format_tar(A);
  archive_read_support_filter_zstd(A);
}
void ZipSetupZTar(archive* A)
{
  archive_read_support_format_tar(A);
  archive_read_support_filter_compress(A);
}
void ZipSetupGz(archive* A)
{
  archive_read_support_format_raw(A);
  archive_read_support_filter_gzip(A);
}
void ZipSetupBz2(archive* A)
{
  archive_read_support_format_raw(A);
  archive_read_support_filter_bzip2(A);
}
void ZipSetupXz(archive* A)
{
  archive_read_support_format_raw(A);
  archive_read_support_filter_xz(A);
}
void ZipSetupLzma(archive* A)
{
  archive_read_support_format_raw(A);
  archive_read_support_filter_lzma(A);
}
void ZipSetupZstd(archive* A)
{
  archive_read_support_format_raw(A);
  archive_read_support_filter_zstd(A);
}
void ZipSetupZ(archive* A)
{
  archive_read_support_format_raw(A);
  archive_read_support_filter_compress(A);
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
std::uint32_t ZipStoredOwnerId(const char* AUtf8Name, const char* AName, la_int64_t AId,
                               std::map<std::string, std::uint32_t>& AKnown,
                               std::uint32_t (*ANameToId)(std::string_view))
{
  if (AUtf8Name) AName = AUtf8Name;
  if (!AName || !*AName) return static_cast<std::uint32_t>(AId);
  const auto [it, added] = AKnown.try_emplace(AName, 0);
  if (added) it->second = ANameToId(it->first);
  return it->second;
}

bool ZipIsPasswordError(const std::string& AText)
{
  return AText.find("assphrase") != std::string::npos;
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

TVfsZipArchiveResource::TVfsZipArchiveResource(IVfsEntryEx* AArchiveEntry, TVfsZipKind AKind)
    : TVfsArchiveResource(AArchiveEntry), FKind(AKind)
{
}

TVfsZipArchiveResource::~TVfsZipArchiveResource()
{
  Finalize();
}

TVfsResourceFeatures TVfsZipArchiveResource::Features()
{
  TVfsResourceFeatures result{vrfReadOnly, vrfRecursiveRefresh};
  if (FKind != zkZip && !VfsZipKindIsStream(FKind)) result.Include(vrfUnixAttrs);
  return result;
}

void TVfsZipArchiveResource::ListItems()
{
  const std::string logSpec = ArchiveEntry()->LogSpec();
  TVfsArchiveCapChecker caps(logSpec);
  TVfsLaReader reader(ArchiveFileName(), ZipKindSetup(FKind), logSpec, VfsZipKindDisplayName(FKind));
  std::vector<TItem> items;
  std::map<std::string, int> byPath;
  std::map<std::string, std::uint32_t> owners, groups;
  std::int64_t index = 0;
  while (archive_entry* e = reader.Next()) {
    caps.CheckItemCount(index + 1);
    if (VfsZipKindIsStream(FKind) && archive_filter_count(reader.Handle()) < 2)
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
    const mode_t type = archive_entry_filetype(e);
    item.Dir = isFolder || type == AE_IFDIR;
    if (archive_entry_size_is_set(e) && !VfsZipKindIsStream(FKind)) item.Size = archive_entry_size(e);
    item.Encrypted = archive_entry_is_encrypted(e);
    item.MTime = archive_entry_mtime_is_set(e) ? archive_entry_mtime(e) : 0;
    item.Mode = static_cast<std::uint16_t>(archive_entry_mode(e));
    item.Uid = ZipStoredOwnerId(archive_entry_uname_utf8(e), archive_entry_uname(e), archive_entry_uid(e), owners,
                                StrToUnixOwner);
    item.Gid = ZipStoredOwnerId(archive_entry_gname_utf8(e), archive_entry_gname(e), archive_entry_gid(e), groups,
                                StrToUnixGroup);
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
    items.push_back(std::move(item));
    if (!items.back().Canonical.empty()) byPath[items.back().Canonical] = static_cast<int>(items.size() - 1);
    archive_read_data_skip(reader.Handle());
  }
  FItems = std::move(items);
  FByPath = std::move(byPath);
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
  try {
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
      if (item.Dir) continue;
      const TItem* data = item.HardLink && item.Target >= 0 ? &FItems[static_cast<std::size_t>(item.Target)] : &item;
      if (!link) {
        entry->SetSize(data->Size);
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
  } catch (...) {
    EndLoadTree();
    throw;
  }
  EndLoadTree();
}

const TVfsZipArchiveResource::TItem& TVfsZipArchiveResource::DataItem(IVfsEntryEx* AEntry)
{
  if (FItems.empty()) ListItems();
  const std::string path = EntryToPath(AEntry).substr(AEntry == ArchiveEntry() ? 0 : 1);
  const auto it = FByPath.find(VfsArchiveCanonicalPathText(path));
  if (it == FByPath.end() || FItems[static_cast<std::size_t>(it->second)].Dir)
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(path)}));
  const TItem& item = FItems[static_cast<std::size_t>(it->second)];
  if (item.LinkPath.empty()) return item;
  if (item.Target < 0)
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(item.LinkPath)}));
  return FItems[static_cast<std::size_t>(item.Target)];
}

void TVfsZipArchiveResource::ExtractWith(const TItem& AItem, TStream& AStream, const std::string& APassword)
{
  const std::string logSpec = ArchiveEntry()->LogSpec();
  TVfsLaReader reader(ArchiveFileName(), ZipKindSetup(FKind), logSpec, VfsZipKindDisplayName(FKind), APassword);
  archive_entry* e = nullptr;
  for (std::int64_t index = 0; (e = reader.Next()); ++index)
    if (index == AItem.Index) break;
  if (!e || (!VfsZipKindIsStream(FKind) && VfsLaPathName(e) != AItem.Stored))
    throw EDvCantFindFile(Format(VtLoadResString(SVfsArcCantFind), {VtUtf8Escaped(AItem.Stored)}));
  TVfsArchiveCapChecker caps(logSpec);
  caps.BeginItem(AItem.Stored, AItem.Size);
  std::vector<char> buffer(ZipReadChunk);
  std::int64_t stored = reader.StoredBytes();
  for (;;) {
    const std::int64_t n = reader.Read(buffer.data(), buffer.size(), AItem.Stored);
    if (n == 0) break;
    const std::int64_t nowStored = reader.StoredBytes();
    caps.AddItemBytes(n, nowStored > stored ? nowStored - stored : 0);
    stored = nowStored;
    AStream.WriteBuffer(buffer.data(), n);
  }
}

void TVfsZipArchiveResource::Extract(TResourceJob* AJob, const TItem& AItem, TStream& AStream)
{
  const std::int64_t start = AStream.Position();
  try {
    if (!AItem.Encrypted) {
      ExtractWith(AItem, AStream, {});
    } else {
      std::string password;
      for (;;) {
        if (!GetPasswordA(password)) throw EJobCancelled();
        try {
          ExtractWith(AItem, AStream, password);
          break;
        } catch (const EDvArchiveError& e) {
          if (!ZipIsPasswordError(e.Message())) throw;
          AStream.SetSize(start);
          AStream.SetPosition(start);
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
  const TItem& item = DataItem(AEntry);
  const std::int64_t start = AStream->Position();
  Extract(AJob, item, *AStream);
  if (VfsZipKindIsStream(FKind)) AEntry->SetSize(AStream->Position() - start);
}

void TVfsZipArchiveResource::GetFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                     const std::string& ALocalFile)
{
  const TItem& item = DataItem(AEntry);
  try {
    TVtFileStream file(ALocalFile, fmCreate, 0600);
    Extract(AJob, item, file);
    if (VfsZipKindIsStream(FKind)) AEntry->SetSize(file.Position());
  } catch (...) {
    VtDeleteFile(ALocalFile);
    throw;
  }
}

namespace {

struct TZipKindRow {
  const char* Name;
  const char* Masks;
  TVfsZipKind Kind;
};

// Matching order: the first kind whose masks match wins.
constexpr TZipKindRow ZipKindRows[] = {
    {"Zip", "*.zip;*.zipx;*.jar;*.ear;*.war;*.dvpkg", zkZip},
    {"BZipped Tar", "*.tbz;*.tbz2;*.tar.bz2", zkBz2Tar},
    {"BZip", "*.bz;*.bz2", zkBz2},
    {"GZipped Tar", "*.tgz;*.tar.gz", zkGzTar},
    {"GZip", "*.gz", zkGz},
    {"Tar", "*.tar", zkTar},
    {"Xz Tar", "*.txz;*.tar.xz", zkXzTar},
    {"Xz", "*.xz", zkXz},
    {"LZMA Tar", "*.tlz;*.tar.lzma", zkLzmaTar},
    {"LZMA", "*.lzma", zkLzma},
    {"Zstd Tar", "*.tzst;*.tar.zst", zkZstdTar},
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
        nullptr, {}));
  }
  return indexes;
}

void VfsUnregisterZipArchiveKinds(TVfsManager& AManager, const std::vector<int>& AIndexes)
{
  for (auto it = AIndexes.rbegin(); it != AIndexes.rend(); ++it) AManager.UnregisterArchiveResource(*it);
}
