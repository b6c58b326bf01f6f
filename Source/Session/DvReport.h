// The report component: owns a report state, builds the meta reports from a
// session (or from child comparisons of a folder session), makes the
// layouters and the renderer, holds the report's images and the colour
// elements of the syntax highlighting, and offers the outputs as jobs: copy to
// the clipboard, preview a page, print, save to a file, show in the browser.
// Reports name files in their escaped form (VtUtf8Escaped): a report is UTF-8
// text, a name's bytes need not be.
#pragma once

#include "DvJobs.h"
#include "DvReportLayouter.h"
#include "DvReportPrint.h"
#include "DvReportRenderers.h"
#include "DvReportStates.h"
#include "VfsMain.h"
#include "VtCodePage.h"
#include "VtGraphics.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TComponent;
class TDirBaseSession;
class TDvReport;
class TMetaMultiReport;
class TSession;
struct TVtPersistentClassRec;

inline constexpr TVtResourceString SReportFileName{"dvreport.sfilename", "Report"};
inline constexpr TVtResourceString SReportTextFiles{"dvreport.stextfiles", "Text files"};

// What the save panel of a report proposes: the default extension, the file
// name and one filter entry (description, "|", mask).
struct TReportSaveDialogInit {
  std::string DefaultExt;
  std::string FileName;
  std::string Filter;
};
// The defaults of every report: "html", "Report.html" and "HTML files" for
// HTML output, else "txt", "Report.txt" and "Text files".
TReportSaveDialogInit ReportSaveDialogInit(const TReportState& State);

// The six built-in report images come first; user images follow.
enum TLineImageKind : std::uint8_t { lineNone, lineI, lineL, lineT };
inline constexpr std::int32_t ReportImageBoxPlus = 0;
inline constexpr std::int32_t ReportImageBoxMinus = 1;
inline constexpr std::int32_t ReportImageLineBase = 2;  // + TLineImageKind
inline constexpr std::int32_t ReportImageUserBase = 6;

// A colour element of the syntax highlighting as reports name it.
struct TMetaElement {
  std::string Name;           // a CSS-safe class name
  TVtColorStyle ColorStyle{};  // the element's report colours
  bool Used = false;           // set by builders whose report uses the element
};

// An image added by a builder. Pictures are PNG files' bytes.
struct TMetaImage {
  bool AutoScale = false;
  std::string Bitmap;
  std::string Cue;         // alternative text
  std::string GreyBitmap;  // for monochrome output
  std::string Name;        // file name without extension
};

// One child comparison of a folder report.
struct TReportChild {
  IVfsEntryRef Left;
  IVfsEntryRef Right;
  IVfsEntryRef Center;
  std::int32_t LayoutIndex = 0;
};

// A report-state class in use and its layouter.
struct TReportLayout {
  std::unique_ptr<TLayouter> Layouter;
  TReportState* State = nullptr;  // entry 0: the component's own state; others owned by the entry
  std::unique_ptr<TReportState> OwnedState;
};

// Width and height of a PNG picture from its header; false when Png is no PNG.
bool DvPngSize(const std::string& Png, std::int32_t& Width, std::int32_t& Height);

class TReportJob;

class TDvReport : public IReportStateOwner {
public:
  TDvReport(TComponent* AOwner, const TVtPersistentClassRec& AStateClass);
  TDvReport(const TDvReport&) = delete;
  TDvReport& operator=(const TDvReport&) = delete;
  virtual ~TDvReport();

  // A report over one session.
  void Init(TSession* ASession);
  // A report over child comparisons of a folder session.
  void InitChild(TDirBaseSession& ADirSession, std::vector<TReportChild> AChildren);
  // Discards the built content: its item files and the user images.
  void MetaClear() override;

  // Output jobs, made in the caller's context (which the caller runs).
  TReportJob* CopyToClipboardJobCreate(TJobContext* AContext);
  TReportJob* PreviewJobCreate(TJobContext* AContext, std::int32_t APageNo, TReportPicture* APicture);
  TReportJob* PrintJobCreate(TJobContext* AContext, std::int32_t AFromPage, std::int32_t AToPage,
                             std::int32_t ACopies);
  TReportJob* SaveToFileJobCreate(TJobContext* AContext, const std::string& AFileName);
  TReportJob* ShowWebBrowserJobCreate(TJobContext* AContext);

  // Sets the printer up from the state; false (and preview mode) when it
  // cannot be used.
  bool PrinterInit(TComponent* AOwner, bool AOwnerIsApplication = false);
  void PrinterApply();

  // Raises EJobCancelled when the current job is cancelled (aborting a print
  // document first).
  void CheckForCancel();

  // Images: the six built-in ones, then the user images.
  std::int32_t AddUserImage(const std::string& AName, const std::string& ACue, const std::string& ABitmap,
                            const std::string& AGrey, bool AAutoScale);
  std::int32_t GetImageCount() const;
  std::string GetImageNames(std::int32_t AIndex) const;
  std::string GetImageCues(std::int32_t AIndex) const;
  bool GetImageAutoScale(std::int32_t AIndex) const;
  // The PNG bytes (grey for monochrome output); nullptr for a negative index.
  const std::string* GetImageBitmaps(std::int32_t AIndex) const;

