// File contents: one side of a file session (DvFileSession).
//
// A content knows what its side is (spec, title, version-control spec, the
// file system entry with a snapshot of its size and time), how it is read (its
// own format object and a list of pending load steps, the needs, run by one
// changes job per side), where data that is no file lives (clipboard, named
// pipe, standard input: ClipData), and how the side is written back (save
// jobs, temporary copies for outside tools, save conversions).
//
// Line, tag and hex contents derive from TFileContent and override Create's
// work in their constructor, ProcessNeedRun, NeedHigh and the save hooks. A
// session makes its contents through the factories of its class record
// (TSessionClassInfo::ContentClass and OutContentClass); FileContentClass<T>
// makes such a factory:
//
//   TSessionClassInfo()...SetContentClass(FileContentClass<TMyContent>())
//
// Threads: ProcessChangesRun, ProcessNeedRun and SaveRun run on job threads
// and change only the content's own fields; they announce nothing directly.
// Titles go through the job's main-thread synchronisation, other notices are
// flags that CheckEvents delivers on the main thread once the jobs are done.
//
// A "clipboard://" side is read on the main thread through the clipboard
// reader the GUI installs (FileContentSetClipboardReader).
//
// Pipes and standard input are read by poll in 64 KiB blocks with the job's
// cancel check between waits (a FIFO without a writer holds no worker) and
// fail past PipeLimit() (1 GiB).
#pragma once

#include "DvFileMods.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "VtCodePage.h"
#include "VtDateTime.h"
#include "VtLineList.h"
#include "VtStreams.h"

#include "VfsMain.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileContent;
class TFileFormat;
class TFileSession;

inline constexpr TVtResourceString SFileContentUnavailable{"dvfilecontent.scontentunavailable", "Content Unavailable"};
inline constexpr TVtResourceString SFileRegistryNotSupported{"dvfilecontent.sregistrynotsupported",
                                                             "Registry Not Supported"};
inline constexpr TVtResourceString SFileNotFound{"dvfilecontent.sfilenotfound", "File Not Found (%s)"};
inline constexpr TVtResourceString SFileUnsupportedType{"dvfilecontent.sunsupportedtype", "Unsupported Type"};
inline constexpr TVtResourceString SFileConversionError{"dvfilecontent.sconversionerror", "Conversion Error"};
inline constexpr TVtResourceString SFileSaveConversionError{"dvfilecontent.ssaveconversionerror",
                                                            "Save Conversion Error"};
inline constexpr TVtResourceString SFileUnknownError{"dvfilecontent.sunknownerror", "Unknown Error"};
inline constexpr TVtResourceString SFileConverted{"dvfilecontent.sconverted", "Converted"};
inline constexpr TVtResourceString SFileClipboardAt{"dvfilecontent.sclipboardat", "Clipboard at %s"};
inline constexpr TVtResourceString SFilePipeAt{"dvfilecontent.spipeat", "Pipe at %s"};
inline constexpr TVtResourceString SFileStdinAt{"dvfilecontent.sstdinat", "Stdin at %s"};
inline constexpr TVtResourceString SFilePipeTooLarge{"dvfilecontent.spipetoolarge",
                                                     "%s holds more than %s bytes; it was not loaded."};

// The kinds of clipboard data a side can hold (the clipboard itself comes
// with the GUI).
enum class TFileClipKind : std::uint8_t { None, Text, Hex, Picture };

// A memory stream that holds UTF-8 text (clipboard text): such a side's code
// page is fixed, and the parse skips detection. The clipboard's own text
// stream is one.
using TFileUtf8MemoryStream = TVtUtf8MemoryStream;

