// The Qt-free program compares tables: CSV files and workbooks open Table
// Compare, whose verdict is the exit code of a quick comparison.
#include "ShellProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class ShellTableTest : public ShellProgramTest {};

TEST_F(ShellTableTest, TableComparisonsAnswerTheirExitCodes)
{
  struct TCase {
    const char* Name;
    std::string Left, Right;
    int Want;
  };
  const TCase cases[] = {
      {"identical files", "a,b\n1,2\n", "a,b\n1,2\n", 1},
      {"1.50 against 1.5", "a,b\n1.50,2\n", "a,b\n1.5,2\n", 2},
      {"a cell quoted on one side only", "a,b\n\"1\",2\n", "a,b\n1,2\n", 2},
      {"an extra empty column on one side", "a,b\n1,2\n", "a,b,\n1,2,\n", 12},
      {"a changed cell", "a,b\n1,2\n", "a,b\n1,3\n", 13},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string k = std::to_string(++n);
    const TShellRun run = RunProgram({"-qc", WriteFile("l" + k + ".csv", c.Left), WriteFile("r" + k + ".csv", c.Right)});
    EXPECT_EQ(run.ExitCode, c.Want) << run.Err;
  }

  const TShellRun missing = RunProgram({"-qc", WriteFile("here.csv", "a\n1\n"), Root + "/missing.csv"});
  EXPECT_EQ(missing.ExitCode, 100) << missing.Err;

  // Workbook pages without a table differ byte for byte, yet a comparison
  // that cannot read them tells nothing: unknown, with the reason.
  const std::string pageFile = WriteFile("page.xls", "<html><body><p>no table</p></body></html>");
  const TShellRun page = RunProgram({"-qc", pageFile, WriteFile("other.xls", "<html><body><p>none either</p></body></html>")});
  EXPECT_EQ(page.ExitCode, 100) << page.Err;
  EXPECT_NE(page.Err.find("Conversion Error: " + pageFile + " holds no table"), std::string::npos) << page.Err;

  // Workbooks written by ssconvert from one CSV hold the same cells.
  const std::string source = WriteFile("book.csv", "name,qty\napple,3\npear,12\n");
  const std::string xlsx = Root + "/book.xlsx", xls = Root + "/book.xls";
  const std::string convert = "ssconvert '" + source + "' '" + xlsx + "' >/dev/null 2>&1 && ssconvert '" + source +
                              "' '" + xls + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0) << "ssconvert (gnumeric) is needed";
  const TShellRun books = RunProgram({"-qc", xlsx, xls});
  EXPECT_EQ(books.ExitCode, 2) << books.Err;
}

}  // namespace
