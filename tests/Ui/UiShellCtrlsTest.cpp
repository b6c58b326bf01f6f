// The local folder tree: file masks, "/dev" kept out of the root, one change
// notification per ChangeSelected, typed nodes and edits.
#include "UiShellCtrls.h"

#include "LclWindowTest.h"
#include "TestFiles.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"

#include <gtest/gtest.h>

#include <string>

namespace UiShellCtrlsTests {

// Joins the texts of Node's direct children with single spaces, in tree order. A null Node gives
// an empty string because the loop tests it first, so a missing root fails the comparison instead
// of crashing.
std::string ChildNames(TTreeNode* Node)
{
  std::string s;
  for (int i = 0; Node && i < Node->Count(); ++i) s += (i ? " " : "") + Node->Items(i)->Text();
  return s;
}

class UiShellCtrlsTest : public TLclWindowTest {
protected:
  UiShellCtrlsTest() : TLclWindowTest(300, 300) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // The trailing delimiter goes first because paths are later compared with Root + "/dev" and
    // the like.
    VtRealPath(VtExcludeTrailingPathDelimiter(F.Path()), Root);
    VtForceDirs(Root + "/dev/sub");
    WriteTestFile(Root + "/a.txt", "");
    WriteTestFile(Root + "/b.log", "");
    WriteTestFile(Root + "/c.dat", "");
    WriteTestFile(Root + "/dev/x.dat", "");
    Tree = Make<TUiDirectoryTreeView>(0, 0, 300, 300);
    Tree->HandleNeeded();
    Tree->SetOptions({ptstoIncludeNonFolders});
  }

public:
  // Public because the test bodies are derived classes: C++ doesn't let them form
  // &UiShellCtrlsTest::Changed for a protected member.
  void Changed(void*) { ++Changes; }

protected:
  TTestFolder F;
  std::string Root;
  TUiDirectoryTreeView* Tree = nullptr;
  int Changes = 0;
};

TEST_F(UiShellCtrlsTest, MasksLimitFilesOnly)
{
  struct TCase {
    const char* Mask;
    const char* Expected;
  };
  const TCase cases[] = {
      {"", "dev a.txt b.log c.dat"},
      {"*.txt;*.log", "dev a.txt b.log"},
      {"*.none", "dev"},
  };
  // The mask goes in before the root on every round, since a new mask leaves lists already made as
  // they are.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    Tree->SetFileMask(c.Mask);
    EXPECT_EQ(Tree->GetFileMask(), c.Mask);
    Tree->SetRootDir(Root);
    EXPECT_EQ(ChildNames(Tree->Items().GetFirstNode()), c.Expected);
  }
  // Folders already listed keep their lists.
  Tree->SetFileMask("");
  EXPECT_EQ(ChildNames(Tree->Items().GetFirstNode()), "dev");
  // "dev" has not been listed yet, so expanding it uses the empty mask and shows x.dat, while the
  // root still has its "*.none" list.
  Tree->GetItems().GetFirstNode()->Items(0)->Expand(false);
  EXPECT_EQ(ChildNames(Tree->Items().GetFirstNode()->Items(0)), "sub x.dat");
}

TEST_F(UiShellCtrlsTest, DevOnlyOutOfTheRoot)
{
  Tree->SetOptions({});
  Tree->SetRootDir("/");
  TUiDirectoryNode* root = Tree->GetItems().GetFirstNode();
  ASSERT_NE(root, nullptr);
  for (int i = 0; i < root->Count(); ++i) EXPECT_NE(root->Items(i)->Text(), "dev");
  EXPECT_TRUE(VtDirExists("/dev"));
  // A "dev" folder below another root stays, so the exclusion can't go by the name alone.
  Tree->SetRootDir(Root);
  EXPECT_EQ(ChildNames(Tree->Items().GetFirstNode()), "dev");
}

TEST_F(UiShellCtrlsTest, ChangeSelectedNotifiesOnce)
{
  Tree->SetRootDir(Root);
  // Attached after SetRootDir, so selecting the root there doesn't count.
  Tree->OnChange = VtMethod<&UiShellCtrlsTest::Changed>(this);
  TUiDirectoryNode* root = Tree->GetItems().GetFirstNode();
  ASSERT_EQ(Tree->GetSelected(), root);
  // The root is already selected, yet the call still notifies once.
  Tree->ChangeSelected(root);
  EXPECT_EQ(Changes, 1);
  auto* dev = static_cast<TUiDirectoryNode*>(root->GetFirstChild());
  ASSERT_NE(dev, nullptr);
  Tree->ChangeSelected(dev);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Tree->GetSelected(), dev);
  EXPECT_EQ(Tree->SelectedPathName(), Root + "/dev");
  // The tree's own selection changes are silent.
  Tree->SetSelectedPathName(Root);
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(Tree->GetItems().GetItems(1), dev);
  EXPECT_EQ(Tree->GetItems().GetItems(99), nullptr);
}

}  // namespace UiShellCtrlsTests
