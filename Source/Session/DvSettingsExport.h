// Settings export: chosen kinds, sessions, file formats (with their helper
// files) and profiles written to a settings package (a zip archive, ".dvpkg")
// or to one XML settings file, and the support package (".zip") of all
// settings without any secret, with the system information.
//
// A package is a work folder (VtCreateTempDir) holding one file per kind,
// named after its root identifier with ".xml" ("DVSysInfo.txt" for the system
// information) and the helpers under "Helpers/", zipped by VtZipSave into a
// new 0600 file beside the target and renamed over it. Nothing else is in the
// archive. The work folder goes in every case.
//
// Secrets leave only encrypted under a passphrase (DvNewProfileExport); the
// process-wide stores are only read.
#pragma once

#include "DvFileFormatManager.h"
#include "DvPrefs.h"
#include "DvProfiles.h"
#include "DvSessionManager.h"
#include "DvVersion.h"

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

inline constexpr TVtResourceString SDvExportErrorSaving{"dvsettingsexport.serrorsaving",
                                                        "Unable to save settings as %s."};
inline constexpr TVtResourceString SDvExportPkgDesc{"dvsettingsexport.spkgdesc", "Settings packages"};
inline constexpr TVtResourceString SDvExportExtDesc{"dvsettingsexport.sextdesc", "%0:s files"};

inline constexpr std::string_view DvPackageExt = "dvpkg";
inline constexpr std::string_view DvSupportExt = "zip";
// The shortest passphrase that protects exported passwords.
inline constexpr std::size_t DvExportMinPassphrase = 8;

// The support page address and e-mail address of the build (empty: none).
std::string DvSupportUrl();
std::string DvSupportEmail();
// Tests: replaces both; two empty texts restore the build's.
void DvSetSupportContacts(std::string Url, std::string Email);

// The export's state: the folder of the last file the export wizard or the
// support export saved.
class TExportState : public TVtPersistentOf<TExportState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  const std::string& MRUDir() const { return FMRUDir; }
  // With change notice.
  void SetMRUDir(const std::string& Value);

private:
  std::string FMRUDir;
};
// MRUDir of the state store's instance; empty without a state store.
std::string DvExportMruDir();
// Makes FileName's folder the MRUDir and saves the state store.
void DvExportRememberDir(const std::string& FileName);

// The stores an export reads, by TDvSettingsKind; the process-wide ones in the
// program. Each must be of its kind's class (TPrefsManager for skPrefs, ...).
using TDvSettingsSources = std::array<TDvSettingsManager*, skProfiles + 1>;

// The process-wide stores (an entry is nullptr while its store is missing).
TDvSettingsSources DvProcessSettingsSources();

// A fresh, unloaded store of Kind's class (the profiles one with the
// application's secret store).
std::unique_ptr<TDvSettingsManager> DvNewSettingsManager(TDvSettingsKind Kind);

// Makes a work folder, lets Fill write into it, and zips it to Target (a new
// file beside Target renamed over it: an existing Target is replaced only by
// a complete package). The folder is erased in every case. Exceptions of Fill
// and of the archive writer pass; Target is then untouched.
void DvWriteSettingsPackage(const std::string& Target, const std::function<void(const std::string& Folder)>& Fill);

// "Folder/DVSysInfo.txt".
std::string DvSysInfoFileNameOf(const std::string& Folder);
// The system information: "DvVersion: 5.0 (build 12)", "DvExe: ...",
// "DvSettings: ..." (a line with an empty value left out), an empty line,
// then MachineLines, each ending in "\n". No program is run.
std::string DvSysInfoText(const std::vector<std::string>& MachineLines);

// What the wizard chose. Rows are named by the export copies' items; items
// not named here are exported.
struct TDvExportChoice {
  // By TDvSettingsKindEx.
  std::array<bool, skSysInfo + 1> Kinds{};
  // Passwords and tokens of the exported profiles (under a passphrase).
  bool Passwords = false;
  // Unchecked sessions and profiles: (class name, long name). A folder is
  // left out when nothing in it is exported, whatever its own row.
  std::set<std::pair<std::string, std::string>> SkipSessions, SkipProfiles;
  bool SkipAutoSaved = false;
  // Class names whose saved defaults are left out.
  std::set<std::string> SkipSessionDefaults, SkipFormatDefaults;
  // Indexes of saved file formats left out.
  std::set<int> SkipFormats;
  bool SkipFtpDefault = false;

