/*
 * Builds and drives the text view behind the compare, edit, merge and patch kinds. A command's
 * name leads through the handler table to an Execute method, which passes the work to an editor,
 * usually the one picked by CurSide and CurDetails. Changes come back as session notices, which
 * are handed on to the editors in FEditors and to the thumbnail strips. FEditors[side][0] holds a
 * side's main editor and [1] its details editor, and both are null for a side the session doesn't
 * support. Parented builds everything once: text session, panels, saved state, editors, then the
 * callbacks. The destructor takes it apart in an order that keeps the editors from outliving the
 * session they read.
 */
#include "ViewText.h"

#include "ActnText.h"
#include "DlgJobsCancel.h"
#include "DlgTextInfo.h"
#include "DlgTextReport.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvLineSession.h"
#include "FrameFileFormat.h"
#include "FrameFileSession.h"
#include "DlgTextGrammarItem.h"
#include "DlgTextInsigItem.h"
#include "DlgTextReplacementItem.h"
#include "DlgTextWeightItem.h"
#include "DvShowDfm.h"
#include "FrameTextFormatConversion.h"
#include "FrameTextFormatGrammar.h"
#include "FrameTextFormatMisc.h"
#include "FrameTextSession.h"
#include "FrameTextSessionReplacements.h"
#include "LclMenus.h"
#include "FrameTextFind.h"
#include "UiPanels.h"
#include "UiStatusBar.h"

#include <algorithm>

namespace {

// Creation and notices follow this order. It isn't the order on screen, where the center lies
// between left and right, so the focus commands build their own list.
constexpr TFileSide AllSides[] = {fsLeft, fsRight, fsCenter, fsOutput};

// The splitter belongs to Owner, so callers keep the pointer without having to free it. Name and
// alignment are set before the parent, so that the parent's first layout already sees the right
// edge.
TUiSplitter* NewSplitter(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align)
{
  auto* splitter = new TUiSplitter(Owner);
  splitter->SetName(Name);
  splitter->SetAlign(Align);
  splitter->SetParent(Parent);
  return splitter;
}

}  // namespace

// ---------------------------------------------------------------------------
// Handlers

