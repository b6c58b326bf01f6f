/*
 * Edits a report's margins, fonts, page breaks and orientation beside a small picture of the page.
 * FormShow loads the fields from the report's state and printer, and each margin or orientation
 * change goes through PreviewChanged, which recomputes the two rectangles that PreviewPaint draws
 * and decides whether OK is enabled. Margins live only as text in the edits and fonts as copies in
 * the dialog, and FormClose writes them to the state on OK. Orientation is different: it goes to
 * the printer at the click. The report pointer must be set before the dialog shows.
 */
#include "DlgReportSetup.h"

#include "DvReport.h"
#include "DvStdDialogs.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtStrProcsConvert.h"

#include <QLocale>

#include <cmath>

namespace {

inline constexpr TVtResourceString SLeft{"dlgreportsetup.sleft", "&Left:"};
inline constexpr TVtResourceString SRight{"dlgreportsetup.sright", "&Right:"};
inline constexpr TVtResourceString STop{"dlgreportsetup.stop", "&Top:"};
inline constexpr TVtResourceString SBottom{"dlgreportsetup.sbottom", "B&ottom:"};
inline constexpr TVtResourceString SMax{"dlgreportsetup.smax", "&Max"};
inline constexpr TVtResourceString SHeaderFont{"dlgreportsetup.sheaderfont", "&Header Font..."};
inline constexpr TVtResourceString SBodyFont{"dlgreportsetup.sbodyfont", "Bo&dy Font..."};
inline constexpr TVtResourceString SPageBreaks{"dlgreportsetup.spagebreaks", "Pa&ge breaks between reports"};
inline constexpr TVtResourceString SPreview{"dlgreportsetup.spreview", "Preview:"};
inline constexpr TVtResourceString SPortrait{"dlgreportsetup.sportrait", "&Portrait"};
inline constexpr TVtResourceString SLandscape{"dlgreportsetup.slandscape", "L&andscape"};

// Must stay in the order of TMargin (left, right, top, bottom), since FormShow and FormClose use
// one index for both the state entry and the edit.
constexpr std::int32_t MarginIndexes[] = {TReportState::ipMarginLeft, TReportState::ipMarginRight,
                                          TReportState::ipMarginTop, TReportState::ipMarginBottom};

// Dots to preview pixels at 10 pixels per inch, halves to the even neighbour.
int PreviewPixels(double Dots, int Dpi) { return static_cast<int>(std::nearbyint(Dots * 10 / Dpi)); }

}  // namespace

