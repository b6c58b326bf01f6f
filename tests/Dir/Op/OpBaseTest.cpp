#include "OpBase.h"

#include "DirFilters.h"
#include "DirLoadTestSupport.h"
#include "DirRules.h"
#include "DirSession.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvMessageDlg.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "TestFiles.h"
#include "VtClasses.h"
#include "VfsLocalResourceImpl.h"
#include "VfsMain.h"
#include "VtBeep.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Writes "<out>/<side><name>"; a source named "fail..." fails.
class TOpTestJob : public TThreadJob {
public:
  TOpTestJob(TJobContext* AContext, std::string AName, std::string AOut)
      : TThreadJob(AContext), FName(std::move(AName)), FOut(std::move(AOut))
  {
  }

protected:
  void Execute() override
  {
    if (FName.starts_with("fail")) throw EVtException("refused");
    std::ofstream(FOut) << FName;
  }

private:
  std::string FName, FOut;
};

// One counted job per row and side (folders: one for the folder itself),
// asking first when Ask is set.
class TOpTestOp : public TOpBase {
public:
  TOpTestOp(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions, std::string AOut)
      : TOpBase(AOwner, ASession, AStyle, AOptions), FOut(std::move(AOut))
  {
    ProgressPrompt = "Touching %0:s of %1:s";
    SummaryFailed = "Failed to touch %s items.";
    SummarySucceeded = "Successfully touched %s items.";
    OnCompleted = VtMethod<&TOpTestOp::Done>(this);
  }
  using TOpBase::GetCancelled;
  using TOpBase::GetContext;
  using TOpBase::IncludeConfirmToAll;

  bool Ask = false;
  bool AskReplace = false;  // target: the right entry, source: the left
  std::function<void(PVtNode)> BeforeRow;  // runs first for each row
  int CompletedCount = 0;

protected:
  void CreateJobs(PVtNode Node, TDirSides Sides, bool /*IncludeFiltered*/) override
  {
    if (BeforeRow) BeforeRow(Node);
    if (AskReplace) {
      const IVfsEntryRef source = GetFreshEntry(Node, dsLeft), target = GetFreshEntry(Node, dsRight);
      if (source && target && !ShowReplaceConfirmation("Replace \"%s\"?", source.get(), target.get(), FYesToAll, FNoToAll))
        return;
    }
    for (TDirSide side : {dsLeft, dsRight}) {
      if (!Sides.Contains(side)) continue;
      const IVfsEntryRef entry = GetFreshEntry(Node, side);
      if (!entry || GetCancelled()) return;
      if (Ask && !ShowConfirmation("Touch %s?", entry.get(), FYesToAll, FNoToAll)) continue;
      auto* job = GetContext()->MakeJob<TOpTestJob>(entry->Name(), FOut + "/" + "LR"[side] + entry->Name());
      job->SetCounted(true);
      JobCreated(Node, job);
    }
  }

private:
  void Done(void*) { ++CompletedCount; }
  std::string FOut;
  bool FYesToAll = false, FNoToAll = false;
};

TDirSides Sides(std::string_view Letters)
{
  TDirSides sides;
  if (Letters.find('L') != std::string_view::npos) sides.Include(dsLeft);
  if (Letters.find('R') != std::string_view::npos) sides.Include(dsRight);
  return sides;
}

std::string Letters(TDirSides Sides)
{
  return std::string(Sides.Contains(dsLeft) ? "L" : "") + (Sides.Contains(dsRight) ? "R" : "");
}

}  // namespace

