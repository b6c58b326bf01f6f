// The local file system: status queries, setters, creation, deletion, safe
// replacement, copying with full metadata, the trash, temporary files, folder
// enumeration and the file stream every other part opens files with.
//
// Paths are UTF-8 byte strings with "/" as the only delimiter. Operations that
// answer a Boolean or a sentinel (-1, an empty string) never raise for system
// failures and leave errno for the caller; those documented as raising raise
// EOSError (or EFOpenError / EFCreateError) with the system's error.
#pragma once

#include "VtStreams.h"
#include "VtTime.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

VT_DECLARE_EXCEPTION(EFCreateError, EStreamError)  // Unable to create file "%s": %s
VT_DECLARE_EXCEPTION(EFOpenError, EStreamError)    // Unable to open file "%s": %s

// ---------------------------------------------------------------------------
// Errors

// Raises EOSError for the current errno.
[[noreturn]] void RaiseLastOSError();
// Status 0 returns; any other status raises EOSError with ErrorCode = Status
// and the system's text for it (an errno value here).
void MacOSCheck(int Status);

// ---------------------------------------------------------------------------
// Status

inline constexpr std::int32_t faReadOnly = 0x01;
inline constexpr std::int32_t faDirectory = 0x10;
inline constexpr std::int32_t faSymLink = 0x400;

// Closes an enumeration's directory stream.
struct TVtDirCloser {
  void operator()(DIR* Dir) const { closedir(Dir); }
};

// One folder entry or the facts of one path. A record owns the directory
// stream of its enumeration, so it can be moved but not copied, and closes
// the stream when it goes away.
struct TVtFindData {
  std::string Name;        // entry name, no folder part
  std::int32_t Attr = 0;   // exactly one of faDirectory, faSymLink, faReadOnly or 0, in that precedence
  bool IsLink = false;     // the entry itself is a symbolic link
  TVtTime Time = 0;        // modification time, whole seconds
  std::int64_t Size = 0;
  std::uint16_t Mode = 0;  // POSIX type and permission bits
  std::uint32_t Gid = 0;
  std::uint32_t Uid = 0;
  std::uint32_t Dev = 0;
  std::int64_t Inode = 0;
  std::unique_ptr<DIR, TVtDirCloser> DirHandle;  // open only between a successful VtFindFirst and VtFindClose
  std::string FolderPath;    // folder being enumerated, with a trailing "/"
  std::string Mask;          // name pattern of the enumeration
};

// Fills everything but Name (and the enumeration fields) from a status record.
void ExtractStatData(const struct stat& Stat, TVtFindData& Data);

// The status buffer is zeroed first; true when the call succeeds.
bool VtGetStat(const std::string& Path, struct stat& Stat);   // follows a final link
bool VtGetLStat(const std::string& Path, struct stat& Stat);  // the link itself
bool VtGetFStat(int Handle, struct stat& Stat);
// Whether the file open as Handle has Size bytes and modification time Time
// (a file's stamp: what tells that it did not change since).
bool VtFStatHasStamp(int Handle, std::int64_t Size, const std::timespec& Time);
// Up to Count bytes at Offset of the file behind Handle (pread: the handle's
// position stays, any thread may read), retried when interrupted; answers
// how many were read, fewer at the file's end or an error.
std::int64_t VtPreadAll(int Handle, void* Buffer, std::int64_t Count, std::int64_t Offset);
// Writes Count bytes of Buffer to Handle (write: at its position), retried
// when interrupted; false when a write fails (errno says why) or writes
// nothing. Async-signal-safe.
bool VtWriteAll(int Handle, const void* Buffer, std::size_t Count);

