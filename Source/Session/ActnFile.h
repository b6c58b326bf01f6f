// The commands of every file view: reload, compare using, open and save
// files, difference navigation, display filters, fonts and layout.
//
// Validation keeps what the module's session class (always set for a file
// module) can use and adds the Compare Files Using and Open With commands of
// the registered kinds.
#pragma once

#include "ActnImages.h"
#include "ActnSession.h"

#include <string_view>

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

// Rows the file kinds' modules share, shortcuts and all: Replace, moving
// between edits, and Go To with the hint saying what it positions at.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
inline constexpr TDvActionDef FileReplaceActionDef{
    .Name = "ReplaceAction", .Category = "Search", .Caption = "&Replace...", .ShortHint = "Replace",
    .LongHint = "Replaces search string.", .Image = ActnImg::imgReplace, .ShortCaption = "Replace",
    .Mac = "Alt+Meta+F", .Other = "Ctrl+H", .Flags = dafNoToolbar};
inline constexpr TDvActionDef FileEditNextActionDef{.Name = "EditNextAction", .Category = "Search",
                                                    .Caption = "Next &Edit", .ShortHint = "Next Edit",
                                                    .LongHint = "Positions at next edited text."};
inline constexpr TDvActionDef FileEditPrevActionDef{.Name = "EditPrevAction", .Category = "Search",
                                                    .Caption = "Previous E&dit", .ShortHint = "Previous Edit",
                                                    .LongHint = "Positions at previous edited text."};
constexpr TDvActionDef FileGoToActionDef(std::string_view LongHint)
{
  return {.Name = "GoToAction", .Category = "Search", .Caption = "&Go To...", .ShortHint = "Go To",
          .LongHint = LongHint, .Image = ActnImg::imgGoTo, .ShortCaption = "Go To", .Mac = "Meta+L",
          .Other = "Ctrl+G", .Flags = dafNoToolbar};
}
#pragma GCC diagnostic pop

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
