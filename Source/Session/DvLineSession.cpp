/*
 * Loads, parses and saves the text sides of a line-based session, and decides in which code page
 * each side is parsed. Need 1 (ReadBytes) fetches the bytes into FStream or the temporary stream,
 * and need 2 (ParseLines) hands them to FList. A finished parse may call for another one in a
 * fallback or shared code page, which the session takes up by setting need 2 again. For a large
 * local file a second thread fills the temporary copy, prepared by CopyStart, started by CopyGo
 * and ended by CopyJoin, which has to come before the source or the temporary stream is let go.
 * The session's LockObject guards the list while it is loaded, cleared or saved.
 */
#include "DvLineSession.h"

#include "DvLog.h"
#include "VfsManagerImpl.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>

// Local files up to this size are read whole into memory instead of being
// copied while parsed; temporary data up to it stays in memory.
constexpr std::int64_t LineWholeReadLimit = 1 << 20;

// The content's temporary data: in memory while small, in the temporary file
// (TmpFileName) once it grows past LineWholeReadLimit or its file is asked
// for. The position is kept when it moves to the file.
class TLineTmpStream final : public TStream {
public:
  explicit TLineTmpStream(TLineContent& AContent) : FContent(AContent) {}
  // Takes over a file that already holds data: the stream starts in file mode and FMemory stays
  // unused.
  TLineTmpStream(TLineContent& AContent, std::unique_ptr<TVtFileStream> AFile)
      : FContent(AContent), FFile(std::move(AFile))
  {
  }

  std::int64_t Read(void* Buffer, std::int64_t Count) override { return Current().Read(Buffer, Count); }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    // Decided before writing, so that a single write never ends up split between memory and file.
    // At position 1048000 a write of 1000 bytes would end at 1049000, past the limit of 1048576,
    // so the data moves first and the whole write goes to the file.
    if (!FFile && Count > 0 && FMemory.Position() + Count > LineWholeReadLimit) MoveToFile();
    return Current().Write(Buffer, Count);
  }
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override { return Current().Seek(Offset, Origin); }
  std::int64_t GetSize() override { return Current().GetSize(); }
  void SetSize(std::int64_t NewSize) override
  {
    if (!FFile && NewSize > LineWholeReadLimit) MoveToFile();
    // A file's size is set only where it changes (see OpenEmpty).
    if (FFile && FFile->GetSize() == NewSize) {
      // Skipping the size change must not skip its effect on the position, so one past the end is
      // still pulled back to the end.
      if (FFile->Position() > NewSize) FFile->SetPosition(NewSize);
      return;
    }
    Current().SetSize(NewSize);
  }
  // Data in memory has no handle to read from, hence -1 until the file exists.
  int PreadHandle() override { return FFile ? FFile->PreadHandle() : -1; }

  // The temporary file's stream, the data moved there first.
  TVtFileStream& File()
  {
    MoveToFile();
    return *FFile;
  }

  // Goes one way only: shrinking the data later does not bring it back to memory. Calling it again
  // does nothing.
  void MoveToFile()
  {
    if (FFile) return;
    auto file = OpenEmpty(FContent.TmpFileName());
    const std::int64_t position = FMemory.Position();
    file->WriteBuffer(FMemory.Memory(), FMemory.Size());
    file->SetPosition(position);
    // Set only after the data is in the file, so that an exception while opening or writing leaves
    // FMemory in use and complete.
    FFile = std::move(file);
    FMemory.Clear();
  }

private:
  // Looked up on each call, because Write and SetSize may switch from memory to file halfway
  // through.
  TStream& Current() { return FFile ? static_cast<TStream&>(*FFile) : FMemory; }

  // The temporary file opened empty. The file made empty for its name is
  // opened as it is: a file truncated to nothing is written to disk when
  // closed (ext4 takes it for a file being replaced), which would write out
  // every large copy this file receives although it is deleted unread.
  static std::unique_ptr<TVtFileStream> OpenEmpty(const std::string& Name)
  {
    try {
      auto file = std::make_unique<TVtFileStream>(Name, fmOpenReadWrite | fmShareDenyNone);
      if (file->GetSize() != 0) file->SetSize(0);
      return file;
    } catch (const EFOpenError&) {
      // Where the file cannot be opened it is created, with access for the owner alone since it
      // holds a copy of the user's data.
      return std::make_unique<TVtFileStream>(Name, fmCreate, 0600);
    }
  }

  TLineContent& FContent;
  TMemoryStream FMemory;
  // Null while the data is in memory; once set it stays set for the life of the stream.
  std::unique_ptr<TVtFileStream> FFile;
};

// ---------------------------------------------------------------------------
// TLineAlignDef

namespace {
// Read and Write pass the same constants, so a value that is missing when read and a value equal
// to its default when written mean the same thing.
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
  // Only the short-key form is normalized here; values read under the long key are kept as stored.
  if (ShortKey) FixUp();
}

void TLineAlignDef::Write(TVtSettingsFiler& Filer, bool ShortKey) const
{
  Filer.WriteEnum(AlignKindKey(ShortKey), AlignKindInfo, AlignKind, AlignKindStoredDefault);
  Filer.WriteBool("NeverAlignDiffs", NeverAlignDiffs, NeverAlignDiffsStoredDefault);
  Filer.WriteInt("SkewTolerance", SkewTolerance, SkewToleranceStoredDefault);
  Filer.WriteBool("UseCloseness", UseCloseness, UseClosenessStoredDefault);
}

