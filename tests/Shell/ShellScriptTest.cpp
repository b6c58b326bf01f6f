// Folder scripts run from the command line of the program: "@script -silent"
// runs without a window, writes nothing to stdout (the fatal error and the
// log's warnings go to stderr) and ends with the script's exit code; without
// -silent the headless program refuses.
#include "Media/MediaTestSupport.h"
#include "Pix/PixTestSupport.h"
#include "ShellProgramTestSupport.h"
#include "TestFiles.h"
#include "VtFileAPI.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using ::testing::HasSubstr;
using ::testing::Not;

class ShellScriptTest : public ShellProgramTest {
protected:
  // Starts the program with Args in the test's root, stdout and stderr to
  // files under it; the process id, or -1.
  pid_t StartProgram(const std::vector<std::string>& Args) const
  {
    const std::string program = DV_DUVESSA_PROGRAM;
    std::vector<std::string> env = ProgramEnv({});
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = Root + "/stdout", err = Root + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, Root.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigfillset(&defaults);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(rc);
    return rc == 0 ? pid : -1;
  }

  // Waits for Pid; its exit code, 128 + N when signal N ended it.
  static int Reap(pid_t Pid)
  {
    int status = 0;
    while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Polls Done until it holds or a minute passed.
  static bool WaitFor(const std::function<bool()>& Done)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!Done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Runs Script (written to the file folder) with -silent and Params.
  TShellRun RunScript(const std::string& Script, const std::vector<std::string>& Params = {})
  {
    std::vector<std::string> args{"@" + WriteFile("run.script", Script), "-silent"};
    args.insert(args.end(), Params.begin(), Params.end());
    return RunProgram(args);
  }
};

// Without a window, the parameters reach the script (blanks kept, %9 the
// ninth), nothing goes to stdout and only the log's warning to stderr.
TEST_F(ShellScriptTest, SilentRunsTakeTheirParametersAndKeepStdoutEmpty)
{
  const std::string left = Files + "/left side", right = Files + "/right";
  WriteFile("left side/a.txt", "one\n");
  WriteFile("right/a.txt", "two\n");
  const std::string log = Root + "/script.log";
  const TShellRun run = RunScript("log verbose %9\ncriteria timestamp timezone:lt+1\nload %1 %2\ncompare\n",
                                  {left, right, "3", "4", "5", "6", "7", "8", log});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "WARNING: CRITERIA TIMEZONE:(LT|RT)(+|-)<0..12> is not currently implemented\n");
  const std::string text = ReadFile(log);
  EXPECT_THAT(text, HasSubstr(">> load " + left + " " + right));
  EXPECT_THAT(text, HasSubstr("Load comparison: " + left + " <-> " + right));
}

// The read-only words keep a side from being changed: "copy right->left"
// copies nothing into a left side loaded not editable.
TEST_F(ShellScriptTest, ReadOnlyWordsKeepTheirSide)
{
  const std::string script = WriteFile("copy.script", "load %1 %2\nexpand all\nselect all\ncopy right->left\n");
  const std::pair<std::string, bool> cases[] = {
      {"", true}, {"-ro1", false}, {"-lro", false}, {"-ro", false}, {"-readonly", false}, {"-ro2", true}};
  for (const auto& [option, copied] : cases) {
    SCOPED_TRACE(option);
    std::filesystem::remove_all(Files + "/l");
    std::filesystem::remove_all(Files + "/r");
    WriteFile("l/a.txt", "left\n");
    WriteFile("r/a.txt", "right\n");
    WriteFile("r/sub/b.txt", "only right\n");
    std::vector<std::string> args{"@" + script, "-silent", Files + "/l", Files + "/r"};
    if (!option.empty()) args.push_back(option);
    const TShellRun run = RunProgram(args);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadFile(Files + "/l/a.txt"), copied ? "right\n" : "left\n");
    EXPECT_EQ(Exists(Files + "/l/sub/b.txt"), copied);
    EXPECT_EQ(ReadFile(Files + "/r/a.txt"), "right\n");
  }
}

