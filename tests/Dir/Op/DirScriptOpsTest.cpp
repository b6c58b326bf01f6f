// The script commands that change files, run through the engine on script
// files over real trees: copy, copyto, delete, rename, touch, sync and
// snapshot, checked by exit code, log lines and the trees' contents.
#include "DirScript.h"

#include "DirScriptTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "OpDelete.h"
#include "OpTestSupport.h"
#include "TestFiles.h"
#include "VfsSnapshot.h"
#include "VtScopeGuard.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// The clock the touch cases stamp with: whole seconds.
TVtTime DirScriptOpsClock() { return FileDateToVtTime(1600000000); }

}  // namespace

class DirScriptOps : public TDirScriptTest {
protected:
  std::string LoadLR() const { return "load " + Q("L") + " " + Q("R") + "\n"; }

  // L and R afresh, B and the trash gone: a.txt differs (left newer), d
  // holds a same file on both sides and a left orphan, e is an empty left
  // folder, ronly.txt a right orphan.
  void MakeTrees()
  {
    for (const char* rel : {"L", "R", "B", "data"}) std::filesystem::remove_all(Folder.File(rel));
    MakeFile("L/a.txt", "left", 100);
    MakeFile("R/a.txt", "right");
    MakeFile("L/d/b.txt", "b");
    MakeFile("R/d/b.txt", "b");
    MakeFile("L/d/lonly.txt", "lo");
    MakeDir("L/e");
    MakeFile("R/ronly.txt", "ro");
  }
  // Every item below the folder, sorted: "name/" for a folder, "name=content"
  // for a file; "" when the folder does not exist.
  std::string TreeText(const std::string& Rel) const
  {
    const std::filesystem::path root = Folder.File(Rel);
    if (!std::filesystem::exists(root)) return "";
    std::vector<std::string> items;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      const std::string rel = entry.path().lexically_relative(root).string();
      items.push_back(entry.is_directory() ? rel + "/" : rel + "=" + ReadTestFile(entry.path().string()));
    }
    std::sort(items.begin(), items.end());
    std::string text;
    for (const std::string& item : items) text += item + " ";
    return text;
  }
  // The names in the test's trash.
  std::vector<std::string> Trashed() const
  {
    const std::string files = Folder.File("data/Trash/files");
    return std::filesystem::exists(files) ? TestFolderNames(files) : std::vector<std::string>{};
  }

};

inline const std::string DirScriptOpsLeft = "a.txt=left d/ d/b.txt=b d/lonly.txt=lo e/ ";
inline const std::string DirScriptOpsRight = "a.txt=right d/ d/b.txt=b ronly.txt=ro ";

