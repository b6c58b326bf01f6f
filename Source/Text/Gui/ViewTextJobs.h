// The text view's background edits and searches: whole-file conversions,
// the conversion before a side is saved, find next or previous, find all,
// replace all and replace with prompting, each a thread job.
//
// Every job reads the session on a worker, only under the session lock
// (TFileSession::Lock), and changes nothing there; its completion, on the
// main thread, applies what it gathered through the engine's edits as one
// undo group of the session's edit stack (12 "Convert File", 15 "Replace"),
// moves the cursor and reports in the view's message bar. A job that failed
// or was cancelled applies nothing and leaves no undo step; so does a
// conversion that found nothing to change. A job disables its view from its
// construction to its completion (disabling nests).
//
// This header names neither the engine's classes nor the view: the jobs'
// source includes the engine only, and what the jobs ask of their view
// (messages, cursor, selection) is answered by the free functions below,
// which ViewTextJobCommands.cpp implements on TTextView.
#pragma once

#include "DvExternalCmdJob.h"
#include "DvFileFind.h"
#include "DvJobs.h"
#include "VtLineList.h"
#include "VtValueLists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TFileSession;
class TTextView;
class TVtEvent;

// The whole-file conversions of a side.
// (The engine's TTextConvertKind names the file formats' conversions.)
enum TTextViewConvertKind : std::uint8_t { ckTrimTrailWS, ckLeadSpaceToTab, ckTabToSpace, ckToWindows, ckToUnix, ckToMac };

inline constexpr TVtResourceString STextConverting{"viewtextjobs.sconverting", "Converting"};
inline constexpr TVtResourceString STextConvertDesc[6]{
    {"viewtextjobs.strimtrailws", "Trimming trailing whitespace"},
    {"viewtextjobs.sleadspacetotab", "Converting leading spaces to tabs"},
    {"viewtextjobs.stabtospace", "Converting tabs to spaces"},
    {"viewtextjobs.stowindows", "Converting to Windows/DOS line endings"},
    {"viewtextjobs.stounix", "Converting to Unix line endings"},
    {"viewtextjobs.stomac", "Converting to Macintosh line endings"},
};
inline constexpr TVtResourceString STextConverted{"viewtextjobs.sconverted", "Converted %d lines."};
inline constexpr TVtResourceString STextSelectedOccurrences{"viewtextjobs.sselected", "Selected %d occurrences."};
inline constexpr TVtResourceString STextReplacedOccurrences{"viewtextjobs.sreplaced", "Replaced %d occurrences."};
inline constexpr TVtResourceString STextNotFound{"viewtextjobs.snotfound", "Text \"%s\" not found."};
inline constexpr TVtResourceString STextSearching{"viewtextjobs.ssearching", "Searching"};
inline constexpr TVtResourceString STextSearchingFor{"viewtextjobs.ssearchingfor", "Searching for \"%s\""};

inline constexpr int TextGrpConvert = 12;
inline constexpr int TextGrpIsolate = 14;
inline constexpr int TextGrpReplace = 15;

// --- Pure text rules of the conversions (one row's text, UTF-16)

// One edit of a row: Count characters from character First (1-based) become Text.
struct TTextRowEdit {
  std::int32_t First = 0;
  std::int32_t Count = 0;
  std::u16string Text;
};
// The first character of the trailing tabs and spaces; 0 when there are none.
std::int32_t TextTrailingWSStart(std::u16string_view Text);
// The leading tabs and spaces as tabs (TabSize spaces make one) followed by
// the spaces left over; Length becomes the old leading run's length.
std::u16string TextLeadingWSTabbed(std::u16string_view Text, std::int32_t TabSize, std::int32_t& Length);
// The edit of a conversion kind for one row (ckTrimTrailWS, ckLeadSpaceToTab,
// ckTabToSpace); false when the row stays as it is.
bool TextConvertRow(TTextViewConvertKind Kind, std::u16string_view Text, std::int32_t TabSize, TTextRowEdit& Edit);
// The edit before saving a row: trailing whitespace trimmed, leading
// whitespace re-tabbed, as the flags say; false when the row stays.
bool TextConvertSaveRow(std::u16string_view Text, bool Trim, bool Tidy, std::int32_t TabSize, TTextRowEdit& Edit);
// Character C after a replacement at H of M characters by N characters on
// the same row, whose text had TextLen characters.
std::int32_t TextAdjustReplacedChar(std::int32_t C, std::int32_t H, std::int32_t M, std::int32_t N,
                                    std::int32_t TextLen);

