// The FTP resource's text-mode transfers: two wrapper streams that change
// line endings on the fly between the server's CR LF and the local LF, so
// that the protocol code reads and writes ordinary streams.
//
//   TDosToUnixStream out(std::make_unique<TVtFileStream>(path, fmCreate));
//   out.WriteBuffer(data, size);   // CR LF arrives as LF, also split across calls
//   out.Flush();                   // raises what the file could not take
//
// TDosToUnixStream turns CR LF into LF (downloads are written through it),
// TUnixToDosStream a lone LF into CR LF (uploads are read through it); each
// converts in the other direction of use too, with the same meaning. One
// thread at a time uses a stream.
//
// Writes are buffered (one 8192-byte buffer; whole blocks reach the wrapped
// stream, the last one on Flush). Flush writes a CR that TDosToUnixStream
// still holds back and the buffer, and raises the wrapped stream's error:
// call it once after the last write, and count a transfer whose Flush raises
// as failed. The destructor flushes too but reports nothing, so nothing is
// silently short only when Flush was called.
//
// The unit also holds TVfsFtpConnection, the one interface between the FTP
// resource and a protocol connection (FTP, FTPS, SFTP): the operations each
// protocol provides, and what the base does for all of them (the current
// folder cache, the connect bracket, link resolution by changing folders,
// log lines into the active job's log, progress).
#pragma once

#include "DvJobResources.h"
#include "DvLog.h"
#include "VfsFtpControl.h"
#include "VfsFtpPathParsers.h"
#include "VfsFtpProfile.h"
#include "VfsMain.h"
#include "VfsRemotePrompts.h"
#include "VfsResource.h"
#include "VtDateTime.h"
#include "VtStrProcs.h"
#include "VtStreams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TComponent;
class TDvAdminPolicies;
class TFtpListParser;
class TProfileManager;
class TVfsManager;
class TVtXMLElement;

class TLineEndingConversionStream : public TStream {
public:
  static constexpr std::int32_t BufferSize = 8192;

  // Wraps a stream and frees it with this one.
  explicit TLineEndingConversionStream(std::unique_ptr<TStream> AStream);
  // Wraps a stream that must outlive this one.
  explicit TLineEndingConversionStream(TStream& AStream);
  // Flushes what was written; errors are swallowed here (see Flush).
  ~TLineEndingConversionStream() override;

  // soBeginning rewinds the wrapped stream to 0 and the count of converted
  // bytes written to 0, whatever Offset is; other origins move nothing.
  // Answers the converted bytes written so far, so Position counts them (and
  // stays 0 on a stream that is only read). Buffered bytes stay.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  // The wrapped stream's size (unconverted).
  std::int64_t GetSize() override;
  // Raises EWriteError "Stream write error".
  void SetSize(std::int64_t NewSize) override;

  // Writes the held-back bytes to the wrapped stream; its errors pass out.
  void Flush();

  TStream& Stream() const { return *FStream; }

protected:
  // Counts Count converted bytes as written and buffers them; a full buffer
  // goes to the wrapped stream (a short write raises).
  void WriteToBuffer(const std::uint8_t* Data, std::int64_t Count);
  void WriteCRToBuffer();
  // Refills the buffer from the wrapped stream from Offset on; false at its end.
  bool FillBuffer(std::int32_t Offset);
  // Writes a CR held back by the writer (TDosToUnixStream).
  virtual void FlushHeld() {}

  std::array<std::uint8_t, BufferSize> FBuffer{};
  std::int32_t FBufferCount = 0;
  std::int32_t FBufferIndex = 0;
  bool FLastWasCR = false;

private:
  void WriteBufferOut();

  std::unique_ptr<TStream> FOwnedStream;
  TStream* FStream;
  bool FWritten = false;
  std::int64_t FWrittenCount = 0;
};

// CR LF becomes LF; every other byte, a lone CR too, stays as it is.
class TDosToUnixStream final : public TLineEndingConversionStream {
public:
  using TLineEndingConversionStream::TLineEndingConversionStream;
  ~TDosToUnixStream() override;

  // Answers Count. A CR that ends the data is held back until the next call
  // (or Flush) shows whether an LF follows it.
  std::int64_t Write(const void* Data, std::int64_t Count) override;
  // Fewer than Count bytes only at the end of the wrapped stream.
  std::int64_t Read(void* Data, std::int64_t Count) override;

protected:
  void FlushHeld() override;
};

