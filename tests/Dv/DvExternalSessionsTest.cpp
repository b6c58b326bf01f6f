// External-tool formats and sessions on real files in temporary folders.
#include "DvExternalSessions.h"
#include "DvArgvDumpSupport.h"
#include "DvDirSessionTestSupport.h"
#include "DvFormatTestSupport.h"
#include "DvJobsTestSupport.h"
#include "DvSessionManager.h"

#include "TestFiles.h"
#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using testing::ElementsAre;
using testing::HasSubstr;

// External formats saved to and read from a store in the test's settings folder.
class ExternalFormatTest : public TFormatStoreFixture {};

TEST_F(ExternalFormatTest, IsTheRegisteredExternalFormatClass)
{
  EXPECT_EQ(ExternalFormatClass(), &TExternalFormat::ClassRec);
  EXPECT_EQ(GetFileFormatClasses().FindClass("TExternalFormat"), &TExternalFormat::ClassRec);
  TExternalFormat format;
  EXPECT_EQ(format.ClassTitle(), "External Format");
  EXPECT_EQ(format.ImageIndex(), 210);
}

TEST_F(ExternalFormatTest, TemplatesAreItsStringsTwoToFive)
{
  TExternalFormat format;
  format.SetQuickCompareCmdLine("cmp -s %1 %2");
  format.SetQuickMergeCmdLine("merge-status %1 %2 %3");
  format.SetViewCmdLine("viewer %1 %2");
  format.SetViewMergeCmdLine("merger %1 %2 %3 %4");
  EXPECT_EQ(format.CmdLine(TExternalFormat::ipQuickCompareCmdLine), "cmp -s %1 %2");
  EXPECT_EQ(format.CmdLine(3), "merge-status %1 %2 %3");
  EXPECT_EQ(format.CmdLine(4), "viewer %1 %2");
  EXPECT_EQ(format.CmdLine(5), "merger %1 %2 %3 %4");
  for (std::int32_t outside : {-1, 0, 1, 6}) {
    format.SetCmdLine(outside, "x");
    EXPECT_EQ(format.CmdLine(outside), "") << outside;
  }
}

TEST_F(ExternalFormatTest, TemplatesSurviveTheStore)
{
  TExternalFormat saved;
  saved.Open("");
  saved.SetMask("*.cad");
  saved.SetQuickCompareCmdLine("Helpers/cadcmp \"%1\" %2");
  saved.SetViewMergeCmdLine("sh -c 'merge \"$1\" \"$2\"' sh %1 %4");
  saved.Save("CAD Drawings");

  TExternalFormat read;
  read.Open("CAD Drawings");
  EXPECT_EQ(read.Mask(), "*.cad");
  EXPECT_EQ(read.QuickCompareCmdLine(), "Helpers/cadcmp \"%1\" %2");
  EXPECT_EQ(read.QuickMergeCmdLine(), "");
  EXPECT_EQ(read.ViewCmdLine(), "");
  EXPECT_EQ(read.ViewMergeCmdLine(), "sh -c 'merge \"$1\" \"$2\"' sh %1 %4");

  // The helpers a settings export must carry along.
  TStringList helpers;
  read.GetHelpers(helpers);
  ASSERT_EQ(helpers.Count(), 1);
  EXPECT_EQ(helpers.Strings(0), "Helpers/cadcmp");
}

// ---------------------------------------------------------------------------
// Sessions

// External sessions over real files, with the user's external formats in the
// test's store: "CAD" for "*.cad" files and "Other CAD" for "*.dwg".
class ExternalSessionTest : public TFormatStoreFixture {
protected:
  // Saves the external format Name for Mask with the four templates.
  void SaveFormat(const std::string& Name, const std::string& Mask, const std::string& QuickCompare,
                  const std::string& QuickMerge = {}, const std::string& View = {},
                  const std::string& ViewMerge = {})
  {
    TExternalFormat format;
    format.Open("");
    format.SetMask(Mask);
    format.SetQuickCompareCmdLine(QuickCompare);
    format.SetQuickMergeCmdLine(QuickMerge);
    format.SetViewCmdLine(View);
    format.SetViewMergeCmdLine(ViewMerge);
    format.Save(Name);
  }

