// The text view's positions (the cursor and the scroll position across a
// reload, a realignment, the display filter and undo) and its browse-mode
// and filtered-gap pop-ups, on real files.
#include "ViewTextTestSupport.h"

#include "DvRuntimeVars.h"
#include "UiMenus.h"

#include <QDir>
#include <QMenu>

namespace {

// Lines "line From" to "line To" (with Tail), each ended by a line feed.
std::string Lines(int From, int To, const std::string& Tail = {})
{
  std::string text;
  for (int i = From; i <= To; ++i) text += "line " + std::to_string(i) + Tail + "\n";
  return text;
}

}  // namespace

class ViewTextPosTest : public ViewTextTest {
protected:
  template <class TView>
  static void WaitRun(TView* View, int Finished)
  {
    EXPECT_TRUE(FvUntil([View, Finished] { return View->Finished > Finished; }));
    FvProcess();
  }
  // The text of Side's line in the cursor row of its main editor.
  static std::string CurText(TTextView* View, TFileSide Side)
  {
    TTextEditor* editor = View->GetEditor(Side, 0);
    return Utf8(View->TextSession().Text().GetStrW(Side, editor->CurPos().Line));
  }
  // The row showing Text on Side (-1: none).
  static int RowOf(TTextView* View, TFileSide Side, const std::string& Text)
  {
    for (int row = 0; row < View->TextSession().Text().GetCount(Side); ++row)
      if (Utf8(View->TextSession().Text().GetStrW(Side, row)) == Text) return row;
    return -1;
  }
  // Puts the cursor of Side's main editor on the row of Text at character
  // Char, Offset rows below the top row.
  static void Place(TTextView* View, TFileSide Side, const std::string& Text, int Char, int Offset)
  {
    const int row = RowOf(View, Side, Text);
    ASSERT_GE(row, 0) << Text;
    TTextEditor* editor = View->ActivateEditor(Side, false);
    editor->CmdMoveToPosW({row, Char}, {});
    editor->CmdVScrollTo(row - Offset, false);
    FvProcess();
    ASSERT_EQ(editor->CurPos().Line - editor->TopLine(), Offset);
  }
  static std::vector<std::string> Entries(TPopupMenu* Menu)
  {
    std::vector<std::string> entries;
    for (int i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Visible()) entries.push_back(Menu->Items()->Items(i)->Caption());
    return entries;
  }
  static TMenuItem* EntryOf(TPopupMenu* Menu, const std::string& Caption)
  {
    for (int i = 0; i < Menu->Items()->Count(); ++i)
      if (Menu->Items()->Items(i)->Caption() == Caption) return Menu->Items()->Items(i);
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// Positions

TEST_F(ViewTextPosTest, CursorLineAndTopDistanceSurviveReloadAndRealignment)
{
  // Long lines, so that the first visible column can be other than 0.
  const std::string tail = " " + std::string(150, '.');
  const struct {
    const char* Name;
    std::string NewLeft;  // empty: the file stays, the comparison is redone
  } cases[] = {
      {"lines added above", "added a\nadded b\nadded c\nadded d\nadded e\n" + Lines(1, 100, tail)},
      {"lines removed above", Lines(1, 10, tail) + Lines(21, 100, tail)},
      {"lines removed below", Lines(1, 70, tail)},
      {"above and below", "one more\n" + Lines(3, 80, tail)},
      {"realigned", ""},
  };
  std::string right = Lines(1, 100, tail);
  right.replace(right.find("line 50 "), 8, "changed 50 ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string leftPath = Write("left.txt", Lines(1, 100, tail));
    auto* view = NewTextView<TTextCompareView>(900, 520);
    LoadText(view, {{fsLeft, leftPath}, {fsRight, Write("right.txt", right)}});
    Place(view, fsLeft, "line 60" + tail, 4, 7);
    TTextEditor* left = view->GetEditor(fsLeft, 0);
    left->CmdHScrollTo(2, false);
    FvProcess();
    ASSERT_EQ(left->TopHorz(), 2);
    const int rowBefore = left->CurPos().Line;
    const int finished = view->Finished;
    if (!c.NewLeft.empty()) {
      Write("left.txt", c.NewLeft);
      view->Reload();
    } else {
      view->FindAction("Recompare")->Execute();
    }
    WaitRun(view, finished);
    // The cursor is on line 60 of the left side again, whatever row holds
    // it now, as far below the top row and at the same character.
    EXPECT_EQ(view->CurSide, fsLeft);
    EXPECT_EQ(view->TextSession().Text().GetNum(fsLeft, left->CurPos().Line), 60);
    EXPECT_EQ(left->CurPos().Col, 4);
    EXPECT_EQ(left->CurPos().Line - left->TopLine(), 7);
    EXPECT_EQ(left->TopHorz(), 2);
    if (c.NewLeft.empty()) {
      EXPECT_EQ(left->CurPos().Line, rowBefore);
      EXPECT_EQ(CurText(view, fsLeft), "line 60" + tail);
    }
    // Nothing is kept for a later run.
    EXPECT_LT(view->TopPos.Pos.Line, 0);
    EXPECT_FALSE(view->TopStored);
    view->GetForm()->Close();
    FvProcess();
  }
}

TEST_F(ViewTextPosTest, ACursorRowWithoutItsOwnLineAnchorsOnTheOtherSide)
{
  // Right has three lines left lacks: the left side's rows there are gaps.
  const std::string a = Lines(1, 40);
  const std::string b = Lines(1, 20) + "only right 1\nonly right 2\nonly right 3\n" + Lines(21, 40);
  auto* view = NewTextView<TTextCompareView>(900, 520);
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", b)}});
  const int row = RowOf(view, fsRight, "only right 2");
  ASSERT_GE(row, 0);
  ASSERT_FALSE(view->TextSession().HasLine(fsLeft, row));
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({row, 1}, {});
  TTextViewPos pos;
  view->PosInitEx(pos, fsLeft, false);
  EXPECT_EQ(pos.AnchorCon, view->GetSession()->GetCon(fsRight));
  EXPECT_EQ(pos.Pos.Line, 21);  // the right side's line index
  // Five lines more above on the left: the row of the anchor moves, the
  // left cursor follows the right line.
  const int finished = view->Finished;
  Write("left.txt", "x1\nx2\nx3\nx4\nx5\n" + a);
  view->Reload();
  WaitRun(view, finished);
  EXPECT_EQ(CurText(view, fsRight), "only right 2");
  EXPECT_EQ(view->CurSide, fsLeft);
}

TEST_F(ViewTextPosTest, APositionWhoseLineIsGoneIsNotApplied)
{
  auto* view = NewTextView<TTextCompareView>(900, 520);
  const std::string leftPath = Write("left.txt", Lines(1, 60));
  LoadText(view, {{fsLeft, leftPath}, {fsRight, Write("right.txt", Lines(1, 60))}});
  Place(view, fsLeft, "line 25", 1, 3);
  TTextViewPos pos;
  view->PosInitEx(pos, fsLeft, false);
  ASSERT_EQ(pos.Pos.Line, 24);
  const int finished = view->Finished;
  Write("left.txt", Lines(1, 10));
  view->Reload();
  WaitRun(view, finished);
  // Left line 25 is gone but the right one is still there: the stored
  // position anchors on the left and is dropped, nothing is kept.
  EXPECT_FALSE(view->PosApply(pos));
  EXPECT_LT(view->TopPos.Pos.Line, 0);
  EXPECT_FALSE(view->TopStored);
  // A side without rows takes no position.
  TTextViewPos none;
  none.Con = view->GetSession()->GetCon(fsLeft);
  none.Pos = {-1, 0};
  EXPECT_FALSE(view->PosApply(none));
}

TEST_F(ViewTextPosTest, TheDisplayFilterSwitchedOnAndOffKeepsTheCursorLine)
{
  std::string a = Lines(1, 120);
  std::string b = a;
  for (int n : {20, 40, 60, 80, 100}) {
    const std::string line = "line " + std::to_string(n) + "\n";
    b.replace(b.find(line), line.size(), "changed " + std::to_string(n) + "\n");
  }
  auto* view = NewTextView<TTextCompareView>(900, 520);
  LoadText(view, {{fsLeft, Write("left.txt", a)}, {fsRight, Write("right.txt", b)}});
  const int total = view->TextSession().Text().GetCount(fsRight);
  Place(view, fsRight, "changed 80", 3, 2);
  TTextEditor* right = view->GetEditor(fsRight, 0);
  const int rowAll = right->CurPos().Line;
  TUiAction* diffOnly = view->FindAction("FavDiff");
  TUiAction* all = view->FindAction("FavCompareAll");
  ASSERT_NE(diffOnly, nullptr);
  ASSERT_NE(all, nullptr);
  diffOnly->Execute();
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetCount(fsRight) < total; }));
  ASSERT_TRUE(FvUntil([&] { return CurText(view, fsRight) == "changed 80"; }));
  FvProcess();
  EXPECT_EQ(CurText(view, fsRight), "changed 80");
  EXPECT_LT(right->CurPos().Line, rowAll);
  EXPECT_EQ(right->CurPos().Col, 3);
  // The five rows left fit the page: the top row is the first.
  EXPECT_EQ(right->TopLine(), 0);
  const int filteredOffset = right->CurPos().Line;
  all->Execute();
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetCount(fsRight) == total; }));
  ASSERT_TRUE(FvUntil([&] { return right->CurPos().Line == rowAll; }));
  FvProcess();
  EXPECT_EQ(CurText(view, fsRight), "changed 80");
  EXPECT_EQ(right->CurPos().Line - right->TopLine(), filteredOffset);
}

