// The remote benchmarks' servers (vsftpd, svnserve, sshd) in inetd mode under the
// tests' listener, started by the driver and dying with it.
#pragma once

#include "BenchSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// Starts the listener (the tests' inetd listener script, Listener) serving
// Program in inetd mode; it dies with the driver. PortOf(Folder, Name) then
// answers its port.
inline void StartInetdServer(const std::string& Listener, const std::string& Folder, const std::string& Name,
                             const std::vector<std::string>& Program)
{
  const std::string portFile = Folder + "/" + Name + ".port";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, portFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {"setpriv", "--pdeathsig", "KILL", "--", "python3", Listener};
  args.insert(args.end(), Program.begin(), Program.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "setpriv", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the listener");
  for (int i = 0; i < 200; ++i) {
    if (ReadWholeFile(portFile).find('\n') != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  throw std::runtime_error("the listener did not start");
}

// One vsftpd configuration under the listener.
inline void StartVsftpd(const std::string& Listener, const std::string& Folder, const std::string& Name,
                        const std::string& Config)
{
  const std::string conf = Folder + "/" + Name + ".conf";
  WriteWholeFile(conf, Config);
  StartInetdServer(Listener, Folder, Name, {"/usr/sbin/vsftpd", conf});
}

inline std::uint16_t PortOf(const std::string& Folder, const std::string& Name)
{
  const std::string text = ReadWholeFile(Folder + "/" + Name + ".port");
  return static_cast<std::uint16_t>(std::stoi(text.substr(text.find(':') + 1)));
}
