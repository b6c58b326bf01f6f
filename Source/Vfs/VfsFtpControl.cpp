/*
 * Speaks the client side of FTP over non-blocking sockets: one control connection for commands and
 * replies, plus a data connection opened for each listing, download or upload. Connect opens the
 * control socket, with TLS where asked, and Login signs on. Transfers then run through
 * OpenTransfer, which negotiates the mode and opens the data side, and FinishTransfer, which
 * closes it and reads the final reply. Blocking points go through poll together with an eventfd,
 * so Abort and Disconnect can wake them from another thread. FSocketLock guards the stored
 * descriptors against that other thread, while FInput keeps reply bytes that arrived ahead of
 * their turn.
 */
#include "VfsFtpControl.h"

#include "VfsFtpResourceImpl.h"
#include "VtCryptoApi.h"
#include "VtCurlApi.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string.h>

namespace {

// Size of one step in ReceiveData and Store: a block of at most this many bytes is moved, then the
// throttle pause follows. The buffers of this size are vectors, so they stay off the thread's
// stack.
constexpr std::size_t TransferBufferSize = 256 * 1024;

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Tells a reply line with a code from free text: "220", "220 Hello" and "220-Hello" pass, "2200"
// does not, because the fourth character must be a space or a hyphen when there is one.
bool StartsWithCode(const std::string& Line)
{
  return Line.size() >= 3 && IsDigit(Line[0]) && IsDigit(Line[1]) && IsDigit(Line[2]) &&
         (Line.size() == 3 || Line[3] == ' ' || Line[3] == '-');
}

// Cuts spaces and control characters, everything up to 32, from both ends. The cast to unsigned
// matters: with a signed char, UTF-8 bytes above 127 would be negative and would be cut as well.
std::string TrimSpaces(std::string_view S)
{
  while (!S.empty() && static_cast<unsigned char>(S.front()) <= 32) S.remove_prefix(1);
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32) S.remove_suffix(1);
  return std::string(S);
}

std::string TrimRightControls(std::string_view S)
{
  while (!S.empty() && static_cast<unsigned char>(S.back()) <= 32) S.remove_suffix(1);
  return std::string(S);
}

// Takes the error number as an argument, so errno is read at the call, before building the text
// can change it.
[[noreturn]] void RaiseSocketError(const char* What, int Error)
{
  throw EVfsFtpSocketError(std::string(What) + ": " + SysErrorMessage(Error));
}

[[noreturn]] void RaiseReply(const TVfsFtpReply& Reply)
{
  throw EVfsFtpReplyError(Reply.Code, Reply.Message());
}

}  // namespace

// ---------------------------------------------------------------------------
// TVfsFtpReply

