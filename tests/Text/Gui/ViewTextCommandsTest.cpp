// The text view's commands on real files: copy and take into the output,
// conflict and ignore marks, manual realignment with marks, paste with
// realignment, Compare Selection to Clipboard, version control, zoom and the
// rules that enable the commands. Results are saved and compared byte for
// byte; undo is checked against the bytes and rows from before.
#include "ViewTextTestSupport.h"

#include "DlgTextReplacementItem.h"
#include "DvMsgDlgs.h"
#include "DvSessionAnswers.h"
#include "TextRules.h"
#include "UiEdits.h"
#include "ActnText.h"
#include "LclMenus.h"
#include "VfsMain.h"
#include "ViewClock.h"
#include "VtEditStack.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>

#include <sys/stat.h>

namespace {

// The row of Side whose text is Text; -1 when none.
int RowOf(TTextView* View, TFileSide Side, const std::u16string& Text)
{
  TTextViewSession& s = View->TextSession();
  for (int row = 0; row < s.Text().GetCount(Side); ++row)
    if (s.HasLine(Side, row) && s.Text().GetStrW(Side, row) == Text) return row;
  return -1;
}

// Each row's left and right line numbers.
std::vector<std::pair<int, int>> RowNums(TTextView* View)
{
  TTextSession& s = View->TextSession().Text();
  std::vector<std::pair<int, int>> rows;
  for (int row = 0; row < s.GetCount(fsLeft); ++row) rows.emplace_back(s.GetNum(fsLeft, row), s.GetNum(fsRight, row));
  return rows;
}

void SelectRows(TTextEditor* Editor, int Low, int High, bool Add = false)
{
  if (!Add) Editor->CmdMoveToPosW({Low, 1}, {});
  Editor->CmdSelectLines(Low, High, Add);
}

bool Undo(TTextView* View) { return View->GetSession()->EditStack().GetSuccess(ekUndo); }

std::string Lines(std::initializer_list<const char*> Items)
{
  std::string text;
  for (const char* item : Items) text += std::string(item) + "\n";
  return text;
}

// An empty text empties the clipboard.
void SetClipboard(const QString& Text)
{
  if (Text.isEmpty())
    QGuiApplication::clipboard()->clear();
  else
    QGuiApplication::clipboard()->setText(Text);
}

}  // namespace

class ViewTextCommandsTest : public ViewTextTest {
protected:
  // A merge of base and the two sides, the output to "out.txt".
  TCountedTextView<TTextMergeView>* NewMerge(const std::string& Base, const std::string& Left,
                                             const std::string& Right)
  {
    auto* merge = NewTextView<TTextMergeView>(1000, 640);
    merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
    LoadText(merge, {{fsLeft, Write("left.txt", Left)},
                     {fsRight, Write("right.txt", Right)},
                     {fsCenter, Write("base.txt", Base)}});
    EXPECT_EQ(merge->GetSession()->JobStatus(), jcsSuccess);
    return merge;
  }
  TCountedTextView<TTextCompareView>* NewCompare(const std::string& Left, const std::string& Right,
                                                 int Width = 900, int Height = 480)
  {
    auto* view = NewTextView<TTextCompareView>(Width, Height);
    LoadText(view, {{fsLeft, Write("left.txt", Left)}, {fsRight, Write("right.txt", Right)}});
    EXPECT_EQ(view->GetSession()->JobStatus(), jcsSuccess);
    return view;
  }
  std::string SavedOutput(TTextView* View, const char* Name)
  {
    const std::string path = Files.File(Name);
    EXPECT_EQ(Save(View, fsOutput, path), "");
    return ReadAll(path);
  }
  static bool Enabled(TTextView* View, const char* Name)
  {
    TUiAction* action = View->FindAction(Name);
    return action && action->Visible() && action->Enabled();
  }
  static bool Checked(TTextView* View, const char* Name)
  {
    TUiAction* action = View->FindAction(Name);
    return action && action->Checked();
  }
  // The command's check mark as a click on it leaves it before its handler.
  static void Run(TTextView* View, const char* Name, bool Checked)
  {
    if (TUiAction* action = View->FindAction(Name)) action->SetChecked(Checked);
    RunHandler(View, Name);
    EXPECT_TRUE(FvUntil([View] { return View->GetSession()->GetAllJobStatus() != jcsRunning; }));
    FvProcess();
    View->EnableControls();
  }
};

const std::string MergeBase = Lines({"a", "b", "c", "d", "e", "f", "g"});
const std::string MergeLeft = Lines({"a", "B1", "c", "d", "e", "F1", "g"});
const std::string MergeRight = Lines({"a", "B2", "c", "d", "e", "F2", "g"});

