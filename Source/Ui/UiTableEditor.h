// The table editor: the drawn grid that shows one side of a table
// comparison, the one-row details panes and small stand-alone grids. It owns
// no cell data: every count it was told, and every number, name, width, text
// and colour it asks its descendant for through the virtual queries below.
//
// Four areas: the gutter at the left (marker strip, optional image, row
// number), the header at the top (column names and images; the corner where
// they meet is the gutter top), the first FrozenItemCount rows always under
// the header, and the scrolled rows from TopItem and columns from TopCol.
// Rows are items; a cell is a TVtInteger2Pos whose Line is the row and Col
// the column, both from 0.
//
// Rules the unit keeps:
// - Data queries (painting, hit tests, gutter sizing) run between Lock and
//   Unlock, Unlock on every path; rows and columns asked for always lie
//   inside the counts the grid was told by ItemCountChanged and
//   ColCountChanged, whatever the descendant answers meanwhile.
// - Column x positions and widths are summed in 64 bits.
// - Once destruction began (csDestroying, or the destructor runs) nothing
//   of the descendant is called: paint, hit test and timer do nothing.
// - Body pixels move through UiScrollWindow; frozen rows and the header
//   never scroll. Scroll bar updates and notifications made inside an
//   update bracket wait for its end (PerformUpdate).
// - Command is ssCtrl (Ctrl-click in the gutter or body adds rows); the
//   40 ms drag timer reads the last pointer position the body saw.
//
//   class TSideGrid : public TUiTableEditor {
//     std::string GetCellStr(const TVtInteger2Pos& C) override { return Data[C.Line][C.Col]; }
//     int GetColWidth(int) override { return 80; }
//   };
//   grid->ItemCountChanged(0, rows);  grid->ColCountChanged(0, cols);
#pragma once

#include "UiDrawSegs.h"
#include "UiMainControl.h"
#include "VtCellParse.h"
#include "VtClasses.h"
#include "VtValueLists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TChangeLink;
class TCustomImageList;
class TPopupMenu;
class TTimer;
class TUiTableEditor;
class TVtEditStack;
struct THintInfo;

// The unit's enumerations. Their value names are the text editor's too, so
// they live in this scope: the editor, its selection and descendants name
// them bare, other code as TUiTableEditor::hpBody.
struct TUiTableTypes {
  enum TUiTableHitPart : std::uint8_t { hpBody, hpGutter, hpGutterTop, hpHeader };
  enum TUiTableChangedNeed : std::uint8_t { needCur, needTopItem, needTopCol, needPage, needSel };
  using TUiTableChangedNeeds = TVtSet<TUiTableChangedNeed>;
  enum TUiTableActiveMode : std::uint8_t { amNone, amSelect, amDeselect };
  enum TUiTableTrackState : std::uint8_t { tsNone, tsResizes, tsLine };
  enum TUiTableMoveKind : std::uint8_t {
    mkBegin, mkDown, mkEnd, mkItemBegin, mkItemEnd, mkLeft, mkPageDown, mkPageUp, mkRight, mkUp
  };
  enum TUiTableMoveFlag : std::uint8_t { mfSelect };
  using TUiTableMoveFlags = TVtSet<TUiTableMoveFlag>;
  enum TUiTableSelectKind : std::uint8_t { skAll, skClear };
  enum TUiTableInsertKind : std::uint8_t { ikColAfter, ikColBefore, ikItemAfter, ikItemBefore, ikPaste };
  enum TUiTableDeleteKind : std::uint8_t { dkCol, dkCut, dkItem, dkSel };
};
using TUiTableHitPart = TUiTableTypes::TUiTableHitPart;
using TUiTableChangedNeed = TUiTableTypes::TUiTableChangedNeed;
using TUiTableChangedNeeds = TUiTableTypes::TUiTableChangedNeeds;
using TUiTableActiveMode = TUiTableTypes::TUiTableActiveMode;
using TUiTableTrackState = TUiTableTypes::TUiTableTrackState;
using TUiTableMoveKind = TUiTableTypes::TUiTableMoveKind;
using TUiTableMoveFlags = TUiTableTypes::TUiTableMoveFlags;
using TUiTableSelectKind = TUiTableTypes::TUiTableSelectKind;
using TUiTableInsertKind = TUiTableTypes::TUiTableInsertKind;
using TUiTableDeleteKind = TUiTableTypes::TUiTableDeleteKind;

