/*
 * Checks that a tree of named, typed nodes reads from, merges with and writes back to the list
 * text used in form files. Text goes in through Read and comes out through Written, so the
 * expectations are plain one-line strings. A second read into the same tree adds to what it holds,
 * and a write against an ancestor keeps the differences plus the nodes that place them. The other
 * tests cover direct edits of a child list, lookups, copying and the property inside a whole
 * component design. The cases share no state: each builds its own trees.
 */
#include "UiActionTree.h"

#include "LclFiler.h"
#include "VtClasses.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Parses Text as one bare property value and lets the tree take its nodes from that reader. The
// tree is not emptied first, so reading twice layers the second list over the first; errors raised
// while reading reach the caller.
void Read(TUiActionTree& Tree, const std::string& Text)
{
  TReader::ReadValue(Text, [&](TReader& Reader) { Tree.ReadNodes(Reader); });
}

// On one line: ('A: Menu' ('B: MenuItem')).
std::string Written(const TUiActionTree& Tree, const TUiActionTree* Ancestor = nullptr)
{
  // Without an ancestor the whole tree is written; with one, only what differs from it.
  const std::string text = TWriter::WriteValue([&](TWriter& Writer) { Tree.WriteNodes(Writer, Ancestor); });
  std::string result;
  // Folds the writer's line breaks: a newline and the indentation after it become one space, or
  // nothing right after an opening parenthesis. So "'A: Menu'", a newline, two blanks and "(" give
  // "'A: Menu' (", while "(" and a newline before "'B: MenuItem'" give "('B: MenuItem'".
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      result += text[i];
      continue;
    }
    while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
    // back() needs a character already in result, so the text must not begin with a newline.
    if (result.back() != '(') result += ' ';
  }
  return result;
}

}  // namespace

TEST(UiActionTree, NodeTextsAndKinds)
{
  struct TCase {
    const char* Text;
    bool Valid;
    const char* Name;
    TUiActionNodeKind Kind;
  };
  const TCase cases[] = {
      {"Root", true, "", actnRoot},
      {"Session: Menu", true, "Session", actnMenu},
      {"N1: SeparatorItem", true, "N1", actnSeparatorItem},
      {"DisplayFilters: SubmenuButton", true, "DisplayFilters", actnSubmenuButton},
      {"Zoom: TreeButton", true, "Zoom", actnTreeButton},
      {": MenuItem", true, "", actnMenuItem},
      {"X: Bogus", false, "", actnRoot},
      {"X: menuitem", false, "", actnRoot},   // exact names only
      {"X: Root", false, "", actnRoot},       // the root is never a stored node
      {"X:MenuItem", false, "", actnRoot},
      {"A: B: MenuItem", false, "", actnRoot},  // split at the first ": "
  };
  for (const TCase& c : cases) {
    // A value no case expects, so that ": MenuItem" proves the empty name was really written and
    // not just left over.
    std::string name = "unset";
    TUiActionNodeKind kind = actnRoot;
    EXPECT_EQ(UiStrToActionNode(c.Text, name, kind), c.Valid) << c.Text;
    // For a refused text only the return value counts; what the call leaves in name and kind is
    // not checked.
    if (!c.Valid) continue;
    EXPECT_EQ(name, c.Name) << c.Text;
    EXPECT_EQ(kind, c.Kind) << c.Text;
    // Accepted texts must survive the round trip unchanged, including "Root", which has no name
    // and no colon.
    EXPECT_EQ(UiActionNodeToStr(name, kind), c.Text) << c.Text;
  }
}

