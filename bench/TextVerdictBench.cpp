// The streaming verdict of a text comparison against `diff -q -w -i`. Two
// generated files of 1,000,000 lines differ only in indentation, inner
// blanks and letter case on 10% of the lines; a third is the second with its
// last line changed. Ours reads both files, tokenizes and compares them line
// by line under the default rules ("Map.ProcessInfoOnly") and prints its
// verdict; diff prints whether the files differ once blanks and case are
// ignored. Both run in fresh processes of this program, in turn, with the
// files in the page cache: ours timed from its start to its verdict (freeing
// the session comes after), diff's from its start to its exit. Ours must call the first pair unimportantly different
// where diff calls it the same, and the second importantly different where
// diff calls it different.
//
// With --classify the program instead times the classification of a
// 1,000,000-row map of the first pair ("Map.ProcessInfo": both modes, every
// row compared) and prints the median of five runs; with --prepare=FOLDER it
// only writes the input files there.
#include "BenchSupport.h"

#include "DvJobs.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

// A text comparison that loads its two sides and does nothing more.
class TVerdictBenchSession : public TVtPersistentOf<TVerdictBenchSession, TTextSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TVerdictBenchSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  void JobsCreate(TJobContext* Context, TJobOptions Options) override
  {
    for (TFileSide side : {fsLeft, fsRight})
      if (TTextContent* con = GetCon(side); con && con->GetHasNeeds()) con->JobCreate(Context, Options);
  }
};

constinit const TSessionClassRec TVerdictBenchSession::ClassRec{
    VtClassRecInit<TVerdictBenchSession>("TVerdictBenchSession"),
    TSessionClassInfo()
        .SetCaption({"textverdictbench.ssession", "Verdict Bench"})
        .SetTitleEn("Verdict Bench")
        .SetNoun(nounText)
        .SetStateClass(&TFileSessionState::ClassRec)
        .SetRulesClass(&TTextRules::ClassRec)
        .SetFormatClass(&TTextFormat::ClassRec)
        .SetContentClass(FileContentClass<TTextContent>())
        .SetFileSides({fsLeft, fsRight})};

