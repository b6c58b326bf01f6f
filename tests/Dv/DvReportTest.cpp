// The report component: its images and colour elements, building a report
// of one file comparison or of child comparisons of a folder, and the output
// jobs (saving, the web browser, the clipboard, printing without a printer).
#include "DvReport.h"

#include "DvColors.h"
#include "DvDirSession.h"
#include "DvMessageDlg.h"
#include "DvMetaReport.h"
#include "DvSessionManager.h"
#include "DvSyntaxElements.h"
#include "Dv/DvDirSessionTestSupport.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvFormatTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "Dv/DvReportTestSupport.h"
#include "DvSettingsTestSupport.h"
#include "TestFiles.h"
#include "VfsJobs.h"
#include "VtClipboard.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtFileAPIShell.h"
#include "VtMainThread.h"
#include "VtUtf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Test kinds: a text and a merge file comparison whose records name report
// states of their own (on the engine's small test report). They are not registered, so no other test's choice of
// a session class meets them.

// Rows of the engine's small test report (DvReportTestSupport.h); Hook runs
// before each item (on the job's thread).
class TReportJobLayouter : public TReportFixtureLayouter {
public:
  using TReportFixtureLayouter::TReportFixtureLayouter;
  // Defined after the state classes, because its body casts to TReportJobTextState and so needs
  // that type complete.
  void RenderItem(TMetaItem& Item, std::int32_t Index) override;
};

// The test report's state: items from Lines, or for a file comparison one
// item of the two sides' bytes; counts its builds and can fail them.
template <class TSelf>
class TReportJobStateOf : public TVtPersistentOf<TSelf, TReportFixtureState> {
public:
  using TVtPersistentOf<TSelf, TReportFixtureState>::TVtPersistentOf;
  // Builds through the fixture state with Lines filled in for this one call. With Lines empty and
  // a file comparison of "alpha" and "beta", the single item reads "alpha|beta", which lets a test
  // see in the output which pair was compared. Lines given by the test win over the file bytes.
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override
  {
    // Counted before anything can throw, so a failed build counts too: one failure followed by one
    // good build leaves Builds at 2.
    ++Builds;
    // The copy is put back after the build. One state can serve several child comparisons in turn;
    // if the filled-in line stayed, Lines would no longer be empty and the second child would show
    // the bytes of the first.
    const std::vector<std::string> lines = this->Lines;
    if (this->Lines.empty())
      if (auto* file = dynamic_cast<TFileTestSession*>(&Session))
        this->Lines.push_back(file->Content(fsLeft)->Bytes() + "|" + file->Content(fsRight)->Bytes());
    TReportFixtureState::BuildMetaReport(Report, Meta, Session);
    this->Lines = lines;
    // Thrown after the fixture state has added its items, so the report is left with content that
    // must be thrown away, not with an empty one.
    if (FailBuild) throw EVtException("the build failed");
  }
  // Makes rendering go through TReportJobLayouter, which is where Hook gets its call. The three
  // states below share this layouter.
  TLayouterClass GetLayouterClass() const override { return &LayouterClassOf<TReportJobLayouter>; }

  // Atomic, since a job builds on its own thread while the test body reads the count and sets the
  // flag from the test's thread.
  std::atomic<int> Builds{0};
  std::atomic<bool> FailBuild{false};
  // Gets the index of the item about to be rendered, counted from 0. It may cancel the job or
  // throw, which is how the tests stop a render at a known item. Set or clear it only between
  // jobs: unlike the two fields above it has no protection of its own.
  std::function<void(std::int32_t Index)> Hook;
};

class TReportJobTextState : public TReportJobStateOf<TReportJobTextState> {
public:
  // Names TReportJobTextSession as the comparison kind this state reports; the session's record
  // names this state in return. The mixed report relies on that pairing to give each child a state
  // of the right class.
  static const TSessionReportStateClassRec ClassRec;
  using TReportJobStateOf::TReportJobStateOf;
};

class TReportJobMergeState : public TReportJobStateOf<TReportJobMergeState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TReportJobStateOf::TReportJobStateOf;
};

// Reports a folder comparison as a whole.
class TReportJobDirState : public TReportJobStateOf<TReportJobDirState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TReportJobStateOf::TReportJobStateOf;
};

// A two-sided comparison on the test file content. Tests make it directly in the fixture, or let a
// folder's child comparison resolve to it by changing a session class variable.
class TReportJobTextSession : public TVtPersistentOf<TReportJobTextSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TReportJobTextSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// Stands in for a second comparison kind, so that a mixed report has two different layouts to deal
// with.
class TReportJobMergeSession : public TVtPersistentOf<TReportJobMergeSession, TFileTestSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TReportJobMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// The state records and session records point at each other, and this one uses the address of a
// record defined further down. That works because only addresses are taken, and constinit makes
// the compiler refuse the record if it could not be set up before any code runs.
constinit const TSessionReportStateClassRec TReportJobTextState::ClassRec{
    VtClassRecInit<TReportJobTextState>("TReportJobTextState"), &TReportJobTextSession::ClassRec};
constinit const TSessionReportStateClassRec TReportJobMergeState::ClassRec{
    VtClassRecInit<TReportJobMergeState>("TReportJobMergeState"), &TReportJobMergeSession::ClassRec};

// Points at the folder session of the test support, which gets no record of its own here. Tests
// therefore name this state class themselves when they create a report.
constinit const TSessionReportStateClassRec TReportJobDirState::ClassRec{
    VtClassRecInit<TReportJobDirState>("TReportJobDirState"), &TDirTestDirSession::ClassRec};

constinit const TSessionClassRec TReportJobTextSession::ClassRec{
    VtClassRecInit<TReportJobTextSession>("TReportJobTextSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sreportjobtext", "Report Text"})
        .SetTitleEn("Report Text")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})
        .SetEditSides({fsLeft, fsRight})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileTestContent>())
        .SetReportStateClass(&TReportJobTextState::ClassRec)};

// Differs from the text kind in having centre and output sides, a merge state and a content class
// for the output, but no edit sides. Its report state is its own class, which is what forces a
// second layout beside text comparisons.
constinit const TSessionClassRec TReportJobMergeSession::ClassRec{
    VtClassRecInit<TReportJobMergeSession>("TReportJobMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sreportjobmerge", "Report Merge"})
        .SetTitleEn("Report Merge")
        .SetNoun(nounText)
        .SetStateClass(&TFileTestMergeState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TFileTestContent>())
        .SetOutContentClass(FileContentClass<TFileTestOutContent>())
        .SetReportStateClass(&TReportJobMergeState::ClassRec)};

void TReportJobLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  // The cast limits Hook to text states: one set on a merge or folder state is never called. It
  // runs before the item is rendered, so cancelling or throwing at index 1 comes after item 0 and
  // before any row of item 1.
  if (auto* state = dynamic_cast<TReportJobTextState*>(&State()); state && state->Hook) state->Hook(Index);
  TReportFixtureLayouter::RenderItem(Item, Index);
}

