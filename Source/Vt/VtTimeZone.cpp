#include "VtTimeZone.h"

#include "VtFileAPI.h"
#include "VtTime.h"

#include <sys/stat.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr const char* ZoneFolder = "/usr/share/zoneinfo/";

// Raises the error of a file stream that cannot open Path.
[[noreturn]] void RaiseOpenError(const std::string& Path, int ErrorCode)
{
  throw EFOpenError("Unable to open file \"" + Path + "\": " + SysErrorMessage(ErrorCode));
}

// ---------------------------------------------------------------------------
// Files

// The whole contents of the file at Path, opened for reading with other
// access allowed. A file that cannot be opened raises EFOpenError.
TVtBytes ReadWholeFile(const std::string& Path)
{
  TVtFileStream stream(Path, fmOpenRead | fmShareDenyNone);
  struct stat st;
  if (::fstat(stream.Handle(), &st) != 0 || !S_ISREG(st.st_mode)) RaiseOpenError(Path, ENOENT);
  TVtBytes result(static_cast<std::size_t>(st.st_size));
  std::size_t filled = 0;
  while (filled < result.size()) {
    const std::int64_t n = stream.Read(result.data() + filled, static_cast<std::int64_t>(result.size() - filled));
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  result.resize(filled);  // the file may have shrunk meanwhile
  return result;
}

// The real path of Path, or empty (errno set) when it cannot be resolved.
std::string RealPath(const std::string& Path)
{
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(Path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The file of the zone Id, resolved. Only zones of the zone table are read, and
// only files that lie inside the zone folder once every link is followed;
// anything else raises EFOpenError as a file that does not exist.
std::string ZoneFilePath(const std::string& Id)
{
  const std::string path = ZoneFolder + Id;
  const bool acceptable = !Id.empty() && Id.front() != '/' && Id.find("..") == std::string::npos &&
                          (Id == "UTC" || VtTimeZones().IndexOf(Id) >= 0);
  if (!acceptable) RaiseOpenError(path, ENOENT);
  const std::string real = RealPath(path);
  if (real.empty()) RaiseOpenError(path, errno);
  const std::string folder = RealPath(ZoneFolder) + '/';
  if (folder.size() == 1 || real.compare(0, folder.size(), folder) != 0) RaiseOpenError(path, ENOENT);
  return real;
}

// ---------------------------------------------------------------------------
// Zone data

constexpr std::int32_t BigEndian32(const std::uint8_t* P)
{
  return static_cast<std::int32_t>(std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 |
                                   std::uint32_t{P[2]} << 8 | std::uint32_t{P[3]});
}

// Seconds east of UTC as a bias in minutes, truncated toward zero.
constexpr std::int32_t BiasOf(std::int32_t Offset)
{
  return static_cast<std::int32_t>(-std::int64_t{Offset} / 60);
}

}  // namespace

// ---------------------------------------------------------------------------
// TVtTimeZone

TVtTimeZone::TVtTimeZone(std::string Id) : FId(std::move(Id)), FDisplayName(FId)
{
  std::replace(FDisplayName.begin(), FDisplayName.end(), '_', ' ');
}

std::unique_ptr<TVtTimeZone> TVtTimeZone::CreateUTC()
{
  auto result = std::make_unique<TVtTimeZone>("UTC");
  result->FDisplayName = VtLoadResString(SUTCDisplayName);
  result->FLoaded.store(true, std::memory_order_release);
  return result;
}

std::int32_t TVtTimeZone::GetBias()
{
  Load();
  return FBias.load(std::memory_order_relaxed);
}

std::int32_t TVtTimeZone::GetCurrentBias()
{
  Load();
  return FCurrentBias.load(std::memory_order_relaxed);
}

void TVtTimeZone::Load()
{
  if (Loaded()) return;
  LoadFromBuffer(ReadWholeFile(ZoneFilePath(FId)), std::time(nullptr));
}

bool TVtTimeZone::LoadFromBuffer(const TVtBytes& Data, std::int64_t Now)
{
  // The header: "TZif", a version byte, 15 reserved bytes and six counts.
  constexpr std::size_t HeaderSize = 44;
  if (Data.size() < HeaderSize || std::memcmp(Data.data(), "TZif", 4) != 0) return false;
  const std::uint8_t* counts = Data.data() + 20;
  const std::uint64_t isutCount = static_cast<std::uint32_t>(BigEndian32(counts));
  const std::uint64_t isstdCount = static_cast<std::uint32_t>(BigEndian32(counts + 4));
  const std::uint64_t leapCount = static_cast<std::uint32_t>(BigEndian32(counts + 8));
  const std::uint64_t timeCount = static_cast<std::uint32_t>(BigEndian32(counts + 12));
  const std::uint64_t typeCount = static_cast<std::uint32_t>(BigEndian32(counts + 16));
  const std::uint64_t charCount = static_cast<std::uint32_t>(BigEndian32(counts + 20));

  // The version 1 data block must be there in full before any of it is read:
  // transition times, their type indexes, the local time types (offset, DST
  // flag, abbreviation index), then the abbreviations, leap seconds and the
  // standard/wall and UT/local flags, which are not needed here. Later blocks
  // of newer versions are not read.
  const std::uint64_t blockSize =
      timeCount * 5 + typeCount * 6 + charCount + leapCount * 8 + isstdCount + isutCount;
  if (typeCount == 0 || blockSize > Data.size() - HeaderSize) return false;
  const std::uint8_t* times = Data.data() + HeaderSize;
  const std::uint8_t* typeIndexes = times + 4 * timeCount;
  const std::uint8_t* types = typeIndexes + timeCount;
  if (std::any_of(typeIndexes, types, [&](std::uint8_t Index) { return Index >= typeCount; })) return false;
  auto isDst = [&](std::uint8_t Type) { return types[6 * Type + 4] != 0; };

  // The transition in effect is the last one not later than Now; before the
  // first one (or without any), type 0 gives both offsets. The standard
  // offset is that of the first transition from there on that is not to
  // daylight saving time, or of the last transition.
  std::uint8_t current = 0, standard = 0;
  std::uint64_t k = timeCount;
  while (k > 0 && BigEndian32(times + 4 * (k - 1)) > Now) --k;
  if (k > 0) {
    std::uint64_t j = k - 1;
    current = typeIndexes[j];
    while (isDst(typeIndexes[j]) && j + 1 < timeCount) ++j;
    standard = typeIndexes[j];
  }
  FBias.store(BiasOf(BigEndian32(types + 6 * standard)), std::memory_order_relaxed);
  FCurrentBias.store(BiasOf(BigEndian32(types + 6 * current)), std::memory_order_relaxed);
  FLoaded.store(true, std::memory_order_release);
  return true;
}

// ---------------------------------------------------------------------------
// TVtTimeZoneList

TVtTimeZoneList::TVtTimeZoneList()
{
  FItems.push_back(TVtTimeZone::CreateUTC());
  // Lines of zone.tab: country code, coordinates, identifier and an optional
  // comment, separated by tabs; "#" starts a comment line.
  const TVtBytes table = ReadWholeFile(std::string(ZoneFolder) + "zone.tab");
  std::string_view text(reinterpret_cast<const char*>(table.data()), table.size());
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    const std::string_view id = line.substr(tab2 + 1, line.find('\t', tab2 + 1) - (tab2 + 1));
    if (!id.empty()) FItems.push_back(std::make_unique<TVtTimeZone>(std::string(id)));
  }

  // Sort by display name after the UTC entry, comparing case-folded keys.
  std::vector<icu::UnicodeString> keys;
  keys.reserve(FItems.size());
  for (const auto& zone : FItems) keys.push_back(icu::UnicodeString::fromUTF8(zone->DisplayName()).foldCase());
  VtQuickSort(
      1, Count() - 1,
      [&](int A, int B) { return keys[A].compareCodePointOrder(keys[B]) > 0; },
      [&](int A, int B) {
        std::swap(FItems[A], FItems[B]);
        std::swap(keys[A], keys[B]);
      });
}

TVtTimeZone& TVtTimeZoneList::GetItems(int I) const
{
  if (I < 0 || I >= Count()) throw EListError("List index out of bounds (" + std::to_string(I) + ")");
  return *FItems[I];
}

int TVtTimeZoneList::IndexOf(std::string_view Id) const
{
  const auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& Zone) { return Zone->Id() == Id; });
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TVtTimeZone* TVtTimeZoneList::GetItemFromId(std::string_view Id) const
{
  const int index = IndexOf(Id);
  return index < 0 ? nullptr : FItems[index].get();
}

