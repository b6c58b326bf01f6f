/*
 * Loads images through Qt under size limits and holds them as graphics that can be drawn, copied
 * and watched. Data goes from a stream, file or resource through LclReadImages into
 * TBitmap::SetImage or TIcon::SetImages, which replace the pixels and call Changed. TBitmap opens
 * a painter on its image on demand, and the painter must be closed before that image is replaced
 * or handed out; between BeginUpdate and EndUpdate it is reopened after each replacement. TIcon
 * keeps its images largest first, which its size and its choice of image rely on. TPicture owns
 * one graphic and passes its changes on.
 */
#include "LclBitmaps.h"

#include "LclGraphics.h"
#include "VtFormat.h"
#include "VtStreams.h"
#include "VtStrProcs.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <filesystem>
#include <typeinfo>

namespace {

// Widened before multiplying, since 2048 megabytes would already overflow a 32-bit int.
constexpr std::int64_t MaxImageBytes = std::int64_t{LclMaxImageMegabytes} * 1024 * 1024;
// An icon file names at most this many entries.
constexpr int MaxImageEntries = 256;

[[noreturn]] void RaiseUnreadable(const QString& Why)
{
  throw EInvalidGraphic(Format(VtLoadResString(SLclImageUnreadable), {Why.toStdString()}));
}

// Refuses a size beyond the limits; an unknown (invalid) size passes, the
// allocation limit still guards the decoder then.
void CheckImageSize(const QSize& Size)
{
  if (!Size.isValid()) return;
  // Counts four bytes a pixel whatever the format, so 1000 x 500 counts as 2,000,000 bytes. The
  // product is made in 64 bits, as two large sides would overflow an int. An empty image has size
  // 0 x 0 and passes.
  const std::int64_t bytes = std::int64_t{Size.width()} * Size.height() * 4;
  if (Size.width() > LclMaxImageSide || Size.height() > LclMaxImageSide || bytes > MaxImageBytes)
    throw EInvalidGraphic(Format(VtLoadResString(SLclImageTooLarge), {Size.width(), Size.height()}));
}

QImage::Format ImageFormat(TPixelFormat Value)
{
  // Every format but pf24bit is stored with four bytes a pixel and alpha; code that walks scan
  // lines depends on these two layouts.
  return Value == pf24bit ? QImage::Format_RGB888 : QImage::Format_ARGB32;
}

QRgb ToQRgb(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  return qRgb(Red(rgb), Green(rgb), Blue(rgb));
}

QRectF ToQRectF(const TRect& R) { return QRectF(R.Left, R.Top, R.Width(), R.Height()); }

// The entry of Images (largest first) nearest to W x H: the smallest one at
// least that large, else the largest.
const QImage* NearestImage(const std::vector<QImage>& Images, int W, int H)
{
  // With entries of 64, 32 and 16 pixels square, a wish for 20 x 20 passes 64, settles on 32 and
  // rejects 16; for 100 x 100 none fits and the 64 stays. The pointer refers into Images, and is
  // null when that is empty.
  const QImage* best = Images.empty() ? nullptr : &Images.front();
  for (const QImage& image : Images)
    if (image.width() >= W && image.height() >= H) best = &image;
  return best;
}

QPainter* CanvasPainter(TCanvas& Canvas) { return Canvas.Painter(); }

}  // namespace

// ---------------------------------------------------------------------------
// Resources and readers

bool LclIsResourceName(std::string_view Name)
{
  // Keeps a name to one entry of the folder it is joined to. Two dots are refused anywhere, so
  // "a..b" fails while "a.b" passes.
  return !Name.empty() && Name != "." && Name.find('/') == std::string_view::npos &&
         Name.find('\0') == std::string_view::npos && Name.find("..") == std::string_view::npos;
}

