/*
 * Finds and holds the content of one side of a file session: a spec is resolved to a file entry,
 * or clipboard, pipe or standard input data is read into FClipData. JobCreate makes a job whose
 * run walks the needs, a row of flags for load steps still to do, starting with need 0, which
 * finds the source. The run leaves pending marks, and the completion step reports them to the
 * session through CheckEvents. Ordinary load errors end up in FErrorMsg instead of leaving the
 * job, except when only a compare status is wanted. Property changes are announced in pairs,
 * PropChanging with true before and false after.
 */
#include "DvFileContent.h"

#include "DvFileConvert.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtDateTime.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtStrProcsConvert.h"
#include "VtStrProcs.h"
#include "VtTime.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

// Pipes and standard input are read in blocks of this size.
constexpr std::size_t FileContentPipeBlock = 65536;
// The cancel check runs at least this often while a pipe has no data.
constexpr int FileContentPipePollMs = 50;

// Atomic because a load job reads it while another thread may set it. The start value is
// 1073741824 bytes (1 GiB); the cast makes the shift a 64-bit one.
std::atomic<std::int64_t> FileContentPipeLimit{std::int64_t(1) << 30};

std::string FileContentSideNumber(TFileSide Side) { return std::to_string(static_cast<int>(Side)); }

// Closes a descriptor this unit opened.
struct TFileContentFd {
  // -1 means nothing to close. ReadPipe leaves it so for standard input, which this unit did not
  // open.
  int Fd = -1;
  ~TFileContentFd()
  {
    if (Fd >= 0) ::close(Fd);
  }
};

// Appends the rest of Source to Target.
void FileContentCopyStream(TStream& Source, TStream& Target)
{
  std::vector<char> block(FileContentPipeBlock);
  for (;;) {
    const std::int64_t got = Source.Read(block.data(), static_cast<std::int64_t>(block.size()));
    // Ends on 0 as well as on a negative result. Copying starts at Source's current position, so
    // callers rewind first.
    if (got <= 0) break;
    Target.WriteBuffer(block.data(), got);
  }
}

// The context a load step runs its own jobs in: the job's, or (without a
// job) one of its own that Own keeps.
TJobContext* FileContentJobContext(TJob* Job, TFileSession& Session, std::unique_ptr<TJobContext>& Own)
{
  // With a job Own stays empty. Otherwise the returned pointer is valid only as long as the caller
  // keeps Own.
  if (Job) return Job->Context();
  Own = std::make_unique<TJobContext>(Session.ViewOwner());
  return Own.get();
}

// While this is null, ReadClipboard reports the clipboard as unsupported.
std::atomic<TFileClipboardReader> FileContentClipboardReaderHook{nullptr};

}  // namespace

void FileContentSetClipboardReader(TFileClipboardReader Reader) { FileContentClipboardReaderHook.store(Reader); }

TFileClipboardReader FileContentClipboardReader() { return FileContentClipboardReaderHook.load(); }

TFileClipKind FileContentClipKind(TSessionNoun Noun)
{
  switch (Noun) {
  case nounPix: return TFileClipKind::Picture;
  case nounReg:
  case nounTable:
  case nounText:
  case nounXML: return TFileClipKind::Text;
  case nounHex:
  case nounOther: break;
  }
  // Reached by nounHex and nounOther, whose data is taken as plain bytes.
  return TFileClipKind::Hex;
}

// ---------------------------------------------------------------------------
// Construction

TFileContent::TFileContent(TFileSession& ASession) : FSession(ASession)
{
  if (const TFileFormatClassRec* format = FSession.FormatClass()) FFormat = format->CreateFormat(&FSession);
  InitNeeds();
}

TFileContent::~TFileContent()
{
  // Closing the version-control project below goes through FSession, so the session must outlive
  // its contents.
  FClipData.reset();
  // The virtual call reaches this class's own version here, as it should:
  // subclasses are gone already.
  TFileContent::SetEntryNil();
  FFormat.reset();
}

