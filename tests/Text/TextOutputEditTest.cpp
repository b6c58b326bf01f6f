// Edits of the merge output: tables of (rows and text before, edit, rows and
// text after), each undone and redone; a random walk of takes, typing,
// deletions, manual alignment and isolation keeping every output row on the
// line it shows, undone to the start.
#include "TextOutputEdit.h"

#include "../TestFiles.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "TextContent.h"
#include "TextEditTestSupport.h"
#include "TextMap.h"
#include "TextMapEdit.h"
#include "TextOutput.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtEditStack.h"
#include "VtFileAPI.h"
#include "VtLineList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Drives edits of a merge output through a session over small text files and checks two things
// after them: the row table (output line, map row and side of a row) and the text. Open replaces
// the session, the tests edit through Out, CheckRows holds the table to its rules, and UndoRedo
// compares snapshots taken by All. Force rebuilds the output with conflict markers and has to
// follow Open. The helpers that assert fatally return only from themselves, so a caller that must
// stop asks HasFatalFailure. References into a session die with the next Open.
class TTextOutputEditTest : public ::testing::Test {
protected:
  TTextOutput& Open(const std::string& Left, const std::string& Right, const std::string& Center)
  {
    const std::string output;
    // The running number gives each opening a name of its own, because the table tests open
    // several sessions in the same folder.
    Session = TextEditTestOpen(Folder, TextMergeSessionClass, std::to_string(FCount++),
                               {&Left, &Right, &Center, &output});
    // Non-fatal checks, since the fatal gtest macros work only in functions that return void and
    // this one returns a reference.
    EXPECT_EQ(Session->JobStatus(), jcsSuccess);
    TTextOutput& out = Out();
    EXPECT_GT(out.GetCount(), 0);
    return out;
  }
  TTextOutput& Out() const { return static_cast<TTextOutput&>(*Session->GetOutput()); }
  TVtEditStack& Stack() const { return Session->EditStack(); }

  // Each row as "line:map:side" ("-" for none; side L, R, C or O).
  std::string Rows() const
  {
    std::string text;
    for (std::int32_t r = 0; r < Out().RowCount(); ++r) {
      const TTextOutItem& item = Out().Item(r);
      if (r > 0) text += ' ';
      text += (item.ConIndex < 0 ? std::string("-") : std::to_string(item.ConIndex)) + ":" +
              (item.MapIndex < 0 ? std::string("-") : std::to_string(item.MapIndex)) + ":" + "LRCO"[item.Side];
    }
    return text;
  }
  std::string Text() const { return TextEditTestListText(Out().OutCon().GetList2()); }
  // Rows and text together, because an undo could bring the text back and still leave a row on the
  // wrong line or side.
  std::string All() const { return Rows() + " | " + Text(); }
  // Lines rise and each stands in one row; map rows rise; a row taken from
  // a side shows that side's line of its map row.
  void CheckRows(const std::string& Where) const
  {
    TTextOutput& out = Out();
    TTextConLineList& list = out.OutCon().GetList2();
    // next is the output line the following row with a line must show; map is the last map row
    // seen, with -1 letting map row 0 pass as the first.
    std::int32_t next = 0, map = -1;
    for (std::int32_t r = 0; r < out.RowCount(); ++r) {
      const TTextOutItem& item = out.Item(r);
      if (item.ConIndex >= 0) {
        ASSERT_EQ(item.ConIndex, next) << Where << ": row " << r << " rows " << Rows();
        ++next;
      }
      if (item.MapIndex >= 0) {
        // Strictly greater, so a map row stands in at most one output row. Gaps are allowed here.
        ASSERT_GT(item.MapIndex, map) << Where << ": row " << r << " rows " << Rows();
        map = item.MapIndex;
        ASSERT_LT(item.MapIndex, Session->GetMap().Count()) << Where;
      }
      // (The empty last line moves between rows and shows no side's text.)
      if (item.ConIndex >= 0 && item.MapIndex >= 0 && item.Side <= fsCenter && !list.GetIsEmptyEOF(item.ConIndex)) {
        const std::int32_t line = Session->GetMap().GetConIndex(item.Side, item.MapIndex);
        const std::u16string shown = list.GetStrW(item.ConIndex);
        // Where the side has no line in this map row, an output line shown for it must be empty.
        ASSERT_EQ(shown, line >= 0 ? Session->GetMap().GetList(item.Side)->GetStrW(line) : std::u16string())
            << Where << ": row " << r << " rows " << Rows();
      }
    }
    // Catches lines at the end of the text that no row shows; the loop alone would not notice
    // them.
    ASSERT_EQ(next, list.GetCount()) << Where << ": rows " << Rows();
  }

