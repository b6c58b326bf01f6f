/*
 * Works out the program version and the settings folder once per process, and loads, converts,
 * watches and saves the settings files. LoadGlobal reads a file into a temporary tree, has
 * DvUpgradeTree convert it, copies it into the manager's tree and lets Validate put the current
 * version on the root. Edits end in Changed, which tells the listeners and then calls Save. The
 * file stamp noted after each load or write lets AppActivate tell foreign changes from the
 * manager's own. Save and AppActivate do nothing until LoadGlobal has set the folder.
 */
#include "DvVersion.h"

#include "DvUpgrade3.h"
#include "DvUpgrade4.h"

#include "UnixVersionInfo.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// The flag of a pre-release build in the version information's "Flags".
constexpr std::int32_t VersionFlagPrerelease = 0x2;

// Lock guards Dir; an empty Dir means that the folder has not been worked out yet.
struct TSettingsDirCache {
  std::mutex Lock;
  std::string Dir;
};

// The function-local static is built on first use, so code running during static initialization of
// another unit can call this too.
TSettingsDirCache& SettingsDirCache()
{
  static TSettingsDirCache cache;
  return cache;
}

// An empty Reporter selects the stderr line in DvReportSettingsProblem.
struct TProblemReporter {
  std::mutex Lock;
  std::function<void(const std::string&)> Reporter;
};

TProblemReporter& ProblemReporter()
{
  static TProblemReporter reporter;
  return reporter;
}

// Creates Dir (mode 0700) with its missing parents; an existing folder keeps
// its mode.
void CreateSettingsDir(const std::string& Dir)
{
  if (VtDirExists(Dir)) return;
  // Only the parents come from VtForceDirs; the last level is made by mkdir so that it gets its
  // private mode at creation and is not open to others even briefly.
  VtForceDirs(VtExtractFileDir(Dir));
  mkdir(Dir.c_str(), 0700);
}

// The tree must not be overwritten by this program: written by a newer
// version, or by an older one that cannot be converted.
bool IsForeignTree(const TDv3SettingsTree& Tree)
{
  // Every major version below 5 counts, since AppActivate does not run DvUpgradeTree on what it
  // reloads: a root with Version 1 gives major version 4 and is refused there, although LoadGlobal
  // would convert it.
  return Tree.AttrInt("MinVersion") > TDvSettingsManager::RootVersion() || Tree.MajorVersion() < 5;
}

}  // namespace

// ---------------------------------------------------------------------------
// Version

const TDvVersion& DvGetVersion()
{
  static const TDvVersion version = [] {
    TDvVersion v;
    // Without version information all numbers stay 0, and the program reports itself as v0.0.
    if (!VersionInfoAvailable()) return v;
    v.Major = StrToIntDef(VersionInfoValue("MainVersion"), 0);
    v.Minor = StrToIntDef(VersionInfoValue("SubVersion"), 0);
    v.Maintenance = StrToIntDef(VersionInfoValue("Release"), 0);
    v.Build = StrToIntDef(VersionInfoValue("Built"), 0);
    // Flags is a bit set, so other bits do not matter: 3 & 2 is nonzero and means beta, 1 & 2 is 0
    // and does not.
    v.Beta = (StrToIntDef(VersionInfoValue("Flags"), 0) & VersionFlagPrerelease) != 0;
    v.SubVersion = DvSubVersionText(v.Maintenance, v.Beta);
    v.DevBranch = VersionInfoValue("DevBranch");
    return v;
  }();
  // A second static, initialized after version, makes the agent be set exactly once and from
  // finished numbers.
  static const bool agentSet = [] {
    VtSetBrowserAgent(DvBrowserAgentOf("Duvessa", version.Major, version.Minor));
    return true;
  }();
  (void)agentSet;
  return version;
}

std::string DvSubVersionText(int Maintenance, bool Beta)
{
  // 3 with Beta gives ".3 beta", 0 with Beta gives " beta", and 0 without it gives an empty text.
  std::string text = Maintenance != 0 ? "." + std::to_string(Maintenance) : std::string();
  if (Beta) text += " beta";
  return text;
}

std::string DvBrowserAgentOf(std::string_view Product, int Major, int Minor)
{
  // Dropped characters leave no gap: "My App (x)" becomes the token "MyAppx".
  constexpr std::string_view separators = "()<>@,;:\\\"/[]?={} \t";
  std::string token;
  for (const char c : Product)
    if (separators.find(c) == std::string_view::npos && static_cast<unsigned char>(c) > 0x20 && c != 0x7F)
      token += c;
  return token + "/" + std::to_string(Major) + "." + std::to_string(Minor);
}

