/*
 * Runs the colour, font and print dialogs behind components that answer through a done procedure,
 * and keeps one font panel for the process. Colour and font calls go straight to an inner dialog.
 * Printing copies the properties to the printer, opens a modal session, shows the dialog and waits
 * for Result to leave 0; on acceptance TakeResult copies the printer's settings back before the
 * done procedure reads the outcome. The shared printer and the panel are made on first use and
 * released by Qt post routines, which run as the application object is destroyed.
 */
#include "DvStdDialogs.h"

#include "DvForms.h"
#include "LclApplication.h"
#include "LclGraphics.h"
#include "LclScreen.h"
#include "LclTypes.h"
#include "UiForms.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <QCoreApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <climits>

namespace {

// Without an application object nothing is queued, and the component stays until its owner frees
// it.
void StdDialogAutorelease(TComponent* C)
{
  if (DvApplication) DvApplication->AutoRelease(C);
}

}  // namespace

// ---------------------------------------------------------------------------
// Colour and font dialogs

TDvColorDialog::TDvColorDialog(TComponent* AOwner) : TComponent(AOwner), FDialog(new TColorDialog(this)) {}

TDvColorDialog::~TDvColorDialog() = default;

void TDvColorDialog::Autorelease() { StdDialogAutorelease(this); }

TColor TDvColorDialog::GetColor() const { return FDialog->Color(); }

void TDvColorDialog::SetColor(TColor Value) { FDialog->SetColor(Value); }

TStringList& TDvColorDialog::GetCustomColors() { return FDialog->CustomColors(); }

void TDvColorDialog::ExecuteAsync(TVtModalDoneProc Done) { FDialog->Execute(std::move(Done)); }

TDvFontDialog::TDvFontDialog(TComponent* AOwner) : TComponent(AOwner), FDialog(new TFontDialog(this)) {}

TDvFontDialog::~TDvFontDialog() = default;

void TDvFontDialog::Autorelease() { StdDialogAutorelease(this); }

TFont& TDvFontDialog::GetFont() { return FDialog->Font(); }

void TDvFontDialog::SetFont(TFont* Value) { FDialog->SetFont(Value); }

void TDvFontDialog::ExecuteAsync(TVtModalDoneProc Done) { FDialog->Execute(std::move(Done)); }

// ---------------------------------------------------------------------------
// Print dialogs

namespace {

std::unique_ptr<QPrinter> StdDialogsPrinter;

// Qt's print dialog, whose settings reach the printer in accept(): a close
// with the accepted result (as the dialog answerer closes it) accepts too.
class TStdPrintDialog : public QPrintDialog {
public:
  using QPrintDialog::QPrintDialog;
  void accept() override
  {
    // QPrintDialog::accept() itself ends in done(Accepted). The flag lets that inner call through;
    // without it done() would call accept() again without end.
    FAccepting = true;
    QPrintDialog::accept();
    FAccepting = false;
  }
  void done(int Result) override
  {
    if (Result == QDialog::Accepted && !FAccepting) {
      accept();
      return;
    }
    QPrintDialog::done(Result);
  }

private:
  bool FAccepting = false;
};

}  // namespace

QPrinter* DvGlobalPrinter()
{
  if (!StdDialogsPrinter) {
    StdDialogsPrinter = std::make_unique<QPrinter>();
    // A plain static would be destroyed after main, when the application object may be gone; the
    // post routine frees the printer while Qt is still shutting down.
    qAddPostRoutine([] { StdDialogsPrinter.reset(); });
  }
  return StdDialogsPrinter.get();
}

void TDvPrinterDialog::Autorelease() { StdDialogAutorelease(this); }

QPrinter* TDvPrinterDialog::NativePrinter() const { return Printer ? Printer : DvGlobalPrinter(); }

void TDvPrinterDialog::ExecuteAsyncFinished()
{
  if (DvApplication) DvApplication->ModalFinished(this);
}

