// Feeds arbitrary bytes to the snapshot reader: it must answer false, read
// to the end, or raise EReadError, and every item it hands out must be a
// path of valid components no deeper than the reader's limit.

#include "VfsSnapshotFormat.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  TVtFixedMemoryStream in(Data, static_cast<std::int64_t>(Size));
  const std::unique_ptr<IDvssReader> reader = CreateDvssBinaryReader();
  if (!reader->BeginRead(in)) return 0;
  try {
    TDvssReaderItem item;
    for (int count = 0; reader->ReadNext(item); ++count) {
      int depth = 0;
      std::string component;
      for (std::size_t i = 0; i <= item.Name.size(); ++i) {
        if (i < item.Name.size() && item.Name[i] != '/') {
          if (item.Name[i] == '\0') std::abort();
          component += item.Name[i];
          continue;
        }
        if (component.empty() || component == "." || component == "..") std::abort();
        component.clear();
        ++depth;
      }
      if (depth > DvssMaxDepth) std::abort();
      if (item.EntryType != etDir && item.EntryType != etFile && item.EntryType != etLink) std::abort();
      if (item.EntryType != etDir && item.Size < -1) std::abort();
    }
  } catch (const EReadError&) {
  }
  reader->EndRead();
  return 0;
}
