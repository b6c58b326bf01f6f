/*
 * Builds the report dialog's controls in code and carries their values to and from the state of
 * one TDvReport. The constructor places and wires the controls, DoCreate gives them their texts,
 * and InitForSession or InitForChildren makes the report before ShowAndRelease shows the dialog.
 * FormShow then runs Init and EnableControls, in that order, because the second reads what the
 * first has checked. The output handlers begin with Apply, so a job or a further dialog works from
 * the current choices. Print, copy and save leave a busy dialog in FJobsDialog and set the modal
 * result; StartPendingJobs picks it up once the dialog has closed. A small registry at the end
 * maps session classes to dialogs for folder comparisons.
 */
#include "DlgReport.h"

#include "DlgJobsCancel.h"
#include "DlgReportPreview.h"
#include "DlgReportSetup.h"
#include "DvFileDlgs.h"
#include "DvPdfPrinter.h"
#include "DvStdDialogs.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"

#include <algorithm>
#include <climits>
#include <map>

namespace {

// Each entry pairs a lookup key with its English text, and an ampersand marks the access key
// letter. Some letters are used twice, such as V for preview and browser or W for the two wrapping
// options; those controls sit on different pages of one panel view. Keep a new letter unique among
// the controls that can show together.
inline constexpr TVtResourceString SLayoutLbl{"dlgreport.slayoutlbl", "Report la&yout:"};
inline constexpr TVtResourceString SLayoutSideBySide{"dlgreport.slayoutsidebyside", "Side-by-side"};
inline constexpr TVtResourceString SLayoutSummary{"dlgreport.slayoutsummary", "Summary"};
inline constexpr TVtResourceString SOptionsLbl{"dlgreport.soptionslbl", "Report options:"};
inline constexpr TVtResourceString SSelOnly{"dlgreport.sselonly", "Just &selection"};
inline constexpr TVtResourceString SInsigIgnored{"dlgreport.sinsigignored", "Ignore &unimportant"};
inline constexpr TVtResourceString SIncludeNums{"dlgreport.sincludenums", "Include &numbers"};
inline constexpr TVtResourceString SOutputLbl{"dlgreport.soutputlbl", "Output options:"};
inline constexpr TVtResourceString SPrinter{"dlgreport.sprinter", "P&rinter"};
inline constexpr TVtResourceString SHTMLReport{"dlgreport.shtmlreport", "&HTML report"};
inline constexpr TVtResourceString SPlainText{"dlgreport.splaintext", "Plain &text"};
inline constexpr TVtResourceString SHighlighting{"dlgreport.shighlighting", "Difference high&lighting:"};
inline constexpr TVtResourceString SUseColor{"dlgreport.susecolor", "Use color"};
inline constexpr TVtResourceString SMonochrome{"dlgreport.smonochrome", "Monochrome"};
inline constexpr TVtResourceString SWrapLines{"dlgreport.swraplines", "Wrap lines:"};
inline constexpr TVtResourceString SNoWrap{"dlgreport.snowrap", "N&o wrap"};
inline constexpr TVtResourceString SWrapWords{"dlgreport.swrapwords", "Wrap wor&ds"};
inline constexpr TVtResourceString SWrapChars{"dlgreport.swrapchars", "&Wrap characters"};
inline constexpr TVtResourceString SStyleColor{"dlgreport.sstylecolor", "Use color stylesheet (embedded)"};
inline constexpr TVtResourceString SStyleMono{"dlgreport.sstylemono", "Use monochrome stylesheet (embedded)"};
inline constexpr TVtResourceString SStyleCustom{"dlgreport.sstylecustom", "Use custom stylesheet (external)"};
inline constexpr TVtResourceString SStyleURL{"dlgreport.sstyleurl", "Custo&m stylesheet URL:"};
inline constexpr TVtResourceString SHTMLWrap{"dlgreport.shtmlwrap", "Allow word &wrapping"};
inline constexpr TVtResourceString STitleLbl{"dlgreport.stitlelbl", "Report t&itle:"};
inline constexpr TVtResourceString SPreviewBtn{"dlgreport.spreviewbtn", "Print Pre&view"};
inline constexpr TVtResourceString SSetupBtn{"dlgreport.ssetupbtn", "Pa&ge Setup..."};
inline constexpr TVtResourceString SPrintBtn{"dlgreport.sprintbtn", "&Print..."};
inline constexpr TVtResourceString SWebBrowserBtn{"dlgreport.swebbrowserbtn", "&View in Browser"};
inline constexpr TVtResourceString SCopyBtn{"dlgreport.scopybtn", "&Copy to Clipboard"};
inline constexpr TVtResourceString SSaveBtn{"dlgreport.ssavebtn", "Save &As..."};

// The owner decides when the panel is freed and the parent where it shows, so the two are passed
// apart. Callers set the bounds or the alignment themselves.
TUiPanel* AddPanel(TComponent* AOwner, TWinControl* AParent, const char* AName)
{
  auto* panel = new TUiPanel(AOwner);
  panel->SetName(AName);
  panel->SetParent(AParent);
  panel->SetBevelOuter(bvNone);
  // Emptied after the naming, so that no text is drawn on a panel that only groups other controls.
  panel->SetCaption({});
  return panel;
}

TUiLabel* AddLabel(TComponent* AOwner, TWinControl* AParent, const char* AName, int X, int Y, int W)
{
  auto* label = new TUiLabel(AOwner);
  label->SetName(AName);
  label->SetParent(AParent);
  label->SetBounds(X, Y, W, 15);
  return label;
}

// The drop-down style allows no typing, so ItemIndex alone tells the choice. Items come later, and
// FitToItems may then widen the list.
TUiComboBox* AddList(TComponent* AOwner, TWinControl* AParent, const char* AName, int X, int Y, int W)
{
  auto* combo = new TUiComboBox(AOwner);
  combo->SetName(AName);
  combo->SetParent(AParent);
  combo->SetStyle(csDropDownList);
  combo->SetBounds(X, Y, W, 24);
  return combo;
}

// Top, width and height are fixed, so the buttons of a page form one row and differ only in X. The
// click handler is left to the caller.
TUiButton* AddButton(TComponent* AOwner, TWinControl* AParent, const char* AName, int X)
{
  auto* button = new TUiButton(AOwner);
  button->SetName(AName);
  button->SetParent(AParent);
  button->SetBounds(X, 0, 150, 28);
  return button;
}

// Widens a drop-down list to its longest item.
void FitToItems(TUiComboBox* Combo)
{
  // The list only grows, and only as far as its parent allows. PrintStyleKindEdit, for example,
  // starts at 170 in a panel 407 wide, so at design scale it can go from 150 to at most 237. The
  // text is measured in the list's own font, and the 40 added to it is scaled like the controls. A
  // null list is skipped.
  if (!Combo) return;
  TCanvas canvas;
  canvas.SetFont(&Combo->Font());
  int widest = 0;
  for (int i = 0; i < Combo->Items().Count(); ++i) widest = std::max(widest, canvas.TextWidth(Combo->Items().Strings(i)));
  int width = widest + ScaleValue(Combo, 40);
  // Never past its panel's edge.
  if (Combo->Parent()) width = std::min(width, Combo->Parent()->ClientWidth() - Combo->Left());
  if (width > Combo->Width()) Combo->SetWidth(width);
}

}  // namespace

