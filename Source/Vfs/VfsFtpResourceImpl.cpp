/*
 * Links a tree of file entries to FTP and SFTP servers, and converts line endings in buffered
 * streams for text transfers. OpenConnection must run before the path methods are of use: it logs
 * in and records the login folder, path syntax, server features and time zone that the rest reads.
 * LoadDir then turns server listings into tree entries through a loader and a parser, while the
 * file operations turn entries back into server paths through CommandPath or GetRemotePath. What
 * the server can do is learned from its replies and kept in tri-state flags shared by the
 * connections of one resource. Commands such as delete, move and rename go to the server first,
 * and the tree changes after they succeed.
 */
#include "VfsFtpResourceImpl.h"

#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvProfileSecrets.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "VfsFtpIndy10Connection.h"
#include "VfsFtpListParsers.h"
#include "VfsFtpSecBlackBoxSFTPConnection.h"
#include "VfsUnixAttrs.h"
#include "VfsManagerImpl.h"
#include "VfsPasswordCache.h"
#include "VtCodePage.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtStringLists.h"
#include "VtTimeZone.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <unordered_map>
#include <cstring>
#include <exception>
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

// Borrows the stream: FOwnedStream stays empty, so the caller must keep AStream alive until this
// object is destroyed, since the destructor may still write to it.
TLineEndingConversionStream::TLineEndingConversionStream(TStream& AStream) : FStream(&AStream) {}

// By the time this runs the derived part of the object is gone, so a derived class that holds a
// byte back has to put it into the buffer in its own destructor.
TLineEndingConversionStream::~TLineEndingConversionStream()
{
  try {
    // After reads the buffer holds read-ahead, which must not be written back; FWritten tells the
    // two uses of the buffer apart.
    if (FWritten && FBufferCount > 0) WriteBufferOut();
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

// Offset is ignored. Seeking from the beginning rewinds the underlying stream, while other origins
// just report a position. That position counts converted bytes accepted for writing, including
// those still buffered: writing "a" and LF through TUnixToDosStream makes it 3.
std::int64_t TLineEndingConversionStream::Seek(std::int64_t /*Offset*/, TSeekOrigin Origin)
{
  if (Origin == soBeginning) {
    FStream->Seek(0, soBeginning);
    FWrittenCount = 0;
  }
  return FWrittenCount;
}

// This is the size of the underlying stream, so it can differ from the length after conversion,
// and bytes still waiting in the buffer are not in it.
std::int64_t TLineEndingConversionStream::GetSize()
{
  return FStream->Size();
}

void TLineEndingConversionStream::SetSize(std::int64_t /*NewSize*/)
{
  throw EWriteError("Stream write error");
}

// The held byte has to enter the buffer before the buffer goes out; in the other order it would be
// left behind.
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

// Copies Data in pieces that fit the space left and sends the buffer out as soon as it is full, so
// on return there is room for at least one more byte. A Count of 0 adds nothing, yet it still
// switches the stream to writing.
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

// Reads fresh bytes behind the first Offset bytes, which the caller has placed in the buffer and
// wants to keep: 0 for a plain refill, 1 when TDosToUnixStream::Read holds a CR at index 0. False
// means the source gave nothing more, and FBufferCount is then just Offset.
bool TLineEndingConversionStream::FillBuffer(std::int32_t Offset)
{
  if (FWritten) {
    // Reading after writing: what was written goes out first.
    Flush();
    // Cleared after Flush, because Flush writes the buffer out just while FWritten is set.
    FWritten = false;
  }
  const std::int64_t got = FStream->Read(FBuffer.data() + Offset, BufferSize - Offset);
  FBufferIndex = 0;
  // A negative result counts as no bytes, so FBufferCount cannot fall below Offset.
  FBufferCount = Offset + static_cast<std::int32_t>(std::max<std::int64_t>(got, 0));
  return got > 0;
}

// ---------------------------------------------------------------------------
// TDosToUnixStream

TDosToUnixStream::~TDosToUnixStream()
{
  try {
    // This puts a last held CR into the buffer; the base destructor, which runs next, writes that
    // buffer out.
    FlushHeld();
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

// A CR at the end of the data has no LF to pair with and is written as it stands. The flag is
// cleared first, so a write that fails here is not repeated by the destructor.
void TDosToUnixStream::FlushHeld()
{
  if (!FLastWasCR) return;
  FLastWasCR = false;
  WriteCRToBuffer();
}

// Turns CR LF into LF and keeps a lone CR. The scan stops before the last byte so that p[i + 1]
// stays in range, and a final CR is held in FLastWasCR until the next call or a flush. For "a",
// CR, LF, "b", CR the buffer gets "a", then LF and "b", and the last CR waits.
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
  // The source count is returned even when fewer bytes reached the buffer, because a smaller
  // number would look like a short write.
  return Count;
}

// Delivers converted bytes until Count is reached or the source ends, so a short result means the
// end. Runs without a CR are copied in one piece, and at a CR the byte after it decides: "a", CR,
// LF, "b" comes out as "a", LF, "b", three bytes for four.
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
      // On success the CR sits at index 0 and the byte after it at index 1, which is what the test
      // below expects. On failure the source ended with the CR, so it is delivered alone.
      if (!FillBuffer(1)) {
        out[done++] = CR;
        // The failed refill left one byte, the CR, in the buffer; index 1 marks it as used, so the
        // next call does not deliver it twice.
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
  // Puts a CR before an LF that has none, while existing CR LF pairs pass unchanged.
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Data);
  // The first byte has no predecessor within this call, so FLastWasCR from the previous call
  // stands in for it. A CR LF split across two calls thus gains no second CR.
  if (p[0] == LF && !FLastWasCR) WriteCRToBuffer();
  FLastWasCR = false;
  std::int64_t start = 0;
  for (std::int64_t i = 1; i < Count;) {
    const void* found = std::memchr(p + i, LF, static_cast<std::size_t>(Count - i));
    if (!found) break;
    i = static_cast<const std::uint8_t*>(found) - p;
    // The run is cut before the LF, a CR goes in between, and start stays on the LF so that it
    // opens the next piece. For "a", LF, "b", CR, LF, "c" the first LF gains a CR and the second
    // stays inside the run: 6 bytes become 7.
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

// Works byte by byte. An LF without a CR before it yields the CR first and leaves the index in
// place. As that state is kept in the object, the pair may be split over two calls: with a Count
// of 1, a source of one LF gives CR, then LF.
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
  // The folder of an earlier session says nothing about the new one; while CurrentDir is empty,
  // ChangeDir and GetCurrentDir turn to the server.
  CurrentDir.clear();
  // While this is set, TVfsFtpResource::Cancel disconnects instead of aborting. The guard below
  // clears it even when DoConnect throws.
  Connecting = true;
  const auto connecting = VtOnScopeExit([this] { Connecting = false; });
  DoConnect();
}

// RemoveDir calls this on the connections of the resource, which may be busy with other jobs. So
// the path is just queued under a lock, and CurrentDir is left for this connection's next
// ChangeDir to check.
void TVfsFtpConnection::ForgetCurrentDir(const std::string& ADir)
{
  std::lock_guard lock(FForgetLock);
  FForget.push_back(ADir);
  FForgetPending = true;
}

// Sends no command when Dir is absolute and already current. A relative path is sent on each call,
// since its result depends on where the server stands, and it leaves CurrentDir empty, meaning
// unknown, until GetCurrentDir asks. When the change fails, CurrentDir keeps its value.
void TVfsFtpConnection::ChangeDir(const std::string& Dir)
{
  // The flag spares the lock in the usual case. It is cleared before the list is read, so a path
  // queued later sets it again for the next call.
  if (FForgetPending.exchange(false)) {
    std::lock_guard lock(FForgetLock);
    // Without this a folder that was removed and made again under the same path would still count
    // as entered, and the command below would be skipped.
    if (std::find(FForget.begin(), FForget.end(), CurrentDir) != FForget.end()) CurrentDir.clear();
    FForget.clear();
  }
  // The parser of the server's own syntax decides what is relative.
  const bool relative = GetSystemSpecifics(GetSystemType()).ParsePath(Dir).Relative;
  if (relative || Dir != CurrentDir) {
    try {
      DoChangeDir(Dir);
    } catch (const Exception& E) {
      std::int32_t code = -1;
      // A VMS server that answers 550 to a relative name gets a second try, with "sub" sent as
      // "./sub". Other errors, and those for absolute paths, go straight to the caller.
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

// Finds the type by trying: what can be entered is a folder. On success the connection stays
// inside the link's target, so later commands that depend on the current folder have to call
// ChangeDir first.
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
  // The log belongs to the active job's context; without a job the message is dropped.
  if (TJob* job = GetActiveJob()) job->Context()->Log(Msg, MsgType, &FResource, this);
}

void TVfsFtpConnection::Log(const TStringList& Lines, TDvLogMessageType MsgType)
{
  if (TJob* job = GetActiveJob()) job->Context()->Log(Lines, MsgType, &FResource, this);
}

// Splits a server reply into log lines, the first behind the prefix and the others behind as many
// blanks, so that the text lines up. With a two-character prefix the second line starts with three
// blanks. Trailing blanks and control characters are cut first, and a text made of nothing else
// gives no lines.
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
    // The second character is taken along just when it differs from the first: CR LF is one line
    // end, while LF LF is two and yields an empty line between them.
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
  // The cache is built with an empty dialog event, since this code uses it for storing and looking
  // up and asks the user through ShowLoginDialog. The static is created on first use, once, even
  // if threads race for it.
  static TVfsPasswordCache cache{TVfsShowPasswordDialogAsyncEvent{}};
  return cache;
}

TVfsSftpConnectionFactory& SftpConnectionFactory()
{
  // Empty until VfsSetSftpConnectionFactory fills it; while it is empty, CreateConnection makes
  // the built-in SFTP connection.
  static TVfsSftpConnectionFactory factory;
  return factory;
}

std::string FtpSchemeOf(TFtpProtocol Protocol)
{
  // A protocol value beyond the table falls back to the fpFTP scheme instead of reading past the
  // array.
  return std::string(SftpUrlProtocol[Protocol < SftpUrlProtocol.size() ? Protocol : fpFTP]);
}

}  // namespace

// Moves the password of a URL into the process cache and returns the URL without it;
// GetLoginPassword finds it there later. A spec that does not parse as an FTP URL, or has no
// password, comes back unchanged.
std::string VfsFtpKeepUrlPassword(const std::string& ASpec)
{
  TFtpProtocol protocol = fpFTP;
  std::int32_t port = 0;
  std::string host, user, password;
  // The guard overwrites the local copy on each way out, early returns and exceptions included.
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
  // The password counts as set when it is not empty or when the profile says it is saved, so a
  // saved empty password logs in without a prompt.
  SetPassword(login.GetPassword(), login.SavePassword() || !login.GetPassword().empty());
  // Balanced by InstanceRemove in the destructor.
  FProfile->Manager().InstanceAdd(FProfile.get());
}

// FAlive is cleared before anything else: the callback of a login dialog that is still open holds
// a share of this flag and checks it before touching the resource.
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
  // The lock covers the copy made for the caller, since OpenConnection may replace the string from
  // another thread.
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
  // A caller may pass FPassword itself just to change the flag; wiping it first would destroy the
  // very value to be kept.
  if (&AValue != &FPassword) {
    DvWipeString(FPassword);
    FPassword = AValue;
  }
  FPasswordSet = ASet;
}

// Must build its key the way VfsFtpKeepUrlPassword does, from the valid user name with empty
// password and path. Otherwise a password kept from a URL would not be found by GetLoginPassword.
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
      connection = SftpConnectionFactory() ? SftpConnectionFactory()(*this)
                                           : std::make_unique<TVfsSecBlackBoxSFTPConnection>(*this);
      break;
    default: throw EUnsupportedResourceOp();
  }
  connection->SetLoginSource(this);
  std::lock_guard lock(FLock);
  // The list holds plain pointers while ownership goes to the caller. FreeConnection has to take
  // the pointer out before the object dies, or RemoveDir would call into a destroyed connection.
  FConnections.push_back(connection.get());
  return connection;
}

