// Layouters turn the meta items of a report into rendered rows: rows of cells,
// each cell a run of styled text segments with an alignment, a font role, a
// width and optional images and links. A layouter hands every row to the
// report's one renderer (HTML, plain text or print); it knows the report's
// content, the renderer only rows, cells and styles.
#pragma once

#include "DvReportStates.h"
#include "VtGraphics.h"
#include "VtLineParse.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDvReport;
class TMetaItem;
class TMetaReport;
class TReportPrinter;

enum TContentAlign : std::uint8_t {
  caWrap,  // left-aligned text that may wrap onto several lines when printed
  caLeft,
  caCenter,
  caRight,
};

enum TRenderedRowTreatment : std::uint8_t {
  rowNormal,  // a plain row, outside any section
  rowAll,     // a section of one row
  rowBegin,
  rowEnd,
  rowMiddle,
  rowSubAll,  // a subsection of one row
  rowSubEnd,
};
// The HTML row class of a treatment ("SectionAll", ...; empty for rowNormal).
std::string_view RowTreatmentClass(TRenderedRowTreatment Treatment);

// The cell kinds the base layouter uses; layouts number their own from 3.
inline constexpr std::int32_t CellKindPlain = 0;
inline constexpr std::int32_t CellKindPath = 1;  // the print renderer shortens its last segment to fit
inline constexpr std::int32_t CellKindHeader = 2;

// One styled run of text. A line break inside the text is one character 0.
struct TRenderedSeg {
  std::u16string Text;
  std::int32_t Style = 0;  // a layout-defined segment kind; 0 is plain text
};

// One positioned piece of a cell's text on a printed page.
struct TRendered {
  std::int32_t Line = 0;  // line within the cell, from 0
  TRenderedSeg Seg;
  std::int32_t X = 0;  // left position on the page
};

struct TRenderedRect {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TRenderedRect&, const TRenderedRect&) = default;
};

class TRenderedCell {
public:
  TContentAlign Align = caWrap;
  TFontType FontType = fBody;
  std::int32_t LineHeight = 0;     // print: height of one line of the cell
  std::int32_t ImageIndex = -1;    // a report image drawn before the first segment
  bool Stretch = false;            // takes a share of the width the fixed cells leave
  std::int32_t X = 0;              // print: left edge on the page
  std::int32_t LineImageCount = 0; // leading tree-line characters of the first segment drawn as images
  std::int32_t MaxWidth = 0;       // widest content so far: characters (text) or pixels (print)
  TRenderedRect Rect;              // print: the cell's box on the current page
  std::vector<TRendered> Rendered; // print: the text broken into positioned pieces
  std::vector<TRenderedSeg> Segs;
  TRenderedCell* HeaderCell = nullptr;  // the header cell of this body cell's column
  std::int32_t Kind = CellKindPlain;
  std::string Link;          // when set, the HTML renderer links each segment to it
  std::int32_t Width = 0;    // printer pixels; 0 unless the output is the printer

  std::int32_t SegCount() const { return static_cast<std::int32_t>(Segs.size()); }
  // The segments' texts one after the other.
  std::u16string Text() const;
};

class TRenderedRow {
public:
  TRenderedRow() = default;
  TRenderedRow(const TRenderedRow&) = delete;
  TRenderedRow& operator=(const TRenderedRow&) = delete;

  TVtLineEnding LineEnding = leLF;  // how the text renderers end the row's line
  TRenderedRowTreatment Treatment = rowNormal;

  void SetTreatmentEx(bool First, bool Last, bool Sub);
  void Clear() { FCells.clear(); }
  // Empties the segments of every cell; the cells stay.
  void ClearSegs();
  std::int32_t Add(std::unique_ptr<TRenderedCell> Cell);
  TRenderedCell& GetCells(std::int32_t Index) const;
  std::int32_t GetCount() const { return static_cast<std::int32_t>(FCells.size()); }

private:
  std::vector<std::unique_ptr<TRenderedCell>> FCells;
};

// The base of every report layout. Construction builds the fixed rows (header
// and footer fonts, a path line, a text line, the page header); a subclass's
// constructor adds its own header and body cells. The report component makes
// one layouter per report state it uses, through the state's GetLayouterClass.
class TLayouter {
public:
  explicit TLayouter(TReportState& AState);
  TLayouter(const TLayouter&) = delete;
  TLayouter& operator=(const TLayouter&) = delete;
  virtual ~TLayouter();