// Only creates, places and connects the controls. Their texts wait for DoCreate and the report for
// ReportCreate, so nothing in here may use FReport.
TReportDialog::TReportDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ReportDialog");
    // The coordinates below are in pixels at this density. Code that runs later has to use
    // ScaleValue or the actual size of a control instead of repeating these numbers.
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(585);
    SetClientHeight(394);
    OnShow = VtMethod<&TReportDialog::FormShow>(this);

    // The layout list fills the left column from 8 to 158. The right column runs from 170 to 577,
    // which leaves a margin of 8 in the client width of 585.
    LayoutLbl = AddLabel(this, this, "LayoutLbl", 8, 8, 150);
    LayoutListBox = new TUiListBox(this);
    LayoutListBox->SetName("LayoutListBox");
    LayoutListBox->SetParent(this);
    LayoutListBox->SetBounds(8, 26, 150, 290);
    LayoutListBox->OnClick = VtMethod<&TReportDialog::SomethingChangedClick>(this);
    LayoutLbl->SetFocusControl(LayoutListBox);

    OptionsLbl = AddLabel(this, this, "OptionsLbl", 170, 8, 200);
    OptionsPanel = AddPanel(this, this, "OptionsPanel");
    OptionsPanel->SetBounds(170, 26, 407, 104);
    BasicPanel = AddPanel(this, OptionsPanel, "BasicPanel");
    BasicPanel->SetAlign(alTop);
    BasicPanel->SetHeight(46);
    SelOnlyEdit = AddCheck(BasicPanel, "SelOnlyEdit", 0, 0, 300);
    InsigIgnoredEdit = AddCheck(BasicPanel, "InsigIgnoredEdit", 0, 23, 300);
    DisplayFilterPanel = AddPanel(this, OptionsPanel, "DisplayFilterPanel");
    DisplayFilterPanel->SetAlign(alTop);
    // Both panels are aligned to the top, so their Top values settle which comes first. 47 lies
    // just past the 46 of BasicPanel and puts the filter below it.
    DisplayFilterPanel->SetTop(47);
    DisplayFilterPanel->SetHeight(28);
    DisplayFilterEdit = AddList(this, DisplayFilterPanel, "DisplayFilterEdit", 0, 0, 150);
    DisplayFilterEdit->OnChange = VtMethod<&TReportDialog::SomethingChangedClick>(this);
    LayoutPanelView = new TUiActivePanelView(this);
    LayoutPanelView->SetName("LayoutPanelView");
    LayoutPanelView->SetParent(OptionsPanel);
    LayoutPanelView->SetAlign(alClient);
    LayoutPanelView->SetBevelOuter(bvNone);
    SideBySidePanel = AddLayoutPage("SideBySidePanel");
    IncludeNumsEdit = AddCheck(SideBySidePanel, "IncludeNumsEdit", 0, 2, 300);

    OutputBevel = new TUiBevel(this);
    OutputBevel->SetName("OutputBevel");
    OutputBevel->SetParent(this);
    OutputBevel->SetShape(bsTopLine);
    OutputBevel->SetBounds(170, 134, 407, 2);

    OutputPanel = AddPanel(this, this, "OutputPanel");
    OutputPanel->SetBounds(170, 140, 407, 140);
    OutputLbl = AddLabel(this, OutputPanel, "OutputLbl", 0, 0, 200);
    PrintEdit = AddRadio(OutputPanel, "PrintEdit", 0, 19, 100);
    HTMLEdit = AddRadio(OutputPanel, "HTMLEdit", 110, 19, 130);
    PlainTextEdit = AddRadio(OutputPanel, "PlainTextEdit", 250, 19, 130);
    // Holds one page of options for the printer and one for HTML. Plain text has no page, and
    // EnableControls hides the whole view for it.
    OutputPanelView = new TUiActivePanelView(this);
    OutputPanelView->SetName("OutputPanelView");
    OutputPanelView->SetParent(OutputPanel);
    OutputPanelView->SetBounds(0, 44, 407, 96);
    OutputPanelView->SetBevelOuter(bvNone);

    // The two groups on this page are placed by hand, one at 0 and one at 30. EnableControls moves
    // the lower one up when the upper one is hidden.
    PrintPanel = new TUiActivePanel(this);
    PrintPanel->SetName("PrintPanel");
    PrintPanel->SetParent(OutputPanelView);
    PrintPanel->SetBevelOuter(bvNone);
    PrintPanel->SetCaption({});
    PrintStyleKindPanel = AddPanel(this, PrintPanel, "PrintStyleKindPanel");
    PrintStyleKindPanel->SetBounds(0, 0, 407, 30);
    PrintStyleKindLbl = AddLabel(this, PrintStyleKindPanel, "PrintStyleKindLbl", 0, 4, 160);
    PrintStyleKindEdit = AddList(this, PrintStyleKindPanel, "PrintStyleKindEdit", 170, 0, 150);
    PrintStyleKindEdit->OnChange = VtMethod<&TReportDialog::SomethingChangedClick>(this);
    PrintStyleKindLbl->SetFocusControl(PrintStyleKindEdit);
    PrintWrapModePanel = AddPanel(this, PrintPanel, "PrintWrapModePanel");
    PrintWrapModePanel->SetBounds(0, 30, 407, 46);
    PrintWrapModeLbl = AddLabel(this, PrintWrapModePanel, "PrintWrapModeLbl", 0, 2, 160);
    PrintWrapNoneEdit = AddRadio(PrintWrapModePanel, "PrintWrapNoneEdit", 0, 22, 110);
    PrintWrapWordEdit = AddRadio(PrintWrapModePanel, "PrintWrapWordEdit", 120, 22, 120);
    PrintWrapCharEdit = AddRadio(PrintWrapModePanel, "PrintWrapCharEdit", 250, 22, 150);

    HTMLPanel = new TUiActivePanel(this);
    HTMLPanel->SetName("HTMLPanel");
    HTMLPanel->SetParent(OutputPanelView);
    HTMLPanel->SetBevelOuter(bvNone);
    HTMLPanel->SetCaption({});
    HTMLStylePanel = AddPanel(this, HTMLPanel, "HTMLStylePanel");
    HTMLStylePanel->SetBounds(0, 0, 407, 58);
    HTMLStyleKindLbl = AddLabel(this, HTMLStylePanel, "HTMLStyleKindLbl", 0, 4, 160);
    HTMLStyleKindEdit = AddList(this, HTMLStylePanel, "HTMLStyleKindEdit", 170, 0, 230);
    HTMLStyleKindEdit->OnChange = VtMethod<&TReportDialog::SomethingChangedClick>(this);
    HTMLStyleKindLbl->SetFocusControl(HTMLStyleKindEdit);
    HTMLStyleURLLbl = AddLabel(this, HTMLStylePanel, "HTMLStyleURLLbl", 0, 34, 160);
    HTMLStyleURLEdit = new TUiEdit(this);
    HTMLStyleURLEdit->SetName("HTMLStyleURLEdit");
    HTMLStyleURLEdit->SetParent(HTMLStylePanel);
    HTMLStyleURLEdit->SetBounds(170, 30, 230, 24);
    HTMLStyleURLEdit->OnChange = VtMethod<&TReportDialog::SomethingChangedClick>(this);
    HTMLStyleURLLbl->SetFocusControl(HTMLStyleURLEdit);
    HTMLWrapEdit = AddCheck(HTMLPanel, "HTMLWrapEdit", 0, 60, 300);

    TitleLbl = AddLabel(this, this, "TitleLbl", 170, 292, 90);
    TitleEdit = new TUiEdit(this);
    TitleEdit->SetName("TitleEdit");
    TitleEdit->SetParent(this);
    TitleEdit->SetBounds(262, 288, 315, 24);
    TitleEdit->OnChange = VtMethod<&TReportDialog::SomethingChangedClick>(this);
    TitleLbl->SetFocusControl(TitleEdit);

    BtnPanelView = new TUiActivePanelView(this);
    BtnPanelView->SetName("BtnPanelView");
    BtnPanelView->SetParent(this);
    BtnPanelView->SetBounds(8, 320, 569, 30);
    BtnPanelView->SetBevelOuter(bvNone);
    BtnPrintPanel = new TUiActivePanel(this);
    BtnPrintPanel->SetName("BtnPrintPanel");
    BtnPrintPanel->SetParent(BtnPanelView);
    BtnPrintPanel->SetBevelOuter(bvNone);
    BtnPrintPanel->SetCaption({});
    // The buttons are 150 wide and 4 apart: 111 to 261, 265 to 415 and 419 to 569, which is the
    // full width of BtnPanelView. The file page uses the same three places, so the row stays put
    // when the output changes.
    PreviewBtn = AddButton(this, BtnPrintPanel, "PreviewBtn", 111);
    PreviewBtn->OnClick = VtMethod<&TReportDialog::PreviewClick>(this);
    SetupBtn = AddButton(this, BtnPrintPanel, "SetupBtn", 265);
    SetupBtn->OnClick = VtMethod<&TReportDialog::SetupClick>(this);
    PrintBtn = AddButton(this, BtnPrintPanel, "PrintBtn", 419);
    PrintBtn->OnClick = VtMethod<&TReportDialog::PrintClick>(this);
    BtnFilePanel = new TUiActivePanel(this);
    BtnFilePanel->SetName("BtnFilePanel");
    BtnFilePanel->SetParent(BtnPanelView);
    BtnFilePanel->SetBevelOuter(bvNone);
    BtnFilePanel->SetCaption({});
    WebBrowserBtn = AddButton(this, BtnFilePanel, "WebBrowserBtn", 111);
    WebBrowserBtn->OnClick = VtMethod<&TReportDialog::WebBrowserClick>(this);
    CopyToClipboardBtn = AddButton(this, BtnFilePanel, "CopyToClipboardBtn", 265);
    CopyToClipboardBtn->OnClick = VtMethod<&TReportDialog::CopyToClipboardClick>(this);
    SaveBtn = AddButton(this, BtnFilePanel, "SaveBtn", 419);
    SaveBtn->OnClick = VtMethod<&TReportDialog::SaveClick>(this);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    // Puts the panel's lower edge on the client height of 394 set above; the two numbers have to
    // change together.
    BtnPanel->SetTop(394 - BtnPanel->Height());
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);
  });
}

