// The hex report command of the script engine with the hex kind linked: a
// script's hex-report writes the report the report engine writes for the
// same comparison and options.
#include "DirScript.h"

#include "DirScriptTestSupport.h"
#include "DvColors.h"
#include "DvJobs.h"
#include "DvReport.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "HexReport.h"
#include "HexSession.h"
#include "OpTestSupport.h"
#include "TestFiles.h"
#include "VtComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

class DirScriptHexReports : public TDirScriptTest {
protected:
  DirScriptHexReports()
  {
    ColorsManager = std::make_unique<TColorsManager>();
    Sessions = std::make_unique<TSessionManager>();
    Sessions->LoadGlobal();
    DvSetSessionManager(Sessions.get());
    std::string left(300, '\0'), right;
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<char>(0x20 + i % 90);
    right = left.substr(0, 100) + "inserted" + left.substr(100);
    right[200] = '!';
    MakeFile("a/x.bin", left);
    MakeFile("b/x.bin", right);
  }
  ~DirScriptHexReports() override
  {
    Engine.reset();
    DvSetSessionManager(nullptr);
    ColorsManager.reset();
  }
  static std::string WithoutTime(const std::string& Report)
  {
    return std::regex_replace(Report, std::regex("Produced: [^\n]*\n"), "");
  }

  std::unique_ptr<TSessionManager> Sessions;
};

TEST_F(DirScriptHexReports, AScriptWritesTheReportTheEngineWrites)
{
  for (const auto& [word, layout] : {std::pair{"interleaved", THexLayout::layoutInterleaved},
                                     std::pair{"side-by-side", THexLayout::layoutSideBySide},
                                     std::pair{"summary", THexLayout::layoutSummary}}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(Run(std::string("hex-report layout:") + word + " " + Out("script.txt") + " " + Q("a/x.bin") + " " +
                  Q("b/x.bin") + "\n"),
              0)
        << LogText();

    std::unique_ptr<TSession> created = HexCompareSessionClass->CreateSession();
    std::unique_ptr<THexSession> session(static_cast<THexSession*>(created.release()));
    session->SetSpecs(fsLeft, Folder.File("a/x.bin"));
    session->SetSpecs(fsRight, Folder.File("b/x.bin"));
    session->ProcessChanges();
    if (TJobContext* context = session->ChangesContext()) context->WaitFor();
    ASSERT_EQ(session->JobStatus(), jcsSuccess);
    TComponent owner(nullptr);
    auto report = std::make_unique<TDvReport>(&owner, THexReportState::ClassRec);
    report->Init(session.get());
    auto& state = static_cast<THexReportState&>(report->State());
    state.SetDisplayFilter({showNoMod, showLeftMod, showRightMod, showDiffMod});
    state.SetBools(TReportState::ipIncludeNums, false);
    state.SetOutputFormat(ofPlainText);
    state.SetHexLayout(layout);
    TJobContext context(nullptr);
    TReportJob* job = report->SaveToFileJobCreate(&context, Folder.File("api.txt"));
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    ASSERT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    const std::string script = WithoutTime(ReadTestFile(Folder.File("script.txt")));
    EXPECT_EQ(script, WithoutTime(ReadTestFile(Folder.File("api.txt"))));
    EXPECT_NE(script.find(layout == THexLayout::layoutSummary ? "same byte(s)" : "inse"), std::string::npos)
        << script;
  }
}
