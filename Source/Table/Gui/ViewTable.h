// The table view: the window content of a table comparison. Two main grids
// (ViewTableEditor.h), left and right (or over and under), each under its
// path and info bars, a splitter between them, a details strip under them
// with the current row of each side in wide columns, a thumbnail strip of
// the whole sheet at the left edge and sheet tabs at the bottom. The view
// owns the table session through the file-view base, keeps the four editors
// on the same cell and the main grids on the same first row, turns commands
// into editor and session operations, keeps its layout and toggles in
// TTableViewState (TableViewStates.h) and follows changes of preferences,
// colours and that state in its settings pass.
//
// Rows and columns of the editors are display indexes of the current sheet;
// the thumbnail's rows are the sheet's map rows.
//
// Main thread only; reads of rows and columns take the session lock.
#pragma once

#include "DvFileFind.h"
#include "DvReportStates.h"
#include "TableSession.h"
#include "TableViewStates.h"
#include "UiThumbnail.h"
#include "ViewFile.h"
#include "ViewTableEditor.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMenuItem;
class TTableFindFrame;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;
class TUiTabFooter;

inline constexpr TVtResourceString STableGoToSheetNone{"viewtable.sgotosheetnone", "Sheet %d not found."};
inline constexpr TVtResourceString STableGoToCellNone{"viewtable.sgotocellnone", "Cell %s not found."};
inline constexpr TVtResourceString STableGoToCellHidden{"viewtable.sgotocellhidden",
                                                        "Cell %s hidden by display filter."};

// The default share of the left pane in per mille by which sides exist.
std::int32_t TableDefaultLeftRatio(bool LeftExists, bool RightExists);

inline constexpr TVtResourceString STableDiffRows{"viewtable.sdiffrows", "%d difference row(s)"};
inline constexpr TVtResourceString STableFmtFixed{"viewtable.sfmtfixed", "Fixed"};
inline constexpr TVtResourceString STableFmtTab{"viewtable.sfmttab", "Tab"};
inline constexpr TVtResourceString STableFmtSpace{"viewtable.sfmtspace", "Space"};
inline constexpr TVtResourceString STableFmtComma{"viewtable.sfmtcomma", "Comma"};
inline constexpr TVtResourceString STableFmtSemicolon{"viewtable.sfmtsemicolon", "Semicolon"};
inline constexpr TVtResourceString STableFmtOther{"viewtable.sfmtother", "Other(%s)"};
inline constexpr TVtResourceString STableFirstDetect{"viewtable.sfirstdetect", "Don't Override"};
inline constexpr TVtResourceString STableFirstDetectHint{"viewtable.sfirstdetecthint",
                                                         "Removes first line override from picked pane."};
inline constexpr TVtResourceString STableFirstNames{"viewtable.sfirstnames", "Column Names"};
inline constexpr TVtResourceString STableFirstNamesHint{"viewtable.sfirstnameshint",
                                                        "Adds first line contains column names override to picked pane."};
inline constexpr TVtResourceString STableFirstData{"viewtable.sfirstdata", "Cell Data"};
inline constexpr TVtResourceString STableFirstDataHint{"viewtable.sfirstdatahint",
                                                       "Adds first line contains cell data override to picked pane."};

// The table's own items of each side's info bar, after the file view's.
inline constexpr int TableInfoFmt = 8, TableInfoFirstKind = 9, TableInfoRgn = 10, TableInfoCount = 11;

// A cursor position, kept with an undo group and across reloads: the side
// and kind of the editor it belongs to, the sheet and the cell. With an
// anchor side, Row and Col are that side's content row and column (so they
// survive a new map); without one (-1) they are map indexes. Trivially
// copyable (the edit stack keeps it in a block from std::malloc).
struct TTableViewPos {
  TFile2Side Side = fsLeft;
  bool Details = false;
  std::int8_t Anchor = -1;
  std::int32_t Sheet = 0;
  std::int32_t Row = -1;
  std::int32_t Col = -1;
};

// The image of a footer scroll button (Side 0 left, 1 right) that stands for
// the strongest of Mods, the modifications of the sheets scrolled out there.
int TableFooterScrollImage(int Side, const std::vector<TFile2Mod>& Mods);
// The display row a thumbnail click on map row Target moves to, given the
// map row of each display row in order: the first not before the target, or
// the one before when its map row is strictly nearer; past the last, the
// target clamped to the last display row.
std::int32_t TableThumbnailRowOf(const std::vector<std::int32_t>& MapRows, std::int32_t Target);

