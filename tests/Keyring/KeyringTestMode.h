// The keyring that tests/Keyring/with-keyring set up for this run.
#pragma once

#include "VtProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

// "unlocked", "locked-setup" (the first run of the locked mode, with the
// keyring still unlocked: cases store there what the "locked" run expects),
// "locked" or "nobus"; empty when the program runs without the wrapper.
inline std::string KeyringTestMode()
{
  const char* mode = std::getenv("DV_KEYRING_TEST_MODE");
  return mode ? mode : "";
}

// Skips the case unless this run's keyring is the one named. Without the
// wrapper every case skips: none may touch the real user's keyring.
#define KEYRING_TEST_MODE_ONLY(Mode)                                                                 \
  do {                                                                                               \
    if (KeyringTestMode() != (Mode))                                                                 \
      GTEST_SKIP() << "runs with the " << (Mode) << " keyring of tests/Keyring/with-keyring";      \
  } while (false)

struct TSecretToolRun {
  int Status = -1;
  std::string Out;
};

// Runs secret-tool (libsecret's command-line tool) with Input on its standard input.
inline TSecretToolRun RunSecretTool(std::vector<std::string> Args, const std::string& Input = {})
{
  Args.insert(Args.begin(), "secret-tool");
  TVtProcess process;
  TVtProcessStartInfo info;
  info.Argv = std::move(Args);
  info.StdIn = TVtProcessStdio::psPipe;
  info.StdOut = TVtProcessStdio::psPipe;
  process.Start(info);
  for (std::size_t done = 0; done < Input.size();) {
    const ssize_t n = write(process.StdInFd(), Input.data() + done, Input.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  process.CloseStdIn();
  TSecretToolRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(process.StdOutFd(), buffer, sizeof buffer)) > 0;) run.Out.append(buffer, n);
  run.Status = process.Wait().ShellStatus();
  return run;
}

