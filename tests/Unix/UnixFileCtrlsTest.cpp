/*
 * Builds small folders on disk, lists them through TDirectory and compares names, order, types and
 * client callbacks with what the files should give. The fixture's folder is made anew for every
 * test that uses it, and Names() turns a listing into one string, so a single comparison checks
 * both content and order. Settings go in before SetDir, which reads the folder. The later tests
 * check what a listing keeps when a folder is missing, unreadable or removed, and the path
 * helpers, which need no listing.
 */
#include "UnixFileCtrls.h"

#include "TestFiles.h"
#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A client that records what the listing told it.
class TRecordingClient : public IDirectoryClient {
public:
  // False keeps the entry out of the listing. The match is on the entry's own name, so refusing
  // "beta" still lets the link "todir" through although it points there.
  bool FileFound(TFileInfo& FileInfo) override { return FileInfo.SearchRec.Name != Refused; }
  void ListEnd() override { ++Ends; }
  // False stops a listing before it replaces anything, and ListEnd is then not called.
  bool ListStart() override { return Allow; }
  void DirectoryChanged(const std::string& NewDir) override { Dirs.push_back(NewDir); }
  void MaskChange(const std::string& NewMask) override { Masks.push_back(NewMask); }

  std::string Refused;
  bool Allow = true;
  int Ends = 0;
  std::vector<std::string> Dirs;
  std::vector<std::string> Masks;
};

// A folder with two folders (one hidden), files of three sizes, a hidden
// file, links to a file and to a folder, and a link to its own folder.
class UnixFileCtrlsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    VtCreateDir(F.File("beta"));
    VtCreateDir(F.File("Alpha"));
    VtCreateDir(F.File(".secret"));
    WriteTestFile(F.File("b.txt"), std::string(30, 'x'));
    WriteTestFile(F.File("a.log"), std::string(10, 'x'));
    WriteTestFile(F.File("C.txt"), std::string(20, 'x'));
    WriteTestFile(F.File(".hidden.txt"), "h");
    // The link texts are relative; RecordsAndTypes expects LinkTarget to hold the full path
    // instead.
    VtCreateSymlink("b.txt", F.File("tofile"));
    VtCreateSymlink("beta", F.File("todir"));
    // Points back to the folder being listed, so code that followed it downwards would not end.
    VtCreateSymlink(".", F.File("loop"));
  }

  static std::string Names(const TDirectory& D)
  {
    std::string s;
    // Joins with single spaces, which stays unambiguous only while no test file has a space in its
    // name.
    for (int i = 0; i < D.Count(); ++i) s += (i ? " " : "") + D.Files(i).SearchRec.Name;
    return s;
  }

  TTestFolder F;
};

