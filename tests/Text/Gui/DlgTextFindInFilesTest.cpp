// Find in files on real folders: a generated tree with planted hits (plain
// and UTF-8 lines, a subfolder, a zip archive and a folder link that leads
// back to the top), searched through the results panel of a real main
// window; the tree against the planted list, the highlights, the status
// texts, cancelling, opening hits in text edit views, the dialog's rules and
// screenshots.
#include "DlgTextFindInFiles.h"

#include "DvLog.h"
#include "DvMessageDlg.h"
#include "TestZip.h"
#include "UiButtons.h"
#include "VfsArchiveZip.h"
#include "VfsManagerImpl.h"
#include "UiComboBox.h"
#include "DvRuntimeVars.h"
#include "LclMessages.h"
#include "LclTestSupport.h"
#include "UiMenus.h"
#include "UiSimpleTree.h"
#include "UiSpecCtrls.h"
#include "ViewText.h"
#include "ViewTextEditor.h"
#include "ViewTextTestSupport.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

// File name (relative) -> the hit nodes' texts, in order.
using THits = std::map<std::string, std::vector<std::string>>;

class DlgTextFindInFilesTest : public ViewTextTest {
protected:
  DlgTextFindInFilesTest() : ZipKinds(VfsRegisterZipArchiveKinds(*VfsManager()))
  {
    Root = Files.Path() + "tree";
    VtCreateDir(Root);
    VtCreateDir(Root + "/sub");
    WriteTestFile(Root + "/a.txt", "alpha\nbeta needle\ngamma\ndelta\nx needle and Needle y\n");
    WriteTestFile(Root + "/b.txt", "nothing to see\n");
    WriteTestFile(Root + "/c.log", "a needle in a log\n");
    WriteTestFile(Root + "/u.txt", "first\n\xC3\xA4\xC3\xB6 gr\xC3\xB6\xC3\x9F" "e needle \xE2\x82\xAC\n");
    WriteTestFile(Root + "/sub/d.txt", "deep\ndeep needle\n");
    WriteZip(Root + "/arch.zip", {{"z.txt", AE_IFREG, "zip\nthe needle in the zip\n"}});
    EXPECT_EQ(::symlink("..", (Root + "/sub/loop").c_str()), 0);
  }

  TTextView* NewWindow()
  {
    TTextView* view = NewTextView<TTextEditView>();
    EXPECT_NE(view, nullptr);
    return view;
  }
  static TViewForm* FormOf(TView* View) { return dynamic_cast<TViewForm*>(GetParentForm(View, false)); }
  static TTextFindResultsPanel* PanelOf(TView* View)
  {
    TViewForm* form = FormOf(View);
    return form ? dynamic_cast<TTextFindResultsPanel*>(form->ResultsPanel) : nullptr;
  }

  static TVtFindDef Def(const std::string& Text, bool RegExp = false, bool Case = false)
  {
    TVtFindDef def;
    def.FindStr = Text;
    def.IsRegExp = RegExp;
    def.CaseSensitive = Case;
    return def;
  }

  // Runs a search to its end.
  void Search(TTextFindResultsPanel& Panel, const TVtFindDef& D, const std::string& Dir, const std::string& Mask,
              bool SubDirs)
  {
    Panel.Start(D, Dir, Mask, SubDirs);
    ASSERT_TRUE(FvUntil([&] { return !Panel.Searching(); }));
    FvProcess();
  }

  THits Hits(TTextFindResultsPanel& Panel) const { return Hits(Panel, Root); }
  static THits Hits(TTextFindResultsPanel& Panel, const std::string& Base)
  {
    THits hits;
    TUiSimpleTree& tree = Panel.TreeView->GetItems();
    for (int i = 0; i < tree.GetChildCount(nullptr); ++i) {
      const PVtNode file = tree.GetChild(nullptr, i);
      std::string name = tree.GetText(file);
      if (name.starts_with(Base + "/")) name = name.substr(Base.size() + 1);
      EXPECT_EQ(hits.count(name), 0u) << "one node per file: " << name;
      std::vector<std::string>& lines = hits[name];
      for (int j = 0; j < tree.GetChildCount(file); ++j) lines.push_back(tree.GetText(tree.GetChild(file, j)));
    }
    return hits;
  }