  // Colours and styles of cell and segment kinds.
  virtual TVtColorStyle CellColorStyles(std::int32_t Kind, bool Mono) const;
  virtual void CellMeasuringBegin();
  virtual void CellMeasuringEnd();
  virtual bool CellStrikeout(std::int32_t Kind) const;
  virtual std::string HTMLCellNames(std::int32_t Kind) const;
  virtual std::string HTMLSegNames(std::int32_t Kind) const;
  virtual void HTMLStylesheetBuild(std::vector<std::string>& Lines);
  virtual void HTMLStylesheetReplace(std::string& Line);
  virtual std::string HTMLTableName() const = 0;
  virtual bool IsFirst(std::int32_t Index) const;
  virtual bool IsLast(std::int32_t Index) const;
  virtual bool NeedsCellMeasuring() const;
  virtual bool PrintAllChars() const;
  virtual void RenderBody();
  virtual void RenderFooter();
  virtual void RenderGap();
  virtual void RenderHeader();
  virtual void RenderItem(TMetaItem& Item, std::int32_t Index);
  virtual void RenderMultiFooter();
  virtual void RenderMultiHeader();
  virtual TVtColorStyle SegColorStyles(std::int32_t Kind, bool Mono) const;
  virtual bool SuppressPageBreaks() const;
  virtual bool SuppressTitle() const;

  // Cells. Widths are in inches and count only when printing.
  std::int32_t AddCellEx(TRenderedRow& Row, TContentAlign Align, TFontType FontType, std::int32_t Kind,
                         bool Stretch, double Width);
  std::int32_t AddHeaderCell(TContentAlign Align, double Width, bool Stretch);
  std::int32_t AddBodyCell(TContentAlign Align, double Width, std::int32_t Kind, std::int32_t HeaderIndex,
                           bool Stretch);
  std::int32_t AddBodyCell();
  // Appends Text (UTF-8; invalid bytes become U+FFFD) as one segment; CR LF,
  // CR and LF each become one character 0.
  static void CellAddSeg(TRenderedCell& Cell, std::string_view Text, std::int32_t Style);
  static void CellAddPath(TRenderedCell& Cell, std::string_view Caption, std::string_view Path);
  // Distributes the printable width over the row's stretch cells (printing only).
  void Normalize(TRenderedRow& Row);

  void Render(TRenderedRow& Row);
  void RenderLine(std::string_view Text);
  void RenderLine(TRenderedRow& Row, std::string_view Text, TVtLineEnding LineEnding);
  void RenderPath(std::string_view Caption, std::string_view Path);
  void RenderSpecs(std::string_view Left, std::string_view Right);

  TRenderedRow& GetFontRow(TFontType FontType) { return FFontRows[FontType]; }
  // The report's printer; nullptr when there is none.
  TReportPrinter* GetPrinter() const;

  static std::string ColorStyleToCssStr(const TVtColorStyle& Style);
  // h + h div 4 + 2 for the absolute pixel height h, rounded up to even.
  static std::int32_t GetLineHeight(std::int32_t FontHeightPixels);

  // Style-sheet helpers for subclasses and the report dialogs.
  void HTMLCellBuild(std::int32_t Kind, std::vector<std::string>& Lines, std::string_view Mono,
                     std::string_view Extra);
  void HTMLSegBuild(std::int32_t Kind, std::vector<std::string>& Lines, std::string_view Mono);
  void HTMLCellReplace(std::int32_t Kind, std::string& Text) const;
  void HTMLSegReplace(std::int32_t Kind, std::string& Text) const;

  bool Measuring() const { return FMeasuring; }
  bool InBody() const { return FInBody; }
  void SetInBody(bool Value) { FInBody = Value; }
  TMetaReport* Meta() const { return FMeta; }
  void SetMeta(TMetaReport* Value) { FMeta = Value; }
  TRenderedRow& PathRow() { return FPathRow; }
  TRenderedRow& LineRow() { return FLineRow; }
  TRenderedRow& PageHeaderRow() { return FPageHeaderRow; }
  // The report component owning the state; nullptr for a state without one.
  TDvReport* Report() const { return FReport; }
  TReportState& State() const { return FState; }

protected:
  // Whether the report's renderer is the print renderer / the plain-text one.
  bool OutputIsPrinter() const;
  bool OutputIsPlainText() const;

private:
  bool FMeasuring = false;
  std::array<TRenderedRow, 3> FFontRows;
  bool FInBody = false;
  TMetaReport* FMeta = nullptr;
  TRenderedRow FPathRow;
  TRenderedRow FLineRow;
  TDvReport* FReport;
  TReportState& FState;
  TRenderedRow FPageHeaderRow;
};

// What a report state's GetLayouterClass answers for layouter class T.
template <class T>
std::unique_ptr<TLayouter> LayouterClassOf(TReportState& State)
{
  return std::make_unique<T>(State);
}

// The layouter of a report on two files: its header names them.
class TFileBaseLayouter : public TLayouter {
public:
  using TLayouter::TLayouter;

  virtual void RenderDisplayFilter();
  void RenderErrors();

  std::string HTMLTableName() const override;
  void RenderHeader() override;
  void RenderMultiHeader() override;

protected:
  // The report covers child comparisons of a folder.
  bool ReportIsChild() const;
};

// The base of folder-report layouters.
class TDirBaseLayouter : public TLayouter {
public:
  using TLayouter::TLayouter;
  std::string HTMLTableName() const override;
};