TEST_F(UnixFileCtrlsTest, ListingTable)
{
  struct TCase {
    const char* Name;
    TFileType Type;
    bool Parent;
    const char* Mask;
    TSortMode Mode;
    TSortDirection Direction;
    const char* Expected;
  };
  const TFileType dirsOnly{ftDirectory};
  const TFileType dirsHidden{ftDirectory, ftHidden};
  const TFileType all{ftSystem, ftDirectory, ftNormal};
  // In "two masks", b.txt fits both "*.txt" and "b*", a.log fits neither, and .hidden.txt fits the
  // first but stays out because ftHidden is not asked for. Ignoring case puts b before C;
  // byte-wise, C (0x43) comes before b (0x62).
  const TCase cases[] = {
      // Never "."; ".." only with IncludeParentDir; links to folders are folders.
      {"folders", dirsOnly, false, "*", smNameCaseInsens, sdAscending, "Alpha beta loop todir"},
      {"parent", dirsOnly, true, "*", smNameCaseInsens, sdAscending, ".. Alpha beta loop todir"},
      {"hidden folder", dirsHidden, false, "*", smNameCaseInsens, sdAscending, ".secret Alpha beta loop todir"},
      // Each file once, even when both masks match it.
      {"two masks", TFileType{ftNormal}, false, "*.txt;b*", smNameCaseInsens, sdAscending, "b.txt C.txt"},
      {"byte-wise names", TFileType{ftNormal}, false, "*.txt", smName, sdAscending, "C.txt b.txt"},
      // Kinds, then names byte-wise.
      {"type", all, false, "*", smType, sdAscending, "Alpha beta loop todir C.txt a.log b.txt tofile"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new object for each row, so no setting carries over from the row before.
    TDirectory d(nullptr);
    d.SetFileType(c.Type);
    d.SetIncludeParentDir(c.Parent);
    d.SetMask(c.Mask);
    d.SetSortMode(c.Mode);
    d.SetSortDirection(c.Direction);
    d.SetDir(F.Path());
    EXPECT_EQ(Names(d), c.Expected);
  }
}

TEST(UnixFileCtrlsSort, FoldersFirstBySizeDescending)
{
  TTestFolder f;
  VtCreateDir(f.File("d1"));
  VtCreateDir(f.File("d2"));
  WriteTestFile(f.File("small"), "1");
  WriteTestFile(f.File("large"), "12345");
  WriteTestFile(f.File("middle"), "123");
  TDirectory d(nullptr);
  d.SetIncludeParentDir(false);
  d.SetSortMode(smSize);
  d.SetSortDirection(sdDescending);
  d.SetDir(f.Path());
  // Two folders and three files; with the parent entry left on, the indexes below would shift by
  // one.
  ASSERT_EQ(d.Count(), 5);
  // The descending direction reverses the files among themselves but does not move the folders
  // behind them.
  EXPECT_EQ(GetFileType(d.Files(0)), "Directory");
  EXPECT_EQ(GetFileType(d.Files(1)), "Directory");
  EXPECT_EQ(d.Files(2).SearchRec.Name + " " + d.Files(3).SearchRec.Name + " " + d.Files(4).SearchRec.Name,
            "small middle large");  // larger first, reversed
}

TEST_F(UnixFileCtrlsTest, RecordsAndTypes)
{
  TDirectory d(nullptr);
  d.SetFileType({ftDirectory, ftNormal, ftHidden});
  d.SetIncludeParentDir(false);
  d.SetDir(F.Path());
  struct TCase {
    const char* Name;
    const char* Type;
    bool Hidden;
    std::string Target;
  };
  const TCase cases[] = {
      {"todir", "Link to Directory", false, F.File("beta")},
      {"tofile", "Link to File", false, F.File("b.txt")},
      {"loop", "Link to Directory", false, VtExcludeTrailingPathDelimiter(F.Path())},
      {"beta", "Directory", false, ""},
      {".hidden.txt", "File", true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Points into the listing held by d, so d must not be read again while info is in use.
    TFileInfo* info = nullptr;
    for (int i = 0; i < d.Count(); ++i)
      if (d.Files(i).SearchRec.Name == c.Name) info = &d.Files(i);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(GetFileType(*info), c.Type);
    EXPECT_EQ(info->Props.Contains(fpHidden), c.Hidden);
    EXPECT_EQ(info->LinkTarget, c.Target);
    EXPECT_EQ(info->Path, F.Path());
    EXPECT_EQ(info->ImageIndex, -1);
  }
}

TEST_F(UnixFileCtrlsTest, ClientAndUnreadableFolder)
{
  TRecordingClient client;
  client.Refused = "beta";
  TDirectory d(&client);
  d.SetFileType({ftDirectory});
  d.SetDir(F.Path());
  // The parent entry shows without being asked for: IncludeParentDir is on by default.
  EXPECT_EQ(Names(d), ".. Alpha loop todir");
  EXPECT_EQ(client.Dirs, std::vector<std::string>{F.Path()});
  // Later checks compare with this count, since only a further completed listing matters, not how
  // many the setup took.
  const int ends = client.Ends;

  // A missing folder keeps the previous listing and still notifies.
  d.SetDir(F.File("missing"));
  EXPECT_EQ(Names(d), ".. Alpha loop todir");
  EXPECT_EQ(client.Dirs.back(), F.File("missing"));
  EXPECT_EQ(client.Ends, ends);
  // Root can read a folder whatever its mode, so the unreadable case can only be tested as another
  // user.
  if (geteuid() != 0) {
    chmod(F.File("Alpha").c_str(), 0);
    d.SetDir(F.File("Alpha"));
    EXPECT_EQ(Names(d), ".. Alpha loop todir");
    // Gives the access back so that the folder can be opened again.
    chmod(F.File("Alpha").c_str(), 0755);
  }

  // A listing the client stops changes nothing; AutoUpdate neither.
  client.Allow = false;
  d.SetMask("*.txt");
  EXPECT_EQ(client.Masks, std::vector<std::string>{"*.txt"});
  EXPECT_EQ(client.Ends, ends);
  d.SetAutoUpdate(true);
  EXPECT_EQ(Names(d), ".. Alpha loop todir");
}

TEST_F(UnixFileCtrlsTest, ListingOfAVanishedFolderIsEmpty)
{
  VtCreateDir(F.File("gone"));
  TDirectory d(nullptr);
  d.SetDir(F.Path());
  // Shows that there were entries to lose, so the zero at the end means something.
  ASSERT_GT(d.Count(), 0);
  // The folder goes after it was set: a re-read lists nothing of the old one.
  d.SetDir(F.File("gone"));
  VtRemoveDir(F.File("gone"));
  // Unlike SetDir on a missing folder, which keeps the old listing, this re-read empties it; even
  // ".." is gone.
  d.ListFiles(true);
  EXPECT_EQ(d.Count(), 0);
}

TEST_F(UnixFileCtrlsTest, AssignCopiesWithoutNotifying)
{
  TDirectory source(nullptr);
  source.SetFileType({ftDirectory});
  source.SetIncludeParentDir(false);
  source.SetSortDirection(sdDescending);
  source.SetDir(F.Path());
  TRecordingClient client;
  TDirectory dest(&client);
  dest.Assign(&source);
  // The reverse of Alpha, beta, loop, todir: the direction, the folder-only type and the missing
  // parent entry all came over from source.
  EXPECT_EQ(Names(dest), "todir loop beta Alpha");
  EXPECT_EQ(dest.Location(), F.Path());
  EXPECT_EQ(dest.Files(0).Path, F.Path());
  EXPECT_TRUE(client.Dirs.empty());
  // The copy ends one listing on the destination's client, though no folder change is reported.
  EXPECT_EQ(client.Ends, 1);
}

TEST(UnixFileCtrlsPaths, PathFunctions)
{
  struct TCase {
    const char* Path;
    bool Hidden;
    bool Relative;
    bool Root;
  };
  // One dotted part anywhere hides the path, as in "/home/.cache/x", but ".." does not count as
  // one. Paths starting with "~" or "$" are not relative, and an empty path counts as the root.
  const TCase cases[] = {
      {"/", false, false, true},       {"/home/.cache/x", true, false, false},
      {"/home/a/.b", true, false, false}, {"a/b", false, true, false},
      {"~/x", false, false, false},    {"$HOME", false, false, false},
      {"", false, false, true},        {"/a/../b", false, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(IsFileOrPathHidden(c.Path), c.Hidden);
    EXPECT_EQ(IsRelativePath(c.Path), c.Relative);
    EXPECT_EQ(IsDriveRoot(c.Path), c.Root);
  }
}

TEST(UnixFileCtrlsPaths, RootIsAVolume)
{
  EXPECT_TRUE(UnixMountPoints().count("/"));
  TSearchRec rec;
  // Relies on /proc being a mount point of its own, as on Linux; an ordinary folder below the root
  // would not carry fpVolume.
  ASSERT_TRUE(UnixFileSearchRec("/", "proc", rec));
  auto info = AllocFileInfo("/", rec);
  EXPECT_TRUE(info->Props.Contains(fpDir));
  EXPECT_TRUE(info->Props.Contains(fpVolume));
  EXPECT_EQ(info->DisplayName, "proc");
}

}  // namespace
