// Feeds arbitrary bytes to the sync memory reader as a memory file. A file
// that reads is written back and read again: the second writing must give
// the first one's bytes (the first reading may drop what the format keeps
// only once: repeated names, times finer than the stored resolution).

#include "VfsEntryImpl.h"
#include "VfsSyncMemory.h"
#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class TSyncMemoryFuzzRoot {
public:
  TSyncMemoryFuzzRoot()
  {
    auto resource = std::make_unique<TVfsSyncMemoryResource>("sync:{5A1E0000-0000-4000-8000-00000000F022}:left");
    FResource = resource.get();
    FRoot = TVfsEntry::CreateRoot(std::move(resource), "sync:{5A1E0000-0000-4000-8000-00000000F022}");
  }
  ~TSyncMemoryFuzzRoot()
  {
    FResource->Finalize();
    FRoot->DestroyRoot();
  }
  TSyncMemoryFuzzRoot(const TSyncMemoryFuzzRoot&) = delete;
  TSyncMemoryFuzzRoot& operator=(const TSyncMemoryFuzzRoot&) = delete;

  // False when the reader refused the bytes.
  bool Load(const void* AData, std::size_t ASize)
  {
    TVtFixedMemoryStream stream(AData, static_cast<std::int64_t>(ASize));
    try {
      FResource->LoadMemory(FRoot.get(), stream);
    } catch (const Exception&) {
      return false;
    }
    return true;
  }
  std::string Write()
  {
    TMemoryStream stream;
    FResource->WriteMemory(FRoot.get(), stream);
    return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
  }

private:
  TVfsSyncMemoryResource* FResource;
  TVfsRef<TVfsEntry> FRoot;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  std::string first;
  {
    TSyncMemoryFuzzRoot root;
    if (!root.Load(Data, Size)) return 0;
    first = root.Write();
  }
  TSyncMemoryFuzzRoot again;
  if (!again.Load(first.data(), first.size())) {
    std::fprintf(stderr, "the written memory does not read\n");
    std::abort();
  }
  if (again.Write() != first) {
    std::fprintf(stderr, "the memory read back writes other bytes\n");
    std::abort();
  }
  return 0;
}
