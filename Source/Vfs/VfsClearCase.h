// A DDIFF listing file, which a version-control tool hands over instead of a
// folder, shown as a read-only folder: an archive-style resource on the
// listing's file entry whose single folder is the listing itself. The items
// exist only as names with their kind, link target, time and owner; nothing
// below them can be listed or read.
//
// Format: a first line beginning with "DDIFF_Format:", a second line that is
// not read, then one item a line as five tokens, each a decimal length, ":"
// and exactly that many bytes, followed by any tabs and spaces: name, kind
// (0 file, 1 folder, 2 symbolic link), link target, modification time in
// seconds since 1970 UTC (0 or no number: unknown) and owner (a user name
// or number). The file is untrusted: a token running past its line, a
// negative length or an unknown kind fails the listing with "Unsupported
// DDIFF format", a length or kind that is no number with the number
// parser's error, and names pass the entry name check.
//
// The text is parsed in full (VfsParseDDiffListing, the fuzz target's entry
// point) before the tree is touched; items count against the archive caps'
// item count and name length. No archive mask claims such files: whoever opens
// one gives the resource to the listing's file entry.
#pragma once

#include "VfsArchive.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TVfsDDiffItem {
  std::string Name;
  TVfsEntryType Type = etFile;
  std::string LinkPath;
  std::int64_t UnixTime = 0;  // 0: unknown
  std::string Owner;
};

// The items of the listing AText; raises as described above.
std::vector<TVfsDDiffItem> VfsParseDDiffListing(std::string_view AText);

class TVfsClearCaseDDiffResource : public TVfsArchiveResource {
public:
  using TVfsArchiveResource::TVfsArchiveResource;
  // Closes the connections while this class's methods are still there.
  ~TVfsClearCaseDDiffResource() override;

  static constexpr TVfsResourceOperations DeclaredOperations{};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override { return {vrfReadOnly, vrfRecursiveRefresh, vrfUnixAttrs}; }
  // Lists the listing file's own entry; any other folder raises
  // EResourceError "Folder contents are not available".
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
};

static_assert(VfsOverriddenOperations<TVfsClearCaseDDiffResource>() ==
              TVfsClearCaseDDiffResource::DeclaredOperations);

inline constexpr TVtResourceString SVfsDDiffUnsupported{"vfsclearcase.sunsupported", "Unsupported DDIFF format"};
inline constexpr TVtResourceString SVfsDDiffNotAvailable{"vfsclearcase.snotavailable",
                                                         "Folder contents are not available"};
