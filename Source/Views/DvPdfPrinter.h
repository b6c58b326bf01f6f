// The report printer on Qt: a canvas for the print renderer, and the PDF
// printer that writes documents through QPdfWriter. Real printers and the
// print dialog belong to the GUI.
#pragma once

#include "DvReportPrint.h"

#include <memory>
#include <string>
#include <vector>

class QFile;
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
