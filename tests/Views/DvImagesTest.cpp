// The image sets built from the picture table, the colour rule of the
// dynamic icons, the composers, the system icons and a contact sheet of both
// sets for review.
#include "DvImages.h"

#include "DvColors.h"
#include "DvRuntimeVars.h"
#include "LclApplication.h"
#include "LclBitmaps.h"
#include "LclWindowTest.h"
#include "TestFiles.h"
#include "UiImgList.h"
#include "UnixWinIcons.h"
#include "VfsArchiveZip.h"
#include "VfsManagerImpl.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Indexed by TDvImageList, so the order must match DvImageLists. Each number is the count of named
// pictures at the front of a list, and info.Blanks empty slots follow them. The main list has 237
// names in slots 0 to 236 and 361 slots in all, so 237 is its first blank one.
constexpr std::array<int, DvImageListCount> NamedCounts{9, 11, 4, 3, 1, 3, 15, 15, 237, 25, 13, 11};

// A 1 x N bitmap of the given pixels (0xAARRGGBB).
void FillRow(TBitmap& Bitmap, const std::vector<QRgb>& Pixels)
{
  // Format_ARGB32 keeps colour and alpha unmultiplied, so a pixel written with alpha 90 reads back
  // with its exact colour.
  QImage image(static_cast<int>(Pixels.size()), 1, QImage::Format_ARGB32);
  for (std::size_t i = 0; i < Pixels.size(); ++i) image.setPixel(static_cast<int>(i), 0, Pixels[i]);
  Bitmap.SetImage(image);
}

// A TColor holds red in its lowest byte and a QRgb holds blue there, so the channels are taken one
// by one: 0x204060 is red 0x60, green 0x40, blue 0x20. qRgb sets the alpha to 255.
QRgb Opaque(TColor Color) { return qRgb(Red(Color), Green(Color), Blue(Color)); }

// Drops the alpha, so a test that cares about transparency has to check qAlpha as well.
TColor ColorOf(QRgb Pixel) { return RGBToColor(qRed(Pixel), qGreen(Pixel), qBlue(Pixel)); }

// Image Index of List at resolution index R.
QImage ItemImage(TUiImageList& List, int R, int Index)
{
  // R is 0 for the design size and 1 for twice that size. The image is returned by value and so
  // outlives the local bitmap.
  TBitmap bitmap;
  List.GetItems(R, Index, bitmap);
  return bitmap.Image();
}

bool HasInk(const QImage& Image)
{
  // Alpha alone decides: an opaque black pixel is ink, a coloured one with alpha 0 is not. An
  // image without pixels has no ink.
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (qAlpha(Image.pixel(x, y)) > 0) return true;
  return false;
}

}  // namespace

// Hue comes straight from the new colour, saturation is the lower of the two, and lightness is
// worked out from both and limited differently in the light and the dark set.
TEST(DvImagesColorRule, ReplaceHSLShiftsLightnessWithinItsBounds)
{
  struct TCase {
    std::uint8_t NewL;
    bool Dark;
    std::uint8_t Expected;
  };
  // The model pixel has lightness 128 throughout. A new lightness of 128 gives 171 in both sets,
  // while 255 ends at 198 in the light set and at 238 in the dark one.
  const TCase cases[] = {{128, false, 171}, {40, false, 108}, {255, false, 198}, {255, true, 238}, {128, true, 171}};
  for (const TCase& c : cases) {
    THSL pixel{0, 255, 128};
    DvReplaceHSL(pixel, THSL{85, 200, c.NewL}, c.Dark);
    // int{} prints the lightness as a number; a std::uint8_t would go to the stream as a
    // character.
    EXPECT_EQ(pixel, (THSL{85, 200, c.Expected})) << int{c.NewL} << " dark " << c.Dark;
  }
  // Never more saturation than the model had.
  THSL pale{0, 90, 128};
  // The new colour asks for saturation 250 but the model has 90, so 90 stays. The new lightness of
  // 85 leaves the model's 128 as it was.
  DvReplaceHSL(pale, THSL{170, 250, 85}, false);
  EXPECT_EQ(pale, (THSL{170, 90, 128}));
}

