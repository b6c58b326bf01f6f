// The command-line usage text that -?, -h and -help print.
#pragma once

#include <string>
#include <string_view>

// The usage text: Version (normally DvVersionStr) on its first line, CmdName
// (the program's command name in lower case, "duvessa") in the syntax lines;
// Edition adds the center and output sides and the merge options. Every line
// ends with a line feed.
std::string DvUsageStr(std::string_view Version, std::string_view CmdName, bool Edition);
// DvUsageStr of this program: its version, "duvessa", the edition's.
std::string DvProgramUsageStr();
