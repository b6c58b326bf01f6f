// The text view's layout on real views offscreen: the panes' default shares
// by which files exist, over/under, the single vertical scroll bar, an edit
// view on one side, the stored ratios and the detached output window.
#include "ViewTextTestSupport.h"

#include "DvRuntimeVars.h"

namespace {

// The share, in thousandths, of Part in Whole.
int Share(int Part, int Whole) { return Whole > 0 ? Part * 1000 / Whole : -1; }

// The lower edge in the coordinates of ClientOrigin, so that controls with different parents can
// be compared; Top() counts from the control's own parent.
int Bottom(TControl* C) { return C->ClientOrigin().Y + C->Height(); }

}  // namespace

// The tests open real views, change an action, a preference or a stored state, let FvProcess run
// the event loop and then measure the panels. Ratios are thousandths of the client size of the
// panel being divided, the unit Share returns, so a measured size can be held directly against
// LeftRatio, RightRatio or OutputRatio.
class ViewTextLayoutTest : public ViewTextTest {
protected:
  // Asks for a new layout as the over/under and side-by-side commands do and
  // lets the settings pass run it.
  static void SetOverUnder(TTextView* View, bool OverUnder)
  {
    // An edit view has no OverUnder action, so this helper is for compare and merge views. A
    // failed assertion leaves the helper, not the calling test.
    TUiAction* action = View->FindAction(OverUnder ? "OverUnder" : "SideBySide");
    ASSERT_NE(action, nullptr);
    // Checking the action does not lay anything out by itself here: LayoutChanged asks for the
    // pass, and the panes may be measured once FvProcess has returned.
    action->SetChecked(true);
    View->LayoutChanged();
    FvProcess();
  }

  // A merge view with an output path, loaded with three small inputs.
  TCountedTextView<TTextMergeView>* NewMerge(int Width = 900, int Height = 560)
  {
    const std::string base = Write("base.txt", "a\nb\nc\n");
    const std::string left = Write("left.txt", "a\nB\nc\n");
    const std::string right = Write("right.txt", "a\nb\nC\n");
    auto* merge = NewTextView<TTextMergeView>(Width, Height);
    // The output file is named but not written, and its path goes in before LoadText loads the
    // three inputs.
    merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
    LoadText(merge, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
    return merge;
  }
};

// A pane whose file exists gets more room than one without. In a compare the existing file takes
// 750 of 1000, so a lone right file shows as a left share of 250. In a merge the center takes what
// the two shares leave: 400 and 200 leave it 400, and with the base alone 333 and 333 leave about
// a third.
TEST_F(ViewTextLayoutTest, DefaultPaneSharesFollowWhichFilesExist)
{
  const std::string left = Write("left.txt", "a\nb\n");
  const std::string right = Write("right.txt", "a\nc\n");
  const std::string base = Write("base.txt", "a\nd\n");
  const struct {
    const char* Name;
    bool Merge;
    bool Left;
    bool Right;
    int LeftShare;
    int RightShare;  // three panes only
  } cases[] = {
      {"compare both", false, true, true, 500, -1},  {"compare left only", false, true, false, 750, -1},
      {"compare right only", false, false, true, 250, -1}, {"compare neither", false, false, false, 500, -1},
      {"merge all three", true, true, true, 333, 333},  {"merge left and base", true, true, false, 400, 200},
      {"merge right and base", true, false, true, 200, 400}, {"merge base only", true, false, false, 333, 333},
  };
  // Both kinds of view end in the same base pointer, so the measurements below are written once
  // for two and three panes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextView* view = nullptr;
    if (c.Merge) {
      auto* merge = NewTextView<TTextMergeView>(900, 480);
      std::vector<std::pair<TFileSide, std::string>> specs{{fsCenter, base}};
      if (c.Left) specs.emplace_back(fsLeft, left);
      if (c.Right) specs.emplace_back(fsRight, right);
      LoadText(merge, specs);
      view = merge;
    } else {
      auto* compare = NewTextView<TTextCompareView>(900, 480);
      std::vector<std::pair<TFileSide, std::string>> specs;
      if (c.Left) specs.emplace_back(fsLeft, left);
      if (c.Right) specs.emplace_back(fsRight, right);
      // With neither file nothing is loaded, and the shares are those of the view as it opened.
      if (!specs.empty()) LoadText(compare, specs);
      view = compare;
    }
    ASSERT_NE(view, nullptr);
    // The ratio must match exactly, the width within 10 thousandths: in a panel 900 pixels wide
    // that is 9 pixels, which leaves room for the splitter and for rounding.
    EXPECT_EQ(view->LeftRatio, c.LeftShare);
    const int whole = view->InputPanel->ClientWidth();
    EXPECT_NEAR(Share(view->LeftPanel->Width(), whole), c.LeftShare, 10);
    // A right share of -1 marks a compare, whose right pane has no ratio to check.
    if (c.RightShare >= 0) {
      ASSERT_TRUE(view->CenterPanel->Visible());
      EXPECT_EQ(view->RightRatio, c.RightShare);
      EXPECT_NEAR(Share(view->RightPanel->Width(), whole), c.RightShare, 10);
      // Left, center and right in that order across the panel.
      EXPECT_LT(view->LeftPanel->Left(), view->CenterPanel->Left());
      EXPECT_LT(view->CenterPanel->Left(), view->RightPanel->Left());
    } else {
      EXPECT_LT(view->LeftPanel->Left(), view->RightPanel->Left());
    }
    view->GetForm()->Close();
    FvProcess();
  }
}

