// A second Folder Sync run with sync memory against unison -batch on the
// same history, both sides whole processes: the folder benchmark's tree
// (100,000 files in 1,000 folders) on both sides, a first sync (ours writes
// its memory, unison its archive, in the set-up), then 1 % of the files
// changed, 1 % added and 1 % deleted on each side, different files on
// each. Ours loads both sides and the memory, compares by size and time,
// plans every row's operation and runs; unison -batch -times does the
// same from its archive. Deletions are real on both sides (no trash).
//
// The result of each side is a digest of both trees after the run (they
// must agree with each other and with the peer's); the trees, the memory
// file and unison's archive are then put back, outside the timing. Ours
// prints the time of its phases, the plan's among them, to stderr.
#include "BenchMirrorTrees.h"
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirSyncSession.h"
#include "DirSyncStats.h"
#include "DvVersion.h"
#include "OpSyncView.h"
#include "VfsManagerImpl.h"
#include "VfsSyncMemory.h"
#include "VtClasses.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The memory identity of the benchmark's session.
constexpr const char* DirSyncBenchGuid = "{5A1E0000-0000-4000-8000-00000000BE7C}";

double DirSyncBenchSeconds(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void DirSyncBenchWrite(const std::string& Path, const std::string& Data)
{
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Data;
  if (!out.flush()) throw std::runtime_error("cannot write " + Path);
}

// 1 % of the files changed, 1 % added, 1 % deleted: the Part-th of a fixed
// shuffle, so the two sides change different files.
void DirSyncBenchChange(const std::string& Tree, int Part, const std::string& Tag)
{
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(Tree))
    if (item.is_regular_file()) files.push_back(std::filesystem::relative(item.path(), Tree));
  std::sort(files.begin(), files.end());
  std::mt19937 random(7);
  std::shuffle(files.begin(), files.end(), random);
  const std::size_t step = files.size() / 100;
  const std::size_t base = static_cast<std::size_t>(Part) * 3 * step;
  for (std::size_t i = 0; i < step; ++i) {
    DirSyncBenchWrite(Tree + "/" + files[base + i].string(), "changed on " + Tag + " " + std::to_string(i));
    std::filesystem::path added = files[base + step + i];
    added.replace_filename("added-" + Tag + "-" + std::to_string(i));
    DirSyncBenchWrite(Tree + "/" + added.string(), "added " + std::to_string(i));
    std::filesystem::remove(Tree + "/" + files[base + 2 * step + i].string());
  }
}

// The files of both trees with their checksums, digested; the trees must
// hold the same.
std::string DirSyncBenchDigest(const std::string& L, const std::string& R)
{
  std::string left, right;
  const auto digest = [](const std::string& Tree, std::string& Out) {
    RunPeer({"sh", "-c", "cd \"$0\" && find . -type f -print0 | sort -z | xargs -0 md5sum | md5sum", Tree}, &Out);
  };
  digest(L, left);
  digest(R, right);
  if (left != right) return "the sides differ: " + left + " / " + right;
  return "both sides " + left;
}

void DirSyncBenchSettings(const std::string& Folder)
{
  DvSetSettingsDir(Folder + "/settings");
  VfsRegisterSyncMemory(*VfsManager());
}

