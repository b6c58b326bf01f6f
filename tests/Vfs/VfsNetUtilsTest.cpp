// The network utilities: MIME types from a mime.types file, the error texts
// by errno and TLS failure kind, and ISO 8601 times.
#include "VfsNetUtils.h"

#include "TestFiles.h"
#include "VtHTTPSClient.h"
#include "VtStrProcs.h"
#include "VtTime.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

// Gives each test a folder for its own mime.types file.
class VfsMimeTypesTest : public testing::Test {
protected:
  // The chosen file is a setting outside the fixture. Going back to the default keeps later tests
  // from looking in a temporary folder that no longer exists.
  ~VfsMimeTypesTest() override { VfsSetMimeTypesFile({}); }
  TTestFolder Folder;
};

TEST_F(VfsMimeTypesTest, ExtensionsMapToTheirTypeWithoutRegardToCase)
{
  // Each line tests one rule. Tabs and spaces both separate, # ends the useful part of a line, and
  // a carriage return does not become part of the extension. The indented line and the one
  // starting with @ add no extension, so .txt and .odd get the default type.
  WriteTestFile(Folder.File("mime.types"),
                "# a comment line\n"
                "text/html\t\thtml htm\n"
                "image/png png # PNG pictures: gif here is no extension\n"
                "  text/indented txt\n"
                "application/json json\r\n"
                "@odd/type odd\n"
                "text/plain\n");
  VfsSetMimeTypesFile(Folder.File("mime.types"));
  struct TCase {
    const char* Name;
    const char* Type;
  };
  // For "dir.html/file" the dot belongs to the folder, so the file has no extension; "x." has an
  // empty one. Both get the default.
  const TCase cases[] = {
      {"index.html", "text/html"},       {"INDEX.HTM", "text/html"},          {"a/b.Png", "image/png"},
      {"x.gif", VfsDefaultMimeType},     {"x.json", "application/json"},      {"README", VfsDefaultMimeType},
      {"x.unlisted", VfsDefaultMimeType}, {"x.txt", VfsDefaultMimeType},      {"x.odd", VfsDefaultMimeType},
      {"x.", VfsDefaultMimeType},        {"dir.html/file", VfsDefaultMimeType},
  };
  for (const TCase& c : cases) EXPECT_EQ(DvFileNameToMimeType(c.Name), c.Type) << c.Name;
}

TEST_F(VfsMimeTypesTest, AMissingFileIsReportedOnceAndEveryLookupAnswersTheDefault)
{
  // The debug output goes to standard output.
  testing::internal::CaptureStdout();
  VfsSetMimeTypesFile(Folder.File("missing.types"));
  EXPECT_EQ(DvFileNameToMimeType("a.html"), VfsDefaultMimeType);
  EXPECT_EQ(DvFileNameToMimeType("b.png"), VfsDefaultMimeType);
  const std::string out = testing::internal::GetCapturedStdout();
  // The whole output is compared, so a second message from the second lookup would fail the test.
  EXPECT_EQ(out, "Unable to load mime.types: " + Folder.File("missing.types") + ": No such file or directory\n");
}

TEST_F(VfsMimeTypesTest, TheSystemsListKnowsTheCommonTypes)
{
  VfsSetMimeTypesFile({});
  EXPECT_EQ(DvFileNameToMimeType("page.HTML"), "text/html");
  EXPECT_EQ(DvFileNameToMimeType("photo.jpg"), "image/jpeg");
}

