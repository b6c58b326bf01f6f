#include "VtFileAPIShell.h"
#include "TestEnv.h"

#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& Path)
{
  std::ifstream in(Path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& Path, const std::string& Text)
{
  std::ofstream(Path) << Text;
}

// A private temporary folder (by its real path) with "home" and "cwd/sub" in it;
// HOME points at the first and the current folder is the second while a test runs.
class FileAPIShellTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    char pattern[] = "/tmp/dvshellXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Root = fs::canonical(pattern).string();
    Home = Root + "/home";
    Cwd = Root + "/cwd/sub";
    fs::create_directories(Home);
    fs::create_directories(Cwd);
    OldCwd = fs::current_path().string();
    fs::current_path(Cwd);
    HomeEnv.emplace("HOME", Home);
  }
  void TearDown() override
  {
    HomeEnv.reset();
    fs::current_path(OldCwd);
    fs::remove_all(Root);
  }

  std::string Root, Home, Cwd, OldCwd;
  std::optional<TScopedEnv> HomeEnv;
};

std::string RootHome()
{
  const passwd* entry = getpwnam("root");
  return entry ? entry->pw_dir : "";
}

// ---------------------------------------------------------------------------
// Path normalisation

struct TNormalizeCase {
  std::string Name;
  std::string Expected;  // "<H>" and "<C>" at the start stand for the home and current folders
};

std::string Expand(const std::string& S, const std::string& Home, const std::string& Cwd)
{
  if (S.rfind("<H>", 0) == 0) return Home + S.substr(3);
  if (S.rfind("<C>", 0) == 0) return Cwd + S.substr(3);
  return S;
}

TEST_F(FileAPIShellTest, NormalizeTypedPaths)
{
  const TScopedEnv var("DV_SHELL_TEST_VAR", "value");
  const TScopedEnv undefined("DV_SHELL_UNDEFINED", std::nullopt);
  const std::string parent = Root + "/cwd";
  const std::vector<TNormalizeCase> cases = {
    {"", ""},
    {"~", "<H>"},
    {"~/x", "<H>/x"},
    {"~/", "<H>/"},
    {"~/$DV_SHELL_TEST_VAR/y", "<H>/value/y"},
    {"~root/x", RootHome() + "/x"},
    {"~dv_no_such_user/x", ""},
    {"~root\\/x/y", ""},  // the escaped "/" belongs to the user name
    {".", "<C>/"},
    {"..", parent + "/"},
    {"a/../../b", parent + "/b"},
    {"x/y", "<C>/x/y"},
    {"notes:1.txt", "<C>/notes:1.txt"},
    {"/a//b///c", "/a/b/c"},
    {"/a/b/", "/a/b/"},
    {"/a/./b/.", "/a/b/"},
    {"/a/..", "/"},
    {"/..", "/"},
    {"/../../a/../b", "/b"},
    {"$HOME/a/./b//c/../d", "<H>/a/b/d"},
    {"/p/$DV_SHELL_UNDEFINED/q", "/p/$DV_SHELL_UNDEFINED/q"},
    {"/p/$/q$", "/p/$/q$"},
    {"file:///tmp/a%20b", "/tmp/a b"},
    {"FILE://localhost/tmp/a/../b%23c%C3%A9?q=1#f", "/tmp/b#c\xC3\xA9"},
    {"sftp://host/x/../y", "sftp://host/x/../y"},
    {"HTTPS://h/p?q=$HOME", "HTTPS://h/p?q=" + Home},
  };
  for (const TNormalizeCase& c : cases)
    EXPECT_EQ(VtNormalizeFilename(c.Name, false), Expand(c.Expected, Home, Cwd)) << c.Name;
}

TEST_F(FileAPIShellTest, NormalizeStoredPaths)
{
  const TScopedEnv var("DV_SHELL_TEST_VAR", "value");
  const std::vector<TNormalizeCase> cases = {
    {"", ""},
    {"~", "<H>"},
    {"~/x/../y", "<H>/y"},
    {"~/$DV_SHELL_TEST_VAR", "<H>/$DV_SHELL_TEST_VAR"},
    {"~root/x", ""},
    {"/a/$HOME/b", "/a/$HOME/b"},
    {"$HOME", "<C>/$HOME"},
    {"file:///tmp/a%20b", "/tmp/a b"},
    {"sftp://host/$HOME", "sftp://host/$HOME"},
  };
  for (const TNormalizeCase& c : cases)
    EXPECT_EQ(VtNormalizeStoredFilename(c.Name, false), Expand(c.Expected, Home, Cwd)) << c.Name;
}

