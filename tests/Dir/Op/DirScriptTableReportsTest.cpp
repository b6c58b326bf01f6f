// The table report commands of the script engine with the table kind linked:
// a script's table-report (and data-report, and file-report choosing the
// kind) of two CSV files writes the report the report engine writes for the
// same comparison and options; an unknown word is the script's error. The
// kind is reached through its registered classes only.
#include "DirScript.h"

#include "DirScriptTestSupport.h"
#include "DvColors.h"
#include "DvFileFormatManager.h"
#include "DvFileReport.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvReport.h"
#include "DvReportStates.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "OpTestSupport.h"
#include "TestFiles.h"
#include "VtComponent.h"
#include "VtFileAPI.h"
#include "VtMainThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

using testing::HasSubstr;

class DirScriptTableReports : public TDirScriptTest {
protected:
  DirScriptTableReports()
  {
    ColorsManager = std::make_unique<TColorsManager>();
    // The program's formats: a CSV file is a table.
    auto formats = std::make_unique<TFileFormatManager>();
    formats->LoadGlobal();
    SetFileFormatManager(std::move(formats));
    Sessions = std::make_unique<TSessionManager>();
    Sessions->LoadGlobal();
    DvSetSessionManager(Sessions.get());
    MakeFile("a/x.csv", "id,name,qty\n1,pen,10\n2,ink,5\n3,cap,1\n");
    MakeFile("b/x.csv", "id,name,qty\n1,pen,10\n2,ink,7\n4,nib,2\n");
  }
  ~DirScriptTableReports() override
  {
    Engine.reset();
    DvSetSessionManager(nullptr);
    SetFileFormatManager(nullptr);
    ColorsManager.reset();
  }
  static std::string WithoutTime(const std::string& Report)
  {
    return std::regex_replace(Report, std::regex("Produced: [^\n]*\n"), "");
  }
  std::string Files() const { return " " + Q("a/x.csv") + " " + Q("b/x.csv") + "\n"; }

  // The report the engine writes for the pair with Layout and IncludeNums.
  std::string EngineReport(std::int32_t Layout, bool Nums)
  {
    EXPECT_NE(TableCompareSessionClass, nullptr);
    if (!TableCompareSessionClass) return {};
    std::unique_ptr<TSession> created = TableCompareSessionClass->CreateSession();
    std::unique_ptr<TFileSession> session(static_cast<TFileSession*>(created.release()));
    TComponent owner(nullptr);
    session->SetViewOwner(&owner);
    session->New(nullptr);
    session->SetSpecs(fsLeft, Folder.File("a/x.csv"));
    session->SetSpecs(fsRight, Folder.File("b/x.csv"));
    session->ProcessChanges();
    while (session->JobStatus() == jcsRunning || session->ChangesContext()) VtProcessMainThreadCalls(10);
    EXPECT_EQ(session->JobStatus(), jcsSuccess);
    const TSessionReportStateClassRec* stateClass = GetSessionReportStateClass(TableCompareSessionClass);
    EXPECT_NE(stateClass, nullptr);
    if (!stateClass) return {};
    auto report = std::make_unique<TDvReport>(&owner, *stateClass);
    report->Init(session.get());
    auto& state = dynamic_cast<TFileReportState&>(report->State());
    state.SetDisplayFilter(FileCompareFavShowConditions[favCompareAll]);
    state.SetBools(TReportState::ipIncludeNums, Nums);
    state.SetBools(TReportState::ipInsigIgnored, false);
    state.SetOutputFormat(ofPlainText);
    state.SetStyleKind(skEmbeddedMono);
    state.SetWrapMode(wrapNone);
    state.SetLayout(Layout);
    {
      TJobContext context(nullptr);
      TReportJob* job = report->SaveToFileJobCreate(&context, Folder.File("api.txt"));
      context.Run();
      EXPECT_TRUE(context.WaitFor());
      EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    }
    report.reset();
    session->CancelAndWaitFor();
    return WithoutTime(ReadTestFile(Folder.File("api.txt")));
  }

  std::unique_ptr<TSessionManager> Sessions;
};

TEST_F(DirScriptTableReports, AScriptWritesTheReportTheEngineWrites)
{
  struct TCase {
    std::string Command;
    std::int32_t Layout;
    bool Nums;
    const char* Shows;
  } cases[] = {
      {"table-report layout:side-by-side", 0, false, "<>"},
      {"table-report layout:side-by-side options:line-numbers", 0, true, "<>"},
      {"data-report layout:interleaved", 2, false, "nib"},
      {"table-report layout:summary", 1, false, "2 important difference row(s)"},
      {"file-report layout:side-by-side", 0, false, "nib"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    ASSERT_EQ(Run(c.Command + " " + Out("script.txt") + Files()), 0) << LogText();
    const std::string script = WithoutTime(ReadTestFile(Folder.File("script.txt")));
    EXPECT_EQ(script, EngineReport(c.Layout, c.Nums));
    EXPECT_THAT(script, HasSubstr("Table Compare"));
    EXPECT_THAT(script, HasSubstr(c.Shows));
  }
}

TEST_F(DirScriptTableReports, AnUnknownWordIsAnError)
{
  const std::pair<std::string, std::string> cases[] = {
      {"table-report layout:patch", "layout:patch"},
      {"table-report layout:summary options:display-context", "display-context"},
      {"data-report layout:summary options:strikeout-left-diffs", "strikeout-left-diffs"},
  };
  for (const auto& [command, word] : cases) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command + " " + Out("bad.txt") + Files()), 106);
    EXPECT_THAT(LogText(), HasSubstr("Unexpected argument(s) \"" + word + "\""));
    EXPECT_FALSE(VtFileExists(Folder.File("bad.txt")));
  }
}