std::string DvVersionLongStr()
{
  const TDvVersion& v = DvGetVersion();
  return Format(VtLoadResString(SDvVersionLong), {v.Major, v.Minor, v.SubVersion, v.Build});
}

std::string DvVersionStr()
{
  // Without the formatting unit: the launcher prints it too.
  const TDvVersion& v = DvGetVersion();
  return "v" + std::to_string(v.Major) + "." + std::to_string(v.Minor) + v.SubVersion;
}

// ---------------------------------------------------------------------------
// Settings folder

std::string DvSettingsDirEx(int Major)
{
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string config = xdg && xdg[0] == '/' ? std::string(xdg) : std::string("~/.config");
  const std::string base = VtNormalizeFilename(VtIncludeTrailingPathDelimiter(config) + "Duvessa", true);
  // The running version's folder is answered without a test for existence, because on a first
  // start DvSettingsDir has yet to create it.
  if (Major == DvGetVersion().Major) return base + " " + std::to_string(Major);
  const std::string numbered = base + " " + std::to_string(Major);
  return VtDirExists(numbered) ? numbered : base;
}

std::string DvSettingsDir()
{
  TSettingsDirCache& cache = SettingsDirCache();
  // The lock is held through the whole computation, so a second thread waits for the finished
  // folder instead of computing its own.
  std::scoped_lock lock(cache.Lock);
  if (cache.Dir.empty()) {
    const std::string portableState =
        VtExePath() + std::string(DvSettingsRootId(skState)) + ".xml";
    std::string dir = VtFileExists(portableState) ? VtExtractFileDir(VtExeName()) : DvSettingsDirEx(DvGetVersion().Major);
    CreateSettingsDir(dir);
    cache.Dir = std::move(dir);
  }
  return cache.Dir;
}

std::string DvSettingsPath()
{
  return DvSettingsDir() + "/";
}

void DvSetSettingsDir(const std::string& Dir)
{
  TSettingsDirCache& cache = SettingsDirCache();
  std::scoped_lock lock(cache.Lock);
  // Callers append "/" themselves, so one trailing slash is removed: "/tmp/x/" is kept as
  // "/tmp/x". The root folder "/" stays as it is, since removing its slash would leave the empty
  // text that means not computed.
  cache.Dir = Dir.size() > 1 && Dir.back() == '/' ? Dir.substr(0, Dir.size() - 1) : Dir;
}

// ---------------------------------------------------------------------------
// Reporting

void DvReportSettingsProblem(const std::string& Text)
{
  TProblemReporter& reporter = ProblemReporter();
  // The receiver runs under this non-recursive lock, so it must not call DvReportSettingsProblem
  // or DvSetSettingsProblemReporter itself.
  std::scoped_lock lock(reporter.Lock);
  if (reporter.Reporter) {
    reporter.Reporter(Text);
    return;
  }
  std::string line = Text;
  // Line breaks become blanks so that each problem stays one line on stderr.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "Duvessa: %s\n", line.c_str());
}

void DvSetSettingsProblemReporter(std::function<void(const std::string& Text)> Reporter)
{
  TProblemReporter& reporter = ProblemReporter();
  std::scoped_lock lock(reporter.Lock);
  reporter.Reporter = std::move(Reporter);
}

// ---------------------------------------------------------------------------
// Trees

int TDv3SettingsTree::MajorVersion() const
{
  // Formats 0, 1 and 2 give 3, 4 and 5, so only a negative Version gives less than 3.
  return AttrInt("Version") + 3;
}

std::unique_ptr<TVtXMLNode> TDv3SettingsTree::NewInstance() const
{
  return std::make_unique<TDv3SettingsTree>();
}

void DvUpgradeTree(TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  switch (Tree.MajorVersion()) {
  // The order matters: Dv4Upgrade expects the version-4 layout that Dv3Upgrade leaves behind.
  case 3:
    Dv3Upgrade(Tree, Kind);
    Dv4Upgrade(Tree, Kind);
    break;
  case 4:
    Dv4Upgrade(Tree, Kind);
    break;
  // Major version 5 and above pass unchanged. A tree with Version 3 but MinVersion 2 is therefore
  // read as it is, while LoadGlobal turns away a higher MinVersion before it gets here.
  default:
    if (Tree.MajorVersion() < 3) throw EDvSettingsVersion(Format(VtLoadResString(SDvSettingsTooOld), {Tree.Id()}));
  }
}

