/*
 * Reads zip archives from a file or a caller's stream and writes new ones through libarchive. A
 * reading call builds a TReader, which rewinds the stream, steps through the members and counts
 * members and bytes against the limits for that one call. Extraction of a whole archive goes
 * through a temporary folder and then two runs of MergeInto, a dry one and a real one. Creating
 * works the other way round: the constructor opens a temporary file beside the target,
 * AddFromStream and AddTree feed members through AddEntry, and Save must come last to rename that
 * file to its final name. Until then the destructor throws the unfinished file away. FMode and
 * FWriter decide which calls are allowed.
 */
#include "VtZipArchive.h"

#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtLibarchiveApi.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8CType.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

// Bytes per read of the archive and per read of a file being added.
constexpr std::size_t ZipIoChunk = 1 << 20;

std::string Quoted(const std::string& S)
{
  return "\"" + S + "\"";
}

std::string ArchiveError(archive* A)
{
  const char* text = VtLibarchive().error_string(A);
  return text && *text ? text : "unknown error";
}

// A member's name as stored (UTF-8); empty when it has none.
std::string MemberName(archive_entry* Entry)
{
  // The UTF-8 form is null when libarchive cannot convert the stored name; the plain form is then
  // used instead, so a badly encoded name still shows up in lists and messages.
  const char* name = VtLibarchive().entry_pathname_utf8(Entry);
  if (!name) name = VtLibarchive().entry_pathname(Entry);
  return name ? name : "";
}

// The path of a member that VtZipLoad may write: relative, without ".." or
// empty steps ("./" steps and one trailing "/" are dropped; "./" alone is the
// folder itself, an empty path). None when the name leads outside the folder
// or is no name.
std::optional<std::string> SafeMemberPath(const std::string& Name)
{
  if (Name.empty() || Name[0] == '/') return std::nullopt;
  std::string result;
  std::size_t start = 0;
  // Runs once more when the name ends in "/", with start equal to the size, and that last empty
  // step is accepted. "a/./b/" gives the steps "a", ".", "b" and "", and so "a/b". In "a//b" the
  // empty step ends at 2, before the end of the name, and is refused.
  while (start <= Name.size()) {
    std::size_t end = Name.find('/', start);
    if (end == std::string::npos) end = Name.size();
    const std::string_view step(Name.data() + start, end - start);
    if (step == "..") return std::nullopt;
    if (step.empty() && end != Name.size()) return std::nullopt;  // "a//b"
    if (!step.empty() && step != ".") {
      if (!result.empty()) result += '/';
      result += step;
    }
    start = end + 1;
  }
  return result;
}

bool IsFolderMember(archive_entry* Entry)
{
  return VtLibarchive().entry_filetype(Entry) == AE_IFDIR;
}

// A hard link can carry the type of a regular file, so the type alone does not settle it; both
// link targets must be absent as well.
bool IsFileMember(archive_entry* Entry)
{
  const TVtLibarchiveApi& la = VtLibarchive();
  return la.entry_filetype(Entry) == AE_IFREG && !la.entry_hardlink(Entry) && !la.entry_symlink(Entry);
}

// The names in the open folder Fd, but "." and "..".
std::vector<std::string> FolderEntries(int Fd, const std::string& Path)
{
  // Opens the folder a second time because closedir closes the descriptor given to fdopendir, and
  // reading moves its position. Fd stays open and unread, so MergeInto can list the same folder in
  // its check and again in its move. A dup would share the position.
  const int own = openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = own >= 0 ? fdopendir(own) : nullptr;
  if (!dir) {
    if (own >= 0) close(own);
    throw EVtZipError("Unable to read the folder " + Quoted(Path) + ": " + SysErrorMessage(errno));
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno tells them apart. It is
  // cleared before each call, since growing the list in between may set it.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
    errno = 0;
  }
  const int error = errno;
  closedir(dir);
  if (error != 0) throw EVtZipError("Unable to read the folder " + Quoted(Path) + ": " + SysErrorMessage(error));
  return names;
}

