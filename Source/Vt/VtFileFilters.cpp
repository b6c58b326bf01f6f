#include "VtFileFilters.h"

#include "VtRegExpr.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/unorm.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One character of a name: anything but a folder separator.
constexpr std::string_view AnyChar = R"([^\\/])";
constexpr std::string_view AnyCharButDot = R"([^\\/.])";

// Stand-ins for ".../" and "/" in the folder part of a path mask, which the
// wildcard translation copies unchanged.
constexpr std::string_view AnyLevelsMarker = "\x02";
constexpr std::string_view FolderMarker = "\x01";

// The masks of a mask-set text: split at ";" outside "[...]", trimmed of
// control and space characters, empty ones dropped.
std::vector<std::string> SplitMaskSet(std::string_view Text)
{
  std::vector<std::string> masks;
  auto add = [&](std::string_view Mask) {
    const auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
    while (!Mask.empty() && blank(Mask.front())) Mask.remove_prefix(1);
    while (!Mask.empty() && blank(Mask.back())) Mask.remove_suffix(1);
    if (!Mask.empty()) masks.emplace_back(Mask);
  };
  bool inClass = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (inClass) inClass = c != ']';
    else if (c == '[') inClass = true;
    else if (c == ';') {
      add(Text.substr(start, i - start));
      start = i + 1;
    }
  }
  add(Text.substr(start));
  return masks;
}

// Name in NFC: Name itself when it is pure ASCII, else the normalised text in Buffer.
std::string_view NormalizedName(std::string_view Name, std::string& Buffer)
{
  if (VtIsASCII(Name)) return Name;
  Buffer = VtNormalizeString(std::string(Name), NFC);
  return Buffer;
}

// S as UTF-16 in W; false when S is not well-formed UTF-8.
bool ToUtf16(std::string_view S, icu::UnicodeString& W)
{
  UErrorCode error = U_ZERO_ERROR;
  std::int32_t length = 0;
  // UTF-16 never needs more units than UTF-8 has bytes; short texts stay in W's own buffer.
  char16_t* buffer = W.getBuffer(static_cast<std::int32_t>(S.size()));
  u_strFromUTF8(buffer, W.getCapacity(), &length, S.data(), static_cast<std::int32_t>(S.size()), &error);
  W.releaseBuffer(U_SUCCESS(error) ? length : 0);
  return U_SUCCESS(error);
}

// Full case folding and canonical equivalence, the slow path of VtAnsiSameText.
bool UnicodeSameText(std::string_view A, std::string_view B)
{
  icu::UnicodeString a, b;
  if (!ToUtf16(A, a) || !ToUtf16(B, b)) return false;  // the bytes differ, as the caller found
  UErrorCode error = U_ZERO_ERROR;
  const std::int32_t c = unorm_compare(a.getBuffer(), a.length(), b.getBuffer(), b.length(),
                                       U_COMPARE_IGNORE_CASE | U_FOLD_CASE_DEFAULT, &error);
  return U_SUCCESS(error) && c == 0;
}

// Simple case folding, as the expression engine ignores case.
char32_t FoldCase(char32_t C)
{
  if (C < 0x80) return static_cast<char32_t>(VtAsciiLower(static_cast<char>(C)));
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(C), U_FOLD_CASE_DEFAULT));
}

// The code points of S; false when S is not well-formed UTF-8.
bool CodePoints(std::string_view S, std::vector<char32_t>& Result)
{
  Result.clear();
  for (const char *p = S.data(), *end = p + S.size(); p < end;) {
    const char32_t c = VtUtf8Next(p, end);
    if (c == VtUtf8Bad) return false;
    Result.push_back(c);
  }
  return true;
}

