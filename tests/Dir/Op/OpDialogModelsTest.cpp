#include "OpDialogModels.h"

#include "OpCopy.h"

#include "DirFilters.h"
#include "DirLoadTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvVersion.h"
#include "OpBase.h"
#include "TestFiles.h"
#include "VfsMain.h"
#include "VtClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using testing::ElementsAre;

namespace {

// Writes "<out>/<side letter><name>".
class TDlgTestJob : public TThreadJob {
public:
  TDlgTestJob(TJobContext* AContext, std::string AOut) : TThreadJob(AContext), FOut(std::move(AOut)) {}

protected:
  void Execute() override { std::ofstream(FOut) << "x"; }

private:
  std::string FOut;
};

// One counted job per record and permitted side.
class TDlgTestOp : public TOpBase {
public:
  TDlgTestOp(TComponent* AOwner, TDirSession& ASession, TOpSelectionStyle AStyle, TOpOptions AOptions, std::string AOut)
      : TOpBase(AOwner, ASession, AStyle, AOptions), FOut(std::move(AOut))
  {
    ProgressPrompt = "Touching %0:s of %1:s";
    SummaryFailed = "Failed to touch %s items.";
    SummarySucceeded = "Successfully touched %s items.";
  }

protected:
  void CreateJobs(PVtNode Node, TDirSides Sides, bool /*IncludeFiltered*/) override
  {
    for (TDirSide side : {dsLeft, dsRight})
      if (Sides.Contains(side))
        if (const IVfsEntryRef entry = GetFreshEntry(Node, side)) {
          auto* job = GetContext()->MakeJob<TDlgTestJob>(FOut + "/" + "LR"[side] + entry->Name());
          job->SetCounted(true);
          JobCreated(Node, job);
        }
  }

private:
  std::string FOut;
};

// A descendant dialog as the copy dialog is made: a "Don't show again" box
// for OpConfirmCopy, shown only when asked; no confirmation when the
// preference is off.
class TDlgTestModel : public TOpBaseDialogModel {
public:
  TDlgTestModel(std::unique_ptr<TOpBase> AOp, bool DontShowAgain) : TOpBaseDialogModel(std::move(AOp))
  {
    SetDontShowAgain(TDvPrefs::ipOpConfirmCopy, DontShowAgain);
    OnRunCompleted = VtMethod<&TDlgTestModel::Done>(this);
  }
  int Completions = 0;

protected:
  bool GetIsConfirmationNeeded() override { return GetDvPrefs().Bools(TDvPrefs::ipOpConfirmCopy); }

private:
  void Done(void*) { ++Completions; }
};

std::string DlgLetters(const TOpBaseDialogModel& Model, bool Checked)
{
  std::string letters;
  for (TDirSide side : {dsLeft, dsRight})
    if (Checked ? Model.SideEdit(side).Checked : Model.SideEdit(side).Enabled) letters += "LR"[side];
  return letters;
}

}  // namespace

class OpDialogModels : public TDirLoadTest {
protected:
  OpDialogModels()
  {
    MakeDir("settings");
    DvSetSettingsDir(Folder.File("settings"));
    PrefsManager = std::make_unique<TPrefsManager>();
    EXPECT_EQ(PrefsManager->LoadGlobal(), "");
  }
  ~OpDialogModels() override
  {
    Session.reset();
    PrefsManager.reset();
    DvSetSettingsDir({});
  }
  // L and R: d/a, d/x.tmp (hidden by the name filter), f1; "lonly" on the
  // left only.
  void LoadTree()
  {
    for (const char* side : {"L", "R"})
      for (const char* rel : {"/d/a", "/d/x.tmp", "/f1"}) MakeFile(std::string(side) + rel, "xyz");
    MakeFile("L/lonly", "12345");
    MakeDir("out");
    Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
    Tree().SetExpanded(Find("d"), true);
  }

