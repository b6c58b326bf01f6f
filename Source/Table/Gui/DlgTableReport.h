// The Table Compare report dialog: the file report dialog with the three
// table layouts (side by side, summary, interleaved), "Include row
// &numbers", and "Just curr&ent sheet" beside the basic options, offered only
// for a table whose map has more than one sheet.
#pragma once

#include "DlgFileReport.h"

class TUiCheckBox;

inline constexpr TVtResourceString STableReportCaption{"dlgtablereport.scaption", "Table Compare Report"};
inline constexpr TVtResourceString STableReportSideBySide{"dlgtablereport.slayoutsidebyside", "Side-by-side"};
inline constexpr TVtResourceString STableReportSummary{"dlgtablereport.slayoutsummary", "Summary"};
inline constexpr TVtResourceString STableReportInterleaved{"dlgtablereport.slayoutinterleaved", "Interleaved"};
inline constexpr TVtResourceString STableReportIncludeNums{"dlgtablereport.sincludenums", "Include row &numbers"};
inline constexpr TVtResourceString STableReportCurSheetOnly{"dlgtablereport.scursheetonly", "Just curr&ent sheet"};

class TTableReportDialog : public TFileReportDialog {
public:
  explicit TTableReportDialog(TComponent* AOwner);

  // Freed at show time for a table of at most one sheet.
  TUiCheckBox* CurSheetOnlyEdit = nullptr;

  void TableFormShow(void* Sender);
  void Init() override;
  void EnableControls() override;
  void Apply() override;
  const TVtPersistentClassRec* ReportStateClass() const override;

protected:
  void DoCreate() override;
};

// The view's report dialog class.
void TableReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);
