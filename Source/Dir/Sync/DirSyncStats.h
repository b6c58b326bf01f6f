// What a Folder Sync run would do, as the sync view shows it above the tree:
// per operation the folders, files and bytes of the rows that carry it, and
// one line of text per operation. Pure functions over the tree and numbers.
#pragma once

#include "DirRules.h"

#include <array>
#include <cstdint>
#include <string>

class TDirSyncTree;

struct TDirSyncRunStat {
  std::int32_t Folders = 0;
  std::int32_t Files = 0;
  std::int64_t Bytes = 0;
  bool operator==(const TDirSyncRunStat&) const = default;
};
// Indexed by TDirSyncOp (soLeave stays zero).
using TDirSyncRunStats = std::array<TDirSyncRunStat, soPrompt + 1>;

// Every row below the root: a folder with an operation counts one folder, a
// file one file under its operation; a copy to the left or a deletion on the
// right adds the right entry's size, a copy to the right or a deletion on
// the left the left one's, when it is at least 1 (zero and unknown sizes add
// nothing).
TDirSyncRunStats CalcRunStats(TDirSyncTree& Tree);

// One line: the copy and delete operations name folders and files (with the
// size text of Bytes) as they have them, soPrompt the files to ask about;
// "" for soLeave and for nothing to do.
std::string RunStatsStr(TDirSyncOp Op, std::int32_t Folders, std::int32_t Files, std::int64_t Bytes);
// The lines of soCopyLeft to soPrompt that have something, joined by line
// feeds.
std::string RunStatsText(const TDirSyncRunStats& Stats);

inline constexpr TVtResourceString SDirSyncCopyLeftBoth{"dirsyncstats.scopyleftboth",
                                                        "Copy %1:d file(s) and %0:d folder(s) to left, %2:s"};
inline constexpr TVtResourceString SDirSyncCopyLeftFolders{"dirsyncstats.scopyleftfolders", "Copy %d folder(s) to left"};
inline constexpr TVtResourceString SDirSyncCopyLeftFiles{"dirsyncstats.scopyleftfiles", "Copy %0:d file(s) to left, %1:s"};
inline constexpr TVtResourceString SDirSyncCopyRightBoth{"dirsyncstats.scopyrightboth",
                                                         "Copy %1:d file(s) and %0:d folder(s) to right, %2:s"};
inline constexpr TVtResourceString SDirSyncCopyRightFolders{"dirsyncstats.scopyrightfolders",
                                                            "Copy %d folder(s) to right"};
inline constexpr TVtResourceString SDirSyncCopyRightFiles{"dirsyncstats.scopyrightfiles",
                                                          "Copy %0:d file(s) to right, %1:s"};
inline constexpr TVtResourceString SDirSyncDeleteLeftBoth{"dirsyncstats.sdeleteleftboth",
                                                          "Delete %1:d file(s) and %0:d folder(s) on left, %2:s"};
inline constexpr TVtResourceString SDirSyncDeleteLeftFolders{"dirsyncstats.sdeleteleftfolders",
                                                             "Delete %d folder(s) on left"};
inline constexpr TVtResourceString SDirSyncDeleteLeftFiles{"dirsyncstats.sdeleteleftfiles",
                                                           "Delete %0:d file(s) on left, %1:s"};
inline constexpr TVtResourceString SDirSyncDeleteRightBoth{"dirsyncstats.sdeleterightboth",
                                                           "Delete %1:d file(s) and %0:d folder(s) on right, %2:s"};
inline constexpr TVtResourceString SDirSyncDeleteRightFolders{"dirsyncstats.sdeleterightfolders",
                                                              "Delete %d folder(s) on right"};
inline constexpr TVtResourceString SDirSyncDeleteRightFiles{"dirsyncstats.sdeleterightfiles",
                                                            "Delete %0:d file(s) on right, %1:s"};
inline constexpr TVtResourceString SDirSyncPromptFiles{"dirsyncstats.spromptfiles", "Prompt for %d file(s)"};