// One run of the session over L and R with the benchmark's memory.
std::string DirSyncBenchSync(const std::string& Folder, const std::string& L, const std::string& R)
{
  const auto start = std::chrono::steady_clock::now();
  DirSyncBenchSettings(Folder);
  TDirDriver driver(DirSyncSessionClass);
  auto& session = static_cast<TDirSyncSession&>(driver.Session());
  session.GetRules().SetUseSyncMemory(true);
  session.GetRules().SetUseRecycleBin(false);
  driver.SetSpecs(L, R);
  session.SetSyncMemoryGUID(DirSyncBenchGuid);
  if (!driver.Run()) throw std::runtime_error("the comparison did not end");
  const double loaded = DirSyncBenchSeconds(start);
  const auto planStart = std::chrono::steady_clock::now();
  session.Tree().UpdateAllSyncOps();
  const double plan = DirSyncBenchSeconds(planStart);
  const std::string stats = RunStatsText(CalcRunStats(session.Tree()));
  TComponent owner(nullptr);
  TOpSyncView op(&owner, session);
  op.SetConfirmationMode(cmYesToAll);
  op.Acquire();
  op.Run(true);
  TJobContext* context = op.GetContext();
  if (context->FailedCount() != 0 || op.GetCancelled()) throw std::runtime_error("items failed:\n" + driver.LogText());
  std::fprintf(stderr, "load, memory and compare %.3f s, plan %.1f ms, run %.3f s, %d jobs\n%s\n", loaded,
               plan * 1000, DirSyncBenchSeconds(start) - loaded - plan, context->JobCount(), stats.c_str());
  return std::to_string(context->SucceededCount()) + " synchronised";
}

void DirSyncBenchPrepare(const std::string& Folder)
{
  DirGenerateTrees(Folder + "/t0", Folder + "/unused", BenchFolderTreeOptions(2027));
  std::filesystem::remove_all(Folder + "/unused");
  for (const char* side : {"ours", "peer"}) {
    const std::string s = side;
    BenchCopyTree(Folder + "/t0", Folder + "/" + s + "-L");
    BenchCopyTree(Folder + "/t0", Folder + "/" + s + "-R");
  }
  // The first sync: our memory, unison's archive.
  std::filesystem::create_directories(Folder + "/settings");
  DirSyncBenchSync(Folder, Folder + "/ours-L", Folder + "/ours-R");
  std::filesystem::create_directories(Folder + "/unison");
  if (RunPeer({"unison", "-batch", "-times", "-silent", Folder + "/peer-L", Folder + "/peer-R"}, nullptr,
              {"UNISON=" + Folder + "/unison"}) != 0)
    throw std::runtime_error("the first unison run failed");
  for (const char* side : {"ours", "peer"}) {
    const std::string s = side;
    DirSyncBenchChange(Folder + "/" + s + "-L", 0, "left");
    DirSyncBenchChange(Folder + "/" + s + "-R", 1, "right");
    BenchCopyTree(Folder + "/" + s + "-L", Folder + "/" + s + "-L.pristine");
    BenchCopyTree(Folder + "/" + s + "-R", Folder + "/" + s + "-R.pristine");
  }
  BenchCopyTree(Folder + "/settings", Folder + "/settings.pristine");
  BenchCopyTree(Folder + "/unison", Folder + "/unison.pristine");
}

// The digest of a side's trees, then the trees and its memory put back.
std::string DirSyncBenchResult(const std::string& Folder, const std::string& Side, const std::string& Memory)
{
  const std::string l = Folder + "/" + Side + "-L", r = Folder + "/" + Side + "-R";
  const std::string digest = DirSyncBenchDigest(l, r);
  BenchMirrorCheck(l + ".pristine", l, l + ".pristine");
  BenchMirrorCheck(r + ".pristine", r, r + ".pristine");
  BenchMirrorCheck(Folder + "/" + Memory + ".pristine", Folder + "/" + Memory, Folder + "/" + Memory + ".pristine");
  return digest;
}

std::vector<TBenchCase> DirSyncBenchCases(const std::string& Folder)
{
  TBenchCase c;
  c.Name = "second-run";
  c.Ours.Run = [Folder](TBenchTimer&) { return DirSyncBenchSync(Folder, Folder + "/ours-L", Folder + "/ours-R"); };
  c.Ours.Result = [Folder](const std::string&) { return DirSyncBenchResult(Folder, "ours", "settings"); };
  c.Peer.Command = {"unison", "-batch", "-times", "-silent", Folder + "/peer-L", Folder + "/peer-R"};
  c.Peer.Env = {"UNISON=" + Folder + "/unison"};
  c.Peer.Result = [Folder](const std::string&) { return DirSyncBenchResult(Folder, "peer", "unison"); };
  return {c};
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, DirSyncBenchPrepare, DirSyncBenchCases); }