class OpBase : public TDirLoadTest {
protected:
  OpBase() { Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary}); }
  // L and R: d/a, d/b, e/c on both sides, "lonly" on the left only.
  void LoadTree()
  {
    for (const char* side : {"L", "R"})
      for (const char* rel : {"/d/a", "/d/b", "/e/c", "/f1", "/fail2"}) MakeFile(std::string(side) + rel, "xyz");
    MakeFile("L/lonly", "12345");
    MakeDir("out");
    Load<TDirCompareSession>({{"L", "R"}});
    for (const char* folder : {"d", "e"}) Tree().SetExpanded(Find(folder), true);
  }
  void Select(const std::vector<std::pair<std::string, std::string>>& Rows)
  {
    for (const auto& [path, letters] : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      TVtSides sides;
      for (TDirSide side : {dsLeft, dsRight})
        if (Sides(letters).Contains(side)) sides.Include(side);
      Tree().SetSelected(node, sides);
    }
  }
  std::unique_ptr<TOpTestOp> MakeOp(TOpSelectionStyle Style, TOpOptions Options)
  {
    auto op = std::make_unique<TOpTestOp>(&LogOwner, *Session, Style, Options, Folder.File("out"));
    op->SetPermittedSides({dsLeft, dsRight});  // as a dialog's side controls would
    return op;
  }
  std::vector<std::string> Records(const TOpBase& Op) const
  {
    std::vector<std::string> records;
    for (int i = 0; i < Op.SelectionListCount(); ++i)
      records.push_back(DirTestRelPath(Tree(), Op.SelectionList(i).Node) + " " + Letters(Op.SelectionList(i).Sides));
    return records;
  }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  std::vector<std::string> Outputs() const { return TestFolderNames(Folder.File("out")); }
};

// The selection as records: a folder with all its children selected is one
// record, with some of them the children; custom covers both sides; the
// read-only side leaves by style; without folder contents nothing merges.
TEST_F(OpBase, SelectionRecords)
{
  struct TCase {
    const char* Name;
    TOpSelectionStyle Style;
    TOpOptions Options;
    bool RightReadOnly;
    std::vector<std::pair<std::string, std::string>> Selected;
    std::vector<std::string> Expected;
  };
  const TOpOptions contents{ooAffectsFolderContents};
  const std::vector<TCase> cases = {
      {"all children", selMultiSource, contents, false, {{"d", "LR"}, {"d/a", "LR"}, {"d/b", "LR"}}, {"d LR"}},
      {"one of two", selMultiSource, contents, false, {{"d", "LR"}, {"d/a", "LR"}}, {"d/a LR"}},
      {"one side of two", selMultiSource, contents, false, {{"d", "LR"}, {"d/a", "L"}, {"d/b", "L"}}, {"d LR"}},
      {"partial on right", selMultiSource, contents, false, {{"d", "LR"}, {"d/a", "LR"}, {"d/b", "L"}},
       {"d L", "d/a R"}},
      {"no contents", selMultiSource, {}, false, {{"d", "LR"}, {"d/a", "LR"}, {"d/b", "LR"}},
       {"d LR", "d/a LR", "d/b LR"}},
      {"folder alone", selMultiSource, contents, false, {{"e", "L"}}, {"e L"}},
      {"custom", selCustom, {}, false, {{"lonly", "L"}, {"f1", "R"}}, {"f1 LR", "lonly LR"}},
      {"read-only target", selMultiTarget, {ooSkipReadOnly}, true, {{"f1", "LR"}, {"lonly", "L"}}, {"f1 L", "lonly L"}},
      {"read-only source", selMultiSource, {ooSkipReadOnly}, true, {{"f1", "LR"}, {"lonly", "L"}}, {"f1 R"}},
      {"read-only kept", selMultiSource, {}, true, {{"f1", "LR"}}, {"f1 LR"}},
      {"all", selAll, {}, false, {{"f1", "L"}}, {"d LR", "e LR", "f1 LR", "fail2 LR", "lonly LR"}},
      {"none", selNone, contents, false, {{"f1", "L"}}, {}},
  };
  LoadTree();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tree().SelectAll({});
    Session->SetNoEdit(dsRight, c.RightReadOnly);
    Select(c.Selected);
    auto op = MakeOp(c.Style, c.Options);
    op->Acquire();
    std::vector<std::string> records = Records(*op);
    std::sort(records.begin(), records.end());
    EXPECT_EQ(records, c.Expected);
  }
}

