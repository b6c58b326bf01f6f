// The colours file (DVColors): the theme choice and the colours and fonts of
// the file comparison views, each colour kept in a light and a dark palette.
//
// TFileColors turns what a piece of text is (TFileColorConditions) into the
// colours and font style to draw it with, and keeps the derived slots (those
// after fiWhitespaceFG) in step with the user's colours. It also notes, per
// palette, which groups of state images need recolouring, and has them
// redrawn: when an image set is made (TColorsManager::ImageManagerLoaded, the
// whole set) and on PropsChanged (the marked groups of the sets made, before
// the marks are cleared). The drawing belongs to the GUI's images module,
// which installs it as TColorsImageHooks at its start-up; without the hooks
// nothing is drawn.
#pragma once

#include "DvDrawSeg.h"
#include "DvFileMods.h"
#include "DvPrefs.h"
#include "LclTypes.h"
#include "VtGraphics.h"
#include "VtPersistentList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TColorsManager;
class TDvImages;
class TFileElementColorStyleList;

// ---------------------------------------------------------------------------
// Settings classes of the colours file

// The base of every colour settings class.
class TColors : public TVtPersistentOf<TColors, TPrefs> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // Paints the dynamic icons of a light or dark image set from palette Dark,
  // only those whose colours changed when OnlyChanged; nothing here.
  virtual void UpdateDynImages(TDvImages& Images, bool Dark, bool OnlyChanged) {}
  // After the notification, UpdateDynImages(OnlyChanged true) on the light
  // and the dark image set, each if made, for its palette.
  void PropsChanged() override;
  // The font definition at property index Index, for code that reaches a
  // colour set through the class list only; nullptr when Index is no font.
  virtual const TVtFontDef* FontDefAt(std::int32_t /*Index*/) const { return nullptr; }
  // Sets the font at Index; nothing when Index is no font.
  virtual void SetFontDefAt(std::int32_t /*Index*/, const TVtFontDef& /*Def*/) {}

protected:
  // ColorsManager.
  TPrefsManager* GlobalManager() const override;
};

enum TDvThemeMode : std::uint8_t { tmSystem, tmLight, tmDark };
inline constexpr std::string_view DvThemeModeNames[] = {"tmSystem", "tmLight", "tmDark"};
inline constexpr TVtEnumTypeInfo DvThemeModeInfo{"TDvThemeMode", DvThemeModeNames};

// The theme choice.
class TDvColors : public TVtPersistentOf<TDvColors, TColors> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  enum : std::int32_t { ipThemeMode };

  TDvThemeMode ThemeMode() const { return FThemeMode; }
  void SetThemeMode(TDvThemeMode Value);

private:
  TDvThemeMode FThemeMode = tmSystem;
};

// The colour slots of file views. Slots up to fiWhitespaceFG are stored and
// edited by the user; the rest are derived from them and never stored.
enum TFileColorIndex : std::uint8_t {
  fiAligned, fiBG, fiCurBG, fiCurFG, fiEdited, fiFG, fiFindBG, fiFindFG, fiGutterBG, fiGutterFG,
  fiHasInsigConflictBG, fiHasInsigDiffBG, fiHasInsigLeftBG, fiHasInsigOrphanBG, fiHasInsigRightBG,
  fiHasSigConflictBG, fiHasSigDiffBG, fiHasSigLeftBG, fiHasSigOrphanBG, fiHasSigRightBG,
  fiIgnored, fiInsigDiffBG, fiInsigDiffFG, fiOutputBG, fiReplacedDiffBG, fiReplacedDiffFG, fiSaved,
  fiSelBG, fiSelFG, fiSelUnfocusedBG, fiSigDiffBG, fiSigDiffFG, fiStripeBG, fiWhitespaceBG, fiWhitespaceFG,
  // Derived.
  fiDiffUnderline, fiInsigConflict, fiInsigDiff, fiInsigLeft, fiInsigOrphan, fiInsigRight, fiNoDiff, fiOutput,
  fiSel, fiSigConflict, fiSigDiff, fiSigLeft, fiSigOrphan, fiSigRight,
};
inline constexpr int FileColorCount = fiSigRight + 1;
inline constexpr int FileUserColorCount = fiWhitespaceFG + 1;

// What the piece of text being drawn is.
enum TFileColorCondition : std::uint8_t {
  fcActive, fcAllowInherit, fcCur, fcFind, fcHasInsigConflict, fcHasInsigLeft, fcHasInsigRight,
  fcHasSigConflict, fcHasSigLeft, fcHasSigRight, fcInsigDiff, fcMerge, fcOutput, fcOverUnder,
  fcReplacedDiff, fcReport, fcSel, fcSigDiff, fcStripe, fcWhitespace,
};
using TFileColorConditions = TVtSet<TFileColorCondition>;

// The groups of state images recoloured from the file colours.
enum TFileImageGroup : std::uint8_t { igGutter, igHeader, igMain };

