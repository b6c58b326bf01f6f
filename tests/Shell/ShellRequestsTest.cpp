// The program's answers to quick compares and automatic merges: the exit
// codes, the option rules, names that reach the comparison byte for byte,
// and what a merge leaves on the disk.
#include "ShellProgramTestSupport.h"
#include "TestServers.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class ShellRequestsTest : public ShellProgramTest {
protected:
  // A merge whose left and right sides change the same line, and one whose
  // changes are far apart.
  void MakeMergeFiles()
  {
    Base = WriteFile("base.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
    Left = WriteFile("left.txt", "1\n2L\n3\n4\n5\n6\n7\n8\n9\n");
    Right = WriteFile("right.txt", "1\n2\n3\n4\n5\n6\n7\n8R\n9\n");
    ConflictLeft = WriteFile("cleft.txt", "1\n2\n3\n4\n5L\n6\n7\n8\n9\n");
    ConflictRight = WriteFile("cright.txt", "1\n2\n3\n4\n5R\n6\n7\n8\n9\n");
  }

  static std::int64_t ShellRequestsMTimeNs(const std::string& Path)
  {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return -1;
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  std::string Base, Left, Right, ConflictLeft, ConflictRight;
};

TEST_F(ShellRequestsTest, QuickCompareCodes)
{
  const std::string lf = WriteFile("lf.txt", "alpha\nbeta\n");
  const std::string same = WriteFile("same.txt", "alpha\nbeta\n");
  const std::string crlf = WriteFile("crlf.txt", "alpha\r\nbeta\r\n");
  const std::string blanks = WriteFile("blanks.txt", "alpha  \nbeta\n");
  const std::string upper = WriteFile("upper.txt", "ALPHA\nbeta\n");
  const std::string other = WriteFile("other.txt", "alpha\ngamma\n");
  // Binary files that are no text: compared by rules, the bytes' answer
  // stands, whether a tail or an earlier byte differs.
  std::string bytes = "\x7F" "ELF\x02\x01\x01";
  for (int i = 0; i < 300; ++i) bytes += std::string("\0\xFF\x01\xFE", 4) + static_cast<char>(i);
  const std::string binary = WriteFile("a.bin", bytes);
  const std::string tail = WriteFile("tail.bin", bytes + "tail");
  bytes[9] = '\x05';
  const std::string earlier = WriteFile("earlier.bin", bytes + "tail");
  // KOI8-U after a first block of UTF-8: compared in ISO-8859-1.
  std::string text;
  while (text.size() <= 200000) text += "Gr\xC3\xBC\xC3\x9F" "e\n";
  text += "\xF7\xC9\xD7\xCF\xC4\xC9\xD4\xD8 \xA6\xCE\xC6\xCF\xD2\xCD\xC1\xC3\xA6\xC0\n";
  std::string textCrlf;
  for (char c : text) textCrlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string koi8 = WriteFile("koi8.txt", text);
  const std::string koi8Crlf = WriteFile("koi8crlf.txt", textCrlf);
  const std::string koi8Other = WriteFile("koi8other.txt", text + "more\n");
  // One Latin-1 text in lower and upper case, which the statistics alone
  // would take for two code pages: read in one, only the case differs.
  const std::string latin = WriteFile("latin.txt", "The na\xEFve caf\xE9 on the Stra\xDF" "e\n");
  const std::string latinUpper = WriteFile("latinupper.txt", "THE NA\xCFVE CAF\xC9 ON THE STRA\xDF" "E\n");
  struct TCase {
    std::vector<std::string> Args;
    int Code;
  };
  const std::vector<TCase> cases = {
      {{"-qc", lf, same}, 1},
      {{"-qc", lf, crlf}, 2},
      {{"-qc=binary", lf, crlf}, 11},
      {{"-qc", lf, blanks}, 12},
      {{"-qc", lf, upper}, 12},
      {{"-qc", lf, other}, 13},
      {{"-qc", binary, tail}, 11},
      {{"-qc", binary, earlier}, 11},
      {{"-qc=binary", binary, tail}, 11},
      {{"-qc", koi8, koi8Crlf}, 2},
      {{"-qc", koi8, koi8Other}, 13},
      {{"-qc", latin, latinUpper}, 12},
  };
  for (const TCase& c : cases) {
    const TShellRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, c.Code) << c.Args[0] << " " << c.Args[2] << ": " << run.Err;
  }
  // A missing side is named.
  const TShellRun missing = RunProgram({"-qc", lf, Files + "/nowhere.txt"});
  EXPECT_EQ(missing.ExitCode, 100);
  EXPECT_NE(missing.Err.find("nowhere.txt"), std::string::npos) << missing.Err;
  // A side not given is named.
  const TShellRun one = RunProgram({"-qc", lf});
  EXPECT_EQ(one.ExitCode, 100);
  EXPECT_NE(one.Err.find("Right Side: no file was given."), std::string::npos) << one.Err;
}

