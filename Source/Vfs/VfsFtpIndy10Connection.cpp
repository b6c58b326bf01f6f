/*
 * Turns an FTP profile into a configured control connection and carries out file operations as
 * commands on it. The constructor settles host, port, TLS, code page and proxy; DoConnect then
 * logs in and records the system type, server software and feature lines. Those facts later decide
 * which command variant listings, time stamps and checksums use. Failures travel as exceptions,
 * and IsDisconnectedError tells the caller which of them end the connection. Listings and
 * transfers first apply the profile's transfer settings, and FResumeBase lets progress count from
 * the start of a resumed file.
 */
#include "VfsFtpIndy10Connection.h"

#include "VfsFtpListParsers.h"

#include "DvJobs.h"
#include "DvVersion.h"
#include "VfsFtpListParsers.h"
#include "VfsFtpProfile.h"
#include "VfsSSLCertValidator.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtTime.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string.h>

namespace {

// Overwrites the characters before clearing, because clear() alone leaves them in memory.
// explicit_bzero is used since a plain memset just before the clear may be optimised away.
void Wipe(std::string& S)
{
  if (!S.empty()) explicit_bzero(S.data(), S.size());
  S.clear();
}

bool StartsWithNoCase(std::string_view S, std::string_view Prefix)
{
  if (S.size() < Prefix.size()) return false;
  // The casts matter: tolower on a negative char, as bytes above 127 can be, is undefined.
  for (std::size_t i = 0; i < Prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(S[i])) != std::tolower(static_cast<unsigned char>(Prefix[i])))
      return false;
  return true;
}

// Writes Time exactly as given, so the caller converts to UTC first; milliseconds are dropped. 5
// March 2024 07:08:09 gives 20240305070809 with Seconds and 202403050708 without.
std::string FormatUTC(TDateTime Time, bool Seconds)
{
  int year, month, day, hour, minute, second, ms;
  DecodeDate(Time, year, month, day);
  DecodeTime(Time, hour, minute, second, ms);
  char text[32];
  if (Seconds)
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
  else
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", year, month, day, hour, minute);
  return text;
}

}  // namespace

TVfsIndy10FtpConnection::TVfsIndy10FtpConnection(TJobResource& AResource, const TFtpProfile& AProfile)
    : TVfsFtpConnection(AResource), FProfile(AProfile), FLogger(*this)
{
  const TFtpLoginSettings& login = FProfile.Login();
  const TFtpConnectionSettings& connection = FProfile.Connection();
  FHost = login.Host();
  // A port outside 1 to 65535 falls back to the protocol's default, so the narrowing cast cannot
  // wrap.
  FPort = static_cast<std::uint16_t>(login.Port() > 0 && login.Port() < 65536 ? login.Port()
                                                                               : FtpPortDefault[login.Protocol()]);
  FFtp.SetLog(&FLogger);
  // Until ShareWithResource hands over a common range, this connection rotates through its own.
  if (connection.DataPortLimited())
    FFtp.SetActivePortRange(connection.DataPortMin(), connection.DataPortMax(), &FOwnPorts);
  const std::int32_t timeout = connection.ReadTimeout();
  // Seconds become milliseconds in 32 bits: 2147483 s gives 2147483000, which still fits. A larger
  // value becomes 0, which waits forever, instead of overflowing.
  FFtp.SetTimeout(timeout > 2147483 ? 0 : timeout * 1000);
  if (login.Protocol() == fpExplicitSSL) {
    TVfsFtpTlsOptions tls;
    // Port 990 means a handshake before the greeting even though the profile's protocol says
    // explicit. The server's own port decides this, as SetupProxy has not yet replaced FPort.
    tls.Mode = FPort == 990 ? ftmImplicit : ftmExplicit;
    tls.ProtectData = !connection.ClearDataChannel();
    tls.ClearControl = connection.ClearControlChannel();
    // The shared judge decides about a certificate the system does not trust.
    tls.AcceptInvalid = [this](const TVtCertificate& ACertificate, TVtCertValidity, TVtCertReasons) {
      // The validity and reasons passed in are ignored; the validator fills fresh ones and its
      // verdict counts. FHost and FPort are read when the callback runs, so they name the firewall
      // if SetupProxy put one there.
      TVtCertValidity validity;
      TVtCertReasons reasons;
      SSLCertValidator().CertificateValidate(GetActiveJob(), FHost, FPort, ACertificate, validity, reasons);
      return validity == cvOk;
    };
    // Kept here rather than given to FFtp at once, because DoConnect still has to add the client
    // certificate.
    FTls = tls;
    // A profile minimum below TLS 1.2 cannot be honoured, as the control connection handshakes at
    // 1.2 or newer; DoConnect reports this in the log.
    FRaiseTlsMinimum = connection.TLSVersionLimited() && connection.TLSVersionMin() < ftpTLS12;
  }
  const std::uint32_t codePage = FProfile.Server().CodePage();
  // Automatic, 65001 and 0 all mean UTF-8; another code page is kept as it stands and no OPTS UTF8
  // is sent.
  FSwitchToUTF8 = codePage == TFtpServerSettings::CodePageAutomatic || codePage == 65001 || codePage == 0;
  FCodePage = FSwitchToUTF8 ? 65001 : codePage;
  // Must come after host, port and TLS mode are set, since it reads FHost and FPort and may
  // replace them.
  if (FProfile.Proxy().Enabled()) SetupProxy(FProfile.Proxy());
}

