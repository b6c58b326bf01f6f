#include "OpCopyTo.h"

#include "DirLoadTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "TestFiles.h"
#include "Vfs/VfsArchiveTestSupport.h"
#include "VfsArchiveZip.h"
#include "VfsCopyJobs.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Records the kind of every job made.
template <typename T>
class TCopyToRecordingOp : public T {
public:
  using T::T;
  std::vector<std::string> Made;  // "copy <row>", "move <row>", "rmdir <row>"

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    T::JobCreated(Node, Job);
    const std::string row = DirTestRelPath(this->Tree(), Node);
    if (dynamic_cast<TVfsMoveToJob*>(Job))
      Made.push_back("move " + row);
    else if (dynamic_cast<TVfsCopyToJob*>(Job))
      Made.push_back("copy " + row);
    else if (dynamic_cast<TVfsRemoveDirJob*>(Job))
      Made.push_back("rmdir " + row);
    else
      Made.push_back("other " + row);
  }
};

// Zip archives are folders for the test's life.
struct TZipKinds {
  std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
  ~TZipKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
};

}  // namespace

class OpCopyTo : public TDirLoadTest {
protected:
  OpCopyTo()
  {
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
    PrefsManager = std::make_unique<TPrefsManager>();
  }
  ~OpCopyTo() override
  {
    OpSetReplaceAnswerer({});
    Session.reset();
    PrefsManager.reset();
  }
  void Select(const std::vector<std::string>& Rows, TVtSides Sides = TVtSides{vtsLeft})
  {
    for (const std::string& path : Rows) {
      // The folders on its way are expanded, which loads them.
      for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        PVtNode folder = Find(path.substr(0, slash));
        ASSERT_NE(folder, nullptr) << path.substr(0, slash);
        Tree().SetExpanded(folder, true);
        ASSERT_TRUE(WaitIdle());
      }
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, Sides);
    }
  }
  template <typename T = TOpCopyTo>
  std::unique_ptr<TCopyToRecordingOp<T>> Make(const std::string& Destination,
                                              TOpCopyToStructure Structure = ctKeepRelative)
  {
    auto op = std::make_unique<TCopyToRecordingOp<T>>(&LogOwner, *Session);
    op->SetDestination(Destination);
    op->SetDirStructure(Structure);
    op->SetPermittedSides({dsLeft});
    return op;
  }
  // Answers every replace question with Answer, recording the questions.
  void AnswerReplace(TDvMsgDlgBtn Answer)
  {
    OpSetReplaceAnswerer([this, Answer](TComponent*, const TOpReplaceQuestion& Question) {
      ReplaceAsked.push_back(Question.Question);
      return Answer;
    });
  }
  std::string Read(const std::string& Rel) const { return ReadTestFile(Folder.File(Rel)); }
  bool Exists(const std::string& Rel) const
  {
    std::error_code error;
    return std::filesystem::symlink_status(Folder.File(Rel), error).type() != std::filesystem::file_type::not_found;
  }
  // Every file below Rel, as paths relative to it, sorted.
  std::vector<std::string> Files(const std::string& Rel) const
  {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& item : std::filesystem::recursive_directory_iterator(Folder.File(Rel), error))
      if (item.is_regular_file()) files.push_back(item.path().lexically_relative(Folder.File(Rel)).string());
    std::sort(files.begin(), files.end());
    return files;
  }
  std::vector<std::string> LogTexts(TDvLogMessageType Type) const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == Type) texts.push_back(Log->Messages(i));
    return texts;
  }
  // Runs a tool in the test folder: its output, once it exited 0.
  std::string Tool(const std::vector<std::string>& Argv) const
  {
    const auto [code, out] = VfsArcTestRunTool(Folder.Path(), Argv);
    EXPECT_EQ(code, 0) << Argv[0] << ": " << out;
    return out;
  }
  std::vector<std::string> ReplaceAsked;
};

