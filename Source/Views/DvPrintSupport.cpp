// The print library's registration with the report engine.
#include "DvPrintSupport.h"

#include "DvPdfPrinter.h"
#include "DvPrintGraphics.h"
#include "DvPrintRenderer.h"

namespace {

std::unique_ptr<TReportPrinter> PrintSupportCreatePrinter() { return std::make_unique<TPdfReportPrinter>(); }
std::unique_ptr<TReportPrinter> PrintSupportCreateQPrinter() { return std::make_unique<TQPrinterReportPrinter>(); }

// The renderer's constructor reads the printer and the report's margins and fonts, so Report must
// have these in place before this call.
std::unique_ptr<TPrintRendererBase> PrintSupportCreateRenderer(TDvReport& Report)
{
  return std::make_unique<TPrintRenderer>(Report);
}

std::string PrintSupportGreyImage(const std::string& Png) { return DvGreyPngImage(Png); }

constexpr TReportPrintSupport QtPrintSupport{PrintSupportCreatePrinter, PrintSupportCreateRenderer,
                                             PrintSupportGreyImage};
// Differs from the table above just in its printer factory. Both tables have static storage, so
// the pointer passed to DvSetReportPrintSupport stays valid for the whole run.
constexpr TReportPrintSupport QtRealPrintSupport{PrintSupportCreateQPrinter, PrintSupportCreateRenderer,
                                                 PrintSupportGreyImage};

}  // namespace

void DvRegisterReportPrintSupport(bool ARealPrinters)
{
  DvSetReportPrintSupport(ARealPrinters ? &QtRealPrintSupport : &QtPrintSupport);
}