// Logs in and copies what the connection found out into the resource. This happens for each
// connection opened, so a later login sets the capability flags anew from that server's feature
// list.
void TVfsFtpResource::OpenConnection(TJobConnection* AConnection, TJob* /*AJob*/)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  conn.Connect();
  const std::string initialDir = conn.GetCurrentDir();
  const TVfsFtpFeatures features = conn.GetServerFeatures();
  FServerFeatures = features;
  // An empty feature list proves nothing, so MDTM stays unknown and is tried later; a list that
  // lacks MDTM rules it out.
  const TVtTriBoolean mdtm = features.Contains(featMDTM) ? boolTrue : features.Empty() ? boolUnknown : boolFalse;
  MdtmSupport = mdtm;
  // MFMT or a setting MDTM proves that times can be set. Without MDTM and SITE UTIME it is ruled
  // out; in the remaining cases, such as a server that lists MDTM alone, it stays unknown until
  // SetLastModified tries.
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
  // SFTP commands get full paths whatever the system type suggests, which makes CommandPath skip
  // the change of folder.
  if (FProfile->Login().Protocol() == fpSFTP) specifics.UseFullPaths = true;
  {
    std::lock_guard lock(FLock);
    FInitialDir = initialDir;
    FSpecifics = specifics;
    FInitialDirIsUnix = specifics.ParsePath(initialDir).IsUnix;
  }
  // A bias of -1 stands for unknown. The connection's value is taken just in that case, so a bias
  // found earlier by a listing or another connection stays.
  std::int32_t unknown = -1;
  FTimeZoneBias.compare_exchange_strong(unknown, conn.GetTimeZoneBias());
  // A time zone set in the profile overrules the detected bias; an id that is not in the zone list
  // changes nothing.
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

// Goes by the exception's type alone, so a connection has to throw EVfsFtpLoginError for a refused
// login to be recognised as one.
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
  // A password that was typed for this session but not saved survives the refresh; the profile's
  // value replaces it just when the profile saves passwords.
  if (login.SavePassword()) SetPassword(login.GetPassword(), true);
  if (AConnection) static_cast<TVfsFtpConnection*>(AConnection)->RefreshSettings();
}

bool TVfsFtpResource::UpdateLoginInfo(TJobConnection* AConnection)
{
  return static_cast<TVfsFtpConnection*>(AConnection)->UpdateLoginInfo();
}

// Looks at the password already set, then, for a profile made from a URL, at the keyring and the
// process cache, and last asks the user. What is found is stored in the resource, so its other
// connections need not search again. False means that no password was given. FLock must not be
// held by the caller, as it is taken in here.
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
  // The dialog's callback has stored the answer through SetPassword, so the new password is read
  // back from the field.
  std::lock_guard lock(FLock);
  APassword = FPassword;
  return true;
}

