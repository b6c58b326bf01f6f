/*
 * Finds icon files, draws them into image lists, and recolours model pictures into icons in given
 * colours. Load turns each table entry into a file, draws the pictures on several threads and then
 * fills the lists on the calling thread alone. An alias set loads nothing: SetAliasTarget pairs
 * its lists by name with those of a loaded set. Most composers go through Compose, which starts
 * from blank bitmaps, lets DvDrawModel lay recoloured models over them and stores the result in
 * one slot. The theme folder, its cached answers, the log procedure and the set pointers are
 * shared statics without a lock.
 */
#include "DvImages.h"

#include "DvRuntimeVars.h"
#include "LclApplication.h"
#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "UiImgList.h"
#include "UnixWinIcons.h"
#include "VfsManagerImpl.h"
#include "VtFileFilters.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

TDvImagesLoadedEvent TDvImages::OnLoaded;
// Not an owning pointer; the destructor of the set it points to puts it back to nullptr.
TDvImages* ImageManager = nullptr;
int DirIconImageIndex = -1;
int ArchiveIconImageIndex = -1;

namespace {

// ---------------------------------------------------------------------------
// Theme folders

std::string& ThemeFolder()
{
  // Kept inside a function so that it is constructed on first use, whatever the order in which
  // other statics are initialised.
  static std::string folder = "/usr/share/icons";
  return folder;
}

// The contexts of a Breeze theme searched, in this order.
constexpr std::string_view Contexts[] = {"actions", "places", "status", "mimetypes", "devices",
                                         "apps",    "emblems", "categories", "preferences"};

// The plain size folders ("16", "22": not "16@2x" nor "symbolic") of each
// context of a theme, listed once; a picture is then looked for only under
// the names asked for, a few file checks each, where listing the whole theme
// would check thousands of files at start-up.
struct TThemeFolders {
  // Ascending sizes, each with the contexts (in Contexts order) that have it.
  std::vector<std::pair<int, std::vector<std::string>>> Sizes;
  // The answers so far, by name and size asked for.
  std::map<std::pair<std::string, int>, std::string, std::less<>> Found;
};

// Scans context by context but groups by size, because FindThemeIcon chooses the size first and
// the context second.
TThemeFolders ListThemeFolders(const std::string& Theme)
{
  // The map's ascending keys give Sizes the order that the binary search in FindThemeIcon depends
  // on.
  std::map<int, std::vector<std::string>> sizes;
  std::error_code error;
  for (std::string_view context : Contexts) {
    const std::filesystem::path folder = std::filesystem::path(ThemeFolder()) / Theme / context;
    // With the error code, a context folder that does not exist gives an empty iteration instead
    // of an exception, so a theme may lack some contexts.
    for (const auto& sizeEntry : std::filesystem::directory_iterator(folder, error)) {
      const std::string sizeName = sizeEntry.path().filename().string();
      // Digits only and at most four of them: stoi then sees no more than 9999 and cannot throw.
      if (sizeName.empty() || sizeName.size() > 4 ||
          !std::all_of(sizeName.begin(), sizeName.end(), [](char c) { return c >= '0' && c <= '9'; }))
        continue;
      sizes[std::stoi(sizeName)].push_back(sizeEntry.path().string());
    }
  }
  // The contexts were listed in order, so each size's folders are in it.
  TThemeFolders folders;
  for (auto& [size, paths] : sizes) folders.Sizes.emplace_back(size, std::move(paths));
  return folders;
}

// The first Name.svg in context order among the size folders of Size, or
// empty; a link counts when it leads to a regular file.
std::string FindInSize(const std::vector<std::string>& Folders, std::string_view Name)
{
  for (const std::string& folder : Folders) {
    std::string path = folder + "/" + std::string(Name) + ".svg";
    std::error_code error;
    // The error code overload answers false for a missing path or a broken link, and the search
    // goes on with the next context.
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  return {};
}

// The smallest size folder of at least ASize that holds the picture, else
// the largest that does.
std::string FindThemeIcon(const TThemeFolders& Folders, std::string_view AName, int ASize)
{
  const auto& sizes = Folders.Sizes;
  // With sizes 16, 22, 32 and 48 and ASize 24, fit is 32: the search tries 32, 48, then 22, 16.
  // With ASize 64, fit is the end and the search runs downwards from 48.
  const auto fit = std::lower_bound(sizes.begin(), sizes.end(), ASize,
                                    [](const auto& Entry, int Size) { return Entry.first < Size; });
  for (auto it = fit; it != sizes.end(); ++it)
    if (std::string path = FindInSize(it->second, AName); !path.empty()) return path;
  // Everything from fit upwards has failed by now, so the first hit on the way down is the largest
  // size that has the picture. The iterator is decremented before use, as fit itself may be the
  // end.
  for (auto it = fit; it != sizes.begin();)
    if (std::string path = FindInSize((--it)->second, AName); !path.empty()) return path;
  return {};
}

// Indexed by the dark flag: 0 for light, 1 for dark. An entry is null until DvThemeIconFile first
// needs that theme, and again after the theme folder changes.
std::array<std::unique_ptr<TThemeFolders>, 2>& ThemeFolderLists()
{
  static std::array<std::unique_ptr<TThemeFolders>, 2> lists;
  return lists;
}

void StderrLog(const std::string& Line) { std::fprintf(stderr, "%s\n", Line.c_str()); }

TDvImagesLogProc& LogProc()
{
  static TDvImagesLogProc proc = StderrLog;
  return proc;
}

// Indexed by the dark flag and filled by DvGetImageManager. The pointers do not own the sets; a
// set's destructor clears its entry.
std::array<TDvImages*, 2>& Managers()
{
  static std::array<TDvImages*, 2> managers{};
  return managers;
}

// ---------------------------------------------------------------------------
// Pictures

constexpr std::string_view OwnPrefix = ":/duvessa/dv/";
constexpr std::string_view FallbackPicture = "Fallback.svg";

std::unique_ptr<TBitmap> BitmapOf(const QImage& Image)
{
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(Image.convertToFormat(QImage::Format_ARGB32));
  return bitmap;
}

// The file of a table source for pictures of Width x Height; empty when missing.
std::string SourceFile(std::string_view Source, int Width, int Height, bool Dark)
{
  if (DvIsOwnImage(Source)) return std::string(OwnPrefix) + std::string(Source);
  return DvThemeIconFile(Source, std::max(Width, Height), Dark);
}

// The sizes a list's pictures are drawn at, one per resolution.
std::vector<QSize> PictureSizes(const TDvImageListInfo& Info)
{
  std::vector<QSize> sizes;
  // For example, a width of 16 at 192 dpi gives 16 * 192 / 96 = 32 pixels.
  for (int dpi : TUiImageList::FResourceDPIs) sizes.emplace_back(MulDiv(Info.Width, dpi, 96), MulDiv(Info.Height, dpi, 96));
  return sizes;
}

// Appends the picture of Entry at both resolutions, Drawn when the caller
// drew them already; a missing or unreadable one becomes the fallback picture.
void AddPicture(TUiImageList& List, const TDvImageEntry& Entry, const TDvImageListInfo& Info, bool Dark,
                const std::vector<QImage>* Drawn = nullptr)
{
  std::string file = SourceFile(Entry.Source, Info.Width, Info.Height, Dark);
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  if (Drawn)
    for (const QImage& image : *Drawn) bitmaps.push_back(BitmapOf(image));
  // The first pass reads the entry's own file, the second the fallback. Pictures handed in through
  // Drawn fill bitmaps beforehand, so neither pass runs.
  for (int pass = 0; pass < 2 && bitmaps.empty(); ++pass) {
    try {
      if (file.empty()) throw EResNotFound(std::string(Entry.Source));
      for (const QImage& image : UnixReadImageFileSizes(file, PictureSizes(Info))) bitmaps.push_back(BitmapOf(image));
    } catch (const Exception& E) {
      // Failing on the fallback picture too leaves nothing to put in the slot, so that exception
      // goes to the caller.
      if (pass > 0) throw;
      // Drops what was converted before the failure; otherwise the loop would end with an
      // incomplete set of resolutions.
      bitmaps.clear();
      LogProc()(Format("Image %s: picture \"%s\" of the %s theme not found (%s); using the fallback picture",
                       {std::string(Entry.Name), std::string(Entry.Source), std::string(Dark ? "dark" : "light"),
                        E.Message()}));
      file = std::string(OwnPrefix) + std::string(FallbackPicture);
    }
  }
  // Plain pointers into bitmaps, which has to stay alive until AddMultipleResolutions returns.
  std::vector<TBitmap*> images;
  for (const auto& bitmap : bitmaps) images.push_back(bitmap.get());
  List.AddMultipleResolutions(images);
}

// Stores one picture per resolution (FResourceDPIs order) at Index: the
// largest at every resolution first, so resolutions registered in between
// are scaled from it, then each smaller one at its own.
void StoreResolutions(TUiImageList& Images, int Index, std::vector<TBitmap>& Bitmaps)
{
  Images.BeginUpdate();
  // Counts down from the last bitmap, so Bitmaps has to be in ascending size. With two bitmaps the
  // calls are index 1 with true, then index 0 with false. The test comes before the decrement
  // takes effect, which keeps the unsigned counter from wrapping inside the body.
  for (std::size_t i = Bitmaps.size(); i-- > 0;) Images.Replace(Index, &Bitmaps[i], nullptr, i + 1 == Bitmaps.size());
  Images.EndUpdate();
}

// The composers' frame: blank bitmaps at every resolution of Images, Draw
// called for each, stored at Index.
template <class TDraw>
void Compose(TUiImageList& Images, TUiImageList& Models, int Index, TDraw&& Draw)
{
  // Must come first: Draw reads the models by resolution index, so the models list needs those
  // resolutions registered.
  DvImageListSyncResolutions(Images, Models);
  std::vector<TBitmap> bitmaps(TUiImageList::FResourceDPIs.size());
  for (std::size_t r = 0; r < bitmaps.size(); ++r) {
    // Count() is one past the last picture; asking for that index is how the blank bitmap is
    // obtained.
    Images.GetItems(static_cast<int>(r), Images.Count(), bitmaps[r]);
    Draw(static_cast<int>(r), bitmaps[r]);
  }
  StoreResolutions(Images, Index, bitmaps);
}

// Recolours a local bitmap, so the same model can be drawn again in another colour.
QImage RecolouredModel(TUiImageList& Models, int ResolutionIndex, int ModelIndex, TColor Color, bool Dark)
{
  TBitmap model;
  Models.GetItems(ResolutionIndex, ModelIndex, model);
  DvReplaceBitmap(model, Color, Dark);
  return model.Image();
}

}  // namespace

// ---------------------------------------------------------------------------
// Theme folders

void DvSetIconThemeFolder(const std::string& AFolder)
{
  ThemeFolder() = AFolder;
  // The cached folder lists and answers belong to the previous folder; dropping them makes the
  // next lookup list the new one. Pictures already loaded into image lists are not touched.
  for (auto& folders : ThemeFolderLists()) folders.reset();
}

// Lists the theme's size folders on the first call for that theme, then remembers each answer by
// name and size. It changes shared state without a lock, which is why Load asks for all files
// before starting its helper threads.
std::string DvThemeIconFile(std::string_view AName, int ASize, bool ADark)
{
  // A name is a file name within a size folder, never a path.
  if (AName.empty() || AName.find('/') != std::string_view::npos || AName == "." || AName == "..") return {};
  std::unique_ptr<TThemeFolders>& folders = ThemeFolderLists()[ADark];
  if (!folders) folders = std::make_unique<TThemeFolders>(ListThemeFolders(ADark ? "breeze-dark" : "breeze"));
  const auto key = std::make_pair(std::string(AName), ASize);
  auto found = folders->Found.find(key);
  // An empty answer is stored as well, so a picture the theme lacks is searched for once per size.
  // A file installed later is not noticed until DvSetIconThemeFolder resets the cache.
  if (found == folders->Found.end()) found = folders->Found.emplace(key, FindThemeIcon(*folders, AName, ASize)).first;
  return found->second;
}

void DvSetImagesLog(TDvImagesLogProc AProc)
{
  // A null procedure brings back the default, so AddPicture can call the result without a test.
  LogProc() = AProc ? AProc : StderrLog;
}

// ---------------------------------------------------------------------------
// TDvImages

TDvImages::TDvImages(TComponent* AOwner) : TDvImages(AOwner, UiDarkViews.load()) {}

// The order matters: Load fills the lists MakeLists created, and OnLoaded runs last, when the set
// is complete. For a set made by DvGetImageManager the handler runs before the pointer is stored,
// so it should use the set it is passed; DvFindImageManager does not return it yet.
TDvImages::TDvImages(TComponent* AOwner, bool ADark) : TDataModule(AOwner), FDark(ADark)
{
  MakeLists();
  Load();
  AfterConstruction();
  if (OnLoaded) OnLoaded(this, *this, FDark);
}

// FAlias is set before the body runs, and MakeLists reads it to leave out the resolutions. Neither
// Load nor OnLoaded is called for an alias.
TDvImages::TDvImages(TComponent* AOwner, TAliasTag) : TDataModule(AOwner), FAlias(true) { MakeLists(); }

TDvImages* TDvImages::CreateAlias(TComponent* AOwner, TDvImages* ATarget)
{
  // The smart pointer destroys the alias if a later step throws. It is built without an owner and
  // inserted at the end; when AOwner is null, the caller has to delete the result.
  auto images = std::unique_ptr<TDvImages>(new TDvImages(nullptr, TAliasTag{}));
  images->AfterConstruction();
  images->SetAliasTarget(ATarget);
  if (AOwner) AOwner->InsertComponent(images.get());
  return images.release();
}

TDvImages::~TDvImages()
{
  BeforeDestruction();
  // Done here while the lists still exist, so that they let go of the target's lists and the
  // target drops its notification for this set.
  SetAliasTarget(nullptr);
  for (TDvImages*& manager : Managers())
    if (manager == this) manager = nullptr;
  if (ImageManager == this) ImageManager = nullptr;
}

void TDvImages::MakeLists()
{
  // The order has to match DvImageLists and the TDvImageList values, since one index picks the
  // field, the size and name, and the FLists entry. A swapped pair would load pictures into the
  // wrong list.
  std::array<TUiImageList**, DvImageListCount> fields{
      &ContentImages, &ContentModels, &GutterImages, &GutterModels, &HeaderImages, &HeaderModels,
      &HomeImages,    &HomeMediumImages, &MainImages, &MainModels,  &NavImages,    &PrefsImages};
  for (int i = 0; i < DvImageListCount; ++i) {
    const TDvImageListInfo& info = DvImageLists[static_cast<std::size_t>(i)];
    auto* list = new TUiImageList(this);
    // SetAliasTarget finds the counterpart in another set by this name, so both kinds of set must
    // use the same names.
    list->SetName(std::string(info.Name));
    list->SetDrawingStyle(dsTransparent);
    list->SetMasked(false);
    list->SetScaled(true);
    list->SetWidth(info.Width);
    list->SetHeight(info.Height);
    // A loaded list gets the design width and its double, such as 16 and 32.
    if (!FAlias) list->RegisterResolutions({info.Width, 2 * info.Width});
    *fields[static_cast<std::size_t>(i)] = list;
    FLists[static_cast<std::size_t>(i)] = list;
  }
}

void TDvImages::Load()
{
  // The pictures are read and drawn side by side first: most are SVG
  // documents drawn at two sizes, and drawing them one after the other was
  // most of the program's start. The files are found here (the theme
  // folders' lists belong to this thread) and the images become the lists'
  // bitmaps here, in table order; a picture a helper could not draw is read
  // again by AddPicture, which reports it and takes the fallback.
  const std::span<const TDvImageEntry> table = DvImageTable();
  std::vector<std::string> files(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TDvImageListInfo& info = DvImageLists[table[i].List];
    files[i] = SourceFile(table[i].Source, info.Width, info.Height, FDark);
  }
  std::vector<std::vector<QImage>> drawn(table.size());
  // Each thread takes the next unclaimed index with next++. No index is handed out twice, so the
  // threads write to different elements of drawn and need no lock.
  std::atomic<std::size_t> next{0};
  const auto draw = [&] {
    for (std::size_t i; (i = next++) < table.size();) {
      if (files[i].empty()) continue;
      try {
        drawn[i] = UnixReadImageFileSizes(files[i], PictureSizes(DvImageLists[table[i].List]));
      } catch (...) {
        // An exception leaving a thread's function would end the program, so it stops here. The
        // empty entry tells the loop below to let AddPicture read the file again.
        drawn[i].clear();
      }
    }
  };
  std::vector<std::thread> helpers;
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1, which
  // means no helpers. The calling thread counts as one: a result of 4 starts three helpers.
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // Threads that cannot be had leave their pictures to the others.
  try {
    for (unsigned i = 1; i < threads; ++i) helpers.emplace_back(draw);
  } catch (const std::system_error&) {
  }
  // The calling thread works through the same counter, so all pictures are handled even if no
  // helper could be started.
  draw();
  // From here on drawn is read by this thread alone; the helpers also refer to locals of this
  // function and must end before it does.
  for (std::thread& helper : helpers) helper.join();

  std::array<TStringList, DvImageListCount> names;
  for (TUiImageList* list : FLists) list->BeginUpdate();
  for (std::size_t i = 0; i < table.size(); ++i) {
    const TDvImageEntry& entry = table[i];
    // Exactly one slot is added per entry, fallback included, so the name added next has the same
    // position as its picture.
    AddPicture(*FLists[entry.List], entry, DvImageLists[entry.List], FDark, drawn[i].empty() ? nullptr : &drawn[i]);
    names[entry.List].Add(std::string(entry.Name));
  }
  for (int i = 0; i < DvImageListCount; ++i) {
    TUiImageList& list = *FLists[static_cast<std::size_t>(i)];
    // Blank slots come after the table's pictures, so they do not shift any picture's index. They
    // have no entry in the names.
    list.AddBlanks(DvImageLists[static_cast<std::size_t>(i)].Blanks);
    list.SetImageNames(names[static_cast<std::size_t>(i)]);
  }
  MainImages->Overlay(imgLock, 0);
  MainImages->Overlay(imgPlus, 1);
  MainImages->Overlay(imgShared, 2);
  for (TUiImageList* list : FLists) list->EndUpdate();
}

// Moves the free notification from the old target to the new one, then re-points the lists. The
// notification is what lets Notification forget a target that is destroyed first.
void TDvImages::SetAliasTarget(TDvImages* ATarget)
{
  if (ATarget == FAliasTarget) return;
  if (FAliasTarget) FAliasTarget->RemoveFreeNotification(this);
  FAliasTarget = ATarget;
  if (ATarget) ATarget->FreeNotification(this);
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* list = dynamic_cast<TUiImageList*>(Components(i));
    if (!list) continue;
    // A list without a counterpart of that name in the target gets nullptr and is detached, just
    // as when ATarget is null.
    auto* target = ATarget ? dynamic_cast<TUiImageList*>(ATarget->FindComponent(list->Name())) : nullptr;
    list->SetAliasTarget(target);
  }
}

