// The folder benchmarks' trees: 1,000 folders of 100 files (sizes to 1 KiB)
// from a fixed seed, with a few files and folders that differ or exist on
// one side only (DirPeerLists.h).
#pragma once

#include "DirPeerLists.h"

inline TDirGenOptions DirBenchTrees()
{
  TDirGenOptions options;
  options.Seed = 2026;
  options.Folders = 1000;
  options.FilesPerFolder = 100;
  options.MaxSize = 1024;
  options.SizeDiffs = 5;
  options.ContentDiffs = 5;
  options.LeftOnly = 5;
  options.RightOnly = 5;
  options.LeftOnlyFolders = 2;
  options.RightOnlyFolders = 2;
  return options;
}
