/*
 * Draws one month as a grid of day cells and lets keyboard and mouse move the chosen date. Keys
 * and clicks go through MoveBy or straight to SetValue, which recomputes the cell indexes,
 * requests the repaint and finally fires OnChange. Painting, hit testing and invalidation share
 * the geometry of GetItemsRect, GetItemWidth and GetItemHeight, so a change there moves all three
 * together. FFirstIndex, FLastIndex and FCurrentIndex are derived from FValue and must be updated
 * with it.
 */
#include "UiCalendar.h"

#include "LclGraphics.h"
#include "LclMessages.h"
#include "UiDraw.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtTime.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace {

inline constexpr TVtResourceString SAbbrevSunday{"uicalendar.sabbrevsunday", "S"};
inline constexpr TVtResourceString SAbbrevMonday{"uicalendar.sabbrevmonday", "M"};
inline constexpr TVtResourceString SAbbrevTuesday{"uicalendar.sabbrevtuesday", "T"};
inline constexpr TVtResourceString SAbbrevWednesday{"uicalendar.sabbrevwednesday", "W"};
inline constexpr TVtResourceString SAbbrevThursday{"uicalendar.sabbrevthursday", "T"};
inline constexpr TVtResourceString SAbbrevFriday{"uicalendar.sabbrevfriday", "F"};
inline constexpr TVtResourceString SAbbrevSaturday{"uicalendar.sabbrevsaturday", "S"};

// Indexed by grid column, so the order has to match the Sunday-first layout that UiFirstIndex
// produces.
constexpr std::array<const TVtResourceString*, 7> SAbbrevDay = {
    &SAbbrevSunday, &SAbbrevMonday, &SAbbrevTuesday, &SAbbrevWednesday, &SAbbrevThursday, &SAbbrevFriday,
    &SAbbrevSaturday};

// The grid cell of day 1: its day of the week, Sunday 0.
int UiFirstIndex(int Year, int Month)
{
  int y = 0, m = 0, d = 0, dow = 0;
  DecodeDateFully(EncodeDate(Year, Month, 1), y, m, d, dow);
  // DecodeDateFully numbers the days from 1 for Sunday; a month that begins on a Wednesday gives 4
  // and so starts in cell 3.
  return dow - 1;
}

// Year and month moved by AMonths, the day clamped to the month's length.
TDateTime UiIncMonth(TDateTime ADate, int AMonths)
{
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  // Counting months from zero lets division and remainder carry over the year end. December 2023
  // plus one is 2023 * 12 + 11 + 1 = 24288, which splits into year 2024 and remainder 0, January.
  // January 31, 2023 plus one month lands on February and is clamped to 28.
  const int months = year * 12 + (month - 1) + AMonths;
  year = months / 12;
  month = months % 12 + 1;
  return EncodeDate(year, month, std::min(day, DaysInAMonth(year, month)));
}

// Paints what is invalid now, and only that (Update repaints everything).
void UiUpdateNow(TWinControl& AControl)
{
  if (!AControl.HandleAllocated()) return;
  QCoreApplication::sendPostedEvents(AControl.Handle()->window(), QEvent::UpdateRequest);
}

void UiCentredText(TCanvas& ACanvas, const TRect& R, const std::string& Text)
{
  TTextStyle style;
  style.Alignment = taCenter;
  style.Layout = LclGraphics::tlCenter;
  ACanvas.TextRect(R, R.Left, R.Top, Text, style);
}

}  // namespace

TUiCalendar::TUiCalendar(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  SetColor(clWindow);
  FControlStyle.Include(csOpaque);
  SetParentColor(false);
  SetTabStop(true);
  // FMonthSet is still false here, so this call computes the indexes whatever today is. OnChange
  // has no handler yet, so nothing is notified.
  SetValue(std::floor(VtTimeToDateTime(VtDate())));
}

