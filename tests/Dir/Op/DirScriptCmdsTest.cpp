// The script commands that prepare the engine's session, run through the
// engine on script files over real trees: load, criteria, filter, select,
// expand, collapse and compare, with their exit codes and log lines.
#include "DirScript.h"

#include "DirFilters.h"
#include "DirRules.h"
#include "DirScriptTestSupport.h"
#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DvLog.h"
#include "DvSessionManager.h"
#include "OpTestSupport.h"
#include "TestFiles.h"
#include "VtMapTree.h"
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

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;

class DirScriptCmds : public TDirScriptTest {
protected:
  std::string LoadLR() const { return "load " + Q("L") + " " + Q("R") + "\n"; }

  TDirSession& ESession() const { return Engine->Session(); }
  TDirTree& ETree() const { return Engine->Session().Tree(); }
  TDirRules& ERules() const { return Engine->Session().GetRules(); }
  TDirFilters& EFilters() const { return *Engine->Session().GetFilters(); }

  // The row at a relative path ("a/b") of the engine's tree; nullptr when none.
  PVtNode Row(const std::string& Rel) const
  {
    for (PVtNode node = ETree().Next(true, nullptr); node; node = ETree().Next(true, node))
      if (node != ETree().Root() && DirTestRelPath(ETree(), node) == Rel) return node;
    return nullptr;
  }
  // Every row with a selection, as "path:LR", in tree order.
  std::vector<std::string> Selection() const
  {
    std::vector<std::string> rows;
    for (PVtNode node = ETree().Next(true, nullptr); node; node = ETree().Next(true, node)) {
      const TVtSides sides = ETree().GetSelected(node);
      if (node == ETree().Root() || sides.Empty()) continue;
      rows.push_back(DirTestRelPath(ETree(), node) + ":" + (sides.Contains(vtsLeft) ? "L" : "") +
                     (sides.Contains(vtsRight) ? "R" : ""));
    }
    return rows;
  }
  bool Built(const std::string& Rel) const
  {
    PVtNode node = Row(Rel);
    return node && ETree().GetFlag(node, dirFlagBuilt);
  }
  bool Expanded(const std::string& Rel) const
  {
    PVtNode node = Row(Rel);
    return node && TVtMapTree::Expanded(node);
  }

};

// The saved-session store of a test, in its settings folder.
class DirScriptCmdsSessions : public DirScriptCmds {
protected:
  DirScriptCmdsSessions()
  {
    Sessions = std::make_unique<TSessionManager>();
    Sessions->LoadGlobal();
    DvSetSessionManager(Sessions.get());
  }
  ~DirScriptCmdsSessions() override
  {
    Engine.reset();
    DvSetSessionManager(nullptr);
  }
  std::unique_ptr<TSessionManager> Sessions;
};

// load by folders: one folder keeps the right side; create: makes a missing
// folder, and one that cannot be made is a spec error; a missing base folder
// is one too; words a load does not take are syntax errors.
TEST_F(DirScriptCmds, LoadByFolders)
{
  MakeFile("L/a.txt", "a");
  MakeFile("L2/b.txt", "b");
  MakeFile("R/a.txt", "a");
  MakeFile("file", "not a folder");
  struct TCase {
    std::string Script;
    int Code;
    std::string Logged;  // a line of the log
  };
  const std::vector<TCase> cases{
      {LoadLR() + "load " + Q("L2") + "\n", 0,
       "Load comparison: " + Folder.File("L2") + " <-> " + Folder.File("R")},
      {"load create:right " + Q("L") + " " + Q("new/deeper") + "\n", 0,
       "Load comparison: " + Folder.File("L") + " <-> " + Folder.File("new/deeper")},
      {"load create:rt " + Q("L") + " " + Q("file/sub") + "\n", 107, "Fatal Scripting Error: Unable to load base folder"},
      {"load " + Q("L") + " " + Q("missing") + "\n", 107,
       "Load comparison: " + Folder.File("L") + " <-> " + Folder.File("missing") +
           "\nFatal Scripting Error: Unable to load base folder " + Folder.File("missing") + ": it does not exist"},
      {"load create:up " + Q("L") + " " + Q("R") + "\n", 106, "Fatal Scripting Error: Unexpected argument(s) \"create:up\""},
      {"load " + Q("L") + " " + Q("R") + " " + Q("L2") + "\n", 106, "Fatal Scripting Error: Too many arguments"},
      {"load create:all\n", 106, "Fatal Scripting Error: Not enough arguments"},
      {"load <DEFAULT> " + Q("L") + "\n", 106, "Fatal Scripting Error: Too many arguments"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    EXPECT_EQ(Run(c.Script), c.Code);
    EXPECT_THAT(LogText(), HasSubstr(c.Logged + "\n"));
  }
  EXPECT_TRUE(std::filesystem::is_directory(Folder.File("new/deeper")));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("file/sub")));
}

