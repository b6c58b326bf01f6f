// VtHTTPDownload against curl: 1 GiB over HTTP from a local server into
// /dev/null. The server runs as a thread of the driver for all rounds (the
// driver starts it when it prepares the folder and leaves its port there); it
// answers every request with the same 1 GiB from a buffer in memory, so both
// sides read the same bytes at the same cost to the server. Each side runs in
// a fresh process, timed whole; both report the bytes they received.
#include "BenchHTTPServer.h"
#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtHTTPClient.h"

#include <string>
#include <vector>

namespace {

constexpr std::int64_t BodySize = std::int64_t{1} << 30;

void StartServer(const std::string& Folder)
{
  BenchStartHTTPServer(Folder, BodySize);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string url = BenchHTTPServerURL(Folder, "/data");
  TBenchCase download{"VtHTTPDownload/curl -s -o /dev/null",
                      {.Run = [=](TBenchTimer&) {
                        TVtFileStream sink("/dev/null", fmOpenWrite);
                        std::int64_t received = 0;
                        VtHTTPDownload(url, &sink, [&](std::int64_t Completed, std::int64_t) { received = Completed; });
                        return std::to_string(received);
                      }},
                      {.Command = {"curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url}},
                      false};
  return {download};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, StartServer, Cases);
}
