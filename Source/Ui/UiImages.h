// Images by resource name, resolution and appearance.
//
// A resource name is a base name, a resolution suffix ("" at 96 pixels per
// inch, "_125" at 120, "_150" at 144, "_200" at 192) and "_DARK" for the dark
// appearance ("SCROLL_LEFT_DARK_200" and "SCROLL_LEFT_200_DARK" name the same
// picture). A name is looked up first as a PNG file in the image resources
// folder (UiImageResourceFolder), then in the program's image table
// (Images/UiImageNames.h), whose entries are icons of the Breeze theme or SVG
// pictures compiled into the program; SVG pictures render exactly at every
// resolution, so only PNG files fall back from a missing suffix to the plain
// 96-dpi picture. Names with "/", "\" or ".." are refused before any file is
// opened; a missing picture raises EResNotFound; every picture is decoded or
// rendered within the image size limit of LclBitmaps.h.
//
// Image lists are measured and drawn at a control's resolution: 96 pixels per
// inch (the controls' own) times the canvas scale factor of its screen.
// Form designs refer to image indexes by name: while no image list is known
// (CurImages), a name read gets a placeholder index, which UiSetImages
// replaces by the real index once the control's list is assigned.
#pragma once

#include "LclBitmaps.h"
#include "LclCursors.h"
#include "LclImageList.h"
#include "LclTypes.h"

#include <QPixmap>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCanvas;
class TComponent;
class TControl;
class TPersistent;
class TStringList;
class TUiImageList;

// ---------------------------------------------------------------------------
// Resources

// The resolution suffix of PPI and the resolution its pictures are made for.
void UiDpiToResource(int PPI, std::string& Suffix, int& ResourcePPI);

// The folder searched for PNG resources before the image table; empty (the
// default) means the bundle's resources folder. Tests point it at fixtures.
void UiSetImageResourceFolder(const std::string& Folder);
const std::string& UiImageResourceFolder();
// The file of a Breeze icon (a path in the theme folder, "places/32/folder.svg"),
// the dark theme's for Dark; empty when the system has none.
std::string UiThemeIconFile(std::string_view Path, bool Dark);

// True when a picture of that exact name exists (a PNG file of the folder, or
// a table entry in that appearance). Raises EResNotFound for a bad name.
bool UiImageResourceExists(std::string_view Name);
// The picture of that exact name at its own size (a table entry at the
// resolution its suffix names). Raises EResNotFound when there is none.
std::unique_ptr<TBitmap> UiImageResourceLoad(std::string_view Name);

// The picture for PPI (0: 96): Name + the suffix of PPI when present, else
// the plain Name with ResPPI 96. ResPPI: the resolution of the picture given.
std::unique_ptr<TBitmap> UiDpiScaledBitmapCreateBestMatch(std::string_view Name, int PPI, int& ResPPI);
// The best match scaled to PPI (0: 96), unchanged when it already fits.
std::unique_ptr<TBitmap> UiDpiScaledBitmapCreate(std::string_view Name, int PPI);
// A transparent bitmap of the picture Name at its own size.
std::unique_ptr<TBitmap> UiBitmapCreate(std::string_view Name);
// A still cursor of the picture Name with the hot spot of its table entry,
// rendered for the screen's pixel ratio.
HCURSOR UiCursorLoad(std::string_view Name);
// Registers the program's cursors with the screen: 2 drag copy, 1 drag move,
// 3 and 4 the open and closed hand, crHelp, 5 the animated busy I-beam and 6
// the precise cross. Raises EResNotFound when a picture is missing.
void UiLoadScreenCursors();

// ---------------------------------------------------------------------------
// Shared small image lists per resolution and appearance

struct TUiImagesForDpi {
  bool Dark = false;
  int PPI = 0;
  // "SCROLL_LEFT", "SCROLL_RIGHT" (with "_DARK" in the dark appearance).
  std::unique_ptr<TUiImageList> ScrollImages;
  // "TAB_CLOSE", 16 wide, one picture for both appearances.
  std::unique_ptr<TUiImageList> TabCloseImages;
};

class TUiImages {
public:
  // The entry for PPI and UiDarkViews, made on first use; entries stay until
  // Clear (the end of the program), so switching back finds the old lists.
  static TUiImagesForDpi& GetImages(int PPI);
  static TUiImageList* ScrollImages(int PPI);
  static TUiImageList* TabCloseImages(int PPI);
  static void Clear();

private:
  static std::vector<std::unique_ptr<TUiImagesForDpi>>& Cache();
};

