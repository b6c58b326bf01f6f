// The text view's panes beside the editors on real files: the overview
// strips by kind (counts, colours, clicks on a filtered input, hiding them
// and the state that keeps it), the details pane opened from the state and
// its three kinds (screenshots), the find bar opened by the commands and its
// requests reaching the search, the edit confirmation of a read-only file
// under version control, the output bar's spacer, and the web previews
// through a stand-in frame.
#include "ViewTextTestSupport.h"

#include "DvRuntimeVars.h"
#include "FrameTextFind.h"
#include "LclExtCtrls.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VfsMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>

#include <sys/stat.h>

class ViewTextPanesTest : public ViewTextTest {
protected:
  ~ViewTextPanesTest() override
  {
    TextViewRemoveWebFrames();
  }

  // Queues the answer Result to a message box; its text goes to Asked.
  void Reply(TModalResult Result)
  {
    Answers.AddDialog({}, [this, Result](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr) << "not a message box";
      std::string text = box->text().toStdString();
      if (!box->informativeText().isEmpty()) text += "\n" + box->informativeText().toStdString();
      Asked.push_back(text);
      QAbstractButton* button = DvAlertButtonOf(*box, Result);
      ASSERT_NE(button, nullptr) << text;
      button->click();
    });
  }

  // Thirty lines with changes at lines 5 and 20 (1-based) on the right.
  std::pair<std::string, std::string> TwoFiles()
  {
    std::string a;
    std::string b;
    for (int i = 1; i <= 30; ++i) {
      const std::string line = "line " + std::to_string(i) + "\n";
      a += line;
      b += i == 5 || i == 20 ? "changed " + line : line;
    }
    return {Write("left.txt", a), Write("right.txt", b)};
  }

  TDvSessionAnswers Answers;
  std::vector<std::string> Asked;
};