// Clears the pointer when the target is destroyed before this set. The destructor's
// SetAliasTarget(nullptr) then returns at once instead of calling into an object that is gone.
void TDvImages::Notification(TComponent* AComponent, TOperation Operation)
{
  TDataModule::Notification(AComponent, Operation);
  // The lists detach themselves from the target's lists.
  if (Operation == opRemove && AComponent == FAliasTarget) FAliasTarget = nullptr;
}

namespace {
// One of our own 128-pixel pictures at twice its design size, drawn at its
// design size.
std::unique_ptr<TPicture> OwnPicture(const char* FileName)
{
  auto made = std::make_unique<TPicture>();
  QImage image = UnixReadImageFile(std::string(OwnPrefix) + FileName, QSize(256, 256));
  // 256 pixels at a ratio of 2 count as 128 units, with the full detail kept for high-resolution
  // screens.
  image.setDevicePixelRatio(2.0);
  made->Bitmap().SetImage(image);
  return made;
}
}  // namespace

void TDvImages::PaintTreadMarkPanel(TCanvas& Canvas, int Width, int Height, std::uint32_t TintArgb,
                                    std::uint32_t ShadeArgb, bool Twice)
{
  QPainter* painter = Canvas.Painter();
  if (!painter) return;
  const QColor tint = QColor::fromRgba(TintArgb);
  if (tint.alpha() > 0) painter->fillRect(0, 0, Width, Height, tint);
  QColor clear = QColor::fromRgba(ShadeArgb);
  QLinearGradient shade(0, 0, 0, 12);
  shade.setColorAt(0, clear);
  // Only the alpha changes, so the gradient fades out in the shade's own colour instead of
  // blending towards another one.
  clear.setAlpha(0);
  shade.setColorAt(1, clear);
  painter->fillRect(0, 0, Width, 12, shade);
  TPicture& mark = GetTreadMark();
  // Keeps the division below valid for a picture without height.
  const int markHeight = std::max(1, mark.Height());
  // The width follows the height in proportion: a mark 200 wide and 100 high on a panel 60 high is
  // drawn 200 * 60 / 100 = 120 wide. Width does not limit it.
  const TRect target{0, 0, mark.Width() * Height / markHeight, Height};
  Canvas.StretchDraw(target, *mark.Graphic());
  // The second drawing lies exactly over the first, which makes translucent parts stronger and
  // leaves opaque ones as they are.
  if (Twice) Canvas.StretchDraw(target, *mark.Graphic());
}