// The left pane loses its vertical bar in one case out of four, side by side with the single bar
// preferred, because the right pane's bar then serves both. Stacked panes keep a bar each whatever
// the preference says.
TEST_F(ViewTextLayoutTest, OverUnderStacksThePanesAndOnlySideBySideSharesOneVerticalBar)
{
  const std::string left = Write("left.txt", "a\nb\n");
  const std::string right = Write("right.txt", "a\nc\n");
  const struct {
    bool OverUnder;
    bool Single;
    bool LeftVert;
  } cases[] = {
      {false, false, true},
      {false, true, false},
      {true, false, true},
      {true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.OverUnder ? "over/under" : "side by side") + (c.Single ? " single bar" : ""));
    // Set before the view is created, so the first layout already follows the preference.
    GetDvPrefs().SetBools(TDvPrefs::ipFileVertScrollBarSingle, c.Single);
    auto* view = NewTextView<TTextCompareView>(900, 600);
    LoadText(view, {{fsLeft, left}, {fsRight, right}});
    SetOverUnder(view, c.OverUnder);
    EXPECT_EQ(view->GetOverUnder(), c.OverUnder);
    // Index 0 is a side's editor in the input panes; index 1 is its editor in the details pane.
    TTextEditor* l = view->GetEditor(fsLeft, 0);
    TTextEditor* r = view->GetEditor(fsRight, 0);
    EXPECT_EQ(l->GetScrollBars(), c.LeftVert ? ssBoth : ssHorizontal);
    EXPECT_EQ(r->GetScrollBars(), ssBoth);
    // The shares run along the direction in which the panes are divided, so stacked panes are
    // measured by height and the others by width.
    const int whole = c.OverUnder ? view->InputPanel->ClientHeight() : view->InputPanel->ClientWidth();
    EXPECT_NEAR(Share(c.OverUnder ? view->LeftPanel->Height() : view->LeftPanel->Width(), whole), 500, 10);
    if (c.OverUnder) {
      // The left pane above the right, each across the whole width.
      EXPECT_LE(Bottom(l), r->ClientOrigin().Y);
      EXPECT_EQ(view->LeftPanel->Width(), view->InputPanel->ClientWidth());
      EXPECT_EQ(view->RightPanel->Width(), view->InputPanel->ClientWidth());
    } else {
      // Less than the right pane's edge plus one means at most that edge: the panes may touch but
      // not overlap.
      EXPECT_LT(l->ClientOrigin().X + l->Width(), r->ClientOrigin().X + 1);
      EXPECT_NEAR(l->ClientOrigin().Y, r->ClientOrigin().Y, 1);
    }
    // The preference changing relays the panes out.
    GetDvPrefs().SetBools(TDvPrefs::ipFileVertScrollBarSingle, !c.Single);
    // The preference is now the opposite of c.Single, so the left pane has both bars when stacked
    // or when c.Single was true. The first case, for example, goes from ssBoth to ssHorizontal.
    // The editor pointers taken above are used again, so the new layout has to keep the same
    // editors.
    GetDvPrefs().Save(true);
    FvProcess();
    EXPECT_EQ(l->GetScrollBars(), c.OverUnder || c.Single ? ssBoth : ssHorizontal);
    view->GetForm()->Close();
    FvProcess();
  }
}

