// Version-control tools' command lines turned into the program's options,
// their exit codes, directory-diff listings as folders, and the base paths
// behind version-control specs.
#include "DvVcsArgs.h"

#include "DvSessions.h"
#include "DvSpecStrings.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VfsClearCase.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// ClearCaseSuffix and the suffix variable are the test's own.
class DvVcsArgsTest : public ::testing::Test {
protected:
  // Keeps a suffix set on the machine out of the tests; those that need one set it in an inner
  // scope.
  TScopedEnv Suffix{"CLEARCASE_XN_SFX", std::nullopt};
  // The suffix is a global that converting a command line sets, and BasePathsTable starts by
  // expecting none.
  void SetUp() override { ClearCaseSuffix.clear(); }
  void TearDown() override { ClearCaseSuffix.clear(); }
};

TEST_F(DvVcsArgsTest, ProgramNameAsTheToolInvokedIt)
{
  // The folder and quotes go, the name is lowercased and one .exe is cut from the end: c.Exe.exe
  // gives c.exe, while merge.exe.bak keeps its inner one.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/cc/bin/compare", "compare"},
      {"Compare.EXE", "compare"},
      {"\"/opt/My Tools/XMerge.exe\"", "xmerge"},
      {"compare2", "compare2"},
      {"/a/b.exe/c.Exe.exe", "c.exe"},
      {"merge.exe.bak", "merge.exe.bak"},
      {"", ""},
  };
  for (const auto& [argv0, name] : cases) EXPECT_EQ(GetArgv0(argv0), name) << argv0;
}

TEST_F(DvVcsArgsTest, ClearCaseCommandLinesTable)
{
  // ClearCase tells whether a converter is expected back, and with it the default suffix; for
  // other programs Converted equals Args.
  struct TCase {
    const char* Argv0;
    TDvCmdLineArgs Args;
    bool ClearCase;
    TDvCmdLineArgs Converted;
  };
  // The sides that -fname names depend on what came before. Two names are left and right. With
  // three, the first is the center: after "-base b", which gives -center=b, f1 becomes -vcscenter,
  // f2 -vcsleft and f3 -vcsright. The program name matters too: merge gains -automerge, and
  // -reviewconflicts unless -ABORT is given, and only compare turns -directory into
  // -clearcaseddiff.
  const TCase cases[] = {
      {"/usr/bin/xcompare",
       {"-fname", "a.c@@/main/1", "-fname", "a.c@@/main/2", "/tmp/x", "/tmp/y"},
       true,
       {"-vcsleft=a.c@@/main/1", "-vcsright=a.c@@/main/2", "/tmp/x", "/tmp/y"}},
      {"xmerge",
       {"-base", "b", "-fname", "f1", "-fname", "f2", "-fname", "f3", "-out", "o", "l", "r"},
       true,
       {"-center=b", "-vcscenter=f1", "-vcsleft=f2", "-vcsright=f3", "-mergeoutput=o", "l", "r"}},
      // A "-base" followed by an option has no value; the first name is then
      // the center's.
      {"xmerge",
       {"-base", "-fname", "f1", "-fname", "f2", "-fname", "f3", "b", "l", "r"},
       true,
       {"-base", "-center=f1", "-vcsleft=f2", "-vcsright=f3", "b", "l", "r"}},
      {"merge", {"-fname", "f1", "-fname", "f2", "l", "r"}, true,
       {"-vcsleft=f1", "-vcsright=f2", "l", "r", "-automerge", "-reviewconflicts"}},
      {"merge", {"-ABORT", "l", "r"}, true, {"-ABORT", "l", "r", "-automerge"}},
      {"xmerge", {"l", "r"}, true, {"l", "r"}},
      {"compare", {"-directory", "l", "r"}, true, {"-clearcaseddiff", "l", "r"}},
      {"merge", {"-directory", "l", "r"}, true, {"-directory", "l", "r", "-automerge", "-reviewconflicts"}},
      {"xmerge", {"-directory", "l", "r"}, true, {"-directory", "l", "r"}},
      {"compare", {"-blank_ignore", "-status_only", "l", "r"}, true, {"-ignoreunimportant", "-qc", "l", "r"}},
      // The last argument is never converted, options are case-sensitive.
      {"compare", {"l", "r", "-status_only"}, true, {"l", "r", "-status_only"}},
      {"compare", {"-STATUS_ONLY", "l", "r"}, true, {"-STATUS_ONLY", "l", "r"}},
      {"Compare.EXE", {"-status_only", "l", "r"}, true, {"-qc", "l", "r"}},
      {"ccrc_diff", {"-status_only", "l", "r"}, true, {"-qc", "l", "r"}},
      {"cleardiffmrg", {"-status_only", "l", "r"}, true, {"-qc", "l", "r"}},
      // A fourth "-fname" has no side to name and stays as it is.
      {"xmerge",
       {"-base", "b", "-fname", "f1", "-fname", "f2", "-fname", "f3", "-fname", "f4", "l"},
       true,
       {"-center=b", "-vcscenter=f1", "-vcsleft=f2", "-vcsright=f3", "-fname", "f4", "l"}},
      // Values are taken byte for byte.
      {"compare", {"-out", "a \"b\"=c", "-fname", "\xFF", "x"}, true, {"-mergeoutput=a \"b\"=c", "-vcsleft=\xFF", "x"}},
      {"compare2", {"-status_only", "l", "r"}, false, {"-status_only", "l", "r"}},
      {"duvessa", {"-fname", "a", "l"}, false, {"-fname", "a", "l"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Argv0) + " " + (c.Args.empty() ? "" : c.Args.front()));
    // An earlier row leaves "@@" behind, which would fail the rows that expect no suffix.
    ClearCaseSuffix.clear();
    // The conversion rewrites the list in place, so it works on a copy of the row.
    TDvCmdLineArgs args = c.Args;
    const TDvExitCodeConvertFunc converter = VcsCmdLineInit(c.Argv0, args);
    EXPECT_EQ(converter != nullptr, c.ClearCase);
    if (converter) {
      EXPECT_EQ(converter, &ClearCaseConvertExitCode);
    }
    EXPECT_EQ(args, c.Converted);
    EXPECT_EQ(ClearCaseSuffix, c.ClearCase ? "@@" : "");
  }
}

