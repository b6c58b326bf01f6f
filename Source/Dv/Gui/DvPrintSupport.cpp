// The print library's registration with the report engine.
#include "DvPrintSupport.h"

#include "DvPdfPrinter.h"
#include "DvPrintRenderer.h"

#include <QBuffer>
#include <QImage>

#include <climits>

namespace {

std::unique_ptr<TReportPrinter> PrintSupportCreatePrinter() { return std::make_unique<TPdfReportPrinter>(); }

std::unique_ptr<TPrintRendererBase> PrintSupportCreateRenderer(TDvReport& Report)
{
  return std::make_unique<TPrintRenderer>(Report);
}

std::string PrintSupportGreyImage(const std::string& Png) { return DvGreyPngImage(Png); }

// The initializers are positional, so their order must follow the members of TReportPrintSupport.
// The table has static storage, so the pointer handed over at registration stays valid.
constexpr TReportPrintSupport QtPrintSupport{PrintSupportCreatePrinter, PrintSupportCreateRenderer,
                                             PrintSupportGreyImage};

}  // namespace

void DvRegisterReportPrintSupport() { DvSetReportPrintSupport(&QtPrintSupport); }

// Decodes, greys and encodes again in memory; an oversized, undecodable or unencodable image gives
// an empty string.
std::string DvGreyPngImage(const std::string& Png)
{
  // The length is passed on as an int, which a larger size would not fit.
  if (Png.size() > static_cast<std::size_t>(INT_MAX)) return {};
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(Png.data()), static_cast<int>(Png.size()), "PNG"))
    return {};
  // With 32-bit pixels and alpha not multiplied in, a row can be edited as QRgb values.
  image = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // qGray weights the channels 11, 16 and 5 out of 32, so pure red (255, 0, 0) becomes 87;
      // alpha is kept.
      const int grey = qGray(line[x]);
      line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}