// Looks the proxy type up in two tables. A tunnel leaves FHost and FPort naming the server,
// because the control connection tunnels to them; a firewall is itself connected to and learns the
// server from the login. A type in neither table changes nothing.
void TVfsIndy10FtpConnection::SetupProxy(const TFtpProxySettings& Proxy)
{
  static constexpr std::pair<TFtpProxyType, TVfsProxyKind> tunnels[] = {
      {fptHttpProxy, vpkHttpConnect}, {fptSocks4, vpkSocks4}, {fptSocks4A, vpkSocks4A}, {fptSocks5, vpkSocks5}};
  static constexpr std::pair<TFtpProxyType, TVfsFtpFirewallStyle> firewalls[] = {
      {fptUserAtHost, ffsUserAtHost},
      {fptSite, ffsSite},
      {fptOpen, ffsOpen},
      {fptTransparent, ffsTransparent},
      {fptUserAtHostProxyUser, ffsUserAtHostProxyUser},
      {fptUserAtProxyUserAtHost, ffsUserAtProxyUserAtHost},
      {fptNovellBorderProxy, ffsNovellBorder}};
  // 0 stands for a missing or out-of-range port and lets the branches below choose their default.
  const std::uint16_t port = static_cast<std::uint16_t>(Proxy.Port() > 0 && Proxy.Port() < 65536 ? Proxy.Port() : 0);
  for (const auto& [type, kind] : tunnels) {
    if (type != Proxy.ProxyType()) continue;
    TVfsProxy proxy;
    proxy.Kind = kind;
    proxy.Host = Proxy.Host();
    // Without a port the protocol's own: 1080 for SOCKS, 8080 for HTTP.
    proxy.Port = port != 0 ? port : kind == vpkHttpConnect ? 8080 : 1080;
    proxy.User = Proxy.Username();
    // SOCKS 4 and 4A know no password.
    if (kind == vpkHttpConnect || kind == vpkSocks5) proxy.Password = Proxy.GetPassword();
    FFtp.SetProxy(std::move(proxy));
    return;
  }
  for (const auto& [type, style] : firewalls) {
    if (type != Proxy.ProxyType()) continue;
    TVfsFtpFirewall firewall;
    firewall.Style = style;
    // Must be taken before FHost and FPort are overwritten below, or the firewall would be told
    // its own address instead of the server's.
    firewall.Host = FPort == 21 ? FHost : VfsHostPortText(FHost, FPort);
    firewall.User = Proxy.Username();
    firewall.Password = Proxy.GetPassword();
    FFtp.SetFirewall(std::move(firewall));
    // A transparent firewall sits in the way to the server; the others are
    // connected to and told the server.
    if (style != ffsTransparent && !Proxy.Host().empty()) {
      FHost = Proxy.Host();
      FPort = port != 0 ? port : 21;
    }
    return;
  }
}