std::string TVfsFtpReply::Text() const
{
  // The lines as received, codes included, joined by CR LF. ReadReply passes this form to the log.
  std::string text;
  for (const std::string& line : Lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// The reply for people and for parsing: a line that starts with a code loses its first four
// characters, other lines stay whole. "213 1024" gives "1024"; a bare "213" gives an empty text,
// since the cut is limited to the line's length.
std::string TVfsFtpReply::Message() const
{
  std::string text;
  for (const std::string& line : Lines) {
    if (!text.empty()) text += '\n';
    text += StartsWithCode(line) ? line.substr(std::min<std::size_t>(line.size(), 4)) : line;
  }
  return text;
}

// ---------------------------------------------------------------------------
// TVfsFtpControl

TVfsFtpControl::TVfsFtpControl()
{
  // The event lives as long as the object and is non-blocking, so ClearSignal returns at once when
  // nothing was signalled.
  FEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FEvent < 0) RaiseSocketError("eventfd", errno);
}

TVfsFtpControl::~TVfsFtpControl()
{
  // explicit_bzero is used because the compiler may drop a plain memset on memory that is about to
  // be freed.
  for (std::string* secret : {&FProxy.Password, &FFirewall.Password})
    if (!secret->empty()) explicit_bzero(secret->data(), secret->size());
  // Connections go before the TLS context they were made from, and the event goes last.
  CloseData();
  CloseControl();
  if (FTlsContext) VtSsl().SSL_CTX_free(FTlsContext);
  if (FEvent >= 0) close(FEvent);
}

void TVfsFtpControl::CloseData()
{
  // SSL_free does not close the descriptor given with SSL_set_fd, so the socket is closed
  // separately. Freeing the TLS object first keeps it from outliving its descriptor. Calling this
  // with nothing open does nothing, which lets error paths call it freely.
  if (FDataTls) VtSsl().SSL_free(FDataTls);
  FDataTls = nullptr;
  CloseSocket(FData);
}

void TVfsFtpControl::CloseControl()
{
  if (FControlTls) VtSsl().SSL_free(FControlTls);
  FControlTls = nullptr;
  // The flag belongs to the connection being closed; a later TLS control connection starts out
  // protected again.
  FControlClear = false;
  CloseSocket(FSocket);
}

std::int32_t TVfsFtpControl::TlsVersion() const { return FControlTls ? VtSsl().SSL_version(FControlTls) : 0; }

namespace {

std::string TlsErrorText(const char* What)
{
  // Empties this thread's OpenSSL error queue into the text, oldest error first. Draining it also
  // keeps old entries from confusing the next SSL_get_error.
  std::string text = What;
  while (const unsigned long error = VtCrypto().ERR_get_error()) {
    char buffer[256];
    VtCrypto().ERR_error_string_n(error, buffer, sizeof buffer);
    text += std::string(": ") + buffer;
  }
  return text;
}

bool IsIPAddress(const std::string& Host)
{
  // The buffer is the larger IPv6 form, so it has room for either family's result.
  in6_addr address;
  return inet_pton(AF_INET, Host.c_str(), &address) == 1 || inet_pton(AF_INET6, Host.c_str(), &address) == 1;
}

}  // namespace

// Runs the client handshake on a connected non-blocking socket and returns the TLS object, which
// the caller then owns; on an exception it is freed here. Resume, when given, is the connection
// whose session is offered again, as OpenTransfer does for the data connection with the control
// connection's session.
ssl_st* TVfsFtpControl::StartTls(int Fd, ssl_st* Resume)
{
  const TVtSslApi& ssl = VtSsl();
  // The context is made at the first handshake and kept until the destructor, so control and data
  // connections share it and later connects reuse it.
  if (!FTlsContext) {
    FTlsContext = ssl.SSL_CTX_new(ssl.TLS_client_method());
    if (!FTlsContext) throw EVtTLSError(TlsErrorText("TLS set-up failed"), 0);
    // One handshake at TLS 1.2 or newer: older versions are never offered.
    ssl.SSL_CTX_ctrl(FTlsContext, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // Servers end data connections without close_notify; the transfer's
    // final reply on the protected control connection says it is complete.
    ssl.SSL_CTX_set_options(FTlsContext, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // The certificate is judged after the handshake, reasons and all.
    ssl.SSL_CTX_set_verify(FTlsContext, SSL_VERIFY_NONE, nullptr);
    if (FTls.ClientCertificate && !FTls.ClientCertificate->Use(FTlsContext))
      throw EVtTLSError(TlsErrorText("The client certificate cannot be used"), 0);
  }
  ssl_st* tls = ssl.SSL_new(FTlsContext);
  if (!tls) throw EVtTLSError(TlsErrorText("TLS set-up failed"), 0);
  auto fail = VtOnScopeFail([&] { ssl.SSL_free(tls); });
  ssl.SSL_set_fd(tls, Fd);
  // The server name extension carries host names, not literal addresses, so it is left out for an
  // IP address.
  if (!FHost.empty() && !IsIPAddress(FHost))
    ssl.SSL_ctrl(tls, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(FHost.c_str()));
  if (Resume) {
    // SSL_get1_session adds a reference and SSL_set_session takes its own, so ours is given back
    // at once.
    if (SSL_SESSION* session = ssl.SSL_get1_session(Resume)) {
      ssl.SSL_set_session(tls, session);
      ssl.SSL_SESSION_free(session);
    }
  }
  // SSL_get_error also looks at the thread's error queue; an old entry left there would turn a
  // plain "want read" into a failure.
  VtCrypto().ERR_clear_error();
  while (true) {
    const int rc = ssl.SSL_connect(tls);
    if (rc == 1) break;
    const int error = ssl.SSL_get_error(tls, rc);
    // On a non-blocking socket the handshake stops whenever it needs the network. Either direction
    // can be asked for, and SSL_connect is then simply called again.
    if (error == SSL_ERROR_WANT_READ)
      Wait(Fd, POLLIN);
    else if (error == SSL_ERROR_WANT_WRITE)
      Wait(Fd, POLLOUT);
    else
      throw EVtTLSError(TlsErrorText("TLS handshake failed"), error);
  }
  if (!Resume) CheckCertificate(tls);
  return tls;
}

// Collects the server's certificate and chain in DER form and has them judged against FHost, so
// FHost must be set before the handshake. A result that is not flawless goes to the AcceptInvalid
// callback, if there is one; without its consent the connect ends with the validity and the
// reasons in the exception.
void TVfsFtpControl::CheckCertificate(ssl_st* Tls)
{
  const TVtSslApi& ssl = VtSsl();
  const auto der = [](X509* Cert) {
    // With a null pointer i2d_X509 allocates the output itself, so it has to be released through
    // OpenSSL's own CRYPTO_free. A failed conversion yields an empty string.
    unsigned char* bytes = nullptr;
    const int length = VtCrypto().i2d_X509(Cert, &bytes);
    std::string result;
    if (length > 0) result.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    VtCrypto().CRYPTO_free(bytes, OPENSSL_FILE, OPENSSL_LINE);
    return result;
  };
  TVtCertificate certificate;
  // This call returns a reference of our own that must be freed, while the chain read below stays
  // the property of the TLS connection and must not be.
  if (X509* peer = ssl.SSL_get1_peer_certificate(Tls)) {
    certificate.DER = der(peer);
    VtCrypto().X509_free(peer);
  }
  // The client's chain starts with the server's own certificate.
  if (const auto* chain = reinterpret_cast<const OPENSSL_STACK*>(ssl.SSL_get_peer_cert_chain(Tls))) {
    for (int i = 0; i < VtCrypto().OPENSSL_sk_num(chain); ++i)
      certificate.Chain.push_back(der(static_cast<X509*>(VtCrypto().OPENSSL_sk_value(chain, i))));
  }
  TVtCertValidity validity = cvOk;
  TVtCertReasons reasons;
  VtValidateCertificateForSSL(certificate, FHost, validity, reasons);
  // Both conditions count: a certificate rated cvOk that still carries reasons is put to the
  // callback too.
  if (validity == cvOk && reasons.Empty()) return;
  if (FTls.AcceptInvalid && FTls.AcceptInvalid(certificate, validity, reasons)) {
    Status("Certificate accepted: " + VtCertReasonsText(reasons));
    return;
  }
  throw EVtTLSError("The server's certificate is not valid: " + VtCertReasonsText(reasons), 0, validity, reasons);
}

// Returns at least one byte, or 0 at the end of the stream, and waits as often as needed in
// between. Callers can therefore treat 0 as the end without looking at errno. Tls is null for a
// clear connection.
std::size_t TVfsFtpControl::ReceiveSome(int Fd, ssl_st* Tls, char* Buffer, std::size_t Size)
{
  // A socket shut down by Disconnect reads as its end: never take that for
  // the end of the data.
  const auto end = [this]() -> std::size_t {
    if (FShutDown) throw EVfsFtpSocketError("Disconnected");
    return 0;
  };
  while (true) {
    if (Tls) {
      // SSL_read takes an int, so the size is capped at 1 GiB to keep the conversion in range.
      const int n = VtSsl().SSL_read(Tls, Buffer, static_cast<int>(std::min<std::size_t>(Size, 1 << 30)));
      if (n > 0) return static_cast<std::size_t>(n);
      const int error = VtSsl().SSL_get_error(Tls, n);
      if (error == SSL_ERROR_ZERO_RETURN) return end();
      if (error == SSL_ERROR_WANT_READ) {
        Wait(Fd, POLLIN);
      } else if (error == SSL_ERROR_WANT_WRITE) {
        // TLS may have to send in the middle of a read, for example to answer a key update, so a
        // read can wait for the socket to become writable.
        Wait(Fd, POLLOUT);
      } else if (error == SSL_ERROR_SYSCALL && errno == 0) {
        // The peer closed the connection without a close_notify. That counts as the end here too;
        // whether the data is complete is settled elsewhere, by the final reply.
        return end();
      } else {
        if (FShutDown) throw EVfsFtpSocketError("Disconnected");
        throw EVfsFtpSocketError(TlsErrorText("TLS read failed"));
      }
      continue;
    }
    const ssize_t n = recv(Fd, Buffer, Size, 0);
    if (n > 0) return static_cast<std::size_t>(n);
    if (n == 0) return end();
    if (errno == EAGAIN || errno == EINTR)
      Wait(Fd, POLLIN);
    else if (FShutDown)
      // The server's reset that our own shutdown caused.
      throw EVfsFtpSocketError("Disconnected");
    else
      RaiseSocketError("recv", errno);
  }
}

// Closing and resetting happen under the lock that Disconnect takes. Otherwise Disconnect could
// shut down a descriptor number that was just closed and already given to another socket.
void TVfsFtpControl::CloseSocket(int& Fd)
{
  std::lock_guard lock(FSocketLock);
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

void TVfsFtpControl::Status(const std::string& Text)
{
  if (FLog) FLog->LogStatus(Text);
}

// Wakes the thread that waits in this object; it can be called from another thread. The signal is
// not consumed by the wait it ends: later waits keep throwing EVfsFtpSocketSignaled until
// ClearSignal is called.
void TVfsFtpControl::Abort()
{
  const std::uint64_t one = 1;
  // A full counter still wakes every wait, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t written = write(FEvent, &one, sizeof one);
}

void TVfsFtpControl::ClearSignal()
{
  // One read sets the counter back to zero, however many Abort calls were added to it.
  std::uint64_t value = 0;
  [[maybe_unused]] const ssize_t got = read(FEvent, &value, sizeof value);
}

void TVfsFtpControl::Disconnect()
{
  {
    // The sockets are shut down but not closed: the thread that works with them still holds their
    // numbers and closes them itself. FShutDown stays set until the next Connect, so calls that
    // fail because of this report "Disconnected".
    std::lock_guard lock(FSocketLock);
    FShutDown = true;
    if (FData >= 0) shutdown(FData, SHUT_RDWR);
    if (FSocket >= 0) shutdown(FSocket, SHUT_RDWR);
  }
  // Also wakes a wait on a socket not stored yet (a connect in progress).
  Abort();
}

// Blocks until the socket is ready, or throws. FTimeout limits one wait and not the whole
// operation, so a slow transfer that keeps moving does not time out; zero or less means no limit.
void TVfsFtpControl::Wait(int Fd, short Events)
{
  std::array<pollfd, 2> fds{pollfd{Fd, Events, 0}, pollfd{FEvent, POLLIN, 0}};
  while (true) {
    const int n = poll(fds.data(), fds.size(), FTimeout > 0 ? FTimeout : -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseSocketError("poll", errno);
    // The order of the checks matters: Disconnect also signals the event, so the flag is looked at
    // first to report a disconnect rather than an abort. An error state on the socket simply
    // returns, and the caller's next call on it yields the actual error.
    if (FShutDown) throw EVfsFtpSocketError("Disconnected");
    if (fds[1].revents & POLLIN) throw EVfsFtpSocketSignaled();
    if (n == 0) throw EVfsFtpSocketError("Connection timed out");
    return;
  }
}

// Sleeps for the throttle while still reacting to Abort and Disconnect, which a plain sleep would
// not.
void TVfsFtpControl::Pause(std::int64_t Milliseconds)
{
  if (Milliseconds <= 0) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  pollfd event{FEvent, POLLIN, 0};
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
    if (left <= 0) return;
    // Waits in slices of at most a second, which also keeps the value within poll's int: a pause
    // of 2500 ms is polled as about 1000, 1000 and 500. The time left is computed anew each round,
    // so an interruption does not lengthen the pause.
    const int n = poll(&event, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
    if (n < 0 && errno != EINTR) RaiseSocketError("poll", errno);
    if (FShutDown) throw EVfsFtpSocketError("Disconnected");
    if (n > 0 && (event.revents & POLLIN)) throw EVfsFtpSocketSignaled();
  }
}

// Races up to two addresses, normally one of each family, and returns the first socket that
// connects; the other is closed. The second starts when the first has failed or DualStackHeadStart
// milliseconds have gone by, so a dead route in one family costs little time. Addresses must hold
// at least one entry. The returned socket belongs to the caller.
int TVfsFtpControl::ConnectDualStack(const std::vector<sockaddr_storage>& Addresses)
{
  struct TAttempt {
    // -1 whenever there is nothing to close or poll: before the start, after a failure, and once
    // the winner has been taken out.
    int Fd = -1;
    bool Started = false;
    bool Failed = false;
    std::string Error;
  };
  std::vector<TAttempt> attempts(std::min<std::size_t>(Addresses.size(), 2));
  const auto fail = [](TAttempt& AAttempt, const char* AWhat, int AError) {
    AAttempt.Error = std::string(AWhat) + ": " + SysErrorMessage(AError);
    AAttempt.Failed = true;
    if (AAttempt.Fd >= 0) close(AAttempt.Fd);
    AAttempt.Fd = -1;
  };
  const auto closeAll = [&attempts] {
    for (TAttempt& attempt : attempts)
      if (attempt.Fd >= 0) close(attempt.Fd);
  };
  auto closeOnFail = VtOnScopeFail(closeAll);
  // Answers the socket when the connect completed at once.
  const auto start = [&](std::size_t AIndex) {
    // Starts one attempt. A false answer means either still in progress or failed; the attempt's
    // Failed flag tells the two apart.
    TAttempt& attempt = attempts[AIndex];
    const sockaddr_storage& address = Addresses[AIndex];
    attempt.Started = true;
    attempt.Fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (attempt.Fd < 0) {
      fail(attempt, "socket", errno);
      return false;
    }
    const socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (connect(attempt.Fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return true;
    if (errno != EINPROGRESS) fail(attempt, "connect", errno);
    return false;
  };
  const auto winner = [&](std::size_t AIndex) {
    const int fd = attempts[AIndex].Fd;
    // Taken out of the list first, so that closeAll leaves the winning socket open.
    attempts[AIndex].Fd = -1;
    closeAll();
    return fd;
  };
  using TClock = std::chrono::steady_clock;
  const TClock::time_point begun = TClock::now();
  const TClock::time_point secondAt = begun + std::chrono::milliseconds(DualStackHeadStart);
  if (start(0)) return winner(0);
  while (true) {
    // The other family joins once the first failed or its head start is over.
    if (attempts.size() > 1 && !attempts[1].Started && (attempts[0].Failed || TClock::now() >= secondAt))
      if (start(1)) return winner(1);
    // An attempt that has not started keeps the loop going, so the second address still gets its
    // turn after the first failed. When both have failed, the error of the first, preferred
    // address is reported.
    if (std::all_of(attempts.begin(), attempts.end(), [](const TAttempt& A) { return A.Started && A.Failed; }))
      throw EVfsFtpSocketError(attempts[0].Error);
    // Entry 0 is the event and entry k + 1 belongs to attempt polled[k]; the results below are
    // matched by that offset.
    std::vector<pollfd> fds{pollfd{FEvent, POLLIN, 0}};
    std::vector<std::size_t> polled;
    for (std::size_t i = 0; i < attempts.size(); ++i)
      if (attempts[i].Fd >= 0) {
        fds.push_back(pollfd{attempts[i].Fd, POLLOUT, 0});
        polled.push_back(i);
      }
    std::int64_t wait = -1;
    const auto now = TClock::now();
    // The timeout runs from the start of the first attempt and covers both; the second does not
    // get a fresh one.
    if (FTimeout > 0)
      wait = std::max<std::int64_t>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(begun + std::chrono::milliseconds(FTimeout) - now)
                 .count());
    // Poll must also return when the head start ends. With 3000 ms left of the timeout and 200 ms
    // to the second start, it waits 200 ms; without a timeout, -1 is replaced by those 200 ms.
    if (attempts.size() > 1 && !attempts[1].Started) {
      const std::int64_t toSecond =
          std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(secondAt - now).count());
      wait = wait < 0 ? toSecond : std::min(wait, toSecond);
    }
    const int n = poll(fds.data(), fds.size(), static_cast<int>(wait));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseSocketError("poll", errno);
    if (FShutDown) throw EVfsFtpSocketError("Disconnected");
    if (fds[0].revents & POLLIN) throw EVfsFtpSocketSignaled();
    for (std::size_t k = 0; k < polled.size(); ++k) {
      if (fds[k + 1].revents == 0) continue;
      TAttempt& attempt = attempts[polled[k]];
      // A finished non-blocking connect reports its outcome through SO_ERROR; being writable alone
      // does not mean it succeeded.
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(attempt.Fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error == 0) return winner(polled[k]);
      fail(attempt, "connect", error);
    }
    if (n == 0 && FTimeout > 0 && TClock::now() >= begun + std::chrono::milliseconds(FTimeout))
      throw EVfsFtpSocketError("Connection timed out");
  }
}

// Connects to one known address, as needed for a data connection to the control connection's peer.
// The socket belongs to the caller and is closed here if the connect fails or is interrupted.
int TVfsFtpControl::ConnectTo(const void* Address, unsigned AddressLength)
{
  const auto* address = static_cast<const sockaddr*>(Address);
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) RaiseSocketError("socket", errno);
  auto fail = VtOnScopeFail([fd] { close(fd); });
  if (connect(fd, address, AddressLength) != 0) {
    if (errno != EINPROGRESS) RaiseSocketError("connect", errno);
    Wait(fd, POLLOUT);
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) RaiseSocketError("connect", error);
  }
  return fd;
}

int TVfsFtpControl::ConnectHost(const std::string& Host, std::uint16_t Port)
{
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(Port);
  if (const int rc = getaddrinfo(Host.c_str(), service.c_str(), &hints, &found); rc != 0)
    throw EVfsFtpSocketError("Cannot resolve " + Host + ": " + gai_strerror(rc));
  const auto freeFound = VtOnScopeExit([found] { freeaddrinfo(found); });
  // The first address, and the first of the other family.
  std::vector<sockaddr_storage> addresses;
  // At most two addresses are kept, in the resolver's order. If it answers two IPv6 addresses and
  // then an IPv4 one, the first and the third are taken.
  for (const addrinfo* a = found; a && addresses.size() < 2; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    if (!addresses.empty() && a->ai_family == addresses.front().ss_family) continue;
    sockaddr_storage address{};
    std::memcpy(&address, a->ai_addr, a->ai_addrlen);
    addresses.push_back(address);
  }
  if (addresses.empty()) throw EVfsFtpSocketError("Cannot connect to " + Host);
  return ConnectDualStack(addresses);
}

int TVfsFtpControl::ConnectThroughProxy(const std::string& Host, std::uint16_t Port)
{
  if (FProxy.Host.empty()) throw EVfsProxyError(VtLoadResString(SProxyNoHost));
  // The tunnel is negotiated on the raw socket before any FTP or TLS byte, and Wait is handed over
  // so that the negotiation obeys the same timeout and Abort. Proxy errors pass through unchanged,
  // so callers can tell a refusing proxy from a lost connection.
  const int fd = ConnectHost(FProxy.Host, FProxy.Port);
  auto fail = VtOnScopeFail([fd] { close(fd); });
  try {
    VfsOpenProxyTunnel(fd, FProxy, Host, Port, [this](int AFd, short AEvents) { Wait(AFd, AEvents); });
  } catch (const EVfsProxyError&) {
    throw;
  } catch (const EVfsFtpSocketError&) {
    throw;
  } catch (const EResourceError& E) {
    // The socket's own failures are a lost connection, as without a proxy.
    throw EVfsFtpSocketError(E.Message());
  }
  return fd;
}

// Starts a new session on this object: what the previous one left is closed and forgotten, then
// come the socket, the greeting, HOST and TLS. Login is a separate step. If it fails once the
// socket is stored, the socket stays until Quit, the next Connect or the destructor closes it.
void TVfsFtpControl::Connect(const std::string& Host, std::uint16_t Port)
{
  CloseData();
  CloseControl();
  // Ends an earlier Disconnect or Abort. Without these two steps the first wait of the new
  // connection would throw immediately.
  FShutDown = false;
  ClearSignal();
  FInput.clear();
  FFeatures.clear();
  // A new server session starts with its own defaults, so the remembered type and mode no longer
  // hold and are sent again when needed.
  FTypeKnown = false;
  FModeZ = false;
  int fd = -1;
  if (Tunnelled()) {
    Status("Connecting to " + VfsHostPortText(Host, Port) + " through the proxy " + FProxy.Name() + ".");
    fd = ConnectThroughProxy(Host, Port);
  } else {
    Status("Connecting to " + Host + ":" + std::to_string(Port) + ".");
    fd = ConnectHost(Host, Port);
  }
  {
    std::lock_guard lock(FSocketLock);
    FSocket = fd;
    // A Disconnect that came while the connect was running found no stored socket to shut down; it
    // is made up for here, under the same lock.
    if (FShutDown) shutdown(fd, SHUT_RDWR);
  }
  Status("Connected.");
  // Set before any handshake, because the server name and the certificate check both use it.
  FHost = Host;
  FPeerName = VfsHostPortText(Host, Port);
  // With implicit TLS the handshake comes before the greeting, since the server sends nothing in
  // clear. The explicit mode further down first reads the greeting and then asks for TLS.
  if (FTls.Mode == ftmImplicit) FControlTls = StartTls(FSocket, nullptr);
  FGreeting = ReadReply();
  FLastReply = FGreeting;
  if (FGreeting.Code != 220) RaiseReply(FGreeting);
  FHostRefused = false;
  // A firewall would take HOST for itself.
  if (FSendHost && FFirewall.Style == ffsNone) {
    // A literal IPv6 address goes in brackets.
    const TVfsFtpReply host = SendCmd("HOST " + (Host.find(':') != std::string::npos ? "[" + Host + "]" : Host));
    FHostRefused = host.Code < 200 || host.Code > 299;
  }
  if (FTls.Mode == ftmExplicit) {
    // Required: a refusal ends the connect before anything else is sent.
    SendCmd("AUTH TLS", {234});
    FControlTls = StartTls(FSocket, nullptr);
  }
}

// Signs on at the firewall itself, for the styles that have a login of their own, and names the
// target server for SITE and OPEN. For the remaining styles it sends nothing, and Login weaves the
// firewall's data into the server's login instead.
void TVfsFtpControl::FirewallLogin()
{
  const TVfsFtpFirewall& firewall = FFirewall;
  const bool ownLogin = firewall.Style == ffsUserAtHost || firewall.Style == ffsSite || firewall.Style == ffsOpen ||
                        firewall.Style == ffsTransparent;
  if (ownLogin && !firewall.User.empty()) {
    TVfsFtpReply reply = SendCmd("USER " + firewall.User);
    // A firewall may accept the user without a password, so PASS is sent only after 331.
    if (reply.Code == 331) reply = SendCmd("PASS " + firewall.Password);
    if (reply.Code != 230 && reply.Code != 202)
      throw EVfsProxyError(Format(VtLoadResString(SProxyLoginRefused), {FPeerName, firewall.User}) + ": " +
                           reply.Message());
  }
  if (firewall.Style == ffsSite || firewall.Style == ffsOpen) {
    const TVfsFtpReply reply = SendCmd((firewall.Style == ffsSite ? "SITE " : "OPEN ") + firewall.Host);
    if (reply.Code / 100 != 2)
      throw EVfsProxyError(Format(VtLoadResString(SProxyTargetRefused), {FPeerName, firewall.Host, reply.Message()}));
  }
}

void TVfsFtpControl::Login(const std::string& User, const std::string& Password)
{
  const TVfsFtpFirewall& firewall = FFirewall;
  FirewallLogin();
  std::string user = User;
  std::string password = Password;
  const auto wipe = VtOnScopeExit([&password] {
    if (!password.empty()) explicit_bzero(password.data(), password.size());
  });
  // The firewall's user and password join the server's where the style says.
  const auto join = [](std::string& AText, char ASeparator, const std::string& APart) {
    if (!APart.empty()) AText += ASeparator + APart;
  };
  // With user joe, password p, host h, and firewall user f with password q, the styles send joe@h;
  // "joe@h f"; joe@f@h with p@q; and joe$h$f with p$q. In the first two the server's password goes
  // out unchanged.
  switch (firewall.Style) {
  case ffsUserAtHost: user += "@" + firewall.Host; break;
  case ffsUserAtHostProxyUser:
    user += "@" + firewall.Host;
    join(user, ' ', firewall.User);
    break;
  case ffsUserAtProxyUserAtHost:
    join(user, '@', firewall.User);
    user += "@" + firewall.Host;
    join(password, '@', firewall.Password);
    break;
  case ffsNovellBorder:
    user += "$" + firewall.Host + "$" + firewall.User;
    join(password, '$', firewall.Password);
    break;
  default: break;
  }
  TVfsFtpReply reply = SendCmd("USER " + user);
  if (reply.Code == 331) reply = SendCmd("PASS " + password);
  // In this style the firewall asks for its password separately, with 332 after the server's
  // password; a 530 to it means that the firewall's login failed, not the server's.
  if (reply.Code == 332 && firewall.Style == ffsUserAtHostProxyUser) {
    reply = SendCmd("ACCT " + firewall.Password);
    if (reply.Code == 530)
      throw EVfsProxyError(Format(VtLoadResString(SProxyLoginRefused), {FPeerName, firewall.User}) + ": " +
                           reply.Message());
  }
  if (reply.Code == 230 || reply.Code == 202) {
    // PBSZ has to precede PROT, and with TLS its value is 0 (RFC 4217). The command channel is
    // cleared last, so that these commands still travel protected.
    if (FControlTls) {
      SendCmd("PBSZ 0", {200});
      SendCmd(FTls.ProtectData ? "PROT P" : "PROT C", {200});
      if (FTls.ClearControl) ClearCommandChannel();
    }
    return;
  }
  // A 331 at this point is the answer to PASS, since the one to USER was dealt with above. These
  // codes are reported as a failed login, other replies as plain reply errors.
  if (reply.Code == 530 || reply.Code == 500 || reply.Code == 331 || reply.Code == 332)
    throw EVfsFtpLoginError(reply.Message());
  RaiseReply(reply);
}

// Ends TLS on the control connection while its socket stays open. The TLS object is kept and not
// freed: its session is still offered to data connections, and a non-null FControlTls is what
// makes OpenTransfer protect them.
void TVfsFtpControl::ClearCommandChannel()
{
  SendCmd("CCC", {200});
  // Our close_notify, then the server's: the bytes after it are clear.
  Status("Clearing the command channel.");
  while (true) {
    const int rc = VtSsl().SSL_shutdown(FControlTls);
    if (rc == 1) break;
    // 0 means that our close_notify is sent and the server's has not arrived; the next call reads
    // for it.
    if (rc == 0) continue;
    const int error = VtSsl().SSL_get_error(FControlTls, rc);
    if (error == SSL_ERROR_WANT_READ)
      Wait(FSocket, POLLIN);
    else if (error == SSL_ERROR_WANT_WRITE)
      Wait(FSocket, POLLOUT);
    else
      throw EVfsFtpSocketError(TlsErrorText("Clearing the command channel failed"));
  }
  FControlClear = true;
}

void TVfsFtpControl::Quit()
{
  if (Connected()) {
    try {
      SendCmd("QUIT");
    } catch (const Exception&) {
      // A server gone already needs no goodbye.
    }
  }
  // Done whether or not QUIT got through. The logger compares the status text below literally, so
  // the two must be changed together.
  CloseData();
  CloseControl();
  Status("Disconnected.");
}

void TVfsFtpControl::CheckArgument(const std::string& Text)
{
  // A line break inside a name would end the command early, and the server would read the rest as
  // another command. The explicit length 3 makes the NUL part of the set; without it the view
  // would end before it.
  if (Text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EVfsFtpUnsafeArgument(VtLoadResString(SFtpUnsafeArgument));
}

// Returns when all bytes are handed over, or throws. With TLS, Data and Size move only after a
// successful write, because OpenSSL expects a write that had to wait to be repeated with the same
// data.
void TVfsFtpControl::WriteAll(int Fd, ssl_st* Tls, const char* Data, std::size_t Size)
{
  while (Size > 0 && Tls) {
    const int n = VtSsl().SSL_write(Tls, Data, static_cast<int>(std::min<std::size_t>(Size, 1 << 30)));
    if (n > 0) {
      Data += n;
      Size -= static_cast<std::size_t>(n);
      continue;
    }
    const int error = VtSsl().SSL_get_error(Tls, n);
    if (error == SSL_ERROR_WANT_READ)
      Wait(Fd, POLLIN);
    else if (error == SSL_ERROR_WANT_WRITE)
      Wait(Fd, POLLOUT);
    else
      throw EVfsFtpSocketError(TlsErrorText("TLS write failed"));
  }
  while (Size > 0) {
    // MSG_NOSIGNAL turns a connection closed by the peer into an EPIPE error instead of a SIGPIPE
    // that would end the process.
    const ssize_t n = send(Fd, Data, Size, MSG_NOSIGNAL);
    if (n > 0) {
      Data += n;
      Size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      Wait(Fd, POLLOUT);
    } else {
      RaiseSocketError("send", n < 0 ? errno : EPIPE);
    }
  }
}

void TVfsFtpControl::WriteRaw(const std::string& Command)
{
  CheckArgument(Command);
  if (FSocket < 0) throw EVfsFtpSocketError("Not connected");
  if (FLog) FLog->LogSentData(Command);
  const std::string line = Command + "\r\n";
  WriteAll(FSocket, ControlTls(), line.data(), line.size());
}

// Returns the next control line without its line end. One receive can bring several lines, so the
// surplus stays in FInput: after "150 Ok", CR LF and "226 Do" arrive together, the first is
// returned and "226 Do" waits for its rest.
std::string TVfsFtpControl::ReadLine()
{
  std::array<char, 16384> buffer;
  while (true) {
    const std::size_t end = FInput.find('\n');
    if (end != std::string::npos) {
      if (end > MaxLineLength) throw EVfsFtpSocketError("The server sent a reply line that is too long");
      std::string line = FInput.substr(0, end);
      FInput.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Checked without a line end as well, so that a server that never sends one cannot make the
    // buffer grow without limit.
    if (FInput.size() > MaxLineLength) throw EVfsFtpSocketError("The server sent a reply line that is too long");
    if (FSocket < 0) throw EVfsFtpSocketError("Not connected");
    const std::size_t n = ReceiveSome(FSocket, ControlTls(), buffer.data(), buffer.size());
    if (n == 0) throw EVfsFtpSocketError("Connection closed by the server");
    FInput.append(buffer.data(), n);
  }
}

// Reads exactly one reply. A preliminary reply such as 150 is returned as it is; the final one
// that follows must be fetched by another call, as FinishTransfer does. Skipping or doubling a
// read would pair later commands with the wrong replies.
TVfsFtpReply TVfsFtpControl::ReadReply()
{
  TVfsFtpReply reply;
  std::string first = ReadLine();
  if (!StartsWithCode(first)) throw EVfsFtpSocketError("The server sent an invalid reply");
  reply.Code = std::stoi(first.substr(0, 3));
  const bool multiLine = first.size() > 3 && first[3] == '-';
  // A reply opened by "211-" runs until a line that starts with "211 " or is just "211". Lines in
  // between may begin with other digits or even "211-" without ending it.
  const std::string last = first.substr(0, 3) + " ";
  std::size_t total = first.size();
  reply.Lines.push_back(std::move(first));
  while (multiLine) {
    std::string line = ReadLine();
    // The 2 stands for the line end, so that a flood of empty lines reaches the limit too.
    total += line.size() + 2;
    if (total > MaxReplyLength) throw EVfsFtpSocketError("The server sent a reply that is too long");
    const bool done = line.starts_with(last) || line == last.substr(0, 3);
    reply.Lines.push_back(std::move(line));
    if (done) break;
  }
  if (FLog) FLog->LogReceivedData(reply.Text());
  return reply;
}

TVfsFtpReply TVfsFtpControl::SendCmd(const std::string& Command)
{
  WriteRaw(Command);
  FLastReply = ReadReply();
  return FLastReply;
}

// Throws when the reply's code is not among the expected ones. FLastReply is set by then, so the
// refusal can still be looked up.
TVfsFtpReply TVfsFtpControl::SendCmd(const std::string& Command, std::initializer_list<std::int32_t> Expected)
{
  TVfsFtpReply reply = SendCmd(Command);
  for (const std::int32_t code : Expected)
    if (reply.Code == code) return reply;
  RaiseReply(reply);
}

void TVfsFtpControl::ReadFeatures()
{
  FFeatures.clear();
  const TVfsFtpReply reply = SendCmd("FEAT");
  if (reply.Code != 211) return;
  for (std::size_t i = 1; i + 1 < reply.Lines.size(); ++i) {
    std::string feature = TrimSpaces(reply.Lines[i]);
    if (!feature.empty()) FFeatures.push_back(std::move(feature));
  }
}

bool TVfsFtpControl::HasFeature(std::string_view Name) const
{
  for (const std::string& feature : FFeatures) {
    // Compares the first word without regard to case: a line "REST STREAM" answers to "rest", but
    // not to "rest stream".
    const std::string_view word = std::string_view(feature).substr(0, feature.find(' '));
    if (word.size() == Name.size() &&
        std::equal(word.begin(), word.end(), Name.begin(), [](char A, char B) {
          return std::toupper(static_cast<unsigned char>(A)) == std::toupper(static_cast<unsigned char>(B));
        }))
      return true;
  }
  return false;
}

std::string TVfsFtpControl::RetrieveCurrentDir()
{
  const TVfsFtpReply reply = SendCmd("PWD", {257});
  // 257 "dir" text, with a quote inside the name doubled (RFC 959).
  const std::string& line = reply.Lines.front();
  std::size_t i = line.find('"');
  if (i == std::string::npos) return TrimSpaces(std::string_view(line).substr(4));
  // From 257 "/a""b" the loop yields /a"b: a doubled quote adds one, a single quote ends the name.
  std::string dir;
  for (++i; i < line.size(); ++i) {
    if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        dir += '"';
        ++i;
      } else {
        break;
      }
    } else {
      dir += line[i];
    }
  }
  return dir;
}

void TVfsFtpControl::ChangeDir(const std::string& Dir) { SendCmd("CWD " + Dir, {250, 200}); }

std::string TVfsFtpControl::System()
{
  const TVfsFtpReply reply = SendCmd("SYST", {215});
  return TrimSpaces(reply.Message());
}

void TVfsFtpControl::SetTransferType(bool Ascii)
{
  // The type is remembered to save a round trip per transfer. It is recorded after the server
  // agreed, so a refused TYPE leaves the old knowledge in place.
  if (FTypeKnown && FAscii == Ascii) return;
  SendCmd(Ascii ? "TYPE A" : "TYPE I", {200});
  FAscii = Ascii;
  FTypeKnown = true;
}

// Returns -1 when the server gives no usable size, so a missing SIZE command is not an error for
// the caller.
std::int64_t TVfsFtpControl::Size(const std::string& Name)
{
  const TVfsFtpReply reply = SendCmd("SIZE " + Name);
  if (reply.Code != 213) return -1;
  const std::string text = TrimSpaces(reply.Message());
  // Eighteen digits always fit into 64 bits, so stoll cannot overflow.
  if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), IsDigit)) return -1;
  return std::stoll(text);
}

