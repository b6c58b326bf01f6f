// Working through the conflicts of a text merge in its window, on real
// files: each way of resolving a conflict (taking a side, typing over it,
// clearing its mark) settles it at once in the count, the row's state and
// gutter image and the commands; a save while conflicts are unresolved asks
// first; the take and copy commands follow the view's current side and row
// wherever the focus is, also after another tab closed. Screenshots of the
// merge before and after resolving, light and dark.
#include "ViewTextTestSupport.h"

#include "DlgFileConfirmSave.h"
#include "DlgSession.h"
#include "DvMsgDlgs.h"
#include "FrameFileSession.h"
#include "UiComboBox.h"
#include "UiComCtrls.h"
#include "UiSpecCtrls.h"
#include "UiEdits.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include <filesystem>

namespace {

const char* const MergeBaseText = "a\nb\nc\n";
const char* const MergeLeftText = "a\nB1\nc\n";
const char* const MergeRightText = "a\nB2\nc\n";

std::string MergeRgb(TColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF).name().toStdString(); }

}  // namespace

class ViewTextMergeTest : public ViewTextTest {
protected:
  using TMergeView = TCountedTextView<TTextMergeView>;

  // A merge with one conflict (row 1: "b" changed to "B1" and "B2"), the
  // output to Output.
  // Into: an empty merge view to load (the inputs then get names of their
  // own, so the first view's files stay as they were).
  TMergeView* NewMerge(const std::string& Output = "out.txt", TMergeView* Into = nullptr)
  {
    TMergeView* merge = Into ? Into : NewTextView<TTextMergeView>(1000, 640);
    const std::string tag = Into ? "2" : "";
    merge->Specs().Edits[fsOutput]->SetText(Files.File(Output));
    LoadText(merge, {{fsLeft, Write("left" + tag + ".txt", MergeLeftText)},
                     {fsRight, Write("right" + tag + ".txt", MergeRightText)},
                     {fsCenter, Write("base" + tag + ".txt", MergeBaseText)}});
    EXPECT_EQ(merge->GetSession()->JobStatus(), jcsSuccess);
    return merge;
  }
  static bool Enabled(TTextView* View, const char* Name)
  {
    TUiAction* action = View->FindAction(Name);
    return action && action->Visible() && action->Enabled();
  }
  static std::string Status(TTextView* View, int Index) { return View->StatusBar->Panels().Items(Index)->Text(); }

  // What the window shows of the conflict at row 1.
  struct TShown {
    int Count;
    std::string Panel0, Panel1;
    TTextSectionKind Kind;
    int OutputGutter;  // the output editor's first gutter button on its row 1

    friend bool operator==(const TShown&, const TShown&) = default;
    friend std::ostream& operator<<(std::ostream& S, const TShown& V)
    {
      return S << V.Count << " \"" << V.Panel0 << "\" \"" << V.Panel1 << "\" kind " << int(V.Kind) << " gutter "
               << V.OutputGutter;
    }
  };
  static TShown Shown(TTextView* View)
  {
    FvProcess();
    // The status follows the cursor: the left editor's, on the row.
    View->GetEditor(fsLeft, 0)->SelChanged();
    return {View->GetSession()->GetConflictCount(), Status(View, 0), Status(View, 1),
            View->TextSession().Text().GetSectionKind(fsLeft, 1),
            View->GetEditor(fsOutput, 0)->GetGutterBtnImageIndex(1, 0)};
  }
  static TShown Open()
  {
    return {1, "1 conflict section(s)", "Conflict: Important Different Change", sectConflict, 2};
  }
  static TShown Resolved() { return {0, "1 difference section(s)", "Important Different Change", sectDiff, 3}; }

  // Runs the Save command on the output and answers a question about
  // unresolved conflicts with Answer (or fails when one comes though None
  // is expected); the questions asked are added to Asked.
  void SaveOutput(TTextView* View, std::optional<TModalResult> Answer, std::vector<std::string>& Asked)
  {
    TDvSessionAnswers answers;
    if (Answer)
      answers.AddDialog("TDvCocoaAlert", [&Asked, Answer](QDialog& Dialog) {
        auto* box = qobject_cast<QMessageBox*>(&Dialog);
        ASSERT_NE(box, nullptr);
        Asked.push_back(box->text().toStdString());
        std::vector<std::string> buttons;
        for (QAbstractButton* b : box->buttons()) buttons.push_back(b->text().toStdString());
        EXPECT_THAT(buttons, testing::UnorderedElementsAre("Save", "Cancel"));
        if (QAbstractButton* b = DvAlertButtonOf(*box, *Answer)) b->click();
      });
    View->SetCur(fsOutput, false);
    View->SaveExecute(nullptr);
    EXPECT_TRUE(FvUntil([&] { return answers.Answers.empty() && View->Enabled(); }));
    FvProcess();
  }
};