TEST_F(ViewTextPanesTest, ThumbnailsByKindFollowTheirCommand)
{
  const auto [left, right] = TwoFiles();
  auto* compare = NewTextView<TTextCompareView>();
  LoadText(compare, {{fsLeft, left}, {fsRight, right}});
  ASSERT_NE(compare->InThumbnail, nullptr);
  EXPECT_EQ(compare->OutThumbnail, nullptr);
  EXPECT_EQ(compare->InThumbnail->Parent(), compare);
  EXPECT_EQ(compare->InThumbnail->ItemCount(), compare->TextSession().Text().GetMap().Count());
  EXPECT_GT(compare->InThumbnail->ItemCount(), 0);
  EXPECT_EQ(compare->InThumbnail->PopupMenu(), compare->ThumbnailPopup);

  // Hiding it through its pop-up unchecks the command and keeps that in
  // the state; the command brings it back.
  TUiAction* show = compare->FindAction("ShowThumbnail");
  ASSERT_NE(show, nullptr);
  show->SetChecked(true);
  compare->ShowThumbnailChanged();
  EXPECT_TRUE(compare->InThumbnail->Visible());
  compare->ThumbnailHideClick(nullptr);
  EXPECT_FALSE(show->Checked());
  EXPECT_FALSE(compare->InThumbnail->Visible());
  EXPECT_FALSE(compare->TextViewState()->Bools(TTextViewState::ipShowThumbnail));
  // A new compare view opens as the state says.
  auto* second = NewTextView<TTextCompareView>();
  LoadText(second, {{fsLeft, left}, {fsRight, right}});
  ASSERT_NE(second->InThumbnail, nullptr);
  EXPECT_FALSE(second->InThumbnail->Visible());

  // "Allow Scrolling" is the preference, and gives the strip its bar.
  compare->ThumbnailScrollClick(nullptr);
  EXPECT_TRUE(GetDvPrefs().Bools(TDvPrefs::ipThumbnailScroll));
  EXPECT_TRUE(compare->ThumbnailScrollItem->Checked());
  EXPECT_TRUE(compare->InThumbnail->AllowScroll());
  compare->ThumbnailScrollClick(nullptr);
  EXPECT_FALSE(compare->InThumbnail->AllowScroll());

  // A merge's strip is the output's, at the output pane's left edge.
  const std::string base = Write("base.txt", "line 1\n");
  auto* merge = NewTextView<TTextMergeView>();
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(merge, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  EXPECT_EQ(merge->InThumbnail, nullptr);
  ASSERT_NE(merge->OutThumbnail, nullptr);
  EXPECT_EQ(merge->OutThumbnail->Parent(), merge->OutputPanel);
  EXPECT_EQ(merge->OutThumbnail->ItemCount(), merge->GetEditor(fsOutput, 0)->LineCount());
  // The output bar: the spacer before the window button is as wide as it.
  ASSERT_NE(merge->OutputBevel, nullptr);
  ASSERT_NE(merge->OutputWindowBtn, nullptr);
  EXPECT_EQ(merge->OutputBevel->Width(), merge->OutputWindowBtn->Width());
  EXPECT_EQ(merge->OutputBevel->Shape(), bsSpacer);
  EXPECT_EQ(merge->OutputBevel->Parent(), merge->OutputWindowBtn->Parent());

  // An edit view has no strip and no strip pop-up.
  auto* edit = NewTextView<TTextEditView>();
  LoadText(edit, {{fsLeft, left}});
  EXPECT_EQ(edit->InThumbnail, nullptr);
  EXPECT_EQ(edit->OutThumbnail, nullptr);
  EXPECT_EQ(edit->ThumbnailPopup, nullptr);
}

TEST_F(ViewTextPanesTest, ThumbnailColoursViewportAndClicks)
{
  const auto [left, right] = TwoFiles();
  auto* view = NewTextView<TTextCompareView>();
  if (TUiAction* show = view->FindAction("ShowThumbnail")) show->SetChecked(true);
  view->ShowThumbnailChanged();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  TUiThumbnail* strip = view->InThumbnail;
  ASSERT_NE(strip, nullptr);
  // Rows 4 and 19 (map rows) differ: their side colours are not the same
  // rows' colours; a range holding a changed row takes its colour.
  auto colorsOf = [&](std::int64_t First, std::int64_t Last) {
    TUiThumbnailColors c{clNone, clNone, clNone};
    view->ThumbnailGetColors(strip, First, Last, c);
    return c;
  };
  const TUiThumbnailColors same = colorsOf(0, 0);
  const TUiThumbnailColors changed = colorsOf(4, 4);
  EXPECT_NE(same[1], changed[1]);
  EXPECT_NE(same[2], changed[2]);
  EXPECT_EQ(colorsOf(2, 6)[1], changed[1]);
  EXPECT_EQ(same[0], GetFileColors().GetViewColors(fiGutterBG));
  // A row edited alike on both sides stays the same and marks the gutter
  // of every range that holds it; a range without it keeps the plain one.
  TTextMap& map = view->TextSession().Text().GetMap();
  ASSERT_TRUE(map.InsertW(fsLeft, {10, 1}, u"x"));
  ASSERT_TRUE(map.InsertW(fsRight, {10, 1}, u"x"));
  FvProcess();
  ASSERT_EQ(map.GetMod2(10), modNo);
  EXPECT_EQ(colorsOf(8, 12)[0], GetFileColors().GetViewColors(fiEdited));
  EXPECT_EQ(colorsOf(10, 10)[1], same[1]);
  EXPECT_EQ(colorsOf(0, 2)[0], GetFileColors().GetViewColors(fiGutterBG));
  // The difference colour outweighs the plain one where rows share a pixel.
  int plain = 0;
  int diff = 0;
  view->ThumbnailGetPriority(strip, 1, same[1], plain);
  view->ThumbnailGetPriority(strip, 1, changed[1], diff);
  EXPECT_GT(diff, plain);

  // The viewport frames the left editor's page.
  EXPECT_TRUE(FvUntil([&] { return strip->Viewport().First == 0 && strip->Viewport().Last > 0; }));
  // A click on the strip moves the left editor there.
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  const QPoint at(strip->Width() / 2, strip->ItemToY(19));
  FvLeftClick(strip->Handle(), at);
  EXPECT_TRUE(FvUntil([&] { return l->CurPos().Line == 19; }));
  EXPECT_EQ(strip->CurItemIndex(), 19);
  // The wheel over the strip scrolls the left editor.
  EXPECT_EQ(strip->WheelTarget(), l);
}

TEST_F(ViewTextPanesTest, ThumbnailClickOnAFilteredInputTakesTheNearerRow)
{
  const auto [left, right] = TwoFiles();
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  // Differences only: the displayed rows are map rows 4 and 19.
  const int finished = view->Finished;
  TUiAction* diffOnly = view->FindAction("FavDiff");
  ASSERT_NE(diffOnly, nullptr);
  EXPECT_TRUE(UiExecute(diffOnly));
  EXPECT_TRUE(FvUntil([&] { return view->Finished > finished; }));
  FvProcess();
  ASSERT_EQ(view->TextSession().Text().GetInCount(), 2);
  ASSERT_EQ(view->TextSession().Text().ToMapIndex(fsLeft, 0), 4);
  ASSERT_EQ(view->TextSession().Text().ToMapIndex(fsLeft, 1), 19);
  const struct {
    std::int64_t Item;
    std::int32_t Row;
  } cases[] = {
      {0, 0},    // before the first displayed row
      {4, 0},    // on it
      {10, 0},   // 6 from row 0, 9 from row 1
      {12, 1},   // 8 and 7: the later row is nearer
      {19, 1},
      {25, 25},  // past every displayed row: passed on, the editor clamps it
  };
  for (const auto& c : cases) EXPECT_EQ(view->ThumbnailMapToRow(c.Item), c.Row) << c.Item;
  view->ThumbnailRequestMoveTo(view->InThumbnail, 25);
  EXPECT_EQ(view->GetEditor(fsLeft, 0)->CurPos().Line, 1);
}

TEST_F(ViewTextPanesTest, DetailsPaneStartsFromTheStateAndTakesItsKind)
{
  TTextCompareState& state = GetInstance<TTextCompareState>(*StateManager);
  state.SetBools(TTextViewState::ipShowDetails, true);
  state.SetDetailsKind(detailsHex);
  const auto [left, right] = TwoFiles();
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  EXPECT_TRUE(view->FindAction("ShowHexDetails")->Checked());
  EXPECT_FALSE(view->FindAction("ShowTextDetails")->Checked());
  EXPECT_TRUE(view->GetShowDetails());
  EXPECT_TRUE(view->DetailsPanel->Visible());
  EXPECT_EQ(view->GetEditor(fsLeft, 1)->DetailsKind(), dkHex);
  EXPECT_EQ(view->GetEditor(fsRight, 1)->DetailsKind(), dkHex);

  const struct {
    bool Show;
    TTextDetailsKind Kind;
    TUiTextDetailsKind Editor;
    const char* Checked;
  } cases[] = {
      {true, detailsAlign, dkAlign, "ShowAlignDetails"},
      {true, detailsText, dkDefault, "ShowTextDetails"},
      {false, detailsText, dkDefault, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Checked ? c.Checked : "hidden");
    view->ShowDetailsChanged(c.Show, c.Kind);
    for (const char* name : {"ShowTextDetails", "ShowHexDetails", "ShowAlignDetails"})
      EXPECT_EQ(view->FindAction(name)->Checked(), c.Checked && std::string(name) == c.Checked) << name;
    EXPECT_EQ(view->DetailsPanel->Visible(), c.Show);
    EXPECT_EQ(view->GetEditor(fsLeft, 1)->DetailsKind(), c.Editor);
    EXPECT_EQ(state.Bools(TTextViewState::ipShowDetails), c.Show);
    EXPECT_EQ(state.GetDetailsKind(), c.Kind);
  }
}

TEST_F(ViewTextPanesTest, ScreenshotsOfTheThreeDetailsKinds)
{
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  // Four changed rows at the top, then enough rows for the strip to
  // compress them, with a change, a left-only and a right-only row.
  std::string a = "int a = 1;\nint b = 2;\n\tint c = 3;\nint d = 4;\n";
  std::string b = "int a = 1;\nint b = 22;\n\tint c = 3;\nint e = 5;\n";
  for (int i = 5; i <= 400; ++i) {
    const std::string line = "int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    a += i == 100 ? "int only_left = 0;\n" + line : line;
    b += i == 250 ? "int v250 = -250;\n" : i == 330 ? line + "int only_right = 0;\n" : line;
  }
  const std::string left = Write("left.c", a);
  const std::string right = Write("right.c", b);
  auto* view = NewTextView<TTextCompareView>(900, 420);
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  if (TUiAction* show = view->FindAction("ShowThumbnail")) show->SetChecked(true);
  view->ShowThumbnailChanged();
  // The cursor on the changed row, so the details show a difference.
  view->GetEditor(fsLeft, 0)->CmdMoveScrollToLine(1);
  const struct {
    TTextDetailsKind Kind;
    const char* Name;
  } kinds[] = {{detailsText, "text"}, {detailsHex, "hex"}, {detailsAlign, "align"}};
  for (const auto& k : kinds)
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(std::string(k.Name) + (dark ? " dark" : " light"));
      FvSetAppearance(*images, dark);
      view->ShowDetailsChanged(true, k.Kind);
      for (TFileSide side : view->PresentSides())
        for (int index = 0; index < 2; ++index) view->GetEditor(side, index)->InvalidateAll();
      view->InThumbnail->InvalidateAll();
      FvProcess(80);
      TTextEditor* details = view->GetEditor(fsLeft, 1);
      ASSERT_TRUE(details->Visible());
      EXPECT_GT(details->Height(), 4);
      EXPECT_GT(view->DetailsPanel->Height(), details->Height());
      const QImage shot = view->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(folder + "/text-details-" + k.Name + (dark ? "-dark.png" : "-light.png")));
      if (k.Kind != detailsText) continue;
      // The strip, four times as large.
      const QPoint origin = view->InThumbnail->Handle()->mapTo(view->GetForm()->Widget(), QPoint(0, 0));
      const QImage strip = shot.copy(origin.x(), origin.y(), view->InThumbnail->Width(), view->InThumbnail->Height());
      EXPECT_TRUE(strip.scaled(strip.width() * 4, strip.height() * 4)
                      .save(folder + "/text-thumbnail" + (dark ? "-dark.png" : "-light.png")));
    }
}