TVfsIndy10FtpConnection::~TVfsIndy10FtpConnection() { Wipe(FPassword); }

// Compares only the start of the SYST text, ignoring case. Windows servers count as Unix here, so
// "Windows_NT" gives stUnix; an empty text gives stUnknown.
TVfsFtpSystemType TVfsIndy10FtpConnection::SystemTypeOf(std::string_view Description)
{
  if (StartsWithNoCase(Description, "unix") || StartsWithNoCase(Description, "wind")) return stUnix;
  if (StartsWithNoCase(Description, "vms")) return stVMS;
  if (StartsWithNoCase(Description, "mvs")) return stMVS;
  if (StartsWithNoCase(Description, "z/vm")) return stZVM;
  return stUnknown;
}

// Finds the server's name anywhere in the greeting, with exact case: "220 (vsFTPd)" gives
// fssVsFTPd, while a greeting that hides the name gives fssUnknown.
TVfsFtpServerSoft TVfsIndy10FtpConnection::ServerSoftOf(std::string_view Greeting)
{
  static constexpr std::pair<std::string_view, TVfsFtpServerSoft> ids[] = {
      {"ProFTPD", fssProFTPD}, {"Pure-FTPd", fssPureFTPd}, {"vsFTPd", fssVsFTPd}};
  for (const auto& [id, soft] : ids)
    if (Greeting.find(id) != std::string_view::npos) return soft;
  return fssUnknown;
}

// Answers whether user or password differ from those held. If the login source declines, the
// exception leaves the held login untouched.
bool TVfsIndy10FtpConnection::UpdateLoginInfo()
{
  std::string user = FProfile.Login().Username();
  std::string password;
  if (user.empty()) user = "anonymous";
  if (user == "anonymous")
    password = FProfile.Global().EmailAddress();
  else if (IVfsFtpLoginSource* source = LoginSource()) {
    // The user declined to give a password: the login is given up.
    if (!source->GetLoginPassword(*this, password)) throw EJobCancelled();
  } else
    password = FProfile.Login().GetPassword();
  const bool changed = user != FUser || password != FPassword;
  if (changed) {
    FUser = std::move(user);
    // The old password is overwritten before the assignment, which could otherwise release its
    // buffer with the text still in it.
    Wipe(FPassword);
    FPassword = std::move(password);
  }
  // Needed on both paths: an unchanged password is still a full copy here, and a moved-from string
  // has unspecified contents.
  Wipe(password);
  return changed;
}

