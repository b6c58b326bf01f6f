/*
 * Checks the string functions that take file specs apart and put them together: local paths, URLs
 * and "profile:" specs naming a saved site. Each test feeds its inputs straight to the functions
 * and compares plain strings or numbers, so no file or connection is needed. Most tests are tables
 * walked by one loop, and each failure prints the spec it came from. The last test installs a
 * global hook and must take it out again.
 */
#include "DvSpecStrings.h"

#include "VtClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::StrEq;
using testing::ThrowsMessage;

TEST(SpecStrings, ProfileSpecsSplitIntoNameAndPath)
{
  struct TCase {
    const char* Spec;
    bool IsProfile;
    const char* Name;
    const char* Path;
  };
  const TCase cases[] = {
      {"profile:site?/docs/a.txt", true, "site", "/docs/a.txt"},
      {"profile:Site", true, "Site", ""},
      {"PROFILE:x?p", true, "x", "p"},
      {"profile://x", true, "x", ""},
      {"profile://x?a?b", true, "x", "a?b"},  // the first "?" ends the name
      {"profile:", true, "", ""},
      {"profil", false, "", ""},
      {"/home/profile:x?y", false, "", ""},
      {"sftp://host/a", false, "", ""},
  };
  for (const TCase& c : cases) {
    // The old contents show that both outputs are overwritten even when the answer is false:
    // "profil" must leave them empty, not "stale".
    std::string name = "stale", path = "stale";
    EXPECT_EQ(DvParseProfileSpec(c.Spec, &name, &path), c.IsProfile) << c.Spec;
    EXPECT_EQ(name, c.Name) << c.Spec;
    EXPECT_EQ(path, c.Path) << c.Spec;
    EXPECT_EQ(DvIsProfileSpec(c.Spec), c.IsProfile) << c.Spec;
  }
  EXPECT_TRUE(DvParseProfileSpec("profile:a?b"));  // outputs are optional
  EXPECT_EQ(DvEncodeProfileSpec("site", ""), "profile:site");
  EXPECT_EQ(DvEncodeProfileSpec("site", "/a"), "profile:site?/a");
}

TEST(SpecStrings, PathPartStartsBehindHostOrProfileName)
{
  struct TCase {
    const char* Spec;
    int Start;
  };
  const TCase cases[] = {
      {"", 1},
      {"/usr/a.txt", 1},
      {"C:/x", 1},  // a one-letter scheme is no scheme
      {"profile:site?/a", 14},
      {"profile:site", 13},
      {"ftp://host/dir/a.txt", 12},
      {"ftp://host", 11},
      {"ftp://h/", 9},
      {"file:///etc/x", 13},  // the "/" right after "://" does not end the host
  };
  for (const TCase& c : cases) EXPECT_EQ(DvGetPathStart(c.Spec), c.Start) << c.Spec;
}

TEST(SpecStrings, RelativePathsJoinWithOneSlash)
{
  struct TCase {
    const char* Spec;
    const char* RelPath;
    const char* Result;
  };
  const TCase cases[] = {
      {"profile:site", "a.txt", "profile:site?a.txt"},
      {"profile:site?/docs", "a.txt", "profile:site?/docs/a.txt"},
      {"profile:site?/", "a.txt", "profile:site?/a.txt"},
      {"profile://site?x", "y", "profile:site?x/y"},
      {"sftp://h/dir", "a", "sftp://h/dir/a"},
      {"sftp://h/", "a", "sftp://h/a"},
      {"/home/u", "a", "/home/u/a"},
      {"/home/u/", "a", "/home/u/a"},
  };
  for (const TCase& c : cases) EXPECT_EQ(DvAddRelativePathToSpec(c.Spec, c.RelPath), c.Result) << c.Spec;
}

