// Saving a file session's sides and storing the session: the save jobs, the
// command-line save target of a merge, the save-dialog support, the stored
// elements and the per-pair settings of the folder session.
//
// A side is written through the file system manager's safe write: the new
// content goes to a place the manager hands out (a new file beside the
// target, or a private temporary file for other stores) and is put in place
// only once complete, so a failed, cancelled or declined save leaves the old
// file as it was. Temporary copies for outside tools and the intermediate file
// of a save conversion live in the process's private temporary folder (0700,
// files 0600), never beside the user's file.
#include "DvFileSession.h"

#include "DvDirSession.h"
#include "DvFileConvert.h"
#include "DvFileFormats.h"
#include "DvRuntimeVars.h"
#include "DvSpecStrings.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include "VfsManagerFiles.h"
#include "VfsManagerImpl.h"
#include "VfsWriteJobs.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

constexpr TVtResourceString SFileSaveRunning{"dvfilesessionsave.ssaverunning", "Another save is still running"};

// The job's error in the caller: its captured exception, else a cancellation.
[[noreturn]] void FileSaveRaiseJobError(TJob* Job)
{
  if (Job->HasCapturedError()) Job->RaiseException();
  throw EJobCancelled();
}

// Waits for Job (started already) and raises its error unless it succeeded.
void FileSaveWaitForJob(TJob* Job)
{
  Job->WaitFor();
  if (Job->Status() != jsSuccess) FileSaveRaiseJobError(Job);
}

// Deletes a file of ours when it goes out of scope.
class TFileSaveTempFile {
public:
  explicit TFileSaveTempFile(std::string AName) : FName(std::move(AName)) {}
  ~TFileSaveTempFile() { VtDeleteFile(FName); }
  TFileSaveTempFile(const TFileSaveTempFile&) = delete;
  TFileSaveTempFile& operator=(const TFileSaveTempFile&) = delete;
  const std::string& Name() const { return FName; }

private:
  std::string FName;
};

// The element names of the sides, "Left" to "Output".
std::string FileSaveSideName(int Side) { return std::string(FileSideSpecNames[Side]); }

}  // namespace

// ---------------------------------------------------------------------------
// Contents

std::string TFileContent::Save(bool KeepReadOnly)
{
  const std::string target = FSession.SaveTargetSpec().empty() ? FSpec : FSession.SaveTargetSpec();
  std::string error;
  FSession.ConSave(error, GetSide(), target, false, KeepReadOnly, nullptr);
  if (error.empty() && (!FSession.SaveTargetSpec().empty() || IsOutput())) FSession.SetExitCode(SavedExitCode());
  return error;
}

std::string TFileContent::SaveAs(const std::string& ASpec, const TFileSaveData* SaveData)
{
  std::string error;
  FSession.ConSave(error, GetSide(), ASpec, false, false, SaveData);
  return error;
}

std::string TFileContent::SaveAsTmp(std::string& TmpSpec, const std::string& Ext)
{
  TmpSpec.clear();
  std::string name;
  try {
    // The private temporary folder, whatever store the side lies on: a copy
    // beside the user's file could be read or replaced by others there.
    name = VtGetTempFilename({}, Ext);
  } catch (const Exception& E) {
    VtNotifyIfBadException();
    return E.Message();
  }
  std::string error;
  {
    const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(name); });
    FSession.ConSave(error, GetSide(), name, true, false, nullptr);
  }
  // A failed copy is nobody's to delete but ours: the caller gets no name.
  if (!error.empty()) VtDeleteFile(name);
  else TmpSpec = name;
  return error;
}

