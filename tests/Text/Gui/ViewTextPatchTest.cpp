// The patch view's tree of files and the text views' go to line and
// bookmarks: the tree's build from paths and descriptions, a patch made by
// GNU diff over two folders shown as a tree whose files are picked and
// stepped through, and moves to lines and bookmarks with their messages.
#include "ViewTextTestSupport.h"

#include "DlgTextGoTo.h"
#include "FrameTextFind.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "ViewTextPatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>
#include <set>

namespace {

TTextPatchItemNames Item(std::string Left, std::string Right, std::string LeftDesc = {}, std::string RightDesc = {})
{
  return {{std::move(Left), std::move(Right)}, {std::move(LeftDesc), std::move(RightDesc)}};
}

// The entries as lines, two spaces of indent per level, files with their
// item index ("name #1").
void EntryLines(const std::vector<TTextPatchEntry>& Entries, int Level, std::vector<std::string>& Lines)
{
  for (const TTextPatchEntry& e : Entries) {
    Lines.push_back(std::string(static_cast<std::size_t>(Level) * 2, ' ') + e.Caption +
                    (e.Index >= 0 ? " #" + std::to_string(e.Index) : std::string()));
    EntryLines(e.Children, Level + 1, Lines);
  }
}

std::vector<std::string> TreeOf(const std::vector<TTextPatchItemNames>& Items)
{
  TTextPatchTreeBuilder builder;
  std::vector<std::string> lines;
  EntryLines(TextPatchEntries(builder.Build(Items), "File %d"), 0, lines);
  return lines;
}

}  // namespace