// ---------------------------------------------------------------------------
// Fixture: a settings folder with the colours store (building reads the
// element colours), the test's file formats, and a file comparison.

class DvReportTest : public TJobsTest {
protected:
  // The settings folder must be set before LoadGlobal, which reads the colours from it. Settings
  // and Folder are members, so both folders exist by the time this body runs.
  DvReportTest()
  {
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    WriteTestFile(Folder.File("a.txt"), "alpha");
    WriteTestFile(Folder.File("b.txt"), "beta");
  }
  ~DvReportTest() override
  {
    // Taken down in the reverse order of the constructor: the colours store goes while the
    // settings folder is still set, and the folder setting is cleared before the Settings member
    // itself is destroyed.
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  // A report over a compared pair of Folder's files.
  std::unique_ptr<TDvReport> FileReport(TOutputFormat Format, const std::vector<std::string>& Lines = {})
  {
    // The comparison has to have run before a job builds the report, since the build reads the
    // bytes of both sides. The format and the lines are set before Init, so the report starts with
    // them. The caller owns the result, and as a local of the test it is gone before the fixture's
    // Owner and Session.
    Session.SetSpecs(fsLeft, Folder.File("a.txt"));
    Session.SetSpecs(fsRight, Folder.File("b.txt"));
    EXPECT_TRUE(FileTestRun(Session));
    auto report = std::make_unique<TDvReport>(&Owner, TReportJobTextState::ClassRec);
    report->State().SetOutputFormat(Format);
    TextState(*report).Lines = Lines;
    report->Init(&Session);
    return report;
  }
  // The cast is unchecked, so use it only on a report created with TReportJobTextState::ClassRec.
  static TReportJobTextState& TextState(TDvReport& Report) { return static_cast<TReportJobTextState&>(Report.State()); }

  // Runs a job of a new context to its end; false after 10 s.
  bool RunJob(const std::function<TReportJob*(TJobContext*)>& Create, TJobStatus* Status = nullptr)
  {
    // Create must make its job in the context it is handed, as that context is the one run and
    // waited for. The wait goes through RunUntil instead of blocking, so work the job hands to the
    // main thread, such as starting the browser or setting the clipboard, can be done meanwhile.
    TJobContext* context = NewContext();
    TReportJob* job = Create(context);
    context->Run();
    const bool done = RunUntil([&] { return context->IsCompleted(); });
    // Written even when the wait ran out, so check the returned value before relying on the
    // status.
    if (Status) *Status = job->Status();
    return done;
  }

  // Kept apart from Folder, so that tests can list Folder and expect exactly the files they made
  // there.
  TTestFolder Settings;
  TTestFolder Folder;
  TFileTestFormatStore Formats;
  TComponent Owner{nullptr};
  // Shared by every report that FileReport makes in one test; calling it again sets the same two
  // files and compares them anew.
  TReportJobTextSession Session;
};

// ---------------------------------------------------------------------------
// Images

TEST(DvReportImages, PngSizeReadsTheHeaderOnly)
{
  struct TCase {
    std::string Bytes;
    bool Ok;
    std::int32_t Width, Height;
  };
  // The lengths are spelled out because these strings hold zero bytes. Without the 8, ihdr would
  // end at its first byte and be empty.
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  const std::string ihdr = std::string("\0\0\0\x0dIHDR", 8);
  // Width and height are four bytes each, highest byte first: 00 00 01 02 is 1 * 256 + 2 = 258,
  // and 00 00 00 09 is 9. The first case ends right after the height, so nothing past those 24
  // bytes may be needed. 80 00 00 00 would be 2147483648, one more than a signed 32 bit number
  // holds.
  const std::vector<TCase> cases = {
      {signature + ihdr + std::string("\0\0\x01\x02\0\0\0\x09", 8), true, 258, 9},
      {signature + ihdr + std::string("\0\0\x01\x02\0\0\0", 7), false, 0, 0},            // cut short
      {"GIF89a" + std::string(30, '\0'), false, 0, 0},                                    // no PNG
      {signature + std::string("\0\0\0\x0dIDAT", 8) + std::string(8, '\x01'), false, 0, 0},  // no header chunk
      {signature + ihdr + std::string("\0\0\0\0\0\0\0\x09", 8), false, 0, 0},            // no width
      {signature + ihdr + std::string("\x80\0\0\0\0\0\0\x09", 8), false, 0, 0},          // past 32 bits signed
  };
  for (const TCase& c : cases) {
    // Both start at -1 so that a size that was never written shows up. After a refusal the values
    // are not checked, so callers should go by the result alone.
    std::int32_t width = -1, height = -1;
    EXPECT_EQ(DvPngSize(c.Bytes, width, height), c.Ok) << testing::PrintToString(c.Bytes);
    if (c.Ok) {
      EXPECT_EQ(width, c.Width);
      EXPECT_EQ(height, c.Height);
    }
  }
}

// The fake grey conversion of the print support: marks the bytes.
std::string ReportTestGreyImage(const std::string& Png) { return "grey:" + Png; }

// The six built-in pictures take indexes 0 to 5, and user images follow from 6 in the order they
// are added. The image cues are the plain text shown in place of the pictures.
TEST_F(DvReportTest, BuiltInAndUserImages)
{
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  const std::vector<std::pair<std::string, std::string>> builtIn = {
      {"BOX_PLUS", "+"}, {"BOX_MINUS", "-"}, {"LINE_NONE", " "}, {"LINE_I", "|"}, {"LINE_L", "\\"}, {"LINE_T", "+"}};
  ASSERT_EQ(report.GetImageCount(), 6);
  for (std::int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(report.GetImageNames(i), builtIn[static_cast<std::size_t>(i)].first);
    EXPECT_EQ(report.GetImageCues(i), builtIn[static_cast<std::size_t>(i)].second);
    EXPECT_TRUE(report.GetImageAutoScale(i));
    std::int32_t width = 0, height = 0;
    ASSERT_NE(report.GetImageBitmaps(i), nullptr);
    EXPECT_TRUE(DvPngSize(*report.GetImageBitmaps(i), width, height)) << i;
    EXPECT_GT(width, 0);
  }
  // The bitmap getter answers an index below zero with null, whereas the name getter throws for
  // one past the end, as the last check shows.
  EXPECT_EQ(report.GetImageBitmaps(-1), nullptr);
  // One process-wide copy: another report answers the same bytes.
  TDvReport other(&Owner, TReportJobTextState::ClassRec);
  // The pointers are compared, not the bytes, so a private copy in each report would fail here.
  EXPECT_EQ(other.GetImageBitmaps(ReportImageBoxPlus), report.GetImageBitmaps(ReportImageBoxPlus));

  // Without the print support the grey copy is the picture itself.
  EXPECT_EQ(report.AddUserImage("pic", "a <pic>", "PNG1", "", false), 6);
  // With it, the grey copy (given or made from the picture) is converted.
  const TReportPrintSupport support{nullptr, nullptr, &ReportTestGreyImage};
  // The support is a local object registered by its address, so it has to be taken out again
  // before the test ends. Its first two entries are null: there is a grey conversion but no
  // printer and no print renderer.
  DvSetReportPrintSupport(&support);
  EXPECT_EQ(report.AddUserImage("pic2", "", "PNG2", "", true), 7);
  EXPECT_EQ(report.AddUserImage("pic3", "", "PNG3", "GREY3", false), 8);
  DvSetReportPrintSupport(nullptr);

  EXPECT_EQ(report.GetImageCount(), 9);
  EXPECT_EQ(report.GetImageNames(6), "pic");
  EXPECT_EQ(report.GetImageCues(6), "a <pic>");
  EXPECT_FALSE(report.GetImageAutoScale(6));
  EXPECT_TRUE(report.GetImageAutoScale(7));
  const auto bitmaps = [&] {
    std::vector<std::string> result;
    for (std::int32_t i = 6; i < 9; ++i) result.push_back(*report.GetImageBitmaps(i));
    return result;
  };
  EXPECT_THAT(bitmaps(), testing::ElementsAre("PNG1", "PNG2", "PNG3"));
  // The mono style switches the same indexes to the grey copies. The support is already gone by
  // now, so the "grey:" marks prove that conversion happened in AddUserImage. The picture added
  // before the support was registered stays "PNG1", and for the third the given "GREY3" was
  // converted instead of "PNG3".
  report.State().SetStyleKind(skEmbeddedMono);
  EXPECT_THAT(bitmaps(), testing::ElementsAre("PNG1", "grey:PNG2", "grey:GREY3"));
  EXPECT_THAT([&] { report.GetImageNames(9); }, testing::Throws<std::out_of_range>());
}

// ---------------------------------------------------------------------------
// Elements, code page

TEST_F(DvReportTest, ElementsTakeCssSafeNamesAndOnlyGrow)
{
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  // Copies the element table into the report as it stands now; names added to the table later need
  // another call.
  report.UpdateElements();
  const std::int32_t builtIn = report.ElementCount();
  ASSERT_EQ(builtIn, GetSyntaxElements().GetCount());
  EXPECT_EQ(report.GetElements(seKeyword).Name, "Keyword");
  // A character that may not stand in the name becomes an underscore and its decimal code: the
  // space is 32, which gives "Compiler_32Directive".
  EXPECT_EQ(report.GetElements(seDirective).Name, "Compiler_32Directive");
  EXPECT_EQ(report.GetElements(seKeyword).ColorStyle, GetFileColors().ElementPSs().GetReportItems(seKeyword));

  // Asking for a new name adds an element to the shared table, so the report's own list is behind
  // until its next UpdateElements.
  const std::int32_t plus = GetSyntaxElements().NameToElement("A+B");
  const std::int32_t digit = GetSyntaxElements().NameToElement("H1");
  const std::int32_t accented = GetSyntaxElements().NameToElement("\xC3\xA9t\xC3\xA9");
  // Marked before the second update to show that the update appends and does not rebuild: a
  // rebuilt list would have lost the mark.
  report.GetElements(seKeyword).Used = true;
  report.UpdateElements();
  ASSERT_EQ(report.ElementCount(), GetSyntaxElements().GetCount());
  // The codes are those of the characters, not of their bytes: "+" is 43, and the accented letter
  // is the single character 233 although it takes two bytes in UTF-8. The digit 1, code 49, is
  // escaped as well, even behind a letter.
  EXPECT_EQ(report.GetElements(plus).Name, "A_43B");
  EXPECT_EQ(report.GetElements(digit).Name, "H_49");
  EXPECT_EQ(report.GetElements(accented).Name, "_233t_233");
  EXPECT_FALSE(report.GetElements(plus).Used);
  EXPECT_TRUE(report.GetElements(seKeyword).Used) << "elements already there are kept";
}

TEST_F(DvReportTest, CodePageAndCharset)
{
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  // 65001 is the code page number of UTF-8. With the system code page chosen the number is 0,
  // which stands for whatever the system uses, and the charset follows the same choice.
  EXPECT_EQ(report.GetCodePage(), 65001u);
  EXPECT_EQ(report.GetCharset(), VtCodePageToCharset(65001));
  report.SetUseSystemCodePage(true);
  EXPECT_EQ(report.GetCodePage(), 0u);
  EXPECT_EQ(report.GetCharset(), VtCodePageToCharset(0));
}

// ---------------------------------------------------------------------------
// The state

TEST_F(DvReportTest, StateComesFromTheStateFileWithTheFooter)
{
  // The fixture has no state manager, so this test brings its own, and drops it again further down
  // so that later tests start without one.
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  GetDvReportState().SetFooterStr("Footer <1>");
  {
    // The inner block ends the first report before the second is made, so the layout can reach the
    // second one only through what Save stored.
    TDvReport report(&Owner, TReportJobTextState::ClassRec);
    report.State().SetLayout(layoutSummary);
    report.State().Save();
  }
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  EXPECT_EQ(report.State().GetLayout(), layoutSummary);
  // The footer was set on the shared report state, not on this report's state, and still shows up
  // here.
  EXPECT_EQ(report.State().FooterStr(), "Footer <1>");
  EXPECT_EQ(report.State().Report(), &report);
  EXPECT_EQ(report.GetSessionState(), &report.State());
  EXPECT_EQ(report.Printer(), nullptr) << "no print support registered";
  StateManager.reset();

  TDvReport mixed(&Owner, TMixedReportState::ClassRec);
  // A mixed report has no single comparison kind, so there is no session state to answer; code
  // that asks for one must cope with null.
  EXPECT_EQ(mixed.GetSessionState(), nullptr);
  // This class is not the state of a report, and the constructor refuses it at once with an
  // assertion instead of failing later in a job.
  EXPECT_THAT([&] { TDvReport wrong(&Owner, TDvReportState::ClassRec); },
              testing::Throws<EVtAssertionFailed>());
}

// ---------------------------------------------------------------------------
// Building and the output jobs

TEST_F(DvReportTest, SavingTwiceBuildsOnceAndALayoutChangeBuildsAgain)
{
  std::unique_ptr<TDvReport> report = FileReport(ofHTML, {"first line", "second line"});
  const std::string target = Folder.File("report.html");
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, target); }, &status));
  EXPECT_EQ(status, jsSuccess);
  EXPECT_EQ(TextState(*report).Builds, 1);
  ASSERT_NE(report->Meta(), nullptr);
  // Remembered as a string, because the layout change below discards the meta report that owns the
  // folder.
  const std::string tempDir = report->Meta()->TempDir();
  EXPECT_THAT(ReadTestFile(target), testing::HasSubstr("second line"));
  EXPECT_EQ(report->Meta()->Items(0).LeftSpec, EntryToLogSpec(Session.GetEntry(fsLeft)));

  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, target); }, &status));
  EXPECT_EQ(status, jsSuccess);
  // Builds counts calls of BuildMetaReport, and the folder of item files is unchanged too, so the
  // second save only rendered again.
  EXPECT_EQ(TextState(*report).Builds, 1) << "the second save reuses the content";
  EXPECT_EQ(report->Meta()->TempDir(), tempDir);

  // An option that shapes the content discards it (and its item files).
  report->State().SetLayout(layoutSummary);
  // The content goes as soon as the option changes, not when the next job starts. A pointer taken
  // from Meta() earlier is therefore dead after such a change.
  EXPECT_EQ(report->Meta(), nullptr);
  EXPECT_FALSE(VtDirExists(tempDir));
  report->State().SetOutputFormat(ofPlainText);
  const std::string textTarget = Folder.File("report.txt");
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, textTarget); }, &status));
  EXPECT_EQ(status, jsSuccess);
  // Layout and format were both changed, yet only one more build was needed, by the save that
  // followed.
  EXPECT_EQ(TextState(*report).Builds, 2);
  EXPECT_NE(report->GetPlainTextRenderer(), nullptr);
  EXPECT_THAT(ReadTestFile(Folder.File("report.txt")), testing::HasSubstr("first line"));
}