void TFileContent::InitNeeds()
{
  // An output side is not loaded, so it gets no flags at all. For a NeedHigh of 2 there are three
  // flags, all set.
  const int count = IsOutput() ? 0 : NeedHigh() + 1;
  // Atomics can be neither copied nor moved, so the vector cannot be resized; a new one is built
  // and swapped in. The vector itself is not atomic, so no job may be using the flags meanwhile.
  std::vector<std::atomic<bool>> needs(static_cast<std::size_t>(count));
  for (auto& need : needs) need = true;
  FNeeds.swap(needs);
}

TFileSide TFileContent::GetSide() const
{
  // The side is not stored but looked up in the session on each call. A content that the session
  // does not hold counts as left.
  for (int side = fsOutput; side >= fsLeft; --side)
    if (FSession.GetCon(static_cast<TFileSide>(side)) == this) return static_cast<TFileSide>(side);
  return fsLeft;
}

// ---------------------------------------------------------------------------
// Virtual operations of the base

bool TFileContent::ConvertLoadEx(TStream& /*Source*/, TStream& /*Target*/) { return false; }

void TFileContent::ConvertSaveEx(TStream& /*Source*/, TStream& /*Target*/) {}

void TFileContent::ProcessFileRun(TJob* /*Job*/)
{
  if (FEntry && !FEntry->IsContentAvailable()) throw EVtException(VtLoadResString(SFileContentUnavailable));
}

bool TFileContent::GetCodePageNoEdit() const
{
  // The stream's type is the mark of a text clip: its bytes are UTF-8 by definition, so the code
  // page is not open to choice. Without a clip the cast gives null and the result is false.
  return dynamic_cast<const TFileUtf8MemoryStream*>(FClipData.get()) != nullptr;
}

std::string TFileContent::GetConvertedMsg() const
{
  return FConverted ? VtLoadResString(SFileConverted) : std::string();
}

void TFileContent::SetEntryNil()
{
  // Must come before the entry is released, since closing the project needs it.
  if (FVcsProjectOpen && FEntry) Vcs()->CloseProject(FSession.ViewOwner(), FEntry.get());
  FVcsProjectOpen = false;
  FEntry.reset();
  FEntryLastModified = 0;
  // -1 stands for no entry, as 0 is the size of an empty file.
  FEntrySize = -1;
}

bool TFileContent::GetSpecIsLocal() const
{
  if (IsOutput()) return false;
  return FEntry && FEntry->IsLocal();
}

void TFileContent::CheckEvents()
{
  const TFileSide side = GetSide();
  // The spec is reported before the load, and the load before the change of the save state.
  if (SpecCheckedPending()) FSession.SpecChecked(side);
  if (LoadedPending()) FSession.ConLoaded(side);
  if (NeedsSaveChangedPending()) FSession.ConNeedsSaveChanged(side);
}

// True when saving under Format would convert differently from the way this side was loaded. Two
// formats of the same application kind still differ when their load commands do.
bool TFileContent::ConfirmSave(const TFileFormat& Format) const
{
  const auto* own = dynamic_cast<const TEditFileFormat*>(FFormat.get());
  const auto* other = dynamic_cast<const TEditFileFormat*>(&Format);
  if (!own) return false;
  if (!other) return true;
  if (own->ConvertKindInt() != other->ConvertKindInt()) return true;
  // The kinds are equal by now, so testing one of them is enough.
  return own->ConvertKindIsAppKind() && own->ConvertLoadApp() != other->ConvertLoadApp();
}

void TFileContent::NeedsChanged()
{
  // Acts only while the source is still to be found. Once need 0 is done, or on an output side,
  // which has no needs, the clip and the entry stay.
  if (!GetNeeds(0)) return;
  FClipData.reset();
  SetEntryNil();
}

// ---------------------------------------------------------------------------
// Spec, title, entry

