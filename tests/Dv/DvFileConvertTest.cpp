#include "DvFileConvert.h"
#include "DvArgvDumpSupport.h"
#include "DvJobs.h"
#include "DvJobsTestSupport.h"
#include "DvSettingsTestSupport.h"

#include "TestFiles.h"
#include "VtFileAPIShell.h"
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

using testing::ElementsAre;
using testing::HasSubstr;

using TConvertArgv = std::vector<std::string>;

class FileConvertTest : public TDvSettingsFolderTest {
protected:
  FileConvertTest() { setenv("DV_CONVERT_TOOL", "/opt/my tools/conv", 1); }
  ~FileConvertTest() override { unsetenv("DV_CONVERT_TOOL"); }

  // Writes an executable shell script into the settings folder.
  void WriteScript(const std::string& Name, const std::string& Body)
  {
    WriteTestFile(File(Name), "#!/bin/sh\n" + Body + "\n");
    ASSERT_EQ(chmod(File(Name).c_str(), 0700), 0);
  }

  TJobContext Context{nullptr};
};

// Source "/in/a b.txt", target "/out/t.txt", original "sftp://joe:secret@host/x.txt".
TEST_F(FileConvertTest, TemplatesExpandIntoArguments)
{
  const std::string settings = DvSettingsPath();
  struct {
    const char* Name;
    std::string CmdLine;
    TConvertArgv Expected;
  } const cases[] = {
      {"plain", "conv %s %t", {"conv", "/in/a b.txt", "/out/t.txt"}},
      {"original, password dropped", "conv --from=%o", {"conv", "--from=sftp://joe@host/x.txt"}},
      {"quoted as the old templates did", R"(conv "%s" -o "%t")", {"conv", "/in/a b.txt", "-o", "/out/t.txt"}},
      {"quotes inside a word", R"(conv --in="%s" "--out=%t")", {"conv", "--in=/in/a b.txt", "--out=/out/t.txt"}},
      {"single quotes are literal", "sh -c 'tr a-z A-Z < \"$1\" > \"$2\"' sh %s %t",
       {"sh", "-c", "tr a-z A-Z < \"$1\" > \"$2\"", "sh", "/in/a b.txt", "/out/t.txt"}},
      {"%s inside single quotes stays", "echo '%s' x%s", {"echo", "%s", "x/in/a b.txt"}},
      {"other % stays", "conv %1 %z 100% %%s", {"conv", "%1", "%z", "100%", "%/in/a b.txt"}},
      {"trailing %", "conv %s %", {"conv", "/in/a b.txt", "%"}},
      {"environment inside a word", "$DV_CONVERT_TOOL --x=$DV_CONVERT_TOOL %s",
       {"/opt/my tools/conv", "--x=/opt/my tools/conv", "/in/a b.txt"}},
      {"undefined variable stays", "conv $DV_CONVERT_NONE", {"conv", "$DV_CONVERT_NONE"}},
      {"single quotes keep variables", "echo '$DV_CONVERT_TOOL'\"$DV_CONVERT_TOOL\"",
       {"echo", "$DV_CONVERT_TOOL/opt/my tools/conv"}},
      {"helpers", "Helpers/conv.sh %s", {settings + "Helpers/conv.sh", "/in/a b.txt"}},
      {"quoted helpers", "\"Helpers/my conv\" %s", {settings + "Helpers/my conv", "/in/a b.txt"}},
      {"helpers only as the program", "conv Helpers/x", {"conv", "Helpers/x"}},
      {"blanks around", " \tconv  %t\t ", {"conv", "/out/t.txt"}},
      {"empty quoted word", "conv \"\" ''", {"conv", "", ""}},
      {"empty", "", {}},
      {"blanks only", "  ", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DvCmdTemplateArgv(c.CmdLine, {{'s', "/in/a b.txt"}, {'t', "/out/t.txt"}, {'o', "sftp://joe:secret@host/x.txt"}}),
              c.Expected)
        << c.Name;
}

// Names full of shell syntax reach the program byte for byte, in the
// settings folder: no shell runs.
TEST_F(FileConvertTest, ArgumentsReachTheProgramUnchanged)
{
  TTestFolder files;
  const std::string source = files.File("a \"q\" $(id) `id`;x\nz  y.txt");
  const std::string target = files.File("t'$HOME|&.out");
  WriteTestFile(source, "data");
  // The dump tool writes no target: the conversion ran but produced nothing.
  EXPECT_FALSE(FileConvert(&Context, std::string("\"") + DV_ARGV_DUMP + "\" %s --t=%t \"%o\"", source, target,
                           "ftp://u:pw@h/$(id)", nullptr));
  EXPECT_THAT(DvReadArgvDump(File("argv.out")), ElementsAre(source, "--t=" + target, "ftp://u@h/$(id)"));
}

TEST_F(FileConvertTest, ResultNeedsExitZeroAndATarget)
{
  TTestFolder files;
  const std::string source = files.File("in put.txt");
  const std::string target = files.File("out put.txt");
  WriteTestFile(source, "abc\n");
  struct {
    const char* Name;
    std::string CmdLine;
    bool Expected;
  } const cases[] = {
      {"shell converts", "sh -c 'tr a-z A-Z < \"$1\" > \"$2\"' sh %s %t", true},
      {"empty target", "sh -c ': > \"$1\"' sh %t", false},
      {"no target", "true", false},
      {"target written, exit 1", "sh -c 'echo x > \"$1\"; exit 1' sh %t", false},
      {"empty template", "", false},
  };
  for (const auto& c : cases) {
    unlink(target.c_str());
    EXPECT_EQ(FileConvert(&Context, c.CmdLine, source, target, source, nullptr), c.Expected) << c.Name;
  }
  unlink(target.c_str());
  ASSERT_TRUE(FileConvert(&Context, cases[0].CmdLine, source, target, source, nullptr));
  EXPECT_EQ(ReadTestFile(target), "ABC\n");
}

TEST_F(FileConvertTest, ProgramsThatCannotRunAreErrors)
{
  TTestFolder files;
  const std::string target = files.File("t.txt");
  WriteTestFile(File("not-executable"), "#!/bin/sh\n");
  WriteScript("killed.sh", "echo x > \"$1\"; kill -TERM $$");
  const auto convert = [&](const std::string& CmdLine) {
    return FileConvert(&Context, CmdLine, files.File("s.txt"), target, {}, nullptr);
  };
  EXPECT_THAT([&] { convert(files.File("missing-tool") + " %s %t"); },
              testing::ThrowsMessage<EVtException>(HasSubstr("exit code 127")));
  EXPECT_THAT([&] { convert(File("not-executable") + " %s %t"); },
              testing::ThrowsMessage<EVtException>(HasSubstr("could not be started")));
  // A shell answers 126 for a program it found but could not execute.
  EXPECT_THAT([&] { convert("sh -c '\"$0\" \"$1\"' " + File("not-executable") + " %t"); },
              testing::ThrowsMessage<EVtException>(HasSubstr("exit code 126")));
  // Ended by a signal after writing its target: still no result.
  EXPECT_THAT([&] { convert(File("killed.sh") + " %t"); }, testing::ThrowsMessage<Exception>(HasSubstr("signal")));
}

TEST_F(FileConvertTest, HelpersRunFromTheSettingsFolder)
{
  TTestFolder files;
  VtCreateDir(File("Helpers"));
  WriteScript("Helpers/up per.sh", "pwd > \"$2\"");
  const std::string target = files.File("t.txt");
  ASSERT_TRUE(FileConvert(&Context, "\"Helpers/up per.sh\" %s %t", "src", target, {}, nullptr));
  EXPECT_EQ(VtIncludeTrailingPathDelimiter(VtTrimWhitespace(ReadTestFile(target))), DvSettingsPath());
}

class FileConvertJobTest : public TJobsTest {};

// A load converts on a job thread: the command job runs beside it and the
// worker waits for it.
TEST_F(FileConvertJobTest, ConvertsFromAJobThread)
{
  TTestFolder files;
  const std::string source = files.File("s.txt");
  const std::string target = files.File("t.txt");
  WriteTestFile(source, "x");
  TJobContext* context = NewContext();
  bool converted = false;
  context->MakeJob<TTestJob>([&](TTestJob& Job) {
    converted = FileConvert(Job.Context(), "cp %s %t", source, target, source, nullptr);
  });
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_TRUE(converted);
  EXPECT_EQ(ReadTestFile(target), "x");
}
