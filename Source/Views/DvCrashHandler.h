// What happens to an exception nothing else handles, to Ctrl-C and to a
// fatal signal.
//
// An exception that reaches the application's exception handling (an event
// handler, posted call, timer or waiter, or a worker thread's bad exception
// passed to VtHandleApplicationException) becomes a crash report: its text
// and the addresses recorded where it was raised, then every other thread's
// stack. The report goes to standard output, into the one crash file of the
// settings folder ("DvCrashReport-dd-mm-yyyy-hhmmss.log", 0600, made
// exclusively and never through a link; older reports of exactly that name
// pattern are removed), and into the crash dialog on the main thread. A
// worker builds its report itself and waits in VtSynchronize until the
// dialog closes. No exception leaves the handler: a report that cannot be
// written is named on stderr with its error, the older ones stay, and the
// dialog still shows it so that it can be saved elsewhere.
//
// Other threads' stacks: each thread of /proc/self/task but the reporting
// one is sent one real-time signal in turn; its handler writes its own
// back-trace into a slot made beforehand, and the reporter waits for it at
// most 100 ms. A thread that does not answer gets its header line alone.
//
// Ctrl-C and SIGTERM only write to an eventfd; the main thread reads it
// through a QSocketNotifier and raises EControlC there, which quits without
// questions (the force-quit procedure, then Application->Terminate); a
// second signal before that ends the process by the signal. SIGSEGV, SIGBUS,
// SIGFPE, SIGILL and SIGABRT write a short report (signal and back-trace)
// through a descriptor opened at installation, with async-signal-safe calls
// only, and end the process by the signal's default action; a SIGBUS inside
// a registered file mapping is first offered to MappingFaultHandled
// (VtFileMapping.h), which repairs it and lets the read go on. An exception
// nothing catches at all reaches DvExceptProc, the std::terminate handler:
// printed with its trace, exit code 100.
#pragma once

#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <functional>
#include <string>

inline constexpr TVtResourceString SExceptionAt{"dvcrashhandler.sexceptionat", "Exception occurred at: %p"};

// Installs every hook above. Call once the application objects exist
// (TLclQApplication, DvApplication), before start-up.
void DvCrashInstall();
// Puts back what DvCrashInstall replaced (the tests' clean-up).
void DvCrashUninstall();

// The application's OnException handler (the exception is the one being
// handled).
void DvExceptionHandler(void* Sender, Exception& E);
// The report's first lines: for a programming error (VtIsBadException) the
// program, version, address, class, message and the address's line; else
// the message; a period added unless it ends with one.
std::string DvExceptionString(const Exception& E);
// The lines of the addresses, each "\n" + its back-trace line; a run of
// addresses that no loaded image holds gives one "\n   <No Symbols Available>".
std::string DvBacktraceLines(const void* const* Addresses, int Count);
// The whole report of E as raised on this thread: DvExceptionString, the
// assertion's debug context, the crashed thread's heading and trace, and
// DvThreadStackStr.
std::string DvExceptionReport(const Exception& E);
// One section per other thread of the process: "\nThread <tid> (PThread:
// <id>[ MainThread]) Stack Trace", its frames, "\n".
std::string DvThreadStackStr();
// Writes Report and a line end as the new crash file and removes the older
// ones. False with Error (the path and the system's text) when it could not
// be written; the older files then stay.
bool DvRotateAndWriteLog(const std::string& Report, std::string& Error);
// The std::terminate handler: never returns.
[[noreturn]] void DvExceptProc();

// What Ctrl-C runs before the application terminates (the windows' forced
// quit); empty: nothing.
void DvCrashSetForceQuit(std::function<void()> Proc);
// For tests: the folder of the crash files (DvSettingsDir when empty).
void DvCrashSetReportDir(std::string Folder);
