// The hex editor's model, layout, scrolling, change protocol and painting.
#include "UiHexEditor.h"

#include "DvRuntimeVars.h"
#include "LclGraphics.h"
#include "LclTimer.h"
#include "UiDraw.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtCodePage.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>

// Each byte takes four cells: two digits, one blank and one character. Single-byte groups add one
// cell for the gap before the character part; larger groups add one for each group. Four groups of
// four bytes need 16 * 4 + 4 = 68 cells, sixteen single bytes 65.
int UiHorzCount(int GroupSize, int GroupCount)
{
  return GroupSize * GroupCount * 4 + (GroupSize < 2 ? 1 : GroupCount);
}

// The inverse of UiHorzCount: the most groups whose cells fit in Columns. With 80 columns and
// groups of four bytes, 80 / 17 gives 4. The result is at least 1, however narrow the view, so a
// row holds at least one group.
int UiGroupCount(int GroupSize, int Columns)
{
  if (GroupSize < 2) return Columns > 4 ? (Columns - 1) / 4 : 1;
  const int group = 4 * GroupSize + 1;
  return Columns > group ? Columns / group : 1;
}

std::string UiHexGrpCaption(int Id)
{
  // Ids -2 and -1 index the generic table as 0 and 1, ids 1 and 2 index the other one as 0 and 1.
  // Zero and ids outside both ranges give an empty string.
  if (Id >= -2 && Id <= -1) return VtLoadResString(SHexGenericGrp[Id + 2]);
  if (Id >= 1 && Id <= 2) return VtLoadResString(SHexGrp[Id - 1]);
  return {};
}