TEST_F(DvVcsArgsTest, SuffixFromTheEnvironment)
{
  TDvCmdLineArgs args;
  {
    TScopedEnv suffix("CLEARCASE_XN_SFX", "++");
    // False means that no arguments were converted; the suffix is taken from the environment all
    // the same.
    EXPECT_FALSE(ClearCaseConvertArgs("duvessa", args));
    EXPECT_EQ(ClearCaseSuffix, "++");
    EXPECT_TRUE(IsClearCasePath("/v/a.txt++/main/3"));
    EXPECT_EQ(ExtractVcsBasePath("/v/a.txt++/main/3"), "/v/a.txt");
    EXPECT_FALSE(IsClearCasePath("/v/a.txt@@/main/3"));
  }
  // The inner scope puts the variable back but not the global, so the old "++" is cleared by hand.
  ClearCaseSuffix.clear();
  {
    // CLEARCASE_ROOT alone, without a suffix variable, is enough to select the default "@@".
    TScopedEnv view("CLEARCASE_ROOT", "/view/x");
    EXPECT_FALSE(ClearCaseConvertArgs("duvessa", args));
    EXPECT_EQ(ClearCaseSuffix, "@@");
  }
}

TEST_F(DvVcsArgsTest, ExitCodes)
{
  for (const std::int32_t code : {0, 1, 2}) EXPECT_EQ(ClearCaseConvertExitCode(code), 0) << code;
  // The negative codes make sure that success is not decided by "at most 2" alone.
  for (const std::int32_t code : {3, 11, 12, 13, 14, 100, 101, 102, -1, INT32_MIN})
    EXPECT_EQ(ClearCaseConvertExitCode(code), 1) << code;
  // The name a handed-over request carries finds the same converter; no
  // converter has no name, and an unknown name no converter.
  TDvCmdLineArgs args{"a", "b"};
  const TDvExitCodeConvertFunc converter = VcsCmdLineInit("xcompare", args);
  ASSERT_NE(converter, nullptr);
  EXPECT_EQ(VcsExitCodeConverterNamed(VcsExitCodeConverterName(converter)), converter);
  EXPECT_EQ(VcsExitCodeConverterName(nullptr), "");
  // A converter outside the known ones gets the empty name, and looking that name up gives none.
  EXPECT_EQ(VcsExitCodeConverterName([](std::int32_t Code) { return Code; }), "");
  for (const char* name : {"", "ClearCase", "other"}) EXPECT_EQ(VcsExitCodeConverterNamed(name), nullptr) << name;
}

