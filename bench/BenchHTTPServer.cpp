/*
 * Serves one repeating byte pattern over loopback HTTP. Starting it binds a listener, records the
 * port in a file in the folder, and detaches an accepting thread that fills one chunk and gives
 * each connection its own thread, which reads that chunk. The URL function reads the port file
 * back, so the server must be started first with the same folder.
 */
#include "BenchHTTPServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t BenchHTTPChunkSize = 1 << 20;

// Reads the request head, then sends the headers and, unless asked with
// HEAD, the body.
void BenchHTTPServeConnection(int Fd, const std::vector<char>& Chunk, std::int64_t BodySize)
{
  std::string head;
  char buffer[4096];
  // Searches all bytes received so far, because the blank line ending the head may be split
  // between two reads; 65536 bytes without it also end the wait.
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
                              "\r\nContent-Type: application/octet-stream\r\n"
                              "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nConnection: close\r\n\r\n";
  // MSG_NOSIGNAL turns a client's early close into a failed send instead of a SIGPIPE that would
  // end the process.
  bool ok = send(Fd, headers.data(), headers.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(headers.size());
  if (head.starts_with("HEAD ")) ok = false;
  for (std::int64_t sent = 0; ok && sent < BodySize;) {
    // Each piece starts where the last ended within the repeating chunk.
    const std::size_t offset = static_cast<std::size_t>(sent % static_cast<std::int64_t>(Chunk.size()));
    // With a 1048576-byte chunk, a body of 1500000 and 1000000 sent, the piece is min(500000,
    // 48576) = 48576; the next starts at offset 0.
    const std::size_t piece =
        static_cast<std::size_t>(std::min<std::int64_t>(BodySize - sent, static_cast<std::int64_t>(Chunk.size() - offset)));
    const ssize_t n = send(Fd, Chunk.data() + offset, piece, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) sent += n;
  }
  close(Fd);
}

}  // namespace

char BenchHTTPBodyByte(std::int64_t Offset)
{
  const std::size_t i = static_cast<std::size_t>(Offset % static_cast<std::int64_t>(BenchHTTPChunkSize));
  // Only the low eight bits remain: offset 251 gives 1757 + 1 = 1758, stored as 222.
  return static_cast<char>(i * 7 + i / 251);
}

void BenchStartHTTPServer(const std::string& Folder, std::int64_t BodySize)
{
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays zero, so the system picks a free one, which getsockname then reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error(std::string("the server cannot listen: ") + std::strerror(errno));
  std::ofstream(Folder + "/port") << ntohs(address.sin_port);
  std::thread([listener, BodySize] {
    std::vector<char> chunk(BenchHTTPChunkSize);
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = BenchHTTPBodyByte(static_cast<std::int64_t>(i));
    for (;;) {
      const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0)
        std::thread(BenchHTTPServeConnection, fd, std::cref(chunk), BodySize).detach();
      else if (errno != EINTR && errno != ECONNABORTED)
        return;
    }
  }).detach();
}

std::string BenchHTTPServerURL(const std::string& Folder, const std::string& Path)
{
  std::string port;
  std::ifstream(Folder + "/port") >> port;
  return "http://127.0.0.1:" + port + Path;
}
