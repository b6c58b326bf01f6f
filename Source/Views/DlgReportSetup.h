// The "Page Setup" sheet of the report dialog: the four margins in the
// locale's unit (millimetres where QLocale's measurement system is metric,
// else inches), the header and body fonts through the font panel, page
// breaks between the reports of a multi-file report, the orientation, and a
// picture of the page at 10 pixels per inch of paper. It works on the
// report's printer and state; the report dialog saves the state.
//
// Margins that are negative, or that together leave no printable width or
// height, are refused: their fields show red and OK stays disabled (a text
// that is not a number counts as 0, as the picture draws it).
#pragma once

#include "DvDialogs.h"
#include "LclTypes.h"
#include "VtGraphics.h"
#include "VtStrProcs.h"

#include <array>

class TDvReport;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiEdit;
class TUiLabel;
class TUiOkBtn;
class TUiPanel;
class TUiRadioButton;

inline constexpr TVtResourceString SReportSetupCaption{"dlgreportsetup.scaption", "Page Setup"};
inline constexpr TVtResourceString SReportSetupMarginsMm{"dlgreportsetup.smarginsmm", "Margins (mm):"};
inline constexpr TVtResourceString SReportSetupMarginsIn{"dlgreportsetup.smarginsin", "Margins (inches):"};

class TReportSetupDialog : public TDvDialog {
public:
  explicit TReportSetupDialog(TComponent* AOwner);

  // PrinterInit for AOwner; when it fails ADone(false) and nothing shows.
  // Otherwise the dialog, released after closing; ADone gets whether OK
  // closed it.
  static void ShowModalAsyncEx(TComponent* AOwner, TDvReport& AReport, TVtModalDoneProc ADone);

  // The margin edits in the order left, right, top, bottom.
  enum TMargin : std::uint8_t { mLeft, mRight, mTop, mBottom };
  // A margin field read in inches (0 when it is no number).
  double MarginInches(TMargin Margin) const;
  // Whether the four fields are accepted (see the head of this file).
  bool MarginsValid() const;
  bool Metric() const { return FMetric; }
  // The picture: the page and the margins' rectangle in panel pixels.
  const TRect& PageRect() const { return FPageRect; }
  const TRect& MarginRect() const { return FMarginRect; }
  // The fonts being edited.
  const TVtFontDef& HeaderFont() const { return FHeaderFont; }
  const TVtFontDef& BodyFont() const { return FBodyFont; }

  // The font panel's change goes into the font last chosen.
  void FontPanelChanged(TFont* AFont) override;

  void FormShow(void* Sender);
  void FormClose(void* Sender, TCloseAction& Action);
  void MarginEditChange(void* Sender);
  void MarginMaxClick(void* Sender);
  void OrientationClick(void* Sender);
  void HeaderFontClick(void* Sender);
  void BodyFontClick(void* Sender);
  void PreviewPaint(void* Sender);

  TUiLabel* MarginLbl = nullptr;
  std::array<TUiLabel*, 4> MarginLbls{};
  std::array<TUiEdit*, 4> MarginEdits{};
  TUiButton* MarginMaxBtn = nullptr;
  TUiButton* HeaderFontBtn = nullptr;
  TUiButton* BodyFontBtn = nullptr;
  // Freed at show time when the state has no page breaks.
  TUiCheckBox* PageBreaksEdit = nullptr;
  TUiLabel* PreviewLbl = nullptr;
  TUiPanel* PreviewPanel = nullptr;
  TUiRadioButton* PortraitEdit = nullptr;
  TUiRadioButton* LandscapeEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;

private:
  void SetMarginInches(TMargin Margin, double Inches);
  void PreviewChanged();
  void EditFont(TVtFontDef& Font);

  TVtFontDef FBodyFont;
  TVtFontDef* FEditFont = nullptr;
  TVtFontDef FHeaderFont;
  TDvReport* FReport = nullptr;
  bool FMetric = false;
  TRect FPageRect{};
  TRect FMarginRect{};
};
