/*
 * Turns the entries of one folder into owned records, filters them by kind and mask and keeps them
 * in the chosen order. Setting the folder, the mask or the kinds rereads the folder, while a
 * change of order only sorts the records already held; both go through ListFiles. A reread first
 * collects plain search records, then passes folders and files separately to DoFileFound, which
 * builds the full record and lets the client refuse it. The free functions supply the facts about
 * links, hidden names and mount points, and also work without a listing.
 */
#include "UnixFileCtrls.h"

#include "VtFileAPI.h"
#include "VtStrProcs.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsNavName(std::string_view Name)
{
  return Name == "." || Name == "..";
}

bool IsHiddenName(std::string_view Name)
{
  return !Name.empty() && Name.front() == '.' && !IsNavName(Name);
}

// The octal escapes (\040 ...) of a mount table field undone.
std::string DecodeMountField(const std::string& S)
{
  // Only a backslash with three octal digits after it is decoded: "\040" gives character 32, a
  // space. Decoded text goes straight to the output and is not scanned again, so a decoded
  // backslash cannot begin a second escape.
  std::string out;
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\\' && i + 3 < S.size()) {
      const std::string digits = S.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += S[i];
  }
  return out;
}

// The search record of an entry from its own facts (Own, a link's are the
// link's) and, for a link, those of what it leads to (Target, when followed).
void FillSearchRec(const std::string& Name, const struct stat& Own, const struct stat* Target, TSearchRec& Rec)
{
  // Size, time, mode and the read-only bit describe the target of a followed link, while the link
  // bit comes from Own. A link to a writable folder thus gets 16 + 1024 = 1040. A dangling link
  // has no Target and keeps its own facts.
  const struct stat& st = Target ? *Target : Own;
  TVtFindData data;
  ExtractStatData(st, data);
  Rec = TSearchRec();
  Rec.Name = Name;
  Rec.Time = data.Time;
  Rec.Size = st.st_size;
  Rec.Mode = static_cast<std::uint32_t>(st.st_mode);
  if (S_ISDIR(st.st_mode))
    Rec.Attr |= faSrDirectory;
  else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    Rec.Attr |= faSrSysFile;
  if (S_ISLNK(Own.st_mode)) Rec.Attr |= faSrSymLink;
  // Tests the owner's write permission in the mode, not whether this process may write.
  if (!(st.st_mode & S_IWUSR)) Rec.Attr |= AttrWords[ftReadOnly];
  if (IsHiddenName(Name)) Rec.Attr |= faSrHidden;
}

