/*
 * Checks the version texts, the choice of the settings folder, and how a TDvSettingsManager loads,
 * saves, reloads and searches its tree. The loading cases lay out a settings file, a backup and an
 * old damaged copy, then compare the warning, the tree and what is left on disk. The saving and
 * reloading tests let one or two managers work on the fixture's folder and watch Problems or a
 * change listener. The folder test changes the environment and the cached folder, which the whole
 * process shares, and puts them back at its end.
 */
#include "DvVersion.h"

#include "../TestChangeCounter.h"
#include "DvSettingsTestSupport.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The "Value" of the root's child element Name; empty when there is none.
std::string StoredValue(TDvSettingsManager& Manager, const std::string& Name)
{
  const TVtXMLElement* node = Manager.Tree().ElementOf(Name);
  return node ? node->AttrStr("Value") : std::string();
}

// ColorsCutOff is cut from this text, so it has to be defined first: constants of one source file
// are set up from top to bottom.
const std::string ColorsGood = DvSettingsFileText("DVColors", "\t<Used Value=\"file\"/>\n");
// Cut off inside an attribute value of the third line.
const std::string ColorsCutOff = ColorsGood.substr(0, ColorsGood.find("file\""));
const std::string ColorsBackup = DvSettingsFileText("DVColors", "\t<Used Value=\"backup\"/>\n");
// Format 1 is converted when it is the main file, but the case with this backup expects program
// defaults: a backup in the old format is not used.
const std::string ColorsBackupFormat1 = DvSettingsFileText("DVColors", "\t<Used Value=\"old\"/>\n", 1, 1);
const std::string ColorsNewer = DvSettingsFileText("DVColors", "\t<Used Value=\"newer\"/>\n", 3, 3);
const std::string ColorsFormat1 = DvSettingsFileText("DVColors", "\t<Used Value=\"v4\"/>\n", 1, 1);
// Older than any version that can be converted.
const std::string ColorsFormatMinus1 = DvSettingsFileText("DVColors", "\t<Used Value=\"v2\"/>\n", -1, -1);

}  // namespace

TEST(DvVersion, TextsFollowTheProgramVersion)
{
  const TDvVersion& v = DvGetVersion();
  EXPECT_EQ(v.Major, 5);
  EXPECT_EQ(v.SubVersion.empty(), v.Maintenance == 0 && !v.Beta);
  EXPECT_THAT(DvVersionStr(), testing::MatchesRegex("v5\\.[0-9]+(\\.[0-9]+)?( beta)?"));
  EXPECT_EQ(DvVersionLongStr(), "Version 5." + std::to_string(v.Minor) + v.SubVersion + " (build " +
                                    std::to_string(v.Build) + ")");
}

TEST(DvSettingsDir, PerUserFolderOfEachMajorVersion)
{
  TTestFolder config;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied because the text getenv points to may change with the setenv calls below. An empty
  // optional means the variable was not set, which the end of the test has to tell from an empty
  // value.
  const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  const std::string configDir = VtNormalizeFilename(config.Path(), true);
  setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
  DvSetSettingsDir({});

  const std::string dir = DvSettingsDir();
  EXPECT_EQ(dir, configDir + "/Duvessa 5");
  EXPECT_EQ(DvSettingsPath(), dir + "/");
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // Asking for the folder has also created it, open to its owner alone. The mask leaves out the
  // file type bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Without a folder of its own, version 4 used the unnumbered one.
  EXPECT_EQ(DvSettingsDirEx(4), configDir + "/Duvessa");
  // Once the numbered folder exists, the same call answers it, so DvSettingsDirEx looks at the
  // disk again instead of keeping its first answer.
  ASSERT_TRUE(VtForceDirs(configDir + "/Duvessa 4"));
  EXPECT_EQ(DvSettingsDirEx(4), configDir + "/Duvessa 4");
  // A relative XDG_CONFIG_HOME is ignored.
  setenv("XDG_CONFIG_HOME", "relative/config", 1);
  EXPECT_EQ(DvSettingsDirEx(5), VtNormalizeFilename("~/.config/Duvessa", true) + " 5");
  // Computed once: the cached folder stays.
  EXPECT_EQ(DvSettingsDir(), dir);

  // The environment and the cache belong to the process; left as they are, they would send later
  // tests to the temporary folder of this one.
  if (previous) setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  DvSetSettingsDir({});
}