// Returns the time exactly as the server names it, without applying a time zone. Anything that is
// not a real date and time raises a reply error that quotes the server's line.
TDateTime TVfsFtpControl::ModificationTime(const std::string& Name)
{
  const TVfsFtpReply reply = SendCmd("MDTM " + Name, {213});
  const std::string text = TrimSpaces(reply.Message());
  // YYYYMMDDHHMMSS, then maybe a fraction (RFC 3659).
  int fields[6] = {};
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  std::size_t at = 0;
  // Fourteen digits must be there before the loop indexes them. After a non-digit the fields hold
  // nonsense, but valid is tested before they are used.
  bool valid = text.size() >= 14;
  for (int f = 0; valid && f < 6; ++f) {
    for (int k = 0; k < widths[f]; ++k, ++at) {
      if (!IsDigit(text[at])) valid = false;
      fields[f] = fields[f] * 10 + (text[at] - '0');
    }
  }
  int milliseconds = 0;
  if (valid && at < text.size()) {
    valid = text[at] == '.' && at + 1 < text.size();
    // ".257" adds 200, 50 and 7 milliseconds. From the fourth digit on the scale is 0, so finer
    // fractions are checked for digits but add nothing.
    int scale = 100;
    for (++at; valid && at < text.size(); ++at, scale /= 10) {
      if (!IsDigit(text[at])) valid = false;
      milliseconds += (text[at] - '0') * scale;
    }
  }
  TDateTime date = 0, time = 0;
  if (!valid || !TryEncodeDate(fields[0], fields[1], fields[2], date) ||
      !TryEncodeTime(fields[3], fields[4], fields[5], milliseconds, time))
    throw EVfsFtpReplyError(reply.Code, "Received invalid file date (" + TrimSpaces(reply.Lines.front()) + ")");
  return date + time;
}

