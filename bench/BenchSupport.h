// What every benchmark needs: a private folder for its files, generated
// input files, running programs, and the driver that measures our side
// against its peer.
//
// A benchmark program lists its cases and hands them to BenchMain. Run
// without options it is the driver: it writes the input files once, then for
// each case starts our side and the peer's side as fresh processes in turn
// (ours, peer, ours, peer, ...) after one untimed run of each, so both find
// the files in the page cache. It takes the median of each side's times,
// checks every result against the peer's and prints the load average before
// and after. Our side runs in a fresh process of the benchmark program itself,
// which BenchMain starts with --side=ours --case=NAME --dir=FOLDER.
//
// Each case prints "NAME: ours median X ms, peer median Y ms, ratio Z.ZZx
// (N rounds), outputs agree" (or what differs), then the single times, the
// CPU medians, the load, the peer's result and, when it may differ, ours.
//
// Options: --rounds=N (at least 5, default 7), --case=NAME (only that case).
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <sys/types.h>

// Runs Args[0] from PATH with Args as its arguments: stdin from /dev/null,
// stdout into *Output when given (else /dev/null), stderr to /dev/null. Env
// entries ("NAME=value") add to or replace this process's environment.
// Answers the exit status, or -1 when the program could not run.
int RunPeer(const std::vector<std::string>& Args, std::string* Output = nullptr,
            const std::vector<std::string>& Env = {});

// Starts Args[0] from PATH without waiting, Env as for RunPeer: stdin from
// /dev/null, stdout to OutFd (/dev/null when negative), stderr to /dev/null.
// Answers the child's pid, or -1.
pid_t BenchSpawn(const std::vector<std::string>& Args, const std::vector<std::string>& Env, int OutFd);
// Waits for Pid: its exit status, or -1 when it did not exit normally.
int BenchWait(pid_t Pid);

// A new file of at least Size bytes (mode 0600; it must not exist yet), made
// of the pieces AddPiece appends, one per call, to the string it is given.
// Raises std::runtime_error when the file cannot be written.
void WriteGeneratedFile(const std::string& FileName, std::int64_t Size,
                        const std::function<void(std::string& Data)>& AddPiece);

// A new file (mode 0600; it must not exist yet) holding Text; raises
// std::runtime_error when it cannot be written.
void WriteWholeFile(const std::string& FileName, const std::string& Text);

// One line of made-up program text from Random, with its line break: zero to
// six spaces of indent and 3 to 10 words of a small list (the text
// benchmarks' lines).
std::string GeneratedCodeLine(std::mt19937& Random);

// The text benchmarks' pairs in Folder, Lines generated lines each:
// left.txt; right.txt with 1% of the lines changed, deleted or preceded by a
// new line (a third each); one.txt with the middle line changed.
void WriteComparePairs(const std::string& Folder, int Lines);

// The whole content of a file; raises std::runtime_error when it cannot be read.
std::string ReadWholeFile(const std::string& FileName);

// The clock of a side that runs in a process of this program. It starts when
// the side is called; a side that must prepare first (read its input into
// memory) restarts it with Start when it is ready. It stops when the side
// returns. Whole-process cases ignore it.
class TBenchTimer {
public:
  TBenchTimer() { Start(); }
  void Start();
  std::int64_t ElapsedNs() const;

private:
  std::int64_t FStart = 0;
};

struct TBenchSide {
  // Either a function run in a fresh process of this program, answering its
  // result ...
  std::function<std::string(TBenchTimer& Timer)> Run{};
  // ... or another program: its arguments (the program is looked up in PATH).
  // Its standard output is its result.
  std::vector<std::string> Command{};
  // Additions to either's environment ("NAME=value").
  std::vector<std::string> Env{};
  // Turns the result into what is compared with the other side's, for
  // results that are files (the driver calls it after each run, outside the
  // timing). Without it the result is compared without surrounding blanks.
  std::function<std::string(const std::string& Printed)> Result{};
  // A program that answers by its exit status: any status counts as a run
  // (not only 0), and what Result gets (or what is compared) starts with
  // "status N" and a line break before the output.
  bool StatusIsAnswer = false;
};

struct TBenchCase {
  std::string Name{};
  TBenchSide Ours{};
  TBenchSide Peer{};
  // Both sides are functions that time their own work with their timer, set-up
  // left out; otherwise each process is timed whole, from start to exit.
  bool InProcess = false;
  // For results that need not be equal: empty when our result (Ours) is as
  // good as the peer's, else what is wrong. Without it they must be equal.
  std::function<std::string(const std::string& Ours, const std::string& Peer)> Agree{};
};

// The main function of a benchmark program. Prepare writes the input files
// into the folder (the driver calls it once); Cases lists the cases over the
// files in the folder, and must be cheap: every side process calls it too.
// Answers the exit status: 0 when every run succeeded and every result
// agreed with the peer's.
int BenchMain(int argc, char** argv, const std::function<void(const std::string& Folder)>& Prepare,
              const std::function<std::vector<TBenchCase>(const std::string& Folder)>& Cases);
