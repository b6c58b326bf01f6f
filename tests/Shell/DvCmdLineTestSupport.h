// What the command-line tests share: saved workspaces in the preferences,
// and launcher sockets that collect the exit codes sent to them.
#pragma once

#include "DvExitCodes.h"
#include "DvGeneralPrefs.h"
#include "DvPrefs.h"
#include "DvWorkspaces.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Adds a workspace of that name to the preferences and saves them.
inline void DvTestAddWorkspace(const std::string& Name)
{
  auto item = std::make_unique<TWorkspaceItem>();
  item->SetName(Name);
  GetDvPrefs().Workspaces().Add(std::move(item));
  GetDvPrefs().SetModified(true);
  GetDvPrefs().Save(true);
}

// The workspace as the preferences file holds it now.
inline bool DvTestWorkspaceSaved(const std::string& Name)
{
  TPrefsManager reread;
  reread.LoadGlobal();
  int index = 0;
  return GetInstance<TDvPrefs>(reread).Workspaces().Find(Name, index);
}

// Launcher sockets bound for a test, closed with it.
class TDvTestLauncherSockets {
public:
  TDvTestLauncherSockets() = default;
  TDvTestLauncherSockets(const TDvTestLauncherSockets&) = delete;
  TDvTestLauncherSockets& operator=(const TDvTestLauncherSockets&) = delete;
  ~TDvTestLauncherSockets()
  {
    for (int s : FSockets) close(s);
  }

  // Binds launcher Id's socket.
  int Bind(std::uint32_t Id)
  {
    const int dir = DvOpenLauncherSocketFolder(true);
    EXPECT_GE(dir, 0);
    if (dir >= 0) close(dir);
    const std::string path = DvLauncherSocketFolder() + "/" + DvLauncherSocketName(Id);
    const int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    FSockets.push_back(sock);
    return sock;
  }
  // The exit codes waiting on Sock.
  static std::vector<std::uint32_t> ExitCodes(int Sock)
  {
    std::vector<std::uint32_t> codes;
    unsigned char buf[64];
    while (recv(Sock, buf, sizeof buf, MSG_DONTWAIT) == 12) {
      std::uint32_t id = 0, value = 0;
      std::memcpy(&id, buf, 4);
      std::memcpy(&value, buf + 8, 4);
      if (id == DvMsgExitCode) codes.push_back(value);
    }
    return codes;
  }

private:
  std::vector<int> FSockets;
};
