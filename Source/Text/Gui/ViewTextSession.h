// The text session as the text views and their editors reach it.
//
// The controls' drawing unit and the text engine both name a TTextFormat,
// so no unit can include both: the views include this header, which names
// no engine type beyond the map's, and only its source includes the session
// and the merge output. A TTextViewSession is a non-owning handle on one
// text session (nullptr when the view's session is of another kind); every
// query answers as TTextSession's of the same name (rows of Side's index
// space: output rows for fsOutput, displayed input rows otherwise), and the
// session's count and range notices reach the handlers set here, in order.
//
// Main thread, like the queries it forwards; the caller takes the session
// lock where a job may be changing the map.
#pragma once

#include "DvFileSession.h"
#include "TextMap.h"
#include "VtCodePage.h"
#include "VtLineParse.h"
#include "VtValueLists.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TTextSession;

// The row index spaces, as the session's: map rows, displayed input rows,
// merge output rows.
enum TTextViewScope : std::uint8_t { vsMap, vsIn, vsOut };

class TTextViewSession {
public:
  // Session: the view's session; a session of another kind gives a handle
  // whose Valid is false.
  explicit TTextViewSession(TFileSession* Session);
  ~TTextViewSession();
  TTextViewSession(const TTextViewSession&) = delete;
  TTextViewSession& operator=(const TTextViewSession&) = delete;

  bool Valid() const { return FText != nullptr; }
  TFileSession& File() const { return *FFile; }
  TTextMap& Map() const;
  bool HasOutput() const;
  // Both sides of a two-way comparison are binary (TTextSession::IsBinaryPair).
  bool IsBinaryPair() const;

  // --- Counts and conversions
  std::int32_t GetCount(TFileSide Side) const;
  std::int32_t GetInCount() const;
  // Map rows as last taken over by the displayed rows.
  std::int32_t GetMapCount() const;
  std::int32_t ToMapIndex(TFileSide Side, std::int32_t Row) const;
  std::int32_t MapToIndex(TFileSide Side, std::int32_t MapRow) const;
  std::int32_t InToOutIndex(std::int32_t Row) const;
  std::int32_t OutToInIndex(std::int32_t Row) const;
  bool NumFind(TFileSide Side, std::int32_t Num, std::int32_t& Row) const;
  std::int32_t GetMaxNum() const;
  // Line Num exists on Side (displayed or not); the displayed row of a map row
  // (false when the display filter hides it).
  bool NumExists(TFileSide Side, std::int32_t Num) const;
  bool InFind(std::int32_t MapRow, std::int32_t& Row) const;

  // --- Row content
  // The row's text and the ending of its line (an empty line without
  // ending for a row without a line there).
  TVtLineW GetLineW(TFileSide Side, std::int32_t Row) const;
  bool HasLine(TFileSide Side, std::int32_t Row) const;
  // The index of Side's line in Row (-1: none there).
  std::int32_t GetConIndex(TFileSide Side, std::int32_t Row) const;
  std::u16string GetStrW(TFileSide Side, std::int32_t Row) const;
  std::int32_t GetNum(TFileSide Side, std::int32_t Row) const;
  bool GetEdited(TFileSide Side, std::int32_t Row) const;
  bool GetSaved(TFileSide Side, std::int32_t Row) const;
  // The row lies past the end of Side's file.
  bool GetDezedaEOF(TFileSide Side, std::int32_t Row) const;
  TTextSectionKind GetSectionKind(TFileSide Side, std::int32_t Row) const;
  TVtRangePart GetSectionPart(TFileSide Side, std::int32_t Row) const;
  std::int32_t SectionStart(TFileSide Side, std::int32_t Row) const;
  std::int32_t SectionStop(TFileSide Side, std::int32_t Row) const;
  std::int32_t GetSegCount(TFileSide Side, std::int32_t Row) const;
  std::int32_t GetSegElements(TFileSide Side, std::int32_t Row, std::int32_t Seg) const;
  std::vector<std::int32_t> GetSegAlignCountArray(TFileSide Side, std::int32_t Row) const;
  std::vector<std::int32_t> GetSegStrWIndexArray(TFileSide Side, std::int32_t Row) const;
  bool SegFind(TFileSide Side, const TVtInteger2Pos& Pos, std::int32_t& Seg) const;
  TVtTriBoolean GetFilteredGapExpanded(std::int32_t Row) const;
  std::int32_t GetFilteredGapSize(TFileSide Side, std::int32_t Row) const;
  void ToggleFilteredGapExpanded(std::int32_t Row);
  // The code page of Side's lines, without a byte-order-mark variant.
  TVtCodePage GetCodePage(TFileSide Side) const;
  // The side an output row came from.
  TFileSide GetOutMapSide(std::int32_t Row) const;
  // The line-ending style of Side's lines (lesNone without a list).
  TVtLineEndingStyle GetEndingStyle(TFileSide Side) const;
  // The tab settings of Side's text format; false (nothing set) while the
  // side has no text format.
  bool GetTabFormat(TFileSide Side, bool& TabAsSpaces, std::int32_t& TabSize) const;
  // Whether the text format's property Prop is TabAsSpaces or TabSize.
  static bool IsTabFormatProp(std::int32_t Prop);

  // --- Navigation
  bool NextDiffSection(bool Forward, TFileSide Side, std::int32_t& Row, bool ConflictsOnly);
  // Whether NextDiffSection would find one, from the session's remembered
  // first and last sections (no walk over the rows) unless ConflictsOnly.
  bool NextDiffSectionExists(bool Forward, TFileSide Side, std::int32_t Row, bool ConflictsOnly);
  bool NextDiffW(bool Forward, TFileSide Side, TVtInteger2Pos& Pos, bool ReplacedOnly) const;
  bool NextEdit(bool Forward, TFileSide Side, std::int32_t& Row) const;
  bool NextExists(bool Forward, TFileSide Side, std::int32_t& Row) const;
  bool NextTaken(bool Forward, TFileSide Side, std::int32_t& Row) const;

  // --- Edits
  std::u16string FetchW(TFileSide Side, const TVtInteger2Range& Range) const;
  bool InsertW(TFileSide Side, TVtInteger2Pos& Pos, const std::u16string& Text);
  bool DeleteW(TFileSide Side, const TVtInteger2Range& Range);
  bool CopyToSide(TFileSide FromSide, TFileSide ToSide, std::int32_t Row);
  bool ModifyIsConflict(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value);
  bool ModifyIsIgnored(TFileSide Side, const std::vector<TVtIntegerRange>& Ranges, bool Value);
  // The merge output's takes (false without an output).
  bool Take(std::int32_t OutRow, TFileSide Side);
  bool TakeBoth(std::int32_t FirstRow, std::int32_t LastRow, TFileSide Side1, TFileSide Side2);

  // --- Notices: rows inserted (Delta > 0) or deleted, rows to redraw.
  std::function<void(TTextViewScope Scope, std::int32_t Index, std::int32_t Delta)> OnCountChanged;
  std::function<void(TTextViewScope Scope, std::int32_t First, std::int32_t Last)> OnRangeChanged;
  // A patch session's item list was dropped (the patch is read again).
  std::function<void()> OnPatchChanged;
  // The session keeps the distance of cursor and top row (its own store).
  std::function<void()> OnStoreTopPos;

private:
  TFileSession* FFile;
  TTextSession* FText;
};

// The session class of a text kind by its verb (nullptr for another verb);
// the address of the class record, so it may be asked during start-up.
TSessionClass TextSessionClassOf(TSessionVerb Verb);
