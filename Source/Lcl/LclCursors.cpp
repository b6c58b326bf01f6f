/*
 * Builds mouse cursors from images and keeps them in a registry that maps cursor numbers to what
 * widgets and the application show. Registering, applying or overriding a number refreshes the
 * cursors concerned and then calls UpdateTimer, which decides whether the one timer runs. A tick
 * goes through Animate, which advances the frame numbers that Cursor reads.
 */
#include "LclCursors.h"

#include "LclBitmaps.h"
#include "LclWidgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>

#include <algorithm>

HBITMAP Create32BitAlphaBitmap(TBitmap& Bitmap)
{
  return std::make_unique<QImage>(Bitmap.DrawImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

namespace {

QCursor CursorFrame(const TIconInfo& Info)
{
  QImage image = Info.hbmColor->convertToFormat(QImage::Format_ARGB32);
  // A masked pixel becomes 0, fully transparent. Its grey value decides at 128: white (255) is cut
  // out, while pure red comes to 87 and stays. Picture pixels beyond a smaller mask are left as
  // they are.
  if (Info.hbmMask) {
    const QImage mask = Info.hbmMask->convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < std::min(image.height(), mask.height()); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      const auto* bits = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < std::min(image.width(), mask.width()); ++x)
        if (qGray(bits[x]) >= 128) row[x] = 0;
    }
  }
  return QCursor(QPixmap::fromImage(image), Info.xHotspot, Info.yHotspot);
}

}  // namespace

HCURSOR CreateIconIndirect(const TIconInfo& Info) { return CreateIconIndirect(std::vector<TIconInfo>{Info}); }

HCURSOR CreateIconIndirect(const std::vector<TIconInfo>& Frames)
{
  if (Frames.empty()) return nullptr;
  auto cursor = std::make_unique<TLclCursorImage>();
  for (const TIconInfo& info : Frames) {
    // One frame without a picture rejects the whole list, so a cursor returned from here has at
    // least one frame.
    if (!info.hbmColor || info.hbmColor->isNull()) return nullptr;
    cursor->Frames.push_back(CursorFrame(info));
  }
  return cursor;
}

// ---------------------------------------------------------------------------
// TLclCursorRegistry

TLclCursorRegistry::TLclCursorRegistry()
{
  QObject::connect(&FTimer, &QTimer::timeout, [this] { LclDispatch(this, [this] { Animate(); }); });
  // Controls showing a cursor number find registered ones here.
  LclSetCursorResolver([](TCursor Index) { return LclCursorRegistry().Cursor(Index); });
}

TLclCursorRegistry::~TLclCursorRegistry() = default;

// A handle without frames counts as nullptr. This keeps at least one frame in each FCursors entry,
// which Cursor needs when it divides by the frame count.
void TLclCursorRegistry::SetCursor(TCursor Index, HCURSOR Handle)
{
  if (Handle && !Handle->Frames.empty()) {
    FCursors[Index] = std::move(Handle);
  } else {
    FCursors.erase(Index);
  }
  // The new picture starts at its first frame. Both maps are changed before the widgets and the
  // override are refreshed, because Cursor reads them.
  FFrame.erase(Index);
  for (auto& [widget, cursor] : FShown)
    if (widget && cursor == Index) widget->setCursor(Cursor(Index));
  if (FOverride == Index) QGuiApplication::changeOverrideCursor(Cursor(Index));
  UpdateTimer();
}

const TLclCursorImage* TLclCursorRegistry::Cursors(TCursor Index) const
{
  const auto found = FCursors.find(Index);
  return found == FCursors.end() ? nullptr : found->second.get();
}

QCursor TLclCursorRegistry::Cursor(TCursor Index) const
{
  const TLclCursorImage* image = Cursors(Index);
  if (!image) return QCursor(LclCursorShape(Index));
  const auto frame = FFrame.find(Index);
  return image->Frames[(frame == FFrame.end() ? 0 : frame->second) % image->Frames.size()];
}

void TLclCursorRegistry::Apply(QWidget& Widget, TCursor Index)
{
  // Drops deleted widgets and this widget's old entry, so a widget is listed at most once and
  // Animate finds its current number.
  std::erase_if(FShown, [&](const auto& Entry) { return !Entry.first || Entry.first == &Widget; });
  if (Index == crDefault) {
    Widget.unsetCursor();
  } else {
    Widget.setCursor(Cursor(Index));
    FShown.emplace_back(&Widget, Index);  // also a number registered later
  }
  UpdateTimer();
}

void TLclCursorRegistry::SetOverride(TCursor Index)
{
  if (Index == FOverride) return;
  // Qt stacks override cursors. Popping ours before pushing the next keeps at most one pushed from
  // here.
  if (FOverride != crDefault) QGuiApplication::restoreOverrideCursor();
  FOverride = Index;
  if (Index != crDefault) QGuiApplication::setOverrideCursor(Cursor(Index));
  UpdateTimer();
}

void TLclCursorRegistry::Animate()
{
  std::erase_if(FShown, [](const auto& Entry) { return !Entry.first; });
  // Animated cursors advance whether shown or not; with three frames the number runs 0, 1, 2, 0.
  for (const auto& [index, image] : FCursors)
    if (image->Animated()) FFrame[index] = (FFrame[index] + 1) % image->Frames.size();
  // Only the widget under the pointer (or the one of its parents that shows
  // the cursor) needs the new frame now.
  for (QWidget* under = QApplication::widgetAt(QCursor::pos()); under; under = under->parentWidget()) {
    const auto found = std::find_if(FShown.begin(), FShown.end(), [&](const auto& E) { return E.first == under; });
    if (found != FShown.end()) {
      under->setCursor(Cursor(found->second));
      break;
    }
  }
  const TLclCursorImage* over = FOverride != crDefault ? Cursors(FOverride) : nullptr;
  if (over && over->Animated()) QGuiApplication::changeOverrideCursor(Cursor(FOverride));
  UpdateTimer();
}

void TLclCursorRegistry::UpdateTimer()
{
  int interval = 0;
  // The shortest interval of the animated cursors in use wins: 100 and 60 give 60. Still cursors
  // and standard shapes add nothing.
  auto consider = [&](TCursor Index) {
    const TLclCursorImage* image = Cursors(Index);
    if (image && image->Animated()) interval = interval ? std::min(interval, image->Interval) : image->Interval;
  };
  for (const auto& entry : FShown)
    if (entry.first) consider(entry.second);
  if (FOverride != crDefault) consider(FOverride);
  if (interval == 0) {
    FTimer.stop();
  } else if (!FTimer.isActive() || FTimer.interval() != interval) {
    FTimer.start(std::max(interval, 10));
  }
}

TLclCursorRegistry& LclCursorRegistry()
{
  // Never freed: its cursors hold pixmaps, which must not outlive the
  // application's teardown in a static destructor.
  static auto* registry = new TLclCursorRegistry;
  return *registry;
}
