// The Media Compare report dialog ("Media Compare Report": the tag report
// side by side or as a summary, without line numbers) and its info dialog
// (the tag rows' counts by status).
#pragma once

#include "DlgTagReport.h"

inline constexpr TVtResourceString SMediaReportCaption{"dlgmediareport.scaption", "Media Compare Report"};

class TMediaReportDialog : public TTagReportDialog {
public:
  explicit TMediaReportDialog(TComponent* AOwner);
  const TVtPersistentClassRec* ReportStateClass() const override;

protected:
  void DoCreate() override;
};

class TMediaInfoDialog : public TTagInfoDialog {
public:
  using TTagInfoDialog::TTagInfoDialog;
};

// The media view's dialog classes.
void MediaReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);
void MediaInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