// Names whose bytes are not UTF-8 reach the report in their escaped form,
// never as raw bytes in its UTF-8 text.
TEST_F(DvReportTest, NamesThatAreNotUtf8AreEscaped)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPlainText);
  // Set after the report was initialised and still shown in it: the name is read when the job
  // builds. The byte FF cannot occur in UTF-8, so it is written out as the four characters
  // backslash, x, F, F.
  Session.SetTitles(fsLeft, "left\xFF.txt");
  const std::string target = Folder.File("report.txt");
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, target); }, &status));
  ASSERT_EQ(status, jsSuccess);
  EXPECT_EQ(report->Meta()->Items(0).LeftSpec, "left\\xFF.txt");
  EXPECT_TRUE(VtUtf8Valid(ReadTestFile(target)));
}

TEST_F(DvReportTest, CancelledOrFailedSaveKeepsTheOldFile)
{
  std::unique_ptr<TDvReport> report = FileReport(ofHTML, {"one", "two", "three"});
  const std::string target = Folder.File("report.html");
  WriteTestFile(target, "the old report");
  // Cancels while the second of three items is due, when part of the new report has already been
  // rendered. Nothing of it may reach the target.
  TextState(*report).Hook = [&](std::int32_t Index) {
    if (Index == 1) report->Job()->Cancel();
  };
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, target); }, &status));
  EXPECT_EQ(status, jsCancelled);
  EXPECT_EQ(ReadTestFile(target), "the old report");
  // The complete listing also shows that no half-written helper file is left beside the target.
  EXPECT_THAT(TestFolderNames(Folder.Path()), testing::ElementsAre("a.txt", "b.txt", "report.html"));
  EXPECT_NE(report->Meta(), nullptr) << "cancelling a render keeps the built content";

  // A save into a folder that does not exist fails and leaves nothing.
  TextState(*report).Hook = nullptr;
  // The old report and the built content are both still there at this point, so what fails here is
  // the writing alone. The missing folder is not created either.
  const std::string missing = Folder.File("none/r.html");
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, missing); }, &status));
  EXPECT_EQ(status, jsError);
  EXPECT_THAT(TestFolderNames(Folder.Path()), testing::ElementsAre("a.txt", "b.txt", "report.html"));
}

