// The picture view: the window content of a picture comparison. Three
// picture panes (left and right pictures side by side or stacked, the
// difference picture in a row below them), a column of controls beside the
// difference picture (offset, zoom slider with actual-size and fit buttons,
// the tolerance and blend sliders, the pixel details), the metadata panel
// with the tag tree on the right and the path and info bars above.
//
// Panes are addressed by fsLeft, fsRight and fsCenter (the difference
// picture). The three panes scroll together: each shows the same point of
// the common canvas (the sides placed by the session's offsets) at its top
// left, whatever its zoom. Zoom steps are PixZoomPcts; under Fit to Window
// each pane gets the largest zoom (at most 100 %) at which its picture fits,
// small pictures enlarged by whole multiples toward 64 pixels, and the
// slider never goes below the zoom at which every picture fits.
//
// Pictures are painted from the session's memory under the session lock:
// an opaque working bitmap (or the difference picture) is wrapped as a
// QImage::Format_RGB32 without copying, only while no job runs (a map job
// replaces them); a picture with transparency is painted from a
// premultiplied private copy (PremultipliedPanes), which stays through jobs.
// Pointer tracking and the pixel details read the working bitmaps under the
// lock and never while a job runs.
//
// The pointer's place is marked on the two other panes by a shadow cursor
// (TPixShadowCursor), a cross-hair child of the pane's panel, transparent to
// the mouse, painted at 60 % opacity with its centre cut out; the pixels
// around the pointer (9 x 9) are shown per side in the control column.
//
// The control column keeps a fixed dark look (light labels on 0x232E2E)
// whatever the theme. Main thread only.
#pragma once

#include "DvColors.h"
#include "PixColors.h"
#include "PixSession.h"
#include "PixViewStates.h"
#include "UiControls.h"
#include "UiMapTreeView.h"
#include "ViewFile.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <string>

class TTimer;
class TUiActivePanel;
class TUiActivePanelView;
class TUiImage;
class TUiLabel;
class TUiPanel;
class TUiScrollBox;
class TUiSplitter;
class TUiSpeedButton;
class TUiTrackBar;
class TPixView;

// The three panes.
inline constexpr TFileSide PixPanes[] = {fsLeft, fsRight, fsCenter};

inline constexpr TVtResourceString SPixColTags{"viewpix.scoltags", "Metadata"};
inline constexpr TVtResourceString SPixOffset{"viewpix.soffset", "Offset:"};
inline constexpr TVtResourceString SPixZoom{"viewpix.szoom", "Zoom:"};
inline constexpr TVtResourceString SPixTolerance{"viewpix.stolerance", "Tolerance:"};
inline constexpr TVtResourceString SPixBlend{"viewpix.sblend", "Blend:"};
inline constexpr TVtResourceString SPixDetails{"viewpix.sdetails", "Pixel details:"};
inline constexpr TVtResourceString SPixGhostHint{"viewpix.sghosthint", "Ghost Mode|Shows or hides ghost of pictures."};
inline constexpr TVtResourceString SPixDetailsInfo{"viewpix.sdetailsinfo", "X:%0:d Y:%1:d\nRGB:%2:d,%3:d,%4:d\nA:%5:d"};
inline constexpr TVtResourceString SPixZoomValue{"viewpix.szoomvalue", " %0:d%%"};
inline constexpr TVtResourceString SPixSize{"viewpix.ssize", "%0:d x %1:d"};
inline constexpr TVtResourceString SFlipped{"viewpix.sflipped", "Flipped"};
inline constexpr TVtResourceString SRotated{"viewpix.srotated", "%s Rotated"};
inline constexpr TVtResourceString SRotatedLongHint{"viewpix.srotatedlonghint", "Sets %s rotation for picked picture."};
inline constexpr TVtResourceString SScaled{"viewpix.sscaled", "%d%% Scaled"};
inline constexpr TVtResourceString SPixPictureNoMemory{"viewpix.spicturenomemory",
                                                       "Out of memory: the picture (%0:d x %1:d) is too large for the Clipboard."};
// The largest picture Copy puts on the clipboard, in bytes of its pixels.
inline constexpr std::int64_t PixClipboardMaxBytes = std::int64_t{1} << 30;

