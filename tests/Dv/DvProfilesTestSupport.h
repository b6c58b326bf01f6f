// Profile kinds of the tests' own: an FTP family (the default profile's
// class and a registered kind derived from it, with a legacy-form password)
// and a kind with two tokens.
#pragma once

#include "DvProfiles.h"

#include <cstdint>
#include <string>

// Defines two profile families on the persistent-class framework and a guard object that makes
// them known to the program. Each class pairs a static class record, defined below the classes,
// with a constructor that registers its secrets by name and index. The guard puts the records'
// addresses into the global class list and the default FTP pointer, and its destructor takes them
// out again.
class TTestFtpDefaultProfile : public TVtPersistentOf<TTestFtpDefaultProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTestFtpDefaultProfile(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner)
  {
    PropAddSecret("Password", ipPassword, true);
  }
  std::string ClassTitle() const override { return "FTP"; }
  int ImageIndex() const override { return 1; }
  void ClearPasswords(TVtXMLElement& Node) const override { ClearPassword(Node, "Password"); }
  bool SavePassword = true;
  // Index can be ignored because this class registers a single secret; the one flag decides for
  // it.
  bool IsSecretPropSaved(std::int32_t Index) const override { return SavePassword; }
  enum : std::int32_t { ipPassword = 1 };
  std::string Host;
};

class TTestFtpProfile : public TVtPersistentOf<TTestFtpProfile, TTestFtpDefaultProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TTestTokenProfile : public TVtPersistentOf<TTestTokenProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTestTokenProfile(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner)
  {
    PropAddSecret("AccessToken", ipAccessToken);
    PropAddSecret("RefreshToken", ipRefreshToken);
  }
  // The indices have a gap, so code that treats them as consecutive positions would miss the
  // second token.
  enum : std::int32_t { ipAccessToken = 1, ipRefreshToken = 5 };
  std::string ClassTitle() const override { return "Token Service"; }
  int ImageIndex() const override { return 2; }
};

// Constant initialization makes the record ready before any dynamic initializer runs, and inline
// lets several sources include this header.
inline constinit const TVtPersistentClassRec TTestFtpDefaultProfile::ClassRec =
    VtClassRec<TTestFtpDefaultProfile>("TTestFtpDefaultProfile", [] {
      return VtProps(VtProp<&TTestFtpDefaultProfile::Host>("Host"));
    });
inline constinit const TVtPersistentClassRec TTestFtpProfile::ClassRec = VtClassRec<TTestFtpProfile>("TTestFtpProfile");
inline constinit const TVtPersistentClassRec TTestTokenProfile::ClassRec = VtClassRec<TTestTokenProfile>("TTestTokenProfile");

// Registers the kinds while it lives.
struct TTestProfileKinds {
  TTestProfileKinds()
  {
    GetProfileClasses().Add(&TTestFtpProfile::ClassRec);
    GetProfileClasses().Add(&TTestTokenProfile::ClassRec);
    // The default class is set only here and is not added to the list.
    FTPDefaultProfileClass = &TTestFtpDefaultProfile::ClassRec;
  }
  ~TTestProfileKinds()
  {
    // Resets to null, not to the earlier value, so lifetimes of two guards must not overlap.
    FTPDefaultProfileClass = nullptr;
    GetProfileClasses().Remove(&TTestFtpProfile::ClassRec);
    GetProfileClasses().Remove(&TTestTokenProfile::ClassRec);
  }
  // A copy's destructor would unregister the kinds while the original still lives.
  TTestProfileKinds(const TTestProfileKinds&) = delete;
  TTestProfileKinds& operator=(const TTestProfileKinds&) = delete;
};
