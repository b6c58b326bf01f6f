#include "VtSettingsTree.h"

#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

TVtSettingsClock VtSettingsTreeClockHook = nullptr;

namespace {

TVtTime SettingsNow()
{
  return VtSettingsTreeClockHook != nullptr ? VtSettingsTreeClockHook() : VtNow();
}

bool HasChildElement(const TVtXMLElement& Element)
{
  for (int i = 0; i < Element.ChildCount(); ++i)
    if (Element.Child(i)->Kind() == xmlElement) return true;
  return false;
}

// Writes Element at Depth and its descendants, one element per line.
void WriteElement(TStream& Stream, const TVtXMLElement& Element, int Depth, std::string& Line)
{
  Line.assign(static_cast<std::size_t>(Depth), '\t');
  Line += '<';
  Line += Element.Id();
  for (int i = 0; i < Element.AttrCount(); ++i) {
    const TVtXMLNode& attr = *Element.Attrs(i);
    Line += ' ';
    Line += attr.Id();
    Line += "=\"";
    Line += VtXMLEncode(attr.Val(), '"');
    Line += '"';
  }
  if (!HasChildElement(Element)) {
    Line += "/>\n";
    Stream.WriteBuffer(Line.data(), static_cast<std::int64_t>(Line.size()));
    return;
  }
  Line += ">\n";
  Stream.WriteBuffer(Line.data(), static_cast<std::int64_t>(Line.size()));
  // Settings files hold elements only: other nodes are not written.
  for (int i = 0; i < Element.ChildCount(); ++i) {
    const TVtXMLNode* child = Element.Child(i);
    if (child->Kind() == xmlElement) WriteElement(Stream, static_cast<const TVtXMLElement&>(*child), Depth + 1, Line);
  }
  Line.assign(static_cast<std::size_t>(Depth), '\t');
  Line += "</";
  Line += Element.Id();
  Line += ">\n";
  Stream.WriteBuffer(Line.data(), static_cast<std::int64_t>(Line.size()));
}

// Makes a rename in the folder of FileName durable; failures only cost durability.
void SyncFolderOf(const std::string& FileName)
{
  const std::string folder = VtExtractFileDir(FileName);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Each save writes its own temporary file beside the settings file, named
// after it: ".tmp" and the six letters or digits mkstemp picks. Saves running
// at the same time (a second instance of the program) therefore never share
// one, and the file that replaces the settings file is always the one its
// save wrote.
constexpr std::string_view TempInfix = ".tmp";
constexpr std::size_t TempSuffixLength = 6;

// A save that dies (a crash, a kill, a power cut) leaves its temporary file
// behind; later saves remove it once no running save can own it. A save
// writes a few kilobytes and renames its file within moments, but it may be
// stalled by a suspended machine or a slow network folder, and a file
// server's clock may differ from ours: a day leaves room for all of that.
constexpr std::time_t StaleTempAge = 24 * 60 * 60;

// Whether Name is a temporary file name of the settings file whose name is
// Base: Base ".tmp" and six mkstemp characters, or Base ".tmp" alone (the
// fixed name that earlier versions used).
bool IsTempName(std::string_view Name, std::string_view Base)
{
  if (Name.size() < Base.size() + TempInfix.size() || !Name.starts_with(Base) ||
      Name.substr(Base.size(), TempInfix.size()) != TempInfix)
    return false;
  const std::string_view suffix = Name.substr(Base.size() + TempInfix.size());
  return suffix.empty() || (suffix.size() == TempSuffixLength && std::all_of(suffix.begin(), suffix.end(), [](char c) {
                              return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
                            }));
}

// Removes the stale temporary files of FileName: only regular files (looked
// at without following links, so a link is never followed or removed), only
// names of the exact pattern, only files unchanged for StaleTempAge. Works
// relative to the folder's descriptor, so the folder cannot be swapped in
// between. Failures are ignored: the files are only clutter.
void RemoveStaleTempFiles(const std::string& FileName, std::time_t MinAge = StaleTempAge)
{
  const std::string folder = VtExtractFileDir(FileName);
  const std::string base = VtExtractFileName(FileName);
  const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return;
  DIR* dir = fdopendir(folderFd);
  if (!dir) {
    close(folderFd);
    return;
  }
  std::vector<std::string> stale;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    if (!IsTempName(entry->d_name, base)) continue;
    struct stat st;
    if (fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime >= MinAge)
      stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) unlinkat(folderFd, name.c_str(), 0);
  closedir(dir);
}

// Opens FileName for reading with writing by others denied; another process
// saving the same file at that moment gets one retry after 50 ms.
std::unique_ptr<TVtFileStream> OpenForReading(const std::string& FileName)
{
  constexpr std::uint16_t mode = fmOpenRead | fmShareDenyWrite;
  try {
    return std::make_unique<TVtFileStream>(FileName, mode);
  } catch (const EFOpenError&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return std::make_unique<TVtFileStream>(FileName, mode);
  }
}

}  // namespace