namespace {

constexpr int HexActiveTimerInterval = 40;
constexpr int HexBusyCursor = 5;  // crIBeamBusy

// Row distances are 64-bit and, multiplied by the row height, can exceed an int. The result is
// held between -INT_MAX and INT_MAX, so a far coordinate stays far off on its own side instead of
// wrapping round.
int ClampToInt(std::int64_t V)
{
  return static_cast<int>(std::clamp<std::int64_t>(V, -INT_MAX, INT_MAX));
}

// Only the low four bits count, so a whole byte may be passed for its low digit: 0xA7 gives '7',
// and 0xA7 >> 4 gives 'A'.
char HexDigit(int V) { return "0123456789ABCDEF"[V & 15]; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TUiHexEditor::TUiHexEditor(TComponent* AOwner) : TUiMainControl(AOwner) { Init(0, false); }

TUiHexEditor::TUiHexEditor(TComponent* AOwner, int ASide, bool AForView) : TUiMainControl(AOwner)
{
  Init(ASide, AForView);
}

void TUiHexEditor::Init(int ASide, bool AForView)
{
  SetTag(ASide);
  FActiveTimer = new TTimer(this);
  FActiveTimer->SetEnabled(false);
  FActiveTimer->SetInterval(HexActiveTimerInterval);
  FActiveTimer->SetOnTimer(VtMethod<&TUiHexEditor::ActiveTimerTimer>(this));
  // FHorzCount is derived from the two group fields. SetColCount keeps it in step later, but
  // returns early for unchanged counts, so the starting value has to be set here.
  FHorzCount = UiHorzCount(FGroupByteCount, FGroupCount);
  // A plain mapping to start with; BodyFontChanged builds the table again once the font's
  // character widths can be measured.
  for (int b = 0; b < 256; ++b) FCharMap[b] = VtAnsiByteToWideChar(static_cast<std::uint8_t>(b));
  SetCursor(crIBeam);
  HScrollBar().OnScroll = VtMethod<&TUiHexEditor::HScrollBarScroll>(this);
  VScrollBar().OnScroll = VtMethod<&TUiHexEditor::VScrollBarScroll>(this);
  SetScrollBars(ssBoth);
  if (AForView) {
    SetAlign(alClient);
    SetBorderKind(bkLowered);
    SetStatusVisible(true);
    SetTabStop(false);
  } else {
    SetBorderKind(bkFlat);
  }
}

TUiHexEditor::~TUiHexEditor()
{
  // From here on nothing of the descendant is called (OwnerAlive).
  SetDestroying();
  FCaret.Destroy();
}

// ---------------------------------------------------------------------------
// Properties

void TUiHexEditor::SetBodyMinHeight(int Value)
{
  if (Value == FBodyMinHeight) return;
  FBodyMinHeight = Value;
  // Scrolling to the present top row makes VScrollTo apply its limit again, which depends on
  // FBodyMinHeight. If the row is still allowed, nothing moves.
  Notify(VScrollTo(FTopItem, false));
}

void TUiHexEditor::SetBodyMinWidth(int Value)
{
  if (Value == FBodyMinWidth) return;
  FBodyMinWidth = Value;
  Notify(HScrollTo(FTopHorz, false));
}

void TUiHexEditor::SetBusy(bool Value) { SetCursor(Value ? HexBusyCursor : crIBeam); }

void TUiHexEditor::SetCurBgColor(TColor Value)
{
  // While the default colour is in force, a value equal to FCurBgColor must still get through,
  // because it has to clear FCurBgDefault.
  if (!FCurBgDefault && Value == FCurBgColor) return;
  FCurBgColor = Value;
  FCurBgDefault = false;
  InvalidateCur();
}

void TUiHexEditor::SetDiffBgColor(TColor Value)
{
  if (Value == FDiffBgColor) return;
  FDiffBgColor = Value;
  InvalidateBody();
}

void TUiHexEditor::SetDiffFgColor(TColor Value)
{
  if (Value == FDiffFgColor) return;
  FDiffFgColor = Value;
  InvalidateBody();
}

void TUiHexEditor::SetDiffFontStyle(TFontStyles Value)
{
  if (Value == FDiffFontStyle) return;
  FDiffFontStyle = Value;
  InvalidateBody();
}

void TUiHexEditor::SetGroupByteCount(int Value)
{
  // An explicit size ends the automatic choice of the group count; otherwise the next
  // UpdateGroupCount would replace the layout. The lower bound of 1 keeps FItemByteCount, by which
  // rows are divided, above zero.
  FGroupCountDetect = false;
  SetColCount(std::max(1, Value), FGroupCount);
}

void TUiHexEditor::SetGroupCount(int Value)
{
  FGroupCountDetect = false;
  SetColCount(FGroupByteCount, std::max(1, Value));
}

void TUiHexEditor::SetGroupCountDetect(bool Value)
{
  if (Value == FGroupCountDetect) return;
  FGroupCountDetect = Value;
  // Switching detection on fits the groups to the current width at once. Switching it off leaves
  // the present count as it is, since UpdateGroupCount then does nothing.
  UpdateGroupCount();
}

void TUiHexEditor::SetGutterBgColor(TColor Value)
{
  if (Value == FGutterBgColor) return;
  FGutterBgColor = Value;
  InvalidateGutter();
}

void TUiHexEditor::SetGutterFgColor(TColor Value)
{
  if (Value == FGutterFgColor) return;
  FGutterFgColor = Value;
  InvalidateGutter();
}

void TUiHexEditor::SetOverwriting(bool Value)
{
  if (Value == FOverwriting) return;
  FOverwriting = Value;
  UpdateCaret();
}

void TUiHexEditor::SetShowItemNum(bool Value)
{
  if (Value == FShowItemNum) return;
  FShowItemNum = Value;
  UpdateGutterWidth(true);
}

bool TUiHexEditor::SelByteExists()
{
  if (!SelExists() || !OwnerAlive()) return false;
  Lock();
  const auto unlock = VtOnScopeExit([this] { Unlock(); });
  // A selection can cover nothing but positions without data. ByteNext returns one past its upper
  // bound when it finds no real byte, so a result within the range proves that there is one.
  return ByteNext(FSel.Low, FSel.High) <= FSel.High;
}

TVtBytes TUiHexEditor::SelBytes()
{
  if (!SelExists() || !OwnerAlive()) return {};
  Lock();
  const auto unlock = VtOnScopeExit([this] { Unlock(); });
  // Both ends are trimmed to positions that hold data before fetching. Since first is itself such
  // a position, BytePrev finds at least that one and the range passed on is not empty.
  const std::int64_t first = ByteNext(FSel.Low, FSel.High);
  if (first > FSel.High) return {};
  return FetchBytes(first, BytePrev(first, FSel.High));
}

TColor TUiHexEditor::GetSelBgColor() { return Focused() ? clHighlight : clInactiveCaption; }

TColor TUiHexEditor::GetSelFgColor() { return Focused() ? clHighlightText : clInactiveCaptionText; }

// Searches downward from To for a byte of kind byteDiff or byteSame and returns From - 1 if there
// is none. It walks byte by byte, so a long stretch of missing bytes costs one GetByteKind call
// for each. The callers here hold Lock around it.
std::int64_t TUiHexEditor::BytePrev(std::int64_t From, std::int64_t To)
{
  for (std::int64_t b = std::min(To, FByteCount - 1); b >= From; --b) {
    const TUiHexByteKind kind = GetByteKind(b);
    if (kind == byteDiff || kind == byteSame) return b;
  }
  return From - 1;
}

std::int64_t TUiHexEditor::ByteNext(std::int64_t From, std::int64_t To)
{
  // The search stays within the data even if From is negative or To lies past the end. The answer
  // for no match is To + 1, not FByteCount, and callers compare against To.
  for (std::int64_t b = std::max<std::int64_t>(From, 0); b <= To && b < FByteCount; ++b) {
    const TUiHexByteKind kind = GetByteKind(b);
    if (kind == byteDiff || kind == byteSame) return b;
  }
  return To + 1;
}

// ---------------------------------------------------------------------------
// Geometry

int TUiHexEditor::ColToHorz(int Col, TUiHexPart Part) const
{
  // The character part starts behind all digit cells and gaps, one cell per byte. With four groups
  // of four bytes, column 0 is at 48 + 4 = 52 and column 15 at 67, the last of the 68 cells.
  if (Part == partAnsi)
    return FGroupByteCount * FGroupCount * 3 + (FGroupByteCount < 2 ? 1 : FGroupCount) + Col;
  int horz = 3 * Col;
  // Each finished group adds one extra blank. In groups of four, column 5 has its high digit at 15
  // + 1 = 16 and its low digit at 17.
  if (FGroupByteCount > 1) horz += Col / FGroupByteCount;
  if (Part == partHex2) ++horz;
  return horz;
}

int TUiHexEditor::XToCol(int X, TUiHexPart& Part) const
{
  // Half a character is added so that a click goes to the nearer cell edge, as is usual for a
  // caret between characters.
  int horz = (X + FCharWidth / 2 - FGutterWidth) / std::max(1, FCharWidth) + FTopHorz;
  // Integer division rounds toward zero, so a point slightly left of the first cell would count as
  // that cell. Here it becomes the cell before it, which lets a position left of the view be
  // reached when the view is scrolled right.
  if (X + FCharWidth / 2 - FGutterWidth < 0) horz = FTopHorz - 1;
  horz = std::clamp(horz, 0, FHorzCount - 1);
  return HorzToCol(horz, Part);
}

int TUiHexEditor::HorzToCol(int Horz, TUiHexPart& Part) const
{
  const int ansi = ColToHorz(0, partAnsi);
  // The blank just before the first character already belongs to the character part; the clamp
  // turns its column of -1 into 0.
  if (Horz >= ansi - 1) {
    Part = partAnsi;
    return std::clamp(Horz - ansi, 0, FItemByteCount - 1);
  }
  int col = 0;
  if (FGroupByteCount < 2) {
    col = Horz / 3;
    // The blank after a byte counts as that byte's low digit: cell 5 is column 1, partHex2,
    // because 5 % 3 is 2.
    Part = Horz % 3 == 0 ? partHex1 : partHex2;
  } else {
    // High digit, low digit, then a single space (the next byte's high
    // digit follows) or, after a group's last byte, two gap spaces.
    enum { sHigh, sLow, sSpace, sGap1, sGap2 } state = sHigh;
    // The loop walks the cells from the row's start, so the state at the end tells what cell Horz
    // is. In groups of four, byte 3 has cells 9 and 10; gap cell 11 still yields its low digit,
    // while gap cell 12 yields the high digit of byte 4, which starts at 13.
    int byte = 0;
    for (int h = 0; h < Horz; ++h) {
      switch (state) {
        case sHigh: state = sLow; break;
        case sLow: state = (byte + 1) % FGroupByteCount == 0 ? sGap1 : sSpace; break;
        case sSpace:
          ++byte;
          state = sHigh;
          break;
        case sGap1: state = sGap2; break;
        case sGap2:
          ++byte;
          state = sHigh;
          break;
      }
    }
    if (state == sHigh) {
      col = byte;
      Part = partHex1;
    } else if (state == sGap2) {
      col = byte + 1;
      Part = partHex1;
    } else {
      col = byte;
      Part = partHex2;
    }
  }
  if (col > FItemByteCount - 1) {
    col = FItemByteCount - 1;
    if (Part == partHex1) Part = partHex2;
  }
  return col;
}

std::int64_t TUiHexEditor::YToItem(int Y) const
{
  // Negative Y is divided rounding down, so the pixel just above the view belongs to the row
  // before the top one. With a height of 16, Y = -1 gives -16 / 16 = -1, where plain division
  // would give 0.
  const std::int64_t item = (Y < 0 ? (Y - FItemHeight + 1) / FItemHeight : Y / FItemHeight) + FTopItem;
  return std::clamp<std::int64_t>(item, 0, FItemCount - 1);
}

void TUiHexEditor::HitTest(int X, int Y, TUiHexPos& Pos)
{
  TUiHexPart part = partHex1;
  const int col = XToCol(X, part);
  Pos.Init(ItemColToByte(YToItem(Y), col), part);
  // The raw hit may lie past the end of the data or on the low digit of a cell that shows none;
  // PosFixup turns it into a position the caret may take.
  PosFixup(Pos);
}

TPoint TUiHexEditor::PosToPt(const TUiHexPos& Pos) const
{
  // The point is relative to the scrolled view and may lie outside it or under the gutter.
  // UpdateCaret checks for that before it shows a caret.
  const int x = HorzToX(ColToHorz(ByteToCol(Pos.Byte), Pos.Part));
  const std::int64_t y = (ByteToItem(Pos.Byte) - FTopItem) * static_cast<std::int64_t>(FItemHeight);
  return TPoint{x, ClampToInt(y)};
}

void TUiHexEditor::PosFixup(TUiHexPos& Pos)
{
  // FByteCount itself is a valid position, the one behind the last byte. There, as on a missing
  // byte, no digits exist, so a low digit position is changed to the high digit. The character
  // part is left alone.
  Pos.Byte = std::clamp<std::int64_t>(Pos.Byte, 0, FByteCount);
  if (Pos.Part != partHex2) return;
  if (Pos.Byte >= FByteCount) {
    Pos.Part = partHex1;
    return;
  }
  if (!OwnerAlive()) return;
  Lock();
  const auto unlock = VtOnScopeExit([this] { Unlock(); });
  const TUiHexByteKind kind = GetByteKind(Pos.Byte);
  if (kind == byteMissing || kind == byteDezedaEOF) Pos.Part = partHex1;
}

int TUiHexEditor::ItemsInPageEx(int Height) const
{
  // A Height of -1 stands for the body's present client height. The result counts whole rows and
  // is at least 1, so page steps and limits work even in a body lower than one row.
  if (Height == -1) Height = Body().ClientHeight();
  return std::max(1, Height / std::max(1, FItemHeight));
}

int TUiHexEditor::HorzInPageEx(int Width) const
{
  if (Width == -1) Width = Body().ClientWidth();
  return std::max(1, (Width - FGutterWidth) / std::max(1, FCharWidth));
}

// ---------------------------------------------------------------------------
// Layout

void TUiHexEditor::BodyCreateWnd()
{
  VtFontDefToFont(VtFixedPitchFontDef(fsNormal), Body().Font(), 96);
  TUiMainControl::BodyCreateWnd();
}

void TUiHexEditor::BodyFontChanged()
{
  TUiMainControl::BodyFontChanged();
  const TFont& font = Body().Font();
  const int dot = UiTextWidth(font, ".");
  for (int b = 0; b < 256; ++b) {
    const char16_t c = VtAnsiByteToWideChar(static_cast<std::uint8_t>(b));
    // Text is drawn at a fixed advance, so a character whose width differs from that of the dot
    // would not fit its cell. Such bytes are shown as a dot instead.
    FCharMap[b] = c != u'.' && UiTextWidth(font, VtUtf16ToUtf8(std::u16string(1, c))) != dot ? u'.' : c;
  }
  TUiHexChangedNeeds needs;
  // Rows are three pixels higher than the text, which the painting code places one pixel below the
  // row's top edge.
  const int height = std::max(1, UiTextHeight(font) + 3);
  const bool heightChanged = height != FItemHeight;
  if (heightChanged) {
    FItemHeight = height;
    needs = needs + TUiHexChangedNeeds{VScrollFixup()};
  }
  const int width = std::max(1, UiTextWidth(font, "0"));
  const bool widthChanged = width != FCharWidth;
  FCharWidth = width;
  // UpdateGutterWidth has to stand first in the condition. Behind widthChanged it would be skipped
  // whenever the character width changed, and the gutter, measured in characters, would keep its
  // old width. FCharWidth is set before for the same reason.
  if (UpdateGutterWidth(false) || widthChanged) needs = needs + TUiHexChangedNeeds{HScrollFixup()};
  InvalidateBody();
  if (heightChanged || widthChanged) UpdateCaret();
  Notify(needs);
}

void TUiHexEditor::SetColCount(int GroupSize, int GroupCount)
{
  // This test also ends a recursion: HScrollFixup below calls UpdateGroupCount, which comes back
  // here when detection is on and returns as soon as the counts agree.
  if (GroupSize == FGroupByteCount && GroupCount == FGroupCount) return;
  FGroupByteCount = GroupSize;
  FGroupCount = GroupCount;
  FItemByteCount = GroupSize * GroupCount;
  FHorzCount = UiHorzCount(GroupSize, GroupCount);
  // One row more than the full ones, so that the position behind the last byte has a cell. With 16
  // bytes per row, 32 bytes give 3 rows and the end position opens the third.
  FItemCount = FByteCount / FItemByteCount + 1;
  InvalidateBody();
  UpdateCaret();
  TUiHexChangedNeeds needs = VScrollFixup();
  // An empty result means that the fixup neither scrolled nor touched the bar. The row count
  // behind the bar may have changed all the same, so it is set here.
  if (needs.Empty()) UpdateVScrollBar();
  const TUiHexChangedNeeds horz = HScrollFixup();
  if (horz.Empty()) UpdateHScrollBar();
  Notify(needs + horz);
}

void TUiHexEditor::UpdateGroupCount()
{
  // FHorzInPage is the room in cells, so it must be up to date before the call; HScrollFixup sets
  // it first.
  if (FGroupCountDetect) SetColCount(FGroupByteCount, UiGroupCount(FGroupByteCount, FHorzInPage));
}

bool TUiHexEditor::UpdateGutterWidth(bool DoNotify)
{
  // Eight hex digits and one blank, matching the eight-digit format that PaintItem uses for the
  // row number.
  const int width = FShowItemNum ? 9 * FCharWidth : 0;
  if (width == FGutterWidth) return false;
  FGutterWidth = width;
  InvalidateBody();
  UpdateCaret();
  // BodyFontChanged passes false because it runs HScrollFixup itself and reports all its changes
  // together.
  if (DoNotify) Notify(HScrollFixup());
  return true;
}

void TUiHexEditor::DoResize()
{
  TUiMainControl::DoResize();
  const int height = Body().ClientHeight(), width = Body().ClientWidth();
  if (height == FBodyHeight && width == FBodyWidth) return;
  const bool heightChanged = height != FBodyHeight, widthChanged = width != FBodyWidth;
  FBodyHeight = height;
  FBodyWidth = width;
  UpdateCaret();
  TUiHexChangedNeeds needs;
  if (heightChanged) {
    // The hook runs before the fixup, so FItemsInPage still holds the old page size while it is
    // called. The width hook below likewise sees the old FHorzInPage.
    if (OwnerAlive()) BodyHeightChanged();
    needs = needs + TUiHexChangedNeeds{VScrollFixup()};
  }
  if (widthChanged) {
    if (OwnerAlive()) BodyWidthChanged();
    needs = needs + TUiHexChangedNeeds{HScrollFixup()};
  }
  Notify(needs);
}

// ---------------------------------------------------------------------------
// Scrolling

void TUiHexEditor::ScrollRowsBy(std::int64_t OldTop, std::int64_t NewTop)
{
  // A positive distance moves the picture down: from top row 10 to 7 with rows of 16 pixels it is
  // 48. If no old row stays in view, the whole body is invalidated; the same bound keeps the cast
  // to int in range.
  const std::int64_t dy = (OldTop - NewTop) * static_cast<std::int64_t>(FItemHeight);
  if (dy > -Body().ClientHeight() && dy < Body().ClientHeight())
    Body().ScrollBy(0, static_cast<int>(dy));
  else
    InvalidateBody();
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::VScrollTo(std::int64_t Item, bool Deferred)
{
  // The last allowed top row depends on FBodyMinHeight, not on FItemsInPage. With 100 rows and a
  // minimum height of 10 rows, the top can go to 90 even if the body shows more.
  const std::int64_t maxTop = std::max<std::int64_t>(0, FItemCount - ItemsInPageEx(FBodyMinHeight));
  const std::int64_t item = std::clamp<std::int64_t>(Item, 0, maxTop);
  if (item == FTopItem) return {};
  const std::int64_t old = FTopItem;
  FTopItem = item;
  ScrollRowsBy(old, item);
  UpdateCaret();
  // Deferred callers get the scroll bar updated from a posted callback, after the present call has
  // returned, rather than in the middle of the bar's own scroll event.
  if (Deferred)
    PostCallbackHandler().PostCallback([this] { UpdateVScrollBar(); });
  else
    UpdateVScrollBar();
  return {needTopItem, needPage};
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::HScrollTo(int Horz, bool Deferred)
{
  const int maxLeft = std::max(0, FHorzCount - HorzInPageEx(FBodyMinWidth));
  const int horz = std::clamp(Horz, 0, maxLeft);
  if (horz == FTopHorz) return {};
  // The distance has to be taken before FTopHorz is overwritten.
  const int dx = (FTopHorz - horz) * FCharWidth;
  FTopHorz = horz;
  // The gutter stays: with one, the body is drawn again.
  if (FGutterWidth == 0 && dx > -Body().ClientWidth() && dx < Body().ClientWidth())
    Body().ScrollBy(dx, 0);
  else
    InvalidateBody();
  UpdateCaret();
  if (Deferred)
    PostCallbackHandler().PostCallback([this] { UpdateHScrollBar(); });
  else
    UpdateHScrollBar();
  return {needTopHorz};
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::VScrollFixup()
{
  // Scrolling to the current top only applies the limits again after the layout or size has
  // changed. The returned needs are left for the caller to pass to Notify, so that several changes
  // can be reported together.
  TUiHexChangedNeeds needs = VScrollTo(FTopItem, false);
  const int old = FItemsInPage;
  FItemsInPage = ItemsInPageEx(-1);
  if (needs.Empty() && old != FItemsInPage) {
    UpdateVScrollBar();
    needs = needs + TUiHexChangedNeeds{needPage};
  }
  return needs;
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::HScrollFixup()
{
  TUiHexChangedNeeds needs = HScrollTo(FTopHorz, false);
  const int old = FHorzInPage;
  FHorzInPage = HorzInPageEx(-1);
  if (needs.Empty() && old != FHorzInPage) {
    UpdateHScrollBar();
    needs = needs + TUiHexChangedNeeds{needHorzInPage};
  }
  // This comes after FHorzInPage is set, because the group count is worked out from it. It may
  // change the layout and send its own notification before the needs returned here are reported.
  UpdateGroupCount();
  return needs;
}

int TUiHexEditor::ItemToBarPos(std::int64_t Item) const
{
  // Up to VScrollBarLimit rows, bar positions and rows are the same. Beyond that they are scaled:
  // if the limit were 1000 and the last top row 5000, row 2500 would be at position 500.
  if (FItemCount <= VScrollBarLimit) return static_cast<int>(Item);
  const std::int64_t maxTop = std::max<std::int64_t>(1, FItemCount - ItemsInPageEx(FBodyMinHeight));
  const std::int64_t barLast = VScrollBarLimit;
  if (Item >= maxTop) return static_cast<int>(barLast);
  // Both ends are exact above; in between the ratio needs no more.
  const long double pos = static_cast<long double>(std::max<std::int64_t>(0, Item)) * barLast / maxTop;
  // Stopping one short of the end keeps the last bar position for the last top row alone, so the
  // thumb touches the end only when the view does.
  return static_cast<int>(std::min<long double>(pos, barLast - 1));
}

std::int64_t TUiHexEditor::BarPosToItem(int Pos) const
{
  if (FItemCount <= VScrollBarLimit) return Pos;
  const std::int64_t maxTop = std::max<std::int64_t>(0, FItemCount - ItemsInPageEx(FBodyMinHeight));
  const std::int64_t barLast = VScrollBarLimit;
  // The ends are answered without arithmetic, so dragging the thumb fully up or down reaches the
  // first or last top row exactly. In between, several rows share one bar position, and a row
  // turned into a position and back may come out lower.
  if (Pos <= 0) return 0;
  if (Pos >= barLast) return maxTop;
  return static_cast<std::int64_t>(static_cast<long double>(Pos) * maxTop / barLast);
}

void TUiHexEditor::UpdateVScrollBar()
{
  // Inside an update only the wish is recorded. PerformUpdate carries it out later, once for any
  // number of changes.
  if (UpdateCount() > 0) {
    FVScrollBarPending = true;
    return;
  }
  FVScrollBarPending = false;
  if (Destroying()) return;
  if (FItemCount <= VScrollBarLimit) {
    VScrollBar().SetParams(static_cast<int>(FTopItem), static_cast<int>(FItemCount), FItemsInPage);
    return;
  }
  // Scaled units: a page of one unit, the last position the last top row.
  VScrollBar().SetParams(ItemToBarPos(FTopItem), static_cast<int>(VScrollBarLimit), 1);
}

void TUiHexEditor::UpdateHScrollBar()
{
  if (UpdateCount() > 0) {
    FHScrollBarPending = true;
    return;
  }
  FHScrollBarPending = false;
  if (Destroying()) return;
  HScrollBar().SetParams(FTopHorz, FHorzCount, FHorzInPage);
}

void TUiHexEditor::VScrollBarScroll(void*, TScrollCode Code, int& Pos)
{
  // Only these two codes carry a position, which is turned back into a row; for the others the row
  // argument is just a zero.
  if (Code == scPosition || Code == scTrack)
    CmdVScroll(Code, BarPosToItem(Pos), true);
  else
    CmdVScroll(Code, 0, true);
  if (OwnerAlive()) VScrollUpdate();
  // The bar is told the row really reached, which can differ from the one asked for after limits
  // or scaling.
  Pos = ItemToBarPos(FTopItem);
}

void TUiHexEditor::HScrollBarScroll(void*, TScrollCode Code, int& Pos)
{
  int horz = FTopHorz;
  switch (Code) {
    case scLineUp: --horz; break;
    case scLineDown: ++horz; break;
    case scPageUp: horz -= FHorzInPage; break;
    case scPageDown: horz += FHorzInPage; break;
    case scTop: horz = 0; break;
    // This may lie beyond the last allowed left column; HScrollTo brings it back to that limit.
    case scBottom: horz = FHorzCount - 1; break;
    case scPosition:
    case scTrack: horz = Pos; break;
    case scEndScroll: break;
  }
  Notify(HScrollTo(horz, true));
  Pos = FTopHorz;
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::ScrollToCur()
{
  // Scrolls just far enough to show the caret. With top row 10 and 20 rows per page, row 35 gives
  // 35 - 20 + 1 = 16, while row 25 gives 6 and the top stays at 10. Columns work the same way. The
  // needs are returned, not sent.
  const std::int64_t row = GetCurItemIndex();
  std::int64_t top = FTopItem;
  if (row < top)
    top = row;
  else
    top = std::max(top, row - FItemsInPage + 1);
  TUiHexChangedNeeds needs = VScrollTo(top, false);
  const int horz = ColToHorz(ByteToCol(FCurPos.Byte), FCurPos.Part);
  int left = FTopHorz;
  if (horz < left)
    left = horz;
  else
    left = std::max(left, horz - FHorzInPage + 1);
  needs = needs + TUiHexChangedNeeds{HScrollTo(left, false)};
  return needs;
}

bool TUiHexEditor::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiMainControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (FByteCount <= 0) return false;
  CmdVScrollTo(FTopItem + UiWheelScrollAmtEx(this, Shift, WheelDelta, FItemsInPage, 1), false);
  if (OwnerAlive()) VScrollUpdate();
  return true;
}

bool TUiHexEditor::DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiMainControl::DoMouseWheelHorz(Shift, WheelDelta, MousePos)) return true;
  // Three columns per wheel step of 120. Multiplying first lets finer wheels count: a delta of 40
  // moves one column, while anything below that moves none.
  Notify(HScrollTo(FTopHorz + WheelDelta * 3 / 120, false));
  return true;
}

// ---------------------------------------------------------------------------
// The owner's data changed

void TUiHexEditor::ByteCountChanged(std::int64_t Pos, std::int64_t Delta)
{
  // The counts are brought up to date first, and the stored positions follow. A positive Delta
  // means bytes inserted at Pos, a negative one bytes removed from Pos on.
  FByteCount += Delta;
  FItemCount = FByteCount / FItemByteCount + 1;
  // The caret's distance from the top row has to be taken from the old positions, before the code
  // below moves either of them.
  const std::int64_t curRowOffset = GetCurItemIndex() - FTopItem;
  // The caret keeps its height in the view only while it is in the view.
  const bool curShown = curRowOffset >= 0 && curRowOffset < FItemsInPage;
  TUiHexChangedNeeds needs;
  if (FByteCount == 0) {
    const TUiHexPos cur{0, FCurPos.Part == partAnsi ? partAnsi : partHex1};
    // The needs are found by comparing with the old state, so this must come before the fields are
    // reset. The caret stays in the character part if it was there.
    if (cur != FCurPos) needs = needs + TUiHexChangedNeeds{needCur, needSel};
    if (SelExists()) needs = needs + TUiHexChangedNeeds{needSel};
    if (FTopItem != 0) needs = needs + TUiHexChangedNeeds{needTopItem, needPage};
    if (FTopHorz != 0) needs = needs + TUiHexChangedNeeds{needTopHorz};
    FCurPos = cur;
    FSelAnchor = 0;
    FSel = {};
    FTopHorz = 0;
    FTopItem = 0;
    InvalidateBody();
    UpdateVScrollBar();
    UpdateHScrollBar();
  } else if (Delta != FByteCount) {
    const std::int64_t p = Pos, d = Delta;
    const std::int64_t e = d < 0 ? p - d : p;  // the end of the removed range
    // Removing 10 bytes at 100 makes e 110: position 120 becomes 110, 105 becomes 100 and 50
    // stays. On insertion e equals p, so a position right at the insertion point moves behind the
    // new bytes.
    const auto moved = [&](std::int64_t c, bool Anchor) {
      if (c >= e) return c + d;
      if (p <= c) return Anchor ? FCurPos.Byte : std::min(FByteCount, p);
      return c;
    };
    const std::int64_t oldCur = FCurPos.Byte;
    FCurPos.Byte = moved(FCurPos.Byte, false);
    // An anchor inside the removed range goes to the caret, so the caret must already have been
    // moved.
    FSelAnchor = moved(FSelAnchor, true);
    if (FCurPos.Byte != oldCur) needs = needs + TUiHexChangedNeeds{needCur};
    // A selection wholly behind the change moves with its bytes, and one that starts in the
    // removed range is dropped. One that starts earlier and reaches the change is cut before it:
    // 90 to 130 becomes 90 to 99 for a change at 100, whether bytes are removed or inserted.
    if (FSel.High >= 0) {
      if (FSel.Low >= e) {
        FSel.Low += d;
        FSel.High += d;
      } else if (FSel.Low >= p) {
        FSel = {};
      } else if (FSel.High >= p) {
        FSel.High = p - 1;
      }
      needs = needs + TUiHexChangedNeeds{needSel};
    }
    const std::int64_t h = ByteToItem(p);
    const std::int64_t l = ByteToItem(d > 0 ? p + d - 1 : e - 1);
    const std::int64_t span = l - h + 1;
    if (d > 0 && FTopItem >= h) {
      FTopItem += span;
    } else if (d < 0) {
      if (FTopItem > l)
        FTopItem -= span;
      else if (FTopItem >= h)
        FTopItem = std::min(h, FItemCount - 1);
    }
    FTopItem = std::clamp<std::int64_t>(FTopItem, 0, FItemCount - 1);
  } else {
    FCurPos.Byte = std::min(FCurPos.Byte, FByteCount);
  }
  ClampToCount();
  InvalidateBytes(Pos, FByteCount);
  UpdateCaret();
  const std::int64_t oldTop = FTopItem;
  // If the caret was in view, the top row is chosen so that it keeps its height on screen: five
  // rows below the top before, it is five rows below afterwards, unless the scroll limits prevent
  // it.
  TUiHexChangedNeeds scrolled = VScrollTo(curShown ? GetCurItemIndex() - curRowOffset : FTopItem, false);
  if (scrolled.Empty()) {
    UpdateVScrollBar();
    if (oldTop != FTopItem) scrolled = scrolled + TUiHexChangedNeeds{needTopItem, needPage};
  }
  Notify(needs + scrolled);
}

void TUiHexEditor::ClampToCount()
{
  FCurPos.Byte = std::clamp<std::int64_t>(FCurPos.Byte, 0, FByteCount);
  if (FCurPos.Byte >= FByteCount && FCurPos.Part == partHex2) FCurPos.Part = partHex1;
  FSelAnchor = std::clamp<std::int64_t>(FSelAnchor, 0, FByteCount);
  if (FSel.High >= FByteCount) FSel.High = FByteCount - 1;
  if (FSel.Low < 0) FSel.Low = 0;
  // A selection that lay wholly past the new end has its High cut below its Low, and this turns it
  // into the empty range.
  if (FSel.High < FSel.Low) FSel = {};
  FItemCount = FByteCount / FItemByteCount + 1;
  FTopItem = std::clamp<std::int64_t>(FTopItem, 0, FItemCount - 1);
}

void TUiHexEditor::ByteRangeChanged(std::int64_t First, std::int64_t Last) { InvalidateBytes(First, Last); }

void TUiHexEditor::InvalidateBytes(std::int64_t First, std::int64_t Last)
{
  if (Last < First) return;
  const std::int64_t first = std::max(ByteToItem(First), FTopItem);
  // Rows outside the view are left out. The extra row covers the one that is only partly visible
  // at the bottom, since FItemsInPage counts whole rows.
  const std::int64_t last = std::min(ByteToItem(Last), FTopItem + FItemsInPage + 1);
  if (last < first) return;
  const int top = ClampToInt((first - FTopItem) * FItemHeight);
  const int bottom = ClampToInt((last - FTopItem + 1) * FItemHeight);
  UiInvalidateRect(&Body(), TRect{0, top, Body().ClientWidth(), bottom});
}

void TUiHexEditor::InvalidateCur() { InvalidateBytes(FCurPos.Byte, FCurPos.Byte); }

void TUiHexEditor::InvalidateGutter()
{
  if (FGutterWidth > 0) UiInvalidateRect(&Body(), TRect{0, 0, FGutterWidth, Body().ClientHeight()});
}

// ---------------------------------------------------------------------------
// Change protocol

void TUiHexEditor::Notify(TUiHexChangedNeeds Needs)
{
  // Needs pile up while an update is open and are sent when PerformUpdate calls with an empty set.
  // Several changes of one kind then lead to one NotifyEx.
  FNeeds = FNeeds + Needs;
  if (UpdateCount() > 0) return;
  for (const TUiHexChangedNeed need : {needCur, needTopItem, needTopHorz, needPage, needSel, needHorzInPage}) {
    if (!FNeeds.Contains(need)) continue;
    // Asked again before each call, since the handler of an earlier need may have changed the
    // answer. What is left is then dropped.
    if (!OwnerAlive()) {
      FNeeds = {};
      return;
    }
    NotifyEx(need);
    FNeeds.Exclude(need);
  }
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::SetCurPos(const TUiHexPos& Pos)
{
  if (Pos == FCurPos) return {};
  // The old and the new byte both need painting, so one call comes before the change and one after
  // it.
  InvalidateCur();
  FCurPos = Pos;
  InvalidateCur();
  UpdateCaret();
  return {needCur, needSel};
}

TUiHexEditor::TUiHexChangedNeeds TUiHexEditor::SelSetByteRange(TUiHexRange Range)
{
  // Reversed ranges all become the one empty range, so that the comparison below recognises two
  // empty selections as equal.
  if (Range.High < Range.Low) Range = {};
  if (Range == FSel) return {};
  const TUiHexRange old = FSel;
  const bool oldEmpty = old.High < 0, newEmpty = Range.High < 0;
  if (oldEmpty || newEmpty) {
    if (!oldEmpty) InvalidateBytes(old.Low, old.High);
    if (!newEmpty) InvalidateBytes(Range.Low, Range.High);
  } else if (old.High < Range.Low || Range.High < old.Low) {
    InvalidateBytes(old.Low, old.High);
    InvalidateBytes(Range.Low, Range.High);
  } else {
    // For overlapping ranges only the moved ends are painted again. Growing 10 to 20 into 10 to 30
    // invalidates bytes 20 to 30, which keeps extending a large selection cheap.
    if (old.Low != Range.Low) InvalidateBytes(std::min(old.Low, Range.Low), std::max(old.Low, Range.Low));
    if (old.High != Range.High) InvalidateBytes(std::min(old.High, Range.High), std::max(old.High, Range.High));
  }
  FSel = Range;
  return {needSel};
}

void TUiHexEditor::PerformUpdate()
{
  // Carries out what was put off while UpdateCount was above zero. The needs go last, so handlers
  // find the caret and the scroll bars already up to date.
  if (FCaretPending) UpdateCaret();
  if (FVScrollBarPending) UpdateVScrollBar();
  if (FHScrollBarPending) UpdateHScrollBar();
  Notify({});
}

void TUiHexEditor::UpdateCaret()
{
  if (UpdateCount() > 0) {
    FCaretPending = true;
    return;
  }
  FCaretPending = false;
  // The caret is made anew each time, because its width depends on the overwrite mode and both its
  // sizes on the font. Without focus, or with its position out of view, none is left.
  FCaret.Destroy();
  if (Destroying() || !Focused()) return;
  const TPoint p = PosToPt(FCurPos);
  if (p.X < FGutterWidth || p.X >= Body().ClientWidth() || p.Y < 0 || p.Y >= Body().ClientHeight()) return;
  // A full cell when overwriting, a bar two pixels wide when inserting.
  FCaret.Create(Body(), FOverwriting ? FCharWidth : 2, FItemHeight);
  FCaret.SetPos(p);
}

void TUiHexEditor::BodyFocusChanged()
{
  // The selection's colours and the marking of the current byte depend on the focus, so both areas
  // must be painted again.
  InvalidateCur();
  if (SelExists()) InvalidateBytes(FSel.Low, FSel.High);
  UpdateCaret();
}

// ---------------------------------------------------------------------------
// Painting

// Bytes of one row that are drawn alike.
struct TUiHexEditor::TRun {
  int First = 0;  // columns of the row
  int Last = 0;
  TUiHexByteKind Kind = byteSame;
  bool Selected = false;
  bool Cur = false;
  // Holds no separator at its start: three bytes of one group make eight characters, such as "0A
  // 1B 2C". The blank between two runs depends on the state of both and is drawn by PaintItem.
  std::string Hex;   // digits and inner separators
  std::u16string Chars;
};

void TUiHexEditor::BodyPaint()
{
  TUiMainControl::BodyPaint();
  if (!OwnerAlive()) return;
  TCanvas& canvas = Body().Canvas();
  const TRect client = Body().GetClientRect();
  // Text is drawn over the cells' own fills.
  const int bkMode = SetBkMode(canvas.Handle(), TRANSPARENT);
  // The lock is held for the whole painting, so the rows, their kinds and the gap lines are read
  // under one lock. The scope guard releases it and restores the background mode on every way out.
  Lock();
  const auto unlock = VtOnScopeExit([this, &canvas, bkMode] {
    Unlock();
    SetBkMode(canvas.Handle(), bkMode);
  });
  int y = client.Top;
  std::int64_t item = FTopItem;
  // One row more than FItemsInPage is allowed, for the row cut off by the lower edge. Rows outside
  // the clip region are not painted, but y still advances past them.
  for (int k = 0; k <= FItemsInPage && item < FItemCount && y < client.Bottom; ++k, ++item) {
    if (UiInClipRgn(canvas, TRect{client.Left, y, client.Right, y + FItemHeight})) PaintItem(item, y, FCurPos.Byte);
    y += FItemHeight;
  }
  if (y < client.Bottom) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(Color()));
    canvas.FillRect(TRect{client.Left, y, client.Right, client.Bottom});
    // Drawn only if the rows ran out before the view did; a gap flagged at the end position then
    // gets its line along the lower edge of the last row.
    if (item >= FItemCount && GetByteAfterGap(FByteCount)) {
      canvas.Pen().SetColor(DimColor(cl3DDkShadow));
      canvas.Pen().SetWidth(1);
      canvas.MoveTo(std::max(client.Left, FGutterWidth), y);
      canvas.LineTo(client.Right, y);
    }
  }
}

void TUiHexEditor::PaintItem(std::int64_t Item, int Y, std::int64_t CurByte)
{
  TCanvas& canvas = Body().Canvas();
  const TRect client = Body().GetClientRect();
  if (FShowItemNum) {
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(FGutterBgColor));
    canvas.FillRect(TRect{0, Y, FGutterWidth, Y + FItemHeight});
    const std::int64_t num = GetItemNum(Item);
    // A negative number means that the row has none, and its gutter stays blank.
    if (num >= 0) {
      char text[24];
      std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(num));
      canvas.Font().Assign(&Body().Font());
      canvas.Font().SetColor(DimColor(FGutterFgColor));
      canvas.Brush().SetStyle(bsClear);
      PaintText(TRect{0, Y, FGutterWidth, Y + FItemHeight}, 0, Y + 1, text);
    }
  }
  const std::int64_t first = ItemColToByte(Item, 0);
  // The runs: a new one at ByteCount, at the caret's byte and after it,
  // where the selection state or the kind changes.
  std::vector<TRun> runs;
  TVtBytes bytes;
  std::int64_t fetched = -1;  // the byte of bytes[0]
  const std::int64_t lastReal = std::min<std::int64_t>(first + FItemByteCount - 1, FByteCount - 1);
  for (int col = 0; col < FItemByteCount; ++col) {
    const std::int64_t b = first + col;
    // Cells past the end are classed here, so GetByteKind is asked only about positions inside the
    // data.
    const TUiHexByteKind kind = b >= FByteCount ? byteDezedaEOF : GetByteKind(b);
    const bool selected = b < FByteCount && SelFind(b);
    const bool cur = b == CurByte;
    if (runs.empty() || cur || runs.back().Cur || b == FByteCount || runs.back().Kind != kind ||
        runs.back().Selected != selected) {
      TRun run;
      run.First = col;
      run.Kind = kind;
      run.Selected = selected;
      run.Cur = cur;
      runs.push_back(std::move(run));
    }
    TRun& run = runs.back();
    run.Last = col;
    if (col > run.First) run.Hex += (col % FGroupByteCount == 0 && FGroupByteCount > 1) ? "  " : " ";
    if (kind == byteDiff || kind == byteSame) {
      // The row's bytes are fetched once, at the first cell that holds data; a row without any
      // causes no fetch. Later cells index from there: if the fetch began at byte 18, byte 21 is
      // bytes[3].
      if (fetched < 0) {
        bytes = FetchBytes(b, lastReal);
        fetched = b;
      }
      const std::int64_t k = b - fetched;
      // If the fetch returned fewer bytes than asked for, the cells without one show as 00.
      const std::uint8_t v = k < static_cast<std::int64_t>(bytes.size()) ? bytes[static_cast<std::size_t>(k)] : 0;
      run.Hex += HexDigit(v >> 4);
      run.Hex += HexDigit(v);
      run.Chars += FCharMap[v];
    } else {
      run.Hex += "  ";
      run.Chars += u' ';
    }
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    PaintRun(runs[i], Y);
    // The separator after the run, drawn with the state of both runs.
    if (i + 1 < runs.size()) {
      const TRun& a = runs[i];
      const TRun& b = runs[i + 1];
      TRun sep;
      // Which kind wins between two neighbours follows from the order of the values in
      // TUiHexByteKind, so reordering them would change how separators look.
      sep.Kind = std::max(a.Kind, b.Kind);
      sep.Selected = a.Selected && b.Selected;
      const int x1 = HorzToX(ColToHorz(a.Last, partHex2) + 1);
      const int x2 = HorzToX(ColToHorz(b.First, partHex1));
      TColor bg = sep.Selected ? GetSelBgColor()
                  : sep.Kind == byteDiff && FDiffBgColor != clDefault ? FDiffBgColor
                                                                       : Color();
      canvas.Brush().SetStyle(bsSolid);
      canvas.Brush().SetColor(DimColor(bg));
      const TRect r{std::max(x1, FGutterWidth), Y, x2, Y + FItemHeight};
      if (r.Left < r.Right) {
        canvas.FillRect(r);
        if (sep.Kind == byteMissing || sep.Kind == byteDezedaEOF) PaintHatch(r, sep.Kind, Body().Font().Color(), bg);
      }
    }
  }
  // The gap before the character part and the space right of it.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(Color()));
  const int gapLeft = std::max(FGutterWidth, HorzToX(ColToHorz(FItemByteCount - 1, partHex2) + 1));
  const int gapRight = HorzToX(ColToHorz(0, partAnsi));
  if (gapLeft < gapRight) canvas.FillRect(TRect{gapLeft, Y, gapRight, Y + FItemHeight});
  const int right = std::max(FGutterWidth, HorzToX(ColToHorz(FItemByteCount - 1, partAnsi) + 1));
  if (right < client.Right) canvas.FillRect(TRect{right, Y, client.Right, Y + FItemHeight});
  // The lines come last, because the fills above would paint over them.
  PaintGapLines(Item, Y);
}

void TUiHexEditor::PaintRun(const TRun& Run, int Y)
{
  TCanvas& canvas = Body().Canvas();
  const bool focused = Focused();
  // Each run is painted twice, as digits and as characters. The two passes differ in position, in
  // text and in whether the current byte is marked.
  for (const TUiHexPart part : {partHex1, partAnsi}) {
    const bool hex = part == partHex1;
    const bool caretInHex = FCurPos.Part != partAnsi;
    const TColor curBg = CurBgColor();
    // With the focus, the caret shows the place in its own part, so only the same byte in the
    // other part is marked. Without the focus there is no caret, and both parts are marked.
    const bool curMarked = Run.Cur && curBg != clDefault && (!focused || hex != caretInHex);
    TColor bg = Color();
    // The first match wins: the current byte's mark, then the selection, then the difference
    // colour. The text colour follows the same order, so a marked byte does not get the
    // selection's text colour.
    if (curMarked)
      bg = curBg;
    else if (Run.Selected)
      bg = GetSelBgColor();
    else if (Run.Kind == byteDiff && FDiffBgColor != clDefault)
      bg = FDiffBgColor;
    TColor fg = Body().Font().Color();
    if (Run.Selected && !curMarked)
      fg = GetSelFgColor();
    else if (Run.Kind == byteDiff && FDiffFgColor != clDefault)
      fg = FDiffFgColor;
    if (fg == clDefault) fg = clWindowText;
    const int left = hex ? HorzToX(ColToHorz(Run.First, partHex1)) : HorzToX(ColToHorz(Run.First, partAnsi));
    const int right = hex ? HorzToX(ColToHorz(Run.Last, partHex2) + 1) : HorzToX(ColToHorz(Run.Last, partAnsi) + 1);
    const TRect r{std::max(left, FGutterWidth), Y, right, Y + FItemHeight};
    // Nothing is left of a run that has scrolled under the gutter.
    if (r.Left >= r.Right) continue;
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(DimColor(bg));
    canvas.FillRect(r);
    if (Run.Kind == byteMissing || Run.Kind == byteDezedaEOF) {
      PaintHatch(r, Run.Kind, fg, bg);
      continue;
    }
    canvas.Font().Assign(&Body().Font());
    canvas.Font().SetColor(DimColor(fg));
    if (Run.Kind == byteDiff) canvas.Font().SetStyle(FDiffFontStyle);
    canvas.Brush().SetStyle(bsClear);
    if (hex) {
      // The text starts at the unclipped left edge, while r cuts it off at the gutter. Starting at
      // r.Left would shift the digits of a partly hidden run.
      PaintText(r, left, Y + 1, Run.Hex);
    } else {
      // Pure ASCII goes out in one call. Otherwise each character is placed on its own: the third
      // one starts at left + 2 * FCharWidth, whatever the width of those before it.
      bool ascii = true;
      for (const char16_t c : Run.Chars) ascii = ascii && c < 0x80;
      if (ascii) {
        PaintText(r, left, Y + 1, VtUtf16ToUtf8(Run.Chars));
      } else {
        for (std::size_t i = 0; i < Run.Chars.size(); ++i)
          TextRect(canvas, r, left + static_cast<int>(i) * FCharWidth, Y + 1,
                   VtUtf16ToUtf8(std::u16string(1, Run.Chars[i])), FCharWidth);
      }
    }
    canvas.Brush().SetStyle(bsSolid);
  }
}

// Text at the fixed advance of CharWidth, clipped to R.
void TUiHexEditor::PaintText(const TRect& R, int X, int Y, const std::string& Text)
{
  TextRect(Body().Canvas(), R, X, Y, Text, FCharWidth);
}

// Missing bytes hatched backward, the cells past the end crossed, anchored
// to the data's origin so that the pattern scrolls with the rows.
void TUiHexEditor::PaintHatch(const TRect& R, TUiHexByteKind Kind, TColor Fg, TColor Bg)
{
  TCanvas& canvas = Body().Canvas();
  const int hatch = std::max(1, UiDrawBGHatchSize(&Body()));
  canvas.Font().SetColor(DimColor(
      VtDiagonalColor(ColorToRGB(Fg), ColorToRGB(Bg), ColorToRGB(Color()), UiDarkViews, Kind == byteDezedaEOF)));
  canvas.Brush().SetColor(DimColor(Bg));
  canvas.Brush().SetStyle(Kind == byteMissing ? bsBDiagonal : bsDiagCross);
  // Taking the remainder of FTopItem first gives the same offset without multiplying a huge row
  // number. With a pattern of 8, rows of 17 pixels and top row 1000003, it is 3 * 17 % 8 = 3.
  UiDrawBG(&Body(), canvas, R, FTopHorz * FCharWidth, static_cast<int>(((FTopItem % hatch) * FItemHeight) % hatch));
  // Solid fills and text drawn without a background are what the rest of the row's painting
  // expects, so both settings are put back.
  canvas.Brush().SetStyle(bsSolid);
  SetBkMode(canvas.Handle(), TRANSPARENT);
}

void TUiHexEditor::PaintGapLines(std::int64_t Item, int Y)
{
  const std::int64_t first = ItemColToByte(Item, 0);
  std::vector<int> flagged;
  // The end position is included, since a gap may also be flagged behind the last byte.
  for (int col = 0; col < FItemByteCount && first + col <= FByteCount; ++col)
    if (GetByteAfterGap(first + col)) flagged.push_back(col);
  int prevLast = -1;
  if (Item > 0) {
    const std::int64_t prev = first - FItemByteCount;
    for (int col = FItemByteCount - 1; col >= 0; --col)
      if (prev + col <= FByteCount && GetByteAfterGap(prev + col)) {
        prevLast = col;
        break;
      }
  }
  if (flagged.empty() && prevLast < 0) return;
  TCanvas& canvas = Body().Canvas();
  canvas.Pen().SetColor(DimColor(cl3DDkShadow));
  canvas.Pen().SetWidth(1);
  const auto line = [&](int X1, int Y1, int X2, int Y2) {
    // Lines are cut at the gutter's edge, so that they do not run over the row numbers; a
    // horizontal one that lies wholly beneath it shrinks to nothing and is left out.
    X1 = std::max(X1, FGutterWidth);
    X2 = std::max(X2, FGutterWidth);
    if (X1 == X2 && Y1 == Y2) return;
    canvas.MoveTo(X1, Y1);
    canvas.LineTo(X2, Y2);
  };
  for (const bool hex : {true, false}) {
    const auto colX = [&](int Col) {
      // In the digit part the line is moved left by half a cell, into the blank before the byte: 4
      // pixels at a character width of 8. The first column has no blank before it, and in the
      // character part the cells touch.
      return hex ? HorzToX(ColToHorz(Col, partHex1)) - (Col > 0 ? (FCharWidth + 1) / 2 : 0)
                 : HorzToX(ColToHorz(Col, partAnsi));
    };
    const int start = colX(0);
    const int end = hex ? HorzToX(ColToHorz(FItemByteCount - 1, partHex2) + 1) : HorzToX(ColToHorz(FItemByteCount, partAnsi));
    // LineTo leaves out its end point, so the extra pixel makes the vertical line reach the row's
    // lower edge. Column 0 needs none, as nothing stands to its left in the row.
    for (const int col : flagged)
      if (col > 0) line(colX(col), Y, colX(col), Y + FItemHeight + 1);
    if (!flagged.empty()) {
      const int from = hex && flagged.front() == 0 ? 0 : colX(flagged.front());
      line(from, Y, end, Y);
      if (prevLast >= 0) line(start, Y, colX(std::min(flagged.front(), prevLast)), Y);
    }
  }
}
