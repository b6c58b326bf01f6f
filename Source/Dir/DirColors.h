// The folder colours (class TDirColors of the colours file): a light and a
// dark colour for each of the 42 slots of folder views and folder reports,
// five display flags and the font of the folder views.
//
// GetBGColor and GetFGColor turn what a row cell is (TDirColorConditions) into
// its colours: a condition set holding dcReport takes the palette of reports
// (UiDarkReports), any other the palette of views (UiDarkViews). The ten
// slots after diUnknownFG are derived from a text, a background colour and
// diFG, kept in step on every change and never stored. Changes of derived
// slots mark the status images of their palette (ImageGroupChanged) until
// PropsChanged; which images take which colours is DirImageRecipes, the
// drawing belongs to the GUI's images module (the hook of DvColors.h).
//
// Property indexes: 0 to 4 the flags, 5 + slot the light colours, 47 + slot
// the dark ones, 89 the font.
#pragma once

#include "DirTree.h"
#include "DvColors.h"
#include "DvDirColorSlots.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// What a row cell is.
enum TDirColorCondition : std::uint8_t {
  dcConflict, dcFiltered, dcFocused, dcFolderInfo, dcLeftAdd, dcLeftMod, dcMerge, dcMergeable, dcOlder,
  dcReport, dcRightAdd, dcRightMod, dcSame, dcSel, dcStripe, dcUnknown,
};
using TDirColorConditions = TVtSet<TDirColorCondition>;

// The groups of status images recoloured from the folder colours.
enum TDirImageGroup : std::uint8_t { digContent, digMain };

// How a status image is drawn from its models (the images module's
// composers): one model in one colour, two spots (plain, or the variants
// marking the left or the right side deleted), six spots, a closed and open
// folder pair in two colours, the folder-merge image, the content images'
// mergeable image.
enum TDirImageRoutine : std::uint8_t {
  dirModel, dirTwoSpots, dirTwoSpotsVariant1, dirTwoSpotsVariant2, dirSixSpots, dirFolderPair, dirFolderMerge,
  dirContentMergeable,
};
// One recoloured image: its group and index, the routine, the model of
// dirModel, the colour slot of each spot (left, left bottom, left top, right,
// right bottom, right top for six spots; first and second for two; the three
// colours of the merge images; DirNoSlot leaves a spot empty), and for folder
// pairs whether the folder is the ghost of a filtered one.
struct TDirImageRecipe {
  TDirImageGroup Group;
  std::int16_t Image;
  TDirImageRoutine Routine;
  std::int8_t Model;
  std::array<std::int8_t, 6> Slots;
  bool Filtered;
};
// Every status image the folder colours recolour, content images first.
std::span<const TDirImageRecipe> DirImageRecipes();

class TDirColors : public TVtPersistentOf<TDirColors, TColors> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirColors(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t {
    ipCenterGradient = dipCenterGradient,
    ipColoredFolders = dipColoredFolders,
    ipLogSystem = dipLogSystem,
    ipSelSystem = dipSelSystem,
    ipUseStripes = dipUseStripes,
    ipLightColors = dipLightColors,
    ipDarkColors = dipDarkColors,
    ipFont = dipFont,
  };

  bool CenterGradient() const { return Bools(ipCenterGradient); }
  bool ColoredFolders() const { return Bools(ipColoredFolders); }
  bool LogSystem() const { return Bools(ipLogSystem); }
  bool SelSystem() const { return Bools(ipSelSystem); }
  bool UseStripes() const { return Bools(ipUseStripes); }
  const TVtFontDef& FontDef() const { return FFontDef; }
  void SetFontDef(const TVtFontDef& Value);
  const TVtFontDef* FontDefAt(std::int32_t Index) const override { return Index == ipFont ? &FFontDef : nullptr; }
  void SetFontDefAt(std::int32_t Index, const TVtFontDef& Def) override
  {
    if (Index == ipFont) SetFontDef(Def);
  }

  TColor GetBGColor(TDirColorConditions C) const;
  TColor GetFGColor(TDirColorConditions C) const;

  TColor GetColorsEx(TDirColorIndex Slot, bool Dark) const { return Colors(GetPropIndex(Slot, Dark)); }
  void SetColorsEx2(TDirColorIndex Slot, bool Dark, TColor Color) { SetColors(GetPropIndex(Slot, Dark), Color); }
  // The slot in the palette of views.
  TColor GetViewColors(TDirColorIndex Slot) const;
  // The built-in colour of a stored slot; clDefault for derived slots.
  static TColor GetColorsExDefault(TDirColorIndex Slot, bool Dark);
  static std::int32_t GetPropIndex(TDirColorIndex Slot, bool Dark) { return DirColorPropIndex(Slot, Dark); }
  // The slot and palette of a colour property index; false for other indexes.
  static bool GetColorIndex(std::int32_t PropIndex, TDirColorIndex& Slot, bool& Dark);
  // True only for the indexes of the palette views use.
  static bool GetViewColorIndex(std::int32_t PropIndex, TDirColorIndex& Slot);
  // The stored key of a stored slot: "BGColor", "DarkBGColor".
  static std::string Ids(TDirColorIndex Slot, bool Dark);
  // Whether the views' "different" and "newer" marks are equal.
  bool GetDiffEqualsNewer() const;
  // What the folder tree's answers take from these colours.
  TDirTreeColorOptions TreeColorOptions() const;

  // Whether a change since the last PropsChanged touched a colour of the
  // image group in palette Dark.
  bool ImageGroupChanged(TDirImageGroup Group, bool Dark) const { return FImageChanged[Dark][Group]; }

  // Setting one of the slots that always have a colour to clDefault stores
  // the slot's built-in colour of its palette.
  void SetColors(std::int32_t Index, TColor Value) override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  // Changes of derived colours do not make the object modified.
  bool PropModified(std::int32_t Index) const override;
  void PropsChanged() override;
  // The base, then the content images and the main images of palette Dark
  // through the images module's hook (TColorsImageHooks::DrawDirImages),
  // each unless OnlyChanged and no change since the last PropsChanged
  // touched its group.
  void UpdateDynImages(TDvImages& Images, bool Dark, bool OnlyChanged) override;
  // The flags, then the light and the dark stored colours, then "FontStr".
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  // Recomputes the derived slots that depend on Slot in palette Dark.
  void UpdateDerived(TDirColorIndex Slot, bool Dark);
  void MarkImages(TDirColorIndex Slot, bool Dark);

  TVtFontDef FFontDef;
  bool FImageChanged[2][2] = {};
};

// The colours file's instance; raises EVtAssertionFailed before the colours
// manager exists.
TDirColors& GetDirColors();
