// The file report commands of the script engine with the text kind linked:
// text-report of two named files and of the folder session's selected
// pairs, file-report choosing the kind, the text words, and the targets.
#include "DirScript.h"

#include "DirScriptTestSupport.h"
#include "DvColors.h"
#include "DvFileSession.h"
#include "DvSessions.h"
#include "DvSessionManager.h"
#include "OpTestSupport.h"
#include "TestFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using testing::HasSubstr;
using testing::Not;

class DirScriptTextReports : public TDirScriptTest {
protected:
  DirScriptTextReports()
  {
    ColorsManager = std::make_unique<TColorsManager>();
    Sessions = std::make_unique<TSessionManager>();
    Sessions->LoadGlobal();
    DvSetSessionManager(Sessions.get());
    MakeFile("a/x.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
    MakeFile("b/x.txt", "one\n2\nthree\nfour\nfive\nsix\nseven\neight\n");
  }
  ~DirScriptTextReports() override
  {
    Engine.reset();
    DvSetSessionManager(nullptr);
    ColorsManager.reset();
  }

  std::string Files() const { return " " + Q("a/x.txt") + " " + Q("b/x.txt") + "\n"; }
  // A report without its "Produced:" line.
  static std::string WithoutTime(const std::string& Report)
  {
    return std::regex_replace(Report, std::regex("Produced: [^\n]*\n"), "");
  }

  std::unique_ptr<TSessionManager> Sessions;
};

// Files as a release holds them: a unified patch of each pair holds the
// lines' own bytes and endings, so patch applies it to the left file (a dry
// run first, then for real) and gives the right file byte for byte; the
// header dates end with a zone as diff writes it.
TEST_F(DirScriptTextReports, PatchesOfCrlfLatin1AndUnendedFilesApplyByteForByte)
{
  struct TCase {
    const char* Name;
    std::string Left, Right;
  };
  const TCase cases[] = {
      {"crlf.txt", "one\r\ntwo\r\nthree\r\nfour\r\n", "one\r\n2\r\nthree\r\nfour\r\nfive\r\n"},
      {"latin1.txt", "caf\xE9\nna\xEFve\nend\n", "caf\xE9\nna\xEFve r\xE9sum\xE9\nend\n"},
      {"unended.txt", "x\ny\nz", "x\ny\nZ"},
      {"utf8.txt", "h\xC3\xA9llo\nw\xC3\xB6rld\nend\n", "h\xC3\xA9llo\nw\xC3\xB6rld!\nend\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string left = std::string("a/") + c.Name, right = std::string("b/") + c.Name;
    MakeFile(left, c.Left);
    MakeFile(right, c.Right);
    const std::string target = std::string(c.Name) + ".diff";
    ASSERT_EQ(Run("text-report layout:patch options:patch-unified " + Out(target) + " " + Q(left) + " " + Q(right) +
                  "\n"),
              0)
        << LogText();
    const std::string patch = ReadTestFile(Folder.File(target));
    EXPECT_THAT(patch.substr(0, patch.find('\n')),
                testing::MatchesRegex(R"(--- .*	[-0-9]+ [:0-9]+\.[0-9]{9} [-+][0-9]{4})"));
    const std::string command = "patch -s " + Q(left) + " " + Q(target);
    const int dryRun = std::system((command + " --dry-run").c_str());
    EXPECT_EQ(dryRun, 0) << patch;
    if (dryRun != 0) continue;
    ASSERT_EQ(std::system(command.c_str()), 0) << patch;
    EXPECT_EQ(ReadTestFile(Folder.File(left)), c.Right) << patch;
  }
}

// A unified patch of two named files, without a folder session, that patch
// applies to the left file to give the right one.
TEST_F(DirScriptTextReports, PatchOfTwoFilesApplies)
{
  ASSERT_EQ(Run("text-report layout:patch options:patch-unified " + Out("p.diff") + Files()), 0) << LogText();
  const std::string patch = ReadTestFile(Folder.File("p.diff"));
  EXPECT_THAT(patch, HasSubstr("@@ "));
  const std::string command = "patch -s -o " + Q("patched.txt") + " " + Q("a/x.txt") + " < " + Q("p.diff");
  ASSERT_EQ(std::system(command.c_str()), 0) << patch;
  EXPECT_EQ(ReadTestFile(Folder.File("patched.txt")), ReadTestFile(Folder.File("b/x.txt")));
}

// The layouts and words in the written report: side by side with line
// numbers, the descriptive statistics switching to the summary with a
// warning, HTML output, and file-report of two text files and of the
// folder session's selection choosing the text kind.
TEST_F(DirScriptTextReports, LayoutsAndWords)
{
  ASSERT_EQ(Run("text-report layout:side-by-side options:line-numbers,display-mismatches \"title:My title\" " +
                Out("s.txt") + Files()),
            0)
      << LogText();
  std::string text = ReadTestFile(Folder.File("s.txt"));
  EXPECT_THAT(text, HasSubstr("My title"));
  EXPECT_THAT(text, HasSubstr("two"));
  EXPECT_THAT(text, HasSubstr("eight"));
  EXPECT_THAT(text, Not(HasSubstr("five")));  // a matching line far from the differences
  EXPECT_THAT(text, Not(HasSubstr("<html")));

  ASSERT_EQ(Run("text-report layout:statistics options:stats-descriptive " + Out("st.txt") + Files()), 0);
  EXPECT_THAT(LogText(), HasSubstr("STATS-DESCRIPTIVE report is unavailable.  Switching to SUMMARY report.\n"));
  const std::string summary = WithoutTime(ReadTestFile(Folder.File("st.txt")));
  EXPECT_THAT(summary, HasSubstr("difference section(s)"));
  ASSERT_EQ(Run("text-report layout:summary " + Out("su.txt") + Files()), 0);
  EXPECT_EQ(summary, WithoutTime(ReadTestFile(Folder.File("su.txt"))));

  ASSERT_EQ(Run("file-report layout:side-by-side " + Out("f.html") + " output-options:html-mono" + Files()), 0)
      << LogText();
  EXPECT_THAT(ReadTestFile(Folder.File("f.html")), HasSubstr("<html"));

  ASSERT_EQ(Run("load " + Q("a") + " " + Q("b") + "\nselect all\nfile-report layout:side-by-side " + Out("sel.txt") +
                "\n"),
            0)
      << LogText();
  text = ReadTestFile(Folder.File("sel.txt"));
  EXPECT_THAT(text, HasSubstr("x.txt"));
  EXPECT_THAT(text, HasSubstr("eight"));
}

// A saved file comparison named instead of the two files gives the same
// report, through text-report and file-report; a name that is no saved
// comparison is refused.
TEST_F(DirScriptTextReports, SavedComparison)
{
  {
    std::unique_ptr<TSession> saved = TextCompareSessionClass->CreateSession();
    auto& file = static_cast<TFileSession&>(*saved);
    file.New(nullptr);
    file.SetSpecs(fsLeft, Folder.File("a/x.txt"));
    file.SetSpecs(fsRight, Folder.File("b/x.txt"));
    file.Save("pair");
  }
  ASSERT_EQ(Run("text-report layout:patch " + Out("files.diff") + Files()), 0) << LogText();
  for (const char* command : {"text-report", "file-report"}) {
    SCOPED_TRACE(command);
    ASSERT_EQ(Run(std::string(command) + " layout:patch " + Out("saved.diff") + " pair\n"), 0) << LogText();
    EXPECT_EQ(ReadTestFile(Folder.File("saved.diff")), ReadTestFile(Folder.File("files.diff")));
  }
  EXPECT_EQ(Run("text-report layout:patch " + Out("x.diff") + " nosuch\n"), 106);
  EXPECT_THAT(LogText(), HasSubstr("Too many arguments"));
  EXPECT_EQ(Run("file-report layout:patch " + Out("x.diff") + " nosuch\n"), 106);
  EXPECT_THAT(LogText(), HasSubstr("Unexpected argument(s) \"nosuch\""));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("x.diff")));
}

