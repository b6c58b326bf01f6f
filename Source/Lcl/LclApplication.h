// The application: the global Application component and the QApplication
// under it. The loop is Qt's: HandleMessage is one processEvents round that
// waits for events, Run repeats it until Terminate. Idle handlers (OnIdle of
// every TApplicationEvents) run when the event dispatcher is about to block,
// once per wait, never in a busy loop. The engine's main-thread calls, timers
// and asynchronous waits are served from the same loop through the main-thread
// waker (VtMainThread.h).
//
// No exception crosses Qt's event loop: TLclQApplication::notify hands
// whatever an event handler throws to Application->HandleException, which
// calls OnException (or writes one line to stderr when none is set); the
// engine's application exception handler is routed there too.
#pragma once

#include "LclBitmaps.h"
#include "LclMessages.h"
#include "LclTypes.h"
#include "VtClasses.h"
#include "VtComponent.h"
#include "VtSysUtils.h"

#include <QApplication>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;
class TApplicationEvents;
class TControl;

using TExceptionEvent = TVtMethodEvent<Exception&>;
// Done is accepted for the handlers' sake; idle handlers run once per wait
// whatever they answer.
using TIdleEvent = TVtMethodEvent<bool&>;
using TShowHintEvent = TVtMethodEvent<std::string&, bool&, THintInfo&>;

enum TApplicationShowGlyphs : std::uint8_t { sbgAlways, sbgNever, sbgSystem };
// Only left to right is supported.
enum TBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

class TApplication : public TComponent {
public:
  TApplication();
  ~TApplication() override;

  // Installs the key and mouse dispatch and the hint machinery (once; a
  // later call installs nothing new) and clears Terminated; call it before
  // the first window shows.
  void Initialize();
  // HandleMessage until Terminate; an exception escaping a round goes to
  // HandleException and the loop goes on.
  void Run();
  // One round: waits for events, then processes them.
  void HandleMessage();
  // Processes the pending events without waiting.
  void ProcessMessages();
  // Runs the idle handlers once; with Wait then waits for the next events
  // (without running the idle handlers again for that wait).
  void Idle(bool Wait);
  // Ends Run (and wakes a waiting HandleMessage) and every modal session,
  // with mrCancel.
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Call inside a catch block: passes the exception being handled to
  // OnException (Sender as given), or writes it to stderr when none is set.
  void HandleException(void* Sender);
  TExceptionEvent OnException;

  // Settings and state.
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  TApplicationShowGlyphs ShowMenuGlyphs() const { return FShowMenuGlyphs; }
  void SetShowMenuGlyphs(TApplicationShowGlyphs Value) { FShowMenuGlyphs = Value; }
  TBiDiMode BiDiMode() const { return bdLeftToRight; }
  // The application's window icon.
  TIcon& Icon() { return FIcon; }
  // True while one of the application's windows is active.
  bool Active() const { return FActive; }

  // Hints (the hint machinery of LclHints reads them). Times in milliseconds.
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  int HintPause() const { return FHintPause; }
  void SetHintPause(int Value) { FHintPause = Value; }
  int HintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int Value) { FHintShortPause = Value; }
  int HintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int Value) { FHintHidePause = Value; }
  bool HintShortCuts() const { return FHintShortCuts; }
  void SetHintShortCuts(bool Value) { FHintShortCuts = Value; }
  // Makes the hint windows of hints that name no class (THintWindow unless set).
  THintWindowClass HintWindowClass() const { return FHintWindowClass; }
  void SetHintWindowClass(THintWindowClass Value);
  // Hides the hint and forgets the pending one.
  void CancelHint();
  // A mouse message (client coordinates of Control) for the hint machinery:
  // the hint pause starts anew for Control there.
  void HintMouseMessage(TControl* Control, TLMessage& Message);
  // Gives every events object's OnShowHint its say on a hint about to show.
  void DoShowHint(std::string& HintStr, bool& CanShow, THintInfo& HintInfo);
  // The status text of the control under the pointer (its long hint);
  // setting it calls OnHint of every events object.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);

  // Handlers called when the application loses activation; AsFirst puts
  // the handler before those already added.
  void AddOnDeactivateHandler(const TNotifyEvent& Handler, bool AsFirst = false);
  void RemoveOnDeactivateHandler(const TNotifyEvent& Handler);

  // For ShowModal: the local loops Terminate ends.
  void AddModalLoop(QEventLoop* Loop) { FModalLoops.push_back(Loop); }
  void RemoveModalLoop(QEventLoop* Loop) { std::erase(FModalLoops, Loop); }

  // For TApplicationEvents.
  void AddEvents(TApplicationEvents* Events);
  void RemoveEvents(TApplicationEvents* Events);

  // For the loop's idle notice and the activation change.
  void DoIdle();
  void SetActive(bool Value);

private:
  void WaitForEvents();
  void IconChanged(void* Sender);

  std::string FTitle;
  TIcon FIcon;
  THintWindowClass FHintWindowClass = nullptr;
  std::string FHint;
  bool FTerminated = false;
  bool FScaled = true;
  TApplicationShowGlyphs FShowMenuGlyphs = sbgSystem;
  bool FActive = false;
  bool FShowHint = true;
  int FHintPause = 500;
  int FHintShortPause = 0;
  int FHintHidePause = 2500;
  bool FHintShortCuts = true;
  bool FInIdle = false;
  bool FIdleDone = false;  // the idle handlers ran for the coming wait
  std::vector<TNotifyEvent> FDeactivateHandlers;
  std::vector<TApplicationEvents*> FEvents;  // not owned
  std::vector<QEventLoop*> FModalLoops;      // not owned
};

// The application object; set while a TLclQApplication exists.
extern TApplication* Application;

// The application's events for any component that wants them; several may
// exist, each is called in the order made.
class TApplicationEvents : public TComponent {
public:
  explicit TApplicationEvents(TComponent* AOwner);
  ~TApplicationEvents() override;

  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TIdleEvent OnIdle;
  TNotifyEvent OnHint;
  TShowHintEvent OnShowHint;
  void ClearEvents() override;
};
using TCustomApplicationEvents = TApplicationEvents;

// The QApplication of the control library: makes Application and Screen,
// serves the engine's main thread from Qt's loop, catches every exception an
// event handler throws, and installs Qt's beep as the system beep (VtBeep.h).
class TLclQApplication : public QApplication {
public:
  TLclQApplication(int& argc, char** argv);
  ~TLclQApplication() override;

  bool notify(QObject* Receiver, QEvent* Event) override;

private:
  struct TPrivate;
  std::unique_ptr<TPrivate> FPrivate;
};

// Runs Call on a later loop pass unless Target has been freed by then; a
// null Target guards nothing, so the call always runs.
void LclQueueCall(TComponent* Target, std::function<void()> Call);
