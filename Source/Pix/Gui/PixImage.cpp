// The picture decoder module on QtGui's image readers. No QGuiApplication
// is needed: QImageReader and QImageWriter work without one, the plugins
// coming from Qt's plugin folder.
#include "PixImageApi.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace {

// Cuts the message to the buffer and ends it with a zero: with ErrorSize 8, a longer message keeps
// its first 7 bytes. A null or empty buffer means the caller wants no text.
void PixImageSetError(char* Error, size_t ErrorSize, const std::string& Message)
{
  if (!Error || ErrorSize == 0) return;
  const size_t n = std::min(Message.size(), ErrorSize - 1);
  std::memcpy(Error, Message.data(), n);
  Error[n] = 0;
}

bool PixImageFits(std::int64_t Width, std::int64_t Height, std::int64_t MaxBytes)
{
  // The sides are tested before the product, so the 64-bit multiplication runs only on sides
  // within the limit. A picture of 1000 by 500 needs 2,000,000 bytes.
  return Width <= PIX_IMAGE_MAX_SIDE && Height <= PIX_IMAGE_MAX_SIDE && Width * Height * 4 <= MaxBytes;
}

int PixImageDecodeEx(const uint8_t* Data, size_t Size, const char* Format, int64_t MaxBytes, TPixImageAlloc Alloc,
                     void* AllocContext, TPixImageInfo* Info, char* Error, size_t ErrorSize)
{
  *Info = TPixImageInfo{};
  // The bytes are the caller's and outlive the reader.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, QByteArray(Format));
  // With both kinds of detection off, the reader tries only the format the caller named. Data of
  // another kind fails and is not decoded as something else.
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  // Qt's own limit in MiB, above what the declared size is held to.
  QImageReader::setAllocationLimit(static_cast<int>(std::clamp<int64_t>(MaxBytes >> 20, 1, 1 << 20) + 1));

  // The size can be invalid here when the format's reader cannot tell it before decoding; the
  // second size test, after the read, covers that case.
  QSize size = reader.size();
  const QByteArray format(Format);
  if ((format == "svg" || format == "svgz") && size.isValid()) {
    // A drawing renders at its size rounded up; the reader cuts fractions off.
    const QSvgRenderer renderer(bytes);
    const QSizeF exact = renderer.isValid() ? renderer.viewBoxF().size() : QSizeF();
    // The view box counts only when cutting its fractions gives the very size the reader reported.
    // A box of 10.4 by 20 matches a reported 10 by 20 and is then rendered at 11 by 20.
    if (size == QSize(static_cast<int>(exact.width()), static_cast<int>(exact.height())) &&
        exact.width() < PIX_IMAGE_MAX_SIDE && exact.height() < PIX_IMAGE_MAX_SIDE) {
      size = QSize(static_cast<int>(std::ceil(exact.width())), static_cast<int>(std::ceil(exact.height())));
      if (!size.isEmpty()) reader.setScaledSize(size);
    }
  }
  if (size.isValid()) {
    // Refused before decoding, so an oversized picture costs no pixel memory. Its size still goes
    // to the caller.
    if (!PixImageFits(size.width(), size.height(), MaxBytes)) {
      Info->Width = size.width();
      Info->Height = size.height();
      return pixImageTooLarge;
    }
  }
  QImage image;
  if (!reader.read(&image)) {
    // A declared size with a zero side is a picture without pixels, not a broken file: it is
    // reported as read, and Alloc is not called.
    if (reader.error() == QImageReader::InvalidDataError && size.isValid() && size.isEmpty()) {
      Info->Width = size.width();
      Info->Height = size.height();
      return pixImageOk;
    }
    PixImageSetError(Error, ErrorSize, reader.errorString().toStdString());
    return pixImageInvalid;
  }
  // Tested again on the decoded image, since the size may have been unknown before the read.
  if (!PixImageFits(image.width(), image.height(), MaxBytes)) {
    Info->Width = image.width();
    Info->Height = image.height();
    return pixImageTooLarge;
  }
  // 32-bit words without alpha hold 24 bits of colour.
  Info->BitsPerPixel = image.format() == QImage::Format_RGB32 ? 24 : image.depth();
  // Taken from the decoded image and not from the converted one below, whose format has an alpha
  // channel whatever the source was.
  Info->Transparent = image.hasAlphaChannel();
  Info->Width = image.width();
  Info->Height = image.height();
  if (image.isNull() || image.width() == 0 || image.height() == 0) return pixImageOk;
  // Straight alpha, 0xAARRGGBB.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  if (argb.isNull()) return pixImageNoMemory;
  std::int32_t stride = 0;
  // The caller supplies both the memory and the distance between rows, so this module keeps no
  // pixels after it returns.
  auto* out = static_cast<std::uint8_t*>(Alloc(AllocContext, argb.width(), argb.height(), &stride));
  if (!out) return pixImageNoMemory;
  const std::size_t rowBytes = static_cast<std::size_t>(argb.width()) * 4;
  // Rows are copied one at a time because the two strides may differ. The signed offset also
  // allows a negative stride: with -400, row 2 starts 800 bytes before out.
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(out + static_cast<std::ptrdiff_t>(y) * stride, argb.constScanLine(y), rowBytes);
  return pixImageOk;
}

}  // namespace

extern "C" int PixImageDecode(const uint8_t* Data, size_t Size, const char* Format, int64_t MaxBytes,
                              TPixImageAlloc Alloc, void* AllocContext, TPixImageInfo* Info, char* Error,
                              size_t ErrorSize)
{
  // No C++ exception may leave a C function, so each one becomes a result code. bad_alloc is
  // caught first because it is itself a std::exception.
  try {
    return PixImageDecodeEx(Data, Size, Format ? Format : "", MaxBytes, Alloc, AllocContext, Info, Error, ErrorSize);
  } catch (const std::bad_alloc&) {
    return pixImageNoMemory;
  } catch (const std::exception& E) {
    PixImageSetError(Error, ErrorSize, E.what());
    return pixImageInvalid;
  } catch (...) {
    PixImageSetError(Error, ErrorSize, "Invalid image");
    return pixImageInvalid;
  }
}

extern "C" size_t PixImageFormats(char* Buffer, size_t Size)
{
  try {
    std::string list;
    for (const QByteArray& name : QImageReader::supportedImageFormats()) {
      if (!list.empty()) list += ' ';
      list += name.toLower().toStdString();
    }
    // The full length is returned even when the text is cut. A caller can ask with a null buffer
    // and come again with one byte more: "png jpg" returns 7 and needs 8.
    if (Buffer && Size > 0) {
      const size_t n = std::min(list.size(), Size - 1);
      std::memcpy(Buffer, list.data(), n);
      Buffer[n] = 0;
    }
    return list.size();
  } catch (...) {
    return 0;
  }
}

extern "C" int PixImageEncodePng(const uint32_t* Pixels, int32_t Width, int32_t Height, int32_t Stride,
                                 TPixImageWrite Write, void* WriteContext)
{
  try {
    // Wraps the caller's pixels without copying them, so they have to stay valid until the write
    // below is done. Stride is in bytes.
    const QImage image(reinterpret_cast<const uchar*>(Pixels), Width, Height, Stride, QImage::Format_ARGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) return 1;
    // Write answers nonzero for success, while this function returns 0 for it.
    return Write(WriteContext, bytes.constData(), static_cast<size_t>(bytes.size())) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}
