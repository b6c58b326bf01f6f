// A mirror through a folder script, the whole program run as a user runs it
// ("duvessa @mirror.script -silent SOURCE TARGET": load, then sync
// mirror:left->right, deleting permanently as rsync does), against rsync -a
// --delete A/ B/. The trees are the sync benchmark's: the folder
// benchmark's tree (100,000 files in 1,000 folders) onto a copy of it
// before 1 % of its files were changed, 1 % added and 1 % removed
// ("changed"), and the tree before the changes onto an equal copy
// ("equal"). Each side mirrors onto a target of its own, which the result
// check compares with the source (rsync -rcn --delete lists nothing) and
// then puts back as it was, outside the timing. The program reads no
// settings from outside (HOME and the XDG folders in the benchmark's
// folder).
#include "BenchMirrorTrees.h"
#include "BenchSupport.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif

namespace {

void Prepare(const std::string& Folder)
{
  for (const char* dir : {"/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error(std::string("cannot make ") + dir);
  std::ofstream script(Folder + "/mirror.script", std::ios::binary | std::ios::trunc);
  script << "load %1 %2\nsync recyclebin=no mirror:left->right\n";
  if (!script.flush()) throw std::runtime_error("cannot write the script");
  BenchMirrorTreesPrepare(Folder);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::vector<std::string> env = {"HOME=" + Folder + "/home", "XDG_CONFIG_HOME=" + Folder + "/config",
                                        "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
                                        "XDG_RUNTIME_DIR=" + Folder + "/runtime"};
  std::vector<TBenchCase> cases;
  const auto add = [&](const std::string& Name, const std::string& Source) {
    const std::string pristine = Folder + "/before";
    const std::string ours = Folder + "/" + Name + "-ours", peer = Folder + "/" + Name + "-peer";
    TBenchCase c;
    c.Name = Name;
    c.Ours.Command = {DV_DUVESSA_PROGRAM, "@" + Folder + "/mirror.script", "-silent", Source, ours};
    c.Ours.Env = env;
    c.Ours.Result = [Source, ours, pristine](const std::string&) { return BenchMirrorCheck(Source, ours, pristine); };
    c.Peer.Command = {"rsync", "-a", "--delete", Source + "/", peer + "/"};
    c.Peer.Result = [Source, peer, pristine](const std::string&) { return BenchMirrorCheck(Source, peer, pristine); };
    cases.push_back(std::move(c));
  };
  add("changed", Folder + "/source");
  add("equal", Folder + "/before");
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
