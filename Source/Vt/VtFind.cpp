#include "VtFind.h"

#include "VtStreams.h"
#include "VtUtf8.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The size of the blocks a stream's lines are searched in: small enough to
// stay in the processor's cache while they are searched.
constexpr std::size_t LineBlockSize = 256 * 1024;

// The byte position of UTF-16 position I in S: the inverse of
// VtStrToWideIndex, walking the bytes instead of converting the text.
int WideToStrIndexOf(std::string_view S, int I)
{
  int pos = 1, units = 1;
  const int last = static_cast<int>(S.size());
  while (units < I && pos <= last) {
    const auto b = static_cast<unsigned char>(S[pos - 1]);
    const int len = b >= 0xF0 && b <= 0xF7 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC0 && b <= 0xDF ? 2 : 1;
    units += len == 4 ? 2 : 1;
    pos += len;
  }
  return pos;
}

}  // namespace

void TVtFind::SetFindDef(const TVtFindDef& Def)
{
  SetCaseSensitive(Def.CaseSensitive);
  SetFindStr(Def.FindStr);
  SetIsRegExp(Def.IsRegExp);
  SetWholeWords(Def.WholeWords);
}

TVtFindDef TVtFind::GetFindDef() const
{
  return {GetCaseSensitive(), FFindStr, FIsRegExp, FWholeWords};
}

void TVtFind::SetFindStr(std::string_view S)
{
  if (S == FFindStr) return;
  FFindStr = S;
  FRegExpr.SetExpression({});
}

void TVtFind::SetIsRegExp(bool B)
{
  if (B == FIsRegExp) return;
  FIsRegExp = B;
  FRegExpr.SetExpression({});
}

void TVtFind::SetWholeWords(bool B)
{
  if (B == FWholeWords) return;
  FWholeWords = B;
  FRegExpr.SetExpression({});
}

std::string TVtFind::GetFindReSpec() const
{
  // An empty text stays empty, so that it is refused rather than matching
  // everywhere as an empty pair of word boundaries.
  if (FIsRegExp || FFindStr.empty()) return FFindStr;
  std::string spec = VtEscapeMetaChars(FFindStr);
  // Word boundaries by Unicode letters, digits and underscore.
  if (FWholeWords) spec = "(*UCP)\\b" + spec + "\\b";
  return spec;
}

void TVtFind::SetInputStrW(std::u16string_view W)
{
  SetInputStr(VtUtf16ToUtf8(W));
}

void TVtFind::SetInputStrWIndex(int I)
{
  FInputStrIndex = WideToStrIndexOf(GetInputStr(), I);
}

void TVtFind::PrepareExpression()
{
  if (FRegExpr.GetExpression().empty()) FRegExpr.SetExpression(GetFindReSpec());
}

bool TVtFind::Match(bool Forward)
{
  PrepareExpression();
  if (Forward) {
    bool found = FRegExpr.MatchNext(FInputStrIndex);
    while (found && FRegExpr.GetMatchStrLen() == 0) found = FRegExpr.MatchNext(0);
    return found;
  }

  // Backward: the last non-empty match that starts at or before the start position.
  int last = 0;
  bool found = FRegExpr.MatchNext(1);
  while (found && FRegExpr.GetMatchStrIndex() <= FInputStrIndex) {
    if (FRegExpr.GetMatchStrLen() > 0) last = FRegExpr.GetMatchStrIndex();
    found = FRegExpr.MatchNext(0);
  }
  if (last > 0) return FRegExpr.MatchNext(last);
  // The scan may have stopped on a match beyond the start position; a search
  // from past the end clears it.
  if (found) FRegExpr.MatchNext(static_cast<int>(GetInputStr().size()) + 2);
  return false;
}

int TVtFind::GetMatchStrWIndex() const
{
  return GetMatchStrIndex() == 0 ? 0 : VtStrToWideIndex(GetInputStr(), GetMatchStrIndex());
}

int TVtFind::GetMatchStrWLen() const
{
  return GetMatchStrIndex() == 0 ? 0 : VtStrToWideLen(GetInputStr(), GetMatchStrIndex(), GetMatchStrLen());
}

int TVtFind::GetNextInputStrWIndex() const
{
  return GetMatchStrIndex() == 0 ? 0 : VtStrToWideIndex(GetInputStr(), GetNextInputStrIndex());
}

std::string TVtFind::MatchReplaced() const
{
  return FIsRegExp && !FReplaceStr.empty() ? FRegExpr.Substitute(FReplaceStr) : FReplaceStr;
}

std::u16string TVtFind::MatchReplacedW() const
{
  return VtUtf8ToUtf16(MatchReplaced());
}

std::string TVtFind::Validate()
{
  PrepareExpression();
  return FRegExpr.Validate();
}

std::string TVtFind::ValidateEx(const TVtFindDef& Def, std::string_view ReplaceStr)
{
  TVtFind find;
  find.SetFindDef(Def);
  find.SetReplaceStr(std::string(ReplaceStr));
  return find.Validate();
}