// A date on the day already shown returns early, even if its time differs, without repaint or
// OnChange. FMonthSet makes the first call count as a month change, because the initial zero
// FValue has no indexes computed for it.
void TUiCalendar::SetValue(TDateTime ADate)
{
  int year = 0, month = 0, day = 0;
  DecodeDate(ADate, year, month, day);
  int oldYear = 0, oldMonth = 0, oldDay = 0;
  DecodeDate(FValue, oldYear, oldMonth, oldDay);
  const bool monthChanged = !FMonthSet || year != oldYear || month != oldMonth;
  if (monthChanged) {
    FFirstIndex = UiFirstIndex(year, month);
    // A 30-day month starting in cell 3 ends in cell 32.
    FLastIndex = DaysInAMonth(year, month) + FFirstIndex - 1;
  } else if (day == oldDay) {
    return;
  }
  FMonthSet = true;
  // Kept before the index is overwritten, so that the old cell can lose its highlight.
  const int oldIndex = FCurrentIndex;
  FValue = std::floor(ADate);
  FCurrentIndex = day + FFirstIndex - 1;
  if (monthChanged) {
    Invalidate();
  } else {
    InvalidateItem(oldIndex);
    InvalidateItem(FCurrentIndex);
  }
  // Paints before notifying, so the new day is on screen even if the OnChange handler takes long.
  // The handler also finds the value and indexes already updated.
  UiUpdateNow(*this);
  Change();
}

void TUiCalendar::MoveBy(int AYears, int AMonths, int ADays)
{
  // Each month step clamps separately, and a lost day does not come back: February 29, 2024 moved
  // by one year and one month goes through February 28, 2025 to March 28, 2025.
  SetValue(UiIncMonth(UiIncMonth(FValue, AYears * 12), AMonths) + ADays);
}

void TUiCalendar::Change()
{
  if (OnChange) OnChange(this);
}

int TUiCalendar::GetHeaderHeight() const { return Height() / 7; }

// Leaves room for the border, the header and its dividing line. With a client area of 200 x 150
// and a Height of 150 the header is 21 high and the result runs from (4, 26) to (196, 146). That
// gives cells of 27 x 20, with 3 spare pixels at the right.
TRect TUiCalendar::GetItemsRect() const
{
  TRect r = ClientRect();
  InflateRect(r, -2, -2);
  r.Top += GetHeaderHeight() + 1;
  InflateRect(r, -2, -2);
  return r;
}

int TUiCalendar::GetItemHeight() const { return GetItemsRect().Height() / 6; }

int TUiCalendar::GetItemWidth() const { return GetItemsRect().Width() / 7; }

TRect TUiCalendar::GetItemRect(int AIndex) const
{
  const TRect items = GetItemsRect();
  const int w = GetItemWidth();
  const int h = GetItemHeight();
  const int left = items.Left + (AIndex % 7) * w;
  const int top = items.Top + (AIndex / 7) * h;
  return Rect(left, top, left + w, top + h);
}

void TUiCalendar::InvalidateItem(int AIndex)
{
  if (AIndex < 0 || !HandleAllocated()) return;
  UiInvalidateRect(this, GetItemRect(AIndex));
}

void TUiCalendar::DoPaint()
{
  TUiCustomControl::DoPaint();
  TCanvas& canvas = Canvas();
  const TThemeServices& services = StyleServices(this);
  const TColor headerColor = GetSystemColor(services, clInactiveCaption);
  const TColor headerText = GetSystemColor(services, clInactiveCaptionText);
  const int headerHeight = GetHeaderHeight();
  const int w = GetItemWidth();
  const int h = GetItemHeight();

  TRect r = ClientRect();
  UiDrawBorder(canvas, r, bkLowered);
  InflateRect(r, -1, -1);

  TRect header = Rect(r.Left, r.Top, r.Right, r.Top + headerHeight);
  canvas.Pen().SetColor(clBtnShadow);
  canvas.MoveTo(r.Left, r.Top + headerHeight);
  canvas.LineTo(r.Right, r.Top + headerHeight);
  r.Top = r.Top + headerHeight + 1;

  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(headerColor);
  canvas.FillRect(header);
  // A clear brush keeps the text from painting over the fill beneath it; the same switch is made
  // for each day cell below.
  canvas.Brush().SetStyle(bsClear);
  canvas.Font().SetColor(headerText);
  const TRect items = GetItemsRect();
  for (int i = 0; i < 7; ++i)
    UiCentredText(canvas, Rect(items.Left + i * w, header.Top, items.Left + (i + 1) * w, header.Bottom),
                  VtLoadResString(*SAbbrevDay[i]));

  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(Color());
  canvas.FillRect(r);
  const bool enabled = IsEnabled();
  const bool focused = Focused();
  // Six rows are enough: 31 days starting in cell 6, a Saturday, end in cell 36. The cell
  // positions must agree with GetItemRect, or InvalidateItem would repaint the wrong area.
  for (int i = 0; i < 42; ++i) {
    TRect cell = Rect(items.Left + (i % 7) * w, items.Top + (i / 7) * h, 0, 0);
    cell.Right = cell.Left + w;
    cell.Bottom = cell.Top + h;
    canvas.Brush().SetStyle(bsSolid);
    if (i == FCurrentIndex) {
      canvas.Brush().SetColor(enabled ? clHighlight : headerColor);
      canvas.Font().SetColor(enabled ? clHighlightText : headerText);
      canvas.FillRect(cell);
    } else {
      canvas.Brush().SetColor(Color());
      canvas.Font().SetColor(enabled ? clBtnText : clBtnShadow);
      TRect inner = cell;
      InflateRect(inner, -1, -1);
      canvas.FillRect(inner);
    }
    canvas.Brush().SetStyle(bsClear);
    if (i >= FFirstIndex && i <= FLastIndex) UiCentredText(canvas, cell, std::to_string(i - FFirstIndex + 1));
    if (i == FCurrentIndex && focused) {
      TRect focus = cell;
      InflateRect(focus, -1, -1);
      canvas.Pen().SetStyle(psDot);
      canvas.Pen().SetColor(enabled ? clHighlightText : headerText);
      // The brush is still clear, so only the dotted outline is drawn and the day number stays
      // visible.
      canvas.Rectangle(focus);
      canvas.Pen().SetStyle(psSolid);
    }
  }
}