const TDvViewHandler TTextView::HandlerItems[] = {
    DvHandler<&TTextView::DiffSectionNextExecute>("DiffSectionNext"),
    DvHandler<&TTextView::DiffSectionPrevExecute>("DiffSectionPrev"),
    DvHandler<&TTextView::ConflictSectionNextExecute>("ConflictSectionNext"),
    DvHandler<&TTextView::ConflictSectionPrevExecute>("ConflictSectionPrev"),
    DvHandler<&TTextView::ConflictSectionOffNextExecute>("ConflictSectionOffNext"),
    DvHandler<&TTextView::DiffNextExecute>("DiffNext"),
    DvHandler<&TTextView::DiffPrevExecute>("DiffPrev"),
    DvHandler<&TTextView::DiffReplacedNextExecute>("DiffReplacedNext"),
    DvHandler<&TTextView::DiffReplacedPrevExecute>("DiffReplacedPrev"),
    DvHandler<&TTextView::DiffItemNextExecute>("DiffItemNext"),
    DvHandler<&TTextView::DiffItemPrevExecute>("DiffItemPrev"),
    DvHandler<&TTextView::EditNextExecute>("EditNext"),
    DvHandler<&TTextView::EditPrevExecute>("EditPrev"),
    DvHandler<&TTextView::ExistsNextExecute>("ExistsNext"),
    DvHandler<&TTextView::ExistsPrevExecute>("ExistsPrev"),
    DvHandler<&TTextView::TakenLeftNextExecute>("TakenLeftNext"),
    DvHandler<&TTextView::TakenLeftPrevExecute>("TakenLeftPrev"),
    DvHandler<&TTextView::TakenRightNextExecute>("TakenRightNext"),
    DvHandler<&TTextView::TakenRightPrevExecute>("TakenRightPrev"),
    DvHandler<&TTextView::GoLeftExecute>("GoLeft"),
    DvHandler<&TTextView::GoRightExecute>("GoRight"),
    DvHandler<&TTextView::GoInputExecute>("GoInput"),
    DvHandler<&TTextView::GoOutputExecute>("GoOutput"),
    DvHandler<&TTextView::GoNextExecute>("GoNext"),
    DvHandler<&TTextView::GoPrevExecute>("GoPrev"),
    DvHandler<&TTextView::CopyRightExecute>("CopyRight"),
    DvHandler<&TTextView::CopyLeftExecute>("CopyLeft"),
    DvHandler<&TTextView::CopyItemRightExecute>("CopyItemRight"),
    DvHandler<&TTextView::CopyItemLeftExecute>("CopyItemLeft"),
    DvHandler<&TTextView::TakeLeftExecute>("TakeLeft"),
    DvHandler<&TTextView::TakeCenterExecute>("TakeCenter"),
    DvHandler<&TTextView::TakeRightExecute>("TakeRight"),
    DvHandler<&TTextView::TakeItemLeftExecute>("TakeItemLeft"),
    DvHandler<&TTextView::TakeItemCenterExecute>("TakeItemCenter"),
    DvHandler<&TTextView::TakeItemRightExecute>("TakeItemRight"),
    DvHandler<&TTextView::TakeLeftRightExecute>("TakeLeftRight"),
    DvHandler<&TTextView::TakeRightLeftExecute>("TakeRightLeft"),
    DvHandler<&TTextView::OutputWindowExecute>("OutputWindow"),
    // Text jobs (ViewTextJobCommands.cpp)
    DvHandler<&TTextView::TrimTrailWSExecute>("TrimTrailWS"),
    DvHandler<&TTextView::LeadSpaceToTabExecute>("LeadSpaceToTab"),
    DvHandler<&TTextView::TabToSpaceExecute>("TabToSpace"),
    DvHandler<&TTextView::ToWindowsExecute>("ToWindows"),
    DvHandler<&TTextView::ToUnixExecute>("ToUnix"),
    DvHandler<&TTextView::ToMacExecute>("ToMac"),
    DvHandler<&TTextView::IsolateExecute>("Isolate"),
    DvHandler<&TTextView::ReplacementExecute>("Replacement"),
    DvHandler<&TTextView::ApplyPatchExecute>("ApplyPatch"),
    // Go to line and bookmarks.
    DvHandler<&TTextView::GoToExecute>("GoTo"),
    DvHandler<&TTextView::FindInFilesExecute>("FindInFiles"),
    DvHandler<&TTextView::BookmarkClearExecute>("BookmarkClear"),
    DvHandler<&TTextView::BookmarkToggle0Execute>("BookmarkToggle0"),
    DvHandler<&TTextView::BookmarkToggle1Execute>("BookmarkToggle1"),
    DvHandler<&TTextView::BookmarkToggle2Execute>("BookmarkToggle2"),
    DvHandler<&TTextView::BookmarkToggle3Execute>("BookmarkToggle3"),
    DvHandler<&TTextView::BookmarkToggle4Execute>("BookmarkToggle4"),
    DvHandler<&TTextView::BookmarkToggle5Execute>("BookmarkToggle5"),
    DvHandler<&TTextView::BookmarkToggle6Execute>("BookmarkToggle6"),
    DvHandler<&TTextView::BookmarkToggle7Execute>("BookmarkToggle7"),
    DvHandler<&TTextView::BookmarkToggle8Execute>("BookmarkToggle8"),
    DvHandler<&TTextView::BookmarkToggle9Execute>("BookmarkToggle9"),
    DvHandler<&TTextView::BookmarkGoTo0Execute>("BookmarkGoTo0"),
    DvHandler<&TTextView::BookmarkGoTo1Execute>("BookmarkGoTo1"),
    DvHandler<&TTextView::BookmarkGoTo2Execute>("BookmarkGoTo2"),
    DvHandler<&TTextView::BookmarkGoTo3Execute>("BookmarkGoTo3"),
    DvHandler<&TTextView::BookmarkGoTo4Execute>("BookmarkGoTo4"),
    DvHandler<&TTextView::BookmarkGoTo5Execute>("BookmarkGoTo5"),
    DvHandler<&TTextView::BookmarkGoTo6Execute>("BookmarkGoTo6"),
    DvHandler<&TTextView::BookmarkGoTo7Execute>("BookmarkGoTo7"),
    DvHandler<&TTextView::BookmarkGoTo8Execute>("BookmarkGoTo8"),
    DvHandler<&TTextView::BookmarkGoTo9Execute>("BookmarkGoTo9"),
    // Commands (ViewTextCommands.cpp)
    DvHandler<&TTextView::CheckInExecute>("CheckIn"),
    DvHandler<&TTextView::CheckOutExecute>("CheckOut"),
    DvHandler<&TTextView::UndoCheckOutExecute>("UndoCheckOut"),
    DvHandler<&TTextView::AlignWithExecute>("AlignWith"),
    DvHandler<&TTextView::ConflictExecute>("Conflict"),
    DvHandler<&TTextView::IgnoredExecute>("Ignored"),
    DvHandler<&TTextView::IncreaseIndentExecute>("IncreaseIndent"),
    DvHandler<&TTextView::DecreaseIndentExecute>("DecreaseIndent"),
    DvHandler<&TTextView::CutExecute>("Cut"),
    DvHandler<&TTextView::CopyExecute>("Copy"),
    DvHandler<&TTextView::PasteExecute>("Paste"),
    DvHandler<&TTextView::DeleteExecute>("Delete"),
    DvHandler<&TTextView::DeleteItemExecute>("DeleteItem"),
    DvHandler<&TTextView::DeleteItemBeginExecute>("DeleteItemBegin"),
    DvHandler<&TTextView::DeleteItemEndExecute>("DeleteItemEnd"),
    DvHandler<&TTextView::DeleteWordExecute>("DeleteWord"),
    DvHandler<&TTextView::DeleteWordBeginExecute>("DeleteWordBegin"),
    DvHandler<&TTextView::DeleteWordEndExecute>("DeleteWordEnd"),
    DvHandler<&TTextView::InsertItemBeforeExecute>("InsertItemBefore"),
    DvHandler<&TTextView::InsertItemAfterExecute>("InsertItemAfter"),
    DvHandler<&TTextView::SelectAllExecute>("SelectAll"),
    DvHandler<&TTextView::SelectSectionExecute>("SelectSection"),
    DvHandler<&TTextView::CompareToClipboardExecute>("CompareToClipboard"),
    DvHandler<&TTextView::ZoomExecute>("Zoom"),
    DvHandler<&TTextView::ZoomLeftExecute>("ZoomLeft"),
    DvHandler<&TTextView::ZoomRightExecute>("ZoomRight"),
    DvHandler<&TTextView::SwapExecute>("Swap"),
    DvHandler<&TTextView::FavorLeftExecute>("FavorLeft"),
    DvHandler<&TTextView::FavorRightExecute>("FavorRight"),
    DvHandler<&TTextView::ShowItemNumExecute>("ShowItemNum"),
    DvHandler<&TTextView::ShowSyntaxHighlightingExecute>("ShowSyntaxHighlighting"),
    DvHandler<&TTextView::WordWrapExecute>("WordWrap"),
    DvHandler<&TTextView::OverwritingExecute>("Overwriting"),
    DvHandler<&TTextView::ShowRulerExecute>("ShowRuler"),
    // Settings changes (ViewTextProps.cpp)
    DvHandler<&TTextView::ShowThumbnailExecute>("ShowThumbnail"),
    DvHandler<&TTextView::ShowCenterExecute>("ShowCenter"),
    DvHandler<&TTextView::ShowTextDetailsExecute>("ShowTextDetails"),
    DvHandler<&TTextView::ShowHexDetailsExecute>("ShowHexDetails"),
    DvHandler<&TTextView::ShowAlignDetailsExecute>("ShowAlignDetails"),
    DvHandler<&TTextView::ShowContextExecute>("ShowContext"),
    // The panes (ViewTextPanes.cpp)
    DvHandler<&TTextView::FindExecute>("Find"),
    DvHandler<&TTextView::ReplaceExecute>("Replace"),
    DvHandler<&TTextView::FindNextExecute>("FindNext"),
    DvHandler<&TTextView::FindPrevExecute>("FindPrev"),
    DvHandler<&TTextView::WebBrowserExecute>("WebBrowser"),
};
// The first member points to the file view's table, so the two tables are linked and not copied.
const TDvViewHandlers TTextView::Handlers{&TFileView::Handlers, HandlerItems};

// ---------------------------------------------------------------------------
// The kinds and their registration

namespace {
// The session pages of each text kind.
TSettingsFrameClassDynArray TextSessionFrameClasses()
{
  // Used by the edit and patch kinds.
  return {&TTextSessionSpecsFrame::ClassRec, &TTextSessionFormatsFrame::ClassRec,
          &TTextSessionImportanceFrame::ClassRec, &TTextSessionAlignmentFrame::ClassRec};
}
// Of the text kinds registered below, compare alone adds the replacements page to the common four.
TSettingsFrameClassDynArray TextCompareSessionFrameClasses()
{
  return {&TTextSessionSpecsFrame::ClassRec, &TTextSessionFormatsFrame::ClassRec,
          &TTextSessionImportanceFrame::ClassRec, &TTextSessionAlignmentFrame::ClassRec,
          &TTextSessionReplacementsFrame::ClassRec};
}
// A merge has the same four subjects, but each with a page class of its own.
TSettingsFrameClassDynArray TextMergeSessionFrameClasses()
{
  return {&TTextMergeSessionSpecsFrame::ClassRec, &TTextMergeSessionFormatsFrame::ClassRec,
          &TTextMergeSessionImportanceFrame::ClassRec, &TTextMergeSessionAlignmentFrame::ClassRec};
}
// The pages of the text formats after the general one.
TSettingsFrameClassDynArray TextFormatFrameClasses()
{
  // The general page is missing here on purpose: the class records below pass it as a separate
  // last argument, and listing it too would name it twice.
  return {&TTextFormatConversionFrame::ClassRec, &TTextFormatGrammarFrame::ClassRec, &TTextFormatMiscFrame::ClassRec};
}
}  // namespace