// Brings the fields into agreement: closeness is dropped when differing lines are never aligned,
// and the tolerance is at least 1 (0 and -5 become 1, 2 stays 2). Applying it twice changes
// nothing more.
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
  // Done before the comparison, so that a definition differing only in what FixUp evens out, such
  // as tolerance 0 against a current 1, does not count as a change.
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
  // Keeps one bit per side and row plus the first index of each side. A side's indices must
  // therefore run without gaps over the rows it exists in: 5, -1, 6 is kept as first index 5 with
  // bits 1, 0, 1.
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

// Replaces the contents with the rows First to Last, both included; a Last below First leaves the
// list empty.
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
  // Counts on from the first index of each side. It is a copy, so the list can be restored more
  // than once.
  TIndices running = FFirst;
  for (std::int32_t row = 0; row < FCount; ++row)
    for (int side = 0; side < InSideCount; ++side) {
      TFileInSide target = static_cast<TFileInSide>(side);
      // Only the target is swapped; bits and counters are still those of the stored side. The
      // center stays where it is.
      if (SwapSides && target != fsCenter) target = target == fsLeft ? fsRight : fsLeft;
      if (FExists[side].Items(row)) SetIndex(target, Sheet, Start + row, running[side]++);
      else SetIndex(target, Sheet, Start + row, -1);
    }
}

// Gives a side a line in a row that Add has already made, as FCount is not raised here. LineIndex
// is used only if the side had no line so far; otherwise Restore gets the index by counting.
void TLineMapList::UpdateEOF(std::int32_t Row, std::int32_t LineIndex, TFileInSide Side)
{
  FExists[Side].SetItems(Row, true);
  if (FFirst[Side] < 0) FFirst[Side] = LineIndex;
}

// ---------------------------------------------------------------------------
// TLineConLineList

void TLineConLineList::Load(TStream& Stream, TVtCodePage CodePage)
{
  TVtLineList::Load(Stream, CodePage);
  // The reader is taken from the base class after its Load, so options and events can be attached
  // here and no earlier.
  TVtLineParser& reader = *GetReader();
  reader.CharPerLine = FContent.CharPerLine();
  if (const TLineFileFormat* format = FContent.GetFormat()) reader.CtrlZIsEOF = format->CtrlZIsEOF();
  // Set only when the parser itself is to copy what it reads. A large local file is copied by the
  // second thread instead, and two writers must not share the temporary stream.
  if (FContent.FParseCopy) reader.CopyStream = &FContent.GetTmpStream();
  reader.OnCodePageChanged = VtMethod<&TLineContent::ParserCodePageChanged>(&FContent);
  reader.OnCopied = VtMethod<&TLineContent::ParserCopied>(&FContent);
  if (FContent.ParserEndingIgnoredUsed())
    reader.OnEndingIgnored = VtMethod<&TLineContent::ParserEndingIgnoredEvent>(&FContent);
  reader.OnIsBinary = VtMethod<&TLineContent::ParserIsBinary>(&FContent);
}

void TLineConLineList::Loaded()
{
  TVtLineList::Loaded();
  const std::int32_t line = GetEncodingErrorLine();
  if (FContent.IsOutput()) {
    if (line == 0) return;
    if (TJobContext* context = FContent.Session().ChangesContext())
      context->CaptureError(::Format(VtLoadResString(SLineEncodingError), {line}));
    return;
  }
  // Starts the copy that CopyStart prepared; without one this does nothing.
  FContent.CopyGo();
  FContent.SetLoadedPending();
  // Another code page is tried only if this one was detected. With an override, a format's code
  // page or the fallback itself, ParseCodePage is not CP_DETECT and the error simply stands, so
  // the fallback cannot ask for itself again.
  if (line != 0 && FContent.ErrorMsg().empty() && FContent.ParseCodePage() == CP_DETECT) {
    const TVtCodePage codePage = GetCodePage();
    // A byte order mark or UTF-16 is not given up for the fallback because of a bad character.
    if (!VtHasBOM(codePage) && !VtCodePageIsUTF16(codePage)) {
      FContent.FFallbackFrom = codePage;
      FContent.FFallbackLine = line;
      FContent.FFallbackWanted = true;
    }
  }
  // Set even when a fallback is wanted: if it is taken, TakeCodePageFallback clears the message
  // again. An earlier error is not overwritten.
  if (line != 0 && FContent.ErrorMsg().empty()) {
    FContent.SetErrorMsg(::Format(VtLoadResString(SLineEncodingError), {line}));
    FContent.SetSpecCheckedPending();
  }
}

TVtEditStack& TLineConLineList::GetEditStack() { return FContent.Session().EditStack(); }

void TLineConLineList::Changed(TVtLineListChangeKind Kind, const TVtLineListChangeData* /*Data*/)
{
  switch (Kind) {
  case ckNeedsSave:
    FContent.Session().CaptionChanged();
    FContent.Session().ConNeedsSaveChanged(FContent.GetSide());
    break;
  case ckRange:
    FContent.LineSession().MaxNumChanged();
    break;
  case ckEndingStyle:
    break;
  }
}