// Reads the system clipboard on the main thread. Kind is what the session's
// noun asks for; the answer is the data of the kind the clipboard really
// holds: a TFileUtf8MemoryStream for text, a plain TMemoryStream for bytes,
// nullptr when it holds nothing that fits. A failure raises.
using TFileClipboardReader = std::unique_ptr<TStream> (*)(TFileClipKind Kind);
// Installs the reader a "clipboard://" side is read with (the GUI does at its
// start-up); nullptr removes it, and such a side then fails with
// "Unsupported Clipboard".
void FileContentSetClipboardReader(TFileClipboardReader Reader);
TFileClipboardReader FileContentClipboardReader();
// The kind of clipboard data that fits Noun: a picture for nounPix, text for
// nounReg, nounTable, nounText and nounXML, bytes for nounHex and nounOther.
TFileClipKind FileContentClipKind(TSessionNoun Noun);

// The code page and line ending a side is saved with.
struct TFileSaveData {
  std::uint32_t CodePage = 0;
  TVtLineEndingStyle LineEnding = lesUnix;
};

// The save of one side (ConSave makes it): its data, target and write options.
class TFileSaveJob : public TThreadJob {
public:
  using TThreadJob::TThreadJob;
  TFileSaveData SaveData;
  std::string Spec;
  TVfsWriteOptions WriteOptions{};
};

// Marks the save of a view-less merge's output (SaveMergeOutput).
class TFileSaveMergeOutputJob : public TSimpleJob {
public:
  using TSimpleJob::TSimpleJob;
};

// A content factory for the class record (TFileContentClass, DvSessions.h).
template <typename T>
constexpr TFileContentClass FileContentClass()
{
  return [](TFileSession& Session) -> std::unique_ptr<TFileContent> { return std::make_unique<T>(Session); };
}

class TFileContent {
public:
  // Makes the format from the session's format class (none when the class
  // has none) and, unless IsOutput, NeedHigh() + 1 pending needs. Subclasses
  // that change NeedHigh or IsOutput call InitNeeds() in their constructor.
  explicit TFileContent(TFileSession& ASession);
  // Frees ClipData, drops the entry (SetEntryNil) and frees the format.
  virtual ~TFileContent();
  TFileContent(const TFileContent&) = delete;
  TFileContent& operator=(const TFileContent&) = delete;

  // --- virtual operations ---
  // A load conversion of Source into Target; false: none applies.
  virtual bool ConvertLoadEx(TStream& Source, TStream& Target);
  virtual bool ConvertNeedsSave() const { return false; }
  virtual void ConvertSaveEx(TStream& Source, TStream& Target);
  // The right spec a detecting content proposes (DetectRightSpec).
  virtual std::string DetectedSpec() const { return {}; }
  // With an entry whose content is not available: "Content Unavailable".
  virtual void ProcessFileRun(TJob* Job);
  // One load step on a job thread; the base serves need 0 (see the source).
  virtual void ProcessNeedRun(TJob* Job, int Need);
  virtual void SaveCompletedEx(TJob* Job) {}
  virtual void SavePrep() {}
  // Writes the side to Stream; CodePage may be changed (line contents).
  virtual void SaveRunEx(TJob* Job, std::uint32_t& CodePage, TStream& Stream) {}
  // ClipData is UTF-8 text: the code page cannot change.
  virtual bool GetCodePageNoEdit() const;
  virtual std::string GetConvertedMsg() const;
  // Closes a version-control project, drops the entry, resets the snapshot.
  virtual void SetEntryNil();
  virtual bool GetExists() const { return !FSpec.empty(); }
  virtual bool GetForceSave() const { return false; }
  virtual void SetForceSave(bool Value) {}
  virtual TVtLineList* GetList() const { return nullptr; }
  virtual bool GetNeedsSave() const { return false; }
  virtual bool GetSpecIsLocal() const;
  virtual void SetSpecIsLocal(bool Value) {}
  virtual std::string GetSubSpec() const { return {}; }
  // Delivers the flags job threads set: spec checked, loaded, needs-save.
  virtual void CheckEvents();
  // Saving in Format needs a confirmation (the conversion would change).
  virtual bool ConfirmSave(const TFileFormat& Format) const;
  // Need 0 pending: ClipData freed, entry dropped.
  virtual void NeedsChanged();
  virtual bool IsOutput() const { return false; }
  // The session's exit code after this side was saved by Save (the output
  // or a save target): 0 by default.
  virtual std::int32_t SavedExitCode() const { return 0; }
  virtual int NeedHigh() const { return 0; }

