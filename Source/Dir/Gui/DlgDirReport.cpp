/*
 * Shows the folder compare report dialog and moves its settings between the controls and the
 * report's TDirReportState. The constructor adds the folder controls to the common dialog,
 * DoCreate strips what folders do not use and sets the captions, Init loads the state into the
 * controls and Apply writes it back. The column boxes, their captions and the TDirCol values from
 * colVcsStatus on share one order, so a single index links the three. A separate entry point,
 * DirFileReportShow, reports the selected file pairs and picks a dialog by their session class.
 */
#include "DlgDirReport.h"

#include "DirReport.h"
#include "DirSession.h"
#include "DlgFileReport.h"
#include "DvFileSessionHelpers.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "VtFormat.h"

#include <utility>

namespace {

inline constexpr TVtResourceString SLayoutSideBySide{"dlgdirreport.slayoutsidebyside", "Side-by-side"};
inline constexpr TVtResourceString SLayoutSummary{"dlgdirreport.slayoutsummary", "Summary"};
inline constexpr TVtResourceString SLayoutXML{"dlgdirreport.slayoutxml", "XML Dump"};
inline constexpr TVtResourceString SColumnsLbl{"dlgdirreport.scolumnslbl", "Col&umns:"};
inline constexpr TVtResourceString SColVcsStatus{"dlgdirreport.scolvcsstatus", "Status"};
inline constexpr TVtResourceString SColVcsVersion{"dlgdirreport.scolvcsversion", "Revision"};
inline constexpr TVtResourceString SColVersion{"dlgdirreport.scolversion", "Version"};
inline constexpr TVtResourceString SColSize{"dlgdirreport.scolsize", "Size"};
inline constexpr TVtResourceString SColCRC{"dlgdirreport.scolcrc", "CRC"};
inline constexpr TVtResourceString SColModified{"dlgdirreport.scolmodified", "Modified"};
inline constexpr TVtResourceString SColAttributes{"dlgdirreport.scolattributes", "Attributes"};
inline constexpr TVtResourceString SColUnixOwner{"dlgdirreport.scolunixowner", "Owner"};
inline constexpr TVtResourceString SColUnixGroup{"dlgdirreport.scolunixgroup", "Group"};
inline constexpr TVtResourceString SCompound{"dlgdirreport.scompound", "Include links to &file reports"};

// Entry i captions box i of ColumnEdits() and stands for column colVcsStatus + i: entry 3 is
// "Size", SizeEdit and colVcsStatus + 3. A column added or moved here has to change in
// ColumnEdits() and TDirCol as well.
constexpr std::array<const TVtResourceString*, 9> ColumnCaptions{
    &SColVcsStatus, &SColVcsVersion, &SColVersion, &SColSize,     &SColCRC,
    &SColModified,  &SColAttributes, &SColUnixOwner, &SColUnixGroup};

// Gives null both without a report and when the report's state is of another class, so callers
// test one pointer for either case.
TDirReportState* DirStateOf(TDvReport* Report)
{
  return Report ? dynamic_cast<TDirReportState*>(&Report->State()) : nullptr;
}

// The favourites fill list entries 0 to DirCompareFavCount - 1, so the entry for a custom filter
// lands on the next index. Init and Apply both rely on this.
constexpr int CustomFilterIndex = DirCompareFavCount;

}  // namespace

