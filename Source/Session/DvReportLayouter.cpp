// Rendered rows and the layouter base: fixed rows, cell construction,
// proportional print widths, the style-sheet helpers and the body loop.
#include "DvReportLayouter.h"

#include "DvMetaReport.h"
#include "DvReport.h"
#include "DvReportPrint.h"
#include "DvReportRenderers.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr TVtResourceString SLayBaseFolder{"dvreportlayouter.sbasefolder", "Base folder:"};
constexpr TVtResourceString SLayLeftBaseFolder{"dvreportlayouter.sleftbasefolder", "Left base folder:"};
constexpr TVtResourceString SLayRightBaseFolder{"dvreportlayouter.srightbasefolder", "Right base folder:"};
constexpr TVtResourceString SLayFile{"dvreportlayouter.sfile", "File:"};
constexpr TVtResourceString SLayLeftFile{"dvreportlayouter.sleftfile", "Left file:"};
constexpr TVtResourceString SLayRightFile{"dvreportlayouter.srightfile", "Right file:"};
// Format receives exactly one argument for this text, the whole caption line, so a translation has
// to keep its single %s.
constexpr TVtResourceString SLayContinuedFmt{"dvreportlayouter.scontinuedfmt", "%s (continued)"};
constexpr TVtResourceString SLayContinued{"dvreportlayouter.scontinued", "(continued)"};
constexpr TVtResourceString SLayLeftError{"dvreportlayouter.slefterror", "Left error:"};
constexpr TVtResourceString SLayRightError{"dvreportlayouter.srighterror", "Right error:"};
constexpr TVtResourceString SLayError{"dvreportlayouter.serror", "Error:"};
constexpr TVtResourceString SLayMode{"dvreportlayouter.smode", "Mode:"};
constexpr TVtResourceString SLayIgnoringUnimportant{"dvreportlayouter.signoringunimportant",
                                                    "Ignoring Unimportant"};
constexpr TVtResourceString SLayJustSelection{"dvreportlayouter.sjustselection", "Just Selection"};

// Names up to this many bytes share one header line.
constexpr std::size_t ShortHeaderNameBytes = 40;

// Page-header cell widths in inches.
constexpr double PageHeaderLeftWidth = 1.7;
// Together with PageHeaderLeftWidth this is the fixed part of the page header; the centre cell
// stretches over the rest. With 7.5 printable inches, 7.5 - 1.7 - 1.5 leaves it 4.3.
constexpr double PageHeaderRightWidth = 1.5;

// ColorToRGB comes first because a TColor may name a system colour, which has no channels to read
// until it is resolved. The buffer holds '#', six hex digits and the terminator exactly; channels
// 255, 128 and 0 give "#FF8000".
std::string CssColor(TColor Color)
{
  const TColor rgb = ColorToRGB(Color);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", Red(rgb), Green(rgb), Blue(rgb));
  return text;
}

}  // namespace

// The views point at string literals, so callers may keep them for as long as they like.
std::string_view RowTreatmentClass(TRenderedRowTreatment Treatment)
{
  switch (Treatment) {
    case rowNormal: return {};
    case rowAll: return "SectionAll";
    case rowBegin: return "SectionBegin";
    case rowEnd: return "SectionEnd";
    case rowMiddle: return "SectionMiddle";
    case rowSubAll: return "SubsectionAll";
    case rowSubEnd: return "SubsectionEnd";
  }
  // Reached only by a value that is none of the enumerators; it is then treated like rowNormal.
  return {};
}

// ---------------------------------------------------------------------------
// Rows and cells

std::u16string TRenderedCell::Text() const
{
  std::u16string text;
  for (const TRenderedSeg& seg : Segs) text += seg.Text;
  return text;
}

// Sub counts only on a last row, as there is no separate treatment for the beginning or middle of
// a subsection. A subsection of three rows gets rowBegin, rowMiddle, rowSubEnd; one of a single
// row gets rowSubAll.
void TRenderedRow::SetTreatmentEx(bool First, bool Last, bool Sub)
{
  if (First && Last)
    Treatment = Sub ? rowSubAll : rowAll;
  else if (First)
    Treatment = rowBegin;
  else if (Last)
    Treatment = Sub ? rowSubEnd : rowEnd;
  else
    Treatment = rowMiddle;
}

