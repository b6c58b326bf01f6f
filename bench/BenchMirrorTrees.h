// The trees the mirror benchmarks synchronise, made once in the benchmark's
// folder: "source", the folder benchmark's tree (100,000 files in 1,000
// folders) after 1 % of its files were changed, 1 % added and 1 % removed;
// "before", the tree as it was; and for each side ("ours", "peer") a target
// "changed-<side>" and "equal-<side>", both copies of "before".
#pragma once

#include <cstdint>
#include <string>

struct TDirGenOptions;  // DirPeerLists.h

// The folder benchmark's tree: 100,000 files of up to 1 KiB in 1,000 folders.
TDirGenOptions BenchFolderTreeOptions(std::uint32_t Seed);
void BenchMirrorTreesPrepare(const std::string& Folder);
// Replaces To with a copy of From (cp -a).
void BenchCopyTree(const std::string& From, const std::string& To);
// "equal" when Target holds what Source holds (rsync -rcn --delete lists
// nothing), else what differs; Target is then put back from Pristine, or
// left an empty folder when Pristine is empty, and what that wrote is
// flushed to the disk (syncfs), so no run pays for the set-up's writes.
std::string BenchMirrorCheck(const std::string& Source, const std::string& Target, const std::string& Pristine);