namespace {

// The port of "229 Entering Extended Passive Mode (|||port|)" (RFC 2428); 0
// when there is none.
std::uint32_t ExtendedPassivePort(const TVfsFtpReply& Reply)
{
  const std::string& line = Reply.Lines.front();
  const std::size_t open = line.find("(|||");
  std::uint32_t port = 0;
  std::size_t i = open == std::string::npos ? line.size() : open + 4;
  // The loop stops once the value passes 65535, so a long row of digits cannot overflow. For
  // "(|||70000|)" the result is 70000, which the caller's range check rejects.
  for (; i < line.size() && IsDigit(line[i]) && port <= 65535; ++i) port = port * 10 + static_cast<std::uint32_t>(line[i] - '0');
  return open == std::string::npos || i >= line.size() || line[i] != '|' ? 0 : port;
}

// The port of "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)"; the address is
// ignored. 0 when there is none.
std::uint32_t PassivePort(const TVfsFtpReply& Reply)
{
  // Message has removed the leading 227, which would otherwise be taken for the first of the six
  // numbers.
  const std::string text = Reply.Message();
  std::vector<std::uint32_t> numbers;
  std::size_t i = text.find_first_of("0123456789");
  while (i < text.size() && numbers.size() < 6) {
    std::uint32_t n = 0;
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]) && digits < 4; ++i, ++digits) n = n * 10 + (text[i] - '0');
    numbers.push_back(n);
    if (i >= text.size() || text[i] != ',') break;
    ++i;
  }
  // The port is sent as two bytes: with 195 and 80 at the end it is 195 * 256 + 80 = 50000.
  return numbers.size() == 6 && numbers[4] < 256 && numbers[5] < 256 ? numbers[4] * 256 + numbers[5] : 0;
}

}  // namespace