TEST(DvImagesColorRule, ReplaceBitmapRecoloursOnlyMarkerPixels)
{
  const TColor marker = VtHSLToRGB(THSL{0, 255, 128});
  // Ten hue steps away from the marker and otherwise equal to it, to show that a near red is not
  // taken for a marker.
  const TColor hue10 = VtHSLToRGB(THSL{10, 255, 128});
  const TColor color = VtHSLToRGB(THSL{170, 200, 40});
  // What the rule makes of the marker's and the colour's HSL as the pixels
  // hold them (the conversions round).
  auto recoloured = [](TColor Pixel, TColor Into, bool Dark) {
    // Goes through RGB and back as the bitmap code must, so the expected value carries the same
    // rounding. The mask leaves just the three colour bytes, which is what ColorOf returns.
    THSL hsl = VtRGBToHSL(Pixel);
    DvReplaceHSL(hsl, VtRGBToHSL(Into), Dark);
    return VtHSLToRGB(hsl) & 0xFFFFFF;
  };
  const TColor expected = recoloured(marker, color, false);
  // Ties the computed expectation to the table of the test above, where lightness 40 gives 108.
  // Without it a rule that did nothing would agree with itself.
  EXPECT_NEAR(VtRGBToHSL(expected).L, 108, 1);
  const TColor transparent = 0x204060;
  TBitmap bitmap;
  // In order: a marker, a grey, the bitmap's transparent colour, the near red, a marker with alpha
  // 90 and an empty pixel. Just the first and the fifth may change.
  FillRow(bitmap, {Opaque(marker), Opaque(0x808080), Opaque(transparent), Opaque(hue10), qRgba(Red(marker), 0, 0, 90),
                   qRgba(0, 0, 0, 0)});
  bitmap.SetTransparentColor(transparent);
  DvReplaceBitmap(bitmap, color, false);
  const QImage& image = bitmap.Image();
  EXPECT_EQ(ColorOf(image.pixel(0, 0)), expected);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
  EXPECT_EQ(ColorOf(image.pixel(1, 0)), TColor(0x808080));
  EXPECT_EQ(ColorOf(image.pixel(2, 0)), transparent);
  EXPECT_EQ(ColorOf(image.pixel(3, 0)), hue10);
  // A half-transparent marker pixel keeps its alpha.
  EXPECT_EQ(ColorOf(image.pixel(4, 0)), expected);
  EXPECT_EQ(qAlpha(image.pixel(4, 0)), 90);
  EXPECT_EQ(image.pixel(5, 0), qRgba(0, 0, 0, 0));

  // A result equal to the transparent colour moves its red by one; a red of 0
  // moves up.
  const TColor darkMarker = VtHSLToRGB(THSL{0, 255, 100});
  const TColor blue = VtHSLToRGB(THSL{170, 255, 85});
  // Makes sure the second pair really reaches the case of red 0; with another red both rounds
  // would test the step down.
  ASSERT_EQ(Red(recoloured(darkMarker, blue, false)), 0);
  for (const auto& [model, into] : {std::pair{marker, color}, std::pair{darkMarker, blue}}) {
    // The outcome is computed first and then declared transparent, so the recoloured pixel would
    // vanish if it were left at that value.
    const TColor clashing = recoloured(model, into, false);
    TBitmap clash;
    FillRow(clash, {Opaque(model)});
    clash.SetTransparentColor(clashing);
    DvReplaceBitmap(clash, into, false);
    // Red is the lowest byte of a TColor, so adding or subtracting one changes red alone. At red 0
    // a subtraction would borrow from green, hence the step up.
    EXPECT_EQ(ColorOf(clash.Image().pixel(0, 0)), Red(clashing) == 0 ? clashing + 1 : clashing - 1);
  }
}

// One light set for the tests of this file (made once, owned by the
// application as the program's are).
class DvImageSets : public testing::Test {
protected:
  // Each call returns the same set, so whatever one test composes into a slot is still there for
  // the tests that run after it.
  static TDvImages& Light() { return *DvGetImageManager(false); }
  static TDvImages& DarkSet() { return *DvGetImageManager(true); }
};