TEST_F(DvReportTest, AFailedBuildDiscardsTheContent)
{
  std::unique_ptr<TDvReport> report = FileReport(ofHTML, {"one"});
  TextState(*report).FailBuild = true;
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, Folder.File("r.html")); }, &status));
  EXPECT_EQ(status, jsError);
  // Content of a build that threw is dropped, so the next job cannot mistake it for a finished
  // report and reuse it. That is why the retry below builds again and brings Builds to 2.
  EXPECT_EQ(report->Meta(), nullptr);
  EXPECT_FALSE(VtFileExists(Folder.File("r.html")));

  TextState(*report).FailBuild = false;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, Folder.File("r.html")); }, &status));
  EXPECT_EQ(status, jsSuccess);
  EXPECT_EQ(TextState(*report).Builds, 2);

  // Without the print support there is no printer output; the content stays.
  report->State().SetOutputFormat(ofPrinter);
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, Folder.File("r.html")); }, &status));
  EXPECT_EQ(status, jsError);
  EXPECT_NE(report->Meta(), nullptr);
}

TEST_F(DvReportTest, ShowingInTheBrowserUsesAPrivateFolderErasedOnTheNextShow)
{
  std::vector<std::pair<std::string, bool>> opened;
  // The test's own handler replaces the one that would open a real browser, and notes the thread
  // it is called on. It refers to a local vector, so the old handlers are put back at the end.
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs(TVtDesktopHandoffs{
      {}, {}, [&](const std::string& Url) {
        opened.emplace_back(Url, VtIsMainThread());
        return true;
      },
      {}});
  std::string firstDir;
  {
    std::unique_ptr<TDvReport> report = FileReport(ofHTML, {"shown"});
    TJobStatus status = jsNew;
    ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->ShowWebBrowserJobCreate(C); }, &status));
    EXPECT_EQ(status, jsSuccess);
    firstDir = report->HTMLTmpDir();
    const std::string page = firstDir + "/Report.html";
    struct stat info {};
    ASSERT_EQ(stat(firstDir.c_str(), &info), 0);
    // The mask keeps the permission bits alone. 0700 lets no other user enter the folder and 0600
    // lets none read the page, which matters because the report holds the content of the compared
    // files.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(page.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_THAT(ReadTestFile(page), testing::HasSubstr("shown"));
    ASSERT_EQ(opened.size(), 1u);
    // Only the end is compared, since what the handler gets is an address with the file's path at
    // its end.
    EXPECT_THAT(opened[0].first, testing::EndsWith(page));
    EXPECT_TRUE(opened[0].second) << "the browser is started on the main thread";

    ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->ShowWebBrowserJobCreate(C); }, &status));
    EXPECT_EQ(status, jsSuccess);
    EXPECT_FALSE(VtDirExists(firstDir)) << "the first page is erased";
    EXPECT_NE(report->HTMLTmpDir(), firstDir);
    EXPECT_TRUE(VtFileExists(report->HTMLTmpDir() + "/Report.html"));
    // Now names the folder of the second show, so that the check after the block is about the page
    // that was open last.
    firstDir = report->HTMLTmpDir();
    // Two shows wrote two pages in two folders from one build.
    EXPECT_EQ(TextState(*report).Builds, 1);
  }
  EXPECT_FALSE(VtDirExists(firstDir)) << "the last page goes with the report";
  VtSetDesktopHandoffs(old);
}