class TTableView : public TFileView {
public:
  // The refresh work a change leaves for the next settings pass, in this
  // order.
  enum TTableViewNeed : std::uint8_t {
    needViewColWidths,
    needViewDetailsPanel,
    needViewDisplayFilterActions,
    needViewEditors,
    needViewSessionState,
    needViewThumbnail,
  };
  using TTableViewNeeds = TVtSet<TTableViewNeed>;

  explicit TTableView(TComponent* AOwner);
  ~TTableView() override;

  // --- Design
  TUiPanel* MainPanel = nullptr;
  TUiPanel* InputPanel = nullptr;
  TUiPanel* LeftPanel = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiPanel* RightPanel = nullptr;
  TUiPanel* DetailsPanel = nullptr;
  TUiTabFooter* Footer = nullptr;

  const TDvViewHandlers& GetHandlers() const override { return Handlers; }

  // --- Accessors
  TTableSession* GetSession() const;
  TTableViewState* TableViewState() const;
  TTableEditor* GetEditor(TFile2Side Side, bool Details) const
  {
    return Side <= fsRight ? FEditors[Side][Details ? 1 : 0] : nullptr;
  }
  TTableEditor* GetCurEditor() const;
  bool CurDetails() const { return FCurDetails; }
  TTableEditor* ActivateEditor(TFile2Side Side, bool Details);
  TTableEditor* ActivateCurEditor() { return ActivateEditor(CurSide, FCurDetails); }
  void SetCur(TFile2Side Side, bool Details);
  std::int32_t CurSheetIndex() const { return FCurSheet; }
  void SetCurSheetIndex(std::int32_t Index);
  bool GetShowDetails() const;
  // The sides marked for manual realignment (none while no mark exists).
  TFileSides AlignWithSides() const { return FAlignWithSides; }
  // The details editors' widths by map column while they fit the current
  // row; empty otherwise.
  const std::vector<std::int32_t>& DetailsColWidths() const { return FDetailsColWidths; }
  void SetDetailsMapColWidth(std::int32_t MapCol, std::int32_t Width);
  std::int32_t LeftRatio = 500;
  TTableViewNeeds TableNeeds;

  // --- Editor hooks
  void EditorCurChanged(TTableEditor* Editor);
  void EditorTopItemChanged(TTableEditor* Editor);
  void EditorTopColChanged(TTableEditor* Editor);
  void EditorPageChanged(TTableEditor* Editor);
  void EditorSelChanged(TTableEditor* Editor);
  void EditorBodyHeightChanged(TTableEditor* Editor);
  void EditorBodyWidthChanged(TTableEditor* Editor);
  bool EditorMouseWheel(TShiftState Shift, int WheelDelta);
  // Keys the view takes from an editor (Shift+Ctrl+keypad plus).
  bool EditorKeyDown(std::uint16_t Key, TShiftState Shift);

  // --- Positions (ViewTableSheets.cpp)
  TTableViewPos* PosCreate(TFile2Side Side, bool Details);
  void PosInit(TTableViewPos& Pos);
  void PosInitEx(TTableViewPos& Pos, TFile2Side Side, bool Details, std::int32_t Sheet);
  // Moves the position's editor there; false when the anchored row is gone.
  bool PosApply(const TTableViewPos& Pos, TScrollStyle Scroll = ssBoth);
  void PosClear();
  // The stored position of a reload and the left main grid's distances of
  // the current row and column from its first visible ones.
  TTableViewPos StoredPos;
  TVtInteger2Pos StoredScroll{-1, -1};

  // --- Status and info bars (ViewTableSheets.cpp)
  void InfoChanged();
  void FirstKindChanged(TFile2Side Side);
  void FooterScroll(void* Sender);
  void SpecInfoFirstKindListClick(void* Sender);
  void SpecInfoFirstKindClick(void* Sender);
  // Items 8 and 10 of a side's info bar: the cell-format and regional
  // override dialogs (ViewTableOverrides.cpp).
  void SpecInfoFmtClick(void* Sender);
  void SpecInfoRgnClick(void* Sender);