// Four editors are checked from top to bottom: left, center and right inside the input panel, then
// the output below them.
TEST_F(ViewTextLayoutTest, AMergeOverUnderStacksLeftCenterAndRight)
{
  // The shares of the input panes alone: without the details pane (shown by
  // default).
  GetInstance<TTextMergeState>(*StateManager).SetBools(TTextViewState::ipShowDetails, false);
  // Written to the shared state before the merge is opened, so the view starts without the details
  // pane.
  auto* merge = NewMerge(900, 700);
  SetOverUnder(merge, true);
  TTextEditor* l = merge->GetEditor(fsLeft, 0);
  TTextEditor* c = merge->GetEditor(fsCenter, 0);
  TTextEditor* r = merge->GetEditor(fsRight, 0);
  EXPECT_LE(Bottom(l), c->ClientOrigin().Y);
  EXPECT_LE(Bottom(c), r->ClientOrigin().Y);
  EXPECT_LE(Bottom(r), merge->GetEditor(fsOutput, 0)->ClientOrigin().Y);
  // Measured while the center pane is still shown and used again after it is hidden, so it also
  // relies on the input panel keeping its height.
  const int whole = merge->InputPanel->ClientHeight();
  EXPECT_NEAR(Share(merge->LeftPanel->Height(), whole), 333, 10);
  EXPECT_NEAR(Share(merge->RightPanel->Height(), whole), 333, 10);
  // Hiding the center pane gives the right pane the rest.
  merge->FindAction("ShowCenter")->SetChecked(false);
  // As in SetOverUnder, the changed check mark takes effect through LayoutChanged and the event
  // loop.
  merge->LayoutChanged();
  FvProcess();
  EXPECT_FALSE(merge->CenterPanel->Visible());
  EXPECT_FALSE(merge->CenterSplitter->Visible());
  EXPECT_EQ(merge->RightPanel->Align(), alClient);
  // With two panes left the left share goes from a third back to the half that a compare of two
  // files has.
  EXPECT_NEAR(Share(merge->LeftPanel->Height(), whole), 500, 10);
}

TEST_F(ViewTextLayoutTest, TheDetailsEditorsStackLeftCenterRightAndOutput)
{
  auto* merge = NewMerge();
  // The details pane is switched through EnableControls, not through LayoutChanged as the pane
  // arrangement is.
  merge->FindAction("ShowTextDetails")->SetChecked(true);
  merge->EnableControls();
  FvProcess();
  ASSERT_TRUE(merge->DetailsPanel->Visible());
  // Holds the lower edge of the editor before, in the panel's own coordinates. Each editor starts
  // one pixel below it: with a first height of 20 the first editor has Top 1, top becomes 21 and
  // the second must have Top 22.
  int top = 0;
  for (TFileSide side : {fsLeft, fsCenter, fsRight, fsOutput}) {
    SCOPED_TRACE(side);
    TTextEditor* d = merge->GetEditor(side, 1);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Visible());
    // One pixel stays free on the left and, by the width less 2, one on the right.
    EXPECT_EQ(d->Left(), 1);
    EXPECT_EQ(d->Width(), merge->DetailsPanel->ClientWidth() - 2);
    EXPECT_EQ(d->Top(), top + 1);
    EXPECT_GT(d->Height(), 0);
    top = d->Top() + d->Height();
  }
  // After the loop top is the lower edge of the output's editor, so the whole stack must fit into
  // the panel.
  EXPECT_LE(top, merge->DetailsPanel->ClientHeight());
  // The details pane stays under the input panes, above the output.
  EXPECT_LE(Bottom(merge->GetEditor(fsLeft, 0)), merge->DetailsPanel->ClientOrigin().Y);
  EXPECT_LE(Bottom(merge->DetailsPanel), merge->GetEditor(fsOutput, 0)->ClientOrigin().Y);
}