  // The edit just made is one undo step: undone, the rows and text are
  // Before again; redone, After.
  void UndoRedo(const std::string& Where, const std::string& Before, const std::string& After)
  {
    // Needs a session whose only undo step is the edit under test, and leaves that edit redone.
    // After is built by the caller before the call, thus before this undo.
    ASSERT_TRUE(Stack().GetSuccess(ekUndo)) << Where;
    EXPECT_FALSE(Stack().GetCan(ekUndo)) << Where;
    CheckRows(Where);
    EXPECT_EQ(All(), Before) << Where;
    ASSERT_TRUE(Stack().GetSuccess(ekRedo)) << Where;
    EXPECT_EQ(All(), After) << Where;
  }
  // Builds the output again as a forced merge writes it: each conflict
  // between marker lines, which stand for no map row, like the conflict's
  // left lines.
  void Force()
  {
    Out().AddNeeds(needOutItems);
    TJobContext context(nullptr);
    std::string error;
    ASSERT_TRUE(Session->Generate(&context, genMergeOutputForce, error)) << error;
    // The jobs of the context have to end before the output is told below that they succeeded.
    context.WaitFor();
    Out().JobStatusCompleting(jcsSuccess);
  }
  // The row whose output line starts with Prefix; -1.
  std::int32_t RowStarting(const std::string& Prefix) const
  {
    TTextConLineList& list = Out().OutCon().GetList2();
    for (std::int32_t r = 0; r < Out().RowCount(); ++r) {
      // Rows without an output line have no text to compare. The first match wins, so Prefix must
      // not also start an earlier line.
      const std::int32_t line = Out().Item(r).ConIndex;
      if (line >= 0 && list.GetItems(line)->Text.starts_with(Prefix)) return r;
    }
    return -1;
  }

  // Declared before Session and so destroyed after it: the session goes while the folder object
  // still exists.
  TTestFolder Folder;
  std::unique_ptr<TTextSession> Session;

private:
  int FCount = 0;
};

TEST_F(TTextOutputEditTest, OutputEditsUndoAndRedo)
{
  // Edits address an output row from 0 and a column from 1, so {1, 2} in "b" is behind the b. A
  // range includes its end column; an end of {2, 0} takes nothing of row 2 but does take the line
  // break of row 1.
  struct TCase {
    const char* Name;
    const char* Left;
    const char* Right;
    const char* Center;
    std::function<void(TTextOutput&)> Edit;
    const char* TextAfter;
  } cases[] = {
      {"typing inside a line", "a\nb\nc\n", "a\nb\nc\n", "a\nb\nc\n",
       [](TTextOutput& O) { O.InsertW({1, 2}, u"X"); }, "a\nbX\nc\n"},
      {"text with a break typed into the empty last line ends as typed", "a\n", "a\n", "a\nb\nc\n",
       [](TTextOutput& O) {
         TVtInteger2Pos end;
         O.InsertW({1, 1}, u"x\ny", &end);
         EXPECT_EQ(end.Line, 2);  // after the y
         EXPECT_EQ(end.Col, 2);
       }, "a\nx\ny"},
      {"two lines pasted at column 1", "a\nb\n", "a\nb\n", "a\nb\n",
       [](TTextOutput& O) { O.InsertW({1, 1}, u"p\nq\n"); }, "a\np\nq\nb\n"},
      {"deleting whole lines keeps their map rows", "a\nb\nc\n", "a\nb\nc\n", "a\nb\nc\n",
       [](TTextOutput& O) { O.DeleteW({{1, 1}, {2, 0}}); }, "a\nc\n"},
      {"taking the other side of a change", "a\nL\nc\n", "a\nb\nc\n", "a\nb\nc\n",
       [](TTextOutput& O) { O.Take(1, fsRight); }, "a\nb\nc\n"},
      {"taking a missing line leaves a placeholder", "a\nc\n", "a\nb\nc\n", "a\nc\n",
       [](TTextOutput& O) {
         // Looks the row up by its map row: map row 1 is where only the right has a line, the b.
         std::int32_t row = 0;
         while (O.Item(row).MapIndex < 1) ++row;
         // The left has no line there, so b leaves the text while the row stays, without a line.
         O.Take(row, fsLeft);
       },
       "a\nc\n"},
      {"both sides of a conflict, left first", "a\nL\nc\n", "a\nR\nc\n", "a\nb\nc\n",
       [](TTextOutput& O) { O.TakeBoth(1, 1, fsLeft, fsRight); }, "a\nL\nR\nc\n"},
      {"the ending style of the output", "a\nb\n", "a\nb\n", "a\nb\n",
       [](TTextOutput& O) { O.ModifyEndingStyle(lesWindows); }, "a\r\nb\r\n"},
  };
  for (const TCase& c : cases) {
    Open(c.Left, c.Right, c.Center);
    CheckRows(c.Name);
    // Taken after Open and before the edit; each case opens anew, so its edit is the first step on
    // the stack.
    const std::string before = All();
    c.Edit(Out());
    CheckRows(c.Name);
    EXPECT_EQ(Text(), c.TextAfter) << c.Name << ": " << Rows();
    UndoRedo(c.Name, before, All());
  }
}

