// Image lists with names, and the image controls.
//
// TUiImageList holds every image at 96 and 192 pixels per inch (image widths
// Width and 2 x Width), fills itself from image resources (UiImages.h) and
// keeps one name per image so that designs refer to images by name. An
// alias list shares another list's images and names and detaches when that
// list is freed.
//
// TUiImage shows one image of an image list (with an overlay) or else its
// picture, optionally over a transparency checkerboard; TUiDlgIcon shows the
// standard icon of a message or question dialog.
#pragma once

#include "LclExtCtrls.h"
#include "LclImageList.h"
#include "LclTypes.h"
#include "VtStringLists.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

class TBitmap;

class TUiImageList : public TImageList {
public:
  explicit TUiImageList(TComponent* AOwner);
  // A list of the resource AResName: with AWidth 0 one image of the
  // picture's own size, else the picture is a strip of images AWidth wide
  // (at 192 pixels per inch its slices are twice as wide).
  TUiImageList(TComponent* AOwner, std::string_view AResName, int AWidth);
  // The same made with new: owned by AOwner, or by the caller without one.
  static TUiImageList* CreateFromResource(TComponent* AOwner, std::string_view AResName, int AWidth);
  // Detaches from its alias target.
  ~TUiImageList() override;

  // The resolutions every list holds; entry 0 is the base one.
  static constexpr std::array<int, 2> FResourceDPIs{96, 192};

  // Appends the picture AResName at both resolutions (the first image sets
  // the list's size) and answers its index.
  int AddFromResource(std::string_view AResName);
  // ACount fully transparent images.
  void AddBlanks(int ACount);
  // The list becomes the images of ABitmap (a strip is sliced), AMaskColor
  // left out.
  void AssignBitmap(TBitmap* ABitmap, TColor AMaskColor);
  // ABitmap becomes one strip of every image on ABackColor.
  void AssignToBitmap(TBitmap& ABitmap, TColor ABackColor);
  // ABitmap becomes a pf32bit copy of image AIndex at resolution
  // AResolutionIndex (of FResourceDPIs); past the end an empty bitmap of that
  // resolution's size. An alias answers from its target.
  void GetItems(int AResolutionIndex, int AIndex, TBitmap& ABitmap);
  // Replaces image AIndex at every resolution.
  void SetItems(int AResolutionIndex, int AIndex, TBitmap* ABitmap);

  // The names of the alias target (following chains) or its own.
  TStringList& ImageNames();
  void SetImageNames(const TStrings& Value);
  // The position of AName in ImageNames, -1 when absent.
  int GetImageIndexFromName(std::string_view AName);
  // True when the image after AIndex is its template variant (its name is
  // the name at AIndex followed by "Template").
  bool GetHasTemplate(int AIndex);

  // Overlay AOverlay (0 to 3) draws image AImageIndex; an alias answers its
  // target's overlays. OverlayImage is -1 for an overlay not registered.
  void Overlay(int AImageIndex, int AOverlay);
  int OverlayImage(int AOverlay) const;

  TUiImageList* AliasTarget() const { return FAliasTarget; }
  void SetAliasTarget(TUiImageList* ATarget);

  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TStringList FImageNames;
  std::array<int, 4> FOverlays{-1, -1, -1, -1};
  TUiImageList* FAliasTarget = nullptr;
  std::unique_ptr<TChangeLink> FAliasLink;

  void AliasChange(void* Sender);
};

// OnPaint runs at the start of every paint.
class TUiImage : public TImage {
public:
  explicit TUiImage(TComponent* AOwner);
  ~TUiImage() override;

  bool Checkerboard() const { return FCheckerboard; }
  void SetCheckerboard(bool Value);
  // Paints the checkerboard over the canvas' clip rectangle (for an OnPaint
  // handler that draws a transparent picture itself).
  void PaintCheckerboard();
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int OverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int Value);
  // Set while a view replaces the picture: the picture change is not handled.
  bool IgnorePictureChange = false;
  // True when the picture is written to a design (no image list set).
  bool StorePicture() const { return FImages == nullptr; }
  // True when the control paints every one of its pixels (csOpaque).
  bool Opaque() const { return FOpaque; }

  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  // Unless IgnorePictureChange: the base's handling, then the opacity.
  void PictureChanged(void* Sender) override;

private:
  bool FCheckerboard = false;
  bool FOpaque = false;
  TImageIndex FImageIndex = -1;
  int FOverlayIndex = -1;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;

  void ImageListChange(void* Sender);
  void UpdateControlStyle();
};

enum TUiDlgIconType { diNone, diApplication, diConfirmation, diError, diInformation, diWarning };

class TUiDlgIcon : public TImage {
public:
  explicit TUiDlgIcon(TComponent* AOwner);

  // The picture names of the icon types (empty for none and the application).
  static constexpr std::array<std::string_view, 6> IconIds{
      "", "", "dialog_confirmation_200", "dialog_error_200", "dialog_information_200", "dialog_warning_200"};

  TUiDlgIconType IconType() const { return FIconType; }
  void SetIconType(TUiDlgIconType Value);

  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;

private:
  TUiDlgIconType FIconType = diNone;

  void UpdateImage();
};