bool TLineConLineList::NeedsRaise(const Exception& E)
{
  if (FContent.IsOutput()) return true;
  return FContent.NeedsRaise(E);
}

// ---------------------------------------------------------------------------
// TLineContent

TLineContent::TLineContent(TFileSession& ASession, TLineConLineListClass ListClass)
    : TFileContent(ASession), FList(ListClass(*this))
{
  InitNeeds();
}

TLineContent::~TLineContent()
{
  // The order matters. The copying thread reads the source's handle and writes to the temporary
  // stream, so it ends first; the list may read from both streams, so it goes before them; the
  // file is deleted once nothing here holds it open.
  CopyJoin(false);
  FList.reset();
  FStream.reset();
  FTmpStream.reset();
  if (!FTmpSpec.empty()) VtDeleteFile(FTmpSpec);
}

TLineSession& TLineContent::LineSession() const { return static_cast<TLineSession&>(Session()); }

// Null when the side has no format or one of another kind, so callers have to test it.
TLineFileFormat* TLineContent::GetFormat() const { return dynamic_cast<TLineFileFormat*>(Format()); }

void TLineContent::SetCodePageAlt(std::int32_t Value)
{
  // Any negative value means no override. Folding them into -1 keeps a change from -1 to -5 from
  // counting as one.
  if (Value < 0) Value = -1;
  if (Value == FCodePageAlt) return;
  // NeedOfChange turns this index back into the side and asks for need 2: a new override costs a
  // parse, not a new read.
  const std::int32_t index = ipCodePageOverride + GetSide();
  Session().PropChanging(index, true);
  FCodePageAlt = Value;
  Session().PropChanging(index, false);
}

// The first that applies wins: UTF-8 for content with GetCodePageNoEdit, the override, the
// format's code page, the one shared with the other sides, and last the fallback or detection.
TVtCodePage TLineContent::ParseCodePage() const
{
  if (GetCodePageNoEdit()) return CP_UTF8;
  if (FCodePageAlt >= 0) return static_cast<TVtCodePage>(FCodePageAlt.load());
  if (const TLineFileFormat* format = GetFormat(); format && format->CodePage() != CP_DETECT)
    return format->CodePage();
  if (const TVtCodePage shared = FCodePageShared; shared != CP_DETECT) return shared;
  // Latin-1 gives every byte a character, so a parse in the fallback has no undecodable bytes to
  // stumble over.
  return FCodePageFallback ? CP_LATIN1 : CP_DETECT;
}

// True when neither an override nor the format settles the code page. Shared and fallback code
// pages are left out on purpose, since they come out of detection themselves.
bool TLineContent::DetectsCodePage() const
{
  if (GetCodePageNoEdit() || FCodePageAlt >= 0) return false;
  const TLineFileFormat* format = GetFormat();
  return !format || format->CodePage() == CP_DETECT;
}

bool TLineContent::TakeCodePageFallback(TJobContext* Context)
{
  // The exchange uses up the request, so each one leads to a single new parse.
  if (!FFallbackWanted.exchange(false)) return false;
  FCodePageFallback = true;
  // Should the bytes have to be read again for this parse, ReadBytes sees the flag and keeps the
  // fallback instead of returning to detection.
  FFallbackFresh = true;
  SetErrorMsg({});  // the encoding error, which the next parse does away with
  if (Context)
    Context->Log(::Format(VtLoadResString(SLineCodePageFallback),
                          {std::string(FileSideSpecNames[GetSide()]), Entry() ? Entry()->LogSpec() : Spec(),
                           static_cast<std::int64_t>(FFallbackFrom), static_cast<std::int64_t>(FFallbackLine)}),
                 lmtWarning);
  return true;
}

void TLineContent::SetStreamNil()
{
  // The copying thread reads through this stream's handle, so it must have ended before the stream
  // closes.
  CopyJoin(false);
  FStream.reset();
  FStreamCopied = false;
  FStreamInMemory = false;
}

namespace {

// A regular local file of at most LineWholeReadLimit bytes read whole into
// memory, or nullptr (another kind of stream, a larger file, one that grew
// past the limit while read). What the parse then reads can no longer change
// under it, which is what the temporary copy is for.
std::shared_ptr<TStream> LineReadWholeSmallFile(TStream& Source)
{
  auto* file = dynamic_cast<THandleStream*>(&Source);
  struct stat info {};
  // Only a regular file has a size that can be relied on to plan the read.
  if (!file || !VtGetFStat(file->Handle(), info) || !S_ISREG(info.st_mode) || info.st_size > LineWholeReadLimit)
    return nullptr;
  auto memory = std::make_shared<TMemoryStream>();
  // One byte more than listed shows a file that grew meanwhile.
  const std::int64_t room = static_cast<std::int64_t>(info.st_size) + 1;
  memory->SetSize(room);
  Source.SetPosition(0);
  std::int64_t got = 0;
  while (got < room) {
    const std::int64_t n = Source.Read(static_cast<std::uint8_t*>(memory->Memory()) + got, room - got);
    if (n <= 0) break;
    got += n;
  }
  // For a file listed with 10 bytes, room is 11: reading 10 accepts it, reading 11 shows that it
  // grew. The source is then rewound, because the caller goes on using it as a stream.
  if (got == room) {
    Source.SetPosition(0);
    return nullptr;
  }
  // A file that became shorter is cut to what was really read.
  memory->SetSize(got);
  memory->SetPosition(0);
  return memory;
}
}  // namespace

