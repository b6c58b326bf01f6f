// The file view base on real windows offscreen over real text sessions: a
// small view of the tests' own whose panes are plain panels, loading real
// files of a temporary folder through its path bars; info bars, status
// panels, path editing keys, swapping, dropping, merge bar widths, the
// search-hit highlight and the idle close.
#include "ViewFileTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>

TEST_F(ViewFileTest, InfoBarsShowLineEndingsEncodingAndReadOnlyUnderlinedWhereTheSidesDiffer)
{
  const struct {
    const char* Name;
    std::string Data;
    const char* Ending;
    bool Utf16;
  } cases[] = {
      {"lf.txt", "one\ntwo\n", "UNIX", false},
      {"crlf.txt", "one\r\ntwo\r\n", "PC", false},
      {"cr.txt", "one\rtwo\r", "MAC", false},
      {"mixed.txt", "one\r\ntwo\nthree\r", "MIX", false},
      {"utf16.txt", std::string("\xFF\xFE", 2) + std::string("o\0n\0e\0\n\0", 8), "UNIX", true},
  };
  const std::string reference = Write("reference.txt", "one\ntwo\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string right = Write(c.Name, c.Data);
    TFvView* view = NewView();
    Load(view, {{fsLeft, reference}, {fsRight, right}});
    TUiSpeedBar* l = view->Specs().InfoBars[fsLeft];
    TUiSpeedBar* r = view->Specs().InfoBars[fsRight];
    EXPECT_EQ(l->Text(siiLineStyle), "UNIX");
    EXPECT_EQ(r->Text(siiLineStyle), c.Ending);
    EXPECT_EQ(r->Text(siiError), "");
    EXPECT_FALSE(r->Text(siiSize).empty());
    EXPECT_EQ(r->Text(siiCodePage) != l->Text(siiCodePage), c.Utf16) << r->Text(siiCodePage);
    // Items from the state on are underlined exactly where the texts differ.
    for (int i = siiState; i < l->Count(); ++i) {
      SCOPED_TRACE(i);
      const bool differ = l->Text(i) != r->Text(i);
      EXPECT_EQ(l->UnderlineColor(i) != clNone, differ);
      EXPECT_EQ(r->UnderlineColor(i), l->UnderlineColor(i));
    }
    view->GetForm()->Close();
    FvProcess();
  }

  // A read-only file says so in item 3.
  const std::string locked = Write("locked.txt", "one\ntwo\n");
  ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
  TFvView* view = NewView();
  Load(view, {{fsLeft, reference}, {fsRight, locked}});
  EXPECT_EQ(view->Specs().InfoBars[fsRight]->Text(siiState), "Read-only");
  EXPECT_NE(view->Specs().InfoBars[fsRight]->UnderlineColor(siiState), clNone);
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->Text(siiState), "");
}

TEST_F(ViewFileTest, AMissingFileShowsItsErrorEvenWithTheInfoBarsHidden)
{
  TFvView* view = NewView();
  view->FindAction("ShowSpecInfo")->SetChecked(false);
  const std::string reference = Write("reference.txt", "one\n");
  Load(view, {{fsLeft, reference}, {fsRight, Files.File("missing.txt")}});
  TUiSpeedBar* r = view->Specs().InfoBars[fsRight];
  EXPECT_FALSE(r->Text(siiError).empty());
  EXPECT_EQ(r->ImageIndex(siiError), 3);
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->ImageIndex(siiError), -1);
  EXPECT_TRUE(r->Visible());
  EXPECT_TRUE(view->Specs().InfoBars[fsLeft]->Visible());
  // The missing path keeps its Load button lit.
  EXPECT_TRUE(view->Specs().AcceptBtns[fsRight]->Enabled());
  EXPECT_FALSE(view->Specs().AcceptBtns[fsLeft]->Enabled());
  EXPECT_EQ(Panel(view, 0), "Error");
  EXPECT_EQ(view->StatusBar->Panels().Items(0)->ImageIndex(), 7);
}

