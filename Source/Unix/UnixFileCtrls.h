// The listing of one local folder: its entries as file-information records,
// filtered by kind (folders, hidden and system items, files matching masks),
// with the facts of each entry (folder, link, mount point, hidden) and sorted
// with folders first. A client (IDirectoryClient) is asked before a listing
// runs, decides entry by entry and is told when it has ended. Main thread.
// - Entries are read once per listing through the folder's descriptor
//   (fstatat): a link is examined itself and, when it leads to a folder, is
//   a folder and a link (faDirectory | faSymLink); a file that matches
//   several masks is listed once.
// - Hidden: a name starting with "." ("." and ".." are not); a volume: a
//   mount point of /proc/self/mountinfo, named by its folder name; packages
//   and alias files do not exist here.
// - A folder that cannot be read lists nothing (no error): setting Location
//   to it keeps the previous records.
#pragma once

#include "VtClasses.h"
#include "VtComponent.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

enum TFileAttr { ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal };
using TFileType = TVtSet<TFileAttr>;

enum TSortMode { smNone, smName, smSize, smType, smDate, smAttributes, smNameCaseInsens };
enum TSortDirection { sdAscending, sdDescending };

enum TUrlFileProp { fpDir, fpSymLnk, fpVolume, fpPackage, fpHidden, fpAlias };
using TUrlFileProps = TVtSet<TUrlFileProp>;

// The search attribute bits of each TFileAttr, in order.
inline constexpr std::int32_t AttrWords[] = {1, 2, 4, 8, 16, 32, 0};
inline constexpr std::int32_t faSrHidden = 2;
inline constexpr std::int32_t faSrSysFile = 4;
inline constexpr std::int32_t faSrDirectory = 16;
inline constexpr std::int32_t faSrSymLink = 1024;

// One entry as the folder search met it.
struct TSearchRec {
  TVtTime Time = 0;      // modification time
  std::int64_t Size = 0;
  std::int32_t Attr = 0;  // faSr... bits (and 1: read-only)
  std::string Name;
  std::uint32_t Mode = 0;  // POSIX type and permission bits
};

struct TFileInfo {
  TSearchRec SearchRec;
  std::string LinkTarget;  // a link's target made absolute; empty otherwise
  std::int32_t ImageIndex = -1;
  std::string TypeName;    // GetFileType's cache
  TUrlFileProps Props;
  std::string DisplayName;  // a volume's name; empty otherwise
  std::string Path;         // the folder holding the entry, with a trailing "/"
};
using PFileInfo = TFileInfo*;

class IDirectoryClient {
public:
  virtual ~IDirectoryClient() = default;
  virtual bool FileFound(TFileInfo& FileInfo) = 0;
  virtual void ListEnd() = 0;
  virtual bool ListStart() = 0;
  virtual void DirectoryChanged(const std::string& NewDir) = 0;
  virtual void MaskChange(const std::string& NewMask) = 0;
};

VT_DECLARE_EXCEPTION(EDirectoryError, Exception)
VT_DECLARE_EXCEPTION(ESetDirectoryError, EDirectoryError)

// The mount points of this process's mount table (decoded paths).
std::set<std::string> UnixMountPoints();

// A new record for the entry SearchRec of the folder Path (ending in "/"),
// its facts filled; MountPoints, when given, saves reading the mount table.
std::unique_ptr<TFileInfo> AllocFileInfo(const std::string& Path, const TSearchRec& SearchRec,
                                         const std::set<std::string>* MountPoints = nullptr);
// The entry Name of the folder Path (ending in "/") as the folder search
// reports it; false when it cannot be examined.
bool UnixFileSearchRec(const std::string& Path, const std::string& Name, TSearchRec& SearchRec);
// Path or a folder above it is hidden.
bool IsFileOrPathHidden(const std::string& Path);
bool IsRelativePath(const std::string& Path);
// Always true: a folder shows an expansion button until it has been listed.
bool HasSubdirs(const std::string& Path, bool IncludeHidden);
// "Directory", "File", or "Link to " and either; cached in TypeName.
const std::string& GetFileType(TFileInfo& FileInfo);
bool IsDriveRoot(const std::string& Path);

// The order of a listing: folders first whatever the direction, then by
// Mode (Direction applied), ties by name byte-wise.
struct TFileSortOrder {
  TSortMode Mode = smNameCaseInsens;
  TSortDirection Direction = sdAscending;
  // Below, at or above zero.
  int Compare(TFileInfo& A, TFileInfo& B) const;
};

class TDirectory : public TPersistent {
public:
  // Client (may be nullptr) outlives the listing.
  explicit TDirectory(IDirectoryClient* Client);
  ~TDirectory() override;

  // Lists (Reread) or only re-sorts, then tells the client.
  virtual void ListFiles(bool Reread);
  void Sort() { ListFiles(false); }

  // The folder as set; GetDir adds a trailing "/".
  const std::string& Location() const { return FLocation; }
  std::string GetDir() const;
  virtual void SetDir(const std::string& Value);
  const std::string& FileMask() const { return FFileMask; }
  virtual void SetMask(const std::string& Value);
  bool AutoUpdate() const { return FAutoUpdate; }
  // Nothing watches folders here: the listing never refreshes by itself.
  void SetAutoUpdate(bool Value) { FAutoUpdate = Value; }
  bool IncludeParentDir() const { return FIncludeParentDir; }
  void SetIncludeParentDir(bool Value);
  TFileType FileType() const { return FFileType; }
  virtual void SetFileType(TFileType Value);
  TSortMode SortMode() const { return FOrder.Mode; }
  void SetSortMode(TSortMode Value);
  TSortDirection SortDirection() const { return FOrder.Direction; }
  void SetSortDirection(TSortDirection Value);

  int Count() const { return static_cast<int>(FFiles.size()); }
  TFileInfo& Files(int Index) const;
  // The name, or a volume's display name.
  std::string Caption(int Index) const;

  void AssignTo(TPersistent* Dest) override;

protected:
  virtual void DoFileFound(const TSearchRec& SearchRec, const std::set<std::string>& MountPoints);
  virtual void DoListEnd();
  virtual bool DoListStart();
  virtual void DoDirChange(const std::string& NewDir);
  virtual void DoMaskChange(const std::string& NewMask);

private:
  void ReadEntries();

  IDirectoryClient* FClient;
  std::vector<std::unique_ptr<TFileInfo>> FFiles;
  std::string FLocation;
  std::string FFileMask = "*";
  bool FAutoUpdate = false;
  bool FIncludeParentDir = true;
  TFileType FFileType{ftSystem, ftDirectory, ftNormal};
  TFileSortOrder FOrder;
  bool FAssigning = false;
  bool FInSetDir = false;
};
