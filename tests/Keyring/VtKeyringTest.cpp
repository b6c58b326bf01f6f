#include "VtKeyring.h"
#include "KeyringTestMode.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VtProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace {

using namespace std::chrono_literals;

const std::string KeyringTestApp = "Duvessa keyring test";

// The items "secret-tool search --all" listed: one "[/path]" line each.
int SearchedItems(const std::string& Out)
{
  int items = 0;
  for (std::size_t at = 0; (at = Out.find("[/", at)) != std::string::npos; ++at)
    if (at == 0 || Out[at - 1] == '\n') ++items;
  return items;
}

// A session bus and a keyring daemon of the test's own, for a process that
// the wrapper gave no bus: DBUS_SESSION_BUS_ADDRESS names it while it lives.
// The daemon keeps its login keyring in the wrapper's HOME, so a second one
// finds what the first stored.
class TOwnKeyringSession {
public:
  TOwnKeyringSession()
  {
    TVtProcessStartInfo bus;
    bus.Argv = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"};
    bus.StdOut = TVtProcessStdio::psPipe;
    bus.StdErr = TVtProcessStdio::psNull;
    FBus.Start(bus);
    std::string address;
    for (char c; read(FBus.StdOutFd(), &c, 1) == 1 && c != '\n';) address += c;
    FEnv.emplace("DBUS_SESSION_BUS_ADDRESS", address);

    TVtProcessStartInfo daemon;
    daemon.Argv = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"};
    daemon.StdIn = TVtProcessStdio::psPipe;
    daemon.StdOut = daemon.StdErr = TVtProcessStdio::psNull;
    FDaemon.Start(daemon);
    const std::string password = "own keyring";
    const bool written = write(FDaemon.StdInFd(), password.data(), password.size()) == ssize_t(password.size());
    FDaemon.CloseStdIn();
    // Ready once it owns the service's name.
    TVtProcessStartInfo waitInfo;
    waitInfo.Argv = {"gdbus", "wait", "--session", "--timeout", "60", "org.freedesktop.secrets"};
    TVtProcess wait;
    wait.Start(waitInfo);
    FReady = written && !address.empty() && wait.Wait().ExitCode == 0;
  }
  TOwnKeyringSession(const TOwnKeyringSession&) = delete;
  TOwnKeyringSession& operator=(const TOwnKeyringSession&) = delete;
  ~TOwnKeyringSession() { Stop(); }

  bool Ready() const { return FReady; }

  // The bus goes first, so that nothing starts another daemon on it.
  void Stop()
  {
    if (!FBus.HasExited()) FBus.Stop();
    if (!FDaemon.HasExited()) FDaemon.Stop();
  }

private:
  TVtProcess FBus, FDaemon;
  std::optional<TScopedEnv> FEnv;
  bool FReady = false;
};

template <typename F>
std::chrono::milliseconds KeyringTimeOf(F&& Call)
{
  const auto start = std::chrono::steady_clock::now();
  Call();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

class KeyringTest : public testing::Test {
protected:
  ~KeyringTest() override { VtKeyringSetTimeout(FTimeout); }

private:
  const int FTimeout = VtKeyringTimeout();
};

TEST_F(KeyringTest, StoresFindsReplacesAndDeletesByBothAttributes)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  const std::string id = "store-find";
  std::string secret = "stale", reason;

  EXPECT_EQ(VtKeyringLookup(KeyringTestApp, id, secret, &reason), krNotFound);
  EXPECT_EQ(secret, "");
  EXPECT_NE(reason, "");

  ASSERT_EQ(VtKeyringStore(KeyringTestApp, id, "first label", "c2VjcmV0LTE=", &reason), krFound) << reason;
  EXPECT_EQ(reason, "");
  ASSERT_EQ(VtKeyringLookup(KeyringTestApp, id, secret, &reason), krFound) << reason;
  EXPECT_EQ(secret, "c2VjcmV0LTE=");
  EXPECT_EQ(VtKeyringLookup("Another application", id, secret), krNotFound);
  EXPECT_EQ(VtKeyringLookup(KeyringTestApp, id + "-2", secret), krNotFound);
  EXPECT_EQ(VtKeyringDelete("Another application", id), krNotFound);

  // A second store replaces the item's secret and label; it adds no item.
  ASSERT_EQ(VtKeyringStore(KeyringTestApp, id, "second label", "c2VjcmV0LTI="), krFound);
  ASSERT_EQ(VtKeyringLookup(KeyringTestApp, id, secret), krFound);
  EXPECT_EQ(secret, "c2VjcmV0LTI=");
  const TSecretToolRun search = RunSecretTool({"search", "--all", "application", KeyringTestApp, "key-id", id});
  EXPECT_EQ(SearchedItems(search.Out), 1) << search.Out;
  EXPECT_THAT(search.Out, HasSubstr("label = second label"));

  EXPECT_EQ(VtKeyringDelete(KeyringTestApp, id, &reason), krFound) << reason;
  EXPECT_EQ(VtKeyringLookup(KeyringTestApp, id, secret), krNotFound);
  EXPECT_EQ(VtKeyringDelete(KeyringTestApp, id, &reason), krNotFound);
  EXPECT_NE(reason, "");
}

