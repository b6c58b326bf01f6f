/*
 * Builds filter texts and runs Qt's file dialog behind the TOpenDialog interface for opening,
 * saving and choosing folders. Filter texts are pairs of description and masks joined by "|"; they
 * are parsed into formats, and a proxy model asks the panel, row by row, whether the format in
 * force allows a file. FUserChoice carries the state of a run: 0 while the panel is open, then
 * mrOK or mrCancel. Execute pumps messages until it changes and ExecuteAsync lets DvApplication's
 * waiter watch it; both then call CloseAndFreeDialog, which copies the selection back into the
 * properties.
 */
#include "DvFileDlgs.h"

#include "DvDialogs.h"
#include "DvForms.h"
#include "LclApplication.h"
#include "LclTypes.h"
#include "UnixUtils.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

QString DlgText(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }

// Goes through QString so that letters outside ASCII are folded too.
std::string Lower(const std::string& S) { return DlgText(S).toLower().toStdString(); }

bool EndsWithNoCase(const std::string& S, const std::string& Suffix)
{
  return DlgText(S).endsWith(DlgText(Suffix), Qt::CaseInsensitive);
}

}  // namespace

// ---------------------------------------------------------------------------
// Filter texts

std::string FilterOf(const std::string& ADesc, const std::string& AMasks) { return ADesc + "|" + AMasks; }

// Gives an extra filter entry for the file's own extension, or an empty string when the name has
// none or the filter already lists it. "Notes.LOG" with the filter "Text|*.txt" gives a
// description followed by "|*.log".
std::string ExtFilterOf(const std::string& AFilter, const std::string& AFileName)
{
  std::string ext = Lower(VtExtractFileExt(AFileName));
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (ext.empty()) return {};
  if (!AFilter.empty() && Lower(AFilter).find("*." + ext) != std::string::npos) return {};
  return FilterOf(Format(VtLoadResString(SExtDesc), {VtTitlecase(ext)}), "*." + ext);
}

// Without a filter the all-files entry comes first and so is the default; with one, the caller's
// entries keep their positions, which a filter index relies on, and the extras go to the end. The
// all-files entry isn't added when the filter already contains it.
std::string GetFileDialogFilter(const std::string& AFileName, const std::string& AFilter)
{
  const std::string all = FilterOf(VtLoadResString(SAllDesc), "*");
  const std::string ext = ExtFilterOf(AFilter, AFileName);
  if (AFilter.empty()) return ext.empty() ? all : all + "|" + ext;
  std::string result = AFilter;
  if (!ext.empty()) result += "|" + ext;
  if (AFilter.find(all) == std::string::npos) result += "|" + all;
  return result;
}

// Masks stand at the odd positions of the split text. "Archives|*.zip;*.tar.gz" gives "zip" and
// "gz", since the part after the last dot counts. One "*" or "*.*" anywhere empties the whole
// list, and in the folder kind an empty list enables no file at all.
std::vector<std::string> FilterToAllowedFileTypes(const std::string& AFilter)
{
  std::vector<std::string> types;
  const std::vector<std::string> parts = LclSplitAll(AFilter, '|');
  for (std::size_t i = 1; i < parts.size(); i += 2)
    for (const std::string& mask : LclSplitAll(parts[i], ';')) {
      const auto dot = mask.rfind('.');
      const std::string type = dot == std::string::npos ? mask : mask.substr(dot + 1);
      if (type == "*") return {};
      if (!type.empty()) types.push_back(type);
    }
  return types;
}

std::vector<TDvFileFormat> DvParseFilters(const std::string& AFilter)
{
  std::vector<TDvFileFormat> formats;
  const std::vector<std::string> parts = LclSplitAll(AFilter, '|');
  // A last description without masks is dropped, as the loop needs both parts of a pair.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    TDvFileFormat format{parts[i], {}};
    for (const std::string& mask : LclSplitAll(parts[i + 1], ';')) {
      // A format whose only mask is "*.*" keeps an empty list, which DvFileFormatEnables takes as
      // every file.
      if (mask == "*.*") continue;
      const auto dot = mask.find('.');
      // Cuts at the first dot, so "*.TAR.GZ" becomes ".tar.gz", and a mask without a dot gets one:
      // "*" becomes ".*", which also stands for every file.
      format.Extensions.push_back(Lower(dot == std::string::npos ? "." + mask : mask.substr(dot)));
    }
    formats.push_back(std::move(format));
  }
  return formats;
}

