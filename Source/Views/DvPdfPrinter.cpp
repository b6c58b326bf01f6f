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
#include <QPrinter>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Turns report pages into PDF files or system print jobs through two printers that share the
// paper, orientation and temporary-file helpers here. BeginDoc creates the painter last, and a
// painter that exists is what marks a document as open, so the setters that would change the
// sheet, resolution or output file refuse while it does. Drawing goes through Canvas, with NewPage
// between pages. EndDoc finishes the painter before it syncs the file and moves it over the
// target, while Abort and a failed start go through CloseDoc, which deletes the temporary file.
QPageLayout::Orientation PdfOrientation(TPrinterOrientation Value)
{
  return Value == poLandscape || Value == poReverseLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The standard page sizes that have a size (every id but Custom), in id order.
const std::vector<QPageSize::PageSizeId>& PdfPageSizeIds()
{
  // Built on the first call and shared by both printers, so the names they list and the names they
  // accept come from the same table.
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
  // QPageSize gives the portrait size, so landscape swaps the sides: Letter is 8.5 x 11 inches and
  // becomes 11 x 8.5.
  return PdfOrientation(Orientation) == QPageLayout::Landscape ? size.transposed() : size;
}

// The document goes to a new file beside Target (0600, never through a link)
// that replaces Target only once complete: its descriptor, its name in TempName.
int PdfCreateSiblingTemp(const std::string& Target, std::string& TempName)
{
  const std::string dirName = VtExtractFileDir(Target);
  // A bare file name has an empty folder part, which stands for the current folder; opening ""
  // would fail.
  const int dir = ::open(dirName.empty() ? "." : dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw EPrinter(Format("Cannot open the folder of \"%s\": %s", {VtUtf8Escaped(Target), std::strerror(errno)}));
  std::string tempName;
  const int fd = VtCreateSiblingTempAt(dir, VtExtractFileName(Target), tempName);
  // Saved before the folder is closed, because close may overwrite errno and the message below
  // would then give the wrong reason.
  const int createError = errno;
  ::close(dir);
  if (fd < 0)
    throw EPrinter(Format("Cannot create a file beside \"%s\": %s", {VtUtf8Escaped(Target), std::strerror(createError)}));
  // Set only on success, so after a throw the caller's name is unchanged and CloseDoc has no file
  // of this call to delete. The path part is joined as it is, without adding a separator.
  TempName = VtExtractFilePath(Target) + tempName;
  return fd;
}

// Puts the complete document TempName in Target's place; raises EPrinter
// (the temporary file deleted) when Flushed is false or the rename fails.
void PdfPlaceDocument(const std::string& Target, const std::string& TempName, bool Flushed)
{
  bool placed = false;
  if (Flushed)
    placed = VtFileExists(Target) ? VtReplaceFile(Target, TempName, "") : VtRenameFile(TempName, Target);
  if (!placed) {
    // Read before the temporary file is deleted, since that call may change errno.
    const int error = errno;
    VtDeleteFile(TempName);
    throw EPrinter(Format("Cannot write \"%s\": %s", {VtUtf8Escaped(Target), std::strerror(error)}));
  }
}

}  // namespace

// A resolution of zero or less falls back to 300 here, whereas SetResolution raises for it.
TPdfReportPrinter::TPdfReportPrinter(std::int32_t Resolution)
    : FPageSizeId(QPageSize::Letter), FResolution(Resolution > 0 ? Resolution : 300)
{}

TPdfReportPrinter::~TPdfReportPrinter()
{
  // A document still open at destruction is discarded, not completed: its temporary file goes and
  // the target keeps its old content.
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
    // Checked only after the name has matched, so an unknown name is reported as such even while a
    // document is open.
    if (Printing()) throw EPrinter("The paper cannot change while a document is printed");
    FPageSizeId = id;
    return;
  }
  throw EPrinter(Format("The printer has no paper \"%s\"", {VtUtf8Escaped(Value)}));
}

