/*
 * Imports settings packages into stores that already hold data, and checks what is shown
 * beforehand, what is written and what is left out. The fixture first builds stores in the folder
 * Source and exports them into two packages. It then moves the settings directory to its own
 * folder and installs a second set of stores with partly equal names. Most tests load a package
 * into a TDvSettingsImport, change check marks on its rows, and compare the lines it reports or
 * call Apply and look at the live stores and files. Those stores are reached through global
 * managers, so the destructor has to take them out again.
 */
#include "DvSettingsApply.h"
#include "DvFormatTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvProfilesTestSupport.h"
#include "DvSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "../TestEnv.h"
#include "VtFileAPI.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// NodeOf looks a nested session up by folder, separator and name together, while the import rows
// carry the bare caption "Inner".
const std::string ApplyInnerName = std::string("Work") + SessionNameSep + "Inner";

// Extra is placed before the OpenWiths element, so that a preference value can stand beside the
// items. Items holds numbered elements such as _0 and _1.
std::string ApplyPrefsText(const std::string& Items, const std::string& Extra = {})
{
  return DvSettingsFileText("DVPreferences",
                            "\t<TDvPrefs>" + Extra + "<OpenWiths>" + Items + "</OpenWiths></TDvPrefs>\n");
}

mode_t ApplyModeOf(const std::string& Path)
{
  // lstat does not follow links, so a link in place of the expected file would show its own mode.
  struct stat st {};
  if (lstat(Path.c_str(), &st) != 0) return 0;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100700
  // becomes 0700.
  return st.st_mode & 07777;
}

TVtXMLElement* OwnSessionNode(const std::string& Name)
{
  return SessionManager().NodeOf("TTestCompareSession", Name, false);
}

// Returns a pointer into Rows, so a test can set Checked in place. The pointer must not be used
// after the rows are loaded again. With equal captions the first row wins.
TDvImportRow* ImportRowOf(std::vector<TDvImportRow>& Rows, const std::string& Caption)
{
  for (TDvImportRow& row : Rows)
    if (row.Caption == Caption) return &row;
  return nullptr;
}

}  // namespace

