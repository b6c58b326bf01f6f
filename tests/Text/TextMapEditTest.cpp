// Edits of the input sides of a text map: tables of (rows and text before,
// edit, rows and text after), each undone and redone; random edit sequences
// on two- and three-way maps keeping the rows in step with the lines; undo
// of everything, also across a swap; the verdict following an edit; the
// edit guards and the clean-up of a compound item that failed.
#include "TextMapEdit.h"

#include "../TestFiles.h"
#include "TextEditTestSupport.h"
#include "TextTestSessions.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtEditStack.h"
#include "VtLineList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

// A three-way comparison whose input sides are editable.
class TTextMapEditThreeSession : public TVtPersistentOf<TTextMapEditThreeSession, TTextSession> {
public:
  // Only declared here; the definition follows the class because VtClassRecInit needs the finished
  // type.
  static const TSessionClassRec ClassRec;
  explicit TTextMapEditThreeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// constinit makes the build fail unless the record is initialised at compile time, so it is ready
// before any dynamic initialiser runs. Listing the centre among the edit sides as well lets the
// random tests draw all three sides for three-way rounds.
constinit const TSessionClassRec TTextMapEditThreeSession::ClassRec{
    VtClassRecInit<TTextMapEditThreeSession>("TTextMapEditThreeSession"),
    TextTestSessionInfo({"texttests.stextmapeditthree", "Test Text Map Edit Three"}, "Test Text Map Edit Three")
        .SetRulesClass(&TTextMergeRules::ClassRec)
        .SetVerb(verbMerge)
        .SetFileSides({fsLeft, fsRight, fsCenter})
        .SetEditSides({fsLeft, fsRight, fsCenter})};

// Sessions over real files, compared by the session's own queued jobs, so
// that editing is allowed as in the application.
class TTextMapEditTest : public ::testing::Test {
protected:
  // Replaces the fixture's session, so references taken from Map() or Stack() before the call are
  // dead afterwards. Each call passes a new number to the helper, which lets one test open many
  // comparisons in the same folder. A null Center means a two-way comparison.
  TTextSession& Open(TSessionClass Class, const std::string& Left, const std::string& Right,
                     const std::string* Center = nullptr)
  {
    Session = TextEditTestOpen(Folder, Class, std::to_string(FCount++), {&Left, &Right, Center, nullptr});
    EXPECT_EQ(Session->JobStatus(), jcsSuccess);
    return *Session;
  }
  TTextSession& Two(const std::string& Left, const std::string& Right)
  {
    return Open(TextCompareSessionClass, Left, Right);
  }
  TTextSession& Three(const std::string& Left, const std::string& Right, const std::string& Center)
  {
    return Open(&TTextMapEditThreeSession::ClassRec, Left, Right, &Center);
  }

  TTextMap& Map() const { return Session->GetMap(); }
  TVtEditStack& Stack() const { return Session->EditStack(); }
  // The order left, right, centre is also the column order of Rows() and the order of the texts in
  // All(), so the expected strings of the tables depend on it. A side without a list is left out,
  // which gives two-way maps two columns.
  std::vector<TFileInSide> Sides() const
  {
    std::vector<TFileInSide> sides;
    for (TFileInSide side : {fsLeft, fsRight, fsCenter})
      if (Map().GetList(side)) sides.push_back(side);
    return sides;
  }

  // The rows as "left,right[,center]" with "-" for no line, joined by " ".
  std::string Rows() const
  {
    // Text ending in a line break has one more, empty, last line, and it gets a row too. "a\nc\n"
    // against "a\nb\nc\n" therefore reads "0,0 -,1 1,2 2,3": b faces a gap, and the final 2,3
    // pairs the two empty last lines.
    std::string text;
    for (std::int32_t r = 0; r < Map().Count(); ++r) {
      if (r > 0) text += ' ';
      bool first = true;
      for (TFileInSide side : Sides()) {
        if (!first) text += ',';
        first = false;
        const std::int32_t line = Map().GetConIndex(side, r);
        text += line < 0 ? "-" : std::to_string(line);
      }
    }
    return text;
  }
  // The text of a side, endings written.
  std::string Text(TFileInSide Side) const { return TextEditTestListText(*Map().GetList(Side)); }
  // Rows and bytes together make one snapshot, so comparing two of these strings notices a wrong
  // alignment as well as a change on a side the test did not mean to touch.
  std::string All() const
  {
    std::string all = Rows();
    for (TFileInSide side : Sides()) all += " | " + Text(side);
    return all;
  }
  // Every side's lines rise from row to row, each line stands in exactly one
  // row, and the end-of-file row is the row of the last line.
  void CheckRows(const std::string& Where) const
  {
    for (TFileInSide side : Sides()) {
      TTextConLineList& list = *Map().GetList(side);
      // next is the line index expected at the next filled row. Demanding equality, not just a
      // rise, catches a skipped line and a repeated one alike.
      std::int32_t next = 0, lastRow = -1;
      for (std::int32_t r = 0; r < Map().Count(); ++r) {
        const std::int32_t line = Map().GetConIndex(side, r);
        if (line < 0) continue;
        // A failed ASSERT leaves only this helper, not the test that called it. Callers that must
        // not go on with broken rows ask HasFatalFailure() afterwards.
        ASSERT_EQ(line, next) << Where << ": side " << +side << " row " << r << " rows " << Rows();
        ++next;
        lastRow = r;
      }
      // The loop alone would accept rows that stop too early; comparing with the list's count
      // catches lines at the end that have no row.
      ASSERT_EQ(next, list.GetCount()) << Where << ": side " << +side << " rows " << Rows();
      ASSERT_EQ(Map().GetEOFRow(side), lastRow) << Where << ": side " << +side << " rows " << Rows();
    }
  }
  void UndoAll()
  {
    while (Stack().GetCan(ekUndo)) ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  }
  void RedoAll()
  {
    while (Stack().GetCan(ekRedo)) ASSERT_TRUE(Stack().GetSuccess(ekRedo));
  }

