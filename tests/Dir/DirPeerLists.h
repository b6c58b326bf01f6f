// Trees to compare and what the peers find in them, shared by the end-to-end
// tests and the folder comparison benchmark.
//
// DirGenerateTrees writes two trees from a fixed seed: the same files on both
// sides except a few that differ in size, in content at equal size and time,
// or exist on one side only (files, and folders holding files, at several
// depths). DirRsyncList and DirDiffList run the peers over two trees and
// answer their findings in DirDriverDiffList's form ("L path", "R path",
// "D path"; folders end with "/"; rows beneath a one-sided folder left out),
// sorted by path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDirRules;

struct TDirGenOptions {
  std::uint32_t Seed = 1;
  // Folders holding files, spread over three levels ("d3/e1/f4"), and the
  // files in each.
  int Folders = 20;
  int FilesPerFolder = 10;
  int MaxSize = 2000;  // file sizes are 0 to MaxSize bytes
  // Files that differ, each kind picked at random among all.
  int SizeDiffs = 3;     // one byte longer on the right, same time
  int ContentDiffs = 3;  // one byte changed on the right, same size and time
  int LeftOnly = 3;      // removed on the right
  int RightOnly = 3;     // added on the right
  int LeftOnlyFolders = 1;   // a folder with files, only on the left
  int RightOnlyFolders = 1;
};

// The folder benchmarks' trees: 1,000 folders of 100 files (sizes to 1 KiB)
// from a fixed seed, with a few files and folders that differ or exist on
// one side only.
TDirGenOptions DirBenchTrees();

// Writes the trees Left and Right (made here; they must not exist). Every
// file and folder is stamped with a whole-second time. Raises
// std::runtime_error when a file cannot be written.
void DirGenerateTrees(const std::string& Left, const std::string& Right, const TDirGenOptions& Options);

// `rsync -rtn --itemize-changes --delete --modify-window=2 LEFT/ RIGHT/`:
// what would be sent (new: "L", changed: "D") and deleted ("R").
std::vector<std::string> DirRsyncList(const std::string& Left, const std::string& Right);
// `diff -rq LEFT RIGHT`: "Only in" lines ("L"/"R"; a folder gets its "/")
// and the pairs that differ ("D").
std::vector<std::string> DirDiffList(const std::string& Left, const std::string& Right);
// `rsync -rcn --delete -i LEFT/ RIGHT/`: the same by checksum alone.
std::vector<std::string> DirRsyncChecksumList(const std::string& Left, const std::string& Right);
// The same from the peers' printed output (benchmarks capture it themselves).
std::vector<std::string> DirParseRsync(const std::string& Output);
std::vector<std::string> DirParseDiff(const std::string& Output, const std::string& Left, const std::string& Right);

// The rules that compare as a peer does: by size and time with rsync's
// two-second window, or by content alone (binary or CRC-32) as diff -rq.
enum class TDirPeerMode { SizeAndTime, Binary, CRC32 };
void DirSetPeerRules(TDirRules& Rules, TDirPeerMode Mode);

// Drops rows beneath a one-sided folder of the list and sorts it by path.
std::vector<std::string> DirCollapseList(std::vector<std::string> List);
// One line per item.
std::string DirListText(const std::vector<std::string>& List);
