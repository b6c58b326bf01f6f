// Copying through the virtual file system's copy jobs against cp, on one file
// system (the benchmark's folder under TMPDIR or /tmp):
// - tree/cp-r: a tree of 20,000 small files in 100 folders and one 1 GiB file
//   copied into an empty folder (make-folder jobs and one copy job per file,
//   a level of the tree at a time) against `cp -r`;
// - over/cp+sync: the 1 GiB file copied over an existing copy (a new file
//   beside it, flushed, renamed over it) against `cp` followed by `sync -f`
//   on the target.
// Both sides are timed in process, each run after the previous output was
// removed (or, over an existing file, kept) and the file system synced, so
// every run starts with no dirty data. Results compared: the number of files
// and their bytes in the copy.
#include "BenchSupport.h"
#include "DvJobs.h"
#include "VfsCopyJobs.h"
#include "VfsJobs.h"
#include "VfsWriteJobs.h"
#include "VtFileAPI.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Folders = 100;
constexpr int FilesPerFolder = 200;
constexpr std::int64_t BigSize = std::int64_t(1) << 30;

void WriteTree(const std::string& Folder)
{
  const std::string tree = Folder + "/tree";
  if (!VtCreateDir(tree)) throw std::runtime_error("cannot make " + tree);
  for (int d = 0; d < Folders; ++d) {
    const std::string dir = tree + "/d" + std::to_string(d);
    if (!VtCreateDir(dir)) throw std::runtime_error("cannot make " + dir);
    for (int f = 0; f < FilesPerFolder; ++f) {
      const std::string file = dir + "/f" + std::to_string(f) + ".txt";
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) throw std::runtime_error("cannot write " + file);
      const std::string data(static_cast<std::size_t>((f * 37 + d) % 4096), static_cast<char>('a' + f % 26));
      const bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
      ::close(fd);
      if (!ok) throw std::runtime_error("cannot write " + file);
    }
  }
  std::uint32_t seed = 1;
  WriteGeneratedFile(tree + "/big.bin", BigSize, [&seed](std::string& Data) {
    for (int i = 0; i < 1 << 20; i += 4) {
      seed = seed * 1664525u + 1013904223u;
      Data.append(reinterpret_cast<const char*>(&seed), 4);
    }
  });
}

// Files and their bytes below a folder.
class TSizeVisitor : public TVtTreeVisitor {
public:
  void Visit(const TVtWalkEntry& Entry) override
  {
    ++Files;
    Bytes += Entry.Stat.st_size;
  }
  std::int64_t Files = 0;
  std::int64_t Bytes = 0;
};

std::string Summary(const std::string& Path)
{
  TSizeVisitor sizes;
  if (VtDirExists(Path)) {
    if (!VtWalkTree(Path, sizes)) throw std::runtime_error("cannot walk " + Path);
  } else {
    sizes.Files = 1;
    sizes.Bytes = VtGetFilesize(Path);
  }
  return std::to_string(sizes.Files) + " files, " + std::to_string(sizes.Bytes) + " bytes";
}

// No dirty data of earlier runs left for this one to write.
void SyncFolder(const std::string& Folder)
{
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    syncfs(fd);
    ::close(fd);
  }
}

void Wait(TJobContext& AContext)
{
  AContext.Run();
  if (!AContext.WaitFor()) throw std::runtime_error(AContext.ErrorMessage());
}

IVfsEntryExRef Resolve(TJobContext& AContext, const std::string& ASpec)
{
  auto* job = AContext.MakeJob<TVfsGetEntryJob>(ASpec);
  job->Run();
  Wait(AContext);
  IVfsEntryExRef entry = job->Entry();
  if (!entry) throw std::runtime_error("cannot resolve " + ASpec);
  return entry;
}

// Copies the content of Source into the empty folder Dest, a level at a time:
// the level's folders are listed, then its subfolders made and its files
// copied.
void CopyTreeWithJobs(const std::string& Source, const std::string& Dest)
{
  TJobContext context(nullptr);
  std::vector<std::pair<IVfsEntryExRef, IVfsEntryExRef>> level{{Resolve(context, Source), Resolve(context, Dest)}};
  while (!level.empty()) {
    std::vector<TJob*> listings;
    for (const auto& [from, to] : level) listings.push_back(from->EnumChildren(&context, false));
    Wait(context);
    std::vector<std::pair<IVfsEntryExRef, std::pair<IVfsEntryExRef, std::string>>> made;
    for (std::size_t i = 0; i < level.size(); ++i) {
      IVfsEntryExRef to = level[i].second;
      const IVfsEnumEntriesExRef children = VfsEnumJobResult(listings[i]);
      IVfsEntryExRef child;
      while (children->Next(child)) {
        if (child->IsDir()) {
          context.MakeJob<TVfsMakeDirJob>(to.get(), child->Name(), nullptr, TVfsCopyToOptions())->Run();
          made.push_back({child, {to, child->Name()}});
        } else {
          context.MakeJob<TVfsCopyToJob>(child.get(), to.get(), "", TVfsCopyToOptions())->Run();
        }
      }
    }
    Wait(context);
    std::vector<std::pair<IVfsEntryExRef, IVfsEntryExRef>> next;
    for (auto& [from, place] : made) {
      IVfsEntryExRef to;
      if (!place.first->FindChild(place.second, to, false)) throw std::runtime_error("no folder " + place.second);
      next.push_back({from, to});
    }
    level.swap(next);
  }
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string tree = Folder + "/tree";
  const std::string copy = Folder + "/copy";
  const std::string big = tree + "/big.bin";
  const std::string over = Folder + "/over.bin";
  // An empty place for the tree's copy, with no dirty data around.
  auto freshCopy = [Folder, copy](bool AMake) {
    VtEraseDir(copy);
    if (AMake && !VtCreateDir(copy)) throw std::runtime_error("cannot make " + copy);
    SyncFolder(Folder);
  };
  return {
      {"tree/cp-r",
       {.Run =
            [=](TBenchTimer& Timer) {
              freshCopy(true);
              Timer.Start();
              CopyTreeWithJobs(tree, copy);
              return copy;
            },
        .Result = Summary},
       {.Run =
            [=](TBenchTimer& Timer) {
              freshCopy(false);
              Timer.Start();
              if (RunPeer({"cp", "-r", tree, copy}) != 0) throw std::runtime_error("cp -r failed");
              return copy;
            },
        .Result = Summary},
       true},
      {"over/cp+sync",
       {.Run =
            [=](TBenchTimer& Timer) {
              if (!VtFileExists(over) && RunPeer({"cp", big, over}) != 0) throw std::runtime_error("cp failed");
              SyncFolder(Folder);
              TJobContext context(nullptr);
              const IVfsEntryExRef source = Resolve(context, big);
              const IVfsEntryExRef dest = Resolve(context, Folder);
              Timer.Start();
              context.MakeJob<TVfsCopyToJob>(source.get(), dest.get(), "over.bin", TVfsCopyToOptions())->Run();
              Wait(context);
              return over;
            },
        .Result = Summary},
       {.Run =
            [=](TBenchTimer& Timer) {
              if (!VtFileExists(over) && RunPeer({"cp", big, over}) != 0) throw std::runtime_error("cp failed");
              SyncFolder(Folder);
              Timer.Start();
              if (RunPeer({"cp", big, over}) != 0 || RunPeer({"sync", "-f", over}) != 0)
                throw std::runtime_error("cp or sync failed");
              return over;
            },
        .Result = Summary},
       true},
  };
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteTree, Cases);
}
