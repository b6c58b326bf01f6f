/*
 * Builds time zone files in memory and feeds them, whole, cut short or damaged, to the loader,
 * then checks the system's own zones through the shared zone list. The builder writes one fixed
 * layout and the damage tests patch it at byte offsets, so the two must change together. Biases
 * are minutes with the sign turned round: a zone east of UTC has a negative one. The tests on
 * system zones need the installed zone folder with its zone.tab. Code that switches TZ does so for
 * the whole process and puts the old value back afterwards.
 */
#include "VtTimeZone.h"

#include "VtFileAPI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unicode/unistr.h>

namespace {

// ---------------------------------------------------------------------------
// Zone data built in the test

struct TZifType {
  std::int32_t Offset;  // seconds east of UTC
  bool Dst;
};

struct TZifTransition {
  std::int32_t Time;  // Unix seconds
  // Index into the TZifType list; a value at or above its size makes the data corrupt.
  std::uint8_t Type;
};

// Shifts by 24, 16, 8 and 0 bits put the highest byte first: 500 is 0x1F4 and goes out as 00 00 01
// F4.
void PutBigEndian32(TVtBytes& Data, std::uint32_t Value)
{
  for (int shift = 24; shift >= 0; shift -= 8) Data.push_back(static_cast<std::uint8_t>(Value >> shift));
}

// Version 1 zone data with one leap second, abbreviation "ZZZ" and both flag
// arrays, so that every part of the block is present.
TVtBytes MakeTZif(const std::vector<TZifTransition>& Transitions, const std::vector<TZifType>& Types)
{
  const std::uint32_t typeCount = static_cast<std::uint32_t>(Types.size());
  TVtBytes data{'T', 'Z', 'i', 'f', 0};
  // Pads the five bytes so far with zeros, so that the six counts start at byte 20.
  data.resize(20, 0);
  // The counts land at fixed offsets: UT/local flags at 20, standard/wall flags at 24, leap
  // seconds at 28, transitions at 32, types at 36 and abbreviation characters at 40. The data
  // block follows at 44.
  for (std::uint32_t count : {typeCount, typeCount, 1u, static_cast<std::uint32_t>(Transitions.size()), typeCount, 4u})
    PutBigEndian32(data, count);
  // The format wants all times first and all type indexes after them, hence two loops over the
  // same transitions.
  for (const TZifTransition& t : Transitions) PutBigEndian32(data, static_cast<std::uint32_t>(t.Time));
  for (const TZifTransition& t : Transitions) data.push_back(t.Type);
  for (const TZifType& type : Types) {
    PutBigEndian32(data, static_cast<std::uint32_t>(type.Offset));
    data.push_back(type.Dst);
    // Position of the abbreviation: every type shares the one at 0.
    data.push_back(0);
  }
  data.insert(data.end(), {'Z', 'Z', 'Z', 0});
  PutBigEndian32(data, 78796800);  // leap second: time and correction
  PutBigEndian32(data, 1);
  data.insert(data.end(), 2 * typeCount, 0);
  return data;
}

// Standard and summer time of a Central European zone, with local mean time first.
const std::vector<TZifType> EuropeTypes{{3208, false}, {3600, false}, {7200, true}};

TEST(TimeZoneBuffer, TakesOffsetsOfTheTransitionInEffect)
{
  struct TCase {
    const char* Name;
    std::vector<TZifTransition> Transitions;
    std::vector<TZifType> Types;
    std::int64_t Now;
    std::int32_t Bias, CurrentBias;
  };
  // Bias is the standard offset, CurrentBias the one in effect at Now. While summer time is in
  // effect, the standard offset comes from the next transition: at 1000 the transition at 500
  // gives 7200 s, so -120, and the one at 2000 gives 3600 s, so -60. With no later transition both
  // take the same offset.
  const std::vector<TCase> cases{
      {"no transitions", {}, {{32400, false}}, 1000, -540, -540},
      {"summer time now, standard time next", {{-100, 1}, {500, 2}, {2000, 1}}, EuropeTypes, 1000, -60, -120},
      {"winter time now", {{-100, 1}, {500, 2}, {2000, 1}}, EuropeTypes, 3000, -60, -60},
      {"a transition at exactly now is in effect", {{-100, 1}, {500, 2}, {2000, 1}}, EuropeTypes, 500, -60, -120},
      {"summer time in the last transition stays standard", {{-100, 1}, {500, 2}}, EuropeTypes, 1000, -120, -120},
      // Type 0 is local mean time: 3208 s east truncates toward zero to -53 minutes.
      {"every transition in the future", {{500, 1}, {2000, 2}}, EuropeTypes, 100, -53, -53},
      {"west of Greenwich", {{-100, 1}}, {{0, false}, {-18000, false}}, 0, 300, 300},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVtTimeZone zone("Test/Zone");
    ASSERT_TRUE(zone.LoadFromBuffer(MakeTZif(c.Transitions, c.Types), c.Now));
    ASSERT_TRUE(zone.Loaded());
    EXPECT_EQ(zone.GetBias(), c.Bias);
    EXPECT_EQ(zone.GetCurrentBias(), c.CurrentBias);
  }
}

TEST(TimeZoneBuffer, EveryTruncationLeavesTheZoneUnloaded)
{
  // The data has 95 bytes: 44 of header, 15 for three transitions, 18 for three types, 4 of
  // abbreviation, 8 for the leap second and 6 flags. Sizes 0 to 94 must all fail, so even one
  // missing flag byte at the end counts.
  const TVtBytes whole = MakeTZif({{-100, 1}, {500, 2}, {2000, 1}}, EuropeTypes);
  for (std::size_t size = 0; size < whole.size(); ++size) {
    SCOPED_TRACE(size);
    TVtTimeZone zone("Test/Zone");
    // An exact-size copy, so that a read past the end leaves the allocation.
    EXPECT_FALSE(zone.LoadFromBuffer(TVtBytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)), 1000));
    EXPECT_FALSE(zone.Loaded());
  }
}

