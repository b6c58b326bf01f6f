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
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirSession.h"
#include "DirTree.h"
#include "OpSync.h"
#include "VtClasses.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void OpSyncBenchCopy(const std::string& From, const std::string& To)
{
  std::filesystem::remove_all(To);
  if (RunPeer({"cp", "-a", From, To}, nullptr) != 0) throw std::runtime_error("cp -a " + From + " failed");
}

void OpSyncBenchWrite(const std::string& Path, const std::string& Data)
{
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Data;
  if (!out.flush()) throw std::runtime_error("cannot write " + Path);
}

void OpSyncBenchPrepare(const std::string& Folder)
{
  TDirGenOptions options;
  options.Seed = 2027;
  options.Folders = 1000;
  options.FilesPerFolder = 100;
  options.MaxSize = 1024;
  const std::string source = Folder + "/source";
  DirGenerateTrees(source, Folder + "/unused", options);
  std::filesystem::remove_all(Folder + "/unused");
  // The target before the changes: the source as it was.
  OpSyncBenchCopy(source, Folder + "/before");
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(source))
    if (item.is_regular_file()) files.push_back(item.path());
  std::mt19937 random(7);
  std::shuffle(files.begin(), files.end(), random);
  const std::size_t step = files.size() / 100;
  for (std::size_t i = 0; i < step; ++i) {
    OpSyncBenchWrite(files[i].string(), "changed " + std::to_string(i));
    files[i + step].replace_filename("added-" + std::to_string(i));
    OpSyncBenchWrite(files[i + step].string(), "added " + std::to_string(i));
    std::filesystem::remove(files[i + 2 * step]);
  }
  for (const char* side : {"ours", "peer"}) {
    OpSyncBenchCopy(Folder + "/before", Folder + "/changed-" + side);
    OpSyncBenchCopy(Folder + "/before", Folder + "/equal-" + side);
  }
}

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

// Equal to the source ("equal"); then the target is put back.
std::string OpSyncBenchCheck(const std::string& Source, const std::string& Target, const std::string& Pristine)
{
  std::string output;
  RunPeer({"rsync", "-rcn", "--delete", "-i", Source + "/", Target + "/"}, &output);
  OpSyncBenchCopy(Pristine, Target);
  return output.empty() ? "equal" : "differs:\n" + output;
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
    c.Ours.Result = [source, ours, Pristine](const std::string&) { return OpSyncBenchCheck(source, ours, Pristine); };
    c.Peer.Command = {"rsync", "-a", "--delete", source + "/", peer + "/"};
    c.Peer.Result = [source, peer, Pristine](const std::string&) { return OpSyncBenchCheck(source, peer, Pristine); };
    cases.push_back(std::move(c));
  };
  add("changed", Folder + "/source", Folder + "/before");
  add("equal", Folder + "/before", Folder + "/before");
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, OpSyncBenchPrepare, OpSyncBenchCases); }
