// The report dialog of the folder compare view ("Folder Compare Report") on
// the common report dialog: the layouts "Side-by-side", "Summary" and
// "XML Dump" (the raw layout is not offered; a stored one shows as the
// first), no selection, unimportant or per-layout options, the display
// filter as the 13 folder favourites with a 14th entry naming a stored filter
// that is none of them (stored back unchanged when it stays chosen), nine
// detail columns under it, and "Include links to file reports" in the HTML
// options while the side-by-side layout is chosen. An XML layout saved as a
// file proposes "Report.xml".
//
// File Compare Report of the folder views (DirFileReportShow) reports the
// selected file pairs through the dialog of their kind when they are all of
// one kind that has one for pairs (DvChildReportDialog), else through the
// mixed report dialog.
#pragma once

#include "DirState.h"
#include "DlgReport.h"

#include <array>

class TDirSession;
class TUiCheckBox;
class TUiLabel;
class TUiPanel;

inline constexpr TVtResourceString SDirReportCaption{"dlgdirreport.scaption", "Folder Compare Report"};

class TDirReportDialog : public TReportDialog {
public:
  explicit TDirReportDialog(TComponent* AOwner);

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  TReportSaveDialogInit SaveDialogInit() override;
  const TVtPersistentClassRec* ReportStateClass() const override;

  // The filter the dialog was opened with when it is no favourite; else empty.
  TDirShowConditions CustomFilter() const { return FCustomFilter; }

  TUiPanel* ColumnsPanel = nullptr;
  TUiLabel* ColumnsLbl = nullptr;
  TUiCheckBox* VcsStatusEdit = nullptr;
  TUiCheckBox* VcsVersionEdit = nullptr;
  TUiCheckBox* VersionEdit = nullptr;
  TUiCheckBox* SizeEdit = nullptr;
  TUiCheckBox* CRCEdit = nullptr;
  TUiCheckBox* ModifiedEdit = nullptr;
  TUiCheckBox* AttributesEdit = nullptr;
  TUiCheckBox* UnixOwnerEdit = nullptr;
  TUiCheckBox* UnixGroupEdit = nullptr;
  TUiCheckBox* CompoundEdit = nullptr;

  // The column boxes in column order (colVcsStatus to colUnixGroup).
  std::array<TUiCheckBox*, 9> ColumnEdits() const;

protected:
  void DoCreate() override;

private:
  TDirShowConditions FCustomFilter;
};

// The compare view's dialog class.
void DirReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);

// File Compare Report over the selected file pairs of ASession.
void DirFileReportShow(TComponent* AOwner, TDirSession& ASession);