// Run by DvSettingsDir.PortableBesideTheExecutable in a copy of this program:
// writes the settings folder the copy computes.
TEST(DvSettingsDirProbe, WritesTheFolder)
{
  const char* out = std::getenv("DV_SETTINGS_DIR_PROBE");
  if (!out) GTEST_SKIP() << "only run by DvSettingsDir.PortableBesideTheExecutable";
  DvSetSettingsDir({});
  WriteTestFile(out, DvSettingsDir());
}

// The folder depends on where the running program lies, so this needs a second process: a copy of
// the test program starts beside a DVState.xml, whose mere presence, even empty, makes that folder
// the settings folder.
TEST(DvSettingsDir, PortableBesideTheExecutable)
{
  TTestFolder folder;
  const std::string exe = folder.File("dv_tests");
  std::filesystem::copy_file(VtExeName(), exe);
  WriteTestFile(folder.File("DVState.xml"), "");
  const std::string out = folder.File("probe.txt");

  // Should the copy miss the state file, its folder still lies in ours.
  std::vector<std::string> env{"DV_SETTINGS_DIR_PROBE=" + out, "XDG_CONFIG_HOME=" + folder.File("config")};
  for (char** e = environ; *e; ++e) {
    const std::string_view var(*e);
    // Inherited GTEST_ variables could change which tests the child runs or where it reports, and
    // a second XDG_CONFIG_HOME would leave open which one counts.
    if (!var.starts_with("GTEST_") && !var.starts_with("XDG_CONFIG_HOME=")) env.emplace_back(var);  // no sharding
  }
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so they are taken after the last insertion; a
  // growing vector would move the strings and leave the pointers dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=DvSettingsDirProbe.*";
  char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A skipped probe ends with 0 as well, so this shows no more than an orderly exit; the
  // comparison of the written folder is the proof.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadTestFile(out), VtExtractFileDir(VtNormalizeFilename(exe, true)));
}

// ---------------------------------------------------------------------------
// Loading at start-up

struct TLoadCase {
  const char* Name;
  std::optional<std::string> File, Backup, OldErr;
  bool Suspend;
  std::string Warning;
  std::string Used;  // the "Used" value the tree holds afterwards
  // Where the file is afterwards: none; read and used; left alone and never
  // written (not ours, or saving suspended); moved to its ".err" name.
  enum TAfter { Absent, Loaded, Kept, MovedToErr } After;
};

// Found by the test framework when it prints a parameter; without it a failure would show the raw
// bytes of the struct.
void PrintTo(const TLoadCase& Case, std::ostream* Out)
{
  *Out << Case.Name;
}

class DvLoadGlobal : public TDvSettingsFolderTest, public testing::WithParamInterface<TLoadCase> {};

TEST_P(DvLoadGlobal, RecoversAndTells)
{
  const TLoadCase& c = GetParam();
  const std::string fileName = File("DVColors.xml");
  if (c.File) WriteTestFile(fileName, *c.File);
  if (c.Backup) WriteTestFile(fileName + ".bak", *c.Backup);
  if (c.OldErr) WriteTestFile(fileName + ".err", *c.OldErr);

  TDvSettingsManager manager(skColors);
  // Set before loading, because suspension also keeps LoadGlobal from moving a damaged file to its
  // .err name.
  manager.SetSuspendSave(c.Suspend);
  EXPECT_EQ(manager.LoadGlobal(), c.Warning);
  EXPECT_EQ(manager.Folder(), Folder.Path().substr(0, Folder.Path().size() - 1));
  EXPECT_EQ(StoredValue(manager, "Used"), c.Used);
  // The tree in memory has the current numbers in each case, be it read, converted, taken from a
  // backup or left with the defaults.
  EXPECT_EQ(manager.Tree().AttrStr("Version"), "2");
  EXPECT_EQ(manager.Tree().AttrStr("MinVersion"), "2");
  if (c.Backup) {
    EXPECT_EQ(ReadTestFile(fileName + ".bak"), *c.Backup);
  }

  switch (c.After) {
    case TLoadCase::Absent:
      EXPECT_FALSE(VtFileExists(fileName));
      break;
    case TLoadCase::Loaded:
    case TLoadCase::Kept:
      // Loading writes nothing, not even after a conversion: for Format1 the disk still holds the
      // old text here, and the converted tree reaches it with the Save below.
      EXPECT_EQ(ReadTestFile(fileName), *c.File);
      EXPECT_FALSE(VtFileExists(fileName + ".err"));
      break;
    case TLoadCase::MovedToErr:
      EXPECT_FALSE(VtFileExists(fileName));
      EXPECT_EQ(ReadTestFile(fileName + ".err"), *c.File);
      break;
  }

  // A change afterwards is saved only where this program may write the file.
  manager.Tree().AddElement("Extra");
  manager.Save();
  if (c.After == TLoadCase::Kept) {
    EXPECT_EQ(ReadTestFile(fileName), *c.File);
  } else if (!c.Suspend) {
    TVtSettingsTree written("DVColors");
    written.LoadFromFile(fileName);
    EXPECT_NE(written.ElementOf("Extra"), nullptr);
    EXPECT_EQ(written.AttrStr("MinVersion"), "2");
  }
}

