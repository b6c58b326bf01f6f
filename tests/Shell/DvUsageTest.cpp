// The usage text against a hand-written copy, and the version texts it and
// the HTTP user agent are made of.
#include "DvUsage.h"

#include "DvVersion.h"
#include "ShellUsageText.h"
#include "VtStrProcs.h"

#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The whole text of version 5.1.3 beta: its first line, then the hand-written rest.
std::vector<std::string> UsageTestExpected()
{
  std::vector<std::string> lines{"Duvessa v5.1.3 beta"};
  lines.insert(lines.end(), std::begin(ShellUsageLinesAfterVersion), std::end(ShellUsageLinesAfterVersion));
  return lines;
}

std::string UsageTestJoin(const std::vector<std::string>& Lines)
{
  std::string s;
  for (const std::string& line : Lines) s += line + "\n";
  return s;
}

}  // namespace

TEST(DvUsageTest, EditionTextLineForLine)
{
  const std::vector<std::string> lines = UsageTestExpected();
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(DvUsageStr("v5.1.3 beta", "duvessa", true), UsageTestJoin(lines));
}

TEST(DvUsageTest, WithoutEditionNoMergeSides)
{
  std::vector<std::string> lines = UsageTestExpected();
  lines[0] = "Duvessa v5.0";
  lines[3] = "  dv [options] [<Left> [<Right>]]";
  lines[4] = "  dv @<ScriptFile> [options]";
  lines[39] = "  1=Left, 2=Right";
  lines.erase(lines.begin() + 26, lines.begin() + 34);  // the merge options and their blank line
  EXPECT_EQ(DvUsageStr("v5.0", "dv", false), UsageTestJoin(lines));
}

TEST(DvUsageTest, ProgramUsageCarriesTheVersion)
{
  const std::string usage = DvProgramUsageStr();
  EXPECT_EQ(usage.substr(0, usage.find('\n')), "Duvessa " + DvVersionStr());
  EXPECT_NE(usage.find("\n  duvessa [options] [<Left> [<Right> [<Center> [<Output>]]]]\n"), std::string::npos);
}

TEST(DvUsageTest, VersionTexts)
{
  EXPECT_EQ(DvSubVersionText(0, false), "");
  EXPECT_EQ(DvSubVersionText(3, false), ".3");
  EXPECT_EQ(DvSubVersionText(3, true), ".3 beta");
  EXPECT_EQ(DvSubVersionText(0, true), " beta");
  EXPECT_EQ(DvBrowserAgentOf("Duvessa", 5, 1), "Duvessa/5.1");
  EXPECT_EQ(DvBrowserAgentOf("Du (v\"e/s[s]a: x=y@z,{w};?<>\\\t", 12, 0), "Duvessaxyzw/12.0");
  const TDvVersion& v = DvGetVersion();
  EXPECT_EQ(VtBrowserAgent(), "Duvessa/" + std::to_string(v.Major) + "." + std::to_string(v.Minor));
}
