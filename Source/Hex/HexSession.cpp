#include "HexSession.h"

#include "DvFileFormats.h"
#include "DvJobs.h"
#include "HexFormat.h"
#include "VtPersistent.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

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
        .SetCompareSessionClass(&THexCompareSession::ClassRec)};

namespace {

struct THexSessionRegistration {
  THexSessionRegistration()
  {
    GetSessionClasses().Add(&THexCompareSession::ClassRec);
    HexCompareSessionClass = &THexCompareSession::ClassRec;
  }
};
const THexSessionRegistration HexSessionRegistration;

}  // namespace

THexSession::THexSession(const TSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner)
{
  FMap = std::make_unique<THexMap>(*this);
}

THexSession::~THexSession()
{
  EndJobsForDestruction();
  FMap.reset();
}

THexContent* THexSession::GetCon(TFileSide Side) const
{
  return Side <= fsRight ? static_cast<THexContent*>(TFileSession::GetCon(Side)) : nullptr;
}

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

void THexSession::ConSaved(TFileSide Side)
{
  TInherited::ConSaved(Side);
  const std::int64_t last = GetMapCount() - 1;
  MapRangeChanged(0, last);
  RangeChanged(0, last);
}

void THexSession::SetNeeds(THexFilteredNeed Need) { FFilteredNeeds.Include(Need); }

void THexSession::SetMapNeeds(THexMapNeed Need)
{
  FFilteredNeeds.Include(THexFilteredNeed::needFilteredMap);
  FFilteredNeeds.Include(THexFilteredNeed::needFilteredItems);
  FMap->IncludeNeeds(Need);
  FMap->NeedsChanged();
}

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
  FMap->NeedsChanged();
}

void THexSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  TInherited::JobsCreate(Context, Options);
  if (Options.Empty()) JobStatusChanged();
  const bool immediate = Options.Contains(joImmediateMode);
  if (immediate) {
    bool converting = false;
    for (const TFileSide side : {fsLeft, fsRight})
      if (const auto* format = dynamic_cast<const TConvertFileFormat*>(GetFormats(side));
          format && !format->ConvertLoadApp().empty())
        converting = true;
    if (!converting) {
      // The caller found the bytes different already.
      SetCompareStatus2(fcsBinaryMod);
      ProcessCompareInfo(Context);
      CompareInfoChanged();
      return;
    }
  }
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
  if (Status == jcsSuccess) FFilteredNeeds = {};
  // A mapped file cut while it was read: its side is read again next time,
  // and its mapping goes now.
  for (const TFileSide side : {fsLeft, fsRight})
    if (GetCon(side)->OriginalChanged()) SetConNeeds(side, 1);
}
