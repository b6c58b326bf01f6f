// The folder report command of the script engine on real trees: layouts,
// columns and display filters in the written report, the order of the
// arguments, the output targets, and the file kinds this executable does
// not hold.
#include "DirScript.h"

#include "DirReport.h"
#include "DirScriptTestSupport.h"
#include "DirState.h"
#include "DvReportScript.h"
#include "OpTestSupport.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

class DirScriptReports : public TDirScriptTest {
protected:
  std::string LoadLR() const { return "load " + Q("L") + " " + Q("R") + "\nexpand all\n"; }
  void MakeTrees()
  {
    MakeFile("L/same.txt", "same\n");
    MakeFile("R/same.txt", "same\n");
    MakeFile("L/changed.txt", "left side\n", -100);
    MakeFile("R/changed.txt", "right\n");
    MakeFile("L/sub/left-only.txt", "only here\n");
    MakeFile("R/sub/right-only.txt", "only there\n");
  }

};

// The default layout words: a plain-text side-by-side report with the size
// and modified columns over the whole comparison; a summary in HTML with
// only the CRC column and the mismatches; a print option with a file target
// writes plain text.
TEST_F(DirScriptReports, WritesTheLayoutsColumnsAndFilters)
{
  MakeTrees();
  ASSERT_EQ(Run(LoadLR() + "folder-report layout:side-by-side " + Out("r.txt") + "\n"), 0) << LogText();
  const std::string text = ReadTestFile(Folder.File("r.txt"));
  EXPECT_THAT(text, Not(HasSubstr("<html")));
  for (const char* item : {"same.txt", "changed.txt", "left-only.txt", "right-only.txt", "Size", "Modified", "10"})
    EXPECT_THAT(text, HasSubstr(item));
  EXPECT_THAT(text, Not(HasSubstr("CRC")));

  ASSERT_EQ(Run(LoadLR() + "folder-report layout:summary options:column-crc,display-mismatches " + Out("r.html") +
                " output-options:html-color\n"),
            0)
      << LogText();
  const std::string html = ReadTestFile(Folder.File("r.html"));
  EXPECT_THAT(html, HasSubstr("<html"));
  EXPECT_THAT(html, HasSubstr("CRC"));
  EXPECT_THAT(html, Not(HasSubstr("Size")));
  EXPECT_THAT(html, Not(HasSubstr("Modified")));
  EXPECT_THAT(html, HasSubstr("changed.txt"));
  EXPECT_THAT(html, HasSubstr("left-only.txt"));
  EXPECT_THAT(html, Not(HasSubstr("same.txt")));

  ASSERT_EQ(Run(LoadLR() + "folder-report layout:side-by-side " + Out("p.txt") + " output-options:print-color\n"),
            0)
      << LogText();
  const std::string printed = ReadTestFile(Folder.File("p.txt"));
  EXPECT_THAT(printed, HasSubstr("changed.txt"));
  EXPECT_THAT(printed, Not(HasSubstr("<html")));
}

// Arguments out of order or unknown are syntax errors; the printer and the
// clipboard are not there without a display; a file kind this program does
// not hold says so. Nothing is written in any case.
TEST_F(DirScriptReports, RefusesBadArgumentsAndMissingTargets)
{
  MakeTrees();
  struct TCase {
    std::string Command;
    int Code;
    std::string Logged;
  };
  const std::vector<TCase> cases{
      {"folder-report output-to:r.txt", 106, "Unexpected argument(s) \"output-to:r.txt\""},
      {"folder-report", 106, "Unexpected argument(s) \"\""},
      {"folder-report layout:pie " + Out("x.txt"), 106, "Unexpected argument(s) \"layout:pie\""},
      {"folder-report layout:xml options:column-crc,column-bogus " + Out("x.txt"), 106,
       "Unexpected argument(s) \"column-bogus\""},
      {"folder-report layout:xml title:T " + Out("x.txt") + " output-options:html-sepia", 106,
       "Unexpected argument(s) \"html-sepia\""},
      {"folder-report layout:xml " + Out("x.txt") + " extra", 106, "Unexpected argument(s) \"extra\""},
      {"folder-report layout:xml title:T options:column-crc " + Out("x.txt"), 106,
       "Unexpected argument(s) \"options:column-crc\""},
      {"folder-report layout:summary output-to:printer", 107, "Fatal Scripting Error: Unable to create report"},
      {"folder-report layout:summary output-to:<Clipboard>", 107, "Fatal Scripting Error: Unable to create report"},
      {"hex-report layout:summary " + Out("x.txt"), 100, "hex reports are not available in this build"},
      {"data-report layout:summary " + Out("x.txt"), 100, "table reports are not available in this build"},
      {"mp3-report layout:summary " + Out("x.txt"), 100, "media reports are not available in this build"},
      {"picture-report layout:summary " + Out("x.txt"), 100, "picture reports are not available in this build"},
      {"text-report layout:summary " + Out("x.txt"), 100, "text reports are not available in this build"},
      {"file-report layout:summary " + Out("x.txt") + " " + Q("L/same.txt") + " " + Q("R/same.txt"), 100,
       "text reports are not available in this build"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    EXPECT_EQ(Run(LoadLR() + c.Command + "\n"), c.Code);
    EXPECT_THAT(LogText(), HasSubstr(c.Logged));
  }
  EXPECT_FALSE(std::filesystem::exists(Folder.File("x.txt")));
}

// A target that is one of the compared files is refused and stays as it
// was, also through another name (a hard link); a write that fails half-way
// leaves the old report whole and no temporary beside it.
TEST_F(DirScriptReports, KeepsTheTargetWhenTheReportCannotReplaceIt)
{
  MakeTrees();
  ASSERT_EQ(::link(Folder.File("R/same.txt").c_str(), Folder.File("alias.txt").c_str()), 0);
  for (const char* target : {"L/changed.txt", "R/same.txt", "alias.txt"}) {
    SCOPED_TRACE(target);
    const std::string before = ReadTestFile(Folder.File(target));
    EXPECT_EQ(Run(LoadLR() + "folder-report layout:side-by-side " + Out(target) + "\n"), 107);
    EXPECT_THAT(LogText(), HasSubstr("Unable to create report"));
    EXPECT_EQ(ReadTestFile(Folder.File(target)), before);
  }

  // A file size limit makes the write fail after its first bytes. The
  // script is written and read before the limit, which would cut it too.
  MakeFile("out/r.txt", "old report\n");
  Load(LoadLR() + "folder-report layout:side-by-side " + Out("out/r.txt") + "\n");
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int code = Engine->Execute();
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(code, 107) << LogText();
  EXPECT_EQ(ReadTestFile(Folder.File("out/r.txt")), "old report\n");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder.File("out")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"r.txt"});
}

