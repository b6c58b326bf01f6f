// Program updates and news: the state that keeps the update site's last
// answer (the latest build and a news message), the request URL, the reply
// processing and the schedule of the silent checks.
//
// The update site is a setting, empty by default (DvUpdateSite: the build's
// DV_UPDATE_SITE, an https origin such as "https://updates.example.org");
// with no site nothing is ever contacted. Every request goes over https to
// exactly that origin: redirects are not followed and a reply is capped at
// UpdateReplyLimit bytes. The request runs on a worker; its reply is
// processed on the main thread, where the state and its notices live.
#pragma once

#include "DvPrefs.h"
#include "VtDateTime.h"

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::size_t UpdateReplyLimit = 64 * 1024;

// The answer of the update site, stored in the state file.
class TCheckForUpdatesState : public TVtPersistentOf<TCheckForUpdatesState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TCheckForUpdatesState(TVtPersistent* AOwner = nullptr);

  // Property indexes of the change notices; ipMessage follows a new message.
  enum : std::int32_t {
    ipToDesktop,
    ipBuild,
    ipMsgDays,
    ipMsgBody,
    ipMsgTitle,
    ipLastChecked,
    ipMessage,
    ipMsgDate,
    ipMsgDaysDate
  };

  bool ToDesktop() const { return FToDesktop; }
  void SetToDesktop(bool Value) { SetProp(FToDesktop, Value, ipToDesktop); }
  std::int32_t Build() const { return FBuild; }
  void SetBuild(std::int32_t Value) { SetProp(FBuild, Value, ipBuild); }
  std::int32_t MsgDays() const { return FMsgDays; }
  void SetMsgDays(std::int32_t Value) { SetProp(FMsgDays, Value, ipMsgDays); }
  const std::string& MsgBody() const { return FMsgBody; }
  void SetMsgBody(const std::string& Value) { SetProp(FMsgBody, Value, ipMsgBody); }
  const std::string& MsgTitle() const { return FMsgTitle; }
  void SetMsgTitle(const std::string& Value) { SetProp(FMsgTitle, Value, ipMsgTitle); }
  TDateTime LastChecked() const { return FLastChecked; }
  void SetLastChecked(TDateTime Value) { SetProp(FLastChecked, Value, ipLastChecked); }
  // The two dates keep their date part only.
  TDateTime MsgDate() const { return FMsgDate; }
  void SetMsgDate(TDateTime Value);
  TDateTime MsgDaysDate() const { return FMsgDaysDate; }
  void SetMsgDaysDate(TDateTime Value);

  // From the administrator's policy when made; never stored.
  bool ChecksDisabled() const { return FChecksDisabled; }
  void SetChecksDisabled(bool Value) { FChecksDisabled = Value; }

  // Raises the message notice (ipMessage).
  void MessageChanged();

private:
  template <typename T>
  void SetProp(T& Field, const T& Value, std::int32_t Index)
  {
    if (Field == Value) return;
    PropChanging(Index, true);
    Field = Value;
    PropChanging(Index, false);
  }

  bool FToDesktop = false;
  std::int32_t FBuild = 0;
  std::int32_t FMsgDays = 0;
  std::string FMsgBody;
  std::string FMsgTitle;
  TDateTime FLastChecked = 0;
  TDateTime FMsgDate = 0;
  TDateTime FMsgDaysDate = 0;
  bool FChecksDisabled = false;
};

// The configured update site ("" when none).
const std::string& DvUpdateSite();
// For tests: another site ("" switches the checks off again).
void DvSetUpdateSite(std::string Site);

// What the request says of the running program and its system.
struct TUpdateQuery {
  std::string Product;  // the product code with the major version
  int Minor = 0, Maintenance = 0, Build = 0;
  bool Beta = false, Silent = false, Dark = false;
  std::string Language = "en";
  std::string OsVersion;  // uname's release
  std::string Machine;    // uname's machine; "" leaves "oscpu" out
};
// The running program's query (Silent as given).
TUpdateQuery UpdateQueryOfProgram(bool Silent);
// Site + "/checkupdates.php?" and the query, every value percent-encoded;
// empty without a site.
std::string GetCheckForUpdatesURL(const std::string& Site, const TUpdateQuery& Query);

// The value of the first Name="..." in the reply (case-sensitive); empty
// when missing.
std::string UpdateReplyAttribute(std::string_view Reply, std::string_view Name);
// Takes a reply into State at Now (local time): the latest build, and when
// title or body differ from the stored ones, the new message with its days
// and cut-off date (today when it does not read as a date), then the
// message notice.
void CheckForUpdatesReply(TCheckForUpdatesState& State, std::string_view Reply, TDateTime Now);
// Whether a silent check is due at Now: checks not disabled, DayAmount
// above 0, never checked or at least DayAmount whole days since.
bool CheckForUpdatesDue(const TCheckForUpdatesState& State, int DayAmount, TDateTime Now);
