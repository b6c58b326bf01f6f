// The hex view's Go To and Layout dialogs through their commands, answered
// in the dialogs' sessions: addresses typed in either base, the base kept
// for the next time, addresses past the end or hidden by the display
// filter, and a layout of fixed groups.
#include "ViewHexTestSupport.h"

#include "DlgHexGoTo.h"
#include "DlgHexLayout.h"
#include "DlgHexReport.h"
#include "DvReport.h"
#include "HexReport.h"
#include "DlgFileFormat.h"
#include "DlgSession.h"
#include "FrameFileFormat.h"
#include "HexFormat.h"
#include "FrameHexSession.h"
#include "HexRules.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiListBox.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Replaces the field's text by typing Text, as the keyboard does.
void Type(TUiNumEdit* Edit, const std::string& Text)
{
  // The edit's handle is taken to be a QLineEdit without a check. Its whole text is selected and
  // erased first, because the dialog opens with an address already in the field and typing would
  // otherwise add to it.
  auto* line = static_cast<QLineEdit*>(Edit->Handle());
  line->setFocus();
  line->selectAll();
  QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(line, &erase);
  for (const char ch : Text) {
    // The key code is 0 and only the text is filled in: a line edit inserts the text of the event,
    // so letters keep their case, as "1a" needs.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar::fromLatin1(ch)));
    QApplication::sendEvent(line, &press);
  }
}

// Clicks the Qt button itself, so the reaction to a click, such as the number field changing its
// base, takes place as it does for a user.
void Click(TUiRadioButton* Radio) { static_cast<QAbstractButton*>(Radio->Handle())->click(); }

}  // namespace

class ViewHexDialogsTest : public ViewHexTest {
protected:
  // Runs Go To with Action on the dialog (which then presses OK), and
  // waits until the dialog is gone.
  static void GoTo(THexView* View, const std::function<void(THexGoToDialog&)>& Action)
  {
    TDvSessionAnswers answers;
    bool answered = false;
    // Queued before the action is executed, so it is there when the dialog opens. It refers to
    // locals of this method, which therefore has to wait below until it has run.
    answers.Add("THexGoToDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<THexGoToDialog&>(W);
      Action(dialog);
      answered = true;
      dialog.OkBtn->Click();
    });
    ASSERT_TRUE(View->FindAction("GoTo") && View->FindAction("GoTo")->Visible());
    View->FindAction("GoTo")->Execute();
    EXPECT_TRUE(FvUntil([&] { return answered; }));
    FvProcess();
  }
};