TEST(VfsNetErrorsTest, SocketErrorsByErrnoAndTLSFailuresByKind)
{
  struct TCase {
    int Code;
    const char* Text;
  };
  // Each error starts with the same message, so a changed text can only come from the code.
  // ECONNREFUSED has no text of its own here and keeps the original message.
  const TCase sockets[] = {
      {EADDRINUSE, "Socket address already in use"},  {EAGAIN, "Socket resource unavailable"},
      {EALREADY, "Socket operation already in progress"}, {ECONNRESET, "Socket connection reset by peer"},
      {EISCONN, "Socket is already connected"},        {ESHUTDOWN, "Socket shutdown"},
      {ETIMEDOUT, "Socket connection timed out"},      {ECONNREFUSED, "https://h/: Connection refused"},
  };
  for (const TCase& c : sockets) {
    EOSError e("https://h/: Connection refused", 0, c.Code);
    DvFixupSecBlackBoxErrorMessage(e);
    EXPECT_EQ(e.Message(), c.Text) << c.Code;
  }
  struct TTlsCase {
    TVtCertReasons Reasons;
    const char* Text;
  };
  // With several reasons one wins: revoked comes before expired, and an unknown authority before
  // an identity mismatch. A mismatch alone gives the general certificate text, and no reason at
  // all means the handshake itself failed.
  const TTlsCase tls[] = {
      {{}, "SSL handshake failure"},
      {{vrExpired}, "Expired SSL certificate"},
      {{vrRevoked, vrExpired}, "Revoked SSL certificate"},
      {{vrUnknownCA, vrIdentityMismatch}, "SSL unknown certificate authority"},
      {{vrIdentityMismatch}, "Invalid SSL certificate"},
  };
  for (const TTlsCase& c : tls) {
    // The errno is the same in each case, so the text has to follow from the reasons.
    EVtTLSError e("https://h/: handshake", EPROTO, c.Reasons.Empty() ? cvOk : cvInvalid, c.Reasons);
    DvFixupSecBlackBoxErrorMessage(e);
    EXPECT_EQ(e.Message(), c.Text);
  }
  // Other classes keep their message.
  Exception other("as it was");
  DvFixupSecBlackBoxErrorMessage(other);
  EXPECT_EQ(other.Message(), "as it was");
  EXPECT_FALSE(DvIsIntranet("http://intranet.local"));
}

TEST(VfsISO8601Test, OffsetsFractionsAndForms)
{
  // The expected fields are in UTC. They default to zero, so rejected texts need only Text and Ok.
  struct TCase {
    const char* Text;
    bool Ok;
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
    double Second = 0;  // with its fraction
  };
  // Offsets are subtracted to reach UTC: 14:30:05+02:00 and 10:00:05-0230 both give 12:30:05, and
  // 00:30 at +01:00 falls back to 23:30 on 29 February, 2024 being a leap year. A time without a
  // zone counts as UTC. Impossible dates and hours, trailing text, a decimal point without digits
  // and a one-digit offset are refused.
  const TCase cases[] = {
      {"2024-03-01T12:30:05Z", true, 2024, 3, 1, 12, 30, 5},
      {"2024-03-01T12:30:05.25Z", true, 2024, 3, 1, 12, 30, 5.25},
      {"2024-03-01T14:30:05+02:00", true, 2024, 3, 1, 12, 30, 5},
      {"2024-03-01T10:00:05-0230", true, 2024, 3, 1, 12, 30, 5},
      {"2024-03-01T12:30:05,5+00", true, 2024, 3, 1, 12, 30, 5.5},
      {"2024-03-01T12:30Z", true, 2024, 3, 1, 12, 30, 0},
      {"20240301T123005Z", true, 2024, 3, 1, 12, 30, 5},
      {"2024-03-01T12:30:05", true, 2024, 3, 1, 12, 30, 5},
      {"2024-03-01", true, 2024, 3, 1, 0, 0, 0},
      {"2024-03-01T00:30:00+01:00", true, 2024, 2, 29, 23, 30, 0},
      {"2024-02-30T12:00:00Z", false},
      {"2024-03-01T25:00:00Z", false},
      {"2024-03-01T12:30:05Zjunk", false},
      {"2024-03-01T12:30:05.Z", false},
      {"yesterday", false},
      {"2024-03-01T12:30:05+2", false},
  };
  for (const TCase& c : cases) {
    TVtTime time = 123;
    EXPECT_EQ(TryISO8601TimeToVtTime(c.Text, time), c.Ok) << c.Text;
    if (!c.Ok) continue;
    TDateTime date, clock;
    ASSERT_TRUE(TryEncodeDate(c.Year, c.Month, c.Day, date));
    ASSERT_TRUE(TryEncodeTime(c.Hour, c.Minute, 0, 0, clock));
    // Times are counted in days, so seconds with their fraction are divided by 86400. The function
    // returns local time, hence the conversion of the expected UTC value.
    const double expected = VtUTCToLocalTime(date + clock + c.Second / 86400.0);
    // 1e-8 of a day is a little under a millisecond: enough for rounding, yet tight enough to
    // notice a lost fraction such as .25.
    EXPECT_NEAR(time, expected, 1e-8) << c.Text;
  }
  // Starts at a value other than zero to show that a refused text resets the result to 0 instead
  // of leaving it alone.
  TVtTime time = 5;
  EXPECT_FALSE(TryISO8601TimeToVtTime("", time));
  EXPECT_EQ(time, 0);
}