// The completion made in ShowAndRelease holds its own reference to this flag, so it can still read
// it after the dialog's memory is gone.
TReportDialog::~TReportDialog() { *FAlive = false; }

// Connecting the handler here means that any box made through this method restacks the dialog when
// clicked, including those a derived kind adds.
TUiCheckBox* TReportDialog::AddCheck(TWinControl* AParent, const char* AName, int X, int Y, int W)
{
  auto* check = new TUiCheckBox(this);
  check->SetName(AName);
  check->SetParent(AParent);
  check->SetBounds(X, Y, W, 19);
  check->OnClick = VtMethod<&TReportDialog::SomethingChangedClick>(this);
  return check;
}

TUiRadioButton* TReportDialog::AddRadio(TWinControl* AParent, const char* AName, int X, int Y, int W)
{
  auto* radio = new TUiRadioButton(this);
  radio->SetName(AName);
  radio->SetParent(AParent);
  radio->SetBounds(X, Y, W, 19);
  radio->OnClick = VtMethod<&TReportDialog::SomethingChangedClick>(this);
  return radio;
}

// The page is made a child of LayoutPanelView, so that view must exist before the first call. The
// constructor creates it just before SideBySidePanel.
TUiActivePanel* TReportDialog::AddLayoutPage(const char* AName)
{
  auto* page = new TUiActivePanel(this);
  page->SetName(AName);
  page->SetParent(LayoutPanelView);
  page->SetBevelOuter(bvNone);
  page->SetCaption({});
  return page;
}