// Opens the passive data connection and stores it in FData, which owns it; the returned number is
// for use, not for closing. It goes to the host of the control connection, with only the port
// taken from the reply, so a server behind address translation that names an internal address
// still works.
int TVfsFtpControl::OpenDataConnection()
{
  int fd = -1;
  if (Tunnelled()) {
    // Through the proxy to the server's host, whose address the server's
    // reply does not decide either.
    TVfsFtpReply reply = SendCmd("PASV");
    std::uint32_t port = reply.Code == 227 ? PassivePort(reply) : 0;
    // EPSV is the fallback for servers that refuse PASV. A 227 whose port cannot be read does not
    // lead here but to the error below.
    if (reply.Code != 227) {
      reply = SendCmd("EPSV", {229});
      port = ExtendedPassivePort(reply);
    }
    if (port == 0 || port > 65535) throw EVfsFtpReplyError(FLastReply.Code, "The server named no usable data port");
    fd = ConnectThroughProxy(FHost, static_cast<std::uint16_t>(port));
  } else {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (getpeername(FSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
      RaiseSocketError("getpeername", errno);
    std::uint32_t port = 0;
    if (peer.ss_family == AF_INET6) {
      port = ExtendedPassivePort(SendCmd("EPSV", {229}));
      reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port = htons(static_cast<std::uint16_t>(port));
    } else {
      port = PassivePort(SendCmd("PASV", {227}));
      reinterpret_cast<sockaddr_in*>(&peer)->sin_port = htons(static_cast<std::uint16_t>(port));
    }
    // FLastReply is the reply to the PASV or EPSV just sent, so the error carries its code.
    if (port == 0 || port > 65535) throw EVfsFtpReplyError(FLastReply.Code, "The server named no usable data port");
    fd = ConnectTo(&peer, peerLength);
  }
  std::lock_guard lock(FSocketLock);
  FData = fd;
  // Covers a Disconnect that ran between the connect and this point and could not see the new
  // socket.
  if (FShutDown) shutdown(fd, SHUT_RDWR);
  return fd;
}

namespace {

// The data of one MODE Z transfer: a zlib stream, deflated when sent.
class TFtpZStream {
public:
  using TSink = std::function<void(const char*, std::size_t)>;

  explicit TFtpZStream(bool ADeflate) : FDeflate(ADeflate)
  {
    const int rc = FDeflate ? deflateInit(&FZ, Z_DEFAULT_COMPRESSION) : inflateInit(&FZ);
    if (rc != Z_OK) throw EVfsFtpSocketError("The compressor could not start");
  }
  ~TFtpZStream()
  {
    if (FDeflate)
      deflateEnd(&FZ);
    else
      inflateEnd(&FZ);
  }
  TFtpZStream(const TFtpZStream&) = delete;
  TFtpZStream& operator=(const TFtpZStream&) = delete;

  bool Ended() const { return FEnded; }

  // Feeds Size bytes (Finish: the last ones, deflating); Out gets what
  // comes out. Bytes after the end of the stream are ignored.
  void Feed(const char* Data, std::size_t Size, bool Finish, const TSink& Out)
  {
    // After the end of the stream further input is dropped, so the caller can go on reading the
    // connection until it closes.
    if (FEnded) return;
    FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data));
    FZ.avail_in = static_cast<uInt>(Size);
    std::array<char, 64 * 1024> out;
    for (;;) {
      // One input block can yield more than the output buffer holds. If it inflates to 150 KiB,
      // the rounds pass on 64, 64 and 22 KiB, and the third, with room left and no input, ends the
      // call.
      FZ.next_out = reinterpret_cast<Bytef*>(out.data());
      FZ.avail_out = static_cast<uInt>(out.size());
      const int rc = FDeflate ? deflate(&FZ, Finish ? Z_FINISH : Z_NO_FLUSH) : inflate(&FZ, Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_NEED_DICT)
        throw EVfsFtpSocketError("The compressed data is damaged");
      const std::size_t n = out.size() - FZ.avail_out;
      if (n > 0) Out(out.data(), n);
      if (rc == Z_STREAM_END) {
        FEnded = true;
        return;
      }
      // zlib had nothing to do, which happens when the output filled the buffer exactly in the
      // round before. It is not damage; more input may follow.
      if (rc == Z_BUF_ERROR && n == 0) return;
      // When finishing, running out of input is no reason to stop: deflate is called until it
      // reports the end of the stream, or its last bytes would be missing.
      if (FZ.avail_out != 0 && FZ.avail_in == 0 && !(FDeflate && Finish)) return;
    }
  }

private:
  // Zero-initialised, so zlib finds null allocator pointers and uses its own defaults.
  z_stream FZ{};
  bool FDeflate;
  bool FEnded = false;
};

// The address of a socket address without its port.
bool SameHost(const sockaddr_storage& A, const sockaddr_storage& B)
{
  if (A.ss_family != B.ss_family) return false;
  if (A.ss_family == AF_INET)
    return reinterpret_cast<const sockaddr_in&>(A).sin_addr.s_addr == reinterpret_cast<const sockaddr_in&>(B).sin_addr.s_addr;
  if (A.ss_family == AF_INET6)
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(A).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(B).sin6_addr, sizeof(in6_addr)) == 0;
  return false;
}

