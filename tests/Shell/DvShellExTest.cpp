// The file-manager integration's options file: positions with their
// defaults, the text rule (string, array, removal), damaged files, the atomic
// 0600 write, and the file read back by Python's plistlib.
#include "DvShellEx.h"

#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Checks the options file from both sides: the DvShellEx functions write and read it in a
// temporary folder, and Python reads the same bytes independently. A fake integration stands in
// for the file managers and records how often it is switched. The options path and the integration
// are process-wide settings, so the fixture sets both before each test and resets them afterwards.
class TFakeIntegration : public IDvShellExIntegration {
public:
  bool Enabled() override { return State; }
  void SetEnabled(bool Enable) override
  {
    // Counts calls, not changes: a repeated SetEnabled(true) would count twice, so a count of 1
    // proves that the caller dropped the repeat.
    ++Switches;
    State = Enable;
  }
  bool State = false;
  int Switches = 0;
};

class DvShellExTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The duvessa-5 folder does not exist yet; the first write has to create it.
    Path = Folder.File("duvessa-5/dvMenuIni.plist");
    DvShellExSetPath(Path);
    DvShellExSetIntegration(&Integration);
  }
  void TearDown() override
  {
    DvShellExSetIntegration(nullptr);
    DvShellExSetPath({});
  }
  // What plistlib reads from the file: one "key=repr" line per key.
  std::string PythonRead() const
  {
    // Standard error is merged into the output, so a file that plistlib rejects shows up as a
    // traceback in the failed comparison.
    return TestShellOutput("python3 -c 'import plistlib,sys\n"
                           "d=plistlib.load(open(sys.argv[1],\"rb\"))\n"
                           "[print(k+\"=\"+repr(v)) for k,v in sorted(d.items())]' '" +
                           Path + "' 2>&1");
  }

  TTestFolder Folder;
  std::string Path;
  TFakeIntegration Integration;
};

TEST_F(DvShellExTest, PositionsDefaultStoreAndRejectOtherValues)
{
  // No file: Compare in the menu itself, the rest not shown.
  EXPECT_EQ(DvShellExGetItemPos(siCompare), spMain);
  for (TDvShellExItem item : {siCompareUsing, siClipboard, siSync, siMerge, siOpen, siEdit, siPatch})
    EXPECT_EQ(DvShellExGetItemPos(item), spNone) << DvShellExItemKey(item);
  ASSERT_TRUE(DvShellExSetItemPos(siMerge, spSub));
  ASSERT_TRUE(DvShellExSetItemPos(siCompare, spNone));
  EXPECT_EQ(DvShellExGetItemPos(siMerge), spSub);
  EXPECT_EQ(DvShellExGetItemPos(siCompare), spNone);
  // A string, or a number out of range, reads as the default.
  ASSERT_TRUE(SetString("Sync", "2"));
  ASSERT_TRUE(SetValueForKey(TDvShellExValue(std::int64_t{7}), "Edit"));
  EXPECT_EQ(DvShellExGetItemPos(siSync), spNone);
  EXPECT_EQ(DvShellExGetItemPos(siEdit), spNone);
  EXPECT_EQ(DvShellExGetItemPos(siMerge), spSub);  // the other keys stay
}

TEST_F(DvShellExTest, ArchiveMasksAsStringArrayOrNothing)
{
  DvShellExSetArchiveMasks("*.zip");
  // The star becomes a run of characters other than slash and backslash, and the dot is escaped.
  EXPECT_EQ(GetString("ArchiveMasksRE"), "[^\\\\/]*\\.zip");
  // Backslashes double twice here, once in Python's repr and once in the C++ literal: the single
  // one before .zip is written as four.
  EXPECT_THAT(PythonRead(), HasSubstr("ArchiveMasksRE='[^\\\\\\\\/]*\\\\.zip'"));
  DvShellExSetArchiveMasks("*.zip;*.jar");
  // Two masks are stored as an array, which GetString joins with a semicolon; a single mask stays
  // a plain string.
  EXPECT_EQ(GetString("ArchiveMasksRE"), "[^\\\\/]*\\.zip;[^\\\\/]*\\.jar");
  EXPECT_THAT(PythonRead(), HasSubstr("ArchiveMasksRE=['[^\\\\\\\\/]*\\\\.zip', '[^\\\\\\\\/]*\\\\.jar']"));
  DvShellExSetArchiveMasks("");
  EXPECT_FALSE(GetValueForKey("ArchiveMasksRE"));
  EXPECT_THAT(PythonRead(), Not(HasSubstr("ArchiveMasksRE")));
}