// Lets one row object be filled again for each line. Only the segments go: width, kind, link,
// image index and MaxWidth keep their values, so whoever sets those per line must also reset them.
void TRenderedRow::ClearSegs()
{
  for (auto& cell : FCells) cell->Segs.clear();
}

// Takes ownership and returns the new cell's index. The cells are held by pointer, so their
// addresses survive growth of the vector; the HeaderCell links set by AddBodyCell depend on that.
std::int32_t TRenderedRow::Add(std::unique_ptr<TRenderedCell> Cell)
{
  FCells.push_back(std::move(Cell));
  return GetCount() - 1;
}

// Throws EListError for a negative index or one past the end. The row may be const, but the cell
// handed out can still be changed.
TRenderedCell& TRenderedRow::GetCells(std::int32_t Index) const
{
  if (Index < 0 || Index >= GetCount())
    throw EListError(Format("List index out of bounds (%d)", {Index}));
  return *FCells[static_cast<std::size_t>(Index)];
}

// ---------------------------------------------------------------------------
// TLayouter

TLayouter::TLayouter(TReportState& AState)
    : FReport(dynamic_cast<TDvReport*>(AState.Report())), FState(AState)
{
  // The header and body font rows have no cells yet, so only the four rows filled here are
  // normalized below. Cells added later get their share of the width only from a further Normalize
  // call on their row.
  FFontRows[fHeader].Treatment = rowAll;
  AddCellEx(FFontRows[fFooter], caRight, fFooter, CellKindPlain, true, 0);
  AddCellEx(FPathRow, caLeft, fHeader, CellKindPath, true, 0);
  AddCellEx(FLineRow, caLeft, fHeader, CellKindPlain, true, 0);
  AddCellEx(FPageHeaderRow, caLeft, fHeader, CellKindPlain, false, PageHeaderLeftWidth);
  AddCellEx(FPageHeaderRow, caCenter, fHeader, CellKindPlain, true, 0);
  AddCellEx(FPageHeaderRow, caRight, fHeader, CellKindPlain, false, PageHeaderRightWidth);
  Normalize(FFontRows[fFooter]);
  Normalize(FPathRow);
  Normalize(FLineRow);
  Normalize(FPageHeaderRow);
}

TLayouter::~TLayouter() = default;

TVtColorStyle TLayouter::CellColorStyles(std::int32_t /*Kind*/, bool /*Mono*/) const
{
  return {clBlack, clWhite, fssPlain};
}

// Resets the widest-content marks of the six rows the base owns, so that a new measuring pass does
// not inherit widths from an earlier one. A subclass that keeps rows of its own has to reset those
// itself.
void TLayouter::CellMeasuringBegin()
{
  for (TRenderedRow* row : {&FFontRows[fHeader], &FFontRows[fFooter], &FFontRows[fBody], &FPathRow, &FLineRow,
                            &FPageHeaderRow})
    for (std::int32_t i = 0; i < row->GetCount(); ++i) row->GetCells(i).MaxWidth = 0;
  FMeasuring = true;
}

void TLayouter::CellMeasuringEnd() { FMeasuring = false; }
bool TLayouter::CellStrikeout(std::int32_t /*Kind*/) const { return false; }
// HTMLCellBuild and HTMLCellReplace form their selector and placeholder from this name, so a
// layouter that uses them for a kind must override this for that kind.
std::string TLayouter::HTMLCellNames(std::int32_t /*Kind*/) const { return {}; }
std::string TLayouter::HTMLSegNames(std::int32_t /*Kind*/) const { return {}; }
void TLayouter::HTMLStylesheetBuild(std::vector<std::string>& /*Lines*/) {}
void TLayouter::HTMLStylesheetReplace(std::string& /*Line*/) {}
bool TLayouter::IsFirst(std::int32_t Index) const { return Index == 0; }
// Without a meta report no index is the last one, and with an empty report the comparison is
// against -1, which no valid index equals.
bool TLayouter::IsLast(std::int32_t Index) const { return FMeta && Index == FMeta->Count() - 1; }
bool TLayouter::NeedsCellMeasuring() const { return OutputIsPlainText(); }
bool TLayouter::PrintAllChars() const { return false; }

