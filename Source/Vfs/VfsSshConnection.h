// The SSH session layer of the FTP resource: everything an SFTP connection
// does before its first file operation, over libssh (VtSshApi.h).
//
//   class TMySftp : public TVfsSecBlackBoxSSHConnection {
//     void OpenSubsystem() override;   // sftp_new/sftp_init on Session()
//     ...                              // the file operations
//   };
//   connection.Connect();  // TCP, key exchange, host key, login, subsystem
//
// Connect opens the TCP connection itself (the profile's time-out, IPv6 as
// VfsUseIPv6 allows) and hands the socket to libssh; libssh never runs a
// proxy command and reads no ssh_config. The key exchange keeps libssh's own
// algorithm lists; the host-key kinds already trusted for host:port are only
// proposed first.
//
// Host keys: the server's key is checked on the main thread against
// Global.TrustedKeys of the default FTP profile, one "host:port=TYPE BASE64"
// entry per kind. A key not trusted yet goes to the unknown-key or the
// changed-key prompt (VfsRemotePrompts.h); without a prompt, or without a
// job to ask through, it is refused with a message naming host:port and
// the fingerprint. The list changes only when a prompt accepted the key
// with its box ticked.
//
// Logins, in this order of priority: the known password first (by password,
// or answered to a single keyboard-interactive prompt when the server only
// offers that), then public keys (the profile's key file, the default one,
// ~/.ssh/id_ed25519, id_rsa, id_dsa), the key agent, password,
// keyboard-interactive. An encrypted key whose ".pub" lies beside it is
// offered without its passphrase, asked for only when the server accepts the
// key; one without is tried only after every other method failed. When
// nothing is left and no password was given, the resource's login dialog
// asks (not for a URL without a user name). Passphrases are kept for the
// life of the process (PrivateKeyPassphrases). Host-based logins are not
// offered (libssh has no client side for them).
//
// Secrets (passwords, passphrases, keyboard answers) never reach a log line,
// an exception text or a job description, and are wiped after use. Server
// texts (banners, prompts) are passed on with control bytes escaped.
//
// Threads: the connection thread that owns the connection runs Connect and
// the transfers; Abort and Disconnect may come from a cancelling thread:
// they shut the socket down, which ends any wait of libssh at once, and
// wake a throttling pause.
#pragma once

#include "VfsFtpResourceImpl.h"
#include "VfsPasswordCache.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct ssh_session_struct;
struct ssh_key_struct;

enum TVfsFtpTransferMode : std::uint8_t { tmNone, tmDownload, tmUpload };

// Login methods, as bits of a set.
inline constexpr std::uint32_t SshAuthRHosts = 1;
inline constexpr std::uint32_t SshAuthPublicKey = 2;
inline constexpr std::uint32_t SshAuthPassword = 4;
inline constexpr std::uint32_t SshAuthHostBased = 8;
inline constexpr std::uint32_t SshAuthKeyboard = 16;
inline constexpr std::uint32_t SshAuthPublicKeyAgent = 128;

// An SSH session failed (key exchange, host key, login, connection lost).
VT_DECLARE_EXCEPTION(EVfsSshError, EResourceError)

inline constexpr TVtResourceString SSshConnecting{"vfssshconnection.sconnecting", "Connecting to %s"};
inline constexpr TVtResourceString SSshConnectionFailed{"vfssshconnection.sconnectionfailed", "Connection failed:"};
inline constexpr TVtResourceString SSshConnectionClosed{"vfssshconnection.sconnectionclosed", "Connection closed."};
inline constexpr TVtResourceString SSshServerKey{"vfssshconnection.sserverkey", "Server key [%s]"};
inline constexpr TVtResourceString SSshAuthFailed{"vfssshconnection.sauthfailed", "%s authorization failed."};
inline constexpr TVtResourceString SSshAuthSucceeded{"vfssshconnection.sauthsucceeded", "%s authorization successful."};
inline constexpr TVtResourceString SSshTryingStoredPassword{
    "vfssshconnection.strystoredpassword", "Trying stored password for keyboard-interactive authentication"};
