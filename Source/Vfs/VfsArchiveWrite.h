// Writing archives through libarchive, shared by the writable archive kinds.
//
// libarchive cannot change an archive in place. A kind keeps the batch's
// changes as an edit list of output items (TVfsArchiveEdits) beside its table
// of the archive's items, changing the entry tree at once; the commit writes
// the whole archive again (VfsArchiveRewrite): one pass over the old working
// copy copies the data of the items kept, the added and replaced items come
// from their local files, all into a temporary file beside the working copy
// (0600, TVfsArchiveCommitFile), which is flushed and renamed over the copy
// only once complete. A failure or a cancel removes the temporary file and
// leaves the archive byte for byte as it was.
//
// Names written are never absolute and never climb with "..": an item whose
// stored name would leave the archive's root is written under its canonical
// path (VfsArchiveCanonicalPath).
#pragma once

#include "VfsArchive.h"
#include "VfsArchiveLibarchive.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct archive;
struct archive_entry;

inline constexpr TVtResourceString SVfsArcWriteFailed{"vfsarchivewrite.swritefailed", "Error writing %0:s: %1:s"};
inline constexpr TVtResourceString SVfsArcItemExists{"vfsarchivewrite.sitemexists", "%s already exists in the archive"};

// Chooses a kind's format, filters and options on a new write handle.
using TVfsLaWriteSetup = void (*)(archive* AArchive);

// The writing side of TVfsLaReader: one new archive written to a descriptor
// (not owned); not shared between threads. Names are taken as UTF-8.
// Failures raise EDvArchiveError with libarchive's text.
class TVfsLaWriter {
public:
  // AArchiveName as messages show it. AOptions: libarchive's option text
  // ("zip:encryption=aes256"); APassphrase encrypts the items when the
  // options ask for encryption.
  TVfsLaWriter(int AFd, TVfsLaWriteSetup ASetup, const std::string& AArchiveName, const std::string& AOptions = {},
               const std::string& APassphrase = {});
  ~TVfsLaWriter();
  TVfsLaWriter(const TVfsLaWriter&) = delete;
  TVfsLaWriter& operator=(const TVfsLaWriter&) = delete;

  void WriteHeader(archive_entry* AEntry);
  void WriteData(const void* ABuffer, std::size_t ACount);
  // Writes the archive's end; the writer takes nothing more.
  void Close();
  archive* Handle() const { return FArchive; }

private:
  [[noreturn]] void Failed();

  archive* FArchive = nullptr;
  void* FOldLocale = nullptr;
  std::string FArchiveName;
  bool FClosed = false;
};

// A new file beside AFileName (0600) that replaces it once complete: Commit
// flushes it and puts it in place with VtReplaceFile (the old file's mode
// and owner; a link to it keeps linking). Freed without Commit, the file is
// removed.
class TVfsArchiveCommitFile {
public:
  explicit TVfsArchiveCommitFile(std::string AFileName);
  ~TVfsArchiveCommitFile();
  TVfsArchiveCommitFile(const TVfsArchiveCommitFile&) = delete;
  TVfsArchiveCommitFile& operator=(const TVfsArchiveCommitFile&) = delete;

  int Fd() const { return FFd; }
  const std::string& TempName() const { return FTempName; }
  void Commit();

private:
  std::string FFileName;
  std::string FTempName;
  int FFd = -1;
  bool FDone = false;
};

// Where an output item's data comes from.
enum TVfsArchiveEditSource : std::uint8_t {
  aesOld,        // the old archive's item OldIndex (header position)
  aesLocalFile,  // LocalFile, read at commit
  aesNone,       // a folder or a link: no data
};

// One item of the archive being written.
struct TVfsArchiveEditItem {
  std::string Name;       // stored name to write
  std::string Canonical;  // VfsArchiveCanonicalPathText(Name)
  TVfsArchiveEditSource Source = aesNone;
  std::int64_t OldIndex = -1;  // position among the old archive's headers; -1: new
  std::string LocalFile;
  bool OwnsLocalFile = false;  // a private copy, deleted with the edits
  bool Dir = false;
  bool Changed = false;        // header fields below replace the old header's
  std::int64_t MTime = 0;      // Unix seconds, UTC
  std::uint16_t Mode = 0;      // with the type bits
  std::uint32_t Uid = 0;
  std::uint32_t Gid = 0;
  std::string UName;
  std::string GName;
  std::string Symlink;         // target of a new symbolic link
  std::string HardLink;        // a hard link: the stored name of the item whose data it shares
  std::int32_t DosAttr = -1;   // zip: the DOS attributes (low byte); -1: as the writer sets them
};

