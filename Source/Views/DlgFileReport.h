// The report dialogs over file comparisons: TFileReportDialog, the base of
// the reports of one file comparison (text, hex, table, picture, media),
// adds the display filter of file comparisons: "All", "Differences",
// "Same", "None", and a fifth entry naming the state's filter when it is
// none of these (kept unchanged by Apply). TMixedReportDialog reports on
// several comparisons of different kinds chosen in a folder view ("File
// Compare Report"): its filter is "All", "Differences" or "Same", and it
// never offers "Just selection".
#pragma once

#include "DlgReport.h"
#include "DvFileSessionHelpers.h"

inline constexpr TVtResourceString SMixedReportCaption{"dlgfilereport.smixedcaption", "File Compare Report"};

class TFileReportDialog : public TReportDialog {
public:
  using TReportDialog::TReportDialog;

  void Init() override;
  void Apply() override;

  // The state's filter when it is none of the favourites, else empty.
  TFileShowConditions CustomFilter() const { return FCustomFilter; }

private:
  TFileShowConditions FCustomFilter;
};

class TMixedReportDialog : public TReportDialog {
public:
  explicit TMixedReportDialog(TComponent* AOwner);

  void Init() override;
  void Apply() override;
  const TVtPersistentClassRec* ReportStateClass() const override;
};