  // --- Overrides
  void Parented() override;
  void ActiveChanged() override;
  bool AppCommandRun(int Command) override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  bool GetEditActive() override;
  void EnableControlsEx() override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SessionUpdating(void* Sender, bool Begin) override;
  TWinControl* GetMainControl(TFileSide Side) override;
  void SwapExecute(void* Sender) override;
  void BeforeSessionDisable() override;
  void SessionConNeedsSaveChanged(void* Sender, TFileSide Side) override;
  void SessionEditCompleted(void* Sender) override;
  void SessionJobStatusChanged(void* Sender) override;
  void SessionRestoreEditPos(void* Sender, void* Data) override;
  void SessionStorePos(void* Sender) override;
  void SessionRestorePos(void* Sender) override;
  void SessionCompareInfoChanged(void* Sender) override;
  void SessionConLoaded(void* Sender, TFileSide Side) override;
  TUiSpeedBar* SpecInfoBarCreate(TWinControl* Parent, TFileSide Side) override;
  int GetSpecInfoBarCount() override { return TableInfoCount; }
  void UpdateLayout() override;
  int GetCurNum(TFileSide Side) override;
  std::string EditGroupToStr(int Group) override;
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;

  void MainPanelResize(void* Sender);
  void InputPanelResize(void* Sender);
  void DetailsPanelResize(void* Sender);
  void SplitterMoved(void* Sender);
  void FooterChange(void* Sender);

  // --- Command handlers (bound by name)
  void CopyRightExecute(void* Sender);
  void CopyLeftExecute(void* Sender);
  void CopyCellRightExecute(void* Sender);
  void CopyCellLeftExecute(void* Sender);
  void CutExecute(void* Sender);
  void CopyExecute(void* Sender);
  void PasteExecute(void* Sender);
  void DeleteExecute(void* Sender);
  void DeleteItemExecute(void* Sender);
  void DeleteColExecute(void* Sender);
  void InsertItemBeforeExecute(void* Sender);
  void InsertItemAfterExecute(void* Sender);
  void InsertColBeforeExecute(void* Sender);
  void InsertColAfterExecute(void* Sender);
  void ModifyExecute(void* Sender);
  void SelectAllExecute(void* Sender);
  void DiffNextExecute(void* Sender);
  void DiffPrevExecute(void* Sender);
  void DiffItemNextExecute(void* Sender);
  void DiffItemPrevExecute(void* Sender);
  void DiffSheetNextExecute(void* Sender);
  void DiffSheetPrevExecute(void* Sender);
  void EditNextExecute(void* Sender);
  void EditPrevExecute(void* Sender);
  void ExistsNextExecute(void* Sender);
  void ExistsPrevExecute(void* Sender);
  void GoLeftExecute(void* Sender);
  void GoRightExecute(void* Sender);
  void GoNextExecute(void* Sender);
  void GoPrevExecute(void* Sender);
  void GoCycle(bool Next);
  void ColHideSameExecute(void* Sender);
  void ShowItemNumExecute(void* Sender);
  void ShowThumbnailExecute(void* Sender);
  void ShowDetailsExecute(void* Sender);
  void ColDetectSizeExecute(void* Sender);
  // The sort dialog for the current editor's selection; its keys sort the
  // selected rows as a job.
  void SortExecute(void* Sender);
  void GoToExecute(void* Sender);
  // Go To's move: Side's row RowNum and column ColNum (from 1) of the sheet
  // SheetNum of Side (0: the current sheet); false, with the message, when
  // that sheet or cell is not there or the display filter hides the row.
  bool GoToNum(TFile2Side Side, int RowNum, int ColNum, int SheetNum);

  // --- Thumbnail
  void ThumbnailGetColors(void* Sender, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors);
  void ThumbnailGetPriority(void* Sender, int Column, TColor Color, int& Priority);
  void ThumbnailLock(void* Sender);
  void ThumbnailUnlock(void* Sender);
  void ThumbnailRequestMoveBy(void* Sender, std::int64_t Delta);
  void ThumbnailRequestMoveTo(void* Sender, std::int64_t Row);
  void ThumbnailHideClick(void* Sender);

  // False once the view is being destroyed (for its jobs).
  std::shared_ptr<bool> TableAliveRef() const { return FTableAlive; }
  // The columns' stored or detected widths changed: the editors re-read them.
  void ColWidthsChanged();

