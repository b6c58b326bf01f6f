// The remaining standard dialogs: colour, font, the font panel and print.
// Each dialog is a component that is configured, run once with a done
// procedure and read back (ExecuteAsync never blocks), then freed by its
// owner or queued for release (Autorelease), like the file dialogs.
//
// The colour and font dialogs run the control library's Qt dialogs
// (TColorDialog, TFontDialog). The font panel is one modeless Qt font dialog
// for the process; every font chosen in it goes to the active window's
// FontPanelChanged. The print dialog runs Qt's print dialog over a QPrinter
// (Printer, or the process's printer when none is set) with copies,
// collation and page range carried to and from it; it waits while its
// owner's window shows another dialog and counts as a modal session of the
// application while it is open.
//
// Tests answer the dialogs through the control library's dialog answerer
// (LclSetDialogAnswerer), which TDvSessionAnswers feeds from its queue.
//
// Main thread only.
#pragma once

#include "LclDialogs.h"
#include "VtClasses.h"
#include "VtComponent.h"
#include "VtGraphics.h"

#include <cstdint>
#include <memory>

class QPrinter;
class QWidget;
class TFont;
class TStringList;

enum TColorDialogOption : std::uint8_t { cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor };
using TColorDialogOptions = TVtSet<TColorDialogOption>;
enum TPrintDialogOption : std::uint8_t {
  poPrintToFile,
  poPageNums,
  poSelection,
  poWarning,
  poHelp,
  poDisablePrintToFile
};
using TPrintDialogOptions = TVtSet<TPrintDialogOption>;
enum TPrintRange : std::uint8_t { prAllPages, prSelection, prPageNums, prCurrentPage };

class TDvColorDialog : public TComponent {
public:
  explicit TDvColorDialog(TComponent* AOwner);
  ~TDvColorDialog() override;

  void Autorelease();
  TColor GetColor() const;
  void SetColor(TColor Value);
  // The inner dialog's list ("ColorA=RRGGBB" ...); setting does nothing.
  TStringList& GetCustomColors();
  void SetCustomColors(const TStringList& /*Value*/) {}
  TColorDialogOptions Options;  // stored only
  // Runs the dialog; Done receives whether it was accepted.
  void ExecuteAsync(TVtModalDoneProc Done);

private:
  TColorDialog* FDialog;  // owned as a component
};

class TDvFontDialog : public TComponent {
public:
  explicit TDvFontDialog(TComponent* AOwner);
  ~TDvFontDialog() override;

  void Autorelease();
  TFont& GetFont();
  void SetFont(TFont* Value);  // assigns
  TFontDialogDevice Device = fdScreen;       // stored only
  TFontDialogOptions Options{fdEffects};     // stored only
  void ExecuteAsync(TVtModalDoneProc Done);

private:
  TFontDialog* FDialog;  // owned as a component
};

class TDvPrinterDialog : public TComponent {
public:
  explicit TDvPrinterDialog(TComponent* AOwner) : TComponent(AOwner) {}

  void Autorelease();
  // The printer whose settings the dialog edits; nullptr: DvGlobalPrinter.
  QPrinter* Printer = nullptr;
  // 0 while the dialog is open, then mrOK or mrCancel.
  std::int32_t Result = 0;
  // Runs ShowDialog without blocking; Done receives whether it was accepted.
  // Waits first while the owner's window shows a dialog.
  virtual void ExecuteAsync(TVtModalDoneProc Done);
  // Printer, or the process's printer.
  QPrinter* NativePrinter() const;

protected:
  // Shows the dialog over Window (nullptr: application-modal); sets Result
  // once it closes.
  virtual void ShowDialog(QWidget* Window) = 0;
  void ExecuteAsyncFinished();
};

class TDvPrintDialog : public TDvPrinterDialog {
public:
  explicit TDvPrintDialog(TComponent* AOwner);
  ~TDvPrintDialog() override;

  std::int32_t FromPage = 0;
  std::int32_t ToPage = 0;
  bool Collate = false;
  TPrintDialogOptions Options;  // stored only
  bool PrintToFile = false;     // stored only
  TPrintRange PrintRange = prAllPages;
  std::int32_t MinPage = 0;
  std::int32_t MaxPage = 0;  // 0 or less: unknown
  std::int32_t Copies = 1;

  // Presets the printer from the properties, runs the dialog and, when it
  // is accepted, reads copies, collation and the page range back (a range
  // reads as prSelection; all pages as FromPage = MinPage, ToPage = the last
  // page or -1 when unknown). Cancelled, the properties stay as they were.
  void ExecuteAsync(TVtModalDoneProc Done) override;

protected:
  void ShowDialog(QWidget* Window) override;

private:
  class TInner;
  TInner* FInner = nullptr;  // owned as a component
};

// The process's printer (made on first use, freed with the application).
QPrinter* DvGlobalPrinter();

class TDvCocoaFontPanel {
public:
  // Opens the font panel on AFont and returns at once; the panel stays open.
  static void Show(const TFont& AFont);
  // The panel while it exists, else nullptr (for tests).
  static QWidget* Panel();
  // Closes and frees the panel.
  static void Close();
};
