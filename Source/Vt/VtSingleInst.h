// Whether another instance of the program already runs for this user.
//
// The first instance holds an open-file-description write lock on a lock file
// in the settings folder and listens on a per-user Unix socket; a later one
// finds the lock taken, connects to that socket and learns the holder's
// process id from the socket's peer credentials.
//
// The socket lives in "$XDG_RUNTIME_DIR/duvessa-5/" (0700 and ours, checked;
// else beside the lock file), and a later instance believes the holder's pid
// only when the peer runs under its own uid.
//
// A later instance may hand its request over (VtSendInstanceRequest, the
// message of VtInstanceRequest.h, one per connection); the holder's listener
// thread takes it only from a peer of its own user, at most
// VtInstanceRequestMaxBytes within 2 s, gives it to
// VtInstanceRequestReceived and acknowledges it with one byte once that
// answered true. A malformed request is dropped with a line on stderr.
#pragma once

#include "VtInstanceRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// This process's descriptor of the lock file, -1 until IsAppAlreadyRunning
// opened it. It stays open for the life of the process (closing it releases
// the lock) and is closed when the program ends.
extern int DvLockH;

// Called by IsAppAlreadyRunning with the running instance's process id when
// it finds one. The application shell sets it before the test.
using TVtExistingInstanceFound = std::function<void(std::int32_t ProcessId)>;
extern TVtExistingInstanceFound VtExistingInstanceFound;

// Called on the listener thread with each well-formed request of this user;
// true acknowledges it (the sender then ends). Set before
// IsAppAlreadyRunning.
using TVtInstanceRequestReceived = std::function<bool(TVtInstanceRequest&& Request)>;
extern TVtInstanceRequestReceived VtInstanceRequestReceived;

// Hands Request to the holder of LockFile's lock (a process of this user);
// true once the holder acknowledged it, false when no holder took it within
// a few seconds.
bool VtSendInstanceRequest(const std::string& LockFile, const TVtInstanceRequest& Request);

// True when another process of this user holds the lock on LockFile (the
// settings folder's ".DVLOCK"): then VtExistingInstanceFound is called with
// its process id. False when this process takes the lock (it then holds it
// and answers later instances until it ends), when the lock file cannot be
// opened, when the holder cannot be identified as a process of this user, and
// on every call after the first. Main thread, once at start-up.
bool IsAppAlreadyRunning(const std::string& LockFile);

// For a process whose IsAppAlreadyRunning found another holder: waits up to
// Timeout for that holder to let the lock go (it ends), then holds the lock
// and answers later instances as the first instance does. True once this
// process holds the lock (also when it already did); false after Timeout,
// when IsAppAlreadyRunning never opened the lock file or the file system
// has no locks. Main thread.
bool VtTakeLockWhenFree(std::chrono::milliseconds Timeout);

// The socket on which the holder of LockFile's lock listens:
// "$XDG_RUNTIME_DIR/duvessa-5/lock-DEV-INODE" (the lock file's device and
// inode in hexadecimal), or, when XDG_RUNTIME_DIR is unset or relative,
// LockFile followed by ".sock". Empty when the lock file cannot be examined.
std::string VtSingleInstSocketPath(const std::string& LockFile);

// The folder of that socket: "$XDG_RUNTIME_DIR/duvessa-5", or LockFile's
// folder. Other per-user sockets of the program live there too.
std::string VtSingleInstFolder(const std::string& LockFile);
// Opens VtSingleInstFolder as an O_PATH descriptor (close it), checked as the
// instance's own: the runtime folder's "duvessa-5" must be a real folder of
// this user that nobody else may enter, and is made (0700) when Create is
// set. -1 when it is missing or fails the check.
int VtSingleInstOpenFolder(const std::string& LockFile, bool Create);