// The order matters: HOST, TLS and the certificate are set before Connect, the login precedes SYST
// and FEAT, and the feature lines must be there before CLNT and UTF8 are looked up.
void TVfsIndy10FtpConnection::DoConnect()
{
  // A reconnect reuses the login already held, so the user is not asked again.
  if (FUser.empty()) UpdateLoginInfo();
  if (FRaiseTlsMinimum) FLogger.LogStatus(VtLoadResString(SFtpTlsMinimumRaised));
  FFtp.ClearSignal();
  FFtp.SetSendHost(FProfile.Connection().UseHOST() && FHostCommandUsable->load());
  if (FTls.Mode != ftmNone) {
    // The profile's client certificate, or the default one; none when it cannot be loaded.
    const std::string& file = FProfile.Login().SSLClientCertFile().empty() ? FProfile.Global().SSLClientCertFile()
                                                                           : FProfile.Login().SSLClientCertFile();
    SSLCertValidator().CertificateNeeded(GetActiveJob(), file, FTls.ClientCertificate);
    FFtp.SetTls(FTls);
  }
  FFtp.Connect(FHost, FPort);
  // A server that refused HOST is not asked again by any connection.
  if (FFtp.HostRefused()) *FHostCommandUsable = false;
  FFtp.Login(FUser, FPassword);
  FSystemDescription.clear();
  // Only a refusal by the server is swallowed; a lost connection or an abort still leaves
  // DoConnect.
  try {
    FSystemDescription = FFtp.System();
  } catch (const EVfsFtpReplyError&) {
    // A server without SYST is of an unknown system.
  }
  FSystemType = SystemTypeOf(FSystemDescription);
  FServerSoft = ServerSoftOf(FFtp.Greeting().Text());
  FFtp.ReadFeatures();
  if (FFtp.HasFeature("CLNT")) FFtp.SendCmd("CLNT Duvessa " + DvVersionStr());
  // An offset in minutes, where -1 means unknown; SetFileTime sends plain UTC in that case.
  FTimeZoneBias = FServerSoft == fssVsFTPd ? 0 : -1;
  FCodePage = FSwitchToUTF8 ? 65001 : FProfile.Server().CodePage();
  // This form of SendCmd accepts whatever reply comes, so a server refusing the option, or a
  // custom command below, does not fail the connect.
  if (FSwitchToUTF8 && FFtp.HasFeature("UTF8")) FFtp.SendCmd("OPTS UTF8 ON");
  const TVtStringList& commands = FProfile.Server().CustomInitCommands();
  for (int i = 0; i < commands.Count(); ++i)
    if (!commands.Strings(i).empty()) FFtp.SendCmd(commands.Strings(i));
}

void TVfsIndy10FtpConnection::Abort()
{
  // Without a connection there is nothing to wake, and a signal left pending would end the next
  // socket wait until cleared.
  if (FFtp.Connected()) FFtp.Abort();
}

bool TVfsIndy10FtpConnection::Connected() { return FFtp.Connected(); }

void TVfsIndy10FtpConnection::Disconnect()
{
  // From the owning thread a polite QUIT; from a cancelling one (or while
  // connecting) only the sockets are shut down, which ends any wait.
  if (!Connecting && ThreadResourceConnection() == this)
    FFtp.Quit();
  else
    FFtp.Disconnect();
}

// More than a test: for an aborted wait it also clears the signal and says goodbye to the server,
// so call it once per caught exception.
bool TVfsIndy10FtpConnection::IsDisconnectedError(const Exception& E)
{
  // Tested first because the class derives from EVfsFtpSocketError and would otherwise be caught
  // by the last line, without the clean-up.
  if (dynamic_cast<const EVfsFtpSocketSignaled*>(&E)) {
    // The signal must go first, or a wait inside WriteRaw would raise again at once.
    FFtp.ClearSignal();
    try {
      FFtp.WriteRaw("ABOR");
      FFtp.WriteRaw("QUIT");
    } catch (const Exception&) {
      // The connection is given up either way.
    }
    return true;
  }
  // 421 closes the service, 425 and 426 report a data connection that failed to open or broke off.
  // Other refusals, such as 550 for a missing file, leave the connection usable.
  if (const auto* reply = dynamic_cast<const EVfsFtpReplyError*>(&E))
    return reply->Code == 421 || reply->Code == 425 || reply->Code == 426;
  return dynamic_cast<const EVfsFtpSocketError*>(&E) != nullptr;
}

// Code is set in both cases; -1 marks an exception that carries no reply code.
bool TVfsIndy10FtpConnection::IsReplyError(const Exception& E, std::int32_t& Code)
{
  const auto* reply = dynamic_cast<const EVfsFtpReplyError*>(&E);
  Code = reply ? reply->Code : -1;
  return reply != nullptr;
}

void TVfsIndy10FtpConnection::DoChangeDir(const std::string& Dir) { FFtp.ChangeDir(Dir); }

std::string TVfsIndy10FtpConnection::DoGetCurrentDir() { return FFtp.RetrieveCurrentDir(); }