TPicture& TDvImages::GetTreadMark()
{
  // Every caller gets this same object, so a change to it shows everywhere. If OwnPicture throws,
  // the static stays unset and the next call tries again.
  static const std::unique_ptr<TPicture> picture = OwnPicture("Watermark.svg");
  return *picture;
}

TPicture& TDvImages::GetLogo()
{
  static const std::unique_ptr<TPicture> picture = OwnPicture("Logo.svg");
  return *picture;
}

TDvImages* DvGetImageManager(bool ADark)
{
  TDvImages*& manager = Managers()[ADark];
  // Application owns the set. When it is destroyed its destructor clears this entry, and a later
  // call would build a new one.
  if (!manager) manager = new TDvImages(Application, ADark);
  return manager;
}

TDvImages* DvFindImageManager(bool ADark)
{
  return Managers()[ADark];
}

TDvImages* DvGetOwnerImageManager(TComponent*) { return ImageManager; }

// ---------------------------------------------------------------------------
// System icons

TUiImageList* DvShellImages(TComponent* AOwner)
{
  auto list = std::make_unique<TUiImageList>(nullptr);
  list->SetScaled(true);
  list->SetWidth(16);
  list->SetHeight(16);
  list->RegisterResolutions({16, 32});
  const TDvImageListInfo info{"ShellImages", 16, 16, 0};
  // Read once: the list keeps the icons of the theme that was active when it was built.
  const bool dark = UiDarkViews.load();
  // AddPicture uses only the name and source of the entry, so the list value given here has no
  // effect. The two indexes rely on this list being new and on the order of the two calls.
  AddPicture(*list, TDvImageEntry{dilMainImages, "folder", "folder"}, info, dark);
  DirIconImageIndex = 0;
  AddPicture(*list, TDvImageEntry{dilMainImages, "package-x-generic", "package-x-generic"}, info, dark);
  ArchiveIconImageIndex = 1;
  if (AOwner) AOwner->InsertComponent(list.get());
  return list.release();
}