// Unknown words and trailing arguments are syntax errors; a side that does
// not load, the printer and the clipboard without a display, and a target
// that is a compared file cannot make a report: nothing is written and the
// compared files stay as they were.
TEST_F(DirScriptTextReports, Refusals)
{
  const std::string left = ReadTestFile(Folder.File("a/x.txt"));
  struct TCase {
    std::string Command;
    int Code;
    std::string Logged;
  };
  const std::vector<TCase> cases{
      {"text-report layout:raw " + Out("x.txt") + Files(), 106, "Unexpected argument(s) \"layout:raw\""},
      {"text-report layout:patch options:patch-sideways " + Out("x.txt") + Files(), 106,
       "Unexpected argument(s) \"patch-sideways\""},
      {"text-report layout:patch " + Out("x.txt") + " " + Q("a/x.txt") + "\n", 106, "Too many arguments"},
      {"text-report layout:patch\n", 106, "Not enough arguments"},
      {"text-report layout:patch " + Out("x.txt") + " " + Q("a/x.txt") + " " + Q("missing.txt") + "\n", 107,
       "Unable to create report"},
      {"text-report layout:summary output-to:PRINTER" + Files(), 107, "Unable to create report"},
      {"text-report layout:summary output-to:clipboard" + Files(), 107, "Unable to create report"},
      {"text-report layout:summary " + Out("a/x.txt") + Files(), 107, "Unable to create report"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    EXPECT_EQ(Run(c.Command), c.Code);
    EXPECT_THAT(LogText(), HasSubstr(c.Logged));
  }
  EXPECT_FALSE(std::filesystem::exists(Folder.File("x.txt")));
  EXPECT_EQ(ReadTestFile(Folder.File("a/x.txt")), left);
}