// Each structure puts a/b/x.txt and a/c/y.txt (or the folder a/b) where it
// says, into a destination that does not exist yet; a move leaves nothing
// of what it moved, and its emptied source folders go.
TEST_F(OpCopyTo, StructuresAsATable)
{
  struct TCase {
    bool Move;
    TOpCopyToStructure Structure;
    std::vector<std::string> Selection;
    std::vector<std::string> Landed;
  };
  const std::vector<TCase> cases{
      {false, ctKeepRelative, {"a/b/x.txt", "a/c/y.txt"}, {"b/x.txt", "c/y.txt"}},
      {false, ctKeepBase, {"a/b/x.txt", "a/c/y.txt"}, {"a/b/x.txt", "a/c/y.txt"}},
      {false, ctFlatten, {"a/b/x.txt", "a/c/y.txt"}, {"x.txt", "y.txt"}},
      {false, ctFlatten, {"a/b"}, {"b/x.txt", "b/z.txt"}},
      {false, ctKeepRelative, {"a/b/x.txt"}, {"x.txt"}},
      {true, ctKeepRelative, {"a/b/x.txt", "a/c/y.txt"}, {"b/x.txt", "c/y.txt"}},
      {true, ctKeepBase, {"a/b", "a/c/y.txt"}, {"a/b/x.txt", "a/b/z.txt", "a/c/y.txt"}},
      {true, ctFlatten, {"a/b/x.txt", "a/c/y.txt"}, {"x.txt", "y.txt"}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const std::string left = "L" + std::to_string(n), dest = "D" + std::to_string(n) + "/new";
    ++n;
    MakeFile(left + "/a/b/x.txt", "x");
    MakeFile(left + "/a/b/z.txt", "z");
    MakeFile(left + "/a/c/y.txt", "y");
    MakeDir("R" + left);
    Load<TDirCompareSession>({{left, "R" + left}});
    Select(c.Selection);
    if (c.Move) {
      auto op = Make<TOpMoveTo>(Folder.File(dest), c.Structure);
      op->Run(true);
      for (const std::string& row : c.Selection) EXPECT_FALSE(Exists(left + "/" + row)) << row;
    } else {
      auto op = Make(Folder.File(dest), c.Structure);
      op->Run(true);
      for (const std::string& row : c.Selection) EXPECT_TRUE(Exists(left + "/" + row)) << row;
    }
    EXPECT_EQ(Files(dest), c.Landed);
    EXPECT_THAT(LogTexts(lmtWarning), IsEmpty());
    Log->Clear();
    Session.reset();
  }
}

// Two same-named files flattened: the second asks; Yes replaces the first
// copy (its job is cancelled and not counted), No skips the second. Moved
// into a folder still to be made, the same holds: neither file is ever
// overwritten, and the one not moved stays where it was.
TEST_F(OpCopyTo, FlattenedNamesakesAreAsked)
{
  struct TCase {
    bool Move;
    TDvMsgDlgBtn Answer;
    std::string Landed;
    std::string Summary;
  };
  const std::vector<TCase> cases{
      {false, dmbYes, "q", "Successfully copied 1 items."},
      {false, dmbNo, "p", "Successfully copied 1 items.  1 items skipped."},
      {true, dmbYes, "q", "Successfully moved 1 items."},
      {true, dmbNo, "p", "Successfully moved 1 items.  1 items skipped."},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    const std::string left = "L" + std::to_string(n), dest = "D" + std::to_string(n);
    ++n;
    MakeFile(left + "/p/x.txt", "p");
    MakeFile(left + "/q/x.txt", "q");
    MakeDir("R" + left);
    Load<TDirCompareSession>({{left, "R" + left}});
    Select({"p/x.txt", "q/x.txt"});
    ReplaceAsked.clear();
    AnswerReplace(c.Answer);
    Log->Clear();
    if (c.Move)
      Make<TOpMoveTo>(Folder.File(dest), ctFlatten)->Run(true);
    else
      Make(Folder.File(dest), ctFlatten)->Run(true);
    EXPECT_THAT(ReplaceAsked, ElementsAre("The selection already contains a file named \"x.txt\"."));
    EXPECT_EQ(Read(dest + "/x.txt"), c.Landed);
    EXPECT_THAT(Files(dest), ElementsAre("x.txt"));
    if (c.Move) {
      // The file that did not land is still at its source.
      EXPECT_EQ(Exists(left + "/p/x.txt"), c.Landed != "p");
      EXPECT_EQ(Exists(left + "/q/x.txt"), c.Landed != "q");
    }
    EXPECT_THAT(LogTexts(lmtOpSummary), ElementsAre(HasSubstr(c.Summary)));
    Session.reset();
  }
}

// A file the destination holds already asks its own question; No keeps it.
// Rows selected on both sides take one source side for all rows.
TEST_F(OpCopyTo, ExistingTargetIsAskedAndBothSidesTakeOneSource)
{
  MakeFile("L/f", "left");
  MakeFile("R/f", "right");
  MakeFile("D/f", "kept");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"f"}, TVtSides{vtsLeft, vtsRight});
  AnswerReplace(dmbNo);
  auto op = Make(Folder.File("D"));
  op->Acquire();
  EXPECT_EQ(op->SelectionStyle(), selSingleSource);
  op->Run(true);
  EXPECT_THAT(ReplaceAsked, ElementsAre("The target folder already contains a file named \"f\"."));
  EXPECT_EQ(Read("D/f"), "kept");
  EXPECT_EQ(op->SkippedCount(), 1);
}