// Trees are given and compared in their stored form (form-text lists), each read into an empty tree.
TEST(UiActionTree, ReadingMergesAndWritingStoresWhatDiffers)
{
  struct TCase {
    const char* Name;
    const char* Ancestor;  // empty: none
    const char* Tree;      // read into the ancestor's tree
    const char* Whole;     // the result, written on its own
    const char* Stored;    // the result written against the ancestor; empty: not stored
  };
  const TCase cases[] = {
      {"empty tree", "", "()", "()", ""},
      {"one empty menu", "", "('X: Menu' ())", "('X: Menu' ())", "('X: Menu' ())"},
      {"leaves have no list", "", "('A: Menu' ('N1: SeparatorItem' 'S: SubmenuItem' ()))",
       "('A: Menu' ('N1: SeparatorItem' 'S: SubmenuItem' ()))",
       "('A: Menu' ('N1: SeparatorItem' 'S: SubmenuItem' ()))"},
      {"new node before the first", "('A: Menu' ('C: MenuItem' 'D: MenuItem'))", "('A: Menu' ('B: MenuItem'))",
       "('A: Menu' ('B: MenuItem' 'C: MenuItem' 'D: MenuItem'))", "('A: Menu' ('B: MenuItem'))"},
      {"new node after an anchor", "('A: Menu' ('C: MenuItem' 'D: MenuItem'))",
       "('A: Menu' ('C: MenuItem' 'B: MenuItem'))", "('A: Menu' ('C: MenuItem' 'B: MenuItem' 'D: MenuItem'))",
       "('A: Menu' ('C: MenuItem' 'B: MenuItem'))"},
      {"unchanged against the ancestor", "('A: Menu' ('C: MenuItem') 'T: Toolbar' ())", "()",
       "('A: Menu' ('C: MenuItem') 'T: Toolbar' ())", ""},
      {"a container as anchor gets an empty list", "('A: Menu' ('C: MenuItem') 'T: Toolbar' ())",
       "('A: Menu' () 'V: Menu' ('X: MenuItem'))",
       "('A: Menu' ('C: MenuItem') 'V: Menu' ('X: MenuItem') 'T: Toolbar' ())",
       "('A: Menu' () 'V: Menu' ('X: MenuItem'))"},
      {"same name, other kind", "('A: Menu' ('IsSig: SeparatorItem'))", "('A: Menu' ('IsSig: MenuItem'))",
       "('A: Menu' ('IsSig: MenuItem' 'IsSig: SeparatorItem'))", "('A: Menu' ('IsSig: MenuItem'))"},
      {"nested additions", "('A: Menu' ('S: SubmenuItem' ('X: MenuItem')) 'B: Menu' ('Y: MenuItem'))",
       "('A: Menu' ('S: SubmenuItem' ('X: MenuItem' 'Z: MenuItem')) 'B: Menu' ('W: MenuItem'))",
       "('A: Menu' ('S: SubmenuItem' ('X: MenuItem' 'Z: MenuItem')) 'B: Menu' ('W: MenuItem' 'Y: MenuItem'))",
       "('A: Menu' ('S: SubmenuItem' ('X: MenuItem' 'Z: MenuItem')) 'B: Menu' ('W: MenuItem'))"},
  };
  for (const TCase& c : cases) {
    TUiActionTree ancestor(nullptr);
    TUiActionTree tree(nullptr);
    const bool inherited = *c.Ancestor != '\0';
    if (inherited) {
      Read(ancestor, c.Ancestor);
      // Both trees read the same text but stay separate, so the ancestor is still unmodified when
      // the merged tree is compared with it.
      Read(tree, c.Ancestor);
    }
    // A listed node that already exists becomes the anchor for the new ones after it; with no
    // anchor yet, a new node goes to the front. Over C D, the list C B gives C B D, while B alone
    // gives B C D. Name and kind must both match, so IsSig as a MenuItem is added beside the IsSig
    // separator.
    Read(tree, c.Tree);
    EXPECT_EQ(Written(tree), c.Whole) << c.Name;
    TUiActionTree* against = inherited ? &ancestor : nullptr;
    const bool stored = *c.Stored != '\0';
    // An assertion rather than an expectation: if the answer is wrong, the test ends here instead
    // of writing a tree in the wrong state.
    ASSERT_EQ(tree.NodesStored(against), stored) << c.Name;
    if (!stored) continue;
    // The anchor has to be in the stored text: B after C is stored as C B, since B alone would be
    // read back in front of C. D follows the new node and is left out.
    const std::string text = Written(tree, against);
    EXPECT_EQ(text, c.Stored) << c.Name;

    // Read back into the ancestor's tree, the stored form reproduces the tree.
    TUiActionTree again(nullptr);
    if (inherited) again.Assign(&ancestor);
    Read(again, text);
    EXPECT_TRUE(UiActionNodeEquals(again.Root, tree.Root)) << c.Name << ": " << Written(again);
  }
}

TEST(UiActionTree, NotEditMarksTheNodesTheAncestorHas)
{
  TUiActionTree ancestor(nullptr);
  TUiActionTree tree(nullptr);
  Read(ancestor, "('A: Menu' ('C: MenuItem'))");
  Read(tree, "('A: Menu' ('C: MenuItem' 'B: MenuItem') 'V: Menu' ('C: MenuItem'))");
  // This is the one call that sees both trees, so it has to come before the marks are read.
  EXPECT_TRUE(tree.NodesStored(&ancestor));
  const TUiActionNode& a = tree.Root.Child(0);
  const TUiActionNode& v = tree.Root.Child(1);
  EXPECT_TRUE(a.NotEdit);
  EXPECT_TRUE(a.Child(0).NotEdit);
  // B is new under a menu that the ancestor does have, so its parent is marked and B itself is
  // not.
  EXPECT_FALSE(a.Child(1).NotEdit);
  EXPECT_FALSE(v.NotEdit);
  EXPECT_FALSE(v.Child(0).NotEdit);  // same name, but under a node the ancestor lacks
}