std::int32_t DvShellImageIndex(std::string_view APath, std::uint32_t AAttributes, bool)
{
  // The folder test comes first, so a folder whose name matches an archive mask still gets the
  // folder icon.
  if (AAttributes & 16) return DirIconImageIndex;
  if (VtMatchesMaskSet(VtExtractFileName(APath), VfsManager()->ArchiveMasks())) return ArchiveIconImageIndex;
  return -1;
}

// ---------------------------------------------------------------------------
// Recolouring

void DvReplaceHSL(THSL& AHSL, const THSL& ANew, bool ADark)
{
  AHSL.H = ANew.H;
  AHSL.S = std::min(ANew.S, AHSL.S);
  // Computed as int, so a dark colour gives a negative shift instead of wrapping. Lightness 205
  // gives 120, limited to 70 for light and 110 for dark; lightness 40 gives -45, limited to -20.
  const int shift = std::clamp(int{ANew.L} - 85, -20, DvImagesMaxD[ADark]);
  // The sum can leave the byte range: 200 with a shift of 70 is 270 and is stored as 255.
  AHSL.L = static_cast<std::uint8_t>(std::clamp(int{AHSL.L} + shift, 0, 255));
}

void DvReplaceBitmap(TBitmap& ABitmap, TColor AColor, bool ADark)
{
  QImage image = ABitmap.Image().convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return;
  TColor transparent = ABitmap.TransparentColor();
  if (transparent == clDefault) {
    // Without an explicit transparent colour, the bottom left pixel supplies it.
    const QRgb corner = image.pixel(0, image.height() - 1);
    transparent = RGBToColor(qRed(corner), qGreen(corner), qBlue(corner));
  }
  transparent = ColorToRGB(transparent) & 0xFFFFFF;
  // Changes red by one without a carry or borrow into green: red 0 goes up to 1, and red 255 goes
  // down to 254.
  const TColor moved =
      Red(transparent) == 0 ? transparent + 1 : transparent - 1;  // red is the lowest byte
  const THSL target = VtRGBToHSL(ColorToRGB(AColor));
  for (int y = 0; y < image.height(); ++y) {
    // Qt images share their data until written to; the non-const scanLine makes this copy
    // separate, so ABitmap keeps its old pixels until SetImage.
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = row[x];
      const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
      if (r == g && g == b) continue;
      const TColor color = RGBToColor(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                      static_cast<std::uint8_t>(b));
      if (color == transparent) continue;
      THSL hsl = VtRGBToHSL(color);
      // Hue is a circle of 256 steps, so values just below 256 are also near red. 253 becomes -3
      // and is recoloured, while 250 becomes -6 and is left alone.
      const int hue = hsl.H > 127 ? hsl.H - 256 : hsl.H;
      if (hue < -4 || hue > 4 || hsl.S == 0) continue;
      DvReplaceHSL(hsl, target, ADark);
      TColor result = VtHSLToRGB(hsl) & 0xFFFFFF;
      // A marker pixel that happened to get the transparent colour would vanish wherever that
      // colour is masked out.
      if (result == transparent) result = moved;
      row[x] = qRgba(Red(result), Green(result), Blue(result), qAlpha(pixel));
    }
  }
  // Taken before SetImage and put back afterwards, so the setting survives the new picture,
  // clDefault included, rather than being replaced by the colour worked out above.
  const TColor keep = ABitmap.TransparentColor();
  ABitmap.SetImage(image);
  ABitmap.SetTransparentColor(keep);
}