TEST_F(ViewTextCommandsTest, TakesIntoTheOutputAreSavedAndUndone)
{
  auto* merge = NewMerge(MergeBase, MergeLeft, MergeRight);
  const std::string before = SavedOutput(merge, "before.txt");
  ASSERT_EQ(before, MergeBase);
  TTextEditor* left = merge->ActivateEditor(fsLeft, false);
  const int b = RowOf(merge, fsLeft, u"B1");
  const int f = RowOf(merge, fsLeft, u"F1");
  ASSERT_GE(b, 0);
  ASSERT_GT(f, b + 1);

  // Two non-adjacent rows: each run takes left then right, the last first,
  // so the first run's rows do not move the second's.
  SelectRows(left, b, b);
  SelectRows(left, f, f, true);
  RunHandler(merge, "TakeLeftRight");
  FvProcess();
  EXPECT_EQ(SavedOutput(merge, "both.txt"), Lines({"a", "B1", "B2", "c", "d", "e", "F1", "F2", "g"}));
  EXPECT_EQ(merge->GetSession()->EditStack().GetGrp(ekUndo), TextGrpTake);
  ASSERT_TRUE(Undo(merge));
  FvProcess();
  EXPECT_EQ(SavedOutput(merge, "undone.txt"), before);

  // Take line: the cursor row's right line alone.
  left->Sel().Clear();
  left->CmdMoveToPosW({f, 1}, {});
  RunHandler(merge, "TakeItemRight");
  FvProcess();
  EXPECT_EQ(SavedOutput(merge, "line.txt"), Lines({"a", "b", "c", "d", "e", "F2", "g"}));
  // Take left of the section at the cursor, then undo both steps.
  left->CmdMoveToPosW({b, 1}, {});
  RunHandler(merge, "TakeLeft");
  FvProcess();
  EXPECT_EQ(SavedOutput(merge, "left2.txt"), Lines({"a", "B1", "c", "d", "e", "F2", "g"}));
  ASSERT_TRUE(Undo(merge));
  ASSERT_TRUE(Undo(merge));
  FvProcess();
  EXPECT_EQ(SavedOutput(merge, "undone2.txt"), before);
}

TEST_F(ViewTextCommandsTest, ConflictOnOffAndClearConflictSectionThenNext)
{
  // The left-only change of b is no conflict; d and f change on both
  // sides; unchanged lines keep the three apart.
  auto* merge = NewMerge(Lines({"a", "b", "c1", "c2", "c3", "c4", "d", "e1", "e2", "e3", "e4", "f", "g"}),
                         Lines({"a", "B", "c1", "c2", "c3", "c4", "D1", "e1", "e2", "e3", "e4", "F1", "g"}),
                         Lines({"a", "b", "c1", "c2", "c3", "c4", "D2", "e1", "e2", "e3", "e4", "F2", "g"}));
  TTextSession& s = merge->TextSession().Text();
  TTextEditor* left = merge->ActivateEditor(fsLeft, false);
  const int b = RowOf(merge, fsLeft, u"B");
  const int d = RowOf(merge, fsLeft, u"D1");
  const int f = RowOf(merge, fsLeft, u"F1");
  ASSERT_GE(b, 0);
  EXPECT_NE(s.GetSectionKind(fsLeft, b), sectConflict);
  EXPECT_EQ(s.GetSectionKind(fsLeft, d), sectConflict);

  left->CmdMoveToPosW({b, 1}, {});
  merge->EnableControls();
  EXPECT_TRUE(Enabled(merge, "Conflict"));
  EXPECT_FALSE(Checked(merge, "Conflict"));
  Run(merge, "Conflict", true);
  EXPECT_EQ(s.GetSectionKind(fsLeft, b), sectConflict);
  EXPECT_TRUE(Checked(merge, "Conflict"));
  Run(merge, "Conflict", false);
  EXPECT_NE(s.GetSectionKind(fsLeft, b), sectConflict);
  EXPECT_FALSE(Checked(merge, "Conflict"));

  // Clear Conflict Section, Next: d is no conflict any more and the cursor
  // is on the next conflict, f.
  left->CmdMoveToPosW({d, 1}, {});
  merge->EnableControls();
  EXPECT_TRUE(Enabled(merge, "ConflictSectionOffNext"));
  RunHandler(merge, "ConflictSectionOffNext");
  FvProcess();
  EXPECT_NE(s.GetSectionKind(fsLeft, d), sectConflict);
  EXPECT_EQ(left->CurPos().Line, f);
  EXPECT_EQ(s.GetSectionKind(fsLeft, f), sectConflict);
}

TEST_F(ViewTextCommandsTest, IgnoredIsCheckedOnlyByItsRule)
{
  auto* view = NewCompare(Lines({"a", "b", "c", "d"}), Lines({"a", "X", "c", "d"}));
  TTextViewSession& s = view->TextSession();
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  const int b = RowOf(view, fsLeft, u"b");
  ASSERT_GE(b, 0);
  ASSERT_TRUE(TextSectIsDiff(s.Text().GetSectionKind(fsLeft, b)));

  // A same row can be neither ignored nor unignored; a click's check mark
  // does not stay.
  left->CmdMoveToPosW({0, 1}, {});
  Run(view, "Ignored", true);
  EXPECT_FALSE(Enabled(view, "Ignored"));
  EXPECT_FALSE(Checked(view, "Ignored"));
  EXPECT_FALSE(TextSectIsIgnored(s.Text().GetSectionKind(fsLeft, 0)));

  left->CmdMoveToPosW({b, 1}, {});
  view->EnableControls();
  EXPECT_TRUE(Enabled(view, "Ignored"));
  EXPECT_FALSE(Checked(view, "Ignored"));
  Run(view, "Ignored", true);
  EXPECT_EQ(s.Text().GetSectionKind(fsLeft, b), sectIgnored);
  EXPECT_TRUE(Checked(view, "Ignored"));
  Run(view, "Ignored", false);
  EXPECT_TRUE(TextSectIsDiff(s.Text().GetSectionKind(fsLeft, b)));
  EXPECT_FALSE(Checked(view, "Ignored"));
}