// Compares the end of the path without regard to case, so extensions of several parts work:
// "/a/b.Tar.gz" matches ".tar.gz".
bool DvFileFormatEnables(const TDvFileFormat& AFormat, const std::string& APath)
{
  if (AFormat.Extensions.empty()) return true;
  for (const std::string& ext : AFormat.Extensions)
    if (ext == ".*" || EndsWithNoCase(APath, ext)) return true;
  return false;
}

// ---------------------------------------------------------------------------
// The panel

// Qt's file dialog with our choice of the files offered and accepted.
class TDvFilePanel : public QFileDialog {
public:
  TDvFilePanel(TDvFileDialogKind AKind, std::vector<TDvFileFormat> AFormats, std::vector<std::string> AAllowed)
      : FKind(AKind), FFormats(std::move(AFormats)), FAllowed(std::move(AAllowed))
  {
  }

  // The format in force (-1: none, every file).
  int Current = -1;

  // Folders always; files by the format in force, or in the folder kind by
  // the allowed types (none: no file).
  bool Enables(const QFileInfo& Info) const
  {
    // Folders pass whatever the filter says, otherwise the user couldn't browse into them.
    if (Info.isDir()) return true;
    const std::string path = Info.filePath().toStdString();
    // suffix() is the text after the last dot, the same cut that FilterToAllowedFileTypes makes
    // for the allowed types.
    if (FKind == fdkSelectFolder) {
      const std::string suffix = Info.suffix().toStdString();
      for (const std::string& type : FAllowed)
        if (Lower(type) == Lower(suffix)) return true;
      return false;
    }
    if (Current < 0 || Current >= static_cast<int>(FFormats.size())) return true;
    return DvFileFormatEnables(FFormats[static_cast<std::size_t>(Current)], path);
  }

  // Checks the selection once more, because a typed name doesn't pass through the proxy. One
  // existing file that isn't enabled is enough to beep and leave the panel open.
  void accept() override
  {
    const QStringList files = selectedFiles();
    bool anyFile = false;
    for (const QString& f : files) {
      const QFileInfo info(f);
      if (FKind == fdkSave || !info.exists()) continue;  // Qt's own checks follow
      if (!Enables(info)) {
        MessageBeep(0);
        return;
      }
      anyFile = anyFile || !info.isDir();
    }
    // A folder dialog takes an allowed file like a folder.
    if (FKind == fdkSelectFolder && anyFile) {
      // Skips QFileDialog's own accept, which in Directory mode doesn't take a file.
      QDialog::accept();
      return;
    }
    QFileDialog::accept();
  }

private:
  TDvFileDialogKind FKind;
  std::vector<TDvFileFormat> FFormats;
  std::vector<std::string> FAllowed;
};

namespace {

class TDvFileFilterProxy : public QSortFilterProxyModel {
public:
  // The panel is the Qt parent and so deletes the proxy; nobody else may.
  explicit TDvFileFilterProxy(TDvFilePanel* APanel) : QSortFilterProxyModel(APanel), FPanel(APanel) {}
  void Refilter() { invalidateFilter(); }

protected:
  bool filterAcceptsRow(int Row, const QModelIndex& Parent) const override
  {
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    // With a source model of another kind there is no file information to judge by, so rows are
    // let through.
    if (!model) return true;
    return FPanel->Enables(model->fileInfo(model->index(Row, 0, Parent)));
  }

private:
  TDvFilePanel* FPanel;
};

}  // namespace