TReportSetupDialog::TReportSetupDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ReportSetupDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(457);
    SetClientHeight(283);
    OnShow = VtMethod<&TReportSetupDialog::FormShow>(this);
    OnClose = VtMethod<&TReportSetupDialog::FormClose>(this);

    MarginLbl = new TUiLabel(this);
    MarginLbl->SetName("MarginLbl");
    MarginLbl->SetParent(this);
    MarginLbl->SetBounds(8, 8, 200, 15);
    static const char* const labelNames[] = {"MarginLeftLbl", "MarginRightLbl", "MarginTopLbl", "MarginBottomLbl"};
    static const char* const editNames[] = {"MarginLeftEdit", "MarginRightEdit", "MarginTopEdit", "MarginBottomEdit"};
    // Fills a grid of two columns, left and right above top and bottom: index 3 (bottom) gets x =
    // 8 + 116 = 124 and y = 30 + 30 = 60. The name arrays follow TMargin, as later code indexes
    // the edits with it.
    for (int i = 0; i < 4; ++i) {
      const int x = 8 + (i % 2) * 116;
      const int y = 30 + (i / 2) * 30;
      auto* label = new TUiLabel(this);
      label->SetName(labelNames[i]);
      label->SetParent(this);
      label->SetBounds(x, y + 3, 60, 15);
      auto* edit = new TUiEdit(this);
      edit->SetName(editNames[i]);
      edit->SetParent(this);
      edit->SetBounds(x + 60, y, 49, 24);
      edit->OnChange = VtMethod<&TReportSetupDialog::MarginEditChange>(this);
      // Lets the accelerator key in the label's caption move the focus to its edit.
      label->SetFocusControl(edit);
      MarginLbls[static_cast<std::size_t>(i)] = label;
      MarginEdits[static_cast<std::size_t>(i)] = edit;
    }
    auto addButton = [this](const char* Name, int Y, int W) {
      auto* button = new TUiButton(this);
      button->SetName(Name);
      button->SetParent(this);
      button->SetBounds(8, Y, W, 28);
      return button;
    };
    MarginMaxBtn = addButton("MarginMaxBtn", 92, 80);
    MarginMaxBtn->OnClick = VtMethod<&TReportSetupDialog::MarginMaxClick>(this);
    HeaderFontBtn = addButton("HeaderFontBtn", 132, 150);
    HeaderFontBtn->OnClick = VtMethod<&TReportSetupDialog::HeaderFontClick>(this);
    BodyFontBtn = addButton("BodyFontBtn", 166, 150);
    BodyFontBtn->OnClick = VtMethod<&TReportSetupDialog::BodyFontClick>(this);
    PageBreaksEdit = new TUiCheckBox(this);
    PageBreaksEdit->SetName("PageBreaksEdit");
    PageBreaksEdit->SetParent(this);
    PageBreaksEdit->SetBounds(8, 206, 230, 19);

    PreviewLbl = new TUiLabel(this);
    PreviewLbl->SetName("PreviewLbl");
    PreviewLbl->SetParent(this);
    PreviewLbl->SetBounds(256, 8, 150, 15);
    PreviewPanel = new TUiPanel(this);
    PreviewPanel->SetName("PreviewPanel");
    PreviewPanel->SetParent(this);
    PreviewPanel->SetBounds(256, 26, 193, 223);
    PreviewPanel->SetBevelOuter(bvNone);
    PreviewPanel->SetCaption({});
    PreviewPanel->OnPaint = VtMethod<&TReportSetupDialog::PreviewPaint>(this);
    PortraitEdit = new TUiRadioButton(this);
    PortraitEdit->SetName("PortraitEdit");
    PortraitEdit->SetParent(PreviewPanel);
    // The radio buttons are children of the panel, so this top of 200 is also the height left for
    // the picture: PreviewChanged and PreviewPaint centre the page and the letter above
    // PortraitEdit->Top().
    PortraitEdit->SetBounds(4, 200, 90, 19);
    PortraitEdit->OnClick = VtMethod<&TReportSetupDialog::OrientationClick>(this);
    LandscapeEdit = new TUiRadioButton(this);
    LandscapeEdit->SetName("LandscapeEdit");
    LandscapeEdit->SetParent(PreviewPanel);
    LandscapeEdit->SetBounds(96, 200, 95, 19);
    LandscapeEdit->OnClick = VtMethod<&TReportSetupDialog::OrientationClick>(this);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
  });
}

void TReportSetupDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SReportSetupCaption));
  // Same order as MarginLbls, so each caption lands beside its own edit.
  const TVtResourceString* captions[] = {&SLeft, &SRight, &STop, &SBottom};
  for (int i = 0; i < 4; ++i) MarginLbls[static_cast<std::size_t>(i)]->SetCaption(VtLoadResString(*captions[i]));
  MarginMaxBtn->SetCaption(VtLoadResString(SMax));
  HeaderFontBtn->SetCaption(VtLoadResString(SHeaderFont));
  BodyFontBtn->SetCaption(VtLoadResString(SBodyFont));
  PageBreaksEdit->SetCaption(VtLoadResString(SPageBreaks));
  PreviewLbl->SetCaption(VtLoadResString(SPreview));
  PortraitEdit->SetCaption(VtLoadResString(SPortrait));
  LandscapeEdit->SetCaption(VtLoadResString(SLandscape));
}

void TReportSetupDialog::ShowModalAsyncEx(TComponent* AOwner, TDvReport& AReport, TVtModalDoneProc ADone)
{
  // The printer is initialised before a dialog is created, so a failure leaves nothing to release
  // and is reported to the caller like a cancel.
  if (!AReport.PrinterInit(AOwner)) {
    if (ADone) ADone(false);
    return;
  }
  auto* dialog = new TReportSetupDialog(AOwner);
  dialog->Autorelease();
  dialog->FReport = &AReport;
  dialog->ShowModalAsync(TVtModalDoneProc([ADone = std::move(ADone)](bool OK) {
    if (ADone) ADone(OK);
  }));
}