  // --- Menus and manual realignment (ViewTableMenus.cpp)
  TUiPopupMenu* FooterPopup = nullptr;
  // Per side the marked map rows (low, high) while the side is marked.
  std::array<TFile2IntegerArray, 2> AlignWithRanges{{{-1, -1}, {-1, -1}}};
  // Hooks the popups up; once, at the end of Parented.
  void MenusInit();
  // The current editor's selected columns as map columns, in order.
  std::vector<std::int32_t> GetMapCols();
  void HeaderListClick(void* Sender);
  void ColKindClick(void* Sender);
  void ColHandlingClick(void* Sender);
  void ColAlignWithLeftListClick(void* Sender);
  void ColAlignWithLeftClick(void* Sender);
  void ColAlignWithRightListClick(void* Sender);
  void ColAlignWithRightClick(void* Sender);
  void ColAlignKindClick(void* Sender);
  void ColResizeClick(void* Sender);
  void ColHideClick(void* Sender);
  void ColUnhideListClick(void* Sender);
  void ColUnhideClick(void* Sender);
  void ColUnhideAllClick(void* Sender);
  void DetailsEditListClick(void* Sender);
  void DetailsShowWSClick(void* Sender);
  void DetailsHideClick(void* Sender);
  // "Auto Resize Columns to Fit" of the details pane menu: the details
  // panes' columns follow the current row, measured by a job.
  TUiMenuItem* DetailsColDetectSizeItem = nullptr;
  // The map row a details sizing job measures (-1: none runs), and whether
  // another is due when it completes.
  std::int32_t DetailsSizingItem = -1;
  bool DetailsSizingAgain = false;
  bool DetailsSizingPosted = false;
  void DetailsColDetectSizeClick(void* Sender);
  // Starts the details sizing when the option is on (posted while an editor
  // is inside an update).
  void ColDetectSizeDetails();
  // The details sizing job's widths of Cols (map columns).
  void DetailsSized(const std::vector<int>& Cols, const std::vector<int>& Widths);
  void FooterListClick(void* Sender);
  void SheetAlignWithLeftListClick(void* Sender);
  void SheetAlignWithLeftClick(void* Sender);
  void SheetAlignWithRightListClick(void* Sender);
  void SheetAlignWithRightClick(void* Sender);
  void SheetAlignKindClick(void* Sender);
  void AlignSortClick(void* Sender);
  // "Row Alignment..." of the sheet-tab menu: the tab's sheet's definition,
  // or the default one, in the row alignment dialog.
  void AlignDefClick(void* Sender);
  void SheetActivateListClick(void* Sender);
  void SheetActivateClick(void* Sender);
  // The first selected map column re-paired on Side with map column Picked;
  // the sheet under the tab menu with sheet Picked.
  void ColAlignWith(TFile2Side Side, std::int32_t Picked);
  void ColAlignWithList(TMenuItem& Menu, TFile2Side Side, TNotifyEvent Handler);
  void SheetAlignWith(TFile2Side Side, std::int32_t Picked);
  void SheetAlignWithList(TMenuItem& Menu, TFile2Side Side, TNotifyEvent Handler);
  void EditPopupPopup(void* Sender);
  void AlignWithListClick(void* Sender);
  void AlignWithClick(void* Sender);
  void AlignWithMarkedClick(void* Sender);
  void AlignWithCancelClick(void* Sender);
  void AlignWithExecute(void* Sender);
  TFileAlignWithState AlignWithState();
  // The current side's main grid's selected rows as map rows (low, high);
  // -1 without rows.
  TFile2IntegerArray AlignWithMapRange();
  void AlignWithChanged();
  // Whether display row Row of the current sheet lies in Side's mark.
  bool AlignWithMarked(TFile2Side Side, std::int32_t Row);
  // Return and Escape while marking (Own false), the Align With command's
  // key while marking (Own true); true when handled.
  bool AlignWithKeyDown(std::uint16_t Key, TShiftState Shift, bool Own);
  // --- Find, replace and details sizing (ViewTableFind.cpp)
  // The search the find bar fills and the search jobs read (never changed
  // while a job runs: the view is disabled).
  TFileFind Find;
  TTableFindFrame* FindFrame = nullptr;
  void ActivateEx() override;
  void FindExecute(void* Sender);
  void ReplaceExecute(void* Sender);
  void FindNextExecute(void* Sender);
  void FindPrevExecute(void* Sender);
  // A request of the find bar: the start side made current, a replace's
  // sides checked, a selected matching cell replaced first, then the job.
  void FindFrameProcess(void* Sender, bool Next, bool FromCurrent, bool All, bool Replace, bool Prompt);
  // After a prompting job's hit: "Replace this occurrence?" with Yes, No and
  // All (and Cancel while Continue); the search goes on in direction Next.
  void ReplacePrompt(bool Next, bool Continue);
  // Side's text of Cell (display indexes) with every match of Find replaced.
  std::string ReplaceCellStr(TFile2Side Side, const TVtInteger2Pos& Cell);
  // What the search jobs' completions show.
  void FindSetSuccess(bool Found);
  bool FindBarShowing() const;
  void FindShowHit(TFile2Side Side, bool Details, const TVtInteger2Pos& Cell);
  void FindCollapseSel(TFile2Side Side, bool Details, bool ToEnd);
  void FindSelectRows(TFile2Side Side, const std::vector<std::int32_t>& Rows);
  // Runs an editor's own input (keys, wheel, clicks); when it moved the
  // editor's cursor or first row or column while the session's jobs run,
  // the position stored for the reload no longer applies.
  void EditorUserInput(TTableEditor* Editor, const std::function<void()>& Input);