// ---------------------------------------------------------------------------
// Settings manager

void TDvSettingsManager::SetItemName(TVtXMLElement& Node, const std::string& NewName)
{
  std::scoped_lock lock(*this);
  Node.AttrSetVal("Value", NewName, false);
}

int TDvSettingsManager::ResortItem(TVtXMLElement& Node, const std::string& NewName,
                                   const std::function<int()>& FindIndex)
{
  std::scoped_lock lock(*this);
  // The parent has to be read before Delete takes the node out. From then on held owns the node
  // and keeps the reference Node valid until InsertChild takes it over.
  TVtXMLElement* items = Node.Parent();
  std::unique_ptr<TVtXMLNode> held = Node.Delete();
  Node.AttrSetVal("Value", NewName, false);
  // Called while the node is out and already renamed, so the index counts only the siblings and
  // can be used for the insertion directly.
  const int index = FindIndex();
  items->InsertChild(index, std::move(held));
  return index;
}

TVtNotifyEventList& DvAppActivated()
{
  static TVtNotifyEventList list;
  return list;
}

// FKind is declared before FTree, so RootId can already be used in the initializer list. Calling
// DvAppActivated here also completes the list before the manager, so for a manager with static
// lifetime the list is destroyed later and the destructor can still leave it.
TDvSettingsManager::TDvSettingsManager(TDvSettingsKind AKind)
    : FKind(AKind), FTree(std::make_unique<TVtSettingsTree>(RootId()))
{
  DvAppActivated().Add(VtMethod<&TDvSettingsManager::AppActivate>(this));
}

TDvSettingsManager::~TDvSettingsManager()
{
  DvAppActivated().Remove(VtMethod<&TDvSettingsManager::AppActivate>(this));
}

std::string TDvSettingsManager::FilenameOf(const std::string& Folder) const
{
  return VtIncludeTrailingPathDelimiter(Folder) + RootId() + ".xml";
}

TVtTime TDvSettingsManager::FileTime() const
{
  return FFileTime;
}

TDvSettingsManager::TFileStamp TDvSettingsManager::StampOf(const std::string& FileName)
{
  struct stat st;
  // A missing file gives the default stamp with Size -1, which no real file has, so two looks at
  // an absent file compare equal and its later appearance counts as a change.
  if (stat(FileName.c_str(), &st) != 0) return {};
  return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec, static_cast<std::uint64_t>(st.st_ino), st.st_size};
}

void TDvSettingsManager::NoteFile(const std::string& FileName)
{
  FStamp = StampOf(FileName);
  FFileTime = VtGetFileTime(FileName);
}

std::string TDvSettingsManager::LoadGlobal()
{
  std::string result;
  FFolder = DvSettingsDir();
  FSaveAllowed = true;
  FTree->Init();
  LoadRes();
  const std::string fileName = GetFileName();
  if (VtFileExists(fileName)) {
    bool keepFile = false;  // the file is not ours to replace
    try {
      auto tree = std::make_unique<TDv3SettingsTree>(RootId());
      tree->LoadFromFile(fileName);
      NoteFile(fileName);
      // Checked before any conversion: MinVersion 3 is beyond format 2, so the content cannot be
      // interpreted and the file is left to the version that wrote it.
      if (tree->AttrInt("MinVersion") > RootVersion()) {
        result = Format(VtLoadResString(SDvSettingsTooNew), {RootId()});
        keepFile = true;
      } else {
        DvUpgradeTree(*tree, FKind);
        FTree->Assign(*tree);
        // The copy now matches the file. Validate below sets the mark again when the root's
        // version attributes have to change, so that the next Save writes them.
        FTree->Modified = false;
      }
    } catch (const EVtXMLError& e) {
      result = Format(VtLoadResString(SDvSettingsCorruptedAt), {RootId(), e.Line, e.Column});
    } catch (const EDvSettingsVersion& e) {
      result = e.Message();
      keepFile = true;
    } catch (const Exception&) {
      result = Format(VtLoadResString(SDvSettingsCorrupted), {RootId()});
    }
    if (!result.empty()) {
      if (keepFile) FSaveAllowed = false;
      else if (!FSuspendSave) {
        const std::string errName = fileName + ".err";
        // The damaged file is set aside only when the name is free, which means deleting an
        // earlier .err first; if that fails, the file stays where it is.
        if (!VtFileExists(errName) || VtDeleteFile(errName)) VtRenameFile(fileName, errName);
      }
      if (LoadBackup(fileName)) result += "\n" + VtLoadResString(SDvSettingsUsingBackup);
      else {
        FTree->Init();
        result += "\n" + VtLoadResString(SDvSettingsUsingDefaults);
      }
      if (keepFile) result += "\n" + VtLoadResString(SDvSettingsNotSaved);
      // The tree now differs from the file on disk, so the next Save writes it, unless keepFile
      // has cleared FSaveAllowed.
      FTree->Modified = true;
    }
  }
  // Noted again outside the branch, as the file may have been absent or just renamed; otherwise
  // the next AppActivate would take that for a foreign change.
  NoteFile(fileName);
  Validate();
  return result;
}

