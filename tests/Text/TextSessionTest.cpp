/*
 * Drives text sessions from creation to exit code and checks the jobs they create, the work a
 * change leaves pending, and the verdicts on real files. Pending work is kept as needs: a changed
 * setting marks contents, map, filtered rows or output as out of date, a job chain is made from
 * those marks, and a completed run clears them. Generate covers a run without a view,
 * ProcessChanges a queued run that has to be waited for. A global aligner can stand in for the
 * session's alignment and fail or cancel halfway, and a global hook collects exit codes as
 * sessions are destroyed; the fixture resets both, since they outlive a test.
 */
#include "TextSession.h"

#include "../TestFiles.h"
#include "DvAppHooks.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSessionState.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// The alignment of the tests: line i of every side on row i (a side that
// ends early has no line there), appended under the session lock, then the
// map's classification. It may fail after appending half the rows, as a
// failed or cancelled alignment would.

struct TTextSessionTestAligner {
  // Not owned. The job factory sets it just before creating the job, so it must not be used before
  // then or after the session of the map is gone.
  TTextMap* Map = nullptr;
  bool Fail = false;
  bool Cancel = false;
  // Counts started runs, failed and cancelled ones included.
  int Runs = 0;

  void Run(void* /*Sender*/, TJob* Job)
  {
    ++Runs;
    TTextSession& session = Map->Session();
    // The order of the sides is left, right, center, the same as in the row passed to AddRow. A
    // two-way map has a null third entry, and its column then stays at -1.
    TTextConLineList* lists[3] = {Map->GetList(fsLeft), Map->GetList(fsRight),
                                  Map->IsThreeWay() ? Map->GetList(fsCenter) : nullptr};
    // Becomes the length of the longest side, so the lines a shorter side lacks still get a row.
    std::int32_t count = 0;
    {
      // Held just for reading the counts. The lock is taken anew for each row below, so other
      // threads can get at the session in between.
      std::lock_guard lock(session.LockObject());
      for (TTextConLineList* list : lists)
        if (list) count = std::max(count, list->GetCount());
    }
    // With count 52, Fail or Cancel strikes at i = 26, after rows 0 to 25 are in the map. The test
    // comes before the row's lock is taken, so an exception leaves nothing half added.
    for (std::int32_t i = 0; i < count; ++i) {
      if (Fail && i == count / 2) throw EJobError("alignment failed");
      if (Cancel && i == count / 2) {
        // Cancels the whole context from inside its own running job; the check that follows makes
        // the job notice it here and not at some later point.
        Job->Context()->Cancel();
        CheckForCancel(Job);
      }
      std::lock_guard lock(session.LockObject());
      // -1 means that the side has no line on this row.
      std::array<std::int32_t, 3> row{-1, -1, -1};
      for (int s = 0; s < 3; ++s)
        if (lists[s] && lists[s]->Exists(i)) row[s] = i;
      Map->AddRow(row);
    }
    // Classification needs the full set of rows, so it comes after the loop, when this method no
    // longer holds the lock.
    Map->ProcessInfoRun(nullptr, Job);
  }
};

// Global because the factory is a plain function and cannot carry an object. The jobs keep a
// pointer to it, so it has to outlive them.
TTextSessionTestAligner TextSessionTestAligner;

TThreadJob* TextSessionTestAlignJob(TTextMap& Map, TJobContext* Context, TJobOptions Options)
{
  // There is one aligner for all sessions, so two alignments at the same time would overwrite each
  // other's map. The tests align one session at a time.
  TextSessionTestAligner.Map = &Map;
  return Map.Session().JobCreate(Context, Options, "Align",
                                 VtMethod<&TTextSessionTestAligner::Run>(&TextSessionTestAligner), true, 0, {});
}

// Pairs of receiver and exit code, in the order the hook was called.
std::vector<std::pair<std::uint64_t, std::int32_t>> TextSessionTestExitCodes;
void TextSessionTestRecordExitCode(std::uint64_t Receiver, std::int32_t Code)
{
  TextSessionTestExitCodes.emplace_back(Receiver, Code);
}