// Lives for one run, from CreateAndShowDialog to CloseAndFreeDialog. The combo box belongs to the
// panel and goes with it.
struct TDvOpenDialog::TContext {
  std::unique_ptr<TDvFilePanel> Panel;
  QComboBox* FilterCombo = nullptr;  // the file-type box, with a filter
};

TDvOpenDialog::TDvOpenDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}

TDvOpenDialog::~TDvOpenDialog()
{
  // Freed while a non-blocking run waits: it ends here, the done procedure
  // gets false.
  if (FAsyncRun) {
    // Tells the waiter's lambdas, which hold a plain pointer to this object, to leave it alone.
    // ModalFinished below balances the ModalStarted of ExecuteAsync.
    FAsyncRun->Gone = true;
    FContext.reset();
    DvApplication->ModalFinished(this);
  }
}

QFileDialog* TDvOpenDialog::Panel() const { return FContext ? FContext->Panel.get() : nullptr; }

void TDvOpenDialog::Autorelease() { DvApplication->AutoRelease(this); }

void TDvOpenDialog::PrepareEx(const std::string& ADefaultExt, const std::string& AFileName, const std::string& AFilter,
                              const std::string& ATitle)
{
  // For "exe" without a filter the executable filter replaces both the default extension and the
  // filter.
  if (ADefaultExt == "exe" && AFilter.empty()) {
    SetExecutableFilter(true);
  } else {
    SetDefaultExt(ADefaultExt);
    SetFilter(AFilter);
  }
  SetFileName(AFileName);
  SetTitle(ATitle);
}

bool TDvOpenDialog::CreateAndShowDialog()
{
  FContext = std::make_unique<TContext>();
  // Counts as cancelled during set-up; it becomes 0 just before the panel opens.
  FUserChoice = mrCancel;
  try {
    const TDvFileDialogKind kind = Kind();
    std::vector<TDvFileFormat> formats;
    std::vector<std::string> allowed;
    // The folder kind gets allowed types and no formats, so it shows no file-type choice.
    if (kind == fdkSelectFolder) allowed = FilterToAllowedFileTypes(Filter());
    else if (!Filter().empty()) formats = DvParseFilters(Filter());
    FContext->Panel = std::make_unique<TDvFilePanel>(kind, formats, allowed);
    TDvFilePanel& panel = *FContext->Panel;
    // Qt's masks stay "*": the proxy decides, so nothing in a description
    // (parentheses included) changes what is offered.
    panel.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    switch (kind) {
      case fdkOpen:
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(Options().Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                                                                 : QFileDialog::ExistingFile);
        break;
      case fdkSave:
        panel.setAcceptMode(QFileDialog::AcceptSave);
        panel.setFileMode(QFileDialog::AnyFile);
        break;
      case fdkSelectFolder:
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::Directory);
        break;
    }
    auto* proxy = new TDvFileFilterProxy(&panel);
    panel.setProxyModel(proxy);
    if (!formats.empty()) {
      QStringList names;
      for (const TDvFileFormat& f : formats) {
        QString description = DlgText(f.Description).simplified();
        // Qt reads the masks from the last parentheses, so each entry ends in "(*)" and Qt itself
        // hides no file.
        names << description + QStringLiteral(" (*)");
      }
      panel.setNameFilters(names);
      panel.setLabelText(QFileDialog::FileType, DlgText(VtLoadResString(SDvFileDlgFormat)));
      FContext->FilterCombo = panel.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      // FilterIndex counts from 1 and the formats from 0: 2 selects the second format, and 0 falls
      // back to the first. An index past the end gives -1, which offers every file.
      const int index = FilterIndex() > 0 ? FilterIndex() - 1 : 0;
      panel.Current = index < static_cast<int>(formats.size()) ? index : -1;
      if (FContext->FilterCombo && panel.Current >= 0) FContext->FilterCombo->setCurrentIndex(panel.Current);
      // Runs again on each change of the file-type box, after this function has returned, so it
      // holds its own copy of the formats.
      const auto apply = [&panel, proxy, formats, kind](int Index) {
        panel.Current = Index >= 0 && Index < static_cast<int>(formats.size()) ? Index : -1;
        proxy->Refilter();
        // A save dialog appends the format's first extension to a bare name.
        if (kind == fdkSave && panel.Current >= 0) {
          const std::vector<std::string>& exts = formats[static_cast<std::size_t>(panel.Current)].Extensions;
          if (!exts.empty() && exts.front() != ".*") panel.setDefaultSuffix(DlgText(exts.front().substr(1)));
        }
      };
      // Called by hand for the starting format, since the signal is connected only afterwards.
      apply(panel.Current);
      if (FContext->FilterCombo)
        QObject::connect(FContext->FilterCombo, &QComboBox::currentIndexChanged, &panel, apply);
    }
    // DefaultExt is a fallback for when the chosen format gave no suffix. The leading dot is
    // dropped, so ".txt" and "txt" act alike.
    if (kind == fdkSave && panel.defaultSuffix().isEmpty()) {
      std::string ext = DefaultExt();
      if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
      panel.setDefaultSuffix(DlgText(ext));
    }
    const std::string name = VtExtractFileName(FileName());
    // A folder in FileName goes before InitialDir: "/data/a.txt" opens "/data" with "a.txt"
    // selected, while a bare "a.txt" opens InitialDir.
    const std::string folder = VtExtractFilePath(FileName()).empty() ? InitialDir() : VtExtractFilePath(FileName());
    if (!Title().empty()) panel.setWindowTitle(DlgText(Title()));
    if (!folder.empty()) panel.setDirectory(DlgText(folder));
    if (!name.empty()) panel.selectFile(DlgText(name));
    // The last selection while open becomes FileName, also when cancelled.
    QObject::connect(&panel, &QFileDialog::currentChanged, &panel, [this](const QString& Path) {
      if (!Path.isEmpty()) SetFileName(Path.toStdString());
    });
    QObject::connect(&panel, &QDialog::finished, &panel,
                     [this](int Result) { FUserChoice = Result == QDialog::Accepted ? mrOK : mrCancel; });
    // Must come before the panel opens, or an answer given while it opens would be overwritten and
    // the run would never end.
    FUserChoice = 0;
    DvOpenSheet(panel, DvGetOwnerHandle(Owner()));
    DvDialogSessionStarted(panel, *this);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "[WARNING] The file dialog could not be shown: %s\n", E.what());
    FContext.reset();
    FUserChoice = mrCancel;
    return false;
  }
  return true;
}