void TFileContent::SetSpec2(const std::string& Value)
{
  const TFileSide side = GetSide();
  // In a patch session only the left side has a spec; whatever is given for another side is stored
  // as empty.
  const std::string spec = FSession.Verb() == verbPatch && side != fsLeft ? std::string() : Value;
  if (spec != FSpec) {
    FSession.PropChanging(TFileSession::ipSpecs + side, true);
    if (!IsOutput()) SetEntryNil();
    FSpec = spec;
    if (IsOutput()) SetSpecIsLocal(VtFileExists(spec));
    // Title and version-control spec described the old spec. Callers that set a title must
    // therefore do so after the spec.
    FTitle.clear();
    FVcsSpec.clear();
    FSession.PropChanging(TFileSession::ipSpecs + side, false);
  } else if (!IsOutput() && !FEntry && FileCanSave(FSpec)) {
    // A file that was missing is looked for again.
    FSession.SpecChanging(side, false);
  }
}

// The quiet form of SetSpec2, for the load job and for SetEntry2: it sends no notices and keeps
// entry and title, but marks the session modified.
void TFileContent::SetSpec(const std::string& Value)
{
  const std::string spec = FSession.Verb() == verbPatch && GetSide() != fsLeft ? std::string() : Value;
  if (spec == FSpec) return;
  FSpec = spec;
  FSession.SetModified(true);
}

void TFileContent::SetAnnounced(std::string& Field, std::int32_t Index, const std::string& Value)
{
  if (Field == Value) return;
  // Index is the property's base; adding the side gives the property of this side.
  const std::int32_t index = Index + GetSide();
  FSession.PropChanging(index, true);
  Field = Value;
  FSession.PropChanging(index, false);
}

void TFileContent::SetTitle(const std::string& Value) { SetAnnounced(FTitle, TFileSession::ipTitles, Value); }

void TFileContent::SetVcsSpec(const std::string& Value) { SetAnnounced(FVcsSpec, TFileSession::ipVcsSpecs, Value); }

void TFileContent::SetNoEdit(bool Value)
{
  if (FNoEdit == Value) return;
  const TFileSide side = GetSide();
  const std::int32_t index = TFileSession::ipNoEdit + side;
  FSession.PropChanging(index, true);
  FNoEdit = Value;
  FSession.PropChanging(index, false);
  // Whether a side can be saved depends on this flag, so the session is told once the new value is
  // in place.
  FSession.ConNeedsSaveChanged(side);
}

void TFileContent::SetEntry2(IVfsEntry* Value)
{
  if (Value == FEntry.get()) return;
  const std::int32_t index = TFileSession::ipEntries + GetSide();
  FSession.PropChanging(index, true);
  // The spec is derived from the entry without a notice of its own, because the surrounding
  // ipEntries pair covers it.
  SetSpec(EntryToSpec(Value));
  SetEntry(Value);
  SetSpecCheckedPending();
  FSession.PropChanging(index, false);
  // Not a file: the side loads as a spec again.
  if (!FEntry && !FNeeds.empty()) SetNeeds(0, true);
}

void TFileContent::SetEntry(IVfsEntry* Value)
{
  // Folders and other non-files are dropped like null, so a non-null FEntry set here is a file.
  if (!Value || !Value->IsFile()) {
    SetEntryNil();
    return;
  }
  // This reference keeps the old entry alive until its project is closed. The new project is
  // opened first, so there is no moment with neither open.
  IVfsEntryRef previous = FEntry;
  const bool previousOpen = FVcsProjectOpen;
  FEntry = IVfsEntryRef(Value);
  EntryChanged();
  FVcsProjectOpen = Vcs()->OpenProject(FSession.ViewOwner(), Value);
  if (previousOpen && previous) Vcs()->CloseProject(FSession.ViewOwner(), previous.get());
  // An empty change pair makes listeners read the title again, as it may follow from the entry. A
  // worker thread skips it; its callers leave the spec-checked mark instead.
  if (VtIsMainThread()) {
    const std::int32_t index = TFileSession::ipTitles + GetSide();
    FSession.PropChanging(index, true);
    FSession.PropChanging(index, false);
  }
}

