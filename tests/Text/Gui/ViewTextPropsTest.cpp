// The text views' settings pass on real files: a batch of preference
// changes refreshes each editor once, the context lines only reprocess the
// session, the merge inputs' own font, the details pane's pop-up and height,
// the center pane's pop-up, word wrap through the view state's notice, and a
// theme change reaching the editors (screenshots of a merge with its input
// font).
#include "ViewTextTestSupport.h"

#include "LclMessages.h"
#include "LclTestSupport.h"
#include "TextSessionState.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "VtStrProcs.h"

#include <string>
#include <vector>

// Loads real compare, merge and edit views, changes preferences or view state, and reads the
// outcome back from the editors, menus and panels. A setter only leaves a notice; the pass over
// the editors runs inside Save(true), so tests note a count first, save, and then compare. The
// helpers write the input files, build loaded views and turn an opened pop-up into a plain list.
// Where an effect arrives later, FvProcess or FvUntil has to run between the action and its check.
class ViewTextPropsTest : public ViewTextTest {
protected:
  // Rows "row N" with a change at row Changed (1-based) on the right.
  std::pair<std::string, std::string> TwoFiles(int Rows = 40, int Changed = 20)
  {
    std::string a;
    std::string b;
    for (int i = 1; i <= Rows; ++i) {
      a += "row " + std::to_string(i) + "\n";
      b += (i == Changed ? "changed row " : "row ") + std::to_string(i) + "\n";
    }
    return {Write("left.txt", a), Write("right.txt", b)};
  }

  TCountedTextView<TTextCompareView>* NewCompare()
  {
    const auto [left, right] = TwoFiles();
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{fsLeft, left}, {fsRight, right}});
    return view;
  }

  // Each side changes another line of the four-line base: the left one line two, the right one
  // line four.
  TCountedTextView<TTextMergeView>* NewMerge()
  {
    const std::string base = Write("base.txt", "one\ntwo\nthree\nfour\n");
    const std::string left = Write("mine.txt", "one\ntwo left\nthree\nfour\n");
    const std::string right = Write("theirs.txt", "one\ntwo\nthree\nfour right\n");
    auto* view = NewTextView<TTextMergeView>(1000, 600);
    // The output's name goes into the specs before the load; no content is written for it here.
    view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
    LoadText(view, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
    return view;
  }

  // Caption, hint, image and check are copies from the moment of opening, so they do not follow
  // later changes and tests call Open again after a click. Item is the live menu entry, kept for
  // Click.
  struct TItem {
    std::string Caption;
    std::string LongHint;
    TImageIndex Image = -1;
    bool Checked = false;
    TMenuItem* Item = nullptr;
  };

  // The items of a pop-up as it opens.
  static std::vector<TItem> Open(TTextView* View, TPopupMenu* Popup)
  {
    std::vector<TItem> items;
    // A null pop-up gives an empty list, so a comparison of captions fails instead of the helper
    // crashing.
    if (!Popup) return items;
    // No menu is put on the screen, so its handler is called by hand; the items are read only
    // after it has run.
    if (Popup->OnPopup) Popup->OnPopup(Popup);
    TMenuItem& menu = *Popup->Items();
    for (int i = 0; i < menu.Count(); ++i) {
      TMenuItem* item = menu.Items(i);
      const std::string hint = item->Hint();
      // A hint may hold a short and a long text parted by a bar: "Hex|Shows hex." yields "Shows
      // hex.", and a hint without a bar is taken whole.
      const std::size_t bar = hint.find('|');
      items.push_back({item->Caption(), bar == std::string::npos ? hint : hint.substr(bar + 1), item->ImageIndex(),
                       item->Checked(), item});
    }
    (void)View;
    return items;
  }

  // Keeps the menu's order, so comparing the result with a list checks the order as well as the
  // texts.
  static std::vector<std::string> Captions(const std::vector<TItem>& Items)
  {
    std::vector<std::string> captions;
    for (const TItem& item : Items) captions.push_back(item.Caption);
    return captions;
  }

  // The caption must match exactly, ampersand included. Null means the item is not offered, which
  // several tests expect; a caller that clicks the result directly relies on the item being there.
  static TMenuItem* ItemOf(const std::vector<TItem>& Items, const std::string& Caption)
  {
    for (const TItem& item : Items)
      if (item.Caption == Caption) return item.Item;
    return nullptr;
  }

  // Index 1 is the details editor of a side, index 0 its main editor.
  static int EditorHeight(TTextView* View, TFileSide Side) { return View->GetEditor(Side, 1)->Height(); }
};

