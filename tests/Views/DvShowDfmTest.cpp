// The developers' previewer: a frame in its dummy dialog, the list of the
// registered classes and what its items open.
#include "DvShowDfm.h"

#include "DvSessionAnswers.h"
#include "LclFiler.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "UnixDFMList.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class TTestDfmFrame : public TUiFrame {
public:
  // Static because the previewer creates the frame from its registered class, which leaves the
  // test no constructor argument to pass. The constructor reads it, so it has to be set before
  // ShowDfm.
  static inline std::string Keyword;
  explicit TTestDfmFrame(TComponent* AOwner) : TUiFrame(AOwner)
  {
    Design([this] {
      SetName("TestDfmFrame");
      SetCaption("Test Frame");
      SetBounds(0, 0, 320, 210);
      SetHelpKeyword(Keyword);
      auto* panel = new TUiPanel(this);
      panel->SetParent(this);
      panel->SetAlign(alClient);
      panel->SetCaption("Frame contents");
    });
  }
};

// Tries a dynamic_cast on each component that Owner owns directly, in index order, and returns the
// first that fits, so a class derived from T matches too; nullptr when none does.
template <class T>
T* FindOwned(TComponent& Owner)
{
  for (int i = 0; i < Owner.ComponentCount(); ++i)
    if (auto* c = dynamic_cast<T*>(Owner.Components(i))) return c;
  return nullptr;
}

TEST(DvShowDfm, AFrameFillsADummyDialogWithItsCaptionAndDesignSize)
{
  DvRegisterDfmClass<TTestDfmFrame>("TTestDfmFrame");
  const TDvDfmClass* frameClass = DvFindDfmClass("TTestDfmFrame");
  ASSERT_NE(frameClass, nullptr);
  for (const std::string keyword : {"", "DlgTestFrame"}) {
    SCOPED_TRACE(keyword);
    TTestDfmFrame::Keyword = keyword;
    TDvSessionAnswers answers;
    // Queued before ShowDfm, since an answer has to be waiting when the session starts. With an
    // action given, the mrCancel here is not applied: the action itself must set the modal result
    // to end the session.
    answers.Add("TDvDialog", mrCancel, [&](TCustomForm& Window) {
      auto& dialog = dynamic_cast<TDvDialog&>(Window);
      EXPECT_TRUE(dialog.IsDummy());
      EXPECT_EQ(dialog.Caption(), "Test Frame");
      // The design size, rescaled to the screen's text height.
      EXPECT_EQ(dialog.ClientWidth(), std::lround(320 * dialog.ScaleFactor()));
      // std::lround takes halves away from zero: at a scale of 1.25 the height 210 becomes 262.5
      // and then 263, while the width 320 becomes exactly 400.
      EXPECT_EQ(dialog.ClientHeight(), std::lround(210 * dialog.ScaleFactor()));
      auto* frame = FindOwned<TTestDfmFrame>(dialog);
      ASSERT_NE(frame, nullptr);
      EXPECT_TRUE(frame->IsDummy());
      EXPECT_EQ(frame->Parent(), &dialog);
      EXPECT_EQ(frame->Align(), alClient);
      // The help button must exist exactly when the frame has a help keyword: none in the first
      // pass, one in the second.
      EXPECT_EQ(FindOwned<TUiHelpBtn>(dialog) != nullptr, !keyword.empty());
      if (!keyword.empty()) {
        EXPECT_FALSE(LclTestShot(*dialog.Widget(), "showdfm-frame").empty());
      }
      Window.SetModalResult(mrCancel);
    });
    ShowDfm(nullptr, *frameClass);
    // The answers object is new in each pass, so one entry means that this call started a single
    // session.
    EXPECT_EQ(answers.Sessions, std::vector<std::string>{"TDvDialog"});
  }
}

TEST(DvShowDfm, TheListOpensItsClassesAsDummiesAndItsFirstItemRaises)
{
  DvRegisterDfmClass<TTestDfmFrame>("TTestDfmFrame");
  TShowDFMsDialog dialog(nullptr);
  EXPECT_EQ(dialog.Caption(), "Duvessa Windows");
  EXPECT_EQ(dialog.ClientWidth(), std::lround(400 * dialog.ScaleFactor()));
  EXPECT_EQ(dialog.ClientHeight(), std::lround(400 * dialog.ScaleFactor()));
  const TStrings& items = dialog.ListBox->Items();
  const TStringList& classes = GetDfmClasses();
  // One item more than there are classes, because item 0 is the exception entry; the names are
  // therefore collected from index 1.
  ASSERT_EQ(items.Count(), classes.Count() + 1);
  EXPECT_EQ(items.Strings(0), "Raise Exception");
  std::vector<std::string> names;
  for (int i = 1; i < items.Count(); ++i) names.push_back(items.Strings(i));
  for (const std::string name : {"TDvMessageForm", "TTestDfmFrame", "TUnixCrashDialog", "TSessionDialog",
                                 "TFileSessionSpecsFrame", "TFileSessionFormatsFrame", "TLineSessionFormatsFrame",
                                 "TFileFormatDialog", "TFileFormatSaveAsDialog", "TFileFormatManagerDialog", "TProfileManagerDialog", "TProfileSaveAsDialog",
                                 "TLineFileFormatConversionFrame"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The stored designs' registry knows them too.
    EXPECT_NE(FindClass(name), nullptr) << name;
  }
  // Compares whole strings by character code; equal neighbours would pass as well.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  dialog.Show();
  QApplication::processEvents();
  EXPECT_FALSE(LclTestShot(*dialog.Widget(), "showdfms-dialog").empty());
  dialog.Hide();

  // Checked before the answer queue below exists, as this item is expected to throw and not to
  // open a window.
  EXPECT_THROW(dialog.OpenItem(0), EOSError);

  // Return and a double-click open the current item, owned by the list.
  TDvSessionAnswers answers;
  // Serves both windows opened below. The cast to a reference throws std::bad_cast if a window is
  // no TUiForm.
  const auto dummyOwnedByTheList = [&](TCustomForm& Window) {
    EXPECT_TRUE(dynamic_cast<TUiForm&>(Window).IsDummy());
    EXPECT_EQ(Window.Owner(), &dialog);
    Window.SetModalResult(mrCancel);
  };
  // Answers are taken from the front, so they are queued in the order in which the windows are
  // opened below.
  answers.Add("TUnixCrashDialog", mrCancel, dummyOwnedByTheList);
  answers.Add("TDvMessageForm", mrCancel, dummyOwnedByTheList);
  dialog.ListBox->SetItemIndex(items.IndexOf("TUnixCrashDialog"));
  // The handler takes the key by reference and sets it to 0 once it has dealt with it, hence a
  // variable and the check after the call.
  std::uint16_t key = VK_RETURN;
  dialog.ListBoxKeyDown(nullptr, key, {});
  EXPECT_EQ(key, 0);
  dialog.ListBox->SetItemIndex(items.IndexOf("TDvMessageForm"));
  dialog.ListBox->DblClick();
  EXPECT_EQ(answers.Sessions, (std::vector<std::string>{"TUnixCrashDialog", "TDvMessageForm"}));
}

}  // namespace
