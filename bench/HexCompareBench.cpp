// Hex comparison sessions from the page cache, session to verdict, in
// process:
// - two identical 1 GiB files against cmp a b; our anonymous memory
//   (RssAnon) must stay under 64 MiB, the sides being mapped;
// - 256 MiB pairs with 1 byte in 1,000 changed, aligned by position
//   (alignNone), against cmp -l a b | wc -l (GNU cmp writing to /dev/null
//   itself stops at the first difference); our modSigDiff rows are its count;
// - 256 MiB pairs with 1,000 insertions and deletions of 1 to 100 bytes,
//   aligned completely: no peer aligns bytes, so the measure is our own
//   identical 256 MiB pair (alignComplete); ours must find every insertion
//   and deletion (the one-sided rows add up to the bytes inserted and
//   deleted).
// Files are generated from fixed seeds.
#include "BenchSupport.h"
#include "DvJobs.h"
#include "HexMap.h"
#include "HexSession.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t HexBenchLarge = std::int64_t{1} << 30;
constexpr std::int64_t HexBenchMedium = std::int64_t{256} << 20;

void HexBenchWriteRandom(const std::string& FileName, std::int64_t Size)
{
  std::uint32_t seed = 152;
  WriteGeneratedFile(FileName, Size, [&seed](std::string& Data) {
    for (int i = 0; i < 1 << 20; i += 4) {
      seed = seed * 1664525u + 1013904223u;
      Data.append(reinterpret_cast<const char*>(&seed), 4);
    }
  });
}

// The byte counts the indel pair inserts and deletes.
struct THexBenchIndels {
  std::int64_t Inserted = 0, Deleted = 0;
};

THexBenchIndels HexBenchWriteIndels(const std::string& Base, const std::string& Target, bool Write)
{
  std::mt19937 random(1000);
  std::vector<std::int64_t> at(1000);
  std::uniform_int_distribution<std::int64_t> where(0, HexBenchMedium - 200);
  for (std::int64_t& a : at) a = where(random);
  std::sort(at.begin(), at.end());
  std::uniform_int_distribution<int> length(1, 100), byte(0, 255);
  THexBenchIndels counts;
  std::string out;
  const std::string data = Write ? ReadWholeFile(Base) : std::string();
  std::int64_t pos = 0;
  for (std::size_t k = 0; k < at.size(); ++k) {
    const int n = length(random);
    const std::int64_t a = std::max(at[k], pos);
    if (Write) out.append(data, static_cast<std::size_t>(pos), static_cast<std::size_t>(a - pos));
    pos = a;
    if (k % 2 == 0) {
      for (int i = 0; i < n; ++i) {
        const char c = static_cast<char>(byte(random));
        if (Write) out.push_back(c);
      }
      counts.Inserted += n;
    } else {
      pos += n;
      counts.Deleted += n;
    }
  }
  if (Write) {
    out.append(data, static_cast<std::size_t>(pos), std::string::npos);
    WriteWholeFile(Target, out);
  }
  return counts;
}

void Prepare(const std::string& Folder)
{
  HexBenchWriteRandom(Folder + "/large-a.bin", HexBenchLarge);
  HexBenchWriteRandom(Folder + "/large-b.bin", HexBenchLarge);
  HexBenchWriteRandom(Folder + "/medium-a.bin", HexBenchMedium);
  HexBenchWriteRandom(Folder + "/medium-b.bin", HexBenchMedium);
  std::string changed = ReadWholeFile(Folder + "/medium-a.bin");
  for (std::size_t i = 500; i < changed.size(); i += 1000) changed[i] = static_cast<char>(changed[i] ^ 0x5A);
  WriteWholeFile(Folder + "/medium-changed.bin", changed);
  HexBenchWriteIndels(Folder + "/medium-a.bin", Folder + "/medium-indels.bin", true);
}

// Anonymous resident memory of this process in KiB.
std::int64_t HexBenchRssAnonKiB()
{
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::stoll(line.substr(8));
  return -1;
}

// A session of A and B run to its verdict.
std::unique_ptr<THexSession> HexBenchRun(const std::string& A, const std::string& B, THexAlignKind Kind)
{
  std::unique_ptr<TSession> session = HexCompareSessionClass->CreateSession();
  std::unique_ptr<THexSession> hex(static_cast<THexSession*>(session.release()));
  hex->GetRules().SetAlignKind(Kind);
  hex->SetSpecs(fsLeft, A);
  hex->SetSpecs(fsRight, B);
  hex->ProcessChanges();
  if (TJobContext* context = hex->ChangesContext()) context->WaitFor();
  if (hex->JobStatus() != jcsSuccess) throw std::runtime_error("the comparison failed: " + hex->ChangesMessage());
  return hex;
}

