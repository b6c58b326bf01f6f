/*
 * Asks the update site for the latest build and news, and stores the answer in
 * TCheckForUpdatesState. A check that is due goes from CheckForUpdatesOnSchedule through the
 * single TUpdateChecker to TUpdateHTTPGet, whose worker thread fetches the reply and queues its
 * end on the main thread. There CheckForUpdatesReply takes the attributes into the state, which
 * notifies its listeners. The checker keeps a plain pointer to the state, so
 * EndSilentCheckForUpdates has to run before that state goes away. The site and the key are worked
 * out once, on first use, and shared by all callers.
 */
#include "DlgCheckForUpdates.h"

#include "DvAdminPolicies.h"
#include "DvGeneralPrefs.h"
#include "DvRuntimeVars.h"
#include "DvUpdateConfig.h"
#include "DvVersion.h"
#include "ViewClock.h"
#include "VtDateTime.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtHTTPClient.h"
#include "VtHTTPSClient.h"
#include "VtMainThread.h"
#include "VtPersistent.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtThreads.h"
#include "VtTime.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>


inline constexpr TVtResourceString SCheckForUpdatesLang{"dlgcheckforupdates.slang", "en"};

// ---------------------------------------------------------------------------
// State

constinit const TVtPersistentClassRec TCheckForUpdatesState::ClassRec = VtClassRec<TCheckForUpdatesState>(
    "TCheckForUpdatesState", [] {
      using S = TCheckForUpdatesState;
      // ChecksDisabled has no entry here, so it comes from the policy each time a state is made
      // and not from the state file.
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

TCheckForUpdatesState::TCheckForUpdatesState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FChecksDisabled(DvAdminPolicies.GetBools(bapDisableCheckForUpdates))
{
}

// Dropping the time first means SetProp compares whole days: 45000.25 and 45000.75 both become
// 45000, and the second raises no notice.
void TCheckForUpdatesState::SetMsgDate(TDateTime Value) { SetProp(FMsgDate, std::floor(Value), ipMsgDate); }
void TCheckForUpdatesState::SetMsgDaysDate(TDateTime Value)
{
  SetProp(FMsgDaysDate, std::floor(Value), ipMsgDaysDate);
}

void TCheckForUpdatesState::MessageChanged()
{
  // ipMessage has no field behind it, so both halves of the notice, before and after the change,
  // are raised by hand.
  PropChanging(ipMessage, true);
  PropChanging(ipMessage, false);
}

// ---------------------------------------------------------------------------
// The site and the query

std::string ReadSmallFile(const std::string& FileName, std::int64_t Limit)
{
  TVtFileStream file(FileName, fmOpenRead);
  const std::int64_t size = file.Size();
  // Checked before the string is allocated, so an oversized file costs no memory.
  if (size > Limit) throw EVtException("\"" + FileName + "\" is too large");
  std::string text(static_cast<std::size_t>(size), '\0');
  file.ReadBuffer(text.data(), size);
  return text;
}

namespace {
std::string& UpdateSite()
{
  // Worked out on the first call, so the policies must be loaded by then. A policy value that is
  // no https origin gives no site at all; it does not fall back to DV_UPDATE_SITE.
  static std::string site = [] {
    const std::string policy = DvAdminPolicies.GetString(bavUpdateSite);
    const std::string site = policy.empty() ? std::string(DV_UPDATE_SITE) : policy;
    return IsUpdateSiteOrigin(site) ? site : std::string();
  }();
  return site;
}

std::string& UpdateKey()
{
  static std::string key = [] {
    // The policy names a file, while DV_UPDATE_KEY is the key text itself. The file may have up to
    // 65536 bytes.
    const std::string file = DvAdminPolicies.GetString(bavUpdateKey);
    if (file.empty()) return std::string(DV_UPDATE_KEY);
    try {
      return ReadSmallFile(file, 1 << 16);
    } catch (const std::exception&) {
      return std::string();  // a key that cannot be read installs nothing
    }
  }();
  return key;
}

// Unreserved characters stay, every other byte is %XX.
std::string PercentEncoded(std::string_view Text)
{
  std::string out;
  for (const char c : Text) {
    // Unsigned, so that a byte above 0x7F prints as two hex digits instead of a sign-extended
    // number: a UTF-8 "é" becomes %C3%A9. The buffer holds the percent sign, two digits and the
    // closing null.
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

// The processor this program was built for, sent as "cpuarch". The "oscpu" value comes from uname
// at run time, and the two can differ.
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
const std::string& DvUpdateKey() { return UpdateKey(); }
void DvSetUpdateKey(std::string PEM) { UpdateKey() = std::move(PEM); }

bool IsUpdateSiteOrigin(std::string_view Site)
{
  if (!Site.starts_with("https://")) return false;
  const std::string_view authority = Site.substr(8);
  if (authority.empty() || authority.front() == ':') return false;
  for (const char c : authority) {
    const auto b = static_cast<unsigned char>(c);
    const bool allowed = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                         b == '.' || b == ':' || b == '[' || b == ']';
    // A trailing slash fails here too, and IsUpdateSiteURL relies on that: it expects the slash to
    // come after the site.
    if (!allowed) return false;  // no user, path, query or fragment
  }
  return true;
}

bool IsUpdateSiteURL(std::string_view URL)
{
  const std::string& site = DvUpdateSite();
  if (site.empty() || !URL.starts_with(site)) return false;
  // The prefix alone is not enough: for a site ending in "example.org", a URL that goes on with
  // ".net" also starts with it. The rest must therefore be empty or begin with a slash.
  const std::string_view rest = URL.substr(site.size());
  return rest.empty() || rest.front() == '/';
}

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
  // When uname fails, OsVersion and Machine stay empty: "osver" is then sent without a value and
  // "oscpu" is left out.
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
  // A null Value adds a bare flag such as "&silent"; otherwise the value follows percent-encoded.
  // Keys go in as they are, so they must need no encoding.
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
    // "i686" has four characters, a digit from 3 to 6 and then "86", so it is sent as "i386";
    // "x86_64" is longer and stays as it is.
    const bool x86 = m.size() == 4 && m[0] == 'i' && m[1] >= '3' && m[1] <= '6' && m.compare(2, 2, "86") == 0;
    value("oscpu", x86 ? std::string("i386") : m);
  }
  return url;
}

// ---------------------------------------------------------------------------
// Replies and the schedule

std::string UpdateReplyAttribute(std::string_view Reply, std::string_view Name)
{
  // A plain text search: in latestbuild="1234" the name latestbuild gives 1234. A Name that is the
  // tail of another attribute's name would match there too, so new names must not end alike.
  const std::string key = std::string(Name) + "=\"";
  const std::size_t at = Reply.find(key);
  if (at == std::string_view::npos) return {};
  const std::size_t start = at + key.size();
  const std::size_t end = Reply.find('"', start);
  // Without a closing quote the value runs to the end of the reply. Nothing is unescaped.
  return std::string(Reply.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

namespace {
std::int32_t DecimalOrZero(const std::string& Text)
{
  std::int32_t value = 0;
  // Missing or unreadable text counts as 0, so a reply without "latestbuild" sets Build back to 0.
  return TryStrToInt(Text, value) ? value : 0;
}
}  // namespace

void CheckForUpdatesReply(TCheckForUpdatesState& State, std::string_view Reply, TDateTime Now)
{
  // Set for any reply that arrives, even one without attributes, so the schedule counts from here.
  State.SetLastChecked(Now);
  State.SetBuild(DecimalOrZero(UpdateReplyAttribute(Reply, "latestbuild")));
  const std::string title = UpdateReplyAttribute(Reply, "msgtitle");
  const std::string body = UpdateReplyAttribute(Reply, "msgbody");
  // An unchanged message keeps its stored days and dates, so MsgDaysDate stays the day the message
  // first came. A reply that changes only "msgdays" or "msgcutoff" has no effect.
  if (title == State.MsgTitle() && body == State.MsgBody()) return;
  State.SetMsgBody(body);
  State.SetMsgTitle(title);
  State.SetMsgDays(DecimalOrZero(UpdateReplyAttribute(Reply, "msgdays")));
  TDateTime cutoff;
  if (!TryStrToDateTime(UpdateReplyAttribute(Reply, "msgcutoff"), cutoff, DefaultFormatSettings())) cutoff = Now;
  State.SetMsgDate(cutoff);
  State.SetMsgDaysDate(Now);
  // Comes last, so that listeners find the title, body, days and dates already in place.
  State.MessageChanged();
}

bool CheckForUpdatesDue(const TCheckForUpdatesState& State, int DayAmount, TDateTime Now)
{
  if (State.ChecksDisabled() || DayAmount <= 0) return false;
  // A LastChecked of 0 means never. With DayAmount 7, a check 6.9 days ago rounds down to 6 and is
  // not due; at 7.0 it is. A LastChecked in the future is not due either.
  return State.LastChecked() == 0 || std::floor(Now - State.LastChecked()) >= DayAmount;
}

// ---------------------------------------------------------------------------
// The transfers

// One transfer: what the worker and the main thread share. Owner is read and
// cleared on the main thread only.
struct TUpdateHTTPGet::TShared {
  TUpdateHTTPGet* Owner = nullptr;
  // Set on the main thread and polled by the worker, hence atomic.
  std::atomic<bool> Aborted{false};
  std::unique_ptr<TVtThread> Thread;
  // Set when the main thread handles the end, not when the worker stops, so Busy stays true until
  // then.
  bool Done = false;
};

namespace {

// The worker of one transfer; its transfer's shared part owns it and outlives
// it.
class TUpdateTransferThread : public TVtThread {
public:
  // Created suspended: the base is built before FWork, so the thread must not run until Run calls
  // Start.
  explicit TUpdateTransferThread(std::function<void()> Work) : TVtThread(true), FWork(std::move(Work)) {}

protected:
  void DoExecute() override { FWork(); }

private:
  std::function<void()> FWork;
};

// Text of a download, refused above its limit.
class TLimitedStringStream : public TStream {
public:
  explicit TLimitedStringStream(std::size_t Limit) : FLimit(Limit) {}
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    // Checked before appending, so the text never grows past the limit: with 65536, exactly 65536
    // bytes pass and one more raises. This also covers replies that announce no length.
    if (FText.size() + static_cast<std::size_t>(Count) > FLimit)
      throw EVtException(Format("The reply is larger than %d bytes", {static_cast<std::int64_t>(FLimit)}));
    FText.append(static_cast<const char*>(Buffer), static_cast<std::size_t>(Count));
    return Count;
  }
  // This stream only takes appended text, so its position is always the end.
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return static_cast<std::int64_t>(FText.size()); }
  void SetSize(std::int64_t) override {}
  std::string FText;

private:
  std::size_t FLimit;
};

}  // namespace

TUpdateHTTPGet::TUpdateHTTPGet() = default;

TUpdateHTTPGet::~TUpdateHTTPGet()
{
  if (!FShared) return;
  // With Owner cleared, ends and progress already queued on the main thread find nobody to notify.
  // The abort flag then lets the wait for the worker end early.
  FShared->Owner = nullptr;
  FShared->Aborted = true;
  FShared->Thread.reset();  // waits for the worker
}

bool TUpdateHTTPGet::Busy() const { return FShared && !FShared->Done; }

void TUpdateHTTPGet::GetString(const std::string& URL, std::size_t Limit) { Run(URL, {}, Limit); }

void TUpdateHTTPGet::GetFile(const std::string& URL, const std::string& FileName) { Run(URL, FileName, 0); }

void TUpdateHTTPGet::Abort()
{
  // Only raises the flag. The worker sees it at its next wait or block of file data, and Busy
  // stays true until the resulting OnError is delivered.
  if (Busy()) FShared->Aborted = true;
}

// An empty FileName asks for text of at most Limit bytes; otherwise the download goes into that
// file and Limit is not used.
void TUpdateHTTPGet::Run(const std::string& URL, const std::string& FileName, std::size_t Limit)
{
  if (Busy()) return;
  // The previous transfer has already reported its end, so its thread has little or nothing left
  // to do.
  if (FShared) FShared->Thread.reset();
  auto shared = std::make_shared<TShared>();
  shared->Owner = this;
  FShared = shared;
  const std::weak_ptr<TShared> weak = shared;
  // Runs on the main thread: the transfer's end, once.
  auto finish = [weak](std::optional<std::string> Text, std::string Error) {
    VtQueueOnMainThread([weak, Text = std::move(Text), Error = std::move(Error)] {
      const std::shared_ptr<TShared> t = weak.lock();
      // The object may have been destroyed between queueing and now.
      if (!t || !t->Owner || t->Done) return;
      // Set before the events, so that a handler can start the next transfer on the same object; t
      // keeps this transfer's data alive meanwhile.
      t->Done = true;
      TUpdateHTTPGet& owner = *t->Owner;
      // An error text decides first, then Text, which may be empty and still goes to OnText; with
      // neither, a file was finished.
      if (!Error.empty()) {
        if (owner.OnError) owner.OnError(&owner, Error);
      } else if (Text) {
        if (owner.OnText) owner.OnText(&owner, *Text);
      } else if (owner.OnFileDone) {
        owner.OnFileDone(&owner);
      }
    });
  };
  auto progress = [weak](std::int64_t Total, std::int64_t Read) {
    VtQueueOnMainThread([weak, Total, Read] {
      const std::shared_ptr<TShared> t = weak.lock();
      if (t && t->Owner && !t->Done && !t->Aborted && t->Owner->OnProgress)
        t->Owner->OnProgress(t->Owner, Total, Read);
    });
  };
  // The worker gets a plain pointer, and its callbacks weak ones. A strong one would let the
  // thread's own function keep alive the data that owns the thread.
  TShared* raw = shared.get();
  shared->Thread = std::make_unique<TUpdateTransferThread>([raw, URL, FileName, Limit, finish, progress] {
    int fd = -1;
    bool created = false;  // the file is ours to remove
    try {
      // Tested before a client exists, so a URL outside the site causes no connection.
      if (!IsUpdateSiteURL(URL))
        throw EVtException(Format("%s is not on the update site", {VtURLWithoutPassword(URL)}));
      TVtHTTPSClient client;
      client.OnWait = [raw] {
        // The exception unwinds the download into the handler below, which removes the file and
        // reports the end.
        if (raw->Aborted) throw EAbort("The transfer was aborted");
      };
      if (FileName.empty()) {
        TLimitedStringStream text(Limit);
        VtHTTPDownload(
            client, URL, &text, {},
            [&](std::int64_t Length, TVtTime) {
              // Refuses by the announced length, before the body is read; TLimitedStringStream
              // counts what really arrives.
              if (Length > static_cast<std::int64_t>(Limit))
                throw EVtException(Format("The reply is larger than %d bytes", {static_cast<std::int64_t>(Limit)}));
            },
            0);
        finish(std::move(text.FText), {});
        return;
      }
      fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) throw EFCreateError("Unable to create file \"" + FileName + "\": " + SysErrorMessage(errno));
      // Set only after open succeeded: O_EXCL fails for a file that already exists, and that file
      // must not be removed below.
      created = true;
      THandleStream file(fd);
      // One second back, so that the first block is reported at once.
      auto last = std::chrono::steady_clock::now() - std::chrono::seconds(1);
      VtHTTPDownload(
          client, URL, &file,
          [&](std::int64_t Read, std::int64_t Total) {
            if (raw->Aborted) throw EAbort("The transfer was aborted");
            const auto now = std::chrono::steady_clock::now();
            // At most one report per 100 ms, except the last one, where Read equals Total, so that
            // the display can reach the end.
            if (now - last < std::chrono::milliseconds(100) && Read != Total) return;
            last = now;
            // The download passes Read before Total, while OnProgress takes Total first. A
            // negative, unknown total becomes 0.
            progress(std::max<std::int64_t>(Total, 0), Read);
          },
          {}, 0);
      // Data can still fail to reach the disk after the last write; this shows it before
      // OnFileDone.
      if (::fsync(fd) != 0 || ::close(fd) != 0) {
        fd = -1;
        throw EWriteError("Unable to write \"" + FileName + "\": " + SysErrorMessage(errno));
      }
      fd = -1;
      finish(std::nullopt, {});
    } catch (const std::exception& E) {
      if (fd >= 0) ::close(fd);
      if (created) ::unlink(FileName.c_str());
      // The text must not be empty, because finish would take an empty error without Text for a
      // finished file.
      finish(std::nullopt, E.what()[0] ? E.what() : "The transfer failed");
    }
  });
  shared->Thread->Start();
}

// ---------------------------------------------------------------------------
// The silent check

namespace {

class TUpdateChecker {
public:
  explicit TUpdateChecker(TCheckForUpdatesState& State) : FState(&State)
  {
    // OnError is not handled: a failed check leaves the state alone, LastChecked included, so the
    // check remains due.
    FGet.OnText = VtMethod<&TUpdateChecker::TextDone>(this);
  }
  void Check(TCheckForUpdatesState& State)
  {
    // Returns before FState changes, so a running check still answers to the state it was started
    // for.
    if (FGet.Busy()) return;
    FState = &State;
    FGet.GetString(GetCheckForUpdatesURL(DvUpdateSite(), UpdateQueryOfProgram(true)));
  }

private:
  void TextDone(void*, const std::string& Reply)
  {
    CheckForUpdatesReply(*FState, Reply, DvViewNow());
    if (StateManager) FState->Save();
  }
  TCheckForUpdatesState* FState;
  TUpdateHTTPGet FGet;
};

std::unique_ptr<TUpdateChecker>& UpdateChecker()
{
  // Made on the first check and kept for later ones; resetting it destroys its transfer, which
  // aborts and waits for the worker.
  static std::unique_ptr<TUpdateChecker> checker;
  return checker;
}

}  // namespace

void SilentCheckForUpdates(TCheckForUpdatesState& State)
{
  // ChecksDisabled is not looked at here but in CheckForUpdatesDue, so a direct caller has to ask
  // for itself.
  if (DvUpdateSite().empty()) return;
  if (!UpdateChecker()) UpdateChecker() = std::make_unique<TUpdateChecker>(State);
  UpdateChecker()->Check(State);
}

bool CheckForUpdatesOnSchedule(TCheckForUpdatesState& State, int DayAmount, TDateTime Now)
{
  // True means that a check was due and requested, not that a reply came. Until one does, the next
  // call finds it due again.
  if (DvUpdateSite().empty() || !CheckForUpdatesDue(State, DayAmount, Now)) return false;
  SilentCheckForUpdates(State);
  return true;
}

void EndSilentCheckForUpdates() { UpdateChecker().reset(); }

TCheckForUpdatesState* CheckForUpdatesState()
{
  return StateManager ? &GetInstance<TCheckForUpdatesState>(*StateManager) : nullptr;
}

void CheckForUpdatesAfterCmdLine()
{
  TCheckForUpdatesState* state = CheckForUpdatesState();
  // Needs both stores, one for the last check and one for the interval; without either no check is
  // made.
  if (state && PrefsManager)
    CheckForUpdatesOnSchedule(*state, GetDvPrefs().Ints(TDvPrefs::ipCheckForUpdatesDayAmt), DvViewNow());
}
