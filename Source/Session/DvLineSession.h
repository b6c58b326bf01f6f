// Line sessions: the file comparisons whose sides are lists of text lines
// (text and table comparisons derive from TLineSession).
//
// - TLineContent: a side held as a TLineConLineList. It loads in three steps
//   (needs): 0 resolves the side (TFileContent), 1 reads or converts its bytes,
//   2 parses them into lines in the side's code page (the format's, or
//   CodePageAlt, stored as "CodePageOverride"). A side given no code page whose
//   detected one cannot decode it (and that is neither marked nor UTF-16; a
//   binary file too) is parsed again in ISO-8859-1, which keeps every byte
//   (TLineSession::TakeCodePageFallbacks). Sides whose code pages could only be
//   guessed, and were guessed differently, are read in one code page chosen
//   over all of them (TLineSession::TakeSharedCodePage). Converted or copied
//   bytes live in a temporary file of the private temporary folder (0700
//   folder, 0600 file), removed with the content. Saving writes the lines
//   through a TVtLineWriter; characters the code page cannot hold are asked
//   about (OnCodePageError) or, without a handler, written as the writer
//   converts them and logged with the side, the code page and the first such
//   line.
// - TLineSession: re-runs need 1 or 2 when a side's format or code page
//   changes, truncates sides whose reading was cut short ("Cancelled"),
//   tells the view when the largest line number changed.
// - TLineAlignDef and TLineRules: how the lines of two sides are aligned,
//   stored with the rules of every line kind.
// - TLineMapList: a compact snapshot of aligned rows (which row holds a line
//   of which side), stored and restored through callbacks.
//
// Threads: loading and saving run on job threads. The list is written to the
// save stream under the session's lock; parser notices only set fields and
// pending flags, which CheckEvents delivers on the main thread.
//
// A line side keeps the bytes it parses (converted output, clipboard text, or
// a copy made while the source is read) in that one temporary file, so a
// change of code page or Ctrl-Z handling parses the copy again instead of
// reading the file. The data (TLineTmpStream) stays in memory up to 1 MiB and
// moves to the file when it grows past it or when the file's name is asked
// for; a regular local file up to 1 MiB is read whole into memory at once (one
// byte more than listed shows one that grew) and parsed from there, so a small
// merge makes no temporary file or folder. A larger local file is copied on a
// thread of its own once its lines are counted (CopyStart, CopyGo, CopyJoin
// below). The temporary file is opened as made and its size set only where it
// changes: ext4 writes out, on close, a file that was truncated to nothing,
// which would write every large copy to disk although it is deleted unread.
// Tests compare and merge through the small line kinds of
// tests/Dv/DvLineSessionTestSupport.h.
#pragma once

#include "DvAlignLines.h"
#include "DvFileContent.h"
#include "DvFileFormats.h"
#include "DvFileMods.h"
#include "DvFileSession.h"
#include "DvSessions.h"
#include "VtFileAPI.h"
#include "VtLineList.h"
#include "VtValueLists.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TVtSettingsFiler;
class TLineContent;
class TLineTmpStream;
class TLineSession;

inline constexpr TVtResourceString SLineContentUneditable{"dvlinesession.scontentuneditable", "Content Uneditable"};
inline constexpr TVtResourceString SLineEncodingError{"dvlinesession.sencodingerror", "File Encoding Error (Line %d)"};
inline constexpr TVtResourceString SLineCodePageFallback{
    "dvlinesession.scodepagefallback",
    "%s: %s does not decode in code page %d (line %d); it is read as ISO-8859-1 (28591), which keeps every byte."};
inline constexpr TVtResourceString SLineCancelled{"dvlinesession.scancelled", "Cancelled"};
inline constexpr TVtResourceString SLineBinary{"dvlinesession.sbinary", "Binary"};
inline constexpr TVtResourceString SLineCharactersLost{
    "dvlinesession.scharacterslost",
    "%s: code page %d cannot hold every character; the first line holding such a character is line %d. "
    "Those characters were written as the code page converts them."};

inline constexpr std::string_view AlignKindNames[] = {"alignNone", "alignPatience", "alignQuick", "alignSmart"};
inline constexpr TVtEnumTypeInfo AlignKindInfo{"TDvAlignKind", AlignKindNames};

// ---------------------------------------------------------------------------
// Alignment settings

struct TLineAlignDef {
  TDvAlignKind AlignKind = alignNone;
  bool NeverAlignDiffs = false;
  std::int32_t SkewTolerance = 1;
  bool UseCloseness = false;

