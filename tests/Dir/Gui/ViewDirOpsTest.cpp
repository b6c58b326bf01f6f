// The folder operation commands in windows offscreen over real folders: the
// enabling table over selection summaries, each command end to end with the
// folders checked afterwards, the progress strips (clean runs, errors,
// pause, the errors window), New Folder, Ignored and the load-error dialog;
// screenshots of the strips, the errors window and the load-error dialog.
#include "DirTreeWork.h"
#include "DlgDirLoadError.h"
#include "DlgDirOpErrors.h"
#include "DlgOpAttrib.h"
#include "DlgOpBase.h"
#include "DlgOpCompare.h"
#include "DlgOpCopy.h"
#include "DlgOpPrompts.h"
#include "DlgOpRename.h"
#include "DlgOpSync.h"
#include "DlgOpTouch.h"
#include "DvGeneralPrefs.h"
#include "FrameDirOpProgress.h"
#include "OpBase.h"
#include "OpSync.h"
#include "VtScopeGuard.h"
#include "TestEnv.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiSpecCtrls.h"
#include "ViewDirOps.h"
#include "ViewDirTestSupport.h"
#include "Views/DvGuiTestSupport.h"
#include "Views/DvSessionAnswers.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QProgressBar>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// ---------------------------------------------------------------------------
// The enabling table, without widgets

namespace {

// The starting point of the table below: one selected left file with the cursor in its row, no
// side marked read-only, no separate output and no confirmation switched on. The fields not set
// here matter too, since the cases rely on their defaults; Free, for instance, is changed by just
// the Compare To case.
TDirOpTerms EditableTerms()
{
  TDirOpTerms t;
  t.Active = true;
  t.OneBase = true;
  t.SelectedRows = 1;
  t.Sel.SingleSel = true;
  // These counts are set by hand and must agree: one left item, which is a file, in one row.
  // Nothing derives the totals, so a case that adds a right item also raises ItemCount to 2.
  t.Sel.Items[dsLeft] = 1;
  t.Sel.Files[dsLeft] = 1;
  t.Sel.ItemCount = 1;
  t.Sel.FileCount = 1;
  t.Sel.FileLikeCount = 1;
  t.Sel.FileRows = 1;
  // The cursor's sides are kept apart from the selection. The case with nothing selected clears
  // Sel but leaves this at the left side, and that is the side New Folder is then judged by.
  t.CursorSides = {dsLeft};
  t.CursorRowSelSides = {dsLeft};
  // Stands for a selection in one column of the row. With it Rename has no dots in its caption;
  // the case that sets it to false expects them, because a dialog then follows.
  t.RenameInPlace = true;
  return t;
}

}  // namespace