// The third line is cut after 14 characters, from the tab to the opening quote of the value, so
// the reader fails at character 15.
const std::string CutOffText = "DVColors file corrupted at line 3, character 15.";
const std::string TooNewText = "DVColors file was generated by a newer version and cannot be understood.";
const std::string TooOldText = "DVColors file was written by an older version and cannot be read yet.";
const std::string NotSavedText = "\nChanges to these settings will not be saved this time.";
const std::string BackupText = "\nUsing backup file instead.";
const std::string DefaultsText = "\nUsing program defaults instead.";

// A damaged file that could be moved away leaves its name free, so saving goes on and the warning
// says nothing about it. A file of a format this program cannot read stays where it is and blocks
// saving, even when a backup supplies the values. A suspended manager leaves the damaged file in
// place too, but adds no notice about saving.
INSTANTIATE_TEST_SUITE_P(
    Cases, DvLoadGlobal,
    testing::Values(
        TLoadCase{"Missing", {}, {}, {}, false, "", "", TLoadCase::Absent},
        TLoadCase{"Good", ColorsGood, ColorsBackup, {}, false, "", "file", TLoadCase::Loaded},
        TLoadCase{"CutOff", ColorsCutOff, {}, {}, false, CutOffText + DefaultsText, "", TLoadCase::MovedToErr},
        TLoadCase{"CutOffWithBackup", ColorsCutOff, ColorsBackup, {}, false, CutOffText + BackupText, "backup",
                  TLoadCase::MovedToErr},
        TLoadCase{"CutOffWithFormat1Backup", ColorsCutOff, ColorsBackupFormat1, {}, false, CutOffText + DefaultsText,
                  "", TLoadCase::MovedToErr},
        TLoadCase{"CutOffReplacesOldErr", ColorsCutOff, {}, "older damage", false, CutOffText + DefaultsText, "",
                  TLoadCase::MovedToErr},
        TLoadCase{"CutOffWhileSuspended", ColorsCutOff, {}, {}, true, CutOffText + DefaultsText, "", TLoadCase::Kept},
        TLoadCase{"MinVersion3", ColorsNewer, {}, {}, false, TooNewText + DefaultsText + NotSavedText, "",
                  TLoadCase::Kept},
        TLoadCase{"MinVersion3WithBackup", ColorsNewer, ColorsBackup, {}, false,
                  TooNewText + BackupText + NotSavedText, "backup", TLoadCase::Kept},
        TLoadCase{"Format1", ColorsFormat1, {}, {}, false, "", "v4", TLoadCase::Loaded},
        TLoadCase{"FormatMinus1", ColorsFormatMinus1, {}, {}, false, TooOldText + DefaultsText + NotSavedText, "",
                  TLoadCase::Kept}),
    [](const testing::TestParamInfo<TLoadCase>& Info) { return std::string(Info.param.Name); });

// ---------------------------------------------------------------------------
// Saving

using DvSettingsSave = TDvSettingsFolderTest;

