#include "DvDirSessionTestSupport.h"

#include "VtSettingsFiler.h"

constinit const TSessionClassRec TDirTestFileSession::ClassRec{
    VtClassRecInit<TDirTestFileSession>("TDirTestFileSession",
                                        [] { return VtProps(VtProp<&TDirTestFileSession::Level>("Level")); }),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestfile", "Test &File Compare"})
        .SetTitleEn("Test File Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})};

constinit const TSessionClassRec TDirTestMergeFileSession::ClassRec{
    VtClassRecInit<TDirTestMergeFileSession>("TDirTestMergeFileSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestfilemerge", "Test File &Merge"})
        .SetTitleEn("Test File Merge")
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsCenter, fsOutput})};

constinit const TSessionClassRec TDirTestDirSession::ClassRec{
    VtClassRecInit<TDirTestDirSession>("TDirTestDirSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestdir", "Test F&older Compare"})
        .SetTitleEn("Test Folder Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};

constinit const TSessionClassRec TDirTestDirMergeSession::ClassRec{
    VtClassRecInit<TDirTestDirMergeSession>("TDirTestDirMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.sdirtestdirmerge", "Test Folder M&erge"})
        .SetTitleEn("Test Folder Merge")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight, dsCenter, dsOutput})};

namespace {
const TSessionClassRegistration<TDirTestFileSession> DirTestFileSessionRegistration;
const TSessionClassRegistration<TDirTestMergeFileSession> DirTestMergeFileSessionRegistration;
const TSessionClassRegistration<TDirTestDirSession> DirTestDirSessionRegistration;
const TSessionClassRegistration<TDirTestDirMergeSession> DirTestDirMergeSessionRegistration;

const TDirTestEntry& DirTestEntryOf(IVfsEntry* Entry) { return *reinterpret_cast<const TDirTestEntry*>(Entry); }
std::string DirTestEntrySpec(IVfsEntry* Entry, bool /*LogSpec*/) { return DirTestEntryOf(Entry).Spec; }
bool DirTestEntryReadOnly(IVfsEntry* Entry) { return DirTestEntryOf(Entry).ReadOnly; }
}  // namespace

void TDirTestDirSession::SetNoEdit(TDirSide Side, bool Value)
{
  if (FNoEdit[Side] == Value) return;
  PropChanging(ipNoEdit + Side, true);
  FNoEdit[Side] = Value;
  PropChanging(ipNoEdit + Side, false);
}

void TDirTestDirSession::SetSideText(TDirStringArray& Texts, std::int32_t First, TDirSide Side, const std::string& Value)
{
  if (Texts[Side] == Value) return;
  PropChanging(First + Side, true);
  Texts[Side] = Value;
  PropChanging(First + Side, false);
}

void TDirTestDirSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  if (DefaultsMode()) return;
  const TFileStringArray specs = TFileSession::ReadSpecs(Filer);
  for (int side = dsLeft; side <= dsOutput; ++side)
    if (Supports(static_cast<TDirSide>(side))) SetSpecs(static_cast<TDirSide>(side), specs[side]);
}

void TDirTestDirSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) Filer.WriteDelete("Specs");
  else TFileSession::WriteSpecs(Filer, FSpecs);
}

TDvEntryRef DirTestEntry(const std::string& Spec, bool ReadOnly)
{
  auto entry = std::make_shared<TDirTestEntry>(TDirTestEntry{Spec, ReadOnly});
  // The session code holds entries as IVfsEntry pointers it never reads
  // itself; the hooks turn them back into TDirTestEntry.
  return TDvEntryRef(entry, reinterpret_cast<IVfsEntry*>(entry.get()));
}

TDirTestEntryHooks::TDirTestEntryHooks()
{
  DvSetEntrySpecHook(&DirTestEntrySpec);
  DvSetEntryReadOnlyHook(&DirTestEntryReadOnly);
}

TDirTestEntryHooks::~TDirTestEntryHooks()
{
  DvSetEntrySpecHook(nullptr);
  DvSetEntryReadOnlyHook(nullptr);
}
