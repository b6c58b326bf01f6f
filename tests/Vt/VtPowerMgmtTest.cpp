/*
 * Exercises keep-awake requests against a login manager that the test itself runs on a private
 * bus. DBUS_SYSTEM_BUS_ADDRESS names that bus, so a request from VtPowerKeepAwake ends up in the
 * fake's Inhibit, which runs on the fake's own thread and answers with the write end of a pipe.
 * Whether a request is still held is judged from the read end alone: end of file means that no
 * copy of the write end is open any more. The fake is declared after the bus, so it disconnects
 * before the bus goes away.
 */
#include "VtPowerMgmt.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TestPrivateBus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A login manager of the test's own on a bus: its Inhibit records the
// arguments and hands out the write end of a new pipe, whose read end the
// test watches; or it refuses every request.
class TFakeLogin {
public:
  // One accepted request. Copies share the descriptor in ReadEnd, which the fake owns and closes
  // in its destructor, so a copy must not be used for polling after that.
  struct TInhibit {
    std::string What, Who, Why, Mode;
    int ReadEnd = -1;
  };

  // Returns only once the name has been requested, so a test can ask for a block right after
  // construction. A failed step is reported with ADD_FAILURE, because a fatal assertion cannot be
  // used in a constructor; FThread is then never started.
  TFakeLogin(const std::string& Address, bool Refuse = false) : FRefuse(Refuse)
  {
    // Static, because the bus goes on using the table after the constructor has returned. The
    // method takes four strings and answers one descriptor.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Inhibit", "ssss", "h", &TFakeLogin::Inhibit, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
    // The name comes last: by the time a client can find the service by name, its object is
    // already in place.
    if (sd_bus_new(&FBus) < 0 || sd_bus_set_address(FBus, Address.c_str()) < 0 ||
        sd_bus_set_bus_client(FBus, 1) < 0 || sd_bus_start(FBus) < 0 ||
        sd_bus_add_object_vtable(FBus, &FSlot, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable,
                                 this) < 0 ||
        sd_bus_request_name(FBus, "org.freedesktop.login1", 0) < 0) {
      ADD_FAILURE() << "the login service did not start";
      return;
    }
    // From here until the join in the destructor, only this thread touches FBus.
    FThread = std::thread([this] {
      while (!FStop) {
        const int r = sd_bus_process(FBus, nullptr);
        if (r < 0) break;
        // Zero from sd_bus_process means nothing was left to do. The wait is limited to 20,000
        // microseconds, so FStop is noticed within about 20 ms even on a quiet bus.
        if (r == 0) sd_bus_wait(FBus, 20'000);
      }
    });
  }
  TFakeLogin(const TFakeLogin&) = delete;
  TFakeLogin& operator=(const TFakeLogin&) = delete;
  // The thread is joined before the slot and the bus are released, since it uses both. After that
  // no handler can run, so FInhibits is read without the lock.
  ~TFakeLogin()
  {
    FStop = true;
    if (FThread.joinable()) FThread.join();
    sd_bus_slot_unref(FSlot);
    sd_bus_flush_close_unref(FBus);
    for (const auto& i : FInhibits) close(i.ReadEnd);
  }

  // Answers a copy taken under the lock, because the bus thread may append while the test looks at
  // the entries.
  std::vector<TInhibit> Inhibits()
  {
    std::lock_guard lock(FLock);
    return FInhibits;
  }

private:
  static int Inhibit(sd_bus_message* Call, void* UserData, sd_bus_error*)
  {
    auto& self = *static_cast<TFakeLogin*>(UserData);
    const char *what, *who, *why, *mode;
    // The four pointers refer to memory of the message; the strings in TInhibit copy them before
    // the call ends.
    int r = sd_bus_message_read(Call, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    // A refusal returns before anything is recorded, so Inhibits() stays empty for a refusing
    // fake.
    if (self.FRefuse) return sd_bus_reply_method_errorf(Call, SD_BUS_ERROR_ACCESS_DENIED, "Not allowed");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -errno;
    {
      std::lock_guard lock(self.FLock);
      // Recorded before the reply is sent, so a caller that has its answer also finds its request
      // in Inhibits().
      self.FInhibits.push_back({what, who, why, mode, fds[0]});
    }
    r = sd_bus_reply_method_return(Call, "h", fds[1]);  // sends a copy
    // Without this close the fake would itself hold a write end, and the read end would never
    // report end of file.
    close(fds[1]);
    return r;
  }

  const bool FRefuse;
  sd_bus* FBus = nullptr;
  sd_bus_slot* FSlot = nullptr;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::mutex FLock;
  std::vector<TInhibit> FInhibits;
};

// Whether the other end of a pipe's read end is closed (end of file within
// the time given), or still open.
bool WriterClosed(int ReadEnd, std::chrono::milliseconds Within)
{
  pollfd p{ReadEnd, POLLIN, 0};
  // A closed writer shows up as POLLHUP, which poll reports without being asked. With 0 ms this is
  // a plain look at the present state.
  if (poll(&p, 1, static_cast<int>(Within.count())) != 1) return false;
  char c;
  return read(ReadEnd, &c, 1) == 0;
}

template <typename F>
std::chrono::milliseconds TimeOf(F&& Call)
{
  // The steady clock is not moved by changes of the system time.
  const auto start = std::chrono::steady_clock::now();
  Call();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(PowerMgmt, WithoutABusTheAnswerIsNoneAndComesSoon)
{
  TTestFolder folder;
  // A socket that takes the connection and never answers: the bus's own
  // time-outs (25 s for a call) are not waited for.
  const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string silentPath = folder.File("silent");
  std::memcpy(addr.sun_path, silentPath.c_str(), silentPath.size() + 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections up to the backlog without an accept, so the client connects
  // and then waits in vain for a reply.
  ASSERT_EQ(listen(silent, 4), 0);

  struct TCase {
    std::string Address;
    std::chrono::milliseconds Within;
  };
  const std::vector<TCase> cases = {
      {"unix:path=" + folder.File("no-bus"), 1000ms},
      {"unix:path=" + silentPath, 5000ms},
      {"not an address", 1000ms},
  };
  for (const auto& c : cases) {
    TScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", c.Address);
    // Starts at 1, so the 0 expected below can only come from the call.
    TVtKeepAwakeHandle handle = 1;
    EXPECT_LT(TimeOf([&] { handle = VtPowerKeepAwake("Comparing"); }), c.Within) << c.Address;
    EXPECT_EQ(handle, 0u) << c.Address;
  }
  close(silent);
  VtPowerClearKeepAwake(0);  // does nothing
}

TEST(PowerMgmt, HoldsAnIdleBlockOfTheLoginManagerUntilCleared)
{
  TPrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  TScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
  TFakeLogin login(bus.Address());

  const TVtKeepAwakeHandle first = VtPowerKeepAwake("Comparing folders");
  // An empty reason is replaced by a general one, which is checked below.
  const TVtKeepAwakeHandle second = VtPowerKeepAwake("");
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  const auto inhibits = login.Inhibits();
  ASSERT_EQ(inhibits.size(), 2u);
  EXPECT_EQ(inhibits[0].What, "idle");
  EXPECT_EQ(inhibits[0].Who, "Duvessa");
  EXPECT_EQ(inhibits[0].Why, "Comparing folders");
  EXPECT_EQ(inhibits[0].Mode, "block");
  EXPECT_EQ(inhibits[1].Why, "Duvessa is busy");
  EXPECT_EQ(inhibits[1].Mode, "block");
  // Each request lasts while its descriptor is open, and only its own.
  EXPECT_FALSE(WriterClosed(inhibits[0].ReadEnd, 0ms));
  EXPECT_FALSE(WriterClosed(inhibits[1].ReadEnd, 0ms));
  VtPowerClearKeepAwake(first);
  // The end of a block may take a moment to show, so it gets up to two seconds; the other block
  // must simply still be open.
  EXPECT_TRUE(WriterClosed(inhibits[0].ReadEnd, 2000ms));
  EXPECT_FALSE(WriterClosed(inhibits[1].ReadEnd, 0ms));
  VtPowerClearKeepAwake(first);  // cleared already: nothing
  VtPowerClearKeepAwake(0);
  EXPECT_FALSE(WriterClosed(inhibits[1].ReadEnd, 0ms));
  VtPowerClearKeepAwake(second);
  EXPECT_TRUE(WriterClosed(inhibits[1].ReadEnd, 2000ms));
}

TEST(PowerMgmt, NoLoginManagerOrARefusalGivesNone)
{
  TPrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  TScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
  TVtKeepAwakeHandle handle = 1;
  EXPECT_LT(TimeOf([&] { handle = VtPowerKeepAwake("Comparing"); }), 1000ms);
  EXPECT_EQ(handle, 0u);
  // Joins the bus only now, so the request above met a running bus on which the test had put no
  // login manager.
  TFakeLogin refusing(bus.Address(), true);
  EXPECT_EQ(VtPowerKeepAwake("Comparing"), 0u);
  EXPECT_EQ(refusing.Inhibits().size(), 0u);
}

TEST(PowerMgmt, RequestsFromManyThreadsAtOnce)
{
  TPrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  TScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
  TFakeLogin login(bus.Address());

  constexpr int count = 8;
  // Sized beforehand, so each thread writes an element of its own and no lock is needed; the joins
  // come before the reading.
  std::vector<TVtKeepAwakeHandle> handles(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&handles, i] { handles[i] = VtPowerKeepAwake("Job " + std::to_string(i)); });
  for (auto& t : threads) t.join();
  const std::set<TVtKeepAwakeHandle> distinct(handles.begin(), handles.end());
  // Two equal handles would collapse into one element and make the set smaller than 8.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
  EXPECT_FALSE(distinct.contains(0));

  threads.clear();
  for (int i = 0; i < count; ++i) threads.emplace_back([&handles, i] { VtPowerClearKeepAwake(handles[i]); });
  for (auto& t : threads) t.join();
  const auto inhibits = login.Inhibits();
  ASSERT_EQ(inhibits.size(), static_cast<std::size_t>(count));
  // Entries stand in order of arrival, which need not be the order of the jobs, so the reason only
  // serves to name a failure.
  for (const auto& i : inhibits) EXPECT_TRUE(WriterClosed(i.ReadEnd, 2000ms)) << i.Why;
}

// A deferred request reaches the login manager only once its time has come:
// one cleared before never does, one held longer holds a block like a direct
// request until cleared.
TEST(PowerMgmt, DeferredRequestsAskOnlyWhenTheWorkLasts)
{
  TPrivateBus bus;
  ASSERT_FALSE(bus.Address().empty());
  TScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
  TFakeLogin login(bus.Address());

  TVtKeepAwakeHandle brief = 0, lasting = 0;
  EXPECT_LT(TimeOf([&] { brief = VtPowerKeepAwakeAfter("Brief", 300ms); }), 100ms);
  // Cleared well inside its 300 ms, so this request must never show up at the fake.
  VtPowerClearKeepAwake(brief);
  EXPECT_LT(TimeOf([&] { lasting = VtPowerKeepAwakeAfter("", 50ms); }), 100ms);
  EXPECT_NE(brief, 0u);
  EXPECT_NE(lasting, 0u);
  EXPECT_NE(brief, lasting);

  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (login.Inhibits().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(400ms);  // past the brief request's time
  const auto inhibits = login.Inhibits();
  // Had the brief request been sent after all, there would be two entries by now.
  ASSERT_EQ(inhibits.size(), 1u);
  EXPECT_EQ(inhibits[0].What, "idle");
  EXPECT_EQ(inhibits[0].Why, "Duvessa is busy");
  EXPECT_EQ(inhibits[0].Mode, "block");
  EXPECT_FALSE(WriterClosed(inhibits[0].ReadEnd, 0ms));
  VtPowerClearKeepAwake(brief);  // cleared already: nothing
  EXPECT_FALSE(WriterClosed(inhibits[0].ReadEnd, 0ms));
  VtPowerClearKeepAwake(lasting);
  EXPECT_TRUE(WriterClosed(inhibits[0].ReadEnd, 2000ms));

  // Requests from many threads at once get handles of their own, each asked for once.
  constexpr int count = 8;
  std::vector<TVtKeepAwakeHandle> handles(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&handles, i] { handles[i] = VtPowerKeepAwakeAfter("Job " + std::to_string(i), 20ms); });
  for (auto& t : threads) t.join();
  const std::set<TVtKeepAwakeHandle> distinct(handles.begin(), handles.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
  EXPECT_FALSE(distinct.contains(0));
  // The fake never drops an entry, so the lasting request still counts: 8 jobs and 1 make 9. The
  // handles are cleared only after this wait, as a job cleared before its 20 ms were over would
  // not ask at all.
  const auto all = std::chrono::steady_clock::now() + 5s;
  while (login.Inhibits().size() < count + 1 && std::chrono::steady_clock::now() < all) std::this_thread::sleep_for(10ms);
  for (const TVtKeepAwakeHandle handle : handles) VtPowerClearKeepAwake(handle);
  const auto later = login.Inhibits();
  ASSERT_EQ(later.size(), static_cast<std::size_t>(count + 1));
  // Entry 0 is the lasting request, already checked above.
  for (std::size_t i = 1; i < later.size(); ++i) EXPECT_TRUE(WriterClosed(later[i].ReadEnd, 2000ms)) << later[i].Why;
}

}  // namespace