TEST_F(KeyringTest, SecretToolFindsOurItemsAndWeFindItsItems)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  const std::vector<std::string> secrets = {
      "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80=",
      "p\xc3\xa4sswort \xe2\x9c\x93 with spaces",
      std::string(4096, 'k'),
  };
  for (std::size_t i = 0; i < secrets.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string& secret = secrets[i];
    const std::string ours = "ours-" + std::to_string(i), theirs = "theirs-" + std::to_string(i);

    ASSERT_EQ(VtKeyringStore(KeyringTestApp, ours, "Duvessa test key", secret), krFound);
    const TSecretToolRun lookup = RunSecretTool({"lookup", "application", KeyringTestApp, "key-id", ours});
    EXPECT_EQ(lookup.Status, 0);
    EXPECT_EQ(lookup.Out, secret);

    ASSERT_EQ(RunSecretTool({"store", "--label=stored by secret-tool", "application", KeyringTestApp, "key-id", theirs},
                            secret)
                  .Status,
              0);
    std::string found;
    ASSERT_EQ(VtKeyringLookup(KeyringTestApp, theirs, found), krFound);
    EXPECT_EQ(found, secret);

    EXPECT_EQ(VtKeyringDelete(KeyringTestApp, theirs), krFound);
    EXPECT_EQ(RunSecretTool({"lookup", "application", KeyringTestApp, "key-id", theirs}).Status, 1);
    EXPECT_EQ(VtKeyringDelete(KeyringTestApp, ours), krFound);
  }
}

