// Plain data of the file comparison model that settings and views share: the
// kinds of modification a row can carry, the sides of a comparison and the
// difference kind of a run of text.
//
// Types that several comparison kinds share before their own unit exists
// (TFileMod, TFileDiff, TFileSeg, ...) live in small headers of dv like this
// one, which the session units take over; what a store needs from a later
// subsystem (syntax element codes) comes through a hook that subsystem
// installs (DvSetFileElementCodes, DvColors.h).
#pragma once

#include "VtClasses.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Row modification kinds; a row's kinds are a TFileMods set (bit n for the
// n-th kind).
enum TFileMod : std::uint8_t {
  modNo, modSigLeft, modSigRight, modSigDiff, modUnknown, modInsigLeft, modInsigRight, modInsigDiff,
  modInsigSame, modSigLeftInsigRight, modSigRightInsigLeft, modSigSame, modSigSimilar,
};
using TFileMods = TVtSet<TFileMod>;

// The four sides of a file comparison, numbered like TVtSide: left, right,
// center and output.
enum TFileSide : std::uint8_t { fsLeft, fsRight, fsCenter, fsOutput };
// The side of a comparison a row is drawn for: an input side (fsLeft to
// fsCenter).
using TFileInSide = TFileSide;

// Per-side values in side order: left, right, center, output.
using TFileStringArray = std::array<std::string, 4>;

// The difference kind of a run of text.
enum TFileDiff : std::uint8_t { diffUnknown, diffNo, diffInsig, diffReplaced, diffSig };

// A run of a line's text (UTF-8) with one difference kind.
struct TFileSeg {
  std::string Text;
  TFileDiff Diff = diffNo;
};
using TFileSegDynArray = std::vector<TFileSeg>;
