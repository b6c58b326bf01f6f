/*
 * Turns the table map's row statuses into summary text and puts it in the information dialog's
 * memo. TableInfoLines holds the session lock for the whole count, so the totals of all sheets
 * belong to one state of the map. SetSession runs the inherited setup first and replaces the memo
 * text only for a table session.
 */
#include "DlgTableInfo.h"

#include "TableReport.h"
#include "TableSession.h"
#include "UiEdits.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <array>
#include <cstdint>

std::string TableInfoLines(TTableSession& Session)
{
  const TTableReportState texts;
  std::string lines;
  Session.Lock();
  const auto unlock = VtOnScopeExit([&Session] { Session.Unlock(); });
  const TTableMap& map = Session.GetMap();
  const bool insig = Session.GetState().InsigIgnored();
  for (std::int32_t sheet = 0; sheet < Session.GetSheetCount(); ++sheet) {
    // Indexed directly by status, so statSigDiff has to remain the highest value GetStat can
    // return.
    std::array<std::int64_t, statSigDiff + 1> counts{};
    for (std::int32_t row = 0; row < map.GetCount(sheet); ++row) ++counts[map.GetStat(sheet, row, insig)];
    // The previous line already ended in a newline, so this one makes the empty line between
    // sheets.
    if (sheet > 0) lines += "\n";
    if (map.GetHasSheets()) lines += "[" + map.GetSheetNames(sheet) + "]\n";
    for (std::size_t stat = 0; stat < counts.size(); ++stat) {
      if (counts[stat] <= 0) continue;
      const std::string text = texts.SummaryStr(static_cast<TFileStat>(stat), false);
      if (!text.empty()) lines += Format(text, {counts[stat]}) + "\n";
    }
  }
  if (!lines.empty() && lines.back() == '\n') lines.pop_back();
  return lines;
}

void TTableInfoDialog::SetSession(::TSession& ASession)
{
  TListInfoDialog::SetSession(ASession);
  if (auto* session = dynamic_cast<TTableSession*>(&ASession)) Memo->SetText(TableInfoLines(*session));
}

void TableInfoDialogShow(TComponent* AOwner, ::TSession& ASession)
{
  TInfoDialog::ShowModalAsyncEx<TTableInfoDialog>(AOwner, ASession);
}
