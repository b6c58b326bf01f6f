#include "DirRules.h"

#include "DvVersion.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtRegExpr.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Wildcards

std::string DirWildcardsToRegExpr(std::string_view Text)
{
  std::string result = "^";
  result.reserve(Text.size() + 8);
  for (const char c : Text) {
    switch (c) {
      case '*': result += "(.*)"; break;
      case '?': result += "(.)"; break;
      case '$': case '(': case ')': case '+': case '.': case '[':
      case '\\': case ']': case '^': case '{': case '|': case '}':
        result += '\\';
        result += c;
        break;
      default: result += c;
    }
  }
  result += '$';
  return result;
}

namespace {

// "$" and the group number, two digits at least.
void DirRulesAppendGroupRef(std::string& Result, int Group)
{
  Result += '$';
  if (Group < 10) Result += '0';
  Result += std::to_string(Group);
}

}  // namespace

std::string DirWildcardTemplate(std::string_view Find, std::string_view Replace)
{
  // The wildcards of Find in order; group n is wildcards[n - 1].
  std::string wildcards;
  for (const char c : Find)
    if (c == '*' || c == '?') wildcards += c;
  const int groupCount = static_cast<int>(wildcards.size());
  // The group of the first "*" of Find at or after group From; one past the
  // last group when there is none.
  auto nextStar = [&](int From) {
    for (int g = From; g <= groupCount; ++g)
      if (wildcards[static_cast<std::size_t>(g - 1)] == '*') return g;
    return groupCount + 1;
  };

  std::string result;
  int star = nextStar(1);
  int single = 1;
  for (const char c : Replace) {
    if (c == '*') {
      DirRulesAppendGroupRef(result, star);
      single = star + 1;
      star = star > groupCount ? star : nextStar(star + 1);
    } else if (c == '?') {
      DirRulesAppendGroupRef(result, single++);
    } else if (c == '$' || c == '\\') {
      // Both introduce references in a substitution; kept literal.
      result += '\\';
      result += c;
    } else {
      result += c;
    }
  }
  return result;
}

// ---------------------------------------------------------------------------
// TDirAlignWithItem

constinit const TVtPersistentClassRec TDirAlignWithItem::ClassRec =
    VtClassRec<TDirAlignWithItem>("TDirAlignWithItem", [] {
      return VtProps(VtProp<&TDirAlignWithItem::FindText, &TDirAlignWithItem::SetFindStr>("FindText"),
                     VtProp<&TDirAlignWithItem::IsRegExp, &TDirAlignWithItem::SetIsRegExp>("IsRegExp").Default(false),
                     VtProp<&TDirAlignWithItem::LeftIsSrc, &TDirAlignWithItem::SetLeftIsSrc>("LeftIsSrc").Default(true),
                     VtProp<&TDirAlignWithItem::PathMask, &TDirAlignWithItem::SetPathMask>("PathMask"),
                     VtProp<&TDirAlignWithItem::ReplaceText, &TDirAlignWithItem::SetReplaceStr>("ReplaceText"));
    });

namespace {

// Text with each byte that starts no well-formed UTF-8 sequence replaced by
// what Write makes of its display form ("\xFF"); valid text unchanged.
std::string DirRulesRewriteBadBytes(std::string_view Text, std::string (*Write)(const std::string& Display))
{
  if (VtUtf8Valid(Text)) return std::string(Text);
  std::string result;
  result.reserve(Text.size() + 16);
  const char* p = Text.data();
  const char* end = p + Text.size();
  while (p < end) {
    const int length = VtUtf8SequenceLength(p, end);
    if (length > 0) {
      result.append(p, static_cast<std::size_t>(length));
      p += length;
    } else {
      result += Write(VtUtf8Escaped(std::string_view(p++, 1)));
    }
  }
  return result;
}

}  // namespace

std::string DirRulesMaskForm(std::string_view Text)
{
  return DirRulesRewriteBadBytes(Text, [](const std::string& Display) { return "\u2216" + Display.substr(1); });
}

