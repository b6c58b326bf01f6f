// The table view's background work, each a thread job made in a
// jobs-cancel dialog's context: column width detection over every row of
// the sheet ("Resize Columns to Fit", the column resize dialog's Detect) or
// over the details panes' row, the sort of selected rows by chosen key
// columns, and the find bar's searches: find next or previous, find all,
// replace all and replace with prompting.
//
// A job disables its view from its construction to its completion
// (disabling nests), reads the session on a worker only under the session
// lock, and applies its result on the main thread when it completes; a job
// that failed or was cancelled applies nothing.
#pragma once

#include "DvFileFind.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "TableVal.h"
#include "VtSort.h"
#include "VtStrProcs.h"
#include "VtValueLists.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTableMapAlignItem;
class TTableSession;
class TTableView;

inline constexpr TVtResourceString STableResizing{"viewtablejobs.sresizing", "Resizing Columns"};
inline constexpr TVtResourceString STableResizingDesc{"viewtablejobs.sresizingdesc", "Measuring the columns' cells"};
inline constexpr TVtResourceString STableSorting{"viewtablejobs.ssorting", "Sorting"};
inline constexpr TVtResourceString STableSortingDesc{"viewtablejobs.ssortingdesc", "Calculating new order"};
inline constexpr TVtResourceString STableSearching{"viewtablejobs.ssearching", "Searching"};
inline constexpr TVtResourceString STableSearchingFor{"viewtablejobs.ssearchingfor", "Searching for \"%s\""};
inline constexpr TVtResourceString STableNotFound{"viewtablejobs.snotfound", "Text \"%s\" not found."};
inline constexpr TVtResourceString STableSelectedOccurrences{"viewtablejobs.sselected", "Selected %d occurrences."};

// Text with every match of Find replaced: the unchanged text is searched
// from its first character, each search continuing after the end of the
// match before, and each replacement goes in at its match's position
// shifted by the length changes of the earlier ones.
std::string TableReplaceCellStr(TVtFind& Find, const std::string& Text);

// A sort key: a display column of the current sheet and its direction.
struct TTableSortKey {
  std::int32_t Col = 0;
  bool Down = false;
};
using TTableSortKeyDynArray = std::vector<TTableSortKey>;

class TTableJob : public TThreadJob {
public:
  // Disables View until the completion; Sheet is its current sheet.
  TTableJob(TJobContext* AContext, TTableView* AView);
  TTableView* View() const { return FView; }
  TTableSession& Session() const { return *FSession; }
  const std::int32_t Sheet;

protected:
  // Enables the view again; every completion calls it first.
  void DoCompleted() override;
  // The job ran to its end and its view still exists.
  bool Succeeded() const { return Status() == jsSuccess && *FAlive; }
  bool ViewAlive() const { return *FAlive; }

private:
  TTableView* FView;
  TTableSession* FSession;
  std::shared_ptr<bool> FAlive;
};

// Measures the map columns Cols over every map row of the sheet; the
// completion makes the measurements the columns' detected widths and resets
// their stored widths to automatic.
class TTableColDetectSizeJob : public TTableJob {
public:
  TTableColDetectSizeJob(TJobContext* AContext, TTableView* AView, std::vector<int> ACols);
  std::vector<int> Cols;
  // By position in Cols.
  std::vector<int> Widths;
  // The map rows measured; Last below 0: to the sheet's last.
  std::int32_t FirstRow = 0;
  std::int32_t LastRow = -1;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Every map column of the view's current sheet.
class TTableColDetectSizeAllJob : public TTableColDetectSizeJob {
public:
  TTableColDetectSizeAllJob(TJobContext* AContext, TTableView* AView);
};

// Every map column of the view's current sheet over the one row in the
// view's DetailsSizingItem; the widths go to the details panes only.
class TTableColDetectSizeDetailsJob : public TTableColDetectSizeAllJob {
public:
  TTableColDetectSizeDetailsJob(TJobContext* AContext, TTableView* AView);

protected:
  void DoCompleted() override;
};

// The map columns the caller gives.
class TTableColDetectSizeRangeJob : public TTableColDetectSizeJob {
public:
  using TTableColDetectSizeJob::TTableColDetectSizeJob;
};

// Sorts the current editor's selected rows by Keys on the current side:
// Execute computes the order, the completion rewrites the selected cells
// row by row in that order as one undo group ("Sort"). Equal keys keep the
// rows' order; a single row sorts nothing. Only the side's own rows take
// part (a row it lacks stays a gap, never becomes a row of empty cells), and
// the block's columns include the hidden ones between the selected ones,
// reaching the sheet's edge from the first or last shown column: a sort
// never separates a row from the cells the view does not show.
class TTableSortJob : public TTableJob {
public:
  // HasNames: the selection's first row holds column names and stays.
  TTableSortJob(TJobContext* AContext, TTableView* AView, bool HasNames, TTableSortKeyDynArray AKeys);
  const TTableSortKeyDynArray Keys;
  // The selection's corners (display positions), Low's row past the names.
  TVtInteger2Pos Low;
  TVtInteger2Pos High;
  const TFile2Side Side;
  // Row numbers in sorted order.
  std::vector<std::int32_t> Order;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Manual realignment: the view's marked rows of the other side with the
// current side's selection (map rows). Execute has the map make the
// realignment item under the session lock; the completion cancels the
// marking and, when an item was made, adds it to the undo stack as one
// group ("Align With"), which performs it, keeping the cursor on its content
// row. The item is dropped when the sheet's rows changed meanwhile.
class TTableAlignWithJob : public TTableJob {
public:
  TTableAlignWithJob(TJobContext* AContext, TTableView* AView);
  ~TTableAlignWithJob() override;
  std::array<TFile2IntegerArray, 2> Ranges;
  const TFile2Side Side;
  // Owned until handed to the undo stack.
  std::unique_ptr<TTableMapAlignItem> Item;

protected:
  void Execute() override;
  void DoCompleted() override;

private:
  std::int32_t FMapCount = -1;
};

// A sort item: a row and its key values in key order.
struct TTableSortItem {
  std::int32_t Row = -1;
  TTableValDynArray Vals;
};

// The job's rows through the external sorter, handed to it in chunks sorted
// in memory (up to ChunkBytes of items, the row breaking ties); its
// temporary files hold each item as the row number followed by the key
// values in their stream form.
class TTableSortList : public TVtSortList {
public:
  explicit TTableSortList(TTableSortJob& AJob);

