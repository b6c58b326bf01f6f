// The command line's requests without the program: which paths make a
// folder or a file comparison, the records the builders fill and hand to the
// window seam, and the launcher registration.
#include "DvAppHooks.h"
#include "DvCmdLine.h"
#include "DvCmdLineRequests.h"
#include "DvFileSessionHelpers.h"
#include "DvSessions.h"
#include "DvShellWindows.h"
#include "TestFiles.h"
#include "VfsArchiveZip.h"
#include "VfsManagerImpl.h"
#include "VfsSnapshot.h"
#include "VfsSnapshotWrite.h"
#include "VtFileAPIShell.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

// Records what the builders open instead of refusing it.
class TDvCmdLineRequestsWindows final : public TDvShellWindows {
public:
  bool Available() const override { return true; }
  int MainWindowCount() const override { return MainWindows; }
  void DirViewNew(const TDirSessionData& Data) override { Dirs.push_back(Data); }
  void FileViewNew(const TFileSessionData& Data) override { Files.push_back(Data); }
  void QuickCompareDialog(const TFileSessionData& Data) override { Dialogs.push_back(Data); }
  void Open(std::string_view Request) override { Others.emplace_back(Request); }

  std::vector<TDirSessionData> Dirs;
  std::vector<TFileSessionData> Files;
  std::vector<TFileSessionData> Dialogs;
  std::vector<std::string> Others;
  int MainWindows = 0;
};

class TDvCmdLineRequestsTest : public ::testing::Test {
protected:
  TDvCmdLineRequestsTest() { DvSetShellWindows(&Windows); }
  ~TDvCmdLineRequestsTest() override
  {
    DvSetShellWindows(nullptr);
    DvExitCodeConverterTable().clear();
  }

  void MakeFile(const std::string& Name, const std::string& Data = "x\n")
  {
    std::filesystem::create_directories(std::filesystem::path(Folder.File(Name)).parent_path());
    WriteTestFile(Folder.File(Name), Data);
  }
  void MakeDir(const std::string& Name) { std::filesystem::create_directories(Folder.File(Name)); }
  std::string P(const std::string& Name) const { return Folder.File(Name); }

  TDvRequestEnd File(const TDvCmdLineArgs& Args, const std::vector<std::string>& Paths)
  {
    TDvCmdLineRun run{Args};
    return DvCmdLineFileRequest(run, Paths);
  }

  TTestFolder Folder;
  TDvCmdLineRequestsWindows Windows;
};

TEST_F(TDvCmdLineRequestsTest, NormalizeFilesAndFolders)
{
  MakeFile("a.txt");
  MakeFile("holds/a.txt");
  MakeFile("b.txt");
  MakeDir("empty");
  struct TCase {
    std::vector<std::string> In, Out;
  };
  const std::vector<TCase> cases = {
      // The folder that holds the file's name gives it, in its own place.
      {{P("a.txt"), P("holds")}, {P("a.txt"), P("holds/a.txt")}},
      {{P("holds"), P("a.txt")}, {P("holds/a.txt"), P("a.txt")}},
      // It does not: every file becomes its folder.
      {{P("a.txt"), P("empty")}, {Folder.Path().substr(0, Folder.Path().size() - 1), P("empty")}},
      // A trailing "/" is a folder even when it does not exist.
      {{P("a.txt"), P("none/")}, {Folder.Path().substr(0, Folder.Path().size() - 1), P("none/")}},
      // Files only, folders only, or a missing path: nothing changes.
      {{P("a.txt"), P("b.txt")}, {P("a.txt"), P("b.txt")}},
      {{P("holds"), P("empty")}, {P("holds"), P("empty")}},
      {{P("a.txt"), P("missing")}, {P("a.txt"), P("missing")}},
      // An empty side and standard input keep their places.
      {{P("a.txt"), "", P("holds")}, {P("a.txt"), "", P("holds/a.txt")}},
      {{"stdin://", P("holds")}, {"stdin://", P("holds")}},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> paths = c.In;
    NormalizeCmdLinePaths(paths);
    EXPECT_EQ(paths, c.Out) << c.In[0] << " " << c.In[1];
  }
}