// A package exported from real stores of a first settings folder (sessions
// "Work/Inner" and "Top", the formats "Tooled" (a conversion program with a
// helper), "Plain" and the disabled "Off", two Open With items, the
// profiles "Server" with a password and "Cloud"), imported into the stores
// of a second one, installed as the program's: there the session "Top", the
// format "Plain" and the profile "Server" exist already, beside the
// session "Mine" and the format "Mine".
class TSettingsApplyTest : public TDvSettingsFolderTest {
protected:
  TSettingsApplyTest()
  {
    // LoadGlobal takes no path, so the settings directory has to point at Source before the stores
    // below are loaded.
    DvSetSettingsDir(Source.Path());
    VtForceDirs(Source.File("Helpers"));
    WriteTestFile(Source.File("Helpers/tool.sh"), "#!/bin/sh\necho imported\n");
    // The capacity 5 differs from the default 9 that the restore test expects, so an imported
    // value can be told from an untouched one.
    WriteTestFile(Source.File("DVPreferences.xml"),
                  ApplyPrefsText("<_0><CmdLine Value=\"editor %f\"/><Description Value=\"Edit\"/></_0>"
                                     "<_1><CmdLine Value=\"mailer %f\"/><Description Value=\"Mail\"/></_1>",
                                     "<MRUCapacity Value=\"5\"/>"));
    WriteTestFile(Source.File("DVFileFormats.xml"),
                  DvSettingsFileText("DVFileFormats",
                                     "\t<TTextFormat Value=\"Tooled\"><Mask Value=\"*.tl\"/>"
                                     "<ConvertKind Value=\"convertApp\"/>"
                                     "<ConvertLoadApp Value=\"Helpers/tool.sh %1\"/></TTextFormat>\n"
                                     "\t<TTextFormat Value=\"Plain\"><Mask Value=\"*.imported\"/></TTextFormat>\n"
                                     "\t<TTextFormat Value=\"Off\"><Mask Value=\"*.off\"/></TTextFormat>\n"));
    std::array<std::unique_ptr<TDvSettingsManager>, skProfiles + 1> stores;
    // Profiles are left out of this loop because their manager is given a secret store before it
    // loads; NewProfiles does that below.
    for (int kind = skPrefs; kind <= skFileFormats; ++kind) {
      stores[kind] = DvNewSettingsManager(static_cast<TDvSettingsKind>(kind));
      stores[kind]->LoadGlobal();
    }
    auto& formats = static_cast<TFileFormatManager&>(*stores[skFileFormats]);
    // The text written above says nothing about "Off" being disabled; the state is set on the
    // loaded manager and travels with the export.
    formats.SetEnabled(formats.IndexOf("TTextFormat", "Off", false), false);
    auto& sessions = static_cast<TSessionManager&>(*stores[skSessions]);
    // A null class record makes a folder and a null parent puts it at the top. The result of
    // AddChild is what GetChild takes to find the new node under the root.
    TVtXMLElement* folder = sessions.GetChild(sessions.GetRoot(), sessions.AddChild(nullptr, nullptr, "Work"));
    sessions.AddChild(folder, &TTestCompareSession::ClassRec, "Inner");
    sessions.AddChild(nullptr, &TTestCompareSession::ClassRec, "Top");
    stores[skProfiles] = NewProfiles(Source.File("keys"));
    auto& profiles = static_cast<TProfileManager&>(*stores[skProfiles]);
    SaveFtp(profiles, "Server", "imported.example", "hunter2-clear");
    TTestTokenProfile tokens;
    tokens.SetManager(&profiles);
    tokens.New();
    tokens.Save("Cloud");
    TDvSettingsSources sources{};
    // The sources are plain pointers; the array of unique pointers above keeps ownership and has
    // to outlive their use.
    for (int kind = skPrefs; kind <= skProfiles; ++kind) sources[kind] = stores[kind].get();
    const TDvSettingsExport exportCopies(sources);
    TDvExportChoice all;
    for (const TDvSettingsKind kind : {skPrefs, skSessions, skFileFormats, skProfiles}) all.Kinds[kind] = true;
    // The flag alone does not bring passwords along: a passphrase of sufficient length has to be
    // given to Write as well.
    all.Passwords = true;
    std::vector<std::string> missing;
    EXPECT_TRUE(exportCopies.Write(all, {Package, true}, "long enough phrase", {}, Source.Path(), missing));
    TDvExportChoice sessionsOnly;
    sessionsOnly.Kinds[skSessions] = true;
    // A second package with sessions alone lets a test check folder rows without the other kinds.
    EXPECT_TRUE(exportCopies.Write(sessionsOnly, {SessionsPackage, true}, {}, {}, Source.Path(), missing));

    // The program's own settings.
    DvSetSettingsDir(Folder.Path());
    // The settings directory now is the fixture's own folder, so from here on files and stores
    // belong to the importing side. "Plain", "Top" and "Server" repeat names from the package on
    // purpose, with other values where a test has to tell them apart.
    WriteTestFile(File("DVPreferences.xml"), ApplyPrefsText("<_0><CmdLine Value=\"own %f\"/><Description Value=\"Own\"/></_0>"));
    WriteTestFile(File("DVFileFormats.xml"),
                  DvSettingsFileText("DVFileFormats", "\t<TTextFormat Value=\"Plain\"><Mask Value=\"*.own\"/></TTextFormat>\n"
                                                      "\t<TTextFormat Value=\"Mine\"><Mask Value=\"*.mine\"/></TTextFormat>\n"));
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    auto ownFormats = std::make_unique<TFileFormatManager>();
    ownFormats->LoadGlobal();
    // The manager installed before is handed back here and kept, so that the destructor can
    // install it again.
    PreviousFormats = SetFileFormatManager(std::move(ownFormats));
    OwnSessions.LoadGlobal();
    OwnSessions.AddChild(nullptr, &TTestCompareSession::ClassRec, "Top");
    OwnSessions.AddChild(nullptr, &TTestCompareSession::ClassRec, "Mine");
    // The session manager is installed as a plain pointer to a member of the fixture, which stays
    // its owner.
    DvSetSessionManager(&OwnSessions);
    ProfileManager = NewProfiles(File("keys"));
    ProfileManager->LoadGlobal();
    SaveFtp(*ProfileManager, "Server", "own.example", "own-secret");
  }
  ~TSettingsApplyTest() override
  {
    ProfileManager.reset();
    // Members are destroyed after this body has run, so the global pointer must be cleared now or
    // it would point at a dead OwnSessions.
    DvSetSessionManager(nullptr);
    SetFileFormatManager(std::move(PreviousFormats));
    PrefsManager.reset();
  }

