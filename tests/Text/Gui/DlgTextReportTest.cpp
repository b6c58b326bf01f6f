// The text report dialog on a real text comparison in a compare view,
// opened through the view's Report command and answered from the test
// queue: its controls against the report state, the files it saves (a
// patch GNU patch applies, CSV counts, XML xmllint reads), printing to a
// PDF-output QPrinter read back with poppler's tools, page setup, the
// preview, the clipboard and the browser hand-off; the information dialogs.
#include "DlgReportPreview.h"
#include "DlgReportSetup.h"
#include "DlgTextInfo.h"
#include "DlgTextReport.h"
#include "DvPdfPrinter.h"
#include "DvPrintSupport.h"
#include "DvPrintTestSupport.h"
#include "DvStdDialogs.h"
#include "Lcl/LclTestSupport.h"
#include "TextReport.h"
#include "TextSessionState.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "ViewTextTestSupport.h"
#include "VtClipboard.h"
#include "VtFileAPIShell.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QUrl>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Whether Tool runs from the path.
bool HaveTool(const char* Tool) { return std::system((std::string("command -v ") + Tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a command line of fixed words and quoted test paths; its exit status.
int RunTool(const std::string& Command) { return std::system((Command + " >/dev/null 2>&1").c_str()); }

// Both ends are included: Lines(1, 3, "same ") gives "same 1\nsame 2\nsame 3\n". If First is above
// Last the result is empty.
std::string Lines(int First, int Last, const std::string& Prefix)
{
  std::string text;
  for (int i = First; i <= Last; ++i) text += Prefix + std::to_string(i) + "\n";
  return text;
}

// Loads two files into a compare view and drives its report dialog. The dialogs are answered from
// a queue, so a test first adds an answer, then runs the command that opens the dialog, and then
// processes events until a flag or a file shows that the answer ran.
class DlgTextReportTest : public ViewTextTest {
protected:
  // The pair compared: a few differences among same lines.
  DlgTextReportTest()
      : DlgTextReportTest("alpha\nbeta one\ngamma\nonly left\ndelta\n" + Lines(1, 20, "same ") + "tail\n",
                          "alpha\nbeta two\ngamma\ndelta\n" + Lines(1, 20, "same ") + "tail\nonly right\n")
  {}
  // The files have to be written before LoadText reads them. Derived fixtures pass their own texts
  // here; the default constructor delegates with the small pair.
  DlgTextReportTest(const std::string& LeftText, const std::string& RightText)
  {
    DvRegisterReportPrintSupport(true);
    Left = Files.File("left.txt");
    Right = Files.File("right.txt");
    WriteTestFile(Left, LeftText);
    WriteTestFile(Right, RightText);
    View = NewTextView<TTextCompareView>();
    LoadText(View, {{fsLeft, Left}, {fsRight, Right}});
    VtSetClipboardHandler([this](const std::string& Text) { Clipboard = Text; });
  }
  ~DlgTextReportTest() override
  {
    // The handler captures this, so it must be taken out before the fixture's members are
    // destroyed.
    VtSetClipboardHandler({});
    DvSetReportPrintSupport(nullptr);
  }

  // Opens the view's report dialog and runs Action in its session; the
  // dialog then closes unless Action closed it.
  void WithDialog(const std::function<void(TTextReportDialog&)>& Action, bool Close = true)
  {
    bool ran = false;
    // The lambda refers to Action and to the local flag ran, which is why this method waits for
    // ran before it returns.
    Answers.Add("TTextReportDialog", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTextReportDialog&>(W);
      Action(dialog);
      // An action that has already ended the dialog, for instance through Save, leaves a result
      // other than mrNone, and Close is then not pressed on top of it. Pass Close as false when
      // the action starts something that ends the dialog later.
      if (Close && dialog.ModalResult() == mrNone) dialog.CloseBtn->Click();
      ran = true;
    });
    RunHandler(View, "Report");
    EXPECT_TRUE(FvUntil([&] { return ran; }));
    // The flag is set inside the dialog's session, so pending events are processed once more
    // before the caller goes on.
    FvProcess();
  }

  static void ChooseLayout(TTextReportDialog& D, int Layout)
  {
    D.LayoutListBox->SetItemIndex(Layout);
    // The change handler is called by hand after the index is set, so that the controls follow the
    // new layout before a test looks at them.
    D.SomethingChangedClick(nullptr);
  }
  static void ChooseOutput(TTextReportDialog& D, TOutputFormat Output)
  {
    (Output == ofPrinter ? D.PrintEdit : Output == ofHTML ? D.HTMLEdit : D.PlainTextEdit)->ClickChecked(true);
  }

  // Saves the report of Layout as plain text (or Output) to Target through
  // Save As and waits for the file.
  void SaveThroughDialog(int Layout, const std::string& Target, TOutputFormat Output = ofPlainText,
                         const std::function<void(TTextReportDialog&)>& Options = {})
  {
    // The wait below ends as soon as Target exists. A file left by an earlier save to the same
    // path would end it at once, and the test would read the old report.
    std::filesystem::remove(Target);
    WithDialog(
        [&](TTextReportDialog& D) {
          ChooseLayout(D, Layout);
          ChooseOutput(D, Output);
          if (Options) Options(D);
          // Queued before the click, because the click is what brings up the panel.
          AnswerSavePanel(Target);
          D.SaveBtn->Click();
        },
        false);
    // On failure the message lists the sessions the queue has seen, which helps to tell a dialog
    // that did not open from a file that was not written.
    EXPECT_TRUE(FvUntil([&] { return std::filesystem::exists(Target); })) << Target << " " << ::testing::PrintToString(Answers.Sessions);
    FvProcess();
  }

  // The save panel's answer: Target chosen.
  void AnswerSavePanel(const std::string& Target)
  {
    // Target is captured by value: the lambda runs later, when the caller's string may be gone.
    Answers.AddDialog("TDvSaveDialog", [Target](QDialog& Dialog) {
      // Typed over the proposed name, as the user would.
      if (auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        name->setText(QString::fromStdString(Target));
      static_cast<QFileDialog&>(Dialog).selectFile(QString::fromStdString(Target));
      Dialog.accept();
    });
  }

  // Reads the stored state afresh on each call, so it shows what was saved and not what a dialog
  // still holds in memory. The previous object is replaced, which makes a reference from an
  // earlier call invalid.
  TTextReportState& SavedState()
  {
    Saved = std::make_unique<TTextReportState>();
    Saved->Load();
    return *Saved;
  }

  TDvSessionAnswers Answers;
  std::string Left, Right;
  TCountedTextView<TTextCompareView>* View = nullptr;
  // Filled by the handler set in the constructor; empty means that nothing has been copied yet.
  std::string Clipboard;
  std::unique_ptr<TTextReportState> Saved;
};

// ---------------------------------------------------------------------------
// The controls and the state

TEST_F(DlgTextReportTest, ControlsRoundTripThroughTheStateFile)
{
  // The first dialog sets values away from one another's defaults and applies them, the state is
  // then loaded from storage, and a second dialog must show the same values.
  WithDialog([](TTextReportDialog& D) {
    EXPECT_EQ(D.Caption(), "Text Compare Report");
    EXPECT_EQ(D.LayoutListBox->Items().Count(), 6);
    EXPECT_EQ(D.LayoutListBox->Items().Strings(5), "XML Dump");
    ChooseLayout(D, layoutInterleaved);
    D.InsigIgnoredEdit->ClickChecked(true);
    D.RightIsSrcEdit->ClickChecked(true);
    D.ShowContextEdit->ClickChecked(true);
    D.PatchUnifiedEdit->ClickChecked(true);
    ChooseOutput(D, ofHTML);
    // The enum value serves as the list index, so the HTML list has to keep its entries in the
    // order of the style kinds.
    D.HTMLStyleKindEdit->ChangeItemIndex(skExternalCustom);
    D.HTMLStyleURLEdit->ChangeText("https://example.invalid/r.css");
    D.HTMLWrapEdit->ClickChecked(false);
    D.PrintWrapWordEdit->ClickChecked(true);
    D.TitleEdit->ChangeText("Quarterly <b>numbers</b>");
    // Apply is the step under test: WithDialog afterwards leaves through Close, without saving or
    // printing a report.
    D.Apply();
    // Not stored for a session's report: the session's own option.
    EXPECT_TRUE(D.Report()->State().InsigIgnored());
  });
  TTextReportState& state = SavedState();
  EXPECT_EQ(state.GetLayout(), layoutInterleaved);
  EXPECT_TRUE(state.RightIsSrc());
  // Choosing the right side as source must have left the other one off, as the two exclude each
  // other.
  EXPECT_FALSE(state.LeftIsSrc());
  EXPECT_EQ(state.PatchKind(), patchUnified);
  EXPECT_EQ(state.OutputFormat(), ofHTML);
  EXPECT_EQ(state.StyleKind(), skExternalCustom);
  EXPECT_EQ(state.StyleURL(), "https://example.invalid/r.css");
  EXPECT_FALSE(state.HTMLWrap());
  EXPECT_EQ(state.Title(), "Quarterly <b>numbers</b>");

  // The next dialog shows them again; the title as plain text.
  WithDialog([](TTextReportDialog& D) {
    EXPECT_EQ(D.LayoutListBox->ItemIndex(), layoutInterleaved);
    EXPECT_TRUE(D.RightIsSrcEdit->Checked());
    EXPECT_TRUE(D.PatchUnifiedEdit->Checked());
    EXPECT_TRUE(D.HTMLEdit->Checked());
    EXPECT_EQ(D.HTMLStyleKindEdit->ItemIndex(), skExternalCustom);
    EXPECT_TRUE(D.HTMLStyleURLEdit->Enabled());
    EXPECT_FALSE(D.HTMLWrapEdit->Checked());
    EXPECT_EQ(D.TitleEdit->Text(), "Quarterly <b>numbers</b>");
    // The printer's list has no custom kind: it shows colour, and applying
    // with the printer stores colour over the custom kind.
    EXPECT_EQ(D.PrintStyleKindEdit->ItemIndex(), 0);
    ChooseOutput(D, ofPrinter);
    D.Apply();
  });
  // Both outputs share one stored style kind, so applying with the printer chosen turns
  // skExternalCustom into skEmbeddedColor for HTML as well.
  EXPECT_EQ(SavedState().StyleKind(), skEmbeddedColor);
}

TEST_F(DlgTextReportTest, ControlsShownPerLayoutAndOutput)
{
  // One row per layout, with the option groups it should show. Nums stands for the side-by-side
  // options, while Styles covers the style panels of both the printer and HTML pages.
  struct TCase {
    int Layout;
    bool Insig, Filter, Nums, Interleaved, Patch, Styles;
  };
  const TCase cases[] = {
      {layoutSideBySide, true, true, true, false, false, true},
      {layoutSummary, true, false, false, false, false, false},
      {layoutInterleaved, true, true, false, true, false, true},
      {layoutPatch, true, false, false, false, true, false},
      {layoutStats, false, false, false, false, false, false},
      {layoutXML, true, true, false, false, false, false},
  };
  WithDialog([&](TTextReportDialog& D) {
    // No selection: no "Just selection", and "Ignore unimportant" at the top.
    EXPECT_EQ(D.SelOnlyEdit, nullptr);
    EXPECT_EQ(D.InsigIgnoredEdit->Top(), 0);
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Layout);
      ChooseLayout(D, c.Layout);
      EXPECT_EQ(D.InsigIgnoredEdit->Visible(), c.Insig);
      EXPECT_EQ(D.DisplayFilterPanel->Visible(), c.Filter);
      // A control can keep its own Visible flag while the panel around it is hidden, so control
      // and container are checked together here and in the checks like it below.
      EXPECT_EQ(D.IncludeNumsEdit->Visible() && D.SideBySidePanel->Visible(), c.Nums);
      EXPECT_EQ(D.InterleavedPanel->Visible() && D.LayoutPanelView->Visible(), c.Interleaved);
      EXPECT_EQ(D.PatchPanel->Visible() && D.LayoutPanelView->Visible(), c.Patch);
      EXPECT_EQ(D.PrintStyleKindPanel->Visible(), c.Styles);
      EXPECT_EQ(D.HTMLStylePanel->Visible(), c.Styles);
      EXPECT_TRUE(D.PrintWrapModePanel->Visible());
      // Without the highlighting the wrap options move to the top.
      EXPECT_EQ(D.PrintWrapModePanel->Top(), c.Styles ? D.PrintStyleKindPanel->Height() : 0);
      // The expected position is the height of the panel above, or 0 when that panel is hidden. A
      // gap left by a hidden style panel would fail here.
      EXPECT_EQ(D.HTMLWrapEdit->Top(), c.Styles ? D.HTMLStylePanel->Height() : 0);
    }
    // The loop above ended on the XML layout; the output checks start again from side by side.
    ChooseLayout(D, layoutSideBySide);
    struct TOutput {
      TOutputFormat Output;
      bool Print, HTML, Browser;
    };
    for (const TOutput o : {TOutput{ofPrinter, true, false, false}, TOutput{ofHTML, false, true, true},
                            TOutput{ofPlainText, false, false, false}}) {
      SCOPED_TRACE(o.Output);
      ChooseOutput(D, o.Output);
      EXPECT_EQ(D.PrintPanel->Visible() && D.OutputPanelView->Visible(), o.Print);
      EXPECT_EQ(D.HTMLPanel->Visible() && D.OutputPanelView->Visible(), o.HTML);
      // The print and file button groups take turns: exactly one of them shows for each output.
      EXPECT_EQ(D.BtnPrintPanel->Visible(), o.Output == ofPrinter);
      EXPECT_EQ(D.BtnFilePanel->Visible(), o.Output != ofPrinter);
      EXPECT_EQ(D.WebBrowserBtn->Visible(), o.Browser);
    }
    // The strike-out sides exclude each other.
    ChooseLayout(D, layoutInterleaved);
    // Both directions are tried: right clears left, and then left clears right.
    D.LeftIsSrcEdit->ClickChecked(true);
    D.RightIsSrcEdit->ClickChecked(true);
    EXPECT_FALSE(D.LeftIsSrcEdit->Checked());
    D.LeftIsSrcEdit->ClickChecked(true);
    EXPECT_FALSE(D.RightIsSrcEdit->Checked());
  });
}

TEST_F(DlgTextReportTest, JustSelectionReportsTheSelectedRowsOnly)
{
  TTextEditor* editor = View->GetCurEditor();
  ASSERT_NE(editor, nullptr);
  // The selection must exist before the dialog opens, because without one the dialog has no
  // SelOnlyEdit at all. Rows 0 and 1 are the "alpha" and "beta" rows, so "gamma" in row 2 is the
  // first that must be missing from the report.
  editor->CmdSelectLines(0, 1, false);
  FvProcess();
  const std::string plain = Files.File("selection.txt");
  SaveThroughDialog(layoutSideBySide, plain, ofPlainText, [](TTextReportDialog& D) {
    // A failed ASSERT leaves just this lambda, which protects the uses of the pointer below; the
    // save itself still goes on.
    ASSERT_NE(D.SelOnlyEdit, nullptr);
    // The option sits above "Ignore unimportant".
    EXPECT_LT(D.SelOnlyEdit->Top(), D.InsigIgnoredEdit->Top());
    D.SelOnlyEdit->ClickChecked(true);
  });
  const std::string text = ReadAll(plain);
  EXPECT_NE(text.find("alpha"), std::string::npos);
  EXPECT_NE(text.find("beta one"), std::string::npos);
  EXPECT_EQ(text.find("gamma"), std::string::npos);
  EXPECT_EQ(text.find("only left"), std::string::npos);
}

TEST_F(DlgTextReportTest, SaveNamesAndFiltersPerLayoutAndOutput)
{
  struct TCase {
    int Layout;
    TOutputFormat Output;
    const char *Ext, *Name, *Filter;
  };
  // HTML output wins over the layout, as the patch layout shows with "html". In plain text, the
  // patch, statistics and XML layouts have their own extensions and the others use "txt".
  const TCase cases[] = {
      {layoutSideBySide, ofHTML, "html", "Report.html", "HTML files|*.html"},
      {layoutSideBySide, ofPlainText, "txt", "Report.txt", "Text files|*.txt"},
      {layoutPatch, ofPlainText, "patch", "Report.patch", "Patch files|*.patch"},
      {layoutPatch, ofHTML, "html", "Report.html", "HTML files|*.html"},
      {layoutStats, ofPlainText, "csv", "Report.csv", "CSV files|*.csv"},
      {layoutXML, ofPlainText, "xml", "Report.xml", "XML files|*.xml"},
      {layoutSummary, ofPlainText, "txt", "Report.txt", "Text files|*.txt"},
  };
  WithDialog([&](TTextReportDialog& D) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.Name);
      ChooseLayout(D, c.Layout);
      ChooseOutput(D, c.Output);
      // The choice has to be applied first, so that the save settings asked for next belong to
      // this row and not to the previous one.
      D.Apply();
      const TReportSaveDialogInit init = D.SaveDialogInit();
      EXPECT_EQ(init.DefaultExt, c.Ext);
      EXPECT_EQ(init.FileName, c.Name);
      EXPECT_EQ(init.Filter, c.Filter);
    }
  });
}

