// The file view's display filters, fonts and layout on real windows
// offscreen over real text sessions: the favourite and toggle commands with
// their check marks (a comparison through the file commands, a merge through
// the text merge commands and its display-filters drop-down), the recent-font
// menu and the font panel, the layout and view toggles kept in the view state.
#include "ViewFileTestSupport.h"

#include "ActnText.h"
#include "DvPrintGraphics.h"
#include "DvStdDialogs.h"
#include "LclGraphics.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "UiUtils.h"

#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QMenu>
#include <QPainter>

#include <set>

namespace {

// The test view with a layout: the left column goes above the right one
// when the panes are over-under.
class TFvLayoutView : public TFvView {
public:
  static const TViewClassRec ClassRec;
  using TFvView::TFvView;

  // The base layout runs first, since the alignment set here is meant to have the last word. The
  // pass is counted before the early return, so merges and views without a left pane count too,
  // though their columns are left alone.
  void UpdateLayout() override
  {
    TFvView::UpdateLayout();
    ++Layouts;
    if (IsMerge() || !Panes[fsLeft]) return;
    TWinControl* column = Panes[fsLeft]->Parent();
    if (GetOverUnder()) {
      column->SetAlign(alTop);
      // Half of the parent's height at the time of the pass, rounded down: a parent 301 high gives
      // a column of 150. It is worked out anew on each layout, so it follows a resized window.
      column->SetHeight(column->Parent()->Height() / 2);
    } else {
      column->SetAlign(alLeft);
      column->SetWidth(column->Parent()->Width() / 2);
    }
  }

  // Number of layout passes so far. A test keeps the value from before a command and expects a
  // larger one after it, not an exact count, because one command may lay out more than once.
  int Layouts = 0;
};
const TViewClassRec TFvLayoutView::ClassRec = ViewClassRecOf<TFvLayoutView>("TFvLayoutView", nullptr);

// The test view with the text merge commands: the merge favourites, their
// toggles and the display-filters drop-down.
class TFvMergeView : public TFvView {
public:
  static const TViewClassRec ClassRec;
  using TFvView::TFvView;
  // Ties the view to the merge command set through its class record, which is how the merge
  // favourites and toggles get behind FindAction.
  TVtPersistentClass ViewCommandsClass() const override { return &TTextMergeCommands::ClassRec; }
};
const TViewClassRec TFvMergeView::ClassRec = ViewClassRecOf<TFvMergeView>("TFvMergeView", nullptr);

}  // namespace

// Fixture shared by the display tests: it opens views of a chosen class, runs commands by name and
// reads or writes the session's filter as raw bits.
class ViewFileDisplayTest : public ViewFileTest {
protected:
  template <class TViewClass>
  TViewClass* NewViewOf(bool Merge, int Width = 720)
  {
    // The action class is a global setting and has to be chosen before the form is built, because
    // the form creates its view in the constructor. It stays set for views opened later.
    FvActionsClass() = Merge ? TextMergeSessionClass : TextCompareSessionClass;
    auto* form = new TViewForm(&TViewClass::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, 360);
    BringWindowToFront(form);
    FvProcess();
    // Null when the form's active view is not a TViewClass. Callers that go on to use members of
    // their own subclass may assert on it first.
    return dynamic_cast<TViewClass*>(form->ActiveView);
  }

  // Runs the command and waits for the session's run it starts.
  static void Run(TFvView* View, const std::string& Name)
  {
    // A missing command ends this helper but not the test that called it, since a fatal assertion
    // returns from the current function alone.
    TUiAction* action = View->FindAction(Name);
    ASSERT_NE(action, nullptr) << Name;
    // The count is read before the command runs. Read afterwards, it could already include the run
    // being waited for, and the wait would then look for one more.
    const int finished = View->Finished;
    EXPECT_TRUE(UiExecute(action)) << Name;
    WaitLoaded(View, finished);
  }