// Turns the locale's decimal separator into a point before parsing, then converts millimetres to
// inches when FMetric is set: "12,7" becomes 12.7 and returns 0.5.
double TReportSetupDialog::MarginInches(TMargin Margin) const
{
  std::string text = MarginEdits[Margin]->Text();
  const std::string& sep = DefaultFormatSettings().DecimalSeparator;
  if (!sep.empty() && sep != ".")
    for (std::size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + 1))
      text.replace(at, sep.size(), ".");
  double value = VtStrToFloatDef(text, 0);
  // An infinity or NaN would upset the sums and comparisons made with margins, so it counts as 0
  // too.
  if (!std::isfinite(value)) value = 0;
  return FMetric ? value / 25.4 : value;
}

// Rounds to two decimals in the unit shown, so 0.25 inch appears as 6.35 in millimetres. The edit
// holds the only copy of the margin, so what OK stores is this rounded value read back: a third of
// an inch shows as 8.47 and returns as about 0.3335.
void TReportSetupDialog::SetMarginInches(TMargin Margin, double Inches)
{
  const double shown = FMetric ? Inches * 25.4 : Inches;
  MarginEdits[Margin]->SetText(VtFormatFloat(std::round(shown * 100) / 100));
}

// Compares against the physical paper size, not the printable area. The comparison is strict, so
// 4.25 + 4.25 on paper 8.5 inches wide is refused because nothing would be left between the
// margins. Without a report or printer the answer is false.
bool TReportSetupDialog::MarginsValid() const
{
  if (!FReport || !FReport->Printer()) return false;
  const TReportPrinter& printer = *FReport->Printer();
  const double width = static_cast<double>(printer.GetPhysicalW()) / printer.GetDpiX();
  const double height = static_cast<double>(printer.GetPhysicalH()) / printer.GetDpiY();
  for (int i = 0; i < 4; ++i)
    if (MarginInches(static_cast<TMargin>(i)) < 0) return false;
  return MarginInches(mLeft) + MarginInches(mRight) < width && MarginInches(mTop) + MarginInches(mBottom) < height;
}

void TReportSetupDialog::FormShow(void* /*Sender*/)
{
  // Must be known before the margins are filled in, since SetMarginInches converts by it.
  FMetric = QLocale().measurementSystem() == QLocale::MetricSystem;
  MarginLbl->SetCaption(VtLoadResString(FMetric ? SReportSetupMarginsMm : SReportSetupMarginsIn));
  FReport->PrinterInit(nullptr);
  const TReportState& state = FReport->State();
  for (int i = 0; i < 4; ++i)
    SetMarginInches(static_cast<TMargin>(i), state.GetFloats(MarginIndexes[i]));
  // The font buttons change these copies, so closing without OK leaves the state's fonts alone.
  FHeaderFont = state.GetFontDefs(fHeader);
  FBodyFont = state.GetFontDefs(fBody);
  if (state.SupportsPageBreaks()) {
    PageBreaksEdit->SetChecked2(state.PageBreaks());
    PageBreaksEdit->SetEnabled(FReport->ChildCount() > 1);
  } else {
    // The pointer is cleared along with the control because FormClose tests it before reading the
    // check mark.
    delete PageBreaksEdit;
    PageBreaksEdit = nullptr;
  }
  const TPrinterOrientation orientation = FReport->Printer()->Orientation();
  // Reverse landscape also selects the Landscape button; if the user then clicks an orientation,
  // the printer gets plain portrait or landscape.
  const bool landscape = orientation == poLandscape || orientation == poReverseLandscape;
  PortraitEdit->SetChecked2(!landscape);
  LandscapeEdit->SetChecked2(landscape);
  PreviewChanged();
}

