/*
 * Builds the text report dialog on top of the file report dialog and carries the text options
 * between its controls and the report's TTextReportState. The constructor creates the controls,
 * DoCreate gives them their captions, Init loads them from the state and Apply writes them back.
 * EnableControls shows the option page that belongs to the chosen layout. Each access to the state
 * goes through TextStateOf, so a report without a text state leaves only the inherited behaviour.
 */
#include "DlgTextReport.h"

#include "TextReport.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"

namespace {

inline constexpr TVtResourceString SLayoutSideBySide{"dlgtextreport.slayoutsidebyside", "Side-by-side"};
inline constexpr TVtResourceString SLayoutSummary{"dlgtextreport.slayoutsummary", "Summary"};
inline constexpr TVtResourceString SLayoutInterleaved{"dlgtextreport.slayoutinterleaved", "Interleaved"};
inline constexpr TVtResourceString SLayoutPatch{"dlgtextreport.slayoutpatch", "Patch"};
inline constexpr TVtResourceString SLayoutStats{"dlgtextreport.slayoutstats", "Statistics"};
inline constexpr TVtResourceString SLayoutXML{"dlgtextreport.slayoutxml", "XML Dump"};
inline constexpr TVtResourceString SShowContext{"dlgtextreport.sshowcontext", "Show conte&xt"};
inline constexpr TVtResourceString SIncludeLineNums{"dlgtextreport.sincludelinenums", "Include line &numbers"};
// The ampersand marks the access key of a control's caption; the layout names above have none
// because they become rows of a list.
inline constexpr TVtResourceString SLeftIsSrc{"dlgtextreport.sleftissrc", "Stri&keout left differences"};
inline constexpr TVtResourceString SRightIsSrc{"dlgtextreport.srightissrc", "Strik&eout right differences"};
inline constexpr TVtResourceString SPatchKind{"dlgtextreport.spatchkind", "Patch style:"};
inline constexpr TVtResourceString SPatchNormal{"dlgtextreport.spatchnormal", "&Normal diff"};
inline constexpr TVtResourceString SPatchContext{"dlgtextreport.spatchcontext", "Cont&ext diff"};
inline constexpr TVtResourceString SPatchUnified{"dlgtextreport.spatchunified", "Uni&fied diff"};

// Null stands both for no report and for a report whose state is of another class, so callers need
// just one test.
TTextReportState* TextStateOf(TDvReport* Report)
{
  return Report ? dynamic_cast<TTextReportState*>(&Report->State()) : nullptr;
}

}  // namespace

TTextReportDialog::TTextReportDialog(TComponent* AOwner) : TFileReportDialog(AOwner)
{
  Design([this] {
    SetName("TextReportDialog");
    // The left position is provisional: TextFormShow moves the box to the right of the display
    // filter.
    ShowContextEdit = AddCheck(DisplayFilterPanel, "ShowContextEdit", 160, 2, 150);
    InterleavedPanel = AddLayoutPage("InterleavedPanel");
    LeftIsSrcEdit = AddCheck(InterleavedPanel, "LeftIsSrcEdit", 0, 2, 190);
    // Both strike-out boxes share one handler, which tells them apart by Sender.
    LeftIsSrcEdit->OnClick = VtMethod<&TTextReportDialog::IsSrcClick>(this);
    RightIsSrcEdit = AddCheck(InterleavedPanel, "RightIsSrcEdit", 198, 2, 200);
    RightIsSrcEdit->OnClick = VtMethod<&TTextReportDialog::IsSrcClick>(this);
    PatchPanel = AddLayoutPage("PatchPanel");
    PatchKindLbl = new TUiLabel(this);
    PatchKindLbl->SetName("PatchKindLbl");
    PatchKindLbl->SetParent(PatchPanel);
    PatchKindLbl->SetBounds(0, 4, 90, 15);
    PatchNormalEdit = AddRadio(PatchPanel, "PatchNormalEdit", 92, 2, 100);
    PatchContextEdit = AddRadio(PatchPanel, "PatchContextEdit", 196, 2, 100);
    PatchUnifiedEdit = AddRadio(PatchPanel, "PatchUnifiedEdit", 300, 2, 105);
  });
  // After the inherited showing, which calls Init and EnableControls.
  OnShow = VtMethod<&TTextReportDialog::TextFormShow>(this);
}

