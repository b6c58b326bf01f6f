// The rows of one sheet pair of the table map, filled in one of three ways
// chosen by the rules: key columns (each side's lines sorted by their key
// values and the two sequences merged, equal keys sharing a row), sorted
// alignment (each side's lines sorted by their important cells, then
// aligned) or line alignment in file order. Lines are aligned by the line
// aligner on their row texts: the important cells' texts (typed values in
// their normal text form unless the column compares as text, case and white
// space folded as the column's handling says) joined without separator.
// A header line of column names on either side is row 0.
//
// The rules the run needs are copied when it starts; the map's structure
// changes and every line read happen under the session's lock, per run of
// the aligner or per row, never for the whole pass.
#pragma once

#include "DvAlignLines.h"
#include "TableMap.h"
#include "TableRules.h"
#include "VtSort.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTableMapAligner;

// A line to realign by hand and the map row that holds it.
struct TTableMapRealignLine {
  std::int32_t Line = -1;
  std::int32_t Row = -1;
};
using TTableMapRealignLines = std::vector<TTableMapRealignLine>;

// A sort item: a line and its sort values (key values, or the important
// cells' values).
struct TTableMapSortItem {
  std::int32_t Index = -1;
  TTableValDynArray Vals;
};

// One side's lines through the external sorter (private temporary files,
// removed on error and cancellation). The sorter merges runs, so the lines
// are handed to it in chunks sorted in memory (up to ChunkBytes of items,
// the line index breaking ties): a large table merges in a pass or two.
class TTableMapSortList : public TVtSortList {
public:
  TTableMapSortList(TTableMapAligner& Aligner, TFile2Side Side, TJob* Job);

  static inline std::atomic<std::int64_t> ChunkBytes{std::int64_t{64} << 20};
  // Called with the count of lines read before each is read; tests raise
  // from it to cancel a sort midway.
  static inline void (*ReadFault)(std::int64_t Lines) = nullptr;

protected:
  void AssignItem(void* Dest, void* Source) override;
  bool Bigger(void* A, void* B) override;
  void CheckForCancel() override;
  void* CreateItem() override;
  void DestroyItem(void* Item) override;
  void* GetNextItem() override;
  void LoadItem(void* Item, TStream& Stream) override;
  void SaveItem(void* Item, TStream& Stream) override;

private:
  void FillChunk();

  TTableMapAligner& FAligner;
  const TFile2Side FSide;
  TJob* const FJob;
  std::int32_t FNext;  // the next line to read
  bool FEnd = false;
  std::int64_t FRead = 0;
  std::vector<TTableMapSortItem> FChunk;
  std::size_t FChunkNext = 0;
};

class TTableMapAligner : public TDvAlignLines {
public:
  TTableMapAligner(TTableMap& Map, std::int32_t Sheet);
  void Run(TJob* Job);
  // Manual alignment: the left lines with the right lines, each side's in
  // the order given (the order of the rows holding them), the new rows
  // appended to Rows. With WindowStart below WindowEnd each new pair is
  // checked against the map's rows of that window, whose lines must all be
  // among the given ones: once a new pair is a row of it exactly, the rest
  // of the window already agrees, the realignment ends there and WindowEnd
  // becomes the row before.
  void Realign(TJob* Job, const std::array<TTableMapRealignLines, 2>& Lines, std::int32_t WindowStart,
               std::int32_t& WindowEnd, std::vector<TFile2IntegerArray>& Rows);

  // --- TDvAlignLines ---
  TDvAlignSettings GetSettings() override;
  void SetCapacity(std::int64_t Count) override;
  bool GetExists(TDvAlignSide Side, std::int32_t Index) override;
  std::string GetSigStr(TDvAlignSide Side, std::int32_t Index, bool Closeness) override;
  std::string GetStr(TDvAlignSide Side, std::int32_t Index) override;
  void Lock() override;
  void Unlock() override;

  // Orders values element by element (TableValCompare), a shorter equal
  // prefix first.
  static int SortListCompare(const TTableValDynArray& A, const TTableValDynArray& B);

private:
  friend class TTableMapSortList;
  // The handling of a map column (the rules copied for the run stay as they
  // are, so each column's is looked up once).
  const TTableHandling& Handling(std::int32_t Col);
  // The line's text for the aligner (kept with the line's cells until the
  // next line is read), the raw cell texts of all
  // columns or the normalised texts of the important ones.
  const std::string& RowText(TFile2Side Side, std::int32_t Index, bool Raw, bool ImportantOnly);
  // Map columns appended for cells past the known ones, paired by position.
  void UpdateCols(TFile2Side Side, std::int32_t Line);
  TTableValDynArray KeyVals(TFile2Side Side, std::int32_t Line);
  TTableValDynArray SortVals(TFile2Side Side, std::int32_t Line);
  // The next line's sort item (under the lock); false past the last line.
  bool SortListGetItem(TFile2Side Side, TTableMapSortItem& Item);
  void SortSide(TJob* Job, TFile2Side Side);
  // One sorted item of a side merged into the rows; nullptr ends the side.
  void KeysAdd(TFile2Side Side, const TTableMapSortItem* Item);
  void KeysMerge(TFile2Side Side, const TTableMapSortItem* Item);
  void AddRows(void* Sender, TJob* Job, std::int32_t Left, std::int32_t Right, std::int32_t Count);
  void AddRealigned(void* Sender, TJob* Job, std::int32_t Left, std::int32_t Right, std::int32_t Count);
  // Rows First.. were added: the first ColWidthRows of them measured.
  void Added(std::int32_t First);
  void AddRow(std::int32_t Left, std::int32_t Right);
  std::int32_t LineOf(TFile2Side Side, std::int32_t Index) const;

  TTableMap& FMap;
  const std::int32_t FSheet;
  TLineAlignDef FAlignDef;
  TTableCols FCols;
  TVtIntegerDynArray FKeys;
  bool FSort = false;
  TTableConLineList* FLists[2] = {nullptr, nullptr};
  std::int32_t FStart[2] = {0, 0};
  std::int32_t FColCounts[2] = {0, 0};
  std::vector<std::int32_t> FOrders[2];
  std::int32_t FPos[2] = {0, 0};
  bool FDone[2] = {false, false};
  bool FOrdered = false;
  std::vector<const TTableHandling*> FHandlings;
  std::vector<std::int32_t> FConCols;
  // The last line read per side (the aligner asks a line's texts one after
  // the other): its cells, and each cell's typed text once made.
  struct TLineCache {
    std::int32_t Line = -1;
    TTableValDynArray Vals;
    std::vector<std::string> Texts;
    std::vector<bool> Made;
    // The row text last made, for which kind of text and how many columns
    // (-1: none yet).
    std::string Text;
    int TextKind = -1;
    std::int32_t TextCols = 0;
  };
  TLineCache FCache[2];
  TLineCache& LineCells(TFile2Side Side, std::int32_t Line);
  // Manual alignment: where the new rows go, and the window check's state.
  std::vector<TFile2IntegerArray>* FRealigned = nullptr;
  const std::array<TTableMapRealignLines, 2>* FRealignLines = nullptr;
  bool FCheckTrail = false;
  std::int32_t FNext = 0, FWindowEnd = -1;
  // The widths of the first rows as they come (when the owner measures).
  std::unique_ptr<TTableColWidthsDetector> FDetector;
};