// Fmt filled with the angle of Rotate ("0", "90", "180" or "270" and the
// degree sign).
std::string FormatRotateStr(const std::string& Fmt, TPixRotate Rotate);
// Rotate turned by Delta quarter turns clockwise.
TPixRotate PixRotateBy(TPixRotate Rotate, int Delta);
// The transforms after a flip: the mirroring toggled, and a vertical flip
// (a mirroring plus a half turn) of an unturned or half-turned picture, or a
// horizontal flip of a quarter-turned one, turned by 180 degrees.
void PixFlipped(bool& Flip, TPixRotate& Rotate, bool Vertical);

// The picture view's info bar items after the file view's eight.
inline constexpr int PixInfoSize = 8, PixInfoFlipped = 9, PixInfoRotated = 10, PixInfoScaled = 11, PixInfoCount = 12;

// The zoom steps in per cent.
inline constexpr std::array<std::int32_t, 17> PixZoomPcts{1,   5,   10,  20,  35,   50,   75,   100, 150,
                                                           200, 300, 400, 600, 800, 1000, 1500, 2000};
// The next step below (Out) or above Current; Current itself when none.
std::int32_t PixZoomStep(std::int32_t Current, bool Out);
// The zoom at which a W x H picture fits AW x AH (1 .. 100); with Small a
// picture below 64 pixels on both sides is enlarged by whole multiples of
// 100 toward 64 pixels.
std::int32_t PixFitZoom(std::int32_t AW, std::int32_t AH, std::int32_t W, std::int32_t H, bool Small);
// V x Zoom div 100 and V x 100 div Zoom, truncating toward zero.
inline std::int64_t PixZoomVal(std::int64_t V, std::int32_t Zoom) { return V * Zoom / 100; }
inline std::int64_t PixZoomReverseVal(std::int64_t V, std::int32_t Zoom) { return V * 100 / Zoom; }

// The font definition of tag and metadata lists in the file colours.
inline constexpr std::int32_t PixTagFontIndex = 104;

// The pointer's cross-hair on another pane.
class TPixShadowCursor : public TUiCustomControl {
public:
  explicit TPixShadowCursor(TComponent* AOwner);

  static constexpr double Alpha = 0.6;
  int Border = 1;
  int ArmLen = 6;
  int LineWidth = 1;

  // The centre square covers P (in the parent's coordinates).
  void MoveTo(TPoint P);
  // The size and the plus-shaped region with its centre cut out.
  void UpdateRegion();
  // Above its siblings (the pane's scroll box).
  void Raise();

  void CreateWnd() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void DoPaint() override;
};

// One side's pixels around the pointer, dy and dx from -4 to 4.
struct TPixDetailsCell {
  TPixel32 Pixel{};
  bool Valid = false;
};
using TPixDetailsGrid = std::array<std::array<TPixDetailsCell, 9>, 9>;

// The tag tree of the metadata panel: column 0 the names, columns 1 and 2
// the values of the left and right sides.
class TPixTreeView : public TUiMapTreeView {
public:
  TPixTreeView(TPixView& AView, TPixMapTree& ATree);

  TPixView& View() const { return *FView; }
  TPixSession& Session() const;

  void ColClick(int ACol) override;
  std::string GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth) override;
  TVtSides GetSearchSides(PVtNode ANode) override;
  TUiDrawSegDynArray GetColSegs(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  void DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  // The file colours' conditions of a cell: cursor, selection, stripe and,
  // for a collapsed row, its differences on the column's side (both in
  // column 0).
  TFileColorConditions GetConditions(PVtNode ANode, int ARow, int AHdr, int ACol);
  void TrackEnd() override;
  void NotifyEx(TUiTreeChangedNeed ANeed) override;
  // While a search text is typed, the status bar shows it.
  void SearchStrChanged() override;

private:
  TPixView* FView;
};

struct TPixDragData {
  TPoint StartCursor;
  bool Moved = false;
  TPoint StartPos;
};

class TPixView : public TFileView {
public:
  explicit TPixView(TComponent* AOwner);
  ~TPixView() override;

