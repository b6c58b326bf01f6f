// The report and info dialogs of tag sessions (picture metadata, media
// tags). The report dialog is the file report dialog without layout
// options: tag reports have neither line numbers nor options per layout.
// The info dialog lists the leaf rows' counts by status.
#pragma once

#include "DlgFileReport.h"
#include "DlgInfo.h"

#include <string>

class TTagSession;

class TTagReportDialog : public TFileReportDialog {
public:
  explicit TTagReportDialog(TComponent* AOwner);
  const TVtPersistentClassRec* ReportStateClass() const override;
};

class TTagInfoDialog : public TListInfoDialog {
public:
  using TListInfoDialog::TListInfoDialog;

  void SetSession(::TSession& ASession) override;

protected:
  // The lines of the tag rows' counts: every leaf row, shown or not, by its
  // status under the session's ignore-unimportant setting, one line per
  // status with rows, in status order.
  static std::string TagCountLines(TTagSession& Session);
  // Appends Lines (ended by line feeds) to the memo's text.
  void AddLines(const std::string& Lines);
};
