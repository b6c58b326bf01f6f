/*
 * Runs file work over an SSH session through an SFTP client that uses this connection as its byte
 * channel: the client calls back into Read and Write, which move data through the libssh channel.
 * OpenSubsystem must succeed before other operations, because they reach the client through
 * Sftp(), which throws when there is none. Relative names are resolved against FWorkingDir, so no
 * directory state is kept on the server. ListDir fills two parallel lists, which the nested parser
 * later joins by index. Transfers and listings run between StartTransfer and StopTransfer, and in
 * that span an abort is only a flag, polled at progress calls, throttle waits and listing batches.
 */
#include "VfsFtpSecBlackBoxSFTPConnection.h"

#include "DvJobs.h"
#include "VfsUnixAttrs.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSshApi.h"
#include "VtStreams.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <limits>
#include <regex>

namespace {

// A listing longer than this is refused: a server cannot fill the memory.
constexpr std::size_t MaxListedEntries = std::size_t{1} << 22;

// Adds a slash only where one is missing: "/" with "etc" gives "/etc", and "/home" with "a" gives
// "/home/a". An empty Dir leaves Name as it is.
std::string JoinPath(const std::string& Dir, const std::string& Name)
{
  if (Dir.empty()) return Name;
  return Dir.back() == '/' ? Dir + Name : Dir + "/" + Name;
}

TFtpListItemType ItemTypeOf(TSftpFileType Type)
{
  switch (Type) {
    case sftDirectory: return litDirectory;
    case sftSymlink: return litSymbolicLink;
    case sftSocket: return litSocket;
    case sftCharDevice: return litCharDev;
    case sftBlockDevice: return litBlockDev;
    case sftFifo: return litFIFO;
    // Regular files and types without a counterpart here all count as plain files.
    default: return litFile;
  }
}

// VFS_UNKNOWN_ID is left out although it may lie in the range, because SetUnixOwner takes it as
// "leave unchanged" and not as an id to translate.
bool IsSyntheticId(std::uint32_t Id) { return Id >= VFS_FIRST_SYNTHETIC_ID && Id != VFS_UNKNOWN_ID; }

}  // namespace

// The listing parser: each line with the entry of the same index.
class TVfsSecBlackBoxSFTPConnection::TParser final : public TFtpListParser {
public:
  // The connection owns its parser through FParser, so the reference stays valid for the parser's
  // whole life.
  explicit TParser(TVfsSecBlackBoxSFTPConnection& AConnection) : FConnection(AConnection) {}
  std::string_view Ident() const override { return SystemDescription; }

protected:
  // Any first line will do, since the item is built from the stored attributes and the text only
  // adds to it.
  bool CheckFirstLine(std::string_view, std::string_view) const override { return true; }
  // Parses the text line first for details such as owner and permissions, then lays the binary
  // attributes over it, so name and type always come from the protocol data. Returns the number of
  // lines used: 1, or 0 when no entry has this index.
  std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime Now,
                         std::vector<TFtpListItem>& Items) const override
  {
    const std::vector<TSftpName>& entries = FConnection.FEntries;
    if (Index >= entries.size()) return 0;
    const TSftpName& entry = entries[Index];
    TFtpListItem item;
    // The line may be free text, such as the substitute ListDir writes when the server sends no
    // long name. Only a line that looks like a permission listing goes to the Unix parser, and a
    // failed parse just leaves the item blank.
    if (IsFtpPermissionLine(Lines[Index])) {
      std::vector<TFtpListItem> parsed;
      if (FtpUnixListParser().ParseListing(Lines.subspan(Index, 1), parsed, Now) && parsed.size() == 1)
        item = std::move(parsed[0]);
    }
    // This must follow the parse, which replaces the whole item and would otherwise overwrite
    // these fields.
    item.FileName = entry.Name;
    item.Style = lisUnix;
    ExtractFileInfo(entry.Attrs, item);
    if (FConnection.GetSystemType() == stVMS && item.ItemType == litDirectory)
      if (const std::size_t dir = item.FileName.find(".DIR"); dir != std::string::npos) item.FileName.resize(dir);
    Items.push_back(std::move(item));
    return 1;
  }

private:
  TVfsSecBlackBoxSFTPConnection& FConnection;
};

