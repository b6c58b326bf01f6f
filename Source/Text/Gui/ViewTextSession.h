// The text session as the text views and their editors reach it.
//
// A TTextViewSession is a non-owning handle on one text session (Valid is
// false when the view's session is of another kind). The views ask the
// session itself (Text(), TextSession.h) for rows, navigation and edits; the
// handle adds what the session does not have: its count and range notices
// reach the handlers set here, in the session's order, and a few answers
// the views need in one call (a row's line with its ending, the code page
// without its byte-order-mark variant, the tab settings of a side's format,
// the merge output's takes).
//
// Main thread, like the session's queries; the caller takes the session
// lock where a job may be changing the map.
#pragma once

#include "DvFileSession.h"
#include "TextSession.h"
#include "VtCodePage.h"
#include "VtLineList.h"
#include "VtLineParse.h"

#include <cstdint>
#include <functional>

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
  // The text session whose queries, navigation and edits the views call
  // (TextSession.h); Valid only.
  TTextSession& Text() const { return *FText; }

  // --- Row content
  // The row's text and the ending of its line (an empty line without
  // ending for a row without a line there).
  TVtLineW GetLineW(TFileSide Side, std::int32_t Row) const;
  bool HasLine(TFileSide Side, std::int32_t Row) const;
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

  // --- Edits
  // The merge output's takes (false without an output).
  bool Take(std::int32_t OutRow, TFileSide Side);
  bool TakeBoth(std::int32_t FirstRow, std::int32_t LastRow, TFileSide Side1, TFileSide Side2);

  // --- Notices: rows inserted (Delta > 0) or deleted, rows to redraw.
  std::function<void(TTextSessionScope Scope, std::int32_t Index, std::int32_t Delta)> OnCountChanged;
  std::function<void(TTextSessionScope Scope, std::int32_t First, std::int32_t Last)> OnRangeChanged;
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