// Items the filters hide: a selected folder holding one says so, and its
// hidden items are counted only when filtered items are included.
TEST_F(OpBase, HiddenContentsOfSelectedFolders)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/d/a", "xyz");
    MakeFile(std::string(side) + "/d/x.tmp", "hidden");
    MakeFile(std::string(side) + "/e/c", "xyz");
  }
  MakeDir("out");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
  for (const char* folder : {"d", "e"}) Tree().SetExpanded(Find(folder), true);
  Select({{"e", "L"}});
  auto op = MakeOp(selMultiSource, {ooAffectsFolderContents});
  op->Acquire();
  ASSERT_TRUE(WaitIdle());
  EXPECT_FALSE(op->HasHiddenContents());
  Tree().SelectAll({});
  Select({{"d", "L"}});
  auto hiding = MakeOp(selMultiSource, {ooAffectsFolderContents});
  hiding->Acquire();
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(hiding->HasHiddenContents());
  EXPECT_FALSE(hiding->HasHiddenSelected());
  const int shown = hiding->FileCount(dsLeft);
  hiding->SetIncludeFiltered(true);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(hiding->FileCount(dsLeft), shown + 1);
}

// Once the selection is built, a change of options or style takes it again.
TEST_F(OpBase, NewOptionsTakeTheSelectionAgain)
{
  LoadTree();
  Select({{"d", "LR"}, {"d/a", "LR"}, {"d/b", "LR"}});
  auto op = MakeOp(selMultiSource, {});
  op->Acquire();
  EXPECT_THAT(Records(*op), ElementsAre("d LR", "d/a LR", "d/b LR"));
  op->SetOptions({ooAffectsFolderContents});
  ASSERT_TRUE(WaitIdle());
  EXPECT_THAT(Records(*op), ElementsAre("d LR"));
  EXPECT_EQ(op->FileCount(dsRight), 2);
  op->SetSelectionStyle(selNone);
  EXPECT_THAT(Records(*op), IsEmpty());
}

// Counting per side: files and bytes, and the folder's contents with it.
TEST_F(OpBase, CountsFilesFoldersAndBytesPerSide)
{
  LoadTree();
  Select({{"d", "L"}, {"lonly", "L"}, {"f1", "R"}});
  auto op = MakeOp(selMultiSource, {ooAffectsFolderContents});
  op->Acquire();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(op->FolderCount(dsLeft), 1);
  EXPECT_EQ(op->FileCount(dsLeft), 3);  // d/a, d/b, lonly
  EXPECT_EQ(op->ByteCount(dsLeft), 11);
  EXPECT_EQ(op->FileCount(dsRight), 1);
  EXPECT_EQ(op->FolderCount(dsRight), 0);
}

// A run makes one counted job per row and side, runs them, and logs the
// succeeded and failed counts; the questions are not asked.
TEST_F(OpBase, RunLogsTheSummary)
{
  LoadTree();
  Select({{"f1", "LR"}, {"fail2", "L"}, {"lonly", "L"}});
  auto op = MakeOp(selMultiSource, {});
  op->Run(true);
  EXPECT_EQ(op->CompletedCount, 1);
  EXPECT_THAT(Outputs(), ElementsAre("Lf1", "Llonly", "Rf1"));
  ASSERT_EQ(Summaries().size(), 1u);
  EXPECT_THAT(Summaries()[0], HasSubstr("Successfully touched 3 items.  Failed to touch 1 items.  Completed in "));
  EXPECT_EQ(op->GetContext()->SucceededCount(), 3);
}