TVfsSecBlackBoxSFTPConnection::TVfsSecBlackBoxSFTPConnection(TVfsFtpResource& AResource)
    : TVfsSecBlackBoxSSHConnection(AResource), FParser(std::make_unique<TParser>(*this))
{
}

// The channel has to go while the base class part still exists, as closing it uses Session().
TVfsSecBlackBoxSFTPConnection::~TVfsSecBlackBoxSFTPConnection() { CloseSubsystem(); }

const TFtpListParser* TVfsSecBlackBoxSFTPConnection::ListParser() { return FParser.get(); }

// Fills Item from the attributes and may be called on an item that already holds parsed text. Type
// and size availability are always replaced, while owner, group and permissions already present
// survive where the attributes have nothing better.
void TVfsSecBlackBoxSFTPConnection::ExtractFileInfo(const TSftpAttributes& Attrs, TFtpListItem& Item)
{
  Item.ItemType = ItemTypeOf(Attrs.Type);
  Item.SizeAvail = Attrs.HasSize;
  // The protocol's size is unsigned 64-bit. Clamping keeps a value above INT64_MAX from turning
  // negative.
  if (Attrs.HasSize) Item.Size = static_cast<std::int64_t>(std::min<std::uint64_t>(Attrs.Size, INT64_MAX));
  if (Attrs.HasMTime) {
    Item.ModifiedAvail = true;
    Item.DateOnly = false;
    Item.Modified = Item.ModifiedUTC = VtTimeToDateTime(UnixTimeToVtTime(Attrs.MTime));
  }
  // Order of preference for the owner: a name from the attributes, then the name already parsed
  // from the line, then the number as text. The group below follows the same order.
  if (Attrs.HasNames && !Attrs.Owner.empty())
    Item.OwnerName = Attrs.Owner;
  else if (Item.OwnerName.empty() && Attrs.HasIds)
    Item.OwnerName = std::to_string(Attrs.Uid);
  if (Attrs.HasNames && !Attrs.Group.empty())
    Item.GroupName = Attrs.Group;
  else if (Item.GroupName.empty() && Attrs.HasIds)
    Item.GroupName = std::to_string(Attrs.Gid);
  if (Item.UserPermissions.empty() && Attrs.HasPermissions) {
    const std::string text = UnixModeToStr(static_cast<std::uint16_t>(Attrs.Permissions));
    // The first character is the file type, followed by three groups of three: "-rw-r--r--" splits
    // into "rw-", "r--" and "r--". The length check keeps the substr calls within the text.
    if (text.size() == 10) {
      Item.UserPermissions = text.substr(1, 3);
      Item.GroupPermissions = text.substr(4, 3);
      Item.OtherPermissions = text.substr(7, 3);
    }
  }
}

// ---------------------------------------------------------------------------
// The channel

void TVfsSecBlackBoxSFTPConnection::OpenSubsystem()
{
  const TVtSshApi& ssh = VtSsh();
  // Frees a channel left from an earlier or failed opening, so the call can be repeated.
  CloseSubsystem();
  FChannel = ssh.ssh_channel_new(Session());
  if (!FChannel || ssh.ssh_channel_open_session(FChannel) != SSH_OK ||
      ssh.ssh_channel_request_subsystem(FChannel, "sftp") != SSH_OK)
    throw EVfsSshError(std::string("The SFTP subsystem did not open: ") + ssh.ssh_get_error(Session()));
  // The client must exist before Init, whose packets travel through this object's Read and Write
  // and therefore need FChannel set.
  FClient = std::make_unique<TVfsSftpClient>(static_cast<IVfsSftpChannel&>(*this));
  FClient->Init(OfferedVersion);
  const std::uint32_t codePage = GetProfile().Server().CodePage();
  if (codePage == TFtpServerSettings::CodePageAutomatic)
    FCodePage = FClient->Version() > 3 ? 65001 : 0;
  else
    FCodePage = codePage;
  FClient->SetCodePage(FCodePage);
}

void TVfsSecBlackBoxSFTPConnection::CloseSubsystem()
{
  // The client goes first because it refers to this object as its channel.
  FClient.reset();
  if (!FChannel) return;
  const TVtSshApi& ssh = VtSsh();
  // A close message is sent only over a live connection, but the channel is freed and the pointer
  // cleared in every case, which makes a second call harmless.
  if (Session() && ssh.ssh_is_connected(Session()) && ssh.ssh_channel_is_open(FChannel)) ssh.ssh_channel_close(FChannel);
  ssh.ssh_channel_free(FChannel);
  FChannel = nullptr;
}