// The verb selects the session class. The page lists are passed as functions, so the arrays are
// built when somebody asks for them and not while the statics are being initialized.
TViewClassRec TTextCompareView::ClassRec =
    ViewClassRecOf<TTextCompareView>("TTextCompareView", TextViewSessionClass(verbCompare),
                                     &TextCompareSessionFrameClasses, &TextFormatFrameClasses,
                                     &TTextFormatGeneralFrame::ClassRec);
TViewClassRec TTextEditView::ClassRec =
    ViewClassRecOf<TTextEditView>("TTextEditView", TextViewSessionClass(verbEdit), &TextSessionFrameClasses,
                                  &TextFormatFrameClasses, &TTextFormatGeneralFrame::ClassRec);
TViewClassRec TTextMergeView::ClassRec =
    ViewClassRecOf<TTextMergeView>("TTextMergeView", TextViewSessionClass(verbMerge), &TextMergeSessionFrameClasses,
                                   &TextFormatFrameClasses, &TTextFormatGeneralFrame::ClassRec);
TViewClassRec TTextPatchView::ClassRec =
    ViewClassRecOf<TTextPatchView>("TTextPatchView", TextViewSessionClass(verbPatch), &TextSessionFrameClasses,
                                   &TextFormatFrameClasses, &TTextFormatGeneralFrame::ClassRec);

namespace {
// Runs the registration while the program's statics are initialized; the bool only gives the
// lambda something to initialize. It must stay below the four class records, because statics of
// one source file are initialized in order of definition and the lambda reads a record's
// SessionClass.
const bool TextViewsRegistered = [] {
  GetViewClasses().Add(&TTextCompareView::ClassRec);
  GetViewClasses().Add(&TTextEditView::ClassRec);
  GetViewClasses().Add(&TTextMergeView::ClassRec);
  GetViewClasses().Add(&TTextPatchView::ClassRec);
  // The report dialog is tied to the compare kind's session class only.
  DvRegisterChildReportDialog<TTextReportDialog>(TTextCompareView::ClassRec.SessionClass);
  // The rule dialogs and pages, for the design previewer.
  DvRegisterDfmClass<TTextGrammarItemDialog>("TTextGrammarItemDialog");
  DvRegisterDfmClass<TTextInsigItemDialog>("TTextInsigItemDialog");
  DvRegisterDfmClass<TTextWeightItemDialog>("TTextWeightItemDialog");
  DvRegisterDfmClass<TTextReplacementItemDialog>("TTextReplacementItemDialog");
  DvRegisterDfmClass<TTextFormatConversionFrame>("TTextFormatConversionFrame");
  DvRegisterDfmClass<TTextFormatGrammarFrame>("TTextFormatGrammarFrame");
  DvRegisterDfmClass<TTextFormatMiscFrame>("TTextFormatMiscFrame");
  DvRegisterDfmClass<TTextSessionImportanceFrame>("TTextSessionImportanceFrame");
  DvRegisterDfmClass<TTextSessionAlignmentFrame>("TTextSessionAlignmentFrame");
  DvRegisterDfmClass<TTextSessionReplacementsFrame>("TTextSessionReplacementsFrame");
  return true;
}();
}  // namespace

TSettingsFrameClass TTextView::RulesFrameClass() const { return &TTextSessionImportanceFrame::ClassRec; }
TVtPersistentClass TTextCompareView::ViewCommandsClass() const { return &TTextCompareCommands::ClassRec; }
TVtPersistentClass TTextCompareView::ViewStateClass() const { return &TTextCompareState::ClassRec; }
TVtPersistentClass TTextEditView::ViewCommandsClass() const { return &TTextEditCommands::ClassRec; }
TVtPersistentClass TTextEditView::ViewStateClass() const { return &TTextEditState::ClassRec; }
TInfoDialogClass TTextCompareView::InfoDialogClass() const { return &TextInfoDialogShow; }
TReportDialogClass TTextCompareView::ReportDialogClass() const { return &TextReportDialogShow; }
// Offers the current editor's selection to a report. A null selection tells the report state that
// nothing is selected, which covers both a missing editor and an empty selection.
void TTextCompareView::ReportInitSel(TSessionReportState& State)
{
  TTextEditor* editor = GetCurEditor();
  if (!editor || !editor->Sel().GetExists()) {
    State.SetSelection(nullptr);
    return;
  }
  // The state gets a pointer, so the ranges are kept in a member and not in a local that would be
  // gone on return. They are map rows, and a later call overwrites them.
  FReportSelection.Ranges = editor->MapRanges();
  State.SetSelection(&FReportSelection);
}
TInfoDialogClass TTextMergeView::InfoDialogClass() const { return &TextMergeInfoDialogShow; }
TVtPersistentClass TTextMergeView::ViewCommandsClass() const { return &TTextMergeCommands::ClassRec; }
TVtPersistentClass TTextMergeView::ViewStateClass() const { return &TTextMergeState::ClassRec; }
TVtPersistentClass TTextPatchView::ViewCommandsClass() const { return &TTextPatchCommands::ClassRec; }
TVtPersistentClass TTextPatchView::ViewStateClass() const { return &TTextPatchState::ClassRec; }

// ---------------------------------------------------------------------------
// TTextView

TTextView::TTextView(TComponent* AOwner) : TFileView(AOwner)
{
  (void)TextViewsRegistered;
  // Status panels: 0 the compare result, 1 the current row's status, 2 insert
  // or overwrite, 3 (the file view's last) the load time.
  TUiStatusPanels& panels = StatusBar->Panels();
  // Remembers the widths the panels came with, checking the count so that a shorter status bar is
  // not read past its end. The second width is replaced just below.
  for (int i = 0; i < 2 && i < panels.Count(); ++i) StatusWidths[i] = panels.Items(i)->Width();
  if (panels.Count() > 1) {
    StatusWidths[1] = 300;
    panels.Items(1)->SetWidth(StatusWidths[1]);
  }
  // Panels are addressed by index, so the order of the two Add calls matters: after the two
  // existing panels, this one becomes index 2 and the load time index 3.
  TUiStatusPanel* mode = panels.Add();
  mode->SetWidth(70);
  mode->SetAlignment(taCenter);
  panels.Add()->SetWidth(225);
}

