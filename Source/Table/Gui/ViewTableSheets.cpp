// The parts of the table view that keep the display in step with the
// session: the sheet tabs of the footer and the current sheet, the status
// texts (the cell per side, the row's status, the difference rows), the
// table items of the info bars, the thumbnail strip, the positions kept
// across reloads and undo, and the handlers of the session's table events.
//
// Positions are anchored on a side's content row and column, so that after
// a reload the cursor stands on the same content cell whatever row the new
// map gives it; a row that is gone leaves the editors where they are.
//
// Main thread only; reads of the map take the session lock.
#include "ViewTable.h"

#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "TableExtract.h"
#include "TableReport.h"
#include "UiMenus.h"
#include "UiSpeedBar.h"
#include "UiStatusBar.h"
#include "UiTabFooter.h"
#include "ViewFileSpecs.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <span>

namespace {

// Fixed order for the loops over both sides; its values also index arrays such as the info bars
// and the cell texts.
constexpr TFile2Side SheetSides[] = {fsLeft, fsRight};

// The strength of a modification for the footer's scroll buttons.
int FooterModRank(TFile2Mod Mod)
{
  switch (Mod) {
  case modUnknown: return 0;
  case modNo: return 1;
  case modInsigLeft:
  case modInsigRight: return 2;
  case modInsigDiff: return 3;
  case modSigLeft:
  case modSigRight: return 4;
  case modSigDiff: return 5;
  default: return 0;
  }
}

// A null component or any tag other than fsRight counts as the left side.
TFile2Side SideOfTag(const TComponent* Component)
{
  return Component && Component->Tag() == fsRight ? fsRight : fsLeft;
}

}  // namespace

// Picks the image for a scroll button from the strongest modification among the tabs hidden on its
// side. An empty list, or one holding just modNo and modUnknown, keeps base 7. For Side 1 with
// modInsigLeft and modSigDiff the latter ranks higher (5 against 2), so the base is 13 and the
// result 14.
int TableFooterScrollImage(int Side, const std::vector<TFile2Mod>& Mods)
{
  TFile2Mod best = modNo;
  for (TFile2Mod mod : Mods)
    if (FooterModRank(mod) > FooterModRank(best)) best = mod;
  int base = 7;
  switch (best) {
  case modSigLeft:
  case modSigRight: base = 10; break;
  case modSigDiff: base = 13; break;
  case modInsigLeft:
  case modInsigRight: base = 2; break;
  case modInsigDiff: base = 5; break;
  default: break;
  }
  return (Side & 1) + base;
}

// Finds the display row whose map row is nearest to Target; MapRows must be ascending for the
// binary search. With 0, 4, 10 and target 6, the search stops at 10 (index 2), but 4 is nearer (2
// against 4), so the result is 1; target 7 is a tie and gives 2.
std::int32_t TableThumbnailRowOf(const std::vector<std::int32_t>& MapRows, std::int32_t Target)
{
  const auto count = static_cast<std::int32_t>(MapRows.size());
  if (count == 0) return 0;
  const auto it = std::lower_bound(MapRows.begin(), MapRows.end(), Target);
  // Target lies beyond the last map row. As the map rows ascend from 0 or more without repeats, it
  // is also above count - 1, so the clamp gives the last row.
  if (it == MapRows.end()) return std::clamp(Target, 0, count - 1);
  auto row = static_cast<std::int32_t>(it - MapRows.begin());
  // The earlier row only when strictly nearer: a tie goes to the later one.
  if (row > 0 && Target - MapRows[static_cast<std::size_t>(row - 1)] < *it - Target) --row;
  return row;
}

// ---------------------------------------------------------------------------
// Sheets

void TTableView::ResetEditorCounts()
{
  TTableSession* session = GetSession();
  if (!session) return;
  const std::int32_t sheets = session->GetSheetCount();
  // After a drop from three sheets to two, a current sheet of 2 becomes 1. With no sheets left it
  // becomes 0, which is not a valid sheet, hence the checks of FCurSheet against the sheet count
  // elsewhere.
  if (FCurSheet >= sheets) FCurSheet = std::max(sheets - 1, 0);
  const std::int32_t rows = sheets > 0 ? session->GetCount(FCurSheet) : 0;
  const std::int32_t cols = sheets > 0 ? session->GetColCount(FCurSheet) : 0;
  ForEditors([&](TTableEditor* editor) {
    editor->BeginUpdate();
    auto end = VtOnScopeExit([editor] { editor->EndUpdate(); });
    // The frozen row is released before the rows go, so that no editor has a frozen row without
    // items; UpdateFrozen sets it again once the new rows are in.
    editor->SetFrozenItemCount(0);
    if (editor->ItemCount() > 0) editor->ItemCountChanged(0, -editor->ItemCount());
    if (editor->ColCount() > 0) editor->ColCountChanged(0, -editor->ColCount());
    if (cols > 0) editor->ColCountChanged(0, cols);
    if (rows > 0) editor->ItemCountChanged(0, rows);
  });
  UpdateFrozen();
  if (Thumbnail) {
    Thumbnail->SetItemCount(sheets > 0 ? session->GetMapCount(FCurSheet) : 0);
    Thumbnail->InvalidateAll();
  }
  UpdateFooter();
}

