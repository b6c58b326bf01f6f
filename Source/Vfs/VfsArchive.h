// The base of every resource that shows a file as a folder (an archive),
// and what every archive kind shares:
//
//   - The working copy: archive libraries work on a local file. A local
//     archive is used where it lies; any other is fetched into a file of the
//     private temporary folder (0700, the file 0600) before the first job on
//     it runs, and fetched again whenever the host file's time or size
//     changed or no fetch has completed since the last one began. A fetch
//     writes a file beside the copy and renames it over the copy once
//     complete. InitArchiveFile (called by every VFS job on an archive
//     before it runs) makes the job wait for that fetch.
//   - Item paths: GetChild turns an item path as the archive stores it into
//     entries below the host entry, through one canonical form for every kind
//     (VfsArchiveCanonicalPath): nothing an archive names can lie outside it.
//     A stored path that differs from its canonical form stays on the entry
//     in the string attribute VfsStoredPathAttr().
//   - Passwords: asked through the process-wide ArcPasswords(), keyed by the
//     host's spec, so a second resource for one archive reuses the password.
//     Without a prompt installed a needed password fails the job.
//   - Decompression caps (TVfsArchiveCapChecker) over the run-time values of
//     DvRuntimeVars.
//   - Deferred reads: a read of an item changed in the current batch waits
//     for the batch's commit (DeferGetFile, DeferGetStream, CommitChanges).
//
// A kind overrides Features and LoadDir (reporting items through GetChild
// between the host's BeginLoad and EndLoadTree), opens and closes its library object
// in OpenConnection and CloseConnection, writes its archive in CommitChanges
// and calls this base's CommitChanges last. A kind that can create archives
// overrides WriteEmptyArchive. A kind that closes connections in its own
// overrides calls Finalize in its destructor.
#pragma once

#include "VfsPasswordCache.h"
#include "VfsResource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TStream;

inline constexpr TVtResourceString SVfsArcInvalidFilename{"vfsarchive.sinvalidfilename", "Found invalid filename (\"%s\")"};
inline constexpr TVtResourceString SVfsArcReadOnly{"vfsarchive.sreadonly", "Read-only archive"};
inline constexpr TVtResourceString SVfsArcPasswordRequired{"vfsarchive.spasswordrequired", "Password required for %s"};
inline constexpr TVtResourceString SVfsArcTooDeep{"vfsarchive.stoodeep",
                                                  "%s lies inside more than %d archives and is not opened"};
inline constexpr TVtResourceString SVfsArcTooManyItems{"vfsarchive.stoomanyitems",
                                                       "%s holds more than %d items and is not opened"};
inline constexpr TVtResourceString SVfsArcNameTooLong{"vfsarchive.snametoolong",
                                                      "%s names an item of more than %d bytes"};
inline constexpr TVtResourceString SVfsArcPastDeclaredSize{
    "vfsarchive.spastdeclaredsize", "The item %s of %s unpacks to more than its declared %d bytes"};
inline constexpr TVtResourceString SVfsArcItemTooLarge{"vfsarchive.sitemtoolarge",
                                                       "The item %s of %s unpacks to more than %d bytes"};
inline constexpr TVtResourceString SVfsArcCommitTooLarge{"vfsarchive.scommittoolarge",
                                                         "%s unpacks to more than %d bytes in one batch"};
inline constexpr TVtResourceString SVfsArcRatioTooHigh{
    "vfsarchive.sratiotoohigh", "The item %s of %s unpacks more than %d times larger than it is stored"};

// A decompression cap was breached: the job fails with this error and the
// kind deletes what it wrote of the item.
class EVfsArchiveLimit : public EResourceError {
public:
  using EResourceError::EResourceError;
  VT_EXCEPTION_BODY(EVfsArchiveLimit)
};

// ---------------------------------------------------------------------------
// Item paths

// The string attribute that keeps an item's path as its archive stores it,
// set only where that differs from the canonical path the entry stands for.
std::uint32_t VfsStoredPathAttr();

// The canonical form of an item path that an archive stores, for every kind:
// the components the entry tree uses, outermost first. Both "/" and "\"
// separate. Empty components (a leading "/", doubled or trailing
// separators) and "." are dropped; ".." takes back the component before it
// and is dropped at the top, so no path leaves the archive's root; a first
// component "C:" (a drive letter and a colon) is dropped and "C:name" loses
// its "C:". AIsFolder tells whether the path names a folder: it ends with a
// separator, "." or "..". An empty result means the path names the
// archive's root itself.
std::vector<std::string> VfsArchiveCanonicalPath(const std::string& AStoredPath, bool* AIsFolder = nullptr);
// The canonical components joined by "/" (no leading "/").
std::string VfsArchiveCanonicalPathText(const std::string& AStoredPath);

