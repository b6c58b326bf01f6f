// The report kinds the folder script can write: each kind registers its
// script commands, its report-state class, the file session class its
// trailing file arguments open, and two routines, an initialiser of the
// state's script defaults and a parser of the script's layout and option
// words. The kinds register from their own libraries (a namespace-scope
// TReportScriptRegistration), so the script engine links no compare kind;
// a command whose kind is not in the program is "not available".
#pragma once

#include "DvSessions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TReportState;
struct TVtPersistentClassRec;

// The kind of report argument handed to a report kind's parser.
enum TDirScriptReportArgType : std::uint8_t { ratLayout, ratOption };

// Sets the script defaults of the kind's state.
using TReportScriptInit = void (*)(TReportState& State);
// Takes one lower-cased word; false when the kind does not know it.
// Warning: a text for the script's log (an accepted word that changes
// something else).
using TReportScriptParseArg = bool (*)(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                                       std::string& Warning);

struct TReportScriptKind {
  std::string Kind;                   // "text", "folder": the name in messages
  std::vector<std::string> Commands;  // "text-report"
  const TVtPersistentClassRec* StateClass = nullptr;
  // The variable holding the file session class of trailing file arguments
  // (read when used, not when registered); nullptr for the folder report.
  const TSessionClass* SessionClass = nullptr;
  TReportScriptInit Init = nullptr;
  TReportScriptParseArg ParseArg = nullptr;
};

struct TReportScriptRegistration {
  explicit TReportScriptRegistration(TReportScriptKind Kind);
};

// The kind that registered Command (lower-case); nullptr when none did.
const TReportScriptKind* ReportScriptKindOf(std::string_view Command);
