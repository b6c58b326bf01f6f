// The quick compare dialog on real files: what it shows, the exit code it
// reports to the launcher when it closes, when it opens the full view by
// itself at start-up, the red error of a side that is missing, and a run
// closed while comparing. Dialogs are answered through TDvSessionAnswers;
// exit codes are recorded by the delivery hook.
#include "DlgQuickCompare.h"

#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvAppHooks.h"
#include "DvGeneralPrefs.h"
#include "DvGuiTestSupport.h"
#include "DvPrefs.h"
#include "DvSessionAnswers.h"
#include "DvViews.h"
#include "LclTestSupport.h"
#include "TestFiles.h"
#include "UiButtons.h"
#include "UiEdits.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::int64_t>& QuickExitCodes()
{
  static std::vector<std::int64_t> codes;
  return codes;
}

constexpr std::uint64_t QuickLauncher = 4242;

}  // namespace

class DlgQuickCompareTest : public TDvSettingsFolderTest {
protected:
  DlgQuickCompareTest()
  {
    DvApplication->Install();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    QuickExitCodes().clear();
    DvSetExitCodeHook([](std::uint64_t Receiver, std::int32_t Code) {
      QuickExitCodes().push_back(static_cast<std::int64_t>(Receiver) * 1000 + Code);
    });
  }
  ~DlgQuickCompareTest() override
  {
    TQuickCompareDialog::OnStarted = nullptr;
    DvForceQuit();
    DvTestRunUntil([] { return OpenViewForms().empty(); });
    DvSetExitCodeHook(nullptr);
    StateManager.reset();
    PrefsManager.reset();
  }

  // The pair as the command line names it; a missing side is not written.
  TFileSessionData Pair(const std::optional<std::string>& Left, const std::optional<std::string>& Right)
  {
    TFileSessionData data;
    data.LauncherId = QuickLauncher;
    data.Specs = {Files.File("a.txt"), Files.File("b.txt"), "", ""};
    if (Left) WriteTestFile(data.Specs[fsLeft], *Left);
    if (Right) WriteTestFile(data.Specs[fsRight], *Right);
    return data;
  }

  // What the shown dialog said.
  struct TShown {
    bool Shown = false;
    std::string Result, Label;
    TColor LabelColor = clNone;
    bool ShowBoxVisible = false;
    bool RedDrawn = false;  // some text of the dialog was drawn in red
  };
  // Queues the answer to the dialog: records it and closes it with Result.
  void AnswerDialog(TShown& Shown, TModalResult Result, const char* Shot = nullptr, bool UncheckShow = false)
  {
    Answers.Add("TQuickCompareDialog", Result, [&Shown, Result, Shot, UncheckShow](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TQuickCompareDialog&>(Form);
      Shown.Shown = true;
      Shown.Result = dialog.ResultsLbl->Caption();
      Shown.Label = dialog.QuickCompareLbl->Caption();
      Shown.LabelColor = dialog.QuickCompareLbl->FontColor();
      Shown.ShowBoxVisible = dialog.QuickCompareShowEdit->Visible();
      const QImage image = Form.Widget()->grab().toImage();
      for (int y = 0; y < image.height() && !Shown.RedDrawn; ++y)
        for (int x = 0; x < image.width() && !Shown.RedDrawn; ++x) {
          const QColor pixel = image.pixelColor(x, y);
          Shown.RedDrawn = pixel.red() > 160 && pixel.green() < 90 && pixel.blue() < 90;
        }
      if (Shot) {
        EXPECT_FALSE(LclTestShot(*Form.Widget(), Shot).empty());
      }
      if (UncheckShow) dialog.QuickCompareShowEdit->SetChecked2(false);
      Form.SetModalResult(Result);
    });
  }

  TTestFolder Files;
  TFileTestFormatStore Formats;
  TDvSessionAnswers Answers;
};