// Takes a snapshot of time and size, against which a later change of the file can be noticed.
void TFileContent::EntryChanged()
{
  if (FEntry) {
    FEntryLastModified = FEntry->LastModified();
    FEntrySize = FEntry->Size();
  } else {
    FEntryLastModified = 0;
    FEntrySize = -1;
  }
}

// ---------------------------------------------------------------------------
// Needs

bool TFileContent::GetNeeds(int Index) const
{
  // An index out of range reads as done, which also covers the output side with its empty vector.
  return Index >= 0 && Index < NeedCount() && FNeeds[static_cast<std::size_t>(Index)].load();
}

void TFileContent::SetNeeds(int Index, bool Value)
{
  if (Index >= 0 && Index < NeedCount()) FNeeds[static_cast<std::size_t>(Index)] = Value;
}

bool TFileContent::GetHasNeeds() const
{
  return std::any_of(FNeeds.begin(), FNeeds.end(), [](const std::atomic<bool>& Need) { return Need.load(); });
}

// ---------------------------------------------------------------------------
// In-memory sides

void TFileContent::CreateClip(TFileClipKind Kind)
{
  // Drops the old entry if the spec changes. If the side was a clipboard already, the next two
  // lines do the clearing.
  SetSpec2("clipboard://");
  NeedsChanged();
  FClipData.reset();
  // For a Picture no stream is made and FClipData stays null.
  if (Kind == TFileClipKind::Hex) FClipData = std::make_unique<TMemoryStream>();
  else if (Kind == TFileClipKind::Text) FClipData = std::make_unique<TFileUtf8MemoryStream>();
  // Marks the source as found; otherwise ProcessNeed0 would read the real clipboard over this
  // data. Higher needs stay set and still run.
  SetNeeds(0, false);
}

void TFileContent::InitHex(const std::string& Bytes, TStream* Stream, const std::string& Title)
{
  // Stream wins over Bytes. With neither, the side keeps its content and only the title is set.
  if (Stream || !Bytes.empty()) {
    CreateClip(TFileClipKind::Hex);
    if (Stream) {
      Stream->SetPosition(0);
      FileContentCopyStream(*Stream, *FClipData);
    } else {
      FClipData->WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    }
  }
  SetTitle(Title);
}

void TFileContent::InitHex(std::unique_ptr<TStream> Stream, const std::string& Title)
{
  if (Stream) {
    CreateClip(TFileClipKind::Hex);
    Stream->SetPosition(0);
    // Takes the stream over without copying; it replaces the empty one that CreateClip made.
    FClipData = std::move(Stream);
  }
  SetTitle(Title);
}

void TFileContent::InitText(const std::string& Text, const std::string& Title)
{
  if (!Text.empty()) {
    CreateClip(TFileClipKind::Text);
    FClipData->WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  }
  SetTitle(Title);
}

void TFileContent::AssignClip(const TFileContent& Other)
{
  SetSpec2(Other.FSpec);
  // Has to follow SetSpec2, which clears the title when the spec changes.
  SetTitle(Other.FTitle);
  NeedsChanged();
  FErrorMsg.clear();
  FClipData.reset();
  if (Other.FClipData) {
    std::unique_ptr<TStream> copy;
    // The copy keeps the stream type, because GetCodePageNoEdit judges by it.
    if (dynamic_cast<const TFileUtf8MemoryStream*>(Other.FClipData.get())) copy = std::make_unique<TFileUtf8MemoryStream>();
    else copy = std::make_unique<TMemoryStream>();
    // Copying moves the other side's read position, so it is put back afterwards.
    const std::int64_t position = Other.FClipData->Position();
    Other.FClipData->SetPosition(0);
    FileContentCopyStream(*Other.FClipData, *copy);
    Other.FClipData->SetPosition(position);
    FClipData = std::move(copy);
  }
  SetNeeds(0, false);
}

// ---------------------------------------------------------------------------
// The changes job