// Returns at least one byte, possibly fewer than Size, or throws. An error, a timeout or the end
// of the channel also breaks the connection.
std::size_t TVfsSecBlackBoxSFTPConnection::Read(void* Data, std::size_t Size)
{
  const TVtSshApi& ssh = VtSsh();
  if (!FChannel) throw EVfsSshError(VtLoadResString(SSshConnectionClosed));
  const std::int32_t timeout = GetProfile().Connection().ReadTimeout();
  // Seconds to milliseconds, with 2147483 the largest value whose product still fits an int. A
  // timeout of 15 gives 15000; zero, negative or larger values give -1, which libssh takes as
  // waiting without limit.
  const int ms = timeout > 0 && timeout <= 2147483 ? timeout * 1000 : -1;
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(Size, 1 << 20));
  const int n = ssh.ssh_channel_read_timeout(FChannel, Data, count, 0, ms);
  if (n > 0) return static_cast<std::size_t>(n);
  // The text is fetched before Break, which tears down the session it comes from.
  std::string text = n == 0 ? (ssh.ssh_channel_is_eof(FChannel) ? "The server closed the SFTP channel"
                                                                 : "The server did not answer in time")
                            : ssh.ssh_get_error(Session());
  // Whatever came half is lost: the session cannot go on.
  Break();
  throw EVfsSshError(text);
}

// Sends the whole buffer or throws. The channel may accept less than offered, so the loop advances
// by the count really written, in pieces of at most 1 MiB.
void TVfsSecBlackBoxSFTPConnection::Write(const void* Data, std::size_t Size)
{
  const TVtSshApi& ssh = VtSsh();
  if (!FChannel) throw EVfsSshError(VtLoadResString(SSshConnectionClosed));
  const auto* p = static_cast<const char*>(Data);
  while (Size > 0) {
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(Size, 1 << 20));
    const int n = ssh.ssh_channel_write(FChannel, p, count);
    // Zero counts as failure too, otherwise a channel that takes nothing would keep the loop
    // running forever.
    if (n <= 0) {
      std::string text = ssh.ssh_get_error(Session());
      Break();
      throw EVfsSshError(text);
    }
    p += n;
    Size -= static_cast<std::size_t>(n);
  }
}

// Calls the base class directly: this class's Abort would merely set a flag during a transfer, and
// the dead connection would stay up.
void TVfsSecBlackBoxSFTPConnection::Break() { TVfsSecBlackBoxSSHConnection::Abort(); }

TVfsSftpClient& TVfsSecBlackBoxSFTPConnection::Sftp()
{
  if (!FClient) throw EVfsSshError(VtLoadResString(SSshConnectionClosed));
  return *FClient;
}

// Absolute names pass unchanged, as do names given before a working folder is known; with
// "/home/u" as the folder, "a.txt" becomes "/home/u/a.txt".
std::string TVfsSecBlackBoxSFTPConnection::FullPath(const std::string& Name) const
{
  if (Name.starts_with('/') || FWorkingDir.empty()) return Name;
  return JoinPath(FWorkingDir, Name);
}

// ---------------------------------------------------------------------------
// Session state

void TVfsSecBlackBoxSFTPConnection::Abort()
{
  // Cutting the connection in mid-transfer would lose the session. The flag lets the running
  // transfer stop by itself with EJobCancelled and close its handle; outside a transfer the
  // connection is dropped at once.
  if (FInTransfer) {
    FAbortRequested = true;
    return;
  }
  TVfsSecBlackBoxSSHConnection::Abort();
}

void TVfsSecBlackBoxSFTPConnection::Disconnect()
{
  // Lowered first, so that an Abort from here on cuts the connection and does not wait for a
  // transfer to notice it.
  FInTransfer = false;
  TVfsSecBlackBoxSSHConnection::Disconnect();
}

bool TVfsSecBlackBoxSFTPConnection::Connected()
{
  // The order matters: the channel is queried only once it is known to exist and the session
  // beneath it is up.
  return FClient && FChannel && TVfsSecBlackBoxSSHConnection::Connected() && VtSsh().ssh_channel_is_open(FChannel);
}

