#include "VtFileFilters.h"

#include "VtRegExpr.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <unicode/unistr.h>
#include <unicode/unorm.h>
#include <unicode/ustring.h>

#include <algorithm>

namespace {

// One character of a name: anything but a folder separator.
constexpr std::string_view AnyChar = R"([^\\/])";
constexpr std::string_view AnyCharButDot = R"([^\\/.])";

// Stand-ins for ".../" and "/" in the folder part of a path mask, which the
// wildcard translation copies unchanged.
constexpr std::string_view AnyLevelsMarker = "\x02";
constexpr std::string_view FolderMarker = "\x01";

char AsciiLower(char C)
{
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C + ('a' - 'A')) : C;
}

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

}  // namespace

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
  try {
    List.Clear();
    for (const std::string& mask : masks) List.Add(mask);
  } catch (...) {
    List.EndUpdate();
    throw;
  }
  List.EndUpdate();
}

// ---------------------------------------------------------------------------
// Comparison and matching procedures

bool VtAnsiSameText(std::string_view A, std::string_view B, int Pos)
{
  const std::string_view t = B.substr(std::min(static_cast<std::size_t>(std::max(Pos, 1) - 1), B.size()));
  if (A.size() == t.size()) {
    for (std::size_t i = 0; i < A.size(); ++i) {
      const char a = A[i], b = t[i];
      if (a == b || AsciiLower(a) == AsciiLower(b)) continue;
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

bool VtMatchesPathMaskSet(std::string_view Path, std::string_view Text)
{
  std::string buffer;
  const std::string_view path = NormalizedName(Path, buffer);
  TVtRegExpr regExpr;
  for (const std::string& mask : SplitMaskSet(Text)) {
    regExpr.SetExpression(VtPathMaskToRegExpr(mask, false, false));
    if (regExpr.Match(std::string(path))) return true;
  }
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

  if (FKind == fmkExpression) {
    if (!FRegExpr) FRegExpr = std::make_unique<TVtRegExpr>();
    FRegExpr->SetExpression("^" + VtFileMaskToRegExpr(n) + "$");
  } else {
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
    case fmkExpression:
      if (FNormalize && !VtIsASCII(Name)) return FRegExpr->Match(VtNormalizeString(std::string(Name), NFC));
      return FRegExpr->Match(std::string(Name));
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
                     [path](const auto& RegExpr) { return RegExpr->Match(std::string(path)); });
}
