// Archive kinds that libarchive cannot read, read through the 7-Zip
// program "7zz" (Debian's 7zip package): disk images (UDF, ISO 9660, FAT,
// NTFS, ext2/3/4), SquashFS, CramFS, HFS, Mac disk images, WIM, CHM,
// ARJ, NSIS installers, executables, Flash files and more (Vfs7zzKinds).
// All are read-only.
//
// The program runs from an argument vector (never a shell), with standard
// input from /dev/null unless a password is fed, and is stopped (its
// process group) when the job is cancelled: a watch looks at the job ten
// times a second while the program runs, and every write it makes is
// checked too. Every run names the format (-t), turns wildcards off (-spd)
// and ends the switches with "--" before the archive and item names.
//   - Listing: "7zz l -slt -ba", parsed record by record ("Key = Value"
//     lines, a record per "Path = "). Names go through the canonical path of
//     every kind (VfsArchiveCanonicalPath); an absolute name, or one whose
//     ".." climbs above the archive's root, is refused: it is not listed and
//     never extracted. Symbolic links resolve inside the archive only.
//   - Reading one item: "7zz e -so" into a file beside the target (0600),
//     renamed over it once complete, checked against the decompression caps.
//   - Passwords come from the archive password cache (ArcPasswords) and are
//     fed on the program's standard input, never on its command line; a
//     wrong one asks again with the failed one shown.
//
// Kinds register only when the program is found (VfsRegister7zzKinds);
// otherwise their files stay plain files. A resource whose program went
// away meanwhile fails with SVfs7zzMissing.
#pragma once

#include "VfsArchive.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

inline constexpr TVtResourceString SVfs7zzMissing{
    "vfsarchive7zz.smissing", "%s cannot be opened: the 7-Zip program \"7zz\" is not installed"};
inline constexpr TVtResourceString SVfs7zzNotValid{"vfsarchive7zz.snotvalid", "Not a valid %s"};
inline constexpr TVtResourceString SVfs7zzUnrecognizedDisk{"vfsarchive7zz.sunrecognizeddisk",
                                                           "Unrecognized disk format"};
inline constexpr TVtResourceString SVfs7zzFailed{"vfsarchive7zz.sfailed", "%0:s: 7-Zip failed: %1:s"};
inline constexpr TVtResourceString SVfs7zzOutside{"vfsarchive7zz.soutside",
                                                  "%s names an item outside the archive, which is not read"};

// One kind read through the program.
struct TVfs7zzKind {
  const char* Name;   // as registered
  const char* Masks;  // default masks; may be empty (matches no file)
  // The program's format names (-t) tried in order; the first that opens
  // the file stays selected for the resource's life.
  std::vector<const char*> Formats;
  // When no format opens the file; null: "Not a valid <Name>".
  const TVtResourceString* Unrecognized = nullptr;
};

// The kinds registered by VfsRegister7zzKinds, in order.
const std::vector<TVfs7zzKind>& Vfs7zzKinds();
// The disk-image kind ("Disk Image": UDF, ISO, FAT, NTFS, ext in turn),
// served by the libarchive kind of that name while the program is found.
const TVfs7zzKind& Vfs7zzDiskImageKind();

// The 7z format through the program, for encrypted 7z archives of the
// libarchive kind "7-zip" (VfsArchive7z.h).
const TVfs7zzKind& Vfs7zzSevenZipKind();

// The program's path as exec finds it through PATH; empty when missing.
std::string Vfs7zzProgram();

// Registers AKind (which must outlive the registration) with the VFS
// manager; answers its index. Vfs7zzFlashKind makes Flash resources.
int VfsRegister7zzKind(const TVfs7zzKind& AKind);
// Registers every kind of Vfs7zzKinds when the program is found; answers
// their indexes (none without the program).
std::vector<int> VfsRegister7zzKinds();