// Call it once the client is initialised if the server's own newline is to count. Without a client
// or an announced newline "\r\n" is assumed, and a server that announces "\n" leaves the mode off.
void TVfsSecBlackBoxSFTPConnection::SetAsciiMode(bool Value)
{
  const std::string newline = FClient && !FClient->Newline().empty() ? FClient->Newline() : "\r\n";
  FAsciiMode = Value && newline != "\n";
}

// Both marks must appear in the server's software string. The answer turns resuming off in
// GetServerFeatures and limits GetFile to one outstanding block.
bool TVfsSecBlackBoxSFTPConnection::IsTandemNonStop() const
{
  return ServerSoftware().find("sshlib: T9999") != std::string::npos &&
         ServerSoftware().find("comForte_SSH2") != std::string::npos;
}

// Zero keeps the present value of that setting. After this call DoConnect no longer chooses sizes
// itself, also on later connections.
void TVfsSecBlackBoxSFTPConnection::SetTransferBlocks(std::uint32_t UploadBlock, std::uint32_t UploadPipeline,
                                                      std::uint32_t DownloadBlock, std::uint32_t DownloadPipeline)
{
  FFixedBlocks = true;
  FAutomaticBlocks = false;
  if (UploadBlock) FUploadBlock = UploadBlock;
  if (UploadPipeline) FUploadPipeline = UploadPipeline;
  if (DownloadBlock) FDownloadBlock = DownloadBlock;
  if (DownloadPipeline) FDownloadPipeline = DownloadPipeline;
}

TVfsFtpFeatures TVfsSecBlackBoxSFTPConnection::GetServerFeatures()
{
  TVfsFtpFeatures features{featCHOWN, featResume, featSetMDTM};
  // Only a server that names "crc32" among its hashes is asked for sums
  // (ProFTPD offers "check-file" with MD5 and SHA only).
  if (FClient && FClient->ExtensionsListed())
    for (const std::string name : {"check-file", "check-file-name"})
      if (FClient->HasExtension(name)) {
        // The commas at both ends make the search match whole items: ",md5,crc32," contains
        // ",crc32,", while a list with only "crc32c" does not.
        std::string algorithms = "," + FClient->ExtensionData(name) + ",";
        if (algorithms.find(",crc32,") != std::string::npos) features.Include(featXCRC);
      }
  if (IsTandemNonStop()) features.Exclude(featResume);
  return features;
}

// ---------------------------------------------------------------------------
// Connecting

void TVfsSecBlackBoxSFTPConnection::DoConnect()
{
  // Both are reset before connecting, so a failed attempt leaves nothing from the previous server
  // behind.
  FIsOpenSSH = false;
  FWorkingDir.clear();
  TVfsSecBlackBoxSSHConnection::DoConnect();
  const TFtpLoginSettings& login = GetProfile().Login();
  Log(Format(VtLoadResString(SSshConnectedTo), {login.Host(), static_cast<std::int64_t>(login.Port())}),
      lmtConnectionStatus);
  LogServerInformation();
  FIsOpenSSH = ServerSoftware().find("OpenSSH") != std::string::npos;
  if (!FFixedBlocks) {
    static const std::regex openssh("OpenSSH_(\\d+)\\.(\\d+)");
    FAutomaticBlocks =
        !(std::regex_search(ServerSoftware(), openssh) && GetProfile().Transfer().AggressiveOpenSSHPipelining());
    // Block size times pipeline bounds the data under way: 32768 x 64 is 2 MiB by default, 131072
    // x 32 is 4 MiB for OpenSSH when the profile allows the aggressive setting.
    FUploadBlock = FAutomaticBlocks ? 32768 : 131072;
    FUploadPipeline = FAutomaticBlocks ? 64 : 32;
  }
  // Turns the server's starting folder into a full path, on which FullPath builds from now on.
  FWorkingDir = Sftp().RealPath(".");
  Log(VtLoadResString(SSshCurrentFolder) + " " + VtUtf8Escaped(FWorkingDir), lmtConnectionReceived);
}