TEST_F(DvSettingsSave, WritesOnlyChangesAndKeepsTheFileTime)
{
  const std::string fileName = File("DVColors.xml");
  TDvSettingsManager manager(skColors);
  EXPECT_EQ(manager.LoadGlobal(), "");
  // Loading without a file does not mark the tree as changed, so Save has nothing to write and the
  // file time stays 0.
  manager.Save();
  EXPECT_FALSE(VtFileExists(fileName));
  EXPECT_EQ(manager.FileTime(), 0);

  manager.Tree().AddElement("Used")->AttrSetStr("Value", "yes");
  manager.Save();
  EXPECT_THAT(ReadTestFile(fileName), testing::EndsWith("-->\n<DVColors Version=\"2\" MinVersion=\"2\">\n"
                                                       "\t<Used Value=\"yes\"/>\n</DVColors>\n"));
  EXPECT_FALSE(manager.Tree().Modified);
  EXPECT_EQ(manager.FileTime(), VtGetFileTime(fileName));

  struct stat before, after;
  ASSERT_EQ(stat(fileName.c_str(), &before), 0);
  manager.Save();
  ASSERT_EQ(stat(fileName.c_str(), &after), 0);
  // A new file put in place of the old one would have another inode number, and writing into the
  // old one would change its time, so the two checks together rule out both ways of saving.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
}

TEST_F(DvSettingsSave, FailureIsReportedOnceAndRetried)
{
  const std::string fileName = File("DVColors.xml");
  TDvSettingsManager manager(skColors);
  manager.LoadGlobal();
  // A folder where the file belongs makes every write fail.
  ASSERT_TRUE(VtCreateDir(fileName));
  manager.Tree().AddElement("Used");
  manager.Save();
  manager.Save();
  EXPECT_THAT(Problems, ElementsAre(HasSubstr(fileName + " file could not be saved")));
  // The mark has to survive the failure, because Save skips an unmarked tree and the retry below
  // would then write nothing.
  EXPECT_TRUE(manager.Tree().Modified);

  ASSERT_TRUE(VtRemoveDir(fileName));
  manager.Save();
  EXPECT_TRUE(VtFileExists(fileName));
  EXPECT_FALSE(manager.Tree().Modified);

  // After a success a new failure is news again.
  ASSERT_TRUE(VtDeleteFile(fileName));
  ASSERT_TRUE(VtCreateDir(fileName));
  manager.Tree().AddElement("More");
  manager.Save();
  EXPECT_EQ(Problems.size(), 2u);
}