TEST_F(ViewTextPosTest, UndoAndRedoOfAnEditBringTheCursorBackToItsLine)
{
  auto* view = NewTextView<TTextCompareView>(900, 520);
  LoadText(view, {{fsLeft, Write("left.txt", Lines(1, 60))}, {fsRight, Write("right.txt", Lines(1, 60))}});
  Place(view, fsLeft, "line 40", 3, 5);
  TTextEditor* left = view->GetEditor(fsLeft, 0);
  left->CmdInsert(ikStrW, u"XY");
  ASSERT_TRUE(FvUntil([&] { return CurText(view, fsLeft) == "liXYne 40"; }));
  const int editedRow = left->CurPos().Line;
  // Elsewhere, then undo: back on the edited line where the edit began.
  left->CmdMoveToPosW({5, 1}, {});
  view->FindAction("Undo")->Execute();
  ASSERT_TRUE(FvUntil([&] { return Utf8(view->TextSession().Text().GetStrW(fsLeft, editedRow)) == "line 40"; }));
  FvProcess();
  EXPECT_EQ(left->CurPos().Line, editedRow);
  EXPECT_EQ(left->CurPos().Col, 3);
  EXPECT_EQ(view->CurSide, fsLeft);
  // Redo: the position where the edit ended.
  left->CmdMoveToPosW({50, 1}, {});
  view->FindAction("Redo")->Execute();
  ASSERT_TRUE(FvUntil([&] { return Utf8(view->TextSession().Text().GetStrW(fsLeft, editedRow)) == "liXYne 40"; }));
  FvProcess();
  EXPECT_EQ(left->CurPos().Line, editedRow);
  EXPECT_EQ(left->CurPos().Col, 5);
}

