// The script commands that prepare the engine's session: load, criteria,
// filter(s), select, expand, collapse and compare.
#include "DirScript.h"

#include "VtStringLists.h"

void TDirScriptEngine::CmdLoad(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }

void TDirScriptEngine::CmdCriteria(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }

void TDirScriptEngine::CmdFilter(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }

void TDirScriptEngine::CmdSelect(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }

void TDirScriptEngine::CmdExpand(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }

void TDirScriptEngine::CmdCollapse(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }

void TDirScriptEngine::CmdCompare(const TVtStringList& /*Args*/) { throw EScriptError("not built"); }
