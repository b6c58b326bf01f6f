/*
 * Keeps the view settings of a folder session, and maps display filters to favourites and
 * attribute letters to attribute sets. Setters pass a property index to DirSetProp, so the owner
 * learns which group changed; those for folder handling and the display filter tell it even when
 * the value is equal. The class records tie the stored keys to these same setters, so a value read
 * from a file meets the same clamping and masking as one set in code. The compare and merge states
 * narrow the filter before the shared setter stores it, and their constructors start from the
 * defaults their records declare.
 */
#include "DirState.h"

#include "VtFormat.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstddef>
#include <utility>

// ---------------------------------------------------------------------------
// Favourites

const std::array<TDirShowConditions, DirCompareFavCount> DirCompareFavShowConditions = [] {
  using enum TDirShowCondition;
  // The full set is 717, so leaving out showSame (bit 0) makes favDiff 716. Entries stand at their
  // favourite's ordinal; moving one without the enumeration would change which favourite a filter
  // is recognised as.
  constexpr TDirShowConditions DirStateCompareAll = DirCompareShowConditions;
  return std::array<TDirShowConditions, DirCompareFavCount>{
    DirStateCompareAll,                                                        // favCompareAll
    DirStateCompareAll - TDirShowConditions{showSame},                         // favDiff
    TDirShowConditions{showSame},                                              // favSame
    TDirShowConditions{showSame, showLeftChanged, showRightChanged, showConflict},  // favNoOrphan
    TDirShowConditions{showLeftChanged, showRightChanged, showConflict},       // favDiffNoOrphan
    TDirShowConditions{showLeftAdded, showRightAdded},                         // favOrphan
    TDirShowConditions{showLeftChanged},                                       // favLeftNewer
    TDirShowConditions{showRightChanged},                                      // favRightNewer
    TDirShowConditions{showLeftAdded, showLeftChanged},                        // favLeftNewerOrphan
    TDirShowConditions{showRightAdded, showRightChanged},                      // favRightNewerOrphan
    TDirShowConditions{showLeftAdded},                                         // favLeftOrphan
    TDirShowConditions{showRightAdded},                                        // favRightOrphan
    TDirShowConditions{},                                                      // favCompareNone
  };
}();

const std::array<TDirShowConditions, DirMergeFavCount> DirMergeFavShowConditions = [] {
  using enum TDirShowCondition;
  // Same rule of order as the compare table. favMergeable is everything but showSame and
  // showConflict: 1023 - 1 - 512 = 510.
  return std::array<TDirShowConditions, DirMergeFavCount>{
    DirMergeShowConditions,                                     // favMergeAll
    DirMergeShowConditions - TDirShowConditions{showSame},      // favChanged
    TDirShowConditions{showConflict},                           // favConflict
    TDirShowConditions{showSameDifference, showLeftAdded, showLeftDeleted, showLeftChanged, showMergeable,
                       showConflict},                           // favLeft
    TDirShowConditions{showSameDifference, showRightAdded, showRightDeleted, showRightChanged, showMergeable,
                       showConflict},                           // favRight
    TDirShowConditions{showSameDifference, showLeftAdded, showRightAdded, showLeftDeleted, showRightDeleted,
                       showLeftChanged, showRightChanged, showMergeable},  // favMergeable
    TDirShowConditions{showSame},                               // favUnchanged
    TDirShowConditions{},                                       // favMergeNone
  };
}();

TDirCompareFavDisplayFilter DirCompareDisplayFilterFav(TDirShowConditions Conditions)
{
  // Only an exact match counts: {showLeftAdded, showRightAdded} is found at 5, favOrphan. Without
  // a match, end() lies at distance 13, which is the ordinal of favCompareCustom, so the custom
  // value must stay directly after the last table entry.
  const auto found = std::find(DirCompareFavShowConditions.begin(), DirCompareFavShowConditions.end(), Conditions);
  return static_cast<TDirCompareFavDisplayFilter>(found - DirCompareFavShowConditions.begin());
}

TDirMergeFavDisplayFilter DirMergeDisplayFilterFav(TDirShowConditions Conditions)
{
  // As for compares: a miss gives distance 8, the ordinal of favMergeCustom.
  const auto found = std::find(DirMergeFavShowConditions.begin(), DirMergeFavShowConditions.end(), Conditions);
  return static_cast<TDirMergeFavDisplayFilter>(found - DirMergeFavShowConditions.begin());
}

// ---------------------------------------------------------------------------
// File attributes

std::string DirDOSAttrDisplayName(TDirDOSAttr Attr) { return VtLoadResString(DirDOSAttrDisplayNames[Attr]); }

TDirDOSAttrs DosFlagsToAttrs(std::uint32_t /*Flags*/) { return {}; }