// The captions of the editing commands' undo groups, STableGrp[Kind - 1]
// for the kinds 1 (Cut) to 5 (Paste).
inline constexpr TVtResourceString STableGrp[5]{
    {"uitableeditor.stablegrpcut", "Cut"},
    {"uitableeditor.stablegrpdelete", "Delete"},
    {"uitableeditor.stablegrpinsert", "Insert"},
    {"uitableeditor.stablegrpmodify", "Modify"},
    {"uitableeditor.stablegrppaste", "Paste"},
};
// The caption of an undo group id of the table editor (the in-place edit's
// group is opened as -4, so that edits without a move between merge); empty
// for the others.
std::string UiTableGrpCaption(int Id);

// Splits clipboard text into rows of cells: a tab between cells, any line
// ending between rows, quoted cells (which may hold line breaks) read back
// through AParser. A text ending with a line break gives a last row without
// cells; an unterminated quote takes the rest of the text into its cell.
std::vector<std::vector<std::string>> UiTableSplitText(const TVtCellParser& AParser, std::string AText);

// Where a body point lies.
struct TUiTableHitData {
  std::string Hint;            // the cell's full text when it does not fit
  TUiTableHitPart Part = TUiTableTypes::hpBody;
  TVtInteger2Pos PosC;         // the cell, or the column in the header
  bool OnBorder = false;       // within 3 pixels of a column's right edge
};

// The number a row or column is shown by: "*" for 0, spreadsheet letters
// (1 "A", 26 "Z", 27 "AA") with AAlpha, else decimal digits; empty below 0.
std::string UiTableNumText(int ANum, bool AAlpha);

// The text a cell shows in AWidth pixels of the canvas font: S, or for a
// text aligned other than left that is wider, one "#" per byte of S.
std::string UiTableFitStr(TCanvas& ACanvas, const std::string& S, TAlignment AAlignment, int AWidth);

// The selection: empty, one block of rows with a column range, or whole rows
// (ColRange (0, -1)), the only form several row ranges take. With nothing
// selected, the GetCur... queries answer with the cursor.
class TUiTableSel : public TUiTableTypes {
public:
  explicit TUiTableSel(TUiTableEditor& AOwner) : FOwner(&AOwner) {}
  TUiTableSel(const TUiTableSel&) = delete;
  TUiTableSel& operator=(const TUiTableSel&) = delete;

  const TVtIntegerRange& ColRange() const { return FColRange; }
  const TVtBooleanList& Items() const { return FItems; }

  void Clear();
  // Whole rows, nothing selected: no repaint, no needs.
  void ClearEx();
  void Assign(const TUiTableSel& AOther);
  bool FindC(const TVtInteger2Pos& ACell, TUiTableHitPart APart) const;
  void Invalidate();
  // The one change of the selection; {needSel} when anything changed.
  TUiTableChangedNeeds SetRangesC(const TVtIntegerRange& ARows, const TVtIntegerRange& ACols, bool AAdd);
  void UpdateCol(int AAt, int ACount);
  void UpdateItem(int AAt, int ACount);

  bool GetExists() const { return FItems.RangeCount() > 0; }
  bool GetMulti() const { return FItems.RangeCount() > 1; }
  bool GetWholeRows() const { return FColRange.Low == 0 && FColRange.High < 0; }
  // Whether the current selection covers an existing (numbered) cell.
  bool GetCurStrExists() const;
  // The current selection in the clipboard format: cells through the
  // parser's RawOf joined by a tab, rows by a line feed; gaps left out.
  std::string GetCurStr() const;
  TVtIntegerRangeDynArray GetItemRanges() const { return FItems.RangeArray(); }
  TVtIntegerRangeDynArray GetCurItemRanges() const;
  TVtIntegerRange GetCurColRange() const;
  int GetCurItemLow() const;
  int GetCurItemHigh() const;
  TVtInteger2Pos GetCurLowC() const;
  TVtInteger2Pos GetCurHighC() const;

private:
  TUiTableEditor* FOwner;  // observed: the editor owns this
  TVtIntegerRange FColRange{0, -1};
  TVtBooleanList FItems;
};