TEST_F(ViewTextPosTest, LoadingMovesToTheFirstDifferenceWhenAsked)
{
  std::string b = Lines(1, 80);
  b.replace(b.find("line 45\n"), 8, "changed 45\n");
  const struct {
    bool LoadFirst;
    std::string Expected;
  } cases[] = {{true, "changed 45"}, {false, "line 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.LoadFirst);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, c.LoadFirst);
    auto* view = NewTextView<TTextCompareView>(900, 520);
    LoadText(view, {{fsLeft, Write("left.txt", Lines(1, 80))}, {fsRight, Write("right.txt", b)}});
    EXPECT_EQ(CurText(view, fsRight), c.Expected);
    EXPECT_FALSE(view->PositionAtFirstDiff);
    view->GetForm()->Close();
    FvProcess();
  }
  // Files without a difference: nothing to move to, the cursor stays at the
  // start and the request ends with the processing.
  GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, true);
  auto* view = NewTextView<TTextCompareView>(900, 520);
  LoadText(view, {{fsLeft, Write("same1.txt", Lines(1, 30))}, {fsRight, Write("same2.txt", Lines(1, 30))}});
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->CurPos().Line, 0);
  EXPECT_FALSE(view->PositionAtFirstDiff);
  // A restore that finds no difference keeps the request for the next one;
  // one that finds it moves there and ends the request.
  view->PositionAtFirstDiff = true;
  view->SessionRestorePos(nullptr);
  EXPECT_TRUE(view->PositionAtFirstDiff);
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->CurPos().Line, 0);
  auto* other = NewTextView<TTextCompareView>(900, 520);
  LoadText(other, {{fsLeft, Write("left.txt", Lines(1, 80))}, {fsRight, Write("right.txt", b)}});
  other->ActivateEditor(fsRight, false)->CmdMoveToPosW({70, 1}, {});
  other->TopStored = true;
  other->PositionAtFirstDiff = true;
  other->SessionRestorePos(nullptr);
  EXPECT_FALSE(other->PositionAtFirstDiff);
  EXPECT_FALSE(other->TopStored);
  EXPECT_EQ(CurText(other, fsRight), "changed 45");
}

