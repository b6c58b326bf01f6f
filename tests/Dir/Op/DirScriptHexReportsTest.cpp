// The hex report command of the script engine with the hex kind linked: a
// script's hex-report writes the report the report engine writes for the
// same comparison and options. The kind is reached through its registered
// classes only.
#include "DirScript.h"

#include "DirScriptTestSupport.h"
#include "DvColors.h"
#include "DvJobs.h"
#include "DvReport.h"
#include "DvSessionManager.h"
#include "DvFileReport.h"
#include "DvFileSession.h"
#include "DvReportStates.h"
#include "DvSessions.h"
#include "OpTestSupport.h"
#include "TestFiles.h"
#include "VtComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

// Writes one comparison twice, by the script's command and by direct calls on the report classes,
// so that the two texts can be compared.
class DirScriptHexReports : public TDirScriptTest {
protected:
  DirScriptHexReports()
  {
    ColorsManager = std::make_unique<TColorsManager>();
    Sessions = std::make_unique<TSessionManager>();
    Sessions->LoadGlobal();
    DvSetSessionManager(Sessions.get());
    // The left bytes run from 0x20 to 0x79, so all are printable. The right file gets eight more
    // bytes at offset 100, which shifts the rest: right[200] is left[192], a comma (192 % 90 =
    // 12), and becomes '!'. The pair thus has one insertion and one changed byte.
    std::string left(300, '\0'), right;
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<char>(0x20 + i % 90);
    right = left.substr(0, 100) + "inserted" + left.substr(100);
    right[200] = '!';
    MakeFile("a/x.bin", left);
    MakeFile("b/x.bin", right);
  }
  ~DirScriptHexReports() override
  {
    // The engine goes first, while the session manager is still registered. Sessions itself is
    // destroyed only after this body, when the global pointer is already cleared.
    Engine.reset();
    DvSetSessionManager(nullptr);
    ColorsManager.reset();
  }
  static std::string WithoutTime(const std::string& Report)
  {
    // The two reports are written at different moments, so their time lines may differ.
    return std::regex_replace(Report, std::regex("Produced: [^\n]*\n"), "");
  }

  std::unique_ptr<TSessionManager> Sessions;
};

TEST_F(DirScriptHexReports, AScriptWritesTheReportTheEngineWrites)
{
  // The hex layouts in their stored order.
  for (const auto& [word, layout] : {std::pair{"interleaved", 2}, std::pair{"side-by-side", 0}, std::pair{"summary", 1}}) {
    SCOPED_TRACE(word);
    ASSERT_EQ(Run(std::string("hex-report layout:") + word + " " + Out("script.txt") + " " + Q("a/x.bin") + " " +
                  Q("b/x.bin") + "\n"),
              0)
        << LogText();

    ASSERT_NE(HexCompareSessionClass, nullptr);
    std::unique_ptr<TSession> created = HexCompareSessionClass->CreateSession();
    std::unique_ptr<TFileSession> session(static_cast<TFileSession*>(created.release()));
    session->SetSpecs(fsLeft, Folder.File("a/x.bin"));
    session->SetSpecs(fsRight, Folder.File("b/x.bin"));
    session->ProcessChanges();
    // The comparison may run as a job; its status is read only once that has ended.
    if (TJobContext* context = session->ChangesContext()) context->WaitFor();
    ASSERT_EQ(session->JobStatus(), jcsSuccess);
    TComponent owner(nullptr);
    const TSessionReportStateClassRec* stateClass = GetSessionReportStateClass(HexCompareSessionClass);
    ASSERT_NE(stateClass, nullptr);
    auto report = std::make_unique<TDvReport>(&owner, *stateClass);
    report->Init(session.get());
    // A state of another class makes this reference cast throw, which fails the test.
    auto& state = dynamic_cast<TFileReportState&>(report->State());
    state.SetDisplayFilter({showNoMod, showLeftMod, showRightMod, showDiffMod});
    state.SetBools(TReportState::ipIncludeNums, false);
    state.SetOutputFormat(ofPlainText);
    state.SetLayout(layout);
    TJobContext context(nullptr);
    // The job's status is read below, so the context is declared here to stay alive until then.
    TReportJob* job = report->SaveToFileJobCreate(&context, Folder.File("api.txt"));
    context.Run();
    ASSERT_TRUE(context.WaitFor());
    ASSERT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
    const std::string script = WithoutTime(ReadTestFile(Folder.File("script.txt")));
    EXPECT_EQ(script, WithoutTime(ReadTestFile(Folder.File("api.txt"))));
    // Equal texts could both be empty, so this also looks for content: a byte count in the
    // summary, the start of the inserted text in the other layouts.
    EXPECT_NE(script.find(layout == 1 ? "same byte(s)" : "inse"), std::string::npos)
        << script;
  }
}