// A base folder that does not load is named with what is wrong with it:
// missing, not a folder, or unreadable (as user nobody: root reads anything).
TEST_F(DirScriptCmds, ABaseFolderThatDoesNotLoadIsNamedWithTheReason)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  MakeFile("file", "not a folder");
  MakeDir("locked");
  ASSERT_NO_FATAL_FAILURE(OpenFolderToAll());
  ASSERT_EQ(::chmod(Folder.File("locked").c_str(), 0), 0);
  const auto unlock = VtOnScopeExit([this] { ::chmod(Folder.File("locked").c_str(), 0755); });
  struct TCase {
    std::string Left, Right, Named, Reason;
  };
  const std::vector<TCase> cases{
      {"missing", "R", "missing", "it does not exist"},
      {"L", "missing/deeper", "missing/deeper", "it does not exist"},
      {"file", "R", "file", "it is not a folder"},
      {"L", "file/sub", "file/sub", "it does not exist"},
      {"locked", "R", "locked", "Permission denied"},
      {"L", "locked", "locked", "Permission denied"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Left + " " + c.Right);
    Load("load " + Q(c.Left) + " " + Q(c.Right) + "\n");
    const int code = [&] {
      const TTestAsNobody nobody;
      return Engine->Execute();
    }();
    EXPECT_EQ(code, 107);
    EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Unable to load base folder " + Folder.File(c.Named) +
                                     ": " + c.Reason + "\n"));
  }
}

// A load by folders reads the base folders' first level only, every row
// shown; a load of the same folders replaces the tree.
TEST_F(DirScriptCmds, LoadReadsTheFirstLevelAndShowsEveryRow)
{
  MakeFile("L/same.txt", "s");
  MakeFile("R/same.txt", "s");
  MakeFile("L/d/inner.txt", "i");
  MakeFile("R/d/inner.txt", "i");
  MakeFile("L/lonly.txt", "l");
  ASSERT_EQ(Run("criteria\n" + LoadLR()), 0);
  EXPECT_EQ(ESession().GetSpecs(dsLeft), Folder.File("L"));
  EXPECT_EQ(ESession().GetSpecs(dsRight), Folder.File("R"));
  EXPECT_FALSE(ERules().AutoBuild());
  EXPECT_EQ(ESession().GetState().DisplayFilter(), DirCompareShowConditions);
  EXPECT_EQ(ESession().GetState().DirHandling(), dirCompareStructure);
  ASSERT_NE(Row("d"), nullptr);
  EXPECT_FALSE(Built("d"));
  EXPECT_TRUE(TVtMapTree::Visible(Row("lonly.txt")));
  EXPECT_EQ(Row("d/inner.txt"), nullptr);
  // The same folders again: read afresh, nothing of the earlier tree kept.
  ASSERT_EQ(Run(LoadLR() + "expand d\nselect all\n" + LoadLR()), 0);
  EXPECT_FALSE(Built("d"));
  EXPECT_THAT(Selection(), IsEmpty());
}

