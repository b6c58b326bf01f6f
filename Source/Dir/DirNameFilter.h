// Name filters of folder comparisons: which files and folders take part, by
// name or relative path.
//
// Text form (the stored value): masks separated by ";" ("[;]" for a ";" of
// the mask; a ";" inside a bracket class belongs to it), "-" in front for an
// exclude mask, "/" behind for a folder mask. A mask may have several levels
// separated by "/", where a level "..." stands for any number of folders, and
// starts with "./" when it must match from the base folder. The empty text
// and "*.*" mean everything.
//
// Inside, the filter is four mask lists (TDirNameFilterList), each item
// compiled into a TDirNameFilterItem: one file mask per level and one
// expression over the whole relative path ("./a/b/name").
//
// Names are bytes. A name (or path) that is not well-formed UTF-8 is matched
// in its escaped display form (VtUtf8Escaped: "\xHH" per bad byte), where the
// wildcards also take the backslash of an escape, so "a*b" matches a name
// "a", 0xFF, "b" and "a\xFFb" names it literally. A mask text that is not
// UTF-8 is compiled from its escaped form likewise.
//
// A mask compiles when it is set: one that does not is kept with its error
// (Error) and matches nothing, and DirCheckNameFilter names it so that
// setters can refuse it. A match that hits the expression engine's limits
// answers no match and is reported once per item, with the mask and the
// name, through DvReportSettingsProblem.
//
// Matching through an item is safe from several threads at once (flattened
// loading asks from its jobs); changes of masks and lists belong to the main
// thread while no job matches.
#pragma once

#include "VtStringLists.h"
#include "VtStrProcs.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TVtFileMask;
class TVtPersistent;
class TVtRegExpr;

inline constexpr TVtResourceString SDirNameFilterBadMask{"dirnamefilter.sbadmask",
                                                        "The name filter mask \"%s\" is not valid: %s"};
inline constexpr TVtResourceString SDirNameFilterMatchLimit{
    "dirnamefilter.smatchlimit",
    "The name filter mask \"%s\" reached the matching limits on \"%s\"; such names count as not matching."};

// The text form of four mask lists.
std::string DirNameFiltersToStr(const TStringList& ExcludeFiles, const TStringList& ExcludeFolders,
                                const TStringList& IncludeFiles, const TStringList& IncludeFolders);
// Splits the text form into four texts of one mask per line, each mask
// followed by a line break. Without include-file masks "*.*" is added; without
// include-folder masks, "*" unless an include-file mask has several levels.
void StrToDirNameFilters(std::string_view Text, std::string& ExcludeFiles, std::string& ExcludeFolders,
                         std::string& IncludeFiles, std::string& IncludeFolders);
// Some mask of Masks has more than one level.
bool HasMultiLevelMask(const TStringList& Masks);
// Mask with "./" in front unless it starts with it already.
std::string IncludeRootedFilterPrefix(std::string_view Mask);
// Empty when every mask of the text form compiles; else the message naming
// the first that does not (SDirNameFilterBadMask).
std::string DirCheckNameFilter(std::string_view Text);

// One compiled mask.
class TDirNameFilterItem {
public:
  // Anchored: the mask is an include-folder mask, whose expression matches
  // from the base folder the folder itself and everything beneath it.
  TDirNameFilterItem(std::string_view Mask, bool AAnchored);
  ~TDirNameFilterItem();
  TDirNameFilterItem(const TDirNameFilterItem&) = delete;
  TDirNameFilterItem& operator=(const TDirNameFilterItem&) = delete;

  // Empties the expression and the levels; the error goes too.
  void Clear();
  // Compiles Mask; a mask that does not compile leaves the item empty, with Error set.
  void SetMaskString(std::string_view Mask);
  const std::string& MaskString() const { return FMask; }
  // Empty, or why the mask does not compile (SDirNameFilterBadMask).
  const std::string& Error() const { return FError; }

  bool Anchored() const { return FAnchored; }
  // The mask starts with "./" and is longer than that.
  bool Rooted() const { return FRooted; }

  // The number of levels; a "..." level is nullptr.
  int GetCount() const { return static_cast<int>(FLevels.size()); }
  TVtFileMask* GetMasks(int Level) const;
  bool IsAnyLevels(int Level) const { return GetMasks(Level) == nullptr; }
  // The mask of a named level matches Name (normalized already); a "..."
  // level matches every name.
  bool LevelMatches(int Level, std::string_view Name);

  // The expression matches the relative path ("./a/b").
  bool MatchesSpec(std::string_view Path);
  // The folder (a relative path "./a/b") lies on the way to what a mask of
  // several levels can match.
  bool MatchesParentSpec(std::string_view FolderPath);

private:
  struct TLevel;
  // Expr on Subject (UTF-8); limits answer false and are reported. Under FLock.
  bool MatchExpr(TVtRegExpr& Expr, std::string_view Subject);
  bool LevelMatchesLocked(int Level, std::string_view Name);

  // The masks and expressions keep match state.
  std::mutex FLock;
  bool FAnchored;
  bool FRooted = false;
  bool FLimitReported = false;
  std::string FMask;
  std::string FError;
  std::vector<std::unique_ptr<TLevel>> FLevels;
  std::unique_ptr<TVtRegExpr> FRegExpr;       // over well-formed paths
  std::unique_ptr<TVtRegExpr> FEscapedExpr;   // over escaped paths, made on first need
};

// One mask per string; the compiled items follow every change made outside
// an update bracket (at its end for one made inside).
class TDirNameFilterList : public TVtStringList {
public:
  // The owner hears of every change (RegisterStrList). Anchored lists (the
  // include-folder masks) compile anchored items.
  explicit TDirNameFilterList(TVtPersistent* AOwner, bool AAnchored = false);
  ~TDirNameFilterList() override;

  TVtPersistent* Owner() const { return FOwner; }
  bool Anchored() const { return FAnchored; }

  int ItemCount() const { return static_cast<int>(FItems.size()); }
  TDirNameFilterItem* GetFilters(int Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }
  // The masks joined with ";", without rewriting any ";" inside them.
  std::string GetFilterString() const;
  // The first item's error, or empty.
  std::string FirstError() const;

  // Compiles the items again (done after every change).
  void RebuildItems();

private:
  void ListChanged(void* Sender);

  TVtPersistent* FOwner;
  bool FAnchored;
  TNotifyEvent FOwnerChange;
  std::vector<std::unique_ptr<TDirNameFilterItem>> FItems;
};
