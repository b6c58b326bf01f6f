/*
 * Reads a listing file whole, parses it into items, then creates a child entry for each item
 * directly under the listing's own entry. Control runs from LoadDir through VfsParseDDiffListing
 * to DDiffToken, which walks a line by advancing a position that the caller holds. Parse errors
 * are raised before BeginLoad, so a malformed listing adds no children; an unusable time becomes 0
 * instead of failing.
 */
#include "VfsClearCase.h"

#include "VfsManagerImpl.h"
#include "VfsUnixAttrs.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtTime.h"

namespace {

constexpr std::string_view DDiffHeader = "DDIFF_Format:";
// Seconds from 1601-01-01 to 1970-01-01: times before that, or past the last
// file time, are no file times.
constexpr std::int64_t DDiffEpochOffset = 11644473600;

[[noreturn]] void DDiffUnsupported()
{
  throw EResourceError(VtLoadResString(SVfsDDiffUnsupported));
}

std::int32_t DDiffNumber(std::string_view AText)
{
  std::int32_t value;
  if (!TryStrToInt(AText, value)) throw EConvertError("'" + std::string(AText) + "' is not a valid integer value");
  return value;
}

// One token of ALine from APos on, which moves past it and the blanks after it.
std::string_view DDiffToken(std::string_view ALine, std::size_t& APos)
{
  const std::size_t colon = ALine.find(':', APos);
  // Without a colon the rest of the line is still read as a number first: "abc" raises
  // EConvertError, while "12" gets as far as the format error below.
  const std::string_view lengthText = ALine.substr(APos, colon == std::string_view::npos ? ALine.npos : colon - APos);
  const std::int32_t length = DDiffNumber(lengthText);
  // The missing colon is tested first because the subtraction needs a real position, and the sign
  // before the cast, which would turn -1 into a huge size. In "4:ab" two bytes follow the colon,
  // so 4 is refused.
  if (colon == std::string_view::npos || length < 0 || static_cast<std::size_t>(length) > ALine.size() - colon - 1)
    DDiffUnsupported();
  // The length alone ends a token, so a name may hold blanks and colons: "3:a b 1:0" gives "a b"
  // and leaves APos at 6.
  const std::string_view token = ALine.substr(colon + 1, static_cast<std::size_t>(length));
  APos = colon + 1 + static_cast<std::size_t>(length);
  while (APos < ALine.size() && (ALine[APos] == ' ' || ALine[APos] == '\t')) ++APos;
  return token;
}

std::int64_t DDiffTime(std::string_view AText)
{
  std::int64_t seconds;
  if (!TryStrToInt64(AText, seconds)) return 0;
  // Dividing by 10000000 turns file time units of 100 ns into seconds, which the offset then moves
  // to the 1970 epoch.
  if (seconds < -DDiffEpochOffset || seconds >= MaxFileTime / 10000000 - DDiffEpochOffset) return 0;
  return seconds;
}

}  // namespace

std::vector<TVfsDDiffItem> VfsParseDDiffListing(std::string_view AText)
{
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < AText.size();) {
    std::size_t end = AText.find('\n', start);
    if (end == std::string_view::npos) end = AText.size();
    std::string_view line = AText.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  if (lines.size() < 2 || !lines[0].starts_with(DDiffHeader)) DDiffUnsupported();

  std::vector<TVfsDDiffItem> items;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    std::size_t pos = 0;
    TVfsDDiffItem item;
    item.Name = DDiffToken(line, pos);
    const std::int32_t kind = DDiffNumber(DDiffToken(line, pos));
    // Checked before the mapping, whose last branch would take any other number for a link.
    if (kind < 0 || kind > 2) DDiffUnsupported();
    item.Type = kind == 0 ? etFile : kind == 1 ? etDir : etLink;
    item.LinkPath = DDiffToken(line, pos);
    item.UnixTime = DDiffTime(DDiffToken(line, pos));
    item.Owner = DDiffToken(line, pos);
    VfsCheckEntryName(item.Name);
    items.push_back(std::move(item));
  }
  return items;
}

TVfsClearCaseDDiffResource::~TVfsClearCaseDDiffResource()
{
  Finalize();
}

void TVfsClearCaseDDiffResource::LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, bool& ARecursive)
{
  ARecursive = false;
  IVfsEntryEx* listing = ArchiveEntry();
  if (AEntry != listing) throw EResourceError(VtLoadResString(SVfsDDiffNotAvailable));
  std::string text;
  {
    TVtFileStream file(ArchiveFileName(), fmOpenRead | fmShareDenyWrite);
    text = VtReadRest(file);
  }
  const std::vector<TVfsDDiffItem> items = VfsParseDDiffListing(text);
  TVfsArchiveCapChecker caps(listing->LogSpec());
  listing->BeginLoad();
  // Runs when a check or setter raises too, so BeginLoad is still paired with EndLoad.
  const auto endLoad = VtOnScopeExit([&] { listing->EndLoad({eloRecursive}); });
  std::int64_t count = 0;
  for (const TVfsDDiffItem& item : items) {
    caps.CheckItemCount(++count);
    caps.CheckName(item.Name);
    const IVfsEntryExRef child = listing->GetChild(item.Name, item.Type, false);
    child->SetLinkPath(item.LinkPath);
    child->SetLastModified(item.UnixTime ? VtTimeToDateTime(VtUTCToLocalTime(UnixTimeToVtTime(item.UnixTime))) : 0);
    child->SetUnixOwner(StrToUnixOwner(item.Owner));
  }
}