// "/dev/null", which git gives for the missing side of a file added or
// deleted, is a side without content: compared as an empty file.
TEST_F(ShellRequestsTest, QuickCompareTakesDevNullAsAnEmptySide)
{
  const std::string lf = WriteFile("lf.txt", "alpha\nbeta\n");
  const std::string empty = WriteFile("empty.txt", "");
  struct TCase {
    std::vector<std::string> Args;
    int Code;
  };
  const std::vector<TCase> cases = {
      {{"-qc", "/dev/null", lf}, 13},         {{"-qc", lf, "/dev/null"}, 13},
      {{"-qc=binary", "/dev/null", lf}, 11},  {{"-qc", "/dev/null", empty}, 1},
      {{"-qc", empty, "/dev/null"}, 1},       {{"-qc", "/dev/null", "/dev/null"}, 1},
  };
  for (const TCase& c : cases) {
    const TShellRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, c.Code) << c.Args[0] << " " << c.Args[1] << " " << c.Args[2] << ": " << run.Err;
    EXPECT_EQ(run.Err, "");
  }
}

TEST_F(ShellRequestsTest, QuickCompareReadsStandardInput)
{
  const std::string lf = WriteFile("lf.txt", "alpha\nbeta\n");
  TShellRunOptions same;
  same.Stdin = "alpha\nbeta\n";
  EXPECT_EQ(RunProgram({"-qc", "-", lf}, same).ExitCode, 1);
  TShellRunOptions other;
  other.Stdin = "alpha\ngamma\n";
  const TShellRun run = RunProgram({"-qc", lf, "-"}, other);
  EXPECT_EQ(run.ExitCode, 13) << run.Err;
}

TEST_F(ShellRequestsTest, OptionRules)
{
  const std::string lf = WriteFile("lf.txt", "alpha\nbeta\n");
  const std::string crlf = WriteFile("crlf.txt", "alpha\r\nbeta\r\n");
  const std::string upper = WriteFile("upper.txt", "ALPHA\nbeta\n");
  struct TCase {
    std::vector<std::string> Args;
    int Code;
  };
  const std::vector<TCase> cases = {
      {{"-QC", lf, upper}, 12},
      {{"-QuickCompare=crc", lf, upper}, 11},
      {{"-qc=BINARY", lf, crlf}, 11},
      {{"-qc=Rules", lf, crlf}, 2},
      {{"-qc=size", lf, upper}, 11},
      // The first argument that matches wins.
      {{"-qc=binary", "-qc", lf, crlf}, 11},
      {{"-qc", "-qc=binary", lf, crlf}, 2},
      // Neither asks for a quick compare: a comparison view, refused.
      {{"-qcx", lf, crlf}, 100},
      {{lf, crlf, "/qc"}, 100},
  };
  for (const TCase& c : cases) {
    const TShellRun run = RunProgram(c.Args);
    EXPECT_EQ(run.ExitCode, c.Code) << c.Args[0] << " " << c.Args[1] << ": " << run.Err;
  }
  // A type that names none is refused, naming it and the types there are.
  for (const std::string type : {"bogus", "bin", "crc32"}) {
    const TShellRun run = RunProgram({"-qc=" + type, lf, crlf});
    EXPECT_EQ(run.ExitCode, 100) << type;
    EXPECT_EQ(run.Err, "Unknown quick compare type \"" + type +
                           "\": the types are rules (the default), binary, crc and size.\n");
  }
}

