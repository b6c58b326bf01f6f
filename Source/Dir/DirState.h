// Folder session state: the view state of a folder session (columns and
// their widths, folder handling, the display filter, the sort column, side
// and direction), saved with the session under its "State" element. The
// unit also holds the favourite display filters and the vocabulary of file
// attributes (letters and display names).
//
// Property indices: 0 DisplayFilter, 1 InsigIgnored, 3 SameModIgnored
// (inherited), 4 ShowCenter, 5 SortDown, 6 SuppressFilters (never stored,
// never marks the session modified, cleared by every reading), 7 the
// columns (visibility and width), 8 DirHandling, 9 SortCol, 10 SortSide.
#pragma once

#include "DirRules.h"
#include "DvSessions.h"
#include "VtClasses.h"
#include "VtPersistent.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TVtSettingsFiler;

// ---------------------------------------------------------------------------
// Enumerations

// The columns of the folder view.
enum TDirCol : std::uint8_t {
  colName,
  colExt,
  colPath,
  colVcsStatus,
  colVcsVersion,
  colVersion,
  colSize,
  colCRC,
  colModified,
  colAttributes,
  colUnixOwner,
  colUnixGroup,
  colMergeStatus,
  colMergeAction,
};
inline constexpr int DirColCount = 14;
using TDirCols = TVtSet<TDirCol>;

// The sort columns: the columns in the same order, then the compare status
// and the sync action. Scoped, since its first fourteen names are TDirCol's.
enum class TDirSortCol : std::uint8_t {
  colName,
  colExt,
  colPath,
  colVcsStatus,
  colVcsVersion,
  colVersion,
  colSize,
  colCRC,
  colModified,
  colAttributes,
  colUnixOwner,
  colUnixGroup,
  colMergeStatus,
  colMergeAction,
  colCompareStatus,
  colSyncOp,
};
inline constexpr std::string_view DirSortColNames[] = {
    "colName",       "colExt",         "colPath",       "colVcsStatus",     "colVcsVersion",  "colVersion",
    "colSize",       "colCRC",         "colModified",   "colAttributes",    "colUnixOwner",   "colUnixGroup",
    "colMergeStatus", "colMergeAction", "colCompareStatus", "colSyncOp"};
inline constexpr TVtEnumTypeInfo DirSortColInfo{"TDirSortCol", DirSortColNames};
// The sort column of a column.
constexpr TDirSortCol DirSortColOf(TDirCol Col) { return static_cast<TDirSortCol>(Col); }

inline constexpr std::string_view DirSideNames[] = {"dsLeft", "dsRight", "dsCenter", "dsOutput"};
inline constexpr TVtEnumTypeInfo DirSideInfo{"TDirSide", DirSideNames};

// How folders are shown.
enum TDirHandling : std::uint8_t { dirShowAll, dirCompareStructure, dirCompareFilesOnly, dirFlatten };
inline constexpr std::string_view DirHandlingNames[] = {"dirShowAll", "dirCompareStructure", "dirCompareFilesOnly",
                                                        "dirFlatten"};
inline constexpr TVtEnumTypeInfo DirHandlingInfo{"TDirHandling", DirHandlingNames};

// The kinds of rows the display filter lets through; bit n is ordinal n.
// Scoped, since the file sessions' and the reports' conditions share names.
// A folder compare uses six of them: Same, LeftAdded (only on the left),
// RightAdded, LeftChanged (left newer), RightChanged (right newer) and
// Conflict (on both sides, neither newer).
enum class TDirShowCondition : std::uint8_t {
  showSame,
  showSameDifference,
  showLeftAdded,
  showRightAdded,
  showLeftDeleted,
  showRightDeleted,
  showLeftChanged,
  showRightChanged,
  showMergeable,
  showConflict,
};
using TDirShowConditions = TVtSet<TDirShowCondition>;
inline constexpr std::string_view DirShowConditionNames[] = {
    "showSame",         "showSameDifference", "showLeftAdded",   "showRightAdded", "showLeftDeleted",
    "showRightDeleted", "showLeftChanged",    "showRightChanged", "showMergeable",  "showConflict"};
inline constexpr TVtEnumTypeInfo DirShowConditionInfo{"TDirShowCondition", DirShowConditionNames};
// The six conditions of a compare (717) and all ten (1023).
inline constexpr TDirShowConditions DirCompareShowConditions = TDirShowConditions::FromBits(717);
inline constexpr TDirShowConditions DirMergeShowConditions = TDirShowConditions::FromBits(1023);