TEST_F(DvReportTest, TheClipboardIsSetOnTheMainThread)
{
  std::vector<std::pair<std::string, bool>> copied;
  VtSetClipboardHandler([&](const std::string& Text) { copied.emplace_back(Text, VtIsMainThread()); });
  // The same line is copied in both formats: HTML must escape the angle brackets, plain text must
  // leave them as they are.
  for (const TOutputFormat format : {ofHTML, ofPlainText}) {
    SCOPED_TRACE(static_cast<int>(format));
    copied.clear();
    std::unique_ptr<TDvReport> report = FileReport(format, {"copied <line>"});
    TJobStatus status = jsNew;
    ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->CopyToClipboardJobCreate(C); }, &status));
    EXPECT_EQ(status, jsSuccess) << report->Job()->ErrorMessage();
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_THAT(copied[0].first, testing::HasSubstr(format == ofHTML ? "copied &lt;line&gt;" : "copied <line>"));
    EXPECT_TRUE(copied[0].second);
  }
  VtSetClipboardHandler({});
}

TEST_F(DvReportTest, ThePrivateFolderHoldsTenThousandItemFilesAFolder)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPlainText, {"x"});
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->SaveToFileJobCreate(C, Folder.File("r.txt")); }));
  TMetaMultiReport& meta = *report->Meta();
  while (meta.Count() <= 10000) meta.Add(meta.NewReport());
  // The folder is filled up to 10001 items. Items 0 to 9999 fit the first subfolder, so item 10000
  // starts the next one: 10000 / 10000 = 1 with remainder 0 gives "1/0".
  const std::string tempDir = meta.TempDir();
  EXPECT_EQ(meta.Items(10000).FileName(), tempDir + "1/0");
  EXPECT_TRUE(VtFileExists(tempDir + "1/0"));
  // Clearing removes the folder with every subfolder and item file in it, not just those the save
  // had made.
  report->MetaClear();
  EXPECT_FALSE(VtDirExists(tempDir));
}

TEST_F(DvReportTest, PrintingAndPreviewsNeedThePrintSupport)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPrinter, {"x"});
  EXPECT_FALSE(report->PrinterInit(&Owner));
  TReportPicture picture;
  // Creating these jobs works without a print support; it is running them that fails. RunJob is
  // not used here because the error message is wanted as well, and that needs the job itself. The
  // caller's picture stays untouched.
  for (const auto& create : std::vector<std::function<TReportJob*(TJobContext*)>>{
           [&](TJobContext* C) { return report->PrintJobCreate(C, 1, 2, 1); },
           [&](TJobContext* C) { return report->PreviewJobCreate(C, 0, &picture); }}) {
    TJobContext* context = NewContext();
    TReportJob* job = create(context);
    context->Run();
    ASSERT_TRUE(RunUntil([&] { return context->IsCompleted(); }));
    EXPECT_EQ(job->Status(), jsError);
    EXPECT_EQ(job->ErrorMessage(), "Printing is not available");
  }
  EXPECT_EQ(picture.Width, 0);
}

// ---------------------------------------------------------------------------
// Reports over child comparisons of a folder

// The entry of a local file (a link stays a link).
IVfsEntryRef ReportTestEntry(const std::string& Path)
{
  // Reads the entry in a context of its own and waits for it, so the call blocks. The returned
  // reference is made while the job still exists, which keeps the entry usable after the context
  // has gone.
  TJobContext context(nullptr);
  TVfsGetEntryJob* job = VfsManager()->GetEntry(&context, Path);
  context.Run();
  context.WaitFor();
  EXPECT_TRUE(job->Entry()) << Path;
  return IVfsEntryRef(job->Entry());
}

class DvReportChildTest : public DvReportTest {
protected:
  // Builds two small trees, L and R, with a pair in a subfolder, a pair at the top, two pairs of
  // dangling links and one file that exists on the left only.
  DvReportChildTest()
  {
    std::filesystem::create_directories(Folder.File("L/sub"));
    std::filesystem::create_directories(Folder.File("R/sub"));
    WriteTestFile(Folder.File("L/sub/c.txt"), "left c");
    WriteTestFile(Folder.File("R/sub/c.txt"), "right c");
    WriteTestFile(Folder.File("L/d.txt"), "left d");
    WriteTestFile(Folder.File("R/d.txt"), "right d");
    // Links to nothing stay links; made before the folders are first listed.
    std::filesystem::create_symlink("gone1", Folder.File("L/link1"));
    std::filesystem::create_symlink("gone1", Folder.File("R/link1"));
    std::filesystem::create_symlink("gone2", Folder.File("L/link2"));
    std::filesystem::create_symlink("gone2", Folder.File("R/link2"));
    WriteTestFile(Folder.File("L/x.diff"), "--- a\n+++ b\n");
    // d.txt lies directly in L and R, so the parents of its entries are the two base folders. The
    // children's paths in a report are cut relative to these.
    Dir.Entries[dsLeft] = ReportTestEntry(Folder.File("L/d.txt"))->Parent();
    Dir.Entries[dsRight] = ReportTestEntry(Folder.File("R/d.txt"))->Parent();
    // Gives the right base a title and leaves the left without one, so one test sees both ways of
    // naming a base.
    Dir.SetTitles(dsRight, "Right <base>");
    Sessions.LoadGlobal();
    DvSetSessionManager(&Sessions);
  }
  // Runs before the members are destroyed, so the registered pointer never outlives Sessions.
  ~DvReportChildTest() override { DvSetSessionManager(nullptr); }
  // Both paths are relative to Folder and must exist, since ReportTestEntry expects to find an
  // entry. A child with one side is written out by hand instead.
  TReportChild Child(const std::string& Left, const std::string& Right)
  {
    return TReportChild{ReportTestEntry(Folder.File(Left)), ReportTestEntry(Folder.File(Right)), {}, 0};
  }
  TSessionManager Sessions;
  TDirTestDirSession Dir;
};

