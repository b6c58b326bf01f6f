// The program as git's difftool and mergetool, run directly and through the
// launcher dvcli, in a temporary repository that reads no configuration from
// outside: the tool command logs the exit code the program gave, so the
// cases hold whether or not this git passes the code on as its own.
#include "ShellProgramTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The parameter: the program the tools run.
class ShellGitTest : public ShellProgramTest, public ::testing::WithParamInterface<std::string> {
protected:
  void SetUp() override
  {
    ShellProgramTest::SetUp();
    Git = ShellGitFind();
    if (Git.empty()) GTEST_SKIP() << "git is not installed (scripts/install-deps installs it)";
    Repo = Files + "/repo";
    std::filesystem::create_directories(Repo);
    Log = Root + "/codes.log";
    GitOk({"init", "-q", "-b", "main", "."});
    GitOk({"config", "user.email", "test@example.invalid"});
    GitOk({"config", "user.name", "Test"});
    GitOk({"config", "mergetool.keepBackup", "false"});
  }

  static std::string ShellGitFind()
  {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && ::access((dir + "/git").c_str(), X_OK) == 0) return dir + "/git";
    return {};
  }

  // Single quotes for sh: every byte literal.
  static std::string ShellGitQuote(const std::string& Text)
  {
    std::string result = "'";
    for (char c : Text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
  }

  TShellRun RunGit(const std::vector<std::string>& Args)
  {
    TShellRunOptions options;
    options.Program = Git;
    options.WorkDir = Repo;
    options.Env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_TERMINAL_PROMPT", "0"}, {"GIT_EDITOR", "true"},
                   {"QT_QPA_PLATFORM", "offscreen"}};
    options.Unset = {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_PARAMETERS"};
    return RunProgram(Args, options);
  }

  void GitOk(const std::vector<std::string>& Args)
  {
    const TShellRun run = RunGit(Args);
    ASSERT_EQ(run.ExitCode, 0) << "git " << Args[0] << ": " << run.Err;
  }

  // Defines tool Name running the program with Args and the variables,
  // logging its code (and, with CopyMerged, the output it left) first.
  void DefineTool(const std::string& Kind, const std::string& Name, const std::string& Args,
                  const std::string& CopyMerged = {})
  {
    std::string cmd = ShellGitQuote(GetParam()) + " " + Args + "; code=$?; echo $code >> " + ShellGitQuote(Log);
    if (!CopyMerged.empty()) cmd += "; cp \"$MERGED\" " + ShellGitQuote(CopyMerged);
    cmd += "; exit $code";
    GitOk({"config", Kind + "." + Name + ".cmd", cmd});
    if (Kind == "mergetool") GitOk({"config", Kind + "." + Name + ".trustExitCode", "true"});
  }

  // The codes logged since the last call.
  std::vector<int> Codes()
  {
    std::vector<int> codes;
    std::stringstream in(ReadFile(Log));
    for (int code; in >> code;) codes.push_back(code);
    std::filesystem::remove(Log);
    return codes;
  }

  std::string RepoFile(const std::string& Name) const { return Repo + "/" + Name; }
  void Put(const std::string& Name, const std::string& Text) { WriteFile("repo/" + Name, Text); }

  std::string Git, Repo, Log;
};