TEST_F(TDvCmdLineRequestsTest, ArchivesCountAsFolders)
{
  struct TKinds {
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  MakeFile("pack/in.txt", "zipped\n");
  const std::string zip = "cd " + Folder.Path() + " && zip -qr one.zip pack && cp one.zip two.zip";
  ASSERT_EQ(std::system(zip.c_str()), 0);
  MakeFile("plain.txt");

  std::vector<std::string> paths{P("one.zip"), P("two.zip")};
  NormalizeCmdLinePaths(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{P("one.zip"), P("two.zip")}));
  EXPECT_TRUE(VfsSpecsAreDirs(paths));
  EXPECT_TRUE(VfsSpecsAreDirs({P("plain.txt"), P("one.zip")}));
  // An archive's name counts as a folder, even of an archive not there: the
  // folder holds no "plain.txt", so the file becomes its folder.
  const std::string folder = Folder.Path().substr(0, Folder.Path().size() - 1);
  paths = {P("plain.txt"), P("none.zip")};
  NormalizeCmdLinePaths(paths);
  EXPECT_EQ(paths, (std::vector<std::string>{folder, P("none.zip")}));
}

TEST_F(TDvCmdLineRequestsTest, SpecsAreDirsOnlyForContainers)
{
  MakeFile("f.txt");
  MakeDir("d");
  EXPECT_TRUE(VfsSpecsAreDirs({}));
  EXPECT_TRUE(VfsSpecsAreDirs({P("f.txt"), P("d")}));
  EXPECT_FALSE(VfsSpecsAreDirs({P("f.txt"), P("f.txt")}));
  // What does not open does not count, and fails nothing.
  EXPECT_FALSE(VfsSpecsAreDirs({P("missing"), "", "stdin://"}));
}

TEST_F(TDvCmdLineRequestsTest, NormalizeKeepsEveryByteOfAName)
{
  const std::vector<std::string> names{"a b.txt", "q\"uote.txt", "x=y.txt", "bad\xff\xfe.txt",
                                       "$HOME",   "@x",          "~user.txt"};
  for (const std::string& name : names) {
    EXPECT_EQ(DvNormalizeCmdLinePath(P(name)), P(name)) << name;
    // Relative names start at the current folder.
    EXPECT_EQ(DvNormalizeCmdLinePath(name), VtGetCurrentDir() + "/" + name) << name;
  }
  EXPECT_EQ(DvNormalizeCmdLinePath(""), "");
  EXPECT_EQ(DvNormalizeCmdLinePath("stdin://"), "stdin://");
  EXPECT_EQ(DvNormalizeCmdLinePath("~/x.txt"), VtGetHomeDir("") + "/x.txt");
}

TEST_F(TDvCmdLineRequestsTest, LauncherRegistration)
{
  // No launcher and no window: the process's own exit code.
  {
    TDvCmdLineRun run{{"-x"}};
    TFileSessionData file;
    TDirSessionData dir;
    InitDvcliValues(run, file, dir);
    EXPECT_EQ(file.LauncherId, DvProcessExitCodeReceiver);
    EXPECT_EQ(dir.LauncherId, DvProcessExitCodeReceiver);
    EXPECT_TRUE(run.Registered);
    EXPECT_TRUE(DvExitCodeConverterTable().empty());
  }
  // A launcher: its converter is registered once, the first one kept.
  const TDvExitCodeConvertFunc first = [](std::int32_t Code) { return Code + 1; };
  const TDvExitCodeConvertFunc second = [](std::int32_t Code) { return Code + 2; };
  for (const TDvExitCodeConvertFunc converter : {first, second}) {
    const TDvCmdLineArgs args{"-dvcliwnd=4242"};
    TDvCmdLineRun run{args, converter};
    TFileSessionData file;
    TDirSessionData dir;
    InitDvcliValues(run, file, dir);
    EXPECT_EQ(file.LauncherId, 4242u);
    EXPECT_EQ(dir.LauncherId, 4242u);
  }
  ASSERT_EQ(DvExitCodeConverterTable().count(4242), 1u);
  EXPECT_EQ(DvExitCodeConverterTable()[4242], first);
  // A main window open without a launcher: nobody waits.
  Windows.MainWindows = 1;
  TDvCmdLineRun run{{}};
  TFileSessionData file;
  TDirSessionData dir;
  InitDvcliValues(run, file, dir);
  EXPECT_EQ(file.LauncherId, 0u);
}

