// Exit codes on their way: the process's own through its converter, a
// launcher's through the converter registered for it and one datagram on the
// launcher's socket; the termination rule and its veto.
#include "DvExitCodes.h"

#include "DvAppHooks.h"
#include "DvVersion.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "VtMainThread.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// One message as a launcher reads it.
struct TDvLauncherMessage {
  std::uint32_t MsgId = 0;
  std::int32_t ProcessId = 0;
  std::uint32_t Value = 0;
  friend bool operator==(const TDvLauncherMessage&, const TDvLauncherMessage&) = default;
};

// A private runtime folder and settings folder per test, the real delivery
// installed, and a launcher socket a test can bind.
class DvExitCodesTest : public ::testing::Test {
protected:
  TTestFolder Folder;
  std::optional<TScopedEnv> Runtime;

  void SetUp() override
  {
    ASSERT_EQ(mkdir(Folder.File("run").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Folder.File("settings").c_str(), 0700), 0);
    Runtime.emplace("XDG_RUNTIME_DIR", Folder.File("run"));
    DvSetSettingsDir(Folder.File("settings"));
    DvInstallExitCodeDelivery();
    DvSetProcessExitCode(0);
  }
  void TearDown() override
  {
    for (int s : Sockets) close(s);
    DvSetExitCodeHook(nullptr);
    DvExitCodeConverter = nullptr;
    DvExitCodeConverterTable().clear();
    DvSetProcessExitCode(0);
    DvSetSettingsDir("");
  }

  // Binds launcher Id's socket; -1 on failure.
  int Bind(std::uint32_t Id)
  {
    const int dir = DvOpenLauncherSocketFolder(true);
    if (dir < 0) return -1;
    const std::string path = DvLauncherSocketFolder() + "/" + DvLauncherSocketName(Id);
    close(dir);
    const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      close(sock);
      return -1;
    }
    Sockets.push_back(sock);
    return sock;
  }

  // Every datagram waiting on Sock (the sends are complete when they return).
  static std::vector<TDvLauncherMessage> Received(int Sock)
  {
    std::vector<TDvLauncherMessage> messages;
    unsigned char buf[64];
    for (;;) {
      const ssize_t n = recv(Sock, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0) break;
      EXPECT_EQ(n, 12);
      TDvLauncherMessage m;
      std::memcpy(&m.MsgId, buf, 4);
      std::memcpy(&m.ProcessId, buf + 4, 4);
      std::memcpy(&m.Value, buf + 8, 4);
      messages.push_back(m);
    }
    return messages;
  }

private:
  std::vector<int> Sockets;
};

namespace DvExitCodesTestConverters {
std::int32_t Plus1000(std::int32_t Code) { return Code + 1000; }
}  // namespace DvExitCodesTestConverters

TEST_F(DvExitCodesTest, LauncherGetsOneExitCodeThroughItsConverter)
{
  const int sock = Bind(4242);
  ASSERT_GE(sock, 0);
  EXPECT_EQ(DvLauncherSocketFolder(), Folder.File("run") + "/duvessa-5");
  DvExitCodeConverterTable()[4242] = &DvExitCodesTestConverters::Plus1000;

  std::uint64_t receiver = 4242;
  DvSetExitCode(receiver, 13);
  EXPECT_EQ(receiver, 0u);
  DvSetExitCode(receiver, 13);  // reported once
  EXPECT_EQ(Received(sock), (std::vector<TDvLauncherMessage>{{DvMsgExitCode, getpid(), 1013}}));
  EXPECT_TRUE(DvExitCodeConverterTable().empty());

  // Without a registered converter the code goes as it is; a negative code
  // keeps its bits.
  receiver = 4242;
  DvSetExitCode(receiver, -2);
  EXPECT_EQ(Received(sock),
            (std::vector<TDvLauncherMessage>{{DvMsgExitCode, getpid(), static_cast<std::uint32_t>(-2)}}));
  EXPECT_EQ(DvProcessExitCode(), 0);  // a launcher's code is not the process's
}

