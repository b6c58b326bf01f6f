/*
 * Checks menu entries that start external tools on one or two selected files. ToArgv turns a
 * command-line template into an argument vector and ToWorkingDir picks the start folder; DvRunArgv
 * takes both, and JobCreate wraps the same steps in a job driven by a TJobContext. Tests that
 * start a real process use the DV_ARGV_DUMP program and compare the arguments it received, read
 * from argv.out in the folder chosen as working folder. The last test stores a list of entries in
 * a settings tree and reads it back.
 */
#include "DvOpenWith.h"
#include "DvArgvDumpSupport.h"
#include "DvExternalCmdJob.h"
#include "DvWorkspaces.h"

#include "TestEnv.h"
#include "TestFiles.h"
#include "VtFileAPIShell.h"
#include "VtSettingsTree.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using testing::ElementsAre;

namespace {

using TArgv = std::vector<std::string>;

struct TArgvCase {
  const char* Name;
  std::string CmdLine;
  std::string PathDelim;
  TArgv Expected;
};

}  // namespace

// File1 /a/sub/x.txt, File2 /b/y.txt, lines 3 and 7, base folder /a.
TEST(OpenWith, TemplatesExpandIntoArguments)
{
  // Both values contain a blank on purpose: the environment row expects "my tool" and "-x y" as
  // one argument each, so variables must be expanded after the template has been split into words.
  const TScopedEnv tool("DV_OPENWITH_TOOL", "my tool");
  const TScopedEnv option("DV_OPENWITH_OPT", "-x y");
  const TArgvCase cases[] = {
      {"two %f", "tool %f %f", "", {"tool", "/a/sub/x.txt", "/b/y.txt"}},
      {"%f2 alone", "tool %f2", "", {"tool", "/b/y.txt"}},
      {"no placeholder", "tool -r", "", {"tool", "-r", "/a/sub/x.txt"}},
      {"%%", "tool 100%% %f", "", {"tool", "100%", "/a/sub/x.txt"}},
      {"%z", "tool %z%f", "", {"tool", "z/a/sub/x.txt"}},
      {"trailing %", "tool %f 50%", "", {"tool", "/a/sub/x.txt", "50%"}},
      {"two %l", "tool +%l %f +%l %f", "", {"tool", "+3", "/a/sub/x.txt", "+7", "/b/y.txt"}},
      {"%l2", "tool %l2 %l %f", "", {"tool", "7", "7", "/a/sub/x.txt"}},
      {"no digit after %f takes File2", "tool %p %f %n", "", {"tool", "/a/sub/", "/a/sub/x.txt", "y.txt"}},
      {"side digits", "tool %n2 %b1 %x2", "", {"tool", "y.txt", "x", ".txt"}},
      {"relative to the base", "tool %P %F %F", "", {"tool", "sub/", "sub/x.txt", "../b/y.txt"}},
      {"backslash", "tool %p %P %n %b %x %f %F", "\\",
       {"tool", "\\a\\sub\\", "sub\\", "x.txt", "x", ".txt", "\\a\\sub\\x.txt", "..\\b\\y.txt"}},
      {"backslash, appended file", "tool", "\\", {"tool", "\\a\\sub\\x.txt"}},
      {"quoted placeholder", R"("/opt/my tools/diff" "--left=%f" "%f2")", "",
       {"/opt/my tools/diff", "--left=/a/sub/x.txt", "/b/y.txt"}},
      {"empty quoted word", R"(tool "" %f)", "", {"tool", "", "/a/sub/x.txt"}},
      {"blanks before the program", " \ttool %f", "", {"tool", "/a/sub/x.txt"}},
      {"single quotes are text", "tool 'a %n' %f", "", {"tool", "'a", "x.txt'", "/a/sub/x.txt"}},
      {"environment", "$DV_OPENWITH_TOOL %DV_OPENWITH_OPT% %f", "", {"my tool", "-x y", "/a/sub/x.txt"}},
      {"undefined %NAME%", "tool %DV_OPENWITH_NONE% %f", "", {"tool", "DV_OPENWITH_NONE%", "/a/sub/x.txt"}},
  };
  for (const TArgvCase& c : cases) {
    TOpenWithItem item;
    item.SetCmdLine(c.CmdLine);
    // An empty delimiter leaves the slashes as they are. A backslash replaces them in inserted
    // paths, so /a/sub/x.txt becomes \a\sub\x.txt.
    item.SetPathDelim(c.PathDelim);
    EXPECT_EQ(item.ToArgv("/a/sub/x.txt", "/b/y.txt", 3, 7, "/a"), c.Expected) << c.Name;
  }
}