TEST_F(DvReportChildTest, ChildComparisonsRunAndNameTheirPathsBelowTheBase)
{
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  report.State().SetOutputFormat(ofPlainText);
  // Both children are of the kind the report's state belongs to, so they share one layout, and
  // that layout works on the report's own state, not on a copy.
  report.InitChild(Dir, {Child("L/sub/c.txt", "R/sub/c.txt"), Child("L/d.txt", "R/d.txt")});
  ASSERT_EQ(report.Layouts().size(), 1u);
  EXPECT_EQ(report.Layouts()[0].State, &report.State());
  EXPECT_TRUE(report.IsChild());
  EXPECT_EQ(report.ChildCount(), 2);

  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report.SaveToFileJobCreate(C, Folder.File("r.txt")); }, &status));
  ASSERT_EQ(status, jsSuccess) << report.Job()->ErrorMessage();
  EXPECT_EQ(report.FileBaseLayouter(), nullptr) << "one layout does head and foot itself";
  TMetaMultiReport& meta = *report.Meta();
  ASSERT_EQ(meta.Count(), 2);
  // The base folder is cut off: L/sub/c.txt below the base L is "sub/c.txt". The bases are kept
  // once for the whole report, the left as the folder's path and the right as its title.
  EXPECT_EQ(meta.Items(0).LeftSpec, "sub/c.txt");
  EXPECT_EQ(meta.Items(0).RightSpec, "sub/c.txt");
  EXPECT_EQ(meta.Items(1).LeftSpec, "d.txt");
  EXPECT_EQ(meta.LeftBase, EntryToLogSpec(Dir.Entries[dsLeft].get()));
  EXPECT_EQ(meta.RightBase, "Right <base>");
  EXPECT_FALSE(meta.Produced.empty());
  const std::string text = ReadTestFile(Folder.File("r.txt"));
  // No lines were given, so each body shows the bytes of its own pair. That proves each child was
  // compared separately and in the order handed to InitChild.
  EXPECT_THAT(text, testing::HasSubstr("left c|right c"));
  EXPECT_THAT(text, testing::HasSubstr("left d|right d"));
  EXPECT_LT(text.find("left c"), text.find("left d"));
  EXPECT_EQ(Dir.ChildCount(), 0) << "the child sessions are gone";
}

TEST_F(DvReportChildTest, ChildNamesAndBaseTitlesThatAreNotUtf8AreEscaped)
{
  // File names on disk may hold any byte, here FE, which UTF-8 never uses. The child's path and
  // the title of the base take separate ways into the report, so both are checked.
  WriteTestFile(Folder.File("L/\xFE.txt"), "left");
  WriteTestFile(Folder.File("R/\xFE.txt"), "right");
  Dir.SetTitles(dsRight, "Right \xFF");
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  report.State().SetOutputFormat(ofPlainText);
  report.InitChild(Dir, {Child("L/\xFE.txt", "R/\xFE.txt")});
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report.SaveToFileJobCreate(C, Folder.File("r.txt")); }, &status));
  ASSERT_EQ(status, jsSuccess) << report.Job()->ErrorMessage();
  EXPECT_EQ(report.Meta()->Items(0).LeftSpec, "\\xFE.txt");
  EXPECT_EQ(report.Meta()->RightBase, "Right \\xFF");
  EXPECT_TRUE(VtUtf8Valid(ReadTestFile(Folder.File("r.txt"))));
}

TEST_F(DvReportChildTest, AFolderReportedAsAWholeIsOneBody)
{
  TDvReport report(&Owner, TReportJobDirState::ClassRec);
  report.State().SetOutputFormat(ofHTML);
  // Without lines the build would look for the two sides of a file comparison, which a folder does
  // not offer here.
  static_cast<TReportJobDirState&>(report.State()).Lines = {"folder line"};
  // Init takes the folder as the single thing to report, where InitChild would take it as the base
  // for a list of children. The result has one item, named by the base folders themselves.
  report.Init(&Dir);
  EXPECT_FALSE(report.IsChild());
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report.SaveToFileJobCreate(C, Folder.File("r.html")); }, &status));
  ASSERT_EQ(status, jsSuccess) << report.Job()->ErrorMessage();
  ASSERT_EQ(report.Meta()->Count(), 1);
  EXPECT_EQ(report.Meta()->Items(0).LeftSpec, EntryToLogSpec(Dir.Entries[dsLeft].get()));
  EXPECT_EQ(report.Meta()->Items(0).RightSpec, "Right <base>");
  EXPECT_THAT(ReadTestFile(Folder.File("r.html")), testing::HasSubstr("folder line"));
}

TEST_F(DvReportChildTest, MixedKindsGetALayoutEachAndAFileBaseLayouter)
{
  // Links compare as text; a lone patch file opens as a patch.
  ASSERT_EQ(ReportTestEntry(Folder.File("L/link1"))->EntryType(), etLink);
  // With these two in place the links resolve to the text test kind and the lone patch file to the
  // merge test kind, so the report meets two kinds it has states for.
  const TDirTestClassVar text(TextCompareSessionClass, &TReportJobTextSession::ClassRec);
  const TDirTestClassVar patch(TextPatchSessionClass, &TReportJobMergeSession::ClassRec);

  TDvReport report(&Owner, TMixedReportState::ClassRec);
  report.State().SetOutputFormat(ofHTML);
  report.State().SetUseTitle("Mixed <title>");
  report.InitChild(Dir, {Child("L/link1", "R/link1"), TReportChild{ReportTestEntry(Folder.File("L/x.diff")), {}, {}, 0},
                         Child("L/link2", "R/link2")});
  // Three children but two kinds. Layouts come in the order their kinds are first met, and the
  // third child goes back to layout 0, giving the indexes 0, 1, 0.
  ASSERT_EQ(report.Layouts().size(), 2u);
  EXPECT_EQ(report.Layouts()[0].State->ClassType(), &TReportJobTextState::ClassRec);
  EXPECT_EQ(report.Layouts()[1].State->ClassType(), &TReportJobMergeState::ClassRec);
  std::vector<std::int32_t> indexes;
  for (const TReportChild& child : report.Children()) indexes.push_back(child.LayoutIndex);
  EXPECT_THAT(indexes, testing::ElementsAre(0, 1, 0));

  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report.SaveToFileJobCreate(C, Folder.File("r.html")); }, &status));
  ASSERT_EQ(status, jsSuccess) << report.Job()->ErrorMessage();
  // With several layouts none of them can write the head and foot for the whole file, so a
  // separate layouter does it, working on the mixed state.
  ASSERT_NE(report.FileBaseLayouter(), nullptr);
  EXPECT_EQ(&report.FileBaseLayouter()->State(), &report.State());
  // The first layout's state built for both links and the second's for the patch alone, which
  // makes 2 + 1 builds for three items.
  EXPECT_EQ(static_cast<TReportJobTextState*>(report.Layouts()[0].State)->Builds, 2);
  EXPECT_EQ(static_cast<TReportJobMergeState*>(report.Layouts()[1].State)->Builds, 1);
  // The shared options of the mixed state reach every layout's state.
  EXPECT_EQ(report.Layouts()[1].State->OutputFormat(), ofHTML);
  EXPECT_EQ(report.Layouts()[1].State->GetUseTitle(), "Mixed <title>");
  EXPECT_EQ(report.Meta()->Count(), 3);
  EXPECT_EQ(report.Meta()->Items(1).LeftSpec, "x.diff");
  // A child without a right side has an empty name there, not the name of the left file.
  EXPECT_EQ(report.Meta()->Items(1).RightSpec, "");
}

// ---------------------------------------------------------------------------
// Printing through a print support of the test's own