TEST_F(FileAPIShellTest, RealPathFollowsLinkChain)
{
  fs::create_directories(Root + "/real/dir");
  WriteFile(Root + "/real/dir/file", "x");
  fs::create_directory_symlink(Root + "/real", Root + "/l1");
  fs::create_directory_symlink("l1/dir", Root + "/l2");       // relative, through another link
  fs::create_symlink("l2/file", Root + "/l3");                 // a link to a file
  fs::create_symlink(Root + "/missing", Root + "/dangling");
  fs::create_symlink("loop", Root + "/loop");

  std::string real = "old";
  EXPECT_TRUE(VtRealPath(Root + "/l3", real));
  EXPECT_EQ(real, Root + "/real/dir/file");
  EXPECT_TRUE(VtRealPath(Root + "/l2/./../dir//file", real));
  EXPECT_EQ(real, Root + "/real/dir/file");
  for (const std::string& bad : {Root + "/dangling", Root + "/loop", Root + "/missing", std::string()}) {
    real = "old";
    EXPECT_FALSE(VtRealPath(bad, real)) << bad;
    EXPECT_EQ(real, "");
  }

  // Normalising with links resolved: existing items get their real path,
  // missing ones keep the cleaned-up path.
  EXPECT_EQ(VtNormalizeFilename(Root + "/l2/../l3", true), Root + "/real/dir/file");
  EXPECT_EQ(VtNormalizeFilename(Root + "/l3", false), Root + "/l3");
  EXPECT_EQ(VtNormalizeFilename(Root + "/l1/x/../nothing", true), Root + "/l1/nothing");
}

TEST_F(FileAPIShellTest, HomeDir)
{
  EXPECT_EQ(VtGetHomeDir(""), Home);
  EXPECT_EQ(VtGetHomeDir("root"), RootHome());
  EXPECT_EQ(VtGetHomeDir("dv_no_such_user"), "");

  // $HOME is resolved to its real path, and its "$" is not expanded.
  fs::create_directory_symlink(Home, Root + "/homelink");
  {
    const TScopedEnv env("HOME", Root + "/homelink/");
    EXPECT_EQ(VtGetHomeDir(""), Home);
    EXPECT_EQ(VtNormalizeFilename("~/x", false), Home + "/x");
  }
  {
    const TScopedEnv env("HOME", Root + "/$HOME");
    EXPECT_EQ(VtGetHomeDir(""), Root + "/$HOME");
  }

  // A missing or relative $HOME ("~" would otherwise refer to itself) falls
  // back to the password database.
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  std::string expected;
  if (!VtRealPath(entry->pw_dir, expected)) expected = entry->pw_dir;
  for (const std::optional<std::string>& home : {std::optional<std::string>("~"), std::optional<std::string>("rel"),
                                                 std::optional<std::string>(""), std::optional<std::string>()}) {
    const TScopedEnv env("HOME", home);
    EXPECT_EQ(VtGetHomeDir(""), expected) << home.value_or("(unset)");
    EXPECT_EQ(VtNormalizeFilename("~/x", false), expected + "/x");
  }
}

TEST_F(FileAPIShellTest, ShellSafePath)
{
  fs::create_directories(Root + "/dir");
  WriteFile(Root + "/file.txt", "x");
  const std::vector<TNormalizeCase> cases = {
    {Root + "/dir/missing.txt", Root + "/dir/"},
    {Root + "/dir/a/b/c", Root + "/dir/"},
    {Root + "/dir", Root + "/dir/"},
    {Root + "/dir/", Root + "/dir/"},
    {Root + "/file.txt/x", Root + "/"},
    {"/dv_no_such_folder", ""},
    {"/dv_no_such_folder/deeper/x", ""},
    {"/", ""},
    {"", ""},
  };
  for (const TNormalizeCase& c : cases) EXPECT_EQ(VtGetShellSafePath(c.Name), c.Expected) << c.Name;
}

