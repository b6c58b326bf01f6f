/*
 * Checks how pictures are found by name and resolution, and how image lists, cursors and the
 * application icon are built from them. Most lookup tests first write PNG files into a temporary
 * folder and point the lookup there; the others use the program's own pictures. The image name
 * tests follow a name from a placeholder index, handed out while no naming list is current, to the
 * real index once a list with names is applied. The lookup folder, the dark flag, the current
 * naming list and the cursor registry are global, so a test that changes one can affect those
 * after it.
 */
#include "UiImages.h"

#include "DvRuntimeVars.h"
#include "LclActions.h"
#include "LclApplication.h"
#include "LclClasses.h"
#include "LclCursors.h"
#include "LclMenus.h"
#include "TestFiles.h"
#include "UiImgList.h"
#include "UnixWinCursors.h"
#include "UnixWinIcons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QImage>

#include <cmath>
#include <filesystem>

#include <memory>
#include <string>

namespace {

// A PNG fixture of Width x Height in one colour.
void WritePng(const TTestFolder& Folder, const std::string& Name, int Width, int Height, QRgb Colour)
{
  QImage image(Width, Height, QImage::Format_ARGB32);
  // Forces alpha to 255 so that callers can pass plain RGB: 0x0000FF is saved as opaque blue.
  image.fill(0xFF000000 | Colour);
  // A failed assertion here leaves only this helper, and the calling test runs on without the
  // file.
  ASSERT_TRUE(image.save(QString::fromStdString(Folder.File(Name + ".png"))));
}

// Points the image lookup at a fixture folder while it lives.
class TImageFixtures {
public:
  // Folder is built before this body runs and destroyed after the destructor's body, so the lookup
  // is turned away from the folder before the folder goes.
  TImageFixtures() { UiSetImageResourceFolder(Folder.Path()); }
  ~TImageFixtures() { UiSetImageResourceFolder({}); }
  TTestFolder Folder;
};

// Drops the alpha byte so that a pixel compares directly with an 0xRRGGBB value.
QRgb PixelOf(TBitmap& Bitmap, int X, int Y) { return Bitmap.Image().pixel(X, Y) & 0xFFFFFF; }

}  // namespace

TEST(UiImageResources, DpiToResource)
{
  // Each step is tried on its edge and one above it: 96 keeps the plain picture while 97 already
  // takes the 120 one, and 144 and 145 part in the same way. Values past the last step stay at
  // 192, and 0 counts as 96.
  struct {
    int PPI;
    const char* Suffix;
    int ResourcePPI;
  } cases[] = {{0, "", 96},       {96, "", 96},       {97, "_125", 120}, {110, "_125", 120}, {120, "_125", 120},
               {121, "_150", 144}, {144, "_150", 144}, {145, "_200", 192}, {168, "_200", 192}, {400, "_200", 192}};
  for (const auto& c : cases) {
    // Both outputs start with wrong values, so a case that left the suffix unwritten instead of
    // clearing it would fail.
    std::string suffix = "stale";
    int resourcePPI = 0;
    UiDpiToResource(c.PPI, suffix, resourcePPI);
    EXPECT_EQ(suffix, c.Suffix) << c.PPI;
    EXPECT_EQ(resourcePPI, c.ResourcePPI) << c.PPI;
  }
}

