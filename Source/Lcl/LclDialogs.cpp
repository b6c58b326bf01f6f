/*
 * Runs Qt's widget dialogs for components that hold the settings and receive the results. Execute
 * has the subclass build the dialog through CreateDialog, then either opens it or lets the
 * installed answerer decide. The dialog's finished signal leads to Finish, which calls the
 * subclass's TakeResult on acceptance and then the done procedure. FDone doubles as the mark that
 * a dialog is open, so each way of ending empties it before the outcome is reported.
 */
#include "LclDialogs.h"

#include "LclClasses.h"
#include "LclControls.h"
#include "LclGraphics.h"
#include "LclWidgets.h"

#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFont>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

// Made at first use and returned by reference, so LclSetDialogAnswerer replaces the very object
// that Execute tests.
TLclDialogAnswerer& InstalledDialogAnswerer()
{
  static TLclDialogAnswerer answerer;
  return answerer;
}

QString DialogText(const std::string& S) { return QString::fromStdString(S); }

QColor DialogQColor(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  return QColor(Red(rgb), Green(rgb), Blue(rgb));
}

TColor DialogColor(const QColor& Color)
{
  return RGBToColor(static_cast<std::uint8_t>(Color.red()), static_cast<std::uint8_t>(Color.green()),
                    static_cast<std::uint8_t>(Color.blue()));
}

// The custom colour slots of Qt's colour dialog, named ColorA ... ColorP.
std::string DialogCustomColorName(int Index) { return std::string("Color") + static_cast<char>('A' + Index); }

// The window of the first owner that is a control with a widget, else the
// active window.
QWidget* DialogParent(const TComponent* Owner)
{
  // The search starts with the owner itself and climbs; a null owner goes straight to the active
  // window.
  for (const TComponent* c = Owner; c; c = c->Owner())
    if (auto* control = dynamic_cast<const TWinControl*>(c); control && control->HandleAllocated())
      return const_cast<TWinControl*>(control)->Handle()->window();
  return QApplication::activeWindow();
}

}  // namespace

void LclSetDialogAnswerer(TLclDialogAnswerer Answerer) { InstalledDialogAnswerer() = std::move(Answerer); }

TLclDialogAnswerer LclGetDialogAnswerer() { return InstalledDialogAnswerer(); }

// ---------------------------------------------------------------------------
// TCommonDialog

TCommonDialog::TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}

TCommonDialog::~TCommonDialog()
{
  if (!FDialog) return;
  // Cut the signals before hiding: the derived part is already destroyed, so neither Finish nor
  // the virtual TakeResult may be reached from here.
  QObject::disconnect(FDialog.get(), nullptr, nullptr, nullptr);
  FDialog->hide();
  FDialog.reset();
  // The done procedure still hears of the end, with the flag only.
  if (const TLclDialogDone done = std::exchange(FDone, {})) {
    // An exception leaving a destructor would end the program, so it is handled here.
    try {
      done(false);
    } catch (...) {
      LclHandleException(this);
    }
  }
}

void TCommonDialog::Execute(TLclDialogDone Done)
{
  // Thrown before anything changes, so the dialog that is open carries on undisturbed.
  if (FDone) throw EInvalidOperation("The dialog is open already");
  FDialog = CreateDialog(DialogParent(Owner()));
  if (!FTitle.empty()) FDialog->setWindowTitle(DialogText(FTitle));
  // An empty Done is replaced by a procedure that does nothing, because an empty FDone would mean
  // that no dialog is open. It is set only after CreateDialog has succeeded, so a failure there
  // leaves the component ready for another Execute.
  FDone = Done ? std::move(Done) : [](bool) {};
  // Exceptions are caught inside the slot, since they must not pass through Qt's signal code.
  QObject::connect(FDialog.get(), &QDialog::finished, FDialog.get(), [this](int Result) {
    try {
      Finish(Result == QDialog::Accepted);
    } catch (...) {
      LclHandleException(this);
    }
  });
  // Freed with the window it sits on: cancelled.
  QObject::connect(FDialog.get(), &QObject::destroyed, [this, dialog = FDialog.get()] {
    // A dialog that Finish has released, or that reset is deleting, no longer matches FDialog and
    // is ignored here. If it still matches, its Qt parent is deleting it, so ownership is released
    // to avoid a second delete.
    if (FDialog.get() != dialog) return;
    (void)FDialog.release();
    if (const TLclDialogDone done = std::exchange(FDone, {})) {
      try {
        done(false);
      } catch (...) {
        LclHandleException(this);
      }
    }
  });
  if (const TLclDialogAnswerer& answerer = InstalledDialogAnswerer()) {
    bool accepted = false;
    try {
      accepted = answerer(*this, *FDialog);
    } catch (...) {
      // The caller gets the exception instead of a call to Done. Emptying both members lets
      // Execute run again.
      FDialog.reset();
      FDone = {};
      throw;
    }
    // Closed on the next pass of the event loop, as a user's answer comes.
    QTimer::singleShot(0, FDialog.get(), [dialog = FDialog.get(), accepted] {
      dialog->done(accepted ? QDialog::Accepted : QDialog::Rejected);
    });
    return;
  }
  FDialog->open();
}

