/*
 * Writes settings to single files and packages and reads such files back. The first fixture fills
 * one store per kind in a temporary settings folder and hands plain pointers to TDvSettingsExport;
 * its tests vary the choice, the target and the passphrase, then look into the result. The second
 * fixture sends hand-made files, folders and archives through UpgradePkg, which fills an array of
 * trees indexed by kind. Some export tests use the same reader to prove that what was written can
 * be read. The settings directory is global, so a test that moves it has to set it back.
 */
#include "DvSettingsExport.h"
#include "DvSettingsImport.h"
#include "DvFormatTestSupport.h"
#include "DvPrefs.h"
#include "DvProfileSecrets.h"
#include "DvProfilesTestSupport.h"
#include "DvSessionTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "../TestEnv.h"
#include "../TestZip.h"
#include "VtFileAPI.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::UnorderedElementsAre;

namespace {

std::string PackageMemberText(const std::string& Zip, const std::string& Name)
{
  // The archive is opened anew for each call, so the text comes from the file on disk.
  TVtZipArchive archive(Zip, zmRead);
  return archive.ExtractToString(Name);
}

// Every file below Root by relative path.
std::map<std::string, std::string> ExportFilesBelow(const std::string& Root)
{
  std::map<std::string, std::string> files;
  // The directory iterator throws on a folder that does not exist; an empty result is wanted
  // instead.
  if (!VtDirExists(Root)) return files;
  // The names are the keys and the values stay empty. Folders are skipped, so an empty folder left
  // behind does not count as a file.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Root))
    if (!entry.is_directory()) files[std::filesystem::relative(entry.path(), Root).string()] = "";
  return files;
}

mode_t ExportModeOf(const std::string& Path)
{
  // The structure starts zeroed and the result of lstat is not looked at, so a file that is not
  // there gives mode 0 and fails a comparison with 0600.
  struct stat st {};
  lstat(Path.c_str(), &st);
  return st.st_mode & 07777;
}

TDvExportChoice Only(std::initializer_list<TDvSettingsKindEx> Kinds)
{
  // A fresh choice has nothing chosen, so the kinds listed are the whole choice. Passwords and the
  // skip lists keep their defaults.
  TDvExportChoice choice;
  for (const TDvSettingsKindEx kind : Kinds) choice.Kinds[kind] = true;
  return choice;
}

// The long name of the session "Inner" in the folder "Work".
const std::string InnerName = std::string("Work") + SessionNameSep + "Inner";

// Converts to the wider enumeration, which also has skSysInfo, so that settings kinds and system
// information can stand in one list.
constexpr TDvSettingsKindEx K(TDvSettingsKind Kind) { return DvSettingsKindEx(Kind); }

}  // namespace