// A batch's edits of one archive: the items the commit writes, in order
// (the kept items in their old order, new ones after them).
class TVfsArchiveEdits {
public:
  TVfsArchiveEdits() = default;
  ~TVfsArchiveEdits();
  TVfsArchiveEdits(const TVfsArchiveEdits&) = delete;
  TVfsArchiveEdits& operator=(const TVfsArchiveEdits&) = delete;

  bool Active() const { return FActive; }
  // Starts a batch from the old archive's items (empty for an empty one).
  void Begin(std::vector<TVfsArchiveEditItem> AItems);
  // Ends the batch: deletes the private copies, forgets the items.
  void Clear();

  std::vector<TVfsArchiveEditItem>& Items() { return FItems; }
  // The last item whose canonical path is APath; nullptr when none.
  TVfsArchiveEditItem* Find(const std::string& APath);
  // Appends AItem (its Canonical filled in).
  TVfsArchiveEditItem& Add(TVfsArchiveEditItem AItem);
  // Removes the items at APath and, with ATree, every item below it. A
  // file that hard links share hands its data to the first of them.
  void Remove(const std::string& APath, bool ATree);
  // Gives the item at AOld and every item below it the stored name that
  // ANewStored (the new path's stored form) leads, and the hard links to
  // them the new names. ANewStored never ends with "/".
  void Move(const std::string& AOld, const std::string& ANewStored);
  // Whether some item lies at APath or below it.
  bool Exists(const std::string& APath);

  // The stored form of the folder APath (canonical, "" for the root), for
  // names of new items inside it: a folder item's own stored name, else its
  // parent's stored form and its own name, else ARootPrefix at the root.
  // Ends with "/" unless empty.
  std::string StoredFolder(const std::string& APath, const std::string& ARootPrefix);

private:
  std::vector<TVfsArchiveEditItem> FItems;
  bool FActive = false;
};

struct TVfsArchiveRewrite;

// The write operations every writable kind shares, on its edit list and
// the entry tree at once, for the resource AResource (on its connection
// thread). The kind checks its operation, starts the edit list
// (Edits().Begin) and marks the job pending commit; the editor keeps the
// list and the tree in step.
class TVfsArchiveEditor {
public:
  explicit TVfsArchiveEditor(TVfsArchiveResource& AResource) : FResource(AResource) {}

  TVfsArchiveEdits& Edits() { return FEdits; }
  // The prefix ("./") of new items at the top; see StoredFolder.
  std::string RootPrefix;
  // Owners and groups are written and shown (tar).
  bool KeepOwners = false;
  // DOS attributes are written and shown (zip).
  bool KeepDosAttrs = false;
  // The archive is one stream: its one item answers for every name, and a
  // move renames the entry alone.
  bool SingleStream = false;

  // The canonical inner path of AEntry ("" for the host entry).
  std::string InnerPath(IVfsEntryEx* AEntry);
  std::string ChildPath(IVfsEntryEx* AParent, const std::string& AName);
  // The item at AEntry's path; a folder without an item of its own gets
  // one. Raises EDvCantFindFile when nothing lies there.
  TVfsArchiveEditItem& ItemOf(IVfsEntryEx* AEntry);

  // Adds or replaces the file AName with ALocalFile's content (read at
  // commit; with AOwned a private copy the edits delete).
  void PutFile(IVfsEntryEx* ADestDir, const std::string& AName, const std::string& ALocalFile, bool AOwned,
               IVfsEntry* ATemplate, bool AEncrypted);
  // A new folder; an existing one is success.
  void MakeDir(IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate);
  void CreateSymLink(IVfsEntryEx* ADestDir, const std::string& AName, const std::string& ATarget, IVfsEntry* ATemplate);
  // A file, or with ATree a folder and everything below it.
  void Delete(IVfsEntryEx* AEntry, bool ATree);
  // Renames or moves AEntry (a folder with everything below it).
  void Move(IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir, const std::string& ANewName);
  void SetLastModified(IVfsEntryEx* AEntry, TDateTime ATime);
  void SetUnixMode(IVfsEntryEx* AEntry, std::uint16_t AMode);
  void SetUnixOwner(IVfsEntryEx* AEntry, std::uint32_t AOwner, std::uint32_t AGroup);
  // The low byte of AAttr (zip).
  void SetDosAttributes(IVfsEntryEx* AEntry, std::int32_t AAttr);