// Gives each test its own folder and puts the global aligner, the exit code log and the hooks into
// a known state.
class TTextSessionTest : public ::testing::Test {
protected:
  TTextSessionTest()
  {
    // Replaces the whole object, which clears Fail, Cancel and the run count left by an earlier
    // test.
    TextSessionTestAligner = {};
    TextSessionTestExitCodes.clear();
    DvSetExitCodeHook(&TextSessionTestRecordExitCode);
  }
  ~TTextSessionTest() override
  {
    // Both hooks are global. Left set, they would make sessions of later tests report into this
    // log or align with the test aligner.
    DvSetExitCodeHook(nullptr);
    TextAlignJobFactory = nullptr;
  }

  static std::unique_ptr<TTextSession> Create(TSessionClass Class)
  {
    std::unique_ptr<TSession> session = Class->CreateSession();
    // The cast is valid because the tests pass only classes of text sessions. Ownership moves over
    // through release, so exactly one pointer deletes the session.
    return std::unique_ptr<TTextSession>(static_cast<TTextSession*>(session.release()));
  }
  // The names of the jobs of Context, class name and all.
  static std::vector<std::string> JobNames(const TJobContext& Context)
  {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < Context.JobCount(); ++i) names.push_back(Context.Jobs(i)->InfoString());
    return names;
  }
  // Every need of the session and its engine objects cleared.
  static void ClearAllNeeds(TTextSession& Session)
  {
    // The output side is not among these contents; its needs are cleared through the output part
    // below. Sides that the session lacks are skipped, since a compare has no center.
    for (TFileSide side : {fsLeft, fsRight, fsCenter})
      if (TFileContent* con = Session.Supports(side) ? Session.TFileSession::GetCon(side) : nullptr)
        for (int need = 0; need <= con->NeedHigh(); ++need) con->SetNeeds(need, false);
    Session.GetMap().ClearNeeds();
    Session.GetFiltered().ClearNeeds();
    // Null for kinds without an output side.
    if (TTextOutputPart* output = Session.GetOutput()) output->ClearNeeds();
  }

  TTestFolder Folder;
};

// ---------------------------------------------------------------------------
// Classes

TEST_F(TTextSessionTest, TheFourKindsArePublishedWithTheirSidesAndVerbs)
{
  struct TCase {
    // The published class variable, which is compared with the class record it should point to
    // before a session is made from it.
    TSessionClass Class;
    TSessionClass Expected;
    TSessionVerb Verb;
    TFileSides Sides, Editing;
    bool Compare;
  } cases[] = {
      {TextCompareSessionClass, &TTextCompareSession::ClassRec, verbCompare, {fsLeft, fsRight}, {fsLeft, fsRight}, true},
      {TextEditSessionClass, &TTextEditSession::ClassRec, verbEdit, {fsLeft, fsRight}, {fsLeft}, true},
      {TextMergeSessionClass, &TTextMergeSession::ClassRec, verbMerge, {fsLeft, fsRight, fsCenter, fsOutput},
       {fsOutput}, false},
      {TextPatchSessionClass, &TTextPatchSession::ClassRec, verbPatch, {fsLeft, fsRight}, {}, true},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(c.Class, c.Expected);
    std::unique_ptr<TTextSession> session = Create(c.Class);
    EXPECT_EQ(session->Verb(), c.Verb) << c.Class->ClassName;
    for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
      EXPECT_EQ(session->Supports(side), c.Sides.Contains(side)) << c.Class->ClassName << " side " << side;
      EXPECT_EQ(session->SupportsEditing(side), c.Editing.Contains(side)) << c.Class->ClassName << " side " << side;
    }
    // Only a kind with an output side has a merge output.
    EXPECT_EQ(session->GetOutput() != nullptr, c.Sides.Contains(fsOutput)) << c.Class->ClassName;
    EXPECT_EQ(session->GetState().IsCompare(), c.Compare) << c.Class->ClassName;
    EXPECT_EQ(session->GetState().ContextLines(), 6);
  }
  // A comparison's display filter holds no same and no conflict rows.
  std::unique_ptr<TTextSession> compare = Create(TextCompareSessionClass);
  // The filter is compared as a whole set, so an additional condition fails the test as much as a
  // missing one.
  EXPECT_EQ(compare->GetState().DisplayFilter(),
            (TFileShowConditions{showNoMod, showLeftMod, showRightMod, showDiffMod}));
}