// Works from the lines read at connect and sends nothing, so it is cheap to call before a single
// command.
TVfsFtpFeatures TVfsIndy10FtpConnection::GetServerFeatures()
{
  TVfsFtpFeatures features;
  const std::vector<std::string>& lines = FFtp.Features();
  if (!lines.empty()) features.Include(featFEAT);
  if (FFtp.HasFeature("MDTM")) features.Include(featMDTM);
  if (FFtp.HasFeature("MFMT")) features.Include(featMFMT);
  if (FFtp.HasFeature("MLST")) features.Include(featMLST);
  for (const std::string& line : lines)
    if (StartsWithNoCase(line, "REST") && line.find("STREAM") != std::string::npos) features.Include(featResume);
  // Plain MDTM only reads a time; a line spelling out the time format marks a server that also
  // sets it through MDTM.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (lines[i].starts_with("MDTM YYYYMMDDHHMMSS")) features.Include(featSetMDTM);
  // SITE UTIME is inferred from the server software, not from a feature line.
  if (FServerSoft == fssProFTPD || FServerSoft == fssPureFTPd) features.Include(featSiteUTime);
  if (FFtp.HasFeature("XCRC")) features.Include(featXCRC);
  return features;
}

void TVfsIndy10FtpConnection::ApplyTransferSettings()
{
  FFtp.SetPassive(FProfile.Connection().Passive());
  FFtp.SetCompress(FProfile.Transfer().Compress());
  // Widened to 64 bits before multiplying, so a large setting cannot overflow. 100 kbps becomes
  // 102400 bits per second, at which 64 KB earns a pause of 65536 × 8000 / 102400 = 5120 ms; 0
  // stays unlimited.
  FFtp.SetThrottle(std::int64_t{FProfile.Transfer().DownloadThrottleKbps()} * 1024,
                   std::int64_t{FProfile.Transfer().UploadThrottleKbps()} * 1024);
}

void TVfsIndy10FtpConnection::ListDir(TFtpListOptions Options)
{
  ApplyTransferSettings();
  // Servers announce MLSD under the MLST feature. The switches below have no counterpart in MLSD,
  // so the remaining options are not used on this path.
  if (Options.Contains(floUseMLSD) && FFtp.HasFeature("MLST")) {
    FListing = FFtp.MLSD();
    return;
  }
  // Builds one group of ls switches: hidden files plus long format gives "-al". With none chosen,
  // LIST goes out without an argument.
  std::string switches;
  if (Options.Contains(floShowHidden)) switches += 'a';
  if (Options.Contains(floForceLongFormat)) switches += 'l';
  if (Options.Contains(floCompleteTimestamps)) switches += 'T';
  if (Options.Contains(floResolveLinks)) switches += 'L';
  if (Options.Contains(floRecursive)) switches += 'R';
  FListing = FFtp.List(switches.empty() ? std::string() : "-" + switches);
  HandleTruncatedListing(Options);
}

// Looks for the word in several languages, as raw bytes and with exact case; the non-ASCII entries
// are UTF-8.
bool TVfsIndy10FtpConnection::SaysListingTruncated(std::string_view LastLine)
{
  // One literal is split in two because a \x escape takes in every hex digit that follows, and the
  // next letters "ce" are hex digits.
  static constexpr std::string_view words[] = {
      "truncada", "zkr\xc3\xa1" "cen", "afrundet", "beschr\xc3\xa4nkt", "truncated", "tronquee", "csonk\xc3\xadtva",
      "troncato", "\xea\xb2\xb0\xea\xb3\xbc", "afgekort", "avkortet", "obci\xc4\x99te", "truncado", "trunchiat",
      "\xd0\xbe\xd0\xb1\xd1\x80\xd0\xb5\xd0\xb7\xd0\xb0\xd0\xbd", "skrateny", "trunkeras",
      "k\xc4\xb1saltmas\xc4\xb1", "\xe6\x88\xaa\xe7\x9f\xad"};
  for (const std::string_view word : words)
    if (LastLine.find(word) != std::string_view::npos) return true;
  return false;
}