  // The commit of an edited batch (the kind's CommitChanges, then the
  // base's): writes the edits with ARewrite (its passphrase wiped after),
  // ends the edit list and calls ARelist to take in the new archive. On a
  // failure or a cancel (any of AJobs cancelled) the archive stays as it
  // was, the tree is listed from it again, the deferred reads are dropped
  // and the failure is raised. Reached while an exception is handled, it
  // drops the edits and lists the tree again.
  void Commit(TJobConnection* AConnection, const std::vector<TJob*>& AJobs, TVfsArchiveRewrite& ARewrite,
              const std::function<void()>& ARelist);

private:
  // Header fields from ATemplate, or for a new item without one from now
  // and the running process.
  void DressItem(TVfsArchiveEditItem& AItem, IVfsEntry* ATemplate, bool ANew);
  void DressEntry(IVfsEntryEx* AEntry, const TVfsArchiveEditItem& AItem);
  void CheckFree(const std::string& APath);

  TVfsArchiveResource& FResource;
  TVfsArchiveEdits FEdits;
};

// The name to write for the stored name AName: AName itself when its
// canonical form keeps it inside the archive without climbing ("./a" stays),
// else the canonical path (with "/" after a folder's).
std::string VfsArchiveWriteName(const std::string& AName, bool ADir);

// What a rewrite needs.
struct TVfsArchiveRewrite {
  std::string FileName;          // the working copy
  bool OldIsEmpty = false;       // nothing to read from the old file
  TVfsLaSetup ReadSetup = nullptr;
  TVfsLaWriteSetup WriteSetup = nullptr;
  std::string ArchiveName;       // log spec
  std::string KindName;
  std::string WriteOptions;      // libarchive's option text for the writer
  std::string Passphrase;        // reads and writes encrypted items
  std::function<bool()> Cancelled;  // asked between items and blocks (may be empty)
  // A single stream: the one item is written without a name of its own.
  bool SingleStream = false;
  // A zip: the items' DOS attributes go into the central directory written.
  bool ZipDosAttrs = false;
};

// Writes AItems into a new archive that replaces ARewrite.FileName; the
// per-batch byte cap of ACaps counts the old items' data copied. Raises on
// any failure (EJobCancelled for a cancel) with the working copy untouched.
void VfsArchiveRewrite(const TVfsArchiveRewrite& ARewrite, const std::vector<TVfsArchiveEditItem>& AItems,
                       TVfsArchiveCapChecker& ACaps);

// Writes the kind's empty archive (no items) to AStream.
void VfsArchiveWriteEmpty(TVfsLaWriteSetup ASetup, TStream& AStream);

// Little-endian values of a zip's records, and a whole read at a position
// (false when the file ends first or fails).
std::uint16_t ArcZipLe16(const unsigned char* P);
std::uint32_t ArcZipLe32(const unsigned char* P);
std::uint64_t ArcZipLe64(const unsigned char* P);
bool ArcZipPread(int AFd, void* ABuffer, std::size_t ACount, std::int64_t AOffset);

// Where a zip file's central directory lies, as its end record (and the
// zip64 records that one points to) says.
struct TArcZipEnd {
  std::uint64_t Count = 0;      // records the directory holds (at most INT64_MAX)
  std::uint64_t DirOffset = 0;
  std::uint64_t DirSize = 0;
  std::uint64_t DirEnd = 0;     // where the end records begin
  bool OneVolume = true;        // no record names another disk
  // The end record's comment ends the file; when no record's does, the last
  // record found stands and this is false.
  bool CommentFits = true;
};
// False when the file AFd of AFileSize bytes has no end record, or its zip64
// records cannot be read.
bool ArcZipFindEnd(int AFd, std::uint64_t AFileSize, TArcZipEnd& AEnd);

// What a zip file's central directory tells: how it encrypts its items
// and whether an item was made on a Unix host (carries Unix attributes).
enum TVfsZipEncryption : std::uint8_t { zeNone, zeTraditional, zeAes };
struct TVfsZipFacts {
  TVfsZipEncryption Encryption = zeNone;
  bool UnixAttrs = false;
  std::int64_t Entries = -1;  // members the central directory counts; -1: not a zip
  std::unordered_map<std::string, std::uint8_t> DosAttrs;  // stored name -> DOS attributes (low byte)
  std::unordered_map<std::string, std::uint32_t> Crcs;     // stored name -> CRC-32, where the zip keeps one
};
TVfsZipFacts VfsZipFactsOf(const std::string& AFileName);
// Sets the DOS attributes of the zip just written to AFd (open for writing):
// the central directory's k-th entry takes AItems[k]'s, when it has one.
// libarchive writes only Unix attributes.
void VfsZipPatchDosAttrs(int AFd, const std::vector<TVfsArchiveEditItem>& AItems);
// Clears the UTF-8 flag of the items of the zip just written to AFd whose
// names are not valid UTF-8: libarchive marks every name in a UTF-8 locale,
// and a reader that trusts the flag would not find such an item.
void VfsZipPatchNameFlags(int AFd);
