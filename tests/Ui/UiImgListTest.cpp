/*
 * Checks image lists cut from picture strips, and the controls that draw from them. Most tests
 * write strips whose red value encodes the slice number and whose blue value encodes the
 * resolution, so that one pixel tells which slice of which file was used. The lists are then read
 * back directly, through aliases, as pixmaps or from a grabbed window. Tests that look at windows
 * handle pending events before grabbing and turn logical positions into device pixels with the
 * screen's ratio.
 */
#include "UiImgList.h"

#include "DvRuntimeVars.h"
#include "LclBitmaps.h"
#include "LclControls.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "TestFiles.h"
#include "UiImages.h"
#include "UnixWinIcons.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>

#include <memory>
#include <string>

namespace {

// Points the image lookup at a fixture folder while it lives.
class TListFixtures {
public:
  TListFixtures() { UiSetImageResourceFolder(Folder.Path()); }
  // Runs before Folder is destroyed, so the lookup does not keep pointing at a folder that is
  // gone.
  ~TListFixtures() { UiSetImageResourceFolder({}); }

  // A strip of Count slices Width wide and Height high; slice i has the
  // red value i * 20 (and the blue value Blue, to tell resolutions apart).
  void WriteStrip(const std::string& Name, int Count, int Width, int Height, int Blue)
  {
    // The slices lie side by side in one row. Count should stay at 13 or below: slice 12 has red
    // 240, but slice 13 would need 260, which qRgba cuts to 4, and the i * 20 rule would no longer
    // hold.
    QImage image(Count * Width, Height, QImage::Format_ARGB32);
    for (int i = 0; i < Count; ++i)
      for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) image.setPixel(i * Width + x, y, qRgba(i * 20, 0, Blue, 255));
    ASSERT_TRUE(image.save(QString::fromStdString(Folder.File(Name + ".png"))));
  }

  TTestFolder Folder;
};

// Receiver for a list's change event: it counts the calls and ignores the argument.
struct TChangeCounter {
  int Count = 0;
  void Changed(void*) { ++Count; }
};

// Keeps the alpha byte, which the checks for blank images need; comparisons of plain colours mask
// it off themselves.
QRgb Pixel(TBitmap& Bitmap, int X, int Y) { return Bitmap.Image().pixel(X, Y); }

// The pixel ratio these tests run at (QT_SCALE_FACTOR), for shot names.
std::string RatioName()
{
  const double ratio = qGuiApp->devicePixelRatio();
  // A fractional ratio has its dot replaced, so 1.5 gives "1_5x" and the file name keeps a single
  // dot, the one before its extension.
  return ratio == 1.0 ? "1x" : ratio == 2.0 ? "2x" : QString::number(ratio).replace('.', '_').toStdString() + "x";
}

}  // namespace

TEST(UiImageList, CreateFromResourceSlicesBothResolutions)
{
  TListFixtures fixtures;
  fixtures.WriteStrip("STRIP", 10, 16, 16, 0);
  fixtures.WriteStrip("STRIP_200", 10, 32, 32, 200);
  // Without an owner the caller has to free the list. The slice width is given for the plain
  // strip: 160 / 16 = 10 images, and the "_200" strip is cut at twice that, 320 / 32 = 10.
  std::unique_ptr<TUiImageList> list(TUiImageList::CreateFromResource(nullptr, "STRIP", 16));
  ASSERT_EQ(list->Count(), 10);
  EXPECT_EQ(list->Width(), 16);
  EXPECT_EQ(list->Height(), 16);
  EXPECT_TRUE(list->Scaled());
  // First, inner and last slice. The corner pixels (0, 0) and (31, 31) would show a cut that had
  // slipped into a neighbouring slice.
  for (int i : {0, 3, 9}) {
    TBitmap base, retina;
    list->GetItems(0, i, base);
    list->GetItems(1, i, retina);
    EXPECT_EQ(base.Width(), 16);
    EXPECT_EQ(retina.Width(), 32);
    EXPECT_EQ(retina.Height(), 32);
    EXPECT_EQ(qRed(Pixel(base, 8, 8)), i * 20) << i;
    EXPECT_EQ(qBlue(Pixel(base, 8, 8)), 0) << i;
    EXPECT_EQ(qRed(Pixel(retina, 31, 31)), i * 20) << i;
    EXPECT_EQ(qBlue(Pixel(retina, 0, 0)), 200) << i;  // from the 192-dpi strip, not scaled up
  }
  // Past the end: an empty bitmap of that resolution's size.
  TBitmap past;
  list->GetItems(1, 10, past);
  EXPECT_EQ(past.Width(), 32);
  EXPECT_EQ(past.Height(), 32);
  EXPECT_EQ(qAlpha(Pixel(past, 5, 5)), 0);
  // An owner owns the list made for it.
  TComponent owner(nullptr);
  // Not deleted here, since the owner frees it.
  TUiImageList* owned = TUiImageList::CreateFromResource(&owner, "STRIP", 16);
  EXPECT_EQ(owned->Owner(), &owner);
}

