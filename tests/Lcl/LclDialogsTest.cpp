/*
 * Tests the file, colour and font dialog components without a user. A test queues answers in
 * TLclTestDialogAnswers, calls Execute with a done procedure and then runs the event loop, which
 * brings the result into the component's properties and calls the procedure. Answers must be
 * queued before Execute, because the Qt dialog is inspected or refused inside that call, while a
 * queued result arrives later. Other tests free the component or its window while the dialog is
 * open, and the last one removes the answerer and drives the Qt dialog directly.
 */
#include "LclDialogs.h"
#include "LclDialogsTestSupport.h"
#include "LclGraphics.h"
#include "LclClasses.h"
#include "LclControls.h"
#include "LclTypes.h"

#include "VtFileAPI.h"
#include "VtSysUtils.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QWidget>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// No dialog opens in a test without an answer: the whole run refuses them.
class TRefuseDialogs : public testing::Environment {
public:
  // Covers tests that set up no TLclTestDialogAnswers; that class refuses with its own text,
  // "unexpected dialog", which a test below checks.
  void SetUp() override
  {
    LclSetDialogAnswerer([](TCommonDialog& Component, QDialog& Dialog) {
      ADD_FAILURE() << "dialog without a queued answer: " << Component.Name() << " \""
                    << Dialog.windowTitle().toStdString() << "\"";
      return false;
    });
  }
  void TearDown() override { LclSetDialogAnswerer({}); }
};
// GoogleTest owns the environment and deletes it, so the new has no matching delete. Initialising
// this variable is what registers it before the tests run; the pointer itself is not read again.
[[maybe_unused]] testing::Environment* const RefuseDialogs = testing::AddGlobalTestEnvironment(new TRefuseDialogs);

// Counts the calls of a done procedure and keeps the last flag.
struct TDoneLog {
  int Calls = 0;
  bool Accepted = false;
  // The lambda captures this, so the log must still exist when the dialog answers, and that
  // includes the false answer given when an open dialog is freed.
  TLclDialogDone Proc()
  {
    return [this](bool A) {
      ++Calls;
      Accepted = A;
    };
  }
};

// A temporary folder that lives as long as the object. Copying is barred because each copy would
// erase the same folder in its destructor.
class TDialogFolder {
public:
  // The path keeps a trailing slash so that names can be appended directly; Qt's absolutePath()
  // has none, so a comparison with it adds one.
  TDialogFolder() : FPath(VtCreateTempDir() + "/") {}
  ~TDialogFolder() { VtEraseDir(FPath); }
  TDialogFolder(const TDialogFolder&) = delete;
  TDialogFolder& operator=(const TDialogFolder&) = delete;

  std::string File(const std::string& Name, bool Create = true) const
  {
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before its path is returned. Its content is its own name.
    if (Create) std::ofstream(FPath + Name) << Name;
    return FPath + Name;
  }
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

}  // namespace

