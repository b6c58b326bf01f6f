// Mirroring a folder onto another through the sync operation (TOpSync over
// the headless driver's comparison: load, compare by size and time,
// mirror), both sides whole processes, against rsync -a --delete A/ B/.
// Each side mirrors onto a target of its own, which the result check
// compares with the source (rsync -rcn --delete lists nothing) and then
// puts back as it was, outside the timing:
// - changed: the folder benchmark's tree (100,000 files in 1,000 folders)
//   onto a copy of it before 1 % of its files were changed, 1 % added and
//   1 % removed;
// - equal: the tree before the changes onto an equal copy.
// Ours prints the time of its phases to the standard error.
#include "BenchMirrorTrees.h"
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirSession.h"
#include "DirTree.h"
#include "OpSync.h"
#include "VtClasses.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

double OpSyncBenchSeconds(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Mirrors Source onto Target; the number of items synchronised.
std::string OpSyncBenchOurs(const std::string& Source, const std::string& Target)
{
  const auto start = std::chrono::steady_clock::now();
  TDirDriver driver;
  driver.SetSpecs(Source, Target);
  if (!driver.Run()) throw std::runtime_error("the comparison did not end");
  const double loaded = OpSyncBenchSeconds(start);
  TComponent owner(nullptr);
  TOpSync op(&owner, driver.Session());
  op.SetSyncPreset(spMirrorToRight);
  op.SetConfirmationMode(cmYesToAll);
  op.SetUseRecycleBin(false);
  op.Acquire();
  op.Run(true);
  TJobContext* context = op.GetContext();
  if (context->FailedCount() != 0) throw std::runtime_error("items failed:\n" + driver.LogText());
  std::fprintf(stderr, "load and compare %.3f s, mirror %.3f s, %d jobs\n", loaded, OpSyncBenchSeconds(start) - loaded,
               context->JobCount());
  return std::to_string(context->SucceededCount()) + " synchronised";
}

std::vector<TBenchCase> OpSyncBenchCases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  const auto add = [&](const std::string& Name, const std::string& Source, const std::string& Pristine) {
    const std::string& source = Source;
    const std::string ours = Folder + "/" + Name + "-ours", peer = Folder + "/" + Name + "-peer";
    TBenchCase c;
    c.Name = Name;
    c.Ours.Run = [source, ours](TBenchTimer&) { return OpSyncBenchOurs(source, ours); };
    c.Ours.Result = [source, ours, Pristine](const std::string&) { return BenchMirrorCheck(source, ours, Pristine); };
    c.Peer.Command = {"rsync", "-a", "--delete", source + "/", peer + "/"};
    c.Peer.Result = [source, peer, Pristine](const std::string&) { return BenchMirrorCheck(source, peer, Pristine); };
    cases.push_back(std::move(c));
  };
  add("changed", Folder + "/source", Folder + "/before");
  add("equal", Folder + "/before", Folder + "/before");
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, BenchMirrorTreesPrepare, OpSyncBenchCases); }