TEST(UiActionTree, AnUnknownKindFailsWithTheNodesText)
{
  TUiActionTree tree(nullptr);
  Read(tree, "('A: Menu' ())");
  try {
    Read(tree, "('A: Menu' ('X: Bogus' ('Y: MenuItem')))");
    // Reached only if the read raised nothing; the error is caught by hand because its message is
    // checked too.
    FAIL() << "no error";
  } catch (const EReadError& e) {
    EXPECT_NE(std::string(e.what()).find("X: Bogus"), std::string::npos) << e.what();
  }
  // Nothing of the nested list became a child of anything.
  EXPECT_EQ(Written(tree), "('A: Menu' ())");
}

TEST(UiActionTree, EditingKeepsToTheChildList)
{
  struct TCase {
    const char* Name;
    // Gets the tree and its root, which holds A, B and C at indexes 0 to 2. An insert takes
    // positions 0 to 3, where 3 appends; a delete or move takes only 0 to 2. A move's target is
    // the node's final index: moving 0 to 2 gives B C A.
    std::function<void(TUiActionTree&, TUiActionNode&)> Edit;
    const char* After;  // empty: raises EListError, the tree unchanged
  };
  const TCase cases[] = {
      {"insert at 0", [](TUiActionTree& T, TUiActionNode& N) { T.InsertChildEx(N, 0, "X", actnMenuItem); },
       "('X: MenuItem' 'A: MenuItem' 'B: MenuItem' 'C: MenuItem')"},
      {"insert at the end", [](TUiActionTree& T, TUiActionNode& N) { T.InsertChildEx(N, 3, "X", actnMenuItem); },
       "('A: MenuItem' 'B: MenuItem' 'C: MenuItem' 'X: MenuItem')"},
      {"insert past the end", [](TUiActionTree& T, TUiActionNode& N) { T.InsertChild(N, 4); }, ""},
      {"insert before 0", [](TUiActionTree& T, TUiActionNode& N) { T.InsertChild(N, -1); }, ""},
      {"delete the middle", [](TUiActionTree& T, TUiActionNode& N) { T.DeleteChild(N, 1); },
       "('A: MenuItem' 'C: MenuItem')"},
      {"delete at Count", [](TUiActionTree& T, TUiActionNode& N) { T.DeleteChild(N, 3); }, ""},
      {"delete before 0", [](TUiActionTree& T, TUiActionNode& N) { T.DeleteChild(N, -1); }, ""},
      {"move down", [](TUiActionTree& T, TUiActionNode& N) { T.MoveChild(N, 0, 2); },
       "('B: MenuItem' 'C: MenuItem' 'A: MenuItem')"},
      {"move up", [](TUiActionTree& T, TUiActionNode& N) { T.MoveChild(N, 2, 0); },
       "('C: MenuItem' 'A: MenuItem' 'B: MenuItem')"},
      {"move in place", [](TUiActionTree& T, TUiActionNode& N) { T.MoveChild(N, 1, 1); },
       "('A: MenuItem' 'B: MenuItem' 'C: MenuItem')"},
      {"move to Count", [](TUiActionTree& T, TUiActionNode& N) { T.MoveChild(N, 0, 3); }, ""},
      {"move from Count", [](TUiActionTree& T, TUiActionNode& N) { T.MoveChild(N, 3, 0); }, ""},
      {"clear", [](TUiActionTree& T, TUiActionNode& N) { T.Clear(N); }, "()"},
  };
  const std::string start = "('A: MenuItem' 'B: MenuItem' 'C: MenuItem')";
  for (const TCase& c : cases) {
    TUiActionTree tree(nullptr);
    Read(tree, start);
    if (*c.After == '\0') {
      EXPECT_THROW(c.Edit(tree, tree.Root), EListError) << c.Name;
      // The index has to be refused before the list is touched, or a failed edit would leave it
      // half changed.
      EXPECT_EQ(Written(tree), start) << c.Name;
    } else {
      c.Edit(tree, tree.Root);
      EXPECT_EQ(Written(tree), c.After) << c.Name;
    }
  }
}

