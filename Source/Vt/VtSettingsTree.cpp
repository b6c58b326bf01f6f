#include "VtSettingsTree.h"

#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtStrProcs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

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

TVtSettingsTree::TVtSettingsTree(const std::string& Name)
{
  SetIdEx(Name);
}

TVtXMLNode* TVtSettingsTree::NewInstance() const
{
  return new TVtSettingsTree();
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

void TVtSettingsTree::WriteFileTo(const std::string& FileName)
{
  // A stale file of that name (an interrupted save) goes first, so that the
  // new one is created with owner-only permissions.
  VtDeleteFile(FileName);
  TVtFileStream file(FileName, fmCreate, 0600);
  {
    TVtBufferedStream stream(file);
    std::string line = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- Produced by " + VtAppTitle() +
                       " from Veltrano -->\n";
    stream.WriteBuffer(line.data(), static_cast<std::int64_t>(line.size()));
    WriteElement(stream, *this, 0, line);
    stream.Flush();
  }
  if (fsync(file.Handle()) != 0) throw EWriteError(SysErrorMessage(errno));
}

void TVtSettingsTree::SaveToFile(const std::string& FileName, bool& Failed)
{
  const bool exists = VtFileExists(FileName);
  if (exists && VtFileIsReadonly(FileName)) {
    Failed = true;
    return;
  }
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

  // The new contents always go to a temporary file that reaches the disk
  // before it takes the file's name, so the previous file is never lost.
  const std::string temp = FileName + ".tmp";
  try {
    WriteFileTo(temp);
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
  } catch (const EFCreateError&) {
    Failed = true;
  } catch (const EStreamError&) {
    VtDeleteFile(temp);
    Failed = true;
  } catch (...) {
    VtDeleteFile(temp);
    VtHandleApplicationException(this, std::current_exception());
    Failed = true;
  }
}
