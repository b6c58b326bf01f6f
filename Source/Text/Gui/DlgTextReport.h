// The report dialog of the text compare view ("Text Compare Report"): the
// file report dialog with the six text layouts (side by side, summary,
// interleaved, patch, statistics, XML dump), "Show context" beside the
// display filter, the interleaved layout's strike-out sides (one at most)
// and the patch style. Save As proposes Report.patch, .csv or .xml for the
// patch, statistics and XML layouts unless the output is HTML.
#pragma once

#include "DlgFileReport.h"

class TUiCheckBox;
class TUiLabel;
class TUiRadioButton;

inline constexpr TVtResourceString STextReportCaption{"dlgtextreport.scaption", "Text Compare Report"};

class TTextReportDialog : public TFileReportDialog {
public:
  explicit TTextReportDialog(TComponent* AOwner);

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  TReportSaveDialogInit SaveDialogInit() override;
  const TVtPersistentClassRec* ReportStateClass() const override;

  void TextFormShow(void* Sender);
  void IsSrcClick(void* Sender);

  TUiCheckBox* ShowContextEdit = nullptr;
  TUiActivePanel* InterleavedPanel = nullptr;
  TUiCheckBox* LeftIsSrcEdit = nullptr;
  TUiCheckBox* RightIsSrcEdit = nullptr;
  TUiActivePanel* PatchPanel = nullptr;
  TUiLabel* PatchKindLbl = nullptr;
  TUiRadioButton* PatchNormalEdit = nullptr;
  TUiRadioButton* PatchContextEdit = nullptr;
  TUiRadioButton* PatchUnifiedEdit = nullptr;

protected:
  void DoCreate() override;
};

// The view's report dialog class.
void TextReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);