TEST_F(ViewTextPropsTest, ABatchOfPreferenceChangesRefreshesEachEditorOnce)
{
  auto* view = NewCompare();
  // Loading may already have refreshed the editors, so the test works with differences from this
  // count.
  const int before = view->EnableEditorCount;
  // A hundred changes, as a settings dialog applies them: notices only.
  TDvPrefs& prefs = GetDvPrefs();
  // Four settings in 25 rounds. The last round leaves dimming 25, spacing 25 % 4 = 1, margin
  // offset 25 and auto indent off, as 25 is odd; these are the values expected below.
  for (int i = 1; i <= 25; ++i) {
    prefs.SetInts(TDvPrefs::ipDimPct, i);
    prefs.SetInts(TDvPrefs::ipTextItemSpacing, i % 4);
    prefs.SetInts(TDvPrefs::ipTextRightMarginOffset, i);
    prefs.SetBools(TDvPrefs::ipTextAutoIndent, i % 2 == 0);
  }
  EXPECT_EQ(view->EnableEditorCount, before);
  prefs.Save(true);
  // One pass: each of the four editors once, with the last values.
  EXPECT_EQ(view->EnableEditorCount - before, 4);
  // The pass must also use up what was pending, or the next Save would refresh the editors again.
  EXPECT_TRUE(view->TextNeeds.Empty());
  // Dimming depends on the current side: the left editor, being current, stays at 0 while the
  // right one gets the 25. The assertion pins down that precondition.
  ASSERT_EQ(view->CurSide, fsLeft);
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->DimPct(), 0);
  EXPECT_EQ(view->GetEditor(fsRight, 0)->DimPct(), 25);
  for (TFileSide side : {fsLeft, fsRight})
    for (int index = 0; index < 2; ++index) {
      TTextEditor* e = view->GetEditor(side, index);
      EXPECT_EQ(e->LineSpacing(), 1);
      EXPECT_EQ(e->RightMarginOffset(), 25);
      EXPECT_FALSE(e->AutoIndent());
    }
  // A pass with nothing pending leaves the editors alone, and a setting the
  // text views do not use asks for nothing.
  prefs.Save(true);
  // The value is flipped rather than set to a constant, so it is a real change whatever was
  // stored.
  prefs.SetBools(TDvPrefs::ipUseIPv6, !prefs.Bools(TDvPrefs::ipUseIPv6));
  prefs.Save(true);
  EXPECT_EQ(view->EnableEditorCount - before, 4);
}

TEST_F(ViewTextPropsTest, ContextLinesOnlyReprocessTheSession)
{
  const auto [left, right] = TwoFiles(80, 40);
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  auto& state = dynamic_cast<TTextSessionState&>(view->GetSession()->GetState());
  state.SetShowContext(true);
  // Noted before the filter is set, so the wait below cannot be met by the run that loaded the
  // files. It is taken anew before the preference change for the same reason.
  int finished = view->Finished;
  view->DisplayFilterFav(favDiff);
  ASSERT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  FvProcess();
  const int wide = view->GetEditor(fsLeft, 0)->LineCount();
  // More than one row means context is shown around the single changed row, and fewer than 80
  // means the filter works. Without both bounds the later comparison would say little.
  ASSERT_GT(wide, 1);
  ASSERT_LT(wide, 80);

  const int editors = view->EnableEditorCount;
  finished = view->Finished;
  // The count must have been above 1 until now for the view to shrink.
  GetDvPrefs().SetInts(TDvPrefs::ipTextContextLines, 1);
  GetDvPrefs().Save(true);
  EXPECT_EQ(state.ContextLines(), 1);
  ASSERT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  FvProcess();
  EXPECT_LT(view->GetEditor(fsLeft, 0)->LineCount(), wide);
  // The new context reached the view through the session's run alone: no editor was refreshed for
  // it.
  EXPECT_EQ(view->EnableEditorCount, editors);
}

