/*
 * Shows a report one rendered page at a time in a modal window. Showing the form requests page 0;
 * the render job fills FPending, and PageCompleted moves that picture into FPicture, which
 * PlacePage sizes and PagePaint draws. FBusy allows one job at a time, and a page asked for
 * meanwhile waits in FWaiting until PageCompleted replays it. The report pointer must be set
 * before the window shows, because the first request uses it.
 */
#include "DlgReportPreview.h"

#include "DlgJobsCancel.h"
#include "DvReport.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtFormat.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

inline constexpr TVtResourceString SPrev{"dlgreportpreview.sprev", "Pre&vious"};
inline constexpr TVtResourceString SNext{"dlgreportpreview.snext", "&Next"};
inline constexpr TVtResourceString SZoomWidth{"dlgreportpreview.szoomwidth", "&Zoom to width"};
inline constexpr TVtResourceString SPrint{"dlgreportpreview.sprint", "&Print..."};
inline constexpr TVtResourceString SClose{"dlgreportpreview.sclose", "Close"};

}  // namespace

TReportPreviewDialog::TReportPreviewDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ReportPreviewDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(700);
    SetClientHeight(640);
    Constraints().SetMinWidth(420);
    Constraints().SetMinHeight(200);
    OnShow = VtMethod<&TReportPreviewDialog::FormShow>(this);

    ToolPanel = new TUiPanel(this);
    ToolPanel->SetName("ToolPanel");
    ToolPanel->SetParent(this);
    ToolPanel->SetAlign(alTop);
    ToolPanel->SetHeight(40);
    ToolPanel->SetBevelOuter(bvNone);
    ToolPanel->SetCaption({});
    auto addButton = [this](const char* Name, int X, int W) {
      auto* button = new TUiButton(this);
      button->SetName(Name);
      button->SetParent(ToolPanel);
      button->SetBounds(X, 6, W, 28);
      return button;
    };
    PrevBtn = addButton("PrevBtn", 8, 90);
    PrevBtn->OnClick = VtMethod<&TReportPreviewDialog::PrevClick>(this);
    NextBtn = addButton("NextBtn", 102, 90);
    NextBtn->OnClick = VtMethod<&TReportPreviewDialog::NextClick>(this);
    PageLbl = new TUiLabel(this);
    PageLbl->SetName("PageLbl");
    PageLbl->SetParent(ToolPanel);
    PageLbl->SetBounds(200, 12, 120, 15);
    ZoomWidthEdit = new TUiCheckBox(this);
    ZoomWidthEdit->SetName("ZoomWidthEdit");
    ZoomWidthEdit->SetParent(ToolPanel);
    ZoomWidthEdit->SetBounds(324, 10, 140, 19);
    ZoomWidthEdit->OnClick = VtMethod<&TReportPreviewDialog::ZoomClick>(this);
    PrintBtn = addButton("PrintBtn", 500, 90);
    // The right anchor keeps Print and Close at the window's right edge when it is resized; at the
    // design width Close ends at 594 + 98 = 692, 8 short of 700.
    PrintBtn->SetAnchors({akTop, akRight});
    PrintBtn->OnClick = VtMethod<&TReportPreviewDialog::PrintClick>(this);
    CloseBtn = addButton("CloseBtn", 594, 98);
    CloseBtn->SetAnchors({akTop, akRight});
    CloseBtn->SetModalResult(mrCancel);
    CloseBtn->SetCancel(true);

    PageBox = new TUiScrollBox(this);
    PageBox->SetName("PageBox");
    PageBox->SetParent(this);
    PageBox->SetAlign(alClient);
    PageBox->SetColor(clGray);
    PageBox->OnResize = VtMethod<&TReportPreviewDialog::BoxResize>(this);
    PagePanel = new TUiPanel(this);
    PagePanel->SetName("PagePanel");
    PagePanel->SetParent(PageBox);
    PagePanel->SetBevelOuter(bvNone);
    PagePanel->SetCaption({});
    // A placeholder size; PlacePage sets the real bounds once a picture has arrived.
    PagePanel->SetBounds(8, 8, 100, 100);
    PagePanel->OnPaint = VtMethod<&TReportPreviewDialog::PagePaint>(this);
  });
}

// The destructor body runs before the members are destroyed, so FPending, whose address was given
// to the render job, still exists during this call.
TReportPreviewDialog::~TReportPreviewDialog() { JobsCancelDialogsAbandon(*this); }

void TReportPreviewDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SReportPreviewCaption));
  PrevBtn->SetCaption(VtLoadResString(SPrev));
  NextBtn->SetCaption(VtLoadResString(SNext));
  ZoomWidthEdit->SetCaption(VtLoadResString(SZoomWidth));
  PrintBtn->SetCaption(VtLoadResString(SPrint));
  CloseBtn->SetCaption(VtLoadResString(SClose));
}

// Keeps only a pointer to AReport, so the report must outlive the dialog. APrint is moved into the
// dialog and called from the modal result handler only for mrYes, the result PrintClick sets; an
// empty APrint is skipped.
TReportPreviewDialog* TReportPreviewDialog::ShowModalAsyncEx(TComponent* AOwner, TDvReport& AReport,
                                                             std::function<void()> APrint)
{
  auto* dialog = new TReportPreviewDialog(AOwner);
  dialog->Autorelease();
  dialog->FReport = &AReport;
  dialog->FPrint = std::move(APrint);
  dialog->ZoomWidthEdit->SetChecked2(true);
  dialog->ShowModalAsync(TVtModalResultProc([dialog](TModalResult Result) {
    if (Result == mrYes && dialog->FPrint) dialog->FPrint();
  }));
  return dialog;
}