TEST(TextPatchTree, EntriesFromPathsAndDescriptions)
{
  using testing::ElementsAre;
  const struct {
    const char* Name;
    std::vector<TTextPatchItemNames> Items;
    std::vector<std::string> Lines;
  } cases[] = {
      {"two files two folders deep: one folder entry of joined names",
       {Item("a/b/x.txt", "a/b/x.txt"), Item("a/b/y.txt", "a/b/y.txt")},
       {"a/b", "  x.txt #0", "  y.txt #1"}},
      {"a shorter left path is padded in front; a single chain collapses into one entry",
       {Item("src/x.c", "new/src/x.c"), Item("doc/r.txt", "new/doc/r.txt")},
       {"new", "  src/x.c #0", "  doc/r.txt #1"}},
      {"a chain of single folders down to one file shows both joined paths",
       {Item("x.c", "top/mid/x.c"), Item("y.c", "y.c")},
       {"x.c <--> top/mid/x.c #0", "y.c #1"}},
      {"a renamed file shows both names",
       {Item("d/old.txt", "d/new.txt"), Item("d/same.txt", "d/same.txt")},
       {"d", "  old.txt <--> new.txt #0", "  same.txt #1"}},
      {"a folder paired with two different folders gives a flat list",
       {Item("a/x/f1", "b/x/f1"), Item("a/x/f2", "c/x/f2")},
       {"a/x/f1 <--> b/x/f1 #0", "a/x/f2 <--> c/x/f2 #1"}},
      {"backslashes, tested first, split every later path",
       {Item("w\\d\\p.txt", "w\\d\\p.txt"), Item("w\\d\\q.txt", "w\\d\\q.txt")},
       {"w\\d", "  p.txt #0", "  q.txt #1"}},
      {"a leading delimiter stays on the first component; empty ones are dropped",
       {Item("/usr//lib/a.so", "/usr/lib/a.so"), Item("/usr/lib/b.so", "/usr/lib/b.so")},
       {"/usr/lib", "  a.so #0", "  b.so #1"}},
      {"time stamps are not shown",
       {Item("p/a", "p/a", "2026-12-29 17:00:00.000 +0000", "2026-12-29 17:05:10.000 +0000"),
        Item("p/b", "p/b", "2026-12-29 17:00:00.000 +0000", "2026-12-29 17:05:10.000 +0000")},
       {"p", "  a #0", "  b #1"}},
      {"a common description is the root entry when there are several top-level entries",
       {Item("a", "a", "(revision 4)", "(working copy)"), Item("b", "b", "(revision 4)", "(working copy)")},
       {"(revision 4) <--> (working copy)", "  a #0", "  b #1"}},
      {"a common description goes into the caption of a single top-level entry",
       {Item("p/a", "p/a", "(revision 4)", "(working copy)"), Item("p/b", "p/b", "(revision 4)", "(working copy)")},
       {"p (revision 4) <--> (working copy)", "  a #0", "  b #1"}},
      {"descriptions that differ between items are not shown",
       {Item("a", "a", "(revision 4)", "(working copy)"), Item("b", "b", "(revision 5)", "(working copy)")},
       {"a #0", "b #1"}},
      {"an item without paths gets its number",
       {Item("a", "a"), Item("", "")},
       {"a #0", "File 2 #1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TreeOf(c.Items), c.Lines);
  }
  EXPECT_TRUE(TextPatchDescIsTimeStamp("Tue Dec 29 17:00:00 2026"));
  EXPECT_FALSE(TextPatchDescIsTimeStamp("(revision 2026)"));
  EXPECT_FALSE(TextPatchDescIsTimeStamp("17:00:00"));
}

TEST(TextPatchTree, CaptionsWithTheRootsDescriptions)
{
  const TTextPatchIds descs{"r1", "r2"};
  const TTextPatchIds same{"r1", "r1"};
  EXPECT_EQ(TextPatchIdToCaption({"", "b"}, &descs), "b");
  EXPECT_EQ(TextPatchIdToCaption({"a", ""}, &descs), "a");
  EXPECT_EQ(TextPatchIdToCaption({"a", "a"}, &descs), "a r1 <--> r2");
  EXPECT_EQ(TextPatchIdToCaption({"a", "b"}, &descs), "a r1 <--> b r2");
  EXPECT_EQ(TextPatchIdToCaption({"a", "b"}, &same), "a <--> b");
  EXPECT_EQ(TextPatchIdToCaption({"a", "a"}, nullptr), "a");
}

// A patch is outside input: paths of any depth build, fold, turn into
// entries and are freed without recursion (each of these recursed once per
// path component and overflowed the stack).
TEST(TextPatchTree, PathsOfAnyDepthWalkNoDeeperThanTheStack)
{
  constexpr int depth = 300'000;
  std::string folders;
  folders.reserve(2 * depth);
  for (int i = 0; i < depth; ++i) folders += "d/";
  const std::vector<TTextPatchItemNames> items{
      Item(folders + "x.txt", folders + "x.txt"), Item(folders + "y.txt", folders + "y.txt"), Item("z.txt", "z.txt")};
  TTextPatchTreeBuilder builder;
  const std::vector<TTextPatchEntry> entries = TextPatchEntries(builder.Build(items), "File %d");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Caption, folders.substr(0, folders.size() - 1));
  ASSERT_EQ(entries[0].Children.size(), 2u);
  EXPECT_EQ(entries[0].Children[0].Caption, "x.txt");
  EXPECT_EQ(entries[0].Children[1].Caption, "y.txt");
  EXPECT_EQ(entries[1].Caption, "z.txt");

  // A chain that nothing folds (the root keeps its own): entries all the
  // way down, then both trees freed.
  TTextPatchNode root;
  TTextPatchNode* node = &root;
  for (int i = 0; i < depth; ++i) node = &TTextPatchTreeBuilder::PatchNodeAdd(*node, {"d", "d"}, i == depth - 1 ? 0 : -1);
  std::vector<TTextPatchEntry> deep = TextPatchEntries(std::move(root), "File %d");
  int levels = 0;
  for (const std::vector<TTextPatchEntry>* level = &deep; !level->empty(); level = &level->front().Children) ++levels;
  EXPECT_EQ(levels, depth);
}

class ViewTextPatchTest : public ViewTextTest {
protected:
  // The tests rewrite the patch and read it again themselves: a change the
  // file watch reports meanwhile reloads it without a question.
  ViewTextPatchTest() { GetDvPrefs().SetBools(TDvPrefs::ipFileCheckForChangesAutoReload, true); }

  // Two folders of three files each ("sub/c.txt" one folder down) and their
  // patch by GNU diff; empty when diff cannot run.
  std::string WritePatch()
  {
    std::filesystem::create_directories(Files.File("old/sub"));
    std::filesystem::create_directories(Files.File("new/sub"));
    Write("old/a.txt", "alpha\nbeta\ngamma\n");
    Write("new/a.txt", "alpha\nBETA\ngamma\n");
    Write("old/b.txt", "one\ntwo\nthree\nfour\n");
    Write("new/b.txt", "one\n2\nthree\nfour\nfive\n");
    Write("old/sub/c.txt", "x\ny\n");
    Write("new/sub/c.txt", "x\nY\n");
    const std::string patch = TestShellOutput("cd '" + Files.Path() + "' && diff -ruN old new");
    return patch.empty() ? std::string() : Write("folders.diff", patch);
  }

  template <class TView>
  void Process(TView* View)
  {
    const int finished = View->Finished;
    View->GetSession()->ProcessChanges();
    ASSERT_TRUE(FvUntil([&] { return View->Finished > finished; }));
    FvProcess();
  }

  template <class TView>
  static bool WaitShown(TView* View, int Index)
  {
    return FvUntil([View, Index] {
      return View->GetSession()->JobStatus() == jcsSuccess && View->GetSession()->GetPatchIndex() == Index &&
             View->PatchTreeView && TextPatchTreeCurIndex(*View->PatchTreeView) == Index &&
             View->TextSession().Text().GetCount(fsLeft) > 0;
    });
  }

  // The right side's lines as shown.
  static std::vector<std::string> RightLines(TTextView* View)
  {
    std::vector<std::string> lines;
    TTextViewSession& session = View->TextSession();
    for (int row = 0; row < session.Text().GetCount(fsRight); ++row)
      if (session.HasLine(fsRight, row)) lines.push_back(Utf8(session.Text().GetStrW(fsRight, row)));
    return lines;
  }
};

TEST_F(ViewTextPatchTest, APatchOfThreeFilesShowsThemInATreeAndStepsThroughThem)
{
  const std::string patch = WritePatch();
  ASSERT_FALSE(patch.empty());
  auto* view = NewTextView<TTextPatchView>(900, 520);
  ASSERT_NE(view, nullptr);
  view->GetSession()->SetSpecs(fsLeft, patch);
  Process(view);
  ASSERT_EQ(view->GetSession()->GetPatchCount(), 3);
  ASSERT_NE(view->PatchTreeView, nullptr);
  ASSERT_TRUE(WaitShown(view, 0));
  // One folder entry pairing the two folders, the three files under it; the
  // time stamps of diff's headers are not shown.
  std::vector<std::string> rows;
  for (const TTextPatchTreeRow& row : TextPatchTreeRows(*view->PatchTreeView))
    rows.push_back(std::to_string(row.Level) + " " + row.Caption + " " + std::to_string(row.Index));
  EXPECT_THAT(rows, testing::ElementsAre("0 old <--> new -1", "1 a.txt 0", "1 b.txt 1", "1 sub/c.txt 2"));
  // Above the panes, as high as its four rows.
  TWinControl* tree = TextPatchTreeControl(*view->PatchTreeView);
  EXPECT_EQ(tree->Parent(), view->MainPanel);
  EXPECT_EQ(tree->Top(), 0);
  EXPECT_LE(tree->Top() + tree->Height(), view->ComparePanel->Top());
  EXPECT_EQ(tree->ClientHeight(), 4 * TextPatchTreeRowHeight(*view->PatchTreeView));
  EXPECT_THAT(RightLines(view), testing::ElementsAre("alpha", "BETA", "gamma"));
  // The two sides of the patch share the panel equally.
  EXPECT_EQ(view->LeftRatio, 500);
  EXPECT_NEAR(view->LeftPanel->Width(), view->RightPanel->Width(), 12);

  // A click on the third file's row shows that file.
  TWinControl* body = TextPatchTreeBody(*view->PatchTreeView);
  const int rowHeight = TextPatchTreeRowHeight(*view->PatchTreeView);
  FvLeftClick(body->Handle(), QPoint(60, 3 * rowHeight + rowHeight / 2));
  ASSERT_TRUE(WaitShown(view, 2));
  EXPECT_THAT(RightLines(view), testing::ElementsAre("x", "Y"));

  // Next Difference Files at the last file: the message, and it stays.
  view->HideMessagePanel();
  view->FindAction("DiffFileNext")->Execute();
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference file not found.");
  EXPECT_EQ(TextPatchTreeCurIndex(*view->PatchTreeView), 2);
  // Previous steps back file by file to the first, then stops there too.
  for (const int index : {1, 0}) {
    SCOPED_TRACE(index);
    view->FindAction("DiffFilePrev")->Execute();
    ASSERT_TRUE(WaitShown(view, index));
  }
  EXPECT_THAT(RightLines(view), testing::ElementsAre("alpha", "BETA", "gamma"));
  view->HideMessagePanel();
  view->FindAction("DiffFilePrev")->Execute();
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference file not found.");
  EXPECT_EQ(view->GetSession()->GetPatchIndex(), 0);
  view->FindAction("DiffFileNext")->Execute();
  ASSERT_TRUE(WaitShown(view, 1));
  EXPECT_THAT(RightLines(view), testing::ElementsAre("one", "2", "three", "four", "five"));

  // The focus cycle passes through the tree after the right side.
  view->ActivateEditor(fsRight, false);
  FvProcess();
  RunHandler(view, "GoNext");
  FvProcess();
  EXPECT_TRUE(tree->Focused());
  RunHandler(view, "GoNext");
  FvProcess();
  EXPECT_EQ(view->CurSide, fsLeft);
  EXPECT_FALSE(tree->Focused());
}

// A patch whose paths have 100,000 folders loads in a patch view and shows
// its files under one folder entry.
TEST_F(ViewTextPatchTest, APatchWithPathsOfAnyDepthLoadsAndShowsItsTree)
{
  std::string folders;
  for (int i = 0; i < 100'000; ++i) folders += "d/";
  std::string patch;
  for (const char* name : {"x.txt", "y.txt"})
    patch += "--- " + folders + name + "\n+++ " + folders + name + "\n@@ -1 +1 @@\n-old\n+new\n";
  auto* view = NewTextView<TTextPatchView>();
  view->GetSession()->SetSpecs(fsLeft, Write("deep.diff", patch));
  Process(view);
  ASSERT_EQ(view->GetSession()->GetPatchCount(), 2);
  ASSERT_TRUE(WaitShown(view, 0));
  std::vector<std::string> rows;
  for (const TTextPatchTreeRow& row : TextPatchTreeRows(*view->PatchTreeView))
    rows.push_back(std::to_string(row.Level) + " " + (row.Caption.size() > 40 ? "folders" : row.Caption));
  EXPECT_THAT(rows, testing::ElementsAre("0 folders", "1 x.txt", "1 y.txt"));
  EXPECT_THAT(RightLines(view), testing::ElementsAre("new"));
}

TEST_F(ViewTextPatchTest, APickDuringProcessingIsAppliedWhenItEnds)
{
  const std::string patch = WritePatch();
  ASSERT_FALSE(patch.empty());
  auto* view = NewTextView<TTextPatchView>();
  view->GetSession()->SetSpecs(fsLeft, patch);
  Process(view);
  ASSERT_TRUE(WaitShown(view, 0));
  // While the first pick still processes, the second one waits for its end.
  ASSERT_TRUE(TextPatchTreeMoveToIndex(*view->PatchTreeView, 1));
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsRunning);
  ASSERT_TRUE(TextPatchTreeMoveToIndex(*view->PatchTreeView, 2));
  EXPECT_TRUE(view->PatchSelectPending);
  EXPECT_EQ(view->GetSession()->GetPatchIndex(), 1);
  ASSERT_TRUE(WaitShown(view, 2));
  EXPECT_FALSE(view->PatchSelectPending);
  EXPECT_THAT(RightLines(view), testing::ElementsAre("x", "Y"));
}

TEST_F(ViewTextPatchTest, APatchOfOneFileHasNoTreeAndNoOtherFile)
{
  const std::string patch =
      Write("one.diff", "--- a/file.txt\n+++ b/file.txt\n@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n");
  auto* view = NewTextView<TTextPatchView>();
  view->GetSession()->SetSpecs(fsLeft, patch);
  Process(view);
  EXPECT_EQ(view->PatchTreeView, nullptr);
  // No other file: the commands are hidden, and stepping says so.
  EXPECT_FALSE(view->FindAction("DiffFileNext")->Visible());
  EXPECT_FALSE(view->FindAction("DiffFilePrev")->Visible());
  view->HideMessagePanel();
  view->PatchDiffFile(true);
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Difference file not found.");
}

TEST_F(ViewTextPatchTest, ReadingThePatchAgainBuildsTheTreeAnew)
{
  const std::string patch = WritePatch();
  ASSERT_FALSE(patch.empty());
  auto* view = NewTextView<TTextPatchView>();
  view->GetSession()->SetSpecs(fsLeft, patch);
  Process(view);
  ASSERT_TRUE(WaitShown(view, 0));
  // The patch loses its second file.
  const std::string text = ReadAll(patch);
  const std::size_t cut = text.find("diff -ruN old/b.txt");
  const std::size_t resume = text.find("diff -ruN old/sub");
  ASSERT_NE(cut, std::string::npos);
  ASSERT_NE(resume, std::string::npos);
  Write("folders.diff", text.substr(0, cut) + text.substr(resume));
  view->GetSession()->SetConNeeds(fsLeft, 1);
  Process(view);
  ASSERT_NE(view->PatchTreeView, nullptr);
  ASSERT_EQ(view->GetSession()->GetPatchCount(), 2);
  std::vector<std::string> captions;
  for (const TTextPatchTreeRow& row : TextPatchTreeRows(*view->PatchTreeView)) captions.push_back(row.Caption);
  EXPECT_THAT(captions, testing::ElementsAre("old <--> new", "a.txt", "sub/c.txt"));
}

TEST_F(ViewTextPatchTest, ScreenshotsOfThePatchViewWithItsTree)
{
  const std::string patch = WritePatch();
  ASSERT_FALSE(patch.empty());
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  GetDvPrefs().SetInts(TDvPrefs::ipDimPct, 0);
  // Each appearance as a view opened in it.
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    FvSetAppearance(*images, dark);
    auto* view = NewTextView<TTextPatchView>(900, 480);
    view->GetSession()->SetSpecs(fsLeft, patch);
    Process(view);
    ASSERT_TRUE(WaitShown(view, 0));
    TWinControl* tree = TextPatchTreeControl(*view->PatchTreeView);
    FvProcess(80);
    const QImage shot = view->GetForm()->Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(folder + (dark ? "/TextPatchTree-dark.png" : "/TextPatchTree-light.png")));
    // The tree's rows are drawn: more than its background in its rows,
    // which is the window colour of the palette in use.
    const QPoint origin = tree->Handle()->mapTo(view->GetForm()->Widget(), QPoint(0, 0));
    std::set<QRgb> colours;
    for (int x = 4; x < 200; ++x)
      for (int y = 2; y < tree->ClientHeight() - 2; y += 3) colours.insert(shot.pixel(origin + QPoint(x, y)));
    EXPECT_GT(colours.size(), 2u);
    EXPECT_EQ(QColor(shot.pixel(origin + QPoint(tree->ClientWidth() - 40, tree->ClientHeight() - 3))).name(),
              QApplication::palette().color(QPalette::Base).name());
    view->GetForm()->Close();
    FvProcess();
  }
}

