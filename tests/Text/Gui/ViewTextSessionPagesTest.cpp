// The Format page of the text kinds on real files: the encoding override of
// each side, chosen in Session Settings, is applied to the session and the
// side is read again in it; a side with unsaved edits asks to be saved
// first, and Cancel leaves everything as it was; three-way kinds offer the
// center's override. Screenshots of the page, light and dark.
#include "ViewTextTestSupport.h"

#include "DlgFileConfirmSave.h"
#include "DlgSession.h"
#include "DvLineSession.h"
#include "FrameFileSession.h"
#include "UiCodePageEdit.h"
#include "UiComCtrls.h"
#include "UiControls.h"

#include <functional>
#include <optional>

namespace {

// A line in UTF-8, and how its bytes read in Windows-1251.
const char* const Utf8Text = "Привет\n";
const char* const Utf8Shown = "Привет";
const char* const ReadAs1251 = "РџСЂРёРІРµС‚";

}  // namespace

class ViewTextSessionPagesTest : public ViewTextTest {
protected:
  // Opens Session Settings on View's Format page, runs Body on the page with
  // its dialog, and waits until the dialog ended and the view is idle again.
  template <class TView>
  void WithFormatPage(TView* View, const std::function<void(TSessionDialog&, TLineSessionFormatsFrame&)>& Body)
  {
    bool answered = false;
    Answers.Add("TSessionDialog", mrNone, [&](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TSessionDialog&>(Form);
      auto* page = dynamic_cast<TLineSessionFormatsFrame*>(
          dialog.FrameList().ItemOf(&TFileSessionFormatsFrame::ClassRec));
      EXPECT_NE(page, nullptr);
      if (page) {
        dialog.PageControl->SetActivePageIndex(dialog.FrameList().IndexOf(&TFileSessionFormatsFrame::ClassRec));
        FvProcess();
        Body(dialog, *page);
      }
      answered = true;
      if (Form.ModalResult() == mrNone && !dialog.Applying()) Form.SetModalResult(mrCancel);
    });
    View->SessionDlgAsync(&TFileSessionFormatsFrame::ClassRec);
    EXPECT_TRUE(FvUntil([&] { return answered && Answers.Answers.empty() && View->Enabled(); }));
    FvProcess();
  }
  // Picks the entry of CodePage as the user does.
  static void Choose(TUiCodePageEdit* Edit, TVtCodePage CodePage)
  {
    for (int i = 0; i < Edit->Items().Count(); ++i)
      if (Edit->Items().Strings(i) != "-" && Edit->Items().UInts(i) == CodePage) {
        Edit->ChangeItemIndex(i);
        return;
      }
    ADD_FAILURE() << "code page " << CodePage << " not offered";
  }
  static std::string Line0(TTextView* View, TFileSide Side) { return Utf8(View->TextSession().Text().GetStrW(Side, 0)); }
  TDvSessionAnswers Answers;
};

TEST_F(ViewTextSessionPagesTest, AnOverrideChosenOnFormatRereadsTheSideInThatEncoding)
{
  TFvShots shots;
  auto* view = NewTextView<TTextCompareView>(1000, 560);
  const std::string left = Write("left.txt", Utf8Text);
  LoadText(view, {{fsLeft, left}, {fsRight, Write("right.txt", Utf8Text)}});
  auto& session = static_cast<TLineSession&>(*view->GetSession());
  ASSERT_EQ(Line0(view, fsLeft), Utf8Shown);
  EXPECT_EQ(session.GetCon(fsLeft)->CodePageAlt(), -1);

  const int finished = view->Finished;
  WithFormatPage(view, [&](TSessionDialog& Dialog, TLineSessionFormatsFrame& Page) {
    EXPECT_EQ(Page.LeftCodePageLbl->Caption(), "Left encoding override:");
    EXPECT_EQ(Page.LeftCodePageEdit->Text(), "None");
    EXPECT_EQ(Page.RightCodePageEdit->Text(), "None");
    EXPECT_FALSE(Page.CenterCodePageEdit->Visible());
    // The panel stands below "Same as left file format".
    EXPECT_GT(Page.CodePagePanel->Top(), Page.SameAsLeftEdit->Top() + Page.SameAsLeftEdit->Height());
    Choose(Page.LeftCodePageEdit, 1251);
    EXPECT_EQ(Page.CodePageOf(fsLeft), 1251);
    // Nothing to save: no question.
    EXPECT_EQ(Page.FileConfirmSaveSides(), TFileSides{fsLeft});
    for (const bool dark : {false, true}) {
      FvSetAppearance(*shots.Images, dark);
      FvProcess(40);
      EXPECT_TRUE(Dialog.Widget()->grab().toImage().save(shots.Folder + "/SessionDialogTextEncodings" +
                                                          (dark ? "-dark.png" : "-light.png")));
    }
    shots.Images->SetAliasTarget(DvGetImageManager(false));
    LclTestSetDark(false);
    UiDarkViews = false;
    Dialog.OkBtn->Click();
  });
  EXPECT_TRUE(FvUntil([&] { return view->Finished > finished && view->GetSession()->JobStatus() == jcsSuccess; }));
  FvProcess();
  EXPECT_EQ(session.GetCon(fsLeft)->CodePageAlt(), 1251);
  EXPECT_EQ(session.GetCon(fsRight)->CodePageAlt(), -1);
  EXPECT_EQ(Line0(view, fsLeft), ReadAs1251);
  EXPECT_EQ(Line0(view, fsRight), Utf8Shown);
  EXPECT_EQ(ReadAll(left), Utf8Text);

  // Shown again next time; "None" takes the override away.
  WithFormatPage(view, [&](TSessionDialog& Dialog, TLineSessionFormatsFrame& Page) {
    EXPECT_EQ(Page.CodePageOf(fsLeft), 1251);
    EXPECT_EQ(Page.FileConfirmSaveSides(), TFileSides{});
    Page.LeftCodePageEdit->ChangeItemIndex(0);
    EXPECT_EQ(Page.CodePageOf(fsLeft), -1);
    Dialog.OkBtn->Click();
  });
  EXPECT_TRUE(FvUntil([&] { return session.GetCon(fsLeft)->CodePageAlt() == -1 && view->GetSession()->JobStatus() == jcsSuccess; }));
  FvProcess();
  EXPECT_EQ(Line0(view, fsLeft), Utf8Shown);
}

