// The Support dialog: where to get technical support (the build's support
// page and e-mail address, each line hidden while the build names none), the
// export of a support package (every settings file without any secret, and
// the system information) and a link that opens the settings folder.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <memory>
#include <string>

class TDvSaveDialog;
class TUiBtnPanel;
class TUiButton;
class TUiCloseBtn;
class TUiLabel;
class TUiLinkLabel;

inline constexpr TVtResourceString SSupport{"dlgsupport.ssupport", "Support"};
inline constexpr TVtResourceString SSupportWeb{"dlgsupport.ssupportweb",
                                               "For online technical support, please visit our web site at:"};
inline constexpr TVtResourceString SSupportExport{
    "dlgsupport.ssupportexport",
    "Click the \"Export\" button to save your Duvessa settings in a package file, and then email it to us.  This "
    "will help us recreate and troubleshoot a problem.  Your passwords will not be included."};
inline constexpr TVtResourceString SSupportExportBtn{"dlgsupport.ssupportexportbtn", "&Export"};
inline constexpr TVtResourceString SSupportConfidential{
    "dlgsupport.ssupportconfidential",
    "This information will be kept confidential and will only be used to reproduce the problem you are having."};
inline constexpr TVtResourceString SSupportExplore{"dlgsupport.ssupportexplore", "Explore settings folder"};

class TSupportDialog : public TDvDialog {
public:
  explicit TSupportDialog(TComponent* AOwner);
  // An open save dialog closes without writing.
  ~TSupportDialog() override;

  TUiLabel* WebLbl = nullptr;
  TUiLinkLabel* WebLinkLbl = nullptr;
  TUiLabel* ExportLbl = nullptr;
  TUiButton* ExportBtn = nullptr;
  TUiLinkLabel* EmailLinkLbl = nullptr;
  TUiLabel* ConfidentialLbl = nullptr;
  TUiLinkLabel* ExploreSettingsDirLinkLbl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;

  // Asks for a ".zip" file and writes the support package of the
  // process-wide stores to it; a failure shows "Unable to save settings as %s.".
  void ExportClick(void* Sender);
  // Opens the settings folder with its default application.
  void ExploreSettingsDirLinkClick(void* Sender);

  // The save dialog while it is open, else nullptr.
  TDvSaveDialog* SaveDialog() const { return FSaveDialog; }

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  void ExploreURLClick(void* Sender, const std::string& URL, bool& Handled);

  TDvSaveDialog* FSaveDialog = nullptr;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