// ---------------------------------------------------------------------------
// Decompression caps

// The caps in force when a checker is made (DvRuntimeVars).
struct TVfsArchiveCaps {
  std::int64_t MaxItemBytes;     // bytes one item may unpack to
  std::int64_t MaxCommitBytes;   // bytes one batch (listing, read, commit) may unpack
  std::int32_t MaxRatio;         // unpacked : stored, ...
  std::int64_t RatioFloor;       // ... checked once an item unpacked past this
  std::int32_t MaxItems;         // items one archive may hold
  std::int32_t MaxNameLength;    // bytes of one stored item path
  std::int32_t MaxNesting;       // archives one inside the other
  static TVfsArchiveCaps Current();
};

// What a kind calls while it lists, reads or writes one archive; each check
// raises EVfsArchiveLimit naming the archive (and the item) on a breach.
// One checker serves one batch of work; it is not shared between threads.
class TVfsArchiveCapChecker {
public:
  // AArchiveName: the archive as messages show it (its log spec).
  explicit TVfsArchiveCapChecker(std::string AArchiveName, TVfsArchiveCaps ACaps = TVfsArchiveCaps::Current());

  const TVfsArchiveCaps& Caps() const { return FCaps; }
  // ACount items were met so far.
  void CheckItemCount(std::int64_t ACount) const;
  // A stored item path.
  void CheckName(const std::string& AStoredPath) const;
  // The archive AArchiveEntry (a file entry) with every archive around it.
  void CheckNesting(IVfsEntry* AArchiveEntry) const;
  // Starts an item that declares ADeclaredSize bytes (-1: unknown).
  void BeginItem(const std::string& AItemName, std::int64_t ADeclaredSize);
  // The item unpacked ABytes more, for which AStoredBytes more were read from
  // the archive (0 when the library does not tell).
  void AddItemBytes(std::int64_t ABytes, std::int64_t AStoredBytes = 0);
  std::int64_t ItemBytes() const { return FItemBytes; }
  std::int64_t TotalBytes() const { return FTotalBytes; }

private:
  [[noreturn]] void Breach(const TVtResourceString& AText, std::int64_t ALimit, bool AWithItem) const;

  std::string FArchiveName;
  TVfsArchiveCaps FCaps;
  std::string FItemName;
  std::int64_t FDeclared = -1;
  std::int64_t FItemBytes = 0;
  std::int64_t FItemStored = 0;
  std::int64_t FTotalBytes = 0;
};

// How many archives AEntry lies in, counting itself when it is one.
std::int32_t VfsArchiveNestingDepth(IVfsEntry* AEntry);

// ---------------------------------------------------------------------------
// Passwords

// The process-wide archive password cache. Its show event is the prompt:
// the GUI installs it; while none is installed (scripts, silent runs) a
// password that is needed and not remembered fails the job with "Password
// required for ..." instead of waiting.
class TVfsArchivePasswords {
public:
  TVfsArchivePasswords();
  TVfsArchivePasswords(const TVfsArchivePasswords&) = delete;
  TVfsArchivePasswords& operator=(const TVfsArchivePasswords&) = delete;

  void SetOnShowPassword(TVfsShowPasswordDialogAsyncEvent AValue);
  TVfsShowPasswordDialogAsyncEvent OnShowPassword();

  // As TVfsPasswordCache::GetPassword; raises EResourceError when the
  // prompt is needed and none is installed.
  bool GetPassword(TJob* AJob, const std::string& APrompt, const std::string& AKey, std::string& APassword);

private:
  void Show(void* ASender, TComponent* AOwner, const std::string& APrompt, const std::string& APassword,
            const TVfsGetPasswordModalDoneProc& ADone);

  std::mutex FLock;
  TVfsShowPasswordDialogAsyncEvent FOnShowPassword;
  const std::unique_ptr<TVfsPasswordCache> FCache;
};

TVfsArchivePasswords& ArcPasswords();

// ---------------------------------------------------------------------------
// The resource

// Whether the working copy holds the host's content: cleared when a fetch
// starts, set when one completes; shared with the fetch jobs, which may
// outlive the resource.
struct TVfsArchiveCopyState {
  std::atomic<bool> Valid{false};
};

// A read deferred to the next commit (equal when made for the same job).
struct TVfsArchivePendingExtract {
  std::string FileName;      // the local target; empty when Stream is the target
  TStream* Stream = nullptr; // not owned
  IVfsEntryExRef Entry;
  TResourceJob* Job = nullptr;
  bool operator==(const TVfsArchivePendingExtract& A) const { return Job == A.Job; }
};