// Walks the meta items in order and holds a reference to one item at a time, only while RenderItem
// works on it. Without a meta report nothing is rendered.
void TLayouter::RenderBody()
{
  if (!FMeta) return;
  for (std::int32_t index = 0; index < FMeta->Count(); ++index) {
    // Cancellation is raised as an exception. Checking before AddRef means that no item is held at
    // that point.
    if (FReport) FReport->CheckForCancel();
    TMetaItem& item = FMeta->AddRef(index);
    // Runs at the end of each pass, and also when RenderItem throws, so every AddRef is paired
    // with a Release.
    const auto release = VtOnScopeExit([&] { FMeta->Release(index, false); });
    RenderItem(item, index);
  }
}

void TLayouter::RenderFooter() {}

void TLayouter::RenderGap()
{
  if (FReport && FReport->Renderer()) FReport->Renderer()->Gap();
}

void TLayouter::RenderHeader() {}
void TLayouter::RenderItem(TMetaItem& /*Item*/, std::int32_t /*Index*/) {}
void TLayouter::RenderMultiFooter() {}
void TLayouter::RenderMultiHeader() {}
TVtColorStyle TLayouter::SegColorStyles(std::int32_t /*Kind*/, bool /*Mono*/) const { return InheritColorStyle; }
bool TLayouter::SuppressPageBreaks() const { return false; }
bool TLayouter::SuppressTitle() const { return false; }

// Width is in inches and becomes pixels only if the state's output format is the printer and the
// report has one; otherwise the cell keeps width 0. For a stretch cell the value is provisional,
// since Normalize overwrites it when printing.
std::int32_t TLayouter::AddCellEx(TRenderedRow& Row, TContentAlign Align, TFontType FontType, std::int32_t Kind,
                                  bool Stretch, double Width)
{
  auto cell = std::make_unique<TRenderedCell>();
  cell->Align = Align;
  cell->FontType = FontType;
  cell->Kind = Kind;
  cell->Stretch = Stretch;
  cell->ImageIndex = -1;
  if (FState.OutputFormat() == ofPrinter)
    if (const TReportPrinter* printer = GetPrinter()) cell->Width = printer->ScaleX(Width);
  return Row.Add(std::move(cell));
}

std::int32_t TLayouter::AddHeaderCell(TContentAlign Align, double Width, bool Stretch)
{
  return AddCellEx(FFontRows[fHeader], Align, fHeader, CellKindHeader, Stretch, Width);
}

// The header cell must exist before the body cell that refers to it, because GetCells throws on an
// unknown HeaderIndex. A negative HeaderIndex makes a column without a header.
std::int32_t TLayouter::AddBodyCell(TContentAlign Align, double Width, std::int32_t Kind, std::int32_t HeaderIndex,
                                    bool Stretch)
{
  TRenderedRow& body = FFontRows[fBody];
  const std::int32_t index = AddCellEx(body, Align, fBody, Kind, Stretch, Width);
  // A plain pointer into the header row: clearing that row while body cells still refer to it
  // would leave them dangling.
  if (HeaderIndex >= 0) body.GetCells(index).HeaderCell = &FFontRows[fHeader].GetCells(HeaderIndex);
  return index;
}

std::int32_t TLayouter::AddBodyCell() { return AddBodyCell(caWrap, 0, CellKindPlain, -1, true); }

void TLayouter::CellAddSeg(TRenderedCell& Cell, std::string_view Text, std::int32_t Style)
{
  // Text without line breaks is the usual case and is converted directly, without the intermediate
  // copy. Empty text takes this path too and still adds a segment.
  if (std::none_of(Text.begin(), Text.end(), [](char C) { return C == '\r' || C == '\n'; })) {
    Cell.Segs.push_back({VtUtf8ToUtf16(Text), Style});
    return;
  }
  std::string text;
  text.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\r' || c == '\n') {
      // Skips the LF of a CR LF pair so that the pair counts as one break: "a\r\nb\rc" becomes a,
      // 0, b, 0, c. LF followed by CR counts as two. Working on bytes is sound because in UTF-8
      // neither value occurs inside a multi-byte character.
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      text += '\0';
    } else {
      text += c;
    }
  }
  Cell.Segs.push_back({VtUtf8ToUtf16(text), Style});
}