bool TVfsFtpResource::PromptForPassword(TVfsFtpConnection& AConnection)
{
  TJob* job = AConnection.GetActiveJob();
  // Without a job there is no window to own the dialog, so nothing is asked and the caller gets
  // false.
  if (!job) return false;
  if (job->IsCancelled()) throw EJobCancelled();
  // Shared with the dialog's callback, so the flag still exists if the callback comes after this
  // method has ended.
  auto confirmed = std::make_shared<std::atomic<bool>>(false);
  TComponent* owner = job->Context()->Owner();
  job->SynchronizedAsync([this, owner, confirmed](const TJobBusyFlag& Busy) {
    ShowLoginDialog(owner, lptEnterPassword, [confirmed, Busy](bool AOK) {
      confirmed->store(AOK);
      // Cleared after the answer is stored, because clearing it lets the waiting job go on and
      // read confirmed.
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
    // The old password is still offered in the dialog, but it no longer counts as set, so a login
    // that starts meanwhile does not use it without asking.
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
    // Runs last in the callback, after the password and the profile are up to date, because ADone
    // lets the waiting login continue with them.
    const auto done = VtOnScopeExit([&ADone, &AAnswer, gone] { ADone(AAnswer.OK && !gone); });
    if (!AAnswer.OK || gone) return;
    TFtpLoginSettings* login = &FProfile->Login();
    if (AAnswer.UserName != FtpUserName(login->Username())) {
      login->SetUsername(AAnswer.UserName);
      TVtXMLElement* node = nullptr;
      // With another user name, a login made from a URL may match a stored profile. That profile
      // is then opened in place of the present one, and login has to be fetched again because Open
      // may have replaced the settings it points to.
      if (FProfile->GetUnnamed() && FindMatchingFtpProfile(*login, node, FProfile->Manager())) {
        FProfile->Open(node);
        login = &FProfile->Login();
      }
    }
    SetPassword(AAnswer.Password, true);
    if (AAnswer.SavePassword) login->SetPassword(AAnswer.Password);
    login->SetSavePassword(AAnswer.SavePassword);
    // A profile made from a URL is written just when the user wants the password kept, so a visit
    // to a URL leaves no stored profile behind. A named profile is written either way, as its user
    // name may have changed.
    if (!FProfile->GetUnnamed() || AAnswer.SavePassword) FProfile->Save();
    // Stored after the user name was updated, so the key carries the name that goes with this
    // password.
    FtpPasswordCache().Store(PasswordCacheKey(), AAnswer.Password);
    if (FtpDefaultProfile) {
      // The choice becomes the preset of the next login dialog, which reads this same setting.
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
  // The empty braces stand in the password's place, so specs built here, which also end up in
  // logs, carry no password.
  return FtpEncodeUrl(login.Protocol(), login.Username(), {}, login.Host(), login.Port(), APath);
}

TVfsFtpPath TVfsFtpResource::GetRemoteParsedPath(IVfsEntry* AEntry)
{
  return GetRemoteParsedPath(AEntry->Parent().get(), AEntry->Name(), AEntry->EntryType());
}

// Walks up from the parent to the nearest root, collects the names and reverses them: for c inside
// /a/b it gathers c, b, a and returns a, b, c. A resource can hold two roots: the primary one uses
// the login folder's syntax, and a secondary one below it uses the other. A root that has a parent
// is therefore the secondary one.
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

// Shortens a Unix path below the login folder to a relative one. With the login folder /home/u,
// the entry /home/u/docs/x becomes docs/x, while /etc has too few components to match and stays
// absolute.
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
  // A named profile is addressed by its name, so the spec stays the same when host or user change
  // in the profile; one made from a URL has no name and needs the whole URL.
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
  // Also offered while support is still unknown, since LoadDir finds out by trying.
  if (FProfile->Listing().ListOptions().Contains(floRecursive) && RecursiveListing != boolFalse)
    features.Include(vrfRecursiveRefresh);
  // Outside SFTP, listed times may lack the time of day. With this feature set, the loader and
  // GetFile treat exact midnight as a date whose time is missing.
  if (FProfile->Login().Protocol() != fpSFTP) features.Include(vrfTruncTimes);
  return features;
}

TVfsResourceOperations TVfsFtpResource::Operations()
{
  TVfsResourceOperations ops = DeclaredOperations;
  const TVfsFtpFeatures features = ServerFeatures();
  if (!features.Contains(featXCRC)) ops.Exclude(vroGetCRC32);
  // An unknown state keeps the operation on offer, so that SetLastModified gets the chance to find
  // out.
  if (SetTimeSupport == boolFalse) ops.Exclude(vroSetLastModified);
  if (!features.Contains(featCHOWN)) ops.Exclude(vroSetUnixOwner);
  return ops;
}

// Returns the entry for APath and adds missing folders on the way. An absolute path starts at the
// nearest root above ABase, a relative one at ABase itself. A path in the other syntax than the
// login folder's goes below the secondary root.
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

// Finds the entry for APath, first in the tree in memory and then on the server, and returns in
// ARemaining what could not be entered as a folder. For /a/b/c.txt the server refuses c.txt as a
// folder, the name moves to the rest, /a/b is entered, and the result is the entry of /a/b with
// "c.txt" remaining.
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
  // Takes the last component off the path and puts it in front of the rest: components a and b
  // with the rest "c" become a and "b/c".
  const auto moveLastToRest = [&] {
    rest = rest.empty() ? p.Components.back() : p.Components.back() + "/" + rest;
    p.Components.pop_back();
    path = specifics.GeneratePath(p, ptRemote);
  };
  // The syntax marks this path as a file, so just its folder can be looked up; the name goes back
  // to the caller in ARemaining.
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
    // A gap in the tree or a parent that holds no children ends the search in memory. The null
    // entry then sends the search on to the server.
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
    // An empty path ends the search in the folder the connection already stands in, which for a
    // relative path is the login folder.
    while (!path.empty()) {
      try {
        conn.ChangeDir(path);
        break;
      } catch (const Exception& E) {
        // The error goes to the caller when the path was known to be a folder, when no component
        // is left to give up, or when the connection is lost. Shortening the path in those cases
        // would hide the real cause.
        if (p.EntryType != etUnknown || p.Components.empty() || conn.IsDisconnectedError(E)) throw;
        // Outside Unix syntax what precedes the last name is a folder for certain, so one more
        // refusal is final.
        if (!p.IsUnix) p.EntryType = etDir;
        moveLastToRest();
      }
    }
    // Built from the folder the server reports rather than from the requested path, so the entry
    // sits where the server itself places it.
    entry = CreateEntriesForPath(root.get(), conn.GetCurrentDir());
  }
  if (IVfsEntryExRef target = entry->LinkTarget()) entry = target;
  ARemaining = VtExcludeTrailingPathDelimiter(rest);
  return entry;
}

// ---------------------------------------------------------------------------
// Folder listings

std::string FtpTimeZoneText(std::int32_t AMinutes)
{
  // A bias is UTC minus local time, so the sign is turned for display: -120 gives UTC+02:00 and
  // 300 gives UTC-05:00.
  if (AMinutes == 0) return "UTC";
  const std::int32_t magnitude = AMinutes < 0 ? -AMinutes : AMinutes;
  return Format("UTC%s%.2d:%.2d", {AMinutes < 0 ? "+" : "-", magnitude / 60, magnitude % 60});
}

namespace {

// Whole minutes of a time: days × 1440 plus the minutes of the day.
std::int64_t WholeMinutes(TDateTime T)
{
  // stamp.Time is in milliseconds, and the division drops the seconds. A listed time without
  // seconds and an exact server time can thus be compared by the minute.
  const TTimeStamp stamp = DateTimeToTimeStamp(T);
  return static_cast<std::int64_t>(stamp.Date) * 1440 + stamp.Time / 60000;
}

TVfsEntryType EntryTypeOf(TFtpListItemType AType)
{
  switch (AType) {
    case litDirectory: return etDir;
    case litFile: return etFile;
    case litSymbolicLink:
    case litSymbolicLinkDir: return etLink;
    default: return etUnknown;
  }
}

// The values are the file type part of a Unix mode word; UpdateFields joins them to the permission
// bits.
std::uint16_t FileTypeBits(TFtpListItemType AType)
{
  switch (AType) {
    case litDirectory: return 0x4000;
    case litFile: return 0x8000;
    case litSymbolicLink:
    case litSymbolicLinkDir: return 0xA000;
    case litBlockDev: return 0x6000;
    case litCharDev: return 0x2000;
    case litFIFO: return 0x1000;
    case litSocket: return 0xC000;
  }
  return 0;
}

// A link target in the same folder: "./y" or "y"; else "".
std::string LocalTargetName(const std::string& ALinkPath)
{
  // A target with a further slash, such as "a/b" or "./a/b", lies in another folder and gives the
  // empty string, as "." and ".." do.
  if (ALinkPath.starts_with("./") && ALinkPath.find('/', 2) == std::string::npos) return ALinkPath.substr(2);
  if (ALinkPath != ".." && ALinkPath != "." && ALinkPath.find('/') == std::string::npos) return ALinkPath;
  return {};
}

// An MLSD line's facts by lower-case name.
std::string MlsdFact(const std::string& ALine, std::string_view AName)
{
  // The facts end at the first space, so a file name containing "=" or ";" is not mistaken for
  // one. In "type=file;UNIX.mode=0644; a.txt" the fact UNIX.mode gives "0644". A missing fact
  // gives an empty string.
  const std::size_t space = ALine.find(' ');
  std::string_view facts(ALine.data(), space == std::string::npos ? 0 : space);
  while (!facts.empty()) {
    const std::size_t semicolon = facts.find(';');
    const std::string_view fact = facts.substr(0, semicolon);
    facts = semicolon == std::string_view::npos ? std::string_view() : facts.substr(semicolon + 1);
    const std::size_t equals = fact.find('=');
    if (equals != std::string_view::npos && VtUpperCase(fact.substr(0, equals)) == VtUpperCase(AName))
      return std::string(fact.substr(equals + 1));
  }
  return {};
}

std::int64_t IntegerOr(const std::string& AText, std::int64_t ADefault)
{
  std::int64_t value = 0;
  return TryStrToInt64(AText, value) ? value : ADefault;
}

}  // namespace

// One load of one folder (and, from a recursive listing, of its subfolders).
class TVfsFtpResource::TListingLoader {
public:
  // The settings are copied here, so one load works with the same values from its first line to
  // its last.
  TListingLoader(TVfsFtpResource& AResource, TVfsFtpConnection& AConnection, TResourceJob* AJob)
      : FResource(AResource), FConn(AConnection), FJob(AJob),
        FTruncTimes(AResource.Features().Contains(vrfTruncTimes)), FLinkResolution(AResource.FtpProfile().Listing().LinkResolution()),
        FHideVersions(AResource.FtpProfile().Listing().HideVMSVersions()),
        FFetchIncomplete(AResource.FtpProfile().Listing().FetchIncompleteTimestamps())
  {
  }

  // Read by LoadDir after a recursive listing, to tell a folder without subfolders from a server
  // that ignored the recursive option.
  bool FoldersSeen = false;

  // Turns minutes into the fraction of a day that TDateTime counts in: -120 becomes -1/12. The
  // unknown bias -1 is converted as well, but UpdateFields checks for it before it uses the
  // offset.
  void SetBias(std::int32_t ABias) { FTzOffset = ABias / 1440.0; }

  // Parses before BeginLoad, so a listing that cannot be read throws while the folder is still as
  // it was. From then on the guard ends the load even if an entry throws. Within a recursive
  // listing this runs once per section that has lines.
  void Load(const TFtpListParser& AParser, std::span<const std::string> ALines, IVfsEntryEx* AFolder,
            const std::string& AFolderPath)
  {
    std::vector<TFtpListItem> items;
    bool parsed = false;
    try {
      // No lines means an empty folder, which is a valid result; the parser is not asked about it.
      parsed = ALines.empty() || AParser.ParseListing(ALines, items);
    } catch (const std::exception&) {
      parsed = false;
    }
    if (!parsed) throw EResourceError(VtLoadResString(SParseListingFailed));
    std::vector<IVfsEntryExRef> links;
    // Highest VMS version per name (letter case ignored).
    std::map<std::string, std::int64_t> versions;
    const bool vms = FResource.SystemType() == stVMS;
    AFolder->BeginLoad();
    const auto endLoad = VtOnScopeExit([&] { AFolder->EndLoad(); });
    for (const TFtpListItem& item : items) {
      std::string name = item.FileName;
      if (name == "." || name == "..") continue;
      // MLSD also reports the listed folder and its parent, as cdir and pdir items; they are not
      // children of this folder.
      if (item.Style == lisMLSD && item.ItemType == litDirectory &&
          (name.starts_with('/') || item.MlsdType == "cdir" || item.MlsdType == "pdir"))
        continue;
      // On VMS the directory 000000 is the top of the disk itself, so it is not added as its own
      // child.
      if (vms && AFolder->EntryType() == etRoot && name == "000000") continue;
      // Keeps the highest version under the bare name. A.TXT;1 coming after A.TXT;3 is skipped,
      // while A.TXT;3 coming after A.TXT;1 updates the same entry. A name without a numeric
      // version passes unchanged.
      if (vms && FHideVersions) {
        const std::size_t semicolon = name.find(';');
        std::int64_t version = 0;
        if (semicolon != std::string::npos && TryStrToInt64(name.substr(semicolon + 1), version)) {
          name.resize(semicolon);
          const std::string key = VtUpperCase(name);
          const auto seen = versions.find(key);
          if (seen != versions.end() && seen->second >= version) continue;
          versions[key] = version;
        }
      }
      // A hostile server cannot make an entry that a copy would write
      // outside its target.
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\0') != std::string::npos || !FResource.IsValidEntryName(name)) {
        FConn.Log(Format(VtLoadResString(SFtpUnsafeListedName), {VtUtf8Escaped(name)}), lmtConnectionStatus);
        continue;
      }
      UpdateEntry(AFolder, name, item, AFolderPath, links);
    }
    // Done after the loop, because a link may be listed before the sibling it points to. The
    // link's target takes its data from that sibling; a link to itself or to a name that is not
    // there is marked broken.
    for (const IVfsEntryExRef& link : links) {
      const std::string target = LocalTargetName(link->LinkPath());
      IVfsEntryExRef sibling;
      if (AFolder->FindChild(target, sibling, false) && sibling.get() != link.get()) {
        // A sibling that is itself a link counts as a file, so chains of links are not followed
        // further.
        const TVfsEntryType type = sibling->EntryType() == etLink ? etFile : sibling->EntryType();
        IVfsEntryExRef linked = link->GetLinkTarget(type, false);
        const std::string linkPath = link->LinkPath();
        linked->CloneFrom(sibling.get());
        // Set after CloneFrom, so that the copy cannot leave the sibling's own path in its place.
        linked->SetLinkPath(linkPath);
        if (type == etDir) linked->SetInode(55);
      } else {
        link->SetIsLinkBroken(true);
      }
    }
  }

private:
  void UpdateEntry(IVfsEntryEx* AFolder, const std::string& AName, const TFtpListItem& AItem,
                   const std::string& AFolderPath, std::vector<IVfsEntryExRef>& ALinks)
  {
    const TVfsEntryType type = EntryTypeOf(AItem.ItemType);
    if (type == etDir) FoldersSeen = true;
    IVfsEntryExRef entry = AFolder->GetChild(AName, type, false);
    UpdateFields(entry.get(), AName, AItem, AFolderPath);
    if (type != etLink) return;
    std::string linkPath = AItem.LinkedItemName;
    if (linkPath.empty()) linkPath = FConn.ReadLink(AFolderPath, AName);
    entry->SetLinkPath(linkPath);
    // The target is recorded, never followed outside the resource: its type
    // comes from the listing or from entering it by name.
    TVfsEntryType targetType = etUnknown;
    // The cheapest evidence comes first: the listing's own word or a dot path means a folder, and
    // a plain sibling name is settled later by Load. With flrSimple the server is then tried.
    // Otherwise a link already broken stays so, and the rest is guessed from the link's name:
    // readme.txt is a file, lib a folder.
    if (AItem.ItemType == litSymbolicLinkDir || linkPath == "." || linkPath == "./" || linkPath == ".." ||
        linkPath == "../")
      targetType = etDir;
    else if (!LocalTargetName(linkPath).empty())
      targetType = etFile;
    else if (FLinkResolution == flrSimple)
      targetType = FConn.ResolveLink(AFolderPath, AName);
    else if (entry->IsLinkBroken())
      targetType = etUnknown;
    else
      targetType = AName.find('.') != std::string::npos ? etFile : etDir;
    entry->SetIsLinkBroken(targetType == etUnknown);
    if (targetType == etUnknown) return;
    if (!LocalTargetName(linkPath).empty()) {
      ALinks.push_back(entry);
      return;
    }
    IVfsEntryExRef target = entry->GetLinkTarget(targetType, false);
    target->CloneFrom(entry.get());
    if (targetType == etDir) target->SetInode(55);
  }

  // Asks the server for the exact time of one entry; false leaves the caller with the listed time.
  // A lost connection is passed on, while a refusal may switch MdtmSupport off, so that later
  // entries cause no further queries.
  bool TryGetFileTime(IVfsEntryEx* AEntry, const std::string& AName, const std::string& AFolderPath,
                      TVfsFtpTimezone AZone, TDateTime& ATime)
  {
    ATime = 0;
    if (FResource.MdtmSupport == boolFalse) return false;
    try {
      // AName is sent without a path, so the connection has to stand in the folder first. When it
      // is there already and the path is absolute, ChangeDir sends nothing.
      FConn.ChangeDir(AFolderPath);
      ATime = VtTimeToDateTime(FConn.GetFileTime(AName, AZone));
      FResource.MdtmSupport = boolTrue;
      return true;
    } catch (const Exception& E) {
      if (FConn.IsDisconnectedError(E)) throw;
      FResource.LearnFromTimeQueryError(FConn, E, AEntry);
      return false;
    }
  }

  void UpdateFields(IVfsEntryEx* AEntry, const std::string& AName, const TFtpListItem& AItem,
                    const std::string& AFolderPath)
  {
    if (AItem.SizeAvail) AEntry->SetSize(AItem.Size);
    if (AItem.ModifiedAvail) {
      TDateTime local = 0;
      const TDateTime t = AItem.ModifiedUTC != 0 ? AItem.ModifiedUTC : AItem.Modified;
      const bool midnight = IsMidnight(DateTimeToVtTime(t));
      if (AItem.ModifiedUTC != 0) {
        // A midnight value here is a bare date, and converting it could move it to another day:
        // five hours behind UTC, 10 May 00:00 would turn into 9 May 19:00.
        local = FTruncTimes && midnight ? t : VtTimeToDateTime(VtUTCToLocalTime(t));
      } else {
        std::int32_t bias = FResource.TimeZoneBias();
        TDateTime utc = 0;
        // While the zone is unknown, a file with a real time of day is used to learn it. The
        // server's UTC time minus the listed time is the bias: listed 14:30 and answered 12:30
        // gives -120, shown as UTC+02:00.
        if (FResource.MdtmSupport != boolFalse && bias == -1 && !midnight && AEntry->EntryType() == etFile &&
            TryGetFileTime(AEntry, AName, AFolderPath, tzUTC, utc)) {
          const std::int64_t learned = WholeMinutes(utc) - WholeMinutes(t);
          // A bias beyond any real zone comes from a wrong answer: not learned.
          if (learned >= -FtpMaxTimeZoneBias && learned <= FtpMaxTimeZoneBias) {
            // If another connection stored a bias in the meantime, that one stays, and the line
            // after the exchange reads it back for use here.
            std::int32_t unknown = -1;
            FResource.FTimeZoneBias.compare_exchange_strong(unknown, static_cast<std::int32_t>(learned));
            bias = FResource.TimeZoneBias();
            SetBias(bias);
            const auto own = static_cast<std::int32_t>(-std::lround(OffsetFromUTC() * 1440));
            FConn.Log(Format(VtLoadResString(SServerTimeZoneDetected), {FtpTimeZoneText(bias), FtpTimeZoneText(own)}),
                      lmtConnectionStatus);
          }
        }
        // With no known bias, or for a bare date, the listed time is used as it is. Otherwise the
        // offset leads to UTC first: 14:30 with a bias of -120 is 12:30 UTC, which is then
        // converted to this machine's local time.
        local = bias == -1 || (FTruncTimes && midnight) ? t : VtTimeToDateTime(VtUTCToLocalTime(t + FTzOffset));
      }
      const TDateTime existing = IsNilTime(AEntry->LastModified()) ? 0 : AEntry->LastModified();
      // A bare date does not replace a more exact time already known for the same day: a listed 10
      // May 00:00 leaves an entry at 10 May 09:15 alone.
      const bool keep = existing != 0 && FTruncTimes && midnight &&
                        (std::floor(local) == std::floor(existing) ||
                         std::floor(local) == std::floor(VtLocalTimeToUTC(existing)) + 1.0 / 86400000);
      if (!keep) {
        TDateTime exact = 0;
        // With this setting an entry that has just a date costs one extra query. The answer is
        // requested as local time and needs no conversion.
        if (midnight && FFetchIncomplete && TryGetFileTime(AEntry, AName, AFolderPath, tzLocal, exact)) local = exact;
        AEntry->SetLastModified(DateTimeToVtTime(local));
      }
    }
    std::uint32_t group = VFS_UNKNOWN_ID;
    std::uint32_t owner = VFS_UNKNOWN_ID;
    std::uint16_t mode = 0;
    if (AItem.Style == lisMLSD) {
      group = GroupId(MlsdFact(AItem.Data, "UNIX.group"));
      // The group's name goes first; the number from the server is used when the name is missing
      // or unknown on this machine. The owner is handled the same way below.
      if (group == VFS_UNKNOWN_ID)
        group = static_cast<std::uint32_t>(IntegerOr(MlsdFact(AItem.Data, "UNIX.gid"), VFS_UNKNOWN_ID));
      const std::string modeText = MlsdFact(AItem.Data, "UNIX.mode");
      std::int64_t digits = 0;
      if (TryStrToInt64(modeText, digits)) {
        // Octal digits: 644 is rw-r--r--.
        std::uint32_t bits = 0;
        // TryStrToInt64 has read the text as decimal and serves just as a check that it is a
        // number. For 644 the loop gives 6*64 + 4*8 + 4 = 420, and the mask keeps the permission
        // bits with setuid, setgid and sticky.
        for (char c : modeText)
          if (c >= '0' && c <= '7') bits = bits * 8 + static_cast<std::uint32_t>(c - '0');
        mode = static_cast<std::uint16_t>(bits & 07777);
      } else if (modeText.size() == 10) {
        mode = StrToUnixMode(modeText);
      }
      owner = OwnerId(MlsdFact(AItem.Data, "UNIX.owner"));
      if (owner == VFS_UNKNOWN_ID)
        owner = static_cast<std::uint32_t>(IntegerOr(MlsdFact(AItem.Data, "UNIX.uid"), VFS_UNKNOWN_ID));
    } else {
      if (AItem.Style == lisUnix) group = GroupId(AItem.GroupName);
      if (!AItem.UserPermissions.empty()) {
        // The blank takes the place of the type letter in front of three groups of three
        // characters. A text of another length, as when a group is missing, is not parsed.
        const std::string text = " " + AItem.UserPermissions + AItem.GroupPermissions + AItem.OtherPermissions;
        if (text.size() == 10) mode = StrToUnixMode(text);
      }
      if (!AItem.OwnerName.empty()) owner = OwnerId(AItem.OwnerName);
    }
    // Mode 0 stands for "not given" and has to stay 0; with type bits added it would look like a
    // known mode, for instance to PutFile when it takes this entry as a template.
    if (mode != 0) mode |= FileTypeBits(AItem.ItemType);
    AEntry->SetUnixGroup(group);
    AEntry->SetUnixOwner(owner);
    AEntry->SetUnixMode(mode);
  }

  // A listing names the same few owners and groups over and over: each is
  // looked up in the user database once per load.
  static std::uint32_t CachedId(std::unordered_map<std::string, std::uint32_t>& ACache, const std::string& AName,
                                std::uint32_t (*ALookup)(std::string_view))
  {
    // A name that the lookup does not know is cached with its result as well, so it costs one
    // lookup per load too.
    const auto found = ACache.find(AName);
    if (found != ACache.end()) return found->second;
    return ACache.emplace(AName, ALookup(AName)).first->second;
  }
  std::uint32_t OwnerId(const std::string& AName) { return CachedId(FOwners, AName, &StrToUnixOwner); }
  std::uint32_t GroupId(const std::string& AName) { return CachedId(FGroups, AName, &StrToUnixGroup); }

  TVfsFtpResource& FResource;
  TVfsFtpConnection& FConn;
  TResourceJob* FJob;
  std::unordered_map<std::string, std::uint32_t> FOwners;
  std::unordered_map<std::string, std::uint32_t> FGroups;
  bool FTruncTimes;
  TFtpLinkResolution FLinkResolution;
  bool FHideVersions;
  bool FFetchIncomplete;
  // Days to add to a listed time to reach UTC. It is set from the resource before the load and
  // again when UpdateFields learns the zone midway.
  TDateTime FTzOffset = 0;
};

// Enters the folder, fetches its listing, picks a parser and fills the tree. ARecursive works both
// ways: on entry it asks for subfolders too, on return it tells whether the listing really covered
// them.
void TVfsFtpResource::LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  const std::string path = GetRemotePath(AEntry);
  try {
    conn.ChangeDir(path);
  } catch (const Exception& E) {
    std::int32_t code = -1;
    // With flrFast the type of a link's target may have been guessed from its name. A refusal to
    // enter it suggests that the guess was wrong, so the type is switched for a later attempt, and
    // the error is still reported.
    if (conn.IsReplyError(E, code) && FProfile->Listing().LinkResolution() == flrFast && AEntry->IsLinkTarget())
      AEntry->SwitchLinkTargetType();
    throw;
  }
  TFtpListOptions options;
  // For SFTP the options stay empty, so the recursive branch below is not reached.
  if (FProfile->Login().Protocol() != fpSFTP) {
    options = FProfile->Listing().ListOptions();
    if (!ARecursive || RecursiveListing == boolFalse) options.Exclude(floRecursive);
    // MLSD describes a single folder and knows no recursion, so it has to give way when subfolders
    // are wanted.
    if (options.Contains(floRecursive)) options.Exclude(floUseMLSD);
  }
  std::vector<std::string> listing;
  bool listed = true;
  try {
    conn.ListDir(options);
    listing = conn.GetDirListing();
  } catch (const Exception& E) {
    std::int32_t code = -1;
    // An empty VMS folder answers 550.
    if (!conn.IsReplyError(E, code) || code != 550 || SystemType() != stVMS) throw;
    listed = false;
  }
  // The last point to stop after the slow network part and before the tree is changed.
  if (AJob) CheckForCancel(AJob);
  TListingLoader loader(*this, conn, AJob);
  loader.SetBias(TimeZoneBias());
  // Only a job's log takes the lines (asked once, not once per line).
  if (listed && conn.GetActiveJob())
    for (const std::string& line : listing) conn.Log(line, lmtDebug);
  const TFtpListParser* parser = nullptr;
  if (listed && !listing.empty()) {
    // A parser supplied by the connection goes first, then the MLSD one if it was asked for and
    // the server has it. Otherwise the format is worked out from the system description and the
    // lines themselves.
    if (const TFtpListParser* own = conn.ListParser())
      parser = own;
    else if (options.Contains(floUseMLSD) && conn.GetServerFeatures().Contains(featMLST))
      parser = &FtpMlsdListParser();
    else
      parser = DetectListParser(conn.GetSystemDescription(), listing);
  }
  // Reset before the returns below, so they report a plain listing; a section header sets it
  // again.
  ARecursive = false;
  if (!parser) {
    conn.Log("FTP parser: N/A", lmtDebug);
    // The empty pair completes the load of the folder without adding entries.
    AEntry->BeginLoad();
    AEntry->EndLoad();
    return;
  }
  if (!options.Contains(floRecursive)) {
    conn.Log("FTP parser: " + std::string(parser->Ident()), lmtDebug);
    loader.Load(*parser, listing, AEntry, path);
    return;
  }
  conn.Log("FTP parser: " + std::string(parser->Ident()) + ", recursive", lmtDebug);
  const std::span<const std::string> lines(listing);
  std::size_t first = 0;
  while (first < lines.size() && (lines[first].empty() || lines[first] == ".:")) ++first;
  IVfsEntryExRef current(AEntry);
  std::string currentPath = path;
  // The lines before the first header belong to the listed folder, and those after a header to the
  // folder it names. For the lines "a", "sub:", "b" the header at index 1 loads "a" into AEntry
  // and moves first to 2; "b" goes into sub after the loop.
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (!IsFtpSectionHeader(lines[i])) continue;
    ARecursive = true;
    if (first < i && current) loader.Load(*parser, lines.subspan(first, i - first), current.get(), currentPath);
    first = i + 1;
    std::string header = lines[i].substr(0, lines[i].size() - 1);
    // A section whose header climbs out of the listed folder or names a
    // folder the tree cannot hold safely is not loaded: its lines are
    // skipped up to the next header.
    const TVfsFtpPath parsed = Specifics().ParsePath(header);
    const auto unsafe = [this](const std::string& AName) {
      return AName.empty() || AName == "." || AName == ".." || AName.find('\0') != std::string::npos ||
             !IsValidEntryName(AName);
    };
    if ((parsed.Relative && parsed.UpCount > 0) ||
        std::any_of(parsed.Components.begin(), parsed.Components.end(), unsafe)) {
      conn.Log(Format(VtLoadResString(SFtpUnsafeListedName), {VtUtf8Escaped(header)}), lmtConnectionStatus);
      current = nullptr;
      continue;
    }
    // A relative header counts from the listed folder, not from the section before it, hence
    // AEntry and not current.
    current = CreateEntriesForPath(AEntry, header);
    currentPath = GetRemotePath(current.get());
  }
  // The last section has no header after it to start its load, so it is loaded here.
  if (current) loader.Load(*parser, lines.subspan(first), current.get(), currentPath);
  // Sections prove that the server lists recursively. Folders without sections show that it
  // ignored the option, and later loads then drop it. A listing with neither proves nothing, and
  // the question stays open.
  if (RecursiveListing == boolUnknown) {
    if (ARecursive)
      RecursiveListing = boolTrue;
    else if (loader.FoldersSeen)
      RecursiveListing = boolFalse;
  }
}

