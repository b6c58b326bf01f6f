#include "BenchMirrorTrees.h"

#include "BenchSupport.h"
#include "DirPeerLists.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

void BenchWrite(const std::string& Path, const std::string& Data)
{
  std::ofstream out(Path, std::ios::binary | std::ios::trunc);
  out << Data;
  if (!out.flush()) throw std::runtime_error("cannot write " + Path);
}

// Writes what the set-up left in the page cache of Folder's file system to
// the disk, outside the timing: a run that flushes its own files would
// otherwise also wait for the set-up's (the copies of the targets put back),
// which the peer, flushing nothing, never does.
void BenchFlushSetUp(const std::string& Folder)
{
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::syncfs(fd) != 0) throw std::runtime_error("cannot flush " + Folder);
  ::close(fd);
}

}  // namespace

void BenchCopyTree(const std::string& From, const std::string& To)
{
  std::filesystem::remove_all(To);
  if (RunPeer({"cp", "-a", From, To}, nullptr) != 0) throw std::runtime_error("cp -a " + From + " failed");
}

TDirGenOptions BenchFolderTreeOptions(std::uint32_t Seed)
{
  TDirGenOptions options;
  options.Seed = Seed;
  options.Folders = 1000;
  options.FilesPerFolder = 100;
  options.MaxSize = 1024;
  return options;
}

void BenchMirrorTreesPrepare(const std::string& Folder)
{
  const std::string source = Folder + "/source";
  DirGenerateTrees(source, Folder + "/unused", BenchFolderTreeOptions(2027));
  std::filesystem::remove_all(Folder + "/unused");
  BenchCopyTree(source, Folder + "/before");
  // The files changed, replaced by new names and removed: a fixed choice.
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(source))
    if (item.is_regular_file()) files.push_back(item.path());
  std::sort(files.begin(), files.end());
  std::mt19937 random(7);
  std::shuffle(files.begin(), files.end(), random);
  const std::size_t step = files.size() / 100;
  for (std::size_t i = 0; i < step; ++i) {
    BenchWrite(files[i].string(), "changed " + std::to_string(i));
    files[i + step].replace_filename("added-" + std::to_string(i));
    BenchWrite(files[i + step].string(), "added " + std::to_string(i));
    std::filesystem::remove(files[i + 2 * step]);
  }
  for (const char* side : {"ours", "peer"}) {
    BenchCopyTree(Folder + "/before", Folder + "/changed-" + side);
    BenchCopyTree(Folder + "/before", Folder + "/equal-" + side);
  }
  BenchFlushSetUp(Folder);
}

std::string BenchMirrorCheck(const std::string& Source, const std::string& Target, const std::string& Pristine)
{
  std::string output;
  RunPeer({"rsync", "-rcn", "--delete", "-i", Source + "/", Target + "/"}, &output);
  if (Pristine.empty()) {
    std::filesystem::remove_all(Target);
    std::filesystem::create_directory(Target);
  } else {
    BenchCopyTree(Pristine, Target);
  }
  BenchFlushSetUp(Target);
  return output.empty() ? "equal" : "differs:\n" + output;
}