TEST_F(ViewTextPosTest, MergePositionsAnchorOnTheCenterOrTheSidesAndTheOutputOnItsMapRow)
{
  const std::string base = "alpha\nbeta\ngamma\ndelta\n";
  const std::string left = "alpha\nbeta\nleft only\ngamma\ndelta\n";
  const std::string right = "alpha\nbeta\ngamma\nright mid\ndelta\n";
  auto* view = NewTextView<TTextMergeView>();
  view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(view, {{fsLeft, Write("m1.txt", left)}, {fsRight, Write("m2.txt", right)}, {fsCenter, Write("m0.txt", base)}});
  ASSERT_TRUE(view->GetShowCenter());
  TTextViewSession& session = view->TextSession();
  // The center row of the left-only line has no center line: the left one
  // anchors it.
  const int leftOnly = RowOf(view, fsLeft, "left only");
  ASSERT_GE(leftOnly, 0);
  ASSERT_FALSE(session.HasLine(fsCenter, leftOnly));
  view->ActivateEditor(fsCenter, false)->CmdMoveToPosW({leftOnly, 2}, {});
  TTextViewPos pos;
  view->PosInitEx(pos, fsCenter, false);
  EXPECT_EQ(pos.AnchorCon, view->GetSession()->GetCon(fsLeft));
  EXPECT_EQ(pos.Pos.Line, 2);
  view->GetEditor(fsCenter, 0)->CmdMoveToPosW({0, 1}, {});
  ASSERT_TRUE(view->PosApply(pos));
  EXPECT_EQ(view->CurSide, fsCenter);
  EXPECT_EQ(view->GetEditor(fsCenter, 0)->CurPos().Line, leftOnly);
  EXPECT_EQ(view->GetEditor(fsCenter, 0)->CurPos().Col, 2);
  // The right-only row on the left: neither left nor center has a line
  // there, the right one anchors it.
  const int rightMid = RowOf(view, fsRight, "right mid");
  ASSERT_GE(rightMid, 0);
  ASSERT_FALSE(session.HasLine(fsLeft, rightMid));
  ASSERT_FALSE(session.HasLine(fsCenter, rightMid));
  view->ActivateEditor(fsLeft, false)->CmdMoveToPosW({rightMid, 1}, {});
  view->PosInitEx(pos, fsLeft, false);
  EXPECT_EQ(pos.AnchorCon, view->GetSession()->GetCon(fsRight));
  EXPECT_EQ(pos.Pos.Line, 3);
  // The output: no anchor, the map row of the cursor.
  TTextEditor* out = view->ActivateEditor(fsOutput, false);
  ASSERT_GT(out->LineCount(), 2);
  out->CmdMoveToPosW({2, 1}, {});
  view->PosInitEx(pos, fsOutput, false);
  EXPECT_EQ(pos.AnchorCon, nullptr);
  EXPECT_EQ(pos.Pos.Line, session.Text().ToMapIndex(fsOutput, 2));
  out->CmdMoveToPosW({0, 1}, {});
  ASSERT_TRUE(view->PosApply(pos));
  EXPECT_EQ(out->CurPos().Line, 2);
  // A map row past the map is not applied.
  pos.Pos.Line = session.Text().GetMap().Count() + 3;
  EXPECT_FALSE(view->PosApply(pos));
}