  // Declared before Session and so destroyed after it: the session is gone before the folder it
  // was opened from.
  TTestFolder Folder;
  std::unique_ptr<TTextSession> Session;

private:
  int FCount = 0;
};

// ---------------------------------------------------------------------------
// Tables

TEST_F(TTextMapEditTest, EditsOfTwoWayRowsUndoAndRedo)
{
  // Edit positions are {map row, column}, not line numbers. Rows count from 0 and columns from 1:
  // inserting X at {0, 2} in "abc" gives "aXbc". The end of a deleted range is inclusive, so {{0,
  // 2}, {1, 1}} on "ab\ncd\n" takes b, the break and c, leaving "ad\n". An end column of 0 stops
  // before that row's first character, so {{1, 1}, {2, 0}} removes the line of row 1 with its
  // break.
  struct TCase {
    const char* Name;
    const char* Left;
    const char* Right;
    const char* RowsBefore;
    std::function<void(TTextMap&)> Edit;
    const char* RowsAfter;
    const char* LeftAfter;
  } cases[] = {
      {"typing a line into a gap fills the row", "a\nc\n", "a\nb\nc\n", "0,0 -,1 1,2 2,3",
       [](TTextMap& M) { M.InsertW(fsLeft, {1, 1}, u"b"); }, "0,0 1,1 2,2 3,3", "a\nb\nc\n"},
      {"three lines pasted into a one-line gap", "a\nc\n", "a\nb\nc\n", "0,0 -,1 1,2 2,3",
       [](TTextMap& M) { M.InsertW(fsLeft, {1, 1}, u"x\ny\nz\n"); }, "0,0 1,1 2,- 3,- 4,2 5,3", "a\nx\ny\nz\nc\n"},
      {"deleting a line that shares its row leaves a gap", "a\nb\nc\n", "a\nx\nc\n", "0,0 1,1 2,2 3,3",
       [](TTextMap& M) { M.DeleteW(fsLeft, {{1, 1}, {2, 0}}); }, "0,0 -,1 1,2 2,3", "a\nc\n"},
      {"deleting a line alone on its row removes the row", "a\nb\nc\n", "a\nc\n", "0,0 1,- 2,1 3,2",
       [](TTextMap& M) { M.DeleteW(fsLeft, {{1, 1}, {2, 0}}); }, "0,0 1,1 2,2", "a\nc\n"},
      {"typing below an unended last line ends it first", "a\nb", "a\nb\nc\n", "0,0 1,1 -,2 -,3",
       [](TTextMap& M) { M.InsertW(fsLeft, {2, 1}, u"c"); }, "0,0 1,1 2,2 -,3", "a\nb\nc"},
      {"text with a break typed into the empty last line is the file's new end, byte for byte", "a\nb\n",
       "a\nb\nc\nd\n", "0,0 1,1 2,2 -,3 -,4", [](TTextMap& M) {
         // The insert starts on row 2 and its one break moves the end down to row 3, where column
         // 2 is the place behind a single character.
         TVtInteger2Pos end;
         M.InsertW(fsLeft, {2, 1}, u"x\ny", &end);
         EXPECT_EQ(end.Line, 3);  // after the y
         EXPECT_EQ(end.Col, 2);
       },
       "0,0 1,1 2,2 3,3 -,4", "a\nb\nx\ny"},
      {"more lines typed into the empty last line than rows below it", "a\n", "a\nb\n", "0,0 1,1 -,2",
       [](TTextMap& M) { M.InsertW(fsLeft, {1, 1}, u"x\ny\nz"); }, "0,0 1,1 2,2 3,-", "a\nx\ny\nz"},
      {"typing inside a line changes only that row", "abc\n", "abc\n", "0,0 1,1",
       [](TTextMap& M) { M.InsertW(fsLeft, {0, 2}, u"X"); }, "0,0 1,1", "aXbc\n"},
      {"a split line's tail gets a row; the other side's empty last line floats up", "ab\n", "ab\n", "0,0 1,1",
       [](TTextMap& M) { M.InsertW(fsLeft, {0, 2}, u"\n"); }, "0,0 1,1 2,-", "a\nb\n"},
      {"a line break before a gap fills it", "ab\nc\n", "a\nb\nc\n", "0,0 -,1 1,2 2,3",
       [](TTextMap& M) { M.InsertW(fsLeft, {0, 2}, u"\n"); }, "0,0 1,1 2,2 3,3", "a\nb\nc\n"},
      {"joining two lines leaves a gap the empty last line closes", "ab\ncd\n", "ab\ncd\n", "0,0 1,1 2,2",
       [](TTextMap& M) { M.DeleteW(fsLeft, {{0, 2}, {1, 1}}); }, "0,0 1,1 -,2", "ad\n"},
      {"deleting across a gap skips it", "a\nc\nd\n", "a\nb\nc\nd\n", "0,0 -,1 1,2 2,3 3,4",
       [](TTextMap& M) { M.DeleteW(fsLeft, {{0, 1}, {3, 0}}); }, "-,0 -,1 -,2 0,3 1,4", "d\n"},
      {"the last right line removed takes its empty rows", "a\n", "a\nb\n", "0,0 1,1 -,2",
       [](TTextMap& M) { M.DeleteW(fsRight, {{1, 1}, {2, 0}}); }, "0,0 1,1", "a\n"},
      {"copying a line to the other side", "a\nx\nc\n", "a\nb\nc\n", "0,0 1,1 2,2 3,3",
       [](TTextMap& M) { M.CopyToSide(fsRight, fsLeft, 1); }, "0,0 1,1 2,2 3,3", "a\nb\nc\n"},
      {"copying an unended last line removes the target's break", "a\nb\n", "a\nb", "0,0 1,1 2,-",
       [](TTextMap& M) { M.CopyToSide(fsRight, fsLeft, 1); }, "0,0 1,1", "a\nb"},
  };
  for (const TCase& c : cases) {
    // A new session per case starts with an empty undo stack; the check below that one undo
    // exhausts it relies on that.
    Two(c.Left, c.Right);
    CheckRows(c.Name);
    // Fatal, because the edit addresses rows: with another alignment the same position would hit a
    // different line and the later checks would mean nothing.
    ASSERT_EQ(Rows(), c.RowsBefore) << c.Name;
    const std::string before = All();
    c.Edit(Map());
    CheckRows(c.Name);
    EXPECT_EQ(Rows(), c.RowsAfter) << c.Name;
    EXPECT_EQ(Text(fsLeft), c.LeftAfter) << c.Name;
    // Taken before the undo, so that the redo is compared with what the edit itself produced, the
    // right side included, which the table does not spell out.
    const std::string after = All();
    // One user action is one undo step.
    ASSERT_TRUE(Stack().GetCan(ekUndo)) << c.Name;
    ASSERT_TRUE(Stack().GetSuccess(ekUndo));
    EXPECT_FALSE(Stack().GetCan(ekUndo)) << c.Name;
    CheckRows(c.Name);
    EXPECT_EQ(All(), before) << c.Name;
    ASSERT_TRUE(Stack().GetSuccess(ekRedo));
    CheckRows(c.Name);
    EXPECT_EQ(All(), after) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Random edit sequences

// A random text of short lines from a small alphabet, so that the sides
// share lines and differ in places; sometimes without a final line break.
std::string TextMapEditRandomText(std::mt19937& Random)
{
  static const char* const words[] = {"a", "b", "c", "d", "ab", ""};
  std::string text;
  // Gives 3 to 10 lines, before the possible unended one.
  const int lines = 3 + static_cast<int>(Random() % 8);
  for (int i = 0; i < lines; ++i) text += std::string(words[Random() % 6]) + "\n";
  if (Random() % 4 == 0) text += "tail";
  return text;
}

// One random edit on a random editable side; answers a description, empty
// when it made no edit (no undo step).
std::string TextMapEditRandomStep(TTextMap& Map, std::mt19937& Random, const std::vector<TFileInSide>& Sides)
{
  // The texts cover a piece without a break, pieces ending in one, a break in the middle and
  // breaks alone, since each of these changes the number of rows in a different way.
  static const char16_t* const texts[] = {u"x", u"y\n", u"\n", u"p\nq", u"r\ns\n", u"a\n", u"\n\n"};
  const TFileInSide side = Sides[Random() % Sides.size()];
  // Must be at least 1, as it is the divisor of the row draw.
  const std::int32_t count = Map.Count();
  const auto row = static_cast<std::int32_t>(Random() % static_cast<std::uint32_t>(count));
  // Draws 0 to 3, while the generated words have at most four characters and some none. Inserts
  // therefore also land before column 1, past the end of a line and on gap rows.
  const auto col = static_cast<std::int32_t>(Random() % 4);
  std::string what = "side " + std::to_string(side) + " ";
  // Two labels each for insert and delete give them two fifths of the draws; the copy gets the
  // remaining fifth.
  switch (Random() % 5) {
  case 0:
  case 1: {
    const char16_t* text = texts[Random() % 7];
    Map.InsertW(side, {row, col}, text);
    return what + "insert at " + std::to_string(row) + ":" + std::to_string(col);
  }
  case 2:
  case 3: {
    // The range reaches at most two rows further down and is cut at the last row: with 5 rows, a
    // start on row 4 can only end on row 4.
    const auto end = std::min<std::int32_t>(count - 1, row + static_cast<std::int32_t>(Random() % 3));
    const auto endCol = static_cast<std::int32_t>(Random() % 3);
    const std::int32_t startCol = std::max(col, 1);
    // With an inclusive end, a range on one row is empty once the end column lies before the
    // start: start 3 and end 2 enclose nothing, while 3 to 3 is one character.
    if (end == row && endCol < startCol) return {};
    Map.DeleteW(side, {{row, startCol}, {end, endCol}});
    return what + "delete " + std::to_string(row) + ":" + std::to_string(startCol) + "-" + std::to_string(end) + ":" +
           std::to_string(endCol);
  }
  default: {
    const TFileInSide from = Sides[Random() % Sides.size()];
    // Source and target were drawn independently and can be the same side, which leaves nothing to
    // copy.
    if (from == side) return {};
    Map.CopyToSide(from, side, row);
    // The result of the copy is not looked at, as with the insert and the delete. A description
    // therefore only says what was tried; callers that count steps compare the undo stack's index
    // before and after.
    return what + "copy from " + std::to_string(from) + " row " + std::to_string(row);
  }
  }
}

TEST_F(TTextMapEditTest, RandomEditsKeepRowsAndLinesInStepAndUndoToTheStart)
{
  // A fixed seed makes the same build repeat the same texts and edits, so the round and step named
  // in a failure can be reached again.
  std::mt19937 random(20261218);
  for (int round = 0; round < 24; ++round) {
    // Even rounds are two-way and odd ones three-way, twelve of each.
    const bool three = round % 2 == 1;
    if (three)
      Three(TextMapEditRandomText(random), TextMapEditRandomText(random), TextMapEditRandomText(random));
    else
      Two(TextMapEditRandomText(random), TextMapEditRandomText(random));
    std::vector<TFileInSide> sides;
    for (TFileInSide side : Sides())
      if (Session->GetEditAllowed(side)) sides.push_back(side);
    // With a single editable side the copy branch could never find a different source.
    ASSERT_GE(sides.size(), 2u);
    CheckRows("start");
    const TFileCompareStatus status = Session->GetCompareStatus2();
    // states[0] is the untouched start and states[i] the state before steps[i], so states stays
    // one entry longer than steps. The undo loop depends on this pairing, which is why both are
    // extended together.
    std::vector<std::string> states{All()}, steps;
    for (int step = 0; step < 30; ++step) {
      // The index moves when an edit puts a step on the stack. An unchanged index after the call
      // therefore marks an edit that changed nothing, and recording it would shift the states
      // against the undo steps.
      const std::int32_t done = Stack().Index();
      std::string step_ = TextMapEditRandomStep(Map(), random, sides);
      // An edit that found nothing to do made no undo step.
      if (step_.empty() || Stack().Index() == done) continue;
      steps.push_back(step_);
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step) + " " + steps.back();
      CheckRows(where);
      // Ends the test at the first broken step; further edits on rows out of step would only bury
      // the cause.
      if (HasFatalFailure()) return;
      states.push_back(All());
    }
    // Each undo step restores the state before its edit, rows and bytes.
    for (auto i = steps.size(); i-- > 0;) {
      // One undo per recorded step, newest first. If an edit had made two steps, the state
      // comparison below would fail at that edit and not only at the end.
      ASSERT_TRUE(Stack().GetSuccess(ekUndo));
      CheckRows("undo " + steps[i]);
      ASSERT_EQ(All(), states[i]) << "round " << round << " undo of " << steps[i];
    }
    EXPECT_FALSE(Stack().GetCan(ekUndo));
    // The verdict must come back with the text. The unary plus turns the enum into a number for
    // comparing and printing.
    EXPECT_EQ(+Session->GetCompareStatus2(), +status);
    RedoAll();
    CheckRows("redo");
    EXPECT_EQ(All(), states.back()) << "round " << round;
  }
}

TEST_F(TTextMapEditTest, UndoingEverythingAcrossASwapRestoresTheSwappedRows)
{
  std::mt19937 random(7);
  for (int round = 0; round < 6; ++round) {
    Two(TextMapEditRandomText(random), TextMapEditRandomText(random));
    // These are the texts before any edit; after the swap and the full undo they are expected on
    // the opposite sides.
    const std::string left = Text(fsLeft), right = Text(fsRight);
    const std::string rows = Rows();
    for (int step = 0; step < 10; ++step) TextMapEditRandomStep(Map(), random, {fsLeft, fsRight});
    Session->Swap();
    // The swap must keep the undo history. It is no step that undo reverts, as the final texts
    // show, so edits made before it are taken back on the exchanged sides.
    ASSERT_TRUE(Stack().GetCan(ekUndo));
    // Edits are refused while the jobs have not succeeded, so without this check the second batch
    // could pass without editing anything.
    ASSERT_EQ(Session->JobStatus(), jcsSuccess);
    for (int step = 0; step < 10; ++step) {
      TextMapEditRandomStep(Map(), random, {fsLeft, fsRight});
      CheckRows("after swap");
    }
    UndoAll();
    CheckRows("undone");
    EXPECT_EQ(Text(fsLeft), right);
    EXPECT_EQ(Text(fsRight), left);
    // The rows are the first ones with left and right exchanged.
    std::string swapped;
    for (std::size_t i = 0; i < rows.size();) {
      // On the last row find() answers npos and min() cuts it to the string's length. For "0,0
      // -,1" the second pass has i = 4, comma = 5 and space = 7, and "-,1" becomes "1,-".
      const std::size_t comma = rows.find(',', i), space = std::min(rows.find(' ', comma), rows.size());
      if (!swapped.empty()) swapped += ' ';
      swapped += rows.substr(comma + 1, space - comma - 1) + "," + rows.substr(i, comma - i);
      i = space + 1;
    }
    EXPECT_EQ(Rows(), swapped);
  }
}

// ---------------------------------------------------------------------------
// Copies, endings, marks, verdict

TEST_F(TTextMapEditTest, CopyToSideFollowsTheEndingRule)
{
  // Row is the map row copied from right to left. The target's own break depends on what follows:
  // an unended x over b turns "a\nb\n" into "a\nx", but "a\nb\nc\n" into "a\nx\nc\n", since losing
  // the break there would join x and c.
  struct TCase {
    const char* Name;
    bool CompareEndings;
    const char* Left;
    const char* Right;
    std::int32_t Row;
    const char* LeftAfter;
  } cases[] = {
      {"endings not compared: the target keeps its CRLF", false, "a\r\nb\r\nc\r\n", "a\nx\nc\n", 1, "a\r\nx\r\nc\r\n"},
      {"endings compared: the source's LF is copied", true, "a\r\nb\r\nc\r\n", "a\nx\nc\n", 1, "a\r\nx\nc\r\n"},
      {"an unended source onto a line before the empty last one", false, "a\nb\n", "a\nx", 1, "a\nx"},
      {"an unended source onto a line with real lines after it", false, "a\nb\nc\n", "a\nx", 1, "a\nx\nc\n"},
      {"an ended source onto the unended last line", false, "a\nb", "a\nx\n", 1, "a\nx\n"},
  };
  for (const TCase& c : cases) {
    Two(c.Left, c.Right);
    if (c.CompareEndings) {
      // The new rule takes effect through queued work, so the test waits for it before copying.
      // The snapshot below comes after that, as the comparison under the new rule belongs to the
      // state that undo must restore.
      Session->GetRules().SetCompareEndings(true);
      Session->ProcessChanges();
      Session->ChangesContext()->WaitFor();
    }
    const std::string before = All();
    ASSERT_TRUE(Map().CopyToSide(fsRight, fsLeft, c.Row)) << c.Name;
    CheckRows(c.Name);
    EXPECT_EQ(Text(fsLeft), c.LeftAfter) << c.Name;
    ASSERT_TRUE(Stack().GetSuccess(ekUndo));
    EXPECT_FALSE(Stack().GetCan(ekUndo)) << c.Name;
    EXPECT_EQ(All(), before) << c.Name;
  }
}

TEST_F(TTextMapEditTest, AnEditThatMakesTheSidesEqualUpdatesTheVerdict)
{
  // Row 1 is the only difference, so one copy is enough to turn the verdict.
  Two("a\nb\nc\n", "a\nx\nc\n");
  ASSERT_EQ(+Session->GetCompareStatus2(), +fcsSigMod);
  int notices = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&notices};
  // Attached after the session was opened, so the count covers only the edit and its undo, with
  // one notice expected for each.
  Session->OnCompareInfoChanged = VtMethod<&TCounter::Changed>(&counter);
  ASSERT_TRUE(Map().CopyToSide(fsRight, fsLeft, 1));
  EXPECT_EQ(+Session->GetCompareStatus2(), +fcsNoMod);
  EXPECT_EQ(Map().GetMod(1, false), modNo);
  EXPECT_EQ(notices, 1);
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_EQ(+Session->GetCompareStatus2(), +fcsSigMod);
  EXPECT_EQ(notices, 2);
  // The session belongs to the fixture and outlives the local counter; a later notice would
  // otherwise call into a dead object.
  Session->OnCompareInfoChanged = {};
}

TEST_F(TTextMapEditTest, EndingStyleOfASideIsOneStep)
{
  // Two lines change their ending, yet one undo has to bring both back. The unended c must stay
  // unended.
  Two("a\r\nb\r\nc", "a\nb\nc");
  const std::string before = All();
  ASSERT_TRUE(Map().ModifyEndingStyle(fsLeft, lesUnix));
  EXPECT_EQ(Text(fsLeft), "a\nb\nc");
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_FALSE(Stack().GetCan(ekUndo));
  EXPECT_EQ(All(), before);
}

TEST_F(TTextMapEditTest, MarkingAConflictClearsTheIgnoredMark)
{
  Two("a\nb\n", "a\nx\n");
  EXPECT_TRUE(Map().ModifyIsIgnored(1, true));
  // The result tells whether the mark changed, not whether the row is marked now.
  EXPECT_FALSE(Map().ModifyIsIgnored(1, true));  // no change
  EXPECT_TRUE(Map().GetIgnored(1));
  EXPECT_TRUE(Map().ModifyIsConflict(1, true));
  EXPECT_FALSE(Map().GetIgnored(1));
  EXPECT_TRUE(Map().GetConflict(1, false));
  EXPECT_TRUE(Map().GetConflict(1, true));
  // Marks are no undo steps.
  EXPECT_FALSE(Stack().GetCan(ekUndo));
}

// ---------------------------------------------------------------------------
// Guards and failures

TEST_F(TTextMapEditTest, EditsAreRefusedWhereTheSessionAllowsNone)
{
  // The right side of a text edit session is read-only.
  Open(TextEditSessionClass, "a\nb\n", "a\nx\n");
  // Each refused call must answer false and leave rows, text and undo stack as they were.
  const std::string before = All();
  EXPECT_FALSE(Map().InsertW(fsRight, {0, 1}, u"z"));
  EXPECT_FALSE(Map().DeleteW(fsRight, {{0, 1}, {1, 0}}));
  EXPECT_FALSE(Map().CopyToSide(fsLeft, fsRight, 1));
  EXPECT_FALSE(Map().ModifyEndingStyle(fsRight, lesWindows));
  EXPECT_EQ(All(), before);
  EXPECT_FALSE(Stack().GetCan(ekUndo));
  // The insert that was refused on the right works on the left, so the refusals come from the side
  // and not from the arguments.
  EXPECT_TRUE(Map().InsertW(fsLeft, {0, 1}, u"z"));
  // Before the jobs succeeded nothing is edited, marks included.
  std::unique_ptr<TSession> made = TextCompareSessionClass->CreateSession();
  auto& fresh = static_cast<TTextSession&>(*made);
  // Gives the map a row without running any job, so the calls below are not refused merely for
  // want of a row 0.
  fresh.GetMap().InsertEx(0, 1);
  EXPECT_FALSE(fresh.GetMap().InsertW(fsLeft, {0, 1}, u"z"));
  EXPECT_FALSE(fresh.GetMap().ModifyIsIgnored(0, true));
  EXPECT_FALSE(fresh.EditStack().GetCan(ekUndo));
}

// An item whose first run fails.
class TTextMapEditTestFailingItem : public TVtEditParentItem {
public:
  // Throws for whichever kind it is asked to run, so the failure does not depend on how the
  // builder calls it.
  void Edit(TVtEditKind) override { throw std::runtime_error("refused"); }
};

// The compound joins a change of the lines with the matching change of the rows. Breaking "abc" at
// column 2 adds a left line, and the map item adds the row for it. If one of the two survived the
// failure of the third item, rows and lines would be out of step. The builder lives inside the
// EXPECT_THROW block, so it is already destroyed when the state is checked.
TEST_F(TTextMapEditTest, ACompoundThatFailsWhileAssembledTakesBackWhatItDid)
{
  Two("abc\ndef\n", "abc\ndef\n");
  const std::string before = All();
  TTextConLineList& list = *Map().GetList(fsLeft);
  EXPECT_THROW(
      {
        TTextMapEditBuilder builder(Stack());
        builder.SetChild(list.InsertWCreate({0, 2}, list.StrWToLines(u"X\nY")));
        builder.Add(std::make_unique<TTextMapInsertItem>(Map(), 1, fsLeft, TTextAlignItems{{1, alignItem}}));
        builder.Add(std::make_unique<TTextMapEditTestFailingItem>());
        builder.Push();
      },
      std::runtime_error);
  EXPECT_EQ(All(), before);
  EXPECT_FALSE(Stack().GetCan(ekUndo));
  // GetCan() speaks only about undo; the item count also shows that no unfinished compound stays
  // on the stack.
  EXPECT_EQ(Stack().ItemCount(), 0);
}

// ---------------------------------------------------------------------------
// Manual alignment and isolation

TEST_F(TTextMapEditTest, LinesAlreadySideBySideCannotBeAligned)
{
  Two("a\nb\nc\n", "a\nb\nc\n");
  // The arrays are indexed by side and hold map rows, with inclusive stops; the third entry is the
  // centre, which a two-way map does not have.
  TFileInIntegerArray starts{1, 1, 0}, stops{1, 1, 0};
  EXPECT_FALSE(Map().CanAlign(starts, stops));
  EXPECT_EQ(Map().AlignCreate(nullptr, starts, stops), nullptr);
  // A range of a side starting on a gap moves down to its first line.
  Two("a\nc\n", "a\nb\nc\n");
  ASSERT_EQ(Rows(), "0,0 -,1 1,2 2,3");
  // CanAlign writes its adjusted ranges back into the arguments. Left row 1 is a gap, so the range
  // 1 to 2 shrinks to row 2. The right range is row 2 as well, so both lines already share a row
  // and the answer is no.
  starts = {1, 2, 0};
  stops = {2, 2, 0};
  EXPECT_FALSE(Map().CanAlign(starts, stops));
  EXPECT_EQ(starts[fsLeft], 2);
  EXPECT_EQ(stops[fsLeft], 2);
}

TEST_F(TTextMapEditTest, AligningTwoLinesPutsThemOnOneRowAsOneStep)
{
  struct TCase {
    const char* Name;
    const char* Left;
    const char* Right;
    // Empty braces are arrays of zeros, which the loop reads as "look the rows up", so a case
    // cannot ask for row 0 on both sides explicitly.
    TFileInIntegerArray Starts, Stops;  // none: the rows of the two lines
    std::int32_t LeftLine, RightLine;   // to share a row afterwards
  } cases[] = {
      {"a moved line", "p\nq\nr\ns\n", "q\nr\ns\np\n", {}, {}, 0, 3},
      {"a line with one across a gap", "a\nb\nc\n", "a\nx\ny\nb\nc\n", {}, {}, 1, 1},
      {"ranges of several rows", "a\nb\nc\nd\n", "x\nb\nc\ny\nd\n", {1, 1, 0}, {2, 3, 0}, 1, 1},
  };
  for (const TCase& c : cases) {
    Two(c.Left, c.Right);
    const std::string before = All();
    TFileInIntegerArray starts = c.Starts, stops = c.Stops;
    if (starts == TFileInIntegerArray{}) {
      // Single lines: the rows holding them.
      ASSERT_TRUE(Map().Find(fsLeft, c.LeftLine, starts[fsLeft]));
      ASSERT_TRUE(Map().Find(fsRight, c.RightLine, starts[fsRight]));
      // Copied after both lookups, which makes each range exactly one row long.
      stops = starts;
    }
    std::unique_ptr<TTextMapAlignItem> item = Map().AlignCreate(nullptr, starts, stops);
    ASSERT_NE(item, nullptr) << c.Name;
    EXPECT_EQ(All(), before) << c.Name << ": nothing changes before the item runs";
    // Hands the item over to be run and recorded as an undo step; the local pointer is empty
    // afterwards.
    ASSERT_TRUE(Map().AlignAdd(std::move(item)));
    CheckRows(c.Name);
    std::int32_t row = 0;
    // Looked up again because aligning inserts and removes rows, so the row found before the edit
    // may now hold another line.
    ASSERT_TRUE(Map().Find(fsLeft, c.LeftLine, row));
    EXPECT_EQ(Map().GetConIndex(fsRight, row), c.RightLine) << c.Name << ": " << Rows();
    const std::string after = All();
    ASSERT_TRUE(Stack().GetSuccess(ekUndo));
    EXPECT_FALSE(Stack().GetCan(ekUndo)) << c.Name;
    CheckRows(c.Name);
    EXPECT_EQ(All(), before) << c.Name;
    ASSERT_TRUE(Stack().GetSuccess(ekRedo));
    EXPECT_EQ(All(), after) << c.Name;
  }
}

// The window after an aligned row: ten rows, then until a run of rows the
// same on both sides weighs more than 499 (an important line of weight 0
// counts 70: eight of them make 560, seven 490).
TEST_F(TTextMapEditTest, TheRealignmentWindowEndsBeforeAHeavyRunOfSameRows)
{
  // The running number makes the lines within a block distinct, and different prefixes on the two
  // sides make the blocks differ: lines("l", 2) is "l0\nl1\n".
  auto lines = [](const std::string& Prefix, int N) {
    std::string text;
    for (int i = 0; i < N; ++i) text += Prefix + std::to_string(i) + "\n";
    return text;
  };
  // Row 0 aligned; rows 1 to 10 differ; then the runs.
  const std::string head = "top\n";
  {
    Two(head + lines("l", 10) + lines("same", 8) + "tail\n", head + lines("r", 10) + lines("same", 8) + "tail\n");
    // Confirms the layout the expected number rests on: row 0 is the head, rows 1 to 10 differ and
    // row 11 is the first of the same rows. Eight of them weigh 560, so the window ends just
    // before, on row 10.
    ASSERT_EQ(Map().GetLeftToRightDiff(11), diffNo);
    EXPECT_EQ(TextMapAlignWindowEnd(Map(), 0), 10);
  }
  {
    // Seven same rows (490), a difference, then eight: the scan goes on past
    // the seven and stops before the eight.
    Two(head + lines("l", 10) + lines("same", 7) + "dl\n" + lines("more", 8),
        head + lines("r", 10) + lines("same", 7) + "dr\n" + lines("more", 8));
    // The head, ten different rows and seven same ones fill rows 0 to 17, which puts the dl/dr
    // pair on row 18. The run starting on row 19 is heavy enough, so 18 is the last row of the
    // window.
    ASSERT_EQ(Map().GetLeftToRightDiff(18), diffSig);
    EXPECT_EQ(TextMapAlignWindowEnd(Map(), 0), 18);
  }
  {
    // No run gets that heavy: the window runs to the last row.
    Two(head + lines("l", 10) + lines("same", 7), head + lines("r", 10) + lines("same", 7));
    EXPECT_EQ(TextMapAlignWindowEnd(Map(), 0), Map().Count() - 1);
  }
}

TEST_F(TTextMapEditTest, IsolatedLinesGetRowsOfTheirOwn)
{
  Two("a\nb\nc\n", "a\nx\nc\n");
  ASSERT_EQ(Rows(), "0,0 1,1 2,2 3,3");
  // A last row before the first is an empty range, with nothing to isolate.
  EXPECT_FALSE(Map().CanIsolate(fsLeft, 0, -1));
  EXPECT_TRUE(Map().CanIsolate(fsLeft, 1, 1));
  const std::string before = All();
  ASSERT_TRUE(Map().Isolate(fsLeft, 1, 1));
  CheckRows("isolate");
  // The shared row 1,1 splits into 1,- and -,1, and the rows below move down by one without
  // changing their pairs.
  EXPECT_EQ(Rows(), "0,0 1,- -,1 2,2 3,3");
  // A line alone on its row is isolated already.
  EXPECT_FALSE(Map().CanIsolate(fsLeft, 1, 1));
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_EQ(All(), before);
}

TEST_F(TTextMapEditTest, RandomEditsWithManualAlignmentKeepTheRows)
{
  std::mt19937 random(99);
  for (int round = 0; round < 16; ++round) {
    const bool three = round % 2 == 1;
    if (three)
      Three(TextMapEditRandomText(random), TextMapEditRandomText(random), TextMapEditRandomText(random));
    else
      Two(TextMapEditRandomText(random), TextMapEditRandomText(random));
    const std::vector<TFileInSide> sides = Sides();
    std::vector<std::string> states{All()};
    for (int step = 0; step < 30; ++step) {
      const std::int32_t done = Stack().Index();
      std::string what;
      // Read anew in each step, since the step before may have added or removed rows; row()
      // captures it by reference.
      const std::int32_t count = Map().Count();
      auto row = [&] { return static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(count)); };
      switch (random() % 3) {
      case 0: {
        TFileInIntegerArray starts{0, 0, 0}, stops{0, 0, 0};
        for (TFileInSide side : sides) {
          // Each side draws its range independently, so ranges may cross, start on gaps or already
          // lie side by side.
          starts[side] = row();
          stops[side] = std::min(count - 1, starts[side] + static_cast<std::int32_t>(random() % 3));
        }
        // Written before the alignment runs, so a failure message shows the rows it started from.
        what = "align " + Rows() + " starts";
        for (TFileInSide side : sides) what += " " + std::to_string(starts[side]) + "-" + std::to_string(stops[side]);
        std::unique_ptr<TTextMapAlignItem> item = Map().AlignCreate(nullptr, starts, stops);
        // A null item means there was nothing to align and must not be passed on. Clearing the
        // text marks the step as not made.
        if (!item || !Map().AlignAdd(std::move(item))) what.clear();
        break;
      }
      case 1: {
        const TFileInSide side = sides[random() % sides.size()];
        const std::int32_t first = row(), last = std::min(count - 1, first + static_cast<std::int32_t>(random() % 3));
        what = Map().Isolate(side, first, last) ? "isolate" : "";
        break;
      }
      default:
        what = TextMapEditRandomStep(Map(), random, sides);
      }
      // Both signs are needed: the description is empty for refused alignments and isolations,
      // while a random edit that changed nothing can still describe itself and shows only in the
      // index.
      if (what.empty() || Stack().Index() == done) continue;
      CheckRows("round " + std::to_string(round) + " step " + std::to_string(step) + " " + what);
      if (HasFatalFailure()) return;
      states.push_back(All());
    }
    // The last state is the current one, so the loop begins with the one before it: with three
    // states i takes 1 and then 0. If no step was recorded, the body does not run.
    for (auto i = states.size() - 1; i-- > 0;) {
      ASSERT_TRUE(Stack().GetSuccess(ekUndo));
      ASSERT_EQ(All(), states[i]) << "round " << round << " undo to state " << i;
    }
    EXPECT_FALSE(Stack().GetCan(ekUndo));
  }
}