// ---------------------------------------------------------------------------
// File operations

void TVfsFtpResource::LearnFromTimeQueryError(TVfsFtpConnection& AConnection, const Exception& E, IVfsEntry* AEntry)
{
  // A 5xx reply for a file is taken to mean that the server has no such command. The exchange
  // changes the flag just from unknown, so one refused file cannot undo support already proven,
  // and a refusal for a folder is not counted.
  std::int32_t code = -1;
  if (!AConnection.IsReplyError(E, code) || code < 500 || code > 599 || AEntry->IsContainer()) return;
  TVtTriBoolean unknown = boolUnknown;
  MdtmSupport.compare_exchange_strong(unknown, boolFalse);
  if (!ServerFeatures().Contains(featSiteUTime)) {
    // A failed exchange has put the flag's current value into unknown, so it has to be reset
    // before the next one.
    unknown = boolUnknown;
    SetTimeSupport.compare_exchange_strong(unknown, boolFalse);
  }
}

// Gives the text that names the entry in a command. With full paths that is /a/b.txt; otherwise
// the connection changes to /a and the result is b.txt. Such a bare name holds until the next
// change of folder, so this belongs right before the command.
std::string TVfsFtpResource::CommandPath(TVfsFtpConnection& AConnection, IVfsEntry* AEntry)
{
  if (Specifics().UseFullPaths) return GetRemotePath(AEntry);
  AConnection.ChangeDir(GetRemotePath(AEntry->Parent().get()));
  return AEntry->Name();
}