void TDvPrinterDialog::ExecuteAsync(TVtModalDoneProc Done)
{
  // The retry is a virtual call, so a print dialog that had to wait runs its override again and
  // presets the printer from the properties as they are by then.
  if (DvApplication->AsyncWaitIfOwnerHasModal(this, [this, Done] { ExecuteAsync(Done); })) return;
  DvApplication->ModalStarted(this);
  // Must be cleared before the dialog is shown: a result left from an earlier run would end the
  // wait below at once.
  Result = 0;
  try {
    ShowDialog(DvGetOwnerHandle(Owner()));
  } catch (...) {
    // ModalStarted has already run, so the session is closed before the exception goes on; Done is
    // not called in this case.
    ExecuteAsyncFinished();
    throw;
  }
  // The wait and its completion both use this object, so a queued release is withdrawn while the
  // dialog is open and queued again after Done.
  const bool wasQueued = DvApplication->CancelAutoRelease(this);
  DvApplication->AsyncWait([this] { return Result == 0; },
                           [this, Done, wasQueued] {
                             // The modal session ends before Done runs, so Done may start another
                             // dialog without this one still counting as open.
                             ExecuteAsyncFinished();
                             if (Done) Done(Result == mrOK);
                             if (wasQueued) DvApplication->AutoRelease(this);
                           });
}

// The control library's side of the print dialog: Qt's dialog over the
// printer, made when it runs.
class TDvPrintDialog::TInner : public TCommonDialog {
public:
  TInner(TDvPrintDialog* AOwner) : TCommonDialog(AOwner), FOwner(AOwner) {}

  std::int32_t First = 0;
  std::int32_t Last = -1;  // -1: unknown
  bool PresetRange = false;
  std::int32_t PresetFrom = 0;
  std::int32_t PresetTo = 0;

protected:
  std::unique_ptr<QDialog> CreateDialog(QWidget* Parent) override
  {
    QPrinter* printer = FOwner->NativePrinter();
    auto dialog = std::make_unique<TStdPrintDialog>(printer, Parent);
    dialog->setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog->setMinMax(First, Last < 0 ? INT_MAX : Last);
    if (PresetRange) {
      printer->setFromTo(PresetFrom, PresetTo);
      dialog->setPrintRange(QAbstractPrintDialog::PageRange);
    } else {
      // The printer outlives the dialog and may still hold the range of an earlier run; 0, 0
      // clears it.
      printer->setFromTo(0, 0);
      dialog->setPrintRange(QAbstractPrintDialog::AllPages);
    }
    return dialog;
  }
  void TakeResult(QDialog& Dialog) override
  {
    auto& dialog = static_cast<QPrintDialog&>(Dialog);
    const QPrinter* printer = FOwner->NativePrinter();
    FOwner->Collate = printer->collateCopies();
    FOwner->Copies = printer->copyCount();
    // Qt reports page 0 when no range is set, so a chosen range without a last page is read as all
    // pages.
    if (dialog.printRange() == QAbstractPrintDialog::PageRange && printer->toPage() > 0) {
      FOwner->PrintRange = prSelection;
      FOwner->FromPage = printer->fromPage();
      FOwner->ToPage = printer->toPage();
    } else {
      FOwner->PrintRange = prAllPages;
      FOwner->FromPage = First;
      FOwner->ToPage = Last;
    }
  }

private:
  TDvPrintDialog* FOwner;
};

TDvPrintDialog::TDvPrintDialog(TComponent* AOwner) : TDvPrinterDialog(AOwner), FInner(new TInner(this)) {}

TDvPrintDialog::~TDvPrintDialog() = default;

void TDvPrintDialog::ExecuteAsync(TVtModalDoneProc Done)
{
  QPrinter* printer = NativePrinter();
  printer->setCollateCopies(Collate);
  printer->setCopyCount(std::max(Copies, 1));
  FInner->First = MinPage;
  // A last page below the first is raised to it: MinPage 5 and MaxPage 3 give 5, so the limits
  // never cross.
  FInner->Last = MaxPage > 0 ? std::max(MaxPage, MinPage) : -1;
  FInner->PresetRange = PrintRange != prAllPages;
  if (FInner->PresetRange) {
    // Clamped into the document; with no known last page only from below.
    const std::int32_t last = FInner->Last < 0 ? INT_MAX : FInner->Last;
    // With pages 1 to 10, a request for 3 to 20 becomes 3 to 10, and 12 to 5 becomes 10 to 10: the
    // end is never before the start.
    FInner->PresetFrom = std::min(std::max(FromPage, FInner->First), last);
    FInner->PresetTo = std::max(std::min(ToPage, last), FInner->PresetFrom);
    // Qt counts pages from 1.
    FInner->PresetFrom = std::max(FInner->PresetFrom, 1);
    // Raising the start to 1 can carry it past the end, so the end is lifted again: 0 to 0 becomes
    // 1 to 1.
    FInner->PresetTo = std::max(FInner->PresetTo, FInner->PresetFrom);
  }
  TDvPrinterDialog::ExecuteAsync(std::move(Done));
}