// Checks the enabling rules as a pure function from terms to command states, with no window open.
// A case names one change to the baseline and the states that must follow from it.
TEST(DirOpCommandStates, FollowTheSelectionTheReadOnlySidesAndThePreferences)
{
  // One row of the table: Terms edits a fresh baseline, then Check reads the states computed from
  // it. Name becomes the trace that tells which case failed.
  struct TCase {
    const char* Name;
    std::function<void(TDirOpTerms&)> Terms;
    std::function<void(const TDirCommandStates&)> Check;
  };
  // True when a command is both shown and enabled, so a false result does not tell which of the
  // two is missing; cases that care test the fields singly. The lookup with at() throws for a name
  // not in the map, so a lost command cannot pass as merely off.
  const auto on = [](const TDirCommandStates& S, const char* Name) { return S.at(Name).Visible && S.at(Name).Enabled; };
  const TCase cases[] = {
      {"a left item, both sides editable",
       [](TDirOpTerms&) {},
       [&](const TDirCommandStates& S) {
         EXPECT_TRUE(on(S, "CopyRight"));
         EXPECT_FALSE(on(S, "CopyLeft"));
         // A side command takes its direction from where the items are: items on the left alone
         // make it Copy to Right. Items on both editable sides turn it into the prompt instead, as
         // the last case shows.
         EXPECT_EQ(S.at("CopySide").StandsFor, "CopyRight");
         EXPECT_TRUE(on(S, "MoveRight"));
         EXPECT_TRUE(on(S, "Delete"));
         EXPECT_TRUE(on(S, "NewFolder"));
         EXPECT_FALSE(S.at("CopyToOutput").Visible);
         // No version control here: Source Control stays hidden.
         EXPECT_FALSE(S.at("SourceControlList").Visible);
         EXPECT_FALSE(S.at("VcsAdd").Visible);
       }},
      {"a read-only right side: Copy to Right off, the side copy goes left",
       [](TDirOpTerms& T) {
         // Read-only bars the right side as a target but not as a source. The added right item
         // gives Copy to Left something to copy, and with one direction closed the side copy need
         // not ask, although both sides hold items.
         T.NoEdit = {dsRight};
         T.Sel.Items[dsRight] = 1;
         T.Sel.ItemCount = 2;
       },
       [&](const TDirCommandStates& S) {
         EXPECT_TRUE(S.at("CopyRight").Visible);
         EXPECT_FALSE(S.at("CopyRight").Enabled);
         EXPECT_TRUE(on(S, "CopyLeft"));
         EXPECT_EQ(S.at("CopySide").StandsFor, "CopyLeft");
         EXPECT_TRUE(S.at("CopySide").Enabled);
       }},
      {"any read-only side disables every move, even one without items",
       [](TDirOpTerms& T) { T.NoEdit = {dsRight}; },
       [&](const TDirCommandStates& S) {
         // The commands must stay visible and be disabled. That differs from the separate output
         // below, where the commands that do not apply disappear.
         for (const char* name : {"MoveRight", "MoveLeft", "MovePrompt", "MoveBoth", "MoveSide"}) {
           EXPECT_TRUE(S.at(name).Visible) << name;
           EXPECT_FALSE(S.at(name).Enabled) << name;
         }
         EXPECT_TRUE(on(S, "Delete"));  // the left item is editable
       }},
      {"a merge into a separate output",
       [](TDirOpTerms& T) { T.Out = true; },
       [&](const TDirCommandStates& S) {
         // With a separate output the input sides are not changed, so the commands that would
         // write to them are hidden and not just disabled.
         for (const char* name : {"CopyRight", "CopyLeft", "CopyPrompt", "Delete", "PermanentDelete", "Rename",
                                  "Attributes", "Touch", "NewFolder"})
           EXPECT_FALSE(S.at(name).Visible) << name;
         EXPECT_TRUE(on(S, "CopyToOutput"));
         EXPECT_TRUE(S.at("BrowseOutput").Visible);
       }},
      {"an all-ignored selection checks Ignored, a mixed one does not",
       [](TDirOpTerms& T) {
         // Ignored is checked when the ignored rows equal the selected rows: 2 of 2 here, against
         // 1 of 2 in the next case, which leaves it unchecked but still enabled.
         T.SelectedRows = 2;
         T.Sel.IgnoredRows = 2;
       },
       [&](const TDirCommandStates& S) { EXPECT_TRUE(S.at("Ignored").Checked); }},
      {"a mixed selection leaves Ignored unchecked",
       [](TDirOpTerms& T) {
         T.SelectedRows = 2;
         T.Sel.IgnoredRows = 1;
       },
       [&](const TDirCommandStates& S) {
         EXPECT_FALSE(S.at("Ignored").Checked);
         EXPECT_TRUE(on(S, "Ignored"));
       }},
      {"the confirmation preferences add \"...\"",
       [](TDirOpTerms& T) {
         T.ConfirmCompare = T.ConfirmCopy = T.ConfirmDelete = T.ConfirmMove = true;
       },
       [&](const TDirCommandStates& S) {
         for (const char* name : {"Compare", "CopyRight", "CopyLeft", "Delete", "MoveRight", "MoveLeft", "MoveBoth"})
           EXPECT_TRUE(S.at(name).Ellipsis) << name;
         // The delete confirmation does not reach Permanent Delete, and Rename takes its dots from
         // RenameInPlace and not from a preference.
         EXPECT_FALSE(S.at("PermanentDelete").Ellipsis);
         EXPECT_FALSE(S.at("Rename").Ellipsis);  // in place
       }},
      {"without them none",
       [](TDirOpTerms&) {},
       [&](const TDirCommandStates& S) {
         for (const char* name : {"Compare", "CopyRight", "Delete", "MoveRight", "MoveBoth"})
           EXPECT_FALSE(S.at(name).Ellipsis) << name;
       }},
      {"items on two columns of the row: Rename opens the dialog",
       [](TDirOpTerms& T) { T.RenameInPlace = false; },
       [&](const TDirCommandStates& S) {
         // The dots announce the rename dialog here although all the confirmation preferences are
         // off.
         EXPECT_TRUE(S.at("Rename").Ellipsis);
         EXPECT_TRUE(on(S, "Rename"));
       }},
      {"a nested selection cannot be renamed",
       [](TDirOpTerms& T) { T.Sel.Nested = true; },
       [&](const TDirCommandStates& S) { EXPECT_FALSE(S.at("Rename").Enabled); }},
      {"a Compare To mark waits the commands",
       [](TDirOpTerms& T) { T.Free = false; },
       [&](const TDirCommandStates& S) {
         // The check is on Enabled alone, so it says nothing about whether the waiting commands
         // stay in the menu.
         for (const char* name : {"CopyRight", "Delete", "Compare", "NewFolder", "Ignored"})
           EXPECT_FALSE(S.at(name).Enabled) << name;
       }},
      {"nothing selected: New Folder by the cursor's sides, none of them editable",
       [](TDirOpTerms& T) {
         // SelectedRows is a field beside Sel and not part of it, so clearing the summary does not
         // clear it and both have to be reset.
         T.Sel = {};
         T.SelectedRows = 0;
         T.NoEdit = {dsLeft};
       },
       [&](const TDirCommandStates& S) {
         EXPECT_FALSE(S.at("NewFolder").Enabled);
         EXPECT_FALSE(S.at("Ignored").Enabled);
         EXPECT_FALSE(S.at("Compare").Enabled);
       }},
      {"a flattened tree takes no new folder",
       [](TDirOpTerms& T) { T.Flattened = true; },
       [&](const TDirCommandStates& S) { EXPECT_FALSE(S.at("NewFolder").Enabled); }},
      {"items on both sides: the side copy asks",
       [](TDirOpTerms& T) {
         // Items on both sides, and both sides editable, leave two possible directions; the side
         // commands then resolve to their prompting forms.
         T.Sel.Items[dsRight] = 1;
         T.Sel.ItemCount = 2;
       },
       [&](const TDirCommandStates& S) {
         EXPECT_EQ(S.at("CopySide").StandsFor, "CopyPrompt");
         EXPECT_EQ(S.at("MoveSide").StandsFor, "MovePrompt");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The baseline is built anew in each round, so the edits of one case cannot reach the next.
    TDirOpTerms terms = EditableTerms();
    c.Terms(terms);
    c.Check(DirOpCommandStates(terms));
  }
  // The dots are brought to the wanted state and not just appended: a caption that already ends in
  // them keeps three, and asking for none strips them. The function can therefore run again on its
  // own result.
  EXPECT_EQ(DirCaptionEllipsis("&Delete", true), "&Delete...");
  EXPECT_EQ(DirCaptionEllipsis("&Delete...", false), "&Delete");
  EXPECT_EQ(DirCaptionEllipsis("&Delete...", true), "&Delete...");
}

// ---------------------------------------------------------------------------
// In a view on real folders

class ViewDirOpsTest : public TViewDirFixture {
protected:
  // The preferences are shared by the whole test program, so the former values are kept and the
  // destructor puts them back. A test that needs a question switches its preference on again after
  // this has run.
  ViewDirOpsTest()
  {
    // Operations run without asking unless a case says otherwise.
    TDvPrefs& prefs = GetDvPrefs();
    for (const std::int32_t index : {TDvPrefs::ipOpConfirmCompare, TDvPrefs::ipOpConfirmCopy,
                                     TDvPrefs::ipOpConfirmDelete, TDvPrefs::ipOpConfirmMove,
                                     TDvPrefs::ipOpConfirmOverwriteNewer}) {
      // The old value has to be read before the next line overwrites it.
      Saved.emplace_back(index, prefs.Bools(index));
      prefs.SetBools(index, false);
    }
  }
  ~ViewDirOpsTest() override
  {
    // This also undoes what a test set for these same indexes in between, since the values saved
    // date from before the test body.
    for (const auto& [index, value] : Saved) GetDvPrefs().SetBools(index, value);
  }

  // Runs Command on the selection and waits for its completion and the
  // refreshed rows.
  bool RunOp(TDirBaseView* View, const std::function<void()>& Command)
  {
    // The count is taken before the command starts, so that a completion arriving at once is still
    // noticed. The result is true when the count has risen and no operation is left running; a
    // command that completes nothing gives false.
    const int before = View->OpCompletedCount();
    Command();
    // The dialogs' sessions end on the application's idle turns.
    const bool done = DvTestWaitUntil([&] { return View->OpCompletedCount() > before && View->RunningOps() == 0; });
    // The outcome of this wait is not part of the result. A test that needs a certain row after
    // the operation waits for that row itself.
    DvTestWaitUntil([&] { return Loaded(View); });
    Pump();
    return done;
  }
  static bool Exists(const std::string& Path) { return std::filesystem::exists(Path); }
  // Takes a path relative to the test's folder, while Exists above takes a full one; hence the
  // Folder.File calls around the arguments of Exists.
  std::string Read(const std::string& Rel) { return ReadTestFile(Folder.File(Rel)); }
  // What rsync would still do to make Dest like Source (by checksum).
  std::string RsyncDryRun(const std::string& Source, const std::string& Dest, bool Mirror)
  {
    // A dry run that prints one name for each thing rsync would still change, so an empty result
    // means the sync left nothing to do. The slash after the source compares the folder's contents
    // and not the folder itself. Error output is merged in, so that a message from rsync counts as
    // a difference and does not pass for a finished sync.
    const std::string command = std::string("rsync -rcn ") + (Mirror ? "--delete " : "--update ") + "--out-format='%n' '" +
                                Folder.File(Source) + "/' '" + Folder.File(Dest) + "/' 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
      ::pclose(p);
    }
    return out;
  }

  // Index and former value of each preference the constructor switched off; the destructor reads
  // it.
  std::vector<std::pair<std::int32_t, bool>> Saved;
};

// The steps build on one another: the copy made first gives lonly.txt a right side, which the
// rename by dialog later needs, and the file renamed in place is the one whose attributes are
// changed. Moving a step can break a later one.
TEST_F(ViewDirOpsTest, EachCommandChangesTheFoldersAndTheRowsFollow)
{
  MakeFile("L/lonly.txt", "left only");
  MakeFile("R/ronly.txt", "right only");
  MakeFile("L/swap.txt", "left swap");
  MakeFile("R/swap.txt", "right swap!");
  MakeFile("L/gone.txt", "to the trash");
  MakeFile("L/erase.txt", "erased");
  MakeFile("L/old.txt", "old name");
  MakeFile("L/t.txt", "t", 0);
  // The offset is 86400 * 40 = 3,456,000 seconds, 40 days back. The two files need different times
  // at the start, or the Touch step at the end would prove nothing.
  MakeFile("R/t.txt", "t", -86400 * 40);
  // Set before anything is deleted and kept until the test returns, so that Delete fills a trash
  // inside the test's folder and not the user's own.
  const TScopedEnv data("XDG_DATA_HOME", Folder.File("data"));
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  view->Tree->SetFocus();

  // Copy to Right, Move to Left, Exchange.
  Select(view, {{RowOf(tree, "lonly.txt"), TVtSides{dsLeft}}});
  ASSERT_TRUE(RunOp(view, [&] { view->CopyRightExecute(nullptr); }));
  EXPECT_EQ(Read("R/lonly.txt"), "left only");
  // The file on disk comes before the row in the tree. The wait makes sure the tree knows the
  // right side of this row, which is selected on both sides further down.
  ASSERT_TRUE(Until([&] { return RowOf(tree, "lonly.txt", dsRight) != nullptr; }));
  Select(view, {{RowOf(tree, "ronly.txt", dsRight), TVtSides{dsRight}}});
  ASSERT_TRUE(RunOp(view, [&] { view->MoveLeftExecute(nullptr); }));
  EXPECT_EQ(Read("L/ronly.txt"), "right only");
  EXPECT_FALSE(Exists(Folder.File("R/ronly.txt")));
  Select(view, {{RowOf(tree, "swap.txt"), TVtSides{dsLeft, dsRight}}});
  ASSERT_TRUE(RunOp(view, [&] { view->MoveBothExecute(nullptr); }));
  // The two texts differ, so a plain copy in either direction would fail one of these two reads.
  EXPECT_EQ(Read("L/swap.txt"), "right swap!");
  EXPECT_EQ(Read("R/swap.txt"), "left swap");

  // Delete to the trash of XDG_DATA_HOME, and permanently.
  Select(view, {{RowOf(tree, "gone.txt"), TVtSides{dsLeft}}});
  ASSERT_TRUE(RunOp(view, [&] { view->DeleteExecute(nullptr); }));
  EXPECT_FALSE(Exists(Folder.File("L/gone.txt")));
  EXPECT_EQ(Read("data/Trash/files/gone.txt"), "to the trash");
  Select(view, {{RowOf(tree, "erase.txt"), TVtSides{dsLeft}}});
  ASSERT_TRUE(RunOp(view, [&] { view->PermanentDeleteExecute(nullptr); }));
  EXPECT_FALSE(Exists(Folder.File("L/erase.txt")));
  // A file missing from its folder could still have been trashed; its absence here is what tells
  // the permanent deletion from the one before.
  EXPECT_FALSE(Exists(Folder.File("data/Trash/files/erase.txt")));
  ASSERT_TRUE(Until([&] { return !RowOf(tree, "erase.txt") && !RowOf(tree, "gone.txt"); }));

  // Rename in place (one column selected), then by the dialog (two).
  Select(view, {{RowOf(tree, "old.txt"), TVtSides{dsLeft}}});
  // One selected column gives that column's index, and the name can be edited in place. With both
  // columns selected the result is -1 and Rename has to use its dialog.
  EXPECT_EQ(view->RenameColumn(), 0);
  // Calls the handler directly with the new name, as the end of an edit in the tree would. The row
  // is looked up inside the command, so it belongs to the tree as it is at that moment.
  ASSERT_TRUE(RunOp(view, [&] { view->TreeViewRenameApply(nullptr, RowOf(tree, "old.txt"), 0, "new.txt"); }));
  EXPECT_EQ(Read("L/new.txt"), "old name");
  EXPECT_FALSE(Exists(Folder.File("L/old.txt")));
  ASSERT_TRUE(Until([&] { return RowOf(tree, "new.txt") != nullptr; }));
  Select(view, {{RowOf(tree, "lonly.txt"), TVtSides{dsLeft, dsRight}}});
  EXPECT_EQ(view->RenameColumn(), -1);
  {
    // The answer must be registered before the command opens the dialog, and the block ends it
    // before the next dialog is expected.
    TDvSessionAnswers answers;
    answers.Add("Rename", mrNone, [](TCustomForm& Form) {
      // The cast is unchecked, so the caption given to Add has to be that of this dialog class.
      auto& dialog = static_cast<TOpRenameDialog&>(Form);
      dialog.NewMaskEdit->ChangeText("both.txt");
      dialog.OkBtn->Click();

    });
    ASSERT_TRUE(RunOp(view, [&] { view->RenameExecute(nullptr); }));
  }
  EXPECT_EQ(Read("L/both.txt"), "left only");
  // The right file holds the left text because the first step copied it there, so both renamed
  // files read the same.
  EXPECT_EQ(Read("R/both.txt"), "left only");

  // Attributes through their dialog.
  Select(view, {{RowOf(tree, "new.txt"), TVtSides{dsLeft}}});
  {
    TDvSessionAnswers answers;
    answers.Add("Attributes", mrNone, [](TCustomForm& Form) {
      auto& dialog = static_cast<TOpUnixAttribDialog&>(Form);
      dialog.PermissionsEdit->ChangeText("600");
      dialog.OkBtn->Click();
    });
    ASSERT_TRUE(RunOp(view, [&] { view->AttributesExecute(nullptr); }));
  }
  struct stat st{};
  ASSERT_EQ(::stat(Folder.File("L/new.txt").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions; the text 600 typed in the dialog
  // is octal, hence 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Touch takes the other side's time.
  Select(view, {{RowOf(tree, "t.txt"), TVtSides{dsLeft}}});
  {
    TDvSessionAnswers answers;
    answers.Add("Touch", mrNone, [](TCustomForm& Form) {
      auto& dialog = static_cast<TOpTouchDialog&>(Form);
      dialog.UseOtherSideEdit->ClickChecked(true);
      dialog.OkBtn->Click();
    });
    ASSERT_TRUE(RunOp(view, [&] { view->TouchExecute(nullptr); }));
  }
  struct stat touched{}, other{};
  // Both files are read again after the command, so the comparison is with the time the right file
  // has now and not with the offset it was made with.
  ASSERT_EQ(::stat(Folder.File("L/t.txt").c_str(), &touched), 0);
  ASSERT_EQ(::stat(Folder.File("R/t.txt").c_str(), &other), 0);
  EXPECT_EQ(touched.st_mtime, other.st_mtime);
  // No strip is left after clean runs.
  EXPECT_TRUE(view->ProgressFrames().empty());
  EXPECT_EQ(view->CaptionPrefix, "");
}

namespace {

// The colour in the middle of the bar's filled part.
QColor BarColour(TUiProgressBar& Bar)
{
  // The point is a quarter across and half way down, for example (50, 10) in a bar of 200 by 20.
  // It lies in the filled part once the bar is more than a quarter full, which the finished run
  // below gives.
  const QImage image = Bar.Widget()->grab().toImage();
  return image.pixelColor(image.width() / 4, image.height() / 2);
}

}  // namespace

// Follows one failed run from its strip to the errors window, lets a clean run pass beside it, and
// then closes both. The strip of the failed run has to survive the second operation unchanged.
TEST_F(ViewDirOpsTest, AFailingCopyKeepsItsStripWithTheErrorsAndTheWindowListsThem)
{
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(std::string("L/ro/") + name, name);
  MakeDir("R/ro");
  MakeFile("L/fine.txt", "fine");
  // The right file is made newer than the left one, so that copying over it later raises the
  // question about replacing a newer file.
  MakeFile("R/fine.txt", "newer", 100);
  // Root writes into a read-only folder: there folders of the same names
  // stand in the way.
  if (::geteuid() == 0)
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) MakeFile(std::string("R/ro/") + name + "/in", "in");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  view->Tree->SetFocus();
  ASSERT_TRUE(Until([&] { return RowOf(tree, "ro/c.txt") != nullptr; }));
  // The folder is closed to writing after the rows have been read, so loading is not affected and
  // just the copies fail. The mode is put back straight after the run.
  ASSERT_EQ(::chmod(Folder.File("R/ro").c_str(), 0555), 0);
  Select(view, {{RowOf(tree, "ro/a.txt"), TVtSides{dsLeft}}, {RowOf(tree, "ro/b.txt"), TVtSides{dsLeft}},
                {RowOf(tree, "ro/c.txt"), TVtSides{dsLeft}}});
  // A run in which all three files fail still counts as completed, so the result here is true and
  // the errors have to be read from the strip.
  ASSERT_TRUE(RunOp(view, [&] { view->CopyRightExecute(nullptr); }));
  ::chmod(Folder.File("R/ro").c_str(), 0755);
  // The strip stays with two rows, the bar red, the count and the last error.
  std::vector<TDirOpProgressFrame*> frames = view->ProgressFrames();
  ASSERT_EQ(frames.size(), 1u);
  TDirOpProgressFrame* failed = frames[0];
  // The operation is gone by now while its strip remains, so the strip keeps the errors itself and
  // does not ask the operation for them.
  EXPECT_EQ(failed->Operation(), nullptr);
  EXPECT_EQ(failed->Errors().size(), 3u);
  EXPECT_EQ(failed->ErrorCountLinkLbl->Caption(), "3 errors");
  // Searching from position 0 and getting 0 back is a test for the prefix; the text after it
  // depends on the system's message.
  EXPECT_EQ(failed->ErrorLbl->Caption().rfind("Last error: ", 0), 0u);
  // The constant is in units of 96 dots per inch and is scaled as the strip scales it, so the
  // check holds on other displays.
  EXPECT_EQ(failed->Height(), UiScaleFrom96(failed, DirOpStripErrorsHeight));
  EXPECT_EQ(failed->GetProgressState(), pbsError);
  EXPECT_TRUE(failed->Visible());
  Pump();
  const QColor red = BarColour(*failed->ProgressBar);
  // Loose bounds, so that the exact shade may vary with the theme. A yellow bar, strong in both
  // red and green, would fail the second one.
  EXPECT_GT(red.red(), 150);
  EXPECT_LT(red.green(), 90);
  EXPECT_FALSE(failed->ProgressLbl->Caption().empty());  // the summary

  // The errors window lists each failed name, plain text.
  failed->ErrorCountLinkClick(nullptr);
  TDirOpErrorsDialog* errors = view->ErrorsDialog();
  ASSERT_NE(errors, nullptr);
  Pump();
  EXPECT_TRUE(errors->Visible());
  EXPECT_EQ(errors->ProgressFrame(), failed);
  ASSERT_EQ(errors->ErrorCount(), 3);
  std::string listed;
  // The lines are joined before the search, so neither the order of the errors nor where a message
  // breaks matters.
  for (int i = 0; i < errors->ErrorsEdit->Lines().Count(); ++i) listed += errors->ErrorsEdit->Lines().Strings(i) + "\n";
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) EXPECT_NE(listed.find(name), std::string::npos) << name;
  SaveShot(errors, "op-errors-window");

  // A second operation beside the finished strip: it asks whether to
  // replace R/fine.txt, and while it asks its strip pauses and resumes.
  Select(view, {{RowOf(tree, "fine.txt"), TVtSides{dsLeft}}});
  // Proves that the question was put. Without it a copy that replaced the newer file silently
  // would pass the content check below.
  bool asked = false;
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmOverwriteNewer, true);
  OpSetReplaceAnswerer([&](TComponent*, const TOpReplaceQuestion&) {
    asked = true;
    TDirOpProgressFrame* running = nullptr;
    // Two strips exist while the question is open; the one that is not the failed strip belongs to
    // the running copy.
    for (TDirOpProgressFrame* f : view->ProgressFrames())
      if (f != failed) running = f;
    EXPECT_NE(running, nullptr);
    if (!running) return dmbCancel;
    running->Show();
    // The same click pauses and resumes. The state is checked on the bar and on the operation,
    // since a strip that merely looked paused would let the copy go on. The second click comes
    // before the answer, so the copy is running again when it gets its yes.
    running->PauseClick(nullptr);
    EXPECT_EQ(running->GetProgressState(), pbsPaused);
    EXPECT_TRUE(running->Operation() && running->Operation()->GetPaused());
    running->ProgressLbl->SetCaption("Copying 1 of 1");
    SaveShot(view, "op-strips");
    running->PauseClick(nullptr);
    EXPECT_EQ(running->GetProgressState(), pbsNormal);
    return dmbYes;
  });
  view->CopyRightExecute(nullptr);
  ASSERT_TRUE(DvTestWaitUntil([&] { return view->RunningOps() == 0; }));
  // The answerer refers to local variables of this test, so it must be removed before they go out
  // of scope.
  OpSetReplaceAnswerer({});
  Pump();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Read("R/fine.txt"), "fine");
  // The clean run left no strip; the failed one stays, with its window.
  frames = view->ProgressFrames();
  // The list is a copy taken at the time of the call, so it has been fetched again after the
  // second run.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], failed);

  // Closing the errors window closes the finished strip with it.
  errors->Close();
  // The strip may be freed from here on, so the view is asked for its list and the old strip
  // pointer is no longer used. The window still exists and is just hidden.
  ASSERT_TRUE(DvTestWaitUntil([&] { return view->ProgressFrames().empty(); }));
  EXPECT_FALSE(errors->Visible());
  EXPECT_EQ(view->CaptionPrefix, "");
}

