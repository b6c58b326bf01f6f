// Downloading a URL into the content cache through the HTTP store against
// curl: 1 GiB over HTTP from a local server (a thread of the driver for all
// rounds, BenchHTTPServer.h) into a file. Our side resolves the URL (a HEAD
// request) and reads it through the cache into one of the cache's files,
// which it then links into the folder; curl writes its file there with
// `curl -s -o FILE`. Each side runs in a fresh process, timed whole; their
// files are compared by size and CRC-32 after each run, outside the timing.
#include "BenchHTTPServer.h"
#include "BenchSupport.h"
#include "DvJobs.h"
#include "VfsFileCache.h"
#include "VfsHttp.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t BodySize = std::int64_t{1} << 30;

void StartServer(const std::string& Folder)
{
  BenchStartHTTPServer(Folder, BodySize);
}

// "N bytes, CRC-32 X" of a file.
std::string FileSummary(const std::string& FileName)
{
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot read " + FileName);
  std::vector<unsigned char> buffer(1 << 20);
  std::int64_t size = 0;
  uLong crc = crc32(0, nullptr, 0);
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
    crc = crc32(crc, buffer.data(), static_cast<uInt>(n));
    size += n;
  }
  ::close(fd);
  char text[64];
  std::snprintf(text, sizeof text, "%lld bytes, CRC-32 %08lX", static_cast<long long>(size), crc);
  return text;
}

void RunAndWait(TJobContext& AContext)
{
  AContext.Run();
  if (!AContext.WaitFor()) throw std::runtime_error(AContext.ErrorMessage());
}

// Downloads URL into the cache and links the cache's file as Target.
std::string DownloadIntoCache(const std::string& URL, const std::string& Target)
{
  VfsRegisterHttpResource(*VfsManager());
  TJobContext context(nullptr);
  auto* resolve = context.MakeJob<TVfsGetEntryJob>(URL);
  resolve->Run();
  RunAndWait(context);
  const IVfsEntryExRef entry = resolve->Entry();
  if (!entry) throw std::runtime_error("cannot resolve " + URL);
  TVfsFileCache& cache = VfsManager()->FileCache();
  TVfsGetCachedFileJob* read = cache.GetReadFile(&context, entry.get());
  RunAndWait(context);
  const std::string file = read->TakeFileName();
  ::unlink(Target.c_str());
  const bool linked = ::link(file.c_str(), Target.c_str()) == 0;
  // Another file system: the summary is made here instead (at our cost).
  const std::string result = linked ? Target : FileSummary(file);
  cache.CacheReadComplete(entry.get());
  cache.InvalidateCache(entry.get());
  cache.FlushDeletes();
  return result;
}

// A printed file name becomes its summary; a summary stays.
std::string SummaryOf(const std::string& Printed)
{
  return Printed.starts_with("/") ? FileSummary(Printed) : Printed;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string url = BenchHTTPServerURL(Folder, "/data");
  const std::string ours = Folder + "/ours.out", peer = Folder + "/curl.out";
  TBenchCase download{"HTTP store into the cache/curl -s -o FILE",
                      {.Run = [=](TBenchTimer&) { return DownloadIntoCache(url, ours); }, .Result = SummaryOf},
                      {.Command = {"curl", "-s", "-o", peer, "-w", "%{filename_effective}", url}, .Result = SummaryOf},
                      false};
  return {download};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, StartServer, Cases);
}