void TCommonDialog::Finish(bool Accepted)
{
  if (!FDone) return;
  // The dialog is deleted after its signal has returned; the component may be
  // freed by the done procedure.
  QDialog* dialog = FDialog.release();
  // The destroyed handler captures this component, which may be gone by the time the deferred
  // delete happens.
  QObject::disconnect(dialog, &QObject::destroyed, nullptr, nullptr);
  dialog->deleteLater();
  // Moved to a local before the call, so it outlives a component freed by its own done procedure,
  // and that procedure may call Execute again.
  const TLclDialogDone done = std::exchange(FDone, {});
  if (Accepted) {
    try {
      TakeResult(*dialog);
    } catch (...) {
      // A result that could not be copied is reported as not accepted; the exception then goes on
      // to the handler in Execute.
      done(false);
      throw;
    }
  }
  done(Accepted);
}

// ---------------------------------------------------------------------------
// File dialogs

std::vector<std::string> LclSplitAll(const std::string& S, char Separator)
{
  // There is one piece more than there are separators, so an empty S gives a single empty piece.
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    const auto end = S.find(Separator, start);
    parts.push_back(S.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::vector<std::string> LclQtNameFilters(const std::string& Filter)
{
  std::vector<std::string> filters;
  if (Filter.empty()) return filters;
  const std::vector<std::string> parts = LclSplitAll(Filter, '|');
  // Pieces are taken in pairs, and each pair gives exactly one filter, which keeps the positions
  // in step with FilterIndex. For example, "Docs|*.a; *.b|All" gives "Docs (*.a *.b)" and "All
  // (*)", the last having no masks piece.
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    std::string masks;
    if (i + 1 < parts.size())
      for (const std::string& mask : SplitString(parts[i + 1], ";")) {
        const std::string m = VtTrimWhitespace(mask);
        if (m.empty()) continue;
        if (!masks.empty()) masks += ' ';
        masks += m;
      }
    if (masks.empty()) masks = "*";
    const std::string description = VtTrimWhitespace(parts[i]);
    filters.push_back(description.empty() ? "(" + masks + ")" : description + " (" + masks + ")");
  }
  return filters;
}

TOpenDialog::TOpenDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

std::unique_ptr<QDialog> TOpenDialog::CreateDialog(QWidget* Parent)
{
  auto dialog = std::make_unique<QFileDialog>(Parent);
  // The description shows as written; the masks only filter.
  dialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  if (IsSaveDialog()) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(FOptions.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                              : QFileDialog::ExistingFile);
  }
  const std::vector<std::string> filters = LclQtNameFilters(FFilter);
  if (!filters.empty()) {
    QStringList names;
    for (const std::string& f : filters) names << DialogText(f);
    dialog->setNameFilters(names);
    // From 1-based to 0-based, with the first filter for a number out of range: of three filters,
    // 2 selects position 1, while 0 or 9 selects position 0.
    const int index = FFilterIndex >= 1 && FFilterIndex <= names.size() ? FFilterIndex - 1 : 0;
    dialog->selectNameFilter(names[index]);
  }
  std::string ext = FDefaultExt;
  // Only one leading dot is removed: ".txt" becomes "txt".
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  dialog->setDefaultSuffix(DialogText(ext));
  // The folder part of FileName, else InitialDir; then the name part.
  const std::string folder = VtExtractFilePath(FFileName);
  const std::string name = VtExtractFileName(FFileName);
  if (!folder.empty())
    dialog->setDirectory(DialogText(folder));
  else if (!FInitialDir.empty())
    dialog->setDirectory(DialogText(FInitialDir));
  if (!name.empty()) dialog->selectFile(DialogText(name));
  return dialog;
}

void TOpenDialog::TakeResult(QDialog& Dialog)
{
  // The cast holds because Finish passes back the dialog that CreateDialog built.
  auto& dialog = static_cast<QFileDialog&>(Dialog);
  const QStringList files = dialog.selectedFiles();
  // An empty selection leaves the previous FileName. Files is rebuilt in either case, and stays
  // empty for a save dialog.
  if (!files.isEmpty()) FFileName = files.front().toStdString();
  FFiles.Clear();
  if (!IsSaveDialog())
    for (const QString& f : files) FFiles.Add(f.toStdString());
  // With the masks hidden, the dialog names the chosen filter by its
  // description: the text before the masks' parentheses.
  const QString chosen = dialog.selectedNameFilter();
  const QStringList names = dialog.nameFilters();
  // Cutting at the last parenthesis keeps those of the description: "C (old) (*.c)" is compared as
  // "C (old)". Without a match FilterIndex keeps its value.
  for (int i = 0; i < names.size(); ++i)
    if (names[i] == chosen || names[i].left(names[i].lastIndexOf('(')).trimmed() == chosen) {
      FFilterIndex = i + 1;
      break;
    }
}

