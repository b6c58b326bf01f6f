#include "VfsFtpResourceImpl.h"

#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "VfsFtpIndy10Connection.h"
#include "VfsManagerImpl.h"
#include "VfsPasswordCache.h"
#include "VtCodePage.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtTimeZone.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

}  // namespace

// ---------------------------------------------------------------------------
// TLineEndingConversionStream

TLineEndingConversionStream::TLineEndingConversionStream(std::unique_ptr<TStream> AStream)
    : FOwnedStream(std::move(AStream)), FStream(FOwnedStream.get())
{
}

TLineEndingConversionStream::TLineEndingConversionStream(TStream& AStream) : FStream(&AStream) {}

TLineEndingConversionStream::~TLineEndingConversionStream()
{
  try {
    if (FWritten && FBufferCount > 0) WriteBufferOut();
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

std::int64_t TLineEndingConversionStream::Seek(std::int64_t /*Offset*/, TSeekOrigin Origin)
{
  if (Origin == soBeginning) {
    FStream->Seek(0, soBeginning);
    FWrittenCount = 0;
  }
  return FWrittenCount;
}

std::int64_t TLineEndingConversionStream::GetSize()
{
  return FStream->Size();
}

void TLineEndingConversionStream::SetSize(std::int64_t /*NewSize*/)
{
  throw EWriteError("Stream write error");
}

void TLineEndingConversionStream::Flush()
{
  FlushHeld();
  if (FWritten && FBufferCount > 0) WriteBufferOut();
}

void TLineEndingConversionStream::WriteBufferOut()
{
  // The bytes are dropped even when the write fails, so that the destructor
  // does not try them again.
  const std::int32_t count = std::exchange(FBufferCount, 0);
  FStream->WriteBuffer(FBuffer.data(), count);
}

void TLineEndingConversionStream::WriteToBuffer(const std::uint8_t* Data, std::int64_t Count)
{
  if (!FWritten) {
    // A stream that was read before drops its read-ahead.
    FBufferCount = 0;
    FBufferIndex = 0;
    FWritten = true;
  }
  FWrittenCount += Count;
  while (Count > 0) {
    const std::int64_t piece = std::min<std::int64_t>(Count, BufferSize - FBufferCount);
    std::memcpy(FBuffer.data() + FBufferCount, Data, static_cast<std::size_t>(piece));
    FBufferCount += static_cast<std::int32_t>(piece);
    Data += piece;
    Count -= piece;
    if (FBufferCount == BufferSize) WriteBufferOut();
  }
}

void TLineEndingConversionStream::WriteCRToBuffer()
{
  WriteToBuffer(&CR, 1);
}

bool TLineEndingConversionStream::FillBuffer(std::int32_t Offset)
{
  if (FWritten) {
    // Reading after writing: what was written goes out first.
    Flush();
    FWritten = false;
  }
  const std::int64_t got = FStream->Read(FBuffer.data() + Offset, BufferSize - Offset);
  FBufferIndex = 0;
  FBufferCount = Offset + static_cast<std::int32_t>(std::max<std::int64_t>(got, 0));
  return got > 0;
}

// ---------------------------------------------------------------------------
// TDosToUnixStream

TDosToUnixStream::~TDosToUnixStream()
{
  try {
    FlushHeld();
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

void TDosToUnixStream::FlushHeld()
{
  if (!FLastWasCR) return;
  FLastWasCR = false;
  WriteCRToBuffer();
}

std::int64_t TDosToUnixStream::Write(const void* Data, std::int64_t Count)
{
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Data);
  if (FLastWasCR) {
    // A CR LF split across two calls becomes LF.
    FLastWasCR = false;
    if (p[0] != LF) WriteCRToBuffer();
  }
  std::int64_t start = 0;
  const std::int64_t last = Count - 1;
  for (std::int64_t i = 0; i < last;) {
    const void* found = std::memchr(p + i, CR, static_cast<std::size_t>(last - i));
    if (!found) break;
    i = static_cast<const std::uint8_t*>(found) - p;
    if (p[i + 1] == LF) {
      WriteToBuffer(p + start, i - start);
      start = i + 1;
    }
    ++i;
  }
  if (p[last] == CR) {
    WriteToBuffer(p + start, last - start);
    FLastWasCR = true;
  } else {
    WriteToBuffer(p + start, Count - start);
  }
  return Count;
}

std::int64_t TDosToUnixStream::Read(void* Data, std::int64_t Count)
{
  auto* out = static_cast<std::uint8_t*>(Data);
  std::int64_t done = 0;
  while (done < Count) {
    if (FBufferIndex >= FBufferCount && !FillBuffer(0)) break;
    const std::uint8_t b = FBuffer[static_cast<std::size_t>(FBufferIndex)];
    if (b != CR) {
      // A run up to the next CR in one piece.
      const std::int64_t room = std::min<std::int64_t>(Count - done, FBufferCount - FBufferIndex);
      const std::uint8_t* from = FBuffer.data() + FBufferIndex;
      const void* found = std::memchr(from, CR, static_cast<std::size_t>(room));
      const std::int64_t piece = found ? static_cast<const std::uint8_t*>(found) - from : room;
      std::memcpy(out + done, from, static_cast<std::size_t>(piece));
      done += piece;
      FBufferIndex += static_cast<std::int32_t>(piece);
      continue;
    }
    if (FBufferIndex + 1 >= FBufferCount) {
      // The CR ends the buffer: the refill shows the byte after it.
      FBuffer[0] = CR;
      if (!FillBuffer(1)) {
        out[done++] = CR;
        FBufferIndex = 1;
        break;
      }
    }
    if (FBuffer[static_cast<std::size_t>(FBufferIndex) + 1] == LF) {
      out[done++] = LF;
      FBufferIndex += 2;
    } else {
      out[done++] = CR;
      FBufferIndex += 1;
    }
  }
  return done;
}

// ---------------------------------------------------------------------------
// TUnixToDosStream

std::int64_t TUnixToDosStream::Write(const void* Data, std::int64_t Count)
{
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Data);
  if (p[0] == LF && !FLastWasCR) WriteCRToBuffer();
  FLastWasCR = false;
  std::int64_t start = 0;
  for (std::int64_t i = 1; i < Count;) {
    const void* found = std::memchr(p + i, LF, static_cast<std::size_t>(Count - i));
    if (!found) break;
    i = static_cast<const std::uint8_t*>(found) - p;
    if (p[i - 1] != CR) {
      WriteToBuffer(p + start, i - start);
      WriteCRToBuffer();
      start = i;
    }
    ++i;
  }
  WriteToBuffer(p + start, Count - start);
  FLastWasCR = p[Count - 1] == CR;
  return Count;
}

std::int64_t TUnixToDosStream::Read(void* Data, std::int64_t Count)
{
  auto* out = static_cast<std::uint8_t*>(Data);
  std::int64_t done = 0;
  while (done < Count) {
    if (FBufferIndex >= FBufferCount && !FillBuffer(0)) break;
    const std::uint8_t b = FBuffer[static_cast<std::size_t>(FBufferIndex)];
    if (b != LF || FLastWasCR) {
      out[done++] = b;
      ++FBufferIndex;
      FLastWasCR = b == CR;
    } else {
      // The LF stays for the next step, after its CR.
      out[done++] = CR;
      FLastWasCR = true;
    }
  }
  return done;
}

// ---------------------------------------------------------------------------
// TVfsFtpConnection

void TVfsFtpConnection::Connect()
{
  CurrentDir.clear();
  Connecting = true;
  const auto connecting = VtOnScopeExit([this] { Connecting = false; });
  DoConnect();
}

void TVfsFtpConnection::ChangeDir(const std::string& Dir)
{
  // The parser of the server's own syntax decides what is relative.
  const bool relative = GetSystemSpecifics(GetSystemType()).ParsePath(Dir).Relative;
  if (relative || Dir != CurrentDir) {
    try {
      DoChangeDir(Dir);
    } catch (const Exception& E) {
      std::int32_t code = -1;
      if (!relative || GetSystemType() != stVMS || !IsReplyError(E, code) || code != 550) throw;
      DoChangeDir("./" + Dir);
    }
  }
  CurrentDir = relative ? std::string() : Dir;
}

std::string TVfsFtpConnection::GetCurrentDir()
{
  if (CurrentDir.empty()) CurrentDir = DoGetCurrentDir();
  return CurrentDir;
}

TVfsEntryType TVfsFtpConnection::ResolveLink(const std::string& Dir, const std::string& Name)
{
  try {
    ChangeDir(Dir);
    ChangeDir(Name);
    return etDir;
  } catch (const Exception&) {
    // A target that cannot be entered is taken for a file.
    return etFile;
  }
}

void TVfsFtpConnection::CreateSymlink(const std::string& /*LinkPath*/, const std::string& /*Target*/)
{
  throw EUnsupportedResourceOp();
}

void TVfsFtpConnection::SetUnixOwner(const std::string& /*Name*/, std::uint32_t /*Owner*/, std::uint32_t /*Group*/)
{
  throw EUnsupportedResourceOp();
}

void TVfsFtpConnection::Log(const std::string& Msg, TDvLogMessageType MsgType)
{
  if (TJob* job = GetActiveJob()) job->Context()->Log(Msg, MsgType, &FResource, this);
}

void TVfsFtpConnection::Log(const TStringList& Lines, TDvLogMessageType MsgType)
{
  if (TJob* job = GetActiveJob()) job->Context()->Log(Lines, MsgType, &FResource, this);
}

std::vector<std::string> TVfsFtpConnection::ReceivedLogLines(const std::string& Text)
{
  std::string_view t = Text;
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  if (t.empty()) return {};
  const std::string prefix = VtLoadResString(SLogRecv);
  const std::string indent(prefix.size() + 1, ' ');
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = t.find_first_of("\r\n");
    const std::string_view line = t.substr(0, end);
    lines.push_back((lines.empty() ? prefix + " " : indent) + std::string(line));
    if (end == std::string_view::npos) break;
    // CR LF, LF CR, a lone CR or a lone LF each end one line.
    std::size_t next = end + 1;
    if (next < t.size() && t[next] != t[end] && (t[next] == '\r' || t[next] == '\n')) ++next;
    t.remove_prefix(next);
  }
  return lines;
}

void TVfsFtpConnection::LogReceived(const std::string& Text)
{
  const std::vector<std::string> lines = ReceivedLogLines(Text);
  if (lines.empty()) return;
  if (lines.size() == 1) {
    Log(lines.front(), lmtConnectionReceived);
    return;
  }
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  Log(list, lmtConnectionReceived);
}

void TVfsFtpConnection::UpdateProgress(std::int64_t Position)
{
  TJob* job = GetActiveJob();
  if (job && job->ProgressMax() > 0) job->SetProgressPosition(Position);
}

// ---------------------------------------------------------------------------
// TVfsFtpResource

namespace {

// Logins confirmed in this process, by their URL without password: a new
// resource for the same login (the root closed and opened again) asks no
// second time.
TVfsPasswordCache& FtpPasswordCache()
{
  static TVfsPasswordCache cache{TVfsShowPasswordDialogAsyncEvent{}};
  return cache;
}

TVfsSftpConnectionFactory& SftpConnectionFactory()
{
  static TVfsSftpConnectionFactory factory;
  return factory;
}

std::string FtpSchemeOf(TFtpProtocol Protocol)
{
  return std::string(SftpUrlProtocol[Protocol < SftpUrlProtocol.size() ? Protocol : fpFTP]);
}

}  // namespace

std::string VfsFtpKeepUrlPassword(const std::string& ASpec)
{
  TFtpProtocol protocol = fpFTP;
  std::int32_t port = 0;
  std::string host, user, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (!FtpParseUrl(ASpec, &protocol, &port, &host, &user, &password) || password.empty()) return ASpec;
  // The key a URL's login looks its confirmed password up by.
  FtpPasswordCache().Store(FtpEncodeUrl(protocol, FtpValidUserName(protocol, user), {}, host, port, {}), password);
  return VtURLWithoutPassword(ASpec);
}

TVfsFtpResource::TVfsFtpResource(std::unique_ptr<TFtpProfile> AProfile)
    : FProfile(std::move(AProfile)), FSpecifics(GetSystemSpecifics(stUnknown))
{
  if (!FProfile) throw EVtAssertionFailed("An FTP resource needs its profile");
  const TFtpLoginSettings& login = FProfile->Login();
  SetPassword(login.GetPassword(), login.SavePassword() || !login.GetPassword().empty());
  FProfile->Manager().InstanceAdd(FProfile.get());
}

TVfsFtpResource::~TVfsFtpResource()
{
  *FAlive = false;
  // The connections read the profile: they close before it goes.
  if (!Finalized()) Finalize();
  FProfile->Manager().InstanceRemove(FProfile.get());
  DvWipeString(FPassword);
}

TProfile* TVfsFtpResource::Profile() { return FProfile.get(); }

std::string TVfsFtpResource::InitialDir()
{
  std::lock_guard lock(FLock);
  return FInitialDir;
}

bool TVfsFtpResource::InitialDirIsUnix()
{
  std::lock_guard lock(FLock);
  return FInitialDirIsUnix;
}

TVfsFtpSystemSpecifics TVfsFtpResource::Specifics()
{
  std::lock_guard lock(FLock);
  return FSpecifics;
}

bool TVfsFtpResource::PasswordSet()
{
  std::lock_guard lock(FLock);
  return FPasswordSet;
}

void TVfsFtpResource::SetPassword(const std::string& AValue, bool ASet)
{
  std::lock_guard lock(FLock);
  if (&AValue != &FPassword) {
    DvWipeString(FPassword);
    FPassword = AValue;
  }
  FPasswordSet = ASet;
}

std::string TVfsFtpResource::PasswordCacheKey()
{
  const TFtpLoginSettings& login = FProfile->Login();
  return FtpEncodeUrl(login.Protocol(), FtpValidUserName(login.Protocol(), login.Username()), {}, login.Host(),
                      login.Port(), {});
}

// Connection hooks

std::unique_ptr<TJobConnection> TVfsFtpResource::CreateConnection()
{
  std::unique_ptr<TVfsFtpConnection> connection;
  switch (FProfile->Login().Protocol()) {
    case fpFTP:
    case fpExplicitSSL: {
      auto ftp = std::make_unique<TVfsIndy10FtpConnection>(*this, *FProfile);
      ftp->ShareWithResource(FDataPorts, HostCommandUsable);
      connection = std::move(ftp);
      break;
    }
    case fpSFTP:
      if (!SftpConnectionFactory()) throw EUnsupportedResourceOp();
      connection = SftpConnectionFactory()(*this);
      break;
    default: throw EUnsupportedResourceOp();
  }
  connection->SetLoginSource(this);
  std::lock_guard lock(FLock);
  FConnections.push_back(connection.get());
  return connection;
}

void TVfsFtpResource::OpenConnection(TJobConnection* AConnection, TJob* /*AJob*/)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  conn.Connect();
  const std::string initialDir = conn.GetCurrentDir();
  const TVfsFtpFeatures features = conn.GetServerFeatures();
  FServerFeatures = features;
  const TVtTriBoolean mdtm = features.Contains(featMDTM) ? boolTrue : features.Empty() ? boolUnknown : boolFalse;
  MdtmSupport = mdtm;
  if (features.Contains(featMFMT) || features.Contains(featSetMDTM))
    SetTimeSupport = boolTrue;
  else
    SetTimeSupport = mdtm == boolFalse && !features.Contains(featSiteUTime) ? boolFalse : boolUnknown;
  TVtCodePage codePage = conn.GetCodePage();
  VtDefToCodePage(codePage);
  FCodePage = codePage == 65001 ? 1200 : codePage;
  const TVfsFtpSystemType systemType = conn.GetSystemType();
  FSystemType = systemType;
  TVfsFtpSystemSpecifics specifics = GetSystemSpecifics(systemType);
  if (FProfile->Login().Protocol() == fpSFTP) specifics.UseFullPaths = true;
  {
    std::lock_guard lock(FLock);
    FInitialDir = initialDir;
    FSpecifics = specifics;
    FInitialDirIsUnix = specifics.ParsePath(initialDir).IsUnix;
  }
  std::int32_t unknown = -1;
  FTimeZoneBias.compare_exchange_strong(unknown, conn.GetTimeZoneBias());
  const std::string& zone = FProfile->Server().TimeZone();
  if (!zone.empty())
    if (TVtTimeZone* tz = VtTimeZones().GetItemFromId(zone)) FTimeZoneBias = tz->GetCurrentBias();
}

