#include "VfsPasswordCache.h"

#include "DvJobs.h"
#include "DvProfiles.h"

#include <atomic>
#include <memory>

namespace {

// The dialog's answer, handed from the main thread to the waiting job.
struct TVfsPasswordAnswer {
  ~TVfsPasswordAnswer() { DvWipeString(Password); }
  std::string Password;  // the initial text, then the entered one
  bool Confirmed = false;
};

// Replaces Target's text with Value's; the old characters are wiped first.
void AssignPasswordText(std::string& Target, const std::string& Value)
{
  DvWipeString(Target);
  Target.assign(Value);
}

}  // namespace

TVfsPasswordCache::TVfsPasswordCache(TVfsShowPasswordDialogAsyncEvent AShowPasswordDialogAsync)
    : FShowPasswordDialogAsync(AShowPasswordDialogAsync)
{
}

TVfsPasswordCache::~TVfsPasswordCache()
{
  for (auto& item : FPasswords) DvWipeString(item.second);
}

bool TVfsPasswordCache::GetExistingPassword(const std::string& AKey, std::string& APassword)
{
  std::lock_guard lock(FLock);
  const auto it = FPasswords.find(AKey);
  if (it == FPasswords.end()) {
    DvWipeString(APassword);
    return false;
  }
  AssignPasswordText(APassword, it->second);
  return true;
}

bool TVfsPasswordCache::GetPassword(TJob* AJob, const std::string& APrompt, const std::string& AKey,
                                    std::string& APassword)
{
  {
    std::lock_guard lock(FLock);
    const auto it = FPasswords.find(AKey);
    if (it != FPasswords.end() && it->second != APassword) {
      AssignPasswordText(APassword, it->second);
      return true;
    }
  }
  auto answer = std::make_shared<TVfsPasswordAnswer>();
  answer->Password = APassword;
  const std::string prompt = APrompt.empty() ? AKey : APrompt;
  TComponent* owner = AJob->Context()->Owner();
  AJob->SynchronizedAsync([this, owner, prompt, AKey, answer](const TJobBusyFlag& Busy) {
    // Stored on the main thread as the answer comes, so that of two dialogs
    // for one key the later answer stays. A dismissed dialog forgets the key.
    const auto done = [this, AKey, answer, Busy](const std::string& APassword, bool AConfirmed) {
      AssignPasswordText(answer->Password, AConfirmed ? APassword : std::string());
      answer->Confirmed = AConfirmed;
      Store(AKey, answer->Password);
      Busy->store(false);
    };
    if (FShowPasswordDialogAsync)
      FShowPasswordDialogAsync(this, owner, prompt, answer->Password, done);
    else
      done({}, false);  // no dialog to ask with
  });
  AssignPasswordText(APassword, answer->Password);
  if (answer->Confirmed) return true;
  AJob->Context()->Cancel();
  return false;
}

void TVfsPasswordCache::Store(const std::string& AKey, const std::string& APassword)
{
  std::lock_guard lock(FLock);
  const auto it = FPasswords.find(AKey);
  if (APassword.empty()) {
    if (it != FPasswords.end()) {
      DvWipeString(it->second);
      FPasswords.erase(it);
    }
  } else if (it != FPasswords.end()) {
    AssignPasswordText(it->second, APassword);
  } else {
    FPasswords.emplace(AKey, APassword);
  }
}
