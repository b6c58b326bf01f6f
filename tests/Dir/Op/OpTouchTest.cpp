#include "OpTouch.h"

#include "DirFilters.h"
#include "DirLoadTestSupport.h"
#include "DirSession.h"
#include "DirTree.h"
#include "Dv/DvMessageDlgTestSupport.h"
#include "DvJobs.h"
#include "DvLog.h"
#include "DvPrefs.h"
#include "TestEnv.h"
#include "VfsUnixAttrs.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"
#include "VtScopeGuard.h"
#include "VtTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Records the row of every job made.
template <typename T>
class TRowRecordingOp : public T {
public:
  using T::T;
  std::vector<std::string> Made;

protected:
  void JobCreated(PVtNode Node, TJob* Job) override
  {
    T::JobCreated(Node, Job);
    Made.push_back(DirTestRelPath(this->Tree(), Node));
  }
};

// The instant of a UTC date-time.
std::time_t Utc(int Year, int Month, int Day, int Hour)
{
  std::tm t{};
  t.tm_year = Year - 1900;
  t.tm_mon = Month - 1;
  t.tm_mday = Day;
  t.tm_hour = Hour;
  return ::timegm(&t);
}

}  // namespace

// The tests run in the Europe/Berlin zone, whose offset is +0100 in winter
// and +0200 in summer, whatever the machine's zone and date.
class OpTouch : public TDirLoadTest {
protected:
  OpTouch()
  {
    FZone.emplace("TZ", "Europe/Berlin");
    ::tzset();
    Log->SetIncludes(TDvLogIncludes{liWarning, liOpSummary});
    PrefsManager = std::make_unique<TPrefsManager>();
  }
  // The machine's zone again for the tests that follow in this process: the
  // variable first, then the library's cached zone.
  ~OpTouch() override
  {
    Session.reset();
    PrefsManager.reset();
    FZone.reset();
    ::tzset();
  }
  void Select(const std::vector<std::string>& Rows, TVtSides Sides = TVtSides{vtsLeft})
  {
    for (const std::string& path : Rows) {
      PVtNode node = Find(path);
      ASSERT_NE(node, nullptr) << path;
      Tree().SetSelected(node, Sides);
    }
  }
  std::time_t MTime(const std::string& Rel) const
  {
    struct stat st {};
    EXPECT_EQ(::lstat(Folder.File(Rel).c_str(), &st), 0) << Rel;
    return st.st_mtime;
  }
  mode_t Mode(const std::string& Rel) const
  {
    struct stat st {};
    EXPECT_EQ(::lstat(Folder.File(Rel).c_str(), &st), 0) << Rel;
    return st.st_mode & 07777;
  }
  void SetMTime(const std::string& Rel, std::time_t When)
  {
    timespec times[2] = {{When, 0}, {When, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Folder.File(Rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  std::vector<std::string> Summaries() const
  {
    std::vector<std::string> texts;
    for (int i = 0; i < Log->Count(); ++i)
      if (Log->Items(i).MessageType == lmtOpSummary) texts.push_back(Log->Messages(i));
    return texts;
  }

private:
  std::optional<TScopedEnv> FZone;
};

// The other side's time, left permitted: rows on both sides take the right
// item's time, a summer and a winter time alike, whatever the season now;
// one-sided rows get no job.
TEST_F(OpTouch, OtherSidesTimeStampsRowsOnBothSidesOnly)
{
  const std::time_t summer = Utc(2025, 7, 1, 10), winter = Utc(2025, 1, 15, 11);
  MakeFile("L/summer", "l", 0);
  MakeFile("R/summer", "r", 0);
  MakeFile("L/winter", "l", 0);
  MakeFile("R/winter", "r", 0);
  MakeFile("L/lonly", "l", 0);
  MakeFile("R/ronly", "r", 0);
  SetMTime("R/summer", summer);
  SetMTime("R/winter", winter);
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"summer", "winter", "lonly", "ronly"}, TVtSides{vtsLeft, vtsRight});
  TRowRecordingOp<TOpTouch> op(&LogOwner, *Session);
  op.SetUseOtherSide(true);
  op.SetPermittedSides({dsLeft});
  op.Run(true);
  EXPECT_EQ(op.TargetSide(), dsLeft);
  EXPECT_THAT(op.Made, ElementsAre("summer", "winter"));
  EXPECT_EQ(MTime("L/summer"), summer);
  EXPECT_EQ(MTime("L/winter"), winter);
  for (const char* row : {"summer", "winter"})  // the listing shows the time set
    EXPECT_EQ(Tree().GetEntry(Find(row), dsLeft)->LastModified(), Tree().GetEntry(Find(row), dsRight)->LastModified())
        << row;
  EXPECT_EQ(MTime("L/lonly"), DirTestBaseTime);
  EXPECT_EQ(MTime("R/ronly"), DirTestBaseTime);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully touched 2 items.")));
}

// A selected folder is stamped itself; with Recursive everything below it
// too that the filters do not hide (hidden items as well when included), on
// each chosen side only.
TEST_F(OpTouch, RecursiveStampsEverythingBelowTheFolder)
{
  const std::time_t when = Utc(2024, 3, 10, 8);
  struct TCase {
    bool Recursive, IncludeFiltered;
  };
  for (const TCase& c : {TCase{false, false}, TCase{true, false}, TCase{true, true}}) {
    SCOPED_TRACE(testing::Message() << "recursive " << c.Recursive << ", filtered " << c.IncludeFiltered);
    Session.reset();
    std::filesystem::remove_all(Folder.File("L"));
    std::filesystem::remove_all(Folder.File("R"));
    MakeFile("L/dir/a", "a", 0);
    MakeFile("L/dir/sub/b", "b", 0);
    MakeFile("L/dir/x.tmp", "hidden", 0);
    MakeFile("R/dir/a", "a", 0);
    Stamp("L/dir/sub", 0);
    Stamp("L/dir", 0);
    Stamp("R/dir", 0);
    Load<TDirCompareSession>({{"L", "R"}}, [](TDirSession& S) { S.GetFilters()->SetNameFilter("-*.tmp"); });
    Select({"dir"}, TVtSides{vtsLeft, vtsRight});
    TOpTouch op(&LogOwner, *Session);
    op.SetRecursive(c.Recursive);
    op.SetIncludeFiltered(c.IncludeFiltered);
    EXPECT_EQ(op.Recursive(), c.Recursive);
    op.TouchTime = UnixTimeToVtTime(when + 3600);  // 08:00 UTC is 09:00 in Berlin in March
    op.SetPermittedSides({dsLeft});
    op.Run(true);
    const std::time_t below = c.Recursive ? when : DirTestBaseTime;
    EXPECT_EQ(MTime("L/dir"), when);
    EXPECT_EQ(MTime("L/dir/a"), below);
    EXPECT_EQ(MTime("L/dir/sub"), below);
    EXPECT_EQ(MTime("L/dir/sub/b"), below);
    EXPECT_EQ(MTime("L/dir/x.tmp"), c.IncludeFiltered ? when : DirTestBaseTime);
    EXPECT_EQ(MTime("R/dir"), DirTestBaseTime);
    EXPECT_EQ(MTime("R/dir/a"), DirTestBaseTime);
  }
}

// The touch dialog: a chosen 1 July 12:00 while the clock says January is
// 12:00 +0200 on the file, and a chosen 1 January 12:00 in July 12:00
// +0100: no daylight-saving hour is added or taken, at any time of year.
TEST_F(OpTouch, TheChosenWallTimeIsWhatTheFileShows)
{
  struct TCase {
    TVtTime Now;
    int Month;
    std::time_t Expected;
  };
  for (const TCase& c : {TCase{VtEncodeDateTime(2026, 1, 10, 9, 0, 0, 0), 7, Utc(2026, 7, 1, 10)},
                         TCase{VtEncodeDateTime(2026, 7, 10, 9, 0, 0, 0), 1, Utc(2026, 1, 1, 11)}}) {
    SCOPED_TRACE(c.Month);
    Session.reset();
    std::filesystem::remove_all(Folder.File("L"));
    MakeFile("L/f", "f", 0);
    MakeDir("R");
    Load<TDirCompareSession>({{"L", "R"}});
    Select({"f"});
    TOpTouchDialogModel dialog(*Session, &LogOwner);
    dialog.Now = [&] { return c.Now; };
    dialog.DefaultTypeClick(false);
    ASSERT_TRUE(dialog.Run());
    EXPECT_TRUE(dialog.UseDateTimeEdit().Checked);
    EXPECT_TRUE(dialog.DateTimeEnabled());
    EXPECT_EQ(dialog.Year(), 2026);
    dialog.CalendarChange(VtEncodeDate(2026, c.Month, 1));
    dialog.TimeEditChange(VtEncodeTime(12, 0, 0, 0));
    EXPECT_EQ(dialog.MonthIndex(), c.Month - 1);
    ASSERT_TRUE(dialog.Close(true));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(RunUntil([&] { return MTime("L/f") != DirTestBaseTime; }));
    EXPECT_EQ(MTime("L/f"), c.Expected);
  }
}

// Month and year changes keep the calendar's day unless the month is
// shorter: then its last day.
TEST_F(OpTouch, MonthAndYearChangesClampTheDay)
{
  MakeFile("L/f", "f");
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  struct TCase {
    TVtTime From;
    int MonthIndex;  // -1: the year changes
    int Year;
    TVtTime Expected;
  };
  for (const TCase& c : {TCase{VtEncodeDate(2023, 3, 31), 1, 0, VtEncodeDate(2023, 2, 28)},
                         TCase{VtEncodeDate(2024, 3, 31), 1, 0, VtEncodeDate(2024, 2, 29)},
                         TCase{VtEncodeDate(2024, 5, 31), 3, 0, VtEncodeDate(2024, 4, 30)},
                         TCase{VtEncodeDate(2024, 1, 15), 11, 0, VtEncodeDate(2024, 12, 15)},
                         TCase{VtEncodeDate(2024, 2, 29), -1, 2023, VtEncodeDate(2023, 2, 28)},
                         TCase{VtEncodeDate(2024, 2, 29), -1, 2028, VtEncodeDate(2028, 2, 29)}}) {
    TOpTouchDialogModel dialog(*Session, &LogOwner);
    dialog.SetDateTime(c.From + VtEncodeTime(7, 30, 0, 0));
    if (c.MonthIndex >= 0)
      dialog.MonthEditChange(c.MonthIndex);
    else
      dialog.YearEditChange(c.Year);
    EXPECT_EQ(dialog.CalendarDate(), c.Expected);
    EXPECT_EQ(dialog.TimeOfDay(), VtEncodeTime(7, 30, 0, 0));
    int year = 0, month = 0, day = 0;
    VtDecodeDate(c.Expected, year, month, day);
    EXPECT_EQ(dialog.MonthIndex(), month - 1);
    EXPECT_EQ(dialog.Year(), year);
  }
}

// The other side's mode: one target side by radio buttons, the date
// controls disabled, the center image pointing at the target.
TEST_F(OpTouch, OtherSideModeTakesOneTargetSide)
{
  MakeFile("L/f", "l");
  MakeFile("R/f", "r", 50);
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"f"}, TVtSides{vtsLeft, vtsRight});
  TOpTouchDialogModel dialog(*Session, &LogOwner);
  ASSERT_TRUE(dialog.Run());
  EXPECT_FALSE(dialog.RadioSideEdits());
  dialog.UseOtherSideClick(true);
  EXPECT_TRUE(dialog.RadioSideEdits());
  EXPECT_FALSE(dialog.DateTimeEnabled());
  EXPECT_FALSE(dialog.DefaultNowEdit().Enabled);
  EXPECT_TRUE(dialog.CenterImageShown());
  dialog.SideEditClick(dsRight);
  EXPECT_EQ(dialog.Op().PermittedSides(), TDirSides{dsRight});
  EXPECT_EQ(dialog.CenterImage(), 96);
  EXPECT_FALSE(dialog.RecursiveEdit().Visible);  // no folders selected
  ASSERT_TRUE(dialog.Close(true));
  ASSERT_TRUE(WaitIdle());
  EXPECT_TRUE(RunUntil([&] { return MTime("R/f") == DirTestBaseTime; }));
  EXPECT_EQ(MTime("L/f"), DirTestBaseTime);
}