TEST_F(ViewTextMergeTest, EachWayOfResolvingAConflictSettlesItAtOnceAndUndoBringsItBack)
{
  const struct {
    const char* Name;
    std::function<void(TTextView*)> Resolve;
    const char* Saved;  // the output file's text after the save
    bool Undoes;        // undo brings the conflict back
  } cases[] = {
      {"take right", [](TTextView* V) { V->TakeRightExecute(nullptr); }, "a\nB2\nc\n", true},
      {"take left from the output's gutter",
       [](TTextView* V) {
         TTextEditor* out = V->ActivateEditor(fsOutput, false);
         ASSERT_EQ(out->GetGutterBtnImageIndex(1, 1), 9);
         out->GutterBtnClick(1, 1, {});
       },
       "a\nB1\nc\n", true},
      {"typing over it",
       [](TTextView* V) {
         TTextEditor* out = V->ActivateEditor(fsOutput, false);
         out->CmdMoveToPosW({1, 1}, {});
         QTest::keyClicks(out->Widget(), "B12 ");
       },
       "a\nB12 b\nc\n", true},
      {"clearing its mark",
       [](TTextView* V) {
         TUiAction* conflict = V->FindAction("Conflict");
         ASSERT_TRUE(conflict && conflict->Enabled() && conflict->Checked());
         conflict->SetChecked(false);
         RunHandler(V, "Conflict");
       },
       "a\nb\nc\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string output = std::string("out-") + std::to_string(&c - cases) + ".txt";
    TMergeView* merge = NewMerge(output);
    const std::string path = Files.File(output);
    merge->ActivateEditor(fsLeft, false);
    merge->ConflictSectionNextExecute(nullptr);
    FvProcess();
    ASSERT_EQ(merge->GetEditor(fsLeft, 0)->CurPos().Line, 1);
    EXPECT_EQ(Shown(merge), Open());

    // Unresolved, the save asks; Cancel writes nothing.
    std::vector<std::string> asked;
    SaveOutput(merge, mrCancel, asked);
    EXPECT_THAT(asked, testing::ElementsAre("1 conflict section(s) are unresolved. Save anyway?"));
    EXPECT_FALSE(std::filesystem::exists(path));

    merge->SetCur(fsLeft, false);
    c.Resolve(merge);
    ASSERT_TRUE(FvUntil([&] { return merge->GetSession()->GetAllJobStatus() == jcsSuccess; }));
    EXPECT_EQ(Shown(merge), Resolved());
    // The commands stay with the row: nothing greys out.
    for (const char* name : {"TakeLeft", "TakeCenter", "TakeRight", "Conflict"})
      EXPECT_TRUE(Enabled(merge, name)) << name;
    EXPECT_FALSE(merge->FindAction("Conflict")->Checked());

    // Resolved, the save asks nothing.
    asked.clear();
    SaveOutput(merge, std::nullopt, asked);
    EXPECT_EQ(ReadAll(path), c.Saved);
    EXPECT_EQ(merge->GetSession()->ExitCode(), 0);

    if (c.Undoes) {
      merge->UndoExecute(nullptr);
      FvProcess();
      EXPECT_EQ(Shown(merge), Open());
      merge->RedoExecute(nullptr);
      FvProcess();
      EXPECT_EQ(Shown(merge), Resolved());
    }
    merge->GetForm()->Close();
    FvProcess();
  }
}

TEST_F(ViewTextMergeTest, SavingAnywayWritesTheTextShownAndKeepsTheUnresolvedExitCode)
{
  TMergeView* merge = NewMerge();
  const std::string path = Files.File("out.txt");
  EXPECT_EQ(merge->GetSession()->ExitCode(), 101);
  std::vector<std::string> asked;
  SaveOutput(merge, mrYes, asked);
  EXPECT_THAT(asked, testing::ElementsAre("1 conflict section(s) are unresolved. Save anyway?"));
  // The pane's text, the base line where the conflict is.
  EXPECT_EQ(ReadAll(path), MergeBaseText);
  EXPECT_EQ(merge->GetSession()->ExitCode(), 101);
  // Save As asks as well.
  asked.clear();
  TDvSessionAnswers answers;
  answers.AddDialog("TDvCocoaAlert", [&asked](QDialog& Dialog) {
    auto* box = qobject_cast<QMessageBox*>(&Dialog);
    asked.push_back(box->text().toStdString());
    DvAlertButtonOf(*box, mrCancel)->click();
  });
  merge->SetCur(fsOutput, false);
  merge->SaveAsExecute(nullptr);
  EXPECT_TRUE(FvUntil([&] { return answers.Answers.empty(); }));
  FvProcess();
  EXPECT_THAT(asked, testing::ElementsAre("1 conflict section(s) are unresolved. Save anyway?"));
}

// Closing the window offers to save the merge output ("Save merge
// output?"); the save it starts asks about the unresolved conflict too, and
// Cancel there keeps the window open with nothing written.
TEST_F(ViewTextMergeTest, ClosingOffersTheSaveWhichAsksAboutTheUnresolvedConflict)
{
  TMergeView* merge = NewMerge();
  const std::string path = Files.File("out.txt");
  TViewForm* form = merge->GetForm();
  for (const TModalResult answer : {mrCancel, mrYes}) {
    SCOPED_TRACE(answer);
    TDvSessionAnswers answers;
    std::vector<std::string> asked;
    answers.Add("TFileConfirmSaveDialog", mrYes, [&asked](TCustomForm& Dialog) {
      asked.push_back(dynamic_cast<TFileConfirmSaveDialog&>(Dialog).ConfirmLbl->Caption());
      Dialog.SetModalResult(mrYes);
    });
    answers.AddDialog("TDvCocoaAlert", [&asked, answer](QDialog& Dialog) {
      auto* box = qobject_cast<QMessageBox*>(&Dialog);
      ASSERT_NE(box, nullptr);
      asked.push_back(box->text().toStdString());
      DvAlertButtonOf(*box, answer)->click();
    });
    form->Close();
    FvProcess();
    EXPECT_TRUE(answers.Answers.empty());
    EXPECT_THAT(asked, testing::ElementsAre("Save merge output?", "1 conflict section(s) are unresolved. Save anyway?"));
    if (answer == mrCancel) {
      EXPECT_FALSE(std::filesystem::exists(path));
      ASSERT_EQ(ViewForms().size(), 1u) << "the window stays";
    } else {
      EXPECT_EQ(ReadAll(path), MergeBaseText);
    }
  }
  EXPECT_TRUE(FvUntil([] { return ViewForms().empty(); }));
}

TEST_F(ViewTextMergeTest, TheTakeAndCopyCommandsFollowTheCurrentRowWhereverTheFocusIs)
{
  TMergeView* merge = NewMerge();
  // The focus stays in the left path field, where the file was typed.
  merge->Specs().Edits[fsLeft]->SetFocus();
  FvProcess();
  ASSERT_EQ(merge->CurSide, fsLeft);
  merge->ConflictSectionNextExecute(nullptr);
  FvProcess();
  ASSERT_EQ(merge->GetEditor(fsLeft, 0)->CurPos().Line, 1);
  const std::vector<const char*> rowCommands = {"TakeLeft", "TakeCenter", "TakeRight", "TakeItemRight", "Conflict"};
  for (const char* name : rowCommands) EXPECT_TRUE(Enabled(merge, name)) << name;
  // The path field keeps its own editing commands.
  merge->GetEditor(fsLeft, 0)->CmdSelectLines(1, 1, false);
  merge->EnableControls();
  EXPECT_FALSE(Enabled(merge, "Copy"));
  merge->TakeRightExecute(nullptr);
  FvProcess();
  EXPECT_EQ(Shown(merge), Resolved());

  // A second tab opens and closes: the first tab's commands are as before,
  // its editing ones too once the focus is in no text field.
  TViewForm* form = merge->GetForm();
  auto* second = static_cast<TMergeView*>(form->AddTab(&TMergeView::ClassRec, -1, false));
  FvProcess();
  form->SetActiveView(second);
  NewMerge("out2.txt", second);
  second->ActivateEditor(fsLeft, false);
  second->TakeRightExecute(nullptr);
  FvProcess();
  {
    TDvSessionAnswers answers;
    answers.Add("TFileConfirmSaveDialog", mrNo);
    form->CloseTab(form->TabIndexOfView(second));
    FvProcess();
  }
  ASSERT_EQ(form->ActiveView, merge);
  for (const char* name : rowCommands) EXPECT_TRUE(Enabled(merge, name)) << name;
  // With the focus in no field the editing commands are the editor's.
  form->SetActiveControl(nullptr);
  merge->EnableControls();
  for (const char* name : {"Undo", "Copy", "SelectAll"}) EXPECT_TRUE(Enabled(merge, name)) << name;
}

TEST_F(ViewTextMergeTest, ScreenshotsOfAMergeBeforeAndAfterItsConflictIsResolved)
{
  TFvShots shots;
  GetDvPrefs().SetInts(TDvPrefs::ipDimPct, 0);
  TMergeView* merge = NewMerge();
  merge->ActivateEditor(fsLeft, false);
  merge->ConflictSectionNextExecute(nullptr);
  auto shoot = [&](const char* Name) {
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      for (TFileSide side : merge->PresentSides())
        for (int index = 0; index < 2; ++index) merge->GetEditor(side, index)->InvalidateAll();
      FvProcess(80);
      const QImage shot = merge->GetForm()->Widget()->grab().toImage();
      EXPECT_TRUE(shot.save(shots.Folder + "/" + Name + (dark ? "-dark.png" : "-light.png")));
      // The output's conflict row: the conflict colour while open, the
      // right side's once the right line was taken.
      TTextEditor* out = merge->GetEditor(fsOutput, 0);
      TFileColorConditions conditions;
      merge->UpdateOutConditions(1, conditions);
      const int y = (1 - out->TopLine()) * out->LineHeight() + out->LineHeight() / 2;
      const QPoint at = out->Body()->Handle()->mapTo(merge->GetForm()->Widget(), QPoint(out->Body()->Width() - 8, y));
      EXPECT_EQ(shot.pixelColor(at).name().toStdString(), MergeRgb(GetFileColors().GetBGColor(conditions, -1)))
          << Name << dark;
    }
    shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
  };
  shoot("TextMergeUnresolved");
  EXPECT_EQ(Shown(merge), Open());
  merge->TakeRightExecute(nullptr);
  FvProcess();
  EXPECT_EQ(Shown(merge), Resolved());
  shoot("TextMergeResolved");
}