std::string TVfsFtpResource::CommandPath(TVfsFtpConnection& AConnection, IVfsEntry* AParent, const std::string& AName,
                                         TVfsEntryType AType)
{
  if (Specifics().UseFullPaths) return GetRemotePath(AParent, AName, AType);
  AConnection.ChangeDir(GetRemotePath(AParent));
  return AName;
}

// Has to run before a transfer is prepared, since GetFile and PutFile resume just in binary mode
// and ask the connection for its mode.
void TVfsFtpResource::SetTransferType(TVfsFtpConnection& AConnection, const std::string& AFileName)
{
  TFtpTransferType type = FProfile->Transfer().TransferType();
  if (type == fttAuto) type = FProfile->Global().ASCIITypes().Matches(AFileName) ? fttASCII : fttBinary;
  AConnection.SetAsciiMode(type == fttASCII);
}

void TVfsFtpResource::GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                              const std::string& ALocalFile)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  SetTransferType(conn, AEntry->Name());
  const std::string remote = CommandPath(conn, AEntry);
  bool resume = false;
  // The listed size may be out of date, so the server is asked when it does not match; the order
  // saves that query when it does.
  const auto complete = [&](std::int64_t ASize) {
    return ASize == AEntry->Size() || ASize == conn.GetFileSize(remote);
  };
  // A rerun after a lost connection: the part fetched so far stays.
  if (!conn.GetAsciiMode() && AJob->ProgressPosition() > 0) {
    // A negative size means that there is no local file to go on from, and the fetch starts
    // afresh.
    const std::int64_t size = VtGetFilesize(ALocalFile);
    if (size >= 0) {
      if (complete(size)) return;
      if (ServerFeatures().Contains(featResume)) {
        resume = true;
        // The bytes really on disk decide where to go on, not the progress reached before the
        // connection was lost.
        AJob->SetProgressPosition(size);
      }
    }
  }
  if (!resume) {
    AJob->SetProgressPosition(0);
    // A listed midnight may be a bare date, so the exact time is fetched before the download,
    // unless the profile lets the listing do that already.
    if (MdtmSupport != boolFalse && IsMidnight(DateTimeToVtTime(AEntry->LastModified())) &&
        Features().Contains(vrfTruncTimes) && !FProfile->Listing().FetchIncompleteTimestamps()) {
      try {
        AEntry->SetLastModified(conn.GetFileTime(remote, tzLocal));
        MdtmSupport = boolTrue;
      } catch (const Exception& E) {
        std::int32_t code = -1;
        // Just a reply from the server may be passed over here; a lost connection ends the
        // operation.
        if (!conn.IsReplyError(E, code)) throw;
        LearnFromTimeQueryError(conn, E, AEntry);
      }
    }
  }
  const std::int64_t start = AJob->ProgressPosition();
  for (;;) {
    try {
      conn.GetFile(remote, ALocalFile, resume);
    } catch (const Exception& E) {
      std::int32_t code = -1;
      if (conn.IsReplyError(E, code)) {
        if (FProfile->Listing().LinkResolution() == flrFast && AEntry->IsLinkTarget()) AEntry->SwitchLinkTargetType();
      } else if (resume && conn.IsDisconnectedError(E) && AJob->ProgressPosition() > start) {
        // A further reconnect is granted just when this attempt got past its starting point, so a
        // server that drops the connection at once cannot keep the job going forever.
        AJob->AllowReconnect();
      }
      throw;
    }
    // Just a resumed file is checked, since its two parts may come from different versions of the
    // remote file. The loop runs twice at most, because the second pass is a whole fetch and ends
    // here.
    if (!resume) return;
    const std::int64_t size = VtGetFilesize(ALocalFile);
    if (size < 0 || complete(size)) return;
    // Neither size: the resumed part does not fit; fetched again whole.
    AJob->SetProgressPosition(0);
    resume = false;
  }
}