TEST(UiImageList, MissingOrBrokenPicturesRaiseAndLeaveTheListAsItWas)
{
  TListFixtures fixtures;
  fixtures.WriteStrip("STRIP", 4, 16, 16, 0);
  WriteTestFile(fixtures.Folder.File("STRIP_200.png"), "broken");
  // The plain strip is good, but a broken "_200" file still fails the whole call; only an absent
  // one is made up for by scaling.
  EXPECT_THROW(TUiImageList::CreateFromResource(nullptr, "STRIP", 16), EInvalidGraphic);
  EXPECT_THROW(TUiImageList::CreateFromResource(nullptr, "NO_SUCH_STRIP", 16), EResNotFound);
  TComponent owner(nullptr);
  EXPECT_THROW(TUiImageList::CreateFromResource(&owner, "NO_SUCH_STRIP", 0), EResNotFound);
  // A failed creation must not leave a half-made list behind with the owner.
  EXPECT_EQ(owner.ComponentCount(), 0);
  TUiImageList list(nullptr);
  fixtures.WriteStrip("ONE", 1, 16, 16, 0);
  list.AddFromResource("ONE");
  // The plain picture of STRIP can be read and only its "_200" file is broken, so this also shows
  // that nothing is added before both are loaded. The count below stays at 1.
  EXPECT_THROW(list.AddFromResource("STRIP"), EInvalidGraphic);
  EXPECT_THROW(list.AddFromResource("NO_SUCH_PICTURE"), EResNotFound);
  EXPECT_EQ(list.Count(), 1);
}

TEST(UiImageList, AddFromResourceAndStrips)
{
  TListFixtures fixtures;
  fixtures.WriteStrip("ONE", 1, 16, 16, 0);
  fixtures.WriteStrip("TWO", 1, 16, 16, 50);
  fixtures.WriteStrip("TWO_200", 1, 32, 32, 250);
  TUiImageList list(nullptr);
  // The result is the index of the image just added.
  EXPECT_EQ(list.AddFromResource("ONE"), 0);
  EXPECT_EQ(list.AddFromResource("TWO"), 1);
  TBitmap retina;
  list.GetItems(1, 1, retina);
  EXPECT_EQ(qBlue(Pixel(retina, 0, 0)), 250);
  list.GetItems(1, 0, retina);  // scaled from the 96-dpi picture
  EXPECT_EQ(retina.Width(), 32);
  EXPECT_EQ(qBlue(Pixel(retina, 0, 0)), 0);
  list.AddBlanks(2);
  ASSERT_EQ(list.Count(), 4);
  list.GetItems(1, 3, retina);
  EXPECT_EQ(qAlpha(Pixel(retina, 3, 3)), 0);

  TBitmap strip;
  list.AssignToBitmap(strip, clWhite);
  // The images are laid out in one row: 4 * 16 = 64 wide.
  EXPECT_EQ(strip.Width(), 64);
  EXPECT_EQ(strip.Height(), 16);
  // Column 20 lies in image 1, which covers 16 to 31 and has blue 50, hence 0x32. Column 56 below
  // lies in image 3, one of the blanks.
  EXPECT_EQ(Pixel(strip, 20, 8) & 0xFFFFFF, 0x000032u);
  EXPECT_EQ(Pixel(strip, 56, 8) & 0xFFFFFF, 0xFFFFFFu);  // a blank shows the background

  TBitmap source;
  LclTestFillBitmap(source, 48, 16, clRed);
  list.AssignBitmap(&source, clBlue);
  // Assigning replaces what was there: 48 / 16 = 3 images, not 4 + 3.
  EXPECT_EQ(list.Count(), 3);
}