// The order of the steps is the point here. First the alive flag falls, then running jobs stop,
// then windows and handlers that could call back are cut off, and last go the editors and the text
// session they read. Moving a step up can leave a callback running against something already
// freed.
TTextView::~TTextView()
{
  *FAliveFlag = false;
  // A search, conversion or realignment still running reads the session and
  // the view: it stops before either goes.
  JobsCancelDialogsAbandon(*this);
  // The output pane goes back into the view before the window is freed, so
  // that it and its editor go with the view.
  if (FOutputForm && FOutputForm->GetAsParent() && MainPanel) OutputPanel->SetParent(MainPanel);
  delete FOutputForm;
  // EnableControlsEx tests this pointer before setting the window's caption, so it must not be
  // left dangling while the rest is torn down.
  FOutputForm = nullptr;
  // The patch tree's handler reaches the view: the tree goes while it is whole.
  PatchTreeDestroy();
  // The panels realign as their children go with the components: their
  // handlers must not reach the view in its destruction.
  for (TUiPanel* panel :
       {MainPanel, ComparePanel, InputPanel, LeftPanel, CenterPanel, RightPanel, DetailsPanel, OutputPanel})
    if (panel && panel->OnResize.Object == this) panel->OnResize = {};
  // Splitters get the same treatment as the panels. Comparing the handler's object with this
  // leaves a handler bound to another object in place, and the null test covers the center and
  // output splitters, which not every kind has.
  for (TUiSplitter* splitter : {Splitter, CenterSplitter, OutputSplitter})
    if (splitter && splitter->OnMoved.Object == this) splitter->OnMoved = {};
  for (TUiSplitter* splitter : WebSplitters)
    if (splitter && splitter->OnMoved.Object == this) splitter->OnMoved = {};
  // The editors read the session handle: they go first, then the handle
  // and the notices bound to this view.
  for (auto& pair : FEditors)
    for (TTextEditor*& editor : pair) {
      // Clearing the slot after the delete makes GetEditor and PresentSides report the side as
      // absent if something asks later in the destruction.
      delete editor;
      editor = nullptr;
    }
  // Cleared only when the notice is still bound to this view; a handler that another object has
  // set since then stays.
  if (auto* lines = dynamic_cast<TLineSession*>(GetSession()); lines && lines->OnMaxNumChanged.Object == this)
    lines->OnMaxNumChanged = {};
  // Last, since the editors deleted above read it. Its callbacks capture this view, and they go
  // with it.
  FTextSession.reset();
}

// Null when there is no state or it is of another type, so callers test the result.
TTextViewState* TTextView::TextViewState() const { return dynamic_cast<TTextViewState*>(ViewState()); }

// Without a session the view counts as a compare.
TSessionVerb TTextView::Verb() const { return Session() ? Session()->Verb() : verbCompare; }

// Testing the main editor is enough, because CreateEditors makes both editors of a side together.
// Before the editors exist the list is empty, which turns the session notices that loop over it
// into no-ops for the editors.
std::vector<TFileSide> TTextView::PresentSides() const
{
  std::vector<TFileSide> sides;
  for (TFileSide side : AllSides)
    if (FEditors[side][0]) sides.push_back(side);
  return sides;
}

// Index 0 is the main editor and 1 the details editor. Out-of-range arguments and unsupported
// sides both give null, so a caller can use the result as a test for the side.
TTextEditor* TTextView::GetEditor(TFileSide Side, int Index) const
{
  if (Side > fsOutput || Index < 0 || Index > 1) return nullptr;
  return FEditors[Side][Index];
}

// CurDetails may still be set after the details pane was hidden, so it counts only while the pane
// is shown; otherwise the side's main editor is used. A side without an editor falls back to the
// left one.
TTextEditor* TTextView::GetCurEditor() const
{
  TTextEditor* editor = GetEditor(CurSide, CurDetails && GetShowDetails() ? 1 : 0);
  return editor ? editor : GetEditor(fsLeft, 0);
}

// For commands that work on whole rows: it ignores CurDetails, so they act on the main editor even
// when the details pane is current.
TTextEditor* TTextView::CurMain() const
{
  TTextEditor* editor = GetEditor(CurSide, 0);
  return editor ? editor : GetEditor(fsLeft, 0);
}

// The center needs both a file, meaning a non-empty center spec, and the user's consent through
// the ShowCenter action. If the action doesn't exist, the file alone decides.
bool TTextView::GetShowCenter() const
{
  if (!GetSession() || GetSession()->GetSpecs(fsCenter).empty()) return false;
  TUiAction* action = FindAction("ShowCenter");
  return !action || action->Checked();
}

// One checked detail kind is enough to show the pane. Unlike in GetShowCenter, a missing action
// counts as off.
bool TTextView::GetShowDetails() const
{
  for (const char* name : {"ShowTextDetails", "ShowHexDetails", "ShowAlignDetails"})
    if (TUiAction* action = FindAction(name); action && action->Checked()) return true;
  return false;
}

// A hidden center is answered with the left editor, so the caller isn't given a control that can't
// be seen.
TWinControl* TTextView::GetMainControl(TFileSide Side)
{
  if (Side == fsCenter && !GetShowCenter()) Side = fsLeft;
  return GetEditor(Side, 0);
}

// Gives the file's line number at the cursor, at least 1. A row can be a gap on this side, so the
// search goes upward to the nearest row that has a line: with the cursor on row 7 and gaps at 6
// and 7, the number of row 5 is returned. With no text, or only gaps above, the result is 1.
int TTextView::GetCurNum(TFileSide Side)
{
  TTextEditor* editor = GetEditor(Side, 0);
  if (!editor || !FTextSession || !FTextSession->Valid() || FTextSession->Text().GetInCount() == 0) return 1;
  return editor->Locked([&] {
    // The cursor may stand past the last row, hence the clamp. With no rows at all the start is -1
    // and the loop doesn't run.
    for (int row = std::min(editor->CurPos().Line, editor->LineCount() - 1); row >= 0; --row)
      if (FTextSession->HasLine(Side, row)) return std::max(1, FTextSession->Text().GetNum(Side, row));
    return 1;
  });
}

// Tries three sources in turn: this view's own groups, the captions of the text control, then the
// file view. Groups 11 to 16 map to entries 0 to 5 of STextViewGrp, so group 13 reads entry 2. A
// new group needs both the range and the array extended.
std::string TTextView::EditGroupToStr(int Group)
{
  if (Group >= 11 && Group <= 16) return VtLoadResString(STextViewGrp[Group - 11]);
  if (const std::string caption = UiTextGrpCaption(Group); !caption.empty()) return caption;
  return TFileView::EditGroupToStr(Group);
}

// The details editors of all sides share one panel, while the main editors have one panel per
// side. The center and output panels exist only if Parented built them for this session.
TWinControl* TTextView::EditorParent(TFileSide Side, bool Details) const
{
  if (Details) return DetailsPanel;
  switch (Side) {
  case fsLeft: return LeftPanel;
  case fsRight: return RightPanel;
  case fsCenter: return CenterPanel;
  default: return OutputPanel;
  }
}

// Adds the color conditions for one map row as seen from Side. An edit view has no comparison to
// color, so nothing is added. In a merge fcMerge goes in before the upper range check, so a row
// past the end of the map still gets it.
void TTextView::UpdateMapConditions(TFileSide Side, int MapRow, TFileColorConditions& Conditions)
{
  if (IsEdit() || !FTextSession || MapRow < 0) return;
  const bool merge = IsMerge();
  if (merge) Conditions.Include(fcMerge);
  TTextMap& map = FTextSession->Text().GetMap();
  if (MapRow >= map.Count()) return;
  const TTextSectionKind kind = map.GetSectionKind2(MapRow);
  // Relies on the enumerators from sectLeft to sectConflict being contiguous; a kind outside that
  // span gets no difference color. Merges always pass true for the last argument, the other kinds
  // follow the orphan color preference.
  if (kind >= sectLeft && kind <= sectConflict)
    FileColorConditionsUpdate(Conditions, TFileMods{map.GetMod2(MapRow)}, Side,
                              merge || GetDvPrefs().Bools(TDvPrefs::ipTextUseOrphanColor));
}