void TReportDialog::DoCreate()
{
  TDvDialog::DoCreate();
  // A kind's design step runs this again after the base's.
  LayoutListBox->Items().Clear();
  PrintStyleKindEdit->Items().Clear();
  HTMLStyleKindEdit->Items().Clear();
  LayoutLbl->SetCaption(VtLoadResString(SLayoutLbl));
  // The position in this list is the layout number that Init, LayoutIndex and Apply exchange with
  // the report state. A derived kind can append layouts, but reordering these two would change
  // what a stored number selects.
  LayoutListBox->Items().Add(VtLoadResString(SLayoutSideBySide));
  LayoutListBox->Items().Add(VtLoadResString(SLayoutSummary));
  OptionsLbl->SetCaption(VtLoadResString(SOptionsLbl));
  SelOnlyEdit->SetCaption(VtLoadResString(SSelOnly));
  InsigIgnoredEdit->SetCaption(VtLoadResString(SInsigIgnored));
  IncludeNumsEdit->SetCaption(VtLoadResString(SIncludeNums));
  OutputLbl->SetCaption(VtLoadResString(SOutputLbl));
  PrintEdit->SetCaption(VtLoadResString(SPrinter));
  HTMLEdit->SetCaption(VtLoadResString(SHTMLReport));
  PlainTextEdit->SetCaption(VtLoadResString(SPlainText));
  PrintStyleKindLbl->SetCaption(VtLoadResString(SHighlighting));
  PrintStyleKindEdit->Items().Add(VtLoadResString(SUseColor));
  PrintStyleKindEdit->Items().Add(VtLoadResString(SMonochrome));
  PrintWrapModeLbl->SetCaption(VtLoadResString(SWrapLines));
  PrintWrapNoneEdit->SetCaption(VtLoadResString(SNoWrap));
  PrintWrapWordEdit->SetCaption(VtLoadResString(SWrapWords));
  PrintWrapCharEdit->SetCaption(VtLoadResString(SWrapChars));
  HTMLStyleKindLbl->SetCaption(VtLoadResString(SHighlighting));
  // Apply casts the chosen position straight to TStyleKind, so these items must keep the order of
  // that enumeration. The printer list above holds just the first two, since an external
  // stylesheet is offered for HTML alone.
  HTMLStyleKindEdit->Items().Add(VtLoadResString(SStyleColor));
  HTMLStyleKindEdit->Items().Add(VtLoadResString(SStyleMono));
  HTMLStyleKindEdit->Items().Add(VtLoadResString(SStyleCustom));
  HTMLStyleURLLbl->SetCaption(VtLoadResString(SStyleURL));
  HTMLWrapEdit->SetCaption(VtLoadResString(SHTMLWrap));
  TitleLbl->SetCaption(VtLoadResString(STitleLbl));
  PreviewBtn->SetCaption(VtLoadResString(SPreviewBtn));
  SetupBtn->SetCaption(VtLoadResString(SSetupBtn));
  PrintBtn->SetCaption(VtLoadResString(SPrintBtn));
  PrintBtn->SetDefault(true);
  WebBrowserBtn->SetCaption(VtLoadResString(SWebBrowserBtn));
  CopyToClipboardBtn->SetCaption(VtLoadResString(SCopyBtn));
  SaveBtn->SetCaption(VtLoadResString(SSaveBtn));
  // Fitting has to follow the filling, because the width comes from the longest item in the loaded
  // texts.
  FitToItems(PrintStyleKindEdit);
  FitToItems(HTMLStyleKindEdit);
}

