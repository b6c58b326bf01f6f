/*
 * Runs a drag as a small state machine driven by an application-wide event filter: idle while
 * FSource is null, armed once BeginDrag has set it, and running after Start. Mouse moves go from
 * eventFilter to MoveTo, which finds the control under the pointer and sends it enter, move and
 * leave messages through SendToTarget. Release, Escape, EndDrag and the freeing of the source all
 * lead to Finish, which restores the idle state. Handlers called on the way may themselves end the
 * drag, so the code checks FRunning, FTarget or FSource again after such calls.
 */
#include "LclDrag.h"

#include "LclControls.h"
#include "LclInput.h"
#include "LclWidgets.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

QPoint ToQPoint(TPoint P)
{
  return {P.X, P.Y};
}

TPoint ToTPoint(QPoint P)
{
  return {P.x(), P.y()};
}

// The enabled control under a screen point, in any visible top-level window
// of the program (the active window first where windows overlap).
TControl* ControlAtScreenPos(QPoint Pos)
{
  QWidget* top = nullptr;
  QWidget* active = QApplication::activeWindow();
  // geometry() leaves out the window frame, so a title bar does not count as part of its window.
  if (active && active->isVisible() && active->geometry().contains(Pos)) top = active;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (top) break;
    // Tooltips and popups may lie right under the pointer and would otherwise hide the window
    // meant as the target.
    if (!w->isVisible() || w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup) continue;
    if (w->geometry().contains(Pos)) top = w;
  }
  if (!top) return nullptr;
  QWidget* child = top->childAt(top->mapFromGlobal(Pos));
  // Where no child widget lies under the point, the window itself is looked up. Disabled controls
  // then give way to their nearest enabled parent, so a disabled button on an enabled panel yields
  // the panel.
  TControl* control = LclControlInWindow(child ? child : top);
  while (control && !control->IsEnabled()) control = control->Parent();
  return control;
}

// One per application; a component so that it hears of freed sources and
// targets.
class TLclDragManager final : public QObject, public TComponent {
public:
  // A child of the application, which forgets its filter when it goes.
  TLclDragManager() : QObject(qApp), TComponent(nullptr) {}

  void BeginDrag(TControl* Control, bool Immediate, int Threshold);
  void EndDrag(TControl* Control, bool Drop);
  TControl* Source() const { return FSource; }
  bool Running() const { return FRunning; }
  void Cancel();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void Start();
  void MoveTo(QPoint Pos);
  void Drop(QPoint Pos);
  // Ends the drag: the source gets DoEndDrag(Target) when it still exists.
  void Finish(TControl* Target, QPoint Pos);
  // Sends the drag message to the target; true when it accepted.
  bool SendToTarget(TDragMessage Message, QPoint Pos);
  void SetTarget(TControl* Target);

  TControl* FSource = nullptr;  // observed (free notification)
  TControl* FTarget = nullptr;  // observed (free notification)
  std::unique_ptr<TDragControlObject> FDragObject;
  QPoint FStartPos;
  QPoint FPos;
  int FThreshold = LclDefaultDragThreshold;
  bool FRunning = false;
  // The answer to the latest dmDragMove. It picks the cursor and decides whether a release becomes
  // a drop.
  bool FAccepted = false;
  // True while our override cursor is on Qt's cursor stack, so that it is restored exactly once.
  bool FCursorSet = false;
};

// Turns null by itself when the application deletes its child, after which the hooks and public
// functions do nothing.
QPointer<TLclDragManager> Manager;

void TLclDragManager::BeginDrag(TControl* Control, bool Immediate, int Threshold)
{
  // One drag at a time: a second BeginDrag is ignored while another is armed or running.
  if (FSource || !Control) return;
  FSource = Control;
  FSource->FreeNotification(this);
  FStartPos = FPos = ToQPoint(LclLastMousePos());
  FThreshold = Threshold < 0 ? LclDefaultDragThreshold : Threshold;
  qApp->installEventFilter(this);
  if (Immediate) Start();
}