  // Gives Session the specs and opens each side's format by name ("" leaves
  // the class default).
  static void SetSides(TExternalSession& Session, const TFileStringArray& Specs,
                       const TFileStringArray& Formats = {})
  {
    for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
      if (!Session.Supports(side)) continue;
      Session.SetSpecs(side, Specs[side]);
      if (!Formats[side].empty()) Session.FormatOpen(side, false, Formats[side]);
    }
  }

  // A file of the test's files folder with Data.
  std::string DataFile(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Files.File(Name), Data);
    return Files.File(Name);
  }

  TTestFolder Files;
};

TEST_F(ExternalSessionTest, ClassesAreRegistered)
{
  EXPECT_EQ(ExternalCompareSessionClass, &TExternalCompareSession::ClassRec);
  EXPECT_EQ(ExternalMergeSessionClass, &TExternalMergeSession::ClassRec);
  int index = -1;
  ASSERT_TRUE(GetSessionClasses().Find("TExternalCompareSession", index));
  ASSERT_TRUE(GetSessionClasses().Find("TExternalMergeSession", index));
  TExternalCompareSession compare;
  TExternalMergeSession merge;
  EXPECT_EQ(compare.ClassCaption(), "External Compare");
  EXPECT_EQ(compare.ImageIndex(), 236);
  EXPECT_EQ(compare.Verb(), verbCompare);
  EXPECT_EQ(merge.Verb(), verbMerge);
  EXPECT_EQ(merge.ClassCaption(), "");
  for (TFileSession* session : {static_cast<TFileSession*>(&compare), static_cast<TFileSession*>(&merge)}) {
    EXPECT_EQ(session->FormatClass(), &TExternalFormat::ClassRec);
    EXPECT_NE(dynamic_cast<TExternalFormat*>(session->GetFormats(fsLeft)), nullptr);
  }
}

// A user's external format makes its files open in the external kinds.
TEST_F(ExternalSessionTest, FilesOfAnExternalFormatChooseTheExternalKinds)
{
  SaveFormat("CAD", "*.cad", "cmp -s %1 %2");
  struct {
    TFileStringArray Specs;
    bool Merge, NoExternal;
    bool External;
    TSessionClass Expected;  // when External
  } const cases[] = {
      {{"/a.cad", "/b.cad", "", ""}, false, false, true, &TExternalCompareSession::ClassRec},
      {{"/a.txt", "/b.cad", "", ""}, false, false, true, &TExternalCompareSession::ClassRec},
      {{"/a.cad", "/b.cad", "/c.cad", "/o.cad"}, true, false, true, &TExternalMergeSession::ClassRec},
      {{"/a.cad", "/b.cad", "", ""}, false, true, false, nullptr},
      {{"/a.txt", "/b.txt", "", ""}, false, false, false, nullptr},
  };
  for (const auto& c : cases) {
    const TSessionClass chosen = FilesToSessionClass(c.Specs, c.Merge, c.NoExternal, nullptr);
    if (c.External) {
      EXPECT_EQ(chosen, c.Expected) << c.Specs[fsLeft] << " " << c.Specs[fsRight];
    } else {
      EXPECT_NE(chosen, &TExternalCompareSession::ClassRec) << c.Specs[fsLeft];
      EXPECT_NE(chosen, &TExternalMergeSession::ClassRec) << c.Specs[fsLeft];
    }
  }
}