void TTableView::UpdateFrozen()
{
  // The names row of a sheet with column names stays under the header.
  TTableSession* session = GetSession();
  const bool names = FCurSheet < session->GetSheetCount() && session->GetCount(FCurSheet) > 0 &&
                     session->GetMap().GetColNameSides(FCurSheet) != 0;
  for (TFile2Side side : SheetSides)
    if (TTableEditor* grid = GetEditor(side, false)) grid->SetFrozenItemCount(names ? 1 : 0);
}

// Switches the view to another sheet. An index out of range or already current does nothing, which
// also ends the round trip through the footer: if setting the tab below reports a change,
// FooterChange calls back here with the sheet that is now current.
void TTableView::SetCurSheetIndex(std::int32_t Index)
{
  TTableSession* session = GetSession();
  if (!session || Index < 0 || Index >= session->GetSheetCount() || Index == FCurSheet) return;
  // A row range marked for "Align With" and the selection both belong to the sheet being left, so
  // they are dropped while FCurSheet still names it.
  AlignWithCancelClick(nullptr);
  GetCurEditor()->CmdSelect(TUiTableEditor::skClear);
  FCurSheet = Index;
  FDetailsColWidths.clear();
  // The editors are told the old sheet's rows and columns went and the new
  // one's came (ResetEditorCounts), which also freezes a names row.
  ResetEditorCounts();
  UpdateThumbnailViewport();
  EnableControls();
  if (Footer && Footer->TabCount() > Index) Footer->SetActiveTabIndex(Index);
  UpdateFirstKindTexts();
  InfoChanged();
}

// Brings the tabs in line with the map: surplus tabs go from the end, existing ones get a new text
// and image, missing ones are added. Tabs stay in place where possible instead of being rebuilt.
// The scroll images come last, since they depend on the final tabs.
void TTableView::UpdateFooter()
{
  TTableSession* session = GetSession();
  if (!Footer || !session) return;
  const TTableMap& map = session->GetMap();
  const bool show = map.GetHasSheets();
  const std::int32_t sheets = session->GetSheetCount();
  const bool insig = session->GetState().InsigIgnored();
  while (Footer->TabCount() > sheets) Footer->TabDelete(Footer->TabCount() - 1);
  for (std::int32_t i = 0; i < sheets; ++i) {
    const std::string name = map.GetSheetNames(i);
    const int image = TableHeaderImageOf(map.GetSheetMod(i, insig));
    if (i >= Footer->TabCount())
      Footer->TabInsert(i, image, name);
    else {
      Footer->SetTabText(i, name);
      Footer->SetTabImageIndex(i, image);
    }
  }
  if (sheets > 0 && Footer->ActiveTabIndex() != FCurSheet) Footer->SetActiveTabIndex(FCurSheet);
  if (show != Footer->Visible()) {
    // Placed at the panel's lower edge before its visibility changes, so that it appears at the
    // bottom.
    Footer->SetTop(MainPanel->Height());
    Footer->SetVisible(show);
  }
  FooterScroll(Footer);
}

// Gives each scroll button the image of the tabs hidden on its side. With 10 tabs, the first
// visible one 3 and 4 visible, the left button covers tabs 0 to 2 and the right one 7 to 9.
void TTableView::FooterScroll(void* /*Sender*/)
{
  TTableSession* session = GetSession();
  if (!Footer || !session) return;
  const TTableMap& map = session->GetMap();
  const bool insig = session->GetState().InsigIgnored();
  // Tabs and sheets can differ in number until UpdateFooter has run; the smaller count keeps the
  // calls to GetSheetMod within the map.
  const int count = std::min(Footer->TabCount(), session->GetSheetCount());
  const int first = std::min(Footer->FirstTab(), count);
  const int end = std::min(first + Footer->VisibleTabs(), count);
  std::vector<TFile2Mod> left, right;
  for (int i = 0; i < first; ++i) left.push_back(map.GetSheetMod(i, insig));
  for (int i = end; i < count; ++i) right.push_back(map.GetSheetMod(i, insig));
  Footer->SetScrollImageIndex(TUiTabFooterHitSide(0), TableFooterScrollImage(0, left));
  Footer->SetScrollImageIndex(TUiTabFooterHitSide(1), TableFooterScrollImage(1, right));
}

void TTableView::FooterChange(void* /*Sender*/)
{
  if (Footer) SetCurSheetIndex(Footer->ActiveTabIndex());
}

// ---------------------------------------------------------------------------
// Session notices

void TTableView::SessionColCountChanged(void* /*Sender*/, std::int32_t Sheet, std::int32_t Index, std::int32_t Amount)
{
  if (Sheet != FCurSheet) return;
  ForEditors([&](TTableEditor* editor) { editor->ColCountChanged(Index, Amount); });
}