TEST(TimeZoneBuffer, CorruptDataLeavesTheZoneUnloadedAndANewLoadWorks)
{
  const TVtBytes valid = MakeTZif({{-100, 1}, {500, 2}}, EuropeTypes);
  // Overwrites bytes in a fresh copy of the valid data. The copy does not grow, so Offset plus the
  // patch must stay within it.
  auto patched = [&](std::size_t Offset, std::vector<std::uint8_t> Bytes) {
    TVtBytes data = valid;
    std::copy(Bytes.begin(), Bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(Offset));
    return data;
  };
  // In the last case 44 + 2 * 4 + 1 = 53 is the type index of the second transition, after two
  // four-byte times and the first index. The types are 0 to 2, so 3 is the first bad value.
  const std::vector<std::pair<const char*, TVtBytes>> cases{
      {"bad magic", patched(0, {'T', 'Z', 'i', 'x'})},
      {"huge transition count", patched(32, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge type count", patched(36, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"huge leap second count", patched(28, {0x10, 0, 0, 0})},
      {"huge UT/local flag count", patched(20, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"every count huge", patched(20, std::vector<std::uint8_t>(24, 0xFF))},
      {"no local time types", MakeTZif({}, {})},
      {"type index out of range", patched(44 + 2 * 4 + 1, {3})},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    TVtTimeZone zone("Test/Zone");
    EXPECT_FALSE(zone.LoadFromBuffer(data, 1000));
    EXPECT_FALSE(zone.Loaded());
    // The same object loads again, so anything the failed load left behind would show. At 1000 the
    // transition at 500 is in effect, 7200 s east.
    ASSERT_TRUE(zone.LoadFromBuffer(valid, 1000));
    EXPECT_EQ(zone.GetCurrentBias(), -120);
  }
}

// ---------------------------------------------------------------------------
// The system's zones

// The offset in effect now in Zone by the C library, as a bias in minutes.
std::int32_t CurrentBiasFromCLibrary(const char* Zone)
{
  const char* old = std::getenv("TZ");
  // Copied before setenv runs, because that call may invalidate the text getenv returned.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  ::setenv("TZ", Zone, 1);
  ::tzset();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  if (saved) ::setenv("TZ", saved->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  // tm_gmtoff counts seconds east of UTC, so the sign turns: 7200 becomes -120.
  return static_cast<std::int32_t>(-local.tm_gmtoff / 60);
}

// The identifiers of zone.tab in file order.
std::vector<std::string> ZoneTabIds()
{
  std::vector<std::string> ids;
  std::ifstream file("/usr/share/zoneinfo/zone.tab");
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The identifier is the third tab-separated field, so it starts after the second tab.
    const std::size_t tab2 = line.find('\t', line.find('\t') + 1);
    // A line without a comment column has no third tab. find then returns npos, and substr cuts
    // the huge length at the end of the line.
    ids.push_back(line.substr(tab2 + 1, line.find('\t', tab2 + 1) - (tab2 + 1)));
  }
  return ids;
}

TEST(TimeZoneList, StartsWithUTCAndListsTheZoneTableSortedByDisplayName)
{
  TVtTimeZoneList& zones = VtTimeZones();
  EXPECT_EQ(&zones, &VtTimeZones());
  TVtTimeZone& utc = zones.GetItems(0);
  EXPECT_EQ(utc.Id(), "UTC");
  EXPECT_EQ(utc.DisplayName(), "(UTC) Coordinated Universal Time");
  EXPECT_TRUE(utc.Loaded());
  EXPECT_EQ(utc.GetBias(), 0);
  EXPECT_EQ(utc.GetCurrentBias(), 0);

  const std::vector<std::string> ids = ZoneTabIds();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(zones.Count(), static_cast<int>(ids.size()) + 1);
  // Above 0 means found, as a miss gives -1, and not confused with UTC at 0.
  EXPECT_GT(zones.IndexOf(ids.back()), 0) << ids.back();
  EXPECT_GT(zones.IndexOf(ids.front()), 0) << ids.front();

  // UTC at 0 stands outside the order, so the first pair compared is 1 and 2. Case folding matches
  // a sort that ignores case.
  for (int i = 2; i < zones.Count(); ++i) {
    const icu::UnicodeString a = icu::UnicodeString::fromUTF8(zones.GetItems(i - 1).DisplayName()).foldCase();
    const icu::UnicodeString b = icu::UnicodeString::fromUTF8(zones.GetItems(i).DisplayName()).foldCase();
    EXPECT_LE(a.compareCodePointOrder(b), 0) << zones.GetItems(i - 1).DisplayName() << " / " << zones.GetItems(i).DisplayName();
  }
  TVtTimeZone* newYork = zones.GetItemFromId("America/New_York");
  ASSERT_NE(newYork, nullptr);
  EXPECT_EQ(newYork->DisplayName(), "America/New York");
  EXPECT_THROW(zones.GetItems(zones.Count()), EListError);
}

TEST(TimeZoneList, UnknownIdentifiersAreNotFound)
{
  for (const char* id : {"Nowhere/City", "europe/berlin", "", "Europe/Berlin ", "Etc/GMT+5"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(VtTimeZones().IndexOf(id), -1);
    EXPECT_EQ(VtTimeZones().GetItemFromId(id), nullptr);
  }
}

TEST(TimeZoneList, SharedFromSeveralThreads)
{
  std::vector<TVtTimeZoneList*> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes its own element and the vector no longer grows, so the references stay
  // valid. The joins must come before the results are read.
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &VtTimeZones(); });
  for (auto& t : threads) t.join();
  for (TVtTimeZoneList* list : seen) EXPECT_EQ(list, &VtTimeZones());
}

TEST(TimeZoneSystem, ReadsOffsetsFromTheZoneFiles)
{
  // Tokyo has no daylight saving time: its last transition lies in the past.
  TVtTimeZone* tokyo = VtTimeZones().GetItemFromId("Asia/Tokyo");
  ASSERT_NE(tokyo, nullptr);
  // Looking a zone up does not read its file; the first request for a bias does. The list is
  // shared by the process, so this holds only if nothing earlier asked this zone for a bias.
  EXPECT_FALSE(tokyo->Loaded());
  EXPECT_EQ(tokyo->GetCurrentBias(), -540);
  EXPECT_TRUE(tokyo->Loaded());
  EXPECT_EQ(tokyo->GetBias(), -540);

  TVtTimeZone* berlin = VtTimeZones().GetItemFromId("Europe/Berlin");
  ASSERT_NE(berlin, nullptr);
  // The standard bias is the same all year, while the current one depends on the date and is
  // therefore compared with the C library.
  EXPECT_EQ(berlin->GetBias(), -60);
  EXPECT_EQ(berlin->GetCurrentBias(), CurrentBiasFromCLibrary("Europe/Berlin"));

  TVtTimeZone newYork("America/New_York");
  EXPECT_EQ(newYork.GetBias(), 300);
  EXPECT_EQ(newYork.GetCurrentBias(), CurrentBiasFromCLibrary("America/New_York"));
}

TEST(TimeZoneSystem, ReadsOnlyZonesOfTheZoneTable)
{
  // Paths out of the zone folder, files in it that are no zone of the table,
  // and folders: none is read.
  for (const char* id : {"../../../etc/passwd", "/etc/passwd", "Europe/../../../../etc/passwd", "zone.tab",
                         "Etc/GMT+5", "Europe", "", "Nowhere/City"}) {
    SCOPED_TRACE(id);
    TVtTimeZone zone(id);
    // The constructor takes any identifier; the refusal comes with the first request for a bias.
    EXPECT_THROW(zone.GetBias(), EFOpenError);
    EXPECT_FALSE(zone.Loaded());
  }
}

}  // namespace

// The local zone's daylight offset, for zones with an hour, half an hour and
// none of it.
TEST(TimeZoneSystem, LocalDaylightBiasFollowsTheLocalZone)
{
  const char* old = std::getenv("TZ");
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  // The result is in minutes and positive, unlike a bias. The zone changes on every pass, so a
  // value kept from an earlier pass would fail.
  for (const auto& [zone, bias] : {std::pair{"Europe/Paris", 60}, {"Australia/Lord_Howe", 30}, {"UTC", 0},
                                   {"Asia/Tokyo", 0}}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    EXPECT_EQ(VtLocalDaylightBias(), bias);
  }
  if (saved) ::setenv("TZ", saved->c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}