  // The highlighted part of each hit node's text.
  static std::vector<std::string> Highlighted(TTextFindResultsPanel& Panel)
  {
    std::vector<std::string> parts;
    TUiSimpleTree& tree = Panel.TreeView->GetItems();
    for (int i = 0; i < tree.GetChildCount(nullptr); ++i) {
      const PVtNode file = tree.GetChild(nullptr, i);
      std::int32_t start = 0, len = 0;
      Panel.TreeViewGetHighlight(nullptr, file, start, len);
      EXPECT_EQ(len, 0);
      for (int j = 0; j < tree.GetChildCount(file); ++j) {
        const PVtNode hit = tree.GetChild(file, j);
        Panel.TreeViewGetHighlight(nullptr, hit, start, len);
        const std::u16string text = VtUtf8ToUtf16(tree.GetText(hit));
        parts.push_back(start >= 1 ? VtUtf16ToUtf8(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(len)))
                                   : std::string());
      }
    }
    return parts;
  }

  static std::vector<std::string> LogLines(TTextFindResultsPanel& Panel)
  {
    std::vector<std::string> lines;
    for (int i = 0; i < Panel.Log().Count(); ++i) lines.push_back(Panel.Log().Items(i).Text);
    return lines;
  }

  ~DlgTextFindInFilesTest() override { VfsUnregisterZipArchiveKinds(*VfsManager(), ZipKinds); }

  std::vector<int> ZipKinds;
  std::string Root;
};

const std::string UtfLine = "(2): \xC3\xA4\xC3\xB6 gr\xC3\xB6\xC3\x9F" "e needle \xE2\x82\xAC";

TEST_F(DlgTextFindInFilesTest, TheTreeListsThePlantedHitsWithTheirHighlights)
{
  TTextView* view = NewWindow();
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->Visible());

  // Subfolders off: neither the folder nor the zip is entered; "*.txt" only.
  Search(*panel, Def("needle"), Root, "*.txt", false);
  EXPECT_TRUE(panel->Visible());
  EXPECT_EQ(panel->TitleLbl->Caption(), "Search for \"needle\"");
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  EXPECT_EQ(panel->StatusText(1), "Found 4 occurrence(s) in 2 file(s)");
  const THits expected{{"a.txt", {"(2): beta needle", "(5): x needle and Needle y", "(5): x needle and Needle y"}},
                       {"u.txt", {UtfLine}}};
  EXPECT_EQ(Hits(*panel), expected);
  for (const std::string& part : Highlighted(*panel)) EXPECT_TRUE(part == "needle" || part == "Needle") << part;
  // The UTF-8 line: the prefix (5 characters) plus the match start in
  // characters, not bytes.
  for (const TTextFindResultsItem& item : panel->Items())
    if (item.Spec.ends_with("u.txt")) {
      EXPECT_EQ(item.MatchIndex, 14);  // bytes, 1-based
      EXPECT_EQ(item.HighlightStart, 5 + 9 + 1);
      EXPECT_EQ(item.HighlightLen, 6);
    }

  // Subfolders on: the subfolder and the zip's member; the link back to the
  // top is skipped and logged.
  Search(*panel, Def("needle", false, true), Root, "*.txt", true);
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  const THits all = Hits(*panel);
  EXPECT_EQ(all.size(), 4u);
  EXPECT_EQ(all.at("a.txt").size(), 2u);  // case-sensitive: "Needle" is no hit
  EXPECT_EQ(all.at("sub/d.txt"), std::vector<std::string>{"(2): deep needle"});
  bool zip = false;
  for (const auto& [name, lines] : all)
    if (name.starts_with("arch.zip") && name.ends_with("z.txt")) {
      zip = true;
      EXPECT_EQ(lines, std::vector<std::string>{"(2): the needle in the zip"});
    }
  EXPECT_TRUE(zip);
  const std::vector<std::string> log = LogLines(*panel);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& L) {
    return L.starts_with("Skipping ") && L.ends_with("loop: Recursive symlink");
  })) << log.size();

  // An expression, all files.
  Search(*panel, Def("ne+dle (in|and)", true), Root, "*.*", false);
  EXPECT_EQ(Hits(*panel), (THits{{"a.txt", {"(5): x needle and Needle y"}}, {"c.log", {"(1): a needle in a log"}}}));
  EXPECT_EQ(Highlighted(*panel), (std::vector<std::string>{"needle and", "needle in"}));
}