class TUiTableEditor : public TUiMainControl, public TUiTableTypes {
public:
  // The constructor views use: ASide becomes the tag; a view pane fills its
  // parent (unless a details pane), with the lowered border, both bars and
  // the status bar, and no tab stop.
  TUiTableEditor(TComponent* AOwner, int ASide, bool AViewPane);
  explicit TUiTableEditor(TComponent* AOwner) : TUiTableEditor(AOwner, 0, false) {}
  ~TUiTableEditor() override;

  // --- State (read only; the setters and the count changes write it)
  int ItemCount() const { return FItemCount; }
  int ColCount() const { return FColCount; }
  int TopItem() const { return FTopItem; }
  int TopCol() const { return FTopCol; }
  int ItemHeight() const { return FItemHeight; }
  int ItemsInPage() const { return FItemsInPage; }
  int ColsInPage() const { return FColsInPage; }
  int GutterWidth() const { return FGutterWidth; }
  int HeaderHeight() const { return FHeaderHeight; }
  int HeaderWidth() const;
  const TVtInteger2Pos& CurPosC() const { return FCurPosC; }
  const TVtInteger2Pos& AnchorC() const { return FAnchorC; }
  TUiTableSel& Sel() const { return *FSel; }
  TUiTableActiveMode ActiveMode() const { return FActiveMode; }
  TUiTableHitPart ActivePart() const { return FActivePart; }
  TUiTableHitPart PopupPart() const { return FPopupPart; }
  const TVtIntegerRangeDynArray& ActiveItems() const { return FActiveItems; }
  bool ActiveTimerRunning() const;
  TUiTableChangedNeeds Needs() const { return FNeeds; }
  TVtInteger2Pos ModifyPosC() const { return FModifyPosC; }
  TUiTableTrackState TrackState() const { return FTrackState; }
  // The component is being freed: nothing of the descendant is called.
  bool Destroying() const { return FClosing || ComponentState().Contains(csDestroying); }
  // Simple grids (the stand-alone table view) use their own popup menu
  // everywhere and never build additive row selections.
  virtual bool Simple() const { return false; }

  // --- Properties
  bool AlphaItemNum() const { return FAlphaItemNum; }
  void SetAlphaItemNum(bool Value);
  int BodyMinHeight() const { return FBodyMinHeight; }
  void SetBodyMinHeight(int Value);
  int BodyMinWidth() const { return FBodyMinWidth; }
  void SetBodyMinWidth(int Value);
  bool Busy() const { return FBusy; }
  void SetBusy(bool Value);
  // Moves the cursor and the anchor; no notification.
  void SetCurPosC(const TVtInteger2Pos& Value);
  bool Disjoint() const { return FDisjoint; }
  void SetDisjoint(bool Value);
  int FrozenItemCount() const { return FFrozenItemCount; }
  void SetFrozenItemCount(int Value);
  TColor GutterBGColor() const { return FGutterBGColor; }
  void SetGutterBGColor(TColor Value);
  TColor GutterFGColor() const { return FGutterFGColor; }
  void SetGutterFGColor(TColor Value);
  bool DefaultGutterBG() const { return FDefaultGutterBG; }
  bool DefaultGutterFG() const { return FDefaultGutterFG; }
  TCustomImageList* GutterImages() const { return FGutterImages; }
  void SetGutterImages(TCustomImageList* Value);
  TCustomImageList* HeaderImages() const { return FHeaderImages; }
  void SetHeaderImages(TCustomImageList* Value);
  TPopupMenu* GutterPopupMenu() const { return FGutterPopupMenu; }
  void SetGutterPopupMenu(TPopupMenu* Value);
  TPopupMenu* HeaderPopupMenu() const { return FHeaderPopupMenu; }
  void SetHeaderPopupMenu(TPopupMenu* Value);
  bool HeaderVisible() const { return FHeaderVisible; }
  void SetHeaderVisible(bool Value);
  bool ShowItemNum() const { return FShowItemNum; }
  void SetShowItemNum(bool Value);
  bool ShowUnfocused() const { return FShowUnfocused; }
  void SetShowUnfocused(bool Value);
  bool ShowWS() const { return FShowWS; }
  void SetShowWS(bool Value);

