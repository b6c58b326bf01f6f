// The search object behind every find and find-and-replace: one search
// definition (plain text or regular expression, letter case, whole words)
// searched forward or backward through a UTF-8 text, with the match in bytes
// or in UTF-16 code units for the editors.
#pragma once

#include "VtRegExpr.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TStream;

struct TVtFindDef {
  bool CaseSensitive = false;
  std::string FindStr;
  bool IsRegExp = false;
  bool WholeWords = false;  // plain searches only
};

class TVtFind {
public:
  TVtFind() = default;  // case-insensitive plain search of the empty text, from position 1
  virtual ~TVtFind() = default;
  TVtFind(const TVtFind&) = delete;
  TVtFind& operator=(const TVtFind&) = delete;

  void SetFindDef(const TVtFindDef& Def);
  TVtFindDef GetFindDef() const;
  void SetFindStr(std::string_view S);
  const std::string& GetFindStr() const { return FFindStr; }
  void SetIsRegExp(bool B);
  bool GetIsRegExp() const { return FIsRegExp; }
  void SetWholeWords(bool B);
  bool GetWholeWords() const { return FWholeWords; }
  void SetCaseSensitive(bool B) { FRegExpr.SetIgnoreCase(!B); }
  bool GetCaseSensitive() const { return !FRegExpr.GetIgnoreCase(); }
  // The expression the definition searches for; empty for an empty search text.
  std::string GetFindReSpec() const;

  void SetInputStr(std::string S) { FRegExpr.SetInputStr(std::move(S)); }
  const std::string& GetInputStr() const { return FRegExpr.GetInputStr(); }
  void SetInputStrW(std::u16string_view W);
  // Where the next forward search starts (0: after the previous match), and
  // the latest start of a match that a backward search accepts. Searching
  // never moves it.
  void SetInputStrIndex(int I) { FInputStrIndex = I; }
  int GetInputStrIndex() const { return FInputStrIndex; }
  // The start position from a UTF-16 position in the input.
  void SetInputStrWIndex(int I);
  void SetReplaceStr(std::string S) { FReplaceStr = std::move(S); }
  const std::string& GetReplaceStr() const { return FReplaceStr; }

  // The next non-empty match forward, or the last one starting at or before
  // the start position backward. No wrapping. Raises EVtRegExpr for an
  // invalid definition; callers validate first.
  bool Match(bool Forward);

  // Searches the lines of Stream, from its position to its end, each line a
  // text of its own: LF ends a line (a CR before it belongs to the line) and
  // the last line may lack it. A line counts when it holds a non-empty match;
  // anchors and look-arounds see only the line. Reads in blocks of whole
  // lines through one buffer that is reused, so a line is never cut in two.
  // Calls OnLine, when given, with the number (from 1) and text of each
  // matching line, and answers how many there are. Lines that are not valid
  // UTF-8 find nothing. Leaves the input text empty; raises as Match does,
  // and EReadError when the stream fails.
  using TLineEvent = std::function<void(std::int64_t LineNumber, std::string_view Line)>;
  std::int64_t MatchLines(TStream& Stream, const TLineEvent& OnLine = {});

  // The current match in bytes; 0 when the last search found nothing.
  int GetMatchStrIndex() const { return FRegExpr.GetMatchStrIndex(); }
  int GetMatchStrLen() const { return FRegExpr.GetMatchStrLen(); }
  int GetNextInputStrIndex() const { return FRegExpr.GetNextInputStrIndex(); }
  // The same in UTF-16 code units; each call walks the input from its start.
  int GetMatchStrWIndex() const;
  int GetMatchStrWLen() const;
  int GetNextInputStrWIndex() const;

  // The replacement for the current match: group references are expanded
  // for regular expressions only.
  std::string MatchReplaced() const;
  std::u16string MatchReplacedW() const;

  // Empty when the definition gives a valid expression, else the message.
  std::string Validate();
  static std::string ValidateEx(const TVtFindDef& Def, std::string_view ReplaceStr);

  TVtRegExpr& RegExpr() { return FRegExpr; }
  const TVtRegExpr& RegExpr() const { return FRegExpr; }

private:
  void PrepareExpression();
  bool MatchInLine(std::size_t Begin, std::size_t End);
  std::int64_t MatchBlockLines(std::int64_t& LineNumber, const TLineEvent& OnLine);

  std::string FFindStr;
  bool FIsRegExp = false;
  bool FWholeWords = false;
  TVtRegExpr FRegExpr;  // holds the case option; its expression is a cache of the definition
  int FInputStrIndex = 1;
  std::string FReplaceStr;
};
