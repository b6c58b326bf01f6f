// Syntax colouring in the text compare window: the built-in C, Python, Java
// and JavaScript formats are picked by file name from the format store, their grammars cut
// the lines into syntax elements, and the editors paint each element in its
// colours, light and dark.
#include "ViewTextTestSupport.h"

#include "DlgFileFormat.h"
#include "DlgTextGrammarItem.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvSyntaxElements.h"
#include "FrameRuleTable.h"
#include "FrameTextFormatGrammar.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiListBox.h"

#include <QColor>

#include <cmath>
#include <set>

namespace {

// The contrast ratio of two colours by their relative luminance (1 to 21).
double SyntaxContrast(TColor A, TColor B)
{
  auto luminance = [](TColor C) {
    auto channel = [](int V) {
      const double c = V / 255.0;
      return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(C & 0xFF) + 0.7152 * channel((C >> 8) & 0xFF) + 0.0722 * channel((C >> 16) & 0xFF);
  };
  const double a = luminance(A) + 0.05;
  const double b = luminance(B) + 0.05;
  return a > b ? a / b : b / a;
}

}  // namespace

class ViewTextSyntaxTest : public ViewTextTest {
protected:
  ViewTextSyntaxTest()
  {
    // The program's format store with its built-in formats, as at start-up.
    FOldFormats = SetFileFormatManager(std::make_unique<TFileFormatManager>());
    FileFormatManager().LoadGlobal();
    // Panes that are not current are drawn dimmed: not here, for the pixels.
    GetDvPrefs().SetInts(TDvPrefs::ipDimPct, 0);
  }
  ~ViewTextSyntaxTest() override
  {
    // The views go first: they hold formats of the store.
    DvForceQuit();
    FvProcess();
    SetFileFormatManager(std::move(FOldFormats));
  }

  // The syntax elements of Row's segments on Side.
  static std::set<std::int32_t> Elements(TTextView* View, TFileSide Side, int Row)
  {
    std::set<std::int32_t> elements;
    TTextSession& session = View->TextSession().Text();
    for (int seg = 0; seg < session.GetSegCount(Side, Row); ++seg) elements.insert(session.GetSegElements(Side, Row, seg));
    return elements;
  }

  // How near the nearest of Colours comes to C: the largest difference of
  // a channel (glyphs are smoothed: a row's pixels may hold the colour
  // only nearly).
  static int Nearest(const std::set<std::string>& Colours, TColor C)
  {
    const QColor want(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF);
    int nearest = 255;
    for (const std::string& name : Colours) {
      const QColor got(QString::fromStdString(name));
      nearest = std::min(nearest, std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                                            std::abs(got.blue() - want.blue())}));
    }
    return nearest;
  }

  // The colours Shot of View's window shows in Row of Editor's body.
  static std::set<std::string> RowColours(TTextView* View, TTextEditor* Editor, const QImage& Shot, int Row)
  {
    std::set<std::string> names;
    const int top = (Row - Editor->TopLine()) * Editor->LineHeight();
    for (int y = top + 1; y < top + Editor->LineHeight() - 1; ++y)
      for (int x = 2; x < Editor->Body()->Width() - 2; ++x)
        names.insert(Shot.pixelColor(Editor->Body()->Handle()->mapTo(View->GetForm()->Widget(), QPoint(x, y)))
                         .name()
                         .toStdString());
    return names;
  }

  std::unique_ptr<TFileFormatManager> FOldFormats;
};