// The questions: No skips the item and counts it, Yes to All stops asking;
// the to-all buttons show only for more than one record. A run whose items
// were all declined completes at once and still reads as skipped.
TEST_F(OpBase, ConfirmationsCountDeclinedItemsAsSkipped)
{
  LoadTree();
  {
    TDvTestAnswers answers;
    answers.Answers = {dmbNo, dmbYesToAll};
    Select({{"f1", "LR"}, {"lonly", "L"}});
    auto op = MakeOp(selMultiSource, {});
    op->Ask = true;
    op->Run(true);
    EXPECT_THAT(answers.Texts(), ElementsAre("Touch f1?", "Touch f1?"));
    EXPECT_TRUE(answers.Questions[0].Buttons & DvMsgDlgButton(dmbYesToAll));
    EXPECT_EQ(answers.Questions[0].Type, dmtConfirmation);
    EXPECT_THAT(Outputs(), ElementsAre("Llonly", "Rf1"));
    EXPECT_THAT(Summaries().back(), HasSubstr("Successfully touched 2 items.  1 items skipped.  Completed in "));
  }
  for (TOpConfirmationMode mode : {cmNoToAll, cmYesToAll}) {
    TDvTestAnswers answers;  // never asked
    Tree().SelectAll({});
    Select({{"e/c", "L"}});
    auto op = MakeOp(selMultiSource, {});
    op->Ask = true;
    op->SetConfirmationMode(mode);
    const int logged = static_cast<int>(Summaries().size());
    op->Run(true);
    EXPECT_THAT(answers.Questions, IsEmpty());
    EXPECT_EQ(op->CompletedCount, 1);
    ASSERT_EQ(static_cast<int>(Summaries().size()), logged + 1);
    EXPECT_THAT(Summaries().back(), HasSubstr(mode == cmNoToAll ? "1 items skipped.  Completed in "
                                                                : "Successfully touched 1 items.  Completed in "));
  }
  {
    TDvTestAnswers answers;
    answers.Answers = {dmbNo};
    Tree().SelectAll({});
    Select({{"e/c", "R"}});
    auto op = MakeOp(selMultiSource, {});
    op->Ask = true;
    op->Run(true);
    ASSERT_EQ(answers.Questions.size(), 1u);
    EXPECT_FALSE(answers.Questions[0].Buttons & DvMsgDlgButton(dmbYesToAll));  // one file record
    EXPECT_FALSE(answers.Questions[0].Buttons & DvMsgDlgButton(dmbNoToAll));
  }
}

// Without an answerer a question is cancelled and logged: nothing runs and
// no summary is written.
TEST_F(OpBase, UnansweredQuestionCancels)
{
  LoadTree();
  Select({{"f1", "L"}, {"lonly", "L"}});
  auto op = MakeOp(selMultiSource, {});
  op->Ask = true;
  op->Run(true);
  EXPECT_TRUE(op->GetCancelled());
  EXPECT_EQ(op->CompletedCount, 1);
  EXPECT_THAT(Outputs(), IsEmpty());
  EXPECT_THAT(Summaries(), IsEmpty());
  EXPECT_TRUE(Logged("Touch f1?"));
}

// Cancel after some jobs were made: none of them runs, and the operation
// is freed without waiting for them.
TEST_F(OpBase, CancelAfterSomeJobsRunsNone)
{
  LoadTree();
  TDvTestAnswers answers;
  answers.Answers = {dmbYes, dmbCancel};
  Select({{"f1", "LR"}});
  auto op = MakeOp(selMultiSource, {});
  op->Ask = true;
  op->Run(true);
  EXPECT_EQ(answers.Questions.size(), 2u);
  EXPECT_TRUE(op->GetCancelled());
  EXPECT_EQ(op->CompletedCount, 1);
  op.reset();
  RunFor(50);
  EXPECT_THAT(Outputs(), IsEmpty());
  EXPECT_THAT(Summaries(), IsEmpty());
}

// A row freed while its jobs are made cancels the operation: creation stops
// after it and nothing runs.
TEST_F(OpBase, RowDeletedDuringJobCreationCancels)
{
  LoadTree();
  Select({{"f1", "L"}, {"lonly", "L"}});
  auto op = MakeOp(selMultiSource, {});
  std::vector<std::string> rows;
  op->BeforeRow = [&](PVtNode Node) {
    rows.push_back(DirTestRelPath(Tree(), Node));
    if (rows.size() != 1) return;
    // Deleted elsewhere; the change notice frees the row while the main
    // loop is served, as it is during a refresh.
    std::filesystem::remove(Folder.File("L/f1"));
    std::filesystem::remove(Folder.File("R/f1"));
    EXPECT_TRUE(RunUntil([&] { return op->GetCancelled(); }));
  };
  op->Run(true);
  EXPECT_EQ(rows, std::vector<std::string>{"f1"});
  EXPECT_TRUE(op->GetCancelled());
  EXPECT_EQ(op->CompletedCount, 1);
  EXPECT_THAT(Outputs(), IsEmpty());
}