// A side with unsaved edits whose encoding is changed asks to be saved
// first; Cancel keeps the edit, the file, the override and the page's choice.
TEST_F(ViewTextSessionPagesTest, ChangingTheEncodingOfAnEditedSideAsksToSaveIt)
{
  auto* view = NewTextView<TTextCompareView>(1000, 560);
  const std::string left = Write("left.txt", Utf8Text);
  LoadText(view, {{fsLeft, left}, {fsRight, Write("right.txt", Utf8Text)}});
  auto& session = static_cast<TLineSession&>(*view->GetSession());
  Edit(view, fsLeft);
  std::string question;
  WithFormatPage(view, [&](TSessionDialog& Dialog, TLineSessionFormatsFrame& Page) {
    Choose(Page.LeftCodePageEdit, 1251);
    Answers.Add("TFileConfirmSaveDialog", mrCancel, [&](TCustomForm& Form) {
      question = dynamic_cast<TFileConfirmSaveDialog&>(Form).ConfirmLbl->Caption();
      Form.SetModalResult(mrCancel);
    });
    Dialog.OkBtn->Click();
    EXPECT_TRUE(FvUntil([&] { return Answers.Answers.empty() && !Dialog.Applying(); }));
    EXPECT_EQ(Page.CodePageOf(fsLeft), 1251);
    Dialog.SetModalResult(mrCancel);
  });
  EXPECT_EQ(question, "Save changes to left file?");
  EXPECT_EQ(session.GetCon(fsLeft)->CodePageAlt(), -1);
  EXPECT_TRUE(session.GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(ReadAll(left), Utf8Text);
  Answers.Add("TFileConfirmSaveDialog", mrNo);
  view->GetForm()->Close();
  FvProcess();
}

// A merge shows the center's override, the panel where the hidden right
// box would stand, and applies the center's choice too, after asking about
// the unsaved output it remakes.
TEST_F(ViewTextSessionPagesTest, AMergeOffersTheCenterOverride)
{
  auto* merge = NewTextView<TTextMergeView>(1000, 640);
  merge->Specs().Edits[fsOutput]->SetText(Files.File("out.txt"));
  LoadText(merge, {{fsLeft, Write("left.txt", Utf8Text)},
                   {fsRight, Write("right.txt", Utf8Text)},
                   {fsCenter, Write("base.txt", Utf8Text)}});
  auto& session = static_cast<TLineSession&>(*merge->GetSession());
  std::string question;
  WithFormatPage(merge, [&](TSessionDialog& Dialog, TLineSessionFormatsFrame& Page) {
    EXPECT_TRUE(Page.CenterCodePageEdit->Visible());
    EXPECT_FALSE(Page.SameAsLeftEdit->Visible());
    EXPECT_EQ(Page.CodePagePanel->Top(), Page.RightLbl->Top());
    Choose(Page.CenterCodePageEdit, 1251);
    EXPECT_EQ(Page.FileConfirmSaveSides(), TFileSides{fsCenter});
    Answers.Add("TFileConfirmSaveDialog", mrNo, [&](TCustomForm& Form) {
      question = dynamic_cast<TFileConfirmSaveDialog&>(Form).ConfirmLbl->Caption();
      Form.SetModalResult(mrNo);
    });
    Dialog.OkBtn->Click();
  });
  EXPECT_EQ(question, "Save merge output?");
  EXPECT_TRUE(FvUntil([&] { return session.GetCon(fsCenter)->CodePageAlt() == 1251 && merge->GetSession()->JobStatus() == jcsSuccess; }));
  FvProcess();
  EXPECT_EQ(Line0(merge, fsCenter), ReadAs1251);
  EXPECT_EQ(session.GetCon(fsLeft)->CodePageAlt(), -1);
}
