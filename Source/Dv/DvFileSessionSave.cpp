// Saving a file session's sides and storing the session: the save jobs, the
// command-line save target of a merge, the save-dialog support, the stored
// elements and the per-pair settings of the folder session.
#include "DvFileSession.h"

#include "DvDirSession.h"
#include "VtException.h"
#include "VtSettingsFiler.h"

namespace {

[[noreturn]] void FileSaveNotImplemented()
{
  throw EVtException(VtLoadResString(SFileNotImplemented));
}

}  // namespace

// ---------------------------------------------------------------------------
// Contents

std::string TFileContent::Save(bool /*KeepReadOnly*/) { FileSaveNotImplemented(); }

std::string TFileContent::SaveAs(const std::string& /*ASpec*/, const TFileSaveData* /*SaveData*/)
{
  FileSaveNotImplemented();
}

std::string TFileContent::SaveAsTmp(std::string& TmpSpec, const std::string& /*Ext*/)
{
  TmpSpec.clear();
  FileSaveNotImplemented();
}

void TFileContent::SaveRun(void* /*Sender*/, TJob* /*Job*/) { FileSaveNotImplemented(); }

void TFileContent::SaveCompleted(void* /*Sender*/, TJob* /*Job*/) { FileSaveNotImplemented(); }

void TFileContent::SaveMergeOutput(TJobContext* /*Context*/) { FileSaveNotImplemented(); }

// ---------------------------------------------------------------------------
// The session

void TFileSession::ConSave(std::string& ErrorText, TFileSide /*Side*/, const std::string& /*Spec*/, bool /*IsTemp*/,
                           bool /*KeepReadOnly*/, const TFileSaveData* /*SaveData*/)
{
  ErrorText.clear();
  FileSaveNotImplemented();
}

void TFileSession::ConSaving(TFileSide Side, bool IsTemp, bool Before)
{
  if (OnConSaving) OnConSaving(this, Side, IsTemp, Before);
}

void TFileSession::SetSaveTargetSpec(const std::string& Value)
{
  if (FSaveTargetSpec == Value) return;
  FSaveTargetSpec = Value;
  FExitCode = 101;
}

std::string TFileSession::GetSaveDefaultExt() const { FileSaveNotImplemented(); }

std::string TFileSession::GetSaveFilter() const { FileSaveNotImplemented(); }

std::string TFileSession::GetSaveMergeDefaultExt() const { FileSaveNotImplemented(); }

TFileSaveJob* TFileSession::GetSaveJob() const { return nullptr; }

void TFileSession::AssignToDir() { FileSaveNotImplemented(); }

void TFileSession::SaveAsChild() { FileSaveNotImplemented(); }

void TFileSession::SaveAsChildDefault() { FileSaveNotImplemented(); }

void TFileSession::SaveAsDefault() { TInherited::SaveAsDefault(); }

void TFileSession::SaveState() { TInherited::SaveState(); }

// ---------------------------------------------------------------------------
// Persistence: the specs are stored unless DefaultsMode, the output spec only
// while the merge side is msOutput. NoEdit and the formats are still to come.

bool TFileSession::SpecStored(TFileSide Side) const
{
  return Supports(Side) && (Side != fsOutput || MergeSide() == msOutput);
}

void TFileSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  if (DefaultsMode()) return;
  const TFileStringArray specs = ReadSpecs(Filer);
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SpecStored(static_cast<TFileSide>(side))) SetSpecs(static_cast<TFileSide>(side), specs[side]);
}

void TFileSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) {
    Filer.WriteDelete("Specs");
    return;
  }
  TFileStringArray specs;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SpecStored(static_cast<TFileSide>(side))) specs[side] = GetSpecs(static_cast<TFileSide>(side));
  WriteSpecs(Filer, specs);
}

void TFileSession::PropsUnmodified() { TInherited::PropsUnmodified(); }

void TFileSession::PropsDummy(int DummyIndex) { TInherited::PropsDummy(DummyIndex); }