  std::unique_ptr<TDlgTestModel> MakeModel(TOpSelectionStyle Style, TOpOptions Options, bool DontShowAgain = false)
  {
    return std::make_unique<TDlgTestModel>(
        std::make_unique<TDlgTestOp>(&LogOwner, *Session, Style, Options, Folder.File("out")), DontShowAgain);
  }
  std::vector<std::string> Outputs() const { return TestFolderNames(Folder.File("out")); }
};

// The side controls by style: radio buttons for the single styles, check
// boxes for the multi styles, none shown otherwise; a side without items is
// disabled; the enabled sides start checked (single: the first only); OK
// needs a checked side with items, except for the styles without sides.
TEST_F(OpDialogModels, ControlsByStyle)
{
  struct TCase {
    TOpSelectionStyle Style;
    std::vector<std::pair<std::string, std::string>> Selected;
    bool Radio, Visible;
    const char* Enabled;
    const char* Checked;
    bool Ok;
  };
  const std::vector<TCase> cases = {
      {selSingleSource, {{"f1", "LR"}, {"lonly", "L"}}, true, true, "LR", "L", true},
      {selSingleTarget, {{"f1", "R"}}, true, true, "R", "R", true},
      {selSingleSource, {{"lonly", "L"}}, true, true, "L", "L", true},  // nothing on the right
      {selMultiSource, {{"f1", "LR"}, {"lonly", "L"}}, false, true, "LR", "LR", true},
      {selMultiTarget, {{"lonly", "L"}}, false, true, "L", "L", true},
      {selMultiSource, {}, false, true, "", "", false},
      {selCustom, {{"f1", "L"}}, false, false, "LR", "", true},
      {selAll, {}, false, false, "", "", true},
      {selNone, {}, false, false, "", "", true},
  };
  LoadTree();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    SelectRows(c.Selected);
    auto model = MakeModel(c.Style, {});
    EXPECT_TRUE(model->Run());
    EXPECT_EQ(model->RadioSideEdits(), c.Radio);
    for (TDirSide side : {dsLeft, dsRight}) {
      EXPECT_EQ(model->Side(side).RadioEdit.Visible, c.Visible && c.Radio);
      EXPECT_EQ(model->Side(side).CheckEdit.Visible, c.Visible && !c.Radio);
      EXPECT_FALSE(model->Side(dsCenter).CheckEdit.Visible || model->Side(dsCenter).RadioEdit.Visible);
    }
    EXPECT_EQ(DlgLetters(*model, false), c.Enabled);
    EXPECT_EQ(DlgLetters(*model, true), c.Checked);
    EXPECT_EQ(model->OkBtn().Enabled, c.Ok);
    TDirSides checked;
    for (TDirSide side : {dsLeft, dsRight})
      if (model->SideEdit(side).Checked) checked.Include(side);
    if (c.Style != selAll && c.Style != selNone && c.Style != selCustom) {
      EXPECT_EQ(model->Op().PermittedSides(), checked);
    }
    for (TDirSide side : {dsLeft, dsRight}) {
      EXPECT_EQ(model->Side(side).FilesLbl.Enabled, c.Style == selCustom || model->SideEdit(side).Checked);
      EXPECT_EQ(model->Side(side).ImageShown, c.Style != selCustom && model->SideEdit(side).Checked);
    }
    EXPECT_TRUE(model->Close(false));
    EXPECT_EQ(model->Completions, 1);
  }
}

// The counts per side, bytes only when folders stand for their contents.
TEST_F(OpDialogModels, CountTexts)
{
  LoadTree();
  SelectRows({{"d", "L"}, {"lonly", "L"}, {"f1", "R"}});
  auto model = MakeModel(selMultiSource, {ooAffectsFolderContents});
  model->Run();
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(RunUntil([&] { return !model->Op().BuildContext() || model->Op().BuildContext()->IsCompleted(); }));
  EXPECT_EQ(model->Side(dsLeft).FilesLbl.Text, "2 file(s)");  // d/a, lonly; d/x.tmp is hidden
  EXPECT_EQ(model->Side(dsLeft).FoldersLbl.Text, "1 folder(s)");
  EXPECT_EQ(model->Side(dsLeft).TotalBytesLbl.Text, VtByteCountToStr(8, false));
  EXPECT_EQ(model->Side(dsRight).FilesLbl.Text, "1 file(s)");
  EXPECT_EQ(model->Side(dsRight).FoldersLbl.Text, "0 folder(s)");
  EXPECT_TRUE(model->FilteredWarnVisible());
  auto plain = MakeModel(selMultiSource, {});
  plain->Run();
  EXPECT_EQ(plain->Side(dsLeft).FilesLbl.Text, "1 file(s)");
  EXPECT_EQ(plain->Side(dsLeft).TotalBytesLbl.Text, "");
  EXPECT_FALSE(plain->FilteredWarnVisible());
}