void TReportDialog::ReportCreate()
{
  // Here, not in the design step: the kind's state class is known only once
  // the whole dialog is made.
  if (FReport) return;
  // Without a state class FReport stays null. The click handlers, Init, EnableControls and Apply
  // test for that and do nothing.
  if (const TVtPersistentClassRec* stateClass = ReportStateClass())
    FReport = std::make_unique<TDvReport>(Owner(), *stateClass);
}

// The order matters: the report is bound to the session first, then the view records its
// selection, then the state is told of it. SelChanged also runs when no selection procedure was
// given. FormShow later asks this state whether there is a selection.
void TReportDialog::InitForSession(::TSession& ASession, const TReportInitSelProc& AInitSel)
{
  ReportCreate();
  if (FReport) {
    FReport->Init(&ASession);
    if (TSessionReportState* state = FReport->GetSessionState()) {
      if (AInitSel) AInitSel(*state);
      state->SelChanged();
    }
  }
}

// No selection is recorded on this path; the list of comparisons is moved into the report.
void TReportDialog::InitForChildren(TDirBaseSession& ASession, std::vector<TReportChild> AChildren)
{
  ReportCreate();
  if (FReport) FReport->InitChild(ASession, std::move(AChildren));
}

// The completion ignores the result it is passed. Whether anything starts depends on FJobsDialog,
// which stays null when the user just closes the dialog.
void TReportDialog::ShowAndRelease()
{
  Autorelease();
  // A dialog freed with its owner still hears of its closing.
  ShowModalAsync(TVtModalDoneProc([this, alive = FAlive](bool) {
    if (*alive) StartPendingJobs();
  }));
}

void TReportDialog::StartPendingJobs()
{
  if (!FJobsDialog) return;
  TJobsCancelDialog* jobs = FJobsDialog;
  // Cleared before the busy dialog is shown, so a second call would find nothing to start.
  FJobsDialog = nullptr;
  // The busy dialog outlives this one: the report goes with its jobs.
  std::shared_ptr<TDvReport> report(FReport.release());
  // FReport has given up ownership by now, so destroying this dialog no longer frees the report.
  // The completion's copy of the shared pointer keeps it alive while the jobs run and lets go of
  // it at their end.
  jobs->ShowModalAsyncEx(TVtModalDoneProc([report](bool) mutable { report.reset(); }));
}

int TReportDialog::LayoutIndex() const { return std::max(0, LayoutListBox->ItemIndex()); }

// The printer is the fallback, so an output results even when no radio button is checked, as when
// there was no report to fill the controls from.
TOutputFormat TReportDialog::CheckedOutput() const
{
  if (HTMLEdit->Checked()) return ofHTML;
  if (PlainTextEdit->Checked()) return ofPlainText;
  return ofPrinter;
}