// The attributes that can be set.
enum TDirDOSSettableAttr : std::uint8_t { dosSettableReadOnly, dosSettableHidden, dosSettableSystem, dosSettableArchive };
// The attribute of a settable attribute (same ordinal).
constexpr TDirDOSAttr DirDOSAttrOf(TDirDOSSettableAttr Attr) { return static_cast<TDirDOSAttr>(Attr); }

// Favourite display filters. Scoped, since the file sessions' favourites
// share names.
enum class TDirCompareFavDisplayFilter : std::uint8_t {
  favCompareAll,
  favDiff,
  favSame,
  favNoOrphan,
  favDiffNoOrphan,
  favOrphan,
  favLeftNewer,
  favRightNewer,
  favLeftNewerOrphan,
  favRightNewerOrphan,
  favLeftOrphan,
  favRightOrphan,
  favCompareNone,
  favCompareCustom,
};
inline constexpr int DirCompareFavCount = 13;  // without favCompareCustom

enum class TDirMergeFavDisplayFilter : std::uint8_t {
  favMergeAll,
  favChanged,
  favConflict,
  favLeft,
  favRight,
  favMergeable,
  favUnchanged,
  favMergeNone,
  favMergeCustom,
};
inline constexpr int DirMergeFavCount = 8;  // without favMergeCustom

// The condition sets of the favourites, indexed by favourite.
extern const std::array<TDirShowConditions, DirCompareFavCount> DirCompareFavShowConditions;
extern const std::array<TDirShowConditions, DirMergeFavCount> DirMergeFavShowConditions;

// The first favourite whose set equals Conditions; the custom one when none does.
TDirCompareFavDisplayFilter DirCompareDisplayFilterFav(TDirShowConditions Conditions);
TDirMergeFavDisplayFilter DirMergeDisplayFilterFav(TDirShowConditions Conditions);

// ---------------------------------------------------------------------------
// File attributes

// The attribute letters in attribute order.
inline constexpr std::string_view DirDOSAttrLetters = "RHSATZLCOIEPU";

inline constexpr TVtResourceString SDirAttrReadOnly{"dirstate.sattrreadonly", "Read-only"};
inline constexpr TVtResourceString SDirAttrHidden{"dirstate.sattrhidden", "Hidden"};
inline constexpr TVtResourceString SDirAttrSystem{"dirstate.sattrsystem", "System"};
inline constexpr TVtResourceString SDirAttrArchive{"dirstate.sattrarchive", "Archive"};
inline constexpr TVtResourceString SDirAttrTemporary{"dirstate.sattrtemporary", "Temporary"};
inline constexpr TVtResourceString SDirAttrSparse{"dirstate.sattrsparse", "Sparse"};
inline constexpr TVtResourceString SDirAttrSymLink{"dirstate.sattrsymlink", "Symbolic link / Reparse point"};
inline constexpr TVtResourceString SDirAttrCompressed{"dirstate.sattrcompressed", "Compressed"};
inline constexpr TVtResourceString SDirAttrOffline{"dirstate.sattroffline", "Offline"};
inline constexpr TVtResourceString SDirAttrContentNotIndexed{"dirstate.sattrcontentnotindexed", "Content not indexed"};
inline constexpr TVtResourceString SDirAttrEncrypted{"dirstate.sattrencrypted", "Encrypted"};
inline constexpr TVtResourceString SDirAttrPinned{"dirstate.sattrpinned", "Pinned"};
inline constexpr TVtResourceString SDirAttrUnpinned{"dirstate.sattrunpinned", "Unpinned"};
inline constexpr std::array<TVtResourceString, DirDOSAttrCount> DirDOSAttrDisplayNames{
    SDirAttrReadOnly,   SDirAttrHidden,  SDirAttrSystem,           SDirAttrArchive,   SDirAttrTemporary,
    SDirAttrSparse,     SDirAttrSymLink, SDirAttrCompressed,       SDirAttrOffline,   SDirAttrContentNotIndexed,
    SDirAttrEncrypted,  SDirAttrPinned,  SDirAttrUnpinned};

inline constexpr TVtResourceString SDirAttrInvalid{"dirstate.sattrinvalid", "\"%s\" is not a valid attribute value"};

// The letter and the (translated) display name of an attribute.
inline char DirDOSAttrLetter(TDirDOSAttr Attr) { return DirDOSAttrLetters[Attr]; }
std::string DirDOSAttrDisplayName(TDirDOSAttr Attr);

