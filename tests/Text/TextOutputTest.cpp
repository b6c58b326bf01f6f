// The merge output: conflict sections with their markers, the code page and
// line ending taken by the three-way side rule, the final line break merged
// on its own, ForceSave against the file on disk, exit codes, the row
// queries and Swap, and the merge laws on generated triples held to
// git merge-file and diff3.
#include "TextOutput.h"

#include "../TestEnv.h"
#include "../TestFiles.h"
#include "TextTestSessions.h"
#include "DvFileFormatManager.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvVersion.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "TextSessionState.h"
#include "VtComponent.h"
#include "VtConvert.h"
#include "VtConvertDFM.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// The session of the tests: a text merge run view-less through the
// session's own job chain (quick three-way alignment, classification,
// output, save).

class TTextOutTestSession : public TVtPersistentOf<TTextOutTestSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextOutTestSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  TTextOutput& Output() const { return static_cast<TTextOutput&>(*GetOutput()); }
};

constinit const TSessionClassRec TTextOutTestSession::ClassRec{
    VtClassRecInit<TTextOutTestSession>("TTextOutTestSession"),
    TextTestSessionInfo({"texttests.stextouttest", "Test Text Output"}, "Test Text Output")
        .SetRulesClass(&TTextMergeRules::ClassRec)
        .SetStateClass(&TTextMergeSessionState::ClassRec)
        .SetVerb(verbMerge)
        .SetOutContentClass(FileContentClass<TTextOutContent>())
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})};

// ---------------------------------------------------------------------------
// Fixture

class TTextOutputTest : public ::testing::Test {
protected:
  TTextOutputTest()
  {
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
    Log->SetEnabled(true);
    Log->SetIncludes(TDvLogIncludes{liWarning});
  }
  ~TTextOutputTest() override
  {
    Session.reset();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
  }

  struct TRun {
    bool Ok = false;
    std::string Error;
    std::string Output;  // the output file's bytes after the run
    std::int32_t ExitCode = 0;
    std::int32_t Conflicts = 0;
  };

  // A session over the files Left, Center and Right (written to the test
  // folder), titled A and B, writing to OutName.
  TTextOutTestSession& Make(const std::string& Left, const std::string& Center, const std::string& Right,
                            const std::string& OutName = "out.txt")
  {
    ++FileNo;
    const std::string prefix = std::to_string(FileNo);
    WriteTestFile(Folder.File(prefix + "l.txt"), Left);
    WriteTestFile(Folder.File(prefix + "c.txt"), Center);
    WriteTestFile(Folder.File(prefix + "r.txt"), Right);
    Session = std::make_unique<TTextOutTestSession>();
    Session->SetViewOwner(&LogOwner);
    Session->SetSpecs(fsLeft, Folder.File(prefix + "l.txt"));
    Session->SetSpecs(fsCenter, Folder.File(prefix + "c.txt"));
    Session->SetSpecs(fsRight, Folder.File(prefix + "r.txt"));
    Session->SetSpecs(fsOutput, OutName.starts_with("/") ? OutName : Folder.File(OutName));
    Session->SetTitles(fsLeft, "A");
    Session->SetTitles(fsRight, "B");
    TLineAlignDef quick;
    quick.AlignKind = alignQuick;
    Session->GetRules().SetAlignDef(quick);
    return *Session;
  }

  TRun Generate(TFileGenerateLevel Level)
  {
    TRun run;
    TJobContext context(&LogOwner);
    run.Ok = Session->Generate(&context, Level, run.Error);
    // Run at once, only a merge builds its output; with a view the output
    // job follows the classification.
    if (run.Ok && Level == genCompareFull) {
      Out().AddNeeds(needOutItems);
      Out().NeedsChanged();
      Out().ProcessItemsRun(nullptr, nullptr);
    }
    context.WaitFor();
    Session->Output().JobStatusCompleting(run.Ok ? jcsSuccess : jcsError);
    run.Output = ReadTestFile(Session->GetSpecs(fsOutput));
    run.ExitCode = Session->ExitCode();
    run.Conflicts = Session->GetConflictCount();
    return run;
  }

  TRun Merge(const std::string& Left, const std::string& Center, const std::string& Right,
             TFileGenerateLevel Level = genMergeOutputForce, std::int32_t ScanLines = 0)
  {
    Make(Left, Center, Right);
    static_cast<TTextMergeRules&>(Session->GetRules()).SetConflictScanLines(ScanLines);
    return Generate(Level);
  }

  std::vector<std::string> LogTexts() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i) texts.push_back(Log->Messages(i));
    return texts;
  }

  TTextOutput& Out() { return Session->Output(); }

  TTestFolder Settings, Folder;
  TComponent LogOwner{nullptr};
  TDvLog* Log = new TDvLog(&LogOwner);
  std::unique_ptr<TTextOutTestSession> Session;
  int FileNo = 0;
};

// ---------------------------------------------------------------------------
// Conflict sections and markers

TEST_F(TTextOutputTest, ForcedConflictsAreWrittenBetweenMarkersTitledAAndB)
{
  struct TCase {
    const char* Name;
    std::string Left, Center, Right;
    TFileGenerateLevel Level;
    std::string Expected;
  } cases[] = {
      {"both changed a line", "1\nleft\n3\n", "1\n2\n3\n", "1\nright\n3\n", genMergeOutputForce,
       "1\n<<<<<<< A\nleft\n=======\nright\n>>>>>>> B\n3\n"},
      {"both inserted at one place", "1\nl1\nl2\n2\n", "1\n2\n", "1\nr1\n2\n", genMergeOutputForce,
       "1\n<<<<<<< A\nl1\nl2\n=======\nr1\n>>>>>>> B\n2\n"},
      {"the left deleted what the right changed", "1\n3\n", "1\n2\n3\n", "1\nx\n3\n", genMergeOutputForce,
       "1\n<<<<<<< A\n=======\nx\n>>>>>>> B\n3\n"},
      {"markers take the default ending", "1\r\nleft\r\n", "1\r\n2\r\n", "1\r\nright\r\n", genMergeOutputForce,
       "1\r\n<<<<<<< A\r\nleft\r\n=======\r\nright\r\n>>>>>>> B\r\n"},
      {"a conflict on the last line without a break", "1\nleft", "1\n2", "1\nright", genMergeOutputForce,
       "1\n<<<<<<< A\nleft\n=======\nright\n>>>>>>> B\n"},
      // A conflict's take side is the center.
      {"no markers with a view: the take side", "1\nleft\n3\n", "1\n2\n3\n", "1\nright\n3\n", genCompareFull,
       "1\n2\n3\n"},
      {"disjoint changes merge cleanly", "x\n2\n3\n4\n", "1\n2\n3\n4\n", "1\n2\n3\ny\n", genMergeOutputForce,
       "x\n2\n3\ny\n"},
  };
  for (const TCase& c : cases) {
    const TRun run = Merge(c.Left, c.Center, c.Right, c.Level);
    ASSERT_TRUE(run.Ok) << c.Name << ": " << run.Error;
    // Generated with a view, nothing is saved: the rows and text are read.
    std::string text = run.Output;
    if (c.Level == genCompareFull) {
      TTextConLineList& list = Session->GetCon(fsOutput)->GetList2();
      text.clear();
      for (std::int32_t i = 0; i < list.GetCount(); ++i) text += list.GetItems(i)->Text + std::string(SLineEnding[list.GetItems(i)->Ending]);
    }
    EXPECT_EQ(text, c.Expected) << c.Name;
  }
}