// Cancelled while running: the summary keeps the skipped items and says so.
TEST_F(OpBase, CancelledRunSaysSo)
{
  LoadTree();
  TDvTestAnswers answers;
  answers.Answers = {dmbNo, dmbYes};
  Select({{"f1", "L"}, {"lonly", "L"}});
  auto op = MakeOp(selMultiSource, {});
  op->Ask = true;
  op->Run(false);
  op->Pause();
  EXPECT_TRUE(op->GetPaused());
  op->Cancel();
  ASSERT_TRUE(RunUntil([&] { return op->CompletedCount == 1; }));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("1 items skipped.  Cancelled by user.  Completed in ")));
}

// An operation freed while it runs cancels its jobs and calls nobody back.
TEST_F(OpBase, FreedWhileRunningCallsNothingBack)
{
  LoadTree();
  Select({{"f1", "LR"}, {"lonly", "L"}});
  auto op = MakeOp(selMultiSource, {});
  int completed = 0;
  op->OnCompleted = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &completed};
  op->Run(false);
  op->Pause();
  op.reset();
  RunFor(50);
  EXPECT_EQ(completed, 0);
  EXPECT_THAT(Summaries(), IsEmpty());
}

// The replace question shows both entries' specs, exact sizes and times;
// its answers decide as the plain question's do, and without an answerer it
// cancels and is logged.
TEST_F(OpBase, ReplaceQuestionShowsBothEntries)
{
  MakeFile("L/big", std::string(12345, 'x'), 100);
  MakeFile("R/big", "y", 0);
  LoadTree();
  Select({{"big", "LR"}, {"f1", "LR"}, {"lonly", "L"}});
  std::vector<TOpReplaceQuestion> asked;
  std::vector<TDvMsgDlgBtn> answers = {dmbNo, dmbYes};
  OpSetReplaceAnswerer([&](TComponent* Owner, const TOpReplaceQuestion& Question) {
    EXPECT_EQ(Owner, &LogOwner);
    asked.push_back(Question);
    const TDvMsgDlgBtn answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  int modals = 0;
  DvSetModalStartedHook([&modals](TComponent*) { ++modals; });
  auto op = MakeOp(selMultiSource, {});
  op->AskReplace = true;
  op->Run(true);
  OpSetReplaceAnswerer({});
  DvSetModalStartedHook({});
  EXPECT_EQ(modals, 2);
  ASSERT_EQ(asked.size(), 2u);
  const TOpReplaceQuestion& q = asked[0];
  EXPECT_EQ(q.Question, "Replace \"big\"?");
  EXPECT_EQ(q.TargetSpec, Folder.File("R/big"));
  EXPECT_EQ(q.SourceSpec, Folder.File("L/big"));
  EXPECT_EQ(q.TargetSize, 1);
  EXPECT_EQ(q.SourceSize, 12345);
  EXPECT_EQ(q.TargetTime, VfsLastModifiedToStr(Tree().GetEntry(Find("big"), dsRight), dsAutoDate));
  EXPECT_NE(q.TargetTime, q.SourceTime);
  EXPECT_TRUE(q.ToAll);
  EXPECT_EQ(asked[1].Question, "Replace \"f1\"?");
  EXPECT_THAT(Outputs(), ElementsAre("Lf1", "Llonly", "Rf1"));
  EXPECT_THAT(Summaries().back(), HasSubstr("Successfully touched 3 items.  1 items skipped."));

  auto unanswered = MakeOp(selMultiSource, {});
  unanswered->AskReplace = true;
  unanswered->Run(true);
  EXPECT_TRUE(unanswered->GetCancelled());
  EXPECT_TRUE(Logged("Replace \"big\"?"));
  EXPECT_THAT(Outputs(), ElementsAre("Lf1", "Llonly", "Rf1"));
}

// A child operation reads and writes its parent's cancel flag, takes its
// confirmation mode and asks it whether to offer the to-all answers.
TEST_F(OpBase, ChildSharesTheParentsAnswersAndCancel)
{
  LoadTree();
  Select({{"f1", "L"}, {"lonly", "L"}});
  auto parent = MakeOp(selMultiSource, {});
  parent->Acquire();
  parent->SetConfirmationMode(cmNoToAll);
  Tree().SelectAll({});
  Select({{"f1", "L"}});
  auto child = MakeOp(selMultiSource, {});
  child->SetParent(parent.get());
  child->Acquire();
  EXPECT_EQ(child->ConfirmationMode(), cmNoToAll);
  EXPECT_TRUE(child->IncludeConfirmToAll());  // the parent's two records
  child->Cancel();
  EXPECT_TRUE(parent->GetCancelled());
  parent->SetCancelled(false);
  EXPECT_FALSE(child->GetCancelled());
}

// With the folder contents an operation loads its selected folders first: a
// one-sided top folder the load left unbuilt is built and counted.
TEST_F(OpBase, LoadsTheSelectedFolders)
{
  MakeFile("L/top/a", "1234");
  MakeFile("L/top/sub/b", "12");
  MakeDir("R");
  MakeDir("out");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetRules().SetBools(TDirRules::ipAutoBuildTopOrphans, false); });
  PVtNode top = Find("top");
  ASSERT_NE(top, nullptr);
  ASSERT_FALSE(Tree().GetFlag(top, dirFlagBuilt));
  Select({{"top", "L"}});
  auto op = MakeOp(selMultiSource, {ooAffectsFolderContents});
  int built = 0;
  op->OnBuildCompleted = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &built};
  op->Acquire();
  ASSERT_TRUE(RunUntil([&] { return built == 1; }));
  EXPECT_TRUE(Tree().GetFlag(top, dirFlagBuilt));
  EXPECT_EQ(op->FileCount(dsLeft), 2);
  EXPECT_EQ(op->FolderCount(dsLeft), 2);
  EXPECT_EQ(op->ByteCount(dsLeft), 6);
  EXPECT_FALSE(op->GetCancelled());
}

