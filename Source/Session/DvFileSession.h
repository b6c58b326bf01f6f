// File sessions: the base of every comparison of single files (text, table,
// pictures, ...).
//
// A file session holds one content per supported side (TFileContent,
// DvFileContent.h), a lock that job threads and the main thread share, an
// edit stack, a job context for loading and comparing (the changes context)
// and one for saving, the comparison result per side pair (TFileCompareInfo),
// the exit code it reports, and the link to the folder session it was opened
// from. It owns the generic flow: spec changes, needs, jobs, completion,
// compare status, exit code, saving. Kinds supply their content classes,
// format class and the comparison jobs (JobsCreate).
//
// Class functions are values of the class record (TSessionClassInfo):
// FormatClass, ContentClass, OutContentClass, EditSides (SupportsEditing),
// CompareSessionClass, MergeSessionClass, FileSides (Supports).
//
// Property indices continue TSession's: 5 to 7 the entries of the input
// sides, 8 to 11 the side formats, 12 to 14 NoEdit of the input sides, 15 to
// 18 the specs, 19 to 22 the titles, 23 to 26 the version-control specs.
// Entries, formats, titles and version-control specs never mark the saved
// session modified; specs and NoEdit do.
//
// Threads: every notice and event is raised on the main thread. Job code
// takes the lock while it reads or changes data the main thread draws;
// contents record what happened on job threads and CheckEvents delivers it.
//
// The session reads its class values from the record it was made with, so they
// hold in its constructor too. A changes context that completed is kept until
// the next run (it is still inside its own completion notice). A run that
// fails or is cancelled sets a comparison's exit code to 100. A kind whose
// running jobs use its own members cancels them in its destructor; jobs still
// running when the base destructor runs complete without notices (Destroying).
// Saving (DvFileSessionSave.cpp) writes a side only through the file system
// manager's write (GetWriteStream/GetWriteFile, then finish or cancel), so a
// failed, cancelled or declined save leaves the old file; the save job's own
// status decides success, one save runs at a time per session, and temporary
// copies for outside tools and a save conversion's input are files of the
// private temporary folder, never beside the user's file.
// tests/Dv/DvFileSessionTestSupport.h is a small real file kind for tests.
//
// Sessions without a view are made here too (CreateViewlessFileSession), and
// the merge that runs in one to write its output (GenerateMergeOutput, what
// the command line's automatic merge asks): it answers the conflicts, or the
// cause it met, naming the side that could not be read or the output that
// could not be written.
#pragma once

#include "DvFileContent.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "DvWorkspaces.h"
#include "VtEditStack.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TVtSettingsFiler;

// ---------------------------------------------------------------------------
// Compare status

// The result of a comparison: in two-way sessions the pair's status is in
// the fsCenter slot; in three-way sessions the left and right slots hold each
// side against the center.
struct TFileCompareInfo {
  std::int32_t ConflictCount = 0;
  std::array<TFileCompareStatus, 3> Status{fcsUnknownMod, fcsUnknownMod, fcsUnknownMod};
  friend bool operator==(const TFileCompareInfo&, const TFileCompareInfo&) = default;
};
// Indexed by InsigIgnored: [false] unimportant differences shown, [true] ignored.
using TFileCompareInfoArray = std::array<TFileCompareInfo, 2>;

// ---------------------------------------------------------------------------
// View state

// The record of a file state class: its class value IsCompare (true for
// comparisons, false for merge states).
struct TFileSessionStateClassRec : TVtPersistentClassRec {
  constexpr TFileSessionStateClassRec(const TVtPersistentClassRecInit& Init, bool AIsCompare)
      : TVtPersistentClassRec(Init), IsCompare(AIsCompare)
  {}
  bool IsCompare;
};

class TFileSessionState : public TVtPersistentOf<TFileSessionState, TSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit TFileSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipDisplayFilter = 0, ipMergeFavorSide = 2 };

  // The class value IsCompare of the object's class record.
  bool IsCompare() const;

  // A comparison keeps only showNoMod, showLeftMod, showRightMod and
  // showDiffMod; announced only when the value changes.
  TFileShowConditions DisplayFilter() const { return FDisplayFilter; }
  void SetDisplayFilter(TFileShowConditions Value);
  TMergeFavorSide MergeFavorSide() const { return FMergeFavorSide; }
  void SetMergeFavorSide(TMergeFavorSide Value);

  // Exchanges showLeftMod and showRightMod.
  void Swap() override;

