// Table comparisons of generated CSV pairs of 1,000,000 rows and 10 columns
// (numbers, dates, texts; fixed seed; 1 % of the rows changed, inserted or
// deleted on the right, every id unique):
// - "qc 1m rows/diff": whole runs of "build/duvessa -qc" (load, detection,
//   cell splitting, line alignment, judgement and verdict) against
//   "diff a b > /dev/null";
// - "qc key mode/mlr join": the same with the id column as the key, set in
//   Table Compare's saved defaults of the runs' own settings folder, against
//   Miller's join listing the unpaired records of both sides;
// - "rejudge after a tolerance/first pass": in process, a loaded session
//   judged again after a number tolerance of one column changed (no
//   realignment) against its first pass (load, align, judge).
// Every side answers "different"; the verdicts are compared.
#include "BenchSupport.h"

#include "DvFileFormatManager.h"
#include "DvSessionManager.h"
#include "DvVersion.h"
#include "TableDriver.h"
#include "TableSession.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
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

// Table Compare's defaults with the first column as the key, saved in the
// settings folder of XDG_CONFIG_HOME=Config as the program keeps them.
void TableBenchKeyDefaults(const std::string& Config)
{
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string oldConfig = old ? old : "";
  setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
  DvSetSettingsDir({});
  DvSettingsDir();
  {
    TSessionManager sessions;
    sessions.LoadGlobal();
    DvSetSessionManager(&sessions);
    auto formats = std::make_unique<TFileFormatManager>();
    formats->LoadGlobal();
    SetFileFormatManager(std::move(formats));
    {
      std::unique_ptr<TSession> defaults = TTableCompareSession::ClassRec.CreateSession();
      defaults->OpenDefault(false);
      TTableHandling key;
      static_cast<TTableSession&>(*defaults).GetRules().SetColHandlings(0, 0, &key, true);
      defaults->SaveAsDefault();
    }
    SetFileFormatManager(nullptr);
    DvSetSessionManager(nullptr);
  }
  DvSetSettingsDir({});
  if (old) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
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
  TableBenchKeyDefaults(Folder + "/keyconfig");
}

std::string TableBenchVerdict(const std::string& Printed, bool Ours)
{
  const int status = std::stoi(Printed.substr(Printed.find(' ') + 1));
  if (Ours) return status == 1 || status == 2 ? "same" : status >= 11 && status <= 13 ? "different" : Printed;
  return status == 0 ? "same" : status == 1 ? "different" : Printed;
}

// The verdict of a session's pass: "different", "same", or what went wrong.
std::string TableBenchSessionVerdict(TTableDriver& Driver, bool Ran)
{
  if (!Ran) return "the comparison did not end";
  const TFileCompareStatus status = Driver.Session().GetCompareStatus(false);
  return status == fcsNoMod || status == fcsBinaryNoMod || status == fcsInsigMod ? "same"
         : status == fcsSigMod || status == fcsBinaryMod                          ? "different"
                                                                                  : "status " + std::to_string(status);
}

// A session over the pair with the settings of this process's own folder
// (the defaults of the program: no key).
std::unique_ptr<TTableDriver> TableBenchDriver(const std::string& Folder)
{
  DvSetSettingsDir(Folder + "/inprocess");
  DvSettingsDir();
  auto formats = std::make_unique<TFileFormatManager>();
  formats->LoadGlobal();
  SetFileFormatManager(std::move(formats));
  auto driver = std::make_unique<TTableDriver>();
  driver->SetSpecs(Folder + "/left.csv", Folder + "/right.csv");
  return driver;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<std::string> env = {"HOME=" + Folder + "/home", "XDG_CONFIG_HOME=" + Folder + "/config",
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

  TBenchCase key;
  key.Name = "qc key mode/mlr join";
  key.Ours = c.Ours;
  key.Ours.Env[1] = "XDG_CONFIG_HOME=" + Folder + "/keyconfig";
  key.Peer.Command = {"mlr", "--csv", "join", "--np", "--ul", "--ur", "-j", "id", "-f", a, b};
  key.Peer.Result = [](const std::string& Printed) {
    return Printed.find_first_not_of(" \n") == std::string::npos ? "same" : "different";
  };

  TBenchCase rejudge;
  rejudge.Name = "rejudge after a tolerance/first pass";
  rejudge.InProcess = true;
  rejudge.Ours.Run = [Folder](TBenchTimer& Timer) {
    std::unique_ptr<TTableDriver> driver = TableBenchDriver(Folder);
    if (!driver->Run()) return std::string("the first pass did not end");
    TTableHandling tolerance;
    tolerance.NumTolerance = 0.5;
    Timer.Start();
    driver->Session().GetRules().SetColHandlings(0, 2, &tolerance, false);
    return TableBenchSessionVerdict(*driver, driver->Run());
  };
  rejudge.Peer.Run = [Folder](TBenchTimer& Timer) {
    std::unique_ptr<TTableDriver> driver = TableBenchDriver(Folder);
    Timer.Start();
    return TableBenchSessionVerdict(*driver, driver->Run());
  };
  return {c, key, rejudge};
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