void TVfsFtpResource::PutFile(TJobConnection* AConnection, TResourceJob* AJob, const std::string& ALocalFile,
                              IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry* ATemplate)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  SetTransferType(conn, AName);
  const std::string remote = CommandPath(conn, ADestDir, AName, etFile);
  std::int64_t start = 0;
  // A rerun after a lost connection goes on from what the server holds; a
  // text-mode upload never resumes.
  if (ServerFeatures().Contains(featResume) && !conn.GetAsciiMode() && AJob->ProgressPosition() > 0 &&
      !AJob->MayReconnect()) {
    const std::int64_t size = conn.GetFileSize(remote);
    // Goes on from the smaller of what the server holds and what the job had sent: 800 and 1000
    // give 800. An unknown size, reported as a negative number, starts from 0.
    start = size < 0 ? 0 : std::min(size, AJob->ProgressPosition());
  }
  AJob->SetProgressPosition(start);
  TVfsFtpPutFileAttrs attrs;
  TDateTime time = 0;
  std::uint16_t mode = 0;
  if (ATemplate) {
    time = ATemplate->LastModified();
    if (!IsNilTime(DateTimeToVtTime(time))) attrs.Include(pfaLastModified);
    mode = ATemplate->UnixMode();
    if (mode != 0) attrs.Include(pfaUnixMode);
  }
  try {
    conn.PutFile(ALocalFile, remote, start, attrs, mode, time);
  } catch (const Exception& E) {
    if (start > 0 && conn.IsDisconnectedError(E) && AJob->ProgressPosition() > start) AJob->AllowReconnect();
    throw;
  }
  IVfsEntryExRef child = ADestDir->GetChild(AnsiClean(AName), etFile, true);
  // Passing true to GetChild leaves the entry in an open update, which this guard closes on each
  // way out.
  const auto endUpdate = VtOnScopeExit([&child] {
    child->ContentChanged();
    child->EndUpdate();
  });
  // The stored size is not asked for and may differ from the local one, so it is marked as
  // unknown.
  child->SetSize(-1);
  const TFtpTransferSettings& transfer = FProfile->Transfer();
  if (attrs.Contains(pfaLastModified) && SetTimeSupport != boolFalse && transfer.PreserveTimestampsOnUpload() &&
      !AJob->IsCancelled()) {
    // The file itself has arrived by now, so a failure to set its time must not turn the upload
    // into an error. The mode below is treated the same way.
    try {
      bool probe = true;
      // Without a known bias the time to be set could be off by the zone difference. The listing
      // lets UpdateFields learn the bias, and the exchange allows this extra cost for one upload
      // per resource.
      if (TimeZoneBias() == -1 && MdtmSupport != boolFalse && SetTimeSupport == boolUnknown &&
          FirstUploadTimeProbe.compare_exchange_strong(probe, false)) {
        // The file just stored can show the server's time zone.
        bool recursive = false;
        LoadDir(AConnection, AJob, ADestDir, recursive);
      }
      SetLastModified(AConnection, AJob, child.get(), time);
    } catch (const Exception&) {
      VtNotifyIfBadException();
    }
  } else {
    // The server has stamped the file with a time of its own, which is not known here.
    child->SetLastModified(0);
  }
  if (attrs.Contains(pfaUnixMode) && transfer.CopyUnixPermissionsOnUpload() && ChmodSupport != boolFalse &&
      !AJob->IsCancelled()) {
    try {
      SetUnixMode(AConnection, AJob, child.get(), mode);
    } catch (const Exception&) {
      VtNotifyIfBadException();
    }
  }
}