TEST_F(ShellRequestsTest, AutomaticMergeCodes)
{
  MakeMergeFiles();
  // Changes far apart merge cleanly.
  const std::string out = Files + "/out.txt";
  TShellRun run = RunProgram({"-automerge", Left, Right, Base, out});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(out), "1\n2L\n3\n4\n5\n6\n7\n8R\n9\n");

  // A conflict leaves an existing output as it was, bytes and time.
  const std::string kept = WriteFile("kept.txt", "keep me\n");
  const std::int64_t keptTime = ShellRequestsMTimeNs(kept);
  run = RunProgram({"-automerge", ConflictLeft, ConflictRight, Base, kept});
  EXPECT_EQ(run.ExitCode, 101) << run.Err;
  EXPECT_EQ(ReadFile(kept), "keep me\n");
  EXPECT_EQ(ShellRequestsMTimeNs(kept), keptTime);

  // -force writes it with conflict markers.
  run = RunProgram({"-automerge", "-force", ConflictLeft, ConflictRight, Base, kept});
  EXPECT_EQ(run.ExitCode, 14) << run.Err;
  const std::string forced = ReadFile(kept);
  EXPECT_NE(forced.find("<<<<<<<"), std::string::npos) << forced;
  EXPECT_NE(forced.find("5L"), std::string::npos);
  EXPECT_NE(forced.find("5R"), std::string::npos);

  // -reviewconflicts opens the merge only when there are conflicts: refused
  // here, and nothing is written.
  const std::string review = Files + "/review.txt";
  run = RunProgram({"-automerge", "-reviewconflicts", ConflictLeft, ConflictRight, Base, review});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find("window"), std::string::npos) << run.Err;
  EXPECT_FALSE(Exists(review));
  // With -force too: an existing output stays as it was.
  const std::string untouched = WriteFile("untouched.txt", "keep me\n");
  const std::int64_t untouchedTime = ShellRequestsMTimeNs(untouched);
  run = RunProgram({"-automerge", "-force", "-reviewconflicts", ConflictLeft, ConflictRight, Base, untouched});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_EQ(ReadFile(untouched), "keep me\n");
  EXPECT_EQ(ShellRequestsMTimeNs(untouched), untouchedTime);
  run = RunProgram({"-automerge", "-reviewconflicts", Left, Right, Base, review});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(review), ReadFile(out));

  // An output whose folder is a file.
  run = RunProgram({"-automerge", Left, Right, Base, Base + "/out.txt"});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find(Base + "/out.txt"), std::string::npos) << run.Err;
  EXPECT_EQ(ReadFile(Base), "1\n2\n3\n4\n5\n6\n7\n8\n9\n");

  // Two paths are no merge: refused, saying what is missing.
  run = RunProgram({"-automerge", Left, Right});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_EQ(run.Err, "-automerge needs the base file: -automerge <Left> <Right> <Base> [<Output>], or -center=<Base>.\n");
}