namespace {

void CheckResourceName(std::string_view Name)
{
  if (!LclIsResourceName(Name))
  {
    std::string shown(Name);
    // A NUL inside the name could cut the message short where it is shown, so a question mark
    // stands in for it.
    std::replace(shown.begin(), shown.end(), '\0', '?');
    throw EResNotFound(Format(VtLoadResString(SLclBadResourceName), {shown}));
  }
}

}  // namespace

std::string LclResourceFilePathIn(const std::string& Folder, std::string_view Name, std::string_view Ext)
{
  CheckResourceName(Name);
  std::string path = VtIncludeTrailingPathDelimiter(Folder);
  path += Name;
  path += Ext;
  // With the error code, a path that cannot be examined counts as not found instead of throwing.
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

std::string LclResourceFilePath(std::string_view Name, std::string_view Ext)
{
  CheckResourceName(Name);
  std::string file(Name);
  file += Ext;
  return VtBundleFilePath(file);
}

std::vector<QImage> LclReadImages(QIODevice& Device, const char* Format)
{
  // A static setting of Qt: it holds for every image reader in the process, not just this one.
  QImageReader::setAllocationLimit(LclMaxImageMegabytes);
  QImageReader reader(&Device, Format ? QByteArray(Format) : QByteArray());
  // A count of zero or less becomes 1, so one read is still tried and its error reported; a count
  // of 300 becomes 256.
  const int count = std::clamp(reader.imageCount(), 1, MaxImageEntries);
  std::vector<QImage> images;
  for (int i = 0; i < count; ++i) {
    // The reader already stands at the first image, and formats that cannot jump would fail here.
    if (i > 0 && !reader.jumpToImage(i)) break;
    CheckImageSize(reader.size());  // the header's size, before any pixel is decoded
    QImage image;
    if (!reader.read(&image)) {
      // Only a failure on the first image raises. A later one ends the loop and keeps what was
      // read, so the result is never empty, which LclReadImage relies on.
      if (images.empty()) RaiseUnreadable(reader.errorString());
      break;
    }
    // Checked again because the header may have given no size or a different one.
    CheckImageSize(image.size());
    images.push_back(std::move(image));
  }
  return images;
}

QImage LclReadImage(QIODevice& Device, const char* Format)
{
  return std::move(LclReadImages(Device, Format).front());
}

QImage LclReadImageStream(TStream& Stream, const char* Format)
{
  // Reads from the current position to the end, so the image must be the last thing in the stream.
  const std::int64_t remaining = Stream.Size() - Stream.Position();
  if (remaining > MaxImageBytes) RaiseUnreadable(QStringLiteral("the data is too large"));
  QByteArray data(static_cast<qsizetype>(std::max<std::int64_t>(remaining, 0)), Qt::Uninitialized);
  Stream.ReadBuffer(data.data(), data.size());
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  return LclReadImage(buffer, Format);
}

// ---------------------------------------------------------------------------
// TGraphic

void TGraphic::SetWidth(int) {}
void TGraphic::SetHeight(int) {}

void TGraphic::SetTransparent(bool Value)
{
  if (FTransparent == Value) return;
  FTransparent = Value;
  Changed();
}

void TGraphic::Changed()
{
  if (OnChange) OnChange(this);
}

// ---------------------------------------------------------------------------
// TBitmap

TBitmap::TBitmap() = default;

// A painter must end before the image it paints on is destroyed, whatever the order of the
// members.
TBitmap::~TBitmap() { ClosePainter(); }

void TBitmap::OpenPainter()
{
  // Needs FCanvas to exist, which Canvas() sees to. An empty bitmap gets no painter, so its canvas
  // stays unbound.
  if (FPainter || FImage.isNull()) return;
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&FImage)) return;
  FPainter = std::move(painter);
  FCanvas->BindPainter(FPainter.get());
}

void TBitmap::ClosePainter()
{
  if (!FPainter) return;
  // Unbound first, so the canvas never holds a pointer to a deleted painter.
  if (FCanvas) FCanvas->BindPainter(nullptr);
  FPainter->end();
  FPainter.reset();
}