// A saved session loads with its folders and rules; words after its name
// are a syntax error, and the session is then not loaded; "<default>" loads
// the defaults; a saved session of another kind is refused.
TEST_F(DirScriptCmdsSessions, LoadOfASavedSession)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "b");
  MakeDir("Other");
  {
    TDirCompareSession saved;
    saved.SetSpecs(dsLeft, Folder.File("L"));
    saved.SetSpecs(dsRight, Folder.File("R"));
    saved.GetRules().SetBools(TDirRules::ipUseOwnerComparison, true);
    saved.Save("Project");
    TDirMergeSession merge;
    merge.Save("Merging");
  }
  ASSERT_EQ(Run("load Project\n"), 0);
  EXPECT_EQ(ESession().GetSpecs(dsLeft), Folder.File("L"));
  EXPECT_EQ(ESession().GetSpecs(dsRight), Folder.File("R"));
  EXPECT_TRUE(ERules().UseOwnerComparison());
  EXPECT_FALSE(ERules().AutoBuild());
  EXPECT_NE(Row("a.txt"), nullptr);
  EXPECT_THAT(LogText(), HasSubstr("Load comparison: " + Folder.File("L") + " <-> " + Folder.File("R") + "\n"));

  EXPECT_EQ(Run("load create:left Project " + Q("Other") + "\n"), 106);
  EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Too many arguments\n"));
  EXPECT_EQ(ESession().GetSpecs(dsLeft), "");

  // The defaults: no folders, no log line.
  EXPECT_EQ(Run("load Project\nload <Default>\n"), 0);
  EXPECT_EQ(ESession().GetSpecs(dsLeft), "");
  EXPECT_FALSE(ERules().UseOwnerComparison());
  EXPECT_EQ(Row("a.txt"), nullptr);
  EXPECT_THAT(LogText(), testing::Not(HasSubstr(">> load <Default>\nLoad comparison")));

  EXPECT_EQ(Run("load Merging\n"), 106);
  EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Loaded session must be Folder Compare session\n"));
}

