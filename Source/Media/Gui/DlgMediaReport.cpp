/*
 * Gives the tag report dialog its media name, report state and caption, and opens the report and
 * info dialogs modally without waiting for them to close.
 */
#include "DlgMediaReport.h"

#include "MediaReport.h"

TMediaReportDialog::TMediaReportDialog(TComponent* AOwner) : TTagReportDialog(AOwner)
{
  Design([this] { SetName("MediaReportDialog"); });
}

const TVtPersistentClassRec* TMediaReportDialog::ReportStateClass() const { return &TMediaReportState::ClassRec; }

void TMediaReportDialog::DoCreate()
{
  // The base class runs first, so the media caption is the last one set.
  TTagReportDialog::DoCreate();
  SetCaption(VtLoadResString(SMediaReportCaption));
}

void MediaReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel)
{
  TReportDialog::ShowModalAsyncEx<TMediaReportDialog>(AOwner, ASession, AInitSel);
}

void MediaInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TMediaInfoDialog>(AOwner, ASession);
}