TEST(UiImageList, NamesTemplatesAndAliases)
{
  TListFixtures fixtures;
  fixtures.WriteStrip("STRIP3", 3, 16, 16, 0);
  // Held by a plain pointer because it is deleted halfway through, while aliases still refer to
  // it.
  auto* target = TUiImageList::CreateFromResource(nullptr, "STRIP3", 16);
  target->ImageNames().SetCommaText("a,aTemplate,b");
  struct {
    // An image has a template when the name right after its own is that name plus "Template". So
    // "a" has one, "aTemplate" is followed by "b" and has none, the last image has no successor,
    // and -1 and 3 are out of range.
    int Index;
    bool HasTemplate;
  } cases[] = {{-1, false}, {0, true}, {1, false}, {2, false}, {3, false}};
  for (const auto& c : cases) EXPECT_EQ(target->GetHasTemplate(c.Index), c.HasTemplate) << c.Index;
  EXPECT_EQ(target->GetImageIndexFromName("b"), 2);
  EXPECT_EQ(target->GetImageIndexFromName("c"), -1);

  TUiImageList alias(nullptr), chained(nullptr);
  alias.ImageNames().SetCommaText("own");
  alias.SetAliasTarget(target);
  chained.SetAliasTarget(&alias);
  EXPECT_EQ(alias.Count(), 3);
  EXPECT_EQ(chained.Count(), 3);
  // Names, counts and pixels are all fetched through the whole chain, here from chained over alias
  // to target.
  EXPECT_EQ(chained.GetImageIndexFromName("b"), 2);
  EXPECT_TRUE(chained.GetHasTemplate(0));
  TBitmap image;
  chained.GetItems(0, 2, image);
  EXPECT_EQ(qRed(Pixel(image, 1, 1)), 40);
  // A change of the target reaches the alias.
  TChangeCounter changes;
  alias.OnChange = VtMethod<&TChangeCounter::Changed>(&changes);
  target->AddBlanks(1);
  EXPECT_EQ(alias.Count(), 4);
  // At least one notification is required; how many arrive for one change is left open.
  EXPECT_GT(changes.Count, 0);
  // Would close a circle from target over chained and alias back to target, on which every lookup
  // would run for ever.
  EXPECT_THROW(target->SetAliasTarget(&chained), EInvalidOperation);

  delete target;
  // Deleting the target clears the link, and alias falls back to its own names and its own, empty,
  // set of images. The chained list still follows alias and so finds "own" as well.
  EXPECT_EQ(alias.AliasTarget(), nullptr);
  EXPECT_EQ(alias.Count(), 0);
  EXPECT_EQ(alias.GetImageIndexFromName("own"), 0);
  EXPECT_EQ(chained.GetImageIndexFromName("own"), 0);
}

TEST(UiImageList, PixmapForAControl)
{
  TListFixtures fixtures;
  fixtures.WriteStrip("STRIP3", 3, 16, 16, 0);
  std::unique_ptr<TUiImageList> list(TUiImageList::CreateFromResource(nullptr, "STRIP3", 16));
  list->ImageNames().SetCommaText("a,aTemplate,b");
  const double ratio = qGuiApp->devicePixelRatio();
  QPixmap plain = UiPixmapFromImageList(list.get(), 2, nullptr, nullptr);
  ASSERT_FALSE(plain.isNull());
  // The pixmap's ratio is set so that it measures 16 logical pixels whatever picture was chosen:
  // one 32 pixels wide must carry ratio 2.
  EXPECT_DOUBLE_EQ(plain.devicePixelRatio() * 16, plain.width());
  // The chosen picture may be larger than needed but not smaller: a ratio of 1.5 calls for at
  // least 24 pixels.
  EXPECT_GE(plain.width(), static_cast<int>(16 * ratio));
  EXPECT_EQ(qRed(plain.toImage().pixel(1, 1)), 40);
  // A template image: the next image, in the text colour.
  const QImage tinted = UiPixmapFromImageList(list.get(), 0, nullptr, nullptr).toImage();
  const QColor text = QApplication::palette().color(QPalette::Active, QPalette::WindowText);
  EXPECT_EQ(QColor(tinted.pixel(1, 1)).rgb() & 0xFFFFFF, text.rgb() & 0xFFFFFF);
  EXPECT_TRUE(UiPixmapFromImageList(list.get(), 3, nullptr, nullptr).isNull());
  TBitmap bitmap;
  LclTestFillBitmap(bitmap, 32, 32, clRed);
  // Without a list the bitmap passed last is used, and without that the result is a null pixmap,
  // as it is for an index past the end.
  EXPECT_EQ(UiPixmapFromImageList(nullptr, 0, nullptr, &bitmap).width(), 32);
  EXPECT_TRUE(UiPixmapFromImageList(nullptr, 0, nullptr, nullptr).isNull());
}