TDirReportDialog::TDirReportDialog(TComponent* AOwner) : TReportDialog(AOwner)
{
  Design([this] {
    SetName("DirReportDialog");
    auto* panel = new TUiPanel(this);
    panel->SetName("ColumnsPanel");
    panel->SetParent(OptionsPanel);
    panel->SetBevelOuter(bvNone);
    panel->SetCaption({});
    panel->SetAlign(alTop);
    // Placed just below the display filter, so top alignment stacks the panel after it.
    panel->SetTop(DisplayFilterPanel->Top() + DisplayFilterPanel->Height() + 1);
    // Holds the label and three rows of boxes: 19 above the first row plus 3 times 19 is 76.
    panel->SetHeight(76);
    ColumnsPanel = panel;
    ColumnsLbl = new TUiLabel(this);
    ColumnsLbl->SetName("ColumnsLbl");
    ColumnsLbl->SetParent(ColumnsPanel);
    ColumnsLbl->SetBounds(0, 2, 200, 15);
    // Each entry pairs the field to fill with the control's name. The fifth, CRCEdit (i = 4), gets
    // x = (4 / 3) * 135 = 135 and y = 19 + (4 % 3) * 19 = 38, the middle of the second column.
    const struct {
      TUiCheckBox** Edit;
      const char* Name;
    } boxes[] = {{&VcsStatusEdit, "VcsStatusEdit"}, {&VcsVersionEdit, "VcsVersionEdit"},
                 {&VersionEdit, "VersionEdit"},     {&SizeEdit, "SizeEdit"},
                 {&CRCEdit, "CRCEdit"},             {&ModifiedEdit, "ModifiedEdit"},
                 {&AttributesEdit, "AttributesEdit"}, {&UnixOwnerEdit, "UnixOwnerEdit"},
                 {&UnixGroupEdit, "UnixGroupEdit"}};
    // Three columns of three, in column order down each column.
    for (int i = 0; i < 9; ++i)
      *boxes[i].Edit = AddCheck(ColumnsPanel, boxes[i].Name, (i / 3) * 135, 19 + (i % 3) * 19, 130);
    // The label's access key leads to the first column box.
    ColumnsLbl->SetFocusControl(VcsStatusEdit);

    // Room for the links box below the wrapping box.
    OutputPanel->SetHeight(OutputPanel->Height() + 6);
    OutputPanelView->SetHeight(OutputPanelView->Height() + 6);
    // The top given here is provisional: EnableControls moves the box below HTMLWrapEdit.
    CompoundEdit = AddCheck(HTMLPanel, "CompoundEdit", 0, 81, 300);
  });
}

void TDirReportDialog::DoCreate()
{
  TReportDialog::DoCreate();
  // No selection, unimportant differences or options per layout (after the
  // base's captions, which name them).
  delete std::exchange(SelOnlyEdit, nullptr);
  // Each exchange clears the field before its control is deleted, so no member is left pointing at
  // freed memory.
  delete std::exchange(InsigIgnoredEdit, nullptr);
  delete std::exchange(BasicPanel, nullptr);
  delete std::exchange(IncludeNumsEdit, nullptr);
  delete std::exchange(SideBySidePanel, nullptr);
  delete std::exchange(LayoutPanelView, nullptr);
  // With the controls above gone, the filter panel moves to the top and the columns follow
  // directly below it.
  DisplayFilterPanel->SetTop(0);
  ColumnsPanel->SetTop(DisplayFilterPanel->Height());
  SetCaption(VtLoadResString(SDirReportCaption));
  LayoutListBox->Items().Clear();
  for (const TVtResourceString* name : {&SLayoutSideBySide, &SLayoutSummary, &SLayoutXML})
    LayoutListBox->Items().Add(VtLoadResString(*name));
  ColumnsLbl->SetCaption(VtLoadResString(SColumnsLbl));
  const std::array<TUiCheckBox*, 9> edits = ColumnEdits();
  for (std::size_t i = 0; i < edits.size(); ++i) edits[i]->SetCaption(VtLoadResString(*ColumnCaptions[i]));
  CompoundEdit->SetCaption(VtLoadResString(SCompound));
}

std::array<TUiCheckBox*, 9> TDirReportDialog::ColumnEdits() const
{
  return {VcsStatusEdit, VcsVersionEdit, VersionEdit,   SizeEdit,     CRCEdit,
          ModifiedEdit,  AttributesEdit, UnixOwnerEdit, UnixGroupEdit};
}

const TVtPersistentClassRec* TDirReportDialog::ReportStateClass() const { return &TDirReportState::ClassRec; }

// Fills the controls from the report's state. Without a folder state the filter list, column boxes
// and links box stay as the base left them.
void TDirReportDialog::Init()
{
  TReportDialog::Init();
  const TDirReportState* state = DirStateOf(Report());
  if (!state) return;
  // Favourites are added in enum order, so a list index and a TDirCompareFavDisplayFilter value
  // are interchangeable here and in Apply.
  DisplayFilterEdit->Items().Clear();
  for (int fav = 0; fav < DirCompareFavCount; ++fav)
    DisplayFilterEdit->Items().Add(DirCompareFavName(static_cast<TDirCompareFavDisplayFilter>(fav)));
  // Holds the stored filter for the lookup and stays set only when no favourite matches. A filter
  // matching favourite 2 selects entry 2 and clears the field; an unmatched one becomes entry 13,
  // after the 13 favourites.
  FCustomFilter = state->DisplayFilter();
  const TDirCompareFavDisplayFilter fav = DirCompareDisplayFilterFav(FCustomFilter);
  if (fav == TDirCompareFavDisplayFilter::favCompareCustom) {
    DisplayFilterEdit->Items().Add(DirDisplayFilterName(FCustomFilter));
    DisplayFilterEdit->SetItemIndex(CustomFilterIndex);
  } else {
    FCustomFilter = {};
    DisplayFilterEdit->SetItemIndex(static_cast<int>(fav));
  }
  const std::array<TUiCheckBox*, 9> edits = ColumnEdits();
  for (std::size_t i = 0; i < edits.size(); ++i)
    edits[i]->SetChecked2(state->Cols().Contains(static_cast<TDirCol>(colVcsStatus + i)));
  CompoundEdit->SetChecked2(state->Compound());
}