// ---------------------------------------------------------------------------
// Unix attributes

// Modes 644 and 600 selected: the group and other read boxes start grayed,
// the octal field empty, and running unchanged makes no job. "755" sets the
// nine boxes; "75" and "758" leave them.
TEST_F(OpTouch, AttributesDialogStartsFromTheSelectedModes)
{
  MakeFile("L/a", "a", 0, 0644);
  MakeFile("L/b", "b", 0, 0600);
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"a", "b"});
  TOpUnixAttribDialogModel dialog(*Session, &LogOwner);
  ASSERT_TRUE(dialog.Run());
  std::vector<TOpUnixPermissionChange> states;
  for (TOpUnixPermission p : AllUnixPermissions) states.push_back(dialog.PermissionBox(p).State);
  EXPECT_THAT(states, ElementsAre(upcSet, upcSet, upcClear, upcLeaveAlone, upcClear, upcClear, upcLeaveAlone, upcClear,
                                  upcClear));
  EXPECT_TRUE(dialog.PermissionBox(upRGrp).AllowGrayed);
  EXPECT_FALSE(dialog.PermissionBox(upRUsr).AllowGrayed);
  EXPECT_EQ(dialog.PermissionsText(), "");
  EXPECT_EQ(dialog.OwnerEdit().Text, UnixOwnerToStr(::geteuid()));
  EXPECT_TRUE(dialog.OwnerEdit().Enabled);

  auto boxes = [&] {
    std::string marks;
    for (TOpUnixPermission p : AllUnixPermissions)
      marks += dialog.PermissionBox(p).State == upcSet ? 'x' : dialog.PermissionBox(p).State == upcClear ? '-' : '?';
    return marks;
  };
  const std::string before = boxes();
  for (const char* text : {"75", "758"}) {
    dialog.PermissionsEditChange(text);
    EXPECT_EQ(boxes(), before) << text;
  }
  dialog.PermissionsEditChange("755");
  EXPECT_EQ(boxes(), "xxxx-xx-x");
  dialog.PermissionClick(upWOth);  // a click shows the sum again
  EXPECT_EQ(dialog.PermissionsText(), "757");
  dialog.PermissionsEditChange("");
  dialog.PermissionClick(upWOth);
  EXPECT_EQ(dialog.PermissionsText(), "755");

  TOpUnixAttribDialogModel unchanged(*Session, &LogOwner);
  ASSERT_TRUE(unchanged.Run());
  ASSERT_TRUE(unchanged.Close(true));
  ASSERT_TRUE(WaitIdle());
  EXPECT_THAT(Summaries(), IsEmpty());
  EXPECT_EQ(Mode("L/a"), 0644);
  EXPECT_EQ(Mode("L/b"), 0600);
}

