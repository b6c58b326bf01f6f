// Folder trees on real folders: the root and its first level, paths selected
// through the tree, hidden folders behind the option, shared icons, dimmed
// hidden rows, listings that wait for the widget, link loops and folders that
// vanish.
#include "UnixFileTree.h"

#include "LclBitmaps.h"
#include "LclImageList.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "TestFiles.h"
#include "UiImages.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTreeWidget>

#include <cstdlib>
#include <string>

namespace UnixFileTreeTests {

// Joins the texts of the direct children with single spaces, in node order, so one string
// comparison checks names, number and order. A null node gives "", the same as a node without
// children.
std::string ChildNames(TTreeNode* Node)
{
  std::string s;
  for (int i = 0; Node && i < Node->Count(); ++i) s += (i ? " " : "") + Node->Items(i)->Text();
  return s;
}

// Searches the direct children only and returns the first whose text matches. A null Node or a
// missing name gives nullptr, so check the result before use.
TTreeNode* Child(TTreeNode* Node, const std::string& Name)
{
  for (int i = 0; Node && i < Node->Count(); ++i)
    if (Node->Items(i)->Text() == Name) return Node->Items(i);
  return nullptr;
}

// A real folder (its real path, without the trailing "/"): folders "sub" with
// "inner", "Empty", ".hid" with "deep", files "a.txt", "b.txt", ".dot.txt",
// a link "loop" to the folder itself.
class UnixFileTreeTest : public TLclWindowTest {
protected:
  UnixFileTreeTest() : TLclWindowTest(320, 300) {}
  void SetUp() override
  {
    TLclWindowTest::SetUp();
    // The paths are later compared as exact strings, so links on the way to the temporary folder
    // are resolved first. Dropping the trailing "/" keeps Root + "/sub" at one slash.
    VtRealPath(VtExcludeTrailingPathDelimiter(F.Path()), Root);
    // "sub" is made here as the parent of "inner", and ".hid" below as the parent of "deep".
    VtForceDirs(Root + "/sub/inner");
    VtForceDirs(Root + "/.hid/deep");
    VtCreateDir(Root + "/Empty");
    WriteTestFile(Root + "/a.txt", "a");
    WriteTestFile(Root + "/b.txt", "b");
    WriteTestFile(Root + "/.dot.txt", "d");
    // The link's target "." is relative to the folder that holds the link, so it leads back to
    // Root wherever that lies.
    VtCreateSymlink(".", Root + "/loop");
  }
  template <typename T>
  T* MakeTree()
  {
    T* tree = Make<T>(0, 0, 320, 300);
    // The widget has to exist before a root is set: without it the first level stays unlisted, as
    // NothingIsListedBeforeTheWidgetExists checks.
    tree->HandleNeeded();
    return tree;
  }

