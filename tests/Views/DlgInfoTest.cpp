// The info dialogs' base and the location strip: captions from the session
// kind, the list dialog's memo, and locations of paths, URLs and saved
// profiles (known and unknown) shown as plain text.
#include "DlgInfo.h"
#include "FrameFormattedSpec.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvProfilesTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <memory>
#include <string>

TEST(DlgInfo, ListInfoCaptionFromTheSessionKindAndAReadOnlyMemoAboveTheButtons)
{
  TFileTestSession session;
  TDvSessionAnswers answers;
  bool closed = false;
  answers.Add("Test Text Compare Info", mrNone, [&](TCustomForm& W) {
    auto& dialog = dynamic_cast<TListInfoDialog&>(W);
    dialog.Memo->SetText("Left: /data/a&b.txt\nRight: /data/c.txt");
    EXPECT_TRUE(static_cast<QPlainTextEdit*>(dialog.Memo->Handle())->isReadOnly());
    // Equal left and top margins; the next check keeps the memo's lower edge from running under
    // the button panel.
    EXPECT_EQ(dialog.Memo->Left(), dialog.Memo->Top());
    EXPECT_LE(dialog.Memo->Top() + dialog.Memo->Height(), dialog.BtnPanel->Top());
    EXPECT_GT(dialog.Memo->Width(), dialog.ClientWidth() / 2);
    EXPECT_TRUE(dialog.BtnPanel->SizeGripper());
    LclTestShot(*W.Widget(), "info-dialog");
    dialog.CloseBtn->Click();
    closed = true;
  });
  TInfoDialog::ShowModalAsyncEx<TListInfoDialog>(nullptr, session);
  // The dialog is shown asynchronously, so the test waits until the answer above has run to its
  // end. The flag and the session are locals and must live until then.
  EXPECT_TRUE(DvTestRunUntil([&] { return closed; }));
}

class FrameFormattedSpecTest : public TDvSettingsFolderTest {
protected:
  FrameFormattedSpecTest()
  {
    ProfileManager = std::make_unique<TProfileManager>();
    ProfileManager->LoadGlobal();
    // The ampersand in the name would be taken for an accelerator mark if the label did not show
    // plain text.
    ProfileManager->AddChild(nullptr, &TTestFtpProfile::ClassRec, "Work & Play");
  }
  ~FrameFormattedSpecTest() override { ProfileManager.reset(); }
  TTestProfileKinds Kinds;
};

TEST_F(FrameFormattedSpecTest, LocationsOfEachKind)
{
  struct TCase {
    std::string Spec;
    bool Image;
    std::string Prefix, Shown;
  };
  // A known profile gives the image, its name as prefix and the path after the question mark. With
  // an unknown one only the path remains, while an unknown scheme is shown whole. The empty
  // location hides both labels.
  const TCase cases[] = {
      {"/home/user/R&D <b>notes</b>.txt", false, "", "/home/user/R&D <b>notes</b>.txt"},
      {"profile:Work & Play?/srv/site", true, "Work & Play", "/srv/site"},
      {"profile:Nobody?/srv/site", false, "", "/srv/site"},
      {"nosuchscheme://host/path", false, "", "nosuchscheme://host/path"},
      {"", false, "", ""},
  };
  auto window = DvTestWindow();
  auto* frame = new TFormattedSpecFrame(window.get());
  frame->SetParent(window.get());
  frame->SetBounds(8, 8, 400, 16);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    // Another location goes in first, so each case starts from a real change and the empty one has
    // text to clear.
    frame->SetSpec("something else");
    frame->SetSpec(c.Spec);
    EXPECT_EQ(frame->SpecImage->Visible(), c.Image);
    if (c.Image) {
      EXPECT_EQ(frame->SpecImage->ImageIndex(), 1);
    }
    EXPECT_EQ(frame->SpecPreLbl->Visible(), !c.Prefix.empty());
    EXPECT_EQ(frame->SpecPreLbl->Caption(), c.Prefix);
    EXPECT_EQ(frame->SpecLbl->Visible(), !c.Shown.empty());
    EXPECT_EQ(frame->SpecLbl->Caption(), c.Shown);
    EXPECT_FALSE(frame->SpecLbl->ShowAccelChar());
    EXPECT_FALSE(frame->SpecPreLbl->ShowAccelChar());
  }
  // Too long for the width: shortened in the middle, the whole in the hint.
  const std::string longPath = "/home/user/" + std::string(200, 'x') + "/end.txt";
  // The path has 219 characters (11 + 200 + 8), far too many for a frame 400 wide.
  frame->SetSpec(longPath);
  EXPECT_LT(frame->SpecLbl->Caption().size(), longPath.size());
  EXPECT_EQ(frame->SpecLbl->Hint(), longPath);
  // Widening alone must bring the full text back, without another SetSpec, so the frame has to
  // keep the whole location and not just the shortened caption.
  frame->SetWidth(4000);
  EXPECT_EQ(frame->SpecLbl->Caption(), longPath);
}
