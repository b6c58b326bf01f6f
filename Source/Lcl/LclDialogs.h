// The common dialogs: open, save, colour and font, each a component that is
// configured, run with Execute and read back.
//
// Execute never blocks: it builds Qt's own widget dialog (never a native or
// portal one) from the properties, opens it with QDialog::open() over the
// window of its owner (the first owner that is a control with a widget,
// else the active window) and returns. When the dialog closes, an accepted outcome is
// copied into the properties and the done procedure runs, exactly once, with
// true for OK. Freeing the component while its dialog is open closes the
// dialog and answers false (then only the flag may be used, the component is
// half gone).
//
//   auto* dialog = new TOpenDialog(Form);
//   dialog->SetFilter("Text files|*.txt;*.text|All files|*");
//   dialog->Execute([dialog](bool Accepted) { if (Accepted) Open(dialog->FileName()); });
//
// Tests answer dialogs through the installed answerer (LclSetDialogAnswerer):
// Execute hands it the built Qt dialog at once, the answerer selects what the
// user would and says whether it accepts, and the dialog closes with that
// answer on the next pass of the event loop, as a real one would.
//
// Filters and folders are text: a filter is split into Qt name filters, no
// shell sees it and nothing globs beyond Qt's own filter matching.
#pragma once

#include "VtComponent.h"
#include "VtGraphics.h"
#include "VtStringLists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QDialog;
class QWidget;
class TFont;

// The done procedure of Execute: true when the user chose OK.
using TLclDialogDone = std::function<void(bool Accepted)>;

class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* AOwner);
  ~TCommonDialog() override;

  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

  // Opens the dialog and returns at once; Done runs exactly once when it
  // closes. A dialog already open raises EInvalidOperation.
  void Execute(TLclDialogDone Done);
  // True from Execute until the done procedure has been called.
  bool Executing() const { return static_cast<bool>(FDone); }

protected:
  // The Qt dialog for the current properties (owned by this component until
  // it closes).
  virtual std::unique_ptr<QDialog> CreateDialog(QWidget* Parent) = 0;
  // Copies the accepted outcome of Dialog into the properties.
  virtual void TakeResult(QDialog& Dialog) = 0;

private:
  void Finish(bool Accepted);

  std::string FTitle;
  std::unique_ptr<QDialog> FDialog;  // the open dialog
  TLclDialogDone FDone;              // set while open
};

// Answers a dialog in place of the user: Dialog is built from the component's
// properties and not shown; the answerer sets what the user would choose
// (QFileDialog::selectFile, QColorDialog::setCurrentColor ...) and returns
// true for OK.
using TLclDialogAnswerer = std::function<bool(TCommonDialog& Component, QDialog& Dialog)>;
// Installs the answerer; an empty one shows dialogs to the user again.
void LclSetDialogAnswerer(TLclDialogAnswerer Answerer);
// The answerer installed (empty: none), to put back after replacing it.
TLclDialogAnswerer LclGetDialogAnswerer();

// ---------------------------------------------------------------------------
// File dialogs

enum TOpenOption : std::uint8_t { ofAllowMultiSelect };
using TOpenOptions = TVtSet<TOpenOption>;

class TOpenDialog : public TCommonDialog {
public:
  explicit TOpenDialog(TComponent* AOwner);

  // The file chosen (the first one of several); before Execute the name, or
  // the path, to start with.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // Every file chosen, in order (one with ofAllowMultiSelect unset).
  TStringList& Files() { return FFiles; }
  // The folder shown first when FileName holds no folder.
  const std::string& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& Value) { FInitialDir = Value; }
  // "description|masks|description|masks...", masks separated by ";".
  const std::string& Filter() const { return FFilter; }
  void SetFilter(const std::string& Value) { FFilter = Value; }
  // 1-based; after OK the filter chosen last.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int Value) { FFilterIndex = Value; }
  // Added (without its dot) to a typed name that has no extension.
  const std::string& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const std::string& Value) { FDefaultExt = Value; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions Value) { FOptions = Value; }

protected:
  std::unique_ptr<QDialog> CreateDialog(QWidget* Parent) override;
  void TakeResult(QDialog& Dialog) override;
  virtual bool IsSaveDialog() const { return false; }

private:
  std::string FFileName;
  TStringList FFiles;
  std::string FInitialDir;
  std::string FFilter;
  int FFilterIndex = 1;
  std::string FDefaultExt;
  TOpenOptions FOptions;
};

// Asks for a file to write; Qt's dialog confirms replacing an existing file.
class TSaveDialog : public TOpenDialog {
public:
  using TOpenDialog::TOpenDialog;

protected:
  bool IsSaveDialog() const override { return true; }
};

// The pieces of S between the separators, empty ones included ("a||b" gives
// "a", "", "b"): how filter texts split into descriptions and masks.
std::vector<std::string> LclSplitAll(const std::string& S, char Separator);

// The Qt name filters of a filter text ("Text files|*.txt;*.text" gives
// "Text files (*.txt *.text)"): empty masks are dropped, an item without masks
// matches everything.
std::vector<std::string> LclQtNameFilters(const std::string& Filter);

// ---------------------------------------------------------------------------
// Colour dialog

class TColorDialog : public TCommonDialog {
public:
  explicit TColorDialog(TComponent* AOwner);

  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  // "ColorA=RRGGBB" ... "ColorP=RRGGBB" (hexadecimal red, green, blue): the
  // custom colours offered; after OK all sixteen of the dialog.
  TStringList& CustomColors() { return FCustomColors; }

protected:
  std::unique_ptr<QDialog> CreateDialog(QWidget* Parent) override;
  void TakeResult(QDialog& Dialog) override;

private:
  TColor FColor = clBlack;
  TStringList FCustomColors;
};

// ---------------------------------------------------------------------------
// Font dialog

enum TFontDialogOption : std::uint8_t { fdEffects, fdFixedPitchOnly };
using TFontDialogOptions = TVtSet<TFontDialogOption>;
enum TFontDialogDevice : std::uint8_t { fdScreen, fdPrinter, fdBoth };

// The font's Size is the size the dialog shows (points are logical pixels).
class TFontDialog : public TCommonDialog {
public:
  explicit TFontDialog(TComponent* AOwner);
  ~TFontDialog() override;

  TFont& Font() { return *FFont; }
  void SetFont(TFont* Value);  // copies Value
  // fdEffects: underline and strike-out are offered and taken back (else the
  // font keeps its own); fdFixedPitchOnly: only fixed-pitch families.
  TFontDialogOptions Options() const { return FOptions; }
  void SetOptions(TFontDialogOptions Value) { FOptions = Value; }
  // Stored only.
  TFontDialogDevice Device() const { return FDevice; }
  void SetDevice(TFontDialogDevice Value) { FDevice = Value; }

protected:
  std::unique_ptr<QDialog> CreateDialog(QWidget* Parent) override;
  void TakeResult(QDialog& Dialog) override;

private:
  std::unique_ptr<TFont> FFont;
  TFontDialogOptions FOptions{fdEffects};
  TFontDialogDevice FDevice = fdScreen;
};
