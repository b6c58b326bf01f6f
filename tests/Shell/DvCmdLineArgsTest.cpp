// Reading a request's command line: option matching, values, paths, the
// launcher id and the requests that must run in an instance of their own.
#include "DvCmdLineArgs.h"

#include "DvFileSessionHelpers.h"
#include "DvRuntimeVars.h"
#include "TestFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

TEST(DvCmdLineArgsTest, NoArgumentsNoOptions)
{
  // The value starts out non-empty, so the comparison with "" shows that a failed lookup clears it
  // instead of leaving the old text.
  std::string value = "x";
  EXPECT_FALSE(GetArgVal({}, {"qc"}, value));
  EXPECT_EQ(value, "");
  EXPECT_EQ(GetDvcliWnd({}), 0u);
  EXPECT_TRUE(DvCmdLinePaths({}).empty());
}

// Each row goes through both lookups, GetArgVal and GetArg, which have to agree on whether the
// option is there.
TEST(DvCmdLineArgsTest, OptionMatchingTable)
{
  struct TCase {
    TDvCmdLineArgs Args;
    TDvArgNames Names;
    bool Found;
    const char* Value;
  };
  // Names are listed without the dash. Case is ignored in the word before "=" but kept in the
  // value, so "-qc=BINARY" matches "qc" and yields "BINARY". The whole word has to match: "-qcx"
  // is not "qc", and a lone "-" does not match even an empty name.
  const TCase cases[] = {
      {{"-qc"}, {"qc", "quickcompare"}, true, ""},
      {{"-QC"}, {"qc", "quickcompare"}, true, ""},
      {{"-QuickCompare=crc"}, {"qc", "quickcompare"}, true, "crc"},
      {{"-qc=BINARY"}, {"qc"}, true, "BINARY"},
      {{"-qcx"}, {"qc"}, false, ""},
      {{"/qc"}, {"qc"}, false, ""},
      {{"qc"}, {"qc"}, false, ""},
      {{"-roo"}, {"ro"}, false, ""},
      {{"-Help"}, {"?", "h", "help"}, true, ""},
      {{"help", "/help"}, {"?", "h", "help"}, false, ""},
      {{"-title1=My Title"}, {"title1", "lefttitle"}, true, "My Title"},
      {{"-mergeoutput=Out.TXT"}, {"mergeoutput"}, true, "Out.TXT"},
      {{"-center="}, {"center"}, true, ""},
      // The value is everything after the first "=", further ones included.
      {{"-filters=a=b;\"c\""}, {"filters"}, true, "a=b;\"c\""},
      // The first matching argument wins, whichever of the names it matches.
      {{"-lro", "-ro1=x", "-leftreadonly"}, {"ro1", "lro", "leftreadonly"}, true, ""},
      {{"-qc=size", "-quickcompare=crc"}, {"quickcompare", "qc"}, true, "size"},
      // Non-ASCII bytes in the word keep the value's place.
      {{"-vcs1=\xC3\x84/\xFF"}, {"vcs1"}, true, "\xC3\x84/\xFF"},
      {{"-\xC3\x84qc"}, {"qc"}, false, ""},
      {{"-"}, {""}, false, ""},
  };
  for (const TCase& c : cases) {
    // Needs at least one argument in every row, as front() of an empty vector is undefined.
    SCOPED_TRACE(c.Args.front());
    // Set anew for each row, so a row that expects "" also proves that the value was overwritten,
    // both for a miss and for an option without "=".
    std::string value = "stale";
    EXPECT_EQ(GetArgVal(c.Args, c.Names, value), c.Found);
    EXPECT_EQ(value, c.Value);
    EXPECT_EQ(GetArg(c.Args, c.Names), c.Found);
  }
}

TEST(DvCmdLineArgsTest, PathsKeepOrderAndSubstitute)
{
  // Twelve arguments give ten paths: "-qc" and "-title1=t" drop out as options, while "/qc" starts
  // with no dash and stays.
  const TDvCmdLineArgs args = {"-qc",      "a b",        "-",  "/dev/null", "",          "-title1=t",
                               "/qc",      "@x",         "\"q\"", "x=y",    "\xFF\xFE", "/dev/null/x"};
  const std::vector<std::string> expected = {"a b", "stdin://", "", "", "/qc", "@x", "\"q\"", "x=y", "\xFF\xFE",
                                             "/dev/null/x"};
  EXPECT_EQ(DvCmdLinePaths(args), expected);
}

