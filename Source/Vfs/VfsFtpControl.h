// The FTP control connection of our own: one control socket to a server,
// replies read as RFC 959 has them (multi-line replies too), commands written
// only when they hold no line break or NUL, and passive data connections for
// listings and transfers. The FTP connection of the resource drives it; it
// knows nothing of profiles, jobs or prompts.
//
//   TVfsFtpControl ftp;
//   ftp.Connect("127.0.0.1", 21);             // reads the greeting
//   ftp.Login("user", password);              // USER, PASS
//   ftp.ReadFeatures();                       // FEAT
//   std::vector<std::string> lines = ftp.List("-a");
//   ftp.Retrieve("file", stream, 0);          // RETR into a TStream
//
// Hostile replies: a reply line is at most MaxLineLength bytes, a reply at
// most MaxReplyLength, a listing at most MaxListingLength; more fails the
// command. A passive data connection goes to the control connection's peer
// whatever address the server names, so a reply cannot send our data
// elsewhere.
//
// Threads: one thread uses the control connection; Abort and Disconnect may
// come from any other. Abort writes the connection's eventfd, which every
// socket wait polls beside the socket: the wait raises EVfsFtpSocketSignaled
// until ClearSignal. Disconnect shuts the sockets down under the socket lock,
// so a wait in progress ends at once; the using thread closes them.
//
// TLS (libssl, opened at the first TLS connect): one handshake at TLS 1.2 or
// newer, never a retry with older versions; the server's chain, its host
// name and validity are always checked (VtValidateCertificateForSSL), and a
// failing certificate is refused with its reasons unless AcceptInvalid takes
// it.
#pragma once

#include "DvJobs.h"
#include "VfsProxyTunnel.h"
#include "VtDateTime.h"
#include "VtHTTPSClient.h"
#include "VtStrProcs.h"

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TStream;
class TVfsFtpConnection;
struct ssl_ctx_st;
struct ssl_st;

// TLS of the control connection: none, AUTH TLS after the greeting (a server
// refusing it fails the connect, nothing goes on in clear), or a handshake
// before the greeting (port 990).
enum TVfsFtpTlsMode : std::uint8_t { ftmNone, ftmExplicit, ftmImplicit };

// Asked for a server certificate that failed validation (with its reasons);
// true accepts it for this connect.
using TVfsFtpAcceptCertificate =
    std::function<bool(const TVtCertificate& Certificate, TVtCertValidity Validity, TVtCertReasons Reasons)>;

struct TVfsFtpTlsOptions {
  TVfsFtpTlsMode Mode = ftmNone;
  // PROT P: data connections use TLS too, resuming the control connection's
  // session; else PROT C.
  bool ProtectData = true;
  // Without it an invalid certificate fails with its reasons.
  TVfsFtpAcceptCertificate AcceptInvalid;
  // CCC after the login: the commands that follow go in clear (the login
  // and PROT went over TLS; protected data connections stay protected).
  bool ClearControl = false;
  // Presented when the server asks for a client certificate.
  std::shared_ptr<const TVtClientCertificate> ClientCertificate;
};

// The login sequences of FTP proxies and firewalls. The control connection
// goes to the firewall, which learns the server from the login; "[firewall
// login]" is USER and PASS of the firewall's own user, sent when one is set.
enum TVfsFtpFirewallStyle : std::uint8_t {
  ffsNone,
  ffsUserAtHost,             // [firewall login] USER user@host, PASS password
  ffsSite,                   // [firewall login] SITE host, USER user, PASS password
  ffsOpen,                   // [firewall login] OPEN host, USER user, PASS password
  ffsTransparent,            // [firewall login] USER user, PASS password: it sits in the way
  ffsUserAtHostProxyUser,    // USER user@host fwuser, PASS password, ACCT fwpassword when asked (332)
  ffsUserAtProxyUserAtHost,  // USER user@fwuser@host, PASS password@fwpassword
  ffsNovellBorder,           // USER user$host$fwuser, PASS password$fwpassword
};

struct TVfsFtpFirewall {
  TVfsFtpFirewallStyle Style = ffsNone;
  // The server as the login names it: "host", or "host:port" for a port other than 21.
  std::string Host;
  std::string User;
  std::string Password;
};

// A reply of the server: its code and its lines as they came (without CR LF).
struct TVfsFtpReply {
  std::int32_t Code = 0;
  std::vector<std::string> Lines;

  // The lines joined by CR LF.
  std::string Text() const;
  // The lines without their leading code, joined by LF: what a person reads.
  std::string Message() const;
};

// The server refused a command; Code is its reply code, the message its text.
class EVfsFtpReplyError : public EResourceError {
public:
  EVfsFtpReplyError(std::int32_t ACode, std::string Message) : EResourceError(std::move(Message)), Code(ACode) {}
  std::int32_t Code;
  VT_EXCEPTION_BODY(EVfsFtpReplyError)
};