// File name, extension and folder never come from a host or profile name.
TEST(SpecStrings, NameExtensionAndFolderComeFromThePathPart)
{
  struct TCase {
    const char* Spec;
    const char* Name;
    const char* Ext;
    const char* FilePath;
    const char* Dir;
    const char* WithBak;
  };
  // FilePath keeps the separator that ends the folder, be it "/" or "?", and Dir drops it.
  // Changing the extension replaces the part from the last dot of the file name, so "a.tar.gz"
  // becomes "a.tar.bak" and ".profile" becomes ".bak". Without a file name the new extension is
  // appended, which keeps the ".com" of a host.
  const TCase cases[] = {
      {"ftp://host.com", "", "", "ftp://host.com", "ftp://host.com", "ftp://host.com.bak"},
      {"ftp://host.com/", "", "", "ftp://host.com/", "ftp://host.com", "ftp://host.com/.bak"},
      {"ftp://host.com/a.txt", "a.txt", ".txt", "ftp://host.com/", "ftp://host.com", "ftp://host.com/a.bak"},
      {"ftp://host.com/dir.d/readme", "readme", "", "ftp://host.com/dir.d/", "ftp://host.com/dir.d",
       "ftp://host.com/dir.d/readme.bak"},
      {"sftp://u@h/.profile", ".profile", ".profile", "sftp://u@h/", "sftp://u@h", "sftp://u@h/.bak"},
      {"profile:site.com", "", "", "profile:site.com", "profile:site.com", "profile:site.com.bak"},
      {"profile:site.com?a.txt", "a.txt", ".txt", "profile:site.com?", "profile:site.com", "profile:site.com?a.bak"},
      {"profile:site?/docs/a.txt", "a.txt", ".txt", "profile:site?/docs/", "profile:site?/docs",
       "profile:site?/docs/a.bak"},
      {"profile:work/site", "", "", "profile:work/site", "profile:work/site", "profile:work/site.bak"},
      {"/home/u/a.tar.gz", "a.tar.gz", ".gz", "/home/u/", "/home/u", "/home/u/a.tar.bak"},
      {"C:/x.txt", "x.txt", ".txt", "C:/", "C:", "C:/x.bak"},
      {"", "", "", "", "", ".bak"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DvExtractFileName(c.Spec), c.Name) << c.Spec;
    EXPECT_EQ(DvExtractFileExt(c.Spec), c.Ext) << c.Spec;
    EXPECT_EQ(DvExtractFilePath(c.Spec), c.FilePath) << c.Spec;
    EXPECT_EQ(DvExtractFileDir(c.Spec), c.Dir) << c.Spec;
    EXPECT_EQ(DvChangeFileExt(c.Spec, ".bak"), c.WithBak) << c.Spec;
  }
}

TEST(SpecStrings, URLPathOfProfileSpecsAndURLsOnly)
{
  // A profile path comes back as written, with its leading slash. A URL path loses that slash and
  // has its percent codes decoded.
  EXPECT_EQ(DvExtractURLPath("profile:site?/docs/a.txt"), "/docs/a.txt");
  EXPECT_EQ(DvExtractURLPath("profile:site"), "");
  EXPECT_EQ(DvExtractURLPath("sftp://u@h:22/dir/a%20b.txt"), "dir/a b.txt");
  for (const char* spec : {"/local/a.txt", ""})
    EXPECT_THAT([&] { DvExtractURLPath(spec); }, ThrowsMessage<EVtException>(StrEq("Invalid URL:"))) << spec;
}

TEST(SpecStrings, SavedProfileNamesSplitAtTheLastSlash)
{
  struct TCase {
    const char* Name;
    const char* Folder;
    const char* Profile;
  };
  // A leading slash leaves the folder empty, so "/x" gives the same two parts as "x".
  const TCase cases[] = {{"work/servers/site", "work/servers", "site"}, {"site", "", "site"}, {"", "", ""}, {"/x", "", "x"}};
  for (const TCase& c : cases) {
    EXPECT_EQ(DvExtractProfileFolder(c.Name), c.Folder) << c.Name;
    EXPECT_EQ(DvExtractProfileName(c.Name), c.Profile) << c.Name;
  }
}

namespace {

// A version-control decoration: "@@" and a version after the path.
std::string SpecTestStripVersion(std::string_view Spec)
{
  // Without "@@" find returns npos, and substr then takes the whole spec unchanged.
  return std::string(Spec.substr(0, Spec.find("@@")));
}

}  // namespace

TEST(SpecStrings, VersionControlDecorationsGoThroughTheInstalledHook)
{
  // With no hook the spec stays whole, so the text behind the last slash of the version, "4",
  // passes for the file name.
  EXPECT_EQ(DvExtractVcsBasePath("/src/a.c@@/main/4"), "/src/a.c@@/main/4");
  EXPECT_EQ(DvExtractVcsFileName("/src/a.c@@/main/4"), "4");
  DvExtractVcsBasePathEx = &SpecTestStripVersion;
  EXPECT_EQ(DvExtractVcsBasePath("/src/a.c@@/main/4"), "/src/a.c");
  EXPECT_EQ(DvExtractVcsFileName("/src/a.c@@/main/4"), "a.c");
  // The hook is shared by the whole process; left installed, it would change the results of tests
  // that run later.
  DvExtractVcsBasePathEx = nullptr;
}