// Expects the blank slots to be untouched. Other tests of this fixture compose into the same
// shared sets, so this one is declared before them and must stay there.
TEST_F(DvImageSets, ListsCountsNamesBlanksAndOverlays)
{
  for (TDvImages* set : {&Light(), &DarkSet()}) {
    for (int i = 0; i < DvImageListCount; ++i) {
      const TDvImageListInfo& info = DvImageLists[static_cast<std::size_t>(i)];
      TUiImageList& list = *set->Lists(static_cast<TDvImageList>(i));
      SCOPED_TRACE(std::string(info.Name));
      EXPECT_EQ(list.Name(), info.Name);
      EXPECT_EQ(list.Width(), info.Width);
      EXPECT_EQ(list.Height(), info.Height);
      EXPECT_EQ(list.ImageNames().Count(), NamedCounts[static_cast<std::size_t>(i)]);
      EXPECT_EQ(list.Count(), NamedCounts[static_cast<std::size_t>(i)] + info.Blanks);
      // Both resolutions, every named picture drawn, every blank empty.
      const QImage first = ItemImage(list, 1, 0);
      EXPECT_EQ(first.width(), 2 * info.Width);
      EXPECT_EQ(first.height(), 2 * info.Height);
      // One comparison covers both halves of a list: ink is required below the named count and
      // forbidden from there on. A picture that failed to draw and a blank that was drawn on both
      // fail, with the slot number in the message.
      for (int k = 0; k < list.Count(); ++k)
        EXPECT_EQ(HasInk(ItemImage(list, 0, k)), k < NamedCounts[static_cast<std::size_t>(i)]) << k;
    }
    EXPECT_EQ(set->MainImages->ImageNames().Strings(imgSave), "imgSave");
    EXPECT_EQ(set->MainImages->GetImageIndexFromName("imgSave"), 118);
    EXPECT_EQ(set->MainImages->OverlayImage(0), imgLock);
    EXPECT_EQ(set->MainImages->OverlayImage(1), imgPlus);
    EXPECT_EQ(set->MainImages->OverlayImage(2), imgShared);
    // The main list has three overlays; an overlay number without a picture gives -1.
    EXPECT_EQ(set->MainImages->OverlayImage(3), -1);
  }
  // Written as plain numbers so that a shift of the constants shows up here, even if the overlays
  // shifted with them.
  EXPECT_EQ(imgLock, 19);
  EXPECT_EQ(imgPlus, 32);
  EXPECT_EQ(imgShared, 39);
  EXPECT_FALSE(Light().Dark());
  EXPECT_TRUE(DarkSet().Dark());
  EXPECT_EQ(Light().Owner(), Application);
  EXPECT_EQ(DvGetImageManager(false), &Light());
}

// Records the sets OnLoaded reports.
struct TLoadedSets {
  // The pointers are not owned and are compared by address.
  std::vector<std::pair<TDvImages*, bool>> Calls;
  void Loaded(void*, TDvImages& Images, bool Dark) { Calls.emplace_back(&Images, Dark); }
};

TEST_F(DvImageSets, EveryLoadReportsTheSetButAnAliasDoesNot)
{
  TLoadedSets loaded;
  // OnLoaded is one static hook for all sets, and here it points at a local object. The guard
  // below is declared after that object and therefore clears the hook before the object goes.
  TDvImages::OnLoaded = VtMethod<&TLoadedSets::Loaded>(&loaded);
  const auto clear = VtOnScopeExit([] { TDvImages::OnLoaded = {}; });
  auto dark = std::make_unique<TDvImages>(nullptr, true);
  std::unique_ptr<TDvImages> alias(TDvImages::CreateAlias(nullptr, dark.get()));
  // One call for two objects: making the alias reported nothing. It is an ASSERT because the next
  // lines read element 0.
  ASSERT_EQ(loaded.Calls.size(), 1u);
  EXPECT_EQ(loaded.Calls[0].first, dark.get());
  EXPECT_TRUE(loaded.Calls[0].second);
  EXPECT_EQ(alias->MainImages->AliasTarget(), dark->MainImages);
  EXPECT_EQ(alias->MainImages->Count(), dark->MainImages->Count());
  // Freeing the target leaves the alias with empty lists, nothing dangling.
  dark.reset();
  EXPECT_EQ(alias->AliasTarget(), nullptr);
  EXPECT_EQ(alias->MainImages->AliasTarget(), nullptr);
  EXPECT_EQ(alias->MainImages->Count(), 0);
  // An alias that lost its target can be given a new one. This comes after the count of calls, as
  // fetching the light set may load it and add a report.
  alias->SetAliasTarget(DvGetImageManager(false));
  // 237 named pictures and 124 blanks, as in the light set itself.
  EXPECT_EQ(alias->MainImages->Count(), 361);
}