// ---------------------------------------------------------------------------
// Job chain

TEST_F(TTextSessionTest, JobNamesPerClassAndPendingWork)
{
  // A merge's alignment is the three-way join and its two side jobs.
  struct TCase {
    const char* Name;
    TSessionClass Class;
    // Null leaves the session as created, with everything still to be done.
    std::function<void(TTextSession&)> Setup;
    std::vector<std::string> Jobs;
  } cases[] = {
      {"fresh compare", TextCompareSessionClass, nullptr,
       {"TTextCompareSession.Con.ProcessChanges - 0", "TTextCompareSession.Con.ProcessChanges - 1",
        "TTextCompareSession.Map.Align"}},
      {"loaded compare, classification only", TextCompareSessionClass,
       [](TTextSession& S) {
         // Clearing first leaves the need set next as the sole cause of jobs. Otherwise the
         // pending reads of a new session would bring in the whole chain.
         ClearAllNeeds(S);
         S.SetMapNeeds(needMapInfo);
       },
       {"TTextCompareSession.Map.ProcessInfo"}},
      {"edit, one side to read again", TextEditSessionClass,
       [](TTextSession& S) {
         ClearAllNeeds(S);
         // The number at the end of a job name is the side: 0 left, 1 right, 2 center. One stale
         // content brings back its own read and also the alignment, because the rows are built
         // from its lines.
         S.SetConNeeds(fsRight, 3);
       },
       {"TTextEditSession.Con.ProcessChanges - 1", "TTextEditSession.Map.Align"}},
      {"nothing pending", TextCompareSessionClass, [](TTextSession& S) { ClearAllNeeds(S); }, {}},
      {"fresh merge", TextMergeSessionClass, nullptr,
       {"TTextMergeSession.Con.ProcessChanges - 0", "TTextMergeSession.Con.ProcessChanges - 1",
        "TTextMergeSession.Con.ProcessChanges - 2", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align",
        "TTextMergeSession.Output.ProcessItems"}},
      {"merge, output only", TextMergeSessionClass,
       [](TTextSession& S) {
         ClearAllNeeds(S);
         S.SetOutNeeds(needOutItems);
       },
       {"TTextMergeSession.Output.ProcessItems"}},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TTextSession> session = Create(c.Class);
    if (c.Setup) c.Setup(*session);
    TJobContext context(nullptr);
    session->JobsCreate(&context, {});
    // The names are read before anything runs, so they show what the needs alone ask for.
    EXPECT_EQ(JobNames(context), c.Jobs) << c.Name;
    // These sessions have no files, so the jobs are cancelled and not carried out. Running and
    // waiting afterwards lets the context finish before it and the session are destroyed.
    context.Cancel();
    context.Run();
    context.WaitFor();
  }
}