void TVfsFtpResource::CloseConnection(TJobConnection* AConnection)
{
  if (AConnection) static_cast<TVfsFtpConnection*>(AConnection)->Disconnect();
}

void TVfsFtpResource::FreeConnection(TJobConnection* AConnection)
{
  // The pool owns the object and frees it after this call.
  std::lock_guard lock(FLock);
  std::erase(FConnections, static_cast<TVfsFtpConnection*>(AConnection));
}

void TVfsFtpResource::Cancel(TJobConnection* AConnection)
{
  auto* conn = static_cast<TVfsFtpConnection*>(AConnection);
  if (!conn) return;
  if (conn->Connecting)
    conn->Disconnect();
  else
    conn->Abort();
}

bool TVfsFtpResource::Connected(TJobConnection* AConnection)
{
  return static_cast<TVfsFtpConnection*>(AConnection)->Connected();
}

bool TVfsFtpResource::IsDisconnectedError(TJobConnection* AConnection, const Exception& E)
{
  return static_cast<TVfsFtpConnection*>(AConnection)->IsDisconnectedError(E);
}

bool TVfsFtpResource::IsLoginError(TJobConnection* /*AConnection*/, const Exception& E)
{
  return dynamic_cast<const EVfsFtpLoginError*>(&E) != nullptr;
}