// The exit code of each kind of ending, with what stderr says about it.
TEST_F(ShellScriptTest, ExitCodes)
{
  WriteFile("a/x.txt", "x\n");
  WriteFile("b/x.txt", "x\n");
  const std::string script = WriteFile("ok.script", "load %1 %2\ncompare\n");
  const std::vector<std::string> folders{Files + "/a", Files + "/b"};
  struct TCase {
    std::string Name;
    std::vector<std::string> Args;
    int Code;
    std::string Err;  // a part of stderr; empty: stderr is empty
  };
  auto args = [&folders](std::vector<std::string> Args) {
    Args.insert(Args.end(), folders.begin(), folders.end());
    return Args;
  };
  const TCase cases[] = {
      {"a clean run", args({"@" + script, "-silent"}), 0, ""},
      {"an unknown command", args({"@" + WriteFile("u.script", "frobnicate\n"), "-silent"}), 106,
       "Fatal Scripting Error: Unknown command \"frobnicate\"\n"},
      {"too few arguments", args({"@" + WriteFile("n.script", "load\n"), "-silent"}), 106, "Not enough arguments"},
      {"a missing base folder", {"@" + script, "-silent", Files + "/none", Files + "/b"}, 107,
       "Unable to load base folder"},
      {"a question in a silent run", args({"@" + WriteFile("q.script", "option confirm:prompt\n"), "-silent"}), 100,
       "\"prompt\" is not a supported confirm type when running silently"},
      {"a missing script", {"@" + Files + "/missing.script", "-silent"}, 105,
       "Unable to open file \"" + Files + "/missing.script\""},
      {"no -silent", args({"@" + script}), 100, "Running the script \"" + script + "\" needs a window; add -silent"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TShellRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, c.Code) << run.Err;
    EXPECT_EQ(run.Out, "");
    if (c.Err.empty())
      EXPECT_EQ(run.Err, "");
    else
      EXPECT_THAT(run.Err, HasSubstr(c.Err));
  }
}

// SIGTERM while a script compares two (sparse) files far too large to finish
// cancels it: 103, the cancel in the log.
TEST_F(ShellScriptTest, SigtermCancelsALongRun)
{
  for (const char* side : {"a", "b"}) {
    const std::string big = WriteFile(std::string(side) + "/big", "");
    ASSERT_EQ(::truncate(big.c_str(), std::int64_t{256} << 30), 0) << std::strerror(errno);
  }
  const std::string log = Root + "/script.log";
  const std::string script = WriteFile("long.script", "log verbose %3\ncriteria binary\nload %1 %2\n");
  const pid_t pid = StartProgram({"@" + script, "-silent", Files + "/a", Files + "/b", log});
  ASSERT_GT(pid, 0);
  const bool started = WaitFor([&log] { return ReadFile(log).find(">> load ") != std::string::npos; });
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(Reap(pid), 103) << ReadFile(Root + "/stderr");
  ASSERT_TRUE(started);
  EXPECT_THAT(ReadFile(log), HasSubstr(">> User Cancelled"));
  EXPECT_EQ(ReadFile(Root + "/stdout"), "");
  EXPECT_THAT(ReadFile(Root + "/stderr"), HasSubstr("Interrupted by SIGTERM"));
}

// The committed mirror script: a first run makes the target, a second one
// mirrors another release onto it, the items it removes going to the trash
// with their .trashinfo.
TEST_F(ShellScriptTest, MirrorSample)
{
  const std::string samples = DV_SAMPLES_DIR;
  const std::string target = Root + "/mirror";
  for (const char* release : {"release-1.1", "release-1.0"}) {
    SCOPED_TRACE(release);
    const std::string source = samples + "/" + release;
    const TShellRun run = RunProgram({"@" + samples + "/mirror.script", "-silent", source, target});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(TestShellOutput("rsync -rcn --delete -i '" + source + "/' '" + target + "/' 2>&1"), "");
  }
  // What 1.1 has and 1.0 has not.
  for (const char* removed : {"changes.txt", "net"}) {
    SCOPED_TRACE(removed);
    EXPECT_TRUE(Exists(DataHome + "/Trash/files/" + removed));
    EXPECT_THAT(ReadFile(DataHome + "/Trash/info/" + std::string(removed) + ".trashinfo"),
                HasSubstr("Path=" + target + "/"));
  }
}

// The committed compare script: an HTML summary that lists what differs
// between the sample releases (changed, added, removed) and nothing else.
TEST_F(ShellScriptTest, CompareReleasesSample)
{
  const std::string samples = DV_SAMPLES_DIR;
  const std::string report = Root + "/out/releases.html";
  const TShellRun run = RunProgram({"@" + samples + "/compare-releases.script", "-silent", samples + "/release-1.0",
                                    samples + "/release-1.1", report});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "");
  const std::string html = ReadFile(report);
  EXPECT_THAT(html, HasSubstr("<html"));
  for (const char* differs : {"README.txt", "src/main.c", "docs/notes.txt", "docs/changes.txt", "src/net/fetch.h"})
    EXPECT_THAT(html, HasSubstr(differs));
  for (const char* same : {"LICENSE", "count.h"}) EXPECT_THAT(html, Not(HasSubstr(same)));
}

