#include "DvCmdLineArgs.h"

TDvCmdLineArgs DvCmdLineArgs;
bool DvHasCmdLineArgs = false;

bool GetArgVal(const TDvCmdLineArgs& Args, TDvArgNames Names, std::string& Value)
{
  Value.clear();
  return false;
}

bool GetArg(const TDvCmdLineArgs& Args, TDvArgNames Names)
{
  std::string value;
  return GetArgVal(Args, Names, value);
}

std::uint64_t GetDvcliWnd(const TDvCmdLineArgs& Args) { return 0; }

std::vector<std::string> DvCmdLinePaths(const TDvCmdLineArgs& Args) { return {}; }

bool DvIsForcedSolo(const TDvCmdLineArgs* Args) { return false; }