TEST_F(ViewHexDialogsTest, GoToAnAddressInEitherBase)
{
  std::string left = Counting(4096);
  // The 32 extra bytes in front shift the sides against each other: left address 1000 lies at
  // index 32 + 1000 = 1032, while right address 1000 lies at index 1000. A jump that mixed up the
  // sides would miss by 32.
  std::string right = std::string(32, '\x7E') + left;
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  THexEditor* r = view->GetEditor(fsRight);
  GetInstance<THexGoToState>(*StateManager).SetKind(gotoDec);

  struct TCase {
    const char* Name;
    bool Hex;
    TFile2Side Side;
    const char* Text;
    std::int64_t Index;       // the caret's filtered index afterwards
    const char* Message;      // the message bar, empty for none
  };
  const TCase cases[] = {
      {"decimal on the left", false, fsLeft, "1000", 32 + 1000, ""},
      {"hexadecimal on the left", true, fsLeft, "3E8", 32 + 1000, ""},
      {"the right side's own address", true, fsRight, "3E8", 1000, ""},
      {"the file size itself", false, fsLeft, "4096", 32 + 1000, "Byte address 00001000 not found."},
      {"past any 64-bit number", true, fsLeft, "FFFFFFFFFFFFFFFF", 32 + 1000,
       "Byte address FFFFFFFFFFFFFFFF not found."},
      {"lower-case hexadecimal", true, fsRight, "1a", 26, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    view->ActivateEditor(fsLeft);
    // A successful jump starts from index 0 and has to move the caret; a failing one starts from
    // 1032, the index the table expects it to keep.
    MoveTo(l, c.Message[0] ? 32 + 1000 : 0);
    GoTo(view, [&](THexGoToDialog& D) {
      // The base is chosen before typing, because the field's mode follows it and "3E8" holds a
      // digit that decimal lacks.
      Click(c.Hex ? D.KindHexEdit : D.KindDecEdit);
      EXPECT_EQ(D.NumEdit->Mode(), c.Hex ? modeHex : modeDec);
      Click(c.Side == fsRight ? D.RightSideEdit : D.LeftSideEdit);
      Type(D.NumEdit, c.Text);
    });
    // A failed jump leaves the left editor current; a successful one switches to the side asked
    // for.
    THexEditor* editor = c.Side == fsRight && c.Message[0] == 0 ? r : l;
    EXPECT_EQ(view->CurSide, editor->Side());
    EXPECT_EQ(editor->CurPos().Byte, c.Index);
    if (c.Message[0]) {
      // Messages give the address in hexadecimal with at least 8 digits, whatever base was typed:
      // decimal 4096 appears as 00001000. With 4096 bytes the last valid address is 4095.
      EXPECT_EQ(view->MessageLbl->Caption(), c.Message);
    }
    // The next dialog opens in the base confirmed now.
    EXPECT_EQ(GetInstance<THexGoToState>(*StateManager).Kind(), c.Hex ? gotoHex : gotoDec);
  }
  // The dialog opens with the current side's address in the last base:
  // hexadecimal, with at least 8 digits.
  MoveTo(r, 32 + 26);
  GoTo(view, [&](THexGoToDialog& D) {
    EXPECT_TRUE(D.KindHexEdit->Checked());
    EXPECT_TRUE(D.RightSideEdit->Checked());
    // Index 58 on the right is also address 58 there, which is 3A in hexadecimal, padded to 8
    // digits.
    EXPECT_EQ(D.NumEdit->Text(), "0000003A");
    LclTestShot(*D.Widget(), "goto-dialog");
  });
}

// Uses a single differing byte, so with only differences shown address 100 exists in the file but
// has no place on screen, and the message has to say hidden rather than not found.
TEST_F(ViewHexDialogsTest, GoToAByteTheFilterHides)
{
  std::string left = Counting(4096);
  std::string right = left;
  right[2000] = '\xEE';
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  view->FavDiffExecute(nullptr);
  FvProcess(40);
  THexEditor* l = view->ActivateEditor(fsLeft);
  const std::int64_t before = l->CurPos().Byte;
  EXPECT_FALSE(view->GoToAddress(fsLeft, 100));
  EXPECT_EQ(view->MessageLbl->Caption(), "Byte address 00000064 hidden by display filter.");
  EXPECT_EQ(l->CurPos().Byte, before);
  // The differing byte is shown: the caret goes to it.
  EXPECT_TRUE(view->GoToAddress(fsLeft, 2000));
  // The caret counts shown bytes only, so its index is turned back into a file address before
  // comparing.
  EXPECT_EQ(view->GetSession()->GetConIndex(fsLeft, l->CurPos().Byte), 2000);
  // No address, which is what HexGoToParse returns for text it cannot read, is refused as well.
  EXPECT_FALSE(view->GoToAddress(fsLeft, std::nullopt));
  view->FavCompareAllExecute(nullptr);
  FvProcess(40);
}

TEST(HexGoToParse, DigitsOfEachBase)
{
  EXPECT_EQ(HexGoToParse("1000", false), 1000u);
  EXPECT_EQ(HexGoToParse("3e8", true), 1000u);
  EXPECT_EQ(HexGoToParse(" 0000003A ", true), 58u);
  EXPECT_EQ(HexGoToParse("18446744073709551615", false), 18446744073709551615u);
  // One above the largest unsigned 64-bit value: it has to be reported as no number, not wrap
  // around to 0.
  EXPECT_EQ(HexGoToParse("18446744073709551616", false), std::nullopt);
  // E is no decimal digit, and the text is refused as a whole instead of being read as 3.
  EXPECT_EQ(HexGoToParse("3E8", false), std::nullopt);
  EXPECT_EQ(HexGoToParse("-1", false), std::nullopt);
  EXPECT_EQ(HexGoToParse("", true), std::nullopt);
}

TEST_F(ViewHexDialogsTest, LayoutOfFixedGroups)
{
  TCountedHexView* view = OpenPair(Counting(4096), Counting(4096), 1400);
  ASSERT_NE(view, nullptr);
  THexViewState* state = view->HexViewState();
  ASSERT_NE(state, nullptr);
  TDvSessionAnswers answers;
  bool answered = false;
  answers.Add("THexLayoutDialog", mrNone, [&](TCustomForm& W) {
    auto& D = dynamic_cast<THexLayoutDialog&>(W);
    EXPECT_TRUE(D.GroupCountDetectEdit->Checked());
    // The count can be edited only while detection is off; the click below switches it.
    EXPECT_FALSE(D.GroupCountEdit->Enabled());
    EXPECT_EQ(D.GroupByteCountEdit->Position(), 8);
    EXPECT_EQ(D.ContextCountEdit->Position(), 16);
    static_cast<QAbstractButton*>(D.GroupCountDetectEdit->Handle())->click();
    EXPECT_TRUE(D.GroupCountEdit->Enabled());
    // 4 bytes per group times 4 groups gives rows of 16 bytes, the number expected of the view and
    // both editors below.
    D.GroupByteCountEdit->SetValue(4);
    D.GroupCountEdit->SetValue(4);
    LclTestShot(*D.Widget(), "layout-dialog");
    answered = true;
    D.OkBtn->Click();
  });
  ASSERT_NE(view->FindAction("Layout"), nullptr);
  view->FindAction("Layout")->Execute();
  ASSERT_TRUE(FvUntil([&] { return answered; }));
  FvProcess(40);
  EXPECT_EQ(view->RowBytes, 16);
  for (TFile2Side side : {fsLeft, fsRight}) EXPECT_EQ(view->GetEditor(side)->ItemByteCount(), 16);
  EXPECT_FALSE(state->Bools(THexViewState::ipGroupCountDetect));
  EXPECT_EQ(state->Ints(THexViewState::ipGroupCount), 4);
  EXPECT_EQ(view->GetSession()->GetState().GroupByteCount(), 4);
  // Widening no longer adds groups.
  view->GetForm()->SetBounds(40, 40, 2200, 420);
  FvProcess(60);
  // With detection off the wider window must not change the row: it is still 4 times 4 bytes.
  EXPECT_EQ(view->RowBytes, 16);
  // Back to the values the dialog showed at first: 16 bytes of context, groups of 8, and detection
  // on.
  view->LayoutApply({16, 8, 1, true});
  FvProcess(40);
  EXPECT_TRUE(state->Bools(THexViewState::ipGroupCountDetect));
}

// Opens the session dialog twice: the first run changes both settings through the page, the second
// checks that the page shows the changed values and then sets them back.
TEST_F(ViewHexDialogsTest, TheSessionPage)
{
  TCountedHexView* view = OpenPair(Counting(4096), Counting(4096));
  ASSERT_NE(view, nullptr);
  // A reference to the session's own rules, so the checks after each run see the new values
  // without fetching them again.
  THexRules& rules = view->GetSession()->GetRules();
  ASSERT_EQ(rules.AlignKind(), alignComplete);
  ASSERT_EQ(rules.InMemoryLimit(), 2);
  const auto run = [&](const std::function<void(TSessionDialog&, THexSessionFrame&)>& Answer) {
    auto* dialog = new TSessionDialog(view);
    dialog->Autorelease();
    dialog->Init(&THexSessionFrame::ClassRec);
    TDvSessionAnswers answers;
    std::optional<TModalResult> result;
    answers.Add("TSessionDialog", mrNone, [&, dialog](TCustomForm&) {
      std::vector<std::string> captions;
      for (int i = 0; i < dialog->PageControl->PageCount(); ++i)
        captions.push_back(dialog->PageControl->Pages(i)->Caption());
      EXPECT_EQ(captions, (std::vector<std::string>{"Specs", "Format", "Comparison"}));
      auto* page =
          dynamic_cast<THexSessionFrame*>(dialog->FrameList().ItemOf(&THexSessionFrame::ClassRec));
      // A failed ASSERT here leaves only this answer, before OK is pressed.
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(page->HelpKeyword(), "SessionHexComparison");
      Answer(*dialog, *page);
      dialog->OkBtn->Click();
    });
    // The result comes through the callback into a local captured by reference, so this lambda has
    // to wait for it before it returns.
    dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
    EXPECT_TRUE(FvUntil([&] { return result.has_value() && answers.Answers.empty(); }));
    FvProcess(40);
  };
  run([](TSessionDialog& Dialog, THexSessionFrame& Page) {
    EXPECT_TRUE(Page.AlignCompleteEdit->Checked());
    EXPECT_FALSE(Page.AlignFastEdit->Checked());
    EXPECT_EQ(Page.InMemoryLimitEdit->Position(), 2);
    LclTestShot(*Dialog.Widget(), "session-page");
    static_cast<QAbstractButton*>(Page.AlignFastEdit->Handle())->click();
    Page.InMemoryLimitEdit->SetValue(5);
  });
  EXPECT_EQ(rules.AlignKind(), alignFast);
  EXPECT_EQ(rules.InMemoryLimit(), 5);
  run([](TSessionDialog& Dialog, THexSessionFrame& Page) {
    (void)Dialog;
    EXPECT_TRUE(Page.AlignFastEdit->Checked());
    EXPECT_EQ(Page.InMemoryLimitEdit->Position(), 5);
    static_cast<QAbstractButton*>(Page.AlignCompleteEdit->Handle())->click();
    Page.InMemoryLimitEdit->SetValue(2);
  });
  EXPECT_EQ(rules.AlignKind(), alignComplete);
  EXPECT_EQ(rules.InMemoryLimit(), 2);
  EXPECT_TRUE(FvUntil([view] { return view->GetSession()->JobStatus() != jcsRunning; }));
}

// The hex format's pages: the single dialog shows the conversion page with
// the editing lock and the saving command line; the manager's list puts the
// general page first; both under the hex help keywords.
TEST_F(ViewHexDialogsTest, TheFormatPages)
{
  auto* dialog = new TFileFormatDialog(nullptr);
  dialog->Autorelease();
  dialog->Init(&THexFormat::ClassRec, "");
  TDvSessionAnswers answers;
  std::optional<TModalResult> result;
  answers.Add("TFileFormatDialog", mrNone, [&, dialog](TCustomForm&) {
    TFileFormatFrameList& pages = dialog->FrameList();
    ASSERT_EQ(pages.Count(), 1);
    auto* conversion = dynamic_cast<THexFormatConversionFrame*>(pages.Items(0));
    ASSERT_NE(conversion, nullptr);
    EXPECT_EQ(conversion->HelpKeyword(), "FormatHexConversion");
    EXPECT_NE(conversion->ConvertNoEditEdit, nullptr);
    EXPECT_NE(conversion->ConvertSaveAppEdit, nullptr);
    EXPECT_EQ(dialog->PageControl->Pages(0)->Caption(), "Conversion");
    LclTestShot(*dialog->Widget(), "format-conversion-page");
    // A second list on the same page control stands for the manager's: it gets the format, then
    // FormatChanged(true), and holds two pages where the dialog's own list holds one.
    TFileFormatFrameList list(dialog->PageControl);
    list.Format = dialog->Format();
    list.FormatChanged(true);
    ASSERT_EQ(list.Count(), 2);
    auto* general = dynamic_cast<THexFormatGeneralFrame*>(list.Items(0));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->HelpKeyword(), "FormatHexGeneral");
    EXPECT_EQ(list.ItemOf(&THexFormatGeneralFrame::ClassRec), general);
    EXPECT_EQ(list.Items(1)->HelpKeyword(), "FormatHexConversion");
    dialog->SetModalResult(mrCancel);
  });
  dialog->ShowModalAsync(TVtModalResultProc([&](TModalResult R) { result = R; }));
  EXPECT_TRUE(FvUntil([&] { return result.has_value() && answers.Answers.empty(); }));
  FvProcess();
}

