// Reading a unified patch of 1,000 files and about 1,000,000 lines into patch
// items, against git apply --numstat, which parses every hunk too. Each side
// prints one line per file: its name and the lines it adds minus the lines
// it removes (git: added minus deleted; ours: right lines minus left lines,
// the context counting on both), so names and counts are checked file by
// file. Both sides run as whole processes.

#include "BenchSupport.h"
#include "TextPatch.h"
#include "VtFileAPI.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int PatchBenchFiles = 1000;
constexpr int PatchBenchHunks = 52;  // per file, about 19 lines each

std::string PatchBenchText(std::minstd_rand& Random, int File, int Line)
{
  return "    value_" + std::to_string(File) + "_" + std::to_string(Line) + " = compute(" +
         std::to_string(Random() % 100000) + ");";
}

void PatchBenchPrepare(const std::string& Folder)
{
  std::minstd_rand random(123);
  std::ofstream out(Folder + "/big.patch", std::ios::binary);
  if (!out) throw std::runtime_error("cannot write the patch");
  std::int64_t lines = 0;
  for (int f = 0; f < PatchBenchFiles; ++f) {
    const std::string name = "src/module" + std::to_string(f / 50) + "/file" + std::to_string(f) + ".c";
    const bool created = f % 97 == 5;
    std::ostringstream file;
    file << "diff --git a/" << name << " b/" << name << "\n";
    if (created) {
      file << "new file mode 100644\n--- /dev/null\n+++ b/" << name << "\n";
      const int n = 300 + static_cast<int>(random() % 400);
      file << "@@ -0,0 +1," << n << " @@\n";
      for (int i = 0; i < n; ++i) file << "+" << PatchBenchText(random, f, i) << "\n";
      lines += n + 5;
    } else {
      file << "--- a/" << name << "\n+++ b/" << name << "\n";
      lines += 3;
      std::int64_t oldLine = 1, newLine = 1;
      for (int h = 0; h < PatchBenchHunks; ++h) {
        // The same unchanged stretch before the hunk on both sides.
        const std::int64_t gap = 10 + static_cast<std::int64_t>(random() % 40);
        oldLine += gap;
        newLine += gap;
        // git takes no hunk without a change.
        const int removed = 1 + static_cast<int>(random() % 11), added = static_cast<int>(random() % 14);
        std::ostringstream body;
        int l = 0;
        for (int i = 0; i < 3; ++i) body << " " << PatchBenchText(random, f, l++) << "\n";
        for (int i = 0; i < removed; ++i) body << "-" << PatchBenchText(random, f, l++) << "\n";
        for (int i = 0; i < added; ++i) body << "+" << PatchBenchText(random, f, l++) << "\n";
        for (int i = 0; i < 3; ++i) body << " " << PatchBenchText(random, f, l++) << "\n";
        const int oldCount = 6 + removed, newCount = 6 + added;
        file << "@@ -" << oldLine << "," << oldCount << " +" << newLine << "," << newCount << " @@\n" << body.str();
        lines += 1 + 6 + removed + added;
        oldLine += oldCount;
        newLine += newCount;
      }
    }
    out << file.str();
  }
  if (!out) throw std::runtime_error("cannot write the patch");
  std::ofstream(Folder + "/lines.txt") << lines << "\n";
}

// "name<TAB>added - deleted" per file, as git apply --numstat gives them.
std::string PatchBenchFromNumstat(const std::string& Printed)
{
  std::istringstream in(Printed);
  std::string line, result;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::int64_t added = 0, deleted = 0;
    std::string name;
    fields >> added >> deleted;
    std::getline(fields >> std::ws, name);
    result += name + "\t" + std::to_string(added - deleted) + "\n";
  }
  return result;
}

std::string PatchBenchOurs(const std::string& Folder)
{
  TVtFileStream stream(Folder + "/big.patch", fmOpenRead | fmShareDenyNone);
  TTextPatchItemDynArray items;
  TFilePatchKind kind = patchNormal;
  TextPatchRead(stream, CP_UTF8, items, kind);
  std::string result;
  for (const TTextPatchItem& item : items) {
    // git names a file by its path without the "a/" or "b/" of the header.
    std::string name = item.Specs[1].empty() ? item.Specs[0] : item.Specs[1];
    if (name.size() > 2 && name[1] == '/') name = name.substr(2);
    result += name + "\t" +
              std::to_string(static_cast<std::int64_t>(item.Lines[1].size()) -
                             static_cast<std::int64_t>(item.Lines[0].size())) +
              "\n";
  }
  return result;
}

std::vector<TBenchCase> PatchBenchCases(const std::string& Folder)
{
  TBenchCase c;
  c.Name = "unified patch of 1,000 files, 1,000,000 lines";
  c.Ours.Run = [Folder](TBenchTimer&) { return PatchBenchOurs(Folder); };
  c.Peer.Command = {"git", "apply", "--numstat", Folder + "/big.patch"};
  c.Peer.Result = PatchBenchFromNumstat;
  c.Ours.Result = [](const std::string& Printed) { return Printed; };
  return {c};
}

}  // namespace

int main(int argc, char** argv)
{
  // --prepare=FOLDER writes the input file only.
  if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
    PatchBenchPrepare(std::string(argv[1]).substr(10));
    return 0;
  }
  return BenchMain(argc, argv, PatchBenchPrepare, PatchBenchCases);
}
