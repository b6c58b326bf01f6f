// The map tree view: a drawn, multi-column, side-by-side tree list of a
// TVtMapTree. Every visible node is one row; every shown side gets its own
// header (one to four) carrying the same columns, so a row shows side by side
// what each side has at that place of the aligned tree. A group of narrow
// spacer columns may stand in front of a side's columns.
//
// Column 0 is the tree column: indentation by level with dotted connecting
// lines, expand boxes (plus collapsed, minus expanded), status spots and item
// images. A node missing on a side (the tree's GetExists) gets only its
// background there, and the connecting lines of its siblings on that side
// pass over it as if it were not there. Every cell's text, colours, images
// and sort keys come from the virtual hooks.
//
// Rows are RowHeight high: the body font's text height (one more with
// ShowLines) raised to a multiple of 4, plus 1. Each cell's bottom pixel line
// is drawn as if nothing were selected, so selected rows stay apart. With
// DimPct at 50 or more images are left out (their room stays). Dividers use
// the faint-line colour; every colour drawn passes through DimColor.
//
// Header 0 holds the master column layout; a change there is copied to the
// other headers. Every column width the owners see is 8 pixels less than the
// header's (the cell insets, 4 on each side).
//
// The view registers on the tree's count, node-visibility, range, selection
// and sort event lists and leaves them all in its destructor: no tree event
// reaches a freed view. The tree is not owned.
//
// Input: Command is ssCtrl (Qt::ControlModifier), Option ssAlt. A left press
// leaves the selection pending (drawn through SelFind) and commits it on the
// release; the 40 ms drag timer reads the last pointer position the body saw
// and stops when the rows go. A rename is cancelled when its row goes (a
// visibility or count change), before its node can be freed.
#pragma once

#include "UiDrawSegs.h"
#include "UiMainControl.h"
#include "UiSpeedHeader.h"
#include "VtClasses.h"
#include "VtMapTree.h"
#include "VtValueLists.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class TChangeLink;
class TTimer;
class TCustomImageList;
class TUiMapTreeView;
struct THintInfo;

// A position in the view: the headers covered, the row and its node. Equal
// when ranges and rows are; the node is not compared.
struct TUiTreePos {
  TVtIntegerRange Range;
  std::int32_t Row = 0;
  PVtNode Node = nullptr;

  void Init(int N)
  {
    Range.Init(0, N - 1);
    Row = 0;
    Node = nullptr;
  }
  friend bool operator==(const TUiTreePos& A, const TUiTreePos& B)
  {
    return A.Range.Low == B.Range.Low && A.Range.High == B.Range.High && A.Row == B.Row;
  }
};

enum TUiTreeChangedNeed : std::uint8_t { tneedCur, tneedTopItem, tneedSel };
using TUiTreeChangedNeeds = TVtSet<TUiTreeChangedNeed>;
enum TUiTreeActiveMode : std::uint8_t { tamNone, tamSelect, tamDeselect };
enum TUiTreeExpandKind : std::uint8_t { ekAll, ekMove, ekSingle };
enum TUiTreeMoveKind : std::uint8_t { tmkBegin, tmkEnd, tmkLeft, tmkPageDown, tmkPageUp, tmkRight };
enum TUiTreeSelectKind : std::uint8_t { tskAll, tskClear };

// One header of a tree view (its parent). Sorting goes to the view; a
// column change of one header is copied to the others and repaints the
// rows.
class TUiMapTreeViewHeader : public TUiSpeedHeader {
public:
  explicit TUiMapTreeViewHeader(TUiMapTreeView* AView);
  TUiMapTreeView& View() const { return *FView; }

  void Click() override;
  void CmdSort() override;
  void ColsChanged() override;
  // At once while a drag resizes, else later.
  void ParentInvalidate() override;
  void TrackBegin() override;
  void TrackEnd() override;

private:
  TUiMapTreeView* FView;
};

class TUiMapTreeView : public TUiMainControl {
public:
  static constexpr int MaxHeaders = 4;
  static constexpr int MaxSpacerGroups = 8;

  // Side > 0 becomes the view's tag. A grid (AGrid) shows side ASide only
  // (when at least 0) without selection, with grid lines, the lowered
  // border and no tab stop, aligned to the parent's client area.
  TUiMapTreeView(TComponent* AOwner, TVtMapTree& ATree, TVtSide ASide = 0, bool AGrid = false);
  ~TUiMapTreeView() override;

