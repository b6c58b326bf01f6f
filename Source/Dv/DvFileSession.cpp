/*
 * Keeps the location of each side of a file comparison and the link to the folder session it was
 * opened from. Reading and bulk setting both pass through SetSpecs, so a side is announced only
 * when its text differs. Stored sides go through the "Specs" element, and SpecStored decides for
 * reading and writing alike which sides take part.
 */
#include "DvFileSession.h"

#include "DvDirSession.h"
#include "VtSettingsFiler.h"

#include <algorithm>

constinit const TSessionClassRec TFileSession::ClassRec{VtClassRecInit<TFileSession>("TFileSession"), TSessionClassInfo()};

TFileSession::~TFileSession() { SetDir(nullptr); }

void TFileSession::SetDir(TDirBaseSession* Value)
{
  if (FDir == Value) return;
  // The old folder session is told first, while FDir still points to it; the destructor takes this
  // path with nullptr.
  if (FDir) FDir->ChildRemove(this);
  FDir = Value;
  if (FDir) FDir->ChildAdd(this);
}

void TFileSession::DirDestroying()
{
  // Cleared directly, as SetDir would call ChildRemove on the session being destroyed.
  FDir = nullptr;
  // Side fsOutput (3), for example, is announced as index 15 + 3 = 18.
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Supports(static_cast<TFileSide>(side))) PropChanged(ipSpecs + side);
  PropsChanged();
}

void TFileSession::SetSpecs(TFileSide Side, const std::string& Value)
{
  if (FSpecs[Side] == Value) return;
  PropChanging(ipSpecs + Side, true);
  FSpecs[Side] = Value;
  PropChanging(ipSpecs + Side, false);
}

TFileStringArray TFileSession::GetSpecArray() const
{
  TFileStringArray result;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Supports(static_cast<TFileSide>(side))) result[side] = FSpecs[side];
  return result;
}

void TFileSession::SetSpecArray(const TFileStringArray& Specs)
{
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (Supports(static_cast<TFileSide>(side))) SetSpecs(static_cast<TFileSide>(side), Specs[side]);
}

TFileStringArray TFileSession::ReadSpecs(TVtSettingsFiler& Filer)
{
  TFileStringArray result;
  Filer.Find("Specs");
  Filer.Down();
  // Sides are read by name, so the sorted order WriteSpecs leaves does not matter.
  for (int side = fsLeft; side <= fsOutput; ++side) result[side] = Filer.ReadStr(std::string(FileSideSpecNames[side]), {});
  Filer.Up();
  return result;
}

void TFileSession::WriteSpecs(TVtSettingsFiler& Filer, const TFileStringArray& Specs)
{
  Filer.Find("Specs");
  Filer.Down();
  for (int side = fsLeft; side <= fsOutput; ++side) Filer.WriteStr(std::string(FileSideSpecNames[side]), Specs[side], {});
  Filer.WriteSort();
  Filer.Up();
}

bool TFileSession::SpecStored(TFileSide Side) const
{
  return Supports(Side) && (Side != fsOutput || MergeSide() == msOutput);
}

void TFileSession::LoadDefaults(bool ProgramDefaults)
{
  if (ProgramDefaults) LoadEx(nullptr);
  else LoadClassDefaults();
}

void TFileSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  if (DefaultsMode()) return;
  const TFileStringArray specs = ReadSpecs(Filer);
  // A stored side missing from the file becomes empty; a side that is not stored keeps its present
  // spec.
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SpecStored(static_cast<TFileSide>(side))) SetSpecs(static_cast<TFileSide>(side), specs[side]);
}

void TFileSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) {
    // Removes an element left by an earlier write, so defaults carry no locations.
    Filer.WriteDelete("Specs");
    return;
  }
  TFileStringArray specs;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SpecStored(static_cast<TFileSide>(side))) specs[side] = FSpecs[side];
  WriteSpecs(Filer, specs);
}
