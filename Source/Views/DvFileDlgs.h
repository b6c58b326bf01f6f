// Choosing files and folders on the local file system.
//
// TDvOpenDialog and its kinds (save, select folder, save text file) keep the
// properties of the control library's TOpenDialog but run Qt's own widget
// file dialog themselves: a window-modal sheet over the owner's window
// (application-modal without one), non-blocking with a done procedure
// (ExecuteAsync, called once from an idle pass) or blocking in the
// application's loop (Execute). Each run is one modal session of
// DvApplication, answered in tests through DvDialogSessionStarted; a run
// asked for while the owner's window shows a modal dialog waits for it.
//
//   TDvOpenDialog::ExecuteAsyncEx(Form, "txt", "", "Text files|*.txt|All files|*", "Open",
//                                 [](bool Ok, const std::string& File) { if (Ok) Open(File); });
//
// Filters are "description|masks|description|masks...", masks separated by
// ";", FilterIndex 1-based. Each pair is one entry of the dialog's file-type
// box ("Format:"), chosen by its position; which files are offered is
// decided by our own extension lists (DvParseFilters), never by Qt's reading
// of a name filter's parentheses, so "(" or ")" in a description changes
// nothing. The folder kind with a filter of archive masks also accepts the
// matching files (FilterToAllowedFileTypes), a folder or such a file.
//
// ExecutableFilter is kept for its callers and has no effect here (programs
// are files on Linux); hidden files follow the dialog's own switch.
#pragma once

#include "DvDialogs.h"
#include "LclDialogs.h"
#include "VtClasses.h"
#include "VtLineList.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileDialog;

// The label of the file-type box.
inline constexpr TVtResourceString SDvFileDlgFormat{"dvfiledlgs.sformat", "Format:"};

// ADesc + "|" + AMasks.
std::string FilterOf(const std::string& ADesc, const std::string& AMasks);
// The filter pair for AFileName's extension ("Log files|*.log"), or empty:
// without an extension, or when AFilter already offers "*.<ext>" (any case).
std::string ExtFilterOf(const std::string& AFilter, const std::string& AFileName);
// AFilter, then ExtFilterOf, then "All files|*" unless already there; an
// empty filter gives "All files|*" and ExtFilterOf.
std::string GetFileDialogFilter(const std::string& AFileName, const std::string& AFilter);
// The extensions (text after a mask's last ".") a folder dialog also lets be
// chosen; empty when anything may be ("*" or "*.*" among the masks) or none.
std::vector<std::string> FilterToAllowedFileTypes(const std::string& AFilter);

// One entry of the file-type box: the description and its extensions, lower
// case from the mask's first "." (".tar.gz"), ".*" for a mask without a dot
// such as "*"; "*.*" adds none, and an empty list enables every file.
struct TDvFileFormat {
  std::string Description;
  std::vector<std::string> Extensions;
};
std::vector<TDvFileFormat> DvParseFilters(const std::string& AFilter);
// Whether a file (not a folder) is offered under AFormat.
bool DvFileFormatEnables(const TDvFileFormat& AFormat, const std::string& APath);

enum TDvFileDialogKind : std::uint8_t { fdkOpen, fdkSave, fdkSelectFolder };

class TDvOpenDialog : public TOpenDialog {
public:
  explicit TDvOpenDialog(TComponent* AOwner);
  ~TDvOpenDialog() override;

  // Creates a T (this class by default), queues it for release and runs it;
  // ADone gets (accepted, FileName). With ADefaultExt "exe" and no filter
  // only ExecutableFilter is set.
  template <class T = TDvOpenDialog>
  static void ExecuteAsyncEx(TComponent* AOwner, const std::string& ADefaultExt, const std::string& AFileName,
                             const std::string& AFilter, const std::string& ATitle, TVtBrowseModalDoneProc ADone)
  {
    T* dialog = new T(AOwner);
    dialog->Autorelease();
    dialog->PrepareEx(ADefaultExt, AFileName, AFilter, ATitle);
    dialog->ExecuteAsync([dialog, ADone = std::move(ADone)](bool Accepted) {
      if (ADone) ADone(Accepted, dialog->FileName());
    });
  }

  bool ExecutableFilter() const { return FExecutableFilter; }
  void SetExecutableFilter(bool Value) { FExecutableFilter = Value; }
  virtual TDvFileDialogKind Kind() const { return fdkOpen; }
  // 0 while the panel is open (or before), then mrOK or mrCancel.
  int UserChoice() const { return FUserChoice; }

  void Autorelease();
  // Blocking: true for OK.
  bool Execute();
  // ADone gets true for OK; a dialog that cannot be shown answers false on
  // the next idle pass.
  void ExecuteAsync(TVtModalDoneProc ADone);

  // The Qt edge while the dialog is open (nullptr otherwise).
  QFileDialog* Panel() const;

  // Builds and opens the panel; false (the choice mrCancel) when it fails.
  bool CreateAndShowDialog();
  // Takes an accepted outcome into the properties and frees the panel.
  void CloseAndFreeDialog();
  // Closes the panel as Cancel does.
  void CancelDialog();

protected:
  void PrepareEx(const std::string& ADefaultExt, const std::string& AFileName, const std::string& AFilter,
                 const std::string& ATitle);

private:
  struct TContext;
  struct TAsyncRun {
    bool Gone = false;  // the dialog was freed while its panel was up
  };
  void DialogMessageLoop();

  bool FExecutableFilter = false;
  int FUserChoice = 0;
  std::unique_ptr<TContext> FContext;       // from CreateAndShowDialog to CloseAndFreeDialog
  std::shared_ptr<TAsyncRun> FAsyncRun;    // while ExecuteAsync waits
};

class TDvSaveDialog : public TDvOpenDialog {
public:
  using TDvOpenDialog::TDvOpenDialog;
  TDvFileDialogKind Kind() const override { return fdkSave; }
};

class TDvFolderBrowseDialog : public TDvOpenDialog {
public:
  using TDvOpenDialog::TDvOpenDialog;
  TDvFileDialogKind Kind() const override { return fdkSelectFolder; }

  // ADone gets (accepted, DirName).
  static void ExecuteAsyncEx(TComponent* AOwner, const std::string& AInitialDir, const std::string& ATitle,
                             TVtBrowseModalDoneProc ADone);

  const std::string& DirName() const { return FileName(); }
  void SetDirName(const std::string& Value) { SetFileName(Value); }
};

using TDvSaveTextFileModalDoneProc = std::function<void(bool Accepted, const std::string& FileName,
                                                        std::uint32_t CodePage, TVtLineEndingStyle LineEndingStyle)>;

// Code page and line-ending style travel unchanged to the done procedure.
class TDvSaveTextFileDialog : public TDvSaveDialog {
public:
  using TDvSaveDialog::TDvSaveDialog;

  static void ExecuteAsyncEx(TComponent* AOwner, const std::string& ADefaultExt, const std::string& AFileName,
                             const std::string& AFilter, const std::string& ATitle, std::uint32_t ACodePage,
                             TVtLineEndingStyle ALineEndingStyle, TDvSaveTextFileModalDoneProc ADone);

  std::uint32_t CodePage() const { return FCodePage; }
  TVtLineEndingStyle LineEndingStyle() const { return FLineEndingStyle; }

private:
  std::uint32_t FCodePage = 0;
  TVtLineEndingStyle FLineEndingStyle = lesNone;
};