  // Reads "Kind" (ShortKey) or "AlignKind", "NeverAlignDiffs",
  // "SkewTolerance" and "UseCloseness" at the filer's current level; missing
  // values give alignSmart, false, 2000 and true. With ShortKey the result
  // is fixed up.
  void Read(TVtSettingsFiler& Filer, bool ShortKey);
  // Writes the same keys, leaving out those defaults; no fixing up.
  void Write(TVtSettingsFiler& Filer, bool ShortKey) const;
  // NeverAlignDiffs turns UseCloseness off; a SkewTolerance below 2 becomes 1.
  void FixUp();

  friend bool operator==(const TLineAlignDef&, const TLineAlignDef&) = default;
};

// The rules every line kind shares: one alignment definition, property index 0.
class TLineRules : public TVtPersistentOf<TLineRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  enum : std::int32_t { ipAlignDef = 0 };

  const TLineAlignDef& AlignDef() const { return FAlignDef; }
  // Stores Def fixed up; a change is announced as ipAlignDef.
  void SetAlignDef(TLineAlignDef Def);

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  TLineAlignDef FAlignDef;
};

// ---------------------------------------------------------------------------
// Snapshots of aligned rows

// The line index of an input side at a row of a sheet; -1 for none.
using TLineMapGetConIndexFunc = std::function<std::int32_t(TFileInSide Side, std::int32_t Sheet, std::int32_t Index)>;
using TLineMapSetConIndexProc =
    std::function<void(TFileInSide Side, std::int32_t Sheet, std::int32_t Index, std::int32_t ConIndex)>;

// For every stored row and input side, whether the row holds a line of that
// side. The lines of one side follow each other row by row, so the first
// line index of each side and the flags give every line index back.
class TLineMapList {
public:
  static constexpr int InSideCount = 3;
  using TIndices = std::array<std::int32_t, InSideCount>;

  std::int32_t Count() const { return FCount; }
  // The first line index of Side; -1 when no row holds one.
  std::int32_t First(TFileInSide Side) const { return FFirst[Side]; }
  bool GetExists(std::int32_t Row, TFileInSide Side) const { return FExists[Side].Items(Row); }

  // Appends a row holding the sides whose index is not negative.
  void Add(const TIndices& Indices);
  void Clear();
  // Clears, then adds the rows First to Last of Sheet as GetIndex tells them.
  void Store(const TLineMapGetConIndexFunc& GetIndex, std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  // Tells SetIndex the line index of every stored row and input side, rows
  // numbered from Start; with SwapSides left and right trade places.
  void Restore(const TLineMapSetConIndexProc& SetIndex, std::int32_t Sheet, std::int32_t Start, bool SwapSides) const;
  // Row holds the end-of-file line LineIndex of Side.
  void UpdateEOF(std::int32_t Row, std::int32_t LineIndex, TFileInSide Side);

private:
  std::int32_t FCount = 0;
  std::array<TVtBooleanList, InSideCount> FExists;
  TIndices FFirst{-1, -1, -1};
};

// ---------------------------------------------------------------------------
// Line contents

// The lines of one side: loaded from the content's source, edited through
// the session's edit stack, written back by the content's save.
class TLineConLineList : public TVtLineList {
public:
  explicit TLineConLineList(TLineContent& AContent) : FContent(AContent) {}

  TLineContent& Content() const { return FContent; }

  // Attaches the reader and sets its options: the content's CharPerLine,
  // the format's CtrlZIsEOF, the parser notices, the copy into TmpStream.
  void Load(TStream& Stream, TVtCodePage CodePage) override;
  // For the output side an encoding error fails the changes context; for
  // the others it becomes the side's error, and a loaded notice is marked.
  void Loaded() override;
  TVtEditStack& GetEditStack() override;
  // The reader is still attached (the text was not read to its end, or not
  // every part of it stayed in memory).
  bool ReadsSource() const { return GetReader() != nullptr; }

protected:
  // ckNeedsSave: the caption and the side's needs-save notice; ckRange: the
  // session's largest line number.
  void Changed(TVtLineListChangeKind Kind, const TVtLineListChangeData* Data) override;
  // Always for the output side, else the content's NeedsRaise.
  bool NeedsRaise(const Exception& E) override;

private:
  TLineContent& FContent;
};

// The class reference of a line list kind: makes the list of a content.
using TLineConLineListClass = std::unique_ptr<TLineConLineList> (*)(TLineContent& Content);

template <typename T>
constexpr TLineConLineListClass LineConLineListClass()
{
  return [](TLineContent& Content) -> std::unique_ptr<TLineConLineList> { return std::make_unique<T>(Content); };
}

class TLineContent : public TFileContent {
public:
  // ListClass makes the side's list (text and table contents have their
  // own); the content has three needs.
  TLineContent(TFileSession& ASession, TLineConLineListClass ListClass);
  // Deletes the temporary file.
  ~TLineContent() override;

