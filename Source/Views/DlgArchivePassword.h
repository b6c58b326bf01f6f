// The password question of encrypted archives. The archive password cache
// shows it on the main thread while the job that needs the password waits
// (DvInstallArchivePasswordDialog makes it the cache's dialog); it names the
// archive, takes the password masked and, when it comes back with the
// password just tried, says that it was wrong. It frees itself after
// closing; only the password and whether it was confirmed leave it.
#pragma once

#include "DvDialogs.h"
#include "VfsPasswordCache.h"
#include "VtStrProcs.h"

#include <string>

class TUiBevel;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiEdit;
class TUiLabel;
class TUiMemo;
class TUiOkBtn;

inline constexpr TVtResourceString SArchivePasswordCaption{"dlgarchivepassword.scaption", "Enter Password"};
inline constexpr TVtResourceString SArchivePasswordInvalid{"dlgarchivepassword.sinvalid", "Password is incorrect."};
inline constexpr TVtResourceString SArchivePasswordSpec{"dlgarchivepassword.sspec", "Encrypted archive:"};
inline constexpr TVtResourceString SArchivePasswordLabel{"dlgarchivepassword.spassword", "&Password:"};

class TVfsArchivePasswordDialog : public TDvDialog {
public:
  explicit TVfsArchivePasswordDialog(TComponent* AOwner);

  // Shows a dialog owned by AOwner for the archive Spec with Password in the
  // field (the one that just failed, or empty); Done gets the field's text
  // and whether OK closed it. Returns at once.
  static void ShowModalAsyncEx(TComponent* AOwner, const std::string& Spec, const std::string& Password,
                               const TVfsGetPasswordModalDoneProc& Done);

  TUiBevel* TopBevel = nullptr;
  // Freed when the dialog asks for the first time (then nullptr).
  TUiLabel* InvalidLbl = nullptr;
  TUiLabel* SpecLbl = nullptr;
  TUiMemo* SpecEdit = nullptr;
  TUiLabel* PasswordLbl = nullptr;
  TUiEdit* PasswordEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The archive's whole spec (the field shows it shortened unless focused).
  const std::string& Spec() const { return FSpec; }

protected:
  void DoCreate() override;

private:
  void FormShow(void* Sender);
  void SpecEditEnter(void* Sender);
  void SpecEditExit(void* Sender);

  std::string FSpec;
};

// Makes the dialog the archive password cache's question (the windowed
// program; without it an encrypted archive fails with "Password required").
void DvInstallArchivePasswordDialog();