// Colors an output row by the side it was taken from. fcMerge is set even without a text session,
// since an output row only occurs in a merge.
void TTextView::UpdateOutConditions(int OutRow, TFileColorConditions& Conditions)
{
  Conditions.Include(fcMerge);
  if (!FTextSession) return;
  const TTextSectionKind kind = FTextSession->Text().GetSectionKind(fsOutput, OutRow);
  if (kind < sectLeft || kind > sectConflict) return;
  switch (FTextSession->GetOutMapSide(OutRow)) {
  case fsLeft: Conditions.Include(fcHasSigLeft); break;
  case fsRight: Conditions.Include(fcHasSigRight); break;
  case fsCenter:
    // A row that comes from the center gets no side color; it is marked only when its section is a
    // conflict.
    if (kind == sectConflict) Conditions.Include(fcHasSigConflict);
    break;
  default: Conditions.Include(fcOutput); break;
  }
}

// ---------------------------------------------------------------------------
// Building the panes

void TTextView::Parented()
{
  // Must be read before the inherited call, because the session is expected to appear during it.
  // Read afterwards, it would be false and the panes would not be built.
  const bool first = !Session();
  TFileView::Parented();
  // Parented can run again when the view moves to another parent. FParented keeps the panes from
  // being built twice, and without a session there is nothing to build from.
  if (!first || FParented || !GetSession()) return;
  FParented = true;
  // Comes before the editors, which ask it for their starting line counts.
  FTextSession = std::make_unique<TTextViewSession>(GetSession());
  const bool merge = IsMerge();
  const TFileSession* session = GetSession();

  MainPanel = NewPanel(this, this, "MainPanel", alClient);
  MainPanel->OnResize = VtMethod<&TTextView::MainPanelResize>(this);
  // In a merge the inputs take the top and leave the rest to the output pane; otherwise they fill
  // the whole view.
  ComparePanel = NewPanel(this, MainPanel, "ComparePanel", merge ? alTop : alClient);
  DetailsPanel = NewPanel(this, ComparePanel, "DetailsPanel", alBottom);
  DetailsPanel->SetBevelOuter(bvLowered);
  DetailsPanel->SetHeight(72);
  // When hidden, the bottom-aligned panel takes no room, and the client-aligned input panel gets
  // its height.
  DetailsPanel->SetVisible(GetShowDetails());
  DetailsPanel->OnResize = VtMethod<&TTextView::DetailsPanelResize>(this);
  InputPanel = NewPanel(this, ComparePanel, "InputPanel", alClient);
  InputPanel->OnResize = VtMethod<&TTextView::InputPanelResize>(this);
  LeftPanel = NewPanel(this, InputPanel, "LeftPanel", alLeft);
  // The tag holds the pane's side, so that the side can be read back from the panel.
  LeftPanel->SetTag(fsLeft);
  // A splitter resizes the neighbor on the edge it is aligned to, so it shares the left panel's
  // alignment and is created after it.
  Splitter = NewSplitter(this, InputPanel, "Splitter", alLeft);
  Splitter->SetWidth(3);
  Splitter->OnMoved = VtMethod<&TTextView::SplitterMoved>(this);
  if (session->Supports(fsCenter)) {
    // With a center pane the right panel keeps a width of its own and the center takes what
    // remains. Without one, the right panel is the client, so that exactly one input panel absorbs
    // a change in width.
    RightPanel = NewPanel(this, InputPanel, "RightPanel", alRight);
    CenterSplitter = NewSplitter(this, InputPanel, "CenterSplitter", alRight);
    CenterSplitter->SetWidth(3);
    CenterSplitter->OnMoved = VtMethod<&TTextView::CenterSplitterMoved>(this);
    CenterPanel = NewPanel(this, InputPanel, "CenterPanel", alClient);
    CenterPanel->SetTag(fsCenter);
  } else {
    RightPanel = NewPanel(this, InputPanel, "RightPanel", alClient);
  }
  RightPanel->SetTag(fsRight);
  if (merge) {
    // Top-aligned under the compare panel, so dragging it changes the height of the inputs and the
    // output fills the remainder.
    OutputSplitter = NewSplitter(this, MainPanel, "OutputSplitter", alTop);
    OutputSplitter->SetHeight(3);
    OutputSplitter->OnMoved = VtMethod<&TTextView::OutputSplitterMoved>(this);
    OutputPanel = NewPanel(this, MainPanel, "OutputPanel", alClient);
    OutputPanel->SetTag(fsOutput);
  }

  // Path bars: one merged bar over the inputs in a merge, else one per pane.
  if (merge) {
    Specs().InitMerge(InputPanel);
    Specs().Init(OutputPanel, fsOutput);
  } else {
    Specs().Init(LeftPanel, fsLeft);
    if (CenterPanel) Specs().Init(CenterPanel, fsCenter);
    Specs().Init(RightPanel, fsRight);
  }

  if (TTextViewState* state = TextViewState()) {
    NavKind = state->NavKind();
    const TSessionVerb verb = Verb();
    // A remembered navigation kind may not suit this verb: replaced differences exist for
    // compares, taken sections for merges, and edits for anything but a patch. So navTakenLeft
    // restored in a compare becomes navDiff.
    if ((NavKind == navDiffReplaced && verb != verbCompare) ||
        ((NavKind == navTakenLeft || NavKind == navTakenRight) && verb != verbMerge) ||
        (NavKind == navEdit && verb == verbPatch))
      NavKind = navDiff;
    if (merge) OutputRatio = state->Ints(TTextViewState::ipOutputRatio);
    // Pairs each action with the state property it is restored from. A new display toggle that
    // should be remembered needs a row here.
    const struct {
      const char* Action;
      std::int32_t Prop;
    } checks[] = {
        {"ShowSyntaxHighlighting", TTextViewState::ipShowSyntaxHighlighting},
        {"ShowCenter", TTextViewState::ipShowCenter},
        {"ShowRuler", TTextViewState::ipShowRuler},
        {"ShowThumbnail", TTextViewState::ipShowThumbnail},
        {"WordWrap", TTextViewState::ipWordWrap},
    };
    // Must happen before the editors and the layout, since GetShowCenter and others read the
    // checked marks and not the state.
    for (const auto& check : checks)
      if (TUiAction* a = FindAction(check.Action)) a->SetChecked(state->Bools(check.Prop));
    // ShowWS is a field of the file views' state, not one of the Booleans.
    if (TUiAction* a = FindAction("ShowWS")) a->SetChecked(state->ShowWS());
  }
  // Outside the state block on purpose: without a state, the action's own default is taken.
  if (const TUiAction* a = FindAction("ShowSyntaxHighlighting")) FShowSyntax = a->Checked();

  CreateEditors();
  CreatePanes();
  CreatePopups();
  CreatePropsPopups();
  // The editors take their display settings in the settings pass.
  TextNeeds.Include(needViewEditors);
  // Connected after CreateEditors, which hands over the starting counts itself. From here on the
  // editors learn of changes as deltas, so a notice lost or delivered twice would leave their
  // counts wrong. Capturing this is possible because the view owns the text session.
  FTextSession->OnCountChanged = [this](TTextSessionScope Scope, int Index, int Delta) {
    SessionCountChanged(Scope, Index, Delta);
  };
  FTextSession->OnRangeChanged = [this](TTextSessionScope Scope, int First, int Last) {
    SessionRangeChanged(Scope, First, Last);
  };
  FTextSession->OnPatchChanged = [this] { SessionPatchChanged(); };
  FTextSession->OnStoreTopPos = [this] { SessionStoreTopPos(); };
  if (auto* lines = dynamic_cast<TLineSession*>(GetSession()))
    lines->OnMaxNumChanged = VtMethod<&TTextView::SessionMaxNumChanged>(this);
  UpdateLayout();
  // Called by hand with no sender, now that the panels, splitters and the saved output ratio are
  // all in place.
  MainPanelResize(nullptr);
  if (auto* edit = dynamic_cast<TMenuItem*>(FindComponent("EditMenu")))
    edit->OnClick = VtMethod<&TTextView::AlignWithListClick>(this);
  // The command module's edit pop-ups on the main editors: one for every
  // side, or one per pane in merges; opened, they list the align-with items.
  for (const TFileSide side : AllSides) {
    TTextEditor* editor = FEditors[side][0];
    if (!editor) continue;
    // Outside a merge every side shares one pop-up. In a merge the name depends on the side, so
    // the right editor looks for RightEditPopup. If the component isn't found, the editor keeps
    // the menu it had.
    const char* name = !merge            ? "EditPopup"
                       : side == fsLeft  ? "LeftEditPopup"
                       : side == fsRight ? "RightEditPopup"
                       : side == fsCenter ? "CenterEditPopup"
                                          : "OutputEditPopup";
    if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent(name))) {
      editor->SetPopupMenu(popup);
      popup->OnPopup = VtMethod<&TTextView::EditPopupPopup>(this);
    }
  }
  // The display-filters drop-down shows the changes favourite until another
  // of its favourites is chosen: without an action it would be blank.
  if (TUiAction* changed = FindAction("FavChanged"))
    if (auto* button = dynamic_cast<TToolButton*>(DisplayFiltersDropDownBtn)) button->SetAction(changed);
  // The output pane starts detached when it was left so.
  if (const TTextViewState* state = TextViewState();
      merge && state && state->Bools(TTextViewState::ipOutputWindow))
    OutputWindowExecute(nullptr);
}

