#include "DvFormPos.h"

#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

namespace {

using TPlaceCoord = std::int64_t;  // stored coordinates and their sums never overflow

struct TPlaceBox {
  TPlaceCoord Left, Top, Right, Bottom;
};

TPlaceBox PlaceBoxOf(const TDvRect& R) { return {R.Left, R.Top, R.Right, R.Bottom}; }

TPlaceCoord PlaceOverlapArea(const TPlaceBox& A, const TPlaceBox& B)
{
  const TPlaceCoord w = std::min(A.Right, B.Right) - std::max(A.Left, B.Left);
  const TPlaceCoord h = std::min(A.Bottom, B.Bottom) - std::max(A.Top, B.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between two boxes that do not overlap (0 when they touch).
double PlaceGapOf(const TPlaceBox& A, const TPlaceBox& B)
{
  const double dx = static_cast<double>(std::max<TPlaceCoord>({0, A.Left - B.Right, B.Left - A.Right}));
  const double dy = static_cast<double>(std::max<TPlaceCoord>({0, A.Top - B.Bottom, B.Top - A.Bottom}));
  return dx * dx + dy * dy;
}

// The monitor sharing the largest area with Box, else the nearest one.
TDvRect WorkAreaFor(const TDvScreenFacts& Screen, const TPlaceBox& Box)
{
  const TDvMonitor* best = nullptr;
  TPlaceCoord bestArea = 0;
  for (const TDvMonitor& m : Screen.Monitors) {
    const TPlaceCoord area = PlaceOverlapArea(PlaceBoxOf(m.Bounds), Box);
    if (area > bestArea) {
      best = &m;
      bestArea = area;
    }
  }
  if (!best) {
    double bestGap = 0;
    for (const TDvMonitor& m : Screen.Monitors) {
      const double gap = PlaceGapOf(PlaceBoxOf(m.Bounds), Box);
      if (!best || gap < bestGap) {
        best = &m;
        bestGap = gap;
      }
    }
  }
  return best ? best->WorkArea : Screen.ActiveArea;
}

// The smallest rectangle holding every monitor's work area.
TDvRect AllWorkAreas(const TDvScreenFacts& Screen)
{
  if (Screen.Monitors.empty()) return Screen.ActiveArea;
  TDvRect r = Screen.Monitors.front().WorkArea;
  for (const TDvMonitor& m : Screen.Monitors) {
    r.Left = std::min(r.Left, m.WorkArea.Left);
    r.Top = std::min(r.Top, m.WorkArea.Top);
    r.Right = std::max(r.Right, m.WorkArea.Right);
    r.Bottom = std::max(r.Bottom, m.WorkArea.Bottom);
  }
  return r;
}

bool PlaceFieldToInt(const std::string& Field, TPlaceCoord& Value)
{
  std::int32_t v;
  if (!TryStrToInt(Field, v)) return false;
  Value = v;
  return true;
}

// Moves Pos into Low .. High - Size along one axis, the low edge winning when
// the size does not fit.
void ClampPlaceAxis(TPlaceCoord& Pos, TPlaceCoord Size, TPlaceCoord Low, TPlaceCoord High)
{
  if (Pos < Low) Pos = Low;
  else if (Pos + Size > High) Pos = High - Size;
}

bool PlaceTaken(const TDvScreenFacts& Screen, TPlaceCoord X, TPlaceCoord Y)
{
  return std::any_of(Screen.OtherForms.begin(), Screen.OtherForms.end(),
                     [&](TDvPoint P) { return P.X == X && P.Y == Y; });
}

bool OnSomeMonitor(const TDvScreenFacts& Screen, TPlaceCoord X, TPlaceCoord Y)
{
  return std::any_of(Screen.Monitors.begin(), Screen.Monitors.end(), [&](const TDvMonitor& M) {
    return X >= M.Bounds.Left && X < M.Bounds.Right && Y >= M.Bounds.Top && Y < M.Bounds.Bottom;
  });
}

}  // namespace

std::string FormPosToStr(const TDvFormFacts& Form)
{
  const TDvRect& r = Form.Bounds;
  return VtFieldsToStr({std::to_string(r.Left), std::to_string(r.Top), std::to_string(r.Right),
                        std::to_string(r.Bottom), Form.WindowState == wsMaximized ? "M" : "",
                        VtIntToStrDef(Form.PixelsPerInch, 96, false)});
}

std::string FormPosToStrDummy(int N)
{
  return VtFieldsToStr({std::to_string(N + 1), std::to_string(N + 2), std::to_string(N + 3), std::to_string(N + 4),
                        "M", "96"});
}

TDvRect MonitorWorkareaRectFromRect(const TDvScreenFacts& Screen, const TDvRect& R)
{
  return WorkAreaFor(Screen, PlaceBoxOf(R));
}

TDvRect MonitorWorkareaRectFromPoint(const TDvScreenFacts& Screen, TDvPoint P)
{
  return WorkAreaFor(Screen, {P.X, P.Y, TPlaceCoord{P.X} + 1, TPlaceCoord{P.Y} + 1});
}

TDvFormPlacement StrToFormPos(const std::string& Text, const TDvFormFacts& Form, const TDvScreenFacts& Screen,
                              bool SpanMonitors)
{
  // The window's own frame, centred on the active screen; a window larger
  // than the screen starts at its top left.
  const TDvRect& frame = Form.NormalFrame;
  const TDvRect& screen = Screen.ActiveArea;
  const TPlaceCoord offsetX = (TPlaceCoord{screen.Width()} - frame.Width()) / 2;
  const TPlaceCoord offsetY = (TPlaceCoord{screen.Height()} - frame.Height()) / 2;
  const TPlaceCoord left = screen.Left + std::max<TPlaceCoord>(offsetX, 0), top = screen.Top + std::max<TPlaceCoord>(offsetY, 0);
  const TPlaceBox r{left, top, left + frame.Width(), top + frame.Height()};

  const std::vector<std::string> fields = VtStrToFields(Text, 6);
  TPlaceCoord x = r.Left, y = r.Top, w = r.Right - r.Left, h = r.Bottom - r.Top;
  PlaceFieldToInt(fields[0], x);
  PlaceFieldToInt(fields[1], y);
  if (Form.Sizeable) {
    TPlaceCoord right = r.Right, bottom = r.Bottom;
    PlaceFieldToInt(fields[2], right);
    PlaceFieldToInt(fields[3], bottom);
    w = right - x;
    h = bottom - y;
  }
  const bool maximised = fields[4] == "M";

  // A position from another resolution or of an implausible size is ignored.
  if (!Text.empty() && StrToIntDef(fields[5], 96) != Form.PixelsPerInch) return {};
  if (w < 100 || w > 32768 || h < 20 || h > 32768) return {};

  TDvRect area;
  if (Form.IsDialog && Form.Owner) {
    const TDvRect& owner = Form.Owner->Bounds;
    x = owner.Left + (owner.Width() - w) / 2;
    y = owner.Top + (owner.Height() - h) / 2;
    area = Form.Owner->WorkArea;
    if (Form.IsSheet) area.Top += Form.SheetOffset;
  } else if (!SpanMonitors || Form.IsDialog) {
    area = WorkAreaFor(Screen, {x, y, x + w, y + h});
  } else {
    area = AllWorkAreas(Screen);
  }

  w = std::min<TPlaceCoord>(w, area.Width());
  h = std::min<TPlaceCoord>(h, area.Height());
  ClampPlaceAxis(x, w, area.Left, area.Right);
  ClampPlaceAxis(y, h, area.Top, area.Bottom);

  // Cascade away from the corners of other windows and from places no monitor
  // holds. Stops where the next step would not move along both axes, and when
  // the walk comes back to a place it has seen (the first place, or a cycle
  // of wrapped places that never meets it).
  const TPlaceCoord step = std::max(Form.TitleHeight, 22) + 1;
  std::set<std::pair<TPlaceCoord, TPlaceCoord>> seen{{x, y}};
  while (PlaceTaken(Screen, x, y) || !OnSomeMonitor(Screen, x, y)) {
    const TPlaceCoord prevX = x, prevY = y;
    x += step;
    if (x + w > area.Right) x = area.Left;
    y += step;
    if (y + h > area.Bottom) y = area.Top;
    const TDvRect m = WorkAreaFor(Screen, {x, y, x + 1, y + 1});
    if (x < m.Left || x > m.Right) x = m.Left;
    if (y < m.Top || y > m.Bottom) y = m.Top;
    if (x == prevX || y == prevY) {
      x = prevX;
      y = prevY;
      break;
    }
    if (!seen.insert({x, y}).second) break;
  }

  const TDvWindowState state = maximised ? wsMaximized : Form.WindowState;
  const int placeX = static_cast<int>(x), placeY = static_cast<int>(y);
  if (state == wsMaximized) return {paMaximize, DvBounds(placeX, placeY, 10, 10)};
  if (state == wsNormal) return {paNormal, DvBounds(placeX, placeY, static_cast<int>(w), static_cast<int>(h))};
  return {paRestore, Form.Bounds};
}
