// The print preview of a report: the pages the report renders in preview
// mode (a letter page at screen resolution, TReportPrinter::PreviewMode),
// one at a time. The first request renders page 1 after counting the pages
// (PreviewJobCreate with page 0), later ones the page asked for; each runs
// under a busy dialog that shows only when it lasts. Previous and Next step
// through the pages, "Zoom to width" fits the page to the window, Print
// closes the preview and hands over to the report's print path, Close
// closes it. No file is written.
#pragma once

#include "DvDialogs.h"
#include "DvReportPrint.h"
#include "VtStrProcs.h"

#include <functional>

class TDvReport;
class TUiButton;
class TUiCheckBox;
class TUiLabel;
class TUiPanel;
class TUiScrollBox;

inline constexpr TVtResourceString SReportPreviewCaption{"dlgreportpreview.scaption", "Print Preview"};
inline constexpr TVtResourceString SReportPreviewPageOf{"dlgreportpreview.spageof", "Page %d of %d"};
inline constexpr TVtResourceString SReportPreviewPage{"dlgreportpreview.spage", "Page %d"};
inline constexpr TVtResourceString SReportPreviewRendering{"dlgreportpreview.srendering", "Rendering page"};

class TReportPreviewDialog : public TDvDialog {
public:
  explicit TReportPreviewDialog(TComponent* AOwner);
  ~TReportPreviewDialog() override;

  // A preview of AReport owned by AOwner, released after closing; APrint
  // runs after it closed through its Print button.
  static TReportPreviewDialog* ShowModalAsyncEx(TComponent* AOwner, TDvReport& AReport, std::function<void()> APrint);

  // Asks for page APageNo (1-based); while a page renders, the last request
  // waits for it.
  void ShowPage(std::int32_t APageNo);
  // The page shown (0 before the first arrives) and the page count
  // (2147483647 while unknown).
  std::int32_t PageNo() const { return FPageNo; }
  std::int32_t PageCount() const { return FPageCount; }
  // A page is being rendered.
  bool Busy() const { return FBusy; }
  const TReportPicture& Picture() const { return FPicture; }

  void FormShow(void* Sender);
  void PrevClick(void* Sender);
  void NextClick(void* Sender);
  void ZoomClick(void* Sender);
  void PrintClick(void* Sender);
  void PagePaint(void* Sender);
  void PageCompleted(void* Sender);
  void BoxResize(void* Sender);

  TUiPanel* ToolPanel = nullptr;
  TUiButton* PrevBtn = nullptr;
  TUiButton* NextBtn = nullptr;
  TUiLabel* PageLbl = nullptr;
  TUiCheckBox* ZoomWidthEdit = nullptr;
  TUiButton* PrintBtn = nullptr;
  TUiButton* CloseBtn = nullptr;
  TUiScrollBox* PageBox = nullptr;
  TUiPanel* PagePanel = nullptr;

protected:
  void DoCreate() override;

private:
  void RequestPage(std::int32_t APageNo);
  void UpdateControls();
  void PlacePage();

  TDvReport* FReport = nullptr;
  std::function<void()> FPrint;
  TReportPicture FPicture;  // the page shown
  TReportPicture FPending;  // the page being rendered
  std::int32_t FPageNo = 0;
  std::int32_t FRequested = 0;
  std::int32_t FWaiting = 0;  // a page asked for while another rendered
  std::int32_t FPageCount = 2147483647;
  bool FBusy = false;
};