TEST_F(ViewTextLayoutTest, AnEditViewShowsTheOneSideThatHasAFile)
{
  const std::string file = Write("notes.txt", "one\ntwo\n");
  const struct {
    TFileSide Side;
    bool LeftShown;
    bool RightShown;
  } cases[] = {{fsLeft, true, false}, {fsRight, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Side);
    auto* edit = NewTextView<TTextEditView>();
    ASSERT_NE(edit, nullptr);
    // Skipping ends the whole test, not just this round. The left side comes first in the table,
    // so it has been checked by the time a missing right field is found.
    if (!edit->Specs().Edits[c.Side]) GTEST_SKIP() << "edit sessions have no side " << c.Side;
    LoadText(edit, {{c.Side, file}});
    EXPECT_EQ(edit->LeftPanel->Visible(), c.LeftShown);
    EXPECT_EQ(edit->RightPanel->Visible(), c.RightShown);
    EXPECT_FALSE(edit->Splitter->Visible());
    // One pane has nothing to arrange, so the command does not exist at all, instead of being
    // present and disabled.
    EXPECT_EQ(edit->FindAction("OverUnder"), nullptr);
    TUiPanel* shown = c.LeftShown ? edit->LeftPanel : edit->RightPanel;
    EXPECT_EQ(shown->Align(), alClient);
    EXPECT_EQ(shown->Width(), edit->InputPanel->ClientWidth());
    // Status panels 0 and 1 (compare result and row status) take no room.
    EXPECT_EQ(edit->StatusBar->Panels().Items(0)->Width(), 0);
    EXPECT_EQ(edit->StatusBar->Panels().Items(1)->Width(), 0);
    // The window's results panel goes and comes back with the edit view's tab.
    TViewForm* form = edit->GetForm();
    // A form without a results panel is given one, so that there is something to hide and show
    // again.
    if (!form->ResultsPanel) {
      form->ResultsPanel = new TResultsPanel(form);
      form->ResultsPanel->SetParent(form);
    }
    form->ResultsPanel->SetAllVisible(true);
    // No FvProcess stands between these calls and the checks: hiding and showing the panel must
    // happen inside Deactivate and Reactivate.
    edit->Deactivate();
    EXPECT_FALSE(form->ResultsPanel->Visible());
    edit->Reactivate();
    EXPECT_TRUE(form->ResultsPanel->Visible());
    edit->GetForm()->Close();
    FvProcess();
  }
}

// The share is written to the state when two things hold: the view is no merge and the preference
// is on. The view's own LeftRatio follows the splitter in all three cases.
TEST_F(ViewTextLayoutTest, TheLeftShareIsStoredOutsideMergesWithThePreferenceOn)
{
  const std::string left = Write("left.txt", "a\nb\n");
  const std::string right = Write("right.txt", "a\nc\n");
  const struct {
    bool Merge;
    bool Pref;
    bool Stored;
  } cases[] = {{false, true, true}, {false, false, false}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Merge ? "merge" : "compare") + (c.Pref ? " with" : " without") + " preference");
    GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, c.Pref);
    // NewMerge loads its own files, so the compare alone is loaded in the next step. The cast
    // gives both branches the common base type.
    TTextView* view = c.Merge ? static_cast<TTextView*>(NewMerge()) : NewTextView<TTextCompareView>();
    if (!c.Merge) LoadText(static_cast<TCountedTextView<TTextCompareView>*>(view), {{fsLeft, left}, {fsRight, right}});
    TTextViewState* state = view->TextViewState();
    const std::int32_t before = state->Ints(TTextViewState::ipLeftRatio);
    // Stands in for dragging the splitter: the panel is sized first, then the handler works out
    // the ratio from the sizes it finds. A fifth of the width is 200 thousandths, for example 180
    // of 900.
    view->LeftPanel->SetWidth(view->InputPanel->ClientWidth() / 5);
    view->Splitter->OnMoved(view->Splitter);
    EXPECT_NEAR(view->LeftRatio, 200, 5);
    EXPECT_EQ(state->Ints(TTextViewState::ipLeftRatio), c.Stored ? view->LeftRatio : before);
    // (A merge's unsaved output would ask on closing: it stays to the end.)
    if (c.Merge) continue;
    view->GetForm()->Close();
    FvProcess();
    if (!c.Merge && c.Pref) {
      // The next compare view opens with the stored share.
      auto* next = NewTextView<TTextCompareView>();
      // No file is loaded into this view, and a compare without files opens at 500 by default, so
      // a share near 200 has to come from the state.
      EXPECT_NEAR(next->LeftRatio, 200, 5);
      EXPECT_NEAR(Share(next->LeftPanel->Width(), next->InputPanel->ClientWidth()), 200, 10);
      next->GetForm()->Close();
      FvProcess();
    }
  }
}

