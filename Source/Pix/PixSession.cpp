/*
 * Turns each change of a picture session's settings into work for its map tree. A setter announces
 * the change before and after it is made; PropChangingEx classifies the property path, stops the
 * running jobs on the first notice and asks for the matching map need on the second. AutoScale,
 * blend and offsets live in the session itself, while flip and rotation live in each side's
 * content, so PropsRead and PropsWrite handle those two by hand.
 */
#include "PixSession.h"

#include "VtPersistent.h"
#include "VtSettingsFiler.h"

#include <algorithm>

namespace {

// Both class records start from this value, so the shared classes are named once and the
// registered kind adds its captions, images and compare class.
constexpr TSessionClassInfo PixSessionKindInfo()
{
  return TagSessionKindInfo()
      .SetNoun(nounPix)
      .SetRulesClass(&TPixRules::ClassRec)
      .SetStateClass(&TPixCompareSessionState::ClassRec)
      .SetFormatClass(&TPixFormat::ClassRec)
      .SetContentClass(FileContentClass<TPixContent>());
}

// Indexed by TFile2Side, and also the names of the saved values, so a renamed entry no longer
// finds settings written before.
constexpr const char* PixSideNames[] = {"Left", "Right"};

}  // namespace

constinit const TTagSessionClassRec TPixSession::ClassRec{
    VtClassRecInit<TPixSession>("TPixSession",
                                [] {
                                  using S = TPixSession;
                                  // The defaults repeat the field initialisers of the class
                                  // (false, 50, 0, 0); the two have to change together.
                                  return VtProps(
                                      VtProp<&S::AutoScale, &S::SetAutoScale>("AutoScale")
                                          .Default(false)
                                          .StoredIf<&S::SessionPropsStored>(),
                                      VtProp<&S::BlendPct, &S::SetBlendPct>("BlendPct")
                                          .Default(S::BlendPctDefault)
                                          .StoredIf<&S::SessionPropsStored>(),
                                      VtProp<&S::OffsetX, &S::SetOffsetX>("OffsetX")
                                          .Default(0)
                                          .StoredIf<&S::SessionPropsStored>(),
                                      VtProp<&S::OffsetY, &S::SetOffsetY>("OffsetY")
                                          .Default(0)
                                          .StoredIf<&S::SessionPropsStored>());
                                }),
    PixSessionKindInfo(), TagMapClass<TPixMapTree>()};

constinit const TTagSessionClassRec TPixCompareSession::ClassRec{
    VtClassRecInit<TPixCompareSession>("TPixCompareSession"),
    PixSessionKindInfo()
        .SetCaption(SPixCompareCaption)
        .SetShortCaption(SPixCompareShortCaption)
        .SetLongHint(SPixCompareLongHint)
        .SetTitleEn("Picture Compare")
        .SetHomeImageIndex(5)
        .SetImageIndex(227)
        .SetCompareSessionClass(&TPixCompareSession::ClassRec),
    TagMapClass<TPixMapTree>()};

namespace {

struct TPixSessionRegistration {
  TPixSessionRegistration()
  {
    GetSessionClasses().Add(&TPixCompareSession::ClassRec);
    PixCompareSessionClass = &TPixCompareSession::ClassRec;
  }
};
// Constructed during static initialisation. The class record it points to is constinit, so it is
// ready by then whatever the order of the source files.
const TPixSessionRegistration PixSessionRegistration;

}  // namespace

TPixSession::TPixSession(const TTagSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner) {}

// Null when the side's content is not a picture, which is why the transform accessors below test
// the result.
TPixContent* TPixSession::GetCon(TFileSide Side) const { return dynamic_cast<TPixContent*>(TTagSession::GetCon(Side)); }

TPixFormat* TPixSession::GetFormats(TFileSide Side) const
{
  return dynamic_cast<TPixFormat*>(TFileSession::GetFormats(Side));
}

void TPixSession::SetBlendPct(std::int32_t Value) { SetField(ipBlendPct, FBlendPct, std::clamp(Value, 0, 100)); }

bool TPixSession::GetFlip(TFile2Side Side) const
{
  const TPixContent* con = GetCon(static_cast<TFileSide>(Side));
  return con && con->Flip();
}

void TPixSession::SetFlip(TFile2Side Side, bool Value)
{
  TPixContent* con = GetCon(static_cast<TFileSide>(Side));
  // Without a content there is nowhere to keep the value, so it is dropped; an equal value sends
  // no notice.
  if (!con || con->Flip() == Value) return;
  // The first notice lets running jobs stop before the content changes, the second asks for the
  // rebuild. The right side announces 27 + 1 = 28.
  PropChanging(ipFlip + Side, true);
  con->SetFlip(Value);
  PropChanging(ipFlip + Side, false);
}

TPixRotate TPixSession::GetRotate(TFile2Side Side) const
{
  const TPixContent* con = GetCon(static_cast<TFileSide>(Side));
  return con ? con->Rotate() : rot0;
}