// A column difference can change the modification of a whole sheet, so the tab images are renewed
// along with the headers.
void TTableView::SessionColDiffsChanged(void* /*Sender*/)
{
  ForEditors([](TTableEditor* editor) { editor->InvalidateHeader(); });
  UpdateFooter();
}

void TTableView::SessionColRangeChanged(void* /*Sender*/, std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  if (Sheet != FCurSheet) return;
  ForEditors([&](TTableEditor* editor) {
    editor->ColRangeChanged(First, Last);
    editor->ColWidthsChanged(First);
  });
}

// Passes an insertion or removal of display rows on to the editors. They need the new count first:
// UpdateFrozen may freeze or release the names row when the sheet gains its first row or loses its
// last, and the page and selection handlers then read the editors in their final state.
void TTableView::SessionCountChanged(void* /*Sender*/, std::int32_t Sheet, std::int32_t Index, std::int32_t Amount)
{
  if (Sheet != FCurSheet) return;
  ForEditors([&](TTableEditor* editor) { editor->ItemCountChanged(Index, Amount); });
  UpdateFrozen();
  EditorPageChanged(FEditors[fsLeft][0]);
  EditorSelChanged(FEditors[fsLeft][0]);
}

// Map rows include those the display filter hides, and the strip shows them all; the editors count
// display rows and hear of those through SessionCountChanged. Marked rows are dropped, as their
// numbers may no longer fit the map.
void TTableView::SessionMapCountChanged(void* /*Sender*/, std::int32_t Sheet, std::int32_t /*Amount*/)
{
  if (Sheet != FCurSheet) return;
  AlignWithCancelClick(nullptr);
  if (!Thumbnail) return;
  Thumbnail->SetItemCount(GetSession()->GetMapCount(FCurSheet));
  Thumbnail->InvalidateAll();
}

void TTableView::SessionMapRangeChanged(void* /*Sender*/, std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  if (Thumbnail && Sheet == FCurSheet) Thumbnail->InvalidateItems(First, Last);
}

void TTableView::SessionRangeChanged(void* /*Sender*/, std::int32_t Sheet, std::int32_t First, std::int32_t Last)
{
  if (Sheet != FCurSheet) return;
  ForEditors([&](TTableEditor* editor) { editor->ItemRangeChanged(First, Last); });
}

// The amount is not enough to tell whether the current sheet moved or went, so everything is set
// up again from the session's counts.
void TTableView::SessionSheetCountChanged(void* /*Sender*/, std::int32_t /*Amount*/)
{
  ResetEditorCounts();
  EnableControls();
  UpdateFirstKindTexts();
}

// Adds the number of difference rows to the status bar when the comparison ends in significant
// differences. The count runs over the map rows of every sheet, so rows hidden by the filter are
// included, and it follows the setting for ignoring unimportant differences.
void TTableView::SessionCompareInfoChanged(void* Sender)
{
  TFileView::SessionCompareInfoChanged(Sender);
  TTableSession* session = GetSession();
  if (!session) return;
  UpdateFooter();
  if (session->GetCompareStatus2() == fcsSigMod && StatusBar->Panels().Count() > 0) {
    const TTableMap& map = session->GetMap();
    const bool insig = session->GetState().InsigIgnored();
    int rows = 0;
    session->Lock();
    {
      auto unlock = VtOnScopeExit([session] { session->Unlock(); });
      for (std::int32_t sheet = 0; sheet < map.GetSheetCount(); ++sheet)
        for (std::int32_t row = 0; row < map.GetCount(sheet); ++row)
          if (map.GetMod(sheet, row, insig) != modNo) ++rows;
    }
    StatusBar->Panels().Items(0)->SetText(Format(VtLoadResString(STableDiffRows), {rows}));
  }
  InfoChanged();
}

// Begin and end calls must come in pairs, since each Begin here opens an update on the editors and
// the strip that the matching end closes.
void TTableView::SessionUpdating(void* Sender, bool Begin)
{
  TFileView::SessionUpdating(Sender, Begin);
  ForEditors([Begin](TTableEditor* editor) { Begin ? editor->BeginUpdate() : editor->EndUpdate(); });
  if (Thumbnail) Begin ? Thumbnail->BeginUpdate() : Thumbnail->EndUpdate();
}

// Shows the editors as busy while the comparison runs. When it stops, the parts that showed
// provisional results are refreshed: the strip, which used the known modifications until then, the
// tab images and the save status of both sides.
void TTableView::SessionJobStatusChanged(void* Sender)
{
  TFileView::SessionJobStatusChanged(Sender);
  const bool running = GetSession()->JobStatus() == jcsRunning;
  // SessionRestorePos may have left a position waiting for its row to arrive; once the job has
  // stopped no further rows come from it, so the position is given up.
  if (!running) PosClear();
  ForEditors([running](TTableEditor* editor) { editor->SetBusy(running); });
  if (!running) {
    if (Thumbnail) Thumbnail->InvalidateAll();
    UpdateFooter();
    for (TFile2Side side : SheetSides) SessionConNeedsSaveChanged(Sender, side);
  }
}