TEST_F(ViewTextLayoutTest, TheOutputPaneTakesOutputRatioAndItsSplitterStoresIt)
{
  // Must be in the state before the merge is created, since the ratio is checked on the view as it
  // opens.
  GetInstance<TTextMergeState>(*StateManager).SetInts(TTextViewState::ipOutputRatio, 300);
  auto* merge = NewMerge();
  EXPECT_EQ(merge->OutputRatio, 300);
  const int whole = merge->MainPanel->ClientHeight();
  EXPECT_NEAR(Share(merge->OutputPanel->Height(), whole), 300, 10);
  // The splitter lies directly under the compare panel with no gap, so the compare panel, the
  // splitter and the output share the height between them.
  EXPECT_EQ(merge->OutputSplitter->Top(), merge->ComparePanel->Top() + merge->ComparePanel->Height());
  // Moving the splitter: the output's share is stored and the next resize
  // keeps it (the splitter's own height does not creep into it).
  merge->ComparePanel->SetHeight(whole * 4 / 10 - merge->OutputSplitter->Height());
  // The compare panel and splitter together now take 4/10 of the height, which leaves 600
  // thousandths to the output. With a height of 500 and a splitter of 5, the compare panel gets
  // 195 and the output 300.
  merge->OutputSplitter->OnMoved(merge->OutputSplitter);
  EXPECT_NEAR(merge->OutputRatio, 600, 5);
  EXPECT_EQ(GetInstance<TTextMergeState>(*StateManager).Ints(TTextViewState::ipOutputRatio), merge->OutputRatio);
  const std::int32_t moved = merge->OutputRatio;
  // The resize turns the ratio into pixels and OnMoved turns the pixels back into a ratio.
  // Rounding may cost one pixel, hence the tolerance: in a height of 500 one pixel is 2
  // thousandths, plus 1. A splitter of 5 pixels counted into the output would shift it by 10.
  merge->MainPanelResize(nullptr);
  merge->OutputSplitter->OnMoved(merge->OutputSplitter);
  EXPECT_NEAR(merge->OutputRatio, moved, Share(1, whole) + 1);
  EXPECT_NEAR(Share(merge->OutputPanel->Height(), whole), 600, 10);
}