TEST_F(ViewDirOpsTest, TheErrorsWindowMovesToTheStripItIsOpenedFromAndAStripGoesWithItsOperation)
{
  MakeFile("L/a.txt", "a");
  MakeDir("R");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  // Two strips fed by hand: their operations are real, their errors made up.
  Select(view, {{RowOf(tree, "a.txt"), TVtSides{dsLeft}}});
  // The dialogs are not run here; they own the operations, and the strips are tied to those.
  // Resetting one of these pointers further down is therefore how the test ends an operation.
  auto first = std::make_unique<TOpCopyDialog>(view, *view->GetSession(), ocLeftToRight);
  auto second = std::make_unique<TOpCopyDialog>(view, *view->GetSession(), ocLeftToRight);
  TDirOpProgressFrame* one = view->OpProgressInit(first->Op());
  TDirOpProgressFrame* two = view->OpProgressInit(second->Op());
  ASSERT_EQ(view->ProgressFrames().size(), 2u);
  // A real job that fails supplies the object the error handlers expect. The context stays in
  // scope to the end of the test, because the same job is reported again for the third strip.
  TJobContext context(nullptr);
  auto* job = context.MakeJob<TTestJob>([](TTestJob&) { throw ETestJobFailure("first <b>error</b>"); });
  context.Run();
  // The job must have ended before it is handed on, so that its error is there to be read.
  context.WaitFor();
  // The handlers are called directly, as an operation would call them on an error. The same job
  // reported twice counts as two errors.
  first->Op().OnError(&first->Op(), job);
  second->Op().OnError(&second->Op(), job);
  second->Op().OnError(&second->Op(), job);
  // Plain text: the mark-up shows as written.
  EXPECT_NE(one->ErrorLbl->Caption().find("first <b>error</b>"), std::string::npos);
  // With accelerators off, an ampersand in a file name shows as it is and does not underline the
  // next letter.
  EXPECT_FALSE(one->ErrorLbl->ShowAccelChar());
  EXPECT_EQ(one->Height(), UiScaleFrom96(one, DirOpStripErrorsHeight));
  EXPECT_EQ(two->ErrorCountLinkLbl->Caption(), "2 errors");
  one->ErrorCountLinkClick(nullptr);
  TDirOpErrorsDialog* errors = view->ErrorsDialog();
  ASSERT_NE(errors, nullptr);
  EXPECT_EQ(errors->ErrorCount(), 1);
  two->ErrorCountLinkClick(nullptr);
  EXPECT_EQ(view->ErrorsDialog(), errors);  // the one window
  EXPECT_EQ(errors->ProgressFrame(), two);
  // The strip the window left must drop its link, or two strips would both hold the one window.
  EXPECT_EQ(one->ErrorsDlg(), nullptr);
  EXPECT_EQ(errors->ErrorCount(), 2);
  // The window leaves with the tab and comes back with it.
  TViewForm* form = view->GetForm();
  TView* other = form->AddTab(nullptr, -1, false);
  // The window is separate from the tab's contents, so switching views does not hide it by itself;
  // the view has to hide it and show it again.
  form->SetActiveView(other);
  Pump();
  EXPECT_FALSE(errors->Visible());
  form->SetActiveView(view);
  Pump();
  EXPECT_TRUE(errors->Visible());
  // A cancelled run with errors leaves no strip either.
  auto third = std::make_unique<TOpCopyDialog>(view, *view->GetSession(), ocLeftToRight);
  TDirOpProgressFrame* cancelled = view->OpProgressInit(third->Op());
  third->Op().OnError(&third->Op(), job);
  EXPECT_EQ(view->ProgressFrames().size(), 3u);
  // The flag has to be set before the hide call. With an error and no cancel the strip would stay,
  // as the failed copy in the test above shows.
  third->Op().SetCancelled(true);
  third->Op().OnProgressHide(&third->Op());
  const std::vector<TDirOpProgressFrame*> left = view->ProgressFrames();
  EXPECT_EQ(left.size(), 2u);
  // The pointer is compared but not followed, since the strip may already be freed.
  EXPECT_EQ(std::count(left.begin(), left.end(), cancelled), 0);
  third.reset();
  // A strip whose operation goes frees itself and detaches the window.
  second.reset();
  // The strip goes on a turn of the event loop. The window was showing this strip, so its link
  // must become null, while the window itself lives on for the checks that follow.
  Pump();
  ASSERT_EQ(view->ProgressFrames().size(), 1u);
  EXPECT_EQ(errors->ProgressFrame(), nullptr);
  first.reset();
  Pump();
  EXPECT_TRUE(view->ProgressFrames().empty());
  form->CloseTab(form->GetTabCount() - 1);
  Pump();
}

