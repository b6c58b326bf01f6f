// Quick compare "binary" of two local 1 GiB files against cmp, from the page
// cache: two identical files (our side also computes the CRC-32 while
// reading) and two that differ only in their last byte, so both sides read
// everything. Each side runs in a fresh process (no sums cached on entries),
// timed in process; results compared: cmp's exit status (0 same, 1
// different) against ours mapped the same way.
#include "BenchSupport.h"
#include "DvFileSessionHelpers.h"
#include "DvQuickCompare.h"
#include "VtFileAPI.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t QcBenchSize = std::int64_t(1) << 30;

void QcBenchWrite(const std::string& FileName)
{
  std::uint32_t seed = 7;
  WriteGeneratedFile(FileName, QcBenchSize, [&seed](std::string& Data) {
    for (int i = 0; i < 1 << 20; i += 4) {
      seed = seed * 1664525u + 1013904223u;
      Data.append(reinterpret_cast<const char*>(&seed), 4);
    }
  });
}

void Prepare(const std::string& Folder)
{
  QcBenchWrite(Folder + "/a.bin");
  QcBenchWrite(Folder + "/b.bin");
  QcBenchWrite(Folder + "/c.bin");
  // c.bin differs from a.bin in its last byte only.
  const int fd = ::open((Folder + "/c.bin").c_str(), O_RDWR);
  char last = 0;
  const bool ok = fd >= 0 && ::pread(fd, &last, 1, QcBenchSize - 1) == 1 &&
                  (last = static_cast<char>(last ^ 0x5A), ::pwrite(fd, &last, 1, QcBenchSize - 1) == 1);
  if (fd >= 0) ::close(fd);
  if (!ok) throw std::runtime_error("cannot change the last byte of c.bin");
}

// Our status in cmp's terms.
std::string QcBenchOurs(const std::string& A, const std::string& B)
{
  switch (QuickCompareFiles(nullptr, A, B, qcBinary)) {
    case fcsBinaryNoMod: return "0";
    case fcsBinaryMod: return "1";
    default: return "unknown";
  }
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string a = Folder + "/a.bin", b = Folder + "/b.bin", c = Folder + "/c.bin";
  std::vector<TBenchCase> cases;
  for (const auto& [name, other] : {std::pair{std::string("same/cmp"), b}, std::pair{std::string("last-byte/cmp"), c}}) {
    cases.push_back({name,
                     {.Run = [a, other = other](TBenchTimer& Timer) {
                        Timer.Start();
                        return QcBenchOurs(a, other);
                      }},
                     {.Run = [a, other = other](TBenchTimer& Timer) {
                        Timer.Start();
                        return std::to_string(RunPeer({"cmp", "-s", a, other}));
                      }},
                     true});
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, Prepare, Cases);
}
