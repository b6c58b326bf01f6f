// The drawn, scrollable text view of one side of a text comparison (or of a
// one-line details pane). The editor owns no text: every line, segment, gap
// and colour comes from the descendant through the virtual operations below,
// each read under Lock/Unlock; the editor lays lines out lazily in a bounded
// cache, keeps its page, scrolls, hit-tests and reports what changed.
//
// The unit is split by topic, one source file each:
// - UiTextEditor.cpp: the model (positions, the layout cache, the page), the
//   layout walker TUiTextEnum, the data-source calls, change notification,
//   update brackets, changed lines and hit testing;
// - UiTextEditorLayout.cpp: one line's widths, wrapped rows and coloured
//   fragments;
// - UiTextEditorPage.cpp: the children's drawing coordinates, the page,
//   vertical and horizontal scrolling, scroll bars and child placement;
// - UiTextEditorPaint.cpp: construction of the children, the painting of
//   body, gap bars, ruler, gutter and navigation column, the children's
//   event forwarding and the properties that only repaint;
// - UiTextEditorSel.cpp: the selection, the caret, the mouse and the wheel;
// - UiTextEditorNav.cpp: the caret moves and the scrolling commands.
// Editing and input get files of their own (their places are marked below).
//
// Coordinates. Lines count from 0; a position within a line counts UTF-16
// units from 1 (position k stands before character k; TVtLineW::GetCount is
// the position after the last character). The walker knows one more line,
// LineCount, without characters: it carries a gap after the last line.
// Horizontal positions within a row are summed in double, stored widths are
// single precision.
//
// The children (body, gutter, ruler) draw in a virtual document space: each
// keeps the document point at its visible top-left corner (its origin),
// created at (0, 500,000). Qt's backing store holds the drawn pixels of the
// visible area only, so the cached rectangle is the visible one; ScrollBy
// moves the origin and the pixels (QWidget::scroll); a move past the cached
// area, out of 0 .. 1,000,000 vertically or a changed mapping re-bases the
// origin and repaints everything.
//
// Reading: the descendant is unlocked again on every path, and no line
// outside the side is read but the trailing gap line's gap. A layout part is
// stored only once built whole. The class-level Details is a constructor
// argument.
//
// Selection and caret: the selection is sorted line ranges plus character
// bounds on the first and last line (TUiTextSel, whose one writer SetEx
// repaints at least every changed line). Every caret move goes through
// CmdMoveTo inside an update batch (Updated, closed on the failure path too);
// scroll-to-caret, caret and clamping work asked inside a batch runs once at
// its end. The drag selection is a 40 ms TTimer reading UiCursorPos, stopped
// by any change of the line count. Body and gutter hand their mouse to the
// editor's Child... handlers.
//
// Painting: the body's paint event runs the content pass, then the floating
// pass (DrawingFloat: the gap bars, re-centred by invalidating them after each
// horizontal scroll); one QPainter::drawText per fragment, from a per-editor
// cache of the body font's style variants; every colour through DimColor
// (resolved, then VtDimColor toward scWindow). Paint, hit test and
// notification stop once the destruction began or a notification freed the
// editor; a colour call that raises ends the pass with the background filled.
//
// Editing: the editor changes no text itself. Every command asks the
// descendant (ConfirmEditEx, whose done procedure holds the command and may
// run later, against the caret, anchor and selection clamped to the text of
// that moment), then runs as one captioned group on the descendant's
// TVtEditStack (closed on the failure path too) through DeleteW/InsertW, whose
// text has line feeds only. Keys reach the editor's widget after the key
// dispatch and run the action of their QKeySequence::StandardKey meaning
// through one table (Tab, which the dispatch keeps from a control's widget,
// is taken in KeyDown); printable text and the input method's commits and
// compositions go through one text-input body (UiTextEditorInput.cpp).
#pragma once

#include "UiControls.h"
#include "UiDraw.h"
#include "UiDrawnStrip.h"
#include "UiHints.h"

#include "LclGraphics.h"
#include "LclTimer.h"
#include "VtClasses.h"
#include "VtCodePage.h"
#include "VtEditStack.h"
#include "VtLineParse.h"
#include "VtStrProcs.h"
#include "VtValueLists.h"

#include <QFont>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;
class TChangeLink;
class TCustomImageList;
class TPopupMenu;
class TTimer;
class TUiPostCallbackHandler;
class TUiScrollBar;
class TUiStatusBar;
class TUiStatusPanels;
class TUiTextEditor;
struct TCMHintShow;

enum TUiTextDetailsKind : std::uint8_t { dkDefault, dkAlign, dkHex };
// Filler where another side has text, visible characters, whitespace and
// the line-end mark.
enum TUiTextSegPart : std::uint8_t { spMissing, spNonWS, spWS };

enum TUiTextChangedNeed : std::uint8_t { needCur, needHorzCount, needPage, needSel, needTopHorz, needTopLine };
using TUiTextChangedNeeds = TVtSet<TUiTextChangedNeed>;

enum TUiTextHitPart : std::uint8_t { hpNone, hpBody, hpGapBar, hpGapBtn, hpGutter, hpGutterBtn };

enum TUiTextLinePart : std::uint8_t { lpFrags, lpMaxRowCount, lpRows, lpWidths };
using TUiTextLineParts = TVtSet<TUiTextLinePart>;
inline constexpr TUiTextLineParts AllTextLineParts{lpFrags, lpMaxRowCount, lpRows, lpWidths};

inline constexpr std::int32_t MaxStrWIndex = 2147483647;

// The small font of the ruler and the gap-bar text: "Small Fonts" 6, no
// style (the resolution is not used).
void VtSmallFont(TFont& Font, int PixelsPerInch);

// When Pos lies on Line, its character index moves by Delta, never below 1.
void UiUpdateStrW(TVtInteger2Pos& Pos, int Line, int Delta);

// Segment starts of a line, ascending; the last element is the position
// after the last segment.
struct TVtTextSegList {
  std::vector<std::int32_t> Starts;

  int Count() const { return Starts.size() < 2 ? 0 : static_cast<int>(Starts.size()) - 1; }
  // The segment i with Starts[i] <= X < Starts[i + 1]; else the final low bound.
  int IndexOf(int X) const;
  bool Matches(int I, int X) const;
};

// Text positions as the input method's 64-bit character locations: the
// line in the upper 32 bits, the character - 1 in the lower; a range adds a
// length in UTF-16 units on that line.
inline constexpr std::uint64_t UiTextLocationNotFound = 0x7FFFFFFFFFFFFFFF;
struct TUiTextLocRange {
  std::uint64_t Location = UiTextLocationNotFound;
  std::uint64_t Length = 0;
  friend bool operator==(const TUiTextLocRange&, const TUiTextLocRange&) = default;
};
constexpr std::uint64_t UiPosToLocation(TVtInteger2Pos Pos)
{
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(Pos.Line)) << 32) |
         static_cast<std::uint32_t>(Pos.Col - 1);
}

