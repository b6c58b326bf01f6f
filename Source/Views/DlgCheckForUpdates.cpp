#include "DlgCheckForUpdates.h"

#include "DvRuntimeVars.h"
#include "DvVersion.h"
#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtPersistent.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <sys/utsname.h>

#include <cmath>
#include <cstdio>

#ifndef DV_UPDATE_SITE
#define DV_UPDATE_SITE ""
#endif

inline constexpr TVtResourceString SCheckForUpdatesLang{"dlgcheckforupdates.slang", "en"};

// ---------------------------------------------------------------------------
// State

constinit const TVtPersistentClassRec TCheckForUpdatesState::ClassRec = VtClassRec<TCheckForUpdatesState>(
    "TCheckForUpdatesState", [] {
      using S = TCheckForUpdatesState;
      return VtProps(VtProp<&S::ToDesktop, &S::SetToDesktop>("ToDesktop").Default(false),
                     VtProp<&S::Build, &S::SetBuild>("Build").Default(0),
                     VtProp<&S::MsgDays, &S::SetMsgDays>("MsgDays").Default(0),
                     VtProp<&S::MsgBody, &S::SetMsgBody>("MsgBody"), VtProp<&S::MsgTitle, &S::SetMsgTitle>("MsgTitle"),
                     VtProp<&S::LastChecked, &S::SetLastChecked>("LastChecked").DateTime(),
                     VtProp<&S::MsgDate, &S::SetMsgDate>("MsgDate").DateTime(),
                     VtProp<&S::MsgDaysDate, &S::SetMsgDaysDate>("MsgDaysDate").DateTime());
    });

namespace {
const TPrefsClassRegistration<TCheckForUpdatesState> CheckForUpdatesStateRegistration(GetStateClasses());
}  // namespace

TCheckForUpdatesState::TCheckForUpdatesState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) {}

void TCheckForUpdatesState::SetMsgDate(TDateTime Value) { SetProp(FMsgDate, std::floor(Value), ipMsgDate); }
void TCheckForUpdatesState::SetMsgDaysDate(TDateTime Value)
{
  SetProp(FMsgDaysDate, std::floor(Value), ipMsgDaysDate);
}

void TCheckForUpdatesState::MessageChanged()
{
  PropChanging(ipMessage, true);
  PropChanging(ipMessage, false);
}

// ---------------------------------------------------------------------------
// The site and the query

namespace {
std::string& UpdateSite()
{
  static std::string site = DV_UPDATE_SITE;
  return site;
}

// Unreserved characters stay, every other byte is %XX.
std::string PercentEncoded(std::string_view Text)
{
  std::string out;
  for (const char c : Text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
        b == '_' || b == '~') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

constexpr std::string_view BuildMachine()
{
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

}  // namespace

const std::string& DvUpdateSite() { return UpdateSite(); }
void DvSetUpdateSite(std::string Site) { UpdateSite() = std::move(Site); }

TUpdateQuery UpdateQueryOfProgram(bool Silent)
{
  const TDvVersion& version = DvGetVersion();
  TUpdateQuery query;
  query.Product = "duvessa" + std::to_string(version.Major);
  query.Minor = version.Minor;
  query.Maintenance = version.Maintenance;
  query.Build = version.Build;
  query.Beta = version.Beta;
  query.Silent = Silent;
  query.Dark = UiDarkViews.load();
  query.Language = VtLoadResString(SCheckForUpdatesLang);
  utsname names{};
  if (::uname(&names) == 0) {
    query.OsVersion = names.release;
    query.Machine = names.machine;
  }
  return query;
}

std::string GetCheckForUpdatesURL(const std::string& Site, const TUpdateQuery& Query)
{
  if (Site.empty()) return {};
  std::string url = Site + "/checkupdates.php?";
  bool first = true;
  const auto add = [&](std::string_view Key, const std::string* Value) {
    url += first ? "" : "&";
    first = false;
    url += Key;
    if (Value) url += "=" + PercentEncoded(*Value);
  };
  const auto value = [&](std::string_view Key, const std::string& Value) { add(Key, &Value); };
  value("product", Query.Product);
  value("minor", std::to_string(Query.Minor));
  value("maint", std::to_string(Query.Maintenance));
  value("build", std::to_string(Query.Build));
  value("edition", "pro");
  value("cpuarch", std::string(BuildMachine()));
  if (Query.Beta) add("beta", nullptr);
  value("lang", Query.Language);
  if (Query.Silent) add("silent", nullptr);
  if (Query.Dark) add("dark", nullptr);
  value("platform", "linux");
  value("osver", Query.OsVersion);
  if (!Query.Machine.empty()) {
    // i386 to i686 are all "i386".
    const std::string& m = Query.Machine;
    const bool x86 = m.size() == 4 && m[0] == 'i' && m[1] >= '3' && m[1] <= '6' && m.compare(2, 2, "86") == 0;
    value("oscpu", x86 ? std::string("i386") : m);
  }
  return url;
}

// ---------------------------------------------------------------------------
// Replies and the schedule

std::string UpdateReplyAttribute(std::string_view Reply, std::string_view Name)
{
  const std::string key = std::string(Name) + "=\"";
  const std::size_t at = Reply.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = Reply.find('"', start);
  return std::string(Reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

namespace {
std::int32_t DecimalOrZero(const std::string& Text)
{
  std::int32_t value = 0;
  return TryStrToInt(Text, value) ? value : 0;
}
}  // namespace

void CheckForUpdatesReply(TCheckForUpdatesState& State, std::string_view Reply, TDateTime Now)
{
  State.SetLastChecked(Now);
  State.SetBuild(DecimalOrZero(UpdateReplyAttribute(Reply, "latestbuild")));
  const std::string title = UpdateReplyAttribute(Reply, "msgtitle");
  const std::string body = UpdateReplyAttribute(Reply, "msgbody");
  if (title == State.MsgTitle() && body == State.MsgBody()) return;
  State.SetMsgBody(body);
  State.SetMsgTitle(title);
  State.SetMsgDays(DecimalOrZero(UpdateReplyAttribute(Reply, "msgdays")));
  TDateTime cutoff;
  if (!TryStrToDateTime(UpdateReplyAttribute(Reply, "msgcutoff"), cutoff, DefaultFormatSettings())) cutoff = Now;
  State.SetMsgDate(cutoff);
  State.SetMsgDaysDate(Now);
  State.MessageChanged();
}

bool CheckForUpdatesDue(const TCheckForUpdatesState& State, int DayAmount, TDateTime Now)
{
  if (State.ChecksDisabled() || DayAmount <= 0) return false;
  return State.LastChecked() == 0 || std::floor(Now - State.LastChecked()) >= DayAmount;
}