TEST_F(ViewTextSyntaxTest, SourceFilesArePaintedInTheirGrammarsColoursLightAndDark)
{
  // Each file is compared with a copy that differs in its last line only, so
  // the rows checked are equal rows (a differing row keeps its difference
  // colours unless the preferences ask for syntax there).
  const struct {
    const char* Name;
    const char* Format;
    std::string Text;
    // Rows and the elements each must show.
    std::vector<std::pair<int, std::set<std::int32_t>>> Rows;
  } cases[] = {
      {"c", "C,C++,C#,ObjC Source",
       "/* A block comment\n   over two lines */\n#include <stdio.h>\nint main(void)\n{\n"
       "  printf(\"diff %d\\n\", 42); // a line comment\n  return 0;\n}\nchanged\n",
       {{0, {seComment}},
        {1, {seComment}},
        {2, {seDirective}},
        {3, {seKeyword}},
        {5, {seString, seNumber, seComment}},
        {6, {seKeyword, seNumber}}}},
      {"py", "Python Scripts",
       "# a comment\n@decorator\ndef main(argv):\n    \"\"\"Text over\n    two lines.\"\"\"\n"
       "    if not argv: return 'none'  # why\n    return 3.5\nchanged\n",
       {{0, {seComment}},
        {1, {seDirective}},
        {2, {seKeyword}},
        {3, {seString}},
        {4, {seString}},
        {5, {seKeyword, seString, seComment}},
        {6, {seKeyword, seNumber}}}},
      {"java", "Java Source",
       "/** A comment. */\n@Override\npublic int size() {\n  return \"all\".length() + 42; // why\n}\nchanged\n",
       {{0, {seComment}}, {1, {seDirective}}, {2, {seKeyword}}, {3, {seKeyword, seString, seNumber, seComment}}}},
      {"js", "JavaScript Source", "// a comment\nconst s = `over\ntwo lines`;\nlet n = 42;\nchanged\n",
       {{0, {seComment}}, {1, {seKeyword, seString}}, {2, {seString}}, {3, {seKeyword, seNumber}}}},
  };
  TFvShots shots;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string other = c.Text;
    other.replace(other.rfind("changed"), 7, "edited");
    const std::string left = Write(std::string("left.") + c.Name, c.Text);
    const std::string right = Write(std::string("right.") + c.Name, other);
    auto* view = NewTextView<TTextCompareView>(900, 480);
    LoadText(view, {{fsLeft, left}, {fsRight, right}});
    TFileSession* session = view->GetSession();
    for (const TFileSide side : {fsLeft, fsRight}) EXPECT_EQ(session->GetFormats(side)->Name(), c.Format);
    ASSERT_TRUE(view->GetShowSyntax());
    for (const auto& [row, expected] : c.Rows)
      for (const std::int32_t element : expected)
        EXPECT_TRUE(Elements(view, fsLeft, row).contains(element)) << "row " << row << " element " << element;
    // The caret goes to the last row, away from the rows checked.
    TTextEditor* editor = view->GetEditor(fsLeft, 0);
    const int rows = view->TextSession().Text().GetCount(fsLeft);
    editor->CmdMoveToLine(rows - 1);
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      FvSetAppearance(*shots.Images, dark);
      for (const TFileSide side : {fsLeft, fsRight}) view->GetEditor(side, 0)->InvalidateAll();
      FvProcess(80);
      const QImage shot = view->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(shots.Folder + "/TextSyntax-" + c.Name + (dark ? "-dark.png" : "-light.png")));
      const TFileColors& colors = GetFileColors();
      TTextViewSession& text = view->TextSession();
      for (const auto& [row, expected] : c.Rows) {
        const std::set<std::string> painted = RowColours(view, editor, shot, row);
        for (int seg = 0; seg < text.Text().GetSegCount(fsLeft, row); ++seg) {
          const std::int32_t element = text.Text().GetSegElements(fsLeft, row, seg);
          if (!expected.contains(element)) continue;
          TColor back = clNone;
          TColor fore = clNone;
          TFontStyles style;
          editor->GetSegColors(row, seg, spNonWS, false, false, back, fore, style);
          const TColor own = colors.ElementPSs().GetItemsEx(element, dark).TextColor;
          if (element == seKeyword) {
            // Keywords are bold in the text colour.
            EXPECT_TRUE(style.Contains(fsBold)) << "row " << row;
          } else {
            EXPECT_EQ(fore, own) << "row " << row << " element " << element;
            EXPECT_LE(Nearest(painted, own), 10) << "row " << row << " element " << element;
          }
          // Readable on the row's background.
          EXPECT_GE(SyntaxContrast(fore, back), 3.0) << "row " << row << " element " << element;
        }
      }
    }
    shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
    view->GetForm()->Close();
    FvProcess();
  }
}

