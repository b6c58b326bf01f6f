// The colour, font and print dialogs and the font panel on Qt's offscreen
// platform, answered through the test-answer queue: the print dialog's page
// range to and from Qt's dialog, copies and collation, cancel, a second
// dialog on a window waiting for the first; the font
// panel's "default" rule.
#include "DvStdDialogs.h"

#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclGraphics.h"
#include "LclScreen.h"
#include "LclTestSupport.h"
#include "UiForms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs Dialog, waits for its done procedure (through loop rounds that
// block, as the application's idle pass needs) and answers whether it
// accepted.
template <class D>
std::optional<bool> RunToEnd(D& Dialog)
{
  // Stays empty until the done procedure runs, so a caller can tell three ends apart: accepted,
  // cancelled and never finished. An empty result equals neither true nor false, so the callers'
  // EXPECT_EQ fails on a timeout too.
  std::optional<bool> accepted;
  Dialog.ExecuteAsync([&](bool Accepted) { accepted = Accepted; });
  for (int round = 0; round < 500 && !accepted; ++round) {
    // The empty timer is there to wake the loop: WaitForMoreEvents blocks until something arrives,
    // and with nothing else pending it would hang. It also limits the wait to about 500 x 10 ms,
    // or 5 s, plus the time spent in handlers.
    QTimer::singleShot(10, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return accepted;
}

// Looks through the whole child tree for a widget of this type and object name. A miss is recorded
// but does not stop the test, and the callers dereference the result at once, so Name must exist
// in the dialog.
template <class W>
W* Named(QWidget& Parent, const char* Name)
{
  W* widget = Parent.findChild<W*>(Name);
  EXPECT_NE(widget, nullptr) << Name;
  return widget;
}

// The printer is declared before the dialog, which keeps its address, so it is destroyed after it.
// PDF output lets the tests do without a real print device.
struct TPrintTest : ::testing::Test {
  QPrinter Printer{QPrinter::HighResolution};
  TDvPrintDialog Dialog{nullptr};
  TDvSessionAnswers Answers;
  void SetUp() override
  {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Dialog.Printer = &Printer;
  }
};

// The page numbers 4 and 6 set beforehand do not survive: with the range left at its initial value
// the "all" button is checked, and accepting writes 1 and -1 over them.
TEST_F(TPrintTest, AllPagesOfAnUnknownLengthAccepted)
{
  Dialog.MinPage = 1;
  Dialog.MaxPage = 0;
  Dialog.FromPage = 4;
  Dialog.ToPage = 6;
  // The callback's return value is the answer: true accepts the dialog, false cancels it.
  Answers.AddLclDialog("", [](QDialog& D) {
    D.show();
    EXPECT_TRUE(Named<QRadioButton>(D, "printAll")->isChecked());
    return true;
  });
  EXPECT_EQ(RunToEnd(Dialog), true);
  EXPECT_EQ(Dialog.PrintRange, prAllPages);
  EXPECT_EQ(Dialog.FromPage, 1);
  EXPECT_EQ(Dialog.ToPage, -1);
  EXPECT_EQ(Dialog.Result, mrOK);
}

// Both ends of 7..9 lie past the last page, so inside Qt's dialog each becomes 5. The clamping is
// confined to the widgets: after the cancel the properties still read 7 and 9.
TEST_F(TPrintTest, RangeIsClampedIntoTheDocumentAndCancelChangesNothing)
{
  Dialog.MinPage = 1;
  Dialog.MaxPage = 5;
  Dialog.FromPage = 7;
  Dialog.ToPage = 9;
  Dialog.PrintRange = prPageNums;
  Dialog.Copies = 3;
  Answers.AddLclDialog("", [](QDialog& D) {
    D.show();
    EXPECT_TRUE(Named<QRadioButton>(D, "printRange")->isChecked());
    EXPECT_EQ(Named<QSpinBox>(D, "from")->value(), 5);
    EXPECT_EQ(Named<QSpinBox>(D, "to")->value(), 5);
    EXPECT_EQ(Named<QSpinBox>(D, "to")->maximum(), 5);
    // An edit made before cancelling; Copies must still be 3 afterwards.
    Named<QSpinBox>(D, "copies")->setValue(8);
    return false;
  });
  EXPECT_EQ(RunToEnd(Dialog), false);
  EXPECT_EQ(Dialog.Result, mrCancel);
  EXPECT_EQ(Dialog.PrintRange, prPageNums);
  EXPECT_EQ(Dialog.FromPage, 7);
  EXPECT_EQ(Dialog.ToPage, 9);
  EXPECT_EQ(Dialog.Copies, 3);
}

TEST_F(TPrintTest, AcceptedRangeCopiesAndCollationComeBackWithScreenshot)
{
  Dialog.MinPage = 1;
  Dialog.MaxPage = 5;
  std::string shot;
  Answers.AddLclDialog("", [&](QDialog& D) {
    D.show();
    Named<QRadioButton>(D, "printRange")->setChecked(true);
    Named<QSpinBox>(D, "from")->setValue(2);
    Named<QSpinBox>(D, "to")->setValue(3);
    Named<QSpinBox>(D, "copies")->setValue(2);
    Named<QCheckBox>(D, "collate")->setChecked(true);
    // The shot shows the options with the page range.
    for (QPushButton* button : D.findChildren<QPushButton*>())
      if (button->text().contains("Options")) button->click();
    // Clicking the options button changes what the dialog shows, so it is resized before the shot
    // is taken.
    D.adjustSize();
    shot = LclTestShot(D, "print-dialog");
    return true;
  });
  EXPECT_EQ(RunToEnd(Dialog), true);
  // Accepting with "printRange" checked comes back as prSelection, while the test above sets
  // prPageNums to have the same button checked on opening.
  EXPECT_EQ(Dialog.PrintRange, prSelection);
  EXPECT_EQ(Dialog.FromPage, 2);
  EXPECT_EQ(Dialog.ToPage, 3);
  EXPECT_EQ(Dialog.Copies, 2);
  EXPECT_TRUE(Dialog.Collate);
  EXPECT_FALSE(shot.empty());
}

// Both dialogs are asked for before the loop runs again. The log then shows that the second is
// held back until the first one's done procedure has returned its answer.
TEST_F(TPrintTest, ASecondDialogAskedForWhileTheWindowShowsOneOpensAfterItCloses)
{
  const auto window = DvTestWindow();
  TDvPrintDialog first(window.get());
  TDvPrintDialog second(window.get());
  first.Printer = &Printer;
  second.Printer = &Printer;
  std::vector<std::string> log;
  Answers.AddLclDialog("", [&](QDialog& D) {
    log.push_back("first shown");
    // A sheet of the window.
    EXPECT_EQ(D.parentWidget(), window->Widget());
    EXPECT_EQ(window->ModalCount(), 1);
    return true;
  });
  Answers.AddLclDialog("", [&](QDialog&) {
    log.push_back("second shown");
    return false;
  });
  first.ExecuteAsync([&](bool Accepted) { log.push_back("first done " + std::to_string(Accepted)); });
  second.ExecuteAsync([&](bool Accepted) { log.push_back("second done " + std::to_string(Accepted)); });
  // The first dialog opens inside ExecuteAsync, without a turn of the loop; the second has not
  // been shown at this point.
  EXPECT_EQ(log, std::vector<std::string>{"first shown"});
  // Four entries mean both dialogs were shown and both done procedures ran; the round limit ends
  // the wait if one is lost.
  for (int round = 0; round < 500 && log.size() < 4; ++round) {
    QTimer::singleShot(10, [] {});
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"first shown", "first done 1", "second shown", "second done 0"}));
  EXPECT_EQ(window->ModalCount(), 0);
}