// An LF without a CR before it becomes CR LF; CR LF stays.
class TUnixToDosStream final : public TLineEndingConversionStream {
public:
  using TLineEndingConversionStream::TLineEndingConversionStream;

  // Answers Count.
  std::int64_t Write(const void* Data, std::int64_t Count) override;
  // Fewer than Count bytes only at the end of the wrapped stream.
  std::int64_t Read(void* Data, std::int64_t Count) override;
};

// ---------------------------------------------------------------------------
// The connection interface

// The server rejected the user name or the password: the pool asks for new
// login data. The message is the server's reply, never the password.
VT_DECLARE_EXCEPTION(EVfsFtpLoginError, EResourceError)

inline constexpr TVtResourceString SLogRecv{"vfsftpresourceimpl.slogrecv", "Recv>"};
inline constexpr TVtResourceString SLogSend{"vfsftpresourceimpl.slogsend", "Sent>"};
inline constexpr TVtResourceString SLogStat{"vfsftpresourceimpl.slogstat", "Stat>"};

// Features a server was found to have at login.
enum TVfsFtpFeature : std::uint8_t {
  featCHOWN, featFEAT, featMDTM, featMFMT, featMLST, featResume, featSetMDTM, featSiteUTime, featXCRC
};
using TVfsFtpFeatures = TVtSet<TVfsFtpFeature>;

// Which of PutFile's Mode and Time are meaningful.
enum TVfsFtpPutFileAttr : std::uint8_t { pfaUnixMode, pfaLastModified };
using TVfsFtpPutFileAttrs = TVtSet<TVfsFtpPutFileAttr>;

enum TVfsFtpTimezone : std::uint8_t { tzLocal, tzUTC };

class TVfsFtpConnection;

// Where a connection's login password comes from: the resource that made it
// (its password, else the keyring, the password cache or the login dialog).
class IVfsFtpLoginSource {
public:
  // The password for the profile's user; false when the user declined to
  // give one (the connection then gives up the login with EJobCancelled).
  // On the connection's thread.
  virtual bool GetLoginPassword(TVfsFtpConnection& AConnection, std::string& APassword) = 0;

protected:
  ~IVfsFtpLoginSource() = default;
};

// One login to a server, used by one job at a time on the connection thread
// that owns it; Abort and Disconnect also come from a cancelling thread.
// Paths handed in are server paths made by the resource's path generator,
// full paths or bare names relative to the current folder.
//
//   connection.Connect();                 // clears the folder cache, logs in
//   connection.ChangeDir("/pub");         // sent: CWD /pub
//   connection.ChangeDir("/pub");         // cached: nothing sent
//   connection.GetCurrentDir();           // "/pub" without asking
//
// Refusals by the server are exceptions IsReplyError recognises with their
// reply code; a lost connection is one IsDisconnectedError recognises.
class TVfsFtpConnection : public TJobConnection {
public:
  // AResource owns the connection and outlives it.
  explicit TVfsFtpConnection(TJobResource& AResource) : FResource(AResource) {}

  // True while Connect runs; read by a cancelling thread.
  std::atomic<bool> Connecting{false};
  // The cached current folder; empty when not known.
  std::string CurrentDir;

  TJobResource& Resource() const { return FResource; }
  // Set by the resource that made the connection; nullptr: the profile's
  // own password.
  IVfsFtpLoginSource* LoginSource() const { return FLoginSource; }
  void SetLoginSource(IVfsFtpLoginSource* AValue) { FLoginSource = AValue; }

  // Any thread: the cached current folder is forgotten, at the next folder
  // change, when it is ADir (another connection removed that folder).
  void ForgetCurrentDir(const std::string& ADir);

  // Clears the folder cache and runs DoConnect with Connecting set.
  void Connect();
  // Sends DoChangeDir unless Dir is absolute and already current; on a VMS
  // server a relative folder refused with 550 is tried once more with "./"
  // in front. A relative folder leaves the cache empty.
  void ChangeDir(const std::string& Dir);
  // The cached folder, asked of the server when not known.
  std::string GetCurrentDir();
  // A link whose target can be entered is a folder, any other a file.
  virtual TVfsEntryType ResolveLink(const std::string& Dir, const std::string& Name);

