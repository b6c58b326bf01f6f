// The file colours' dynamic images: drawn completely when an image set is
// made, redrawn per group and palette when the colours change, each marker
// in the colour of its slot; a review sheet of the images in light and dark.
#include "DvDynImages.h"

#include "DvColors.h"
#include "DvImages.h"
#include "DvVersion.h"
#include "LclBitmaps.h"
#include "TestFiles.h"
#include "UiImgList.h"
#include "VtGraphics.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using TSlot = std::optional<TFileColorIndex>;
constexpr TSlot None = std::nullopt;

// One marker area of an image: a pixel inside it at the design size, and the
// slot whose colour it shows (None: left out, transparent).
struct TSpot {
  int X;
  int Y;
  TSlot Slot;
};

struct TDynImage {
  TDvImageList List;
  int Index;
  std::vector<TSpot> Spots;
};

// Pixels inside the models' marker areas.
TSpot GutterSelLeft(TSlot S) { return {8, 5, S}; }
TSpot GutterSelRight(TSlot S) { return {5, 5, S}; }
TSpot GutterSection(TSlot S) { return {1, 5, S}; }
TSpot HeaderSpot(TSlot S) { return {4, 4, S}; }
TSpot HeaderLeft(TSlot S) { return {6, 5, S}; }
TSpot HeaderRight(TSlot S) { return {3, 5, S}; }
TSpot MainSpot(TSlot S) { return {7, 7, S}; }
TSpot MainSelLeft(TSlot S) { return {10, 8, S}; }
TSpot MainSelRight(TSlot S) { return {5, 8, S}; }
TSpot MainSection(TSlot S) { return {2, 8, S}; }
TSpot MainIgnored(TSlot S) { return {4, 5, S}; }
std::vector<TSpot> TwoSpots(TSlot Left, TSlot Right) { return {{4, 7, Left}, {11, 7, Right}}; }
// Left, left bottom, left top, right, right bottom, right top.
std::vector<TSpot> SixSpots(TSlot L, TSlot LB, TSlot LT, TSlot R, TSlot RB, TSlot RT)
{
  return {{4, 7, L}, {4, 12, LB}, {4, 3, LT}, {11, 7, R}, {11, 12, RB}, {11, 3, RT}};
}

// Every dynamic image of the file colours and what its markers show.
const std::vector<TDynImage>& DynImages()
{
  static const std::vector<TDynImage> images = [] {
    constexpr auto G = dilGutterImages, H = dilHeaderImages, M = dilMainImages;
    return std::vector<TDynImage>{
        {G, 4, {GutterSelLeft(fiSel)}},
        {G, 5, {GutterSelRight(fiSel)}},
        {G, 6, {GutterSelRight(fiSigLeft)}},
        {G, 7, {GutterSelRight(fiNoDiff)}},
        {G, 8, {GutterSelRight(fiSigRight)}},
        {G, 9, {GutterSection(fiSigLeft)}},
        {G, 10, {GutterSection(fiNoDiff)}},
        {G, 11, {GutterSection(fiSigRight)}},
        {H, 1, {HeaderSpot(fiInsigOrphan)}},
        {H, 2, {HeaderLeft(fiInsigOrphan)}},
        {H, 3, {HeaderRight(fiInsigOrphan)}},
        {H, 4, {HeaderSpot(fiInsigDiff)}},
        {H, 5, {HeaderLeft(fiInsigDiff)}},
        {H, 6, {HeaderRight(fiInsigDiff)}},
        {H, 7, {HeaderLeft(fiNoDiff)}},
        {H, 8, {HeaderRight(fiNoDiff)}},
        {H, 9, {HeaderSpot(fiSigOrphan)}},
        {H, 10, {HeaderLeft(fiSigOrphan)}},
        {H, 11, {HeaderRight(fiSigOrphan)}},
        {H, 12, {HeaderSpot(fiSigDiff)}},
        {H, 13, {HeaderLeft(fiSigDiff)}},
        {H, 14, {HeaderRight(fiSigDiff)}},
        {M, 335, {MainSpot(fiSigLeft)}},
        {M, 336, {MainSpot(fiNoDiff)}},
        {M, 337, {MainSpot(fiSigRight)}},
        // The display filters: conflicts, left changes, right changes, mergeable.
        {M, 338, SixSpots(fiSigConflict, fiSigConflict, fiSigConflict, fiSigConflict, fiSigConflict, fiSigConflict)},
        {M, 339, SixSpots(fiSigLeft, fiSigConflict, fiSigLeft, None, fiSigConflict, None)},
        {M, 340, SixSpots(None, None, fiSigConflict, fiSigRight, fiSigRight, fiSigConflict)},
        {M, 341, SixSpots(None, fiSigLeft, fiSigLeft, fiSigRight, None, None)},
        {M, 342, TwoSpots(fiNoDiff, fiNoDiff)},
        {M, 343, TwoSpots(fiSigOrphan, None)},
        {M, 344, TwoSpots(None, fiSigOrphan)},
        {M, 345, TwoSpots(fiSigDiff, fiSigDiff)},
        // The toggles: unchanged, same change, left change, right change,
        // different change, conflict.
        {M, 346, TwoSpots(fiNoDiff, fiNoDiff)},
        {M, 347, TwoSpots(fiSigLeft, fiSigLeft)},
        {M, 348, TwoSpots(fiSigLeft, None)},
        {M, 349, TwoSpots(None, fiSigRight)},
        {M, 350, TwoSpots(fiSigLeft, fiSigRight)},
        {M, 351, TwoSpots(fiSigConflict, fiSigConflict)},
        {M, 352, {MainSelLeft(fiSel)}},
        {M, 353, {MainSelRight(fiSel)}},
        {M, 354, {MainSelRight(fiSigLeft)}},
        {M, 355, {MainSelRight(fiNoDiff)}},
        {M, 356, {MainSelRight(fiSigRight)}},
        {M, 357, {MainSection(fiSigLeft)}},
        {M, 358, {MainSection(fiNoDiff)}},
        {M, 359, {MainSection(fiSigRight)}},
        {M, 360, {MainIgnored(fiSigLeft)}},
    };
  }();
  return images;
}

