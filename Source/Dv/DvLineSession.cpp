#include "DvLineSession.h"

#include "VtSettingsFiler.h"

// ---------------------------------------------------------------------------
// TLineAlignDef

namespace {
constexpr TDvAlignKind AlignKindStoredDefault = alignSmart;
constexpr bool NeverAlignDiffsStoredDefault = false;
constexpr std::int32_t SkewToleranceStoredDefault = 2000;
constexpr bool UseClosenessStoredDefault = true;

std::string AlignKindKey(bool ShortKey) { return ShortKey ? "Kind" : "AlignKind"; }
}  // namespace

void TLineAlignDef::Read(TVtSettingsFiler& Filer, bool ShortKey)
{
  AlignKind = static_cast<TDvAlignKind>(Filer.ReadEnum(AlignKindKey(ShortKey), AlignKindInfo, AlignKindStoredDefault));
  NeverAlignDiffs = Filer.ReadBool("NeverAlignDiffs", NeverAlignDiffsStoredDefault);
  SkewTolerance = Filer.ReadInt("SkewTolerance", SkewToleranceStoredDefault);
  UseCloseness = Filer.ReadBool("UseCloseness", UseClosenessStoredDefault);
  if (ShortKey) FixUp();
}

void TLineAlignDef::Write(TVtSettingsFiler& Filer, bool ShortKey) const
{
  Filer.WriteEnum(AlignKindKey(ShortKey), AlignKindInfo, AlignKind, AlignKindStoredDefault);
  Filer.WriteBool("NeverAlignDiffs", NeverAlignDiffs, NeverAlignDiffsStoredDefault);
  Filer.WriteInt("SkewTolerance", SkewTolerance, SkewToleranceStoredDefault);
  Filer.WriteBool("UseCloseness", UseCloseness, UseClosenessStoredDefault);
}

void TLineAlignDef::FixUp()
{
  if (NeverAlignDiffs) UseCloseness = false;
  if (SkewTolerance < 2) SkewTolerance = 1;
}

// ---------------------------------------------------------------------------
// TLineRules

constinit const TVtPersistentClassRec TLineRules::ClassRec = VtClassRec<TLineRules>("TLineRules");

void TLineRules::SetAlignDef(TLineAlignDef Def)
{
  Def.FixUp();
  if (Def == FAlignDef) return;
  PropChanging(ipAlignDef, true);
  FAlignDef = Def;
  PropChanging(ipAlignDef, false);
}

void TLineRules::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  FAlignDef.Read(Filer, false);
}

void TLineRules::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  FAlignDef.Write(Filer, false);
}

// ---------------------------------------------------------------------------
// TLineMapList

void TLineMapList::Add(const TIndices& Indices)
{
  for (int side = 0; side < InSideCount; ++side) {
    if (Indices[side] < 0) continue;
    FExists[side].SetItems(FCount, true);
    if (FFirst[side] < 0) FFirst[side] = Indices[side];
  }
  ++FCount;
}

void TLineMapList::Clear()
{
  FCount = 0;
  for (TVtBooleanList& exists : FExists) exists.Clear();
  FFirst = {-1, -1, -1};
}

void TLineMapList::Store(const TLineMapGetConIndexFunc& GetIndex, std::int32_t Sheet, std::int32_t First,
                         std::int32_t Last)
{
  Clear();
  for (std::int32_t index = First; index <= Last; ++index) {
    TIndices indices;
    for (int side = 0; side < InSideCount; ++side) indices[side] = GetIndex(static_cast<TFileInSide>(side), Sheet, index);
    Add(indices);
  }
}

void TLineMapList::Restore(const TLineMapSetConIndexProc& SetIndex, std::int32_t Sheet, std::int32_t Start,
                           bool SwapSides) const
{
  TIndices running = FFirst;
  for (std::int32_t row = 0; row < FCount; ++row)
    for (int side = 0; side < InSideCount; ++side) {
      TFileInSide target = static_cast<TFileInSide>(side);
      if (SwapSides && target != fsCenter) target = target == fsLeft ? fsRight : fsLeft;
      if (FExists[side].Items(row)) SetIndex(target, Sheet, Start + row, running[side]++);
      else SetIndex(target, Sheet, Start + row, -1);
    }
}

void TLineMapList::UpdateEOF(std::int32_t Row, std::int32_t LineIndex, TFileInSide Side)
{
  FExists[Side].SetItems(Row, true);
  if (FFirst[Side] < 0) FFirst[Side] = LineIndex;
}
