// Renderers receive the rendered rows of the layouters and produce a report's
// output: a web page with its style sheet and images, padded plain text, or
// (in the print library) pages. The report component makes one renderer per
// build from the state's output format.
//
// Output files are written into a new file beside their target
// (VtCreateSiblingTempAt) through a descriptor the stream owns and renamed
// over the target only once complete.
#pragma once

#include "DvReportLayouter.h"
#include "VtLineParse.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDvReport;
class TReportState;
class TStream;

inline constexpr TVtResourceString SReportImagesFolder{"dvreport.simagesfolder", "DvImages"};

// The folder of the style-sheet templates "HTMLColor.css" and "HTMLMono.css":
// the executable's, unless another was set (tests); empty sets it back.
void DvSetReportTemplateFolder(const std::string& Folder);

class TRenderer {
public:
  explicit TRenderer(TDvReport& AReport) : FReport(AReport) {}
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;
  virtual ~TRenderer() = default;

  // A gap between sections.
  virtual void Gap() = 0;
  // Closes the report: the current layouter's RenderMultiFooter.
  virtual void MultiFooter();
  // Opens the report and writes its title block; answers whether the
  // layouter's RenderMultiHeader should follow.
  virtual bool MultiHeader();
  virtual void Row(TRenderedRow& Row) = 0;

  // The layouter whose rows are being rendered; the report component switches
  // it before each body.
  TLayouter* Layouter() const { return FLayouter; }
  void SetLayouter(TLayouter* Value) { FLayouter = Value; }
  TDvReport& Report() const { return FReport; }
  TReportState& GetState() const;

private:
  TLayouter* FLayouter = nullptr;
  TDvReport& FReport;
};

// Writes lines to a file or collects them for the clipboard. A file output
// goes to a new file beside the target that replaces it only in WriteCommit,
// so a failed or cancelled save keeps an existing report.
class TFileRenderer : public TRenderer {
public:
  explicit TFileRenderer(TDvReport& AReport);
  ~TFileRenderer() override;

  // Creates the output file (beside FileName; see WriteCommit). Raises when it
  // cannot be created.
  void WriteToFileBegin(const std::string& AFileName);
  void WriteToClipboardBegin();
  // Flushes the output file and puts it in place of FileName. Raises on failure.
  void WriteCommit();
  // Finishes the output: hands the collected text to the clipboard (main
  // thread), closes the file and drops it when it was not committed. Called
  // from an exception handler (a failed output) it leaves the clipboard alone.
  virtual void WriteEnd();
  // One line (UTF-8) ended by LineEnding; nothing while the layouter measures.
  virtual void WriteLine(std::string_view Text, TVtLineEnding LineEnding);
  void WriteLine(std::string_view Text) { WriteLine(Text, leLF); }
  // Bytes into the output file as they are, in no code page and with no
  // ending added (lines of a file that a patch holds); the clipboard gets
  // them as a line of UTF-8 without its ending. Nothing while the layouter
  // measures.
  void WriteBytes(std::string_view Bytes);
  // On the main thread: the collected lines to the clipboard.
  void WriteToClipboardSync();

  const std::string& FileName() const { return FFileName; }
  bool ToClipboard() const { return FToClipboard; }
  const TVtStringList& ClipLines() const { return FClipLines; }

protected:
  // Runs WriteToClipboardSync on the main thread through the report's job.
  void ClipboardHandOff();

private:
  std::string FFileName;
  std::string FTempName;  // the file being written, beside FFileName
  std::unique_ptr<TStream> FFileStream;
  TVtStringList FClipLines;
  bool FToClipboard = false;
};

class THTMLRenderer : public TFileRenderer {
public:
  using TFileRenderer::TFileRenderer;

  void Gap() override;
  void MultiFooter() override;
  bool MultiHeader() override;
  void Row(TRenderedRow& Row) override;
  void WriteEnd() override;
  void WriteLine(std::string_view Text, TVtLineEnding LineEnding) override;
  using TFileRenderer::WriteLine;

  void TableEnd();
  // On the main thread: every report image as a PNG file in "DvImages" beside the page.
  void WriteImagesSync();

  std::int32_t LastRowCellCount() const { return FLastRowCellCount; }
  bool ImagesWritten() const { return FImagesWritten; }
  bool TableOpen() const { return FTableOpen; }

private:
  // A cell's classes: the layouter's names of its kind, its alignment's and "Wrap".
  struct TCellClasses {
    std::int32_t Kind;
    TContentAlign Align;
    bool Wrap;
    std::string Classes;
  };

  std::string ImageTag(std::int32_t Index);
  // An address the page shows as text: a warning in the job context's log.
  void LogRefusedLink(std::string_view URL);
  // The layouter's answers, asked once per layouter.
  const std::string& SegNames(std::int32_t Style);
  const std::string& CellClasses(std::int32_t Kind, TContentAlign Align, bool Wrap);

  // Buffers of Row, kept from row to row: the cell being written, its
  // segment, and the lines of the row's cells.
  std::string FCellText, FPartText, FLineText;
  std::vector<std::string> FCellLines;
  TLayouter* FNamesLayouter = nullptr;
  std::vector<std::pair<std::int32_t, std::string>> FSegNames;
  std::vector<TCellClasses> FCellClasses;
  std::int32_t FLastRowCellCount = 0;
  bool FImagesWritten = false;
  bool FTableOpen = false;
};

class TPlainTextRenderer : public TFileRenderer {
public:
  using TFileRenderer::TFileRenderer;

  void Gap() override;
  bool MultiHeader() override;
  void Row(TRenderedRow& Row) override;
  void WriteEnd() override;

  std::int32_t LastRuleWidth() const { return FLastRuleWidth; }

private:
  std::int32_t FLastRuleWidth = 0;
};
