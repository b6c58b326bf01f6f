/*
 * Checks the general preferences: the rules for backup names and filter presets, the limits of the
 * setters, the form in which values are stored, and the handing on of values to the running
 * program. The first tests call free functions or use a TDvPrefs of their own, filled with
 * defaults by LoadEx(nullptr) and sent through a settings tree and back. The GlobalPrefs tests
 * write a preferences file and load the global manager from it, since that instance alone passes
 * its values to process-wide variables; the fixture puts those back afterwards.
 */
#include "DvGeneralPrefs.h"
#include "DvPrefsTestSupport.h"

#include "DvSettingsTestSupport.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(BackupNames, EachKindForNamesWithAndWithoutExtension)
{
  struct TCase {
    std::string FileName;
    std::vector<std::string> Expected;  // in the order of the kinds
  };
  // A name without an extension gets the mark at its end, so three of the kinds give the same
  // README.bak. The leading dot of .profile does not start an extension: the whole of it is the
  // name. The last kind leaves the name as it is, because the copy goes to another folder.
  const TCase cases[] = {
      {"abc.txt", {"abc.~txt", "~abc.txt", "abc.txt~", "abc.bak", "abc.txt.bak", "abc.bak.txt", "abc.txt"}},
      {"README", {"README.~", "~README", "README~", "README.bak", "README.bak", "README.bak", "README"}},
      {".profile", {".profile.~", "~.profile", ".profile~", ".profile.bak", ".profile.bak", ".profile.bak", ".profile"}},
      // The rule names the file; the folder stays, dots in it included.
      {"/a.d/abc.txt", {"/a.d/abc.~txt", "/a.d/~abc.txt", "/a.d/abc.txt~", "/a.d/abc.bak", "/a.d/abc.txt.bak",
                        "/a.d/abc.bak.txt", "/a.d/abc.txt"}},
      {"/a.d/README", {"/a.d/README.~", "/a.d/~README", "/a.d/README~", "/a.d/README.bak", "/a.d/README.bak",
                       "/a.d/README.bak", "/a.d/README"}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> names;
    // The loop needs the kinds to be consecutive numbers from bkNameTildeExt to bkCopyToDir; a
    // kind added between them needs a further column in each row above.
    for (int kind = bkNameTildeExt; kind <= bkCopyToDir; ++kind)
      names.push_back(BackupNameOfEx(c.FileName, static_cast<TBackupKind>(kind)));
    EXPECT_EQ(names, c.Expected) << c.FileName;
  }
}

TEST(BackupNames, CopiesKeepTheirPathBelowTheBackupFolder)
{
  struct TCase {
    const char* FileName;
    const char* BaseDir;
    const char* Expected;
  };
  // The part below the base folder is kept, so like-named files from different folders do not
  // overwrite each other's copies. Without a base, or for a file outside it, the full path is kept
  // below the backup folder. The base must match whole folder names: /based is not in /base.
  const TCase cases[] = {
      {"/base/a/x.txt", "/base", "/bak/a/x.txt"},
      {"/base/a/x.txt", "/base/", "/bak/a/x.txt"},
      {"/base/b/x.txt", "/base", "/bak/b/x.txt"},  // a like-named file elsewhere
      {"/base/a/x.txt", "", "/bak/base/a/x.txt"},
      {"/other/x.txt", "/base", "/bak/other/x.txt"},
      {"/based/x.txt", "/base", "/bak/based/x.txt"},  // not inside /base
      {"/x.txt", "/", "/bak/x.txt"},
  };
  for (const TCase& c : cases) EXPECT_EQ(BackupPathInDir("/bak/", c.FileName, c.BaseDir), c.Expected) << c.FileName;
  // A path with ".." could lead out of the backup folder, and a relative one has no fixed place
  // below it, so both are refused with an exception.
  EXPECT_THAT([] { BackupPathInDir("/bak", "/base/../etc/x", "/base"); }, testing::Throws<EArgumentException>());
  EXPECT_THAT([] { BackupPathInDir("/bak", "a/x.txt", ""); }, testing::Throws<EArgumentException>());
}

TEST(FilterPresets, PackingAndStoredForm)
{
  const std::string preset = FilterPresetOf("Text", "*.txt;*.md");
  EXPECT_EQ(FilterPresetToName(preset), "Text");
  EXPECT_EQ(FilterPresetToMask(preset), "*.txt;*.md");
  EXPECT_EQ(FilterPresetToLongName(preset), "Text (*.txt;*.md)");
  EXPECT_EQ(FilterPresetToName("*.c"), "");  // no U+0002: a mask without a name
  EXPECT_EQ(FilterPresetToLongName("*.c"), "*.c");

  const std::string& builtIn = FilterPresetListDefault();
  EXPECT_EQ(std::count(builtIn.begin(), builtIn.end(), '\n'), 5);
  EXPECT_THAT(builtIn, testing::StartsWith(FilterPresetOf("All files", "*.*") + "\n"));

  struct TCase {
    std::string Stored;
    std::string Text;
  };
  // In the stored form U+0004 ends each preset, where the text form has a line end. An empty
  // stored value stands for the built-in list, so an empty list needs a mark of its own, U+0003.
  // The literal in the last row is split because B is a hex digit and would be read as part of the
  // escape before it.
  const TCase cases[] = {
      {"", builtIn},
      {"\x03", ""},
      {"A\x02*.a\x04*.b\x04", "A\x02*.a\n*.b\n"},
      {"A\x02*.a\x04" "B\x02\x04", "A\x02*.a\n"},  // a preset without mask is dropped
  };
  for (const TCase& c : cases) EXPECT_EQ(FilterPresetsFromStored(c.Stored), c.Text) << c.Stored;
  // The way back keeps the two cases apart: the built-in list becomes empty text, and an empty
  // list becomes U+0003.
  EXPECT_EQ(FilterPresetsToStored(builtIn), "");
  EXPECT_EQ(FilterPresetsToStored(""), "\x03");
  EXPECT_EQ(FilterPresetsToStored("A\x02*.a\n*.b\n"), "A\x02*.a\x04*.b\x04");
}

// The preferences as the program has them: the global preferences manager
// loaded from a settings folder of the test's own. The run-time values go
// back to their defaults afterwards.
class GlobalPrefs : public TDvSettingsFolderTest {
protected:
  ~GlobalPrefs() override
  {
    // The manager goes first, so its preferences are gone by the time the run-time values return
    // to their defaults.
    PrefsManager.reset();
    DvSessionStoreLoaded = false;
    ResetRuntimeVars();
  }

  // Writes the preferences file with Body inside the TDvPrefs element, then
  // loads the global manager.
  void Load(const std::string& Body)
  {
    WriteTestFile(File("DVPreferences.xml"),
                  DvSettingsFileText("DVPreferences", "\t<TDvPrefs>\n" + Body + "\t</TDvPrefs>\n"));
    // The file must exist by now, as LoadGlobal reads it. An empty result means that it loaded
    // without a problem.
    PrefsManager = std::make_unique<TPrefsManager>();
    EXPECT_EQ(PrefsManager->LoadGlobal(), "");
  }

  static void ResetRuntimeVars() { DvResetPrefsRuntimeVars(); }

};

TEST(GeneralPrefs, IntegerSettersClamp)
{
  struct TCase {
    std::int32_t Index, Value, Stored;
  };
  // The lower limit is 1 for the capacity, buffer and log sizes and 0 for the percentage, pauses
  // and day count. The percentage also has an upper limit of 100. Item spacing may be negative, so
  // -3 is kept.
  const TCase cases[] = {
      {TDvPrefs::ipMRUCapacity, 0, 1},           {TDvPrefs::ipDimPct, 150, 100},
      {TDvPrefs::ipDimPct, -5, 0},               {TDvPrefs::ipHintPause, -1, 0},
      {TDvPrefs::ipTextItemSpacing, -3, -3},     {TDvPrefs::ipFileBinaryCompareBufSize, 0, 1},
      {TDvPrefs::ipLogMaxSize, -7, 1},           {TDvPrefs::ipCheckForUpdatesDayAmt, -1, 0},
      {TDvPrefs::ipTextRightMarginOffset, -1, 0}, {TDvPrefs::ipSearchTimerInterval, 250, 250},
  };
  TDvPrefs prefs;
  prefs.LoadEx(nullptr);
  for (const TCase& c : cases) {
    prefs.SetInts(c.Index, c.Value);
    EXPECT_EQ(prefs.Ints(c.Index), c.Stored) << c.Index << " := " << c.Value;
  }
}

TEST(GeneralPrefs, CopyingToABackupFolderNeedsTheFolder)
{
  TDvPrefs prefs;
  prefs.LoadEx(nullptr);
  // No folder is set yet, so the kind reads back as bkNameTildeExt; once the folder is there, the
  // same call takes effect.
  prefs.SetBackupKind(bkCopyToDir);
  EXPECT_EQ(prefs.BackupKind(), bkNameTildeExt);
  prefs.SetStrs(TDvPrefs::ipBackupDir, "/bak");
  prefs.SetBackupKind(bkCopyToDir);
  EXPECT_EQ(prefs.BackupKind(), bkCopyToDir);

  // Read back, the kind comes after the folder it needs.
  TVtSettingsTree tree("Root");
  prefs.SaveEx(tree.AddElement("TDvPrefs"), false);
  TDvPrefs back;
  back.LoadEx(tree.ElementOf("TDvPrefs"));
  EXPECT_EQ(back.BackupKind(), bkCopyToDir);
}

TEST(GeneralPrefs, FilterPresetsStoredForm)
{
  TDvPrefs prefs;
  prefs.LoadEx(nullptr);
  EXPECT_EQ(prefs.FilterPresetList().Text(), FilterPresetListDefault());
  // The search compares whole masks: "*.*" is a preset's full mask, while "*.pas" merely occurs
  // within one.
  EXPECT_TRUE(prefs.FilterPresetFind("*.*"));
  EXPECT_FALSE(prefs.FilterPresetFind(""));
  EXPECT_FALSE(prefs.FilterPresetFind("*.pas"));  // part of a mask only

  TVtSettingsTree tree("Root");
  prefs.SaveEx(tree.AddElement("TDvPrefs"), false);
  EXPECT_EQ(tree.ElementOf("TDvPrefs")->NodeCount(), 0);  // the built-in list is the default

  // The setter takes the stored form, so this clears the list. That differs from the default and
  // therefore has to be written, or loading would bring the built-in presets back.
  prefs.SetFilterPresets("\x03");
  EXPECT_EQ(prefs.FilterPresetList().Count(), 0);
  prefs.SaveEx(tree.ElementOf("TDvPrefs"), false);
  EXPECT_EQ(tree.ElementOf("TDvPrefs")->ElementOf("FilterPresets")->AttrStr("Value"), "\x03");
  TDvPrefs back;
  back.LoadEx(tree.ElementOf("TDvPrefs"));
  EXPECT_EQ(back.FilterPresetList().Count(), 0);
}

TEST(GeneralPrefs, ArchiveMasksAreStoredPerKind)
{
  const int sevenZip = VfsRegisterArchiveResource("7-Zip", "*.7z");
  const int tarGz = VfsRegisterArchiveResource("tar.gz", "*.tgz;*.tar.gz");
  // The kind's name becomes an element name: the hyphen and the dot are dropped, and an underscore
  // goes in front of the 7 because an XML name cannot start with a digit.
  EXPECT_EQ(TDvPrefs::GetArchiveXmlName(sevenZip), "_7Zip");
  EXPECT_EQ(TDvPrefs::GetArchiveXmlName(tarGz), "targz");

  TDvPrefs prefs;
  prefs.LoadEx(nullptr);
  EXPECT_EQ(prefs.GetArchiveMasks(sevenZip), "*.7z");
  prefs.SetArchiveMasks(sevenZip, "*.7z;*.cb7");
  TVtSettingsTree tree("Root");
  prefs.SaveEx(tree.AddElement("TDvPrefs"), false);
  TVtXMLElement* masks = tree.ElementOf("TDvPrefs")->ElementOf("ArchiveMasks");
  ASSERT_NE(masks, nullptr);
  EXPECT_EQ(masks->ChildCount(), 1);  // the default masks are left out
  EXPECT_EQ(masks->ElementOf("_7Zip")->AttrStr("Value"), "*.7z;*.cb7");
  TDvPrefs back;
  back.LoadEx(tree.ElementOf("TDvPrefs"));
  EXPECT_EQ(back.GetArchiveMasks(sevenZip), "*.7z;*.cb7");
  EXPECT_EQ(VfsGetArchiveResourceMasks(sevenZip), "*.7z");  // copies hand nothing on
}

TEST(GeneralPrefs, ValidationDropsUnnamedAndRepeatedWorkspaces)
{
  TVtSettingsTree tree("DVPreferences");
  TVtXMLElement* workspaces = tree.AddElement("TDvPrefs")->AddElement("Workspaces");
  // The null makes an item without a Value attribute, as distinct from one whose value is empty;
  // both are dropped. Of the repeated names the first stays in its place, so b, a remain in that
  // order.
  for (const char* name : std::initializer_list<const char*>{"b", "", "a", "b", nullptr, "a"}) {
    TVtXMLElement* item = workspaces->AddElement("Item");
    if (name) item->AttrSetStr("Value", name);
  }
  TDvPrefs::ValidateAll(tree);
  std::vector<std::string> names;
  for (int i = 0; i < workspaces->ChildCount(); ++i)
    names.push_back(static_cast<TVtXMLElement*>(workspaces->Child(i))->AttrStr("Value"));
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a"}));
}

TEST_F(GlobalPrefs, OnlyTheGlobalInstanceHandsValuesOn)
{
  // The capacity of 0 is there to show that loading applies the setters' limits too: the run-time
  // value becomes 1.
  Load("\t\t<BackupDir Value=\"/bak\"/>\n\t\t<BackupKind Value=\"bkCopyToDir\"/>\n"
       "\t\t<HintPause Value=\"700\"/>\n\t\t<MRUCapacity Value=\"0\"/>\n"
       "\t\t<OneDriveClientID Value=\"my-client\"/>\n");
  EXPECT_TRUE(Problems.empty());
  // Loading handed every value on.
  EXPECT_EQ(DvCloudSetting(dcsOneDriveClientID), "my-client");
  EXPECT_EQ(DvCloudSetting(dcsOneDriveGraphURL), "https://graph.microsoft.com");
  // An empty client id set on purpose is handed on as empty; the previous value does not linger.
  GetDvPrefs().SetStrs(TDvPrefs::ipOneDriveClientID, "");
  EXPECT_EQ(DvCloudSetting(dcsOneDriveClientID), "");
  EXPECT_EQ(VfsBackupDir(), "/bak");
  EXPECT_TRUE(DvBackupValid);
  EXPECT_EQ(DvAppHintPause, 700);
  EXPECT_EQ(VtMRUCapacity, 1);

  TDvPrefs copy;
  // The copy takes over the values but not the role of the global instance, so the three setters
  // that follow leave the run-time variables alone.
  copy.Assign(GetDvPrefs());
  copy.SetBools(TDvPrefs::ipUseIPv6, false);
  copy.SetStrs(TDvPrefs::ipBackupDir, "/elsewhere");
  copy.SetFileComparePriority(tjpHigh);
  EXPECT_TRUE(VfsUseIPv6);
  EXPECT_EQ(VfsBackupDir(), "/bak");
  EXPECT_EQ(DvFileComparePriority, tjpNormal);

  // Assigning to the global instance hands the copied values on at once, without a save or a
  // reload.
  GetDvPrefs().Assign(copy);
  EXPECT_FALSE(VfsUseIPv6);
  EXPECT_EQ(VfsBackupDir(), "/elsewhere");
  EXPECT_EQ(DvFileComparePriority, tjpHigh);
  // The run-time folder is filled for the copying kind alone. With another kind it becomes empty
  // although the preference still has its folder, and the backup lands beside the file.
  GetDvPrefs().SetBackupKind(bkNameBak);
  EXPECT_EQ(VfsBackupDir(), "");
  EXPECT_EQ(GetBackupName("/x/abc.txt"), "/x/abc.bak");
  EXPECT_EQ(VfsBackupPathOf("/x/abc.txt", "/x"), "/x/abc.bak");
}

TEST_F(GlobalPrefs, WorkspacesLoadOnceTheSessionStoreExists)
{
  Load("\t\t<Workspaces>\n\t\t\t<Item Value=\"Daily\">\n\t\t\t\t<ShortCut Value=\"5\"/>\n\t\t\t</Item>\n"
       "\t\t</Workspaces>\n");
  TDvPrefs& prefs = GetDvPrefs();
  // The file has a workspace, but loading the preferences skipped it because the session store was
  // not there yet. LoadWorkspaces fetches it later.
  EXPECT_EQ(prefs.Workspaces().Count(), 0);
  DvSessionStoreLoaded = true;
  prefs.LoadWorkspaces();
  ASSERT_EQ(prefs.Workspaces().Count(), 1);
  EXPECT_EQ(prefs.Workspaces().GetItems(0)->ShortCut(), 5);
  // Fetching workspaces late is still loading, so it must not mark the preferences as changed.
  EXPECT_FALSE(prefs.Modified());
}