namespace {

// The masks of an item's PathMask, each ending in a delimiter, so that every
// one of them names a folder.
std::vector<std::string> DirRulesFolderMasks(const std::string& PathMask)
{
  TStringList list;
  VtMaskSetToList(PathMask, list);
  std::vector<std::string> masks;
  for (int i = 0; i < list.Count(); ++i) {
    // A mask holding bytes that are not UTF-8 matches them in their display form.
    std::string mask = DirRulesMaskForm(list.Strings(i));
    if (mask.empty()) continue;
    if (mask.back() != '/') mask += '/';
    masks.push_back(std::move(mask));
  }
  return masks;
}

// An expression's text with each byte that starts no well-formed UTF-8
// sequence written as an expression matching its display form ("\xFF"
// literally), so that it compiles and matches the names shown that way.
std::string DirRulesExpressionBytes(const std::string& Expression)
{
  return DirRulesRewriteBadBytes(Expression, [](const std::string& Display) { return VtEscapeMetaChars(Display); });
}

// The expression of an item.
std::string DirRulesExpressionOf(const std::string& FindText, bool IsRegExp)
{
  return IsRegExp ? DirRulesExpressionBytes(FindText) : DirWildcardsToRegExpr(VtUtf8Escaped(FindText));
}

bool DirRulesIsHexDigit(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F'); }

// Name with the display form's "\xHH" (HH 80 to FF, as VtUtf8Escaped writes
// a byte that starts no sequence) turned back into the byte.
std::string DirRulesUnescapeBytes(const std::string& Name)
{
  std::string result;
  result.reserve(Name.size());
  for (std::size_t i = 0; i < Name.size(); ++i) {
    if (Name[i] == '\\' && i + 3 < Name.size() && Name[i + 1] == 'x' && Name[i + 2] >= '8' &&
        DirRulesIsHexDigit(Name[i + 2]) && DirRulesIsHexDigit(Name[i + 3])) {
      result += static_cast<char>(std::stoi(Name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      result += Name[i];
    }
  }
  return result;
}

}  // namespace

TDirAlignWithItem::TDirAlignWithItem(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FRegExpr(std::make_unique<TVtRegExpr>()), FPathMaskSet(std::make_unique<TVtPathMaskSet>())
{
  FRegExpr->SetIgnoreCase(true);
  FRegExpr->SetExpression(DirWildcardsToRegExpr(FFindText));
  FPathMaskSet->SetNormalize(false);
}

TDirAlignWithItem::~TDirAlignWithItem() = default;

const std::string& TDirAlignWithItem::Expression() const { return FRegExpr->GetExpression(); }

void TDirAlignWithItem::SetFindStr(std::string Value) { SetField(FFindText, std::move(Value), &TDirAlignWithItem::CompileExpression); }
void TDirAlignWithItem::SetIsRegExp(bool Value) { SetField(FIsRegExp, Value, &TDirAlignWithItem::CompileExpression); }
void TDirAlignWithItem::SetLeftIsSrc(bool Value) { SetField(FLeftIsSrc, Value, nullptr); }
void TDirAlignWithItem::SetPathMask(std::string Value) { SetField(FPathMask, std::move(Value), &TDirAlignWithItem::CompilePathMask); }
void TDirAlignWithItem::SetReplaceStr(std::string Value) { SetField(FReplaceText, std::move(Value), nullptr); }

template <typename T>
void TDirAlignWithItem::SetField(T& Field, T Value, void (TDirAlignWithItem::*Recompile)())
{
  if (Field == Value) return;
  if (Recompile && !FReading) {
    // Try the new value first, so that a refused one changes nothing.
    T old = std::exchange(Field, Value);
    std::string exprProblem = FExprProblem, maskProblem = FMaskProblem;
    (this->*Recompile)();
    const std::string& problem = Recompile == &TDirAlignWithItem::CompileExpression ? FExprProblem : FMaskProblem;
    if (!problem.empty()) {
      const std::string message = problem;
      Field = std::move(old);
      (this->*Recompile)();
      throw EVtRegExpr(message);
    }
    Field = std::move(old);
  }
  Changing(true);
  Field = std::move(Value);
  if (Recompile) (this->*Recompile)();
  Changing(false);
}

void TDirAlignWithItem::CompileExpression()
{
  auto regExpr = std::make_unique<TVtRegExpr>();
  regExpr->SetIgnoreCase(true);
  regExpr->SetExpression(DirRulesExpressionOf(FFindText, FIsRegExp));
  FExprProblem.clear();
  // An empty find text never applies, so it has no problem either.
  if (!FFindText.empty()) {
    const std::string reason = regExpr->Validate();
    if (!reason.empty()) FExprProblem = Format(VtLoadResString(SDirAlignWithInvalid), {VtUtf8Escaped(FFindText), reason});
  }
  std::scoped_lock lock(FMatchLock);
  FRegExpr = std::move(regExpr);
  FLimitReported = false;
  FProblem = !FExprProblem.empty() ? FExprProblem : FMaskProblem;
}

void TDirAlignWithItem::CompilePathMask()
{
  const std::vector<std::string> masks = DirRulesFolderMasks(FPathMask);
  FMaskProblem.clear();
  std::string text;
  for (const std::string& mask : masks) {
    TVtRegExpr check;
    check.SetExpression(VtPathMaskToRegExpr(mask, false, false));
    const std::string reason = check.Validate();
    if (!reason.empty() && FMaskProblem.empty())
      FMaskProblem = Format(VtLoadResString(SDirAlignWithInvalid), {VtUtf8Escaped(FPathMask), reason});
    // Rejoined as the mask set reads it: a ";" inside a class stays there.
    if (!text.empty()) text += ';';
    text += mask;
  }
  std::scoped_lock lock(FMatchLock);
  FPathMaskSet->SetSemiText(text);
  FProblem = !FExprProblem.empty() ? FExprProblem : FMaskProblem;
}

void TDirAlignWithItem::Swap() { FLeftIsSrc = !FLeftIsSrc; }

void TDirAlignWithItem::PropsRead(TVtSettingsFiler& Filer)
{
  FReading = true;
  {
    const auto reading = VtOnScopeExit([&] { FReading = false; });
    TVtPersistentOf::PropsRead(Filer);
  }
  CompileExpression();
  CompilePathMask();
}

bool TDirAlignWithItem::Matches(std::string_view Path, std::string_view Name, std::string& NewName)
{
  NewName.clear();
  if (FFindText.empty() || FReplaceText.empty() || !FProblem.empty()) return false;
  std::scoped_lock lock(FMatchLock);
  if (!Path.empty() && !FPathMask.empty()) {
    // A folder's path, with or without its trailing delimiter; names that
    // are not UTF-8 in their display form.
    std::string path = DirRulesMaskForm(Path);
    if (path.back() != '/') path += '/';
    if (!FPathMaskSet->Matches(path)) return false;
  }
  if (Name.empty()) return true;

  // Names that are not UTF-8 are matched (and renamed) in their display form.
  const std::string name = VtUtf8Escaped(Name);
  try {
    if (!FRegExpr->Match(name, 1)) return false;
  } catch (const EVtRegExpr& E) {
    // Past the engine's limits: no match, said once until the next change.
    if (!FLimitReported)
      DvReportSettingsProblem(Format(VtLoadResString(SDirAlignWithLimit), {VtUtf8Escaped(FFindText), name, E.Message()}));
    FLimitReported = true;
    return false;
  }
  if (FRegExpr->GetMatchStrIndex() != 1 || FRegExpr->GetMatchStrLen() < static_cast<int>(name.size())) return false;

  if (!FIsRegExp && FReplaceText.find_first_of("*?") == std::string::npos) {
    NewName = FReplaceText;
    return true;
  }
  NewName = FRegExpr->Substitute(FIsRegExp ? FReplaceText : DirWildcardTemplate(FFindText, FReplaceText));
  // What the groups copied of a name that is not UTF-8 goes back to its bytes.
  if (name != Name) NewName = DirRulesUnescapeBytes(NewName);
  return true;
}

// ---------------------------------------------------------------------------
// TDirAlignWithList

constinit const TVtPersistentClassRec TDirAlignWithList::ClassRec = VtClassRec<TDirAlignWithList>("TDirAlignWithList");

void TDirAlignWithList::Swap()
{
  for (int i = 0; i < GetCount(); ++i) Items(i)->Swap();
}

void TDirAlignWithList::ChildChanging(const void* Child, bool AChanging)
{
  // The owner sees (its index of this list, the item's index) and passes it on.
  ItemChanging(Child, AChanging);
}

// ---------------------------------------------------------------------------
// TDirRules

constinit const TVtPersistentClassRec TDirRules::ClassRec = VtClassRec<TDirRules>("TDirRules", [] {
  using R = TDirRules;
  return VtProps(
      VtProp<&R::FAlignWiths>("AlignWiths"),
      VtProp<&R::ArchiveHandling, &R::SetArchiveHandling>("ArchiveHandling", DirArchiveHandlingInfo).Default(ahFolderWhenOpened),
      VtBoolsProp("AutoBuild", R::ipAutoBuild).Default(true),
      VtBoolsProp("AutoBuildTopOrphans", R::ipAutoBuildTopOrphans).Default(false),
      VtProp<&R::ContentCompareKind, &R::SetContentCompareKind>("ContentCompareKind", DirContentCompareKindInfo).Default(ccRulesBased),
      VtBoolsProp("ContentCompareOverrides", R::ipContentCompareOverrides).Default(true),
      VtBoolsProp("ContentCompareSkipSame", R::ipContentCompareSkipSame).Default(false),
      VtBoolsProp("CopyACLs", R::ipCopyACLs).Default(false),
      VtBoolsProp("CopyCreationDates", R::ipCopyCreationDates).Default(false),
      VtProp<&R::DOSAttrs, &R::SetDOSAttrs>("DOSAttrs", DirDOSAttrInfo).Default(TDirDOSAttrs{}),
      VtBoolsProp("ExpandAllOnLoad", R::ipExpandAllOnLoad).Default(false),
      VtBoolsProp("ExpandDiffsOnLoad", R::ipExpandDiffsOnLoad).Default(false),
      VtBoolsProp("FollowSymLinks", R::ipFollowSymLinks).Default(false),
      VtBoolsProp("IgnoreDST", R::ipIgnoreDST).Default(false),
      VtBoolsProp("IgnoreFileExts", R::ipIgnoreFileExts).Default(false),
      VtBoolsProp("IgnoreTimeZone", R::ipIgnoreTimeZone).Default(false),
      VtBoolsProp("KeepShortNames", R::ipKeepShortNames).Default(false),
      VtBoolsProp("NormalizedAlignment", R::ipNormalizedAlignment).Default(true),
      VtIntsProp<&TVtPersistentParent::SetUInts>("RefreshInterval", R::ipRefreshInterval).Default(0),
      VtIntsProp<&TVtPersistentParent::SetUInts>("TimestampTolerance", R::ipTimestampTolerance).Default(2),
      VtBoolsProp("TouchLocalOnUpload", R::ipTouchLocalOnUpload).Default(false),
      VtBoolsProp("UseCaseSensitiveComparison", R::ipUseCaseSensitiveComparison).Default(false),
      VtBoolsProp("UseContentComparison", R::ipUseContentComparison).Default(false),
      VtBoolsProp("UseGroupComparison", R::ipUseGroupComparison).Default(false),
      VtBoolsProp("UseOwnerComparison", R::ipUseOwnerComparison).Default(false),
      VtBoolsProp("UsePermissionsComparison", R::ipUsePermissionsComparison).Default(false),
      VtBoolsProp("UseSizeComparison", R::ipUseSizeComparison).Default(true),
      VtBoolsProp("UseTimestampComparison", R::ipUseTimestampComparison).Default(true),
      VtBoolsProp("UseVersionComparison", R::ipUseVersionComparison).Default(false));
});

TDirRules::TDirRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FAlignWiths(std::make_unique<TDirAlignWithList>(this))
{
  SetArrayLengths(BoolCount, 0, 2, 0);
  for (const std::int32_t index :
       {ipAutoBuild, ipContentCompareOverrides, ipNormalizedAlignment, ipUseSizeComparison, ipUseTimestampComparison})
    SetBoolsEx(index, true);
  SetIntsEx(ipTimestampTolerance, 2);
}

TDirRules::~TDirRules() = default;

void TDirRules::SetArchiveHandling(TDirArchiveHandling Value) { DirSetProp(*this, ipArchiveHandling, FArchiveHandling, Value); }

void TDirRules::SetContentCompareKind(TDirContentCompareKind Value) { DirSetProp(*this, ipContentCompareKind, FContentCompareKind, Value); }

void TDirRules::SetDOSAttrs(TDirDOSAttrs Value) { DirSetProp(*this, ipDOSAttrs, FDOSAttrs, Value); }

bool TDirRules::ContentCompareSkipSameValid() const
{
  return ContentCompareSkipSame() && (!FDOSAttrs.Empty() || UseSizeComparison() || UseTimestampComparison());
}

void TDirRules::SetInts(std::int32_t Index, std::int32_t Value) { TVtPersistentOf::SetInts(Index, std::max(Value, 0)); }

std::int32_t TDirRules::PropIndexOf(const void* Child) const
{
  if (Child == FAlignWiths.get()) return ipAlignWiths;
  return TVtPersistentOf::PropIndexOf(Child);
}

void TDirRules::Swap()
{
  TVtPersistentOf::Swap();
  FAlignWiths->Swap();
}

void TDirRules::PropsRead(TVtSettingsFiler& Filer)
{
  TVtPersistentOf::PropsRead(Filer);
  // The rules of a session being opened say what they could not compile;
  // copies made elsewhere (dialogs, tests of equality) stay quiet.
  if (dynamic_cast<TSession*>(Owner()))
    for (int i = 0; i < FAlignWiths->GetCount(); ++i)
      if (!FAlignWiths->Items(i)->Problem().empty()) DvReportSettingsProblem(FAlignWiths->Items(i)->Problem());
}

std::string TDirRules::AlignWithProblem() const
{
  for (int i = 0; i < FAlignWiths->GetCount(); ++i)
    if (!FAlignWiths->Items(i)->Problem().empty()) return FAlignWiths->Items(i)->Problem();
  return {};
}

// ---------------------------------------------------------------------------
// TDirMergeRules

constinit const TVtPersistentClassRec TDirMergeRules::ClassRec = VtClassRec<TDirMergeRules>("TDirMergeRules", [] {
  return VtProps(VtBoolsProp("ContentCompareSkipSame", TDirRules::ipContentCompareSkipSame).Default(true),
                 VtBoolsProp("UseContentComparison", TDirRules::ipUseContentComparison).Default(true));
});

TDirMergeRules::TDirMergeRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetBoolsEx(ipContentCompareSkipSame, true);
  SetBoolsEx(ipUseContentComparison, true);
}
