/*
 * Reads pictures from files or from named program resources and sets the application's icon from
 * them. A resource name is resolved to a path first, and that path goes through the same reader as
 * an ordinary file, which renders SVG at the wanted sizes and decodes other formats once. Problems
 * are raised as exceptions, so a list that comes back has exactly one image for each requested
 * size, in the same order.
 */
#include "UnixWinIcons.h"

#include "LclApplication.h"
#include "LclClasses.h"
#include "VtStrProcs.h"
#include "VtFormat.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdint>
#include <span>
#include <vector>

namespace {

// SVG sources are small: a larger file is refused before it is parsed.
constexpr qint64 MaxSvgBytes = 4 * 1024 * 1024;

// Goes by the name alone, not by the content. The length test comes first because size() - 4 would
// wrap round for a name shorter than four characters.
bool IsSvg(const std::string& FileName)
{
  return FileName.size() >= 4 && VtAsciiSameText(std::string_view(FileName).substr(FileName.size() - 4), ".svg");
}

[[noreturn]] void RaiseUnreadable(const std::string& FileName, const QString& Why)
{
  throw EInvalidGraphic(Format(VtLoadResString(SLclImageUnreadable), {FileName + ": " + Why.toStdString()}));
}

void CheckSize(QSize Size)
{
  // Widening the first factor makes the whole product 64-bit: 65536 x 65536 x 4 is 17179869184,
  // which an int cannot hold.
  const std::int64_t bytes = std::int64_t{Size.width()} * Size.height() * 4;
  if (Size.width() <= 0 || Size.height() <= 0 || Size.width() > LclMaxImageSide || Size.height() > LclMaxImageSide ||
      bytes > std::int64_t{LclMaxImageMegabytes} * 1024 * 1024)
    throw EInvalidGraphic(Format(VtLoadResString(SLclImageTooLarge), {Size.width(), Size.height()}));
}

// The document is parsed once, then rendered at each size.
std::vector<QImage> RenderSvg(const std::string& FileName, QFile& File, std::span<const QSize> Sizes)
{
  if (File.size() > MaxSvgBytes) RaiseUnreadable(FileName, QStringLiteral("the file is too large"));
  QSvgRenderer renderer(File.readAll());
  if (!renderer.isValid()) RaiseUnreadable(FileName, QStringLiteral("not a valid SVG picture"));
  std::vector<QImage> images;
  for (QSize size : Sizes) {
    // A size counts as empty when either side is zero or less, so {64, 0} also gets the picture's
    // own size. That size comes from the file, so the check must follow this line.
    if (size.isEmpty()) size = renderer.defaultSize();
    CheckSize(size);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, and the picture may leave parts of its area unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // Painting has to be finished before the image is converted.
    painter.end();
    images.push_back(image.convertToFormat(QImage::Format_ARGB32));
  }
  return images;
}

}  // namespace

QImage UnixReadImageFile(const std::string& FileName, QSize Size)
{
  return UnixReadImageFileSizes(FileName, {&Size, 1}).front();
}

std::vector<QImage> UnixReadImageFileSizes(const std::string& FileName, std::span<const QSize> Sizes)
{
  if (Sizes.empty()) return {};
  QFile file(QString::fromStdString(FileName));
  if (!file.open(QIODevice::ReadOnly)) RaiseUnreadable(FileName, file.errorString());
  if (IsSvg(FileName)) return RenderSvg(FileName, file, Sizes);
  // Requested sizes matter here only by their number: the file is decoded once and the QImage
  // copies share its pixels.
  return std::vector<QImage>(Sizes.size(), LclReadImage(file));
}

std::string UnixResourceImagePath(std::string_view Name)
{
  for (const char* ext : {".png", ".bmp", ".svg"}) {
    std::string path = LclResourceFilePath(Name, ext);
    if (!path.empty()) return path;
  }
  // The compiled-in pictures are tried only after the folder, and here SVG goes before PNG, while
  // the folder search takes SVG last.
  for (const char* ext : {".svg", ".png"}) {
    std::string path = ":/duvessa/" + std::string(Name) + ext;
    if (QFile::exists(QString::fromStdString(path))) return path;
  }
  return {};
}

QImage UnixReadResourceImage(std::string_view Name, QSize Size)
{
  const std::string path = UnixResourceImagePath(Name);
  if (path.empty()) throw EResNotFound(Format(VtLoadResString(SLclResourceNotFound), {std::string(Name)}));
  return UnixReadImageFile(path, Size);
}

void TWinIcon::LoadApplicationIcon()
{
  std::string path = VtBundleKeyToPath("CFBundleIconFile");
  if (path.empty()) {
    QFile info(QStringLiteral(":/duvessa/Info.txt"));
    if (info.open(QIODevice::ReadOnly))
      for (const QByteArray& line : info.readAll().split('\n'))
        if (line.trimmed().startsWith("CFBundleIconFile=")) {
          // 17 is the length of "CFBundleIconFile=", so "CFBundleIconFile=app.svg" leaves
          // "app.svg". The loop does not stop at a match, so the last acceptable line wins.
          const std::string name = line.trimmed().mid(17).toStdString();
          if (LclIsResourceName(name) && QFile::exists(QString::fromStdString(":/duvessa/" + name)))
            path = ":/duvessa/" + name;
        }
  }
  if (path.empty())
    throw EResNotFound(Format(VtLoadResString(SLclResourceNotFound), {std::string("CFBundleIconFile")}));
  std::vector<QImage> images;
  if (IsSvg(path)) {
    // The file is parsed once for all six sizes.
    const QSize sizes[] = {{256, 256}, {128, 128}, {64, 64}, {48, 48}, {32, 32}, {16, 16}};
    images = UnixReadImageFileSizes(path, sizes);
  } else {
    TIcon icon;
    icon.LoadFromFile(path);
    images = icon.Images();
  }
  Application->Icon().SetImages(std::move(images));
}