// The colours and font style of one syntax element in both palettes.
struct TFileColorStyle {
  std::array<TColor, 2> BG{clDefault, clDefault};  // light, dark
  std::array<TColor, 2> FG{clDefault, clDefault};
  TVtFontStyle FontStyle = fssInherit;
  friend bool operator==(const TFileColorStyle&, const TFileColorStyle&) = default;
};

struct TFileElementColorStyleItem {
  std::int32_t Element;
  TFileColorStyle Style;
};

// The stored codes of syntax elements. The syntax element list
// (DvSyntaxElements) installs its lookups when the library is loaded; without
// them no element has a code, so no element style is read or written.
struct TFileElementCodes {
  // The element of a stored code, -1 for none.
  std::int32_t (*CodeToElement)(std::string_view Code) = nullptr;
  std::string (*GetCode)(std::int32_t Element) = nullptr;
};
void DvSetFileElementCodes(const TFileElementCodes& Codes);

// The colour styles of syntax elements that differ from the element's
// default, sorted by element.
class TFileElementColorStyleList : public TVtPersistentOf<TFileElementColorStyleList, TVtPersistentList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  int GetCount() const override { return static_cast<int>(FItems.size()); }
  const TFileElementColorStyleItem& Items(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }

  // The stored style of Element, else its default.
  TFileColorStyle GetItems(std::int32_t Element) const;
  // Keeps an entry only while Style differs from the element's default; one
  // change notice when anything changes.
  void SetItems(std::int32_t Element, const TFileColorStyle& Style);
  static TFileColorStyle GetItemsDefault(std::int32_t Element);
  // One palette's background, text colour and font style of Element.
  TVtColorStyle GetItemsEx(std::int32_t Element, bool Dark) const;
  // GetItemsEx in the palette of reports.
  TVtColorStyle GetReportItems(std::int32_t Element) const;
  bool IsDefault() const { return FItems.empty(); }

  void AssignEx(const TVtPersistentList& Source) override;
  void PropsReadEx(TVtSettingsFiler& Filer) override;
  void PropsWriteEx(TVtSettingsFiler& Filer) const override;
  void PropsDummy() override;

private:
  // Whether Element has an entry; Index is its position or where it belongs.
  bool Find(std::int32_t Element, int& Index) const;
  // SetItems without change notice.
  void Put(std::int32_t Element, const TFileColorStyle& Style);

  std::vector<TFileElementColorStyleItem> FItems;
};