void TDirReportDialog::EnableControls()
{
  TReportDialog::EnableControls();
  // Placed relative to the wrapping box on each call, with a scaled gap, so it follows that box
  // when it moves.
  CompoundEdit->SetTop(HTMLWrapEdit->Top() + HTMLWrapEdit->Height() + ScaleValue(this, 2));
  CompoundEdit->SetVisible(LayoutIndex() == layoutSideBySide);
}

// Writes the folder settings into the state before the base's Apply runs.
void TDirReportDialog::Apply()
{
  if (TDirReportState* state = DirStateOf(Report())) {
    // With no entry chosen the index is -1, neither branch applies and the state keeps its filter.
    const int index = DisplayFilterEdit->ItemIndex();
    if (index == CustomFilterIndex) state->SetDisplayFilter(FCustomFilter);
    else if (index >= 0 && index < DirCompareFavCount)
      state->SetDisplayFilter(DirCompareFavShowConditions[static_cast<std::size_t>(index)]);
    // Starts empty and is filled from the checked boxes, so unchecking a box removes its column
    // from the state.
    TDirCols cols;
    const std::array<TUiCheckBox*, 9> edits = ColumnEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
      if (edits[i]->Checked()) cols.Include(static_cast<TDirCol>(colVcsStatus + i));
    state->SetCols(cols);
    state->SetCompound(CompoundEdit->Checked());
  }
  TReportDialog::Apply();
}

// Replaces the base's proposal only for an XML layout that is not output as HTML; in any other
// case, or without a folder state, the base's result stands.
TReportSaveDialogInit TDirReportDialog::SaveDialogInit()
{
  TReportSaveDialogInit result = TReportDialog::SaveDialogInit();
  const TDirReportState* state = DirStateOf(Report());
  if (state && state->OutputFormat() != ofHTML && state->Layout() == layoutXML)
    result = {"xml", VtLoadResString(SReportFileName) + ".xml",
              Format(VtLoadResString(SExtDesc), {std::string("XML")}) + "|*.xml"};
  return result;
}

void DirReportDialogShow(TComponent* AOwner, TSession& ASession, const TReportInitSelProc& AInitSel)
{
  TReportDialog::ShowModalAsyncEx<TDirReportDialog>(AOwner, ASession, AInitSel);
}

void DirFileReportShow(TComponent* AOwner, TDirSession& ASession)
{
  std::vector<TReportChild> children;
  const TSessionClassRec* kind = nullptr;
  bool oneKind = true;
  // FileDataNew determines the session class of each pair. The first pair sets the kind and a
  // later one that differs clears oneKind: two pairs of one class and a third of another go to the
  // mixed dialog.
  for (const TFileInEntryArray& entries : ASession.GetSelectedEntryArrays()) {
    TFileSessionData data;
    data.Entries = entries;
    FileDataNew(data, &ASession);
    if (children.empty()) kind = data.SessionClass;
    else if (data.SessionClass != kind) oneKind = false;
    children.push_back({entries[0], entries[1], entries[2], 0});
  }
  // With no selected pairs no dialog opens. Past this point kind has been taken from the first
  // pair.
  if (children.empty()) return;
  // A null dialog class covers both mixed kinds and a kind without a dialog for pairs, so one test
  // sends both to TMixedReportDialog.
  if (const TChildReportDialogClass dialog = oneKind ? DvChildReportDialog(kind) : nullptr)
    dialog(AOwner, ASession, std::move(children));
  else
    TReportDialog::ShowModalAsyncEx<TMixedReportDialog>(AOwner, ASession, std::move(children));
}