void TVfsSecBlackBoxSFTPConnection::LogServerInformation()
{
  const TVfsSftpClient& sftp = Sftp();
  TStringList lines;
  if (sftp.Vendor().Known)
    lines.Add(Format(VtLoadResString(SSftpVendorId),
                     {sftp.Vendor().Product, sftp.Vendor().ProductVersion, sftp.Vendor().Name}));
  lines.Add(Format(VtLoadResString(SSftpUsingVersion), {static_cast<std::int64_t>(sftp.Version())}));
  lines.Add("Server information:");
  if (!sftp.AttributeExtensionNames().empty()) {
    lines.Add("  Attribute extensions:");
    // Names sent by the server are escaped before they enter the log, as is the folder name in
    // DoConnect.
    for (const std::string& name : sftp.AttributeExtensionNames()) lines.Add("    " + VtUtf8Escaped(name));
  }
  if (!sftp.ExtensionNames().empty()) {
    lines.Add("  Extensions:");
    for (const std::string& name : sftp.ExtensionNames()) lines.Add("    " + VtUtf8Escaped(name));
  }
  if (!sftp.Versions().empty()) lines.Add("  SFTP versions supported: " + sftp.Versions());
  Log(lines, lmtConnectionReceived);
}

void TVfsSecBlackBoxSFTPConnection::DoChangeDir(const std::string& Dir)
{
  const std::string path = FullPath(Dir);
  // Opening the folder proves that it exists and can be read. If this or RealPath throws,
  // FWorkingDir keeps its old value.
  Sftp().Close(Sftp().OpenDir(path));
  FWorkingDir = Sftp().RealPath(path);
}

// ---------------------------------------------------------------------------
// Listings and queries

void TVfsSecBlackBoxSFTPConnection::ListDir(TFtpListOptions /*Options*/)
{
  TVfsSftpClient& sftp = Sftp();
  // Opened before StartTransfer, so a refused folder throws without a transfer having begun.
  const std::string handle = sftp.OpenDir(FWorkingDir);
  StartTransfer(tmDownload);
  // Runs on success, error and cancellation alike. The handle is closed only while the connection
  // lives, and errors are swallowed because an exception must not leave a cleanup that may run
  // during unwinding.
  auto close = VtOnScopeExit([&] {
    StopTransfer();
    if (FClient && Connected()) try {
        FClient->Close(handle);
      } catch (const Exception&) {
      }
  });
  // Both lists are emptied together and filled only after the last batch, so a listing that fails
  // or is cancelled leaves both empty and never out of step.
  FListing.clear();
  FEntries.clear();
  std::vector<TSftpName> entries;
  // The loop relies on ReadDir adding each batch to the same vector; the limit and the abort flag
  // are checked after every batch.
  while (sftp.ReadDir(handle, entries)) {
    if (entries.size() > MaxListedEntries) throw EResourceError("The folder listing is too long");
    if (FAbortRequested) throw EJobCancelled();
  }
  // One line per entry in the same order, which is what lets ParseEntry find the attributes by
  // line index.
  for (const TSftpName& entry : entries)
    FListing.push_back(!entry.LongName.empty() ? entry.LongName
                                               : Format(VtLoadResString(SSftpBinaryInformation), {entry.Name}));
  FEntries = std::move(entries);
}

// A status error, such as for a link whose target is gone, gives etUnknown so that one bad link
// does not stop the caller. Other exceptions, such as a lost connection, pass through.
TVfsEntryType TVfsSecBlackBoxSFTPConnection::ResolveLink(const std::string& Dir, const std::string& Name)
{
  try {
    const TSftpAttributes attrs = Sftp().Stat(JoinPath(Dir, Name), true);
    return attrs.Type == sftDirectory ? etDir : attrs.Type == sftRegular ? etFile : etUnknown;
  } catch (const ESftpStatusError&) {
    return etUnknown;
  }
}

std::string TVfsSecBlackBoxSFTPConnection::ReadLink(const std::string& Dir, const std::string& Name)
{
  try {
    return Sftp().ReadLink(JoinPath(Dir, Name));
  } catch (const ESftpStatusError&) {
    return {};
  }
}

// Returns -1 for a missing file and for one whose size the server does not tell; other status
// errors are thrown. GetFile and PutFile count on -1 being below any real offset.
std::int64_t TVfsSecBlackBoxSFTPConnection::GetFileSize(const std::string& Name)
{
  try {
    const TSftpAttributes attrs = Sftp().Stat(FullPath(Name), true);
    return attrs.HasSize ? static_cast<std::int64_t>(std::min<std::uint64_t>(attrs.Size, INT64_MAX)) : -1;
  } catch (const ESftpStatusError& E) {
    if (E.Code == SftpStatusNoSuchFile) return -1;
    throw;
  }
}