void TReportPreviewDialog::FormShow(void* /*Sender*/)
{
  UpdateControls();
  RequestPage(0);
}

// FPageCount starts at INT_MAX and is later kept at 1 or more, so the clamp's bounds stay in
// order. A request made while busy overwrites an earlier waiting one, and a request for the page
// already shown starts no job.
void TReportPreviewDialog::ShowPage(std::int32_t APageNo)
{
  APageNo = std::clamp(APageNo, 1, FPageCount);
  if (FBusy) {
    FWaiting = APageNo;
    return;
  }
  if (APageNo != FPageNo) RequestPage(APageNo);
}

// The job writes into FPending rather than FPicture, so the old page can still be painted while
// the new one renders. FBusy is set before UpdateControls so that the buttons go grey for the
// duration.
void TReportPreviewDialog::RequestPage(std::int32_t APageNo)
{
  FBusy = true;
  FRequested = APageNo;
  FPending = TReportPicture();
  UpdateControls();
  TJobsCancelDialog* jobs =
      TJobsCancelDialog::CreateEx(this, VtLoadResString(SReportPreviewCaption), VtLoadResString(SReportPreviewRendering),
                                  VtMethod<&TReportPreviewDialog::PageCompleted>(this));
  FReport->PreviewJobCreate(jobs->Context(), APageNo, &FPending);
  jobs->ShowDelayed();
}

void TReportPreviewDialog::PageCompleted(void* /*Sender*/)
{
  FBusy = false;
  // A job that left no picture changes neither the page shown nor its number; if it was the first,
  // FPageNo stays 0 and both step buttons stay disabled.
  if (FPending.Width > 0 && FPending.Height > 0) {
    FPicture = std::move(FPending);
    // Request 0 delivers page 1, so it is recorded as 1; any other request is its own page number.
    FPageNo = FRequested == 0 ? 1 : FRequested;
    if (TPrintRendererBase* renderer = FReport->GetPrintRenderer())
      FPageCount = std::max(1, renderer->GetCompletedPageCount());
  }
  FPending = TReportPicture();
  PlacePage();
  UpdateControls();
  if (FWaiting != 0) {
    const std::int32_t next = FWaiting;
    // Cleared before the replay, or a page that yields no picture would be requested again after
    // each completion. ShowPage clamps again with the count now known: 9 asked for early becomes 3
    // in a report of three pages.
    FWaiting = 0;
    ShowPage(next);
  }
}

void TReportPreviewDialog::UpdateControls()
{
  PrevBtn->SetEnabled(!FBusy && FPageNo > 1);
  NextBtn->SetEnabled(!FBusy && FPageNo > 0 && FPageNo < FPageCount);
  PrintBtn->SetEnabled(!FBusy);
  if (FPageNo == 0) PageLbl->SetCaption({});
  else if (FPageCount == INT_MAX) PageLbl->SetCaption(Format(VtLoadResString(SReportPreviewPage), {FPageNo}));
  else PageLbl->SetCaption(Format(VtLoadResString(SReportPreviewPageOf), {FPageNo, FPageCount}));
}

void TReportPreviewDialog::PlacePage()
{
  // Resizes and zoom clicks can come before the first picture; returning here also protects the
  // division by Width below.
  if (FPicture.Width <= 0) return;
  const int gap = ScaleValue(this, 8);
  int width = FPicture.Width;
  int height = FPicture.Height;
  if (ZoomWidthEdit->Checked()) {
    // Room for the vertical scroll bar, which a page taller than the box shows.
    width = std::max(1, PageBox->ClientWidth() - 2 * gap - ScaleValue(this, 20));
    // Keeps the page's proportions. With a box 700 wide, a gap of 8 and 20 for the scroll bar,
    // width is 664, and an 816 by 1056 picture gets height 859.
    height = static_cast<int>(static_cast<double>(FPicture.Height) * width / FPicture.Width);
  }
  PagePanel->SetBounds(gap, gap, width, height);
  PagePanel->Invalidate();
}

void TReportPreviewDialog::PrevClick(void* /*Sender*/) { ShowPage(FPageNo - 1); }
void TReportPreviewDialog::NextClick(void* /*Sender*/) { ShowPage(FPageNo + 1); }
void TReportPreviewDialog::ZoomClick(void* /*Sender*/) { PlacePage(); }
void TReportPreviewDialog::BoxResize(void* /*Sender*/) { PlacePage(); }
void TReportPreviewDialog::PrintClick(void* /*Sender*/) { SetModalResult(mrYes); }

void TReportPreviewDialog::PagePaint(void* /*Sender*/)
{
  QPainter* painter = PagePanel->Canvas().Painter();
  if (!painter || FPicture.Width <= 0) return;
  // QImage wraps the pixel buffer without copying it, so FPicture must stay unchanged until
  // drawImage returns. Rows are Width * 4 bytes with no padding, and drawImage stretches the image
  // to the panel size PlacePage chose.
  const QImage image(reinterpret_cast<const uchar*>(FPicture.Pixels.data()), FPicture.Width, FPicture.Height,
                     FPicture.Width * 4, QImage::Format_ARGB32);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRect(0, 0, PagePanel->ClientWidth(), PagePanel->ClientHeight()), image);
}
