#include "LclImageList.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWidget>

#include <memory>

namespace {

std::unique_ptr<TBitmap> FilledBitmap(int W, int H, QColor Colour)
{
  QImage image(W, H, QImage::Format_ARGB32);
  image.fill(Colour);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

// A disc of Colour on a transparent square: shapes show what effects do to
// colour and alpha.
std::unique_ptr<TBitmap> ImageListDisc(int Size, QColor Colour)
{
  QImage image(Size, Size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Colour);
  painter.setPen(QPen(Colour.darker(160), Size / 8.0));
  painter.drawEllipse(QRectF(Size / 8.0, Size / 8.0, Size * 0.75, Size * 0.75));
  painter.end();
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

// Draws image Index of List on a 16 x 16 logical device of pixel ratio
// Ratio and answers the device.
QImage ImageListDrawn(TCustomImageList& List, int Index, double Ratio, TGraphicsDrawEffect Effect = gdeNormal)
{
  QImage device(static_cast<int>(16 * Ratio), static_cast<int>(16 * Ratio), QImage::Format_ARGB32);
  device.setDevicePixelRatio(Ratio);
  device.fill(Qt::white);
  QPainter painter(&device);
  TCanvas canvas;
  canvas.BindPainter(&painter);
  List.Draw(canvas, 0, 0, Index, Effect);
  canvas.BindPainter(nullptr);
  painter.end();
  return device;
}

struct TImageListChanges {
  int Count = 0;
  void* LastSender = nullptr;
  void Changed(void* Sender)
  {
    ++Count;
    LastSender = Sender;
  }
};

}  // namespace

// Images given at 16 and 32 pixels (96 and 192 pixels per inch) are drawn
// from the resolution that fits the device: a 1x device gets the 16-pixel
// image, a 2x device the 32-pixel one; a resolution registered later is
// scaled from the nearest larger one.
TEST(LclImageList, DrawingPicksTheResolutionOfTheDevice)
{
  TImageList list(nullptr);
  list.SetScaled(true);
  list.RegisterResolutions({16, 32});
  auto red16 = FilledBitmap(16, 16, Qt::red), blue32 = FilledBitmap(32, 32, Qt::blue);
  EXPECT_EQ(list.AddMultipleResolutions({red16.get(), blue32.get()}), 0);
  auto green16 = FilledBitmap(16, 16, Qt::green);
  EXPECT_EQ(list.Add(green16.get(), nullptr), 1);  // one size: scaled for 32

  struct TCase {
    int Index;
    double Ratio;
    QColor Expected;
  } cases[] = {{0, 1.0, Qt::red}, {0, 2.0, Qt::blue}, {1, 1.0, Qt::green}, {1, 2.0, Qt::green}};
  for (const TCase& c : cases) {
    const QImage device = ImageListDrawn(list, c.Index, c.Ratio);
    EXPECT_EQ(device.pixelColor(0, 0), c.Expected) << c.Index << " at " << c.Ratio;
    EXPECT_EQ(device.pixelColor(device.width() - 1, device.height() - 1), c.Expected) << c.Index << " at " << c.Ratio;
  }

  EXPECT_EQ(list.ResolutionForPPI(16, 96, 1.0).ResolutionWidth(), 16);
  EXPECT_EQ(list.ResolutionForPPI(16, 96, 2.0).ResolutionWidth(), 32);
  const TScaledImageListResolution at192 = list.ResolutionForPPI(16, 192, 1.0);
  EXPECT_EQ(at192.ResolutionWidth(), 32);
  EXPECT_EQ(at192.Width(), 32);
  EXPECT_EQ(list.ResolutionForPPI(16, 96, 3.0).ResolutionWidth(), 32);  // the largest there is
  EXPECT_EQ(list.ResolutionByIndex(1).Width(), 32);

  // A resolution drawn at its logical size on a 2x device uses its own pixels.
  QImage device(32, 32, QImage::Format_ARGB32);
  device.setDevicePixelRatio(2.0);
  QPainter painter(&device);
  TCanvas canvas;
  canvas.BindPainter(&painter);
  list.ResolutionForPPI(16, 96, 2.0).Draw(canvas, 0, 0, 0);
  canvas.BindPainter(nullptr);
  painter.end();
  EXPECT_EQ(device.pixelColor(31, 31), QColor(Qt::blue));

  TBitmap bitmap;
  list.Resolution(32).GetBitmap(0, bitmap);
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_EQ(bitmap.PixelFormat(), pf32bit);
  list.GetBitmap(7, bitmap);  // out of range: empty at the list's size
  EXPECT_EQ(bitmap.Width(), 16);
  EXPECT_EQ(bitmap.Image().pixelColor(3, 3).alpha(), 0);
}

// Disabled, shadowed and highlighted images differ from the normal one and
// from each other; shadowed is darker, highlighted lighter, and the disabled
// styles 1 and 2 are faint dark and faint light shapes.
TEST(LclImageList, DrawEffectsDiffer)
{
  TImageList list(nullptr);
  auto colour = FilledBitmap(16, 16, QColor(40, 140, 220));
  list.Add(colour.get(), nullptr);
  const QImage normal = ImageListDrawn(list, 0, 1.0);
  const QImage disabled = ImageListDrawn(list, 0, 1.0, gdeDisabled);
  const QImage shadowed = ImageListDrawn(list, 0, 1.0, gdeShadowed);
  const QImage highlighted = ImageListDrawn(list, 0, 1.0, gdeHighlighted);
  EXPECT_NE(disabled, normal);
  EXPECT_NE(shadowed, normal);
  EXPECT_NE(highlighted, normal);
  EXPECT_NE(disabled, shadowed);
  EXPECT_LT(shadowed.pixelColor(8, 8).lightness(), normal.pixelColor(8, 8).lightness());
  EXPECT_GT(highlighted.pixelColor(8, 8).lightness(), normal.pixelColor(8, 8).lightness());
  EXPECT_EQ(ImageListDrawn(list, 0, 1.0, gdeNormal), normal);
  const QColor disabledPixel = disabled.pixelColor(8, 8);
  EXPECT_LT(disabledPixel.hslSaturation(), normal.pixelColor(8, 8).hslSaturation());  // greyed

  for (const int style : {1, 2}) {
    DisabledDrawEffectStyle = style;
    const QColor shape = list.EffectImage(16, 0, gdeDisabled).pixelColor(8, 8);
    EXPECT_EQ(shape.red(), style == 1 ? 0 : 255) << style;
    EXPECT_LT(shape.alpha(), 128) << style;
  }
  DisabledDrawEffectStyle = 0;
}

// An image draws over what is there whatever the canvas drew before: a XOR
// line left on the painter does not invert it.
TEST(LclImageList, DrawsOverAfterAnInvertingLine)
{
  TImageList list(nullptr);
  auto colour = FilledBitmap(16, 16, QColor(40, 140, 220));
  list.Add(colour.get(), nullptr);
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  TCanvas canvas;
  canvas.BindPainter(&painter);
  canvas.Pen().SetMode(pmXor);
  canvas.Pen().SetColor(clWhite);
  canvas.MoveTo(19, 0);
  canvas.LineTo(19, 20);
  canvas.Pen().SetMode(pmCopy);
  list.Draw(canvas, 0, 0, 0);
  canvas.BindPainter(nullptr);
  painter.end();
  EXPECT_EQ(image.pixelColor(8, 8), QColor(40, 140, 220));
}

// Change links hear about adds, replaces and deletes (once per update
// bracket), leave the list when freed, and lose their sender when the list
// goes first; lists on one data handle share their images.
namespace {
// Lets go of its list when told that the list is being freed.
class TImagesHolder : public TComponent {
public:
  TImagesHolder() : TComponent(nullptr) {}
  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == Images) LclSwapImageList(*this, Images, nullptr, Link, {});
  }
  TCustomImageList* Images = nullptr;
  std::unique_ptr<TChangeLink> Link;
};
}  // namespace

