// The table view's find bar and search jobs' entry points, the replace
// prompt and the sizing of the details panes to their row.
#include "ViewTable.h"

#include "DlgJobsCancel.h"
#include "DvMsgDlgs.h"
#include "FrameTableFind.h"
#include "UiMenus.h"
#include "ViewTableEditor.h"
#include "ViewTableJobs.h"
#include "VtBeep.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <tuple>

namespace {

inline constexpr TVtResourceString STableReplaceThis{"viewtablefind.sreplacethis", "Replace this occurrence?"};

// Starts one search job under a busy dialog titled for the search text.
template <class TJobClass, class... TArgs>
void StartSearch(TTableView* View, TArgs... Args)
{
  // The title reads the view's Find settings when the dialog is made, so Find must hold the new
  // search before this is called. FindFrameProcess copies it from the bar first; ReplacePrompt
  // goes on with what is already there. The job belongs to the dialog's context.
  TJobsCancelDialog* dialog =
      TJobsCancelDialog::CreateEx(View, VtLoadResString(STableSearching),
                                  ::Format(VtLoadResString(STableSearchingFor), {View->Find.GetFindStr()}));
  dialog->Context()->MakeJob<TJobClass>(View, Args...);
  dialog->ShowDelayed();
}

}  // namespace

const TDvViewHandler TTableView::FindHandlerItems[] = {
    DvHandler<&TTableView::FindExecute>("Find"),
    DvHandler<&TTableView::ReplaceExecute>("Replace"),
    DvHandler<&TTableView::FindNextExecute>("FindNext"),
    DvHandler<&TTableView::FindPrevExecute>("FindPrev"),
};
const TDvViewHandlers TTableView::FindHandlers{&TFileView::Handlers, FindHandlerItems};

void TTableView::FindInit()
{
  FindFrame = new TTableFindFrame(this, verbCompare, VtMethod<&TTableView::FindFrameProcess>(this));
}

void TTableView::ActivateEx()
{
  TFileView::ActivateEx();
  if (FindFrame) FindFrame->ActivateEx();
}

bool TTableView::FindBarShortcut(std::uint16_t Key, TShiftState Shift)
{
  if (!FindFrame || !FindFrame->Visible()) return false;
  // Read before IsShortcut runs, because that call may close the bar and where the focus was could
  // then no longer be told.
  const bool inside = FindFrame->FocusInside();
  bool handled = false;
  FindFrame->IsShortcut(GetActiveControl(), Key, Shift, handled);
  // Closed with the focus inside: the current editor has it again.
  if (handled && inside && !FindFrame->Visible()) ActivateCurEditor();
  return handled;
}

void TTableView::FindExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(false);
}

void TTableView::ReplaceExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->ShowNew(true);
}

void TTableView::FindNextExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(true);
}

void TTableView::FindPrevExecute(void* /*Sender*/)
{
  if (FindFrame) FindFrame->Process(false);
}

void TTableView::FindHighlightInvalidate()
{
  TFileView::FindHighlightInvalidate();
  // The find highlight is drawn through the selection, so the current editor's selection has to be
  // repainted too.
  if (TTableEditor* editor = GetCurEditor()) editor->Sel().Invalidate();
}

std::string TTableView::ReplaceCellStr(TFile2Side Side, const TVtInteger2Pos& Cell)
{
  TTableSession* session = GetSession();
  if (!session || FCurSheet >= session->GetSheetCount()) return {};
  std::string text;
  {
    // The guard releases the lock on the early return as well. The text is copied out, so the
    // replacing itself runs after the lock is gone.
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    if (Cell.Line < 0 || Cell.Line >= session->GetCount(FCurSheet) || Cell.Col < 0 ||
        Cell.Col >= session->GetColCount(FCurSheet) || session->GetMissing(Side, FCurSheet, Cell.Line) ||
        session->GetCellMissing(Side, FCurSheet, Cell))
      return {};
    text = session->GetCellStr(Side, FCurSheet, Cell);
  }
  return TableReplaceCellStr(Find, text);
}

void TTableView::FindFrameProcess(void* /*Sender*/, bool Next, bool FromCurrent, bool All, bool Replace, bool Prompt)
{
  TTableSession* session = GetSession();
  if (!FindFrame || !session || !FParented) return;
  // Must come first: the side choice, the edit check and the dialog title below all read Find.
  FindFrame->AssignTo(Find);
  // Starts from the current side, with anything but right taken as left. If the search does not
  // cover it, SideFirst picks another; for example, CurSide right with a left-only search moves to
  // the left. The upper bound keeps out sides a two-sided table lacks.
  TFile2Side side = CurSide == fsRight ? fsRight : fsLeft;
  if (!Find.Sides.Contains(side))
    if (const std::optional<TFileSide> first = Find.SideFirst(Next); first && *first <= fsRight) side = *first;
  // SetCur changes the current editor while the bar keeps the focus; ActivateEditor is for when
  // the focus is elsewhere.
  if (FindFrame->FocusInside())
    SetCur(side, FCurDetails && GetShowDetails());
  else
    ActivateEditor(side, FCurDetails);
  // The check runs before anything is changed, so with both sides searched, one that refuses edits
  // stops the whole request, even if the current side could be edited.
  if (Replace) {
    // Every side the search covers must take edits.
    for (const TFile2Side s : {fsLeft, fsRight})
      if (Find.Sides.Contains(s))
        if (TTableEditor* grid = GetEditor(s, false); !grid || !grid->EditAllowed()) {
          VtBeep();
          return;
        }
    // A selected cell holding a match is replaced first.
    TTableEditor* editor = GetCurEditor();
    // Plain Replace works in two steps: the selected cell is replaced here, then TTableFindJob
    // below moves to the next hit. Equal low and high corners mean a single cell: (3,2) to (3,2)
    // qualifies, (3,2) to (4,2) does not. Without a match CmdReplace does nothing, so the press
    // only finds.
    if (!All && !Prompt && editor && editor->Sel().GetExists() &&
        editor->Sel().GetCurLowC() == editor->Sel().GetCurHighC())
      if (TTableEditor* grid = GetEditor(CurSide, false)) grid->CmdReplace();
  }
  // Prompt outranks All, which is passed on to the prompting job. Only that job receives
  // FromCurrent.
  if (Replace && Prompt)
    StartSearch<TTableReplacePromptJob>(this, Next, FromCurrent, All);
  else if (Replace && All)
    StartSearch<TTableReplaceAllJob>(this, Next, false);
  else if (All)
    StartSearch<TTableFindAllJob>(this, Next, false);
  else
    StartSearch<TTableFindJob>(this, Next, false);
}