// Each command on the fixture trees: its exit code, a line of its log and
// what the left, right and target trees hold afterwards.
TEST_F(DirScriptOps, CommandsOnRealTrees)
{
  struct TCase {
    std::string Script;  // after the load
    int Code;
    std::string Logged;
    std::string Left = DirScriptOpsLeft, Right = DirScriptOpsRight, Backup = "", Trash = "";
  };
  const std::string unexpected = "Fatal Scripting Error: Unexpected argument(s) ";
  const std::vector<TCase> cases{
      // Nothing selected: an operation that does nothing (and, with no item
      // done, failed or skipped, has no summary line).
      {"copy left->right\n", 0, ">> copy left->right\nScript completed in "},
      {"expand all\nselect lt.newer.files\ncopy LEFT->RIGHT\n", 0, "Successfully copied 1 items.", DirScriptOpsLeft,
       "a.txt=left d/ d/b.txt=b ronly.txt=ro "},
      // The newer left a.txt is not replaced without a question.
      {"expand all\nselect rt.files\nmove rt->lt\n", 0, "", DirScriptOpsLeft + "ronly.txt=ro ", "a.txt=right d/ "},
      {"copy up\n", 106, unexpected + "\"up\""},
      // Right side only, into one folder.
      {"expand all\nselect files\ncopyto right " + Q("B") + "\n", 0, "", DirScriptOpsLeft, DirScriptOpsRight,
       "a.txt=right b.txt=b ronly.txt=ro "},
      // Relative folders kept, both sides.
      {"expand all\nselect orphans.files\ncopyto path:relative " + Q("B") + "\n", 0, "", DirScriptOpsLeft,
       DirScriptOpsRight, "d/ d/lonly.txt=lo ronly.txt=ro "},
      {"expand all\nselect orphans.files\nmoveto lt path:base " + Q("B") + "\n", 0, "",
       "a.txt=left d/ d/b.txt=b e/ ", DirScriptOpsRight, "d/ d/lonly.txt=lo "},
      {"copyto path:deep " + Q("B") + "\n", 106, unexpected + "\"path:deep\""},
      {"copyto left right all " + Q("B") + "\n", 106, "Fatal Scripting Error: Too many arguments"},
      {"expand all\nselect lt.orphans.files\ndelete recyclebin=no left\n", 0, "", "a.txt=left d/ d/b.txt=b e/ "},
      {"expand all\nselect rt.orphans.files\ndelete rt\n", 0, "", DirScriptOpsLeft, "a.txt=right d/ d/b.txt=b ", "",
       "ronly.txt "},
      {"delete left right\n", 106, unexpected + "\"left\""},
      {"delete recyclebin=maybe left\n", 106, unexpected + "\"recyclebin=maybe\""},
      {"select files\nrename *.old\n", 0, "", "a.old=left d/ d/b.txt=b d/lonly.txt=lo e/ ",
       "a.old=right d/ d/b.txt=b ronly.old=ro "},
      {"select rt.files\nrename REGEXPR ^r R_\n", 0, "", DirScriptOpsLeft, "R_only.txt=ro a.txt=right d/ d/b.txt=b "},
      {"rename regexpr a\n", 106, "Fatal Scripting Error: Not enough arguments"},
      {"rename regexpr a b c\n", 106, "Fatal Scripting Error: Too many arguments"},
      {"rename regex a b\n", 106, unexpected + "\"regex\""},
      {"touch left\n", 106, unexpected + "\"left\""},
      {"touch up:now\n", 106, unexpected + "\"up:now\""},
      {"expand all\nsync create-empty mirror:left->right\n", 0, "Successfully synchronized", DirScriptOpsLeft,
       DirScriptOpsLeft, "", "ronly.txt "},
      // Visible rows only: d stays collapsed, and no folder is made.
      {"sync visible update:all\n", 0, "", "a.txt=left d/ d/b.txt=b d/lonly.txt=lo e/ ronly.txt=ro ",
       "a.txt=left d/ d/b.txt=b ronly.txt=ro "},
      {"expand all\nsynch update:rt->lt\n", 0, "", "a.txt=left d/ d/b.txt=b d/lonly.txt=lo e/ ronly.txt=ro "},
      {"sync create-empty foo update:all\n", 106, unexpected + "\"foo\""},
      {"sync mirror:up\n", 106, unexpected + "\"mirror:up\""},
      {"sync both:all\n", 106, unexpected + "\"both:all\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    MakeTrees();
    EXPECT_EQ(Run(LoadLR() + c.Script), c.Code) << LogText();
    EXPECT_THAT(LogText(), HasSubstr(c.Logged));
    EXPECT_EQ(TreeText("L"), c.Left);
    EXPECT_EQ(TreeText("R"), c.Right);
    EXPECT_EQ(TreeText("B"), c.Backup);
    std::string trash;
    for (const std::string& name : Trashed()) trash += name + " ";
    EXPECT_EQ(trash, c.Trash);
  }
}

// A mirror leaves the right side equal to the left, empty folders made.
TEST_F(DirScriptOps, AMirrorLeavesNothingForRsync)
{
  MakeTrees();
  ASSERT_EQ(Run(LoadLR() + "sync create-empty mirror:left->right\n"), 0) << LogText();
  EXPECT_EQ(TestShellOutput("rsync -rcn --delete -i '" + Folder.File("L") + "/' '" + Folder.File("R") + "/' 2>&1"), "");
  EXPECT_TRUE(std::filesystem::is_directory(Folder.File("R/e")));
}

// A mirror by content compares the rows it acts on, whether or not their
// folders were opened: a file changed at equal size and time is copied, as
// rsync -c finds it; one whose comparison fails is a failed item, never same.
TEST_F(DirScriptOps, AContentMirrorComparesUnopenedFolders)
{
  const auto makeTrees = [this] {
    for (const char* rel : {"L", "R"}) std::filesystem::remove_all(Folder.File(rel));
    MakeFile("L/top.txt", "same");
    MakeFile("R/top.txt", "same");
    MakeFile("L/sub/c.txt", "left");
    MakeFile("R/sub/c.txt", "rite");
  };
  const std::string rsync = "rsync -rcn --delete -i '" + Folder.File("L") + "/' '" + Folder.File("R") + "/' 2>&1";
  for (const std::string& expand : {std::string(), std::string("expand all\n")}) {
    SCOPED_TRACE(expand);
    makeTrees();
    ASSERT_THAT(TestShellOutput(rsync), HasSubstr("sub/c.txt"));
    EXPECT_EQ(Run(LoadLR() + "criteria binary\n" + expand + "sync create-empty mirror:left->right\n"), 0) << LogText();
    EXPECT_EQ(TestShellOutput(rsync), "");
    EXPECT_EQ(TreeText("R"), "sub/ sub/c.txt=left top.txt=same ");
  }

  // Root reads anything: the run is made as user nobody, who may write the
  // test's folders but not read the locked file.
  makeTrees();
  ASSERT_NO_FATAL_FAILURE(OpenFolderToAll());
  ASSERT_EQ(::chmod(Folder.File("L/sub/c.txt").c_str(), 0), 0);
  const int code = [&] {
    const TTestAsNobody nobody;
    return Run(LoadLR() + "criteria binary\nsync recyclebin=no mirror:left->right\n");
  }();
  ::chmod(Folder.File("L/sub/c.txt").c_str(), 0644);
  EXPECT_EQ(code, 104) << LogText();
  EXPECT_THAT(LogText(), HasSubstr(Folder.File("L/sub/c.txt") + " could not be compared"));
  EXPECT_EQ(TreeText("R"), "sub/ sub/c.txt=rite top.txt=same ");
}

// sync deletes to the trash as the delete dialog remembers (on by default);
// "recyclebin=no" deletes permanently, "recyclebin=yes" to the trash again.
TEST_F(DirScriptOps, SyncDeletesToTheTrashUnlessTold)
{
  struct TCase {
    std::string Words;
    bool Remembered;
    bool Trashed;
  };
  for (const TCase& c : {TCase{"", true, true}, TCase{"recyclebin=no ", true, false}, TCase{"", false, false},
                         TCase{"recyclebin=yes ", false, true}}) {
    SCOPED_TRACE(c.Words + (c.Remembered ? "remembered" : "not remembered"));
    MakeTrees();
    GetInstance<TOpDeleteState>(*StateManager).SetUseRecycleBin(c.Remembered);
    ASSERT_EQ(Run(LoadLR() + "sync " + c.Words + "mirror:left->right\n"), 0) << LogText();
    EXPECT_FALSE(std::filesystem::exists(Folder.File("R/ronly.txt")));
    EXPECT_EQ(Trashed(), c.Trashed ? std::vector<std::string>{"ronly.txt"} : std::vector<std::string>{});
    EXPECT_EQ(std::filesystem::exists(Folder.File("data/Trash/info/ronly.txt.trashinfo")), c.Trashed);
  }
}

// touch: a side and "now" or a time stamps that side's selected items; a
// direction gives the target the source's times.
TEST_F(DirScriptOps, TouchStampsTheChosenSides)
{
  DirScriptClockHook = DirScriptOpsClock;
  const auto restore = VtOnScopeExit([] { DirScriptClockHook = nullptr; });
  const auto mtime = [this](const std::string& Rel) {
    struct stat st {};
    EXPECT_EQ(::stat(Folder.File(Rel).c_str(), &st), 0) << Rel;
    return static_cast<std::int64_t>(st.st_mtime);
  };
  const std::int64_t now = 1600000000;
  const std::int64_t then = VtTimeToFileDate(VtEncodeDateTime(2020, 1, 2, 3, 4, 5, 0));
  const std::int64_t leftA = DirTestBaseTime + 100, rightA = DirTestBaseTime;
  const std::int64_t base = DirTestBaseTime;
  struct TCase {
    std::string Arg;
    std::int64_t LeftA, RightA, RightOnly;
  };
  for (const TCase& c : {TCase{"left:now", now, rightA, base}, TCase{"all:NOW", now, now, now},
                         TCase{"rt:2020-01-02T03:04:05", leftA, then, then}, TCase{"left->right", leftA, leftA, base},
                         TCase{"rt->lt", rightA, rightA, base}}) {
    SCOPED_TRACE(c.Arg);
    MakeTrees();
    ASSERT_EQ(Run(LoadLR() + "select files\ntouch " + c.Arg + "\n"), 0) << LogText();
    EXPECT_EQ(mtime("L/a.txt"), c.LeftA);
    EXPECT_EQ(mtime("R/a.txt"), c.RightA);
    EXPECT_EQ(mtime("R/ronly.txt"), c.RightOnly);
    // Not selected: unchanged.
    EXPECT_EQ(mtime("L/d/b.txt"), base);
  }
}

// The sync's refusals stop the script as spec errors with nothing changed;
// a source file that cannot be read fails only itself.
TEST_F(DirScriptOps, SyncRefusalsAndFailedItems)
{
  MakeTrees();
  MakeDir("E");
  EXPECT_EQ(Run("load " + Q("E") + " " + Q("R") + "\nsync mirror:left->right\n"), 107);
  EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: " + Folder.File("E") + " holds nothing"));
  EXPECT_EQ(TreeText("R"), DirScriptOpsRight);
  EXPECT_THAT(Trashed(), IsEmpty());

  // Root reads anything: the run is made as user nobody, who may write the
  // test's folders but not read the locked file.
  MakeTrees();
  ASSERT_NO_FATAL_FAILURE(OpenFolderToAll());
  ASSERT_EQ(::chmod(Folder.File("L/a.txt").c_str(), 0), 0);
  const int code = [&] {
    const TTestAsNobody nobody;
    return Run(LoadLR() + "expand all\nsync recyclebin=no mirror:left->right\n");
  }();
  ::chmod(Folder.File("L/a.txt").c_str(), 0644);
  EXPECT_EQ(code, 104) << LogText();
  EXPECT_THAT(LogText(), HasSubstr("Failed to synchronize 1 items."));
  EXPECT_EQ(TreeText("R"), "a.txt=right d/ d/b.txt=b d/lonly.txt=lo ");
}

// snapshot: the left base folder with checksums, to the named file; opened
// as a folder it holds the left tree. A snapshot that cannot be written is
// a spec error.
TEST_F(DirScriptOps, SnapshotOfTheLeftSide)
{
  const int snapshotKind = VfsRegisterSnapshotKind();
  const auto unregister = VtOnScopeExit([&] {
    Engine.reset();
    VfsManager()->UnregisterArchiveResource(snapshotKind);
  });
  MakeTrees();
  MakeDir("snap");
  ASSERT_EQ(Run(LoadLR() + "snapshot left output:" + Q("snap/base") + " save-crc include-empty unknown-word\n"), 0)
      << LogText();
  ASSERT_TRUE(std::filesystem::exists(Folder.File("snap/base.dvss")));
  // Compared by CRC with the left tree: the rows, each marked when it is not
  // on both sides or its files differ.
  const auto rows = [this](const std::string& Snapshot) {
    EXPECT_EQ(Run("load " + Q("L") + " " + Q(Snapshot) + "\nexpand all\nselect files\ncompare crc\n"), 0) << LogText();
    std::vector<std::string> result;
    TDirTree& tree = Engine->Session().Tree();
    for (PVtNode node = tree.Next(true, nullptr); node; node = tree.Next(true, node)) {
      if (node == tree.Root()) continue;
      const bool both = tree.GetExists2(node, dsLeft) && tree.GetExists2(node, dsRight);
      const bool same = tree.GetIsFolder(node) || tree.GetStatus(node) == dcsSame;
      result.push_back(DirTestRelPath(tree, node) + (both && same ? "" : " differs"));
    }
    return result;
  };
  EXPECT_THAT(rows("snap/base.dvss"), UnorderedElementsAre("a.txt", "d", "d/b.txt", "d/lonly.txt", "e"));

  // The session's filters apply unless "no-filters" is given.
  ASSERT_EQ(Run(LoadLR() + "filter -lonly.txt\nsnapshot include-empty left output:" + Q("snap/f") +
                "\nsnapshot include-empty no-filters lt output:" + Q("snap/n") + "\n"),
            0)
      << LogText();
  EXPECT_THAT(rows("snap/f.dvss"), UnorderedElementsAre("a.txt", "d", "d/b.txt", "d/lonly.txt differs", "e"));
  EXPECT_THAT(rows("snap/n.dvss"), UnorderedElementsAre("a.txt", "d", "d/b.txt", "d/lonly.txt", "e"));

  MakeFile("file", "not a folder");
  EXPECT_EQ(Run(LoadLR() + "snapshot left output:" + Q("file/sub/s.dvss") + "\n"), 107);
  EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Unable to write snapshot\n"));
  EXPECT_EQ(Run(LoadLR() + "snapshot path:" + Q("missing") + " output:" + Q("snap/m.dvss") + "\n"), 107);
  EXPECT_FALSE(std::filesystem::exists(Folder.File("snap/m.dvss")));
}