private:
  TFileShowConditions FDisplayFilter{showNoMod, showSameMod, showLeftMod, showRightMod, showDiffMod, showConflict};
  TMergeFavorSide FMergeFavorSide = mfsNeither;
  static TFileShowConditions DisplayFilterDefault();
  bool DisplayFilterStored() const;
};

// ---------------------------------------------------------------------------
// Events

// A side's notice: loaded, needs-save changed, cleared, spec checked.
using TFileSideEvent = TVtMethodEvent<TFileSide>;
// A side is being saved (Before) or was saved; IsTemp for temporary copies.
using TFileConSavingEvent = TVtMethodEvent<TFileSide, bool /*IsTemp*/, bool /*Before*/>;
// The answer of a code-page question: Accepted false cancels the save; with
// the code page asked about the characters it cannot hold are lost, with
// another the side is written in that one instead.
using TFileCodePageDoneProc = std::function<void(bool Accepted, std::uint32_t CodePage)>;
// A side cannot be written in CodePage: the view asks and calls Done.
using TFileCodePageErrorEvent = TVtMethodEvent<TFileSide, std::uint32_t, const TFileCodePageDoneProc&>;

inline constexpr TVtResourceString SFileSessionSpecsJoin{"dvfilesession.sspecsjoin", "%s <--> %s"};
inline constexpr TVtResourceString SFileSessionRegistry{"dvfilesession.sregistry", "<registry>"};
inline constexpr TVtResourceString SFileSessionSaveFilter{"dvfilesession.ssavefilter", "%0:s files"};

// ---------------------------------------------------------------------------
// The session

