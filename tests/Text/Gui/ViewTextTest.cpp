/*
 * Opens text compare, merge and patch views in windows, feeds them small files written by the test
 * and checks pane layout, navigation, painted pixels and stored settings. Settings kept in the
 * preferences or in a view kind's state are written before the view is made, since the view picks
 * them up on opening. Loading then runs a session job, and the tests wait for its end and let
 * pending events run before they read geometry, text or colours. Rows are counted from 0 and are
 * shared by the sides, so a side without a line at a row has a gap there. Editor index 0 is a
 * side's main editor and index 1 its details editor.
 */
#include "ViewTextTestSupport.h"

#include "DvRuntimeVars.h"

#include <set>

namespace {
// TColor keeps red in the lowest byte and blue in the third, the reverse of the name Qt prints:
// 0xCC6633 gives "#3366cc". The masks drop bits above the third byte. Names in this form can be
// compared directly with those of grabbed pixels.
std::string Rgb(TColor C)
{
  return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF).name().toStdString();
}
}  // namespace

TEST_F(ViewTextTest, TheRegistryOpensEachTextKindInItsView)
{
  // The expected records are those of the plain view kinds, not of the counting subclasses that
  // NewTextView opens, because the lookup under test goes by session class alone.
  const struct {
    TSessionClass Session;
    TViewClass View;
  } cases[] = {
      {TextCompareSessionClass, &TTextCompareView::ClassRec},
      {TextEditSessionClass, &TTextEditView::ClassRec},
      {TextMergeSessionClass, &TTextMergeView::ClassRec},
      {TextPatchSessionClass, &TTextPatchView::ClassRec},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View->Name);
    ASSERT_NE(c.Session, nullptr);
    EXPECT_EQ(GetSessionViewClass(c.Session), c.View);
  }
  // A compare opened through the framework gets the text compare view.
  TView* opened = SessionViewNew(TextCompareSessionClass, nullptr, false, false);
  FvProcess();
  EXPECT_NE(dynamic_cast<TTextCompareView*>(opened), nullptr);
}

