// File and folder dialogs on Qt's widget file dialog over real files: the
// filter texts, the formats of the file-type box chosen by position, what is
// offered and accepted, the folder kind that takes archives, the runs as
// sheets that wait for each other, and a panel that cannot open.
#include "DvFileDlgs.h"

#include "DvForms.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QTest>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The cast is unchecked. It holds because the dialogs opened here run on Qt's own widget
// QFileDialog; a QDialog of another kind would be undefined behaviour.
QFileDialog& AsFileDialog(QDialog& Dialog) { return static_cast<QFileDialog&>(Dialog); }

// The lookup goes by the object name Qt gives the combo inside its widget dialog, so the result is
// null if the dialog was built without those widgets.
QComboBox* FormatBox(QDialog& Dialog) { return Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo")); }

// Types Name into the dialog and presses OK; whether the dialog closed.
bool ChooseFile(QDialog& Dialog, const std::string& Name)
{
  // Name may be a bare name, which the dialog takes relative to the folder it shows, or a full
  // path as the save test passes.
  AsFileDialog(Dialog).selectFile(QString::fromStdString(Name));
  // A refused choice leaves the dialog visible, so the caller can try another name in the same run
  // or must reject it to end the run.
  Dialog.accept();
  return !Dialog.isVisible();
}

// A folder with a.txt, b.log, c.zip, d.TXT and the folder sub.
struct TFileDlgFiles {
  TFileDlgFiles()
  {
    for (const char* name : {"a.txt", "b.log", "c.zip", "d.TXT"}) WriteTestFile(Folder.File(name), "x");
    std::filesystem::create_directory(Folder.File("sub"));
  }
  TTestFolder Folder;
};

}  // namespace

TEST(DvFileDlgs, FilterTexts)
{
  EXPECT_EQ(FilterOf("Text files", "*.txt;*.text"), "Text files|*.txt;*.text");
  struct TExtCase {
    std::string Filter, FileName, Result;
  };
  // The result is empty when the filter already covers the extension, whatever its case, or when
  // the name has none. Otherwise the description is built from the extension: report.LOG gives
  // "Log files|*.log".
  const TExtCase extCases[] = {{"Text files|*.TXT", "a.txt", ""},
                               {"", "a.txt", "Txt files|*.txt"},
                               {"", "report.LOG", "Log files|*.log"},
                               {"", "README", ""},
                               {"Text files|*.txt", "x.csv", "Csv files|*.csv"}};
  for (const TExtCase& c : extCases) EXPECT_EQ(ExtFilterOf(c.Filter, c.FileName), c.Result) << c.FileName;
  struct TDialogCase {
    std::string FileName, Filter, Result;
  };
  // With no filter, "All files" comes first and the name's own type second. With a filter, the
  // caller's entries stay in front, then the name's type, then "All files"; an entry already there
  // is not added twice.
  const TDialogCase dialogCases[] = {
      {"x.csv", "", "All files|*|Csv files|*.csv"},
      {"x", "", "All files|*"},
      {"x.csv", "Text files|*.txt", "Text files|*.txt|Csv files|*.csv|All files|*"},
      {"x.txt", "Text files|*.txt|All files|*", "Text files|*.txt|All files|*"}};
  for (const TDialogCase& c : dialogCases) EXPECT_EQ(GetFileDialogFilter(c.FileName, c.Filter), c.Result) << c.Filter;
  struct TTypesCase {
    std::string Filter;
    std::vector<std::string> Types;
  };
  // Only the last extension of a mask counts, so *.tar.gz gives gz. One mask that matches
  // everything empties the whole list, which then means no restriction, even with *.zip beside it.
  const TTypesCase typeCases[] = {{"Archive files|*.zip;*.tar.gz", {"zip", "gz"}},
                                  {"Archive files|*.zip|All|*", {}},
                                  {"Every file|*.*", {}},
                                  {"", {}}};
  for (const TTypesCase& c : typeCases) EXPECT_EQ(FilterToAllowedFileTypes(c.Filter), c.Types) << c.Filter;
}