  // The commands of Names that are checked.
  static std::set<std::string> Checked(TFvView* View, const std::vector<std::string>& Names)
  {
    // A set makes the comparison independent of the order in which the names are listed.
    std::set<std::string> checked;
    for (const std::string& name : Names) {
      TUiAction* action = View->FindAction(name);
      // A fatal assertion cannot be used in a function that returns a value, so an unknown name is
      // reported here and then skipped by the null check below.
      EXPECT_NE(action, nullptr) << name;
      if (action && action->Checked()) checked.insert(name);
    }
    return checked;
  }

  // The display filter as a bit mask, which lets the tests compare a whole set of conditions as
  // one number.
  static std::uint32_t Filter(TFvView* View) { return View->GetSession()->GetState().DisplayFilter().Bits(); }
  static void SetFilter(TFvView* View, std::uint32_t Bits)
  {
    // Writes the session's state directly and runs no command, so marks seen afterwards come from
    // the state and not from a click.
    View->GetSession()->GetState().SetDisplayFilter(TFileShowConditions::FromBits(Bits));
  }

  void LoadTwoWay(TFvView* View)
  {
    // The pair has an equal first line and differing lines after it, so there is something to show
    // for same lines as well as for differences.
    Load(View, {{fsLeft, Write("left.txt", "same\nleft only\nchanged left\n")},
                {fsRight, Write("right.txt", "same\nchanged right\nright only\n")}});
  }
};

namespace {

// The four favourites and the four toggles of a comparison. A command left out of this list would
// go unnoticed when wrongly checked, because the tests look at these names alone.
const std::vector<std::string> CompareFilterCommands = {"FavCompareAll", "FavDiff",       "FavSame",
                                                        "FavCompareNone", "TogSame",      "TogLeftOrphan",
                                                        "TogRightOrphan", "TogDiff"};

}  // namespace

