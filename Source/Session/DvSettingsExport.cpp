/*
 * Copies the settings stores, cuts the copies down to what the user chose and writes them as one
 * file or as a zipped package. TDvSettingsExport takes its copies on construction; Filtered then
 * derives a pruned store per kind, and Helpers, AnythingChosen and Write answer from those copies
 * and the choice. Write either saves the first chosen kind to the target or fills a temporary
 * folder that DvWriteSettingsPackage zips. DvWriteSupportPackage bypasses the choice and saves the
 * given stores directly, with profiles going through a copy without secrets. Plain files are
 * replaced only once their new content is complete.
 */
#include "DvSettingsExport.h"

#include "DvActions.h"
#include "DvColors.h"
#include "DvFileFormats.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvSettingsImport.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

struct TSupportContacts {
  std::string Url = DV_SUPPORT_URL;
  std::string Email = DV_SUPPORT_EMAIL;
};

// The object is created on first use and handed out by reference, so DvSetSupportContacts changes
// what the two getters return afterwards.
TSupportContacts& SupportContacts()
{
  static TSupportContacts contacts;
  return contacts;
}

}  // namespace

constinit const TVtPersistentClassRec TExportState::ClassRec = VtClassRec<TExportState>("TExportState", [] {
  return VtProps(VtProp<&TExportState::FMRUDir, &TExportState::SetMRUDir>("MRUDir"));
});

namespace {
const TPrefsClassRegistration<TExportState> ExportStateRegistration(GetStateClasses());
}  // namespace

// An unchanged value returns before any notice is sent. Otherwise the two PropChanging calls must
// bracket the assignment, true before it and false after it.
void TExportState::SetMRUDir(const std::string& Value)
{
  if (FMRUDir == Value) return;
  PropChanging(0, true);
  FMRUDir = Value;
  PropChanging(0, false);
}

std::string DvExportMruDir() { return StateManager ? GetInstance<TExportState>(*StateManager).MRUDir() : std::string(); }

// Keeps only the folder part of FileName and saves the state store at once. Without a state store
// nothing is remembered.
void DvExportRememberDir(const std::string& FileName)
{
  if (!StateManager) return;
  TExportState& state = GetInstance<TExportState>(*StateManager);
  state.SetMRUDir(VtExtractFileDir(FileName));
  state.Save();
}

std::string DvSupportUrl() { return SupportContacts().Url; }
std::string DvSupportEmail() { return SupportContacts().Email; }

// Two empty strings bring back the built-in contacts. If only one is empty, it is stored as empty
// and does not fall back to its default.
void DvSetSupportContacts(std::string Url, std::string Email)
{
  if (Url.empty() && Email.empty()) {
    SupportContacts() = TSupportContacts();
    return;
  }
  SupportContacts().Url = std::move(Url);
  SupportContacts().Email = std::move(Email);
}

// The order of the entries must follow TDvSettingsKind, because readers index the result by kind.
// An entry may be null; the session manager is asked for only when it is assigned.
TDvSettingsSources DvProcessSettingsSources()
{
  return {PrefsManager.get(),
          ColorsManager.get(),
          CommandsManager.get(),
          StateManager.get(),
          SessionManagerAssigned() ? &SessionManager() : nullptr,
          &FileFormatManager(),
          ProfileManager.get()};
}

std::unique_ptr<TDvSettingsManager> DvNewSettingsManager(TDvSettingsKind Kind)
{
  switch (Kind) {
    case skPrefs: return std::make_unique<TPrefsManager>();
    case skColors: return std::make_unique<TColorsManager>();
    case skCommands: return std::make_unique<TCommandsManager>();
    case skState: return std::make_unique<TStateManager>();
    case skSessions: return std::make_unique<TSessionManager>();
    case skFileFormats: return std::make_unique<TFileFormatManager>();
    case skProfiles: return DvNewProfileManager();
  }
  // Reached only for a value outside the cases above, so callers that pass a store kind get an
  // object.
  return nullptr;
}

// Fill writes the files into a fresh temporary folder, which is then zipped to Target. An
// exception from Fill skips the zip step, so a half-filled folder never becomes a package, and the
// scope guard still erases the folder.
void DvWriteSettingsPackage(const std::string& Target, const std::function<void(const std::string& Folder)>& Fill)
{
  const std::string folder = VtCreateTempDir();
  const auto erase = VtOnScopeExit([&folder] { VtEraseDir(folder); });
  Fill(folder);
  VtZipSave(folder, Target);
}

