// One normal instance serves every request of the user: the first takes the
// single-instance lock of the settings folder and listens (VtSingleInst.h);
// a later one hands its request over and ends once the holder acknowledged
// it, after the holder told the request's launcher which process serves it
// ("DVnp"). A solo or forced-solo request never takes part. A request whose
// arguments a version-control tool's conversion made names that converter,
// and the holder answers the launcher through it; a holder that knows no
// converter of that name does not take the request.
//
// The holder's listener thread queues each request on the main thread, where
// its relative paths and path values are made absolute against the
// request's own working folder (the process's folder is never changed) and
// it runs through DvForwardedRequestRunner; a request without arguments
// while a main window is open only brings the program to the front and
// answers a waiting launcher 102 at once. Any other launcher is answered when
// the comparison's file session reports its code: as its tab closes or the
// program ends (a version-control tool removes its copies once the launcher
// returns). Taking part reads DvRequestRunsSolo, not the superuser rule of
// DvIsForcedSolo: lock and socket are per user, so a superuser's instances
// only ever meet each other.
#pragma once

#include "DvCmdLineArgs.h"
#include "DvExitCodes.h"
#include "VtInstanceRequest.h"

#include <cstdint>
#include <functional>

// Runs a forwarded request on the main thread (the windowed program's
// DvGuiProcessCmdLine) with the exit-code converter its sender chose for
// it (nullptr for none); unset: forwarded requests are not taken.
extern std::function<void(const TDvCmdLineArgs& Args, TDvExitCodeConvertFunc Converter)> DvForwardedRequestRunner;

// For the process's own request (DvCmdLineRequest): false when it runs solo
// or this process now holds the lock (and listens); true when another
// instance of the user runs and took the request over (this one is to end
// with 0). When the holder runs but does not acknowledge, false: this
// process serves the request itself. Without MayMakeLock (the windowless
// program, which changes nothing before it hands over or refuses) a missing
// lock file means that nobody runs. A "-postupdate" request is never handed
// over: it waits (a minute at most) for the holder it replaces to end, then
// holds the lock itself; false.
bool DvIsAlreadyRunning(bool MayMakeLock = true);

// The request the process would hand over: its folder, its launcher, its
// arguments without the launcher option and the name of its exit-code
// converter (DvExitCodeConverter).
TVtInstanceRequest DvOwnInstanceRequest();
// A forwarded request's arguments as this process runs them: relative paths
// (not saved names) and the values of -center, -mergeoutput and -savetarget
// made absolute against Request.CurDir, and the launcher option added.
TDvCmdLineArgs DvForwardedRequestArgs(const TVtInstanceRequest& Request);