TEST_F(ViewFileTest, StatusPanelsNameTheResultAndTheLoadTime)
{
  const struct {
    const char* Right;
    const char* Text;
    int Image;
  } cases[] = {
      {"one\ntwo\n", "Binary same", 1},
      {"one\nsix\n", "Important differences", 4},
  };
  const std::string left = Write("left.txt", "one\ntwo\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TFvView* view = NewView();
    Load(view, {{fsLeft, left}, {fsRight, Write("right.txt", c.Right)}});
    EXPECT_EQ(Panel(view, 0), c.Text);
    EXPECT_EQ(view->StatusBar->Panels().Items(0)->ImageIndex(), c.Image);
    EXPECT_THAT(Panel(view, 1), testing::StartsWith("Load time: "));
    EXPECT_FALSE(view->JobErrorPanel->Visible());
    EXPECT_FALSE(view->JobProgressPanel->Visible());
    view->GetForm()->Close();
    FvProcess();
  }
}

TEST_F(ViewFileTest, ReturnAcceptsEscapeRevertsAnEditedPathOnlyThenClosesTheTab)
{
  const std::string a = Write("a.txt", "one\n");
  const std::string b = Write("b.txt", "two\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, a}, {fsRight, b}});
  TFileSession* session = view->GetSession();
  ASSERT_EQ(session->GetSpecs(fsLeft), a);

  // Escape in an edited path edit puts the spec back and keeps the tab.
  view->ActivateControl(view->Specs().Edits[fsLeft]);
  view->SetLastActiveControl(view->Specs().Edits[fsLeft]);
  view->Specs().Edits[fsLeft]->SetText(b);
  EXPECT_TRUE(view->Specs().AcceptBtns[fsLeft]->Enabled());
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), a);
  EXPECT_EQ(session->GetSpecs(fsLeft), a);
  EXPECT_EQ(ViewForms().size(), 1u);

  // Return loads the typed path.
  view->Specs().Edits[fsLeft]->SetText(b);
  view->CurSide = fsLeft;
  int finished = view->Finished;
  EXPECT_TRUE(view->IsShortcut(VK_RETURN, {}));
  WaitLoaded(view, finished);
  EXPECT_EQ(session->GetSpecs(fsLeft), b);
  // With nothing to accept Return goes on.
  EXPECT_FALSE(view->IsShortcut(VK_RETURN, {}));

  // Escape with nothing to revert closes the tab, unless the preference is off.
  GetDvPrefs().SetBools(TDvPrefs::ipFileEscClose, false);
  EXPECT_FALSE(view->IsShortcut(VK_ESCAPE, {}));
  GetDvPrefs().SetBools(TDvPrefs::ipFileEscClose, true);
  EXPECT_TRUE(view->IsShortcut(VK_ESCAPE, {}));
  FvProcess();
  EXPECT_TRUE(FvUntil(std::function<bool()>([] { return ViewForms().empty(); })));
}

TEST_F(ViewFileTest, OpeningTheClipboardTwiceReloadsIt)
{
  TFvView* view = NewView();
  int finished = view->Finished;
  view->Specs().OpenClipboard(fsLeft);
  WaitLoaded(view, finished);
  TFileSession* session = view->GetSession();
  EXPECT_EQ(session->GetSpecs(fsLeft), "clipboard://");
  const int loads = view->Loads[fsLeft];
  EXPECT_GT(loads, 0);
  finished = view->Finished;
  view->Specs().OpenClipboard(fsLeft);
  WaitLoaded(view, finished);
  EXPECT_EQ(session->GetSpecs(fsLeft), "clipboard://");
  // The side was read again.
  EXPECT_GT(view->Loads[fsLeft], loads);
}