TEST(UiImageResources, BestMatchAndScaling)
{
  TImageFixtures fixtures;
  // Red marks the plain files and blue the "_150" one, so the colour of the result tells which
  // file it came from.
  WritePng(fixtures.Folder, "PLAIN", 16, 16, 0xFF0000);
  WritePng(fixtures.Folder, "BOTH", 16, 16, 0xFF0000);
  WritePng(fixtures.Folder, "BOTH_150", 24, 24, 0x0000FF);
  // The scaled size is the file's size times PPI / ResPPI. PLAIN at 144 is 16 * 144 / 96 = 24, and
  // BOTH at 120 finds no "_125" file and gives 16 * 120 / 96 = 20 from the plain one. BOTH at 144
  // uses its 24 pixel file unscaled.
  struct {
    const char* Name;
    int PPI;
    int ResPPI;  // of the best match
    int Size;    // of the scaled bitmap
    QRgb Colour;
  } cases[] = {
      {"PLAIN", 0, 96, 16, 0xFF0000},   {"PLAIN", 144, 96, 24, 0xFF0000}, {"BOTH", 144, 144, 24, 0x0000FF},
      {"BOTH", 96, 96, 16, 0xFF0000},   // a missing "_200" falls back to the plain picture, not to "_150"
      {"BOTH", 192, 96, 32, 0xFF0000},  {"BOTH", 120, 96, 20, 0xFF0000},
  };
  for (const auto& c : cases) {
    int resPPI = 0;
    std::unique_ptr<TBitmap> match = UiDpiScaledBitmapCreateBestMatch(c.Name, c.PPI, resPPI);
    EXPECT_EQ(resPPI, c.ResPPI) << c.Name << " " << c.PPI;
    std::unique_ptr<TBitmap> scaled = UiDpiScaledBitmapCreate(c.Name, c.PPI);
    EXPECT_EQ(scaled->Width(), c.Size) << c.Name << " " << c.PPI;
    EXPECT_EQ(scaled->Height(), c.Size) << c.Name << " " << c.PPI;
    // Sampled in the middle, away from the borders, where scaling could blend in other values.
    EXPECT_EQ(PixelOf(*scaled, c.Size / 2, c.Size / 2), c.Colour) << c.Name << " " << c.PPI;
  }
}

TEST(UiImageResources, BadAndMissingNamesRaise)
{
  TImageFixtures fixtures;
  // A file outside the fixture folder that a path could reach.
  TTestFolder outside;
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::red);
  image.save(QString::fromStdString(outside.File("x.png")));
  // Climbs out of the fixture folder and into its sibling. For a path with a trailing separator
  // parent_path() only drops that separator, so filename() then yields the folder's own name.
  const std::string escape = "../" + std::filesystem::path(outside.Path()).parent_path().filename().string() + "/x";
  // A backslash is no separator here, but names with one are refused all the
  // same, even when such a file exists.
  image.save(QString::fromStdString(fixtures.Folder.File("a\\b.png")));
  // A malformed name raises even from the existence check, whereas a well-formed name without a
  // file just gives false there.
  for (const std::string& name : {escape, std::string("a/b"), std::string("a\\b"), std::string(".."), std::string()}) {
    EXPECT_THROW(UiImageResourceExists(name), EResNotFound) << name;
    EXPECT_THROW(UiBitmapCreate(name), EResNotFound) << name;
    EXPECT_THROW(UiCursorLoad(name), EResNotFound) << name;
  }
  EXPECT_FALSE(UiImageResourceExists("NO_SUCH_PICTURE"));
  EXPECT_THROW(UiDpiScaledBitmapCreate("NO_SUCH_PICTURE", 192), EResNotFound);
  // A broken file is a graphic error, not a crash.
  WriteTestFile(fixtures.Folder.File("BROKEN.png"), "not a png");
  EXPECT_THROW(UiBitmapCreate("BROKEN"), EInvalidGraphic);
}

