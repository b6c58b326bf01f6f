// What the report engine needs of printing. The engine has no canvas: the
// print library (Source/Views) implements the platform printer and the print
// renderer on QtGui and registers them here. Without it, printing and page
// previews fail with "Printing is not available".
#pragma once

#include "DvReportRenderers.h"
#include "DvReportStates.h"
#include "VtSysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDvReport;

inline constexpr TVtResourceString SPrintingNotAvailable{"dvreport.sprintingnotavailable",
                                                         "Printing is not available"};

// A failure of the printing platform (no printer, a paper it does not have).
VT_DECLARE_EXCEPTION(EPrinter, EVtException)
// A page after the requested range would start: the current part of the
// report ends quietly.
VT_DECLARE_EXCEPTION(EPrintRangeFinished, EVtException)

// The platform's printer: orientation, papers, page size and resolution, the
// document and its pages. Setters raise EPrinter when the printer refuses.
class TVtPrinter {
public:
  TVtPrinter() = default;
  TVtPrinter(const TVtPrinter&) = delete;
  TVtPrinter& operator=(const TVtPrinter&) = delete;
  virtual ~TVtPrinter() = default;

  virtual TPrinterOrientation Orientation() const = 0;
  virtual void SetOrientation(TPrinterOrientation Value) = 0;
  virtual std::vector<std::string> PaperNames() const = 0;
  virtual std::string PaperName() const = 0;
  virtual void SetPaperName(const std::string& Value) = 0;
  // Resolution in pixels per inch; the physical page and the offset of the
  // printable area in pixels.
  virtual std::int32_t XDpi() const = 0;
  virtual std::int32_t YDpi() const = 0;
  virtual std::int32_t PageWidth() const = 0;
  virtual std::int32_t PageHeight() const = 0;
  virtual std::int32_t PageOffsetX() const { return 0; }
  virtual std::int32_t PageOffsetY() const { return 0; }
  // The printable area's size in pixels: the page less its offset on both sides.
  virtual std::int32_t PrintableWidth() const { return PageWidth() - 2 * PageOffsetX(); }
  virtual std::int32_t PrintableHeight() const { return PageHeight() - 2 * PageOffsetY(); }

  virtual std::string Title() const = 0;
  virtual void SetTitle(const std::string& Value) = 0;
  virtual void SetCopies(std::int32_t Value) = 0;
  // Where the document goes, for printers that write a file (PDF).
  virtual void SetOutputFileName(const std::string& Value) = 0;

  virtual void BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
  virtual bool Printing() const = 0;
  virtual bool Aborted() const = 0;
};

// The report's printer, with the unit conversions the layouters use and a
// preview mode: a letter-sized page at screen resolution when no printer
// could be set up.
class TReportPrinter : public TVtPrinter {
public:
  // The screen's pixels per inch in preview mode, else the printer's.
  std::int32_t GetDpiX() const;
  std::int32_t GetDpiY() const;
  // 816 x 1056 in preview mode, else the paper's size.
  std::int32_t GetPhysicalW() const;
  std::int32_t GetPhysicalH() const;
  // 24 and 16 in preview mode, else the printable area's offset.
  std::int32_t GetPhysicalX() const;
  std::int32_t GetPhysicalY() const;
  // Inches to pixels at DpiX / DpiY, rounded; a positive length gives at least 1.
  std::int32_t ScaleX(double Inches) const;
  std::int32_t ScaleY(double Inches) const;

  bool PreviewMode() const { return FPreviewMode; }
  void SetPreviewMode(bool Value) { FPreviewMode = Value; }
  // Cached when the print renderer is created.
  std::int32_t DpiX() const { return FDpiX; }
  std::int32_t DpiY() const { return FDpiY; }
  void CacheDpi();

  static constexpr std::int32_t ScreenDpi = 96;

private:
  std::int32_t FDpiX = ScreenDpi;
  std::int32_t FDpiY = ScreenDpi;
  bool FPreviewMode = false;
};

// A page picture: Width x Height pixels, 0xAARRGGBB, rows from the top.
struct TReportPicture {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint32_t> Pixels;
};

// The print renderer as the report component drives it.
class TPrintRendererBase : public TRenderer {
public:
  using TRenderer::TRenderer;

  // After each child file of a folder report.
  virtual void ForcePageBreak() = 0;
  // The final page count once the report foot was rendered, else 2147483647.
  virtual std::int32_t GetCompletedPageCount() const = 0;
  // The width of the page inside the margins, in printer pixels.
  virtual std::int32_t PrintableWidth() const = 0;
  virtual std::int32_t PageNo() const = 0;
  virtual void SetPageNo(std::int32_t Value) = 0;
  // Renders pages FromPage to ToPage of the report (Report().Render()) onto
  // the printer's canvas; the printer's document is open.
  virtual void PrintPass(std::int32_t FromPage, std::int32_t ToPage) = 0;
  // Renders one page into Picture: page PageNo, or for PageNo 0 (the first
  // preview) page 1 after counting up to 500 pages.
  virtual void PreviewPass(std::int32_t PageNo, TReportPicture& Picture) = 0;
};

// What the print library registers.
struct TReportPrintSupport {
  std::unique_ptr<TReportPrinter> (*CreatePrinter)();
  std::unique_ptr<TPrintRendererBase> (*CreateRenderer)(TDvReport& Report);
  // A grey copy of a PNG picture, as PNG.
  std::string (*GreyImage)(const std::string& Png);
};
// Nullptr removes the support again (tests).
void DvSetReportPrintSupport(const TReportPrintSupport* Support);
const TReportPrintSupport* DvReportPrintSupport();