// Goes through the command with its prompt first, then checks the choice of the target alone, and
// last calls the creation directly with names that must fail.
TEST_F(ViewDirOpsTest, NewFolderGoesBesideOrIntoTheAnchorAndTakesOnlyOneName)
{
  MakeFile("L/a/x.txt", "x");
  MakeFile("R/a/x.txt", "x");
  MakeFile("L/b.txt", "b");
  MakeFile("R/b.txt", "b");
  // The folder "only" exists on the right alone, and z.txt, on both sides, sorts after it. The
  // search for a target on the left depends on this arrangement.
  MakeFile("R/only/deep/r.txt", "r");
  MakeFile("L/z.txt", "z");
  MakeFile("R/z.txt", "z");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  ASSERT_TRUE(Until([&] { return RowOf(tree, "only/deep/r.txt", dsRight) != nullptr; }));
  const auto newFolder = [&](const std::string& Name, const std::string& Made) {
    TDvSessionAnswers answers;
    // The name is captured by value because the answer runs later, from the event loop, and not
    // inside this call.
    answers.Add("", mrNone, [Name](TCustomForm& Form) {
      auto& dialog = static_cast<TOpNewFolderDialog&>(Form);
      dialog.NameEdit->ChangeText(Name);
      dialog.OkBtn->Click();
    });
    view->NewFolderExecute(nullptr);
    EXPECT_TRUE(DvTestWaitUntil([&] {
      return answers.Answers.empty() && !view->NewFolderRunning() && std::filesystem::is_directory(Folder.File(Made));
    }));
    // The prompt and its job disable the view meanwhile; the count must be back at 0, or the view
    // would stay disabled after the folder is made.
    EXPECT_EQ(view->DisabledCount(), 0);
    Pump();
  };
  // The cursor on an open folder: inside it, on both sides.
  Select(view, {{RowOf(tree, "a"), TVtSides{dsLeft, dsRight}}});
  newFolder("in-a", "R/a/in-a");
  EXPECT_TRUE(std::filesystem::is_directory(Folder.File("L/a/in-a")));
  EXPECT_TRUE(std::filesystem::is_directory(Folder.File("R/a/in-a")));
  // On a file: beside it, on its selected side only.
  Select(view, {{RowOf(tree, "b.txt"), TVtSides{dsLeft}}});
  newFolder("beside", "L/beside");
  EXPECT_TRUE(std::filesystem::is_directory(Folder.File("L/beside")));
  EXPECT_FALSE(Exists(Folder.File("R/beside")));

  // Nothing selected, the cursor on the empty left cell of a right-only row
  // deep down: up to the first level where a later row exists on the left.
  const PVtNode deep = RowOf(tree, "only/deep/r.txt", dsRight);
  // The row, its folder "deep" and above it "only" have no left side, and nothing after them
  // inside those folders has one either. At the top level z.txt follows on the left, so the walk
  // ends at the root.
  const TDirNewFolderTarget target = DirNewFolderTarget(tree, deep, TDirSides{dsLeft}, {});
  EXPECT_EQ(target.Anchor, tree.Root());  // "only" has no left side, z.txt follows at the top
  EXPECT_EQ(target.Sides, TDirSides{dsLeft});
  // Here the file has a left side itself, so the walk stops at once and its own parent is the
  // anchor.
  const TDirNewFolderTarget inA = DirNewFolderTarget(tree, RowOf(tree, "a/x.txt"), TDirSides{dsLeft}, {});
  EXPECT_EQ(inA.Anchor, RowOf(tree, "a"));
  // Read-only sides leave the target.
  EXPECT_TRUE(DirNewFolderTarget(tree, RowOf(tree, "b.txt"), TDirSides{dsLeft}, TDirSides{dsLeft}).Sides.Empty());

  // A name that is not one component is refused before any job; an
  // existing folder fails its job and is left as it was.
  MakeFile("L/beside/keep.txt", "keep");
  const std::vector<IVfsEntryRef> parents{IVfsEntryRef(view->GetSession()->GetEntry(dsLeft).get())};
  // The empty name and "." name no new folder, ".." leads out of the parent, and "x/y" would need
  // two levels.
  for (const char* bad : {"", ".", "..", "x/y"}) {
    SCOPED_TRACE(bad);
    TDvSessionAnswers answers;
    answers.Add("", mrOK);
    view->NewFolderCreate(parents, bad);
    // Checked straight after the call: a refused name must not have started a job at all, as
    // opposed to one that starts and fails.
    EXPECT_FALSE(view->NewFolderRunning());
    EXPECT_TRUE(DvTestWaitUntil([&] { return answers.Answers.empty(); }));
  }
  EXPECT_FALSE(Exists(Folder.File("L/x")));
  {
    TDvSessionAnswers answers;
    answers.Add("", mrOK);  // the job's error
    view->NewFolderCreate(parents, "beside");
    EXPECT_TRUE(DvTestWaitUntil([&] { return !view->NewFolderRunning() && answers.Answers.empty(); }));
  }
  // The file put there beforehand shows that the existing folder was neither replaced nor emptied.
  EXPECT_EQ(Read("L/beside/keep.txt"), "keep");
  EXPECT_EQ(view->DisabledCount(), 0);
}