void TFileContent::SaveRun(void* /*Sender*/, TJob* Job)
{
  TFileSaveData data;
  std::string target;
  TVfsWriteOptions options{};
  if (auto* saveJob = dynamic_cast<TFileSaveJob*>(Job)) {
    data = saveJob->SaveData;
    target = saveJob->Spec;
    options = saveJob->WriteOptions;
  } else {
    // A view-less merge writes its output where it is.
    if (TVtLineList* list = GetList()) data.CodePage = list->GetCodePage();
    target = FSpec;
    if (DvBackupOnSave && FileBackupAllowed()) options.Include(woCreateBackup);
  }
  SavePrep();
  TJobContext* context = Job->Context();
  TVfsManager& manager = *VfsManager();

  TJob* dirJob = manager.ForceDirs(context, DvExtractFileDir(target));
  FileSaveWaitForJob(dirJob);
  auto* forceDirs = dynamic_cast<TVfsForceDirsJob*>(dirJob);
  const IVfsEntryExRef folder = forceDirs ? forceDirs->Folder() : IVfsEntryExRef();
  if (!folder) throw EResourceError(VtLoadResString(SVfsFolderNotFound));
  const std::string name = DvExtractFileName(target);

  std::uint32_t codePage = data.CodePage;
  TJob* commit = nullptr;
  const auto* editFormat = dynamic_cast<const TEditFileFormat*>(FFormat.get());
  const std::string convertCmd = editFormat ? editFormat->GetConvertSaveCmdLine() : std::string();
  if (!convertCmd.empty()) {
    // The side goes to a private file first; the conversion writes the place
    // the manager hands out.
    TFileSaveTempFile source(VtGetTempFilename({}, DvExtractFileExt(target)));
    {
      TVtFileStream stream(source.Name(), fmOpenWrite);
      SaveRunEx(Job, codePage, stream);
    }
    TVfsGetWriteFileJob* writeJob = manager.GetWriteFile(context, folder.get(), name, options);
    FileSaveWaitForJob(writeJob);
    const std::string local = writeJob->ResultFileName();
    try {
      if (!FileConvert(context, convertCmd, source.Name(), local, target, FFormat.get()))
        throw EVtConsoleError(VtLoadResString(SFileSaveConversionError));
      CheckForCancel(Job);
      commit = manager.FinishFileWrite(local);
    } catch (...) {
      manager.CancelFileWrite(local);
      throw;
    }
  } else {
    TVfsGetWriteStreamJob* writeJob = manager.GetWriteStream(context, folder.get(), name, options);
    FileSaveWaitForJob(writeJob);
    std::unique_ptr<TVfsWriteStream> stream = writeJob->TakeStream();
    if (!stream) FileSaveRaiseJobError(writeJob);
    try {
      if (ConvertNeedsSave()) {
        TMemoryStream memory;
        SaveRunEx(Job, codePage, memory);
        memory.SetPosition(0);
        try {
          ConvertSaveEx(memory, *stream);
        } catch (...) {
          VtNotifyIfBadException();
          throw EVtException(VtLoadResString(SFileSaveConversionError));
        }
        if (stream->GetSize() == 0) throw EVtException(VtLoadResString(SFileSaveConversionError));
      } else {
        SaveRunEx(Job, codePage, *stream);
      }
      CheckForCancel(Job);
    } catch (...) {
      manager.CancelStreamWrite(std::move(stream));
      throw;
    }
    commit = manager.FinishStreamWrite(std::move(stream));
  }
  if (auto* saveJob = dynamic_cast<TFileSaveJob*>(Job)) saveJob->SaveData.CodePage = codePage;
  FileSaveWaitForJob(commit);
}

void TFileContent::SaveCompleted(void* /*Sender*/, TJob* Job)
{
  if (Job->Status() != jsSuccess || FSession.Destroying()) return;
  SaveCompletedEx(Job);
  // What was saved is the converted text itself now.
  if (!IsOutput() && GetConvertNoEdit()) FConverted = false;
  FSession.ProcessCompareInfo(Job->Context());
}

void TFileContent::SaveMergeOutput(TJobContext* Context)
{
  auto* job = Context->MakeJob<TFileSaveMergeOutputJob>();
  job->SetInfoString(VtClassName(typeid(*this)) + ".SaveRun - " + std::to_string(fsOutput));
  try {
    SaveRun(nullptr, job);
  } catch (...) {
    job->CaptureError();
    job->Completed();
    throw;
  }
  job->SetResult(true);
}

// ---------------------------------------------------------------------------
// The session: saving