// Only OK copies the fields into the state. Otherwise the state is left as it was, but orientation
// clicks have already reached the printer, which is initialised again here.
void TReportSetupDialog::FormClose(void* /*Sender*/, TCloseAction& /*Action*/)
{
  if (ModalResult() == mrOK) {
    TReportState& state = FReport->State();
    for (int i = 0; i < 4; ++i) state.SetFloats(MarginIndexes[i], MarginInches(static_cast<TMargin>(i)));
    state.SetFontDefs(fHeader, FHeaderFont);
    state.SetFontDefs(fBody, FBodyFont);
    if (PageBreaksEdit) state.SetBools(TReportState::ipPageBreaks, PageBreaksEdit->Checked());
    FReport->PrinterApply();
  } else {
    FReport->PrinterInit(nullptr);
  }
}

void TReportSetupDialog::MarginEditChange(void* /*Sender*/) { PreviewChanged(); }

// Sets each margin to the strip the printer cannot print on. Right and bottom are what remains
// after the offset and the printable size: a page 5100 dots wide with 4800 printable and an offset
// of 150 leaves 150, or 0.25 inch at 600 dpi. The values are held as doubles so that the divisions
// keep their fractions.
void TReportSetupDialog::MarginMaxClick(void* /*Sender*/)
{
  const TReportPrinter& printer = *FReport->Printer();
  const double dpiX = printer.XDpi();
  const double dpiY = printer.YDpi();
  const double x0 = printer.PageOffsetX();
  const double y0 = printer.PageOffsetY();
  const double w = printer.PrintableWidth();
  const double h = printer.PrintableHeight();
  SetMarginInches(mLeft, x0 / dpiX);
  SetMarginInches(mRight, (printer.PageWidth() - w - x0) / dpiX);
  SetMarginInches(mTop, y0 / dpiY);
  SetMarginInches(mBottom, (printer.PageHeight() - h - y0) / dpiY);
  PreviewChanged();
}

void TReportSetupDialog::OrientationClick(void* /*Sender*/)
{
  // The printer must change first, because PreviewChanged reads the paper size from it. The margin
  // fields keep their values and are judged anew: left and right adding up to 9 inches fail on a
  // page 8.5 wide but pass on one 11 wide.
  FReport->Printer()->SetOrientation(PortraitEdit->Checked() ? poPortrait : poLandscape);
  PreviewChanged();
}

// The chosen font comes back later through FontPanelChanged, so FEditFont keeps the address of
// Font after this method returns. Font must therefore be a member of the dialog, as both callers
// ensure, not a local.
void TReportSetupDialog::EditFont(TVtFontDef& Font)
{
  TFont font;
  VtFontDefToFont(Font, font, PixelsPerInch());
  TDvCocoaFontPanel::Show(font);
  FEditFont = &Font;
}

void TReportSetupDialog::HeaderFontClick(void* /*Sender*/) { EditFont(FHeaderFont); }
void TReportSetupDialog::BodyFontClick(void* /*Sender*/) { EditFont(FBodyFont); }

void TReportSetupDialog::FontPanelChanged(TFont* AFont)
{
  // Changes are ignored until a font button has been clicked. The conversion uses the same
  // PixelsPerInch as EditFont, so the size is read on the scale it was given on.
  if (FEditFont && AFont) *FEditFont = VtFontToFontDef(*AFont, PixelsPerInch());
}