// Only items whose mode really changes get a job; an empty owner keeps the
// owner; bits outside the nine stay.
TEST_F(OpTouch, AttributesMakeJobsOnlyForChanges)
{
  MakeFile("L/plain", "p", 0, 0644);
  MakeFile("L/exec", "e", 0, 0755);
  MakeFile("L/setgid", "s", 0, 02644);
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"plain", "exec", "setgid"});
  TRowRecordingOp<TOpUnixAttrib> op(&LogOwner, *Session);
  op.SetChanges(upXUsr, upcSet);
  op.SetChanges(upROth, upcClear);
  op.SetPermittedSides({dsLeft});
  op.Run(true);
  EXPECT_EQ(op.SetMask(), 0100);
  EXPECT_EQ(op.ClearMask(), 04);
  EXPECT_EQ(op.OwnerId(), VFS_UNKNOWN_ID);
  EXPECT_THAT(op.Made, ElementsAre("exec", "plain", "setgid"));
  EXPECT_EQ(Mode("L/plain"), 0740);
  EXPECT_EQ(Mode("L/exec"), 0751);
  EXPECT_EQ(Mode("L/setgid") & 0777, 0740);

  TRowRecordingOp<TOpUnixAttrib> again(&LogOwner, *Session);
  Select({"plain", "exec"});
  again.SetChanges(upXUsr, upcSet);
  again.SetPermittedSides({dsLeft});
  again.Run(true);
  EXPECT_THAT(again.Made, IsEmpty());
}

