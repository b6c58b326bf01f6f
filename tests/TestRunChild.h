// A child process run to its end, its standard output discarded.
#pragma once

#include "TestEnv.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs Argv (the program first) with the environment Env and its standard
// output on /dev/null, and waits for it to end: its wait status, or -1 when it
// did not start.
inline int TestRunChild(std::vector<std::string> Argv, std::vector<std::string> Env)
{
  const std::vector<char*> argv = TestExecArray(Argv);
  const std::vector<char*> env = TestExecArray(Env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid) return -1;
  return status;
}