// ---------------------------------------------------------------------------
// Go to line and bookmarks

TEST_F(ViewTextPatchTest, GoToMovesToTheLineOrSaysWhyNot)
{
  std::string a;
  std::string b;
  for (int i = 1; i <= 40; ++i) {
    a += "line " + std::to_string(i) + "\n";
    if (i != 5) b += "line " + std::to_string(i) + "\n";
  }
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", b)}});
  // Through the dialog: the right side's line 30, column 4.
  TDvSessionAnswers answers;
  TFileSides offered;
  int proposed = 0;
  answers.Add("TTextGoToDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTextGoToDialog&>(W);
    offered = dialog.Sides();
    proposed = dialog.ItemEdit->IntValue();
    dialog.ItemEdit->SetIntValue(30);
    dialog.ColEdit->SetIntValue(4);
    static_cast<QAbstractButton*>(dialog.RightSideEdit->Handle())->click();
    dialog.OkBtn->Click();
  });
  view->ActivateEditor(fsLeft, false);
  view->FindAction("GoTo")->Execute();
  TTextEditor* right = view->GetEditor(fsRight, 0);
  ASSERT_TRUE(FvUntil([&] { return view->CurSide == fsRight && right->CurPos().Col == 4; }));
  EXPECT_EQ(offered, (TFileSides{fsLeft, fsRight}));
  EXPECT_EQ(proposed, 1);
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsRight, right->CurPos().Line)), "line 31");
  EXPECT_EQ(view->TextSession().Text().GetNum(fsRight, right->CurPos().Line), 30);

  // Lines that are not there: the message with the number, the cursor stays.
  const TVtInteger2Pos before = right->CurPos();
  for (const int line : {0, 40, 1000}) {
    SCOPED_TRACE(line);
    view->HideMessagePanel();
    view->GoToLine(fsRight, line, 1);
    ASSERT_TRUE(view->MessageShowing());
    EXPECT_EQ(view->MessageLbl->Caption(), "Line " + std::to_string(line) + " not found.");
    EXPECT_EQ(right->CurPos().Line, before.Line);
  }
  // The left side has a line 40.
  view->GoToLine(fsLeft, 40, 1);
  EXPECT_EQ(view->CurSide, fsLeft);
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsLeft, view->GetEditor(fsLeft, 0)->CurPos().Line)), "line 40");
}