// Clicks on the side controls and the picture: a single style checks the
// side clicked (the other unchecked), a multi style toggles it, a disabled
// side and selCustom ignore the click; OK follows the checked sides.
TEST_F(OpDialogModels, SideClicks)
{
  LoadTree();
  SelectRows({{"f1", "LR"}});
  auto single = MakeModel(selSingleSource, {});
  single->Run();
  ASSERT_EQ(DlgLetters(*single, true), "L");
  single->WindowShapeClick(dsRight);
  EXPECT_EQ(DlgLetters(*single, true), "R");
  EXPECT_EQ(single->Op().PermittedSides(), TDirSides{dsRight});
  single->SideEditClick(dsLeft);
  EXPECT_EQ(DlgLetters(*single, true), "L");
  single->WindowShapeClick(dsLeft);
  EXPECT_EQ(DlgLetters(*single, true), "L");

  auto multi = MakeModel(selMultiSource, {});
  multi->Run();
  multi->WindowShapeClick(dsLeft);
  EXPECT_EQ(DlgLetters(*multi, true), "R");
  multi->SideEditClick(dsRight);
  EXPECT_EQ(DlgLetters(*multi, true), "");
  EXPECT_FALSE(multi->OkBtn().Enabled);
  EXPECT_FALSE(multi->Side(dsRight).ImageShown);
  multi->SideEditClick(dsRight);
  EXPECT_TRUE(multi->OkBtn().Enabled);
  EXPECT_EQ(multi->Op().PermittedSides(), TDirSides{dsRight});

  SelectRows({{"lonly", "L"}});
  auto leftOnly = MakeModel(selMultiSource, {});
  leftOnly->Run();
  leftOnly->WindowShapeClick(dsRight);  // disabled
  leftOnly->SideEditClick(dsRight);
  EXPECT_EQ(DlgLetters(*leftOnly, true), "L");

  auto custom = MakeModel(selCustom, {});
  custom->Run();
  custom->WindowShapeClick(dsLeft);
  EXPECT_EQ(DlgLetters(*custom, true), "");
}

// Ticking the include box while the selected folders still load recounts
// the selection with the hidden items, keeps the sides the user chose, and
// does not cancel the operation: the superseded loading ends quietly.
TEST_F(OpDialogModels, IncludeHiddenItemsRecountsOnly)
{
  LoadTree();
  SelectRows({{"d", "LR"}});
  auto model = MakeModel(selMultiSource, {ooAffectsFolderContents});
  int changes = 0;
  model->OnChanged = TNotifyEvent{[](void* Object, void*) { ++*static_cast<int*>(Object); }, &changes};
  ASSERT_TRUE(model->Run());
  model->SideEditClick(dsRight);
  ASSERT_EQ(DlgLetters(*model, true), "L");
  model->IncludeFilteredClick(true);  // the first loading has not ended
  EXPECT_TRUE(model->IncludeFilteredEdit().Checked);
  ASSERT_TRUE(RunUntil([&] { return model->Op().BuildContext()->IsCompleted(); }));
  EXPECT_FALSE(model->Op().GetCancelled());
  EXPECT_EQ(DlgLetters(*model, true), "L");
  EXPECT_EQ(model->Side(dsLeft).FilesLbl.Text, "2 file(s)");
  EXPECT_TRUE(model->FilteredWarnVisible());
  EXPECT_GE(changes, 3);  // acquired, recounted, loaded
  EXPECT_TRUE(model->Close(true));
  ASSERT_TRUE(RunUntil([&] { return model->Completions == 1; }));
  EXPECT_THAT(Outputs(), ElementsAre("Ld"));
}

