#include "OpRename.h"

#include "DirLoadTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "TestFiles.h"
#include "VtClasses.h"
#include "VtMapTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Records the row of every job made.
class TRecordingRename : public TOpRename {
public:
  using TOpRename::TOpRename;
  std::vector<std::string> Made;

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    TOpRename::JobCreated(Node, Job);
    Made.push_back(DirTestRelPath(Tree(), Node));
  }
};

// Set when a dialog's run completed.
struct TRunDone {
  bool Value = false;
  void Done(void* /*Sender*/) { Value = true; }
};

}  // namespace

// The masks' examples, names with several dots, letters beyond ASCII
// (compared without case where "*" looks for its literal), characters
// beyond 16 bits and bytes outside UTF-8, which "?" and "*" copy as they
// are.
TEST(OpRenameMasks, DosRename)
{
  struct TCase {
    const char* Name;
    const char* Mask;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {"report.txt", "*.bak", "report.bak"},
           {"a.b.c", "*.x", "a.b.x"},
           {"readme", "*.txt", "readme.txt"},
           {"abc.txt", "?x*", "axc.txt"},
           {"file.txt", "???.*", "fil.txt"},
           {"abcdef.txt", "a*e.doc", "abcde.doc"},
           {"anything", "new.", "new"},
           {"anything", "plain", "plain"},
           {"archive.tar.gz", "?????.*", "archi.tar.gz"},
           {"archive.tar.gz", "*.*.zip", "archive.tar.gz.zip"},
           {"a.b.c.d", "*.*", "a.b.c.d"},
           {"x.txt", "?.txt", "x.txt"},
           {"straÜe.txt", "*ü.bak", "straü.bak"},
           {"Ärger.txt", "?x*", "Äxger.txt"},
           {"😀ab.txt", "?x*", "😀xb.txt"},
           {"\xE9t\xE9.txt", "?*.md", "\xE9t\xE9.md"},
           {"caf\xE9.txt", "*.bak", "caf\xE9.bak"},
           {"\xFF\xFE", "?x*", "\xFFx"},
       }) {
    SCOPED_TRACE(std::string(c.Name) + " with " + c.Mask);
    EXPECT_EQ(OpApplyDosRename(c.Name, c.Mask), c.Expected);
  }
}

// The proposed mask over groups of selected names.
TEST(OpRenameMasks, DosMaskOfNames)
{
  struct TCase {
    std::vector<std::string> Names;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {{"report1.txt", "report2.txt"}, "report?.txt"},
           {{"abc.txt", "abcdef.doc"}, "abc*.???"},
           {{"img001.png", "img002.png", "img010.png"}, "img0??.png"},
           {{"a.txt", "b"}, "?.txt"},
           {{"x.txt", "y.txt"}, "?.txt"},
           {{"only.one"}, "only.one"},
           {{"Ärger.txt", "ärger.txt"}, "Ärger.txt"},
           {{"ab", "abcd", "a"}, "a*"},
           {{}, ""},
       }) {
    SCOPED_TRACE(c.Expected);
    EXPECT_EQ(OpDosMaskOf(c.Names), c.Expected);
  }
  EXPECT_EQ(OpAccumMask("abc*", "abcdef"), "abc*");
  EXPECT_EQ(OpAccumMask("a?c", "xbc"), "??c");
}

class OpRename : public TDirLoadTest {
protected:
  OpRename()
  {
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
    DvSetSettingsDir(Folder.File("settings"));
    PrefsManager = std::make_unique<TPrefsManager>();
    StateManager = std::make_unique<TStateManager>();
  }
  ~OpRename() override
  {
    Session.reset();
    StateManager.reset();
    PrefsManager.reset();
    DvSetSettingsDir({});
  }
  void Select(const std::vector<std::string>& Rows, TVtSides Sides = TVtSides{vtsLeft})
  {
    for (const std::string& path : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, Sides);
    }
  }
  std::unique_ptr<TRecordingRename> MakeRename(const std::string& NewMask, TDirSides Sides = {dsLeft})
  {
    auto op = std::make_unique<TRecordingRename>(&LogOwner, *Session);
    op->SetPermittedSides(Sides);
    op->NewMask = NewMask;
    return op;
  }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }
  bool Logged(const std::string& Text) const
  {
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Messages(i).find(Text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> Names(const std::string& Rel) const { return TestFolderNames(Folder.File(Rel)); }
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Rel)); }
};

