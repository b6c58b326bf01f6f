// Align With: pairing two rows the comparison did not pair, for good, by an
// alignment override in the session rules.
//
// DirCanAlignWith tells whether two rows can be aligned; DirAlignWithWrite
// writes the override for a left and a right row. Names and the folder path
// are written in the form the rules read them (names that are not UTF-8 in
// their escaped display form), so the override matches the rows it was made
// from, and stale overrides are found on that same form. Menu captions that
// name a file double its "&" (DirMenuCaptionName), so that no access key is
// taken from the name.
#pragma once

#include "DirTree.h"

#include <string>
#include <string_view>

class TDirRules;

// False for equal sides or rows, a row missing on its side, a leaf against a
// folder, or rows of different parent rows.
bool DirCanAlignWith(TDirTree& Tree, TDirSide Side1, TDirSide Side2, PVtNode Node1, PVtNode Node2);
// Removes the overrides for either name in the left row's folder and, when
// the names differ other than in letter case, inserts one pairing them
// first in the list. False when either row lacks its entry.
bool DirAlignWithWrite(TDirRules& Rules, TDirTree& Tree, PVtNode LeftNode, PVtNode RightNode);
// Name as a menu caption shows it: every "&" doubled.
std::string DirMenuCaptionName(std::string_view Name);