std::int64_t TFileContent::PipeLimit() { return FileContentPipeLimit.load(); }

void TFileContent::SetPipeLimit(std::int64_t Value) { FileContentPipeLimit = Value; }

TThreadJob* TFileContent::JobCreate(TJobContext* Context, TJobOptions Options)
{
  // NeedsRaise keeps the first message it gets, so an old one would hide the error of this run.
  FErrorMsg.clear();
  const TFileSide side = GetSide();
  return FSession.JobCreate(Context, Options, "Con.ProcessChanges - " + FileContentSideNumber(side),
                            VtMethod<&TFileContent::ProcessChangesRun>(this), false, side,
                            VtMethod<&TFileContent::ProcessChangesCompleted>(this));
}

void TFileContent::ProcessChangesRun(void* /*Sender*/, TJob* Job)
{
  try {
    const TFileSide side = GetSide();
    if (FSession.DetectRightSpec && side == fsRight) {
      TFileContent* left = FSession.GetCon(fsLeft);
      // A failed left side gives nothing to detect from, so the right spec is left as it is.
      const std::string spec = left && !left->ErrorMsg().empty() ? std::string() : DetectedSpec();
      if (!spec.empty()) {
        SetSpec(spec);
        // The run may be on a worker thread, so the title notice is handed to the main thread.
        Job->Synchronize([this, side](TJob*) {
          FSession.PropChanging(TFileSession::ipTitles + side, true);
          FSession.PropChanging(TFileSession::ipTitles + side, false);
        });
        SetSpecCheckedPending();
      }
      // Cleared whether or not a spec was found, so detection is tried once per request.
      FSession.DetectRightSpec = false;
    }
    for (int need = 0; need <= NeedHigh() && need < NeedCount(); ++need) {
      if (!GetNeeds(need)) continue;
      ProcessNeedRun(Job, need);
      // Cleared only after the step has returned. A step that throws leaves its flag set, and
      // NeedsRaise then decides whether the flags are dropped.
      SetNeeds(need, false);
    }
  } catch (const Exception& e) {
    if (NeedsRaise(e)) throw;
  } catch (const std::exception&) {
    // Exceptions from outside the Vt hierarchy are captured as one of its own, so that the same
    // test applies; if that gives nothing, the original goes on.
    const std::shared_ptr<Exception> captured = VtCaptureException();
    if (!captured || NeedsRaise(*captured)) throw;
  }
}

void TFileContent::ProcessChangesCompleted(void* /*Sender*/, TJob* /*Job*/)
{
  // A session being destroyed must not receive events any more.
  if (!FSession.Destroying()) CheckEvents();
}

bool TFileContent::NeedsRaise(const Exception& Error)
{
  // A folder comparison needs the failure itself, and bad exceptions must not be swallowed.
  // Anything else becomes the side's message and the job ends normally.
  if (FSession.GenerateLevel() == genCompareInfo || VtIsBadException(Error)) return true;
  if (FErrorMsg.empty()) FErrorMsg = Error.Message().empty() ? VtLoadResString(SFileUnknownError) : Error.Message();
  // After a failure no step is left to do, so the load is not repeated until a need is set again.
  for (auto& need : FNeeds) need = false;
  SetSpecCheckedPending();
  return false;
}

void TFileContent::ProcessNeedRun(TJob* Job, int Need)
{
  if (Need == 0) ProcessNeed0(Job);
  else CheckClipData();
}

void TFileContent::CheckClipData() const
{
  // Clip data exists in memory only, so the steps after need 0 cannot go on without it.
  if (IsClipSpec(FSpec) && !FClipData) RaiseClipError(FSpec);
}

void TFileContent::SetTitleSynchronized(TJob* Job, const std::string& Value)
{
  if (FTitle == Value) return;
  // The value is captured by copy, and the setter with its notices runs on the main thread.
  if (VtIsMainThread() || !Job) SetTitle(Value);
  else Job->Synchronize([this, Value](TJob*) { SetTitle(Value); });
}

