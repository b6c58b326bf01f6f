// The About dialog: logo, product name, the long version text (selectable
// for copying), the copyright notice, a link to the licence's help page and,
// while the update site reports a newer build than this one, "New version
// available...", which opens the update dialog (through the installed hook;
// without one the update site in the browser). The update link is left out
// altogether when the administrator switched update checks off. The bottom
// band is painted with a shade along its top and the tread-mark drawing.
#pragma once

#include "DvDialogs.h"
#include "UiMenus.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>

class TCheckForUpdatesState;
class TUiCloseBtn;
class TUiImage;
class TUiLabel;
class TUiLinkLabel;
class TUiEdit;
class TUiPanel;

inline constexpr TVtResourceString SAboutX{"dlgabout.saboutx", "About %s"};
inline constexpr TVtResourceString SUpdateAvailable{"dlgabout.supdateavailable", "New version available..."};
inline constexpr TVtResourceString SUpdateAvailableLongHint{"dlgabout.supdateavailablelonghint",
                                                            "Lists information for updating to newest version."};
inline constexpr TVtResourceString SAboutCopyright{
    "dlgabout.scopyright", "Copyright \xC2\xA9 2026 the Duvessa developers.\nAll rights reserved."};
inline constexpr TVtResourceString SAboutLicense{"dlgabout.slicense", "License Agreement"};

class TAboutDialog : public TDvDialog {
public:
  // Listens to State (the store's instance when nullptr; none without one).
  explicit TAboutDialog(TComponent* AOwner, TCheckForUpdatesState* State = nullptr);
  ~TAboutDialog() override;

  TUiImage* LogoImage = nullptr;
  TUiLabel* ProductNameLbl = nullptr;
  TUiLabel* EditionLbl = nullptr;
  TUiEdit* VersionEdit = nullptr;  // read-only, borderless: selectable for copying
  TUiLinkLabel* UpdateAvailableLinkLbl = nullptr;  // nullptr when update checks are off
  TUiLabel* CopyrightLbl = nullptr;
  TUiPanel* SeparatorPanel = nullptr;
  TUiPanel* BottomPanel = nullptr;
  TUiLinkLabel* ShowLicenseLinkLbl = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;

  // The state's notices: the update link follows Build.
  void PropChanged(void* Sender, std::int32_t Index);
  void UpdateAvailableLinkClick(void* Sender, const std::string& URL, bool& Handled);
  void ShowLicenseLinkClick(void* Sender, const std::string& URL, bool& Handled);

protected:
  void DoCreate() override;
  void DoShow() override;
  void CMStyleChanged(TLMessage& Message) override;

private:
  void ApplyColors();
  void BottomPanelPaint(void* Sender);

  TCheckForUpdatesState* FState = nullptr;
  bool FGiven = false;  // the caller's state, which outlives the dialog
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// Shows the update dialog with Owner as its owner; Done(true) when it started
// a download. Installed by the windowed program; none opens the update site.
using TDvShowUpdatesDialogProc = void (*)(TComponent* Owner, TVtModalDoneProc Done);
extern TDvShowUpdatesDialogProc DvShowUpdatesDialog;

// Shows what the update site offers for Owner: the update dialog through
// DvShowUpdatesDialog (Done as it says), else the update site's page in the
// browser.
void DvShowUpdateDetails(TComponent* Owner, TVtModalDoneProc Done = {});

// "New version available..." at the right end of a main window's menu bar
// while the update site reports a newer build than this one; none at all
// while update checks are off by policy. A click shows the update details.
class TDvUpdateAvailableButton : public TUiMenuBarLink {
public:
  // Listens to State (the store's instance when nullptr; none without one).
  explicit TDvUpdateAvailableButton(TCustomForm* AOwner, TCheckForUpdatesState* State = nullptr);
  ~TDvUpdateAvailableButton() override;

  void PropChanged(void* Sender, std::int32_t Index);

private:
  void Clicked(void* Sender);
  TCheckForUpdatesState* FState;
  // The caller's state, which outlives the button; else the store's, which
  // may go first.
  bool FGiven;
};