// The name is made on first use and kept until the destructor, so closing and reopening the stream
// comes back to the same file.
const std::string& TLineContent::TmpFileName()
{
  if (FTmpSpec.empty()) FTmpSpec = VtGetTempFilename({}, {});
  return FTmpSpec;
}

const std::string& TLineContent::GetTmpSpec()
{
  // The caller opens the file by its name, so data still in memory has to be moved there first.
  if (FTmpStream) FTmpStream->MoveToFile();
  return TmpFileName();
}

TStream& TLineContent::GetTmpStream()
{
  if (!FTmpStream) FTmpStream = std::make_unique<TLineTmpStream>(*this);
  return *FTmpStream;
}

void TLineContent::CloseTmpStream() { FTmpStream.reset(); }

// Opens the file with the data it has, unlike GetTmpStream, which starts a new stream empty.
// ReadBytes uses it to pick up what an external conversion has written under the name.
void TLineContent::OpenTmpStream()
{
  FTmpStream = std::make_unique<TLineTmpStream>(
      *this, std::make_unique<TVtFileStream>(TmpFileName(), fmOpenReadWrite | fmShareDenyNone));
}

void TLineContent::ProcessNeedRun(TJob* Job, int Need)
{
  TFileContent::ProcessNeedRun(Job, Need);
  if (Need == 1) ReadBytes(Job);
  else if (Need == 2) ParseLines(Job);
}

void TLineContent::RaiseIfMergeUneditable() const
{
  if (Session().Verb() == verbMerge) throw EVtException(VtLoadResString(SLineContentUneditable));
}

void TLineContent::ReadBytes(TJob* Job)
{
  // Bytes read anew are detected anew, unless they are read for the parse
  // in the fallback or in the shared code page.
  if (!FFallbackFresh.exchange(false)) {
    FCodePageFallback = false;
    FCodePageShared = CP_DETECT;
  }
  CopyJoin(false);
  TStream* clip = GetClipStream();
  IVfsEntry* entry = Entry();
  // A side without clipboard data or entry has nothing to read; ParseLines turns a missing source
  // into an empty text.
  if (!clip && !entry) return;
  std::string command;
  if (const auto* format = dynamic_cast<const TConvertFileFormat*>(Format())) command = format->GetConvertLoadCmdLine();

  if (!command.empty()) {
    // Closed so that the conversion has the file to itself, and opened again afterwards to read
    // the result.
    CloseTmpStream();
    ProcessConvertExternalContent(Job, command, entry, clip, GetTmpSpec());
    OpenTmpStream();
  } else {
    std::shared_ptr<TStream> source;
    if (entry) {
      TJob* read = VfsManager()->GetReadStream(Job->Context(), entry, sbSequentialScan);
      source = std::static_pointer_cast<TStream>(read->GetResult().Object);
      read->FreeResult();
      EntryChanged();
    }
    TStream& from = entry ? *source : *clip;
    ConvertLoad(from, GetTmpStream());
    bool inMemory = false;
    if (Converted()) {
      // The converted bytes are in the temporary stream, so the source is no longer needed.
      source.reset();
    } else if (entry) {
      if (std::shared_ptr<TStream> whole = LineReadWholeSmallFile(*source)) {
        source = std::move(whole);
        inMemory = true;
      }
    } else {
      // Clipboard bytes are parsed from the temporary copy, never from the
      // clipboard's own stream.
      TStream& tmp = GetTmpStream();
      VtStreamCopy(*clip, tmp);
      tmp.SetPosition(0);
    }
    // Null after a built-in conversion and for clipboard data, which makes ParseLines take the
    // temporary stream.
    FStream = std::move(source);
    FStreamCopied = false;
    FStreamInMemory = inMemory;
  }
  if (GetConvertNoEdit()) RaiseIfMergeUneditable();
}

void TLineContent::ParseReset()
{
  // Used up by now, whether or not ReadBytes ran. Left set, it would make a later read keep a code
  // page chosen for older bytes.
  FFallbackFresh = false;
  // The parse in the fallback reads the bytes the detecting parse found
  // binary, without detecting again.
  if (!FCodePageFallback) FIsBinary = false;
  FEditConfirmed = false;
  FStreamCopied = false;
}

void TLineContent::ParseLines(TJob* /*Job*/)
{
  ParseReset();
  TStream* source = FStream ? FStream.get() : FTmpStream.get();
  std::scoped_lock lock(Session().LockObject());
  if (!source) {
    // Nothing was read (an empty side): an empty text.
    FList->Clear();
    // An empty text still has one line, without an ending.
    FList->LoadAdd({}, leNone);
    return;
  }
  // Waiting with the session lock held is possible because the copying thread never takes that
  // lock; adopting a copy would, but false rules that out.
  CopyJoin(false);
  // A copy serves to protect against a source that changes later. Bytes already in memory or in
  // the temporary stream need none, and at the genCompareInfo level none is made.
  FParseCopy = FStream && !FStreamInMemory && Session().GenerateLevel() != genCompareInfo;
  if (FParseCopy) GetTmpStream().SetSize(0);
  // A large local file is copied beside the reading, not by the reader.
  auto* file = FParseCopy && !IsOutput() ? dynamic_cast<THandleStream*>(source) : nullptr;
  struct stat st;
  const bool aside = file && VtGetFStat(file->Handle(), st) && S_ISREG(st.st_mode) &&
                     st.st_size > TVtLineList::CountOnlyBytes;
  // One or the other copies: the parser would write to the same temporary stream as the thread.
  if (aside) FParseCopy = false;
  FList->Load(*source, ParseCodePage());
  // The flag speaks to TLineConLineList::Load only and means nothing after that call.
  FParseCopy = false;
  // Comes after Load, since CopyStart needs the source stamp that the list holds.
  if (aside) CopyStart(file->Handle());
}