// --- What the jobs ask of their view (ViewTextJobCommands.cpp)

struct TTextJobEditorState {
  TVtInteger2Pos Cur;
  bool HasSel = false;
  TVtInteger2Pos SelLow;   // the selection's first character
  TVtInteger2Pos SelNext;  // the position just after it
};
TFileSession* TextJobSession(TTextView* View);
// False once the view is being destroyed: a completion then does nothing.
std::shared_ptr<bool> TextJobAlive(TTextView* View);
void TextJobDisable(TTextView* View);
void TextJobEnable(TTextView* View);
void TextJobShowInfo(TTextView* View, const std::string& Text);
void TextJobShowNone(TTextView* View, const std::string& Text, bool CheckComplete, bool Wrapped);
TFileSide TextJobCurSide(TTextView* View);
bool TextJobCurDetails(TTextView* View);
TTextJobEditorState TextJobEditor(TTextView* View, TFileSide Side, bool Details);
// Selects Len characters at Pos in the editor of Side (made current; it
// takes the focus unless the focus is inside the find bar).
void TextJobSelectHit(TTextView* View, TFileSide Side, bool Details, TVtInteger2Pos Pos, std::int32_t Len);
// Collapses a selection of the editor to its end (ToEnd) or start.
void TextJobCollapseSel(TTextView* View, TFileSide Side, bool Details, bool ToEnd);
// Activates Side's main editor and selects the rows (cleared first).
void TextJobSelectRows(TTextView* View, TFileSide Side, const std::vector<std::int32_t>& Rows);
// Moves the cursor of the editor of Side without selecting.
void TextJobMoveCursor(TTextView* View, TFileSide Side, bool Details, TVtInteger2Pos Pos);
// The find bar's success state and the view's find highlight.
void TextJobSetFindSuccess(TTextView* View, bool Found);
bool TextJobFindBarShowing(TTextView* View);
// Queued for the main loop: the view's replace prompt of Kind (0 to 3).
void TextJobQueueReplacePrompt(TTextView* View, int Kind);

// --- The jobs

class TTextJob : public TThreadJob {
public:
  // Disables View until the completion.
  TTextJob(TJobContext* AContext, TTextView* AView);
  TTextView* View() const { return FView; }
  TFileSession& Session() const { return *FSession; }

protected:
  // Enables the view again; every completion calls it first.
  void DoCompleted() override;
  // The job ran to its end and its view still exists.
  bool Succeeded() const { return Status() == jsSuccess && *FAlive; }

private:
  TTextView* FView;
  TFileSession* FSession;
  std::shared_ptr<bool> FAlive;
};

// One edit of a conversion: row (map rows on an input side, output rows on
// the output), first character, replaced count and replacement.
struct TTextConvertEdit {
  TVtInteger2Pos Pos;
  std::u16string Text;
  std::int32_t Count = 0;
};

class TTextConvertBaseJob : public TTextJob {
public:
  TTextConvertBaseJob(TJobContext* AContext, TTextView* AView, TFileSide ASide);

