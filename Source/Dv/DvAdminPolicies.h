// Administrator policies: features an administrator switches off for every
// user of the machine in a policy file of "Key=Value" lines, read once per run
// on the first query. Keys are exact ("DisableSavedPasswords"); the values
// "yes", "y", "true", "1" and "on" in any letter case switch a policy on, and
// a later line never switches it off again. Blank lines and lines beginning
// with "#" are ignored. Besides the switches the file may give values
// ("UpdateSite=https://updates.example.org"): the first line naming one
// sets it; an empty value sets nothing.
//
// A missing file switches nothing on. A file that exists but cannot be read
// (no permission, a folder at its path, text that does not decode) switches
// every policy on, and says so once (DvReportSettingsProblem): an administrator who meant to switch
// something off never finds it on because of a broken file.
#pragma once

#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

enum TDvAdminPolicy : std::uint8_t { bapDisableCheckForUpdates, bapDisableRemoteProfiles, bapDisableSavedPasswords };
inline constexpr int DvAdminPolicyCount = 3;

// The values: the update site (an https origin), the path of the PEM file
// holding the update packages' signing key, and the cloud services' client
// registrations and addresses (DvCloudSetting, DvRuntimeVars.h).
enum TDvAdminValue : std::uint8_t {
  bavUpdateSite, bavUpdateKey, bavOneDriveClientID, bavOneDriveAuthorizeURL, bavOneDriveTokenURL, bavOneDriveGraphURL,
  bavDropboxAppKey, bavDropboxApiURL, bavDropboxContentURL, bavDropboxAuthorizeURL
};
inline constexpr int DvAdminValueCount = 10;

inline constexpr const char* DvAdminPoliciesFile = "/etc/duvessa.conf";

inline constexpr TVtResourceString SDvAdminPoliciesUnreadable{
    "dvadminpolicies.sunreadable", "Administrator policy file %0:s cannot be read (%1:s); every policy is switched on."};

class TDvAdminPolicies {
public:
  // The machine's policy file.
  constexpr TDvAdminPolicies() = default;
  // Another policy file (tests).
  explicit TDvAdminPolicies(std::string FileName) : FFileName(std::move(FileName)) {}
  TDvAdminPolicies(const TDvAdminPolicies&) = delete;
  TDvAdminPolicies& operator=(const TDvAdminPolicies&) = delete;

  std::string FileName() const { return FFileName ? *FFileName : DvAdminPoliciesFile; }
  // Whether the administrator switched Policy on; the first call of any
  // thread reads the file, the others wait for it.
  bool GetBools(TDvAdminPolicy Policy) const;
  // The value the administrator gave Value; empty when none (also for a file
  // that cannot be read).
  std::string GetString(TDvAdminValue Value) const;

private:
  void Read() const;

  std::optional<std::string> FFileName;  // none: DvAdminPoliciesFile (so the global needs no constructor to run)
  mutable std::once_flag FRead;
  mutable std::array<bool, DvAdminPolicyCount> FOn{};
  // Made by the read (a string member would keep the global from being
  // constant-initialised).
  mutable std::unique_ptr<std::array<std::string, DvAdminValueCount>> FValues;
};

// The policies of this machine.
extern constinit TDvAdminPolicies DvAdminPolicies;
