/*
 * Joins two loaded byte sequences, the map that pairs them into rows and the filter that picks the
 * shown rows. View calls arrive with a shown-row index, pass through ToMapIndex and end in the
 * map; the map's edits come back through MapCountEdited and its siblings. Property changes leave
 * needs on the sides, map and filter; JobsCreate turns those of the sides and map into jobs, and
 * JobStatusCompleting settles the filter's. A stale side makes the map stale, and a stale map the
 * filter, which is why SetConNeeds calls SetMapNeeds and that marks the filter.
 */
#include "HexSession.h"

#include "DvFileFormats.h"
#include "DvJobs.h"
#include "HexFormat.h"
#include "HexReport.h"
#include "VtPersistent.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace {

// Both class records start from this chain and add what differs, such as the editable sides. It
// has to stay constexpr, because the constinit records are built from it at compile time.
constexpr TSessionClassInfo HexSessionKindInfo()
{
  return TSessionClassInfo()
      .SetNoun(nounHex)
      .SetStateClass(&THexCompareSessionState::ClassRec)
      .SetRulesClass(&THexRules::ClassRec)
      .SetFormatClass(&THexFormat::ClassRec)
      .SetContentClass(FileContentClass<THexContent>())
      .SetFileSides({fsLeft, fsRight})
      .SetVerb(verbCompare);
}

}  // namespace

constinit const TSessionClassRec THexSession::ClassRec{VtClassRecInit<THexSession>("THexSession"),
                                                       HexSessionKindInfo().SetEditSides({})};

constinit const TSessionClassRec THexCompareSession::ClassRec{
    VtClassRecInit<THexCompareSession>("THexCompareSession"),
    HexSessionKindInfo()
        .SetCaption(SHexCompareCaption)
        .SetShortCaption(SHexCompareShortCaption)
        .SetLongHint(SHexCompareLongHint)
        .SetTitleEn("Hex Compare")
        .SetHomeImageIndex(3)
        .SetImageIndex(225)
        .SetEditSides({fsLeft, fsRight})
        .SetCompareSessionClass(&THexCompareSession::ClassRec)
        .SetReportStateClass(&THexReportState::ClassRec)};

namespace {

// The one static instance registers the comparison class during static initialization; THexSession
// itself is not added.
struct THexSessionRegistration {
  THexSessionRegistration()
  {
    GetSessionClasses().Add(&THexCompareSession::ClassRec);
    HexCompareSessionClass = &THexCompareSession::ClassRec;
  }
};
const THexSessionRegistration HexSessionRegistration;

}  // namespace

// GetCount and GetMapCount dereference FFiltered and FMap without a test, so neither may be called
// before its object is built here.
THexSession::THexSession(const TSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner)
{
  FMap = std::make_unique<THexMap>(*this);
  MruClear();
  FFiltered = std::make_unique<THexFiltered>(*this);
}

THexSession::~THexSession()
{
  EndJobsForDestruction();
  FFiltered.reset();
  FMap.reset();
}

// Gives null for a side beyond fsRight. The loops in this class pass only fsLeft and fsRight and
// use the result untested.
THexContent* THexSession::GetCon(TFileSide Side) const
{
  return Side <= fsRight ? static_cast<THexContent*>(TFileSession::GetCon(Side)) : nullptr;
}

