// The settings window with the real text views: the Commands page opens from
// a text view's toolbar pop-up on the text compare commands, a key of
// another view kind moves without a question, the toolbar order sorts, and a
// shortcut changed on the page works at once in an open text view and after
// the stores are read again; a colour changed on the Appearance page repaints
// an open text view.
#include "ViewTextTestSupport.h"

#include "ActnText.h"
#include "DlgOptions.h"
#include "LclMenus.h"
#include "UiColorWell.h"
#include "UiEdits.h"
#include "UiTreeView.h"
#include "UiListTable.h"
#include "VtShortCuts.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <set>

namespace {

class DlgOptionsCommandsTextTest : public ViewTextTest {
protected:
  DlgOptionsCommandsTextTest() { CurCommandsClass = nullptr; }
  ~DlgOptionsCommandsTextTest() override
  {
    if (TProgOptionsDialog* dialog = Options()) dialog->Close();
    FvUntil([this] { return Options() == nullptr; });
    CurCommandsClass = nullptr;
    CurCategory = catPrefsStartup;
  }
  static TProgOptionsDialog* Options()
  {
    for (int i = 0; i < DvScreenFormCount(); ++i)
      if (auto* dialog = dynamic_cast<TProgOptionsDialog*>(DvScreenForm(i))) return dialog;
    return nullptr;
  }
  TCountedTextView<TTextCompareView>* OpenCompare()
  {
    auto* view = NewTextView<TTextCompareView>();
    LoadText(view, {{fsLeft, Write("left.txt", "same\none\nsame\ntwo\nsame\n")},
                    {fsRight, Write("right.txt", "same\nonE\nsame\ntwO\nsame\n")}});
    return view;
  }
  // Opens the window through the view's toolbar pop-up.
  TProgOptionsDialog& OpenFromToolbar(TSessionView& View)
  {
    View.ToolbarPopup->OnPopup(View.ToolbarPopup);
    TMenuItem* options = nullptr;
    for (int i = 0; i < View.ToolbarPopup->Items()->Count(); ++i)
      if (View.ToolbarPopup->Items()->Items(i)->Caption() == "Toolbar Options...")
        options = View.ToolbarPopup->Items()->Items(i);
    EXPECT_NE(options, nullptr);
    if (options) options->Click();
    EXPECT_TRUE(FvUntil([] { return Options() != nullptr && Options()->Visible(); }));
    return *Options();
  }
  static int ViewIndex(const TProgOptionsDialog& Dialog, TVtPersistentClass Class)
  {
    for (int v = 0; v < static_cast<int>(Dialog.CommandViews().size()); ++v)
      if (Dialog.CommandViews()[static_cast<std::size_t>(v)].Class == Class) return v;
    return -1;
  }
  static void ShowView(TProgOptionsDialog& Dialog, TVtPersistentClass Class)
  {
    Dialog.CommandViewEdit->SetItemIndex(ViewIndex(Dialog, Class));
    Dialog.CommandViewClick(&Dialog);
  }
};

TEST_F(DlgOptionsCommandsTextTest, ToolbarOptionsOpensTheTextCompareCommands)
{
  auto* view = OpenCompare();
  TProgOptionsDialog& dialog = OpenFromToolbar(*view);
  EXPECT_TRUE(dialog.PageOf(catPrefsCommand)->Visible());
  ASSERT_GE(dialog.CommandViewEdit->ItemIndex(), 0);
  EXPECT_EQ(dialog.CommandViews()[static_cast<std::size_t>(dialog.CommandViewEdit->ItemIndex())].Class,
            TextCompareCommandsClass);
  EXPECT_EQ(dialog.HelpKeyword(), "CommandsText");
  // Every registered text kind has an entry, in the page's order.
  for (TVtPersistentClass cls : {TextCompareCommandsClass, TextMergeCommandsClass, TextEditCommandsClass})
    if (cls) {
      EXPECT_GE(ViewIndex(dialog, cls), 0);
    }
  EXPECT_LT(ViewIndex(dialog, TextCompareCommandsClass), ViewIndex(dialog, TextMergeCommandsClass));
  // By "Toolbar": commands without a toolbar place last ascending, first descending.
  const int v = dialog.CommandViewEdit->ItemIndex();
  const int all = dialog.CommandTable->Items().Count();
  const auto placed = [&](int Row) { return CommandOrderGetExists(dialog.CommandOfRow(Row)->ToolbarOrder, v); };
  dialog.CommandTable->CmdSortBy(2, false);
  ASSERT_TRUE(placed(0));
  EXPECT_FALSE(placed(all - 1));
  for (int row = 1; row < all; ++row) EXPECT_FALSE(!placed(row - 1) && placed(row)) << row;
  dialog.CommandTable->CmdSortBy(2, true);
  EXPECT_FALSE(placed(0));
  EXPECT_TRUE(placed(all - 1));
  // Ascending by toolbar position: the toolbar's own order.
  dialog.CommandTable->CmdSortBy(2, false);
  for (int row = 1; row < all && placed(row); ++row)
    EXPECT_LT(CommandOrderGetValue(dialog.CommandOfRow(row - 1)->ToolbarOrder, v),
              CommandOrderGetValue(dialog.CommandOfRow(row)->ToolbarOrder, v));
}

// The display-filter list shows only for a view with a choice, and the
// chosen mode is in the commands file; a submenu item takes no shortcut.
TEST_F(DlgOptionsCommandsTextTest, DisplayFilterModesAndSubmenuItems)
{
  CurCommandsClass = TextCompareCommandsClass;
  DvShowOptions(catPrefsCommand);
  ASSERT_TRUE(FvUntil([] { return Options() != nullptr && Options()->Visible(); }));
  TProgOptionsDialog& dialog = *Options();
  bool sawChoice = false;
  for (int v = 0; v < static_cast<int>(dialog.CommandViews().size()); ++v) {
    const TVtPersistentClass cls = dialog.CommandViews()[static_cast<std::size_t>(v)].Class;
    ShowView(dialog, cls);
    auto* store = dynamic_cast<TCommands*>(CommandsManager->GetInstances(cls));
    int modes = 0;
    for (const TDisplayFilterMode mode : {modeDropDown, modeFavorites, modeToggles})
      if (store->DisplayFilterModes().Contains(mode)) ++modes;
    EXPECT_EQ(dialog.CommandDisplayFilterModeEdit->Visible(), modes > 1) << v;
    if (modes <= 1 || sawChoice) continue;
    sawChoice = true;
    const int last = dialog.CommandDisplayFilterModeEdit->Items().Count() - 1;
    dialog.CommandDisplayFilterModeEdit->ChangeItemIndex(last);
    TCommandsManager manager;
    manager.LoadGlobal();
    const auto* stored = dynamic_cast<TCommands*>(manager.GetInstances(cls));
    EXPECT_NE(stored->DisplayFilterMode(), modeDropDown) << v;
    EXPECT_EQ(stored->DisplayFilterMode(), store->DisplayFilterMode());
  }
  EXPECT_TRUE(sawChoice);
  ShowView(dialog, TextCompareCommandsClass);
  const TProgOptionsDialog::TCommandItemEx* submenu = nullptr;
  for (int row = 0; row < dialog.CommandTable->Items().Count() && !submenu; ++row)
    if (dialog.CommandOfRow(row)->IsSubmenuItem) submenu = dialog.CommandOfRow(row);
  ASSERT_NE(submenu, nullptr);
  ASSERT_TRUE(dialog.CommandSelect(submenu->Name));
  EXPECT_FALSE(dialog.CommandShortCutEdit->Enabled());
}

TEST_F(DlgOptionsCommandsTextTest, AKeyOfAnotherViewKindMovesWithoutAQuestion)
{
  ASSERT_NE(TextMergeCommandsClass, nullptr);
  CurCategory = catPrefsCommand;
  CurCommandsClass = TextMergeCommandsClass;
  DvShowOptions(catPrefsCommand);
  ASSERT_TRUE(FvUntil([] { return Options() != nullptr && Options()->Visible(); }));
  TProgOptionsDialog& dialog = *Options();
  const int compareStore = ViewIndex(dialog, TextCompareCommandsClass) + 2;
  const int mergeStore = ViewIndex(dialog, TextMergeCommandsClass) + 2;
  ASSERT_EQ(dialog.CommandViewEdit->ItemIndex() + 2, mergeStore);
  // A text compare key that no general, session or merge command has.
  std::set<TShortCut> elsewhere;
  for (const auto& row : dialog.CommandItems())
    if (row.Store <= 1 || row.Store == mergeStore) elsewhere.insert(row.Data.ShortCut);
  const TProgOptionsDialog::TCommandItemEx* keyed = nullptr;
  for (const auto& row : dialog.CommandItems())
    if (row.Store == compareStore && row.Data.ShortCut && !elsewhere.contains(row.Data.ShortCut)) keyed = &row;
  ASSERT_NE(keyed, nullptr);
  const TShortCut key = keyed->Data.ShortCut;
  const TProgOptionsDialog::TCommandItemEx* free = nullptr;
  for (int row = 0; row < dialog.CommandTable->Items().Count() && !free; ++row) {
    const auto* command = dialog.CommandOfRow(row);
    if (command->Store == mergeStore && !command->Data.ShortCut && !command->IsSubmenuItem) free = command;
  }
  ASSERT_NE(free, nullptr);
  ASSERT_TRUE(dialog.CommandSelect(free->Name));
  EXPECT_TRUE(dialog.CommandShortCutIsValid(key));
  dialog.CommandShortCutEdit->ChangeValue(key);
  FvProcess();
  EXPECT_EQ(free->Data.ShortCut, key);
  EXPECT_EQ(keyed->Data.ShortCut, key);
}

TEST_F(DlgOptionsCommandsTextTest, AShortcutChangedOnThePageWorksAtOnceAndAfterARestart)
{
  auto* view = OpenCompare();
  TProgOptionsDialog& dialog = OpenFromToolbar(*view);
  ASSERT_TRUE(dialog.CommandSelect("DiffNextAction"));
  const TShortCut key = VtShortcut(VK_F1 + 8, TShiftState{ssCtrl, ssShift});  // Ctrl+Shift+F9
  ASSERT_TRUE(dialog.CommandShortCutIsValid(key));
  dialog.CommandShortCutEdit->ChangeValue(key);
  FvProcess();
  EXPECT_EQ(dialog.CommandSelected()->Data.ShortCut, key);
  dialog.Close();
  ASSERT_TRUE(FvUntil([] { return Options() == nullptr; }));
  // The open view's menu shows the new key, and runs the command on it.
  auto* item = dynamic_cast<TMenuItem*>(view->FindComponent("DiffNextItem"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->ShortCut(), key);
  BringWindowToFront(GetParentForm(view));
  FvProcess();
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({0, 0}, {});
  ASSERT_TRUE(FvUntil([&] { return QApplication::focusWidget() == left->Widget(); }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
  FvProcess();
  EXPECT_EQ(left->CurPos().Line, 1);
  // The commands file has it for the next start.
  TCommandsManager manager;
  manager.LoadGlobal();
  auto* store = dynamic_cast<TCommands*>(manager.GetInstances(TextCompareCommandsClass));
  int index = -1;
  ASSERT_TRUE(store && store->Find("DiffNextAction", index));
  EXPECT_EQ(store->Items(index).Data.ShortCut, key);
}

TEST_F(DlgOptionsCommandsTextTest, AColourChangedOnTheAppearancePageRepaintsAnOpenTextView)
{
  auto* view = OpenCompare();
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  CurFileElement = 0;
  CurSyntaxElement = -1;
  DvShowOptions(catPrefsColor);
  ASSERT_TRUE(FvUntil([] { return Options() != nullptr && Options()->Visible(); }));
  TProgOptionsDialog& dialog = *Options();
  ASSERT_EQ(dialog.FileElementTreeView->GetSelected()->Text(), "Default text");
  // A point right of the first line's text, on the editor's background.
  const auto sample = [&] {
    FvProcess();
    const QImage image = left->Widget()->grab().toImage();
    return image.pixelColor(image.width() * 3 / 4, left->LineHeight() / 2);
  };
  const QColor before = sample();
  const TColor green = 0x0000C000;  // blue-green-red: green
  ASSERT_NE(before, QColor(0, 0xC0, 0));
  dialog.FileBGEdit->SetSelected(green);
  dialog.FileElementEditChange(dialog.FileBGEdit);
  EXPECT_EQ(GetFileColors().GetColorsEx(fiBG, false), green);
  EXPECT_EQ(sample(), QColor(0, 0xC0, 0));
}

// The difference colours chosen on the File Views tab repaint an open text
// view: a different line's background beside its text and the background of
// its changed characters, for an important and an unimportant difference.
TEST_F(DlgOptionsCommandsTextTest, DifferenceColoursChosenOnTheAppearancePageRepaintAnOpenTextView)
{
  auto* view = NewTextView<TTextCompareView>();
  // Line 1 differs in case only (unimportant), line 3 in a word.
  LoadText(view, {{fsLeft, Write("left.txt", "same\none\nsame\nalpha beta\nsame\n")},
                  {fsRight, Write("right.txt", "same\nonE\nsame\nalpha gamma\nsame\n")}});
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  CurSyntaxElement = -1;
  struct TCase {
    int Element;
    const char* Caption;
    int Line;
    TFileColorIndex LineSlot, CharsSlot;
  };
  const TCase cases[] = {
      {7, "Important difference", 3, fiHasSigDiffBG, fiSigDiffBG},
      {8, "Unimportant difference", 1, fiHasInsigDiffBG, fiInsigDiffBG},
  };
  const auto count = [](const QImage& Image, const QColor& Color) {
    int n = 0;
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x) n += Image.pixelColor(x, y) == Color;
    return n;
  };
  // Blue-green-red colours and the same as drawn.
  const TColor lineColor = 0x0000C000, charsColor = 0x00C00000;
  const QColor lineDrawn(0, 0xC0, 0), charsDrawn(0, 0, 0xC0);
  for (const TCase& c : cases) {
    CurFileElement = c.Element;
    DvShowOptions(catPrefsColor);
    ASSERT_TRUE(FvUntil([] { return Options() != nullptr && Options()->Visible(); }));
    TProgOptionsDialog& dialog = *Options();
    ASSERT_EQ(dialog.FileElementTreeView->GetSelected()->Text(), c.Caption);
    auto* textBG = dialog.Find<TUiColorEdit>("FileMoreEdit0");
    ASSERT_TRUE(textBG->Visible()) << c.Caption;
    // The case's line as drawn.
    const auto line = [&] {
      FvProcess();
      const QImage image = left->Widget()->grab().toImage();
      return image.copy(0, c.Line * left->LineHeight(), image.width(), left->LineHeight());
    };
    const QImage before = line();
    ASSERT_EQ(count(before, lineDrawn), 0) << c.Caption;
    ASSERT_EQ(count(before, charsDrawn), 0) << c.Caption;
    dialog.FileBGEdit->SetSelected(lineColor);
    textBG->SetSelected(charsColor);
    dialog.FileElementEditChange(textBG);
    EXPECT_EQ(GetFileColors().GetColorsEx(c.LineSlot, false), lineColor) << c.Caption;
    EXPECT_EQ(GetFileColors().GetColorsEx(c.CharsSlot, false), charsColor) << c.Caption;
    const QImage after = line();
    EXPECT_EQ(after.pixelColor(after.width() * 3 / 4, after.height() / 2), lineDrawn) << c.Caption;
    EXPECT_GT(count(after, charsDrawn), after.height()) << c.Caption;
    dialog.Close();
    ASSERT_TRUE(FvUntil([] { return Options() == nullptr; }));
  }
}

}  // namespace