TEST_F(FileAPIShellTest, SmallPathHelpers)
{
  EXPECT_EQ(VtReplaceInvalidFilenameChars("a/b/c"), "a_b_c");
  EXPECT_EQ(VtReplaceInvalidFilenameChars("/"), "_");

  fs::create_directories(Root + "/dir");
  WriteFile(Root + "/file", "x");
  TVtStringList specs;
  EXPECT_FALSE(VtSpecsAreDirs(specs));
  specs.Add(Root + "/file");
  specs.Add(Root + "/missing");
  EXPECT_FALSE(VtSpecsAreDirs(specs));
  specs.Add(Root + "/dir");
  EXPECT_TRUE(VtSpecsAreDirs(specs));

  EXPECT_EQ(VtGetCurrentDir(), Cwd);
  EXPECT_TRUE(VtSetCurrentDir(Root + "/dir"));
  EXPECT_EQ(VtGetCurrentDir(), Root + "/dir");
  EXPECT_FALSE(VtSetCurrentDir(Root + "/missing"));
  EXPECT_EQ(VtGetCurrentDir(), Root + "/dir");

  std::string target = "old";
  EXPECT_FALSE(VtResolveAlias(Root + "/file", target));
  EXPECT_EQ(target, "");
  EXPECT_FALSE(VtIsBundle(Root + "/dir"));
}

// ---------------------------------------------------------------------------
// Facts about volumes, the program, the user and the machine

TEST_F(FileAPIShellTest, VolumeFacts)
{
  std::int64_t freeBytes = -1, totalBytes = -1;
  EXPECT_TRUE(VtGetDiskFreeSpace(Root, freeBytes, totalBytes));
  EXPECT_GT(totalBytes, 0);
  EXPECT_GE(freeBytes, 0);
  EXPECT_LE(freeBytes, totalBytes);
  EXPECT_FALSE(VtGetDiskFreeSpace(Root + "/missing", freeBytes, totalBytes));
  EXPECT_EQ(freeBytes, 0);
  EXPECT_EQ(totalBytes, 0);

  // The temporary folder here is on a case-sensitive file system (ext4, tmpfs,
  // overlay...); a path that cannot be examined counts as insensitive.
  WriteFile(Root + "/file", "x");
  EXPECT_TRUE(VtIsCaseSensitive(Root));
  EXPECT_TRUE(VtIsCaseSensitive(Root + "/file"));
  EXPECT_FALSE(VtIsCaseSensitive(Root + "/missing"));
  EXPECT_FALSE(VtIsCaseSensitive(""));
}

// Server volumes are mounted through GVfs: a stand-in "gio" first on PATH
// records its calls and answers as gio does. The share's part of the URL
// goes to it, never a password; its local folder and the share's URL come
// back; a failure names the share and says why; AFP and addresses without a
// share are refused.
TEST_F(FileAPIShellTest, ServerVolumesMountThroughGio)
{
  const std::string bin = Root + "/bin", calls = Root + "/calls";
  fs::create_directories(bin);
  WriteFile(bin + "/gio",
            "#!/bin/sh\n"
            "echo \"$*\" >> " + calls + "\n"
            "case \"$1:$2\" in\n"
            "  mount:smb://ann@busy/*) echo 'gio: smb://ann@busy/docs: Location is already mounted' >&2; exit 2;;\n"
            "  mount:*@down/*) echo 'gio: smb://down/docs: Failed to mount Windows share: Connection refused' >&2;"
            " exit 2;;\n"
            "  mount:*) exit 0;;\n"
            "  info:*) echo 'display name: docs'; echo 'local path: /run/user/0/gvfs/smb-share:server=host,share=docs';"
            " exit 0;;\n"
            "esac\n"
            "exit 1\n");
  ASSERT_EQ(chmod((bin + "/gio").c_str(), 0755), 0);
  const TScopedEnv path("PATH", bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));

  struct TCase {
    const char* URL;
    const char* Volume;  // the share's URL; empty when refused
    const char* Gio;     // the share as gio gets it
  };
  const TCase cases[] = {
      {"smb://ann:secret@host/docs/2024/report.txt", "smb://ann@host/docs", "smb://ann@host/docs"},
      {"cifs://host:1445/docs", "cifs://host:1445/docs", "smb://host:1445/docs"},
      {"smb://ann@busy/docs/x", "smb://ann@busy/docs", "smb://ann@busy/docs"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.URL);
    std::remove(calls.c_str());
    std::string mountPath, volumeURL;
    VtMountVolume(c.URL, mountPath, volumeURL);
    EXPECT_EQ(mountPath, "/run/user/0/gvfs/smb-share:server=host,share=docs");
    EXPECT_EQ(volumeURL, c.Volume);
    EXPECT_EQ(ReadFile(calls), "mount " + std::string(c.Gio) + "\ninfo -a standard::name " + c.Gio + "\n");
  }

  const std::pair<const char*, const char*> refused[] = {
      {"smb://ann:secret@down/docs", "Cannot mount smb://ann@down/docs: gio: smb://down/docs: Failed to mount"},
      {"afp://ann:secret@host/docs", "AFP"},
      {"smb://ann:secret@host/", "no shared folder"},
  };
  for (const auto& [url, message] : refused) {
    SCOPED_TRACE(url);
    std::string mountPath = "old", volumeURL = "old";
    try {
      VtMountVolume(url, mountPath, volumeURL);
      ADD_FAILURE() << "mounted";
    } catch (const std::exception& E) {
      const std::string text = E.what();
      EXPECT_NE(text.find(message), std::string::npos) << text;
      EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    }
    EXPECT_EQ(mountPath, "");
  }
  EXPECT_EQ(ReadFile(calls).find("secret"), std::string::npos);
}