TEST_F(TDvCmdLineRequestsTest, FolderRecord)
{
  struct TCase {
    TDvCmdLineArgs Args;
    std::vector<std::string> Paths;
    std::array<bool, 4> ReadOnly;
    bool Merge;
    std::string Center, Output;
  };
  const std::vector<TCase> cases = {
      {{"-ro"}, {"/l", "/r"}, {true, true, true, true}, false, "", ""},
      {{"-lro", "-ro3"}, {"/l", "/r"}, {true, false, true, false}, false, "", ""},
      // A merge keeps every read-only flag off.
      {{"-ro"}, {"/l", "/r", "/c"}, {}, true, "/c", ""},
      {{"-ro", "-center=/c"}, {"/l", "/r"}, {}, true, "/c", ""},
      {{"-ro", "-savetarget=/o"}, {"/l", "/r"}, {}, true, "", "/o"},
      {{"-ro", "-mergeoutput=/x/../Out.TXT"}, {"/l", "/r", "/c", "/o"}, {}, true, "/c", "/Out.TXT"},
      // Relative paths and values start at the current folder.
      {{"-center=c"}, {"l", "r"}, {}, true, VtGetCurrentDir() + "/c", ""},
  };
  for (const TCase& c : cases) {
    TDvCmdLineRun run{c.Args};
    Windows.Dirs.clear();
    EXPECT_EQ(DvCmdLineFolderRequest(run, c.Paths), dreClose);
    ASSERT_EQ(Windows.Dirs.size(), 1u);
    const TDirSessionData& data = Windows.Dirs[0];
    EXPECT_TRUE(data.Grouped);
    EXPECT_EQ(data.ReadOnly, c.ReadOnly) << c.Args[0];
    EXPECT_EQ(data.SessionClass == DirMergeSessionClass && data.SessionClass, c.Merge) << c.Args[0];
    EXPECT_EQ(data.Specs[dsCenter], c.Center);
    EXPECT_EQ(data.Specs[dsOutput], c.Output);
  }
  // Titles of every side; version-control specs only where a side is given.
  TDvCmdLineRun run{{"-title1=L", "-righttitle=R", "-title4=O", "-vcs1=v1", "-vcs3=v3", "-expandall", "-filters=*.c"}};
  Windows.Dirs.clear();
  DvCmdLineFolderRequest(run, {"/l", "/r"});
  const TDirSessionData& data = Windows.Dirs.at(0);
  EXPECT_EQ(data.Titles, (std::array<std::string, 4>{"L", "R", "", "O"}));
  EXPECT_EQ(data.VcsSpecs, (std::array<std::string, 4>{"v1", "", "", ""}));
  EXPECT_TRUE(data.ExpandAll);
  EXPECT_EQ(data.Filters, "*.c");
}

// Of a folder merge's two output options, the one given first names the
// output, whichever it is.
TEST_F(TDvCmdLineRequestsTest, FolderOutputFromTheFirstOutputOption)
{
  struct TCase {
    TDvCmdLineArgs Args;
    const char* Output;
  } cases[] = {
      {{"-savetarget=/s", "-mergeoutput=/m"}, "/s"},
      {{"-mergeoutput=/m", "-savetarget=/s"}, "/m"},
      {{"-SaveTarget=/s", "-x", "-mergeoutput=/m", "-savetarget=/t"}, "/s"},
  };
  for (const TCase& c : cases) {
    TDvCmdLineRun run{c.Args};
    Windows.Dirs.clear();
    DvCmdLineFolderRequest(run, {"/l", "/r"});
    ASSERT_EQ(Windows.Dirs.size(), 1u);
    EXPECT_EQ(Windows.Dirs[0].Specs[dsOutput], c.Output) << c.Args[0];
  }
}

