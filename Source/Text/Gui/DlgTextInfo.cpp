/*
 * Tallies the rows of a text session's map by line status and shows each non-zero tally as a line
 * of the list, followed by the section counts. The comparison and merge dialogs share this path,
 * and the session's verb picks the wording.
 */
#include "DlgTextInfo.h"

#include "TextReport.h"
#include "TextSession.h"
#include "UiEdits.h"
#include "VtFormat.h"

#include <array>

void TTextInfoDialog::SetSession(::TSession& ASession)
{
  TListInfoDialog::SetSession(ASession);
  auto* session = dynamic_cast<TTextSession*>(&ASession);
  if (!session) return;
  const TTextMap& map = session->GetMap();
  // Indexed directly by status, so statSigDiff must stay the highest value GetStat2 can return.
  std::array<std::int32_t, statSigDiff + 1> counts{};
  std::int32_t last = map.Count() - 1;
  if (last >= 0) {
    // The last row is dropped only when every side the session supports is past its end there. An
    // empty map gives last = -1, which skips this test and the tally.
    bool pastAll = true;
    for (const TFileInSide side : {fsLeft, fsRight, fsCenter})
      if (session->Supports(side) && !map.GetDezedaEOF(side, last)) pastAll = false;
    if (pastAll) --last;
  }
  for (std::int32_t row = 0; row <= last; ++row) ++counts[map.GetStat2(row)];

  const bool merge = session->Verb() == verbMerge;
  TTextReportState texts;
  std::string lines;
  for (int stat = statNo; stat <= statSigDiff; ++stat) {
    if (counts[static_cast<std::size_t>(stat)] == 0) continue;
    const std::string format = texts.SummaryStr(static_cast<TFileStat>(stat), merge);
    if (format.empty()) continue;
    lines += Format(format, {counts[static_cast<std::size_t>(stat)]}) + "\n";
  }
  if (map.GetSectionCount() > 0) {
    lines += "\n" + Format(VtLoadResString(STextReportDiffSections), {map.GetSectionCount()}) + "\n";
    if (session->GetConflictCount() > 0)
      lines += Format(VtLoadResString(STextReportConflictSections), {session->GetConflictCount()}) + "\n";
  }
  // Every line was added with a newline, so the final one is cut.
  if (!lines.empty()) lines.pop_back();
  Memo->SetText(lines);
}

void TextInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TTextInfoDialog>(AOwner, ASession);
}

void TextMergeInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TTextMergeInfoDialog>(AOwner, ASession);
}
