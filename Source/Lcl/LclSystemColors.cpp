/*
 * Answers system colour indexes from a table of atomics filled from the application palette.
 * LclRefreshSystemColors writes the table and SysColor reads it; LclInstallSystemColors joins the
 * two by filling the table, putting a filter on qApp that refreshes it on
 * ApplicationPaletteChange, and handing SysColor to VtSetSysColorFunc. A lookup touches the
 * atomics and no QPalette. LclDarkPalette stands apart: it builds a palette from constants and
 * leaves the table alone.
 */
#include "LclSystemColors.h"

#include "LclTypes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>

#include <array>
#include <atomic>

namespace {

constexpr int SysColorCount = 32;
// Holds zeros until the first refresh. Relaxed loads and stores are enough, because a colour
// stands for itself and no other data is published through it.
std::array<std::atomic<TColor>, SysColorCount> SysColors{};

// LclRefreshSystemColors writes slot Index without a range test, so Index must stay within 0 to
// SysColorCount - 1.
struct TSysColorRole {
  int Index;
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

// Every index not listed answers the window colour.
constexpr TSysColorRole SysColorRoles[] = {
    {0, QPalette::Active, QPalette::Button},                // clScrollBar
    {2, QPalette::Active, QPalette::Highlight},             // clActiveCaption
    {3, QPalette::Inactive, QPalette::Highlight},           // clInactiveCaption
    {4, QPalette::Active, QPalette::Window},                // clMenu
    {5, QPalette::Active, QPalette::Base},                  // clWindow
    {6, QPalette::Active, QPalette::Mid},                   // clWindowFrame
    {7, QPalette::Active, QPalette::WindowText},            // clMenuText
    {8, QPalette::Active, QPalette::Text},                  // clWindowText
    {9, QPalette::Active, QPalette::HighlightedText},       // clCaptionText
    {13, QPalette::Active, QPalette::Highlight},            // clHighlight
    {14, QPalette::Active, QPalette::HighlightedText},      // clHighlightText
    {15, QPalette::Active, QPalette::Button},               // clBtnFace
    {16, QPalette::Active, QPalette::Dark},                 // clBtnShadow
    {17, QPalette::Disabled, QPalette::Text},               // clGrayText
    {18, QPalette::Active, QPalette::ButtonText},           // clBtnText
    {19, QPalette::Inactive, QPalette::HighlightedText},    // clInactiveCaptionText
    {20, QPalette::Active, QPalette::Light},                // clBtnHighlight
    {21, QPalette::Active, QPalette::Shadow},               // cl3DDkShadow
    {22, QPalette::Active, QPalette::Midlight},             // cl3DLight
    {23, QPalette::Active, QPalette::ToolTipText},          // clInfoText
    {24, QPalette::Active, QPalette::ToolTipBase},          // clInfoBk
    {26, QPalette::Active, QPalette::Link},                 // clHotLight
    {31, QPalette::Active, QPalette::Window},               // clForm
};

TColor ToColor(const QColor& Color)
{
  return RGBToColor(static_cast<std::uint8_t>(Color.red()), static_cast<std::uint8_t>(Color.green()),
                    static_cast<std::uint8_t>(Color.blue()));
}

// An index outside 0 to 31 reads slot 5, the Base colour, and not the Window colour that fills the
// unlisted slots: 25 answers Window, while 40 or -1 answers Base.
TColor SysColor(int Index)
{
  return Index >= 0 && Index < SysColorCount ? SysColors[Index].load(std::memory_order_relaxed)
                                             : SysColors[5].load(std::memory_order_relaxed);
}

class TPaletteWatch : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    // Returning false lets the event go on to qApp and to other filters on it, such as the one the
    // theme services install.
    if (Watched == qApp && Event->type() == QEvent::ApplicationPaletteChange) LclRefreshSystemColors();
    return false;
  }
};

}  // namespace

void LclRefreshSystemColors()
{
  const QPalette palette = QGuiApplication::palette();
  const TColor window = ToColor(palette.color(QPalette::Active, QPalette::Window));
  // Window goes into all slots first and the listed roles then overwrite theirs; in the other
  // order the listed colours would be lost.
  for (auto& c : SysColors) c.store(window, std::memory_order_relaxed);
  for (const TSysColorRole& r : SysColorRoles)
    SysColors[r.Index].store(ToColor(palette.color(r.Group, r.Role)), std::memory_order_relaxed);
}

void LclInstallSystemColors()
{
  // Remembers the filter across calls: a second call refreshes the table and sets the function
  // again but adds no second filter.
  static TPaletteWatch* watch = nullptr;
  // Filled before the function is set, so that the first lookup finds palette colours and not
  // zeros.
  LclRefreshSystemColors();
  if (!watch) {
    watch = new TPaletteWatch(qApp);  // owned by the application object
    qApp->installEventFilter(watch);
  }
  VtSetSysColorFunc(SysColor);
}

QPalette LclDarkPalette()
{
  // Roles not named below, LinkVisited for one, keep what a default-constructed QPalette holds.
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), button(60, 60, 64);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, button);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Light, QColor(90, 90, 96));
  p.setColor(QPalette::Midlight, QColor(75, 75, 80));
  p.setColor(QPalette::Mid, QColor(50, 50, 54));
  p.setColor(QPalette::Dark, QColor(25, 25, 27));
  p.setColor(QPalette::Shadow, QColor(10, 10, 10));
  p.setColor(QPalette::Highlight, QColor(42, 110, 200));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Link, QColor(100, 160, 255));
  p.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  // The calls above give a role one colour in all groups, Disabled included, so these three must
  // come after them.
  p.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
  return p;
}