// The named pictures of the three lists; the slots after them are blanks.
constexpr int GutterNamed = 4, HeaderNamed = 1, MainNamed = 237;

QImage DynItemImage(TUiImageList& List, int R, int Index)
{
  TBitmap bitmap;
  List.GetItems(R, Index, bitmap);
  return bitmap.Image();
}

bool DynHasInk(const QImage& Image)
{
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x)
      if (qAlpha(Image.pixel(x, y)) > 0) return true;
  return false;
}

TColor DynColorOf(QRgb Pixel) { return RGBToColor(qRed(Pixel), qGreen(Pixel), qBlue(Pixel)); }

// What a fully covered marker pixel (#AA0000) becomes in Color.
TColor MarkerIn(TColor Color, bool Dark)
{
  THSL hsl = VtRGBToHSL(RGBToColor(0xAA, 0, 0));
  DvReplaceHSL(hsl, VtRGBToHSL(ColorToRGB(Color)), Dark);
  return VtHSLToRGB(hsl) & 0xFFFFFF;
}

// The hue distance on the 0..255 circle.
int HueDistance(int A, int B)
{
  const int d = std::abs(A - B) % 256;
  return std::min(d, 256 - d);
}

// Checks every spot of Image in Set at both resolutions against Colors.
void ExpectSpots(TDvImages& Set, const TDynImage& Image, const TFileColors& Colors)
{
  const bool dark = Set.Dark();
  for (int r = 0; r < 2; ++r) {
    const QImage picture = DynItemImage(*Set.Lists(Image.List), r, Image.Index);
    const int s = r + 1;
    for (const TSpot& spot : Image.Spots) {
      SCOPED_TRACE(testing::Message() << "list " << int{Image.List} << " image " << Image.Index << " at " << spot.X
                                      << "," << spot.Y << " resolution " << r << (dark ? " dark" : " light"));
      const QRgb pixel = picture.pixel(spot.X * s, spot.Y * s);
      if (!spot.Slot) {
        EXPECT_EQ(qAlpha(pixel), 0);
        continue;
      }
      const TColor color = Colors.GetColorsEx(*spot.Slot, dark);
      EXPECT_EQ(qAlpha(pixel), 255);
      EXPECT_EQ(DynColorOf(pixel), MarkerIn(color, dark));
      // A coloured slot shows its hue, a grey one stays grey.
      const THSL want = VtRGBToHSL(ColorToRGB(color));
      const THSL got = VtRGBToHSL(DynColorOf(pixel));
      if (want.S > 40) EXPECT_LE(HueDistance(got.H, want.H), 3) << int{got.H} << " for " << int{want.H};
      else EXPECT_LE(int{got.S}, int{want.S} + 3);
    }
  }
}

}  // namespace