// Real stores of every kind in a temporary settings folder: preferences with
// one value, sessions in a folder and at the top, a text format with a helper
// in the settings folder's "Helpers", profiles with a password and tokens.
class TSettingsExportTest : public TDvSettingsFolderTest {
protected:
  TSettingsExportTest()
  {
    VtForceDirs(File("Helpers"));
    WriteTestFile(File("Helpers/tool.sh"), "#!/bin/sh\necho tool\n");
    chmod(File("Helpers/tool.sh").c_str(), 0755);
    WriteTestFile(File("DVPreferences.xml"),
                  DvSettingsFileText("DVPreferences", "\t<TDvPrefs><MRUCapacity Value=\"5\"/></TDvPrefs>\n"));
    WriteTestFile(File("DVFileFormats.xml"),
                  DvSettingsFileText("DVFileFormats", "\t<TTextFormat Value=\"Tooled\"><Mask Value=\"*.tl\"/>"
                                                      "<ConvertKind Value=\"convertApp\"/>"
                                                      "<ConvertLoadApp Value=\"Helpers/tool.sh %1\"/></TTextFormat>\n"));
    // Profiles are built separately below, because their manager gets its secret store before it
    // loads.
    for (int kind = skPrefs; kind <= skFileFormats; ++kind) {
      Stores[kind] = DvNewSettingsManager(static_cast<TDvSettingsKind>(kind));
      Stores[kind]->LoadGlobal();
    }
    auto profiles = std::make_unique<TProfileManager>();
    auto store = std::make_unique<TProfileCryptoStore>();
    // Keeps the key in a file below the settings folder, where the password test can read it and
    // search the output for it.
    store->SetUseKeyring(false);
    store->SetKeyFileDir(File("keys"));
    profiles->SetSecretStore(std::move(store));
    profiles->LoadGlobal();
    // The plain pointer is taken before ownership moves into Stores, which knows the manager by
    // its base type alone.
    Profiles = profiles.get();
    Stores[skProfiles] = std::move(profiles);

    TTestFtpProfile ftp;
    ftp.SetManager(Profiles);
    ftp.New();
    ftp.Host = "files.example";
    // The secrets are distinctive words, so that a search through the written files finds them if
    // they leak.
    ftp.SetSecrets(TTestFtpProfile::ipPassword, "hunter2-clear");
    ftp.Save("Server");
    TTestTokenProfile tokens;
    tokens.SetManager(Profiles);
    tokens.New();
    tokens.SetSecrets(TTestTokenProfile::ipAccessToken, "access-token-clear");
    tokens.Save("Cloud");

    TSessionManager& sessions = static_cast<TSessionManager&>(*Stores[skSessions]);
    // Without a class record the new node is a folder; "Inner" goes into it and "Top" beside it.
    TVtXMLElement* folder = sessions.GetChild(sessions.GetRoot(), sessions.AddChild(nullptr, nullptr, "Work"));
    sessions.AddChild(folder, &TTestCompareSession::ClassRec, "Inner");
    sessions.AddChild(nullptr, &TTestCompareSession::ClassRec, "Top");
    for (int kind = skPrefs; kind <= skProfiles; ++kind) Sources[kind] = Stores[kind].get();
  }

  // The index of the format "Tooled" in the export copy, and a choice
  // skipping every other format.
  TDvExportChoice OnlyTooled(const TDvSettingsExport& Export) const
  {
    TDvExportChoice choice = Only({K(skFileFormats)});
    // Formats are skipped by index, so the indexes have to come from the copy inside this export,
    // and the choice fits that export alone.
    TFileFormatManager& formats = Export.FileFormats();
    for (int i = 0; i < formats.GetCount(); ++i)
      if (formats.GetNames(i) != "Tooled") choice.SkipFormats.insert(i);
    return choice;
  }

  bool Write(const TDvSettingsExport& Export, const TDvExportChoice& Choice, const TDvExportTarget& Target,
             const std::string& Passphrase = {})
  {
    // Folder is where the helpers are looked up; the names of those not found there arrive in
    // Missing.
    return Export.Write(Choice, Target, Passphrase, {"Kernel: test"}, Folder.Path(), Missing);
  }

  TScopedEnv Home{"HOME", Folder.Path()};
  TScopedEnv ConfigHome{"XDG_CONFIG_HOME", Folder.Path()};
  TTestProfileKinds Kinds;
  // The array is indexed by kind with skProfiles as the highest index, hence the one added.
  std::array<std::unique_ptr<TDvSettingsManager>, skProfiles + 1> Stores;
  TProfileManager* Profiles = nullptr;
  TDvSettingsSources Sources{};
  TTestFolder Out;
  std::vector<std::string> Missing;
};

