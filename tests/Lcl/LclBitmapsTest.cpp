#include "LclBitmaps.h"
#include "LclGraphics.h"

#include "VtCRC.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

QByteArray BitmapEncoded(const QImage& Image, const char* Format)
{
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(Image.save(&buffer, Format));
  return data;
}

void BitmapLoadBytes(TBitmap& Bitmap, const QByteArray& Data)
{
  TMemoryStream stream;
  stream.WriteBuffer(Data.constData(), Data.size());
  stream.SetPosition(0);
  Bitmap.LoadFromStream(stream);
}

// The PNG signature, a header chunk declaring Width x Height and the end
// chunk after an empty data chunk: no pixel data at all.
QByteArray PngHeaderOnly(std::uint32_t Width, std::uint32_t Height)
{
  QByteArray data("\x89PNG\r\n\x1a\n", 8);
  auto be32 = [](QByteArray& To, std::uint32_t V) {
    for (int s = 24; s >= 0; s -= 8) To.append(static_cast<char>((V >> s) & 0xFF));
  };
  auto chunk = [&](const char* Type, const QByteArray& Body) {
    be32(data, static_cast<std::uint32_t>(Body.size()));
    const QByteArray typed = QByteArray(Type) + Body;
    data.append(typed);
    be32(data, CRC32Bit(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size()))));
  };
  QByteArray header;
  be32(header, Width);
  be32(header, Height);
  header.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
  chunk("IHDR", header);
  chunk("IDAT", {});
  chunk("IEND", {});
  return data;
}

}  // namespace

// Pixels written through ScanLine and drawn with the canvas see each other,
// in both pixel formats, with the canvas opened lazily or held open by an
// update (which reports one change at its end); the bitmap then draws them
// on another canvas.
TEST(LclBitmaps, ScanLineWritesShowInTheCanvas)
{
  struct TBitmapChanges {
    int Count = 0;
    void Changed(void*) { ++Count; }
  };
  for (const bool inUpdate : {false, true})
    for (const TPixelFormat format : {pf32bit, pf24bit}) {
      const std::string what = std::string(inUpdate ? "update " : "lazy ") + (format == pf32bit ? "pf32bit" : "pf24bit");
      TBitmap bitmap;
      bitmap.SetPixelFormat(format);
      bitmap.SetSize(8, 4);
      TBitmapChanges changes;
      bitmap.OnChange = VtMethod<&TBitmapChanges::Changed>(&changes);
      if (inUpdate) bitmap.BeginUpdate();
      bitmap.Canvas().Brush().SetColor(clRed);
      bitmap.Canvas().FillRect(Rect(0, 0, 4, 4));
      std::uint8_t* row = bitmap.ScanLine(1);
      if (format == pf32bit)
        reinterpret_cast<std::uint32_t*>(row)[6] = 0xFF00FF00u;  // opaque green
      else
        std::memcpy(row + 6 * 3, "\x00\xFF\x00", 3);
      bitmap.Canvas().Brush().SetColor(clBlue);
      bitmap.Canvas().FillRect(Rect(0, 3, 8, 4));  // after the direct write
      if (inUpdate) {
        EXPECT_EQ(changes.Count, 0) << what;
        bitmap.EndUpdate();
        EXPECT_EQ(changes.Count, 1) << what;
      }

      const QImage& image = bitmap.Image();
      EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::red)) << what;
      EXPECT_EQ(image.pixelColor(6, 1), QColor(Qt::green)) << what;
      EXPECT_EQ(image.pixelColor(6, 3), QColor(Qt::blue)) << what;

      QImage target(8, 4, QImage::Format_ARGB32);
      target.fill(Qt::white);
      {
        QPainter painter(&target);
        TCanvas canvas;
        canvas.BindPainter(&painter);
        canvas.Draw(0, 0, bitmap);
        canvas.BindPainter(nullptr);
      }
      EXPECT_EQ(target.pixelColor(6, 1), QColor(Qt::green)) << what;
      EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::red)) << what;
    }
}

