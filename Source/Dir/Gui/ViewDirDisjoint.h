// Compare To and Align With: pairing two rows the comparison did not pair.
// Compare To marks an item and opens a comparison of it with the item picked
// next; Align With marks a row and, once a second row is picked, writes an
// alignment override into the session rules so the two show on one row. The
// marks are members of TDirView (ViewDir.h); while one is set the view is
// disjoint: the Actions menu and the tree's pop-up offer the pending pick
// and its Cancel item, the marked item is painted in the disjoint colour
// and the commands on the selection are off. A mark whose row is freed (a
// refresh, a rebuild, the tree going) is dropped before anything reads it.
//
// DirCanAlignWith tells whether two rows can be aligned; DirAlignWithWrite
// writes the override for a left and a right row. An override matches
// exactly the two names and the one folder it was made from: names in the
// form the rules read them (not UTF-8: the escaped display form), a name
// holding "*" or "?" as a regular expression matching it literally, and the
// folder path as a mask with every character that masks read ("*", "?",
// "[", ";", ".../") in a class of its own. Stale overrides are found on those
// same forms.
#pragma once

#include "DirTree.h"
#include "VtStrProcs.h"

#include <string>
#include <string_view>

class TDirRules;

inline constexpr TVtResourceString SDirCompareToX{"viewdirdisjoint.scomparetox", "Comp&are to %s"};
inline constexpr TVtResourceString SDirCompareToXHint{"viewdirdisjoint.scomparetoxhint",
                                                      "Compares current item to %s in associated view."};
inline constexpr TVtResourceString SDirCompareIn{"viewdirdisjoint.scomparein", "Compare in %s"};
inline constexpr TVtResourceString SDirCompareInHint{"viewdirdisjoint.scompareinhint",
                                                     "Compares current item to %0:s in %1:s view."};
inline constexpr TVtResourceString SDirCompareToCancel{"viewdirdisjoint.scomparetocancel", "Compare to %s"};
inline constexpr TVtResourceString SDirCompareToCancelHint{"viewdirdisjoint.scomparetocancelhint",
                                                           "Cancels setup of disjoint comparison to %s."};
inline constexpr TVtResourceString SDirAlignWithX{"viewdirdisjoint.salignwithx", "&Align With %s"};
inline constexpr TVtResourceString SDirAlignWithXHint{"viewdirdisjoint.salignwithxhint",
                                                      "Manually realigns current item with %s."};
inline constexpr TVtResourceString SDirAlignWithCancel{"viewdirdisjoint.salignwithcancel", "Align With %s"};
inline constexpr TVtResourceString SDirAlignWithCancelHint{"viewdirdisjoint.salignwithcancelhint",
                                                           "Cancels setup of manual realignment with %s."};
inline constexpr TVtResourceString SDirCancelPrefix{"viewdirdisjoint.scancelprefix", "&Cancel "};
inline constexpr TVtResourceString SDirAlign{"viewdirdisjoint.salign", "A&lign"};
inline constexpr TVtResourceString SDirAlignHint{"viewdirdisjoint.salignhint",
                                                 "Align With|Forces selected items to be aligned."};
inline constexpr TVtResourceString SDirAlignWithMenu{"viewdirdisjoint.salignwithmenu", "A&lign With..."};
inline constexpr TVtResourceString SDirAlignWithMenuHint{"viewdirdisjoint.salignwithmenuhint",
                                                         "Align With|Marks item for manual realignment."};

// False for equal sides or rows, a row missing on its side, a leaf against a
// folder, or rows of different parent rows.
bool DirCanAlignWith(TDirTree& Tree, TDirSide Side1, TDirSide Side2, PVtNode Node1, PVtNode Node2);
// Removes the overrides for either name in the left row's folder and, when
// the names differ other than in letter case, inserts one pairing them
// first in the list. False when either row lacks its entry.
bool DirAlignWithWrite(TDirRules& Rules, TDirTree& Tree, PVtNode LeftNode, PVtNode RightNode);
// The path mask that matches the folder path Path ("./a/b/") and no other.
std::string DirAlignWithPathMask(std::string_view Path);
