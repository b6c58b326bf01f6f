// The report printer's unit conversions and preview page, and the registry
// through which the print library offers printing to the engine.
#include "DvReportPrint.h"

#include <atomic>
#include <cmath>

namespace {

constexpr std::int32_t PreviewPageWidth = 816;   // 8.5 inches at 96 pixels per inch
constexpr std::int32_t PreviewPageHeight = 1056;  // 11 inches
constexpr std::int32_t PreviewOffsetX = 24;
constexpr std::int32_t PreviewOffsetY = 16;

// Rounds to the nearest pixel: 0.01 inch at 96 pixels per inch is 0.96 and gives 1. A length of
// 0.004 inch is 0.384, rounds to 0 and is raised to 1. Zero and negative lengths are not raised.
std::int32_t ReportScale(double Inches, std::int32_t Dpi)
{
  const auto Pixels = static_cast<std::int32_t>(std::lround(Inches * Dpi));
  return Inches > 0 && Pixels < 1 ? 1 : Pixels;
}

// Holds just the pointer, so the registered structure must stay alive until another one or nullptr
// takes its place.
std::atomic<const TReportPrintSupport*> ReportPrintSupport{nullptr};

}  // namespace

std::int32_t TReportPrinter::GetDpiX() const { return FPreviewMode ? ScreenDpi : XDpi(); }
std::int32_t TReportPrinter::GetDpiY() const { return FPreviewMode ? ScreenDpi : YDpi(); }
std::int32_t TReportPrinter::GetPhysicalW() const { return FPreviewMode ? PreviewPageWidth : PageWidth(); }
std::int32_t TReportPrinter::GetPhysicalH() const { return FPreviewMode ? PreviewPageHeight : PageHeight(); }
std::int32_t TReportPrinter::GetPhysicalX() const { return FPreviewMode ? PreviewOffsetX : PageOffsetX(); }
std::int32_t TReportPrinter::GetPhysicalY() const { return FPreviewMode ? PreviewOffsetY : PageOffsetY(); }
// Uses the cached resolution, not GetDpiX(): after a change of the preview mode, ScaleX and ScaleY
// keep the old one until CacheDpi() runs.
std::int32_t TReportPrinter::ScaleX(double Inches) const { return ReportScale(Inches, FDpiX); }
std::int32_t TReportPrinter::ScaleY(double Inches) const { return ReportScale(Inches, FDpiY); }

void TReportPrinter::CacheDpi()
{
  FDpiX = GetDpiX();
  FDpiY = GetDpiY();
}

void DvSetReportPrintSupport(const TReportPrintSupport* Support) { ReportPrintSupport = Support; }
const TReportPrintSupport* DvReportPrintSupport() { return ReportPrintSupport.load(); }