  static std::unique_ptr<TProfileManager> NewProfiles(const std::string& KeyDir)
  {
    auto profiles = std::make_unique<TProfileManager>();
    auto store = std::make_unique<TProfileCryptoStore>();
    // With the keyring off, the key lives in a file below KeyDir, which gives the exporting and
    // the importing side separate keys.
    store->SetUseKeyring(false);
    store->SetKeyFileDir(KeyDir);
    profiles->SetSecretStore(std::move(store));
    profiles->LoadGlobal();
    return profiles;
  }
  static void SaveFtp(TProfileManager& Profiles, const std::string& Name, const std::string& Host,
                      const std::string& Password)
  {
    // A profile is made by binding the manager, calling New, filling the fields and then saving;
    // the name is given at the end, with Save.
    TTestFtpProfile ftp;
    ftp.SetManager(&Profiles);
    ftp.New();
    ftp.Host = Host;
    ftp.SetSecrets(TTestFtpProfile::ipPassword, Password);
    ftp.Save(Name);
  }
  // The host and password of the program's profile Name.
  static std::pair<std::string, std::string> Ftp(const std::string& Name)
  {
    TTestFtpProfile ftp;
    ftp.SetManager(ProfileManager.get());
    TVtXMLElement* node = ProfileManager->NodeOf("TTestFtpProfile", Name, false);
    // A profile that is not there gives two empty strings, so a comparison fails with readable
    // values and Open is not called on null.
    if (!node) return {};
    ftp.Open(node);
    return {ftp.Host, ftp.GetSecrets(TTestFtpProfile::ipPassword)};
  }
  static std::string MaskOf(const std::string& Name)
  {
    const int index = FileFormatManager().IndexOf("TTextFormat", Name, false);
    // A negative index means there is no such format; it must not reach GetMask.
    return index < 0 ? std::string() : FileFormatManager().GetMask(index);
  }

  // Out has to be declared before the two package names, since members are initialised in this
  // order and both names are built from Out.
  TTestFolder Source, Out;
  const std::string Package = Out.File("all.dvpkg");
  const std::string SessionsPackage = Out.File("sessions.dvpkg");
  TScopedEnv Home{"HOME", Folder.Path()};
  TTestProfileKinds Kinds;
  TSessionManager OwnSessions;
  std::unique_ptr<TFileFormatManager> PreviousFormats;
};

