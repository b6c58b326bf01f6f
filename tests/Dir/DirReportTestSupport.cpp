/*
 * Builds two folder trees on disk, compares them and turns the comparison into report text that
 * stays equal from run to run. Tests first lay out the trees with File, Dir and Stamp, then call
 * Load, and only then ask for reports, because NewReport takes its session from Driver, which is
 * null until Load has run. Output chains NewReport and Save, while Items reads the meta data of a
 * report that Save has filled.
 */
#include "DirReportTestSupport.h"

#include "DirSession.h"
#include "DirState.h"
#include "DvMetaReport.h"
#include "VtStrProcs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace {
constexpr std::time_t DirReportBaseTime = 1700000000;
}  // namespace

void TDirReportTest::File(const std::string& Rel, const std::string& Content, int Offset)
{
  const std::string path = Folder.File(Rel);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteTestFile(path, Content);
  // Stamping comes last, since writing the content sets the modification time to now.
  Stamp(Rel, Offset);
}

void TDirReportTest::Dir(const std::string& Rel) { std::filesystem::create_directories(Folder.File(Rel)); }

void TDirReportTest::Stamp(const std::string& Rel, int Offset)
{
  const timespec times[2] = {{DirReportBaseTime + Offset, 0}, {DirReportBaseTime + Offset, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Folder.File(Rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void TDirReportTest::Load(const std::function<void(TDirDriver&)>& Setup)
{
  Driver = std::make_unique<TDirDriver>();
  Driver->SetSpecs(Left(), Right());
  DirSetPeerRules(Driver->Rules(), TDirPeerMode::CRC32);
  Driver->Session().SetExpandAllOnLoad(true);
  // Setup runs after the defaults above, so a test can override any of them, and before the run
  // that uses them.
  if (Setup) Setup(*Driver);
  ASSERT_TRUE(Driver->Run(30000)) << "the load did not end";
}

std::unique_ptr<TDvReport> TDirReportTest::NewReport(TDirLayout Layout, TOutputFormat Format)
{
  auto report = std::make_unique<TDvReport>(&Owner, TDirReportState::ClassRec);
  report->Init(&Driver->Session());
  report->State().SetLayout(Layout);
  report->State().SetOutputFormat(Format);
  return report;
}

std::string TDirReportTest::Save(TDvReport& Report, const std::string& Name)
{
  TJobContext* context = NewContext(true);
  TReportJob* job = Report.SaveToFileJobCreate(context, Folder.File(Name));
  context->Run();
  // EXPECT rather than ASSERT, as a function that returns a value cannot use the ASSERT macros.
  EXPECT_TRUE(RunUntil([&] { return context->IsCompleted(); }, 30000));
  EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
  std::string text = ReadTestFile(Folder.File(Name));
  text = VtStringReplace(text, Folder.Path(), "/TEST/", {rfReplaceAll});
  if (Report.Meta() && !Report.Meta()->Produced.empty())
    text = VtStringReplace(text, Report.Meta()->Produced, "TIME", {rfReplaceAll});
  return text;
}

std::string TDirReportTest::Output(TDirLayout Layout, TOutputFormat Format,
                                   const std::function<void(TDirReportState&)>& Setup)
{
  std::unique_ptr<TDvReport> report = NewReport(Layout, Format);
  if (Setup) Setup(static_cast<TDirReportState&>(report->State()));
  return Save(*report);
}

std::vector<const TDirMetaItem*> TDirReportTest::Items(TDvReport& Report)
{
  // The returned pointers belong to FItems, so a second call ends the life of those from the
  // first.
  FItems.clear();
  std::vector<const TDirMetaItem*> items;
  if (!Report.Meta() || Report.Meta()->Count() == 0) return items;
  TMetaReport& meta = Report.Meta()->Items(0);
  meta.StreamAddRef();
  for (int i = 0; i < meta.Count(); ++i) {
    // The item is held only until Release, so its fields are copied first and the test keeps the
    // copy. The stream reference taken before the loop spans all the items.
    const auto& item = meta.AddRefAs<TDirMetaItem>(i);
    auto copy = std::make_unique<TDirMetaItem>();
    copy->ShowCondition = item.ShowCondition;
    copy->ContentImage = item.ContentImage;
    copy->Built = item.Built;
    copy->IsFolder = item.IsFolder;
    copy->IsLeaf = item.IsLeaf;
    copy->Sides = item.Sides;
    copy->Level = item.Level;
    meta.Release(i, false);
    items.push_back(copy.get());
    FItems.push_back(std::move(copy));
  }
  meta.StreamRelease();
  return items;
}

std::string TDirReportTest::Reference(const std::string& Name)
{
  const std::string text = ReadTestFile(std::string(DIR_REPORT_REFERENCES) + "/" + Name);
  EXPECT_FALSE(text.empty()) << "missing reference " << Name;
  return text;
}