TEST_F(ViewTextPosTest, MovingWhileNothingRunsKeepsNoStalePosition)
{
  auto* view = NewTextView<TTextCompareView>(900, 520);
  LoadText(view, {{fsLeft, Write("left.txt", Lines(1, 60))}, {fsRight, Write("right.txt", Lines(1, 60))}});
  Place(view, fsLeft, "line 30", 1, 4);
  view->SessionStorePos(nullptr);
  EXPECT_TRUE(view->TopStored);
  EXPECT_EQ(view->TopOffset, 4);
  view->PosClear();
  EXPECT_FALSE(view->TopStored);
  EXPECT_LT(view->TopPos.Pos.Line, 0);
  // A restore with nothing stored leaves the cursor where the user put it.
  view->GetEditor(fsLeft, 0)->CmdMoveToPosW({10, 1}, {});
  view->SessionRestorePos(nullptr);
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->CurPos().Line, 10);
}

// ---------------------------------------------------------------------------
// The browse-mode pop-up

TEST_F(ViewTextPosTest, TheBrowseModePopupOffersTheVerbsKindsAndPicksOne)
{
  const std::vector<std::string> compare = {"Browse by Difference", "Browse by Difference Section",
                                            "Browse by Replacement", "Browse by Edit", "Browse by Find"};
  const std::vector<std::string> merge = {"Browse by Difference", "Browse by Difference Section",
                                          "Browse by Left Taken", "Browse by Right Taken", "Browse by Edit",
                                          "Browse by Find"};
  auto* view = NewTextView<TTextCompareView>(900, 520);
  std::string b = Lines(1, 60);
  b.replace(b.find("line 20\n"), 8, "line 20 changed\n");
  b.replace(b.find("line 40\n"), 8, "other 40\n");
  LoadText(view, {{fsLeft, Write("left.txt", Lines(1, 60))}, {fsRight, Write("right.txt", b)}});
  ASSERT_NE(view->NavPopup, nullptr);
  TTextEditor* right = view->GetEditor(fsRight, 0);
  EXPECT_EQ(right->Nav()->GetPopupMenu(), view->NavPopup);
  view->NavListClick(nullptr);
  EXPECT_EQ(Entries(view->NavPopup), compare);
  // Opened again: the list is built anew, not appended to.
  view->NavListClick(nullptr);
  EXPECT_EQ(Entries(view->NavPopup), compare);
  TMenuItem* section = EntryOf(view->NavPopup, "Browse by Difference Section");
  ASSERT_NE(section, nullptr);
  EXPECT_TRUE(section->Checked());
  EXPECT_EQ(section->Hint(), "Browse by Difference Section|Browsing positions at unignored difference section.");
  EXPECT_EQ(right->Nav()->TopHint, view->FindAction("DiffSectionNext")->Hint());

  // Picking Edit: kept in the view state, the buttons step through edits.
  EntryOf(view->NavPopup, "Browse by Edit")->Click();
  FvProcess();
  EXPECT_EQ(view->NavKind, navEdit);
  EXPECT_EQ(view->TextViewState()->NavKind(), navEdit);
  EXPECT_EQ(right->Nav()->TopHint, view->FindAction("EditNext")->Hint());
  EXPECT_EQ(right->Nav()->BottomHint, view->FindAction("EditPrev")->Hint());
  view->NavListClick(nullptr);
  EXPECT_TRUE(EntryOf(view->NavPopup, "Browse by Edit")->Checked());
  EXPECT_FALSE(EntryOf(view->NavPopup, "Browse by Difference Section")->Checked());

  // Picking Difference: the top button moves to the next difference.
  EntryOf(view->NavPopup, "Browse by Difference")->Click();
  FvProcess();
  EXPECT_EQ(view->NavKind, navDiff);
  view->ActivateEditor(fsRight, false);
  right->CmdMoveToPosW({0, 1}, {});
  ASSERT_TRUE(static_cast<bool>(right->Nav()->TopClick));
  right->Nav()->TopClick(right);
  FvProcess();
  EXPECT_EQ(CurText(view, fsRight), "line 20 changed");
  right->Nav()->TopClick(right);
  FvProcess();
  EXPECT_EQ(CurText(view, fsRight), "other 40");
  right->Nav()->BottomClick(right);
  FvProcess();
  EXPECT_EQ(CurText(view, fsRight), "line 20 changed");

  // A merge offers the taken kinds and no replacement; an edit view nothing.
  auto* mergeView = NewTextView<TTextMergeView>();
  mergeView->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(mergeView, {{fsLeft, Write("m1.txt", "a\nb\n")},
                       {fsRight, Write("m2.txt", "a\nc\n")},
                       {fsCenter, Write("m0.txt", "a\n")}});
  mergeView->NavListClick(nullptr);
  EXPECT_EQ(Entries(mergeView->NavPopup), merge);
  auto* patchView = NewTextView<TTextPatchView>();
  patchView->NavListClick(nullptr);
  EXPECT_EQ(Entries(patchView->NavPopup), (std::vector<std::string>{"Browse by Difference", "Browse by Difference Section", "Browse by Find"}));
  ASSERT_NE(patchView->GapPopup, nullptr);
  EXPECT_EQ(patchView->GapExpandItem, nullptr);
  EXPECT_NE(patchView->GapShowBarsItem, nullptr);
  auto* editView = NewTextView<TTextEditView>();
  LoadText(editView, {{fsLeft, Write("e.txt", "a\n")}});
  editView->NavListClick(nullptr);
  EXPECT_TRUE(Entries(editView->NavPopup).empty());
  EXPECT_EQ(editView->GapPopup, nullptr);
}

