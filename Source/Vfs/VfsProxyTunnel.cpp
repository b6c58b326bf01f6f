#include "VfsProxyTunnel.h"

#include "VtFormat.h"
#include "VtSysUtils.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

std::string VfsHostPortText(const std::string& Host, std::uint16_t Port)
{
  return (Host.find(':') != std::string::npos ? "[" + Host + "]" : Host) + ":" + std::to_string(Port);
}

std::string TVfsProxy::Name() const { return VfsHostPortText(Host, Port); }

namespace {

constexpr std::size_t MaxAnswerLength = 16 * 1024;

// A proxy's own text as it may go into a message: printable, at most 200 bytes.
std::string Printable(std::string_view Text)
{
  std::string text;
  for (const char c : Text.substr(0, 200)) text += static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c;
  return text;
}

class TTunnel {
public:
  TTunnel(int AFd, const TVfsProxy& AProxy, const TVfsProxyWait& AWait) : FFd(AFd), FProxy(AProxy), FWait(AWait) {}

  void Send(const std::string& Bytes)
  {
    std::size_t sent = 0;
    while (sent < Bytes.size()) {
      const ssize_t n = send(FFd, Bytes.data() + sent, Bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        FWait(FFd, POLLOUT);
      } else {
        throw EResourceError("send: " + SysErrorMessage(n < 0 ? errno : EPIPE));
      }
    }
  }

  // Exactly Size bytes; the proxy closing first breaks its protocol.
  std::string Receive(std::size_t Size, const char* Protocol)
  {
    std::string bytes(Size, '\0');
    std::size_t got = 0;
    while (got < Size) {
      const ssize_t n = recv(FFd, bytes.data() + got, Size - got, 0);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        Bad(Protocol);
      } else if (errno == EAGAIN || errno == EINTR) {
        FWait(FFd, POLLIN);
      } else {
        throw EResourceError("recv: " + SysErrorMessage(errno));
      }
    }
    return bytes;
  }

  [[noreturn]] void Bad(const char* Protocol) const
  {
    throw EVfsProxyError(Format(VtLoadResString(SProxyBadAnswer), {FProxy.Name(), Protocol}));
  }
  [[noreturn]] void TargetRefused(const std::string& Target, const std::string& Why) const
  {
    throw EVfsProxyError(Format(VtLoadResString(SProxyTargetRefused), {FProxy.Name(), Target, Why}));
  }
  [[noreturn]] void LoginRefused() const
  {
    throw EVfsProxyError(Format(VtLoadResString(SProxyLoginRefused), {FProxy.Name(), Printable(FProxy.User)}));
  }

  const TVfsProxy& Proxy() const { return FProxy; }

private:
  int FFd;
  const TVfsProxy& FProxy;
  const TVfsProxyWait& FWait;
};

void CheckText(const TTunnel& Tunnel, const std::string& Text)
{
  // Nothing that could end a line or a field of the handshake early.
  if (Text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EVfsProxyError("A proxy login or target holding a line break or NUL cannot be sent to the proxy " +
                         Tunnel.Proxy().Name());
}

void HttpConnect(TTunnel& Tunnel, const std::string& Target)
{
  const TVfsProxy& proxy = Tunnel.Proxy();
  std::string request = "CONNECT " + Target + " HTTP/1.1\r\nHost: " + Target + "\r\n";
  if (!proxy.User.empty()) {
    const std::string login = proxy.User + ":" + proxy.Password;
    request += "Proxy-Authorization: Basic " + VtBase64Encode(login.data(), login.size()) + "\r\n";
  }
  request += "\r\n";
  Tunnel.Send(request);
  // Byte by byte: the target's first bytes follow the empty line at once.
  std::string answer;
  while (!answer.ends_with("\r\n\r\n") && !answer.ends_with("\n\n")) {
    if (answer.size() >= MaxAnswerLength) Tunnel.Bad("HTTP");
    answer += Tunnel.Receive(1, "HTTP");
  }
  const std::string status = answer.substr(0, answer.find_first_of("\r\n"));
  // "HTTP/1.1 200 Connection established"
  if (!status.starts_with("HTTP/") || status.find(' ') == std::string::npos) Tunnel.Bad("HTTP");
  const std::string rest = status.substr(status.find(' ') + 1);
  if (rest.size() < 3 || rest[0] < '1' || rest[0] > '5') Tunnel.Bad("HTTP");
  if (rest[0] == '2') return;
  // 407, or 401 as some proxies answer a wrong password.
  if (rest.starts_with("407") || rest.starts_with("401")) {
    if (proxy.User.empty())
      throw EVfsProxyError(Format(VtLoadResString(SProxyLoginNeeded), {proxy.Name()}));
    Tunnel.LoginRefused();
  }
  Tunnel.TargetRefused(Target, Printable(rest));
}

// The target's IPv4 address for SOCKS 4, resolved here.
in_addr ResolveIPv4(const std::string& Host)
{
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(Host.c_str(), nullptr, &hints, &found); rc != 0 || !found)
    throw EResourceError("Cannot resolve " + Host + " to an IPv4 address: " + gai_strerror(rc));
  const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return address;
}