std::int32_t TVfsFtpResource::MaxConnections() { return FProfile->Connection().MaxConnections(); }

// Logins

void TVfsFtpResource::PromptForLoginInfo(TJobConnection* /*AConnection*/, TComponent* AOwner, TJobLoginDone ADone)
{
  ShowLoginDialog(AOwner, lptInvalidLogin, std::move(ADone));
}

void TVfsFtpResource::RefreshSettings(TJobConnection* AConnection)
{
  TVfsResource::RefreshSettings(AConnection);
  FProfile->Refresh();
  const TFtpLoginSettings& login = FProfile->Login();
  if (login.SavePassword()) SetPassword(login.GetPassword(), true);
  if (AConnection) static_cast<TVfsFtpConnection*>(AConnection)->RefreshSettings();
}

bool TVfsFtpResource::UpdateLoginInfo(TJobConnection* AConnection)
{
  return static_cast<TVfsFtpConnection*>(AConnection)->UpdateLoginInfo();
}

bool TVfsFtpResource::GetLoginPassword(TVfsFtpConnection& AConnection, std::string& APassword)
{
  DvWipeString(APassword);
  {
    std::lock_guard lock(FLock);
    if (FPasswordSet) {
      APassword = FPassword;
      return true;
    }
  }
  const TFtpLoginSettings& login = FProfile->Login();
  if (FProfile->GetUnnamed()) {
    // A URL's login: the keyring's network password, then one confirmed
    // earlier in this process.
    std::string found;
    const auto wipe = VtOnScopeExit([&found] { DvWipeString(found); });
    const std::string user = FtpValidUserName(login.Protocol(), login.Username());
    if (VfsLookupNetworkPassword(FtpSchemeOf(login.Protocol()), user, login.Host(), login.Port(), found) == krFound ||
        FtpPasswordCache().GetExistingPassword(PasswordCacheKey(), found)) {
      SetPassword(found, true);
      APassword = found;
      return true;
    }
  }
  if (!PromptForPassword(AConnection)) return false;
  std::lock_guard lock(FLock);
  APassword = FPassword;
  return true;
}