TEST_F(ViewTextTest, PanesByKind)
{
  const std::string left = Write("left.txt", "a\nb\n");
  const std::string right = Write("right.txt", "a\nc\n");
  // The left pane's share is remembered with the preference on.
  GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, true);
  auto* compare = NewTextView<TTextCompareView>();
  LoadText(compare, {{fsLeft, left}, {fsRight, right}});
  EXPECT_EQ(compare->CenterPanel, nullptr);
  EXPECT_EQ(compare->OutputPanel, nullptr);
  EXPECT_EQ(compare->GetEditor(fsCenter, 0), nullptr);
  EXPECT_EQ(compare->GetEditor(fsOutput, 0), nullptr);
  // With no center pane, a request for the center's control falls back to the left editor. The
  // merge below, which has the pane, answers with the center's own editor.
  EXPECT_EQ(compare->GetMainControl(fsCenter), compare->GetEditor(fsLeft, 0));
  // Side by side, each pane with its half of the width.
  TTextEditor* l = compare->GetEditor(fsLeft, 0);
  TTextEditor* r = compare->GetEditor(fsRight, 0);
  EXPECT_GT(l->Width(), 100);
  // The tolerance leaves room for the splitter and for rounding, so the halves need not match to
  // the pixel.
  EXPECT_NEAR(l->Width(), r->Width(), 20);
  EXPECT_LT(l->ClientOrigin().X, r->ClientOrigin().X);
  // The navigation column shows on the right pane only; a merge's inputs
  // show no editing, its output three button columns.
  EXPECT_FALSE(l->Nav()->Visible());
  EXPECT_TRUE(r->Nav()->Visible());
  // Moving the splitter stores the left pane's share; an input panel of no
  // width keeps the share it had.
  compare->LeftPanel->SetWidth(compare->InputPanel->ClientWidth() / 4);
  // Setting a width from code is not a drag, so the handler is called by hand. The share is kept
  // in thousandths of the input panel's width: a quarter gives about 250.
  compare->Splitter->OnMoved(compare->Splitter);
  EXPECT_NEAR(compare->LeftRatio, 250, 5);
  // Without an alignment the parent's layout no longer sets the panel's width, so the 0 given next
  // stays in force when the handler reads it.
  compare->InputPanel->SetAlign(alNone);
  compare->InputPanel->SetWidth(0);
  compare->Splitter->OnMoved(compare->Splitter);
  EXPECT_NEAR(compare->LeftRatio, 250, 5);
  EXPECT_EQ(compare->TextViewState()->Ints(TTextViewState::ipLeftRatio), compare->LeftRatio);

  const std::string base = Write("base.txt", "a\nb\n");
  auto* merge = NewTextView<TTextMergeView>();
  // The output path goes in before LoadText, whose one accept click then applies it together with
  // the three inputs.
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(merge, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  ASSERT_NE(merge->CenterPanel, nullptr);
  ASSERT_NE(merge->OutputPanel, nullptr);
  TTextEditor* out = merge->GetEditor(fsOutput, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(merge->GetMainControl(fsCenter), merge->GetEditor(fsCenter, 0));
  EXPECT_EQ(merge->GetEditor(fsLeft, 0)->StatusPanels().Items(2)->Text(), "Editing disabled");
  // The three inputs side by side over the output.
  const int inputBottom =
      merge->GetEditor(fsLeft, 0)->ClientOrigin().Y + merge->GetEditor(fsLeft, 0)->Height();
  EXPECT_LE(inputBottom, out->ClientOrigin().Y);
  EXPECT_LT(merge->GetEditor(fsLeft, 0)->ClientOrigin().X, merge->GetEditor(fsCenter, 0)->ClientOrigin().X);
  EXPECT_LT(merge->GetEditor(fsCenter, 0)->ClientOrigin().X, merge->GetEditor(fsRight, 0)->ClientOrigin().X);
}

TEST_F(ViewTextTest, PaneMovesAndUndoCaptions)
{
  const std::string base = Write("base.txt", "a\nb\n");
  const std::string left = Write("left.txt", "a\nb\n");
  const std::string right = Write("right.txt", "a\nc\n");
  auto* merge = NewTextView<TTextMergeView>();
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(merge, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  // Every row sets its own starting side, so no row depends on the one before. GoNext and GoPrev
  // walk a ring of left, center, right and output: next from the output wraps to the left, and
  // previous from the left wraps to the output.
  const struct {
    TFileSide From;
    const char* Move;
    TFileSide To;
  } moves[] = {
      {fsLeft, "GoRight", fsCenter},  {fsCenter, "GoRight", fsRight}, {fsRight, "GoLeft", fsCenter},
      {fsCenter, "GoLeft", fsLeft},   {fsLeft, "GoOutput", fsOutput}, {fsOutput, "GoInput", fsLeft},
      {fsRight, "GoNext", fsOutput},  {fsOutput, "GoNext", fsLeft},   {fsLeft, "GoPrev", fsOutput},
      {fsCenter, "GoPrev", fsLeft},
  };
  // Without a center path the center pane is not in the pane order.
  for (const auto& m : moves) {
    SCOPED_TRACE(std::to_string(m.From) + " to " + std::to_string(m.To));
    merge->SetCur(m.From, false);
    RunHandler(merge, m.Move);
    EXPECT_EQ(merge->CurSide, m.To);
  }
  const struct {
    int Group;
    const char* Caption;
  } groups[] = {{-2, "Delete"}, {-1, "Insert"}, {1, "Delete Line"}, {10, "Insert Line Break"},
                {11, "Align With"}, {12, "Convert File"}, {14, "Isolate"}, {15, "Replace"}, {16, "Take"}};
  // The captions are asked for by number, without making an edit first; the number is printed when
  // one does not match.
  for (const auto& g : groups) EXPECT_EQ(merge->EditGroupToStr(g.Group), g.Caption) << g.Group;
}

TEST_F(ViewTextTest, ScreenshotsOfACompareAndAMergeWithConflicts)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  // Declared ahead of shoot, which holds it by reference: assigning it later changes what the next
  // shots check, and while it is empty they check the background pixel alone.
  std::function<void(TTextView*, const QImage&, bool)> CheckRows;
  // Takes the window in the light and then the dark appearance, saves both images and checks
  // pixels in each. The appearance is global, so it is put back to light at the end for whatever
  // runs next.
  auto shoot = [&](TTextView* View, const char* Name) {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*images, dark);
      // Main and details editors alike must repaint, or the shot could still hold the colours of
      // the previous appearance.
      for (TFileSide side : View->PresentSides())
        for (int index = 0; index < 2; ++index) View->GetEditor(side, index)->InvalidateAll();
      FvProcess(80);
      const QString path = folder + "/" + Name + (dark ? "-dark.png" : "-light.png");
      const QImage shot = View->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(path));
      // The left pane's body paints the view palette's background.
      TTextEditor* l = View->GetEditor(fsLeft, 0);
      // The shot covers the whole window, so the point is mapped from the editor's body to the
      // window. It has to fall beyond the text of row 0, which is neither striped nor different in
      // these files, to meet the plain background. Widget coordinates serve as pixel positions,
      // which holds at a device pixel ratio of 1.
      const QPoint at = l->Body()->Handle()->mapTo(View->GetForm()->Widget(), QPoint(200, 4));
      const TFileColors& colors = GetFileColors();
      EXPECT_EQ(shot.pixelColor(at).name().toStdString(), Rgb(colors.GetBGColor({fcCur}, -1))) << Name << dark;
      if (CheckRows) CheckRows(View, shot, dark);
    }
    images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  };
  std::string a;
  std::string b;
  for (int i = 1; i <= 30; ++i) {
    a += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    if (i == 4) b += "int value4 = 44; // changed\n";
    else if (i == 9) b += "int extra = 0;\n" + std::string("int value9 = 9;\n");
    else if (i != 14) b += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  }
  const std::string left = Write("left.c", a);
  const std::string right = Write("right.c", b);
  // Panes that are not current are drawn dimmed: not here, for the pixels.
  GetDvPrefs().SetInts(TDvPrefs::ipDimPct, 0);
  auto* compare = NewTextView<TTextCompareView>(900, 480);
  LoadText(compare, {{fsLeft, left}, {fsRight, right}});
  // Pixels of rows: a same row, the changed row with its important run, and
  // the left's missing line, hatched, in the colours of their conditions.
  CheckRows = [&](TTextView* View, const QImage& Shot, bool Dark) {
    SCOPED_TRACE(Dark ? "dark" : "light");
    const TFileColors& colors = GetFileColors();
    TTextViewSession& session = View->TextSession();
    // Works out the colour conditions a row should be painted with, using the same colour
    // functions as the program. The check is therefore that the right condition reaches the right
    // row, whatever the palette holds. Rows of equal sections get no difference condition.
    auto conditions = [&](TFileSide Side, int Row) {
      TFileColorConditions c;
      const int mapRow = session.Text().ToMapIndex(Side, Row);
      if (TextSectIsDiff(session.Text().GetMap().GetSectionKind2(mapRow)))
        FileColorConditionsUpdate(c, TFileMods{session.Text().GetMap().GetMod2(mapRow)}, Side,
                                  GetDvPrefs().Bools(TDvPrefs::ipTextUseOrphanColor));
      // Odd rows are striped, so the changed row 3 expects the stripe on top of its difference,
      // while the gap at row 8 does not.
      if (Row % 2 == 1) c.Include(fcStripe);
      return c;
    };
    auto rowColours = [&](TFileSide Side, int Row) {
      TTextEditor* e = View->GetEditor(Side, 0);
      std::set<std::string> names;
      const int y = (Row - e->TopLine()) * e->LineHeight() + e->LineHeight() / 2;
      for (int x = 2; x < e->Body()->Width() - 2; ++x)
        names.insert(Shot.pixelColor(e->Body()->Handle()->mapTo(View->GetForm()->Widget(), QPoint(x, y))).name().toStdString());
      return names;
    };
    EXPECT_TRUE(rowColours(fsLeft, 2).contains(Rgb(colors.GetBGColor(conditions(fsLeft, 2), -1))));
    int changed = -1;
    int missing = -1;
    // The first match of each kind wins, as the tests for a negative value stop later rows from
    // replacing it.
    for (int row = 0; row < session.Text().GetCount(fsLeft); ++row) {
      if (changed < 0 && session.Text().GetStrW(fsRight, row) == u"int value4 = 44; // changed") changed = row;
      if (missing < 0 && !session.HasLine(fsLeft, row)) missing = row;
    }
    // A row that was not found is still -1 and must not be used as an index. A failed ASSERT
    // leaves only this lambda; the test itself goes on.
    ASSERT_GE(changed, 0);
    ASSERT_GE(missing, 0);
    const TFileColorConditions c = conditions(fsRight, changed);
    const std::set<std::string> changedRow = rowColours(fsRight, changed);
    EXPECT_TRUE(changedRow.contains(Rgb(colors.GetBGColor(c, -1))));
    // The important run: its text colour (glyph stems are solid).
    EXPECT_TRUE(changedRow.contains(Rgb(colors.GetFGColor(c + TFileColorConditions{fcSigDiff}, -1))));
    const TFileColorConditions m = conditions(fsLeft, missing);
    const std::set<std::string> hatched = rowColours(fsLeft, missing);
    EXPECT_TRUE(hatched.contains(Rgb(colors.GetBGColor(m, -1))));
    EXPECT_TRUE(hatched.contains(Rgb(colors.GetDiagonalColor(m, false, -1))));
  };
  shoot(compare, "TextCompare");
  // The row checks look for the changed line of the compare's right file, which the merge does not
  // contain, and they expect the layout without the details pane.
  CheckRows = nullptr;
  // With the details pane on a changed row.
  compare->FindAction("ShowTextDetails")->SetChecked(true);
  compare->EnableControls();
  compare->ActivateEditor(fsLeft, false);
  compare->DiffSectionNextExecute(nullptr);
  shoot(compare, "TextCompareDetails");
  // The compare's window is closed and its pending events are handled before the merge opens.
  compare->GetForm()->Close();
  FvProcess();

  const std::string base = Write("base.txt", "a\nb\nc\nd\ne\nf\ng\n");
  const std::string mleft = Write("mleft.txt", "a\nb left\nc\nd\ne\nf left\ng\nleft only\n");
  const std::string mright = Write("mright.txt", "a\nb right\nc\nd\ne\nf right\ng\n");
  auto* merge = NewTextView<TTextMergeView>(1000, 600);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(merge, {{fsLeft, mleft}, {fsRight, mright}, {fsCenter, base}});
  shoot(merge, "TextMergeConflicts");
}

