// Whole runs of "build/duvessa -qc" on generated CSV pairs of 1,000,000 rows
// and 10 columns (numbers, dates, texts; fixed seed; 1 % of the rows
// changed, inserted or deleted on the right): load, detection, cell
// splitting, line alignment, judgement and verdict, against
// "diff a b > /dev/null". Both answer "different"; the verdicts are
// compared.
#include "BenchSupport.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif

namespace {

constexpr int TableBenchRows = 1000000;

std::string TableBenchRow(std::mt19937& Random, int Id)
{
  std::uniform_int_distribution<int> number(0, 1000000), month(1, 12), day(1, 28), name(0, 99999), kind(0, 3);
  static const char* const kinds[] = {"alpha", "beta", "gamma", "delta"};
  std::string row = std::to_string(Id) + "," + std::to_string(number(Random)) + "," +
                    std::to_string(number(Random) / 1000) + "." + std::to_string(number(Random) % 1000) + ",2024-";
  const int m = month(Random), d = day(Random);
  row += (m < 10 ? "0" : "") + std::to_string(m) + "-" + (d < 10 ? "0" : "") + std::to_string(d);
  row += ",name" + std::to_string(name(Random)) + "," + kinds[kind(Random)] + "," + std::to_string(number(Random) - 500000) +
         ",\"text, " + std::to_string(Id % 977) + "\"," + std::to_string(number(Random) % 2) + "," +
         std::to_string(number(Random) % 100) + "\n";
  return row;
}

void Prepare(const std::string& Folder)
{
  std::mt19937 random(146);
  std::uniform_int_distribution<int> change(0, 299);
  std::string left = "id,a,b,date,name,kind,c,t,flag,p\n", right = left;
  for (int i = 0; i < TableBenchRows; ++i) {
    const std::string row = TableBenchRow(random, i);
    left += row;
    switch (change(random)) {
      case 0: break;  // deleted
      case 1: right += TableBenchRow(random, i); break;  // changed
      case 2: right += row + TableBenchRow(random, TableBenchRows + i); break;  // a row inserted after it
      default: right += row;
    }
  }
  WriteWholeFile(Folder + "/left.csv", left);
  WriteWholeFile(Folder + "/right.csv", right);
}

std::string TableBenchVerdict(const std::string& Printed, bool Ours)
{
  const int status = std::stoi(Printed.substr(Printed.find(' ') + 1));
  if (Ours) return status == 1 || status == 2 ? "same" : status >= 11 && status <= 13 ? "different" : Printed;
  return status == 0 ? "same" : status == 1 ? "different" : Printed;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::vector<std::string> env = {"HOME=" + Folder + "/home", "XDG_CONFIG_HOME=" + Folder + "/config",
                                        "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
                                        "XDG_RUNTIME_DIR=" + Folder + "/runtime"};
  const std::string a = Folder + "/left.csv", b = Folder + "/right.csv";
  TBenchCase c;
  c.Name = "qc 1m rows/diff";
  c.Ours.Command = {DV_DUVESSA_PROGRAM, "-qc", a, b};
  c.Ours.Env = env;
  c.Ours.StatusIsAnswer = true;
  c.Ours.Result = [](const std::string& Printed) { return TableBenchVerdict(Printed, true); };
  c.Peer.Command = {"diff", a, b};
  c.Peer.StatusIsAnswer = true;
  c.Peer.Result = [](const std::string& Printed) { return TableBenchVerdict(Printed, false); };
  return {c};
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
