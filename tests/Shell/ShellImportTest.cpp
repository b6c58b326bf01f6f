// A settings package on the command line of the headless program: with
// -silent it is imported into the settings folder (same names replaced, the
// rest kept, what runs a program left out and named on stderr); without it
// the program needs the wizard's window and refuses.
#include "ShellProgramTestSupport.h"
#include "VtFileAPI.h"
#include "VtZipArchive.h"

#include <gmock/gmock.h>

#include <string>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Body goes in unescaped and as it stands, so callers pass finished XML whose last line ends in a
// newline; the closing root tag follows directly.
std::string SettingsText(const std::string& Root, const std::string& Body)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + Root + " Version=\"2\" MinVersion=\"2\">\n" + Body + "</" +
         Root + ">\n";
}

}  // namespace

class ShellImportTest : public ShellProgramTest {
protected:
  // The package: sessions "Top" and "New", formats "Plain" and the
  // program-running "Tooled" with its helper, two Open With items.
  std::string Package()
  {
    const std::string folder = Root + "/pkg";
    // The merge test plants its own "Top" but no "New", so one session tests replacing and the
    // other adding.
    WriteAt(folder + "/VUDuzezuzo.xml",
            SettingsText("VUDuzezuzo", "\t<TTextCompareSession Value=\"New\"/>\n"
                                       "\t<TTextCompareSession Value=\"Top\"><Summary Value=\"imported\"/></TTextCompareSession>\n"));
    // "Tooled" runs the helper packed further down through its ConvertLoadApp command; "Plain"
    // holds just a mask, so it can be imported.
    WriteAt(folder + "/DVFileFormats.xml",
            SettingsText("DVFileFormats", "\t<TTextFormat Value=\"Plain\"><Mask Value=\"*.imported\"/></TTextFormat>\n"
                                          "\t<TTextFormat Value=\"Tooled\"><Mask Value=\"*.tl\"/>"
                                          "<ConvertKind Value=\"convertApp\"/>"
                                          "<ConvertLoadApp Value=\"Helpers/tool.sh %1\"/></TTextFormat>\n"));
    WriteAt(folder + "/DVPreferences.xml",
            SettingsText("DVPreferences", "\t<TDvPrefs><OpenWiths>"
                                          "<_0><CmdLine Value=\"editor %f\"/><Description Value=\"Edit\"/></_0>"
                                          "<_1><CmdLine Value=\"mailer %f\"/><Description Value=\"Mail\"/></_1>"
                                          "</OpenWiths></TDvPrefs>\n"));
    WriteAt(folder + "/Helpers/tool.sh", "#!/bin/sh\necho imported\n");
    const std::string package = Root + "/settings.dvpkg";
    // Packs the folder as it is now, so every WriteAt for the package has to come before this
    // call.
    VtZipSave(folder, package);
    return package;
  }
  static void WriteAt(const std::string& Path, const std::string& Text)
  {
    // An ofstream creates a file but not its folders, and Helpers or the settings folder may not
    // exist yet.
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before the program or VtZipSave reads the file.
    std::ofstream(Path, std::ios::binary) << Text;
  }
};

TEST_F(ShellImportTest, SilentImportMergesAndLeavesProgramsOut)
{
  const std::string package = Package();
  // "Mine" is missing from the package and must survive. "Top" is empty here, so "imported" in the
  // merged file can come only from the package's session.
  WriteAt(SettingsDir() + "/VUDuzezuzo.xml",
          SettingsText("VUDuzezuzo", "\t<TTextCompareSession Value=\"Mine\"/>\n\t<TTextCompareSession Value=\"Top\"/>\n"));
  WriteAt(SettingsDir() + "/DVFileFormats.xml",
          SettingsText("DVFileFormats", "\t<TTextFormat Value=\"Plain\"><Mask Value=\"*.own\"/></TTextFormat>\n"));
  const TShellRun run = RunProgram({package, "-silent"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const std::string sessions = ReadFile(SettingsDir() + "/VUDuzezuzo.xml");
  for (const char* name : {"\"Mine\"", "\"New\"", "\"Top\"", "imported"}) EXPECT_THAT(sessions, HasSubstr(name));
  const std::string formats = ReadFile(SettingsDir() + "/DVFileFormats.xml");
  EXPECT_THAT(formats, HasSubstr("*.imported"));
  EXPECT_THAT(formats, Not(HasSubstr("Tooled")));
  EXPECT_FALSE(Exists(SettingsDir() + "/Helpers/tool.sh"));
  EXPECT_THAT(ReadFile(SettingsDir() + "/DVPreferences.xml"), Not(HasSubstr("editor")));
  // Both the description and the command of an item must be reported. The match is case-sensitive,
  // so "editor %f" alone does not satisfy "Edit".
  for (const char* named : {"Tooled", "Helpers/tool.sh", "Edit", "editor %f", "Mail", "mailer %f"})
    EXPECT_THAT(run.Err, HasSubstr(named));
}

TEST_F(ShellImportTest, AnUnreadablePackageFailsSilentlyWithItsReason)
{
  const std::string package = WriteFile("broken.dvpkg", "no archive");
  const TShellRun run = RunProgram({package, "-silent"});
  EXPECT_EQ(run.ExitCode, 100);
  EXPECT_THAT(run.Err, HasSubstr("Import file has an unsupported format."));
  // This test plants no sessions file, so finding one would mean the failed import had still
  // written settings.
  EXPECT_FALSE(Exists(SettingsDir() + "/VUDuzezuzo.xml"));
}