  TVtMapTree& Items() const { return *FItems; }
  int ItemCount() const { return FItemCount; }
  int RowHeight() const { return FRowHeight; }
  int TopRow() const { return FTopRow; }
  // Clamped to the rows; moves the body's pixels and the scroll bar.
  void SetTopRow(int Value);
  int VisibleRows() const { return FVisibleRows; }
  int BodyMinHeight() const { return FBodyMinHeight; }
  void SetBodyMinHeight(int Value);
  bool SelectionHidden() const { return FSelectionHidden; }
  void SetSelectionHidden(bool Value);
  const TUiTreePos& Cur() const { return FCur; }
  const TUiTreePos& Anchor() const { return FAnchor; }
  TUiTreeChangedNeeds PendingNeeds() const { return FPendingNeeds; }

  // The row height for a text height under the current ShowLines.
  int CalcRowHeight(int ATextHeight) const;

  // --- Headers and spacers
  int HeaderCount() const { return FHeaderCount; }
  // Clamped to 1 .. 4; new headers copy header 0; Cur and Anchor are cut
  // to the headers that exist.
  void SetHeaderCount(int Value);
  TUiMapTreeViewHeader& Headers(int Index) const;
  int HeaderHeight() const;
  // HeadersWidth div HeaderCount; the last header also the remainder.
  int HeaderWidth(int Index) const;
  int HeadersWidth() const { return FHeadersWidth; }
  TVtSide HeaderSide(int Index) const;
  void SetHeaderSide(int Index, TVtSide Value);
  // The highest header showing ASide, -1 for none.
  int HdrIndexOf(TVtSide ASide) const;
  TPopupMenu* HeaderPopupMenu() const;
  void SetHeaderPopupMenu(TPopupMenu* Value);
  int SpacerCount() const { return FSpacerCount; }
  void SetSpacerCount(int Value);
  bool SpacersVisible(int Index) const;
  void SetSpacersVisible(int Index, bool Value);
  // ScaleValue(30) per spacer when the group in front of header Index shows.
  int SpacersWidth(int Index) const;
  TCustomImageList* SpacerImages(int Index) const;
  void SetSpacerImages(int Index, TCustomImageList* Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  // --- Drawing options (a change repaints)
  bool ShowExpandedBtn() const { return FShowExpandedBtn; }
  void SetShowExpandedBtn(bool Value);
  bool ShowItemSpot() const { return FShowItemSpot; }
  void SetShowItemSpot(bool Value);
  bool ShowLeafImage() const { return FShowLeafImage; }
  void SetShowLeafImage(bool Value);
  bool ShowLevels() const { return FShowLevels; }
  void SetShowLevels(bool Value);
  bool ShowLines() const { return FShowLines; }
  void SetShowLines(bool Value);
  bool ShowWS() const { return FShowWS; }
  void SetShowWS(bool Value);
  bool SelAllowed() const { return FSelAllowed; }
  // Any change clears the selection.
  void SetSelAllowed(bool Value);
  bool SelThemeAllowed() const { return FSelThemeAllowed; }
  void SetSelThemeAllowed(bool Value);
  // The themed selection look is never in use on this platform.
  bool GetSelThemed() const { return false; }
  // Images are drawn while DimPct is below 50.
  bool GetShowImages() const { return DimPct() < 50; }
  // The application-starting cursor on the body, else the arrow.
  void SetBusy(bool Value);
  bool ColClickEnabled = false;

  // --- Columns (header 0 holds the layout)
  int ColAdd();
  void ColClear();
  void ColAssign(const TUiMapTreeView& AOther);
  void ColAutoSize();
  void ColBeginUpdate();
  void ColEndUpdate();
  // Width without the cell insets.
  void CmdColResize(int ACol, int AWidth);
  void CmdColShow(int ACol, bool AShow);
  int ColCount() const;
  const std::string& ColText(int ACol) const;
  void SetColText(int ACol, const std::string& Value);
  bool ColVisible(int ACol) const;
  int ColVisibleWidth(int ACol) const;
  bool ColIsVariable(int ACol) const;
  void SetColIsVariable(int ACol, bool Value);
  int ColNextVisible(bool AForward, int AFrom) const;
  // Header 0's width less the insets; writing sets it in every header.
  int ColWidth(int ACol) const;
  void SetColWidth(int ACol, int Value);
  // --- For accessibility (UiTreeAccessible.cpp): the rectangle (body
  // coordinates) of column ACol of header AHdr on row ARow, and its text
  // (empty for a row not on the page).
  TRect CellRect(int ARow, int AHdr, int ACol) const;
  std::string CellText(int ARow, int AHdr, int ACol);
  void BodyCreateWnd() override;

  // --- Sorting, type-ahead, in-place editing, hints (UiMapTreeSearch.cpp).
  // Column 0 (the names) sorts the same on every side and shows its arrow in
  // every header; other columns sort by their own header's side.
  void CmdSortBy(TVtSide ASide, int AKey, bool ADesc);
  void CmdSortByCol(int AHdr, int ACol, bool ADesc);
  void CmdSortBySpacer(int AHdr, int ASpacer, bool ADesc);
  void UpdateHeadersSort();
  void HeaderSetHot(int AHdr, int ASpacer);
  void HeaderSetSort(int AHdr, int ASpacer, bool ADesc);
  // The spacer header cell at a point of the view; the outputs stay unchanged when none.
  bool HitTest(int X, int Y, int& AHdr, int& ASpacer) const;
  int SortSpacerHdr() const { return FSortSpacerHdr; }
  int SortSpacer() const { return FSortSpacer; }
  bool SortSpacerDesc() const { return FSortSpacerDesc; }
  int HotSpacerHdr() const { return FHotSpacerHdr; }
  int HotSpacer() const { return FHotSpacer; }
  const std::string& SearchStr() const { return FSearchStr; }
  bool Searching() const;
  // Ends a search.
  void SearchTimerTimer(void* Sender);
  // Edits the cursor node's name under header AHdr in the floating edit.
  void Rename(int AHdr);
  PVtNode RenameNode() const { return FRenameNode; }
  void RenameHidden(void* Sender, const std::string& AText, bool ACancelled);
  void BodyHintShow(THintInfo& AHintInfo) override;
  void BodyKeyPressW(char16_t& Key) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseLeave() override;
  void CancelMode() override;
  void Parented() override;

  // --- Cursor and selection (UiMapTreeInput.cpp). The cursor is a row and
  // a range of headers; selecting applies to the sides under that range.
  TUiTreeActiveMode ActiveMode() const { return FActiveMode; }
  TVtSides GetCurSides() const { return SidesOf(FCur.Range); }
  TVtSides SidesAll() const;
  TVtSides SidesOf(const TVtIntegerRange& ARange) const;
  // Whether every side of ASides shows selected on ANode, the pending
  // change of a mouse selection included.
  bool SelFind(PVtNode ANode, TVtSides ASides);
  bool Exists(PVtNode ANode, TVtSide ASide) const { return FItems->GetExists(ANode, ASide); }
  // Body coordinates to a position; true when the point lies on a row.
  bool FindPos(int X, int Y, TUiTreePos& APos);
  void IncPos(TUiTreePos& APos, int N);
  TUiTreeChangedNeeds SetCur(const TUiTreePos& APos, bool AExtend, bool AKeep, bool ADefer);
  TUiTreeChangedNeeds MoveTo(const TUiTreePos& APos, bool AExtend, TScrollStyle AStyle);
  TUiTreeChangedNeeds ScrollToCur(TScrollStyle AStyle);
  TUiTreeChangedNeeds VScrollTo(int ARow, bool ADeferBar);
  TUiTreeChangedNeeds VScrollFixup();
  void Notify(TUiTreeChangedNeeds ANeeds);
  void CmdMoveTo(const TUiTreePos& APos, bool AExtend, TScrollStyle AStyle);
  void CmdMoveBy(int N, bool AExtend);
  void CmdMoveToNode(PVtNode ANode, const TVtIntegerRange* ARange = nullptr);
  void CmdMoveToParent(bool ACollapseFirst);
  void CmdMove(TUiTreeMoveKind AKind, bool AExtend);
  void CmdExpand(TUiTreeExpandKind AKind, bool AExpand);
  void CmdDblClick();
  void CmdSelect(TUiTreeSelectKind AKind);
  void CmdSelectAdd(PVtNode ANode);
  void CmdSelectCustom(const TVtSelectCustomCallback& ACallback);
  void CmdScrollToCur();
  void CmdVScroll(TScrollCode ACode, int APosition, bool ADeferBar);
  void CmdVScrollTo(int ARow, bool ADeferBar);
  void CmdPopup();
  // The key table; true when the key was handled.
  bool CmdPerform(std::uint16_t AKey, TShiftState AShift);
  // One step of a drag selection (the 40 ms timer's tick).
  void ActiveTimerTick(void* Sender);
  bool ActiveTimerRunning() const;
  // Whether this is the one-column single-selection tree of dialogs.
  virtual bool IsSimpleTree() const { return false; }

  void BodyCancelMode() override;
  void BodyClick() override;
  // The visible column of the header under body x AX: the last one when AX
  // lies right of them all, -1 left of the header or with none visible.
  int ColAtX(int AX) const;
  void BodyDblClick() override;
  void BodyFocusChanged() override;
  void BodyKeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void BodyKeyUp(std::uint16_t& Key, TShiftState Shift) override;
  void BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyMouseMove(TShiftState Shift, int X, int Y) override;
  void BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

  // --- Repainting
  // Rows AFirst..ALast (ALast < 0: AFirst alone), cut to the rows shown.
  void InvalidateItems(int AFirst, int ALast);
  void InvalidateCur();
  // Under every header, the strip of columns AFirst..ALast over the body.
  void InvalidateCols(int AFirst, int ALast);
  void InvalidateHeader(int AHdr, int ASpacer);

  // --- Hooks
  virtual void BodyHeightChanged() {}
  virtual void ColClick(int /*ACol*/) {}
  virtual void ColsChanged() {}
  virtual void DrawColBG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol);
  virtual void DrawColFG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol);
  virtual void DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol);
  virtual void DrawItem(const TRect& R, PVtNode ANode, int ARow, int AHdr);
  virtual void DrawItemImage(const TRect& R, PVtNode ANode, int ARow, int AHdr);
  virtual void DrawItemSpot(const TRect& R, PVtNode ANode, int ARow, int AHdr);
  virtual void DrawSpacer(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ASpacer);
  virtual void DrawSpacerBGPrep(PVtNode ANode, int ARow, int AHdr, int ASpacer);
  virtual TAlignment GetColAlignment(PVtNode /*ANode*/, int /*ARow*/, int /*AHdr*/, int /*ACol*/)
  {
    return taLeftJustify;
  }
  virtual TUiDrawSegDynArray GetColSegs(PVtNode /*ANode*/, int /*ARow*/, int /*AHdr*/, int /*ACol*/) { return {}; }
  virtual bool GetColShowWS(PVtNode /*ANode*/, int /*ARow*/, int /*AHdr*/, int /*ACol*/) { return FShowWS; }
  virtual std::string GetColTextEx(PVtNode /*ANode*/, int /*ARow*/, int /*AHdr*/, int /*ACol*/, int /*AWidth*/)
  {
    return {};
  }
  virtual int GetItemImageIndex(PVtNode /*ANode*/, int /*ARow*/, int /*AHdr*/) { return -1; }
  virtual TColor GetItemSpotColor(PVtNode /*ANode*/, int /*ARow*/, int /*AHdr*/) { return clBlack; }
  virtual TVtSides GetSearchSides(PVtNode /*ANode*/) { return {}; }
  virtual int GetSpacerImageIndex(PVtNode /*ANode*/, int /*AHdr*/, int /*ASpacer*/) { return -1; }
  virtual void NotifyEx(TUiTreeChangedNeed /*ANeed*/) {}
  virtual void RenameApply(PVtNode /*ANode*/, int /*AHdr*/, const std::string& /*AText*/) {}
  virtual void RenameCleanup();
  virtual void RenameInit(bool& AStem);
  virtual void SearchStrChanged() {}
  virtual int SortIndexOf(int ASortKey) { return ASortKey; }
  virtual int SortKindOf(int AIndex) { return AIndex; }
  virtual void TrackEnd() {}
  virtual void VScrollUpdate() {}
  virtual int ColKindOf(int ACol) { return ACol; }

  // The text of a cell: empty under the in-place editor, else GetColTextEx.
  std::string GetColText(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth);
  bool GetDrawSelected(PVtNode ANode, int AHdr);
  bool GetDrawSpacerSelected(PVtNode ANode, int AHdr);
  // Whether a later visible sibling of ANode exists on ASide.
  bool NotLast(PVtNode ANode, TVtSide ASide) const;

  // --- Main control
  void BodyFontChanged() override;
  void BodyPaint() override;
  void RepositionControls(const TRect& R) override;
  void PerformUpdate() override;
  void DoPaint() override;
  void DoResize() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  // Sets the header ranges of the cursor and the anchor, rows and nodes kept
  // (a view whose sides were exchanged).
  void SetHeaderRanges(const TVtIntegerRange& ACur, const TVtIntegerRange& AAnchor)
  {
    FCur.Range = ACur;
    FAnchor.Range = AAnchor;
  }

  bool FKeyHandled = false;
  int FRenameHdr = -1;
  PVtNode FRenameNode = nullptr;
  std::string FRenameText;

