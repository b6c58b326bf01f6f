// Program updates and news: the state that keeps the update site's last
// answer (the latest build and a news message), the request URL, the reply
// processing and the schedule of the silent checks.
//
// The update site is a setting, empty by default (DvUpdateSite: the policy
// file's UpdateSite, else the build's DV_UPDATE_SITE, an https origin such as
// "https://updates.example.org"); with no site nothing is ever contacted. Every request goes over https to
// exactly that origin: redirects are not followed and a reply is capped at
// UpdateReplyLimit bytes. The request runs on a worker; its reply is
// processed on the main thread, where the state and its notices live.
#pragma once

#include "DvPrefs.h"
#include "VtClasses.h"
#include "VtDateTime.h"

#include <cstdint>
#include <memory>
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

  // From the administrator's policy (bapDisableCheckForUpdates) when made;
  // never stored.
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

// The configured update site ("" when none, and for a value that is no
// https origin: "https://" and a host with an optional port, nothing after).
const std::string& DvUpdateSite();
// For tests: another site ("" switches the checks off again).
void DvSetUpdateSite(std::string Site);
// Whether Site reads as an https origin.
bool IsUpdateSiteOrigin(std::string_view Site);
// Whether URL lies on the configured site: the site followed by "/" or the
// end. False without a site.
bool IsUpdateSiteURL(std::string_view URL);

// The public key (PEM) that update packages must be signed with; "" when
// none: the file the policy's UpdateKey names, else the build's
// DV_UPDATE_KEY. Without a key nothing downloaded is ever installed.
const std::string& DvUpdateKey();
// For tests: another key.
void DvSetUpdateKey(std::string PEM);
// The whole of a small file (a key, a signature); raises for one that cannot
// be read or is larger than Limit bytes.
std::string ReadSmallFile(const std::string& FileName, std::int64_t Limit);

// The transfers from the update site, one at a time on a worker thread: the
// reply of the check into text (GetString) and a package into a file
// (GetFile). Every URL must lie on the configured site; redirects are
// refused. Events run on the main thread; none runs after Abort or the
// object's end.
class TUpdateHTTPGet {
public:
  TUpdateHTTPGet();
  // Aborts a running transfer and waits for its thread.
  ~TUpdateHTTPGet();
  TUpdateHTTPGet(const TUpdateHTTPGet&) = delete;
  TUpdateHTTPGet& operator=(const TUpdateHTTPGet&) = delete;

  bool Busy() const;
  // The text of URL, refused above Limit bytes; ignored while busy.
  void GetString(const std::string& URL, std::size_t Limit = UpdateReplyLimit);
  // URL into FileName, which must not exist (made 0600, never through a
  // link); a failed or aborted transfer removes it. Ignored while busy.
  void GetFile(const std::string& URL, const std::string& FileName);
  // Ends the running transfer: its file goes, no event follows but OnError
  // with the abort's text.
  void Abort();

  TVtMethodEvent<const std::string&> OnText;
  TNotifyEvent OnFileDone;
  TVtMethodEvent<const std::string&> OnError;
  // Total size (0 when the server gives none) and bytes read so far.
  TVtMethodEvent<std::int64_t, std::int64_t> OnProgress;

  struct TShared;

private:
  void Run(const std::string& URL, const std::string& FileName, std::size_t Limit);
  std::shared_ptr<TShared> FShared;
};

// Starts a check in the background whose reply updates State (and saves it
// when it has a manager); returns at once. Nothing happens without a site,
// and while a check still runs.
void SilentCheckForUpdates(TCheckForUpdatesState& State);
// Runs SilentCheckForUpdates when CheckForUpdatesDue; true when it did.
bool CheckForUpdatesOnSchedule(TCheckForUpdatesState& State, int DayAmount, TDateTime Now);
// Ends the background check (at the program's end, and in tests).
void EndSilentCheckForUpdates();
// The state store's instance (nullptr without a store).
TCheckForUpdatesState* CheckForUpdatesState();
// After a command line was processed: the scheduled check, every
// CheckForUpdatesDayAmt days of the preferences.
void CheckForUpdatesAfterCmdLine();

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