TEST_F(ViewFileDisplayTest, CompareFavouritesAndTogglesSetTheFilterAndTheirCheckMarks)
{
  TFvView* view = NewViewOf<TFvView>(false);
  LoadTwoWay(view);
  const struct {
    std::uint32_t Before;
    const char* Command;
    std::uint32_t After;
    std::set<std::string> Checked;
  } cases[] = {
      {29, "FavCompareNone", 0, {"FavCompareNone"}},
      {0, "FavCompareAll", 29, {"FavCompareAll", "TogSame", "TogLeftOrphan", "TogRightOrphan", "TogDiff"}},
      {29, "FavDiff", 28, {"FavDiff", "TogLeftOrphan", "TogRightOrphan", "TogDiff"}},
      {29, "FavSame", 1, {"FavSame", "TogSame"}},
      // Choosing the favourite already set keeps its mark.
      {1, "FavSame", 1, {"FavSame", "TogSame"}},
      {28, "TogSame", 29, {"FavCompareAll", "TogSame", "TogLeftOrphan", "TogRightOrphan", "TogDiff"}},
      // A filter no favourite names checks none of them.
      {29, "TogLeftOrphan", 25, {"TogSame", "TogRightOrphan", "TogDiff"}},
      {25, "TogDiff", 9, {"TogSame", "TogRightOrphan"}},
      {8, "TogRightOrphan", 0, {"FavCompareNone"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + " from " + std::to_string(c.Before));
    // Each case sets its own starting filter, so the rows do not depend on one another and can be
    // reordered.
    SetFilter(view, c.Before);
    Run(view, c.Command);
    EXPECT_EQ(Filter(view), c.After);
    // The full set is compared, so a mark left over from the previous case fails as surely as a
    // missing one.
    EXPECT_EQ(Checked(view, CompareFilterCommands), c.Checked);
  }
}

TEST_F(ViewFileDisplayTest, FilterMarksFollowAFilterChangedElsewhereAndSwapExchangesTheOrphanToggles)
{
  TFvView* view = NewViewOf<TFvView>(false);
  LoadTwoWay(view);
  // 20 is 4 + 16. The marks are read right after the state changes, with no command run and no
  // events processed in between, so they must be worked out when asked for.
  SetFilter(view, 20);  // left orphans and differences
  EXPECT_EQ(Checked(view, CompareFilterCommands), (std::set<std::string>{"TogLeftOrphan", "TogDiff"}));
  view->SwapExecute(view);
  FvProcess();
  // The swap moves the orphan bit to the other side and keeps the difference bit: 4 + 16 becomes 8
  // + 16.
  EXPECT_EQ(Filter(view), 24u);
  EXPECT_EQ(Checked(view, CompareFilterCommands), (std::set<std::string>{"TogRightOrphan", "TogDiff"}));
  // A view opened on a stored filter shows its marks at once.
  TFvView* other = NewViewOf<TFvView>(false);
  SetFilter(other, 28);
  EXPECT_EQ(Checked(other, CompareFilterCommands),
            (std::set<std::string>{"FavDiff", "TogLeftOrphan", "TogRightOrphan", "TogDiff"}));
}

// Checks two things after each command: which favourite has the mark, and which action the
// drop-down button carries. The second changes just for favourites that are in the button's own
// menu.
TEST_F(ViewFileDisplayTest, MergeFavouritesCheckAndTheDropDownShowsTheCheckedOneOfItsMenu)
{
  TFvMergeView* view = NewViewOf<TFvMergeView>(true, 960);
  ASSERT_NE(view, nullptr);
  view->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  Load(view, {{fsLeft, Write("left.txt", "one\ntwo left\nthree\n")},
              {fsRight, Write("right.txt", "one\ntwo right\nthree\n")},
              {fsCenter, Write("base.txt", "one\ntwo\nthree\n")}});
  auto* dropDown = dynamic_cast<TToolButton*>(view->DisplayFiltersDropDownBtn);
  ASSERT_NE(dropDown, nullptr);
  const std::vector<std::string> favourites = {"FavMergeAll", "FavChanged",   "FavConflict",  "FavLeft",
                                               "FavRight",    "FavMergeable", "FavUnchanged", "FavMergeNone"};
  // The rows run in order on one view, with no filter set in between, so a toggle works on what
  // the row before left. TogNoMod adds 1 to the 62 of FavChanged and gets 63, which is
  // FavMergeAll; TogConflict then takes 32 away and leaves 31, which no favourite names, hence the
  // null.
  const struct {
    const char* Command;
    std::uint32_t After;
    const char* Checked;
    const char* DropDown;  // the drop-down's action afterwards
  } cases[] = {
      {"FavConflict", 32, "FavConflict", "FavConflict"},
      // Not in the drop-down's menu: the drop-down keeps the one it had.
      {"FavMergeAll", 63, "FavMergeAll", "FavConflict"},
      {"FavLeft", 54, "FavLeft", "FavLeft"},
      {"FavRight", 58, "FavRight", "FavRight"},
      {"FavMergeable", 30, "FavMergeable", "FavMergeable"},
      {"FavUnchanged", 1, "FavUnchanged", "FavMergeable"},
      {"FavChanged", 62, "FavChanged", "FavChanged"},
      {"TogNoMod", 63, "FavMergeAll", "FavChanged"},
      {"TogConflict", 31, nullptr, "FavChanged"},
      {"FavMergeNone", 0, "FavMergeNone", "FavChanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    Run(view, c.Command);
    EXPECT_EQ(Filter(view), c.After);
    EXPECT_EQ(Checked(view, favourites),
              c.Checked ? std::set<std::string>{c.Checked} : std::set<std::string>{});
    // Compares the action objects themselves, so the button has to share the view's command and
    // not merely look like it.
    EXPECT_EQ(dropDown->Action(), view->FindAction(c.DropDown));
  }
  // The toggles show the conditions of the filter.
  SetFilter(view, 42);  // same, right and different changes
  EXPECT_EQ(Checked(view, {"TogNoMod", "TogSameMod", "TogLeftMod", "TogRightMod", "TogDiffMod", "TogConflict"}),
            (std::set<std::string>{"TogSameMod", "TogRightMod", "TogConflict"}));
}

TEST_F(ViewFileDisplayTest, TheRecentFontMenuListsTheRecentFontsThenTheFontPanel)
{
  TFvView* view = NewViewOf<TFvView>(false);
  const int prop = view->DisplayFontProp();
  // Taken before the font changes, because this caption is expected as the second entry of the
  // menu once another font has been chosen.
  const std::string plain = FileFontCaption(GetFileColors().GetFontDefs(prop));
  // A font chosen in the font panel becomes the entry and the recent font.
  TFont chosen;
  chosen.SetName("Monospace");
  chosen.SetSize(12);
  chosen.SetStyle(TFontStyles{fsBold});
  // Calls the handler directly with a local font, so this test needs no open font panel.
  view->FontPanelChanged(&chosen);
  FvProcess();
  const TVtFontDef def = GetFileColors().GetFontDefs(prop);
  EXPECT_EQ(def.Name, "Monospace");
  EXPECT_EQ(def.Size, 12);
  // The style goes in as a set of flags and is stored as one combined value, so the bold flag has
  // to come back as the bold style.
  EXPECT_EQ(def.Style, fssBold);

  auto* button = dynamic_cast<TUiSubmenuButton*>(view->DisplayFontDropDownBtn);
  ASSERT_NE(button, nullptr);
  // Opens the menu and then reads it, so the entries are those the user would see at that moment.
  // A separator becomes a dash; other items become caption and hint joined by a bar. The popup is
  // closed before returning, so a later call can open it afresh.
  auto items = [button] {
    button->Menu()->Popup(0, 0);
    FvProcess();
    std::vector<std::string> texts;
    for (int i = 0; i < button->Items()->Count(); ++i) {
      TMenuItem* item = button->Items()->Items(i);
      texts.push_back(item->IsLine() ? "-" : item->Caption() + "|" + item->Hint());
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    return texts;
  };
  // The hint has a short and a long part with a bar of its own, which is why the expected texts
  // have three parts.
  EXPECT_EQ(items(), (std::vector<std::string>{
                         "Monospace, 12, Bold|Monospace, 12, Bold|Sets listing font to \"Monospace, 12, Bold\".",
                         plain + "|" + plain + "|Sets listing font to \"" + plain + "\".", "-",
                         "Display &Font...|Display Font|Sets listing font."}));
  TMenuItem* last = button->Items()->Items(button->Items()->Count() - 1);
  EXPECT_EQ(last->ImageIndex(), 175);

  // An older recent font chosen moves to the front; the menu is built anew.
  button->Items()->Items(1)->Click();
  FvProcess();
  EXPECT_EQ(FileFontCaption(GetFileColors().GetFontDefs(prop)), plain);
  const std::vector<std::string> again = items();
  // Two fonts, the separator and the panel entry. Choosing a font that is already listed moves it
  // and adds no second copy, so the count stays at four.
  ASSERT_EQ(again.size(), 4u);
  // The bar is included in the compared prefix, so a longer caption that merely begins with the
  // same text does not match.
  EXPECT_EQ(again[0].substr(0, plain.size() + 1), plain + "|");
  EXPECT_EQ(again[1].substr(0, 20), "Monospace, 12, Bold|");
  // A name with an ampersand shows it, not an accelerator.
  chosen.SetName("Mono & Co");
  view->FontPanelChanged(&chosen);
  FvProcess();
  // The caption doubles the ampersand because a single one would mark the next letter as the
  // accelerator. The hint is plain text and keeps it single.
  EXPECT_EQ(items().front(), "Mono && Co, 12, Bold|Mono & Co, 12, Bold|Sets listing font to \"Mono & Co, 12, Bold\".");
}

TEST_F(ViewFileDisplayTest, AFontAtTheDefaultSizeStepsFromTheSizeItShowsAt)
{
  TFvView* view = NewViewOf<TFvView>(false);
  const int prop = view->DisplayFontProp();
  TVtFontDef def = GetFileColors().GetFontDefs(prop);
  def.Name = "default";
  // A size of 0 stands for the default size. QFontInfo tells the point size the font really gets,
  // and the step has to start from that: if 13 is shown, one step gives 14 or 12, not 1 or -1.
  def.Size = 0;
  const int shown = QFontInfo(VtFontDefToFont(def)).pointSize();
  ASSERT_GT(shown, 3);
  EXPECT_EQ(FileFontCaption(def), "default, " + std::to_string(shown));
  for (const int delta : {1, -1}) {
    SCOPED_TRACE(delta);
    // Puts the size back to 0 before each step; without this the second step would start from the
    // result of the first.
    GetFileColors().SetFontDefs(prop, def);
    view->DisplayFontInc(delta);
    EXPECT_EQ(GetFileColors().GetFontDefs(prop).Size, shown + delta);
  }
}

// Covers both directions: the stored font must appear in the panel when it opens, and a change
// made in the panel must come back into the stored font.
TEST_F(ViewFileDisplayTest, TheFontPanelOpensOnTheViewsFontAndItsChoiceReachesTheView)
{
  TFvView* view = NewViewOf<TFvView>(false);
  const int prop = view->DisplayFontProp();
  TVtFontDef def = GetFileColors().GetFontDefs(prop);
  def.Name = "Monospace";
  def.Size = 15;
  def.Style = fssItalic;
  GetFileColors().SetFontDefs(prop, def);
  // Closes the panel on every way out of the test, including a failed assertion, so it does not
  // stay open for the next test.
  auto close = VtOnScopeExit([] { TDvCocoaFontPanel::Close(); });
  EXPECT_TRUE(UiExecute(view->FindAction("DisplayFont")));
  auto* panel = qobject_cast<QFontDialog*>(TDvCocoaFontPanel::Panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->currentFont().pointSize(), 15);
  EXPECT_TRUE(panel->currentFont().italic());
  EXPECT_FALSE(panel->currentFont().bold());
  // The panel hands its choice to the active window's view.
  BringWindowToFront(view->GetForm());
  FvProcess();
  // Starts from the panel's own font and changes size and slant, so the family stays as it was.
  QFont bigger = panel->currentFont();
  bigger.setPointSize(18);
  bigger.setItalic(false);
  panel->setCurrentFont(bigger);
  FvProcess();
  EXPECT_EQ(GetFileColors().GetFontDefs(prop).Size, 18);
  EXPECT_EQ(GetFileColors().GetFontDefs(prop).Style, fssPlain);
}

TEST_F(ViewFileDisplayTest, LayoutAndViewTogglesFollowTheirCommandsAndOpenTheNextViewSo)
{
  TFvLayoutView* view = NewViewOf<TFvLayoutView>(false);
  ASSERT_NE(view, nullptr);
  // The columns are looked up through the panes' parents on each call, so the positions compared
  // below are current ones.
  auto left = [view] { return view->Panes[fsLeft]->Parent(); };
  auto right = [view] { return view->Panes[fsRight]->Parent(); };
  EXPECT_TRUE(view->FindAction("SideBySide")->Checked());
  EXPECT_FALSE(view->GetOverUnder());
  EXPECT_EQ(left()->Top(), right()->Top());

  const int layouts = view->Layouts;
  EXPECT_TRUE(UiExecute(view->FindAction("OverUnder")));
  FvProcess();
  EXPECT_TRUE(view->GetOverUnder());
  EXPECT_FALSE(view->FindAction("SideBySide")->Checked());
  EXPECT_GT(view->Layouts, layouts);
  // The left column must end at or above the top of the right one. The comparison allows a gap, so
  // something may stand between the two.
  EXPECT_LE(left()->Top() + left()->Height(), right()->Top());
  EXPECT_EQ(left()->Width(), right()->Width());

  // The view toggles by what they keep in the view state.
  const struct {
    const char* Command;
    std::function<bool(const TFileViewState&)> Stored;
  } toggles[] = {
      {"ShowWS", [](const TFileViewState& S) { return S.ShowWS(); }},
      {"ShowSpecInfo", [](const TFileViewState& S) { return S.ShowSpecInfo(); }},
      {"OverUnder", [](const TFileViewState& S) { return S.OverUnder(); }},
  };
  EXPECT_TRUE(UiExecute(view->FindAction("ShowWS")));
  EXPECT_TRUE(UiExecute(view->FindAction("ShowSpecInfo")));
  FvProcess();
  EXPECT_FALSE(view->Specs().InfoBars[fsLeft]->Visible());
  // A reference, not a copy: it is read again at the end of the test, after SideBySide has changed
  // the value.
  const TFileViewState& state = *view->GetFileViewState();
  // Opened after the three commands have run, so what it shows can come from the kept settings and
  // not from commands of its own.
  TFvLayoutView* next = NewViewOf<TFvLayoutView>(false);
  for (const auto& t : toggles) {
    SCOPED_TRACE(t.Command);
    const bool checked = view->FindAction(t.Command)->Checked();
    EXPECT_EQ(t.Stored(state), checked);
    EXPECT_EQ(next->FindAction(t.Command)->Checked(), checked);
  }
  // The loop shows just that the views agree; these checks fix the actual values, so agreeing on
  // the wrong ones would still fail.
  EXPECT_TRUE(next->FindAction("ShowWS")->Checked());
  EXPECT_FALSE(next->Specs().InfoBars[fsLeft]->Visible());
  EXPECT_LE(next->Panes[fsLeft]->Parent()->Top() + next->Panes[fsLeft]->Parent()->Height(),
            next->Panes[fsRight]->Parent()->Top());

  // Back side by side.
  EXPECT_TRUE(UiExecute(view->FindAction("SideBySide")));
  FvProcess();
  EXPECT_FALSE(view->GetOverUnder());
  EXPECT_FALSE(state.OverUnder());
  EXPECT_EQ(left()->Top(), right()->Top());
  EXPECT_LE(left()->Left() + left()->Width(), right()->Left());
}

TEST_F(ViewFileDisplayTest, ScreenshotsOfTheFontMenuAndTheMergeFiltersDropDownOverTheirViews)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  // The view's window with Menu open at (X, Y) of it, light and dark.
  auto shoot = [&](TFvView* View, TUiPopupMenu* Menu, QPoint At, const char* Name) {
    QWidget* window = View->GetForm()->Widget();
    for (const bool dark : {false, true}) {
      images->SetAliasTarget(DvGetImageManager(dark));
      LclTestSetDark(dark);
      FvProcess(50);
      Menu->SetImages(ImageManager->MainImages);
      const QPoint at = window->mapToGlobal(At);
      Menu->Popup(at.x(), at.y());
      FvProcess(50);
      QWidget* popup = QApplication::activePopupWidget();
      ASSERT_NE(popup, nullptr);
      // Grabbing the window leaves out the popup, which is a top-level window of its own. It is
      // grabbed separately and painted in at its position relative to the window.
      QImage shot = window->grab().toImage();
      {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&shot);
        painter.drawPixmap(window->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
      }
      popup->close();
      FvProcess();
      EXPECT_TRUE(shot.save(folder + "/" + Name + (dark ? "-dark.png" : "-light.png")));
    }
    // Returns to the light theme, so the next picture series starts from the same setting.
    images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
  };

  TFvView* view = NewViewOf<TFvView>(false, 760);
  LoadTwoWay(view);
  Run(view, "FavDiff");
  TFont chosen;
  chosen.SetName("Monospace");
  chosen.SetSize(12);
  chosen.SetStyle(TFontStyles{fsBold});
  view->FontPanelChanged(&chosen);
  FvProcess();
  auto* fonts = dynamic_cast<TUiSubmenuButton*>(view->DisplayFontDropDownBtn);
  ASSERT_NE(fonts, nullptr);
  shoot(view, fonts->Menu(), QPoint(300, 60), "ViewFileFontMenu");
  view->GetForm()->Close();
  FvProcess();

  TFvMergeView* merge = NewViewOf<TFvMergeView>(true, 960);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  Load(merge, {{fsLeft, Write("left.txt", "one\ntwo left\nthree\n")},
               {fsRight, Write("right.txt", "one\ntwo right\nthree\n")},
               {fsCenter, Write("base.txt", "one\ntwo\nthree\n")}});
  Run(merge, "FavLeft");
  auto* filters = dynamic_cast<TUiSubmenuButton*>(merge->DisplayFiltersDropDownBtn);
  ASSERT_NE(filters, nullptr);
  shoot(merge, filters->Menu(), QPoint(200, 60), "ViewFileMergeFilters");
}