// An owner or group name the system does not know stops the operation
// before any job, naming it: nothing changes, not even the mode.
TEST_F(OpTouch, UnknownOwnerOrGroupStopsBeforeAnyJob)
{
  MakeFile("L/f", "f", 0, 0644);
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  struct TCase {
    const char* Owner;
    const char* Group;
    const char* Text;
  };
  for (const TCase& c : {TCase{"no-such-user-dv", "", "Unknown owner \"no-such-user-dv\"."},
                         TCase{"", "no-such-group-dv", "Unknown group \"no-such-group-dv\"."}}) {
    Select({"f"});
    TDvTestAnswers answers;
    answers.Answers = {dmbOK};
    TRowRecordingOp<TOpUnixAttrib> op(&LogOwner, *Session);
    op.SetChanges(upXUsr, upcSet);
    op.OwnerName = c.Owner;
    op.GroupName = c.Group;
    op.SetPermittedSides({dsLeft});
    op.Run(true);
    EXPECT_THAT(answers.Texts(), ElementsAre(c.Text));
    EXPECT_THAT(op.Made, IsEmpty());
    EXPECT_EQ(Mode("L/f"), 0644);
  }
  // A number is an id, known or not.
  Select({"f"});
  TOpUnixAttrib numeric(&LogOwner, *Session);
  numeric.OwnerName = std::to_string(::geteuid());
  numeric.SetPermittedSides({dsLeft});
  numeric.Run(true);
  EXPECT_EQ(numeric.OwnerId(), ::geteuid());
}