inline constexpr TVtResourceString SSshServerSoftware{"vfssshconnection.sserversoftware", "Server software:"};
inline constexpr TVtResourceString SSshCompression{"vfssshconnection.scompression", "Compression:"};
inline constexpr TVtResourceString SSshEncryption{"vfssshconnection.sencryption", "Encryption:"};
inline constexpr TVtResourceString SSshMacAlgorithm{"vfssshconnection.smacalgorithm", "MAC algorithm:"};
inline constexpr TVtResourceString SSshDirections{"vfssshconnection.sdirections",
                                                  "client->server = %0:s; server->client = %1:s"};
inline constexpr TVtResourceString SSshConnectedTo{"vfssshconnection.sconnectedto", "Connected to %0:s port %1:d"};
inline constexpr TVtResourceString SSshCurrentFolder{"vfssshconnection.scurrentfolder", "Current Folder:"};
inline constexpr TVtResourceString SSshHostKeyRefused{
    "vfssshconnection.shostkeyrefused", "The host key of %s was not accepted (%s)"};

// "Public key", "Password", ...; "Invalid (N)" for other values.
std::string SshAuthTypeToStr(std::int32_t AuthType);
// The text of an SSH error code; "Unknown SSH error (N)" for others.
std::string SshErrorMessage(std::int32_t ErrorCode);
// "ED25519 SHA256:..." (RSA, DSS, ECDSA, ED25519; other kinds by their type
// name), the SHA-256 digest in Base64 without "=".
std::string SshKeyToFingerprintStr(ssh_key_struct* Key);
// The key as an OpenSSH public key: type, one space, Base64 of the blob.
std::string SshKeyText(ssh_key_struct* Key);
// The type prefix of the key's trusted entries: "ssh-rsa", "ssh-dss",
// "ecdsa-sha2-", "ssh-ed25519", else the key's type name.
std::string SshKeyEntryPrefix(ssh_key_struct* Key);
// The host as the prompts show it: bare for port 22, else "host:port".
std::string SshShownHost(const std::string& Host, std::int32_t Port);
// The host-key algorithms to propose: the kinds TrustedKeys holds for
// HostPort (letter case ignored) first, then libssh's default list.
std::string SshHostKeyAlgorithms(const TVtStringList& TrustedKeys, const std::string& HostPort);
// A throttling pause in milliseconds for the bytes moved since the last
// pause at RateKbps (1 Kbps = 1024 bits per second); 0 when unlimited.
std::int64_t SshThrottlePauseMs(std::int64_t Bytes, std::int64_t AtLastPause, std::int32_t RateKbps);

// Whether a host key is trusted: Index is the entry of its kind for the
// host (-1 when none).
enum TVfsSshKeyTrust : std::uint8_t { sktTrusted, sktChanged, sktUnknown };
TVfsSshKeyTrust SshFindTrustedKey(const TVtStringList& TrustedKeys, const std::string& Prefix, const std::string& KeyText,
                                  std::int32_t& Index);

// The passphrases of private-key files, by path, for the life of the
// process; asked through the passphrase prompt (VfsShowSftpPassphraseDialog).
TVfsPasswordCache& PrivateKeyPassphrases();

class TVfsSecBlackBoxSSHConnection : public TVfsFtpConnection {
public:
  // AResource owns the connection and outlives it.
  explicit TVfsSecBlackBoxSSHConnection(TVfsFtpResource& AResource);
  ~TVfsSecBlackBoxSSHConnection() override;

  TVfsFtpResource& FtpResource() const { return FFtpResource; }
  const TFtpProfile& GetProfile() const { return FFtpResource.FtpProfile(); }
  // The session once connected; nullptr before.
  ssh_session_struct* Session() const { return FSession; }
  // The server's identification ("SSH-2.0-...").
  const std::string& ServerSoftware() const { return FServerSoftware; }

  // Any thread: shuts the socket down and wakes a throttling pause.
  void Abort() override;
  bool Connected() override;
  // From the owning thread when idle a polite disconnect; otherwise as Abort.
  void Disconnect() override;
  void RefreshSettings() override {}
  // True when a session exists and its user or password is no longer the
  // one to use.
  bool UpdateLoginInfo() override;
  bool IsDisconnectedError(const Exception& E) override;
  // Code -1; every failure that left the session up counts as a refusal.
  bool IsReplyError(const Exception& E, std::int32_t& Code) override;
  // stVMS when the server software names OpenVMS, else stUnix.
  TVfsFtpSystemType GetSystemType() override;
  std::int32_t GetTimeZoneBias() override { return FTimeZoneBias; }
  void SetTimeZoneBias(std::int32_t Value) override { FTimeZoneBias = Value; }