void TDvOpenDialog::CloseAndFreeDialog()
{
  if (!FContext) return;
  // Moving the context out first makes Panel() return null and a second call do nothing. The panel
  // itself is destroyed when this function ends, after DvCloseSheet.
  const std::unique_ptr<TContext> context = std::move(FContext);
  // From here the panel's signals can't change FUserChoice or FileName any more.
  QObject::disconnect(context->Panel.get(), nullptr, nullptr, nullptr);
  if (FUserChoice == mrOK) {
    const QStringList files = context->Panel->selectedFiles();
    if (!files.isEmpty()) SetFileName(files.front().toStdString());
    Files().Clear();
    // After saving, Files stays empty and the name is found in FileName alone.
    if (Kind() != fdkSave)
      for (const QString& f : files) Files().Add(f.toStdString());
    // Back to counting from 1: format 1 is stored as 2, and -1, no format, as 0.
    if (context->FilterCombo) SetFilterIndex(context->Panel->Current + 1);
  }
  DvCloseSheet(*context->Panel);
}

void TDvOpenDialog::CancelDialog()
{
  if (FContext && FContext->Panel->isVisible()) FContext->Panel->reject();
  // reject() normally sets the choice through the finished signal; this covers a panel that isn't
  // visible, so that waiting loops still end.
  if (FUserChoice == 0) FUserChoice = mrCancel;
}

void TDvOpenDialog::DialogMessageLoop()
{
  while (FUserChoice == 0) {
    DvApplication->HandleMessage();
    if (FUserChoice == 0 && Application && Application->Terminated()) CancelDialog();
  }
}