class TFileSession : public TVtPersistentOf<TFileSession, TSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFileSession(TVtPersistent* AOwner = nullptr) : TFileSession(ClassRec, AOwner) {}
  // Leaves its folder session (reporting the exit code) and frees the
  // contents.
  ~TFileSession() override;

  // Integers rather than an enumeration, so that "ipSpecs + side" needs no cast.
  static constexpr std::int32_t ipEntries = 5, ipFormats = 8, ipNoEdit = 12, ipSpecs = 15, ipTitles = 19,
                                ipVcsSpecs = 23, ipFileSessionLast = 26;

  // --- class values ---
  // Read from the record the session was made with, so that they hold while
  // the contents are made in the constructor.
  const TFileFormatClassRec* FormatClass() const { return FClass->FormatClass(); }
  TFileContentClass ContentClass() const { return FClass->ContentClass(); }
  TFileContentClass OutContentClass() const { return FClass->OutContentClass(); }
  TSessionClass CompareSessionClass() const { return FClass->CompareSessionClass(); }
  TSessionClass MergeSessionClass() const { return FClass->MergeSessionClass(); }
  bool SupportsEditing(TFileSide Side) const { return FClass->SupportsEditing(Side); }
  using TSession::Supports;

  // --- the folder session ---
  // The folder session the comparison was opened from, or nullptr. Setting
  // it moves the session from the old folder session's open file sessions
  // to the new one's; a session without one reports its exit code.
  TDirBaseSession* Dir() const { return FDir; }
  void SetDir(TDirBaseSession* Value);

  // --- sides ---
  // The content of Side; nullptr for an unsupported side.
  TFileContent* GetCon(TFileSide Side) const { return FContents[Side].get(); }
  const std::string& GetSpecs(TFileSide Side) const;
  void SetSpecs(TFileSide Side, const std::string& Value);
  std::string GetTitles(TFileSide Side) const;
  void SetTitles(TFileSide Side, const std::string& Value);
  std::string GetVcsSpecs(TFileSide Side) const;
  void SetVcsSpecs(TFileSide Side, const std::string& Value);
  IVfsEntry* GetEntry(TFileSide Side) const;
  void SetEntry(TFileSide Side, IVfsEntry* Value);
  bool GetNoEdit(TFileSide Side) const;
  void SetNoEdit(TFileSide Side, bool Value);
  TFileFormat* GetFormats(TFileSide Side) const;
  TFileSessionState& GetState() const { return static_cast<TFileSessionState&>(State()); }
  // The specs of the sides the class supports (the others empty); with
  // Vcs a non-empty version-control spec replaces the spec.
  TFileStringArray GetSpecArray(bool Vcs = false) const;
  // Sets the spec of every side the class supports.
  void SetSpecArray(const TFileStringArray& Specs);
  // The title; else the short form of the version-control spec, else of the
  // spec; else "<registry>" for a registry spec.
  std::string GetShortSpecs(TFileSide Side) const;

  // --- stored specs ---
  // The element "Specs" below the filer's current level with the children
  // "Left", "Right", "Center" and "Output"; missing values are empty.
  static TFileStringArray ReadSpecs(TVtSettingsFiler& Filer);
  // Writes Specs there: empty values are left out, the children sorted.
  static void WriteSpecs(TVtSettingsFiler& Filer, const TFileStringArray& Specs);

  // Loads the class's saved defaults (the program's own with
  // ProgramDefaults, or when none are saved), under the session store's lock.
  void LoadDefaults(bool ProgramDefaults);

  // --- TSession overrides ---
  std::string GetAutoShortNameEx() const override;
  bool GetIsEmpty() const override;
  bool GetIsTemp() const override;
  int GetJobContextCount() const override { return 2; }
  TJobContext* GetJobContexts(int Index) const override;
  bool GetNeedsSave() const override;
  void CaptionChanged() override;
  void Close() override;
  void ProcessChanges() override;
  void Save(const std::string& Name) override;
  void SaveAsDefault() override;
  void SaveState() override;
  void Swap() override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  std::int32_t PropIndexOf(const void* Child) const override;
  bool PropModified(std::int32_t Index) const override;
  void PropsUnmodified() override;
  using TSession::PropsDummy;
  void PropsDummy(int DummyIndex) override;

  // --- virtual operations ---
  // Saving fsOutput counts as merged.
  virtual void ConSaved(TFileSide Side);
  virtual void DisabledChanged() {}
  virtual void EditGroupsDeleted() {}
  // Calls CheckEvents.
  virtual void EditSucceeded();
  // Each kind creates its content and comparison jobs here.
  virtual void JobsCreate(TJobContext* Context, TJobOptions Options) {}
  // OnJobStatusChanged, then ConNeedsSaveChanged for the editable sides.
  virtual void JobStatusChanged();
  virtual void JobStatusCompleting(TJobContextStatus Status) {}
  // After a changes run that failed: whether a side is to be read again in
  // another way (see TLineSession), its needs set; the run is then made
  // again, once.
  virtual bool RetryChanges(TJobContext* Context) { return false; }
  // Before: cancel and wait (input side). After: caption, format reopened,
  // need 0 of an input side pending.
  virtual void SpecChanging(TFileSide Side, bool Before);
  // Marks needs First to NeedHigh of Side pending (when First was not), then
  // the content's NeedsChanged.
  virtual void SetConNeeds(TFileSide Side, int First);
  // Unimportant differences are ignored and were all there was.
  virtual bool GetHasIgnored() const;
  virtual int GetJobProgress() const { return 0; }
  virtual std::string GetOpenDefaultExt() const { return {}; }
  virtual std::string GetOpenFilter() const { return {}; }
  virtual int GetPatchCount() const { return 0; }
  virtual int GetPatchIndex() const { return 0; }
  virtual void SetPatchIndex(int Value) {}
  virtual std::string GetPatchItemDescs(TFileSide Side, int Index) const { return {}; }
  virtual std::string GetPatchItemSpecs(TFileSide Side, int Index) const { return {}; }
  virtual TFilePatchKind GetPatchKind() const { return patchNormal; }
  // Delivers a pending caption change and the contents' notices.
  virtual void CheckEvents();
  // Cancels all jobs and waits.
  virtual void ConDiscard(TFileSide Side);
  // Raises OnConLoaded (re-marked while the edit stack is busy).
  virtual void ConLoaded(TFileSide Side);
  virtual void MapDiscard() {}
  // NeedsChanged of every supported input side's content.
  virtual void NeedsChanged();
  // UpdateFormats, then a new changes context running JobsCreate.
  virtual void ProcessChangesEx();
  // SupportsEditing holds for a side.
  virtual bool SupportsEditStack() const;

  // --- the lock ---
  void Lock() { FLock.lock(); }
  bool TryLock() { return FLock.try_lock(); }
  void Unlock() { FLock.unlock(); }
  std::recursive_mutex& LockObject() { return FLock; }

  TVtEditStack& EditStack() { return *FEditStack; }

  // --- jobs ---
  // The factory of every thread job of the session and its contents: named
  // "<class name>.<Info>", Synchronized applied, Tag stored, high-priority
  // jobs at the thread priority DvFileComparePriority. With joImmediateMode
  // the job runs at once in the calling thread, Completed is called directly
  // and the answer is nullptr; otherwise the job is answered (it is in the
  // context already) and runs with the context.
  TThreadJob* JobCreate(TJobContext* Context, TJobOptions Options, const std::string& Info, TJobEvent Run,
                        bool HighPriority, std::int64_t Tag, TJobEvent Completed);
  // Every supported input side whose content holds a load error reloads.
  void SetErrorNeeds();
  // Main thread, when the changes context is done.
  void ProcessChangesCompleted(void* Sender);
  void ProcessChangesProgress(void* Sender, std::int64_t Position, std::int64_t Max, std::int32_t Completed,
                              std::int32_t Count, bool Done, const std::string& Text);
  // jcsError when any supported input side holds a load error.
  TJobContextStatus GetAllJobStatus() const;
  TJobContextStatus JobStatus() const { return FJobStatus; }
  TJobContext* ChangesContext() const { return FChangesContext.get(); }
  double ChangesElapsed() const { return FChangesElapsed; }
  const std::string& ChangesMessage() const { return FChangesMessage; }
  // A view-less run of every job at once in the calling thread; false with
  // the error's message instead of raising.
  bool Generate(TJobContext* Context, TFileGenerateLevel Level, std::string& ErrorText);
  // The status a quick comparison keeps when Generate failed, Known being
  // the bytes' verdict: Known in the base (a side the rules cannot read still
  // differs byte for byte); a kind whose failed pass tells nothing of the
  // files answers fcsUnknownMod.
  virtual TFileCompareStatus GenerateFailedStatus(TFileCompareStatus Known) const { return Known; }
  TFileGenerateLevel GenerateLevel() const { return FGenerateLevel; }
  bool Disabled() const { return FDisabled; }
  // The session is being destroyed: the kind's part is gone, so job
  // completions deliver no notices.
  bool Destroying() const { return FDestroying; }
  // Cancels the running jobs and waits for them, their completions silenced:
  // the destructor of a kind whose jobs use its own members calls it first.
  // Idempotent; the file session's own destructor calls it last.
  void EndJobsForDestruction();
  void SetDisabled(bool Value);
  bool Synchronized() const { return FSynchronized; }
  void SetSynchronized(bool Value) { FSynchronized = Value; }

  // --- notices of the contents ---
  void ConNeedsSaveChanged(TFileSide Side);
  void SpecChecked(TFileSide Side);
  void Merged();
  // Main-thread notices raised for the view.
  void StorePos();
  void RestorePos();

  // --- compare status and exit code ---
  TFileCompareInfoArray& GetCompareInfo() { return FCompareInfo; }
  const TFileCompareInfoArray& GetCompareInfo() const { return FCompareInfo; }
  TFileCompareInfo& GetCompareInfo2() { return FCompareInfo[State().InsigIgnored()]; }
  std::int32_t GetConflictCount() const { return FCompareInfo[State().InsigIgnored()].ConflictCount; }
  TFileCompareStatus GetCompareStatus(bool Ignored) const;
  TFileCompareStatus GetCompareStatus2() const { return GetCompareStatus(State().InsigIgnored()); }
  void SetCompareStatus(TFileSide Side, TFileCompareStatus Status);
  void SetCompareStatus2(TFileCompareStatus Status) { SetCompareStatus(fsCenter, Status); }
  // After successful jobs and saves: tells the folder session, sets the
  // exit code, raises OnCompareInfoChanged.
  void CompareInfoChanged();
  // Empty sessions become unknown; a same result of byte-identical files
  // becomes binary same.
  virtual void ProcessCompareInfo(TJobContext* Context);
  std::int32_t ExitCode() const { return FExitCode; }
  void SetExitCode(std::int32_t Value) { FExitCode = Value; }

  // --- editing ---
  bool GetForcedNoEdit(TFileSide Side) const;
  bool GetAnyNoEdit(TFileSide Side) const;
  bool GetEditAllowed(TFileSide Side) const;
  bool SupportsAnyEditing() const;
  bool SupportsLines() const { return Noun() == nounTable || Noun() == nounText; }
  bool GetCanDiffFile() const;

  // --- unsaved changes and reloads ---
  TFileSides GetConNeedsSaveSides() const;
  bool GetSpecError(TFileSide Side) const;
  TFileSides GetNeedsReloadSidesReset();
  TFileSides GetFormatNeedsReopenSidesReset();
  TFileSides GetFormatNeedsDeletedSidesReset();
  void ResetNeedsReload(IVfsEntry* Entry);
  // Cancel, drop the side from the content cache, reopen its format, reload.
  void ConReload(TFileSide Side);

  // --- formats ---
  void FormatOpen(TFileSide Side, bool Automatic, const std::string& Name);
  // Re-detects the formats whose flag asks for it; raises OnFormatsUpdated.
  void UpdateFormats();
  TFileStringArray GetDetectedFormatNameArray(const TFileStringArray& Specs) const;
  TFileStringArray GetDetectedFormatNameArray2() const;

  // --- saving (DvFileSessionSave.cpp) ---
  // Saves Side to Spec through a save job; ErrorText empty on success.
  void ConSave(std::string& ErrorText, TFileSide Side, const std::string& Spec, bool IsTemp, bool KeepReadOnly,
               const TFileSaveData* SaveData);
  void ConSaving(TFileSide Side, bool IsTemp, bool Before);
  const std::string& SaveTargetSpec() const { return FSaveTargetSpec; }
  void SetSaveTargetSpec(const std::string& Value);
  std::string GetSaveDefaultExt() const;
  std::string GetSaveFilter() const;
  std::string GetSaveMergeDefaultExt() const;
  TFileSaveJob* GetSaveJob() const;
  TJobContext* SaveContext() const { return FSaveContext.get(); }
  void AssignToDir();
  void SaveAsChild();
  void SaveAsChildDefault();

  // --- public flags and events ---
  // The right side takes the spec its content detects (next changes job).
  bool DetectRightSpec = false;

  TNotifyEvent OnCompareInfoChanged;
  TFileSideEvent OnConLoaded;
  TFileSideEvent OnConNeedsSaveChanged;
  TFileConSavingEvent OnConSaving;
  TFileSideEvent OnConCleared;
  TFileCodePageErrorEvent OnCodePageError;
  TNotifyEvent OnEditCompleted;
  TVtMethodEvent<void*> OnRestoreEditPos;
  TNotifyEvent OnFormatsUpdated;
  TNotifyEvent OnJobStatusChanged;
  TNotifyEvent OnJobProgressChanged;
  TFileSideEvent OnSpecChecked;
  TNotifyEvent OnStorePos;
  TNotifyEvent OnRestorePos;

