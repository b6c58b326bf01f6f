// Edits of hex sessions on real files: typing, inserting, deleting, copying
// to the other side, each one undo step that takes back bytes and rows
// together; random edit sequences against a plain byte model; a content edit
// that fails midway; the edit state; saving an edited side.
#include "HexTestSupport.h"

#include "HexContent.h"
#include "HexRules.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace {

TVtBytes B(const std::string& Text) { return TVtBytes(Text.begin(), Text.end()); }

// One user edit as the tests give it.
struct THexEditOp {
  enum TKind : std::uint8_t { Insert, Delete, Modify, CopyToSide } Kind;
  TFile2Side Side;
  std::int64_t Row;
  std::int64_t Last = 0;  // Delete: the last row
  TVtBytes Bytes;         // Insert: the bytes; Modify: one byte
};

class THexEditTest : public THexTest {
protected:
  std::unique_ptr<THexSession> Session;
  std::string LeftSpec, RightSpec;
  // What each side's bytes must be.
  std::array<TVtBytes, 2> Model;
  std::array<TVtBytes, 2> Original;

  void Open(const TVtBytes& Left, const TVtBytes& Right, THexAlignKind Kind = alignComplete)
  {
    Model = Original = {Left, Right};
    LeftSpec = File("left.bin", Left);
    RightSpec = File("right.bin", Right);
    Session = Create(LeftSpec, RightSpec, Kind);
    ASSERT_EQ(Run(*Session), jcsSuccess);
  }
  THexMap& Map() const { return Session->GetMap(); }
  THexContent& Con(TFile2Side Side) const { return *Session->GetCon(Side); }
  TVtEditStack& Stack() const { return Session->EditStack(); }

  // Side's bytes in the rows before Row.
  std::int64_t Before(TFile2Side Side, std::int64_t Row) const
  {
    std::int64_t n = 0;
    for (std::int64_t i = 0; i < Row; ++i) n += Map().GetExists(Side, i);
    return n;
  }

  // Performs Op on the session and on the model.
  void Apply(const THexEditOp& Op)
  {
    const std::scoped_lock lock(Session->LockObject());
    TVtBytes& model = Model[Op.Side];
    const auto other = File2OtherSide[Op.Side];
    const std::int64_t pos = Before(Op.Side, Op.Row);
    switch (Op.Kind) {
    case THexEditOp::Insert:
      model.insert(model.begin() + pos, Op.Bytes.begin(), Op.Bytes.end());
      Map().Insert(Op.Side, Op.Row, Op.Bytes);
      break;
    case THexEditOp::Delete: {
      const std::int64_t n = Before(Op.Side, Op.Last + 1) - pos;
      model.erase(model.begin() + pos, model.begin() + pos + n);
      Map().Delete(Op.Side, Op.Row, Op.Last);
      break;
    }
    case THexEditOp::Modify:
      model[static_cast<std::size_t>(pos)] = Op.Bytes[0];
      Map().Modify(Op.Side, Op.Row, Op.Bytes[0]);
      break;
    case THexEditOp::CopyToSide:
      if (!Map().GetExists(other, Op.Row)) model.erase(model.begin() + pos);
      else if (!Map().GetExists(Op.Side, Op.Row)) model.insert(model.begin() + pos, Map().GetBytes(other, Op.Row));
      else model[static_cast<std::size_t>(pos)] = Map().GetBytes(other, Op.Row);
      Map().CopyToSide(Op.Side, Op.Row);
      break;
    }
  }

