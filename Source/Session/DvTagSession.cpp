/*
 * Keeps the aligned tags of two files current as settings and contents change. PropChangingEx
 * stops the running jobs before a change and records what has to be redone after it. JobsCreate
 * turns those needs into load jobs and a map job that waits for them, and TimerTimer then brings
 * the finished map to the view. The rules are a two-level Boolean table whose changes reach the
 * session as property announcements.
 */
#include "DvTagSession.h"

#include "DvFileFormats.h"
#include "DvJobs.h"
#include "VtPersistent.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"

#include <algorithm>
#include <vector>

// ---------------------------------------------------------------------------
// Rules

constinit const TVtPersistentClassRec TTagRules::ClassRec = VtClassRec<TTagRules>("TTagRules");

// Virtual calls made from this constructor resolve to TTagRules itself, so KeyHigh is -1 and the
// table begins empty, whatever a subclass overrides.
TTagRules::TTagRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { InitSigs(); }

// Discards earlier entries. With KeyHigh 1, ValHigh(0) 2 and ValHigh(1) -1 it makes a row of three
// true entries and an empty row; the lower bound of 0 keeps a negative answer from becoming a huge
// size.
void TTagRules::InitSigs()
{
  const int keyHigh = KeyHigh();
  FSigs.assign(static_cast<std::size_t>(std::max(keyHigh + 1, 0)), {});
  for (int k = 0; k <= keyHigh; ++k)
    FSigs[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(std::max(ValHigh(k) + 1, 0)), true);
}

std::string TTagRules::Names(int KeyTag, int ValTag, const std::string& Id) const
{
  std::string name = NameStrs(KeyTag, ValTag);
  if (!Id.empty()) name += " (" + Id + ")";
  return name;
}

bool TTagRules::GetSigs(int KeyTag, int ValTag) const
{
  // The sign is tested before the cast, since a negative tag would turn into a very large index.
  if (KeyTag < 0 || static_cast<std::size_t>(KeyTag) >= FSigs.size()) return true;
  const std::vector<bool>& vals = FSigs[static_cast<std::size_t>(KeyTag)];
  return ValTag < 0 || static_cast<std::size_t>(ValTag) >= vals.size() || vals[static_cast<std::size_t>(ValTag)];
}

void TTagRules::SetSigs(int KeyTag, int ValTag, bool Value)
{
  if (KeyTag < 0 || static_cast<std::size_t>(KeyTag) >= FSigs.size()) return;
  std::vector<bool>& vals = FSigs[static_cast<std::size_t>(KeyTag)];
  if (ValTag < 0 || static_cast<std::size_t>(ValTag) >= vals.size()) return;
  // Setting the value an entry already has announces nothing, so it neither cancels jobs nor
  // re-classifies rows.
  if (vals[static_cast<std::size_t>(ValTag)] == Value) return;
  // The write has to stay between the two calls: on the first the session cancels its jobs, which
  // may be reading the table, and on the second it records the need.
  PropChanging(ipSigs, true);
  vals[static_cast<std::size_t>(ValTag)] = Value;
  PropChanging(ipSigs, false);
}

void TTagRules::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (std::size_t k = 0; k < FSigs.size(); ++k)
    for (std::size_t v = 0; v < FSigs[k].size(); ++v) {
      const int key = static_cast<int>(k), val = static_cast<int>(v);
      // Goes through the setter so that listeners hear of each entry that really changes. An entry
      // without a stored value becomes true again.
      SetSigs(key, val, Filer.ReadBool(Ids(key, val), true));
    }
}

void TTagRules::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  for (std::size_t k = 0; k < FSigs.size(); ++k)
    for (std::size_t v = 0; v < FSigs[k].size(); ++v) {
      const int key = static_cast<int>(k), val = static_cast<int>(v);
      Filer.WriteBool(Ids(key, val), FSigs[k][v], true);
    }
}

// ---------------------------------------------------------------------------
// State

constinit const TFileSessionStateClassRec TTagSessionState::ClassRec{
    VtClassRecInit<TTagSessionState>("TTagSessionState", [] {
      return VtProps(VtIntsProp<&TVtPersistentParent::SetPosInts>("NameColWidth", TTagSessionState::ipNameColWidth)
                         .Default(TTagSessionState::NameColWidthDefault));
    }),
    true};

TTagSessionState::TTagSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(ipNameColWidth, 0, 1, 0);
  SetIntsEx(ipNameColWidth, NameColWidthDefault);
  // The class record says IsCompare, so the setter keeps the comparison's
  // conditions only.
  SetDisplayFilter(DisplayFilter());
}

// ---------------------------------------------------------------------------
// The session

constinit const TTagSessionClassRec TTagSession::ClassRec{VtClassRecInit<TTagSession>("TTagSession"),
                                                          TagSessionKindInfo(), TagMapClass<TTagMapTree>()};

TTagSession::TTagSession(const TTagSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner)
{
  // A record without a map class gets the plain tree. The maker runs while only the TTagSession
  // part of the object exists, so it must not rely on members or overrides of a subclass.
  FMap = Class.MapClass ? Class.MapClass(*this) : std::make_unique<TTagMapTree>(*this);
}

TTagSession::~TTagSession()
{
  // The map job and the completion use the map.
  EndJobsForDestruction();
  FMap.reset();
}

TTagContent* TTagSession::GetCon(TFileSide Side) const
{
  return Side <= fsRight ? dynamic_cast<TTagContent*>(TFileSession::GetCon(Side)) : nullptr;
}