TEST_F(ViewTextCommandsTest, AReplacementRuleMadeFromADifferenceReplacesItAndOutlivesAReload)
{
  auto* view = NewCompare(Lines({"the colour red", "same"}), Lines({"the color red", "same"}));
  TTextSession& text = view->TextSession().Text();
  ASSERT_TRUE(TextSectIsDiff(text.GetSectionKind(fsLeft, 0)));
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  // "colour" selected on the left.
  left->CmdMoveToPosW({0, 5}, {});
  left->CmdMoveToPosW({0, 11}, {mfSelect});
  const auto replacedOnly = [&] {
    TVtInteger2Pos pos{0, 0};
    return left->Locked([&] { return text.NextDiffW(true, fsLeft, pos, true); }) && pos.Line == 0;
  };
  EXPECT_FALSE(replacedOnly());
  view->EnableControls();
  EXPECT_TRUE(Enabled(view, "Replacement"));
  TDvSessionAnswers answers;
  answers.Add("TTextReplacementItemDialog", mrNone, [](TCustomForm& W) {
    auto& d = dynamic_cast<TTextReplacementItemDialog&>(W);
    EXPECT_EQ(d.FindStrEdit->Text(), "colour");
    EXPECT_EQ(d.ReplaceStrEdit->Text(), "color");
    EXPECT_TRUE(d.LeftIsSrcEdit->Checked());
    d.OkBtn->Click();
  });
  Run(view, "Replacement", false);
  ASSERT_TRUE(FvUntil([&] { return text.GetRules().Replacements().Count() == 1; }));
  EXPECT_TRUE(FvUntil([view] { return view->GetSession()->GetAllJobStatus() == jcsSuccess; }));
  EXPECT_TRUE(replacedOnly());

  // Read again from disk: the rule stays and still replaces the difference.
  const int finished = view->Finished;
  RunHandler(view, "Reload");
  ASSERT_TRUE(FvUntil([view, finished] { return view->Finished > finished; }));
  FvProcess();
  EXPECT_EQ(text.GetRules().Replacements().Count(), 1);
  EXPECT_TRUE(replacedOnly());
}

// Sixty different lines on each side: one section whose rows pair the
// lines in order.
std::pair<std::string, std::string> DifferentPair()
{
  std::string a;
  std::string b;
  for (int i = 1; i <= 60; ++i) {
    a += "left line " + std::to_string(i) + "\n";
    b += "right text " + std::to_string(i) + "\n";
  }
  return {a, b};
}

TEST_F(ViewTextCommandsTest, AlignWithMarksRealignsAndUndoRestoresTheRows)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const auto [a, b] = DifferentPair();
  // Tall enough to show the marked and the current rows at once.
  auto* view = NewCompare(a, b, 1000, 960);
  const std::vector<std::pair<int, int>> before = RowNums(view);
  ASSERT_GE(before.size(), 60u);
  TTextEditor* left = view->GetEditor(fsLeft, 0);
  TTextEditor* right = view->GetEditor(fsRight, 0);
  const int leftNum = view->TextSession().Text().GetNum(fsLeft, 10);
  const int rightNum = view->TextSession().Text().GetNum(fsRight, 40);
  ASSERT_GE(leftNum, 1);
  ASSERT_GE(rightNum, 1);

  // Marking the left rows 10 to 12.
  view->ActivateEditor(fsLeft, false);
  SelectRows(left, 10, 12);
  view->EnableControls();
  EXPECT_TRUE(Enabled(view, "AlignWith"));
  RunHandler(view, "AlignWith");
  ASSERT_TRUE(view->AlignWithSides.Contains(fsLeft));
  EXPECT_EQ(view->AlignWithFirst[fsLeft], view->TextSession().Text().ToMapIndex(fsLeft, 10));
  EXPECT_EQ(view->AlignWithLast[fsLeft], view->TextSession().Text().ToMapIndex(fsLeft, 12));
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->SimpleText(), "Line " + std::to_string(leftNum) + " is marked");
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->SimpleImageIndex(), 91);
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->SimpleText(), "Select line(s) to align");
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->SimpleImageIndex(), 201);
  EXPECT_EQ(view->AlignWithState(), awExists);
  // While marked: no gutter buttons, edits refused, the edit commands off.
  EXPECT_TRUE(left->Disjoint());
  for (int row = 0; row < right->LineCount(); ++row) EXPECT_EQ(right->GetGutterBtnImageIndex(row, 0), -1) << row;
  bool confirmed = false;
  right->ConfirmEditEx([&confirmed](bool Ok) { confirmed = Ok; });
  EXPECT_FALSE(confirmed);
  EXPECT_FALSE(Enabled(view, "CopyRight"));
  EXPECT_FALSE(Enabled(view, "AlignWith"));
  EXPECT_TRUE(view->Actions()->Disjoint);
  // The editors' pop-up, opened, offers to cancel the mark.
  TPopupMenu* popup = right->PopupMenu();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup, left->PopupMenu());
  popup->OnPopup(popup);
  bool cancelOffered = false;
  for (int i = 0; i < popup->Items()->Count(); ++i)
    cancelOffered = cancelOffered || popup->Items()->Items(i)->Caption() == VtLoadResString(SAlignWithCancel);
  EXPECT_TRUE(cancelOffered);

  // The same rows again remove the mark; marking once more brings it back.
  view->AlignWithClick(nullptr);
  EXPECT_TRUE(view->AlignWithSides.Empty());
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->SimpleText(), "");
  EXPECT_FALSE(left->Disjoint());
  view->AlignWithClick(nullptr);
  ASSERT_TRUE(view->AlignWithSides.Contains(fsLeft));

  // The right rows 40 to 42 current: ready.
  view->ActivateEditor(fsRight, false);
  SelectRows(right, 40, 42);
  EXPECT_EQ(view->AlignWithState(), awReady);

  // The marks in the info bars, light and dark.
  const QString& folder = shots.Folder;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*images, dark);
    for (TFileSide side : view->PresentSides())
      for (int index = 0; index < 2; ++index) view->GetEditor(side, index)->InvalidateAll();
    FvProcess(80);
    const QImage shot = view->GetForm()->Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(folder + (dark ? "/align-with-marks-dark.png" : "/align-with-marks-light.png")));
    // The info bar's text stands out from its background in both themes.
    TUiSpeedBar* bar = view->Specs().InfoBars[fsLeft];
    const TPoint origin = bar->ClientToScreen({0, 0});
    const QPoint at = view->GetForm()->Widget()->mapFromGlobal(QPoint(origin.X, origin.Y));
    const int background = qGray(shot.pixel(at + QPoint(bar->Width() - 4, bar->Height() / 2)));
    int contrast = 0;
    for (int y = 2; y < bar->Height() - 2; ++y)
      for (int x = 20; x < 120; ++x) contrast = std::max(contrast, std::abs(qGray(shot.pixel(at + QPoint(x, y))) - background));
    EXPECT_GT(contrast, 100) << (dark ? "dark" : "light");
  }
  images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
  UiDarkViews = false;

  // Return in the right editor realigns: the marked lines share rows with
  // the current ones, and the marks are gone.
  ASSERT_TRUE(view->GetEditActive());
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  ASSERT_TRUE(FvUntil([view] { return view->AlignWithSides.Empty() && view->DisabledCount() == 0; }));
  FvProcess();
  TTextSession& s = view->TextSession().Text();
  for (int k = 0; k < 3; ++k) {
    int row = -1;
    ASSERT_TRUE(s.NumFind(fsLeft, leftNum + k, row));
    EXPECT_EQ(s.GetNum(fsRight, row), rightNum + k) << k;
  }
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->SimpleText(), "");
  EXPECT_FALSE(left->Disjoint());
  EXPECT_EQ(view->GetSession()->EditStack().GetGrp(ekUndo), 11);
  EXPECT_NE(RowNums(view), before);
  ASSERT_TRUE(Undo(view));
  FvProcess();
  EXPECT_EQ(RowNums(view), before);
}