TEST_F(TSettingsExportTest, SaveNamesDecideBetweenAPackageAndOneFile)
{
  // An extension that already means a package is recognised in any case and kept as typed, as with
  // ".ZIP" and ".DvPkg". Otherwise a required package gets ".dvpkg" appended, not exchanged, so
  // "/x/two.txt" becomes "/x/two.txt.dvpkg"; a support package gets ".zip".
  struct TCase {
    const char* Chosen;
    bool Required, Support;
    const char* Name;
    bool Package;
  } cases[] = {
      {"/x/DVPreferences.xml", false, false, "/x/DVPreferences.xml", false},
      {"/x/p.dvpkg", false, false, "/x/p.dvpkg", true},
      {"/x/two", true, false, "/x/two.dvpkg", true},
      {"/x/two.txt", true, false, "/x/two.txt.dvpkg", true},
      {"/x/two.ZIP", true, false, "/x/two.ZIP", true},
      {"/x/p.DvPkg", false, false, "/x/p.DvPkg", true},
      {"/x/support", true, true, "/x/support.zip", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chosen);
    const TDvExportTarget target = DvExportTargetOf(c.Chosen, c.Required, c.Support);
    EXPECT_EQ(target.FileName, c.Name);
    EXPECT_EQ(target.Package, c.Package);
  }
  EXPECT_EQ(DvExportProposedName("DVPreferences", false, false, ""), "DVPreferences");
  // When a package is required the name of the single kind no longer fits, so the general name is
  // used and joined to the given folder.
  EXPECT_EQ(DvExportProposedName("DVPreferences", true, false, "/mru"), "/mru/DVSettings.dvpkg");
  EXPECT_EQ(DvExportProposedName("", true, true, ""), "DVSupport.zip");
  // Without the name of a single kind the general one is proposed, here without an extension.
  EXPECT_EQ(DvExportProposedName("", false, false, ""), "DVSettings");
  using TFilter = std::vector<std::pair<std::string, std::string>>;
  // The XML filter is offered just when a single file would do.
  EXPECT_EQ(DvExportFilterOf(true, false), (TFilter{{"Settings packages", "*.dvpkg"}}));
  EXPECT_EQ(DvExportFilterOf(false, false), (TFilter{{"Settings packages", "*.dvpkg"}, {"XML files", "*.xml"}}));
  EXPECT_EQ(DvExportFilterOf(true, true), (TFilter{{"ZIP files", "*.zip"}}));
}

TEST_F(TSettingsExportTest, ChoicesDecideNameAndPackage)
{
  TDvSettingsExport exportCopies(Sources);
  EXPECT_EQ(exportCopies.ProposedName(Only({K(skPrefs)})), "DVPreferences");
  EXPECT_FALSE(exportCopies.PackageRequired(Only({K(skPrefs)})));
  EXPECT_TRUE(exportCopies.PackageRequired(Only({K(skPrefs), skSysInfo})));
  // System information does not name the file. The one settings kind beside it does, whatever the
  // order in the list.
  EXPECT_EQ(exportCopies.ProposedName(Only({skSysInfo, K(skState)})), "DVState");
  // A helper alone requires a package.
  const TDvExportChoice tooled = OnlyTooled(exportCopies);
  // The helper is found through the command line of the format, "Helpers/tool.sh %1", with the
  // argument cut off.
  EXPECT_THAT(exportCopies.Helpers(tooled), ElementsAre("Helpers/tool.sh"));
  EXPECT_TRUE(exportCopies.PackageRequired(tooled));
  EXPECT_FALSE(exportCopies.AnythingChosen(TDvExportChoice{}));
  EXPECT_TRUE(exportCopies.AnythingChosen(Only({skSysInfo})));
  // Sessions with every session unchecked leave nothing to export.
  TDvExportChoice noSessions = Only({K(skSessions)});
  // Sessions are skipped by class and full name. With both sessions skipped the folder "Work"
  // remains, and a folder alone does not count as something to export.
  noSessions.SkipSessions = {{"TTestCompareSession", InnerName}, {"TTestCompareSession", "Top"}};
  EXPECT_FALSE(exportCopies.AnythingChosen(noSessions));
}

