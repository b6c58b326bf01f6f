/*
 * Runs tables of texts through the integer parsers and checks the exception raised for an
 * operating system error code. Each text goes through both TryStrToInt and StrToIntDef, so the two
 * have to agree on what is valid.
 */
#include "VtSysUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(SysUtilsInteger, RunTimeSyntax)
{
  struct {
    const char* Text;
    bool Ok;
    std::int32_t Value;
  } cases[] = {
      {"0", true, 0},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"+17", true, 17},
      {"  42", true, 42},  // leading blanks are skipped
      {"42 ", false, 0},   // nothing may follow
      {"$ff", true, 255},
      {"0x1F", true, 31},
      {"X10", true, 16},
      {"-$A", true, -10},
      {"$FFFFFFFF", true, -1},  // hexadecimal uses every bit
      {"$100000000", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"1e3", false, 0},
      {"--1", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t value = 99;
    EXPECT_EQ(TryStrToInt(c.Text, value), c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_EQ(value, c.Value) << c.Text;
    }
    // A rejected text must give the default 7, a value that no valid row holds.
    EXPECT_EQ(StrToIntDef(c.Text, 7), c.Ok ? c.Value : 7) << c.Text;
  }

  std::int64_t big = 0;
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", big));
  EXPECT_EQ(big, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", big));
  // Sixteen hexadecimal digits set all 64 bits, which reads as -1 in a signed integer.
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", big));
  EXPECT_EQ(big, -1);
}

TEST(SysUtilsOSError, MessagesAndCodes)
{
  // The expected text is built from SysErrorMessage at run time, so the test does not depend on
  // the wording of the system.
  EXPECT_THAT([] { RaiseLastOSError(ENOENT); },
              testing::Throws<EOSError>(testing::AllOf(
                  testing::Field(&EOSError::ErrorCode, ENOENT),
                  testing::Property(&EOSError::what, StrEq("System error, (OS Code " + std::to_string(ENOENT) +
                                                           "):\n" + SysErrorMessage(ENOENT))))));
  // Code 0 gets a fixed message without a code.
  EXPECT_THAT([] { RaiseLastOSError(0); }, ThrowsMessage<EOSError>(StrEq("An operating system call failed.")));
}

}  // namespace