void TLclDragManager::EndDrag(TControl* Control, bool Drop)
{
  if (!FSource || Control != FSource) return;
  if (Drop && FRunning)
    this->Drop(FPos);
  else
    Cancel();
}

void TLclDragManager::Start()
{
  // Must be set before MoveTo, which stops after a target change when no drag runs. The drag
  // object must exist by then too, as SendToTarget sends nothing without it.
  FRunning = true;
  FDragObject = std::make_unique<TDragControlObject>(FSource);
  SetCaptureControl(FSource);
  QApplication::setOverrideCursor(LclCursor(FSource->DragCursor()));
  FCursorSet = true;
  MoveTo(FPos);
}

void TLclDragManager::SetTarget(TControl* Target)
{
  // Source and target may be the same control. Its free notification must then outlive its time as
  // a target, or the manager would miss the source being freed.
  if (FTarget && FTarget != FSource) FTarget->RemoveFreeNotification(this);
  FTarget = Target;
  if (FTarget) FTarget->FreeNotification(this);
  FAccepted = false;
}

bool TLclDragManager::SendToTarget(TDragMessage Message, QPoint Pos)
{
  // A local copy, because the handler may end the drag and so clear FTarget during the dispatch.
  TControl* target = FTarget;
  if (!target || !FDragObject) return false;
  TDragRec rec;
  rec.Pos = ToTPoint(Pos);
  rec.Source = FDragObject.get();
  rec.Target = target;
  FDragObject->DragPos = rec.Pos;
  TCMDrag msg;
  msg.Msg = CM_DRAG;
  msg.DragMessage = Message;
  msg.DragRec = &rec;
  LclDispatch(target, [&] { target->DoDragMsg(msg); });
  return msg.Result != 0;
}

void TLclDragManager::MoveTo(QPoint Pos)
{
  FPos = Pos;
  TControl* target = ControlAtScreenPos(Pos);
  if (target != FTarget) {
    if (FTarget) SendToTarget(dmDragLeave, Pos);
    if (!FRunning) return;  // the leave ended the drag
    SetTarget(target);
    if (FTarget) SendToTarget(dmDragEnter, Pos);
  }
  if (FRunning && FTarget) FAccepted = SendToTarget(dmDragMove, Pos);
  // A handler may have finished the drag by now. FCursorSet is then false, which keeps this line
  // from using a null FSource.
  if (FCursorSet)
    QApplication::changeOverrideCursor(FAccepted ? LclCursor(FSource->DragCursor()) : QCursor(Qt::ForbiddenCursor));
}

void TLclDragManager::Drop(QPoint Pos)
{
  // A release at a new position first updates the target and its answer, so the drop goes to the
  // control under the pointer now.
  if (Pos != FPos) MoveTo(Pos);
  if (!FRunning) return;
  TControl* target = nullptr;
  if (FTarget && FAccepted) {
    FDragObject->Dropped = true;
    SendToTarget(dmDragDrop, Pos);
    // Read after the drop handler has run: if that freed the target, Notification has set FTarget
    // to null and the source is told of no target.
    target = FTarget;
  } else if (FTarget) {
    SendToTarget(dmDragLeave, Pos);
  }
  if (FSource) Finish(target, Pos);
}

void TLclDragManager::Cancel()
{
  if (!FSource) return;
  if (FRunning && FTarget) SendToTarget(dmDragLeave, FPos);
  if (FSource) Finish(nullptr, FPos);
}