// Stat succeeds and the target is not a folder (a link to a file counts, a
// link to a folder or a dangling link does not).
bool VtFileExists(const std::string& Path);
// Path is a folder, following links.
bool VtDirExists(const std::string& Path);
// Lstat's mode; false when lstat fails.
bool VtGetFileMode(const std::string& Path, std::uint16_t& Mode);
// -1 on failure.
// Path made absolute against the working folder (unchanged when it is
// absolute already or the working folder is gone); nothing is resolved.
std::string VtExpandFileName(const std::string& FileName);
std::int64_t VtGetFilesize(const std::string& Path);
std::int64_t VtGetFilesize(int Handle);
std::int64_t VtGetFileInode(const std::string& Path);  // lstat's inode
// Modification time following links; 0 when stat fails.
TVtTime VtGetFileTime(const std::string& Path);
// Writing is refused to the current user.
bool VtFileIsReadonly(const std::string& Path);
bool VtIsPipe(const std::string& Path);
// The stream is a handle stream on a FIFO.
bool VtIsPipe(TStream& Stream);
// The text stored in a symbolic link; empty on failure.
std::string VtGetSymlinkTarget(const std::string& Path);
// The facts of Path itself (a link describes the link), Name = its file-name part.
bool VtGetFileAttributesEx(const std::string& Path, TVtFindData& Data);
// The facts of what Path leads to through links; Name stays empty.
bool VtGetSymlinkTargetAttributes(const std::string& Path, TVtFindData& Data);

// ---------------------------------------------------------------------------
// Setters; all answer true on success.

bool VtSetFileMode(const std::string& Path, std::uint16_t Mode);
bool VtSetFileOwner(const std::string& Path, std::uint32_t Uid, std::uint32_t Gid);
// BSD file flags have no counterpart here: always false with errno ENOTSUP.
bool VtSetFileFlags(const std::string& Path, std::uint32_t Flags);
// Access and modification time := Time (local); FollowLinks false sets a link itself.
bool VtSetFileTime(const std::string& Path, TVtTime Time, bool FollowLinks);
// The same for the item Name of the folder descriptor Dir (or AT_FDCWD).
bool VtSetFileTimeAt(int Dir, const std::string& Name, TVtTime Time, bool FollowLinks);
// Adds the owner-write bit when it is clear; nothing when stat fails.
void VtClearReadonly(const std::string& Path);
// Every non-folder entry under Folder whose mode is 0 gets 0666; links are
// neither changed nor followed.
void VtFileModeFixUp(const std::string& Folder);

// Closes a descriptor (when not negative) as it goes out of scope, leaving
// errno as it was.
class TVtFdGuard {
public:
  explicit TVtFdGuard(int Fd) : FFd(Fd) {}
  TVtFdGuard(const TVtFdGuard&) = delete;
  TVtFdGuard& operator=(const TVtFdGuard&) = delete;
  ~TVtFdGuard();
  int Fd() const { return FFd; }

private:
  int FFd;
};

// ---------------------------------------------------------------------------
// Tree walks

// One entry met by a walk: its folder (a descriptor), its name there, its
// path (the walk's folder, "/" and the path below it) and its own facts (a
// link's are the link's).
struct TVtWalkEntry {
  int Folder;
  const std::string& Name;
  const std::string& Path;
  const struct stat& Stat;
};

// What a walk does with the entries of a tree.
class TVtTreeVisitor {
public:
  virtual ~TVtTreeVisitor() = default;
  // A folder that was opened and read: true walks into it, and Leave follows its entries.
  virtual bool Enter(const TVtWalkEntry&) { return true; }
  virtual void Leave(const TVtWalkEntry&) {}
  // Anything but a folder: a link to a folder too.
  virtual void Visit(const TVtWalkEntry& Entry) = 0;
  // An entry that could not be examined (Stat zeroed), or a folder that
  // could not be opened or read.
  virtual void Failed(const TVtWalkEntry&, int Error) {}
};

// Walks the tree below Folder (a link as Folder is followed), handing every
// entry to Visitor, a folder's entries before its Leave. Inside the tree no
// link is followed: each entry is examined without following links and each
// folder is opened relative to its parent, so a folder swapped for a link
// during the walk is never entered; entries that vanish are skipped. False
// (errno set) when Folder cannot be opened or read, or a folder moved away
// during the walk cannot be reached again.
bool VtWalkTree(const std::string& Folder, TVtTreeVisitor& Visitor);

// ---------------------------------------------------------------------------
// Creation and opening