TEST_F(ViewTextPosTest, ScreenshotsOfTheBrowseModePopup)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  auto* view = NewTextView<TTextCompareView>(900, 520);
  std::string b = Lines(1, 60);
  b.replace(b.find("line 20\n"), 8, "line 20 changed\n");
  LoadText(view, {{fsLeft, Write("left.txt", Lines(1, 60))}, {fsRight, Write("right.txt", b)}});
  for (const bool dark : {false, true}) {
    FvSetAppearance(*images, dark);
    TUiTextNav* nav = view->GetEditor(fsRight, 0)->Nav();
    ASSERT_TRUE(nav->Visible());
    nav->PickClick(nullptr);
    QMenu* menu = view->NavPopup->Handle();
    ASSERT_TRUE(FvUntil([menu] { return menu->isVisible(); }));
    FvProcess(80);
    EXPECT_EQ(menu->actions().size(), 5);
    const QImage shot = menu->grab().toImage();
    EXPECT_TRUE(shot.save(folder + "/text-browse-popup" + (dark ? "-dark.png" : "-light.png")));
    // The check mark sits on the current kind.
    QAction* checked = nullptr;
    for (QAction* action : menu->actions())
      if (action->isChecked()) checked = action;
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->text().toStdString(), "Browse by Difference Section");
    menu->close();
    FvProcess();
  }
}

