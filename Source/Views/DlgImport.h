// The Import Settings wizard and the Restore Factory Defaults wizard: the
// file page (the import only), the kinds, the sessions, file formats and
// profiles of the checked kinds, and the confirm page with the summary, the
// command lines and helpers of what runs a program, and the Open With items
// to take. The wizard is a view of TDvSettingsImport (DvSettingsApply),
// which loads the file and applies the checked items at Finish.
#pragma once

#include "DvDialogs.h"
#include "DvSettingsApply.h"
#include "UiListBox.h"
#include "VtStrProcs.h"

#include <memory>
#include <string>
#include <vector>

class TUiActivePanel;
class TUiActivePanelView;
class TUiBackBtn;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiListBox;
class TUiNextBtn;

inline constexpr TVtResourceString SImportCaption{"dlgimport.scaption", "Import Settings"};
inline constexpr TVtResourceString SRestore{"dlgimport.srestore", "Restore Factory Defaults"};
inline constexpr TVtResourceString SImportTitle{"dlgimport.stitle", "Import Duvessa settings"};
inline constexpr TVtResourceString SImportFileLabel{"dlgimport.sfilelabel", "&Select import file:"};
inline constexpr TVtResourceString SImportAffect{"dlgimport.saffect", "What settings do you want to import?"};
inline constexpr TVtResourceString SRestoreAffect{"dlgimport.srestoreaffect",
                                                  "What settings do you want to restore to factory defaults?"};
inline constexpr TVtResourceString SImportSessions{"dlgimport.ssessions", "Pick sessions to import:"};
inline constexpr TVtResourceString SRestoreSessions{"dlgimport.srestoresessions", "Pick sessions to restore:"};
inline constexpr TVtResourceString SImportFileFormats{"dlgimport.sfileformats", "Pick file formats to import:"};
inline constexpr TVtResourceString SRestoreFileFormats{"dlgimport.srestorefileformats",
                                                       "Pick file formats to restore:"};
inline constexpr TVtResourceString SImportProfiles{"dlgimport.sprofiles", "Pick profiles to import:"};
inline constexpr TVtResourceString SRestoreProfiles{"dlgimport.srestoreprofiles", "Pick profiles to restore:"};
inline constexpr TVtResourceString SImportConfirm{"dlgimport.sconfirm", "Confirm selection"};
inline constexpr TVtResourceString SImportConfirmFinish{"dlgimport.sconfirmfinish", "To begin the import, click Finish."};
inline constexpr TVtResourceString SRestoreConfirmFinish{"dlgimport.srestoreconfirmfinish",
                                                         "To begin the restore, click Finish."};
inline constexpr TVtResourceString SImportDeleteSessions{"dlgimport.sdeletesessions", "&Delete all existing sessions"};
inline constexpr TVtResourceString SImportDeleteFileFormats{"dlgimport.sdeletefileformats",
                                                            "&Delete all existing file formats"};
inline constexpr TVtResourceString SImportDeleteProfiles{"dlgimport.sdeleteprofiles",
                                                         "&Delete all existing FTP profiles"};
inline constexpr TVtResourceString SImportPassphrase{"dlgimport.spassphrase",
                                                     "&Passphrase of the exported passwords:"};
inline constexpr TVtResourceString SImportPrograms{"dlgimport.sprograms", "These items run programs:"};
inline constexpr TVtResourceString SImportReplacedHelpers{"dlgimport.sreplacedhelpers",
                                                          "These helpers replace helpers of yours:"};
inline constexpr TVtResourceString SImportOpenWiths{"dlgimport.sopenwiths", "Open With items to import:"};
inline constexpr TVtResourceString SImportWritten{"dlgimport.swritten", "Imported before it: %s."};
inline constexpr TVtResourceString SImportSettingsDesc{"dlgimport.ssettingsdesc", "Settings files"};

class TImportDialog : public TDvDialog {
public:
  explicit TImportDialog(TComponent* AOwner);
  ~TImportDialog() override;

  // Opens the wizard on FileName, loaded, at the page after the file page
  // (on the file page when it cannot be read), and blocks until it closes.
  static void ShowModalEx(TComponent* AOwner, const std::string& FileName);

  TUiActivePanelView* PageView = nullptr;
  TUiActivePanel* FilePanel = nullptr;
  TUiActivePanel* AffectPanel = nullptr;
  TUiActivePanel* SessionsPanel = nullptr;
  TUiActivePanel* FileFormatsPanel = nullptr;
  TUiActivePanel* ProfilesPanel = nullptr;
  TUiActivePanel* ConfirmPanel = nullptr;
  TUiEdit* FilenameEdit = nullptr;
  TUiButton* BrowseBtn = nullptr;
  TUiCheckListBox* AffectListBox = nullptr;
  TUiCheckListBox* SessionsListBox = nullptr;
  TUiCheckListBox* FileFormatsListBox = nullptr;
  TUiCheckListBox* ProfilesListBox = nullptr;
  TUiLabel* OpenWithLbl = nullptr;
  TUiCheckListBox* OpenWithListBox = nullptr;
  TUiCheckBox* SessionsDeleteEdit = nullptr;
  TUiCheckBox* FileFormatsDeleteEdit = nullptr;
  TUiCheckBox* ProfilesDeleteEdit = nullptr;
  TUiLabel* PassphraseLbl = nullptr;
  TUiEdit* PassphraseEdit = nullptr;
  TUiLabel* ErrorLbl = nullptr;
  TUiListBox* ConfirmListBox = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiBackBtn* BackBtn = nullptr;
  TUiNextBtn* NextBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  TDvSettingsImport& Import() const { return *FImport; }
  bool GetAffectChecked(TDvSettingsKind Kind) const;

  void BackClick(void* Sender);
  void NextClick(void* Sender);
  // Loads the file (the file page's Next); false when it could not.
  bool AffectClick(void* Sender);
  void FinishClick(void* Sender);
  void SomethingChangedClick(void* Sender);
  // Mark All and Unmark All of a page.
  void MarkClick(void* Sender);

protected:
  // The restore's constructor.
  TImportDialog(TComponent* AOwner, bool Restore);
  void DoCreate() override;
  void DoShow() override;

private:
  TUiActivePanel* AddPage(const char* AName);
  TUiCheckListBox* AddList(TUiActivePanel* Page, const char* AName, const char* ADeleteName, TUiCheckBox** ADelete);
  std::vector<TDvImportRow>* RowsOf(const void* List) const;
  void FillList(TUiCheckListBox* List, const std::vector<TDvImportRow>& Rows);
  void ListsToData();
  void ListGetNotLast(void* Sender, int Index, TBooleanDynArray& NotLast);
  void ListDrawItem(void* Sender, int Index, TRect Rect, TOwnerDrawState State, bool& Handled);
  void BrowseClick(void* Sender);
  void StoreChanged(void* Sender);
  void ConfirmChanged();
  void EnableControls();
  void ShowError(const std::string& Text);

  std::unique_ptr<TDvSettingsImport> FImport;
  std::vector<TDvSettingsKind> FAffectKinds;
  bool FPassphraseTried = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TRestoreDialog : public TImportDialog {
public:
  explicit TRestoreDialog(TComponent* AOwner) : TImportDialog(AOwner, true) {}
};