std::int32_t TPdfReportPrinter::PageWidth() const
{
  // Rounded to the nearest pixel: Letter at 300 pixels per inch is 8.5 * 300 = 2550 wide in
  // portrait and 3300 in landscape.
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
  // From here on FTempFileName names a file this object must either put in place or delete, so the
  // failure paths below call CloseDoc before they raise.
  const int fd = PdfCreateSiblingTemp(FOutputFileName, FTempFileName);
  FFile = std::make_unique<QFile>();
  if (!FFile->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    CloseDoc();
    throw EPrinter(Format("Cannot write \"%s\"", {VtUtf8Escaped(FOutputFileName)}));
  }
  // The writer writes into FFile and the painter paints on the writer, so the three are created in
  // this order and released in reverse.
  FWriter = std::make_unique<QPdfWriter>(FFile.get());
  FWriter->setResolution(FResolution);
  // The title is handed over only here; a SetTitle during an open document takes effect with the
  // next one.
  FWriter->setTitle(QString::fromUtf8(FTitle.data(), static_cast<qsizetype>(FTitle.size())));
  FWriter->setCreator(QStringLiteral("Duvessa"));
  // Zero margins put the painter's origin at the sheet's corner, which matches PageWidth and
  // PageHeight covering the whole sheet.
  FWriter->setPageLayout(QPageLayout(QPageSize(static_cast<QPageSize::PageSizeId>(FPageSizeId)),
                                     PdfOrientation(FOrientation), QMarginsF(0, 0, 0, 0)));
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(FWriter.get())) {
    // Printing() tests this pointer, so a painter that failed to start must go before the
    // exception leaves, or the printer would count as busy.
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
  // Ending the painter makes the writer emit the rest of the PDF, so it has to come before the
  // flush and the sync.
  const bool ended = FPainter->end();
  FPainter.reset();
  FWriter.reset();
  // The data is forced to disk before the rename; otherwise a crash could leave the target's name
  // on an incomplete file. The handle is valid only until the close below.
  const bool flushed = ended && FFile->flush() && ::fsync(FFile->handle()) == 0;
  FFile->close();
  FFile.reset();
  const std::string tempName = std::move(FTempFileName);
  // A moved-from string has no guaranteed content, so it is cleared explicitly. All state is reset
  // by now, and a new document can begin even if placing this one raises.
  FTempFileName.clear();
  PdfPlaceDocument(FOutputFileName, tempName, flushed);
}

void TPdfReportPrinter::Abort()
{
  // Without an open document this does nothing, and FAborted keeps its value until the next
  // BeginDoc clears it.
  if (!Printing()) return;
  FAborted = true;
  CloseDoc();
}

QPainter* TPdfReportPrinter::Canvas() { return FPainter.get(); }

void TPdfReportPrinter::CloseDoc()
{
  // Also cleans up a half-started document, so each member is tested before use. The painter goes
  // before the writer, and the writer before the file it writes to.
  if (FPainter) FPainter->end();
  FPainter.reset();
  FWriter.reset();
  if (FFile) FFile->close();
  FFile.reset();
  if (!FTempFileName.empty()) VtDeleteFile(FTempFileName);
  FTempFileName.clear();
}

// ---------------------------------------------------------------------------
// TQPrinterReportPrinter

TQPrinterReportPrinter::TQPrinterReportPrinter() : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
  // Full-page mode puts the painter's origin at the sheet's corner instead of at the margins.
  FPrinter->setFullPage(true);
  FPrinter->setPageSize(QPageSize(QPageSize::Letter));
}

TQPrinterReportPrinter::~TQPrinterReportPrinter()
{
  if (Printing()) Abort();
}

TPrinterOrientation TQPrinterReportPrinter::Orientation() const
{
  // The QPrinter holds only the plain orientation, so poReverseLandscape reads back as
  // poLandscape, unlike in the PDF printer, which keeps the value as set.
  return FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TQPrinterReportPrinter::SetOrientation(TPrinterOrientation Value)
{
  if (Printing()) throw EPrinter("The orientation cannot change while a document is printed");
  FPrinter->setPageOrientation(PdfOrientation(Value));
}

std::vector<std::string> TQPrinterReportPrinter::PaperNames() const
{
  std::vector<std::string> names;
  for (const QPageSize::PageSizeId id : PdfPageSizeIds()) names.push_back(QPageSize(id).name().toStdString());
  return names;
}

std::string TQPrinterReportPrinter::PaperName() const { return FPrinter->pageLayout().pageSize().name().toStdString(); }

void TQPrinterReportPrinter::SetPaperName(const std::string& Value)
{
  for (const QPageSize::PageSizeId id : PdfPageSizeIds()) {
    if (QPageSize(id).name().toStdString() != Value) continue;
    if (Printing()) throw EPrinter("The paper cannot change while a document is printed");
    // A listed size can still be refused by the QPrinter, which is reported like an unknown name.
    if (!FPrinter->setPageSize(QPageSize(id)))
      throw EPrinter(Format("The printer has no paper \"%s\"", {VtUtf8Escaped(Value)}));
    return;
  }
  throw EPrinter(Format("The printer has no paper \"%s\"", {VtUtf8Escaped(Value)}));
}

std::int32_t TQPrinterReportPrinter::XDpi() const { return FPrinter->resolution(); }
std::int32_t TQPrinterReportPrinter::YDpi() const { return FPrinter->resolution(); }

std::int32_t TQPrinterReportPrinter::PageWidth() const
{
  // Computed from the live page layout and resolution at each call, so changes made through
  // Printer() show at once.
  return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).width();
}