void TTableView::SessionEditCompleted(void* Sender)
{
  TFileView::SessionEditCompleted(Sender);
  ForEditors([](TTableEditor* editor) {
    editor->InvalidateGutter();
    editor->InvalidateHeader();
  });
  UpdateFooter();
  ColDetectSizeDetails();
}

// Writes the side's second status panel. A side that can't be edited shows that in preference to
// unsaved changes, and with neither the empty text clears the panel.
void TTableView::SessionConNeedsSaveChanged(void* Sender, TFileSide Side)
{
  TFileView::SessionConNeedsSaveChanged(Sender, Side);
  TTableEditor* editor = GetEditor(Side, false);
  TTableSession* session = GetSession();
  if (!editor || !session || editor->StatusPanels().Count() < 2) return;
  std::string text;
  if (session->GetAnyNoEdit(Side))
    text = VtLoadResString(SFileNoEdit);
  else if (session->GetConNeedsSaveSides().Contains(Side))
    text = VtLoadResString(SFileNeedsSave);
  editor->StatusPanels().Items(1)->SetText(text);
}

// Records what has to be renewed in TableNeeds rather than doing it here, so several property
// changes in a row merge into one need each. Hiding equal columns counts with the display filter,
// since both decide what is shown.
void TTableView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TFileView::SessionPropChanged(Sender, Path);
  if (Path.size() >= 2 && Path[0] == TSession::ipState &&
      (Path[1] == TFileSessionState::ipDisplayFilter || Path[1] == TSessionState::ipInsigIgnored ||
       Path[1] == TTableSessionState::ipColHideSame))
    TableNeeds.Include(needViewDisplayFilterActions);
  if (!Path.empty() && Path[0] == TTableSession::ipColWidths) TableNeeds.Include(needViewColWidths);
}

void TTableView::BeforeSessionDisable()
{
  TFileView::BeforeSessionDisable();
  ForEditors([](TTableEditor* editor) { editor->Update(); });
  if (Thumbnail) Thumbnail->Update();
}


// ---------------------------------------------------------------------------
// Positions

TTableViewPos* TTableView::PosCreate(TFile2Side Side, bool Details)
{
  auto* pos = static_cast<TTableViewPos*>(std::calloc(1, sizeof(TTableViewPos)));
  if (!pos) throw std::bad_alloc();
  *pos = TTableViewPos{};
  pos->Side = Side;
  pos->Details = Details;
  pos->Anchor = static_cast<std::int8_t>(Side);
  pos->Sheet = FCurSheet;
  return pos;
}

void TTableView::PosInitEx(TTableViewPos& Pos, TFile2Side Side, bool Details, std::int32_t Sheet)
{
  Pos = TTableViewPos{};
  Pos.Side = Side;
  Pos.Details = Details;
  Pos.Anchor = static_cast<std::int8_t>(Side);
  Pos.Sheet = Sheet;
  PosInit(Pos);
}

// Reads the cursor of the position's editor and stores it as a content row and column of one side.
// Row and Col stay at -1 if there is no session, editor, row or column, which PosApply takes as no
// position.
void TTableView::PosInit(TTableViewPos& Pos)
{
  Pos.Row = Pos.Col = -1;
  TTableSession* session = GetSession();
  TTableEditor* editor = GetEditor(Pos.Side, Pos.Details);
  if (!session || !editor || Pos.Sheet < 0 || Pos.Sheet >= session->GetSheetCount()) return;
  session->Lock();
  auto unlock = VtOnScopeExit([session] { session->Unlock(); });
  const std::int32_t rows = session->GetCount(Pos.Sheet), cols = session->GetColCount(Pos.Sheet);
  if (rows <= 0 || cols <= 0) return;
  const TVtInteger2Pos cur = editor->CurPosC();
  // The editor's cursor can lie outside the current counts, so it is clamped before the
  // translation from display to map indexes.
  const std::int32_t mapRow = session->ToMapIndex(Pos.Sheet, std::clamp(cur.Line, 0, rows - 1));
  const std::int32_t mapCol = session->ToMapColIndex(Pos.Sheet, std::clamp(cur.Col, 0, cols - 1));
  const TTableMap& map = session->GetMap();
  if (Pos.Anchor >= 0) {
    // The side's content row, else the other side's, which then anchors.
    auto anchor = static_cast<TFile2Side>(Pos.Anchor);
    std::int32_t row = map.GetConIndex(anchor, Pos.Sheet, mapRow);
    if (row < 0) {
      // On a row that exists on the other side only, the anchor moves there. Pos.Side keeps the
      // side asked for, so the cursor still returns to the same editor.
      anchor = File2OtherSide[anchor];
      row = map.GetConIndex(anchor, Pos.Sheet, mapRow);
    }
    if (row >= 0) {
      // The column, else the nearest existing one to the left, else to the
      // right, else the first.
      const std::int32_t mapCols = map.GetColCount(Pos.Sheet);
      // With the cursor in map column 3 and content on this side in map columns 0, 1 and 5, the
      // search tries 2, then 1, and stops there; column 5 would be reached only if nothing lay to
      // the left.
      std::int32_t col = map.GetConColIndex(anchor, Pos.Sheet, mapCol);
      for (std::int32_t c = mapCol - 1; col < 0 && c >= 0; --c) col = map.GetConColIndex(anchor, Pos.Sheet, c);
      for (std::int32_t c = mapCol + 1; col < 0 && c < mapCols; ++c) col = map.GetConColIndex(anchor, Pos.Sheet, c);
      Pos.Anchor = static_cast<std::int8_t>(anchor);
      Pos.Row = row;
      Pos.Col = std::max(col, 0);
      return;
    }
    // Neither side has content in this row, so the position falls back to plain map indexes; -1
    // tells PosApply not to look them up as content rows.
    Pos.Anchor = -1;
  }
  Pos.Row = mapRow;
  Pos.Col = mapCol;
}

