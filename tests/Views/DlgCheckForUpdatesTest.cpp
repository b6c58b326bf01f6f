// Program updates and news without a window: the reply processing and the
// schedule as tables, the request URL with its flags and encoding, and the
// state's stored values and notices.
#include "DlgCheckForUpdates.h"

#include "VtDateTime.h"
#include "VtSettingsTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Records the indexes of the change notices after each change.
class TNoticeRecorder : public TCheckForUpdatesState {
public:
  using TCheckForUpdatesState::TCheckForUpdatesState;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override
  {
    if (!AChanging && Path.size() == 1) Notices.push_back(Path[0]);
  }
  std::vector<std::int32_t> Notices;
};

const TDateTime Today = EncodeDate(2026, 12, 30) + EncodeTime(15, 30, 0, 0);

}  // namespace

TEST(CheckForUpdatesTest, RepliesUpdateTheBuildAndANewMessage)
{
  struct TCase {
    const char* Name;
    const char* Reply;
    std::int32_t Build;
    const char* Title;
    std::int32_t Days;
    TDateTime Date;
    bool Message;
  };
  const TDateTime cutoff = EncodeDate(2027, 1, 15);
  const std::string cutoffText = FormatDateTime(DefaultFormatSettings().ShortDateFormat, cutoff, DefaultFormatSettings());
  const std::string withDate = "latestbuild=\"1200\" msgtitle=\"News\" msgbody=\"Body\" msgdays=\"3\" msgcutoff=\"" +
                               cutoffText + "\"";
  const TCase cases[] = {
      {"a new message", withDate.c_str(), 1200, "News", 3, cutoff, true},
      {"the same title and body", "latestbuild=\"1300\" msgtitle=\"Old\" msgbody=\"Kept\" msgdays=\"9\"", 1300, "Old",
       5, EncodeDate(2026, 1, 1), false},
      {"a cut-off that is no date", "msgtitle=\"T\" msgbody=\"B\" msgcutoff=\"soon\"", 0, "T", 0, std::floor(Today),
       true},
      {"an empty title", "latestbuild=\"x\" msgtitle=\"\" msgbody=\"B\"", 0, "", 0, std::floor(Today), true},
      {"no attributes at all", "<html></html>", 0, "", 0, std::floor(Today), true},
  };
  for (const TCase& c : cases) {
    TNoticeRecorder state;
    state.SetMsgTitle("Old");
    state.SetMsgBody("Kept");
    state.SetMsgDays(5);
    state.SetMsgDate(EncodeDate(2026, 1, 1));
    state.Notices.clear();
    CheckForUpdatesReply(state, c.Reply, Today);
    EXPECT_EQ(state.Build(), c.Build) << c.Name;
    EXPECT_EQ(state.LastChecked(), Today) << c.Name;
    EXPECT_EQ(state.MsgTitle(), c.Title) << c.Name;
    EXPECT_EQ(state.MsgDays(), c.Days) << c.Name;
    EXPECT_EQ(state.MsgDate(), c.Date) << c.Name;
    const bool message = std::find(state.Notices.begin(), state.Notices.end(), TCheckForUpdatesState::ipMessage) !=
                         state.Notices.end();
    EXPECT_EQ(message, c.Message) << c.Name;
    if (c.Message) EXPECT_EQ(state.MsgDaysDate(), std::floor(Today)) << c.Name;
  }
}

TEST(CheckForUpdatesTest, TheScheduleByDaysAndPolicy)
{
  struct TCase {
    const char* Name;
    TDateTime LastChecked;
    int DayAmount;
    bool Disabled;
    bool Due;
  };
  const TCase cases[] = {
      {"never checked", 0, 7, false, true},
      {"six and a half days ago", Today - 6.5, 7, false, false},
      {"seven days ago", Today - 7, 7, false, true},
      {"day amount 0", 0, 0, false, false},
      {"checks disabled by policy", 0, 7, true, false},
  };
  for (const TCase& c : cases) {
    TCheckForUpdatesState state;
    state.SetLastChecked(c.LastChecked);
    state.SetChecksDisabled(c.Disabled);
    EXPECT_EQ(CheckForUpdatesDue(state, c.DayAmount, Today), c.Due) << c.Name;
  }
}

TEST(CheckForUpdatesTest, TheQueryKeepsItsOrderFlagsAndEncoding)
{
  TUpdateQuery query;
  query.Product = "duvessa5";
  query.Minor = 2;
  query.Maintenance = 0;
  query.Build = 1234;
  query.Language = "pt&BR";
  query.OsVersion = "6.1.0-18 amd64";
  query.Machine = "i686";
  EXPECT_EQ(GetCheckForUpdatesURL("", query), "");
  EXPECT_EQ(GetCheckForUpdatesURL("https://updates.example.org", query),
            "https://updates.example.org/checkupdates.php?product=duvessa5&minor=2&maint=0&build=1234&edition=pro"
            "&cpuarch=x86_64&lang=pt%26BR&platform=linux&osver=6.1.0-18%20amd64&oscpu=i386");
  query.Beta = query.Silent = query.Dark = true;
  query.Machine.clear();
  const std::string url = GetCheckForUpdatesURL("https://u.example", query);
  EXPECT_NE(url.find("&cpuarch=x86_64&beta&lang=pt%26BR&silent&dark&platform=linux&osver="), std::string::npos)
      << url;
  EXPECT_EQ(url.find("oscpu"), std::string::npos);
}

TEST(CheckForUpdatesTest, TheStateStoresItsValuesAndDatesAsDays)
{
  TNoticeRecorder state;
  state.SetMsgDate(Today);
  EXPECT_EQ(state.MsgDate(), std::floor(Today));
  state.SetBuild(5);
  state.SetBuild(5);
  EXPECT_EQ(state.Notices, (std::vector<std::int32_t>{TCheckForUpdatesState::ipMsgDate, TCheckForUpdatesState::ipBuild}));
  state.SetMsgTitle("T");
  state.SetLastChecked(Today);
  auto tree = std::make_unique<TVtSettingsTree>("Root");
  state.SaveEx(tree.get(), false);
  TCheckForUpdatesState read;
  read.LoadEx(tree.get());
  EXPECT_EQ(read.Build(), 5);
  EXPECT_EQ(read.MsgTitle(), "T");
  EXPECT_EQ(read.LastChecked(), Today);
  EXPECT_EQ(read.MsgDate(), std::floor(Today));
  EXPECT_EQ(DvUpdateSite(), "");  // none configured: nothing is ever contacted
}