// A printer that records what it is asked; RefusePaper makes SetPaperName fail.
class TReportTestPrinter : public TReportPrinter {
public:
  TPrinterOrientation Orientation() const override { return FOrientation; }
  void SetOrientation(TPrinterOrientation Value) override { FOrientation = Value; }
  std::vector<std::string> PaperNames() const override { return {"Letter", "A4", "A5"}; }
  std::string PaperName() const override { return FPaper; }
  // Throws before FPaper is changed, so a refused paper leaves the previous one chosen.
  void SetPaperName(const std::string& Value) override
  {
    if (RefusePaper) throw EPrinter("No paper \"" + Value + "\"");
    FPaper = Value;
  }
  std::int32_t XDpi() const override { return 300; }
  std::int32_t YDpi() const override { return 300; }
  // 2550 dots at 300 dots per inch are 8.5 inches, and the height of 3300 is 11 inches, which is
  // the size of the "Letter" paper it starts with.
  std::int32_t PageWidth() const override { return 2550; }
  std::int32_t PageHeight() const override { return 3300; }
  std::string Title() const override { return FTitle; }
  void SetTitle(const std::string& Value) override { FTitle = Value; }
  void SetCopies(std::int32_t Value) override { Copies = Value; }
  void SetOutputFileName(const std::string&) override {}
  // Calls records how a document was begun and ended, in order. A finished document reads
  // BeginDoc, EndDoc, and a dropped one BeginDoc, Abort.
  void BeginDoc() override
  {
    Calls.push_back("BeginDoc");
    FPrinting = true;
  }
  void NewPage() override {}
  void EndDoc() override
  {
    Calls.push_back("EndDoc");
    FPrinting = false;
  }
  void Abort() override
  {
    Calls.push_back("Abort");
    // Nothing sets this back, so Aborted stays true for the rest of this printer's life, while
    // Printing ends with either EndDoc or Abort.
    FAborted = true;
    FPrinting = false;
  }
  bool Printing() const override { return FPrinting; }
  bool Aborted() const override { return FAborted; }

  // Static because the report creates its printer itself through the support's factory. It holds
  // for every printer of the test run, so the fixture's destructor resets it.
  static inline bool RefusePaper = false;
  std::vector<std::string> Calls;
  std::int32_t Copies = 1;

private:
  TPrinterOrientation FOrientation = poPortrait;
  std::string FPaper = "Letter";
  std::string FTitle;
  bool FPrinting = false;
  bool FAborted = false;
};

// Renders the report for every pass; pages are its meta reports, one each,
// and the end of the range ends the rest quietly.
class TReportTestPrintRenderer : public TPrintRendererBase {
public:
  using TPrintRendererBase::TPrintRendererBase;
  void Gap() override {}
  void Row(TRenderedRow&) override {}
  // Counts the page first and compares afterwards. With a last page of 0 the first break gives 1 >
  // 0 and ends the pass; with a last page of 1 it takes a second break. EPrintRangeFinished marks
  // the end of the range, not an error.
  void ForcePageBreak() override
  {
    ++FPage;
    ++Breaks;
    if (FPage > FToPage) throw EPrintRangeFinished("range done");
  }
  std::int32_t GetCompletedPageCount() const override { return FCompleted; }
  std::int32_t PrintableWidth() const override { return 1000; }
  std::int32_t PageNo() const override { return FPage; }
  void SetPageNo(std::int32_t Value) override { FPage = Value; }
  void PrintPass(std::int32_t FromPage, std::int32_t ToPage) override
  {
    Passes.push_back({FromPage, ToPage});
    Pass(ToPage);
  }
  // The page is checked before anything is rendered, so a refused page leaves both the picture and
  // the page number as they were. The picture is two pixels wide and one high, hence the two
  // values.
  void PreviewPass(std::int32_t Page, TReportPicture& Picture) override
  {
    if (Page > 1) throw EVtException("no such page");
    Pass(1);
    Picture.Width = 2;
    Picture.Height = 1;
    Picture.Pixels = {0xFFFFFFFFu, 0xFF000000u};
  }

  std::vector<std::pair<std::int32_t, std::int32_t>> Passes;
  int Breaks = 0;

private:
  // Starts again at page 0 and renders the whole report, leaving it to ForcePageBreak to stop at
  // ToPage. The completed count is set once Render has returned; until then it holds the largest
  // 32 bit number.
  void Pass(std::int32_t ToPage)
  {
    FPage = 0;
    FToPage = ToPage;
    Report().Render();
    FCompleted = Report().Meta()->Count();
  }
  std::int32_t FPage = 0;
  std::int32_t FToPage = 0;
  std::int32_t FCompleted = 2147483647;
};

// Lives as long as the program, so tests may register its address freely. The null at the end
// means no grey conversion: mono pictures are then the pictures themselves.
const TReportPrintSupport ReportTestPrintSupport{
    []() -> std::unique_ptr<TReportPrinter> { return std::make_unique<TReportTestPrinter>(); },
    [](TDvReport& Report) -> std::unique_ptr<TPrintRendererBase> {
      return std::make_unique<TReportTestPrintRenderer>(Report);
    },
    nullptr};

// Registers the test's printer and renderer before the test creates a report. The destructor body
// runs when the test's own reports are gone and takes back everything global, including the
// refused paper and the message receiver.
class DvReportPrintTest : public DvReportTest {
protected:
  DvReportPrintTest() { DvSetReportPrintSupport(&ReportTestPrintSupport); }
  ~DvReportPrintTest() override
  {
    DvSetReportPrintSupport(nullptr);
    TReportTestPrinter::RefusePaper = false;
    DvSetMessageDlgReceiver({});
  }
  // The casts hold because the registered factories make exactly these types. Renderer also needs
  // a print or preview job to have run, since a new report has no renderer yet.
  static TReportTestPrinter& Printer(TDvReport& Report) { return static_cast<TReportTestPrinter&>(*Report.Printer()); }
  static TReportTestPrintRenderer& Renderer(TDvReport& Report)
  {
    return static_cast<TReportTestPrintRenderer&>(*Report.GetPrintRenderer());
  }
};