protected:
  // Makes the contents of the supported sides from Class's content classes
  // (the output side after ExitCode := 101), the edit stack and its notices;
  // job status jcsError. Kinds inherit it (using TVtPersistentOf::TVtPersistentOf;).
  TFileSession(const TSessionClassRec& Class, TVtPersistent* AOwner);

  void SetCaptionPendingIfUnnamed();
  // The save job context lives only while ConSave runs.
  std::unique_ptr<TJobContext>& SaveContextRef() { return FSaveContext; }
  // Whether sides A and B are byte-identical (the upgrade of a same result).
  bool FileSessionSameBinary(TJobContext* Context, TFileSide A, TFileSide B) const;

private:
  friend class TDirBaseSession;
  friend class TFileContent;
  // The folder session is going away: forget it and tell the view that every
  // side's caption may change.
  void DirDestroying();
  // Reads a side again: in-memory data is dropped, a file side reloads.
  void ReloadSide(TFileSide Side);
  // Which sides are stored: the supported ones, the output only while the
  // merge side is msOutput.
  bool SpecStored(TFileSide Side) const;
  void ReportExitCode();
  // Edit-stack notices.
  void EditStackCompleted(void* Sender);
  void EditStackEditingChanged(void* Sender);
  void EditStackGroupsDeleted(void* Sender);
  void EditStackRestore(void* Sender, void* Data);
  // The sides whose format's flag Reset answered (and cleared).
  TFileSides FormatSidesReset(bool (TFileFormat::*Reset)());

  const TSessionClassRec* FClass;

  TDirBaseSession* FDir = nullptr;
  std::array<std::unique_ptr<TFileContent>, 4> FContents;
  std::recursive_mutex FLock;
  std::unique_ptr<TVtEditStack> FEditStack;
  bool FDisabled = false;
  bool FDestroying = false;
  TFileGenerateLevel FGenerateLevel = genCompareFull;
  std::int32_t FExitCode = 0;
  std::string FSaveTargetSpec;
  std::unique_ptr<TJobContext> FChangesContext;
  // The last changes context after it completed: it is still inside its own
  // completion notice then, so it goes with the next run or the session.
  std::unique_ptr<TJobContext> FRetiredContext;
  // A failed run's context, inside its notice when the run was made again
  // (RetryChanges): it goes with the next run after that, or the session.
  std::unique_ptr<TJobContext> FRetriedContext;
  double FChangesElapsed = 0;
  std::string FChangesMessage;
  std::unique_ptr<TJobContext> FSaveContext;
  TJobContextStatus FJobStatus = jcsError;
  TFileCompareInfoArray FCompareInfo{};
  bool FSynchronized = false;
};