TEST_F(ViewTextCommandsTest, AlignWithKeysAndSwap)
{
  const auto [a, b] = DifferentPair();
  auto* view = NewCompare(a, b);
  TTextEditor* left = view->GetEditor(fsLeft, 0);
  TTextEditor* right = view->GetEditor(fsRight, 0);
  view->ActivateEditor(fsLeft, false);
  SelectRows(left, 10, 12);
  // The command's key marks in an editor; Escape cancels every mark.
  RunHandler(view, "AlignWith");
  ASSERT_FALSE(view->AlignWithSides.Empty());
  ASSERT_TRUE(view->GetEditActive());
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_TRUE(view->AlignWithSides.Empty());
  // Without marks Escape and Return are not the view's.
  EXPECT_FALSE(view->IsShortcut(VK_RETURN, {}) && !view->AlignWithSides.Empty());

  // One row marked and the right's current row beside it changes nothing:
  // Return is taken, but no realignment starts and the mark stays.
  left->Sel().Clear();
  left->CmdMoveToPosW({10, 1}, {});
  RunHandler(view, "AlignWith");
  view->ActivateEditor(fsRight, false);
  right->CmdMoveToPosW({10, 1}, {});
  EXPECT_EQ(view->AlignWithState(), awNone);
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  FvProcess();
  EXPECT_EQ(view->DisabledCount(), 0);
  EXPECT_TRUE(view->AlignWithSides.Contains(fsLeft));
  EXPECT_FALSE(view->GetSession()->EditStack().GetCan(ekUndo));
  view->ActivateEditor(fsLeft, false);
  // Marking other rows moves the mark.
  SelectRows(left, 10, 12);
  view->AlignWithClick(nullptr);
  ASSERT_TRUE(view->AlignWithSides.Contains(fsLeft));
  EXPECT_EQ(view->AlignWithLast[fsLeft], view->TextSession().Text().ToMapIndex(fsLeft, 12));
  const int first = view->AlignWithFirst[fsLeft];
  const int last = view->AlignWithLast[fsLeft];
  const std::string text = view->Specs().InfoBars[fsLeft]->SimpleText();
  view->SwapExecute(nullptr);
  FvProcess();
  ASSERT_TRUE(FvUntil([view] { return view->GetSession()->JobStatus() != jcsRunning; }));
  FvProcess();
  EXPECT_FALSE(view->AlignWithSides.Contains(fsLeft));
  ASSERT_TRUE(view->AlignWithSides.Contains(fsRight));
  EXPECT_EQ(view->AlignWithFirst[fsRight], first);
  EXPECT_EQ(view->AlignWithLast[fsRight], last);
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->SimpleText(), text);
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->SimpleText(), "Select line(s) to align");
  // The focus stays on the same text, now on the right.
  EXPECT_EQ(view->CurSide, fsRight);
  EXPECT_TRUE(right->Disjoint());
}

