// WebDAV folders through the resource against rclone and curl, on apache2's
// mod_dav on 127.0.0.1 (its own configuration, started by the driver and
// stopped with it; anonymous, depth infinity allowed): listing a folder of
// 10,000 files and a tree of 100 folders of 100 files (the profile's
// Recursive, one depth-infinity request) against "rclone lsl" with a WebDAV
// remote from environment variables; GET of a 1 GiB file (to nowhere)
// against "curl -s -o /dev/null"; PUT of 256 MiB against "curl -T". Each
// process is timed whole. Listings report "size unix-time path" lines, sorted;
// a download its byte count; an upload the size and CRC-32 of the file on
// apache's disk.
#include "BenchSupport.h"
#include "DvAdminPolicies.h"
#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsWebDAV.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The flat folder and the tree (100 times 100) both hold 10,000 files, so the two listing cases
// yield the same number of lines and differ only in folder depth.
constexpr int FlatCount = 10000;
constexpr int TreeFolders = 100;
constexpr int TreeFiles = 100;
constexpr std::int64_t GetSize = std::int64_t{1} << 30;
constexpr std::int64_t PutSize = std::int64_t{256} << 20;

// Returns what the command printed on standard output, or an empty string if it could not be
// started. The exit status is not passed on, so a caller can judge the command only by its output.
std::string Shell(const std::string& Command)
{
  std::string out;
  FILE* p = popen(Command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Binding with sin_port left at 0 makes the kernel pick an unused port, and getsockname reads that
// choice back. The socket is closed before returning so that apache can bind the port itself.
// Nothing reserves it in between, and Prepare asks for a new one on each attempt.
std::uint16_t FreePort()
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(a.sin_port);
}

// Tells whether something accepts TCP connections on the loopback port. No HTTP request is sent,
// so true means that a listener is up, not that WebDAV works.
bool Answers(std::uint16_t Port)
{
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(Port);
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// apache's folder: outside the driver's private folder, which apache's user
// cannot enter when the benchmark runs as root. Stopped and removed when the
// driver ends (and stopped by the kernel if the driver dies).
struct TApache {
  std::string Dir;
  pid_t Pid = -1;
  ~TApache()
  {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      // Apache keeps its log, pid file and lock database below Dir, so its end is awaited before
      // the folder is removed.
      BenchWait(Pid);
    }
    if (!Dir.empty()) {
      // The overload with an error code reports a failed removal through it instead of throwing a
      // filesystem error out of the destructor.
      std::error_code error;
      std::filesystem::remove_all(Dir, error);
    }
  }
};
// Prepare fills this in. In a process where Prepare has not run, Pid stays -1 and Dir empty, and
// the destructor does nothing.
TApache Apache;

// Reads the address Prepare left in the folder. It ends in "/dav/", so callers append relative
// paths such as "flat/" without a leading slash.
std::string UrlOf(const std::string& Folder)
{
  std::string url = ReadWholeFile(Folder + "/dav.url");
  while (!url.empty() && url.back() == '\n') url.pop_back();
  return url;
}

std::string DiskOf(const std::string& Folder)
{
  std::string disk = ReadWholeFile(Folder + "/dav.disk");
  while (!disk.empty() && disk.back() == '\n') disk.pop_back();
  return disk;
}

// Builds the served files, writes apache's configuration and starts it, trying up to five ports.
// The results reach Cases through two small files in Folder: dav.disk, the served folder's path on
// disk, and dav.url, written only once apache accepts connections.
void Prepare(const std::string& Folder)
{
  std::string name = "/tmp/dv-davbench-XXXXXX";
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make apache's folder");
  // Recorded right after the folder exists, so that the destructor can remove it whichever later
  // step fails with an exception that the driver handles. The chmod that follows is needed because
  // mkdtemp makes the folder with mode 0700, which would keep apache's user out.
  Apache.Dir = name;
  ::chmod(name.c_str(), 0755);
  const std::string disk = name + "/www/dav";
  VtForceDirs(disk + "/flat");
  // Sizes cycle from 0 to 96 bytes: file-97 is empty and file-100 has 3 bytes. The varied sizes
  // let the comparison notice an entry paired with the wrong size. The tree below does the same
  // with a cycle of 89.
  for (int i = 0; i < FlatCount; ++i) WriteWholeFile(disk + "/flat/file-" + std::to_string(i) + ".txt", std::string(i % 97, 'f'));
  for (int d = 0; d < TreeFolders; ++d) {
    const std::string folder = disk + "/tree/folder-" + std::to_string(d);
    VtForceDirs(folder);
    for (int i = 0; i < TreeFiles; ++i) WriteWholeFile(folder + "/file-" + std::to_string(i) + ".txt", std::string(i % 89, 't'));
  }
  // Appends 65,536 pseudo-random bytes per call. The state is static, so the upload file continues
  // the sequence where big.bin stopped, while a new process starts from the same seed and gets the
  // same data. The top byte of x is used because the low bits of such a generator repeat after
  // short periods.
  const auto random = [](std::string& Data) {
    static std::uint32_t x = 12345;
    for (int i = 0; i < 1 << 16; ++i) {
      x = x * 1103515245u + 12345u;
      Data.push_back(static_cast<char>(x >> 24));
    }
  };
  VtForceDirs(disk + "/files");
  VtForceDirs(disk + "/up");
  VtForceDirs(name + "/www/lock");
  WriteGeneratedFile(disk + "/files/big.bin", GetSize, random);
  WriteGeneratedFile(Folder + "/upload.bin", PutSize, random);
  if (geteuid() == 0) Shell("chown -R nobody:nogroup '" + name + "/www'");
  // The capital X adds search permission to folders without making the plain data files
  // executable.
  Shell("chmod -R a+rX '" + name + "/www'");
  WriteWholeFile(Folder + "/dav.disk", disk);

  const std::string m = "/usr/lib/apache2/modules/";
  std::string conf;
  for (const char* mod : {"mpm_event", "authz_core", "dav", "dav_fs"})
    conf += std::string("LoadModule ") + mod + "_module " + m + "mod_" + mod + ".so\n";
  // DocumentRoot is the www folder and the served files are in www/dav, hence the "/dav/" in the
  // URL. The pid file, log, mutexes and lock database are all kept in the private folder, away
  // from a system-wide apache. A value of 0 lifts the limits on requests per connection and on
  // body size, so the large upload is not refused for its length.
  conf += "ServerName 127.0.0.1\nPidFile " + name + "/httpd.pid\nErrorLog " + name + "/error.log\nDefaultRuntimeDir " +
          name + "\nMutex file:" + name + " default\nDavLockDB " + name + "/www/lock/DavLock\nDocumentRoot " + name +
          "/www\nKeepAlive On\nMaxKeepAliveRequests 0\nLimitRequestBody 0\n";
  if (geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
  conf += "<Directory " + disk + ">\n  Dav On\n  DavDepthInfinity On\n  Require all granted\n</Directory>\n";
  // Each attempt gets its own port and configuration file, with the Listen line put before the
  // shared text.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint16_t port = FreePort();
    const std::string file = name + "/httpd-" + std::to_string(attempt) + ".conf";
    WriteWholeFile(file, "Listen 127.0.0.1:" + std::to_string(port) + "\n" + conf);
    // setpriv replaces itself with apache, and -DFOREGROUND keeps apache from detaching, so Pid is
    // the server's own process and can be signalled and waited for.
    Apache.Pid = BenchSpawn({"setpriv", "--pdeathsig", "TERM", "--", "/usr/sbin/apache2", "-f", file, "-DFOREGROUND"},
                            {}, -1);
    if (Apache.Pid < 0) throw std::runtime_error("cannot start apache2");
    // Polls every 50 ms, about 10 seconds in all, and gives up early if apache has already exited,
    // for example because the port was taken.
    for (int i = 0; i < 200; ++i) {
      if (Answers(port)) {
        WriteWholeFile(Folder + "/dav.url", "http://127.0.0.1:" + std::to_string(port) + "/dav/");
        return;
      }
      if (::waitpid(Apache.Pid, nullptr, WNOHANG) == Apache.Pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(Apache.Pid, SIGTERM);
    BenchWait(Apache.Pid);
    // Back to "not running", so that the destructor does not signal a process already dealt with
    // if all attempts fail.
    Apache.Pid = -1;
  }
  throw std::runtime_error("apache2 with mod_dav did not start (scripts/install-deps): " +
                           Shell("cat '" + name + "/error.log'"));
}

// "size unix-time path" of every file of a listing, sorted.
std::string Lines(const std::map<std::string, std::pair<std::int64_t, std::int64_t>>& Files)
{
  std::string out;
  for (const auto& [path, f] : Files) out += std::to_string(f.first) + " " + std::to_string(f.second) + " " + path + "\n";
  return out;
}

// Walks entries that are already loaded, so Listing must have run its load job first. Folders add
// no line of their own but extend the prefix: "file-7.txt" in "folder-3" is stored as
// "folder-3/file-7.txt", the form rclone prints.
void Collect(IVfsEntryEx* AFolder, const std::string& APrefix,
             std::map<std::string, std::pair<std::int64_t, std::int64_t>>& AFiles)
{
  const IVfsEnumEntriesExRef e = AFolder->EnumChildren(false);
  IVfsEntryExRef child;
  while (e->Next(child)) {
    if (child->IsDir()) {
      Collect(child.get(), APrefix + child->Name() + "/", AFiles);
      continue;
    }
    // The entry's time is local, so it is turned into UTC before becoming Unix seconds; otherwise
    // it would differ from rclone's by the zone's offset.
    AFiles[APrefix + child->Name()] = {
        child->Size(), VtTimeToUnixTime(VtLocalTimeToUTC(DateTimeToVtTime(child->LastModified())))};
  }
}

// rclone lsl's "size YYYY-MM-DD HH:MM:SS.nnnnnnnnn path" lines (in UTC) as ours.
std::string RcloneLines(const std::string& Printed)
{
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> files;
  std::istringstream in(Printed);
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::int64_t size = 0;
    std::string date, time, path;
    // Lines without the three leading fields are skipped. The rest of the line is then read as a
    // whole, so a path may contain spaces.
    if (!(fields >> size >> date >> time)) continue;
    std::getline(fields >> std::ws, path);
    std::tm tm{};
    // The last %d stops at the decimal point, which drops the fraction and leaves whole seconds,
    // as on our side.
    if (std::sscanf((date + " " + time).c_str(), "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                    &tm.tm_min, &tm.tm_sec) != 6)
      continue;
    // std::tm counts years from 1900 and months from 0, so the year 2000 becomes 100 and month 05
    // becomes 4. timegm then reads the fields as UTC, which holds because rclone is run with
    // TZ=UTC.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    files[path] = {size, static_cast<std::int64_t>(timegm(&tm))};
  }
  return Lines(files);
}

// A stream that keeps nothing and counts what it was given.
class TCountingSink final : public TStream {
public:
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  // The size is the furthest position written, not the sum of all writes: 100 bytes, a seek back
  // to 40 and 20 more leave the position at 60 and the size at 100.
  std::int64_t Write(const void*, std::int64_t Count) override
  {
    FPosition += Count;
    FSize = std::max(FSize, FPosition);
    return Count;
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override
  {
    FPosition = Origin == TSeekOrigin::soBeginning ? Offset : Origin == TSeekOrigin::soCurrent ? FPosition + Offset
                                                                                                 : FSize + Offset;
    return FPosition;
  }
  void SetSize(std::int64_t NewSize) override { FSize = NewSize; }
  std::int64_t GetSize() override { return FSize; }

private:
  std::int64_t FPosition = 0, FSize = 0;
};

// Reads an entry through the resource's GetStream into a counting sink.
class TReadToSinkJob final : public TVfsJob {
public:
  // AEntry must really be an IVfsEntryEx, since the cast is not checked.
  TReadToSinkJob(TJobContext* AContext, IVfsEntry* AEntry)
      : TVfsJob(AContext, AEntry->HostResource()), FEntry(static_cast<IVfsEntryEx*>(AEntry))
  {
  }
  // Set once GetStream has returned, so it is meaningful only after the job has succeeded.
  // RunJob's AAfter is the place to read it.
  std::int64_t Received = 0;

protected:
  void Execute(TJobConnection* AConnection) override
  {
    TCountingSink sink;
    GetResource()->GetStream(AConnection, this, FEntry.get(), &sink);
    Received = sink.GetSize();
  }

private:
  IVfsEntryExRef FEntry;
};

// Sets up a profile manager, a WebDAV profile for the given path and a root entry, then hands the
// root to Work. Path needs its trailing slash, as in "files/". The root is destroyed when Work
// returns or throws, so Work must finish its jobs and return plain text rather than entries.
template <class TWork>
std::string WithRoot(const std::string& Folder, const std::string& Path, bool Recursive, const TWork& Work)
{
  TDvAdminPolicies policies(Folder + "/no-policies");
  ProfileManager = std::make_unique<TProfileManager>();
  ProfileManager->SetPolicies(&policies);
  auto profile = std::make_unique<TWebDAVProfile>();
  profile->Policies = &policies;
  profile->New();
  profile->BaseURL = UrlOf(Folder) + Path;
  profile->SetRecursive(Recursive);
  auto root = TVfsEntry::CreateRoot(std::make_unique<TVfsWebDAVResource>(std::move(profile)), "profile:Bench");
  std::string result;
  try {
    result = Work(root.get());
  } catch (...) {
    root->DestroyRoot();
    throw;
  }
  root->DestroyRoot();
  return result;
}

// Runs the job AMake makes; AAfter reads it before its context goes.
template <class TJobMaker>
void RunJob(const TJobMaker& AMake, const std::function<void(TJob*)>& AAfter = {})
{
  TJobContext context(nullptr);
  TJob* job = AMake(&context);
  context.Run();
  // Both the context and the job itself must have succeeded. The error text is taken while the
  // context is still alive.
  if (!context.WaitFor() || job->Status() != jsSuccess) throw std::runtime_error(job->ErrorMessage());
  if (AAfter) AAfter(job);
}

// Loads the folder, or with Recursive the whole tree, in one job, then formats what was loaded.
// The flag goes to both the profile and the job.
std::string Listing(const std::string& Folder, const std::string& Path, bool Recursive)
{
  return WithRoot(Folder, Path, Recursive, [&](TVfsEntry* ARoot) {
    RunJob([&](TJobContext* C) { return C->MakeJob<TVfsLoadDirJob>(ARoot, Recursive); });
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> files;
    Collect(ARoot, {}, files);
    return Lines(files);
  });
}

// Gives, for the uploaded file, "268435456 bytes, CRC-32 " and eight hex digits. The whole file is
// held in memory, and its length must fit zlib's 32-bit count, as 256 MiB does.
std::string FileSummary(const std::string& FileName)
{
  const std::string data = ReadWholeFile(FileName);
  const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  char text[64];
  std::snprintf(text, sizeof text, "%zu bytes, CRC-32 %08lX", data.size(), crc);
  return text;
}

// Empty when the listings agree, else their first lines that differ.
std::string SameLines(const std::string& AOurs, const std::string& APeer)
{
  std::istringstream ours(AOurs), peer(APeer);
  std::string a, b;
  for (int line = 1;; ++line) {
    const bool moreOurs = static_cast<bool>(std::getline(ours, a)), morePeer = static_cast<bool>(std::getline(peer, b));
    if (!moreOurs && !morePeer) return {};
    if (!moreOurs || !morePeer || a != b)
      return "line " + std::to_string(line) + ": ours \"" + (moreOurs ? a : "(end)") + "\", peer \"" +
             (morePeer ? b : "(end)") + "\"";
  }
}

// Needs dav.url and dav.disk, so Prepare must have completed on the same folder.
std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string url = UrlOf(Folder);
  const std::string disk = DiskOf(Folder);
  // The RCLONE_CONFIG_BENCH_ variables define the remote called "bench:", and RCLONE_CONFIG points
  // to a file in the benchmark's folder so that the user's own configuration has no influence.
  const std::vector<std::string> rclone = {"RCLONE_CONFIG=" + Folder + "/no-rclone.conf", "RCLONE_CONFIG_BENCH_TYPE=webdav",
                                           "RCLONE_CONFIG_BENCH_URL=" + url, "RCLONE_CONFIG_BENCH_VENDOR=other", "TZ=UTC"};
  // The inner lambda copies Folder, Path and Recursive, because the cases are run after this
  // function has returned.
  const auto list = [&](const std::string& Name, const std::string& Path, bool Recursive) {
    return TBenchCase{Name,
                      {.Run = [=](TBenchTimer&) { return Listing(Folder, Path + "/", Recursive); }},
                      {.Command = {"rclone", "lsl", "-q", "bench:" + Path}, .Env = rclone, .Result = RcloneLines},
                      false,
                      SameLines};
  };
  // Separate targets, so neither side's upload replaces the file the other is judged by.
  const std::string oursUp = disk + "/up/ours.bin", peerUp = disk + "/up/curl.bin";
  return {list("PROPFIND of 10,000 files/rclone lsl", "flat", false),
          list("PROPFIND of 100x100 files, Recursive/rclone lsl", "tree", true),
          TBenchCase{"GET of 1 GiB/curl -o /dev/null",
                     {.Run = [=](TBenchTimer&) {
                       return WithRoot(Folder, "files/", false, [](TVfsEntry* ARoot) {
                         // The file's entry is made directly under the root, and no listing job is
                         // run for the folder first.
                         IVfsEntryExRef file = ARoot->GetChild("big.bin", etFile, true);
                         file->EndUpdate();
                         std::int64_t received = -1;
                         RunJob([&](TJobContext* C) { return C->MakeJob<TReadToSinkJob>(file.get()); },
                                [&](TJob* AJob) { received = static_cast<TReadToSinkJob*>(AJob)->Received; });
                         // Printed as a bare number, the same form as curl's %{size_download}, so
                         // the two can be compared as text: 1073741824 for a complete download.
                         return std::to_string(received);
                       });
                     }},
                     {.Command = {"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url + "files/big.bin"}},
                     false},
          TBenchCase{"PUT of 256 MiB/curl -T",
                     {.Run = [=](TBenchTimer&) {
                        return WithRoot(Folder, "up/", false, [&](TVfsEntry* ARoot) {
                          RunJob([&](TJobContext* C) {
                            return C->MakeJob<TVfsPutFileJob>(Folder + "/upload.bin", ARoot, "ours.bin", nullptr);
                          });
                          // The job's output says nothing about the upload, so Result ignores it
                          // and summarises the file that arrived on apache's disk.
                          return std::string();
                        });
                      },
                      .Result = [=](const std::string&) { return FileSummary(oursUp); }},
                     {.Command = {"curl", "-s", "-T", Folder + "/upload.bin", url + "up/curl.bin"},
                      .Result = [=](const std::string&) { return FileSummary(peerUp); }},
                     false}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