// Needs the text session and the panels to exist. Sides the session doesn't support keep their
// null pair, which is what PresentSides and GetEditor go by.
void TTextView::CreateEditors()
{
  const TFileSession* session = GetSession();
  for (TFileSide side : AllSides) {
    if (!session->Supports(side)) continue;
    FEditors[side][0] = new TTextEditor(this, side);
    FEditors[side][1] = new TTextDetailsEditor(this, side);
    FEditors[side][1]->SetAlign(alNone);
    // The text may already hold lines that no notice will report, so they are announced as count
    // lines inserted at 0. Both editors of the side get the same count, as they show the same
    // rows.
    const int count = FTextSession->Text().GetCount(side);
    for (TTextEditor* editor : FEditors[side])
      if (count > 0) editor->LineCountChanged(0, count);
  }
  // The left pane's editors are current at first (the settings pass dims
  // the others).
  CurSide = fsLeft;
}

// ---------------------------------------------------------------------------
// Current side

void TTextView::SetCur(TFileSide Side, bool Details)
{
  // Fetched before CurSide and CurDetails change, because the selection to clear below is in the
  // editor being left.
  TTextEditor* old = GetCurEditor();
  if (Side != CurSide) {
    // GoInput uses this to return from the output to the input that was current before.
    PrevSide = CurSide;
    SpecEditSetCur(Side);
    // Both editors of the old side are dimmed and both of the new side lit, so main and details
    // editors of a side look alike.
    const int dim = GetDvPrefs().Ints(TDvPrefs::ipDimPct);
    for (int index = 0; index < 2; ++index) {
      if (TTextEditor* e = GetEditor(CurSide, index)) e->SetDimPct(dim);
      if (TTextEditor* e = GetEditor(Side, index)) e->SetDimPct(0);
    }
  }
  // Keeps the selection to one editor at a time. Moving between main and details editor of the
  // same side clears it too; calling again with the same pane keeps it. The test compares with the
  // old values and so must precede the assignments below.
  if ((Side != CurSide || Details != CurDetails) && old) old->Sel().Clear();
  CurSide = Side;
  CurDetails = Details;
  // Runs even if nothing changed, so the commands' enabled states are refreshed on each call.
  EnableControls();
}

// Makes a pane current and focuses it, adjusting the request to what is visible: a hidden center
// becomes the left, and details fall back to the main editor when their pane is hidden. If the
// side has no editor nothing changes. The return value is the editor that is current afterwards,
// which may differ from the one asked for.
TTextEditor* TTextView::ActivateEditor(TFileSide Side, bool Details)
{
  if (Side == fsCenter && !GetShowCenter()) Side = fsLeft;
  TTextEditor* editor = GetEditor(Side, Details && GetShowDetails() ? 1 : 0);
  if (!editor) return GetCurEditor();
  SetCur(Side, Details && GetShowDetails());
  // The side is already current by now, so whatever reacts to the focus finds the new state. A
  // pane that can't take the focus still becomes current.
  if (editor->CanFocus()) editor->SetFocus();
  return GetCurEditor();
}

// ---------------------------------------------------------------------------
// Session notices

void TTextView::SessionCountChanged(TTextSessionScope Scope, int Index, int Delta)
{
  // Marks are map rows: a change of the map's rows ends them.
  if (Scope == tsMap && !AlignWithSides.Empty()) AlignWithCancelClick(nullptr);
  // The scope decides who hears of it. Map rows concern the input thumbnail only, tsOut goes to
  // the output editors and the output thumbnail, and any other scope goes to the input editors and
  // no strip.
  for (TFileSide side : PresentSides()) {
    const bool out = side == fsOutput;
    if (Scope == tsMap || (Scope == tsOut) != out) continue;
    for (TTextEditor* editor : FEditors[side])
      if (editor) editor->LineCountChanged(Index, Delta);
  }
  // The strip's count is carried along by deltas: a strip of 200 items whose output gains 3 rows
  // goes to 203. It therefore has to receive each change once.
  if (TUiThumbnail* strip = Scope == tsMap ? InThumbnail : Scope == tsOut ? OutThumbnail : nullptr)
    strip->SetItemCount(strip->ItemCount() + Delta);
}

// Same routing by scope as in SessionCountChanged, but for rows whose content changed while their
// number stayed the same.
void TTextView::SessionRangeChanged(TTextSessionScope Scope, int First, int Last)
{
  for (TFileSide side : PresentSides()) {
    const bool out = side == fsOutput;
    if (Scope == tsMap || (Scope == tsOut) != out) continue;
    for (TTextEditor* editor : FEditors[side])
      if (editor) editor->LineRangeChanged(First, Last);
  }
  if (TUiThumbnail* strip = Scope == tsMap ? InThumbnail : Scope == tsOut ? OutThumbnail : nullptr)
    strip->InvalidateItems(First, Last);
}

// The gutter has to hold the largest line number, so a new maximum is passed to main and details
// editors alike.
void TTextView::SessionMaxNumChanged(void* /*Sender*/)
{
  for (TFileSide side : PresentSides())
    for (TTextEditor* editor : FEditors[side])
      if (editor) editor->UpdateGutterWidth();
}