// The rows of each kind.
std::array<std::int64_t, 4> HexBenchRowCounts(const THexMap& Map)
{
  std::array<std::int64_t, 4> counts{};
  for (std::int64_t r = 0; r < Map.RangeCount(); ++r) counts[Map.GetRangeMod(r)] += Map.GetRangeItemCount(r);
  return counts;
}

std::string HexBenchVerdict(const THexSession& Session)
{
  return Session.GetCompareStatus2() == fcsBinaryNoMod ? "0" : Session.GetCompareStatus2() == fcsBinaryMod ? "1" : "?";
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string la = Folder + "/large-a.bin", lb = Folder + "/large-b.bin";
  const std::string ma = Folder + "/medium-a.bin", mb = Folder + "/medium-b.bin";
  const std::string changed = Folder + "/medium-changed.bin", indels = Folder + "/medium-indels.bin";
  std::vector<TBenchCase> cases;
  cases.push_back({"same-1g/cmp",
                   {.Run = [la, lb](TBenchTimer& Timer) {
                      Timer.Start();
                      auto session = HexBenchRun(la, lb, alignComplete);
                      const std::int64_t rss = HexBenchRssAnonKiB();
                      if (rss < 0 || rss >= 64 * 1024)
                        throw std::runtime_error("RssAnon " + std::to_string(rss) + " KiB");
                      return "status " + HexBenchVerdict(*session);
                    }},
                   {.Run = [la, lb](TBenchTimer& Timer) {
                      Timer.Start();
                      return "status " + std::to_string(RunPeer({"cmp", la, lb}));
                    }},
                   true});
  cases.push_back({"none-256m-1in1000/cmp-l",
                   {.Run = [ma, changed](TBenchTimer& Timer) {
                      Timer.Start();
                      auto session = HexBenchRun(ma, changed, alignNone);
                      return std::to_string(HexBenchRowCounts(session->GetMap())[modSigDiff]);
                    }},
                   // GNU cmp stops at the first difference when its output
                   // is /dev/null itself, so the listing goes through a pipe
                   // (and is counted, to be compared with our rows).
                   {.Run = [ma, changed](TBenchTimer& Timer) {
                      Timer.Start();
                      std::string out;
                      RunPeer({"sh", "-c", "cmp -l \"$0\" \"$1\" | wc -l", ma, changed}, &out);
                      return out;
                    }},
                   true});
  // Not a figure of its own: the changed pair aligned completely, each
  // changed byte a resynchronisation, against the identical pair.
  cases.push_back({"complete-256m-1in1000/ours-same-256m",
                   {.Run = [ma, changed](TBenchTimer& Timer) {
                      Timer.Start();
                      auto session = HexBenchRun(ma, changed, alignComplete);
                      const std::int64_t expected = (HexBenchMedium - 500 + 999) / 1000;
                      return std::string(HexBenchRowCounts(session->GetMap())[modSigDiff] == expected ? "found"
                                                                                                      : "missed");
                    }},
                   {.Run = [ma, mb](TBenchTimer& Timer) {
                      Timer.Start();
                      auto session = HexBenchRun(ma, mb, alignComplete);
                      return std::string(HexBenchVerdict(*session) == "0" ? "found" : "differs");
                    }},
                   true});
  cases.push_back({"complete-256m-indels/ours-same-256m",
                   {.Run = [ma, indels](TBenchTimer& Timer) {
                      const THexBenchIndels made = HexBenchWriteIndels(ma, indels, false);
                      Timer.Start();
                      auto session = HexBenchRun(ma, indels, alignComplete);
                      const auto counts = HexBenchRowCounts(session->GetMap());
                      if (counts[modSigRight] != made.Inserted || counts[modSigLeft] != made.Deleted)
                        throw std::runtime_error("one-sided rows " + std::to_string(counts[modSigRight]) + "/" +
                                                 std::to_string(counts[modSigLeft]) + ", made " +
                                                 std::to_string(made.Inserted) + "/" + std::to_string(made.Deleted));
                      return std::string("found");
                    }},
                   {.Run = [ma, mb](TBenchTimer& Timer) {
                      Timer.Start();
                      auto session = HexBenchRun(ma, mb, alignComplete);
                      return std::string(HexBenchVerdict(*session) == "0" ? "found" : "differs");
                    }},
                   true});
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