// ---------------------------------------------------------------------------
// Composing

void DvImageListSyncResolutions(TUiImageList& AImages, TUiImageList& AModels)
{
  // Only the number of resolutions is compared; with equal numbers nothing is registered.
  if (AImages.ResolutionCount() == AModels.ResolutionCount()) return;
  std::vector<int> widths;
  for (int i = 0; i < AImages.ResolutionCount(); ++i) widths.push_back(AImages.ResolutionByIndex(i).ResolutionWidth());
  AModels.RegisterResolutions(widths);
}

void DvDrawModel(TUiImageList& AModels, int AResolutionIndex, TBitmap& ATarget, int AModelIndex, TColor AColor,
                 bool ADark)
{
  // Lets a composer leave out a part: the target keeps what was drawn so far.
  if (AColor == clNone) return;
  const QImage model = RecolouredModel(AModels, AResolutionIndex, AModelIndex, AColor, ADark);
  // QPainter blends in the premultiplied format; the result goes back to plain ARGB32, the format
  // the pixel code here reads.
  QImage target = ATarget.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    // The inner block ends the painter before target is converted; an image must not be read while
    // a painter is still active on it.
    QPainter painter(&target);
    painter.drawImage(0, 0, model);
  }
  ATarget.SetImage(target.convertToFormat(QImage::Format_ARGB32));
}