TEST_F(ViewTextPropsTest, TheInputFontReachesOnlyTheMergeInputsMainEditors)
{
  auto* merge = NewMerge();
  TVtFontDef input;
  input.Name = "DejaVu Serif";
  input.Size = 15;
  TDvPrefs& prefs = GetDvPrefs();
  prefs.SetTextInputFontDef(input);
  prefs.SetBools(TDvPrefs::ipTextUseInputFont, true);
  prefs.Save(true);
  // The output's main editor does not take the input font, so it supplies the display font as the
  // reference for the other checks.
  const std::string display = merge->GetEditor(fsOutput, 0)->BodyFont().Name();
  // Were both fonts the same, the checks below could not tell them apart.
  EXPECT_NE(display, input.Name);
  for (TFileSide side : {fsLeft, fsCenter, fsRight}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(merge->GetEditor(side, 0)->BodyFont().Name(), input.Name);
    EXPECT_EQ(merge->GetEditor(side, 1)->BodyFont().Name(), display);
  }
  EXPECT_EQ(merge->GetEditor(fsOutput, 1)->BodyFont().Name(), display);

  // A compare view keeps the display font.
  auto* compare = NewCompare();
  EXPECT_NE(compare->GetEditor(fsLeft, 0)->BodyFont().Name(), input.Name);

  // Screenshots, light and dark: the inputs in the serif face.
  {
    TFvShots shots;
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      // The form has to handle the style message and repaint before it is grabbed, or the picture
      // would show the former appearance.
      merge->GetForm()->Perform(CM_STYLECHANGED, 0, 0);
      FvProcess(80);
      const QImage shot = merge->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(shots.Folder + (dark ? "/merge-input-font-dark.png" : "/merge-input-font-light.png")));
    }
    // The loop ends in dark mode, and the image alias and dark flags outlast this block. They are
    // put back while the shots object still exists.
    shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  }

  // Only the switch goes off; the stored serif definition stays, and the inputs must still return
  // to the display font.
  prefs.SetBools(TDvPrefs::ipTextUseInputFont, false);
  prefs.Save(true);
  for (TFileSide side : {fsLeft, fsCenter, fsRight}) EXPECT_EQ(merge->GetEditor(side, 0)->BodyFont().Name(), display);
}