// An observer that lets go of a list in the list's free notification touches
// nothing of the list (it is no image list any more by then).
TEST(LclImageList, AnObserverLetsGoOfAListBeingFreed)
{
  TImagesHolder holder;
  auto* list = new TImageList(nullptr);
  EXPECT_TRUE(LclSwapImageList(holder, holder.Images, list, holder.Link, {}));
  ASSERT_NE(holder.Link, nullptr);
  EXPECT_EQ(holder.Link->Sender(), list);
  delete list;
  EXPECT_EQ(holder.Images, nullptr);
  EXPECT_EQ(holder.Link->Sender(), nullptr);
}

TEST(LclImageList, ChangeLinksAndSharedStorage)
{
  auto list = std::make_unique<TImageList>(nullptr);
  TImageListChanges counter;
  auto link = std::make_unique<TChangeLink>();
  link->OnChange = VtMethod<&TImageListChanges::Changed>(&counter);
  list->RegisterChanges(link.get());
  EXPECT_EQ(link->Sender(), list.get());

  auto strip = FilledBitmap(48, 16, Qt::red);  // three images side by side
  EXPECT_EQ(list->Add(strip.get(), nullptr), 0);
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(counter.Count, 1);
  EXPECT_EQ(counter.LastSender, list.get());
  list->Delete(1);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(counter.Count, 2);
  auto blue = FilledBitmap(16, 16, Qt::blue);
  list->Replace(1, blue.get(), nullptr);
  EXPECT_EQ(counter.Count, 3);
  EXPECT_EQ(ImageListDrawn(*list, 1, 1.0).pixelColor(4, 4), QColor(Qt::blue));
  EXPECT_THROW(list->Delete(5), EListError);
  TBitmap mask;  // white leaves a pixel out
  QImage maskImage(16, 16, QImage::Format_RGB32);
  maskImage.fill(Qt::black);
  maskImage.setPixelColor(2, 3, Qt::white);
  mask.SetImage(maskImage);
  list->Replace(1, blue.get(), &mask);
  EXPECT_EQ(list->EffectImage(16, 1, gdeNormal).pixelColor(2, 3).alpha(), 0);
  EXPECT_EQ(list->EffectImage(16, 1, gdeNormal).pixelColor(3, 3), QColor(Qt::blue));
  EXPECT_EQ(counter.Count, 4);

  list->BeginUpdate();
  list->Add(blue.get(), nullptr);
  list->Add(blue.get(), nullptr);
  EXPECT_EQ(counter.Count, 4);
  list->EndUpdate();
  EXPECT_EQ(counter.Count, 5);

  TImageList alias(nullptr);
  alias.SetDataHandle(list->GetDataHandle());
  EXPECT_EQ(alias.Count(), 4);
  list->Delete(0);
  EXPECT_EQ(alias.Count(), 3);
  EXPECT_EQ(ImageListDrawn(alias, 0, 1.0).pixelColor(4, 4), QColor(Qt::blue));
  alias.SetDataHandle(nullptr);
  EXPECT_EQ(alias.Count(), 0);
  EXPECT_EQ(list->Count(), 3);

  link.reset();  // leaves the list
  list->Clear();
  EXPECT_EQ(counter.Count, 6);

  TChangeLink second;
  list->RegisterChanges(&second);
  list.reset();
  EXPECT_EQ(second.Sender(), nullptr);
}