TEST(FileAPIShellFacts, CaseInsensitiveMountsWhenPresent)
{
  // Only where such a volume is mounted on this machine (an EFI partition, say).
  std::ifstream mounts("/proc/mounts");
  std::string line;
  int checked = 0;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, folder, type;
    fields >> device >> folder >> type;
    if (type == "vfat" || type == "msdos" || type == "exfat" || type == "ntfs3" || type == "cifs" || type == "smb3") {
      EXPECT_FALSE(VtIsCaseSensitive(folder)) << folder;
      ++checked;
    }
  }
  if (checked == 0) GTEST_SKIP() << "no case-insensitive volume mounted";
}

TEST_F(FileAPIShellTest, UserAndMachineFacts)
{
  // A new file belongs to the effective user and group.
  WriteFile(Root + "/file", "x");
  struct stat st;
  ASSERT_EQ(stat((Root + "/file").c_str(), &st), 0);
  const passwd* user = getpwuid(st.st_uid);
  const group* grp = getgrgid(st.st_gid);
  EXPECT_EQ(VtGetUsername(), user ? user->pw_name : "unknown");
  EXPECT_EQ(VtGetUsername(true), VtGetUsername(false));
  EXPECT_EQ(VtGetGroupName(), grp ? grp->gr_name : "unknown");

  std::string hostname = VtTrimWhitespace(ReadFile("/proc/sys/kernel/hostname"));
  EXPECT_EQ(VtGetHostname(), hostname.empty() ? "unknown" : hostname);

  // Configured processors include every online one.
  EXPECT_GE(VtGetCpuCount(), 1);
  EXPECT_GE(static_cast<unsigned>(VtGetCpuCount()), std::thread::hardware_concurrency());
  EXPECT_TRUE(VtIsInteractiveDesktop());
}

TEST(FileAPIShellVersion, OnlyTheRunningProgramHasAVersion)
{
  std::uint16_t major = 9, minor = 9, release = 9, build = 9;
  std::uint32_t flags = 9;
  ASSERT_FALSE(VtExeName().empty());
  EXPECT_TRUE(VtGetFileVersion(VtExeName(), major, minor, release, build, flags));
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(release, 0);
  EXPECT_EQ(build, 0);
  EXPECT_EQ(flags, 0u);

  for (const std::string& other : {std::string("/bin/sh"), std::string(), VtExeName() + "/", VtExeName() + "x"}) {
    major = minor = release = build = 9;
    flags = 9;
    EXPECT_FALSE(VtGetFileVersion(other, major, minor, release, build, flags)) << other;
    EXPECT_EQ(major + minor + release + build + flags, 0u) << other;
  }

  EXPECT_EQ(VtGetFileVersionString("/bin/sh", "mainversion"), "5");  // names ignore case; the file does not count
  EXPECT_EQ(VtGetFileVersionString("", "NoSuchKey"), "");
  EXPECT_EQ(VtAppMajorVer(), 5);
  EXPECT_EQ(VtAppTitle(), "Duvessa 5");
}

// ---------------------------------------------------------------------------
// Desktop hand-offs

// Installs handlers that record what they are given, and restores the previous ones.
class FileAPIShellDesktopTest : public FileAPIShellTest {
protected:
  void SetUp() override
  {
    FileAPIShellTest::SetUp();
    TVtDesktopHandoffs handoffs;
    handoffs.OpenFile = [this](const std::string& Path) { return Record("open " + Path); };
    handoffs.LaunchURL = [this](const std::string& URL) { return Record("url " + URL); };
    handoffs.OpenInWebBrowser = [this](const std::string& URL) { return Record("browser " + URL); };
    handoffs.Reveal = [this](const std::string& Path) { Record("reveal " + Path); };
    Previous = VtSetDesktopHandoffs(handoffs);
  }
  void TearDown() override
  {
    VtSetDesktopHandoffs(Previous);
    FileAPIShellTest::TearDown();
  }
  bool Record(const std::string& S)
  {
    Calls.push_back(S);
    return Answer;
  }