// The reverse of PosInit: content row to map row to display row, then the cursor is moved. Returns
// false if the row is not in the map, nothing is displayed or there is no editor, and
// SessionRestorePos uses that to decide whether to wait.
bool TTableView::PosApply(const TTableViewPos& Pos, TScrollStyle Scroll)
{
  TTableSession* session = GetSession();
  if (!session || Pos.Row < 0 || Pos.Sheet < 0 || Pos.Sheet >= session->GetSheetCount()) return false;
  // The sheet has to be current before the move, because the editors show and count the rows of
  // FCurSheet.
  SetCurSheetIndex(Pos.Sheet);
  TVtInteger2Pos cell{0, 0};
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TTableMap& map = session->GetMap();
    std::int32_t mapRow = Pos.Row, mapCol = std::max(Pos.Col, 0);
    if (Pos.Anchor >= 0) {
      const auto anchor = static_cast<TFile2Side>(Pos.Anchor);
      if (!map.Find(anchor, Pos.Sheet, Pos.Row, mapRow)) return false;
      // The result is not tested: a missing column does not make the position fail, and the clamp
      // below brings whatever column is left into range.
      map.ColFind(anchor, Pos.Sheet, std::max(Pos.Col, 0), mapCol);
    }
    if (mapRow < 0 || mapRow >= session->GetMapCount(Pos.Sheet)) return false;
    mapCol = std::clamp(mapCol, 0, std::max(session->GetMapColCount(Pos.Sheet) - 1, 0));
    // The map can hold rows while the filter displays none; then there is no display row to move
    // to.
    if (session->GetCount(Pos.Sheet) <= 0) return false;
    cell.Line = session->MapToIndex(Pos.Sheet, mapRow);
    if (session->GetColCount(Pos.Sheet) > 0) cell.Col = session->MapToColIndex(Pos.Sheet, mapCol);
  }
  TTableEditor* editor = ActivateEditor(Pos.Side, Pos.Details);
  if (!editor) return false;
  editor->CmdMoveTo(cell, {}, Scroll);
  return true;
}

void TTableView::PosClear()
{
  StoredPos.Row = StoredPos.Col = -1;
  StoredScroll = {-1, -1};
  PositionAtFirstDiff = false;
}

// Keeps the cursor as a content position and, apart from it, how far the cursor stood from the top
// left cell of the left editor, so that the cell can reappear at the same place in the window.
void TTableView::SessionStorePos(void* Sender)
{
  TFileView::SessionStorePos(Sender);
  const TFile2Side side = CurSide == fsRight ? fsRight : fsLeft;
  PosInitEx(StoredPos, side, FCurDetails && GetShowDetails(), FCurSheet);
  if (TTableEditor* left = GetEditor(fsLeft, false); left && StoredPos.Row >= 0) {
    const TVtInteger2Pos cur = left->CurPosC();
    StoredScroll = {cur.Line - left->TopItem(), cur.Col - left->TopCol()};
  }
}