TDateTime TVfsSecBlackBoxSFTPConnection::GetFileTime(const std::string& Name, TVfsFtpTimezone Zone)
{
  const TSftpAttributes attrs = Sftp().Stat(FullPath(Name), true);
  if (!attrs.HasMTime && !attrs.HasCreateTime)
    throw ESftpStatusError(SftpStatusFailure, VtLoadResString(SSftpNoModifiedTime));
  // The creation time stands in when there is no modification time. The value is UTC and is
  // shifted only for tzLocal.
  const TVtTime utc = UnixTimeToVtTime(attrs.HasMTime ? attrs.MTime : attrs.CreateTime);
  return VtTimeToDateTime(Zone == tzLocal ? VtUTCToLocalTime(utc) : utc);
}

std::uint32_t TVfsSecBlackBoxSFTPConnection::GetCRC32(const std::string& Name)
{
  const auto [algorithm, hash] = Sftp().CheckFileName(FullPath(Name), "crc32", 0, 0, 0);
  if (!VtAsciiSameText(algorithm, "crc32") || hash.size() != 4)
    throw ESftpStatusError(SftpStatusFailure, VtLoadResString(SSftpUnexpectedResponse));
  // The digest as the hash is written: its first byte the highest.
  std::uint32_t crc = 0;
  // Bytes 12 34 56 78 give 0x12345678. The cast to an unsigned byte matters where char is signed:
  // F0 would otherwise be sign-extended and set all the higher bits.
  for (const char c : hash) crc = (crc << 8) | static_cast<std::uint8_t>(c);
  return crc;
}

// ---------------------------------------------------------------------------
// Changes

void TVfsSecBlackBoxSFTPConnection::CreateSymlink(const std::string& LinkPath, const std::string& Target)
{
  // Target goes out as given, since a relative link is resolved from the link's own folder and not
  // from FWorkingDir. The flag is passed because OpenSSH expects the two paths of this request in
  // the opposite order to the protocol draft.
  Sftp().Symlink(FullPath(LinkPath), Target, FIsOpenSSH);
}

void TVfsSecBlackBoxSFTPConnection::DeleteFile(const std::string& Name) { Sftp().Remove(FullPath(Name)); }
void TVfsSecBlackBoxSFTPConnection::MakeDir(const std::string& Name) { Sftp().MakeDir(FullPath(Name)); }
void TVfsSecBlackBoxSFTPConnection::RemoveDir(const std::string& Name) { Sftp().RemoveDir(FullPath(Name)); }

void TVfsSecBlackBoxSFTPConnection::Rename(const std::string& OldName, const std::string& NewName)
{
  Sftp().Rename(FullPath(OldName), FullPath(NewName));
}

void TVfsSecBlackBoxSFTPConnection::SetFileTime(const std::string& Name, TDateTime Time)
{
  TSftpAttributes attrs;
  attrs.HasMTime = true;
  // Time is local time, while the protocol counts seconds in UTC.
  attrs.MTime = VtTimeToUnixTime(VtLocalTimeToUTC(DateTimeToVtTime(Time)));
  if (Version() < 4) {
    // Version 3 sets both times: the access time stays.
    try {
      const TSftpAttributes now = Sftp().Stat(FullPath(Name), true);
      attrs.HasATime = now.HasATime;
      attrs.ATime = now.ATime;
    } catch (const ESftpStatusError&) {
    }
  }
  Sftp().SetStat(FullPath(Name), attrs);
}

void TVfsSecBlackBoxSFTPConnection::SetUnixMode(const std::string& Name, std::uint16_t Mode)
{
  TSftpAttributes attrs;
  attrs.HasPermissions = true;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100755 becomes
  // 0755.
  attrs.Permissions = Mode & 07777u;
  Sftp().SetStat(FullPath(Name), attrs);
}