void SetPort(sockaddr_storage& Address, std::uint16_t Port)
{
  if (Address.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6&>(Address).sin6_port = htons(Port);
  else
    reinterpret_cast<sockaddr_in&>(Address).sin_port = htons(Port);
}

}  // namespace

// Binds the listening socket to a port of the configured range, or to one the system picks when
// either bound is zero or less. Address is updated with the port that was tried last.
void TVfsFtpControl::BindDataPort(int Fd, sockaddr_storage& Address, socklen_t Length)
{
  const auto bindTo = [&](std::int32_t Port) {
    SetPort(Address, static_cast<std::uint16_t>(Port));
    return bind(Fd, reinterpret_cast<const sockaddr*>(&Address), Length) == 0;
  };
  if (FPortMin <= 0 || FPortMax <= 0) {
    if (!bindTo(0)) RaiseSocketError("bind", errno);
    return;
  }
  if (FPortMin > FPortMax || FPortMax > 65535)
    throw EVfsFtpSocketError(Format(VtLoadResString(SFtpInvalidPortRange), {FPortMin, FPortMax}));
  TVfsFtpDataPortRange fallback;
  TVfsFtpDataPortRange& range = FPortRange ? *FPortRange : fallback;
  // Held over the whole search, so connections that share the range take turns and each continues
  // after the port the other one got.
  std::lock_guard lock(range.Lock);
  const std::int32_t last = range.LastDataPort;
  const std::int32_t start = last >= FPortMin && last < FPortMax ? last + 1 : FPortMin;
  const std::int32_t count = FPortMax - FPortMin + 1;
  for (std::int32_t i = 0; i < count; ++i) {
    // With the range 5000 to 5003 and 5001 used last, the search starts at 5002 and tries 5002,
    // 5003, 5000 and 5001: each port once, the most recently used one last.
    const std::int32_t port = FPortMin + (start - FPortMin + i) % count;
    if (bindTo(port)) {
      range.LastDataPort = port;
      return;
    }
  }
  throw EVfsFtpSocketError(Format(VtLoadResString(SFtpCannotBindPortRange), {FPortMin, FPortMax}));
}

