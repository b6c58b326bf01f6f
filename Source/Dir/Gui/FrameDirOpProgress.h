// The progress strip of one folder operation at the bottom of its folder
// view: Stop, Pause (Resume while paused), the bar, the operation's image,
// its progress text and the time remaining; from the first error a second
// row with the count (a link that opens the view's errors window) and the
// last error. The texts are plain (no accelerators, no mark-up).
//
// The strip follows the operation's events (SetOperation) and detaches
// from them in its destructor, so no event reaches a freed strip. When the
// operation ends without errors, or was cancelled, the strip frees itself;
// with errors it stays with the summary until Stop or its errors window
// closes it. The bar shows the error state (red) once errors came, else
// paused (amber) while the operation pauses, or a marquee while the amount
// of work is unknown. Main thread only.
#pragma once

#include "UiComCtrls.h"
#include "UiForms.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDirOpErrorsDialog;
class TJob;
class TOpBase;
class TUiImage;
class TUiLabel;
class TUiLinkLabel;
class TUiSpeedButton;

inline constexpr TVtResourceString SDirOpStopHint{"framediropprogress.sstophint", "Stop|Stops operation."};
inline constexpr TVtResourceString SDirOpPause{"framediropprogress.spause", "Pause"};
inline constexpr TVtResourceString SDirOpPauseHint{"framediropprogress.spausehint", "Pauses operation."};
inline constexpr TVtResourceString SDirOpResume{"framediropprogress.sresume", "Resume"};
inline constexpr TVtResourceString SDirOpResumeHint{"framediropprogress.sresumehint", "Resumes operation."};
inline constexpr TVtResourceString SDirOpErrorCount{"framediropprogress.serrorcount", "%d errors"};
inline constexpr TVtResourceString SDirOpErrorsLinkHint{"framediropprogress.serrorslinkhint",
                                                        "View all errors in a popup window"};
inline constexpr TVtResourceString SDirOpLastError{"framediropprogress.slasterror", "Last error:"};

// The strip's heights at 96 pixels per inch: one row, and two with errors.
inline constexpr int DirOpStripHeight = 21;
inline constexpr int DirOpStripErrorsHeight = 38;

class TDirOpProgressFrame : public TUiFrame {
public:
  explicit TDirOpProgressFrame(TComponent* AOwner);
  ~TDirOpProgressFrame() override;

  TUiSpeedButton* CancelBtn = nullptr;
  TUiSpeedButton* PauseBtn = nullptr;
  TUiProgressBar* ProgressBar = nullptr;
  TUiImage* ProgressImage = nullptr;
  TUiLabel* ProgressLbl = nullptr;
  TUiLabel* RemainingLbl = nullptr;
  TUiImage* ErrorImage = nullptr;
  TUiLinkLabel* ErrorCountLinkLbl = nullptr;
  TUiLabel* ErrorLbl = nullptr;

  // The operation followed; nullptr once it ended or went.
  TOpBase* Operation() const { return FOperation; }
  void SetOperation(TOpBase* Op);
  const std::vector<std::string>& Errors() const { return FErrors; }
  TDirOpErrorsDialog* ErrorsDlg() const { return FErrorsDlg; }
  // Attaches the errors window (it leaves the strip it belonged to and
  // lists this strip's errors); nullptr detaches it.
  void SetErrorsDlg(TDirOpErrorsDialog* Dlg);
  TUiProgressBarState GetProgressState() const;
  // The amounts the operation last reported.
  std::int64_t Done() const { return FDone; }
  std::int64_t Total() const { return FTotal; }
  bool Destroying() const { return FDestroying; }

  // The view's errors window; unset: the count is no link.
  std::function<TDirOpErrorsDialog*(TDirOpProgressFrame&)> OnGetErrorsDlg;
  // After each progress update, and when the strip goes.
  TNotifyEvent OnProgressUpdate;

  void CancelClick(void* Sender);
  void PauseClick(void* Sender);
  void ErrorCountLinkClick(void* Sender);

protected:
  void Resize() override;

private:
  void OpDestroy(void* Sender);
  void OpError(void* Sender, TJob* Job);
  void OpProgressHide(void* Sender);
  void OpProgressShow(void* Sender);
  void OpProgressShowing(void* Sender, bool& Showing);
  void OpProgressUpdate(void* Sender, const std::string& ProgressText, const std::string& RemainingText,
                        std::int64_t ADone, std::int64_t ATotal, std::int32_t Position);
  void ErrorsDlgClose(void* Sender, TCloseAction& Action);
  void ErrorCountLinkURLClick(void* Sender, const std::string& URL, bool& Handled);
  void SetPauseLook(bool Paused);
  // Frees the strip on a later loop turn (never inside its own click).
  void FreeLater();

  TOpBase* FOperation = nullptr;
  std::vector<std::string> FErrors;
  TDirOpErrorsDialog* FErrorsDlg = nullptr;
  std::int64_t FDone = 0, FTotal = 0;
  bool FDestroying = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