TEST_F(TTextSessionTest, JobNamesPerGenerateLevel)
{
  // A view-less run creates and runs the jobs in one go; the context keeps
  // what ran.
  const std::string left = Folder.File("l.txt"), right = Folder.File("r.txt"), center = Folder.File("c.txt");
  WriteTestFile(left, "a\nL\nc\n");
  WriteTestFile(right, "a\nR\nc\n");
  WriteTestFile(center, "a\nb\nc\n");
  struct TCase {
    TSessionClass Class;
    TFileGenerateLevel Level;
    std::vector<std::string> Jobs;
    std::int32_t Conflicts;
  } cases[] = {
      {TextCompareSessionClass, genCompareInfo,
       {"TTextCompareSession.Con.ProcessChanges - 0", "TTextCompareSession.Con.ProcessChanges - 1",
        "TTextCompareSession.Map.ProcessInfoOnly"},
       0},
      {TextCompareSessionClass, genCompareFull,
       {"TTextCompareSession.Con.ProcessChanges - 0", "TTextCompareSession.Con.ProcessChanges - 1",
        "TTextCompareSession.Map.Align"},
       0},
      // A merge at compare information still builds rows: it has a center.
      {TextMergeSessionClass, genCompareInfo,
       {"TTextMergeSession.Con.ProcessChanges - 0", "TTextMergeSession.Con.ProcessChanges - 1",
        "TTextMergeSession.Con.ProcessChanges - 2", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align"},
       1},
      // A conflict stops an unforced output before it is built or saved.
      {TextMergeSessionClass, genMergeOutput,
       {"TTextMergeSession.Con.ProcessChanges - 0", "TTextMergeSession.Con.ProcessChanges - 1",
        "TTextMergeSession.Con.ProcessChanges - 2", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align"},
       1},
      {TextMergeSessionClass, genMergeOutputForce,
       {"TTextMergeSession.Con.ProcessChanges - 0", "TTextMergeSession.Con.ProcessChanges - 1",
        "TTextMergeSession.Con.ProcessChanges - 2", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align", "TTextMergeSession.Map.Align",
        "TTextMergeSession.Output.ProcessItems"},
       1},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TTextSession> session = Create(c.Class);
    session->SetSpecs(fsLeft, left);
    session->SetSpecs(fsRight, right);
    if (session->Supports(fsCenter)) {
      // Center and output are set only for a merge, as the other kinds do not support these sides.
      session->SetSpecs(fsCenter, center);
      session->SetSpecs(fsOutput, Folder.File("out.txt"));
    }
    TJobContext context(nullptr);
    std::string error;
    ASSERT_TRUE(session->Generate(&context, c.Level, error)) << error;
    std::vector<std::string> names = JobNames(context);
    // The session's own jobs: the contents' reads and the output's save
    // make jobs of the file system too.
    std::erase_if(names, [](const std::string& Name) { return Name.rfind("TTextMergeSession.", 0) != 0 && Name.rfind("TTextCompareSession.", 0) != 0; });
    // The unary plus turns the level into a number, so that a failure message prints it readably.
    EXPECT_EQ(names, c.Jobs) << c.Class->ClassName << " level " << +c.Level;
    EXPECT_EQ(session->GetConflictCount(), c.Conflicts) << c.Class->ClassName << " level " << +c.Level;
    // Compare information alone builds no rows.
    if (c.Level == genCompareInfo && !session->Supports(fsCenter)) {
      // The verdict comes from ProcessInfoOnly in this case, which compares the contents without
      // filling the map. Code that needs rows has to ask for a higher level.
      EXPECT_EQ(session->GetMap().Count(), 0);
    }
    context.Run();
    context.WaitFor();
  }
}

// ---------------------------------------------------------------------------
// Property changes

TEST_F(TTextSessionTest, NeedsPerPropertyChange)
{
  using FN = TTextFilteredNeeds;
  using ON = TTextOutNeeds;
  using MN = TTextMapNeeds;
  // A stale map makes everything built on it stale. Each case below that leaves a map need
  // therefore also expects these full sets for the filtered rows and the output.
  const FN allFiltered{needFilteredMap, needFilteredRefresh, needFilteredItems};
  const ON allOut{needOutItems, needOutCount, needOutRange};
  const MN items{needMapItems, needMapInfo};
  struct TCase {
    const char* Name;
    std::function<void(TTextSession&)> Change;
    MN Map;
    FN Filtered;
    ON Out;
    int LeftNeed;  // first pending need of the left content; -1 none
  } cases[] = {
      {"align definition",
       [](TTextSession& S) {
         // Starts from the current definition and switches just the kind, to whichever value it
         // does not have. An equal value would send no notice and leave no needs; the boolean
         // cases that negate the current setting do so for the same reason.
         TLineAlignDef def = S.GetRules().AlignDef();
         def.AlignKind = def.AlignKind == alignQuick ? alignSmart : alignQuick;
         S.GetRules().SetAlignDef(def);
       },
       items, allFiltered, allOut, -1},
      {"compare endings", [](TTextSession& S) { S.GetRules().SetCompareEndings(!S.GetRules().CompareEndings()); },
       items, allFiltered, allOut, -1},
      {"orphans always important",
       [](TTextSession& S) { S.GetRules().SetOrphansAlwaysSig(!S.GetRules().OrphansAlwaysSig()); }, items,
       allFiltered, allOut, -1},
      {"conflict scan lines", [](TTextSession& S) { S.GetRules().SetConflictScanLines(7); }, MN{needMapInfo},
       allFiltered, allOut, -1},
      {"case importance",
       [](TTextSession& S) { S.GetRules().SetDefaultSigs(sigCase, !S.GetRules().GetDefaultSigs(sigCase)); },
       items, allFiltered, allOut, 4},
      {"display filter", [](TTextSession& S) { S.GetState().SetDisplayFilter({showDiffMod}); }, MN{},
       FN{needFilteredItems}, ON{}, -1},
      {"show context", [](TTextSession& S) { S.GetState().SetShowContext(true); }, MN{}, FN{needFilteredItems}, ON{},
       -1},
      {"context rows", [](TTextSession& S) { S.GetState().SetContextLines(3); }, MN{}, FN{needFilteredItems}, ON{},
       -1},
      {"ignore unimportant", [](TTextSession& S) { S.GetState().SetInsigIgnored(true); }, MN{},
       FN{needFilteredRefresh, needFilteredItems}, ON{needOutRange}, -1},
      {"favoured side", [](TTextSession& S) { S.GetState().SetMergeFavorSide(mfsRight); }, MN{}, FN{}, ON{}, -1},
      {"left tab size", [](TTextSession& S) { S.GetFormats(fsLeft)->SetTabSize(3); }, items, allFiltered, allOut,
       3},
      {"left characters per line", [](TTextSession& S) { S.GetFormats(fsLeft)->SetCharPerLine(100); }, items,
       allFiltered, allOut, 2},
      {"left column based", [](TTextSession& S) { S.GetFormats(fsLeft)->SetColBased(true); }, MN{needMapInfo},
       allFiltered, allOut, -1},
      {"right keyword case", [](TTextSession& S) { S.GetFormats(fsRight)->SetElementCaseSigs(0, false); }, items,
       allFiltered, allOut, 4},
      {"output format", [](TTextSession& S) { S.GetFormats(fsOutput)->SetTabSize(5); }, MN{}, FN{}, ON{}, -1},
  };
  for (const TCase& c : cases) {
    // A merge, because it has the output part whose needs are read below. That part is null for a
    // comparison.
    std::unique_ptr<TTextSession> session = Create(TextMergeSessionClass);
    // A new session has its work pending already, which would hide what the change itself adds.
    ClearAllNeeds(*session);
    c.Change(*session);
    EXPECT_EQ(session->GetMap().Needs(), c.Map) << c.Name;
    EXPECT_EQ(session->GetFiltered().Needs(), c.Filtered) << c.Name;
    EXPECT_EQ(session->GetOutput()->Needs(), c.Out) << c.Name;
    int first = -1;
    // Only the left content is looked at, even when the right format changes: the right side's
    // keyword case is expected to leave need 4 pending on the left as well, while its tab size
    // would be a different case.
    TFileContent& left = *session->TFileSession::GetCon(fsLeft);
    // Runs downwards, so the last assignment is the lowest pending need. If 3 and 4 are both
    // pending, first ends as 3; if none is, it stays -1.
    for (int need = left.NeedHigh(); need >= 0; --need)
      if (left.GetNeeds(need)) first = need;
    EXPECT_EQ(first, c.LeftNeed) << c.Name;
  }
}

TEST_F(TTextSessionTest, NeedSettersSetTheLaterNeedsToo)
{
  std::unique_ptr<TTextSession> session = Create(TextMergeSessionClass);
  ClearAllNeeds(*session);
  // The filtered needs form a sequence, and setting one also sets those after it. Nothing flows
  // back to the map, which is why its needs remain empty.
  session->SetNeeds(needFilteredMap);
  EXPECT_EQ(session->GetFiltered().Needs(),
            (TTextFilteredNeeds{needFilteredMap, needFilteredRefresh, needFilteredItems}));
  EXPECT_TRUE(session->GetMap().Needs().Empty());
  session->SetOutNeeds(needOutCount);
  // Starting in the middle leaves the earlier needOutItems clear: the count and the range are done
  // again on items that are kept.
  EXPECT_EQ(session->GetOutput()->Needs(), (TTextOutNeeds{needOutCount, needOutRange}));
  session->SetMapNeeds(needMapInfo);
  EXPECT_EQ(session->GetMap().Needs(), TTextMapNeeds{needMapInfo});
  // A compare session has no output to tell.
  std::unique_ptr<TTextSession> compare = Create(TextCompareSessionClass);
  // Has to be harmless without an output part, so that callers need not ask for the kind of
  // session first.
  compare->SetOutNeeds(needOutItems);
  EXPECT_EQ(compare->GetOutput(), nullptr);
}

// ---------------------------------------------------------------------------
// Verdicts

TEST_F(TTextSessionTest, VerdictsAndExitCodesOfRealFiles)
{
  struct TCase {
    const char* Name;
    TSessionClass Class;
    const char* Left;
    const char* Right;  // nullptr: the file is missing
    // Follows from the default rules. CRLF against LF differs in bytes, but endings are not
    // compared, so the sides are the same by the rules (2). B against b differs only in case,
    // which is unimportant (12), while x against b is important text (13).
    TFileCompareStatus Status;
    std::int32_t ExitCode;
  } cases[] = {
      {"byte-identical", TextCompareSessionClass, "a\nb\n", "a\nb\n", fcsBinaryNoMod, 1},
      {"same by the rules", TextCompareSessionClass, "a\r\nb\r\n", "a\nb\n", fcsNoMod, 2},
      {"unimportant", TextCompareSessionClass, "a\nB\n", "a\nb\n", fcsInsigMod, 12},
      {"important", TextCompareSessionClass, "a\nx\n", "a\nb\n", fcsSigMod, 13},
      {"orphan line", TextCompareSessionClass, "a\nb\nc\n", "a\nb\n", fcsSigMod, 13},
      {"both empty", TextCompareSessionClass, "", "", fcsBinaryNoMod, 1},
      {"missing side", TextCompareSessionClass, "a\n", nullptr, fcsUnknownMod, 100},
      {"edit, important", TextEditSessionClass, "a\nx\n", "a\nb\n", fcsSigMod, 13},
      {"edit, identical", TextEditSessionClass, "a\n", "a\n", fcsBinaryNoMod, 1},
  };
  int n = 0;
  for (const TCase& c : cases) {
    const std::string left = Folder.File("l" + std::to_string(n) + ".txt");
    const std::string right = Folder.File("r" + std::to_string(n) + ".txt");
    // Numbered names keep the cases apart. In the case with the missing side, r6.txt was never
    // written, whereas a shared name would find the right file of the case before.
    ++n;
    WriteTestFile(left, c.Left);
    if (c.Right) WriteTestFile(right, c.Right);
    TextSessionTestExitCodes.clear();
    {
      // The session lives in an inner block because its exit code reaches the hook on destruction;
      // the log can be checked only after the block ends.
      std::unique_ptr<TTextSession> session = Create(c.Class);
      // An arbitrary number that must come back unchanged as the first half of the logged pair.
      session->SetExitCodeReceiver(42);
      session->SetSpecs(fsLeft, left);
      session->SetSpecs(fsRight, right);
      TJobContext context(nullptr);
      std::string error;
      // A missing file makes the run itself fail, and the verdict then stays unknown with exit
      // code 100.
      EXPECT_EQ(session->Generate(&context, genCompareFull, error), c.Right != nullptr) << c.Name << ": " << error;
      context.Run();
      context.WaitFor();
      EXPECT_EQ(+session->GetCompareStatus2(), +c.Status) << c.Name;
      EXPECT_EQ(session->ExitCode(), c.ExitCode) << c.Name;
      if (c.Right) {
        // Rows and their classification are there for a view to read.
        EXPECT_GT(session->GetMap().Count(), 0) << c.Name;
        EXPECT_TRUE(session->GetMap().Needs().Empty()) << c.Name;
      }
    }
    // The exit code leaves through the hook when the session goes.
    EXPECT_EQ(TextSessionTestExitCodes, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{42, c.ExitCode}}))
        << c.Name;
  }
}