// The connection to the server failed, timed out or was closed; also a reply
// that breaks the protocol or a cap.
VT_DECLARE_EXCEPTION(EVfsFtpSocketError, EResourceError)

// A socket wait ended because Abort was called.
class EVfsFtpSocketSignaled : public EVfsFtpSocketError {
public:
  EVfsFtpSocketSignaled() : EVfsFtpSocketError(EJobCancelled::DefaultMessage) {}
  VT_EXCEPTION_BODY(EVfsFtpSocketSignaled)
};

// A command argument holding CR, LF or NUL; nothing was sent.
VT_DECLARE_EXCEPTION(EVfsFtpUnsafeArgument, EResourceError)

inline constexpr TVtResourceString SFtpUnsafeArgument{
    "vfsftpcontrol.sunsafeargument", "A name or path holding a line break or NUL cannot be sent to the server"};

// Where the control connection reports its traffic: each command as sent
// (passwords included: the receiver masks them), each reply whole, status texts.
class IVfsFtpControlLog {
public:
  virtual ~IVfsFtpControlLog() = default;
  virtual void LogSentData(const std::string& Text) = 0;
  virtual void LogReceivedData(const std::string& Text) = 0;
  virtual void LogStatus(const std::string& Text) = 0;
};

// The local ports of active data connections, shared by the connections of
// one resource: each binding starts just after the port bound last, so
// consecutive transfers rotate through the range.
struct TVfsFtpDataPortRange {
  std::mutex Lock;
  std::int32_t LastDataPort = 0;  // under Lock
};

inline constexpr TVtResourceString SFtpInvalidPortRange{"vfsftpcontrol.sinvalidportrange", "Invalid Port Range (%d - %d)"};
inline constexpr TVtResourceString SFtpCannotBindPortRange{"vfsftpcontrol.scannotbindportrange",
                                                           "Can not bind in port range (%d - %d)"};

class TVfsFtpControl {
public:
  static constexpr std::size_t MaxLineLength = 64 * 1024;
  static constexpr std::size_t MaxReplyLength = 1024 * 1024;
  static constexpr std::int64_t MaxListingLength = std::int64_t{256} * 1024 * 1024;

  TVfsFtpControl();
  // Closes the sockets without QUIT.
  ~TVfsFtpControl();
  TVfsFtpControl(const TVfsFtpControl&) = delete;
  TVfsFtpControl& operator=(const TVfsFtpControl&) = delete;

  // Not owned; nullptr logs nothing. Set before Connect.
  void SetLog(IVfsFtpControlLog* ALog) { FLog = ALog; }
  // Milliseconds for connecting and for each wait for data; 0 waits forever.
  void SetTimeout(std::int32_t Milliseconds) { FTimeout = Milliseconds; }
  // Set before Connect.
  void SetTls(TVfsFtpTlsOptions Options) { FTls = std::move(Options); }
  // An HTTP or SOCKS proxy: the control connection and every data
  // connection go through a tunnel of their own to the server's host (the
  // data connections passive whatever SetPassive says). Set before Connect.
  void SetProxy(TVfsProxy Proxy) { FProxy = std::move(Proxy); }
  bool Tunnelled() const { return FProxy.Kind != vpkNone; }
  // The login sequence of an FTP proxy or firewall (Connect goes to the
  // firewall). A firewall refusing its own login raises EVfsProxyError.
  void SetFirewall(TVfsFtpFirewall Firewall) { FFirewall = std::move(Firewall); }
  // Passive data connections (the default) connect to the control
  // connection's peer whatever address the server names; active ones listen
  // on the control connection's local address (PORT, or EPRT over IPv6) and
  // accept only the peer. A port range (both bounds above 0) binds within
  // it, rotating through Range, which must outlive the transfers.
  void SetPassive(bool Value) { FPassive = Value; }
  bool Passive() const { return FPassive; }
  // Deflated data connections (MODE Z) when the server lists "MODE Z" among
  // its features (read with ReadFeatures); a refusal keeps MODE S.
  void SetCompress(bool Value) { FCompress = Value; }
  bool Compressing() const { return FModeZ; }
  // Throttling, in bits per second (0 or less: no limit): after each
  // buffer a data connection moves, a pause of the buffer's length at the
  // rate; Abort and Disconnect end a pause at once.
  void SetThrottle(std::int64_t DownloadRate, std::int64_t UploadRate)
  {
    FDownloadRate = DownloadRate;
    FUploadRate = UploadRate;
  }
  // The pause after Bytes at Rate: Bytes × 8000 div Rate milliseconds.
  static std::int64_t ThrottlePause(std::int64_t Bytes, std::int64_t Rate)
  {
    return Rate > 0 ? Bytes * 8000 / Rate : 0;
  }
  // HOST (RFC 7151) after the greeting, before AUTH TLS and the login; a
  // server that refuses it is remembered in HostRefused and the connect
  // goes on.
  void SetSendHost(bool Value) { FSendHost = Value; }
  bool HostRefused() const { return FHostRefused; }
  void SetActivePortRange(std::int32_t Min, std::int32_t Max, TVfsFtpDataPortRange* Range)
  {
    FPortMin = Min;
    FPortMax = Max;
    FPortRange = Range;
  }
  // The control connection runs over TLS; TlsVersion is libssl's number
  // (0x0303 for TLS 1.2), 0 without TLS.
  bool Secure() const { return FControlTls != nullptr && !FControlClear; }
  std::int32_t TlsVersion() const;
  // The last protected data connection resumed the control's TLS session.
  bool DataSessionReused() const { return FDataReused; }