TEST_F(TSettingsApplyTest, RowsShowWhatWouldBeReplacedAndTheConfirmLinesCountIt)
{
  // The argument false makes an import from a package; true, as in the restore test, goes back to
  // defaults.
  TDvSettingsImport import(false);
  std::string error;
  ASSERT_TRUE(import.Load(Package, error)) << error;
  EXPECT_THAT(import.Kinds(), ElementsAre(skPrefs, skSessions, skFileFormats, skProfiles));
  // A session already present is red and unchecked; a new one checked.
  const TDvImportRow* top = ImportRowOf(import.Sessions, "Top");
  ASSERT_TRUE(top);
  EXPECT_TRUE(top->Replacing);
  EXPECT_FALSE(top->Checked);
  EXPECT_FALSE(ImportRowOf(import.Sessions, "Inner")->Replacing);
  EXPECT_TRUE(ImportRowOf(import.Sessions, "Inner")->Checked);
  EXPECT_FALSE(ImportRowOf(import.Sessions, "Work")->Replacing);
  // Formats: a same-named one red, the program-running one unchecked.
  EXPECT_TRUE(ImportRowOf(import.FileFormats, "Plain")->Replacing);
  // "Tooled" is new to the program and would start checked like "Inner", but running a program
  // overrides that.
  EXPECT_TRUE(ImportRowOf(import.FileFormats, "Tooled")->RunsProgram);
  EXPECT_FALSE(ImportRowOf(import.FileFormats, "Tooled")->Checked);
  EXPECT_TRUE(ImportRowOf(import.Profiles, "Server")->Replacing);
  EXPECT_EQ(import.OpenWiths.size(), 2u);
  // Open With items hold command lines, so they start unchecked too.
  for (const TDvImportRow& row : import.OpenWiths) EXPECT_FALSE(row.Checked) << row.Caption;

  // Change works on a fresh load, so no case builds on another. As loaded, "Inner" is the one
  // session counted: the folder "Work" does not count and "Top" is unchecked. Of the formats "Off"
  // remains, as "Plain" would replace and "Tooled" runs a program; of the profiles "Cloud"
  // remains.
  struct TCase {
    const char* What;
    std::function<void(TDvSettingsImport&)> Change;
    std::vector<std::string> Lines;
  } cases[] = {
      {"as loaded",
       [](TDvSettingsImport&) {},
       {"Program options will be updated", "1 session(s) will be imported", "1 file format(s) will be imported",
        "1 profile(s) will be imported"}},
      {"the replacing session checked",
       [](TDvSettingsImport& I) { ImportRowOf(I.Sessions, "Top")->Checked = true; },
       {"Program options will be updated", "2 session(s) will be imported", "  replacing 1 existing sessions",
        "1 file format(s) will be imported", "1 profile(s) will be imported"}},
      {"every format deleted, none imported",
       [](TDvSettingsImport& I) {
         // A kind that is switched off gives no confirm line, which leaves the two lines about
         // formats.
         I.KindChecked[skPrefs] = I.KindChecked[skSessions] = I.KindChecked[skProfiles] = false;
         for (TDvImportRow& row : I.FileFormats) row.Checked = false;
         // Deleting is independent of the row checks: the ALL line appears although the count is
         // 0.
         I.DeleteFileFormats = true;
       },
       {"0 file format(s) will be imported", "  replacing ALL existing file formats!"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(import.Load(Package, error));
    c.Change(import);
    EXPECT_EQ(import.ConfirmLines(), c.Lines);
  }
  // The only session of the program replaced: the ALL line.
  OwnSessions.DeleteNode(OwnSessionNode("Mine"));
  // Loading again compares the rows with the changed store. With "Mine" gone, checking "Top"
  // replaces one of one session, so the wording changes from a count to ALL.
  ASSERT_TRUE(import.Load(Package, error));
  ImportRowOf(import.Sessions, "Top")->Checked = true;
  EXPECT_THAT(import.ConfirmLines(), testing::Contains("  replacing ALL existing sessions!"));
  // The same file again resets every check.
  ASSERT_TRUE(import.Load(Package, error));
  EXPECT_FALSE(ImportRowOf(import.Sessions, "Top")->Checked);
}

TEST_F(TSettingsApplyTest, AFolderIsRedWhenASessionInsideExists)
{
  // The program gets the same folder and session as the package. "Work" turns red because of the
  // session in it; in the test above, without that session, it did not.
  OwnSessions.AddChild(OwnSessions.GetChild(OwnSessions.GetRoot(), OwnSessions.AddChild(nullptr, nullptr, "Work")),
                       &TTestCompareSession::ClassRec, "Inner");
  TDvSettingsImport import(false);
  std::string error;
  ASSERT_TRUE(import.Load(SessionsPackage, error));
  EXPECT_THAT(import.Kinds(), ElementsAre(skSessions));
  EXPECT_TRUE(ImportRowOf(import.Sessions, "Work")->Replacing);
  EXPECT_TRUE(ImportRowOf(import.Sessions, "Inner")->Replacing);
}

TEST_F(TSettingsApplyTest, BadFilesAndOldStatesAreRefusedWithTheirTexts)
{
  TDvSettingsImport import(false);
  std::string error;
  EXPECT_FALSE(import.Load(Out.File("missing.dvpkg"), error));
  // The text of the system error is passed through unchanged.
  EXPECT_EQ(error, SysErrorMessage(ENOENT));
  WriteTestFile(Out.File("text.xml"), "no settings");
  EXPECT_FALSE(import.Load(Out.File("text.xml"), error));
  EXPECT_EQ(error, "Import file has an unsupported format.");
  // A state of the previous version alone is refused with its text; beside
  // other kinds the rest stays importable.
  VtForceDirs(Out.File("v4"));
  WriteTestFile(Out.File("v4/DVState.xml"), DvSettingsFileText("DVState", "", 1, 1));
  EXPECT_FALSE(import.Load(Out.File("v4/DVState.xml"), error));
  EXPECT_EQ(error, "Duvessa 4 State not importable.");
  // Both files now lie in one folder, and loading one by its settings name also takes in the
  // other. Load therefore succeeds for the sessions, and the refusal of the state moves from error
  // to StateError.
  WriteTestFile(Out.File("v4/VUDuzezuzo.xml"), DvSettingsFileText("VUDuzezuzo", "", 1, 1));
  ASSERT_TRUE(import.Load(Out.File("v4/VUDuzezuzo.xml"), error)) << error;
  EXPECT_EQ(import.StateError(), "Duvessa 4 State not importable.");
  EXPECT_THAT(import.Kinds(), ElementsAre(skSessions));
}

TEST_F(TSettingsApplyTest, SilentImportReplacesSameNamesKeepsTheRestAndLeavesProgramsOut)
{
  std::ostringstream err;
  // Leaving items out is not a failure: the result is still 0, and what was skipped is written to
  // the stream.
  EXPECT_EQ(DvSilentImport(Package, err), 0) << err.str();
  // Sessions: the imported ones added, "Top" replaced, "Mine" kept.
  for (const std::string& name : {ApplyInnerName, std::string("Top"), std::string("Mine")})
    EXPECT_TRUE(OwnSessionNode(name)) << name;
  // Formats: "Plain" replaced, "Mine" kept, "Off" disabled, "Tooled" left out.
  EXPECT_EQ(MaskOf("Plain"), "*.imported");
  EXPECT_EQ(MaskOf("Mine"), "*.mine");
  const int off = FileFormatManager().IndexOf("TTextFormat", "Off", false);
  // Stops the test here if "Off" was not imported, since a negative index must not reach
  // GetEnabled.
  ASSERT_GE(off, 0);
  EXPECT_FALSE(FileFormatManager().GetEnabled(off));
  EXPECT_LT(FileFormatManager().IndexOf("TTextFormat", "Tooled", false), 0);
  // A helper is copied along with its format, so leaving "Tooled" out leaves its file out too.
  EXPECT_FALSE(VtFileExists(File("Helpers/tool.sh")));
  // Profiles: "Server" replaced without its secret (no passphrase here).
  EXPECT_EQ(Ftp("Server"), std::make_pair(std::string("imported.example"), std::string()));
  EXPECT_TRUE(ProfileManager->NodeOf("TTestTokenProfile", "Cloud", false));
  // Preferences: the imported value, the user's own Open With item only.
  EXPECT_EQ(GetInstance<TDvPrefs>(*PrefsManager).Ints(TDvPrefs::ipMRUCapacity), 5);
  const std::string prefs = ReadTestFile(File("DVPreferences.xml"));
  EXPECT_THAT(prefs, HasSubstr("own %f"));
  EXPECT_THAT(prefs, Not(HasSubstr("editor")));
  EXPECT_THAT(prefs, Not(HasSubstr("mailer")));
  // Everything left out is named.
  for (const char* named : {"Tooled", "Helpers/tool.sh %1", "Edit", "editor %f", "Mail", "mailer %f", "passwords"})
    EXPECT_THAT(err.str(), HasSubstr(named));
  // Read back from the files, the same.
  TSessionManager reread;
  reread.LoadGlobal();
  EXPECT_TRUE(reread.NodeOf("TTestCompareSession", ApplyInnerName, false));
  TFileFormatManager formats;
  formats.LoadGlobal();
  EXPECT_EQ(formats.GetMask(formats.IndexOf("TTextFormat", "Plain", false)), "*.imported");
}

TEST_F(TSettingsApplyTest, ProgramsAreImportedOnlyWhenChecked)
{
  // Both passes import into the same stores. The unchecked pass has to come first, because the
  // checked one leaves "Tooled" and its helper behind.
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    TDvSettingsImport import(false);
    std::string error;
    ASSERT_TRUE(import.Load(Package, error));
    ImportRowOf(import.FileFormats, "Tooled")->Checked = checked;
    ImportRowOf(import.OpenWiths, "Edit")->Checked = checked;
    // The lines follow the check marks and are asked for before Apply, while nothing has been
    // written yet.
    const std::vector<std::string> programs = import.ProgramLines();
    if (checked) {
      EXPECT_THAT(programs, testing::Contains("  Helpers/tool.sh %1"));
      EXPECT_THAT(programs, testing::Contains("  editor %f"));
      EXPECT_THAT(programs, Not(testing::Contains("  mailer %f")));
    } else {
      EXPECT_TRUE(programs.empty());
    }
    const TDvImportResult result = import.Apply();
    // The value -1 means that no kind failed.
    EXPECT_EQ(result.FailedKind, -1);
    EXPECT_EQ(FileFormatManager().IndexOf("TTextFormat", "Tooled", false) >= 0, checked);
    EXPECT_EQ(VtFileExists(File("Helpers/tool.sh")), checked);
    if (checked) {
      // Unpacked files have mode 0600, as NothingUnpackedIsRunnable checks, so the right to run is
      // given when the helper is installed, and to its owner alone.
      EXPECT_EQ(ApplyModeOf(File("Helpers/tool.sh")), 0700u);
    }
    const std::string prefs = ReadTestFile(File("DVPreferences.xml"));
    EXPECT_EQ(prefs.find("editor %f") != std::string::npos, checked);
    EXPECT_THAT(prefs, Not(HasSubstr("mailer")));
    EXPECT_THAT(prefs, HasSubstr("own %f"));
  }
}

TEST_F(TSettingsApplyTest, AReplacedHelperIsNamedBeforeItIsOverwritten)
{
  VtForceDirs(File("Helpers"));
  WriteTestFile(File("Helpers/tool.sh"), "#!/bin/sh\necho own\n");
  TDvSettingsImport import(false);
  std::string error;
  ASSERT_TRUE(import.Load(Package, error));
  // The list follows the check marks: the helper exists on both sides, but with "Tooled" unchecked
  // nothing would be overwritten.
  EXPECT_TRUE(import.ReplacedHelpers().empty());
  ImportRowOf(import.FileFormats, "Tooled")->Checked = true;
  EXPECT_THAT(import.ReplacedHelpers(), ElementsAre("Helpers/tool.sh"));
}

TEST_F(TSettingsApplyTest, APassphraseBringsThePasswordsAndAWrongOneSaysSo)
{
  struct TCase {
    const char* Passphrase;
    bool Right;
    std::string Password;
  } cases[] = {{"long enough phrase", true, "hunter2-clear"}, {"wrong phrase!", false, ""}};
  // The order of the cases matters. The first leaves "Server" with its password, and the second
  // shows that a wrong passphrase still replaces the profile and leaves it with none.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Passphrase);
    TDvSettingsImport import(false);
    std::string error;
    ASSERT_TRUE(import.Load(Package, error));
    ASSERT_TRUE(import.NeedsPassphrase());
    EXPECT_EQ(import.SetPassphrase(c.Passphrase), c.Right);
    // "Server" exists already and starts unchecked, so without this line Apply would keep the
    // program's own profile.
    ImportRowOf(import.Profiles, "Server")->Checked = true;
    const TDvImportResult result = import.Apply();
    EXPECT_EQ(Ftp("Server"), std::make_pair(std::string("imported.example"), c.Password));
    EXPECT_EQ(result.Notes.empty(), c.Right);
  }
  // Read through a fresh profile store of the settings folder.
  ProfileManager = NewProfiles(File("keys"));
  EXPECT_EQ(Ftp("Server").first, "imported.example");
}