TEST_F(ShellRequestsTest, MergeOptions)
{
  MakeMergeFiles();
  // -center= and -mergeoutput= make a merge; the output's name keeps its case.
  TShellRun run = RunProgram({"-automerge", "-center=" + Base, "-mergeoutput=" + Files + "/Out.TXT", Left, Right});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(Files + "/Out.TXT"), "1\n2L\n3\n4\n5\n6\n7\n8R\n9\n");
  EXPECT_FALSE(Exists(Files + "/out.txt"));

  // Unimportant changes (a trailing blank) conflict unless -iu ignores them.
  const std::string base = WriteFile("ib.txt", "x\n1\n2\n");
  const std::string left = WriteFile("il.txt", "x \n1\n2\n");
  const std::string right = WriteFile("ir.txt", "y\n1\n2\n");
  EXPECT_EQ(RunProgram({"-automerge", left, right, base, Files + "/i1.txt"}).ExitCode, 101);
  run = RunProgram({"-automerge", "-iu", left, right, base, Files + "/i2.txt"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(Files + "/i2.txt"), "y\n1\n2\n");

  // "/dev/null" as the base is an empty one.
  const std::string same = WriteFile("same.txt", "a\nb\n");
  run = RunProgram({"-automerge", same, same, "/dev/null", Files + "/e.txt"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(Files + "/e.txt"), "a\nb\n");
  EXPECT_EQ(RunProgram({"-automerge", same, Left, "/dev/null", Files + "/e2.txt"}).ExitCode, 101);

  // A side from standard input.
  TShellRunOptions piped;
  piped.Stdin = ReadFile(Left);
  run = RunProgram({"-automerge", "-", Right, Base, Files + "/p.txt"}, piped);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(Files + "/p.txt"), "1\n2L\n3\n4\n5\n6\n7\n8R\n9\n");

  // -embed must be a number.
  run = RunProgram({"-automerge", "-embed=x", Left, Right, Base, Files + "/x.txt"});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_NE(run.Err.find("EConvertError"), std::string::npos) << run.Err;
  EXPECT_FALSE(Exists(Files + "/x.txt"));
}

TEST_F(ShellRequestsTest, AnEmptyMergeResultIsWritten)
{
  const std::string base = WriteFile("eb.txt", "1\n2\n3\n");
  const std::string deleted = WriteFile("el.txt", "");
  const std::string kept = WriteFile("er.txt", "1\n2\n3\n");
  const std::string empty = WriteFile("ee.txt", "");
  // The program's temporary folder apart from the files, so that an output
  // among them is compared with what it holds.
  TShellRunOptions options;
  options.Env = {{"TMPDIR", Root + "/tmp"}};
  ASSERT_EQ(::mkdir((Root + "/tmp").c_str(), 0700), 0) << std::strerror(errno);
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;  // before the output
    const char* Existing;           // the output before the run (nullptr: none)
  } cases[] = {
      {"the left deleted everything", {"-automerge", deleted, kept, base}, "old\n"},
      {"no output yet", {"-automerge", deleted, kept, base}, nullptr},
      {"both deleted everything, forced", {"-automerge", "-force", deleted, deleted, base}, "old\n"},
      {"three empty files", {"-automerge", empty, empty, empty}, "old\n"},
      {"three empty files, no output yet", {"-automerge", empty, empty, empty}, nullptr},
      {"the output is empty already", {"-automerge", deleted, kept, base}, ""},
  };
  auto inode = [](const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string out = Files + "/eout" + std::to_string(n++) + ".txt";
    if (c.Existing) WriteFile(out.substr(Files.size() + 1), c.Existing);
    const std::int64_t before = ShellRequestsMTimeNs(out);
    const ino_t node = inode(out);
    std::vector<std::string> args = c.Args;
    args.push_back(out);
    const TShellRun run = RunProgram(args, options);
    EXPECT_EQ(run.ExitCode, 0) << c.Name << ": " << run.Err;
    EXPECT_TRUE(Exists(out)) << c.Name;
    EXPECT_EQ(ReadFile(out), "") << c.Name;
    // Only an output already holding the result is left as it was.
    if (c.Existing && !*c.Existing) {
      EXPECT_EQ(inode(out), node) << c.Name;
      EXPECT_EQ(ShellRequestsMTimeNs(out), before) << c.Name;
    }
  }
}