bool TVtFind::MatchInLine(std::size_t Begin, std::size_t End)
{
  FRegExpr.SetInputPart(static_cast<int>(Begin) + 1, static_cast<int>(End) + 1);
  bool found = FRegExpr.MatchNext(static_cast<int>(Begin) + 1);
  while (found && FRegExpr.GetMatchStrLen() == 0) found = FRegExpr.MatchNext(0);
  return found;
}

// The matching lines of the input, a block of whole lines. LineNumber holds
// the number of lines before the block and moves past it.
std::int64_t TVtFind::MatchBlockLines(std::int64_t& LineNumber, const TLineEvent& OnLine)
{
  const std::string& text = GetInputStr();
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::int64_t count = 0;
  std::size_t numbered = 0;  // LineNumber counts the lines up to here
  const auto found = [&](std::size_t Begin, std::size_t End) {
    ++count;
    if (!OnLine) return;
    LineNumber += std::count(data + numbered, data + Begin, '\n');
    numbered = Begin;
    OnLine(LineNumber + 1, std::string_view(data + Begin, End - Begin));
  };
  const auto lineEnd = [&](std::size_t From) {
    const void* lf = std::memchr(data + From, '\n', size - From);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
  };

  if (!FIsRegExp && FRegExpr.InputIsValid()) {
    // A plain text matches the same whatever lies around it, so the block is
    // searched in one go and only lines with a hit are looked at. A hit that
    // runs on past its line's end is searched for again in its line alone.
    for (std::size_t from = 0; from < size;) {
      FRegExpr.SetInputPart(static_cast<int>(from) + 1, static_cast<int>(size) + 1);
      bool hit = FRegExpr.MatchNext(static_cast<int>(from) + 1);
      while (hit && FRegExpr.GetMatchStrLen() == 0) hit = FRegExpr.MatchNext(0);
      if (!hit) break;
      const auto start = static_cast<std::size_t>(GetMatchStrIndex() - 1);
      const void* lf = memrchr(data + from, '\n', start - from);
      const std::size_t begin = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1 : from;
      const std::size_t end = lineEnd(start);
      if (start + static_cast<std::size_t>(GetMatchStrLen()) <= end || MatchInLine(begin, end)) found(begin, end);
      from = end + 1;
    }
  } else {
    // Expressions may look at the start or end of the text or around a
    // match, so each line is searched as a text of its own; only lines that
    // hold a character every match needs, when there is one.
    const int required = FRegExpr.RequiredChar();
    for (std::size_t begin = 0; begin < size;) {
      if (required >= 0) {
        const void* hit = std::memchr(data + begin, required, size - begin);
        if (!hit) break;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        const void* lf = memrchr(data + begin, '\n', at - begin);
        if (lf) begin = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
      }
      const std::size_t end = lineEnd(begin);
      if (MatchInLine(begin, end)) found(begin, end);
      begin = end + 1;
    }
  }
  if (OnLine) LineNumber += std::count(data + numbered, data + size, '\n');
  return count;
}

std::int64_t TVtFind::MatchLines(TStream& Stream, const TLineEvent& OnLine)
{
  PrepareExpression();
  // Compiles the expression, so that an invalid one raises even for an empty stream.
  FRegExpr.SetInputStr({});
  FRegExpr.MatchNext(1);

  std::size_t bufferSize = LineBlockSize;
  std::string buffer(bufferSize, '\0'), rest;
  std::size_t kept = 0;  // an unfinished line at the buffer's start
  std::int64_t lineNumber = 0, count = 0;
  for (bool atEnd = false; !atEnd;) {
    if (kept == bufferSize) {
      // A line longer than the buffer: the buffer grows to hold it.
      if (bufferSize > static_cast<std::size_t>(INT_MAX - 2) / 2)
        throw EVtRegExpr("The text is too large for a regular expression search");
      bufferSize *= 2;
      buffer.resize(bufferSize);
    }
    const std::int64_t n = Stream.Read(buffer.data() + kept, static_cast<std::int64_t>(bufferSize - kept));
    atEnd = n <= 0;
    const std::size_t filled = kept + static_cast<std::size_t>(atEnd ? 0 : n);
    // The block ends with the last complete line; at the end of the stream
    // the last line needs no line end.
    std::size_t blockEnd = filled;
    if (!atEnd) {
      const void* lf = memrchr(buffer.data() + kept, '\n', filled - kept);
      kept = filled;
      if (!lf) continue;
      blockEnd = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer.data()) + 1;
    }
    if (blockEnd == 0) break;
    rest.assign(buffer, blockEnd, filled - blockEnd);
    buffer.resize(blockEnd);
    FRegExpr.SetInputStr(std::move(buffer));
    count += MatchBlockLines(lineNumber, OnLine);
    buffer = FRegExpr.TakeInputStr();
    buffer.resize(bufferSize);
    std::memcpy(buffer.data(), rest.data(), rest.size());
    kept = rest.size();
  }
  return count;
}