void TFileContent::ProcessNeed0(TJob* Job)
{
  if (IsClipSpec(FSpec)) {
    const bool stdinSpec = FSpec == "stdin://";
    const bool clipboard = FSpec == "clipboard://";
    // The English settings keep the time the same in every locale; nn is the minutes, so five past
    // two in the afternoon gives 14:05:00.
    const std::string now = FormatDateTime("hh:nn:ss", VtTimeToDateTime(VtNow()), FormatSettingsEn());
    const TVtResourceString& title = clipboard ? SFileClipboardAt : stdinSpec ? SFileStdinAt : SFilePipeAt;
    SetTitleSynchronized(Job, ::Format(VtLoadResString(title), {now}));
    if (clipboard) {
      ReadClipboard(Job);
    } else {
      // "pipe://" and "stdin://" are the program's standard input; any other
      // clipboard-like spec is a named pipe, which stands as "pipe://" once read.
      const bool namedPipe = FSpec != "pipe://" && !stdinSpec;
      ReadPipe(Job, namedPipe ? FSpec : std::string(), !namedPipe);
      if (namedPipe) SetSpec("pipe://");
    }
  } else if (!FSpec.empty() && !FEntry) {
    if (IsRegSpec(FSpec) && FSession.Noun() != nounReg) throw EVtException(VtLoadResString(SFileRegistryNotSupported));
    std::unique_ptr<TJobContext> own;
    TJobContext* context = FileContentJobContext(Job, FSession, own);
    TVfsGetEntryJob* getEntry = VfsManager()->GetEntry(context, FSpec);
    getEntry->Run();
    getEntry->WaitFor();
    // Checked before the result is used, so a cancelled lookup is not reported as a missing file.
    CheckForCancel(Job);
    const IVfsEntryExRef entry = getEntry->Entry();
    SetEntry(entry.get());
    // SetEntry also drops entries that are not files, so a folder's spec ends here too.
    if (!FEntry) throw EResourceError(::Format(VtLoadResString(SFileNotFound), {FSpec}));
  }
  SetSpecCheckedPending();
}

void TFileContent::ReadClipboard(TJob* Job)
{
  std::unique_ptr<TStream> data;
  const TFileClipKind kind = FileContentClipKind(FSession.Noun());
  // Works on locals by reference, so Synchronize has to return only after the call has run; data
  // is read right below.
  const auto read = [&data, kind] {
    try {
      const TFileClipboardReader reader = FileContentClipboardReader();
      if (!reader) throw EVtException(VtLoadResString(SUnsupportedClipboard));
      data = reader(kind);
    } catch (const std::exception& e) {
      // A missing reader and an ordinary read error give the same message; only bad exceptions
      // pass unchanged.
      if (VtIsBadException(e)) throw;
      throw EVtException(VtLoadResString(SUnsupportedClipboard));
    }
  };
  if (VtIsMainThread() || !Job) read();
  else Job->Synchronize([&read](TJob*) { read(); });
  if (data) data->SetPosition(0);
  FClipData = std::move(data);
}

void TFileContent::ReadPipe(TJob* Job, const std::string& Path, bool Stdin)
{
  TFileContentFd own;
  // Descriptor 0 is standard input. It is not put into own, so it stays open afterwards.
  int fd = 0;
  if (!Stdin) {
    // Non-blocking: a FIFO without a writer must not hold the worker in open.
    own.Fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (own.Fd < 0) throw EOSError(SysErrorMessage(errno) + " (" + Path + ")", 0, errno);
    fd = own.Fd;
  }
  auto data = std::make_unique<TMemoryStream>();
  std::vector<char> block(FileContentPipeBlock);
  const std::int64_t limit = PipeLimit();
  for (;;) {
    CheckForCancel(Job);
    pollfd p{fd, POLLIN, 0};
    // Waits at most 50 ms, then the loop returns to the cancel check, so a silent pipe cannot
    // block a cancel.
    const int ready = ::poll(&p, 1, FileContentPipePollMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw EOSError(SysErrorMessage(errno), 0, errno);
    }
    if (ready == 0) continue;
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0) {
      // An interrupted read or one without data yet is no failure; the loop polls again.
      if (errno == EINTR || errno == EAGAIN) continue;
      throw EOSError(SysErrorMessage(errno), 0, errno);
    }
    if (got == 0) break;
    // Tested before the block is stored, and reaching the limit exactly is allowed: with a limit
    // of 100 and 60 bytes held, 40 more pass and 41 raise.
    if (data->Size() + got > limit)
      throw EVtException(::Format(VtLoadResString(SFilePipeTooLarge), {Stdin ? std::string("stdin") : Path,
                                                                      std::to_string(limit)}));
    data->WriteBuffer(block.data(), got);
  }
  data->SetPosition(0);
  // Replaced only after a complete read; an error or a cancel leaves the former data.
  FClipData = std::move(data);
}

