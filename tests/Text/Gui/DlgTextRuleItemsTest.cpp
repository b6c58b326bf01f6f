// The dialogs of one text rule item, answered through the dialog-session
// queue on real rule lists: New, Edit and Clone write exactly one item, the
// OK rules of each kind, expressions that do not compile keeping the dialog
// open, the delimited closing text cut to one character and restored, new
// element names, and the expression menus.
#include "ViewTextTestSupport.h"

#include "DlgTextGrammarItem.h"
#include "DlgTextInsigItem.h"
#include "DlgTextReplacementItem.h"
#include "DlgTextWeightItem.h"
#include "DvSessionAnswers.h"
#include "DvShowDfm.h"
#include "DvSyntaxElements.h"
#include "FrameFileFind.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"

#include <functional>
#include <optional>
#include <string>

// Drives the modal dialogs that create or change one rule item, working on real lists and checking
// what is left in them after OK or Cancel. A test queues an answer for a dialog class, opens the
// dialog with a source index, a target index and a completion callback, and the queued action then
// fills controls and clicks a button inside the session. Answers have to be queued before the
// dialog is shown, and the result is read only after the event loop has delivered the callback.
// Syntax elements are shared between dialogs, so the grammar tests count them relative to a
// starting value.
class DlgTextRuleItemsTest : public ViewTextTest {
protected:
  // Shows the dialog Show makes, runs Action in its session and waits for
  // the answer; nullopt when none came.
  template <class TDialog>
  std::optional<bool> Run(const std::function<void(const TVtModalDoneProc&)>& Show,
                          const std::function<void(TDialog&)>& Action)
  {
    TDvSessionAnswers answers;
    // The session is answered with mrNone, so Action has to click OK or Cancel itself; otherwise
    // no answer arrives and the wait below gives up. The cast is to a reference, so a dialog of
    // another class throws instead of being used wrongly.
    answers.Add(VtClassName(typeid(TDialog)), mrNone, [&](TCustomForm& W) { Action(dynamic_cast<TDialog&>(W)); });
    std::optional<bool> answer;
    Show([&](bool Ok) { answer = Ok; });
    // A wait that gives up fails here but still returns nullopt, which equals neither true nor
    // false, so a caller comparing the result fails as well.
    EXPECT_TRUE(FvUntil([&] { return answer.has_value(); }));
    return answer;
  }