// VtFileOpen modes: access in the low two bits, sharing in the bits 0x70.
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareCompat = 0x0000;     // exclusive lock
inline constexpr std::uint16_t fmShareExclusive = 0x0010;  // exclusive lock
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;  // shared lock
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;   // shared lock
inline constexpr std::uint16_t fmNoLocking = 0x0080;       // no advisory lock at all
inline constexpr std::uint16_t fmCreate = 0xFF00;          // TVtFileStream: create or truncate

// Opens read-write, creating or truncating, with Mode before the umask; the handle or -1.
int VtFileCreate(const std::string& Path, std::uint32_t Mode = 0666);
// Opens an existing file (not a folder) and takes a whole-file advisory lock
// without waiting, as the sharing bits ask: compatibility and exclusive take
// an exclusive lock, deny-write and deny-none a shared one. A conflicting lock
// of another holder fails the open; a file system without locks does not.
// The handle or -1.
int VtFileOpen(const std::string& Path, std::uint16_t Mode);
// Origin 0 start, 1 current, 2 end; the new position or -1.
std::int64_t VtFileSeek(int Handle, std::int64_t Offset, int Origin);
// Raises when the file cannot be created.
void VtCreateEmptyFile(const std::string& Path);
bool VtCreateSymlink(const std::string& Target, const std::string& LinkPath);
// How a file got its new contents.
enum TVtWriteResult : std::uint8_t {
  wrReplaced,          // in one step: a new file beside it took its name
  wrRewrittenInPlace,  // its folder takes no new file, so the file itself was
                       // rewritten: a crash during the write could leave it
                       // partly written (a failed write puts the old contents back)
};

// Writes all of Stream (from its start) to Path, replacing an existing file in
// one step: the data goes to a new file beside it that is renamed over it.
// Where the folder refuses new files, an existing file that may be written is
// rewritten in place instead; its old contents wait in the private temporary
// folder meanwhile and are put back when the write fails. An existing file
// keeps its mode; a new one gets 0666 less the umask. A link keeps linking and
// the file it leads to is replaced, or created when the link dangles. Raises
// on failure, leaving an existing file as it was.
TVtWriteResult VtSaveToFile(TStream& Stream, const std::string& Path);
// Gives the regular file that Path leads to (links followed) the contents of
// the file Source where it is, so its other hard links and the links to it
// see them. Its old contents wait in the private temporary folder meanwhile
// and are put back when the write fails. Raises on failure.
void VtRewriteFile(const std::string& Path, const std::string& Source);

// ---------------------------------------------------------------------------
// Deleting, renaming, moving, replacing

// False for an empty Path.
bool VtDeleteFile(const std::string& Path);
// Deletes Path permanently: a real folder with everything inside, anything
// else (a link to a folder too) as a single entry.
bool VtDeletePermanently(const std::string& Path);

enum TVtRecycleResult : std::uint8_t {
  rrTrashed,           // Path is in the trash with its restore information
  rrTrashUnavailable,  // no trash can take Path (none on its volume and none can be made): nothing changed
  rrFailed,            // the trash is there but Path could not be moved (see errno): nothing changed
};
// Moves Path to the user's trash (the home trash, or the trash folder at the
// top of Path's volume). Never deletes: a caller that wants a permanent
// deletion when the trash is unavailable asks VtDeletePermanently itself.
[[nodiscard]] TVtRecycleResult VtDeleteToRecycle(const std::string& Path);

// True without any call when Old and New are equal; else rename's success.
bool VtRenameFile(const std::string& Old, const std::string& New);
// Renames, or across volumes copies (data and metadata) and removes Old.
// Raises on failure.
void VtMoveFile(const std::string& Old, const std::string& New, const TVtStreamCopyProgressEvent& OnProgress);
// Replaces the file Target by the file Replacement (which is moved). Target
// never goes missing: when Backup is given the old file is first kept under
// that name (a hard link, or a copy where links are impossible); the
// replacement gets the old file's mode, owner (where permitted, see below)
// and the current time, is flushed to disk beside Target and renamed over it
// in one step. A link as Target keeps linking: the file it leads to is
// replaced (a dangling link leads to no file: ENOENT). Other hard links of
// Target keep the old contents. Only a privileged process may give a file to
// another user, so when Target belongs to someone else the replacement stays
// the caller's (and keeps Target's group where the caller may set it). False
// at the first failing step (errno set), with Target unchanged; failing to
// give the replacement Target's mode or time is such a step.
bool VtReplaceFile(const std::string& Target, const std::string& Replacement, const std::string& Backup);