TEST_F(ViewTextTest, TheDetailsPaneShowsTheCurrentRowOfEachSide)
{
  std::string a;
  std::string b;
  for (int i = 1; i <= 100; ++i) {
    a += "row " + std::to_string(i) + "\n";
    b += (i == 60 ? "changed " : "row ") + std::to_string(i) + "\n";
  }
  const std::string left = Write("left.txt", a);
  const std::string right = Write("right.txt", b);
  // The view opens with the pane as the state left it (shown by default).
  GetInstance<TTextCompareState>(*StateManager).SetBools(TTextViewState::ipShowDetails, false);
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  EXPECT_FALSE(view->GetShowDetails());
  EXPECT_FALSE(view->DetailsPanel->Visible());
  TUiAction* details = view->FindAction("ShowTextDetails");
  ASSERT_NE(details, nullptr);
  details->Execute();
  FvProcess();
  EXPECT_TRUE(view->GetShowDetails());
  EXPECT_TRUE(view->DetailsPanel->Visible());
  view->ActivateEditor(fsLeft, false);
  view->DiffSectionNextExecute(nullptr);
  FvProcess();
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  ASSERT_EQ(l->CurPos().Line, 59);
  for (TFileSide side : {fsLeft, fsRight}) {
    SCOPED_TRACE(side);
    TTextEditor* d = view->GetEditor(side, 1);
    EXPECT_TRUE(d->Details());
    EXPECT_EQ(d->CurPos().Line, 59);
    // The details editor is scrolled so that the current row is its first, not merely somewhere in
    // view.
    EXPECT_EQ(d->TopLine(), 59);
  }
  // The details editors' copy buttons copy one line.
  EXPECT_EQ(view->GetEditor(fsLeft, 1)->GetGutterBtnImageIndex(59, 0), 5);
  EXPECT_EQ(view->GetEditor(fsRight, 1)->GetGutterBtnImageIndex(59, 0), 4);
}