  // --- Design
  TUiPanel* MainPanel = nullptr;
  TUiSplitter* TagSplitter = nullptr;
  TUiPanel* NonTagPanel = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiSplitter* CenterSplitter = nullptr;
  TUiPanel* LeftPanel = nullptr;
  TUiPanel* RightPanel = nullptr;
  TUiPanel* CenterPanel = nullptr;
  TUiPanel* ViewPanel = nullptr;
  TUiPanel* TagPanel = nullptr;
  TUiPanel* SpecPanel = nullptr;
  TUiLabel* OffsetLbl = nullptr;
  TUiLabel* OffsetEditLbl = nullptr;
  TUiLabel* ZoomLbl = nullptr;
  TUiLabel* ZoomEditLbl = nullptr;
  TUiTrackBar* ZoomEdit = nullptr;
  TUiSpeedButton* ZoomActualBtn = nullptr;
  TUiSpeedButton* ZoomFitBtn = nullptr;
  TUiActivePanelView* DiffModePanelView = nullptr;
  TUiActivePanel* TolerancePanel = nullptr;
  TUiLabel* ToleranceLbl = nullptr;
  TUiLabel* ToleranceEditLbl = nullptr;
  TUiTrackBar* ToleranceEdit = nullptr;
  TUiSpeedButton* ToleranceGhostBtn = nullptr;
  TUiActivePanel* BlendPanel = nullptr;
  TUiLabel* BlendLbl = nullptr;
  TUiLabel* BlendEditLbl = nullptr;
  TUiTrackBar* BlendEdit = nullptr;
  TUiLabel* DetailsLbl = nullptr;
  TTimer* DragTimer = nullptr;

  std::array<TUiPanel*, 3> ImagePanels{};
  std::array<TUiScrollBox*, 3> ScrollBoxes{};
  std::array<TUiImage*, 3> Images{};
  std::array<TPixShadowCursor*, 3> ShadowCursors{};
  std::array<TUiPanel*, 2> DetailsColorsPanels{};
  std::array<TUiLabel*, 2> DetailsInfoLbls{};
  std::array<TPixDetailsGrid, 2> Details{};
  TPixTreeView* TagEditor = nullptr;

  // --- Run-time state
  TFileSide Cur = fsLeft;
  std::int32_t CenterRatio = 500, LeftRatio = 500, TagLeftRatio = 500;
  TPoint Offset{};
  std::int32_t SideFitZoom = 100;
  TPixDragData DragData;
  bool InScrollSync = false;
  // Control values changed while a comparison ran: applied once after it.
  bool ChangesPending = false;
  // The largest picture Copy puts on the clipboard, in bytes of its pixels.
  std::int64_t ClipboardMaxBytes = PixClipboardMaxBytes;

  // --- Accessors
  TPixSession* GetSession() const;
  TPixViewState* PixViewState() const;
  TWinControl* GetMainControl(TFileSide Side) override;
  // Pictures stacked (the narrow layout).
  bool Stacked() const;
  // Fit to Window: the check of the zoom-fit command.
  bool ZoomFit() const { return FZoomFit; }
  void SetZoomFit(bool Value);
  int NonTagPanelHeight() const;
  int InputPanelHeight() const;
  int TagColWidth() const;

  // --- Zoom
  std::int32_t ZoomPctEx(TFileSide Pane) const;
  std::int64_t ZoomVal(TFileSide Pane, std::int64_t V) const { return PixZoomVal(V, ZoomPctEx(Pane)); }
  std::int64_t ZoomReverseVal(TFileSide Pane, std::int64_t V) const { return PixZoomReverseVal(V, ZoomPctEx(Pane)); }
  void Zoom(TFileSide Pane, bool Out);
  void ZoomChanged(bool SaveState, bool Relayout);
  void ZoomEditChange(void* Sender);
  void ZoomEditMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void ZoomActualClick(void* Sender);
  void ZoomFitClick(void* Sender);

  // --- Layout
  void UpdateLayout() override;
  void UpdateSpecInfo() override;
  void UpdateLayoutEx();
  void UpdateCursors();
  void ViewResize(void* Sender);
  void NonTagPanelResize(void* Sender);
  void SpecPanelResize(void* Sender);
  void SplitterMoved(void* Sender);
  void CenterSplitterCanResize(void* Sender, int& NewSize, bool& Accept);
  void CenterSplitterMoved(void* Sender);
  void TagSplitterCanResize(void* Sender, int& NewSize, bool& Accept);
  void TagSplitterMoved(void* Sender);
  void SplitterPaint(void* Sender);
  void ImagePanelPaint(void* Sender);
  void ImagePaint(void* Sender);