// A colours file in a folder of its own, the image hooks installed and every
// set made drawn through the colours' loaded handler. The sets the colours
// recolour on a change are the ones the test made (Sets), never the
// program's shared ones.
class DvDynImagesTest : public testing::Test {
protected:
  DvDynImagesTest()
  {
    DvSetSettingsDir(Settings.Path());
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    DvInstallDynImages();
    TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
  }
  ~DvDynImagesTest() override
  {
    TDvImages::OnLoaded = {};
    DvRemoveDynImages();
    Sets = {};
    ColorsManager.reset();
    DvSetSettingsDir({});
  }

  // Makes both sets and has the colours find them.
  void MakeSets()
  {
    for (const bool dark : {false, true}) {
      Owned[dark] = std::make_unique<TDvImages>(nullptr, dark);
      Sets[dark] = Owned[dark].get();
    }
    ColorsSetImageHooks({[](bool Dark) { return Sets[Dark]; }, ColorsImageHooks().DrawFileImages});
  }

  static inline std::array<TDvImages*, 2> Sets{};
  TTestFolder Settings;
  std::array<std::unique_ptr<TDvImages>, 2> Owned;
};

TEST_F(DvDynImagesTest, AMadeSetIsDrawnCompletelyInItsPalette)
{
  MakeSets();
  TFileColors& colors = GetFileColors();
  // The palettes differ where the markers are checked.
  ASSERT_NE(colors.GetColorsEx(fiSigLeft, false), colors.GetColorsEx(fiSigLeft, true));
  for (TDvImages* set : Sets) {
    std::map<TDvImageList, std::set<int>> drawn;
    for (const TDynImage& image : DynImages()) {
      ExpectSpots(*set, image, colors);
      drawn[image.List].insert(image.Index);
    }
    // Nothing but the dynamic images is drawn into the blank slots.
    for (const auto& [list, named] :
         {std::pair{dilGutterImages, GutterNamed}, std::pair{dilHeaderImages, HeaderNamed},
          std::pair{dilMainImages, MainNamed}}) {
      TUiImageList& images = *set->Lists(list);
      for (int k = named; k < images.Count(); ++k)
        EXPECT_EQ(DynHasInk(DynItemImage(images, 0, k)), drawn[list].contains(k)) << "list " << int{list} << " slot " << k;
    }
  }
}