TEST_F(ShellRequestsTest, TitlesLabelTheConflictMarkers)
{
  // Version-control merges give files of one name from two folders.
  const std::string base = WriteFile("base/f.txt", "1\n2\n3\n");
  const std::string left = WriteFile("mine/f.txt", "1\nL\n3\n");
  const std::string right = WriteFile("theirs/f.txt", "1\nR\n3\n");
  struct TCase {
    std::vector<std::string> Options;
    const char* Open;
    const char* Close;
  } cases[] = {
      {{}, "f.txt", "f.txt"},
      {{"-title1=Mine (HEAD)", "-title2=Theirs"}, "Mine (HEAD)", "Theirs"},
      {{"-lefttitle=Mine", "-righttitle=Theirs", "-title3=Base", "-title4=Merged"}, "Mine", "Theirs"},
      // A title before the version-control spec, that before the spec.
      {{"-vcs1=/repo/f.txt.LOCAL", "-vcs2=/repo/f.txt.REMOTE"}, "f.txt.LOCAL", "f.txt.REMOTE"},
      {{"-title1=Mine", "-vcs1=/repo/f.txt.LOCAL", "-vcs2=/repo/f.txt.REMOTE"}, "Mine", "f.txt.REMOTE"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string out = Files + "/tout" + std::to_string(n++) + ".txt";
    std::vector<std::string> args{"-automerge", "-force"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    args.insert(args.end(), {left, right, base, out});
    const TShellRun run = RunProgram(args);
    EXPECT_EQ(run.ExitCode, 14) << c.Open << ": " << run.Err;
    EXPECT_EQ(ReadFile(out), std::string("1\n<<<<<<< ") + c.Open + "\nL\n=======\nR\n>>>>>>> " + c.Close + "\n3\n")
        << c.Open;
  }
}

TEST_F(ShellRequestsTest, NoBackupsSkipsTheBackupCopy)
{
  MakeMergeFiles();
  std::filesystem::create_directories(SettingsDir());
  std::ofstream(SettingsDir() + "/DVPreferences.xml")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DVPreferences Version=\"2\" MinVersion=\"2\">\n"
         "\t<TDvPrefs>\n\t\t<BackupOnSave Value=\"True\"/>\n\t</TDvPrefs>\n</DVPreferences>\n";
  const std::string saved = WriteFile("saved.txt", "old\n");
  TShellRun run = RunProgram({"-automerge", Left, Right, Base, saved});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(Files + "/saved.~txt"), "old\n");

  const std::string plain = WriteFile("plain.txt", "old\n");
  run = RunProgram({"-automerge", "-nobackups", Left, Right, Base, plain});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(ReadFile(plain), ReadFile(saved));
  EXPECT_FALSE(Exists(Files + "/plain.~txt"));
}

TEST_F(ShellRequestsTest, NamesReachTheComparisonByteForByte)
{
  // Each name is given as one argument; every byte of it names the file.
  for (const std::string& name :
       std::vector<std::string>{"two  blanks.txt", "quo\"te.txt", "a=b.txt", "$HOME.txt", "bad\xff\xfe.txt"}) {
    const std::string left = WriteFile("l " + name, "one\n");
    const std::string right = WriteFile(name, "one\n");
    const TShellRun run = RunProgram({"-qc", left, right});
    EXPECT_EQ(run.ExitCode, 1) << name << ": " << run.Err;
    const std::string merged = Files + "/m " + name;
    EXPECT_EQ(RunProgram({"-automerge", left, right, right, merged}).ExitCode, 0) << name;
    EXPECT_EQ(ReadFile(merged), "one\n") << name;
  }
  // An existing file named "@x" is a path, not a script; relative names
  // start at the working folder.
  WriteFile("@x", "one\n");
  WriteFile("y", "two\n");
  TShellRunOptions here;
  here.WorkDir = Files;
  const TShellRun run = RunProgram({"-qc", "@x", "y"}, here);
  EXPECT_EQ(run.ExitCode, 13) << run.Err;
}

// An http URL is a side like a file: the program reads it through its HTTP
// store (a server of the test's own serving a folder on 127.0.0.1).
TEST_F(ShellRequestsTest, QuickCompareReadsAnHttpURL)
{
  const std::string local = WriteFile("a.txt", "alpha\nbeta\n");
  WriteFile("served/a.txt", "alpha\nbeta\n");
  WriteFile("served/b.txt", "alpha\ngamma\n");
  const TTestServer server({"python3", "-c", R"PY(
import functools, sys
from http.server import ThreadingHTTPServer, SimpleHTTPRequestHandler
server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(SimpleHTTPRequestHandler, directory=sys.argv[1]))
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
)PY",
                            Files + "/served"});
  ASSERT_NE(server.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  struct TCase {
    std::string Left, Right;
    int Code;
  };
  const TCase cases[] = {
      {url + "a.txt", local, 1},
      {local, url + "b.txt", 13},
      {url + "a.txt", url + "b.txt", 13},
  };
  for (const TCase& c : cases) {
    const TShellRun run = RunProgram({"-qc", c.Left, c.Right});
    EXPECT_EQ(run.ExitCode, c.Code) << c.Left << " " << c.Right << ": " << run.Err;
  }
  const TShellRun missing = RunProgram({"-qc", url + "missing.txt", local});
  EXPECT_EQ(missing.ExitCode, 100);
  EXPECT_NE(missing.Err.find("Not Found"), std::string::npos) << missing.Err;
}