// Reads consecutive bytes of the side's content, not consecutive rows, so gaps in the pairing
// after MapIndex do not interrupt a value. With only 12 34 56 (hex) left, Available is 3 and the
// rest of the buffer stays zero. On a little-endian machine Cardinal is then 0x00563412, or
// 0x12345600 with BigEndian.
THexEndianData THexSession::GetData(TFile2Side Side, std::int64_t MapIndex, bool BigEndian) const
{
  THexEndianData data;
  const std::int64_t con = FMap->GetConIndex(Side, MapIndex);
  if (con < 0) return data;
  THexContent& content = *GetCon(Side);
  data.Available = static_cast<std::int32_t>(std::min<std::int64_t>(8, content.Count() - con));
  std::uint8_t buffer[8] = {};
  for (std::int32_t k = 0; k < data.Available; ++k) buffer[k] = content.GetItems(con + k);
  const auto take = [&](void* Field, std::size_t Size) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, buffer, Size);
    // Reverses just the field's own bytes, so each field still starts at the row's first byte in
    // either byte order.
    if (BigEndian) std::reverse(bytes, bytes + Size);
    std::memcpy(Field, bytes, Size);
  };
  data.Byte = buffer[0];
  take(&data.Double, sizeof data.Double);
  take(&data.Cardinal, sizeof data.Cardinal);
  take(&data.Single, sizeof data.Single);
  take(&data.Word, sizeof data.Word);
  return data;
}

void THexSession::ConEdited(TFile2Side Side)
{
  if (OnConEdited) OnConEdited(this, Side);
}

void THexSession::CountChanged(std::int64_t Index, std::int64_t Delta)
{
  if (OnCountChanged) OnCountChanged(this, Index, Delta);
}

void THexSession::MapCountChanged()
{
  if (OnMapCountChanged) OnMapCountChanged(this);
}

void THexSession::MapRangeChanged(std::int64_t First, std::int64_t Last)
{
  if (OnMapRangeChanged) OnMapRangeChanged(this, First, Last);
}

void THexSession::RangeChanged(std::int64_t First, std::int64_t Last)
{
  if (OnRangeChanged) OnRangeChanged(this, First, Last);
}

// The filter's need is recorded before the edit is handed on, so the shown rows are already marked
// for rebuilding when the filter handles it.
void THexSession::MapCountEdited(std::int64_t MapIndex, std::int64_t Delta)
{
  SetNeeds(THexFilteredNeed::needFilteredItems);
  FFiltered->MapCountEdited(MapIndex, Delta);
}

void THexSession::MapRangeEdited(std::int64_t First, std::int64_t Last)
{
  SetNeeds(THexFilteredNeed::needFilteredItems);
  FFiltered->MapRangeEdited(First, Last);
}

// A moved end of file can affect each shown row from there down, so the notice runs to the last
// one. A negative translated index is raised to 0, and with no rows shown nothing is sent.
void THexSession::MapEofEdited(std::int64_t MapIndex)
{
  if (GetCount() > 0) RangeChanged(std::max<std::int64_t>(MapToIndex(MapIndex), 0), GetCount() - 1);
}

// ---------------------------------------------------------------------------
// The view's operations

std::int64_t THexSession::ToMapIndex(std::int64_t Index) const
{
  if (Index < GetCount() && Index >= 0) return FFiltered->ToMapIndex(Index);
  if (Index <= 0) return 0;
  // Continues one map row per step after the last shown item. With 10 shown rows, the last at map
  // index 40, Index 10 gives 41 and Index 12 gives 40 + 1 + 2 = 43.
  return FFiltered->ToMapIndex(std::min(Index, GetCount()) - 1) + 1 + (Index - std::min(Index, GetCount()));
}

bool THexSession::GetExists(TFile2Side Side, std::int64_t Index) const
{
  return Index >= 0 && Index < GetCount() && FMap->GetExists(Side, ToMapIndex(Index));
}

TFile1Mod THexSession::GetMod(std::int64_t Index) const
{
  return Index >= 0 && Index < GetCount() ? FMap->GetMod(ToMapIndex(Index)) : modNo;
}

// Positions past the last shown row count as past the end on both sides without asking the map. A
// negative Index is not filtered out here: ToMapIndex turns it into 0.
bool THexSession::GetDezedaEOF(TFile2Side Side, std::int64_t Index) const
{
  return Index >= GetCount() || FMap->GetDezedaEOF(Side, ToMapIndex(Index));
}