TEST_F(ViewHexDialogsTest, ReportAndInfoDialogs)
{
  // Twelve differing bytes at 100, the rest the same.
  std::string left = Counting(4096);
  std::string right = left;
  for (int i = 100; i < 112; ++i) right[i] = '\xEE';
  TCountedHexView* view = OpenPair(left, right);
  ASSERT_NE(view, nullptr);
  THexEditor* l = view->ActivateEditor(fsLeft);
  // Differences only with 4 bytes of context: a selection over what is
  // shown covers map indexes 96 to 115; with the whole comparison shown a
  // selection of 40 to 59.
  view->LayoutApply({4, 8, 1, true});
  view->FavDiffExecute(nullptr);
  FvProcess(40);
  // The 12 differing bytes at 100 to 111 plus 4 bytes of context on both sides are addresses 96 to
  // 115, which makes 20 shown bytes.
  ASSERT_EQ(view->GetSession()->GetCount(), 20);
  MoveTo(l, 0);
  // The caret's end position is not part of the selection: moving from 0 to 20 selects shown bytes
  // 0 to 19, which the map ranges give as 96 to 115.
  l->CmdMoveToByte(20, {TUiHexEditor::mfSelect});
  EXPECT_EQ(view->SelMapRanges(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{96, 115}}));
  view->LayoutApply({16, 8, 1, true});
  view->FavCompareAllExecute(nullptr);
  FvProcess(40);
  MoveTo(l, 40);
  l->CmdMoveToByte(60, {TUiHexEditor::mfSelect});
  EXPECT_EQ(view->SelMapRanges(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{40, 59}}));

  // The report dialog: the hex form, and the selection in the state.
  TDvSessionAnswers answers;
  bool reported = false;
  answers.Add("THexReportDialog", mrCancel, [&](TCustomForm& W) {
    auto& D = dynamic_cast<THexReportDialog&>(W);
    EXPECT_EQ(D.Caption(), "Hex Compare Report");
    std::vector<std::string> layouts;
    for (int i = 0; i < D.LayoutListBox->Count(); ++i) layouts.push_back(D.LayoutListBox->Items().Strings(i));
    EXPECT_EQ(layouts, (std::vector<std::string>{"Side-by-side", "Summary", "Interleaved"}));
    EXPECT_EQ(D.InsigIgnoredEdit, nullptr);
    ASSERT_NE(D.IncludeNumsEdit, nullptr);
    EXPECT_EQ(D.IncludeNumsEdit->Caption(), "Include byt&e addresses");
    ASSERT_NE(D.Report(), nullptr);
    auto* state = dynamic_cast<THexReportState*>(&D.Report()->State());
    ASSERT_NE(state, nullptr);
    // The selection made before the dialog was opened, 40 to 59, has to reach the report's state.
    EXPECT_EQ(state->MapSelection, (std::vector<std::pair<std::int64_t, std::int64_t>>{{40, 59}}));
    EXPECT_NE(D.SelOnlyEdit, nullptr);
    LclTestShot(*D.Widget(), "report-dialog");
    reported = true;
    D.CloseBtn->Click();
  });
  ASSERT_NE(view->FindAction("Report"), nullptr);
  view->FindAction("Report")->Execute();
  // The flag tells that the checks ran to their end, the empty queue that the answer was used up,
  // so the same object can take the info dialog's answer next.
  EXPECT_TRUE(FvUntil([&] { return reported && answers.Answers.empty(); }));
  FvProcess(40);

  // Info: the bytes by kind.
  bool informed = false;
  answers.Add("THexInfoDialog", mrCancel, [&](TCustomForm& W) {
    auto& D = dynamic_cast<THexInfoDialog&>(W);
    // 4096 bytes in all, less the 12 changed ones, leaves 4084.
    EXPECT_EQ(D.Memo->Text(), "4084 same byte(s)\n12 difference byte(s)");
    LclTestShot(*D.Widget(), "info-dialog");
    informed = true;
    D.CloseBtn->Click();
  });
  ASSERT_NE(view->FindAction("Info"), nullptr);
  view->FindAction("Info")->Execute();
  EXPECT_TRUE(FvUntil([&] { return informed && answers.Answers.empty(); }));
  FvProcess(40);
}