// A launcher waiting on its socket gets exactly one "DVdr" with the code.
TEST_F(ShellRequestsTest, LauncherGetsOneExitCode)
{
  MakeMergeFiles();
  const std::string folder = RuntimeDir + "/duvessa-5";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = folder + "/dvcli.4242";
  ASSERT_LT(path.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
  struct TCase {
    std::vector<std::string> Args;
    std::uint32_t Code;
  };
  const std::vector<TCase> cases = {
      {{"-qc", Left, Right}, 13},
      {{"-automerge", Left, Right, Base, Files + "/l1.txt"}, 0},
      {{"-automerge", ConflictLeft, ConflictRight, Base, Files + "/l2.txt"}, 101},
      {{"-automerge", "-force", ConflictLeft, ConflictRight, Base, Files + "/l3.txt"}, 14},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"-dvcliwnd=4242"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TShellRun run = RunProgram(args);
    EXPECT_NE(run.ExitCode, 100) << c.Args[0] << ": " << run.Err;
    std::vector<std::uint32_t> values;
    unsigned char message[64];
    for (ssize_t n; (n = ::recv(sock, message, sizeof message, 0)) >= 0;) {
      ASSERT_EQ(n, 12);
      std::uint32_t id = 0, pid = 0, value = 0;
      std::memcpy(&id, message, 4);
      std::memcpy(&pid, message + 4, 4);
      std::memcpy(&value, message + 8, 4);
      EXPECT_EQ(id, 0x44566472u);  // "DVdr"
      EXPECT_NE(pid, 0u);
      values.push_back(value);
    }
    EXPECT_EQ(values, std::vector<std::uint32_t>{c.Code}) << c.Args[0] << " " << c.Args[1];
  }
  ::close(sock);
}

// A merge that fails says the cause it met, naming the side or the output.
TEST_F(ShellRequestsTest, MergeFailuresNameTheirCause)
{
  MakeMergeFiles();
  // Bytes that no code page the side is read in can decode.
  const std::string bad = WriteFile("bad.txt", std::string("\xFF\xFE\x00\xD8", 4));
  ASSERT_EQ(::mkdir((Files + "/folder").c_str(), 0700), 0) << std::strerror(errno);
  struct TCase {
    std::vector<std::string> Args;
    std::string Err;
  } cases[] = {
      {{bad, Right, Base, Files + "/m1.txt"}, "Left Side: File Encoding Error (Line 1)\n"},
      {{Left, Files + "/nowhere.txt", Base, Files + "/m2.txt"},
       "Right Side: \"" + Files + "/nowhere.txt\" was not found.\n"},
      {{Left, Right, Base, Base + "/m3.txt"},
       "Output Side: the folder of \"" + Base + "/m3.txt\" does not exist or is not a folder.\n"},
      {{Left, "-center=" + Files + "/folder", Right, Files + "/m4.txt"},
       "Center Side: \"" + Files + "/folder\" is a folder.\n"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> args{"-automerge"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const TShellRun run = RunProgram(args);
    EXPECT_EQ(run.ExitCode, 100) << c.Err;
    EXPECT_EQ(run.Err, c.Err);
    EXPECT_FALSE(Exists(c.Args.back()));
  }
}