TEST_F(ExternalSessionTest, ToCmdLineExpandsTheFirstSideWithATemplate)
{
  SaveFormat("CAD", "*.cad", "tool %1 %2 %3 %4 50%", "merge %1 %2 %3 %4 %5");
  SaveFormat("Other CAD", "*.dwg", "other \"%1\" --right=%2");
  SaveFormat("None", "*.none", "");
  struct {
    const char* Name;
    bool Merge;
    TFileStringArray Specs;
    TFileStringArray Formats;
    std::int32_t Index;
    std::vector<std::string> Expected;
  } const cases[] = {
      {"two-way keeps %3 and %4", false, {"/l a.cad", "/r.cad", "", ""}, {"CAD", "CAD", "", ""},
       TExternalFormat::ipQuickCompareCmdLine, {"tool", "/l a.cad", "/r.cad", "%3", "%4", "50%"}},
      {"merge has four sides", true, {"/l.cad", "/r.cad", "/c.cad", "/o.cad"}, {"CAD", "CAD", "CAD", "CAD"},
       TExternalFormat::ipQuickMergeCmdLine, {"merge", "/l.cad", "/r.cad", "/c.cad", "/o.cad", "%5"}},
      {"left before right", false, {"/l.dwg", "/r.cad", "", ""}, {"Other CAD", "CAD", "", ""},
       TExternalFormat::ipQuickCompareCmdLine, {"other", "/l.dwg", "--right=/r.cad"}},
      {"right when the left has none", false, {"/l.none", "/r.dwg", "", ""}, {"None", "Other CAD", "", ""},
       TExternalFormat::ipQuickCompareCmdLine, {"other", "/l.none", "--right=/r.dwg"}},
      {"no side has one", false, {"/l.none", "/r.none", "", ""}, {"None", "None", "", ""},
       TExternalFormat::ipQuickCompareCmdLine, {}},
      {"an empty view template", false, {"/l.cad", "/r.cad", "", ""}, {"CAD", "CAD", "", ""},
       TExternalFormat::ipViewCmdLine, {}},
      {"password dropped", false, {"ftp://joe:secret@host/l.cad", "/r.cad", "", ""}, {"CAD", "CAD", "", ""},
       TExternalFormat::ipQuickCompareCmdLine, {"tool", "ftp://joe@host/l.cad", "/r.cad", "%3", "%4", "50%"}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<TExternalSession> session;
    if (c.Merge) session = std::make_unique<TExternalMergeSession>();
    else session = std::make_unique<TExternalCompareSession>();
    SetSides(*session, c.Specs, c.Formats);
    EXPECT_EQ(session->ToCmdLine(c.Index), c.Expected) << c.Name;
  }
}

// A folder comparison asks only for the status: the quick compare program's
// exit code gives it.
TEST_F(ExternalSessionTest, QuickCompareStatusFromTheExitCode)
{
  SaveFormat("CAD", "*.cad", "cmp -s %1 %2");
  const std::string a = DataFile("a.cad", "same"), b = DataFile("b.cad", "same"), c = DataFile("c.cad", "other");
  struct {
    const char* Name;
    std::string Right;
    TFileCompareStatus Expected;
  } const cases[] = {{"exit 0", b, fcsNoMod}, {"exit 1", c, fcsSigMod}, {"exit 2 (missing file)", Files.File("no.cad"), fcsSigMod}};
  for (const auto& t : cases) {
    TExternalCompareSession session;
    SetSides(session, DirTestPair(a, t.Right), {"CAD", "CAD", "", ""});
    TJobContext context(nullptr);
    std::string error;
    EXPECT_TRUE(session.Generate(&context, genCompareInfo, error)) << t.Name << ": " << error;
    EXPECT_EQ(session.GetCompareStatus2(), t.Expected) << t.Name;
    EXPECT_EQ(session.ExitCode(), FileExitCode(t.Expected)) << t.Name;
  }
}

// A folder comparison asks from one of its job threads.
TEST_F(ExternalSessionTest, QuickCompareFromAJobThread)
{
  SaveFormat("CAD", "*.cad", "cmp -s %1 %2");
  TExternalCompareSession session;
  SetSides(session, DirTestPair(DataFile("a.cad", "1"), DataFile("b.cad", "2")), {"CAD", "CAD", "", ""});
  TJobContext context(nullptr);
  std::string error;
  bool generated = false;
  context.MakeJob<TTestJob>([&](TTestJob& Job) { generated = session.Generate(Job.Context(), genCompareInfo, error); });
  context.Run();
  ASSERT_TRUE(context.WaitFor());
  EXPECT_TRUE(generated) << error;
  EXPECT_EQ(session.GetCompareStatus2(), fcsSigMod);
}

TEST_F(ExternalSessionTest, QuickMergeStatusFromItsOwnTemplate)
{
  SaveFormat("CAD", "*.cad", "false", "sh -c 'cmp -s \"$1\" \"$3\" && cmp -s \"$2\" \"$3\"' sh %1 %2 %3");
  const std::string a = DataFile("a.cad", "x"), b = DataFile("b.cad", "x"), c = DataFile("c.cad", "x"),
                    d = DataFile("d.cad", "y");
  for (const auto& [center, expected] : {std::pair{c, fcsNoMod}, std::pair{d, fcsSigMod}}) {
    TExternalMergeSession session;
    SetSides(session, {a, b, center, Files.File("out.cad")}, {"CAD", "CAD", "CAD", "CAD"});
    TJobContext context(nullptr);
    std::string error;
    EXPECT_TRUE(session.Generate(&context, genCompareInfo, error)) << error;
    EXPECT_EQ(session.GetCompareStatus2(), expected);
  }
}

TEST_F(ExternalSessionTest, ProgramsThatCannotRunFailTheComparison)
{
  WriteTestFile(File("killed.sh"), "#!/bin/sh\nkill -TERM $$\n");
  ASSERT_EQ(chmod(File("killed.sh").c_str(), 0700), 0);
  struct {
    const char* Name;
    std::string CmdLine;
    std::string Error;  // part of the error text
  } const cases[] = {
      {"missing program", Files.File("missing-tool") + " %1 %2", "could not be started"},
      {"not found by a shell", "sh -c 'no-such-tool-here \"$1\"' sh %1", "exit code 127"},
      {"ended by a signal", File("killed.sh") + " %1 %2", "signal"},
  };
  const std::string a = DataFile("a.cad", "x"), b = DataFile("b.cad", "x");
  for (const auto& c : cases) {
    SaveFormat("CAD", "*.cad", c.CmdLine);
    TExternalCompareSession session;
    SetSides(session, DirTestPair(a, b), {"CAD", "CAD", "", ""});
    TJobContext context(nullptr);
    std::string error;
    EXPECT_FALSE(session.Generate(&context, genCompareInfo, error)) << c.Name;
    EXPECT_THAT(error, HasSubstr(c.Error)) << c.Name;
    EXPECT_EQ(session.GetCompareStatus2(), fcsUnknownMod) << c.Name;
  }
}

TEST_F(ExternalSessionTest, NothingRunsWithoutATemplateOrForAFullComparison)
{
  SaveFormat("CAD", "*.cad", "cmp -s %1 %2");
  SaveFormat("None", "*.none", "");
  const std::string a = DataFile("a.cad", "x"), b = DataFile("b.cad", "x");
  struct {
    const char* Name;
    std::string Format;
    TFileGenerateLevel Level;
  } const cases[] = {{"empty template", "None", genCompareInfo}, {"full comparison", "CAD", genCompareFull}};
  for (const auto& c : cases) {
    TExternalCompareSession session;
    SetSides(session, DirTestPair(a, b), {c.Format, c.Format, "", ""});
    TJobContext context(nullptr);
    std::string error;
    EXPECT_TRUE(session.Generate(&context, c.Level, error)) << c.Name << ": " << error;
    EXPECT_EQ(context.JobCount(), 0) << c.Name;
    EXPECT_EQ(session.GetCompareStatus2(), fcsUnknownMod) << c.Name;
  }
}

// Names full of shell syntax reach the program byte for byte (it runs in the
// settings folder, where the dump tool writes).
TEST_F(ExternalSessionTest, SpecsReachTheProgramUnchanged)
{
  SaveFormat("CAD", "*.cad", std::string("\"") + DV_ARGV_DUMP + "\" %1 \"--right=%2\"");
  const std::string a = DataFile("a \"q\" $(id) `id`;x\nz  y.cad", "x");
  const std::string b = DataFile("b'$HOME|&.cad", "y");
  TExternalCompareSession session;
  SetSides(session, DirTestPair(a, b), {"CAD", "CAD", "", ""});
  TJobContext context(nullptr);
  std::string error;
  ASSERT_TRUE(session.Generate(&context, genCompareInfo, error)) << error;
  EXPECT_THAT(DvReadArgvDump(File("argv.out")), ElementsAre(a, "--right=" + b));
  EXPECT_EQ(session.GetCompareStatus2(), fcsNoMod);
}


// Showing a pair makes a session from the class defaults of the session store.
class ExternalViewTest : public ExternalSessionTest {
protected:
  ExternalViewTest()
  {
    Sessions.LoadGlobal();
    DvSetSessionManager(&Sessions);
  }
  ~ExternalViewTest() override { DvSetSessionManager(nullptr); }

  TSessionManager Sessions;
};

TEST_F(ExternalViewTest, ViewDataHandsThePairToTheViewer)
{
  // The formats come from the specs' extensions.
  SaveFormat("CAD", "*.cad", "", "", std::string("\"") + DV_ARGV_DUMP + "\" --view %1 %2 %3",
             std::string("\"") + DV_ARGV_DUMP + "\" --merge %1 %2 %3 %4");
  SaveFormat("Other", "*.dwg", "", "", "false");
  TDirTestEntries entries;
  const std::string a = DataFile("a b.cad", "x"), b = DataFile("b.cad", "y"), c = DataFile("c.cad", "z");
  const std::string out = Files.File("o.cad");
  struct {
    const char* Name;
    TSessionClass Class;
    TFileInEntryArray Entries;
    TFileStringArray Specs;
    std::vector<std::string> Expected;
  } const cases[] = {
      {"compare", &TExternalCompareSession::ClassRec, {}, {a, b, "", ""}, {"--view", a, b, "%3"}},
      {"merge", &TExternalMergeSession::ClassRec, {}, {a, b, c, out}, {"--merge", a, b, c, out}},
      {"entries before specs", &TExternalCompareSession::ClassRec,
       {entries.Entry("/x/l.cad"), entries.Entry("/x/r.cad"), {}}, {"/ignored.dwg", "/ignored.dwg", "", ""},
       {"--view", "/x/l.cad", "/x/r.cad", "%3"}},
  };
  for (const auto& t : cases) {
    unlink(File("argv.out").c_str());
    TFileSessionData data;
    data.SessionClass = t.Class;
    data.Entries = t.Entries;
    data.Specs = t.Specs;
    ExternalViewData(data, nullptr);
    // The viewer is not waited for.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (DvReadArgvDump(File("argv.out")) != t.Expected && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(DvReadArgvDump(File("argv.out")), t.Expected) << t.Name;
  }
}

TEST_F(ExternalViewTest, ViewDataRefusesWhatCannotRun)
{
  SaveFormat("CAD", "*.cad", "", "", Files.File("missing-viewer") + " %1 %2");
  SaveFormat("None", "*.none", "");
  TFileSessionData data;
  data.Specs = DirTestPair(DataFile("a.cad", "x"), DataFile("b.cad", "y"));
  data.SessionClass = &TExternalCompareSession::ClassRec;
  EXPECT_THAT([&] { ExternalViewData(data, nullptr); },
              testing::ThrowsMessage<EVtException>(HasSubstr("could not be started")));
  data.SessionClass = nullptr;
  EXPECT_THAT([&] { ExternalViewData(data, nullptr); }, testing::Throws<EVtException>());
  data.SessionClass = &TDirTestFileSession::ClassRec;
  EXPECT_THAT([&] { ExternalViewData(data, nullptr); },
              testing::ThrowsMessage<EVtException>(HasSubstr("TDirTestFileSession")));
  // An empty template runs nothing.
  data.SessionClass = &TExternalCompareSession::ClassRec;
  data.Specs = DirTestPair(Files.File("a.none"), Files.File("b.none"));
  ExternalViewData(data, nullptr);
}