  // Connects to Host (a name or an address) and reads the greeting; a
  // greeting other than 220 raises it. Clears a pending signal and an
  // earlier Disconnect. A host with addresses of both families is tried
  // over both (ConnectDualStack).
  void Connect(const std::string& Host, std::uint16_t Port);

  // How long the first address's family goes alone before the other joins.
  static constexpr std::int32_t DualStackHeadStart = 300;
  // Connects to the first of Addresses and, once it failed or has neither
  // connected nor failed within DualStackHeadStart ms, in parallel to the
  // first address of the other family; the first to connect wins and the
  // other is closed. Both failing raise the first attempt's error; the
  // time-out (SetTimeout) covers the whole; Abort and Disconnect end it at
  // once. Answers the connected socket.
  int ConnectDualStack(const std::vector<sockaddr_storage>& Addresses);
  // USER, then PASS when asked for (the firewall's sequence when one is
  // set); 530 or 500 raise EVfsFtpLoginError with the server's message. Over TLS then PBSZ 0 and PROT P or PROT C.
  void Login(const std::string& User, const std::string& Password);
  // QUIT when connected (errors swallowed), then closes the sockets.
  void Quit();
  // Any thread: shuts the sockets down and wakes every wait, which fails
  // with "Disconnected" (also one connecting).
  void Disconnect();
  bool Connected() const { return FSocket >= 0 && !FShutDown.load(); }

  // Any thread: every socket wait raises EVfsFtpSocketSignaled until
  // ClearSignal.
  void Abort();
  void ClearSignal();

  // Writes Command and reads the reply, whatever it is.
  TVfsFtpReply SendCmd(const std::string& Command);
  // Raises EVfsFtpReplyError unless the reply's code is one of Expected.
  TVfsFtpReply SendCmd(const std::string& Command, std::initializer_list<std::int32_t> Expected);
  // Raises EVfsFtpUnsafeArgument when Text holds CR, LF or NUL.
  static void CheckArgument(const std::string& Text);
  // Writes a command without waiting for its reply (ABOR, QUIT after a cancel).
  void WriteRaw(const std::string& Command);

  const TVfsFtpReply& Greeting() const { return FGreeting; }
  const TVfsFtpReply& LastReply() const { return FLastReply; }

  // FEAT: the feature lines (trimmed, without the first and last line); no
  // features when the server refuses FEAT.
  void ReadFeatures();
  const std::vector<std::string>& Features() const { return FFeatures; }
  // A feature line whose first word is Name (case-insensitive).
  bool HasFeature(std::string_view Name) const;

  std::string RetrieveCurrentDir();   // PWD
  void ChangeDir(const std::string& Dir);  // CWD
  std::string System();               // SYST: the text after the code
  void SetTransferType(bool Ascii);   // TYPE A or TYPE I, sent when it changes
  bool AsciiMode() const { return FAscii; }
  // SIZE; -1 when the server refuses it.
  std::int64_t Size(const std::string& Name);
  // MDTM as UTC; raises EVfsFtpReplyError when refused or unreadable.
  TDateTime ModificationTime(const std::string& Name);

  // LIST with Args ("-al", or empty) and MLSD: the raw lines, in ASCII mode.
  std::vector<std::string> List(const std::string& Args);
  std::vector<std::string> MLSD();

