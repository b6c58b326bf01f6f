#include "VtCmdLine.h"
#include "TestRunChild.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace {

TEST(CmdLine, ArgsSkipProgramPathAndSplitQuoted)
{
  struct TCase {
    std::string CmdLine;
    std::vector<std::string> Args;
  };
  const std::vector<TCase> cases = {
      {"prog a b", {"a", "b"}},
      {"prog", {}},
      {"prog \t a\t\tb  ", {"a", "b"}},
      {"\"/my progs/prog\" a", {"a"}},                // a blank inside the quoted path
      {"pro\"g x\"y z", {"z"}},                       // quotes toggle anywhere in the path
      {"prog \"two words\" x", {"two words", "x"}},
      {"prog \"\" x \"\"", {"", "x", ""}},            // empty arguments survive
      {"prog a\"\"b \"c\"\"d\"", {"ab", "cd"}},       // doubled quotes vanish
      {"prog \\\"a b\\\"", {"\\a b\\"}},              // a backslash escapes nothing
      {"prog \"open end", {"open end"}},
      {"\"open path a b", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> list{"stale"};
    VtGetCmdLineArgs(c.CmdLine, list);
    EXPECT_EQ(list, c.Args) << c.CmdLine;
  }
}

// Run by CmdLine.OwnCommandLineSplitsBack in a child process: writes the
// child's command line to the file named by the environment.
TEST(CmdLine, DISABLED_WriteOwnCommandLine)
{
  const char* out = std::getenv("VT_CMDLINE_OUT");
  ASSERT_NE(out, nullptr);
  std::ofstream(out, std::ios::binary) << VtGetCmdLine();
}

TEST(CmdLine, OwnCommandLineSplitsBack)
{
  const std::string folder = std::filesystem::temp_directory_path() / "vt_cmdline_XXXXXX";
  std::vector<char> tmp(folder.begin(), folder.end());
  tmp.push_back('\0');
  ASSERT_NE(mkdtemp(tmp.data()), nullptr);
  const std::string dir = tmp.data(), outFile = dir + "/cmdline.txt";

  const std::string exe = std::filesystem::read_symlink("/proc/self/exe");
  const std::vector<std::string> args = {exe, "--gtest_filter=CmdLine.DISABLED_WriteOwnCommandLine",
                                         "--gtest_also_run_disabled_tests", "one", "two words", "",
                                         "say \"hi\"", "last"};
  const int status = TestRunChild(args, TestChildEnv({"VT_CMDLINE_OUT=" + outFile}));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::ifstream in(outFile, std::ios::binary);
  const std::string cmdLine{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::remove_all(dir);

  EXPECT_EQ(cmdLine, "\"" + exe + "\" \"--gtest_filter=CmdLine.DISABLED_WriteOwnCommandLine\" "
                     "\"--gtest_also_run_disabled_tests\" \"one\" \"two words\" \"\" \"say \"\"hi\"\"\" \"last\"");
  std::vector<std::string> split;
  VtGetCmdLineArgs(cmdLine, split);
  // Every argument comes back; the splitter cannot express a quote, so only
  // the quote characters are lost.
  const std::vector<std::string> expected(args.begin() + 1, args.end() - 2);
  ASSERT_EQ(split.size(), args.size() - 1);
  EXPECT_EQ(std::vector<std::string>(split.begin(), split.end() - 2), expected);
  EXPECT_EQ(split[split.size() - 2], "say hi");
  EXPECT_EQ(split.back(), "last");
}

}  // namespace