// Within one volume a folder new on the destination moves with one job;
// into a zip archive it is made there, its files moved one by one and the
// emptied source folders removed.
TEST_F(OpCopyTo, MoveOneJobOnOneVolumePiecewiseIntoAnArchive)
{
  const TZipKinds kinds;
  MakeFile("L/dir/a", "a");
  MakeFile("L/dir/sub/b", "b");
  MakeFile("keep", "kept");
  MakeDir("R");
  MakeDir("D");
  Tool({"zip", "-q", "Z.zip", "keep"});
  Load<TDirCompareSession>({{"L", "R"}});
  const std::int64_t inode = VtGetFileInode(Folder.File("L/dir/sub/b"));
  Select({"dir"});
  auto op = Make<TOpMoveTo>(Folder.File("D"));
  op->Run(true);
  EXPECT_THAT(op->Made, ElementsAre("move dir"));
  EXPECT_EQ(VtGetFileInode(Folder.File("D/dir/sub/b")), inode);
  EXPECT_FALSE(Exists("L/dir"));
  op.reset();  // an operation never outlives its session
  Session.reset();

  MakeFile("L2/dir/a", "a");
  MakeFile("L2/dir/sub/b", "b");
  MakeDir("R2");
  Load<TDirCompareSession>({{"L2", "R2"}});
  Select({"dir"});
  Log->Clear();
  auto zip = Make<TOpMoveTo>(Folder.File("Z.zip"));
  zip->Run(true);
  EXPECT_THAT(zip->Made, ElementsAre("move dir/sub/b", "rmdir dir/sub", "move dir/a", "rmdir dir"));
  EXPECT_FALSE(Exists("L2/dir"));
  std::vector<std::string> listing = SplitString(Tool({"unzip", "-Z1", "Z.zip"}), "\n");
  std::sort(listing.begin(), listing.end());
  EXPECT_THAT(listing, ElementsAre("dir/", "dir/a", "dir/sub/", "dir/sub/b", "keep"));
  EXPECT_EQ(Tool({"unzip", "-p", "Z.zip", "dir/sub/b"}), "b");
}