namespace {

// Copies the Size bytes of the file open as Handle into Copy without moving
// the handle's position (a reader goes on from it meanwhile); true when the
// file had that size and Time as its modification time before and after.
bool LineContentCopySource(int Handle, std::int64_t Size, const std::timespec& Time, TStream& Copy)
{
  // An exception leaving a thread's function would end the program, so any failure just means that
  // there is no copy.
  try {
    if (!VtFStatHasStamp(Handle, Size, Time)) return false;
    // Sizes are set only where they change (see OpenEmpty).
    if (Copy.GetSize() != 0) Copy.SetSize(0);
    Copy.SetPosition(0);
    std::int64_t done = 0;
    // Within the kernel where the file systems allow it.
    if (auto* out = dynamic_cast<THandleStream*>(&Copy)) {
      // With explicit offsets the call leaves both handles' positions alone.
      loff_t in = 0, at = 0;
      while (in < Size) {
        const ssize_t n = ::copy_file_range(Handle, &in, out->Handle(), &at, static_cast<std::size_t>(Size - in), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
      }
      // Whatever the kernel copied is kept and the rest is read in blocks: if it stops after 3 MB
      // of 5 MB, the loop below goes on at 3 MB. If it copies nothing, the loop does everything.
      done = in == at ? in : 0;
      if (Copy.GetSize() != done) Copy.SetSize(done);
      Copy.SetPosition(done);
    }
    constexpr std::int64_t block = 1 << 20;
    std::unique_ptr<char[]> buffer;
    while (done < Size) {
      if (!buffer) buffer.reset(new char[block]);
      const ssize_t n = ::pread(Handle, buffer.get(), static_cast<std::size_t>(std::min(block, Size - done)),
                                static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      // No more bytes before Size means that the file has become shorter, so the copy would not
      // match it.
      if (n <= 0) return false;
      Copy.WriteBuffer(buffer.get(), n);
      done += n;
    }
    // Checked again because a write during the copying could have mixed old and new bytes; it
    // would show in the size or the modification time.
    return VtFStatHasStamp(Handle, Size, Time);
  } catch (...) {
    return false;
  }
}

}  // namespace

void TLineContent::CopyStart(int Handle)
{
  std::int64_t size = 0;
  std::timespec time{};
  // Without a stamp there would be no telling whether the copy matches what was parsed, so none is
  // made.
  if (!FList->GetSourceStamp(size, time)) return;
  // The copy goes straight into the temporary file (copied within the kernel
  // where it can be): a file this large would not stay in memory anyway.
  GetTmpStream();
  TStream& copy = FTmpStream->File();
  FCopyMade.store(false, std::memory_order_relaxed);
  // The list gets the flag along with the stream, as the stream is incomplete until the flag is
  // set.
  FList->SetPendingCopy(&copy, &FCopyMade);
  std::lock_guard lock(FCopyLock);
  // Only prepared here; CopyGo starts it. The closure refers to this object and its temporary
  // stream, so CopyJoin must run before either goes away. The release store makes the finished
  // copy visible to whoever sees the flag with an acquire load.
  FCopyPending = [this, Handle, size, time, &copy] {
    if (LineContentCopySource(Handle, size, time, copy)) FCopyMade.store(true, std::memory_order_release);
  };
}

void TLineContent::CopyGo()
{
  std::lock_guard lock(FCopyLock);
  if (!FCopyPending) return;
  try {
    FCopyThread = std::thread(std::move(FCopyPending));
  } catch (const std::system_error&) {
    // No copy: the list reads the file itself.
  }
  // A moved-from std::function is in an unspecified state, and the next call tests it, so it is
  // emptied explicitly.
  FCopyPending = nullptr;
}

// Drops a copy that was not started or waits for a running one. With Adopt the list then switches
// to a copy that succeeded; without it the copy is not used.
void TLineContent::CopyJoin(bool Adopt)
{
  std::thread copying;
  {
    std::lock_guard lock(FCopyLock);
    const bool unstarted = static_cast<bool>(FCopyPending);
    FCopyPending = nullptr;
    if (!FCopyThread.joinable()) {
      // A copy never started is forgotten.
      if (unstarted) FList->SetPendingCopy(nullptr, nullptr);
      return;
    }
    // Moved out so that FCopyLock is free during the wait. A second call meanwhile finds no thread
    // and returns.
    copying = std::move(FCopyThread);
  }
  copying.join();
  if (Adopt && FCopyMade.load(std::memory_order_acquire)) {
    std::scoped_lock lock(Session().LockObject());
    FList->UseCopy(GetTmpStream());
  }
  // Without a copy taken (or with the text going) the list forgets it.
  FList->SetPendingCopy(nullptr, nullptr);
  FCopyMade.store(false, std::memory_order_relaxed);
}

void TLineContent::ParserCodePageChanged(void* /*Sender*/) { SetLoadedPending(); }

void TLineContent::ParserCopied(void* /*Sender*/) { FStreamCopied = true; }

void TLineContent::ParserEndingIgnoredEvent(void* /*Sender*/, const TVtLine& Line, bool& Ignored)
{
  ParserEndingIgnored(Line, Ignored);
}

void TLineContent::ParserIsBinary(void* /*Sender*/)
{
  // Recorded before the check that may throw, so the content is known to be binary even when a
  // merge refuses it.
  FIsBinary = true;
  SetLoadedPending();
  RaiseIfMergeUneditable();
}

void TLineContent::NeedsChanged()
{
  TFileContent::NeedsChanged();
  if (NeedCount() == 0) return;
  // A request left by the previous parse is void once a new parse is due.
  if (GetNeeds(2)) FFallbackWanted = false;
  // The list lets go of its source before the source goes.
  if (GetNeeds(1) || GetNeeds(2)) {
    CopyJoin(false);
    std::scoped_lock lock(Session().LockObject());
    FList->Clear();
    // With the parser's copy complete, the temporary stream holds all the bytes and can serve the
    // next parse, so the source need not stay open.
    if (FStreamCopied) SetStreamNil();
  }
  if (GetNeeds(1)) {
    SetConverted(false);
    SetStreamNil();
    if (FTmpStream) FTmpStream->SetSize(0);
  }
}

void TLineContent::Truncate()
{
  // Not loaded here means that the job ended early. The lines read so far are kept, and the cancel
  // message is set only if no error explains the stop already.
  if (!FList->GetLoaded()) {
    FList->Truncate();
    if (ErrorMsg().empty()) {
      SetErrorMsg(VtLoadResString(SLineCancelled));
      SetSpecCheckedPending();
    }
  }
  CopyJoin(true);
  // Once the list reads only the copy, the source can go.
  if (FStreamCopied && !FList->ReadsSource()) SetStreamNil();
}

std::string TLineContent::GetConvertedMsg() const
{
  if (Converted()) return TFileContent::GetConvertedMsg();
  if (FIsBinary) return VtLoadResString(SLineBinary);
  return {};
}

bool TLineContent::GetExists() const
{
  if (!Spec().empty()) return true;
  // Without a spec the side still exists if it has text; a lone empty last line does not count.
  return FList->Exists(0) && !FList->GetIsEmptyEOF(0);
}

bool TLineContent::ConfirmSave(const TFileFormat& Format) const
{
  if (TFileContent::ConfirmSave(Format)) return true;
  const auto* given = dynamic_cast<const TLineFileFormat*>(&Format);
  const TLineFileFormat* own = GetFormat();
  // Saving in a format with another code page or Ctrl-Z rule can change how the file reads back,
  // so it needs confirming. Formats of other kinds are left to the base class's answer.
  return given && own && (given->CodePage() != own->CodePage() || given->CtrlZIsEOF() != own->CtrlZIsEOF());
}

namespace {
// What the view answered to a code-page question; shared with the answer
// callback, which may be called late, or twice.
struct TLineCodePageAnswer {
  // Guards the fields below, which the callback sets and the waiting job reads on another thread.
  std::mutex Lock;
  bool Answered = false;
  bool Accepted = false;
  std::uint32_t CodePage = 0;
};
}  // namespace

// Writes the whole text in each round until one is complete. CodePage is also a result: it returns
// the code page finally used, which may be the one the user chose.
void TLineContent::SaveRunEx(TJob* Job, std::uint32_t& CodePage, TStream& Stream)
{
  TLineSession& session = LineSession();
  const TFileSide side = GetSide();
  const bool handled = static_cast<bool>(session.OnCodePageError);
  // With a handler, Save stops at the first character that the code page cannot hold; without one
  // it writes on and the loss is logged.
  bool check = handled;
  // A save asked for one of the three line-ending styles writes every line
  // with that ending.
  TVtLineEnding ending = leNone;
  if (const auto* save = dynamic_cast<const TFileSaveJob*>(Job);
      save && VtIsValidLineEndingStyle(save->SaveData.LineEnding) &&
      save->SaveData.LineEnding != FList->GetEndingStyle())
    ending = LineStyleToEnding[save->SaveData.LineEnding];
  for (;;) {
    bool complete;
    std::int32_t errorLine = -1;
    {
      TVtLineWriter writer(Stream, CodePage);
      writer.SetEnding(ending);
      {
        // Held only while the lines are written, not while waiting for the answer, so that the
        // main thread can work with the session meanwhile.
        std::scoped_lock lock(session.LockObject());
        complete = FList->Save(writer, check, &errorLine);
      }
      writer.Flush();
    }
    if (complete) {
      // Without anyone to ask, the loss is at least on record.
      if (!handled && errorLine >= 0 && Job && Job->Context())
        Job->Context()->Log(::Format(VtLoadResString(SLineCharactersLost),
                                     {std::string(FileSideSpecNames[side]), static_cast<std::int64_t>(CodePage),
                                      errorLine + 1}),
                            lmtWarning);
      return;
    }
    // A character the code page cannot hold: the view asks on the main
    // thread while this job waits for the answer.
    auto answer = std::make_shared<TLineCodePageAnswer>();
    const std::uint32_t asked = CodePage;
    Job->SynchronizedAsync([&session, side, asked, answer](const TJobBusyFlag& Busy) {
      const TFileCodePageDoneProc done = [answer, Busy](bool Accepted, std::uint32_t CodePage) {
        {
          std::scoped_lock lock(answer->Lock);
          // Only the first answer counts; a late or repeated one must change neither the result
          // nor the busy flag.
          if (answer->Answered) return;
          answer->Answered = true;
          answer->Accepted = Accepted;
          answer->CodePage = CodePage;
        }
        *Busy = false;
      };
      // The handler may have been removed since it was tested; that counts as a refusal.
      if (session.OnCodePageError) session.OnCodePageError(&session, side, asked, done);
      else done(false, asked);
    });
    std::uint32_t chosen;
    {
      std::scoped_lock lock(answer->Lock);
      // A wait that ends without any answer is treated like a refusal.
      if (!answer->Accepted) throw EJobCancelled();
      chosen = answer->CodePage;
    }
    // Accepted with the same code page: the characters are written as it
    // converts them; with another, that one is checked in turn.
    if (chosen == CodePage) check = false;
    CodePage = chosen;
    // The broken-off round has left part of the text in the stream, and a shorter second round
    // would not overwrite all of it.
    Stream.SetSize(0);
    Stream.SetPosition(0);
  }
}

void TLineContent::SaveCompletedEx(TJob* Job)
{
  if (const auto* save = dynamic_cast<const TFileSaveJob*>(Job)) FList->SetCodePage(save->SaveData.CodePage);
  FList->SaveCompleted();
}

// ---------------------------------------------------------------------------
// TLineSession

constinit const TSessionClassRec TLineSession::ClassRec{
    VtClassRecInit<TLineSession>("TLineSession"),
    TSessionClassInfo().SetRulesClass(&TLineRules::ClassRec).SetFormatClass(&TLineFileFormat::ClassRec)};

TLineFileFormat* TLineSession::GetFormats(TFileSide Side) const
{
  return dynamic_cast<TLineFileFormat*>(TFileSession::GetFormats(Side));
}

// Held back while the edit stack is in an edit, so that one edit with many changes gives one
// event. CheckEvents delivers it later; if an edit is still open then, it stays pending.
void TLineSession::MaxNumChanged()
{
  if (EditStack().GetEditing()) {
    FMaxNumChangedPending = true;
    return;
  }
  FMaxNumChangedPending = false;
  if (OnMaxNumChanged) OnMaxNumChanged(this);
}

void TLineSession::CheckEvents()
{
  TInherited::CheckEvents();
  if (FMaxNumChangedPending) MaxNumChanged();
}

// Tells which need a property change sets off, and for which side. The path {ipFormats + fsCenter,
// ipCodePage} gives the center and need 2, a convert kind there need 1, and {ipFormats} alone 0.
// Side means something only when the result is not 0.
int TLineSession::NeedOfChange(const TVtIntegerDynArray& Path, TFileSide& Side) const
{
  if (Path.empty()) return 0;
  const std::int32_t index = Path[0];
  int need = 0;
  if (index >= ipFormats && index <= ipFormats + fsCenter && Path.size() >= 2) {
    Side = static_cast<TFileSide>(index - ipFormats);
    switch (Path[1]) {
    case TFileFormat::ipConvertKind:
    case TFileFormat::ipConvertLoadApp:
      need = 1;
      break;
    case TFileFormat::ipCodePage:
    case TFileFormat::ipCtrlZIsEOF:
      need = 2;
      break;
    default:
      break;
    }
  } else if (index >= TLineContent::ipCodePageOverride && index <= TLineContent::ipCodePageOverride + fsCenter) {
    Side = static_cast<TFileSide>(index - TLineContent::ipCodePageOverride);
    need = 2;
  }
  return need != 0 && Supports(Side) && GetCon(Side) ? need : 0;
}

void TLineSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  TFileSide side = fsLeft;
  const int need = NeedOfChange(Path, side);
  if (need == 0) return;
  // Jobs are stopped before the value changes, since they may be reading it; the side is marked
  // for new work only once the new value is in place.
  if (AChanging) CancelAndWaitFor();
  else SetConNeeds(side, need);
}

// Raises a parse to a read when the list no longer matches its stream, because parsing again needs
// the bytes the text came from. A side already due for need 1 is left as it is.
void TLineSession::SetConNeeds(TFileSide Side, int First)
{
  if (Side != fsOutput && First == 2)
    if (TLineContent* con = GetCon(Side); con && con->NeedCount() > 2 && !con->GetNeeds(1) &&
                                          !con->List().GetMatchesStream())
      First = 1;
  TInherited::SetConNeeds(Side, First);
}

bool TLineSession::TakeCodePageFallbacks(TJobContext* Context)
{
  bool any = false;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TLineContent* con = Supports(side) ? GetCon(side) : nullptr;
    // Goes through all the sides instead of stopping at the first, so that one further run serves
    // them all.
    if (!con || !con->TakeCodePageFallback(Context)) continue;
    SetConNeeds(side, 2);
    any = true;
  }
  return any;
}