// Opens the listener for an active transfer and tells the server where it is. It is bound to the
// local address of the control connection, which the server can evidently be reached from. The
// caller owns the returned socket.
int TVfsFtpControl::ListenForData()
{
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(FSocket, reinterpret_cast<sockaddr*>(&local), &length) != 0) RaiseSocketError("getsockname", errno);
  const int fd = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) RaiseSocketError("socket", errno);
  auto fail = VtOnScopeFail([fd] { close(fd); });
  // A port whose last data connection is still in TIME_WAIT can be bound
  // again; one listened on by anyone cannot.
  const int reuse = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  BindDataPort(fd, local, length);
  // Listening starts before the address is announced, because the server may connect as soon as it
  // has read the command.
  if (listen(fd, 4) != 0) RaiseSocketError("listen", errno);
  length = sizeof local;
  // Asked again because the system fills in the real port when it was bound as 0.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) RaiseSocketError("getsockname", errno);
  char host[INET6_ADDRSTRLEN] = {};
  if (local.ss_family == AF_INET6) {
    const auto& a6 = reinterpret_cast<const sockaddr_in6&>(local);
    inet_ntop(AF_INET6, &a6.sin6_addr, host, sizeof host);
    SendCmd("EPRT |2|" + std::string(host) + "|" + std::to_string(ntohs(a6.sin6_port)) + "|", {200});
  } else {
    const auto& a4 = reinterpret_cast<const sockaddr_in&>(local);
    inet_ntop(AF_INET, &a4.sin_addr, host, sizeof host);
    std::string text = host;
    std::replace(text.begin(), text.end(), '.', ',');
    const std::uint16_t port = ntohs(a4.sin_port);
    // The reverse of PassivePort: port 50000 is sent as 195,80.
    SendCmd("PORT " + text + "," + std::to_string(port >> 8) + "," + std::to_string(port & 0xFF), {200});
  }
  return fd;
}

// Waits for the server's connection and returns it. The address is compared without the port,
// since the server chooses its own port for the data.
int TVfsFtpControl::AcceptData(int Listener)
{
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  if (getpeername(FSocket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) RaiseSocketError("getpeername", errno);
  while (true) {
    sockaddr_storage from{};
    socklen_t fromLength = sizeof from;
    const int fd = accept4(Listener, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      if (SameHost(from, peer)) return fd;
      // Only the server may send or take the data.
      close(fd);
      Status("A data connection from another host was refused.");
      continue;
    }
    if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED)
      Wait(Listener, POLLIN);
    else
      RaiseSocketError("accept", errno);
  }
}

// Brings the server to MODE Z or back to plain streams before a transfer, and sends nothing when
// the mode is already right. Compression needs both FCompress and a FEAT line that reads "MODE Z",
// so without ReadFeatures it is not used.
void TVfsFtpControl::SelectTransferMode()
{
  bool offered = false;
  for (const std::string& line : FFeatures) {
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    offered = offered || upper == "MODE Z";
  }
  const bool wanted = FCompress && offered;
  if (wanted == FModeZ) return;
  const TVfsFtpReply reply = SendCmd(wanted ? "MODE Z" : "MODE S");
  if (reply.Code >= 200 && reply.Code <= 299)
    FModeZ = wanted;
  else if (wanted)
    FCompress = false;  // refused: the data stays as it is
  else
    RaiseReply(reply);
}

// Everything before the first data byte: mode, data socket, restart offset, command, and TLS on
// the data. Returns the connected socket, owned by FData. Afterwards the caller must move the data
// and call FinishTransfer, or close the data side with CloseData on failure.
int TVfsFtpControl::OpenTransfer(const std::string& Command, std::int64_t Offset)
{
  // Checked before PASV, so a refused name sends nothing at all.
  CheckArgument(Command);
  SelectTransferMode();
  int listener = -1;
  // The listener is needed for one connection and goes when this method ends, successful or not.
  const auto closeListener = VtOnScopeExit([&listener] {
    if (listener >= 0) close(listener);
  });
  int data = -1;
  // A proxy's tunnel only goes out: the server could not reach a port of ours.
  const bool passive = FPassive || Tunnelled();
  if (!FPassive && passive && !FActiveRefusedTold) {
    Status("Active data connections cannot pass the proxy; the data connection is passive.");
    FActiveRefusedTold = true;
  }
  if (passive) {
    data = OpenDataConnection();
  } else {
    listener = ListenForData();
  }
  auto fail = VtOnScopeFail([this] { CloseData(); });
  // REST applies to the command that directly follows it, so nothing may be sent in between.
  if (Offset > 0) SendCmd("REST " + std::to_string(Offset), {350});
  const TVfsFtpReply reply = SendCmd(Command);
  if (reply.Code != 125 && reply.Code != 150) RaiseReply(reply);
  if (!passive) {
    // Accepted after the preliminary reply: a server that refuses the command never connects, and
    // waiting first would end in a timeout instead of its error. A connection made earlier waits
    // in the listen queue.
    data = AcceptData(listener);
    std::lock_guard lock(FSocketLock);
    FData = data;
    if (FShutDown) shutdown(data, SHUT_RDWR);
  }
  // The server starts its side of the handshake once it has answered.
  if (FControlTls && FTls.ProtectData) {
    FDataTls = StartTls(data, FControlTls);
    FDataReused = VtSsl().SSL_session_reused(FDataTls) == 1;
  }
  return data;
}