// An item as the program lists it (one record of "l -slt").
struct TVfs7zzItem {
  std::string Path;  // as printed
  bool IsDir = false;
  bool Encrypted = false;
  std::int64_t Size = -1;
  TDateTime Modified = 0;  // local wall time; 0 when not listed
  std::uint16_t Mode = 0;  // Unix type and permission bits; 0 when not listed
  std::string Link;        // symbolic link target as stored
};

// Parses the standard output of "7zz l -slt -ba": the records in order.
// Lines before the first "Path = " (a password prompt) are skipped.
std::vector<TVfs7zzItem> Vfs7zzParseListing(const std::string& AOutput);

// Lists and reads one archive through the program for a resource of any
// kind: the entries made are the resource's, the password its prompt's.
class TVfs7zzReader {
public:
  // The file the program reads (the working copy, or one made from it).
  using TArchiveFile = std::function<std::string(TResourceJob* AJob)>;
  TVfs7zzReader(TVfsArchiveResource& AOwner, const TVfs7zzKind& AKind, TArchiveFile AArchiveFile);
  ~TVfs7zzReader();
  TVfs7zzReader(const TVfs7zzReader&) = delete;
  TVfs7zzReader& operator=(const TVfs7zzReader&) = delete;

  // The whole tree, loaded into the owner's entries.
  void LoadDir(TResourceJob* AJob);
  void GetFile(TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ALocalFile);
  // The format that opened the file; empty before the first listing.
  std::string OpenedFormat();

private:
  struct TItem {
    std::string Stored;  // the name as the program prints it (and takes it back)
    std::int64_t Size = -1;
    bool IsDir = false;
    bool Encrypted = false;
    std::string SymlinkTarget;
  };
  // How one run of the program ended.
  struct TRun;
  TRun RunProgram(TResourceJob* AJob, std::vector<std::string> AArgs, const std::string& AFormat, TStream* AStdOut,
                  const std::string* APassword);
  std::vector<TVfs7zzItem> List(TResourceJob* AJob, const std::string& AFormat);
  // The item at APath with links followed; empty when it resolves to nothing.
  std::string DataPath(const std::string& APath, TItem& AItem);

  TVfsArchiveResource& FOwner;
  const TVfs7zzKind& FKind;
  const TArchiveFile FArchiveFile;
  std::mutex FLock;
  std::string FFormat;
  std::string FPassword;  // the one that opened the archive (wiped)
  std::map<std::string, TItem> FItems;
};

// A read-only archive read through the program.
class TVfs7zzResource : public TVfsReadOnlyArchiveResource {
public:
  TVfs7zzResource(IVfsEntryEx* AArchiveEntry, const TVfs7zzKind& AKind);
  ~TVfs7zzResource() override;

  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
               const std::string& ALocalFile) override;

  const TVfs7zzKind& Kind() const { return FKind; }
  // The format that opened the file; empty before the first listing.
  std::string OpenedFormat() { return FReader.OpenedFormat(); }

protected:
  // The file the program reads: the working copy here.
  virtual std::string ProgramArchive(TResourceJob* AJob);

private:
  const TVfs7zzKind& FKind;
  TVfs7zzReader FReader;
};
static_assert(VfsOverriddenOperations<TVfs7zzResource>() == TVfs7zzResource::DeclaredOperations);

// "Shockwave Flash" files: the program lists the media an uncompressed
// ("FWS") file embeds. A compressed one ("CWS": zlib, "ZWS": LZMA) is
// inflated first into a private file (0600) that reads as uncompressed,
// under the decompression caps, again whenever the working copy changed.
class TVfsShockwaveFlashResource : public TVfs7zzResource {
public:
  TVfsShockwaveFlashResource(IVfsEntryEx* AArchiveEntry, const TVfs7zzKind& AKind);
  ~TVfsShockwaveFlashResource() override;

protected:
  std::string ProgramArchive(TResourceJob* AJob) override;

private:
  std::string FInflated;  // the inflated copy; empty until needed
  std::int64_t FFromSize = -1;  // the working copy it was made from
  std::int64_t FFromTime = 0;
};

// The Flash kind ("Shockwave Flash", "*.swf").
const TVfs7zzKind& Vfs7zzFlashKind();