TEST_F(ViewTextPanesTest, FindBarOpensAtTheTopAndHandsItsRequestsOn)
{
  const auto [left, right] = TwoFiles();
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  ASSERT_NE(view->FindFrame, nullptr);
  EXPECT_FALSE(view->FindFrame->Visible());
  RunHandler(view, "Find");
  FvProcess();
  EXPECT_TRUE(view->FindFrame->Visible());
  EXPECT_FALSE(view->FindFrame->ReplaceMode());
  EXPECT_LE(view->FindFrame->Top() + view->FindFrame->Height(), view->MainPanel->Top());
  // Rows are "line 1" to "line 30": from row 10 back, "line 2" is row 1.
  TTextEditor* l = view->ActivateEditor(fsLeft, false);
  l->CmdMoveToPosW({10, 1}, {});
  view->FindFrame->FindStrEdit->ChangeText("line 2");
  view->FindFrame->FindPrevBtn->Click();
  EXPECT_TRUE(FvUntil([&] { return l->Sel().GetExists() && l->Sel().GetLowW().Line == 1; }));
  EXPECT_TRUE(view->FindFrame->Success());
  // Find Next of the commands runs the bar's search again, forward.
  RunHandler(view, "FindNext");
  EXPECT_TRUE(FvUntil([&] { return l->Sel().GetExists() && l->Sel().GetLowW().Line == 19; }));
  // Replace opens the bar in replace mode; its Replace changes the found
  // text once the sides confirmed the edit.
  RunHandler(view, "Replace");
  FvProcess();
  ASSERT_TRUE(view->FindFrame->ReplaceMode());
  view->FindFrame->ReplaceStrEdit->ChangeText("row 2");
  view->FindFrame->ReplaceBtn->Click();
  EXPECT_TRUE(FvUntil([&] { return view->TextSession().Text().GetStrW(fsLeft, 19) == u"row 20"; }));
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 1), u"line 2");
  // Escape in the bar hides it.
  view->FindFrame->FindStrEdit->SetFocus();
  bool handled = false;
  view->FindFrame->IsShortcut(view->FindFrame->FindStrEdit, VK_ESCAPE, {}, handled);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(view->FindFrame->Visible());
}