// VFS_UNKNOWN_ID for either id means "leave unchanged". Versions below 4 carry numeric ids, later
// ones carry names, so the two branches fill different attributes.
void TVfsSecBlackBoxSFTPConnection::SetUnixOwner(const std::string& Name, std::uint32_t Owner, std::uint32_t Group)
{
  if (Owner == VFS_UNKNOWN_ID && Group == VFS_UNKNOWN_ID) return;
  const std::string path = FullPath(Name);
  TSftpAttributes attrs;
  if (Version() < 4) {
    // A synthetic id has no numeric meaning on the server, so it is refused here and not sent as a
    // real owner.
    if (IsSyntheticId(Owner) || IsSyntheticId(Group))
      throw ESftpStatusError(SftpStatusFailure, VtLoadResString(SSftpChownNumeric));
    // Both ids go together: the one left unchanged is the file's own.
    if (Owner == VFS_UNKNOWN_ID || Group == VFS_UNKNOWN_ID) {
      const TSftpAttributes now = Sftp().Stat(path, false);
      if (!now.HasIds) throw ESftpStatusError(SftpStatusFailure, VtLoadResString(SSftpChownNumeric));
      // For a file owned by 0:100, Owner 1000 with an unknown Group sends 1000:100.
      if (Owner == VFS_UNKNOWN_ID) Owner = now.Uid;
      if (Group == VFS_UNKNOWN_ID) Group = now.Gid;
    }
    attrs.HasIds = true;
    attrs.Uid = Owner;
    attrs.Gid = Group;
  } else {
    attrs.HasNames = true;
    if (Owner == VFS_UNKNOWN_ID || Group == VFS_UNKNOWN_ID) {
      // Owner and group names travel together as well, so the current ones are read first and only
      // the requested one is replaced below.
      const TSftpAttributes now = Sftp().Stat(path, false);
      attrs.Owner = now.Owner;
      attrs.Group = now.Group;
    }
    if (Owner != VFS_UNKNOWN_ID) attrs.Owner = UnixOwnerToStr(Owner);
    if (Group != VFS_UNKNOWN_ID) attrs.Group = UnixGroupToStr(Group);
  }
  Sftp().SetStat(path, attrs);
}

// ---------------------------------------------------------------------------
// Transfers

void TVfsSecBlackBoxSFTPConnection::StartTransfer(TVfsFtpTransferMode AMode)
{
  BeginTransfer(AMode);
  // Cleared before FInTransfer is raised: in the other order an abort arriving between the two
  // lines would be wiped out.
  FAbortRequested = false;
  FInTransfer = true;
}

void TVfsSecBlackBoxSFTPConnection::StopTransfer()
{
  FInTransfer = false;
  FAbortRequested = false;
  EndTransfer();
}

// Returns true when the wait was cut short. Slices of at most 50 ms keep an abort from waiting for
// the full time: 120 ms is waited as 50, 50 and 20.
bool TVfsSecBlackBoxSFTPConnection::ThrottleWait(std::int64_t Milliseconds)
{
  for (std::int64_t left = Milliseconds; left > 0; left -= 50) {
    if (FAbortRequested) return true;
    if (TVfsSecBlackBoxSSHConnection::ThrottleWait(std::min<std::int64_t>(left, 50))) return true;
  }
  return FAbortRequested;
}

void TVfsSecBlackBoxSFTPConnection::TransferProgress(std::int64_t Bytes)
{
  UpdateProgress(Bytes);
  // Throwing from the progress callback is what ends a running Download or Upload after an abort;
  // the callers' guards then close the handle and keep the connection usable.
  if (FAbortRequested) throw EJobCancelled();
}