  // --- side ---
  TFileSession& Session() const { return FSession; }
  // Which side this is (searched from fsOutput down to fsLeft).
  TFileSide GetSide() const;

  // --- spec, title, version-control spec, entry ---
  const std::string& Spec() const { return FSpec; }
  // What TFileSession::SetSpecs calls: announces ipSpecs + side around a
  // change; the same spec again looks for a missing file anew.
  void SetSpec2(const std::string& Value);
  // The silent form used while loading: marks the session modified.
  void SetSpec(const std::string& Value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  const std::string& VcsSpec() const { return FVcsSpec; }
  void SetVcsSpec(const std::string& Value);
  IVfsEntry* Entry() const { return FEntry.get(); }
  const IVfsEntryRef& EntryRef() const { return FEntry; }
  // What TFileSession::SetEntry calls: announces ipEntries + side.
  void SetEntry2(IVfsEntry* Value);
  // A file entry replaces the current one (snapshot, version-control
  // project); anything else drops it.
  void SetEntry(IVfsEntry* Value);
  // Takes the size and time snapshot of the entry.
  void EntryChanged();
  TDateTime EntryLastModified() const { return FEntryLastModified; }
  std::int64_t EntrySize() const { return FEntrySize; }
  bool VcsProjectOpen() const { return FVcsProjectOpen; }
  const std::string& ErrorMsg() const { return FErrorMsg; }
  void SetErrorMsg(const std::string& Value) { FErrorMsg = Value; }
  TFileFormat* Format() const { return FFormat.get(); }
  bool Converted() const { return FConverted; }
  void SetConverted(bool Value) { FConverted = Value; }
  bool NoEdit() const { return FNoEdit; }
  // Announces ipNoEdit + side and asks the session's ConNeedsSaveChanged.
  void SetNoEdit(bool Value);

  // --- needs ---
  bool GetNeeds(int Index) const;
  void SetNeeds(int Index, bool Value);
  bool GetHasNeeds() const;
  int NeedCount() const { return static_cast<int>(FNeeds.size()); }

  // --- in-memory sides ---
  // ClipData when it is a stream, else nullptr.
  TStream* GetClipStream() const { return FClipData.get(); }
  // Pictures come with the picture kind; nullptr until then.
  void* GetClipPicture() const { return nullptr; }
  void CreateClip(TFileClipKind Kind);
  void AssignClip(const TFileContent& Other);
  // Bytes, or Stream when given (its whole content), as a hex side.
  void InitHex(const std::string& Bytes, TStream* Stream, const std::string& Title);
  // Stream (nullptr: none) as a hex side, taken over: a stream of the side's
  // own, never one another content owns.
  void InitHex(std::unique_ptr<TStream> Stream, const std::string& Title);
  void InitText(const std::string& Text, const std::string& Title);

  // --- pending main-thread notices (set on job threads) ---
  void SetLoadedPending() { FLoadedPending = true; }
  void SetNeedsSaveChangedPending() { FNeedsSaveChangedPending = true; }
  void SetSpecCheckedPending() { FSpecCheckedPending = true; }
  bool LoadedPending() const { return FLoadedPending; }
  bool NeedsSaveChangedPending() const { return FNeedsSaveChangedPending; }
  bool SpecCheckedPending() const { return FSpecCheckedPending; }
  // Clears and answers a flag (the session's delivery).
  bool TakeLoadedPending() { return FLoadedPending.exchange(false); }
  bool TakeNeedsSaveChangedPending() { return FNeedsSaveChangedPending.exchange(false); }
  bool TakeSpecCheckedPending() { return FSpecCheckedPending.exchange(false); }

  // --- the changes job ---
  // Clears ErrorMsg and asks the session for the side's job, named
  // "Con.ProcessChanges - " and the side number; nullptr in immediate mode
  // (the job ran already).
  TThreadJob* JobCreate(TJobContext* Context, TJobOptions Options);
  void ProcessChangesRun(void* Sender, TJob* Job);
  void ProcessChangesCompleted(void* Sender, TJob* Job);
  // Keeps a load error (the first one) and answers whether to raise it.
  bool NeedsRaise(const Exception& Error);

  // Standard input and pipes are read up to this many bytes; more fails the
  // load. Settable for tests.
  static std::int64_t PipeLimit();
  static void SetPipeLimit(std::int64_t Value);

  // --- load conversions ---
  // Converted and the format makes a converted side read-only.
  bool GetConvertNoEdit() const;
  // Runs ConvertLoadEx; an empty result or an exception raises
  // "Conversion Error".
  void ConvertLoad(TStream& Source, TStream& Target);
  // Runs the outside conversion CmdLine (FileConvert) with this side's spec
  // as the original; failure raises "Conversion Error".
  void ProcessConvertExternalRun(TJob* Job, const std::string& CmdLine, const std::string& SourceSpec,
                                 const std::string& TargetSpec);
  // The same for this side's content: the entry's local file (or the read
  // cache's copy of it, held while the conversion runs) or, without an
  // entry, the clipboard's bytes saved to a temporary file (0600), deleted
  // afterwards. Takes the reload snapshot of this side.
  void ProcessConvertExternalContent(TJob* Job, const std::string& CmdLine, IVfsEntry* AEntry, TStream* Clip,
                                     const std::string& TargetSpec);

  // --- saving (DvFileSessionSave.cpp) ---
  // Each answers an error text, empty on success.
  std::string Save(bool KeepReadOnly);
  std::string SaveAs(const std::string& ASpec, const TFileSaveData* SaveData);
  // A temporary copy with extension Ext for outside tools, in a private
  // folder; TmpSpec is emptied on failure. The caller deletes it.
  std::string SaveAsTmp(std::string& TmpSpec, const std::string& Ext);
  void SaveRun(void* Sender, TJob* Job);
  void SaveCompleted(void* Sender, TJob* Job);
  void SaveMergeOutput(TJobContext* Context);

protected:
  // Sizes the needs after NeedHigh (all pending), none for outputs.
  void InitNeeds();
  // Replaces ClipData.
  void SetClipData(std::unique_ptr<TStream> Value) { FClipData = std::move(Value); }
  // Need 0 of the base: clipboard-like specs and entries.
  void ProcessNeed0(TJob* Job);
  // Need above 0 of the base: a clipboard-like spec without data fails.
  void CheckClipData() const;

private:
  // ClipData := what the clipboard reader answers, read on the main thread
  // (through Job's synchronisation from a job thread).
  void ReadClipboard(TJob* Job);
  void ReadPipe(TJob* Job, const std::string& Path, bool Stdin);
  void SetTitleSynchronized(TJob* Job, const std::string& Value);
  // Stores Value in Field between the notices of Index + side.
  void SetAnnounced(std::string& Field, std::int32_t Index, const std::string& Value);

  TFileSession& FSession;
  std::string FSpec;
  std::string FTitle;
  std::string FVcsSpec;
  std::string FErrorMsg;
  IVfsEntryRef FEntry;
  TDateTime FEntryLastModified = 0;
  std::int64_t FEntrySize = -1;
  bool FVcsProjectOpen = false;
  std::unique_ptr<TFileFormat> FFormat;
  std::vector<std::atomic<bool>> FNeeds;
  std::unique_ptr<TStream> FClipData;
  bool FConverted = false;
  bool FNoEdit = false;
  std::atomic<bool> FLoadedPending{false};
  std::atomic<bool> FNeedsSaveChangedPending{false};
  std::atomic<bool> FSpecCheckedPending{false};

  friend class TFileSession;
};