void TLclDragManager::Finish(TControl* Target, QPoint Pos)
{
  // The state moves into locals and is cleared before any outside call. A Cancel caused by
  // ReleaseCapture then returns at once, and the source's DoEndDrag may begin a new drag. The drag
  // object lives on until this method returns.
  TControl* source = FSource;
  const bool running = FRunning;
  std::unique_ptr<TDragControlObject> dragObject = std::move(FDragObject);
  qApp->removeEventFilter(this);
  if (FCursorSet) QApplication::restoreOverrideCursor();
  FCursorSet = false;
  FRunning = false;
  FSource = nullptr;
  SetTarget(nullptr);
  if (source) source->RemoveFreeNotification(this);
  if (running && LclCaptureControl() == source) ReleaseCapture();
  if (!source) return;
  TPoint at;
  // Without a target the point keeps its default value.
  if (Target) at = Target->ScreenToClient(ToTPoint(Pos));
  LclDispatch(source, [&] { source->DoEndDrag(Target, at.X, at.Y); });
}

bool TLclDragManager::eventFilter(QObject* Watched, QEvent* Event)
{
  // Input reaches a window first and then its widget: the widget's is ours,
  // so that Qt's own bookkeeping of the window still runs.
  if (!FSource || !Watched->isWidgetType()) return false;
  switch (Event->type()) {
    case QEvent::MouseMove: {
      const QPoint pos = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
      if (!FRunning) {
        FPos = pos;
        // The drag starts once either axis reaches the threshold. With 5 and a press at (100,
        // 100), a move to (104, 104) stays armed while (105, 100) starts. A threshold of 0 starts
        // on the first move.
        if (std::abs(pos.x() - FStartPos.x()) < FThreshold && std::abs(pos.y() - FStartPos.y()) < FThreshold)
          return false;
        Start();
        return true;
      }
      MoveTo(pos);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const QPoint pos = static_cast<QMouseEvent*>(Event)->globalPosition().toPoint();
      if (!FRunning) {
        // Released before the threshold: the press stays a click.
        Finish(nullptr, pos);
        return false;
      }
      Drop(pos);
      return true;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
      // Other keys are swallowed while the drag runs, but reach their widget while it is only
      // armed.
      if (static_cast<QKeyEvent*>(Event)->key() != Qt::Key_Escape) return FRunning;
      // Accepting the ShortcutOverride makes Qt deliver Escape as a plain key press instead of
      // firing a shortcut; the cancel waits for that press.
      if (Event->type() == QEvent::KeyPress) Cancel();
      Event->accept();
      return true;
    case QEvent::KeyRelease:
      return FRunning;
    case QEvent::ApplicationDeactivate:
      Cancel();
      return false;
    default:
      return false;
  }
}

void TLclDragManager::Notification(TComponent* AComponent, TOperation Operation)
{
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The target is forgotten first, so when one control is both, Finish does not touch the dying
  // object through FTarget.
  if (AComponent == FTarget) {
    FTarget = nullptr;
    FAccepted = false;
  }
  if (AComponent == FSource) {
    FSource = nullptr;  // nothing more runs for it, nor for the target
    Finish(nullptr, FPos);
  }
}

void HookBeginDrag(TControl* Control, bool Immediate, int Threshold)
{
  if (Manager) Manager->BeginDrag(Control, Immediate, Threshold);
}

void HookEndDrag(TControl* Control, bool Drop)
{
  if (Manager) Manager->EndDrag(Control, Drop);
}

bool HookDragging(const TControl* Control)
{
  // True from arming onwards, not just once the drag runs.
  return Manager && Control && Manager->Source() == Control;
}

}  // namespace

void LclInstallDragManager()
{
  if (Manager) return;
  Manager = new TLclDragManager();
  TLclDragHooks hooks;
  hooks.BeginDrag = HookBeginDrag;
  hooks.EndDrag = HookEndDrag;
  hooks.Dragging = HookDragging;
  LclSetDragHooks(hooks);
}

TControl* LclDragSource()
{
  return Manager ? Manager->Source() : nullptr;
}

bool LclDragRunning()
{
  return Manager && Manager->Running();
}

void LclCancelDrag()
{
  if (Manager) Manager->Cancel();
}