bool TVfsFtpResource::PromptForPassword(TVfsFtpConnection& AConnection)
{
  TJob* job = AConnection.GetActiveJob();
  if (!job) return false;
  if (job->IsCancelled()) throw EJobCancelled();
  auto confirmed = std::make_shared<std::atomic<bool>>(false);
  TComponent* owner = job->Context()->Owner();
  job->SynchronizedAsync([this, owner, confirmed](const TJobBusyFlag& Busy) {
    ShowLoginDialog(owner, lptEnterPassword, [confirmed, Busy](bool AOK) {
      confirmed->store(AOK);
      Busy->store(false);
    });
  });
  return confirmed->load();
}

void TVfsFtpResource::ShowLoginDialog(TComponent* AOwner, TVfsFtpLoginPromptType APromptType, TJobLoginDone ADone)
{
  TVfsFtpLoginPrompt prompt;
  {
    std::lock_guard lock(FLock);
    FPasswordSet = false;
    prompt.Password = FPassword;
  }
  if (FtpDefaultProfile) FtpDefaultProfile->Refresh();
  const TFtpLoginSettings& login = FProfile->Login();
  prompt.PromptType = APromptType;
  prompt.Protocol = login.Protocol();
  prompt.Host = login.Host();
  prompt.Port = login.Port();
  prompt.UserName = FtpUserName(login.Username());
  prompt.SavePassword = !(FtpDefaultProfile && FtpDefaultProfile->Global().DontSavePasswords());
  const auto wipe = VtOnScopeExit([&prompt] { DvWipeString(prompt.Password); });
  VfsShowFtpLoginDialog(AOwner, prompt, [this, alive = FAlive, ADone](const TVfsFtpLoginAnswer& AAnswer) {
    // Whatever happens here, the waiting connection hears of it; a resource
    // freed while its dialog was open takes nothing.
    const bool gone = !*alive;
    const auto done = VtOnScopeExit([&ADone, &AAnswer, gone] { ADone(AAnswer.OK && !gone); });
    if (!AAnswer.OK || gone) return;
    TFtpLoginSettings* login = &FProfile->Login();
    if (AAnswer.UserName != FtpUserName(login->Username())) {
      login->SetUsername(AAnswer.UserName);
      TVtXMLElement* node = nullptr;
      if (FProfile->GetUnnamed() && FindMatchingFtpProfile(*login, node, FProfile->Manager())) {
        FProfile->Open(node);
        login = &FProfile->Login();
      }
    }
    SetPassword(AAnswer.Password, true);
    if (AAnswer.SavePassword) login->SetPassword(AAnswer.Password);
    login->SetSavePassword(AAnswer.SavePassword);
    if (!FProfile->GetUnnamed() || AAnswer.SavePassword) FProfile->Save();
    FtpPasswordCache().Store(PasswordCacheKey(), AAnswer.Password);
    if (FtpDefaultProfile) {
      FtpDefaultProfile->Global().SetDontSavePasswords(!AAnswer.SavePassword);
      FtpDefaultProfile->Save();
    }
  });
}