bool TDvSettingsManager::LoadBackup(const std::string& FileName)
{
  const std::string backupName = FileName + ".bak";
  if (!VtFileExists(backupName)) return false;
  try {
    TDv3SettingsTree backup(RootId());
    backup.LoadFromFile(backupName);
    // No conversion is run on a backup, so only one in exactly the current format is taken;
    // Version 1 is refused. FTree is not touched before this check has passed.
    if (backup.AttrInt("Version") != RootVersion()) return false;
    FTree->Assign(backup);
    return true;
  } catch (...) {
    VtNotifyIfBadException();
    return false;
  }
}

void TDvSettingsManager::Validate()
{
  ValidateVersion();
}

void TDvSettingsManager::ValidateVersion()
{
  TVtSettingsTree& tree = *FTree;
  // Leaving early keeps the modified mark as it was, so that loading a current file does not cause
  // a write.
  if (tree.AttrInt("MinVersion") == RootMinVersion() && tree.AttrInt("Version") == RootVersion()) return;
  // A new attribute goes in front: "Version" then "MinVersion" on the root.
  tree.AttrSetInt("MinVersion", RootMinVersion());
  tree.AttrSetInt("Version", RootVersion());
  tree.Modified = true;
}

std::unique_ptr<TVtSettingsTree> TDvSettingsManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  // After the swap Value holds the previous tree. References obtained from Tree() belong to that
  // one and end when the caller lets it go.
  std::swap(Value, FTree);
  return Value;
}

void TDvSettingsManager::LoadDefault()
{
  FTree->Init();
  Validate();
}

void TDvSettingsManager::LoadDummy()
{
  LoadDefault();
}

void TDvSettingsManager::LoadExport(TDvSettingsManager& Source)
{
  ValidateVersion();
}

void TDvSettingsManager::LoadImport(const TDv3SettingsTree& Source)
{
  // Nothing is converted here, yet Validate writes the current version on the root whatever Source
  // said, so Source must already be in the current layout.
  FTree->Assign(Source);
  FTree->SetIdEx(RootId());
  Validate();
}

void TDvSettingsManager::Changed()
{
  {
    // The lock covers only the test of the bracket count and is released before the listeners run.
    std::scoped_lock lock(FLock);
    if (FUpdateCount > 0) {
      FChangedInUpdate = true;
      return;
    }
  }
  // Listeners come before Save, so what they change in the tree goes into the same write.
  ChangeListeners.Notify(this);
  Save();
}

void TDvSettingsManager::BeginUpdate()
{
  std::scoped_lock lock(FLock);
  ++FUpdateCount;
}

void TDvSettingsManager::EndUpdate()
{
  {
    std::scoped_lock lock(FLock);
    // With two nested brackets the first EndUpdate brings the count from 2 to 1 and returns; the
    // second reaches 0 and passes on one Changed, however many were held back, or none if nothing
    // changed.
    if (--FUpdateCount > 0 || !FChangedInUpdate) return;
    FChangedInUpdate = false;
  }
  Changed();
}

TDvSettingsUpdate::~TDvSettingsUpdate() noexcept(false)
{
  // Equal counts mean that the scope ends normally, so an exception from EndUpdate may leave the
  // destructor. A higher count means unwinding, where a second exception leaving it would
  // terminate the program.
  if (std::uncaught_exceptions() == FExceptions) {
    FManager.EndUpdate();
    return;
  }
  try {
    FManager.EndUpdate();
  } catch (...) {
  }
}