// The inherited handler runs first; if it sets Key to 0, no branch below matches. A key used here
// is zeroed in turn to mark it as consumed.
void TUiCalendar::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TUiCustomControl::KeyDown(Key, Shift);
  const bool plain = Shift.Empty();
  bool handled = true;
  if (plain && Key == VK_PRIOR)
    MoveBy(0, -1, 0);
  else if (plain && Key == VK_NEXT)
    MoveBy(0, 1, 0);
  else if (plain && Key == VK_HOME)
    MoveBy(-1, 0, 0);
  else if (plain && Key == VK_END)
    MoveBy(1, 0, 0);
  else if (plain && Key == VK_LEFT)
    MoveBy(0, 0, -1);
  else if (plain && Key == VK_RIGHT)
    MoveBy(0, 0, 1);
  else if (plain && Key == VK_UP)
    MoveBy(0, 0, -7);
  else if (plain && Key == VK_DOWN)
    MoveBy(0, 0, 7);
  else if (Shift == TShiftState{ssCtrl} && Key == 'T')
    SetValue(std::floor(VtTimeToDateTime(VtDate())));
  else
    handled = false;
  if (handled) Key = 0;
}

void TUiCalendar::MouseDown(TMouseButton Button, TShiftState /*Shift*/, int X, int Y)
{
  // A press of any button takes the focus, but only the left one chooses a day.
  if (CanFocus()) SetFocus();
  if (Button != mbLeft) return;
  const TRect items = GetItemsRect();
  const int w = GetItemWidth();
  const int h = GetItemHeight();
  // The size test prevents a division by zero when the control is too small for cells. The right
  // and bottom limits are built from whole cells, so the pixels left over by the integer division
  // hit nothing.
  if (w <= 0 || h <= 0 || X < items.Left || Y < items.Top || X >= items.Left + 7 * w || Y >= items.Top + 6 * h) return;
  const int column = (X - items.Left) / w;
  const int row = (Y - items.Top) / h;
  if (column > 6) return;
  const int cell = row * 7 + column;
  // Neighbouring cells are one day apart, so the index difference is the number of days: from cell
  // 17 to cell 20 is three days on. Blank cells before and after the month are ignored.
  if (cell >= FFirstIndex && cell <= FLastIndex) MoveBy(0, 0, cell - FCurrentIndex);
}

void TUiCalendar::DoEnter()
{
  TUiCustomControl::DoEnter();
  // The dotted focus frame lies in the current cell alone, so gaining or losing focus repaints
  // just that cell.
  InvalidateItem(FCurrentIndex);
}

void TUiCalendar::DoExit()
{
  TUiCustomControl::DoExit();
  InvalidateItem(FCurrentIndex);
}

void TUiCalendar::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TUiCustomControl::WMGetDlgCode(Message);
  // Asks for the arrow keys, which would otherwise serve to move between controls, and keeps the
  // inherited flags.
  Message.Result |= DLGC_WANTARROWS;
}

void UiMonthStrings(TStrings& AList)
{
  AList.Clear();
  for (const std::string& name : DefaultFormatSettings().LongMonthNames) AList.Add(name);
}
