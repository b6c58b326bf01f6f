#include "DvReportScript.h"

#include <algorithm>
#include <utility>

namespace {

std::vector<TReportScriptKind>& ReportScriptKinds()
{
  static std::vector<TReportScriptKind> kinds;
  return kinds;
}

}  // namespace

TReportScriptRegistration::TReportScriptRegistration(TReportScriptKind Kind)
{
  ReportScriptKinds().push_back(std::move(Kind));
}

const TReportScriptKind* ReportScriptKindOf(std::string_view Command)
{
  for (const TReportScriptKind& kind : ReportScriptKinds())
    if (std::ranges::find(kind.Commands, Command) != kind.Commands.end()) return &kind;
  return nullptr;
}