// The right side opened on the system clipboard compares its text, UTF-8
// included, with the file on the left; opened again it takes the clipboard's
// new text.
TEST_F(ViewFileTest, TheClipboardOpenedOnTheRightComparesItsCurrentText)
{
  const std::string left = Write("left.txt", "one\ntw\xC3\xB6\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}});
  TFileSession* session = view->GetSession();
  const struct {
    const char* Name;
    const char* Clipboard;
    std::vector<std::string> Lines;
    TFileCompareStatus Status;
  } cases[] = {
      {"other text", "one\nthree\n", {"one", "three", ""}, fcsSigMod},
      {"the same text", "one\ntw\xC3\xB6\n", {"one", "tw\xC3\xB6", ""}, fcsNoMod},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.Clipboard));
    const int finished = view->Finished;
    view->Specs().OpenClipboard(fsRight);
    WaitLoaded(view, finished);
    EXPECT_TRUE(FvUntil(std::function<bool()>([session] { return session->GetAllJobStatus() != jcsRunning; })));
    TFileContent* right = session->GetCon(fsRight);
    EXPECT_EQ(session->GetSpecs(fsRight), "clipboard://");
    EXPECT_EQ(right->ErrorMsg(), "");
    EXPECT_THAT(right->Title(), testing::StartsWith("Clipboard at "));
    ASSERT_NE(right->GetList(), nullptr);
    std::vector<std::string> lines;
    for (int i = 0; i < right->GetList()->GetCount(); ++i) lines.push_back(right->GetList()->GetItems(i)->Text);
    EXPECT_EQ(lines, c.Lines);
    EXPECT_EQ(session->GetSpecs(fsLeft), left);
    EXPECT_EQ(session->GetCompareStatus2(), c.Status);
  }
}

TEST_F(ViewFileTest, SwapKeepsEachPanesInfoTextsUnderIt)
{
  const std::string a = Write("a.txt", "one\r\ntwo\r\n");
  const std::string b = Write("b.txt", "one\nsomething longer\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, a}, {fsRight, b}});
  const auto left = Texts(view->Specs().InfoBars[fsLeft], siiTime, siiLineStyle);
  const auto right = Texts(view->Specs().InfoBars[fsRight], siiTime, siiLineStyle);
  ASSERT_NE(left, right);
  view->SwapExecute(nullptr);
  EXPECT_EQ(Texts(view->Specs().InfoBars[fsLeft], siiTime, siiLineStyle), right);
  EXPECT_EQ(Texts(view->Specs().InfoBars[fsRight], siiTime, siiLineStyle), left);
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), b);
  EXPECT_EQ(view->Specs().Edits[fsRight]->Text(), a);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsLeft), b);
}

TEST_F(ViewFileTest, DroppedFilesFillTheEditsInSideOrderAndFoldersOpenAFolderComparison)
{
  const std::string a = Write("a.txt", "one\n");
  const std::string b = Write("b.txt", "two\n");
  const std::string c = Write("c.txt", "three\n");
  TFvView* view = NewView();
  TStringList files;
  for (const std::string& f : {a, b, c}) files.Add(f);
  const TPoint onRight = view->ScreenToClient(view->Panes[fsRight]->ClientToScreen({10, 10}));
  EXPECT_EQ(view->DropFilesSide(onRight.X, onRight.Y), fsRight);
  // The windowed control under the point lies in the right pane.
  TWinControl* under = view->DropFilesControl(onRight.X, onRight.Y);
  ASSERT_NE(under, nullptr);
  bool inPane = false;
  for (TControl* c = under; c && !inPane; c = c->Parent()) inPane = c == view->Panes[fsRight];
  EXPECT_TRUE(inPane);
  const TPoint onEdit = view->ScreenToClient(view->Specs().Edits[fsLeft]->ClientToScreen({4, 4}));
  EXPECT_EQ(view->DropFilesControl(onEdit.X, onEdit.Y), view->Specs().Edits[fsLeft]);
  EXPECT_EQ(view->DropFilesControl(-5, -5), nullptr);
  int finished = view->Finished;
  view->DropFiles(onRight.X, onRight.Y, files, false);
  WaitLoaded(view, finished);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsLeft), a);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsRight), b);

  // One file goes to the pane it was dropped on.
  TStringList one;
  one.Add(c);
  finished = view->Finished;
  view->DropFiles(onRight.X, onRight.Y, one, false);
  WaitLoaded(view, finished);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsLeft), a);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsRight), c);

  TStringList folders;
  folders.Add(Files.Path());
  folders.Add(Files.Path());
  view->DropFiles(onRight.X, onRight.Y, folders, true);
  if (DirCompareSessionClass) EXPECT_EQ(DirOpened.size(), 1u);
  else EXPECT_TRUE(DirOpened.empty());
}