TEST_F(ViewTextTest, APatchViewShowsTheFirstFileOfThePatch)
{
  const std::string patch = Write("change.diff",
                                  "--- a/file.txt\n+++ b/file.txt\n@@ -1,3 +1,3 @@\n one\n-two\n+TWO\n three\n");
  auto* view = NewTextView<TTextPatchView>();
  ASSERT_NE(view, nullptr);
  // A patch view has no path bars of its own here: the patch goes in as the
  // left spec.
  EXPECT_EQ(view->Specs().Edits[fsLeft], nullptr);
  // Read before the changes are processed, so that a run ending inside ProcessChanges is counted
  // too. LoadText does the same, but it types into path edits and cannot be used here.
  const int finished = view->Finished;
  view->GetSession()->SetSpecs(fsLeft, patch);
  view->GetSession()->ProcessChanges();
  ASSERT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  FvProcess();
  // Finished goes up for any status other than running, a failed job included, so success needs
  // its own check.
  ASSERT_EQ(view->GetSession()->JobStatus(), jcsSuccess);
  TTextViewSession& session = view->TextSession();
  std::vector<std::string> left;
  std::vector<std::string> right;
  // Rows pair the two sides, so the left's count bounds the loop for both. Gaps are skipped, which
  // leaves each side's real lines: "two" on the left against "TWO" on the right.
  for (int row = 0; row < session.Text().GetCount(fsLeft); ++row) {
    if (session.HasLine(fsLeft, row)) left.push_back(Utf8(session.Text().GetStrW(fsLeft, row)));
    if (session.HasLine(fsRight, row)) right.push_back(Utf8(session.Text().GetStrW(fsRight, row)));
  }
  EXPECT_THAT(left, testing::ElementsAre("one", "two", "three"));
  EXPECT_THAT(right, testing::ElementsAre("one", "TWO", "three"));
  // The editor counts gap rows as lines too, so it is compared with the row count and not with the
  // three lines of text.
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->LineCount(), session.Text().GetCount(fsLeft));
}