// Returns to the stored position, or goes to the first difference if PositionAtFirstDiff is set,
// which takes precedence and discards the stored position. May run several times during one
// comparison: what can't be done yet stays stored for the next call, until it succeeds or PosClear
// drops it.
void TTableView::SessionRestorePos(void* Sender)
{
  TFileView::SessionRestorePos(Sender);
  if (PositionAtFirstDiff) {
    StoredPos.Row = -1;
    StoredScroll = {-1, -1};
    if (GetDvPrefs().Bools(TDvPrefs::ipNextDiffLoadFirst)) {
      TTableEditor* editor = GetCurEditor();
      // No difference yet: the next restore tries again.
      if (!editor || !editor->CmdMoveToDiffSheet(true, true) || !editor->CmdMoveToDiffItem(true, true)) return;
    }
    PositionAtFirstDiff = false;
    return;
  }
  if (StoredPos.Row < 0) return;
  const TVtInteger2Pos scroll = StoredScroll;
  const bool applied = PosApply(StoredPos, ssBoth);
  // While the comparison runs the row may still arrive: the position waits.
  if (!applied && GetSession()->JobStatus() == jcsRunning) return;
  // Scrolling follows the move, since the new top row is reckoned from the cursor's new line. A
  // negative line offset means that none was stored or that the cursor stood above the visible
  // rows, and the editor is then left as the move placed it.
  if (applied)
    if (TTableEditor* left = GetEditor(fsLeft, false); left && scroll.Line >= 0) {
      left->BeginUpdate();
      auto end = VtOnScopeExit([left] { left->EndUpdate(); });
      const TVtInteger2Pos cur = left->CurPosC();
      left->Notify(left->VScrollTo(std::max(cur.Line - scroll.Line, 0), false));
      left->Notify(left->HScrollTo(std::max(cur.Col - scroll.Col, 0), false));
    }
  StoredPos.Row = StoredPos.Col = -1;
  StoredScroll = {-1, -1};
}

void TTableView::SessionRestoreEditPos(void* /*Sender*/, void* Data)
{
  if (Data) PosApply(*static_cast<const TTableViewPos*>(Data), ssBoth);
}

// ---------------------------------------------------------------------------
// Status texts and info bars

void TTableView::InfoChanged()
{
  TTableSession* session = GetSession();
  TTableEditor* editor = GetCurEditor();
  if (!session || !editor) return;
  std::array<std::string, 2> cells;
  std::string status;
  if (FCurSheet < session->GetSheetCount() && session->GetCount(FCurSheet) > 0 && session->GetColCount(FCurSheet) > 0) {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const TVtInteger2Pos cur = editor->CurPosC();
    const std::int32_t row = std::clamp(cur.Line, 0, session->GetCount(FCurSheet) - 1);
    const std::int32_t col = std::clamp(cur.Col, 0, session->GetColCount(FCurSheet) - 1);
    const std::int32_t mapRow = session->ToMapIndex(FCurSheet, row);
    const std::int32_t mapCol = session->ToMapColIndex(FCurSheet, col);
    const TTableMap& map = session->GetMap();
    for (TFile2Side side : SheetSides) {
      const std::int32_t num = map.GetNum(side, FCurSheet, mapRow);
      const std::int32_t colNum = map.GetColNum(side, FCurSheet, mapCol);
      // Numbers count from 1, and 0 or less means the side has nothing there. Row number 5 and
      // column number 2 become the indexes 4 and 1; a side lacking either one shows no cell name.
      if (num > 0 && colNum > 0) cells[side] = TableCellName(num - 1, colNum - 1);
    }
    status = StatToStr(map.GetStat(FCurSheet, mapRow, session->GetState().InsigIgnored()));
  }
  if (StatusBar && StatusBar->Panels().Count() > 1) StatusBar->Panels().Items(1)->SetText(status);
  for (TFile2Side side : SheetSides)
    if (TTableEditor* grid = GetEditor(side, false); grid && grid->StatusPanels().Count() > 0)
      grid->StatusPanels().Items(0)->SetText(cells[side]);
}

TUiSpeedBar* TTableView::SpecInfoBarCreate(TWinControl* Parent, TFileSide Side)
{
  TUiSpeedBar* bar = TFileView::SpecInfoBarCreate(Parent, Side);
  if (bar && bar->Count() >= TableInfoCount) {
    // The first-row and regional items are wired once, here. The format item waits for
    // SessionConLoaded, as whether it can be clicked depends on the content.
    bar->SetOnDropDown(TableInfoFirstKind, VtMethod<&TTableView::SpecInfoFirstKindListClick>(this));
    bar->SetOnClick(TableInfoRgn, VtMethod<&TTableView::SpecInfoRgnClick>(this));
  }
  return bar;
}