TEST_F(DvImageSets, EveryTableNameResolvesInBothThemesOrToOurPicture)
{
  for (const TDvImageEntry& entry : DvImageTable()) {
    SCOPED_TRACE(std::string(entry.Name));
    // The table mixes two kinds of source: pictures built into the program as Qt resources, and
    // names to be looked up in the icon theme. The second kind needs the Breeze themes installed
    // on the machine that runs the test.
    if (DvIsOwnImage(entry.Source)) {
      const std::string path = ":/duvessa/dv/" + std::string(entry.Source);
      ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));
      const TDvImageListInfo& info = DvImageLists[entry.List];
      EXPECT_TRUE(HasInk(UnixReadImageFile(path, QSize(info.Width, info.Height))));
      continue;
    }
    const int size = DvImageLists[entry.List].Width;
    for (const bool dark : {false, true}) {
      const std::string file = DvThemeIconFile(entry.Source, size, dark);
      EXPECT_FALSE(file.empty()) << entry.Source << " dark " << dark;
      // The slashes on both sides matter: "/breeze/" does not occur in "/breeze-dark/", so a light
      // icon taken from the dark theme fails, and the other way round.
      EXPECT_NE(file.find(dark ? "/breeze-dark/" : "/breeze/"), std::string::npos) << file;
    }
  }
}

// A theme's pictures by name: the smallest size folder that fits, in context
// order within a size, else the largest; links to files count, other
// entries and size folders that are no plain number do not.
TEST_F(DvImageSets, ThemePicturesAreFoundByNameSizeAndContext)
{
  TTestFolder themes;
  // Path is relative to the test's folder. The parent folders are made first because each picture
  // lies in a context and a size folder of its own.
  const auto put = [&themes](const std::string& Path) {
    std::filesystem::create_directories(std::filesystem::path(themes.File(Path)).parent_path());
    WriteTestFile(themes.File(Path), "<svg/>");
  };
  put("breeze/actions/16/both.svg");
  put("breeze/places/16/both.svg");
  put("breeze/places/22/both.svg");
  put("breeze/places/32/places-only.svg");
  put("breeze/status/22/status-only.svg");
  put("breeze/actions/16@2x/retina.svg");
  put("breeze/actions/symbolic/plain.svg");
  put("breeze/actions/22/not-svg.png");
  put("breeze-dark/actions/22/both.svg");
  // A folder whose name ends in .svg must not be taken for a picture.
  std::filesystem::create_directories(themes.File("breeze/actions/22/folder.svg"));
  std::filesystem::create_directories(themes.File("breeze/actions/48"));
  // The link is the sole "linked" entry, so finding it proves that links to files are followed.
  std::filesystem::create_symlink(themes.File("breeze/places/22/both.svg"), themes.File("breeze/actions/48/linked.svg"));
  DvSetIconThemeFolder(themes.Path());
  // The theme folder is a setting of the whole process; left on the test's folder it would make
  // later lookups miss.
  const auto restore = VtOnScopeExit([] { DvSetIconThemeFolder("/usr/share/icons"); });
  // For "both" in the light theme, sizes 16 and 22 exist. A request for 20 skips 16 and takes 22;
  // a request for 64 fits neither and takes the larger, 22; a request for 16 finds two and takes
  // actions before places. The dark theme does not borrow from the light one, so "places-only"
  // gives nothing there.
  struct TCase {
    std::string Name;
    int Size;
    bool Dark;
    std::string Expected;  // below the theme folder; empty for none
  } cases[] = {
      {"both", 16, false, "breeze/actions/16/both.svg"},       // actions before places
      {"both", 8, false, "breeze/actions/16/both.svg"},        // the smallest that fits
      {"both", 20, false, "breeze/places/22/both.svg"},        // the next size up
      {"both", 64, false, "breeze/places/22/both.svg"},        // too small everywhere: the largest
      {"both", 16, true, "breeze-dark/actions/22/both.svg"},   // the dark theme's own
      {"places-only", 16, false, "breeze/places/32/places-only.svg"},
      {"status-only", 48, false, "breeze/status/22/status-only.svg"},
      {"linked", 16, false, "breeze/actions/48/linked.svg"},
      {"retina", 16, false, ""},
      {"plain", 16, false, ""},
      {"not-svg", 22, false, ""},
      {"folder", 22, false, ""},
      {"missing", 16, false, ""},
      {"../places/22/both", 16, false, ""},
      {"places-only", 16, true, ""},
  };
  for (const TCase& c : cases) {
    const std::string expected = c.Expected.empty() ? "" : themes.File(c.Expected);
    EXPECT_EQ(DvThemeIconFile(c.Name, c.Size, c.Dark), expected) << c.Name << " " << c.Size << " dark " << c.Dark;
  }
}