// ---------------------------------------------------------------------------
// The shared list

namespace {

std::atomic<TVtTimeZoneList*> GTimeZones{nullptr};

// Frees the shared list when the program ends.
struct TTimeZonesFinalizer {
  ~TTimeZonesFinalizer() { delete GTimeZones.exchange(nullptr); }
} GTimeZonesFinalizer;

}  // namespace

TVtTimeZoneList& VtTimeZones()
{
  TVtTimeZoneList* list = GTimeZones.load(std::memory_order_acquire);
  if (!list) list = VtInterlockedInitOrFree(GTimeZones, std::make_unique<TVtTimeZoneList>().release());
  return *list;
}

std::int32_t VtLocalDaylightBias()
{
  // The 15th of every month of this year, at noon: the largest daylight and
  // the smallest standard offset seen.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  if (!localtime_r(&now, &today)) return 0;
  long standard = 0, daylight = 0;
  bool haveStandard = false, haveDaylight = false;
  for (int month = 0; month < 12; ++month) {
    std::tm probe{};
    probe.tm_year = today.tm_year;
    probe.tm_mon = month;
    probe.tm_mday = 15;
    probe.tm_hour = 12;
    probe.tm_isdst = -1;
    const std::time_t at = std::mktime(&probe);
    std::tm local{};
    if (at == static_cast<std::time_t>(-1) || !localtime_r(&at, &local)) continue;
    if (local.tm_isdst > 0) {
      if (!haveDaylight || local.tm_gmtoff > daylight) daylight = local.tm_gmtoff;
      haveDaylight = true;
    } else {
      if (!haveStandard || local.tm_gmtoff < standard) standard = local.tm_gmtoff;
      haveStandard = true;
    }
  }
  if (!haveDaylight || !haveStandard || daylight <= standard) return 0;
  return static_cast<std::int32_t>((daylight - standard) / 60);
}