// Covers the whole cycle of the mark: set through a folder, cleared on a selection that is wholly
// ignored, and set again on a mixed one.
TEST_F(ViewDirOpsTest, IgnoredMarksTheSelectedFilesSameAndAnAllIgnoredSelectionClearsIt)
{
  MakeFile("L/a.txt", "left a");
  MakeFile("R/a.txt", "right a, longer");
  MakeFile("L/sub/b.txt", "left b");
  MakeFile("R/sub/b.txt", "right b, longer");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  const PVtNode a = RowOf(tree, "a.txt"), b = RowOf(tree, "sub/b.txt"), sub = RowOf(tree, "sub");
  // The status must be known before it is saved, or the later comparison would be with a value
  // from before the contents were compared.
  ASSERT_TRUE(Until([&] { return tree.GetStatus(a) != dcsUnknown && tree.GetStatus(b) != dcsUnknown; }));
  const TDirCompareStatus before = tree.GetStatus(a);
  // The mark shows as Same, so a file that was the same from the start could not show whether the
  // mark was set or cleared.
  ASSERT_NE(before, dcsSame);
  // A folder passes the mark to its files.
  Select(view, {{a, TVtSides{dsLeft}}, {sub, TVtSides{dsLeft}}});
  view->IgnoredExecute(nullptr);
  Pump();
  EXPECT_EQ(tree.GetStatus(a), dcsSame);
  EXPECT_EQ(tree.GetStatus(b), dcsSame);
  Select(view, {{a, TVtSides{dsLeft}}});
  EXPECT_EQ(view->Selection.IgnoredRows, 1);
  // Takes the terms from the live view, where the table at the top builds them by hand, and so
  // joins the real selection to the same rules.
  const TDirCommandStates states = DirOpCommandStates(view->OpTerms());
  EXPECT_TRUE(states.at("Ignored").Checked);
  // All ignored: the mark goes and the status comes back.
  view->IgnoredExecute(nullptr);
  Pump();
  EXPECT_EQ(tree.GetStatus(a), before);
  // This file was not selected, so clearing the mark of the other one must leave it ignored.
  EXPECT_EQ(tree.GetStatus(b), dcsSame);
  // A mixed selection marks all.
  Select(view, {{a, TVtSides{dsLeft}}, {b, TVtSides{dsLeft}}});
  // One of the two rows is still ignored from the first step. Since that is not all of them, the
  // command marks both and does not clear.
  EXPECT_EQ(view->Selection.IgnoredRows, 1);
  view->IgnoredExecute(nullptr);
  Pump();
  EXPECT_EQ(tree.GetStatus(a), dcsSame);
  EXPECT_EQ(tree.GetStatus(b), dcsSame);
}