TEST_P(ShellGitTest, DiffToolQuickCompares)
{
  const std::string name = "name with  blanks \"and quotes\".txt";
  Put(name, "alpha\nbeta\n");
  GitOk({"add", "-A"});
  GitOk({"commit", "-q", "-m", "first"});
  DefineTool("difftool", "dv", "-qc \"$LOCAL\" \"$REMOTE\"");
  DefineTool("difftool", "dvbin", "-qc=binary \"$LOCAL\" \"$REMOTE\"");

  Put(name, "alpha\ngamma\n");
  TShellRun run = RunGit({"difftool", "--tool=dv", "--no-prompt", "--trust-exit-code"});
  EXPECT_NE(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Codes(), std::vector<int>{13}) << run.Err;
  run = RunGit({"difftool", "--tool=dvbin", "--no-prompt", "--trust-exit-code"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(Codes(), std::vector<int>{11}) << run.Err;

  // A file added or deleted: git gives "/dev/null" for the side it lacks,
  // an empty side here; git's own diff finds the same difference.
  GitOk({"checkout", "-q", "--", "."});
  Put("added.txt", "new\n");
  GitOk({"add", "added.txt"});
  EXPECT_EQ(RunGit({"diff", "--cached", "--quiet"}).ExitCode, 1);
  run = RunGit({"difftool", "--cached", "--tool=dv", "--no-prompt", "--trust-exit-code"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(Codes(), std::vector<int>{13}) << run.Err;
  GitOk({"commit", "-q", "-m", "added"});
  GitOk({"rm", "-q", "added.txt"});
  GitOk({"commit", "-q", "-m", "deleted"});
  for (const std::string& commits : {std::string("HEAD~2..HEAD~1"), std::string("HEAD~1..HEAD")}) {
    EXPECT_EQ(RunGit({"diff", "--quiet", commits}).ExitCode, 1) << commits;
    run = RunGit({"difftool", "--tool=dv", "--no-prompt", "--trust-exit-code", commits});
    EXPECT_NE(run.ExitCode, 0) << commits;
    EXPECT_EQ(Codes(), std::vector<int>{13}) << commits << ": " << run.Err;
  }
  // An added empty file is the same as no file.
  Put("empty.txt", "");
  GitOk({"add", "empty.txt"});
  run = RunGit({"difftool", "--cached", "--tool=dv", "--no-prompt", "--trust-exit-code"});
  EXPECT_EQ(Codes(), std::vector<int>{1}) << run.Err;
}

TEST_P(ShellGitTest, MergeToolMergesAutomatically)
{
  // "far.txt" changes far apart, made a conflict by the binary merge driver;
  // "near.txt" changes one line on both sides.
  const std::string base = "1\n2\n3\n4\n5\n6\n7\n8\n9\n";
  Put("far apart.txt", base);
  Put("near.txt", base);
  Put(".gitattributes", "far*.txt merge=binary\n");
  GitOk({"add", "-A"});
  GitOk({"commit", "-q", "-m", "base"});
  GitOk({"checkout", "-q", "-b", "other"});
  Put("far apart.txt", "1\n2\n3\n4\n5\n6\n7\n8R\n9\n");
  Put("near.txt", "1\n2\n3\n4\n5R\n6\n7\n8\n9\n");
  GitOk({"commit", "-q", "-am", "other"});
  GitOk({"checkout", "-q", "main"});
  Put("far apart.txt", "1\n2L\n3\n4\n5\n6\n7\n8\n9\n");
  Put("near.txt", "1\n2\n3\n4\n5L\n6\n7\n8\n9\n");
  GitOk({"commit", "-q", "-am", "main"});
  EXPECT_NE(RunGit({"merge", "-q", "other"}).ExitCode, 0);
  const std::string gitLeft = ReadFile(RepoFile("near.txt"));
  ASSERT_NE(gitLeft.find("<<<<<<<"), std::string::npos) << gitLeft;

  DefineTool("mergetool", "dv", "-automerge \"$LOCAL\" \"$REMOTE\" \"$BASE\" \"$MERGED\"");
  TShellRun run = RunGit({"mergetool", "--tool=dv", "--no-prompt", "far apart.txt"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Codes(), std::vector<int>{0});
  EXPECT_EQ(ReadFile(RepoFile("far apart.txt")), "1\n2L\n3\n4\n5\n6\n7\n8R\n9\n");

  run = RunGit({"mergetool", "--tool=dv", "--no-prompt", "near.txt"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(Codes(), std::vector<int>{101}) << run.Err;
  EXPECT_EQ(ReadFile(RepoFile("near.txt")), gitLeft);

  // -force writes the merge with its own markers; git still takes the
  // failure and keeps the file unresolved.
  const std::string forced = Root + "/forced.txt";
  DefineTool("mergetool", "dvforce", "-automerge -force \"$LOCAL\" \"$REMOTE\" \"$BASE\" \"$MERGED\"", forced);
  run = RunGit({"mergetool", "--tool=dvforce", "--no-prompt", "near.txt"});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_EQ(Codes(), std::vector<int>{14}) << run.Err;
  const std::string markers = ReadFile(forced);
  EXPECT_NE(markers.find("<<<<<<<"), std::string::npos) << markers;
  EXPECT_NE(markers.find("5L"), std::string::npos);
  EXPECT_NE(markers.find("5R"), std::string::npos);

  const TShellRun status = RunGit({"status", "--porcelain"});
  EXPECT_NE(status.Out.find("M  \"far apart.txt\""), std::string::npos) << status.Out;
  EXPECT_NE(status.Out.find("UU near.txt"), std::string::npos) << status.Out;
}

// A side whose detected code page fails further down (a KOI8 page, the
// bytes 0x80 to 0xFF, after lines of ASCII) is read again in ISO-8859-1:
// the merge is git merge-file's byte for byte, replaces what git left in
// the file, and answers 0, so git takes it.
TEST_P(ShellGitTest, MergeToolTakesAMergeReadAgainInTheFallbackCodePage)
{
  std::vector<std::string> lines;
  for (int i = 1; i <= 60; ++i) lines.push_back("line " + std::to_string(i) + "\n");
  std::string page;
  for (int c = 0x80; c <= 0xFF; ++c) page += static_cast<char>(c);
  lines[49] = page + "\n";
  const auto join = [](const std::vector<std::string>& Lines) {
    std::string text;
    for (const std::string& line : Lines) text += line;
    return text;
  };
  const std::string base = join(lines);
  std::vector<std::string> ours = lines, theirs = lines;
  ours[2] = "line 3 ours\n";
  theirs[57] = "line 58 theirs\n";
  Put("koi8.txt", base);
  Put(".gitattributes", "koi8.txt merge=binary\n");
  GitOk({"add", "-A"});
  GitOk({"commit", "-q", "-m", "base"});
  GitOk({"checkout", "-q", "-b", "other"});
  Put("koi8.txt", join(theirs));
  GitOk({"commit", "-q", "-am", "other"});
  GitOk({"checkout", "-q", "main"});
  Put("koi8.txt", join(ours));
  GitOk({"commit", "-q", "-am", "main"});
  EXPECT_NE(RunGit({"merge", "-q", "other"}).ExitCode, 0);
  const std::string left = WriteFile("ours.txt", join(ours)), right = WriteFile("theirs.txt", join(theirs));
  const std::string center = WriteFile("base.txt", base);
  const TShellRun git = RunGit({"merge-file", "-p", left, center, right});
  ASSERT_EQ(git.ExitCode, 0) << git.Err;

  DefineTool("mergetool", "dv", "-automerge \"$LOCAL\" \"$REMOTE\" \"$BASE\" \"$MERGED\"");
  const TShellRun run = RunGit({"mergetool", "--tool=dv", "--no-prompt", "koi8.txt"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Codes(), std::vector<int>{0}) << run.Err;
  EXPECT_EQ(ReadFile(RepoFile("koi8.txt")), git.Out);
  EXPECT_NE(RunGit({"status", "--porcelain"}).Out.find("M  koi8.txt"), std::string::npos);
}

// With an instance of the windowed program running (offscreen), git's
// difftool through the launcher opens the comparison in that instance and
// waits while its tab is open (git removes its copy of the old side once the
// tool returns); the tab closing, here at the program's end, gives git the
// code its view answers, or 100 (no result) when the end came before the
// comparison had it.
TEST_P(ShellGitTest, DiffToolOpensInTheRunningInstance)
{
  if (!GetParam().ends_with("/dvcli")) GTEST_SKIP() << "only the launcher reaches a running instance";
  const pid_t instance = StartServing(Root + "/instance.log");
  ASSERT_GT(instance, 0);
  Put("a.txt", "alpha\nbeta\n");
  GitOk({"add", "-A"});
  GitOk({"commit", "-q", "-m", "first"});
  Put("a.txt", "alpha\ngamma\n");
  DefineTool("difftool", "dvwin", "\"$LOCAL\" \"$REMOTE\"");
  TShellRun run;
  std::atomic<bool> returned{false};
  std::jthread git([&] {
    run = RunGit({"difftool", "--tool=dvwin", "--no-prompt", "--trust-exit-code"});
    returned = true;
  });
  EXPECT_TRUE(WaitForLauncherFollowing(instance)) << ReadFile(Root + "/instance.log");
  std::string why;
  EXPECT_TRUE(Serves(instance, why)) << why << ReadFile(Root + "/instance.log");
  EXPECT_FALSE(returned.load()) << "the tool returned while its tab was open";
  ::kill(instance, SIGINT);
  EXPECT_THAT(WaitProgram(instance, 10000), testing::AnyOf(1, 100)) << ReadFile(Root + "/instance.log");
  git.join();
  EXPECT_FALSE(run.TimedOut);
  EXPECT_THAT(Codes(), testing::AnyOf(std::vector<int>{13}, std::vector<int>{100})) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellGitTest, ::testing::Values(DV_DUVESSA_PROGRAM, DV_DVCLI_PROGRAM),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                           return Info.param.ends_with("/dvcli") ? std::string("dvcli") : std::string("duvessa");
                         });