// A ratio cannot be worked out from a panel of size zero, so the handlers must leave the last one
// in place; otherwise the panes could not return to their shares when the space comes back.
TEST_F(ViewTextLayoutTest, APanelOfNoSizeKeepsEachSplittersRatio)
{
  auto* merge = NewMerge();
  // Each splitter with a known ratio, then the space it divides gone.
  const struct {
    // Pointers to members let one loop drive three splitters. The left and center splitters divide
    // the same panel, the output's divides the main panel.
    const char* Name;
    TUiSplitter* TTextView::*Splitter;
    std::int32_t TTextView::*Ratio;
    TUiPanel* TTextView::*Whole;
  } cases[] = {
      {"left", &TTextView::Splitter, &TTextView::LeftRatio, &TTextView::InputPanel},
      {"center", &TTextView::CenterSplitter, &TTextView::RightRatio, &TTextView::InputPanel},
      {"output", &TTextView::OutputSplitter, &TTextView::OutputRatio, &TTextView::MainPanel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TUiSplitter* splitter = merge->*c.Splitter;
    // The first call takes the ratio from the real layout, so the value to be kept comes from the
    // same calculation as the one tried with no space.
    splitter->OnMoved(splitter);
    const std::int32_t before = merge->*c.Ratio;
    EXPECT_GT(before, 0);
    TUiPanel* whole = merge->*c.Whole;
    const TAlign align = whole->Align();
    // An aligned panel gets its size from its parent, so the alignment is taken off before the
    // bounds are set to nothing.
    whole->SetAlign(alNone);
    whole->SetBounds(whole->Left(), whole->Top(), 0, 0);
    splitter->OnMoved(splitter);
    EXPECT_EQ(merge->*c.Ratio, before);
    // Gives the panel its space back before the next row, which may divide the same one.
    whole->SetAlign(align);
    FvProcess();
  }
  // A resize to nothing sizes no pane by a ratio of nothing either.
  merge->GetForm()->SetBounds(40, 40, 0, 0);
  FvProcess();
  // Called directly as well, so the resize handler runs at this size whatever events the form has
  // delivered.
  merge->MainPanelResize(nullptr);
  EXPECT_GE(merge->ComparePanel->Height(), 0);
}

TEST_F(ViewTextLayoutTest, TheDetachedOutputWindowToggledTwiceGivesThePaneBack)
{
  auto* merge = NewMerge();
  ASSERT_NE(merge->OutputWindowBtn, nullptr);
  TTextEditor* out = merge->GetEditor(fsOutput, 0);
  TTextMergeState& state = GetInstance<TTextMergeState>(*StateManager);
  // Everything that shows the output is back in the view: parent, splitter, alignment, share, the
  // command's check mark, the button and the stored flag. It is checked before the first toggle
  // and after each round, so a round that leaves one of them behind fails.
  auto inView = [&] {
    EXPECT_EQ(merge->OutputPanel->Parent(), merge->MainPanel);
    EXPECT_TRUE(merge->OutputSplitter->Visible());
    EXPECT_EQ(merge->ComparePanel->Align(), alTop);
    EXPECT_LE(Bottom(merge->GetEditor(fsLeft, 0)), out->ClientOrigin().Y);
    EXPECT_NEAR(Share(merge->OutputPanel->Height(), merge->MainPanel->ClientHeight()), merge->OutputRatio, 10);
    EXPECT_FALSE(merge->FindAction("OutputWindow")->Checked());
    EXPECT_FALSE(merge->OutputWindowBtn->Down());
    EXPECT_FALSE(state.Bools(TTextViewState::ipOutputWindow));
  };
  inView();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The command's toggle runs after it, from the loop.
    merge->FindAction("OutputWindow")->Execute();
    // Still in the main panel straight after Execute; the move happens during the FvProcess below.
    EXPECT_EQ(merge->OutputPanel->Parent(), merge->MainPanel);
    FvProcess();
    TTextOutputForm* form = merge->OutputForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->GetAsParent());
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(merge->OutputSplitter->Visible());
    // With the output gone the compare panel fills the main panel; it returns to alTop, with a
    // height of its own, when the output comes back.
    EXPECT_EQ(merge->ComparePanel->Align(), alClient);
    EXPECT_TRUE(merge->FindAction("OutputWindow")->Checked());
    EXPECT_TRUE(merge->OutputWindowBtn->Down());
    EXPECT_TRUE(state.Bools(TTextViewState::ipOutputWindow));
    EXPECT_THAT(form->Caption(), testing::EndsWith("  [Text Merge Output]"));
    EXPECT_GT(out->Height(), 40);
    // The first round goes back through the command, the second by closing the window, and both
    // must end in the same state.
    if (round == 0) {
      RunHandler(merge, "OutputWindow");
    } else {
      // Closing the window gives the pane back and keeps the window.
      form->Close();
    }
    FvProcess();
    // The window is hidden and kept, so the pointer taken before closing is still good here.
    EXPECT_EQ(merge->OutputForm(), form);
    EXPECT_FALSE(form->Visible());
    inView();
  }
}

