// Path completion in a folder of 100,000 entries.
// - "listing-entries" (printable ASCII names), "listing-accented" (every
//   tenth name with accented letters: the quick keys still sort them) and
//   "listing-cjk" (every tenth name with CJK letters: the collation's own
//   keys sort them): the completion lister's work (reading the folder
//   through its descriptor and sorting the names) against `ls -U` listing
//   the same folder, in turn, equally warm; the entry counts must agree.
// - Then, in the driver only: the listing held by a real field editor (its
//   thread and delivery) and each keystroke's filtering of it, for a row of
//   typed names, and the whole keystroke (filtering and the popup's model;
//   the field has no focus, so no popup shows); medians over 21 runs, limit
//   5 ms.
#include "BenchSupport.h"
#include "UiAutoComplete.h"
#include "VtMainThread.h"

#include <QApplication>
#include <QLineEdit>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int AutoCompleteBenchEntries = 100000;

// Names like a big download or build folder: numbered files of a few kinds;
// with Prefix every tenth begins with it.
void AutoCompleteBenchWrite(const std::string& Dir, const std::string& Prefix)
{
  const std::string dir = Dir;
  std::filesystem::create_directory(dir);
  for (int i = 0; i < AutoCompleteBenchEntries; ++i) {
    std::string name = i % 3 == 0   ? "Entry " + std::to_string(i)
                       : i % 3 == 1 ? "file_" + std::to_string(i) + ".txt"
                                    : "Photo-" + std::to_string(i * 7) + ".jpg";
    if (!Prefix.empty() && i % 10 == 0) name.insert(0, Prefix);
    const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + name);
    ::close(fd);
  }
}

void AutoCompleteBenchPrepare(const std::string& Folder)
{
  AutoCompleteBenchWrite(Folder + "/entries", "");
  AutoCompleteBenchWrite(Folder + "/accented", "\xC3\xA9t\xC3\xA9 ");
  AutoCompleteBenchWrite(Folder + "/cjk", "\xE6\x97\xA5\xE6\x9C\xAC ");
}

std::string AutoCompleteBenchOurs(const std::string& Folder)
{
  TUiCocoaAutoCompleteDirListing listing;
  UiAutoCompleteReadFolder(Folder + "/", false, listing, [] { return false; });
  listing.SortLogical();
  return std::to_string(listing.Count());
}

std::string AutoCompleteBenchLs(const std::string& Folder)
{
  std::string out;
  if (RunPeer({"ls", "-U", Folder}, &out) != 0) return "ls failed";
  return std::to_string(std::count(out.begin(), out.end(), '\n'));
}

double MedianMs(std::vector<double> Ms)
{
  std::sort(Ms.begin(), Ms.end());
  return Ms[Ms.size() / 2];
}

// The keystrokes over a field editor holding the listing; false when the
// listing did not arrive.
bool AutoCompleteBenchKeystrokes(int argc, char** argv)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/dv-autocomplete-bench-XXXXXX";
  if (!::mkdtemp(base.data())) return false;
  AutoCompleteBenchWrite(base + "/entries", "");
  const std::string folder = base + "/entries/";
  {
    // The listing's two stages.
    const auto t0 = std::chrono::steady_clock::now();
    TUiCocoaAutoCompleteDirListing listing;
    UiAutoCompleteReadFolder(folder, false, listing, [] { return false; });
    const auto t1 = std::chrono::steady_clock::now();
    listing.SortLogical();
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("listing stages: reading %.1f ms, sorting %.1f ms\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(),
                std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  bool ok = false;
  {
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.show();
    edit.setFocus();
    TUiCocoaAutoCompleteFieldEditor editor(&edit, false);
    const QString folderText = QString::fromStdString(folder);
    int index = -1;
    editor.completionsForPartialWordRange(folderText, static_cast<int>(folderText.size()), 0, index);
    const auto started = std::chrono::steady_clock::now();
    ok = VtRunMainLoopUntil([&] { return editor.ListingHeld(); }, 60000);
    const double listMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    if (ok) {
      std::printf("field editor: listing of %d names held after %.1f ms (thread and delivery)\n",
                  editor.DirListing()->Count(), listMs);
      double worstFilter = 0, worstKey = 0;
      for (const char* typed : {"", "f", "fi", "file_", "file_5", "file_59", "E", "Entry 9", "p", "Photo-7", "x"}) {
        const QString text = folderText + typed;
        std::vector<double> filter, key;
        std::size_t offered = 0;
        for (int run = 0; run < 21; ++run) {
          auto t0 = std::chrono::steady_clock::now();
          offered = editor.completionsForPartialWordRange(text, static_cast<int>(text.size()), 0, index).size();
          filter.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
          edit.setText(text);
          t0 = std::chrono::steady_clock::now();
          editor.complete();
          key.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        worstFilter = std::max(worstFilter, MedianMs(filter));
        worstKey = std::max(worstKey, MedianMs(key));
        std::printf("keystroke \"%s\": %zu offered, filtering median %.2f ms, whole keystroke median %.2f ms\n", typed,
                    offered, MedianMs(filter), MedianMs(key));
      }
      std::printf("keystroke filtering: worst median %.2f ms (limit 5 ms); whole keystroke worst median %.2f ms\n",
                  worstFilter, worstKey);
      ok = worstFilter < 5;
    } else {
      std::printf("field editor: the listing did not arrive\n");
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return ok;
}

}  // namespace

int main(int argc, char** argv)
{
  bool side = false;
  for (int i = 1; i < argc; ++i) side = side || std::string(argv[i]).starts_with("--side=");
  const int status = BenchMain(argc, argv, AutoCompleteBenchPrepare, [](const std::string& Folder) {
    std::vector<TBenchCase> cases;
    for (const char* kind : {"entries", "accented", "cjk"}) {
      const std::string dir = Folder + "/" + kind;
      TBenchCase listing;
      listing.Name = std::string("listing-") + kind;
      listing.Ours.Run = [dir](TBenchTimer&) { return AutoCompleteBenchOurs(dir); };
      listing.Peer.Run = [dir](TBenchTimer&) { return AutoCompleteBenchLs(dir); };
      listing.InProcess = true;
      cases.push_back(listing);
    }
    return cases;
  });
  if (side) return status;
  return AutoCompleteBenchKeystrokes(argc, argv) ? status : 1;
}