// As root: the group changes to nogroup, and an item already in it gets no
// job.
TEST_F(OpTouch, GroupChangeAsRoot)
{
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to change a file's group";
  const group* nogroup = ::getgrnam("nogroup");
  if (!nogroup) GTEST_SKIP() << "no group nogroup";
  const gid_t gid = nogroup->gr_gid;
  MakeFile("L/mine", "m");
  MakeFile("L/already", "a");
  ASSERT_EQ(::chown(Folder.File("L/already").c_str(), static_cast<uid_t>(-1), gid), 0);
  MakeDir("R");
  Load<TDirCompareSession>({{"L", "R"}});
  Select({"mine", "already"});
  TRowRecordingOp<TOpUnixAttrib> op(&LogOwner, *Session);
  op.GroupName = "nogroup";
  op.SetPermittedSides({dsLeft});
  op.Run(true);
  EXPECT_THAT(op.Made, ElementsAre("mine"));
  struct stat st {};
  ASSERT_EQ(::stat(Folder.File("L/mine").c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_THAT(Summaries(), ElementsAre(HasSubstr("Successfully set attributes on 1 items.")));
}

// The state remembers the choices: the next dialog starts from the last
// touch when that default was chosen, with the recursive box as left. A
// recursive click takes the selection again and keeps the side checks.
TEST_F(OpTouch, TheStateRemembersTheLastTouch)
{
  StateManager = std::make_unique<TStateManager>();
  const auto reset = VtOnScopeExit([] { StateManager.reset(); });
  MakeFile("L/dir/a", "a");
  MakeFile("R/dir/a", "a");
  Load<TDirCompareSession>({{"L", "R"}});
  const TVtTime chosen = VtEncodeDateTime(2025, 5, 6, 7, 8, 0, 0);
  {
    Select({"dir"}, TVtSides{vtsLeft, vtsRight});
    TOpTouchDialogModel dialog(*Session, &LogOwner);
    EXPECT_TRUE(dialog.DefaultNowEdit().Checked);
    ASSERT_TRUE(dialog.Run());
    EXPECT_TRUE(dialog.SideEdit(dsLeft).Checked && dialog.SideEdit(dsRight).Checked);
    dialog.SideEditClick(dsLeft);
    dialog.RecursiveClick(true);
    EXPECT_FALSE(dialog.SideEdit(dsLeft).Checked);
    EXPECT_TRUE(dialog.SideEdit(dsRight).Checked);
    EXPECT_TRUE(dialog.Touch().Recursive());
    EXPECT_TRUE(dialog.RecursiveEdit().Visible && dialog.RecursiveEdit().Enabled);
    dialog.CalendarChange(VtEncodeDate(2025, 5, 6));
    dialog.TimeEditChange(VtEncodeTime(7, 8, 0, 0));
    dialog.DefaultTypeClick(true);  // the last touch: none yet
    dialog.CalendarChange(VtEncodeDate(2025, 5, 6));
    dialog.TimeEditChange(VtEncodeTime(7, 8, 0, 0));
    ASSERT_TRUE(dialog.Close(true));
    EXPECT_TRUE(RunUntil([&] { return MTime("R/dir/a") != DirTestBaseTime; }));
    ASSERT_TRUE(WaitIdle());
  }
  const TOpTouchState& state = *GetOpTouchState();
  EXPECT_EQ(state.Last(), chosen);
  EXPECT_TRUE(state.Recursive() && state.UseLast());
  EXPECT_FALSE(state.UseOtherSide());
  EXPECT_EQ(MTime("L/dir/a"), DirTestBaseTime);

  Select({"dir"}, TVtSides{vtsLeft, vtsRight});
  TOpTouchDialogModel next(*Session, &LogOwner);
  EXPECT_TRUE(next.DefaultLastEdit().Checked);
  EXPECT_TRUE(next.RecursiveEdit().Checked);
  EXPECT_EQ(next.CalendarDate() + next.TimeOfDay(), chosen);
}