void TTextReportDialog::DoCreate()
{
  TFileReportDialog::DoCreate();
  SetCaption(VtLoadResString(STextReportCaption));
  // Emptied first so that the list holds just these six names, whatever the inherited creation put
  // there; row 0 is Side-by-side and row 5 is XML Dump.
  LayoutListBox->Items().Clear();
  for (const TVtResourceString* name :
       {&SLayoutSideBySide, &SLayoutSummary, &SLayoutInterleaved, &SLayoutPatch, &SLayoutStats, &SLayoutXML})
    LayoutListBox->Items().Add(VtLoadResString(*name));
  ShowContextEdit->SetCaption(VtLoadResString(SShowContext));
  IncludeNumsEdit->SetCaption(VtLoadResString(SIncludeLineNums));
  LeftIsSrcEdit->SetCaption(VtLoadResString(SLeftIsSrc));
  RightIsSrcEdit->SetCaption(VtLoadResString(SRightIsSrc));
  PatchKindLbl->SetCaption(VtLoadResString(SPatchKind));
  PatchNormalEdit->SetCaption(VtLoadResString(SPatchNormal));
  PatchContextEdit->SetCaption(VtLoadResString(SPatchContext));
  PatchUnifiedEdit->SetCaption(VtLoadResString(SPatchUnified));
}

// Names the class that TextStateOf casts to. With a state of any other class the text options
// would be neither loaded nor stored.
const TVtPersistentClassRec* TTextReportDialog::ReportStateClass() const { return &TTextReportState::ClassRec; }

// Takes over OnShow, so it has to call FormShow itself. The moves come after that call because
// they read the positions and widths the controls have by then.
void TTextReportDialog::TextFormShow(void* Sender)
{
  FormShow(Sender);
  const int gap = ScaleValue(this, 8);
  ShowContextEdit->SetLeft(DisplayFilterEdit->Left() + DisplayFilterEdit->Width() + gap);
  // With the design values, 0 + 190 + 8 gives 198, the position set in the constructor; a box that
  // has become wider pushes its neighbour along.
  RightIsSrcEdit->SetLeft(LeftIsSrcEdit->Left() + LeftIsSrcEdit->Width() + gap);
}

// The inherited part runs first and also serves a report without a text state, for which the text
// controls keep their values.
void TTextReportDialog::Init()
{
  TFileReportDialog::Init();
  const TTextReportState* state = TextStateOf(Report());
  if (!state) return;
  ShowContextEdit->SetChecked2(state->ShowContext());
  LeftIsSrcEdit->SetChecked2(state->LeftIsSrc());
  RightIsSrcEdit->SetChecked2(state->RightIsSrc());
  // Three comparisons with one value check at most one button. A kind outside the three would
  // leave them all clear, which Apply stores as patchNormal.
  PatchNormalEdit->SetChecked2(state->PatchKind() == patchNormal);
  PatchContextEdit->SetChecked2(state->PatchKind() == patchContext);
  PatchUnifiedEdit->SetChecked2(state->PatchKind() == patchUnified);
}

void TTextReportDialog::EnableControls()
{
  TFileReportDialog::EnableControls();
  const int layout = LayoutIndex();
  // These branches only show a page and never hide one, so they have to follow the inherited call.
  if (layout == layoutInterleaved) InterleavedPanel->SetVisible(true);
  else if (layout == layoutPatch) PatchPanel->SetVisible(true);
  else if (layout == layoutSideBySide) SideBySidePanel->SetVisible(true);
  // Summary, statistics and XML dump have no options of their own, so the area around the pages
  // disappears with them.
  LayoutPanelView->SetVisible(layout == layoutSideBySide || layout == layoutInterleaved || layout == layoutPatch);
}

// The box just checked wins: with the right one on, checking the left one clears the right.
// Unchecking leaves the other alone, so both may be off.
void TTextReportDialog::IsSrcClick(void* Sender)
{
  // Should clearing a box raise a click of its own, that box is no longer checked and neither
  // branch acts, so the two cannot keep switching each other.
  if (Sender == LeftIsSrcEdit && LeftIsSrcEdit->Checked()) RightIsSrcEdit->SetChecked2(false);
  else if (Sender == RightIsSrcEdit && RightIsSrcEdit->Checked()) LeftIsSrcEdit->SetChecked2(false);
  EnableControls();
}

void TTextReportDialog::Apply()
{
  // The text options go into the state before the inherited Apply, which therefore already finds
  // the new values there.
  if (TTextReportState* state = TextStateOf(Report())) {
    // A layout that does not use the display filter leaves the stored context setting as it was,
    // so it is kept for the layouts that do.
    if (state->UsesDisplayFilter(LayoutIndex())) state->SetShowContext(ShowContextEdit->Checked());
    state->SetLeftIsSrc(LeftIsSrcEdit->Checked());
    state->SetRightIsSrc(RightIsSrcEdit->Checked());
    state->SetPatchKind(PatchContextEdit->Checked()   ? patchContext
                        : PatchUnifiedEdit->Checked() ? patchUnified
                                                      : patchNormal);
  }
  TFileReportDialog::Apply();
}

// The proposal is made from the state and not from the controls, so a changed option counts here
// only once Apply has stored it.
TReportSaveDialogInit TTextReportDialog::SaveDialogInit()
{
  const TTextReportState* state = TextStateOf(Report());
  return state ? TextReportSaveDialogInit(*state) : TFileReportDialog::SaveDialogInit();
}

void TextReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel)
{
  TReportDialog::ShowModalAsyncEx<TTextReportDialog>(AOwner, ASession, AInitSel);
}