// The loop relies on the enum's order, with needMapRefresh last: asking for needMapInfo also
// includes everything up to needMapRefresh. Already pending needs are not added again, but the map
// is still notified.
void TTagSession::SetMapNeeds(TTagMapNeed Need)
{
  if (!FMap->Needs().Contains(Need)) {
    TTagMapNeeds needs;
    for (auto n = static_cast<int>(Need); n <= static_cast<int>(TTagMapNeed::needMapRefresh); ++n)
      needs.Include(static_cast<TTagMapNeed>(n));
    FMap->IncludeNeeds(needs);
  }
  FMap->NeedsChanged();
}

void TTagSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // Path[0] is the session's property and Path[1] the one inside it; a shorter path names no inner
  // property to react to.
  if (Path.size() < 2) return;
  // A side's load conversion changed: its tags are read again.
  if (Path[0] >= ipFormats && Path[0] <= ipFormats + fsRight &&
      (Path[1] == TFileFormat::ipConvertKind || Path[1] == TFileFormat::ipConvertLoadApp)) {
    // The format properties follow each other by side, so ipFormats + fsRight gives fsRight.
    const auto side = static_cast<TFileSide>(Path[0] - ipFormats);
    // The first announcement comes while the old value still holds, so the jobs have ended before
    // anything they read is altered.
    if (AChanging) CancelAndWaitFor();
    else if (GetCon(side)) SetConNeeds(side, 1);
    return;
  }
  TTagMapNeed need;
  if (Path[0] == ipRules && Path[1] == TTagRules::ipSigs) need = TTagMapNeed::needMapInfo;
  else if (Path[0] == ipState && Path[1] == TSessionState::ipInsigIgnored) need = TTagMapNeed::needMapRefresh;
  else return;
  if (AChanging) CancelAndWaitFor();
  else SetMapNeeds(need);
}

// Tags that are read again may differ, so the rows have to be aligned anew. ConDiscard and the
// conversion branch of PropChangingEx both reach the map this way.
void TTagSession::SetConNeeds(TFileSide Side, int First)
{
  SetMapNeeds(TTagMapNeed::needMapItems);
  TInherited::SetConNeeds(Side, First);
}

void TTagSession::ConDiscard(TFileSide Side)
{
  TInherited::ConDiscard(Side);
  SetConNeeds(Side, 1);
}

void TTagSession::MapDiscard()
{
  TInherited::MapDiscard();
  SetMapNeeds(TTagMapNeed::needMapItems);
}

void TTagSession::NeedsChanged()
{
  TInherited::NeedsChanged();
  FMap->NeedsChanged();
}

void TTagSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  TInherited::JobsCreate(Context, Options);
  const bool immediate = Options.Contains(joImmediateMode);
  if (Options.Empty() && FMap->GetHasNeeds()) JobStatusChanged();
  // Holds only the load jobs that JobCreate returned. The map job depends on each of them, so it
  // does not align sides that are still being read.
  std::vector<TThreadJob*> loads;
  for (TFileSide side : {fsLeft, fsRight})
    if (TTagContent* con = GetCon(side); con && con->GetHasNeeds())
      if (TThreadJob* job = con->JobCreate(Context, Options)) loads.push_back(job);
  // Run at once, a side that could not be read has no verdict.
  if (immediate)
    for (TFileSide side : {fsLeft, fsRight})
      if (const TTagContent* con = GetCon(side); con && !con->ErrorMsg().empty()) throw EJobError(con->ErrorMsg());
  if (FMap->GetHasNeeds()) {
    // The job keeps a raw pointer to the map, which is why the destructor ends the jobs before it
    // releases the map.
    TThreadJob* map = JobCreate(Context, Options, "Map.ProcessNeeds",
                                VtMethod<&TTagMapTree::ProcessNeedsRun>(FMap.get()), true, 0, {});
    if (map)
      for (TThreadJob* load : loads) map->AddDependency(load, jdtStrong);
  }
  if (!immediate) return;
  // No completion follows a run in immediate mode (a run without a view, as
  // a script's report): a new alignment is expanded here, so reports of
  // expanded rows see every tag.
  if (FMap->JustAligned()) {
    FMap->ExpandAll(FMap->Root());
    // Clearing the flag limits the expansion to once per alignment; otherwise the next run would
    // reopen rows collapsed in the meantime.
    FMap->SetJustAligned(false);
  }
  CompareInfoChanged();
}

void TTagSession::JobStatusCompleting(TJobContextStatus Status)
{
  TInherited::JobStatusCompleting(Status);
  TimerTimer();
}

void TTagSession::TimerTimer()
{
  TTagMapTree& map = *FMap;
  map.Updating(true);
  {
    // Ends the update at the close of this block even if one of the calls throws, so
    // Updating(true) is always matched.
    const auto updated = VtOnScopeExit([&map] { map.Updating(false); });
    map.ChangedAsNeeded(map.Root());
    map.RefreshChildren(map.Root());
    if (map.JustAligned()) {
      map.ExpandAll(map.Root());
      map.SetJustAligned(false);
    }
  }
  // Stands outside the block so that the position is restored only after the rows are visible and
  // expanded and the update has ended.
  RestorePos();
}

void TTagSession::Swap()
{
  TInherited::Swap();
  // The map has to turn over together with the session's sides, or its rows would show each file's
  // tags on the wrong side.
  FMap->Swap();
}