TEST_F(ViewTextPropsTest, TheDetailsPopupOffersWhatIsNotShown)
{
  auto* view = NewCompare();
  view->ShowDetailsChanged(true, detailsText);
  FvProcess();
  ASSERT_NE(view->DetailsEditPopup, nullptr);
  for (TFileSide side : {fsLeft, fsRight}) EXPECT_EQ(view->GetEditor(side, 1)->PopupMenu(), view->DetailsEditPopup);
  // The ruler item's caption is taken from the command, so the expected menus follow its text.
  const TUiAction* ruler = view->FindAction("ShowRuler");
  ASSERT_NE(ruler, nullptr);

  std::vector<TItem> items = Open(view, view->DetailsEditPopup);
  // The kind on display is left out of the menu: with text details showing, hex and alignment are
  // offered but "T&ext Details" is not.
  EXPECT_EQ(Captions(items), (std::vector<std::string>{"He&x Details", "&Alignment Details", ruler->Caption(),
                                                        "Lock Visible &Whitespace", "&Hide Details"}));
  const struct {
    const char* Caption;
    const char* LongHint;
    TImageIndex Image;
  } faces[] = {
      {"He&x Details", "Shows hexadecimal details panel.", 186},
      {"&Alignment Details", "Shows alignment details panels.", 187},
      {"Lock Visible &Whitespace", "Shows visible spaces in details panel, regardless of main editor setting.", 171},
      {"&Hide Details", "Hides details panel.", -1},
  };
  // A caption without a matching item would pass unnoticed here; the exact list compared above is
  // what shows that each one is present.
  for (const auto& face : faces) {
    for (const TItem& item : items) {
      if (item.Caption == face.Caption) {
        EXPECT_EQ(item.LongHint, face.LongHint) << face.Caption;
        EXPECT_EQ(item.Image, face.Image) << face.Caption;
      }
    }
  }
  // The ruler's image is checked by position, since its caption is not a constant in the table.
  EXPECT_EQ(items[2].Image, 188);

  // Hex details: the editors turn hexadecimal, the pop-up offers text.
  ItemOf(items, "He&x Details")->Click();
  FvProcess();
  EXPECT_EQ(view->GetDetailsKind(), detailsHex);
  EXPECT_TRUE(view->GetEditor(fsLeft, 1)->GetHexDetails());
  items = Open(view, view->DetailsEditPopup);
  EXPECT_EQ(Captions(items), (std::vector<std::string>{"T&ext Details", "&Alignment Details", ruler->Caption(),
                                                        "Lock Visible &Whitespace", "&Hide Details"}));

  // Locked whitespace (the default) shows in the details editors only;
  // the item takes the lock off and on again.
  const auto locked = [&] {
    for (const TItem& item : Open(view, view->DetailsEditPopup))
      if (item.Caption == "Lock Visible &Whitespace") return item.Checked;
    ADD_FAILURE() << "no lock item";
    return false;
  };
  // Each round checks the state and then clicks, so the lock goes on, off, on and is left off by
  // the third click.
  for (const bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    EXPECT_EQ(locked(), on);
    EXPECT_EQ(view->TextViewState()->Bools(TTextViewState::ipShowDetailsWS), on);
    EXPECT_EQ(view->GetEditor(fsRight, 1)->ShowWS(), on);
    EXPECT_FALSE(view->GetEditor(fsRight, 0)->ShowWS());
    ItemOf(Open(view, view->DetailsEditPopup), "Lock Visible &Whitespace")->Click();
    FvProcess();
  }
  // With whitespace visible in the main editors a lock for the details has nothing to add, and the
  // menu drops the item. The checks follow Save(true) directly because the pass runs within it.
  view->TextViewState()->SetShowWS(true);
  view->TextViewState()->Save(true);
  EXPECT_TRUE(view->GetEditor(fsRight, 0)->ShowWS());
  EXPECT_TRUE(view->FindAction("ShowWS")->Checked());
  items = Open(view, view->DetailsEditPopup);
  EXPECT_EQ(ItemOf(items, "Lock Visible &Whitespace"), nullptr);

  // The ruler item runs the command; hiding closes the pane.
  ItemOf(items, ruler->Caption())->Click();
  FvProcess();
  EXPECT_TRUE(ruler->Checked());
  EXPECT_TRUE(view->GetEditor(fsLeft, 1)->ShowRuler());
  items = Open(view, view->DetailsEditPopup);
  // Text, alignment, ruler and hide remain of the five entries. The assertion also guards the
  // index used next.
  ASSERT_EQ(items.size(), 4U);
  EXPECT_EQ(items[2].Caption, ruler->Caption());
  EXPECT_TRUE(items[2].Checked);
  ItemOf(Open(view, view->DetailsEditPopup), "&Hide Details")->Click();
  FvProcess();
  EXPECT_FALSE(view->GetShowDetails());
  EXPECT_FALSE(view->DetailsPanel->Visible());

  // A merge offers no alignment details, from the output's pop-up or the
  // inputs'.
  auto* merge = NewMerge();
  merge->ShowDetailsChanged(true, detailsText);
  FvProcess();
  ASSERT_NE(merge->InputDetailsEditPopup, nullptr);
  EXPECT_EQ(merge->GetEditor(fsCenter, 1)->PopupMenu(), merge->InputDetailsEditPopup);
  EXPECT_EQ(merge->GetEditor(fsOutput, 1)->PopupMenu(), merge->DetailsEditPopup);
  for (const TTextDetailsKind kind : {detailsText, detailsHex}) {
    merge->ShowDetailsChanged(true, kind);
    // The casts give both pop-ups one pointer type, as the braced list needs.
    for (TPopupMenu* popup : {static_cast<TPopupMenu*>(merge->DetailsEditPopup),
                              static_cast<TPopupMenu*>(merge->InputDetailsEditPopup)}) {
      items = Open(merge, popup);
      EXPECT_EQ(ItemOf(items, "&Alignment Details"), nullptr);
      // The expected pair turns with the kind: text details offer hex and not text, hex details
      // the reverse.
      EXPECT_EQ(ItemOf(items, kind == detailsText ? "T&ext Details" : "He&x Details"), nullptr);
      EXPECT_NE(ItemOf(items, kind == detailsText ? "He&x Details" : "T&ext Details"), nullptr);
    }
  }
}

