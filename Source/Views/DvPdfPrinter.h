// The report printer on Qt: a canvas for the print renderer, the PDF
// printer that writes documents through QPdfWriter (scripts and tests), and
// the printer on QPrinter that the windowed program prints and previews with
// (a system printer, or PDF output when it is given an output file).
#pragma once

#include "DvReportPrint.h"

#include <memory>
#include <string>
#include <vector>

class QFile;
class QPrinter;
class QPainter;
class QPdfWriter;

// A report printer whose pages the print renderer draws with a QPainter.
class TQtReportPrinter : public TReportPrinter {
public:
  // The painter of the open document; nullptr outside BeginDoc .. EndDoc.
  virtual QPainter* Canvas() = 0;
};

// Writes the document as PDF to OutputFileName. The pages go to a new file
// beside it that replaces it only when EndDoc succeeds, so an aborted or
// failed document leaves an existing file as it was.
class TPdfReportPrinter : public TQtReportPrinter {
public:
  // Letter, portrait, at Resolution pixels per inch.
  explicit TPdfReportPrinter(std::int32_t Resolution = 300);
  ~TPdfReportPrinter() override;

  TPrinterOrientation Orientation() const override { return FOrientation; }
  // The two reversed orientations print as their plain forms (PDF pages have
  // no reversed orientation), but are kept as set.
  void SetOrientation(TPrinterOrientation Value) override;
  // The names of QPageSize's standard sizes, in the order of their ids.
  std::vector<std::string> PaperNames() const override;
  std::string PaperName() const override;
  // Raises EPrinter for a name not in PaperNames.
  void SetPaperName(const std::string& Value) override;
  std::int32_t XDpi() const override { return FResolution; }
  std::int32_t YDpi() const override { return FResolution; }
  // The whole sheet in the current orientation, in pixels; the printable area
  // is the whole sheet (offsets 0).
  std::int32_t PageWidth() const override;
  std::int32_t PageHeight() const override;
  std::string Title() const override { return FTitle; }
  void SetTitle(const std::string& Value) override { FTitle = Value; }
  // PDF has no copies: recorded only.
  void SetCopies(std::int32_t Value) override { FCopies = Value; }
  std::int32_t Copies() const { return FCopies; }
  void SetOutputFileName(const std::string& Value) override;
  const std::string& OutputFileName() const { return FOutputFileName; }
  // Raises EPrinter when the resolution is not positive or a document is open.
  void SetResolution(std::int32_t Value);

  // Raises EPrinter without an output file name or when the file cannot be made.
  void BeginDoc() override;
  void NewPage() override;
  // Raises EPrinter when the file cannot be written or put in place.
  void EndDoc() override;
  void Abort() override;
  bool Printing() const override { return FPainter != nullptr; }
  bool Aborted() const override { return FAborted; }
  QPainter* Canvas() override;

private:
  void CloseDoc();

  TPrinterOrientation FOrientation = poPortrait;
  std::int32_t FPageSizeId;
  std::int32_t FResolution;
  std::int32_t FCopies = 1;
  std::string FTitle;
  std::string FOutputFileName;
  std::string FTempFileName;
  bool FAborted = false;
  std::unique_ptr<QFile> FFile;
  std::unique_ptr<QPdfWriter> FWriter;
  std::unique_ptr<QPainter> FPainter;
};

// A report printer on a QPrinter of its own, which the print dialog edits.
// With an output file name the QPrinter writes PDF to a new file beside it
// that replaces it only when EndDoc succeeds; without one it prints to the
// printer chosen. The page is the whole sheet (QPrinter's full-page mode);
// the offsets are the printable area's.
class TQPrinterReportPrinter : public TQtReportPrinter {
public:
  TQPrinterReportPrinter();
  ~TQPrinterReportPrinter() override;

  TPrinterOrientation Orientation() const override;
  void SetOrientation(TPrinterOrientation Value) override;
  // The names of QPageSize's standard sizes, as the PDF printer's.
  std::vector<std::string> PaperNames() const override;
  std::string PaperName() const override;
  // Raises EPrinter for a name not in PaperNames.
  void SetPaperName(const std::string& Value) override;
  std::int32_t XDpi() const override;
  std::int32_t YDpi() const override;
  std::int32_t PageWidth() const override;
  std::int32_t PageHeight() const override;
  std::int32_t PageOffsetX() const override;
  std::int32_t PageOffsetY() const override;
  std::int32_t PrintableWidth() const override;
  std::int32_t PrintableHeight() const override;
  std::string Title() const override;
  void SetTitle(const std::string& Value) override;
  void SetCopies(std::int32_t Value) override;
  void SetOutputFileName(const std::string& Value) override;
  const std::string& OutputFileName() const { return FOutputFileName; }

  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  bool Printing() const override { return FPainter != nullptr; }
  bool Aborted() const override { return FAborted; }
  QPainter* Canvas() override;

  QPrinter* Printer() const { return FPrinter.get(); }

private:
  void CloseDoc();

  std::unique_ptr<QPrinter> FPrinter;
  std::string FOutputFileName;
  std::string FTempFileName;
  bool FAborted = false;
  std::unique_ptr<QPainter> FPainter;
};