TEST_F(TTextOutputTest, MarkerLabelsDropLineBreaksAndControlCharacters)
{
  Make("1\nleft\n", "1\n2\n", "1\nright\n");
  Session->SetTitles(fsLeft, "A\nB\r\x01\t");
  Session->SetTitles(fsRight, "Z\xC2\x85" "z");
  const TRun run = Generate(genMergeOutputForce);
  ASSERT_TRUE(run.Ok) << run.Error;
  EXPECT_EQ(run.Output, "1\n<<<<<<< AB\nleft\n=======\nright\n>>>>>>> Zz\n");
}

TEST_F(TTextOutputTest, ConflictRowsLinkTheRightLinesAndLeaveTheLeftOnesUnmapped)
{
  const TRun run = Merge("1\nleft\n", "1\n2\n", "1\n", genMergeOutputForce);
  ASSERT_TRUE(run.Ok) << run.Error;
  ASSERT_EQ(run.Output, "1\n<<<<<<< A\nleft\n=======\n>>>>>>> B\n");
  // 1, opening marker, left line, separator, the right's placeholder,
  // closing marker, the EOF row.
  const std::vector<TTextOutItem> expected = {
      {0, 0, fsLeft}, {1, -1, fsOutput}, {2, -1, fsOutput}, {3, -1, fsOutput},
      {-1, 1, fsRight}, {4, -1, fsOutput}, {5, 2, fsLeft},
  };
  std::vector<TTextOutItem> rows;
  for (std::int32_t r = 0; r < Out().RowCount(); ++r) rows.push_back(Out().Item(r));
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].ConIndex, expected[r].ConIndex) << r;
    EXPECT_EQ(rows[r].MapIndex, expected[r].MapIndex) << r;
  }
  EXPECT_EQ(Out().GetCount(), Out().RowCount());
}

// ---------------------------------------------------------------------------
// Side rule, code pages and endings

TEST_F(TTextOutputTest, TheSideRuleTakesTheLeftUnlessTheRightAloneChanged)
{
  struct TCase {
    bool HasLeft, HasRight, HasCenter;
    int Left, Right, Center;
    TFileSide Expected;
  } cases[] = {
      {true, true, true, 1, 1, 1, fsLeft},     // all equal
      {true, true, true, 2, 1, 1, fsLeft},     // the left changed
      {true, true, true, 1, 2, 1, fsRight},    // the right alone changed
      {true, true, true, 2, 2, 1, fsLeft},     // both changed alike
      {true, true, true, 2, 3, 1, fsCenter},   // all differ
      {true, true, false, 1, 2, 1, fsLeft},    // no center
      {true, false, true, 1, 2, 1, fsLeft},    // no right
      {false, true, true, 1, 2, 3, fsRight},   // no left
      {false, false, true, 1, 2, 3, fsCenter}, // the center alone
  };
  for (const TCase& c : cases)
    EXPECT_EQ(+TTextOutput::SideRule(c.HasLeft, c.HasRight, c.HasCenter, c.Left, c.Right, c.Center), +c.Expected)
        << c.Left << c.Right << c.Center << c.HasLeft << c.HasRight << c.HasCenter;
}

TEST_F(TTextOutputTest, TheOutputCodePageFollowsTheSideRule)
{
  struct TCase {
    const char* Name;
    TVtCodePage Left, Center, Right;
    TVtCodePage Expected;
  } cases[] = {
      {"left UTF-16", 1200, 1252, 1252, 1200},
      {"right UTF-16", 1252, 1252, 1200, 1200},
      {"three single-byte code pages", 1252, 1250, 1251, CP_UTF8},
      {"all alike", 1252, 1252, 1252, 1252},
  };
  for (const TCase& c : cases) {
    auto bytes = [&](TVtCodePage Page, const char* Line) {
      std::string text = std::string("1\n") + Line + "\n";
      if (Page != 1200) return text;
      std::string wide;
      for (char ch : text) wide += std::string{ch, '\0'};
      return wide;
    };
    Make(bytes(c.Left, "x"), bytes(c.Center, "c"), bytes(c.Right, "c"));
    Session->GetCon(fsLeft)->SetCodePageAlt(static_cast<std::int32_t>(c.Left));
    Session->GetCon(fsCenter)->SetCodePageAlt(static_cast<std::int32_t>(c.Center));
    Session->GetCon(fsRight)->SetCodePageAlt(static_cast<std::int32_t>(c.Right));
    const TRun run = Generate(genMergeOutputForce);
    ASSERT_TRUE(run.Ok) << c.Name << ": " << run.Error;
    EXPECT_EQ(Out().OutCodePage(), c.Expected) << c.Name;
    EXPECT_EQ(run.Output, bytes(c.Expected, "x")) << c.Name;
  }
}

TEST_F(TTextOutputTest, ACharacterTheCodePageCannotHoldTurnsTheOutputToUtf8AndIsLogged)
{
  Make("1\nGr\xC3\xBC\xC3\x9F\n\xE4\xB8\xAD\n", "1\n", "1\n");
  Session->GetFormats(fsOutput)->SetCodePage(1252);
  const TRun run = Generate(genMergeOutputForce);
  ASSERT_TRUE(run.Ok) << run.Error;
  EXPECT_EQ(Out().OutCodePage(), CP_UTF8);
  EXPECT_EQ(run.Output, "1\nGr\xC3\xBC\xC3\x9F\n\xE4\xB8\xAD\n");
  const std::vector<std::string> logged = LogTexts();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("1252"), std::string::npos) << logged[0];
  EXPECT_NE(logged[0].find("line 3"), std::string::npos) << logged[0];

  // What the code page holds is written in it, and nothing is logged.
  Log->Clear();
  Make("1\nGr\xC3\xBC\xC3\x9F\n", "1\n", "1\n", "out2.txt");
  Session->GetFormats(fsOutput)->SetCodePage(1252);
  const TRun plain = Generate(genMergeOutputForce);
  EXPECT_EQ(plain.Output, "1\nGr\xFC\xDF\n");
  EXPECT_TRUE(LogTexts().empty());
}