// criteria switches every criterion off, then on as its words say.
TEST_F(DirScriptCmds, CriteriaSetTheRules)
{
  MakeDir("L");
  MakeDir("R");
  struct TCase {
    std::string Args;
    int Code;
    std::vector<std::int32_t> On;  // the rules' Booleans that are on afterwards
    std::int32_t Tolerance = 0;
    std::string Logged = "";
  };
  using R = TDirRules;
  const std::vector<TCase> cases{
      {"timestamp:2sec;ignoredst size", 0, {R::ipIgnoreDST, R::ipUseSizeComparison, R::ipUseTimestampComparison}, 2},
      {"TIMESTAMP", 0, {R::ipUseTimestampComparison}},
      {"", 0, {}},
      {"crc version group owner permissions follow-symlinks", 0,
       {R::ipFollowSymLinks, R::ipUseContentComparison, R::ipUseGroupComparison, R::ipUseOwnerComparison,
        R::ipUsePermissionsComparison, R::ipUseVersionComparison}},
      {"timezone:ignore", 0, {R::ipIgnoreTimeZone}},
      {"timezone:lt+5", 0, {}, 0,
       "WARNING: CRITERIA TIMEZONE:(LT|RT)(+|-)<0..12> is not currently implemented"},
      {"timezone:rt-12", 0, {}, 0,
       "WARNING: CRITERIA TIMEZONE:(LT|RT)(+|-)<0..12> is not currently implemented"},
      {"timezone:lt+25", 106, {}, 0, "Fatal Scripting Error: Unexpected argument(s) \"timezone:lt+25\""},
      {"binary crc", 106, {}, 0, "Fatal Scripting Error: Unexpected argument(s) \"crc\""},
      {"timestamp:2min", 106, {}, 0, "Fatal Scripting Error: Unexpected argument(s) \"timestamp:2min\""},
      {"timestamp:xsec", 106, {}, 0, "Fatal Scripting Error: Unexpected argument(s) \"timestamp:xsec\""},
      {"sizes", 106, {}, 0, "Fatal Scripting Error: Unexpected argument(s) \"sizes\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    // Every criterion on before: the command switches them off first.
    const int code = Run(LoadLR() +
                         "criteria rules-based size version timestamp:9sec;ignoredst timezone:ignore group owner "
                         "permissions follow-symlinks ignore-unimportant\n"
                         "criteria " +
                         c.Args + "\n");
    EXPECT_EQ(code, c.Code);
    if (!c.Logged.empty()) {
      EXPECT_THAT(LogText(), HasSubstr(c.Logged + "\n"));
    }
    if (c.Code != 0) continue;
    for (std::int32_t i = 0; i < TDirRules::BoolCount; ++i) {
      if (i == R::ipAutoBuild || i == R::ipAutoBuildTopOrphans || i == R::ipContentCompareSkipSame ||
          i == R::ipCopyACLs || i == R::ipCopyCreationDates || i == R::ipExpandAllOnLoad ||
          i == R::ipExpandDiffsOnLoad || i == R::ipIgnoreFileExts || i == R::ipKeepShortNames ||
          i == R::ipNormalizedAlignment || i == R::ipTouchLocalOnUpload || i == R::ipUseCaseSensitiveComparison ||
          i == R::ipContentCompareOverrides)
        continue;
      EXPECT_EQ(ERules().Bools(i), std::find(c.On.begin(), c.On.end(), i) != c.On.end()) << "rule " << i;
    }
    EXPECT_EQ(ERules().TimestampTolerance(), c.Tolerance);
    EXPECT_FALSE(ESession().GetState().InsigIgnored());
  }
  ASSERT_EQ(Run("criteria binary ignore-unimportant\n"), 0);
  EXPECT_EQ(ERules().ContentCompareKind(), ccBinary);
  EXPECT_TRUE(ESession().GetState().InsigIgnored());
}

// The rules reach the rows: two files a second apart differ by time until
// a tolerance of two seconds makes them equal; by content, files of one
// size differ by their bytes.
TEST_F(DirScriptCmds, CriteriaRecomputeTheStatuses)
{
  MakeFile("L/a.txt", "same", 1);
  MakeFile("R/a.txt", "same", 0);
  ASSERT_EQ(Run(LoadLR() + "criteria timestamp\n"), 0);
  EXPECT_EQ(+ETree().GetStatus(Row("a.txt")), +dcsLeftChanged);
  ASSERT_EQ(Run(LoadLR() + "criteria timestamp:2sec\n"), 0);
  EXPECT_EQ(+ETree().GetStatus(Row("a.txt")), +dcsSame);
  // The contents are compared in a context the load's build starts: the
  // command waits for that one too.
  MakeFile("L/b.txt", "abc");
  MakeFile("R/b.txt", "abd");
  ASSERT_EQ(Run("criteria binary\n" + LoadLR()), 0);
  EXPECT_EQ(+ETree().GetStatus(Row("a.txt")), +dcsSame);
  EXPECT_EQ(+ETree().GetStatus(Row("b.txt")), +dcsConflict);
}

// filter: each kind of item is cleared by its first argument of a command
// and added by each; name patterns become the name filter in one go.
TEST_F(DirScriptCmds, FilterSetsItemsAndNameFilter)
{
  MakeDir("L");
  MakeDir("R");
  // The other filter items as (class name, value).
  auto items = [this] {
    std::vector<std::string> result;
    TDirOtherFilterList& list = EFilters().OtherFilters();
    for (int i = 0; i < list.GetCount(); ++i) {
      TDirOtherFilterItem* item = list.GetItems(i);
      std::string text(item->ClassName());
      if (auto* size = dynamic_cast<TDirSizeFilterItem*>(item)) text += " " + std::to_string(size->Size());
      if (auto* days = dynamic_cast<TDirDaysFilterItem*>(item))
        text += " " + std::to_string(days->Days());
      else if (auto* date = dynamic_cast<TDirDateFilterItem*>(item))
        text += " " + DateTimeToDigitStr(date->Date()).substr(0, 10);
      result.push_back(text);
    }
    return result;
  };
  struct TCase {
    std::string Args;
    int Code;
    std::vector<std::string> Items;
    std::string NameFilter;
    std::string Logged = "";
  };
  // Before each case: a size item, a date item, a type item and a name filter.
  const std::string before = "filter size:<5 cutoff:>1days unixtype:-p *.old\n";
  const std::vector<TCase> cases{
      {"size:>10mb size:<1gb", 0,
       {"TDirNewerThanDaysFilterItem 1", "TDirUnixFIFOFileTypeFilterItem", "TDirLargerThanSizeFilterItem 10485760",
        "TDirSmallerThanSizeFilterItem 1073741824"},
       ";*.old"},
      {"*.txt -*.bak", 0,
       {"TDirSmallerThanSizeFilterItem 5", "TDirNewerThanDaysFilterItem 1", "TDirUnixFIFOFileTypeFilterItem"},
       ";*.txt;-*.bak"},
      {"cutoff:none", 0, {"TDirSmallerThanSizeFilterItem 5", "TDirUnixFIFOFileTypeFilterItem"}, ";*.old"},
      {"cutoff:3days CUTOFF:>2024-03-05 size:none unixtype:+rl", 0,
       {"TDirOlderThanDaysFilterItem 3", "TDirNewerThanDateFilterItem 2024-03-05", "TDirNonUnixRegularFileTypeFilterItem",
        "TDirNonUnixLinkFileTypeFilterItem"},
       ";*.old"},
      {"size:2kb", 0,
       {"TDirNewerThanDaysFilterItem 1", "TDirUnixFIFOFileTypeFilterItem", "TDirSmallerThanSizeFilterItem 2048"},
       ";*.old"},
      {"size:", 106, {}, "", "Unexpected argument(s) \"size:\""},
      {"size:>12xb", 106, {}, "", "Unexpected argument(s) \"size:>12xb\""},
      {"size:-3", 106, {}, "", "Unexpected argument(s) \"size:-3\""},
      {"cutoff:<xdays", 106, {}, "", "Unexpected argument(s) \"cutoff:<xdays\""},
      {"unixtype:+x", 106, {}, "", "Unexpected argument(s) \"unixtype:+x\""},
      {"unixtype:r", 106, {}, "", "Unexpected argument(s) \"unixtype:r\""},
      {"cutoff:<yesterday-ish", 106, {}, "", "Invalidate timestamp argument."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    EXPECT_EQ(Run(LoadLR() + before + "filter " + c.Args + "\n"), c.Code);
    if (!c.Logged.empty()) {
      EXPECT_THAT(LogText(), HasSubstr(c.Logged));
    }
    if (c.Code != 0) continue;
    EXPECT_THAT(items(), ElementsAreArray(c.Items));
    // The stored text form leaves out the leading separator.
    TDirFilters expected;
    expected.SetNameFilter(c.NameFilter);
    EXPECT_EQ(EFilters().GetNameFilter(), expected.GetNameFilter());
    EXPECT_EQ(EFilters().GetNameFilter(), c.NameFilter.substr(1));
  }
  ASSERT_EQ(Run("filters exclude-protected\n"), 0);
  EXPECT_TRUE(EFilters().ExcludeHiddenSystem());
  ASSERT_EQ(Run("filter exclude-protected include-protected\n"), 0);
  EXPECT_FALSE(EFilters().ExcludeHiddenSystem());
  EXPECT_EQ(Run("filter\n"), 106);
}

// A name filter reaches the rows: files it leaves out are no longer
// compared.
TEST_F(DirScriptCmds, FilterReachesTheRows)
{
  MakeFile("L/a.txt", "a", 5);
  MakeFile("R/a.txt", "a");
  MakeFile("L/b.bak", "b", 5);
  MakeFile("R/b.bak", "b");
  ASSERT_EQ(Run(LoadLR() + "filter *.txt\nselect newer\n"), 0);
  EXPECT_THAT(Selection(), ElementsAre("a.txt:L"));
}

// select on a tree of every status, expanded: each selector's rows and
// sides; each command starts from an empty selection. A folder matches a
// status when everything below it has that status (half holds a left
// orphan); a folder holding only empty folders is empty too.
TEST_F(DirScriptCmds, SelectByStatusKindAndSide)
{
  MakeFile("L/same.txt", "s");
  MakeFile("R/same.txt", "s");
  MakeFile("L/newl.txt", "l", 10);
  MakeFile("R/newl.txt", "l");
  MakeFile("L/newr.txt", "r");
  MakeFile("R/newr.txt", "r", 10);
  MakeFile("L/lonly.txt", "l");
  MakeFile("R/ronly.txt", "r");
  MakeFile("L/d/x.txt", "x");
  MakeFile("R/d/x.txt", "x");
  MakeFile("L/half/f.txt", "f");
  MakeDir("R/half");
  MakeDir("L/empty/inner");
  MakeDir("R/empty");
  MakeDir("L/emptyl");
  struct TCase {
    std::string Args;
    int Code;
    std::vector<std::string> Rows;
  };
  const std::vector<TCase> cases{
      {"rt.newer.files", 0, {"newr.txt:R"}},
      {"newer", 0, {"newl.txt:L", "newr.txt:R"}},
      {"older", 0, {"newl.txt:R", "newr.txt:L"}},
      {"lt.orphans", 0, {"empty:L", "empty/inner:L", "emptyl:L", "half:L", "half/f.txt:L", "lonly.txt:L"}},
      {"orphan.files", 0, {"half/f.txt:L", "lonly.txt:L", "ronly.txt:R"}},
      {"exact.folders", 0, {"d:LR"}},
      {"EXACT", 0, {"d:LR", "d/x.txt:LR", "same.txt:LR"}},
      {"empty.folders", 0, {"empty:LR", "empty/inner:L", "emptyl:L", "half:R"}},
      {"empty", 0, {"empty:LR", "empty/inner:L", "emptyl:L", "half:R"}},
      {"empty.files", 0, {}},
      {"diff unknown", 0, {}},
      {"lt.all.files", 0, {"d/x.txt:L", "half/f.txt:L", "lonly.txt:L", "newl.txt:L", "newr.txt:L", "same.txt:L"}},
      {"right.folders", 0, {"d:R"}},
      {"files.empty", 106, {}},
      {"lt.rt", 106, {}},
      {"newer.files.all", 106, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args);
    EXPECT_EQ(Run(LoadLR() + "expand all\nselect all\nselect " + c.Args + "\n"), c.Code);
    if (c.Code != 0) {
      EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Unexpected argument(s) \"" +
                                       c.Args.substr(0, c.Args.find(' ')) + "\"\n"));
      continue;
    }
    // Rows in tree order: folders first, then files, each by name.
    std::vector<std::string> expected = c.Rows;
    std::vector<std::string> got = Selection();
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
  }
  ASSERT_EQ(Run(LoadLR() + "expand all\nselect all\n"), 0);
  EXPECT_EQ(Selection().size(), 12u);
  for (const std::string& row : Selection()) EXPECT_THAT(row, testing::EndsWith(":LR"));
}

