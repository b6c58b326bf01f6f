// The table view's background work, each a thread job made in a
// jobs-cancel dialog's context: column width detection over every row of
// the sheet ("Resize Columns to Fit", the column resize dialog's Detect) and
// the sort of selected rows by chosen key columns.
//
// A job disables its view from its construction to its completion
// (disabling nests), reads the session on a worker only under the session
// lock, and applies its result on the main thread when it completes; a job
// that failed or was cancelled applies nothing.
#pragma once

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
#include <vector>

class TTableMapAlignItem;
class TTableSession;
class TTableView;

inline constexpr TVtResourceString STableResizing{"viewtablejobs.sresizing", "Resizing Columns"};
inline constexpr TVtResourceString STableResizingDesc{"viewtablejobs.sresizingdesc", "Measuring the columns' cells"};
inline constexpr TVtResourceString STableSorting{"viewtablejobs.ssorting", "Sorting"};
inline constexpr TVtResourceString STableSortingDesc{"viewtablejobs.ssortingdesc", "Calculating new order"};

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
// rows' order; a single row sorts nothing.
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
