// The picture comparison's report dialog ("Picture Compare Report": side by
// side with the difference picture, or the summary with the pixel counts,
// then the metadata rows) and its info dialog (the pixel counts, then
// "Metadata:" and the tag rows' counts).
#pragma once

#include "DlgTagReport.h"

inline constexpr TVtResourceString SPixReportCaption{"dlgpixreport.scaption", "Picture Compare Report"};

class TPixReportDialog : public TTagReportDialog {
public:
  explicit TPixReportDialog(TComponent* AOwner);
  const TVtPersistentClassRec* ReportStateClass() const override;

protected:
  void DoCreate() override;
};

class TPixInfoDialog : public TTagInfoDialog {
public:
  using TTagInfoDialog::TTagInfoDialog;
  void SetSession(::TSession& ASession) override;
};

// The picture view's dialog classes.
void PixReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);
void PixInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
