// Offers the print library to the report engine: the printer, the print
// renderer and grey copies of report images.
#pragma once

// Registers printing with the report engine (DvSetReportPrintSupport). The
// program calls it at start-up, the print tests in their main; until then
// printing and previews fail with "Printing is not available".
// ARealPrinters (the windowed program) makes reports print on a QPrinter
// (TQPrinterReportPrinter) that the print dialog edits; otherwise on the PDF
// printer (scripts, tests).
void DvRegisterReportPrintSupport(bool ARealPrinters = false);