// Expression renames: "^" and "$" put the template in front or behind
// literally, matching ignores case, only the first match is replaced,
// groups by number and by name are filled in, no match keeps the name (and
// the item is skipped).
TEST_F(OpRename, RegExpRenames)
{
  MakeDir("L");
  Load<TDirCompareSession>({{"L", ""}});
  struct TCase {
    const char* Old;
    const char* New;
    const char* Name;
    const char* Expected;
  };
  for (const TCase& c : std::vector<TCase>{
           {"^", "old_$1", "a.txt", "old_$1a.txt"},
           {"$", "_\\1", "a.txt", "a.txt_\\1"},
           {"TXT", "md", "a.txt", "a.md"},
           {"a", "b", "banana", "bbnana"},
           {"(\\w+)\\.(\\w+)", "$2.$1", "name.ext", "ext.name"},
           {"(?<n>x)", "${n}${n}", "axb", "axxb"},
           {"(b)(c)", "\\2\\1", "abcd", "acbd"},
           {"\\.bak$", "", "f.txt.bak", "f.txt"},
           {"zzz", "y", "a.txt", "a.txt"},
       }) {
    SCOPED_TRACE(c.Old);
    auto op = MakeRename(c.New);
    op->IsRegExp = true;
    op->OldMask = c.Old;
    EXPECT_EQ(op->ApplyRegExpRename(c.Name), c.Expected);
  }
}

// On files: an invalid expression fails every item with its error and
// nothing is renamed; a valid one renames.
TEST_F(OpRename, InvalidExpressionFailsEveryItem)
{
  MakeFile("L/a.txt", "a");
  MakeFile("L/b.txt", "b");
  Load<TDirCompareSession>({{"L", ""}});
  Select({"a.txt", "b.txt"});
  auto op = MakeRename("x");
  op->IsRegExp = true;
  op->OldMask = "(a";
  op->Run(true);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to rename 2 items.")));
  EXPECT_TRUE(Logged("missing closing parenthesis"));
  EXPECT_THAT(Names("L"), ElementsAre("a.txt", "b.txt"));
  EXPECT_TRUE(op->Made.empty());

  Log->Clear();
  ASSERT_TRUE(WaitIdle());
  Select({"a.txt", "b.txt"});
  auto good = MakeRename("$1.md");
  good->IsRegExp = true;
  good->OldMask = "^(.)\\.txt$";
  good->Run(true);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully renamed 2 items.")));
  EXPECT_THAT(Names("L"), ElementsAre("a.md", "b.md"));
}

// The dialog proposes "?.txt" for x.txt and y.txt; accepted unchanged it
// renames nothing and both items count as skipped.
TEST_F(OpRename, ProposedMaskThatFitsEveryNameSkipsAll)
{
  MakeFile("L/x.txt", "x");
  MakeFile("L/y.txt", "y");
  Load<TDirCompareSession>({{"L", ""}});
  Select({"x.txt", "y.txt"});
  TOpRenameDialogModel dialog(*Session, {}, &LogOwner);
  TRunDone done;
  dialog.OnRunCompleted = VtMethod<&TRunDone::Done>(&done);
  ASSERT_TRUE(dialog.Run());
  EXPECT_TRUE(dialog.IsDOSEdit().Checked);
  EXPECT_TRUE(dialog.IsDOSEdit().Enabled);
  EXPECT_EQ(dialog.NewMaskEdit().Text, "?.txt");
  EXPECT_TRUE(dialog.OkBtn().Enabled);
  ASSERT_TRUE(dialog.Close(true));
  ASSERT_TRUE(RunUntil([&] { return done.Value; }));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("2 items skipped.")));
  EXPECT_THAT(Names("L"), ElementsAre("x.txt", "y.txt"));
}

// A selected folder and a selected file inside it: only the folder is
// renamed, the file moves with it.
TEST_F(OpRename, SelectedFolderTakesItsSelectedChild)
{
  MakeFile("L/d/f", "f");
  Load<TDirCompareSession>({{"L", ""}});
  Tree().Expand(Find("d"), -1);
  ASSERT_TRUE(WaitIdle());
  Select({"d", "d/f"});
  auto op = MakeRename("*x");
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("d"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully renamed 1 items.")));
  EXPECT_THAT(Names("L"), ElementsAre("dx"));
  EXPECT_THAT(Names("L/dx"), ElementsAre("f"));
}

// A folder compared with itself: a row selected on both sides holds one
// entry, renamed once.
TEST_F(OpRename, OneEntryOnBothSidesIsRenamedOnce)
{
  MakeFile("L/a.txt", "a");
  Load<TDirCompareSession>({{"L", "L"}});
  PVtNode row = Find("a.txt");
  ASSERT_EQ(Tree().GetEntry(row, dsLeft), Tree().GetEntry(row, dsRight));
  Tree().SetSelected(row, TVtSides{vtsLeft, vtsRight});
  auto op = MakeRename("*.md", {dsLeft, dsRight});
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("a.txt"));
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully renamed 1 items.")));
  EXPECT_THAT(Names("L"), ElementsAre("a.md"));
}