TDirDOSAttrs StrToDosAttrs(std::string_view Text)
{
  // Stays empty for an empty text, which is therefore valid input.
  TDirDOSAttrs result;
  // Each character by itself: a byte of a longer UTF-8 sequence is no
  // letter, and the message shows the whole character.
  const char* p = Text.data();
  const char* end = p + Text.size();
  while (p < end) {
    // The position of the letter is the attribute's ordinal: "h" becomes "H", found at 1.
    // Reordering the letters would silently change the attributes a text stands for.
    const std::size_t at = DirDOSAttrLetters.find(VtAsciiUpper(*p));
    if (at != std::string_view::npos) {
      result.Include(static_cast<TDirDOSAttr>(at));
      ++p;
      continue;
    }
    // The lower bound of 1 keeps the quoted part of the message from being empty, whatever length
    // the sequence is given.
    const int length = std::max(VtUtf8SequenceLength(p, end), 1);
    // Letters already collected are lost with the exception; a caller gets the whole set or none.
    throw EConvertError(Format(VtLoadResString(SDirAttrInvalid), {VtUtf8Escaped(std::string_view(p, static_cast<std::size_t>(length)))}));
  }
  return result;
}

// ---------------------------------------------------------------------------
// TDirSessionState

constinit const TVtPersistentClassRec TDirSessionState::ClassRec = VtClassRec<TDirSessionState>("TDirSessionState", [] {
  using S = TDirSessionState;
  // The column travels as the property's index into shared accessors, so one pair serves all
  // columns: "ColSizeVisible" with colSize reads FColVisible[6].
  constexpr auto visible = [](std::string_view Name, TDirCol Col, bool Default) {
    return VtProp<&S::ColVisibleProp, &S::SetColVisibleProp>(Name, Col).Default(Default);
  };
  constexpr auto width = [](std::string_view Name, TDirCol Col) {
    return VtProp<&S::ColWidthProp, &S::SetColWidthProp>(Name, Col).Default(0);
  };
  // There is no "ColPathVisible" key, because that column's visibility follows from DirHandling;
  // only its width is stored. colName, colMergeStatus and colMergeAction have no keys at all.
  return VtProps(visible("ColAttributesVisible", colAttributes, false), width("ColAttributesWidth", colAttributes),
                 visible("ColCRCVisible", colCRC, false), width("ColCRCWidth", colCRC),
                 visible("ColExtVisible", colExt, false), width("ColExtWidth", colExt),
                 visible("ColModifiedVisible", colModified, true), width("ColModifiedWidth", colModified),
                 width("ColPathWidth", colPath),
                 visible("ColSizeVisible", colSize, true), width("ColSizeWidth", colSize),
                 visible("ColUnixGroupVisible", colUnixGroup, false), width("ColUnixGroupWidth", colUnixGroup),
                 visible("ColUnixOwnerVisible", colUnixOwner, false), width("ColUnixOwnerWidth", colUnixOwner),
                 visible("ColVcsStatusVisible", colVcsStatus, false), width("ColVcsStatusWidth", colVcsStatus),
                 visible("ColVcsVersionVisible", colVcsVersion, false), width("ColVcsVersionWidth", colVcsVersion),
                 visible("ColVersionVisible", colVersion, false), width("ColVersionWidth", colVersion),
                 VtProp<&S::DirHandling, &S::SetDirHandling>("DirHandling", DirHandlingInfo).Default(dirCompareStructure),
                 VtProp<&S::DisplayFilter, &S::SetDisplayFilter>("DisplayFilter", DirShowConditionInfo)
                     .Default(TDirShowConditions{}),
                 VtBoolsProp("ShowCenter", S::ipShowCenter).NotStored(),
                 VtProp<&S::SortCol, &S::SetSortCol>("SortCol", DirSortColInfo).Default(TDirSortCol::colName),
                 VtBoolsProp("SortDown", S::ipSortDown).Default(false),
                 VtProp<&S::SortSide, &S::SetSortSide>("SortSide", DirSideInfo).Default(dsLeft),
                 VtBoolsProp("SuppressFilters", S::ipSuppressFilters).NotStored());
});

TDirSessionState::TDirSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Booleans 0 to 6: the inherited ones at 1 and 3, ours at 4 to 6.
  SetArrayLengths(ipSuppressFilters + 1, 0, 0, 0);
  // These two flags must agree with the keys whose default is true in the class record, so that a
  // new state equals its declared defaults.
  FColVisible[colModified] = true;
  FColVisible[colSize] = true;
}

bool TDirSessionState::GetColVisible(TDirCol Col) const
{
  // The stored flag of colPath plays no part in the answer.
  if (Col == colPath) return FDirHandling == dirFlatten;
  return FColVisible[Col];
}

void TDirSessionState::SetColVisible(TDirCol Col, bool Value) { DirSetProp(*this, ipCols, FColVisible[Col], Value); }

void TDirSessionState::SetColWidth(TDirCol Col, std::int32_t Value)
{
  // A width of -5 is stored as 0, the view's default. Visibility and width share ipCols, so the
  // notice does not say which column changed.
  DirSetProp(*this, ipCols, FColWidths[Col], std::max(Value, 0));
}

void TDirSessionState::NotifySame(std::int32_t Index)
{
  // Sends only the notice that follows a change (false), as nothing is about to change. Without an
  // owner, or with one that is no TVtPersistentParent, the cast gives null and nobody is told.
  if (auto* owner = dynamic_cast<TVtPersistentParent*>(Owner())) owner->ChildPropChanging(this, Index, false);
}