  TVtDesktopHandoffs Previous;
  std::vector<std::string> Calls;
  bool Answer = true;
};

TEST_F(FileAPIShellDesktopTest, HandlersReceiveAbsolutePathsAndURLs)
{
  EXPECT_TRUE(VtFileOpenWithAssocApp("/a/b.txt", "ignored"));
  EXPECT_TRUE(VtFileOpenWithAssocApp("-rf"));  // relative: never read as an option
  EXPECT_TRUE(VtLaunchURL("https://example.org/a?b=c&d"));
  EXPECT_TRUE(VtOpenInWebBrowser("/tmp/r \xC3\xA9%#.html"));
  EXPECT_TRUE(VtOpenInWebBrowser("report.html"));
  VtRevealInFinder("x/y.txt");
  const std::vector<std::string> expected = {
    "open /a/b.txt",
    "open " + Cwd + "/-rf",
    "url https://example.org/a?b=c&d",
    "browser file:///tmp/r%20%C3%A9%25%23.html",
    "browser file://" + Cwd + "/report.html",
    "reveal " + Cwd + "/x/y.txt",
  };
  EXPECT_EQ(Calls, expected);

  // The handler's answer is passed on.
  Answer = false;
  EXPECT_FALSE(VtFileOpenWithAssocApp("/a"));
  EXPECT_FALSE(VtLaunchURL("mailto:someone@example.org"));
  EXPECT_EQ(Calls.back(), "url mailto:someone@example.org");
}

TEST_F(FileAPIShellDesktopTest, NothingIsHandedOffForBadInput)
{
  EXPECT_FALSE(VtLaunchURL("--help"));
  EXPECT_FALSE(VtLaunchURL("no scheme"));
  EXPECT_FALSE(VtLaunchURL("https://a b"));
  EXPECT_FALSE(VtLaunchURL("https://a\nb"));
  EXPECT_FALSE(VtFileOpenWithAssocApp(""));
  EXPECT_FALSE(VtOpenInWebBrowser(""));
  VtRevealInFinder("");
  EXPECT_TRUE(Calls.empty());
}

// With no handler installed, a stand-in "xdg-open" first on PATH records its
// arguments and where its standard input comes from.
TEST_F(FileAPIShellDesktopTest, DefaultRunsXdgOpenWithOneArgument)
{
  VtSetDesktopHandoffs({});
  const std::string bin = Root + "/bin";
  const std::string log = Root + "/log";
  fs::create_directories(bin);
  WriteFile(bin + "/xdg-open",
            "#!/bin/sh\n"
            "printf '%s|%s|%s\\n' \"$#\" \"$1\" \"$(readlink /proc/$$/fd/0)\" >> \"$DV_XDG_LOG\"\n"
            "exit \"${DV_XDG_EXIT:-0}\"\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const TScopedEnv path("PATH", bin + ":/usr/bin:/bin");
  const TScopedEnv logEnv("DV_XDG_LOG", log);

  EXPECT_TRUE(VtFileOpenWithAssocApp("/a b/$(c).txt"));
  EXPECT_TRUE(VtLaunchURL("https://example.org/?a=1;b=2"));
  EXPECT_TRUE(VtOpenInWebBrowser("/tmp/r.html"));
  VtRevealInFinder("/x/y/z.txt");
  VtRevealInFinder("/x/folder/");
  VtRevealInFinder("/top");
  {
    const TScopedEnv fail("DV_XDG_EXIT", "3");
    EXPECT_FALSE(VtFileOpenWithAssocApp("/nothing"));
  }
  EXPECT_EQ(ReadFile(log),
            "1|/a b/$(c).txt|/dev/null\n"
            "1|https://example.org/?a=1;b=2|/dev/null\n"
            "1|file:///tmp/r.html|/dev/null\n"
            "1|/x/y|/dev/null\n"
            "1|/x|/dev/null\n"
            "1|/|/dev/null\n"
            "1|/nothing|/dev/null\n");

  // Without any xdg-open the hand-off fails.
  fs::create_directories(Root + "/empty");
  const TScopedEnv emptyPath("PATH", Root + "/empty");
  EXPECT_FALSE(VtLaunchURL("https://example.org/"));
}

}  // namespace