void DvDrawFolder(TUiImageList& AModels, int AResolutionIndex, TBitmap& ATarget, TColor AColor1, TColor AColor2,
                  bool AOpen, bool AGhost, bool ADark)
{
  // A ghost folder is a single model in AColor1, and AColor2 is ignored. A normal folder is drawn
  // in two parts, the top in AColor1 and the bottom in AColor2.
  if (AGhost) {
    DvDrawModel(AModels, AResolutionIndex, ATarget, AOpen ? imgFolderGhost1 : imgFolderGhost0, AColor1, ADark);
    return;
  }
  DvDrawModel(AModels, AResolutionIndex, ATarget, AOpen ? imgFolderTop1 : imgFolderTop0, AColor1, ADark);
  DvDrawModel(AModels, AResolutionIndex, ATarget, AOpen ? imgFolderBottom1 : imgFolderBottom0, AColor2, ADark);
}

void DvReplaceModel(TUiImageList& AImages, TUiImageList& AModels, int AIndex, int AModelIndex, TColor AColor,
                    bool ADark)
{
  // The slot keeps its earlier picture. The composers differ: they start from blank, so clNone for
  // all parts empties the slot.
  if (AColor == clNone) return;
  DvImageListSyncResolutions(AImages, AModels);
  std::vector<TBitmap> bitmaps(TUiImageList::FResourceDPIs.size());
  for (std::size_t r = 0; r < bitmaps.size(); ++r) {
    // Starts from the model itself rather than from a blank bitmap, so Compose is not used here.
    AModels.GetItems(static_cast<int>(r), AModelIndex, bitmaps[r]);
    DvReplaceBitmap(bitmaps[r], AColor, ADark);
  }
  StoreResolutions(AImages, AIndex, bitmaps);
}

