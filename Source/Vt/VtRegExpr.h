// The system's regular-expression object over the PCRE2 library, and the
// conversions between UTF-8 byte positions and UTF-16 code-unit positions.
//
// Expressions are always compiled as UTF-8 with dot-all and the "any" newline
// convention (CR, LF, CRLF, VT, FF, NEL, LS and PS all count as newlines);
// letter case is ignored unless switched off. Subjects are UTF-8 and every
// position is a 1-based byte position.
#pragma once

#include "VtClasses.h"

#include <string>
#include <string_view>

// The library's own types, kept out of this header.
struct pcre2_real_code_8;
struct pcre2_real_match_data_8;
struct pcre2_real_match_context_8;
struct pcre2_real_jit_stack_8;

// An expression that is empty or does not compile, or a search that hit the
// library's limits (a pattern that would backtrack for too long).
VT_DECLARE_EXCEPTION(EVtRegExpr, EVtException)

class TVtRegExpr {
public:
  TVtRegExpr();  // no expression, ignore case on
  ~TVtRegExpr();
  TVtRegExpr(const TVtRegExpr&) = delete;
  TVtRegExpr& operator=(const TVtRegExpr&) = delete;

  // A different text discards the compiled pattern; it compiles on the next search.
  void SetExpression(std::string_view S);
  const std::string& GetExpression() const { return FExpression; }
  void SetIgnoreCase(bool B);
  bool GetIgnoreCase() const { return FIgnoreCase; }
  // Whether the compiled pattern is also compiled to machine code (on by
  // default). Machine code takes far longer to make than one match takes, so
  // an object that matches each expression once or twice turns it off; the
  // interpreter finds the same matches.
  void SetJit(bool B) { FJit = B; }

  // Setting the subject clears the current match; the next search starts at 1.
  // Positions are int, so subjects stay below 2 GB.
  void SetInputStr(std::string S);
  const std::string& GetInputStr() const { return FInputStr; }
  // Hands the subject back and leaves the empty one, so that a caller can
  // refill its buffer and set it again without copying.
  std::string TakeInputStr();
  // Whether the subject is valid UTF-8 (checked once per subject).
  bool InputIsValid() { return SubjectIsValid(); }
  // Restricts the following searches to the bytes from position From up to
  // (not including) To, searched as if they were the whole subject: anchors
  // and look-arounds see nothing outside them. Positions stay those of the
  // whole subject. A part that is valid UTF-8 is searched even when the rest
  // of the subject is not. Setting the subject searches all of it again.
  void SetInputPart(int From, int To);

  // Sets S as the subject and searches from byte position Start. Raises
  // EVtRegExpr for an invalid expression or when the search hits the
  // library's limits; a subject that is not valid UTF-8, or a Start inside a
  // character, simply finds nothing.
  bool Match(std::string S, int Start = 1);
  // Searches the same subject again: from Start, or with Start 0 from where
  // the previous search left off. After an empty match that is one character
  // further, so repeated calls always make progress.
  bool MatchNext(int Start = 0);

  // The current match in bytes; 0 and 0 when the last search found nothing.
  int GetMatchStrIndex() const { return FMatchIndex; }
  int GetMatchStrLen() const { return FMatchLen; }
  int GetNextInputStrIndex() const { return FMatchIndex + FMatchLen; }
  // Capture group I (0 is the whole match); empty when it did not take part.
  std::string GetSubStr(int I) const;
  // The highest group that took part in the current match.
  int GetSubStrCount() const { return FSubStrCount; }
  // The replacement text for the current match: "$1" or "\1" for groups,
  // "${name}", "\g<name>", "$&", "$+", "$`", "$'", "$_", "\U1" and the like.
  std::string Substitute(std::string_view Pattern) const;
  // An ASCII character other than a letter that the subject must hold, from
  // where a search starts on, for the expression to match there; -1 when the
  // expression needs no such character. Compiles the expression.
  int RequiredChar();
  // Compiles the expression: empty when valid, else "Invalid regular
  // expression:" and the reason.
  std::string Validate();

private:
  void Compile();
  void ClearMatch();
  bool Search(int Start);
  bool PartIsValid();
  bool GrowJitStack();
  bool SubjectIsValid();
  std::string_view Group(int I) const;
  int GroupNumber(std::string_view Name) const;

  std::string FExpression;
  bool FIgnoreCase = true;
  pcre2_real_code_8* FCode = nullptr;
  bool FJitCompiled = false;
  bool FJit = true;
  pcre2_real_match_data_8* FMatchData = nullptr;
  // Only for patterns that outgrow the machine stack's share of the JIT;
  // all other objects share one read-only match context.
  pcre2_real_match_context_8* FOwnContext = nullptr;
  pcre2_real_jit_stack_8* FJitStack = nullptr;

  std::string FInputStr;
  enum class TInputState : unsigned char { Unchecked, Valid, Invalid };
  TInputState FInputState = TInputState::Unchecked;  // UTF-8 checked once per subject
  // The part searched, 0-based and end exclusive; npos: to the end.
  std::size_t FPartBegin = 0;
  std::size_t FPartEnd = std::string::npos;
  TInputState FPartState = TInputState::Unchecked;
  int FNextStart = 1;

  int FMatchIndex = 0;
  int FMatchLen = 0;
  int FSubStrCount = 0;
};

// S with a backslash before each of $()*+.?[\]^{|} and NUL bytes written as
// an escape, so that the expression matches S literally.
std::string VtEscapeMetaChars(std::string_view S);
// A search for Expr in S with the default options; raises for an invalid Expr.
bool VtIsRegExprMatch(std::string_view Expr, std::string_view S);

// Position conversions. The text is taken as well-formed; a walk stops at the
// end of the text.
// 1 plus the UTF-16 code units of the bytes of S from From up to (not including) To.
int Utf8ToWideLen(std::string_view S, int From, int To);
// 1 plus the UTF-8 bytes of the code units of W from From up to (not including) To.
int WideToUtf8Index(std::u16string_view W, int From, int To);
int VtStrToWideIndex(std::string_view S, int I);
int VtStrToWideLen(std::string_view S, int I, int Len);
int VtWideToStrIndex(std::u16string_view W, int I);
