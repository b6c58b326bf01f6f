// A text report of a whole comparison against GNU diff. Generated files of
// 1,000,000 lines (fixed seed), 1% of the lines changed, deleted or with a
// new line before them. Both sides are whole processes: ours is a process of
// this program that runs a Text Compare session without a view (load,
// tokenize, the quick aligner as in text_compare_bench, classification) and
// saves its unified patch report with 6 context lines to a file, diff runs
// "diff -U6 left right > out". Each result is checked outside the timing:
// patch applied to the left file with it gives the right file, and its hunks
// (all but the two header lines, which name the files and their times) are
// diff's byte for byte. A second case saves the side-by-side HTML report of
// the same pair (with the same diff as its peer, so its time is printed
// beside diff's); its table, from the first "<table" to the page's end, must
// have the CRC-32 recorded below, so a faster renderer writes the same page.
// Ours prints the time of the comparison and of the report to the standard
// error.
#include "BenchSupport.h"

#include "DvColors.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvReport.h"
#include "TextReport.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtComponent.h"
#include "VtCRC.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::int32_t ReportBenchLines = 1000000;
// The CRC-32 of the side-by-side page's table (214,020,647 bytes), as the
// renderer wrote it before it was made faster.
constexpr std::uint32_t ReportBenchTableCrc = 0xA394A91C;

void ReportBenchWrite(const std::string& Folder)
{
  std::mt19937 random(2028), edits(101);
  std::string left, right;
  for (std::int32_t i = 0; i < ReportBenchLines; ++i) {
    const std::string line = GeneratedCodeLine(random);
    left += line;
    if (edits() % 100 != 0) {
      right += line;
      continue;
    }
    switch (edits() % 3) {
      case 0: right += "changed " + line; break;
      case 1: break;
      default: right += GeneratedCodeLine(random) + line; break;
    }
  }
  WriteWholeFile(Folder + "/left.txt", left);
  WriteWholeFile(Folder + "/right.txt", right);
}

double ReportBenchSeconds(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Compares the pair and saves the report of Layout to Out.
std::string ReportBenchOurs(const std::string& Left, const std::string& Right, const std::string& Out,
                            std::int32_t Layout, TOutputFormat Format)
{
  const auto start = std::chrono::steady_clock::now();
  std::filesystem::remove(Out);
  // The report reads the colours of the syntax elements: an empty settings folder.
  const std::string settings = std::filesystem::path(Out).parent_path().string() + "/settings-" + std::to_string(::getpid());
  std::filesystem::create_directories(settings);
  DvSetSettingsDir(settings);
  ColorsManager = std::make_unique<TColorsManager>();
  ColorsManager->LoadGlobal();
  TTextCompareSession session;
  TLineAlignDef def = session.GetRules().AlignDef();
  def.AlignKind = alignQuick;
  session.GetRules().SetAlignDef(def);
  session.SetSpecs(fsLeft, Left);
  session.SetSpecs(fsRight, Right);
  TJobContext context(nullptr);
  std::string error;
  if (!session.Generate(&context, genCompareFull, error)) throw std::runtime_error("the comparison failed: " + error);
  context.Run();
  if (!context.WaitFor()) throw std::runtime_error("the comparison's jobs failed");
  const double compared = ReportBenchSeconds(start);

  TComponent owner(nullptr);
  TDvReport report(&owner, TTextReportState::ClassRec);
  report.Init(&session);
  auto& state = static_cast<TTextReportState&>(report.State());
  state.SetOutputFormat(Format);
  state.SetLayout(Layout);
  state.SetPatchKind(patchUnified);
  state.SetContextLines(6);
  TJobContext reportContext(nullptr);
  TReportJob* job = report.SaveToFileJobCreate(&reportContext, Out);
  reportContext.Run();
  reportContext.WaitFor();
  if (job->Status() != jsSuccess) throw std::runtime_error("the report failed: " + job->ErrorMessage());
  std::filesystem::remove_all(settings);
  std::fprintf(stderr, "compare %.3f s, report %.3f s\n", compared, ReportBenchSeconds(start) - compared);
  return "saved";
}

std::string ReportBenchHex(std::uint32_t Value)
{
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(Value));
  return text;
}

// The CRC-32 of Text from its third line on: a unified patch's hunks.
std::string ReportBenchHunksCrc(const std::string& Text)
{
  std::size_t start = Text.find('\n');
  if (start != std::string::npos) start = Text.find('\n', start + 1);
  start = start == std::string::npos ? Text.size() : start + 1;
  return ReportBenchHex(CRC32Bit(std::string_view(Text).substr(start)));
}

// "applies, hunks CRC" when patch applied to the left file with Patch gives
// the right file.
std::string ReportBenchApplies(const std::string& Left, const std::string& Right, const std::string& Patch)
{
  const std::string patched = Patch + ".patched";
  std::filesystem::remove(patched);
  const int status = RunPeer({"patch", "-s", "-u", "-o", patched, Left, Patch});
  std::string result = "applies";
  if (status != 0)
    result = "patch failed with status " + std::to_string(status);
  else if (ReadWholeFile(patched) != ReadWholeFile(Right))
    result = "the patched file differs from the right file";
  std::filesystem::remove(patched);
  return result == "applies" ? result + ", hunks " + ReportBenchHunksCrc(ReadWholeFile(Patch)) : result;
}

std::vector<TBenchCase> ReportBenchCases(const std::string& Folder)
{
  const std::string left = Folder + "/left.txt", right = Folder + "/right.txt";
  const std::string ours = Folder + "/ours.patch", peer = Folder + "/peer.patch", html = Folder + "/ours.html";
  const std::vector<std::string> diff = {"sh", "-c", "diff -U6 \"$0\" \"$1\" > \"$2\"; test $? -le 1", left, right,
                                         peer};
  TBenchCase unified;
  unified.Name = "unified-patch";
  unified.Ours.Run = [=](TBenchTimer&) { return ReportBenchOurs(left, right, ours, layoutPatch, ofPlainText); };
  unified.Ours.Result = [=](const std::string&) { return ReportBenchApplies(left, right, ours); };
  unified.Peer.Command = diff;
  unified.Peer.Result = [=](const std::string&) { return ReportBenchApplies(left, right, peer); };

  TBenchCase sideBySide;
  sideBySide.Name = "side-by-side-html";
  sideBySide.Ours.Run = [=](TBenchTimer&) { return ReportBenchOurs(left, right, html, layoutSideBySide, ofHTML); };
  sideBySide.Ours.Result = [=](const std::string&) {
    const std::string page = ReadWholeFile(html);
    if (page.find("</html>") == std::string::npos) return std::string("no whole page");
    const std::size_t table = std::min(page.find("<table"), page.size());
    const std::uint32_t crc = CRC32Bit(std::string_view(page).substr(table));
    if (crc != ReportBenchTableCrc)
      return "a page whose table differs from the recorded one (CRC-32 " + ReportBenchHex(crc) + ")";
    return std::string("a page");
  };
  sideBySide.Peer.Command = diff;
  sideBySide.Peer.Result = [](const std::string&) { return "a page"; };
  return {unified, sideBySide};
}

}  // namespace

int main(int argc, char** argv)
{
  // --prepare=FOLDER writes the input files only (to look at a run).
  if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
    const std::string folder = std::string(argv[1]).substr(10);
    std::filesystem::create_directories(folder);
    ReportBenchWrite(folder);
    return 0;
  }
  return BenchMain(argc, argv, ReportBenchWrite, ReportBenchCases);
}