TEST_F(TSettingsApplyTest, RestoreStartsUncheckedAndResetsThePreferences)
{
  GetInstance<TDvPrefs>(*PrefsManager).SetInts(TDvPrefs::ipMRUCapacity, 3);
  // Saving puts the value 3 into the file, so its absence at the end shows that the restore
  // rewrote the file.
  GetInstance<TDvPrefs>(*PrefsManager).Save();
  TDvSettingsImport restore(true);
  std::string error;
  // A restore reads no package, hence the empty name.
  ASSERT_TRUE(restore.Load({}, error)) << error;
  for (const TDvSettingsKind kind : restore.Kinds()) EXPECT_FALSE(restore.KindChecked[kind]);
  EXPECT_FALSE(restore.AnythingChecked());
  restore.KindChecked[skPrefs] = true;
  EXPECT_EQ(restore.ConfirmLines(), std::vector<std::string>{"Program options will be updated"});
  EXPECT_THAT(restore.Apply().Written, ElementsAre(skPrefs));
  // Both sides are checked: the live store is back at 9, and the file no longer mentions a value
  // that is at its default.
  EXPECT_EQ(GetInstance<TDvPrefs>(*PrefsManager).Ints(TDvPrefs::ipMRUCapacity), 9);
  EXPECT_THAT(ReadTestFile(File("DVPreferences.xml")), Not(HasSubstr("MRUCapacity")));
  // Sessions were not touched.
  EXPECT_TRUE(OwnSessionNode("Mine"));
}

TEST_F(TSettingsApplyTest, AStoreThatCannotSaveEndsTheImportAndSaysWhatWasWritten)
{
  // The file formats file cannot be replaced: a folder stands in its way
  // after the store was loaded.
  unlink(File("DVFileFormats.xml").c_str());
  // A file cannot be renamed over a directory, and the entry x keeps the directory from being
  // removed as an empty one.
  VtForceDirs(File("DVFileFormats.xml/x"));
  std::ostringstream err;
  // Kinds are written in order. Preferences succeed, file formats fail and end the run with 100,
  // and profiles are not reached; the message names the failed file and the one already written.
  EXPECT_EQ(DvSilentImport(Package, err), 100);
  EXPECT_THAT(err.str(), HasSubstr("DVFileFormats"));
  EXPECT_THAT(err.str(), HasSubstr("DVPreferences"));
  // Kinds after the failed one are not written.
  EXPECT_EQ(Ftp("Server").first, "own.example");
}