  // The session's property index of a side's CodePageOverride is this + side.
  static constexpr std::int32_t ipCodePageOverride = 27;

  // --- virtual operations ---
  // The parser's line length limit in UTF-16 units; 0: none.
  virtual std::int32_t CharPerLine() const { return 0; }
  // Whether a line ending belongs to the text; asked only when
  // ParserEndingIgnoredUsed answers true (the parser's fast path skips it).
  virtual void ParserEndingIgnored(const TVtLine& Line, bool& Ignored) {}
  virtual bool ParserEndingIgnoredUsed() const { return false; }

  // --- TFileContent ---
  int NeedHigh() const override { return 2; }
  void ProcessNeedRun(TJob* Job, int Need) override;
  void NeedsChanged() override;
  void SaveRunEx(TJob* Job, std::uint32_t& CodePage, TStream& Stream) override;
  void SaveCompletedEx(TJob* Job) override;
  bool ConfirmSave(const TFileFormat& Format) const override;
  std::string GetConvertedMsg() const override;
  bool GetExists() const override;
  TVtLineList* GetList() const override { return FList.get(); }
  bool GetNeedsSave() const override { return FList->GetNeedsSave(); }

  // --- the side ---
  TLineSession& LineSession() const;
  TLineConLineList& List() const { return *FList; }
  // The side's format as a line format; nullptr when the class has another.
  TLineFileFormat* GetFormat() const;

  // The code page chosen instead of the format's; -1: none. A negative
  // value becomes -1; a change is announced as ipCodePageOverride + side.
  std::int32_t CodePageAlt() const { return FCodePageAlt; }
  void SetCodePageAlt(std::int32_t Value);
  // The code page the next parse uses: UTF-8 for clipboard text, else
  // CodePageAlt, else the format's, else the code page shared with the other
  // sides (CodePageShared), else ISO-8859-1 while the side is read in the
  // fallback, else CP_DETECT (detect).
  TVtCodePage ParseCodePage() const;
  // No code page is given for the side (clipboard text, CodePageAlt, its
  // format): its code page is detected.
  bool DetectsCodePage() const;
  // The code page a side that detects is read in because the code pages
  // guessed for the sides of the comparison differed
  // (TLineSession::TakeSharedCodePage); CP_DETECT for none. Cleared when its
  // bytes are read again (need 1) for another reason.
  TVtCodePage CodePageShared() const { return FCodePageShared; }
  // The side is read in ISO-8859-1 because the code page detected could not
  // decode it; cleared when its bytes are read again (need 1) for another
  // reason.
  bool CodePageFallback() const { return FCodePageFallback; }
  // When the last parse found bytes that the detected code page could not
  // decode, on a side that may fall back: the side is read in ISO-8859-1
  // from its next parse on, Context's log says so, and the answer is true
  // (once per such parse).
  bool TakeCodePageFallback(TJobContext* Context);

  bool IsBinary() const { return FIsBinary; }
  // Set by the text view when the user agreed to edit this side; cleared
  // whenever the side is parsed again.
  bool EditConfirmed() const { return FEditConfirmed; }
  void SetEditConfirmed(bool Value) { FEditConfirmed = Value; }

  // The source being parsed (a read stream of the file system), or nullptr.
  TStream* Stream() const { return FStream.get(); }
  void SetStreamNil();
  // The temporary data's stream (made on first use): in memory while small,
  // else in a file of the private temporary folder. Asking for the file's
  // name moves the data into the file.
  const std::string& GetTmpSpec();
  TStream& GetTmpStream();

  // When the jobs end: a list not read to its end is cut where the reading
  // stopped and, without another error, the side shows "Cancelled".
  void Truncate();

protected:
  // What every parse of the side starts with: the binary, edit-confirmed
  // and copied flags reset (a side whose lines are made another way, such
  // as extracted tables, calls it instead of the parse).
  void ParseReset();

private:
  friend class TLineConLineList;
  friend class TLineSession;
  // Need 1: the bytes, converted or as they are.
  void ReadBytes(TJob* Job);
  // Need 2: the lines.
  void ParseLines(TJob* Job);
  void RaiseIfMergeUneditable() const;
  // Parser notices (job thread).
  void ParserCodePageChanged(void* Sender);
  void ParserCopied(void* Sender);
  void ParserEndingIgnoredEvent(void* Sender, const TVtLine& Line, bool& Ignored);
  void ParserIsBinary(void* Sender);
  void CloseTmpStream();
  void OpenTmpStream();
  // The temporary file's name (made on first use), the data left where it is.
  const std::string& TmpFileName();
  friend class TLineTmpStream;
  // A large local file is copied into TmpStream on a thread of its own once
  // its lines are counted (the count reads the file at full speed, checking
  // it as it goes), not by the reader on the way: CopyStart after the list
  // is attached, CopyGo when the list is loaded; CopyJoin before TmpStream or
  // the source is touched again, and when the jobs end (Adopt), where the
  // list takes the copy when it was made whole while the file kept the size
  // and modification time it was loaded with; the list takes it earlier, at
  // its first look at the file after the copy was made. Otherwise the list
  // reads the file itself, which raises once the file changed.
  void CopyStart(int Handle);
  void CopyGo();
  void CopyJoin(bool Adopt);

