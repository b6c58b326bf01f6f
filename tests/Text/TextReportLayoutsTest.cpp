// The text report layouts over real Text Compare sessions run without a
// view: each layout against its reference file in tests/Text/reports/ (one
// per feature), the file-format pieces as tables, and patches of generated
// pairs applied with patch and held to diff's own output.
#include "TextReportLayouts.h"

#include "DvColors.h"
#include "DvDirSession.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvReport.h"
#include "DvSessionManager.h"
#include "TestFiles.h"
#include "TextReport.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtComponent.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace {

// The reference file Name; DV_UPDATE_REFERENCES=1 writes Actual there instead.
void ExpectTextReportReference(const std::string& Name, const std::string& Actual)
{
  EXPECT_EQ(Actual, ReadReferenceFile(std::string(DV_TEXT_REPORT_REFERENCES) + "/" + Name, Actual))
      << "differs from " << Name;
}

// Dates and times vary between runs: each becomes "DATE" (a patch header's
// date with its zone).
std::string TextReportStableTimes(const std::string& Text)
{
  static const std::regex produced("(Produced: )[^<\r\n]*"), created("(created=\")[^\"]*"),
      date("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d+ [-+]\\d{4}");
  return std::regex_replace(
      std::regex_replace(std::regex_replace(Text, produced, "$1DATE"), created, "$1DATE"), date, "DATE");
}