// The current side follows the focus: into a path field and back into an
// editor (a web preview's frame likewise, with the real frame).
TEST_F(ViewTextPanesTest, TheCurrentSideFollowsTheFocus)
{
  const auto [left, right] = TwoFiles();
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  view->ActivateEditor(fsLeft, false);
  ASSERT_TRUE(FvUntil([&] { return view->CurSide == fsLeft; }));
  view->Specs().Edits[fsRight]->SetFocus();
  EXPECT_TRUE(FvUntil([&] { return view->CurSide == fsRight; }));
  EXPECT_FALSE(view->CurDetails);
  view->GetEditor(fsLeft, 0)->SetFocus();
  EXPECT_TRUE(FvUntil([&] { return view->CurSide == fsLeft; }));
}

TEST_F(ViewTextPanesTest, EditOfAReadOnlyFileUnderVersionControlAsksToCheckItOut)
{
  const auto [left, right] = TwoFiles();
  ASSERT_EQ(chmod(left.c_str(), 0444), 0);
  auto restore = VtOnScopeExit([path = left] { chmod(path.c_str(), 0644); });
  auto* view = NewTextView<TTextCompareView>();
  LoadText(view, {{fsLeft, left}, {fsRight, right}});
  auto* entry = dynamic_cast<IVfsEntryEx*>(view->GetSession()->GetEntry(fsLeft));
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->IsReadOnly());
  TTextEditor* editor = view->GetEditor(fsLeft, 0);
  const struct {
    TVcsStatus Status;
    TModalResult Answer;  // mrNone: nothing is asked
    bool Proceeds;
  } cases[] = {
      {{}, mrNone, true},                               // not under version control
      {{vcsControlled, vcsCheckedOut}, mrNone, true},   // checked out already
      {{vcsControlled}, mrNo, false},                   // not checked out: No
      {{vcsControlled}, mrYes, false},                  // Yes: the check-out is refused here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Status.Bits()) + " " + std::to_string(c.Answer));
    entry->SetVcsStatus(c.Status);
    Asked.clear();
    if (c.Answer != mrNone) Reply(c.Answer);
    bool ran = false;
    editor->ConfirmEdit([&] { ran = true; });
    if (c.Answer != mrNone) {
      EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty(); }));
      FvProcess();
      ASSERT_EQ(Asked.size(), 1u);
      EXPECT_NE(Asked[0].find(left + " is under source control and is read-only."), std::string::npos) << Asked[0];
      EXPECT_NE(Asked[0].find("Would you like to check it out?"), std::string::npos) << Asked[0];
    }
    EXPECT_EQ(ran, c.Proceeds);
    EXPECT_TRUE(view->Enabled());
  }
  // A replacement over both sides stops at the refused side before any
  // search runs: neither side changes.
  view->Find.SetFindStr("line 3");
  view->Find.SetReplaceStr("row 3");
  view->Find.Sides = {fsLeft, fsRight};
  entry->SetVcsStatus({vcsControlled});
  Reply(mrNo);
  view->FindFrameProcessEx({fsLeft, fsRight}, true, false, true, true, false);
  EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty(); }));
  FvProcess(200);
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 2), u"line 3");
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsRight, 2), u"line 3");
  // The right side alone replaces.
  view->Find.Sides = {fsRight};
  view->FindFrameProcessEx({fsRight}, true, false, true, true, false);
  EXPECT_TRUE(FvUntil([&] { return view->TextSession().Text().GetStrW(fsRight, 2) == u"row 3"; }));
  EXPECT_EQ(view->TextSession().Text().GetStrW(fsLeft, 2), u"line 3");
}