bool TDvSettingsManager::Save(bool AReport)
{
  std::scoped_lock lock(FLock);
  // Having nothing to write counts as success, so true does not prove that the file was written.
  if (FSuspendSave || FFolder.empty() || !FSaveAllowed || !FTree->Modified) return true;
  const std::string fileName = GetFileName();
  bool failed = false;
  FTree->SaveToFile(fileName, failed);
  if (failed) {
    if (AReport && !FSaveFailReported) {
      DvReportSettingsProblem(Format(VtLoadResString(SDvSettingsSaveFailed), {fileName}));
      FSaveFailReported = true;
    }
    return false;
  }
  FSaveFailReported = false;
  FTree->Modified = false;
  // Without the new stamp the next AppActivate would take this write for another process's and
  // reload the file.
  NoteFile(fileName);
  return true;
}

void TDvSettingsManager::SaveToDir(const std::string& Folder, bool& Failed)
{
  std::scoped_lock lock(FLock);
  // A copy in another folder says nothing about the manager's own file, so the mark is put back
  // and changes still pending are saved later.
  const bool modified = FTree->Modified;
  FTree->SaveToFile(FilenameOf(Folder), Failed);
  FTree->Modified = modified;
}

void TDvSettingsManager::AppActivate(void* Sender)
{
  if (FFolder.empty()) return;
  const std::string fileName = GetFileName();
  const TFileStamp stamp = StampOf(fileName);
  if (stamp == FStamp) return;

  std::unique_ptr<TVtSettingsTree> old;
  bool changed = false;
  {
    std::scoped_lock lock(FLock);
    // The fresh tree stands in as FTree because Validate works on that member; old keeps the
    // previous one for the comparison or for putting back.
    old = std::move(FTree);
    auto fresh = std::make_unique<TDv3SettingsTree>(RootId());
    TDv3SettingsTree& loaded = *fresh;
    FTree = std::move(fresh);
    // Noted before reading, so a write that lands during the load still differs at the next
    // activation. A file that fails to load is also not tried again until it changes.
    NoteFile(fileName);
    // Stays true when loading fails or the file is refused, which brings the old tree back below.
    bool equal = true;
    try {
      loaded.LoadFromFile(fileName);
      if (IsForeignTree(loaded)) {
        // Another version took the file over: keep what we have, and never
        // write over its file.
        if (FSaveAllowed) DvReportSettingsProblem(Format(VtLoadResString(SDvSettingsChangedOnDisk), {RootId()}));
        FSaveAllowed = false;
      } else {
        Validate();
        equal = FTree->Equals(old.get());
      }
    } catch (...) {
      VtNotifyIfBadException();
    }
    if (equal) FTree = std::move(old);
    else {
      // The old tree goes back first so that an overriding SetTree finds it in place and sees a
      // normal replacement. It then lives in old until after Changed, while listeners may still
      // let go of its nodes.
      std::unique_ptr<TVtSettingsTree> newTree = std::move(FTree);
      FTree = std::move(old);
      old = SetTree(std::move(newTree));
      FTree->Modified = false;
      changed = true;
    }
  }
  if (changed) Changed();
}

bool TDvSettingsManager::FindElementEx(const TVtXMLNode& Node, const std::string& ID, const std::string& Value,
                                       int& Index, int Lo, int Hi, const TDvSettingsCompareEvent& Compare)
{
  const int count = Node.ChildCount();
  // Brings the default INT_MAX down to the last child. For an empty node Hi becomes -1, the loop
  // is skipped and Index is Lo.
  if (Hi >= count) Hi = count - 1;
  // Without a callback the order is the one the writer sorts children in.
  const TVtXMLElement key(ID);
  bool found = false;
  // Children must already be in the order of the comparison. With b, d, f and key e, mid 1 (d)
  // sorts first and Lo becomes 2, then mid 2 (f) sorts after and Hi becomes 1; the loop ends with
  // Index 2, the place between d and f.
  while (Lo <= Hi) {
    const int mid = Lo + (Hi - Lo) / 2;
    Index = mid;
    const TVtXMLNode* child = Node.Child(mid);
    int comparison;
    if (Compare) comparison = Compare(child->Id(), child->AttrStr("Value"), ID, Value);
    else comparison = TVtXMLNode::SortChildBigger(child, &key, nullptr)   ? 1
                      : TVtXMLNode::SortChildBigger(&key, child, nullptr) ? -1
                                                                          : 0;
    if (comparison < 0) Lo = mid + 1;
    else if (comparison > 0) Hi = mid - 1;
    else {
      Lo = mid;
      found = true;
      break;
    }
  }
  Index = Lo;
  return found;
}
