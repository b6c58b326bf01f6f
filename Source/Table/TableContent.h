// One side of a table comparison: the line content (stream, conversions,
// code page, line list) turned into sheets of rows of cells.
//
// - TTableContent: needs 0 to 2 are the line content's; need 2 first decides
//   the side's cell format (FmtAlt, else the format's, else detected from the
//   stream) or, for the conversions convertHTMLTable and convertMSExcel,
//   extracts the tables into one sheet each, re-encoded as tab-delimited,
//   double-quoted UTF-8 lines. Need 3 settles the parser's options, the
//   regional settings (RgnAlt, else the format's, else the system's), splits
//   the first TableCellizeRows rows of every sheet and decides per sheet
//   whether its first row holds names (the side's override, else the
//   format's FirstKind, else detected). Property indexes of the session's
//   notices: ipFirstKindAlt, ipFmtAlt and ipRgnAlt plus the side.
// - TTableConLineList: one sheet. Its per-line data is two handles (16
//   bytes): the row's cell difference marks and its cells, one block made on
//   first use holding each cell's boundaries in the line's text and a slot for
//   its detected value (numbers by their used digits only). GetCellVals makes
//   TTableVal records of them.
//
// Edits are text edits of a row's line (InsertCreate and DeleteCreate of the
// line list), performed as they join the TVtEditList they are built into;
// an error on the way takes back and frees what was made (UndoClear) and
// passes the error on, so the content is left as it was. The cells of a row
// are freed with the line's data when the row is edited.
//
// Fixed widths: CharPerLine is their sum in 64 bits, capped at the line
// parser's limit; a cell that would end past it cannot be reached, sets the
// loss flag and writes nothing. A row too short for the column is padded
// with spaces to the column's start.
//
// Threads: the needs run on the side's job thread; cells are split on
// whichever thread asks, under the session's lock.
#pragma once

#include "DvFileMods.h"
#include "DvLineSession.h"
#include "TableExtract.h"
#include "TableFormat.h"
#include "TableVal.h"
#include "VtCellParse.h"
#include "VtSparseList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TTableContent;

inline constexpr TVtResourceString STableQualifierError{"tablecontent.sdlmqualifiererror",
                                                        "Trailing Qualifier Not Found"};
inline constexpr TVtResourceString STableConversionLog{"tablecontent.sconversionlog", "%0:s: %1:s: %2:s"};

// The rows of each sheet split when it loads, for its column count and its
// header detection; later rows are split when first asked for.
inline constexpr std::int32_t TableCellizeRows = 128;

using TFileDiffDynArray = std::vector<TFileDiff>;

// A cell as an edit sees it: the delimiter before it (empty for the first
// cell), its raw text in the line (qualifiers and doubled qualifiers
// included) and its value. Text-before and raw text of all cells of a row
// joined give the row's line text.
struct TVtCellEx {
  std::string TextBefore;
  std::string Raw;
  std::string Value;

  friend bool operator==(const TVtCellEx&, const TVtCellEx&) = default;
};
using TVtCellExDynArray = std::vector<TVtCellEx>;

struct TTableCellBlock;
struct TTableCellBlockFree {
  void operator()(TTableCellBlock* Block) const noexcept;
};
// The per-line data of a sheet.
struct TTableLineData {
  std::unique_ptr<TFileDiffDynArray> Diffs;
  std::unique_ptr<TTableCellBlock, TTableCellBlockFree> Cells;
};
static_assert(sizeof(TTableLineData) == 16);

class TTableConLineList : public TLineConLineList {
public:
  explicit TTableConLineList(TLineContent& AContent);

  TTableContent& GetCon() const;

  bool HasColNames = false;
  std::int32_t SheetIndex = 0;
  // The most cells of any row split so far.
  std::int32_t ColCount = 0;
  std::string SheetName;

  // Splits the row's text when it has no cells yet (nothing for a row that
  // does not exist).
  void Cellize(std::int32_t Row);
  // The row's cells (reading more of the file when needed); empty when the
  // row does not exist. Values not yet detected are valDetect.
  TTableValDynArray GetCellVals(std::int32_t Row);
  // The same into Vals, whose records (and their texts' room) are reused.
  void GetCellVals(std::int32_t Row, TTableValDynArray& Vals);
  // The same with every value detected under the content's regional
  // settings, kept with the row for later calls.
  TTableValDynArray DetectCellVals(std::int32_t Row);
  // Row 0's cell texts, padded with empty names to ColCount.
  std::vector<std::string> GetColNames();
  // The row's difference marks; a negative or missing row has none and
  // setting them there does nothing.
  TFileDiffDynArray GetDiffs(std::int32_t Row);
  void SetDiffs(std::int32_t Row, TFileDiffDynArray Marks);
  // Drops the row's cached judgement (nothing is allocated).
  void ClearDiffs(std::int32_t Row);