TEST_F(DvDynImagesTest, AColourChangeRedrawsTheGroupsItMarksInItsPaletteOnly)
{
  MakeSets();
  TFileColors& colors = GetFileColors();
  struct TProbe {
    TDvImageList List;
    TFileImageGroup Group;
    int Index;  // an image none of the changed colours shows
  };
  const TProbe probes[] = {{dilGutterImages, igGutter, 4}, {dilHeaderImages, igHeader, 1}, {dilMainImages, igMain, 352}};
  struct TCase {
    TFileColorIndex Changed;  // a stored colour
    bool Dark;
    TColor Value;
    TFileColorIndex Shown;  // the slot derived from it
    std::array<bool, 3> Redrawn;  // gutter, header, main
  };
  const TCase cases[] = {
      {fiHasSigLeftBG, false, 0x00C000, fiSigLeft, {true, false, true}},
      {fiHasSigDiffBG, true, 0xC06000, fiSigDiff, {false, true, true}},
      {fiFG, false, 0x800000, fiNoDiff, {true, true, true}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "slot " << int{c.Changed} << (c.Dark ? " dark" : " light"));
    // Each probe image of both sets replaced by a picture the colours would
    // never draw there: a redraw restores it.
    std::map<int, QImage> original, tampered;  // by dark * 3 + group
    for (const bool dark : {false, true})
      colors.UpdateDynImages(*Sets[dark], dark, false);  // what an earlier case left undone
    for (const bool dark : {false, true})
      for (const TProbe& probe : probes) {
        TDvImages& set = *Sets[dark];
        // Each image list is followed by its model list.
        TUiImageList& models = *set.Lists(static_cast<TDvImageList>(probe.List + 1));
        original[dark * 3 + probe.Group] = DynItemImage(*set.Lists(probe.List), 0, probe.Index);
        DvReplaceModel(*set.Lists(probe.List), models, probe.Index, 0, 0x00FFFF, dark);
        tampered[dark * 3 + probe.Group] = DynItemImage(*set.Lists(probe.List), 0, probe.Index);
        ASSERT_NE(tampered[dark * 3 + probe.Group], original[dark * 3 + probe.Group]);
      }

    const TColor before = colors.GetColorsEx(c.Shown, c.Dark);
    colors.SetColorsEx2(c.Changed, c.Dark, c.Value);
    ASSERT_NE(colors.GetColorsEx(c.Shown, c.Dark), before);
    colors.Save(true);

    for (const bool dark : {false, true})
      for (const TProbe& probe : probes) {
        const bool redrawn = dark == c.Dark && c.Redrawn[probe.Group];
        EXPECT_EQ(DynItemImage(*Sets[dark]->Lists(probe.List), 0, probe.Index),
                  redrawn ? original[dark * 3 + probe.Group] : tampered[dark * 3 + probe.Group])
            << "group " << int{probe.Group} << (dark ? " dark" : " light");
      }
    // The new colour shows wherever its slot is drawn in the changed
    // palette's set; the other set is as it was.
    for (const TDynImage& image : DynImages()) {
      bool shows = false;
      for (const TSpot& spot : image.Spots) shows = shows || spot.Slot == c.Shown;
      if (shows) ExpectSpots(*Sets[c.Dark], image, colors);
    }
    for (const TFileImageGroup group : {igGutter, igHeader, igMain}) EXPECT_FALSE(colors.ImageGroupChanged(group, c.Dark));
  }
}

// The dynamic images of both sets on their palette's background, before and
// after the left colours changed to green, for review.
TEST_F(DvDynImagesTest, ReviewSheetOfTheDynamicImages)
{
  MakeSets();
  TFileColors& colors = GetFileColors();
  const std::string dir = DV_TEST_SHOTS_DIR;
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
  const int scale = 2, cell = 44, columns = 26, labelW = 90;
  auto sheet = [&](TDvImages& Set, QPainter& Painter, int Top) {
    const bool dark = Set.Dark();
    const TColor back = ColorToRGB(colors.GetColorsEx(fiBG, dark));
    Painter.fillRect(QRect(0, Top, labelW + columns * cell, 3 * cell), QColor(Red(back), Green(back), Blue(back)));
    Painter.setPen(dark ? QColor(220, 220, 220) : QColor(20, 20, 20));
    const std::pair<TDvImageList, const char*> rows[] = {
        {dilGutterImages, "gutter 4-11"}, {dilHeaderImages, "header 1-14"}, {dilMainImages, "main 335-360"}};
    for (int row = 0; row < 3; ++row) {
      const int y = Top + row * cell;
      Painter.drawText(QRect(4, y, labelW, cell), Qt::AlignVCenter, rows[row].second);
      int column = 0;
      for (const TDynImage& image : DynImages()) {
        if (image.List != rows[row].first) continue;
        const QImage picture = DynItemImage(*Set.Lists(image.List), 1, image.Index);
        const QSize size = picture.size() / 2 * scale;
        Painter.drawImage(QRect(QPoint(labelW + column * cell + (cell - size.width()) / 2, y + (cell - size.height()) / 2), size),
                          picture);
        ++column;
      }
    }
  };
  for (TDvImages* set : Sets) {
    QImage image(labelW + columns * cell, 6 * cell + 8, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    {
      QPainter painter(&image);
      QFont font = QApplication::font();
      font.setPixelSize(12);
      painter.setFont(font);
      sheet(*set, painter, 0);
      colors.SetColorsEx2(fiHasSigLeftBG, set->Dark(), 0x00C000);
      colors.Save(true);
      sheet(*set, painter, 3 * cell + 8);
    }
    const std::string file = dir + (set->Dark() ? "/dyn-images-dark.png" : "/dyn-images-light.png");
    EXPECT_TRUE(image.save(QString::fromStdString(file))) << file;
  }
}
