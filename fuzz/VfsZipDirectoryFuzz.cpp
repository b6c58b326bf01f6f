// Feeds arbitrary bytes, as a file, to the two readers of a zip file's
// central directory: the listing's (VfsZipReadCentralDirectory) and the
// writer's (VfsZipFactsOf). Each must answer without reading outside the
// file, and what the listing accepts must describe items that lie inside it.

#include "VfsArchiveWrite.h"
#include "VfsArchiveZip.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  static const int fd = memfd_create("zip_directory_fuzz", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, Data, Size, 0) != static_cast<ssize_t>(Size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  std::vector<TVfsZipCdItem> items;
  if (VfsZipReadCentralDirectory(path, items)) {
    std::int64_t last = -1;
    for (const TVfsZipCdItem& item : items) {
      if (item.Offset <= last || item.Offset >= static_cast<std::int64_t>(Size)) std::abort();
      if (item.Size < 0 || item.Packed < 0) std::abort();
      last = item.Offset;
    }
    if (VfsZipFactsOfDirectory(items).Entries != static_cast<std::int64_t>(items.size())) std::abort();
  }
  const TVfsZipFacts facts = VfsZipFactsOf(path);
  if (facts.Entries < -1) std::abort();
  return 0;
}