std::int64_t THexSession::GetConIndex(TFile2Side Side, std::int64_t Index) const
{
  return Index >= 0 && Index < GetCount() ? FMap->GetConIndex(Side, ToMapIndex(Index)) : -1;
}

// Index may equal GetCount: ToMapIndex then gives the map position right after the last shown row,
// so the bytes go in there.
void THexSession::Insert(TFile2Side Side, std::int64_t Index, const TVtBytes& Bytes)
{
  FMap->Insert(Side, ToMapIndex(Index), Bytes);
}

void THexSession::Modify(TFile2Side Side, std::int64_t Index, std::uint8_t Byte)
{
  FMap->Modify(Side, ToMapIndex(Index), Byte);
}

void THexSession::CopyToSide(TFile2Side Side, std::int64_t Index) { FMap->CopyToSide(Side, ToMapIndex(Index)); }

// Rows where Side has no byte are stepped over but counted in the result, except that the first
// row must have one. If a two-byte pattern matches at rows 5 and 7 and row 6 is empty on Side, the
// answer is 7 + 1 - 5 = 3.
std::int64_t THexSession::MatchNext(TFile2Side Side, std::int64_t First, std::int64_t Last, const TVtBytes& Bytes,
                                    bool IgnoreCase) const
{
  if (First >= Last || Bytes.empty()) return 0;
  // Folds ASCII letters only; bytes from 0x80 up must match exactly.
  const auto fold = [](std::uint8_t Byte) {
    return Byte >= 'A' && Byte <= 'Z' ? static_cast<std::uint8_t>(Byte - 'A' + 'a') : Byte;
  };
  std::size_t j = 0;
  for (std::int64_t i = First; i < Last && i < GetCount(); ++i) {
    if (GetExists(Side, i)) {
      const std::uint8_t byte = FMap->GetBytes(Side, ToMapIndex(i));
      if (byte != Bytes[j] && !(IgnoreCase && fold(byte) == fold(Bytes[j]))) return 0;
      if (++j == Bytes.size()) return i + 1 - First;
    } else if (i == First) {
      return 0;
    }
    // Tested only while the pattern is incomplete, so hidden rows directly after the last matched
    // byte do not spoil a match.
    if (GetAfterGap(i + 1)) return 0;
  }
  return 0;
}

bool THexSession::NextDiffItem(bool Forward, std::int64_t& Index) const
{
  std::int64_t index = Index;
  const bool found = Forward ? FFiltered->NextDiffItem(nullptr, &index, Index)
                             : FFiltered->PrevDiffItem(nullptr, &index, Index);
  if (found) Index = index;
  return found;
}

// The cached bounds are map indexes, so Index is translated before comparing. If the last
// differing stretch starts at map row 500, a position at 499 still has a next difference and one
// at 500 has none. The "none" values, 0 and the largest integer, make the comparisons fail by
// themselves.
bool THexSession::NextDiffItemExists(bool Forward, std::int64_t Index)
{
  const std::scoped_lock lock(LockObject());
  if (Forward) {
    if (FMruLastDiff < 0) {
      std::int64_t start = 0;
      FMruLastDiff = FFiltered->PrevDiffItem(&start, nullptr, -1) ? start : 0;
    }
    return FMruLastDiff > 0 && FMruLastDiff > ToMapIndex(Index);
  }
  if (FMruFirstDiffEnd < 0) {
    std::int64_t end = 0;
    FMruFirstDiffEnd = FFiltered->NextDiffItem(&end, nullptr, -1) ? end : std::numeric_limits<std::int64_t>::max();
  }
  return FMruFirstDiffEnd < ToMapIndex(Index);
}