TEST(UiImageResources, OversizedPicturesAreRefused)
{
  TTestFolder folder;
  // Only a few bytes long: the declared width and height are what make it too large, not the size
  // of the file.
  WriteTestFile(folder.File("huge.svg"),
                "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"><rect width=\"10\" "
                "height=\"10\"/></svg>");
  EXPECT_THROW(UnixReadImageFile(folder.File("huge.svg")), EInvalidGraphic);
  // A PNG wider than the limit is refused from its header.
  QImage wide(LclMaxImageSide + 1, 1, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  ASSERT_TRUE(wide.save(QString::fromStdString(folder.File("wide.png"))));
  EXPECT_THROW(UnixReadImageFile(folder.File("wide.png")), EInvalidGraphic);
  EXPECT_THROW(UnixReadImageFile(folder.File("huge.svg"), QSize(20000, 20000)), EInvalidGraphic);
  // The same file reads well at 8 x 8, so with a requested size it is that size which is held to
  // the limit, not the one declared in the SVG.
  EXPECT_EQ(UnixReadImageFile(folder.File("huge.svg"), QSize(8, 8)).size(), QSize(8, 8));
}

TEST(UiImageResources, TableNamesByResolutionAndAppearance)
{
  // Theme icons: the dark picture differs from the light one, and a
  // resolution suffix renders the SVG at that size (in either order).
  struct {
    // The suffix scales the base size: 16 becomes 24 with "_150" and 20 with "_125", and the
    // dialog icon's 64 at "_200" means a base of 32. Only the width is compared, because
    // crIBeamBusy is a strip of frames stacked downwards and so not square.
    const char* Name;
    int Size;
  } cases[] = {{"SCROLL_LEFT", 16},          {"SCROLL_LEFT_150", 24},      {"SCROLL_LEFT_DARK_200", 32},
               {"SCROLL_LEFT_200_DARK", 32}, {"TAB_CLOSE_125", 20},        {"dialog_warning_200", 64},
               {"crIBeamBusy", 16},          {"scroll_right", 16},         {"APP_ICON", 256},
               {"crHelp_200", 32}};
  for (const auto& c : cases) {
    ASSERT_TRUE(UiImageResourceExists(c.Name)) << c.Name;
    std::unique_ptr<TBitmap> bitmap = UiBitmapCreate(c.Name);
    EXPECT_EQ(bitmap->Width(), c.Size) << c.Name;
    EXPECT_TRUE(bitmap->Transparent());
  }
  // Both are 32 pixels wide, so the difference has to come from the drawing and not from the size.
  EXPECT_NE(UiBitmapCreate("SCROLL_LEFT_200")->Image(), UiBitmapCreate("SCROLL_LEFT_DARK_200")->Image());
  // Our own cursor pictures have no dark variant.
  EXPECT_FALSE(UiImageResourceExists("crHelp_DARK"));
}

TEST(UiImages, SharedListsPerResolutionAndAppearance)
{
  // ScrollImages chooses by this global flag as well as by the resolution, so it is set before the
  // first call.
  UiDarkViews = false;
  TUiImageList* light = TUiImages::ScrollImages(144);
  // Drawn from the pixels that fit the screen's ratio.
  const double ratio = qGuiApp->devicePixelRatio();
  // With no control given, the screen's ratio decides: at 1.5 the 32 pixel pictures are used, at 1
  // the 16 pixel ones. The logical width stays 16 in both cases.
  EXPECT_EQ(ResolutionForControl(*light, nullptr).ResolutionWidth(), ratio > 1 ? 32 : 16);
  EXPECT_EQ(WidthForControl(*light, nullptr), 16);
  // The same resolution and appearance give the same list again, so callers share it and must not
  // delete it.
  EXPECT_EQ(TUiImages::ScrollImages(144), light);
  ASSERT_EQ(light->Count(), 2);
  EXPECT_NE(TUiImages::ScrollImages(192), light);
  UiDarkViews = true;
  TUiImageList* dark = TUiImages::ScrollImages(144);
  EXPECT_NE(dark, light);
  ASSERT_EQ(dark->Count(), 2);
  TBitmap lightLeft, darkLeft;
  // Resolution index 1 holds the 32 pixel pictures, index 0 the 16 pixel ones.
  light->GetItems(1, 0, lightLeft);
  dark->GetItems(1, 0, darkLeft);
  EXPECT_EQ(lightLeft.Width(), 32);
  EXPECT_NE(lightLeft.Image(), darkLeft.Image());
  UiDarkViews = false;
  // Switching back hands out the earlier light list again instead of building another.
  EXPECT_EQ(TUiImages::ScrollImages(144), light);
  EXPECT_EQ(TUiImages::TabCloseImages(96)->Width(), 16);
  EXPECT_EQ(TUiImages::TabCloseImages(96)->Count(), 1);
}

TEST(UiImageNames, PlaceholdersForNamesReadWithoutAList)
{
  // Names of their own: the placeholder list lives for the whole program.
  const int before = FixupImageNames().Count();
  TImageIndex a = 0, b = 0, again = 0;
  ASSERT_TRUE(UiIdentToImageIndex("phAlpha", a));
  ASSERT_TRUE(UiIdentToImageIndex("phBeta", b));
  ASSERT_TRUE(UiIdentToImageIndex("phAlpha", again));
  // A placeholder is the first placeholder value plus the name's position in the list. With three
  // names there before, phAlpha gets first + 3 and phBeta first + 4; reading phAlpha again finds
  // its entry and adds none. Counting from the earlier size keeps the test independent of names
  // read before it.
  EXPECT_EQ(a, UiImagePlaceholderFirst + before);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(again, a);
  TImageIndex none = 7;
  EXPECT_FALSE(UiIdentToImageIndex("", none));

  TUiImageList list(nullptr);
  list.ImageNames().SetCommaText("zero,one,two");
  std::string name;
  EXPECT_FALSE(UiImageIndexToIdent(1, name));  // no naming list
  // From here to the matching end call, names and indexes are resolved against this list instead
  // of the placeholder list.
  UiImagesStateBegin(&list);
  EXPECT_EQ(CurImages(), &list);
  EXPECT_TRUE(UiImageIndexToIdent(1, name));
  EXPECT_EQ(name, "one");
  EXPECT_FALSE(UiImageIndexToIdent(5, name));
  EXPECT_FALSE(UiImageIndexToIdent(-1, name));
  TImageIndex index = 0;
  EXPECT_TRUE(UiIdentToImageIndex("two", index));
  EXPECT_EQ(index, 2);
  // While a naming list is current an unknown name fails; it does not fall back to a placeholder,
  // even though phAlpha has one.
  EXPECT_FALSE(UiIdentToImageIndex("phAlpha", index));  // not a name of this list
  UiImagesStateEnd();
  EXPECT_EQ(CurImages(), nullptr);
  // A plain image list is no naming list.
  TImageList plain(nullptr);
  UiImagesStateBegin(&plain);
  EXPECT_EQ(CurImages(), nullptr);
}

TEST(UiImageNames, SetImagesResolvesPlaceholdersOfAComponentTree)
{
  // These reads need no naming list to be current; with one they would be looked up in it and
  // fail.
  TImageIndex copy = 0, paste = 0, gone = 0;
  ASSERT_TRUE(UiIdentToImageIndex("treeCopy", copy));
  ASSERT_TRUE(UiIdentToImageIndex("treePaste", paste));
  ASSERT_TRUE(UiIdentToImageIndex("treeGone", gone));

  TComponent root(nullptr);
  auto* item = new TMenuItem(&root);
  auto* owner = new TComponent(&root);
  auto* image = new TUiImage(owner);  // owned two levels down
  auto* actions = new TActionList(&root);
  // The action has no owner, so the walk over the tree can reach it only through the action list
  // it is attached to.
  TAction action(nullptr);
  action.SetActionList(actions);
  item->SetImageIndex(paste);
  image->SetImageIndex(copy);
  action.SetImageIndex(gone);
  auto* untouched = new TMenuItem(&root);
  untouched->SetImageIndex(4);

  TUiImageList list(nullptr);
  // Placeholders survive a list without names, so a later call with the names filled in can still
  // resolve them.
  UiSetImages(&root, &list);  // no names yet: nothing happens
  EXPECT_EQ(item->ImageIndex(), paste);
  list.ImageNames().SetCommaText("treePaste,other,treeCopy");
  UiSetImages(&root, &list);
  // The new index is the name's position in the list: treePaste is 0 and treeCopy is 2.
  EXPECT_EQ(item->ImageIndex(), 0);
  EXPECT_EQ(image->ImageIndex(), 2);
  EXPECT_EQ(action.ImageIndex(), -1);  // a name the list lacks
  // An ordinary index is no placeholder and passes through unchanged.
  EXPECT_EQ(untouched->ImageIndex(), 4);
  action.SetActionList(nullptr);
}

TEST(UiCursors, AnimatedStripIsCutIntoFrames)
{
  TBitmap strip;
  strip.SetSize(16, 240);
  QImage image(16, 240, QImage::Format_ARGB32);
  // Each frame gets a red value of its own, frame * 16, which ends at 224 and so fits a byte.
  // Frame 3 must come out with red 48; a cut at the wrong row would show a neighbour's value.
  for (int frame = 0; frame < 15; ++frame)
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) image.setPixel(x, frame * 16 + y, qRgba(frame * 16, 0, 0, 255));
  strip.SetImage(image);
  // 240 rows over 15 frames make 16 rows each, and the one hot spot is given to all of them.
  HCURSOR cursor = LoadAnimatedCursor(strip, 15, Point(15, 11));
  ASSERT_TRUE(cursor);
  ASSERT_EQ(cursor->Frames.size(), 15u);
  for (int frame = 0; frame < 15; ++frame) {
    const QCursor& c = cursor->Frames[frame];
    EXPECT_EQ(c.hotSpot(), QPoint(15, 11));
    const QImage pixels = c.pixmap().toImage();
    EXPECT_EQ(pixels.size(), QSize(16, 16));
    EXPECT_EQ(qRed(pixels.pixel(8, 8)), frame * 16) << frame;
  }
  // The program's own strip.
  HCURSOR busy = LoadAnimatedCursor(0, "crIBeamBusy", 15, Point(15, 11));
  ASSERT_TRUE(busy);
  ASSERT_EQ(busy->Frames.size(), 15u);
  // Drawn for the screen's ratio: 16 x 16 logical pixels.
  const QPixmap first = busy->Frames[0].pixmap();
  EXPECT_EQ(first.deviceIndependentSize(), QSizeF(16, 16));
  // The pixel size is rounded up: a ratio of 1.1 gives 17.6 and so 18 pixels, while the logical
  // size stays 16.
  EXPECT_EQ(first.width(), static_cast<int>(std::ceil(16 * qGuiApp->devicePixelRatio())));
  EXPECT_EQ(busy->Frames[14].hotSpot(), QPoint(15, 11));
}