using TFileSessionClass = const TSessionClassRec*;

// Side names of the stored "Specs" element: "Left", "Right", "Center", "Output".
inline constexpr std::string_view FileSideSpecNames[] = {"Left", "Right", "Center", "Output"};

// ---------------------------------------------------------------------------
// Sessions and merges without a view

inline constexpr TVtResourceString SQuickCompareNoSessionClass{
    "dvquickcompare.snosessionclass", "No comparison kind is registered for these files."};
inline constexpr TVtResourceString SFileInputMissing{"dvcmdlinerequests.ssidemissing", "%s: %s was not found."};
inline constexpr TVtResourceString SFileInputFolder{"dvcmdlinerequests.ssidefolder", "%s: %s is a folder."};
inline constexpr TVtResourceString SFileOutputFolder{"dvcmdlinerequests.soutputfolder",
                                                          "%s: the folder of %s does not exist or is not a folder."};
inline constexpr TVtResourceString SFileMergeFailed{"dvcmdlinerequests.smergefailed", "The files could not be merged."};

// A view-less session of Class: with a folder session, its owner and the
// pair's settings when there are any, else the class's saved defaults.
// Raises EJobError when Class is no file comparison kind.
std::unique_ptr<TSession> CreateViewlessFileSession(TSessionClass Class, TDirBaseSession* Dir,
                                                    const TFileStringArray& Specs);

// Gives Session the sides of Data: each supported input side its entry, else
// its spec (the output its spec); every supported side its version-control
// spec and title.
void FileSessionSetSides(TFileSession& Session, const TFileSessionData& Data);

// What a merge without a view came to: its conflicts, or why it failed.
struct TFileMergeOutcome {
  std::int32_t Conflicts = 0;
  // Empty when the merge ran. Otherwise the cause the merge met: the side
  // that could not be read ("Left Side: ... was not found.", "...: File
  // Encoding Error (Line 1)"), the output whose folder is not one, or the
  // message the merge raised.
  std::string Error;
  bool Failed() const { return !Error.empty(); }
};

// Merges the files Data describes without a view (FileDataNew completes
// Data first) and writes the output when there is no conflict, or always
// with ForceConflictMarkers (then with markers). IgnoreInsig: unimportant
// differences do not conflict. A side that does not load fails the merge:
// its output would lack that side.
TFileMergeOutcome GenerateMergeOutput(TFileSessionData& Data, bool IgnoreInsig, bool ForceConflictMarkers);