// Sides in KOI8-U after a first block of UTF-8: the code page detected
// cannot decode them, so they are compared in ISO-8859-1, by the rules, at
// every level; a merge of them writes their bytes.
TEST_F(TTextSessionTest, SidesTheDetectedCodePageCannotDecodeAreComparedInLatin1)
{
  // The loop adds lines until the text is longer than one block, so the line in the other encoding
  // begins after the first block. The literal in the loop is split before the e because e is a hex
  // digit and would otherwise be read as part of the escape \x9F.
  std::string text;
  while (text.size() <= TVtLineParser::BlockSize) text += "Gr\xC3\xBC\xC3\x9F" "e aus der Datei\n";
  text += "\xF7\xC9\xD7\xCF\xC4\xC9\xD4\xD8 \xA6\xCE\xC6\xCF\xD2\xCD\xC1\xC3\xA6\xC0\n";
  std::string crlf;
  // Puts a carriage return before each line feed. The copy then differs from the left file in
  // bytes on every line but not by the rules, so fcsNoMod is expected and not fcsBinaryNoMod.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string left = Folder.File("l.txt"), same = Folder.File("same.txt"), other = Folder.File("other.txt");
  WriteTestFile(left, text + "end\n");
  WriteTestFile(same, crlf + "end\r\n");
  WriteTestFile(other, text + "changed\n");
  for (const TFileGenerateLevel level : {genCompareInfo, genCompareFull}) {
    for (const auto& [right, status] : {std::pair{same, fcsNoMod}, std::pair{other, fcsSigMod}}) {
      SCOPED_TRACE(testing::Message() << level << " " << right);
      std::unique_ptr<TTextSession> session = Create(TextCompareSessionClass);
      session->SetSpecs(fsLeft, left);
      session->SetSpecs(fsRight, right);
      TJobContext context(nullptr);
      std::string error;
      EXPECT_TRUE(session->Generate(&context, level, error)) << error;
      context.Run();
      context.WaitFor();
      EXPECT_EQ(+session->GetCompareStatus2(), +status);
      // The expected code is derived from the status, so the two cannot disagree within this
      // table.
      EXPECT_EQ(session->ExitCode(), FileExitCode(status));
    }
  }
  // Merged with itself, the output holds the same bytes.
  std::unique_ptr<TTextSession> merge = Create(TextMergeSessionClass);
  const std::string out = Folder.File("out.txt");
  merge->SetSpecs(fsLeft, left);
  merge->SetSpecs(fsRight, left);
  // With the same file on all three sides there is nothing to merge, so a difference in the output
  // can only come from decoding the lines and writing them again.
  merge->SetSpecs(fsCenter, left);
  merge->SetSpecs(fsOutput, out);
  TJobContext context(nullptr);
  std::string error;
  EXPECT_TRUE(merge->Generate(&context, genMergeOutputForce, error)) << error;
  context.Run();
  context.WaitFor();
  // The comparison is made inside EXPECT_TRUE, so a failure does not print the long text with its
  // undecodable bytes.
  EXPECT_TRUE(ReadTestFile(out) == text + "end\n");
}