void DvReplace2x1Spots(TUiImageList& AImages, TUiImageList& AModels, int AIndex, TColor ALeft, TColor ARight,
                       TDvReplace2x1SpotsOptions AOptions, bool ADark)
{
  if (AOptions.Empty()) {
    // Without options this is the six-part icon with only its two main parts coloured: positions 0
    // and 3 are left and right, and the four clNone parts are skipped.
    DvReplace2x3Spots(AImages, AModels, AIndex, {ALeft, clNone, clNone, ARight, clNone, clNone}, ADark);
    return;
  }
  Compose(AImages, AModels, AIndex, [&](int R, TBitmap& Bitmap) {
    // Each side picks its model on its own: with only rsoDeleteLeft set, the left side uses the
    // delete model and the right side the ordinary one.
    DvDrawModel(AModels, R, Bitmap, AOptions.Contains(rsoDeleteLeft) ? imgSpot2x3DeleteLeft : imgSpot2x3Left, ALeft,
                ADark);
    DvDrawModel(AModels, R, Bitmap, AOptions.Contains(rsoDeleteRight) ? imgSpot2x3DeleteRight : imgSpot2x3Right,
                ARight, ADark);
  });
}

void DvReplace2x3Spots(TUiImageList& AImages, TUiImageList& AModels, int AIndex, const std::array<TColor, 6>& AColors,
                       bool ADark)
{
  // Paired by position with AColors, so AColors[3] colours imgSpot2x3Right. Changing this order
  // means changing every caller's colour order, and also which part lies on top, as later models
  // are drawn over earlier ones.
  static constexpr std::array<int, 6> Models{imgSpot2x3Left,  imgSpot2x3LeftBottom,  imgSpot2x3LeftTop,
                                             imgSpot2x3Right, imgSpot2x3RightBottom, imgSpot2x3RightTop};
  Compose(AImages, AModels, AIndex, [&](int R, TBitmap& Bitmap) {
    for (std::size_t i = 0; i < Models.size(); ++i) DvDrawModel(AModels, R, Bitmap, Models[i], AColors[i], ADark);
  });
}