TEST_F(ViewFileTest, MergeBarsShareThePanelWidthTheCenterTakingTheRest)
{
  TFvView* view = NewView(true);
  ASSERT_NE(view->Specs().MergePanel, nullptr);
  EXPECT_EQ(view->Specs().Edits[fsOutput]->OnAccept, TNotifyEvent{});
  EXPECT_EQ(view->Specs().AcceptBtns[fsCenter] != nullptr, true);
  const struct {
    int Width, Left, Center, Right;
  } cases[] = {{3, 1, 1, 1}, {100, 33, 34, 33}, {301, 100, 101, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    view->Specs().MergePanel->SetAlign(alNone);
    view->Specs().MergePanel->SetWidth(c.Width);
    view->Specs().MergePanelResize(view->Specs().MergePanel);
    EXPECT_EQ(view->Specs().InfoBars[fsLeft]->Width(), c.Left);
    EXPECT_EQ(view->Specs().InfoBars[fsCenter]->Width(), c.Center);
    EXPECT_EQ(view->Specs().InfoBars[fsRight]->Width(), c.Right);
    EXPECT_EQ(view->Specs().InfoBars[fsCenter]->Left(), c.Left);
    EXPECT_EQ(view->Specs().InfoBars[fsRight]->Left(), c.Left + c.Center);
  }
}

TEST_F(ViewFileTest, TheOutputEditChangesTheOutputSpecAtOnceAndMergesAreNeverUnderlined)
{
  const std::string base = Write("base.txt", "one\ntwo\n");
  const std::string l = Write("l.txt", "one\r\nTWO\r\n");
  const std::string r = Write("r.txt", "one\ntwo\nthree\n");
  TFvView* view = NewView(true, 900);
  const std::string out = Files.File("out.txt");
  view->Specs().Edits[fsOutput]->SetText(out);
  EXPECT_EQ(view->GetSession()->GetSpecs(fsOutput), out);
  Load(view, {{fsLeft, l}, {fsRight, r}, {fsCenter, base}});
  EXPECT_EQ(view->Specs().InfoBars[fsLeft]->Text(siiLineStyle), "PC");
  for (const TFileSide side : {fsLeft, fsRight, fsCenter})
    for (int i = 0; i < view->Specs().InfoBars[side]->Count(); ++i)
      EXPECT_EQ(view->Specs().InfoBars[side]->UnderlineColor(i), clNone);
}

TEST_F(ViewFileTest, AFindHighlightLastsUntilItsTimerFiresAfterTheLastCall)
{
  TFvView* view = NewView();
  view->SetFindHighlight(false);
  EXPECT_EQ(view->FindHighlightTimer, nullptr);
  view->SetFindHighlight(true);
  ASSERT_NE(view->FindHighlightTimer, nullptr);
  EXPECT_EQ(view->FindHighlightTimer->Interval(), 300);
  EXPECT_TRUE(view->GetFindHighlight());
  view->SetFindHighlight(true);
  EXPECT_TRUE(view->GetFindHighlight());
  EXPECT_EQ(view->Invalidations, 0);
  // The timer's tick ends it and repaints once.
  view->FindHighlightTimerTimer(view->FindHighlightTimer);
  EXPECT_FALSE(view->GetFindHighlight());
  EXPECT_EQ(view->Invalidations, 1);
  view->SetFindHighlight(true);
  view->SetFindHighlight(false);
  EXPECT_FALSE(view->GetFindHighlight());
}

TEST_F(ViewFileTest, CloseOnIdleOnlyAsTheLastArgument)
{
  const std::string a = Write("a.txt", "one\n");
  const struct {
    std::vector<std::string> Args;
    bool Closes;
  } cases[] = {
      {{"duvessa-gui", "-closeonidle", a}, false},
      {{"duvessa-gui", a, "-closeonidle"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args[1]);
    DvFileViewArguments = [&c] { return c.Args; };
    TFvView* view = NewView();
    if (c.Closes) {
      // The view may be gone once its run has ended: only the windows are
      // looked at from here on.
      view->Specs().Edits[fsLeft]->SetText(a);
      view->Specs().Edits[fsRight]->SetText(a);
      view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
      EXPECT_TRUE(FvUntil(std::function<bool()>([] { return ViewForms().empty(); })));
    } else {
      Load(view, {{fsLeft, a}, {fsRight, a}});
      FvProcess(100);
      EXPECT_FALSE(ViewForms().empty());
    }
    DvForceQuit();
    FvProcess();
  }
}

TEST_F(ViewFileTest, RowStatusTextsInBothWordings)
{
  const struct {
    TFileStat Stat;
    const char* Merge;
    const char* Compare;
  } cases[] = {
      {statNo, "Unchanged", "Same"},
      {statSameIgnored, "Ignored Same Change", ""},
      {statInsigLeft, "Unimportant Left Change", "Unimportant Left Orphan"},
      {statSigSame, "Important Same Change", ""},
      {statSigRightInsigLeft, "Important Right, Unimportant Left Change", ""},
      {statSigDiff, "Important Different Change", "Important Difference"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileStatToStr(c.Stat, true), c.Merge);
    EXPECT_EQ(FileStatToStr(c.Stat, false), c.Compare);
  }
}

TEST_F(ViewFileTest, ScreenshotsOfTwoWayAndMergePathAndInfoBars)
{
  // The program's image sets, light and dark, behind the alias the views use.
  TFvShots shots;
  TDvImages* images = shots.Images.get();
  const QString& folder = shots.Folder;
  auto shoot = [&](TFvView* View, const char* Name) {
    for (const bool dark : {false, true}) {
      images->SetAliasTarget(DvGetImageManager(dark));
      LclTestSetDark(dark);
      FvProcess(50);
      const QString path = folder + "/" + Name + (dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(View->GetForm()->Widget()->grab().save(path));
    }
    images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
  };
  const std::string base = Write("base.txt", "alpha\nbeta\ngamma\n");
  const std::string left = Write("left.txt", "alpha\r\nbeta changed\r\ngamma\r\n");
  const std::string right = Write("right.txt", "alpha\nbeta\ngamma\ndelta <b>not bold</b>\n");
  TFvView* twoWay = NewView(false, 760);
  Load(twoWay, {{fsLeft, left}, {fsRight, right}});
  ASSERT_NE(twoWay->Specs().InfoBars[fsLeft]->UnderlineColor(siiLineStyle), clNone);
  shoot(twoWay, "ViewFileTwoWayBars");
  twoWay->GetForm()->Close();
  FvProcess();

  TFvView* merge = NewView(true, 960);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  Load(merge, {{fsLeft, left}, {fsRight, right}, {fsCenter, base}});
  shoot(merge, "ViewFileMergeBars");
}

TEST_F(ViewFileTest, NotFoundMessagesWithoutAParentFolderHaveNoLink)
{
  const std::string a = Write("a.txt", "one\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, a}, {fsRight, a}});
  // With the preference off nothing shows; on, the message replaces the last.
  const struct {
    bool ShowMsg, Conflict;
    const char* Shown;
  } cases[] = {
      {false, false, nullptr},
      {true, false, "Difference not found."},
      {true, true, "Conflict not found."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Conflict);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffShowMsg, c.ShowMsg);
    view->ShowDiffNoneMessage(false, false, c.Conflict);
    EXPECT_EQ(view->MessageShowing(), c.Shown != nullptr);
    if (c.Shown) {
      EXPECT_EQ(view->MessageLbl->Caption(), c.Shown);
      EXPECT_FALSE(view->MessageActionLinkLbl->Visible());
    }
  }
  // Without a parent folder view the difference-file commands do nothing.
  EXPECT_EQ(view->ParentDirView(), nullptr);
  view->DiffFileNextExecute(nullptr);
  view->DiffFilePrevExecute(nullptr);
  EXPECT_EQ(ViewForms().size(), 1u);
}

TEST_F(ViewFileTest, ADeclinedSavePromptChangesNoSpecAndNoEditText)
{
  TDvSessionAnswers answers;
  const std::string left = Write("left.txt", "alpha\nleft\n");
  const std::string right = Write("right.txt", "alpha\nright\n");
  const std::string other = Write("other.txt", "other\n");
  TFvView* view = NewView();
  Load(view, {{fsLeft, left}, {fsRight, right}});
  TFileSession* session = view->GetSession();
  ASSERT_NO_FATAL_FAILURE(Edit(view, fsLeft));
  const TFileStringArray specs = session->GetSpecArray();

  // Loading another left file asks about the edited left side first: Cancel.
  view->Specs().Edits[fsLeft]->SetText(other);
  answers.Add("TFileConfirmSaveDialog", mrCancel);
  view->AcceptClick(view->Specs().AcceptBtns[fsLeft]);
  EXPECT_TRUE(FvUntil(std::function<bool()>([&] { return answers.Answers.empty(); })));
  FvProcess(50);
  EXPECT_EQ(session->GetSpecArray(), specs);
  EXPECT_EQ(view->Specs().Edits[fsLeft]->Text(), other);
  EXPECT_EQ(view->Specs().Edits[fsRight]->Text(), right);
  EXPECT_TRUE(view->Specs().AcceptBtns[fsLeft]->Enabled());
  EXPECT_TRUE(session->GetCon(fsLeft)->GetNeedsSave());
  // Closing asks again: the edit is dropped.
  answers.Add("TFileConfirmSaveDialog", mrNo);
}

TEST_F(ViewFileTest, FontStepsStopAtTheirLimitsAndReachTheRecentFontsOfEveryViewOfTheKind)
{
  TFvView* view = NewView();
  TFvView* second = NewView();
  const int prop = view->DisplayFontProp();
  ASSERT_EQ(prop, DvDisplayFontListing);
  const struct {
    int Size, Delta, After;
  } cases[] = {{200, 1, 200}, {199, 1, 200}, {2, -1, 2}, {3, -1, 2}, {12, 1, 13}, {12, -1, 11}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Size) + " " + std::to_string(c.Delta));
    TVtFontDef def = GetFileColors().GetFontDefs(prop);
    def.Size = c.Size;
    GetFileColors().SetFontDefs(prop, def);
    view->DisplayFontInc(c.Delta);
    EXPECT_EQ(GetFileColors().GetFontDefs(prop).Size, c.After);
  }
  // A step is heard at once: the last one heads the recent fonts.
  FvProcess();
  EXPECT_EQ(VtStrToFontDef(second->GetFileViewState()->MRUFonts().Strings(0)).Size, 11);
  // A change is remembered in the kind's recent fonts, whichever view made it.
  TVtFontDef def = GetFileColors().GetFontDefs(prop);
  def.Name = "Monospace";
  def.Size = 12;
  def.Style = fssBold;
  GetFileColors().SetFontDefs(prop, def);
  GetFileColors().PropsChanged();
  FvProcess();
  TFileViewState* state = second->GetFileViewState();
  ASSERT_GT(state->MRUFonts().Count(), 0);
  EXPECT_EQ(FileFontCaption(VtStrToFontDef(state->MRUFonts().Strings(0))), "Monospace, 12, Bold");
  def.Style = fssPlain;
  EXPECT_EQ(FileFontCaption(def), "Monospace, 12");
  // A font chosen in one view's font panel, and the reset step, likewise.
  TFont chosen;
  chosen.SetName("Monospace");
  chosen.SetSize(14);
  chosen.SetStyle(TFontStyles{fsItalic});
  view->FontPanelChanged(&chosen);
  FvProcess();
  EXPECT_EQ(FileFontCaption(VtStrToFontDef(state->MRUFonts().Strings(0))), "Monospace, 14, Italic");
  view->DisplayFontResetExecute(nullptr);
  FvProcess();
  const int reset = TFileColors::GetFontDefsDefault(prop).Size;
  EXPECT_EQ(GetFileColors().GetFontDefs(prop).Size, reset);
  EXPECT_EQ(VtStrToFontDef(state->MRUFonts().Strings(0)).Size, reset);
}