TEST_F(TTextOutputEditTest, AConflictResolvedToNothingSavesAnEmptyFile)
{
  // The left deleted the only line, which the right changed: the view shows
  // the base's line until the left side is taken.
  Open("", "x\n", "b\n");
  const std::string out = Session->GetSpecs(fsOutput);
  // Old content on disk shows whether the save really happened: a skipped one would leave "old"
  // behind.
  WriteTestFile(out, "old\n");
  ASSERT_EQ(Text(), "b");
  ASSERT_TRUE(Out().Take(0, fsLeft));
  EXPECT_EQ(Text(), "");
  EXPECT_EQ(Session->GetCon(fsOutput)->Save(false), "");
  // Tells an empty file that was written from an output that was removed.
  EXPECT_TRUE(VtFileExists(out));
  EXPECT_EQ(ReadTestFile(out), "");
}

// Two conflicts (rows 1 and 5): an edit of the output over the first
// resolves it, in the same undo step, and leaves the second; an edit of an
// unchanged row resolves nothing.
TEST_F(TTextOutputEditTest, AnEditOverAConflictResolvesItInItsOwnUndoStep)
{
  const struct {
    const char* Name;
    std::function<void(TTextOutput&)> Edit;
    std::int32_t Conflicts;  // after the edit
  } cases[] = {
      {"taking the right line", [](TTextOutput& O) { O.Take(1, fsRight); }, 1},
      {"taking both lines", [](TTextOutput& O) { O.TakeBoth(1, 1, fsLeft, fsRight); }, 1},
      {"typing into it", [](TTextOutput& O) { O.InsertW({1, 1}, u"X"); }, 1},
      {"deleting its line", [](TTextOutput& O) { O.DeleteW({{1, 1}, {2, 0}}); }, 1},
      {"typing into an unchanged row", [](TTextOutput& O) { O.InsertW({3, 1}, u"X"); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Open("a\nL1\nc\nd\ne\nL2\ng\n", "a\nR1\nc\nd\ne\nR2\ng\n", "a\nb\nc\nd\ne\nf\ng\n");
    // Fetched after Open, which replaces the session and its map with it.
    TTextMap& map = Session->GetMap();
    ASSERT_EQ(Session->GetConflictCount(), 2);
    c.Edit(Out());
    CheckRows(c.Name);
    EXPECT_EQ(Session->GetConflictCount(), c.Conflicts);
    // Finds the second conflict by its left text L2 instead of by row 5, so the check does not
    // rely on the edit keeping the map's row numbers. The line index is tested first because a row
    // may have no left line.
    std::int32_t second = 0;
    while (second < map.Count() && !(map.GetConIndex(fsLeft, second) >= 0 &&
                                     map.GetList(fsLeft)->GetStrW(map.GetConIndex(fsLeft, second)) == u"L2"))
      ++second;
    ASSERT_LT(second, map.Count());
    EXPECT_EQ(map.GetSectionKind2(second), sectConflict) << "the second conflict stays";
    // One step: undone, both conflicts are back; redone, resolved again.
    ASSERT_TRUE(Stack().GetSuccess(ekUndo));
    // Had the edit and the resolving of the conflict been two steps, one would still be left to
    // undo here.
    EXPECT_FALSE(Stack().GetCan(ekUndo));
    EXPECT_EQ(Session->GetConflictCount(), 2);
    EXPECT_EQ(map.GetSectionKind2(1), sectConflict);
    ASSERT_TRUE(Stack().GetSuccess(ekRedo));
    EXPECT_EQ(Session->GetConflictCount(), c.Conflicts);
  }
}

TEST_F(TTextOutputEditTest, TakingARowOfNoMapRowInAForcedConflictRemovesItWithItsLineBreak)
{
  const struct {
    const char* Name;
    const char* Left;
    const char* Right;
    const char* Center;
    const char* Line;  // the start of the taken row's line
    TFileSide Side;
  } cases[] = {
      {"the opening marker", "a\nL\nc\n", "a\nR\nc\n", "a\nb\nc\n", "<<<<<<< ", fsLeft},
      {"the separator", "a\nL\nc\n", "a\nR\nc\n", "a\nb\nc\n", "=======", fsRight},
      {"the closing marker on the last line", "a\nL\n", "a\nR\n", "a\nb\n", ">>>>>>> ", fsCenter},
      {"the closing marker after lines without a break", "a\nL", "a\nR", "a\nb", ">>>>>>> ", fsLeft},
      {"the first marker of the text", "L\nc\n", "R\nc\n", "b\nc\n", "<<<<<<< ", fsRight},
      {"a left line of the conflict", "a\nL\nc\n", "a\nR\nc\n", "a\nb\nc\n", "L", fsLeft},
  };
  for (const auto& c : cases) {
    Open(c.Left, c.Right, c.Center);
    Force();
    // A fatal failure inside Force ends only Force; without this the case would go on with an
    // output that was not rebuilt.
    if (HasFatalFailure()) return;
    CheckRows(c.Name);
    const std::int32_t row = RowStarting(c.Line);
    ASSERT_GE(row, 0) << c.Name << ": " << Text();
    // Confirms the premise of the case: a row linked to a map row would follow the other rule and
    // stay as a placeholder.
    ASSERT_LT(Out().Item(row).MapIndex, 0) << c.Name;
    const std::string before = All(), text = Text();
    const std::int32_t rows = Out().RowCount();
    // The text without the taken line, break included.
    const std::size_t at = text.find(std::string(c.Line)), stop = text.find('\n', at);
    ASSERT_NE(stop, std::string::npos) << c.Name;
    // Skipping one past stop drops the break too: taking the separator out of "L\n=======\nR\n"
    // leaves "L\nR\n".
    const std::string expected = text.substr(0, at) + text.substr(stop + 1);
    ASSERT_TRUE(Out().Take(row, c.Side)) << c.Name;
    CheckRows(c.Name);
    EXPECT_EQ(Text(), expected) << c.Name << ": " << Rows();
    // The row itself goes, not only its line.
    EXPECT_EQ(Out().RowCount(), rows - 1) << c.Name << ": " << Rows();
    UndoRedo(c.Name, before, All());
  }
}

std::string TextOutEditRandomText(std::mt19937& Random)
{
  static const char* const words[] = {"a", "b", "c", "d", "e", ""};
  std::string text;
  // Three to nine lines. With just six words to draw from, one of them empty, the texts repeat
  // lines and have blank ones, and the three sides often share some.
  const int lines = 3 + static_cast<int>(Random() % 7);
  for (int i = 0; i < lines; ++i) text += std::string(words[Random() % 6]) + "\n";
  return text;
}

TEST_F(TTextOutputEditTest, ARandomWalkKeepsEveryRowOnItsLineAndUndoesToTheStart)
{
  // A fixed seed repeats the same walk from run to run, so a failure can be reproduced.
  std::mt19937 random(4242);
  static const char16_t* const texts[] = {u"x", u"y\n", u"\n", u"p\nq", u"r\ns\n"};
  for (int round = 0; round < 16; ++round) {
    const std::string center = TextOutEditRandomText(random);
    Open(TextOutEditRandomText(random), TextOutEditRandomText(random), center);
    CheckRows("start");
    // Holds the start and then one state per undo step; the way back below depends on this
    // pairing.
    std::vector<std::string> states{All()};
    for (int step = 0; step < 25; ++step) {
      // Compared after the edit to see whether it put a step on the stack.
      const std::int32_t done = Stack().Index();
      TTextOutput& out = Out();
      TTextMap& map = Session->GetMap();
      const std::int32_t count = out.RowCount();
      const auto row = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(count));
      // Draws left, right or center, never the output.
      const auto side = static_cast<TFileSide>(random() % 3);
      std::string what;
      switch (random() % 6) {
      case 0:
        what = out.Take(row, side) ? "take" : "";
        break;
      case 1: {
        const std::int32_t last = std::min(count - 1, row + static_cast<std::int32_t>(random() % 3));
        // The second side is always another one: right after left, otherwise left.
        what = out.TakeBoth(row, last, side, side == fsLeft ? fsRight : fsLeft) ? "take both" : "";
        break;
      }
      case 2: {
        const auto col = static_cast<std::int32_t>(random() % 3);
        const char16_t* text = texts[random() % 5];
        what = out.InsertW({row, col}, text) ? "insert col " + std::to_string(col) + " text " +
                                                   std::to_string(std::u16string(text).size())
                                             : "";
        break;
      }
      case 3: {
        const std::int32_t end = std::min(count - 1, row + static_cast<std::int32_t>(random() % 3));
        const auto endCol = static_cast<std::int32_t>(random() % 3);
        // From column 1 to column 0 of the same row is an empty range. Leaving the switch here
        // keeps what empty, so the step is skipped.
        if (end == row && endCol < 1) break;
        what = out.DeleteW({{row, 1}, {end, endCol}}) ? "delete to " + std::to_string(end) + ":" + std::to_string(endCol)
                                                      : "";
        break;
      }
      case 4: {
        const std::int32_t rows = map.Count();
        TFileInIntegerArray starts{0, 0, 0}, stops{0, 0, 0};
        for (TFileInSide s : {fsLeft, fsRight, fsCenter}) {
          starts[s] = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(rows));
          stops[s] = starts[s];
        }
        // Start and stop are equal on each side, but the sides draw separately, so the request
        // often joins rows that lie apart. The result can be null, which is tested before it is
        // moved from.
        std::unique_ptr<TTextMapAlignItem> item = map.AlignCreate(nullptr, starts, stops);
        what = item && map.AlignAdd(std::move(item)) ? "align" : "";
        break;
      }
      default: {
        // Isolating works on map rows, whose count can differ from that of the output rows drawn
        // above.
        const std::int32_t rows = map.Count();
        const auto first = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(rows));
        what = map.Isolate(side, first, std::min(rows - 1, first + 1)) ? "isolate" : "";
      }
      }
      // An edit that found nothing to do made no undo step.
      if (what.empty() || Stack().Index() == done) continue;
      // The new state is not stored yet, so states.back() names the one the edit started from.
      CheckRows("round " + std::to_string(round) + " step " + std::to_string(step) + " " + what + " row " +
                std::to_string(row) + " after " + states.back());
      if (HasFatalFailure()) return;
      states.push_back(All());
    }
    // The condition compares and then lowers i: with three states the body runs for 1 and 0, two
    // undos for two edits, and with the start alone it does not run.
    for (auto i = states.size() - 1; i-- > 0;) {
      ASSERT_TRUE(Stack().GetSuccess(ekUndo));
      ASSERT_EQ(All(), states[i]) << "round " << round << " undo to state " << i;
    }
    EXPECT_FALSE(Stack().GetCan(ekUndo));
  }
}