TEST_F(DlgTextReportTest, ACustomDisplayFilterIsAFifthEntryKeptByApply)
{
  const TFileShowConditions custom{showNoMod, showLeftMod};
  // Set on the session before the dialog opens, since the list of filters is checked as the dialog
  // first shows it.
  View->GetSession()->GetState().SetDisplayFilter(custom);
  WithDialog([&](TTextReportDialog& D) {
    ASSERT_EQ(D.DisplayFilterEdit->Items().Count(), 5);
    EXPECT_EQ(D.DisplayFilterEdit->Items().Strings(4), "[Same, Left Orphans]");
    // The custom entry comes after the four favourites, at index 4, and is preselected.
    EXPECT_EQ(D.DisplayFilterEdit->ItemIndex(), 4);
    // Applying without touching the list must give back the same set and not fall back to one of
    // the favourites.
    D.Apply();
    EXPECT_EQ(static_cast<TTextReportState&>(D.Report()->State()).DisplayFilter(), custom);
    // Picking a favourite replaces the custom set: index 1 stands for the favDiff conditions.
    D.DisplayFilterEdit->ChangeItemIndex(1);
    D.Apply();
    EXPECT_EQ(static_cast<TTextReportState&>(D.Report()->State()).DisplayFilter(),
              FileCompareFavShowConditions[favDiff]);
  });
  // A favourite shows four entries.
  View->GetSession()->GetState().SetDisplayFilter(FileCompareFavShowConditions[favSame]);
  WithDialog([](TTextReportDialog& D) { EXPECT_EQ(D.DisplayFilterEdit->Items().Count(), 4); });
}