bool StatEntry(int Dir, const std::string& Name, TSearchRec& Rec)
{
  struct stat own{};
  // The link itself is examined first, because a following call would fail on a dangling link and
  // the entry would be lost. The second call may fail without harm: the record is then filled from
  // the link alone.
  if (fstatat(Dir, Name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
  struct stat target{};
  const bool followed = S_ISLNK(own.st_mode) && fstatat(Dir, Name.c_str(), &target, 0) == 0;
  FillSearchRec(Name, own, followed ? &target : nullptr, Rec);
  return true;
}

// Whether the folder search with the attributes Search returns an entry:
// its hidden, system and folder bits must all be asked for.
bool SearchReturns(std::int32_t Attr, std::int32_t Search)
{
  constexpr std::int32_t special = faSrHidden | faSrSysFile | faSrDirectory;
  // A hidden folder has 2 + 16 = 18; a search for folders alone (16) leaves bit 2 over, so it is
  // refused. Read-only and link bits lie outside the mask and never exclude an entry.
  return (Attr & special & ~Search) == 0;
}

int Sign(int V)
{
  // Reduces a comparison result to -1, 0 or 1, so that it can be negated without overflow.
  return (V > 0) - (V < 0);
}

template <typename T>
int Order(const T& A, const T& B)
{
  // Compares instead of subtracting, since a difference of 64-bit sizes need not fit an int.
  return (A > B) - (A < B);
}

}  // namespace

std::set<std::string> UnixMountPoints()
{
  // Stays empty when the table cannot be opened; no folder then counts as a volume.
  std::set<std::string> points;
  std::ifstream file("/proc/self/mountinfo");
  std::string line;
  while (std::getline(file, line)) {
    // id, parent id, major:minor, root, mount point, ...
    std::istringstream fields(line);
    std::string field;
    // The fifth field is the mount point. Splitting at blanks works because blanks within a path
    // are escaped, so decoding must come after the split.
    for (int i = 0; i < 5 && fields >> field; ++i)
      if (i == 4) points.insert(DecodeMountField(field));
  }
  return points;
}

bool UnixFileSearchRec(const std::string& Path, const std::string& Name, TSearchRec& SearchRec)
{
  // An empty Path means the current folder. O_DIRECTORY makes the call fail for anything that is
  // not a folder.
  const int dir = open(Path.empty() ? "." : Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  TVtFdGuard guard(dir);
  return StatEntry(dir, Name, SearchRec);
}

std::unique_ptr<TFileInfo> AllocFileInfo(const std::string& Path, const TSearchRec& SearchRec,
                                         const std::set<std::string>* MountPoints)
{
  auto info = std::make_unique<TFileInfo>();
  info->SearchRec = SearchRec;
  info->Path = Path;
  const std::string& name = SearchRec.Name;
  // The root is its own full path; any other name is simply appended, which is why Path must end
  // in "/".
  const std::string full = name == "/" ? std::string("/") : Path + name;
  if (SearchRec.Attr & faSrSymLink) {
    std::string target = VtGetSymlinkTarget(full);
    // A relative target counts from the folder holding the link: "../c" in "/a/b/" becomes
    // "/a/b/../c" and then "/a/c". The normalisation works on the text alone and does not touch
    // the disk, so it also serves dangling links.
    if (!target.empty() && target.front() != '/') target = Path + target;
    if (!target.empty()) target = std::filesystem::path(target).lexically_normal().string();
    while (target.size() > 1 && target.back() == '/') target.pop_back();
    info->LinkTarget = target;
    info->Props.Include(fpSymLnk);
  }
  if (SearchRec.Attr & faSrDirectory) info->Props.Include(fpDir);
  if (IsHiddenName(name)) info->Props.Include(fpHidden);
  if ((SearchRec.Attr & faSrDirectory) && !IsNavName(name)) {
    // Declared outside the branch because MountPoints may point to it until the lookup below.
    std::set<std::string> read;
    if (!MountPoints) {
      read = UnixMountPoints();
      MountPoints = &read;
    }
    // The lookup compares exact paths without a trailing "/", the form in which full is built.
    if (MountPoints->count(full)) {
      info->Props.Include(fpVolume);
      info->DisplayName = name;
    }
  }
  info->ImageIndex = -1;
  return info;
}

bool IsFileOrPathHidden(const std::string& Path)
{
  std::string path = Path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Walks from the last name up to the root. For "/home/u/.cache/x" the name "x" passes and
  // ".cache" ends the walk with true. A relative path ends at its first name, as no slash is left.
  while (!path.empty() && path != "/") {
    if (IsHiddenName(VtExtractFileName(path))) return true;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) break;
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
  return false;
}

bool IsRelativePath(const std::string& Path)
{
  // "$" and "~" at the start count as not relative, and so does an empty path.
  return !Path.empty() && Path.front() != '$' && Path.front() != '/' && Path.front() != '~';
}

bool HasSubdirs(const std::string& /*Path*/, bool /*IncludeHidden*/)
{
  return true;
}

const std::string& GetFileType(TFileInfo& FileInfo)
{
  // The text is built once per record; later changes to Attr do not alter it. The reference points
  // into the record and lives no longer than that.
  if (FileInfo.TypeName.empty()) {
    const std::int32_t attr = FileInfo.SearchRec.Attr;
    FileInfo.TypeName = std::string(attr & faSrSymLink ? "Link to " : "") +
                        (attr & faSrDirectory ? "Directory" : "File");
  }
  return FileInfo.TypeName;
}

bool IsDriveRoot(const std::string& Path)
{
  return VtIncludeTrailingPathDelimiter(Path) == "/";
}

int TFileSortOrder::Compare(TFileInfo& A, TFileInfo& B) const
{
  const bool dirA = A.SearchRec.Attr & faSrDirectory;
  const bool dirB = B.SearchRec.Attr & faSrDirectory;
  // Returned before Direction is looked at, which keeps folders on top in descending order too.
  if (dirA != dirB) return dirA ? -1 : 1;
  const TSearchRec& a = A.SearchRec;
  const TSearchRec& b = B.SearchRec;
  int result = 0;
  switch (Mode) {
    case smName: result = Sign(a.Name.compare(b.Name)); break;
    // The operands are swapped, so ascending puts the largest first: with A 10 and B 20 the result
    // is 1 and B precedes A. Attributes are swapped likewise.
    case smSize: result = Order(b.Size, a.Size); break;
    case smType: result = Sign(VtCompareTextFolded(GetFileType(A), GetFileType(B))); break;
    case smDate: result = Order(a.Time, b.Time); break;
    case smAttributes: result = Order(b.Mode, a.Mode); break;
    case smNameCaseInsens: result = Sign(VtCompareTextFolded(a.Name, b.Name)); break;
    case smNone: break;
  }
  if (Direction == sdDescending) result = -result;
  // Applied after the reversal, so entries with equal keys stay in ascending name order in both
  // directions.
  if (Mode != smName && result == 0) result = Sign(a.Name.compare(b.Name));
  return result;
}

// ---------------------------------------------------------------------------
// TDirectory

TDirectory::TDirectory(IDirectoryClient* Client) : FClient(Client) {}

TDirectory::~TDirectory() = default;

std::string TDirectory::GetDir() const
{
  return VtIncludeTrailingPathDelimiter(FLocation);
}

TFileInfo& TDirectory::Files(int Index) const
{
  // The reference returned below is good until the record is dropped, at the latest by the next
  // reread.
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index (%d) out of bounds", {Index}));
  return *FFiles[static_cast<std::size_t>(Index)];
}

std::string TDirectory::Caption(int Index) const
{
  const TFileInfo& info = Files(Index);
  if (info.Props.Contains(fpVolume) && !info.DisplayName.empty()) return info.DisplayName;
  return info.SearchRec.Name;
}

void TDirectory::SetDir(const std::string& Value)
{
  // A call made from within the listing or the client's notification is ignored, which prevents
  // recursion. Setting the same folder again is not filtered out and rereads it.
  if (FInSetDir) return;
  FLocation = Value;
  FInSetDir = true;
  const auto done = VtOnScopeExit([this] { FInSetDir = false; });
  // GetDir already sees the new location. When it is unreadable the old records stay, yet the
  // location has changed and the client is still told.
  if (access(GetDir().c_str(), R_OK) == 0) ListFiles(true);
  DoDirChange(FLocation);
}

void TDirectory::SetMask(const std::string& Value)
{
  if (Value == FFileMask) return;
  FFileMask = Value;
  ListFiles(true);
  // The client hears of the mask only after the listing made with it has run.
  DoMaskChange(FFileMask);
}

void TDirectory::SetFileType(TFileType Value)
{
  if (Value == FFileType) return;
  FFileType = Value;
  ListFiles(true);
}

void TDirectory::SetIncludeParentDir(bool Value)
{
  if (Value == FIncludeParentDir) return;
  FIncludeParentDir = Value;
  ListFiles(true);
}

void TDirectory::SetSortMode(TSortMode Value)
{
  if (Value == FOrder.Mode) return;
  FOrder.Mode = Value;
  // Goes through ListFiles, so the client may refuse the sort. With smNone the records simply keep
  // their present order.
  Sort();
}

void TDirectory::SetSortDirection(TSortDirection Value)
{
  if (Value == FOrder.Direction) return;
  FOrder.Direction = Value;
  Sort();
}

void TDirectory::ListFiles(bool Reread)
{
  // A refusal leaves the records untouched and brings no ListEnd. Once accepted, the scope guard
  // reports the end after sorting, and also when an exception leaves the function.
  if (!DoListStart()) return;
  const auto done = VtOnScopeExit([this] { DoListEnd(); });
  if (Reread) {
    FFiles.clear();
    ReadEntries();
  }
  if (FOrder.Mode != smNone)
    std::stable_sort(FFiles.begin(), FFiles.end(),
                     [this](const auto& A, const auto& B) { return FOrder.Compare(*A, *B) < 0; });
}

void TDirectory::ReadEntries()
{
  // One read of the folder through its descriptor; both passes work on it.
  const std::string dir = GetDir();
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // ListFiles has already cleared the records, so a failure here leaves an empty listing.
  if (fd < 0) return;
  std::unique_ptr<DIR, TVtDirCloser> stream(fdopendir(fd));
  if (!stream) {
    // After a successful fdopendir the stream owns the descriptor; only on failure must it be
    // closed here.
    close(fd);
    return;
  }
  std::vector<TSearchRec> entries;
  while (const dirent* entry = readdir(stream.get())) {
    TSearchRec rec;
    // An entry that vanished since the folder was read is skipped.
    if (StatEntry(fd, entry->d_name, rec)) entries.push_back(std::move(rec));
  }
  // Closing the stream closes fd as well, so this must follow the last StatEntry.
  stream.reset();
  // Read once here and handed on, rather than once for each folder found.
  const std::set<std::string> mountPoints = UnixMountPoints();

  // Folders are offered without regard to the masks.
  if (FFileType.Contains(ftDirectory)) {
    std::int32_t search = faSrDirectory;
    if (FFileType.Contains(ftSystem)) search |= faSrSysFile;
    if (FFileType.Contains(ftHidden)) search |= faSrHidden;
    for (const TSearchRec& rec : entries)
      if ((rec.Attr & faSrDirectory) && SearchReturns(rec.Attr, search) && rec.Name != "." &&
          (rec.Name != ".." || FIncludeParentDir))
        DoFileFound(rec, mountPoints);
  }
  if (FFileType.Contains(ftArchive) || FFileType.Contains(ftNormal)) {
    // The folder bit is left out, so SearchReturns refuses folders in this pass. The default kinds
    // give 4 + 0 = 4: special files pass, but names starting with "." do not.
    std::int32_t search = 0;
    for (int kind = ftReadOnly; kind <= ftNormal; ++kind)
      if (kind != ftDirectory && FFileType.Contains(static_cast<TFileAttr>(kind))) search |= AttrWords[kind];
    // A file that several masks match is offered once, for the first of them.
    std::vector<bool> offered(entries.size(), false);
    std::size_t from = 0;
    // "*.c;*.h" has 7 characters: the first mask ends at 3, the second starts at 4 and ends at 7,
    // and from = 8 stops the loop. An empty mask list matches no file.
    while (from <= FFileMask.size()) {
      std::size_t to = FFileMask.find(';', from);
      if (to == std::string::npos) to = FFileMask.size();
      std::string mask = FFileMask.substr(from, to - from);
      from = to + 1;
      // fnmatch would demand a dot in the name, whereas "*.*" is meant to match every name.
      if (mask == "*.*") mask = "*";
      if (mask.empty()) continue;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const TSearchRec& rec = entries[i];
        if (offered[i] || !SearchReturns(rec.Attr, search) || fnmatch(mask.c_str(), rec.Name.c_str(), 0) != 0)
          continue;
        offered[i] = true;
        // Without ftNormal a file needs one of the requested bits. Read-only plus archive gives 1
        // + 32 = 33: a read-only file (1) passes, a plain writable one (0) does not.
        if (FFileType.Contains(ftNormal) || (rec.Attr & search)) DoFileFound(rec, mountPoints);
      }
    }
  }
}

void TDirectory::DoFileFound(const TSearchRec& SearchRec, const std::set<std::string>& MountPoints)
{
  std::unique_ptr<TFileInfo> info = AllocFileInfo(GetDir(), SearchRec, &MountPoints);
  if (info->Props.Contains(fpHidden) && !FFileType.Contains(ftHidden)) return;
  // The client sees the record before it is stored and may change it; when it returns false the
  // record is freed here. Without a client every record is kept.
  if (!FClient || FClient->FileFound(*info)) FFiles.push_back(std::move(info));
}

bool TDirectory::DoListStart()
{
  return !FClient || FClient->ListStart();
}

void TDirectory::DoListEnd()
{
  if (FClient) FClient->ListEnd();
}

void TDirectory::DoDirChange(const std::string& NewDir)
{
  if (FClient && !FAssigning) FClient->DirectoryChanged(NewDir);
}

void TDirectory::DoMaskChange(const std::string& NewMask)
{
  if (FClient && !FAssigning) FClient->MaskChange(NewMask);
}

void TDirectory::AssignTo(TPersistent* Dest)
{
  auto* dest = dynamic_cast<TDirectory*>(Dest);
  if (!dest) {
    TPersistent::AssignTo(Dest);
    return;
  }
  // Silences the folder and mask notifications of the destination; its client is still asked and
  // told about the final sort.
  dest->FAssigning = true;
  const auto done = VtOnScopeExit([dest] { dest->FAssigning = false; });
  dest->FFiles.clear();
  dest->FLocation = GetDir();
  dest->FFileMask = FFileMask;
  dest->FFileType = FFileType;
  dest->FOrder = FOrder;
  dest->SetAutoUpdate(FAutoUpdate);
  dest->FIncludeParentDir = FIncludeParentDir;
  const std::set<std::string> mountPoints = UnixMountPoints();
  // Records are built anew from the search records, without reading the folder again. Anything a
  // client changed elsewhere in a source record is not carried over.
  for (const auto& info : FFiles) dest->FFiles.push_back(AllocFileInfo(dest->GetDir(), info->SearchRec, &mountPoints));
  dest->ListFiles(false);
}