// A jump to a row off the page shows it about a third down, with rows of
// context above it, not on the bottom row; a row already on the page stays
// where it is. Go to line, a bookmark and a find hit, each from the top.
TEST_F(ViewTextPatchTest, JumpsShowTheirTargetAThirdDownThePageOrLeaveItWhereItIs)
{
  TFvShots shots;
  std::string a;
  for (int i = 1; i <= 300; ++i) a += "row " + std::to_string(i) + (i == 150 || i == 154 ? " needle\n" : "\n");
  auto* view = NewTextView<TTextCompareView>(1000, 480);
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", a)}});
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  TTextFindFrame* bar = view->FindFrame;
  enum TJump { jGoTo, jBookmark, jFind };
  // Jumps to Row (the line after it) from the cursor at From; a find goes
  // to the next hit, with the bar open.
  auto jump = [&](TJump Jump, int Row, int From) {
    switch (Jump) {
    case jGoTo: view->GoToLine(fsLeft, Row + 1, 1); break;
    case jBookmark: {
      const int top = left->TopLine();
      left->CmdMoveToPosW({Row, 1}, {});
      view->FindAction("BookmarkToggle2")->Execute();
      left->CmdMoveToPosW({From, 1}, {});
      left->CmdVScrollTo(top, false);
      FvProcess();
      view->FindAction("BookmarkGoTo2")->Execute();
      break;
    }
    case jFind:
      if (!bar->Visible()) {
        RunHandler(view, "Find");
        FvProcess();
        bar->FindStrEdit->ChangeText("needle");
      }
      bar->FindNextBtn->Click();
      break;
    }
    ASSERT_TRUE(FvUntil([&] { return left->CurPos().Line == Row; })) << left->CurPos().Line;
    FvProcess();
  };
  const struct {
    const char* Name;
    TJump Jump;
  } cases[] = {{"go to line", jGoTo}, {"bookmark", jBookmark}, {"find", jFind}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    left->CmdMoveToPosW({0, 1}, {});
    left->CmdVScrollTo(0, false);
    FvProcess();
    ASSERT_GE(left->LinesInPage(), 12);
    ASSERT_EQ(left->TopLine(), 0);
    // Row 149 (line 150) lies far below the page.
    jump(c.Jump, 149, 0);
    // The find bar takes rows from the page when it opens.
    EXPECT_EQ(left->TopLine(), 149 - left->LinesInPage() / 3) << "page " << left->LinesInPage();
    // The right editor keeps the same top row.
    EXPECT_EQ(view->GetEditor(fsRight, 0)->TopLine(), left->TopLine());
    // Row 153 (line 154) is on the page now: nothing scrolls.
    const int top = left->TopLine();
    ASSERT_LT(153, top + left->LinesInPage());
    jump(c.Jump, 153, 149);
    EXPECT_EQ(left->TopLine(), top);
  }
  // The last hit with its rows of context, light and dark.
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    // The view's settings pass, as after a change of the appearance.
    view->PropsChanged(nullptr);
    for (TFileSide side : view->PresentSides()) view->GetEditor(side, 0)->InvalidateAll();
    FvProcess(60);
    EXPECT_TRUE(view->GetForm()->Widget()->grab().toImage().save(shots.Folder + "/text-jump-context" +
                                                                 (dark ? "-dark.png" : "-light.png")));
  }
}