int OpenSubFolder(int Dir, const std::string& Name)
{
  // With O_NOFOLLOW a link under this name makes the open fail, so a folder swapped for a link
  // after the fstatat does not lead the merge elsewhere.
  return openat(Dir, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Moves the entries of the folder From into the folder To (Path names To in
// messages). A folder whose name is free in To moves whole; one that exists
// there as a folder (not a link) takes the entries of the moved one. With
// Check set nothing moves: it raises at the first entry that could not be
// moved (a folder in the place of a file or the reverse), so that the moves
// that follow only fail on system errors.
void MergeInto(int From, int To, const std::string& Path, bool Check)
{
  // The names are collected before anything moves, so the renames do not disturb a directory that
  // is still being read.
  for (const std::string& name : FolderEntries(From, Path)) {
    struct stat source, target;
    if (fstatat(From, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
      throw EVtZipError("Unable to move " + Quoted(Path + name) + " into place: " + SysErrorMessage(errno));
    // Links are examined themselves, not their targets: a link to a folder in To is not a folder
    // here. A missing name is the normal case; any other error stops the merge.
    const bool exists = fstatat(To, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
      throw EVtZipError("Unable to extract " + Quoted(Path + name) + ": " + SysErrorMessage(errno));
    // With "docs/a.txt" to move and a folder "docs" already in To, the call goes down with Path
    // extended by "docs/" and handles "a.txt" there; the emptied "docs" stays behind in From. If
    // "docs" is free in To, one rename takes the whole folder, and there is nothing below it to
    // check.
    if (exists && S_ISDIR(source.st_mode)) {
      if (!S_ISDIR(target.st_mode))
        throw EVtZipError("Unable to extract the folder " + Quoted(Path + name) + ": something else has its name");
      TVtFdGuard from(OpenSubFolder(From, name)), to(OpenSubFolder(To, name));
      if (from.Fd() < 0 || to.Fd() < 0)
        throw EVtZipError("Unable to extract into " + Quoted(Path + name) + ": " + SysErrorMessage(errno));
      MergeInto(from.Fd(), to.Fd(), Path + name + "/", Check);
    } else if (exists && S_ISDIR(target.st_mode)) {
      throw EVtZipError("Unable to extract the file " + Quoted(Path + name) + ": a folder has its name");
    } else if (!Check && renameat(From, name.c_str(), To, name.c_str()) != 0) {
      // renameat replaces an existing file or link of that name in one step. The type conflicts
      // were sorted out by the branches above.
      throw EVtZipError("Unable to move " + Quoted(Path + name) + " into place: " + SysErrorMessage(errno));
    }
  }
}

}  // namespace

// One pass over an archive being read: libarchive's reader over the stream,
// with the limits against hostile archives.
class TVtZipArchive::TReader {
public:
  // Opens the archive anew; raises for one that cannot be read.
  explicit TReader(TVtZipArchive& Owner) : FOwner(Owner), FBuffer(ZipIoChunk)
  {
    // A constructor that throws gets no destructor call, so the libarchive handle made by the
    // member initializer has to be freed here when Open fails.
    const auto freeOnFailure = VtOnScopeFail([this] { VtLibarchive().read_free(FArchive); });
    Open();
  }
  TReader(const TReader&) = delete;
  TReader& operator=(const TReader&) = delete;
  ~TReader() { VtLibarchive().read_free(FArchive); }

  // The next member; null at the end. Raises for a damaged archive or one
  // with too many members.
  archive_entry* Next()
  {
    // The entry belongs to libarchive and is reused by the next call, so callers must take what
    // they need from it before they ask for another member.
    archive_entry* entry;
    const int rc = VtLibarchive().read_next_header(FArchive, &entry);
    if (rc == ARCHIVE_EOF) return nullptr;
    // Warnings pass and the member is still delivered; only the codes below ARCHIVE_WARN, failed
    // and fatal, end the pass.
    if (rc < ARCHIVE_WARN) Fail("");
    // Counts before it compares: member 1,000,000 is still returned, the next one raises.
    if (++FEntries > ZipMaxEntries)
      throw EVtZipError("The zip archive " + Quoted(FOwner.FName) + " has more than " +
                        std::to_string(ZipMaxEntries) + " members");
    return entry;
  }

  // Hands the data of the current member (Name) to Sink(Buffer, Count,
  // Offset), within the limits.
  template <typename TSink>
  void CopyData(const std::string& Name, TSink Sink)
  {
    // The position in the packed archive before the data; the expansion ratio is measured from
    // here, for this member alone.
    const std::int64_t start = VtLibarchive().filter_bytes(FArchive, -1);
    std::int64_t written = 0;
    for (;;) {
      const void* buffer;
      size_t count;
      la_int64_t offset;
      const int rc = VtLibarchive().read_data_block(FArchive, &buffer, &count, &offset);
      if (rc == ARCHIVE_EOF) return;
      if (rc != ARCHIVE_OK) Fail(Name);  // a wrong checksum or size is only a warning to libarchive
      // Takes the furthest end reached, so a gap between blocks counts towards the ratio. FTotal
      // adds only bytes really delivered, and it runs on over all members of this reader.
      written = std::max<std::int64_t>(written, offset + static_cast<std::int64_t>(count));
      FTotal += static_cast<std::int64_t>(count);
      if (FTotal > ZipMaxTotalBytes)
        Refuse(Name, "it expands to more than " + std::to_string(ZipMaxTotalBytes >> 30) + " GB");
      const std::int64_t packed = VtLibarchive().filter_bytes(FArchive, -1) - start;
      // Example: 100 MiB written from 50 KiB packed is refused, as 51,200,000 is less than
      // 104,857,600. From 200 KiB the limit is 204,800,000 and the copy goes on. Below the 64 MiB
      // floor the ratio is not looked at, so small members that pack very well still pass.
      if (written > ZipRatioFloor && written > ZipMaxRatio * std::max<std::int64_t>(packed, 1))
        Refuse(Name, "it expands more than " + std::to_string(ZipMaxRatio) + " times");
      // Reached only after the limits were checked, so the block that breaks one is never handed
      // to the sink.
      Sink(buffer, count, offset);
    }
  }

  // For errors that libarchive reports: the text comes from the archive handle, so it must be
  // called before another libarchive call replaces that text. Refuse is for the limits and rules
  // checked here, which libarchive knows nothing of.
  [[noreturn]] void Fail(const std::string& Member)
  {
    throw EVtZipError("Unable to read the zip archive " + Quoted(FOwner.FName) +
                      (Member.empty() ? "" : " at " + Quoted(Member)) + ": " + ArchiveError(FArchive));
  }

  [[noreturn]] void Refuse(const std::string& Member, const std::string& Why)
  {
    throw EVtZipError("The zip archive " + Quoted(FOwner.FName) + " was refused at " + Quoted(Member) + ": " + Why);
  }

private:
  void Open()
  {
    // Each pass starts at the beginning, wherever the last reader or the caller left the stream.
    FOwner.FStream->SetPosition(0);
    if (!FArchive) throw EOutOfMemory("Out of memory");
    VtLibarchive().read_support_format_zip_seekable(FArchive);
    // Every callback gets this pointer back as Data. No close callback is set, so libarchive
    // leaves the stream open for the next reader.
    VtLibarchive().read_set_callback_data(FArchive, this);
    VtLibarchive().read_set_read_callback(FArchive, ReadCallback);
    VtLibarchive().read_set_seek_callback(FArchive, SeekCallback);
    VtLibarchive().read_set_skip_callback(FArchive, SkipCallback);
    if (VtLibarchive().read_open1(FArchive) != ARCHIVE_OK) Fail("");
  }

  // The callbacks never let an exception through libarchive: a stream error
  // becomes the archive's error.
  static la_ssize_t ReadCallback(archive* A, void* Data, const void** Buffer)
  {
    auto* self = static_cast<TReader*>(Data);
    try {
      *Buffer = self->FBuffer.data();
      // libarchive reads straight from FBuffer until it asks for the next block, which is why the
      // buffer is a member. A count of 0 means the end of the archive, -1 an error.
      return static_cast<la_ssize_t>(
          self->FOwner.FStream->Read(self->FBuffer.data(), static_cast<std::int64_t>(self->FBuffer.size())));
    } catch (const std::exception& E) {
      VtLibarchive().set_error(A, EIO, "%s", E.what());
      return -1;
    }
  }

  static la_int64_t SeekCallback(archive* A, void* Data, la_int64_t Offset, int Whence)
  {
    auto* self = static_cast<TReader*>(Data);
    try {
      // The seekable zip reader looks for the central directory at the end of the archive, so it
      // seeks from the end as well as from the start. The new position is the result.
      const TSeekOrigin origin = Whence == SEEK_SET ? soBeginning : Whence == SEEK_CUR ? soCurrent : soEnd;
      return self->FOwner.FStream->Seek(Offset, origin);
    } catch (const std::exception& E) {
      VtLibarchive().set_error(A, EIO, "%s", E.what());
      return ARCHIVE_FATAL;
    }
  }

  static la_int64_t SkipCallback(archive* A, void* Data, la_int64_t Request)
  {
    auto* self = static_cast<TReader*>(Data);
    try {
      TStream& stream = *self->FOwner.FStream;
      const std::int64_t position = stream.Position();
      // Never skips past the end: at position 90 of 100, a request for 50 moves by 10 and returns
      // 10. At or behind the end the result is 0.
      const std::int64_t skip = std::min<std::int64_t>(Request, std::max<std::int64_t>(stream.Size() - position, 0));
      stream.Seek(position + skip, soBeginning);
      return skip;
    } catch (const std::exception& E) {
      VtLibarchive().set_error(A, EIO, "%s", E.what());
      return ARCHIVE_FATAL;
    }
  }

  TVtZipArchive& FOwner;
  std::vector<char> FBuffer;
  archive* FArchive = VtLibarchive().read_new();
  // These two counters last as long as the reader, and each public call makes its own reader; the
  // limits therefore hold per call, not over the life of the archive object.
  std::int64_t FEntries = 0;
  std::int64_t FTotal = 0;
};

// ---------------------------------------------------------------------------

TVtZipArchive::TVtZipArchive(const std::string& FileName, TVtZipMode Mode) : FName(FileName), FMode(Mode)
{
  if (Mode == zmRead) {
    FOwnStream = std::make_unique<TVtFileStream>(FileName, fmOpenRead | fmShareDenyWrite);
    FStream = FOwnStream.get();
    return;
  }
  try {
    // The temporary file lies in the folder of the target so that Save can rename it within one
    // file system.
    FTempFile = VtGetSiblingTempFilename(FileName);
  } catch (const EOSError& E) {
    throw EFCreateError("Unable to create file " + Quoted(FileName) + ": " + SysErrorMessage(E.ErrorCode));
  }
  // There is no O_CREAT: the file must exist by now, and O_NOFOLLOW rejects a link in its place.
  FTempFd = open(FTempFile.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  TVtUtf8CType utf8;
  FWriter = FTempFd >= 0 ? VtLibarchive().write_new() : nullptr;
  if (!FWriter) {
    // Kept before the cleanup, because unlink and close may overwrite errno.
    const int error = errno;
    unlink(FTempFile.c_str());
    if (FTempFd >= 0) close(FTempFd);
    throw EFCreateError("Unable to create file " + Quoted(FileName) + ": " + SysErrorMessage(error));
  }
  VtLibarchive().write_set_format_zip(FWriter);
  VtLibarchive().write_set_format_option(FWriter, "zip", "compression-level", "6");
  VtLibarchive().write_set_format_option(FWriter, "zip", "hdrcharset", "UTF-8");
  VtLibarchive().write_set_bytes_per_block(FWriter, static_cast<int>(ZipIoChunk));
  // A last block of 1 byte means no padding: an archive of 1,500,000 bytes stays that long
  // although the blocks are 1,048,576 bytes.
  VtLibarchive().write_set_bytes_in_last_block(FWriter, 1);
  if (VtLibarchive().write_open_fd(FWriter, FTempFd) != ARCHIVE_OK)
    throw EVtZipError("Unable to write the zip archive " + Quoted(FName) + ": " + ArchiveError(FWriter));
}

std::unique_ptr<TVtZipArchive> TVtZipArchive::CreateFromStream(TStream& Stream, const std::string& ArchiveName)
{
  // The constructor used here is private, which std::make_unique could not call. FMode keeps its
  // default zmRead and FOwnStream stays empty, so the caller's stream is used but never freed.
  std::unique_ptr<TVtZipArchive> result(new TVtZipArchive);
  result->FName = ArchiveName;
  result->FStream = &Stream;
  return result;
}

TVtZipArchive::~TVtZipArchive()
{
  // The writer goes first: freeing an open one can still write to FTempFd. After a successful Save
  // all three members are cleared and nothing happens here; after a failed one the temporary file
  // is still named and gets removed.
  if (FWriter) {
    TVtUtf8CType utf8;
    VtLibarchive().write_free(FWriter);
  }
  if (FTempFd >= 0) close(FTempFd);
  if (!FTempFile.empty()) unlink(FTempFile.c_str());
}

void TVtZipArchive::CheckMode(TVtZipMode Mode, const char* Operation) const
{
  // In create mode a null FWriter means that Save has already given up the writer, so further adds
  // or a second Save raise.
  if (FMode != Mode || (Mode == zmCreate && !FWriter))
    throw EVtZipError(std::string("Unable to ") + Operation + " the zip archive " + Quoted(FName) + ": " +
                      (FMode == zmRead ? "it is open for reading" : FWriter ? "it is being written" : "it was saved"));
}

// ---------------------------------------------------------------------------
// Reading

std::vector<TVtZipItem> TVtZipArchive::Items()
{
  CheckMode(zmRead, "list");
  TVtUtf8CType utf8;
  TReader reader(*this);
  std::vector<TVtZipItem> items;
  // Only headers are asked for; the data of each member is passed over by the next header call.
  while (archive_entry* entry = reader.Next())
    items.push_back({MemberName(entry), IsFolderMember(entry),
                     VtLibarchive().entry_size_is_set(entry) ? VtLibarchive().entry_size(entry) : -1});
  return items;
}

void TVtZipArchive::ExtractToStream(const std::string& Name, TStream& Dest, std::int64_t MaxBytes)
{
  CheckMode(zmRead, "read");
  TVtUtf8CType utf8;
  TReader reader(*this);
  while (archive_entry* entry = reader.Next()) {
    // Takes the first regular file of that name. Folders and links with the same name are passed
    // over, and a later duplicate is never reached.
    if (MemberName(entry) != Name || !IsFileMember(entry)) continue;
    std::int64_t written = 0;
    reader.CopyData(Name, [&](const void* Buffer, std::size_t Count, std::int64_t Offset) {
      // Exactly MaxBytes is allowed. With a limit of 10, a block of 2 at offset 8 passes and a
      // block of 3 is refused before it is written, which leaves the first 8 bytes in Dest.
      if (Offset + static_cast<std::int64_t>(Count) > MaxBytes)
        reader.Refuse(Name, "it expands to more than " + std::to_string(MaxBytes) + " bytes");
      // Zip members have no holes; a gap would read as zeros.
      static const char zeros[4096] = {};
      // Fills a gap up to Offset in pieces: with nothing written and an offset of 10,000 it writes
      // 4096, 4096 and 1808 zeros. Without a gap it does not run.
      for (std::int64_t n; written < Offset; written += n) {
        n = std::min<std::int64_t>(Offset - written, sizeof zeros);
        Dest.WriteBuffer(zeros, n);
      }
      Dest.WriteBuffer(Buffer, static_cast<std::int64_t>(Count));
      written += static_cast<std::int64_t>(Count);
    });
    return;
  }
  throw EVtZipError("The zip archive " + Quoted(FName) + " has no file " + Quoted(Name));
}

std::string TVtZipArchive::ExtractToString(const std::string& Name, std::int64_t MaxBytes)
{
  // The whole member is held in memory, so MaxBytes also bounds how much the call may use.
  TMemoryStream stream;
  ExtractToStream(Name, stream, MaxBytes);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

void TVtZipArchive::ExtractAll(const std::string& Folder)
{
  CheckMode(zmRead, "extract");
  // Folders made here go again when the archive is refused.
  struct TMadeFolders {
    std::vector<std::string> Paths;  // the deepest first
    bool Keep = false;
    ~TMadeFolders()
    {
      // rmdir removes only empty folders, so one that has gained other contents meanwhile stays.
      for (const std::string& path : Paths)
        if (!Keep) rmdir(path.c_str());
    }
  } made;
  // Notes the folders that do not exist yet, before they are made. For "/a/b/c" with only "/a"
  // present the list is "/a/b/c", "/a/b", the order in which rmdir can remove them.
  struct stat st;
  for (std::string path = VtExcludeTrailingPathDelimiter(Folder);
       !path.empty() && lstat(path.c_str(), &st) != 0 && errno == ENOENT; path = VtExtractFileDir(path))
    made.Paths.push_back(path);
  auto failFolder = [&] {
    throw EVtZipError("Unable to extract the zip archive " + Quoted(FName) + " into " + Quoted(Folder) + ": " +
                      SysErrorMessage(errno));
  };
  if (!VtForceDirs(Folder)) failFolder();
  // The archive is extracted into a private folder inside Folder: the same
  // volume, so its members move into place by renames. Its path has no links
  // in it, so that libarchive's check for links on the way holds.
  std::string base;
  if (!VtRealPath(Folder, base)) failFolder();
  base = VtIncludeTrailingPathDelimiter(base);
  std::string temp = base + "." + STempFilePrefix() + "zip_XXXXXX";
  // mkdtemp replaces the XXXXXX in the string itself and makes the folder with mode 0700. The real
  // name is known only after this call, hence tempName below.
  if (!mkdtemp(temp.data())) failFolder();
  const std::string tempName = VtExtractFileName(temp);
  // Declared after made and so destroyed before it: the temporary folder has to be gone before
  // rmdir can remove the folder around it. It holds its own copy of the path, without the "/"
  // added below.
  struct TTempFolder {
    std::string Path;
    ~TTempFolder() { VtEraseDir(Path); }
  } removeTemp{temp};
  temp += '/';

  TVtUtf8CType utf8;
  {
    archive* disk = VtLibarchive().write_disk_new();
    if (!disk) throw EOutOfMemory("Out of memory");
    struct TDiskWriter {
      archive* A;
      ~TDiskWriter() { VtLibarchive().write_free(A); }
    } freeDisk{disk};
    // No owners, no set-id bits and the umask (no ARCHIVE_EXTRACT_OWNER or
    // _PERM); no ".." steps and no writing through links. Absolute names are
    // refused below: the paths libarchive sees are always absolute, ours.
    VtLibarchive().write_disk_set_options(disk, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                             ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    TReader reader(*this);
    while (archive_entry* entry = reader.Next()) {
      const std::string name = MemberName(entry);
      const bool isFolder = IsFolderMember(entry);
      if (!isFolder && !IsFileMember(entry)) reader.Refuse(name, "it holds a link or a special file");
      const std::optional<std::string> path = SafeMemberPath(name);
      // Compares the first step of the path, "x" for "x/y". A member with the name of the
      // temporary folder would have to be merged into the very folder it is being moved from.
      if (!path || path->substr(0, path->find('/')) == tempName)
        reader.Refuse(name, "the name leads outside the folder");
      if (path->empty() && isFolder) continue;  // the folder itself
      if (path->empty()) reader.Refuse(name, "a file without a name");
      const std::string full = temp + *path;
      if (full.size() >= PATH_MAX) reader.Refuse(name, "the name is too long");
      VtLibarchive().entry_copy_pathname(entry, full.c_str());
      // Drops the set-id and sticky bits and gives the owner access: a stored 04755 becomes 0755,
      // a file with 0444 becomes 0644. Folders need the owner's write bit, or their entries could
      // not be renamed out of them or erased.
      VtLibarchive().entry_set_perm(entry, (VtLibarchive().entry_perm(entry) & 0777) | (isFolder ? 0700 : 0600));
      VtLibarchive().entry_acl_clear(entry);
      VtLibarchive().entry_xattr_clear(entry);
      auto failWrite = [&] {
        throw EVtZipError("Unable to extract " + Quoted(name) + " of the zip archive " + Quoted(FName) + ": " +
                          ArchiveError(disk));
      };
      if (VtLibarchive().write_header(disk, entry) < ARCHIVE_WARN) failWrite();
      if (!isFolder)
        reader.CopyData(name, [&](const void* Buffer, std::size_t Count, std::int64_t Offset) {
          if (VtLibarchive().write_data_block(disk, Buffer, Count, Offset) < ARCHIVE_WARN) failWrite();
        });
      if (VtLibarchive().write_finish_entry(disk) < ARCHIVE_WARN) failWrite();
    }
    // Folders get their times and permissions now.
    if (VtLibarchive().write_close(disk) != ARCHIVE_OK)
      throw EVtZipError("Unable to extract the zip archive " + Quoted(FName) + ": " + ArchiveError(disk));
  }

  TVtFdGuard baseFd(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  TVtFdGuard tempFd(baseFd.Fd() >= 0 ? OpenSubFolder(baseFd.Fd(), tempName) : -1);
  if (tempFd.Fd() < 0) failFolder();
  try {
    // The first pass only looks for conflicts and raises before anything in Folder has changed;
    // the second one moves. Both use the same two descriptors.
    MergeInto(tempFd.Fd(), baseFd.Fd(), base, true);
    MergeInto(tempFd.Fd(), baseFd.Fd(), base, false);
  } catch (const EVtZipError& E) {
    // MergeInto knows only paths, so the name of the archive is put in front here.
    throw EVtZipError("The zip archive " + Quoted(FName) + " was not extracted: " + E.Message());
  }
  // Set last: an exception anywhere above leaves it false, and the new folders are removed again.
  made.Keep = true;
}

// ---------------------------------------------------------------------------
// Creating

void TVtZipArchive::AddEntry(archive_entry* Entry, TStream* Source, std::int64_t Size)
{
  const std::string name = MemberName(Entry);
  auto fail = [&](const std::string& Why) {
    throw EVtZipError("Unable to add " + Quoted(name) + " to the zip archive " + Quoted(FName) + ": " + Why);
  };
  if (VtLibarchive().write_header(FWriter, Entry) < ARCHIVE_WARN) fail(ArchiveError(FWriter));
  // As large as needed and no larger: empty for a folder, 10 bytes for a file of 10, 1 MiB for
  // bigger ones.
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(Size, 0, ZipIoChunk)));
  // The header has already announced Size, so exactly that much is sent: 2,500,000 bytes go as
  // 1,048,576 twice and then 402,848. A file that has grown is cut off at Size, and one that has
  // shrunk raises.
  for (std::int64_t done = 0; done < Size;) {
    const std::int64_t n = Source->Read(buffer.data(), std::min<std::int64_t>(Size - done, buffer.size()));
    if (n <= 0) fail("it became shorter while it was read");
    if (VtLibarchive().write_data(FWriter, buffer.data(), static_cast<std::size_t>(n)) < 0) fail(ArchiveError(FWriter));
    done += n;
  }
  if (VtLibarchive().write_finish_entry(FWriter) < ARCHIVE_WARN) fail(ArchiveError(FWriter));
}

void TVtZipArchive::AddFromStream(const std::string& Name, TStream& Source)
{
  CheckMode(zmCreate, "add to");
  TVtUtf8CType utf8;
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(VtLibarchive().entry_new(), VtLibarchive().entry_free);
  // Counts from the current position, so bytes the caller has already read are not stored.
  const std::int64_t size = Source.Size() - Source.Position();
  VtLibarchive().entry_copy_pathname(entry.get(), Name.c_str());
  VtLibarchive().entry_set_filetype(entry.get(), AE_IFREG);
  VtLibarchive().entry_set_perm(entry.get(), 0644);
  VtLibarchive().entry_set_size(entry.get(), size);
  VtLibarchive().entry_set_mtime(entry.get(), time(nullptr), 0);
  AddEntry(entry.get(), &Source, size);
}

void TVtZipArchive::AddTree(const std::string& Folder)
{
  CheckMode(zmCreate, "add to");
  TVtUtf8CType utf8;
  struct stat own;
  // Device and inode identify the new archive by what it is, whatever path the walk reaches it by.
  if (fstat(FTempFd, &own) != 0) RaiseLastOSError();

  class TAdder : public TVtTreeVisitor {
  public:
    TAdder(TVtZipArchive& AOwner, std::size_t ARootLength, const struct stat& AOwn)
        : Owner(AOwner), RootLength(ARootLength), Own(AOwn),
          Entry(VtLibarchive().entry_new(), VtLibarchive().entry_free)
    {
    }

    bool Enter(const TVtWalkEntry& Item) override
    {
      Add(Item, nullptr);
      return true;
    }

    void Visit(const TVtWalkEntry& Item) override
    {
      // Links, pipes, sockets and devices stay out, and so does the new
      // archive itself when it is made inside the folder.
      if (!S_ISREG(Item.Stat.st_mode) || (Item.Stat.st_dev == Own.st_dev && Item.Stat.st_ino == Own.st_ino)) return;
      struct stat st;
      // The type may have changed since the walk looked: O_NOFOLLOW rejects a link, and O_NONBLOCK
      // keeps the open from waiting on a pipe without a writer. The flag is taken off again below,
      // before the data is read.
      TVtFdGuard file(openat(Item.Folder, Item.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      if (file.Fd() < 0) Failed(Item, errno);
      if (fstat(file.Fd(), &st) != 0) Failed(Item, errno);
      if (!S_ISREG(st.st_mode)) return;  // swapped since it was examined
      const int flags = fcntl(file.Fd(), F_GETFL);
      if (flags < 0 || fcntl(file.Fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) Failed(Item, errno);
      THandleStream data(file.Fd());
      // Passes the stat of the opened file, not the one from the walk, so size, mode and time
      // belong to the data that is read.
      Add(Item, &data, &st);
    }

    // Always throws, which is why Visit carries on without a return after calling it.
    void Failed(const TVtWalkEntry& Item, int Error) override
    {
      throw EVtZipError("Unable to add " + Quoted(Item.Path) + " to the zip archive " + Quoted(Owner.FName) + ": " +
                        SysErrorMessage(Error));
    }

  private:
    // A folder (Data null) or a file with its data.
    void Add(const TVtWalkEntry& Item, TStream* Data, const struct stat* Stat = nullptr)
    {
      const struct stat& st = Stat ? *Stat : Item.Stat;
      const std::int64_t size = Data ? st.st_size : 0;
      archive_entry* entry = Entry.get();
      // One entry serves the whole walk; clearing it keeps values of the previous member out of
      // the next.
      VtLibarchive().entry_clear(entry);
      // With the folder "/data/in" RootLength is 9: "/data/in/sub/x" is stored as "sub/x", and the
      // folder "/data/in/sub" as "sub/".
      const std::string name = Item.Path.substr(RootLength) + (Data ? "" : "/");
      VtLibarchive().entry_copy_pathname(entry, name.c_str());
      VtLibarchive().entry_set_filetype(entry, Data ? AE_IFREG : AE_IFDIR);
      VtLibarchive().entry_set_perm(entry, st.st_mode & 0777);
      VtLibarchive().entry_set_mtime(entry, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
      VtLibarchive().entry_set_size(entry, size);
      Owner.AddEntry(entry, Data, size);
    }

    TVtZipArchive& Owner;
    std::size_t RootLength;
    const struct stat& Own;
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> Entry;
  };

  // Walk paths are the folder, "/" and the path below it.
  TAdder adder(*this, Folder.size() + 1, own);
  if (!VtWalkTree(Folder, adder))
    throw EVtZipError("Unable to add the folder " + Quoted(Folder) + " to the zip archive " + Quoted(FName) + ": " +
                      SysErrorMessage(errno));
}

void TVtZipArchive::Save()
{
  CheckMode(zmCreate, "save");
  {
    TVtUtf8CType utf8;
    // Closing writes the central directory, without which the zip is incomplete, so this precedes
    // the fsync.
    if (VtLibarchive().write_close(FWriter) != ARCHIVE_OK)
      throw EVtZipError("Unable to write the zip archive " + Quoted(FName) + ": " + ArchiveError(FWriter));
    VtLibarchive().write_free(FWriter);
    FWriter = nullptr;
  }
  // The member gives up the descriptor first, so the destructor cannot close it a second time if a
  // step below raises.
  const int fd = FTempFd;
  FTempFd = -1;
  // The first error is the one reported. The rename runs only after fsync and close have both
  // succeeded, so an existing file is replaced only by a completely written one.
  int error = fsync(fd) == 0 ? 0 : errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(FTempFile.c_str(), FName.c_str()) != 0) error = errno;
  if (error != 0) throw EVtZipError("Unable to write the zip archive " + Quoted(FName) + ": " + SysErrorMessage(error));
  // After the rename the temporary name no longer belongs to this object, and the destructor must
  // not unlink it.
  FTempFile.clear();
  const std::string folder = VtExtractFileDir(FName);
  TVtFdGuard dir(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Makes the rename itself last through a crash. Its result is not checked, because the archive
  // is already in place.
  if (dir.Fd() >= 0) fsync(dir.Fd());
}

// ---------------------------------------------------------------------------

void VtZipLoad(const std::string& ZipFile, const std::string& Folder)
{
  TVtZipArchive(ZipFile, zmRead).ExtractAll(Folder);
}

void VtZipSave(const std::string& Folder, const std::string& ZipFile)
{
  // If AddTree or Save raises, the destructor removes the temporary file and an existing ZipFile
  // stays as it was.
  TVtZipArchive zip(ZipFile, zmCreate);
  zip.AddTree(VtExcludeTrailingPathDelimiter(Folder));
  zip.Save();
}