TEST_F(ViewTextPropsTest, TheDetailsPaneIsAsHighAsItsEditors)
{
  auto* compare = NewCompare();
  compare->ShowDetailsChanged(true, detailsText);
  FvProcess();
  ASSERT_TRUE(compare->DetailsPanel->Visible());
  ASSERT_GT(EditorHeight(compare, fsLeft), 0);
  // The pane adds one more than the number of visible details editors: 3 for two here, 5 for four
  // and 4 for three in the merge below.
  EXPECT_EQ(compare->DetailsPanel->Height(), EditorHeight(compare, fsLeft) + EditorHeight(compare, fsRight) + 3);
  // The ruler makes the first editor taller, and the pane with it.
  const int plain = compare->DetailsPanel->Height();
  compare->DetailsShowRulerClick(nullptr);
  FvProcess();
  EXPECT_GT(compare->DetailsPanel->Height(), plain);
  EXPECT_EQ(compare->DetailsPanel->Height(), EditorHeight(compare, fsLeft) + EditorHeight(compare, fsRight) + 3);

  auto* merge = NewMerge();
  TUiAction* center = merge->FindAction("ShowCenter");
  ASSERT_NE(center, nullptr);
  // Run only when the pane is off, so the test starts with it shown whatever state was stored.
  if (!center->Checked()) center->Execute();
  merge->ShowDetailsChanged(true, detailsText);
  FvProcess();
  ASSERT_TRUE(merge->GetShowCenter());
  EXPECT_TRUE(merge->GetEditor(fsCenter, 1)->Visible());
  int sum = 0;
  for (TFileSide side : {fsLeft, fsCenter, fsRight, fsOutput}) sum += EditorHeight(merge, side);
  EXPECT_EQ(merge->DetailsPanel->Height(), sum + 5);

  // Without the center pane its details editor goes too.
  const std::vector<TItem> items = Open(merge, merge->CenterEditPopup);
  ASSERT_EQ(Captions(items), std::vector<std::string>{"Hide C&enter Pane"});
  EXPECT_EQ(items[0].LongHint, "Hides center pane.");
  items[0].Item->Click();
  // Hiding the pane can set the session to work, so the checks wait until no job is running.
  EXPECT_TRUE(FvUntil([&] { return merge->GetSession()->GetAllJobStatus() != jcsRunning; }));
  FvProcess();
  EXPECT_FALSE(center->Checked());
  // The command, the view state, the session state and the panel each hold this setting and must
  // agree.
  EXPECT_FALSE(merge->TextViewState()->Bools(TTextViewState::ipShowCenter));
  EXPECT_FALSE(dynamic_cast<TTextSessionState&>(merge->GetSession()->GetState()).ShowCenter());
  EXPECT_FALSE(merge->CenterPanel->Visible());
  EXPECT_FALSE(merge->GetEditor(fsCenter, 1)->Visible());
  EXPECT_EQ(merge->DetailsPanel->Height(),
            EditorHeight(merge, fsLeft) + EditorHeight(merge, fsRight) + EditorHeight(merge, fsOutput) + 4);
}

TEST_F(ViewTextPropsTest, WordWrapAsksForTheLayoutUpdate)
{
  auto* view = NewCompare();
  TUiAction* wrap = view->FindAction("WordWrap");
  ASSERT_NE(wrap, nullptr);
  // The command switches the setting, so the check after Execute makes sense only if wrapping was
  // off before.
  ASSERT_FALSE(wrap->Checked());
  wrap->Execute();
  FvProcess();
  EXPECT_TRUE(view->TextViewState()->Bools(TTextViewState::ipWordWrap));
  for (TFileSide side : {fsLeft, fsRight}) {
    TTextEditor* e = view->GetEditor(side, 0);
    EXPECT_TRUE(e->Wrap());
    // Wrapped lines need no horizontal scroll bar; whether a vertical one appears depends on the
    // text.
    EXPECT_TRUE(e->GetScrollBars() == ssVertical || e->GetScrollBars() == ssNone) << side;
  }
  // The stored setting alone does it too (another view of the kind).
  view->TextViewState()->SetBools(TTextViewState::ipWordWrap, false);
  view->TextViewState()->Save(true);
  EXPECT_FALSE(wrap->Checked());
  EXPECT_FALSE(view->GetEditor(fsLeft, 0)->Wrap());
}

TEST_F(ViewTextPropsTest, AThemeChangeReachesTheEditors)
{
  const std::string file = Write("edit.txt", "one\ntwo\n");
  auto* edit = NewTextView<TTextEditView>();
  LoadText(edit, {{fsLeft, file}});
  TTextEditor* e = edit->GetEditor(fsLeft, 0);
  const TColor background = GetFileColors().GetViewColors(fiBG);
  // A colour that surely differs from the view's, blue if that is red, so the check below cannot
  // pass by the editor simply keeping what it had.
  e->SetBodyColor(background == clRed ? clBlue : clRed);
  const int before = edit->EnableEditorCount;
  edit->GetForm()->Perform(CM_STYLECHANGED, 0, 0);
  // After the editor's own handling: the view colour, not the window's.
  EXPECT_EQ(e->BodyColor(), background);
  EXPECT_EQ(edit->EnableEditorCount - before, 1);
}
