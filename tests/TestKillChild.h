// Children that kill tests start and kill: a helper program run with a
// temporary folder of its own (so what a killed child leaves there stays in
// the test's folder), which writes one byte to its standard output once it
// has started its work.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Starts Argv (the program first) with TMPDIR=TmpDir; true after its start
// byte, false when it ended before.
inline bool StartKillChild(std::vector<std::string> Argv, const std::string& TmpDir, pid_t& Pid)
{
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  std::vector<char*> args;
  for (std::string& arg : Argv) args.push_back(arg.data());
  args.push_back(nullptr);
  std::vector<std::string> env = {"TMPDIR=" + TmpDir};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const int spawned = posix_spawn(&Pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char byte = 0;
  const bool started = spawned == 0 && read(out[0], &byte, 1) == 1;
  close(out[0]);
  EXPECT_EQ(spawned, 0);
  return started;
}

// Waits for the child; its wait status.
inline int ReapKillChild(pid_t Pid)
{
  int status = 0;
  while (waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}