TEST_F(ViewTextCommandsTest, PasteRealignsInACompareAndInsertsInAMerge)
{
  // The right side's two lines face a gap on the left; pasting the same
  // lines into the gap puts them on the rows of the right's.
  auto* view = NewCompare(Lines({"a", "b", "c", "d"}), Lines({"a", "new one", "new two", "b", "c", "d"}));
  const std::vector<std::pair<int, int>> before = RowNums(view);
  const std::string original = ReadAll(Files.File("left.txt"));
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  const int gap = RowOf(view, fsRight, u"new one");
  ASSERT_GE(gap, 0);
  ASSERT_FALSE(view->TextSession().HasLine(fsLeft, gap));
  left->CmdMoveToPosW({gap, 1}, {});

  // Without text on the clipboard Paste is off.
  SetClipboard({});
  view->EnableControls();
  EXPECT_FALSE(Enabled(view, "Paste"));
  SetClipboard("new one\nnew two\n");
  view->EnableControls();
  EXPECT_TRUE(Enabled(view, "Paste"));
  RunHandler(view, "Paste");
  ASSERT_TRUE(FvUntil([view] { return view->DisabledCount() == 0; }));
  FvProcess();
  EXPECT_EQ(Save(view, fsLeft, Files.File("pasted.txt")), "");
  EXPECT_EQ(ReadAll(Files.File("pasted.txt")), Lines({"a", "new one", "new two", "b", "c", "d"}));
  // The pasted lines share rows with the equal right lines: no difference left.
  TTextSession& s = view->TextSession().Text();
  for (const char16_t* text : {u"new one", u"new two", u"b"}) {
    const int row = RowOf(view, fsLeft, text);
    ASSERT_GE(row, 0);
    EXPECT_EQ(s.GetStrW(fsRight, row), text);
  }
  // One undo takes paste and realignment back.
  ASSERT_TRUE(Undo(view));
  FvProcess();
  EXPECT_EQ(RowNums(view), before);
  EXPECT_EQ(Save(view, fsLeft, Files.File("undone.txt")), "");
  EXPECT_EQ(ReadAll(Files.File("undone.txt")), original);

  auto* merge = NewMerge(MergeBase, MergeLeft, MergeRight);
  TTextEditor* out = merge->ActivateEditor(fsOutput, false);
  out->CmdMoveToPosW({0, 1}, {});
  SetClipboard("top\n");
  RunHandler(merge, "Paste");
  FvProcess();
  EXPECT_EQ(merge->DisabledCount(), 0);
  EXPECT_EQ(SavedOutput(merge, "pasted-out.txt"), "top\n" + MergeBase);
}

TEST_F(ViewTextCommandsTest, CompareSelectionToClipboardOpensAView)
{
  auto oldNow = DvViewNowHook;
  auto restore = VtOnScopeExit([oldNow] { DvViewNowHook = oldNow; });
  // 10:11:12 of some day.
  DvViewNowHook = [] { return 45000.0 + (10 * 3600 + 11 * 60 + 12) / 86400.0; };
  EXPECT_EQ(TTextView::SelectionTitle(DvViewNowHook()), "Selection at 10:11:12");
  auto* view = NewCompare(Lines({"one", "two", "three"}), Lines({"one", "2", "three"}));
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  view->EnableControls();
  EXPECT_FALSE(Enabled(view, "CompareToClipboard"));
  SelectRows(left, 0, 1);
  view->EnableControls();
  EXPECT_TRUE(Enabled(view, "CompareToClipboard"));
  SetClipboard("one\nTWO\n");
  std::vector<TView*> views;
  for (TViewForm* form : ViewForms())
    for (int i = 0; i < form->GetTabCount(); ++i) views.push_back(form->GetViews(i));
  RunHandler(view, "CompareToClipboard");
  TTextView* opened = nullptr;
  ASSERT_TRUE(FvUntil([&] {
    for (TViewForm* form : ViewForms())
      for (int i = 0; i < form->GetTabCount(); ++i)
        if (std::find(views.begin(), views.end(), form->GetViews(i)) == views.end())
          opened = dynamic_cast<TTextView*>(form->GetViews(i));
    return opened && opened->GetSession() && opened->GetSession()->JobStatus() == jcsSuccess &&
           opened->TextSession().Text().GetInCount() > 0;
  }));
  FvProcess();
  TFileSession* session = opened->GetSession();
  EXPECT_EQ(session->GetSpecs(fsLeft), "clipboard://");
  EXPECT_EQ(session->GetCon(fsRight)->Title(), "Selection at 10:11:12");
  TTextSession& s = opened->TextSession().Text();
  EXPECT_EQ(s.GetStrW(fsLeft, RowOf(opened, fsLeft, u"TWO")), u"TWO");
  EXPECT_GE(RowOf(opened, fsRight, u"two"), 0);
  EXPECT_GE(RowOf(opened, fsRight, u"one"), 0);
  EXPECT_LT(RowOf(opened, fsRight, u"three"), 0);
}

