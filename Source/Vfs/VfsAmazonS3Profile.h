// The connection profile of an Amazon S3 account ("Amazon S3 Profile"): a
// fixed bucket or none (the root then lists the account's buckets), and
// where the credentials come from: the profile itself (the secret key a
// profile secret, encrypted by the manager's store), an AWS credentials or
// config file, or the AWS environment variables. Settings the chosen source
// does not use are not written.
//
// Credential files are INI files read by a small reader of ours: section
// and key names match without regard to case; a section "work" is also
// found as "profile work" (the config file's form), "default" only as
// itself. The standard files are $AWS_SHARED_CREDENTIALS_FILE (else
// ~/.aws/credentials), then $AWS_CONFIG_FILE (else ~/.aws/config).
//
//   TAmazonS3Credentials c = AmazonS3ReadCredentials(profile);   // any thread
//
// Secrets: the secret key and token are wiped when their holder goes.
#pragma once

#include "DvProfiles.h"
#include "VfsAmazonS3Client.h"
#include "VtPersistent.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDvAdminPolicies;

inline constexpr TVtResourceString SAmazonS3ProfileTitle{"vfsamazons3profile.sclasstitle", "Amazon S3 Profile"};

enum TAmazonS3AuthType : std::uint8_t { awsAuthProfile, awsAuthCredFile, awsAuthEnvVars };
inline constexpr std::string_view AmazonS3AuthTypeNames[] = {"awsAuthProfile", "awsAuthCredFile", "awsAuthEnvVars"};
inline constexpr TVtEnumTypeInfo AmazonS3AuthTypeInfo{"TAmazonS3AuthType", AmazonS3AuthTypeNames};

class TAmazonS3Profile : public TVtPersistentOf<TAmazonS3Profile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TAmazonS3Profile(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipSecretAccessKey = 6 };

  TAmazonS3AuthType AuthType() const { return FAuthType; }
  // Announces the change only when the value differs.
  void SetAuthType(TAmazonS3AuthType Value);
  const std::string& SecretAccessKey() const { return GetSecrets(ipSecretAccessKey); }
  void SetSecretAccessKey(const std::string& Value) { SetSecrets(ipSecretAccessKey, Value); }

  // The secret key is written only while the profile keeps the keys, and
  // not when the administrator forbids saved passwords.
  bool IsPropStored(std::int32_t Index) const override;
  bool IsSecretPropSaved(std::int32_t Index) const override;
  std::string ClassTitle() const override { return VtLoadResString(SAmazonS3ProfileTitle); }
  int ImageIndex() const override { return 212; }
  void ClearPasswords(TVtXMLElement& Node) const override;
  // Sample profiles: variant i uses the i-th credential source.
  void PropsDummy(int DummyIndex) override;
  int DummyCount() const override { return 3; }

  bool KeysStored() const { return FAuthType == awsAuthProfile; }
  bool FileStored() const { return FAuthType == awsAuthCredFile; }

  std::string AccessKeyID;
  std::string Bucket;
  std::string CredFilePath;
  std::string CredFileProfile;
  // Tests: the policies IsSecretPropSaved reads (default: the program's).
  const TDvAdminPolicies* Policies = nullptr;

private:
  TAmazonS3AuthType FAuthType = awsAuthProfile;
};

// An INI text's sections in file order, each with its keys and values (both
// trimmed); lines starting with ";" or "#" are comments, indented lines
// below a key without value belong to that key and are left out.
struct TVfsIniSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;
  // The value of Key (case ignored, the last one wins); nullopt when absent.
  std::optional<std::string> Value(std::string_view Key) const;
};
std::vector<TVfsIniSection> VfsReadIniText(std::string_view Text);

// Reads the credentials of the AWS profile Name (empty: "default") from the
// INI file Path ("~" expanded): true when the section is there, its missing
// keys giving empty values. A file that cannot be read counts as none.
bool AmazonS3TryLoadCredFile(const std::string& Path, const std::string& Name, TVfsS3Credentials& Credentials);
// The standard files in turn; false when neither has the section.
bool AmazonS3LoadSystemCredFile(const std::string& Name, TVfsS3Credentials& Credentials);
// The credentials the profile's source gives now (empty ones when it has none).
TVfsS3Credentials AmazonS3ReadCredentials(const TAmazonS3Profile& Profile);
