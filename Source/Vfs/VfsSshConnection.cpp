/*
 * Brings an SSH session up through libssh and takes it down again. DoConnect prepares the session
 * and its keys, then OpenConnection opens the socket, shakes hands, checks the host key, logs in
 * and opens the subsystem, in that order. Login works on bit masks: a method is tried when it is
 * enabled here, offered by the server and still untried. Questions to the user run on the main
 * thread through the active job while the connecting thread waits. Abort may come from another
 * thread, so the socket number and the shutdown flag are guarded by FSocketLock.
 */
#include "VfsSshConnection.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "DvRuntimeVars.h"
#include "VfsFtpProfile.h"
#include "VfsRemotePrompts.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtSshApi.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <utility>

namespace {

bool PrefixSameText(std::string_view S, std::string_view Prefix)
{
  return S.size() >= Prefix.size() && VtAsciiSameText(S.substr(0, Prefix.size()), Prefix);
}

// libssh 0.10's own host-key list for clients, in its order; the kinds
// below are its members, so reordering never adds one.
constexpr std::string_view DefaultHostKeys =
    "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,sk-ssh-ed25519@openssh.com,"
    "sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-512,rsa-sha2-256";

// One family of key types. Prefix is matched against type names and also ends the prefix that
// finds trusted entries; Label is what users see; empty Algorithms means the family expresses no
// preference.
struct TKeyKind {
  std::string_view Prefix;
  std::string_view Label;
  std::string_view Algorithms;  // of DefaultHostKeys
};
// DSS keys are not in libssh's list: a trusted one proposes nothing.
constexpr std::array<TKeyKind, 4> KeyKinds{{
    {"ssh-rsa", "RSA", "rsa-sha2-512,rsa-sha2-256"},
    {"ssh-dss", "DSS", ""},
    {"ecdsa-sha2-", "ECDSA", "ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256"},
    {"ssh-ed25519", "ED25519", "ssh-ed25519"},
}};

const TKeyKind* KindOfType(std::string_view TypeName)
{
  for (const TKeyKind& kind : KeyKinds)
    if (PrefixSameText(TypeName, kind.Prefix)) return &kind;
  return nullptr;
}

// The non-empty pieces of a comma-separated list.
std::vector<std::string_view> SplitList(std::string_view List)
{
  std::vector<std::string_view> items;
  while (!List.empty()) {
    const std::size_t comma = List.find(',');
    // A comma at position 0 means an empty piece, which is skipped: "a,,b" gives "a" and "b".
    // Without a comma the rest of the list is the last piece.
    if (comma != 0) items.push_back(List.substr(0, comma));
    if (comma == std::string_view::npos) break;
    List.remove_prefix(comma + 1);
  }
  return items;
}

std::string KeyTypeName(ssh_key Key)
{
  const TVtSshApi& ssh = VtSsh();
  const char* name = ssh.ssh_key_type_to_char(ssh.ssh_key_type(Key));
  return name ? name : "unknown";
}

// The login bits of libssh's method set.
std::uint32_t AuthTypesOf(int Methods)
{
  std::uint32_t types = 0;
  // libssh has one bit for public keys, but key files and the agent are tried as separate methods
  // here, so it sets both.
  if (Methods & SSH_AUTH_METHOD_PUBLICKEY) types |= SshAuthPublicKey | SshAuthPublicKeyAgent;
  if (Methods & SSH_AUTH_METHOD_PASSWORD) types |= SshAuthPassword;
  if (Methods & SSH_AUTH_METHOD_HOSTBASED) types |= SshAuthHostBased;
  if (Methods & SSH_AUTH_METHOD_INTERACTIVE) types |= SshAuthKeyboard;
  return types;
}

// Asked by libssh for the passphrase of an encrypted key read without one:
// notes that the key wants one, and gives none.
int NotePassphraseWanted(const char* /*Prompt*/, char* /*Buf*/, size_t /*Len*/, int /*Echo*/, int /*Verify*/,
                         void* UserData)
{
  *static_cast<bool*>(UserData) = true;
  // A negative answer makes libssh give up on the key. The flag lets the caller tell an encrypted
  // key from a file that is no key at all.
  return -1;
}

// Text from the server for showing: malformed UTF-8 and control bytes
// (other than line feeds and tabs) become "\xHH".
std::string ServerText(const char* Text)
{
  if (!Text) return {};
  std::string shown;
  for (const char c : VtUtf8Escaped(Text)) {
    // Unsigned, so that bytes from 0x80 up do not compare as negative and pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F) {
      static constexpr char hex[] = "0123456789ABCDEF";
      // The escape byte 0x1B becomes "\x1B": the high half gives 1, the low half 11, which is B.
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string Directions(const char* ClientToServer, const char* ServerToClient)
{
  const std::string out = ClientToServer ? ClientToServer : "";
  const std::string in = ServerToClient ? ServerToClient : "";
  // The usual case of equal algorithms both ways is shown once.
  if (out == in) return out;
  return Format(VtLoadResString(SSshDirections), {out, in});
}

}  // namespace

// ---------------------------------------------------------------------------
// Texts and keys

std::string SshAuthTypeToStr(std::int32_t AuthType)
{
  // Expects a single method, not a mask of several.
  switch (AuthType) {
    case SshAuthRHosts: return "RHosts";
    case SshAuthPublicKey: return "Public key";
    case SshAuthPassword: return "Password";
    case SshAuthHostBased: return "Host-based";
    case SshAuthKeyboard: return "Keyboard interactive";
    case SshAuthPublicKeyAgent: return "Public key agent";
    default: return Format("Invalid (%d)", {AuthType});
  }
}

std::string SshErrorMessage(std::int32_t ErrorCode)
{
  static constexpr std::pair<std::int32_t, std::string_view> texts[] = {
      {1, "Invalid identification string"},
      {2, "Invalid version"},
      {3, "Invalid message code"},
      {4, "Invalid CRC"},
      {5, "Invalid packet type"},
      {6, "Invalid packet"},
      {7, "Unsupported cipher"},
      {8, "Unsupported authentication type"},
      {9, "Invalid RSA challenge"},
      {10, "Authentication failed"},
      {11, "Invalid packet size"},
      {101, "Host not allowed to connect"},
      {102, "Protocol error"},
      {103, "Key exchange failed"},
      {105, "Invalid MAC"},
      {106, "Compression error"},
      {107, "Service not available"},
      {108, "Protocol version not supported"},
      {109, "Host key not verifiable"},
      {110, "Connection lost"},
      {111, "Application closed"},
      {112, "Too many connections"},
      {113, "Authorization cancelled by user"},
      {114, "No more authentication methods available"},
      {115, "Illegal username"},
      {200, "Internal error"},
      {222, "Not connected"},
      {501, "Connection cancelled by user"},
  };
  for (const auto& [code, text] : texts)
    if (code == ErrorCode) return std::string(text);
  // Codes missing from the table, such as 104, end up here.
  return Format("Unknown SSH error (%d)", {ErrorCode});
}

std::string SshKeyToFingerprintStr(ssh_key Key)
{
  const TVtSshApi& ssh = VtSsh();
  unsigned char* hash = nullptr;
  size_t length = 0;
  // libssh allocates the hash, so it must be given back once it has been encoded.
  if (ssh.ssh_get_publickey_hash(Key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK)
    throw EVfsSshError("The server's key cannot be read");
  std::string digest = VtBase64Encode(hash, length);
  ssh.ssh_clean_pubkey_hash(&hash);
  // The 32 bytes of a SHA-256 hash make 44 Base64 characters with one "=" at the end; dropping it
  // leaves the 43 that OpenSSH shows too.
  std::erase(digest, '=');
  const std::string type = KeyTypeName(Key);
  const TKeyKind* kind = KindOfType(type);
  return Format("%s SHA256:%s", {kind ? std::string(kind->Label) : type, digest});
}

std::string SshKeyText(ssh_key Key)
{
  const TVtSshApi& ssh = VtSsh();
  char* base64 = nullptr;
  if (ssh.ssh_pki_export_pubkey_base64(Key, &base64) != SSH_OK || !base64)
    throw EVfsSshError("The server's key cannot be read");
  // The type name, a space and the Base64 key: the part that follows "host:port=" in a trusted
  // entry.
  std::string text = KeyTypeName(Key) + " " + base64;
  ssh.ssh_string_free_char(base64);
  return text;
}

// Gives the family rather than the exact type. All ECDSA sizes share one prefix, so a server that
// moves from nistp256 to nistp521 is reported as having a changed key, not an unknown one.
std::string SshKeyEntryPrefix(ssh_key Key)
{
  const std::string type = KeyTypeName(Key);
  const TKeyKind* kind = KindOfType(type);
  return kind ? std::string(kind->Prefix) : type;
}

std::string SshShownHost(const std::string& Host, std::int32_t Port)
{
  return Port == 22 ? Host : Format("%s:%d", {Host, Port});
}

// Puts the algorithms of keys already trusted for this host first, so that the server presents a
// key that can be recognised. A trusted "ssh-rsa" entry gives "rsa-sha2-512,rsa-sha2-256" followed
// by the other six defaults.
std::string SshHostKeyAlgorithms(const TVtStringList& TrustedKeys, const std::string& HostPort)
{
  std::vector<std::string_view> first;
  for (int i = 0; i < TrustedKeys.Count(); ++i) {
    const std::string& entry = TrustedKeys.Strings(i);
    const std::size_t equals = entry.find('=');
    // Entries read "host:port=type key"; the part before the first "=" must be this host and port,
    // in any letter case.
    if (equals == std::string::npos || !VtAsciiSameText(std::string_view(entry).substr(0, equals), HostPort)) continue;
    if (const TKeyKind* kind = KindOfType(std::string_view(entry).substr(equals + 1)))
      for (std::string_view algorithm : SplitList(kind->Algorithms))
        if (std::find(first.begin(), first.end(), algorithm) == first.end())
          first.push_back(algorithm);
  }
  std::string list;
  for (std::string_view algorithm : first) list.append(algorithm).append(",");
  for (std::string_view algorithm : SplitList(DefaultHostKeys))
    if (std::find(first.begin(), first.end(), algorithm) == first.end()) list.append(algorithm).append(",");
  // Removes the last comma. The defaults are added in any case, so the list is not empty here.
  list.pop_back();
  return list;
}

std::int64_t SshThrottlePauseMs(std::int64_t Bytes, std::int64_t AtLastPause, std::int32_t RateKbps)
{
  if (RateKbps <= 0 || Bytes <= AtLastPause) return 0;
  // Bytes times 8 bits times 1000 ms, divided by the bits per second. 131072 new bytes at 1024
  // Kbps give 131072 * 8000 / 1048576 = 1000 ms.
  return (Bytes - AtLastPause) * 8000 / (std::int64_t{RateKbps} * 1024);
}

// Prefix holds the host, port and key family. The first entry that starts with it decides between
// trusted and changed; Index is set only for a changed key, so that the caller can replace that
// entry.
TVfsSshKeyTrust SshFindTrustedKey(const TVtStringList& TrustedKeys, const std::string& Prefix, const std::string& KeyText,
                                  std::int32_t& Index)
{
  Index = -1;
  for (int i = 0; i < TrustedKeys.Count(); ++i) {
    const std::string& entry = TrustedKeys.Strings(i);
    if (!PrefixSameText(entry, Prefix)) continue;
    // The key itself is compared exactly, unlike the prefix, because letter case matters in
    // Base64.
    if (entry.substr(entry.find('=') + 1) == KeyText) return sktTrusted;
    Index = i;
    return sktChanged;
  }
  return sktUnknown;
}

TVfsPasswordCache& PrivateKeyPassphrases()
{
  // One cache for the whole process, built on first use, so a passphrase given for one connection
  // can serve the next.
  static TVfsPasswordCache cache{TVfsShowPasswordDialogAsyncEvent{
      [](void*, void*, TComponent* AOwner, const std::string& APrompt, const std::string& AInitial,
         const TVfsGetPasswordModalDoneProc& ADone) { VfsShowSftpPassphraseDialog(AOwner, APrompt, AInitial, ADone); },
      nullptr}};
  return cache;
}

// ---------------------------------------------------------------------------
// TVfsSecBlackBoxSSHConnection

TVfsSecBlackBoxSSHConnection::TVfsSecBlackBoxSSHConnection(TVfsFtpResource& AResource)
    : TVfsFtpConnection(AResource), FFtpResource(AResource), FEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

TVfsSecBlackBoxSSHConnection::~TVfsSecBlackBoxSSHConnection()
{
  // The session is closed while the members it works with still exist.
  CloseSession();
  FreeKeys();
  DvWipeString(FPassword);
  if (FEvent >= 0) close(FEvent);
}

void TVfsSecBlackBoxSSHConnection::FreeKeys()
{
  for (TKey& key : FKeys) {
    if (key.Public) VtSsh().ssh_key_free(key.Public);
    // Null for a key known only by its public half, whose passphrase was not given.
    if (key.Private) VtSsh().ssh_key_free(key.Private);
  }
  FKeys.clear();
}

void TVfsSecBlackBoxSSHConnection::CloseSession()
{
  // Without a session there is nothing to do, so failed connects and the destructor may both call
  // this.
  if (!FSession) return;
  const TVtSshApi& ssh = VtSsh();
  CloseSubsystem();
  {
    // libssh closes the socket it was handed.
    std::lock_guard lock(FSocketLock);
    // Forgotten under the lock before ssh_free closes it; otherwise Abort could shut down an
    // unrelated descriptor that has since received the same number.
    FSocket = -1;
  }
  ssh.ssh_free(FSession);
  FSession = nullptr;
}

// Wakes the connection from whichever wait it is in: the shutdown ends a libssh call on the
// socket, the event ends the poll in OpenSocket, and the notification ends a throttle pause. The
// session is not freed here; that is left to the thread using it.
void TVfsSecBlackBoxSSHConnection::Abort()
{
  std::lock_guard lock(FSocketLock);
  FShutDown = true;
  if (FSocket >= 0) shutdown(FSocket, SHUT_RDWR);
  const std::uint64_t one = 1;
  // A failed write needs no handling: a full counter already counts as signalled.
  [[maybe_unused]] const ssize_t written = write(FEvent, &one, sizeof one);
  FPauseWake.notify_all();
}

bool TVfsSecBlackBoxSSHConnection::Connected()
{
  {
    std::lock_guard lock(FSocketLock);
    // After an Abort the answer is false at once, even if libssh has not noticed the closed socket
    // yet.
    if (FShutDown || FSocket < 0) return false;
  }
  return FSession && VtSsh().ssh_is_connected(FSession) != 0;
}

void TVfsSecBlackBoxSSHConnection::Disconnect()
{
  // Only the thread that holds this connection, and not in the middle of connecting, may use the
  // session. Any other caller just interrupts it.
  if (!Connecting && ThreadResourceConnection() == this) {
    if (FSession && Connected()) {
      // Closed while the connection still stands, before the disconnect message ends it.
      CloseSubsystem();
      VtSsh().ssh_disconnect(FSession);
      Log(VtLoadResString(SSshConnectionClosed), lmtConnectionStatus);
    }
    CloseSession();
  } else {
    Abort();
  }
}

// Compares the login that would be used now with the one the session was set up with; true means
// they differ.
bool TVfsSecBlackBoxSSHConnection::UpdateLoginInfo()
{
  if (!FSession) return false;
  std::string user = GetProfile().Login().Username();
  // The same fallback as in SetupSSHClient; without it a login with no user name would look
  // changed every time.
  if (user.empty()) user = VtGetUsername();
  std::string password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (FFtpResource.PasswordSet()) FFtpResource.GetLoginPassword(*this, password);
  return user != FUser || password != FPassword;
}

// Judged by the state of the connection, not by the exception: any error counts as a disconnect
// once the connection is down.
bool TVfsSecBlackBoxSSHConnection::IsDisconnectedError(const Exception& /*E*/) { return !Connected(); }

bool TVfsSecBlackBoxSSHConnection::IsReplyError(const Exception& E, std::int32_t& Code)
{
  // No numeric reply code is available here.
  Code = -1;
  return !IsDisconnectedError(E);
}

TVfsFtpSystemType TVfsSecBlackBoxSSHConnection::GetSystemType()
{
  return FServerSoftware.find("OpenVMS") != std::string::npos ? stVMS : stUnix;
}

// Throttling

void TVfsSecBlackBoxSSHConnection::BeginTransfer(TVfsFtpTransferMode AMode)
{
  FTransferMode = AMode;
  // UpdateProgress measures from this mark, so a new transfer must not start with the last one's
  // total.
  FTransferredAtLastPause = 0;
}

void TVfsSecBlackBoxSSHConnection::UpdateProgress(std::int64_t Bytes)
{
  TVfsFtpConnection::UpdateProgress(Bytes);
  const TFtpTransferSettings& transfer = GetProfile().Transfer();
  const std::int32_t rate =
      FTransferMode == tmDownload ? transfer.DownloadThrottleKbps() : transfer.UploadThrottleKbps();
  if (rate == 0) return;
  // A pause of 0 ms still passes through ThrottleWait, where a cancel is noticed.
  if (ThrottleWait(SshThrottlePauseMs(Bytes, FTransferredAtLastPause, rate))) throw EJobCancelled();
  // Moved on after the wait, so the next pause covers just the bytes that came after this one.
  FTransferredAtLastPause = Bytes;
}

// Waits out the pause and returns false, or true when it was cut short by Abort or a cancelled
// job.
bool TVfsSecBlackBoxSSHConnection::ThrottleWait(std::int64_t Milliseconds)
{
  TJob* job = GetActiveJob();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
  // Held from the check of FShutDown into the wait, which releases it, so Abort cannot set the
  // flag and notify unnoticed in between.
  std::unique_lock lock(FSocketLock);
  while (!FShutDown && !(job && job->IsCancelled())) {
    // A cancel reaches the connection through Abort; the job's own state is
    // looked at now and then too.
    const auto next = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    FPauseWake.wait_until(lock, next);
    if (std::chrono::steady_clock::now() >= until) return FShutDown;
  }
  return true;
}

// Connecting

void TVfsSecBlackBoxSSHConnection::DoConnect()
{
  const TFtpLoginSettings& login = GetProfile().Login();
  Log(Format(VtLoadResString(SSshConnecting), {login.Host()}), lmtConnectionStatus);
  // A reconnect starts by dropping what is left of the previous session.
  CloseSession();
  SetupSSHClient();
  FAuthFailed = false;
  FAuthSucceeded = false;
  try {
    OpenConnection();
  } catch (const Exception& E) {
    Log(VtLoadResString(SSshConnectionFailed) + " " + E.Message(), lmtConnectionStatus);
    CloseSession();
    // A login error needs a refused method, no successful one and no cancel. If the subsystem
    // fails to open after a good login, the original exception passes on unchanged.
    if (FAuthFailed && !FAuthSucceeded && !dynamic_cast<const EJobCancelled*>(&E))
      throw EVfsFtpLoginError(E.Message());
    throw;
  }
  LogServerBlock();
}

void TVfsSecBlackBoxSSHConnection::SetupSSHClient()
{
  const TVtSshApi& ssh = VtSsh();
  const TFtpProfile& profile = GetProfile();
  const TFtpLoginSettings& login = profile.Login();
  {
    std::lock_guard lock(FSocketLock);
    FShutDown = false;
    // Empties the event left by an earlier Abort; otherwise the poll of the new connect would take
    // it for a fresh cancel. It does not block when nothing was signalled.
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = read(FEvent, &value, sizeof value);
  }
  FSession = ssh.ssh_new();
  if (!FSession) throw EVfsSshError(SshErrorMessage(200));
  FUser = login.Username().empty() ? VtGetUsername() : login.Username();
  DvWipeString(FPassword);
  // Without a password set, FPasswordKnown stays false and OfferMoreMethods gets one once the
  // other methods are used up.
  FPasswordKnown = FFtpResource.PasswordSet() && FFtpResource.GetLoginPassword(*this, FPassword);
  // Assigned before the keys are loaded, because AddKey adds the public-key bit to it.
  FEnabledAuths = SshAuthKeyboard | SshAuthPublicKeyAgent;
  if (FPasswordKnown) FEnabledAuths |= SshAuthPassword;

  const int no = 0;
  const long timeout = profile.Connection().ReadTimeout();
  // Keeps libssh from reading the user's and the system's ssh configuration, so that the profile's
  // settings hold.
  ssh.ssh_options_set(FSession, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh.ssh_options_set(FSession, SSH_OPTIONS_HOST, login.Host().c_str());
  ssh.ssh_options_set(FSession, SSH_OPTIONS_USER, FUser.c_str());
  if (timeout > 0) ssh.ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &timeout);
  ssh.ssh_options_set(FSession, SSH_OPTIONS_COMPRESSION, profile.Transfer().Compress() ? "yes" : "no");
  // Only the known-hosts file of the profiles counts.
  ssh.ssh_options_set(FSession, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh.ssh_options_set(FSession, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  // Must have the same form as the host part CheckHostKey writes into a trusted entry, or no entry
  // would be found.
  const std::string hostPort = Format("%s:%d", {login.Host(), login.Port()});
  const std::string hostKeys =
      SshHostKeyAlgorithms(FtpDefaultProfile ? FtpDefaultProfile->Global().TrustedKeys() : profile.Global().TrustedKeys(),
                           hostPort);
  // Set before the handshake, since that is where the host-key algorithm is chosen.
  ssh.ssh_options_set(FSession, SSH_OPTIONS_HOSTKEYS, hostKeys.c_str());

  FreeKeys();
  FDeferredKeyFiles.clear();
  // Keys are offered in this order: the login's own file, the global one, then the usual names in
  // the home folder.
  for (const std::string& name : {login.SSHPrivateKeyFile(), profile.Global().SSHPrivateKeyFile(),
                                  std::string("~/.ssh/id_ed25519"), std::string("~/.ssh/id_rsa"),
                                  std::string("~/.ssh/id_dsa")})
    if (!name.empty()) LoadKeyPair(VtNormalizeStoredFilename(name, false));
}

// Reads a private key that the caller must free, or returns null. Encrypted is set when a
// passphrase was asked for and otherwise left as it was.
ssh_key TVfsSecBlackBoxSSHConnection::ImportPrivateKey(const std::string& FileName, const std::string& Passphrase,
                                                       bool& Encrypted)
{
  ssh_key key = nullptr;
  bool wanted = false;
  // An empty passphrase goes in as null, which makes libssh ask through the callback and so
  // reveals an encrypted key.
  const int rc = VtSsh().ssh_pki_import_privkey_file(FileName.c_str(), Passphrase.empty() ? nullptr : Passphrase.c_str(),
                                                     NotePassphraseWanted, &wanted, &key);
  if (wanted) Encrypted = true;
  if (rc == SSH_OK) return key;
  if (key) VtSsh().ssh_key_free(key);
  return nullptr;
}

// Takes over both keys; FreeKeys gives them back. Private may be null until the passphrase is
// known.
void TVfsSecBlackBoxSSHConnection::AddKey(std::string FileName, ssh_key Public, ssh_key Private)
{
  FKeys.push_back(TKey{std::move(FileName), Public, Private});
  FEnabledAuths |= SshAuthPublicKey;
}

// Loads what it can without asking anyone: an open key first, then one whose passphrase is cached,
// then the public half from the ".pub" file. An encrypted key with none of these is put off.
void TVfsSecBlackBoxSSHConnection::LoadKeyPair(const std::string& FileName)
{
  if (FileName.empty() || !VtFileExists(FileName)) return;
  const TVtSshApi& ssh = VtSsh();
  bool encrypted = false;
  ssh_key priv = ImportPrivateKey(FileName, {}, encrypted);
  if (!priv && encrypted) {
    std::string cached;
    const auto wipe = VtOnScopeExit([&cached] { DvWipeString(cached); });
    if (PrivateKeyPassphrases().GetExistingPassword(FileName, cached) && !cached.empty())
      priv = ImportPrivateKey(FileName, cached, encrypted);
  }
  if (priv) {
    ssh_key pub = nullptr;
    // The public half comes from the private key, so no ".pub" file is needed in this case.
    if (ssh.ssh_pki_export_privkey_to_pubkey(priv, &pub) != SSH_OK) {
      ssh.ssh_key_free(priv);
      return;
    }
    AddKey(FileName, pub, priv);
    return;
  }
  if (!encrypted) return;  // not a key file libssh reads: skipped
  ssh_key pub = nullptr;
  // With the public half the server can say whether it accepts the key before the user is asked
  // for its passphrase.
  if (ssh.ssh_pki_import_pubkey_file((FileName + ".pub").c_str(), &pub) == SSH_OK) {
    AddKey(FileName, pub, nullptr);
    return;
  }
  if (pub) ssh.ssh_key_free(pub);
  // Kept for OfferMoreMethods, which asks for the passphrase once nothing else is left to try.
  FDeferredKeyFiles.push_back(FileName);
}

// Tries the addresses of the host in turn and returns the first connected socket, switched back to
// blocking. FSocket holds the same number, so Abort can reach it.
int TVfsSecBlackBoxSSHConnection::OpenSocket()
{
  const TFtpLoginSettings& login = GetProfile().Login();
  // A port outside 1 to 65535 is replaced by the default one for SFTP.
  const std::int32_t port = login.Port() > 0 && login.Port() < 65536 ? login.Port() : FtpPortDefault[fpSFTP];
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as digits, so no service name has to be looked up.
  hints.ai_flags = AI_NUMERICSERV;
  hints.ai_family = VfsUseIPv6 ? AF_UNSPEC : AF_INET;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(login.Host().c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0)
    throw EVfsSshError("Cannot resolve " + login.Host() + ": " + gai_strerror(rc));
  const auto freeFound = VtOnScopeExit([found] { freeaddrinfo(found); });
  const std::int32_t timeout = GetProfile().Connection().ReadTimeout();
  std::string lastError = "Cannot connect to " + login.Host();
  for (const addrinfo* a = found; a; a = a->ai_next) {
    // Non-blocking, so that the connect can be waited for together with FEvent and under a time
    // limit.
    const int fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The system may lack this address family; the next address may still work.
    if (fd < 0) continue;
    {
      std::lock_guard lock(FSocketLock);
      // Checked under the lock that also publishes the descriptor: either Abort finds the socket,
      // or its flag is found here.
      if (FShutDown) {
        close(fd);
        throw EJobCancelled();
      }
      FSocket = fd;
    }
    // Covers exceptions only. A returned socket and a refused address are dealt with below and
    // dismiss it.
    auto closeFd = VtOnScopeFail([this, fd] {
      std::lock_guard lock(FSocketLock);
      FSocket = -1;
      close(fd);
    });
    int error = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      error = errno;
      if (error == EINPROGRESS) {
        std::array<pollfd, 2> fds{pollfd{fd, POLLOUT, 0}, pollfd{FEvent, POLLIN, 0}};
        int n;
        do
          n = poll(fds.data(), fds.size(), timeout > 0 && timeout <= 2147483 ? timeout * 1000 : -1);
        while (n < 0 && errno == EINTR);
        // The event is looked at before the socket, because a cancel counts more than a connection
        // made at the same moment.
        if (fds[1].revents & POLLIN) throw EJobCancelled();
        socklen_t length = sizeof error;
        error = n == 0 ? ETIMEDOUT : 0;
        // A failed connect makes the socket writable too; SO_ERROR tells the two apart.
        if (n > 0) getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
      }
    }
    if (error == 0) {
      // libssh runs its own waits on a blocking socket.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      const int one = 1;
      // Small requests go out at once instead of being held back to be joined with later ones.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      closeFd.Dismiss();
      return fd;
    }
    // Only the last address's failure is reported when none works.
    lastError = "Cannot connect to " + login.Host() + ": " + std::strerror(error);
    std::lock_guard lock(FSocketLock);
    // Reset and closed under one lock, so Abort cannot use the number in between.
    FSocket = -1;
    close(fd);
    closeFd.Dismiss();
  }
  throw EVfsSshError(lastError);
}

// Does not return: callers rely on that and carry on as if the failed call had succeeded. A
// failure that follows an Abort or a cancelled job is raised as a cancel, since the shut socket
// looks like a network error to libssh.
void TVfsSecBlackBoxSSHConnection::RaiseSessionError(const std::string& Text)
{
  {
    std::lock_guard lock(FSocketLock);
    if (FShutDown) throw EJobCancelled();
  }
  if (TJob* job = GetActiveJob(); job && job->IsCancelled()) throw EJobCancelled();
  throw EVfsSshError(Text);
}

void TVfsSecBlackBoxSSHConnection::LogSSHError(std::int32_t Code, const std::string& Detail)
{
  Log(SshErrorMessage(Code) + (Detail.empty() ? "" : ": " + Detail), lmtWarning);
}

void TVfsSecBlackBoxSSHConnection::OpenConnection()
{
  const TVtSshApi& ssh = VtSsh();
  const int fd = OpenSocket();
  // libssh works on this socket instead of opening its own, and from now on ssh_free closes it.
  ssh.ssh_options_set(FSession, SSH_OPTIONS_FD, &fd);
  if (ssh.ssh_connect(FSession) != SSH_OK) {
    const std::string error = ssh.ssh_get_error(FSession);
    // libssh gives just text, so the message is searched: "kex" or "algorithm" means the key
    // exchange failed, anything else is logged as a lost connection.
    LogSSHError(error.find("kex") != std::string::npos || error.find("algorithm") != std::string::npos ? 103 : 110,
                error);
    RaiseSessionError(error);
  }
  const char* banner = ssh.ssh_get_serverbanner(FSession);
  FServerSoftware = ServerText(banner);
  // Must come before Authenticate, or a password could go to a server whose key was not accepted.
  ValidateKey();
  Authenticate();
  OpenSubsystem();
}

// The host-key check on the main thread: what it needs and what it found.
struct TVfsSecBlackBoxSSHConnection::TMainThreadCheck {
  std::string Fingerprint;
  std::string KeyText;
  // The host and port, "=" and the key family, as SshFindTrustedKey expects.
  std::string Prefix;
  std::string HostPort;
  std::string Shown;
  // Written by the check on the main thread and read by the connecting thread.
  std::atomic<bool> Validated{false};
};

// Looks the key up and asks the user when it is unknown or has changed. ADone, when given, is
// called once the matter is decided; an empty ADone means that nobody can be asked.
void TVfsSecBlackBoxSSHConnection::CheckHostKey(const std::shared_ptr<TMainThreadCheck>& Check, TComponent* AOwner,
                                                std::function<void()> ADone)
{
  TFtpDefaultProfile* defaults = FtpDefaultProfile.get();
  std::int32_t index = -1;
  TVfsSshKeyTrust trust = sktUnknown;
  if (defaults) {
    defaults->Refresh();
    trust = SshFindTrustedKey(defaults->Global().TrustedKeys(), Check->Prefix, Check->KeyText, index);
  }
  if (trust == sktTrusted) Check->Validated = true;
  // Without a profile or someone to ask, Validated stays false and the key is refused.
  if (trust == sktTrusted || !defaults || !ADone) {
    if (ADone) ADone();
    return;
  }
  // The remembered choice is passed on just for an unknown key; for a changed one the value is
  // false.
  const TVfsSshHostKeyPrompt prompt{Check->Shown, Check->Fingerprint,
                                    trust == sktUnknown && defaults->Global().AddKeysToCache()};
  // Captures by value, as the answer may arrive after this function has returned.
  auto done = [Check, ADone, index, unknown = trust == sktUnknown](const TVfsSshHostKeyAnswer& AAnswer) {
    // Runs on every way out, including the early return, because the connecting thread waits for
    // it.
    const auto release = VtOnScopeExit([&ADone] { ADone(); });
    // Fetched again, since the profile may have gone while the dialog was open.
    TFtpDefaultProfile* profile = FtpDefaultProfile.get();
    if (!AAnswer.Accepted || !profile) return;
    // Accepting is enough for this connection; storing the key is a separate choice.
    Check->Validated = true;
    TFtpGlobalSettings& global = profile->Global();
    if (unknown) global.SetAddKeysToCache(AAnswer.AddToCache);
    if (AAnswer.AddToCache) {
      TVtStringList& keys = global.TrustedKeys();
      const std::string entry = Check->HostPort + "=" + Check->KeyText;
      // A changed key replaces its old entry. If the list became shorter while the dialog was
      // open, the position no longer exists and the key is added instead.
      if (unknown || index >= keys.Count())
        keys.Add(entry);
      else
        keys.SetStrings(index, entry);
    }
    profile->Save();
  };
  if (trust == sktUnknown)
    VfsShowSftpValidateKeyDialog(AOwner, prompt, done);
  else
    VfsShowSftpValidateChangedKeyDialog(AOwner, prompt, done);
}

void TVfsSecBlackBoxSSHConnection::ValidateKey()
{
  const TVtSshApi& ssh = VtSsh();
  ssh_key key = nullptr;
  // RaiseSessionError throws, so the key is not null below.
  if (ssh.ssh_get_server_publickey(FSession, &key) != SSH_OK || !key) RaiseSessionError(ssh.ssh_get_error(FSession));
  const auto freeKey = VtOnScopeExit([&ssh, key] { ssh.ssh_key_free(key); });
  const TFtpLoginSettings& login = GetProfile().Login();
  // Shared with the main thread's callbacks, which may hold it beyond this function.
  auto check = std::make_shared<TMainThreadCheck>();
  check->Fingerprint = SshKeyToFingerprintStr(key);
  check->KeyText = SshKeyText(key);
  check->HostPort = Format("%s:%d", {login.Host(), login.Port()});
  check->Prefix = check->HostPort + "=" + SshKeyEntryPrefix(key);
  check->Shown = SshShownHost(login.Host(), login.Port());
  Log(Format(VtLoadResString(SSshServerKey), {check->Fingerprint}), lmtConnectionReceived);
  if (TJob* job = GetActiveJob()) {
    TComponent* owner = job->Context()->Owner();
    job->SynchronizedAsync([check, owner](const TJobBusyFlag& Busy) {
      // If the check or the dialog throws, the flag is still cleared and the job does not wait
      // forever.
      const auto release = VtOnScopeFail([&Busy] { Busy->store(false); });
      CheckHostKey(check, owner, [Busy] { Busy->store(false); });
    });
  } else if (VtIsMainThread()) {
    // Nobody to ask through: only a trusted key passes.
    CheckHostKey(check, nullptr, {});
  }
  // Covers the case of no job off the main thread as well: nothing was checked, so the key counts
  // as refused.
  if (check->Validated) return;
  LogSSHError(109, check->Fingerprint);
  RaiseSessionError(Format(VtLoadResString(SSshHostKeyRefused), {check->HostPort, check->Fingerprint}));
}

// Logging in

void TVfsSecBlackBoxSSHConnection::AuthenticationStart(std::uint32_t SupportedAuths)
{
  FServerAuthTypes = SupportedAuths;
  // The server takes no plain password but does ask questions, so a known password can answer its
  // prompt.
  FUseStoredPasswordForKeyboard = (FEnabledAuths & SshAuthPassword) && !(SupportedAuths & SshAuthPassword) &&
                                  (SupportedAuths & SshAuthKeyboard);
  // Two rounds: the stored password first, the user second.
  FKeyboardAttempts = FUseStoredPasswordForKeyboard ? 2 : 1;
  FPasswordPriority = 1;
  FKeyboardPriority = 0;
  // Above public key (4) and agent (3), so a known password goes first. Without one the order is
  // public key, agent, then keyboard at 0.
  if (FEnabledAuths & SshAuthPassword) (FUseStoredPasswordForKeyboard ? FKeyboardPriority : FPasswordPriority) = 5;
  FUntriedAuths = SshAuthPublicKey | SshAuthPublicKeyAgent | SshAuthPassword | SshAuthKeyboard;
}

void TVfsSecBlackBoxSSHConnection::Authenticate()
{
  const TVtSshApi& ssh = VtSsh();
  // libssh knows the server's methods only after this request, which a server without access
  // control may even grant.
  int rc = ssh.ssh_userauth_none(FSession, nullptr);
  if (char* issue = ssh.ssh_get_issue_banner(FSession)) {
    Log(ServerText(issue), lmtConnectionReceived);
    ssh.ssh_string_free_char(issue);
  }
  if (rc == SSH_AUTH_SUCCESS) {
    FAuthSucceeded = true;
    return;
  }
  if (rc == SSH_AUTH_ERROR) RaiseSessionError(ssh.ssh_get_error(FSession));
  AuthenticationStart(AuthTypesOf(ssh.ssh_userauth_list(FSession, nullptr)));
  // Evaluated anew in each round, because the keyboard's priority drops after the stored password
  // was used.
  const auto priority = [this](std::uint32_t Method) {
    switch (Method) {
      case SshAuthPublicKey: return 4;
      case SshAuthPublicKeyAgent: return 3;
      case SshAuthPassword: return FPasswordPriority;
      default: return FKeyboardPriority;
    }
  };
  while (true) {
    std::uint32_t candidates = FEnabledAuths & FServerAuthTypes & FUntriedAuths;
    // Asked just when nothing is left, since it may show a dialog. When it returns true it has set
    // new bits, so the masks are combined again.
    if (candidates == 0 && OfferMoreMethods()) candidates = FEnabledAuths & FServerAuthTypes & FUntriedAuths;
    if (candidates == 0) {
      LogSSHError(114, {});
      RaiseSessionError(SshErrorMessage(114));
    }
    std::uint32_t method = 0;
    for (std::uint32_t bit : {SshAuthPassword, SshAuthKeyboard, SshAuthPublicKey, SshAuthPublicKeyAgent})
      if ((candidates & bit) && (method == 0 || priority(bit) > priority(method))) method = bit;
    // Cleared before the attempt, so each method runs once unless AuthenticationFailure or
    // OfferMoreMethods puts it back. That is what ends the loop.
    FUntriedAuths &= ~method;
    if (TryMethod(method)) {
      AuthenticationSuccess(method);
      return;
    }
    AuthenticationFailure(method);
  }
}

bool TVfsSecBlackBoxSSHConnection::TryMethod(std::uint32_t Method)
{
  const TVtSshApi& ssh = VtSsh();
  int rc = SSH_AUTH_DENIED;
  switch (Method) {
    case SshAuthPublicKey: return TryPublicKeys();
    case SshAuthPublicKeyAgent: rc = ssh.ssh_userauth_agent(FSession, nullptr); break;
    case SshAuthPassword: rc = ssh.ssh_userauth_password(FSession, nullptr, FPassword.c_str()); break;
    case SshAuthKeyboard: return TryKeyboard();
    default: return false;
  }
  // An error on a live connection, such as an agent that is not running, counts as a refusal and
  // the next method follows. A lost connection ends the login.
  if (rc == SSH_AUTH_ERROR && !ssh.ssh_is_connected(FSession)) RaiseSessionError(ssh.ssh_get_error(FSession));
  return rc == SSH_AUTH_SUCCESS;
}

bool TVfsSecBlackBoxSSHConnection::TryPublicKeys()
{
  const TVtSshApi& ssh = VtSsh();
  for (std::size_t i = 0; i < FKeys.size(); ++i) {
    // Sends the public half alone, so a passphrase is asked for only when the server would accept
    // the key.
    const int offered = ssh.ssh_userauth_try_publickey(FSession, nullptr, FKeys[i].Public);
    if (offered == SSH_AUTH_ERROR && !ssh.ssh_is_connected(FSession)) RaiseSessionError(ssh.ssh_get_error(FSession));
    if (offered != SSH_AUTH_SUCCESS) continue;
    // A passphrase that is not given skips this key, not the whole method.
    if (!FKeys[i].Private && !PrivateKeyNeeded(FKeys[i])) continue;
    const int rc = ssh.ssh_userauth_publickey(FSession, nullptr, FKeys[i].Private);
    if (rc == SSH_AUTH_SUCCESS) return true;
    if (rc == SSH_AUTH_ERROR && !ssh.ssh_is_connected(FSession)) RaiseSessionError(ssh.ssh_get_error(FSession));
  }
  return false;
}

bool TVfsSecBlackBoxSSHConnection::AskPassphrase(const std::string& FileName, ssh_key& Private)
{
  TJob* job = GetActiveJob();
  if (!job) return false;
  std::string passphrase;
  const auto wipe = VtOnScopeExit([&passphrase] { DvWipeString(passphrase); });
  // A wrong passphrase leads to another question; a refused or empty answer ends the loop.
  while (PrivateKeyPassphrases().GetPassword(job, {}, FileName, passphrase) && !passphrase.empty()) {
    bool encrypted = false;
    if ((Private = ImportPrivateKey(FileName, passphrase, encrypted))) return true;
  }
  return false;
}

bool TVfsSecBlackBoxSSHConnection::PrivateKeyNeeded(TKey& Key) { return AskPassphrase(Key.FileName, Key.Private); }

bool TVfsSecBlackBoxSSHConnection::TryKeyboard()
{
  const TVtSshApi& ssh = VtSsh();
  int rc = ssh.ssh_userauth_kbdint(FSession, nullptr, nullptr);
  // A server may send several rounds of prompts; each pass answers one.
  while (rc == SSH_AUTH_INFO) {
    const int count = ssh.ssh_userauth_kbdint_getnprompts(FSession);
    std::vector<std::string> responses;
    const auto wipe = VtOnScopeExit([&responses] {
      for (std::string& response : responses) DvWipeString(response);
    });
    // A round without prompts has nothing to answer and is just confirmed by the call below.
    if (count > 0) {
      TVfsSshKeyboardPrompt prompt;
      const char* name = ssh.ssh_userauth_kbdint_getname(FSession);
      const char* instruction = ssh.ssh_userauth_kbdint_getinstruction(FSession);
      prompt.Name = ServerText(name);
      prompt.Instruction = ServerText(instruction);
      for (int i = 0; i < count; ++i) {
        char echo = 0;
        const char* text = ssh.ssh_userauth_kbdint_getprompt(FSession, static_cast<unsigned>(i), &echo);
        prompt.Prompts.push_back(ServerText(text));
        prompt.Echo.push_back(echo != 0);
      }
      // A cancelled dialog or too few answers become empty ones, so the exchange still runs to its
      // end and the loop below stays within the vector.
      if (!KeyboardAuthentication(prompt, responses) || responses.size() < static_cast<std::size_t>(count))
        responses.assign(static_cast<std::size_t>(count), std::string());
      for (int i = 0; i < count; ++i)
        ssh.ssh_userauth_kbdint_setanswer(FSession, static_cast<unsigned>(i), responses[static_cast<std::size_t>(i)].c_str());
    }
    // Sends the answers and fetches either the next round or the result.
    rc = ssh.ssh_userauth_kbdint(FSession, nullptr, nullptr);
  }
  if (rc == SSH_AUTH_ERROR && !ssh.ssh_is_connected(FSession)) RaiseSessionError(ssh.ssh_get_error(FSession));
  return rc == SSH_AUTH_SUCCESS;
}

bool TVfsSecBlackBoxSSHConnection::KeyboardAuthentication(const TVfsSshKeyboardPrompt& Prompt,
                                                          std::vector<std::string>& Responses)
{
  if (FUseStoredPasswordForKeyboard) {
    // Cleared first, so the stored password is used at most once.
    FUseStoredPasswordForKeyboard = false;
    // A single prompt is taken as the one for the password; with several the user must answer.
    if (Prompt.Prompts.size() == 1) {
      Log(VtLoadResString(SSshTryingStoredPassword), lmtConnectionStatus);
      Responses.push_back(FPassword);
      // If the password is refused, public keys and the agent come before the user is asked.
      FKeyboardPriority = 0;
      return true;
    }
    // The user is asked in this very round, so a refusal brings no second one.
    FKeyboardAttempts = 1;
  }
  TJob* job = GetActiveJob();
  if (!job) return false;
  struct TAnswer {
    bool OK = false;
    std::vector<std::string> Responses;
  };
  // Shared, so the dialog's callback has somewhere to write even if it outlives this call.
  auto answer = std::make_shared<TAnswer>();
  TComponent* owner = job->Context()->Owner();
  job->SynchronizedAsync([Prompt, owner, answer](const TJobBusyFlag& Busy) {
    const auto release = VtOnScopeFail([&Busy] { Busy->store(false); });
    VfsShowSftpKeyboardAuthDialog(owner, Prompt, [answer, Busy](bool AOK, const std::vector<std::string>& AResponses) {
      answer->OK = AOK;
      if (AOK) answer->Responses = AResponses;
      // Cleared last, because the waiting thread reads the answer as soon as it is released.
      Busy->store(false);
    });
  });
  Responses = std::move(answer->Responses);
  return answer->OK;
}

void TVfsSecBlackBoxSSHConnection::AuthenticationFailure(std::uint32_t Method)
{
  // Lets DoConnect report a failed login rather than a failed connection.
  FAuthFailed = true;
  Log(Format(VtLoadResString(SSshAuthFailed), {SshAuthTypeToStr(static_cast<std::int32_t>(Method))}), lmtDebug);
  // The stored password went to a single keyboard prompt: one more round
  // asks the user.
  if (Method == SshAuthKeyboard && --FKeyboardAttempts > 0) FUntriedAuths |= SshAuthKeyboard;
}

// Adds a further way to log in, at most one per call, and returns false when there is none.
// Deferred keys come before the password.
bool TVfsSecBlackBoxSSHConnection::OfferMoreMethods()
{
  // Keys whose passphrase must be asked for first, once nothing else is left.
  while ((FServerAuthTypes & SshAuthPublicKey) && !FDeferredKeyFiles.empty()) {
    const std::string file = FDeferredKeyFiles.front();
    // Removed before the question, so each file is asked about once per connect.
    FDeferredKeyFiles.erase(FDeferredKeyFiles.begin());
    ssh_key priv = nullptr;
    if (!AskPassphrase(file, priv)) continue;
    ssh_key pub = nullptr;
    if (VtSsh().ssh_pki_export_privkey_to_pubkey(priv, &pub) != SSH_OK) {
      VtSsh().ssh_key_free(priv);
      continue;
    }
    // Only this key is offered again.
    FreeKeys();
    AddKey(file, pub, priv);
    FUntriedAuths |= SshAuthPublicKey;
    // Returns after one key, so it is tried before the next passphrase is asked for.
    return true;
  }
  // No password given yet: the resource gives one or asks, unless the login
  // is a URL's without a user name.
  if (FEnabledAuths & SshAuthPassword) return false;
  // A password would be of no use to this server, so none is asked for.
  if (!(FServerAuthTypes & (SshAuthPassword | SshAuthKeyboard))) return false;
  const TFtpProfile& profile = GetProfile();
  if (profile.GetUnnamed() && profile.Login().Username().empty()) return false;
  // A URL's login looks in the keyring and this process's answers first.
  if (!FFtpResource.GetLoginPassword(*this, FPassword)) throw EJobCancelled();
  FPasswordKnown = true;
  FEnabledAuths |= SshAuthPassword;
  if (FServerAuthTypes & SshAuthPassword) {
    FUntriedAuths |= SshAuthPassword;
  } else {
    // The server takes no plain password, so the new one answers its first single prompt, with one
    // more round for the user.
    FUseStoredPasswordForKeyboard = true;
    FKeyboardAttempts = 2;
    FUntriedAuths |= SshAuthKeyboard;
  }
  return true;
}

void TVfsSecBlackBoxSSHConnection::AuthenticationSuccess(std::uint32_t Method)
{
  // After this, DoConnect no longer turns a later failure into a login error.
  FAuthSucceeded = true;
  Log(Format(VtLoadResString(SSshAuthSucceeded), {SshAuthTypeToStr(static_cast<std::int32_t>(Method))}),
      lmtConnectionStatus);
}

void TVfsSecBlackBoxSSHConnection::LogServerBlock()
{
  const TVtSshApi& ssh = VtSsh();
  TStringList lines;
  lines.Add(VtLoadResString(SSshServerSoftware) + " " + FServerSoftware);
  // Taken from the profile's setting, while the ciphers and MACs below are those of the session.
  lines.Add(VtLoadResString(SSshCompression) + " " + (GetProfile().Transfer().Compress() ? "zlib" : "none"));
  lines.Add(VtLoadResString(SSshEncryption) + " " +
            Directions(ssh.ssh_get_cipher_out(FSession), ssh.ssh_get_cipher_in(FSession)));
  lines.Add(VtLoadResString(SSshMacAlgorithm) + " " +
            Directions(ssh.ssh_get_hmac_out(FSession), ssh.ssh_get_hmac_in(FSession)));
  Log(lines, lmtConnectionReceived);
}