// A comment item added to a format through the view's "Edit..." reaches the
// open comparison: the runs it marks are painted in the comment colour,
// light and dark, and the other rows are not.
TEST_F(ViewTextSyntaxTest, ACommentItemAddedToTheFormatPaintsItsRunsAsComments)
{
  TStoreFormatsKept kept;
  {
    std::unique_ptr<TFileFormat> format = TextViewSessionClass(verbCompare)->FormatClass()->CreateFormat();
    format->SetMask("*.rem");
    format->Save("Remarks");
  }
  const std::string text = "value = 1\n; a remark here\nchanged\n";
  auto* view = NewTextView<TTextCompareView>(900, 480);
  LoadText(view, {{fsLeft, Write("left.rem", text)}, {fsRight, Write("right.rem", "value = 1\n; a remark here\nedited\n")}});
  TFileSession* session = view->GetSession();
  ASSERT_EQ(session->GetFormats(fsLeft)->Name(), "Remarks");
  ASSERT_TRUE(view->GetShowSyntax());
  EXPECT_FALSE(Elements(view, fsLeft, 1).contains(seComment));
  TTextEditor* editor = view->GetEditor(fsLeft, 0);
  editor->CmdMoveToLine(2);  // the caret away from the rows checked
  const auto commentColour = [](bool Dark) { return GetFileColors().ElementPSs().GetItemsEx(seComment, Dark).TextColor; };
  TFvShots shots;
  const auto shoot = [&](bool Dark, const std::string& Name) {
    FvSetAppearance(*shots.Images, Dark);
    for (const TFileSide side : {fsLeft, fsRight}) view->GetEditor(side, 0)->InvalidateAll();
    FvProcess(80);
    QImage shot = view->GetForm()->Widget()->grab().toImage();
    EXPECT_TRUE(shot.save(shots.Folder + "/" + QString::fromStdString(Name) + (Dark ? "-dark.png" : "-light.png")));
    return shot;
  };
  EXPECT_GT(Nearest(RowColours(view, editor, shoot(false, "TextSyntax-remarks-before"), 1), commentColour(false)), 10);

  TDvSessionAnswers answers;
  std::string question;
  answers.Add("TFileFormatDialog", mrNone, [&](TCustomForm& Form) {
    auto& dialog = dynamic_cast<TFileFormatDialog&>(Form);
    auto* grammar = dynamic_cast<TTextFormatGrammarFrame*>(dialog.FrameList().ItemOf(&TTextFormatGrammarFrame::ClassRec));
    ASSERT_NE(grammar, nullptr);
    answers.Add("TTextGrammarItemDialog", mrNone, [](TCustomForm& W) {
      auto& d = dynamic_cast<TTextGrammarItemDialog&>(W);
      d.ElementEdit->SetItemIndex(d.ElementEdit->Items().IndexOfInt(seComment));
      d.SetCategory(TTextGrammarItemDialog::catDelimited);
      d.DelimitedEdit->SetText(";");
      d.DelimitedStopEOLEdit->SetChecked(true);
      d.EnableControls();
      d.OkBtn->Click();
    });
    grammar->GrammarList->NewClick(nullptr);
    ASSERT_TRUE(FvUntil([&] { return grammar->GrammarListBox->Items().Count() == 1; }));
    AnswerReopenFormats(answers, question);
    dialog.OkBtn->Click();
  });
  view->CurSide = fsLeft;
  TMenuItem* edit = FormatEditItem(view);
  ASSERT_NE(edit, nullptr);
  const int finished = view->Finished;
  edit->Click();
  ASSERT_TRUE(FvUntil([&] { return answers.Answers.empty() && view->Finished > finished && session->JobStatus() == jcsSuccess; }));
  FvProcess();
  EXPECT_EQ(question, "File Format(s) changed on disk.  Reopen?");

  for (const TFileSide side : {fsLeft, fsRight}) {
    EXPECT_TRUE(Elements(view, side, 1).contains(seComment)) << side;
    EXPECT_FALSE(Elements(view, side, 0).contains(seComment)) << side;
  }
  editor = view->GetEditor(fsLeft, 0);
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    const QImage shot = shoot(dark, "TextSyntax-remarks");
    EXPECT_LE(Nearest(RowColours(view, editor, shot, 1), commentColour(dark)), 10);
    EXPECT_GT(Nearest(RowColours(view, editor, shot, 0), commentColour(dark)), 10);
  }
  shots.Images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
  UiDarkViews = false;
}
