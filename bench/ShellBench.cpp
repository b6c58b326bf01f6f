// Whole runs of the program against git: "build/duvessa -qc" of two 4 KiB
// text files against "git diff --no-index --quiet" (identical, and one line
// changed), and "-automerge" of three small files whose changes lie apart
// against "git merge-file -p". Each run is a fresh process, timed from start
// to exit, ours and git's alternating, 200 rounds by default. Both read no
// configuration from outside (HOME and the XDG folders in the benchmark's
// folder, GIT_CONFIG_NOSYSTEM). Results compared: the quick compare's exit
// code against git's (same: ours 1 or 2, git 0; different: ours 11 to 13,
// git 1), and the merge's exit code and output file against git's exit code
// and printed merge. The launcher: "build/dvcli -qc" of the changed pair
// against "build/duvessa -qc" of it, and against git.
#include "BenchSupport.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#ifndef DV_DUVESSA_PROGRAM
#error "DV_DUVESSA_PROGRAM must name the program (build/duvessa)"
#endif
#ifndef DV_DVCLI_PROGRAM
#error "DV_DVCLI_PROGRAM must name the launcher (build/dvcli)"
#endif

namespace {

// A text of about Size bytes: numbered lines of words.
std::string ShellBenchText(std::size_t Size, int Seed)
{
  std::string text;
  for (int line = 0; text.size() < Size; ++line)
    text += "line " + std::to_string(line) + " of the text, word " + std::to_string((line * 7919 + Seed) % 1000) + "\n";
  return text;
}

void ShellBenchWrite(const std::string& FileName, const std::string& Text)
{
  WriteGeneratedFile(FileName, static_cast<std::int64_t>(Text.size()),
                     [&Text](std::string& Data) { Data += Text; });
}

// Text with the line that starts with Old replaced by New.
std::string ShellBenchReplace(std::string Text, const std::string& Old, const std::string& New)
{
  const std::size_t at = Text.find(Old);
  if (at == std::string::npos) throw std::runtime_error("no line " + Old);
  Text.replace(at, Old.size(), New);
  return Text;
}

void Prepare(const std::string& Folder)
{
  for (const char* dir : {"/home", "/config", "/data", "/cache", "/runtime"})
    if (::mkdir((Folder + dir).c_str(), 0700) != 0) throw std::runtime_error(std::string("cannot make ") + dir);
  const std::string text = ShellBenchText(4096, 1);
  ShellBenchWrite(Folder + "/a.txt", text);
  ShellBenchWrite(Folder + "/same.txt", text);
  ShellBenchWrite(Folder + "/changed.txt", ShellBenchReplace(text, "line 40 of", "line 40 changed, of"));
  const std::string base = ShellBenchText(2048, 2);
  ShellBenchWrite(Folder + "/base.txt", base);
  ShellBenchWrite(Folder + "/left.txt", ShellBenchReplace(base, "line 3 of", "line 3 (left) of"));
  ShellBenchWrite(Folder + "/right.txt", ShellBenchReplace(base, "line 30 of", "line 30 (right) of"));
}

// "same" or "different" from a side's "status N" answer.
std::string ShellBenchVerdict(const std::string& Printed, bool Ours)
{
  const int status = std::stoi(Printed.substr(Printed.find(' ') + 1));
  if (Ours) return status == 1 || status == 2 ? "same" : status >= 11 && status <= 13 ? "different" : Printed;
  return status == 0 ? "same" : status == 1 ? "different" : Printed;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::vector<std::string> env = {"HOME=" + Folder + "/home",          "XDG_CONFIG_HOME=" + Folder + "/config",
                                        "XDG_DATA_HOME=" + Folder + "/data", "XDG_CACHE_HOME=" + Folder + "/cache",
                                        "XDG_RUNTIME_DIR=" + Folder + "/runtime", "GIT_CONFIG_NOSYSTEM=1"};
  const std::string program = DV_DUVESSA_PROGRAM;
  std::vector<TBenchCase> cases;
  for (const char* other : {"same.txt", "changed.txt"}) {
    const std::string a = Folder + "/a.txt", b = Folder + "/" + other;
    TBenchCase c;
    c.Name = std::string("qc ") + other;
    c.Ours.Command = {program, "-qc", a, b};
    c.Ours.Env = env;
    c.Ours.StatusIsAnswer = true;
    c.Ours.Result = [](const std::string& Printed) { return ShellBenchVerdict(Printed, true); };
    c.Peer.Command = {"git", "diff", "--no-index", "--quiet", a, b};
    c.Peer.Env = env;
    c.Peer.StatusIsAnswer = true;
    c.Peer.Result = [](const std::string& Printed) { return ShellBenchVerdict(Printed, false); };
    cases.push_back(std::move(c));
  }
  // The launcher's share: "build/dvcli -qc" (starting the program, waiting
  // for its report on the socket) against the program alone, then against
  // git.
  const std::string launcher = DV_DVCLI_PROGRAM;
  for (const bool againstGit : {false, true}) {
    const std::string a = Folder + "/a.txt", b = Folder + "/changed.txt";
    TBenchCase c;
    c.Name = againstGit ? "dvcli qc changed.txt, git" : "dvcli qc changed.txt, duvessa";
    c.Ours.Command = {launcher, "-qc", a, b};
    c.Ours.Env = env;
    c.Ours.StatusIsAnswer = true;
    c.Ours.Result = [](const std::string& Printed) { return ShellBenchVerdict(Printed, true); };
    if (againstGit)
      c.Peer.Command = {"git", "diff", "--no-index", "--quiet", a, b};
    else
      c.Peer.Command = {program, "-qc", a, b};
    c.Peer.Env = env;
    c.Peer.StatusIsAnswer = true;
    c.Peer.Result = [againstGit](const std::string& Printed) { return ShellBenchVerdict(Printed, !againstGit); };
    cases.push_back(std::move(c));
  }
  TBenchCase merge;
  merge.Name = "automerge";
  const std::string out = Folder + "/merged.txt";
  merge.Ours.Command = {program, "-automerge", Folder + "/left.txt", Folder + "/right.txt", Folder + "/base.txt", out};
  merge.Ours.Env = env;
  merge.Ours.StatusIsAnswer = true;
  merge.Ours.Result = [out](const std::string& Printed) { return Printed + ReadWholeFile(out); };
  merge.Peer.Command = {"git", "merge-file", "-p", Folder + "/left.txt", Folder + "/base.txt", Folder + "/right.txt"};
  merge.Peer.Env = env;
  merge.Peer.StatusIsAnswer = true;
  merge.Peer.Result = [](const std::string& Printed) { return Printed; };
  cases.push_back(std::move(merge));
  return cases;
}

}  // namespace

int main(int argc, char** argv)
{
  // 200 rounds unless asked otherwise (side processes are told their case).
  std::vector<char*> args(argv, argv + argc);
  bool rounds = false;
  for (int i = 1; i < argc; ++i)
    rounds = rounds || std::string(argv[i]).starts_with("--rounds=") || std::string(argv[i]).starts_with("--side=");
  std::string defaultRounds = "--rounds=200";
  if (!rounds) args.push_back(defaultRounds.data());
  return BenchMain(static_cast<int>(args.size()), args.data(), Prepare, Cases);
}