// pf24bit and pf32bit round trips: through PNG data and through format
// changes, colours stay; alpha survives in pf32bit only.
TEST(LclBitmaps, PixelFormatRoundTrips)
{
  QImage rgba(3, 2, QImage::Format_ARGB32);
  rgba.fill(QColor(10, 20, 30, 128));
  rgba.setPixelColor(2, 1, QColor(200, 100, 50, 255));
  QImage rgb = rgba.convertToFormat(QImage::Format_RGB888);

  struct TCase {
    const QImage* Source;
    TPixelFormat Expected;
  } cases[] = {{&rgba, pf32bit}, {&rgb, pf24bit}};
  for (const TCase& c : cases) {
    TBitmap bitmap;
    BitmapLoadBytes(bitmap, BitmapEncoded(*c.Source, "PNG"));
    EXPECT_EQ(bitmap.PixelFormat(), c.Expected);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.Image().pixelColor(2, 1), c.Source->pixelColor(2, 1));
    EXPECT_EQ(bitmap.Image().pixelColor(0, 0), c.Source->pixelColor(0, 0));

    TBitmap copy;
    copy.Assign(&bitmap);
    EXPECT_EQ(copy.PixelFormat(), c.Expected);
    EXPECT_EQ(copy.Image(), bitmap.Image());
  }

  TBitmap bitmap;
  bitmap.SetImage(rgba);
  bitmap.SetPixelFormat(pf24bit);
  EXPECT_EQ(bitmap.Image().format(), QImage::Format_RGB888);
  EXPECT_EQ(bitmap.Image().pixelColor(2, 1), QColor(200, 100, 50));
  bitmap.SetPixelFormat(pf32bit);
  EXPECT_EQ(bitmap.Image().format(), QImage::Format_ARGB32);
  EXPECT_EQ(bitmap.Image().pixelColor(2, 1), QColor(200, 100, 50));
  EXPECT_EQ(bitmap.Image().pixelColor(0, 0).alpha(), 255);  // pf24bit dropped the alpha
}

// SetSize keeps the pixels that fit; a transparent pf24bit bitmap leaves its
// bottom-left colour out when drawn.
TEST(LclBitmaps, SizeAndTransparentColour)
{
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(2, 2);
  bitmap.Canvas().Brush().SetColor(clLime);
  bitmap.Canvas().FillRect(Rect(0, 0, 2, 2));
  bitmap.ScanLine(0)[0] = 0xFF;  // (0, 0) red
  bitmap.ScanLine(0)[1] = 0;
  bitmap.ScanLine(0)[2] = 0;
  bitmap.SetSize(3, 3);
  EXPECT_EQ(bitmap.Image().pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(bitmap.Image().pixelColor(1, 1), QColor(Qt::green));
  EXPECT_EQ(bitmap.Image().pixelColor(2, 2), QColor(Qt::black));

  bitmap.SetTransparent(true);  // the bottom-left pixel is black
  const QImage drawn = bitmap.DrawImage();
  EXPECT_EQ(drawn.pixelColor(2, 2).alpha(), 0);
  EXPECT_EQ(drawn.pixelColor(1, 1), QColor(Qt::green));
  bitmap.SetTransparentColor(clLime);
  EXPECT_EQ(bitmap.DrawImage().pixelColor(1, 1).alpha(), 0);
  EXPECT_EQ(bitmap.DrawImage().pixelColor(2, 2), QColor(Qt::black));
}

// A resource name never leaves the resources folder; a plain name finds its
// file there.
TEST(LclBitmaps, ResourceNamesStayInTheFolder)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string folder = (dir.path() + "/res").toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  QFile outside(dir.path() + "/secret.png");
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write(BitmapEncoded(QImage(1, 1, QImage::Format_ARGB32), "PNG"));
  outside.close();
  QFile inside(QString::fromStdString(folder) + "/icon.png");
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.close();

  EXPECT_EQ(LclResourceFilePathIn(folder, "icon", ".png"), folder + "/icon.png");
  EXPECT_EQ(LclResourceFilePathIn(folder, "missing", ".png"), "");
  const std::string names[] = {"../secret", "..", ".", "", "sub/icon", "/etc/passwd", std::string("icon\0x", 6),
                               "a..b"};
  for (const std::string& name : names) {
    EXPECT_FALSE(LclIsResourceName(name)) << name;
    EXPECT_THROW(LclResourceFilePathIn(folder, name, ".png"), EResNotFound) << name;
    TBitmap bitmap;
    EXPECT_THROW(bitmap.LoadFromResourceName(0, name), EResNotFound) << name;
  }
  try {
    LclResourceFilePath("../secret", ".png");
    ADD_FAILURE() << "a path was made";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Invalid resource name \"../secret\"");
  }
  EXPECT_TRUE(LclIsResourceName("dialog_error_200"));
  TBitmap bitmap;
  EXPECT_THROW(bitmap.LoadFromResourceName(0, "no_such_image_anywhere"), EResNotFound);
}