TEST_F(TDvCmdLineRequestsTest, FileRecord)
{
  MakeFile("l.txt");
  MakeFile("r.txt");
  const std::vector<std::string> pair{P("l.txt"), P("r.txt")};
  // Two files that can be saved to: the Quick Compare dialog.
  EXPECT_EQ(File({"-ro"}, pair), dreClose);
  ASSERT_EQ(Windows.Dialogs.size(), 1u);
  EXPECT_EQ(Windows.Dialogs[0].ReadOnly, (TFileInBooleanArray{true, true, true}));
  EXPECT_TRUE(Windows.Files.empty());
  // With a window to embed in, or while a group is open: the view itself.
  File({"-embed=-5", "-favorleft", "-favorright", "-savetarget=/t"}, pair);
  ASSERT_EQ(Windows.Files.size(), 1u);
  EXPECT_EQ(static_cast<std::int64_t>(Windows.Files[0].ParentWindow), -5);
  EXPECT_EQ(Windows.Files[0].MergeFavorSide, mfsLeft);
  EXPECT_EQ(Windows.Files[0].SaveTargetSpec, "/t");
  EXPECT_FALSE(Windows.Files[0].Merge);  // a save target makes no merge
  DvCmdLineGroupedViewOpen = [] { return true; };
  File({"-favorright"}, pair);
  DvCmdLineGroupedViewOpen = nullptr;
  ASSERT_EQ(Windows.Files.size(), 2u);
  EXPECT_EQ(Windows.Files[1].MergeFavorSide, mfsRight);
  EXPECT_EQ(Windows.Dialogs.size(), 1u);
  // A merge: read-only options are ignored.
  File({"-ro", "-mergeoutput=/o"}, pair);
  ASSERT_EQ(Windows.Files.size(), 3u);
  EXPECT_TRUE(Windows.Files[2].Merge);
  EXPECT_EQ(Windows.Files[2].ReadOnly, (TFileInBooleanArray{}));
  EXPECT_EQ(Windows.Files[2].Specs[fsOutput], "/o");
  // One path that does not exist: the left side alone.
  File({}, {P("missing.txt")});
  ASSERT_EQ(Windows.Files.size(), 4u);
  EXPECT_TRUE(Windows.Files[3].LeftOnly);
  EXPECT_FALSE(Windows.Files[2].LeftOnly);
}

TEST_F(TDvCmdLineRequestsTest, EmbedMustBeANumber)
{
  for (const std::string value : {"x", "", "12x", "99999999999", "0x10"})
    EXPECT_THROW(File({"-embed=" + value}, {P("l"), P("r")}), EConvertError) << value;
  EXPECT_TRUE(Windows.Files.empty());
  EXPECT_TRUE(Windows.Dialogs.empty());
  EXPECT_TRUE(DvExitCodeConverterTable().empty());
}

TEST_F(TDvCmdLineRequestsTest, EditOpensOneViewPerPath)
{
  if (!TextEditSessionClass) GTEST_SKIP() << "the text kinds are not linked";
  EXPECT_EQ(File({"-edit"}, {"/a", "/b", "/c"}), dreClose);
  ASSERT_EQ(Windows.Files.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Windows.Files[i].SessionClass, TextEditSessionClass);
    EXPECT_EQ(Windows.Files[i].Specs[fsLeft], "/" + std::string(1, char('a' + i)));
    EXPECT_EQ(Windows.Files[i].LauncherId, 0u);  // no registration
  }
}

TEST_F(TDvCmdLineRequestsTest, HeadlessRefusesViews)
{
  DvSetShellWindows(nullptr);
  MakeFile("l.txt");
  TDvCmdLineRun run{{}};
  EXPECT_THROW(DvCmdLineFolderRequest(run, {P("l.txt"), P("l.txt")}), EDvNoWindow);
  EXPECT_THROW(File({}, {P("l.txt"), P("l.txt")}), EDvNoWindow);
}

TEST_F(TDvCmdLineRequestsTest, SnapshotAloneComparesWithItsFolder)
{
  struct TKind {
    int Index = VfsRegisterSnapshotKind();
    ~TKind() { VfsManager()->UnregisterArchiveResource(Index); }
  } kind;
  MakeFile("src/a.txt");
  {
    TJobContext context(nullptr);
    WriteSnapshot(&context, P("src"), P("s.dvss"), {});
    context.WaitFor();
    ASSERT_EQ(context.Status(), jcsSuccess) << context.ErrorMessage();
  }
  MakeFile("other.dvs", "not a snapshot");
  struct TCase {
    std::vector<std::string> Paths;
    std::string Right;
  };
  const std::vector<TCase> cases = {
      {{P("s.dvss")}, P("src")},
      // A snapshot that names no folder leaves the right side empty.
      {{P("other.dvs")}, ""},
      // Not alone, or not a snapshot's name: the sides as given.
      {{P("s.dvss"), P("src")}, P("src")},
      {{P("src/a.txt")}, ""},
  };
  for (const TCase& c : cases) {
    TDvCmdLineRun run{{}};
    Windows.Dirs.clear();
    DvCmdLineFolderRequest(run, c.Paths);
    ASSERT_EQ(Windows.Dirs.size(), 1u);
    EXPECT_EQ(Windows.Dirs[0].Specs[dsRight], c.Right) << c.Paths[0];
  }
}
