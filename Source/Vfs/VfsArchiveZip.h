// Zip files, tar files, the single compressed streams (gzip, bzip2, xz, lzma,
// zstd, compress) and the tar files compressed with them, as folders, read
// through libarchive. Each kind enables only its own format and filter.
//
// The listing reads every item header once (a zip's from its central
// directory where VfsZipReadCentralDirectory takes it) and keeps a table of
// items by their canonical path (VfsArchiveCanonicalPath): reads look items
// up there and read them in a new pass over the file. Tar items take their
// owner and group from the stored names where there are any (the user
// database's ids, else synthetic ones), else the stored numbers. A single
// stream lists one file named after the archive without its extension
// ("notes.txt.gz" holds "notes.txt"; ".tgz", ".tbz", ".tbz2", ".txz" and
// ".tzst" become ".tar").
//
// Links: a symbolic link is followed only to an item of the same archive
// (its target taken relative to the link's folder, never leaving the root);
// any other is a broken link and reads nothing. A hard link must name an
// item listed before it and reads that item's data; any other is a broken
// link. Modes keep the stored bits; copies out of the archive set
// permission bits only and never apply owners (the local copy's rule for
// entries of other stores).
//
// Every read checks the decompression caps (TVfsArchiveCapChecker) as data
// comes out, and a read that fails deletes the file it was writing.
//
// Writing (zip, tar and its gzip, bzip2, xz and zstd forms; gzip, bzip2, xz
// and zstd streams): an operation changes the batch's edit list
// (TVfsArchiveEdits) and the entry tree at once and ends pending commit;
// the commit rewrites the archive (VfsArchiveRewrite) and lists it again, or
// on failure leaves it as it was and lists the tree from it again. A read of
// an item added or replaced in the batch waits for the commit. New items are
// stored under their folder's stored name (a tar whose names all start with
// "./" keeps that prefix). A zip with encrypted items is written encrypted
// again, in the same method, with the archive's password, which a write asks
// for first. libarchive writes every zip item with Unix attributes, so a zip
// carries them after its first commit; a zip item's DOS attributes are
// kept, and set, in the low byte of its external attributes.
#pragma once

#include "VfsArchive.h"
#include "VfsArchiveWrite.h"

#include <atomic>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TVfsManager;

enum TVfsZipKind : std::uint8_t {
  zkZip,
  zkTar,
  zkGzTar,
  zkBz2Tar,
  zkXzTar,
  zkLzmaTar,
  zkZstdTar,
  zkZTar,
  zkGz,
  zkBz2,
  zkXz,
  zkLzma,
  zkZstd,
  zkZ,
};

// The kind's display name in messages ("zip", "gzip", ...).
std::string VfsZipKindDisplayName(TVfsZipKind AKind);
// The kind holds one compressed stream, not a tar or zip.
bool VfsZipKindIsStream(TVfsZipKind AKind);
// The name of the one file a single stream called AArchiveName holds.
std::string VfsZipStreamItemName(const std::string& AArchiveName);

// One record of a zip file's central directory, as the listing takes it.
struct TVfsZipCdItem {
  std::string Name;          // as stored
  std::int64_t Offset = 0;   // of the item's local header
  std::int64_t Size = 0;
  std::int64_t Packed = 0;   // stored bytes
  std::int64_t MTime = 0;    // Unix seconds, UTC
  std::uint32_t Mode = 0;    // with the type bits
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  bool Encrypted = false;
  std::uint8_t Host = 0;     // the system that made the item (3: Unix)
  std::uint16_t Flags = 0;   // general purpose flags
  std::uint16_t Method = 0;  // compression method (99: AES)
  std::uint8_t DosAttr = 0;  // low byte of the external attributes
  std::uint32_t Crc = 0;     // CRC-32 of the content (0 for AES items, which keep none)
};
// The items of a zip file's central directory in the order of their data,
// with the names, sizes, times, modes and ids libarchive reports for them,
// read without a pass over every local header. False for what libarchive
// reads instead: no zip, volumes, an archive behind a prefix, symbolic links
// (their targets are data), Unicode path fields, Mac resource forks, and
// modes it would have to guess (hosts other than Unix and DOS, DOS
// read-only items, types the name contradicts).
bool VfsZipReadCentralDirectory(const std::string& AFileName, std::vector<TVfsZipCdItem>& AItems);
// What VfsZipFactsOf tells of the same file, from the items read (without
// DosAttrs: each item carries its own).
TVfsZipFacts VfsZipFactsOfDirectory(const std::vector<TVfsZipCdItem>& AItems);

class TVfsZipArchiveResource : public TVfsArchiveResource {
public:
  TVfsZipArchiveResource(IVfsEntryEx* AArchiveEntry, TVfsZipKind AKind);
  ~TVfsZipArchiveResource() override;