class TVfsArchiveResource : public TVfsResource {
public:
  explicit TVfsArchiveResource(IVfsEntryEx* AArchiveEntry);
  // Deletes a working copy that is not the host file itself.
  ~TVfsArchiveResource() override;

  // The host entry: the archive file, root of the inner tree.
  IVfsEntryEx* ArchiveEntry() const { return FArchiveEntry; }
  // The local file the kind's library works on; empty until first taken.
  std::string ArchiveFileName();
  bool HostIsLocal() const { return FHostIsLocal; }

  // Spelling: the host's spec followed by EntryToPath.
  std::string GetSpec(IVfsEntry* AEntry) override;
  using TVfsResource::GetLogSpec;
  std::string GetLogSpec(IVfsEntry* AEntry) override;
  // "/a/b" for the item b in folder a; "" for the host entry.
  std::string EntryToPath(IVfsEntry* AEntry);

  // While a listing loads: the entry for the stored item path APath (see
  // VfsArchiveCanonicalPath), its folders made and put into the loading
  // state on the way. With ABeginLoadFolder a folder reached gets BeginLoad
  // too. Raises EResourceError for a path that names the root itself, and
  // EVfsArchiveLimit for one longer than the cap.
  IVfsEntryExRef GetChild(const std::string& APath, TVfsEntryType AEntryType, bool ABeginLoadFolder);
  // The type from DOS attributes: a folder when bit 16 is set, else a file
  // (and ABeginLoadFolder set).
  IVfsEntryExRef GetChild(const std::string& APath, std::int32_t ADosAttributes, bool ABeginLoadFolder);
  // Ends the loading state of every folder of the inner tree that a
  // listing began (GetChild), the host entry included, innermost first:
  // what the listing did not report goes. Archives inside are left alone.
  void EndLoadTree();

  // On the connection thread: a password for the archive (APassword in: the
  // one that just failed, or empty). False when the prompt was cancelled
  // (the job's context is cancelled then).
  bool GetPasswordA(std::string& APassword);
  bool GetPasswordW(std::u16string& APassword);

  // "Read-only archive" for a read-only kind, else whatever the store
  // holding the archive says.
  void RaiseExceptionIfReadOnly() override;

  // Main thread, before a job on the archive runs: takes the working copy
  // again when it is out of date (a remote one through a fetch job AJob
  // waits for). Raises EVfsArchiveLimit when the archive is nested too deep.
  void InitArchiveFile(TJob* AJob);
  // A make-folder job creates this archive: the working copy is new and
  // holds the kind's empty archive (a local host is that file itself; any
  // other gets a private file, which the upload batch puts on its store).
  void InitNewArchiveFile();

  bool IsDirty();
  // False also records the host's current time and size.
  void SetIsDirty(bool AValue);
  bool IsOutOfDate();

  // After a failed write: lists the whole archive again; a failure of that
  // listing is swallowed so the first one reaches the caller.
  void ReloadDir(TJobConnection* AConnection);

  // Queue a read for the next commit; the job ends pending commit.
  void DeferGetFile(TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& AFileName);
  void DeferGetStream(TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream);
  // Serves the deferred reads (kinds write their archive first). Called
  // from an exception handler, it only drops them.
  void CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs) override;
  // The connection (the library's open archive) closes when idle, after the
  // job engine's default time: an idle time-out of 0 would keep it open for
  // good, and only a few such connection threads may exist at once.

  // Pending reads (tests).
  std::size_t PendingExtractCount();

protected:
  // The kind's empty archive; nothing here.
  virtual void WriteEmptyArchive(TStream& AStream);

private:
  void RecordHost();

  // The host owns this resource, so it outlives it: a counted reference
  // here would keep both alive for ever.
  IVfsEntryEx* const FArchiveEntry;
  const bool FHostIsLocal;
  const std::shared_ptr<TVfsArchiveCopyState> FCopy;
  std::mutex FLock;
  std::string FArchiveFileName;
  bool FIsDirty = false;
  TDateTime FHostLastModified = 0;
  std::int64_t FHostSize = -1;
  std::vector<TVfsArchivePendingExtract> FPendingExtracts;
};

// An archive that is read, never written (the libarchive kinds and the kinds
// of the 7-Zip program): a subclass lists it (LoadDir) and extracts one item
// at a time (GetFile).
class TVfsReadOnlyArchiveResource : public TVfsArchiveResource {
public:
  using TVfsArchiveResource::TVfsArchiveResource;

  static constexpr TVfsResourceOperations DeclaredOperations{vroGetFile};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  // Read-only, refreshed recursively, with Unix attributes.
  TVfsResourceFeatures Features() override;
};
