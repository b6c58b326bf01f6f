// The PDF printer on QPdfWriter.
#include "DvPdfPrinter.h"

#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QPageLayout::Orientation PdfOrientation(TPrinterOrientation Value)
{
  return Value == poLandscape || Value == poReverseLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The standard page sizes that have a size (every id but Custom), in id order.
const std::vector<QPageSize::PageSizeId>& PdfPageSizeIds()
{
  static const std::vector<QPageSize::PageSizeId> ids = [] {
    std::vector<QPageSize::PageSizeId> result;
    for (int id = 0; id <= QPageSize::LastPageSize; ++id)
      if (QPageSize(static_cast<QPageSize::PageSizeId>(id)).isValid())
        result.push_back(static_cast<QPageSize::PageSizeId>(id));
    return result;
  }();
  return ids;
}

QSizeF PdfSheetInches(std::int32_t PageSizeId, TPrinterOrientation Orientation)
{
  const QSizeF size = QPageSize(static_cast<QPageSize::PageSizeId>(PageSizeId)).size(QPageSize::Inch);
  return PdfOrientation(Orientation) == QPageLayout::Landscape ? size.transposed() : size;
}

}  // namespace

TPdfReportPrinter::TPdfReportPrinter(std::int32_t Resolution)
    : FPageSizeId(QPageSize::Letter), FResolution(Resolution > 0 ? Resolution : 300)
{}

TPdfReportPrinter::~TPdfReportPrinter()
{
  if (Printing()) Abort();
}

void TPdfReportPrinter::SetOrientation(TPrinterOrientation Value)
{
  if (Printing()) throw EPrinter("The orientation cannot change while a document is printed");
  FOrientation = Value;
}

std::vector<std::string> TPdfReportPrinter::PaperNames() const
{
  std::vector<std::string> names;
  for (const QPageSize::PageSizeId id : PdfPageSizeIds()) names.push_back(QPageSize(id).name().toStdString());
  return names;
}

std::string TPdfReportPrinter::PaperName() const
{
  return QPageSize(static_cast<QPageSize::PageSizeId>(FPageSizeId)).name().toStdString();
}

void TPdfReportPrinter::SetPaperName(const std::string& Value)
{
  for (const QPageSize::PageSizeId id : PdfPageSizeIds()) {
    if (QPageSize(id).name().toStdString() != Value) continue;
    if (Printing()) throw EPrinter("The paper cannot change while a document is printed");
    FPageSizeId = id;
    return;
  }
  throw EPrinter(Format("The printer has no paper \"%s\"", {VtUtf8Escaped(Value)}));
}

std::int32_t TPdfReportPrinter::PageWidth() const
{
  return static_cast<std::int32_t>(std::lround(PdfSheetInches(FPageSizeId, FOrientation).width() * FResolution));
}

std::int32_t TPdfReportPrinter::PageHeight() const
{
  return static_cast<std::int32_t>(std::lround(PdfSheetInches(FPageSizeId, FOrientation).height() * FResolution));
}

void TPdfReportPrinter::SetOutputFileName(const std::string& Value)
{
  if (Printing()) throw EPrinter("The output file cannot change while a document is printed");
  FOutputFileName = Value;
}

void TPdfReportPrinter::SetResolution(std::int32_t Value)
{
  if (Value <= 0) throw EPrinter(Format("Invalid printer resolution %d", {Value}));
  if (Printing()) throw EPrinter("The resolution cannot change while a document is printed");
  FResolution = Value;
}

void TPdfReportPrinter::BeginDoc()
{
  if (Printing()) throw EPrinter("A document is already being printed");
  if (FOutputFileName.empty()) throw EPrinter("No output file was given for the PDF document");
  FAborted = false;
  // The document goes to a new file beside the target (0600, never through a
  // link) and replaces the target only once complete.
  const std::string dirName = VtExtractFileDir(FOutputFileName);
  const int dir = ::open(dirName.empty() ? "." : dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw EPrinter(Format("Cannot open the folder of \"%s\": %s", {VtUtf8Escaped(FOutputFileName), std::strerror(errno)}));
  std::string tempName;
  const int fd = VtCreateSiblingTempAt(dir, VtExtractFileName(FOutputFileName), tempName);
  const int createError = errno;
  ::close(dir);
  if (fd < 0)
    throw EPrinter(Format("Cannot create a file beside \"%s\": %s", {VtUtf8Escaped(FOutputFileName), std::strerror(createError)}));
  FTempFileName = VtExtractFilePath(FOutputFileName) + tempName;
  FFile = std::make_unique<QFile>();
  if (!FFile->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    CloseDoc();
    throw EPrinter(Format("Cannot write \"%s\"", {VtUtf8Escaped(FOutputFileName)}));
  }
  FWriter = std::make_unique<QPdfWriter>(FFile.get());
  FWriter->setResolution(FResolution);
  FWriter->setTitle(QString::fromUtf8(FTitle.data(), static_cast<qsizetype>(FTitle.size())));
  FWriter->setCreator(QStringLiteral("Duvessa"));
  FWriter->setPageLayout(QPageLayout(QPageSize(static_cast<QPageSize::PageSizeId>(FPageSizeId)),
                                     PdfOrientation(FOrientation), QMarginsF(0, 0, 0, 0)));
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(FWriter.get())) {
    FPainter.reset();
    CloseDoc();
    throw EPrinter(Format("Cannot start the PDF document \"%s\"", {VtUtf8Escaped(FOutputFileName)}));
  }
}

void TPdfReportPrinter::NewPage()
{
  if (!Printing()) throw EPrinter("No document is being printed");
  if (!FWriter->newPage()) throw EPrinter("Cannot start a new page");
}

void TPdfReportPrinter::EndDoc()
{
  if (!Printing()) throw EPrinter("No document is being printed");
  const bool ended = FPainter->end();
  FPainter.reset();
  FWriter.reset();
  const bool flushed = ended && FFile->flush() && ::fsync(FFile->handle()) == 0;
  FFile->close();
  FFile.reset();
  const std::string tempName = std::move(FTempFileName);
  FTempFileName.clear();
  bool placed = false;
  if (flushed) {
    placed = VtFileExists(FOutputFileName) ? VtReplaceFile(FOutputFileName, tempName, "")
                                           : VtRenameFile(tempName, FOutputFileName);
  }
  if (!placed) {
    const int error = errno;
    VtDeleteFile(tempName);
    throw EPrinter(Format("Cannot write \"%s\": %s", {VtUtf8Escaped(FOutputFileName), std::strerror(error)}));
  }
}

void TPdfReportPrinter::Abort()
{
  if (!Printing()) return;
  FAborted = true;
  CloseDoc();
}

QPainter* TPdfReportPrinter::Canvas() { return FPainter.get(); }

void TPdfReportPrinter::CloseDoc()
{
  if (FPainter) FPainter->end();
  FPainter.reset();
  FWriter.reset();
  if (FFile) FFile->close();
  FFile.reset();
  if (!FTempFileName.empty()) VtDeleteFile(FTempFileName);
  FTempFileName.clear();
}