TEST(UiActionTree, ChildListGrowsByTenAndLookupsAnswerTheLaterTwin)
{
  TUiActionTree tree(nullptr);
  std::vector<std::size_t> capacities;
  for (int i = 0; i < 11; ++i) {
    // Inserting at Count appends, so after pass i the list holds i + 1 nodes.
    tree.InsertChild(tree.Root, tree.Root.Count());
    capacities.push_back(tree.Root.Children.capacity());
  }
  // The first insert reserves ten places, the tenth still fits, and the eleventh raises the
  // capacity to 20.
  EXPECT_EQ(capacities.front(), 10u);
  EXPECT_EQ(capacities[9], 10u);
  EXPECT_EQ(capacities.back(), 20u);
  tree.Clear(tree.Root);
  // Clearing gives the storage back as well, not just the nodes.
  EXPECT_EQ(tree.Root.Children.capacity(), 0u);

  // Built by hand: reading would take the second A as the first one's anchor.
  for (const auto& [name, kind] : std::vector<std::pair<const char*, TUiActionNodeKind>>{
           {"A", actnMenuItem}, {"B", actnMenuItem}, {"A", actnMenuItem}, {"A", actnSeparatorItem}})
    tree.InsertChildEx(tree.Root, tree.Root.Count(), name, kind);
  // Of the two MenuItems named A, at 0 and 2, the later one is found; the A at 3 is of another
  // kind and does not count. Names match by exact case, and no match gives -1.
  EXPECT_EQ(UiActionChildIndexOf(tree.Root, "A", actnMenuItem), 2);
  EXPECT_EQ(UiActionChildIndexOf(tree.Root, "A", actnSeparatorItem), 3);
  EXPECT_EQ(UiActionChildIndexOf(tree.Root, "a", actnMenuItem), -1);
  EXPECT_EQ(UiActionChildIndexOf(tree.Root, "B", actnToolButton), -1);
}

TEST(UiActionTree, AssignCopiesOnlyAnotherTree)
{
  TUiActionTree source(nullptr);
  TUiActionTree tree(nullptr);
  Read(source, "('A: Menu' ('S: SubmenuItem' ('X: MenuItem')) 'T: Toolbar' ('Z: ComboBox'))");
  // Assign must replace this node; a read would have merged with it.
  Read(tree, "('Old: Menu' ())");
  tree.Assign(&source);
  EXPECT_EQ(Written(tree), Written(source));
  // Assigning a tree to itself must keep its nodes, which clearing the target before copying would
  // lose.
  tree.Assign(&tree);
  EXPECT_EQ(Written(tree), Written(source));
  TComponent other(nullptr);
  EXPECT_THROW(tree.Assign(&other), EConvertError);
  EXPECT_THROW(tree.Assign(nullptr), EConvertError);
}

// A module's design names its tree's nodes; an inherited design merges into
// the tree read before it and is written against it.
TEST(UiActionTree, DesignsCarryTheNodesProperty)
{
  TComponent module(nullptr);
  module.SetName("Module");
  // The module owns the tree and frees it. The name must be Tree, because the designs below refer
  // to the component by that name.
  auto* tree = new TUiActionTree(&module);
  tree->SetName("Tree");
  TReader("object Module: TActions\n"
          "  object Tree: TUiActionTree\n"
          "    Nodes = ('File: Menu' ('Save: MenuItem' 'Close: MenuItem'))\n"
          "  end\n"
          "end\n")
      .ReadRootComponent(module);
  // The second design finds Save and puts SaveAs after it; Close, which it does not list, stays
  // behind them. Main is new and follows File, its anchor.
  TReader("object Module: TTextActions\n"
          "  object Tree: TUiActionTree\n"
          "    Nodes = ('File: Menu' ('Save: MenuItem' 'SaveAs: MenuItem') 'Main: Toolbar' ())\n"
          "  end\n"
          "end\n")
      .ReadRootComponent(module);
  EXPECT_EQ(Written(*tree), "('File: Menu' ('Save: MenuItem' 'SaveAs: MenuItem' 'Close: MenuItem') 'Main: Toolbar' ())");

  TUiActionTree ancestor(nullptr);
  // Holds the same nodes as the first design, so only what the second one added counts as a
  // difference.
  Read(ancestor, "('File: Menu' ('Save: MenuItem' 'Close: MenuItem'))");
  TWriter writer;
  // Must be set before writing, as it is what the component's properties are compared with.
  writer.Ancestor = &ancestor;
  writer.WriteRootComponent(*tree, "TUiActionTree");
  EXPECT_NE(writer.Text().find("Nodes = "), std::string::npos) << writer.Text();
  EXPECT_NE(writer.Text().find("'SaveAs: MenuItem'"), std::string::npos) << writer.Text();
  // Close is inherited and no new node needs it as an anchor, so it is not written.
  EXPECT_EQ(writer.Text().find("'Close: MenuItem'"), std::string::npos) << writer.Text();

  // Nothing differs from the ancestor, or nothing at all: no property.
  for (TUiActionTree* against : {&ancestor, static_cast<TUiActionTree*>(nullptr)}) {
    TUiActionTree same(nullptr);
    // With an ancestor the tree is an exact copy of it; without one it stays empty. Both must
    // leave the property out.
    if (against) same.Assign(against);
    TWriter quiet;
    quiet.Ancestor = against;
    quiet.WriteRootComponent(same, "TUiActionTree");
    EXPECT_EQ(quiet.Text().find("Nodes"), std::string::npos) << quiet.Text();
  }
}