  // The row's cells for an edit; a row ending in a delimiter has one more,
  // empty cell, an empty row none.
  TVtCellExDynArray GetCells(std::int32_t Row);
  // Makes Cells reach index Col; new cells have the first delimiter as
  // text-before (the first cell of an empty row none).
  void CellsFixUp(TVtCellExDynArray& Cells, std::int32_t Col) const;
  // Adds the items replacing the row's text by the cells joined: a deletion
  // of the current text (when there is any), then an insertion at the
  // row's start.
  void ModifyAdd(TVtEditList& List, std::int32_t Row, const TVtCellExDynArray& Cells);
  // The items that set one cell; Lost tells that characters were dropped
  // (or, for a fixed-width column that cannot be reached, that nothing was
  // written).
  void ModifyCellCreateList(TVtEditList& List, std::int32_t Row, std::int32_t Col, const std::string& Text,
                            bool& Lost);
  // An empty column before Col, or column Col deleted, in every row.
  void InsertColCreateList(TVtEditList& List, std::int32_t Col);
  void DeleteColCreateList(TVtEditList& List, std::int32_t Col);
  // One item inserting an empty row before Row (Row = the line count
  // appends), or deleting row Row.
  TVtEditItemPtr InsertItemCreate(std::int32_t Row);
  TVtEditItemPtr DeleteItemCreate(std::int32_t Row);

  // Called before the items of each row are made; tests raise from it to
  // see a list that fails midway.
  static inline void (*EditFault)(std::int32_t Row) = nullptr;

protected:
  void DataDestroy(void* Data) override;

private:
  TTableLineData* LineData(std::int32_t Row);
  // The value of the cell whose raw text is Raw at column Col.
  std::string CellValue(std::string_view Raw, std::int32_t Col) const;
  // Runs Build into List, which is emptied first; an error takes back and
  // frees what was made and passes on.
  template <typename F>
  void CreateList(TVtEditList& List, const F& Build);
};

class TTableContent : public TLineContent {
public:
  explicit TTableContent(TFileSession& ASession);
  ~TTableContent() override;

  enum : std::int32_t { ipFirstKindAlt = 31, ipFmtAlt = 33, ipRgnAlt = 35 };

  // A delimited line longer than this many UTF-16 units fails to load
  // ("Trailing Qualifier Not Found"); 0: the line parser's own limit.
  // Lowered by tests.
  static inline std::int32_t DelimitedLineLimit = 0;

  // --- TLineContent ---
  int NeedHigh() const override { return 3; }
  void ProcessNeedRun(TJob* Job, int Need) override;
  void NeedsChanged() override;
  bool ConfirmSave(const TFileFormat& Format) const override;
  bool GetCodePageNoEdit() const override;
  // Fixed widths: their sum (capped at the parser's limit); delimited:
  // DelimitedLineLimit.
  std::int32_t CharPerLine() const override;
  void ParserEndingIgnored(const TVtLine& Line, bool& Ignored) override;
  // Delimited formats, whose quoted cells may hold line breaks.
  bool ParserEndingIgnoredUsed() const override { return FParser.Fmt.Widths.empty(); }

  // --- sheets ---
  std::int32_t ListCount() const { return static_cast<std::int32_t>(FLists.size()); }
  TTableConLineList& GetLists(std::int32_t Index) const { return *FLists.at(static_cast<std::size_t>(Index)); }
  TTableFormat* GetFormat() const;
  // The effective cell format and the parser that reads it.
  const TVtCellFmt& GetFmt() const { return FParser.Fmt; }
  const TVtCellParser& Parser() const { return FParser; }
  // The effective regional settings (after need 3).
  const TTableRgn& Rgn() const { return FRgn; }
  // Extracted tables: HTML or workbook sheets, whose cell format is fixed.
  bool HasSheets() const;
  bool GetFmtNoEdit() const { return HasSheets(); }

  // --- the side's overrides ---
  TTableFirstKind GetFirstKindAlt(std::int32_t Sheet) const { return FFirstKindAlt.Get(Sheet, firstDetect); }
  void SetFirstKindAlt(std::int32_t Sheet, TTableFirstKind Kind);
  const TVtSparseList<TTableFirstKind>& FirstKindAltList() const { return FFirstKindAlt; }
  void SetFirstKindAltList(const TVtSparseList<TTableFirstKind>& List);
  const TVtCellFmt& FmtAlt() const { return FFmtAlt; }
  void SetFmtAlt(TVtCellFmt Value);
  const TTableRgn& RgnAlt() const { return FRgnAlt; }
  void SetRgnAlt(TTableRgn Value);

private:
  friend class TTableConLineList;
  // Need 2 for extracted tables; false when the side has none to extract.
  bool ExtractSheets(TJob* Job);
  // Need 2 otherwise: the effective cell format.
  void DecideFmt();
  // Need 3.
  void CellizeSheets();
  void Announce(std::int32_t Index, const std::function<void()>& Change);

  TVtSparseList<TTableFirstKind> FFirstKindAlt;
  TVtCellFmt FFmtAlt;
  std::vector<TTableConLineList*> FLists;  // sheet 0 is the inherited list
  std::vector<std::unique_ptr<TTableConLineList>> FOwnLists;  // sheets 1 and up
  TVtCellParser FParser;
  TTableRgn FRgn;
  TTableRgn FRgnAlt;
};