class UiImageControls : public TLclWindowTest {
protected:
  // Large enough for the picture row of the shot below, whose last item starts at x = 220, y = 90.
  UiImageControls() : TLclWindowTest(300, 160) {}
};

TEST_F(UiImageControls, ImageIndexWinsOverThePicture)
{
  TListFixtures fixtures;
  fixtures.WriteStrip("STRIP5", 5, 16, 16, 0);
  // The window owns the list, but it is deleted by hand further down; a component leaves its owner
  // when destroyed, so it is not freed twice.
  TUiImageList* list = TUiImageList::CreateFromResource(Window.get(), "STRIP5", 16);
  auto* image = Make<TUiImage>(0, 0, 40, 40);
  image->SetImages(list);
  image->SetImageIndex(3);
  TBitmap green;
  LclTestFillBitmap(green, 40, 40, clLime);
  image->Picture().SetGraphic(&green);
  EXPECT_FALSE(image->Opaque());
  // Lets pending layout and painting happen before the window is grabbed.
  QApplication::processEvents();
  const QImage shot = image->Widget() ? image->Widget()->grab().toImage() : Window->Handle()->grab().toImage();
  const QImage window = Window->Handle()->grab().toImage();
  const double r = window.devicePixelRatio();
  // The grab is in device pixels, so logical positions are multiplied by the ratio. (8, 8) lies in
  // the 16 x 16 list image, and slice 3 has red 60. (30, 30) is outside that image but inside the
  // control, and must show the window's background, not the green picture.
  EXPECT_EQ(qRed(window.pixel(static_cast<int>(8 * r), static_cast<int>(8 * r))), 60);
  EXPECT_EQ(QColor(window.pixel(static_cast<int>(30 * r), static_cast<int>(30 * r))).rgb() & 0xFFFFFF,
            QColor(Window->Handle()->palette().color(QPalette::Window)).rgb() & 0xFFFFFF);
  // While the list supplies the image the picture need not be stored; once the list is gone it has
  // to be again.
  EXPECT_FALSE(image->StorePicture());
  // Freeing the list leaves the control without it.
  delete list;
  EXPECT_EQ(image->Images(), nullptr);
  EXPECT_TRUE(image->StorePicture());
}

TEST_F(UiImageControls, CheckerboardOpacityAndCells)
{
  auto* image = Make<TUiImage>(0, 0, 64, 32);
  image->SetTransparent(true);
  TBitmap half;
  LclTestFillBitmap(half, 32, 32, clRed);
  image->Picture().SetGraphic(&half);
  image->SetCheckerboard(true);
  EXPECT_FALSE(image->Opaque());  // the picture covers half of it
  image->SetStretch(true);
  // Stretching takes the picture from 32 to the full 64 pixels of width, so the board behind it
  // leaves no part of the control uncovered.
  EXPECT_TRUE(image->Opaque());
  image->SetCheckerboard(false);
  EXPECT_FALSE(image->Opaque());  // transparent without the board
  image->SetTransparent(false);
  EXPECT_TRUE(image->Opaque());
  // The style flag has to follow Opaque() when the properties change.
  EXPECT_TRUE(image->ControlStyle().Contains(csOpaque));

  // Cells under a half-transparent picture alternate every 8 logical pixels.
  TBitmap glass;
  // Filled with alpha 0, so the board's two greys come through unmixed and can be compared
  // exactly.
  glass.SetImage([] {
    QImage i(64, 32, QImage::Format_ARGB32);
    i.fill(qRgba(0, 0, 0, 0));
    return i;
  }());
  image->Picture().SetGraphic(&glass);
  image->SetCheckerboard(true);
  QApplication::processEvents();
  const QImage window = Window->Handle()->grab().toImage();
  const double r = window.devicePixelRatio();
  auto at = [&](int X, int Y) {
    // Aims at the middle of a logical pixel: at ratio 2, X = 7 reads device column 15, still
    // inside that pixel.
    return window.pixel(static_cast<int>(X * r + r / 2), static_cast<int>(Y * r + r / 2)) & 0xFFFFFF;
  };
  // A cell is dark when X / 8 + Y / 8 is even: (8, 8) gives 2 and (7, 7) gives 0, while (8, 0) and
  // (15, 0) are the first and last column of a light cell.
  EXPECT_EQ(at(0, 0), 0x666666u);
  EXPECT_EQ(at(8, 0), 0x999999u);
  EXPECT_EQ(at(8, 8), 0x666666u);
  EXPECT_EQ(at(7, 7), 0x666666u);
  EXPECT_EQ(at(15, 0), 0x999999u);
}

