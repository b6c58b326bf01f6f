// The main thread as a service of the engine: any thread may queue a call to
// run there later or run one there and wait. A GUI plugs its event loop in
// through the waker; without one, a plain loop that calls
// VtProcessMainThreadCalls serves (tests, scripts).
#pragma once

#include <functional>

// True on the process's initial thread, the one that ran static initialisation.
bool VtIsMainThread();

// From any thread: runs Call later on the main thread; calls run in the order
// queued. An exception leaving Call goes to the application's exception handler.
void VtQueueOnMainThread(std::function<void()> Call);

// Runs Call on the main thread and waits for it; on the main thread it runs at
// once. An exception raised by Call is raised again in the caller. Blocks
// until the main thread processes its calls.
void VtSynchronize(const std::function<void()>& Call);

// Main thread only: runs the calls pending when it starts, waiting up to
// TimeoutMs for the first one. Calls queued meanwhile wait for the next round.
// True when any call ran.
bool VtProcessMainThreadCalls(int TimeoutMs = 0);

// Called, on the queuing thread, whenever a call is queued, so that an event
// loop can schedule VtProcessMainThreadCalls. An empty waker removes it.
void VtSetMainThreadWaker(std::function<void()> Waker);