// ---------------------------------------------------------------------------
// Files written through the dialog

TEST_F(DlgTextReportTest, PatchesInEachStyleTurnTheLeftFileIntoTheRight)
{
  if (!HaveTool("patch")) GTEST_SKIP() << "GNU patch is not installed";
  struct TCase {
    const char* Name;
    // A pointer to member names the radio button before any dialog exists; the lambda below binds
    // it to the open dialog with D.*c.Style.
    TUiRadioButton* TTextReportDialog::*Style;
  };
  const TCase cases[] = {{"normal", &TTextReportDialog::PatchNormalEdit},
                         {"context", &TTextReportDialog::PatchContextEdit},
                         {"unified", &TTextReportDialog::PatchUnifiedEdit}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string patch = Files.File(std::string(c.Name) + ".patch");
    SaveThroughDialog(layoutPatch, patch, ofPlainText, [&](TTextReportDialog& D) { (D.*c.Style)->ClickChecked(true); });
    const std::string copy = Files.File(std::string("copy-") + c.Name + ".txt");
    // The patch tool changes its file in place. A fresh copy per style keeps Left intact, so each
    // patch starts from the text it was made from.
    std::filesystem::copy_file(Left, copy, std::filesystem::copy_options::overwrite_existing);
    // An exit status of 0 means that every hunk applied, but not that the result is right, so the
    // patched copy is also compared with the right file.
    EXPECT_EQ(RunTool("patch '" + copy + "' '" + patch + "'"), 0) << ReadAll(patch);
    EXPECT_EQ(ReadAll(copy), ReadAll(Right));
  }
}