// A search that hits the expression engine's limits answers no match, so that
// one odd name cannot stop a folder scan; an expression that does not compile
// still raises, as it does for every name.
bool MatchWithinLimits(TVtRegExpr& RegExpr, std::string Subject)
{
  if (!RegExpr.Validate().empty()) return RegExpr.Match(std::move(Subject));
  try {
    return RegExpr.Match(std::move(Subject));
  } catch (const EVtRegExpr&) {
    return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Wildcard matcher

bool TVtWildcardMask::Compile(std::string_view Mask)
{
  FTokens.clear();
  FClasses.clear();
  FNoDot = false;
  FAcceptAlso = -1;
  if (Mask == "*" || Mask == "*.*") {
    // At least one character.
    FTokens = {{tkAny, 0, 0}, {tkStar, 0, 0}};
    return true;
  }
  const bool anyExtension = Mask.ends_with(".*");
  const std::string_view body = anyExtension ? Mask.substr(0, Mask.size() - 2) : Mask;
  bool ok = true;
  for (std::size_t i = 0; ok && i < body.size();) {
    const char c = body[i];
    if (c == '*') {
      if (FTokens.empty() || FTokens.back().Kind != tkStar) FTokens.push_back({tkStar, 0, 0});
      ++i;
    } else if (c == '?') {
      FTokens.push_back({tkAny, 0, 0});
      ++i;
    } else if (c == '[') {
      ok = ParseClass(body, i);
    } else {
      const char* p = body.data() + i;
      const char32_t cp = VtUtf8Next(p, body.data() + body.size());
      ok = cp != VtUtf8Bad;
      FTokens.push_back({tkChar, FoldCase(cp), 0});
      i = static_cast<std::size_t>(p - body.data());
    }
  }
  if (!ok) {
    FTokens.clear();
    FClasses.clear();
    return false;
  }
  if (anyExtension) {
    // "name.*": the name alone, or followed by a dot and anything.
    FAcceptAlso = static_cast<std::int32_t>(FTokens.size());
    FTokens.push_back({tkChar, '.', 0});
    FTokens.push_back({tkStar, 0, 0});
  } else if (!Mask.empty() && Mask.find('.') == Mask.size() - 1 && FTokens.back().Kind == tkChar) {
    // "name.", its only dot last and not in a class: no extension, so the
    // wildcards take no dot either.
    FTokens.pop_back();
    FNoDot = true;
    for (TClass& cls : FClasses)
      if (cls.Separators) {
        cls.Ranges.emplace_back('.', '.');
        std::sort(cls.Ranges.begin(), cls.Ranges.end());
      }
  }
  return true;
}

// A class as the expression engine reads what the translation passes on: up
// to the first "]", negated by a leading "!" (or "^"), members and ranges
// taken in every case. Anything else is left to the engine.
bool TVtWildcardMask::ParseClass(std::string_view Mask, std::size_t& I)
{
  TClass cls;
  ++I;
  if (I < Mask.size() && Mask[I] == '!') {
    cls.Negated = true;
    ++I;
  }
  const std::size_t close = Mask.find(']', I);
  std::string_view content = Mask.substr(I, close == std::string_view::npos ? std::string_view::npos : close - I);
  I = close == std::string_view::npos ? Mask.size() : close + 1;
  if (!cls.Negated && content.starts_with('^')) {
    cls.Negated = true;
    content.remove_prefix(1);
  }
  std::vector<char32_t> members;
  if (content.empty() || !CodePoints(content, members)) return false;
  if (std::find(members.begin(), members.end(), U'[') != members.end()) return false;
  cls.Separators = cls.Negated && members == std::vector<char32_t>{U'\\', U'/'};
  icu::UnicodeSet set;
  for (std::size_t k = 0; k < members.size();) {
    if (k + 2 < members.size() && members[k + 1] == U'-') {
      if (members[k] > members[k + 2]) return false;
      set.add(static_cast<UChar32>(members[k]), static_cast<UChar32>(members[k + 2]));
      k += 3;
      if (k + 1 < members.size() && members[k] == U'-') return false;
    } else {
      set.add(static_cast<UChar32>(members[k]));
      ++k;
    }
  }
  set.closeOver(USET_CASE_INSENSITIVE);
  for (std::int32_t r = 0; r < set.getRangeCount(); ++r)
    cls.Ranges.emplace_back(static_cast<char32_t>(set.getRangeStart(r)), static_cast<char32_t>(set.getRangeEnd(r)));
  FTokens.push_back({tkClass, 0, static_cast<std::int32_t>(FClasses.size())});
  FClasses.push_back(std::move(cls));
  return true;
}

// Whether a token that takes one character takes C.
bool TVtWildcardMask::Takes(const TToken& Token, char32_t C, char32_t Folded) const
{
  switch (Token.Kind) {
    case tkChar:
      return Token.Char == Folded;
    case tkClass: {
      const TClass& cls = FClasses[static_cast<std::size_t>(Token.Class)];
      const auto range = std::upper_bound(cls.Ranges.begin(), cls.Ranges.end(), C,
                                          [](char32_t V, const auto& R) { return V < R.first; });
      const bool inside = range != cls.Ranges.begin() && C <= std::prev(range)->second;
      return inside != cls.Negated;
    }
    case tkAny:
    case tkStar:
      return C != U'/' && C != U'\\' && !(FNoDot && C == U'.');
  }
  return false;
}

bool TVtWildcardMask::Matches(std::string_view Name)
{
  const std::size_t count = FTokens.size();
  // A mask ending in a plain character ("*.tar.gz") takes only names whose
  // last character is that one: most names are turned away without a walk.
  if (FAcceptAlso < 0 && count > 0 && FTokens.back().Kind == tkChar && !Name.empty()) {
    const char *end = Name.data() + Name.size(), *last = end - 1;
    while (last > Name.data() && (static_cast<unsigned char>(*last) & 0xC0) == 0x80) --last;
    const char32_t c = VtUtf8Next(last, end);
    if (c == VtUtf8Bad || FoldCase(c) != FTokens.back().Char) return false;
  }
  // A star may also take nothing: whoever reaches it reaches what follows it.
  const auto close = [this, count](std::vector<std::uint8_t>& States) {
    for (std::size_t s = 0; s < count; ++s)
      if (States[s] && FTokens[s].Kind == tkStar) States[s + 1] = 1;
  };
  FStates.assign(count + 1, 0);
  FStates[0] = 1;
  close(FStates);
  for (const char *p = Name.data(), *end = p + Name.size(); p < end;) {
    const char32_t c = VtUtf8Next(p, end);
    if (c == VtUtf8Bad) return false;
    const char32_t folded = FoldCase(c);
    FNext.assign(count + 1, 0);
    bool alive = false;
    for (std::size_t s = 0; s < count; ++s) {
      if (!FStates[s] || !Takes(FTokens[s], c, folded)) continue;
      FNext[FTokens[s].Kind == tkStar ? s : s + 1] = 1;
      alive = true;
    }
    if (!alive) return false;
    close(FNext);
    FStates.swap(FNext);
  }
  return FStates[count] || (FAcceptAlso >= 0 && FStates[static_cast<std::size_t>(FAcceptAlso)]);
}

// ---------------------------------------------------------------------------
// Translation

std::string WildcardsToRegExpr(std::string_view S)
{
  std::string result;
  result.reserve(S.size() * 2);
  std::size_t i = 0;
  while (i < S.size()) {
    const char c = S[i++];
    if (c == '*') {
      result += AnyChar;
      result += '*';
    } else if (c == '?') {
      result += AnyChar;
    } else if (c == '[') {
      result += '[';
      if (i < S.size() && S[i] == '!') {
        result += '^';
        ++i;
      }
      bool closed = false;
      while (!closed && i < S.size()) {
        const char k = S[i++];
        if (k == '\\') result += R"(\\)";
        else result += k;
        closed = k == ']';
      }
      if (!closed) result += ']';
    } else {
      // A run of ordinary characters, escaped at once.
      const std::size_t end = std::min(S.find_first_of("*?[", i), S.size());
      result += VtEscapeMetaChars(S.substr(i - 1, end - i + 1));
      i = end;
    }
  }
  return result;
}

std::string VtFileMaskToRegExpr(std::string_view Mask)
{
  if (Mask == "*" || Mask == "*.*") return std::string(AnyChar) + '+';
  if (Mask.ends_with(".*")) return WildcardsToRegExpr(Mask.substr(0, Mask.size() - 2)) + R"((\.[^\\/]*)?)";
  std::string result = WildcardsToRegExpr(Mask);
  // A single dot at the end: no extension, so the wildcards must not take a dot
  // either. (A dot inside a class left open is not such a dot.)
  if (!Mask.empty() && Mask.find('.') == Mask.size() - 1 && result.ends_with(R"(\.)")) {
    result.resize(result.size() - 2);
    result = VtStringReplace(std::move(result), AnyChar, AnyCharButDot, {rfReplaceAll});
  }
  return result;
}

std::string VtPathMaskToRegExpr(std::string_view Mask, bool AnchorAtStart, bool AllowDeeper)
{
  const std::string mask = VtNormalizeString(std::string(Mask), NFC);
  std::string result = AnchorAtStart ? "^" : "(^|[/])";
  const std::size_t slash = mask.rfind('/');
  if (slash != std::string::npos) {
    std::string folder = VtStringReplace(mask.substr(0, slash + 1), ".../", AnyLevelsMarker, {rfReplaceAll});
    folder = WildcardsToRegExpr(VtStringReplace(std::move(folder), "/", FolderMarker, {rfReplaceAll}));
    folder = VtStringReplace(std::move(folder), FolderMarker, "[/]", {rfReplaceAll});
    result += VtStringReplace(std::move(folder), AnyLevelsMarker, "(.*[/])?", {rfReplaceAll});
  }
  result += VtFileMaskToRegExpr(std::string_view(mask).substr(slash == std::string::npos ? 0 : slash + 1));
  result += AllowDeeper ? "([/]|$)" : "$";
  return result;
}

void VtMaskSetToList(std::string_view Text, TStringList& List)
{
  const std::vector<std::string> masks = SplitMaskSet(Text);
  List.BeginUpdate();
  const auto endUpdate = VtOnScopeExit([&] { List.EndUpdate(); });
  List.Clear();
  for (const std::string& mask : masks) List.Add(mask);
}

// ---------------------------------------------------------------------------
// Comparison and matching procedures

bool VtAnsiSameText(std::string_view A, std::string_view B, int Pos)
{
  const std::string_view t = B.substr(std::min(static_cast<std::size_t>(std::max(Pos, 1) - 1), B.size()));
  if (A.size() == t.size()) {
    for (std::size_t i = 0; i < A.size(); ++i) {
      const char a = A[i], b = t[i];
      if (a == b || VtAsciiLower(a) == VtAsciiLower(b)) continue;
      if (static_cast<unsigned char>(a) >= 0x80 || static_cast<unsigned char>(b) >= 0x80)
        return UnicodeSameText(A, t);
      return false;
    }
    return true;
  }
  // Case folding and composition can change the length of non-ASCII text.
  if (VtIsASCII(A) && VtIsASCII(t)) return false;
  return UnicodeSameText(A, t);
}

bool VtMatchesMask(std::string_view Name, std::string_view Mask)
{
  return TVtFileMask(Mask).Matches(Name);
}

bool VtMatchesMaskSet(std::string_view Name, std::string_view Text)
{
  return TVtFileMaskSet(Text).Matches(Name);
}

namespace {

// One mask of a path mask set as format detection asks it. A plain name
// ("Makefile") or "*" before a plain tail ("*.cpp") is answered for a
// printable ASCII path by comparing the path's last name, as its expression
// would match: the name alone, or any name without a backslash that ends in
// the tail, letter case ignored. Other masks, and other paths (where case
// folding and line ends have more to say), go to the expression, compiled at
// their first use and interpreted, as it matches only a few names.
struct TPathMaskSetMask {
  std::string Mask;
  std::string Plain;  // the plain name or tail; empty for other masks
  bool Tail = false;
  std::unique_ptr<TVtRegExpr> RegExpr;
};

// Mask-set texts are looked up by view, without a copy.
struct TPathMaskSetTextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view S) const noexcept { return std::hash<std::string_view>{}(S); }
};

bool PathMaskSetPrintableAscii(std::string_view S)
{
  return std::all_of(S.begin(), S.end(), [](char C) { return C >= 0x20 && C < 0x7f; });
}

TPathMaskSetMask PathMaskSetMaskOf(std::string Mask)
{
  TPathMaskSetMask result;
  std::string_view plain = Mask;
  result.Tail = plain.starts_with('*');
  if (result.Tail) plain.remove_prefix(1);
  // Not a folder, a wildcard, a character class or an escape; a dot at the
  // end means "no extension" and stays with the expression.
  if (!plain.empty() && PathMaskSetPrintableAscii(plain) && plain.find_first_of("/\\*?[]") == std::string_view::npos &&
      !plain.ends_with('.'))
    result.Plain = plain;
  result.Mask = std::move(Mask);
  return result;
}

bool PathMaskSetMatches(TPathMaskSetMask& Mask, std::string_view Path, bool PlainPath)
{
  if (PlainPath && !Mask.Plain.empty()) {
    const std::string_view name = Path.substr(Path.rfind('/') + 1);
    if (!Mask.Tail) return VtAsciiSameText(name, Mask.Plain);
    return name.size() >= Mask.Plain.size() && name.find('\\') == std::string_view::npos &&
           VtAsciiSameText(name.substr(name.size() - Mask.Plain.size()), Mask.Plain);
  }
  if (!Mask.RegExpr) {
    auto regExpr = std::make_unique<TVtRegExpr>();
    regExpr->SetJit(false);
    regExpr->SetExpression(VtPathMaskToRegExpr(Mask.Mask, false, false));
    Mask.RegExpr = std::move(regExpr);
  }
  return MatchWithinLimits(*Mask.RegExpr, std::string(Path));
}

}  // namespace