std::string DvSysInfoFileNameOf(const std::string& Folder)
{
  return VtIncludeTrailingPathDelimiter(Folder) + std::string(DvSettingsRootId(skSysInfo)) + ".txt";
}

std::string DvSysInfoText(const std::vector<std::string>& MachineLines)
{
  const TDvVersion& version = DvGetVersion();
  const std::pair<const char*, std::string> lines[] = {
      {"DvVersion", Format("%d.%d%s (build %d)", {version.Major, version.Minor, version.SubVersion, version.Build})},
      {"DvExe", VtExcludeTrailingPathDelimiter(VtExePath())},
      {"DvSettings", DvSettingsDir()},
  };
  std::string text;
  for (const auto& [key, value] : lines)
    if (!value.empty()) text += std::string(key) + ": " + value + "\n";
  text += "\n";
  for (const std::string& line : MachineLines) text += line + "\n";
  return text;
}

namespace {

// Writes Text to FileName through a new 0600 file beside it, renamed over it
// once complete; false when that failed (FileName then keeps its bytes).
bool SaveTextReplacing(const std::string& FileName, const std::string& Text)
{
  std::string temp;
  try {
    temp = VtGetSiblingTempFilename(FileName);
  } catch (const Exception&) {
    return false;
  }
  // There is no O_CREAT, so the temporary file must already exist here. O_NOFOLLOW makes the open
  // fail if a symbolic link stands in its place.
  const int fd = open(temp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    unlink(temp.c_str());
    return false;
  }
  bool ok = true;
  // A write may take only part of the text: if 4096 of 10000 bytes are accepted, the next round
  // starts at offset 4096. An interrupted call is repeated, while a result of 0 counts as failure
  // and so cannot loop forever.
  for (std::size_t done = 0; ok && done < Text.size();) {
    const ssize_t n = write(fd, Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The call stands before "&& ok" here and in the next line, so that fsync and close run even
  // after a failed write; otherwise the descriptor would stay open.
  ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  // Renaming within one folder swaps the file in a single step, and it happens only after the data
  // was written, synced and closed without error.
  ok = ok && rename(temp.c_str(), FileName.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

// Writes Store's tree to FileName, replacing it only by the complete new
// file. A tree without children (every setting at its default) is written as
// its root alone, where the tree's own save would remove the file.
bool SaveStoreTo(TDvSettingsManager& Store, const std::string& FileName)
{
  // Held over both the child count and the save, so that the choice between the two ways of
  // writing fits the tree that is written.
  std::scoped_lock lock(Store);
  if (Store.Tree().ChildCount() == 0)
    return SaveTextReplacing(FileName, Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<%s Version=\"%d\" "
                                              "MinVersion=\"%d\"/>\n",
                                              {Store.RootId(), TDvSettingsManager::RootVersion(),
                                               TDvSettingsManager::RootMinVersion()}));
  bool failed = false;
  Store.Tree().SaveToFile(FileName, failed);
  return !failed;
}

// Deletes, bottom-up, the sessions or profiles named in Skip and then every
// folder (not the root, not Keep) left without children.
template <typename TManager>
void PruneTree(TManager& Manager, TVtXMLElement* Folder, const std::set<std::pair<std::string, std::string>>& Skip,
               const TVtXMLElement* Keep, std::string (TManager::*ClassNameOf)(const TVtXMLElement*) const)
{
  // Runs from the last child down because deleting a node shifts the ones after it. Going upwards,
  // deleting child 2 would move child 3 into its place and the loop would step over it.
  for (int i = Manager.GetChildCount(Folder) - 1; i >= 0; --i) {
    TVtXMLElement* node = Manager.GetChild(Folder, i);
    // Keep is passed over with everything below it, so neither Skip nor the empty-folder rule
    // touches its contents.
    if (!node || node == Keep) continue;
    if (Manager.GetIsFolder(node)) {
      // The children go first, so a folder emptied by this very pass is deleted too. A folder that
      // was already empty goes the same way.
      PruneTree(Manager, node, Skip, Keep, ClassNameOf);
      if (Manager.GetChildCount(node) == 0) Manager.DeleteNode(node);
    } else if (Skip.contains({(Manager.*ClassNameOf)(node), Manager.GetLongNames(node)})) {
      Manager.DeleteNode(node);
    }
  }
}

}  // namespace

// A required package overrides Given: "Sessions" becomes "DVSettings" or "DVSupport" plus the
// extension. Without that requirement a non-empty Given is kept and no extension is added.
std::string DvExportProposedName(const std::string& Given, bool PackageRequired, bool Support,
                                 const std::string& MruDir)
{
  std::string name = Given;
  if (name.empty() || PackageRequired) {
    name = Support ? "DVSupport" : "DVSettings";
    if (PackageRequired) name += "." + std::string(Support ? DvSupportExt : DvPackageExt);
  }
  return MruDir.empty() ? name : VtIncludeTrailingPathDelimiter(MruDir) + name;
}

std::vector<std::pair<std::string, std::string>> DvExportFilterOf(bool PackageRequired, bool Support)
{
  const std::string files = VtLoadResString(SDvExportExtDesc);
  if (Support) return {{Format(files, {"ZIP"}), "*.zip"}};
  std::vector<std::pair<std::string, std::string>> filter{{VtLoadResString(SDvExportPkgDesc), "*.dvpkg"}};
  if (!PackageRequired) filter.emplace_back(Format(files, {"XML"}), "*.xml");
  return filter;
}

// A package name makes a package even when none is required. When one is required, the extension
// is appended to the whole name, so "a.xml" keeps its ".xml" in front of the new extension.
TDvExportTarget DvExportTargetOf(const std::string& Chosen, bool PackageRequired, bool Support)
{
  if (DvIsPackageName(Chosen)) return {Chosen, true};
  if (PackageRequired) return {Chosen + "." + std::string(Support ? DvSupportExt : DvPackageExt), true};
  return {Chosen, false};
}

// ---------------------------------------------------------------------------
// The export copies

TDvSettingsExport::TDvSettingsExport(const TDvSettingsSources& Sources)
    : FProfileSource(dynamic_cast<TProfileManager*>(Sources[skProfiles]))
{
  // Stops at skProfiles because skSysInfo has no store; its text is built when it is written.
  for (int kind = skPrefs; kind <= skProfiles; ++kind) {
    const auto k = static_cast<TDvSettingsKind>(kind);
    if (k == skProfiles) {
      // The empty passphrase keeps secrets out of this copy. Without a profile source an empty
      // manager is stored, so that Profiles() can always dereference its entry.
      FCopies[k] = FProfileSource ? DvNewProfileExport(*FProfileSource, {}) : std::make_unique<TProfileManager>();
      continue;
    }
    FCopies[k] = DvNewSettingsManager(k);
    // A missing source leaves the new store as it was created, so no entry of FCopies is null.
    if (Sources[k]) FCopies[k]->LoadExport(*Sources[k]);
  }
}

TDvSettingsExport::~TDvSettingsExport() = default;

// This cast and the two below rely on the constructor having stored exactly that manager type
// under the kind.
TSessionManager& TDvSettingsExport::Sessions() const { return static_cast<TSessionManager&>(*FCopies[skSessions]); }
TFileFormatManager& TDvSettingsExport::FileFormats() const
{
  return static_cast<TFileFormatManager&>(*FCopies[skFileFormats]);
}
TProfileManager& TDvSettingsExport::Profiles() const { return static_cast<TProfileManager&>(*FCopies[skProfiles]); }

// Lists the helpers of the formats that are not skipped. The sorted list ignores duplicates, so a
// helper shared by two formats appears once.
std::vector<std::string> TDvSettingsExport::Helpers(const TDvExportChoice& Choice) const
{
  TStringList list;
  list.SetSorted(true);
  list.SetDuplicates(dupIgnore);
  if (Choice.Has(skFileFormats)) {
    TFileFormatManager& formats = FileFormats();
    for (int i = formats.GetCount() - 1; i >= 0; --i) {
      // SkipFormats holds positions in the copied store, the same ones Filtered deletes by, so the
      // copy must keep its order.
      if (Choice.SkipFormats.contains(i)) continue;
      const TFileFormatClassRec* cls = formats.GetFormatClass(i);
      if (!cls) continue;
      const std::unique_ptr<TFileFormat> format = cls->CreateFormat();
      format->LoadEx(formats.GetItems(i), formats.ResNodeOf(i));
      format->GetHelpers(list);
    }
  }
  std::vector<std::string> helpers;
  for (int i = 0; i < list.Count(); ++i) helpers.push_back(list.Strings(i));
  return helpers;
}

std::string TDvSettingsExport::ProposedName(const TDvExportChoice& Choice) const
{
  for (int kind = skPrefs; kind <= skSysInfo; ++kind)
    if (Choice.Kinds[kind]) return std::string(DvSettingsRootIds[kind]);
  return {};
}

// A plain file holds one kind and no helpers. Sessions alone need no package; sessions with colors
// count 2 and do, as does a single file format that has a helper.
bool TDvSettingsExport::PackageRequired(const TDvExportChoice& Choice) const
{
  return std::count(Choice.Kinds.begin(), Choice.Kinds.end(), true) > 1 || !Helpers(Choice).empty();
}

// Preferences, colors, commands, state and system information count as soon as they are checked,
// even with every setting at its default. List kinds are pruned first, so checking sessions while
// skipping all of them does not count.
bool TDvSettingsExport::AnythingChosen(const TDvExportChoice& Choice) const
{
  for (const TDvSettingsKindEx kind : {DvSettingsKindEx(skPrefs), DvSettingsKindEx(skColors),
                                       DvSettingsKindEx(skCommands), DvSettingsKindEx(skState), skSysInfo})
    if (Choice.Has(kind)) return true;
  // A list kind counts when something of it is left after pruning.
  for (const TDvSettingsKind kind : {skSessions, skFileFormats, skProfiles})
    if (Choice.Has(kind) && Filtered(kind, Choice, {})->Tree().ChildCount() > 0) return true;
  return false;
}

// Builds a new store for each call and prunes only that one, so the copies stay complete and the
// choice can change between calls.
std::unique_ptr<TDvSettingsManager> TDvSettingsExport::Filtered(TDvSettingsKind Kind, const TDvExportChoice& Choice,
                                                                const std::string& Passphrase) const
{
  if (Kind == skSessions) {
    auto sessions = std::make_unique<TSessionManager>();
    sessions->Tree().Assign(Copy(skSessions).Tree());
    TVtXMLElement* autoSaved = sessions->AutoSavedFolderNode(false);
    // The auto-saved folder is passed as Keep: it is kept or dropped as a whole by SkipAutoSaved,
    // and the pointer must still be valid for the deletion that follows.
    PruneTree(*sessions, sessions->GetRoot(), Choice.SkipSessions, autoSaved, &TSessionManager::GetSessionClassNames);
    if (autoSaved && Choice.SkipAutoSaved) sessions->DeleteNode(autoSaved);
    for (const std::string& name : Choice.SkipSessionDefaults) sessions->ClearDefault(name);
    return sessions;
  }
  if (Kind == skFileFormats) {
    auto formats = std::make_unique<TFileFormatManager>();
    formats->Tree().Assign(Copy(skFileFormats).Tree());
    for (const std::string& name : Choice.SkipFormatDefaults) formats->ClearDefault(name);
    // Goes from the highest index down so that the remaining indexes stay right. With 1 and 3
    // skipped, deleting 1 first would move item 3 to position 2.
    for (auto it = Choice.SkipFormats.rbegin(); it != Choice.SkipFormats.rend(); ++it)
      if (*it < formats->GetCount()) formats->Delete(*it);
    return formats;
  }
  if (Kind == skProfiles) {
    // A passphrase that is too short does not fail the export; the profiles are then written
    // without their secrets.
    const bool passwords = Choice.Passwords && Passphrase.size() >= DvExportMinPassphrase && FProfileSource;
    // With secrets the tree is built from the original profile manager, since the stored copy was
    // made without them. That manager must therefore outlive this object.
    std::unique_ptr<TProfileManager> profiles =
        passwords ? DvNewProfileExport(*FProfileSource, Passphrase) : DvNewProfileExport(Profiles(), {});
    PruneTree(*profiles, &profiles->GetRoot(), Choice.SkipProfiles, nullptr, &TProfileManager::GetProfileClassNames);
    if (Choice.SkipFtpDefault) profiles->ClearFTPDefault();
    if (!passwords) profiles->ClearPasswords();
    return profiles;
  }
  auto copy = DvNewSettingsManager(Kind);
  copy->Tree().Assign(Copy(Kind).Tree());
  return copy;
}

// Returns false when a file or the package cannot be written. Helpers that are not found do not
// fail it; they are reported in MissingHelpers beside a true result.
bool TDvSettingsExport::Write(const TDvExportChoice& Choice, const TDvExportTarget& Target, std::string Passphrase,
                              const std::vector<std::string>& MachineLines, const std::string& HelpersFolder,
                              std::vector<std::string>& MissingHelpers) const
{
  // The passphrase is taken by value and wiped on every way out, including after an exception.
  const auto wipe = VtOnScopeExit([&Passphrase] { DvWipeString(Passphrase); });
  MissingHelpers.clear();
  // Writes each chosen kind into Folder, or only the first one to Target.
  auto writeKinds = [&](const std::string& Folder) {
    for (int kind = skPrefs; kind <= skSysInfo; ++kind) {
      if (!Choice.Kinds[kind]) continue;
      // An empty Folder stands for the single-file case; file then holds the target and stays
      // empty for a package.
      const std::string file = Folder.empty() ? Target.FileName : std::string();
      if (kind == skSysInfo) {
        const std::string text = DvSysInfoText(MachineLines);
        if (!SaveTextReplacing(file.empty() ? DvSysInfoFileNameOf(Folder) : file, text))
          throw EFCreateError(Format("Unable to create file \"%s\"", {file.empty() ? Folder : file}));
      } else {
        const std::unique_ptr<TDvSettingsManager> store =
            Filtered(static_cast<TDvSettingsKind>(kind), Choice, Passphrase);
        const std::string name = file.empty() ? store->FilenameOf(Folder) : file;
        if (!SaveStoreTo(*store, name)) throw EFCreateError(Format("Unable to create file \"%s\"", {name}));
      }
      // A single target can take only one kind. Callers that chose several must pass a package
      // target, or the later kinds are not written.
      if (!file.empty()) return;
    }
  };
  try {
    if (!Target.Package) {
      writeKinds({});
      return true;
    }
    DvWriteSettingsPackage(Target.FileName, [&](const std::string& Folder) {
      writeKinds(Folder);
      // Runs inside the fill step because the helpers must be in the folder before it is zipped.
      const std::vector<std::string> chosen = Helpers(Choice);
      if (chosen.empty()) return;
      TStringList list;
      for (const std::string& name : chosen) list.Add(name);
      std::vector<std::string> found;
      FormatHelpersFind(HelpersFolder, list, found, MissingHelpers);
      FormatHelpersCopyFound(HelpersFolder, Folder, found);
    });
    return true;
  } catch (const Exception&) {
    VtNotifyIfBadException();
    return false;
  }
}

bool DvWriteSupportPackage(const TDvSettingsSources& Sources, const std::string& Target,
                           const std::vector<std::string>& MachineLines)
{
  try {
    DvWriteSettingsPackage(Target, [&](const std::string& Folder) {
      for (int kind = skPrefs; kind <= skProfiles; ++kind) {
        TDvSettingsManager* source = Sources[kind];
        // A null source is skipped, so the package holds only the stores that exist.
        if (!source) continue;
        bool saved = false;
        if (kind == skProfiles) {
          auto* profiles = dynamic_cast<TProfileManager*>(source);
          if (!profiles) continue;
          // Secrets, their stored forms and the key reference all stay behind.
          const std::unique_ptr<TProfileManager> copy = DvNewProfileExport(*profiles, {});
          copy->ClearPasswords();
          saved = SaveStoreTo(*copy, copy->FilenameOf(Folder));
        } else {
          // The store itself is saved, without a copy; SaveStoreTo holds its lock meanwhile.
          saved = SaveStoreTo(*source, source->FilenameOf(Folder));
        }
        // One failed store abandons the whole package, because the exception leaves the fill step
        // before anything is zipped.
        if (!saved) throw EFCreateError(Format("Unable to create file \"%s\"", {source->FilenameOf(Folder)}));
      }
      if (!SaveTextReplacing(DvSysInfoFileNameOf(Folder), DvSysInfoText(MachineLines)))
        throw EFCreateError(Format("Unable to create file \"%s\"", {DvSysInfoFileNameOf(Folder)}));
    });
    return true;
  } catch (const Exception&) {
    VtNotifyIfBadException();
    return false;
  }
}