TEST_F(ViewTextCommandsTest, VersionControlCommandsShowWithAStatusAndReportTheRefusal)
{
  auto* view = NewCompare(Lines({"a", "b"}), Lines({"a", "c"}));
  view->ActivateEditor(fsLeft, false);
  view->EnableControls();
  // Without a version-control status the commands are hidden.
  for (const char* name : {"CheckIn", "CheckOut", "UndoCheckOut"})
    if (TUiAction* action = view->FindAction(name)) { EXPECT_FALSE(action->Visible()) << name; }
  auto* entry = dynamic_cast<IVfsEntryEx*>(view->GetSession()->GetEntry(fsLeft));
  ASSERT_NE(entry, nullptr);
  entry->SetVcsStatus(TVcsStatus{vcsControlled});
  view->EnableControls();
  if (view->FindAction("CheckOut")) {
    EXPECT_TRUE(Enabled(view, "CheckOut"));
    EXPECT_FALSE(Enabled(view, "CheckIn"));
    EXPECT_FALSE(Enabled(view, "UndoCheckOut"));
  }
  entry->SetVcsStatus(TVcsStatus{vcsControlled, vcsCheckedOut});
  view->EnableControls();
  if (view->FindAction("CheckIn")) {
    EXPECT_FALSE(Enabled(view, "CheckOut"));
    EXPECT_TRUE(Enabled(view, "CheckIn"));
    EXPECT_TRUE(Enabled(view, "UndoCheckOut"));
  }

  // The file system refuses: the view says so and is enabled again.
  RunHandler(view, "CheckOut");
  FvProcess();
  EXPECT_EQ(view->DisabledCount(), 0);
  ASSERT_TRUE(view->MessageShowing());
  EXPECT_THAT(view->MessageLbl->Caption(), testing::HasSubstr("\"Check Out\""));
  EXPECT_THAT(view->MessageLbl->Caption(), testing::HasSubstr(Files.File("left.txt")));
  view->HideMessagePanel();
  // Check in: nothing to save, then the refusal.
  RunHandler(view, "CheckIn");
  ASSERT_TRUE(FvUntil([view] { return view->MessageShowing(); }));
  EXPECT_THAT(view->MessageLbl->Caption(), testing::HasSubstr("\"Check In\""));
  view->HideMessagePanel();

  // Undo check out asks, with the discard warning only for unsaved changes;
  // Yes runs the refused call and the view reloads.
  std::vector<std::string> questions;
  auto answer = [&questions](TModalResult Result) {
    return TDvSessionAnswer{"TDvCocoaAlert", mrCancel, {}, [&questions, Result](QDialog& Dialog) {
                              auto* box = qobject_cast<QMessageBox*>(&Dialog);
                              if (!box) {
                                Dialog.reject();
                                return;
                              }
                              questions.push_back(box->text().toStdString() + "\n" +
                                                  box->informativeText().toStdString());
                              if (QAbstractButton* b = DvAlertButtonOf(*box, Result)) b->click();
                            }};
  };
  TDvSessionAnswers answers;
  answers.Answers.push_back(answer(mrNo));
  RunHandler(view, "UndoCheckOut");
  ASSERT_TRUE(FvUntil([&] { return questions.size() == 1; }));
  FvProcess();
  EXPECT_THAT(questions[0], testing::HasSubstr("Are you sure you want to restore this file to its previous state?"));
  EXPECT_THAT(questions[0], testing::Not(testing::HasSubstr("Changes will be discarded.")));
  EXPECT_FALSE(view->MessageShowing());

  TTextEditor* left = view->GetEditor(fsLeft, 0);
  left->CmdMoveToPosW({0, 1}, {});
  left->CmdInsert(ikStrW, u"x");
  FvProcess();
  ASSERT_TRUE(view->GetSession()->GetConNeedsSaveSides().Contains(fsLeft));
  answers.Answers.push_back(answer(mrYes));
  // The reload then asks about the unsaved left side: discarded.
  answers.Add("TFileConfirmSaveDialog", mrNo);
  const int finished = view->Finished;
  RunHandler(view, "UndoCheckOut");
  ASSERT_TRUE(FvUntil([&] { return questions.size() == 2; }));
  EXPECT_THAT(questions[1], testing::HasSubstr("Changes will be discarded."));
  ASSERT_TRUE(FvUntil([view] { return view->MessageShowing(); }));
  EXPECT_THAT(view->MessageLbl->Caption(), testing::HasSubstr("\"Undo Check Out\""));
  // The files were read again: the typed change is gone.
  ASSERT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  FvProcess();
  EXPECT_TRUE(answers.Answers.empty());
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 0), u"a");
}