// Searching starts beside Index, never on it, so forward from -1 begins at row 0. Backward, a
// negative Index means the last row; the -1 left by a failed backward search would therefore start
// again from the end.
bool THexSession::NextExists(bool Forward, TFile2Side Side, std::int64_t& Index) const
{
  const std::int64_t count = GetCount();
  if (Forward) {
    for (++Index; Index < count; ++Index)
      if (GetExists(Side, Index)) return true;
    Index = count;
    return false;
  }
  for (Index = Index < 0 ? count - 1 : Index - 1; Index >= 0; --Index)
    if (GetExists(Side, Index)) return true;
  Index = -1;
  return false;
}

void THexSession::MruClear()
{
  FMruLastDiff = -1;
  FMruFirstDiffEnd = -1;
}

void THexSession::EditGroupsDeleted()
{
  TInherited::EditGroupsDeleted();
  for (const TFileSide side : {fsLeft, fsRight}) GetCon(side)->EditGroupsDeleted();
}

void THexSession::EditSucceeded()
{
  TInherited::EditSucceeded();
  FMap->EditSucceeded();
}

// Announces both index spaces, map rows and shown rows. With no rows the range is 0 to -1, so
// handlers have to accept an empty stretch.
void THexSession::ConSaved(TFileSide Side)
{
  TInherited::ConSaved(Side);
  MapRangeChanged(0, GetMapCount() - 1);
  RangeChanged(0, GetCount() - 1);
}

// SetNeeds on the filter replaces its whole set, so the present needs are copied and extended
// first. The filter is told true only when the set grew.
void THexSession::SetNeeds(THexFilteredNeed Need)
{
  THexFilteredNeeds needs = FFiltered->Needs();
  if (needs.Contains(Need)) {
    FFiltered->NeedsChanged(false);
    return;
  }
  needs.Include(Need);
  FFiltered->SetNeeds(needs);
  FFiltered->NeedsChanged(true);
}

// The shown rows are drawn from the map, so any need of the map puts both filter needs in place
// first. The map's own needs are added to, not replaced.
void THexSession::SetMapNeeds(THexMapNeed Need)
{
  FFiltered->SetNeeds({THexFilteredNeed::needFilteredMap, THexFilteredNeed::needFilteredItems});
  FFiltered->NeedsChanged(true);
  FMap->IncludeNeeds(Need);
  FMap->NeedsChanged();
}

// Runs twice per change, with AChanging true before the new value is set and false after.
// Cancelling in the first call keeps jobs from running across the change; the needs are set in the
// second, when the new value is in place. Path holds the part of the session and then its
// property, so shorter paths are ignored.
void THexSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  if (Path.size() < 2) return;
  if (Path[0] == ipRules && Path[1] == THexRules::ipInMemoryLimit) {
    if (AChanging) CancelAndWaitFor();
    else
      for (const TFileSide side : {fsLeft, fsRight}) SetConNeeds(side, 1);
  } else if (Path[0] == ipRules && Path[1] == THexRules::ipAlignKind) {
    if (AChanging) CancelAndWaitFor();
    else SetMapNeeds(THexMapNeed::needMapItems);
  } else if (Path[0] == ipState &&
             (Path[1] == TFileSessionState::ipDisplayFilter || Path[1] == THexSessionState::ipContextCount)) {
    if (!AChanging) SetNeeds(THexFilteredNeed::needFilteredItems);
  } else if (Path[0] >= ipFormats && Path[0] <= ipFormats + fsRight &&
             (Path[1] == TFileFormat::ipConvertKind || Path[1] == TFileFormat::ipConvertLoadApp)) {
    if (AChanging) CancelAndWaitFor();
    else SetConNeeds(static_cast<TFileSide>(Path[0] - ipFormats), 1);
  }
}

void THexSession::Swap()
{
  TInherited::Swap();
  FMap->Swap();
}

// New content makes the row pairing stale, so the map's need is set along with the side's.
// PropChangingEx, ConDiscard and JobStatusCompleting rely on this and do not mark the map
// themselves.
void THexSession::SetConNeeds(TFileSide Side, int First)
{
  SetMapNeeds(THexMapNeed::needMapItems);
  TInherited::SetConNeeds(Side, First);
}