TEST(DvCmdLineArgsTest, LauncherIdTable)
{
  // The value must be decimal digits from end to end and fit 64 bits: UINT64_MAX is taken, one
  // more gives 0. Sign and leading blank are refused, though strtoull alone would accept them. 0
  // stands for no launcher as well as for a malformed id.
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"-dvcliwnd=1234", 1234},
      {"-DVCLIWND=18446744073709551615", UINT64_MAX},
      {"-dvcliwnd=18446744073709551616", 0},  // too large
      {"-dvcliwnd=12a", 0},
      {"-dvcliwnd=-5", 0},
      {"-dvcliwnd=+5", 0},
      {"-dvcliwnd= 5", 0},
      {"-dvcliwnd=", 0},
      {"-dvcliwnd", 0},
      {"-dvcliwndx=5", 0},
  };
  for (const auto& [arg, id] : cases) {
    SCOPED_TRACE(arg);
    EXPECT_EQ(GetDvcliWnd({"a", arg, "b"}), id);
  }
}

TEST(DvCmdLineArgsTest, LauncherRequestTable)
{
  struct TCase {
    TDvCmdLineArgs Args;
    bool Taken;
    TDvCmdLineArgs Request;
    std::uint64_t Launcher;
  };
  // The marker and all before it are dropped, so "before" vanishes, and an id right behind the
  // marker is taken out too. Without the marker the list stays whole and the launcher 0, even with
  // a "-dvcliwnd=5" in it.
  const TCase cases[] = {
      {{"-sudodvcli", "-dvcliwnd=77", "-qc", "a", "b"}, true, {"-qc", "a", "b"}, 77},
      {{"before", "-sudodvcli", "a"}, true, {"a"}, 0},
      // Only right after the marker, and only with an id.
      {{"-sudodvcli", "-dvcliwnd=x", "a"}, true, {"-dvcliwnd=x", "a"}, 0},
      {{"-sudodvcli", "a", "-dvcliwnd=5"}, true, {"a", "-dvcliwnd=5"}, 0},
      {{"-sudodvcli"}, true, {}, 0},
      // The exact argument only.
      {{"-SudoDvcli", "-dvcliwnd=5", "a"}, false, {"-SudoDvcli", "-dvcliwnd=5", "a"}, 0},
      {{"-qc", "a"}, false, {"-qc", "a"}, 0},
  };
  for (const TCase& test : cases) {
    // A copy, because the call edits the list it is given and the rows are const.
    TDvCmdLineArgs args = test.Args;
    std::uint64_t launcher = 0;
    EXPECT_EQ(DvTakeLauncherRequest(args, launcher), test.Taken) << test.Args[0];
    EXPECT_EQ(args, test.Request) << test.Args[0];
    EXPECT_EQ(launcher, test.Launcher) << test.Args[0];
  }
}

TEST(DvCmdLineArgsTest, ForcedSoloTable)
{
  TTestFolder folder;
  const std::string fifo = folder.File("fifo");
  // An ASSERT, since without the fifo its row below would test a missing path instead.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string plain = folder.File("plain.txt");
  WriteTestFile(plain, "x");
  // A script name that exists as a file is a path, not a script.
  const std::string cwd = std::filesystem::current_path();
  // "@exists" is a relative name, so it is found only from inside this folder. The working folder
  // belongs to the whole process; the rows below use EXPECT, so a failing one still reaches the
  // line that switches back.
  std::filesystem::current_path(folder.Path());
  WriteTestFile("@exists", "x");

  const bool root = geteuid() == 0;
  struct TCase {
    TDvCmdLineArgs Args;
    bool Solo;
  };
  // One deciding argument is enough, wherever it stands: "-" counts after a plain file too.
  // "-reviewconflicts" takes back what "-automerge" would force, and "-solo" itself is not
  // reported as forced.
  const TCase cases[] = {
      {{}, false},
      {{plain, plain}, false},
      {{"@script.txt"}, true},
      {{"@exists", plain}, false},
      {{"-"}, true},
      {{plain, "-"}, true},
      {{fifo, plain}, true},
      {{"-qc", plain, plain}, true},
      {{"-QuickCompare=crc"}, true},
      {{"-automerge"}, true},
      {{"-automerge", "-reviewconflicts"}, false},
      {{"-exportdummy"}, true},
      {{"-showdfm=TForm"}, true},
      {{"-showdfms"}, true},
      {{"-solo"}, false},
      {{"-center=x", "-mergeoutput=y"}, false},
  };
  for (const TCase& c : cases) {
    // The first row has no arguments, hence the substitute name in place of front().
    SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args.front());
    // A process run as root always runs on its own.
    EXPECT_EQ(DvIsForcedSolo(&c.Args), c.Solo || root);
  }
  std::filesystem::current_path(cwd);
}