bool VtMatchesPathMaskSet(std::string_view Path, std::string_view Text)
{
  std::string buffer;
  const std::string_view path = NormalizedName(Path, buffer);
  // Format detection asks every format's mask set about each side's name:
  // each set is split once per thread and kept (a bounded cache).
  constexpr std::size_t cacheLimit = 256;
  thread_local std::unordered_map<std::string, std::vector<TPathMaskSetMask>, TPathMaskSetTextHash, std::equal_to<>>
      cache;
  auto found = cache.find(Text);
  if (found == cache.end()) {
    if (cache.size() >= cacheLimit) cache.clear();
    std::vector<TPathMaskSetMask> masks;
    for (std::string& mask : SplitMaskSet(Text)) masks.push_back(PathMaskSetMaskOf(std::move(mask)));
    found = cache.emplace(std::string(Text), std::move(masks)).first;
  }
  const bool plainPath = PathMaskSetPrintableAscii(path);
  for (TPathMaskSetMask& mask : found->second)
    if (PathMaskSetMatches(mask, path, plainPath)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TVtFileMask

TVtFileMask::TVtFileMask(std::string_view Text)
{
  SetAsText(Text);
}

TVtFileMask::~TVtFileMask() = default;

void TVtFileMask::SetAsText(std::string_view Text)
{
  std::string n = VtNormalizeString(std::string(Text), NFC);
  // Compared with the text as read, which an extension mask stores without its "*".
  if (n == GetAsText()) return;
  if (OnChanging) OnChanging(this);
  const auto isWild = [](char C) { return C == '[' || C == ']' || C == '?' || C == '*' || C == '.'; };
  const bool starDot = n.starts_with("*.");
  if (n == "*" || n == "*.*") FKind = fmkAll;
  else if (n == "*.") FKind = fmkNoExtension;
  else if (starDot && std::none_of(n.begin() + 2, n.end(), isWild)) FKind = fmkExtension;
  else if (!starDot && std::none_of(n.begin(), n.end(), isWild)) FKind = fmkLiteral;
  else FKind = fmkExpression;

  if (FKind == fmkExpression && !FWildcards.Compile(n)) {
    if (!FRegExpr) FRegExpr = std::make_unique<TVtRegExpr>();
    FRegExpr->SetExpression("^" + VtFileMaskToRegExpr(n) + "$");
  } else {
    if (FKind != fmkExpression) FWildcards.Compile({});
    FRegExpr.reset();
  }
  if (FKind == fmkExtension) n.erase(0, 1);
  FText = std::move(n);
  if (OnChange) OnChange(this);
}

std::string TVtFileMask::GetAsText() const
{
  return FKind == fmkExtension ? "*" + FText : FText;
}

std::string TVtFileMask::GetAsExt() const
{
  return FKind == fmkExtension ? FText.substr(1) : std::string();
}

bool TVtFileMask::Matches(std::string_view Name)
{
  if (Name.empty()) return false;
  switch (FKind) {
    case fmkAll:
      return true;
    case fmkLiteral:
      return VtAnsiSameText(FText, Name, 1);
    case fmkNoExtension:
      return Name.find('.') == std::string_view::npos;
    case fmkExtension: {
      // From the last dot on; a name without one is compared whole.
      const std::size_t dot = Name.rfind('.');
      return VtAnsiSameText(FText, Name, dot == std::string_view::npos ? 1 : static_cast<int>(dot) + 1);
    }
    case fmkExpression: {
      std::string buffer;
      const std::string_view name = FNormalize ? NormalizedName(Name, buffer) : Name;
      return FRegExpr ? MatchWithinLimits(*FRegExpr, std::string(name)) : FWildcards.Matches(name);
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// TVtFileMaskSet

TVtFileMaskSet::TVtFileMaskSet(std::string_view Text)
{
  SetSemiText(Text);
}

TVtFileMaskSet::~TVtFileMaskSet() = default;

void TVtFileMaskSet::CheckIndex(int I, int Count) const
{
  if (I < 0 || I >= Count) throw EStringListError("List index out of bounds (" + std::to_string(I) + ")");
}

void TVtFileMaskSet::Changing()
{
  if (FUpdateCount == 0 && OnChanging) OnChanging(this);
}

void TVtFileMaskSet::Changed()
{
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

void TVtFileMaskSet::BeginUpdate()
{
  if (FUpdateCount == 0) Changing();
  ++FUpdateCount;
}

void TVtFileMaskSet::EndUpdate()
{
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) Changed();
}

void TVtFileMaskSet::SetSemiText(std::string_view Text)
{
  const std::vector<std::string> masks = SplitMaskSet(Text);
  BeginUpdate();
  Clear();
  for (const std::string& mask : masks) Add(mask);
  EndUpdate();
}

std::string TVtFileMaskSet::GetSemiText() const
{
  std::string result;
  for (const auto& mask : FMasks) {
    if (!result.empty()) result += ';';
    result += mask->GetAsText();
  }
  return result;
}

std::string TVtFileMaskSet::GetTextStr() const
{
  std::string result;
  for (const auto& mask : FMasks) {
    result += mask->GetAsText();
    result += '\n';
  }
  return result;
}

void TVtFileMaskSet::SetTextStr(const std::string& S)
{
  if (S == GetTextStr()) return;
  TStringList lines;
  lines.SetText(S);
  BeginUpdate();
  Clear();
  for (int i = 0; i < lines.Count(); ++i) Add(lines.Strings(i));
  EndUpdate();
}

int TVtFileMaskSet::Add(std::string_view S)
{
  Insert(GetCount(), S);
  return GetCount() - 1;
}

void TVtFileMaskSet::Insert(int I, std::string_view S)
{
  CheckIndex(I, GetCount() + 1);
  auto mask = std::make_unique<TVtFileMask>(S);
  mask->SetNormalize(false);
  // Editing the mask later notifies the set's listeners.
  mask->OnChanging = {[](void* Set, void*) { static_cast<TVtFileMaskSet*>(Set)->Changing(); }, this};
  mask->OnChange = {[](void* Set, void*) { static_cast<TVtFileMaskSet*>(Set)->Changed(); }, this};
  Changing();
  FMasks.insert(FMasks.begin() + I, std::move(mask));
  Changed();
}

void TVtFileMaskSet::Delete(int I)
{
  CheckIndex(I, GetCount());
  Changing();
  FMasks.erase(FMasks.begin() + I);
  Changed();
}

void TVtFileMaskSet::Clear()
{
  if (FMasks.empty()) return;
  Changing();
  FMasks.clear();
  Changed();
}

TVtFileMask& TVtFileMaskSet::GetMask(int I) const
{
  CheckIndex(I, GetCount());
  return *FMasks[I];
}

bool TVtFileMaskSet::Matches(std::string_view Name)
{
  std::string buffer;
  const std::string_view name = FNormalize ? NormalizedName(Name, buffer) : Name;
  return std::any_of(FMasks.begin(), FMasks.end(), [name](const auto& Mask) { return Mask->Matches(name); });
}

// ---------------------------------------------------------------------------
// TVtPathMaskSet

TVtPathMaskSet::TVtPathMaskSet(std::string_view Text)
{
  SetSemiText(Text);
}

TVtPathMaskSet::~TVtPathMaskSet() = default;

void TVtPathMaskSet::SetSemiText(std::string_view Text)
{
  Clear();
  for (const std::string& mask : SplitMaskSet(Text)) {
    FRegExprs.push_back(std::make_unique<TVtRegExpr>());
    FRegExprs.back()->SetExpression(VtPathMaskToRegExpr(mask, false, false));
  }
}

void TVtPathMaskSet::Clear()
{
  FRegExprs.clear();
}

bool TVtPathMaskSet::Matches(std::string_view Path)
{
  std::string buffer;
  const std::string_view path = FNormalize ? NormalizedName(Path, buffer) : Path;
  return std::any_of(FRegExprs.begin(), FRegExprs.end(),
                     [path](const auto& RegExpr) { return MatchWithinLimits(*RegExpr, std::string(path)); });
}