  // Into the active job's log, tagged with the resource and this
  // connection; nothing without an active job.
  void Log(const std::string& Msg, TDvLogMessageType MsgType);
  void Log(const TStringList& Lines, TDvLogMessageType MsgType);
  // A server reply: "Recv> " and its first line, further lines aligned
  // under it; trailing spaces and control characters dropped.
  void LogReceived(const std::string& Text);
  // Sets the active job's progress when it has a positive total.
  void UpdateProgress(std::int64_t Position);
  TJob* GetActiveJob() { return FResource.ActiveJob(this); }

  // The lines LogReceived logs for Text (empty when nothing is logged).
  static std::vector<std::string> ReceivedLogLines(const std::string& Text);

  virtual void Abort() = 0;
  virtual bool Connected() = 0;
  virtual void Disconnect() = 0;
  virtual void RefreshSettings() {}
  virtual bool UpdateLoginInfo() { return false; }
  virtual bool IsDisconnectedError(const Exception& E) = 0;
  virtual bool IsReplyError(const Exception& E, std::int32_t& Code) = 0;

  virtual bool GetAsciiMode() = 0;
  virtual void SetAsciiMode(bool Value) = 0;
  // 0 means the default (UTF-8).
  virtual std::uint32_t GetCodePage() { return 1200; }
  virtual const std::vector<std::string>& GetDirListing() = 0;
  // The parser of GetDirListing's lines when the connection has its own;
  // nullptr: the resource picks one by the lines.
  virtual const TFtpListParser* ListParser() { return nullptr; }
  virtual TVfsFtpFeatures GetServerFeatures() = 0;
  virtual std::string GetSystemDescription() = 0;
  virtual TVfsFtpSystemType GetSystemType() = 0;
  // Minutes to add to the server's local time to get UTC; -1 when unknown.
  virtual std::int32_t GetTimeZoneBias() = 0;
  virtual void SetTimeZoneBias(std::int32_t Value) = 0;

  virtual void CreateSymlink(const std::string& LinkPath, const std::string& Target);
  virtual void DeleteFile(const std::string& Name) = 0;
  virtual std::uint32_t GetCRC32(const std::string& Name) = 0;
  virtual void GetFile(const std::string& RemoteName, const std::string& LocalName, bool Resume) = 0;
  // Negative when the server cannot tell.
  virtual std::int64_t GetFileSize(const std::string& Name) = 0;
  virtual TDateTime GetFileTime(const std::string& Name, TVfsFtpTimezone Zone) = 0;
  virtual void ListDir(TFtpListOptions Options) = 0;
  virtual void MakeDir(const std::string& Name) = 0;
  virtual void Move(const std::string& OldPath, const std::string& NewPath) = 0;
  virtual void PutFile(const std::string& LocalName, const std::string& RemoteName, std::int64_t StartPos,
                       TVfsFtpPutFileAttrs Attrs, std::uint16_t Mode, TDateTime Time) = 0;
  virtual std::string ReadLink(const std::string& /*Dir*/, const std::string& /*Name*/) { return {}; }
  virtual void RemoveDir(const std::string& Name) = 0;
  virtual void Rename(const std::string& OldName, const std::string& NewName) = 0;
  // Time is a local time of this computer.
  virtual void SetFileTime(const std::string& Name, TDateTime Time) = 0;
  virtual void SetUnixMode(const std::string& Name, std::uint16_t Mode) = 0;
  // 0xFFFFFFFF leaves one of the two unchanged.
  virtual void SetUnixOwner(const std::string& Name, std::uint32_t Owner, std::uint32_t Group);

protected:
  virtual void DoConnect() = 0;
  virtual void DoChangeDir(const std::string& Dir) = 0;
  virtual std::string DoGetCurrentDir() = 0;

private:
  TJobResource& FResource;
  IVfsFtpLoginSource* FLoginSource = nullptr;
  std::mutex FForgetLock;
  std::vector<std::string> FForget;  // under FForgetLock
  std::atomic<bool> FForgetPending{false};
};

// ---------------------------------------------------------------------------
// The resource

inline constexpr TVtResourceString SFtpInvalidURL{"vfsftpresourceimpl.sinvalidurl", "Invalid URL:"};
inline constexpr TVtResourceString SParseListingFailed{"vfsftpresourceimpl.sparselistingfailed",
                                                       "Error parsing folder listing"};
