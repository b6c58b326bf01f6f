// The slot numbers and property indexes of the folder colours (class
// TDirColors of the colours file, DirColors.h): the folder colours store
// them, and the settings window's Folder Views tab, which reaches the
// folder colours only through the colours file's class list, edits by them.
//
// Property indexes: 0 to 4 the flags, 5 + slot the light colours,
// 5 + DirColorCount + slot the dark ones, then the font.
#pragma once

#include <cstdint>

// The colour slots; the first DirUserColorCount are stored and edited.
enum TDirColorIndex : std::uint8_t {
  diBG, diConflictBG, diConflictFG, diDiffBG, diDiffFG, diDisjointFG, diFG, diFilteredBG, diFilteredFG,
  diFolderInfoFG, diLeftBG, diLeftFG, diLog, diMergeableBG, diMergeableFG, diNewerBG, diNewerFG, diOlderBG,
  diOlderFG, diOrphanBG, diOrphanFG, diRightBG, diRightFG, diSameBG, diSameFG, diSelBG, diSelFG,
  diSelUnfocusedBG, diStripeBG, diUnknownBG, diUnknown, diUnknownFG,
  // Derived: the colours of status spots, status images and legend entries.
  diConflict, diDiff, diFiltered, diLeft, diMergeable, diNewer, diOlder, diOrphan, diRight, diSame,
};
inline constexpr int DirColorCount = diSame + 1;
inline constexpr int DirUserColorCount = diUnknownFG + 1;
// No slot.
inline constexpr std::int8_t DirNoSlot = -1;

// The property indexes of the folder colours.
enum : std::int32_t {
  dipCenterGradient,
  dipColoredFolders,
  dipLogSystem,
  dipSelSystem,
  dipUseStripes,
  dipLightColors,
  dipDarkColors = dipLightColors + DirColorCount,
  dipFont = dipDarkColors + DirColorCount,
};

// The property index of a slot's colour in palette Dark.
constexpr std::int32_t DirColorPropIndex(int Slot, bool Dark) { return (Dark ? dipDarkColors : dipLightColors) + Slot; }

// The slots a settings page shows and writes: the stored ones but the two
// kept only for reading old files (diDisjointFG, diUnknown).
constexpr bool DirColorEditable(int Slot)
{
  return Slot >= 0 && Slot < DirUserColorCount && Slot != diDisjointFG && Slot != diUnknown;
}
