// Plain data of the file comparison model that settings and views share: the
// kinds of modification a row can carry and the sides of a comparison.
#pragma once

#include "VtClasses.h"

#include <cstdint>

// Row modification kinds; a row's kinds are a TFileMods set (bit n for the
// n-th kind).
enum TFileMod : std::uint8_t {
  modNo, modSigLeft, modSigRight, modSigDiff, modUnknown, modInsigLeft, modInsigRight, modInsigDiff,
  modInsigSame, modSigLeftInsigRight, modSigRightInsigLeft, modSigSame, modSigSimilar,
};
using TFileMods = TVtSet<TFileMod>;

// The side of a comparison a row is drawn for.
enum TFileInSide : std::uint8_t { fsLeft, fsRight, fsCenter };