TEST(DvStdDialogs, ColorDialogTakesTheChosenColour)
{
  TDvSessionAnswers answers;
  TDvColorDialog dialog(nullptr);
  dialog.SetColor(clRed);
  answers.AddLclDialog("TColorDialog", [](QDialog& D) {
    // The cast is unchecked, so the answer queued under this name must meet a QColorDialog.
    auto& color = static_cast<QColorDialog&>(D);
    EXPECT_EQ(color.currentColor(), QColor(255, 0, 0));
    color.setCurrentColor(QColor(0x12, 0x34, 0x56));
    return true;
  });
  EXPECT_EQ(RunToEnd(dialog), true);
  // TColor keeps red in the lowest byte: red 0x12, green 0x34 and blue 0x56 give 0x563412.
  EXPECT_EQ(dialog.GetColor(), static_cast<TColor>(0x563412));
  EXPECT_EQ(dialog.GetCustomColors().Count(), 16);
  EXPECT_EQ(dialog.GetCustomColors().Strings(0).substr(0, 7), "ColorA=");
}

// Records what the font panel reports to the active form. Both lists grow together, so their last
// entries describe the same change.
class TFontTakerForm : public TUiForm {
public:
  using TUiForm::TUiForm;
  void FontPanelChanged(TFont* AFont) override
  {
    Names.push_back(AFont->Name());
    Sizes.push_back(AFont->Size());
  }
  std::vector<std::string> Names;
  std::vector<int> Sizes;
};

TEST(DvStdDialogs, FontPanelKeepsDefaultForASizeChangeOnly)
{
  TFontTakerForm form(nullptr);
  form.Show();
  QApplication::setActiveWindow(form.Widget());
  (void)QTest::qWaitFor([&] { return Screen->ActiveCustomForm() == &form; }, 2000);
  // The panel's reports are expected on this form, so the test stops here if it did not become the
  // active one within two seconds.
  ASSERT_EQ(Screen->ActiveCustomForm(), &form);

  TFont font;
  font.SetName("default");
  font.SetSize(12);
  TDvCocoaFontPanel::Show(font);
  auto* panel = dynamic_cast<QFontDialog*>(TDvCocoaFontPanel::Panel());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  // Starting from the panel's own font and altering the size alone leaves the face as it was,
  // which is the case where the name must stay "default".
  QFont chosen = panel->currentFont();
  chosen.setPointSize(17);
  panel->setCurrentFont(chosen);
  // back() on an empty vector is undefined, so the test has to stop here if no report came.
  ASSERT_FALSE(form.Names.empty());
  EXPECT_EQ(form.Names.back(), "default");
  EXPECT_EQ(form.Sizes.back(), 17);

  // Another face is reported by its name.
  const QString current = QFontInfo(chosen).family();
  for (const QString& family : QFontDatabase::families()) {
    if (family == current) continue;
    QFont other(family);
    other.setPointSize(17);
    panel->setCurrentFont(other);
    // A family can resolve to the same real face as before, which would count as no change. Such
    // families are skipped, and the first one that really differs is checked and ends the loop.
    if (QFontInfo(panel->currentFont()).family() == current) continue;
    EXPECT_NE(form.Names.back(), "default");
    EXPECT_EQ(form.Names.back(), panel->currentFont().family().toStdString());
    break;
  }
  TDvCocoaFontPanel::Close();
  EXPECT_EQ(TDvCocoaFontPanel::Panel(), nullptr);
}

}  // namespace
