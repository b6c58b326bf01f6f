// Folder comparisons of real trees from end to end through the headless
// driver: the rows that are not the same equal what rsync would transfer or
// delete (by size and time) and what diff -rq reports (by content); links,
// letter case, normalisation, names that are not UTF-8 and unreadable
// folders have cases of their own.
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirRules.h"
#include "DirSession.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::time_t DirE2EBaseTime = 1700000000;

}  // namespace

class TDirEndToEndTest : public TJobsTest {
public:  // the cases' tables build their trees through these
  std::string Left() const { return Folder.File("A"); }
  std::string Right() const { return Folder.File("B"); }

  // A file below the test folder ("A/sub/x"), folders made as needed,
  // modified Offset seconds after the base time.
  void File(const std::string& Rel, const std::string& Content, int Offset = 0)
  {
    const std::string path = Folder.File(Rel);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteTestFile(path, Content);
    Stamp(Rel, Offset);
  }
  void Dir(const std::string& Rel) { std::filesystem::create_directories(Folder.File(Rel)); }
  void Link(const std::string& Rel, const std::string& Target)
  {
    std::filesystem::create_directories(std::filesystem::path(Folder.File(Rel)).parent_path());
    ASSERT_EQ(::symlink(Target.c_str(), Folder.File(Rel).c_str()), 0);
  }
  void Stamp(const std::string& Rel, int Offset)
  {
    const timespec times[2] = {{DirE2EBaseTime + Offset, 0}, {DirE2EBaseTime + Offset, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Folder.File(Rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }

  // Loads A against B in Mode; the driver stays for the case to read.
  std::vector<std::string> Compare(TDirPeerMode Mode, const std::function<void(TDirDriver&)>& Setup = {})
  {
    Driver = std::make_unique<TDirDriver>();
    Driver->SetSpecs(Left(), Right());
    DirSetPeerRules(Driver->Rules(), Mode);
    if (Setup) Setup(*Driver);
    EXPECT_TRUE(Driver->Run(30000)) << "the load did not end";
    return DirDriverDiffList(Driver->Rows());
  }

  // The driver's row of Path.
  TDirDriverRow Row(const std::string& Path) const
  {
    for (const TDirDriverRow& row : Driver->Rows())
      if (row.Path == Path) return row;
    ADD_FAILURE() << "no row " << Path;
    return {};
  }

  // By size and time against rsync, by both content kinds against diff -rq;
  // each peer must agree with the list the case expects too.
  void CheckAgainstPeers(const std::vector<std::string>& BySizeAndTime, const std::vector<std::string>& ByContent)
  {
    const std::vector<std::string> rsync = DirRsyncList(Left(), Right());
    const std::vector<std::string> diff = DirDiffList(Left(), Right());
    EXPECT_EQ(DirListText(rsync), DirListText(DirCollapseList(BySizeAndTime))) << "rsync";
    EXPECT_EQ(DirListText(diff), DirListText(DirCollapseList(ByContent))) << "diff -rq";
    EXPECT_EQ(DirListText(Compare(TDirPeerMode::SizeAndTime)), DirListText(rsync)) << "by size and time\n"
                                                                                   << Driver->LogText();
    EXPECT_EQ(Driver->JobStatus(), jcsSuccess);
    for (TDirPeerMode mode : {TDirPeerMode::Binary, TDirPeerMode::CRC32}) {
      EXPECT_EQ(DirListText(Compare(mode)), DirListText(diff))
          << (mode == TDirPeerMode::Binary ? "binary" : "CRC-32") << "\n" << Driver->LogText();
      EXPECT_EQ(Driver->JobStatus(), jcsSuccess);
    }
  }

  TTestFolder Folder;
  std::unique_ptr<TDirDriver> Driver;
};

// ---------------------------------------------------------------------------
// Tree pairs against the peers

struct TDirE2ECase {
  const char* Name;
  std::function<void(TDirEndToEndTest&)> Make;
  std::vector<std::string> BySizeAndTime;
  std::vector<std::string> ByContent;
};

TEST_F(TDirEndToEndTest, TreePairsAgreeWithRsyncAndDiff)
{
  const std::vector<TDirE2ECase> cases = {
      {"equal trees",
       [](TDirEndToEndTest& T) {
         for (const char* side : {"A", "B"}) {
           T.File(std::string(side) + "/top.txt", "top");
           T.File(std::string(side) + "/sub/mid.txt", "middle", 5);
           T.File(std::string(side) + "/sub/deep/er/low.txt", "", 9);
         }
       },
       {},
       {}},
      {"one-sided files and folders at several depths",
       [](TDirEndToEndTest& T) {
         for (const char* side : {"A", "B"}) T.File(std::string(side) + "/sub/deep/both.txt", "both");
         T.File("A/left.txt", "l");
         T.File("A/sub/deep/left2.txt", "l2");
         T.File("B/sub/right.txt", "r");
         T.File("B/sub/deep/right3.txt", "r3");
         T.File("A/lfolder/x.txt", "x");
         T.File("A/lfolder/inner/y.txt", "y");
         T.File("B/sub/rfolder/deeper/z.txt", "z");
         T.Dir("A/sub/deep/lempty");
       },
       {"L left.txt", "L lfolder/", "L sub/deep/left2.txt", "L sub/deep/lempty/", "R sub/deep/right3.txt",
        "R sub/rfolder/", "R sub/right.txt"},
       {"L left.txt", "L lfolder/", "L sub/deep/left2.txt", "L sub/deep/lempty/", "R sub/deep/right3.txt",
        "R sub/rfolder/", "R sub/right.txt"}},
      {"same size and time, other content",
       [](TDirEndToEndTest& T) {
         T.File("A/sub/same.txt", "abcdef", 7);
         T.File("B/sub/same.txt", "abcXef", 7);
         T.File("A/sized.txt", "abc", 7);
         T.File("B/sized.txt", "abcd", 7);
       },
       {"D sized.txt"},
       {"D sized.txt", "D sub/same.txt"}},
      {"times 1 s and 3 s apart",
       [](TDirEndToEndTest& T) {
         T.File("A/one.txt", "same", 0);
         T.File("B/one.txt", "same", 1);
         T.File("A/sub/three.txt", "same", 3);
         T.File("B/sub/three.txt", "same", 0);
         T.File("A/sub/threeother.txt", "same", 0);
         T.File("B/sub/threeother.txt", "emas", 3);
       },
       {"D sub/three.txt", "D sub/threeother.txt"},
       {"D sub/threeother.txt"}},
      {"empty folders",
       [](TDirEndToEndTest& T) {
         T.Dir("A/empty");
         T.Dir("B/empty");
         T.Dir("A/sub/lonly");
         T.Dir("B/ronly/nested");
         T.File("A/sub/f.txt", "f");
         T.File("B/sub/f.txt", "f");
       },
       {"L sub/lonly/", "R ronly/"},
       {"L sub/lonly/", "R ronly/"}},
  };
  for (const TDirE2ECase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::filesystem::remove_all(Left());
    std::filesystem::remove_all(Right());
    Dir("A");
    Dir("B");
    c.Make(*this);
    CheckAgainstPeers(c.BySizeAndTime, c.ByContent);
  }
}

TEST_F(TDirEndToEndTest, GeneratedTreesAgreeWithRsyncAndDiff)
{
  TDirGenOptions options;
  options.Seed = 30;
  DirGenerateTrees(Left(), Right(), options);
  const std::vector<std::string> rsync = DirRsyncList(Left(), Right());
  // Every kind of difference the generator makes is there.
  EXPECT_GE(rsync.size(), 3u + 3 + 3 + 1 + 1);
  const std::vector<std::string> diff = DirDiffList(Left(), Right());
  EXPECT_EQ(diff.size(), rsync.size() + 3) << "diff also finds the changes at equal size and time";
  CheckAgainstPeers(rsync, diff);
}

// ---------------------------------------------------------------------------
// Cases of their own

TEST_F(TDirEndToEndTest, LinksCompareByTheirTargets)
{
  for (const char* side : {"A", "B"}) File(std::string(side) + "/t.txt", "target");
  Link("A/same", "t.txt");
  Link("B/same", "t.txt");
  Link("A/other", "t.txt");
  Link("B/other", "u.txt");
  Link("A/lonely", "t.txt");
  Link("A/dirlink", ".");
  Link("B/dirlink", ".");
  Compare(TDirPeerMode::SizeAndTime);
  EXPECT_EQ(Row("same").Status, dcsSame);
  EXPECT_EQ(Row("other").Status, dcsConflict);
  EXPECT_EQ(Row("lonely").Status, dcsLeftAdded);
  // A link to a folder is a row of its own, never entered.
  EXPECT_FALSE(Row("dirlink").Folder);
  EXPECT_EQ(Row("dirlink").Status, dcsSame);
  EXPECT_EQ(Driver->JobStatus(), jcsSuccess);
}

TEST_F(TDirEndToEndTest, NamesNotUtf8AgreeWithRsyncAndDiff)
{
  const std::string ff = "\xFF", fe = "na\xFEme";
  File("A/" + ff + ".txt", "same");
  File("B/" + ff + ".txt", "same");
  File("A/sub/" + fe, "left");
  File("B/sub/" + fe, "right");
  File("A/" + ff + "dir/x", "x");
  File("B/sub/only" + ff, "r");
  const std::vector<std::string> expected = {"L " + ff + "dir/", "D sub/" + fe, "R sub/only" + ff};
  CheckAgainstPeers(expected, expected);
}

TEST_F(TDirEndToEndTest, CaseAndNormalisationVariants)
{
  // "é" composed on the left, decomposed on the right; "Readme" against
  // "README".
  const std::string composed = "caf\xC3\xA9.txt", decomposed = "cafe\xCC\x81.txt";
  File("A/" + composed, "coffee");
  File("B/" + decomposed, "coffee");
  File("A/Readme.txt", "read");
  File("B/README.txt", "read");
  File("A/both.txt", "b");
  File("B/both.txt", "b");
  // The peers see four one-sided files.
  const std::vector<std::string> peers =
      DirCollapseList({"R README.txt", "L Readme.txt", "L " + composed, "R " + decomposed});
  EXPECT_EQ(DirListText(DirRsyncList(Left(), Right())), DirListText(peers));
  EXPECT_EQ(DirListText(DirDiffList(Left(), Right())), DirListText(peers));
  // The two forms of one name share a row; names that differ in letter case
  // are two files on a store that tells them apart, as for the peers.
  const std::vector<std::string> ours = DirCollapseList({"R README.txt", "L Readme.txt"});
  EXPECT_EQ(DirListText(Compare(TDirPeerMode::SizeAndTime)), DirListText(ours));
  EXPECT_EQ(Driver->Rows().size(), 4u);
  EXPECT_EQ(Row(composed).Status, dcsSame);
  EXPECT_EQ(DirListText(Compare(TDirPeerMode::Binary)), DirListText(ours));
  // Without normalised alignment the two forms are two rows.
  Compare(TDirPeerMode::SizeAndTime,
          [](TDirDriver& D) { D.Rules().SetBools(TDirRules::ipNormalizedAlignment, false); });
  EXPECT_EQ(Row(composed).Status, dcsLeftAdded);
  EXPECT_EQ(Row(decomposed).Status, dcsRightAdded);
}

// A folder the process may not list is an open error on its row and fails
// the load (jcsError); the rest is compared. Root reads every folder, so a
// root run repeats the case as the user nobody.
TEST_F(TDirEndToEndTest, UnreadableSubfolderIsAnOpenError)
{
  if (::geteuid() == 0) {
    ASSERT_EQ(std::getenv("DIR_E2E_AS_NOBODY"), nullptr) << "the user did not change";
    TMemoryStream out;
    TVtConsoleRunOptions options;
    options.StdOut = &out;
    options.StdErr = &out;
    options.RaiseOnError = false;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const TVtProcessExit exit = VtRunConsoleArgv(
        // A sharded run's settings would leave the case out of the child's shard.
        {"env", "-u", "GTEST_SHARD_INDEX", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_STATUS_FILE",
         "DIR_E2E_AS_NOBODY=1", "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", self,
         "--gtest_filter=TDirEndToEndTest.UnreadableSubfolderIsAnOpenError"},
        options);
    const std::string text(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
    EXPECT_EQ(exit.ShellStatus(), 0) << text;
    EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
    return;
  }
  File("A/open/x.txt", "x");
  File("B/open/x.txt", "longer");
  File("A/closed/secret.txt", "s");
  File("B/closed/secret.txt", "s");
  ASSERT_EQ(::chmod(Folder.File("A/closed").c_str(), 0), 0);
  Compare(TDirPeerMode::SizeAndTime);
  ::chmod(Folder.File("A/closed").c_str(), 0755);
  EXPECT_TRUE(Row("closed/").OpenError) << DirListText(DirDriverDiffList(Driver->Rows()));
  EXPECT_EQ(Row("open/x.txt").Status, dcsConflict);
  EXPECT_EQ(Driver->JobStatus(), jcsError);
  EXPECT_NE(Driver->LogText().find("closed"), std::string::npos) << Driver->LogText();
}