TEST(DvFileDlgs, FormatsParseIntoExtensionLists)
{
  // The text splits at the bars into seven pieces, which pair up as description and masks. The
  // seventh, "Dangling", has no masks and is dropped, leaving three formats.
  const std::vector<TDvFileFormat> formats = DvParseFilters("Archives|*.zip;*.TAR.GZ|Any|*|Every|*.*|Dangling");
  ASSERT_EQ(formats.size(), 3u);
  EXPECT_EQ(formats[0].Description, "Archives");
  EXPECT_EQ(formats[0].Extensions, (std::vector<std::string>{".zip", ".tar.gz"}));
  // The two catch-all masks parse differently: "*" becomes the entry ".*" and "*.*" an empty list.
  // Both must enable every path, as the cases for formats 1 and 2 check.
  EXPECT_EQ(formats[1].Extensions, std::vector<std::string>{".*"});
  EXPECT_TRUE(formats[2].Extensions.empty());
  struct TCase {
    int Format;
    std::string Path;
    bool Enabled;
  };
  // Extensions match as whole endings and without regard to case: a.gz does not end in .tar.gz,
  // and a file named just zip has no dot before it.
  const TCase cases[] = {{0, "/t/a.tar.gz", true}, {0, "/t/A.ZIP", true}, {0, "/t/a.gz", false},
                         {0, "/t/zip", false},     {1, "/t/anything", true}, {2, "/t/anything", true}};
  for (const TCase& c : cases)
    EXPECT_EQ(DvFileFormatEnables(formats[static_cast<std::size_t>(c.Format)], c.Path), c.Enabled) << c.Path;
}

TEST(DvFileDlgs, FormatIndexStartsAtTheFirstAndKeepsTheChosenOne)
{
  const TFileDlgFiles files;
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  TDvOpenDialog dialog(window.get());
  dialog.SetFilter("Text files|*.txt|Log files|*.log");
  // The index counts from one, so 0 names no entry; the dialog must then open on the first one.
  dialog.SetFilterIndex(0);
  dialog.SetInitialDir(files.Folder.Path());
  dialog.SetTitle("Open a log");
  std::string shot;
  answers.AddDialog("TDvOpenDialog", [&](QDialog& Dialog) {
    // A failed ASSERT inside this lambda returns from the lambda only; the test itself goes on
    // after it.
    QComboBox* box = FormatBox(Dialog);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->count(), 2);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->itemText(1).toStdString(), "Log files");
    auto* label = Dialog.findChild<QLabel*>(QStringLiteral("fileTypeLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Format:");
    EXPECT_EQ(Dialog.windowModality(), Qt::WindowModal);
    // Text files offer a.txt and d.TXT, not b.log.
    EXPECT_FALSE(ChooseFile(Dialog, "b.log"));
    // The same name that was just refused is accepted once the format changes, which shows that
    // the chosen format, not the first one, decides.
    box->setCurrentIndex(1);
    QTest::qWait(100);
    shot = LclTestShot(Dialog, "FileDialogFormats");
    EXPECT_TRUE(ChooseFile(Dialog, "b.log"));
  });
  bool accepted = false;
  std::vector<bool> done;
  dialog.ExecuteAsync([&](bool Ok) { done.push_back(Ok); accepted = Ok; });
  // ExecuteAsync returns before the dialog is answered, so the loop has to run until the callback
  // has filled done.
  ASSERT_TRUE(DvTestRunUntil([&] { return !done.empty(); }));
  EXPECT_TRUE(accepted);
  // Position 1 in the box is reported as 2, because FilterIndex counts from one.
  EXPECT_EQ(dialog.FilterIndex(), 2);
  EXPECT_EQ(dialog.FileName(), files.Folder.File("b.log"));
  ASSERT_EQ(dialog.Files().Count(), 1);
  EXPECT_EQ(dialog.Files().Strings(0), files.Folder.File("b.log"));
  EXPECT_FALSE(shot.empty());
  EXPECT_EQ(window->ModalCount(), 0);

  // Cancel leaves Files and FilterIndex as they were.
  answers.AddDialog("TDvOpenDialog", [&](QDialog& Dialog) {
    EXPECT_EQ(FormatBox(Dialog)->currentIndex(), 1);
    FormatBox(Dialog)->setCurrentIndex(0);
    Dialog.reject();
  });
  // Without this the wait below would end at once on the answer of the first run.
  done.clear();
  dialog.ExecuteAsync([&](bool Ok) { done.push_back(Ok); });
  ASSERT_TRUE(DvTestRunUntil([&] { return !done.empty(); }));
  EXPECT_EQ(done, std::vector<bool>{false});
  EXPECT_EQ(dialog.FilterIndex(), 2);
  ASSERT_EQ(dialog.Files().Count(), 1);
  EXPECT_EQ(dialog.Files().Strings(0), files.Folder.File("b.log"));
}