void VfsSetSftpConnectionFactory(TVfsSftpConnectionFactory AFactory) { SftpConnectionFactory() = std::move(AFactory); }

bool TVfsFtpResource::FindMatchingFtpProfile(const TFtpLoginSettings& ALogin, TVtXMLElement*& ANode,
                                             TProfileManager& AManager)
{
  ANode = FtpFindProfileNode(ALogin.Protocol(), ALogin.Username(), ALogin.Host(), ALogin.Port(), AManager);
  return ANode != nullptr;
}

// Specs and paths

std::string TVfsFtpResource::GetFtpSpec(const std::string& APath)
{
  const TFtpLoginSettings& login = FProfile->Login();
  return FtpEncodeUrl(login.Protocol(), login.Username(), {}, login.Host(), login.Port(), APath);
}

TVfsFtpPath TVfsFtpResource::GetRemoteParsedPath(IVfsEntry* AEntry)
{
  return GetRemoteParsedPath(AEntry->Parent().get(), AEntry->Name(), AEntry->EntryType());
}

TVfsFtpPath TVfsFtpResource::GetRemoteParsedPath(IVfsEntry* AParent, const std::string& AName,
                                                 TVfsEntryType AEntryType)
{
  TVfsFtpPath path;
  path.EntryType = AEntryType;
  const bool primaryUnix = InitialDirIsUnix();
  path.IsUnix = primaryUnix;
  if (AEntryType == etRoot) {
    if (AParent) path.IsUnix = !primaryUnix;
    return path;
  }
  IVfsEntryRef root;
  std::vector<std::string> names{AName};
  for (IVfsEntryRef e(AParent); e; e = e->Parent()) {
    if (e->EntryType() == etRoot) {
      root = e;
      break;
    }
    names.push_back(e->Name());
  }
  if (root && root->Parent()) path.IsUnix = !primaryUnix;
  path.Components.assign(names.rbegin(), names.rend());
  return path;
}