// Caption and path become separate segments with the path last, since the last segment is the one
// shortened to fit in print; the caption thus stays whole. The kind set here remains on the cell
// after ClearSegs.
void TLayouter::CellAddPath(TRenderedCell& Cell, std::string_view Caption, std::string_view Path)
{
  CellAddSeg(Cell, std::string(Caption) + " ", 0);
  CellAddSeg(Cell, Path, 0);
  Cell.Kind = CellKindPath;
}

// Fixed cells keep their widths, and the stretch cells divide what is left equally. For a
// printable width of 1000 and fixed cells of 200 and 100, three stretch cells share 700 as 233,
// 233 and 234. Without a print renderer, a positive printable width or a stretch cell, the row
// stays as it is.
void TLayouter::Normalize(TRenderedRow& Row)
{
  const TPrintRendererBase* renderer = FReport ? FReport->GetPrintRenderer() : nullptr;
  if (!renderer) return;
  std::int32_t width = renderer->PrintableWidth();
  if (width <= 0) return;
  std::int32_t stretchCount = 0;
  for (std::int32_t i = 0; i < Row.GetCount(); ++i) {
    const TRenderedCell& cell = Row.GetCells(i);
    if (cell.Stretch)
      ++stretchCount;
    else
      width -= cell.Width;
  }
  if (stretchCount == 0) return;
  const std::int32_t share = width / stretchCount;
  std::int32_t given = 0;
  for (std::int32_t i = 0; i < Row.GetCount(); ++i) {
    TRenderedCell& cell = Row.GetCells(i);
    if (!cell.Stretch) continue;
    // The count runs down to find the last stretch cell, which takes the remainder of the division
    // so that the widths add up to the full rest.
    cell.Width = --stretchCount == 0 ? width - given : share;
    given += share;
  }
}

// Without a report or a renderer the row is silently dropped.
void TLayouter::Render(TRenderedRow& Row)
{
  if (FReport && FReport->Renderer()) FReport->Renderer()->Row(Row);
}

void TLayouter::RenderLine(std::string_view Text) { RenderLine(FLineRow, Text, leLF); }

// Only the first cell receives the text. A row without cells is still rendered, just with no text.
void TLayouter::RenderLine(TRenderedRow& Row, std::string_view Text, TVtLineEnding LineEnding)
{
  Row.ClearSegs();
  Row.LineEnding = LineEnding;
  if (Row.GetCount() > 0) CellAddSeg(Row.GetCells(0), Text, 0);
  // The row outlives this call and may next be rendered without going through here, so the default
  // ending is restored even if the renderer throws.
  const auto lineFeed = VtOnScopeExit([&] { Row.LineEnding = leLF; });
  Render(Row);
}

void TLayouter::RenderPath(std::string_view Caption, std::string_view Path)
{
  FPathRow.ClearSegs();
  CellAddPath(FPathRow.GetCells(0), Caption, Path);
  Render(FPathRow);
}

// Prints one line when a single name is enough: the right side is empty, both sides compare as the
// same text (the left spelling is shown), or the left side is empty. Two empty sides still print
// one line, with no path.
void TLayouter::RenderSpecs(std::string_view Left, std::string_view Right)
{
  if (Right.empty() || VtAnsiSameText(Left, Right)) {
    RenderPath(VtLoadResString(SLayBaseFolder), Left);
  } else if (Left.empty()) {
    RenderPath(VtLoadResString(SLayBaseFolder), Right);
  } else {
    RenderPath(VtLoadResString(SLayLeftBaseFolder), Left);
    RenderPath(VtLoadResString(SLayRightBaseFolder), Right);
  }
}

TReportPrinter* TLayouter::GetPrinter() const { return FReport ? FReport->Printer() : nullptr; }