  // --- Geometry (body client coordinates)
  int ItemToY(int AItem, bool AClamp) const;
  bool YToItem(int AY, int& AItem, bool AScrolledOnly) const;
  int XToCol(int AX, bool* AOnBorder);
  TRect GetCellRect(const TVtInteger2Pos& ACell);
  int ItemsInPageEx(int AHeight) const;
  int ColsInPageEx();
  int ColsInPagePrev(int AEndCol, int AWidth);
  // The x of column ACol's left edge as drawn from TopCol (64 bits).
  std::int64_t ColLeft(int ACol);
  void HitTest(int AX, int AY, TUiTableHitData& AHit);

  // --- Scrolling and refresh
  TUiTableChangedNeeds VScrollTo(int ATop, bool APost);
  TUiTableChangedNeeds HScrollTo(int AFirst, bool APost);
  TUiTableChangedNeeds VScrollFixUp();
  TUiTableChangedNeeds HScrollFixUp();
  void CmdVScroll(TScrollCode ACode, int APosition, bool APost);
  void CmdVScrollTo(int ATop, bool APost);
  void CmdHScroll(TScrollCode ACode, int APosition, bool APost);
  void CmdHScrollTo(int AFirst, bool APost);
  TUiTableChangedNeeds ScrollToCur(TScrollStyle AStyle);
  void CmdScrollToCur();
  void UpdateVScrollBar();
  void UpdateHScrollBar();
  void InvalidateItems(int AFirst, int ALast);
  void InvalidateCols(int AFirst, int ALast);
  void InvalidateCur();
  void InvalidateGutter();
  void InvalidateHeader();
  void ItemRangeChanged(int AFirst, int ALast);
  void ColRangeChanged(int AFirst, int ALast);
  void ColWidthsChanged(int ACol);
  void Notify(TUiTableChangedNeeds ANeeds);
  // The gutter's width from its parts; true when it changed.
  bool UpdateGutterWidth(bool ANotify);
  bool UpdateHeaderHeight(bool ANotify);
  void UpdateHeight();

  // --- Count changes: rows or columns inserted (ACount > 0) or deleted
  // (ACount < 0) at AAt, after the descendant made them.
  void ItemCountChanged(int AAt, int ACount);
  void ColCountChanged(int AAt, int ACount);

  // --- Cursor, selection and moves
  TUiTableChangedNeeds SetCurPosCEx(const TVtInteger2Pos& ACell);
  TUiTableChangedNeeds MoveTo(const TVtInteger2Pos& ACell, TUiTableMoveFlags AFlags, TScrollStyle AStyle);
  void CmdMoveTo(const TVtInteger2Pos& ACell, TUiTableMoveFlags AFlags, TScrollStyle AStyle);
  void CmdMoveToItem(int AItem);
  void CmdMove(TUiTableMoveKind AKind, bool ASelect);
  void CmdSelect(TUiTableSelectKind AKind);
  void CmdSelectAdd(int AItem);
  void CmdSelectItems(const TVtIntegerRange& ARows, bool AAdd);
  // Opens the control's own popup menu at the cursor cell.
  void CmdPopup();
  // Where CmdPopup opens the menu, in body coordinates.
  TPoint PopupPoint();
  // One step of a drag (the 40 ms timer).
  void ActiveTimerTimer(void* Sender);
  // Pointer shape for a body point, or for the pointer's position.
  void BodyUpdateCursor(int AX, int AY);
  void UpdateCursor();

  // --- Editing commands; each change is one undo group on GetEditStack.
  const TVtCellParser& Parser() const { return FParser; }
  void CmdCopy();
  void CmdDelete(TUiTableDeleteKind AKind);
  void CmdInsert(TUiTableInsertKind AKind);
  // Shows the memo over the cursor cell; true when it was shown.
  bool CmdModify();
  // Hides an open in-place edit as accepted (nothing when none is open).
  void ModifyAccept();
  // The width a column resize drag gives at body x AX (at least 15).
  int GetTrackColWidth(int AX);
  int TrackCol() const { return FTrackCol; }