void DvReplaceContentMergeable(TUiImageList& AImages, TUiImageList& AModels, TColor ALeft, TColor ARight,
                               TColor AOutput, bool ADark)
{
  // The output part is drawn last and covers the sides where they overlap. A side given as clNone
  // is missing from the new icon, even if the previous one had it.
  Compose(AImages, AModels, imgContentMergeable, [&](int R, TBitmap& Bitmap) {
    DvDrawModel(AModels, R, Bitmap, imgContentMergeableLeft, ALeft, ADark);
    DvDrawModel(AModels, R, Bitmap, imgContentMergeableRight, ARight, ADark);
    DvDrawModel(AModels, R, Bitmap, imgContentMergeableOutput, AOutput, ADark);
  });
}

void DvReplaceDirMerge(TUiImageList& AImages, TUiImageList& AModels, TColor ALeft, TColor ARight, TColor AOutput,
                       bool ADark)
{
  // Always rewrites the slot imgDirMerge from blank, so nothing of an earlier colour choice
  // remains.
  Compose(AImages, AModels, imgDirMerge, [&](int R, TBitmap& Bitmap) {
    DvDrawModel(AModels, R, Bitmap, imgDirMergeLeft, ALeft, ADark);
    DvDrawModel(AModels, R, Bitmap, imgDirMergeRight, ARight, ADark);
    DvDrawModel(AModels, R, Bitmap, imgDirMergeOutput, AOutput, ADark);
  });
}

void DvReplaceFolder(TUiImageList& AImages, TUiImageList& AModels, int AIndex, TColor AColor1, TColor AColor2,
                     bool ADark, bool AOpen, bool AGhost)
{
  Compose(AImages, AModels, AIndex, [&](int R, TBitmap& Bitmap) {
    DvDrawFolder(AModels, R, Bitmap, AColor1, AColor2, AOpen, AGhost, ADark);
  });
}

void DvReplaceFolders(TUiImageList& AImages, TUiImageList& AModels, int AIndex, TColor AColor1, TColor AColor2,
                      bool ADark, bool AGhost)
{
  // Writes two neighbouring slots, so AIndex + 1 has to be reserved for the open folder of the
  // same pair.
  DvReplaceFolder(AImages, AModels, AIndex, AColor1, AColor2, ADark, false, AGhost);
  DvReplaceFolder(AImages, AModels, AIndex + 1, AColor1, AColor2, ADark, true, AGhost);
}