// ---------------------------------------------------------------------------
// Image lists at a control's resolution

// The canvas scale factor of the widget Control paints on (its own or its
// parent's; the application's for none).
double UiCanvasScaleFactor(const TControl* Control);
// The list's image size at Control's resolution (logical pixels).
int WidthForControl(const TCustomImageList& Images, const TControl* Control);
int HeightForControl(const TCustomImageList& Images, const TControl* Control);
TSize SizeForControl(const TCustomImageList& Images, const TControl* Control);
// The resolution whose pixels fit Control's resolution and scale factor.
TScaledImageListResolution ResolutionForControl(const TCustomImageList& Images, const TControl* Control);
// Image Index at (X, Y) at the list's own width, from that resolution.
void Draw(const TCustomImageList& Images, const TControl* Control, TCanvas& Canvas, int X, int Y, int Index,
          bool Enabled = true);
void Draw(const TCustomImageList& Images, const TControl* Control, TCanvas& Canvas, int X, int Y, int Index,
          TGraphicsDrawEffect Effect);

// The pixmap a Qt cell shows for image Index of Images at Control's pixel
// ratio (device pixel ratio set, logical size the list's). When the image has
// a template variant (GetHasTemplate) the next image is taken and tinted with
// the window-text colour of the control's palette (the application's). Without a list: Bitmap's pixels at its
// own size. Neither (or an index out of range): a null pixmap.
QPixmap UiPixmapFromImageList(TCustomImageList* Images, int Index, const TControl* Control, TBitmap* Bitmap);

// ---------------------------------------------------------------------------
// Image indexes by name

// The placeholder range names read without a known list get.
inline constexpr TImageIndex UiImagePlaceholderFirst = -65535;
inline constexpr TImageIndex UiImagePlaceholderLast = -57343;

// The names given placeholders so far (sorted, each with its placeholder);
// it lives for the whole program and only grows.
TStringList& FixupImageNames();
// The list whose names are read and written now, or nullptr.
TUiImageList* CurImages();

// Reading a design: the index of Name in CurImages (false when it has none),
// or without CurImages the name's placeholder (a new one for a new name).
// An empty name answers false.
bool UiIdentToImageIndex(std::string_view Name, TImageIndex& Index);
// Writing a design: the name of Index in CurImages; false (write the number)
// without CurImages, for an index out of range or an empty name.
bool UiImageIndexToIdent(TImageIndex Index, std::string& Name);
// Brackets reading or writing a control's state: Images becomes CurImages
// when it is a TUiImageList.
void UiImagesStateBegin(TCustomImageList* Images);
void UiImagesStateEnd();

// An image-index property of a class, for the fix-up below: Get answers false
// when Object is not of the class.
struct TUiImageIndexProperty {
  std::string Name;
  std::function<bool(TPersistent* Object, TImageIndex& Value)> Get;
  std::function<void(TPersistent* Object, TImageIndex Value)> Set;
};
// Registers a property (the image indexes of actions, menu items, tool
// buttons and TUiImage are registered already).
void UiRegisterImageIndexProperty(TUiImageIndexProperty Property);
template <class T, TImageIndex (T::*Getter)() const, void (T::*Setter)(TImageIndex)>
void UiRegisterImageIndexProperty(std::string Name)
{
  UiRegisterImageIndexProperty(TUiImageIndexProperty{
      std::move(Name),
      [](TPersistent* Object, TImageIndex& Value) {
        auto* typed = dynamic_cast<T*>(Object);
        if (typed) Value = (typed->*Getter)();
        return typed != nullptr;
      },
      [](TPersistent* Object, TImageIndex Value) { (static_cast<T*>(Object)->*Setter)(Value); }});
}

// When Object has the image-index property Property holding a placeholder:
// the property becomes the index in Images of the placeholder's name (-1 for
// an unknown one).
void FixupImageIndex(TPersistent* Object, TUiImageList* Images, std::string_view Property);
// With a TUiImageList that has names: FixupImageIndex on Component, every
// component it owns (at any depth) and the actions of action lists.
// Property empty: "ImageIndex".
void UiSetImages(TComponent* Component, TCustomImageList* Images, std::string_view Property = {});