void TDirSessionState::SetDirHandling(TDirHandling Value)
{
  // DirSetProp answers false when the value was already current; NotifySame then supplies the
  // notice.
  if (!DirSetProp(*this, ipDirHandling, FDirHandling, Value)) NotifySame(ipDirHandling);
}

void TDirSessionState::SetDisplayFilter(TDirShowConditions Value)
{
  // Subclasses mask the value before it arrives here, so equality is judged on the masked set:
  // 1023 given to a compare state holding 717 counts as the same value.
  if (!DirSetProp(*this, ipDisplayFilter, FDisplayFilter, Value)) NotifySame(ipDisplayFilter);
}

// Unlike the two setters above, an equal value gets no extra notice here or in SetSortSide.
void TDirSessionState::SetSortCol(TDirSortCol Value) { DirSetProp(*this, ipSortCol, FSortCol, Value); }

void TDirSessionState::SetSortSide(TDirSide Value) { DirSetProp(*this, ipSortSide, FSortSide, Value); }

bool TDirSessionState::PropModified(std::int32_t Index) const
{
  if (Index == ipSuppressFilters) return false;
  return TVtPersistentOf::PropModified(Index);
}

void TDirSessionState::PropsRead(TVtSettingsFiler& Filer)
{
  TVtPersistentOf::PropsRead(Filer);
  // Must follow the inherited reading, so that the flag ends false whatever it held before.
  SetSuppressFilters(false);
}

void TDirSessionState::Swap()
{
  TVtPersistentOf::Swap();
  // A sync state keeps its conditions, yet its sort side is still exchanged below.
  if (!IsSync()) {
    using enum TDirShowCondition;
    // Works on a copy, since both tests in the loop need the conditions as they were before the
    // exchange.
    TDirShowConditions filter = FDisplayFilter;
    for (const auto& [a, b] : {std::pair{showLeftAdded, showRightAdded}, std::pair{showLeftDeleted, showRightDeleted},
                               std::pair{showLeftChanged, showRightChanged}}) {
      // Clears the pair, then sets each half from the other's old value: {showLeftAdded,
      // showRightChanged} (132) becomes {showRightAdded, showLeftChanged} (72). A pair with both
      // or neither set stays as it is.
      filter.Exclude(a).Exclude(b);
      if (FDisplayFilter.Contains(a)) filter.Include(b);
      if (FDisplayFilter.Contains(b)) filter.Include(a);
    }
    // Stored directly, without the masking setter. The compare set holds both halves of a pair or
    // neither, so an exchange cannot bring in a condition it excludes.
    FDisplayFilter = filter;
  }
  // A sort side of center or output stays.
  if (FSortSide == dsLeft) FSortSide = dsRight;
  else if (FSortSide == dsRight) FSortSide = dsLeft;
}

// ---------------------------------------------------------------------------
// TDirCompareSessionState, TDirMergeSessionState

constinit const TVtPersistentClassRec TDirCompareSessionState::ClassRec =
    VtClassRec<TDirCompareSessionState>("TDirCompareSessionState", [] {
      // Declares the key again to give it this kind's default. The setter is named through the
      // base but is virtual, so a call reaches the masking override.
      return VtProps(VtProp<&TDirSessionState::DisplayFilter, &TDirSessionState::SetDisplayFilter>("DisplayFilter",
                                                                                                  DirShowConditionInfo)
                         .Default(DirCompareShowConditions));
    });

TDirCompareSessionState::TDirCompareSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The base constructor leaves the filter empty, which would show no rows and differ from the
  // declared default.
  SetDisplayFilterEx(DirCompareShowConditions);
}

void TDirCompareSessionState::SetDisplayFilter(TDirShowConditions Value)
{
  // Intersects the sets: {showSame, showMergeable} keeps only showSame.
  TVtPersistentOf::SetDisplayFilter(Value * DirCompareShowConditions);
}

constinit const TVtPersistentClassRec TDirMergeSessionState::ClassRec =
    VtClassRec<TDirMergeSessionState>("TDirMergeSessionState", [] {
      // ShowCenter, not stored by the base record, gets a stored key here.
      return VtProps(VtProp<&TDirSessionState::DisplayFilter, &TDirSessionState::SetDisplayFilter>("DisplayFilter",
                                                                                                  DirShowConditionInfo)
                         .Default(DirMergeShowConditions),
                     VtBoolsProp("SameModIgnored", TSessionState::ipSameModIgnored).Default(false),
                     VtBoolsProp("ShowCenter", TDirSessionState::ipShowCenter).Default(true));
    });

TDirMergeSessionState::TDirMergeSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetDisplayFilterEx(DirMergeShowConditions);
  // The base constructor has already sized the boolean array to seven, so index 4 exists; the
  // value matches the record's default.
  SetBoolsEx(ipShowCenter, true);
}

void TDirMergeSessionState::SetDisplayFilter(TDirShowConditions Value)
{
  TVtPersistentOf::SetDisplayFilter(Value * DirMergeShowConditions);
}
