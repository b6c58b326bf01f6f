// Zip archives: the members of a zip file or of a zip archive in a stream
// (listed, or extracted one at a time into a stream), new zip files, and whole
// folders saved to and loaded from zip files.
//
// Member names are UTF-8 paths with "/" between folders, relative to the
// archive's root; a folder member's name ends in "/".
//
// Reading guards against hostile archives: at most ZipMaxEntries members, at
// most ZipMaxTotalBytes bytes extracted by one call, and no member that
// expands more than ZipMaxRatio times once it passed ZipRatioFloor bytes.
// VtZipLoad refuses an archive with a member outside the folder (an absolute
// name, a ".." step), a link or a special file, and writes nothing into the
// folder unless every member was extracted.
#pragma once

#include "VtClasses.h"
#include "VtStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A damaged or refused archive, or a member that cannot be read or written.
// The message names the archive (and the member).
VT_DECLARE_EXCEPTION(EVtZipError, EVtException)

inline constexpr std::int64_t ZipMaxEntries = 1'000'000;
inline constexpr std::int64_t ZipMaxTotalBytes = 16LL << 30;
inline constexpr std::int64_t ZipMaxRatio = 1000;
inline constexpr std::int64_t ZipRatioFloor = 64LL << 20;

// zmRead opens an existing zip file for reading (others may read it meanwhile,
// not write it); zmCreate starts a new archive that Save puts at the name.
enum TVtZipMode : std::uint8_t { zmRead, zmCreate };

struct TVtZipItem {
  std::string Name;
  bool IsFolder = false;
  std::int64_t Size = -1;  // uncompressed; -1 when the archive does not say
};

class TVtZipArchive {
public:
  // Raises EFOpenError when a file to read cannot be opened, EFCreateError
  // when no new file can be made beside FileName.
  TVtZipArchive(const std::string& FileName, TVtZipMode Mode);
  // Reads the zip archive in Stream (seekable; it must outlive the archive).
  // ArchiveName names it in messages.
  static std::unique_ptr<TVtZipArchive> CreateFromStream(TStream& Stream, const std::string& ArchiveName);
  TVtZipArchive(const TVtZipArchive&) = delete;
  TVtZipArchive& operator=(const TVtZipArchive&) = delete;
  // An archive being created that was not saved is dropped: FileName is left
  // as it was.
  ~TVtZipArchive();

  const std::string& ArchiveName() const { return FName; }

  // Reading. Each call reads the archive anew.
  std::vector<TVtZipItem> Items();
  // Writes the member Name (exactly as stored) to Dest; raises when there is
  // no such file member, and refuses a member that expands to more than
  // MaxBytes (what was written by then stays in Dest).
  void ExtractToStream(const std::string& Name, TStream& Dest, std::int64_t MaxBytes = ZipMaxTotalBytes);
  std::string ExtractToString(const std::string& Name, std::int64_t MaxBytes = ZipMaxTotalBytes);
  // Extracts every member into Folder (made when missing), with its path.
  // Files get their stored permissions less the umask (always readable and
  // writable by the owner), never an owner or set-id bits; folders are always
  // open to the owner. Members replace files of the same name; an existing
  // folder takes the members below it. The members are first extracted into a
  // private folder inside Folder and moved into place once the whole archive
  // was read; a refused or damaged archive leaves Folder as it was (folders
  // made for it are removed again). Links, hard links and special files in
  // the archive refuse it.
  void ExtractAll(const std::string& Folder);

  // Creating.
  // Adds the rest of Source as the file member Name.
  void AddFromStream(const std::string& Name, TStream& Source);
  // Adds everything below Folder, with paths relative to it: folders (empty
  // ones too) and regular files with their permissions and modification
  // times. Links are not followed and not stored, nor are pipes, sockets and
  // devices. Raises at the first file or folder that cannot be read.
  void AddTree(const std::string& Folder);
  // Completes the archive and puts it at FileName in one step, replacing an
  // existing file (a link there is replaced, not followed). The file is made
  // with mode 0600.
  void Save();

private:
  class TReader;
  TVtZipArchive() = default;
  void CheckMode(TVtZipMode Mode, const char* Operation) const;
  void AddEntry(struct archive_entry* Entry, TStream* Source, std::int64_t Size);

  std::string FName;
  TVtZipMode FMode = zmRead;
  std::unique_ptr<TStream> FOwnStream;
  TStream* FStream = nullptr;
  // Creating: the new file beside FName and libarchive's writer.
  std::string FTempFile;
  int FTempFd = -1;
  struct archive* FWriter = nullptr;
};

// Extracts every member of ZipFile into Folder (TVtZipArchive::ExtractAll).
void VtZipLoad(const std::string& ZipFile, const std::string& Folder);
// Makes ZipFile (replacing it) with everything below Folder
// (TVtZipArchive::AddTree).
void VtZipSave(const std::string& Folder, const std::string& ZipFile);