void TTextView::SessionCompareInfoChanged(void* Sender)
{
  // The inherited handler runs first, as the text set below replaces its result in panel 0. In
  // cases not handled here its result stands.
  TFileView::SessionCompareInfoChanged(Sender);
  TFileSession* session = GetSession();
  TUiStatusPanel* panel0 = StatusBar->Panels().Items(0);
  // Conflicts take precedence: with 2 conflicts among 9 sections the panel reports the 2
  // conflicts, and the section count is shown only when there are none.
  if (const int conflicts = session->GetConflictCount(); conflicts > 0) {
    panel0->SetImageIndex(6);
    panel0->SetText(::Format(VtLoadResString(STextConflictSections), {conflicts}));
  } else if (session->GetCompareStatus2() == fcsSigMod && FTextSession) {
    panel0->SetImageIndex(4);
    panel0->SetText(::Format(VtLoadResString(STextDiffSections), {FTextSession->Text().GetMap().GetSectionCount()}));
  }
  // Two binary files: their lines say little, the bytes' verdict is the news.
  if (FTextSession && FTextSession->Valid() && FTextSession->Text().IsBinaryPair()) {
    const TFileCompareStatus status = session->GetCompareStatus2();
    // Any other status, such as a comparison not finished, brings up no message.
    if (status == fcsBinaryMod || status == fcsBinaryNoMod)
      ShowMessage(VtLoadResString(status == fcsBinaryMod ? STextBinaryDiffer : STextBinarySame), mtInformation);
  }
  if (TTextEditor* editor = GetCurEditor()) editor->SelChanged();
}

// Shows the state of one side's file in the third panel of its main editor. Editors with fewer
// panels are skipped.
void TTextView::SessionConNeedsSaveChanged(void* Sender, TFileSide Side)
{
  TFileView::SessionConNeedsSaveChanged(Sender, Side);
  TTextEditor* editor = GetEditor(Side, 0);
  if (!editor || editor->StatusPanels().Count() < 3) return;
  TFileSession* session = GetSession();
  std::string text;
  // Being closed to editing outranks having unsaved changes. If neither holds, the empty text
  // wipes an earlier notice.
  if (session->GetAnyNoEdit(Side))
    text = VtLoadResString(SFileNoEdit);
  else if (const TFileContent* con = session->GetCon(Side); con && con->GetNeedsSave())
    text = VtLoadResString(SFileNeedsSave);
  editor->StatusPanels().Items(2)->SetText(text);
}

void TTextView::SessionJobStatusChanged(void* Sender)
{
  TFileView::SessionJobStatusChanged(Sender);
  // Any status except jcsRunning counts as finished, so the steps below under !running also follow
  // a job that was stopped.
  const bool running = GetSession()->JobStatus() == jcsRunning;
  // A position not restored by the end of the processing is dropped.
  if (!running) PosClear();
  for (TFileSide side : PresentSides())
    for (TTextEditor* editor : FEditors[side])
      if (editor) {
        // Set in both directions, so the editors leave the busy state when the job ends. The
        // repaint is needed because their rows may have changed meanwhile.
        editor->SetBusy(running);
        editor->InvalidateAll();
      }
  // Repeated for each side once the job is over, since loading can change whether a file may be
  // edited or needs saving.
  if (!running)
    for (TFileSide side : PresentSides()) SessionConNeedsSaveChanged(Sender, side);
  if (!running) PatchJobStatusChanged();
  if (!running) ApplyPendingHit();
  // Edits and reloads reach the web previews.
  if (TUiAction* web = FindAction("WebBrowser"); !running && web && web->Checked()) WebBrowserShow();
}

// Passes the session's update bracket on to editors and strips, so that a batch of changes isn't
// painted step by step.
void TTextView::SessionUpdating(void* Sender, bool Begin)
{
  TFileView::SessionUpdating(Sender, Begin);
  for (TFileSide side : PresentSides())
    for (TTextEditor* editor : FEditors[side])
      if (editor) {
        // The count test keeps an editor from ending an update it never began, for instance one
        // that missed the opening notice.
        if (Begin)
          editor->BeginUpdate();
        else if (editor->UpdateCount() > 0)
          editor->EndUpdate();
      }
  for (TUiThumbnail* strip : {InThumbnail, OutThumbnail})
    if (strip) {
      if (Begin)
        strip->BeginUpdate();
      else
        strip->EndUpdate();
    }
}

// Lets the editors and strips carry out pending painting now, before the session is disabled,
// instead of leaving it to a later paint message.
void TTextView::BeforeSessionDisable()
{
  TFileView::BeforeSessionDisable();
  for (TFileSide side : PresentSides())
    for (TTextEditor* editor : FEditors[side])
      if (editor) editor->Update();
  for (TUiThumbnail* strip : {InThumbnail, OutThumbnail})
    if (strip) strip->Update();
}

void TTextView::EnableControlsEx()
{
  TFileView::EnableControlsEx();
  // The detached output window's title follows the session's caption and
  // modified mark.
  if (FOutputForm) FOutputForm->SetCaption(OutputFormCaption());
  // The find pane needs to know which sides allow changes, because replacing is possible only
  // there. The set is rebuilt each time, as edit permission can change while the view is open.
  if (FindFrame) {
    TFileSides editable;
    for (TFileSide side : PresentSides())
      if (GetSession()->GetEditAllowed(side)) editable.Include(side);
    FindFrame->Enable(CurSide, true, editable, GetShowCenter());
  }
  EnableTextCommands();
}

// ---------------------------------------------------------------------------
// Navigation and edit commands

void TTextView::DiffSectionNextExecute(void*) { CurMain()->CmdMoveToDiffSection(true, false, false); }
// The first argument is the direction and the second limits the move to conflicts. Section moves
// start from the main editor, even when the details pane is current.
void TTextView::DiffSectionPrevExecute(void*) { CurMain()->CmdMoveToDiffSection(false, false, false); }
void TTextView::ConflictSectionNextExecute(void*) { CurMain()->CmdMoveToDiffSection(true, true, false); }
void TTextView::ConflictSectionPrevExecute(void*) { CurMain()->CmdMoveToDiffSection(false, true, false); }
// The mark is taken off first, while the cursor is still on the section. Moving first would clear
// the mark of the next conflict instead.
void TTextView::ConflictSectionOffNextExecute(void*)
{
  TTextEditor* editor = GetCurEditor();
  editor->CmdConflict(false);
  editor->CmdMoveToDiffSection(true, true, false);
}
// Moves between single differences use the current editor, so in the details pane they stay within
// it. Compare RunMove, which always uses the main editor.
void TTextView::DiffNextExecute(void*) { GetCurEditor()->CmdMoveToDiff(true, false); }
void TTextView::DiffPrevExecute(void*) { GetCurEditor()->CmdMoveToDiff(false, false); }
void TTextView::DiffReplacedNextExecute(void*) { GetCurEditor()->CmdMoveToDiff(true, true); }
void TTextView::DiffReplacedPrevExecute(void*) { GetCurEditor()->CmdMoveToDiff(false, true); }
void TTextView::EditNextExecute(void*) { CurMain()->CmdMoveToEdit(true); }
void TTextView::EditPrevExecute(void*) { CurMain()->CmdMoveToEdit(false); }
void TTextView::ExistsNextExecute(void*) { CurMain()->CmdMoveToExists(true); }
void TTextView::ExistsPrevExecute(void*) { CurMain()->CmdMoveToExists(false); }