// Either outcome stores a non-zero Result, which is what ends the wait in the base class.
void TDvPrintDialog::ShowDialog(QWidget* /*Window*/)
{
  // The control library opens it over the owner's window, or
  // application-modal without one.
  FInner->Execute([this](bool Accepted) { Result = Accepted ? mrOK : mrCancel; });
}

// ---------------------------------------------------------------------------
// Font panel

namespace {

inline constexpr TVtResourceString SFontPanelCaption{"dvstddialogs.sfontpanelcaption", "Fonts"};

// The QPointer turns null when the panel is deleted, so the next Show builds a new one.
QPointer<QFontDialog> FontPanel;
QString OriginalFontName;
bool OriginalFontIsDefault = false;

void FontPanelChanged(const QFont& Font)
{
  TFont font;
  // QFontInfo gives the family really in use, the same way Show recorded OriginalFontName, so the
  // two can be compared even when the font is named "default".
  const QString family = QFontInfo(Font).family();
  // Only the size or style changed on the default font: it stays "default".
  font.SetName(OriginalFontIsDefault && family == OriginalFontName ? std::string("default")
                                                                   : Font.family().toStdString());
  // Qt returns -1 as the point size of a font set in pixels; the pixel size is taken then.
  font.SetSize(Font.pointSize() > 0 ? Font.pointSize() : Font.pixelSize());
  TFontStyles style;
  if (Font.bold()) style.Include(fsBold);
  if (Font.italic()) style.Include(fsItalic);
  if (Font.underline()) style.Include(fsUnderline);
  if (Font.strikeOut()) style.Include(fsStrikeOut);
  font.SetStyle(style);
  // The form gets a pointer to a local font, valid only during the call. With no active TUiForm
  // the change is dropped.
  if (auto* form = dynamic_cast<TUiForm*>(Screen ? Screen->ActiveCustomForm() : nullptr)) form->FontPanelChanged(&font);
}

}  // namespace

void TDvCocoaFontPanel::Show(const TFont& AFont)
{
  QFont font = AFont.QtFont();
  // Qt needs a point size above 0, so a zero or negative size is replaced by the resolved pixel
  // size.
  font.setPointSize(AFont.Size() > 0 ? AFont.Size() : QFontInfo(font).pixelSize());
  OriginalFontName = QFontInfo(font).family();
  OriginalFontIsDefault = VtAsciiSameText(AFont.Name(), "default");
  if (!FontPanel) {
    FontPanel = new QFontDialog();
    FontPanel->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
    FontPanel->setWindowTitle(QString::fromStdString(VtLoadResString(SFontPanelCaption)));
    QObject::connect(FontPanel.data(), &QFontDialog::currentFontChanged, FontPanel.data(), [](const QFont& F) {
      // Exceptions must not travel through Qt's signal dispatch, so they end here in the
      // application's handler.
      try {
        FontPanelChanged(F);
      } catch (...) {
        if (Application) Application->HandleException(nullptr);
      }
    });
    qAddPostRoutine(&TDvCocoaFontPanel::Close);
  }
  {
    // Loading the starting font would otherwise emit currentFontChanged and reach the active form
    // as if the user had picked it.
    const QSignalBlocker blocker(FontPanel.data());
    FontPanel->setCurrentFont(font);
  }
  FontPanel->show();
  FontPanel->raise();
  FontPanel->activateWindow();
}

QWidget* TDvCocoaFontPanel::Panel() { return FontPanel.data(); }

void TDvCocoaFontPanel::Close()
{
  // Deleting a null pointer does nothing, so Close may run twice or before any Show.
  delete FontPanel.data();
  OriginalFontName.clear();
}