TEST_F(DlgTextReportTest, StatisticsCsvCountsAgreeWithTheInfoDialog)
{
  const std::string csv = Files.File("stats.csv");
  SaveThroughDialog(layoutStats, csv);
  const std::string text = ReadAll(csv);
  const std::size_t header = text.find('\n');
  ASSERT_NE(header, std::string::npos);
  // The 33 characters cover the first three column names with their commas: 11 + 12 + 10. This
  // fixes the meaning of indexes 0 to 2 below.
  EXPECT_EQ(text.substr(0, header).substr(0, 33), "SourceFile,CompareFile,IOriginal,");
  std::vector<std::string> values;
  std::string row = text.substr(header + 1);
  row = row.substr(0, row.find('\n'));
  // Splits at each comma. For "a,b" the first pass stores "a" and moves to index 2; the second
  // finds no comma, stores the rest, "b", and stops. Quoted commas are not treated specially, so
  // the paths must not contain any.
  for (std::size_t at = 0;;) {
    const std::size_t comma = row.find(',', at);
    values.push_back(row.substr(at, comma - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  // Guards the indexes up to 5 used at the end.
  ASSERT_GE(values.size(), 6u);

  std::string info;
  // The same comparison is now counted by the Info command, so the two sets of numbers can be held
  // against each other.
  Answers.Add("TTextInfoDialog", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TTextInfoDialog&>(W);
    info = dialog.Memo->Text();
    LclTestShot(*dialog.Widget(), "text-info-dialog");
    dialog.CloseBtn->Click();
  });
  RunHandler(View, "Info");
  EXPECT_TRUE(FvUntil([&] { return !info.empty(); }));
  // One changed line, one left and one right orphan; 23 lines the same.
  EXPECT_EQ(info, "24 same line(s)\n1 important left orphan line(s)\n1 important right orphan line(s)\n"
                  "1 important difference line(s)\n\n3 difference section(s)");
  EXPECT_EQ(values[3], "1");  // IAdded: the right orphan
  EXPECT_EQ(values[4], "1");  // IDeleted: the left orphan
  EXPECT_EQ(values[5], "1");  // IChanged
  // The left file has 26 lines: 24 that match ("alpha", "gamma", "delta", the 20 "same" lines and
  // "tail"), one changed and one orphan.
  EXPECT_EQ(values[2], "26");  // IOriginal: every left line
}

TEST_F(DlgTextReportTest, XmlDumpPassesXmllint)
{
  if (!HaveTool("xmllint")) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
  const std::string xml = Files.File("report.xml");
  SaveThroughDialog(layoutXML, xml);
  EXPECT_NE(ReadAll(xml).find("<dvreport created="), std::string::npos);
  // With --noout the tool just parses the file, and its exit status is nonzero if the XML is not
  // well-formed.
  EXPECT_EQ(RunTool("xmllint --noout '" + xml + "'"), 0) << ReadAll(xml);
}

TEST_F(DlgTextReportTest, SideBySideHtmlAndTextAreWrittenAndShowContextAddsContextRows)
{
  const std::string html = Files.File("report.html");
  SaveThroughDialog(layoutSideBySide, html, ofHTML);
  const std::string page = ReadAll(html);
  EXPECT_NE(page.find("<html"), std::string::npos);
  // Single words are searched for, so markup between the words of a line does not matter.
  EXPECT_NE(page.find("only"), std::string::npos);
  EXPECT_NE(page.find("right"), std::string::npos);

  // Differences only: the far same rows are left out.
  const std::string plain = Files.File("report.txt");
  SaveThroughDialog(layoutSideBySide, plain, ofPlainText,
                    [](TTextReportDialog& D) { D.DisplayFilterEdit->ChangeItemIndex(favDiff); });
  const std::string without = ReadAll(plain);
  EXPECT_NE(without.find("only left"), std::string::npos);
  // The line break keeps "same 1" from also matching "same 10" to "same 19".
  EXPECT_EQ(without.find("same 1\n"), std::string::npos);
  EXPECT_EQ(without.find("same 20"), std::string::npos);

  // The view's Show Context reaches the dialog and adds the rows around.
  RunHandler(View, "ShowContext");
  FvProcess();
  // Checks that the command reached the session first; otherwise a failure in the dialog below
  // would be hard to place.
  ASSERT_TRUE(dynamic_cast<TTextSessionState&>(View->GetSession()->GetState()).ShowContext());
  // The same target is used again, which works because SaveThroughDialog deletes the old file
  // before it waits.
  SaveThroughDialog(layoutSideBySide, plain, ofPlainText, [](TTextReportDialog& D) {
    EXPECT_TRUE(D.ShowContextEdit->Checked());
    D.DisplayFilterEdit->ChangeItemIndex(favDiff);
  });
  const std::string with = ReadAll(plain);
  EXPECT_NE(with.find("same 1"), std::string::npos);
  EXPECT_NE(with.find("same 20"), std::string::npos);
  // "same 1" is two rows after the left orphan and "same 20" two rows before the right one, so
  // context reaches both. "same 10" is far from any difference and must stay out.
  EXPECT_EQ(with.find("same 10"), std::string::npos);
}

TEST_F(DlgTextReportTest, AFailedSaveShowsItsErrorAndLeavesTheOldFile)
{
  const std::string target = Files.File("kept.txt");
  WriteTestFile(target, "old report\n");
  // Files may not grow past 16 bytes: the report's new file fails half-way.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
  // the write fails with an error that the program can report.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
  // without special rights.
  small.rlim_cur = 16;
  // Puts limit and signal back on every way out, including a failed ASSERT. Both belong to the
  // whole process and would disturb the tests that follow.
  const auto restore = VtOnScopeExit([&] {
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
  });
  bool told = false;
  WithDialog(
      [&](TTextReportDialog& D) {
        ChooseOutput(D, ofPlainText);
        // The options are stored by now; the limit holds from the panel on.
        Answers.AddDialog("TDvSaveDialog", [&](QDialog& Dialog) {
          if (auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QString::fromStdString(target));
          // The replace question is the panel's own, answered yes.
          static_cast<QFileDialog&>(Dialog).setOption(QFileDialog::DontConfirmOverwrite);
          // Set at the last moment, just before the panel is accepted, because the limit applies
          // to every file the process writes, the stored options included.
          EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
          Dialog.accept();
        });
        // Answers the message box that should follow the failed save. It is queued before the
        // click, like the panel's answer.
        Answers.AddDialog("", [&](QDialog& Dialog) {
          EXPECT_EQ(static_cast<QMessageBox&>(Dialog).text().toStdString(), "Action could not be completed.");
          told = true;
          Dialog.reject();
        });
        D.SaveBtn->Click();
      },
      false);
  EXPECT_TRUE(FvUntil([&] { return told; }));
  FvProcess();
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The limit has been lifted by now. The old text being complete shows that the report was not
  // written straight over the target.
  EXPECT_EQ(ReadAll(target), "old report\n");
  // Nothing of the failed file is left beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Files.Path()))
    if (entry.path().filename().string().find("kept") != std::string::npos) ++files;
  // The one match is the target itself; a temporary file named after it would raise the count to
  // 2.
  EXPECT_EQ(files, 1);
}

TEST_F(DlgTextReportTest, CopyToClipboardGivesThePlainTextRendering)
{
  const std::string plain = Files.File("clip.txt");
  // This file is the reference for the clipboard text. The dialog below does not choose a layout,
  // so the comparison relies on it opening with side by side.
  SaveThroughDialog(layoutSideBySide, plain, ofPlainText);
  WithDialog(
      [](TTextReportDialog& D) {
        ChooseOutput(D, ofPlainText);
        D.CopyToClipboardBtn->Click();
        // Copying ends the dialog by itself, which is why WithDialog is told not to press Close.
        EXPECT_EQ(D.ModalResult(), mrOK);
      },
      false);
  EXPECT_TRUE(FvUntil([&] { return !Clipboard.empty(); }));
  // The two renderings may fall in different seconds.
  const std::regex produced("Produced: [^\n]*");
  EXPECT_EQ(std::regex_replace(Clipboard, produced, "Produced: DATE"),
            std::regex_replace(ReadAll(plain), produced, "Produced: DATE"));
}

TEST_F(DlgTextReportTest, ViewInBrowserHandsOverAPrivateFileUrl)
{
  std::vector<std::string> urls;
  // Stands in for the desktop: the URL is recorded and no browser starts. Returning true reports
  // the hand-over as done.
  TVtDesktopHandoffs recorder;
  recorder.OpenInWebBrowser = [&](const std::string& URL) {
    urls.push_back(URL);
    return true;
  };
  const TVtDesktopHandoffs old = VtSetDesktopHandoffs(recorder);
  // The hooks are shared by the whole process, and the recorder refers to the local urls, so it
  // must not stay installed after this test.
  const auto restore = VtOnScopeExit([&] { VtSetDesktopHandoffs(old); });
  WithDialog([&](TTextReportDialog& D) {
    ChooseOutput(D, ofHTML);
    D.WebBrowserBtn->Click();
    // The wait and the file checks run while the dialog is open, because the page goes away with
    // its report.
    EXPECT_TRUE(FvUntil([&] { return !urls.empty(); }));
    // The dialog stays open; the page lives as long as its report.
    EXPECT_EQ(D.ModalResult(), mrNone);
    ASSERT_EQ(urls.size(), 1u);
    const QUrl url(QString::fromStdString(urls[0]));
    EXPECT_TRUE(url.isLocalFile()) << urls[0];
    EXPECT_EQ(url.scheme(), "file");
    struct stat st {};
    ASSERT_EQ(::stat(url.toLocalFile().toStdString().c_str(), &st), 0);
    // Read and write for the owner, nothing for group and others: the page holds the text of the
    // compared files.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadAll(url.toLocalFile().toStdString()).find("<html"), std::string::npos);
  });
}

// ---------------------------------------------------------------------------
// Printing, page setup and the preview

class DlgTextReportPrintTest : public DlgTextReportTest {
protected:
  // Enough rows for several pages.
  DlgTextReportPrintTest()
      : DlgTextReportTest(Lines(1, 400, "row ") + "left end\n", "first right\n" + Lines(1, 400, "row ") + "right end\n")
  {}

  // Prints through Print... with the print dialog answered by Answer.
  void PrintThroughDialog(const std::string& Pdf, const std::function<void(QPrintDialog&)>& Answer = {})
  {
    // As in SaveThroughDialog, an old file would end the wait below too early.
    std::filesystem::remove(Pdf);
    // An empty Answer accepts the print dialog as it stands; otherwise Answer first changes its
    // settings. Returning true confirms the dialog.
    Answers.AddLclDialog("", [Answer](QDialog& Dialog) {
      if (Answer) Answer(static_cast<QPrintDialog&>(Dialog));
      return true;
    });

    WithDialog(
        [&](TTextReportDialog& D) {
          ChooseLayout(D, layoutSideBySide);
          ChooseOutput(D, ofPrinter);
          D.TitleEdit->ChangeText("Printed pair");
          // The printer has to be set up before its output file can be named, and the name has to
          // be set before the click so that the job goes to the PDF.
          D.Report()->PrinterInit(nullptr);
          D.Report()->Printer()->SetOutputFileName(Pdf);
          D.PrintBtn->Click();
        },
        false);
    EXPECT_TRUE(FvUntil([&] { return std::filesystem::exists(Pdf); }));
    FvProcess();
  }
};

TEST_F(DlgTextReportPrintTest, TheQPrinterPagesMatchTheRenderersCount)
{
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  // Declared before the report it owns, so the report is destroyed first.
  TComponent owner(nullptr);
  TDvReport report(&owner, TTextReportState::ClassRec);
  // This test works without the dialog: it sets up report, state and printer by hand and runs the
  // job in its own context, which gives access to the renderer's page count.
  report.Init(View->GetSession());
  auto& state = static_cast<TTextReportState&>(report.State());
  state.SetOutputFormat(ofPrinter);
  state.SetUseTitle("Page count");
  ASSERT_TRUE(report.PrinterInit(&owner));
  ASSERT_NE(dynamic_cast<TQPrinterReportPrinter*>(report.Printer()), nullptr);
  const std::string pdf = Files.File("count.pdf");
  report.Printer()->SetOutputFileName(pdf);
  TJobContext context(nullptr);
  // Printing runs from page 1 with INT_MAX as the last page, so the end of the report decides
  // where it stops.
  TReportJob* job = report.PrintJobCreate(&context, 1, INT_MAX, 1);
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  ASSERT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  // Read after the job has finished, since the count covers completed pages. It is then compared
  // with the pages an outside tool finds in the PDF.
  const std::int32_t pages = report.GetPrintRenderer()->GetCompletedPageCount();
  EXPECT_GT(pages, 3);
  EXPECT_EQ(PdfPageCount(pdf), pages);
  const std::string text = PdfLayoutText(pdf);
  EXPECT_NE(text.find("Page count"), std::string::npos);
  // In the pattern the plus belongs to the space before it: "row 1", one or more spaces, an equals
  // sign, a space and "row 1" again. Both sides must therefore stand on one printed line.
  EXPECT_THAT(text, testing::ContainsRegex("\nrow 1 += row 1\n"));
}

TEST_F(DlgTextReportPrintTest, PrintDialogPagesTwoToThreeGiveTwoPages)
{
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils is not installed";
  const std::string all = Files.File("all.pdf");
  PrintThroughDialog(all);
  // More than three pages are needed, or the range of 2 to 3 below would not leave anything out at
  // the end.
  EXPECT_GT(PdfPageCount(all), 3);
  const std::string text = PdfLayoutText(all);
  EXPECT_NE(text.find("Printed pair"), std::string::npos);
  // pdftotext reads "fi" as its ligature.
  EXPECT_NE(text.find("rst right"), std::string::npos);

  const std::string two = Files.File("two.pdf");
  PrintThroughDialog(two, [](QPrintDialog& D) {
    D.show();
    // The controls are looked up by the object names inside Qt's own print dialog. A name that is
    // not found gives a null pointer, so this depends on the Qt dialog being used.
    D.findChild<QRadioButton*>(QStringLiteral("printRange"))->setChecked(true);
    D.findChild<QSpinBox*>(QStringLiteral("from"))->setValue(2);
    D.findChild<QSpinBox*>(QStringLiteral("to"))->setValue(3);
  });
  EXPECT_EQ(PdfPageCount(two), 2);
  // "first right" is the first line of the right file and is printed on page 1. Its absence shows
  // that the two pages are not simply the first two.
  EXPECT_EQ(PdfLayoutText(two).find("rst right"), std::string::npos);
}

TEST_F(DlgTextReportPrintTest, PageSetupOrientationMarginsAndRefusals)
{
  const QLocale oldLocale;
  // German settings bring millimetres and a decimal comma, so unit conversion and number format
  // are both exercised.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const auto restore = VtOnScopeExit([&] { QLocale::setDefault(oldLocale); });
  TFvShots shots;
  WithDialog([&](TTextReportDialog& D) {
    ChooseOutput(D, ofPrinter);
    D.Apply();
    TDvReport& report = *D.Report();
    // Opens page setup from the report dialog and runs Action in it. Action must press OK or
    // Cancel, as this helper does not. The queued lambda refers to locals, so the helper waits for
    // ran before returning.
    const auto setup = [&](const std::function<void(TReportSetupDialog&)>& Action) {
      bool ran = false;
      Answers.Add("TReportSetupDialog", mrNone, [&](TCustomForm& W) {
        Action(dynamic_cast<TReportSetupDialog&>(W));
        ran = true;
      });
      D.SetupBtn->Click();
      EXPECT_TRUE(FvUntil([&] { return ran; }));
      FvProcess();
    };
    // Metric: 0.5 in shows as 12.7 mm; 25.4 typed stores 1 in. Landscape
    // stays after OK.
    setup([&](TReportSetupDialog& S) {
      EXPECT_TRUE(S.Metric());
      EXPECT_EQ(S.MarginLbl->Caption(), "Margins (mm):");
      EXPECT_NEAR(S.MarginInches(TReportSetupDialog::mLeft), 0.5, 1e-9);
      std::string shown = S.MarginEdits[0]->Text();
      // The box may show "12,7" in this locale; the comma is turned into a point so that one
      // comparison fits both forms.
      std::replace(shown.begin(), shown.end(), ',', '.');
      EXPECT_EQ(shown, "12.7");
      // A single comparison: page breaks are offered disabled.
      ASSERT_NE(S.PageBreaksEdit, nullptr);
      EXPECT_FALSE(S.PageBreaksEdit->Enabled());
      S.MarginEdits[TReportSetupDialog::mTop]->ChangeText("25.4");
      S.LandscapeEdit->ClickChecked(true);
      // The preview rectangle must turn at the click, before OK is pressed.
      EXPECT_GT(S.PageRect().Width(), S.PageRect().Height());
      for (const bool dark : {false, true}) {
        FvSetAppearance(*shots.Images, dark);
        FvProcess(40);
        EXPECT_TRUE(S.Widget()->grab().toImage().save(shots.Folder + "/ReportSetup-landscape" +
                                                      (dark ? "-dark.png" : "-light.png")));
      }
      // The light appearance is put back after the pictures, so the next steps do not run in the
      // dark one.
      FvSetAppearance(*shots.Images, false);
      S.OkBtn->Click();
    });
    // The 25.4 mm typed above divided by 25.4 is 1 inch, the unit in which the state keeps
    // margins.
    EXPECT_NEAR(report.State().GetFloats(TReportState::ipMarginTop), 1.0, 1e-9);
    EXPECT_EQ(report.State().Orientation(), poLandscape);

    // Portrait and Cancel: the state keeps landscape, the printer goes back.
    setup([&](TReportSetupDialog& S) {
      EXPECT_TRUE(S.LandscapeEdit->Checked());
      S.PortraitEdit->ClickChecked(true);
      // The click changes the printer at once, ahead of OK. Cancel therefore has something to
      // undo, which the two checks after this session confirm.
      EXPECT_EQ(report.Printer()->Orientation(), poPortrait);
      EXPECT_LT(S.PageRect().Width(), S.PageRect().Height());
      for (const bool dark : {false, true}) {
        FvSetAppearance(*shots.Images, dark);
        FvProcess(40);
        EXPECT_TRUE(S.Widget()->grab().toImage().save(shots.Folder + "/ReportSetup-portrait" +
                                                      (dark ? "-dark.png" : "-light.png")));
      }
      FvSetAppearance(*shots.Images, false);
      S.CancelBtn->Click();
    });
    EXPECT_EQ(report.State().Orientation(), poLandscape);
    EXPECT_EQ(report.Printer()->Orientation(), poLandscape);

    // Max gives the printer's borders; refused margins keep OK disabled.
    setup([&](TReportSetupDialog& S) {
      S.MarginMaxClick(nullptr);
      const TReportPrinter& printer = *report.Printer();
      // The printer's offset in dots is turned into millimetres, rounded to two decimals as in the
      // box, and turned back into inches. For example, 100 dots at 600 dpi are 4.2333 mm, shown as
      // 4.23, which gives 0.16654 inches and not 0.16667.
      EXPECT_NEAR(S.MarginInches(TReportSetupDialog::mLeft), std::round(100.0 * printer.PageOffsetX() / printer.XDpi() * 25.4) / 100 / 25.4, 1e-9);
      EXPECT_TRUE(S.OkBtn->Enabled());
      struct TBad {
        int Edit;
        const char* Text;
      };
      // One negative margin and two that are far too large, each in a different box.
      for (const TBad bad : {TBad{0, "-1"}, TBad{1, "300"}, TBad{3, "400"}}) {
        SCOPED_TRACE(bad.Text);
        S.MarginEdits[static_cast<std::size_t>(bad.Edit)]->ChangeText(bad.Text);
        EXPECT_FALSE(S.MarginsValid());
        EXPECT_FALSE(S.OkBtn->Enabled());
        EXPECT_EQ(S.MarginEdits[static_cast<std::size_t>(bad.Edit)]->Font().Color(), clRed);
        // Restoring a valid value proves that OK comes back and lets the next row test its own box
        // alone.
        S.MarginEdits[static_cast<std::size_t>(bad.Edit)]->ChangeText("10");
        EXPECT_TRUE(S.OkBtn->Enabled());
      }
      S.CancelBtn->Click();
    });
  });
}

TEST_F(DlgTextReportPrintTest, PreviewShowsPagesAndPrintsFromThere)
{
  TFvShots shots;
  const std::string pdf = Files.File("from-preview.pdf");
  // Answers the print dialog that the preview's Print button brings up much later; it is queued
  // now because the preview's session cannot be interrupted by the test body.
  Answers.AddLclDialog("", [](QDialog&) { return true; });
  WithDialog(
      [&](TTextReportDialog& D) {
        ChooseLayout(D, layoutSideBySide);
        ChooseOutput(D, ofPrinter);
        D.TitleEdit->ChangeText("Previewed pair");
        bool ran = false;
        Answers.Add("TReportPreviewDialog", mrNone, [&](TCustomForm& W) {
          auto& preview = dynamic_cast<TReportPreviewDialog&>(W);
          preview.SetBounds(0, 0, 700, 640);
          // Drawing goes on after the window opens, so the picture is read once page 1 is current
          // and the preview is no longer busy.
          EXPECT_TRUE(FvUntil([&] { return preview.PageNo() == 1 && !preview.Busy(); }));
          EXPECT_GT(preview.PageCount(), 3);
          EXPECT_LT(preview.PageCount(), INT_MAX);
          // Kept as a separate object, because page 3 is compared with it after the preview has
          // moved on.
          const TReportPicture first = preview.Picture();
          EXPECT_EQ(first.Width, 816);
          EXPECT_EQ(first.Height, 1056);
          // Page 1 holds the title: dark pixels in its top band.
          int dark = 0;
          for (int y = 0; y < 120; ++y)
            for (int x = 0; x < first.Width; ++x)
              if ((first.Pixels[static_cast<std::size_t>(y * first.Width + x)] & 0xff) < 0x60) ++dark;
          // The loop counts pixels in the top 120 rows whose lowest byte is below 0x60. More than
          // 50 of them mean that text was drawn there; a blank page would give none.
          EXPECT_GT(dark, 50);
          for (const bool darkTheme : {false, true}) {
            FvSetAppearance(*shots.Images, darkTheme);
            FvProcess(40);
            EXPECT_TRUE(preview.Widget()->grab().toImage().save(shots.Folder + "/ReportPreview-page1" +
                                                                (darkTheme ? "-dark.png" : "-light.png")));
          }
          FvSetAppearance(*shots.Images, false);
          preview.ShowPage(3);
          EXPECT_TRUE(FvUntil([&] { return preview.PageNo() == 3 && !preview.Busy(); }));
          // Different pixels show that the picture itself changed, and not just the page number.
          EXPECT_NE(preview.Picture().Pixels, first.Pixels);
          EXPECT_TRUE(preview.PrevBtn->Enabled());
          // The output file is named before Print is clicked, so the job started from the preview
          // goes to the PDF.
          D.Report()->Printer()->SetOutputFileName(pdf);
          preview.PrintBtn->Click();
          ran = true;
        });
        D.PreviewBtn->Click();
        EXPECT_TRUE(FvUntil([&] { return ran; }));
      },
      false);
  EXPECT_TRUE(FvUntil([&] { return std::filesystem::exists(pdf); }));
  // Without the tool, the test still requires that the PDF was written.
  if (HaveTool("pdftotext")) {
    EXPECT_NE(PdfLayoutText(pdf).find("Previewed pair"), std::string::npos);
  }
}

// ---------------------------------------------------------------------------
// Screenshots of the dialog per layout

TEST_F(DlgTextReportTest, ScreenshotsPerLayout)
{
  TFvShots shots;
  // Indexed by layout, so the names must follow the order of the layout constants, with at least
  // TextLayoutCount entries.
  const char* names[] = {"sidebyside", "summary", "interleaved", "patch", "stats", "xml"};
  WithDialog([&](TTextReportDialog& D) {
    for (int layout = 0; layout < TextLayoutCount; ++layout) {
      ChooseLayout(D, layout);
      // Spreads the outputs over the layouts, so the pictures show the HTML page with side by
      // side, the printer page with interleaved and plain text with the rest.
      ChooseOutput(D, layout == layoutSideBySide ? ofHTML : layout == layoutInterleaved ? ofPrinter : ofPlainText);
      for (const bool dark : {false, true}) {
        FvSetAppearance(*shots.Images, dark);
        FvProcess(40);
        EXPECT_TRUE(D.Widget()->grab().toImage().save(shots.Folder + "/TextReport-" + names[layout] +
                                                      (dark ? "-dark.png" : "-light.png")));
      }
    }
    FvSetAppearance(*shots.Images, false);
  });
}

// ---------------------------------------------------------------------------
// The information dialogs

class DlgTextInfoTest : public ViewTextTest {};

TEST_F(DlgTextInfoTest, LinesPerComparisonAndMerge)
{
  // Center is used just for merges. Expected is the complete text of the dialog, so an extra or
  // missing line fails too.
  struct TCase {
    const char* Name;
    bool Merge;
    std::string Left, Right, Center;
    std::string Expected;
  };
  // In "two sections" the second and fifth lines differ, which leaves a, c and d as the same. With
  // the right side empty, both left lines are orphans, but they are adjacent and so form one
  // section. In the merge, b became L on one side and R on the other, which makes the conflict.
  const TCase cases[] = {
      {"identical", false, "a\nb\nc\n", "a\nb\nc\n", "", "3 same line(s)"},
      {"two sections", false, "a\nb\nc\nd\ne\n", "a\nx\nc\nd\ny\n", "",
       "3 same line(s)\n2 important difference line(s)\n\n2 difference section(s)"},
      {"right side missing", false, "a\nb\n", "", "",
       "2 important left orphan line(s)\n\n1 difference section(s)"},
      {"merge with a conflict", true, "a\nL\nc\n", "a\nR\nc\n", "a\nb\nc\n",
       "2 unchanged line(s)\n1 important different change line(s)\n\n1 difference section(s)\n1 conflict section(s)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case name is part of the file name, so the cases do not overwrite one another's files.
    const std::string left = Files.File(std::string(c.Name) + "-l.txt");
    const std::string right = Files.File(std::string(c.Name) + "-r.txt");
    WriteTestFile(left, c.Left);
    WriteTestFile(right, c.Right);
    TSessionView* view = nullptr;
    if (c.Merge) {
      const std::string center = Files.File(std::string(c.Name) + "-c.txt");
      WriteTestFile(center, c.Center);
      auto* merge = NewTextView<TTextMergeView>();
      LoadText(merge, {{fsLeft, left}, {fsRight, right}, {fsCenter, center}});
      view = merge;
    } else {
      auto* compare = NewTextView<TTextCompareView>();
      LoadText(compare, {{fsLeft, left}, {fsRight, right}});
      view = compare;
    }
    // A new queue for each case, so an answer left unused by one case cannot reach the next.
    TDvSessionAnswers answers;
    std::string text, caption;
    bool shown = false;
    answers.Add("", mrNone, [&](TCustomForm& W) {
      auto& dialog = dynamic_cast<TTextInfoDialog&>(W);
      // The merge dialog also passes the cast to TTextInfoDialog above, so this second cast tells
      // which of the two was opened.
      EXPECT_EQ(dynamic_cast<TTextMergeInfoDialog*>(&dialog) != nullptr, c.Merge);
      text = dialog.Memo->Text();
      caption = dialog.Caption();
      dialog.CloseBtn->Click();
      shown = true;
    });
    RunHandler(view, "Info");
    EXPECT_TRUE(FvUntil([&] { return shown; }));
    EXPECT_EQ(text, c.Expected);
    EXPECT_EQ(caption.substr(caption.size() - 5), " Info");
    // The view is closed before the next case opens its own.
    view->GetForm()->Close();
    FvProcess();
  }
}

}  // namespace