  // --- Scrolling and panning
  // The canvas point at a pane's picture point, and back.
  TPoint PaneToCanvas(TFileSide Pane, TPoint P) const;
  TPoint CanvasToPane(TFileSide Pane, TPoint P) const;
  void ScrollBoxScroll(void* Sender);
  void ScrollBoxScrollBy(TUiScrollBox* Box, int DX, int DY);
  void ImageMouseDown(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageMouseUp(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  void ImageMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void ImageMouseWheelHorz(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void ScrollBoxKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void DragTimerTimer(void* Sender);
  // The session's offset becomes Value.
  void OffsetSet(TPoint Value);
  void OffsetResetClick(void* Sender);
  // The difference mode's page and its slider from the session; a slider
  // moved sets the session's tolerance or blend and compares again.
  void DiffControlsUpdate();
  void ToleranceEditChange(void* Sender);
  void BlendEditChange(void* Sender);
  void ToleranceGhostClick(void* Sender);
  // While the session's job runs only ChangesPending is set; otherwise
  // ProcessChanges.
  void ProcessChangesDelayed();
  // The controls' values (blend, offset, ghost, tolerance) become the
  // session's, when any differs, and the session compares again.
  void ProcessChanges();
  // The current pane; a side also becomes the current side.
  void SetCur(TFileSide Pane);
  // The side of the current pane or, for the difference pane, CurSide.
  TFile2Side CurSide2() const { return CurSide == fsRight ? fsRight : fsLeft; }

  // --- Commands (ViewPixCommands.cpp), bound by name
  static const TDvViewHandler HandlerItems[];
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  void DiffToleranceExecute(void* Sender);
  void DiffRangeExecute(void* Sender);
  void DiffBlendExecute(void* Sender);
  void AutoScaleExecute(void* Sender);
  void CompareTagsExecute(void* Sender);
  void RotateRightExecute(void* /*Sender*/) { Rotate(1); }
  void RotateLeftExecute(void* /*Sender*/) { Rotate(-1); }
  void FlipHorzExecute(void* /*Sender*/) { Flip(false); }
  void FlipVertExecute(void* /*Sender*/) { Flip(true); }
  void OffsetResetExecute(void* /*Sender*/) { OffsetSet({0, 0}); }
  void BlendToggleExecute(void* Sender);
  // The full-screen window for the session and the current pane; the same
  // key leaves it.
  void FullScreenExecute(void* Sender);
  void ZoomInExecute(void* /*Sender*/) { Zoom(Cur, false); }
  void ZoomOutExecute(void* /*Sender*/) { Zoom(Cur, true); }
  void ZoomActualExecute(void* Sender) { ZoomActualClick(Sender); }
  void ZoomFitExecute(void* Sender);
  void GoLeftExecute(void* Sender);
  void GoRightExecute(void* Sender);
  void GoNextExecute(void* Sender);
  void GoPrevExecute(void* Sender);
  void SwapExecute(void* Sender) override;
  // The tag tree's selected values on the current side (a single leaf row's
  // bytes as hex), or the current pane's picture.
  void CopyExecute(void* Sender);
  // The text and bytes Copy puts on the clipboard from the tag tree.
  void TagCopyData(std::string& Text, TVtBytes& Bytes);
  // The current side's rotation turned by Delta quarter turns; its
  // mirroring toggled (a vertical flip also turns it, see PixFlipped).
  void Rotate(int Delta);
  void Flip(bool Vertical);
  // The mode commands, the offset reset and the zoom commands from the
  // session and the view.
  void DiffModeActionsUpdate();

  // --- Info bars (ViewPixCommands.cpp)
  // Items 8 to 11 of Side's info bar from its content.
  void SpecInfoFill(TFile2Side Side);
  void SpecInfoFlippedClick(void* Sender);
  void SpecInfoRotatedListClick(void* Sender);
  void SpecInfoRotatedClick(void* Sender);

  // --- Pointer and pixel details (ViewPixPointer.cpp)
  void ImageMouseMove(void* Sender, TShiftState Shift, int X, int Y);
  void DetailsColorsPanelPaint(void* Sender);
  void DetailsClear();
  // The picture shown in a pane for painting: a view of the session's
  // memory or the private copy; null while there is none to show. Call
  // under the session lock.
  QImage PaneImage(TFileSide Pane);

  // --- Tag tree (ViewPixPointer.cpp)
  void TagEditorCurChanged();
  void TagEditorDblClick(void* Sender);
  void TagEditorMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  // The tag tree's colours, font, whitespace and names column from the
  // file colours, the view state and the session state.
  void TagEditorUpdate();
  // The names column's width from the session state, while the tree is
  // wide enough for three columns.
  void TagNameColApply();

  // The picture colours become the session state's working copies.
  void ColorsToState();

  // What of the view waits for the next settings pass (PropsChangedEx),
  // worked off in this order: the difference-mode commands and controls
  // from the session (needViewDiffModeActions), the panes' background
  // (needViewImages), the session state's colours with a new difference
  // picture (needViewSessionState) and the tag tree's colours, font,
  // whitespace and name column (needViewTagEditor). A change asks for only
  // what it touches, so a new background repaints the panes and compares
  // again, the checkerboard switch compares nothing.
  enum TPixViewNeed : std::uint8_t { needViewDiffModeActions, needViewImages, needViewSessionState, needViewTagEditor };
  using TPixViewNeeds = TVtSet<TPixViewNeed>;
  TPixViewNeeds Needs;

  // --- Overrides
  // The file view's registration, then the picture colours' notices.
  void RegisterEx() override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  void Parented() override;
  void ActiveChanged() override;
  void SessionJobStatusChanged(void* Sender) override;
  void SessionJobProgressChanged(void* Sender) override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SessionConLoaded(void* Sender, TFileSide Side) override;
  TUiSpeedBar* SpecInfoBarCreate(TWinControl* Parent, TFileSide Side) override;
  bool SpecInfoBarEquals(int Index) override;
  int GetSpecInfoBarCount() override { return PixInfoCount; }
  // A drop on a side pane goes to its side; on the difference row to the
  // left side when its path is empty, else to the right when that is.
  TFileSide DropFilesSide(int X, int Y) override;
  void EnableControlsEx() override;
  // The tag tree holds the active control.
  bool GetCurIsTag();
  bool GetEditActive() override;
  // Control+A in the tag tree selects every row.
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;

  // --- Position across reloads (ViewPixCommands.cpp)
  struct TPixViewPos {
    const TPixContent* Con = nullptr;
    std::string LongName;
    bool UseOther = false;
    bool CenterCur = false;
    bool TreeFocused = false;
  };
  TPixViewPos Pos;
  int PosRowOffset = 0;
  void SessionStorePos(void* Sender) override;
  void SessionRestorePos(void* Sender) override;
  void PosInit();
  bool PosApply();
  void PosClear();

  // The pane of a pane control (its Tag), -1 for none.
  static int PaneOf(void* Sender);

protected:
  bool FParented = false;

private:
  void BuildPanes();
  void BuildControlColumn();
  // The size of the picture shown in a pane (0 x 0 for none), read under
  // the lock while no job runs and remembered for the job's time.
  TSize PanePictureSize(TFileSide Pane);
  bool JobRunning() const;

  bool FZoomFit = true;
  bool FUpdatingControls = false;
  bool FApplyingChanges = false;
  bool FColorsRegistered = false;
  std::array<TSize, 3> FPictureSizes{};
  // PremultipliedPanes: the private copies of transparent pictures and the
  // bitmaps they were made from.
  std::array<QImage, 3> FPremultiplied{};
  std::array<const void*, 3> FPremultipliedOf{};
};

class TPixCompareView : public TPixView {
public:
  static const TViewClassRec ClassRec;
  using TPixView::TPixView;
  TVtPersistentClass ViewStateClass() const override { return &TPixCompareState::ClassRec; }
  TVtPersistentClass ViewCommandsClass() const override;
  TInfoDialogClass InfoDialogClass() const override;
  TReportDialogClass ReportDialogClass() const override;
  // The Rules command opens the replacements page.
  TSettingsFrameClass RulesFrameClass() const override;
};