// The taken commands act on the output editor whichever pane is current, and do nothing in a view
// without one.
void TTextView::TakenLeftNextExecute(void*)
{
  if (TTextEditor* out = GetEditor(fsOutput, 0)) out->CmdMoveToTaken(true, fsLeft);
}
void TTextView::TakenLeftPrevExecute(void*)
{
  if (TTextEditor* out = GetEditor(fsOutput, 0)) out->CmdMoveToTaken(false, fsLeft);
}
void TTextView::TakenRightNextExecute(void*)
{
  if (TTextEditor* out = GetEditor(fsOutput, 0)) out->CmdMoveToTaken(true, fsRight);
}
void TTextView::TakenRightPrevExecute(void*)
{
  if (TTextEditor* out = GetEditor(fsOutput, 0)) out->CmdMoveToTaken(false, fsRight);
}

// One pair of commands serves all navigation kinds: NavKind selects what next and previous mean. A
// kind without a case of its own moves by difference sections.
void TTextView::RunMove(bool Next)
{
  TTextEditor* editor = CurMain();
  switch (NavKind) {
  case navDiff: editor->CmdMoveToDiff(Next, false); break;
  case navDiffReplaced: editor->CmdMoveToDiff(Next, true); break;
  case navTakenLeft:
    if (TTextEditor* out = GetEditor(fsOutput, 0)) out->CmdMoveToTaken(Next, fsLeft);
    break;
  case navTakenRight:
    if (TTextEditor* out = GetEditor(fsOutput, 0)) out->CmdMoveToTaken(Next, fsRight);
    break;
  case navEdit: editor->CmdMoveToEdit(Next); break;
  case navFind:
    // Goes through the action and not straight to the method, so the find commands run the same
    // way as from their menu item.
    if (TUiAction* action = FindAction(Next ? "FindNext" : "FindPrev")) action->Execute();
    break;
  default: editor->CmdMoveToDiffSection(Next, false, false); break;
  }
}
void TTextView::DiffItemNextExecute(void*) { RunMove(true); }
void TTextView::DiffItemPrevExecute(void*) { RunMove(false); }

// Leads to the main editor, never to the details. A side without an editor is ignored, so going to
// the output in a compare leaves the focus where it is.
void TTextView::GoTo(TFileSide Side)
{
  if (GetEditor(Side, 0)) ActivateEditor(Side, false);
}

void TTextView::GoLeftExecute(void*)
{
  // Left of the right pane is the center when it is shown, else the left.
  if (CurSide == fsRight && GetShowCenter())
    GoTo(fsCenter);
  else
    GoTo(fsLeft);
}
// The mirror of GoLeft: only a step from the left with the center shown stops at the center. From
// the center or the output it goes to the right pane.
void TTextView::GoRightExecute(void*)
{
  if (CurSide == fsLeft && GetShowCenter())
    GoTo(fsCenter);
  else
    GoTo(fsRight);
}
// From the output it returns to the input used before: after right, then output, it goes back to
// right. If the previous side is the output as well, the left is taken. On an input the side
// stays, but the focus moves to its main editor.
void TTextView::GoInputExecute(void*) { GoTo(CurSide == fsOutput ? PrevSide == fsOutput ? fsLeft : PrevSide : CurSide); }
void TTextView::GoOutputExecute(void*) { GoTo(fsOutput); }

void TTextView::GoNextExecute(void*)
{
  // A patch view's tree comes after the right side.
  if (PatchFocusStep(true)) return;
  // Left, center (shown), right, output, and round again.
  std::vector<TFileSide> order{fsLeft};
  if (GetShowCenter()) order.push_back(fsCenter);
  order.push_back(fsRight);
  if (GetEditor(fsOutput, 0)) order.push_back(fsOutput);
  auto it = std::find(order.begin(), order.end(), CurSide);
  // The current side can be missing from the list, as when the center was hidden while current; it
  // then counts as the first entry, and the step leads to the right pane.
  const std::size_t at = it == order.end() ? 0 : static_cast<std::size_t>(it - order.begin());
  // The remainder closes the circle: with four panes and the output current, (3 + 1) % 4 is 0,
  // which is the left.
  GoTo(order[(at + 1) % order.size()]);
}
// Builds the same list as GoNextExecute, so a change to the order belongs in both.
void TTextView::GoPrevExecute(void*)
{
  if (PatchFocusStep(false)) return;
  std::vector<TFileSide> order{fsLeft};
  if (GetShowCenter()) order.push_back(fsCenter);
  order.push_back(fsRight);
  if (GetEditor(fsOutput, 0)) order.push_back(fsOutput);
  auto it = std::find(order.begin(), order.end(), CurSide);
  const std::size_t at = it == order.end() ? 0 : static_cast<std::size_t>(it - order.begin());
  // The size is added before subtracting because the index is unsigned and 0 - 1 would wrap
  // around. From the left with three panes, (0 + 3 - 1) % 3 gives 2, the last pane.
  GoTo(order[(at + order.size() - 1) % order.size()]);
}

// The copy commands differ only in the target side and the kind: the Item variants pass tkLine,
// the others tkDetect. They start from the current editor, which may be the details editor.
void TTextView::CopyRightExecute(void*) { GetCurEditor()->CmdCopyTo(tkDetect, fsRight); }
void TTextView::CopyLeftExecute(void*) { GetCurEditor()->CmdCopyTo(tkDetect, fsLeft); }
void TTextView::CopyItemRightExecute(void*) { GetCurEditor()->CmdCopyTo(tkLine, fsRight); }
void TTextView::CopyItemLeftExecute(void*) { GetCurEditor()->CmdCopyTo(tkLine, fsLeft); }
void TTextView::TakeLeftExecute(void*) { GetCurEditor()->CmdTake(tkDetect, fsLeft, fsOutput); }
void TTextView::TakeCenterExecute(void*) { GetCurEditor()->CmdTake(tkDetect, fsCenter, fsOutput); }
void TTextView::TakeRightExecute(void*) { GetCurEditor()->CmdTake(tkDetect, fsRight, fsOutput); }
void TTextView::TakeItemLeftExecute(void*) { GetCurEditor()->CmdTake(tkLine, fsLeft, fsOutput); }
void TTextView::TakeItemCenterExecute(void*) { GetCurEditor()->CmdTake(tkLine, fsCenter, fsOutput); }
void TTextView::TakeItemRightExecute(void*) { GetCurEditor()->CmdTake(tkLine, fsRight, fsOutput); }
// For a single side the last argument is fsOutput; here it names a second input. The order of the
// two sides is all that separates this command from TakeRightLeft, so they must not be swapped.
void TTextView::TakeLeftRightExecute(void*) { GetCurEditor()->CmdTake(tkDetect, fsLeft, fsRight); }
void TTextView::TakeRightLeftExecute(void*) { GetCurEditor()->CmdTake(tkDetect, fsRight, fsLeft); }
