/*
 * Adapts the general report and information dialogs to byte comparisons. The report dialog lets
 * its base build the controls and then swaps texts and drops what does not apply. The information
 * dialog adds up the ranges of the session's map by kind and writes one line for each kind that
 * occurs.
 */
#include "DlgHexReport.h"

#include "HexReport.h"
#include "HexSession.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "VtFormat.h"

#include <array>
#include <utility>

THexReportDialog::THexReportDialog(TComponent* AOwner) : TFileReportDialog(AOwner)
{
  Design([this] { SetName("HexReportDialog"); });
}

void THexReportDialog::DoCreate()
{
  TFileReportDialog::DoCreate();
  SetCaption(VtLoadResString(SHexReportCaption));
  // The entries the base class put in are replaced, not added to.
  LayoutListBox->Items().Clear();
  for (const TVtResourceString* name : {&SHexReportSideBySide, &SHexReportSummary, &SHexReportInterleaved})
    LayoutListBox->Items().Add(VtLoadResString(*name));
  if (IncludeNumsEdit) IncludeNumsEdit->SetCaption(VtLoadResString(SHexReportIncludeNums));
  // Bytes have no unimportant differences.
  delete std::exchange(InsigIgnoredEdit, nullptr);
}

const TVtPersistentClassRec* THexReportDialog::ReportStateClass() const { return &THexReportState::ClassRec; }

void THexInfoDialog::SetSession(::TSession& ASession)
{
  TListInfoDialog::SetSession(ASession);
  auto* session = dynamic_cast<THexSession*>(&ASession);
  // For another kind of session only the base class's work is done.
  if (!session) return;
  std::array<std::int64_t, statSigDiff + 1> counts{};
  {
    // The lock is held just while the map is walked; the text is built from the copied counts.
    session->Lock();
    const THexMap& map = session->GetMap();
    for (std::int64_t r = 0; r < map.RangeCount(); ++r) {
      const TFileStat stat = FileModToStat(map.GetRangeMod(r), false, false);
      // The check keeps the index inside the array. Ranges of one kind add up: 100 and 20 same
      // bytes give 120.
      if (stat >= statNo && stat <= statSigDiff) counts[static_cast<std::size_t>(stat)] += map.GetRangeItemCount(r);
    }
    session->Unlock();
  }
  const THexReportState texts;
  std::string lines;
  for (int stat = statNo; stat <= statSigDiff; ++stat) {
    const std::int64_t count = counts[static_cast<std::size_t>(stat)];
    if (count <= 0) continue;
    lines += Format(texts.SummaryStr(static_cast<TFileStat>(stat), false), {count}) + "\n";
  }
  // Drops the line break after the last line.
  if (!lines.empty()) lines.pop_back();
  Memo->SetText(lines);
}

void HexReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel)
{
  TReportDialog::ShowModalAsyncEx<THexReportDialog>(AOwner, ASession, AInitSel);
}

void HexInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<THexInfoDialog>(AOwner, ASession);
}
