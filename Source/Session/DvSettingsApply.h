// The import and restore of settings without a window: the source stores of
// one import file (or the factory defaults), the rows of the sessions, file
// formats, profiles and Open With items with their checks, the confirm
// lines, and the apply step that merges the checked items into the
// process-wide stores. The wizards are views of this data; SilentImport
// drives it for the command line.
//
// Nothing that runs a program is imported unseen: a file format whose
// conversion runs a program or that is an external-program format, and every
// Open With item, is marked RunsProgram, starts unchecked and is listed with
// its command lines and helpers (ProgramLines). Helpers are copied into the
// settings folder's "Helpers" without following links; only helpers of
// checked formats are copied and made executable (0700), and an existing
// helper with other content is replaced only when the caller confirmed it
// (ReplacedHelpers lists them).
#pragma once

#include "DvSettingsExport.h"
#include "DvSettingsImport.h"

#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

inline constexpr TVtResourceString SImportUnsupported{"dvsettingsapply.serrorimportingfile",
                                                      "Import file has an unsupported format."};
inline constexpr TVtResourceString SImportStateRefused{"dvsettingsapply.serrordvstate",
                                                       "Duvessa %d State not importable."};
inline constexpr TVtResourceString SImportMissingHelpers{"dvsettingsapply.smissinghelpers",
                                                         "Unable to find file format helpers:"};
inline constexpr TVtResourceString SImportSessionDefaults{"dvsettingsapply.ssessiondefaultfolder", "Defaults"};
inline constexpr TVtResourceString SImportAutoSaved{"dvsettingsapply.sautosavedfolder", "Auto-saved"};
inline constexpr TVtResourceString SImportEverythingElse{"dvsettingsapply.severythingelse", "Everything Else"};

// The import's state: the file of the last import that ended with Finish.
class TImportState : public TVtPersistentOf<TImportState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  const std::string& MRUFilename() const { return FMRUFilename; }
  // With change notice.
  void SetMRUFilename(const std::string& Value);

private:
  std::string FMRUFilename;
};
// MRUFilename of the state store's instance; empty without a state store.
std::string DvImportMruFile();
// Makes FileName the MRUFilename and saves the state store.
void DvImportRememberFile(const std::string& FileName);

// What a row of the sessions, file formats, profiles or Open With list
// stands for.
enum TDvImportRowKind : std::uint8_t {
  irSessionDefaults,  // the "Defaults" heading of the class rows
  irClassDefaults,    // a class's saved defaults (sessions, "Everything Else")
  irAutoSaved,        // the auto-saved sessions
  irFolder,           // a folder of sessions or profiles
  irItem,             // a session, file format, profile or Open With item
  irFtpDefault,       // the default FTP profile
};

struct TDvImportRow {
  TDvImportRowKind Kind = irItem;
  std::string Caption{};
  int Level = 0;
  std::string ClassName{};
  // Sessions and profiles: the long name; formats: the name.
  std::string Name{};
  // Formats: the source's index; Open With: the item's position.
  int Index = -1;
  bool Checked = false;
  // The row would replace an existing item (drawn red, starts unchecked).
  bool Replacing = false;
  // The row runs a program: a conversion program, an external program, an
  // Open With command (starts unchecked, listed on the confirm page).
  bool RunsProgram = false;
  std::vector<std::string> CmdLines{};
  // "Helpers/..." entries of a format.
  std::vector<std::string> Helpers{};
};

// What Apply did.
struct TDvImportResult {
  // The kinds whose store took the import and was saved.
  std::vector<TDvSettingsKind> Written;
  // The kind whose store failed to save (the apply stopped there), or -1.
  int FailedKind = -1;
  std::vector<std::string> MissingHelpers;
  // Notes for the user (secrets left out, ...).
  std::vector<std::string> Notes;
};

class TDvSettingsImport {
public:
  // Restore: the sources are the factory defaults and every row starts checked.
  explicit TDvSettingsImport(bool Restore);
  // Erases the work folder.
  ~TDvSettingsImport();
  TDvSettingsImport(const TDvSettingsImport&) = delete;
  TDvSettingsImport& operator=(const TDvSettingsImport&) = delete;

  bool Restore() const { return FRestore; }

  // Reads FileName (the restore: the factory defaults, FileName unused) when
  // its name or size differs from the last one loaded, else keeps the
  // sources; then resets every check. False with Error set when the file is
  // missing, unreadable, or holds nothing importable (the sources are then
  // empty). A refused state sets StateError and leaves the other kinds.
  bool Load(const std::string& FileName, std::string& Error);
  // Whether the loaded profiles carry secrets under a passphrase.
  bool NeedsPassphrase() const;
  // Decrypts the profiles' secrets with Passphrase (wiped). False when it is
  // wrong: the profiles are then imported without their secrets.
  bool SetPassphrase(std::string Passphrase);
  const std::string& StateError() const { return FStateError; }

  // The kinds with a source store, in kind order; the checks of the kinds rows.
  std::vector<TDvSettingsKind> Kinds() const;
  bool HasSource(TDvSettingsKind Kind) const { return FSources[Kind] != nullptr; }
  std::array<bool, skProfiles + 1> KindChecked{};

  std::vector<TDvImportRow> Sessions, FileFormats, Profiles, OpenWiths;
  bool DeleteSessions = false, DeleteFileFormats = false, DeleteProfiles = false;

  // Checks as after loading: the import checks every kind and each row that
  // replaces nothing and runs no program; the restore checks every row but no kind.
  void ResetChecks();
  // Every row checked (SilentImport), except those that run a program.
  void CheckAllSafe();
  // Recomputes the replacing flags against the process-wide stores
  // (nothing for the restore); true when a flag changed.
  bool UpdateReplacing();
  // Whether anything is checked that Apply would write.
  bool AnythingChecked() const;
  // The confirm page's summary lines.
  std::vector<std::string> ConfirmLines() const;
  // The command lines and helpers of the checked rows that run a program.
  std::vector<std::string> ProgramLines() const;
  // Helpers of checked formats that exist in the settings folder with other
  // content (the confirm page names them).
  std::vector<std::string> ReplacedHelpers() const;

  // Merges the checked items into the process-wide stores, kind by kind;
  // each store is written once, atomically. A store that fails to save ends
  // the apply; Written says which kinds took the import.
  TDvImportResult Apply();

  TDvSettingsManager* Source(TDvSettingsKind Kind) const { return FSources[Kind].get(); }

private:
  void BuildRows();
  std::vector<std::string> CheckedHelpers() const;
  void ApplyPrefs(TDvSettingsKind Kind);
  void ApplySessions();
  void ApplyFileFormats(TDvImportResult& Result);
  void ApplyProfiles(TDvImportResult& Result);

  const bool FRestore;
  std::string FFileName;
  std::int64_t FFileSize = -1;
  std::string FWorkDir;
  std::string FHelpersDir;
  std::string FStateError;
  bool FSecretsLeftOut = false;
  std::array<std::unique_ptr<TDvSettingsManager>, skProfiles + 1> FSources;
  // The profiles tree as read, for a passphrase given later.
  std::unique_ptr<TDv3SettingsTree> FProfileTree;
};

// Imports every item of FileName that replaces or adds a session, format,
// profile or setting, without a window: items that run a program and
// secrets are left out and named on Err, as are errors. Answers the exit
// code: 0 when imported, 100 when nothing could be.
int DvSilentImport(const std::string& FileName, std::ostream& Err);
