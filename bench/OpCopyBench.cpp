// Copying whole trees into an empty folder through the folder operation
// (TOpCopy over the headless driver's comparison), both sides whole
// processes, each writing a fresh folder that the result check compares with
// the source (diff -r) and removes outside the timing:
// - tree-rsync, tree-cp: the folder benchmark's left tree (100,000 files in
//   1,000 folders) against rsync -a A/ T/ and cp -a --reflink=never;
// - big-cp: four 256 MiB files against cp -a --reflink=never.
// Our side's result names the jobs the copy made, by kind.
#include "BenchSupport.h"
#include "DirDriver.h"
#include "DirPeerLists.h"
#include "DirSession.h"
#include "DirTree.h"
#include "DvJobs.h"
#include "OpCopy.h"
#include "VfsCopyJobs.h"
#include "VfsWriteJobs.h"
#include "VtClasses.h"
#include "VtMapTree.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void OpCopyBenchPrepare(const std::string& Folder)
{
  TDirGenOptions options;
  options.Seed = 2026;
  options.Folders = 1000;
  options.FilesPerFolder = 100;
  options.MaxSize = 1024;
  DirGenerateTrees(Folder + "/tree", Folder + "/tree-right", options);
  std::filesystem::remove_all(Folder + "/tree-right");
  std::filesystem::create_directories(Folder + "/big");
  for (int i = 0; i < 4; ++i) {
    std::uint64_t state = 88172645463325252ull + static_cast<std::uint64_t>(i);
    WriteGeneratedFile(Folder + "/big/f" + std::to_string(i), std::int64_t{256} << 20, [&](std::string& Data) {
      for (int n = 0; n < 8192; ++n) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        Data.append(reinterpret_cast<const char*>(&state), sizeof(state));
      }
    });
  }
}

// Copies every row of Source into the new empty folder Target; the jobs the
// copy made, by kind: "jobs C copy, M mkdir, K check, O other" (check: the
// checks and backups before a replace and the making of the backup folder;
// other: bookkeeping such as opening a store).
std::string OpCopyBenchOurs(const std::string& Source, const std::string& Target)
{
  std::filesystem::create_directory(Target);
  TDirDriver driver;
  driver.SetSpecs(Source, Target);
  if (!driver.Run()) throw std::runtime_error("the comparison did not end");
  TDirTree& tree = driver.Tree();
  for (int i = 0; i < TVtMapTree::ChildCount(tree.Root()); ++i)
    tree.SetSelected(TVtMapTree::Child(tree.Root(), i), TVtSides{vtsLeft});
  TComponent owner(nullptr);
  TOpCopy op(&owner, driver.Session());
  op.SetPermittedSides({dsLeft});
  op.Run(true);
  TJobContext* context = op.GetContext();
  if (context->FailedCount() != 0) throw std::runtime_error("copies failed:\n" + driver.LogText());
  int copies = 0, folders = 0, checks = 0, others = 0;
  for (int i = 0; i < context->JobCount(); ++i) {
    TJob* job = context->Jobs(i);
    if (dynamic_cast<TVfsMakeDirJob*>(job))
      ++folders;
    else if (dynamic_cast<TVfsCopyToJob*>(job) && job->Counted())
      ++copies;
    else if (dynamic_cast<TSimpleJob*>(job))
      ++others;
    else
      ++checks;
  }
  return "jobs " + std::to_string(copies) + " copy, " + std::to_string(folders) + " mkdir, " + std::to_string(checks) +
         " check, " + std::to_string(others) + " other";
}

// Equal to the source, then removed: "equal".
std::string OpCopyBenchCheck(const std::string& Source, const std::string& Target)
{
  std::string output;
  const int status = RunPeer({"diff", "-r", Source, Target}, &output);
  std::filesystem::remove_all(Target);
  return status == 0 ? "equal" : "differs:\n" + output;
}

// Our result: the check's, then the job counts the copy printed.
std::string OpCopyBenchOursResult(const std::string& Source, const std::string& Target, const std::string& Printed)
{
  return OpCopyBenchCheck(Source, Target) + "; " + Printed;
}

// Our output agrees when it is equal to the source as the peer's is.
std::string OpCopyBenchAgree(const std::string& Ours, const std::string& Peer)
{
  return Peer == "equal" && Ours.starts_with("equal; ") ? "" : "ours " + Ours + ", peer " + Peer;
}

std::vector<TBenchCase> OpCopyBenchCases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  const auto add = [&](const std::string& Name, const std::string& Source, std::vector<std::string> Peer) {
    const std::string ours = Folder + "/out-" + Name + "-ours", peer = Folder + "/out-" + Name + "-peer";
    TBenchCase c;
    c.Name = Name;
    c.Ours.Run = [Source, ours](TBenchTimer&) { return OpCopyBenchOurs(Source, ours); };
    c.Ours.Result = [Source, ours](const std::string& Printed) { return OpCopyBenchOursResult(Source, ours, Printed); };
    c.Agree = OpCopyBenchAgree;
    Peer.push_back(Peer[0] == "rsync" ? Source + "/" : Source);
    Peer.push_back(Peer[0] == "rsync" ? peer + "/" : peer);
    c.Peer.Command = std::move(Peer);
    c.Peer.Result = [Source, peer](const std::string&) { return OpCopyBenchCheck(Source, peer); };
    cases.push_back(std::move(c));
  };
  add("tree-rsync", Folder + "/tree", {"rsync", "-a"});
  add("tree-cp", Folder + "/tree", {"cp", "-a", "--reflink=never"});
  add("big-cp", Folder + "/big", {"cp", "-a", "--reflink=never"});
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, OpCopyBenchPrepare, OpCopyBenchCases); }
