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
#include "BenchSupport.h"
#include "DirPeerLists.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif

namespace {

void ScriptBenchCopy(const std::string& From, const std::string& To)
{
  std::filesystem::remove_all(To);
  if (RunPeer({"cp", "-a", From, To}, nullptr) != 0) throw std::runtime_error("cp -a " + From + " failed");
}

void ScriptBenchWrite(const std::string& Path, const std::string& Data)
{
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Data;
  if (!out.flush()) throw std::runtime_error("cannot write " + Path);
}

void Prepare(const std::string& Folder)
{
  for (const char* dir : {"/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error(std::string("cannot make ") + dir);
  ScriptBenchWrite(Folder + "/mirror.script", "load %1 %2\nsync recyclebin=no mirror:left->right\n");
  TDirGenOptions options;
  options.Seed = 2027;
  options.Folders = 1000;
  options.FilesPerFolder = 100;
  options.MaxSize = 1024;
  const std::string source = Folder + "/source";
  DirGenerateTrees(source, Folder + "/unused", options);
  std::filesystem::remove_all(Folder + "/unused");
  ScriptBenchCopy(source, Folder + "/before");
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(source))
    if (item.is_regular_file()) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  std::mt19937 random(7);
  std::shuffle(files.begin(), files.end(), random);
  const std::size_t step = files.size() / 100;
  for (std::size_t i = 0; i < step; ++i) {
    ScriptBenchWrite(files[i].string(), "changed " + std::to_string(i));
    files[i + step].replace_filename("added-" + std::to_string(i));
    ScriptBenchWrite(files[i + step].string(), "added " + std::to_string(i));
    std::filesystem::remove(files[i + 2 * step]);
  }
  for (const char* side : {"ours", "peer"}) {
    ScriptBenchCopy(Folder + "/before", Folder + "/changed-" + side);
    ScriptBenchCopy(Folder + "/before", Folder + "/equal-" + side);
  }
}

// "equal" when Target equals Source; then the target is put back.
std::string ScriptBenchCheck(const std::string& Source, const std::string& Target, const std::string& Pristine)
{
  std::string output;
  RunPeer({"rsync", "-rcn", "--delete", "-i", Source + "/", Target + "/"}, &output);
  ScriptBenchCopy(Pristine, Target);
  return output.empty() ? "equal" : "differs:\n" + output;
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
    c.Ours.Result = [Source, ours, pristine](const std::string&) { return ScriptBenchCheck(Source, ours, pristine); };
    c.Peer.Command = {"rsync", "-a", "--delete", Source + "/", peer + "/"};
    c.Peer.Result = [Source, peer, pristine](const std::string&) { return ScriptBenchCheck(Source, peer, pristine); };
    cases.push_back(std::move(c));
  };
  add("changed", Folder + "/source");
  add("equal", Folder + "/before");
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
