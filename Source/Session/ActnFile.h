// The commands of every file view: reload, compare using, open and save
// files, difference navigation, display filters, fonts and layout.
//
// Validation keeps what the module's session class (always set for a file
// module) can use and adds the Compare Files Using and Open With commands of
// the registered kinds.
#pragma once

#include "ActnSession.h"

// Font entries of the file colours that the display-font commands act on.
inline constexpr int DvDisplayFontEditor = 101;
inline constexpr int DvDisplayFontHex = 102;
inline constexpr int DvDisplayFontListing = 104;

// The image of a display-filter toggle drawn in the user's file colours,
// and of Ignore Same Changes.
inline constexpr TImageIndex DvImageTogSame = 342;
inline constexpr TImageIndex DvImageTogLeftOrphan = 343;
inline constexpr TImageIndex DvImageTogRightOrphan = 344;
inline constexpr TImageIndex DvImageTogDiff = 345;
inline constexpr TImageIndex DvImageSameModIgnored = 360;

class TFileActions : public TSessionActions {
public:
  TFileActions();

  int DisplayFontProp() const override;
  // The file-format and display-font drop-downs are menus the view fills,
  // shown by their own commands.
  bool DropdownBtnIsRadio(std::string_view Name) const override;

protected:
  void ValidateList() override;
};

// The kinds of the Compare Files Using commands in menu order.
std::span<const TDvSessionKindNew> DvCompareUsingKinds();