// expand builds the folders on its path one level at a time and everything
// below a final "..."; collapse closes the folder where its path ends.
TEST_F(DirScriptCmds, ExpandAndCollapseByPath)
{
  for (const char* side : {"L", "R"}) {
    const std::string s = side;
    MakeFile(s + "/src/lib/a/b/f.txt", "f");
    MakeFile(s + "/src/other/g.txt", "g");
    MakeFile(s + "/top/t.txt", "t");
  }
  ASSERT_EQ(Run(LoadLR() + "expand src/lib/...\n"), 0);
  for (const char* rel : {"src", "src/lib", "src/lib/a", "src/lib/a/b"}) {
    EXPECT_TRUE(Built(rel)) << rel;
    EXPECT_TRUE(Expanded(rel)) << rel;
  }
  EXPECT_FALSE(Built("src/other"));
  EXPECT_FALSE(Built("top"));
  EXPECT_TRUE(TVtMapTree::Visible(Row("src/lib/a/b/f.txt")));

  ASSERT_EQ(Run(LoadLR() + "expand src/lib/a Top\ncollapse src/lib\n"), 106);
  EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Folder \"Top\" not available\n"));

  ASSERT_EQ(Run(LoadLR() + "expand src/lib/a top\ncollapse src/lib\n"), 0);
  EXPECT_TRUE(Expanded("src"));
  EXPECT_FALSE(Expanded("src/lib"));
  EXPECT_TRUE(Built("src/lib/a"));
  EXPECT_FALSE(Built("src/lib/a/b"));
  EXPECT_TRUE(Expanded("top"));

  ASSERT_EQ(Run(LoadLR() + "expand all\ncollapse all\n"), 0);
  EXPECT_TRUE(Built("src/lib/a/b"));
  EXPECT_TRUE(Built("src/other"));
  EXPECT_FALSE(Expanded("src"));
  EXPECT_FALSE(Expanded("top"));

  struct TCase {
    std::string Line;
    std::string Message;
  };
  for (const TCase& c : std::vector<TCase>{{"expand src/nothere", "Folder \"src/nothere\" not available"},
                                           {"expand top/t.txt", "Folder \"top/t.txt\" not available"},
                                           {"collapse nothere", "Folder \"nothere\" not available"},
                                           {"expand", "Not enough arguments"}}) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(Run(LoadLR() + c.Line + "\n"), 106);
    EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: " + c.Message + "\n"));
  }
}