// Without a selection the box for it is removed altogether rather than disabled. The box below
// takes over its position first, since that position is read from the control about to be deleted.
void TReportDialog::FormShow(void* /*Sender*/)
{
  const TSessionReportState* state = FReport ? FReport->GetSessionState() : nullptr;
  if (!state || !state->Selection()) {
    if (InsigIgnoredEdit) InsigIgnoredEdit->SetTop(SelOnlyEdit->Top());
    delete SelOnlyEdit;
    // Init, EnableControls and Apply test this pointer, so it must not outlive the control.
    SelOnlyEdit = nullptr;
  }
  Init();
  // DoCreate above adds no items to this list. Fitting it after Init allows for an override of
  // Init that fills it.
  FitToItems(DisplayFilterEdit);
  EnableControls();
}

void TReportDialog::Init()
{
  if (!FReport) return;
  TReportState& state = FReport->State();
  if (SelOnlyEdit) SelOnlyEdit->SetChecked2(state.SelectionOnly());
  const int layout = state.GetLayout();
  // A stored layout can lie outside the list, for instance when another kind with more layouts
  // saved it. With two items a stored 3 selects item 0.
  LayoutListBox->SetItemIndex(layout >= 0 && layout < LayoutListBox->Count() ? layout : 0);
  if (InsigIgnoredEdit) InsigIgnoredEdit->SetChecked2(state.InsigIgnored());
  if (IncludeNumsEdit) IncludeNumsEdit->SetChecked2(state.IncludeNums());
  PrintEdit->SetChecked2(state.OutputFormat() == ofPrinter);
  HTMLEdit->SetChecked2(state.OutputFormat() == ofHTML);
  PlainTextEdit->SetChecked2(state.OutputFormat() == ofPlainText);
  // The printer list has no item for a custom stylesheet, so that choice shows as the first item
  // here while the HTML list shows it as it is.
  PrintStyleKindEdit->SetItemIndex(state.StyleKind() == skExternalCustom ? 0 : state.StyleKind());
  HTMLStyleKindEdit->SetItemIndex(state.StyleKind());
  PrintWrapNoneEdit->SetChecked2(state.WrapMode() == wrapNone);
  PrintWrapWordEdit->SetChecked2(state.WrapMode() == wrapWord);
  PrintWrapCharEdit->SetChecked2(state.WrapMode() == wrapChar);
  HTMLStyleURLEdit->SetText(state.StyleURL());
  HTMLWrapEdit->SetChecked2(state.HTMLWrap());
  TitleEdit->SetText(state.GetUseTitle());
}

// Works from the controls for layout, output and style, and asks the state only which options a
// layout uses. It can therefore run at each change without saving anything.
void TReportDialog::EnableControls()
{
  if (!FReport) return;
  const TReportState& state = FReport->State();
  const int layout = LayoutIndex();
  const int gap = ScaleValue(this, 4);
  // y is the top of the next free row. At design scale the selection box ends at 19, so y becomes
  // 23; the second box goes there and ends at 42, which makes y 46, the designed height of
  // BasicPanel. Without the selection box the second one stays at its own top of 0 and y ends at
  // 23.
  int y = SelOnlyEdit ? SelOnlyEdit->Top() + SelOnlyEdit->Height() + gap : 0;
  if (InsigIgnoredEdit) {
    InsigIgnoredEdit->SetVisible(state.UsesInsigIgnored(layout));
    if (InsigIgnoredEdit->Visible()) {
      if (y != 0) InsigIgnoredEdit->SetTop(y);
      y = InsigIgnoredEdit->Top() + InsigIgnoredEdit->Height() + gap;
    }
  }
  if (BasicPanel) {
    // With neither box in use y is still 0, and the panel is hidden instead of leaving an empty
    // strip.
    BasicPanel->SetHeight(y);
    BasicPanel->SetVisible(y > 0);
    // A Top just past that of BasicPanel keeps the filter second among the panels aligned to the
    // top after these changes.
    DisplayFilterPanel->SetTop(BasicPanel->Top() + 1);
  }
  DisplayFilterPanel->SetVisible(state.UsesDisplayFilter(layout));
  if (IncludeNumsEdit) IncludeNumsEdit->SetVisible(state.UsesIncludeNums(layout));
  // Only the page that is wanted is told to show; swapping out the previous one is left to the
  // panel view. Under another layout this method leaves the page alone and relies on the
  // visibility of the number box set above.
  if (SideBySidePanel && layout == layoutSideBySide) SideBySidePanel->SetVisible(true);

  const TOutputFormat output = CheckedOutput();
  OutputPanelView->SetVisible(output != ofPlainText);
  if (output == ofPrinter) PrintPanel->SetVisible(true);
  else if (output == ofHTML) HTMLPanel->SetVisible(true);
  const bool styles = state.UsesStyleKind(layout);
  PrintStyleKindPanel->SetVisible(styles);
  HTMLStylePanel->SetVisible(styles);
  // The wrap options close the gap when the layout has no style choice: at design scale they start
  // at 30 with it and at 0 without. The HTML wrap box does the same with the 58 of its style
  // panel.
  PrintWrapModePanel->SetTop(styles ? PrintStyleKindPanel->Height() : 0);
  PrintWrapModePanel->SetVisible(state.UsesWrapMode(layout));
  HTMLWrapEdit->SetTop(styles ? HTMLStylePanel->Height() : 0);
  // The address is disabled rather than cleared for the built-in stylesheets, so switching back to
  // the custom one brings the typed text back.
  const bool custom = HTMLStyleKindEdit->ItemIndex() == skExternalCustom;
  HTMLStyleURLLbl->SetEnabled(custom);
  HTMLStyleURLEdit->SetEnabled(custom);

  (output == ofPrinter ? BtnPrintPanel : BtnFilePanel)->SetVisible(true);
  // Plain text shares the file buttons with HTML, but viewing in the browser is offered for HTML
  // alone.
  WebBrowserBtn->SetVisible(output == ofHTML);
}