inline constexpr TVtResourceString SServerTimeZoneDetected{"vfsftpresourceimpl.sservertimezonedetected",
                                                           "Server timezone detected as %0:s.  Local is %1:s."};
inline constexpr TVtResourceString SFtpUnsafeListedName{"vfsftpresourceimpl.sunsafelistedname",
                                                        "Listed name skipped, it cannot name an entry here: %s"};

// A time-zone bias (minutes to add to local time to get UTC) as text:
// "UTC", "UTC+02:00" for -120, "UTC-05:00" for 300.
std::string FtpTimeZoneText(std::int32_t AMinutes);
// The largest bias a server's listing may teach (14 hours either way): a
// bogus MDTM answer must not shift every time by days.
inline constexpr std::int32_t FtpMaxTimeZoneBias = 14 * 60;

// The name of the second root, below which paths in the server's other
// style live (Unix paths on a server whose home folder is a data set, and
// the other way round).
inline constexpr std::string_view FtpSecondaryRootName = "\x01SecondaryRoot";

// The store behind "ftp", "ftps" (and, with their connection, "sftp" and
// "scp") specs and saved FTP profiles: one resource per profile, which it
// owns. It makes the pooled connections and logs them in (asking through
// the job's owner when a password is missing or refused, saving it when the
// user chooses), learns the server once per opened connection (home folder,
// features, system type and path syntax, time zone, code page), maps entries
// to server paths and specs, and resolves specs to folder entries.
//
//   ftp://anna@files.example/pub/a/b.txt  ->  GetEntry: the entry /pub/a
//                                             (when it exists), "b.txt" left
//   ftp://anna@files.example/sub          ->  "sub" below anna's home folder
//
// Specs never hold the password; a saved profile's specs are "profile:"
// specs. Passwords live in wiped buffers under the resource's lock and
// never reach a log, a spec or an exception text.
//
// Threads: the pool's connection threads run the connection hooks and
// GetEntry; facts they learn are atomics or under the lock, which also
// guards the connection list and the password. The login dialog and its
// outcome run on the main thread while the asking connection waits.
class TVfsFtpResource final : public TVfsResource, public IVfsFtpLoginSource {
public:
  static constexpr TVfsResourceOperations DeclaredOperations{
      vroCreateSymLink, vroDeleteFile, vroGetCRC32, vroGetEntry,       vroGetFile,         vroMakeDir,     vroMoveTo,
      vroPutFile,       vroRemoveDir,  vroRename,   vroSetLastModified, vroSetUnixMode, vroSetUnixOwner};

  explicit TVfsFtpResource(std::unique_ptr<TFtpProfile> AProfile);
  ~TVfsFtpResource() override;

  TProfile* Profile() override;
  TFtpProfile& FtpProfile() const { return *FProfile; }

  // What the first opened connections learned.
  std::string InitialDir();
  bool InitialDirIsUnix();
  TVfsFtpFeatures ServerFeatures() const { return FServerFeatures.load(); }
  TVfsFtpSystemType SystemType() const { return FSystemType.load(); }
  TVfsFtpSystemSpecifics Specifics();
  std::int32_t TimeZoneBias() const { return FTimeZoneBias.load(); }
  void SetTimeZoneBias(std::int32_t AValue) { FTimeZoneBias = AValue; }
  std::atomic<TVtTriBoolean> RecursiveListing{boolUnknown};
  std::atomic<TVtTriBoolean> SetTimeSupport{boolUnknown};
  std::atomic<TVtTriBoolean> ChmodSupport{boolUnknown};
  std::atomic<TVtTriBoolean> MdtmSupport{boolUnknown};
  // The FTP connection sends HOST only while this holds.
  std::atomic<bool> HostCommandUsable{true};
  std::atomic<bool> FirstUploadTimeProbe{true};
  // Whether the resource holds a password to log in with.
  bool PasswordSet();
  // The password to log in with from now on, held in memory only (a typed
  // password handed over before connecting): no prompt asks for it.
  void SetLoginPassword(const std::string& APassword) { SetPassword(APassword, true); }

