/*
 * Finds pictures by name and serves them as bitmaps, cursors, cached image lists and pixmaps. A
 * name is sought first as a file in the resources, then in the image name table, whose pictures
 * come from the icon theme or from Qt resources. Image lists are measured and drawn at the pixel
 * ratio of the widget a control paints on. The last part turns image names into indexes: while no
 * list is current, a name gets a placeholder number, which UiSetImages later replaces with the
 * real index throughout a component tree.
 */
#include "UiImages.h"

#include "DvRuntimeVars.h"
#include "LclActions.h"
#include "LclClasses.h"
#include "LclComCtrlsBars.h"
#include "LclControls.h"
#include "LclGraphics.h"
#include "LclMenus.h"
#include "UiControls.h"
#include "UiImageNames.h"
#include "UiImgList.h"
#include "UnixWinCursors.h"
#include "UnixWinIcons.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

std::string& ResourceFolder()
{
  static std::string folder;
  return folder;
}

// Refuses names that could reach outside the resources before any file is
// opened: a path separator of either kind, "..", NUL, empty.
void CheckImageName(std::string_view Name)
{
  if (!LclIsResourceName(Name) || Name.find('\\') != std::string_view::npos) {
    std::string shown(Name);
    // The copy made for the message shows a NUL as '?', so the refused name stays readable in
    // full.
    std::replace(shown.begin(), shown.end(), '\0', '?');
    throw EResNotFound(Format(VtLoadResString(SLclBadResourceName), {shown}));
  }
}

[[noreturn]] void RaiseNotFound(std::string_view Name)
{
  throw EResNotFound(Format(VtLoadResString(SLclResourceNotFound), {std::string(Name)}));
}

struct TResolution {
  std::string_view Suffix;
  int PPI;
};
// Must stay in ascending order, since UiDpiToResource takes the first entry that is large enough.
// Each PPI is 96 times the percentage in the suffix: 1.5 * 96 = 144.
constexpr std::array<TResolution, 3> Resolutions{{{"_125", 120}, {"_150", 144}, {"_200", 192}}};

// A table name: the base, whether "_DARK" was given and the resolution of
// the suffix (in either order after the base).
struct TParsedName {
  std::string_view Base;
  bool Dark = false;
  int PPI = 96;
};

// Compares without regard to ASCII case. A name that is nothing but the suffix is left alone, so
// the base never becomes empty.
bool StripSuffix(std::string_view& Name, std::string_view Suffix)
{
  if (Name.size() <= Suffix.size() || !VtAsciiSameText(Name.substr(Name.size() - Suffix.size()), Suffix)) return false;
  Name.remove_suffix(Suffix.size());
  return true;
}

// Base is a view into Name, so the caller's text must outlive the result.
TParsedName ParseName(std::string_view Name)
{
  TParsedName result{Name};
  // Two passes accept both orders. "X_DARK_150" loses "_150" in the first pass and "_DARK" in the
  // second; "X_150_DARK" loses both in the first. Each kind is removed once at most.
  for (int pass = 0; pass < 2; ++pass) {
    if (!result.Dark && StripSuffix(result.Base, "_DARK")) result.Dark = true;
    if (result.PPI == 96)
      for (const TResolution& r : Resolutions)
        if (StripSuffix(result.Base, r.Suffix)) {
          result.PPI = r.PPI;
          break;
        }
  }
  return result;
}

// The PNG (or BMP) file of Name in the resources folder; empty when none.
std::string ResourceFile(std::string_view Name, std::string_view Ext)
{
  if (!ResourceFolder().empty()) return LclResourceFilePathIn(ResourceFolder(), Name, Ext);
  return LclResourceFilePath(Name, Ext);
}