  TFileSide Side;
  std::int32_t TabSize = 8;
  TVtLineEndingStyle EndingStyle = lesNone;
  std::vector<TTextConvertEdit> Edits;
  // Lines whose ending the style changes (counted at the completion).
  std::int32_t EndingCount = 0;
  // The completion applied something (an undo group was made).
  bool Applied = false;

protected:
  void DoCompleted() override;
  // The side's rows in order, under the session lock: Visit (row, text,
  // ending) for each row that holds a line of the side.
  void ForEachRow(const std::function<void(std::int32_t, const std::u16string&, TVtLineEnding)>& Visit);
  // The side's line list already has Style.
  bool HasStyle(TVtLineEndingStyle Style);
};

class TTextConvertJob : public TTextConvertBaseJob {
public:
  TTextConvertJob(TJobContext* AContext, TTextView* AView, TTextViewConvertKind AKind);
  TTextViewConvertKind Kind;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Before a side is saved: the side's format decides (TrimTrailingWS,
// TidyLeadingWS; the output converts neither), and the ending style is the
// one the save writes (Style), none when the side has it already.
class TTextConvertSaveJob : public TTextConvertBaseJob {
public:
  TTextConvertSaveJob(TJobContext* AContext, TTextView* AView, TFileSide ASide, TVtLineEndingStyle AStyle);

protected:
  void Execute() override;
};

class TTextFindBaseJob : public TTextJob {
public:
  // Find: the view's search object, filled by the caller and not changed
  // while the view is disabled.
  TTextFindBaseJob(TJobContext* AContext, TTextView* AView, TFileFind& AFind, bool ANext, bool AIncludeSel);

  TFileFind& Find;
  bool Details;
  bool Next;
  TVtInteger2Pos Start;
  TFileSide StartSide;

protected:
  // The next match's length (0: none); Side and Pos move to it.
  std::int32_t FindW(TFileSide& Side, TVtInteger2Pos& Pos, bool& Wrapped, std::int32_t Limit);
};

class TTextFindJob : public TTextFindBaseJob {
public:
  using TTextFindBaseJob::TTextFindBaseJob;
  TVtInteger2Pos HitPos;
  TFileSide HitSide = fsLeft;
  std::int32_t HitLen = 0;
  bool Wrapped = false;

protected:
  void Execute() override;
  void DoCompleted() override;
};

class TTextReplacePromptJob : public TTextFindJob {
public:
  TTextReplacePromptJob(TJobContext* AContext, TTextView* AView, TFileFind& AFind, bool ANext, bool AIncludeSel,
                        bool AAll);
  bool All;

protected:
  void DoCompleted() override;
};

class TTextFindAllJob : public TTextFindBaseJob {
public:
  using TTextFindBaseJob::TTextFindBaseJob;
  std::vector<std::int32_t> Rows;

protected:
  void Execute() override;
  void DoCompleted() override;
};

class TTextReplaceAllJob : public TTextFindBaseJob {
public:
  TTextReplaceAllJob(TJobContext* AContext, TTextView* AView, TFileFind& AFind, bool ANext, bool AFromStart);

  struct THit {
    TVtInteger2Pos Pos;
    TFileSide Side = fsLeft;
    std::u16string Text;
    std::int32_t Len = 0;
  };
  std::vector<THit> Hits;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Apply Patch: the system's patch tool as an argument vector (never a
// shell), standard input /dev/null, its standard output and error collected
// together; Cancel stops its process group. A non-zero exit leaves the job
// successful with the status and the output kept for the caller; a tool
// that cannot be started fails the job.
class TTextPatchCmdJob : public TExternalCmdJob {
public:
  explicit TTextPatchCmdJob(TJobContext* AContext);
  ~TTextPatchCmdJob() override;

  // {"patch", "-p0", "-s", "--batch", File, Patch}, or with an empty File
  // {..., "-i", Patch}; Dir the working folder (empty: the current one).
  void Init(const std::string& Patch, const std::string& Dir, const std::string& File);

  std::int32_t ExitStatus = 0;
  std::string Output;

  void Cancel() override;

protected:
  // The engine's own set-up call stays beside the patch's.
  using TExternalCmdJob::Init;
  void Execute() override;

private:
  std::unique_ptr<TVtEvent> FCancelled;
};