// Closing: OK runs the operation with the sides chosen; Cancel cancels and
// completes at once, and a second Cancel meanwhile is refused. Without a
// confirmation the operation starts at once and nothing is shown.
TEST_F(OpDialogModels, RunAndClose)
{
  LoadTree();
  SelectRows({{"f1", "LR"}, {"lonly", "L"}});
  auto model = MakeModel(selMultiSource, {});
  ASSERT_TRUE(model->Run());
  EXPECT_TRUE(model->Shown());
  model->SideEditClick(dsLeft);
  EXPECT_TRUE(model->Close(true));
  EXPECT_TRUE(model->Op().GetContext()->ShowProgressImmediately);  // the dialog was shown
  ASSERT_TRUE(RunUntil([&] { return model->Completions == 1; }));
  EXPECT_THAT(Outputs(), ElementsAre("Rf1"));

  auto cancelled = MakeModel(selMultiSource, {ooAffectsFolderContents});
  ASSERT_TRUE(cancelled->Run());
  EXPECT_TRUE(cancelled->Close(false));
  EXPECT_FALSE(cancelled->Enabled());
  EXPECT_EQ(cancelled->Completions, 1);
  EXPECT_TRUE(cancelled->Op().GetCancelled());
  EXPECT_FALSE(cancelled->Close(false));
  EXPECT_EQ(cancelled->Completions, 1);

  GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, false);
  auto direct = MakeModel(selMultiSource, {});
  EXPECT_FALSE(direct->Run());
  EXPECT_FALSE(direct->Shown());
  ASSERT_TRUE(RunUntil([&] { return direct->Completions == 1; }));
  EXPECT_THAT(Outputs(), ElementsAre("Lf1", "Llonly", "Rf1"));
}

// The preferences: OpIncludeFiltered starts the include box and the
// operation's setting; a ticked "Don't show again" turns its preference off
// and saves it, on OK or Cancel, but only when the box is shown.
TEST_F(OpDialogModels, PreferencesReadAndWritten)
{
  LoadTree();
  SelectRows({{"f1", "L"}});
  EXPECT_FALSE(MakeModel(selMultiSource, {})->IncludeFilteredEdit().Checked);
  GetDvPrefs().SetBools(TDvPrefs::ipOpIncludeFiltered, true);
  auto including = MakeModel(selMultiSource, {});
  EXPECT_TRUE(including->IncludeFilteredEdit().Checked);
  EXPECT_TRUE(including->Op().Options().Contains(ooAffectsFiltered));

  struct TCase {
    bool Shown, Ticked, Ok, ConfirmAfter;
  };
  const TCase cases[] = {
      {true, true, true, false}, {true, true, false, false}, {true, false, true, true}, {false, true, true, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Shown) + std::to_string(c.Ticked) + std::to_string(c.Ok));
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, true);
    GetDvPrefs().Save();
    auto model = MakeModel(selMultiSource, {}, c.Shown);
    EXPECT_EQ(model->DontShowAgainEdit().Visible, c.Shown);
    ASSERT_TRUE(model->Run());
    model->DontShowAgainClick(c.Ticked);
    EXPECT_TRUE(model->Close(c.Ok));
    ASSERT_TRUE(RunUntil([&] { return model->Completions == 1; }));
    // As saved: a new manager reads the file.
    PrefsManager = std::make_unique<TPrefsManager>();
    ASSERT_EQ(PrefsManager->LoadGlobal(), "");
    EXPECT_EQ(GetDvPrefs().Bools(TDvPrefs::ipOpConfirmCopy), c.ConfirmAfter);
  }
}