TEST_F(DvShellExTest, FileReadBackByPlistlibWithPrivateMode)
{
  ASSERT_TRUE(DvShellExSetItemPos(siCompare, spMain));
  ASSERT_TRUE(DvShellExSetItemPos(siPatch, spSub));
  // The semicolon separates the entries and the quotes belong to them; the ampersand and angle
  // brackets need escaping in XML.
  ASSERT_TRUE(SetString("Viewers", "\"A & B\";\"<C>\""));
  EXPECT_EQ(PythonRead(), "Compare=1\nPatch=2\nViewers=['\"A & B\"', '\"<C>\"']\n");
  struct stat st{};
  ASSERT_EQ(stat(Path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // Nothing but the file is left beside it.
  EXPECT_EQ(TestFolderNames(Folder.File("duvessa-5")), std::vector<std::string>{"dvMenuIni.plist"});
}

TEST_F(DvShellExTest, ViewersAreTheComparingFileKindsInQuotes)
{
  DvShellExUpdateFeatures();
  const std::string viewers = GetString("Viewers");
  EXPECT_THAT(viewers, HasSubstr("\"Text Compare\""));
  EXPECT_THAT(viewers, Not(HasSubstr("Merge")));
  EXPECT_THAT(viewers, Not(HasSubstr("Folder")));
  EXPECT_THAT(PythonRead(), HasSubstr("Viewers="));
}

TEST_F(DvShellExTest, DamagedOrForeignFilesReadEmptyAndAreReplaced)
{
  std::filesystem::create_directories(Folder.File("duvessa-5"));
  for (const char* bytes : {"<plist><dict><key>Sync</key><integer>2</integer>",  // cut short
                            "<plist><array><string>x</string></array></plist>",    // no dictionary
                            "<html><dict><key>Sync</key><integer>2</integer></dict></html>", "\x01\x02garbage"}) {
    WriteTestFile(Path, bytes);
    EXPECT_EQ(DvShellExGetItemPos(siSync), spNone) << bytes;
    ASSERT_TRUE(DvShellExSetItemPos(siOpen, spSub));
    // Only Open may be there: the Sync entry still legible in some of the damaged texts must not
    // be carried over into the new file.
    EXPECT_EQ(PythonRead(), "Open=2\n") << bytes;
  }
  // A link in the file's place is not followed.
  const std::string target = Folder.File("elsewhere.plist");
  WriteTestFile(target, "<plist><dict><key>Sync</key><integer>2</integer></dict></plist>");
  // create_symlink fails when the path exists, and the loop's last pass left a file there.
  std::filesystem::remove(Path);
  std::filesystem::create_symlink(target, Path);
  // The link's target holds Sync as 2, so spSub here would mean that the link was followed.
  EXPECT_EQ(DvShellExGetItemPos(siSync), spNone);
}

TEST_F(DvShellExTest, WithoutIntegrationNothingIsSwitchedOrWritten)
{
  DvShellExSetEnabled(nullptr, false);  // already off: no switch
  EXPECT_EQ(Integration.Switches, 0);
  DvShellExSetEnabled(nullptr, true);
  DvShellExSetEnabled(nullptr, true);
  EXPECT_EQ(Integration.Switches, 1);
  EXPECT_TRUE(DvShellExEnabled());

  DvShellExSetIntegration(nullptr);
  EXPECT_FALSE(DvShellExExists());
  EXPECT_FALSE(DvShellExEnabled());
  DvShellExSetEnabled(nullptr, false);
  EXPECT_EQ(Integration.Switches, 1);
  DvShellExSetArchiveMasks("*.zip");
  DvShellExUpdateFeatures();
  // Switching did not create the options file earlier in this test either, so its absence covers
  // all the calls above.
  EXPECT_FALSE(std::filesystem::exists(Path));
}

TEST_F(DvShellExTest, AFileWhereTheFolderBelongsFailsTheWrite)
{
  WriteTestFile(Folder.File("duvessa-5"), "not a folder");
  // Cleared first, so that a value found afterwards comes from the failed write.
  errno = 0;
  EXPECT_FALSE(DvShellExSetItemPos(siSync, spSub));
  EXPECT_NE(errno, 0);
  EXPECT_EQ(ReadTestFile(Folder.File("duvessa-5")), "not a folder");
  EXPECT_EQ(DvShellExGetItemPos(siSync), spNone);
}

}  // namespace