  static constexpr TVfsResourceOperations DeclaredOperations{
      vroCreateSymLink, vroDeleteFile,      vroGetFile,  vroGetStream,     vroMakeDir,
      vroMoveTo,        vroPutFile,         vroRemoveDir, vroRename,       vroSetDOSAttributes,
      vroSetLastModified, vroSetUnixMode,   vroSetUnixOwner};
  // The declared set narrowed to the kind's.
  TVfsResourceOperations Operations() override;
  TVfsResourceFeatures Features() override;

  void CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs) override;

  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
               const std::string& ALocalFile) override;
  void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override;

  void CreateSymLink(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                     const std::string& ATarget, IVfsEntry* ATemplate) override;
  void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
               IVfsEntry* ATemplate, TVfsCopyOptions AOptions) override;
  void MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
              const std::string& ANewName) override;
  void PutFile(TJobConnection* AConnection, TResourceJob* AJob, const std::string& ALocalFile, IVfsEntryEx* ADestDir,
               const std::string& AName, IVfsEntry* ATemplate) override;
  void RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
              const std::string& ANewName) override;
  void SetDOSAttributes(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                        std::int32_t AAttr) override;
  void SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime) override;
  void SetUnixMode(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint16_t AMode) override;
  void SetUnixOwner(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint32_t AOwner,
                    std::uint32_t AGroup) override;

  TVfsZipKind Kind() const { return FKind; }
  // The shared prefix ("./") of every stored name, kept for new items.
  const std::string& RootPrefix() const { return FRootPrefix; }

protected:
  void WriteEmptyArchive(TStream& AStream) override;

private:
  struct TItem {
    std::string Stored;     // the name as the archive stores it
    std::string Canonical;  // canonical path, "/"-joined
    std::int64_t Index = 0; // position in the archive
    std::int64_t Size = -1;
    bool Dir = false;
    bool Encrypted = false;
    std::int64_t MTime = 0; // Unix seconds, UTC; 0: none
    std::uint16_t Mode = 0; // with the type bits
    std::uint32_t Uid = 0;
    std::uint32_t Gid = 0;
    std::string UName;
    std::string GName;
    std::int32_t DosAttr = -1;  // zip: low byte of the external attributes
    bool HasCrc = false;    // zip, gzip: the archive keeps the content's CRC-32
    std::uint32_t Crc = 0;
    std::string LinkPath;   // link target as stored
    bool HardLink = false;
    std::string Resolved;   // a symbolic link's target inside the archive
    int Target = -1;        // the item a link reads, -1: broken, none or a folder
    bool TargetIsDir = false;
  };

  void ListItems();
  void ResolveLinks();
  // The item an entry's data comes from (links followed).
  const TItem& DataItem(IVfsEntryEx* AEntry);
  // ACrc, when given, receives the CRC-32 of what was extracted.
  void Extract(TResourceJob* AJob, const TItem& AItem, TStream& AStream, std::uint32_t* ACrc = nullptr);
  void ExtractWith(const TItem& AItem, TStream& AStream, const std::string& APassword, std::uint32_t* ACrc);

  // Writing.
  bool KindIsWritable() const;
  // Before a write: the edit list started, a zip's password known.
  void BeginWrite(TResourceJob* AJob);
  // Whether a read of AEntry waits for the commit; else AItem is what it reads.
  bool ReadsFromEdits(IVfsEntryEx* AEntry, const TItem*& AItem);

  const TVfsZipKind FKind;
  std::vector<TItem> FItems;
  std::map<std::string, int> FByPath;  // canonical path -> last item of that path
  bool FListed = false;
  std::string FRootPrefix;
  std::atomic<bool> FHasUnixAttrs{false};
  std::atomic<bool> FReadOnlyCopy{false};
  // The working copy's file as the table was read from it (device, inode,
  // size, modification and change times): a read after it changed reads
  // the table again, so it never takes an item by a position it no longer
  // has.
  std::vector<std::int64_t> FListedStamp;
  TVfsZipEncryption FEncryption = zeNone;
  std::string FWritePassword;  // wiped after each commit
  TVfsArchiveEditor FEditor;
};
static_assert(VfsOverriddenOperations<TVfsZipArchiveResource>() == TVfsZipArchiveResource::DeclaredOperations);

// Registers the kinds with AManager in matching order (a name ending in
// ".tar.gz" opens as a gzipped tar, one ending only in ".gz" as a stream);
// answers their indexes, last first, for UnregisterZipArchiveKinds.
std::vector<int> VfsRegisterZipArchiveKinds(TVfsManager& AManager);
void VfsUnregisterZipArchiveKinds(TVfsManager& AManager, const std::vector<int>& AIndexes);