TEST(DvCmdLineArgsTest, ProcessArgumentsAreTheDefault)
{
  // The calls below replace process-wide state, which would otherwise carry over into later tests.
  const TDvCmdLineArgs saved = DvCmdLineArgs;
  const bool savedHas = DvHasCmdLineArgs;
  const char* argv[] = {"/usr/bin/duvessa", "-qc", "a", "b"};
  // The count includes the program's name, which is not kept: 4 leaves three arguments.
  DvSetProcessCmdLineArgs(4, argv);
  EXPECT_TRUE(DvHasCmdLineArgs);
  EXPECT_EQ(DvCmdLineArgs, (TDvCmdLineArgs{"-qc", "a", "b"}));
  // A null pointer means the process's own arguments, and the "-qc" among them forces the result
  // for any user.
  EXPECT_TRUE(DvIsForcedSolo(nullptr));
  // A count of 1 covers the program's name alone, so the same array now stands for an empty
  // command line.
  DvSetProcessCmdLineArgs(1, argv);
  EXPECT_FALSE(DvHasCmdLineArgs);
  EXPECT_EQ(DvIsForcedSolo(nullptr), geteuid() == 0);
  DvCmdLineArgs = saved;
  DvHasCmdLineArgs = savedHas;
}

// The request record: each option under every one of its names, the value
// forms the command line accepts, and what is left as paths.
TEST(DvCmdLineArgsTest, RequestTable)
{
  struct TCase {
    TDvCmdLineArgs Args;
    TDvCmdLineOption Option;
    bool Given;
    const char* Value;
  };
  // Names match whole here too: "-ro4" is no form of "-ro", and "-ShowDfms" does not set
  // dcoShowDfm.
  const TCase cases[] = {
      {{"-?"}, dcoHelp, true, ""},
      {{"-H"}, dcoHelp, true, ""},
      {{"-HELP"}, dcoHelp, true, ""},
      {{"-fv=TextCompare"}, dcoFileViewer, true, "TextCompare"},
      {{"-FileViewer=TextCompare"}, dcoFileViewer, true, "TextCompare"},
      {{"-QuickCompare=crc"}, dcoQuickCompare, true, "crc"},
      {{"-iu"}, dcoIgnoreUnimportant, true, ""},
      {{"-IgnoreUnimportant"}, dcoIgnoreUnimportant, true, ""},
      {{"-readonly"}, dcoReadOnly, true, ""},
      {{"-lro"}, dcoReadOnlyLeft, true, ""},
      {{"-LeftReadOnly"}, dcoReadOnlyLeft, true, ""},
      {{"-rro"}, dcoReadOnlyRight, true, ""},
      {{"-ro3"}, dcoReadOnlyCenter, true, ""},
      {{"-CenterReadOnly"}, dcoReadOnlyCenter, true, ""},
      {{"-ro4"}, dcoReadOnly, false, ""},
      {{"-centertitle=B"}, dcoTitleCenter, true, "B"},
      {{"-OutputTitle=Merged"}, dcoTitleOutput, true, "Merged"},
      {{"-vcsright=/r"}, dcoVcsRight, true, "/r"},
      {{"-vcs4=/o"}, dcoVcsOutput, true, "/o"},
      {{"-savetarget=/t"}, dcoSaveTarget, true, "/t"},
      {{"-ShowDfms"}, dcoShowDfms, true, ""},
      {{"-ShowDfms"}, dcoShowDfm, false, ""},
      // Only "=" gives a value; "-opt:value" is an option of its own.
      {{"-qc:binary"}, dcoQuickCompare, false, ""},
      {{"-qc="}, dcoQuickCompare, true, ""},
      {{"-Title1=A=B"}, dcoTitleLeft, true, "A=B"},
      // The first argument wins, whichever of the names it uses; unknown
      // options between change nothing.
      {{"-lefttitle=a", "-x", "-title1=b"}, dcoTitleLeft, true, "a"},
      {{"-filters", "-filters=*.c"}, dcoFilters, true, ""},
      {{"/qc", "qc", "-"}, dcoQuickCompare, false, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.front());
    const TDvCmdLineRequest request(c.Args);
    EXPECT_EQ(request.Given(c.Option), c.Given);
    // An option not given and one given without a value both read as ""; only Given tells
    // "-qc:binary" from "-qc=".
    EXPECT_EQ(request.Value(c.Option), c.Value);
    // One argument is one option.
    int given = 0;
    // The sum can stay below OptionCount, which also counts unknown and repeated options:
    // "-lefttitle=a", "-x" and "-title1=b" set a single flag.
    for (const TDvCmdLineOptionArg& option : request.Options) given += option.Given;
    EXPECT_LE(given, static_cast<int>(request.OptionCount));
  }

  // Seven arguments, split into four options, with the unknown "-x" and the second "-qc" counted,
  // and three positionals.
  const TDvCmdLineRequest request({"-x", "a", "-", "-dvcliwnd=77", "/dev/null", "-qc", "-qc=binary"});
  EXPECT_EQ(request.OptionCount, 4u);
  EXPECT_EQ(request.ArgCount(), 7u);
  // Positionals keep the text as typed, while Paths holds the same entries after substitution.
  EXPECT_EQ(request.Positionals, (std::vector<std::string>{"a", "-", "/dev/null"}));
  EXPECT_EQ(request.Paths, (std::vector<std::string>{"a", "stdin://", ""}));
  EXPECT_EQ(request.LauncherId, 77u);
  // The bare "-qc" comes first, so the later "binary" is ignored.
  EXPECT_EQ(request.Value(dcoQuickCompare), "");
  // The index counts all arguments from 0, positionals included, which puts the first "-qc" at 5.
  EXPECT_EQ(request.Options[dcoQuickCompare].Index, 5u);
}