TEST_F(DvExitCodesTest, ProcessExitCodeThroughTheProcessConverter)
{
  std::uint64_t receiver = DvProcessExitCodeReceiver;
  DvSetExitCode(receiver, 11);
  EXPECT_EQ(DvProcessExitCode(), 11);
  DvExitCodeConverter = &DvExitCodesTestConverters::Plus1000;
  receiver = DvProcessExitCodeReceiver;
  DvSetExitCode(receiver, 12);
  EXPECT_EQ(DvProcessExitCode(), 1012);
  EXPECT_EQ(receiver, 0u);
}

TEST_F(DvExitCodesTest, MessagesAndMissingLaunchers)
{
  // No folder yet, then a folder without the socket: silently -1.
  EXPECT_EQ(MacOSSendNSPortMessage(77, DvMsgExitCode, 1), -1);
  const int sock = Bind(77);
  ASSERT_GE(sock, 0);
  EXPECT_EQ(MacOSSendNSPortMessage(78, DvMsgExitCode, 1), -1);
  std::uint64_t gone = 78;
  DvSetExitCode(gone, 1);

  EXPECT_EQ(MacOSSendNSPortMessage(77, DvMsgExitCode, 5), 0);
  MacOSSendPidChangeEvent(77, 31337);
  // A 64-bit id reaches the launcher of its low 32 bits.
  MacOSSendExitCodeEvent((std::uint64_t{1} << 32) | 77, 14);
  EXPECT_EQ(Received(sock), (std::vector<TDvLauncherMessage>{{DvMsgExitCode, getpid(), 5},
                                                              {DvMsgNewPid, getpid(), 31337},
                                                              {DvMsgExitCode, getpid(), 14}}));
  EXPECT_EQ(DvLauncherSocketName(77), "dvcli.77");
  EXPECT_EQ(DvLauncherSocketName(0xFFFFFFFFu), "dvcli.-1");
}

TEST_F(DvExitCodesTest, FolderOthersMayEnterIsNotUsed)
{
  const int sock = Bind(55);
  ASSERT_GE(sock, 0);
  ASSERT_EQ(chmod(DvLauncherSocketFolder().c_str(), 0755), 0);
  EXPECT_EQ(MacOSSendNSPortMessage(55, DvMsgExitCode, 1), -1);
  EXPECT_TRUE(Received(sock).empty());
  ASSERT_EQ(chmod(DvLauncherSocketFolder().c_str(), 0700), 0);
  EXPECT_EQ(MacOSSendNSPortMessage(55, DvMsgExitCode, 1), 0);
}

TEST_F(DvExitCodesTest, WithoutRuntimeFolderTheSettingsFolderServes)
{
  TScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
  EXPECT_EQ(DvLauncherSocketFolder(), Folder.File("settings"));
  const int sock = Bind(9);
  ASSERT_GE(sock, 0);
  std::uint64_t receiver = 9;
  DvSetExitCode(receiver, 100);
  EXPECT_EQ(Received(sock), (std::vector<TDvLauncherMessage>{{DvMsgExitCode, getpid(), 100}}));
}

TEST(DvExitCodesTerminateTest, VetoKeepsTheLoopRunning)
{
  DvClearTerminateRequest();
  bool allow = false;
  DvCanTerminate = [&] { return allow; };
  DvTerminateIfDone();
  EXPECT_FALSE(DvTerminateRequested());
  allow = true;
  DvTerminateIfDone();
  EXPECT_TRUE(DvTerminateRequested());
  // The request wakes a loop that waits for calls.
  EXPECT_TRUE(VtProcessMainThreadCalls(0));
  DvCanTerminate = nullptr;
  DvClearTerminateRequest();
  DvTerminateIfDone();
  EXPECT_TRUE(DvTerminateRequested());
  DvClearTerminateRequest();
  VtProcessMainThreadCalls(0);
}