void TVfsSecBlackBoxSFTPConnection::GetFile(const std::string& RemoteName, const std::string& LocalName, bool Resume)
{
  TVfsSftpClient& sftp = Sftp();
  const bool fake = UseFakeAsciiMode();
  // From version 4 on the server converts text itself when the file is opened with sofText; the
  // fake mode converts on this side.
  const bool serverText = FAsciiMode && Version() >= 4;
  // Converted text has no byte offsets to go on from.
  const bool resume = Resume && !fake && !serverText && VtFileExists(LocalName);
  const std::string handle = sftp.Open(FullPath(RemoteName), sofRead | (serverText ? sofText : 0u));
  auto close = VtOnScopeFail([&] {
    if (FClient && Connected()) try {
        FClient->Close(handle);
      } catch (const Exception&) {
      }
  });
  // Created only after the remote file has opened, because fmCreate empties an existing local file
  // and a refused remote open should not cost it.
  TVtFileStream file(LocalName, resume ? fmOpenReadWrite | fmShareDenyWrite : fmCreate);
  std::int64_t base = resume ? file.Seek(0, soEnd) : 0;
  // A local part longer than the server's file is no part of it.
  if (base > 0 && base > GetFileSize(RemoteName)) {
    file.SetSize(0);
    base = file.Seek(0, soBeginning);
  }
  StartTransfer(tmDownload);
  // Declared last and so destroyed first: the transfer state ends before the local file closes and
  // before a failure closes the handle.
  const auto stop = VtOnScopeExit([this] { StopTransfer(); });
  // Text from the server and servers that know no pipelining: one block
  // after the other.
  const std::uint32_t pipeline = serverText || IsTandemNonStop() ? 1 : FDownloadPipeline;
  // Captures base by value, so it must stay below the corrections above. Moved counts from the
  // starting offset, and adding base reports the position in the whole file.
  const auto progress = [this, base](std::int64_t Moved) { TransferProgress(base + Moved); };
  if (fake) {
    TDosToUnixStream converted(file);
    sftp.Download(
        handle, 0, FDownloadBlock, pipeline,
        [&converted](const char* Data, std::size_t Size) { converted.WriteBuffer(Data, static_cast<std::int64_t>(Size)); },
        progress);
    // Hands over whatever the converter still holds, without which the end of the file could be
    // missing.
    converted.Flush();
  } else {
    sftp.Download(
        handle, static_cast<std::uint64_t>(base), FDownloadBlock, pipeline,
        [&file](const char* Data, std::size_t Size) { file.WriteBuffer(Data, static_cast<std::int64_t>(Size)); },
        progress);
  }
  // The normal close stands outside the guard so that an error the server reports here reaches the
  // caller.
  sftp.Close(handle);
}

void TVfsSecBlackBoxSFTPConnection::PutFile(const std::string& LocalName, const std::string& RemoteName,
                                            std::int64_t StartPos, TVfsFtpPutFileAttrs /*Attrs*/,
                                            std::uint16_t /*Mode*/, TDateTime /*Time*/)
{
  TVfsSftpClient& sftp = Sftp();
  const bool fake = UseFakeAsciiMode();
  const bool serverText = FAsciiMode && Version() >= 4;
  const std::string path = FullPath(RemoteName);
  // Opened before the remote file, so a missing or locked local file cannot lead to an emptied
  // remote one.
  TVtFileStream file(LocalName, fmOpenRead | fmShareDenyNone);
  const std::uint32_t pipeline = serverText ? 1 : FUploadPipeline;
  std::int64_t start = 0;
  if (StartPos > 0 && !fake && !serverText) {
    // With several writes under way, an interrupted upload may have gaps before its end. The
    // restart point is therefore worked out from block size and pipeline and not taken straight
    // from StartPos.
    start = SftpResumePoint(StartPos, FUploadBlock, pipeline);
    // The server's file must reach the restart point, else it starts again.
    if (start > 0 && GetFileSize(RemoteName) < start) start = 0;
    // The local file may have become shorter than the part already sent; then everything is sent
    // again.
    if (start > file.GetSize()) start = 0;
  }
  const std::string handle =
      sftp.Open(path, sofWrite | sofCreate | (start > 0 ? 0u : sofTruncate) | (serverText ? sofText : 0u));
  auto close = VtOnScopeFail([&] {
    if (FClient && Connected()) try {
        FClient->Close(handle);
      } catch (const Exception&) {
      }
  });
  StartTransfer(tmUpload);
  const auto stop = VtOnScopeExit([this] { StopTransfer(); });
  const auto progress = [this, start](std::int64_t Moved) { TransferProgress(start + Moved); };
  if (fake) {
    TUnixToDosStream converted(file);
    converted.Seek(0, soBeginning);
    sftp.Upload(
        handle, 0, FUploadBlock, pipeline,
        [&converted](char* Data, std::size_t Size) {
          return static_cast<std::size_t>(converted.Read(Data, static_cast<std::int64_t>(Size)));
        },
        progress);
  } else {
    // The local position must equal the offset given to Upload, or the remaining bytes would land
    // in the wrong place.
    file.Seek(start, soBeginning);
    sftp.Upload(
        handle, static_cast<std::uint64_t>(start), FUploadBlock, pipeline,
        [&file](char* Data, std::size_t Size) {
          return static_cast<std::size_t>(file.Read(Data, static_cast<std::int64_t>(Size)));
        },
        progress);
  }
  sftp.Close(handle);
}