// Every name of the table belongs to one option.
TEST(DvCmdLineArgsTest, OptionNamesAreUnique)
{
  std::set<std::string_view> seen;
  for (const TDvCmdLineOptionNames& names : DvCmdLineOptionNames) {
    // The first slot must be filled. Empty slots after it are skipped below, as two of them would
    // collide in the set.
    EXPECT_FALSE(names[0].empty());
    for (const std::string_view name : names)
      if (!name.empty()) {
        // insert reports false in second when the name is already present, which catches a repeat
        // within one option as well as between two.
        EXPECT_TRUE(seen.insert(name).second) << name;
      }
  }
}

// "-nobackups" is a switch of the whole argument, and the process's request
// hands it to the saves.
TEST(DvCmdLineArgsTest, NoBackupsComesFromTheRequest)
{
  const std::pair<TDvCmdLineArgs, bool> cases[] = {
      {{"a", "-NoBackups"}, true}, {{"-nobackups=1"}, false}, {{"nobackups"}, false}, {{"-nobackupsx"}, false}};
  for (const auto& [args, noBackups] : cases) EXPECT_EQ(TDvCmdLineRequest(args).NoBackups, noBackups) << args[0];

  const TDvCmdLineArgs saved = DvCmdLineArgs;
  const bool valid = DvBackupValid;
  // Switched on so that the two answers below differ by the option alone.
  DvBackupValid = true;
  const char* argv[] = {"/usr/bin/duvessa", "-automerge", "-nobackups"};
  DvSetProcessCmdLineArgs(3, argv);
  EXPECT_FALSE(FileBackupAllowed());
  // The shorter count ends before "-nobackups", which also shows that a new command line undoes
  // the earlier switch.
  DvSetProcessCmdLineArgs(2, argv);
  EXPECT_TRUE(FileBackupAllowed());
  // Restored through a setter, like the two changes above, so that what the saves are told follows
  // the saved arguments again.
  DvSetProcessCmdLine(saved);
  DvBackupValid = valid;
}