TEST_F(ViewTextPanesTest, WebPreviewsShowPagesDirectlyAndOtherFilesFromACopy)
{
  struct TInit {
    std::string Address;
    std::string Temp;
    bool Plain = false;
  };
  std::map<TWinControl*, std::vector<TInit>> inits;
  TNotifyEvent refresh;
  TextViewInstallWebFrames({
      [](TWinControl* Parent) -> TWinControl* {
        auto* frame = new TUiPanel(Parent);
        frame->SetParent(Parent);
        // A control that takes the focus, as the page does.
        auto* page = new TUiEdit(frame);
        page->SetParent(frame);
        page->SetAlign(alClient);
        return frame;
      },
      [&](TWinControl* Frame, const std::string& Address, const std::string& Temp, bool Plain) {
        inits[Frame].push_back({Address, Temp, Plain});
      },
      [&](TWinControl*, TNotifyEvent OnRefresh) { refresh = OnRefresh; },
  });
  const std::string svg = Write("page.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
  const std::string text = Write("notes.txt", "plain\n");
  auto* view = NewTextView<TTextCompareView>(1000, 480);
  LoadText(view, {{fsLeft, svg}, {fsRight, text}});
  TWinControl* leftFrame = view->WebFrames[fsLeft];
  TWinControl* rightFrame = view->WebFrames[fsRight];
  ASSERT_NE(leftFrame, nullptr);
  ASSERT_NE(rightFrame, nullptr);
  EXPECT_FALSE(leftFrame->Visible());
  EXPECT_EQ(leftFrame->Parent(), view->LeftPanel);

  TUiAction* web = view->FindAction("WebBrowser");
  ASSERT_NE(web, nullptr);
  web->SetChecked(true);
  RunHandler(view, "WebBrowser");
  FvProcess();
  EXPECT_TRUE(leftFrame->Visible());
  EXPECT_TRUE(view->WebSplitters[fsLeft]->Visible());
  // An unedited local page from its own path; a text file from an HTML copy.
  ASSERT_EQ(inits[leftFrame].size(), 1u);
  EXPECT_EQ(inits[leftFrame][0].Address, svg);
  EXPECT_TRUE(inits[leftFrame][0].Temp.empty());
  EXPECT_FALSE(inits[leftFrame][0].Plain);
  ASSERT_EQ(inits[rightFrame].size(), 1u);
  EXPECT_TRUE(inits[rightFrame][0].Plain);  // text, not a page: no scripts
  const std::string copy = inits[rightFrame][0].Temp;
  ASSERT_FALSE(copy.empty());
  EXPECT_TRUE(copy.ends_with(".html")) << copy;
  EXPECT_EQ(ReadAll(copy), "plain\n");
  // The focus in a page makes its side current.
  for (const TFileSide side : {fsRight, fsLeft}) {
    auto* page = dynamic_cast<TWinControl*>(view->WebFrames[side]->Controls(0));
    ASSERT_NE(page, nullptr);
    page->SetFocus();
    EXPECT_TRUE(FvUntil([&] { return view->CurSide == side; })) << side;
  }
  // Side by side the page lies below the editor, by the ratio (once the
  // layout a change of the toolbar's rows asks for has run).
  TTextEditor* l = view->GetEditor(fsLeft, 0);
  EXPECT_TRUE(FvUntil([&] {
    return std::abs(leftFrame->Height() - view->LeftPanel->ClientHeight() * view->WebBrowserRatio / 1000) <= 2;
  }));
  EXPECT_GE(leftFrame->Top(), l->Top() + l->Height());
  EXPECT_NEAR(leftFrame->Height(), view->LeftPanel->ClientHeight() * view->WebBrowserRatio / 1000, 2);
  // The frame's refresh makes the page again.
  ASSERT_TRUE(static_cast<bool>(refresh));
  refresh(leftFrame);
  EXPECT_EQ(inits[leftFrame].size(), 2u);
  // Unsaved edits reach the page through a copy with the page's extension.
  const std::size_t before = inits[leftFrame].size();
  TTextEditor* leftEditor = view->GetEditor(fsLeft, 0);
  leftEditor->CmdMoveScrollToLine(0);
  leftEditor->CmdInsert(ikStrW, u"<!-- edited -->");
  ASSERT_TRUE(FvUntil([&] { return view->GetSession()->GetCon(fsLeft)->GetNeedsSave(); }));
  EXPECT_TRUE(FvUntil([&] { return view->GetSession()->GetAllJobStatus() == jcsSuccess; }));
  refresh(leftFrame);
  ASSERT_GT(inits[leftFrame].size(), before);
  const TInit edited = inits[leftFrame].back();
  EXPECT_TRUE(edited.Temp.ends_with(".svg")) << edited.Temp;
  EXPECT_EQ(ReadAll(edited.Temp).rfind("<!-- edited -->", 0), 0u) << ReadAll(edited.Temp);
  // Moving a splitter stores the share and gives the other page its size.
  leftFrame->SetHeight(view->LeftPanel->ClientHeight() / 4);
  view->WebBrowserSplitterMoved(view->WebSplitters[fsLeft]);
  EXPECT_NEAR(view->WebBrowserRatio, 250, 10);
  EXPECT_EQ(view->TextViewState()->Ints(TTextViewState::ipWebBrowserRatio), view->WebBrowserRatio);
  EXPECT_EQ(rightFrame->Height(), leftFrame->Height());
  // Unchecked: the pages go and the editor takes the focus.
  web->SetChecked(false);
  RunHandler(view, "WebBrowser");
  EXPECT_FALSE(leftFrame->Visible());
  EXPECT_FALSE(view->WebSplitters[fsLeft]->Visible());
}