// The summary sentences, two spaces apart, counts grouped.
TEST(OpSummary, Sentences)
{
  const std::string elapsed = "Completed in " + VtElapsedToStr(75) + ".";
  struct TCase {
    int Succeeded, Failed, Skipped;
    bool Cancelled;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {0, 0, 0, true, ""},
      {3, 0, 0, false, "OK 3.  " + elapsed},
      {0, 2, 0, false, "Bad 2.  " + elapsed},
      {0, 0, 4, false, "4 items skipped.  " + elapsed},
      {1234567, 1, 2, true, "OK " + VtIntToFormattedStr(1234567) + ".  Bad 1.  2 items skipped.  Cancelled by user.  " + elapsed},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(OpSummaryText("OK %s.", "Bad %s.", c.Succeeded, c.Failed, c.Skipped, c.Cancelled, 75), c.Expected);
}

// The progress line: the item at work of all, then "Finalizing".
TEST(OpProgress, Lines)
{
  struct TCase {
    int Done, Total;
    bool Running;
    const char* Description;
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {0, 0, true, "job", ""},
      {0, 3, false, "", "Copying 0 of 3"},
      {0, 3, true, "a.txt", "Copying 1 of 3  a.txt"},
      {2, 3, true, "", "Copying 3 of 3"},
      {3, 3, false, "", "Finalizing"},
      {3, 3, true, "b", "Finalizing  b"},
      {999, 1234567, false, "", "Copying 999 of " + VtIntToFormattedStr(1234567)},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(OpProgressText("Copying %0:s of %1:s", c.Done, c.Total, c.Running, c.Description), c.Expected);
}

// The remaining time on a test clock: nothing before 2 s or 2 %, every other
// update repeats the last, a rise is taken on the second rise in a row.
TEST(OpRemainingEstimate, HoldsAndReuses)
{
  struct TStep {
    double Elapsed;
    int Percent;
    const char* Expected;
  };
  const std::vector<TStep> steps = {
      {1.5, 50, ""},                      // too early
      {10, 1, ""},                        // too little done
      {10, 10, "2 Minutes Remaining"},    // 90 s
      {11, 10, "2 Minutes Remaining"},    // reused
      {12, 20, "48 Seconds Remaining"},   // 48 s
      {60, 20, "48 Seconds Remaining"},   // reused
      {70, 20, "48 Seconds Remaining"},   // rose to 280 s: held
      {80, 20, "48 Seconds Remaining"},   // reused
      {90, 20, "6 Minutes Remaining"},    // rose again: 360 s taken
      {90, 20, "6 Minutes Remaining"},    // reused
      {99, 99, "1 Second Remaining"},     // 1 s
      {99, 99, "1 Second Remaining"},
      {100, 60, "1 Second Remaining"},    // rose to 67 s: held
      {100, 60, "1 Second Remaining"},
      {60, 50, "1 Minute Remaining"},     // rose again: 60 s
  };
  TOpRemainingEstimate estimate;
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(estimate.Update(steps[i].Elapsed, steps[i].Percent), steps[i].Expected) << "step " << i;
}

// ---------------------------------------------------------------------------
// The beep, fresh entries and the sizing of the selection

namespace {

// The operations' steady clock in the tests below: moved by hand, and by
// OpBaseClockStep on every read.
std::chrono::steady_clock::time_point OpBaseClockNow{};
std::chrono::steady_clock::duration OpBaseClockStep{};
std::chrono::steady_clock::time_point OpBaseTestClock() { return OpBaseClockNow += OpBaseClockStep; }

}  // namespace

class OpBaseTimed : public OpBase {
protected:
  OpBaseTimed()
  {
    OpBaseClockStep = {};
    OpSteadyClockHook = OpBaseTestClock;
    PrefsManager = std::make_unique<TPrefsManager>();
  }
  ~OpBaseTimed() override
  {
    Session.reset();
    PrefsManager.reset();
    OpSteadyClockHook = nullptr;
    VfsSetLocalListedHook(nullptr);
  }
  // Records the folders listed from now on (listings run on job threads).
  void WatchListings()
  {
    VfsSetLocalListedHook([this](const std::string& AFolder) {
      const std::lock_guard<std::mutex> guard(ListedLock);
      Listed.push_back(AFolder);
    });
  }
  std::vector<std::string> TakeListed()
  {
    const std::lock_guard<std::mutex> guard(ListedLock);
    return std::exchange(Listed, {});
  }
  std::mutex ListedLock;
  std::vector<std::string> Listed;
};

// With the preference on, a run that took more than 6 seconds beeps once
// when it completes; a shorter one, or the preference off, does not. The
// summary reads the same clock.
TEST_F(OpBaseTimed, BeepsAfterARunOfMoreThanSixSeconds)
{
  LoadTree();
  Select({{"f1", "L"}});
  int beeps = 0;
  VtSetBeepHook([&beeps] { ++beeps; });
  const auto restore = VtOnScopeExit([] { VtSetBeepHook({}); });
  struct TCase {
    const char* Name;
    bool On;
    int Seconds;  // the run's length
    int Beeps;
  };
  for (const TCase& c : {TCase{"on, 7 s", true, 7, 1}, TCase{"on, 6 s", true, 6, 0}, TCase{"on, 2 s", true, 2, 0},
                         TCase{"off, 7 s", false, 7, 0}}) {
    SCOPED_TRACE(c.Name);
    GetDvPrefs().SetBools(TDvPrefs::ipOpBeepWhenFinished, c.On);
    beeps = 0;
    auto op = MakeOp(selMultiSource, {});
    op->BeforeRow = [&c](PVtNode) { OpBaseClockNow += std::chrono::seconds(c.Seconds); };
    op->Run(true);
    EXPECT_EQ(op->CompletedCount, 1);
    EXPECT_EQ(beeps, c.Beeps);
    EXPECT_THAT(Summaries().back(),
                HasSubstr("Completed in " + VtElapsedToStr(static_cast<float>(c.Seconds)) + "."));
  }
}

// Before its first use in a run, a row's local folder listing is refreshed,
// once per folder and side; re-activating the program makes every listing
// stale again; refreshing that took more than 30 seconds in all stops.
TEST_F(OpBaseTimed, FreshEntriesRefreshEachFolderOnceUntilReactivatedOrOverBudget)
{
  LoadTree();
  const std::string left = Folder.File("L"), leftD = Folder.File("L/d");
  struct TCase {
    const char* Name;
    bool Reactivate;  // the program is activated again before the third row
    int SecondsPerRead;
    std::vector<std::string> Listed;
    bool NoRefresh;
  };
  const std::vector<TCase> cases = {
      {"once per folder", false, 0, {leftD, left}, false},
      {"re-activated", true, 0, {leftD, left, left}, false},
      {"over budget", false, 31, {leftD}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Tree().SelectAll({});
    Select({{"d/a", "L"}, {"f1", "L"}, {"lonly", "L"}});
    auto op = MakeOp(selMultiSource, {});
    std::vector<std::string> rows;
    op->BeforeRow = [&](PVtNode Node) {
      rows.push_back(DirTestRelPath(Tree(), Node));
      if (rows.size() == 3 && c.Reactivate) DvAppActivated().Notify(nullptr);
    };
    op->Acquire();
    ASSERT_TRUE(WaitIdle());
    // Listings loaded from now on are younger than the fresh time (the wall
    // clock counts milliseconds).
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    WatchListings();
    OpBaseClockStep = std::chrono::seconds(c.SecondsPerRead);
    op->Run(true);
    OpBaseClockStep = {};
    EXPECT_EQ(rows, (std::vector<std::string>{"d/a", "f1", "lonly"}));
    EXPECT_EQ(TakeListed(), c.Listed);
    EXPECT_EQ(op->NoRefresh(), c.NoRefresh);
    EXPECT_THAT(Outputs(), ElementsAre("La", "Lf1", "Llonly"));
  }
}

// Larger selections count listings loaded shortly before as fresh: over
// 1000 items or 100 parent folders 5 minutes, over 250 folders 15 minutes,
// over 500 folders no refreshing at all (each limit itself still refreshes).
TEST_F(OpBaseTimed, SizingMovesTheFreshTimeBackForLargerSelections)
{
  // "iN": N items (the folder and its files); "pN": N parent folders (the
  // root, the folder, and one file in each of its N-2 subfolders).
  for (const int files : {999, 1000})
    for (int i = 0; i < files; ++i) MakeFile("L/i" + std::to_string(files + 1) + "/f" + std::to_string(i), "x");
  for (const int folders : {100, 101, 250, 251, 501})
    for (int i = 0; i < folders - 2; ++i)
      MakeFile("L/p" + std::to_string(folders) + "/s" + std::to_string(i) + "/f", "x");
  MakeDir("R");
  MakeDir("out");
  Load<TDirCompareSession>({{"L", "R"}});
  struct TCase {
    const char* Row;
    int Minutes;  // the fresh time moved back
    bool NoRefresh;
  };
  const std::string left = Folder.File("L");
  for (const TCase& c : {TCase{"i1000", 0, false}, TCase{"i1001", 5, false}, TCase{"p100", 0, false},
                         TCase{"p101", 5, false}, TCase{"p250", 5, false}, TCase{"p251", 15, false},
                         TCase{"p501", 0, true}}) {
    SCOPED_TRACE(c.Row);
    Tree().SelectAll({});
    Select({{c.Row, "L"}});
    auto op = MakeOp(selMultiSource, {ooAffectsFolderContents});
    const TDateTime before = VtNow();
    op->Acquire();
    const TDateTime after = VtNow();
    ASSERT_TRUE(WaitIdle());
    WatchListings();
    op->Run(true);
    const double shift = c.Minutes / (24.0 * 60), slack = 1.0 / (24 * 3600 * 1000);
    EXPECT_GE(op->FreshTime() + shift, before - slack);
    EXPECT_LE(op->FreshTime() + shift, after + slack);
    EXPECT_EQ(op->NoRefresh(), c.NoRefresh);
    // The root's listing, loaded moments ago, is refreshed only when the
    // fresh time stayed.
    const std::vector<std::string> listed = TakeListed();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), left), c.Minutes == 0 && !c.NoRefresh ? 1 : 0);
  }
}