TEST_F(ViewTextPatchTest, BookmarksAreSetMovedClearedAndReached)
{
  std::string a;
  for (int i = 1; i <= 30; ++i) a += "row " + std::to_string(i) + "\n";
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", a)}});
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  TTextMap& map = view->TextSession().Text().GetMap();
  auto at = [&](int Row) {
    left->CmdMoveToPosW({Row, 1}, {});
    FvProcess();
  };
  at(10);
  view->FindAction("BookmarkToggle3")->Execute();
  EXPECT_EQ(map.GetBookmarks(3), view->TextSession().Text().ToMapIndex(fsLeft, 10));
  // Again on the same row clears it; on another row moves it.
  view->FindAction("BookmarkToggle3")->Execute();
  EXPECT_EQ(map.GetBookmarks(3), -1);
  view->FindAction("BookmarkToggle3")->Execute();
  at(20);
  view->FindAction("BookmarkToggle3")->Execute();
  EXPECT_EQ(map.GetBookmarks(3), view->TextSession().Text().ToMapIndex(fsLeft, 20));
  at(25);
  view->FindAction("BookmarkToggle7")->Execute();

  // Going to a bookmark moves to its row's start (character 1), on the
  // current side.
  at(2);
  view->ActivateEditor(fsRight, false);
  view->FindAction("BookmarkGoTo3")->Execute();
  TTextEditor* right = view->GetEditor(fsRight, 0);
  EXPECT_EQ(right->CurPos().Line, 20);
  EXPECT_EQ(right->CurPos().Col, 1);
  view->FindAction("BookmarkGoTo7")->Execute();
  EXPECT_EQ(right->CurPos().Line, 25);
  // An unset one says so and stays.
  view->HideMessagePanel();
  view->FindAction("BookmarkGoTo5")->Execute();
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Bookmark 5 not found.");
  EXPECT_EQ(right->CurPos().Line, 25);
  // Clear Bookmarks unsets all.
  view->FindAction("BookmarkClear")->Execute();
  for (int n = 0; n < TTextMap::BookmarkCount; ++n) EXPECT_EQ(map.GetBookmarks(n), -1) << n;
  view->HideMessagePanel();
  view->FindAction("BookmarkGoTo3")->Execute();
  EXPECT_EQ(view->MessageLbl->Caption(), "Bookmark 3 not found.");
}

