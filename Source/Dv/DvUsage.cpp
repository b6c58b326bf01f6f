/*
 * Builds the command-line help as one string, appended from top to bottom in the order it is
 * printed. Edition switches the center and output sides and the merge section on in three places,
 * which have to stay in step. The text is plain data: nothing here parses options or returns the
 * listed codes, so a change to either has to be repeated here by hand.
 */
#include "DvUsage.h"

#include "DvVersion.h"

std::string DvUsageStr(std::string_view Version, std::string_view CmdName, bool Edition)
{
  // A std::string copy, because operator+ does not join a std::string_view to a string.
  const std::string cmd(CmdName);
  std::string s;
  s += "Duvessa " + std::string(Version) + "\n";
  s += "\n";
  s += "Syntax:\n";
  // The brackets nest, as a side can be given only after those before it. Without Edition the line
  // ends "[<Left> [<Right>]]", with it "[<Left> [<Right> [<Center> [<Output>]]]]"; the closing
  // "]]" belongs to both forms.
  s += "  " + cmd + " [options] [<Left> [<Right>" + (Edition ? " [<Center> [<Output>]]" : "") + "]]\n";
  s += "  " + cmd + " @<ScriptFile> [options]\n";
  // Descriptions start after 27 characters and continuation lines after 29, so pad a new option to
  // match.
  s += "\n"
       "For more information on the options below check the help.\n"
       "\n"
       "Options:\n"
       "  -nobackups               Disables backup file creation\n"
       "  -ro                      Disables editing on all sides\n"
       "  -ro#                     Disables editing on specified side\n"
       "  -title#=<title>          Shows description instead of filename in path edit\n"
       "  -vcs#=<path>             Uses version control path instead of real filename\n"
       "                             for file format matching, displayed in path\n"
       "                             edits if -title isn't defined\n"
       "\n"
       "File View Options:\n"
       "  -fv[=<type>]             Opens new file view\n"
       "  -qc[=<type>]             Silently compares two files; <type> is rules\n"
       "                             (the default), binary, crc or size\n"
       "  -savetarget=<filename>   Saves to specified filename instead of original file\n"
       "\n"
       "Folder View Options:\n"
       "  -sync                    Opens new Folder Sync view\n"
       "\n";
  if (Edition)
    s += "Merge Options:\n"
         "  -automerge               Automatically merges files without interaction\n"
         "  -favorleft, favorright   Suppresses output coloring for favored side\n"
         "  -force                   Adds conflict markers to output if -automerge fails\n"
         "  -iu                      Turns on \"Ignore Unimportant Differences\"\n"
         "  -mergeoutput=<filename>  Specifies an output file\n"
         "  -reviewconflicts         Opens interactive window if -automerge fails\n"
         "\n";
  s += "Script Options:\n"
       "  -closescript             Closes script window when finished\n"
       "  -silent                  Runs script without showing window\n"
       "\n"
       "A # character in a switch should be replaced by a side number:\n";
  // Explains the # of the options above: -ro1 is the left side, -ro2 the right.
  s += std::string("  1=Left, 2=Right") + (Edition ? ", 3=Center, 4=Output" : "") + "\n";
  s += "\n"
       "Comparison result return values:\n"
       "    0  Success\n"
       "    1  Binary same\n"
       "    2  Rules-based same\n"
       "   11  Binary differences\n"
       "   12  Similar\n"
       "   13  Rules-based differences\n"
       "   14  Conflicts detected\n"
       "  100  Error\n"
       "  101  Conflicts detected, merge output not saved\n"
       "  102+ Error\n";
  return s;
}

std::string DvProgramUsageStr() { return DvUsageStr(DvVersionStr(), "duvessa", true); }