// The input method's marked text; it exists when Pos's character is above 0.
struct TUiCocoaRange {
  TVtInteger2Pos Pos{0, 0};
  std::int32_t Len = 0;

  bool Exists() const { return Pos.Col > 0; }
  friend bool operator==(const TUiCocoaRange&, const TUiCocoaRange&) = default;
};

constexpr TUiCocoaRange UiLocRangeToRange(TUiTextLocRange Range)
{
  return {{static_cast<std::int32_t>(Range.Location >> 32),
           static_cast<std::int32_t>(static_cast<std::uint32_t>(Range.Location)) + 1},
          static_cast<std::int32_t>(Range.Length)};
}
constexpr TUiTextLocRange UiRangeToLocRange(const TUiCocoaRange& Range)
{
  return {UiPosToLocation(Range.Pos), static_cast<std::uint64_t>(Range.Len)};
}

// ---------------------------------------------------------------------------
// Per-line layout records

// The start of every row after the first.
struct TUiTextRowList {
  std::vector<std::int32_t> Starts;

  int GetCount() const { return static_cast<int>(Starts.size()) + 1; }
  int GetStrWIndex(int R) const { return R < 1 ? 1 : Starts[R - 1]; }
  // The row holding position X (the last row takes all from its start on).
  int IndexOf(int X) const;
};

// Vals[k - 1]: the width of position k (the line end included);
// MissingVals[k]: filler shown after position k (aligned details only).
struct TUiTextWidthList {
  std::vector<float> MissingVals;
  std::vector<float> Vals;

  float GetVals(int K) const { return K >= 1 && K <= static_cast<int>(Vals.size()) ? Vals[K - 1] : 0.0f; }
  float GetMissingVals(int K) const
  {
    return K >= 0 && K < static_cast<int>(MissingVals.size()) ? MissingVals[K] : 0.0f;
  }
};

// One coloured run of a row.
struct TUiTextFrag {
  TColor Color = clNone;
  TBrushStyle BrushStyle = bsSolid;
  TColor FontColor = clNone;
  TFontStyles FontStyle;
  std::u16string Text;  // empty for whitespace that is not shown
  std::int32_t Start = 0;  // the line's character index of Text[0] when Text is the line's own text, else 0
  bool Marked = false;
  float Width = 0;
};
using TUiTextFragDynArray = std::vector<TUiTextFrag>;
using TUiTextFragDynArrayDynArray = std::vector<TUiTextFragDynArray>;

struct TUiTextLine {
  TUiTextFragDynArrayDynArray Frags;  // one per row up to MaxRowCount
  std::int32_t MaxRowCount = 0;
  TUiTextRowList Rows;
  TUiTextLineParts Parts;
  TUiTextWidthList Widths;

  void Init() { *this = TUiTextLine(); }
  void Invalidate(TUiTextLineParts AParts) { Parts = Parts - AParts; }
};

// The layout cache: a fixed number of lines, least recently used out first.
class TUiTextLineList {
public:
  struct TEntry {
    std::uint32_t Stamp = 0;
    TUiTextLine Line;
    std::int32_t Index = -1;  // -1: free
  };

  // 128 entries for pages below 64 lines, else twice the page.
  void SetCapacity(int N);
  int Capacity() const { return static_cast<int>(FItems.size()); }
  // The line's record, reusing the least recently used entry; valid until
  // the next GetLines or SetCapacity.
  TUiTextLine* GetLines(int Index);
  // Entries of Low .. High lose Parts and are reused first; the whole range
  // restarts the use counter.
  void Invalidate(int Low, int High, TUiTextLineParts Parts);
  std::uint32_t Counter() const { return FCounter; }
  const std::vector<TEntry>& Items() const { return FItems; }

private:
  std::vector<TEntry> FItems;
  std::uint32_t FCounter = 0;
  int FLastIndex = -1;
};

// The visible page: per line from Range.Low the gap state before it and its
// top relative to the page's top; Total is the y below the last line.
struct TUiTextPage {
  struct TGap {
    TVtTriBoolean Expanded = boolUnknown;
    std::int32_t Y = 0;
  };
  std::vector<TGap> Gaps;
  std::int32_t Total = 0;
  TVtIntegerRange Range;

  void Init(int Low);
  void Add(TVtTriBoolean Expanded, int Height);
  bool FindY(int Line, int& Y) const;
  bool FindNextY(int Line, int& Y) const;
  TVtTriBoolean GapExpandedOf(int Line) const;
};

// What a point of the body or gutter hits.
struct TUiTextHitData {
  std::int32_t Index = -1;  // gutter button column
  std::string Hint;
  TUiTextHitPart Part = hpNone;
  TVtInteger2Pos Pos{-1, 1};
  std::int32_t Row = 0;

  void Init(TUiTextHitPart APart, int ALine, int AIndex);
  bool Equals(const TUiTextHitData& Other) const;
};

// ---------------------------------------------------------------------------
// Selection and caret (UiTextEditorSel.cpp)

enum TUiTextActiveMode : std::uint8_t { amNone, amSelect, amDeselect };
// The unit by which a drag extends the selection.
enum TUiTextAnchorKind : std::uint8_t { akNone, akLine, akSection, akWord };
enum TUiTextMoveFlag : std::uint8_t { mfSelect, mfWholeOnly };
using TUiTextMoveFlags = TVtSet<TUiTextMoveFlag>;
enum TUiTextSelectKind : std::uint8_t { skAll, skClear, skSection, skSectionAdd };

// Navigation (UiTextEditorNav.cpp): the caret moves of CmdMove.
enum TUiTextMoveKind : std::uint8_t {
  mkBegin,
  mkDown,
  mkEnd,
  mkLeft,
  mkLineBegin,
  mkLineEnd,
  mkPageBegin,
  mkPageDown,
  mkPageEnd,
  mkPageUp,
  mkRight,
  mkTabLeft,
  mkUp,
  mkWordLeft,
  mkWordRight,
};

// The selected lines as sorted disjoint line ranges, with character bounds
// on the first selected line (Low, 1 = from the line start) and the last
// (High, 0 = through its line break); all lines between are selected
// whole. Empty: no ranges and bounds (1, 0).
class TUiTextSel {
public:
  explicit TUiTextSel(TUiTextEditor* AEditor) : Editor(AEditor) {}

