// The Export Settings wizard: four pages of check lists (the kinds, then the
// sessions, file formats and profiles of the checked kinds), a save panel
// for the target, a passphrase when passwords are exported, and the writer
// of DvSettingsExport. The lists show, and the files are written from, the
// export copies made when the wizard is created; the process-wide stores are
// only read.
#pragma once

#include "DvDialogs.h"
#include "DvSettingsExport.h"
#include "UiListBox.h"
#include "VtStrProcs.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDvAdminPolicies;
class TDvSaveDialog;
class TUiActivePanel;
class TUiActivePanelView;
class TUiBackBtn;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiEdit;
class TUiLabel;
class TUiNextBtn;
class TUiOkBtn;
class TUiPanel;
class TUiSpeedButton;

inline constexpr TVtResourceString SExportCaption{"dlgexport.scaption", "Export Settings"};
inline constexpr TVtResourceString SAffectPrefs{"dlgexport.saffectprefs", "Program Options"};
inline constexpr TVtResourceString SAffectColors{"dlgexport.saffectcolors", "Theme, Colors, Fonts"};
inline constexpr TVtResourceString SAffectCommands{"dlgexport.saffectcommands", "Toolbars, Shortcuts, Menus"};
inline constexpr TVtResourceString SAffectState{"dlgexport.saffectstate", "Program State"};
inline constexpr TVtResourceString SAffectSessions{"dlgexport.saffectsessions", "Sessions"};
inline constexpr TVtResourceString SAffectFileFormats{"dlgexport.saffectfileformats", "File Formats"};
inline constexpr TVtResourceString SAffectProfiles{"dlgexport.saffectprofiles", "Profiles"};
inline constexpr TVtResourceString SAffectSysInfo{"dlgexport.saffectsysinfo", "System Info"};
inline constexpr TVtResourceString SAffectPasswords{"dlgexport.saffectpasswords", "Passwords, Access Tokens"};
inline constexpr TVtResourceString SAffectPasswordsDisabled{"dlgexport.saffectpasswordsdisabled",
                                                            "Passwords, Access Tokens (disabled by administrator)"};
inline constexpr TVtResourceString SExportAffectTitle{"dlgexport.saffecttitle", "What settings do you want to export?"};
inline constexpr TVtResourceString SExportSessionsTitle{"dlgexport.ssessionstitle", "Pick sessions to export:"};
inline constexpr TVtResourceString SExportFileFormatsTitle{"dlgexport.sfileformatstitle",
                                                           "Pick file formats to export:"};
inline constexpr TVtResourceString SExportProfilesTitle{"dlgexport.sprofilestitle", "Pick profiles to export:"};
inline constexpr TVtResourceString SExportMarkAll{"dlgexport.smarkall", "Mark All"};
inline constexpr TVtResourceString SExportUnmarkAll{"dlgexport.sunmarkall", "Unmark All"};
inline constexpr TVtResourceString SExportFinish{"dlgexport.sfinish", "&Finish"};
inline constexpr TVtResourceString SSessionDefaultFolder{"dlgexport.ssessiondefaultfolder", "Defaults"};
inline constexpr TVtResourceString SAutoSavedFolder{"dlgexport.sautosavedfolder", "Auto-saved"};
inline constexpr TVtResourceString SExportMissingHelpers{"dlgexport.smissinghelpers",
                                                         "Unable to find file format helpers:"};
inline constexpr TVtResourceString SExportPassphraseCaption{"dlgexport.spassphrasecaption", "Protect Passwords"};
inline constexpr TVtResourceString SExportPassphraseText{
    "dlgexport.spassphrasetext",
    "The exported passwords and access tokens are encrypted with a passphrase. It is asked for when the settings "
    "are imported."};
inline constexpr TVtResourceString SExportPassphrase{"dlgexport.spassphrase", "&Passphrase:"};
inline constexpr TVtResourceString SExportPassphraseAgain{"dlgexport.spassphraseagain", "&Confirm passphrase:"};
inline constexpr TVtResourceString SExportPassphraseShort{"dlgexport.spassphraseshort",
                                                          "At least %d characters are needed."};
inline constexpr TVtResourceString SExportPassphraseDiffer{"dlgexport.spassphrasediffer",
                                                           "The two passphrases differ."};

// What the settings wizards (export, import, restore) share: the button row
// (Back, Next, Cancel) and the page view above it, made in a design of
// Wizard with the client height Height; the Mark All and Unmark All buttons
// of a page ("<page>MarkAllBtn", "<page>UnmarkAllBtn") in a row at its bottom,
// which the caller may add to (answered); the enabled page after (Step 1) or
// before (-1) the current one, nullptr when none.
struct TSettingsWizardParts {
  TUiBtnPanel* BtnPanel;
  TUiBackBtn* BackBtn;
  TUiNextBtn* NextBtn;
  TUiCancelBtn* CancelBtn;
  TUiActivePanelView* PageView;
};
TSettingsWizardParts SettingsWizardDesign(TDvDialog& Wizard, int Height, TNotifyEvent OnBack, TNotifyEvent OnNext);
TUiPanel* SettingsWizardMarkButtons(TDvDialog& Wizard, TUiActivePanel& Page, TNotifyEvent OnClick);
TUiActivePanel* SettingsWizardStepPage(const TUiActivePanelView& PageView, int Step);