// In a recursive listing the cut falls in the last section, so that one is removed whole rather
// than kept incomplete. Without a section header it answers false and leaves Lines as they are.
bool TVfsIndy10FtpConnection::DropLastListingSection(std::vector<std::string>& Lines)
{
  // Counts down with the test before the decrement, so the unsigned index reaches 0 without
  // wrapping and an empty list is skipped.
  for (std::size_t i = Lines.size(); i-- > 0;) {
    if (!IsFtpSectionHeader(Lines[i])) continue;
    // The blank line that separates the section goes with it; an entry
    // before the header (the listing's blank lines may be gone) stays.
    const bool blankBefore = i > 0 && Lines[i - 1].find_first_not_of(" \t") == std::string::npos;
    // With a header at index 2 and a blank line at index 1, one line remains; with an entry at
    // index 1, two remain.
    Lines.resize(blankBefore ? i - 1 : i);
    return true;
  }
  return false;
}

// Reads the listing's closing reply through LastReply, so no other command may run between List
// and this call.
void TVfsIndy10FtpConnection::HandleTruncatedListing(TFtpListOptions Options)
{
  if (FServerSoft != fssPureFTPd) return;
  const TVfsFtpReply& reply = FFtp.LastReply();
  if (reply.Lines.empty() || !SaysListingTruncated(reply.Lines.back())) return;
  Log(VtLoadResString(SFtpListingTruncated), lmtConnectionStatus);
  // Once the incomplete section is dropped, the log line suffices; the tip is for listings that
  // stay cut short.
  if (Options.Contains(floRecursive) && DropLastListingSection(FListing)) return;
  if (TJob* job = GetActiveJob()) {
    TComponent* owner = job->Context()->Owner();
    job->Synchronize([owner](TJob*) { VfsShowFtpTruncatedListingTip(owner); });
  }
}

// Learns how the server wants names with spaces: quoted is tried first, and the form that works is
// remembered in FXcrcQuoting for later calls.
std::uint32_t TVfsIndy10FtpConnection::GetCRC32(const std::string& Name)
{
  TVfsFtpReply reply;
  const auto ok = [&] { return reply.Code == 213 || reply.Code == 250; };
  if (Name.find(' ') == std::string::npos) {
    reply = FFtp.SendCmd("XCRC " + Name);
  } else {
    if (FXcrcQuoting != xqUnquoted) {
      reply = FFtp.SendCmd("XCRC \"" + Name + "\"");
      if (ok()) FXcrcQuoting = xqQuoted;
    }
    // 550 to a quoted name suggests the server took the quotes as part of it, so the bare name is
    // tried. Another code, or a server known to want quotes, gets no second try.
    if (FXcrcQuoting == xqUnquoted || (FXcrcQuoting == xqUnknown && reply.Code == 550)) {
      reply = FFtp.SendCmd("XCRC " + Name);
      if (ok()) FXcrcQuoting = xqUnquoted;
    }
  }
  if (ok()) {
    std::string text = reply.Message();
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
    const std::size_t start = text.find_first_not_of(" \t");
    text = start == std::string::npos ? std::string() : text.substr(start);
    // One leading word is dropped: "XCRC 1A2B" leaves "1A2B", which reads as 6699. If a space
    // still remains, the digit check below rejects the text.
    const std::size_t space = text.find(' ');
    if (space != std::string::npos) text = text.substr(space + 1);
    std::uint64_t value = 0;
    // Sixteen hex digits are what 64 bits hold; the low 32 bits of the value are returned.
    bool valid = !text.empty() && text.size() <= 16;
    for (const char c : text) {
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : (c >= 'a' && c <= 'f')                  ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F')                  ? c - 'A' + 10
                                                                  : -1;
      if (digit < 0) valid = false;
      value = value * 16 + static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
    }
    if (valid) return static_cast<std::uint32_t>(value);
  }
  // Also reached when the server agreed but its text is no checksum, so the error may carry code
  // 213 or 250.
  throw EVfsFtpReplyError(reply.Code, reply.Message());
}