  bool GetExists() const { return Lines.RangeCount() > 0; }
  bool GetMulti() const { return Lines.RangeCount() > 1; }
  int GetLow() const { return Lines.Ranges(0).Low; }
  int GetHigh() const { return Lines.Ranges(Lines.RangeCount() - 1).High; }
  // The selection spans lines or reaches through a line break.
  bool GetHasLines() const;
  TVtInteger2Pos GetLowW() const { return {GetLow(), CharBounds.Low}; }
  // The position just after the selection (on the editor's last line the
  // end of its text, never a line past the end).
  TVtInteger2Pos GetNextW() const;
  TVtRangePart GetPart(int Line) const;
  TVtIntegerRangeDynArray GetRanges() const { return Lines.RangeArray(); }
  // The ranges, or the caret line when nothing is selected.
  TVtIntegerRangeDynArray GetCurRanges() const;
  // The selected characters of Line; (1, 0) when it is not selected; High
  // MaxStrWIndex when the selection runs through the line end.
  TVtIntegerRange GetStrWRange(int Line) const;
  int GetStrWLen() const;
  bool FindW(TVtInteger2Pos Pos) const;
  // One text range per line range, leaving out empty lines at both ends.
  TVtInteger2RangeDynArray GetRangesW() const;
  bool GetStrExists() const;
  // The selected text (FetchW of every range of GetRangesW, under one lock).
  std::u16string GetStrW() const;
  std::string GetStr() const;

  // The single writer: returns whether the selection changed, repainting
  // at least every line whose selection state changed.
  bool SetEx(int LowLine, int HighLine, int LowChar, int HighChar, bool Add);
  void Clear() { SetEx(0, -1, 1, 0, false); }
  void ClearEx();
  // Takes over the part of Source that lies on this editor's caret line.
  void Assign(const TUiTextSel& Source);
  void Invalidate();
  void UpdateLine(int Index, int Delta);
  void UpdateStrW(int Line, int Delta);

  TVtBooleanList Lines;
  TUiTextEditor* Editor;
  TVtIntegerRange CharBounds{1, 0};

private:
  void InvalidateDifference(const TVtIntegerRangeDynArray& New, TVtIntegerRange NewBounds);
};

// Editing (UiTextEditorEdit.cpp): the kinds of CmdDelete, CmdInsert and
// CmdIndent.
enum TUiTextDeleteKind : std::uint8_t {
  dkCut,
  dkLeft,
  dkLine,
  dkLineBegin,
  dkLineEnd,
  dkRight,
  dkSel,
  dkWord,
  dkWordBegin,
  dkWordEnd,
};
enum TUiTextInsertKind : std::uint8_t { ikCharW, ikLineAfter, ikLineBefore, ikLineBreak, ikPaste, ikStrW };
enum TUiTextIndentKind : std::uint8_t { ikDec, ikInc };

// ---------------------------------------------------------------------------
// Unit routines

using TVtIsCharWFunc = bool (*)(char16_t);
// Over Text's 1-based positions: back while Pos >= Low and Pred(Text[Pos]) is
// Value; forward while Pos <= min(High, length) and it is.
void VtDecW(int& Pos, const std::u16string& Text, TVtIsCharWFunc Pred, bool Value, int Low);
void VtIncW(int& Pos, const std::u16string& Text, TVtIsCharWFunc Pred, bool Value, int High);
constexpr bool VtIsWSCharW(char16_t C) { return C == u'\t' || C == u' '; }

// ---------------------------------------------------------------------------
// The layout walker: made on the stack per operation, bound to an editor, it
// moves over lines and rows and builds each line's layout as it is asked for.

class TUiTextEnum {
public:
  void Init(TUiTextEditor* AEditor);

  // Positioning; a new line forgets the cached data of the old one.
  void SetPos(int ALine, int AChar, int ARow);
  void SetPos(TVtInteger2Pos APos, int ARow) { SetPos(APos.Line, APos.Col, ARow); }
  void SetPosR(int ALine, int ARow) { SetPos(ALine, 0, ARow); }
  void SetPosW(int ALine, int AChar) { SetPos(ALine, AChar, -1); }
  void SetPosW(TVtInteger2Pos APos) { SetPos(APos.Line, APos.Col, -1); }
  void SetStrWIndex(int AChar) { SetPosW(Pos.Line, AChar); }
  void SetRowIndex(int ARow) { SetPosR(Pos.Line, ARow); }
  void Invalidate();

  // Cached data.
  TUiTextLine& GetLine();
  const TVtLineW& GetLineW();
  const TUiTextWidthList& GetWidths();
  const TUiTextRowList& GetRows();
  const TUiTextFragDynArray& GetFrags();
  int GetMaxRowCount();
  int GetRowCount();
  int GetRowIndex();
  bool GetHasChars() const;
  TVtTriBoolean GetGapExpanded(bool FirstRowOnly);
  int GetGapHeight(bool FirstRowOnly);

  // Metrics.
  int GetCharsHeight() const;
  int GetRowHeight();
  int GetLineHeight();
  int GetCharsY();
  int GetNextY();
  bool GetIsLastY();
  float GetCharWidth();
  int GetStrWHigh();
  int GetRowStrWLow();
  int GetRowStrWHigh();
  int GetHorzCount();
  int GetHorzIndex(bool RoundUp);
  double GetDocX();
  void SetDocX(double X);
  int GetColIndex();
  void SetColIndex(int Column, bool ResetRow);
  void SetColIndex2(int Column) { SetColIndex(Column, false); }

  // Lines and rows.
  bool LineNext(int Extra);
  bool LinePrev();
  bool RowNext(int Extra);
  bool RowPrev();
  int PageNext();
  int PagePrev();

  // With y.
  void InitBodyY(int Bottom);
  void InitClipY(int Top, int Bottom, int AY);
  bool RowYNext(int Extra);
  bool RowYPrev();
  bool FindY(TVtInteger2Pos APos, int ARow);

  // Characters and words.
  bool CharWNext();
  bool CharWPrev();
  bool LineBegin();
  bool LineEnd();
  void NonWSBegin();
  bool WordBegin(bool Extended);
  bool WordEnd(bool Extended);
  bool WordNext();
  bool WordPrev();

  std::int32_t ClipTop = 0;
  TVtTriBoolean GapExpanded = boolUnknown;
  bool GapValid = true;
  std::int32_t ClipBottom = -1;
  TUiTextLine* Line = nullptr;
  TVtLineW LineW;
  bool LineWValid = true;
  TUiTextEditor* Editor = nullptr;
  TVtInteger2Pos Pos{-1, 1};
  std::int32_t RowIndex = 0;
  std::int32_t Y = 0;

private:
  bool IsExtraRow();
  // Rows forward (or back) while the body's height lasts.
  int PageStep(bool Forward);
};

// ---------------------------------------------------------------------------
// Children

// A child that draws in the document space (body, gutter, ruler).
class TUiTextBaseChild : public TUiCustomControl {
public:
  TUiTextBaseChild(TUiTextEditor* AMain);