private:
  // Body x of header AHdr's columns; the part of its rows (one more after a divider).
  int HeaderLeft(int AHdr) const;
  int HeaderPartLeft(int AHdr) const;
  void StopActiveTimer();
  // The type-ahead part of key-down; true when the key is done with.
  bool SearchKeyDown(std::uint16_t& Key);
  // Where column 0's text starts in a cell starting at ACellLeft, as painted.
  int TextLeft(PVtNode ANode, int ACellLeft) const;
  // Column 0 after the indentation: spot and leaf image, or box and image, and the gap to the text.
  int ItemContentWidth(PVtNode ANode) const;
  void EndSpacerPress();
  // Mouse-up and cancel: the pending selection goes to the tree.
  void EndActiveMode();
  void TreeCountChanged(void* Sender, std::int32_t ARow, std::int32_t ADelta);
  void TreeRangeChanged(void* Sender, std::int32_t AFirst, std::int32_t ALast);
  void TreeNodeVisibleChanged(void* Sender, PVtNode ANode, std::int32_t ARow);
  void TreeSelChanged(void* Sender);
  void TreeSortChanged(void* Sender);
  void VScroll(void* Sender, TScrollCode ACode, int& APos);
  void ImageListChange(void* Sender);

  void PaintRow(const TRect& R, PVtNode ANode, int ARow);
  void PaintCell(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol);
  void DrawExpandBox(const TRect& C, int AMid, PVtNode ANode);
  void FillBG(const TRect& R);
  void UpdateRowHeight();
  void UpdateScrollBar();
  void UpdateVisibleRows();
  void Need(TUiTreeChangedNeed ANeed);
  int PageRows() const;
  void ImagesLink(TCustomImageList*& AField, TChangeLink& ALink, TCustomImageList* AValue);

  TVtMapTree* FItems;  // observed
  int FItemCount = 0;
  int FRowHeight = 1;
  int FTopRow = 0;
  int FVisibleRows = 1;
  int FBodyMinHeight = -1;
  int FBodyHeight = -1;
  int FHeaderCount = 0;
  std::array<TUiMapTreeViewHeader*, MaxHeaders> FHeaders{};  // owned (component tree)
  int FHeadersWidth = 0;
  int FSpacerCount = 0;
  std::array<bool, MaxSpacerGroups> FSpacersVisible{};
  std::vector<TCustomImageList*> FSpacerImages;            // observed
  std::vector<std::unique_ptr<TChangeLink>> FSpacerLinks;
  TCustomImageList* FImages = nullptr;                     // observed
  std::unique_ptr<TChangeLink> FImagesLink;
  TUiTreePos FCur;
  TUiTreePos FAnchor;
  TUiTreeActiveMode FActiveMode = tamNone;
  TTimer* FActiveTimer = nullptr;  // owned (component tree)
  TPoint FDragPoint{};
  TTimer* FSearchTimer = nullptr;  // owned (component tree)
  std::string FSearchStr;             // the pointer in body coordinates while the button is held
  bool FExpanding = false;         // set while a box click toggles a node
  TUiTreeChangedNeeds FPendingNeeds;
  bool FScrollBarPending = false;
  bool FSelectionHidden = false;
  int FHotSpacerHdr = -1, FHotSpacer = -1;
  int FPressedSpacerHdr = -1, FPressedSpacer = -1;
  bool FSpacerPressed = false;
  int FSortSpacerHdr = -1, FSortSpacer = -1;
  bool FSortSpacerDesc = false;
  bool FShowExpandedBtn = true;
  bool FShowItemSpot = false;
  bool FShowLeafImage = false;
  bool FShowLevels = true;
  bool FShowLines = false;
  bool FShowWS = false;
  bool FSelAllowed = true;
  bool FSelThemeAllowed = false;
  bool FRegistered = false;
};