// The mirror script killed (SIGKILL) at moments spread over a whole run:
// every file of the target holds its original or its final content (or is a
// sibling temporary), and a second run exits 0 with the trees equal.
TEST_F(ShellScriptTest, MirrorKilledLeavesEveryPathWholeAndARerunFinishes)
{
#ifdef DV_SANITIZED_TESTS
  constexpr std::size_t fileSize = 256u << 10;
  constexpr int killCount = 10;
#else
  constexpr std::size_t fileSize = 2u << 20;
  constexpr int killCount = 20;
#endif
  std::mt19937_64 random(20);
  const auto data = [&random](std::size_t Size) {
    std::string text(Size, '\0');
    for (std::size_t i = 0; i + 8 <= Size; i += 8) {
      const std::uint64_t value = random();
      std::memcpy(text.data() + i, &value, 8);
    }
    return text;
  };
  const auto size = [&random] { return fileSize / 2 + random() % fileSize; };
  std::map<std::string, std::string> source, original;
  const auto put = [this](std::map<std::string, std::string>& Tree, const std::string& Side, const std::string& Rel,
                          const std::string& Content, int Age) {
    const std::string path = WriteFile(Side + "/" + Rel, Content);
    const std::time_t when = 1700000000 - Age;
    const timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    Tree[Rel] = Content;
  };
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    put(source, "L", "rep/f" + n, data(size()), 0);
    put(original, "R0", "rep/f" + n, data(size()), 3600);
    put(source, "L", "same/s" + n, "same " + n, 7200);
    put(original, "R0", "same/s" + n, "same " + n, 7200);
    put(original, "R0", "del/f" + n, data(4096), 0);
    put(original, "R0", "deldir/d" + std::to_string(i % 3) + "/f" + n, "gone", 0);
    put(source, "L", "new/d" + std::to_string(i % 4) + "/f" + n, data(size()), 0);
  }
  const std::string l = Files + "/L", r = Files + "/R", r0 = Files + "/R0";
  const std::vector<std::string> args{"@" + std::string(DV_SAMPLES_DIR) + "/mirror.script", "-silent", l, r};
  const auto reset = [&] {
    std::filesystem::remove_all(r);
    ASSERT_EQ(TestShellOutput("cp -a '" + r0 + "' '" + r + "' 2>&1"), "");
  };
  const auto check = [&] {
    for (const auto& item : std::filesystem::recursive_directory_iterator(r)) {
      if (!item.is_regular_file()) continue;
      const std::string rel = item.path().string().substr(r.size() + 1);
      SCOPED_TRACE(rel);
      if (VtIsSiblingTempName(item.path().filename().string())) continue;
      const std::string content = ReadFile(item.path().string());
      const auto final = source.find(rel), before = original.find(rel);
      EXPECT_TRUE((final != source.end() && final->second == content) ||
                  (before != original.end() && before->second == content))
          << "a partial or unknown file of " << content.size() << " bytes";
    }
  };
  const std::string equal = "rsync -rcn --delete -i --exclude='.*' '" + l + "/' '" + r + "/' 2>&1";

  reset();
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = StartProgram(args);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(Reap(pid), 0) << ReadFile(Root + "/stderr");
  const auto length = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(TestShellOutput(equal), "");
  for (int i = 0; i < killCount && !HasFailure(); ++i) {
    SCOPED_TRACE(testing::Message() << "kill " << i);
    reset();
    pid = StartProgram(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(length * (i + 1) / (killCount + 1));
    ::kill(pid, SIGKILL);
    Reap(pid);
    check();
    if (i % 5 == 4) {
      pid = StartProgram(args);
      ASSERT_GT(pid, 0);
      EXPECT_EQ(Reap(pid), 0) << ReadFile(Root + "/stderr");
      EXPECT_EQ(TestShellOutput(equal), "");
      check();
    }
  }
}

// A script run that ends normally takes its private temporary folder with
// it, also after a folder report whose item files lived there.
TEST_F(ShellScriptTest, ANormalEndLeavesNoTemporaryFolder)
{
  WriteFile("l/a.txt", "left\n");
  WriteFile("r/a.txt", "right\n");
  const std::string temp = Root + "/tmp";
  std::filesystem::create_directories(temp);
  TShellRunOptions options;
  options.Env = {{"TMPDIR", temp}};
  const std::string report = Files + "/report.xml";
  const std::pair<std::string, std::string> cases[] = {
      {"a folder report", "load %1 %2\nexpand all\nfolder-report layout:xml output-to:%3\n"},
      {"a comparison", "load %1 %2\ncriteria binary\nexpand all\n"},
  };
  for (const auto& [name, script] : cases) {
    SCOPED_TRACE(name);
    const std::vector<std::string> args{"@" + WriteFile("t.script", script), "-silent", Files + "/l", Files + "/r",
                                        report};
    const TShellRun run = RunProgram(args, options);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(TestShellOutput("ls -A '" + temp + "'"), "");
  }
  EXPECT_THAT(ReadFile(report), HasSubstr("<filecomp"));
}