// compare compares the selection by the kind given, which stays the kind
// of a later compare without one; an unknown kind is a syntax error.
TEST_F(DirScriptCmds, CompareKeepsItsKind)
{
  MakeFile("L/a.txt", "abc");
  MakeFile("R/a.txt", "abd");
  MakeFile("L/b.txt", "same");
  MakeFile("R/b.txt", "same");
  ASSERT_EQ(Run("load " + Q("L") + " " + Q("R") + "\n"), 0);
  EXPECT_EQ(Engine->CompareKind(), ccBinary);
  ASSERT_EQ(Run(LoadLR() + "select all\ncompare crc\nselect all\ncompare\n"), 0);
  EXPECT_EQ(Engine->CompareKind(), ccCRC32);
  EXPECT_EQ(+ETree().GetContentCompareStatus(Row("a.txt"), fsCenter), +fcsBinaryMod);
  EXPECT_EQ(+ETree().GetContentCompareStatus(Row("b.txt"), fsCenter), +fcsBinaryNoMod);
  EXPECT_EQ(Run(LoadLR() + "compare md5\n"), 106);
  EXPECT_THAT(LogText(), HasSubstr("Fatal Scripting Error: Unexpected argument(s) \"md5\"\n"));
  EXPECT_EQ(Run(LoadLR() + "compare crc binary\n"), 106);
}

// A file that cannot be read fails its comparison: the script runs to its
// end and says so with 104.
TEST_F(DirScriptCmds, AnUnreadableFileInCompareGives104)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/d/secret", std::string(1200000, 's'));
    MakeFile(std::string(side) + "/d/open", "abc");
  }
  // Root reads anything: the script runs as user nobody, who may read the
  // test's folders but not the locked file.
  ASSERT_NO_FATAL_FAILURE(OpenFolderToAll());
  ASSERT_EQ(::chmod(Folder.File("L/d/secret").c_str(), 0), 0);
  const std::string path = Folder.File("script.txt");
  WriteTestFile(path, LoadLR() + "expand d\nselect all\ncompare binary\n");
  Engine = std::make_unique<TDirScriptEngine>(nullptr);
  Engine->SetSilent(true);
  Engine->LoadFromFile(path);
  const int code = [&] {
    const TTestAsNobody nobody;
    return Engine->Execute();
  }();
  EXPECT_EQ(code, 104);
  EXPECT_THAT(LogText(), HasSubstr("Failed to compare"));
  EXPECT_EQ(+ETree().GetContentCompareStatus(Row("d/open"), fsCenter), +fcsBinaryNoMod);
}