  // Progress gets the bytes moved so far in this transfer.
  using TProgress = std::function<void(std::int64_t Transferred)>;
  // RETR into Dest; a positive Offset sends REST first.
  void Retrieve(const std::string& Name, TStream& Dest, std::int64_t Offset, const TProgress& Progress = {});
  // STOR from Source's current position; a positive Offset sends REST first.
  void Store(const std::string& Name, TStream& Source, std::int64_t Offset, const TProgress& Progress = {});

private:
  // Polls the socket for Events and the eventfd; raises on signal, time-out
  // or shut-down.
  void Wait(int Fd, short Events);
  // Sleeps Milliseconds unless Abort or Disconnect wakes it (and raises).
  void Pause(std::int64_t Milliseconds);
  void WriteAll(int Fd, ssl_st* Tls, const char* Data, std::size_t Size);
  std::string ReadLine();
  TVfsFtpReply ReadReply();
  void Status(const std::string& Text);
  // Opens a passive data connection to the control connection's peer.
  int OpenDataConnection();
  // Active mode: a listening socket on the control connection's local
  // address, announced with PORT or EPRT.
  int ListenForData();
  // Binds Fd (of Address's family) within the port range, rotating.
  void BindDataPort(int Fd, sockaddr_storage& Address, socklen_t Length);
  // Accepts the peer's data connection on Listener; others are turned away.
  int AcceptData(int Listener);
  // CCC and the TLS shutdown of the control connection.
  void ClearCommandChannel();
  // MODE Z or MODE S as compression is asked for and offered.
  void SelectTransferMode();
  // Opens the data connection, sends REST for a positive Offset and then
  // Command, and expects a 1xx reply; answers the data socket.
  int OpenTransfer(const std::string& Command, std::int64_t Offset);
  // Reads the data connection to its end into Sink; at most Limit bytes.
  void ReceiveData(int Data, const std::function<void(const char*, std::size_t)>& Sink, std::int64_t Limit);
  void FinishTransfer();
  std::vector<std::string> ReadListing(const std::string& Command);
  int ConnectTo(const void* Address, unsigned AddressLength);
  // Resolves Host and connects to it (ConnectDualStack).
  int ConnectHost(const std::string& Host, std::uint16_t Port);
  // Connects to the proxy and asks it for a tunnel to Host:Port.
  int ConnectThroughProxy(const std::string& Host, std::uint16_t Port);
  // The firewall's own login, and its SITE or OPEN.
  void FirewallLogin();
  void CloseSocket(int& Fd);
  void CloseData();
  void CloseControl();
  // Handshakes on Fd; Resume's session is offered. The control connection's
  // certificate is checked.
  ssl_st* StartTls(int Fd, ssl_st* Resume);
  void CheckCertificate(ssl_st* Tls);
  // Reads some bytes (0 at the end) or writes all, through Tls when set.
  std::size_t ReceiveSome(int Fd, ssl_st* Tls, char* Buffer, std::size_t Size);

  IVfsFtpControlLog* FLog = nullptr;
  std::int32_t FTimeout = 0;
  TVfsFtpTlsOptions FTls;
  TVfsProxy FProxy;
  TVfsFtpFirewall FFirewall;
  bool FActiveRefusedTold = false;  // the status line that the proxy makes data passive
  std::string FHost;
  std::string FPeerName;  // "host:port" connected to
  ssl_ctx_st* FTlsContext = nullptr;
  ssl_st* FControlTls = nullptr;  // kept after CCC: data connections resume its session
  bool FControlClear = false;      // after CCC
  // The control connection's TLS while commands go over it.
  ssl_st* ControlTls() const { return FControlClear ? nullptr : FControlTls; }
  ssl_st* FDataTls = nullptr;
  bool FDataReused = false;
  int FSocket = -1;
  int FData = -1;
  int FEvent = -1;  // eventfd: Abort's wake-up signal
  std::mutex FSocketLock;  // guards the descriptors against Disconnect
  std::atomic<bool> FShutDown{false};
  std::string FInput;  // bytes read from the control socket, not yet a line
  TVfsFtpReply FGreeting;
  TVfsFtpReply FLastReply;
  std::vector<std::string> FFeatures;
  bool FAscii = false;
  bool FTypeKnown = false;
  bool FPassive = true;
  bool FSendHost = false;
  bool FCompress = false;
  bool FModeZ = false;  // the server was switched to MODE Z
  bool FHostRefused = false;
  std::int64_t FDownloadRate = 0;
  std::int64_t FUploadRate = 0;
  std::int32_t FPortMin = 0;
  std::int32_t FPortMax = 0;
  TVfsFtpDataPortRange* FPortRange = nullptr;
};

// The connection's traffic into the active job's log: "Sent>" with PASS and
// ACCT masked, replies through LogReceived, status lines as "Stat>", a
// "Disconnected." logged only after another status line.
class TVfsFtpIndy10Logger final : public IVfsFtpControlLog {
public:
  explicit TVfsFtpIndy10Logger(TVfsFtpConnection& AConnection) : FConnection(AConnection) {}

  void LogSentData(const std::string& Text) override;
  void LogReceivedData(const std::string& Text) override;
  void LogStatus(const std::string& Text) override;

  // The log line of a sent command: "Sent> PASS ********" for a password.
  static std::string SentLogLine(const std::string& Text);

private:
  TVfsFtpConnection& FConnection;
  bool FSkipDisconnected = true;
};
