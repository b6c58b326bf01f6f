// The print renderer: lays rendered rows out on pages and draws them with a
// QPainter, on the printer's pages or on a page picture for previews. It
// breaks cell text into lines, draws tree-line glyphs, images and grid
// lines, adds the page header and footer, and breaks pages; pages outside the
// requested range are laid out without being drawn, so page numbers stay right.
#pragma once

#include "DvReportPrint.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class QPainter;
class TPrintRenderer;

// The three fonts of a report, one per TFontType, from the state's definitions.
class TPrintStyleSheet {
public:
  explicit TPrintStyleSheet(const TReportState& State);

  const QFont& Fonts(TFontType Type) const { return FFonts[Type]; }
  // Selects Cell's font, colours and font style on the renderer's canvas,
  // with segment style SegStyle laid over them when it is 0 or more.
  void CanvasUpdate(TPrintRenderer& Renderer, const TRenderedCell& Cell, std::int32_t SegStyle) const;

private:
  std::array<QFont, 3> FFonts;
};

class TPrintRenderer : public TPrintRendererBase {
public:
  // Reads the printer's resolution and page (caching its Dpi) and the
  // state's margins and fonts.
  explicit TPrintRenderer(TDvReport& AReport);
  ~TPrintRenderer() override;

  void Gap() override;
  void MultiFooter() override;
  bool MultiHeader() override;
  void Row(TRenderedRow& Row) override;

  void ForcePageBreak() override;
  std::int32_t GetCompletedPageCount() const override;
  std::int32_t PrintableWidth() const override { return FContentRect.Right - FContentRect.Left; }
  std::int32_t PageNo() const override { return FPageNo; }
  void SetPageNo(std::int32_t Value) override { FPageNo = Value; }
  // The printer must be a TQtReportPrinter with its document open.
  void PrintPass(std::int32_t FromPage, std::int32_t ToPage) override;
  void PreviewPass(std::int32_t APageNo, TReportPicture& Picture) override;

  // Before each rendering pass: the range, the canvas, page 0, and no
  // layouter of the report in its body.
  void SetPageRange(std::int32_t FromPage, std::int32_t ToPage, QPainter* Canvas);
  // Runs the report onto the canvas (SetPageRange first); a range that ends
  // early ends the pass quietly.
  void RenderPass();

  TReportPrinter& GetPrinter() const { return *FPrinter; }
  QPainter* Canvas() const { return FCanvas; }
  std::int32_t CellInset() const { return FCellInset; }
  std::int32_t LineWidth() const { return FLineWidth; }
  std::int32_t FooterHeight() const { return FFooterHeight; }
  std::int32_t MaxPage() const { return FMaxPage; }
  bool Finished() const { return FFinished; }
  bool CountOnly() const { return FCountOnly; }
  void SetCountOnly(bool Value) { FCountOnly = Value; }
  bool Skipping() const { return FSkipping; }
  const TRenderedRect& ContentRect() const { return FContentRect; }
  const TRenderedRect& PageRect() const { return FPageRect; }
  const TPrintStyleSheet& StyleSheet() const { return FStyleSheet; }
  // The page pictures of previews: 816 x 1056 in preview mode, else the
  // printer's page.
  std::int32_t PictureWidth() const;
  std::int32_t PictureHeight() const;

  // Canvas state that CanvasUpdate sets: the brush (clDefault fills nothing)
  // and the text colour, as RGB.
  void SetBrushColor(TColor Color) { FBrushColor = Color; }
  TColor BrushColor() const { return FBrushColor; }
  void SetFontColor(TColor Color) { FFontColor = Color; }
  TColor FontColor() const { return FFontColor; }

protected:
  // The report's rows for one pass: the report component's Render. Tests
  // render rows of their own.
  virtual void RenderReport();

private:
  // Where the text layout of a cell stands.
  struct TCellLayout {
    std::int32_t Line;
    std::int32_t X;
    bool LineStart;
    bool WordContinues;
  };

  TWrapMode RowWrapMode() const;
  void CellUpdate(TRenderedCell& Cell, TWrapMode WrapMode);
  void AddRendered(TRenderedCell& Cell, TCellLayout& Layout, const QString& Text, std::int32_t Style,
                   std::int32_t Width);
  void DrawCellLine(TRenderedCell& Cell, std::int32_t Line);
  void DrawGridLines(const TRenderedRow& Row, bool FirstLine, bool LastLine, std::int32_t LineBottom);
  void FillRect(const TRenderedRect& Rect);
  QString FixupStr(const std::u16string& Text) const;
  std::int32_t TextWidth(const QString& Text) const;
  // The canvas font's height in pixels.
  std::int32_t FontPixelHeight() const;
  // The report's image Index, decoded once; nullptr when it has none.
  const QImage* ReportImage(std::int32_t Index);
  void RememberHeight(std::int32_t Index, std::int32_t Height);
  void PageHeader();
  void PageFooter();

  TReportPrinter* FPrinter;
  QPainter* FCanvas = nullptr;
  std::int32_t FCellInset = 0;
  bool FFinished = false;
  std::int32_t FPageNo = 0;
  std::int32_t FRowIndex = -1;
  std::int32_t FY = 0;
  std::int32_t FLineWidth = 0;
  std::int32_t FFooterHeight = 0;
  bool FInHeaderFooter = false;
  TRenderedRect FContentRect;
  bool FForceBreak = false;
  bool FPageStarted = false;
  std::int32_t FMaxPage = 0;
  bool FSkipping = false;
  TRenderedRect FPageRect;
  std::vector<std::int32_t> FRowHeights;
  bool FCountOnly = false;
  bool FRangeEnded = false;  // this pass stopped at the end of its range
  std::int32_t FFromPage = 1;
  std::int32_t FToPage = 1;
  TPrintStyleSheet FStyleSheet;
  TColor FBrushColor = clDefault;
  TColor FFontColor = 0;
  std::map<std::int32_t, QImage> FImages;
};