// The text alternates captions and mask lists between bars. Masks split at semicolons, are
// trimmed, and blank ones drop out, so " *.zip ; ;*.tar.gz" gives "*.zip *.tar.gz". A caption
// without masks gets "*", and an empty caption leaves just the parentheses.
TEST(LclDialogs, QtNameFiltersFromFilterText)
{
  struct {
    std::string Filter;
    std::vector<std::string> Names;
  } const cases[] = {
      {"", {}},
      {"Text files|*.txt;*.text|All files|*", {"Text files (*.txt *.text)", "All files (*)"}},
      {"Archives| *.zip ; ;*.tar.gz", {"Archives (*.zip *.tar.gz)"}},
      {"No masks|", {"No masks (*)"}},
      {"Odd", {"Odd (*)"}},
      {"|*.c", {"(*.c)"}},
      // Text, never a command: it reaches Qt's filter as written.
      {"Shell|$(touch x);`y`", {"Shell ($(touch x) `y`)"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LclQtNameFilters(c.Filter), c.Names) << c.Filter;
}

// The Qt dialog is built from the properties: a widget dialog with the
// filters, the chosen filter, the folder, the name and the title.
TEST(LclDialogs, FileDialogIsBuiltFromTheProperties)
{
  TDialogFolder folder;
  TLclTestDialogAnswers answers;
  TOpenDialog dialog(nullptr);
  dialog.SetTitle("Open a text");
  dialog.SetFilter("Text files|*.txt|Logs|*.log;*.out|All files|*");
  // The index counts from 1, so 2 picks "Logs", the second of the three filters.
  dialog.SetFilterIndex(2);
  dialog.SetInitialDir(folder.Path());
  // Given with a dot on purpose: the Qt dialog must report the suffix as "txt".
  dialog.SetDefaultExt(".txt");
  dialog.SetOptions({ofAllowMultiSelect});
  // LclAnswerInspect wraps another answer: the lambda sees the dialog as it was built, and then
  // the wrapped cancel closes it.
  answers.Answers.push_back(LclAnswerInspect(LclAnswerCancel(), [&](QDialog& D) {
                               auto& files = static_cast<QFileDialog&>(D);
                               EXPECT_TRUE(files.testOption(QFileDialog::DontUseNativeDialog));
                               EXPECT_EQ(files.nameFilters(),
                                         QStringList({"Text files (*.txt)", "Logs (*.log *.out)", "All files (*)"}));
                               EXPECT_EQ(files.selectedNameFilter(), "Logs");  // the masks are not shown
                               EXPECT_EQ(files.directory().absolutePath() + "/", QString::fromStdString(folder.Path()));
                               EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFiles);
                               EXPECT_EQ(files.acceptMode(), QFileDialog::AcceptOpen);
                               EXPECT_EQ(files.defaultSuffix(), "txt");
                             }));
  TDoneLog done;
  dialog.Execute(done.Proc());
  QCoreApplication::processEvents();
  EXPECT_EQ(answers.Titles, std::vector<std::string>{"Open a text"});
  EXPECT_EQ(done.Calls, 1);
}

// Answers come back through the done procedure, once, on the next pass of
// the event loop; a cancelled dialog leaves the properties as they were.
TEST(LclDialogs, FileDialogAnswers)
{
  TDialogFolder folder;
  const std::string a = folder.File("a.txt"), b = folder.File("b.log");
  // A relative answer such as "a.txt" resolves against the dialog's folder, so the expected names
  // are full paths. The save cases expect an empty ResultFiles, and the name with "*" and "?" must
  // come back unexpanded.
  struct {
    const char* What;
    bool Save;
    TOpenOptions Options;
    std::string FileName;  // before
    TLclTestDialogAnswer Answer;
    bool Accepted;
    std::string ResultName;
    std::vector<std::string> ResultFiles;
    // Stays 1 unless an accepted answer picks another filter; the cancelled case offers filter 2
    // and must still report 1.
    int ResultFilterIndex;
  } const cases[] = {
      {"open one", false, {}, "", LclAnswerFiles({a}, 2), true, a, {a}, 2},
      {"open a name in the folder of FileName", false, {}, b, LclAnswerFiles({"a.txt"}), true, a, {a}, 1},
      {"open several", false, {ofAllowMultiSelect}, "", LclAnswerFiles({"a.txt", "b.log"}), true, a, {a, b}, 1},
      {"cancel", false, {}, "start.txt", LclAnswerCancel(LclAnswerFiles({a}, 2)), false, "start.txt", {"old"}, 1},
      {"save adds the default extension", true, {}, "", LclAnswerFiles({folder.Path() + "new"}), true,
       folder.Path() + "new.txt", {}, 1},
      {"save takes a name as text", true, {}, "", LclAnswerFiles({folder.Path() + "a*b?.txt"}), true,
       folder.Path() + "a*b?.txt", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TLclTestDialogAnswers answers;
    answers.Answers.push_back(c.Answer);
    std::unique_ptr<TOpenDialog> dialog =
        c.Save ? std::make_unique<TSaveDialog>(nullptr) : std::make_unique<TOpenDialog>(nullptr);
    dialog->SetFilter("Text files|*.txt|Logs|*.log");
    dialog->SetInitialDir(folder.Path());
    dialog->SetDefaultExt("txt");
    dialog->SetOptions(c.Options);
    dialog->SetFileName(c.FileName);
    // A marker for the file list: an accepted open replaces it with the chosen files, an accepted
    // save clears it, and a cancel must leave it in place.
    dialog->Files().Add("old");
    TDoneLog done;
    dialog->Execute(done.Proc());
    EXPECT_EQ(done.Calls, 0);  // never before the event loop runs
    EXPECT_TRUE(dialog->Executing());
    // The first pass delivers the answer; the second gives a repeated call the chance to show up,
    // so Calls == 1 proves both that it came and that it came once.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(done.Calls, 1);
    EXPECT_EQ(done.Accepted, c.Accepted);
    EXPECT_FALSE(dialog->Executing());
    EXPECT_EQ(dialog->FileName(), c.ResultName);
    std::vector<std::string> files;
    for (int i = 0; i < dialog->Files().Count(); ++i) files.push_back(dialog->Files().Strings(i));
    EXPECT_EQ(files, c.ResultFiles);
    EXPECT_EQ(dialog->FilterIndex(), c.ResultFilterIndex);
  }
}

TEST(LclDialogs, ColorDialogAnswers)
{
  TLclTestDialogAnswers answers;
  TColorDialog dialog(nullptr);
  dialog.SetColor(clRed);
  // Each line names a slot by letter and gives red, green and blue as six hex digits: ColorA is
  // slot 0 and ColorC slot 2, so "00ff80" must appear there as (0, 255, 0x80).
  dialog.CustomColors().Add("ColorA=FF0000");
  dialog.CustomColors().Add("ColorC=00ff80");
  dialog.CustomColors().Add("ColorZ=123456");  // no such slot
  dialog.CustomColors().Add("ColorB=12345");   // not six digits
  answers.Answers.push_back(LclAnswerInspect(LclAnswerColor(QColor(0x12, 0x34, 0x56)), [](QDialog& D) {
                               auto& colors = static_cast<QColorDialog&>(D);
                               EXPECT_TRUE(colors.testOption(QColorDialog::DontUseNativeDialog));
                               EXPECT_EQ(colors.currentColor(), QColor(255, 0, 0));
                               // Qt keeps custom colours in static storage shared by its colour
                               // dialogs, so they are read through the class and must be filled in
                               // before the dialog is inspected.
                               EXPECT_EQ(QColorDialog::customColor(0), QColor(255, 0, 0));
                               EXPECT_EQ(QColorDialog::customColor(2), QColor(0, 255, 0x80));
                             }));
  TDoneLog done;
  dialog.Execute(done.Proc());
  QCoreApplication::processEvents();
  EXPECT_EQ(done.Calls, 1);
  EXPECT_TRUE(done.Accepted);
  EXPECT_EQ(dialog.Color(), RGBToColor(0x12, 0x34, 0x56));
  // After an accepted run the list holds one line per slot, ColorA at 0 up to ColorP at 15, with
  // the hex digits in upper case.
  ASSERT_EQ(dialog.CustomColors().Count(), 16);
  EXPECT_EQ(dialog.CustomColors().Strings(0), "ColorA=FF0000");
  EXPECT_EQ(dialog.CustomColors().Strings(2), "ColorC=00FF80");
  EXPECT_EQ(dialog.CustomColors().Strings(15).substr(0, 7), "ColorP=");

  // Cancelled: the colour stays.
  answers.Answers.push_back(LclAnswerCancel(LclAnswerColor(QColor(1, 2, 3))));
  // The same log serves both runs, so Calls goes on to 2 and Accepted has to change from true back
  // to false.
  dialog.Execute(done.Proc());
  QCoreApplication::processEvents();
  EXPECT_EQ(done.Calls, 2);
  EXPECT_FALSE(done.Accepted);
  EXPECT_EQ(dialog.Color(), RGBToColor(0x12, 0x34, 0x56));
}

// The font comes back with the size the dialog shows; without fdEffects
// underline and strike-out stay the font's own.
TEST(LclDialogs, FontDialogAnswers)
{
  // A fixed-pitch family with a bold face, which both option sets list.
  QString family;
  // The isEmpty() test keeps the first match. If no installed family fits, the assertion below
  // stops the test before the styles are compared.
  for (const QString& f : QFontDatabase::families())
    if (QFontDatabase::isFixedPitch(f) && QFontDatabase::bold(f, "Bold") && family.isEmpty()) family = f;
  ASSERT_FALSE(family.isEmpty());
  QFont chosen(family);
  chosen.setPointSize(17);
  chosen.setBold(true);
  chosen.setUnderline(true);
  // The component starts with strike-out, and the answer is bold and underlined. With fdEffects
  // the answer's effects win, giving bold and underline; without it bold is still taken, but
  // strike-out stays and the underline is ignored.
  struct {
    TFontDialogOptions Options;
    TFontStyles Result;
  } const cases[] = {
      {{fdEffects}, {fsBold, fsUnderline}},
      {{fdFixedPitchOnly}, {fsBold, fsStrikeOut}},
  };
  for (const auto& c : cases) {
    TLclTestDialogAnswers answers;
    TFontDialog dialog(nullptr);
    dialog.SetOptions(c.Options);
    dialog.Font().SetName(family.toStdString());
    dialog.Font().SetSize(11);
    dialog.Font().SetStyle({fsStrikeOut});
    dialog.Font().SetColor(clRed);
    answers.Answers.push_back(LclAnswerInspect(LclAnswerFont(chosen), [&](QDialog& D) {
      auto& fonts = static_cast<QFontDialog&>(D);
      EXPECT_TRUE(fonts.testOption(QFontDialog::DontUseNativeDialog));
      EXPECT_EQ(fonts.testOption(QFontDialog::MonospacedFonts), c.Options.Contains(fdFixedPitchOnly));
      EXPECT_EQ(fonts.currentFont().pointSize(), 11);
      EXPECT_TRUE(fonts.currentFont().strikeOut());
    }));
    TDoneLog done;
    dialog.Execute(done.Proc());
    QCoreApplication::processEvents();
    EXPECT_EQ(done.Calls, 1);
    EXPECT_TRUE(done.Accepted);
    EXPECT_EQ(dialog.Font().Name(), family.toStdString());
    EXPECT_EQ(dialog.Font().Size(), 17);
    EXPECT_EQ(dialog.Font().Style(), c.Result);
    EXPECT_EQ(dialog.Font().Color(), clRed);  // the dialog has no colour
  }
}

// A dialog with no answer queued fails the test at once and is cancelled.
TEST(LclDialogs, UnansweredDialogFailsTheTest)
{
  TLclTestDialogAnswers answers;
  TColorDialog dialog(nullptr);
  dialog.SetName("ColorDlg");
  TDoneLog done;
  // The macro expects the failure while its statement runs, so the refusal must happen inside
  // Execute; the false answer still waits for the event loop.
  EXPECT_NONFATAL_FAILURE(dialog.Execute(done.Proc()), "unexpected dialog: ColorDlg");
  QCoreApplication::processEvents();
  EXPECT_EQ(done.Calls, 1);
  EXPECT_FALSE(done.Accepted);
}

// Execute while open raises; a dialog freed while open (or from its own done
// procedure) answers once, with false when it is freed first.
TEST(LclDialogs, OpenTwiceAndFreedWhileOpen)
{
  TLclTestDialogAnswers answers;
  // A default answer accepts the dialog, as the second half of the test shows. It takes effect in
  // the event loop, so the dialog is still open at the second Execute.
  answers.Answers.push_back({});
  auto dialog = std::make_unique<TColorDialog>(nullptr);
  TDoneLog done;
  dialog->Execute(done.Proc());
  EXPECT_THROW(dialog->Execute(done.Proc()), EInvalidOperation);
  // Freeing the component answers at once, without the event loop. The pass after it checks that
  // the answer still queued does not call done a second time.
  dialog.reset();
  EXPECT_EQ(done.Calls, 1);
  EXPECT_FALSE(done.Accepted);
  QCoreApplication::processEvents();
  EXPECT_EQ(done.Calls, 1);

  answers.Answers.push_back({});
  // A raw pointer, because the done procedure deletes the component itself and a smart pointer
  // would delete it again.
  auto* freed = new TColorDialog(nullptr);
  int calls = 0;
  freed->Execute([&](bool Accepted) {
    ++calls;
    EXPECT_TRUE(Accepted);
    // This holds only if the component touches none of its own members after calling the done
    // procedure.
    delete freed;
  });
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

// A dialog sits on the active window; freed with it, it answers false once.
TEST(LclDialogs, FreedWithItsWindow)
{
  TLclTestDialogAnswers answers;
  // This answer would accept with a new colour, but the window goes before the event loop runs, so
  // the colour must stay clGreen.
  answers.Answers.push_back(LclAnswerColor(QColor(1, 2, 3)));
  auto window = std::make_unique<QWidget>();
  window->show();
  QApplication::setActiveWindow(window.get());
  TColorDialog dialog(nullptr);
  dialog.SetColor(clGreen);
  TDoneLog done;
  QDialog* shown = nullptr;
  // Sets the hook on the queued answer directly. It runs inside Execute, which is why shown can be
  // checked right after the call.
  answers.Answers.front().Inspect = [&](QDialog& D) { shown = &D; };
  dialog.Execute(done.Proc());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->parentWidget(), window.get());
  // Qt deletes child widgets with their parent, so this destroys the QDialog while the component
  // lives on. The component must notice, answer false at once and stop executing; shown dangles
  // from here.
  window.reset();
  EXPECT_EQ(done.Calls, 1);
  EXPECT_FALSE(done.Accepted);
  EXPECT_FALSE(dialog.Executing());
  QCoreApplication::processEvents();
  EXPECT_EQ(done.Calls, 1);
  EXPECT_EQ(dialog.Color(), clGreen);
}

// A dialog owned (through its owners) by a control with a widget sits on
// that control's window.
TEST(LclDialogs, SitsOnItsOwnersWindow)
{
  TLclTestDialogAnswers answers;
  TWinControl form(nullptr);
  // The control needs its widget before Execute, since the dialog takes its parent from that
  // widget's window.
  form.HandleNeeded();
  // The extra owner makes the search climb two steps, from the dialog to holder and from holder to
  // form.
  TComponent holder(&form);
  auto* dialog = new TColorDialog(&holder);
  QWidget* parent = nullptr;
  answers.Answers.push_back(LclAnswerInspect(LclAnswerCancel(), [&](QDialog& D) { parent = D.parentWidget(); }));
  TDoneLog done;
  dialog->Execute(done.Proc());
  EXPECT_EQ(parent, form.Handle()->window());
  QCoreApplication::processEvents();
  EXPECT_EQ(done.Calls, 1);
}

// Without an answerer the dialog opens for the user and Execute returns at once.
TEST(LclDialogs, OpensWithoutBlocking)
{
  // The current answerer is saved and put back right after Execute, so later tests still refuse
  // unexpected dialogs. The dialog is already open by then and stays unanswered.
  const TLclDialogAnswerer previous = LclGetDialogAnswerer();
  LclSetDialogAnswerer({});
  TColorDialog dialog(nullptr);
  TDoneLog done;
  dialog.Execute(done.Proc());
  LclSetDialogAnswerer(previous);
  QColorDialog* shown = nullptr;
  // Finds the open dialog among Qt's top-level windows; the visibility check passes over hidden
  // colour dialogs.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<QColorDialog*>(w); c && c->isVisible()) shown = c;
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isVisible());
  EXPECT_EQ(done.Calls, 0);
  shown->setCurrentColor(QColor(0, 0, 255));
  // Accepting the Qt dialog directly calls the done procedure within accept(), unlike a queued
  // answer, so the checks follow without an event loop pass.
  shown->accept();
  EXPECT_EQ(done.Calls, 1);
  EXPECT_TRUE(done.Accepted);
  EXPECT_EQ(dialog.Color(), clBlue);
  QCoreApplication::processEvents();
}