TEST_F(TSettingsExportTest, PreferencesAloneGoToTheirFileOrAOneFilePackage)
{
  TDvSettingsExport exportCopies(Sources);
  const TDvExportChoice prefs = Only({K(skPrefs)});
  ASSERT_TRUE(Write(exportCopies, prefs, {Out.File("mine.xml"), false}));
  EXPECT_THAT(ReadTestFile(Out.File("mine.xml")), HasSubstr("<DVPreferences Version=\"2\""));
  EXPECT_THAT(ReadTestFile(Out.File("mine.xml")), HasSubstr("<MRUCapacity Value=\"5\"/>"));
  ASSERT_TRUE(Write(exportCopies, prefs, {Out.File("mine.dvpkg"), true}));
  EXPECT_THAT(DvTestPackageMembers(Out.File("mine.dvpkg")), ElementsAre("DVPreferences.xml"));
  // The package is readable and writable by its owner alone.
  EXPECT_EQ(ExportModeOf(Out.File("mine.dvpkg")), 0600u);
  // The two files are mine.xml and mine.dvpkg; a leftover temporary would make three.
  EXPECT_THAT(ExportFilesBelow(Out.Path()), testing::SizeIs(2)) << "no work folder or temporary left";
}

TEST_F(TSettingsExportTest, SettingsAtTheirDefaultsStillMakeAFile)
{
  // Program State holds nothing here: the file is its root alone, and an
  // existing file of that name is replaced, not removed.
  ASSERT_EQ(Stores[skState]->Tree().ChildCount(), 0);
  // The tree of Program State is empty, as asserted above, so what is written next depends on the
  // choice and not on there being content.
  TDvSettingsExport exportCopies(Sources);
  WriteTestFile(Out.File("state.xml"), "old");
  ASSERT_TRUE(Write(exportCopies, Only({K(skState)}), {Out.File("state.xml"), false}));
  ASSERT_TRUE(Write(exportCopies, Only({K(skState), K(skPrefs)}), {Out.File("two.dvpkg"), true}));
  EXPECT_THAT(DvTestPackageMembers(Out.File("two.dvpkg")), UnorderedElementsAre("DVPreferences.xml", "DVState.xml"));
  for (const std::string& file : {Out.File("state.xml"), Out.File("two.dvpkg")}) {
    SCOPED_TRACE(file);
    // A work folder per file keeps what the first one unpacked from being taken for content of the
    // second.
    TTestFolder work;
    TDv3SettingsTreeArray trees;
    ASSERT_TRUE(DvSettingsImport::UpgradePkg(file, work.Path(), trees));
    ASSERT_TRUE(trees[skState]);
    // Even a root without children carries its version, which the reader needs to accept the file.
    EXPECT_EQ(trees[skState]->MajorVersion(), 5);
  }
}

TEST_F(TSettingsExportTest, FileFormatsCarryTheirHelpers)
{
  TDvSettingsExport exportCopies(Sources);
  ASSERT_TRUE(Write(exportCopies, OnlyTooled(exportCopies), {Out.File("f.dvpkg"), true}));
  EXPECT_THAT(DvTestPackageMembers(Out.File("f.dvpkg")), UnorderedElementsAre("DVFileFormats.xml", "Helpers/tool.sh"));
  EXPECT_EQ(PackageMemberText(Out.File("f.dvpkg"), "Helpers/tool.sh"), "#!/bin/sh\necho tool\n");
  EXPECT_TRUE(Missing.empty());
  // A helper gone from the settings folder is reported and left out.
  unlink(File("Helpers/tool.sh").c_str());
  // A missing helper does not fail the export. The target is the same as before, so the member
  // list also shows that the old package was replaced as a whole and its helper not kept.
  ASSERT_TRUE(Write(exportCopies, OnlyTooled(exportCopies), {Out.File("f.dvpkg"), true}));
  EXPECT_THAT(DvTestPackageMembers(Out.File("f.dvpkg")), ElementsAre("DVFileFormats.xml"));
  EXPECT_THAT(Missing, ElementsAre("Helpers/tool.sh"));
}

TEST_F(TSettingsExportTest, AFolderWhoseSessionsAreAllUncheckedIsDropped)
{
  TDvSettingsExport exportCopies(Sources);
  TDvExportChoice choice = Only({K(skSessions)});
  // "Inner" is the one session in "Work". Skipping it empties the folder, and the folder then goes
  // too.
  choice.SkipSessions = {{"TTestCompareSession", InnerName}};
  ASSERT_TRUE(Write(exportCopies, choice, {Out.File("s.xml"), false}));
  const std::string text = ReadTestFile(Out.File("s.xml"));
  EXPECT_THAT(text, HasSubstr("Top"));
  EXPECT_THAT(text, Not(HasSubstr("Work")));
  EXPECT_THAT(text, Not(HasSubstr("Inner")));
  // The source is untouched.
  TSessionManager& sessions = static_cast<TSessionManager&>(*Stores[skSessions]);
  EXPECT_NE(sessions.NodeOf("TTestCompareSession", InnerName, false), nullptr);
}