// ---------------------------------------------------------------------------
// The load-error dialog

namespace {

// The view's open load-error dialog; nullptr when none.
TDirLoadErrorDialog* LoadErrorDialogOf(TDirBaseView& View)
{
  // The dialogs are components owned by the view. One that is closed but not yet freed is still in
  // the list, hence the test for visibility.
  for (int i = 0; i < View.ComponentCount(); ++i)
    if (auto* dialog = dynamic_cast<TDirLoadErrorDialog*>(View.Components(i)); dialog && dialog->Visible()) return dialog;
  return nullptr;
}

}  // namespace

TEST_F(ViewDirOpsTest, TheLoadErrorDialogRetriesCreatesOrCancelsAndTakesTheFirstDroppedFolder)
{
  MakeFile("L/a.txt", "a");
  MakeFile("X/x.txt", "x");
  MakeFile("Y/y.txt", "y");
  // Three levels are missing, because no file is made under R. Create has to make the parents as
  // well.
  const std::string missing = Folder.File("R/new/deeper");
  // Cancel while Create runs: the job is cancelled, the dialog closes as
  // cancelled and the session keeps its spec.
  TDvSessionAnswers answers;
  bool shot = false;
  answers.Add("Folder Not Available", mrNone, [&](TCustomForm& Form) {
    auto& dialog = static_cast<TDirLoadErrorDialog&>(Form);
    EXPECT_EQ(dialog.DirEdit->Text(), missing);
    EXPECT_EQ(dialog.OkBtn->Caption(), "&Retry");
    SaveShot(&dialog, "load-error-dialog");
    shot = true;
    dialog.CreateClick(nullptr);
    EXPECT_TRUE(dialog.Creating());
    EXPECT_FALSE(dialog.OkBtn->Enabled());
    // Pressed while the job is still under way, which the two checks above have just confirmed.
    dialog.CancelBtn->Click();
  });
  // The answer is registered before this line because the dialog comes from the loading itself,
  // once the right folder is found missing.
  auto* view = Open<TDirCompareView>({{dsLeft, "L"}, {dsRight, "R/new/deeper"}});
  ASSERT_NE(view, nullptr);
  TDirSession* session = view->GetSession();
  // The flag is needed beside the test for an open dialog: before the dialog appears there is none
  // either, and the wait would end too early.
  ASSERT_TRUE(DvTestWaitUntil([&] { return shot && !LoadErrorDialogOf(*view) && Loaded(view); }));
  Pump();
  EXPECT_EQ(session->GetSpecs(dsRight), missing);
  // The failed side keeps both its path and its error, and the next part builds on that by opening
  // the dialog again.
  EXPECT_TRUE(session->GetSpecError(dsRight));

  // Of several dropped folders the first is taken; Retry loads it.
  answers.Add("Folder Not Available", mrNone, [&](TCustomForm& Form) {
    auto& dialog = static_cast<TDirLoadErrorDialog&>(Form);
    Form.DoDropFiles(TPoint{10, 10}, {Folder.File("X"), Folder.File("Y")});
    EXPECT_EQ(dialog.DirEdit->Text(), Folder.File("X"));
    dialog.OkBtn->Click();
  });
  view->SessionLoadErrorDlgAsync();
  // The call above returns before the dialog is answered, so the wait covers the answer, the
  // closed dialog, the reload and the cleared error together.
  ASSERT_TRUE(DvTestWaitUntil([&] {
    return answers.Answers.empty() && !LoadErrorDialogOf(*view) && Loaded(view) && !session->GetSpecError(dsRight);
  }));
  EXPECT_EQ(session->GetSpecs(dsRight), Folder.File("X"));
  EXPECT_TRUE(Until([&] { return RowOf(session->Tree(), "x.txt", dsRight) != nullptr; }));

  // Create of a missing folder makes it with its parents and loads it.
  answers.Add("Folder Not Available", mrNone, [&](TCustomForm& Form) {
    auto& dialog = static_cast<TDirLoadErrorDialog&>(Form);
    dialog.DirEdit->SetText(missing);
    dialog.CreateClick(nullptr);
  });
  // The right side has just loaded without an error, so the test names the side the dialog is for.
  view->ErrorSide = dsRight;
  view->SessionLoadErrorDlgAsync();
  ASSERT_TRUE(DvTestWaitUntil([&] {
    return answers.Answers.empty() && std::filesystem::is_directory(missing) && Loaded(view) &&
           session->GetSpecs(dsRight) == missing && !session->GetSpecError(dsRight);
  }));
}