std::string TVfsFtpResource::GetRemotePath(IVfsEntry* AEntry)
{
  return Specifics().GeneratePath(GetRemoteParsedPath(AEntry), ptRemote);
}

std::string TVfsFtpResource::GetRemotePath(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AEntryType)
{
  return Specifics().GeneratePath(GetRemoteParsedPath(AParent, AName, AEntryType), ptRemote);
}

std::string TVfsFtpResource::EntryToSpecPath(IVfsEntry* AEntry)
{
  TVfsFtpPath p = GetRemoteParsedPath(AEntry);
  const TVfsFtpSystemSpecifics specifics = Specifics();
  if (InitialDirIsUnix() && p.IsUnix) {
    const TVfsFtpPath h = specifics.ParsePath(InitialDir());
    if (!h.Relative && !p.Relative && h.UpCount == 0 && p.UpCount == 0 && p.Components.size() >= h.Components.size() &&
        std::equal(h.Components.begin(), h.Components.end(), p.Components.begin())) {
      p.Relative = true;
      p.Components.erase(p.Components.begin(), p.Components.begin() + static_cast<std::ptrdiff_t>(h.Components.size()));
    }
  }
  return specifics.GeneratePath(p, ptURL);
}

std::string TVfsFtpResource::GetSpec(IVfsEntry* AEntry)
{
  if (!FProfile->GetUnnamed()) return DvEncodeProfileSpec(FProfile->LongName(), EntryToSpecPath(AEntry));
  return GetFtpSpec(EntryToSpecPath(AEntry));
}