TEST_F(DvVcsArgsTest, BasePathsTable)
{
  // For svn specs, "@" with a number or a braced date is a revision and is cut, even in the middle
  // of the path; "@12x" is not one and stays. For http specs the result is only the file name:
  // query, fragment and ";" parameters are dropped and %20 is decoded, and file.htm stands in when
  // the path has no name. Other schemes, such as ftp, pass unchanged.
  const std::pair<const char*, const char*> cases[] = {
      // No suffix known yet: ClearCase paths are not recognised.
      {"/vobs/src/a.c@@/main/4", "/vobs/src/a.c@@/main/4"},
      {"svn://host/repo/a.c@123", "svn://host/repo/a.c"},
      {"svn+ssh://host/repo/a.c@{2024-01-02}", "svn+ssh://host/repo/a.c"},
      {"svn://host/repo@12/a.c", "svn://host/repo/a.c"},
      {"svn://host/repo/a.c@12x", "svn://host/repo/a.c@12x"},
      {"svn://host/repo/a.c", "svn://host/repo/a.c"},
      {"http://host/dir/", "file.htm"},
      {"https://host", "file.htm"},
      {"http://host/dir/x.html?a=1&b=/c", "x.html"},
      {"HTTP://host/a%20b.txt#top", "a b.txt"},
      {"http://host/x.cgi;type=a", "x.cgi"},
      {"/home/u/a.txt", "/home/u/a.txt"},
      {"ftp://host/a@12", "ftp://host/a@12"},
  };
  for (const auto& [spec, base] : cases) EXPECT_EQ(ExtractVcsBasePath(spec), base) << spec;

  ClearCaseSuffix = "@@";
  // The base ends before the last "/main/", and a suffix then left at the end is dropped too. So
  // version 4 on the main branch gives the plain file, while version 7 under dev gives the branch
  // path, "@@" included.
  const std::pair<const char*, const char*> clearCase[] = {
      {"/vobs/src/a.c@@/main/4", "/vobs/src/a.c"},
      {"/vobs/src/a.c@@/main/dev/main/7", "/vobs/src/a.c@@/main/dev"},
      {"a.c@@\\main\\4", ""},  // no "/main/": no base
      {"/vobs/x@@", ""},
  };
  for (const auto& [spec, base] : clearCase) {
    EXPECT_TRUE(IsClearCasePath(spec)) << spec;
    EXPECT_EQ(ExtractVcsBasePath(spec), base) << spec;
  }
  // The suffix counts only at the end or before a path separator, so "@@b" and "@@host" do not
  // match.
  for (const char* spec : {"/vobs/a@@b", "/vobs/a.c", "mail@@host"}) EXPECT_FALSE(IsClearCasePath(spec)) << spec;
}

TEST_F(DvVcsArgsTest, InstalledAsTheStringHelpersHook)
{
  // The hook is process-wide, so the previous function is kept and put back at the end.
  const TDvExtractVcsBasePathFunc saved = DvExtractVcsBasePathEx.load();
  DvVcsArgsInit();
  EXPECT_EQ(DvExtractVcsFileName("svn://host/repo/a.c@123"), "a.c");
  ClearCaseSuffix = "@@";
  EXPECT_EQ(DvExtractVcsFileName("/vobs/src/b.c@@/main/4"), "b.c");
  // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
  // one fails.
  DvExtractVcsBasePathEx.store(saved);
}

TEST_F(DvVcsArgsTest, DirectoryDiffListingsOpenAsFolders)
{
  TTestFolder folder;
  // The carriage returns test the line ends: the text after the colon is expected with its leading
  // space but without the trailing return.
  WriteTestFile(folder.File("left.ddiff"), "DDIFF_Format: 1\r\nview: /vobs/src@@/main/3\r\n5:a.txt 1:0 0: 1:0 0:\n");
  WriteTestFile(folder.File("right.ddiff"), "DDIFF_Format: 1\nno colon here\n");
  WriteTestFile(folder.File("center.ddiff"), "DDIFF_Format: 1\nview: ignored\n");

  TDirSessionData data;
  data.Specs = {folder.File("left.ddiff"), folder.File("right.ddiff"), folder.File("center.ddiff"),
                folder.File("missing.ddiff")};
  // A spec already given wins over the listing's own, so "view: ignored" must not replace it.
  data.VcsSpecs[2] = "given";
  ClearCaseInitDDiff(data);

  for (std::size_t side = 0; side < 3; ++side) {
    // An ASSERT, because the next line dereferences the entry.
    ASSERT_TRUE(data.Entries[side]) << side;
    EXPECT_NE(dynamic_cast<TVfsClearCaseDDiffResource*>(data.Entries[side]->Resource()), nullptr) << side;
  }
  // A file that does not exist gets no entry, and its spec stays empty.
  EXPECT_FALSE(data.Entries[3]);
  EXPECT_EQ(data.VcsSpecs, (std::array<std::string, 4>{" /vobs/src@@/main/3", "", "given", ""}));

  // A folder is taken as it is.
  TDirSessionData dirs;
  dirs.Specs[0] = folder.Path();
  ClearCaseInitDDiff(dirs);
  ASSERT_TRUE(dirs.Entries[0]);
  // The folder does get an entry, but not one backed by a listing.
  EXPECT_EQ(dynamic_cast<TVfsClearCaseDDiffResource*>(dirs.Entries[0]->Resource()), nullptr);
  EXPECT_EQ(dirs.VcsSpecs[0], "");
}