TEST_F(TSettingsExportTest, PasswordsLeaveOnlyUnderAPassphrase)
{
  TDvSettingsExport exportCopies(Sources);
  // The name of the key file is not fixed here, so the first entry of the folder is taken.
  const std::string keyFile = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(File("keys"))) return entry.path().string();
    return std::string();
  }();
  // Without this stop an empty key would count as contained in every text, and the checks below
  // would say nothing.
  ASSERT_FALSE(keyFile.empty());
  const std::string key = ReadTestFile(keyFile);
  // Secrets go out when both the row is checked and the passphrase is long enough. In the other
  // cases Write still succeeds and the profile is exported without them.
  struct TCase {
    const char* What;
    bool Passwords;
    const char* Passphrase;
    bool Carried;
  } cases[] = {
      {"row unchecked", false, "long enough phrase", false},
      {"no passphrase", true, "", false},
      {"short passphrase", true, "short", false},
      {"passphrase", true, "long enough phrase", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TDvExportChoice choice = Only({K(skProfiles)});
    choice.Passwords = c.Passwords;
    const std::string pkg = Out.File("p.dvpkg");
    ASSERT_TRUE(Write(exportCopies, choice, {pkg, true}, c.Passphrase));
    std::string bytes = ReadTestFile(pkg);
    const std::string text = PackageMemberText(pkg, "DVProfiles.xml");
    // The raw bytes and the unpacked text are both searched, since compression can hide a clear
    // word from a search of the bytes.
    for (const std::string& data : {bytes, text}) {
      for (const char* clear : {"hunter2-clear", "access-token-clear"}) EXPECT_THAT(data, Not(HasSubstr(clear)));
      // The first 40 characters are enough to notice the key, even if it were written in part.
      EXPECT_THAT(data, Not(HasSubstr(key.substr(0, 40))));
      EXPECT_THAT(data, Not(HasSubstr(Profiles->GetRoot().AttrStr(ProfileEncryptionAttr))));
    }
    EXPECT_THAT(text, HasSubstr("files.example"));
    // The prefix marks a secret stored under the passphrase, so it has to be there exactly in the
    // case that carries secrets.
    EXPECT_EQ(text.find("DVmp|1|") != std::string::npos, c.Carried);
    if (!c.Carried) continue;
    // Read back and imported with the passphrase, the secrets return.
    TTestFolder work;
    TDv3SettingsTreeArray trees;
    ASSERT_TRUE(DvSettingsImport::UpgradePkg(pkg, work.Path(), trees));
    ASSERT_TRUE(trees[skProfiles]);
    TTestFolder target;
    // The import runs in an empty settings folder with a key folder of its own, so the password
    // can come back through the passphrase alone and not through the exporter's key.
    DvSetSettingsDir(target.Path());
    auto imported = std::make_unique<TProfileManager>();
    auto store = std::make_unique<TProfileCryptoStore>();
    store->SetUseKeyring(false);
    store->SetKeyFileDir(target.File("keys"));
    // The passphrase has to be set while the store is still held here; after the move the manager
    // owns it.
    store->SetImportPassphrase(c.Passphrase);
    imported->SetSecretStore(std::move(store));
    imported->LoadGlobal();
    imported->LoadImport(*trees[skProfiles]);
    TTestFtpProfile ftp;
    ftp.SetManager(imported.get());
    ftp.Open(imported->NodeOf("TTestFtpProfile", "Server", false));
    EXPECT_EQ(ftp.GetSecrets(TTestFtpProfile::ipPassword), "hunter2-clear");
    // Sets the global directory back to the fixture's folder.
    DvSetSettingsDir(Folder.Path());
  }
}

