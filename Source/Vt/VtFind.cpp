#include "VtFind.h"

#include <unicode/unistr.h>

namespace {

std::string WideToUtf8(std::u16string_view W)
{
  std::string result;
  icu::UnicodeString(false, W.data(), static_cast<int32_t>(W.size())).toUTF8String(result);
  return result;
}

std::u16string Utf8ToWide(std::string_view S)
{
  const icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(S.data(), static_cast<int32_t>(S.size())));
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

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
  SetInputStr(WideToUtf8(W));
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
  return Utf8ToWide(MatchReplaced());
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