// Many files searched side by side: each file's hits arrive under one node,
// in line order, whatever file finishes first.
TEST_F(DlgTextFindInFilesTest, FilesSearchedTogetherKeepTheirHitsTogetherAndInOrder)
{
  const std::string many = Root + "/many";
  VtCreateDir(many);
  THits expected;
  for (int k = 0; k < 60; ++k) {
    const std::string name = "f" + std::to_string(k) + ".txt";
    std::string text;
    std::vector<std::string>& lines = expected[name];
    // Longer files now and then, so later files may finish first.
    const int count = k % 7 == 0 ? 3000 : 5 + k % 4;
    for (int j = 0; j < count; ++j) {
      const bool hit = (j + k) % 3 == 0;
      const std::string line = (hit ? "a needle " : "plain ") + std::to_string(k) + " " + std::to_string(j);
      text += line + "\n";
      if (hit) lines.push_back("(" + std::to_string(j + 1) + "): " + line);
    }
    WriteTestFile(many + "/" + name, text);
  }
  TTextView* view = NewWindow();
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_NE(panel, nullptr);
  Search(*panel, Def("needle"), many, "*.txt", false);
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  EXPECT_EQ(Hits(*panel, many), expected);
}

TEST_F(DlgTextFindInFilesTest, ErrorsNoHitsAndCancellingEndWithTheirStatus)
{
  TTextView* view = NewWindow();
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_NE(panel, nullptr);

  Search(*panel, Def("needle"), Root + "/a.txt", "*.*", false);
  EXPECT_EQ(panel->StatusText(0), "Search error");
  EXPECT_EQ(panel->StatusText(1), "Folder Not Found (" + Root + "/a.txt)");
  Search(*panel, Def("needle"), Root + "/missing", "*.*", false);
  EXPECT_EQ(panel->StatusText(0), "Search error");
  EXPECT_EQ(panel->StatusText(1), "Folder Not Found (" + Root + "/missing)");

  Search(*panel, Def("no such text"), Root, "*.*", true);
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  EXPECT_EQ(panel->StatusText(1), "Found no occurrences");
  EXPECT_EQ(panel->Count(), 0);

  // Many files: closing the panel cancels the search, the hits listed stay.
  const std::string big = Files.Path() + "big";
  VtCreateDir(big);
  for (int i = 0; i < 400; ++i) WriteTestFile(big + "/f" + std::to_string(i) + ".txt", std::string(2000, 'x') + " needle\n");
  panel->Start(Def("needle"), big, "*.txt", false);
  ASSERT_TRUE(FvUntil([&] { return panel->Count() > 0 || !panel->Searching(); }));
  panel->CloseClick(nullptr);
  EXPECT_FALSE(panel->Visible());
  ASSERT_TRUE(FvUntil([&] { return !panel->Searching(); }));
  FvProcess();
  if (panel->Count() < 400) {
    EXPECT_EQ(panel->StatusText(0), "Search cancelled");
    EXPECT_GT(panel->Count(), 0);
    EXPECT_EQ(panel->TreeView->GetItems().GetChildCount(nullptr), panel->Count());
  }

  // A new search cancels the running one and starts afresh.
  panel->Start(Def("needle"), big, "*.txt", false);
  panel->Start(Def("deep"), Root, "*.txt", true);
  ASSERT_TRUE(FvUntil([&] { return !panel->Searching(); }));
  FvProcess();
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  EXPECT_EQ(Hits(*panel), (THits{{"sub/d.txt", {"(1): deep", "(2): deep needle"}}}));

  // Closing the window during a search stops the search before the view goes.
  panel->Start(Def("needle"), big, "*.txt", false);
  FormOf(view)->Close();
  FvProcess();
  EXPECT_TRUE(FvUntil([] { return ViewForms().empty(); }));
}

TEST_F(DlgTextFindInFilesTest, UnreadableFilesAndRunawayExpressionsAreLoggedAndSkipped)
{
  TTextView* view = NewWindow();
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_NE(panel, nullptr);
  const std::string dir = Files.Path() + "odd";
  VtCreateDir(dir);
  WriteTestFile(dir + "/broken.zip", "this is no zip archive at all\n");
  WriteTestFile(dir + "/good.txt", "aaaa\n" + std::string(3000, 'a') + "b\n" + std::string(3000, 'a') + "c\nfine a\n");

  // The broken archive cannot be listed: logged, counted, the search goes on.
  Search(*panel, Def("fine"), dir, "*.*", true);
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  EXPECT_EQ(Hits(*panel, dir), (THits{{"good.txt", {"(4): fine a"}}}));
  EXPECT_NE(panel->StatusText(1).find("1 file(s) could not be read"), std::string::npos) << panel->StatusText(1);
  std::vector<std::string> log = LogLines(*panel);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& L) {
    return L.starts_with("Skipping ") && L.find("broken.zip") != std::string::npos;
  })) << log.size();

  // An expression that backtracks without end: no match on those lines,
  // one log line for the file, the other lines still searched.
  Search(*panel, Def("(a+)+$|fine", true), dir, "*.txt", false);
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  const THits hits = Hits(*panel, dir);
  ASSERT_EQ(hits.count("good.txt"), 1u);
  EXPECT_NE(std::find(hits.at("good.txt").begin(), hits.at("good.txt").end(), "(4): fine a"), hits.at("good.txt").end());
  log = LogLines(*panel);
  EXPECT_LE(std::count_if(log.begin(), log.end(), [](const std::string& L) { return L.find("good.txt") != std::string::npos; }), 1);
}