  std::unique_ptr<TLineConLineList> FList;
  std::atomic<std::int32_t> FCodePageAlt{-1};
  std::atomic<bool> FCodePageFallback{false};
  std::atomic<bool> FFallbackFresh{false};  // set for the parse in the fallback or the shared code page
  std::atomic<TVtCodePage> FCodePageShared{CP_DETECT};
  // While the side is read in the shared code page: the code page its own
  // detection guessed and the block it guessed it from, which the next
  // choice weighs again.
  TVtCodePage FSharedGuess = CP_DETECT;
  std::string FSharedSample;
  // Set by the list when a parse in a detected code page met bytes it could
  // not decode: that code page and the first such line.
  std::atomic<bool> FFallbackWanted{false};
  TVtCodePage FFallbackFrom = CP_UTF8;
  std::int32_t FFallbackLine = 0;
  std::atomic<bool> FIsBinary{false};
  std::atomic<bool> FEditConfirmed{false};
  std::shared_ptr<TStream> FStream;
  // The source was copied into TmpStream: Stream is dropped once the list
  // no longer reads it (when the jobs end or the side reloads).
  bool FStreamCopied = false;
  // The next Load copies what it reads into TmpStream.
  bool FParseCopy = false;
  // Stream is a private copy in memory (a small local file read whole), so
  // the parse needs no copy of its own.
  bool FStreamInMemory = false;
  std::string FTmpSpec;
  std::unique_ptr<TLineTmpStream> FTmpStream;
  std::mutex FCopyLock;  // the copy's thread and what it is to run
  std::function<void()> FCopyPending;
  std::thread FCopyThread;
  std::atomic<bool> FCopyMade{false};  // set by the copy thread when the copy is whole
};

// ---------------------------------------------------------------------------
// Line sessions

class TLineSession : public TVtPersistentOf<TLineSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // Typed access.
  TLineContent* GetCon(TFileSide Side) const { return static_cast<TLineContent*>(TFileSession::GetCon(Side)); }
  TLineFileFormat* GetFormats(TFileSide Side) const;
  TLineRules& GetRules() const { return static_cast<TLineRules&>(Rules()); }

  // The largest line number may have changed: OnMaxNumChanged, or a pending
  // notice while the edit stack is busy (CheckEvents delivers it).
  void MaxNumChanged();
  TNotifyEvent OnMaxNumChanged;

  // --- TFileSession ---
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void EditGroupsDeleted() override;
  void JobStatusCompleting(TJobContextStatus Status) override;
  void SetConNeeds(TFileSide Side, int First) override;
  void CheckEvents() override;
  void ConDiscard(TFileSide Side) override;

  // Each input side whose detected code page could not decode it is set to
  // be parsed again in ISO-8859-1 (TLineContent::TakeCodePageFallback);
  // true when there was one.
  bool TakeCodePageFallbacks(TJobContext* Context);
  // The input sides that detect their code page and whose code pages were
  // guessed from statistics (two legacy code pages the detector had to tell
  // apart) are read in one code page when the guesses differ, so one text
  // written by one encoder reads alike on both sides: VtSharedCodePage over
  // the guesses and their blocks. A side given its code page keeps it and
  // takes no part; a side whose guess is the choice keeps detecting. The
  // sides to be read again have their needs set; true when there was one.
  bool TakeSharedCodePage();
  bool RetryChanges(TJobContext* Context) override
  {
    const bool fallbacks = TakeCodePageFallbacks(Context);
    return TakeSharedCodePage() || fallbacks;
  }

private:
  // The need of Side that a change of Path re-runs; 0 for none.
  int NeedOfChange(const TVtIntegerDynArray& Path, TFileSide& Side) const;

  std::atomic<bool> FMaxNumChangedPending{false};
};