TCanvas& TBitmap::Canvas()
{
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
  // The canvas lives as long as the bitmap, but its painter comes and goes; asking for Canvas()
  // again reopens one that Image() or ScanLine() closed.
  OpenPainter();
  return *FCanvas;
}

void TBitmap::BeginUpdate()
{
  if (FUpdateCount++ == 0) Canvas();
}

void TBitmap::EndUpdate()
{
  // An unmatched call is ignored, and only the outermost one closes the painter and notifies: two
  // nested updates give a single Changed here.
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  ClosePainter();
  Changed();
}

const QImage& TBitmap::Image()
{
  // Outside an update the painter is ended first, so the caller gets an image nobody is painting
  // on.
  if (FUpdateCount == 0) ClosePainter();
  return FImage;
}

void TBitmap::SetImage(const QImage& Value)
{
  // Checked before anything changes, so a refused image leaves the bitmap as it was.
  CheckImageSize(Value.size());
  ClosePainter();
  // The pixel format follows the new image and replaces one set earlier.
  FPixelFormat = Value.hasAlphaChannel() ? pf32bit : pf24bit;
  FImage = Value.convertToFormat(ImageFormat(FPixelFormat));
  if (FUpdateCount > 0) Canvas();
  Changed();
}

void TBitmap::SetSize(int AWidth, int AHeight)
{
  AWidth = std::max(AWidth, 0);
  AHeight = std::max(AHeight, 0);
  if (AWidth == Width() && AHeight == Height()) return;
  CheckImageSize(QSize(AWidth, AHeight));
  ClosePainter();
  QImage image(AWidth, AHeight, ImageFormat(FPixelFormat));
  // New area is transparent in 32-bit format and black in 24-bit format, which has no alpha.
  image.fill(0);
  image.setDevicePixelRatio(FImage.isNull() ? 1.0 : FImage.devicePixelRatio());
  // Both images have the pixel format's layout: copy what still fits.
  const int bytes = std::min(AWidth, Width()) * (image.depth() / 8);
  // Going from 10 x 10 to 20 x 5 in 24-bit format copies 30 bytes (10 pixels of 3) in each of 5
  // rows; the right half keeps the fill.
  for (int y = 0; y < std::min(AHeight, Height()); ++y) std::copy_n(FImage.constScanLine(y), bytes, image.scanLine(y));
  FImage = std::move(image);
  if (FUpdateCount > 0) Canvas();
  Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat Value)
{
  // Anything but pf24bit is taken as pf32bit, so FPixelFormat holds one of the two. Going to 24
  // bits drops the alpha values.
  if (Value != pf24bit) Value = pf32bit;
  if (FPixelFormat == Value) return;
  ClosePainter();
  FPixelFormat = Value;
  if (!FImage.isNull()) FImage = FImage.convertToFormat(ImageFormat(Value));
  if (FUpdateCount > 0) Canvas();
  Changed();
}

void TBitmap::SetTransparentColor(TColor Value)
{
  if (FTransparentColor == Value) return;
  FTransparentColor = Value;
  Changed();
}

void TBitmap::SetMasked(bool Value)
{
  if (FMasked == Value) return;
  FMasked = Value;
  Changed();
}

void TBitmap::SetDevicePixelRatio(double Value)
{
  if (Value <= 0 || FImage.devicePixelRatio() == Value) return;
  // A painter reads the ratio when it begins, so an open one has to be restarted to follow the
  // change.
  ClosePainter();
  FImage.setDevicePixelRatio(Value);
  if (FUpdateCount > 0) Canvas();
}

std::uint8_t* TBitmap::ScanLine(int Row)
{
  if (FUpdateCount == 0) ClosePainter();
  if (Row < 0 || Row >= Height()) throw EInvalidGraphic(Format("Scan line %d is out of range", {Row}));
  // The pointer holds until the image is replaced or its pixels are detached. Writing through it
  // notifies nobody; a surrounding BeginUpdate and EndUpdate does.
  return FImage.scanLine(Row);
}