// Brings sides whose detection gave different code pages to a common one where VtSharedCodePage
// finds one. Returns true if a side has to be parsed again.
bool TLineSession::TakeSharedCodePage()
{
  struct TGuessed {
    TFileSide Side;
    TLineContent* Con;
    TVtCodePage Guess;
    std::string_view Sample;
  };
  std::vector<TGuessed> guessed;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TLineContent* con = Supports(side) ? GetCon(side) : nullptr;
    if (!con || !con->ErrorMsg().empty() || con->CodePageFallback() || con->IsBinary() || !con->DetectsCodePage())
      continue;
    if (con->CodePageShared() != CP_DETECT) {
      // The list of such a side was parsed in the shared code page, so its own guess and sample
      // come from where they were saved.
      guessed.push_back({side, con, con->FSharedGuess, con->FSharedSample});
    } else if (const std::string& sample = con->List().GetCodePageSample(); !sample.empty()) {
      TVtCodePage guess = con->List().GetCodePage();
      // Without this, UTF-8 with and without a byte order mark would count as different guesses.
      VtRemoveBOM(guess);
      guessed.push_back({side, con, guess, sample});
    }
  }
  TVtCodePage chosen = CP_DETECT;
  // With no side the predicate is never called, so guessed[0] is not touched; a single side always
  // agrees with itself.
  if (std::any_of(guessed.begin(), guessed.end(), [&](const TGuessed& G) { return G.Guess != guessed[0].Guess; })) {
    std::vector<TVtCodePage> guesses;
    std::vector<std::string_view> samples;
    for (const TGuessed& g : guessed) {
      guesses.push_back(g.Guess);
      samples.push_back(g.Sample);
    }
    chosen = VtSharedCodePage(guesses, samples);
  }
  bool any = false;
  for (const TGuessed& g : guessed) {
    TLineContent& con = *g.Con;
    const TVtCodePage want = chosen == CP_DETECT ? g.Guess : chosen;
    const TVtCodePage now = con.CodePageShared() != CP_DETECT ? con.CodePageShared() : g.Guess;
    // If left guessed A, right B and A is chosen, only the right side is parsed again. On the next
    // call the right still enters with guess B but is now at A, so nothing changes and the
    // repetition ends.
    if (want == now) continue;
    // The sample is a view into the list's data, so it is copied before SetConNeeds can have the
    // list cleared.
    if (con.CodePageShared() == CP_DETECT) {
      con.FSharedGuess = g.Guess;
      con.FSharedSample = std::string(g.Sample);
    }
    // The side's own guess is what its detection finds again.
    con.FCodePageShared = want == con.FSharedGuess ? CP_DETECT : want;
    // Lets the shared code page survive should the new parse need the bytes read again.
    con.FFallbackFresh = true;
    SetConNeeds(g.Side, 2);
    any = true;
  }
  return any;
}