// At start-up (the application owns the dialog): the result shown, the code
// reported when it closes, and the full view opened without a question.
TEST_F(DlgQuickCompareTest, CommandLineResultsAndExitCodes)
{
  struct TCase {
    const char* Name;
    std::optional<std::string> Left, Right;
    bool SkipDiff;
    bool Shown;
    std::string Result;
    std::vector<std::int64_t> Codes;  // reported by the dialog
    bool ViewOpened;
  };
  const std::int64_t l = QuickLauncher * 1000;
  const TCase cases[] = {
      {"identical", "same\n", "same\n", true, true, "Binary same", {l + 1}, false},
      {"different, shown", "one\n", "two\n", false, true, "Binary differences", {l + 11}, false},
      {"different, view", "one\n", "two\n", true, false, "", {}, true},
      {"right missing", "one\n", std::nullopt, true, false, "", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ::unlink(Files.File("b.txt").c_str());
    GetDvPrefs().SetBools(TDvPrefs::ipQuickCompareSkipDiff, c.SkipDiff);
    TShown shown;
    if (c.Shown) AnswerDialog(shown, mrCancel, c.Result == "Binary same" ? "QuickCompareResult" : nullptr);
    QuickExitCodes().clear();
    TQuickCompareDialog::ShowModalEx(Application, Pair(c.Left, c.Right), nullptr);
    EXPECT_EQ(shown.Shown, c.Shown);
    EXPECT_EQ(shown.Result, c.Result);
    if (c.Shown) {
      EXPECT_TRUE(shown.ShowBoxVisible);
    }
    EXPECT_FALSE(shown.RedDrawn);
    EXPECT_EQ(QuickExitCodes(), c.Codes);
    EXPECT_EQ(!OpenViewForms().empty(), c.ViewOpened);
    EXPECT_TRUE(Answers.Answers.empty());
    DvForceQuit();
    DvTestRunUntil([] { return OpenViewForms().empty(); });
  }
}

// Unchecking "Show this dialog" at start-up stores the preference when the
// dialog closes.
TEST_F(DlgQuickCompareTest, UncheckingTheShowBoxStoresThePreference)
{
  ASSERT_TRUE(GetDvPrefs().Bools(TDvPrefs::ipQuickCompareShow));
  TShown shown;
  AnswerDialog(shown, mrCancel, nullptr, true);
  TQuickCompareDialog::ShowModalEx(Application, Pair("x\n", "x\n"), nullptr);
  ASSERT_TRUE(shown.Shown);
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipQuickCompareShow));
  PrefsManager = std::make_unique<TPrefsManager>();
  PrefsManager->LoadGlobal();
  EXPECT_FALSE(GetDvPrefs().Bools(TDvPrefs::ipQuickCompareShow)) << "saved at once";
}

// A run closed before it gave a result reports 100, not the initial 0.
TEST_F(DlgQuickCompareTest, ClosedWhileComparingReports100)
{
  TQuickCompareDialog::OnStarted = [](TQuickCompareDialog& Dialog) {
    EXPECT_TRUE(Dialog.Comparing());
    Dialog.Close();
  };
  TQuickCompareDialog::ShowModalEx(Application, Pair("same\n", "same\n"), nullptr);
  EXPECT_EQ(QuickExitCodes(), std::vector<std::int64_t>{QuickLauncher * 1000 + 100});
  EXPECT_TRUE(OpenViewForms().empty());
  EXPECT_TRUE(Answers.Sessions.empty()) << "a cancelled dialog does not come back";
}

// Owned by a window (a folder view's command): no start-up box, no view of
// its own accord; a missing side shows the error in red, and the code of a
// run without a result is 100.
TEST_F(DlgQuickCompareTest, MissingSideShowsTheErrorInRed)
{
  const std::unique_ptr<TDvForm> window = DvTestWindow();
  TShown shown;
  AnswerDialog(shown, mrCancel, "QuickCompareError");
  TQuickCompareDialog::ShowModalEx(window.get(), Pair(std::nullopt, "two\n"), nullptr);
  ASSERT_TRUE(shown.Shown);
  EXPECT_EQ(shown.Result, "");
  EXPECT_EQ(shown.Label, "Left Side: " + Files.File("a.txt") + " was not found.");
  EXPECT_EQ(shown.LabelColor, clRed);
  EXPECT_TRUE(shown.RedDrawn);
  EXPECT_FALSE(shown.ShowBoxVisible);
  EXPECT_TRUE(OpenViewForms().empty());
  EXPECT_EQ(QuickExitCodes(), std::vector<std::int64_t>{QuickLauncher * 1000 + 100});
}

// The kinds offered: the registered compare kinds; a kind named in the data
// that is none of them is added last and selected.
TEST_F(DlgQuickCompareTest, SessionKindsOfferedAndSelected)
{
  std::vector<std::string> titles;
  int selected = -1;
  TFileSessionData data = Pair("a\n", "b\n");
  data.SessionClass = &TFileTestMergeSession::ClassRec;
  const std::unique_ptr<TDvForm> window = DvTestWindow();
  struct TProbe {
    static std::vector<std::string>*& Titles()
    {
      static std::vector<std::string>* t = nullptr;
      return t;
    }
    static int*& Selected()
    {
      static int* s = nullptr;
      return s;
    }
  };
  TProbe::Titles() = &titles;
  TProbe::Selected() = &selected;
  TQuickCompareDialog::OnStarted = [](TQuickCompareDialog& Dialog) {
    for (TSessionClass cls : Dialog.SessionClasses()) TProbe::Titles()->push_back(cls->ClassTitleEn());
    *TProbe::Selected() = Dialog.SessionClassEdit->ItemIndex();
    Dialog.Close();
  };
  TQuickCompareDialog::ShowModalEx(window.get(), data, nullptr);
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.back(), "Test Text Merge");
  EXPECT_EQ(selected, static_cast<int>(titles.size()) - 1);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Test Text Compare"), titles.end());
}