TEST_F(ViewTextLayoutTest, AMergeLeftDetachedOpensDetachedAndClosesCleanly)
{
  // Stands for a merge left with its output detached: the stored flag alone must open the window,
  // as no command is run in this test.
  GetInstance<TTextMergeState>(*StateManager).SetBools(TTextViewState::ipOutputWindow, true);
  auto* first = NewMerge();
  FvProcess();
  ASSERT_NE(first->OutputForm(), nullptr);
  EXPECT_TRUE(first->OutputForm()->GetAsParent());
  // A second merge has a window of its own.
  auto* second = NewTextView<TTextMergeView>();
  FvProcess();
  ASSERT_NE(second->OutputForm(), nullptr);
  // Both windows exist at once, so their names must differ.
  EXPECT_NE(second->OutputForm()->Name(), first->OutputForm()->Name());
  // Leaving the tab hides the window, coming back shows it.
  first->Deactivate();
  EXPECT_FALSE(first->OutputForm()->Visible());
  first->Reactivate();
  EXPECT_TRUE(first->OutputForm()->Visible());
  // Closing the views (at the end of the test) takes the panes back before
  // the windows go.
  second->GetForm()->Close();
  FvProcess();
}

TEST_F(ViewTextLayoutTest, ScreenshotsOverUnderDetachedOutputAndEdit)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  GetDvPrefs().SetInts(TDvPrefs::ipDimPct, 0);
  // View supplies the editors to repaint and Window is what gets pictured. They differ for the
  // detached output, which is a window apart from the view's form.
  auto shoot = [&](TTextView* View, TWinControl* Window, const char* Name) {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*images, dark);
      for (TFileSide side : View->PresentSides())
        for (int index = 0; index < 2; ++index) View->GetEditor(side, index)->InvalidateAll();
      FvProcess(80);
      const QString path = folder + "/" + Name + (dark ? "-dark.png" : "-light.png");
      const QImage shot = Window->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(path));
      EXPECT_GT(shot.width(), 100);
    }
    // Puts the images, the test's dark setting and the global flag back to light, so that the
    // views opened after this call do not start dark.
    images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  };
  std::string a;
  std::string b;
  for (int i = 1; i <= 20; ++i) {
    a += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    if (i == 4) b += "int value4 = 44; // changed\n";
    else if (i != 9) b += "int value" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  }
  const std::string left = Write("left.c", a);
  const std::string right = Write("right.c", b);
  auto* compare = NewTextView<TTextCompareView>(900, 560);
  LoadText(compare, {{fsLeft, left}, {fsRight, right}});
  SetOverUnder(compare, true);
  shoot(compare, compare->GetForm(), "text-over-under");
  compare->GetForm()->Close();
  FvProcess();

  auto* merge = NewMerge(900, 480);
  RunHandler(merge, "OutputWindow");
  FvProcess();
  ASSERT_NE(merge->OutputForm(), nullptr);
  merge->OutputForm()->SetBounds(60, 300, 700, 200);
  shoot(merge, merge->GetForm(), "text-merge-detached-inputs");
  shoot(merge, merge->OutputForm(), "text-merge-detached-output");

  auto* edit = NewTextView<TTextEditView>(700, 360);
  LoadText(edit, {{fsLeft, left}});
  shoot(edit, edit->GetForm(), "text-edit");
}