TEST(UiCursors, BadFrameCountsRaise)
{
  TBitmap strip;
  strip.SetSize(16, 240);
  // Zero and negative counts are refused, as are 7, which leaves 2 of the 240 rows over, and 241,
  // which is more frames than rows.
  for (int frames : {0, -1, 7, 241})
    EXPECT_THROW(LoadAnimatedCursor(strip, frames, Point(0, 0)), EInvalidGraphic) << frames;
  TBitmap empty;
  EXPECT_THROW(LoadAnimatedCursor(empty, 1, Point(0, 0)), EInvalidGraphic);
  // A missing strip fails in the lookup, hence the resource error and not the graphic one.
  EXPECT_THROW(LoadAnimatedCursor(0, "NO_SUCH_STRIP", 15, Point(0, 0)), EResNotFound);
}

TEST(UiCursors, ScreenCursorsAreRegistered)
{
  UiLoadScreenCursors();
  TLclCursorRegistry& registry = LclCursorRegistry();
  // Asserted rather than expected, because the checks below dereference the registered cursors.
  for (TCursor c : {TCursor(1), TCursor(2), TCursor(3), TCursor(4), TCursor(5), TCursor(6), crHelp})
    ASSERT_NE(registry.Cursors(c), nullptr) << c;
  EXPECT_EQ(registry.Cursors(5)->Frames.size(), 15u);
  EXPECT_EQ(registry.Cursors(6)->Frames[0].hotSpot(), QPoint(8, 8));
  EXPECT_EQ(registry.Cursors(2)->Frames[0].hotSpot(), QPoint(1, 1));
  // This one is a shape of Qt's own, not a picture of the program.
  EXPECT_EQ(registry.Cursors(3)->Frames[0].shape(), Qt::OpenHandCursor);
  // The registry outlives the test, so its entries are cleared again.
  for (TCursor c : {TCursor(1), TCursor(2), TCursor(3), TCursor(4), TCursor(5), TCursor(6), crHelp})
    registry.SetCursor(c, nullptr);
}

TEST(UiAppIcon, LoadsOurIcon)
{
  // One call has to set both the application object's icon and Qt's window icon.
  TWinIcon::LoadApplicationIcon();
  ASSERT_FALSE(Application->Icon().Empty());
  EXPECT_EQ(Application->Icon().Width(), 256);
  EXPECT_FALSE(QApplication::windowIcon().isNull());
}