// A default colour yields no declaration, so the element inherits it from the page. Plain and
// inherited font styles both yield nothing either. Each declaration ends in "; ", which lets
// callers append more text directly: bold black on white gives "color: #000000; background-color:
// #FFFFFF; font-weight: bold; ".
std::string TLayouter::ColorStyleToCssStr(const TVtColorStyle& Style)
{
  std::string css;
  if (Style.TextColor != clDefault) css += "color: " + CssColor(Style.TextColor) + "; ";
  if (Style.BkColor != clDefault) css += "background-color: " + CssColor(Style.BkColor) + "; ";
  switch (Style.FontStyle) {
    case fssBold: css += "font-weight: bold; "; break;
    case fssItalic: css += "font-style: italic; "; break;
    case fssBoldItalic: css += "font-weight: bold; font-style: italic; "; break;
    case fssInherit:
    case fssPlain: break;
  }
  return css;
}

// Font heights may be negative, hence the absolute value. A height of -16 gives 16 + 4 + 2 = 22; a
// height of 12 gives 12 + 3 + 2 = 17, raised to 18.
std::int32_t TLayouter::GetLineHeight(std::int32_t FontHeightPixels)
{
  const std::int32_t h = FontHeightPixels < 0 ? -FontHeightPixels : FontHeightPixels;
  const std::int32_t height = h + h / 4 + 2;
  return height % 2 != 0 ? height + 1 : height;
}

// Appends one complete rule. With the embedded monochrome style the caller's Mono text supplies
// the declarations and CellColorStyles is not asked, which is why the other branch can pass false.
// Extra is added in both cases and must bring its own closing semicolon and space.
void TLayouter::HTMLCellBuild(std::int32_t Kind, std::vector<std::string>& Lines, std::string_view Mono,
                              std::string_view Extra)
{
  const std::string declarations = FState.GetUseStyleKind() == skEmbeddedMono
                                       ? std::string(Mono)
                                       : ColorStyleToCssStr(CellColorStyles(Kind, false));
  Lines.push_back("td." + HTMLCellNames(Kind) + " { " + declarations + std::string(Extra) + "}");
}

// Unlike the cell rule, the selector names no element, so the class works on whatever tag carries
// it.
void TLayouter::HTMLSegBuild(std::int32_t Kind, std::vector<std::string>& Lines, std::string_view Mono)
{
  const std::string declarations = FState.GetUseStyleKind() == skEmbeddedMono
                                       ? std::string(Mono)
                                       : ColorStyleToCssStr(SegColorStyles(Kind, false));
  Lines.push_back("." + HTMLSegNames(Kind) + " { " + declarations + "}");
}

namespace {

// Replaces one occurrence at most and leaves the text alone if there is none, so a line can be
// offered to every kind in turn.
void ReplaceFirst(std::string& Text, const std::string& What, const std::string& With)
{
  const std::size_t at = Text.find(What);
  if (at != std::string::npos) Text.replace(at, What.size(), With);
}

}  // namespace

// Fills the placeholder "$name$" in a style-sheet line. Here the monochrome look comes from
// CellColorStyles with its Mono flag set, not from a text given by the caller as in HTMLCellBuild.
void TLayouter::HTMLCellReplace(std::int32_t Kind, std::string& Text) const
{
  const bool mono = FState.GetUseStyleKind() == skEmbeddedMono;
  ReplaceFirst(Text, "$" + HTMLCellNames(Kind) + "$", ColorStyleToCssStr(CellColorStyles(Kind, mono)));
}

void TLayouter::HTMLSegReplace(std::int32_t Kind, std::string& Text) const
{
  const bool mono = FState.GetUseStyleKind() == skEmbeddedMono;
  ReplaceFirst(Text, "$" + HTMLSegNames(Kind) + "$", ColorStyleToCssStr(SegColorStyles(Kind, mono)));
}

// Goes by the renderer in place, whereas AddCellEx goes by the state's output format; until the
// report has a renderer, this and OutputIsPlainText both answer false.
bool TLayouter::OutputIsPrinter() const { return FReport && FReport->GetPrintRenderer(); }
bool TLayouter::OutputIsPlainText() const { return FReport && FReport->GetPlainTextRenderer(); }