TEST_F(DvImageSets, AMissingThemePictureGetsTheFallbackAndOneLogLine)
{
  // A theme folder with only the save icon, in the light theme.
  TTestFolder themes;
  // Looked up while the installed theme is still in use; after the switch below this picture would
  // not be found.
  const std::string save = DvThemeIconFile("document-save", 16, false);
  ASSERT_FALSE(save.empty());
  std::filesystem::create_directories(themes.File("breeze/actions/16"));
  std::filesystem::copy_file(save, themes.File("breeze/actions/16/document-save.svg"));
  // Static, so that the lambda can reach it without a capture. It is cleared because a repeated
  // run in one process would find the old lines.
  static std::vector<std::string> lines;
  lines.clear();
  DvSetImagesLog([](const std::string& Line) { lines.push_back(Line); });
  DvSetIconThemeFolder(themes.Path());
  // The constructor draws all lists at once, so the folder and the log are needed just around this
  // line and can be put back directly after it.
  TDvImages sparse(nullptr, false);
  DvSetIconThemeFolder("/usr/share/icons");
  DvSetImagesLog(nullptr);

  int themed = 0;
  // Adds a bool per entry, which counts the pictures that come from the theme.
  for (const TDvImageEntry& entry : DvImageTable()) themed += !DvIsOwnImage(entry.Source);
  // One line for every themed picture but the two that show "document-save".
  EXPECT_EQ(static_cast<int>(lines.size()), themed - 2);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("imgCheckAll"), std::string::npos) << lines.front();
  EXPECT_EQ(sparse.MainImages->Count(), Light().MainImages->Count());
  // A missing picture still takes its slot; otherwise the indexes behind it would slide and the
  // img constants would point at wrong pictures.
  EXPECT_EQ(sparse.MainImages->GetImageIndexFromName("imgSave"), 118);
  // The save slot holds the theme's picture, its neighbours the fallback.
  EXPECT_EQ(ItemImage(*sparse.MainImages, 0, imgSave), ItemImage(*Light().MainImages, 0, imgSave));
  const QImage fallback = ItemImage(*sparse.MainImages, 0, imgSaveAs);
  EXPECT_TRUE(HasInk(fallback));
  // Differs from the real picture and equals the one in the imgCheckAll slot, so it is the common
  // fallback and not an icon found elsewhere.
  EXPECT_NE(fallback, ItemImage(*Light().MainImages, 0, imgSaveAs));
  EXPECT_EQ(ItemImage(*sparse.MainImages, 0, imgCheckAll), fallback);
}

TEST_F(DvImageSets, ComposersDrawTheModelsInOrderIntoTheirSlots)
{
  TDvImages& set = Light();
  // The three hues lie far apart, so the hue of one sampled pixel tells which model was drawn
  // there. The tolerance of 2 allows for rounding between HSL and RGB.
  const TColor left = VtHSLToRGB(THSL{170, 200, 85});   // blue
  const TColor right = VtHSLToRGB(THSL{85, 200, 85});   // green
  const TColor output = VtHSLToRGB(THSL{40, 200, 85});  // yellow-orange
  auto hueAt = [](const QImage& Image, int X, int Y) { return VtRGBToHSL(ColorOf(Image.pixel(X, Y))).H; };

  DvReplaceContentMergeable(*set.ContentImages, *set.ContentModels, left, right, clNone, false);
  for (int r = 0; r < 2; ++r) {
    const QImage slot = ItemImage(*set.ContentImages, r, imgContentMergeable);
    // Sample points are given in design pixels and scaled: (22, 5) becomes (44, 10) in the picture
    // of double size, which is 56 wide.
    const int s = r + 1;
    ASSERT_EQ(slot.width(), 28 * s);
    EXPECT_NEAR(hueAt(slot, 5 * s, 5 * s), 170, 2);
    EXPECT_NEAR(hueAt(slot, 22 * s, 5 * s), 85, 2);
    // clNone leaves the output model out.
    EXPECT_EQ(qAlpha(slot.pixel(14 * s, 13 * s)), 0);
  }
  DvReplaceContentMergeable(*set.ContentImages, *set.ContentModels, left, right, output, false);
  EXPECT_NEAR(hueAt(ItemImage(*set.ContentImages, 0, imgContentMergeable), 14, 13), 40, 2);

  DvReplaceDirMerge(*set.MainImages, *set.MainModels, left, right, output, false);
  // Read at double size, so these coordinates are twice the design ones: (24, 6) is (12, 3) in the
  // small icon.
  const QImage merge = ItemImage(*set.MainImages, 1, imgDirMerge);
  EXPECT_NEAR(hueAt(merge, 6, 6), 170, 2);     // left folder, top left
  EXPECT_NEAR(hueAt(merge, 24, 6), 85, 2);     // right folder
  EXPECT_NEAR(hueAt(merge, 16, 26), 40, 2);    // output folder
  EXPECT_EQ(qAlpha(merge.pixel(16, 4)), 0);    // between them
  // Later models are drawn over earlier ones: a folder's front over its back.
  DvReplaceFolder(*set.MainImages, *set.MainModels, 300, left, right, false, false, false);
  const QImage folder = ItemImage(*set.MainImages, 0, 300);
  EXPECT_NEAR(hueAt(folder, 3, 4), 170, 2);
  EXPECT_NEAR(hueAt(folder, 8, 10), 85, 2);

  // DvReplaceModel with clNone leaves the slot as it was.
  const QImage before = ItemImage(*set.MainImages, 0, 301);
  DvReplaceModel(*set.MainImages, *set.MainModels, 301, imgSpot, clNone, false);
  EXPECT_EQ(ItemImage(*set.MainImages, 0, 301), before);
  DvReplaceModel(*set.MainImages, *set.MainModels, 301, imgSpot, left, false);
  EXPECT_NEAR(hueAt(ItemImage(*set.MainImages, 0, 301), 8, 8), 170, 2);
  // Composers leave the models themselves alone.
  EXPECT_NEAR(hueAt(ItemImage(*set.MainModels, 0, imgSpot), 8, 8), 0, 1);
}

