// The quick compare dialog: compares two files without a view, shows whether
// they are the same and lets the user open the full comparison ("Open View").
//
// Two callers: the command line (the owner is the application object; the
// result goes to the waiting launcher as its exit code) and a folder view's
// Quick Compare command (the owner is that view; the comparison opens as its
// child). The entries are resolved and compared by jobs in a context of the
// dialog (TQuickCompareJob); the dialog appears at the context's first
// progress tick, or once the work has ended. At start-up a run without a
// result, or with differences while QuickCompareSkipDiff is on, opens the
// full view at once so that it reports.
//
// A run that gave no result (an error, a cancel, the dialog closed while
// comparing) reports exit code 100, never 0. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "DvFileSessionHelpers.h"
#include "VtClasses.h"

#include <memory>
#include <string>
#include <vector>

class TDirBaseSession;
class TJob;
class TJobContext;
class TQuickCompareJob;
class TTimer;
class TUiBtnPanel;
class TUiCheckBox;
class TUiCloseBtn;
class TUiComboBox;
class TUiImage;
class TUiLabel;
class TUiOkBtn;

inline constexpr TVtResourceString SQuickCompareCaption{"dlgquickcompare.scaption", "Quick Compare"};
inline constexpr TVtResourceString SQuickCompareLbl{"dlgquickcompare.slbl", "Quick Compare:"};
inline constexpr TVtResourceString SQuickCompareComparing{"dlgquickcompare.scomparing", "Comparing"};
inline constexpr TVtResourceString SQuickCompareOpenView{"dlgquickcompare.sopenview", "Open &View"};
inline constexpr TVtResourceString SQuickCompareShow{"dlgquickcompare.sshow",
                                                     "&Show this dialog on file compare startup"};

class TQuickCompareDialog : public TDvDialog {
public:
  explicit TQuickCompareDialog(TComponent* AOwner);
  ~TQuickCompareDialog() override;

  // Compares the files of Data (Dir: the folder session they come from, or
  // nullptr) and blocks until the dialog has closed; then either the full
  // comparison has opened or the exit code was reported to Data's launcher.
  static void ShowModalEx(TComponent* AOwner, const TFileSessionData& Data, TDirBaseSession* Dir);

  // Called with every dialog once its jobs run, before it waits for them
  // (tests watch or close it there).
  static void (*OnStarted)(TQuickCompareDialog& Dialog);

  TUiImage* AppImage = nullptr;
  TUiLabel* LeftSpecLbl = nullptr;
  TUiLabel* RightSpecLbl = nullptr;
  TUiLabel* QuickCompareLbl = nullptr;
  TUiImage* ResultsImage = nullptr;
  TUiLabel* ResultsLbl = nullptr;
  TUiComboBox* SessionClassEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;
  TUiCheckBox* QuickCompareShowEdit = nullptr;
  TTimer* Timer = nullptr;

  // The result so far: 100 until a comparison gave one.
  std::int32_t ExitCode() const { return FExitCode; }
  TFileCompareStatus Status() const { return FStatus; }
  const TFileSessionData& Data() const { return FData; }
  // The comparison is still running.
  bool Comparing() const { return FContext != nullptr; }
  // The kinds SessionClassEdit offers, by item.
  const std::vector<TSessionClass>& SessionClasses() const { return FClasses; }

  bool CloseQuery() override;

protected:
  void DoCreate() override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void Prepare(const TFileSessionData& Data, TDirBaseSession* Dir);
  void Start();
  bool OwnedByApplication() const;
  void CreateCompareJob();
  void ContextCompleted(void* Sender);
  void ContextProgressShow(void* Sender);
  void GetEntryCompleted(void* Sender, TJob* Job);
  void OkClick(void* Sender);
  void TimerTimer(void* Sender);
  void SessionClassEditGetImageIndex(void* Sender, int Index, TImageIndex& ImageIndex);
  // Shows the dialog modally when it is not shown yet (the first progress tick).
  void ShowModalCallback();

  TQuickCompareJob* FJob = nullptr;
  int FDots = 0;
  std::unique_ptr<TJobContext> FContext;
  // A completed context: still inside its own completion notice when it ends.
  std::unique_ptr<TJobContext> FRetiredContext;
  TDirBaseSession* FDirSession = nullptr;
  std::int32_t FExitCode = 100;
  TFileCompareStatus FStatus = fcsUnknownMod;
  TFileSessionData FData;
  std::vector<TSessionClass> FClasses;
  bool FShowing = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