namespace {

// The output lines of a shell command.
std::set<std::string> CommandLines(const std::string& Command)
{
  std::set<std::string> lines;
  FILE* pipe = popen(Command.c_str(), "r");
  if (!pipe) return lines;
  std::string line;
  for (int c = fgetc(pipe); c != EOF; c = fgetc(pipe)) {
    if (c != '\n') {
      line += static_cast<char>(c);
    } else {
      lines.insert(line);
      line.clear();
    }
  }
  pclose(pipe);
  return lines;
}

}  // namespace

// A compare script's XML report of the mismatches lists exactly the items
// that diff -rq finds different or alone on a generated tree pair.
TEST_F(DirScriptReports, XMLMismatchesEqualTheDifferencesOfDiff)
{
  std::set<std::string> expected;
  for (int d = 0; d < 4; ++d)
    for (int f = 0; f < 6; ++f) {
      const std::string rel = "d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt";
      const int kind = (d * 6 + f) % 5;  // 0, 1 same; 2 changed, same size; 3 left only; 4 right only
      if (kind != 4) MakeFile("A/" + rel, "content " + rel + "\n");
      if (kind == 2)
        MakeFile("B/" + rel, "CONTENT " + rel + "\n");
      else if (kind != 3)
        MakeFile("B/" + rel, "content " + rel + "\n");
      if (kind >= 2) expected.insert(rel);
    }
  // What diff finds, as relative paths.
  std::set<std::string> fromDiff;
  const std::string a = Folder.File("A"), b = Folder.File("B");
  for (const std::string& line : CommandLines("cd " + Folder.File("") + " && diff -rq A B")) {
    if (line.starts_with("Files A/")) {
      fromDiff.insert(line.substr(8, line.find(" and ") - 8));
    } else if (line.starts_with("Only in ")) {
      const std::size_t colon = line.find(": ");
      std::string folder = line.substr(10, colon - 10);  // after "Only in A/"
      fromDiff.insert(folder + "/" + line.substr(colon + 2));
    }
  }
  ASSERT_EQ(fromDiff, expected);

  ASSERT_EQ(Run("load " + Q("A") + " " + Q("B") + "\ncriteria binary\nexpand all\n" +
                "folder-report layout:xml options:display-mismatches " + Out("r.xml") + "\n"),
            0)
      << LogText();
  const std::string xml = ReadTestFile(Folder.File("r.xml"));
  ASSERT_THAT(xml, HasSubstr("<?xml"));
  // Every file row names its status; folders have none.
  std::set<std::string> listed;
  std::istringstream lines(xml);
  std::string folder;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("<name>d") != std::string::npos && line.find(".txt") == std::string::npos)
      folder = line.substr(line.find("<name>") + 6, 2);
    const std::size_t at = line.find("<name>f");
    if (at != std::string::npos) listed.insert(folder + "/" + line.substr(at + 6, line.find("</name>") - at - 6));
  }
  EXPECT_EQ(listed, fromDiff) << xml;
}