  // Both appearances of Window under test-shots.
  // Made before the windows, which take the program's images from it.
  TFvShots shots;
  // Call this from inside the session, while the dialog is still showing. It switches the shared
  // appearance and puts the light one back at the end, so later windows don't start dark.
  void Shots(TCustomForm& Window, const std::string& Name)
  {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      // Lets pending events run so the window can repaint in the new appearance before it is
      // grabbed.
      FvProcess(40);
      EXPECT_TRUE(Window.Widget()->grab().toImage().save(shots.Folder + "/" + QString::fromStdString(Name) +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    FvSetAppearance(*shots.Images, false);
  }

  // Raises Change explicitly, so the dialog's reaction to typing, such as enabling OK, doesn't
  // depend on whether SetText reports the change.
  static void Type(TUiEdit* Edit, const std::string& Text)
  {
    Edit->SetText(Text);
    Edit->Change();
  }
  // Sets the box on both sides of the click: if Click flips it, the last line puts the wanted
  // value back. The click handler may therefore have seen the opposite value, which is why callers
  // follow up with EnableControls when they depend on enabled states.
  static void Check(TUiCheckBox* Box, bool Value)
  {
    Box->SetChecked(Value);
    Box->Click();
    Box->SetChecked(Value);
  }
};

namespace {

// Add appends an item of the given class, which is then reached as the last index, Count() - 1.
void AddInsig(TTextInsigList& List, const std::string& Text)
{
  List.Add(&TTextInsigItem::ClassRec);
  List.GetItems(List.Count() - 1)->SetFindText(Text);
}

}  // namespace

TEST_F(DlgTextRuleItemsTest, NewEditAndCloneWriteExactlyOneItem)
{
  struct TCase {
    const char* Name;
    // Source is the item the dialog is loaded from, -1 for none, and Target the index it writes
    // to. With two items in the list, target 2 appends, while source 1 with target 1 rewrites in
    // place.
    int Source, Target;
    std::vector<std::string> Expected;  // the list's find texts afterwards
  };
  const TCase cases[] = {
      {"New", -1, 2, {"a", "b", "typed"}},
      {"Edit", 1, 1, {"a", "b typed"}},
      {"Clone", 0, 2, {"a", "b", "a typed"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextInsigList list;
    AddInsig(list, "a");
    AddInsig(list, "b");
    const auto ok = Run<TTextInsigItemDialog>(
        [&](const TVtModalDoneProc& Done) { TTextInsigItemDialog::ShowModalAsyncEx(nullptr, list, c.Source, c.Target, Done); },
        [&](TTextInsigItemDialog& D) {
          EXPECT_EQ(D.Caption(), "Unimportant Text");
          const std::string start = D.FindStrEdit->Text();
          // Appending to the text found at the start proves which item was loaded: Clone starts
          // with "a" from index 0 and must leave "a typed" at index 2, with index 0 unchanged.
          Type(D.FindStrEdit, start.empty() ? "typed" : start + " typed");
          // Serves as a marker: the prepared items are not case sensitive, so the flag must turn
          // up at the target index and nowhere else.
          Check(D.CaseSensitiveEdit, true);
          D.OkBtn->Click();
        });
    EXPECT_EQ(ok, true);
    std::vector<std::string> texts;
    for (int i = 0; i < list.Count(); ++i) texts.push_back(list.GetItems(i)->FindText());
    EXPECT_EQ(texts, c.Expected);
    const int written = c.Target;
    EXPECT_TRUE(list.GetItems(written)->CaseSensitive());
    for (int i = 0; i < list.Count(); ++i)
      if (i != written) {
        EXPECT_FALSE(list.GetItems(i)->CaseSensitive()) << i;
      }
  }

  // Cancel writes nothing.
  TTextInsigList list;
  AddInsig(list, "a");
  const auto cancelled = Run<TTextInsigItemDialog>(
      [&](const TVtModalDoneProc& Done) { TTextInsigItemDialog::ShowModalAsyncEx(nullptr, list, 0, 0, Done); },
      [&](TTextInsigItemDialog& D) {
        Type(D.FindStrEdit, "changed");
        D.CancelBtn->Click();
      });
  EXPECT_EQ(cancelled, false);
  EXPECT_EQ(list.GetItems(0)->FindText(), "a");
}

TEST_F(DlgTextRuleItemsTest, ASearchThatDoesNotCompileKeepsTheDialogOpenAndWritesNothing)
{
  // The first pattern leaves a group open, the second has a range running backwards.
  for (const char* pattern : {"a(", "[z-a]"}) {
    SCOPED_TRACE(pattern);
    TTextInsigList list;
    // Two sessions need answers here, the dialog and the message it raises, so the queue is filled
    // by hand instead of through Run.
    TDvSessionAnswers answers;
    std::optional<bool> answer;
    bool stillOpen = false;
    answers.Add("TTextInsigItemDialog", mrNone, [&](TCustomForm& W) {
      auto& d = dynamic_cast<TTextInsigItemDialog&>(W);
      Type(d.FindStrEdit, pattern);
      Check(d.IsRegExpEdit, true);
      // Brings the enabled states in line with the box just checked; whole words is not available
      // for an expression, while the examples button is.
      d.EnableControls();
      EXPECT_FALSE(d.WholeWordsEdit->Enabled());
      EXPECT_TRUE(d.REExamplesBtn->Enabled());
      d.OkBtn->Click();
      // The error is shown and the dialog stays; a valid text then closes it.
      LclQueueCall(&W, [&d, &stillOpen] {
        // mrNone together with a visible window means the refused OK did not end the session.
        stillOpen = d.Visible() && d.ModalResult() == mrNone;
        Type(d.FindStrEdit, "a+");
        d.OkBtn->Click();
      });
    });
    answers.Add("", mrOK);  // the error message
    TTextInsigItemDialog::ShowModalAsyncEx(nullptr, list, -1, 0, [&](bool Ok) { answer = Ok; });
    // Asserts rather than expects, because the optional is dereferenced below.
    ASSERT_TRUE(FvUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(*answer);
    // Exactly one item shows that the refused OK added nothing and only the second one wrote.
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetItems(0)->FindText(), "a+");
    EXPECT_TRUE(list.GetItems(0)->IsRegExp());
  }
}

TEST_F(DlgTextRuleItemsTest, WeightAndReplacementDialogsWriteTheirOwnFields)
{
  EXPECT_EQ(PriorityStr(wp1), "1 (Low)");
  EXPECT_EQ(PriorityStr(wp3), "3");
  EXPECT_EQ(PriorityStr(wp5), "5 (High)");
  TTextWeightList weights;
  auto ok = Run<TTextWeightItemDialog>(
      [&](const TVtModalDoneProc& Done) { TTextWeightItemDialog::ShowModalAsyncEx(nullptr, weights, -1, 0, Done); },
      [&](TTextWeightItemDialog& D) {
        // The box index is zero-based, one below the priority: index 1 is priority 2, and index 4
        // chosen below is stored as wp5.
        EXPECT_EQ(D.PriorityEdit->ItemIndex(), 1);  // priority 2
        EXPECT_EQ(D.PriorityEdit->Items().Count(), 5);
        // With no source the find text starts empty, which keeps OK disabled until something is
        // typed.
        EXPECT_FALSE(D.OkBtn->Enabled());
        Type(D.FindStrEdit, "^TODO");
        Check(D.IsRegExpEdit, true);
        D.PriorityEdit->SetItemIndex(4);
        EXPECT_TRUE(D.OkBtn->Enabled());
        Shots(D, "weight-item");
        D.OkBtn->Click();
      });
  EXPECT_EQ(ok, true);
  ASSERT_EQ(weights.Count(), 1);
  EXPECT_EQ(weights.GetItems(0)->Priority(), wp5);
  EXPECT_EQ(weights.GetItems(0)->FindText(), "^TODO");

  // The long form, from a difference: its texts and side; both texts needed.
  TTextReplacementList replacements;
  ok = Run<TTextReplacementItemDialog>(
      [&](const TVtModalDoneProc& Done) {
        // The last flag before the callback gives the side: false shows up as RightIsSrcEdit
        // checked and is stored as LeftIsSrc() false.
        TTextReplacementItemDialog::ShowModalAsyncEx(nullptr, replacements, -1, 0, "colour", "color", false, Done);
      },
      [&](TTextReplacementItemDialog& D) {
        EXPECT_EQ(D.FindStrEdit->Text(), "colour");
        EXPECT_EQ(D.ReplaceStrEdit->Text(), "color");
        EXPECT_TRUE(D.RightIsSrcEdit->Checked());
        Type(D.ReplaceStrEdit, "");
        EXPECT_FALSE(D.OkBtn->Enabled());
        Type(D.ReplaceStrEdit, "color");
        EXPECT_TRUE(D.OkBtn->Enabled());
        Shots(D, "replacement-item");
        D.OkBtn->Click();
      });
  EXPECT_EQ(ok, true);
  ASSERT_EQ(replacements.Count(), 1);
  EXPECT_EQ(replacements.GetItems(0)->FindText(), "colour");
  EXPECT_EQ(replacements.GetItems(0)->ReplaceText(), "color");
  EXPECT_FALSE(replacements.GetItems(0)->LeftIsSrc());

  // A replacement referring to a group the expression lacks is refused.
  replacements.Clear();
  TDvSessionAnswers answers;
  std::optional<bool> answer;
  answers.Add("TTextReplacementItemDialog", mrNone, [&](TCustomForm& W) {
    auto& d = dynamic_cast<TTextReplacementItemDialog&>(W);
    Type(d.FindStrEdit, "(a");
    Type(d.ReplaceStrEdit, "$1");
    Check(d.IsRegExpEdit, true);
    d.OkBtn->Click();
    // The refused OK leaves the dialog open, so a queued Cancel has to end it; without that the
    // callback would not come and the wait below would fail.
    LclQueueCall(&W, [&d] { d.CancelBtn->Click(); });
  });
  answers.Add("", mrOK);
  TTextReplacementItemDialog::ShowModalAsyncEx(nullptr, replacements, -1, 0, [&](bool Ok) { answer = Ok; });
  ASSERT_TRUE(FvUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(*answer);
  EXPECT_EQ(replacements.Count(), 0);
}

TEST_F(DlgTextRuleItemsTest, TheExpressionMenusInsertAndCheckTheExpressionBox)
{
  TTextInsigList list;
  // Collects the top-level captions in menu order, so a test can check presence as well as which
  // entry follows which.
  const auto captions = [](TUiPopupMenu* Menu) {
    std::vector<std::string> c;
    for (int i = 0; i < Menu->Items()->Count(); ++i) c.push_back(Menu->Items()->Items(i)->Caption());
    return c;
  };
  Run<TTextInsigItemDialog>(
      [&](const TVtModalDoneProc& Done) { TTextInsigItemDialog::ShowModalAsyncEx(nullptr, list, -1, 0, Done); },
      [&](TTextInsigItemDialog& D) {
        const std::vector<std::string> items = captions(D.FindREPopup);
        EXPECT_NE(std::ranges::find(items, "Tagged Expression (())"), items.end());
        // The two dialogs offer different entries: this menu has the tagged expression but no form
        // feed, and the grammar menu below is the reverse.
        EXPECT_EQ(std::ranges::find(items, "Form Feed Character (\\xc)"), items.end());
        // "Character in Set ([])": the caret between the brackets.
        for (int i = 0; i < D.FindREPopup->Items()->Count(); ++i)
          if (D.FindREPopup->Items()->Items(i)->Caption() == "Character in Set ([])") D.FindREPopup->Items()->Items(i)->Click();
        EXPECT_EQ(D.FindStrEdit->Text(), "[]");
        // Position 1 lies between the two characters of "[]", ready for the set to be typed.
        EXPECT_EQ(D.FindStrEdit->SelStart(), 1);
        // Nothing in this session checked the box, so the menu click must have done it.
        EXPECT_TRUE(D.IsRegExpEdit->Checked());
        Shots(D, "unimportant-item");
        D.CancelBtn->Click();
      });
  TTextGrammar grammar;
  Run<TTextGrammarItemDialog>(
      [&](const TVtModalDoneProc& Done) {
        // The grammar dialog reports two flags, OK and the case box; the adapter drops the second
        // to fit the callback Run supplies.
        TTextGrammarItemDialog::ShowModalAsyncEx(nullptr, grammar, -1, 0, true, [Done](bool Ok, bool) { Done(Ok); });
      },
      [&](TTextGrammarItemDialog& D) {
        auto* menu = dynamic_cast<TUiPopupMenu*>(D.FindComponent("BasicEditREPopup"));
        ASSERT_NE(menu, nullptr);
        const std::vector<std::string> items = captions(menu);
        EXPECT_EQ(std::ranges::find(items, "Tagged Expression (())"), items.end());
        const auto eol = std::ranges::find(items, "End of Line ($)");
        ASSERT_NE(eol, items.end());
        EXPECT_EQ(*(eol + 1), "Form Feed Character (\\xc)");
        D.CancelBtn->Click();
      });
}

TEST_F(DlgTextRuleItemsTest, GrammarItemsOfEveryKind)
{
  struct TCase {
    const char* Name;
    TTextGrammarItemDialog::TCategory Category;
    std::function<void(TTextGrammarItemDialog&)> Fill;  // leaves OK disabled, then enables it
    std::function<void(const TTextGrammarItem&)> Expect;
  };
  const TCase cases[] = {
      {"basic", TTextGrammarItemDialog::catBasic,
       [](TTextGrammarItemDialog& D) {
         EXPECT_FALSE(D.OkBtn->Enabled());
         Type(D.BasicEdit, "TODO");
       },
       [](const TTextGrammarItem& I) {
         const auto& b = dynamic_cast<const TBasicTextGrammarItem&>(I);
         EXPECT_EQ(b.Str(), "TODO");
         EXPECT_TRUE(b.CaseSensitive());
       }},
      {"delimited to end of line", TTextGrammarItemDialog::catDelimited,
       [](TTextGrammarItemDialog& D) {
         Type(D.DelimitedEdit, "//");
         // An opening text alone is not enough; stopping at the end of the line supplies the
         // missing end.
         EXPECT_FALSE(D.OkBtn->Enabled());
         Check(D.DelimitedStopEOLEdit, true);
         D.EnableControls();
       },
       [](const TTextGrammarItem& I) {
         const auto& d = dynamic_cast<const TDelimitedTextGrammarItem&>(I);
         EXPECT_EQ(d.Str(), "//");
         EXPECT_TRUE(d.StopEOL());
         EXPECT_EQ(d.Escape(), 0);
       }},
      {"list", TTextGrammarItemDialog::catList,
       [](TTextGrammarItemDialog& D) {
         // Blank lines do not count as items, so OK stays disabled.
         D.ListItemsEdit->Lines().SetText("\n\n");
         D.EnableControls();
         EXPECT_FALSE(D.OkBtn->Enabled());
         D.ListItemsEdit->Lines().SetText("if\nelse\n");
         D.EnableControls();
       },
       [](const TTextGrammarItem& I) {
         const auto& l = dynamic_cast<const TListTextGrammarItem&>(I);
         ASSERT_GE(l.ItemList().Count(), 2);
         EXPECT_EQ(l.ItemList().Strings(0), "if");
         EXPECT_EQ(l.ItemList().Strings(1), "else");
       }},
      {"columns to the end of the line", TTextGrammarItemDialog::catColumns,
       [](TTextGrammarItemDialog& D) {
         // Start 7 with stop 3 is refused. Once the range runs to the end of the line the stop box
         // is disabled and its 3 is ignored: the item stores StopCol 0.
         D.ColumnsEdit->SetIntValue(7);
         D.ColumnsStopEdit->SetIntValue(3);
         D.EnableControls();
         EXPECT_FALSE(D.OkBtn->Enabled());  // the end before the start
         Check(D.ColumnsStopEOLEdit, true);
         D.EnableControls();
         EXPECT_FALSE(D.ColumnsStopEdit->Enabled());
       },
       [](const TTextGrammarItem& I) {
         const auto& c = dynamic_cast<const TColumnTextGrammarItem&>(I);
         EXPECT_EQ(c.Col(), 7);
         EXPECT_EQ(c.StopCol(), 0);
       }},
      {"lines after line 1", TTextGrammarItemDialog::catLines,
       [](TTextGrammarItemDialog& D) {
         EXPECT_FALSE(D.OkBtn->Enabled());
         Check(D.LinesItem1Edit, true);
         D.LinesCountEdit->SetIntValue(3);
         D.EnableControls();
       },
       [](const TTextGrammarItem& I) {
         const auto& l = dynamic_cast<const TLinesTextGrammarItem&>(I);
         EXPECT_TRUE(l.Item1());
         EXPECT_EQ(l.Count(), 3);
       }},
  };
  // Taken before the loop, because each accepted dialog adds to the shared elements.
  const int builtIn = GetSyntaxElements().GetCount();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTextGrammar grammar;
    grammar.Add(&TBasicTextGrammarItem::ClassRec);  // rewritten in the dialog's kind
    // Doubles as the completion signal: it stays empty until the callback has run, whichever value
    // is reported.
    std::optional<bool> caseSig;
    TDvSessionAnswers answers;
    answers.Add("TTextGrammarItemDialog", mrNone, [&](TCustomForm& W) {
      auto& d = dynamic_cast<TTextGrammarItemDialog&>(W);
      // The suggested name is compared with a fresh NameUnique() on each pass, since the element
      // accepted in the previous pass has already used up its name.
      EXPECT_EQ(d.ElementEdit->Text(), GetSyntaxElements().NameUnique());
      d.SetCategory(c.Category);
      for (int k = 0; k < 5; ++k) EXPECT_EQ(d.CategoryPanels[static_cast<std::size_t>(k)]->Visible(), k == c.Category);
      c.Fill(d);
      EXPECT_TRUE(d.OkBtn->Enabled());
      Shots(d, std::string("grammar-item-") + std::to_string(static_cast<int>(c.Category)));
      // The dialog was opened with true, so the false reported back must come from this box.
      d.ElementCaseSigEdit->SetChecked(false);
      d.OkBtn->Click();
    });
    bool ok = false;
    TTextGrammarItemDialog::ShowModalAsyncEx(nullptr, grammar, -1, 0, true, [&](bool Ok, bool CaseSig) {
      ok = Ok;
      caseSig = CaseSig;
    });
    ASSERT_TRUE(FvUntil([&] { return caseSig.has_value(); }));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(*caseSig);
    // The target index already held an item, so the count stays 1: the basic item was replaced,
    // not joined by a second one.
    ASSERT_EQ(grammar.Count(), 1);
    c.Expect(*grammar.GetItems(0));
  }
  // Each new name made a new element, which the next dialog lists.
  EXPECT_EQ(GetSyntaxElements().GetCount(), builtIn + 5);
  TTextGrammar grammar;
  Run<TTextGrammarItemDialog>(
      [&](const TVtModalDoneProc& Done) {
        TTextGrammarItemDialog::ShowModalAsyncEx(nullptr, grammar, -1, 0, false, [Done](bool Ok, bool CaseSig) {
          EXPECT_FALSE(CaseSig);  // Cancel still reports the box
          Done(Ok);
        });
      },
      [&](TTextGrammarItemDialog& D) {
        EXPECT_EQ(D.ElementEdit->Items().Count(), builtIn + 5);
        // Indexes below builtIn are the elements that existed before, so this is the first one the
        // loop created.
        EXPECT_EQ(D.ElementEdit->Items().Strings(builtIn), "New Element");
        D.CancelBtn->Click();
      });
  EXPECT_EQ(grammar.Count(), 0);
}

TEST_F(DlgTextRuleItemsTest, APlainClosingTextAfterAnEscapeIsOneCharacterUntilTheRestrictionEnds)
{
  TTextGrammar grammar;
  grammar.Add(&TDelimitedTextGrammarItem::ClassRec);
  // The reference is read again after the dialog closes, so the test relies on an edit that keeps
  // the kind leaving this same object in the list.
  auto& item = static_cast<TDelimitedTextGrammarItem&>(*grammar.GetItems(0));
  item.SetElement(GetSyntaxElements().NameToElement(GetSyntaxElements().GetName(1)));
  item.SetStr("<!--");
  item.SetStopStr("-->");
  item.SetIsRegExp(true);
  Run<TTextGrammarItemDialog>(
      [&](const TVtModalDoneProc& Done) {
        TTextGrammarItemDialog::ShowModalAsyncEx(nullptr, grammar, 0, 0, true, [Done](bool Ok, bool) { Done(Ok); });
      },
      [&](TTextGrammarItemDialog& D) {
        EXPECT_EQ(D.Category(), TTextGrammarItemDialog::catDelimited);
        EXPECT_EQ(D.DelimitedStopEdit->Text(), "-->");
        // An escape character applies only to plain text, so its box is disabled while the item is
        // an expression.
        EXPECT_FALSE(D.DelimitedEscapeEdit->Enabled());
        Check(D.DelimitedIsRegExpEdit, false);
        D.EnableControls();
        Type(D.DelimitedEscapeEdit, "\\");
        D.EnableControls();
        // Plain text with an escape allows a one-character closing text, so "-->" is cut to its
        // first character.
        EXPECT_EQ(D.DelimitedStopEdit->Text(), "-");
        // Back to expressions: the whole closing text again.
        Check(D.DelimitedIsRegExpEdit, true);
        D.EnableControls();
        // The cut must not lose the original: the dialog has to remember "-->" to bring it back
        // here.
        EXPECT_EQ(D.DelimitedStopEdit->Text(), "-->");
        Check(D.DelimitedIsRegExpEdit, false);
        D.EnableControls();
        D.OkBtn->Click();
      });
  EXPECT_EQ(item.StopStr(), "-");
  EXPECT_EQ(item.Escape(), u'\\');
  EXPECT_FALSE(item.IsRegExp());
}

TEST_F(DlgTextRuleItemsTest, AGrammarExpressionThatDoesNotCompileKeepsTheDialogOpen)
{
  TTextGrammar grammar;
  TDvSessionAnswers answers;
  std::optional<bool> answer;
  bool stillOpen = false;
  answers.Add("TTextGrammarItemDialog", mrNone, [&](TCustomForm& W) {
    auto& d = dynamic_cast<TTextGrammarItemDialog&>(W);
    d.SetCategory(TTextGrammarItemDialog::catList);
    // One good line and one with an open group: a single bad line is enough to refuse the whole
    // list.
    d.ListItemsEdit->Lines().SetText("ok\n(broken\n");
    Check(d.ListIsRegExpEdit, true);
    d.EnableControls();
    d.OkBtn->Click();
    LclQueueCall(&W, [&d, &stillOpen] {
      stillOpen = d.Visible() && d.ModalResult() == mrNone;
      d.CancelBtn->Click();
    });
  });
  answers.Add("", mrOK);
  TTextGrammarItemDialog::ShowModalAsyncEx(nullptr, grammar, -1, 0, true, [&](bool Ok, bool) { answer = Ok; });
  ASSERT_TRUE(FvUntil([&] { return answer.has_value(); }));
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(*answer);
  EXPECT_EQ(grammar.Count(), 0);
}

// The design previewer lists the rule dialogs and pages and shows each as
// designed.
TEST_F(DlgTextRuleItemsTest, ThePreviewerShowsEveryRuleDialogAndPage)
{
  for (const char* name : {"TTextGrammarItemDialog", "TTextInsigItemDialog", "TTextWeightItemDialog",
                           "TTextReplacementItemDialog", "TTextFormatConversionFrame", "TTextFormatGrammarFrame",
                           "TTextFormatMiscFrame", "TTextSessionImportanceFrame", "TTextSessionAlignmentFrame",
                           "TTextSessionReplacementsFrame"}) {
    SCOPED_TRACE(name);
    const TDvDfmClass* c = DvFindDfmClass(name);
    ASSERT_NE(c, nullptr);
    // A class entry without MakeForm is a frame and is built through MakeFrame instead; both
    // results are owned here through TComponent.
    std::unique_ptr<TComponent> dummy(c->MakeForm ? static_cast<TComponent*>(c->MakeForm(nullptr))
                                                  : static_cast<TComponent*>(c->MakeFrame(nullptr)));
    ASSERT_NE(dummy, nullptr);
    // typeid on a reference to the object gives the class actually made, not TComponent, so the
    // comparison checks what the factory built.
    const TComponent& made = *dummy;
    EXPECT_EQ(VtClassName(typeid(made)), name);
  }
}