void TVfsIndy10FtpConnection::GetFile(const std::string& RemoteName, const std::string& LocalName, bool Resume)
{
  // Resuming needs a local file to continue; without one the download starts at 0.
  const bool resume = Resume && VtFileExists(LocalName);
  TVtFileStream file(LocalName, resume ? fmOpenReadWrite | fmShareDenyWrite : fmCreate);
  // Seeking to the end yields the length and also places the stream there, so new bytes are
  // appended. With 1000 bytes present the transfer restarts at 1000 and progress counts on from
  // there.
  FResumeBase = resume ? file.Seek(0, soEnd) : 0;
  // Runs on exceptions too, so a failed transfer leaves no stale base behind.
  const auto reset = VtOnScopeExit([this] { FResumeBase = 0; });
  ApplyTransferSettings();
  FFtp.SetTransferType(FAscii);
  const TVfsFtpControl::TProgress progress = [this](std::int64_t Moved) { UpdateProgress(FResumeBase + Moved); };
  if (FAscii) {
    TDosToUnixStream converted(file);
    FFtp.Retrieve(RemoteName, converted, FResumeBase, progress);
    // Anything the converter still holds must reach the file before both go out of scope.
    converted.Flush();
  } else {
    FFtp.Retrieve(RemoteName, file, FResumeBase, progress);
  }
}

void TVfsIndy10FtpConnection::PutFile(const std::string& LocalName, const std::string& RemoteName,
                                      std::int64_t StartPos, TVfsFtpPutFileAttrs /*Attrs*/, std::uint16_t /*Mode*/,
                                      TDateTime /*Time*/)
{
  // Mode and time are set by separate commands afterwards.
  TVtFileStream file(LocalName, fmOpenRead | fmShareDenyNone);
  // A negative start counts as 0, so no REST is sent.
  FResumeBase = StartPos > 0 ? StartPos : 0;
  const auto reset = VtOnScopeExit([this] { FResumeBase = 0; });
  ApplyTransferSettings();
  FFtp.SetTransferType(FAscii);
  const TVfsFtpControl::TProgress progress = [this](std::int64_t Moved) { UpdateProgress(FResumeBase + Moved); };
  if (FAscii) {
    TUnixToDosStream converted(file);
    converted.Seek(0, soBeginning);
    if (FResumeBase > 0) {
      // The offset counts converted bytes: skip that many of the converted text.
      std::vector<char> skip(64 * 1024);
      // An offset of 150000 is skipped in reads of 65536, 65536 and 18928 bytes. A source that
      // ends before the offset breaks the loop instead of repeating empty reads.
      for (std::int64_t left = FResumeBase; left > 0;) {
        const std::int64_t n = converted.Read(skip.data(), std::min<std::int64_t>(left, skip.size()));
        if (n <= 0) break;
        left -= n;
      }
    }
    FFtp.Store(RemoteName, converted, FResumeBase, progress);
  } else {
    // Binary bytes match the remote ones one to one, so the offset is a plain file position.
    file.Seek(FResumeBase, soBeginning);
    FFtp.Store(RemoteName, file, FResumeBase, progress);
  }
}

std::int64_t TVfsIndy10FtpConnection::GetFileSize(const std::string& Name) { return FFtp.Size(Name); }

// The server's time arrives as UTC; a zone other than tzUTC gets it as local time of this machine.
TDateTime TVfsIndy10FtpConnection::GetFileTime(const std::string& Name, TVfsFtpTimezone Zone)
{
  const TDateTime utc = FFtp.ModificationTime(Name);
  return Zone == tzUTC ? utc : VtUTCToLocalTime(utc);
}