// A folder holding an item hidden by the filters is made on the destination
// and emptied of its visible items only: it and the hidden item stay.
TEST_F(OpCopyTo, MoveLeavesAHiddenItemAndItsFolders)
{
  MakeFile("L/dir/a.txt", "a");
  MakeFile("L/dir/deep/b.txt", "b");
  MakeFile("L/dir/deep/h.log", "hidden");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.SetNameFilter("*.txt"); });
  Select({"dir"});
  Make<TOpMoveTo>(Folder.File("D"))->Run(true);
  EXPECT_THAT(Files("L"), ElementsAre("dir/deep/h.log"));
  EXPECT_THAT(Files("D"), ElementsAre("dir/a.txt", "dir/deep/b.txt"));
}

// A destination that is a selected folder, or lies inside one, is refused
// with a message before any job: nothing is written or moved.
TEST_F(OpCopyTo, DestinationInsideTheSelectionIsRefused)
{
  MakeFile("L/a/f", "f");
  MakeFile("L/b", "b");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  for (const bool move : {false, true})
    for (const std::string dest : {"L/a", "L/a/sub/deeper"}) {
      SCOPED_TRACE(dest + (move ? " move" : " copy"));
      Select({"a", "b"});
      TDvTestAnswers answers;
      answers.Answers = {dmbOK};
      if (move)
        Make<TOpMoveTo>(Folder.File(dest))->Run(true);
      else
        Make(Folder.File(dest))->Run(true);
      EXPECT_THAT(answers.Texts(), ElementsAre("The destination folder " + Folder.File(dest) +
                                               " lies inside the selected folder " + Folder.File("L/a") + "."));
      EXPECT_THAT(Files("L"), ElementsAre("a/f", "b"));
    }
}

// A typed destination has its variables expanded; a script's was expanded
// by the script, so a "$" left in it is part of the name.
TEST_F(OpCopyTo, OnlyATypedDestinationIsExpanded)
{
  ::setenv("DV_OPCOPYTO_DEST", "expanded", 1);
  const auto unset = VtOnScopeExit([] { ::unsetenv("DV_OPCOPYTO_DEST"); });
  MakeFile("L/f", "f");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  for (const bool script : {false, true}) {
    Select({"f"});
    auto op = Make(Folder.File("$DV_OPCOPYTO_DEST"));
    op->SetDestination(Folder.File("$DV_OPCOPYTO_DEST"), script);
    op->Run(true);
  }
  EXPECT_EQ(Read("expanded/f"), "f");
  EXPECT_EQ(Read("$DV_OPCOPYTO_DEST/f"), "f");
}

// A destination folder whose listing cannot be read (an archive that is no
// archive) is warned about once, and every row meant for it counts as
// failed, however many rows there are.
TEST_F(OpCopyTo, UnusableDestinationFolderFailsItsRows)
{
  const TZipKinds kinds;
  MakeFile("L/f", "f");
  MakeFile("L/g", "g");
  MakeFile("bad.zip", "this is no zip archive");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"f", "g"});
  auto op = Make(Folder.File("bad.zip"));
  op->Run(true);
  const std::vector<std::string> warnings = LogTexts(lmtWarning);
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [this](const std::string& Text) {
                            return Text.starts_with("Reading folder contents for " + Folder.File("bad.zip") +
                                                    " failed: ") &&
                                   Text.find("not appear to be a valid zip archive") != std::string::npos;
                          }),
            1)
      << testing::PrintToString(warnings);
  EXPECT_THAT(LogTexts(lmtOpSummary), ElementsAre(HasSubstr("Failed to copy 2 items.")));
  EXPECT_EQ(Read("bad.zip"), "this is no zip archive");

  // A destination that names a file, or lies below one, is no folder at
  // all: warned about, its rows failed, the file untouched.
  MakeFile("plain", "p");
  for (const std::string dest : {"plain", "plain/below"}) {
    SCOPED_TRACE(dest);
    Log->Clear();
    Select({"f", "g"});
    Make(Folder.File(dest))->Run(true);
    EXPECT_THAT(LogTexts(lmtWarning), Contains(HasSubstr("Target folder " + Folder.File(dest) + " cannot be used: ")));
    EXPECT_THAT(LogTexts(lmtOpSummary), ElementsAre(HasSubstr("Failed to copy 2 items.")));
    EXPECT_EQ(Read("plain"), "p");
  }
}