  static inline std::atomic<std::int64_t> ChunkBytes{std::int64_t{64} << 20};
  // Called with each row before it is read; tests cancel from it midway.
  static inline void (*ReadFault)(std::int32_t Row) = nullptr;
  // Orders A and B by the job's keys, then by row: below 0 when A first.
  int Compare(const TTableSortItem& A, const TTableSortItem& B) const;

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

  TTableSortJob& FJob;
  std::int32_t FRow;  // the next row to read
  std::vector<TTableSortItem> FChunk;
  std::size_t FChunkNext = 0;
};

// ---------------------------------------------------------------------------
// Searches. Each reads the view's search object (TTableView::Find), which
// the find bar filled and nothing changes while the view is disabled. Cells
// are visited in reading order: row by row, within a row side by side in
// the search object's side order, within a side column by column (right to
// left going back); a cell counts when its text holds a match. Without the
// wrap option a search ends past the last (first) row; with it the search
// goes on at the other end once and ends when it comes back to the first
// cell it tested.

class TTableFindBaseJob : public TTableJob {
public:
  // Starts on the view's current side and editor: with Next and
  // AFromCurrent equal at the selection's first corner, else at its last;
  // AFromCurrent tests that cell itself first.
  TTableFindBaseJob(TJobContext* AContext, TTableView* AView, bool ANext, bool AFromCurrent);
  TFileFind& Find;
  // The search began in a details pane: hits show in the pane of that kind.
  const bool Details;
  bool FromCurrent;
  bool Next;
  // Row -1 when the sheet has no rows or no columns.
  TVtInteger2Pos StartPos{-1, 0};
  const TFile2Side StartSide;

protected:
  // Under the session lock: moves Side and Pos to the next cell whose text
  // holds a match; false when there is none.
  bool FindCell(TFile2Side& Side, TVtInteger2Pos& Pos, bool& Wrapped);
  // The side's text of the cell (empty for a row or cell the side lacks).
  std::string CellStr(TFile2Side Side, const TVtInteger2Pos& Pos) const;
  // The search text's not-found message.
  std::string NotFoundText() const;

private:
  bool Advance(TFile2Side& Side, TVtInteger2Pos& Pos, bool& Wrapped, std::int32_t Rows, std::int32_t Cols) const;

  bool FTested = false;
  TFile2Side FFirstSide = fsLeft;
  TVtInteger2Pos FFirst{-1, -1};
};

class TTableFindJob : public TTableFindBaseJob {
public:
  using TTableFindBaseJob::TTableFindBaseJob;
  bool Found = false;
  TVtInteger2Pos Pos{-1, -1};
  TFile2Side Side = fsLeft;
  bool Wrapped = false;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Every row holding a match, once per side; the completion selects them in
// the start side's main grid.
class TTableFindAllJob : public TTableFindBaseJob {
public:
  using TTableFindBaseJob::TTableFindBaseJob;
  std::vector<std::int32_t> Rows;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// Every matching cell from the current one on (AWholeSheet: from the first
// cell forwards) gets its text with every match replaced, written by the
// completion as one undo group ("Replace").
class TTableReplaceAllJob : public TTableFindBaseJob {
public:
  TTableReplaceAllJob(TJobContext* AContext, TTableView* AView, bool ANext, bool AWholeSheet);
  struct TItem {
    TVtInteger2Pos Pos;
    TFile2Side Side = fsLeft;
    std::string Text;  // the cell's new text
    std::int32_t MapRow = -1;
    std::int32_t MapCol = -1;
  };
  std::vector<TItem> Items;
  // The item whose position the undo group's end takes.
  std::size_t Index = 0;

protected:
  void Execute() override;
  void DoCompleted() override;
};

// A find whose hit, when there is one, asks the view whether to replace it
// (TTableView::ReplacePrompt); Continue: the prompting goes on afterwards.
class TTableReplacePromptJob : public TTableFindJob {
public:
  TTableReplacePromptJob(TJobContext* AContext, TTableView* AView, bool ANext, bool AFromCurrent, bool AContinue);
  const bool Continue;

protected:
  void DoCompleted() override;
};