class DvImageAlias : public TLclWindowTest {
protected:
  DvImageAlias() : TLclWindowTest(80, 40) {}
};

TEST_F(DvImageAlias, SwitchingTheTargetRedrawsBoundControls)
{
  TDvImages* light = DvGetImageManager(false);
  TDvImages* dark = DvGetImageManager(true);
  std::unique_ptr<TDvImages> alias(TDvImages::CreateAlias(nullptr, light));
  EXPECT_TRUE(alias->IsAlias());
  EXPECT_EQ(alias->MainImages->OverlayImage(1), imgPlus);
  auto* image = Make<TUiImage>(0, 0, 16, 16);
  image->SetImages(alias->MainImages);
  image->SetImageIndex(imgSave);
  // The save icon differs between the themes; a shot of the control shows
  // the target's picture each time.
  auto shot = [&] {
    // Lets the repaint that the alias switch asked for happen before the control is grabbed. The
    // fixed format is needed because QImage treats images of different formats as unequal.
    QApplication::processEvents();
    return Window->Handle()->grab(QRect(0, 0, 16, 16)).toImage().convertToFormat(QImage::Format_RGB32);
  };
  auto expected = [&](TDvImages* Set) {
    // The canvas takes its size from a real grab, so a scaled screen is allowed for: at 16 pixels
    // the small picture is drawn, above that the double one.
    QImage canvas(Window->Handle()->grab(QRect(0, 0, 16, 16)).toImage().size(), QImage::Format_RGB32);
    // The icon has transparent parts through which the window's background shows.
    canvas.fill(Window->Handle()->palette().color(QPalette::Window));
    QPainter painter(&canvas);
    const QImage picture = ItemImage(*Set->MainImages, canvas.width() > 16 ? 1 : 0, imgSave);
    painter.drawImage(QRect(QPoint(0, 0), canvas.size()), picture);
    return canvas;
  };
  // If both themes had the same save icon, a control that never redrew would pass the checks
  // below.
  ASSERT_NE(ItemImage(*light->MainImages, 0, imgSave), ItemImage(*dark->MainImages, 0, imgSave));
  const QImage lightShot = shot();
  EXPECT_EQ(lightShot, expected(light));
  alias->SetAliasTarget(dark);
  EXPECT_EQ(alias->AliasTarget(), dark);
  const QImage darkShot = shot();
  EXPECT_EQ(darkShot, expected(dark));
  EXPECT_NE(darkShot, lightShot);
  alias->SetAliasTarget(light);
  EXPECT_EQ(shot(), lightShot);
  EXPECT_EQ(alias->MainImages->ImageNames().Count(), 237);
}

