// VtHTTPDownload against curl: 1 GiB over HTTP from a local server into
// /dev/null. The server runs as a thread of the driver for all rounds (the
// driver starts it when it prepares the folder and leaves its port there); it
// answers every request with the same 1 GiB from a buffer in memory, so both
// sides read the same bytes at the same cost to the server. Each side runs in
// a fresh process, timed whole; both report the bytes they received.
#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtHTTPClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::int64_t BodySize = std::int64_t{1} << 30;

// Reads the request head (and ignores it), then sends the headers and the body.
void ServeConnection(int Fd, const std::vector<char>& Chunk)
{
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const ssize_t n = recv(Fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(Fd);
      return;
    }
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const std::string headers = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(BodySize) +
                              "\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  bool ok = send(Fd, headers.data(), headers.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(headers.size());
  for (std::int64_t sent = 0; ok && sent < BodySize;) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(BodySize - sent, Chunk.size()));
    const ssize_t n = send(Fd, Chunk.data(), piece, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) sent += n;
  }
  close(Fd);
}

// Starts the server thread and writes its port into the folder.
void StartServer(const std::string& Folder)
{
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("the server cannot listen: ") + std::strerror(errno));
  std::ofstream(Folder + "/port") << ntohs(address.sin_port);
  std::thread([listener] {
    std::vector<char> chunk(1 << 20);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 7 + i / 251);
    for (;;) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) std::thread(ServeConnection, fd, std::cref(chunk)).detach();
      else if (errno != EINTR && errno != ECONNABORTED) return;
    }
  }).detach();
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::string port;
  std::ifstream(Folder + "/port") >> port;
  const std::string url = "http://127.0.0.1:" + port + "/data";
  TBenchCase download{"VtHTTPDownload/curl -s -o /dev/null",
                      {.Run = [=](TBenchTimer&) {
                        TVtFileStream sink("/dev/null", fmOpenWrite);
                        std::int64_t received = 0;
                        VtHTTPDownload(url, &sink, [&](std::int64_t Completed, std::int64_t) { received = Completed; });
                        return std::to_string(received);
                      }},
                      {.Command = {"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url}},
                      false};
  return {download};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, StartServer, Cases);
}