TEST_F(TTextOutputTest, EndingsFollowTheSideRuleAndTheFinalBreakMergesThreeWay)
{
  struct TCase {
    const char* Name;
    std::string Left, Center, Right;
    bool CompareEndings;
    std::string Expected;
  } cases[] = {
      {"the right alone went CRLF", "1\n2\n", "1\n2\n", "1\r\n2\r\n", false, "1\r\n2\r\n"},
      {"the left went CRLF and changed a line", "1\r\nx\r\n", "1\n2\n", "1\n2\n", false, "1\r\nx\r\n"},
      {"endings compared keep each line's own", "1\r\n2\n3\n4\n", "1\n2\n3\n4\n", "1\n2\n3\nx\n", true,
       "1\r\n2\n3\nx\n"},
      {"the right removed the final break", "1\nx\n", "1\n2\n", "1\n2", false, "1\nx"},
      {"the left removed the final break", "1\n2", "1\n2\n", "1\nx\n", false, "1\nx"},
      {"the right added a final break", "1\nx", "1\n2", "1\n2\n", false, "1\nx\n"},
      {"the left added a final break", "1\n2\n", "1\n2", "1\nx", false, "1\nx\n"},
      {"nobody changed it", "1\nx", "1\n2", "1\n2", false, "1\nx"},
      // The left's last line gets a break before the right's new line; the
      // left's removal of the final break still holds.
      {"a taken last line without a break before more lines", "1\n2", "1\n2\n", "1\n2\n3\n", false, "1\n2\n3"},
  };
  for (const TCase& c : cases) {
    Make(c.Left, c.Center, c.Right);
    static_cast<TTextMergeRules&>(Session->GetRules()).SetCompareEndings(c.CompareEndings);
    const TRun run = Generate(genMergeOutputForce);
    ASSERT_TRUE(run.Ok) << c.Name << ": " << run.Error;
    EXPECT_EQ(run.Output, c.Expected) << c.Name;
  }
}

// A form file of one caption; Utf8: its string is stored as UTF-8, which the
// loading conversion reports as the side's binary form.
std::string TextOutFormFile(bool Utf8)
{
  const std::string text = "object F: TF\n  Caption = 'Hi'\nend\n";
  TVtFixedMemoryStream input(text.data(), static_cast<std::int64_t>(text.size()));
  TMemoryStream output;
  VtTextToBinaryDFM(input, output, false);
  std::string bytes(static_cast<const char*>(output.Memory()), static_cast<std::size_t>(output.Size()));
  const std::string shortString{static_cast<char>(vaString), '\x02', 'H', 'i'};
  const std::size_t at = bytes.find(shortString);
  EXPECT_NE(at, std::string::npos);
  if (Utf8 && at != std::string::npos)
    bytes.replace(at, shortString.size(), std::string{static_cast<char>(vaUTF8String), '\x02', '\0', '\0', '\0', 'H', 'i'});
  return bytes;
}