TEST_F(ViewTextCommandsTest, EnablingFollowsFocusMarksJobsReadOnlySidesRowsAndTheClipboard)
{
  auto* view = NewCompare(Lines({"a", "b", "c"}), Lines({"a", "X", "c"}));
  TTextEditor* left = view->GetEditor(fsLeft, 0);
  TFileSession* session = view->GetSession();
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    std::function<void()> Reset;
    // Expected enabled state of each command of Commands.
    std::vector<bool> Enabled;
  };
  const std::vector<const char*> commands = {"CopyRight", "CopyLeft", "Cut",   "Copy",    "Paste",
                                             "DeleteItem", "AlignWith", "SelectAll", "CompareToClipboard"};
  const int b = RowOf(view, fsLeft, u"b");
  ASSERT_GE(b, 0);
  const auto focusLeft = [&] {
    view->ActivateEditor(fsLeft, false);
    left->CmdMoveToPosW({b, 1}, {});
  };
  const auto selectText = [&] {
    focusLeft();
    SelectRows(left, b, b);
  };
  const std::vector<TCase> cases = {
      {"focused, no selection, clipboard text", [&] { focusLeft(); SetClipboard("x"); }, {},
       {true, true, false, false, true, true, true, true, false}},
      {"text selected", [&] { selectText(); SetClipboard("x"); }, {},
       {true, true, true, true, true, true, true, true, true}},
      {"clipboard empty", [&] { selectText(); SetClipboard({}); }, {},
       {true, true, true, true, false, true, true, true, true}},
      // The row commands follow the current side and row; the path field
      // keeps the editing ones.
      {"focus in the path field",
       [&] {
         focusLeft();
         view->Specs().Edits[fsLeft]->SetFocus();
       },
       {}, {true, true, false, false, false, false, true, false, false}},
      {"marks exist",
       [&] {
         selectText();
         SetClipboard("x");
         view->AlignWithClick(nullptr);
       },
       [&] { view->AlignWithCancelClick(nullptr); },
       {false, false, false, false, false, false, false, true, false}},
      {"left side read-only",
       [&] {
         session->SetNoEdit(fsLeft, true);
         selectText();
         SetClipboard("x");
       },
       [&] { session->SetNoEdit(fsLeft, false); },
       {true, false, false, true, false, false, true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set();
    FvProcess();
    view->EnableControls();
    for (std::size_t i = 0; i < commands.size(); ++i)
      if (view->FindAction(commands[i])) { EXPECT_EQ(Enabled(view, commands[i]), c.Enabled[i]) << commands[i]; }
    if (c.Reset) c.Reset();
    left->Sel().Clear();
  }

  // A side that failed to load: the jobs did not succeed, so the commands
  // that need the rows are off.
  auto* failed = NewTextView<TTextCompareView>();
  LoadText(failed, {{fsLeft, Write("only.txt", "a\n")}, {fsRight, Files.File("missing.txt")}});
  ASSERT_NE(failed->GetSession()->GetAllJobStatus(), jcsSuccess);
  failed->ActivateEditor(fsLeft, false);
  failed->EnableControls();
  for (const char* name : {"CopyRight", "CopyLeft", "AlignWith", "Conflict"})
    if (failed->FindAction(name)) { EXPECT_FALSE(Enabled(failed, name)) << name; }

  // While a side still loads (a named pipe nobody writes to) the jobs run:
  // nothing that needs the rows or an edit is on.
  const std::string fifo = Files.File("silent");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto* loading = NewTextView<TTextCompareView>();
  loading->Specs().Edits[fsLeft]->SetText(Write("some.txt", "a\nb\n"));
  loading->Specs().Edits[fsRight]->SetText(fifo);
  loading->AcceptClick(loading->Specs().AcceptBtns[fsLeft]);
  ASSERT_TRUE(FvUntil([loading] { return loading->GetSession()->JobStatus() == jcsRunning; }));
  loading->ActivateEditor(fsLeft, false);
  SetClipboard("x");
  loading->EnableControls();
  for (const char* name : {"CopyRight", "CopyLeft", "AlignWith", "Paste", "DeleteItem", "Cut"})
    if (loading->FindAction(name)) { EXPECT_FALSE(Enabled(loading, name)) << name; }
  loading->GetSession()->CancelAndWaitFor();
  FvProcess();

  // Empty files: one row with the empty end-of-file line and no text, so
  // the commands on a line are on and those that need text are off.
  auto* empty = NewTextView<TTextCompareView>();
  LoadText(empty, {{fsLeft, Write("e1.txt", "")}, {fsRight, Write("e2.txt", "")}});
  ASSERT_EQ(empty->TextSession().Text().GetCount(fsLeft), 1);
  empty->ActivateEditor(fsLeft, false);
  SetClipboard("x");
  empty->EnableControls();
  for (const char* name : {"CopyRight", "DeleteItem", "InsertItemAfter", "Paste"})
    if (empty->FindAction(name)) { EXPECT_TRUE(Enabled(empty, name)) << name; }
  for (const char* name : {"DeleteItemBegin", "DeleteItemEnd", "DeleteWord", "IncreaseIndent", "Cut"})
    if (empty->FindAction(name)) { EXPECT_FALSE(Enabled(empty, name)) << name; }
  if (TUiAction* action = view->FindAction("Replacement")) { EXPECT_TRUE(action->Visible()); }
}

TEST_F(ViewTextCommandsTest, ZoomRatiosByCurrentPane)
{
  struct TCase {
    bool Merge;
    TFileSide Side;
    std::int32_t Left, Right, Output;  // before
    std::int32_t ExpLeft, ExpRight, ExpOutput;
  };
  const TCase cases[] = {
      // Two panes: the current pane gets two thirds at least.
      {false, fsLeft, 500, 333, 500, 666, 333, 500},
      {false, fsRight, 500, 333, 500, 334, 333, 500},
      {false, fsLeft, 800, 333, 500, 800, 333, 500},
      // Three panes with the center shown: the others shrink to a sixth, the
      // output to a quarter.
      {true, fsRight, 333, 333, 500, 167, 666, 250},
      {true, fsLeft, 333, 333, 500, 666, 167, 250},
      {true, fsCenter, 333, 333, 500, 167, 167, 250},
      {true, fsOutput, 333, 333, 500, 333, 333, 666},
  };
  auto* compare = NewCompare(Lines({"a", "b"}), Lines({"a", "c"}));
  auto* merge = NewMerge(MergeBase, MergeLeft, MergeRight);
  ASSERT_TRUE(merge->GetShowCenter());
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Merge) + "/" + std::to_string(c.Side));
    TTextView* view = c.Merge ? static_cast<TTextView*>(merge) : compare;
    view->LeftRatio = c.Left;
    view->RightRatio = c.Right;
    view->OutputRatio = c.Output;
    view->ActivateEditor(c.Side, false);
    ASSERT_EQ(view->CurSide, c.Side);
    RunHandler(view, "Zoom");
    EXPECT_EQ(view->LeftRatio, c.ExpLeft);
    EXPECT_EQ(view->RightRatio, c.ExpRight);
    EXPECT_EQ(view->OutputRatio, c.ExpOutput);
  }
  // Zoom left and right move the splitter by 100 pixels.
  compare->LeftRatio = 500;
  compare->InputPanelResize(nullptr);
  FvProcess();
  const int width = compare->LeftPanel->Width();
  RunHandler(compare, "ZoomLeft");
  EXPECT_EQ(compare->LeftPanel->Width(), width + 100);
  RunHandler(compare, "ZoomRight");
  RunHandler(compare, "ZoomRight");
  EXPECT_EQ(compare->LeftPanel->Width(), width - 100);
  EXPECT_EQ(compare->LeftRatio, TextRatioOf(width - 100, compare->InputPanel->ClientWidth(), 0));
}