TEST_F(TTextSessionTest, AFailedAlignmentLeavesTheNeedsAndGivesNoVerdict)
{
  const std::string left = Folder.File("l.txt"), right = Folder.File("r.txt");
  std::string text;
  // Long enough for the failure to come after a good number of rows: the map already holds 26 when
  // the aligner throws.
  for (int i = 0; i < 50; ++i) text += "line " + std::to_string(i) + "\n";
  WriteTestFile(left, text);
  WriteTestFile(right, text + "more\n");
  std::unique_ptr<TTextSession> session = Create(TextCompareSessionClass);
  session->SetSpecs(fsLeft, left);
  session->SetSpecs(fsRight, right);
  // Set before Generate, which creates and runs the alignment job within the call.
  TextAlignJobFactory = &TextSessionTestAlignJob;
  TextSessionTestAligner.Fail = true;
  {
    TJobContext context(nullptr);
    std::string error;
    EXPECT_FALSE(session->Generate(&context, genCompareFull, error));
    // The text of the exception has to get through to the caller, as a run without a view has no
    // other place to show it.
    EXPECT_NE(error.find("alignment failed"), std::string::npos) << error;
    context.Run();
    context.WaitFor();
  }
  // The rows before the failure show no verdict: the rows are to be built
  // again and the exit code says the comparison has no result.
  EXPECT_TRUE(session->GetMap().Needs().Contains(needMapItems));
  // Half the rows exist at this point, and the first 26 are the same on both sides. A verdict
  // taken from them would call the files equal.
  EXPECT_EQ(+session->GetCompareStatus2(), +fcsUnknownMod);
  EXPECT_EQ(session->ExitCode(), 100);
  // The next run aligns again and gives the verdict.
  TextSessionTestAligner.Fail = false;
  // A new context for the second run; the first one ended with the failed job.
  TJobContext again(nullptr);
  std::string error;
  ASSERT_TRUE(session->Generate(&again, genCompareFull, error)) << error;
  again.Run();
  again.WaitFor();
  // One failed run and one good run, which shows that the second Generate did align again and did
  // not keep the old rows.
  EXPECT_EQ(TextSessionTestAligner.Runs, 2);
  // 50 numbered lines, the line "more" and the empty line after the last line feed. Had the 26
  // rows of the failed run stayed in the map, the count would be 78.
  EXPECT_EQ(session->GetMap().Count(), 52);
  EXPECT_EQ(+session->GetCompareStatus2(), +fcsSigMod);
  EXPECT_EQ(session->ExitCode(), 13);
}