TEST_F(DlgTextFindInFilesTest, OpenReusesATabOrAnEmptyOneAndSelectsTheMatch)
{
  TTextView* view = NewWindow();
  TViewForm* form = FormOf(view);
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_NE(panel, nullptr);
  Search(*panel, Def("needle"), Root, "*.txt", false);
  ASSERT_EQ(panel->Count(), 4);
  TUiSimpleTree& tree = panel->TreeView->GetItems();
  const auto hitNode = [&](const std::string& Name, int Index) -> PVtNode {
    for (int i = 0; i < tree.GetChildCount(nullptr); ++i)
      if (tree.GetText(tree.GetChild(nullptr, i)).ends_with(Name)) return tree.GetChild(tree.GetChild(nullptr, i), Index);
    return nullptr;
  };
  const auto selection = [](TView* V) {
    auto* text = dynamic_cast<TTextView*>(V);
    TTextEditor* editor = text ? text->GetEditor(fsLeft, 0) : nullptr;
    if (!editor || !editor->Sel().GetExists()) return std::make_tuple(-1, 0, 0);
    return std::make_tuple(editor->Sel().GetLowW().Line, editor->Sel().GetLowW().Col, editor->Sel().GetStrWLen());
  };
  const auto settle = [&](TView* V) {
    EXPECT_TRUE(FvUntil([V] { return V->Session() && static_cast<TFileSession*>(V->Session())->JobStatus() != jcsRunning; }));
    FvProcess();
  };

  // The empty text edit tab takes the first file.
  ASSERT_EQ(form->GetTabCount(), 1);
  panel->Open(hitNode("a.txt", 1), true, false);
  settle(form->ActiveView);
  EXPECT_EQ(form->GetTabCount(), 1);
  EXPECT_EQ(form->ActiveView, view);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsLeft), Root + "/a.txt");
  EXPECT_EQ(selection(view), std::make_tuple(4, 2, 6));
  // Its tab again for another hit of the same file.
  panel->Open(hitNode("a.txt", 0), true, false);
  settle(view);
  EXPECT_EQ(form->GetTabCount(), 1);
  EXPECT_EQ(selection(view), std::make_tuple(1, 5, 6));
  // Another file: a new tab, the match selected in characters.
  panel->Open(hitNode("u.txt", 0), true, false);
  ASSERT_EQ(form->GetTabCount(), 2);
  settle(form->ActiveView);
  EXPECT_NE(form->ActiveView, view);
  EXPECT_EQ(selection(form->ActiveView), std::make_tuple(1, 9, 6));

  // Open in New Window always opens a window.
  const std::size_t windows = ViewForms().size();
  panel->Open(hitNode("a.txt", 0), false, true);
  EXPECT_EQ(ViewForms().size(), windows + 1);
  settle(ViewForms().back()->ActiveView);
  EXPECT_EQ(selection(ViewForms().back()->ActiveView), std::make_tuple(1, 5, 6));

  // Open All: one new tab per file at its first hit.
  panel->OpenAllClick(nullptr);
  EXPECT_EQ(form->GetTabCount(), 4);
  std::set<std::tuple<int, int, int>> opened;
  for (int i = 2; i < 4; ++i) {
    settle(form->GetViews(i));
    opened.insert(selection(form->GetViews(i)));
  }
  EXPECT_EQ(opened, (std::set<std::tuple<int, int, int>>{{1, 5, 6}, {1, 9, 6}}));
}