// The template decides how many files fit. Naming a second file, by a second %f or %F or by a
// digit 2, makes the entry accept exactly two; "t %f" takes one, or several when MultiInstance is
// set. An empty selection is refused, and so is a file mixed with a folder.
TEST(OpenWith, SelectionNeedsTheRightCountAndKind)
{
  struct TCase {
    const char* CmdLine;
    bool MultiInstance, HandleFolders;
    int Files, Folders;
    bool Expected;
  };
  const TCase cases[] = {
      {"t %f", false, false, 2, 0, false},    // one-sided, one instance
      {"t %f %f", false, false, 2, 0, true},  // two-sided
      {"t %F %f", false, false, 2, 0, true},
      {"t %n2", false, false, 2, 0, true},
      {"t %%f2 %f", false, false, 2, 0, false},  // "%%" is no placeholder
      {"t %f %f", false, false, 3, 0, false},
      {"t %f", true, false, 3, 0, true},
      {"t %f", false, false, 0, 1, false},  // folders not handled
      {"t %f", false, true, 0, 1, true},
      {"t %f %f", false, false, 1, 1, false},
      {"t %f", false, false, 0, 0, false},
  };
  for (const TCase& c : cases) {
    TOpenWithItem item;
    item.SetCmdLine(c.CmdLine);
    item.SetMultiInstance(c.MultiInstance);
    item.SetHandleFolders(c.HandleFolders);
    EXPECT_EQ(item.SupportsSelection(c.Files, c.Folders), c.Expected)
        << c.CmdLine << " " << c.Files << "+" << c.Folders << (c.MultiInstance ? " multi" : "");
  }
  // One file would fit "t %f", so the refusal can only come from HandleFiles being off.
  TOpenWithItem filesOff;
  filesOff.SetCmdLine("t %f");
  filesOff.SetHandleFiles(false);
  filesOff.SetHandleFolders(true);
  EXPECT_FALSE(filesOff.SupportsSelection(1, 0));
}

TEST(OpenWith, WorkingFolderChoices)
{
  TOpenWithItem item;
  const std::string current = VtGetCurrentDir();
  EXPECT_EQ(item.ToWorkingDir("/a/b/x.txt", "/base"), current);
  item.SetWorkingDir("<base folder>");
  EXPECT_EQ(item.ToWorkingDir("/a/b/x.txt", "/base"), "/base");
  // With no base folder to insert, the choice falls back to the current folder instead of giving
  // an empty path.
  EXPECT_EQ(item.ToWorkingDir("/a/b/x.txt", ""), current);
  item.SetWorkingDir("<parent folder>");
  EXPECT_EQ(item.ToWorkingDir("/a/b/x.txt", "/base"), "/a/b");
  item.SetWorkingDir("/tmp");
  EXPECT_EQ(item.ToWorkingDir("/a/b/x.txt", "/base"), "/tmp");
}

// Names full of shell syntax reach the tool byte for byte: no shell runs.
TEST(OpenWith, ArgumentsReachTheToolUnchanged)
{
  TTestFolder folder;
  const std::string file1 = folder.File("a \"q\" $HOME `id`;x\nz.txt");
  const std::string file2 = folder.File("b'$(id)|&.txt");
  TOpenWithItem item;
  // The program path is quoted so that blanks in it do not split it. %n1 sits inside a quoted word
  // and must stay one argument despite the quotes and line break it inserts; %b2 drops only
  // ".txt"; the lone $ names no variable and stays.
  item.SetCmdLine(std::string("\"") + DV_ARGV_DUMP + "\" %f \"--name=%n1\" %b2 $");
  item.SetWorkingDir("<parent folder>");
  const TArgv argv = item.ToArgv(file1, file2, 1, 1, folder.Path());
  // The dump is read right after this call without polling, so the tool must have finished when it
  // returns.
  EXPECT_EQ(DvRunArgv(argv, item.ToWorkingDir(file1, folder.Path()), true), 0);

  EXPECT_THAT(DvReadArgvDump(folder.File("argv.out")), ElementsAre(file1, "--name=a \"q\" $HOME `id`;x\nz.txt", "b'$(id)|&", "$"));
}