// The hidden items below the selected folders, per side of their records,
// relative to the base folder; a hidden folder ends with "/" and its
// contents follow.
TEST_F(OpDialogModels, HiddenItemLines)
{
  for (const char* side : {"L", "R"}) {
    MakeFile(std::string(side) + "/d/a", "1");
    MakeFile(std::string(side) + "/d/x.tmp", "1");
    MakeFile(std::string(side) + "/d/sub/y.tmp", "1");
  }
  MakeFile("L/d/h.tmp/z", "1");
  MakeFile("L/e/w.tmp", "1");
  MakeFile("L/v.tmp", "1");
  MakeDir("out");
  Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp;-*.tmp/"); });
  SelectRows({{"d", "L"}, {"v.tmp", "L"}});
  auto left = MakeModel(selMultiSource, {ooAffectsFolderContents});
  left->Run();
  ASSERT_TRUE(RunUntil([&] { return left->Op().BuildContext()->IsCompleted(); }));
  std::vector<std::string> lines = OpHiddenItemLines(left->Op());
  std::sort(lines.begin(), lines.end());
  EXPECT_THAT(lines, ElementsAre("d/h.tmp/", "d/sub/y.tmp", "d/x.tmp"));

  SelectRows({{"d", "LR"}, {"e", "L"}});
  auto both = MakeModel(selMultiSource, {ooAffectsFolderContents});
  both->Run();
  ASSERT_TRUE(RunUntil([&] { return both->Op().BuildContext()->IsCompleted(); }));
  lines = OpHiddenItemLines(both->Op());
  std::sort(lines.begin(), lines.end());
  EXPECT_THAT(lines, ElementsAre("d/h.tmp/", "d/sub/y.tmp", "d/sub/y.tmp", "d/x.tmp", "d/x.tmp", "e/w.tmp"));
}

// ---------------------------------------------------------------------------
// The copy dialogs

namespace {

// The checked (or enabled) sides of left, right and center as letters.
std::string DlgSideLetters(const TOpBaseDialogModel& Model, bool Checked)
{
  std::string letters;
  for (TDirSide side : {dsLeft, dsRight, dsCenter})
    if (Model.DialogSides().Contains(side) && (Checked ? Model.SideEdit(side).Checked : Model.SideEdit(side).Enabled))
      letters += "LRC"[side];
  return letters;
}

}  // namespace

// The copy dialog: a direction checks its side and offers "Don't show
// again", which alone lets OpConfirmCopy skip the dialog; without one the
// only side with items is checked, else the first.
TEST_F(OpDialogModels, CopyDialogSidesAndConfirmation)
{
  struct TCase {
    TOpCopyDirection Direction;
    std::vector<std::pair<std::string, std::string>> Selected;
    bool Confirm;  // OpConfirmCopy
    const char* Checked;
    bool Ok, DontShowAgain, Shown;
  };
  const std::vector<TCase> cases = {
      {ocLeftToRight, {{"f1", "LR"}}, true, "L", true, true, true},
      {ocRightToLeft, {{"f1", "LR"}}, true, "R", true, true, true},
      {ocRightToLeft, {{"lonly", "L"}}, true, "R", false, true, true},  // nothing to copy from the right
      {ocUnknown, {{"lonly", "L"}}, true, "L", true, false, true},
      {ocUnknown, {{"f1", "R"}}, true, "R", true, false, true},
      {ocUnknown, {{"f1", "LR"}}, true, "L", true, false, true},
      {ocUnknown, {{"f1", "R"}}, false, "R", true, false, true},  // no direction: always asked
      {ocLeftToRight, {{"lonly", "L"}}, false, "L", true, true, false},
  };
  LoadTree();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, c.Confirm);
    SelectRows(c.Selected);
    TOpCopyDialogModel model(*Session, c.Direction, &LogOwner);
    bool completed = false;
    model.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
    EXPECT_EQ(model.Caption(), "Copy to Side");
    EXPECT_EQ(model.Run(), c.Shown);
    EXPECT_TRUE(model.RadioSideEdits());
    EXPECT_EQ(DlgSideLetters(model, true), c.Checked);
    EXPECT_EQ(model.OkBtn().Enabled, c.Ok);
    EXPECT_EQ(model.DontShowAgainEdit().Visible, c.DontShowAgain);
    if (model.Shown()) {
      EXPECT_TRUE(model.Close(false));
    }
    ASSERT_TRUE(RunUntil([&] { return completed; }));
  }
  // The last case ran at once, left to right.
  EXPECT_EQ(ReadTestFile(Folder.File("R/lonly")), "12345");
}

