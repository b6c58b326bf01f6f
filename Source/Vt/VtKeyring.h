// The desktop keyring: small secrets (a key in Base64, a token) kept by the
// session's Secret Service (GNOME Keyring, KWallet and others) through
// libsecret, found again by two attributes.
//
// Items carry the attributes "application" = Application and "key-id" =
// KeyId (and libsecret's "xdg:schema"); lookups and deletions match the two
// attributes only, so items another tool stored with them are found too.
// New items go to the default collection (the login keyring).
//
// Answers:
//   krFound        the item was found (lookup), stored, or deleted;
//   krNotFound     the service answered, no item has the attributes (lookup,
//                  deletion), and the default collection is unlocked or there
//                  is none: a locked one may hide items, so it answers
//                  krUnavailable;
//   krUnavailable  no answer that can be relied on: no session bus, no
//                  service, no answer within the timeout, a locked keyring
//                  that could not be unlocked (nothing can ask the user: no
//                  display, or the prompt was dismissed), a D-Bus error, or a
//                  text that D-Bus cannot carry (not UTF-8, or holding NUL).
// Reason, when given, receives one readable line on every answer but krFound
// (never the secret), and is emptied on krFound.
//
// Time: a call never waits longer than the timeout (VtKeyringSetTimeout). A
// prompt the service shows to unlock the keyring counts against it and is
// dismissed when it runs out. Calls are made asynchronously on one keyring
// thread of this unit with a private GLib main context; the caller waits for
// the answer with a deadline and, past it, cancels the call and returns. The
// abandoned call ends on the keyring thread and touches nothing of the
// caller's. Any thread may call, also several at once; the calls run side by
// side.
//
// The session bus: GDBus keeps one session-bus connection per process, and
// libsecret one Secret Service proxy on it (with its session and a watch on
// the service's name). So:
//   - The bus is chosen once, at the first connection that succeeds, from
//     DBUS_SESSION_BUS_ADDRESS (else $XDG_RUNTIME_DIR/bus) as it is then;
//     while the connection lives, later changes to the environment are not
//     seen. A failed connection is not kept: the next call tries again with
//     the environment of that time. Tests that need another bus run in
//     another process.
//   - Calls made while the connection is being made join that one attempt
//     and share its end: when a call that timed out cancels it, the others
//     answer krUnavailable too ("an earlier call gave up waiting"), and a
//     call that follows a failure at once may still be given that failure.
//   - The connection is shared with any other GLib code of the process. This
//     unit turns its exit-on-close off (GDBus would otherwise send the
//     process SIGTERM when the session bus goes away), which then holds for
//     that code too.
//   - When the service or the bus goes away, the proxy is dropped (its name
//     watch runs on the keyring thread), and a later call connects anew.
// Secrets are wiped from the copies this unit makes; libsecret keeps them
// in its own locked memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TVtKeyringResult : std::uint8_t { krFound, krNotFound, krUnavailable };

// The secret of the item with the two attributes, into Secret (emptied
// unless krFound).
TVtKeyringResult VtKeyringLookup(std::string_view Application, std::string_view KeyId, std::string& Secret,
                                 std::string* Reason = nullptr);

// Stores the item in the default collection, or replaces the secret and label
// of the one there with the same attributes (krFound = stored). Label is what
// the keyring shows the user.
TVtKeyringResult VtKeyringStore(std::string_view Application, std::string_view KeyId, std::string_view Label,
                                std::string_view Secret, std::string* Reason = nullptr);

// Deletes every item with the two attributes (krFound = at least one was).
TVtKeyringResult VtKeyringDelete(std::string_view Application, std::string_view KeyId,
                                 std::string* Reason = nullptr);

// How long a call waits for the Secret Service before it counts as
// unavailable; 5000 ms until set. Negative values count as 0. Any thread;
// calls that already wait keep the timeout they started with.
void VtKeyringSetTimeout(int Milliseconds);
int VtKeyringTimeout();
