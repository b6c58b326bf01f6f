// The report and information dialogs of the hex view. The report dialog
// ("Hex Compare Report") is the file report dialog with the three hex
// layouts (side by side, summary, interleaved), no unimportant-differences
// box and "Include byte addresses"; the information dialog lists the
// comparison's bytes by kind ("%d same byte(s)" and the like).
#pragma once

#include "DlgFileReport.h"
#include "DlgInfo.h"

inline constexpr TVtResourceString SHexReportCaption{"dlghexreport.scaption", "Hex Compare Report"};
inline constexpr TVtResourceString SHexReportSideBySide{"dlghexreport.slayoutsidebyside", "Side-by-side"};
inline constexpr TVtResourceString SHexReportSummary{"dlghexreport.slayoutsummary", "Summary"};
inline constexpr TVtResourceString SHexReportInterleaved{"dlghexreport.slayoutinterleaved", "Interleaved"};
inline constexpr TVtResourceString SHexReportIncludeNums{"dlghexreport.sincludenums", "Include byt&e addresses"};

class THexReportDialog : public TFileReportDialog {
public:
  explicit THexReportDialog(TComponent* AOwner);
  const TVtPersistentClassRec* ReportStateClass() const override;

protected:
  void DoCreate() override;
};

class THexInfoDialog : public TListInfoDialog {
public:
  using TListInfoDialog::TListInfoDialog;
  void SetSession(::TSession& ASession) override;
};

// The view's dialog classes.
void HexReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel);
void HexInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