void TLineSession::ConDiscard(TFileSide Side)
{
  TInherited::ConDiscard(Side);
  // Edits are dropped by parsing the input again; the output has no such source.
  if (Side != fsOutput && GetCon(Side)) SetConNeeds(Side, 2);
}

void TLineSession::EditGroupsDeleted()
{
  TInherited::EditGroupsDeleted();
  for (int side = fsLeft; side <= fsOutput; ++side)
    if (TLineContent* con = GetCon(static_cast<TFileSide>(side))) con->List().EditGroupsDeleted();
}

void TLineSession::JobStatusCompleting(TJobContextStatus Status)
{
  TInherited::JobStatusCompleting(Status);
  // Runs for the input sides whatever the status is: an unfinished text is cut off and marked, a
  // finished one merely takes up its copy and releases the source.
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TLineContent* con = GetCon(static_cast<TFileSide>(side))) con->Truncate();
}

namespace {
constexpr std::int32_t CodePageOverrideDefault = -1;
}

void TLineSession::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  // In defaults mode these values stay, so every override is cleared. SetCodePageAlt ignores equal
  // values, so an unchanged side is not parsed again.
  std::array<std::int32_t, 3> values{CodePageOverrideDefault, CodePageOverrideDefault, CodePageOverrideDefault};
  if (!DefaultsMode()) {
    Filer.Find("CodePageOverride");
    Filer.Down();
    for (int side = fsLeft; side <= fsCenter; ++side)
      values[side] = Filer.ReadInt(std::string(FileSideSpecNames[side]), CodePageOverrideDefault);
    Filer.Up();
  }
  for (int side = fsLeft; side <= fsCenter; ++side)
    if (TLineContent* con = GetCon(static_cast<TFileSide>(side))) con->SetCodePageAlt(values[side]);
}

void TLineSession::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (DefaultsMode()) {
    // Overrides belong to the files of one session and are not kept among the defaults.
    Filer.WriteDelete("CodePageOverride");
    return;
  }
  Filer.Find("CodePageOverride");
  Filer.Down();
  for (int side = fsLeft; side <= fsCenter; ++side) {
    const TLineContent* con = GetCon(static_cast<TFileSide>(side));
    Filer.WriteInt(std::string(FileSideSpecNames[side]), con ? con->CodePageAlt() : CodePageOverrideDefault,
                   CodePageOverrideDefault);
  }
  Filer.WriteSort();
  Filer.Up();
}