void TTableView::ReplacePrompt(bool Next, bool Continue)
{
  // Without Continue there is no further prompt to cancel, so Cancel is left out.
  const TMsgDlgButtons buttons =
      Continue ? TMsgDlgButtons{mbYes, mbNo, mbCancel, mbAll} : TMsgDlgButtons{mbYes, mbNo, mbAll};
  // The answer arrives after this method has returned, and the view may be gone by then. The
  // shared flag is captured by value and tested before any member is touched.
  DvMessageDlgAsync(this, VtLoadResString(STableReplaceThis), mtConfirmation, buttons,
                    TVtModalResultProc([this, Next, Continue, alive = TableAliveRef()](TModalResult Result) {
                      if (!*alive) return;
                      if (Result == mrYes)
                        if (TTableEditor* grid = GetEditor(CurSide, false)) grid->CmdReplace();
                      // Each answer starts a new job for the next prompt instead of looping here.
                      // Cancel matches no branch and ends the run; Yes without Continue replaces
                      // one cell and stops.
                      if ((Result == mrYes || Result == mrNo) && Continue)
                        StartSearch<TTableReplacePromptJob>(this, Next, false, true);
                      else if (Result == mrAll)
                        StartSearch<TTableReplaceAllJob>(this, Next, false);
                    }));
}

// ---------------------------------------------------------------------------
// What the search jobs' completions show

void TTableView::FindSetSuccess(bool Found)
{
  // A hidden bar is not told the result, but the highlight is set either way.
  if (FindFrame && FindFrame->Visible()) FindFrame->SetSuccess(Found);
  SetFindHighlight(Found);
}

bool TTableView::FindBarShowing() const { return FindFrame && FindFrame->Visible(); }

void TTableView::FindShowHit(TFile2Side Side, bool Details, const TVtInteger2Pos& Cell)
{
  // The focus stays in the find bar when it has it.
  if (FindFrame && IsActiveAncestor(FindFrame))
    SetCur(Side, Details && GetShowDetails());
  else
    ActivateEditor(Side, Details);
  TTableEditor* editor = GetCurEditor();
  // The move comes first so that the one-cell selection set after it is what remains. A hit at row
  // 4, column 2 selects 4 to 4 and 2 to 2, which a following Replace recognises as a single cell.
  editor->CmdMoveTo(Cell, {}, ssBoth);
  // The hit is the selection, which the find highlight colours.
  editor->Notify(editor->Sel().SetRangesC({Cell.Line, Cell.Line}, {Cell.Col, Cell.Col}, false));
  UnfocusedChanged();
}

void TTableView::FindCollapseSel(TFile2Side Side, bool Details, bool ToEnd)
{
  TTableEditor* editor = GetEditor(Side, Details && GetShowDetails());
  if (!editor || !editor->Sel().GetExists()) return;
  TVtInteger2Pos cell = ToEnd ? editor->Sel().GetCurHighC() : editor->Sel().GetCurLowC();
  // A selection may give no column. The end then means the last column, 4 of 5, and the start
  // column 0; max keeps a grid without columns at 0 instead of -1.
  if (cell.Col < 0) cell.Col = ToEnd ? std::max(editor->ColCount() - 1, 0) : 0;
  editor->CmdMoveTo(cell, {}, ssBoth);
}

void TTableView::FindSelectRows(TFile2Side Side, const std::vector<std::int32_t>& Rows)
{
  if (!FindFrame || !IsActiveAncestor(FindFrame)) ActivateEditor(Side, false);
  TTableEditor* grid = GetEditor(Side, false);
  if (!grid) return;
  grid->BeginUpdate();
  auto end = VtOnScopeExit([grid] { grid->EndUpdate(); });
  // Cleared first so that earlier selected rows do not mix with the found ones; an empty list just
  // leaves nothing selected.
  grid->CmdSelect(TUiTableEditor::skClear);
  for (const std::int32_t row : Rows) grid->CmdSelectAdd(row);
}

// ---------------------------------------------------------------------------
// Positions and details sizing

void TTableView::EditorUserInput(TTableEditor* Editor, const std::function<void()>& Input)
{
  TTableSession* session = GetSession();
  // Taken before the input, which may itself change the job's state or close the view.
  const bool running = session && session->JobStatus() == jcsRunning;
  const auto place = [Editor] { return std::tuple(Editor->CurPosC(), Editor->TopItem(), Editor->TopCol()); };
  const auto before = place();
  // A local copy of the flag outlives the view. Below it is tested before place(), which reads an
  // editor the view owns. PosClear runs only if the cursor or scroll really moved during a job:
  // TopItem going from 40 to 43 counts, a key that changes none of the three does not.
  const std::shared_ptr<bool> alive = TableAliveRef();
  Input();
  // The input may have closed the view.
  if (running && *alive && place() != before) PosClear();
}