// Session Settings and Rules of a text merge open the settings dialog on
// the Specs and Format pages; the Specs page starts from the paths typed in
// the view; Cancel changes nothing.
TEST_F(ViewTextMergeTest, SessionSettingsOpenOnTheFilePages)
{
  TFvShots shots;
  TMergeView* merge = NewMerge();
  EXPECT_TRUE(Enabled(merge, "SessionEdit"));
  EXPECT_TRUE(Enabled(merge, "Rules"));
  const std::string loaded = merge->GetSession()->GetSpecs(fsLeft);
  const std::string typed = Files.File("typed-but-not-accepted.txt");
  merge->Specs().Edits[fsLeft]->SetText(typed);
  for (const char* command : {"SessionEdit", "Rules"}) {
    SCOPED_TRACE(command);
    TDvSessionAnswers answers;
    bool answered = false;
    answers.Add("TSessionDialog", mrCancel, [&](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TSessionDialog&>(Form);
      EXPECT_EQ(Form.Caption(), "Session Settings - " + merge->GetSession()->ClassTitle());
      auto* specs = dynamic_cast<TFileSessionSpecsFrame*>(dialog.FrameList().ItemOf(&TFileSessionSpecsFrame::ClassRec));
      auto* formats =
          dynamic_cast<TFileSessionFormatsFrame*>(dialog.FrameList().ItemOf(&TFileSessionFormatsFrame::ClassRec));
      EXPECT_NE(specs, nullptr);
      EXPECT_NE(formats, nullptr);
      if (specs && formats) {
        EXPECT_EQ(specs->GetSpecs(fsLeft), typed);
        EXPECT_EQ(specs->GetSpecs(fsCenter), merge->GetSession()->GetSpecs(fsCenter));
        EXPECT_TRUE(specs->LeftEdit->AllowDropFiles());
        // The drop-down lists the view's recent paths of the side.
        merge->FileMRUSpecs(fsRight).Add("/recent/one.txt");
        specs->EditDropDown(specs->RightEdit);
        const TStrings& recent = specs->RightEdit->Field().Items();
        EXPECT_GE(recent.IndexOf("/recent/one.txt"), 0);
        EXPECT_EQ(specs->RightEdit->Text(), merge->GetSession()->GetSpecs(fsRight));
        EXPECT_FALSE(formats->RightEdit->Visible());
        if (std::string(command) == "SessionEdit")
          for (const int page : {0, 1}) {
            dialog.PageControl->SetActivePageIndex(page);
            for (const bool dark : {false, true}) {
              FvSetAppearance(*shots.Images, dark);
              FvProcess(40);
              EXPECT_TRUE(Form.Widget()->grab().toImage().save(
                  shots.Folder + (page == 0 ? "/SessionDialogTextMerge-Specs" : "/SessionDialogTextMerge-Format") +
                  (dark ? "-dark.png" : "-light.png")));
            }
          }
      }
      shots.Images->SetAliasTarget(DvGetImageManager(false));
      LclTestSetDark(false);
      UiDarkViews = false;
      answered = true;
      Form.SetModalResult(mrCancel);
    });
    RunHandler(merge, command);
    EXPECT_TRUE(FvUntil([&] { return answered && answers.Answers.empty(); }));
    FvProcess();
  }
  EXPECT_EQ(merge->GetSession()->GetSpecs(fsLeft), loaded);
}