// ---------------------------------------------------------------------------
// The filtered-gap pop-up

TEST_F(ViewTextPosTest, TheGapPopupExpandsAndCollapsesTheGapItWasOpenedOn)
{
  GetDvPrefs().SetBools(TDvPrefs::ipTextShowGapBars, true);
  std::string b = Lines(1, 80);
  b.replace(b.find("line 40\n"), 8, "changed 40\n");
  auto* view = NewTextView<TTextCompareView>(900, 520);
  LoadText(view, {{fsLeft, Write("left.txt", Lines(1, 80))}, {fsRight, Write("right.txt", b)}});
  const int total = view->TextSession().Text().GetCount(fsLeft);
  view->FindAction("FavDiff")->Execute();
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetCount(fsLeft) < total; }));
  FvProcess();
  // The first row follows a gap of the rows hidden above.
  int gap = -1;
  for (int row = 0; row < view->TextSession().Text().GetCount(fsLeft) && gap < 0; ++row)
    if (view->TextSession().Text().GetFilteredGapExpanded(row) == boolFalse) gap = row;
  ASSERT_GE(gap, 0);
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  ASSERT_EQ(left->GapPopupMenu(), view->GapPopup);
  left->CmdVScrollTo(gap, false);
  FvProcess();
  bool handled = false;
  left->ChildContextPopup(left->Gutter(), {4, 2}, handled);
  ASSERT_EQ(left->PopupGapIndex(), gap);
  view->GapPopup->SetPopupComponent(left->Gutter());

  view->GapListClick(nullptr);
  EXPECT_EQ(Entries(view->GapPopup), (std::vector<std::string>{"Expand Filtered Gap", "Show Filtered Line Counts"}));
  const int shown = view->TextSession().Text().GetCount(fsLeft);
  view->GapExpandItem->Click();
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetCount(fsLeft) > shown; }));
  FvProcess();
  // Opened again on the same gap: now it collapses.
  int expanded = -1;
  for (int row = 0; row < view->TextSession().Text().GetCount(fsLeft) && expanded < 0; ++row)
    if (view->TextSession().Text().GetFilteredGapExpanded(row) == boolTrue) expanded = row;
  ASSERT_GE(expanded, 0);
  left->CmdVScrollTo(expanded, false);
  FvProcess();
  left->ChildContextPopup(left->Gutter(), {4, 2}, handled);
  ASSERT_EQ(left->PopupGapIndex(), expanded);
  view->GapListClick(nullptr);
  EXPECT_EQ(Entries(view->GapPopup),
            (std::vector<std::string>{"Collapse Filtered Gap", "Show Filtered Line Counts"}));
  view->GapCollapseItem->Click();
  ASSERT_TRUE(FvUntil([&] { return view->TextSession().Text().GetCount(fsLeft) == shown; }));

  // A row that is no gap offers neither.
  left->ChildContextPopup(left->Gutter(), {4, 2 + 3 * left->LineHeight()}, handled);
  view->GapListClick(nullptr);
  EXPECT_EQ(Entries(view->GapPopup), (std::vector<std::string>{"Show Filtered Line Counts"}));

  // The line counts: a preference, saved, and the main editors follow.
  EXPECT_TRUE(view->GapShowBarsItem->Checked());
  view->GapShowBarsItem->Click();
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipTextShowGapBars));
  EXPECT_FALSE(left->ShowGapBars());
  EXPECT_FALSE(view->GetEditor(fsRight, 0)->ShowGapBars());
  view->GapShowBarsItem->Click();
  EXPECT_TRUE(GetDvPrefs().Bools(TDvPrefs::ipTextShowGapBars));
  EXPECT_TRUE(left->ShowGapBars());
}