  // The job resource's hooks.
  std::unique_ptr<TJobConnection> CreateConnection() override;
  void OpenConnection(TJobConnection* AConnection, TJob* AJob) override;
  void CloseConnection(TJobConnection* AConnection) override;
  void FreeConnection(TJobConnection* AConnection) override;
  // Disconnects a connection still connecting, else aborts its command.
  void Cancel(TJobConnection* AConnection) override;
  bool Connected(TJobConnection* AConnection) override;
  bool IsDisconnectedError(TJobConnection* AConnection, const Exception& E) override;
  // Exactly EVfsFtpLoginError.
  bool IsLoginError(TJobConnection* AConnection, const Exception& E) override;
  std::int32_t MaxConnections() override;
  std::int32_t MaxConnectionsPerContext() override { return 2147483647; }
  // Idle connections stay open.
  std::int32_t IdleTimeout() override { return -1; }
  // The login dialog for a refused login.
  void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone) override;
  // Re-reads the profile; a saved password becomes the one to use.
  void RefreshSettings(TJobConnection* AConnection) override;
  bool UpdateLoginInfo(TJobConnection* AConnection) override;

  // IVfsFtpLoginSource: the resource's password when set; for a profile
  // made from a URL then the keyring's network password and the process's
  // password cache; else the login dialog.
  bool GetLoginPassword(TVfsFtpConnection& AConnection, std::string& APassword) override;

  // Main thread: opens the login dialog; a confirmed one sets the password,
  // may switch an unsaved profile to the saved one of the new user, saves
  // the password and the profile when asked, and remembers the choice in
  // the default profile. ADone(OK) in every case.
  void ShowLoginDialog(TComponent* AOwner, TVfsFtpLoginPromptType APromptType, TJobLoginDone ADone);
  // On a connection thread: the dialog through the active job; true when
  // the user confirmed it.
  bool PromptForPassword(TVfsFtpConnection& AConnection);

  // Specs and paths.
  std::string GetFtpSpec(const std::string& APath);
  std::string EntryToSpecPath(IVfsEntry* AEntry);
  std::string GetSpec(IVfsEntry* AEntry) override;
  std::string GetLogSpec(IVfsEntry* AEntry) override;
  std::string GetLogSpec(const std::string& ASpec) override;
  std::string GetSchemeSpec(IVfsEntry* AEntry) override;
  std::int32_t CodePage() override { return static_cast<std::int32_t>(FCodePage.load()); }
  TVfsResourceFeatures Features() override;
  TVfsResourceOperations Operations() override;
  // The server path of an entry, or of a would-be child of AParent; always
  // absolute.
  TVfsFtpPath GetRemoteParsedPath(IVfsEntry* AEntry);
  TVfsFtpPath GetRemoteParsedPath(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AEntryType);
  std::string GetRemotePath(IVfsEntry* AEntry);
  std::string GetRemotePath(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AEntryType);
  // The folder entry of a server path, made in the tree as needed; a
  // relative path below ABase.
  IVfsEntryExRef CreateEntriesForPath(IVfsEntryEx* ABase, const std::string& APath);
  // The deepest folder entry of ASpec's path that the tree holds or the
  // server can enter; the rest of the path in ARemaining.
  IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                          const std::string& APath, std::string& ARemaining) override;
  // Lists the folder (MLSD, else LIST, recursive when asked and the server
  // can) into its children with sizes, times, owners, modes and links; learns
  // whether recursive listings work, whether MDTM answers, and the server's
  // time zone. A listed name the tree cannot hold safely ("", ".", "..", one
  // with "/" or NUL, or one the name check refuses) is skipped and logged.
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;

  // File operations. Each keeps the tree in step and teaches the resource
  // what the server supports (SetTimeSupport, ChmodSupport, MdtmSupport).
  // A download or upload cut by a lost connection keeps its position in
  // the job and goes on from there after the reconnect, in binary mode
  // where the server can restart (text mode always starts again); a resumed
  // download that matches neither size is fetched again whole.
  void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
               const std::string& ALocalFile) override;
  // ATemplate (the source entry, may be nullptr) gives the time and mode
  // that the profile carries over.
  void PutFile(TJobConnection* AConnection, TResourceJob* AJob, const std::string& ALocalFile, IVfsEntryEx* ADestDir,
               const std::string& AName, IVfsEntry* ATemplate) override;
  // On a VMS server a name without a version deletes every version.
  void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  std::uint32_t GetCRC32(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry) override;
  // A folder that exists already (refused, but it can be entered) is no
  // error; it is left unloaded.
  void MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
               IVfsEntry* ATemplate, TVfsCopyOptions AOptions) override;
  void MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
              const std::string& ANewName) override;
  // Connections of the resource that had the folder as current forget it.
  void RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin) override;
  void Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ANewName) override;
  void CreateSymLink(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                     const std::string& ATarget, IVfsEntry* ATemplate) override;
  // EUnsupportedResourceOp once the server is known to refuse it; a 5xx
  // refusal teaches that (not 550 for a folder).
  void SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime) override;
  // The entry keeps its file-type bits and takes the permission bits.
  void SetUnixMode(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint16_t AMode) override;
  void SetUnixOwner(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint32_t AOwner,
                    std::uint32_t AGroup) override;
  // Text or binary mode for a file of this name, as the profile says.
  void SetTransferType(TVfsFtpConnection& AConnection, const std::string& AFileName);

  // A saved FTP profile with the same protocol, user, host (letter case
  // ignored) and port, depth first; false when none. Main thread.
  static bool FindMatchingFtpProfile(const TFtpLoginSettings& ALogin, TVtXMLElement*& ANode,
                                     TProfileManager& AManager);