TEST(DvShellImages, FolderWinsOverArchiveMasksAndNothingBeforeTheList)
{
  struct TKinds {
    // Registered when the object is made and taken back in its destructor, so the shared VFS
    // manager is left without these kinds even when an ASSERT ends the test early.
    std::vector<int> Indexes = VfsRegisterZipArchiveKinds(*VfsManager());
    ~TKinds() { VfsUnregisterZipArchiveKinds(*VfsManager(), Indexes); }
  } kinds;
  ASSERT_NE(VfsManager()->ArchiveMasks().find("*.zip"), std::string::npos) << VfsManager()->ArchiveMasks();
  // Before any list is made no path has an icon. Another case of this
  // process may have made it already (sharded runs share one process); each
  // case run alone checks it.
  if (DvShellImageIndex("/tmp/folder", 16) == -1) {
    EXPECT_EQ(DvShellImageIndex("/tmp/a.zip", 0), -1);
  }
  std::unique_ptr<TUiImageList> list(DvShellImages(nullptr));
  ASSERT_EQ(list->Count(), 2);
  EXPECT_TRUE(HasInk(ItemImage(*list, 1, DirIconImageIndex)));
  EXPECT_TRUE(HasInk(ItemImage(*list, 1, ArchiveIconImageIndex)));
  EXPECT_NE(DirIconImageIndex, ArchiveIconImageIndex);
  // The path matches *.zip as well, yet with 16 as the second argument the folder icon wins; the
  // next line shows a matching path with 0 getting the archive icon.
  EXPECT_EQ(DvShellImageIndex("/tmp/folder.zip", 16), DirIconImageIndex);
  EXPECT_EQ(DvShellImageIndex("/tmp/a.zip", 0), ArchiveIconImageIndex);
  EXPECT_EQ(DvShellImageIndex("/tmp/a.txt", 0), -1);
  // The watermark is made once.
  TPicture& mark = TDvImages::GetTreadMark();
  // Compared by address: a second call must hand out the same picture object.
  EXPECT_EQ(&mark, &TDvImages::GetTreadMark());
  EXPECT_FALSE(mark.Bitmap().Empty());
}

// ---------------------------------------------------------------------------
// Contact sheet

