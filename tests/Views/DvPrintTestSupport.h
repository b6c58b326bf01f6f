// Reading printed PDFs back for the print tests: pdftotext and pdfinfo
// (poppler-utils) run as child processes.
#pragma once

#include <cstdint>
#include <string>

// The text of a PDF laid out as on its pages ("pdftotext -layout"); pages
// are separated by form feeds.
std::string PdfLayoutText(const std::string& Path);
// The page count that pdfinfo reports; -1 when it reports none.
std::int32_t PdfPageCount(const std::string& Path);