  // A transfer's bracket; Bytes is its running count. Reports the progress
  // and pauses as the profile's throttle asks; a pause ends early (with
  // EJobCancelled) when the job is cancelled.
  void BeginTransfer(TVfsFtpTransferMode AMode);
  void EndTransfer() { FTransferMode = tmNone; }
  void UpdateProgress(std::int64_t Bytes);

protected:
  void DoConnect() override;
  // Opens what the subclass works with (the SFTP subsystem) once logged in.
  virtual void OpenSubsystem() = 0;
  // Closes it before the session goes; a subclass's destructor calls it
  // itself (the base destructor no longer reaches the override).
  virtual void CloseSubsystem() {}
  // Waits Milliseconds or until cancelled; true when cancelled.
  virtual bool ThrottleWait(std::int64_t Milliseconds);

private:
  struct TKey {
    std::string FileName;
    ssh_key_struct* Public = nullptr;
    ssh_key_struct* Private = nullptr;
  };
  struct TMainThreadCheck;

  void SetupSSHClient();
  void LoadKeyPair(const std::string& FileName);
  // Reads the private key of FileName with Passphrase (none when empty);
  // nullptr when it failed, Encrypted when the file wants a passphrase.
  ssh_key_struct* ImportPrivateKey(const std::string& FileName, const std::string& Passphrase, bool& Encrypted);
  void AddKey(std::string FileName, ssh_key_struct* Public, ssh_key_struct* Private);
  void FreeKeys();
  int OpenSocket();
  void OpenConnection();
  void ValidateKey();
  // On the main thread: the trusted keys, then the prompt for a key not
  // trusted yet (none without ADone); ADone once settled.
  static void CheckHostKey(const std::shared_ptr<TMainThreadCheck>& Check, TComponent* AOwner,
                           std::function<void()> ADone);
  void Authenticate();
  void AuthenticationStart(std::uint32_t SupportedAuths);
  bool TryMethod(std::uint32_t Method);
  bool TryPublicKeys();
  bool TryKeyboard();
  void AuthenticationFailure(std::uint32_t Method);
  // Once no method is left: a deferred key's passphrase, else the
  // resource's password prompt; true when there is something new to try.
  bool OfferMoreMethods();
  void AuthenticationSuccess(std::uint32_t Method);
  bool PrivateKeyNeeded(TKey& Key);
  // Asks for Key's passphrase until it opens the key; false when given up.
  bool AskPassphrase(const std::string& FileName, ssh_key_struct*& Private);
  // The answers of one keyboard-interactive round; false refuses it.
  bool KeyboardAuthentication(const TVfsSshKeyboardPrompt& Prompt, std::vector<std::string>& Responses);
  [[noreturn]] void RaiseSessionError(const std::string& Text);
  void LogSSHError(std::int32_t Code, const std::string& Detail);
  void LogServerBlock();
  void CloseSession();

  TVfsFtpResource& FFtpResource;
  bool FAuthFailed = false;
  bool FAuthSucceeded = false;
  std::vector<std::string> FDeferredKeyFiles;
  std::vector<TKey> FKeys;
  std::uint32_t FServerAuthTypes = 0;
  std::uint32_t FEnabledAuths = 0;
  std::uint32_t FUntriedAuths = 0;
  std::int32_t FKeyboardAttempts = 1;
  std::int32_t FKeyboardPriority = 0;
  std::int32_t FPasswordPriority = 1;
  bool FUseStoredPasswordForKeyboard = false;
  TVfsFtpTransferMode FTransferMode = tmNone;
  std::int64_t FTransferredAtLastPause = 0;
  std::int32_t FTimeZoneBias = 0;
  std::string FUser;
  std::string FPassword;  // wiped when replaced and at the end
  bool FPasswordKnown = false;
  std::string FServerSoftware;
  ssh_session_struct* FSession = nullptr;
  // The socket libssh runs on, guarded against a cancelling thread.
  std::mutex FSocketLock;
  int FSocket = -1;
  int FEvent = -1;  // eventfd: wakes a TCP connect in progress
  bool FShutDown = false;  // under FSocketLock
  std::condition_variable FPauseWake;
};