// ---------------------------------------------------------------------------
// Colour dialog

TColorDialog::TColorDialog(TComponent* AOwner) : TCommonDialog(AOwner) {}

std::unique_ptr<QDialog> TColorDialog::CreateDialog(QWidget* Parent)
{
  // The custom colours are the dialog class's own sixteen slots.
  for (int i = 0; i < FCustomColors.Count(); ++i) {
    // Items of another form are skipped without an error. The slots are static in QColorDialog, so
    // colours set here also stay for later colour dialogs.
    const std::string item = FCustomColors.Strings(i);
    const auto eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = item.substr(0, eq);
    const std::string value = VtTrimWhitespace(item.substr(eq + 1));
    if (name.size() != 6 || name.compare(0, 5, "Color") != 0) continue;
    // Either case of the letter works: "ColorC" and "Colorc" both give slot 2. Characters outside
    // the range of slots are rejected by the test below.
    const int slot = name[5] >= 'a' ? name[5] - 'a' : name[5] - 'A';
    unsigned rgb = 0;
    int used = 0;
    // The count from %n must reach all six characters: "12G456" stops after 2 and is skipped,
    // while "FF8000" is read as red 255, green 128, blue 0.
    if (slot < 0 || slot >= QColorDialog::customCount() || value.size() != 6 ||
        std::sscanf(value.c_str(), "%6x%n", &rgb, &used) != 1 || used != 6)
      continue;
    QColorDialog::setCustomColor(slot, QColor(static_cast<QRgb>(rgb)));
  }
  auto dialog = std::make_unique<QColorDialog>(DialogQColor(FColor), Parent);
  dialog->setOption(QColorDialog::DontUseNativeDialog);
  return dialog;
}

void TColorDialog::TakeResult(QDialog& Dialog)
{
  FColor = DialogColor(static_cast<QColorDialog&>(Dialog).currentColor());
  // The list is rewritten from the dialog's slots, so skipped or unrelated items do not survive an
  // accepted dialog. Slot 2 holding 255, 128, 0 becomes "ColorC=FF8000".
  FCustomColors.Clear();
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    const QColor c = QColorDialog::customColor(i);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X", c.red(), c.green(), c.blue());
    FCustomColors.Add(DialogCustomColorName(i) + "=" + hex);
  }
}

// ---------------------------------------------------------------------------
// Font dialog

TFontDialog::TFontDialog(TComponent* AOwner) : TCommonDialog(AOwner), FFont(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

// The contents are copied into the existing object, so a reference obtained from Font() stays
// valid.
void TFontDialog::SetFont(TFont* Value) { FFont->Assign(Value); }

std::unique_ptr<QDialog> TFontDialog::CreateDialog(QWidget* Parent)
{
  QFont font = FFont->QtFont();
  // A Size of zero or below is no usable point size, so the pixel size of the font Qt resolves is
  // shown instead.
  font.setPointSize(FFont->Size() > 0 ? FFont->Size() : QFontInfo(font).pixelSize());
  auto dialog = std::make_unique<QFontDialog>(font, Parent);
  QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
  if (FOptions.Contains(fdFixedPitchOnly)) options |= QFontDialog::MonospacedFonts;
  dialog->setOptions(options);
  if (!FOptions.Contains(fdEffects))
    for (QGroupBox* group : dialog->findChildren<QGroupBox*>())
      if (group->findChild<QCheckBox*>()) group->hide();  // the effects: strike-out and underline
  return dialog;
}

void TFontDialog::TakeResult(QDialog& Dialog)
{
  const QFont font = static_cast<QFontDialog&>(Dialog).selectedFont();
  TFont result;
  // Starting from a copy of the current font carries over what the dialog does not offer. FFont
  // itself stays unchanged until the last line, because its old style is still read below.
  result.Assign(FFont.get());
  result.SetName(font.family().toStdString());
  // Qt reports -1 as the point size of a font that was set in pixels; the pixel size is used then.
  result.SetSize(font.pointSize() > 0 ? font.pointSize() : font.pixelSize());
  TFontStyles style;
  if (font.bold()) style.Include(fsBold);
  if (font.italic()) style.Include(fsItalic);
  const bool effects = FOptions.Contains(fdEffects);
  // Without fdEffects the old font decides: if it was underlined and the user picks bold, the
  // result is bold and underlined.
  if (effects ? font.underline() : FFont->Style().Contains(fsUnderline)) style.Include(fsUnderline);
  if (effects ? font.strikeOut() : FFont->Style().Contains(fsStrikeOut)) style.Include(fsStrikeOut);
  result.SetStyle(style);
  FFont->Assign(&result);
}