void TVfsFtpResource::DeleteFile(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                                 bool /*AToRecycleBin*/)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  std::string path = CommandPath(conn, AEntry);
  // One entry may stand for several versions when versions are hidden, so A.TXT is sent as A.TXT;*
  // to remove them together.
  if (SystemType() == stVMS && AEntry->Name().find(';') == std::string::npos) path += ";*";
  conn.DeleteFile(path);
  if (IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
}

std::uint32_t TVfsFtpResource::GetCRC32(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  return conn.GetCRC32(CommandPath(conn, AEntry));
}

void TVfsFtpResource::MakeDir(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* ADestDir,
                              const std::string& AName, IVfsEntry* /*ATemplate*/, TVfsCopyOptions /*AOptions*/)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  bool created = true;
  try {
    conn.MakeDir(CommandPath(conn, ADestDir, AName, etDir));
  } catch (const Exception& E) {
    std::int32_t code = -1;
    if (!conn.IsReplyError(E, code)) throw;
    // A folder that can be entered exists: the refusal is no error; else
    // the refusal is what the user sees.
    created = false;
    // Kept now, because inside the inner handler the current exception would be the one from
    // ChangeDir.
    const std::exception_ptr refusal = std::current_exception();
    try {
      conn.ChangeDir(GetRemotePath(ADestDir, AName, etDir));
    } catch (const Exception&) {
      std::rethrow_exception(refusal);
    }
  }
  if (created) {
    IVfsEntryExRef child = ADestDir->GetChild(AnsiClean(AName), etDir, true);
    // A folder just made is known to be empty, so its load is completed without asking the server.
    // One that existed already is left unloaded, as its contents are unknown.
    child->BeginLoad();
    child->EndLoad();
    child->EndUpdate();
  } else {
    ADestDir->GetChild(AnsiClean(AName), etDir, false);
  }
}