// ---------------------------------------------------------------------------
// Synchronising, comparing contents, merging

TEST_F(ViewDirOpsTest, EachSyncPresetLeavesWhatRsyncExpects)
{
  // rsync serves as the independent judge of the result; without it the test is skipped and does
  // not fail.
  if (std::system("command -v rsync > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsync is not installed";
  struct TCase {
    const char* Name;
    // A pointer to a member lets the table name the command; it is called on the view that the
    // loop opens for the case.
    void (TDirView::*Command)(void*);
    // The rsync runs that must have nothing left to do: (source, target,
    // mirror: with --delete; else an update, files newer on the target kept).
    std::vector<std::tuple<std::string, std::string, bool>> Clean;
  };
  const TCase cases[] = {
      {"update right", &TDirView::UpdateRightExecute, {{"L", "R", false}}},
      {"update left", &TDirView::UpdateLeftExecute, {{"R", "L", false}}},
      {"update both", &TDirView::UpdateBothExecute, {{"L", "R", false}, {"R", "L", false}}},
      {"mirror right", &TDirView::MirrorRightExecute, {{"L", "R", true}}},
      {"mirror left", &TDirView::MirrorLeftExecute, {{"R", "L", true}}},
  };
  // Every row, mirrors trash into the test's own trash, a newer file is
  // replaced after its question.
  MakeDir("home");
  const TScopedEnv home("HOME", Folder.File("home")), data("XDG_DATA_HOME", Folder.File("data"));
  // The sync must cover the whole tree. The selection is cleared before the command, so a sync
  // limited to it would have nothing to do.
  GetInstance<TOpSyncState>(*StateManager).SetBools(TOpSyncState::ipSelOnly, false);
  OpSetReplaceAnswerer([](TComponent*, const TOpReplaceQuestion&) { return dmbYes; });
  // Runs on leaving the test by any path, including the early return of a failed assertion, so the
  // answer does not reach later tests.
  const auto restore = VtOnScopeExit([] { OpSetReplaceAnswerer({}); });
  int pair = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A case works in folders of its own, p1 to p6, so the changes made by one cannot affect the
    // next.
    const std::string p = "p" + std::to_string(++pair) + "/";
    // Left newer, right newer, one only on each side, one the same.
    MakeFile(p + "L/lnew.txt", "left newer", 200);
    // For "update right", lnew.txt and sub/lonly.txt go to the right, while the newer rnew.txt and
    // the extra ronly.txt stay; rsync with --update has then nothing to send. For "mirror right",
    // rnew.txt is replaced by the older left file and ronly.txt goes, or the run with --delete
    // would list them.
    MakeFile(p + "R/lnew.txt", "old", 0);
    MakeFile(p + "L/rnew.txt", "old", 0);
    MakeFile(p + "R/rnew.txt", "right newer", 200);
    MakeFile(p + "L/sub/lonly.txt", "l");
    MakeFile(p + "R/ronly.txt", "r");
    MakeFile(p + "L/same.txt", "same");
    MakeFile(p + "R/same.txt", "same");
    auto* view = Open<TDirCompareView>({{dsLeft, p + "L"}, {dsRight, p + "R"}}, 1000, 420,
                                       [](TDirSessionData& D) { D.ExpandAll = true; });
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Until([view] { return Loaded(view); }));
    TDirTree& tree = view->GetSession()->Tree();
    ASSERT_TRUE(Until([&] { return tree.GetStatus(RowOf(tree, "lnew.txt")) != dcsUnknown; }));
    view->Tree->CmdSelect(tskClear);
    TDvSessionAnswers answers;
    answers.Add("", mrNone, [](TCustomForm& Form) {
      auto& dialog = static_cast<TOpSyncDialog&>(Form);
      // OK may still be disabled when the dialog opens, so the click waits until it can take
      // effect.
      ASSERT_TRUE(DvTestWaitUntil([&] { return dialog.OkBtn->Enabled(); }));
      dialog.OkBtn->Click();
    });
    ASSERT_TRUE(RunOp(view, [&] { (view->*c.Command)(nullptr); }));
    for (const auto& [source, target, mirror] : c.Clean) {
      const std::string rest = RsyncDryRun(p + source, p + target, mirror);
      EXPECT_EQ(rest, "") << source << " -> " << target;
    }
    view->GetForm()->Close();
    Pump();
  }
}