// The icon theme folders: $XDG_DATA_DIRS/icons, then /usr/share/icons.
std::vector<std::string> IconFolders()
{
  std::vector<std::string> folders;
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view rest = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) folders.push_back(VtIncludeTrailingPathDelimiter(std::string(dir)) + "icons");
    // An empty part, as in "a::b", is skipped above; the last part has no colon and ends the loop.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  folders.emplace_back("/usr/share/icons");
  return folders;
}

// The first folder that has the file wins, so the order of IconFolders is the order of preference.
// With the error code overload, a folder that can't be examined counts as having no file instead
// of throwing.
std::string ThemeFile(std::string_view Theme, std::string_view Path)
{
  std::error_code error;
  for (const std::string& folder : IconFolders()) {
    std::string file = folder + "/" + std::string(Theme) + "/" + std::string(Path);
    if (std::filesystem::is_regular_file(file, error)) return file;
  }
  return {};
}

constexpr std::string_view ThemePrefix = "breeze:";

// The file of a table entry in the appearance; empty when there is none.
std::string EntryFile(const TUiImageName& Entry, bool Dark)
{
  // A theme entry has one path for both appearances, kept in Light; Dark only selects the theme
  // folder. Other entries name a separate dark file, and an empty one means no picture, without
  // falling back to the light one.
  const bool theme = Entry.Light.starts_with(ThemePrefix);
  const std::string_view source = Dark && !theme ? Entry.Dark : Entry.Light;
  if (source.empty()) return {};
  if (theme) return ThemeFile(Dark ? "breeze-dark" : "breeze", source.substr(ThemePrefix.size()));
  std::string path = ":/duvessa/" + std::string(source);
  return QFile::exists(QString::fromStdString(path)) ? path : std::string();
}

std::unique_ptr<TBitmap> BitmapOf(QImage Image)
{
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(Image);
  return bitmap;
}

double ApplicationPixelRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

}  // namespace

std::string UiThemeIconFile(std::string_view Path, bool Dark)
{
  return ThemeFile(Dark ? "breeze-dark" : "breeze", Path);
}

// ---------------------------------------------------------------------------
// Resources

void UiDpiToResource(int PPI, std::string& Suffix, int& ResourcePPI)
{
  Suffix.clear();
  ResourcePPI = 96;
  if (PPI <= 96) return;
  // Rounds up to the next resolution, so that a picture is shrunk rather than enlarged where
  // possible: 110 gives "_125" and 120, 130 gives "_150" and 144. Anything above 192, such as 240,
  // still gets "_200" and 192.
  for (const TResolution& r : Resolutions)
    if (PPI <= r.PPI || r.PPI == 192) {
      Suffix = r.Suffix;
      ResourcePPI = r.PPI;
      return;
    }
}

void UiSetImageResourceFolder(const std::string& Folder) { ResourceFolder() = Folder; }
const std::string& UiImageResourceFolder() { return ResourceFolder(); }

bool UiImageResourceExists(std::string_view Name)
{
  CheckImageName(Name);
  if (!ResourceFile(Name, ".png").empty()) return true;
  // A table entry answers for every resolution suffix, because ParseName removes it: with "X" in
  // the table, "X_200" exists too.
  const TParsedName parsed = ParseName(Name);
  const TUiImageName* entry = UiFindImageName(parsed.Base);
  return entry && !EntryFile(*entry, parsed.Dark).empty();
}

std::unique_ptr<TBitmap> UiImageResourceLoad(std::string_view Name)
{
  CheckImageName(Name);
  // A file in the resources takes precedence over the table and keeps its own size.
  for (const char* ext : {".png", ".bmp"}) {
    const std::string file = ResourceFile(Name, ext);
    if (!file.empty()) return BitmapOf(UnixReadImageFile(file));
  }
  const TParsedName parsed = ParseName(Name);
  const TUiImageName* entry = UiFindImageName(parsed.Base);
  const std::string file = entry ? EntryFile(*entry, parsed.Dark) : std::string();
  // Also covers a name that is not in the table, so entry is not null below this line.
  if (file.empty()) RaiseNotFound(Name);
  // The table holds sizes for 96 dpi; a width of 16 with "_150" is read at 16 * 144 / 96 = 24.
  const QSize size(MulDiv(entry->Width, parsed.PPI, 96), MulDiv(entry->Height, parsed.PPI, 96));
  return BitmapOf(UnixReadImageFile(file, size));
}