// The media report of two named audio files, without a window: the summary
// counts the tags by status and the side-by-side text lists them, the
// hostile value as written.
TEST_F(ShellScriptTest, MediaReportsOfTwoFiles)
{
  const auto id3 = [](const std::vector<std::pair<std::string, std::string>>& Frames) {
    std::string frames;
    for (const auto& [id, text] : Frames) {
      const std::string content = std::string(1, '\0') + text;
      const auto n = static_cast<std::uint32_t>(content.size());
      frames += id + std::string{char(n >> 24), char(n >> 16 & 0xFF), char(n >> 8 & 0xFF), char(n & 0xFF), 0, 0} + content;
    }
    const auto n = static_cast<std::uint32_t>(frames.size());
    return std::string("ID3\3\0\0", 6) +
           std::string{char(n >> 21 & 0x7F), char(n >> 14 & 0x7F), char(n >> 7 & 0x7F), char(n & 0x7F)} + frames +
           std::string(200, '\x55');
  };
  const std::string left = WriteFile("a.mp3", id3({{"TIT2", "Song"}, {"TPE1", "<b>&"}}));
  const std::string right = WriteFile("b.mp3", id3({{"TIT2", "Song"}, {"TPE1", "Band"}}));
  for (const char* command : {"media-report", "mp3-report"}) {
    SCOPED_TRACE(command);
    const TShellRun summary =
        RunScript(std::string(command) + " layout:summary output-to:%3 %1 %2\n", {left, right, Files + "/s.txt"});
    ASSERT_EQ(summary.ExitCode, 0) << summary.Err;
    const std::string text = ReadFile(Files + "/s.txt");
    EXPECT_THAT(text, HasSubstr("2 same item(s)\n1 important difference item(s)\n"));
    EXPECT_THAT(text, HasSubstr("Media Compare"));
  }
  const TShellRun sides = RunScript("media-report layout:side-by-side options:display-mismatches output-to:%3 %1 %2\n",
                                    {left, right, Files + "/d.txt"});
  ASSERT_EQ(sides.ExitCode, 0) << sides.Err;
  const std::string text = ReadFile(Files + "/d.txt");
  EXPECT_THAT(text, HasSubstr("<b>&"));
  EXPECT_THAT(text, Not(HasSubstr("Song")));
}

// The reports of the reference pairs, written by scripts without a window,
// are the reference files of the picture and media tests: the same lines
// below the header that names the files.
TEST_F(ShellScriptTest, PictureAndMediaReportsAreTheReferenceFiles)
{
  const auto body = [](const std::string& Text) {
    static const std::regex produced("(Produced: )[^<\r\n]*"), files("(Left |Right )?[Ff]ile: [^\n]*\n");
    return std::regex_replace(std::regex_replace(Text, produced, "$1DATE"), files, "");
  };
  struct TCase {
    const char* Command;
    std::string Left, Right;
    const char* References;
  } cases[] = {
      {"picture-report", PixReportPairLeft(), PixReportPairRight(), DV_PIX_REPORT_REFERENCES},
      {"media-report", MediaReportPairLeft(), MediaReportPairRight(), DV_MEDIA_REPORT_REFERENCES},
  };
  for (const TCase& c : cases) {
    const std::string left = WriteFile(std::string(c.Command) + "/left", c.Left);
    const std::string right = WriteFile(std::string(c.Command) + "/right", c.Right);
    for (const auto& [layout, reference] : {std::pair{"summary", "summary.txt"}, std::pair{"side-by-side", "sidebyside.txt"}}) {
      SCOPED_TRACE(std::string(c.Command) + " " + layout);
      const std::string out = Files + "/" + c.Command + "/" + layout + ".txt";
      const TShellRun run =
          RunScript(std::string(c.Command) + " layout:" + layout + " output-to:%3 %1 %2\n", {left, right, out});
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
      EXPECT_EQ(body(ReadFile(out)), body(ReadFile(std::string(c.References) + "/" + reference)));
    }
  }
}
