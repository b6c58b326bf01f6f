/*
 * Turns a name filter's one-line text into four mask lists and back, and compiles each mask for
 * matching names and relative paths. StrToDirNameFilters and DirNameFiltersToStr are a pair: what
 * one fills in for a missing list, the other leaves out, so their defaults must stay in step. A
 * list compiles its items again when its strings change, before its owner hears of it. An item
 * compiles everything when its mask is set; matching then picks the mask's own matcher or an
 * expression to suit the name, under one lock per item.
 */
#include "DirNameFilter.h"

#include "DvVersion.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtPersistent.h"
#include "VtRegExpr.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <utility>

namespace {

constexpr std::string_view NameFilterAnyLevels = "...";

// The expression of a mask for escaped names: the wildcards' character
// classes, which leave out "/" and "\", take the backslash of an escape too.
std::string NameFilterEscapedExpr(std::string Expr)
{
  // Both patterns include the closing bracket, so neither matches inside the other. The "/" stays
  // excluded, which keeps a wildcard within one level.
  Expr = VtStringReplace(std::move(Expr), R"([^\\/.])", "[^/.]", {rfReplaceAll});
  return VtStringReplace(std::move(Expr), R"([^\\/])", "[^/]", {rfReplaceAll});
}

// The text a mask compiles from: itself, or its escaped form when it is not UTF-8.
std::string NameFilterCompileForm(std::string_view Mask)
{
  return VtUtf8Valid(Mask) ? std::string(Mask) : VtUtf8Escaped(Mask);
}

// Appends Mask and ";" to Text, each ";" outside a bracket class written "[;]".
void NameFilterAppendMask(std::string& Text, std::string_view Mask)
{
  bool inClass = false;
  for (const char c : Mask) {
    if (inClass) inClass = c != ']';
    else if (c == '[') inClass = true;
    else if (c == ';') {
      Text += "[;]";
      continue;
    }
    Text += c;
  }
  Text += ';';
}

// The list is exactly one mask "*" or "*.*".
bool NameFilterIsAll(const TStringList& Masks)
{
  return Masks.Count() == 1 && (Masks.Strings(0) == "*" || Masks.Strings(0) == "*.*");
}

// The pieces of S between the slashes, empty ones included.
std::vector<std::string_view> NameFilterSplitLevels(std::string_view S)
{
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t slash = S.find('/', start);
    parts.push_back(S.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

std::string NameFilterLines(const std::vector<std::string>& Masks)
{
  std::string text;
  for (const std::string& mask : Masks) text += mask + '\n';
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Text form

std::string DirNameFiltersToStr(const TStringList& ExcludeFiles, const TStringList& ExcludeFolders,
                                const TStringList& IncludeFiles, const TStringList& IncludeFolders)
{
  std::string text;
  // A lone catch-all mask is left out because StrToDirNameFilters puts "*.*" back when it finds no
  // include-file mask.
  if (!NameFilterIsAll(IncludeFiles))
    for (int i = 0; i < IncludeFiles.Count(); ++i) NameFilterAppendMask(text, IncludeFiles.Strings(i));
  for (int i = 0; i < ExcludeFiles.Count(); ++i) NameFilterAppendMask(text, "-" + ExcludeFiles.Strings(i));
  if (!NameFilterIsAll(IncludeFolders) || HasMultiLevelMask(IncludeFiles))
    for (int i = 0; i < IncludeFolders.Count(); ++i) NameFilterAppendMask(text, IncludeFolders.Strings(i) + "/");
  for (int i = 0; i < ExcludeFolders.Count(); ++i) NameFilterAppendMask(text, "-" + ExcludeFolders.Strings(i) + "/");
  if (text.empty()) return "*.*";
  text.pop_back();
  return text;
}

void StrToDirNameFilters(std::string_view Text, std::string& ExcludeFiles, std::string& ExcludeFolders,
                         std::string& IncludeFiles, std::string& IncludeFolders)
{
  TStringList masks;
  VtMaskSetToList(Text, masks);
  std::vector<std::string> excludeFiles, excludeFolders, includeFiles, includeFolders;
  for (int i = 0; i < masks.Count(); ++i) {
    // Undoes the escape of NameFilterAppendMask, after the split so that the restored ";" no
    // longer separates masks.
    std::string mask = VtStringReplace(masks.Strings(i), "[;]", ";", {rfReplaceAll});
    const bool exclude = mask.starts_with('-');
    // The "-" comes off before the "/" is looked at, so "-obj/" becomes the exclude-folder mask
    // "obj". A "-" or "/" with nothing else gives no mask.
    if (exclude) {
      mask.erase(0, 1);
      if (mask.empty()) continue;
    }
    if (mask.ends_with('/')) {
      mask.pop_back();
      if (mask.empty()) continue;
      (exclude ? excludeFolders : includeFolders).push_back(std::move(mask));
    } else {
      (exclude ? excludeFiles : includeFiles).push_back(std::move(mask));
    }
  }
  if (includeFiles.empty()) includeFiles.emplace_back("*.*");
  if (includeFolders.empty()) {
    TStringList files;
    for (const std::string& mask : includeFiles) files.Add(mask);
    if (!HasMultiLevelMask(files)) includeFolders.emplace_back("*");
  }
  ExcludeFiles = NameFilterLines(excludeFiles);
  ExcludeFolders = NameFilterLines(excludeFolders);
  IncludeFiles = NameFilterLines(includeFiles);
  IncludeFolders = NameFilterLines(includeFolders);
}

bool HasMultiLevelMask(const TStringList& Masks)
{
  TDirNameFilterItem item({}, false);
  for (int i = 0; i < Masks.Count(); ++i) {
    item.SetMaskString(Masks.Strings(i));
    if (item.GetCount() > 1) return true;
  }
  return false;
}

std::string IncludeRootedFilterPrefix(std::string_view Mask)
{
  if (Mask.starts_with("./")) return std::string(Mask);
  return "./" + std::string(Mask);
}

std::string DirCheckNameFilter(std::string_view Text)
{
  std::string lists[4];
  StrToDirNameFilters(Text, lists[0], lists[1], lists[2], lists[3]);
  // Goes list by list, not in the order of the text, so the mask named is the first bad one of the
  // first list that has one. Masks are trimmed as in RebuildItems, so both compile the same text.
  for (int l = 0; l < 4; ++l) {
    TStringList masks;
    masks.SetText(lists[l]);
    for (int i = 0; i < masks.Count(); ++i) {
      // Include-folder masks (the last list) compile anchored.
      TDirNameFilterItem item(VtTrimWhitespace(masks.Strings(i)), l == 3);
      if (!item.Error().empty()) return item.Error();
    }
  }
  return {};
}

// ---------------------------------------------------------------------------
// TDirNameFilterItem

// One level: its file mask, and the expressions for names that the mask's own
// matcher cannot serve (a class only the expression engine reads, and names
// that are not UTF-8).
struct TDirNameFilterItem::TLevel {
  std::unique_ptr<TVtFileMask> Mask;     // nullptr for "..."
  std::unique_ptr<TVtRegExpr> Strict;    // only when the mask needs the engine
  std::unique_ptr<TVtRegExpr> Escaped;   // for escaped names
};

TDirNameFilterItem::TDirNameFilterItem(std::string_view Mask, bool AAnchored) : FAnchored(AAnchored)
{
  SetMaskString(Mask);
}

TDirNameFilterItem::~TDirNameFilterItem() = default;

// FMask and FAnchored stay, so an item whose mask failed still knows its text.
void TDirNameFilterItem::Clear()
{
  FRegExpr.reset();
  FEscapedExpr.reset();
  FLevels.clear();
  FRooted = false;
  FError.clear();
  FLimitReported = false;
}

TVtFileMask* TDirNameFilterItem::GetMasks(int Level) const
{
  return FLevels[static_cast<std::size_t>(Level)]->Mask.get();
}

void TDirNameFilterItem::SetMaskString(std::string_view Mask)
{
  Clear();
  FMask = std::string(Mask);
  const std::string text = NameFilterCompileForm(Mask);

  // Every expression is compiled here, so that a bad mask is known at once
  // and no match later raises.
  std::string error;
  // Keeps the first error only. Later expressions are made but not validated, as an error clears
  // the whole item at the end.
  const auto compile = [&error](const std::string& Expr) {
    auto regExpr = std::make_unique<TVtRegExpr>();
    regExpr->SetExpression(Expr);
    if (error.empty()) error = regExpr->Validate();
    return regExpr;
  };
  const std::string expr = FAnchored ? VtPathMaskToRegExpr(IncludeRootedFilterPrefix(text), true, true)
                                     : VtPathMaskToRegExpr(text, false, false);
  FRegExpr = compile(expr);
  FEscapedExpr = compile(NameFilterEscapedExpr(expr));

  FRooted = text.size() > 2 && text.starts_with("./");
  const std::vector<std::string_view> parts = NameFilterSplitLevels(std::string_view(text).substr(FRooted ? 2 : 0));
  // From the last level to the first: empty levels go, and runs of "..." become one.
  std::vector<std::string_view> levels;
  // Works backwards, and the loop after it restores the order. From "./a/.../.../b/..." this keeps
  // "...", "b", "...", "a"; the front one is then erased, which leaves the levels "a", "...", "b".
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it->empty()) continue;
    if (*it == NameFilterAnyLevels && !levels.empty() && levels.back() == NameFilterAnyLevels) continue;
    levels.push_back(*it);
  }
  // The front is the mask's last level. Without a closing "..." the last level is a named one,
  // which MatchesParentSpec takes for the name itself. A mask of "..." alone ends with no levels
  // but keeps its expression.
  if (!levels.empty() && levels.front() == NameFilterAnyLevels) levels.erase(levels.begin());
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    auto level = std::make_unique<TLevel>();
    if (*it != NameFilterAnyLevels) {
      level->Mask = std::make_unique<TVtFileMask>(*it);
      level->Mask->SetNormalize(false);  // the names given are normalized already
      const std::string maskText = level->Mask->GetAsText();
      const std::string levelExpr = "^" + VtFileMaskToRegExpr(maskText) + "$";
      TVtWildcardMask wildcards;
      // Strict is made only for an expression mask that the wildcard matcher cannot compile;
      // otherwise it stays null and LevelMatchesLocked asks the mask itself.
      if (level->Mask->GetKind() == fmkExpression && !wildcards.Compile(maskText)) level->Strict = compile(levelExpr);
      level->Escaped = compile(NameFilterEscapedExpr(levelExpr));
    }
    FLevels.push_back(std::move(level));
  }

  // One bad expression empties the whole item, so MatchesSpec finds no FRegExpr and answers false.
  // Clear wipes the error too, so FError is set after it.
  if (!error.empty()) {
    Clear();
    FError = Format(VtLoadResString(SDirNameFilterBadMask), {VtUtf8Escaped(Mask), error});
  }
}

bool TDirNameFilterItem::MatchExpr(TVtRegExpr& Expr, std::string_view Subject)
{
  try {
    return Expr.Match(std::string(Subject));
  } catch (const EVtRegExpr&) {
    // Only the limits are left: the expression compiled when it was set.
    if (!FLimitReported) {
      // The caller holds FLock, which guards this flag, during the report as well. The report must
      // not match through this item again, as the mutex is not recursive.
      FLimitReported = true;
      DvReportSettingsProblem(Format(VtLoadResString(SDirNameFilterMatchLimit), {VtUtf8Escaped(FMask), VtUtf8Escaped(Subject)}));
    }
    return false;
  }
}

bool TDirNameFilterItem::LevelMatches(int Level, std::string_view Name)
{
  // MatchesParentSpec already holds the lock in its loop and so calls LevelMatchesLocked directly;
  // locking twice on one thread is not allowed.
  const std::lock_guard lock(FLock);
  return LevelMatchesLocked(Level, Name);
}

bool TDirNameFilterItem::LevelMatchesLocked(int Level, std::string_view Name)
{
  TLevel& level = *FLevels[static_cast<std::size_t>(Level)];
  if (!level.Mask) return true;
  if (!VtUtf8Valid(Name)) return MatchExpr(*level.Escaped, VtUtf8Escaped(Name));
  if (level.Strict) return MatchExpr(*level.Strict, Name);
  return level.Mask->Matches(Name);
}

bool TDirNameFilterItem::MatchesSpec(std::string_view Path)
{
  if (!FRegExpr) return false;
  const std::lock_guard lock(FLock);
  if (!VtUtf8Valid(Path)) return MatchExpr(*FEscapedExpr, VtUtf8Escaped(Path));
  return MatchExpr(*FRegExpr, Path);
}

bool TDirNameFilterItem::MatchesParentSpec(std::string_view FolderPath)
{
  const int count = GetCount();
  if (count <= 1) return false;
  if (FolderPath.starts_with("./")) FolderPath.remove_prefix(2);
  else if (FolderPath == ".") FolderPath = {};
  const std::lock_guard lock(FLock);
  std::vector<std::string_view> segments;
  for (std::string_view part : NameFilterSplitLevels(FolderPath))
    if (!part.empty()) segments.push_back(part);
  for (int level = 0; level < count - 1; ++level) {
    if (IsAnyLevels(level)) return true;
    const auto s = static_cast<std::size_t>(level);
    // Reached only when there are no segments, that is for the base folder, which lies on the way
    // to every such mask.
    if (s >= segments.size()) return true;
    if (!LevelMatchesLocked(level, segments[s])) return false;
    if (s + 1 == segments.size()) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// TDirNameFilterList

TDirNameFilterList::TDirNameFilterList(TVtPersistent* AOwner, bool AAnchored) : FOwner(AOwner), FAnchored(AAnchored)
{
  // Registration comes first, so that the handler then found in OnChange is saved before
  // ListChanged takes its place and passes changes on to it.
  if (FOwner) {
    FOwner->RegisterStrList(*this);
    FOwnerChange = OnChange;
  }
  OnChange = VtMethod<&TDirNameFilterList::ListChanged>(this);
}

TDirNameFilterList::~TDirNameFilterList() = default;

void TDirNameFilterList::ListChanged(void* Sender)
{
  RebuildItems();
  if (FOwnerChange) FOwnerChange(Sender);
}

void TDirNameFilterList::RebuildItems()
{
  // Pointers got from GetFilters become invalid here. There is one item per string, in the same
  // order; the mask is trimmed but the string stays as it is.
  FItems.clear();
  FItems.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i)
    FItems.push_back(std::make_unique<TDirNameFilterItem>(VtTrimWhitespace(Strings(i)), FAnchored));
}

std::string TDirNameFilterList::GetFilterString() const
{
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += ';';
    text += Strings(i);
  }
  return text;
}

std::string TDirNameFilterList::FirstError() const
{
  for (const auto& item : FItems)
    if (!item->Error().empty()) return item->Error();
  return {};
}