TEST_F(TTextSessionTest, QueuedRunsGiveTheVerdictOrNoneWhenCancelled)
{
  const std::string left = Folder.File("l.txt"), right = Folder.File("r.txt");
  WriteTestFile(left, "a\nb\nc\nd\n");
  WriteTestFile(right, "a\nx\nc\nd\ne\n");
  // The order matters: the cancelling factory stays installed once it is set, so the undisturbed
  // run has to come first.
  for (const bool cancel : {false, true}) {
    std::unique_ptr<TTextSession> session = Create(TextEditSessionClass);
    session->SetSpecs(fsLeft, left);
    session->SetSpecs(fsRight, right);
    if (cancel) {
      TextAlignJobFactory = &TextSessionTestAlignJob;
      TextSessionTestAligner.Cancel = true;
    }
    session->ProcessChanges();
    // Belongs to the session and is not deleted here. It is null when no work was queued, hence
    // the check before waiting.
    TJobContext* context = session->ChangesContext();
    ASSERT_NE(context, nullptr);
    // The jobs run in the background. Status, verdict and needs may be read only after this wait.
    context->WaitFor();
    if (!cancel) {
      EXPECT_EQ(session->JobStatus(), jcsSuccess);
      EXPECT_EQ(+session->GetCompareStatus2(), +fcsSigMod);
      EXPECT_EQ(session->ExitCode(), 13);
      EXPECT_TRUE(session->GetMap().Needs().Empty());
      EXPECT_TRUE(session->GetFiltered().Needs().Empty());
      // A lower bound, because the number of rows depends on how the session's own alignment pairs
      // b with x; each of the right side's five lines needs a row.
      EXPECT_GE(session->GetMap().Count(), 5);
    } else {
      EXPECT_EQ(session->JobStatus(), jcsCancelled);
      EXPECT_EQ(+session->GetCompareStatus2(), +fcsUnknownMod);
      EXPECT_EQ(session->ExitCode(), 100);
      // A cancelled run leaves its work pending, so a later run builds the rows again and does not
      // go on from the partial ones.
      EXPECT_TRUE(session->GetMap().Needs().Contains(needMapItems));
      EXPECT_FALSE(session->GetFiltered().Needs().Empty());
    }
  }
}