TEST_F(KeyringTest, CallsFromSeveralThreadsAtOnce)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  // Each call takes milliseconds; the long timeout only keeps a loaded machine from failing the case.
  VtKeyringSetTimeout(30'000);
  ASSERT_EQ(VtKeyringStore(KeyringTestApp, "shared", "shared", "shared secret"), krFound);
  constexpr int threads = 6, rounds = 8;
  std::vector<std::string> failures(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, &failures] {
      std::string& failed = failures[t];
      const std::string id = "thread-" + std::to_string(t);
      for (int r = 0; r < rounds; ++r) {
        const std::string value = id + "-round-" + std::to_string(r);
        std::string found, reason;
        if (VtKeyringStore(KeyringTestApp, id, id, value, &reason) != krFound) failed += "store: " + reason + "\n";
        if (VtKeyringLookup(KeyringTestApp, id, found, &reason) != krFound || found != value)
          failed += "lookup of " + value + ": " + found + " " + reason + "\n";
        if (VtKeyringLookup(KeyringTestApp, "shared", found, &reason) != krFound || found != "shared secret")
          failed += "shared lookup: " + found + " " + reason + "\n";
        if (VtKeyringDelete(KeyringTestApp, id, &reason) != krFound) failed += "delete: " + reason + "\n";
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
  EXPECT_EQ(VtKeyringDelete(KeyringTestApp, "shared"), krFound);
}

TEST_F(KeyringTest, TextsDBusCannotCarryAreRefused)
{
  KEYRING_TEST_MODE_ONLY("unlocked");
  struct TCase {
    std::string App, Id, Label;
  };
  const std::vector<TCase> cases = {
      {"bad \xff", "id", "label"},
      {KeyringTestApp, std::string("a\0b", 3), "label"},
      {KeyringTestApp, "id", "cut \xc3"},
  };
  for (const auto& c : cases) {
    std::string reason, secret;
    EXPECT_EQ(VtKeyringStore(c.App, c.Id, c.Label, "secret", &reason), krUnavailable);
    EXPECT_NE(reason, "");
    if (c.Label == "label") {
      EXPECT_EQ(VtKeyringLookup(c.App, c.Id, secret), krUnavailable);
    }
  }
}

TEST_F(KeyringTest, ALockedKeyringIsUnavailableAndNeverNotFound)
{
  const std::string present = "locked-present";
  if (KeyringTestMode() == "locked-setup") {
    ASSERT_EQ(VtKeyringStore(KeyringTestApp, present, "stored before the keyring was locked", "kept secret"), krFound);
    return;
  }
  KEYRING_TEST_MODE_ONLY("locked");
  VtKeyringSetTimeout(3000);
  struct TCase {
    const char* What;
    std::function<TVtKeyringResult(std::string& Secret, std::string& Reason)> Call;
  };
  const std::vector<TCase> cases = {
      {"lookup of a locked item",
       [&](std::string& S, std::string& R) { return VtKeyringLookup(KeyringTestApp, present, S, &R); }},
      // The locked collection may hide it: not found would make a caller start afresh.
      {"lookup of a missing item",
       [&](std::string& S, std::string& R) { return VtKeyringLookup(KeyringTestApp, "locked-absent", S, &R); }},
      {"store", [&](std::string&, std::string& R) { return VtKeyringStore(KeyringTestApp, "new", "l", "w7Kp-new", &R); }},
      {"replace", [&](std::string&, std::string& R) { return VtKeyringStore(KeyringTestApp, present, "l", "w7Kp-new", &R); }},
      {"delete", [&](std::string&, std::string& R) { return VtKeyringDelete(KeyringTestApp, present, &R); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::string secret = "stale", reason;
    TVtKeyringResult result{};
    EXPECT_LT(KeyringTimeOf([&] { result = c.Call(secret, reason); }), 3000ms + 2000ms);
    EXPECT_EQ(result, krUnavailable);
    EXPECT_NE(reason, "");
    EXPECT_THAT(reason, Not(HasSubstr("w7Kp")));
    if (secret != "stale") {
      EXPECT_EQ(secret, "");
    }
  }
}

TEST_F(KeyringTest, WithoutABusEveryCallIsUnavailableWithinTheTimeout)
{
  KEYRING_TEST_MODE_ONLY("nobus");
  constexpr auto timeout = 1500ms;
  VtKeyringSetTimeout(static_cast<int>(timeout.count()));

  // A socket that takes the connection and never answers.
  TTestFolder folder;
  const int silent = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string silentPath = folder.File("silent");
  ASSERT_LT(silentPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, silentPath.c_str(), silentPath.size() + 1);
  ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(silent, 16), 0);

  struct TBus {
    const char* What;
    std::optional<std::string> Address;
    bool Answers;
  };
  // The silent bus comes first: calls it left hanging must not hold up the next ones.
  const std::vector<TBus> buses = {
      {"a bus that never answers", "unix:path=" + silentPath, false},
      {"no bus at the address", std::getenv("DBUS_SESSION_BUS_ADDRESS"), true},
      {"no address", std::nullopt, true},
      {"not an address", "not an address", true},
  };
  struct TCall {
    const char* What;
    std::function<TVtKeyringResult(std::string& Reason)> Run;
  };
  const std::vector<TCall> calls = {
      {"lookup", [](std::string& R) { std::string s = "stale"; return VtKeyringLookup(KeyringTestApp, "k", s, &R); }},
      {"store", [](std::string& R) { return VtKeyringStore(KeyringTestApp, "k", "l", "w7Kp-nobus", &R); }},
      {"delete", [](std::string& R) { return VtKeyringDelete(KeyringTestApp, "k", &R); }},
  };
  for (const auto& bus : buses) {
    TScopedEnv env("DBUS_SESSION_BUS_ADDRESS", bus.Address);
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(bus.What) + ", " + call.What);
      std::string reason;
      TVtKeyringResult result{};
      const auto took = KeyringTimeOf([&] { result = call.Run(reason); });
      EXPECT_EQ(result, krUnavailable);
      EXPECT_LT(took, timeout + 2000ms);
      EXPECT_NE(reason, "");
      EXPECT_THAT(reason, Not(HasSubstr("w7Kp")));
      // Where the bus gives an answer, the call returns with it, not at its timeout.
      if (bus.Answers) {
        EXPECT_THAT(reason, Not(HasSubstr("did not answer within")));
      }
    }
  }
  close(silent);
}

TEST_F(KeyringTest, ALostBusLeavesTheProcessRunningAndANewOneIsUsed)
{
  KEYRING_TEST_MODE_ONLY("nobus");
  VtKeyringSetTimeout(30'000);
  std::string secret;
  {
    TOwnKeyringSession first;
    ASSERT_TRUE(first.Ready());
    ASSERT_EQ(VtKeyringStore(KeyringTestApp, "outlives", "l", "kept on disk"), krFound);
    first.Stop();
    // GDBus's default would end the process here (SIGTERM on a closed bus).
    EXPECT_EQ(VtKeyringLookup(KeyringTestApp, "outlives", secret), krUnavailable);
  }
  TOwnKeyringSession second;
  ASSERT_TRUE(second.Ready());
  std::string reason;
  EXPECT_EQ(VtKeyringLookup(KeyringTestApp, "outlives", secret, &reason), krFound) << reason;
  EXPECT_EQ(secret, "kept on disk");
}
