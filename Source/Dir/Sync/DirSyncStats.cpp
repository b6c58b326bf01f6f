/*
 * Adds up the operations of a sync tree's rows and puts the totals into words. CalcRunStats walks
 * the tree once, and RunStatsText later hands each total to RunStatsStr and keeps the lines that
 * are not empty. Nothing is remembered between calls, so totals are only as fresh as the last
 * walk.
 */
#include "DirSyncStats.h"

#include "DirSyncTree.h"
#include "VtFormat.h"
#include "VtStrProcsConvert.h"

TDirSyncRunStats CalcRunStats(TDirSyncTree& Tree)
{
  TDirSyncRunStats stats{};
  for (PVtNode node = Tree.Next(true, Tree.Root()); node; node = Tree.Next(true, node)) {
    if (node == Tree.Root()) continue;
    const TDirSyncOp op = Tree.GetSyncOp(node);
    if (op == soLeave) continue;
    TDirSyncRunStat& stat = stats[op];
    if (Tree.GetIsFolder(node)) {
      ++stat.Folders;
      continue;
    }
    ++stat.Files;
    // For soPrompt the entry stays null: such a file is counted, but adds no bytes.
    IVfsEntry* entry = nullptr;
    if (op == soCopyLeft || op == soDeleteRight) entry = Tree.GetEntry(node, dsRight);
    else if (op == soCopyRight || op == soDeleteLeft) entry = Tree.GetEntry(node, dsLeft);
    if (entry && entry->Size() >= 1) stat.Bytes += entry->Size();
  }
  return stats;
}

std::string RunStatsStr(TDirSyncOp Op, std::int32_t Folders, std::int32_t Files, std::int64_t Bytes)
{
  struct TTexts {
    TVtResourceString Both, FoldersOnly, FilesOnly;
  };
  static constexpr TTexts Texts[] = {
      {SDirSyncCopyLeftBoth, SDirSyncCopyLeftFolders, SDirSyncCopyLeftFiles},
      {SDirSyncCopyRightBoth, SDirSyncCopyRightFolders, SDirSyncCopyRightFiles},
      {SDirSyncDeleteLeftBoth, SDirSyncDeleteLeftFolders, SDirSyncDeleteLeftFiles},
      {SDirSyncDeleteRightBoth, SDirSyncDeleteRightFolders, SDirSyncDeleteRightFiles},
  };
  if (Op == soPrompt) return Files > 0 ? Format(VtLoadResString(SDirSyncPromptFiles), {Files}) : std::string();
  if (Op == soLeave) return {};
  // soCopyLeft picks the first table row, so the table must keep the order of the enumeration.
  // soPrompt and soLeave have no row and have returned above.
  const TTexts& texts = Texts[Op - soCopyLeft];
  const std::string size = VtByteCountToStr(Bytes, false);
  // The texts pick arguments by position: folders 2 and files 5 read "5 file(s) and 2 folder(s)".
  if (Folders > 0 && Files > 0) return Format(VtLoadResString(texts.Both), {Folders, Files, size});
  if (Folders > 0) return Format(VtLoadResString(texts.FoldersOnly), {Folders});
  if (Files > 0) return Format(VtLoadResString(texts.FilesOnly), {Files, size});
  return {};
}

std::string RunStatsText(const TDirSyncRunStats& Stats)
{
  std::string text;
  for (int op = soCopyLeft; op <= soPrompt; ++op) {
    const TDirSyncRunStat& stat = Stats[static_cast<std::size_t>(op)];
    const std::string line = RunStatsStr(static_cast<TDirSyncOp>(op), stat.Folders, stat.Files, stat.Bytes);
    if (line.empty()) continue;
    // The line feed goes before each line but the first, so the text never ends with one.
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}