TEST_F(DvReportPrintTest, PrinterInitShowsPrinterErrorsOverTheOwner)
{
  std::vector<std::pair<TComponent*, std::string>> shown;
  // Catches messages instead of showing dialogs, and notes which component each was shown over.
  DvSetMessageDlgReceiver([&](TComponent* Owner, const std::string& Text, TDvMsgDlgType, std::uint32_t) {
    shown.emplace_back(Owner, Text);
  });
  TDvReport report(&Owner, TReportJobTextState::ClassRec);
  report.State().SetOrientation(poLandscape);
  // The state keeps the paper as an index into PaperNames: 2 is the third of Letter, A4 and A5.
  report.State().SetInts(TReportState::ipPaperSize, 2);
  ASSERT_NE(report.Printer(), nullptr);
  EXPECT_TRUE(report.PrinterInit(&Owner));
  EXPECT_FALSE(report.Printer()->PreviewMode());
  EXPECT_EQ(Printer(report).Orientation(), poLandscape);
  EXPECT_EQ(Printer(report).PaperName(), "A5");
  EXPECT_TRUE(shown.empty());

  TReportTestPrinter::RefusePaper = true;
  // On a printer error the result is false, the message is shown over the given owner, and the
  // printer falls back to preview mode, so pages can still be laid out.
  EXPECT_FALSE(report.PrinterInit(&Owner));
  EXPECT_TRUE(report.Printer()->PreviewMode()) << "previews still work";
  EXPECT_EQ(report.Printer()->GetPhysicalW(), 816);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, &Owner);
  EXPECT_EQ(shown[0].second, "No paper \"A5\"");

  EXPECT_FALSE(report.PrinterInit(nullptr)) << "without an owner the error is ignored";
  EXPECT_EQ(shown.size(), 1u);
  // With the second argument true the error goes to the caller as an exception and no message is
  // shown. Preview mode is set all the same.
  EXPECT_THAT([&] { report.PrinterInit(&Owner, true); }, testing::ThrowsMessage<EPrinter>("No paper \"A5\""));
  EXPECT_TRUE(report.Printer()->PreviewMode());

  // The printer's choice goes back into the state, which is saved.
  StateManager = std::make_unique<TStateManager>();
  StateManager->LoadGlobal();
  // Must come before SetPaperName, which would otherwise throw. PrinterApply then turns "A4" back
  // into its index, 1, and saves; for the saving the state manager above is needed.
  TReportTestPrinter::RefusePaper = false;
  Printer(report).SetOrientation(poPortrait);
  Printer(report).SetPaperName("A4");
  report.PrinterApply();
  EXPECT_EQ(report.State().Orientation(), poPortrait);
  EXPECT_EQ(report.State().PaperSize(), 1);
  EXPECT_FALSE(report.State().Modified());
  StateManager.reset();
}

TEST_F(DvReportPrintTest, PrintRendersTheRangeAndEndsItsPartsQuietly)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPrinter, {"one", "two"});
  report->State().SetUseTitle("Printed <title>");
  TJobStatus status = jsNew;
  // The arguments after the context are first page, last page and copies. The last page of 0 makes
  // the very first page break exceed the range, so the pass ends there, and the document is still
  // finished with EndDoc and the job succeeds.
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->PrintJobCreate(C, 1, 0, 2); }, &status));
  EXPECT_EQ(status, jsSuccess) << report->Job()->ErrorMessage();
  EXPECT_EQ(Printer(*report).Title(), "Printed <title>");
  EXPECT_EQ(Printer(*report).Copies, 2);
  EXPECT_THAT(Printer(*report).Calls, testing::ElementsAre("BeginDoc", "EndDoc"));
  EXPECT_THAT(Renderer(*report).Passes, testing::ElementsAre(std::make_pair(1, 0)));
  EXPECT_EQ(Renderer(*report).Breaks, 1) << "the page break after the body ended the range";
}

TEST_F(DvReportPrintTest, CancellingAPrintAbortsTheDocument)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPrinter, {"one", "two", "three"});
  // Checking right after cancelling makes the cancellation take effect inside the second item,
  // when the document is already open. The range of 1 to 9 is wide enough not to end the pass
  // earlier.
  TextState(*report).Hook = [&](std::int32_t Index) {
    if (Index == 1) {
      report->Job()->Cancel();
      report->CheckForCancel();
    }
  };
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->PrintJobCreate(C, 1, 9, 1); }, &status));
  EXPECT_EQ(status, jsCancelled);
  EXPECT_THAT(Printer(*report).Calls, testing::ElementsAre("BeginDoc", "Abort"));
  EXPECT_EQ(Printer(*report).Copies, 1);
}

TEST_F(DvReportPrintTest, AFailedPrintDropsTheDocumentInsteadOfFinishingIt)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPrinter, {"one", "two"});
  // An ordinary exception in the middle of a print must also lead to Abort, not EndDoc. Compare
  // the end of a page range, which is an exception too but finishes the document.
  TextState(*report).Hook = [](std::int32_t Index) {
    if (Index == 1) throw EVtException("broken item");
  };
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->PrintJobCreate(C, 1, 9, 1); }, &status));
  EXPECT_EQ(status, jsError);
  EXPECT_THAT(Printer(*report).Calls, testing::ElementsAre("BeginDoc", "Abort"))
      << "a printer writing a file keeps the file that was there";
}

TEST_F(DvReportPrintTest, PreviewHandsThePageToTheCallerOnCompletion)
{
  std::unique_ptr<TDvReport> report = FileReport(ofPrinter, {"one"});
  TReportPicture picture;
  TReportJob* job = nullptr;
  TJobStatus status = jsNew;
  ASSERT_TRUE(RunJob(
      [&](TJobContext* C) {
        // The job is kept for the checks after the run. Until a renderer exists it reports one
        // page; afterwards the count comes from the renderer, which counts the report's single
        // item as one page.
        job = report->PreviewJobCreate(C, 0, &picture);
        EXPECT_EQ(job->PageCount, 1) << "no renderer yet";
        return job;
      },
      &status));
  EXPECT_EQ(status, jsSuccess) << report->Job()->ErrorMessage();
  EXPECT_EQ(picture.Width, 2);
  EXPECT_THAT(picture.Pixels, testing::ElementsAre(0xFFFFFFFFu, 0xFF000000u));
  EXPECT_EQ(job->PageCount, 1);
  EXPECT_TRUE(job->Metafile.Pixels.empty()) << "the page picture is freed";

  // A failed page puts the renderer's page number back.
  Renderer(*report).SetPageNo(7);
  TReportPicture second;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return report->PreviewJobCreate(C, 2, &second); }, &status));
  EXPECT_EQ(status, jsError);
  EXPECT_EQ(second.Width, 0);
  EXPECT_EQ(Renderer(*report).PageNo(), 7);
  // The failed preview neither discarded the content nor caused another build.
  EXPECT_EQ(TextState(*report).Builds, 1);
}

TEST_F(DvReportTest, OutOfMemoryIsCapturedAsSuch)
{
  std::unique_ptr<TDvReport> report = FileReport(ofHTML, {"one"});
  // Thrown at the first item, on the job's thread. The job hands the error on as an object of the
  // library's own class EOutOfMemory, so code that looks at a captured exception can tell a lack
  // of memory from other failures.
  TextState(*report).Hook = [](std::int32_t) { throw std::bad_alloc(); };
  TJobStatus status = jsNew;
  TReportJob* job = nullptr;
  ASSERT_TRUE(RunJob([&](TJobContext* C) { return job = report->SaveToFileJobCreate(C, Folder.File("r.html")); },
                     &status));
  EXPECT_EQ(status, jsError);
  EXPECT_NE(dynamic_cast<EOutOfMemory*>(job->CapturedException().get()), nullptr);
}