TEST(OpenWith, RunningReportsWhatCannotStart)
{
  TTestFolder folder;
  EXPECT_THAT([&] { DvRunArgv({folder.File("missing-tool")}, {}, true); }, testing::Throws<EOSError>());
  EXPECT_THAT([&] { DvRunArgv({DV_ARGV_DUMP}, folder.File("no-such-folder"), true); }, testing::Throws<EOSError>());
  EXPECT_THAT([] { DvRunArgv({}, {}, true); }, testing::Throws<EArgumentException>());
}

TEST(OpenWith, JobRunsTheEntry)
{
  TOpenWithItem item;
  item.SetDescription("Dump");
  item.SetCmdLine(std::string("\"") + DV_ARGV_DUMP + "\" %F %n2 --line=%l2");
  item.SetWorkingDir("<base folder>");
  // Either switch makes the job wait, since a refresh when done needs to know when the tool ends.
  // Only the first row starts the tool and lets go.
  struct {
    bool WaitFor;
    bool RefreshWhenDone;
  } const cases[] = {{false, false}, {true, false}, {false, true}};
  for (const auto& c : cases) {
    // A new folder for each round keeps the argv.out of an earlier round from satisfying the
    // check.
    TTestFolder folder;
    VtCreateDir(folder.File("sub"));
    item.SetWaitFor(c.WaitFor);
    item.SetRefreshWhenDone(c.RefreshWhenDone);
    TJobContext context(nullptr);
    TExternalCmdJob* job = item.JobCreate(&context, folder.File("sub/a $(id).txt"), folder.File("b.txt"), folder.Path(), 4, 9);
    const bool waits = c.WaitFor || c.RefreshWhenDone;
    EXPECT_EQ(job->CmdOptions().Contains(ecWaitFor), waits);
    EXPECT_EQ(job->ErrorStringPrefix(), "Open With \"Dump\" failed:");
    EXPECT_EQ(job->WorkingDir, folder.Path());
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    EXPECT_EQ(job->Status(), jsSuccess);
    const TArgv expected{"sub/a $(id).txt", "b.txt", "--line=9"};
    if (waits) {
      EXPECT_EQ(DvReadArgvDump(folder.File("argv.out")), expected);
    } else {
      // The job ended when the tool started; the tool finishes on its own.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      // The dump may still be missing or half written, so it is read again until it matches. After
      // ten seconds the loop gives up and the check below shows the difference.
      while (DvReadArgvDump(folder.File("argv.out")) != expected && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(DvReadArgvDump(folder.File("argv.out")), expected);
    }
  }

  // A failure reads under the entry's caption.
  TTestFolder folder;
  // This folder is never created, so the job fails before the tool can run. WaitFor still returns
  // true: the failure shows only in the job's status and error string.
  item.SetWorkingDir(folder.File("gone"));
  TJobContext context(nullptr);
  TExternalCmdJob* job = item.JobCreate(&context, folder.File("a"), folder.File("b"), folder.Path(), 1, 1);
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_THAT(job->GetErrorString(),
              testing::StartsWith("Open With \"Dump\" failed: The working folder \"" + folder.File("gone") + "\""));
}

TEST(OpenWith, EntriesRoundTripThroughTheStoredForm)
{
  TOpenWithList list;
  TOpenWithItem* item = list.GetItems(list.Add(&TOpenWithItem::ClassRec));
  item->SetCmdLine("meld %f %f");
  item->SetShortCut(0x4041);
  item->SetHandleFiles(false);
  item->SetWorkingDir("<base folder>");
  // The second entry keeps its defaults, to show that they survive storing next to an entry that
  // changed them.
  list.Add(&TOpenWithItem::ClassRec);
  TVtSettingsTree tree("Root");
  list.SaveEx(tree.AddElement("OpenWiths"), false);
  // Entries are stored under their index, "_0" for the first, with one child element for each
  // value.
  EXPECT_EQ(tree.ElementOf("OpenWiths")->ElementOf("_0")->ElementOf("CmdLine")->AttrStr("Value"), "meld %f %f");
  TOpenWithList back;
  back.LoadEx(tree.ElementOf("OpenWiths"));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItems(0)->CmdLine(), "meld %f %f");
  EXPECT_EQ(back.GetItems(0)->ShortCut(), 0x4041);
  EXPECT_FALSE(back.GetItems(0)->HandleFiles());
  EXPECT_TRUE(back.GetItems(1)->HandleFiles());
  EXPECT_TRUE(back.Equals(list));
}