  TTestFolder F;
  std::string Root;
};

TEST_F(UnixFileTreeTest, RootOfTheFileSystem)
{
  auto* tree = MakeTree<TDirectoryTreeView>();
  tree->SetRootDir("/");
  EXPECT_EQ(tree->RootDirectory(), "/");
  ASSERT_EQ(tree->Items().TopLvlCount(), 1);
  TTreeNode* root = tree->Items().GetFirstNode();
  EXPECT_EQ(root->Text(), "/");
  EXPECT_EQ(tree->GetDir(), "/");
  // The root is a mount point: the badge as its overlay.
  EXPECT_EQ(root->OverlayIndex(), tree->BadgeIndex());
  // The root's folders, as a listing of "/" sees them.
  TDirectory listing(nullptr);
  // Without this the listing could hold a parent entry, which has no counterpart among the tree's
  // nodes.
  listing.SetIncludeParentDir(false);
  // The set asks for folders and names no hidden type, in line with this tree, which leaves hidden
  // folders out.
  listing.SetFileType({ftSystem, ftDirectory});
  listing.SetDir("/");
  // Built in the same form as ChildNames, so the order of the two listings has to agree too.
  std::string expected;
  for (int i = 0; i < listing.Count(); ++i) expected += (i ? " " : "") + listing.Caption(i);
  EXPECT_EQ(ChildNames(root), expected);
  ASSERT_GT(root->Count(), 0);
  // The root's path already is the "/", so the name follows directly.
  const std::string first = "/" + root->Items(0)->Text();
  tree->SetDir(first);
  EXPECT_EQ(tree->GetDir(), first);
  EXPECT_EQ(tree->Selected(), root->Items(0));
}

TEST_F(UnixFileTreeTest, PathsSelectedThroughTheTree)
{
  auto* tree = MakeTree<TDirectoryTreeView>();
  // "~" and a trailing "/" are stored normalised.
  const char* home = std::getenv("HOME");
  // Copied into a string, because setenv may invalidate the text that getenv points to.
  const std::string oldHome = home ? home : "";
  // HOME points at the test folder just for this one call, so that "~/" has to become Root. It is
  // put back at once, before later code reads it.
  setenv("HOME", Root.c_str(), 1);
  tree->SetRootDir("~/");
  setenv("HOME", oldHome.c_str(), 1);
  EXPECT_EQ(tree->RootDirectory(), Root);
  EXPECT_EQ(ChildNames(tree->Items().GetFirstNode()), "Empty loop sub");

  struct TCase {
    std::string Path;
    std::string Selected;
  };
  // The cases run in turn on one tree, so each starts from the selection the previous one left.
  // The expected path is the deepest folder on the way that the tree lists: ".hid" is not listed,
  // so ".hid/deep" ends at Root.
  const TCase cases[] = {
      {Root + "/sub/inner", Root + "/sub/inner"},
      {Root + "/sub/missing", Root + "/sub"},   // a missing last component selects its parent
      {Root + "/sub/", Root + "/sub"},
      {Root + "/.hid/deep", Root},              // hidden folders are not listed
      {Root, Root},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    tree->SetDir(c.Path);
    EXPECT_EQ(tree->GetDir(), c.Selected);
  }
  try {
    // Root + "x" is a sibling whose name begins with the text of Root. Comparing the start of the
    // string alone would take it for a subfolder.
    tree->SetDir(Root + "x/sub");
    ADD_FAILURE() << "no error";
  } catch (const ESetDirectoryError& E) {
    EXPECT_EQ(E.Message(), "\"" + Root + "x/sub\" is not a subdirectory of \"" + Root + "\"");
  }
  try {
    tree->SetRootDir(Root + "/none");
    ADD_FAILURE() << "no error";
  } catch (const ESetDirectoryError& E) {
    EXPECT_EQ(E.Message(), "Cannot read directory:\n\"" + Root + "/none\"");
  }
  // The failed change of root above must leave the former root and its single top node in place.
  EXPECT_EQ(tree->RootDirectory(), Root);
  EXPECT_EQ(tree->Items().TopLvlCount(), 1);
}

TEST_F(UnixFileTreeTest, SelectedFolderIsScrolledIntoView)
{
  // Forty folders, f10 to f49. Two digits each make the order by name the order by number, so f49
  // comes last and lies far below the first screenful.
  for (int i = 10; i < 50; ++i) VtCreateDir(Root + "/sub/f" + std::to_string(i));
  auto* tree = MakeTree<TDirectoryTreeView>();
  tree->SetRootDir(Root);
  tree->SetDir(Root + "/sub/f49");
  const TRect r = tree->Selected()->DisplayRect(false);
  EXPECT_EQ(tree->Selected()->Text(), "f49");
  EXPECT_GT(r.Height(), 0);
  // Together with the height above zero this means that the lower edge of a real row lies inside
  // the client area.
  EXPECT_LE(r.Bottom, tree->ClientHeight());
}

TEST_F(UnixFileTreeTest, HiddenFoldersNeedTheOption)
{
  auto* tree = MakeTree<TPTShellTree>();
  tree->SetRootDir(Root);
  // No option has been changed yet, so this also shows that hidden folders are listed by default
  // in this tree.
  tree->SetSelectedPathName(Root + "/.hid/deep");
  EXPECT_EQ(tree->SelectedPathName(), Root + "/.hid/deep");
  TPTShellTreeOptions options = tree->Options();
  // Exclude changes the local set itself. The Include further down therefore still works on a set
  // without ptstoShowHidden, and ".hid" and ".dot.txt" stay out of the last listing.
  tree->SetOptions(options.Exclude(ptstoShowHidden));
  // The rebuild selects what can still be reached.
  EXPECT_EQ(tree->SelectedPathName(), Root);
  tree->SetSelectedPathName(Root + "/.hid/deep");
  EXPECT_EQ(tree->SelectedPathName(), Root);
  EXPECT_EQ(ChildNames(tree->Items().GetFirstNode()), "Empty loop sub");
  tree->SetOptions(options.Include(ptstoIncludeNonFolders));
  // Files come after all folders, not sorted in among them.
  EXPECT_EQ(ChildNames(tree->Items().GetFirstNode()), "Empty loop sub a.txt b.txt");
}

TEST_F(UnixFileTreeTest, EntriesSharingAnIconShareAnImage)
{
  auto* tree = MakeTree<TPTShellTree>();
  tree->SetOptions(tree->Options().Include(ptstoIncludeNonFolders));
  tree->SetRootDir(Root);
  TTreeNode* root = tree->Items().GetFirstNode();
  TTreeNode* a = Child(root, "a.txt");
  TTreeNode* b = Child(root, "b.txt");
  TTreeNode* sub = Child(root, "sub");
  TTreeNode* empty = Child(root, "Empty");
  ASSERT_TRUE(a && b && sub && empty);
  EXPECT_GE(a->ImageIndex(), 0);
  EXPECT_EQ(a->ImageIndex(), b->ImageIndex());
  EXPECT_EQ(sub->ImageIndex(), empty->ImageIndex());
  EXPECT_NE(a->ImageIndex(), sub->ImageIndex());
  EXPECT_EQ(a->SelectedIndex(), a->ImageIndex());
  // The folder icon is the stock one, rendered to the same pixels.
  EXPECT_EQ(sub->ImageIndex(), tree->FolderIndex());
  // Counted once the first level is listed. Expanding "sub" adds the node "inner", whose folder
  // icon is already in the list, so the count must not move.
  const int count = tree->ImageList().Count();
  sub->Expand(false);
  EXPECT_EQ(tree->ImageList().Count(), count);
  EXPECT_EQ(tree->ImageList().ResolutionCount(), 2);
}

TEST(UnixFileTreeIcons, RenderedAtEveryResolution)
{
  const std::unique_ptr<TBitmap> blank = NSImageToBitmap(QIcon(), 8);
  ASSERT_EQ(blank->Width(), 8);
  const QImage& image = blank->Image();
  // The pixel is in the form 0xAARRGGBB: alpha 0 over white. A null icon thus gives a fully
  // transparent bitmap of the requested size, checked at two opposite corners.
  EXPECT_EQ(image.pixel(0, 0), 0x00FFFFFFu);
  EXPECT_EQ(image.pixel(7, 7), 0x00FFFFFFu);
  const QIcon folder(QString::fromStdString(UiThemeIconFile("places/32/folder.svg", false)));
  ASSERT_FALSE(folder.isNull());
  EXPECT_EQ(qAlpha(NSImageToBitmap(folder, 32)->Image().pixel(16, 16)), 255);
  TImageList list(nullptr);
  list.SetWidth(16);
  list.SetHeight(16);
  list.RegisterResolutions({16, 32});
  // The result is the index of the added image. The same icon added twice gives 0 and then 1, so
  // this function does not look for duplicates.
  EXPECT_EQ(AddNSImageToImageList(list, folder), 0);
  EXPECT_EQ(AddNSImageToImageList(list, folder), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.ResolutionCount(), 2);
}

// The darkest grey of a row's text part.
int DarkestIn(const QImage& Image, const TRect& R)
{
  // Starts at white, so a row that lies wholly outside the image gives 255. The loops are clamped
  // to the image because a row may reach past its edge, and they start 24 pixels in from the left
  // of the row.
  int darkest = 255;
  for (int y = std::max(R.Top, 0); y < std::min(R.Bottom, Image.height()); ++y)
    for (int x = R.Left + 24; x < std::min(R.Right, Image.width()); ++x) darkest = std::min(darkest, qGray(Image.pixel(x, y)));
  return darkest;
}

TEST_F(UnixFileTreeTest, HiddenEntriesDrawDimmed)
{
  auto* tree = MakeTree<TPTShellTree>();
  tree->SetOptions(tree->Options().Include(ptstoIncludeNonFolders));
  tree->SetRootDir(Root);
  TTreeNode* root = tree->Items().GetFirstNode();
  TTreeNode* hidden = Child(root, ".hid");
  TTreeNode* dot = Child(root, ".dot.txt");
  TTreeNode* plain = Child(root, "sub");
  ASSERT_TRUE(hidden && dot && plain);
  root->Expand(false);
  // ".dot.txt" is hidden as well, but selecting it takes it out of the dimmed drawing. That
  // separates the two conditions: hidden, and not selected.
  tree->SetSelected(static_cast<TUiTreeNode*>(dot));
  EXPECT_TRUE(tree->IsCustomDrawnNode(hidden));
  EXPECT_FALSE(tree->IsCustomDrawnNode(dot));  // selected
  EXPECT_FALSE(tree->IsCustomDrawnNode(plain));
  auto* w = static_cast<QTreeWidget*>(tree->Handle());
  // The viewport is grabbed, not the whole widget, because the row rectangles are in its
  // coordinates.
  const QImage image = w->viewport()->grab().toImage();
  // A higher grey is lighter. If the darkest text pixel of "sub" is 0, that of ".hid" must be
  // above 40, so small differences in smoothing do not pass for dimming.
  EXPECT_GT(DarkestIn(image, hidden->DisplayRect(false)), DarkestIn(image, plain->DisplayRect(false)) + 40);
  LclTestShot(*Window->Handle(), "folder-tree-hidden");
}

TEST_F(UnixFileTreeTest, NothingIsListedBeforeTheWidgetExists)
{
  TDirectoryTreeView tree(nullptr);
  tree.SetRootDir(Root);
  TTreeNode* root = tree.Items().GetFirstNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Count(), 0);
  // The root node promises children without having listed them, so it can still be expanded once
  // there is a widget.
  EXPECT_TRUE(root->HasChildren());
  tree.SetParent(Window.get());
  tree.HandleNeeded();
  root->Expand(false);
  EXPECT_EQ(ChildNames(root), "Empty loop sub");
  // The tree is a local variable, so it leaves the window before it is destroyed.
  tree.SetParent(nullptr);
}