// Options that the chosen layout does not use are not written, so the state keeps their earlier
// values for the next time a layout shows them. The output handlers call this first, which means
// the choices are saved even if the user then cancels the print or save panel.
void TReportDialog::Apply()
{
  if (!FReport) return;
  TReportState& state = FReport->State();
  if (SelOnlyEdit) state.SetBools(TReportState::ipSelectionOnly, SelOnlyEdit->Checked());
  // The Uses tests below take this number, so they judge the layout selected now and not the one
  // the state held before.
  const int layout = LayoutIndex();
  state.SetLayout(layout);
  if (InsigIgnoredEdit && state.UsesInsigIgnored(layout))
    state.SetBools(TReportState::ipInsigIgnored, InsigIgnoredEdit->Checked());
  if (IncludeNumsEdit && state.UsesIncludeNums(layout))
    state.SetBools(TReportState::ipIncludeNums, IncludeNumsEdit->Checked());
  const TOutputFormat output = CheckedOutput();
  state.SetOutputFormat(output);
  // Each output has its own style list, and only the list on display is read. A list with nothing
  // selected gives -1 and is skipped, and plain text leaves the stored style as it was.
  if (state.UsesStyleKind(layout)) {
    if (output == ofPrinter && PrintStyleKindEdit->ItemIndex() >= 0)
      state.SetStyleKind(static_cast<TStyleKind>(PrintStyleKindEdit->ItemIndex()));
    else if (output == ofHTML && HTMLStyleKindEdit->ItemIndex() >= 0)
      state.SetStyleKind(static_cast<TStyleKind>(HTMLStyleKindEdit->ItemIndex()));
  }
  // No wrapping is the fallback when neither of the other two buttons is checked.
  if (state.UsesWrapMode(layout))
    state.SetWrapMode(PrintWrapWordEdit->Checked()   ? wrapWord
                      : PrintWrapCharEdit->Checked() ? wrapChar
                                                     : wrapNone);
  // Stored whatever the style kind is, so the address survives while a built-in stylesheet is in
  // use.
  state.SetStrs(TReportState::ipStyleURL, HTMLStyleURLEdit->Text());
  state.SetBools(TReportState::ipHTMLWrap, HTMLWrapEdit->Checked());
  state.SetUseTitle(TitleEdit->Text());
  state.Save(true);
}

// Reads the state and not the controls, so Apply has to run before it, as it does in SaveClick.
// Without a report the result is a default one.
TReportSaveDialogInit TReportDialog::SaveDialogInit()
{
  return FReport ? ReportSaveDialogInit(FReport->State()) : TReportSaveDialogInit{};
}

void TReportDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

// The owner passed in decides how long the busy dialog lives. Jobs that run after this dialog has
// closed need its owner, while the browser job takes the dialog itself.
TJobsCancelDialog* TReportDialog::BusyDialog(TComponent* AOwner, const TVtResourceString& ACaption,
                                             const TVtResourceString& ADesc)
{
  return TJobsCancelDialog::CreateEx(AOwner, VtLoadResString(ACaption), VtLoadResString(ADesc));
}

void TReportDialog::PreviewClick(void* /*Sender*/)
{
  if (!FReport) return;
  Apply();
  // Pages render at screen resolution: a printer's resolution would make
  // pictures of hundreds of megabytes.
  FReport->PrinterInit(nullptr);
  // Set after PrinterInit, because the printer asked for here is the one that call leaves in the
  // report.
  if (FReport->Printer()) FReport->Printer()->SetPreviewMode(true);
  // Printing from the preview goes through PrintClick, which applies the controls again and calls
  // PrinterInit with this dialog, so it does not go on with the screen setup made above.
  TReportPreviewDialog::ShowModalAsyncEx(this, *FReport, [this] { PrintClick(nullptr); });
}

void TReportDialog::SetupClick(void* /*Sender*/)
{
  if (!FReport) return;
  Apply();
  // The setup dialog works on the report itself, so its completion has nothing to carry back.
  TReportSetupDialog::ShowModalAsyncEx(this, *FReport, [](bool) {});
}