TEST_F(UiImageControls, DialogIcons)
{
  auto* icon = Make<TUiDlgIcon>(0, 0, 32, 32);
  // No type is set yet, and both a missing and an empty graphic count as no icon.
  EXPECT_TRUE(icon->Picture().Graphic() == nullptr || icon->Picture().Graphic()->Empty());
  icon->SetIconType(diWarning);
  ASSERT_NE(icon->Picture().Graphic(), nullptr);
  // The picture holds twice the control's 32 pixels, which leaves enough detail for a screen of
  // ratio 2.
  EXPECT_EQ(icon->Picture().Width(), 64);
  // Breeze's warning sign is yellow-orange in its middle.
  const QImage pixels = icon->Picture().Graphic()->ToImage(64, 64);
  const QColor middle(pixels.pixel(32, 40));
  EXPECT_GT(middle.red(), 200);
  EXPECT_LT(middle.blue(), 120);
  // Compares every pixel with the installed theme file, so the Breeze icons must be present under
  // this path. The conversion matters because QImage's comparison also looks at the pixel format.
  EXPECT_EQ(pixels.convertToFormat(QImage::Format_ARGB32),
            UnixReadImageFile("/usr/share/icons/breeze/status/64/dialog-warning.svg", QSize(64, 64)));
  icon->SetIconType(diNone);
  EXPECT_TRUE(icon->Picture().Graphic() == nullptr || icon->Picture().Graphic()->Empty());
  icon->SetIconType(diApplication);
  EXPECT_FALSE(icon->Picture().Graphic()->Empty());
  EXPECT_EQ(icon->Width(), 32);
}

// The shared image lists, the dialog icons, the application icon and the
// cursor pictures at the screen's ratio, in the light and the dark appearance.
TEST_F(UiImageControls, ShotOfTheImageLists)
{
  std::vector<TUiImage*> images;
  std::vector<TUiDlgIcon*> icons;
  for (int i = 0; i < 3; ++i) images.push_back(Make<TUiImage>(10 + i * 24, 10, 16, 16));
  for (int i = 0; i < 5; ++i) {
    icons.push_back(Make<TUiDlgIcon>(10 + i * 40, 40, 32, 32));
    // Starts at 1, passing over the icon type whose value is 0.
    icons.back()->SetIconType(static_cast<TUiDlgIconType>(i + 1));
  }
  // The cursor pictures, and the first frames of the busy strip.
  int x = 10;
  for (const char* name : {"crDragCopy", "crDragMove", "crHelp", "crPreciseCross"}) {
    auto* cursor = Make<TUiImage>(x, 90, 17, 17);
    // The loaded bitmap lives only to the end of this statement, so the picture must have its own
    // copy by then.
    cursor->Picture().SetGraphic(UiBitmapCreate(name).get());
    x += 30;
  }
  const std::unique_ptr<TBitmap> busy = UiBitmapCreate("crIBeamBusy");
  for (int frame = 0; frame < 4; ++frame, x += 30) {
    TBitmap one;
    // Frames are stacked downwards, so frame 2 starts at row 32. The same x runs on from the
    // cursor row above, starting at 130.
    one.SetImage(busy->Image().copy(0, frame * 16, 16, 16));
    Make<TUiImage>(x, 90, 16, 16)->Picture().SetGraphic(&one);
  }
  const QString folder = QStringLiteral(DV_TEST_SHOTS_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  for (bool dark : {false, true}) {
    // Two switches are needed: this flag selects the picture lists, the next call sets the
    // appearance of the test's windows.
    UiDarkViews = dark;
    LclTestSetDark(dark);
    // Fetched anew on every round, because each appearance has a list of its own.
    images[0]->SetImages(TUiImages::ScrollImages(96));
    images[0]->SetImageIndex(0);
    images[1]->SetImages(TUiImages::ScrollImages(96));
    images[1]->SetImageIndex(1);
    images[2]->SetImages(TUiImages::TabCloseImages(96));
    images[2]->SetImageIndex(0);
    Window->Handle()->update();
    QApplication::processEvents();
    const QString path =
        folder + "/image-lists-" + QString::fromStdString(RatioName()) + (dark ? "-dark.png" : "-light.png");
    EXPECT_TRUE(Window->Handle()->grab().save(path));
  }
  // Global state, put back to light for the tests that run later in the same process.
  UiDarkViews = false;
  LclTestSetDark(false);
}