// Two names mapped to one: one rename succeeds, the other fails, and
// nothing is overwritten.
TEST_F(OpRename, TwoNamesMappedToOneNeverOverwrite)
{
  MakeFile("L/a.txt", "a");
  MakeFile("L/b.txt", "b");
  Load<TDirCompareSession>({{"L", ""}});
  Select({"a.txt", "b.txt"});
  auto op = MakeRename("c.txt");
  op->Run(true);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully renamed 1 items.  Failed to rename 1 items.")));
  const std::vector<std::string> names = Names("L");
  ASSERT_EQ(names.size(), 2U);
  EXPECT_EQ(names[1], "c.txt");
  EXPECT_TRUE(names[0] == "a.txt" || names[0] == "b.txt");
  EXPECT_EQ(Read("L/" + names[0]) + Read("L/c.txt"), names[0] == "a.txt" ? "ab" : "ba");
}

// New names that are no names ("a/b", "..", "." and empty) fail their item
// before any rename job is made, naming the name; the file stays.
TEST_F(OpRename, InvalidNewNamesFailBeforeAnyRename)
{
  struct TCase {
    bool RegExp;
    const char* Old;
    std::string New;
    const char* Shown;
  };
  for (const TCase& c : std::vector<TCase>{{false, "", "a/b", "\"a/b\""},
                                           {true, ".+", "..", "\"..\""},
                                           {false, "", "..", "\".\""},
                                           {true, ".+", "", "\"\""},
                                           {false, "", std::string("a\0b", 3), "a\\0b"}}) {
    SCOPED_TRACE(c.New);
    Session.reset();
    Log->Clear();
    std::filesystem::remove_all(Folder.File("L"));
    MakeFile("L/f", "f");
    Load<TDirCompareSession>({{"L", ""}});
    Select({"f"});
    auto op = MakeRename(c.New);
    op->IsRegExp = c.RegExp;
    op->OldMask = c.Old;
    op->Run(true);
    EXPECT_TRUE(op->Made.empty());
    EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Failed to rename 1 items.")));
    EXPECT_TRUE(Logged(c.Shown));
    EXPECT_THAT(Names("L"), ElementsAre("f"));
  }
}

// The in-place edit renames its one entry, whatever is selected.
TEST_F(OpRename, OneEntryRenamesWithoutTheSelection)
{
  MakeFile("L/a", "a");
  MakeFile("L/b", "b");
  Load<TDirCompareSession>({{"L", ""}});
  Select({"b"});
  TOpRename op(&LogOwner, *Session, Tree().GetEntry(Find("a"), dsLeft));
  op.SetPermittedSides({dsLeft});
  op.NewMask = "renamed";
  op.Run(true);
  EXPECT_THAT(Names("L"), ElementsAre("b", "renamed"));
}