// ---------------------------------------------------------------------------
// TFileBaseLayouter

std::string TFileBaseLayouter::HTMLTableName() const { return "fc"; }

bool TFileBaseLayouter::ReportIsChild() const { return Report() && Report()->IsChild(); }

void TFileBaseLayouter::RenderHeader()
{
  // Sets each comparison of a folder report apart from what precedes it.
  if (ReportIsChild()) RenderLine("");
  const std::string left = Meta() ? Meta()->LeftSpec : std::string();
  const std::string right = Meta() ? Meta()->RightSpec : std::string();
  const auto continued = [](const std::string& Line) {
    return Format(VtLoadResString(SLayContinuedFmt), {Line});
  };
  // Inside the body the header is a repeat, so it goes out as a plain line marked as continued;
  // the first time it is a path line, which print can shorten.
  const auto single = [&](const std::string& Name) {
    const std::string caption = VtLoadResString(SLayFile);
    if (InBody())
      RenderLine(continued(caption + " " + Name));
    else
      RenderPath(caption, Name);
  };

  if (!right.empty() && !VtAnsiSameText(left, right)) {
    if (left.empty()) {
      // Only the right file has a name, so it is shown alone under the neutral caption.
      single(right);
    } else if (left.size() <= ShortHeaderNameBytes && right.size() <= ShortHeaderNameBytes) {
      // Both names share a line only if each has at most 40 bytes. Bytes are counted, not
      // characters: 21 two-byte letters make 42 and lead to the two path lines below.
      const std::string line = VtLoadResString(SLayLeftFile) + " " + left + "     " +
                               VtLoadResString(SLayRightFile) + " " + right;
      RenderLine(InBody() ? continued(line) : line);
    } else {
      RenderPath(VtLoadResString(SLayLeftFile), left);
      RenderPath(VtLoadResString(SLayRightFile), right);
      if (InBody()) RenderLine(VtLoadResString(SLayContinued));
    }
  } else {
    // Also covers a missing right name and a missing meta report; the latter prints the caption
    // with an empty name.
    single(left);
  }
  RenderErrors();
}

// The InBody test keeps the errors to the first header, so repeated headers do not show them
// again. Empty error texts produce no line.
void TFileBaseLayouter::RenderErrors()
{
  if (InBody() || !Meta()) return;
  const auto line = [this](const TVtResourceString& Caption, const std::string& Text) {
    if (!Text.empty()) RenderLine(VtLoadResString(Caption) + " " + Text);
  };
  line(SLayLeftError, Meta()->LeftError);
  line(SLayRightError, Meta()->RightError);
  line(SLayError, Meta()->Error);
}

void TFileBaseLayouter::RenderDisplayFilter()
{
  TReportState& state = State();
  const std::int32_t layout = state.GetLayout();
  std::string text;
  if (state.UsesDisplayFilter(layout)) text = VtLoadResString(SLayMode) + "  " + state.GetDisplayFilterName(nullptr);
  // The option is mentioned only if the current layout supports it and it is also switched on.
  if (state.HasInsigIgnored(layout) && state.InsigIgnored()) VtCommaAdd(text, VtLoadResString(SLayIgnoringUnimportant));
  // The cast serves purely as a test: the selection note applies to session states alone, and its
  // result is not used further.
  if (dynamic_cast<const TSessionReportState*>(&state) && state.SelectionOnly())
    VtCommaAdd(text, VtLoadResString(SLayJustSelection));
  if (!text.empty()) RenderLine(text);
}

// Writes the head shared by the whole report: a blank line after the title, if there is one, then
// the filter line. For child comparisons the base folders follow, taken from the report's multi
// report and not from this layouter's own Meta.
void TFileBaseLayouter::RenderMultiHeader()
{
  if (!SuppressTitle()) RenderLine("");
  RenderDisplayFilter();
  if (ReportIsChild() && Report()->Meta()) RenderSpecs(Report()->Meta()->LeftBase, Report()->Meta()->RightBase);
}

// ---------------------------------------------------------------------------
// TDirBaseLayouter

std::string TDirBaseLayouter::HTMLTableName() const { return "dc"; }