TEST_F(ViewTextPatchTest, LinesAndBookmarksHiddenByTheDisplayFilterAreNotReached)
{
  std::string a;
  std::string b;
  for (int i = 1; i <= 30; ++i) {
    a += "row " + std::to_string(i) + "\n";
    b += (i == 12 ? "changed " : "row ") + std::to_string(i) + "\n";
  }
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", b)}});
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({3, 1}, {});
  view->BookmarkToggle(1);
  left->CmdMoveToPosW({11, 1}, {});
  view->BookmarkToggle(2);
  // Only the differences show.
  TUiAction* diffOnly = view->FindAction("FavDiff");
  ASSERT_NE(diffOnly, nullptr);
  diffOnly->Execute();
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetCount(fsLeft) < 30; }));
  FvProcess();
  const TVtInteger2Pos before = view->GetEditor(fsLeft, 0)->CurPos();
  view->HideMessagePanel();
  view->BookmarkGoTo(1);
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Bookmark 1 hidden by display filter.");
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->CurPos().Line, before.Line);
  view->HideMessagePanel();
  view->GoToLine(fsLeft, 4, 1);
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_EQ(view->MessageLbl->Caption(), "Line 4 hidden by display filter.");
  // The changed row still shows and is reached both ways.
  view->BookmarkGoTo(2);
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsLeft, view->GetEditor(fsLeft, 0)->CurPos().Line)), "row 12");
  view->GoToLine(fsRight, 12, 3);
  TTextEditor* right = view->GetEditor(fsRight, 0);
  EXPECT_EQ(Utf8(view->TextSession().Text().GetStrW(fsRight, right->CurPos().Line)), "changed 12");
  EXPECT_EQ(right->CurPos().Col, 3);
}

TEST_F(ViewTextPatchTest, MoreThanTenRowsShowTenAndScroll)
{
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    text += "--- " + name + "\n+++ " + name + "\n@@ -1 +1 @@\n-old " + std::to_string(i) + "\n+new " +
            std::to_string(i) + "\n";
  }
  auto* view = NewTextView<TTextPatchView>();
  view->GetSession()->SetSpecs(fsLeft, Write("twelve.diff", text));
  Process(view);
  ASSERT_NE(view->PatchTreeView, nullptr);
  ASSERT_EQ(TextPatchTreeRows(*view->PatchTreeView).size(), 12u);
  EXPECT_EQ(TextPatchTreeControl(*view->PatchTreeView)->ClientHeight(),
            10 * TextPatchTreeRowHeight(*view->PatchTreeView));
  // Stepping reaches every file down to the last.
  for (int index = 1; index < 12; ++index) {
    view->FindAction("DiffFileNext")->Execute();
    ASSERT_TRUE(WaitShown(view, index)) << index;
  }
}