  bool Has(TDvSettingsKindEx Kind) const { return Kinds[Kind]; }
  bool Has(TDvSettingsKind Kind) const { return Kinds[Kind]; }
};

// Where a chosen save name leads.
struct TDvExportTarget {
  std::string FileName;
  bool Package = false;
};

// The name the save panel proposes: "DVSupport"/"DVSettings" (with "." and
// the package extension when a package is required) when Given is empty or
// a package is required, else Given; in MruDir when that is not empty.
std::string DvExportProposedName(const std::string& Given, bool PackageRequired, bool Support,
                                 const std::string& MruDir);
// The save panel's filter entries (description, mask): "ZIP files" for
// support; else "Settings packages" and, without a required package, "XML
// files".
std::vector<std::pair<std::string, std::string>> DvExportFilterOf(bool PackageRequired, bool Support);
// A ".dvpkg" or ".zip" name (any case) is a package; otherwise a required
// package appends "." and the extension to the name.
TDvExportTarget DvExportTargetOf(const std::string& Chosen, bool PackageRequired, bool Support);

// The export copies and the writer of the wizard.
class TDvSettingsExport {
public:
  // Copies of Sources (each kind's LoadExport; profiles without secrets),
  // made once: changes of the sources afterwards are not seen, except that
  // exported passwords are read from the source profiles when written.
  explicit TDvSettingsExport(const TDvSettingsSources& Sources);
  ~TDvSettingsExport();
  TDvSettingsExport(const TDvSettingsExport&) = delete;
  TDvSettingsExport& operator=(const TDvSettingsExport&) = delete;

  TDvSettingsManager& Copy(TDvSettingsKind Kind) const { return *FCopies[Kind]; }
  TSessionManager& Sessions() const;
  TFileFormatManager& FileFormats() const;
  TProfileManager& Profiles() const;

  // The helpers ("Helpers/...", sorted, unique) of the chosen file formats.
  std::vector<std::string> Helpers(const TDvExportChoice& Choice) const;
  // The root identifier of the first chosen kind (empty for none), and
  // whether the choice needs a package: a second kind or a helper.
  std::string ProposedName(const TDvExportChoice& Choice) const;
  bool PackageRequired(const TDvExportChoice& Choice) const;
  // Whether anything is chosen at all (what enables Finish).
  bool AnythingChosen(const TDvExportChoice& Choice) const;

  // Writes the choice to Target: a package, or the first chosen kind's file.
  // Passwords go only with Choice.Passwords and a passphrase of at least
  // DvExportMinPassphrase characters; Passphrase is wiped. MissingHelpers
  // receives the chosen helpers not found in HelpersFolder (the settings
  // folder), which are left out. Answers false when a file or the archive
  // could not be written; Target is then untouched.
  bool Write(const TDvExportChoice& Choice, const TDvExportTarget& Target, std::string Passphrase,
             const std::vector<std::string>& MachineLines, const std::string& HelpersFolder,
             std::vector<std::string>& MissingHelpers) const;

private:
  // The chosen part of a kind's copy, as a store to save.
  std::unique_ptr<TDvSettingsManager> Filtered(TDvSettingsKind Kind, const TDvExportChoice& Choice,
                                               const std::string& Passphrase) const;

  TProfileManager* FProfileSource;
  std::array<std::unique_ptr<TDvSettingsManager>, skProfiles + 1> FCopies;
};

// The support package: the sources' trees as they are, the profiles without
// any secret or key reference, and "DVSysInfo.txt"; no helpers. False when
// it could not be written (Target untouched).
bool DvWriteSupportPackage(const TDvSettingsSources& Sources, const std::string& Target,
                           const std::vector<std::string>& MachineLines);