void Socks4(TTunnel& Tunnel, bool ResolveHere, const std::string& Host, std::uint16_t Port)
{
  const TVfsProxy& proxy = Tunnel.Proxy();
  std::string request{'\x04', '\x01', static_cast<char>(Port >> 8), static_cast<char>(Port & 0xFF)};
  in_addr address{};
  const bool literal = inet_pton(AF_INET, Host.c_str(), &address) == 1;
  if (!literal && ResolveHere) address = ResolveIPv4(Host);
  if (literal || ResolveHere) {
    request.append(reinterpret_cast<const char*>(&address), 4);
  } else {
    // 0.0.0.x: the name follows the user id (SOCKS 4A).
    request.append({'\0', '\0', '\0', '\x01'});
  }
  request += proxy.User;
  request += '\0';
  if (!literal && !ResolveHere) {
    request += Host;
    request += '\0';
  }
  Tunnel.Send(request);
  const std::string answer = Tunnel.Receive(8, "SOCKS 4");
  if (answer[0] != '\0') Tunnel.Bad("SOCKS 4");
  switch (static_cast<unsigned char>(answer[1])) {
  case 90: return;
  case 92:
  case 93: Tunnel.LoginRefused();
  default: Tunnel.TargetRefused(VfsHostPortText(Host, Port), "request rejected or failed");
  }
}

const char* Socks5ReplyText(unsigned char Code)
{
  switch (Code) {
  case 1: return "general SOCKS server failure";
  case 2: return "connection not allowed by ruleset";
  case 3: return "network unreachable";
  case 4: return "host unreachable";
  case 5: return "connection refused";
  case 6: return "TTL expired";
  case 7: return "command not supported";
  case 8: return "address type not supported";
  default: return "unassigned failure";
  }
}

void Socks5(TTunnel& Tunnel, const std::string& Host, std::uint16_t Port)
{
  const TVfsProxy& proxy = Tunnel.Proxy();
  const bool login = !proxy.Password.empty();
  if (login && (proxy.User.size() > 255 || proxy.Password.size() > 255))
    throw EVfsProxyError("A SOCKS 5 user name or password is at most 255 bytes long (proxy " + proxy.Name() + ")");
  Tunnel.Send(login ? std::string{'\x05', '\x02', '\x00', '\x02'} : std::string{'\x05', '\x01', '\x00'});
  const std::string method = Tunnel.Receive(2, "SOCKS 5");
  if (method[0] != '\x05') Tunnel.Bad("SOCKS 5");
  const auto chosen = static_cast<unsigned char>(method[1]);
  if (chosen == 0x02 && login) {
    std::string request{'\x01', static_cast<char>(proxy.User.size())};
    request += proxy.User;
    request += static_cast<char>(proxy.Password.size());
    request += proxy.Password;
    Tunnel.Send(request);
    const std::string status = Tunnel.Receive(2, "SOCKS 5");
    if (status[1] != '\0') Tunnel.LoginRefused();
  } else if (chosen == 0xFF || chosen == 0x02) {
    if (!login) throw EVfsProxyError(Format(VtLoadResString(SProxyLoginNeeded), {proxy.Name()}));
    Tunnel.LoginRefused();
  } else if (chosen != 0x00) {
    Tunnel.Bad("SOCKS 5");
  }
  std::string request{'\x05', '\x01', '\x00'};
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, Host.c_str(), &v4) == 1) {
    request += '\x01';
    request.append(reinterpret_cast<const char*>(&v4), 4);
  } else if (inet_pton(AF_INET6, Host.c_str(), &v6) == 1) {
    request += '\x04';
    request.append(reinterpret_cast<const char*>(&v6), 16);
  } else {
    if (Host.empty() || Host.size() > 255) Tunnel.TargetRefused(Host, "the name is too long for SOCKS 5");
    request += '\x03';
    request += static_cast<char>(Host.size());
    request += Host;
  }
  request += static_cast<char>(Port >> 8);
  request += static_cast<char>(Port & 0xFF);
  Tunnel.Send(request);
  const std::string head = Tunnel.Receive(4, "SOCKS 5");
  if (head[0] != '\x05') Tunnel.Bad("SOCKS 5");
  if (head[1] != '\0') Tunnel.TargetRefused(VfsHostPortText(Host, Port), Socks5ReplyText(static_cast<unsigned char>(head[1])));
  // The bound address and port, not needed.
  switch (head[3]) {
  case '\x01': Tunnel.Receive(4 + 2, "SOCKS 5"); break;
  case '\x04': Tunnel.Receive(16 + 2, "SOCKS 5"); break;
  case '\x03': Tunnel.Receive(static_cast<unsigned char>(Tunnel.Receive(1, "SOCKS 5")[0]) + 2u, "SOCKS 5"); break;
  default: Tunnel.Bad("SOCKS 5");
  }
}

}  // namespace

void VfsOpenProxyTunnel(int Fd, const TVfsProxy& Proxy, const std::string& Host, std::uint16_t Port,
                        const TVfsProxyWait& Wait)
{
  TTunnel tunnel(Fd, Proxy, Wait);
  CheckText(tunnel, Host);
  CheckText(tunnel, Proxy.User);
  CheckText(tunnel, Proxy.Password);
  switch (Proxy.Kind) {
  case vpkNone: return;
  case vpkHttpConnect: HttpConnect(tunnel, VfsHostPortText(Host, Port)); return;
  case vpkSocks4: Socks4(tunnel, true, Host, Port); return;
  case vpkSocks4A: Socks4(tunnel, false, Host, Port); return;
  case vpkSocks5: Socks5(tunnel, Host, Port); return;
  }
}
