// The program's image sets, the dynamic icons recoloured from the user's
// colours, the system folder and archive icons and the watermark.
//
// TDvImages is a data module of twelve image lists (DvImageNames.h), built in
// code from the picture table at the design size and twice that size. There
// are three kinds of set: light and dark ones (DvGetImageManager, one each,
// owned by the application) and the alias set the user interface binds to
// (ImageManager), whose lists only follow another set's lists; a theme change
// re-points the alias, so bound controls redraw without being touched.
//
//   TDvImages* light = DvGetImageManager(false);
//   ImageManager = TDvImages::CreateAlias(Application, light);
//   Image->SetImages(ImageManager->MainImages);   // follows every switch
//   ImageManager->SetAliasTarget(DvGetImageManager(true));
//
// A picture the installed theme lacks becomes our fallback picture with one
// log line; the slot stays, so every index keeps its name.
//
// Dynamic icons: model pictures paint their marker areas in a pure red hue;
// DvReplaceBitmap gives such pixels a colour's hue, never more saturation,
// and shifts their lightness by the colour's lightness less 85 (within -20
// and MaxD). The composers draw models in order into a list's blank slots,
// at every resolution. Pixel work is on QImage Format_ARGB32 (alpha kept).
//
// Main thread only.
#pragma once

#include "DvImageNames.h"
#include "LclClasses.h"
#include "VtClasses.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TCanvas;

class TBitmap;
class TPicture;
class TUiImageList;

class TDvImages;
// Called after a light or dark set is built: the set and its dark flag.
using TDvImagesLoadedEvent = TVtMethodEvent<TDvImages&, bool>;

class TDvImages final : public TDataModule {
public:
  // The light or the dark set as UiDarkViews says.
  explicit TDvImages(TComponent* AOwner);
  // The given set: every list filled, blank slots added, overlays 0-2 of
  // MainImages registered, then OnLoaded.
  TDvImages(TComponent* AOwner, bool ADark);
  // An alias set (empty lists of the same sizes) following ATarget.
  static TDvImages* CreateAlias(TComponent* AOwner, TDvImages* ATarget);
  ~TDvImages() override;
  TDvImages(const TDvImages&) = delete;
  TDvImages& operator=(const TDvImages&) = delete;

  // Owned by the module, named as the fields.
  TUiImageList* ContentImages = nullptr;
  TUiImageList* ContentModels = nullptr;
  TUiImageList* GutterImages = nullptr;
  TUiImageList* GutterModels = nullptr;
  TUiImageList* HeaderImages = nullptr;
  TUiImageList* HeaderModels = nullptr;
  TUiImageList* HomeImages = nullptr;
  TUiImageList* HomeMediumImages = nullptr;
  TUiImageList* MainImages = nullptr;
  TUiImageList* MainModels = nullptr;
  TUiImageList* NavImages = nullptr;
  TUiImageList* PrefsImages = nullptr;

  TUiImageList* Lists(TDvImageList AList) const { return FLists[AList]; }
  bool IsAlias() const { return FAlias; }
  bool Dark() const { return FDark; }
  TDvImages* AliasTarget() const { return FAliasTarget; }
  // Re-points every list to the target's list of the same name (nullptr:
  // detaches); nothing when unchanged.
  void SetAliasTarget(TDvImages* ATarget);
  static int GetPixelsPerInch() { return 96; }
  // The watermark picture, rendered on first use and kept.
  static TPicture& GetTreadMark();
  // A panel under the watermark, Width by Height on Canvas: the tint TintArgb
  // (0xAARRGGBB, nothing when its alpha is 0) over all of it, a 12-pixel shade
  // from ShadeArgb to clear along the top, then the watermark at the left
  // scaled to the height, twice when Twice.
  static void PaintTreadMarkPanel(TCanvas& Canvas, int Width, int Height, std::uint32_t TintArgb,
                                  std::uint32_t ShadeArgb, bool Twice);
  // The program's logo, rendered on first use and kept.
  static TPicture& GetLogo();

  static TDvImagesLoadedEvent OnLoaded;

  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  struct TAliasTag {};
  TDvImages(TComponent* AOwner, TAliasTag);
  void MakeLists();
  void Load();

  std::array<TUiImageList*, DvImageListCount> FLists{};
  TDvImages* FAliasTarget = nullptr;
  bool FAlias = false;
  bool FDark = false;
};

// The alias set the user interface binds to; made at start-up.
extern TDvImages* ImageManager;
// The light or dark set, made on first use (owned by the application).
TDvImages* DvGetImageManager(bool ADark);
// The light or dark set if it was made, else nullptr.
TDvImages* DvFindImageManager(bool ADark);
// ImageManager (the component is not looked at).
TDvImages* DvGetOwnerImageManager(TComponent* AComponent);