  // The Columns page of the session settings.
  TSettingsFrameClass RulesFrameClass() const override;

  // The base's messages, for the editors.
  using TFileView::DisplayFontInc;
  using TFileView::ShowDiffNoneMessage;

protected:
  static const TDvViewHandlers Handlers;
  // The find commands' handlers, the parent table of Handlers.
  static const TDvViewHandlers FindHandlers;
  void FindHighlightInvalidate() override;

private:
  static const TDvViewHandler HandlerItems[];
  static const TDvViewHandler FindHandlerItems[];
  void FindInit();
  // The find bar's keys (Escape, Return and its Alt+Ctrl keys).
  bool FindBarShortcut(std::uint16_t Key, TShiftState Shift);

  void SessionColCountChanged(void* Sender, std::int32_t Sheet, std::int32_t Index, std::int32_t Amount);
  void SessionColDiffsChanged(void* Sender);
  void SessionColRangeChanged(void* Sender, std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void SessionCountChanged(void* Sender, std::int32_t Sheet, std::int32_t Index, std::int32_t Amount);
  void SessionMapCountChanged(void* Sender, std::int32_t Sheet, std::int32_t Amount);
  void SessionMapRangeChanged(void* Sender, std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void SessionRangeChanged(void* Sender, std::int32_t Sheet, std::int32_t First, std::int32_t Last);
  void SessionSheetCountChanged(void* Sender, std::int32_t Amount);
  // Every editor's counts made the current sheet's.
  void ResetEditorCounts();
  void UpdateFrozen();
  void UpdateFooter();
  void UpdateFirstKindTexts();
  void UpdateThumbnailViewport();
  void EnableEditor(TTableEditor* Editor);
  void UnfocusedChanged();
  void SaveViewState();
  template <class TProc>
  void ForEditors(TProc&& Proc) const
  {
    for (const auto& side : FEditors)
      for (TTableEditor* editor : side)
        if (editor) Proc(editor);
  }

  std::array<std::array<TTableEditor*, 2>, 2> FEditors{};
  bool FParented = false;
  bool FCurDetails = false;
  std::int32_t FCurSheet = 0;
  int FSyncing = 0;
  bool FEnablePosted = false;
  TFileSides FAlignWithSides;
  std::vector<std::int32_t> FDetailsColWidths;
  // False once the view is being destroyed: posted callbacks then do nothing.
  std::shared_ptr<bool> FTableAlive = std::make_shared<bool>(true);
};

class TTableCompareView : public TTableView {
public:
  static const TViewClassRec ClassRec;
  using TTableView::TTableView;
  TVtPersistentClass ViewStateClass() const override { return &TTableCompareState::ClassRec; }
  TVtPersistentClass ViewCommandsClass() const override;
  // The table report and information dialogs; the report gets the current
  // sheet and the current editor's selected rows as map row ranges.
  TInfoDialogClass InfoDialogClass() const override;
  TReportDialogClass ReportDialogClass() const override;
  void ReportInitSel(TSessionReportState& State) override;

private:
  TReportSelection FReportSelection;  // what the last report was given
};