  TUiTextEditor* Main() const { return FMain; }
  // The document rectangle visible now, and the one whose pixels are held
  // (the same here: the backing store keeps the visible pixels).
  TRect DrawVisibleRect() const;
  TRect DrawCachedRect() const { return DrawVisibleRect(); }
  int DrawWidth() const { return FDocWidth; }
  int DrawHeight() const { return DocHeight; }
  TPoint Origin() const { return FOrigin; }
  // Positions no longer map to the same drawing: re-bases and repaints.
  void PosToDrawCoordsMappingChanged();
  // Moves the content by DX, DY (the origin by -DX, -DY), moving the drawn
  // pixels when they can be kept, else re-basing and repainting everything
  // (also when the left edge cuts the move short).
  void ScrollBy(int DX, int DY);
  // The document width becomes max(W, the child's width); true when it changed.
  bool UpdateDocWidth(int W);
  // Schedules a repaint of R given in document x and y from the visible top.
  void InvalidateDrawRect(const TRect& R);

  void DoPaint() override;
  void WSRegisterClass() override;
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
  // The wheel scrolls the editor, never the child alone.
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  bool DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void CMStyleChanged(TLMessage& Message) override;

  static constexpr int DocHeight = 1000000;
  static constexpr int DocMiddle = 500000;

private:
  void Rebase(int X);

  TUiTextEditor* FMain;
  TPoint FOrigin{0, DocMiddle};
  int FDocWidth = 0;
};

// A child that shows lines (body, gutter).
// Its events go to the editor's Child... handlers, after the inherited
// handling, in the child's visible coordinates.
class TUiTextChild : public TUiTextBaseChild {
public:
  using TUiTextBaseChild::TUiTextBaseChild;
  // Repaints lines Low .. High of the page (High < 0: Low).
  virtual void InvalidateLines(int Low, int High);

  void Click() override;
  void DblClick() override;
  void DoContextPopup(TPoint MousePos, bool& Handled) override;
  void CMFontChanged(TLMessage& Message) override;
  TPopupMenu* GetPopupMenu() override;
  void CMHintShow(TCMHintShow& Message) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMMouseLeave(TLMessage& Message) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void WMMouseMove(TLMMouse& Message) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
};

class TUiTextBody : public TUiTextChild {
public:
  explicit TUiTextBody(TUiTextEditor* AMain);
  void InvalidateLines(int Low, int High) override;
  // The gap-bar layer: one widget here, so its rectangle repaints in place.
  void InvalidateFloatingRect(const TRect& R) { InvalidateDrawRect(R); }
  void WSRegisterClass() override;

  bool DrawingFloat = false;
};

// Its font is its own ("Terminal" 7), not the editor's.
class TUiTextGutter : public TUiTextChild {
public:
  explicit TUiTextGutter(TUiTextEditor* AMain);
  void WSRegisterClass() override;
};

class TUiTextRuler : public TUiTextBaseChild {
public:
  explicit TUiTextRuler(TUiTextEditor* AMain);
  void WSRegisterClass() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
};

// The three-button column under the vertical scroll bar: buttons 0 and 2
// run the owner's TopClick and BottomClick (with the editor as sender),
// button 1 pops up the column's popup menu below itself.
class TUiTextNav : public TUiGraphicControl {
public:
  explicit TUiTextNav(TUiTextEditor* AMain);
  ~TUiTextNav() override;
  TUiTextEditor* Main() const { return FMain; }

  int GetBtnHeight() const;
  // 0, 1, 2 for a point on a button, else -1.
  int BtnIndexOf(int X, int Y) const;
  std::string GetHints(int Index) const;
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  void PickClick(void* Sender);
  int HotIndex() const { return FHotIndex; }
  int PressedIndex() const { return FPressedIndex; }

  TNotifyEvent TopClick;
  TNotifyEvent BottomClick;
  std::string TopHint;
  std::string PickHint;
  std::string BottomHint;
  int TopImageIndex = -1;
  int PickImageIndex = -1;
  int BottomImageIndex = -1;