  // --- Painting
  void DrawItem(const TRect& R, int AItem);
  void DrawCell(const TRect& R, const TVtInteger2Pos& ACell);
  void DrawHeaderCell(const TRect& R, int ACol);
  void DrawHeaderPrep(int ACol);

  // --- Virtual operations of the descendant (base behaviour in brackets)
  virtual void BodyHeightChanged() {}
  virtual void BodyWidthChanged() {}
  virtual void ColDetectSize(int ACol);  // [abstract]
  virtual void DeleteCol(int /*ACol*/) {}
  virtual void DeleteItem(int /*AItem*/) {}
  // [body or selection colours]
  virtual void DrawCellPrep(const TVtInteger2Pos& ACell);
  // [brush GutterBGColor]
  virtual void DrawGutterPrep(int AItem);
  virtual TAlignment GetCellAlignment(const TVtInteger2Pos& /*ACell*/) { return taLeftJustify; }
  virtual TUiDrawSegDynArray GetCellSegs(const TVtInteger2Pos& /*ACell*/) { return {}; }
  virtual std::string GetCellStr(const TVtInteger2Pos& ACell);  // [abstract]
  // [UiTableNumText of GetColNum as letters; empty below 0]
  virtual std::string GetColName(int ACol);
  // [ACol + 1; ColCount for a negative argument]
  virtual int GetColNum(int ACol) { return ACol < 0 ? FColCount : ACol + 1; }
  virtual int GetColWidth(int ACol);  // [abstract]
  virtual TVtEditStack* GetEditStack() { return nullptr; }
  virtual int GetGutterImageIndex(int /*AItem*/) { return -1; }
  virtual int GetHeaderImageIndex(int /*ACol*/) { return -1; }
  // [AItem + 1; ItemCount for a negative argument]
  virtual int GetItemNum(int AItem) { return AItem < 0 ? FItemCount : AItem + 1; }
  virtual void InsertCol(int /*ACol*/) {}
  virtual void InsertItem(int /*AItem*/) {}
  virtual void Lock() {}
  virtual void NotifyEx(TUiTableChangedNeed /*ANeed*/) {}
  virtual void* PosCreate() { return nullptr; }
  virtual void SetColWidth(int ACol, int AWidth);  // [abstract]
  virtual void Unlock() {}
  virtual void VScrollUpdate() {}
  virtual void CmdColResize(int ACol, int AWidth);
  virtual bool EditAllowed() { return true; }
  virtual void ErrorDlg() {}
  virtual void ModifyCell(const TVtInteger2Pos& /*ACell*/, const std::string& /*AText*/, bool& /*AFailed*/) {}
  virtual bool Details() const { return false; }
  // Return on a cell (the editing commands' double click) [OnDblClick].
  virtual void CmdDblClick();

  // --- Main control
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  bool DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void DoResize() override;
  // Where a details pane (known only once the descendant is built) differs.
  void Parented() override;
  void PerformUpdate() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMStyleChanged(TLMessage& Message) override;
  void BodyCancelMode() override;
  void BodyContextPopup(TPoint MousePos, bool& Handled) override;
  void BodyDblClick() override;
  void BodyFocusChanged() override;
  void BodyFontChanged() override;
  TPopupMenu* BodyGetPopupMenu() override;
  void BodyHintShow(THintInfo& AHintInfo) override;
  void BodyKeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void BodyKeyPressW(char16_t& Key) override;
  void BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyMouseMove(TShiftState Shift, int X, int Y) override;
  void BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyPaint() override;

private:
  friend class TUiTableSel;

  // VScrollTo; without Blit the drawn rows are not moved (the caller
  // repaints the whole body).
  TUiTableChangedNeeds VScrollToEx(int ATop, bool APost, bool ABlit);

  // Lock when the outermost guard comes, Unlock when it goes, so that a
  // batch of queries is one Lock/Unlock pair however it nests.
  class TLockGuard {
  public:
    explicit TLockGuard(TUiTableEditor& AEditor) : FEditor(AEditor)
    {
      if (FEditor.FLockDepth++ > 0) return;
      try {
        FEditor.Lock();
      } catch (...) {
        --FEditor.FLockDepth;
        throw;
      }
    }
    ~TLockGuard()
    {
      if (--FEditor.FLockDepth == 0) FEditor.Unlock();
    }
    TLockGuard(const TLockGuard&) = delete;
    TLockGuard& operator=(const TLockGuard&) = delete;