std::string TVfsFtpResource::GetLogSpec(IVfsEntry* AEntry) { return VtUtf8Escaped(GetFtpSpec(EntryToSpecPath(AEntry))); }

std::string TVfsFtpResource::GetLogSpec(const std::string& ASpec)
{
  std::string path;
  if (DvParseProfileSpec(ASpec, nullptr, &path)) return VtUtf8Escaped(GetFtpSpec(path));
  return TVfsResource::GetLogSpec(ASpec);
}

std::string TVfsFtpResource::GetSchemeSpec(IVfsEntry* AEntry) { return GetFtpSpec(EntryToSpecPath(AEntry)); }

TVfsResourceFeatures TVfsFtpResource::Features()
{
  TVfsResourceFeatures features{vrfBackupAsCopy, vrfIsFTP, vrfPostOpRefresh, vrfResume, vrfSmartGetEntry, vrfUnixAttrs};
  if (FProfile->Server().CaseSensitive()) features.Include(vrfCaseSensitive);
  if (FProfile->Listing().ListOptions().Contains(floRecursive) && RecursiveListing != boolFalse)
    features.Include(vrfRecursiveRefresh);
  if (FProfile->Login().Protocol() != fpSFTP) features.Include(vrfTruncTimes);
  return features;
}

TVfsResourceOperations TVfsFtpResource::Operations()
{
  TVfsResourceOperations ops = DeclaredOperations;
  const TVfsFtpFeatures features = ServerFeatures();
  if (!features.Contains(featXCRC)) ops.Exclude(vroGetCRC32);
  if (SetTimeSupport == boolFalse) ops.Exclude(vroSetLastModified);
  if (!features.Contains(featCHOWN)) ops.Exclude(vroSetUnixOwner);
  return ops;
}

IVfsEntryExRef TVfsFtpResource::CreateEntriesForPath(IVfsEntryEx* ABase, const std::string& APath)
{
  const TVfsFtpPath p = Specifics().ParsePath(APath);
  IVfsEntryExRef result(ABase);
  if (!p.Relative) {
    while (result->EntryType() != etRoot) {
      IVfsEntryExRef parent = result->ParentEx();
      if (!parent) break;
      result = parent;
    }
  }
  if (p.IsUnix != InitialDirIsUnix()) result = result->GetChild(std::string(FtpSecondaryRootName), etRoot, false);
  for (const std::string& name : p.Components) result = result->GetChild(name, etDir, false);
  return result;
}