  void DoPaint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMMouseLeave(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void CMStyleChanged(TLMessage& Message) override;
  void CMVisibleChanged(TLMessage& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void ImageListChange(void* Sender);
  void InvalidateBtn(int Index);
  void SetHotIndex(int Value, int X, int Y);
  void SetPressedIndex(int Value);

  TUiTextEditor* FMain;
  int FHotIndex = -1;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  TCustomImageList* FImages = nullptr;
  int FPressedIndex = -1;
};

// ---------------------------------------------------------------------------
// The editor

class TUiTextEditor : public TUiCustomControl {
public:
  friend class TUiTextEnum;
  friend class TUiTextSel;
  friend struct TUiTextActions;

  // ADetails: the class shows one line at a time (a details pane); the
  // class passes it, as it is a property of the class, not of an instance.
  TUiTextEditor(TComponent* AOwner, bool ADetails, int ASide = 0, bool ASideEditor = false);
  ~TUiTextEditor() override;

  bool Details() const { return FDetails; }

  // --- Data source (the descendant answers; Lock/Unlock around each call
  // that reads its data; lines 0 .. LineCount - 1, and LineCount for
  // GetGapExpanded only).
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  virtual TVtLineW GetLineW(int Line) = 0;
  virtual int GetMaxRowCount(int Line) = 0;
  virtual std::vector<std::int32_t> GetSegStrWIndexArray(int Line) = 0;
  virtual std::vector<std::int32_t> GetSegAlignCountArray(int Line) = 0;
  virtual std::u16string GetAlignStrW(int Line) = 0;
  virtual TVtTriBoolean GetGapExpanded(int Line) = 0;
  virtual int GetGapSize(int Line) = 0;
  virtual TVtCodePage GetCodePage() = 0;
  virtual int SectionStart(int Line) = 0;
  virtual int SectionStop(int Line) = 0;
  virtual bool GutterBtnHit(int Line, int Button, std::string& Hint) = 0;
  // Colours of a run of one segment (selected runs in the highlight colours).
  virtual void GetSegColors(int Line, int Seg, TUiTextSegPart Part, bool CurLine, bool Selected, TColor& Back,
                            TColor& Fore, TFontStyles& Style);
  // A whole row's background; ExtraRow: a row this side lacks because
  // another side shows the line in more rows. Default: the body's colours.
  virtual void GetLineColors(int Line, bool ExtraRow, TColor& Back, TColor& Fore, TBrushStyle& Style);
  // The gutter's strip colour (clDefault none) and line image (-1 none).
  virtual void GetGutterColors(int Line, TColor& Color, int& ImageIndex);
  // The bracket mark (rpNone none); default in the gutter font's colour.
  virtual void GetBracketColors(int Line, TVtRangePart& Part, TColor& Color, bool& Filled);
  // A gutter button's image (-1 none) and checked state; without the lock.
  virtual void GetGutterBtnColors(int Line, int Button, int& ImageIndex, bool& Checked);
  // The number shown in the gutter: negative none, 0 "*"; for Line -1 the
  // largest number the side shows.
  virtual int GetLineNum(int Line) = 0;

  // --- Notifications, in this order after the outermost EndUpdate.
  virtual void CurChanged() = 0;
  virtual void TopLineChanged() = 0;
  virtual void HorzCountChanged() = 0;
  virtual void TopHorzChanged() = 0;
  virtual void PageChanged() = 0;
  virtual void SelChanged() = 0;
  // The body's height or width changed (not in details editors).
  virtual void BodyHeightChanged() = 0;
  virtual void BodyWidthChanged() = 0;
  // After the vertical scroll bar moved the view.
  virtual void VScrollUpdate() {}

  // Locked single calls.
  TVtTriBoolean LockGapExpanded(int Line);
  TVtLineW LockLineW(int Line);
  int LockSectionStart(int Line);
  int LockSectionStop(int Line);
  // Runs F between Lock and Unlock; Unlock also when F raises.
  template <typename F>
  auto Locked(F&& Fn)
  {
    Lock();
    struct TUnlock {
      TUiTextEditor* E;
      ~TUnlock() { E->Unlock(); }
    } unlock{this};
    return Fn();
  }

  // --- Model
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  void Notify(TUiTextChangedNeeds Needs);
  void LineCountChanged(int Index, int Delta);
  void LineRangeChanged(int Low, int High);
  void InvalidateAll();
  void InvalidateFrags(int Low, int High);
  void InvalidateWrap();
  int GetRowCount(int Line);
  void HitTest(TUiTextChild* Child, TPoint Point, TUiTextHitData& Hit);

  // --- Coordinates
  double HorzIndexToDocX(int I) const { return static_cast<double>(I) * FHorzWidth; }
  int DocXToHorzIndex(double X, bool RoundUp) const;
  double GetTopDocX() const { return HorzIndexToDocX(FTopHorz); }
  double BodyXToDocX(int X) const;
  int DocXToBodyX(double X) const;
  bool GetAlignDetails() const { return FDetailsKind == dkAlign; }
  bool GetHexDetails() const { return FDetailsKind == dkHex; }
  bool GetIsFixed() const { return FDetailsKind != dkDefault; }

  // --- Line layout (UiTextEditorLayout.cpp)
  void UpdateWidths(TUiTextWidthList& Widths, int Line, const TVtLineW& Text);
  void UpdateRows(TUiTextRowList& Rows, int Line, const TVtLineW& Text, const TUiTextWidthList& Widths);
  void UpdateFrags(TUiTextLine& LineRec, int Line, const TVtLineW& Text, const TUiTextWidthList& Widths,
                   const TUiTextRowList& Rows, int MaxRowCount);

  // --- Page, scrolling and geometry (UiTextEditorPage.cpp)
  bool SetTopLineIndex(int Line, bool Deferred);
  bool SetTopHorzIndex(int Index, bool Deferred);
  int GetMaxTopLineIndex();
  int GetMaxTopHorzIndex();
  int LinesInPagePrev(int Line);
  int HorzInPagePrev(int Width) const;
  bool UpdateLinesInPage();
  void UpdateWrap();
  bool ResetHorzCount();
  bool IncreaseHorzCount(int N);
  void SetMaxHorzCount(int N) { IncreaseHorzCount(N); }
  void UpdateHorzInPage();
  void UpdateHorzWidth();
  void UpdateLineHeight();
  void UpdateGapHeight();
  void UpdateDocWidth();
  void UpdateVScrollBar();
  void UpdateHScrollBar();
  void RepositionControls();
  void UpdateHeight();
  void UpdateHeightOrControls();
  TScrollStyle GetScrollBars() const;
  void SetScrollBars(TScrollStyle Style);
  void DoResize() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;

  // --- Selection and caret (UiTextEditorSel.cpp). Every caret move goes
  // through CmdMoveTo, which extends or collapses the selection around the
  // anchor, scrolls the caret into view and notifies.
  bool SetCurPos(TVtInteger2Pos Pos, int Row);
  // Pos.Col is a display column; the anchor follows; no notification.
  void SetCurPosC(TVtInteger2Pos Pos);
  void CmdMoveTo(TVtInteger2Pos Pos, int Row, TUiTextMoveFlags Flags);
  void CmdMoveToPosW(TVtInteger2Pos Pos, TUiTextMoveFlags Flags);
  void CmdMoveToPosC(TVtInteger2Pos Pos);
  void CmdMoveToLine(int Line);
  void CmdSelect(TUiTextSelectKind Kind);
  void CmdSelectAdd(int Line) { CmdSelectLines(Line, Line, true); }
  void CmdSelectLines(int Low, int High, bool Add);
  // Clamps the caret into its line after the text changed.
  virtual bool UpdateCur();
  virtual bool VScrollToCur();
  virtual bool HScrollToCur();
  // Recreates the caret, or the inactive caret mark.
  virtual void UpdateCaret();
  void UpdateCursor();
  int GetCurColIndex();
  int GetCurHorzCount();
  std::string GetCurWordStr();
  void FocusChanged();
  // Ends any press and drag.
  void CancelMode();
  void ActiveTimerTimer(void* Sender);
  // The caret moved: the next kill starts a new kill buffer; a composition
  // of the input method is cancelled unless the input itself moved the caret
  // (UiTextEditorInput.cpp).
  virtual void CaretMoved();

  // Events of body and gutter (the children forward them all,
  // UiTextEditorPaint.cpp).
  virtual void ChildMouseDown(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void ChildMouseMove(TUiTextChild* Child, TShiftState Shift, int X, int Y);
  virtual void ChildMouseUp(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void ChildClick(TUiTextChild* Child);
  virtual void ChildDblClick(TUiTextChild* Child);
  void ChildUpdateCursor(TUiTextChild* Child, TPoint Point, TUiTextHitData& Hit);
  // A context click remembers the gap it hit, whose menu the child shows.
  virtual void ChildContextPopup(TUiTextChild* Child, TPoint Pos, bool& Handled);
  virtual TPopupMenu* ChildGetPopupMenu(TUiTextChild* Child);
  virtual void ChildFontChanged(TUiTextChild*) {}
  virtual void ChildHintShow(TUiTextChild*, TCMHintShow&) {}
  // The hot part is forgotten (a hot gutter button repaints).
  virtual void ChildMouseLeave(TUiTextChild* Child);
  virtual void ChildMouseMoveBefore(TUiTextChild*) {}
  virtual void ChildMouseMoveAfter(TUiTextChild*, TLMMouse&) {}
  // A gutter button was clicked (pressed and released over it).
  virtual void GutterBtnClick(int Line, int Button, TShiftState Shift) {}
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  bool DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void DoEnter() override;
  void DoExit() override;

  bool Disjoint() const { return FDisjoint; }
  void SetDisjoint(bool Value);
  bool ShowUnfocused() const { return FShowUnfocused; }
  void SetShowUnfocused(bool Value);
  bool Overwriting() const { return FOverwriting; }
  void SetOverwriting(bool Value);
  // Busy: the owner is rebuilding what the editor shows and refuses edits
  // meanwhile. The editing keys (typed text, insertions, deletions) and the
  // input method's events that reach a busy editor are held, not refused,
  // and so is every key after them while some are held: once Busy clears
  // they run in their order on a later pass of the main loop, so no typed
  // character is lost to a running job. A move with nothing held runs at
  // once.
  bool Busy() const { return FBusy; }
  void SetBusy(bool Value);
  bool HoldsInput() const { return !FHeldInput.empty(); }
  int CurRow() const { return FCurRow; }
  double DesiredX() const { return FDesiredX; }
  TUiTextActiveMode ActiveMode() const { return FActiveMode; }
  TUiTextAnchorKind AnchorKind() const { return FAnchorKind; }
  const TVtIntegerRangeDynArray& ActiveRanges() const { return FActiveRanges; }
  TTimer* ActiveTimer() const { return FActiveTimer; }
  const TUiTextHitData& DownHit() const { return FDownHit; }
  const TUiTextHitData& HotHit() const { return FHotHit; }
  const TUiCaret& Caret() const { return FCaret; }
  int PopupGapIndex() const { return FPopupGapIndex; }
  TPopupMenu* GapPopupMenu() const { return FGapPopupMenu; }
  void SetGapPopupMenu(TPopupMenu* Value) { FGapPopupMenu = Value; }
  TRect InactiveCaretRect() const { return FInactiveCaretRect; }
  // Runs Fn between BeginUpdate and EndUpdate; EndUpdate also when Fn raises.
  template <typename F>
  void Updated(F&& Fn)
  {
    BeginUpdate();
    try {
      Fn();
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }

  // --- Navigation and scrolling commands (UiTextEditorNav.cpp).
  void CmdMove(TUiTextMoveKind Kind, bool Select);
  void CmdVScroll(TScrollCode Code, int Pos, bool DeferBar);
  void CmdVScrollBy(int Delta) { CmdVScrollTo(FTopLine + Delta, false); }
  void CmdVScrollTo(int Line, bool DeferBar);
  // Scrolls and keeps the caret on the page.
  void CmdVScrollMoveBy(int Delta);
  void CmdHScroll(TScrollCode Code, int Pos, bool DeferBar);
  void CmdHScrollBy(int Delta) { CmdHScrollTo(FTopHorz + Delta, false); }
  void CmdHScrollTo(int Column, bool DeferBar);
  void CmdHScrollToPosW(TVtInteger2Pos Pos, int Offset);
  // Makes a span visible with Margin columns, centring it when it is not.
  void CmdHScrollToStrW(TVtInteger2Pos Pos, int Length, int Margin);
  void CmdScrollToCur(TScrollStyle Style);
  void CmdPopup();

  // --- Painting (UiTextEditorPaint.cpp). Nothing paints, hit-tests or
  // notifies once the destruction began.
  virtual void ChildPaint(TUiTextBaseChild* Child);
  void BodyPaint();
  void GutterPaint();
  void RulerPaint();
  TColor DimColor(TColor C) const;
  // Repaints the bars of the collapsed gaps of the page.
  void CenterGapBarText();
  void DoPaint() override;
  void UpdateGutterWidth();
  void InvalidateGutter();
  void InvalidateGutterBtn(int Line, int Button);
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // --- Editing (UiTextEditorEdit.cpp). The editor changes no text itself:
  // the descendant applies DeleteW and InsertW to its lines (and reports the
  // change through LineCountChanged and LineRangeChanged), and every command
  // first asks it through ConfirmEditEx, whose done procedure may run later.
  // Ranges end inclusive; an end character 0 runs through the break of the
  // line before. Text carries line breaks as line feeds.
  virtual void ConfirmEditEx(TVtModalDoneProc Done) = 0;
  virtual void DeleteW(const TVtInteger2Range& Range) = 0;
  // Pos becomes the position just after the inserted text.
  virtual void InsertW(TVtInteger2Pos& Pos, const std::u16string& Text) = 0;
  // Called under the lock.
  virtual std::u16string FetchW(const TVtInteger2Range& Range) = 0;
  // A new state (from std::malloc) for the undo group; may be nullptr.
  virtual void* PosCreate() = 0;
  virtual TVtEditStack& GetEditStack() = 0;

  // In hex details only the alert sounds; otherwise Proc runs once the
  // descendant confirmed (the alert sounds when it refused). Proc does not
  // run when the editor is gone by then.
  void ConfirmEdit(std::function<void()> Proc);
  // Opens (nests) an undo group with a caption id (STextGrp, STextGenericGrp;
  // 0 joins the open group).
  void BeginEdit(int Id);
  // Closes it; Changed 0 records no end state.
  void EndEdit(int Changed);
  // Runs Fn inside BeginEdit(Id) .. EndEdit(Changed()), also when Fn raises.
  template <typename F>
  void Edited(int Id, F&& Fn)
  {
    BeginEdit(Id);
    int changed = Id;
    try {
      changed = Fn();
    } catch (...) {
      EndEdit(changed);
      throw;
    }
    EndEdit(changed);
  }
  void CmdCopy();
  void CmdDelete(TUiTextDeleteKind Kind);
  void CmdInsert(TUiTextInsertKind Kind, const std::u16string& Text = {});
  void CmdIndent(TUiTextIndentKind Kind);
  // The bodies the confirmed commands run (with the state of that moment).
  void DoDelete(TUiTextDeleteKind Kind);
  void DoInsert(TUiTextInsertKind Kind, std::u16string Text);
  void DoIndent(TUiTextIndentKind Kind);
  // Caret, anchor and selection brought inside the lines as they are now.
  void ClampToText();
  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool Value) { FAutoIndent = Value; }
  bool AutoUnindent() const { return FAutoUnindent; }
  void SetAutoUnindent(bool Value) { FAutoUnindent = Value; }
  bool TabAsSpaces() const { return FTabAsSpaces; }
  void SetTabAsSpaces(bool Value) { FTabAsSpaces = Value; }

  // --- Text input and key bindings (UiTextEditorInput.cpp). The editor's
  // widget takes the input method's events and the keys no control took: a
  // key of one of the desktop's standard editing or movement meanings runs
  // the action of that meaning, printable text is typed.
  // Runs an action by its name ("moveWordRight:", "deleteToEndOfLine:",
  // "yank:" ...); false when there is no action of that name.
  bool PerformAction(std::string_view Name);
  // The key table: the action of a key press, or empty.
  static std::string_view KeyAction(const QKeyEvent& Event);
  // Handles a key press that reached the editor's widget; true when taken.
  bool KeyPressed(const QKeyEvent& Event);
  // Text typed or committed (Marked false) or composed (Marked true): it
  // replaces Replacement when that exists, else the marked text, else the
  // selection, as one "Insert" step. SelStart, SelLength: the caret (and
  // selection) inside the new text afterwards; -1: after it.
  void InputText(const std::u16string& Text, TUiCocoaRange Replacement, bool Marked, int SelStart = -1,
                 int SelLength = 0);
  // The marked text becomes none (the text stays).
  void UnmarkText();
  void InputMethodEvent(const QInputMethodEvent& Event);
  QVariant InputMethodQuery(Qt::InputMethodQuery Query);
  // The input method's view of the text: the selected range as a location
  // range (the caret as length 1), the marked range, the text of a range of
  // one line, the rectangle of a range in the editor's widget, the location
  // under a point of the editor's widget (UiTextLocationNotFound outside
  // the body's text).
  TUiTextLocRange SelectedLocRange();
  TUiTextLocRange MarkedLocRange() const;
  std::u16string SubstringForLocRange(TUiTextLocRange Range);
  TRect FirstRectForLocRange(TUiTextLocRange Range);
  std::uint64_t LocationForPoint(TPoint Point);
  // Actions are ignored while a control holds the mouse.
  bool CanPerform() const;
  const std::u16string& KillBufferW() const { return FKillBufferW; }
  TVtInteger2Pos BookmarkPosW() const { return FBookmarkPosW; }
  void SetBookmarkPosW(TVtInteger2Pos Value) { FBookmarkPosW = Value; }
  // The screen places of characters changed (the editor scrolled).
  void CharacterCoordinatesChanged();
  void CreateWnd() override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;

  // --- Properties
  int LineCount() const { return FLineCount; }
  int TopLine() const { return FTopLine; }
  int TopHorz() const { return FTopHorz; }
  int LinesInPage() const { return FLinesInPage; }
  int HorzCount() const { return FHorzCount; }
  int HorzInPage() const { return FHorzInPage; }
  float HorzWidth() const { return FHorzWidth; }
  int LineHeight() const { return FLineHeight; }
  int GapHeight() const { return FGapHeight; }
  int LineSpacing() const { return FLineSpacing; }
  void SetLineSpacing(int Value);
  int TabSize() const { return FTabSize; }
  void SetTabSize(int Value);
  bool Wrap() const { return FWrap; }
  void SetWrap(bool Value);
  TUiTextDetailsKind DetailsKind() const { return FDetailsKind; }
  void SetDetailsKind(TUiTextDetailsKind Value);
  bool ShowWS() const { return FShowWS; }
  void SetShowWS(bool Value);
  bool ShowGapBars() const { return FShowGapBars; }
  void SetShowGapBars(bool Value);
  bool RightGutter() const { return FRightGutter; }
  void SetRightGutter(bool Value);
  bool ShowRuler() const;
  void SetShowRuler(bool Value);
  int BodyMinHeight() const { return FBodyMinHeight; }
  void SetBodyMinHeight(int Value);
  int BodyMinWidth() const { return FBodyMinWidth; }
  void SetBodyMinWidth(int Value);
  int GutterWidth() const { return FGutterWidth; }
  void SetGutterWidth(int Value);
  int GutterBtnCount() const { return FGutterBtnCount; }
  void SetGutterBtnCount(int Value);
  TColor BodyColor() const;
  void SetBodyColor(TColor Value);
  TColor GutterColor() const;
  void SetGutterColor(TColor Value);
  TFont& BodyFont() const;
  TFont& LineNumFont() const;
  int DimPct() const { return FDimPct; }
  void SetDimPct(int Value);
  int RightMarginOffset() const { return FRightMarginOffset; }
  void SetRightMarginOffset(int Value);
  bool ShowLineNum() const { return FShowLineNum; }
  void SetShowLineNum(bool Value);
  TCustomImageList* GutterImages() const { return FGutterImages; }
  void SetGutterImages(TCustomImageList* Value);
  TPopupMenu* BodyPopupMenu() const;
  void SetBodyPopupMenu(TPopupMenu* Value);
  TPopupMenu* GutterPopupMenu() const;
  void SetGutterPopupMenu(TPopupMenu* Value);
  TUiStatusPanels& StatusPanels() const;
  TUiBorderKind BorderKind() const { return FBorderKind; }
  void SetBorderKind(TUiBorderKind Value);
  const TUiCocoaRange& Marked() const { return FMarked; }
  // The fragments of the old and the new marked line are forgotten.
  void SetMarked(const TUiCocoaRange& Value);
  void SetTopLineIndexProp(int Value) { SetTopLineIndex(Value, false); }
  void SetTopHorzIndexProp(int Value) { SetTopHorzIndex(Value, false); }

  // Gutter-button and gap-button rectangles of a row at Y (the gutter's
  // drawing topic decides the look; these are what hit testing uses).
  TRect GapBtnRect(int RowY) const;
  TRect GutterBtnRect(int Button, int CharsY) const;

  TUiTextBody* Body() const { return FBody; }
  TUiTextGutter* Gutter() const { return FGutter; }
  TUiTextRuler* Ruler() const { return FRuler; }
  TUiTextNav* Nav() const { return FNav; }
  TUiScrollBar* HScrollBar() const { return FHScrollBar; }
  TUiScrollBar* VScrollBar() const { return FVScrollBar; }
  TUiStatusBar* StatusBar() const { return FStatusBar; }
  TUiPostCallbackHandler* PostCallbackHandler() const { return FPostCallbackHandler; }
  TUiTextLineList& LineList() { return FLineList; }
  const TUiTextPage& Page() const { return FPage; }
  TUiTextSel& Sel() { return FSel; }
  TVtInteger2Pos CurPos() const { return FCurPos; }
  TVtInteger2Pos AnchorPos() const { return FAnchorPos; }
  // Caret and anchor set directly (no layout, repaint or notification).
  void SetCurAnchor(TVtInteger2Pos Cur, TVtInteger2Pos Anchor);

protected:
  void VScrollBarScroll(void* Sender, TScrollCode Code, int& Position);
  void HScrollBarScroll(void* Sender, TScrollCode Code, int& Position);
  void PostedVScrollBar(void* Sender);
  void PostedHScrollBar(void* Sender);
  // Also from the start of the editor's own destructor, when the
  // descendant's overrides are gone.
  bool Destroying() const { return FClosing || ComponentState().Contains(csDestroying); }

  // Children
  TUiTextBody* FBody = nullptr;
  TUiTextGutter* FGutter = nullptr;
  TUiTextRuler* FRuler = nullptr;
  TUiTextNav* FNav = nullptr;
  TUiScrollBar* FHScrollBar = nullptr;
  TUiScrollBar* FVScrollBar = nullptr;
  TUiStatusBar* FStatusBar = nullptr;
  TUiPostCallbackHandler* FPostCallbackHandler = nullptr;
  std::unique_ptr<TChangeLink> FGutterImageChangeLink;
  TCustomImageList* FGutterImages = nullptr;
  std::int32_t FDimPct = 0;

  // Model
  bool FDetails;
  bool FClosing = false;
  std::int32_t FLineCount = 0;
  std::int32_t FTopLine = 0;
  std::int32_t FTopHorz = 0;
  std::int32_t FLinesInPage = 1;
  std::int32_t FHorzCount = 0;
  std::int32_t FHorzInPage = 1;
  float FHorzWidth = 8.0f;
  std::int32_t FLineHeight = 16;
  std::int32_t FGapHeight = 1;
  std::int32_t FLineSpacing = 0;
  std::int32_t FTabSize = 8;
  bool FWrap = false;
  TUiTextDetailsKind FDetailsKind = dkDefault;
  std::int32_t FRightMarginOffset = 80;
  TUiTextLineList FLineList;
  TUiTextPage FPage;
  std::int32_t FMaxTopLine = -1;
  std::int32_t FMaxTopHorz = -1;
  std::int32_t FBodyMinHeight = -1;
  std::int32_t FBodyMinWidth = -1;
  std::int32_t FUpdateCount = 0;
  TUiTextChangedNeeds FChangedNeeds;
  bool FWrapPending = false;
  bool FLinesInPagePending = false;
  bool FHorzCountPending = false;
  bool FHorzInPagePending = false;
  bool FVScrollBarPending = false;
  bool FHScrollBarPending = false;
  bool FDocWidthPending = false;
  bool FVScrollPending = false;
  bool FHScrollPending = false;
  TUiCocoaRange FMarked;
  bool FShowGapBars = false;
  bool FShowLineNum = false;
  bool FShowWS = false;
  bool FRightGutter = false;
  std::int32_t FGutterWidth = 0;
  std::int32_t FGutterBtnCount = 0;
  TUiBorderKind FBorderKind = bkNone;

  // Caret and selection (their topic adds the rest).
  TVtInteger2Pos FCurPos{0, 1};
  TVtInteger2Pos FAnchorPos{0, 1};
  std::int32_t FCurRow = 0;
  std::int32_t FCurColIndex = -1;
  double FDesiredX = 0;
  TUiTextSel FSel{this};
  TUiTextAnchorKind FAnchorKind = akNone;
  TVtInteger2Range FAnchorRange;
  TUiTextActiveMode FActiveMode = amNone;
  TVtIntegerRangeDynArray FActiveRanges;
  bool FDragLines = false;
  TTimer* FActiveTimer = nullptr;  // owned
  TUiTextHitData FDownHit;
  TUiTextHitData FHotHit;
  std::int32_t FPopupGapIndex = -1;
  TPopupMenu* FGapPopupMenu = nullptr;  // not owned
  TUiCaret FCaret;
  TRect FInactiveCaretRect;
  bool FCaretPending = false;
  bool FCurPending = false;
  bool FDisjoint = false;
  bool FShowUnfocused = false;
  bool FOverwriting = false;
  bool FBusy = false;
  // Input held while Busy, oldest first (key presses and input-method
  // events), and whether a run of it is queued.
  std::vector<std::shared_ptr<QEvent>> FHeldInput;
  bool FHeldInputQueued = false;

  // Editing settings.
  bool FAutoIndent = true;
  bool FAutoUnindent = true;
  bool FTabAsSpaces = false;

  // Text input: the kill buffer and what the last action was (0: the next
  // kill starts a new buffer, 1: deleteToMark:, 2: deleteToEndOfLine:), the
  // mark, and the flag that keeps the input's own caret moves from
  // cancelling the composition.
  std::u16string FKillBufferW;
  std::uint8_t FAppendToKillBuffer = 0;
  TVtInteger2Pos FBookmarkPosW{0, 0};
  bool FIgnoreCaretMove = false;

private:
  void GutterImageListChange(void* Sender);
  void DrawChars(TUiTextEnum& E, const TRect& Clip, int MarginX);
  void DrawGap(TUiTextEnum& E, const TRect& Clip);
  void DrawGutterRow(TUiTextEnum& E);
  void DrawBracket(TUiTextEnum& E, int Y);
  void DrawGapBtn(int Y0, TVtTriBoolean Gap, const TRect& Clip);
  struct TCachedFont {
    bool Valid = false;
    QFont Font;
    double Ascent = 0;
  };
  const TCachedFont& BodyQtFont(TFontStyles Style);
  void RunPendingWork();
  // Holds a copy of Event (an edit when Edit) when input must wait (see
  // Busy); true when held.
  bool HoldInput(const QEvent& Event, bool Edit);
  void QueueHeldInput();
  void RunHeldInput();
  bool KeyPressedNow(const QKeyEvent& Event);
  void InputMethodEventNow(const QInputMethodEvent& Event);

  // The body font and its style variants, made when first drawn.
  QFont FFontCacheBase;
  TCachedFont FFontCache[16];
  // Last: turns false before the other members go.
  TUiAliveFlag FAlive;

  // Inside an update: the routine of Pending is asked for later (true).
  bool HeldInUpdate(bool& Pending);
};

// The hint texts of gap buttons.
inline constexpr TVtResourceString SGapExpandShortHint{"uitexteditor.sgapexpandshorthint", "Expand Filtered Gap"};
inline constexpr TVtResourceString SGapCollapseShortHint{"uitexteditor.sgapcollapseshorthint",
                                                         "Collapse Filtered Gap"};
inline constexpr TVtResourceString SGapSize{"uitexteditor.sgapsize", "(%d lines)"};
inline constexpr TVtResourceString SGapBarText{"uitexteditor.sgapbartext", "%d FILTERED LINES"};

// The captions of the undo groups: STextGenericGrp[Id + 2] for ids -2 and
// -1, STextGrp[Id - 1] for ids 1 .. 10 (ids 11 .. 16 are the descendants').
inline constexpr TVtResourceString STextGenericGrp[2]{
    {"uitexteditor.stextgrpdelete", "Delete"},
    {"uitexteditor.stextgrpinsert", "Insert"},
};
inline constexpr TVtResourceString STextGrp[10]{
    {"uitexteditor.stextgrpdeleteline", "Delete Line"},
    {"uitexteditor.stextgrpdeletelinebegin", "Delete Line Begin"},
    {"uitexteditor.stextgrpdeletelineend", "Delete Line End"},
    {"uitexteditor.stextgrpcut", "Cut"},
    {"uitexteditor.stextgrpindent", "Indent"},
    {"uitexteditor.stextgrppaste", "Paste"},
    {"uitexteditor.stextgrpunindent", "Unindent"},
    {"uitexteditor.stextgrpinsertlineafter", "Insert Line After"},
    {"uitexteditor.stextgrpinsertlinebefore", "Insert Line Before"},
    {"uitexteditor.stextgrpinsertlinebreak", "Insert Line Break"},
};
// The caption of an undo group id of the editor; empty for the others.
std::string UiTextGrpCaption(int Id);
