// Passwords by key for the life of the process, in memory only: encrypted
// archives and some remote logins need a password that a job on a worker or
// connection thread cannot ask for itself. When none is known for the key,
// or the known one was just rejected, the cache has the main thread show a
// password dialog while the job waits; each user of the cache supplies its
// dialog through the show event it gives the cache.
//
// Passwords are kept in buffers that are wiped when they are replaced or
// removed and when the cache goes; they are never logged, written or put
// into exception texts or job descriptions.
#pragma once

#include "VtClasses.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

class TComponent;
class TJob;

// Called once on the main thread when the dialog closed: the entered
// password and whether the user confirmed it.
using TVfsGetPasswordModalDoneProc = std::function<void(const std::string& APassword, bool AConfirmed)>;
// Shows the dialog without blocking the main thread: (owner of the asking
// job's context, prompt, initial password, done).
using TVfsShowPasswordDialogAsyncEvent =
    TVtMethodEvent<TComponent*, const std::string&, const std::string&, const TVfsGetPasswordModalDoneProc&>;

class TVfsPasswordCache {
public:
  explicit TVfsPasswordCache(TVfsShowPasswordDialogAsyncEvent AShowPasswordDialogAsync);
  // Wipes every password.
  ~TVfsPasswordCache();
  TVfsPasswordCache(const TVfsPasswordCache&) = delete;
  TVfsPasswordCache& operator=(const TVfsPasswordCache&) = delete;

  // The password stored for exactly AKey; false and an empty password when
  // none.
  bool GetExistingPassword(const std::string& AKey, std::string& APassword);

  // On a job's thread. APassword holds the password tried last (empty at
  // first). A stored password other than that one is answered at once;
  // otherwise the dialog asks, with APrompt (AKey when empty) and APassword
  // as its initial text. Confirmed: APassword becomes the entered text, which
  // the cache keeps for AKey (of two dialogs for one key, the later answer
  // stays). Dismissed: APassword is emptied, the key's password is
  // forgotten, AJob's context is cancelled and the answer is false. Raises
  // EJobCancelled when AJob is cancelled already.
  bool GetPassword(TJob* AJob, const std::string& APrompt, const std::string& AKey, std::string& APassword);

  // Stores APassword for AKey; an empty one removes the key.
  void Store(const std::string& AKey, const std::string& APassword);

private:

  const TVfsShowPasswordDialogAsyncEvent FShowPasswordDialogAsync;
  std::mutex FLock;
  std::map<std::string, std::string> FPasswords;
};