// Fills the side's table items after its content has loaded. Without a content, or with an error
// text in the bar, format and region are blanked so that they don't describe an earlier load.
void TTableView::SessionConLoaded(void* Sender, TFileSide Side)
{
  TFileView::SessionConLoaded(Sender, Side);
  if (Side != fsLeft && Side != fsRight) return;
  const auto side = static_cast<TFile2Side>(Side);
  TUiSpeedBar* bar = Specs().InfoBars[side];
  TTableSession* session = GetSession();
  if (!bar || !session || bar->Count() < TableInfoCount) return;
  const TTableContent* con = session->GetCon(side);
  std::string fmt, rgn;
  if (con && bar->Text(siiError).empty()) {
    const TVtCellFmt& cells = con->GetFmt();
    // Fixed widths take precedence over delimiters, and of several delimiters just the first is
    // named. One without a name of its own is shown as the character itself.
    if (!cells.Widths.empty())
      fmt = VtLoadResString(STableFmtFixed);
    else if (cells.Delimiters.Count() > 0)
      switch (const char16_t ch = cells.Delimiters.First()) {
      case u'\t': fmt = VtLoadResString(STableFmtTab); break;
      case u' ': fmt = VtLoadResString(STableFmtSpace); break;
      case u',': fmt = VtLoadResString(STableFmtComma); break;
      case u';': fmt = VtLoadResString(STableFmtSemicolon); break;
      default: fmt = Format(VtLoadResString(STableFmtOther), {VtUtf16ToUtf8(std::u16string(1, ch))}); break;
      }
    static constexpr const char* DateOrders[] = {"MDY", "DMY", "YMD"};
    // Date orders above 2 are shown as the last entry, so the index can't run past the array's
    // three texts.
    rgn = DateOrders[std::min<int>(con->Rgn().DateOrder, 2)];
  }
  bar->SetText(TableInfoFmt, fmt);
  bar->SetText(TableInfoRgn, rgn);
  // Set on each load, since the new content may differ in whether its format can be changed; an
  // empty handler takes the click away.
  bar->SetOnClick(TableInfoFmt, con && !con->GetFmtNoEdit() ? VtMethod<&TTableView::SpecInfoFmtClick>(this)
                                                            : TNotifyEvent());
  FirstKindChanged(side);
}

void TTableView::FirstKindChanged(TFile2Side Side)
{
  TUiSpeedBar* bar = Specs().InfoBars[Side];
  TTableSession* session = GetSession();
  if (!bar || !session || bar->Count() < TableInfoCount) return;
  std::string text;
  const TTableMap& map = session->GetMap();
  if (session->GetCon(Side) && bar->Text(siiError).empty() && FCurSheet < session->GetSheetCount() &&
      map.GetCount(FCurSheet) > 0)
    text = VtLoadResString((map.GetColNameSides(FCurSheet) >> Side) & 1 ? STableFirstNames : STableFirstData);
  bar->SetText(TableInfoFirstKind, text);
}

void TTableView::UpdateFirstKindTexts()
{
  for (TFile2Side side : SheetSides) FirstKindChanged(side);
}

// Builds the menu for how the first row is treated, with the side's present choice marked. Each
// item's tag holds its kind, so the side travels in the popup's own tag, where
// SpecInfoFirstKindClick reads it.
void TTableView::SpecInfoFirstKindListClick(void* Sender)
{
  TTableSession* session = GetSession();
  if (!session || !Specs().InfoPopup) return;
  const TFile2Side side = SideOfTag(static_cast<TComponent*>(Sender));
  TMenuItem& menu = *Specs().InfoPopup->Items();
  menu.Clear();
  Specs().InfoPopup->SetTag(side);
  const TTableContent* con = session->GetCon(side);
  // Sheet numbers count from 1 per side, so a sheet this side lacks gives -1. The menu then marks
  // detection, and a click on it changes nothing.
  const std::int32_t sheet = session->GetMap().GetSheetNum(side, FCurSheet) - 1;
  const TTableFirstKind current = con && sheet >= 0 ? con->GetFirstKindAlt(sheet) : firstDetect;
  const std::pair<TVtResourceString, TVtResourceString> items[] = {
      {STableFirstDetect, STableFirstDetectHint}, {STableFirstNames, STableFirstNamesHint},
      {STableFirstData, STableFirstDataHint}};
  // The kind doubles as the index into items, so the texts must stay in the order of the
  // TTableFirstKind values.
  for (int kind = firstDetect; kind <= firstData; ++kind)
    UiAddDynRadio(menu, {}, VtLoadResString(items[kind].first), VtLoadResString(items[kind].second), kind == current,
                  VtMethod<&TTableView::SpecInfoFirstKindClick>(this), kind);
}

void TTableView::SpecInfoFirstKindClick(void* Sender)
{
  TTableSession* session = GetSession();
  const auto* item = static_cast<TComponent*>(Sender);
  if (!session || !item || !Specs().InfoPopup) return;
  const TFile2Side side = SideOfTag(Specs().InfoPopup);
  TTableContent* con = session->GetCon(side);
  const std::int32_t sheet = session->GetMap().GetSheetNum(side, FCurSheet) - 1;
  // The tag is checked against the range of kinds before the cast, so a sender with some other tag
  // can't store an invalid kind.
  if (!con || sheet < 0 || item->Tag() < firstDetect || item->Tag() > firstData) return;
  con->SetFirstKindAlt(sheet, static_cast<TTableFirstKind>(item->Tag()));
  session->ProcessChanges();
}


// ---------------------------------------------------------------------------
// Thumbnail