// A file whose comparison failed (its left side unreadable) is no same
// file: every layout shows it undecided, and the script ends with 104.
TEST_F(DirScriptReports, AFileThatCouldNotBeComparedIsNotSame)
{
  MakeFile("L/src/main.c", "int main() { return 1; }\n");
  MakeFile("R/src/main.c", "int main() { return 2; }\n");
  MakeFile("L/src/same.c", "same\n");
  MakeFile("R/src/same.c", "same\n");
  MakeDir("tmp");
  // Root reads anything: the scripts run as user nobody, who may read the
  // test's folders but not the locked file, with temporary files of its own.
  ASSERT_NO_FATAL_FAILURE(OpenFolderToAll());
  ASSERT_EQ(::chmod(Folder.File("L/src/main.c").c_str(), 0), 0);
  const TScopedEnv temp("TMPDIR", Folder.File("tmp"));
  struct TCase {
    std::string Words, OutputWords;
    std::vector<std::string> Shown, NotShown;
  };
  const std::vector<TCase> cases{
      {"layout:xml options:display-mismatches", "", {"<filecomp status=\"error\">", "main.c"}, {"status=\"same\""}},
      {"layout:xml", "", {"<filecomp status=\"error\">", "<filecomp status=\"same\">"}, {}},
      {"layout:raw options:display-mismatches", "", {"<Condition Value=\"Error\"/>", "main.c"}, {"Value=\"Same\""}},
      {"layout:summary", "", {"Files Not Compared (1)", "src/main.c", "Same Files (1)"}, {}},
      {"layout:summary options:display-mismatches", "", {"Files Not Compared (1)", "src/main.c"}, {"Same Files"}},
      {"layout:side-by-side options:display-mismatches", "", {"!!", "main.c"}, {}},
      {"layout:side-by-side options:display-mismatches", " output-options:html-color",
       {"<td class=\"DirItemUndecided", "td.DirItemUndecided { color: #FF0000"}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Words);
    const std::string out = Folder.File("r.out");
    std::filesystem::remove(out);
    Load("load " + Q("L") + " " + Q("R") + "\ncriteria binary\nexpand all\nfolder-report " + c.Words + " " +
         Out("r.out") + c.OutputWords + "\n");
    const int code = [&] {
      const TTestAsNobody nobody;
      return Engine->Execute();
    }();
    EXPECT_EQ(code, 104) << LogText();
    EXPECT_THAT(LogText(), HasSubstr("Unable to compare " + Folder.File("L/src/main.c")));
    const std::string text = ReadTestFile(out);
    for (const std::string& shown : c.Shown) EXPECT_THAT(text, HasSubstr(shown)) << text;
    for (const std::string& hidden : c.NotShown) EXPECT_THAT(text, Not(HasSubstr(hidden))) << text;
  }
  ::chmod(Folder.File("L/src/main.c").c_str(), 0644);
}

// The folder kind's words on its state: the first column word replaces the
// default columns and later ones add to it; the display words take the
// folder favourites' conditions; unknown words are refused.
TEST_F(DirScriptReports, FolderWordsSetTheState)
{
  const TReportScriptKind* kind = ReportScriptKindOf("folder-report");
  ASSERT_NE(kind, nullptr);
  using enum TDirShowCondition;
  struct TCase {
    std::vector<std::string> Options;
    TDirCols Cols;
    TDirShowConditions Shown;
    bool Compound;
  };
  const TDirShowConditions all{showSame, showLeftAdded, showRightAdded, showLeftChanged, showRightChanged, showConflict};
  const std::vector<TCase> cases{
      {{}, {colSize, colModified}, all, false},
      {{"column-crc", "column-size"}, {colCRC, colSize}, all, false},
      {{"column-none"}, {}, all, false},
      {{"column-none", "column-owner", "column-group", "include-file-links"}, {colUnixOwner, colUnixGroup}, all, true},
      {{"display-mismatches-no-orphans"}, {colSize, colModified}, {showLeftChanged, showRightChanged, showConflict}, false},
      {{"display-right-newer-orphans"}, {colSize, colModified}, {showRightAdded, showRightChanged}, false},
      {{"display-matches", "display-left-orphans"}, {colSize, colModified}, {showLeftAdded}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Options));
    TDirReportState state;
    kind->Init(state);
    std::string warning;
    for (const std::string& option : c.Options) EXPECT_TRUE(kind->ParseArg(state, option, ratOption, warning));
    EXPECT_EQ(state.Cols(), c.Cols);
    EXPECT_EQ(state.DisplayFilter(), c.Shown);
    EXPECT_EQ(state.Compound(), c.Compound);
    EXPECT_EQ(warning, "");
  }
  TDirReportState state;
  kind->Init(state);
  std::string warning;
  EXPECT_TRUE(kind->ParseArg(state, "raw", ratLayout, warning));
  EXPECT_EQ(state.Layout(), layoutRaw);
  EXPECT_FALSE(kind->ParseArg(state, "column-crc", ratLayout, warning));
  EXPECT_FALSE(kind->ParseArg(state, "raw", ratOption, warning));
  EXPECT_FALSE(kind->ParseArg(state, "display-everything", ratOption, warning));
}
