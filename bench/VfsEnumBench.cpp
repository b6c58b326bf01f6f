// Listing two trees of 100,000 files each through the virtual file system,
// every folder loaded and every entry's size and time read, against a bare
// stat walk of the same trees (find -printf '%s %T@\n'). Both sides are whole
// processes over trees in the page cache; both must count the same items
// (the two tops, their folders and their files).
#include "BenchSupport.h"
#include "DvJobs.h"
#include "VfsJobs.h"
#include "VtFileAPI.h"

#include <algorithm>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FoldersPerTree = 100;
constexpr int FilesPerFolder = 1000;

std::string TreeName(const std::string& Folder, int ATree)
{
  return Folder + "/tree" + std::to_string(ATree);
}

void WriteTrees(const std::string& Folder)
{
  for (int t = 1; t <= 2; ++t) {
    const std::string tree = TreeName(Folder, t);
    if (!VtCreateDir(tree)) throw std::runtime_error("cannot make " + tree);
    for (int d = 0; d < FoldersPerTree; ++d) {
      const std::string dir = tree + "/d" + std::to_string(d);
      if (!VtCreateDir(dir)) throw std::runtime_error("cannot make " + dir);
      for (int f = 0; f < FilesPerFolder; ++f) {
        const std::string file = dir + "/f" + std::to_string(f) + ".txt";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) throw std::runtime_error("cannot write " + file);
        const std::string data(static_cast<std::size_t>(f % 7), 'x');
        const bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        ::close(fd);
        if (!ok) throw std::runtime_error("cannot write " + file);
      }
    }
  }
}

// Loads every folder of both trees, a level at a time, and reads what the
// peer prints of each item.
std::string EnumerateTrees(const std::string& Folder)
{
  TJobContext context(nullptr);
  std::vector<TVfsGetEntryJob*> roots;
  for (int t = 1; t <= 2; ++t) {
    roots.push_back(context.MakeJob<TVfsGetEntryJob>(TreeName(Folder, t)));
    roots.back()->Run();
  }
  context.Run();
  if (!context.WaitFor()) throw std::runtime_error(context.ErrorMessage());
  std::vector<IVfsEntryExRef> level;
  for (TVfsGetEntryJob* job : roots) level.push_back(job->Entry());
  std::int64_t items = 0;
  std::int64_t sum = 0;
  while (!level.empty()) {
    std::vector<TJob*> jobs;
    for (const IVfsEntryExRef& folder : level) jobs.push_back(folder->EnumChildren(&context, false));
    context.Run();
    if (!context.WaitFor()) throw std::runtime_error(context.ErrorMessage());
    items += static_cast<std::int64_t>(level.size());
    std::vector<IVfsEntryExRef> next;
    for (TJob* job : jobs) {
      const IVfsEnumEntriesExRef children = VfsEnumJobResult(job);
      IVfsEntryExRef child;
      while (children->Next(child)) {
        sum += child->Size() + static_cast<std::int64_t>(child->LastModified() > 0);
        if (child->IsDir())
          next.push_back(child);
        else
          ++items;
      }
    }
    level.swap(next);
  }
  (void)sum;
  return std::to_string(items);
}

std::string CountLines(const std::string& Printed)
{
  return std::to_string(std::count(Printed.begin(), Printed.end(), '\n'));
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  return {{"two-trees/find",
           {.Run = [Folder](TBenchTimer&) { return EnumerateTrees(Folder); }},
           {.Command = {"find", TreeName(Folder, 1), TreeName(Folder, 2), "-printf", "%s %T@\\n"},
            .Result = CountLines}}};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteTrees, Cases);
}