namespace {

constexpr std::int32_t VerdictBenchLines = 1000000;

const char* const VerdictBenchWords[] = {"alpha", "Beta", "gamma", "delta", "value", "count", "index", "return",
                                         "x", "y", "=", "+", "(", ")", ";", "42", "0x1F", "name", "list", "item"};

// One line of words with blanks; Vary changes its indentation, one inner
// blank and the case of one word, as an editor or a formatter would.
std::string VerdictBenchLine(std::minstd_rand& Random, bool Vary)
{
  const auto pick = [&](std::uint32_t N) { return static_cast<std::uint32_t>(Random() % N); };
  const std::uint32_t indent = pick(4), words = 3 + pick(8);
  const std::uint32_t blank = pick(words), upper = pick(words), newIndent = (indent + 1 + pick(3)) % 5;
  std::string text(Vary ? newIndent * 2 : indent * 4, ' ');
  for (std::uint32_t w = 0; w < words; ++w) {
    if (w > 0) text += Vary && w == blank ? " \t " : " ";
    std::string word = VerdictBenchWords[pick(20)];
    if (Vary && w == upper)
      for (char& c : word) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    text += word;
  }
  return text;
}

void VerdictBenchWrite(const std::string& Folder)
{
  std::string left, right;
  std::mt19937 random(26), vary(7);
  for (std::int32_t i = 0; i < VerdictBenchLines; ++i) {
    const std::uint32_t seed = static_cast<std::uint32_t>(random());
    std::minstd_rand a(seed), b(seed);
    left += VerdictBenchLine(a, false) + "\n";
    right += VerdictBenchLine(b, vary() % 10 == 0) + "\n";
  }
  std::string changed = right;
  changed.insert(changed.size() - 1, " changed");
  const auto write = [&](const std::string& Name, const std::string& Text) { WriteWholeFile(Folder + "/" + Name, Text); };
  write("left.txt", left);
  write("right.txt", right);
  write("changed.txt", changed);
}

// Loads both sides; answers the session.
std::unique_ptr<TVerdictBenchSession> VerdictBenchLoad(const std::string& Left, const std::string& Right)
{
  auto session = std::make_unique<TVerdictBenchSession>();
  session->SetSpecs(fsLeft, Left);
  session->SetSpecs(fsRight, Right);
  TJobContext context(nullptr);
  std::string error;
  if (!session->Generate(&context, genCompareInfo, error) || !context.WaitFor())
    throw std::runtime_error("loading failed: " + error);
  return session;
}

std::string VerdictBenchStatusText(TFileCompareStatus Status)
{
  switch (Status) {
    case fcsNoMod: return "same";
    case fcsInsigMod: return "unimportant differences";
    case fcsSigMod: return "important differences";
    default: return "unknown";
  }
}

// The session outlives the timed part: freeing a million lines' data is
// not part of reaching the verdict.
std::unique_ptr<TVerdictBenchSession> VerdictBenchKept;

std::string VerdictBenchOurs(const std::string& Left, const std::string& Right)
{
  VerdictBenchKept = VerdictBenchLoad(Left, Right);
  TJobContext context(nullptr);
  VerdictBenchKept->GetMap().ProcessInfoOnlyJobCreate(&context, {});
  context.Run();
  if (!context.WaitFor()) throw std::runtime_error("the verdict job failed");
  return VerdictBenchStatusText(VerdictBenchKept->GetCompareStatus(false)) + " after " +
         std::to_string(VerdictBenchKept->GetMap().InfoOnlyLinesRead()) + " lines";
}

// diff's output and exit status (1: the files differ).
std::string VerdictBenchPeer(const std::string& Left, const std::string& Right)
{
  std::string output;
  const int status = RunPeer({"diff", "-q", "-w", "-i", Left, Right}, &output);
  if (status != 0 && status != 1) throw std::runtime_error("diff failed with status " + std::to_string(status));
  return "status " + std::to_string(status) + (output.empty() ? "" : ": " + output);
}

std::vector<TBenchCase> VerdictBenchCases(const std::string& Folder)
{
  const std::string left = Folder + "/left.txt", right = Folder + "/right.txt", changed = Folder + "/changed.txt";
  const auto agree = [](const char* Want, bool PeerDiffers) {
    return [Want, PeerDiffers](const std::string& Ours, const std::string& Peer) -> std::string {
      if (Ours.rfind(Want, 0) != 0) return "ours answered \"" + Ours + "\"";
      if (Peer.rfind(PeerDiffers ? "status 1" : "status 0", 0) != 0) return "diff answered \"" + Peer + "\"";
      return {};
    };
  };
  const auto make = [](const char* Name, const std::string& Left, const std::string& Right, auto Agree) {
    TBenchCase c;
    c.Name = Name;
    c.Ours.Run = [=](TBenchTimer& Timer) {
      Timer.Start();
      return VerdictBenchOurs(Left, Right);
    };
    c.Peer.Run = [=](TBenchTimer& Timer) {
      Timer.Start();
      return VerdictBenchPeer(Left, Right);
    };
    c.InProcess = true;
    c.Agree = Agree;
    return c;
  };
  return {make("unimportant-only", left, right, agree("unimportant differences", false)),
          make("last-line-changed", left, changed, agree("important differences", true))};
}

// Times "Map.ProcessInfo" over a map of one row per line pair.
int VerdictBenchClassify()
{
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("verdict-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  VerdictBenchWrite(folder.string());
  int status = 0;
  {
    std::unique_ptr<TVerdictBenchSession> session =
        VerdictBenchLoad((folder / "left.txt").string(), (folder / "right.txt").string());
    TTextMap& map = session->GetMap();
    TTextConLineList& left = session->GetCon(fsLeft)->GetList2();
    TTextConLineList& right = session->GetCon(fsRight)->GetList2();
    for (std::int32_t i = 0; left.Exists(i) || right.Exists(i); ++i)
      map.AddRow({left.Exists(i) ? i : -1, right.Exists(i) ? i : -1, -1});
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      map.ProcessInfoRun(nullptr, nullptr);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("classify: %d rows, median %.0f ms (runs:", map.Count(), times[2]);
    for (double t : times) std::printf(" %.0f", t);
    std::printf("), status %s, %d sections\n", VerdictBenchStatusText(session->GetCompareStatus(false)).c_str(),
                map.GetSectionCountOf(false));
    if (session->GetCompareStatus(false) != fcsInsigMod) status = 1;
  }
  std::filesystem::remove_all(folder);
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 2 && std::strcmp(argv[1], "--classify") == 0) return VerdictBenchClassify();
  // --prepare=FOLDER writes the input files only (to look at a run).
  if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
    VerdictBenchWrite(std::string(argv[1]).substr(10));
    return 0;
  }
  return BenchMain(argc, argv, VerdictBenchWrite, VerdictBenchCases);
}