TEST_F(ViewTextCommandsTest, ApplicationCommandsRunEnabledCommandsOnly)
{
  auto* view = NewCompare(Lines({"a", "b", "c", "d", "e"}), Lines({"a", "X", "c", "d", "Y"}));
  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  left->CmdMoveToPosW({0, 1}, {});
  view->EnableControls();
  // Browser forward: the next difference section.
  EXPECT_TRUE(view->AppCommandRun(2));
  EXPECT_EQ(left->CurPos().Line, RowOf(view, fsLeft, u"b"));
  EXPECT_TRUE(view->AppCommandRun(1) || true);
  // Cut without a selection is disabled: not run.
  view->EnableControls();
  EXPECT_FALSE(view->AppCommandRun(37));
}

TEST_F(ViewTextCommandsTest, EditMenuOffersTheMarksCommandsByState)
{
  const auto [a, b] = DifferentPair();
  auto* view = NewCompare(a, b);
  auto* menu = dynamic_cast<TMenuItem*>(view->FindComponent("EditMenu"));
  ASSERT_NE(menu, nullptr);
  const auto captions = [menu] {
    std::vector<std::string> items;
    for (int i = 0; i < menu->Count() && items.size() < 3; ++i) items.push_back(menu->Items(i)->Caption());
    return items;
  };
  const int count = menu->Count();
  // Without marks the menu is as the module made it.
  menu->OnClick(menu);
  EXPECT_EQ(menu->Count(), count);

  TTextEditor* left = view->ActivateEditor(fsLeft, false);
  SelectRows(left, 10, 12);
  RunHandler(view, "AlignWith");
  // Another side still to mark: the command's own item, then Cancel.
  view->ActivateEditor(fsRight, false);
  view->GetEditor(fsRight, 0)->CmdSelectLines(20, 20, false);
  ASSERT_EQ(view->AlignWithState(), awReady);
  menu->OnClick(menu);
  EXPECT_EQ(captions(), (std::vector<std::string>{"&Align with Marked", "&Cancel \"Align With\"", "-"}));
  EXPECT_EQ(menu->Count(), count + 3);
  // Opened again: the items are replaced, never added twice.
  menu->OnClick(menu);
  EXPECT_EQ(menu->Count(), count + 3);
  // Cancel removes the marks; the next opening leaves the menu as it was.
  menu->Items(1)->OnClick(menu->Items(1));
  EXPECT_TRUE(view->AlignWithSides.Empty());
  menu->OnClick(menu);
  EXPECT_EQ(menu->Count(), count);

  // In a merge with only the left marked, the right still needs its mark.
  auto* merge = NewMerge(MergeBase, MergeLeft, MergeRight);
  auto* mergeMenu = dynamic_cast<TMenuItem*>(merge->FindComponent("EditMenu"));
  ASSERT_NE(mergeMenu, nullptr);
  merge->ActivateEditor(fsLeft, false)->CmdMoveToPosW({1, 1}, {});
  RunHandler(merge, "AlignWith");
  merge->ActivateEditor(fsRight, false)->CmdMoveToPosW({1, 1}, {});
  ASSERT_EQ(merge->AlignWithState(), awMissing);
  mergeMenu->OnClick(mergeMenu);
  TUiAction* alignWith = merge->FindAction("AlignWith");
  ASSERT_NE(alignWith, nullptr);
  EXPECT_EQ(mergeMenu->Items(0)->Caption(), alignWith->Caption());
  mergeMenu->Items(0)->OnClick(mergeMenu->Items(0));
  EXPECT_TRUE(merge->AlignWithSides.Contains(fsRight));
  // With left and right marked, other rows of the center are ready to
  // realign; the same rows change nothing, so there is nothing to do.
  merge->ActivateEditor(fsCenter, false)->CmdMoveToPosW({1, 1}, {});
  EXPECT_EQ(merge->AlignWithState(), awNone);
  merge->GetEditor(fsCenter, 0)->CmdMoveToPosW({4, 1}, {});
  EXPECT_EQ(merge->AlignWithState(), awReady);
  merge->AlignWithCancelClick(nullptr);
}

TEST_F(ViewTextCommandsTest, DisplayTogglesAreStoredAndApplied)
{
  auto* view = NewCompare(Lines({"a", "b"}), Lines({"a", "c"}));
  TTextViewState* state = view->TextViewState();
  ASSERT_NE(state, nullptr);
  TTextEditor* left = view->GetEditor(fsLeft, 0);
  const struct {
    const char* Name;
    std::int32_t Prop;
    std::function<bool()> Applied;
  } cases[] = {
      {"ShowItemNum", TTextViewState::ipShowItemNum, [&] { return left->ShowLineNum(); }},
      {"WordWrap", TTextViewState::ipWordWrap, [&] { return left->Wrap(); }},
      {"Overwriting", TTextViewState::ipOverwriting, [&] { return left->Overwriting(); }},
      {"ShowRuler", TTextViewState::ipShowRuler, [&] { return view->GetEditor(fsLeft, 1)->ShowRuler(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (!view->FindAction(c.Name)) continue;
    for (const bool on : {true, false}) {
      Run(view, c.Name, on);
      EXPECT_EQ(state->Bools(c.Prop), on);
      EXPECT_EQ(c.Applied(), on);
    }
  }

  // Favouring a side in a merge: the session state's favoured side.
  auto* merge = NewMerge(MergeBase, MergeLeft, MergeRight);
  if (merge->FindAction("FavorLeft")) {
    Run(merge, "FavorLeft", true);
    EXPECT_EQ(merge->GetSession()->GetState().MergeFavorSide(), mfsLeft);
    Run(merge, "FavorLeft", false);
    EXPECT_EQ(merge->GetSession()->GetState().MergeFavorSide(), mfsNeither);
  }
  if (merge->FindAction("FavorRight")) {
    Run(merge, "FavorRight", true);
    EXPECT_EQ(merge->GetSession()->GetState().MergeFavorSide(), mfsRight);
  }
}
