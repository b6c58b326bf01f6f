// Results that real text comparisons and merges opened from a folder tree
// report back to their rows. This executable links the text kinds, which the
// folder model itself never does: it reaches them through the session-class
// variables, as the folder views will.
#include "DirTreeTestSupport.h"

#include "DvFileContent.h"
#include "DvFileSession.h"

#include <gtest/gtest.h>

#include <memory>

class TDirTextSessionsTest : public TDirTreeTest {
protected:
  // A file session of Class opened from the folder session on the row's
  // entries (and writing to Output when given), compared to its end.
  std::unique_ptr<TFileSession> Open(TSessionClass Class, PVtNode Row, const std::string& Output = {})
  {
    EXPECT_NE(Class, nullptr) << "the text kinds publish their classes";
    std::unique_ptr<TSession> made = Class->CreateSession();
    std::unique_ptr<TFileSession> session(static_cast<TFileSession*>(made.release()));
    session->SetDir(Session.get());
    for (TFileSide side : {fsLeft, fsRight, fsCenter})
      if (session->Supports(side))
        if (IVfsEntry* entry = Tree().GetEntry(Row, static_cast<TDirSide>(side))) session->SetEntry(side, entry);
    if (!Output.empty()) session->SetSpecs(fsOutput, Output);
    session->ProcessChanges();
    if (TJobContext* context = session->ChangesContext()) context->WaitFor();
    EXPECT_TRUE(RunUntil([&] { return session->JobStatus() != jcsRunning; }));
    EXPECT_EQ(session->JobStatus(), jcsSuccess);
    return session;
  }
};

// A text comparison's result becomes the row's content result: the row's
// status follows it and the row stays shown although the display filter
// now hides it. A binary-same result is never replaced by a same-by-rules
// one.
TEST_F(TDirTextSessionsTest, TextCompareResultsReachTheirRows)
{
  MakeFile("L/a.txt", "one\ntwo\n");
  MakeFile("R/a.txt", "one\nsix\n");
  MakeFile("L/b.txt", "one\ntwo\n");
  MakeFile("R/b.txt", "one\r\ntwo\r\n");
  SetRoot<TDirCompareSession>("LR");
  PVtNode a = AddRow(nullptr, "a.txt", "LR");
  PVtNode b = AddRow(nullptr, "b.txt", "LR");
  Tree().SetExpanded(Tree().Root(), true);
  ASSERT_EQ(+Tree().GetStatus(a), +dcsSame) << "equal times and sizes";
  State().SetDisplayFilter({TDirShowCondition::showSame});

  std::unique_ptr<TFileSession> text = Open(TextCompareSessionClass, a);
  EXPECT_EQ(+text->GetCompareStatus2(), +fcsSigMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(a, fsCenter), +fcsSigMod);
  EXPECT_EQ(+Tree().GetStatus(a), +dcsConflict);
  EXPECT_TRUE(Tree().GetDisplayFilterSuppressed(a));
  EXPECT_TRUE(Tree().NodeCanShow(a));
  EXPECT_EQ(Tree().GetDisplayFilterSuppressedCount(Tree().Root()), 1);
  EXPECT_EQ(Tree().GetChildNode(*text, nullptr), a);

  // Line endings alone: same by the rules, but not byte for byte.
  Tree().SetContentCompareStatus(b, fsCenter, fcsBinaryNoMod);
  std::unique_ptr<TFileSession> endings = Open(TextCompareSessionClass, b);
  ASSERT_EQ(+endings->GetCompareStatus2(), +fcsNoMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(b, fsCenter), +fcsBinaryNoMod);
  EXPECT_FALSE(Tree().GetDisplayFilterSuppressed(b)) << "nothing changed";
  // Reported again over a row without a result, it is taken.
  Tree().SetContentCompareStatus(b, fsCenter, fcsUnknownMod);
  Session->ChildCompareInfoChanged(endings.get());
  EXPECT_EQ(+Tree().GetContentCompareStatus(b, fsCenter), +fcsNoMod);
  EXPECT_EQ(+Tree().GetStatus(b), +dcsSame);

  text.reset();
  endings.reset();
  Session.reset();
}

// A text merge reports its three pair results and its conflicts to the row
// of a folder merge; saving its output marks the row merged.
TEST_F(TDirTextSessionsTest, TextMergeResultsAndMergedOutput)
{
  MakeFile("C/m.txt", "one\ntwo\nthree\nfour\nfive\n");
  MakeFile("L/m.txt", "uno\ntwo\nthree\nfour\nfive\n", 5);
  MakeFile("R/m.txt", "one\ntwo\nthree\nfour\ncinco\n", 5);
  MakeFile("C/c.txt", "one\ntwo\n");
  MakeFile("L/c.txt", "one\nleft\n", 5);
  MakeFile("R/c.txt", "one\nright\n", 5);
  SetRoot<TDirMergeSession>("LRCO");
  PVtNode m = AddRow(nullptr, "m.txt", "LCR");
  PVtNode c = AddRow(nullptr, "c.txt", "LCR");
  EXPECT_EQ(+Tree().GetStatus(m), +dcsUnknown) << "the merge rules compare contents";

  std::unique_ptr<TFileSession> merge = Open(TextMergeSessionClass, m, Folder.File("O/m.txt"));
  EXPECT_EQ(merge->GetCompareInfo()[0].ConflictCount, 0);
  EXPECT_EQ(+Tree().GetContentCompareStatus(m, fsLeft), +fcsSigMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(m, fsRight), +fcsSigMod);
  EXPECT_EQ(+Tree().GetContentCompareStatus(m, fsCenter), +fcsSigMod);
  EXPECT_EQ(+Tree().GetStatus(m), +dcsMergeable);
  EXPECT_EQ(+Tree().GetMergeAction(m), +dmaAutoMerge);

  std::unique_ptr<TFileSession> conflict = Open(TextMergeSessionClass, c);
  EXPECT_GT(Tree().GetConflictCount(c), 0);
  EXPECT_EQ(+Tree().GetStatus(c), +dcsConflict);
  EXPECT_EQ(+Tree().GetMergeAction(c), +dmaManualMerge);

  // Saving the merged output marks the row holding the merge's entries.
  ASSERT_EQ(merge->GetCon(fsOutput)->Save(false), "");
  EXPECT_EQ(ReadTestFile(Folder.File("O/m.txt")), "uno\ntwo\nthree\nfour\ncinco\n");
  EXPECT_TRUE(Tree().GetFlag(m, dirFlagMerged));
  EXPECT_EQ(+Tree().GetStatus(m), +dcsSame);
  EXPECT_EQ(+Tree().GetMergeAction(m), +dmaNone);
  EXPECT_FALSE(Tree().GetFlag(c, dirFlagMerged));
  EXPECT_EQ(+Tree().GetStatus(c), +dcsConflict);
  merge.reset();
  conflict.reset();
  Session.reset();
}