namespace {

// Two images in every effect, in rows at 1x.
class TEffectsView : public QWidget {
public:
  explicit TEffectsView(TCustomImageList& List) : FList(List) { setFixedSize(4 * 28 + 8, 2 * 28 + 8); }

protected:
  void paintEvent(QPaintEvent*) override
  {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    TCanvas canvas;
    canvas.BindPainter(&painter);
    const TGraphicsDrawEffect effects[] = {gdeNormal, gdeDisabled, gdeHighlighted, gdeShadowed};
    for (int index = 0; index < FList.Count(); ++index)
      for (int e = 0; e < 4; ++e) FList.Draw(canvas, 8 + e * 28, 8 + index * 28, index, effects[e]);
    canvas.BindPainter(nullptr);
  }

private:
  TCustomImageList& FList;
};

}  // namespace

TEST(LclImageList, EffectsShot)
{
  TImageList list(nullptr);
  list.SetWidth(20);
  list.SetHeight(20);
  auto orange = ImageListDisc(20, QColor(240, 140, 20)), blue = ImageListDisc(20, QColor(30, 110, 220));
  list.Add(orange.get(), nullptr);
  list.Add(blue.get(), nullptr);
  TEffectsView view(list);
  EXPECT_FALSE(LclTestShot(view, "imagelist-effects").empty());
}

// On a real 2x screen (QT_SCALE_FACTOR=2, in a child run of this test
// program) a widget's paint draws the 32-pixel image, pixel for pixel.
TEST(LclImageList, TwoTimesScreenPaintsThe2xImages)
{
  if (qEnvironmentVariableIsSet("LCL_TEST_SCALE_CHILD")) {
    ASSERT_EQ(qGuiApp->devicePixelRatio(), 2.0);
    TImageList list(nullptr);
    list.SetScaled(true);
    list.RegisterResolutions({16, 32});
    QImage fine(32, 32, QImage::Format_ARGB32);
    fine.fill(Qt::blue);
    fine.setPixelColor(1, 1, Qt::yellow);  // one 2x pixel
    TBitmap big;
    big.SetImage(fine);
    auto red16 = FilledBitmap(16, 16, Qt::red);
    list.AddMultipleResolutions({red16.get(), &big});
    TEffectsView view(list);
    const QImage shot = view.grab().toImage();
    ASSERT_EQ(shot.width(), view.width() * 2);
    EXPECT_EQ(shot.pixelColor(16 + 1, 16 + 1), QColor(Qt::yellow));  // the image sits at (8, 8)
    EXPECT_EQ(shot.pixelColor(16 + 2, 16 + 1), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(16 + 31, 16 + 31), QColor(Qt::blue));
    return;
  }
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_SCALE_FACTOR", "2");
  environment.insert("LCL_TEST_SCALE_CHILD", "1");
  for (const char* shardVariable : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"})
    environment.remove(shardVariable);  // the child runs its one case whatever shard this is
  child.setProcessEnvironment(environment);
  child.setStandardInputFile(QProcess::nullDevice());
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LclImageList.TwoTimesScreenPaintsThe2xImages"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const std::string output = child.readAll().toStdString();
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(child.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}