  private:
    TUiTableEditor& FEditor;
  };
  void BeginEdit(int AKind);
  void EndEdit();
  void ModifyHidden(void* Sender, const std::string& AText, bool ACancelled);
  // Calls ModifyCell, noting a refusal in AFailed.
  void ModifyCellEx(const TVtInteger2Pos& ACell, const std::string& AText, bool& AFailed);
  // Moves an open edit's cell for a count change at AAt by ACount rows
  // (or columns) and accepts it, or cancels it when its cell went.
  void ModifyCountChange(bool ACols, int AAt, int ACount);
  void TrackMove(int AX, int AY);
  // HitTest, the hint only with AHint (the pointer needs none).
  void HitTestEx(int AX, int AY, TUiTableHitData& AHit, bool AHint);
  void GutterImagesChange(void* Sender);
  void HeaderImagesChange(void* Sender);
  void ImagesLink(TCustomImageList*& AField, TChangeLink& ALink, TCustomImageList* AValue);
  void VScrollBarScroll(void* Sender, TScrollCode ACode, int& APos);
  void HScrollBarScroll(void* Sender, TScrollCode ACode, int& APos);
  void StopActiveTimer();
  void DefaultGutterColors();
  // Column ACol's width as the grid uses it: asked for only inside the counts
  // (15 past them), never negative.
  int ColWidthAt(int ACol);
  int BodyWidthOr(int AWidth) const;
  // The row and column clamped to the counts (0 when a count is 0).
  TVtInteger2Pos ClampCell(TVtInteger2Pos ACell) const;
  TColor FocusColor(bool AFocused) const;

  TVtIntegerRangeDynArray FActiveItems;
  TUiTableActiveMode FActiveMode = amNone;
  TUiTableHitPart FActivePart = hpBody;
  TTimer* FActiveTimer;  // owned (component tree)
  bool FAlphaItemNum = false;
  TVtInteger2Pos FAnchorC;
  int FBodyMinHeight = -1;
  int FBodyMinWidth = -1;
  bool FBusy = false;
  bool FClosing = false;
  int FColCount = 0;
  int FColsInPage = 1;
  TVtInteger2Pos FCurPosC;
  bool FDefaultGutterBG = true;
  bool FDefaultGutterFG = true;
  bool FDisjoint = false;
  TPoint FDragPoint{};  // the last pointer position the body saw
  int FFrozenItemCount = 0;
  TColor FGutterBGColor = clBtnFace;
  TColor FGutterFGColor = clBtnText;
  std::unique_ptr<TChangeLink> FGutterImagesLink;
  TCustomImageList* FGutterImages = nullptr;  // observed
  TPopupMenu* FGutterPopupMenu = nullptr;     // observed
  int FGutterWidth = 0;
  int FHeaderHeight = 0;
  std::unique_ptr<TChangeLink> FHeaderImagesLink;
  TCustomImageList* FHeaderImages = nullptr;  // observed
  TPopupMenu* FHeaderPopupMenu = nullptr;     // observed
  bool FHeaderVisible = true;
  int FItemCount = 0;
  int FItemHeight = 1;
  int FItemsInPage = 1;
  int FLockDepth = 0;
  TVtInteger2Pos FModifyPosC{-1, 0};
  std::string FModifyStr;
  TUiTableChangedNeeds FNeeds;
  bool FNeedsHScrollBar = false;
  bool FNeedsVScrollBar = false;
  TUiTableHitPart FPopupPart = hpBody;
  std::unique_ptr<TUiTableSel> FSel;
  bool FShowItemNum = false;
  bool FShowUnfocused = true;
  bool FShowWS = false;
  int FTopItem = 0;
  int FTopCol = 0;
  int FTrackCol = -1;
  int FTrackStartX = -1;
  int FTrackX = -1;
  TVtCellParser FParser;
  TUiTableTrackState FTrackState = tsNone;
  int FBodyHeight = -1;
  int FBodyWidth = -1;
  bool FViewPane = false;
  int FHatchX = 0;  // the hatch phase of the paint under way
  int FHatchY = 0;
};