TEST_F(DlgTextFindInFilesTest, TheDialogKeepsItsHistoriesAndRefusesAnInvalidExpression)
{
  TTextView* view = NewWindow();
  TTextFindInFilesState& state = TextFindInFilesState();
  auto* dialog = new TTextFindInFilesDialog(view);
  dialog->FormShow();
  EXPECT_EQ(dialog->MaskEdit->Text(), "*.*");
  EXPECT_FALSE(dialog->OkBtn->Enabled());
  dialog->FindStrEdit->ChangeText("needle");
  dialog->DirEdit->ChangeText(Root);
  EXPECT_TRUE(dialog->OkBtn->Enabled());
  EXPECT_TRUE(dialog->WholeWordsEdit->Enabled());
  EXPECT_FALSE(dialog->REHelpBtn->Enabled());

  // The helper menu: checks the expression box, the caret between a pair.
  dialog->FindStrEdit->ChangeText("");
  TUiMenuItem* charSet = nullptr;
  for (int i = 0; i < dialog->FindREPopup->Items()->Count(); ++i)
    if (dialog->FindREPopup->Items()->Items(i)->Name() == "CharSetItem") charSet = static_cast<TUiMenuItem*>(dialog->FindREPopup->Items()->Items(i));
  ASSERT_NE(charSet, nullptr);
  dialog->FindREItemClick(charSet);
  EXPECT_EQ(dialog->FindStrEdit->Text(), "[]");
  EXPECT_EQ(dialog->FindStrEdit->SelStart(), 1);
  EXPECT_TRUE(dialog->IsRegExpEdit->Checked());
  EXPECT_FALSE(dialog->WholeWordsEdit->Enabled());
  EXPECT_TRUE(dialog->REHelpBtn->Enabled());

  // An invalid expression keeps the dialog open with its message.
  std::vector<std::string> messages;
  DvSetMessageDlgReceiver([&](TComponent*, const std::string& Text, TDvMsgDlgType, std::uint32_t) { messages.push_back(Text); });
  dialog->FindStrEdit->ChangeText("ne(dle");
  dialog->SetModalResult(mrOK);
  dialog->OkClick(nullptr);
  EXPECT_EQ(dialog->ModalResult(), mrNone);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].empty());
  DvSetMessageDlgReceiver({});

  // Accepting stores the histories and options and starts the search.
  dialog->FindStrEdit->ChangeText("ne+dle");
  dialog->SubDirsEdit->SetChecked(true);
  dialog->Accepted();
  EXPECT_EQ(state.FindItems().Strings(0), "ne+dle");
  EXPECT_EQ(state.DirItems().Strings(0), Root);
  EXPECT_EQ(state.MaskItems().Strings(0), "*.*");
  EXPECT_TRUE(state.Bools(TTextFindInFilesState::ipIsRegExp));
  EXPECT_TRUE(state.Bools(TTextFindInFilesState::ipSubDirs));
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_TRUE(FvUntil([&] { return !panel->Searching(); }));
  EXPECT_EQ(panel->StatusText(0), "Search completed");
  EXPECT_EQ(panel->Count(), 7);
  delete dialog;

  // A second dialog offers the histories, the given folder first and the
  // most recent one selected.
  auto* again = new TTextFindInFilesDialog(view);
  again->FormShow();
  EXPECT_EQ(again->FindStrEdit->Text(), "ne+dle");
  EXPECT_EQ(again->MaskEdit->Text(), "*.*");
  EXPECT_TRUE(again->SubDirsEdit->Checked());
  delete again;

  // The splitter's move is stored as the ratio.
  panel->SetHeight(panel->MaxHeight() / 2);
  panel->SplitterMoved(nullptr);
  EXPECT_NEAR(state.Ints(TTextFindInFilesState::ipRatio), 500, 5);
}

TEST_F(DlgTextFindInFilesTest, ShotOfTheResultsPanel)
{
  TTextView* view = NewWindow();
  TTextFindResultsPanel* panel = PanelOf(view);
  ASSERT_NE(panel, nullptr);
  Search(*panel, Def("needle"), Root, "*.txt", true);
  panel->TreeView->SetFocus();
  TFvShots shots;
  for (const bool dark : {false, true}) {
    FvSetAppearance(*shots.Images, dark);
    FvProcess(80);
    const QString path = shots.Folder + (dark ? "/find-in-files-results-dark.png" : "/find-in-files-results-light.png");
    EXPECT_TRUE(view->GetForm()->Widget()->grab().toImage().save(path)) << path.toStdString();
  }
  shots.Images->SetAliasTarget(DvGetImageManager(false));
  LclTestSetDark(false);
  UiDarkViews = false;
}

}  // namespace
