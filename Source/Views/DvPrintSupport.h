// Offers the print library to the report engine: the PDF printer, the print
// renderer and grey copies of report images.
#pragma once

// Registers printing with the report engine (DvSetReportPrintSupport). The
// program calls it at start-up, the print tests in their main; until then
// printing and previews fail with "Printing is not available".
void DvRegisterReportPrintSupport();