void TFileSession::ConSave(std::string& ErrorText, TFileSide Side, const std::string& Spec, bool IsTemp,
                           bool KeepReadOnly, const TFileSaveData* SaveData)
{
  ErrorText.clear();
  TFileContent* content = GetCon(Side);
  if (!content) return;
  TFileSaveData data;
  if (SaveData) {
    data = *SaveData;
  } else if (SupportsLines()) {
    if (TVtLineList* list = content->GetList()) {
      data.CodePage = list->GetCodePage();
      data.LineEnding = list->GetEndingStyle();
    }
  }

  // The main loop runs while a save waits; a second save then must not
  // free the running one's context.
  if (FSaveContext) {
    ErrorText = VtLoadResString(SFileSaveRunning);
    return;
  }
  FSaveContext = std::make_unique<TJobContext>(ViewOwner());
  // A save that fails before it runs frees its context again: one left
  // behind would refuse every later save as still running.
  auto freeOnFailure = VtOnScopeFail([this] { FSaveContext.reset(); });
  auto* job = FSaveContext->MakeJob<TFileSaveJob>();
  job->SetInfoString(std::string(ClassName()) + ".ConSaveRun - " + std::to_string(Side));
  job->SaveData = data;
  job->Spec = Spec;
  job->SetSynchronized(Synchronized());
  if (!IsTemp) {
    if (DvBackupOnSave && FileBackupAllowed()) job->WriteOptions.Include(woCreateBackup);
    if (KeepReadOnly) job->WriteOptions.Include(woKeepReadOnly);
    job->OnCompleted = VtMethod<&TFileContent::SaveCompleted>(content);
  }
  job->OnExecute = VtMethod<&TFileContent::SaveRun>(content);

  bool succeeded = false;
  {
    ConSaving(Side, IsTemp, true);
    const auto saved = VtOnScopeExit([&] {
      ConSaving(Side, IsTemp, false);
      FSaveContext.reset();
    });
    freeOnFailure.Dismiss();
    // Preparatory jobs the view added come first.
    for (std::int32_t i = 0; i < FSaveContext->JobCount(); ++i)
      if (TJob* other = FSaveContext->Jobs(i); other != job) job->AddDependency(other, jdtStrong);
    FSaveContext->Run();
    FSaveContext->WaitFor();
    // A job that raised EJobCancelled ends cancelled in a context that
    // still counts as done: the job's own status decides.
    succeeded = FSaveContext->Status() == jcsSuccess && job->Status() == jsSuccess;
    ErrorText = FSaveContext->ErrorMessage();
    // A save that ended without an error text was cancelled (a declined
    // question): it must not read as saved.
    if (!succeeded && ErrorText.empty()) ErrorText = EJobCancelled::DefaultMessage;
  }
  if (!succeeded || IsTemp) return;

  if (Side == fsOutput) content->SetForceSave(false);
  if (Spec == content->Spec()) {
    if (Side != fsOutput) content->EntryChanged();
  } else if (Side == fsOutput || Spec != FSaveTargetSpec) {
    content->SetSpec(Spec);
    if (Side != fsOutput) {
      TJobContext context(ViewOwner());
      TVfsGetEntryJob* getEntry = VfsManager()->GetEntry(&context, Spec);
      context.Run();
      context.WaitFor();
      const IVfsEntryExRef entry = getEntry->Status() == jsSuccess ? getEntry->Entry() : IVfsEntryExRef();
      content->SetEntry(entry.get());
    } else {
      SetMergeSide(msOutput);
    }
    content->SetTitle({});
    content->SetVcsSpec({});
    SetModified(true);
    PropChanged(ipSpecs + Side);
    CaptionChanged();
  }
  {
    Updating(true);
    const auto endUpdating = VtOnScopeExit([this] { Updating(false); });
    ConSaved(Side);
    if (Side != fsOutput) ConLoaded(Side);
  }
  ProcessChanges();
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

std::string TFileSession::GetSaveDefaultExt() const
{
  if (Supports(fsOutput)) {
    std::string ext = GetSaveMergeDefaultExt();
    if (!ext.empty()) return ext;
  }
  return GetOpenDefaultExt();
}

std::string TFileSession::GetSaveFilter() const
{
  if (Supports(fsOutput)) {
    const std::string ext = GetSaveMergeDefaultExt();
    if (!ext.empty()) {
      std::string upper = ext;
      std::transform(upper.begin(), upper.end(), upper.begin(), VtAsciiUpper);
      return ::Format(VtLoadResString(SFileSessionSaveFilter), {upper}) + "|*." + ext;
    }
  }
  return GetOpenFilter();
}

std::string TFileSession::GetSaveMergeDefaultExt() const
{
  for (TFileSide side : {fsOutput, fsCenter, fsLeft, fsRight}) {
    if (!Supports(side)) continue;
    const std::string& spec = GetSpecs(side);
    if (!FileCanSave(spec)) continue;
    std::string ext = DvExtractFileExt(spec);
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    if (!ext.empty()) return ext;
  }
  return {};
}

TFileSaveJob* TFileSession::GetSaveJob() const
{
  if (!FSaveContext) return nullptr;
  for (std::int32_t i = 0; i < FSaveContext->JobCount(); ++i)
    if (auto* job = dynamic_cast<TFileSaveJob*>(FSaveContext->Jobs(i))) return job;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The session: settings kept by the folder session

namespace {

// Delivers a caption change the folder session's settings left pending.
void FileSaveDirCaption(TDirBaseSession& Dir)
{
  if (Dir.CaptionPending()) Dir.CaptionChanged();
}

}  // namespace

void TFileSession::AssignToDir()
{
  if (!FDir) return;
  if (TFileSession* settings = FDir->GetChildSettings(SessionClass(), GetSpecArray(false))) settings->Assign(*this);
}

void TFileSession::SaveAsChild()
{
  if (!FDir) return;
  FDir->ChildItems().Get(SessionClass(), GetSpecArray(false), nullptr, true)->Assign(*this);
  FileSaveDirCaption(*FDir);
}

void TFileSession::SaveAsChildDefault()
{
  if (!FDir) return;
  FDir->ChildItems().Delete(SessionClass(), GetSpecArray(false));
  FDir->Defaults().Get(SessionClass(), true)->Assign(*this);
  FileSaveDirCaption(*FDir);
}

void TFileSession::SaveAsDefault()
{
  if (FDir) {
    FDir->ChildItems().Delete(SessionClass(), GetSpecArray(false));
    FDir->Defaults().Delete(SessionClass(), {});
    FileSaveDirCaption(*FDir);
  }
  TInherited::SaveAsDefault();
}

void TFileSession::SaveState()
{
  if (FDir) {
    if (TFileSession* settings = FDir->GetChildSettings(SessionClass(), GetSpecArray(false))) {
      settings->State().Assign(State());
      State().SetModified(false);
      return;
    }
  }
  TInherited::SaveState();
}

// ---------------------------------------------------------------------------
// Persistence

bool TFileSession::SpecStored(TFileSide Side) const
{
  return Supports(Side) && (Side != fsOutput || MergeSide() == msOutput);
}

namespace {

// The format class has no settings worth a side's own choice.
bool FileSaveBasicFormats(const TFileFormatClassRec* Class)
{
  return !Class || Class->InheritsFrom(&TBasicFileFormat::ClassRec);
}

// The stored code of a side's format: empty for an automatic choice.
std::string FileSaveFormatCode(const TFileFormat* Format)
{
  return Format && !Format->Automatic() ? Format->GetCode() : std::string();
}

// Opens a side's format by its stored code; an empty code makes the choice
// automatic, made by detection at the next changes run.
void FileSaveOpenFormat(TFileSession& Session, TFileSide Side, const std::string& Code)
{
  TFileFormat* format = Session.GetFormats(Side);
  if (!format) return;
  if (Code.empty()) {
    Session.FormatOpen(Side, true, {});
    format->Reopen();
  } else {
    Session.FormatOpen(Side, false, CodeToName(format->ClassName(), Code));
  }
}

}  // namespace

void TFileSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  if (!DefaultsMode()) {
    const TFileStringArray specs = ReadSpecs(Filer);
    for (int i = fsLeft; i <= fsOutput; ++i) {
      const auto side = static_cast<TFileSide>(i);
      if (!SpecStored(side)) continue;
      TFileContent* content = GetCon(side);
      // Clipboard data is read anew: the same pseudo-spec must count as a change.
      if (IsClipSpec(specs[side]) && specs[side] == content->Spec()) SetSpecs(side, {});
      SetSpecs(side, specs[side]);
      if (side != fsOutput) ConReload(side);
      content->SetTitle({});
      content->SetVcsSpec({});
    }
  }

  for (int i = fsLeft; i <= fsCenter; ++i) {
    const auto side = static_cast<TFileSide>(i);
    if (!Supports(side) || !SupportsEditing(side)) continue;
    bool value = false;
    if (!DefaultsMode()) {
      Filer.Find("NoEdit");
      Filer.Down();
      value = Filer.ReadBool(FileSaveSideName(side), false);
      Filer.Up();
    }
    SetNoEdit(side, value);
  }

  if (DefaultsMode() || FileSaveBasicFormats(FormatClass())) {
    for (int side = fsLeft; side <= fsOutput; ++side)
      if (Supports(static_cast<TFileSide>(side))) FileSaveOpenFormat(*this, static_cast<TFileSide>(side), {});
  } else if (Supports(fsOutput)) {
    // A merge's sides share one format.
    const std::string code = Filer.ReadStr("Formats", {});
    for (int side = fsLeft; side <= fsOutput; ++side)
      if (Supports(static_cast<TFileSide>(side))) FileSaveOpenFormat(*this, static_cast<TFileSide>(side), code);
  } else {
    TFileStringArray codes;
    Filer.Find("Formats");
    Filer.Down();
    for (int side = fsLeft; side <= fsOutput; ++side) codes[side] = Filer.ReadStr(FileSaveSideName(side), {});
    Filer.Up();
    for (int side = fsLeft; side <= fsOutput; ++side)
      if (Supports(static_cast<TFileSide>(side))) FileSaveOpenFormat(*this, static_cast<TFileSide>(side), codes[side]);
  }
}

void TFileSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) {
    Filer.WriteDelete("Specs");
    Filer.WriteDelete("NoEdit");
    Filer.WriteDelete("Formats");
    return;
  }
  TFileStringArray specs;
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (SpecStored(static_cast<TFileSide>(side))) specs[side] = GetSpecs(static_cast<TFileSide>(side));
  WriteSpecs(Filer, specs);

  Filer.Find("NoEdit");
  Filer.Down();
  for (int i = fsLeft; i <= fsCenter; ++i) {
    const auto side = static_cast<TFileSide>(i);
    if (Supports(side) && SupportsEditing(side)) Filer.WriteBool(FileSaveSideName(side), GetNoEdit(side), false);
  }
  Filer.WriteSort();
  Filer.Up();

  if (FileSaveBasicFormats(FormatClass())) {
    Filer.WriteDelete("Formats");
  } else if (Supports(fsOutput)) {
    // One value; children of a compare's element would shadow it.
    Filer.WriteDelete("Formats");
    Filer.WriteStr("Formats", FileSaveFormatCode(GetFormats(fsLeft)), {});
  } else {
    Filer.Find("Formats");
    Filer.Down();
    for (int side = fsLeft; side <= fsOutput; ++side) {
      const std::string code =
          Supports(static_cast<TFileSide>(side)) ? FileSaveFormatCode(GetFormats(static_cast<TFileSide>(side))) : "";
      Filer.WriteStr(FileSaveSideName(side), code, {});
    }
    Filer.WriteSort();
    Filer.Up();
    if (Filer.Find("Formats")) Filer.WriteCleanup();
  }
}

void TFileSession::PropsUnmodified()
{
  TInherited::PropsUnmodified();
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (TFileFormat* format = GetFormats(static_cast<TFileSide>(side))) format->SetModified(false);
}

void TFileSession::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  // A sample names a format on every input side; the output follows them.
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TFileFormat* format = GetFormats(static_cast<TFileSide>(side))) format->OpenEx(false, "Dummy");
  if (TFileFormat* format = GetFormats(fsOutput)) format->OpenCodeEx(true, "Dummy");
}