// The copy-to-output dialog offers the center too: it is checked when it
// has items and either several sources may be chosen or neither left nor
// right is checked; a row selected on left and right makes the choice one
// source (radio buttons) and asks always; "Don't show again" is kept only
// for several sources, where OpConfirmCopy off skips the dialog; OK needs
// any checked side.
TEST_F(OpDialogModels, CopyToOutputDialogSidesAndConfirmation)
{
  for (const char* side : {"L", "C", "R"}) MakeFile(std::string(side) + "/f1", side);
  MakeFile("L/lonly", "l");
  MakeFile("C/conly", "c");
  MakeDir("O");
  Load<TDirMergeSession>({{"L", "R"}}, [this](TDirSession& S) {
    S.SetBaseSpecs(0, dsCenter, Folder.File("C"));
    S.SetBaseSpecs(0, dsOutput, Folder.File("O"));
  });
  const auto select = [this](const std::vector<std::pair<std::string, TVtSides>>& Rows) {
    Tree().SelectAll({});
    for (const auto& [path, sides] : Rows) Tree().SetSelected(Find(path), sides);
  };
  struct TCase {
    std::vector<std::pair<std::string, TVtSides>> Selected;
    bool Confirm;
    bool Radio;
    const char* Enabled;
    const char* Checked;
    bool DontShowAgain, Shown;
  };
  const std::vector<TCase> cases = {
      {{{"f1", {vtsLeft, vtsRight, vtsCenter}}}, true, true, "LRC", "C", false, true},
      {{{"f1", {vtsLeft, vtsRight}}}, false, true, "LR", "L", false, true},  // one source: always asked
      {{{"lonly", {vtsLeft}}, {"conly", {vtsCenter}}}, true, false, "LC", "LC", true, true},
      {{{"conly", {vtsCenter}}}, true, false, "C", "C", true, true},
      {{{"lonly", {vtsLeft}}, {"conly", {vtsCenter}}}, false, false, "LC", "LC", true, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    GetDvPrefs().SetBools(TDvPrefs::ipOpConfirmCopy, c.Confirm);
    select(c.Selected);
    TOpCopyToOutputDialogModel model(*Session, &LogOwner);
    bool completed = false;
    model.OnRunCompleted = TNotifyEvent{[](void* Object, void*) { *static_cast<bool*>(Object) = true; }, &completed};
    EXPECT_EQ(model.Caption(), "Copy to Output");
    EXPECT_EQ(model.Run(), c.Shown);
    EXPECT_EQ(model.RadioSideEdits(), c.Radio);
    EXPECT_TRUE(model.Side(dsCenter).RadioEdit.Visible == c.Radio && model.Side(dsCenter).CheckEdit.Visible == !c.Radio);
    EXPECT_EQ(DlgSideLetters(model, false), c.Enabled);
    EXPECT_EQ(DlgSideLetters(model, true), c.Checked);
    EXPECT_TRUE(model.OkBtn().Enabled);
    EXPECT_EQ(model.DontShowAgainEdit().Visible, c.DontShowAgain);
    if (!c.Radio && model.Shown()) {
      for (TDirSide side : {dsLeft, dsCenter})
        if (model.SideEdit(side).Checked) model.SideEditClick(side);
      EXPECT_FALSE(model.OkBtn().Enabled);
      model.SideEditClick(dsCenter);
      EXPECT_TRUE(model.OkBtn().Enabled);
      EXPECT_EQ(model.Op().PermittedSides(), TDirSides{dsCenter});
    }
    if (model.Shown()) {
      EXPECT_TRUE(model.Close(false));
    }
    ASSERT_TRUE(RunUntil([&] { return completed; }));
  }
  // The last case ran at once: both sources into the output.
  EXPECT_EQ(ReadTestFile(Folder.File("O/lonly")), "l");
  EXPECT_EQ(ReadTestFile(Folder.File("O/conly")), "c");
}