// Reads the data connection to its end and passes the plain bytes on. A negative Limit means none;
// otherwise the block that would exceed it is not delivered.
void TVfsFtpControl::ReceiveData(int Data, const std::function<void(const char*, std::size_t)>& Sink,
                                 std::int64_t Limit)
{
  std::vector<char> buffer(TransferBufferSize);
  std::int64_t total = 0;
  // The limit counts the bytes as they come out, after any inflating.
  const auto deliver = [&](const char* Bytes, std::size_t Size) {
    total += static_cast<std::int64_t>(Size);
    if (Limit >= 0 && total > Limit) throw EVfsFtpSocketError("The server sent a listing that is too long");
    Sink(Bytes, Size);
  };
  std::unique_ptr<TFtpZStream> inflater = FModeZ ? std::make_unique<TFtpZStream>(false) : nullptr;
  while (const std::size_t n = ReceiveSome(Data, FDataTls, buffer.data(), buffer.size())) {
    if (inflater)
      inflater->Feed(buffer.data(), n, false, deliver);
    else
      deliver(buffer.data(), n);
    // The pause is computed from the bytes received, before inflating, so the rate limits the
    // traffic on the line.
    Pause(ThrottlePause(static_cast<std::int64_t>(n), FDownloadRate));
  }
  // The connection ended before the compressed stream did, so the data is cut off even if the
  // server reports success.
  if (inflater && !inflater->Ended()) throw EVfsFtpSocketError("The compressed data ended early");
}

void TVfsFtpControl::FinishTransfer()
{
  // The data side is closed before the wait for the final reply, as a server may hold that reply
  // back until the connection is gone. A transfer counts as done only with 226 or 250.
  CloseData();
  FLastReply = ReadReply();
  if (FLastReply.Code != 226 && FLastReply.Code != 250) RaiseReply(FLastReply);
}

std::vector<std::string> TVfsFtpControl::ReadListing(const std::string& Command)
{
  // Checked here as well, because SetTransferType may send a command before OpenTransfer makes its
  // own check.
  CheckArgument(Command);
  SetTransferType(true);
  const int data = OpenTransfer(Command, 0);
  auto fail = VtOnScopeFail([this] { CloseData(); });
  std::string text;
  ReceiveData(data, [&text](const char* Bytes, std::size_t Size) { text.append(Bytes, Size); }, MaxListingLength);
  FinishTransfer();
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end is kept. Empty lines are dropped, so the result's indices
    // need not match the server's lines.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> TVfsFtpControl::List(const std::string& Args)
{
  return ReadListing(Args.empty() ? "LIST" : "LIST " + Args);
}

std::vector<std::string> TVfsFtpControl::MLSD() { return ReadListing("MLSD"); }

// Offset only tells the server where to begin; Dest is written at its current position, which the
// caller sets. The type is the one last selected, and a listing leaves ASCII behind, so
// SetTransferType(false) is needed before binary data. Progress counts the bytes of this call,
// without Offset.
void TVfsFtpControl::Retrieve(const std::string& Name, TStream& Dest, std::int64_t Offset, const TProgress& Progress)
{
  const int data = OpenTransfer("RETR " + Name, Offset);
  auto fail = VtOnScopeFail([this] { CloseData(); });
  std::int64_t moved = 0;
  ReceiveData(
      data,
      [&](const char* Bytes, std::size_t Size) {
        Dest.WriteBuffer(Bytes, static_cast<std::int64_t>(Size));
        moved += static_cast<std::int64_t>(Size);
        if (Progress) Progress(moved);
      },
      -1);
  FinishTransfer();
}

// Sends Source from its current position; Offset goes to the server alone, so the caller must move
// Source to match. Progress and the throttle count the bytes read from Source, before any
// compression.
void TVfsFtpControl::Store(const std::string& Name, TStream& Source, std::int64_t Offset, const TProgress& Progress)
{
  const int data = OpenTransfer("STOR " + Name, Offset);
  auto fail = VtOnScopeFail([this] { CloseData(); });
  std::vector<char> buffer(TransferBufferSize);
  std::int64_t moved = 0;
  std::unique_ptr<TFtpZStream> deflater = FModeZ ? std::make_unique<TFtpZStream>(true) : nullptr;
  const auto send = [&](const char* Bytes, std::size_t Size) { WriteAll(data, FDataTls, Bytes, Size); };
  while (true) {
    const std::int64_t n = Source.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    if (n <= 0) break;
    if (deflater)
      deflater->Feed(buffer.data(), static_cast<std::size_t>(n), false, send);
    else
      send(buffer.data(), static_cast<std::size_t>(n));
    moved += n;
    if (Progress) Progress(moved);
    Pause(ThrottlePause(n, FUploadRate));
  }
  // Writes what the compressor still holds and the end mark of the stream; it is needed even for
  // an empty source.
  if (deflater) deflater->Feed(nullptr, 0, true, send);
  // The end of the data tells the server the file is complete. Closing
  // before the server closed its side would reset the connection while the
  // server may still be reading the last bytes (and over TLS there are
  // records of the server's we never read): its end is waited for.
  if (FDataTls) VtSsl().SSL_shutdown(FDataTls);
  shutdown(data, SHUT_WR);
  char scrap[4096];
  while (true) {
    // Reads the raw socket, past TLS, since what arrives is thrown away. The waits still obey the
    // timeout and Abort, and a read error just ends the loop: the final reply decides whether the
    // file arrived.
    const ssize_t n = recv(data, scrap, sizeof scrap, 0);
    if (n > 0) continue;
    if (n == 0) break;
    if (errno != EAGAIN && errno != EINTR) break;
    Wait(data, POLLIN);
  }
  FinishTransfer();
}

// ---------------------------------------------------------------------------
// TVfsFtpIndy10Logger

std::string TVfsFtpIndy10Logger::SentLogLine(const std::string& Text)
{
  std::string text;
  // PASS and ACCT carry passwords, so a fixed mask replaces the whole argument and does not even
  // show its length. The test is case-sensitive and fits the commands as Login and FirewallLogin
  // write them.
  if (Text.starts_with("PASS"))
    text = "PASS ********";
  else if (Text.starts_with("ACCT"))
    text = "ACCT ********";
  else
    text = TrimRightControls(Text);
  return VtLoadResString(SLogSend) + " " + text;
}

void TVfsFtpIndy10Logger::LogSentData(const std::string& Text)
{
  FConnection.Log(SentLogLine(Text), lmtConnectionSent);
}

void TVfsFtpIndy10Logger::LogReceivedData(const std::string& Text) { FConnection.LogReceived(Text); }

void TVfsFtpIndy10Logger::LogStatus(const std::string& Text)
{
  // Repeated "Disconnected." messages are logged once: a second Quit in a row adds nothing. Any
  // other status text in between makes the next one count again.
  if (Text == "Disconnected.") {
    if (FSkipDisconnected) return;
    FSkipDisconnected = true;
  } else {
    FSkipDisconnected = false;
  }
  FConnection.Log(VtLoadResString(SLogStat) + " " + TrimRightControls(Text), lmtConnectionStatus);
}