// The dialog: one selected file shows the DOS mode with both buttons
// disabled and its own name; with several names the remembered expression
// mode comes back with its pair, an empty expression disables OK while an
// empty replacement does not, and running saves the pair. A DOS run keeps
// the remembered pair.
TEST_F(OpRename, DialogModesAndRememberedExpressions)
{
  MakeFile("L/one.txt", "1");
  MakeFile("L/two.txt", "2");
  Load<TDirCompareSession>({{"L", ""}});
  Select({"one.txt"});
  {
    TOpRenameDialogModel dialog(*Session, {}, &LogOwner);
    ASSERT_TRUE(dialog.Run());
    EXPECT_TRUE(dialog.IsDOSEdit().Checked);
    EXPECT_FALSE(dialog.IsDOSEdit().Enabled);
    EXPECT_FALSE(dialog.IsRegExpEdit().Enabled);
    EXPECT_FALSE(dialog.OldMaskEdit().Enabled);
    EXPECT_EQ(dialog.NewMaskEdit().Text, "one.txt");
    dialog.SetNewMask("");
    EXPECT_FALSE(dialog.OkBtn().Enabled);
  }
  TOpRenameState& state = TOpRenameDialogModel::State();
  state.SetIsRegExp(true);
  state.SetRegExpOld("o");
  state.SetRegExpNew("0");
  Select({"one.txt", "two.txt"});
  TRunDone done;
  {
    TOpRenameDialogModel dialog(*Session, {}, &LogOwner);
    dialog.OnRunCompleted = VtMethod<&TRunDone::Done>(&done);
    ASSERT_TRUE(dialog.Run());
    EXPECT_TRUE(dialog.IsRegExpEdit().Checked);
    EXPECT_TRUE(dialog.OldMaskLblEnabled());
    EXPECT_EQ(dialog.OldMaskEdit().Text, "o");
    EXPECT_EQ(dialog.NewMaskEdit().Text, "0");
    dialog.SetOldMask("");
    EXPECT_FALSE(dialog.OkBtn().Enabled);
    dialog.SetOldMask("T");
    dialog.SetNewMask("");
    EXPECT_TRUE(dialog.OkBtn().Enabled);
    dialog.IsRegExpClick(false);
    EXPECT_EQ(dialog.NewMaskEdit().Text, "???.txt");
    EXPECT_EQ(dialog.OldMaskEdit().Text, "");
    EXPECT_FALSE(dialog.OldMaskEdit().Enabled);
    dialog.IsRegExpClick(true);
    EXPECT_EQ(dialog.OldMaskEdit().Text, "o");
    dialog.SetOldMask("^(t)");
    dialog.SetNewMask("T");
    ASSERT_TRUE(dialog.Close(true));
    ASSERT_TRUE(RunUntil([&] { return done.Value; }));
  }
  EXPECT_THAT(Names("L"), ElementsAre("Two.txt", "one.txt"));
  EXPECT_EQ(state.RegExpOld(), "^(t)");
  EXPECT_EQ(state.RegExpNew(), "T");
  ASSERT_TRUE(WaitIdle());

  state.SetIsRegExp(false);
  Select({"one.txt", "Two.txt"});
  done.Value = false;
  {
    TOpRenameDialogModel dialog(*Session, {}, &LogOwner);
    dialog.OnRunCompleted = VtMethod<&TRunDone::Done>(&done);
    ASSERT_TRUE(dialog.Run());
    EXPECT_TRUE(dialog.IsDOSEdit().Checked);
    dialog.SetNewMask("*.md");
    ASSERT_TRUE(dialog.Close(true));
    ASSERT_TRUE(RunUntil([&] { return done.Value; }));
  }
  EXPECT_THAT(Names("L"), ElementsAre("Two.md", "one.md"));
  EXPECT_FALSE(state.IsRegExp());
  EXPECT_EQ(state.RegExpOld(), "^(t)");
}

// A preset name runs at once, without the dialog.
TEST_F(OpRename, PresetNameRunsWithoutTheDialog)
{
  MakeFile("L/a", "a");
  Load<TDirCompareSession>({{"L", ""}});
  Select({"a"});
  TRunDone done;
  TOpRenameDialogModel dialog(*Session, "b", &LogOwner);
  dialog.OnRunCompleted = VtMethod<&TRunDone::Done>(&done);
  EXPECT_FALSE(dialog.Run());
  ASSERT_TRUE(RunUntil([&] { return done.Value; }));
  EXPECT_THAT(Names("L"), ElementsAre("b"));
}

// The proposed mask follows the checked sides.
TEST_F(OpRename, ProposedMaskFollowsTheSides)
{
  MakeFile("L/a.txt", "a");
  MakeFile("R/b.txt", "b");
  Load<TDirCompareSession>({{"L", "R"}});
  Tree().SetSelected(Find("a.txt"), TVtSides{vtsLeft});
  Tree().SetSelected(Find("b.txt"), TVtSides{vtsRight});
  TOpRenameDialogModel dialog(*Session, {}, &LogOwner);
  ASSERT_TRUE(dialog.Run());
  EXPECT_TRUE(dialog.IsDOSEdit().Enabled);
  EXPECT_EQ(dialog.NewMaskEdit().Text, "?.txt");
  dialog.SideEditClick(dsRight);
  EXPECT_EQ(dialog.NewMaskEdit().Text, "a.txt");
  dialog.SideEditClick(dsLeft);
  EXPECT_EQ(dialog.NewMaskEdit().Text, "");
  EXPECT_FALSE(dialog.OkBtn().Enabled);
}