// Test hook: called before each step of VtReplaceFile; a non-zero answer is
// taken as the errno of a failure of that step.
enum TVtReplaceStep : std::uint8_t { rsBackup, rsPrepare, rsRename };
using TVtReplaceFaultHook = int (*)(TVtReplaceStep Step);
extern TVtReplaceFaultHook VtReplaceFileFaultHook;

// ---------------------------------------------------------------------------
// Copying

enum TVtCopyPreserve : std::uint8_t { cpMode, cpOwner, cpTimestamp };
using TVtCopyPreserveSet = TVtSet<TVtCopyPreserve>;

// Copies the regular file that Source leads to (links resolved) to Dest with
// its mode, owner (where permitted), access and modification times and user
// extended attributes; a clone where the file system can, holes kept. The
// copy is made beside Dest and renamed over it, so an existing Dest is
// replaced in one step and a failed or cancelled copy leaves Dest as it was;
// where Dest's folder takes no new file, Dest is rewritten in place as
// VtSaveToFile does. A link as Dest keeps linking. Metadata always travels,
// so Preserve changes nothing. The type of Source is checked before it is
// opened, and the open never waits: a pipe, socket or device is not read
// (ENOTSUP), a folder raises EISDIR. Raises on failure (ECANCELED when
// OnProgress cancelled).
TVtWriteResult VtCopyFile(const std::string& Source, const std::string& Dest,
                          const TVtStreamCopyProgressEvent& OnProgress, TVtCopyPreserveSet Preserve);

// What VtCopyDir left out: every item, with its path and error. ErrorCode is
// the first item's error; the message names the first few items.
class EVtCopyDirError : public EOSError {
public:
  struct TItem {
    std::string Path;
    int ErrorCode;
  };
  explicit EVtCopyDirError(std::vector<TItem> AItems);
  std::vector<TItem> Items;
  VT_EXCEPTION_BODY(EVtCopyDirError)
};

// Copies the folder Source (a link there is followed) into Dest, which is
// made with its missing parents; folders get default permissions. Inside the
// tree nothing is followed: files are copied as VtCopyFile does, links as
// links, named pipes are made anew, and a folder swapped for a link during the
// copy is never entered. An item that cannot be copied (an unreadable folder,
// a socket or device, a failing file, Dest itself when it lies inside Source)
// is left out and the walk goes on; at the end EVtCopyDirError names every
// item left out. A cancel from OnProgress stops at once (EOSError ECANCELED);
// what was copied until then stays.
void VtCopyDir(const std::string& Source, const std::string& Dest, const TVtStreamCopyProgressEvent& OnProgress,
               TVtCopyPreserveSet Preserve);
// Copies the named folders and files of SourceFolder to DestFolder; the text
// of the list of names that did not exist.
std::string VtCopyFiles(const std::string& SourceFolder, const std::string& DestFolder,
                        const std::vector<std::string>& Names);
// Data only, replacing Dest as VtSaveToFile does (a new Dest gets 0666 less the
// umask, an existing one keeps its mode); Source is checked and opened as
// VtCopyFile does, without following a final link. Raises on failure.
TVtWriteResult VtCopyFileStream(const std::string& Source, const std::string& Dest,
                                const TVtStreamCopyProgressEvent& OnProgress);
// Copies every extended attribute of Source to Dest (single failures are
// skipped); false when Source has none or they cannot be listed.
bool VtCopyFileXAttr(const std::string& Source, const std::string& Dest, bool FollowLinks);