void TBitmap::Assign(TPersistent* Source)
{
  if (Source == this) return;
  if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    ClosePainter();
    FImage = bitmap->FImage;
    // Gives this bitmap pixels of its own now instead of at the first write.
    FImage.detach();
    FPixelFormat = bitmap->FPixelFormat;
    FTransparentColor = bitmap->FTransparentColor;
    FMasked = bitmap->FMasked;
    // SetTransparent notifies by itself, so OnChange can run twice in one Assign; the other fields
    // are already copied by then.
    if (Transparent() != bitmap->Transparent()) TGraphic::SetTransparent(bitmap->Transparent());
    if (FUpdateCount > 0) Canvas();
    Changed();
  } else if (const auto* icon = dynamic_cast<const TIcon*>(Source)) {
    // Takes the icon's largest image; an empty icon empties the bitmap.
    SetImage(icon->ToImage(icon->Width(), icon->Height()));
  } else {
    TGraphic::Assign(Source);
  }
}

std::unique_ptr<TGraphic> TBitmap::Clone() const
{
  auto copy = std::make_unique<TBitmap>();
  // Assign only reads its source, which makes the const_cast sound. It does not copy OnChange, so
  // the clone starts without a handler.
  copy->Assign(const_cast<TBitmap*>(this));
  return copy;
}

void TBitmap::LoadFromStream(TStream& Stream) { SetImage(LclReadImageStream(Stream, StreamFormat())); }

void TBitmap::LoadFromResourceName(std::uintptr_t, const std::string& Name)
{
  // A PNG is preferred when both files exist.
  std::string path = LclResourceFilePath(Name, ".png");
  if (path.empty()) path = LclResourceFilePath(Name, ".bmp");
  if (path.empty()) throw EResNotFound(Format(VtLoadResString(SLclResourceNotFound), {Name}));
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) RaiseUnreadable(file.errorString());
  SetImage(LclReadImage(file));
}

QImage TBitmap::DrawImage() const
{
  // A 32-bit image has alpha of its own, so it is keyed by colour only when a colour was set
  // explicitly; a 24-bit one has no other transparency.
  const bool byColour = Transparent() && (FPixelFormat == pf24bit || FTransparentColor != clDefault);
  if (!byColour || FImage.isNull()) return FImage;
  // Without a set colour, the bottom left pixel gives the transparent one.
  const QRgb key = FTransparentColor == clDefault ? FImage.pixel(0, FImage.height() - 1)
                                                  : ToQRgb(FTransparentColor);
  QImage image = FImage.convertToFormat(QImage::Format_ARGB32);
  // Alpha is left out of the comparison: with key FFFF00FF, a pixel 80FF00FF matches too and
  // becomes 0, fully transparent.
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if ((row[x] & 0xFFFFFF) == (key & 0xFFFFFF)) row[x] = 0;
  }
  return image;
}

void TBitmap::Draw(TCanvas& Canvas, const TRect& R)
{
  QPainter* painter = CanvasPainter(Canvas);
  if (!painter || Empty()) return;
  // The bitmap's own painter stays open when it is the one being drawn with, as when a bitmap is
  // drawn onto its own canvas.
  if (FUpdateCount == 0 && painter != FPainter.get()) ClosePainter();
  painter->drawImage(ToQRectF(R), DrawImage());
}

// The size asked for is ignored: a bitmap has one image and does not scale it here.
QImage TBitmap::ToImage(int, int) const { return DrawImage(); }

// ---------------------------------------------------------------------------
// TPortableNetworkGraphic

std::unique_ptr<TGraphic> TPortableNetworkGraphic::Clone() const
{
  // Overridden so that the copy keeps this class instead of becoming a plain TBitmap.
  auto copy = std::make_unique<TPortableNetworkGraphic>();
  copy->Assign(const_cast<TPortableNetworkGraphic*>(this));
  return copy;
}

// ---------------------------------------------------------------------------
// TIcon

