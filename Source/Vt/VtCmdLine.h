// The process's command line as one text, and the splitting of such a text
// into arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program path and every argument, each in double quotes, separated by
// single blanks. A double quote inside an argument is written twice, which
// keeps the argument boundaries intact for VtGetCmdLineArgs (the splitter has
// no escape for a quote, so the quote itself is lost there).
std::string VtGetCmdLine();

// Clears List and adds the arguments of CmdLine after the program path. The
// path ends at the first blank or tab outside double quotes; the rest is split
// by VtSplitQuotedAndWhitespaceDelimited: blanks and tabs separate arguments
// outside double quotes, and every double quote toggles quoting and is dropped
// (a backslash escapes nothing).
void VtGetCmdLineArgs(std::string_view CmdLine, std::vector<std::string>& List);
