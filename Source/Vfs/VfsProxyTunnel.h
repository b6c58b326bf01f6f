// Tunnels of the remote resources' connections through a proxy: on a socket
// already connected to the proxy, one handshake asks it for a connection to
// the target, after which the socket carries the target's bytes.
//
//   HTTP CONNECT   "CONNECT host:port", Basic authentication when a user is
//                  given; any answer but 2xx fails (407: the login).
//   SOCKS 4        the target resolved here (IPv4 only), the user as user id.
//   SOCKS 4A       the target's name resolved by the proxy.
//   SOCKS 5        RFC 1928, names resolved by the proxy; with a password the
//                  user and password of RFC 1929 are offered too.
//
//   TVfsProxy proxy{vpkSocks5, "proxy.lan", 1080, "ann", password};
//   VfsOpenProxyTunnel(fd, proxy, "ftp.example.org", 21, wait);
//
// The handshake reads no byte past the proxy's answer: what the target sends
// at once (an FTP greeting) stays in the socket. Errors name the proxy and
// never hold its password; a proxy's own text in them is cut short and
// stripped of control characters.
#pragma once

#include "DvJobs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <string>

enum TVfsProxyKind : std::uint8_t { vpkNone, vpkHttpConnect, vpkSocks4, vpkSocks4A, vpkSocks5 };

struct TVfsProxy {
  TVfsProxyKind Kind = vpkNone;
  std::string Host;
  std::uint16_t Port = 0;
  std::string User;
  std::string Password;

  // "host:port" ("[v6]:port"), as messages and status lines name it.
  std::string Name() const;
};

// "host:port", a literal IPv6 address in brackets.
std::string VfsHostPortText(const std::string& Host, std::uint16_t Port);

// The proxy refused the login or the target, or broke its protocol.
VT_DECLARE_EXCEPTION(EVfsProxyError, EResourceError)

inline constexpr TVtResourceString SProxyLoginRefused{"vfsproxytunnel.sloginrefused",
                                                      "The proxy %s refused the login of user \"%s\""};
inline constexpr TVtResourceString SProxyLoginNeeded{"vfsproxytunnel.sloginneeded",
                                                     "The proxy %s asks for a login that was not given"};
inline constexpr TVtResourceString SProxyTargetRefused{"vfsproxytunnel.stargetrefused",
                                                       "The proxy %s refused the connection to %s: %s"};
inline constexpr TVtResourceString SProxyNoHost{"vfsproxytunnel.snohost",
                                                "The connection goes through a proxy, but no proxy host is set"};
inline constexpr TVtResourceString SProxyBadAnswer{"vfsproxytunnel.sbadanswer",
                                                   "The proxy %s did not answer as a %s proxy"};

// Waits until Fd is ready for Events (poll's); raises on a cancel or a
// time-out. The socket is non-blocking.
using TVfsProxyWait = std::function<void(int Fd, short Events)>;

// Asks the proxy on Fd for a tunnel to Host:Port. Raises EVfsProxyError on a
// refusal, and Wait's or the socket's errors.
void VfsOpenProxyTunnel(int Fd, const TVfsProxy& Proxy, const std::string& Host, std::uint16_t Port,
                        const TVfsProxyWait& Wait);