// The attributes of raw file-system attribute flags: Linux has no such
// attributes, so always the empty set.
TDirDOSAttrs DosFlagsToAttrs(std::uint32_t Flags);
// The attributes of a text of attribute letters (either case, any order,
// repeats allowed); a character that is no letter raises EConvertError
// "\"X\" is not a valid attribute value".
TDirDOSAttrs StrToDosAttrs(std::string_view Text);

// ---------------------------------------------------------------------------
// Session state

class TDirSessionState : public TVtPersistentOf<TDirSessionState, TSessionState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t {
    ipDisplayFilter = 0,
    ipShowCenter = 4,
    ipSortDown = 5,
    ipSuppressFilters = 6,
    ipCols = 7,
    ipDirHandling = 8,
    ipSortCol = 9,
    ipSortSide = 10,
  };

  // colPath: shown exactly when DirHandling is dirFlatten; the others their
  // stored flag.
  bool GetColVisible(TDirCol Col) const;
  void SetColVisible(TDirCol Col, bool Value);
  // 0: the view's default width.
  std::int32_t GetColWidth(TDirCol Col) const { return FColWidths[Col]; }
  // Values below 0 become 0.
  void SetColWidth(TDirCol Col, std::int32_t Value);

  TDirHandling DirHandling() const { return FDirHandling; }
  // The current value again still tells the owner (after the change).
  void SetDirHandling(TDirHandling Value);
  TDirShowConditions DisplayFilter() const { return FDisplayFilter; }
  // Compare and merge states keep only their conditions; the current value
  // again still tells the owner (after the change).
  virtual void SetDisplayFilter(TDirShowConditions Value);
  TDirSortCol SortCol() const { return FSortCol; }
  void SetSortCol(TDirSortCol Value);
  TDirSide SortSide() const { return FSortSide; }
  void SetSortSide(TDirSide Value);

  bool ShowCenter() const { return Bools(ipShowCenter); }
  void SetShowCenter(bool Value) { SetBools(ipShowCenter, Value); }
  bool SortDown() const { return Bools(ipSortDown); }
  void SetSortDown(bool Value) { SetBools(ipSortDown, Value); }
  // Shows and operates on rows the display and file filters would hide.
  bool SuppressFilters() const { return Bools(ipSuppressFilters); }
  void SetSuppressFilters(bool Value) { SetBools(ipSuppressFilters, Value); }

  // The sync view's state answers true.
  virtual bool IsSync() const { return false; }

  bool PropModified(std::int32_t Index) const override;
  // The inherited reading, then SuppressFilters off.
  void PropsRead(TVtSettingsFiler& Filer) override;
  // Unless IsSync, the left and right display conditions change places;
  // a left or right sort side becomes the other. No change notices.
  void Swap() override;

protected:
  // A setter's value equal to the current one: the owner hears of Index
  // after the change all the same.
  void NotifySame(std::int32_t Index);
  // The display filter, stored without notice (subclass constructors).
  void SetDisplayFilterEx(TDirShowConditions Value) { FDisplayFilter = Value; }

private:
  // The stored keys' accessors: visibility and width of column Index.
  bool ColVisibleProp(std::int32_t Index) const { return FColVisible[static_cast<std::size_t>(Index)]; }
  void SetColVisibleProp(std::int32_t Index, bool Value) { SetColVisible(static_cast<TDirCol>(Index), Value); }
  std::int32_t ColWidthProp(std::int32_t Index) const { return FColWidths[static_cast<std::size_t>(Index)]; }
  void SetColWidthProp(std::int32_t Index, std::int32_t Value) { SetColWidth(static_cast<TDirCol>(Index), Value); }

  std::array<bool, DirColCount> FColVisible{};
  std::array<std::int32_t, DirColCount> FColWidths{};
  TDirHandling FDirHandling = dirCompareStructure;
  TDirShowConditions FDisplayFilter;
  TDirSortCol FSortCol = TDirSortCol::colName;
  TDirSide FSortSide = dsLeft;

};

// The state of folder compares: the six compare conditions (717).
class TDirCompareSessionState : public TVtPersistentOf<TDirCompareSessionState, TDirSessionState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirCompareSessionState(TVtPersistent* AOwner = nullptr);
  // Keeps only the compare conditions.
  void SetDisplayFilter(TDirShowConditions Value) override;
};

// The state of folder merges: all ten conditions (1023); also stores
// SameModIgnored and ShowCenter (default true).
class TDirMergeSessionState : public TVtPersistentOf<TDirMergeSessionState, TDirSessionState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirMergeSessionState(TVtPersistent* AOwner = nullptr);
  // Keeps only the ten defined conditions.
  void SetDisplayFilter(TDirShowConditions Value) override;
};