// Pieces for writers that work inside an open folder (a descriptor), so that
// a name is always one component of that folder.
//
// Opens the regular file Name of Dir for reading, checked and opened as
// VtCopyFile does (a final link is followed only when FollowLink); Stat
// receives its facts. The descriptor, or -1 with errno (EISDIR, ELOOP for a
// link not followed, ENOTSUP for a pipe, socket or device).
int VtOpenRegularFileAt(int Dir, const std::string& Name, bool FollowLink, struct stat& Stat);
// Copies all of Src into the empty file Dst: a clone where the file system
// can, else in the kernel or by reads and writes, holes kept. False with
// errno; ECANCELED when OnProgress cancelled.
bool VtCopyFileData(int Src, int Dst, std::int64_t Total, const TVtStreamCopyProgressEvent& OnProgress);
// Sibling temporaries: new files beside a target, renamed over it once
// complete. Their names are hidden and carry the owner's process id: "." +
// STempFilePrefix(), the process id and "_" + a counter of the process (both
// upper-case hexadecimal). Making one removes the folder's stale ones first
// (at most every few seconds per folder): names of that exact pattern whose
// process has ended, regular files of this user (never a link or what it
// leads to); a folder of a network file system, where the ids may be other
// machines', is left alone. Listings for comparisons and syncs skip such
// names.
//
// Creates a new sibling temporary (0600, exclusively, never through a link)
// beside the entry Name of Dir: its descriptor (TempName its name in Dir),
// or -1 with errno.
int VtCreateSiblingTempAt(int Dir, const std::string& Name, std::string& TempName);
// The same beside the path Target; answers its path, the file closed. Raises.
std::string VtGetSiblingTempFilename(const std::string& Target);
// Whether Name (one component) is exactly a sibling temporary's name; Owner
// receives the process id it carries.
bool VtIsSiblingTempName(std::string_view Name, pid_t* Owner = nullptr);
// Makes the data of the open regular file Fd durable before it is renamed
// over a file it replaces (so that after a power loss that name holds the old
// content or the new), sharing the flush with every thread doing the same
// meanwhile: the file's pages are written out and waited for
// (sync_file_range), then one flush of the file system serves every file
// whose pages were written before it began; a thread arriving while a flush
// runs waits for it and joins the next one. A flush for one file alone is
// its fdatasync. For more, on ext4, whose one journal commits every change
// made before the commit it is asked for, it is an fsync of a new unnamed
// file in the folder Dir (a change after all the waiters' ones); elsewhere
// syncfs. False with errno (the file's own write error, or the flush's).
bool VtFlushBeforeRename(int Fd, int Dir);
// Makes the link Name of Dir reading LinkText as a sibling temporary and
// renames it over whatever lies at Name, which is replaced in one step (a
// folder there stays: EISDIR). False with errno, Name untouched then.
bool VtCreateSymlinkInPlaceAt(int Dir, const std::string& Name, const std::string& LinkText);
// Renames From of FromDir to To of ToDir unless something lies there (EEXIST),
// also where the file system has no RENAME_NOREPLACE. False with errno.
bool VtRenameNoReplaceAt(int FromDir, const std::string& From, int ToDir, const std::string& To);
// Swaps the entries A of ADir and B of BDir, so each name holds its old or
// its new item whenever it is looked at: in one step where the file system
// can; else, for files and links (also on two file systems), through a name
// beside B that keeps A's file meanwhile (A's name and a number), which is
// what a process that died between the steps leaves. False with errno (EISDIR
// for a folder that cannot be swapped in one step), both names as they were.
bool VtExchangeAt(int ADir, const std::string& A, int BDir, const std::string& B);

// Test hook: called before each step of VtExchangeAt; a non-zero answer is
// taken as the errno of a failure of that step (EINVAL at esSwap: the file
// system cannot swap in one step).
enum TVtExchangeStep : std::uint8_t { esSwap, esKeep, esPlace, esFinish };
using TVtExchangeFaultHook = int (*)(TVtExchangeStep Step);
extern TVtExchangeFaultHook VtExchangeFaultHook;
// The process's file-mode creation mask, read without changing it.
unsigned VtProcessUmask();
// A local time as a file time stamp, to the microsecond, with the zone
// offset of its own date (summer or winter), as the listings read it back.
timespec VtTimeToTimespec(TVtTime Time);

// ---------------------------------------------------------------------------
// Folders

