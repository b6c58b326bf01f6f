// The aligned rows of a media comparison: the tag map tree and one query
// the view asks before showing a row as a picture.
#pragma once

#include "DvTagMap.h"

class TMediaMapTree : public TTagMapTree {
public:
  using TTagMapTree::TTagMapTree;

  // Whether the row's tag node (the left one, else the right) is a Picture
  // value under the metadata key.
  bool GetIsPicture(PVtNode Node) const;
};