// The copy-to-folder dialog proposes the selection's common ancestor on the
// left, then on the right, above the recently used destinations and shows
// the first of those; the structure panel shows only for rows below the
// top level; OK needs a destination, and a missing one is created only
// after Yes to the question; the choices are stored.
TEST_F(OpCopyTo, DialogModel)
{
  MakeDir("settings");
  DvSetSettingsDir(Folder.File("settings"));
  ASSERT_EQ(PrefsManager->LoadGlobal(), "");
  StateManager = std::make_unique<TStateManager>();
  ASSERT_EQ(StateManager->LoadGlobal(), "");
  const auto reset = VtOnScopeExit([] {
    StateManager.reset();
    DvSetSettingsDir({});
  });
  TOpCopyToState& state = GetInstance<TOpCopyToState>(*StateManager);
  state.MRUDestination().Add("/recent/two");
  state.MRUDestination().Add("/recent/one");
  state.SetDirStructure(ctFlatten);
  MakeFile("L/a/b/x.txt", "x");
  MakeFile("L/top", "t");
  MakeFile("R/a/c/y.txt", "y");
  Load<TDirCompareSession>({{"L", "R"}});

  Select({"top"});
  {
    TOpCopyToDialogModel model(*Session, &LogOwner);
    ASSERT_TRUE(model.Run());
    EXPECT_THAT(model.DirItems(), ElementsAre(Folder.File("L"), "/recent/one", "/recent/two"));
    EXPECT_EQ(model.DirItemIndex(), 1);
    EXPECT_FALSE(model.DirStructurePanelVisible());
    EXPECT_EQ(model.DirStructure(), ctFlatten);
    EXPECT_EQ(model.Caption(), "Copy to Folder");
    model.Close(false);
  }
  Tree().SetSelected(Find("top"), {});
  Select({"a/b/x.txt"});
  Select({"a/c/y.txt"}, TVtSides{vtsRight});
  int completions = 0;
  TOpCopyToDialogModel model(*Session, &LogOwner);
  model.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &completions};
  ASSERT_TRUE(model.Run());
  EXPECT_THAT(model.DirItems(),
              ElementsAre(Folder.File("L/a"), Folder.File("R/a"), "/recent/one", "/recent/two"));
  EXPECT_EQ(model.DirItemIndex(), 2);
  EXPECT_EQ(model.DirText(), "/recent/one");
  EXPECT_TRUE(model.DirStructurePanelVisible());
  EXPECT_TRUE(model.SideEdit(dsLeft).Checked);
  EXPECT_TRUE(model.SideEdit(dsRight).Checked);
  model.DirEditChange("");
  EXPECT_FALSE(model.OkBtn().Enabled);
  model.DirEditChange(Folder.File("D"));
  EXPECT_TRUE(model.OkBtn().Enabled);
  model.DirStructureClick(ctKeepRelative);
  TDvTestAnswers answers;
  answers.Answers = {dmbNo, dmbYes};
  EXPECT_FALSE(model.OkClick());
  EXPECT_FALSE(Exists("D"));
  EXPECT_TRUE(model.OkClick());
  EXPECT_THAT(answers.Texts(), ElementsAre("The target folder does not exist.  Create it?",
                                           "The target folder does not exist.  Create it?"));
  ASSERT_TRUE(RunUntil([&] { return completions == 1; }));
  EXPECT_THAT(Files("D"), ElementsAre("b/x.txt", "c/y.txt"));
  EXPECT_EQ(state.MRUDestination().Strings(0), Folder.File("D"));
  EXPECT_EQ(state.DirStructure(), ctKeepRelative);
  TOpMoveToDialogModel move(*Session, &LogOwner);
  EXPECT_EQ(move.Caption(), "Move to Folder");
  EXPECT_EQ(move.ActionText(), "Move selected files to this folder:");
}