// ---------------------------------------------------------------------------
// Pictures

// The folder icon themes are searched in ("/usr/share/icons"); tests point it
// at a folder of their own. The theme names inside are fixed.
void DvSetIconThemeFolder(const std::string& AFolder);
// The file of Breeze icon AName for pictures ASize pixels across (the theme's
// smallest size folder that fits, else its largest), in "breeze-dark" when
// ADark; empty when the theme has none.
std::string DvThemeIconFile(std::string_view AName, int ASize, bool ADark);
// Where a missing picture is reported (one line each); the default writes
// to stderr.
using TDvImagesLogProc = void (*)(const std::string& ALine);
void DvSetImagesLog(TDvImagesLogProc AProc);

// ---------------------------------------------------------------------------
// System icons

// Indexes in the system-icon list, -1 until DvShellImages built one.
extern int DirIconImageIndex;
extern int ArchiveIconImageIndex;
// A new list (16 and 32 pixels, owned by AOwner, else by the caller) of the
// theme's "folder" and "package-x-generic" icons.
TUiImageList* DvShellImages(TComponent* AOwner);
// DirIconImageIndex for a folder (attribute bit 16), else
// ArchiveIconImageIndex when the file name matches the archive masks, else -1.
std::int32_t DvShellImageIndex(std::string_view APath, std::uint32_t AAttributes, bool AIgnored = false);

// ---------------------------------------------------------------------------
// Recolouring and composing

inline constexpr std::array<int, 2> DvImagesMaxD{70, 110};  // light, dark

// The colour rule: hue of New, the smaller saturation, lightness shifted by
// New's lightness less 85, limited to -20 and MaxD[ADark].
void DvReplaceHSL(THSL& AHSL, const THSL& ANew, bool ADark);
// Recolours the marker pixels (hue within 4 of 0, saturation above 0, not
// grey, not the transparent colour) of ABitmap to AColor; a result equal to
// the transparent colour gets its red moved by one. The alpha is kept.
void DvReplaceBitmap(TBitmap& ABitmap, TColor AColor, bool ADark);

enum TDvReplace2x1SpotsOption : std::uint8_t { rsoDeleteLeft, rsoDeleteRight };
using TDvReplace2x1SpotsOptions = TVtSet<TDvReplace2x1SpotsOption>;

// Gives AModels every resolution AImages has.
void DvImageListSyncResolutions(TUiImageList& AImages, TUiImageList& AModels);
// Draws model AModelIndex, recoloured to AColor, over ATarget at 0, 0;
// nothing for clNone.
void DvDrawModel(TUiImageList& AModels, int AResolutionIndex, TBitmap& ATarget, int AModelIndex, TColor AColor,
                 bool ADark);
void DvDrawFolder(TUiImageList& AModels, int AResolutionIndex, TBitmap& ATarget, TColor AColor1, TColor AColor2,
                  bool AOpen, bool AGhost, bool ADark);
// A recoloured copy of model AModelIndex at AIndex; nothing for clNone.
void DvReplaceModel(TUiImageList& AImages, TUiImageList& AModels, int AIndex, int AModelIndex, TColor AColor,
                    bool ADark);
void DvReplace2x1Spots(TUiImageList& AImages, TUiImageList& AModels, int AIndex, TColor ALeft, TColor ARight,
                       TDvReplace2x1SpotsOptions AOptions, bool ADark);
// Colours: left, left bottom, left top, right, right bottom, right top.
void DvReplace2x3Spots(TUiImageList& AImages, TUiImageList& AModels, int AIndex, const std::array<TColor, 6>& AColors,
                       bool ADark);
// ContentImages slot imgContentMergeable from ContentModels.
void DvReplaceContentMergeable(TUiImageList& AImages, TUiImageList& AModels, TColor ALeft, TColor ARight,
                               TColor AOutput, bool ADark);
// MainImages slot imgDirMerge from MainModels.
void DvReplaceDirMerge(TUiImageList& AImages, TUiImageList& AModels, TColor ALeft, TColor ARight, TColor AOutput,
                       bool ADark);
void DvReplaceFolder(TUiImageList& AImages, TUiImageList& AModels, int AIndex, TColor AColor1, TColor AColor2,
                     bool ADark, bool AOpen, bool AGhost);
// The closed folder at AIndex, the open one at AIndex + 1.
void DvReplaceFolders(TUiImageList& AImages, TUiImageList& AModels, int AIndex, TColor AColor1, TColor AColor2,
                      bool ADark, bool AGhost);