// Oversized images are refused from the header's size, before decoding;
// garbage is refused with a clear error; the bitmap keeps its old pixels.
TEST(LclBitmaps, OversizedAndBrokenImagesAreRefused)
{
  TBitmap bitmap;
  bitmap.SetSize(2, 2);
  struct TCase {
    const char* Name;
    QByteArray Data;
    const char* Message;
  } cases[] = {
      {"huge header", PngHeaderOnly(100000, 100000), "too large"},
      {"wide header", PngHeaderOnly(LclMaxImageSide + 1, 1), "too large"},
      {"area", PngHeaderOnly(LclMaxImageSide, LclMaxImageSide), "too large"},
      {"real wide PNG", BitmapEncoded(QImage(LclMaxImageSide + 1, 1, QImage::Format_RGB888), "PNG"), "too large"},
      {"garbage", QByteArray("not an image at all"), "cannot be read"},
  };
  for (const TCase& c : cases) {
    try {
      BitmapLoadBytes(bitmap, c.Data);
      ADD_FAILURE() << c.Name << " was read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find(c.Message), std::string::npos) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(bitmap.Width(), 2) << c.Name;
  }
  TPortableNetworkGraphic png;  // PNG only
  EXPECT_THROW(BitmapLoadBytes(png, BitmapEncoded(QImage(2, 2, QImage::Format_RGB888), "BMP")), EInvalidGraphic);
  BitmapLoadBytes(png, BitmapEncoded(QImage(5, 4, QImage::Format_ARGB32), "PNG"));
  EXPECT_EQ(png.Width(), 5);
}

// An icon file keeps every entry; drawing and assigning take the one
// nearest the size; a picture holds copies and reports changes.
TEST(LclBitmaps, IconsAndPictures)
{
  QTemporaryDir dir;
  const QString path = dir.path() + "/app.ico";
  {
    QImage big(32, 32, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(path, "ICO"));
  }
  TIcon icon;
  icon.LoadFromFile(path.toStdString());
  ASSERT_FALSE(icon.Empty());
  EXPECT_EQ(icon.Width(), 32);
  EXPECT_EQ(icon.ToImage(16, 16).pixelColor(3, 3), QColor(Qt::blue));

  TPicture picture;
  int changes = 0;
  struct TCounter {
    int* Count;
    void Changed(void*) { ++*Count; }
  } counter{&changes};
  picture.OnChange = VtMethod<&TCounter::Changed>(&counter);
  picture.Assign(&icon);
  EXPECT_EQ(picture.Width(), 32);
  EXPECT_NE(picture.Graphic(), &icon);
  EXPECT_NE(dynamic_cast<TIcon*>(picture.Graphic()), nullptr);
  EXPECT_EQ(changes, 1);
  picture.Bitmap().SetSize(4, 4);  // the icon makes way for a bitmap
  EXPECT_EQ(picture.Width(), 4);
  EXPECT_EQ(changes, 3);

  TBitmap bitmap;
  bitmap.Assign(&icon);
  EXPECT_EQ(bitmap.Width(), 32);
  EXPECT_THROW(icon.Assign(&picture), EConvertError);
}