TEST_F(TTextOutputTest, TheBinaryFormOfConvertedFormsFollowsTheSideRule)
{
  struct TCase {
    const char* Name;
    bool Left, Center, Right;
    bool Expected;
  } cases[] = {
      {"the right alone changed the form", true, true, false, false},
      {"the right alone changed it the other way", false, false, true, true},
      {"the left alone changed it", true, false, false, true},
      {"nobody changed it", false, false, false, false},
  };
  // The caption as saved: UTF-16 for a form whose strings were UTF-8, else
  // a short string.
  const std::string wide{static_cast<char>(vaWString), '\x02', '\0', '\0', '\0', 'H', '\0', 'i', '\0'};
  const std::string narrow{static_cast<char>(vaString), '\x02', 'H', 'i'};
  int n = 0;
  for (const TCase& c : cases) {
    Make(TextOutFormFile(c.Left), TextOutFormFile(c.Center), TextOutFormFile(c.Right),
         "form" + std::to_string(n++) + ".dfm");
    for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) Session->GetFormats(side)->SetConvertKind(convertDFM);
    const TRun run = Generate(genMergeOutputForce);
    ASSERT_TRUE(run.Ok) << c.Name << ": " << run.Error;
    ASSERT_EQ(Session->GetCon(fsLeft)->BinaryForm(), c.Left) << c.Name;
    ASSERT_EQ(Session->GetCon(fsCenter)->BinaryForm(), c.Center) << c.Name;
    ASSERT_EQ(Session->GetCon(fsRight)->BinaryForm(), c.Right) << c.Name;
    EXPECT_TRUE(Out().OutCon().Converted()) << c.Name;
    EXPECT_EQ(Out().OutCon().BinaryForm(), c.Expected) << c.Name;
    EXPECT_NE(run.Output.find(c.Expected ? wide : narrow), std::string::npos) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// ForceSave, exit codes and saving

TEST_F(TTextOutputTest, ExitCodesOfGeneratedMerges)
{
  const std::string conflictL = "1\nleft\n", conflictC = "1\n2\n", conflictR = "1\nright\n";
  const std::string cleanL = "x\n2\n3\n4\n", cleanC = "1\n2\n3\n4\n", cleanR = "1\n2\n3\ny\n";
  struct TCase {
    const char* Name;
    std::string Left, Center, Right;
    TFileGenerateLevel Level;
    const char* Existing;  // the output file before the run (nullptr: none)
    std::int32_t ExitCode;
    std::string Output;
    bool Untouched;
  } cases[] = {
      {"merged and saved", cleanL, cleanC, cleanR, genMergeOutput, nullptr, 0, "x\n2\n3\ny\n", false},
      {"conflicts: nothing written", conflictL, conflictC, conflictR, genMergeOutput, "old\n", 101, "old\n", true},
      {"forced with conflicts", conflictL, conflictC, conflictR, genMergeOutputForce, "old\n", 14,
       "1\n<<<<<<< A\nleft\n=======\nright\n>>>>>>> B\n", false},
      {"forced without conflicts", cleanL, cleanC, cleanR, genMergeOutputForce, nullptr, 0, "x\n2\n3\ny\n", false},
  };
  for (const TCase& c : cases) {
    Make(c.Left, c.Center, c.Right);
    const std::string out = Session->GetSpecs(fsOutput);
    VtDeleteFile(out);
    if (c.Existing) WriteTestFile(out, c.Existing);
    const TRun run = Generate(c.Level);
    ASSERT_TRUE(run.Ok) << c.Name << ": " << run.Error;
    EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Name;
    EXPECT_EQ(run.Output, c.Output) << c.Name;
  }
}

TEST_F(TTextOutputTest, AnOutputFileAlreadyHoldingTheResultStaysUntouched)
{
  // The temporary folder always counts as changed, so the run takes one
  // inside the test folder: the output lies outside it wherever the test
  // folder and the working folder are.
  const std::string temp = Folder.File("tmp");
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  const TScopedEnv tmpdir("TMPDIR", temp);
  const std::string out = Folder.File("same.txt");
  WriteTestFile(out, "x\n2\n3\ny\n");
  struct stat before {};
  ASSERT_EQ(::stat(out.c_str(), &before), 0);
  ::usleep(20000);
  Make("x\n2\n3\n4\n", "1\n2\n3\n4\n", "1\n2\n3\ny\n", out);
  const TRun run = Generate(genMergeOutput);
  ASSERT_TRUE(run.Ok) << run.Error;
  EXPECT_FALSE(Session->GetCon(fsOutput)->GetForceSave());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, "x\n2\n3\ny\n");
  struct stat after {};
  ASSERT_EQ(::stat(out.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);

  // One byte apart: saved.
  WriteTestFile(out, "x\n2\n3\nY\n");
  Make("x\n2\n3\n4\n", "1\n2\n3\n4\n", "1\n2\n3\ny\n", out);
  const TRun again = Generate(genMergeOutput);
  EXPECT_TRUE(Session->GetCon(fsOutput)->GetForceSave() || again.Output == "x\n2\n3\ny\n");
  EXPECT_EQ(again.Output, "x\n2\n3\ny\n");
  Session.reset();
}

TEST_F(TTextOutputTest, AnOutputInTheTemporaryFolderIsAlwaysSaved)
{
  const std::string out = VtGetTempPath() + "textout-" + std::to_string(::getpid()) + ".txt";
  WriteTestFile(out, "x\n2\n3\ny\n");
  struct stat before {};
  ASSERT_EQ(::stat(out.c_str(), &before), 0);
  Make("x\n2\n3\n4\n", "1\n2\n3\n4\n", "1\n2\n3\ny\n", out);
  const TRun run = Generate(genMergeOutput);
  ASSERT_TRUE(run.Ok) << run.Error;
  EXPECT_TRUE(Session->GetCon(fsOutput)->GetForceSave());
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output, "x\n2\n3\ny\n");
  struct stat after {};
  ASSERT_EQ(::stat(out.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);  // written anew
  VtDeleteFile(out);
}

// The temporary folder moved to a folder of its own for a scope, so the test
// folder lies outside it wherever the tests run: an output there is then
// compared with what it holds instead of always counting as changed.
class TTextOutOwnTempFolder {
public:
  explicit TTextOutOwnTempFolder(const std::string& Folder)
  {
    if (const char* old = std::getenv("TMPDIR")) FOld = old;
    VtForceDirs(Folder);
    ::setenv("TMPDIR", Folder.c_str(), 1);
  }
  ~TTextOutOwnTempFolder()
  {
    if (FOld) ::setenv("TMPDIR", FOld->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  TTextOutOwnTempFolder(const TTextOutOwnTempFolder&) = delete;
  TTextOutOwnTempFolder& operator=(const TTextOutOwnTempFolder&) = delete;

private:
  std::optional<std::string> FOld;
};

TEST_F(TTextOutputTest, AnEmptyResultIsSavedLikeAnyOther)
{
  const TTextOutOwnTempFolder temp(Folder.File("tmp"));
  ASSERT_FALSE(Folder.Path().starts_with(VtGetTempPath()));
  const std::string lines = "1\n2\n3\n";
  struct TCase {
    const char* Name;
    std::string Left, Center, Right;
    TFileGenerateLevel Level;
    const char* Existing;  // the output file before the run (nullptr: none)
  } cases[] = {
      {"the left deleted everything", "", lines, lines, genMergeOutput, "old\n"},
      {"the left deleted everything, no output yet", "", lines, lines, genMergeOutput, nullptr},
      {"both deleted everything, forced", "", lines, "", genMergeOutputForce, "old\n"},
      {"three empty files", "", "", "", genMergeOutput, "old\n"},
      {"three empty files, no output yet", "", "", "", genMergeOutput, nullptr},
      {"the output is empty already", "", lines, lines, genMergeOutput, ""},
      {"three empty files, the output is empty already", "", "", "", genMergeOutput, ""},
  };
  for (const TCase& c : cases) {
    Make(c.Left, c.Center, c.Right);
    const std::string out = Session->GetSpecs(fsOutput);
    VtDeleteFile(out);
    struct stat before {};
    if (c.Existing) {
      WriteTestFile(out, c.Existing);
      ASSERT_EQ(::stat(out.c_str(), &before), 0);
    }
    const TRun run = Generate(c.Level);
    ASSERT_TRUE(run.Ok) << c.Name << ": " << run.Error;
    EXPECT_EQ(run.Conflicts, 0) << c.Name;
    EXPECT_EQ(run.ExitCode, 0) << c.Name;
    struct stat after {};
    const bool written = ::stat(out.c_str(), &after) == 0;
    EXPECT_TRUE(written) << c.Name << ": no output";
    if (!written) continue;
    EXPECT_EQ(after.st_size, 0) << c.Name << ": " << run.Output;
    // Only an output already holding the result is left as it was.
    const bool untouched = c.Existing && !*c.Existing;
    EXPECT_EQ(Session->GetCon(fsOutput)->GetForceSave(), !untouched) << c.Name;
    if (c.Existing) {
      EXPECT_EQ(after.st_ino == before.st_ino, untouched) << c.Name;
    }
  }
}

TEST_F(TTextOutputTest, SavingAForcedOutputWithConflictsLeavesExitCode14)
{
  Make("1\nleft\n", "1\n2\n", "1\nright\n");
  TRun run = Generate(genMergeOutputForce);
  ASSERT_EQ(run.ExitCode, 14);
  Session->SetExitCode(101);
  EXPECT_EQ(Session->GetCon(fsOutput)->Save(false), "");
  EXPECT_EQ(Session->ExitCode(), 14);
  // A conflict-free output saved gives 0.
  Make("x\n2\n3\n4\n", "1\n2\n3\n4\n", "1\n2\n3\ny\n");
  run = Generate(genCompareFull);
  ASSERT_TRUE(run.Ok) << run.Error;
  EXPECT_EQ(Session->GetCon(fsOutput)->Save(false), "");
  EXPECT_EQ(Session->ExitCode(), 0);
  EXPECT_EQ(ReadTestFile(Session->GetSpecs(fsOutput)), "x\n2\n3\ny\n");
}

TEST_F(TTextOutputTest, AnInputSideThatFailedToLoadFailsTheOutput)
{
  Make("1\n", "1\n", "1\n");
  Session->SetSpecs(fsRight, Folder.File("missing.txt"));
  const TRun run = Generate(genMergeOutputForce);
  EXPECT_FALSE(run.Ok && run.ExitCode == 0);
  EXPECT_EQ(Out().GetCount(), 0);
  EXPECT_EQ(Out().RowCount(), 0);
}

// ---------------------------------------------------------------------------
// Merge laws on generated triples, held to git merge-file and diff3

namespace {

// A generated text: unique lines, each ending Ending, the last one without
// it when FinalBreak is false.
struct TTextOutTestText {
  std::vector<std::string> Lines;
  std::string Ending = "\n";
  bool FinalBreak = true;

  std::string Bytes() const
  {
    std::string text;
    for (std::size_t i = 0; i < Lines.size(); ++i)
      text += Lines[i] + (i + 1 < Lines.size() || FinalBreak ? Ending : std::string());
    return text;
  }
};

// Base lines b0, b1, ...
TTextOutTestText TextOutTestBase(std::size_t Count)
{
  TTextOutTestText text;
  for (std::size_t i = 0; i < Count; ++i) text.Lines.push_back("b" + std::to_string(i));
  return text;
}

// Base with lines deleted, replaced and inserted at random (new lines are
// unique: Tag and a number). Edit(i) says whether line i may be edited.
TTextOutTestText TextOutTestEdit(const TTextOutTestText& Base, std::mt19937& Random, const std::string& Tag,
                                 const std::function<bool(std::size_t)>& Edit = {})
{
  // Percentages; lines that may be edited at all are rare when clustered.
  const unsigned Deleted = Edit ? 20 : 6, Replaced = Edit ? 25 : 6, Inserted = Edit ? 20 : 5;
  TTextOutTestText text = Base;
  text.Lines.clear();
  int fresh = 0;
  auto add = [&] { text.Lines.push_back(Tag + std::to_string(fresh++)); };
  for (std::size_t i = 0; i < Base.Lines.size(); ++i) {
    const unsigned r = Random() % 100;
    const bool may = !Edit || Edit(i);
    if (may && r < Deleted) continue;
    if (may && r < Deleted + Replaced)
      add();  // replaced
    else
      text.Lines.push_back(Base.Lines[i]);
    if (may && Random() % 100 < Inserted)
      for (unsigned n = 1 + Random() % 3; n-- > 0;) add();
  }
  return text;
}

std::string TextOutTestRun(const std::vector<std::string>& Argv, int& ExitCode)
{
  TMemoryStream out;
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  options.RaiseOnError = false;
  const TVtProcessExit exit = VtRunConsoleArgv(Argv, options);
  ExitCode = static_cast<int>(exit.ExitCode);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
}

// The lines inside the conflict sections of a merged text (markers aside).
std::vector<std::string> TextOutTestConflictLines(const std::string& Text)
{
  std::vector<std::string> lines;
  bool inside = false;
  std::size_t start = 0;
  while (start < Text.size()) {
    std::size_t stop = Text.find('\n', start);
    if (stop == std::string::npos) stop = Text.size();
    const std::string line = Text.substr(start, stop - start);
    start = stop + 1;
    if (line.starts_with("<<<<<<< ")) {
      inside = true;
    } else if (line.starts_with(">>>>>>> ")) {
      inside = false;
    } else if (inside && line != "=======" && !line.starts_with("||||||| ")) {
      lines.push_back(line);
    }
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace

TEST_F(TTextOutputTest, MergingAChangeWithNothingGivesTheChangeByteForByte)
{
  std::mt19937 random(140);
  for (int n = 0; n < 16; ++n) {
    TTextOutTestText base = TextOutTestBase(30 + random() % 40);
    TTextOutTestText a = TextOutTestEdit(base, random, "a");
    base.Ending = n % 4 == 1 ? "\r\n" : "\n";
    a.Ending = n % 4 >= 2 ? "\r\n" : "\n";
    base.FinalBreak = n % 8 < 4;
    a.FinalBreak = (n / 2) % 2 == 0;
    const std::string b = base.Bytes(), x = a.Bytes();
    struct TLaw {
      const char* Name;
      std::string Left, Right;
    } laws[] = {{"merge(base, a, base)", x, b}, {"merge(base, base, a)", b, x}, {"merge(base, a, a)", x, x}};
    for (const TLaw& law : laws) {
      const TRun run = Merge(law.Left, b, law.Right, genMergeOutput);
      ASSERT_TRUE(run.Ok) << law.Name << ": " << run.Error;
      EXPECT_EQ(run.Conflicts, 0) << law.Name << " case " << n;
      EXPECT_EQ(run.Output, x) << law.Name << " case " << n;
      EXPECT_EQ(run.ExitCode, 0) << law.Name << " case " << n;
    }
  }
}

// Edits of both sides fall on every sixth line only, so changes of one
// place never lie within git's joining distance (three lines) of another.
bool TextOutTestClustered(std::size_t Line) { return Line % 6 == 3; }

TEST_F(TTextOutputTest, ForcedOutputEqualsGitMergeFileAndCleanMergesEqualDiff3)
{
  std::mt19937 random(7140);
  int conflicted = 0, clean = 0;
  for (int n = 0; n < 24; ++n) {
    const TTextOutTestText base = TextOutTestBase(20 + random() % 50);
    const TTextOutTestText left = TextOutTestEdit(base, random, "l", TextOutTestClustered);
    const TTextOutTestText right = TextOutTestEdit(base, random, "r", TextOutTestClustered);
    const TRun run = Merge(left.Bytes(), base.Bytes(), right.Bytes(), genMergeOutputForce, 0);
    ASSERT_TRUE(run.Ok) << run.Error;
    const std::string prefix = Folder.File(std::to_string(FileNo));
    int gitExit = 0, diff3Exit = 0;
    const std::string git = TextOutTestRun(
        {"git", "merge-file", "-p", "-L", "A", "-L", "base", "-L", "B", prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"},
        gitExit);
    ASSERT_GE(gitExit, 0);
    ASSERT_LT(gitExit, 128) << "git merge-file failed";
    EXPECT_EQ(run.Output, git) << "case " << n;
    EXPECT_EQ(run.Conflicts > 0, gitExit > 0) << "case " << n;
    (gitExit > 0 ? conflicted : clean)++;
    const std::string diff3 = TextOutTestRun(
        {"diff3", "-m", "-L", "A", "-L", "base", "-L", "B", prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"},
        diff3Exit);
    if (diff3Exit == 0) {
      EXPECT_EQ(run.Output, diff3) << "case " << n;
    }
  }
  // The cases cover both kinds.
  EXPECT_GT(conflicted, 0);
  EXPECT_GT(clean, 0);
}

// Texts larger than the line store keeps in memory are written from their
// sources chunk by chunk; the output is the same as for small ones: git's
// with the conflicts forced.
TEST_F(TTextOutputTest, ALargeMergeWrittenFromTheSourcesEqualsGitMergeFile)
{
#ifdef DV_SANITIZED_TESTS
  GTEST_SKIP() << "megabytes of text: seconds under the sanitizers";
#endif
  std::mt19937 random(3405);
  TTextOutTestText base;
  for (int i = 0; i < 34000; ++i)
    base.Lines.push_back("base line " + std::to_string(i) + ", long enough for texts of several megabytes to merge");
  const auto spread = [](std::size_t I) { return I % 97 == 5; };
  const TTextOutTestText left = TextOutTestEdit(base, random, "l", spread);
  TTextOutTestText right = TextOutTestEdit(base, random, "r", [](std::size_t I) { return I % 89 == 40; });
  // One conflict: both sides change line 20000 each their way.
  right.Lines[static_cast<std::size_t>(std::find(right.Lines.begin(), right.Lines.end(), base.Lines[20000]) -
                                       right.Lines.begin())] = "right's own line";
  const TRun run = Merge(left.Bytes(), base.Bytes(), right.Bytes(), genMergeOutputForce, 0);
  ASSERT_TRUE(run.Ok) << run.Error;
  ASSERT_GT(run.Output.size(), std::size_t{2} << 20);
  const std::string prefix = Folder.File(std::to_string(FileNo));
  int gitExit = 0;
  const std::string git = TextOutTestRun(
      {"git", "merge-file", "-p", "-L", "A", "-L", "base", "-L", "B", prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"},
      gitExit);
  ASSERT_GE(gitExit, 0);
  ASSERT_LT(gitExit, 128) << "git merge-file failed";
  EXPECT_EQ(run.Output, git);
  EXPECT_EQ(run.Conflicts > 0, gitExit > 0);
}

TEST_F(TTextOutputTest, WithOneScanLineEveryConflictGitFindsIsOneHere)
{
  std::mt19937 random(1401);
  for (int n = 0; n < 12; ++n) {
    const TTextOutTestText base = TextOutTestBase(20 + random() % 40);
    const TTextOutTestText left = TextOutTestEdit(base, random, "l", TextOutTestClustered);
    const TTextOutTestText right = TextOutTestEdit(base, random, "r", TextOutTestClustered);
    const TRun run = Merge(left.Bytes(), base.Bytes(), right.Bytes(), genMergeOutputForce, 1);
    ASSERT_TRUE(run.Ok) << run.Error;
    const std::string prefix = Folder.File(std::to_string(FileNo));
    int gitExit = 0;
    const std::string git = TextOutTestRun(
        {"git", "merge-file", "-p", "-L", "A", "-L", "base", "-L", "B", prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"},
        gitExit);
    const std::vector<std::string> ours = TextOutTestConflictLines(run.Output), theirs = TextOutTestConflictLines(git);
    EXPECT_TRUE(std::includes(ours.begin(), ours.end(), theirs.begin(), theirs.end())) << "case " << n;
    if (gitExit > 0) {
      EXPECT_GT(run.Conflicts, 0) << "case " << n;
    }
  }
}

TEST_F(TTextOutputTest, EditsFartherApartThanTheScanLinesNeverConflict)
{
  std::mt19937 random(14);
  for (std::int32_t scan : {0, 1, 3}) {
    // Blocks of scan + 2 lines: the left edits in even blocks, the right in
    // odd ones, so at least scan + 1 unchanged lines lie between them.
    const std::size_t block = static_cast<std::size_t>(scan) + 2;
    const TTextOutTestText base = TextOutTestBase(block * 20);
    auto only = [&](std::size_t Parity) {
      return [block, Parity](std::size_t Line) { return Line % (2 * block) == Parity * block; };
    };
    const TTextOutTestText left = TextOutTestEdit(base, random, "l", only(0));
    const TTextOutTestText right = TextOutTestEdit(base, random, "r", only(1));
    const TRun run = Merge(left.Bytes(), base.Bytes(), right.Bytes(), genMergeOutput, scan);
    ASSERT_TRUE(run.Ok) << run.Error;
    EXPECT_EQ(run.Conflicts, 0) << "scan " << scan;
    EXPECT_EQ(run.ExitCode, 0) << "scan " << scan;
    const std::string prefix = Folder.File(std::to_string(FileNo));
    int diff3Exit = 0;
    const std::string diff3 = TextOutTestRun({"diff3", "-m", prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"}, diff3Exit);
    if (diff3Exit == 0) {
      EXPECT_EQ(run.Output, diff3) << "scan " << scan;
    }
  }
}

// Real triples: versions of this project's own files where two branches
// changed one file before they were merged (the merge base, the branch
// merged into, the branch merged), in tests/Text/merge3/*/. They hold
// repeated lines (blank lines, braces, list entries) and edits close
// together, which generated texts do not. Where git merges cleanly the
// output is git's byte for byte, and where diff3 does it is diff3's; with
// one scan line every conflict git finds is one here. Two triples show where
// the rows differ from git by design:
// - "prefix-insertion": both sides insert the same line, one side a further
//   one after it. The same change on both sides counts as unchanged, so the
//   merge takes the longer insertion without a conflict (git reports one,
//   between nothing and the further line).
// - "shared-lines-in-conflict": a conflict section holds the rows both sides
//   changed; git moves lines the two sides share out of its section.
TEST_F(TTextOutputTest, RealTriplesFromEditHistoriesAgreeWithGitAndDiff3)
{
  std::vector<std::filesystem::path> triples;
  for (const auto& entry : std::filesystem::directory_iterator(DV_MERGE3_FIXTURES))
    if (entry.is_directory()) triples.push_back(entry.path());
  std::sort(triples.begin(), triples.end());
  ASSERT_GE(triples.size(), 10u);
  int conflicted = 0, clean = 0;
  for (const std::filesystem::path& triple : triples) {
    const std::string name = triple.filename().string();
    const bool prefixInsertion = name == "prefix-insertion", sharedLines = name == "shared-lines-in-conflict";
    const std::string base = ReadTestFile((triple / "base.txt").string());
    const std::string left = ReadTestFile((triple / "left.txt").string());
    const std::string right = ReadTestFile((triple / "right.txt").string());
    for (const std::int32_t scan : {0, 1}) {
      const TRun run = Merge(left, base, right, genMergeOutputForce, scan);
      ASSERT_TRUE(run.Ok) << name << ": " << run.Error;
      const std::string prefix = Folder.File(std::to_string(FileNo));
      const std::vector<std::string> files{prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"};
      int gitExit = 0, diff3Exit = 0;
      const std::string git =
          TextOutTestRun({"git", "merge-file", "-p", "-L", "A", "-L", "base", "-L", "B", files[0], files[1], files[2]},
                         gitExit);
      ASSERT_GE(gitExit, 0);
      ASSERT_LT(gitExit, 128) << "git merge-file failed";
      const std::vector<std::string> ours = TextOutTestConflictLines(run.Output), theirs = TextOutTestConflictLines(git);
      if (prefixInsertion) {
        ASSERT_GT(gitExit, 0) << name;
        EXPECT_EQ(run.Conflicts, 0) << name << " scan " << scan;
        EXPECT_EQ(run.Output, right) << name << " scan " << scan;
        continue;
      }
      if (scan == 1 || sharedLines) {
        EXPECT_TRUE(std::includes(ours.begin(), ours.end(), theirs.begin(), theirs.end())) << name << " scan " << scan;
        if (gitExit > 0) {
          EXPECT_GT(run.Conflicts, 0) << name << " scan " << scan;
        }
        if (scan == 1) continue;
      }
      (gitExit > 0 ? conflicted : clean)++;
      if (!sharedLines) {
        EXPECT_EQ(run.Output, git) << name;
      }
      EXPECT_EQ(run.Conflicts > 0, gitExit > 0) << name;
      const std::string diff3 =
          TextOutTestRun({"diff3", "-m", "-L", "A", "-L", "base", "-L", "B", files[0], files[1], files[2]}, diff3Exit);
      if (diff3Exit == 0) {
        EXPECT_EQ(run.Output, diff3) << name;
      }
    }
  }
  // The triples cover clean merges and conflicts.
  EXPECT_GT(conflicted, 0);
  EXPECT_GT(clean, 0);
}

// Both sides insert a block of their own between the same two base lines,
// the blocks sharing some lines (which align with each other and keep the
// one-sided parts apart): one conflict, as git merge-file reports, and at
// the plain level no output. A block that only adds lines to the other's is
// taken whole ("prefix-insertion" above).
TEST_F(TTextOutputTest, DifferentInsertionsAtOnePlaceConflictAsInGit)
{
  const std::string base = "#include <a.h>\n\nint main()\n";
  struct TCase {
    const char* Name;
    const char* Left;
    const char* Right;
    bool Conflict;
  };
  const TCase cases[] = {
      {"each side its own line around shared ones", "#include <a.h>\n#include <l.h>\n#include <x.h>\n#include <y.h>\n\nint main()\n",
       "#include <a.h>\n#include <x.h>\n#include <y.h>\n#include <r.h>\n\nint main()\n", true},
      {"shared lines after the right's, before the left's", "#include <a.h>\n#include <x.h>\n#include <y.h>\n#include <z.h>\n#include <l.h>\n\nint main()\n",
       "#include <a.h>\n#include <r.h>\n#include <x.h>\n#include <y.h>\n#include <z.h>\n\nint main()\n", true},
      {"a changed pair, then a one-sided line", "#include <a.h>\n#include <l.h>\n#include <x.h>\n#include <y.h>\n#include <m.h>\n\nint main()\n",
       "#include <a.h>\n#include <r.h>\n#include <x.h>\n#include <y.h>\n\nint main()\n", true},
      {"one block extends the other", "#include <a.h>\n#include <x.h>\n#include <y.h>\n#include <l.h>\n\nint main()\n",
       "#include <a.h>\n#include <x.h>\n#include <y.h>\n\nint main()\n", false},
      {"the same block", "#include <a.h>\n#include <x.h>\n#include <y.h>\n\nint main()\n",
       "#include <a.h>\n#include <x.h>\n#include <y.h>\n\nint main()\n", false},
  };
  for (const TCase& c : cases) {
    for (const std::int32_t scan : {0, 1}) {
      SCOPED_TRACE(std::string(c.Name) + ", scan " + std::to_string(scan));
      std::filesystem::remove(Folder.File("out.txt"));
      const TRun run = Merge(c.Left, base, c.Right, genMergeOutput, scan);
      ASSERT_TRUE(run.Ok) << run.Error;
      const std::string prefix = Folder.File(std::to_string(FileNo));
      int gitExit = 0;
      const std::string git = TextOutTestRun({"git", "merge-file", "-p", prefix + "l.txt", prefix + "c.txt", prefix + "r.txt"}, gitExit);
      ASSERT_GE(gitExit, 0);
      ASSERT_LT(gitExit, 128) << "git merge-file failed";
      if (c.Conflict) {
        EXPECT_EQ(gitExit, 1);
        EXPECT_EQ(run.Conflicts, 1);
        EXPECT_EQ(run.ExitCode, 101);
        EXPECT_FALSE(std::filesystem::exists(Folder.File("out.txt")));
        const TRun forced = Merge(c.Left, base, c.Right, genMergeOutputForce, scan);
        ASSERT_TRUE(forced.Ok) << forced.Error;
        // Every line git holds in its conflict is in ours.
        const std::vector<std::string> ours = TextOutTestConflictLines(forced.Output),
                                       theirs = TextOutTestConflictLines(git);
        EXPECT_FALSE(theirs.empty()) << git;
        EXPECT_TRUE(std::includes(ours.begin(), ours.end(), theirs.begin(), theirs.end())) << forced.Output << git;
      } else {
        EXPECT_EQ(run.Conflicts, 0);
        EXPECT_EQ(run.Output, c.Left);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Row queries, navigation, Swap and the row primitives

TEST_F(TTextOutputTest, QueriesAndNavigationOverAForcedConflict)
{
  // Rows: 0 "1", 1 opening marker, 2 "left", 3 separator, 4 the right's
  // placeholder (map row 1), 5 closing marker, 6 the EOF row (map row 2).
  const TRun run = Merge("1\nleft\n", "1\n2\n", "1\n", genMergeOutputForce);
  ASSERT_TRUE(run.Ok) << run.Error;
  TTextOutput& out = Out();
  ASSERT_EQ(out.GetCount(), 7);

  std::int32_t row = -1;
  EXPECT_TRUE(out.Find(4, row));
  EXPECT_EQ(row, 5);
  EXPECT_TRUE(out.Find(0, row));
  EXPECT_EQ(row, 0);
  EXPECT_FALSE(out.Find(6, row));
  EXPECT_EQ(row, 7);
  EXPECT_EQ(out.IndexOf(1, false), 4);
  EXPECT_EQ(out.IndexOf(1, true), 1);
  EXPECT_EQ(out.IndexOf(2, false), 6);
  EXPECT_EQ(out.GetMapIndex(2), 1);
  EXPECT_EQ(out.GetMapIndex2(5), 2);

  EXPECT_EQ(+out.GetSectionKind(0), +sectNo);
  EXPECT_EQ(+out.GetSectionKind(2), +sectConflict);
  EXPECT_TRUE(out.GetIsTaken(4, fsRight));
  EXPECT_FALSE(out.GetIsTaken(0, fsLeft));
  EXPECT_EQ(out.SectionStart(4), 1);
  EXPECT_EQ(out.SectionStop(1), 4);
  EXPECT_EQ(+out.GetSectionPart(1), +rpBegin);
  EXPECT_EQ(+out.GetSectionPart(2), +rpMiddle);
  EXPECT_EQ(+out.GetSectionPart(0), +rpNone);

  struct TNav {
    bool Next, Sections;
    std::int32_t From;
    bool Found;
    std::int32_t Row;
  } navs[] = {
      {true, false, -1, true, 1},  {true, true, -1, true, 1},   {true, true, 1, false, 7},
      {true, false, 1, true, 2},   {false, true, 7, true, 1},   {false, false, 7, true, 4},
      {false, true, 1, false, -1}, {false, false, 0, false, -1},
  };
  // Rows without a map row take the kind of the next one that has.
  for (const TNav& n : navs) {
    std::int32_t result = -2;
    const bool found = n.Next ? out.NextDiffItem(result, n.From, n.Sections) : out.PrevDiffItem(result, n.From, n.Sections);
    EXPECT_EQ(found, n.Found) << n.Next << n.Sections << n.From;
    EXPECT_EQ(result, n.Row) << n.Next << n.Sections << n.From;
  }

  EXPECT_EQ(out.GetEOFIndex(), 6);
  EXPECT_TRUE(out.GetDezedaEOF(6));
  EXPECT_FALSE(out.GetDezedaEOF(0));
  TVtInteger2Range range;
  range.Init(1, 1, 2, 4);
  EXPECT_EQ(out.FetchW(range), u"<<<<<<< A\nleft");
  range.Init(0, 1, 2, 0);
  EXPECT_EQ(out.FetchW(range), u"1\n<<<<<<< A\n");

  std::int32_t first = 0, last = 0;
  out.RowsOfMapRows(1, 1, first, last);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 5);

  out.Swap();
  EXPECT_EQ(+out.GetMapSide(0), +fsRight);
  EXPECT_EQ(+out.GetMapSide(4), +fsLeft);
  EXPECT_EQ(+out.GetMapSide(1), +fsOutput);

  // A pending need hides the rows until the jobs complete.
  out.AddNeeds(needOutRange);
  EXPECT_EQ(out.GetCount(), 0);
  out.JobStatusCompleting(jcsSuccess);
  EXPECT_EQ(out.GetCount(), 7);
  // A failed run empties the output.
  out.JobStatusCompleting(jcsError);
  EXPECT_EQ(out.GetCount(), 0);
  EXPECT_EQ(out.RowCount(), 0);
  EXPECT_LE(Session->GetCon(fsOutput)->GetList2().GetCount(), 1);  // at most the empty EOF line
}

TEST_F(TTextOutputTest, RowPrimitivesMoveRowsAndShiftIndices)
{
  Make("1\n", "1\n", "1\n");
  TTextOutput& out = Out();
  out.InsertEx(0, 3);
  for (std::int32_t r = 0; r < 3; ++r) EXPECT_EQ(out.Item(r), (TTextOutItem{-1, -1, fsOutput}));
  out.DeleteEx(0, 3);
  // Rows 0..4 hold lines 0..4 of map rows 0..4, but row 2 has neither.
  out.InsertEx(0, 5);
  for (std::int32_t r = 0; r < 5; ++r) {
    TTextOutItem& item = const_cast<TTextOutItem&>(out.Item(r));
    item = r == 2 ? TTextOutItem{-1, -1, fsLeft} : TTextOutItem{r, r, fsLeft};
  }
  out.InsertEx(2, 2);  // two new rows before row 2
  ASSERT_EQ(out.RowCount(), 7);
  EXPECT_EQ(out.Item(4).Side, fsLeft);
  out.UpdateCon(2, 10);
  out.UpdateMap(5, -1);
  const std::vector<TTextOutItem> expected = {{0, 0, fsLeft},   {1, 1, fsLeft},   {-1, -1, fsOutput}, {-1, -1, fsOutput},
                                              {-1, -1, fsLeft}, {13, 2, fsLeft},  {14, 3, fsLeft}};
  for (std::int32_t r = 0; r < 7; ++r) EXPECT_EQ(out.Item(r), expected[static_cast<std::size_t>(r)]) << r;
  out.DeleteEx(5, 100);  // clamped
  EXPECT_EQ(out.RowCount(), 5);
  out.DeleteEx(1, 0);
  EXPECT_EQ(out.RowCount(), 5);
}

TEST_F(TTextOutputTest, TheTextMergeKindWritesItsOutputThroughItsOwnChain)
{
  WriteTestFile(Folder.File("kl.txt"), "x\n2\n3\n4\n");
  WriteTestFile(Folder.File("kc.txt"), "1\n2\n3\n4\n");
  WriteTestFile(Folder.File("kr.txt"), "1\n2\n3\ny\n");
  TTextMergeSession session;
  session.SetSpecs(fsLeft, Folder.File("kl.txt"));
  session.SetSpecs(fsCenter, Folder.File("kc.txt"));
  session.SetSpecs(fsRight, Folder.File("kr.txt"));
  session.SetSpecs(fsOutput, Folder.File("kout.txt"));
  ASSERT_NE(dynamic_cast<TTextOutput*>(session.GetOutput()), nullptr);
  ASSERT_NE(dynamic_cast<TTextOutContent*>(session.GetCon(fsOutput)), nullptr);
  TJobContext context(nullptr);
  std::string error;
  ASSERT_TRUE(session.Generate(&context, genMergeOutput, error)) << error;
  context.WaitFor();
  EXPECT_EQ(ReadTestFile(Folder.File("kout.txt")), "x\n2\n3\ny\n");
  EXPECT_EQ(session.ExitCode(), 0);
}
