/*
 * Keeps the program-wide lists of forms, data modules and monitors, and answers which form is
 * active. Forms stand in activation order, the latest first, and both the choice of the next
 * active form and the form indexes rest on that order. Data modules arrive through the global
 * AddDataModule hook and leave by free notification. Monitors are wrappers made on demand around
 * Qt's screens, whose geometry is read afresh on each call, while cursors live in the shared
 * cursor registry.
 */
#include "LclScreen.h"

#include "LclClasses.h"
#include "LclForms.h"

#include "VtSysUtils.h"

#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <climits>

TScreen* Screen = nullptr;

namespace {

// Goes by width and height because QRect::right() is one less than x + width, while the rectangles
// here exclude their right and bottom edges.
TRect ToRect(const QRect& R) { return Bounds(R.x(), R.y(), R.width(), R.height()); }

// Squared distance from P to the rectangle (0 inside).
long long DistanceSq(const TRect& R, TPoint P)
{
  // Right is already outside, hence the + 1: with Left 0 and Right 100, X = 99 gives 0, X = 100
  // gives 1 and X = -5 gives 5.
  const long long dx = P.X < R.Left ? R.Left - P.X : (P.X >= R.Right ? P.X - R.Right + 1 : 0);
  const long long dy = P.Y < R.Top ? R.Top - P.Y : (P.Y >= R.Bottom ? P.Y - R.Bottom + 1 : 0);
  return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------------------
// TMonitor

int TMonitor::MonitorNum() const { return static_cast<int>(QGuiApplication::screens().indexOf(FScreen)); }

bool TMonitor::Primary() const { return FScreen == QGuiApplication::primaryScreen(); }

TRect TMonitor::BoundsRect() const { return ToRect(FScreen->geometry()); }

TRect TMonitor::WorkareaRect() const { return ToRect(FScreen->availableGeometry()); }

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen() : TComponent(nullptr) { ::AddDataModule = VtMethod<&TScreen::DataModuleMade>(this); }

TScreen::~TScreen()
{
  // The hook is cleared only while it still points at this screen, so a handler installed later by
  // someone else survives.
  if (::AddDataModule == VtMethod<&TScreen::DataModuleMade>(this)) ::AddDataModule = {};
  // Modules that outlive the screen must not notify it once it is gone.
  for (TDataModule* m : FDataModules) m->RemoveFreeNotification(this);
}

TCustomForm* TScreen::CustomForms(int Index) const
{
  if (Index < 0 || Index >= CustomFormCount()) throw EListError("Screen form index out of bounds");
  return FForms[Index];
}

TDataModule* TScreen::DataModules(int Index) const
{
  if (Index < 0 || Index >= DataModuleCount()) throw EListError("Screen data module index out of bounds");
  return FDataModules[Index];
}

void TScreen::DataModuleMade(void*, TDataModule* DataModule) { AddDataModule(DataModule); }

void TScreen::AddDataModule(TDataModule* DataModule)
{
  // A module may be announced twice; it is listed and observed once.
  if (std::find(FDataModules.begin(), FDataModules.end(), DataModule) != FDataModules.end()) return;
  FDataModules.push_back(DataModule);
  DataModule->FreeNotification(this);
}

void TScreen::RemoveDataModule(TDataModule* DataModule)
{
  // The free notification is dropped only if the module was listed, pairing it with the one
  // AddDataModule asked for.
  if (std::erase(FDataModules, DataModule) != 0) DataModule->RemoveFreeNotification(this);
}

void TScreen::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  // Compares addresses only, with no cast of the component, which may already be partly destroyed
  // here.
  if (Operation == opRemove) std::erase(FDataModules, AComponent);
}

QCursor TScreen::Cursors(TCursor Index) const { return LclCursorRegistry().Cursor(Index); }

void TScreen::SetCursors(TCursor Index, HCURSOR Handle) { LclCursorRegistry().SetCursor(Index, std::move(Handle)); }

TCursor TScreen::Cursor() const { return LclCursorRegistry().Override(); }

void TScreen::SetCursor(TCursor Value) { LclCursorRegistry().SetOverride(Value); }

TMonitor* TScreen::MonitorOf(QScreen* S) const
{
  if (!S) return nullptr;
  const QList<QScreen*> screens = QGuiApplication::screens();
  // Wrappers of unplugged screens are dropped before the lookup, so a TMonitor pointer should not
  // be kept across screen changes.
  std::erase_if(FMonitors, [&screens](const auto& m) { return !screens.contains(m.first); });
  auto& monitor = FMonitors[S];
  if (!monitor) monitor = std::make_unique<TMonitor>(S);
  return monitor.get();
}

int TScreen::MonitorCount() const { return static_cast<int>(QGuiApplication::screens().size()); }

TMonitor* TScreen::Monitors(int Index) const
{
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (Index < 0 || Index >= screens.size()) throw EListError("Monitor index out of bounds");
  return MonitorOf(screens[Index]);
}

TMonitor* TScreen::PrimaryMonitor() const { return MonitorOf(QGuiApplication::primaryScreen()); }

TMonitor* TScreen::MonitorFromPoint(TPoint P, TMonitorDefaultTo Default) const
{
  QScreen* best = nullptr;
  long long bestDistance = LLONG_MAX;
  for (QScreen* s : QGuiApplication::screens()) {
    const long long d = DistanceSq(ToRect(s->geometry()), P);
    // The strict comparison lets the first screen win a tie.
    if (d < bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  // Distance 0 means the point lies on the screen, so Default matters only for points outside all
  // of them.
  if (bestDistance == 0) return MonitorOf(best);
  if (Default == mdNull) return nullptr;
  return Default == mdPrimary ? PrimaryMonitor() : MonitorOf(best);
}

TMonitor* TScreen::MonitorFromRect(const TRect& R, TMonitorDefaultTo Default) const
{
  QScreen* best = nullptr;
  long long bestArea = 0;
  for (QScreen* s : QGuiApplication::screens()) {
    TRect common;
    if (!IntersectRect(common, R, ToRect(s->geometry()))) continue;
    const long long area = static_cast<long long>(common.Width()) * common.Height();
    // The largest overlap wins: a window with 300 x 500 pixels on one screen and 500 x 500 on the
    // next belongs to the second.
    if (area > bestArea) {
      best = s;
      bestArea = area;
    }
  }
  if (best) return MonitorOf(best);
  if (Default == mdNull) return nullptr;
  // With no overlap, the nearest screen is judged from the centre of the rectangle.
  return Default == mdPrimary ? PrimaryMonitor() : MonitorFromPoint({(R.Left + R.Right) / 2, (R.Top + R.Bottom) / 2});
}

TRect TScreen::WorkAreaRect() const
{
  const TMonitor* m = PrimaryMonitor();
  // Without a primary screen the answer is an empty rectangle, as Width and Height answer 0.
  return m ? m->WorkareaRect() : TRect{};
}

int TScreen::Width() const
{
  const TMonitor* m = PrimaryMonitor();
  return m ? m->Width() : 0;
}

int TScreen::Height() const
{
  const TMonitor* m = PrimaryMonitor();
  return m ? m->Height() : 0;
}

void TScreen::AddForm(TCustomForm* Form)
{
  if (std::find(FForms.begin(), FForms.end(), Form) == FForms.end()) FForms.push_back(Form);
}

void TScreen::RemoveForm(TCustomForm* Form)
{
  std::erase(FForms, Form);
  if (FActiveCustomForm == Form) FActiveCustomForm = nullptr;
}

void TScreen::FormActivated(TCustomForm* Form)
{
  const auto it = std::find(FForms.begin(), FForms.end(), Form);
  if (it == FForms.end()) return;
  // Moves the form to the front and keeps the order of the others: A, B, C becomes C, A, B when C
  // is activated. Unregistered forms were turned away above.
  std::rotate(FForms.begin(), it, it + 1);
  FActiveCustomForm = Form;
}

void TScreen::FormDeactivated(TCustomForm* Form)
{
  // A late notice from a form that is no longer active must not disturb the current one.
  if (FActiveCustomForm != Form) return;
  FActiveCustomForm = nullptr;
  // The list runs from the latest activation back, so the first other visible form is the one used
  // most recently before.
  for (TCustomForm* f : FForms)
    if (f != Form && f->Visible()) {
      FActiveCustomForm = f;
      break;
    }
}

int TScreen::FormCount() const
{
  return static_cast<int>(std::count_if(FForms.begin(), FForms.end(),
                                        [](TCustomForm* f) { return dynamic_cast<TForm*>(f) != nullptr; }));
}

TForm* TScreen::Forms(int Index) const
{
  for (TCustomForm* f : FForms)
    if (auto* form = dynamic_cast<TForm*>(f); form && Index-- == 0) return form;
  throw EListError("Screen form index out of bounds");
}

TForm* TScreen::ActiveForm() const { return dynamic_cast<TForm*>(FActiveCustomForm); }

TWinControl* TScreen::ActiveControl() const
{
  return FActiveCustomForm ? FActiveCustomForm->ActiveControl() : nullptr;
}

std::vector<TCustomForm*> TScreen::DisableForms(TCustomForm* SkipForm)
{
  std::vector<TCustomForm*> disabled;
  for (TCustomForm* f : FForms) {
    if (f == SkipForm || !f->HandleAllocated()) continue;
    QWidget* w = f->Widget();
    // Forms already disabled stay out of the list, so nested calls each re-enable only what they
    // disabled themselves.
    if (!w->isVisible() || !w->isEnabled()) continue;
    w->setEnabled(false);
    disabled.push_back(f);
  }
  return disabled;
}

void TScreen::EnableForms(std::vector<TCustomForm*>& List)
{
  // A form may have been freed since DisableForms, so its pointer is looked up among the
  // registered forms before it is used. The widget then takes the form's own Enabled value, not
  // simply true.
  for (TCustomForm* f : List)
    if (std::find(FForms.begin(), FForms.end(), f) != FForms.end() && f->HandleAllocated())
      f->Widget()->setEnabled(f->Enabled());
  List.clear();
}