bool VtCreateDir(const std::string& Path);  // 0777 before the umask; false for an empty Path
// Creates Path with its missing parents, each new one with Mode (before the umask).
bool VtForceDirs(const std::string& Path, unsigned Mode = 0777);
bool VtRemoveDir(const std::string& Path);
// Deletes the folder Path with everything inside. Links are deleted, never
// followed: a link as Path (with or without a trailing "/") is removed itself,
// and a folder swapped for a link during the walk is never entered. Failures
// inside the tree are skipped; the result is that of removing Path itself.
bool VtEraseDir(const std::string& Path);

// ---------------------------------------------------------------------------
// Enumeration. Spec is a folder, "/" and a shell pattern ("*.*" means "*");
// "." and ".." are returned. Call VtFindClose after a successful VtFindFirst.

bool VtFindFirst(const std::string& Spec, TVtFindData& Data);
bool VtFindNext(TVtFindData& Data);
void VtFindClose(TVtFindData& Data);

// ---------------------------------------------------------------------------
// Temporary files. The program's temporary files live in a private folder of
// this process (mode 0700) inside the temporary folder, named with the prefix,
// the process id and a random part. The first use of a temporary folder
// removes the private folders in it of this user whose process has ended;
// nothing of other users or of running processes is touched.

// "DV" + the program's major version + "_".
const std::string& STempFilePrefix();
// $TMPDIR, else "/tmp", with a trailing "/".
std::string VtGetTempPath();
// This process's private temporary folder with a trailing "/"; raises when
// it cannot be made.
std::string VtGetPrivateTempPath();
// At the program's end: removes this process's private temporary folder when
// it is empty (one that still holds files, as a page handed to a browser,
// stays for a later start's clean-up); a later use makes a new one.
void VtRemoveEmptyPrivateTempPath();
// Creates a new, empty file (mode 0600, never through a link) in Folder, or
// in the private folder when Folder is empty, and answers its path. Without
// Ext the name is the prefix and a random part; with Ext (a leading "." is
// dropped) the prefix, the process id, a counter and "." + Ext. Raises when
// no file can be made. A file to be renamed over a target is a sibling
// temporary instead (VtGetSiblingTempFilename).
std::string VtGetTempFilename(const std::string& Folder, const std::string& Ext);
// The user's data folder: $XDG_DATA_HOME when absolute, else ~/.local/share;
// empty when neither can be found. No trailing delimiter.
std::string VtXdgDataHome();
// A new, empty folder (mode 0700) in the private folder; raises on failure.
std::string VtCreateTempDir();

// ---------------------------------------------------------------------------
// Handle streams

// A stream on an operating-system handle it does not own. Read and Write
// retry when interrupted and answer what was moved; a system error raises
// EReadError / EWriteError, a failed seek or size change EStreamError, each
// with the system's text.
class THandleStream : public TStream {
public:
  explicit THandleStream(int AHandle) : FHandle(AHandle) {}

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  // Truncates or extends; raises EStreamError on failure.
  void SetSize(std::int64_t NewSize) override;
  int Handle() const { return FHandle; }
  int PreadHandle() override { return FHandle; }

protected:
  int FHandle;
};

// A handle stream that owns its descriptor (one opened with flags of the
// caller's own, such as O_EXCL|O_NOFOLLOW) and closes it.
class TVtOwnedHandleStream final : public THandleStream {
public:
  using THandleStream::THandleStream;
  ~TVtOwnedHandleStream() override;
};

// The file stream every part opens files with; closes its handle.
class TVtFileStream : public THandleStream {
public:
  // Mode fmCreate creates or truncates with Rights (before the umask); any
  // other Mode opens as VtFileOpen does. Raises EFCreateError / EFOpenError.
  TVtFileStream(const std::string& FileName, std::uint16_t Mode, std::uint32_t Rights = 0666);
  ~TVtFileStream() override;

  // A position past the new end moves to it.
  void SetSize(std::int64_t NewSize) override;
  const std::string& FileName() const { return FFileName; }

private:
  std::string FFileName;
};

// The process's standard input.
class TVtStdinStream : public THandleStream {
public:
  TVtStdinStream() : THandleStream(0) {}
};
