// The usage text against a hand-written copy, and the version texts it and
// the HTTP user agent are made of.
#include "DvUsage.h"

#include "DvVersion.h"
#include "VtStrProcs.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// One entry per output line, without its line break. WithoutEditionNoMergeSides edits this table
// by position, so adding or removing a line means adjusting the indices there too.
const char* const UsageTestExpected[] = {
    "Duvessa v5.1.3 beta",
    "",
    "Syntax:",
    "  duvessa [options] [<Left> [<Right> [<Center> [<Output>]]]]",
    "  duvessa @<ScriptFile> [options]",
    "",
    "For more information on the options below check the help.",
    "",
    "Options:",
    "  -nobackups               Disables backup file creation",
    "  -ro                      Disables editing on all sides",
    "  -ro#                     Disables editing on specified side",
    "  -title#=<title>          Shows description instead of filename in path edit",
    "  -vcs#=<path>             Uses version control path instead of real filename",
    "                             for file format matching, displayed in path",
    "                             edits if -title isn't defined",
    "",
    "File View Options:",
    "  -fv[=<type>]             Opens new file view",
    "  -qc[=<type>]             Silently compares two files",
    "  -savetarget=<filename>   Saves to specified filename instead of original file",
    "",
    "Folder View Options:",
    "  -sync                    Opens new Folder Sync view",
    "",
    "Merge Options:",
    "  -automerge               Automatically merges files without interaction",
    "  -favorleft, favorright   Suppresses output coloring for favored side",
    "  -force                   Adds conflict markers to output if -automerge fails",
    "  -iu                      Turns on \"Ignore Unimportant Differences\"",
    "  -mergeoutput=<filename>  Specifies an output file",
    "  -reviewconflicts         Opens interactive window if -automerge fails",
    "",
    "Script Options:",
    "  -closescript             Closes script window when finished",
    "  -silent                  Runs script without showing window",
    "",
    "A # character in a switch should be replaced by a side number:",
    "  1=Left, 2=Right, 3=Center, 4=Output",
    "",
    "Comparison result return values:",
    "    0  Success",
    "    1  Binary same",
    "    2  Rules-based same",
    "   11  Binary differences",
    "   12  Similar",
    "   13  Rules-based differences",
    "   14  Conflicts detected",
    "  100  Error",
    "  101  Conflicts detected, merge output not saved",
    "  102+ Error",
};

// Ends each line with a line break, the last one included, so the text under test must end with
// one as well.
std::string UsageTestJoin(const std::vector<std::string>& Lines)
{
  std::string s;
  for (const std::string& line : Lines) s += line + "\n";
  return s;
}

}  // namespace

TEST(DvUsageTest, EditionTextLineForLine)
{
  const std::vector<std::string> lines(std::begin(UsageTestExpected), std::end(UsageTestExpected));
  // Adjacent literals merge when a comma is forgotten, which would shorten the table; the count
  // catches that before the long comparison.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(DvUsageStr("v5.1.3 beta", "duvessa", true), UsageTestJoin(lines));
}

// Derives the shorter text from the full table: the version, the program name and the sides
// differ, and the merge options go. The return values for conflicts, 14 and 101, are still
// expected.
TEST(DvUsageTest, WithoutEditionNoMergeSides)
{
  std::vector<std::string> lines(std::begin(UsageTestExpected), std::end(UsageTestExpected));
  lines[0] = "Duvessa v5.0";
  lines[3] = "  dv [options] [<Left> [<Right>]]";
  lines[4] = "  dv @<ScriptFile> [options]";
  // Replaced before the erase, which moves the later lines up by 8: this one ends at index 30.
  lines[38] = "  1=Left, 2=Right";
  // The end is exclusive, so entries 25 to 32 go, from "Merge Options:" to the blank line after
  // it, leaving 43 of 51.
  lines.erase(lines.begin() + 25, lines.begin() + 33);  // the merge options and their blank line
  EXPECT_EQ(DvUsageStr("v5.0", "dv", false), UsageTestJoin(lines));
}

TEST(DvUsageTest, ProgramUsageCarriesTheVersion)
{
  const std::string usage = DvProgramUsageStr();
  EXPECT_EQ(usage.substr(0, usage.find('\n')), "Duvessa " + DvVersionStr());
  // The line breaks on both sides pin a complete line, so the program's own usage has to name
  // "duvessa" and offer the Center and Output sides.
  EXPECT_NE(usage.find("\n  duvessa [options] [<Left> [<Right> [<Center> [<Output>]]]]\n"), std::string::npos);
}

TEST(DvUsageTest, VersionTexts)
{
  EXPECT_EQ(DvSubVersionText(0, false), "");
  EXPECT_EQ(DvSubVersionText(3, false), ".3");
  EXPECT_EQ(DvSubVersionText(3, true), ".3 beta");
  // A sub-version of 0 is left out but the beta mark keeps its leading space, so the text can be
  // appended directly to a "major.minor" version.
  EXPECT_EQ(DvSubVersionText(0, true), " beta");
  EXPECT_EQ(DvBrowserAgentOf("Duvessa", 5, 1), "Duvessa/5.1");
  // Spaces, tabs and the punctuation shown are dropped from the product name, leaving its letters:
  // "Du (v\"e/s[s]a" becomes "Duvessa", and x, y, z and w follow. The slash before the version is
  // added afterwards, and a minor version of 0 is still written.
  EXPECT_EQ(DvBrowserAgentOf("Du (v\"e/s[s]a: x=y@z,{w};?<>\\\t", 12, 0), "Duvessaxyzw/12.0");
  const TDvVersion& v = DvGetVersion();
  // Built from the current version numbers, so a new release needs no change here; the sub-version
  // and beta mark are not part of the agent.
  EXPECT_EQ(VtBrowserAgent(), "Duvessa/" + std::to_string(v.Major) + "." + std::to_string(v.Minor));
}
