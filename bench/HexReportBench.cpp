// Hex reports and the hex display filter, in process:
// - a side-by-side plain-text report of a 64 MiB pair with 1 byte in 100
//   changed (aligned before the clock starts), against xxd -g1 of both
//   files to /dev/null; at most 2x;
// - the display filter of a 4 GiB sparse pair with 10,000 scattered
//   differences, differences only, ticked while the pair aligns: no peer
//   filters rows, so the budgets are absolute (each tick's main-thread time
//   under 10 ms at the 99th percentile, a context change rebuilt under
//   50 ms; a run over budget fails), and the measure is the same alignment
//   without the filter. The tick and rebuild times go to standard error.
// Files are generated from fixed seeds.
#include "BenchSupport.h"
#include "DvColors.h"
#include "DvJobs.h"
#include "DvReport.h"
#include "DvVersion.h"
#include "HexFiltered.h"
#include "HexMap.h"
#include "HexReport.h"
#include "HexSession.h"
#include "VtComponent.h"
#include "VtMainThread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t HexReportBenchSize = std::int64_t{64} << 20;
constexpr std::int64_t HexFilterBenchSize = std::int64_t{4} << 30;

void Prepare(const std::string& Folder)
{
  std::uint32_t seed = 153;
  WriteGeneratedFile(Folder + "/report-a.bin", HexReportBenchSize, [&seed](std::string& Data) {
    for (int i = 0; i < 1 << 20; i += 4) {
      seed = seed * 1664525u + 1013904223u;
      Data.append(reinterpret_cast<const char*>(&seed), 4);
    }
  });
  std::string changed = ReadWholeFile(Folder + "/report-a.bin");
  for (std::size_t i = 50; i < changed.size(); i += 100) changed[i] = static_cast<char>(changed[i] ^ 0x5A);
  WriteWholeFile(Folder + "/report-b.bin", changed);
  // Two sparse files of zeros; the right one has a byte set at 10,000 places.
  std::mt19937_64 random(10000);
  std::uniform_int_distribution<std::int64_t> where(0, HexFilterBenchSize - 1);
  for (const char* name : {"/sparse-a.bin", "/sparse-b.bin"}) {
    const int fd = ::open((Folder + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, HexFilterBenchSize) != 0) throw std::runtime_error("cannot write a sparse file");
    if (std::string(name) == "/sparse-b.bin")
      for (int k = 0; k < 10000; ++k) {
        const char byte = 1;
        if (::pwrite(fd, &byte, 1, where(random)) != 1) throw std::runtime_error("cannot write a sparse file");
      }
    ::close(fd);
  }
}

std::unique_ptr<THexSession> HexBenchSession(const std::string& A, const std::string& B)
{
  std::unique_ptr<TSession> session = HexCompareSessionClass->CreateSession();
  std::unique_ptr<THexSession> hex(static_cast<THexSession*>(session.release()));
  hex->SetSpecs(fsLeft, A);
  hex->SetSpecs(fsRight, B);
  return hex;
}

void HexBenchFinish(THexSession& Session)
{
  if (TJobContext* context = Session.ChangesContext()) context->WaitFor();
  if (Session.JobStatus() != jcsSuccess) throw std::runtime_error("the comparison failed: " + Session.ChangesMessage());
}

std::string HexBenchReport(const std::string& Folder, TBenchTimer& Timer)
{
  const std::string settings = Folder + "/settings";
  std::filesystem::create_directories(settings);
  DvSetSettingsDir(settings);
  ColorsManager = std::make_unique<TColorsManager>();
  ColorsManager->LoadGlobal();
  auto session = HexBenchSession(Folder + "/report-a.bin", Folder + "/report-b.bin");
  session->GetState().SetGroupCount(2);
  session->ProcessChanges();
  HexBenchFinish(*session);
  TComponent owner(nullptr);
  auto report = std::make_unique<TDvReport>(&owner, THexReportState::ClassRec);
  report->Init(session.get());
  auto& state = static_cast<THexReportState&>(report->State());
  state.SetOutputFormat(ofPlainText);
  state.SetHexLayout(THexLayout::layoutSideBySide);
  const std::string target = Folder + "/report.txt";
  Timer.Start();
  TJobContext context(nullptr);
  TReportJob* job = report->SaveToFileJobCreate(&context, target);
  context.Run();
  context.WaitFor();
  if (job->Status() != jsSuccess) throw std::runtime_error("the report failed: " + job->ErrorMessage());
  const auto size = std::filesystem::file_size(target);
  std::filesystem::remove(target);
  report.reset();
  session.reset();
  ColorsManager.reset();
  // A report row per 16 bytes: about a line per 16 bytes.
  return size > static_cast<std::uintmax_t>(HexReportBenchSize / 16) * 100 ? "written" : "short";
}

double HexBenchMs(std::chrono::steady_clock::duration D) { return std::chrono::duration<double, std::milli>(D).count(); }

std::string HexBenchFilter(const std::string& Folder, TBenchTimer& Timer, bool Ticks)
{
  auto session = HexBenchSession(Folder + "/sparse-a.bin", Folder + "/sparse-b.bin");
  session->GetState().SetDisplayFilter({showLeftMod, showRightMod, showDiffMod});
  Timer.Start();
  session->ProcessChanges();
  std::vector<double> ticks;
  if (Ticks)
    while (!session->GetMap().Aligned()) {
      VtProcessMainThreadCalls(5);
      const auto start = std::chrono::steady_clock::now();
      session->GetFiltered().TimerTimer();
      ticks.push_back(HexBenchMs(std::chrono::steady_clock::now() - start));
    }
  HexBenchFinish(*session);
  if (!Ticks) return "aligned";
  std::sort(ticks.begin(), ticks.end());
  const double p99 = ticks.empty() ? 0 : ticks[std::min(ticks.size() - 1, ticks.size() * 99 / 100)];
  const auto start = std::chrono::steady_clock::now();
  session->GetState().SetContextCount(40);
  session->GetFiltered().TimerTimer();
  const double rebuild = HexBenchMs(std::chrono::steady_clock::now() - start);
  std::fprintf(stderr, "filter: %zu ticks, 99th percentile %.3f ms, largest %.3f ms; context rebuild %.3f ms, %lld rows\n",
               ticks.size(), p99, ticks.empty() ? 0 : ticks.back(), rebuild,
               static_cast<long long>(session->GetFiltered().Count()));
  if (p99 >= 10 || rebuild >= 50) throw std::runtime_error("over budget");
  return "aligned";
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  cases.push_back({"sidebyside-64m-1in100/xxd-g1",
                   {.Run = [Folder](TBenchTimer& Timer) { return HexBenchReport(Folder, Timer); }},
                   {.Run = [Folder](TBenchTimer& Timer) {
                      Timer.Start();
                      const int status = RunPeer({"sh", "-c", "xxd -g1 \"$0\" >/dev/null && xxd -g1 \"$1\" >/dev/null",
                                                  Folder + "/report-a.bin", Folder + "/report-b.bin"});
                      return std::string(status == 0 ? "written" : "failed");
                    }},
                   true});
  cases.push_back({"filter-4g-sparse-10000/ours-aligning-alone",
                   {.Run = [Folder](TBenchTimer& Timer) { return HexBenchFilter(Folder, Timer, true); }},
                   {.Run = [Folder](TBenchTimer& Timer) { return HexBenchFilter(Folder, Timer, false); }},
                   true});
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