TEST_F(ViewTextTest, AStoredBrowseKindThatDoesNotFitTheViewBecomesDifferences)
{
  // The same stored kind can fit one view and not the other: navDiffReplaced stays in a compare
  // but turns into navDiff in a merge. The taken kinds are tried the other way round, kept in a
  // merge and replaced in a compare.
  const struct {
    TTextNavKind Stored;
    bool Merge;
    TTextNavKind Used;
  } cases[] = {
      {navTakenLeft, false, navDiff}, {navDiffReplaced, false, navDiffReplaced}, {navDiffReplaced, true, navDiff},
      {navTakenRight, true, navTakenRight}, {navEdit, false, navEdit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Stored) + (c.Merge ? " merge" : " compare"));
    // The two counting views are unrelated instances of one template, so their common base holds
    // whichever is made.
    TTextView* view = nullptr;
    if (c.Merge) {
      // Merge and compare keep separate states; the kind has to be stored in the one belonging to
      // the view opened next.
      GetInstance<TTextMergeState>(*StateManager).SetNavKind(c.Stored);
      view = NewTextView<TTextMergeView>();
    } else {
      GetInstance<TTextCompareState>(*StateManager).SetNavKind(c.Stored);
      view = NewTextView<TTextCompareView>();
    }
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->NavKind, c.Used);
    view->GetForm()->Close();
    FvProcess();
  }
}

TEST_F(ViewTextTest, TheEditorsTakeTheirDisplaySettingsFromTheViewState)
{
  // Both values are tried, since a single one could pass merely by being the default.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    TTextCompareState& state = GetInstance<TTextCompareState>(*StateManager);
    state.SetBools(TTextViewState::ipWordWrap, on);
    state.SetShowWS(on);
    state.SetBools(TTextViewState::ipShowRuler, on);
    state.SetBools(TTextViewState::ipShowSyntaxHighlighting, on);
    auto* view = NewTextView<TTextCompareView>();
    ASSERT_NE(view, nullptr);
    for (TFileSide side : {fsLeft, fsRight}) {
      TTextEditor* e = view->GetEditor(side, 0);
      EXPECT_EQ(e->Wrap(), on);
      EXPECT_EQ(e->ShowWS(), on);
      EXPECT_FALSE(e->ShowRuler());
      // The details editors never follow the word wrap setting: they stay unwrapped even in the
      // round that turns it on.
      EXPECT_FALSE(view->GetEditor(side, 1)->Wrap());
    }
    // The ruler is the details pane's, over its first editor.
    EXPECT_EQ(view->GetEditor(fsLeft, 1)->ShowRuler(), on);
    EXPECT_FALSE(view->GetEditor(fsRight, 1)->ShowRuler());
    EXPECT_EQ(view->GetShowSyntax(), on);
    // Each round ends with its view closed, so the next one stores its values and opens a fresh
    // view that reads them.
    view->GetForm()->Close();
    FvProcess();
  }
}