void TTableView::ThumbnailGetColors(void* /*Sender*/, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors)
{
  const TFileColors& colors = GetFileColors();
  TTableSession* session = GetSession();
  TFileColorConditions conditions[2];
  bool edited = false, saved = false;
  if (session && FCurSheet < session->GetSheetCount()) {
    const TTableMap& map = session->GetMap();
    const bool insig = session->GetState().InsigIgnored();
    // While the comparison runs its job judges the rows; the strip shows
    // what is known and is drawn again when the job ends.
    const bool running = session->GetAllJobStatus() == jcsRunning;
    First = std::max<std::int64_t>(First, 0);
    Last = std::min<std::int64_t>(Last, map.GetCount(FCurSheet) - 1);
    for (auto row = static_cast<std::int32_t>(First); row <= Last; ++row) {
      const TFile2Mod mod = running ? map.GetKnownMod(FCurSheet, row, insig) : map.GetMod(FCurSheet, row, insig);
      if (mod != modNo && mod != modUnknown)
        for (TFile2Side side : SheetSides)
          FileColorConditionsUpdate(conditions[side], TFileMods{static_cast<TFileMod>(mod)}, side, false);
      // A saved row counts as edited too: edited means not saved since.
      for (TFile2Side side : SheetSides)
        if (map.GetEdited(side, FCurSheet, row)) {
          const bool rowSaved = map.GetSaved(side, FCurSheet, row);
          saved = saved || rowSaved;
          edited = edited || !rowSaved;
        }
    }
  }
  // One unsaved edit in the stretch outweighs any number of saved ones, so that it stays visible
  // when many rows share a line of the strip.
  Colors[0] = colors.GetViewColors(edited ? fiEdited : saved ? fiSaved : fiGutterBG);
  for (TFile2Side side : SheetSides) Colors[side + 1] = colors.GetThumbnailColor(conditions[side]);
}

// Ranks a colour by the slot it belongs to, with differences above orphans and significant above
// insignificant. The tables run from high to low, so if two slots share a colour the higher
// priority applies. A colour found in no slot leaves Priority as the caller set it.
void TTableView::ThumbnailGetPriority(void* /*Sender*/, int Column, TColor Color, int& Priority)
{
  struct TWeight {
    TFileColorIndex Slot;
    int Priority;
  };
  static constexpr TWeight InGutter[] = {{fiEdited, 2}, {fiSaved, 1}};
  static constexpr TWeight InSide[] = {{fiSigDiff, 4}, {fiSigOrphan, 3}, {fiInsigDiff, 2}, {fiInsigOrphan, 1}};
  const TFileColors& colors = GetFileColors();
  const std::span<const TWeight> table = Column == 0 ? std::span<const TWeight>(InGutter) : InSide;
  for (const TWeight& w : table)
    if (colors.GetViewColors(w.Slot) == Color) {
      Priority = w.Priority;
      return;
    }
}

void TTableView::ThumbnailLock(void* /*Sender*/)
{
  if (TTableSession* session = GetSession()) session->Lock();
}

void TTableView::ThumbnailUnlock(void* /*Sender*/)
{
  if (TTableSession* session = GetSession()) session->Unlock();
}

void TTableView::ThumbnailRequestMoveBy(void* /*Sender*/, std::int64_t Delta)
{
  if (TTableEditor* left = GetEditor(fsLeft, false))
    left->CmdMoveScrollToItem(static_cast<int>(left->CurPosC().Line + Delta));
}

// Row is a map row, as the strip counts them, and has to become a display row for the editor. The
// lock covers just this translation and is released before the editor moves.
void TTableView::ThumbnailRequestMoveTo(void* /*Sender*/, std::int64_t Row)
{
  TTableSession* session = GetSession();
  TTableEditor* left = GetEditor(fsLeft, false);
  if (!session || !left || FCurSheet >= session->GetSheetCount()) return;
  std::int32_t index = 0;
  {
    session->Lock();
    auto unlock = VtOnScopeExit([session] { session->Unlock(); });
    const std::int32_t count = session->GetCount(FCurSheet);
    if (count <= 0) return;
    // Clamped in 64 bits before the cast, so that a very large or negative row can't wrap around.
    const auto target = static_cast<std::int32_t>(std::clamp<std::int64_t>(Row, 0, INT32_MAX));
    // Equal counts mean that no row is hidden, so map and display rows match and the list need not
    // be built. Otherwise the nearest displayed row is taken, for a click may land on a hidden
    // one.
    if (count == session->GetMapCount(FCurSheet))
      index = std::min(target, count - 1);
    else {
      std::vector<std::int32_t> mapRows(static_cast<std::size_t>(count));
      for (std::int32_t i = 0; i < count; ++i) mapRows[static_cast<std::size_t>(i)] = session->ToMapIndex(FCurSheet, i);
      index = TableThumbnailRowOf(mapRows, target);
    }
  }
  left->CmdMoveScrollToItem(index);
}

// Clears the action's check before running its handler, which is the same one that shows the
// strip.
void TTableView::ThumbnailHideClick(void* /*Sender*/)
{
  TUiAction* action = FindAction("ShowThumbnail");
  if (action) action->SetChecked(false);
  ShowThumbnailExecute(action);
}