// ---------------------------------------------------------------------------
// Load conversions

bool TFileContent::GetConvertNoEdit() const
{
  if (!FConverted) return false;
  const auto* format = dynamic_cast<const TEditFileFormat*>(FFormat.get());
  if (!format) return false;
  // For an application kind the format's own setting decides, for the others the kind itself.
  if (format->ConvertKindIsAppKind()) return format->ConvertNoEdit();
  return format->ConvertKindToNoEdit(format->ConvertKindInt());
}

void TFileContent::ConvertLoad(TStream& Source, TStream& Target)
{
  Source.SetPosition(0);
  Target.SetSize(0);
  FConverted = false;
  bool failed = false;
  try {
    if (ConvertLoadEx(Source, Target)) {
      // True with an empty target counts as a failure. False means that no conversion took place,
      // which is no error and leaves FConverted false.
      if (Target.Size() == 0) failed = true;
      else FConverted = true;
    }
  } catch (...) {
    VtNotifyIfBadException();
    failed = true;
  }
  Target.SetPosition(0);
  // Thrown after the target is rewound; the cause is replaced by one general message.
  if (failed) throw EVtException(VtLoadResString(SFileConversionError));
}

void TFileContent::ProcessConvertExternalContent(TJob* Job, const std::string& CmdLine, IVfsEntry* AEntry,
                                                 TStream* Clip, const std::string& TargetSpec)
{
  std::string source, clipFile;
  if (AEntry) {
    source = VfsManager()->GetReadFile(Job->Context(), AEntry)->GetResult().String;
    // The reload snapshot of this side only: another side holding the
    // same entry is its own job's meanwhile.
    EntryChanged();
  } else {
    clipFile = VtGetTempFilename({}, {});
  }
  // Set up once the read file is obtained, so a failed request releases nothing, and before the
  // clip is written, so the temporary file goes even when writing or converting fails.
  const auto release = VtOnScopeExit([&] {
    if (AEntry) VfsManager()->ReleaseReadFile(AEntry);
    if (!clipFile.empty()) VtDeleteFile(clipFile);
  });
  if (!AEntry) {
    // Mode 0600 lets only the owner read the clip. The block closes the file before the program
    // starts, so it finds the whole content.
    TVtFileStream file(clipFile, fmCreate, 0600);
    Clip->SetPosition(0);
    VtStreamCopy(*Clip, file);
  }
  ProcessConvertExternalRun(Job, CmdLine, AEntry ? source : clipFile, TargetSpec);
}

void TFileContent::ProcessConvertExternalRun(TJob* Job, const std::string& CmdLine, const std::string& SourceSpec,
                                             const std::string& TargetSpec)
{
  std::unique_ptr<TJobContext> own;
  TJobContext* context = FileContentJobContext(Job, FSession, own);
  if (!FileConvert(context, CmdLine, SourceSpec, TargetSpec, FSpec, FFormat.get()))
    throw EVtConsoleError(VtLoadResString(SFileConversionError));
  // Reached only when the conversion succeeded; GetConvertNoEdit and GetConvertedMsg depend on it.
  FConverted = true;
}
