// The Dropbox connection profile: the account details the sign-in reads
// (names, namespaces, team), which namespace paths are relative to, and the
// pending sign-in: the verifier of the last browser attempt and the code the
// user pasted for it, kept in memory only, used once and dropped after
// PendingLifetime. Tokens are the OAuth base's secrets (VfsOAuth.h).
//
// Threads: the main thread sets the pasted code while the worker that asked
// waits; the account details are written by workers, the profile saved on
// the main thread.
#pragma once

#include "VfsOAuth.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

inline constexpr TVtResourceString SDropboxProfileTitle{"vfsdropbox.sclasstitle", "Dropbox Profile"};
inline constexpr TVtResourceString SDropboxShortName{"vfsdropbox.sshortname", "%s's Dropbox"};
inline constexpr TVtResourceString SDropboxName{"vfsdropbox.sname", "Dropbox"};

enum TDropboxPathRoot : std::uint8_t { dbprHome, dbprTeam };
inline constexpr std::string_view DropboxPathRootNames[] = {"dbprHome", "dbprTeam"};
inline constexpr TVtEnumTypeInfo DropboxPathRootInfo{"TDropboxPathRoot", DropboxPathRootNames};

class TDropboxProfile : public TVtPersistentOf<TDropboxProfile, TVfsOAuthProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDropboxProfile(TVtPersistent* AOwner = nullptr);
  ~TDropboxProfile() override;

  enum : std::int32_t { ipFamiliarName = ipRefreshToken + 1, ipHomeNamespaceID, ipRootNamespaceID, ipTeamName, ipPathRoot };
  static constexpr std::chrono::minutes PendingLifetime{10};

  TDropboxPathRoot PathRoot() const { return FPathRoot; }
  // Notifies only a change.
  void SetPathRoot(TDropboxPathRoot Value);

  // FamiliarName is stored only while the profile is unnamed.
  bool IsPropStored(std::int32_t Index) const override;
  // "%s's Dropbox" with FamiliarName, else DisplayName; "Dropbox" with neither.
  std::string GetAutoShortNameEx() const override;
  std::string ClassTitle() const override { return VtLoadResString(SDropboxProfileTitle); }
  int ImageIndex() const override { return 215; }
  std::string HelpKeyword() const override { return "ProfileDropbox"; }

  // A new browser attempt: its verifier replaces any pending one (and its code).
  void BeginSignIn(const std::string& AVerifier);
  // The pasted code for the pending attempt; false (nothing kept) when none
  // is pending or it expired.
  bool SetAuthorizationCode(const std::string& ACode);
  // The pending code and its verifier; false when there is none (an expired
  // one is dropped).
  bool PendingCode(std::string& ACode, std::string& AVerifier);
  // Drops the pending attempt (after a successful exchange).
  void ClearPending();
  bool HasPendingCode();

  // The clock the pending attempt's age is read from (tests).
  static void SetClock(std::function<std::chrono::steady_clock::time_point()> AClock);

private:
  TDropboxPathRoot FPathRoot = dbprHome;
  std::mutex FPendingLock;
  std::string FPendingVerifier, FPendingCode;
  std::chrono::steady_clock::time_point FPendingSince{};
  bool PendingExpired();
};
