// Feeds arbitrary text to the DDIFF listing reader: it answers items or
// raises one of its errors, and every item it answers has a name that is one
// path component and one of the three kinds.

#include "VfsClearCase.h"
#include "VfsManagerImpl.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  std::vector<TVfsDDiffItem> items;
  try {
    items = VfsParseDDiffListing(std::string_view(reinterpret_cast<const char*>(Data), Size));
  } catch (const Exception&) {
    return 0;
  }
  for (const TVfsDDiffItem& item : items) {
    if (!VfsIsValidEntryName(item.Name) || (item.Type != etFile && item.Type != etDir && item.Type != etLink) ||
        item.Name.size() > Size || item.LinkPath.size() > Size || item.Owner.size() > Size) {
      std::fprintf(stderr, "an item the listing cannot hold\n");
      std::abort();
    }
  }
  return 0;
}
