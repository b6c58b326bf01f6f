/*
 * Brings a settings package, or in restore mode the defaults, into the running program's settings
 * stores. Load fills one source store per kind, turns the sources into lists of rows, marks the
 * rows that exist in the target and sets the first checks. The caller then changes the kind
 * checks, row checks and delete flags, which the functions that build texts and Apply both read.
 * Rows refer to their source by name or index, not by node, so row lists and sources must match
 * until Apply has run. Apply writes one kind after the other and stops at the first failed save.
 */
#include "DvSettingsApply.h"

#include "DvExternalSessions.h"
#include "DvFileFormats.h"
#include "DvGeneralPrefs.h"
#include "DvOpenWith.h"
#include "DvProfileSecrets.h"
#include "DvSessions.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ostream>

namespace {

constexpr std::string_view OpenWithsElement = "OpenWiths";

// Text has to bring its own leading space: 3 and " session(s) will be imported" give "3 session(s)
// will be imported".
std::string Counted(int N, const char* Text) { return std::to_string(N) + Text; }

// The sessions of a store counted through all folders (not the defaults and
// auto-saved folders).
int CountSessions(TSessionManager& Manager, const TVtXMLElement* Folder, const TVtXMLElement* Skip1,
                  const TVtXMLElement* Skip2)
{
  int count = 0;
  for (int i = 0; i < Manager.GetChildCount(Folder); ++i) {
    const TVtXMLElement* node = Manager.GetChild(Folder, i);
    // The skipped folders are compared by address at each depth. A null Skip1 or Skip2 matches
    // nothing, because null nodes are turned away first.
    if (!node || node == Skip1 || node == Skip2) continue;
    // A folder adds only what is inside it: a folder with two sessions and a sub-folder holding
    // one more counts as 3, an empty folder as 0.
    count += Manager.GetIsFolder(node) ? CountSessions(Manager, node, Skip1, Skip2) : 1;
  }
  return count;
}

// Works like CountSessions, but no folder is skipped. Folders themselves add nothing to the
// result.
int CountProfiles(TProfileManager& Manager, const TVtXMLElement* Folder)
{
  int count = 0;
  for (int i = 0; i < Manager.GetChildCount(Folder); ++i) {
    const TVtXMLElement* node = Manager.GetChild(Folder, i);
    if (node) count += Manager.GetIsFolder(node) ? CountProfiles(Manager, node) : 1;
  }
  return count;
}

// Folder rows are flagged when a row of their sub-tree is, evaluated from the
// last row to the first.
void FlagFolders(std::vector<TDvImportRow>& Rows)
{
  // The order matters because an outer folder reads the flags of the folders inside it, which may
  // be left from an earlier call. Going upwards, the inner ones have been cleared and set again by
  // then.
  for (int i = static_cast<int>(Rows.size()) - 1; i >= 0; --i) {
    TDvImportRow& row = Rows[static_cast<std::size_t>(i)];
    if (row.Kind != irFolder) continue;
    row.Replacing = false;
    // A sub-tree is the run of following rows with a deeper level. With levels 0 (A), 1 (B), 2
    // (x), 1 (y), 0 (z), folder B looks at x only and folder A at B, x and y; z ends the run. The
    // row lists must therefore keep each folder directly before its contents.
    for (std::size_t j = static_cast<std::size_t>(i) + 1; j < Rows.size() && Rows[j].Level > row.Level; ++j)
      row.Replacing = row.Replacing || Rows[j].Replacing;
  }
}

// The command lines a format runs: those of an external-program format, or
// of a conversion by program; none for any other.
std::vector<std::string> FormatCmdLines(const TFileFormat& Format)
{
  std::vector<std::string> lines;
  if (const auto* external = dynamic_cast<const TExternalFormat*>(&Format)) {
    // Treats the command line properties as one unbroken range of indexes, so a property added
    // between these two is taken in as well.
    for (std::int32_t i = TExternalFormat::ipQuickCompareCmdLine; i <= TExternalFormat::ipViewMergeCmdLine; ++i)
      if (!external->CmdLine(i).empty()) lines.push_back(external->CmdLine(i));
  } else if (const auto* convert = dynamic_cast<const TConvertFileFormat*>(&Format);
             convert && convert->ConvertKindIsAppKind()) {
    if (!convert->ConvertLoadApp().empty()) lines.push_back(convert->ConvertLoadApp());
    // Only an edit format has a program for saving, hence the second cast. A plain conversion
    // gives at most one line, an edit format at most two.
    if (const auto* edit = dynamic_cast<const TEditFileFormat*>(convert); edit && !edit->ConvertSaveApp().empty())
      lines.push_back(edit->ConvertSaveApp());
  }
  return lines;
}

// Reads a whole file. Exists tells an empty file (true) from one that can't be opened or isn't a
// regular file (false); both give an empty string.
std::string FileBytes(const std::string& FileName, bool& Exists)
{
  Exists = false;
  // O_NOFOLLOW refuses a link as the last part of the path, and O_NONBLOCK keeps the open from
  // waiting on a pipe that has no writer. The type is then checked on the open descriptor, so the
  // check and the reading concern the same file.
  const int fd = open(FileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  std::string bytes;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    Exists = true;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// Whether the store kept its writes: a loaded store whose tree is still
// marked modified after its save failed.
bool Saved(TDvSettingsManager& Store)
{
  std::scoped_lock lock(Store);
  // The first three cases come out as kept because no write is expected of such a store, so its
  // Modified mark says nothing about a failure. A store whose saving is still suspended would hide
  // a failed write here.
  return Store.Folder().empty() || !Store.SaveAllowed() || Store.SuspendSave() || !Store.Tree().Modified;
}

}  // namespace

constinit const TVtPersistentClassRec TImportState::ClassRec = VtClassRec<TImportState>("TImportState", [] {
  return VtProps(VtProp<&TImportState::FMRUFilename, &TImportState::SetMRUFilename>("MRUFilename"));
});

namespace {
// The constructor of this constant does the registering, so it is needed although nothing refers
// to it by name.
const TPrefsClassRegistration<TImportState> ImportStateRegistration(GetStateClasses());
}  // namespace

void TImportState::SetMRUFilename(const std::string& Value)
{
  // An equal value returns before PropChanging, so no change is announced. Otherwise the two calls
  // must enclose the assignment, true before it and false after it.
  if (FMRUFilename == Value) return;
  PropChanging(0, true);
  FMRUFilename = Value;
  PropChanging(0, false);
}

std::string DvImportMruFile()
{
  // Gives an empty string when there is no state manager, as DvImportRememberFile then stores
  // nothing either.
  return StateManager ? GetInstance<TImportState>(*StateManager).MRUFilename() : std::string();
}

void DvImportRememberFile(const std::string& FileName)
{
  if (!StateManager) return;
  TImportState& state = GetInstance<TImportState>(*StateManager);
  // The name is set and saved at once, so it doesn't depend on a later save of the program state.
  state.SetMRUFilename(FileName);
  state.Save();
}

// Restore chooses the mode for all methods: false reads a package, true takes the defaults and
// makes Load ignore its file name.
TDvSettingsImport::TDvSettingsImport(bool Restore) : FRestore(Restore) {}

TDvSettingsImport::~TDvSettingsImport()
{
  // The work folder also holds the keys made by SetPassphrase, so the object must live until Apply
  // is done.
  if (!FWorkDir.empty()) VtEraseDir(FWorkDir);
}

// Returns true when at least one kind could be loaded; otherwise Error holds the text to show. It
// may be called again: the rows and checks are then built afresh, even when the sources are kept.
bool TDvSettingsImport::Load(const std::string& FileName, std::string& Error)
{
  Error.clear();
  if (!FRestore) {
    struct stat st;
    // A folder, a device and a missing file all get the same "no such file" text.
    if (stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Error = SysErrorMessage(ENOENT);
      return false;
    }
    // A file with the name and size of the last one loaded counts as already loaded. Its sources
    // stay, including profiles that SetPassphrase has decrypted.
    if (FileName != FFileName || st.st_size != FFileSize) {
      for (auto& source : FSources) source.reset();
      FStateError.clear();
      FSecretsLeftOut = false;
      // The name is cleared before the unpacking and set again only after it worked. A failed
      // attempt is therefore made anew on the next call, even for the same file.
      FFileName.clear();
      if (!FWorkDir.empty()) VtEraseDir(FWorkDir);
      FWorkDir = VtCreateTempDir();
      TDv3SettingsTreeArray trees;
      if (!DvSettingsImport::UpgradePkg(FileName, FWorkDir, trees, &FHelpersDir)) {
        Error = VtLoadResString(SImportUnsupported);
        return false;
      }
      FFileName = FileName;
      FFileSize = st.st_size;
      for (int kind = skPrefs; kind <= skProfiles; ++kind) {
        const auto k = static_cast<TDvSettingsKind>(kind);
        if (!trees[k]) continue;
        // A refused state doesn't stop the import. With major version 4, for example, the state
        // slot stays null, the message carries the 4, and the other kinds are still loaded.
        if (k == skState && trees[k]->MajorVersion() != 5) {
          FStateError = Format(VtLoadResString(SImportStateRefused), {trees[k]->MajorVersion()});
          continue;
        }
        if (k == skProfiles) {
          // Secrets under a passphrase wait for it (SetPassphrase); until
          // then the profiles come without them.
          auto profiles = std::make_unique<TProfileManager>();
          profiles->LoadImport(*trees[k]);
          FSecretsLeftOut = ProfileNeedsPassphrase(profiles->GetRoot());
          if (FSecretsLeftOut) profiles->ClearPasswords();
          // The tree is kept beside the store because SetPassphrase tests the passphrase against
          // it and loads the profiles from it a second time.
          FProfileTree = std::move(trees[k]);
          FSources[k] = std::move(profiles);
          continue;
        }
        FSources[k] = DvNewSettingsManager(k);
        FSources[k]->LoadImport(*trees[k]);
      }
    }
  } else {
    // Each call makes new stores with defaults here, so nothing is carried over from an earlier
    // Load.
    for (int kind = skPrefs; kind <= skProfiles; ++kind) {
      const auto k = static_cast<TDvSettingsKind>(kind);
      FSources[k] = k == skProfiles ? std::make_unique<TProfileManager>() : DvNewSettingsManager(k);
      FSources[k]->LoadDefault();
    }
  }
  // The order is fixed: UpdateReplacing writes into the rows that BuildRows has made, and
  // ResetChecks reads the Replacing flags to choose the first checks.
  BuildRows();
  UpdateReplacing();
  ResetChecks();
  // A package that held only a refused state ends here and gives the more exact state message
  // instead of the general one.
  if (Kinds().empty()) {
    Error = FStateError.empty() ? VtLoadResString(SImportUnsupported) : FStateError;
    return false;
  }
  return true;
}

// Answers from the kept tree, so it stays true after SetPassphrase has succeeded. Whether secrets
// are still missing is told by FSecretsLeftOut.
bool TDvSettingsImport::NeedsPassphrase() const { return FProfileTree && ProfileNeedsPassphrase(*FProfileTree); }

// Returns false, with the profile source unchanged, when no passphrase is needed or it is the
// wrong one. The rows needn't be built again after a success: they find profiles by class and
// name, and the new store is loaded from the same tree.
bool TDvSettingsImport::SetPassphrase(std::string Passphrase)
{
  // The passphrase comes by value, and this copy is wiped on each way out, also when an exception
  // is thrown.
  const auto wipe = VtOnScopeExit([&Passphrase] { DvWipeString(Passphrase); });
  if (!NeedsPassphrase() || !ProfilePassphraseKey(*FProfileTree, Passphrase)) return false;
  // The secrets are decrypted with the passphrase and kept under a key of
  // the work folder, which goes with it.
  auto profiles = std::make_unique<TProfileManager>();
  auto store = std::make_unique<TProfileCryptoStore>();
  store->SetUseKeyring(false);
  const std::string keys = VtIncludeTrailingPathDelimiter(FWorkDir) + "keys";
  // Mode 0700 leaves the key folder to the current user alone.
  mkdir(keys.c_str(), 0700);
  store->SetKeyFileDir(keys);
  store->SetImportPassphrase(Passphrase);
  // The secret store is fully set up before it is moved away, and in place before LoadImport, so
  // the load meets the right passphrase and key folder.
  profiles->SetSecretStore(std::move(store));
  profiles->LoadImport(*FProfileTree);
  FSources[skProfiles] = std::move(profiles);
  FSecretsLeftOut = false;
  return true;
}

std::vector<TDvSettingsKind> TDvSettingsImport::Kinds() const
{
  std::vector<TDvSettingsKind> kinds;
  // Counts through the enumeration from skPrefs to skProfiles, so the kinds come out in the order
  // in which Apply writes them.
  for (int kind = skPrefs; kind <= skProfiles; ++kind)
    if (FSources[kind]) kinds.push_back(static_cast<TDvSettingsKind>(kind));
  return kinds;
}

// Builds the four lists from the sources alone; the target stores are not looked at. A folder row
// is followed directly by its contents, one level deeper, which FlagFolders depends on.
void TDvSettingsImport::BuildRows()
{
  Sessions.clear();
  FileFormats.clear();
  Profiles.clear();
  OpenWiths.clear();
  // The cast relies on Load having put a store of the matching kind into each slot. A null slot
  // leaves its list empty.
  if (auto* sessions = static_cast<TSessionManager*>(FSources[skSessions].get())) {
    std::vector<TDvImportRow> classes;
    for (int i = 0; i < GetSessionClasses().Count(); ++i) {
      const TSessionClass cls = GetSessionClasses().Items(i);
      // The false keeps the lookup from creating the node. An import lists only classes whose
      // defaults are in the package, while a restore lists each class, since any of them can be
      // reset.
      if (!FRestore && !sessions->DefaultNode(cls->ClassName, false)) continue;
      classes.push_back({.Kind = irClassDefaults, .Caption = cls->ClassTitle(), .Level = 1,
                         .ClassName = std::string(cls->ClassName)});
    }
    // The heading goes in only when at least one class row follows it.
    if (!classes.empty()) {
      Sessions.push_back({.Kind = irSessionDefaults, .Caption = VtLoadResString(SImportSessionDefaults)});
      Sessions.insert(Sessions.end(), classes.begin(), classes.end());
    }
    TVtXMLElement* autoSaved = sessions->AutoSavedFolderNode(false);
    TVtXMLElement* defaults = sessions->DefaultFolderNode(false);
    if (autoSaved) Sessions.push_back({.Kind = irAutoSaved, .Caption = VtLoadResString(SImportAutoSaved)});
    // A lambda can't name itself, so it gets itself as the first argument to go down into
    // sub-folders.
    auto walk = [&](auto& Self, TVtXMLElement* Folder, int Level) -> void {
      for (int i = 0; i < sessions->GetChildCount(Folder); ++i) {
        TVtXMLElement* node = sessions->GetChild(Folder, i);
        // These two folders lie in the same tree but have rows of their own above; without the
        // skip their sessions would be listed a second time as ordinary ones.
        if (!node || node == autoSaved || node == defaults) continue;
        const std::string shortName = sessions->GetShortNames(node);
        if (sessions->GetIsFolder(node)) {
          // An unnamed folder is left out together with all it contains.
          if (shortName.empty()) continue;
          Sessions.push_back({.Kind = irFolder, .Caption = shortName, .Level = Level,
                              .Name = sessions->GetLongNames(node)});
          Self(Self, node, Level + 1);
        } else if (sessions->GetSessionClass(node)) {
          // A node without a known session class gets no row, so it can't be chosen. Name is the
          // long name, which Apply uses to find the node again and to save it.
          Sessions.push_back({.Kind = irItem, .Caption = shortName, .Level = Level,
                              .ClassName = sessions->GetSessionClassNames(node),
                              .Name = sessions->GetLongNames(node)});
        }
      }
    };
    walk(walk, sessions->GetRoot(), 0);
  }
  if (auto* formats = static_cast<TFileFormatManager*>(FSources[skFileFormats].get())) {
    for (int i = 0; i < formats->GetCount(); ++i) {
      const TFileFormatClassRec* cls = formats->GetFormatClass(i);
      if (!cls) continue;
      // Index is the place in the source's list, not in the rows. If the second of three formats
      // has no known class, the two rows carry the indexes 0 and 2.
      TDvImportRow row{.Kind = irItem, .Caption = formats->GetNames(i),
                       .ClassName = formats->GetFormatClassNames(i), .Name = formats->GetNames(i), .Index = i};
      // A temporary format object is loaded just to ask it for its command lines and helpers,
      // since these follow from its class and properties.
      const std::unique_ptr<TFileFormat> format = cls->CreateFormat();
      format->LoadEx(formats->GetItems(i), formats->ResNodeOf(i));
      row.CmdLines = FormatCmdLines(*format);
      TStringList helpers;
      format->GetHelpers(helpers);
      for (int h = 0; h < helpers.Count(); ++h) row.Helpers.push_back(helpers.Strings(h));
      // A helper alone is enough to set the flag, even if the format has no command line of its
      // own. The flag keeps the row out of the checks made by default.
      row.RunsProgram = !row.CmdLines.empty() || !row.Helpers.empty();
      FileFormats.push_back(std::move(row));
    }
    for (int i = 0; i < GetFileFormatClasses().Count(); ++i) {
      const TFileFormatClass cls = GetFileFormatClasses().Items(i);
      TVtXMLElement* node = formats->DefaultNode(cls->ClassName, false);
      // As with sessions, a restore lists the defaults of each class. Such a row may have no node,
      // and then it shows no command lines.
      if (!FRestore && !node) continue;
      TDvImportRow row{.Kind = irClassDefaults, .Caption = VtLoadResString(SImportEverythingElse),
                       .ClassName = std::string(cls->ClassName)};
      if (node) {
        const std::unique_ptr<TFileFormat> format = cls->CreateFormat();
        format->LoadEx(node);
        row.CmdLines = FormatCmdLines(*format);
        row.RunsProgram = !row.CmdLines.empty();
      }
      FileFormats.push_back(std::move(row));
    }
  }
  if (auto* profiles = static_cast<TProfileManager*>(FSources[skProfiles].get())) {
    // Needs a registered default class, and in an import also a default in the package.
    if (FTPDefaultProfileClass && (FRestore || profiles->FTPDefaultNode(false)))
      Profiles.push_back({.Kind = irFtpDefault, .Caption = DvNewProfile(FTPDefaultProfileClass)->ClassTitle()});
    auto walk = [&](auto& Self, TVtXMLElement* Folder, int Level) -> void {
      for (int i = 0; i < profiles->GetChildCount(Folder); ++i) {
        TVtXMLElement* node = profiles->GetChild(Folder, i);
        if (!node) continue;
        const std::string shortName = profiles->GetShortNames(node);
        if (profiles->GetIsFolder(node)) {
          if (shortName.empty()) continue;
          Profiles.push_back({.Kind = irFolder, .Caption = shortName, .Level = Level,
                              .Name = profiles->GetLongNames(node)});
          Self(Self, node, Level + 1);
        } else if (profiles->GetProfileClass(node)) {
          Profiles.push_back({.Kind = irItem, .Caption = shortName, .Level = Level,
                              .ClassName = profiles->GetProfileClassNames(node),
                              .Name = profiles->GetLongNames(node)});
        }
      }
    };
    walk(walk, &profiles->GetRoot(), 0);
  }
  // A restore keeps no Open With items, so it has no rows for them. Index is the place in the
  // imported list, which ApplyPrefs reads again from the same source.
  if (!FRestore)
    if (auto* prefs = static_cast<TPrefsManager*>(FSources[skPrefs].get())) {
      TDvPrefs imported;
      imported.LoadEx(prefs->NodeOf(std::string(TDvPrefs::ClassRec.ClassName), false));
      for (int i = 0; i < imported.OpenWiths().Count(); ++i) {
        const TOpenWithItem& item = *imported.OpenWiths().GetItems(i);
        OpenWiths.push_back({.Kind = irItem, .Caption = item.Description(), .Index = i, .RunsProgram = true,
                             .CmdLines = {item.CmdLine()}});
      }
    }
}

// Compares the rows with the present target stores and returns whether a flag has changed, so it
// can be called again when those stores change. In restore mode the flags stay false.
bool TDvSettingsImport::UpdateReplacing()
{
  if (FRestore) return false;
  bool changed = false;
  auto set = [&changed](TDvImportRow& Row, bool Value) {
    changed = changed || Row.Replacing != Value;
    Row.Replacing = Value;
  };
  if (SessionManagerAssigned()) {
    TSessionManager& target = SessionManager();
    // Items are matched by class and long name. Defaults and auto-saved sessions exist once per
    // target, so they always count as replacing; folders wait for FlagFolders below.
    for (TDvImportRow& row : Sessions)
      if (row.Kind == irItem) set(row, target.NodeOf(row.ClassName, row.Name, false) != nullptr);
      else if (row.Kind != irFolder) set(row, true);
    // FlagFolders clears and sets the flags without telling what changed, so the rows are copied
    // first and compared afterwards.
    const auto before = Sessions;
    FlagFolders(Sessions);
    for (std::size_t i = 0; i < Sessions.size(); ++i) changed = changed || before[i].Replacing != Sessions[i].Replacing;
  }
  TFileFormatManager& formats = FileFormatManager();
  // This list is flat and has no folders, so one pass is enough; each row that isn't an item
  // stands for defaults and counts as replacing.
  for (TDvImportRow& row : FileFormats)
    set(row, row.Kind != irItem || formats.NodeOf(row.ClassName, row.Name, false) != nullptr);
  if (ProfileManager) {
    for (TDvImportRow& row : Profiles)
      if (row.Kind == irItem) set(row, ProfileManager->NodeOf(row.ClassName, row.Name, false) != nullptr);
      else if (row.Kind == irFtpDefault) set(row, true);
    const auto before = Profiles;
    FlagFolders(Profiles);
    for (std::size_t i = 0; i < Profiles.size(); ++i) changed = changed || before[i].Replacing != Profiles[i].Replacing;
  }
  return changed;
}

void TDvSettingsImport::ResetChecks()
{
  // The two modes start out opposite. An import checks the kinds it has, but only rows that
  // neither replace something nor run a program. A restore checks no kind but all rows, so
  // checking one kind resets all of it.
  for (int kind = skPrefs; kind <= skProfiles; ++kind) KindChecked[kind] = !FRestore && FSources[kind];
  for (auto* list : {&Sessions, &FileFormats, &Profiles, &OpenWiths})
    for (TDvImportRow& row : *list) row.Checked = FRestore || (!row.Replacing && !row.RunsProgram);
  DeleteSessions = DeleteFileFormats = DeleteProfiles = false;
}

// Differs from ResetChecks in that replacing rows are checked too; only rows that run a program
// are left out. The delete flags are not touched, so after a Load they are still off.
void TDvSettingsImport::CheckAllSafe()
{
  for (int kind = skPrefs; kind <= skProfiles; ++kind) KindChecked[kind] = FSources[kind] != nullptr;
  for (auto* list : {&Sessions, &FileFormats, &Profiles, &OpenWiths})
    for (TDvImportRow& row : *list) row.Checked = !row.RunsProgram;
}

bool TDvSettingsImport::AnythingChecked() const
{
  // These four kinds are taken over as a whole, so the check of the kind is enough.
  for (const TDvSettingsKind kind : {skPrefs, skColors, skCommands, skState})
    if (KindChecked[kind]) return true;
  const std::pair<TDvSettingsKind, const std::vector<TDvImportRow>*> lists[] = {
      {skSessions, &Sessions}, {skFileFormats, &FileFormats}, {skProfiles, &Profiles}};
  // Goes in step with the lists above: entry i belongs to list i.
  const bool deletes[] = {DeleteSessions, DeleteFileFormats, DeleteProfiles};
  for (int i = 0; i < 3; ++i) {
    if (!KindChecked[lists[i].first]) continue;
    if (deletes[i]) return true;
    // Folder and heading rows don't count, because Apply writes nothing for them. A deletion alone
    // does count.
    for (const TDvImportRow& row : *lists[i].second)
      if (row.Checked && row.Kind != irFolder && row.Kind != irSessionDefaults) return true;
  }
  return false;
}

// Describes what Apply would do with the present checks, so it must be changed together with the
// Apply methods.
std::vector<std::string> TDvSettingsImport::ConfirmLines() const
{
  std::vector<std::string> lines;
  if (KindChecked[skPrefs]) lines.emplace_back("Program options will be updated");
  if (KindChecked[skColors]) lines.emplace_back("Theme, colors and fonts will be updated");
  if (KindChecked[skCommands]) lines.emplace_back("Toolbars, shortcuts, and menus will be updated");
  if (KindChecked[skState]) lines.emplace_back("Program state will be updated");
  // With Replacing true only the replaced rows are counted, otherwise all checked rows of that
  // kind.
  auto count = [](const std::vector<TDvImportRow>& Rows, TDvImportRowKind Kind, bool Replacing) {
    return static_cast<int>(std::count_if(Rows.begin(), Rows.end(), [&](const TDvImportRow& Row) {
      return Row.Checked && Row.Kind == Kind && (!Replacing || Row.Replacing);
    }));
  };
  // The imported line and the replacing line of one list.
  auto imported = [&](int N, int R, int All, bool Delete, const char* What, const char* ReplaceAll,
                      const char* Replace) {
    // With a deletion and no checked item the line still appears, as "0 session(s) will be
    // imported", so that the deletion is announced below it.
    if (N == 0 && !Delete) return;
    lines.push_back(Counted(N, What));
    // With 4 sessions in the target and 6 checked, of which 4 replace one, the text says that all
    // are replaced; with 3 replacing it says "replacing 3 existing sessions". The test R > 0 is
    // needed for an empty target, where 0 == 0 would otherwise announce a replacement.
    if (Delete || (R > 0 && R == All)) lines.emplace_back(std::string("  ") + ReplaceAll);
    else if (R > 0) lines.push_back("  replacing " + Counted(R, Replace));
  };
  if (KindChecked[skSessions]) {
    if (const int d = count(Sessions, irClassDefaults, false); d > 0)
      lines.push_back(Counted(d, " session default(s) will be updated"));
    if (FRestore) {
      if (DeleteSessions) lines.emplace_back("All existing sessions will be deleted");
    } else {
      if (count(Sessions, irAutoSaved, false) > 0) lines.emplace_back("Auto-saved sessions will be imported");
      // Counts the target's sessions, without defaults and auto-saved ones, since the number of
      // replaced items is measured against it. It stays 0 when there is no session manager.
      int all = 0;
      if (SessionManagerAssigned()) {
        TSessionManager& target = SessionManager();
        all = CountSessions(target, target.GetRoot(), target.AutoSavedFolderNode(false),
                            target.DefaultFolderNode(false));
      }
      imported(count(Sessions, irItem, false), count(Sessions, irItem, true), all, DeleteSessions,
               " session(s) will be imported", "replacing ALL existing sessions!", " existing sessions");
    }
  }
  if (KindChecked[skFileFormats]) {
    if (FRestore) {
      if (DeleteFileFormats) lines.emplace_back("All existing file formats will be deleted");
    } else {
      imported(count(FileFormats, irItem, false), count(FileFormats, irItem, true), FileFormatManager().GetCount(),
               DeleteFileFormats, " file format(s) will be imported", "replacing ALL existing file formats!",
               " existing file formats");
    }
    if (const int d = count(FileFormats, irClassDefaults, false); d > 0)
      lines.push_back(Counted(d, " file format default(s) will be updated"));
  }
  if (KindChecked[skProfiles]) {
    if (count(Profiles, irFtpDefault, false) > 0) lines.emplace_back("Profile defaults will be updated");
    if (FRestore) {
      if (DeleteProfiles) lines.emplace_back("All existing profiles will be deleted");
    } else {
      const int all = ProfileManager ? CountProfiles(*ProfileManager, &ProfileManager->GetRoot()) : 0;
      imported(count(Profiles, irItem, false), count(Profiles, irItem, true), all, DeleteProfiles,
               " profile(s) will be imported", "replacing ALL existing profiles!", " existing profiles");
    }
  }
  return lines;
}

// Lists what the checked rows would run: a heading per row, then its command lines and helper
// names, indented by two spaces.
std::vector<std::string> TDvSettingsImport::ProgramLines() const
{
  std::vector<std::string> lines;
  auto add = [&lines](const TDvImportRow& Row, const std::string& What) {
    if (!Row.Checked || !Row.RunsProgram) return;
    lines.push_back(What + " \"" + Row.Caption + "\":");
    for (const std::string& line : Row.CmdLines) lines.push_back("  " + line);
    for (const std::string& helper : Row.Helpers) lines.push_back("  " + helper);
  };
  // Rows count only while their kind is checked. The Open With items belong to the program
  // options, so they follow skPrefs.
  if (KindChecked[skFileFormats])
    for (const TDvImportRow& row : FileFormats) add(row, row.Kind == irClassDefaults ? row.ClassName : "File format");
  if (KindChecked[skPrefs])
    for (const TDvImportRow& row : OpenWiths) add(row, "Open With");
  return lines;
}

std::vector<std::string> TDvSettingsImport::CheckedHelpers() const
{
  std::vector<std::string> helpers;
  if (!KindChecked[skFileFormats]) return helpers;
  for (const TDvImportRow& row : FileFormats)
    if (row.Checked) helpers.insert(helpers.end(), row.Helpers.begin(), row.Helpers.end());
  // Sorting comes first because unique drops only equal neighbours: b, a, b becomes a, b, b and
  // then a, b.
  std::sort(helpers.begin(), helpers.end());
  helpers.erase(std::unique(helpers.begin(), helpers.end()), helpers.end());
  return helpers;
}

// Names the checked helpers whose copy in the settings folder has other content. A helper missing
// on either side, or equal on both, is not listed.
std::vector<std::string> TDvSettingsImport::ReplacedHelpers() const
{
  std::vector<std::string> replaced;
  if (FHelpersDir.empty()) return replaced;
  for (const std::string& helper : CheckedHelpers()) {
    bool inSource = false, inTarget = false;
    const std::string source = FileBytes(VtIncludeTrailingPathDelimiter(FHelpersDir) + helper, inSource);
    const std::string target = FileBytes(VtIncludeTrailingPathDelimiter(DvSettingsDir()) + helper, inTarget);
    if (inSource && inTarget && source != target) replaced.push_back(helper);
  }
  return replaced;
}

// ---------------------------------------------------------------------------
// Applying

void TDvSettingsImport::ApplyPrefs(TDvSettingsKind Kind)
{
  // Serves the four kinds that are kept as sections per class: options, colors, commands and
  // state. The target's content is replaced as a whole, except for the Open With items of an
  // import.
  TDvSettingsSources targets = DvProcessSettingsSources();
  auto* target = static_cast<TPrefsManager*>(targets[Kind]);
  auto* source = static_cast<TPrefsManager*>(FSources[Kind].get());
  if (!target || !source) return;
  TDvSettingsUpdate update(*target);
  const std::string prefsName(TDvPrefs::ClassRec.ClassName);
  // The user's own Open With items stay; of the imported ones only the
  // checked ones are added (the restore keeps none of them).
  TOpenWithList kept;
  // The kept list has to be complete before target->Clear below, which would take the user's items
  // away.
  if (Kind == skPrefs && !FRestore) {
    std::scoped_lock lock(*target);
    if (TVtXMLElement* node = target->NodeOf(prefsName, false))
      if (TVtXMLElement* list = node->ElementOf(OpenWithsElement)) kept.LoadEx(list);
    TOpenWithList imported;
    if (TVtXMLElement* node = source->NodeOf(prefsName, false))
      if (TVtXMLElement* list = node->ElementOf(OpenWithsElement)) imported.LoadEx(list);
    for (const TDvImportRow& row : OpenWiths) {
      // The index is tested against the list just read, so a row beyond its end is passed over.
      if (!row.Checked || row.Index >= imported.Count()) continue;
      const TOpenWithItem& item = *imported.GetItems(row.Index);
      // Items are matched by description. With Edit and View kept and View and Print checked, the
      // result is Edit, the imported View in its old place, and Print at the end. A second
      // imported item with the same description overwrites the first.
      int at = -1;
      for (int i = 0; i < kept.Count() && at < 0; ++i)
        if (kept.GetItems(i)->Description() == item.Description()) at = i;
      if (at < 0) at = kept.Add(&TOpenWithItem::ClassRec);
      kept.GetItems(at)->Assign(item);
    }
  }
  target->Clear();
  {
    std::scoped_lock lock(*target);
    std::scoped_lock sourceLock(*source);
    // Sections are copied class by class. A class that the source has no section for stays cleared
    // in the target.
    for (int i = 0; i < source->Classes().Count(); ++i) {
      const std::string name(source->Classes().Items(i)->ClassName);
      TVtXMLElement* node = source->NodeOf(name, false);
      if (!node) continue;
      target->NodeOf(name, true)->Assign(*node);
    }
    if (Kind == skPrefs && !FRestore) {
      TVtXMLElement* node = target->NodeOf(prefsName, true);
      // The copied section brought all Open With items of the package, unchecked ones included.
      // They must be cleared before the merged list is written.
      if (TVtXMLElement* list = node->ElementOf(OpenWithsElement)) list->Clear();
      if (kept.Count() > 0) kept.SaveEx(node->ElementOf(OpenWithsElement, true), false);
    }
    // The nodes were changed directly, so the tree is marked by hand; Saved later reads this mark
    // to find out whether the write worked.
    target->Tree().Modified = true;
  }
  // Called after the locks are released and the tree is complete, so that whatever reacts to the
  // change finds the new values.
  target->UpdateInstances();
  target->Changed();
}

void TDvSettingsImport::ApplySessions()
{
  auto* source = static_cast<TSessionManager*>(FSources[skSessions].get());
  if (!source || !SessionManagerAssigned()) return;
  TSessionManager& target = SessionManager();
  TDvSettingsUpdate update(target);
  // Deleting comes before the rows are saved, or it would take the imported sessions with it.
  if (DeleteSessions) {
    for (int i = 0; i < GetSessionClasses().Count(); ++i) target.ClearDefault(GetSessionClasses().Items(i)->ClassName);
    if (TVtXMLElement* autoSaved = target.AutoSavedFolderNode(false)) target.DeleteNode(autoSaved);
    // Runs backwards because each deletion moves the later children down by one. The default
    // folder itself stays; its contents were cleared class by class above.
    for (int i = target.GetChildCount(target.GetRoot()) - 1; i >= 0; --i)
      if (TVtXMLElement* node = target.GetChild(target.GetRoot(), i); node && node != target.DefaultFolderNode(false))
        target.DeleteNode(node);
  }
  for (const TDvImportRow& row : Sessions) {
    if (!row.Checked) continue;
    if (row.Kind == irClassDefaults) {
      int index = -1;
      if (!GetSessionClasses().Find(row.ClassName, index)) continue;
      const std::unique_ptr<TSession> session = GetSessionClasses().Items(index)->CreateSession();
      session->LoadEx(source->DefaultNode(row.ClassName, false));
      session->SaveAsDefault();
    } else if (row.Kind == irAutoSaved) {
      TVtXMLElement* folder = source->AutoSavedFolderNode(false);
      // Without such a folder the start value -1 keeps the loop from running. It goes from last to
      // first, so the folder's first session is auto-saved last.
      for (int i = folder ? source->GetChildCount(folder) - 1 : -1; i >= 0; --i) {
        TVtXMLElement* node = source->GetChild(folder, i);
        const TSessionClass cls = source->GetSessionClass(node);
        if (!cls) continue;
        const std::unique_ptr<TSession> session = cls->CreateSession();
        session->LoadEx(node);
        session->AutoSave();
      }
    } else if (row.Kind == irItem) {
      // The node is looked up by class and name, as the row holds no pointer. A session that is
      // not found is skipped.
      TVtXMLElement* node = source->NodeOf(row.ClassName, row.Name, false);
      const TSessionClass cls = node ? source->GetSessionClass(node) : nullptr;
      if (!cls) continue;
      const std::unique_ptr<TSession> session = cls->CreateSession();
      session->LoadEx(node);
      session->Save(row.Name);
      // The summary and the lock go with the session.
      if (TVtXMLElement* saved = session->GetNode()) {
        if (const std::string summary = source->GetSummary(node); !summary.empty()) target.SetSummary(saved, summary);
        if (source->GetLocked(node)) target.SetLocked(saved, true);
      }
    }
  }
}

void TDvSettingsImport::ApplyFileFormats(TDvImportResult& Result)
{
  auto* source = static_cast<TFileFormatManager*>(FSources[skFileFormats].get());
  if (!source) return;
  TFileFormatManager& target = FileFormatManager();
  // Each format's save would write the file: the kind is written once, by
  // Apply, which also tells a failed write.
  const bool suspended = target.SuspendSave();
  target.SetSuspendSave(true);
  // Saving must be resumed before Apply calls Save: Saved takes a suspended store as kept and
  // would miss a failed write. The old value is put back, so a suspension by the caller survives.
  const auto resume = VtOnScopeExit([&target, suspended] { target.SetSuspendSave(suspended); });
  {
    // The inner block ends the update while saving is still suspended.
    TDvSettingsUpdate update(target);
    if (DeleteFileFormats) {
      // Backwards, since a deletion moves the later formats down.
      for (int i = target.GetCount() - 1; i >= 0; --i) target.Delete(i);
      for (int i = 0; i < GetFileFormatClasses().Count(); ++i)
        target.ClearDefault(GetFileFormatClasses().Items(i)->ClassName);
    }
    // Goes from the last row to the first, so the package's first format is saved last.
    for (auto it = FileFormats.rbegin(); it != FileFormats.rend(); ++it) {
      if (!it->Checked || it->Kind != irItem || it->Index >= source->GetCount()) continue;
      const TFileFormatClassRec* cls = source->GetFormatClass(it->Index);
      if (!cls) continue;
      const std::unique_ptr<TFileFormat> format = cls->CreateFormat();
      format->LoadEx(source->GetItems(it->Index), source->ResNodeOf(it->Index));
      format->Save(source->GetNames(it->Index));
      // The target's index comes from the saved format, as it can differ from the row's Index in
      // the source. Only the disabled state is carried over.
      if (!source->GetEnabled(it->Index)) target.SetEnabled(format->GetIndex(), false);
    }
    for (const TDvImportRow& row : FileFormats) {
      if (!row.Checked || row.Kind != irClassDefaults) continue;
      const TFileFormatClass cls = GetFileFormatClasses().FindClass(row.ClassName);
      if (!cls) continue;
      const std::unique_ptr<TFileFormat> format = cls->CreateFormat();
      format->LoadEx(FRestore ? nullptr : source->DefaultNode(row.ClassName, false));
      format->SaveAsDefault();
    }
  }
  // The rest deals with helper files, which only a package can bring.
  if (FRestore) return;
  // Helpers of the checked formats, never through a link; an existing one
  // with other content only when the confirm page named it (it always does).
  const std::vector<std::string> helpers = CheckedHelpers();
  if (helpers.empty()) return;
  TStringList list;
  for (const std::string& helper : helpers) list.Add(helper);
  std::vector<std::string> found;
  // Splits the list into helpers present in the package and missing ones. The missing ones reach
  // the result even if nothing is copied afterwards.
  FormatHelpersFind(FHelpersDir, list, found, Result.MissingHelpers);
  const std::string settings = DvSettingsDir();
  if (found.empty() || settings.empty()) return;
  FormatHelpersCopyFound(FHelpersDir, settings, found);
  for (const std::string& helper : found) {
    const std::string path = VtIncludeTrailingPathDelimiter(settings) + helper;
    // The copied helper is made executable for its owner through an open descriptor, because chmod
    // by path would follow a link. What can't be opened, or isn't a regular file, keeps its mode.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, 0700);
    close(fd);
  }
}

void TDvSettingsImport::ApplyProfiles(TDvImportResult& Result)
{
  auto* source = static_cast<TProfileManager*>(FSources[skProfiles].get());
  if (!source || !ProfileManager) return;
  TProfileManager& target = *ProfileManager;
  TDvSettingsUpdate update(target);
  if (DeleteProfiles) {
    target.ClearFTPDefault();
    // From last to first, because deleting shifts the later children.
    for (int i = target.GetChildCount(&target.GetRoot()) - 1; i >= 0; --i)
      if (TVtXMLElement* node = target.GetChild(&target.GetRoot(), i)) target.DeleteNode(node);
  }
  for (const TDvImportRow& row : Profiles) {
    if (!row.Checked) continue;
    TVtXMLElement* node = nullptr;
    TVtPersistentClass cls = nullptr;
    if (row.Kind == irFtpDefault) {
      node = source->FTPDefaultNode(false);
      cls = FTPDefaultProfileClass;
    } else if (row.Kind == irItem) {
      node = source->NodeOf(row.ClassName, row.Name, false);
      cls = node ? source->GetProfileClass(node) : nullptr;
    }
    // In a restore the profile default may have no node and is still written. An item without a
    // node has no class either, so it is skipped in both modes.
    if (!cls || (!node && !FRestore)) continue;
    const std::unique_ptr<TProfile> profile = DvNewProfile(cls);
    // The profile belongs to the source while it is loaded and decrypted, because its secrets are
    // under the source's key. Only then does it move to the target, and this must happen before
    // Save.
    profile->SetManager(source);
    {
      std::scoped_lock lock(*source);
      profile->LoadEx(node);
    }
    profile->PropsDecrypt();
    // The clear secrets are set again, so that their stored form (under the
    // source's key) is dropped and the program's store encrypts them anew.
    for (int i = 0; i < profile->SecretCount(); ++i) {
      const std::int32_t index = profile->SecretAt(i).Index;
      std::string clear = profile->GetSecrets(index);
      // An empty secret needs no new encryption. In this loop a secret that isn't empty is wiped
      // from memory once it has been set again.
      if (clear.empty()) continue;
      profile->SetSecrets(index, {});
      profile->SetSecrets(index, clear);
      DvWipeString(clear);
    }
    profile->SetManager(&target);
    profile->SetLongName(row.Kind == irFtpDefault ? std::string() : row.Name);
    profile->Save(row.Kind == irFtpDefault ? std::string() : row.Name);
  }
  // The note is added only if a checked profile is really affected; the checked default alone
  // doesn't cause it. After a successful SetPassphrase the flag is off.
  if (FSecretsLeftOut && std::any_of(Profiles.begin(), Profiles.end(), [](const TDvImportRow& Row) {
        return Row.Checked && Row.Kind == irItem;
      }))
    Result.Notes.push_back(VtLoadResString(SDvProfileImportPassphrase));
}

// Nothing is rolled back: when a kind fails, those before it stay written and are listed in
// Written, and those after it are not touched.
TDvImportResult TDvSettingsImport::Apply()
{
  TDvImportResult result;
  const TDvSettingsSources targets = DvProcessSettingsSources();
  for (int kind = skPrefs; kind <= skProfiles; ++kind) {
    const auto k = static_cast<TDvSettingsKind>(kind);
    // A kind that is unchecked, has no source or has no store in this process is passed over and
    // doesn't appear in Written.
    if (!KindChecked[k] || !FSources[k] || !targets[k]) continue;
    switch (k) {
      case skSessions: ApplySessions(); break;
      case skFileFormats: ApplyFileFormats(result); break;
      case skProfiles: ApplyProfiles(result); break;
      default: ApplyPrefs(k); break;
    }
    // Saved must be asked directly after Save, because it judges by the mark that a failed write
    // leaves on the tree.
    targets[k]->Save();
    if (!Saved(*targets[k])) {
      result.FailedKind = k;
      return result;
    }
    result.Written.push_back(k);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Command line

int DvSilentImport(const std::string& FileName, std::ostream& Err)
{
  // Runs the import without questions and returns 0 on success and 100 on failure, with all
  // messages going to Err.
  try {
    TDvSettingsImport import(false);
    std::string error;
    if (!import.Load(FileName, error)) {
      Err << FileName << ": " << error << "\n";
      return 100;
    }
    // A refused program state is only reported; the other kinds are still imported.
    if (!import.StateError().empty()) Err << import.StateError() << "\n";
    import.CheckAllSafe();
    // Reports the rows that CheckAllSafe has just left unchecked, with their command lines and
    // helpers, so the user can see what is missing.
    for (const auto* list : {&import.FileFormats, &import.OpenWiths})
      for (const TDvImportRow& row : *list)
        if (row.RunsProgram) {
          Err << "Left out (runs a program): " << (list == &import.OpenWiths ? "Open With \"" : "file format \"")
              << row.Caption << "\"\n";
          for (const std::string& line : row.CmdLines) Err << "  " << line << "\n";
          for (const std::string& helper : row.Helpers) Err << "  " << helper << "\n";
        }
    if (import.NeedsPassphrase())
      Err << "The passwords of the imported connection profiles were left out: a passphrase is asked only by the "
             "import wizard.\n";
    const TDvImportResult result = import.Apply();
    // While a passphrase is needed, the message above has already said that passwords are missing,
    // so the notes are not printed as well.
    for (const std::string& note : result.Notes)
      if (!import.NeedsPassphrase()) Err << note << "\n";
    if (!result.MissingHelpers.empty()) {
      Err << VtLoadResString(SImportMissingHelpers) << "\n";
      for (const std::string& helper : result.MissingHelpers) Err << "  " << helper << "\n";
    }
    // A negative FailedKind means that each save worked. Otherwise the kinds already written are
    // named, since they stay changed despite the error code.
    if (result.FailedKind >= 0) {
      Err << "Unable to save the " << DvSettingsRootId(static_cast<TDvSettingsKind>(result.FailedKind))
          << " settings; written before it:";
      for (const TDvSettingsKind kind : result.Written) Err << " " << DvSettingsRootId(kind);
      Err << "\n";
      return 100;
    }
    return 0;
  } catch (const Exception& E) {
    // Only Exception and classes derived from it are turned into a message and 100; anything else
    // goes on to the caller.
    VtNotifyIfBadException();
    Err << FileName << ": " << E.Message() << "\n";
    return 100;
  }
}