TEST_F(UnixFileTreeTest, LinkLoopsAndVanishedFolders)
{
  auto* tree = MakeTree<TDirectoryTreeView>();
  tree->SetRootDir(Root);
  TTreeNode* root = tree->Items().GetFirstNode();
  // A link to its own folder gives one level per expansion.
  TTreeNode* loop = Child(root, "loop");
  ASSERT_NE(loop, nullptr);
  // Nothing is listed below the link until it is expanded. Listing ahead would never end, as each
  // "loop" contains another.
  EXPECT_EQ(loop->Count(), 0);
  loop->Expand(false);
  EXPECT_EQ(ChildNames(loop), "Empty loop sub");
  EXPECT_EQ(Child(loop, "loop")->Count(), 0);
  // The path is put together from the nodes on the way and the link is not resolved, otherwise
  // this would be Root.
  EXPECT_EQ(tree->GetAbsolutePath(Child(loop, "loop")), Root + "/loop/loop");
  // A folder gone before it is expanded shows no children and no button.
  TTreeNode* empty = Child(root, "Empty");
  TTreeNode* sub = Child(root, "sub");
  // Removed on the disk only: the node stays and learns of it when it is expanded.
  VtRemoveDir(Root + "/Empty");
  empty->Expand(false);
  EXPECT_EQ(empty->Count(), 0);
  EXPECT_FALSE(empty->HasChildren());
  sub->Expand(false);
  EXPECT_EQ(ChildNames(sub), "inner");
  // A second listing replaces the children, whose records it freed.
  VtCreateDir(Root + "/sub/more");
  // "sub" is already listed as "inner". Appending would give "inner inner more".
  tree->AddDirectories(sub);
  EXPECT_EQ(ChildNames(sub), "inner more");
  EXPECT_EQ(tree->GetAbsolutePath(sub->Items(0)), Root + "/sub/inner");
}

}  // namespace UnixFileTreeTests