void THexSession::ConDiscard(TFileSide Side)
{
  TInherited::ConDiscard(Side);
  SetConNeeds(Side, 2);
}

void THexSession::MapDiscard()
{
  TInherited::MapDiscard();
  SetMapNeeds(THexMapNeed::needMapItems);
}

void THexSession::NeedsChanged()
{
  TInherited::NeedsChanged();
  FFiltered->NeedsChanged(true);
  FMap->NeedsChanged();
}

// Enabling restarts the filter's timer only while jobs run; otherwise JobsCreate starts it with
// the next run.
void THexSession::DisabledChanged()
{
  TInherited::DisabledChanged();
  if (Disabled()) FFiltered->TimerDisable();
  else if (JobStatus() == jcsRunning) FFiltered->TimerEnable();
}

// Empty options mean a background run, which gets status notices and the filter's timer. Immediate
// mode reports through CompareInfoChanged at the end instead, and raises a side's load error as an
// exception.
void THexSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  TInherited::JobsCreate(Context, Options);
  if (Options.Empty()) {
    JobStatusChanged();
    if (!Disabled() && FMap->GetHasNeeds()) FFiltered->TimerEnable();
  }
  const bool immediate = Options.Contains(joImmediateMode);
  // Only a verdict is asked for: the caller found the bytes different
  // already. A full run at once (a report) reads and aligns both sides.
  if (immediate && GenerateLevel() == genCompareInfo) {
    // A load conversion can turn different files into equal bytes, so one on either side rules out
    // the quick verdict and the full path below is taken.
    bool converting = false;
    for (const TFileSide side : {fsLeft, fsRight})
      if (const auto* format = dynamic_cast<const TConvertFileFormat*>(GetFormats(side));
          format && !format->ConvertLoadApp().empty())
        converting = true;
    if (!converting) {
      SetCompareStatus2(fcsBinaryMod);
      ProcessCompareInfo(Context);
      CompareInfoChanged();
      return;
    }
  }
  // Holds just the load jobs that were really created; a side without needs, or whose JobCreate
  // returned null, adds no dependency to the map job.
  std::vector<TThreadJob*> loads;
  for (const TFileSide side : {fsLeft, fsRight})
    if (THexContent* con = GetCon(side); con->GetHasNeeds())
      if (TThreadJob* job = con->JobCreate(Context, Options)) loads.push_back(job);
  if (immediate)
    for (const TFileSide side : {fsLeft, fsRight})
      if (const THexContent* con = GetCon(side); !con->ErrorMsg().empty()) throw EJobError(con->ErrorMsg());
  if (FMap->GetHasNeeds()) {
    TThreadJob* map =
        JobCreate(Context, Options, "Map.ProcessNeeds", VtMethod<&THexMap::ProcessNeedsRun>(FMap.get()), true, 0, {});
    if (map)
      for (TThreadJob* load : loads) map->AddDependency(load, jdtStrong);
  }
  if (immediate) CompareInfoChanged();
}

void THexSession::JobStatusCompleting(TJobContextStatus Status)
{
  TInherited::JobStatusCompleting(Status);
  // One last tick before the timer stops lets the filter handle what the run produced since the
  // previous tick.
  FFiltered->TimerTimer();
  FFiltered->TimerDisable();
  // A failed or cancelled run keeps the needs for the next one. Clearing has to come before the
  // side check below, whose SetConNeeds may set them again.
  if (Status == jcsSuccess) FFiltered->SetNeeds({});
  FFiltered->NeedsChanged(false);
  // A mapped file cut while it was read: its side is read again next time,
  // and its mapping goes now.
  for (const TFileSide side : {fsLeft, fsRight})
    if (GetCon(side)->OriginalChanged()) SetConNeeds(side, 1);
}