  // Colour elements of the syntax highlighting (the list only grows).
  void UpdateElements();
  std::int32_t ElementCount() const { return static_cast<std::int32_t>(FElements.size()); }
  TMetaElement& GetElements(std::int32_t AIndex) { return FElements.at(static_cast<std::size_t>(AIndex)); }

  bool UseSystemCodePage() const { return FUseSystemCodePage; }
  void SetUseSystemCodePage(bool Value) { FUseSystemCodePage = Value; }
  TVtCodePage GetCodePage() const;
  std::string GetCharset() const;

  TSessionReportState* GetSessionState() const;
  THTMLRenderer* GetHTMLRenderer() const;
  TPlainTextRenderer* GetPlainTextRenderer() const;
  TPrintRendererBase* GetPrintRenderer() const;

  // Runs AProc on the main thread and waits: through the current job, which
  // answers cancellation; without one inline on the main thread, or waiting for it.
  void RunOnMainThread(const std::function<void()>& AProc);

  // The steps of every output job, on the job's worker thread.
  void Build();
  void Render();

  TComponent* Owner() const { return FOwner; }
  TReportState& State() const { return *FState; }
  TReportPrinter* Printer() const { return FPrinter.get(); }
  TRenderer* Renderer() const { return FRenderer.get(); }
  // Replaces the renderer Build made: tests drive layouters and renderers with
  // renderers of their own.
  void SetRenderer(std::unique_ptr<TRenderer> Value) { FRenderer = std::move(Value); }
  TMetaMultiReport* Meta() const { return FMeta.get(); }
  TSession* Session() const { return FSession; }
  bool IsChild() const { return FIsChild; }
  const std::vector<TReportChild>& Children() const { return FChildren; }
  std::int32_t ChildCount() const { return static_cast<std::int32_t>(FChildren.size()); }
  const std::vector<TReportLayout>& Layouts() const { return FLayouts; }
  TFileBaseLayouter* FileBaseLayouter() const { return FFileBaseLayouter.get(); }
  TReportJob* Job() const { return FJob; }
  const std::string& HTMLTmpDir() const { return FHTMLTmpDir; }

private:
  friend class TReportJob;

  void AdoptJob(TReportJob* AJob);

  void InitCommon(TSession* ASession);
  void BuildMeta();
  void BuildChildren();
  TSessionReportState& LayoutState(std::int32_t AIndex) const;
  // The layouter of the report head and foot, and that of meta report AIndex.
  TLayouter& HeadLayouter(std::int32_t AChild) const;
  TLayouter& ItemLayouter(std::int32_t AIndex) const;

  bool FUseSystemCodePage = false;
  std::vector<TReportChild> FChildren;
  bool FIsChild = false;
  std::vector<TMetaElement> FElements;
  std::string FHTMLTmpDir;
  TReportJob* FJob = nullptr;
  std::vector<TReportLayout> FLayouts;
  std::unique_ptr<TMetaMultiReport> FMeta;
  std::unique_ptr<TFileBaseLayouter> FFileBaseLayouter;
  TComponent* FOwner;
  std::unique_ptr<TReportPrinter> FPrinter;
  std::unique_ptr<TRenderer> FRenderer;
  TSession* FSession = nullptr;
  std::unique_ptr<TReportState> FState;
  std::vector<TMetaImage> FUserImages;
};

// The output jobs. Each runs its procedure of the report on a worker thread;
// images and the clipboard are handed to the main thread.
enum TReportJobKind : std::uint8_t { rjCopyToClipboard, rjPreview, rjPrint, rjSaveToFile, rjShowWebBrowser };

class TReportJob : public TThreadJob {
public:
  TReportJob(TJobContext* AContext, TDvReport& AReport, TReportJobKind AKind);
  // The report forgets its last job when the job goes.
  ~TReportJob() override;

  TDvReport& Report() const { return FReport; }
  TReportJobKind Kind() const { return FKind; }

  // Preview: the page picture being drawn, the page and the page count, and
  // the caller's picture that receives the page.
  TReportPicture Metafile;
  std::int32_t PageNo = 0;
  std::int32_t PageCount = 1;
  TReportPicture* Picture = nullptr;
  std::int32_t RecordedPageNo = 0;
  // Print.
  std::int32_t Copies = 1;
  std::int32_t FromPage = 1;
  std::int32_t ToPage = 1;
  // Save to file and show in the browser.
  std::string FileName;

  void CaptureError() override;
  using TJob::CaptureError;

protected:
  void Execute() override;
  void RunCompleted() override;

private:
  friend class TDvReport;
  void CopyToClipboardRun();
  void PreviewRun();
  void PreviewCompleted();
  void PrintRun();
  void SaveToFileRun();
  void ShowWebBrowserRun();

  TDvReport& FReport;
  TDvReport* FReportAlive;  // nullptr once the report is gone (it may go before its last job)
  TReportJobKind FKind;
};