void TVfsFtpResource::MoveTo(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                             IVfsEntryEx* ADestDir, const std::string& ANewName)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  const TVfsEntryType type = AEntry->EntryType();
  // Both paths are sent in full, since a single current folder cannot serve two parents.
  conn.Move(GetRemotePath(AEntry), GetRemotePath(ADestDir, ANewName, type));
  IVfsEntryExRef moved = ADestDir->GetChild(ANewName, type, true);
  // The data is copied before AEntry leaves its old parent.
  moved->CloneFrom(AEntry);
  moved->EndUpdate();
  if (IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
}

void TVfsFtpResource::RemoveDir(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                                bool /*AToRecycleBin*/)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  // Taken while the entry still hangs in the tree, as the path is built by walking up its parents.
  const std::string path = GetRemotePath(AEntry);
  conn.RemoveDir(CommandPath(conn, AEntry));
  if (IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
  // ForgetCurrentDir takes the connection's own lock inside this one. Code that holds FForgetLock
  // must therefore not ask for FLock, or two threads could block each other.
  std::lock_guard lock(FLock);
  for (TVfsFtpConnection* other : FConnections) other->ForgetCurrentDir(path);
}

void TVfsFtpResource::Rename(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                             const std::string& ANewName)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  // With full paths the new name needs its folder too, or the server could place it relative to
  // some other folder. Otherwise CommandPath has just entered the parent, and the bare new name
  // lands there.
  if (Specifics().UseFullPaths) {
    conn.Rename(GetRemotePath(AEntry), GetRemotePath(AEntry->Parent().get(), ANewName, AEntry->EntryType()));
  } else {
    conn.Rename(CommandPath(conn, AEntry), ANewName);
  }
  AEntry->SetName(ANewName, false);
}

void TVfsFtpResource::CreateSymLink(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* ADestDir,
                                    const std::string& AName, const std::string& ATarget, IVfsEntry* /*ATemplate*/)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  // Called before the tree is touched: a connection class without links throws
  // EUnsupportedResourceOp here and no entry appears.
  conn.CreateSymlink(CommandPath(conn, ADestDir, AName, etLink), ATarget);
  IVfsEntryExRef child = ADestDir->GetChild(AnsiClean(AName), etLink, true);
  child->SetLinkPath(ATarget);
  child->EndUpdate();
}

void TVfsFtpResource::SetLastModified(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                                      TDateTime ATime)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  if (SetTimeSupport == boolFalse) throw EUnsupportedResourceOp();
  // The bias may have been learned by a listing or another connection after this one logged in, so
  // the connection is brought up to date before it sends a time.
  if (conn.GetTimeZoneBias() != TimeZoneBias()) conn.SetTimeZoneBias(TimeZoneBias());
  try {
    conn.SetFileTime(CommandPath(conn, AEntry), ATime);
  } catch (const Exception& E) {
    std::int32_t code = -1;
    // A refusal for folders only says nothing of files.
    if (SetTimeSupport == boolUnknown && conn.IsReplyError(E, code) && code >= 500 && code <= 599 &&
        !(code == 550 && AEntry->IsContainer()))
      SetTimeSupport = boolFalse;
    throw;
  }
  AEntry->SetLastModified(ATime);
  // Once support is proven, a later refusal no longer switches it off, since the handler above
  // acts just on the unknown state.
  SetTimeSupport = boolTrue;
}

void TVfsFtpResource::SetUnixMode(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                                  std::uint16_t AMode)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  try {
    conn.SetUnixMode(CommandPath(conn, AEntry), AMode);
  } catch (const Exception& E) {
    std::int32_t code = -1;
    if (ChmodSupport == boolUnknown && conn.IsReplyError(E, code)) ChmodSupport = boolFalse;
    throw;
  }
  // The low nine bits come from AMode, and the file type and special bits stay as the entry had
  // them: 0x81A4 with 0x1ED gives 0x81ED.
  AEntry->SetUnixMode(static_cast<std::uint16_t>((AEntry->UnixMode() & 0xFE00) | (AMode & 0x01FF)));
  ChmodSupport = boolTrue;
}

void TVfsFtpResource::SetUnixOwner(TJobConnection* AConnection, TResourceJob* /*AJob*/, IVfsEntryEx* AEntry,
                                   std::uint32_t AOwner, std::uint32_t AGroup)
{
  auto& conn = static_cast<TVfsFtpConnection&>(*AConnection);
  conn.SetUnixOwner(CommandPath(conn, AEntry), AOwner, AGroup);
  AEntry->BeginUpdate();
  // VFS_UNKNOWN_ID stands for "leave as it is", so an owner or group passed that way keeps its
  // value in the entry.
  if (AOwner != VFS_UNKNOWN_ID) AEntry->SetUnixOwner(AOwner);
  if (AGroup != VFS_UNKNOWN_ID) AEntry->SetUnixGroup(AGroup);
  AEntry->EndUpdate();
}

// Registration

std::unique_ptr<TVfsResource> CreateFtpResource(std::unique_ptr<TProfile> AProfile)
{
  // The type is checked while AProfile still owns the object, so on a mismatch the profile is
  // freed as the exception leaves. After release, typed is the one pointer to it until the new
  // owner takes it.
  auto* typed = dynamic_cast<TFtpProfile*>(AProfile.get());
  if (!typed) throw EInvalidCast("Invalid class typecast");
  AProfile.release();
  return std::make_unique<TVfsFtpResource>(std::unique_ptr<TFtpProfile>(typed));
}

// Builds a fresh profile around the login given in a URL; the path of the URL is not part of it.
// An invalid URL is quoted in the error without its password.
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
  // Path and password take no part in the match, so URLs for different folders of one login lead
  // to the same profile.
  if (!FtpParseUrl(ASpec, &protocol, &port, &host, &user)) return false;
  return FtpLoginMatchesProfile(protocol, user, host, port, AProfile);
}

bool VfsRegisterFtpResource(TVfsManager& Manager, const TDvAdminPolicies& Policies)
{
  // Checked before anything is registered, so with remote profiles disabled the manager learns
  // neither the resource nor its URL schemes from here.
  if (Policies.GetBools(bapDisableRemoteProfiles)) return false;
  Manager.RegisterRootResource(&TFtpProfile::ClassRec, &CreateFtpResource);
  Manager.RegisterSpecToProfile({"ftp", "ftps", "sftp", "scp"}, &TFtpProfile::ClassRec, &SpecMatchesFtpProfile,
                                &CreateFtpProfileFromSpec);
  return true;
}
