// The text kinds' rule pages in Session Settings on real comparisons: the
// alignment page's conflict distance in merges, the replacements page's
// working copy, which reaches the rules only through OK, and the pages each
// kind lists. Screenshots of the pages, light and dark.
#include "ViewTextTestSupport.h"

#include "DlgSession.h"
#include "DlgTextInsigItem.h"
#include "DlgTextReplacementItem.h"
#include "DvFileFormats.h"
#include "DvImageNames.h"
#include "DvSyntaxElements.h"
#include "FrameFileSession.h"
#include "FrameRuleTable.h"
#include "FrameTextSession.h"
#include "FrameTextSessionAlignment.h"
#include "FrameTextSessionImportance.h"
#include "FrameTextSessionReplacements.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiForms.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiPanels.h"

#include <algorithm>
#include <functional>
#include <memory>

// Opens Session Settings on loaded comparisons and drives its pages from inside scripted dialog
// answers. WithPage queues an answer, opens the dialog and runs the test's body in the callback;
// the body sets controls and clicks OK, or leaves the dialog to be cancelled. Answers is shared,
// so a body can queue replies for dialogs opened on top, and WithPage waits until the queue is
// empty. Only after it returns do the tests read what reached the session's rules.
class ViewTextRulePagesTest : public ViewTextTest {
protected:
  // Opens Session Settings on View's page of PageClass, runs Body on it with
  // its dialog (which cancels unless Body closed it), and waits until the
  // view is idle again.
  template <class TPage>
  void WithPage(TTextView* View, const TSettingsFrameClassRec* PageClass,
                const std::function<void(TSessionDialog&, TPage&)>& Body)
  {
    bool answered = false;
    // Queued before the dialog is asked for, so the answer is waiting when it opens. With mrNone
    // the callback itself decides how the dialog closes.
    Answers.Add("TSessionDialog", mrNone, [&](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TSessionDialog&>(Form);
      // The page is found by its class record but cast to TPage, which may be a base class: the
      // merge alignment page is handled as a TTextSessionAlignmentFrame.
      auto* page = dynamic_cast<TPage*>(dialog.FrameList().ItemOf(PageClass));
      EXPECT_NE(page, nullptr);
      if (page) {
        // The page is made active and events are processed first, so Body finds it as a user would
        // after turning to it.
        dialog.PageControl->SetActivePageIndex(dialog.FrameList().IndexOf(PageClass));
        FvProcess();
        Body(dialog, *page);
      }
      answered = true;
      // After a click on OK the result can still be mrNone while the dialog is applying, so both
      // are tested; cancelling then would cut the OK short.
      if (Form.ModalResult() == mrNone && !dialog.Applying()) Form.SetModalResult(mrCancel);
    });
    View->SessionDlgAsync(PageClass);
    // The callback alone is not enough: a queued reply may still await its dialog, such as the
    // save question after OK, and the view stays disabled until the settings are done.
    EXPECT_TRUE(FvUntil([&] { return answered && Answers.Answers.empty() && View->Enabled(); }));
    FvProcess();
  }
  // Made before the windows, which take the program's images from it.
  TFvShots shots;
  void Shots(TCustomForm& Window, const std::string& Name)
  {
    // Writes two pictures per name, for example "x-light.png" and then "x-dark.png", and goes back
    // to light afterwards so the rest of the test is not left in dark.
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(Window.Widget()->grab().toImage().save(shots.Folder + "/" + QString::fromStdString(Name) +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    FvSetAppearance(*shots.Images, false);
  }
  // Uses class names in the list's order, so comparisons cover which pages exist and how they are
  // arranged.
  static std::vector<std::string> PageNames(TSessionDialog& Dialog)
  {
    std::vector<std::string> names;
    for (int i = 0; i < Dialog.FrameList().Count(); ++i)
      names.emplace_back(Dialog.FrameList().Items(i)->ClassType()->Name);
    return names;
  }
  // Saves the text format Name for Mask with one grammar item per element.
  static void SaveGrammarFormat(const std::string& Name, const std::string& Mask,
                                const std::vector<std::int32_t>& Elements)
  {
    std::unique_ptr<TFileFormat> format = TextViewSessionClass(verbCompare)->FormatClass()->CreateFormat();
    format->SetMask(Mask);
    auto& text = dynamic_cast<TTextFormat&>(*format);
    for (const std::int32_t element : Elements) {
      // Add returns the new item's index, which GetItems turns into the item. The static cast
      // holds because the item was created from that very class record.
      auto* item = static_cast<TBasicTextGrammarItem*>(text.Grammar().GetItems(text.Grammar().Add(&TBasicTextGrammarItem::ClassRec)));
      item->SetElement(element);
      // Gives each element its own text, for instance "#7" for element 7, so no two items of a
      // format match the same string.
      item->SetStr("#" + std::to_string(element));
    }
    // The format goes into the store under Name, which is why the tests set up a TStoreFormatsKept
    // before calling this.
    format->Save(Name);
  }
  TDvSessionAnswers Answers;
};

TEST_F(ViewTextRulePagesTest, TheMergeAlignmentPageWritesTheConflictDistance)
{
  auto* merge = NewTextView<TTextMergeView>(1000, 640);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  // Both sides change the base's second line, each to a different text.
  LoadText(merge, {{fsLeft, Write("left.txt", "a\nB1\nc\n")},
                   {fsRight, Write("right.txt", "a\nB2\nc\n")},
                   {fsCenter, Write("base.txt", "a\nb\nc\n")}});
  auto& rules = static_cast<TTextSession&>(*merge->GetSession()).GetRules();
  ASSERT_EQ(rules.ConflictScanLines(), 1);
  // OnlyDiff picks the option, Lines fills the number field, and Written is the distance expected
  // in the rules after OK.
  struct TCase {
    bool OnlyDiff;
    int Lines;
    int Written;
  };
  // The rules go from 1 to -1 and then to 3. "Only differing" is stored as -1 whatever the number
  // field says, and as each case differs from the value before it, each one raises the save
  // question.
  for (const TCase& c : {TCase{true, 1, -1}, TCase{false, 3, 3}}) {
    WithPage<TTextSessionAlignmentFrame>(merge, &TTextMergeSessionAlignmentFrame::ClassRec,
                                         [&](TSessionDialog& Dialog, TTextSessionAlignmentFrame& Page) {
      EXPECT_EQ(PageNames(Dialog), (std::vector<std::string>{"TTextMergeSessionSpecsFrame",
                                                             "TTextMergeSessionFormatsFrame",
                                                             "TTextMergeSessionImportanceFrame",
                                                             "TTextMergeSessionAlignmentFrame"}));
      EXPECT_TRUE(Page.ConflictPanel->Visible());
      // An untouched page must not ask to save the output.
      EXPECT_FALSE(Page.FileConfirmSaveOutput());
      (c.OnlyDiff ? Page.ConflictOnlyDiffEdit : Page.ConflictScanEdit)->SetChecked(true);
      Page.ConflictScanLinesEdit->SetIntValue(c.Lines);
      // The controls were set from code, so the page is told to bring their enabled state up to
      // date.
      Page.EnableControls();
      EXPECT_EQ(Page.ConflictScanLinesEdit->Enabled(), !c.OnlyDiff);
      // A different distance changes the merge: its output is saved first.
      EXPECT_EQ(Page.FileConfirmSaveOutput(), c.Written != rules.ConflictScanLines());
      if (!c.OnlyDiff) Shots(Dialog, "session-text-merge-alignment");
      // The output's save question: not saved.
      if (Page.FileConfirmSaveOutput()) Answers.Add("TFileConfirmSaveDialog", mrNo);
      // The dialog applies and goes once this returns.
      Dialog.OkBtn->Click();
    });
    // Declining to save the output does not hold back the rules; the new distance is stored all
    // the same.
    EXPECT_EQ(rules.ConflictScanLines(), c.Written);
  }
}

TEST_F(ViewTextRulePagesTest, TheReplacementsPageWorksOnItsOwnCopyUntilOK)
{
  auto* view = NewTextView<TTextCompareView>(1000, 560);
  LoadText(view, {{fsLeft, Write("left.txt", "the colour\n")}, {fsRight, Write("right.txt", "the color\n")}});
  auto& rules = static_cast<TTextSession&>(*view->GetSession()).GetRules();
  // This rule goes straight into the session, so the page opens with one row. It searches the
  // right side for "color" and replaces it with "colour".
  rules.Replacements().Add(&TTextReplacementItem::ClassRec);
  TTextReplacementItem& item = *rules.Replacements().GetItems(0);
  item.SetFindText("color");
  item.SetReplaceText("colour");
  item.SetLeftIsSrc(false);

  // Run twice, first cancelled and then confirmed. Its opening check for a single row shows in the
  // second run that the cancelled one left nothing behind.
  const auto fill = [&](TSessionDialog& Dialog, TTextSessionReplacementsFrame& Page) {
    EXPECT_EQ(PageNames(Dialog),
              (std::vector<std::string>{"TTextSessionSpecsFrame", "TTextSessionFormatsFrame",
                                        "TTextSessionImportanceFrame", "TTextSessionAlignmentFrame",
                                        "TTextSessionReplacementsFrame"}));
    TUiListTable& table = *Page.ReplacementsTable;
    // A failed assertion leaves only this lambda, not the test; it guards the cell access that
    // follows.
    ASSERT_EQ(table.Items().Count(), 1);
    // The right side is the source: its text under "Right", the back arrow.
    EXPECT_EQ(table.GetCells(0), (TVtStringDynArray{"colour", "", "color"}));
    // Starts at -1, so a handler that sets nothing fails the check.
    int image = -1;
    table.OnGetImageIndex(&table, 0, image);
    EXPECT_EQ(image, imgSpecsBack);
    // The item dialog opens on top of the settings, so its reply must be queued before the New
    // click.
    Answers.Add("TTextReplacementItemDialog", mrNone, [](TCustomForm& W) {
      auto& d = dynamic_cast<TTextReplacementItemDialog&>(W);
      d.FindStrEdit->SetText("gray");
      d.ReplaceStrEdit->SetText("grey");
      d.EnableControls();
      d.OkBtn->Click();
    });
    Page.Rules->NewClick(nullptr);
    // The new row arrives only after the item dialog has closed, hence the wait rather than a
    // direct check.
    EXPECT_TRUE(FvUntil([&] { return table.Items().Count() == 2; }));
    EXPECT_EQ(table.GetItemIndex(), 1);
    // A new rule takes the left side as its source, so its search text stands in the first column,
    // the reverse of the first row.
    EXPECT_EQ(table.GetCells(1), (TVtStringDynArray{"gray", "", "grey"}));
    EXPECT_EQ(rules.Replacements().Count(), 1);  // only the page's copy so far
  };
  WithPage<TTextSessionReplacementsFrame>(view, &TTextSessionReplacementsFrame::ClassRec, fill);
  EXPECT_EQ(rules.Replacements().Count(), 1);  // cancelled

  WithPage<TTextSessionReplacementsFrame>(view, &TTextSessionReplacementsFrame::ClassRec,
                                          [&](TSessionDialog& Dialog, TTextSessionReplacementsFrame& Page) {
    fill(Dialog, Page);
    Shots(Dialog, "session-text-replacements");
    Dialog.OkBtn->Click();  // the dialog applies and goes once this returns
  });
  // Guards the access to the second rule, which exists only if OK copied the page's list into the
  // session.
  ASSERT_EQ(rules.Replacements().Count(), 2);
  EXPECT_EQ(rules.Replacements().GetItems(1)->FindText(), "gray");
  EXPECT_TRUE(rules.Replacements().GetItems(1)->LeftIsSrc());
}

TEST_F(ViewTextRulePagesTest, AnUnimportantRuleAndTheElementChecksReachTheComparisonThroughOK)
{
  const std::string left = Write("left.c", "int a;\n# note one\nint b;\n");
  const std::string right = Write("right.c", "int a;\n# note two\nint b;\n");
  auto* view = NewTextView<TTextCompareView>(1000, 600);
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  auto& rules = static_cast<TTextSession&>(*view->GetSession()).GetRules();
  ASSERT_EQ(view->GetSession()->GetCompareStatus2(), fcsSigMod);
  // GNU diff, told the same, finds nothing left.
  ASSERT_EQ(std::system(("diff -q -I '^#' '" + left + "' '" + right + "' > /dev/null").c_str()), 0);

  // Holds an element number rather than a row, and stays -1 if the format has no element rows.
  std::int32_t unchecked = -1;
  const int finished = view->Finished;
  WithPage<TTextSessionImportanceFrame>(view, &TTextSessionImportanceFrame::ClassRec,
                                        [&](TSessionDialog& Dialog, TTextSessionImportanceFrame& Page) {
    TUiCheckListBox& sigs = *Page.SigsListBox;
    const int rows = sigs.Items().Count();
    // The element rows come first, followed by five fixed ones. With four elements there are nine
    // rows, "Everything else" at index 7 and "Character case" at index 8.
    ASSERT_EQ(rows, Page.ElementCount() + 5);
    EXPECT_EQ(sigs.Items().Strings(rows - 2), "Everything else");
    EXPECT_EQ(sigs.Items().Strings(rows - 1), "Character case");
    EXPECT_TRUE(Page.LeftGrammarBtn->Visible());
    EXPECT_FALSE(Page.RightGrammarBtn->Visible());  // both sides share a format
    // "Character case" counts only with "Everything else".
    sigs.SetChecked(rows - 2, false);
    Page.EnableControls();
    EXPECT_FALSE(sigs.ItemEnabled(rows - 1));
    sigs.SetChecked(rows - 2, true);
    Page.EnableControls();
    EXPECT_TRUE(sigs.ItemEnabled(rows - 1));
    // "Everything else" was switched off and on again, so the page equals the rules once more and
    // has nothing to ask.
    EXPECT_FALSE(Page.FileConfirmSaveOutput());
    if (Page.ElementCount() > 0) {
      unchecked = sigs.Items().Ints(0);
      // Turning a single element over is enough to change the comparison, so from here on the page
      // must ask.
      sigs.SetChecked(0, !sigs.GetChecked(0));
      EXPECT_TRUE(Page.FileConfirmSaveOutput());
    }
    Answers.Add("TTextInsigItemDialog", mrNone, [](TCustomForm& W) {
      auto& d = dynamic_cast<TTextInsigItemDialog&>(W);
      d.FindStrEdit->SetText("^#.*");
      // The text is a pattern, and only as a regular expression does it cover the "# note" lines.
      d.IsRegExpEdit->SetChecked(true);
      d.EnableControls();
      d.OkBtn->Click();
    });
    Page.InsigsList->NewClick(nullptr);
    EXPECT_TRUE(FvUntil([&] { return Page.InsigsListBox->Items().Count() == 1; }));
    EXPECT_EQ(Page.InsigsListBox->Items().Strings(0), "^#.*");
    EXPECT_EQ(rules.Insigs().Count(), 0);  // the page's copy only
    Shots(Dialog, "session-text-importance");
    Dialog.OkBtn->Click();  // the dialog applies and goes once this returns
  });
  ASSERT_EQ(rules.Insigs().Count(), 1);
  // Both conditions are needed: a success status alone could still belong to the comparison made
  // before OK.
  EXPECT_TRUE(FvUntil([&] { return view->Finished > finished && view->GetSession()->GetAllJobStatus() == jcsSuccess; }));
  // The files still differ, but only in lines the new rule calls unimportant.
  EXPECT_EQ(view->GetSession()->GetCompareStatus2(), fcsInsigMod);
  if (unchecked >= 0) {
    // The rules began with the default for this element, so the turned check must show as a
    // departure from it.
    EXPECT_NE(rules.ElementSigs().GetItems(unchecked), TSyntaxElementSigList::GetItemsDefault(unchecked));
  }
}

// The element rows follow the formats chosen on the Format page: rebuilt for
// each choice, with the checks made on the page kept for every element that
// comes back (also through a format that has none of them) and the
// selected element still selected.
TEST_F(ViewTextRulePagesTest, TheElementRowsFollowTheFormatPageKeepingChecksAndSelection)
{
  // Stands before the first format is saved and, as the first local, is destroyed last, after the
  // view and the formats made below.
  TStoreFormatsKept kept;
  const std::int32_t marker = GetSyntaxElements().NameToElement("Notes marker");
  SaveGrammarFormat("Notes with strings", "*.nws", {seComment, seString, marker});
  SaveGrammarFormat("Notes", "*.notes", {seComment});
  auto* view = NewTextView<TTextCompareView>(1000, 600);
  // The .nws names match the first format's mask; "Notes" has another mask and comes in only when
  // chosen on the Format page.
  LoadText(view, {{fsLeft, Write("left.nws", "# one\n\"a\"\n")}, {fsRight, Write("right.nws", "# two\n\"a\"\n")}});
  TTextRules& rules = static_cast<TTextSession&>(*view->GetSession()).GetRules();
  ASSERT_EQ(view->GetSession()->GetFormats(fsLeft)->Name(), "Notes with strings");
  // Remembered so the test can expect the opposite of each, whatever the defaults are.
  const bool comment = rules.ElementSigs().GetItems(seComment);
  const bool string = rules.ElementSigs().GetItems(seString);

  WithPage<TTextSessionImportanceFrame>(view, &TTextSessionImportanceFrame::ClassRec,
                                        [&](TSessionDialog& Dialog, TTextSessionImportanceFrame& Page) {
    TUiCheckListBox& sigs = *Page.SigsListBox;
    const auto elements = [&] {
      std::vector<std::int32_t> rows;
      for (int i = 0; i < Page.ElementCount(); ++i) rows.push_back(sigs.Items().Ints(i));
      return rows;
    };
    // Gives -1 for an element without a row. It searches afresh each time because rows move when
    // the list is rebuilt.
    const auto row = [&](std::int32_t Element) {
      const std::vector<std::int32_t> rows = elements();
      const auto it = std::ranges::find(rows, Element);
      return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    };
    // In the elements' order.
    ASSERT_EQ(elements(), (std::vector<std::int32_t>{seString, seComment, marker}));
    // Both checks turned; the comment row selected, then the other check
    // list rows.
    sigs.SetChecked(row(seComment), !comment);
    sigs.SetChecked(row(seString), !string);
    sigs.SetItemIndex(row(seComment));
    // The last of the five fixed rows: 3 + 4 = 7 now, 5 with the single element of "Notes" and 4
    // with none. It therefore has to be worked out again after each choice.
    const int caseRow = Page.ElementCount() + 4;
    sigs.SetChecked(caseRow, !sigs.GetChecked(caseRow));
    const bool caseChecked = sigs.GetChecked(caseRow);

    auto* formats = dynamic_cast<TLineSessionFormatsFrame*>(Dialog.FrameList().ItemOf(&TFileSessionFormatsFrame::ClassRec));
    ASSERT_NE(formats, nullptr);
    // Goes to the Format page, picks the format for both sides and returns, since the rows are
    // checked only once the importance page is active again.
    const auto choose = [&](const std::string& Name) {
      Dialog.PageControl->SetActivePageIndex(Dialog.FrameList().IndexOf(&TFileSessionFormatsFrame::ClassRec));
      FvProcess();
      formats->SameAsLeftEdit->SetChecked(true);
      const int index = formats->LeftEdit->Items().IndexOf(Name);
      // Stops this lambda before a missing name is selected by index -1.
      ASSERT_GE(index, 0) << Name;
      formats->LeftEdit->ChangeItemIndex(index);
      formats->EnableControls();
      EXPECT_EQ(formats->NameOf(fsRight), formats->NameOf(fsLeft));
      Dialog.PageControl->SetActivePageIndex(Dialog.FrameList().IndexOf(&TTextSessionImportanceFrame::ClassRec));
      FvProcess();
    };
    struct TCase {
      const char* Format;
      std::vector<std::int32_t> Rows;
    };
    // The order matters: "Notes" drops the string and the marker, "Everything Else" drops the
    // comment too, and the last format brings all three back, so their checks must have been kept
    // while they had no rows.
    for (const TCase& c : {TCase{"Notes", {seComment}}, TCase{"Everything Else", {}},
                           TCase{"Notes with strings", {seString, seComment, marker}}}) {
      SCOPED_TRACE(c.Format);
      choose(c.Format);
      EXPECT_EQ(elements(), c.Rows);
      EXPECT_EQ(sigs.Items().Count(), Page.ElementCount() + 5);
      // Elements the chosen format lacks have no row to look at, so with "Everything Else" both of
      // these checks are passed over.
      if (row(seComment) >= 0) {
        EXPECT_EQ(sigs.GetChecked(row(seComment)), !comment);
        EXPECT_EQ(sigs.ItemIndex(), row(seComment));
      }
      if (row(seString) >= 0) {
        EXPECT_EQ(sigs.GetChecked(row(seString)), !string);
      }
      EXPECT_EQ(sigs.GetChecked(Page.ElementCount() + 4), caseChecked);
      EXPECT_FALSE(Page.RightGrammarBtn->Visible());  // both sides share the format
      EXPECT_EQ(Page.LeftGrammarBtn->Visible(), true);
    }
    Shots(Dialog, "session-text-importance-formats");
    Dialog.OkBtn->Click();  // the dialog applies and goes once this returns
  });
  EXPECT_TRUE(FvUntil([&] { return view->GetSession()->GetAllJobStatus() == jcsSuccess; }));
  // OK has to write the turned checks although the rows were rebuilt three times since they were
  // set.
  EXPECT_EQ(rules.ElementSigs().GetItems(seComment), !comment);
  EXPECT_EQ(rules.ElementSigs().GetItems(seString), !string);
}

// Session defaults have no sides and no Format page: the page lists every
// element any format of the store defines and offers no grammar to edit.
TEST_F(ViewTextRulePagesTest, TheDefaultsSessionListsEveryDefinedElementWithoutGrammarButtons)
{
  TStoreFormatsKept kept;
  const std::int32_t marker = GetSyntaxElements().NameToElement("Defaults marker");
  SaveGrammarFormat("Marked notes", "*.marked", {marker});
  // No view or dialog is involved: the session is created directly, opened with its defaults, and
  // its pages are built on a bare form.
  std::unique_ptr<TSession> defaults = TextViewSessionClass(verbCompare)->CreateSession();
  defaults->OpenDefault(false);
  TUiForm host(nullptr);
  host.SetBounds(0, 0, 480, 460);
  auto* pages = new TUiPageControl(&host);
  pages->SetParent(&host);
  pages->SetAlign(alClient);
  TSessionFrameList list(pages);
  // The list gets a plain pointer while the unique_ptr above keeps ownership; declared earlier, it
  // outlives the list. The session must be set before the pages are built.
  list.Session = defaults.get();
  list.SessionChanged();
  list.Init();
  EXPECT_EQ(list.ItemOf(&TFileSessionFormatsFrame::ClassRec), nullptr);
  auto* page = dynamic_cast<TTextSessionImportanceFrame*>(list.ItemOf(&TTextSessionImportanceFrame::ClassRec));
  ASSERT_NE(page, nullptr);
  pages->SetActivePageIndex(list.IndexOf(&TTextSessionImportanceFrame::ClassRec));
  host.Show();
  FvProcess();

  const TDefinedElementList defined = FileFormatManager().GetDefinedElements();
  // Makes sure the element saved above is among the defined ones, so the comparison of rows cannot
  // succeed on two empty lists.
  EXPECT_NE(std::ranges::find(defined.Items, marker), defined.Items.end());
  std::vector<std::int32_t> rows;
  for (int i = 0; i < page->ElementCount(); ++i) rows.push_back(page->SigsListBox->Items().Ints(i));
  // Compares the order as well as the contents with what the format manager reports.
  EXPECT_EQ(rows, defined.Items);
  for (TControl* c : std::initializer_list<TControl*>{page->LeftFormatLbl, page->LeftGrammarBtn,
                                                      page->RightFormatLbl, page->RightGrammarBtn})
    EXPECT_FALSE(c->Visible()) << c->Name();
  Shots(host, "session-text-importance-defaults");
}