// Output of a command run by the shell, and its exit status.
std::string TextReportRun(const std::string& Command, int* Status = nullptr)
{
  std::string output;
  FILE* pipe = ::popen((Command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (Status) *Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

std::string TextReportQuote(const std::string& Path) { return "'" + Path + "'"; }

// A folder comparison of two folders, for reports over its child files.
class TTextReportTestDir : public TVtPersistentOf<TTextReportTestDir, TDirBaseSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TTextReportTestDir(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  TDvEntryRef GetEntry(TDirSide Side) const override { return Entries[Side]; }
  void SetEntry(TDirSide Side, const TDvEntryRef& Entry) override { Entries[Side] = Entry; }
  void SetExpandAllOnLoad(bool /*Value*/) override {}
  void SetNameFilter(const std::string& /*Value*/) override {}
  bool GetNoEdit(TDirSide /*Side*/) const override { return false; }
  void SetNoEdit(TDirSide /*Side*/, bool /*Value*/) override {}
  std::string GetSpecs(TDirSide /*Side*/) const override { return {}; }
  void SetSpecs(TDirSide /*Side*/, const std::string& /*Value*/) override {}
  std::string GetTitles(TDirSide /*Side*/) const override { return {}; }
  void SetTitles(TDirSide /*Side*/, const std::string& /*Value*/) override {}
  std::string GetVcsSpecs(TDirSide /*Side*/) const override { return {}; }
  void SetVcsSpecs(TDirSide /*Side*/, const std::string& /*Value*/) override {}
  void Swap() override {}

  std::array<TDvEntryRef, 4> Entries;
};

constinit const TSessionClassRec TTextReportTestDir::ClassRec{
    VtClassRecInit<TTextReportTestDir>("TTextReportTestDir"),
    TSessionClassInfo()
        .SetCaption({"texttests.sreporttestdir", "Report Folder Compare"})
        .SetTitleEn("Report Folder Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

// The entry of a local file.
IVfsEntryRef TextReportEntry(const std::string& Path)
{
  TJobContext context(nullptr);
  TVfsGetEntryJob* job = VfsManager()->GetEntry(&context, Path);
  context.Run();
  context.WaitFor();
  EXPECT_TRUE(job->Entry()) << Path;
  return IVfsEntryRef(job->Entry());
}

class TextReportLayoutsTest : public testing::Test {
protected:
  TextReportLayoutsTest()
  {
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
  }
  ~TextReportLayoutsTest() override
  {
    Report.reset();
    Session.reset();
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  // Compares the texts, written as "left.txt" and "right.txt" (the titles
  // the reports show), and makes a report on the comparison.
  void Compare(const std::string& Left, const std::string& Right, bool CompareEndings = true,
               TDvAlignKind AlignKind = alignQuick)
  {
    WriteTestFile(Folder.File("left.txt"), Left);
    WriteTestFile(Folder.File("right.txt"), Right);
    CompareFiles(Folder.File("left.txt"), Folder.File("right.txt"), CompareEndings, AlignKind, "left.txt",
                 "right.txt");
  }
  // AlignKind: alignQuick pairs lines by equality alone, as diff does.
  void CompareFiles(const std::string& Left, const std::string& Right, bool CompareEndings, TDvAlignKind AlignKind,
                    const std::string& LeftTitle = {}, const std::string& RightTitle = {})
  {
    Report.reset();
    Session = std::make_unique<TTextCompareSession>();
    Session->GetRules().SetCompareEndings(CompareEndings);
    TLineAlignDef def = Session->GetRules().AlignDef();
    def.AlignKind = AlignKind;
    Session->GetRules().SetAlignDef(def);
    Session->SetSpecs(fsLeft, Left);
    Session->SetSpecs(fsRight, Right);
    if (!LeftTitle.empty()) Session->SetTitles(fsLeft, LeftTitle);
    if (!RightTitle.empty()) Session->SetTitles(fsRight, RightTitle);
    TJobContext context(nullptr);
    std::string error;
    ASSERT_TRUE(Session->Generate(&context, genCompareFull, error)) << error;
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    Report = std::make_unique<TDvReport>(&Owner, TTextReportState::ClassRec);
    Report->Init(Session.get());
  }
  TTextReportState& State() const { return static_cast<TTextReportState&>(Report->State()); }

  // The report saved to a file and read back.
  std::string Save(TOutputFormat Format, std::int32_t Layout)
  {
    State().SetOutputFormat(Format);
    State().SetLayout(Layout);
    const std::string target = Folder.File("report.out");
    TJobContext context(nullptr);
    TReportJob* job = Report->SaveToFileJobCreate(&context, target);
    context.Run();
    EXPECT_TRUE(context.WaitFor());
    EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    return ReadTestFile(target);
  }
  std::string Patch(TFilePatchKind Kind, std::int32_t Context = 6)
  {
    State().SetPatchKind(Kind);
    State().SetContextLines(Context);
    return Save(ofPlainText, layoutPatch);
  }

  TTestFolder Settings;
  TTestFolder Folder;
  TComponent Owner{nullptr};
  std::unique_ptr<TTextCompareSession> Session;
  std::unique_ptr<TDvReport> Report;
};

// ---------------------------------------------------------------------------
// Pieces of the file formats

TEST(TextReportPieces, PatchRangesStartAtTheFirstLineOrTheLineBefore)
{
  struct TCase {
    std::vector<std::pair<bool, std::int32_t>> Rows;
    std::string Normal, Context, Unified;
  } cases[] = {
      {{{true, 7}}, "7", "7", "7"},
      {{{true, 3}, {true, 4}}, "3,4", "3,4", "3,2"},
      {{{false, 5}, {false, 5}, {false, 5}}, "5", "6,5", "5,0"},
      {{{false, 0}}, "0", "1,0", "0,0"},
      // A leading row without a line on this side: the side starts at its
      // first line, not at the line above.
      {{{false, 4}, {true, 5}}, "5", "5", "5"},
      {{{false, 4}, {false, 4}, {true, 5}, {true, 6}}, "5,6", "5,6", "5,2"},
  };
  for (const TCase& c : cases) {
    TTextPatchRange range;
    for (const auto& [present, line] : c.Rows) range.Add(present, line);
    EXPECT_EQ(range.NormalText(), c.Normal);
    EXPECT_EQ(range.ContextText(), c.Context);
    EXPECT_EQ(range.UnifiedText(), c.Unified);
  }
}

TEST(TextReportPieces, PatchNamesAreQuotedWhenTheyHoldControlCharacters)
{
  const std::pair<std::string, std::string> cases[] = {
      {"/a/b c.txt", "/a/b c.txt"},
      {"back\\slash", "back\\slash"},
      {"two\nlines", "\"two\\nlines\""},
      {"tab\there", "\"tab\\there\""},
      {"cr\r\x01\x7F", "\"cr\\r\\001\\177\""},
      {"q\"uote\\\n", "\"q\\\"uote\\\\\\n\""},
      {"\"leading", "\"\\\"leading\""},
      {"caf\xE9", "caf\\xE9"},
  };
  for (const auto& [name, header] : cases) EXPECT_EQ(TextPatchName(name), header) << name;
}

TEST(TextReportPieces, CsvValuesWithCommasQuotesAndLineBreaksAreQuoted)
{
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a", "b", "1"}, "a,b,1"},
      {{"a,b", "c"}, "\"a,b\",c"},
      {{"say \"x\"", "c"}, "\"say \"\"x\"\"\",c"},
      {{"two\nlines", "cr\rhere", "crlf\r\n"}, "\"two\nlines\",\"cr\rhere\",\"crlf\r\n\""},
      {{"a", "", "", ""}, "a"},
      {{"", "", "b", ""}, ",,b"},
  };
  for (const auto& [values, line] : cases) EXPECT_EQ(TextCsvLine(values), line);
}

TEST(TextReportPieces, XMLTextHoldsOnlyWhatXMLAllows)
{
  const std::pair<std::string, std::string> cases[] = {
      {"a < b && c > d", "a &lt; b &amp;&amp; c > d"},
      {"tab\tstays", "tab\tstays"},
      {"]]>", "]]&gt;"},
      {"form\ffeed", "form\xEF\xBF\xBD" "feed"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
  };
  for (const auto& [text, xml] : cases) EXPECT_EQ(TextXMLText(text), xml);
}

// ---------------------------------------------------------------------------
// Patches

// Pairs of unique lines: Count lines, a share of them changed, deleted or
// with new lines before them (fixed seed), and edits at both ends.
struct TTextReportPair {
  std::vector<std::string> Left, Right;
};

TTextReportPair TextReportPairOf(std::uint32_t Seed, std::int32_t Count, std::uint32_t EditPercent)
{
  std::mt19937 random(Seed);
  TTextReportPair pair;
  std::int32_t added = 0;
  const auto fresh = [&] { return "added line " + std::to_string(++added) + " of " + std::to_string(Seed); };
  for (std::int32_t i = 0; i < Count; ++i) {
    const std::string line = "line " + std::to_string(i + 1) + " of " + std::to_string(Seed);
    pair.Left.push_back(line);
    if (i == 0 || random() % 100 >= EditPercent) {
      pair.Right.push_back(i == 0 ? "changed " + line : line);
      continue;
    }
    switch (random() % 3) {
      case 0: pair.Right.push_back("changed " + line); break;
      case 1: break;
      default:
        for (std::uint32_t n = 1 + random() % 3; n-- > 0;) pair.Right.push_back(fresh());
        pair.Right.push_back(line);
        break;
    }
  }
  if (Count > 1) pair.Right.pop_back();  // the last line deleted
  pair.Right.push_back(fresh());
  return pair;
}

std::string TextReportJoin(const std::vector<std::string>& Lines, const std::string& Ending, bool FinalEnding)
{
  std::string text;
  for (std::size_t i = 0; i < Lines.size(); ++i) text += Lines[i] + (i + 1 < Lines.size() || FinalEnding ? Ending : "");
  return text;
}

// Each patch style of each generated pair, with 0, 3 and 6 context lines,
// LF and CRLF, with and without a final line break and with CompareEndings
// on and off: patch applies it to the left file without fuzz or offset and
// gives the right file (the lines keep their own endings either way); with
// CompareEndings the unified patch is diff's own, "\ No newline at end of
// file" included.
TEST_F(TextReportLayoutsTest, GeneratedPairsPatchTheLeftFileIntoTheRightOne)
{
  const TTextReportPair pairs[] = {TextReportPairOf(1, 3, 50), TextReportPairOf(2, 120, 10),
                                   TextReportPairOf(3, 5000, 1)};
  const std::string left = Folder.File("left.txt"), right = Folder.File("right.txt");
  const std::string patchFile = Folder.File("report.patch"), patched = Folder.File("patched.txt");
  const std::string source = Folder.File("source.txt"), expected = Folder.File("expected.txt");
  for (const TTextReportPair& pair : pairs)
    for (const std::string ending : {"\n", "\r\n"})
      for (const bool finalEnding : {true, false})
        for (const bool compareEndings : {true, false}) {
          SCOPED_TRACE(testing::Message() << pair.Left.size() << " lines, ending " << ending.size() << ", final "
                                          << finalEnding << ", CompareEndings " << compareEndings);
          Compare(TextReportJoin(pair.Left, ending, finalEnding), TextReportJoin(pair.Right, ending, finalEnding),
                  compareEndings);
          WriteTestFile(source, TextReportJoin(pair.Left, ending, finalEnding));
          WriteTestFile(expected, TextReportJoin(pair.Right, ending, finalEnding));
          for (const std::int32_t context : {0, 3, 6})
            for (const auto& [kind, option] : {std::pair{patchNormal, "-n"}, {patchContext, "-c"}, {patchUnified, "-u"}}) {
              if (kind == patchNormal && context > 0) continue;
              SCOPED_TRACE(testing::Message() << "style " << option << ", context " << context);
              const std::string patch = Patch(kind, context);
              WriteTestFile(patchFile, patch);
              int status = -1;
              const std::string command = std::string("patch --binary ") + option + " -o " + TextReportQuote(patched) +
                                          " " + TextReportQuote(source) + " " + TextReportQuote(patchFile);
              const std::string dry = TextReportRun(command + " --dry-run --verbose", &status);
              EXPECT_EQ(status, 0) << dry;
              EXPECT_THAT(dry, testing::Not(testing::HasSubstr("fuzz")));
              EXPECT_THAT(dry, testing::Not(testing::HasSubstr("offset")));
              std::filesystem::remove(patched);
              const std::string applied = TextReportRun(command, &status);
              ASSERT_EQ(status, 0) << applied << patch;
              ASSERT_EQ(ReadTestFile(patched), ReadTestFile(expected)) << patch;
              if (kind != patchUnified || !compareEndings) continue;
              // diff with our header lines as its labels: the hunks must be its own.
              const std::size_t firstEnd = patch.find('\n'), secondEnd = patch.find('\n', firstEnd + 1);
              ASSERT_NE(secondEnd, std::string::npos) << patch;
              const std::string leftLabel = patch.substr(4, firstEnd - 4);
              const std::string rightLabel = patch.substr(firstEnd + 5, secondEnd - firstEnd - 5);
              EXPECT_THAT(leftLabel, testing::MatchesRegex(R"(left\.txt	[-0-9]+ [:0-9]+\.000000000 [-+][0-9]{4})"));
              const std::string peer =
                  TextReportRun("diff -U" + std::to_string(context) + " --label " + TextReportQuote(leftLabel) +
                                " --label " + TextReportQuote(rightLabel) + " " + TextReportQuote(left) + " " +
                                TextReportQuote(right));
              EXPECT_EQ(patch, peer);
            }
        }
}

// The lines of a patch after its two header lines (one for the normal style).
std::string TextReportHunks(const std::string& Patch, TFilePatchKind Kind)
{
  std::size_t at = Patch.find('\n') + 1;
  if (Kind != patchNormal) at = Patch.find('\n', at) + 1;
  return Patch.substr(at);
}

std::string TextReportLines(std::int32_t First, std::int32_t Last, const std::string& Prefix = {})
{
  std::string text;
  for (std::int32_t i = First; i <= Last; ++i) text += Prefix + "line " + std::to_string(i) + "\n";
  return text;
}

TEST_F(TextReportLayoutsTest, HunkRangesNameTheLineBeforeASideWithoutLines)
{
  const std::string twenty = TextReportLines(1, 20);
  const std::string three = "new 1\nnew 2\nnew 3\n";
  struct TCase {
    std::string Left, Right;
    TFilePatchKind Kind;
    std::int32_t Context;
    std::string Hunks;
  } cases[] = {
      {twenty, TextReportLines(1, 2) + "both\n" + TextReportLines(5, 20), patchNormal, 0,
       "3,4c3\n< line 3\n< line 4\n---\n> both\n"},
      {twenty, TextReportLines(1, 6) + "seven\n" + TextReportLines(8, 20), patchUnified, 0,
       "@@ -7 +7 @@\n-line 7\n+seven\n"},
      {twenty, TextReportLines(1, 12) + three + TextReportLines(13, 20), patchContext, 3,
       "***************\n*** 10,15 ****\n--- 10,18 ----\n" + TextReportLines(10, 12, "  ") +
           "+ new 1\n+ new 2\n+ new 3\n" + TextReportLines(13, 15, "  ")},
      {twenty, TextReportLines(1, 5) + three + TextReportLines(6, 20), patchNormal, 0,
       "5a6,8\n> new 1\n> new 2\n> new 3\n"},
      {twenty, TextReportLines(1, 5) + three + TextReportLines(6, 20), patchUnified, 0,
       "@@ -5,0 +6,3 @@\n+new 1\n+new 2\n+new 3\n"},
      {twenty, "new 1\n" + twenty, patchNormal, 0, "0a1\n> new 1\n"},
      {twenty, "new 1\n" + twenty, patchUnified, 0, "@@ -0,0 +1 @@\n+new 1\n"},
      // A deletion without context: the empty side after line 4 is "5,4",
      // not "4", which patch would read as line 4.
      {twenty, TextReportLines(1, 4) + TextReportLines(6, 20), patchContext, 0,
       "***************\n*** 5 ****\n- line 5\n--- 5,4 ----\n"},
      {twenty, TextReportLines(1, 4) + TextReportLines(6, 20), patchUnified, 0, "@@ -5 +4,0 @@\n-line 5\n"},
      // The last hunk keeps only the context lines asked for after its change.
      {twenty, TextReportLines(1, 14) + "fifteen\n" + TextReportLines(16, 20), patchUnified, 3,
       "@@ -12,7 +12,7 @@\n" + TextReportLines(12, 14, " ") + "-line 15\n+fifteen\n" + TextReportLines(16, 18, " ")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Hunks);
    Compare(c.Left, c.Right);
    EXPECT_EQ(TextReportHunks(Patch(c.Kind, c.Context), c.Kind), c.Hunks);
  }
}

// ---------------------------------------------------------------------------
// The display layouts and the file formats against their reference files

// Same lines, a changed line, a left and a right orphan, a tab and a form
// feed, and enough same lines for a gap when only differences are shown.
const std::string TextReportLeft =
    "alpha\nbeta one\ngamma\tafter a tab\ndelta\nepsilon\nzeta\neta\ntheta\niota\nkappa\nlambda\nmu\n"
    "page\fbreak\nnu\n";
const std::string TextReportRight =
    "alpha\nbeta two\ngamma\tafter a tab\ndelta\ninserted <line> & more\nepsilon\nzeta\neta\ntheta\nkappa\nlambda\nmu\n"
    "page\fbreak\nnu\n";

TEST_F(TextReportLayoutsTest, LayoutsMatchTheirReferenceFiles)
{
  struct TCase {
    const char* Name;
    TOutputFormat Format;
    std::int32_t Layout;
    std::function<void(TTextReportState&)> Setup;
  };
  const auto differences = [](TTextReportState& S) {
    S.SetDisplayFilter(FileCompareFavShowConditions[favDiff]);
    S.SetShowContext(true);
    S.SetContextLines(1);
  };
  const auto nums = [](TTextReportState& S) { S.SetBools(TReportState::ipIncludeNums, true); };
  const TCase cases[] = {
      {"sidebyside.txt", ofPlainText, layoutSideBySide, {}},
      {"sidebyside-nums.txt", ofPlainText, layoutSideBySide, nums},
      {"sidebyside.html", ofHTML, layoutSideBySide, differences},
      {"sidebyside-nums.html", ofHTML, layoutSideBySide, [&](TTextReportState& S) { differences(S), nums(S); }},
      {"interleaved.txt", ofPlainText, layoutInterleaved, differences},
      {"interleaved-leftissrc.html", ofHTML, layoutInterleaved, [](TTextReportState& S) { S.SetLeftIsSrc(true); }},
      {"interleaved-rightissrc.html", ofHTML, layoutInterleaved, [](TTextReportState& S) { S.SetRightIsSrc(true); }},
      {"summary.txt", ofPlainText, layoutSummary, {}},
      {"normal.patch", ofPlainText, layoutPatch, [](TTextReportState& S) { S.SetPatchKind(patchNormal); }},
      {"context.patch", ofPlainText, layoutPatch,
       [](TTextReportState& S) { S.SetPatchKind(patchContext), S.SetContextLines(2); }},
      {"unified.patch", ofPlainText, layoutPatch,
       [](TTextReportState& S) { S.SetPatchKind(patchUnified), S.SetContextLines(2); }},
      {"stats-one.csv", ofPlainText, layoutStats, {}},
      {"dump.xml", ofPlainText, layoutXML, differences},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Compare(TextReportLeft, TextReportRight);
    if (c.Setup) c.Setup(State());
    const std::string text = Save(c.Format, c.Layout);
    ExpectTextReportReference(c.Name, TextReportStableTimes(text));
    if (c.Layout == layoutXML) {
      int status = -1;
      EXPECT_EQ(TextReportRun("xmllint --noout " + TextReportQuote(Folder.File("report.out")), &status), "");
      EXPECT_EQ(status, 0);
    }
  }
}

// A name holding a line break and a byte that is not UTF-8, a line with
// such a byte (the text arrives decoded) and one with a form feed: patch
// headers stay one line each (the name C-quoted, the byte escaped), the
// patch's lines hold the file's own bytes, CSV quotes the name, XML is
// well-formed, and no other output holds bytes that are not UTF-8.
TEST_F(TextReportLayoutsTest, NamesAndTextThatAreNotPlainStayReadable)
{
  const std::string left = Folder.File("two\nli\xE9nes.txt"), right = Folder.File("right.txt");
  WriteTestFile(left, "same\nbad \xFF byte\npage\fbreak\n");
  WriteTestFile(right, "same\ngood byte\npage\fbreak\n");
  CompareFiles(left, right, true, alignQuick);
  const std::string shown = "\"" + Folder.Path() + "two\\nli\\\\xE9nes.txt\"";

  const std::string unified = Patch(patchUnified, 3);
  EXPECT_TRUE(VtUtf8Valid(unified.substr(0, unified.find("\n@@"))));
  EXPECT_THAT(unified, testing::HasSubstr("\n-bad \xFF byte\n"));
  EXPECT_EQ(unified.substr(0, unified.find('\t')), "--- " + shown);
  const std::string normal = Patch(patchNormal);
  EXPECT_EQ(normal.substr(0, normal.find('\n')), "diff -r " + shown + " " + right);

  const std::string csv = Save(ofPlainText, layoutStats);
  // (A line break inside a line of the report shows as a space.)
  EXPECT_THAT(csv, testing::HasSubstr("\n\"" + Folder.Path() + "two li\\xE9nes.txt\"," + right + ",3,"));

  State().SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]);
  const std::string xml = Save(ofPlainText, layoutXML);
  EXPECT_TRUE(VtUtf8Valid(xml));
  EXPECT_THAT(xml, testing::HasSubstr("<filename1>" + Folder.Path() + "two li\\xE9nes.txt</filename1>"));
  EXPECT_THAT(xml, testing::HasSubstr(">page\xEF\xBF\xBD" "break</text>"));
  int status = -1;
  EXPECT_EQ(TextReportRun("xmllint --noout " + TextReportQuote(Folder.File("report.out")), &status), "");
  EXPECT_EQ(status, 0);

  EXPECT_TRUE(VtUtf8Valid(Save(ofHTML, layoutSideBySide)));
}

// Statistics over three child comparisons of a folder: one header row, a
// row per comparison, and a "Total" row with an empty second field.
TEST_F(TextReportLayoutsTest, StatisticsOverThreeComparisonsEndWithTotals)
{
  std::filesystem::create_directories(Folder.File("L"));
  std::filesystem::create_directories(Folder.File("R"));
  const std::string names[] = {"a.txt", "b, with comma.txt", "c.txt"};
  const std::string lefts[] = {"one\ntwo\nthree\n", "same\n", "x\ny\n"};
  const std::string rights[] = {"one\n2\nthree\nfour\n", "same\n", "y\n"};
  for (int i = 0; i < 3; ++i) {
    WriteTestFile(Folder.File("L/" + names[i]), lefts[i]);
    WriteTestFile(Folder.File("R/" + names[i]), rights[i]);
  }
  TSessionManager sessions;
  sessions.LoadGlobal();
  DvSetSessionManager(&sessions);
  const auto noManager = VtOnScopeExit([] { DvSetSessionManager(nullptr); });
  TTextReportTestDir dir;
  dir.Entries[dsLeft] = TextReportEntry(Folder.File("L/a.txt"))->Parent();
  dir.Entries[dsRight] = TextReportEntry(Folder.File("R/a.txt"))->Parent();
  std::vector<TReportChild> children;
  for (const std::string& name : names)
    children.push_back({TextReportEntry(Folder.File("L/" + name)), TextReportEntry(Folder.File("R/" + name)), {}, 0});
  Report = std::make_unique<TDvReport>(&Owner, TTextReportState::ClassRec);
  Report->InitChild(dir, std::move(children));
  ExpectTextReportReference("stats-three.csv", Save(ofPlainText, layoutStats));
}

// The XML dump of a generated pair passes xmllint, and its "linecomp"
// statuses are those of the map's rows, one element per row.
TEST_F(TextReportLayoutsTest, XMLStatusesAreThoseOfTheRows)
{
  const TTextReportPair pair = TextReportPairOf(4, 300, 10);
  Compare(TextReportJoin(pair.Left, "\n", true), TextReportJoin(pair.Right, "\n", false));
  State().SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]);
  const std::string xml = Save(ofPlainText, layoutXML);
  int status = -1;
  EXPECT_EQ(TextReportRun("xmllint --noout " + TextReportQuote(Folder.File("report.out")), &status), "");
  EXPECT_EQ(status, 0);
  std::vector<std::string> statuses, rows;
  static const std::regex linecomp("<linecomp status=\"([a-z]+)\">");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), linecomp); it != std::sregex_iterator(); ++it)
    statuses.push_back((*it)[1]);
  const TTextMap& map = Session->GetMap();
  for (std::int32_t row = 0; row < map.Count(); ++row) {
    if (map.GetDezedaEOF(fsLeft, row) && map.GetDezedaEOF(fsRight, row)) continue;
    switch (map.GetStat(row, false)) {
      case statInsigLeft: rows.push_back("leftsimilar"); break;
      case statInsigRight: rows.push_back("rightsimilar"); break;
      case statInsigDiff: rows.push_back("similar"); break;
      case statSigLeft: rows.push_back("leftorphan"); break;
      case statSigRight: rows.push_back("rightorphan"); break;
      case statSigDiff: rows.push_back("different"); break;
      default: rows.push_back("same"); break;
    }
  }
  EXPECT_EQ(statuses, rows);
  EXPECT_THAT(rows, testing::Contains("leftorphan"));
  EXPECT_THAT(rows, testing::Contains("rightorphan"));
  EXPECT_THAT(rows, testing::Contains("different"));
}

}  // namespace