TEST_F(ViewDirOpsTest, CompareContentsOpensItsResultsWindowAndMergeWritesTheOutputFolder)
{
  // The texts of diff.txt, "left!" and "right", are both five characters long, so the size cannot
  // tell them apart and the contents have to be read.
  MakeFile("L/same.txt", "same");
  MakeFile("R/same.txt", "same");
  MakeFile("L/diff.txt", "left!");
  MakeFile("R/diff.txt", "right");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  Select(view, {{RowOf(tree, "same.txt"), TVtSides{dsLeft, dsRight}}, {RowOf(tree, "diff.txt"), TVtSides{dsLeft, dsRight}}});
  // The fixture has switched this question off. It is needed here because the option for the
  // results window is set in the dialog.
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCompare, true);
  {
    TDvSessionAnswers answers;
    answers.Add("Compare Contents", mrNone, [](TCustomForm& Form) {
      auto& dialog = static_cast<TOpCompareDialog&>(Form);
      dialog.ShowResultsDlgEdit->ClickChecked(true);
      dialog.OkBtn->Click();
    });
    ASSERT_TRUE(RunOp(view, [&] { view->CompareExecute(nullptr); }));
  }
  // The window may come after the operation has completed. It is tested for null first, since the
  // list can be asked for its count only once the window exists.
  ASSERT_TRUE(DvTestWaitUntil([&] { return view->ResultsDialog() && view->ResultsDialog()->Model().ItemCount() > 0; }));
  EXPECT_TRUE(view->ResultsDialog()->Visible());
  EXPECT_EQ(tree.GetStatus(RowOf(tree, "same.txt")), dcsSame);
  EXPECT_NE(tree.GetStatus(RowOf(tree, "diff.txt")), dcsSame);
  view->ResultsDialog()->Close();
  Pump();
  // Closing drops the window, which is why the test fetches it from the view each time and keeps
  // no pointer.
  EXPECT_EQ(view->ResultsDialog(), nullptr);

  // A folder merge into a separate output: the left change goes there.
  MakeFile("ML/take.txt", "changed on the left\n", 10);
  // The base and the right file are equal and the left one is changed and newer, so taking the
  // left is the natural merge of this file.
  MakeFile("MC/take.txt", "base\n", 0);
  MakeFile("MR/take.txt", "base\n", 0);
  MakeDir("MO");
  auto* merge = Open<TDirMergeView>({{dsLeft, "ML"}, {dsCenter, "MC"}, {dsRight, "MR"}, {dsOutput, "MO"}}, 1000, 420,
                                    [](TDirSessionData& D) { D.ExpandAll = true; });
  ASSERT_NE(merge, nullptr);
  ASSERT_TRUE(Until([merge] { return Loaded(merge); }));
  merge->GetSession()->SetMergeSide(msOutput);
  merge->GetSession()->Tree().Work().FullRefresh();
  ASSERT_TRUE(Until([merge] { return Loaded(merge); }));
  TDirTree& mtree = merge->GetSession()->Tree();
  ASSERT_TRUE(Until([&] { return RowOf(mtree, "take.txt") != nullptr; }));
  // The file is taken from the left (its contents are not compared here).
  mtree.SetMergeAction(RowOf(mtree, "take.txt"), dmaTakeLeft);
  mtree.SelectAll({vtsLeft, vtsRight, vtsCenter});
  // The selection was made on the tree directly, past the view's own handling, so the view has to
  // count it again before a command relies on the counts.
  merge->UpdateSelectionCounts();
  {
    TDvSessionAnswers answers;
    answers.Add("Merge", mrNone, [](TCustomForm& Form) {
      // The base class is enough for the cast, as just the OK button is used.
      auto& dialog = static_cast<TOpBaseDialog&>(Form);
      ASSERT_TRUE(DvTestWaitUntil([&] { return dialog.OkBtn->Enabled(); }));
      dialog.OkBtn->Click();
    });
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmMerge, true);
    ASSERT_TRUE(RunOp(merge, [&] { merge->MergeExecute(nullptr); }));
  }
  EXPECT_EQ(Read("MO/take.txt"), "changed on the left\n");
}

TEST_F(ViewDirOpsTest, ClosingTheTabWithAnOperationsDialogOpenEndsTheOperationFirst)
{
  MakeFile("L/a.txt", "a");
  MakeDir("R");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  TDirTree& tree = view->GetSession()->Tree();
  Select(view, {{RowOf(tree, "a.txt"), TVtSides{dsLeft}}});
  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, true);
  TDvSessionAnswers answers;
  bool shown = false;
  // The handler only notes that the dialog is shown and presses nothing, so the dialog stays open
  // while the tab is closed.
  answers.Add("Copy to Side", mrNone, [&](TCustomForm&) { shown = true; });
  view->CopyRightExecute(nullptr);
  ASSERT_TRUE(DvTestWaitUntil([&] { return shown; }));
  // An operation that is still asking in its dialog already counts as running and has its strip.
  // That is what makes closing the tab raise a question.
  EXPECT_EQ(view->RunningOps(), 1);
  EXPECT_EQ(view->ProgressFrames().size(), 1u);
  // Closing asks whether to cancel the operation: No keeps the tab.
  answers.Add("", mrNo);
  view->GetForm()->Close();
  ASSERT_TRUE(DvTestWaitUntil([&] { return answers.Answers.empty(); }));
  Pump();
  // The view pointer is used again below, so the test stops here if the window has gone after all.
  ASSERT_EQ(ViewForms().size(), 1u);
  EXPECT_EQ(view->RunningOps(), 1);
  // Yes: the operation and its dialog end before the session, the window
  // goes, nothing is copied.
  answers.Add("", mrYes);
  view->GetForm()->Close();
  // The view goes with its window, so what follows looks at the list of windows and the disk and
  // no longer at the view.
  ASSERT_TRUE(DvTestWaitUntil([] { return ViewForms().empty(); }));
  Pump();
  EXPECT_FALSE(Exists(Folder.File("R/a.txt")));
}

TEST_F(ViewDirOpsTest, ClosingTheTabWhileTheNewFolderPromptIsOpenMakesNothing)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/a.txt", "a");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  Select(view, {{RowOf(view->GetSession()->Tree(), "a.txt"), TVtSides{dsLeft}}});
  TDvSessionAnswers answers;
  bool shown = false;
  answers.Add("", mrNone, [&](TCustomForm& Form) {
    // A valid name is typed but OK is not pressed. If closing were taken for a yes, the folder
    // "made" would appear and fail the last check.
    static_cast<TOpNewFolderDialog&>(Form).NameEdit->ChangeText("made");
    shown = true;
  });
  view->NewFolderExecute(nullptr);
  ASSERT_TRUE(DvTestWaitUntil([&] { return shown; }));
  // The prompt goes with its owner; its late answer reads nothing of it.
  view->GetForm()->Close();
  ASSERT_TRUE(DvTestWaitUntil([] { return ViewForms().empty(); }));
  Pump();
  EXPECT_FALSE(Exists(Folder.File("L/made")));
}

// A window closed after an operation completed but before the view's
// deferred free of it ran: the operation and its dialog go before the
// session they read.
TEST_F(ViewDirOpsTest, AWindowClosedRightAfterAnOperationCompletedFreesItBeforeTheSession)
{
  MakeFile("L/a.txt", "a");
  MakeDir("R");
  auto* view = OpenLoaded();
  ASSERT_NE(view, nullptr);
  Select(view, {{RowOf(view->GetSession()->Tree(), "a.txt"), TVtSides{dsLeft}}});
  // RunOp is not used in this test, because its pumping would run the deferred free that must
  // still be pending when the window goes.
  const int before = view->OpCompletedCount();
  view->CopyRightExecute(nullptr);
  // Only the main thread's calls run: the completion arrives, the view's
  // deferred free (a queued Qt call) does not.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (view->OpCompletedCount() == before && std::chrono::steady_clock::now() < end) VtProcessOneMainThreadCall(5);
  // The loop above also ends after ten seconds, so this tells a completion from a timeout before
  // the window is deleted.
  ASSERT_GT(view->OpCompletedCount(), before);
  EXPECT_EQ(Read("R/a.txt"), "a");
  // Deleting the window directly runs no events in between, so the queued free is still
  // outstanding. The Pump that follows delivers what is left, which must not touch the objects
  // already gone.
  delete view->GetForm();
  Pump();
  EXPECT_TRUE(ViewForms().empty());
}