// Asks for the export's target without blocking: the name DvExportProposedName
// gives (in the last export's folder), the filter DvExportFilterOf gives.
// Done gets false on Cancel, else true and the target (DvExportTargetOf),
// whose folder becomes the remembered one. Answers the save dialog (released
// after it closes).
using TExportSaveModalDoneProc = std::function<void(bool OK, const TDvExportTarget& Target)>;
TDvSaveDialog* ExportSaveDlgAsync(TComponent* AOwner, const std::string& AName, bool APackageRequired, bool ASupport,
                                  TExportSaveModalDoneProc ADone);

// The passphrase of exported passwords, typed twice; OK is enabled only when
// both agree and are long enough (DvExportMinPassphrase).
class TExportPassphraseDialog : public TDvDialog {
public:
  explicit TExportPassphraseDialog(TComponent* AOwner);

  // Shows a dialog owned by AOwner; Done gets whether OK closed it and the
  // passphrase (empty on Cancel). The fields are cleared when it closes.
  static void ShowModalAsyncEx(TComponent* AOwner, std::function<void(bool OK, std::string Passphrase)> Done);

  TUiLabel* TextLbl = nullptr;
  TUiLabel* PassphraseLbl = nullptr;
  TUiEdit* PassphraseEdit = nullptr;
  TUiLabel* AgainLbl = nullptr;
  TUiEdit* AgainEdit = nullptr;
  // Why OK is disabled; empty while it is enabled.
  TUiLabel* StatusLbl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;

private:
  void EditChange(void* Sender);
};

class TExportDialog : public TDvDialog {
public:
  explicit TExportDialog(TComponent* AOwner);
  // An open save dialog closes without writing.
  ~TExportDialog() override;

  TUiActivePanelView* PageView = nullptr;
  TUiActivePanel* AffectPanel = nullptr;
  TUiActivePanel* SessionsPanel = nullptr;
  TUiActivePanel* FileFormatsPanel = nullptr;
  TUiActivePanel* ProfilesPanel = nullptr;
  TUiCheckListBox* AffectListBox = nullptr;
  TUiCheckListBox* SessionsListBox = nullptr;
  TUiCheckListBox* FileFormatsListBox = nullptr;
  TUiCheckListBox* ProfilesListBox = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiBackBtn* BackBtn = nullptr;
  TUiNextBtn* NextBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The Mark All (check) or Unmark All button of a page.
  TUiSpeedButton* MarkBtn(TUiActivePanel* Page, bool Check) const;
  // The kinds list's row of Kind (-1 for the passwords row), or -1.
  int AffectRowOf(int Kind) const;
  // The row carrying Kind exists and is checked.
  bool GetAffectChecked(TDvSettingsKindEx Kind) const;
  // What the lists choose now.
  TDvExportChoice Choice() const;
  const TDvSettingsExport& Export() const { return *FExport; }
  // The save dialog while it is open, else nullptr.
  TDvSaveDialog* SaveDialog() const { return FSaveDialog; }
  // The administrator policies consulted (the machine's by default); before
  // the wizard is shown.
  void SetPolicies(const TDvAdminPolicies* Value);

  void BackClick(void* Sender);
  // Moves to the next enabled page, or on the last one runs FinishClick.
  void NextClick(void* Sender);
  // Asks for the target (and, with passwords, the passphrase), then writes.
  void FinishClick(void* Sender);
  void CheckedChangeClick(void* Sender);
  void AffectListBoxClickCheck(void* Sender);
  void SomethingChangedClick(void* Sender);

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  // A row of a list below the kinds: what it stands for and its tree lines.
  struct TRow {
    enum TKind : std::uint8_t { rkDefaults, rkClass, rkAutoSaved, rkNode, rkFormat, rkFormatDefault, rkFtpDefault };
    TKind Kind = rkNode;
    std::string ClassName{};  // rkClass, rkFormatDefault, rkNode
    std::string LongName{};   // rkNode
    bool Folder = false;      // rkNode
    int Format = -1;          // rkFormat
    int Image = -1;
    int Overlay = -1;
    TBooleanDynArray NotLast{};
  };
  using TRows = std::vector<TRow>;

  TUiActivePanel* AddPage(const char* AName, const char* AListName, TUiCheckListBox*& AList);
  void FillSessions();
  void FillFileFormats();
  void FillProfiles();
  bool PasswordsAllowed() const;
  const TRows* RowsOf(const void* List) const;
  void ListGetNotLast(void* Sender, int Index, TBooleanDynArray& NotLast);
  void ListGetImageIndex(void* Sender, int Index, int& Image);
  void ListGetOverlayIndex(void* Sender, int Index, int& Overlay);
  void AffectValidateLevel(void* Sender, int Index, TCheckBoxState& State);
  // Enables the pages of the checked kinds and sets Back and Next.
  void EnableControls();
  void Finish(const TDvExportTarget& Target, std::string Passphrase);

  const TDvAdminPolicies* FPolicies;
  std::unique_ptr<TDvSettingsExport> FExport;
  std::vector<int> FAffectKinds;  // by row: the TDvSettingsKindEx value, -1 for the passwords row
  TRows FSessionRows, FFormatRows, FProfileRows;
  TDvSaveDialog* FSaveDialog = nullptr;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