std::unique_ptr<TBitmap> UiDpiScaledBitmapCreateBestMatch(std::string_view Name, int PPI, int& ResPPI)
{
  std::string suffix;
  // ResPPI tells the caller which resolution the picture was made for, which it needs for scaling
  // the rest of the way.
  UiDpiToResource(PPI == 0 ? 96 : PPI, suffix, ResPPI);
  std::string name = std::string(Name) + suffix;
  // No step in between: a missing "_200" falls back to the 96-dpi picture.
  if (!suffix.empty() && !UiImageResourceExists(name)) {
    name = Name;
    ResPPI = 96;
  }
  return UiImageResourceLoad(name);
}

std::unique_ptr<TBitmap> UiDpiScaledBitmapCreate(std::string_view Name, int PPI)
{
  if (PPI == 0) PPI = 96;
  int resPPI = 96;
  std::unique_ptr<TBitmap> match = UiDpiScaledBitmapCreateBestMatch(Name, PPI, resPPI);
  // Scales from the resolution found to the one wanted: a width of 40 from "_200" at 240 PPI
  // becomes 40 * 240 / 192 = 50. After the fallback resPPI is 96, so a width of 16 at 144 PPI
  // becomes 24.
  const int w = MulDiv(match->Width(), PPI, resPPI);
  const int h = MulDiv(match->Height(), PPI, resPPI);
  if (w == match->Width() && h == match->Height()) return match;
  auto scaled = std::make_unique<TBitmap>();
  scaled->SetPixelFormat(match->PixelFormat());
  scaled->SetTransparent(match->Transparent());
  scaled->SetImage(match->Image().scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return scaled;
}

std::unique_ptr<TBitmap> UiBitmapCreate(std::string_view Name)
{
  std::unique_ptr<TBitmap> bitmap = UiImageResourceLoad(Name);
  bitmap->SetTransparent(true);
  return bitmap;
}

HCURSOR UiCursorLoad(std::string_view Name)
{
  CheckImageName(Name);
  const TUiImageName* entry = UiFindImageName(Name);
  const double ratio = ApplicationPixelRatio();
  QImage image;
  TPoint hotSpot;
  // Without a table entry the ordinary loading applies, which raises EResNotFound when there is no
  // file either.
  if (!ResourceFile(Name, ".png").empty() || !entry) {
    image = UiImageResourceLoad(Name)->Image();
  } else {
    const std::string file = EntryFile(*entry, false);
    if (file.empty()) RaiseNotFound(Name);
    // Read at device pixels and rounded up, so that no part of a pixel is lost: a width of 17 at a
    // ratio of 1.25 is 21.25 and becomes 22.
    image = UnixReadImageFile(file, QSize(static_cast<int>(std::ceil(entry->Width * ratio)),
                                          static_cast<int>(std::ceil(entry->Height * ratio))));
    // Marks the additional pixels as density, not size. The hot spot below is taken from the table
    // unscaled.
    image.setDevicePixelRatio(ratio);
    hotSpot = entry->HotSpot;
  }
  return CreateIconIndirect(TIconInfo{false, hotSpot.X, hotSpot.Y, nullptr, &image});
}

void UiLoadScreenCursors()
{
  TLclCursorRegistry& registry = LclCursorRegistry();
  auto standard = [](Qt::CursorShape Shape) {
    auto cursor = std::make_unique<TLclCursorImage>();
    cursor->Frames.emplace_back(Shape);
    return cursor;
  };
  // UiCursorLoad throws when a picture is missing, which would leave the cursors after it
  // unregistered.
  registry.SetCursor(2, UiCursorLoad("crDragCopy"));
  registry.SetCursor(1, UiCursorLoad("crDragMove"));
  registry.SetCursor(3, standard(Qt::OpenHandCursor));
  registry.SetCursor(4, standard(Qt::ClosedHandCursor));
  registry.SetCursor(crHelp, UiCursorLoad("crHelp"));
  registry.SetCursor(5, LoadAnimatedCursor(0, "crIBeamBusy", 15, Point(15, 11)));
  registry.SetCursor(6, UiCursorLoad("crPreciseCross"));
}

// ---------------------------------------------------------------------------
// TUiImages

std::vector<std::unique_ptr<TUiImagesForDpi>>& TUiImages::Cache()
{
  // Held by pointer, so that a reference returned by GetImages stays valid when the vector grows.
  static std::vector<std::unique_ptr<TUiImagesForDpi>> cache;
  return cache;
}

TUiImagesForDpi& TUiImages::GetImages(int PPI)
{
  const bool dark = UiDarkViews.load();
  // Both the appearance and the PPI must match, so switching between light and dark views builds a
  // second set and keeps the first.
  for (const auto& entry : Cache())
    if (entry->Dark == dark && entry->PPI == PPI) return *entry;
  auto entry = std::make_unique<TUiImagesForDpi>();
  entry->Dark = dark;
  entry->PPI = PPI;
  const std::string suffix = dark ? "_DARK" : "";
  entry->ScrollImages.reset(TUiImageList::CreateFromResource(nullptr, "SCROLL_LEFT" + suffix, 0));
  // The order fixes the indexes: the left picture is added before the right one.
  entry->ScrollImages->AddFromResource("SCROLL_RIGHT" + suffix);
  entry->TabCloseImages.reset(TUiImageList::CreateFromResource(nullptr, "TAB_CLOSE", 16));
  // Stored only after all pictures have loaded, so an exception above leaves no half-filled entry
  // in the cache.
  Cache().push_back(std::move(entry));
  return *Cache().back();
}

TUiImageList* TUiImages::ScrollImages(int PPI) { return GetImages(PPI).ScrollImages.get(); }
TUiImageList* TUiImages::TabCloseImages(int PPI) { return GetImages(PPI).TabCloseImages.get(); }
// Frees the lists, so pointers obtained earlier from ScrollImages or TabCloseImages must not be
// used afterwards. The next request builds them anew.
void TUiImages::Clear() { Cache().clear(); }

// ---------------------------------------------------------------------------
// Image lists at a control's resolution

namespace {

// The widget Control paints on: its own, or its nearest parent's.
QWidget* PaintWidget(const TControl* Control)
{
  for (const TControl* c = Control; c; c = c->Parent())
    if (QWidget* widget = c->Widget()) return widget;
  return nullptr;
}

}  // namespace

double UiCanvasScaleFactor(const TControl* Control)
{
  if (QWidget* widget = PaintWidget(Control)) return widget->devicePixelRatioF();
  return ApplicationPixelRatio();
}

// The measuring and drawing functions below all go through here, so the size reported for a
// control matches the picture drawn on it.
TScaledImageListResolution ResolutionForControl(const TCustomImageList& Images, const TControl* Control)
{
  return Images.ResolutionForPPI(0, UiScreenPixelsPerInch(), UiCanvasScaleFactor(Control));
}

int WidthForControl(const TCustomImageList& Images, const TControl* Control)
{
  return ResolutionForControl(Images, Control).Width();
}

int HeightForControl(const TCustomImageList& Images, const TControl* Control)
{
  return ResolutionForControl(Images, Control).Height();
}

TSize SizeForControl(const TCustomImageList& Images, const TControl* Control)
{
  const TScaledImageListResolution r = ResolutionForControl(Images, Control);
  return TSize{r.Width(), r.Height()};
}

void Draw(const TCustomImageList& Images, const TControl* Control, TCanvas& Canvas, int X, int Y, int Index,
          bool Enabled)
{
  ResolutionForControl(Images, Control).Draw(Canvas, X, Y, Index, Enabled);
}

void Draw(const TCustomImageList& Images, const TControl* Control, TCanvas& Canvas, int X, int Y, int Index,
          TGraphicsDrawEffect Effect)
{
  ResolutionForControl(Images, Control).Draw(Canvas, X, Y, Index, Effect);
}

QPixmap UiPixmapFromImageList(TCustomImageList* Images, int Index, const TControl* Control, TBitmap* Bitmap)
{
  if (Images) {
    auto* named = dynamic_cast<TUiImageList*>(Images);
    const bool isTemplate = named && named->GetHasTemplate(Index);
    // The picture of a template follows it in the list: a template at 4 is drawn from 5. The range
    // check comes after this step, so a template in last place gives an empty pixmap.
    const int index = isTemplate ? Index + 1 : Index;
    if (index < 0 || index >= Images->Count()) return {};
    const TScaledImageListResolution resolution = ResolutionForControl(*Images, Control);
    TBitmap bitmap;
    resolution.GetBitmap(index, bitmap);
    QImage image = bitmap.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (isTemplate) {
      // Tinted as the system tints template images: the shape in the text colour.
      QPainter painter(&image);
      // SourceIn replaces the colour but keeps the alpha of the image, so transparent parts stay
      // transparent. This needs the alpha format chosen above.
      painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      const QWidget* widget = PaintWidget(Control);
      const QPalette palette = widget ? widget->palette() : QApplication::palette();
      painter.fillRect(image.rect(), palette.color(QPalette::Active, QPalette::WindowText));
    }
    // Lets the pixmap keep its logical size: a bitmap 32 pixels wide for a resolution width of 16
    // gets a ratio of 2. The check prevents a division by zero.
    if (resolution.Width() > 0) image.setDevicePixelRatio(static_cast<double>(image.width()) / resolution.Width());
    return QPixmap::fromImage(image);
  }
  // Reached only without an image list; an index outside a given list returns an empty pixmap and
  // does not fall back to Bitmap.
  if (Bitmap && !Bitmap->Empty()) return QPixmap::fromImage(Bitmap->Image());
  return {};
}

// ---------------------------------------------------------------------------
// Image indexes by name

namespace {

TUiImageList*& CurImagesRef()
{
  static TUiImageList* images = nullptr;
  return images;
}

std::vector<TUiImageIndexProperty>& Properties()
{
  static std::vector<TUiImageIndexProperty> properties;
  return properties;
}

// The image indexes of the library's classes and of TUiImage.
void RegisterKnownProperties()
{
  static bool done = false;
  if (done) return;
  // Set before registering, because the UiRegisterImageIndexProperty overload that stores a
  // property calls this function again; set afterwards, the calls would recurse without end.
  done = true;
  UiRegisterImageIndexProperty<TCustomAction, &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex>("ImageIndex");
  UiRegisterImageIndexProperty<TMenuItem, &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex>("ImageIndex");
  UiRegisterImageIndexProperty<TToolButton, &TToolButton::ImageIndex, &TToolButton::SetImageIndex>("ImageIndex");
  UiRegisterImageIndexProperty<TUiImage, &TUiImage::ImageIndex, &TUiImage::SetImageIndex>("ImageIndex");
  UiRegisterImageIndexProperty<TUiImage, &TUiImage::OverlayIndex, &TUiImage::SetOverlayIndex>("OverlayIndex");
}

bool IsPlaceholder(TImageIndex Index) { return Index >= UiImagePlaceholderFirst && Index <= UiImagePlaceholderLast; }

void FixupTree(TComponent* Component, TUiImageList* Images, std::string_view Property)
{
  FixupImageIndex(Component, Images, Property);
  for (int i = 0; i < Component->ComponentCount(); ++i) FixupTree(Component->Components(i), Images, Property);
  // The actions of a list are visited separately. Reaching an object twice does no harm, since its
  // first visit has already replaced the placeholder.
  if (auto* actions = dynamic_cast<TActionList*>(Component))
    for (int i = 0; i < actions->ActionCount(); ++i) FixupImageIndex(actions->Actions(i), Images, Property);
}

}  // namespace

TStringList& FixupImageNames()
{
  static TStringList names;
  // Find in UiIdentToImageIndex relies on the sorted order.
  if (!names.Sorted()) names.SetSorted(true);
  return names;
}

TUiImageList* CurImages() { return CurImagesRef(); }

bool UiIdentToImageIndex(std::string_view Name, TImageIndex& Index)
{
  if (Name.empty()) return false;
  if (TUiImageList* images = CurImagesRef()) {
    // With a current list the answer is final: an unknown name returns false and gets no
    // placeholder.
    Index = images->GetImageIndexFromName(Name);
    return Index >= 0;
  }
  TStringList& names = FixupImageNames();
  const std::string name(Name);
  int at = 0;
  if (names.Find(name, at)) {
    Index = names.Ints(at);
    return true;
  }
  // The count serves as the next free number: after three names it is UiImagePlaceholderFirst + 3.
  // Deleting a single name would therefore let two names share a number.
  const TImageIndex placeholder = UiImagePlaceholderFirst + names.Count();
  if (placeholder > UiImagePlaceholderLast) return false;
  names.AddInt(name, placeholder);
  Index = placeholder;
  return true;
}

// The reverse of UiIdentToImageIndex, but for real indexes only: it fails while no list is current
// and for a picture without a name.
bool UiImageIndexToIdent(TImageIndex Index, std::string& Name)
{
  TUiImageList* images = CurImagesRef();
  if (!images || Index < 0 || Index >= images->ImageNames().Count()) return false;
  Name = images->ImageNames().Strings(Index);
  return !Name.empty();
}

void UiImagesStateBegin(TCustomImageList* Images)
{
  if (auto* named = dynamic_cast<TUiImageList*>(Images)) CurImagesRef() = named;
}

// Clears the current list instead of restoring an earlier one, so Begin and End pairs can't be
// nested.
void UiImagesStateEnd() { CurImagesRef() = nullptr; }

void UiRegisterImageIndexProperty(TUiImageIndexProperty Property)
{
  // Puts the known properties first; FixupImageIndex stops at the first one that fits the object.
  RegisterKnownProperties();
  Properties().push_back(std::move(Property));
}

void FixupImageIndex(TPersistent* Object, TUiImageList* Images, std::string_view Property)
{
  if (!Object || !Images) return;
  RegisterKnownProperties();
  for (const TUiImageIndexProperty& property : Properties()) {
    TImageIndex value = -1;
    if (property.Name != Property || !property.Get(Object, value)) continue;
    // A real index, or one replaced earlier, is kept, so the fixup can be repeated.
    if (!IsPlaceholder(value)) return;
    const TStringList& names = FixupImageNames();
    // Searched by the stored number, not by position, because sorting moves names as others are
    // added.
    const int at = names.IndexOfInt(value);
    property.Set(Object, Images->GetImageIndexFromName(at >= 0 ? names.Strings(at) : std::string()));
    return;
  }
}

void UiSetImages(TComponent* Component, TCustomImageList* Images, std::string_view Property)
{
  auto* named = dynamic_cast<TUiImageList*>(Images);
  // A list without names can't resolve anything, so the placeholders are left for a later call.
  if (!Component || !named || named->ImageNames().Count() == 0) return;
  // One call handles one property: "OverlayIndex" needs a call of its own besides the default
  // "ImageIndex".
  FixupTree(Component, named, Property.empty() ? std::string_view("ImageIndex") : Property);
}