IVfsEntryExRef TVfsFtpResource::GetEntry(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                                         const std::string& APath, std::string& ARemaining)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  const TVfsFtpSystemSpecifics specifics = Specifics();
  const std::string initialDir = InitialDir();
  ARemaining.clear();
  std::string path = DvExtractURLPath(APath);
  std::string rest;
  if (!specifics.IsUnixPath(path)) {
    // On VMS and MVS servers what follows the first slash is a file name or
    // a path inside the file.
    if (const std::size_t slash = path.find('/'); slash != std::string::npos) {
      rest = path.substr(slash + 1);
      path.resize(slash);
    }
  }
  TVfsFtpPath p = specifics.ParsePath(path);
  const auto moveLastToRest = [&] {
    rest = rest.empty() ? p.Components.back() : p.Components.back() + "/" + rest;
    p.Components.pop_back();
    path = specifics.GeneratePath(p, ptRemote);
  };
  if (p.EntryType == etFile && !p.Components.empty()) {
    p.EntryType = etDir;
    moveLastToRest();
  }
  const bool relative = p.Relative;
  // The primary root: the top of the tree.
  IVfsEntryExRef root(AEntry);
  while (IVfsEntryExRef parent = root->ParentEx()) root = parent;
  // The tree in memory first.
  IVfsEntryExRef entry;
  IVfsEntryExRef cur = relative ? CreateEntriesForPath(root.get(), initialDir) : root;
  for (const std::string& name : p.Components) {
    if (IVfsEntryExRef target = cur->LinkTarget()) cur = target;
    IVfsEntryExRef child;
    if (!cur->IsContainer() || !cur->FindChild(name, child, false)) {
      entry = nullptr;
      break;
    }
    cur = child;
    entry = cur;
  }
  if (!entry || p.Components.empty()) {
    // Then the server: the deepest folder it lets us enter.
    if (relative) conn.ChangeDir(initialDir);
    while (!path.empty()) {
      try {
        conn.ChangeDir(path);
        break;
      } catch (const Exception& E) {
        if (p.EntryType != etUnknown || p.Components.empty() || conn.IsDisconnectedError(E)) throw;
        if (!p.IsUnix) p.EntryType = etDir;
        moveLastToRest();
      }
    }
    entry = CreateEntriesForPath(root.get(), conn.GetCurrentDir());
  }
  if (IVfsEntryExRef target = entry->LinkTarget()) entry = target;
  ARemaining = VtExcludeTrailingPathDelimiter(rest);
  return entry;
}

// Registration

std::unique_ptr<TVfsResource> CreateFtpResource(std::unique_ptr<TProfile> AProfile)
{
  auto* typed = dynamic_cast<TFtpProfile*>(AProfile.get());
  if (!typed) throw EInvalidCast("Invalid class typecast");
  AProfile.release();
  return std::make_unique<TVfsFtpResource>(std::unique_ptr<TFtpProfile>(typed));
}

std::unique_ptr<TProfile> CreateFtpProfileFromSpec(const std::string& ASpec)
{
  TFtpProtocol protocol = fpFTP;
  std::int32_t port = 0;
  std::string host, user, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  if (!FtpParseUrl(ASpec, &protocol, &port, &host, &user, &password))
    throw EResourceError(VtLoadResString(SFtpInvalidURL) + " " + VtUtf8Escaped(VtURLWithoutPassword(ASpec)));
  auto profile = std::make_unique<TFtpProfile>();
  profile->New();
  TFtpLoginSettings& login = profile->Login();
  login.SetProtocol(protocol);
  login.SetPort(port);
  login.SetHost(host);
  login.SetUsername(user);
  login.SetPassword(password);
  return profile;
}

bool SpecMatchesFtpProfile(const std::string& ASpec, TProfile* AProfile)
{
  TFtpProtocol protocol = fpFTP;
  std::int32_t port = 0;
  std::string host, user;
  if (!FtpParseUrl(ASpec, &protocol, &port, &host, &user)) return false;
  return FtpLoginMatchesProfile(protocol, user, host, port, AProfile);
}

bool VfsRegisterFtpResource(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  if (Policies.GetBools(bapDisableRemoteProfiles)) return false;
  Manager.RegisterRootResource(&TFtpProfile::ClassRec, &CreateFtpResource);
  Manager.RegisterSpecToProfile({"ftp", "ftps", "sftp", "scp"}, &TFtpProfile::ClassRec, &SpecMatchesFtpProfile,
                                &CreateFtpProfileFromSpec);
  return true;
}