  // Each side's bytes equal Expected, read from the content and from the
  // rows; every row's kind fits its bytes; the ends of file are the last
  // rows holding each side's byte.
  void ExpectBytes(const std::array<TVtBytes, 2>& Expected, const std::string& Where) const
  {
    SCOPED_TRACE(Where);
    const std::scoped_lock lock(Session->LockObject());
    std::array<TVtBytes, 2> rows;
    std::array<std::int64_t, 2> eof{-1, -1};
    std::int64_t count = 0;
    for (const THexMapRangeEx& run : Runs(Map())) {
      ASSERT_GT(run.Count, 0);
      count += run.Count;
    }
    ASSERT_EQ(count, Map().Count());
    for (std::int64_t i = 0; i < Map().Count(); ++i) {
      const TFile1Mod mod = Map().GetMod(i);
      for (const TFile2Side side : {fsLeft, fsRight})
        if (Map().GetExists(side, i)) {
          rows[side].push_back(Map().GetBytes(side, i));
          eof[side] = i;
        }
      if (mod == modNo) {
        ASSERT_EQ(Map().GetBytes(fsLeft, i), Map().GetBytes(fsRight, i)) << "row " << i;
      }
      if (mod == modSigDiff) {
        ASSERT_NE(Map().GetBytes(fsLeft, i), Map().GetBytes(fsRight, i)) << "row " << i;
      }
    }
    for (const TFile2Side side : {fsLeft, fsRight}) {
      EXPECT_EQ(Con(side).Fetch(0, Con(side).Count() - 1), Expected[side]) << "side " << side;
      EXPECT_EQ(rows[side], Expected[side]) << "side " << side;
      EXPECT_EQ(Map().GetEOF(side), eof[side]) << "side " << side;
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
};

using TRuns = std::vector<THexMapRangeEx>;

// ---------------------------------------------------------------------------
// The edits

// Each case: two files, the edits, the rows after them; then every edit is
// one undo step, undoing all gives the files back (unedited, nothing to
// save) and redoing all the edited bytes again.
TEST_F(THexEditTest, EditsChangeBytesAndRowsTogetherAndUndoAsOneStepEach)
{
  const std::string fourKindsLeft = "abcdefghLLijklmnopXqrstuvwx", fourKindsRight = "abcdefghijklmnopRRYqrstuvwx";
  struct TCase {
    const char* Name;
    std::string Left, Right;
    TRuns Before;
    std::vector<THexEditOp> Ops;
    TRuns After;
  } cases[] = {
      {"two bytes typed into a five-row gap pair with the other side's bytes and add no row",
       "0123456789",
       "01234vwxyz56789",
       {{5, modNo}, {5, modSigRight}, {5, modNo}},
       {{THexEditOp::Insert, fsLeft, 5, 0, B("vQ")}},
       {{6, modNo}, {1, modSigDiff}, {3, modSigRight}, {5, modNo}}},
      {"bytes beyond the gap add rows of their own",
       "0123456789",
       "01234vw56789",
       {{5, modNo}, {2, modSigRight}, {5, modNo}},
       {{THexEditOp::Insert, fsLeft, 5, 0, B("vwxy")}},
       {{7, modNo}, {2, modSigLeft}, {5, modNo}}},
      {"a stretch holding all four kinds deleted keeps the other side's bytes",
       fourKindsLeft,
       fourKindsRight,
       {{8, modNo}, {2, modSigLeft}, {8, modNo}, {1, modSigDiff}, {2, modSigRight}, {8, modNo}},
       {{THexEditOp::Delete, fsLeft, 6, 19, {}}},
       {{6, modNo}, {13, modSigRight}, {8, modNo}}},
      {"a differing byte overwritten with the other side's value becomes equal",
       "abcdefgh",
       "abcXefgh",
       {{3, modNo}, {1, modSigDiff}, {4, modNo}},
       {{THexEditOp::Modify, fsRight, 3, 0, B("d")}},
       {{8, modNo}}},
      {"an equal byte overwritten becomes a difference",
       "abcdefgh",
       "abcdefgh",
       {{8, modNo}},
       {{THexEditOp::Modify, fsLeft, 2, 0, B("Z")}},
       {{2, modNo}, {1, modSigDiff}, {5, modNo}}},
      {"copy to side into a gap inserts at the right content position",
       "0123456789",
       "01234vwxyz56789",
       {{5, modNo}, {5, modSigRight}, {5, modNo}},
       {{THexEditOp::CopyToSide, fsLeft, 7, 0, {}}},
       {{5, modNo}, {2, modSigRight}, {1, modNo}, {2, modSigRight}, {5, modNo}}},
      {"copy to side where the other side has no byte deletes the side's byte",
       "abcdefghLLijklmnop",
       "abcdefghijklmnop",
       {{8, modNo}, {2, modSigLeft}, {8, modNo}},
       {{THexEditOp::CopyToSide, fsLeft, 8, 0, {}}},
       {{8, modNo}, {1, modSigLeft}, {8, modNo}}},
      {"deleting a side's last bytes moves its end of file back",
       "abcdefghijklmnop",
       "abcdefghijklmnopqrs",
       {{16, modNo}, {3, modSigRight}},
       {{THexEditOp::Delete, fsRight, 14, 18, {}}},
       {{14, modNo}, {2, modSigLeft}}},
      {"typing over the same row twice and deleting an inserted byte",
       "abcdefgh",
       "abcdefgh",
       {{8, modNo}},
       {{THexEditOp::Insert, fsLeft, 4, 0, B("12")},
        {THexEditOp::Modify, fsLeft, 4, 0, B("9")},
        {THexEditOp::Modify, fsLeft, 4, 0, B("e")},
        {THexEditOp::Delete, fsLeft, 5, 5, {}}},
       {{4, modNo}, {1, modSigLeft}, {4, modNo}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(B(c.Left), B(c.Right));
    ASSERT_EQ(JoinedRuns(Map()), c.Before);
    for (const THexEditOp& op : c.Ops) Apply(op);
    EXPECT_EQ(JoinedRuns(Map()), c.After);
    ExpectBytes(Model, "edited");
    const std::array<TVtBytes, 2> edited = Model;
    const int groups = Stack().GroupCount();
    EXPECT_EQ(groups, static_cast<int>(c.Ops.size()));
    EXPECT_TRUE(Session->GetConNeedsSaveSides().Contains(c.Ops.front().Side));
    UndoAll();
    EXPECT_EQ(JoinedRuns(Map()), c.Before);
    ExpectBytes(Original, "undone");
    for (const TFile2Side side : {fsLeft, fsRight}) {
      EXPECT_TRUE(Con(side).IsOriginal());
      EXPECT_EQ(Con(side).EditState(), 0);
      EXPECT_FALSE(Con(side).GetNeedsSave());
    }
    RedoAll();
    EXPECT_EQ(JoinedRuns(Map()), c.After);
    ExpectBytes(edited, "redone");
  }
}

// A deleted side's last bytes: the end of file moves in an item of its own
// within the same undo step, rows after it lie past that side's end, and
// the compare status follows the edits.
TEST_F(THexEditTest, TheEndOfFileMovesInItsOwnItemAndTheStatusFollowsTheEdits)
{
  Open(B("abcdefgh"), B("abcdefghxyz"));
  ASSERT_EQ(Session->GetCompareStatus2(), fcsBinaryMod);
  const int items = Stack().ItemCount();
  Apply({THexEditOp::Delete, fsRight, 8, 10, {}});
  EXPECT_EQ(Stack().ItemCount(), items + 2);
  EXPECT_EQ(Stack().GroupCount(), 1);
  EXPECT_EQ(Map().Count(), 8);
  EXPECT_EQ(Map().GetEOF(fsRight), 7);
  EXPECT_EQ(Session->GetCompareStatus2(), fcsBinaryNoMod);
  Apply({THexEditOp::Delete, fsRight, 6, 7, {}});
  EXPECT_EQ(Map().GetEOF(fsRight), 5);
  EXPECT_TRUE(Map().GetDezedaEOF(fsRight, 6));
  EXPECT_FALSE(Map().GetDezedaEOF(fsLeft, 7));
  EXPECT_EQ(Session->GetCompareStatus2(), fcsBinaryMod);
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_EQ(Map().GetEOF(fsRight), 7);
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_EQ(Map().GetEOF(fsRight), 10);
  EXPECT_EQ(Session->GetCompareStatus2(), fcsBinaryMod);
}

// The content's ranges: an overwritten original byte is a deleted original
// byte and an inserted one; undoing it gives one original range again; a
// deleted inserted range between two pieces of one original run merges them.
TEST_F(THexEditTest, RangesSplitAndMergeBackIntoOneOriginalRun)
{
  Open(B("0123456789"), B("0123456789"));
  THexContent& con = Con(fsLeft);
  Apply({THexEditOp::Modify, fsLeft, 5, 0, B("x")});
  ASSERT_EQ(con.RangeCount(), 3);
  EXPECT_FALSE(con.Ranges(0).Inserted);
  EXPECT_TRUE(con.Ranges(1).Inserted);
  EXPECT_FALSE(con.Ranges(2).Inserted);
  EXPECT_FALSE(con.IsOriginal());
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_EQ(con.RangeCount(), 1);
  EXPECT_TRUE(con.IsOriginal());
  Model = Original;

  // An inserted range in the middle of the run, then deleted by an edit of
  // its own (not an undo): the two pieces meet again.
  Apply({THexEditOp::Insert, fsLeft, 4, 0, B("ab")});
  ASSERT_EQ(con.RangeCount(), 3);
  Apply({THexEditOp::Delete, fsLeft, 4, 5, {}});
  EXPECT_EQ(con.RangeCount(), 1);
  EXPECT_TRUE(con.IsOriginal());
  ExpectBytes(Model, "merged");
  // The same with the middle original bytes deleted between two inserted
  // ranges: the inserted ranges become one.
  Apply({THexEditOp::Insert, fsLeft, 2, 0, B("A")});
  Apply({THexEditOp::Insert, fsLeft, 5, 0, B("B")});
  ASSERT_EQ(con.RangeCount(), 5);
  Apply({THexEditOp::Delete, fsLeft, 3, 4, {}});
  EXPECT_EQ(con.RangeCount(), 3);
  ExpectBytes(Model, "joined");
  UndoAll();
  ExpectBytes(Original, "undone");
  EXPECT_TRUE(con.IsOriginal());
}

// Generated pairs and random edits: after every step both sides equal the
// byte model and the rows fit the bytes; undoing all restores both files,
// redoing all the edited ones.
TEST_F(THexEditTest, RandomEditSequencesFollowAByteModel)
{
  std::mt19937 random(153);
  const auto pick = [&random](std::int64_t Low, std::int64_t High) {
    return std::uniform_int_distribution<std::int64_t>(Low, High)(random);
  };
  for (int pair = 0; pair < 6; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    TVtBytes left(static_cast<std::size_t>(pick(0, 300)));
    for (std::uint8_t& byte : left) byte = static_cast<std::uint8_t>(pick('a', 'd'));
    TVtBytes right = left;
    for (int change = 0; change < 4; ++change) {
      const auto at = static_cast<std::size_t>(pick(0, static_cast<std::int64_t>(right.size())));
      if (pick(0, 1)) right.insert(right.begin() + static_cast<std::ptrdiff_t>(at), 5, 'z');
      else if (at < right.size()) right[at] = 'y';
    }
    Open(left, right, pair % 2 ? alignComplete : alignNone);
    for (int step = 0; step < 40; ++step) {
      const auto side = static_cast<TFile2Side>(pick(0, 1));
      const std::int64_t count = Map().Count();
      THexEditOp op{static_cast<THexEditOp::TKind>(pick(0, 3)), side, pick(0, count), 0, {}};
      if (op.Kind == THexEditOp::Insert) {
        op.Bytes.resize(static_cast<std::size_t>(pick(1, 6)));
        for (std::uint8_t& byte : op.Bytes) byte = static_cast<std::uint8_t>(pick('a', 'e'));
      } else if (count == 0) {
        continue;
      } else {
        op.Row = std::min(op.Row, count - 1);
        op.Last = std::min(count - 1, op.Row + pick(0, 12));
        if (op.Kind == THexEditOp::Modify) {
          if (!Map().GetExists(side, op.Row)) continue;
          op.Bytes = {static_cast<std::uint8_t>(pick('a', 'e'))};
        }
      }
      Apply(op);
      ExpectBytes(Model, "step " + std::to_string(step));
      if (HasFatalFailure() || HasFailure()) return;
    }
    const std::array<TVtBytes, 2> edited = Model;
    UndoAll();
    ExpectBytes(Original, "undone");
    RedoAll();
    ExpectBytes(edited, "redone");
  }
}

// A content edit that raises midway: the content items already performed
// are taken back, so bytes, rows and the undo stack are as they were.
int HexTestFailAt = 0;
void HexTestFailingEdit()
{
  if (--HexTestFailAt == 0) throw EVtException("edit failed");
}

TEST_F(THexEditTest, AContentEditFailingMidwayLeavesBytesRowsAndUndoAsTheyWere)
{
  Open(B("0123456789abcdef"), B("0123456789abcdef"));
  Apply({THexEditOp::Insert, fsLeft, 4, 0, B("xy")});
  Apply({THexEditOp::Insert, fsLeft, 12, 0, B("z")});
  ASSERT_EQ(Con(fsLeft).RangeCount(), 5);
  const TRuns runs = Runs(Map());
  const int items = Stack().ItemCount(), groups = Stack().GroupCount();
  const std::int32_t state = Con(fsLeft).EditState();
  struct TCase {
    const char* Name;
    THexEditOp Op;
    int FailAt;
  } cases[] = {
      {"a deletion over five ranges, the third content item", {THexEditOp::Delete, fsLeft, 2, 16, {}}, 3},
      {"a deletion over five ranges, the last content item", {THexEditOp::Delete, fsLeft, 2, 16, {}}, 5},
      {"an overwritten original byte, the inserted byte", {THexEditOp::Modify, fsLeft, 1, 0, B("Q")}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    HexTestFailAt = c.FailAt;
    HexContentSetEditHook(&HexTestFailingEdit);
    {
      const std::scoped_lock lock(Session->LockObject());
      if (c.Op.Kind == THexEditOp::Delete) EXPECT_THROW(Map().Delete(c.Op.Side, c.Op.Row, c.Op.Last), EVtException);
      else EXPECT_THROW(Map().Modify(c.Op.Side, c.Op.Row, c.Op.Bytes[0]), EVtException);
    }
    HexContentSetEditHook(nullptr);
    EXPECT_EQ(HexTestFailAt, 0);
    ExpectBytes(Model, "after the failure");
    EXPECT_EQ(Runs(Map()), runs);
    EXPECT_EQ(Stack().ItemCount(), items);
    EXPECT_EQ(Stack().GroupCount(), groups);
    EXPECT_EQ(Con(fsLeft).EditState(), state);
  }
  // Undo still takes back exactly the two edits made before.
  UndoAll();
  ExpectBytes(Original, "undone");
}

// ---------------------------------------------------------------------------
// Edit state and saving

// Undoing to the saved state needs no save; undo groups discarded while
// below the saved state keep the side needing one.
TEST_F(THexEditTest, TheEditStateCountsFromTheLastSaveAndDiscardedGroupsKeepASaveNeeded)
{
  Open(B("abcdefgh"), B("abcdefgh"));
  THexContent& con = Con(fsLeft);
  Apply({THexEditOp::Modify, fsLeft, 0, 0, B("x")});
  EXPECT_TRUE(con.GetNeedsSave());
  std::string error;
  Session->ConSave(error, fsLeft, LeftSpec, false, false, nullptr);
  ASSERT_EQ(error, "");
  EXPECT_EQ(ReadTestFile(LeftSpec), "xbcdefgh");
  EXPECT_FALSE(con.GetNeedsSave());
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  EXPECT_LT(con.EditState(), 0);
  EXPECT_TRUE(con.GetNeedsSave());
  ASSERT_TRUE(Stack().GetSuccess(ekRedo));
  EXPECT_FALSE(con.GetNeedsSave());
  ASSERT_TRUE(Stack().GetSuccess(ekUndo));
  // A new edit drops the redo group that led back to the saved bytes.
  Apply({THexEditOp::Modify, fsRight, 1, 0, B("y")});
  EXPECT_TRUE(con.EditsLost());
  EXPECT_TRUE(con.GetNeedsSave());
  EXPECT_TRUE(Session->GetConNeedsSaveSides().Contains(fsLeft));
}

// An edited side saved equals the model; an original of other hard links is
// rewritten in place, so the side reads its unchanged bytes from a copy and
// the other link sees the new bytes; an original changed on disk since it
// was loaded refuses the save and stays as it is.
TEST_F(THexEditTest, SavingAnEditedSideWritesTheModelAndGuardsItsOriginal)
{
  TVtBytes big(std::size_t{1} << 16);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 13 + i / 251);
  const TVtBytes right(big.begin(), big.begin() + 1000);

  struct TCase {
    const char* Name;
    bool Linked;
    bool ChangedOnDisk;
  } cases[] = {
      {"a file of one link", false, false},
      {"a file of two links", true, false},
      {"a file changed on disk", false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Model = Original = {big, right};
    LeftSpec = File("left.bin", big);
    RightSpec = File("right.bin", right);
    const std::string link = Folder.File("link.bin");
    ::unlink(link.c_str());
    if (c.Linked) {
      ASSERT_EQ(::link(LeftSpec.c_str(), link.c_str()), 0);
    }
    Session = Create(LeftSpec, RightSpec);
    Session->GetRules().SetInMemoryLimit(0);  // kept mapped
    ASSERT_EQ(Run(*Session), jcsSuccess);
    ASSERT_TRUE(HexIsMapped(LeftSpec));
    Apply({THexEditOp::Insert, fsLeft, 500, 0, B("inserted")});
    Apply({THexEditOp::Delete, fsLeft, 2000, 2999, {}});
    Apply({THexEditOp::Modify, fsLeft, 7, 0, B("!")});
    if (c.ChangedOnDisk) {
      TVtBytes changed = big;
      changed[100] ^= 0xFF;
      WriteTestBytes(LeftSpec, changed);
    }
    std::string error;
    Session->ConSave(error, fsLeft, LeftSpec, false, false, nullptr);
    if (c.ChangedOnDisk) {
      EXPECT_NE(error.find("was changed on disk"), std::string::npos) << error;
      EXPECT_NE(error.find("Reload"), std::string::npos) << error;
      EXPECT_TRUE(Con(fsLeft).GetNeedsSave());
      continue;
    }
    ASSERT_EQ(error, "");
    const std::string saved = ReadTestFile(LeftSpec);
    EXPECT_TRUE(TVtBytes(saved.begin(), saved.end()) == Model[fsLeft]);
    EXPECT_EQ(Con(fsLeft).TmpSpec().empty(), !c.Linked);
    if (c.Linked) {
      EXPECT_EQ(ReadTestFile(link), saved);
    }
    ExpectBytes(Model, "after the save");
    // A second save of a further edit passes the check.
    Apply({THexEditOp::Modify, fsLeft, 8, 0, B("?")});
    Session->ConSave(error, fsLeft, LeftSpec, false, false, nullptr);
    ASSERT_EQ(error, "");
    const std::string again = ReadTestFile(LeftSpec);
    EXPECT_TRUE(TVtBytes(again.begin(), again.end()) == Model[fsLeft]);
  }
}

}  // namespace