void VtRemoveSettingsTempFiles(const std::string& FileName)
{
  RemoveStaleTempFiles(FileName, std::numeric_limits<std::time_t>::min());
}

TVtSettingsTree::TVtSettingsTree(const std::string& Name)
{
  SetIdEx(Name);
}

std::unique_ptr<TVtXMLNode> TVtSettingsTree::NewInstance() const
{
  return std::make_unique<TVtSettingsTree>();
}

// ---------------------------------------------------------------------------
// Loading

void TVtSettingsTree::ReadFile(const std::string& FileName)
{
  if (!VtFileExists(FileName)) return;
  const std::unique_ptr<TVtFileStream> stream = OpenForReading(FileName);
  LoadFromStream(*stream);
}

void TVtSettingsTree::LoadFromFile(const std::string& FileName)
{
  Init();
  FResName.clear();
  ReadFile(FileName);
}

void TVtSettingsTree::LoadFromResource(const std::string& Name)
{
  Init();
  FResName = Name;
  const std::string path = VtBundleFilePath(Name);
  if (!path.empty()) ReadFile(path);
}

// ---------------------------------------------------------------------------
// Saving

std::string TVtSettingsTree::WriteTempFile(const std::string& FileName) const
{
  std::string temp = FileName + std::string(TempInfix) + std::string(TempSuffixLength, 'X');
  const int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) throw EFCreateError("Unable to create file \"" + temp + "\": " + SysErrorMessage(errno));
  {
    const auto dropOnFailure = VtOnScopeFail([&] {
      close(fd);
      unlink(temp.c_str());
    });
    THandleStream file(fd);
    {
      TVtBufferedStream stream(file);
      std::string line = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Produced by " + VtAppTitle() +
                         " from Veltrano -->\n";
      stream.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
      WriteElement(stream, *this, 0, line);
      stream.Flush();
    }
    if (fsync(fd) != 0) throw EWriteError(SysErrorMessage(errno));
  }
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    throw EWriteError(SysErrorMessage(error));
  }
  return temp;
}

void TVtSettingsTree::SaveToFile(const std::string& FileName, bool& Failed)
{
  const bool exists = VtFileExists(FileName);
  if (exists && VtFileIsReadonly(FileName)) {
    Failed = true;
    return;
  }
  RemoveStaleTempFiles(FileName);
  const std::string backup = FileName + ".bak";
  const TVtTime now = SettingsNow();
  // A backup made from the file below carries the time of the save that made it.
  VtSetFileTime(FileName, now, true);

  if (!HasChildElement(*this)) {
    // An emptied store leaves its last contents in the backup and no file.
    if (!exists) VtDeleteFile(backup);
    else if (!VtRenameFile(FileName, backup)) Failed = true;
    return;
  }

  // The new contents always go to a temporary file of this save's own that
  // reaches the disk before it takes the file's name, so the previous file
  // is never lost and readers only ever see a whole file.
  std::string temp;
  try {
    temp = WriteTempFile(FileName);
    bool replaced;
    if (!exists) {
      replaced = VtRenameFile(temp, FileName);
      if (replaced) SyncFolderOf(FileName);
    } else {
      // The backup is renewed at most once a day.
      const bool recentBackup = VtFileExists(backup) && CompareVtTime(VtGetFileTime(backup), now - 1) > 0;
      replaced = VtReplaceFile(FileName, temp, recentBackup ? std::string() : backup);
    }
    if (!replaced) {
      VtDeleteFile(temp);
      Failed = true;
    }
  } catch (const EStreamError&) {
    // Creating or writing the temporary file failed; it is gone already.
    Failed = true;
  } catch (...) {
    if (!temp.empty()) VtDeleteFile(temp);
    VtHandleApplicationException(this, std::current_exception());
    Failed = true;
  }
}
