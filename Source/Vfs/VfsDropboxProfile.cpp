/*
 * Registers the Dropbox account details as the profile's properties and keeps one pending browser
 * sign-in beside them, outside the registered properties. BeginSignIn stores a verifier and starts
 * its age, SetAuthorizationCode adds the code while that attempt is live, PendingCode hands out
 * both, and ClearPending wipes them. FPendingLock guards these three fields, while the clock they
 * are timed by is shared by all profiles under a lock of its own.
 */
#include "VfsDropboxProfile.h"

#include "VtFormat.h"

#include <utility>

namespace {

std::mutex& DropboxClockLock()
{
  static std::mutex lock;
  return lock;
}

std::function<std::chrono::steady_clock::time_point()>& DropboxClock()
{
  static std::function<std::chrono::steady_clock::time_point()> clock;
  return clock;
}

std::chrono::steady_clock::time_point DropboxNow()
{
  // The clock is copied under the lock but called outside it, so a replacement clock may itself
  // call SetClock without deadlock. An empty function means the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
  {
    const std::lock_guard guard(DropboxClockLock());
    clock = DropboxClock();
  }
  return clock ? clock() : std::chrono::steady_clock::now();
}

}  // namespace

constinit const TVtPersistentClassRec TDropboxProfile::ClassRec = VtClassRec<TDropboxProfile>("TDropboxProfile", [] {
  using T = TDropboxProfile;
  return VtProps(VtStrsProp("FamiliarName", ipFamiliarName).StoredByIndex(),
                 VtStrsProp("HomeNamespaceID", ipHomeNamespaceID),
                 VtProp<&T::PathRoot, &T::SetPathRoot>("PathRoot", DropboxPathRootInfo).Default(dbprHome),
                 VtStrsProp("RootNamespaceID", ipRootNamespaceID), VtStrsProp("TeamName", ipTeamName));
});

TDropboxProfile::TDropboxProfile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The 4 matches the strings from ipFamiliarName to ipTeamName; ipPathRoot comes after them and
  // has its own field.
  SetArrayLengths(0, 0, 0, 4);
}

TDropboxProfile::~TDropboxProfile()
{
  // Destroying a string doesn't overwrite its characters, so they are wiped first.
  ClearPending();
}

void TDropboxProfile::SetPathRoot(TDropboxPathRoot Value)
{
  VtSetIndexedProp(*this, ipPathRoot, FPathRoot, Value);
}

bool TDropboxProfile::IsPropStored(std::int32_t Index) const
{
  if (Index == ipFamiliarName) return GetUnnamed();
  return TInherited::IsPropStored(Index);
}

std::string TDropboxProfile::GetAutoShortNameEx() const
{
  const std::string& name = !Strs(ipFamiliarName).empty() ? Strs(ipFamiliarName) : DisplayName();
  if (name.empty()) return VtLoadResString(SDropboxName);
  return Format(VtLoadResString(SDropboxShortName), {name});
}

void TDropboxProfile::SetClock(std::function<std::chrono::steady_clock::time_point()> AClock)
{
  const std::lock_guard guard(DropboxClockLock());
  DropboxClock() = std::move(AClock);
}

bool TDropboxProfile::PendingExpired()
{
  // The caller must hold FPendingLock, which guards FPendingSince. At exactly ten minutes the
  // attempt has expired.
  return DropboxNow() - FPendingSince >= PendingLifetime;
}

void TDropboxProfile::BeginSignIn(const std::string& AVerifier)
{
  const std::lock_guard guard(FPendingLock);
  DvWipeString(FPendingVerifier);
  DvWipeString(FPendingCode);
  FPendingVerifier = AVerifier;
  // The age runs from here, not from the pasting: a code entered after nine minutes is usable for
  // one more.
  FPendingSince = DropboxNow();
}

bool TDropboxProfile::SetAuthorizationCode(const std::string& ACode)
{
  const std::lock_guard guard(FPendingLock);
  if (FPendingVerifier.empty() || PendingExpired() || ACode.empty()) return false;
  DvWipeString(FPendingCode);
  FPendingCode = ACode;
  return true;
}

bool TDropboxProfile::PendingCode(std::string& ACode, std::string& AVerifier)
{
  const std::lock_guard guard(FPendingLock);
  if (FPendingCode.empty()) return false;
  if (PendingExpired()) {
    DvWipeString(FPendingVerifier);
    DvWipeString(FPendingCode);
    return false;
  }
  // These are copies, and the attempt stays pending until ClearPending, a new BeginSignIn or its
  // expiry.
  ACode = FPendingCode;
  AVerifier = FPendingVerifier;
  return true;
}

void TDropboxProfile::ClearPending()
{
  const std::lock_guard guard(FPendingLock);
  DvWipeString(FPendingVerifier);
  DvWipeString(FPendingCode);
}

bool TDropboxProfile::HasPendingCode()
{
  const std::lock_guard guard(FPendingLock);
  // Only answers, leaving an expired code for PendingCode to wipe.
  return !FPendingCode.empty() && !PendingExpired();
}