TEST_F(TSettingsExportTest, SupportPackageHoldsAllSettingsAndNoSecret)
{
  const std::string zip = Out.File("DVSupport.zip");
  // Takes the live sources directly, with neither a choice nor a passphrase, so what is left out
  // is decided inside.
  ASSERT_TRUE(DvWriteSupportPackage(Sources, zip, {"Kernel: test-kernel"}));
  // All seven settings files, those at their defaults too.
  EXPECT_THAT(DvTestPackageMembers(zip),
              UnorderedElementsAre("DVSysInfo.txt", "DVPreferences.xml", "DVColors.xml", "DVCommands.xml",
                                   "DVState.xml", "VUDuzezuzo.xml", "DVFileFormats.xml", "DVProfiles.xml"));
  const std::string bytes = ReadTestFile(zip);
  for (const std::string& name : DvTestPackageMembers(zip)) {
    const std::string text = PackageMemberText(zip, name);
    // Besides the clear secrets this also looks for the prefix of passphrase secrets and for
    // traces of the key, none of which may appear even in encrypted form.
    for (const char* secret : {"hunter2-clear", "access-token-clear", "DVmp|1|", "keyfile:", "Encryption"})
      EXPECT_THAT(text, Not(HasSubstr(secret))) << name;
    // Helpers stay out although the format "Tooled" refers to one.
    EXPECT_THAT(name, Not(testing::StartsWith("Helpers/")));
  }
  const std::string info = PackageMemberText(zip, "DVSysInfo.txt");
  // MatchesRegex has to match the whole text, so the last group takes in the remaining lines. The
  // digits are left open, so a new version or build number does not break the test.
  EXPECT_THAT(info, testing::MatchesRegex("DvVersion: [0-9]+\\.[0-9]+.* \\(build [0-9]+\\)\n(.|\n)*"));
  EXPECT_THAT(info, HasSubstr("\nDvSettings: " + DvSettingsDir() + "\n\nKernel: test-kernel\n"));
}