// Recomputes everything that depends on the margins or the paper. Letter paper in portrait is 85
// by 110 pixels, so in a panel 193 wide with 200 above the buttons the page rectangle is 54, 45,
// 139, 155; margins of one inch give 64, 55, 129, 145.
void TReportSetupDialog::PreviewChanged()
{
  if (!FReport || !FReport->Printer()) return;
  const TReportPrinter& printer = *FReport->Printer();
  const int dpiX = printer.GetDpiX();
  const int dpiY = printer.GetDpiY();
  const int pw = PreviewPixels(printer.GetPhysicalW(), dpiX);
  const int ph = PreviewPixels(printer.GetPhysicalH(), dpiY);
  const int left = (PreviewPanel->ClientWidth() - pw) / 2;
  const int top = (PortraitEdit->Top() - ph) / 2;
  FPageRect = TRect{left, top, left + pw, top + ph};
  const auto dots = [](double Inches, int Dpi) { return std::nearbyint(Inches * Dpi); };
  // Margins are rounded to whole printer dots first and to preview pixels second. Halves go to the
  // even neighbour: at 600 dpi, 0.25 inch is 150 dots or 2.5 pixels and draws as 2, while 0.75
  // inch is 7.5 and draws as 8.
  const int l = PreviewPixels(dots(MarginInches(mLeft), dpiX), dpiX);
  const int r = PreviewPixels(dots(MarginInches(mRight), dpiX), dpiX);
  const int t = PreviewPixels(dots(MarginInches(mTop), dpiY), dpiY);
  const int b = PreviewPixels(dots(MarginInches(mBottom), dpiY), dpiY);
  FMarginRect = TRect{left + l, top + t, left + pw - r, top + ph - b};

  // Refused margins: their fields show red and OK waits for good ones.
  const bool valid = MarginsValid();
  const double width = static_cast<double>(printer.GetPhysicalW()) / dpiX;
  const double height = static_cast<double>(printer.GetPhysicalH()) / dpiY;
  // MarginsValid gives one answer for all fields; testing each direction separately shows which
  // fields to mark.
  const bool wide = MarginInches(mLeft) + MarginInches(mRight) < width;
  const bool high = MarginInches(mTop) + MarginInches(mBottom) < height;
  for (int i = 0; i < 4; ++i) {
    const auto margin = static_cast<TMargin>(i);
    // A negative margin marks its own field, while a sum that is too large marks both fields of
    // that direction: left 5 and right 4 on paper 8.5 wide turn those two red and leave top and
    // bottom alone.
    const bool bad = MarginInches(margin) < 0 || ((margin == mLeft || margin == mRight) ? !wide : !high);
    MarginEdits[static_cast<std::size_t>(i)]->Font().SetColor(bad ? clRed : clDefault);
    MarginLbls[static_cast<std::size_t>(i)]->SetFontColor(bad ? clRed : clDefault);
  }
  OkBtn->SetEnabled(valid);
  PreviewPanel->Invalidate();
}

// Draws from the rectangles PreviewChanged stored and computes no margins itself. The order
// matters, as later shapes cover earlier ones.
void TReportSetupDialog::PreviewPaint(void* /*Sender*/)
{
  TCanvas& canvas = PreviewPanel->Canvas();
  canvas.Pen().SetStyle(psClear);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(clGray);
  // The page's shadow, shifted by 4 pixels; the white page drawn next hides all but a strip at the
  // right and bottom.
  canvas.FillRect(TRect{FPageRect.Left + 4, FPageRect.Top + 4, FPageRect.Right + 4, FPageRect.Bottom + 4});
  canvas.Brush().SetColor(clWhite);
  canvas.Pen().SetStyle(psSolid);
  canvas.Pen().SetColor(clBlack);
  canvas.Rectangle(FPageRect);
  // Margins that meet or cross give an empty or inverted rectangle, which is not drawn. With left
  // 5 and right 4 on letter paper the left edge would be 104 and the right 99.
  if (FMarginRect.Right > FMarginRect.Left && FMarginRect.Bottom > FMarginRect.Top) {
    // A clear brush draws the outline only, leaving the page and its border as painted.
    canvas.Brush().SetStyle(bsClear);
    canvas.Pen().SetStyle(psDot);
    canvas.Pen().SetColor(clGray);
    canvas.Rectangle(FMarginRect);
  }
  canvas.Brush().SetStyle(bsClear);
  canvas.Font().SetName("Times New Roman");
  canvas.Font().SetHeight(-32);
  canvas.Font().SetStyle({fsBold});
  canvas.Font().SetColor(clBlack);
  const int w = canvas.TextWidth("A");
  const int h = canvas.TextHeight("A");
  // Uses the same centre as the page rectangle, so the letter sits in the middle of the paper in
  // either orientation, whatever the margins are.
  canvas.TextOut((PreviewPanel->ClientWidth() - w) / 2, (PortraitEdit->Top() - h) / 2, "A");
}