private:
  void SetPassword(const std::string& AValue, bool ASet);
  class TListingLoader;
  // The path a command names an entry (or a new child) by: its full path,
  // or its name after changing to its parent.
  std::string CommandPath(TVfsFtpConnection& AConnection, IVfsEntry* AEntry);
  std::string CommandPath(TVfsFtpConnection& AConnection, IVfsEntry* AParent, const std::string& AName,
                          TVfsEntryType AType);
  // A failed time query teaches MdtmSupport and SetTimeSupport.
  void LearnFromTimeQueryError(TVfsFtpConnection& AConnection, const Exception& E, IVfsEntry* AEntry);
  // The key of this login in the password cache: its URL without password.
  std::string PasswordCacheKey();

  std::unique_ptr<TFtpProfile> FProfile;
  std::mutex FLock;
  std::vector<TVfsFtpConnection*> FConnections;
  std::string FPassword;  // wiped when replaced and at the end
  bool FPasswordSet = false;
  std::string FInitialDir;
  bool FInitialDirIsUnix = false;
  TVfsFtpSystemSpecifics FSpecifics;
  std::atomic<TVfsFtpFeatures> FServerFeatures{TVfsFtpFeatures{}};
  std::atomic<TVfsFtpSystemType> FSystemType{stUnknown};
  std::atomic<std::int32_t> FTimeZoneBias{-1};
  std::atomic<std::uint32_t> FCodePage{1200};
  TVfsFtpDataPortRange FDataPorts;
  // False once the resource is being freed; login dialogs still open hold it
  // (main thread only).
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
static_assert(VfsOverriddenOperations<TVfsFtpResource>() == TVfsFtpResource::DeclaredOperations);

// Makes the connections of SFTP profiles (tests install theirs); without
// one, TVfsSecBlackBoxSFTPConnection. Set before any connection is made.
using TVfsSftpConnectionFactory = std::function<std::unique_ptr<TVfsFtpConnection>(TVfsFtpResource& AResource)>;
void VfsSetSftpConnectionFactory(TVfsSftpConnectionFactory AFactory);

// The FTP family's hooks of the manager.
std::unique_ptr<TVfsResource> CreateFtpResource(std::unique_ptr<TProfile> AProfile);
// An unnamed profile for an "ftp", "ftps" or "sftp" URL, with its login
// (the password too); for any other EResourceError "Invalid URL:" and the
// spec without its password.
std::unique_ptr<TProfile> CreateFtpProfileFromSpec(const std::string& ASpec);
// A password typed into an "ftp", "ftps" or "sftp" URL goes where the
// logins confirmed in this process are kept (in memory, wiped when replaced),
// so that the URL without it logs in without asking; answers the URL
// without its password. Any other spec is answered as it is.
std::string VfsFtpKeepUrlPassword(const std::string& ASpec);
// The spec's login (not its password) is the profile's.
bool SpecMatchesFtpProfile(const std::string& ASpec, TProfile* AProfile);
// Registers the resource and the schemes "ftp", "ftps", "sftp" and "scp"
// with Manager unless Policies disable remote profiles; answers whether.
bool VfsRegisterFtpResource(TVfsManager& Manager, const TDvAdminPolicies& Policies);