TEST(DvFileDlgs, ParenthesesInADescriptionChangeNothingOffered)
{
  const TFileDlgFiles files;
  TDvSessionAnswers answers;
  TDvOpenDialog dialog(nullptr);
  // Qt reads the masks of a name filter from its parentheses, so this description could be taken
  // for *.txt. Refusing a.txt and accepting b.log shows that only the part after the bar counts.
  dialog.SetFilter("Odd (*.txt) name|*.log");
  dialog.SetInitialDir(files.Folder.Path());
  answers.AddDialog("TDvOpenDialog", [&](QDialog& Dialog) {
    EXPECT_EQ(FormatBox(Dialog)->itemText(0).toStdString(), "Odd (*.txt) name");
    EXPECT_FALSE(ChooseFile(Dialog, "a.txt"));
    EXPECT_TRUE(ChooseFile(Dialog, "b.log"));
  });
  // Execute returns only when the dialog has closed, so its answer has to be queued before this
  // call.
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), files.Folder.File("b.log"));
}

TEST(DvFileDlgs, FolderDialogWithArchiveMasksTakesArchivesAndFolders)
{
  const TFileDlgFiles files;
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  struct TCase {
    std::string Chosen;
    bool Accepted;
  };
  const TCase cases[] = {{"c.zip", true}, {"sub", true}, {"a.txt", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Chosen);
    answers.AddDialog("TDvFolderBrowseDialog", [&](QDialog& Dialog) {
      EXPECT_EQ(AsFileDialog(Dialog).fileMode(), QFileDialog::Directory);
      EXPECT_EQ(ChooseFile(Dialog, c.Chosen), c.Accepted);
      // The refused a.txt leaves the dialog open; without the reject its callback would not come
      // and the wait below would fail.
      if (Dialog.isVisible()) Dialog.reject();
    });
    std::vector<std::pair<bool, std::string>> done;
    auto* dialog = new TDvFolderBrowseDialog(window.get());
    // The dialog is handed to the application's release list instead of being deleted here. It
    // still exists when the callback reads DirName.
    dialog->Autorelease();
    dialog->SetFileName(files.Folder.Path());
    dialog->SetFilter(FilterOf("Archive files", "*.zip;*.tar.gz"));
    dialog->ExecuteAsync([&, dialog](bool Ok) { done.emplace_back(Ok, dialog->DirName()); });
    ASSERT_TRUE(DvTestRunUntil([&] { return !done.empty(); }));
    EXPECT_EQ(done.front().first, c.Accepted);
    if (c.Accepted) {
      EXPECT_EQ(done.front().second, files.Folder.File(c.Chosen));
    }
  }
  // Waits for the release list to drain while the window that owns the dialogs is still alive.
  EXPECT_TRUE(DvTestRunUntil([] { return DvApplication->AutoReleaseList().empty(); }));
}

