/*
 * Fits the report and info dialogs to picture sessions: the report supplies its own state class
 * and caption, while the info dialog gathers the pixel counts and tag lines as text in SetSession.
 */
#include "DlgPixReport.h"

#include "PixReport.h"
#include "PixSession.h"
#include "VtFormat.h"

#include <mutex>

TPixReportDialog::TPixReportDialog(TComponent* AOwner) : TTagReportDialog(AOwner)
{
  Design([this] { SetName("PixReportDialog"); });
}

const TVtPersistentClassRec* TPixReportDialog::ReportStateClass() const { return &TPixReportState::ClassRec; }

void TPixReportDialog::DoCreate()
{
  TTagReportDialog::DoCreate();
  SetCaption(VtLoadResString(SPixReportCaption));
}

void TPixInfoDialog::SetSession(::TSession& ASession)
{
  // This goes past the direct base, TTagInfoDialog; the tag count lines are added at the end of
  // this method.
  TListInfoDialog::SetSession(ASession);
  auto* session = dynamic_cast<TPixSession*>(&ASession);
  if (!session) return;
  TPixStatCounts counts;
  bool mods = false;
  {
    // Holds the lock just long enough to copy the counts; the text is formatted after it is
    // released.
    const std::scoped_lock lock(session->LockObject());
    counts = session->GetMap().GetStatCounts2();
    mods = !session->GetMap().GetMods2(session->GetMap().Root()).Empty();
  }
  std::string lines;
  for (TPixStat stat : PixStats)
    if (counts[stat] > 0) lines += Format(TPixReportState::SummaryStrEx(stat), {counts[stat]}) + "\n";
  if (mods) {
    // The blank line is a separator, needed only when count lines come first.
    if (!lines.empty()) lines += "\n";
    lines += VtLoadResString(SSummaryTags) + "\n";
  }
  AddLines(lines);
  AddLines(TagCountLines(*session));
}

void PixReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel)
{
  TReportDialog::ShowModalAsyncEx<TPixReportDialog>(AOwner, ASession, AInitSel);
}

void PixInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TPixInfoDialog>(AOwner, ASession);
}
