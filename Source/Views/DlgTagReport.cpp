/*
 * Adapts the file report and list info dialogs to tag sessions. The report dialog collapses the
 * layout options and names TTagReportState as its state class. The info dialog lets its base fill
 * the memo, then counts the session's leaf rows by status and appends the result; a session of
 * another type keeps the base's text alone.
 */
#include "DlgTagReport.h"

#include "DvTagReport.h"
#include "DvTagSession.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiPanels.h"
#include "UiEdits.h"
#include "VtFormat.h"

#include <array>
#include <mutex>

TTagReportDialog::TTagReportDialog(TComponent* AOwner) : TFileReportDialog(AOwner)
{
  Design([this] {
    SetName("TagReportDialog");
    // No options per layout and no line numbers: the layout options take no
    // room (the controls stay, hidden, for the base's texts).
    LayoutPanelView->SetAlign(alNone);
    LayoutPanelView->SetHeight(0);
    LayoutPanelView->SetVisible(false);
  });
}

const TVtPersistentClassRec* TTagReportDialog::ReportStateClass() const { return &TTagReportState::ClassRec; }

namespace {
// The file reports' summary texts, without a report kind of its own.
class TTagCountTexts : public TTagReportState {
public:
  std::string ID() const override { return {}; }
};
}  // namespace

std::string TTagInfoDialog::TagCountLines(TTagSession& Session)
{
  TTagMapTree& map = Session.Map();
  // One slot per status, indexed by the enum's value, so statSigDiff must stay the highest status
  // that GetStat2 returns.
  std::array<std::int64_t, statSigDiff + 1> counts{};
  {
    // The lock covers the walk only; the texts are made from the finished counts.
    const std::scoped_lock lock(Session.LockObject());
    for (PVtNode node = map.Next(true, nullptr); node; node = map.Next(true, node))
      if (TVtMapTree::IsLeaf(node)) ++counts[static_cast<std::size_t>(map.GetStat2(node))];
  }
  const TTagCountTexts texts;
  std::string lines;
  for (int stat = statNo; stat <= statSigDiff; ++stat) {
    const std::int64_t count = counts[static_cast<std::size_t>(stat)];
    if (count == 0) continue;
    const std::string format = texts.SummaryStr(static_cast<TFileStat>(stat), false);
    if (!format.empty()) lines += Format(format, {count}) + "\n";
  }
  return lines;
}

void TTagInfoDialog::AddLines(const std::string& Lines)
{
  // Text "A" with Lines "B\nC\n" becomes "A\nB\nC": one separator is added if missing and the last
  // line feed dropped.
  if (Lines.empty()) return;
  std::string text = Memo->Text();
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += Lines;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  Memo->SetText(text);
}

void TTagInfoDialog::SetSession(::TSession& ASession)
{
  TListInfoDialog::SetSession(ASession);
  if (auto* session = dynamic_cast<TTagSession*>(&ASession)) AddLines(TagCountLines(*session));
}