// At 800 by 600 nothing of the toolbars and the info bars is cut off: the
// toolbar wraps its buttons onto a second row inside the window, and the
// info bars' items stay inside their bars, a text too long for its item
// shortened with an ellipsis (its full text is the hint). A compare and a
// merge, light and dark.
TEST_F(ViewTextLayoutTest, At800By600TheToolbarsAndInfoBarsFitTheWindow)
{
  TFvShots shots;
  const std::string left = Write("a-rather-long-file-name-on-the-left.txt", "one\ntwo\r\nthree\n");
  const std::string right = Write("a-rather-long-file-name-on-the-right.txt", "one\nTWO\nthree\n");
  auto* compare = NewTextView<TTextCompareView>(800, 600);
  LoadText(compare, {{fsLeft, left}, {fsRight, right}});
  auto* merge = NewMerge(800, 600);
  // One character but three bytes in UTF-8. The checks below cut strings by bytes, so they use its
  // size() and not 1.
  const std::string ellipsis = "\u2026";
  for (TTextView* view : {static_cast<TTextView*>(compare), static_cast<TTextView*>(merge)}) {
    const char* name = view == merge ? "merge" : "compare";
    SCOPED_TRACE(name);
    TCustomForm* form = view->GetForm();
    // The limits below are written as 800, so the client area must really have that width.
    ASSERT_EQ(form->ClientWidth(), 800);
    const int formLeft = form->ClientOrigin().X;
    int rows = 0;
    for (int c = 0; c < view->ComponentCount(); ++c) {
      auto* bar = dynamic_cast<TUiToolbar*>(view->Components(c));
      if (!bar || !bar->Visible()) continue;
      rows = std::max(rows, bar->RowCount());
      for (int i = 0; i < bar->ControlCount(); ++i) {
        TControl* button = bar->Controls(i);
        if (!button->Visible()) continue;
        // Relative to the window's client area, so buttons of different toolbars are held against
        // the same edges.
        const int x = button->ClientOrigin().X - formLeft;
        EXPECT_GE(x, 0) << bar->Name() << " " << i;
        EXPECT_LE(x + button->Width(), 800) << bar->Name() << " " << i << " " << button->Caption();
        EXPECT_LE(button->Left() + button->Width(), bar->ClientWidth()) << bar->Name() << " " << i;
      }
    }
    // Guards the test itself: if all buttons fitted in one row, the checks above would pass
    // without any wrapping having been tried.
    EXPECT_GE(rows, 2) << "the buttons fit one row: the window is not narrow enough to try";
    for (TFileSide side : view->PresentSides()) {
      TUiSpeedBar* info = side == fsOutput ? nullptr : view->Specs().InfoBars[side];
      if (!info) continue;
      SCOPED_TRACE(side);
      ASSERT_TRUE(info->Visible());
      const int x = info->ClientOrigin().X - formLeft;
      EXPECT_GE(x, 0);
      EXPECT_LE(x + info->Width(), 800);
      bool shortened = false;
      for (int i = 0; i < info->Count(); ++i) {
        const std::string& text = info->Text(i);
        const TRect r = info->ShownRect(i);
        EXPECT_LE(r.Right, info->ClientWidth()) << i;
        if (text.empty()) continue;
        EXPECT_GT(r.Width(), 0) << i << " " << text;
        const std::string shown = info->ShownText(i);
        // Equal texts were not shortened; the checks that follow are for those that were.
        if (shown == text) continue;
        shortened = true;
        // Fatal because the subtraction below is unsigned: a shown text shorter than the ellipsis
        // would wrap around and make substr throw.
        ASSERT_GE(shown.size(), ellipsis.size()) << i << " " << text;
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << i << " " << text;
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the full text begins with the shown part. A shown "a-rat…" is cut to "a-rat", which must
        // open the file name.
        EXPECT_EQ(text.rfind(shown.substr(0, shown.size() - ellipsis.size()), 0), 0u) << i << " " << shown;
      }
      if (view == merge) {
        EXPECT_TRUE(shortened) << "a third of 800 holds every item";
      }
      // The editor's status panels too ("Editing disabled" in a merge's
      // inputs).
      TUiStatusBar* status = view->GetEditor(side, 0)->StatusBar();
      if (!status || !status->Visible()) continue;
      for (int i = 0; i < status->Panels().Count(); ++i) {
        const std::string& text = status->Panels().Items(i)->Text();
        const std::string shown = status->ShownText(i);
        if (shown == text) continue;
        ASSERT_GE(shown.size(), ellipsis.size()) << "panel " << i << " " << text;
        EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << "panel " << i << " " << text;
      }
    }
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      // The view's settings pass, as after a change of the appearance.
      view->PropsChanged(nullptr);
      BringWindowToFront(form);
      // The editors are marked for repainting after the change of appearance, and the event loop
      // then runs before the window is pictured. A side may lack an editor at one of the two
      // indexes, hence the test for null.
      for (TFileSide side : view->PresentSides())
        for (int index = 0; index < 2; ++index)
          if (TTextEditor* editor = view->GetEditor(side, index)) editor->InvalidateAll();
      FvProcess(80);
      EXPECT_TRUE(form->Widget()->grab().toImage().save(shots.Folder + "/text-800x600-" + name +
                                                        (dark ? "-dark.png" : "-light.png")));
    }
  }
}
