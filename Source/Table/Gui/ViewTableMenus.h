// The table view's own menus and its manual realignment (the handlers live
// in ViewTableMenus.cpp as members of TTableView): the column header menu
// (column kinds, handling, re-pairing, the column alignment kind, sizes,
// hiding and unhiding), the details pane menu, the sheet-tab menu (sheet
// re-pairing and alignment kind, sorting rows before alignment, the sheet
// choice) and "Align With", marking a range of rows on one side and then on
// the other, realigned by a job so that the two ranges face each other.
//
// Dynamic items are grouped by name ("Col", "ColAlignWith", "ColUnhide",
// "Details", "Sheet", "SheetAlignWith", "SheetActivate", "AlignWith") and
// rebuilt each time their menu opens; an item's tag is its target (a map
// column, a sheet, a kind). Every change goes into the session's rules or
// state and ends with the session processing its changes; the view never
// changes the map itself. Names become captions with "&" doubled, so that
// they show as written, and hints hold them after the hint separator.
#pragma once

#include "TableRules.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr TVtResourceString STableRealigning{"viewtablemenus.srealigning", "Manually Realigning"};
inline constexpr TVtResourceString STableRealigningDesc{"viewtablemenus.srealigningdesc", "Calculating new alignment"};
inline constexpr TVtResourceString STableRowMarked{"viewtablemenus.srowmarked", "Row %d is marked"};
inline constexpr TVtResourceString STableGapMarked{"viewtablemenus.sgapmarked", "Gap is marked"};
inline constexpr TVtResourceString STableSelectRows{"viewtablemenus.sselectrows", "Select row(s) to align"};

// The info-bar images of a marked side and of a side still to mark.
inline constexpr int TableAlignMarkedImage = 91;
inline constexpr int TableAlignMissingImage = 201;

// A name as a menu caption: every "&" doubled.
std::string TableMenuCaption(const std::string& Name);
// A long hint that may hold a name: after the separator, so that a "|" in
// the name stays part of it.
std::string TableMenuHint(const std::string& Long);
// Map columns as letter names joined by ",", runs of consecutive columns as
// first and last joined by ":" (0, 1, 2, 4: "A:C,E").
std::string TableColRunsName(std::vector<std::int32_t> Cols);

// Re-pairs entry Sel of a pairing list (per position the content index of
// each side, -1 for none) on Side with entry Picked: Sel takes Picked's
// opposite index, Picked loses it; Picked left with no index on Side either
// is removed when Sel had no opposite index, else takes that one; Picked
// keeping its index on Side puts Sel's old opposite index in an entry of its
// own at the end. Out-of-range or equal entries change nothing.
void TableAlignWith(TTableAlignList& List, TFile2Side Side, std::int32_t Sel, std::int32_t Picked);