void TReportDialog::PrintClick(void* /*Sender*/)
{
  if (!FReport) return;
  Apply();
  // A failed initialisation ends here with the dialog still open, so the user can choose another
  // output.
  if (!FReport->PrinterInit(this)) return;
  auto* dialog = new TDvPrintDialog(this);
  dialog->Autorelease();
  // Only this kind of printer has a printer object to share with the print dialog. PrinterApply
  // then runs on the report once the user has accepted.
  if (auto* printer = dynamic_cast<TQPrinterReportPrinter*>(FReport->Printer())) dialog->Printer = printer->Printer();
  FReport->Printer()->SetTitle(FReport->State().GetUseTitle());
  dialog->FromPage = 1;
  if (TPrintRendererBase* renderer = FReport->GetPrintRenderer()) dialog->MaxPage = renderer->GetCompletedPageCount();
  // INT_MAX is no usable upper limit for the page fields, so it becomes 0, and ToPage takes the
  // same 0. The completion below reads a ToPage of 0 as no limit.
  if (dialog->MaxPage == INT_MAX) dialog->MaxPage = 0;
  dialog->MinPage = 1;
  dialog->Options.Include(poPageNums);
  dialog->ToPage = dialog->MaxPage;
  dialog->ExecuteAsync([this, dialog](bool Accepted) {
    if (!Accepted) return;
    FReport->PrinterApply();
    std::int32_t from = 1;
    std::int32_t to = INT_MAX;
    // Choosing pages 3 to 5 gives from 3 and to 5. A first page below 1 is raised to 1, and an end
    // of 0 runs to the last page. For all pages the fields are ignored and the range stays 1 to
    // INT_MAX.
    if (dialog->PrintRange != prAllPages) {
      from = std::max(1, dialog->FromPage);
      to = dialog->ToPage > 0 ? dialog->ToPage : INT_MAX;
    }
    // The jobs are created now but wait in the busy dialog, which StartPendingJobs shows after
    // closing. FJobsDialog must therefore be set before the modal result. If the user cancels,
    // neither happens and this dialog stays open.
    FJobsDialog = BusyDialog(Owner(), SReportPrinting, SReportPrintingDesc);
    FReport->PrintJobCreate(FJobsDialog->Context(), from, to, std::max(1, dialog->Copies));
    SetModalResult(mrOK);
  });
}

// The busy dialog is kept in a local variable and not in FJobsDialog, and no modal result is set.
// The job starts at once, the report stays with this dialog, and the user can go on to another
// output.
void TReportDialog::WebBrowserClick(void* /*Sender*/)
{
  if (!FReport) return;
  Apply();
  TJobsCancelDialog* jobs = BusyDialog(this, SReportBrowsing, SReportBrowsingDesc);
  FReport->ShowWebBrowserJobCreate(jobs->Context());
  jobs->ShowDelayed();
}

// Follows the same path as an accepted print, only with no further dialog in between: the job is
// queued here and runs after closing.
void TReportDialog::CopyToClipboardClick(void* /*Sender*/)
{
  if (!FReport) return;
  Apply();
  FJobsDialog = BusyDialog(Owner(), SReportCopying, SReportCopyingDesc);
  FReport->CopyToClipboardJobCreate(FJobsDialog->Context());
  SetModalResult(mrOK);
}

void TReportDialog::SaveClick(void* /*Sender*/)
{
  if (!FReport) return;
  Apply();
  const TReportSaveDialogInit init = SaveDialogInit();
  // The extension, name and filter come from the state just applied. A cancelled panel or an empty
  // name changes nothing and leaves the dialog open; otherwise the save job waits for the closing
  // just as a print job does.
  TDvOpenDialog::ExecuteAsyncEx<TDvSaveDialog>(this, init.DefaultExt, init.FileName, init.Filter, {},
                                                [this](bool Accepted, const std::string& FileName) {
                                                  if (!Accepted || FileName.empty()) return;
                                                  FJobsDialog = BusyDialog(Owner(), SReportSaving, SReportSavingDesc);
                                                  FReport->SaveToFileJobCreate(FJobsDialog->Context(), FileName);
                                                  SetModalResult(mrOK);
                                                });
}

namespace {
// The map is built on the first call, so a library can register during its own static
// initialisation, whatever order the libraries start in.
std::map<const TSessionClassRec*, TChildReportDialogClass>& ChildReportDialogs()
{
  static std::map<const TSessionClassRec*, TChildReportDialogClass> dialogs;
  return dialogs;
}
}  // namespace

void DvRegisterChildReportDialog(const TSessionClassRec* AClass, TChildReportDialogClass ADialog)
{
  // A null class is ignored, and registering a class again replaces its earlier dialog.
  if (AClass) ChildReportDialogs()[AClass] = ADialog;
}

TChildReportDialogClass DvChildReportDialog(const TSessionClassRec* AClass)
{
  // The match is on the exact class record. A session class derived from a registered one finds
  // nothing unless it registers too, and the caller then gets nullptr.
  const auto found = ChildReportDialogs().find(AClass);
  return found == ChildReportDialogs().end() ? nullptr : found->second;
}