int TIcon::Width() const { return FImages.empty() ? 0 : FImages.front().width(); }
int TIcon::Height() const { return FImages.empty() ? 0 : FImages.front().height(); }

void TIcon::SetImages(std::vector<QImage> Value)
{
  // Width(), Height() and NearestImage need the largest first. The sort is stable, so images of
  // equal area keep their order.
  std::stable_sort(Value.begin(), Value.end(), [](const QImage& A, const QImage& B) {
    return std::int64_t{A.width()} * A.height() > std::int64_t{B.width()} * B.height();
  });
  FImages = std::move(Value);
  Changed();
}

void TIcon::LoadFromFile(const std::string& FileName)
{
  QFile file(QString::fromStdString(FileName));
  if (!file.open(QIODevice::ReadOnly)) RaiseUnreadable(file.errorString());
  // The file is read completely before the images are replaced, so a failed load keeps the old
  // ones.
  SetImages(LclReadImages(file));
}

void TIcon::Assign(TPersistent* Source)
{
  if (Source == this) return;
  if (const auto* icon = dynamic_cast<const TIcon*>(Source)) {
    SetImages(icon->FImages);
  } else if (const auto* bitmap = dynamic_cast<const TBitmap*>(Source)) {
    // DrawImage has already turned the bitmap's transparent colour into alpha, which the icon then
    // keeps.
    SetImages({bitmap->DrawImage()});
  } else {
    TGraphic::Assign(Source);
  }
}

std::unique_ptr<TGraphic> TIcon::Clone() const
{
  auto copy = std::make_unique<TIcon>();
  copy->Assign(const_cast<TIcon*>(this));
  return copy;
}

QImage TIcon::ToImage(int AWidth, int AHeight) const
{
  const QImage* image = NearestImage(FImages, AWidth, AHeight);
  return image ? *image : QImage();
}

void TIcon::Draw(TCanvas& Canvas, const TRect& R)
{
  QPainter* painter = CanvasPainter(Canvas);
  // R is in logical units while the images are chosen by device pixels: a 16 x 16 area on a device
  // with ratio 2 looks for 32 x 32.
  const qreal ratio = painter && painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QImage* image = NearestImage(FImages, qRound(R.Width() * ratio), qRound(R.Height() * ratio));
  if (painter && image) painter->drawImage(ToQRectF(R), *image);
}

// ---------------------------------------------------------------------------
// TPicture

TPicture::~TPicture() = default;

void TPicture::Take(std::unique_ptr<TGraphic> Value)
{
  // Frees the former graphic, so references to it, such as one from Bitmap(), end here.
  FGraphic = std::move(Value);
  if (FGraphic) FGraphic->OnChange = VtMethod<&TPicture::GraphicChanged>(this);
  // Called directly, because the graphic got its content before its OnChange was hooked; it also
  // reports a change to no graphic.
  GraphicChanged(FGraphic.get());
}

void TPicture::SetGraphic(const TGraphic* Value)
{
  if (Value == FGraphic.get()) return;
  // The picture keeps a clone, so the caller still owns Value, and later changes to Value do not
  // show here.
  Take(Value ? Value->Clone() : nullptr);
}

void TPicture::Assign(TPersistent* Source)
{
  if (!Source) {
    SetGraphic(nullptr);
  } else if (const auto* picture = dynamic_cast<const TPicture*>(Source)) {
    SetGraphic(picture->Graphic());
  } else if (const auto* graphic = dynamic_cast<const TGraphic*>(Source)) {
    SetGraphic(graphic);
  } else {
    TPersistent::Assign(Source);
  }
}

TBitmap& TPicture::Bitmap()
{
  // Any graphic that is not a TBitmap, an icon for example, is discarded for an empty bitmap, so
  // even a reading call can drop the content and fire OnChange.
  if (!dynamic_cast<TBitmap*>(FGraphic.get())) Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap&>(*FGraphic);
}

void TPicture::GraphicChanged(void*)
{
  if (OnChange) OnChange(this);
}