std::int32_t TQPrinterReportPrinter::PageHeight() const
{
  return FPrinter->pageLayout().fullRectPixels(FPrinter->resolution()).height();
}

std::int32_t TQPrinterReportPrinter::PageOffsetX() const
{
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).left();
}

std::int32_t TQPrinterReportPrinter::PageOffsetY() const
{
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).top();
}

std::int32_t TQPrinterReportPrinter::PrintableWidth() const
{
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).width();
}

std::int32_t TQPrinterReportPrinter::PrintableHeight() const
{
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).height();
}

std::string TQPrinterReportPrinter::Title() const { return FPrinter->docName().toStdString(); }

void TQPrinterReportPrinter::SetTitle(const std::string& Value)
{
  FPrinter->setDocName(QString::fromUtf8(Value.data(), static_cast<qsizetype>(Value.size())));
}

void TQPrinterReportPrinter::SetCopies(std::int32_t Value) { FPrinter->setCopyCount(Value); }

void TQPrinterReportPrinter::SetOutputFileName(const std::string& Value)
{
  if (Printing()) throw EPrinter("The output file cannot change while a document is printed");
  FOutputFileName = Value;
}

void TQPrinterReportPrinter::BeginDoc()
{
  if (Printing()) throw EPrinter("A document is already being printed");
  FAborted = false;
  // The temporary file is created to claim its name and its descriptor is closed at once, because
  // QPrinter opens its output by name.
  if (!FOutputFileName.empty()) {
    ::close(PdfCreateSiblingTemp(FOutputFileName, FTempFileName));
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    FPrinter->setOutputFileName(QString::fromStdString(FTempFileName));
  } else if (FPrinter->outputFormat() == QPrinter::PdfFormat && FPrinter->outputFileName().isEmpty()) {
    // PDF format without a file name means QPrinter found no system printer to use. Nothing has
    // been opened yet, so there is nothing to undo.
    throw EPrinter("No printer is available");
  }
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(FPrinter.get())) {
    FPainter.reset();
    CloseDoc();
    throw EPrinter("Cannot start the print document");
  }
}

void TQPrinterReportPrinter::NewPage()
{
  if (!Printing()) throw EPrinter("No document is being printed");
  if (!FPrinter->newPage()) throw EPrinter("Cannot start a new page");
}

void TQPrinterReportPrinter::EndDoc()
{
  if (!Printing()) throw EPrinter("No document is being printed");
  const bool ended = FPainter->end();
  FPainter.reset();
  const std::string tempName = std::move(FTempFileName);
  FTempFileName.clear();
  // No temporary file means the job went to a printer: there is nothing to sync or place, only the
  // painter's result to report.
  if (tempName.empty()) {
    if (!ended) throw EPrinter("The print document could not be completed");
    return;
  }
  // Detaches the QPrinter from the temporary name, so that a later job does not write to it.
  FPrinter->setOutputFileName({});
  bool flushed = ended;
  if (flushed) {
    // QPrinter does not hand out its descriptor, so the finished file is opened again by name for
    // the sync. O_NOFOLLOW makes the open fail if the name has become a symbolic link.
    const int fd = ::open(tempName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  PdfPlaceDocument(FOutputFileName, tempName, flushed);
}

void TQPrinterReportPrinter::Abort()
{
  if (!Printing()) return;
  FAborted = true;
  // The job is cancelled before CloseDoc ends the painter, since ending the painter first would
  // complete the job.
  FPrinter->abort();
  CloseDoc();
}

QPainter* TQPrinterReportPrinter::Canvas() { return FPainter.get(); }

void TQPrinterReportPrinter::CloseDoc()
{
  if (FPainter && FPainter->isActive()) FPainter->end();
  FPainter.reset();
  if (!FTempFileName.empty()) {
    FPrinter->setOutputFileName({});
    VtDeleteFile(FTempFileName);
  }
  FTempFileName.clear();
}