bool TDvOpenDialog::Execute()
{
  DvApplication->ModalStarted(this);
  const auto finish = VtOnScopeExit([this] { DvApplication->ModalFinished(this); });
  FUserChoice = 0;
  if (CreateAndShowDialog()) {
    // This guard runs at the end of the block, so the properties are filled and the panel is gone
    // before ModalFinished is called.
    const auto free = VtOnScopeExit([this] { CloseAndFreeDialog(); });
    DialogMessageLoop();
  }
  return FUserChoice == mrOK;
}

void TDvOpenDialog::ExecuteAsync(TVtModalDoneProc ADone)
{
  if (DvApplication->AsyncWaitIfOwnerHasModal(this, [this, ADone] { ExecuteAsync(ADone); })) return;
  DvApplication->ModalStarted(this);
  FUserChoice = 0;
  // A panel that couldn't be shown still goes through the waiter: its condition is false at once,
  // and the done procedure gets false by the usual path.
  const bool shown = CreateAndShowDialog();
  auto run = std::make_shared<TAsyncRun>();
  FAsyncRun = run;
  DvApplication->AsyncWait(
      [this, run, shown] {
        if (run->Gone || !shown) return false;
        if (Application && Application->Terminated()) CancelDialog();
        return FUserChoice == 0;
      },
      [this, run, shown, ADone, wasQueued = DvApplication->CancelAutoRelease(this)] {
        // Tested first, because after the destructor ran no member may be used and the modal count
        // is already balanced.
        if (run->Gone) {
          if (ADone) ADone(false);
          return;
        }
        FAsyncRun.reset();
        if (shown) CloseAndFreeDialog();
        DvApplication->ModalFinished(this);
        // Comes after CloseAndFreeDialog, so the done procedure can read FileName, Files and
        // FilterIndex. A dialog that was queued for release goes back on the queue only after it.
        if (ADone) ADone(FUserChoice == mrOK);
        if (wasQueued) Autorelease();
      });
}

// ---------------------------------------------------------------------------
// One-call runs of the other kinds

void TDvFolderBrowseDialog::ExecuteAsyncEx(TComponent* AOwner, const std::string& AInitialDir,
                                           const std::string& ATitle, TVtBrowseModalDoneProc ADone)
{
  auto* dialog = new TDvFolderBrowseDialog(AOwner);
  // ExecuteAsync takes the dialog off the release queue for the run and queues it again
  // afterwards, so the caller never frees it.
  dialog->Autorelease();
  // The path's last part is selected inside its parent: "/data/in" opens "/data" with "in"
  // selected.
  dialog->SetFileName(AInitialDir);
  dialog->SetTitle(ATitle);
  dialog->ExecuteAsync([dialog, ADone = std::move(ADone)](bool Accepted) {
    if (ADone) ADone(Accepted, dialog->DirName());
  });
}

void TDvSaveTextFileDialog::ExecuteAsyncEx(TComponent* AOwner, const std::string& ADefaultExt,
                                           const std::string& AFileName, const std::string& AFilter,
                                           const std::string& ATitle, std::uint32_t ACodePage,
                                           TVtLineEndingStyle ALineEndingStyle, TDvSaveTextFileModalDoneProc ADone)
{
  auto* dialog = new TDvSaveTextFileDialog(AOwner);
  dialog->Autorelease();
  // The code page and line ending style go into the dialog's own fields, and the done procedure
  // gets them as they stand when the dialog closes, also after a cancel.
  dialog->FCodePage = ACodePage;
  dialog->SetDefaultExt(ADefaultExt);
  dialog->SetFileName(AFileName);
  dialog->SetFilter(AFilter);
  dialog->FLineEndingStyle = ALineEndingStyle;
  dialog->SetTitle(ATitle);
  dialog->ExecuteAsync([dialog, ADone = std::move(ADone)](bool Accepted) {
    if (ADone) ADone(Accepted, dialog->FileName(), dialog->FCodePage, dialog->FLineEndingStyle);
  });
}