TEST(DvFileDlgs, DialogsForOneWindowWaitForEachOther)
{
  const TFileDlgFiles files;
  const auto window = DvTestWindow();
  TDvSessionAnswers answers;
  std::vector<std::string> order;
  answers.AddDialog("First", [&](QDialog& Dialog) {
    order.push_back("first shown");
    Dialog.reject();
  });
  answers.AddDialog("Second", [&](QDialog& Dialog) {
    order.push_back("second shown");
    EXPECT_TRUE(ChooseFile(Dialog, "a.txt"));
  });
  TDvOpenDialog::ExecuteAsyncEx(window.get(), "", files.Folder.Path(), "", "First",
                                [&](bool Ok, const std::string&) { order.push_back(Ok ? "first ok" : "first no"); });
  TDvOpenDialog::ExecuteAsyncEx(window.get(), "", files.Folder.Path(), "", "Second",
                                [&](bool Ok, const std::string& File) {
                                  order.push_back(Ok ? "second " + VtExtractFileName(File) : "second no");
                                });
  // Both calls have returned, yet only one dialog has a session: the second one is held back until
  // the first is finished.
  EXPECT_EQ(answers.Sessions.size(), 1u);
  // Each dialog adds two entries, one when shown and one from its callback. The order checked next
  // puts the first dialog's callback before the second dialog's appearance.
  ASSERT_TRUE(DvTestRunUntil([&] { return order.size() == 4; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first shown", "first no", "second shown", "second a.txt"}));
  EXPECT_EQ(window->ModalCount(), 0);
  EXPECT_TRUE(DvTestRunUntil([] { return DvApplication->AutoReleaseList().empty(); }));
}

TEST(DvFileDlgs, SaveTextFileKeepsItsCodePageAndTakesTheFormatsExtension)
{
  const TFileDlgFiles files;
  TDvSessionAnswers answers;
  answers.AddDialog("TDvSaveTextFileDialog", [&](QDialog& Dialog) {
    EXPECT_EQ(AsFileDialog(Dialog).acceptMode(), QFileDialog::AcceptSave);
    // The name has no extension, so the dialog adds one. It comes from the first format, giving
    // new.log, and not from the "txt" argument or from old.txt.
    EXPECT_TRUE(ChooseFile(Dialog, files.Folder.File("new")));
  });
  std::vector<std::string> done;
  TDvSaveTextFileDialog::ExecuteAsyncEx(
      nullptr, "txt", files.Folder.File("old.txt"), "Log files|*.log|Text files|*.txt", "Save", 65001, lesUnix,
      [&](bool Ok, const std::string& File, std::uint32_t CodePage, TVtLineEndingStyle Style) {
        // The bool and the line ending style are written as numbers, so an accepted dialog starts
        // with "1". Code page and style must come back as they were passed in.
        done.push_back(std::to_string(Ok) + " " + VtExtractFileName(File) + " " + std::to_string(CodePage) + " " +
                       std::to_string(Style));
      });
  ASSERT_TRUE(DvTestRunUntil([&] { return !done.empty(); }));
  EXPECT_EQ(done, std::vector<std::string>{"1 new.log 65001 " + std::to_string(lesUnix)});
}

TEST(DvFileDlgs, PanelThatCannotOpenAnswersFalseOnTheNextIdlePass)
{
  const auto window = DvTestWindow();
  // The exception is raised where the dialog would be answered and so plays the part of a panel
  // that fails to open.
  DvSetDialogAnswerer([](QDialog&, TComponent&) { throw std::runtime_error("no panel"); });
  std::vector<bool> done;
  auto* dialog = new TDvOpenDialog(window.get());
  dialog->Autorelease();
  dialog->ExecuteAsync([&](bool Ok) { done.push_back(Ok); });
  // The failure must not call back from inside ExecuteAsync, since a caller may not have finished
  // its own set-up at that point.
  EXPECT_TRUE(done.empty());
  EXPECT_TRUE(DvTestRunUntil([&] { return !done.empty(); }));
  DvSetDialogAnswerer({});
  // The extra idle passes would show a second callback, if one were still queued; done must hold
  // the single false.
  for (int i = 0; i < 5; ++i) DvApplication->AppIdle();
  EXPECT_EQ(done, std::vector<bool>{false});
  // The failed run has to end the modal session it began, or the window would keep counting a
  // dialog that is not there.
  EXPECT_EQ(window->ModalCount(), 0);
}
