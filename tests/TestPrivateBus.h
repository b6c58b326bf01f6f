// A message bus of a test's own: dbus-daemon on a socket in a test folder,
// stopped when the object goes.
#pragma once

#include "TestEnv.h"
#include "TestFiles.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

class TPrivateBus {
public:
  TPrivateBus()
  {
    const std::string config = FFolder.File("bus.conf");
    WriteTestFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n"
                          "  <type>session</type>\n"
                          "  <listen>unix:path=" + FFolder.File("bus") + "</listen>\n"
                          "  <auth>EXTERNAL</auth>\n"
                          "  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                          "    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n"
                          "  </policy>\n"
                          "</busconfig>\n");
    int address[2];
    if (pipe2(address, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {"dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=3"};
    const std::vector<char*> argv = TestExecArray(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Not the test's output: a test process that dies without stopping the
    // bus must not leave a pipe open that its runner waits for.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, address[1], 3);
    // It reports that it cannot raise its descriptor limit, which it does not need here.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&FPid, "dbus-daemon", &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(address[1]);
    char c;
    while (read(address[0], &c, 1) == 1 && c != '\n') FAddress += c;
    close(address[0]);
  }
  TPrivateBus(const TPrivateBus&) = delete;
  TPrivateBus& operator=(const TPrivateBus&) = delete;
  ~TPrivateBus()
  {
    if (FPid <= 0) return;
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }

  // Empty when the bus did not start.
  const std::string& Address() const { return FAddress; }

private:
  TTestFolder FFolder;
  pid_t FPid = -1;
  std::string FAddress;
};