namespace {

// Every list of Set, each picture at twice its size with its name beside
// it, then the dynamic icons composed in the default difference colours.
QImage ContactSheet(TDvImages& Set)
{
  // The composed icons are drawn into Set itself, not into a copy, and remain there afterwards.
  const bool dark = Set.Dark();
  const QColor back = dark ? QColor(40, 40, 44) : QColor(246, 246, 246);
  const QColor ink = dark ? QColor(225, 225, 225) : QColor(30, 30, 30);
  const int columns = 5, cellW = 310, cellH = 40;
  // Dynamic icons in the file colours' defaults of the set's palette.
  const TFileColors defaults;
  auto def = [&](TFileColorIndex Slot) { return defaults.GetColorsEx(Slot, dark); };
  const TColor leftColor = def(fiSigLeft), rightColor = def(fiSigRight), diffColor = def(fiSigDiff);
  const TColor conflictColor = def(fiSigConflict);
  DvReplaceContentMergeable(*Set.ContentImages, *Set.ContentModels, leftColor, rightColor, diffColor, dark);
  DvReplaceDirMerge(*Set.MainImages, *Set.MainModels, leftColor, rightColor, diffColor, dark);
  // 237 is the first slot behind the named main pictures, so from here on no named picture is
  // overwritten.
  DvReplace2x3Spots(*Set.MainImages, *Set.MainModels, 237,
                    {leftColor, diffColor, conflictColor, rightColor, diffColor, conflictColor}, dark);
  DvReplace2x1Spots(*Set.MainImages, *Set.MainModels, 238, leftColor, rightColor, {}, dark);
  DvReplace2x1Spots(*Set.MainImages, *Set.MainModels, 239, leftColor, rightColor,
                    TDvReplace2x1SpotsOptions{rsoDeleteLeft}, dark);
  // Fills two slots, closed and open, so the ghost folders start at 242.
  DvReplaceFolders(*Set.MainImages, *Set.MainModels, 240, leftColor, rightColor, dark, false);
  DvReplaceFolders(*Set.MainImages, *Set.MainModels, 242, diffColor, diffColor, dark, true);
  // Three models in two colours: k = 4 fills slot 8 with model 1 in the right colour.
  for (int k = 0; k < 6; ++k)
    DvReplaceModel(*Set.GutterImages, *Set.GutterModels, 4 + k, k % 3, k < 3 ? leftColor : rightColor, dark);
  for (int k = 0; k < 3; ++k) DvReplaceModel(*Set.HeaderImages, *Set.HeaderModels, 1 + k, k, diffColor, dark);

  struct TCell {
    // Points into the set and is not owned, so the cells must not outlive it.
    TUiImageList* List;
    int Index;
    std::string Name;
  };
  std::vector<std::pair<std::string, std::vector<TCell>>> sections;
  for (int i = 0; i < DvImageListCount; ++i) {
    TUiImageList* list = Set.Lists(static_cast<TDvImageList>(i));
    std::vector<TCell> cells;
    // Goes by the names and not by Count, which leaves out the blank slots. The composed ones
    // among them get a section of their own.
    for (int k = 0; k < list->ImageNames().Count(); ++k) cells.push_back({list, k, list->ImageNames().Strings(k)});
    sections.emplace_back(std::string(DvImageLists[static_cast<std::size_t>(i)].Name), std::move(cells));
  }
  std::vector<TCell> dynamic{{Set.ContentImages, imgContentMergeable, "ContentImages 18 mergeable"},
                             {Set.MainImages, imgDirMerge, "MainImages 325 folder merge"},
                             {Set.MainImages, 237, "2x3 spots"},
                             {Set.MainImages, 238, "2x1 spots"},
                             {Set.MainImages, 239, "2x1 spots, delete left"},
                             {Set.MainImages, 240, "folder closed"},
                             {Set.MainImages, 241, "folder open"},
                             {Set.MainImages, 242, "ghost folder closed"},
                             {Set.MainImages, 243, "ghost folder open"}};
  for (int k = 0; k < 6; ++k) dynamic.push_back({Set.GutterImages, 4 + k, "gutter " + std::to_string(4 + k)});
  for (int k = 0; k < 3; ++k) dynamic.push_back({Set.HeaderImages, 1 + k, "header " + std::to_string(1 + k)});
  sections.emplace_back("Dynamic icons (default difference colours)", std::move(dynamic));

  int rows = 0;
  // A title row plus the cells divided by the columns, rounded up: 237 pictures take (237 + 4) / 5
  // = 48 rows, 49 with the title.
  for (const auto& section : sections) rows += 1 + (static_cast<int>(section.second.size()) + columns - 1) / columns;
  QImage sheet(columns * cellW, rows * cellH + 60, QImage::Format_RGB32);
  sheet.fill(back);
  QPainter painter(&sheet);
  QFont font = QApplication::font();
  font.setPixelSize(12);
  painter.setFont(font);
  int y = 10;
  for (const auto& [title, cells] : sections) {
    painter.setPen(ink);
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRect(8, y, columns * cellW, cellH), Qt::AlignVCenter, QString::fromStdString(title));
    painter.setFont(font);
    y += cellH;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      // Cells run left to right and then down: c = 7 lands in column 2 of the second row, at x =
      // 628 and one cell height below y.
      const int x = static_cast<int>(c % columns) * cellW + 8;
      const int cy = y + static_cast<int>(c / columns) * cellH;
      const QImage picture = ItemImage(*cells[c].List, 1, cells[c].Index);
      // The box is never larger than the picture, so nothing is enlarged; pictures over 64 x 36
      // shrink in proportion. A 32 x 32 one stays as it is and is centred with 4 pixels above it.
      const QSize shown = picture.size().scaled(std::min(picture.width(), 64), std::min(picture.height(), 36),
                                                Qt::KeepAspectRatio);
      painter.drawImage(QRect(QPoint(x, cy + (cellH - shown.height()) / 2), shown), picture);
      // Starts behind the widest picture (64) and ends where the next cell's column begins.
      painter.drawText(QRect(x + 70, cy, cellW - 78, cellH), Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(cells[c].Name));
    }
    // Must round up just as the row count above does, or the sections would run past the end of
    // the sheet.
    y += (static_cast<int>(cells.size()) + columns - 1) / columns * cellH;
  }
  return sheet;
}

}  // namespace

// Checks that both sheets can be made and saved; how they look is left to the eye. It also
// composes into the shared sets and is the last test of the fixture.
TEST_F(DvImageSets, ContactSheetOfBothSets)
{
  const std::string dir = DV_TEST_SHOTS_DIR;
  // mkpath also succeeds when the folder is already there, so repeated runs simply write the
  // pictures again.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
  for (TDvImages* set : {&Light(), &DarkSet()}) {
    const QImage sheet = ContactSheet(*set);
    const std::string file = dir + (set->Dark() ? "/image-sets-dark.png" : "/image-sets-light.png");
    EXPECT_TRUE(sheet.save(QString::fromStdString(file))) << file;
  }
}