void TPixSession::SetRotate(TFile2Side Side, TPixRotate Value)
{
  TPixContent* con = GetCon(static_cast<TFileSide>(Side));
  if (!con || con->Rotate() == Value) return;
  PropChanging(ipRotate + Side, true);
  con->SetRotate(Value);
  PropChanging(ipRotate + Side, false);
}

void TPixSession::SetMapNeedsEx(TPixMapNeed Need)
{
  TPixMapTree& map = GetMap();
  // A need that is already present is not added again, but NeedsChanged below runs in either case.
  if (!map.PixNeeds().Contains(Need)) {
    map.IncludeNeeds(TTagMapNeeds{TTagMapNeed::needMapInfo});
    map.IncludePixNeeds(TPixMapNeeds{Need});
  }
  map.NeedsChanged();
}

std::string TPixSession::GetOpenFilter() const { return PixOpenFilter(); }

void TPixSession::SetConNeeds(TFileSide Side, int First)
{
  SetMapNeedsEx(TPixMapNeed::needMapTransform);
  TInherited::SetConNeeds(Side, First);
}

void TPixSession::MapDiscard()
{
  TInherited::MapDiscard();
  // Asked for after the base's discard, so that the need is set on what the discard leaves.
  SetMapNeedsEx(TPixMapNeed::needMapTransform);
}

void TPixSession::JobStatusCompleting(TJobContextStatus Status)
{
  GetMap().JobStatusCompleting(Status);
  TInherited::JobStatusCompleting(Status);
}

void TPixSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  if (Path.empty()) return;
  enum { pcNone, pcBitmap, pcTransform, pcItems, pcColors } change = pcNone;
  if (Path.size() == 1) {
    // Relies on the indexes being contiguous: 27 to 31 are flips, rotations and AutoScale, 32 to
    // 34 blend and offsets. Index 30, the right side's rotation, is thus a transform.
    if (Path[0] >= ipFlip && Path[0] <= ipAutoScale) change = pcTransform;
    else if (Path[0] >= ipBlendPct && Path[0] <= ipOffsetY) change = pcBitmap;
  } else if (Path[0] == ipRules && Path[1] == TPixRules::ipReplacements) {
    change = pcBitmap;
  } else if (Path[0] == ipState) {
    switch (Path[1]) {
      case TSessionState::ipInsigIgnored: case TPixSessionState::ipGhost: case TPixSessionState::ipTolerance:
      case TPixSessionState::ipDiffMode:
        change = pcBitmap;
        break;
      case TPixSessionState::ipCompareTags: change = pcItems; break;
      case TPixSessionState::ipBGColor: case TPixSessionState::ipSigDiffColor: case TPixSessionState::ipSameColor:
      case TPixSessionState::ipSimilarColor:
        change = pcColors;
        break;
      default: break;
    }
  }
  switch (change) {
    case pcNone: return;
    case pcColors: SetMapNeedsEx(TPixMapNeed::needMapBitmap); return;
    default: break;
  }
  if (AChanging) {
    // Waiting here keeps a job from reading the setting while it is written; the work itself is
    // requested with the second notice.
    CancelAndWaitFor();
    return;
  }
  if (change == pcBitmap) SetMapNeedsEx(TPixMapNeed::needMapBitmap);
  else if (change == pcTransform) SetMapNeedsEx(TPixMapNeed::needMapTransform);
  else SetMapNeeds(TTagMapNeed::needMapItems);
}

void TPixSession::Swap()
{
  TInherited::Swap();
  // A blend of 30 becomes 70 and a second swap makes it 30 again, so two swaps restore the
  // session.
  FBlendPct = 100 - FBlendPct;
  FOffsetX = -FOffsetX;
  FOffsetY = -FOffsetY;
}

void TPixSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (const TFile2Side side : {fsLeft, fsRight}) {
    bool flip = false;
    TPixRotate rotate = rot0;
    if (!DefaultsMode()) {
      Filer.Find("Flip");
      Filer.Down();
      flip = Filer.ReadBool(PixSideNames[side], false);
      Filer.Up();
      Filer.Find("Rotate");
      Filer.Down();
      rotate = static_cast<TPixRotate>(Filer.ReadEnum(PixSideNames[side], PixRotateInfo, rot0));
      Filer.Up();
    }
    // Going through the setters means that a real change is announced and that a side without a
    // picture ignores the value.
    SetFlip(side, flip);
    SetRotate(side, rotate);
  }
}

void TPixSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) {
    Filer.WriteDelete("Flip");
    Filer.WriteDelete("Rotate");
    return;
  }
  Filer.Find("Flip");
  Filer.Down();
  for (const TFile2Side side : {fsLeft, fsRight}) Filer.WriteBool(PixSideNames[side], GetFlip(side), false);
  Filer.WriteSort();
  Filer.Up();
  Filer.Find("Rotate");
  Filer.Down();
  for (const TFile2Side side : {fsLeft, fsRight})
    Filer.WriteEnum(PixSideNames[side], PixRotateInfo, GetRotate(side), rot0);
  Filer.WriteSort();
  Filer.Up();
}