TEST_F(TSettingsExportTest, AFailedWriteLeavesTheTargetAsItWas)
{
  TDvSettingsExport exportCopies(Sources);
  WriteTestFile(Out.File("old.dvpkg"), "old package");
  WriteTestFile(Out.File("old.xml"), "old file");
  const std::string missingFolder = Out.File("no/such/folder/x.dvpkg");
  // The cases cover a package, a single settings file and the plain text of system information. In
  // each the parent folder does not exist, so no file can be created.
  struct TCase {
    const char* What;
    TDvExportChoice Choice;
    TDvExportTarget Target;
  } cases[] = {
      {"a package into a missing folder", Only({K(skPrefs), skSysInfo}), {missingFolder, true}},
      {"a file into a missing folder", Only({K(skPrefs)}), {Out.File("no/such/x.xml"), false}},
      {"system information into a missing folder", Only({skSysInfo}), {Out.File("no/such/x.txt"), false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_FALSE(Write(exportCopies, c.Choice, c.Target));
    EXPECT_FALSE(VtFileExists(c.Target.FileName));
  }
  // A package whose archive cannot be put in place: a folder stands there.
  VtForceDirs(Out.File("taken.dvpkg"));
  // A folder of the target's name lets the package be built but not put in place; the folder has
  // to survive the attempt.
  EXPECT_FALSE(Write(exportCopies, Only({K(skPrefs)}), {Out.File("taken.dvpkg"), true}));
  EXPECT_TRUE(VtDirExists(Out.File("taken.dvpkg")));
  // The neighbours in the same folder were not targets and have to keep their contents.
  EXPECT_EQ(ReadTestFile(Out.File("old.dvpkg")), "old package");
  EXPECT_EQ(ReadTestFile(Out.File("old.xml")), "old file");
  EXPECT_EQ(VtLoadResString(SDvExportErrorSaving), "Unable to save settings as %s.");
}

// ---------------------------------------------------------------------------
// Reading

class TSettingsImportTest : public TDvSettingsFolderTest {
protected:
  // Reads FileName; the kinds found.
  std::vector<TDvSettingsKind> Read(const std::string& FileName, bool Expect = true)
  {
    // Empties the array first, so that kinds from an earlier read are not counted again.
    Trees = {};
    EXPECT_EQ(DvSettingsImport::UpgradePkg(FileName, Work.Path(), Trees), Expect) << FileName;
    std::vector<TDvSettingsKind> kinds;
    for (int kind = skPrefs; kind <= skProfiles; ++kind)
      if (Trees[kind]) kinds.push_back(static_cast<TDvSettingsKind>(kind));
    return kinds;
  }
  std::string Settings(const std::string& Root, int Version = 2)
  {
    // The Marker element gives the root some content, so the file differs from one at its
    // defaults. Version is passed for both version numbers.
    return DvSettingsFileText(Root, "\t<Marker Value=\"x\"/>\n", Version, Version);
  }

  // Source holds the prepared input and Work receives what is unpacked, so the two can be checked
  // separately.
  TTestFolder Source, Work;
  TDv3SettingsTreeArray Trees;
};

TEST_F(TSettingsImportTest, FilesAndFoldersGiveTheirKinds)
{
  VtForceDirs(Source.File("full"));
  for (const char* root : {"DVPreferences", "VUDuzezuzo", "DVProfiles"})
    WriteTestFile(Source.File("full/") + root + ".xml", Settings(root));
  // The root is that of the preferences but the file name is not, which makes it a single file
  // among settings files.
  WriteTestFile(Source.File("full/other.xml"), Settings("DVPreferences"));
  VtForceDirs(Source.File("v3"));
  WriteTestFile(Source.File("v3/DVPreferences.xml"), Settings("DVPreferences", 0));
  WriteTestFile(Source.File("v3/DVFtpProfiles.xml"), Settings("DVFtpProfiles", 0));
  WriteTestFile(Source.File("state4.xml"), Settings("DVState", 1));
  WriteTestFile(Source.File("sessions.xml"), Settings("VUDuzezuzo"));
  ASSERT_NO_FATAL_FAILURE(WriteZip(Source.File("sessions.DVPKG"), {{"VUDuzezuzo.xml", AE_IFREG, Settings("VUDuzezuzo")}}));
  std::filesystem::copy_file(Source.File("sessions.DVPKG"), Source.File("sessions.Zip"));
  // A file chosen by its settings name brings in the other settings files of its folder:
  // full/DVPreferences.xml gives three kinds, full/other.xml just its own. In v3 the two old files
  // give three kinds, because the upgrade also yields colours and turns the FTP profiles into
  // profiles. Package extensions are matched in any case.
  struct TCase {
    const char* File;
    std::vector<TDvSettingsKind> Kinds;
  } cases[] = {
      {"sessions.DVPKG", {skSessions}},
      {"sessions.Zip", {skSessions}},
      {"full/DVPreferences.xml", {skPrefs, skSessions, skProfiles}},
      {"full/other.xml", {skPrefs}},
      {"v3/DVPreferences.xml", {skPrefs, skColors, skProfiles}},
      {"state4.xml", {skState}},
      {"sessions.xml", {skSessions}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    // Work is emptied and made again, so that members unpacked by one case cannot turn up in the
    // next.
    VtEraseDir(Work.Path());
    VtForceDirs(Work.Path());
    EXPECT_EQ(Read(Source.File(c.File)), c.Kinds);
  }
  // Every tree read is in the current format.
  Read(Source.File("v3/DVPreferences.xml"));
  // The file had the root DVFtpProfiles, so this name shows that the tree was converted and not
  // just read.
  EXPECT_EQ(Trees[skProfiles]->Id(), "DVProfiles");
}

TEST_F(TSettingsImportTest, WhatIsNoSettingsFileIsRefused)
{
  // Well-formed XML with a plausible version is still refused when its root is unknown.
  WriteTestFile(Source.File("other.xml"), "<?xml version=\"1.0\"?>\n<Other Version=\"2\"/>\n");
  WriteTestFile(Source.File("empty.xml"), "");
  WriteTestFile(Source.File("text.xml"), "just some text\n");
  WriteTestFile(Source.File("old.xml"), DvSettingsFileText("DVPreferences", "", -1, -1));
  WriteTestFile(Source.File("broken.dvpkg"), "no zip at all");
  // The names cover a foreign root, an empty file, plain text, a file that does not exist, a
  // package that is no archive and a version out of range. Each has to fail and leave no tree
  // behind.
  for (const char* name : {"other.xml", "empty.xml", "text.xml", "missing.xml", "broken.dvpkg", "old.xml"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Read(Source.File(name), false).empty());
  }
}

TEST_F(TSettingsImportTest, HostilePackagesWriteNothingOutsideTheWorkFolder)
{
  const std::string outside = Source.File("outside/");
  // The folder really exists, so a stray write would succeed and be noticed.
  VtForceDirs(outside);
  // A valid member goes first in each package, to show that one bad member refuses the whole and
  // that the valid one is not left in Work either.
  const TZipMember good{"VUDuzezuzo.xml", AE_IFREG, Settings("VUDuzezuzo")};
  // The first two members name a place outside, the third is a symbolic link to it, and the last
  // unpacks to 1 MiB more than ZipRatioFloor from very little data.
  struct TCase {
    const char* What;
    std::vector<TZipMember> Members;
  } cases[] = {
      {"a dot-dot step", {good, {"../outside/x", AE_IFREG, "x"}}},
      {"an absolute name", {good, {outside + "y", AE_IFREG, "y"}}},
      {"a link", {good, {"link", AE_IFLNK, "", outside}}},
      {"a thousand-fold bomb", {good, {"zeros", AE_IFREG, "", "", 0644, ZipRatioFloor + (1 << 20)}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string pkg = Source.File("hostile.dvpkg");
    ASSERT_NO_FATAL_FAILURE(WriteZip(pkg, c.Members));
    EXPECT_TRUE(Read(pkg, false).empty());
    EXPECT_TRUE(ExportFilesBelow(Work.Path()).empty());
    EXPECT_TRUE(ExportFilesBelow(outside).empty());
    EXPECT_FALSE(VtFileExists(Source.File("x")));
  }
  // Too large a package is refused before it is opened.
  const std::string big = Source.File("big.dvpkg");
  WriteTestFile(big, "");
  // truncate sets the length without writing data, so a file one byte over the limit costs neither
  // time nor space.
  ASSERT_EQ(truncate(big.c_str(), DvImportMaxPackage + 1), 0);
  EXPECT_TRUE(Read(big, false).empty());
}

TEST_F(TSettingsImportTest, NothingUnpackedIsRunnable)
{
  const std::string pkg = Source.File("helpers.dvpkg");
  // The modes stored in the archive are runnable, and 04777 adds the setuid bit, so a reader that
  // copied them would be noticed.
  ASSERT_NO_FATAL_FAILURE(WriteZip(pkg, {{"DVFileFormats.xml", AE_IFREG, Settings("DVFileFormats")},
                                         {"Helpers/tool.sh", AE_IFREG, "#!/bin/sh\n", "", 0755},
                                         {"Helpers/sub/run", AE_IFREG, "#!/bin/sh\n", "", 04777}}));
  std::string helpers;
  TDv3SettingsTreeArray trees;
  ASSERT_TRUE(DvSettingsImport::UpgradePkg(pkg, Work.Path(), trees, &helpers));
  // The caller gets the folder that contains "Helpers", not "Helpers" itself, so the relative
  // names of the formats can be joined to it.
  EXPECT_EQ(helpers, Work.Path());
  EXPECT_TRUE(trees[skFileFormats]);
  // ExportModeOf keeps the setuid bit in its result, so 0600 also proves that 04777 lost it.
  for (const char* name : {"Helpers/tool.sh", "Helpers/sub/run"}) EXPECT_EQ(ExportModeOf(Work.File(name)), 0600u) << name;
}
