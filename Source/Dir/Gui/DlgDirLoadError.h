// "Folder Not Available": offered by a folder view when a base folder could
// not be opened. The spec can be corrected (typed, browsed, picked from the
// side's recent folders or dropped: the first dropped path), retried, or the
// folder created with every missing parent. Create runs as a job; the
// dialog waits for it through the context's completion, busy and with its
// fields disabled, and a close meanwhile cancels the job and keeps the
// dialog until the job has ended (then it closes as cancelled). A created
// folder closes the dialog as Retry does; a folder that cannot be created
// shows the error and the dialog stays. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "UiSpecCtrls.h"
#include "VtStrProcs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TJobContext;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiOkBtn;
class TUiSpecComboBar;

inline constexpr TVtResourceString SDirLoadErrorCaption{"dlgdirloaderror.scaption", "Folder Not Available"};
inline constexpr TVtResourceString SDirLoadErrorCreate{"dlgdirloaderror.screate", "&Create"};
inline constexpr TVtResourceString SDirLoadErrorRetry{"dlgdirloaderror.sretry", "&Retry"};

// (confirmed, the field's spec)
using TDirLoadErrorDoneProc = std::function<void(bool Ok, const std::string& Spec)>;

class TDirLoadErrorDialog : public TDvDialog {
public:
  explicit TDirLoadErrorDialog(TComponent* AOwner);
  ~TDirLoadErrorDialog() override;

  // Makes the dialog (released when closed) with Recent in the field's
  // list and Spec in the field, shows it asynchronously; Done gets the
  // answer. OnCreated runs after a successful Create.
  static TDirLoadErrorDialog* ShowModalAsyncEx(TComponent* AOwner, const std::vector<std::string>& Recent,
                                               TNotifyEvent OnCreated, const std::string& Spec,
                                               TDirLoadErrorDoneProc Done);

  TUiSpecComboBar* DirEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiButton* CreateBtn = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;
  TNotifyEvent OnCreated;

  // A Create is running.
  bool Creating() const { return static_cast<bool>(FCreateContext); }
  void CreateClick(void* Sender);
  bool CloseQuery() override;

protected:
  void DoClose(TCloseAction& Action) override;
  void DoDropFiles(TPoint ClientPos, const std::vector<std::string>& Files) override;

private:
  void DirEditBrowse(void* Sender, const std::string& ASpec, TUiSpecKind AKind, const TVtBrowseModalDoneProc& ADone);
  void DirEditUpdateTitles(void* Sender, int& AImageIndex, std::string& ATitle, std::string& ASpec);
  void SetCreating(bool Value);
  void ContextCompleted();

  std::shared_ptr<TJobContext> FCreateContext;
  bool FCloseRequested = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  std::shared_ptr<std::string> FClosedSpec = std::make_shared<std::string>();
};