// Takes local time and prefers MFMT, then MDTM. SITE UTIME serves ProFTPD and Pure-FTPd when
// neither is announced; other servers are sent MDTM regardless, and a refusal raises.
void TVfsIndy10FtpConnection::SetFileTime(const std::string& Name, TDateTime Time)
{
  const TVfsFtpFeatures features = GetServerFeatures();
  const TDateTime utc = VtLocalTimeToUTC(Time);
  if ((FServerSoft == fssProFTPD || FServerSoft == fssPureFTPd) && !features.Contains(featMFMT) &&
      !features.Contains(featSetMDTM)) {
    if (FServerSoft == fssProFTPD) {
      // ProFTPD reads the server's local time; UTC when its offset is unknown.
      const TDateTime serverTime = FTimeZoneBias >= 0 ? utc - FTimeZoneBias / 1440.0 : utc;
      FFtp.SendCmd("SITE UTIME " + FormatUTC(serverTime, false) + " " + Name, {200});
    } else {
      const std::string t = FormatUTC(utc, true);
      // Unlike the ProFTPD form, the name comes first, the time has seconds and is given three
      // times, and success is 250 instead of 200.
      FFtp.SendCmd("SITE UTIME " + Name + " " + t + " " + t + " " + t + " UTC", {250});
    }
    return;
  }
  const std::string command = features.Contains(featMFMT) ? "MFMT " : "MDTM ";
  const TVfsFtpReply reply = FFtp.SendCmd(command + FormatUTC(utc, true) + " " + Name);
  if (reply.Code != 213 && reply.Code != 200 && reply.Code != 250) throw EVfsFtpReplyError(reply.Code, reply.Message());
}

void TVfsIndy10FtpConnection::SetUnixMode(const std::string& Name, std::uint16_t Mode)
{
  char mode[8];
  // The mask keeps the nine permission bits and drops file type, setuid, setgid and sticky:
  // 0100644 becomes "644", and 5 becomes "005". It also keeps the text within the buffer.
  std::snprintf(mode, sizeof mode, "%03o", Mode & 0777u);
  FFtp.SendCmd("SITE CHMOD " + std::string(mode) + " " + Name, {200});
}

void TVfsIndy10FtpConnection::CreateSymlink(const std::string& LinkPath, const std::string& Target)
{
  const TVfsFtpReply reply = FFtp.SendCmd("SITE SYMLINK \"" + Target + "\" \"" + LinkPath + "\"");
  // The whole 2xx class counts as success here, which the list of expected codes could not express
  // briefly.
  if (reply.Code / 100 != 2) throw EVfsFtpReplyError(reply.Code, reply.Message());
}

void TVfsIndy10FtpConnection::DeleteFile(const std::string& Name) { FFtp.SendCmd("DELE " + Name, {250}); }

void TVfsIndy10FtpConnection::MakeDir(const std::string& Name) { FFtp.SendCmd("MKD " + Name, {257}); }

void TVfsIndy10FtpConnection::RemoveDir(const std::string& Name) { FFtp.SendCmd("RMD " + Name, {250}); }

void TVfsIndy10FtpConnection::Rename(const std::string& OldName, const std::string& NewName)
{
  // The new name is checked before RNFR, so a refused name leaves nothing half done.
  TVfsFtpControl::CheckArgument(NewName);
  // 350 means the server waits for the new name. RNTO must be the very next command, so nothing
  // may be sent in between.
  FFtp.SendCmd("RNFR " + OldName, {350});
  FFtp.SendCmd("RNTO " + NewName, {250});
}

// RNTO accepts a path, so moving to another directory is the same exchange as renaming.
void TVfsIndy10FtpConnection::Move(const std::string& OldPath, const std::string& NewPath) { Rename(OldPath, NewPath); }

// Replaces the connection's own port range and HOST flag with the resource's, so its connections
// rotate through one range and a refused HOST is remembered for them all. Both are kept by address
// and must outlive this connection; call it before connecting.
void TVfsIndy10FtpConnection::ShareWithResource(TVfsFtpDataPortRange& APorts, std::atomic<bool>& AHostCommandUsable)
{
  const TFtpConnectionSettings& connection = FProfile.Connection();
  if (connection.DataPortLimited()) FFtp.SetActivePortRange(connection.DataPortMin(), connection.DataPortMax(), &APorts);
  FHostCommandUsable = &AHostCommandUsable;
}