TEST_F(DvSettingsSave, SaveToDirWritesWhateverTheMark)
{
  TTestFolder other;
  TDvSettingsManager manager(skColors);
  manager.LoadGlobal();
  manager.Tree().AddElement("Used");
  manager.Save();
  bool failed = false;
  // The Save before has cleared the mark, and the file is still written, so an export does not
  // depend on unsaved changes.
  manager.SaveToDir(other.Path(), failed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(ReadTestFile(other.File("DVColors.xml")), ReadTestFile(File("DVColors.xml")));
  EXPECT_FALSE(manager.Tree().Modified);
  manager.SaveToDir(other.File("missing/"), failed);
  EXPECT_TRUE(failed);
}

// ---------------------------------------------------------------------------
// Reloading on activation

using DvSettingsReload = TDvSettingsFolderTest;

TEST_F(DvSettingsReload, TakesAnotherInstancesSaveOnceAndWritesNothing)
{
  const std::string fileName = File("DVColors.xml");
  // Two managers on one folder stand for two running copies of the program; each holds its own
  // tree and learns of the other through the file.
  TDvSettingsManager first(skColors), second(skColors);
  first.LoadGlobal();
  second.LoadGlobal();
  TChangeCounter listener;
  listener.Expected = &second;
  second.ChangeListeners.Add(VtMethod<&TChangeCounter::OnChanged>(&listener));

  first.Tree().AddElement("Used")->AttrSetStr("Value", "first");
  first.Save();
  const std::string written = ReadTestFile(fileName);
  second.AppActivate();
  EXPECT_EQ(StoredValue(second, "Used"), "first");
  EXPECT_EQ(listener.Changed, 1);
  // Taking over the file is no change of its own. Were the tree marked, this manager would write
  // back at its next Save what it has just read.
  EXPECT_FALSE(second.Tree().Modified);
  EXPECT_EQ(second.FileTime(), VtGetFileTime(fileName));

  // Within the same second as the first save: still seen.
  first.Tree().ElementOf("Used")->AttrSetStr("Value", "again");
  first.Save();
  second.AppActivate();
  EXPECT_EQ(StoredValue(second, "Used"), "again");
  EXPECT_EQ(listener.Changed, 2);

  // Nothing new on disk, or the same contents rewritten: no notice.
  second.AppActivate();
  const std::string again = ReadTestFile(fileName);
  // Rewriting can give the file a new time, so the time alone must not be enough to tell the
  // listeners; the contents have to differ.
  WriteTestFile(fileName, again);
  second.AppActivate();
  EXPECT_EQ(listener.Changed, 2);
  EXPECT_EQ(ReadTestFile(fileName), again);
  EXPECT_NE(written, again);
}

TEST_F(DvSettingsReload, NewerVersionsFileIsNeitherTakenNorOverwritten)
{
  const std::string fileName = File("DVColors.xml");
  TDvSettingsManager manager(skColors);
  manager.LoadGlobal();
  manager.Tree().AddElement("Used")->AttrSetStr("Value", "ours");
  manager.Save();

  // The newer file arrives while the manager runs, after the check made by LoadGlobal, so
  // AppActivate has to notice it and block later saves as well.
  WriteTestFile(fileName, ColorsNewer);
  manager.AppActivate();
  EXPECT_EQ(StoredValue(manager, "Used"), "ours");
  EXPECT_THAT(Problems, ElementsAre(HasSubstr("changed by a newer version")));
  manager.Tree().AddElement("Extra");
  manager.Save();
  manager.AppActivate();
  EXPECT_EQ(ReadTestFile(fileName), ColorsNewer);
  EXPECT_EQ(Problems.size(), 1u);
}

// ---------------------------------------------------------------------------
// Versions, import and the search among children

TEST(DvSettingsManager, ImportAndValidateSetTheCurrentVersion)
{
  TDvSettingsManager manager(skState);
  EXPECT_EQ(manager.RootId(), "DVState");
  EXPECT_EQ(manager.FilenameOf("/a/b"), "/a/b/DVState.xml");
  EXPECT_EQ(manager.FilenameOf("/a/b/"), "/a/b/DVState.xml");

  TDv3SettingsTree source("DVState");
  source.AttrSetInt("Version", 2);
  source.AddElement("Kept");
  // The source has a Version but no MinVersion, and the import supplies it. It also marks the tree
  // as changed, so that the next Save writes what was imported.
  manager.LoadImport(source);
  EXPECT_NE(manager.Tree().ElementOf("Kept"), nullptr);
  EXPECT_EQ(manager.Tree().AttrStr("MinVersion"), "2");
  EXPECT_TRUE(manager.Tree().Modified);

  manager.Tree().Modified = false;
  manager.ValidateVersion();
  EXPECT_FALSE(manager.Tree().Modified);

  // Trees of versions 3 and 4 are read with their percent-encoded values;
  // older ones cannot be converted.
  TDv3SettingsTree v4("DVState");
  // The root's number differs from the program's: 1 stands for version 4 and 0 for version 3,
  // while -1 is refused with EDvSettingsVersion.
  v4.AttrSetInt("Version", 1);
  EXPECT_EQ(v4.MajorVersion(), 4);
  EXPECT_TRUE(v4.HandlesDv3());
  DvUpgradeTree(v4, skState);
  TDv3SettingsTree v2("DVState");
  v2.AttrSetInt("Version", -1);
  EXPECT_THAT([&] { DvUpgradeTree(v2, skState); }, testing::Throws<EDvSettingsVersion>());
  source.AttrSetInt("MinVersion", 2);
  DvUpgradeTree(source, skState);
  EXPECT_FALSE(source.HandlesDv3());
}

TEST(DvSettingsManager, FindElementExBisectsInTheWritersOrder)
{
  TVtSettingsTree tree("T");
  for (const char* name : {"b", "_10", "A", "_2", "B", "a", "_1"}) tree.AddElement(name)->AttrSetStr("Value", name);
  // Names made of an underscore and a number sort by value, so _10 follows _2. Letters sort
  // without regard to case, and the lower-case form comes first when nothing else differs. The
  // bisection below relies on this order.
  tree.SortChild();
  std::vector<std::string> order;
  for (int i = 0; i < tree.ChildCount(); ++i) order.push_back(tree.Child(i)->Id());
  ASSERT_THAT(order, ElementsAre("_1", "_2", "_10", "a", "A", "b", "B"));

  struct TFindCase {
    std::string Id;
    bool Found;
    int Index;
  };
  // For a missing name the index is where it would have to be inserted: _3 belongs before _10 at
  // 2, _0 at the front, and c behind the seven children at 7.
  for (const TFindCase& c : {TFindCase{"_10", true, 2}, TFindCase{"_3", false, 2}, TFindCase{"_0", false, 0},
                             TFindCase{"A", true, 4}, TFindCase{"b", true, 5}, TFindCase{"c", false, 7}}) {
    int index = -1;
    EXPECT_EQ(TDvSettingsManager::FindElementEx(tree, c.Id, {}, index), c.Found) << c.Id;
    EXPECT_EQ(index, c.Index) << c.Id;
  }
  // Bounds: "b" lies outside 0..3, so its insertion position there is 4.
  int index = -1;
  EXPECT_FALSE(TDvSettingsManager::FindElementEx(tree, "b", {}, index, 0, 3));
  EXPECT_EQ(index, 4);
  EXPECT_FALSE(TDvSettingsManager::FindElementEx(TVtSettingsTree("E"), "x", {}, index));
  EXPECT_EQ(index, 0);

  // A callback compares what it likes: here the "Value" texts byte-wise.
  const TDvSettingsCompareEvent byValue = [](const std::string&, const std::string& Val1, const std::string&,
                                             const std::string& Val2) { return Val1.compare(Val2); };
  TVtSettingsTree values("V");
  // The bisection needs children that are already in the callback's order; these are, as their
  // values ascend byte by byte.
  for (const char* v : {"apple", "kiwi", "pear"}) values.AddElement("_")->AttrSetStr("Value", v);
  EXPECT_TRUE(TDvSettingsManager::FindElementEx(values, {}, "kiwi", index, 0, INT_MAX, byValue));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(TDvSettingsManager::FindElementEx(values, {}, "lime", index, 0, INT_MAX, byValue));
  EXPECT_EQ(index, 2);
}

TEST_F(DvSettingsReload, ChangesInsideAnUpdateAreToldAndWrittenOnceAtItsEnd)
{
  TDvSettingsManager manager(skColors);
  manager.LoadGlobal();
  TChangeCounter listener;
  listener.Expected = &manager;
  manager.ChangeListeners.Add(VtMethod<&TChangeCounter::OnChanged>(&listener));
  const std::string fileName = File("DVColors.xml");
  {
    // The update objects work through their scope: the end of the outer one, not of the inner one,
    // tells the listener and saves the file.
    TDvSettingsUpdate outer(manager);
    {
      TDvSettingsUpdate inner(manager);
      manager.Tree().AddElement("First")->AttrSetStr("Value", "1");
      manager.Changed();
    }
    manager.Tree().AddElement("Second")->AttrSetStr("Value", "2");
    manager.Changed();
    EXPECT_EQ(listener.Changed, 0);
    EXPECT_FALSE(VtFileExists(fileName));
  }
  EXPECT_EQ(listener.Changed, 1);
  EXPECT_THAT(ReadTestFile(fileName), testing::AllOf(testing::HasSubstr("First"), testing::HasSubstr("Second")));

  // Left by an exception: the change is still told and written.
  EXPECT_THROW(
      {
        TDvSettingsUpdate update(manager);
        manager.Tree().AddElement("Third")->AttrSetStr("Value", "3");
        manager.Changed();
        throw EVtException("stop");
      },
      EVtException);
  EXPECT_EQ(listener.Changed, 2);
  EXPECT_THAT(ReadTestFile(fileName), testing::HasSubstr("Third"));

  // No change inside: no notice.
  { TDvSettingsUpdate update(manager); }
  EXPECT_EQ(listener.Changed, 2);
}