// The colours and fonts of the file comparison views.
class TFileColors : public TVtPersistentOf<TFileColors, TColors> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFileColors(TVtPersistent* AOwner = nullptr);
  ~TFileColors() override;

  // Property indexes: Booleans, then the colours of both palettes, then the
  // font definitions, font styles and element styles.
  enum : std::int32_t {
    ipCurOverUnderOnly,
    ipSelSystem,
    ipUseStripes,
    ipLightColors,
    ipDarkColors = ipLightColors + FileColorCount,
    ipEditorFont = ipDarkColors + FileColorCount,
    ipHexFont,
    ipItemNumFont,
    ipListFont,
    ipInsigDiffFontStyle,
    ipReplacedDiffFontStyle,
    ipSigDiffFontStyle,
    ipElementPSs,
  };

  bool CurOverUnderOnly() const { return Bools(ipCurOverUnderOnly); }
  bool SelSystem() const { return Bools(ipSelSystem); }
  bool UseStripes() const { return Bools(ipUseStripes); }
  TFileElementColorStyleList& ElementPSs() const { return *FElementPSs; }

  // Colours and font style of a piece of text; Element is a syntax element
  // index or -1.
  TColor GetBGColor(TFileColorConditions C, std::int32_t Element) const;
  TColor GetFGColor(TFileColorConditions C, std::int32_t Element) const;
  TVtFontStyle GetFontStyleEx(TFileColorConditions C, std::int32_t FontIndex, std::int32_t Element) const;
  TFontStyles GetFontStyle(TFileColorConditions C, std::int32_t FontIndex, std::int32_t Element) const;
  // The hatch colour of missing lines.
  TColor GetDiagonalColor(TFileColorConditions C, bool Dimmed, std::int32_t Element) const;
  // One draw segment per run, coloured with C plus the run's difference kind
  // and, when its first character is a tab, line break or blank, fcWhitespace
  // (an empty run counts as no white space).
  TUiDrawSegDynArray GetSegs(const TFileSegDynArray& Runs, TFileColorConditions C, std::int32_t FontIndex) const;
  // The colour of a row's mark in the overview bar.
  TColor GetThumbnailColor(TFileColorConditions C) const;

  // A slot in one palette. Setting one of the slots that cannot be "default"
  // to clDefault stores the slot's built-in colour.
  TColor GetColorsEx(TFileColorIndex Slot, bool Dark) const { return Colors(GetPropIndex(Slot, Dark)); }
  void SetColorsEx2(TFileColorIndex Slot, bool Dark, TColor Color);
  // The slot in the palette of views.
  TColor GetViewColors(TFileColorIndex Slot) const;
  static TColor GetColorsExDefault(TFileColorIndex Slot, bool Dark);
  static bool CanBeDefault(TFileColorIndex Slot);
  static std::int32_t GetPropIndex(TFileColorIndex Slot, bool Dark)
  {
    return (Dark ? ipDarkColors : ipLightColors) + static_cast<std::int32_t>(Slot);
  }
  // The slot and palette of a colour property index; false for other indexes.
  static bool GetColorIndex(std::int32_t PropIndex, TFileColorIndex& Slot, bool& Dark);
  // True only for the indexes of the palette views use.
  static bool GetViewColorIndex(std::int32_t PropIndex, TFileColorIndex& Slot);
  // The stored key: "BGColor", "DarkBGColor".
  static std::string ColorKey(TFileColorIndex Slot, bool Dark);

  // Font definitions (ipEditorFont .. ipListFont) and font styles
  // (ipInsigDiffFontStyle .. ipSigDiffFontStyle) by property index.
  const TVtFontDef& GetFontDefs(std::int32_t Index) const;
  void SetFontDefs(std::int32_t Index, const TVtFontDef& Def);
  static TVtFontDef GetFontDefsDefault(std::int32_t Index);
  TVtFontStyle GetFontStyles(std::int32_t Index) const;
  void SetFontStyles(std::int32_t Index, TVtFontStyle Style);
  static TVtFontStyle GetFontStylesDefault(std::int32_t Index);

  // Whether a change since the last PropsChanged touched a colour of the
  // image group in palette Dark.
  bool ImageGroupChanged(TFileImageGroup Group, bool Dark) const { return FImageChanged[Dark][Group]; }

  // Each group, unless OnlyChanged and its mark for Dark is clear, redrawn
  // in Images from palette Dark (TColorsImageHooks::DrawFileImages).
  void UpdateDynImages(TDvImages& Images, bool Dark, bool OnlyChanged) override;
  // The inherited recolouring, then every mark cleared.
  void PropsChanged() override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  // Changes of derived colours do not make the object modified.
  bool PropModified(std::int32_t Index) const override;
  std::int32_t PropIndexOf(const void* Child) const override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  // Recomputes what depends on Slot in palette Dark.
  void UpdateDerived(TFileColorIndex Slot, bool Dark);
  void MarkImages(TFileColorIndex Slot, bool Dark);
  // Stores a different Value in Field inside a change bracket for Index.
  template <class T>
  void SetNotified(std::int32_t Index, T& Field, const T& Value)
  {
    if (Field == Value) return;
    PropChanging(Index, true);
    Field = Value;
    PropChanging(Index, false);
  }

  std::array<TVtFontDef, 4> FFontDefs;
  std::array<TVtFontStyle, 3> FFontStyles{fssInherit, fssItalic, fssInherit};
  std::unique_ptr<TFileElementColorStyleList> FElementPSs;
  bool FImageChanged[2][3] = {};
};

// ---------------------------------------------------------------------------
// The colours file

class TColorsClassList : public TPrefsClassList {};
// The classes of the colours file; made on first use.
TColorsClassList& GetColorsClasses();

class TColorsManager : public TPrefsManager {
public:
  TColorsManager();
  // The image sets' loaded handler (TDvImages::OnLoaded): every colour
  // settings object paints its dynamic icons into the set.
  void ImageManagerLoaded(void* Sender, TDvImages& Images, bool Dark);
};

// Made and loaded by the application before the other managers.
extern std::unique_ptr<TColorsManager> ColorsManager;

// The images module's side of the dynamic images, installed by the GUI at
// its start-up. Either may be nullptr: then nothing is looked up or drawn.
struct TColorsImageHooks {
  // The light or the dark image set if it was made, else nullptr (never
  // makes one).
  TDvImages* (*MadeImageSet)(bool Dark) = nullptr;
  // Redraws the images of Group in Images from palette Dark of Colors, inside
  // one update of the group's target list.
  void (*DrawFileImages)(TDvImages& Images, TFileImageGroup Group, const TFileColors& Colors, bool Dark) = nullptr;
  // The folder colours' status images: redraws group Group (a
  // TDirImageGroup of DirColors.h) from palette Dark of Colors (the folder
  // colours), inside one update of the group's target list.
  void (*DrawDirImages)(TDvImages& Images, std::uint8_t Group, const TColors& Colors, bool Dark) = nullptr;
};
// Installs Hooks; {} removes them. Main thread.
void ColorsSetImageHooks(const TColorsImageHooks& Hooks);
const TColorsImageHooks& ColorsImageHooks();

TFileColors& GetFileColors();
TDvColors& GetDvColors();

// Adds the row-kind condition of a row with modifications Mods, drawn for
// Side, to Conditions (at most one condition).
void FileColorConditionsUpdate(TFileColorConditions& Conditions, TFileMods Mods, TFileInSide Side, bool Merge);

// Fallback when Color is "default"; otherwise Color made to stand out as a
// mark: boosted in the dark palette, limited in saturation and lightness in
// the light one.
TColor DerivedColor(TColor Color, bool Dark, TColor Fallback);
