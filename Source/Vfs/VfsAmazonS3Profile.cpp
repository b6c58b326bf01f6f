/*
 * Turns a saved S3 profile into the keys that requests are signed with. AmazonS3ReadCredentials
 * picks the source by the profile's auth type; the file source, and the environment source when it
 * has no key id, end in AmazonS3TryLoadCredFile, which parses the whole file, takes one section
 * and wipes the parsed values. The auth type also decides which settings the profile writes.
 * Nothing is cached here, so each read sees the file or environment as it is then.
 */
#include "VfsAmazonS3Profile.h"

#include "DvAdminPolicies.h"
#include "VtFileAPIShell.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>
#include <fstream>
#include <iterator>

constinit const TVtPersistentClassRec TAmazonS3Profile::ClassRec = VtClassRec<TAmazonS3Profile>("TAmazonS3Profile", [] {
  using T = TAmazonS3Profile;
  // With awsAuthEnvVars neither the key id nor the file settings are written; Bucket has no
  // condition and goes with each auth type.
  return VtProps(VtProp<&T::AccessKeyID>("AccessKeyID").StoredIf<&T::KeysStored>(),
                 VtProp<&T::FAuthType>("AuthType", AmazonS3AuthTypeInfo).Default(awsAuthProfile),
                 VtProp<&T::Bucket>("Bucket"), VtProp<&T::CredFilePath>("CredFilePath").StoredIf<&T::FileStored>(),
                 VtProp<&T::CredFileProfile>("CredFileProfile").StoredIf<&T::FileStored>());
});

TAmazonS3Profile::TAmazonS3Profile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  PropAddSecret("SecretAccessKey", ipSecretAccessKey, true);
}

void TAmazonS3Profile::SetAuthType(TAmazonS3AuthType Value)
{
  VtSetChangingProp<&TAmazonS3Profile::FAuthType>(*this, Value);
}

bool TAmazonS3Profile::IsPropStored(std::int32_t Index) const
{
  // The secret is not among ClassRec's properties, so its condition is given by index here; it is
  // the same KeysStored test that AccessKeyID uses.
  if (Index == ipSecretAccessKey) return KeysStored();
  return TInherited::IsPropStored(Index);
}

bool TAmazonS3Profile::IsSecretPropSaved(std::int32_t /*Index*/) const
{
  return !(Policies ? *Policies : DvAdminPolicies).GetBools(bapDisableSavedPasswords);
}

void TAmazonS3Profile::ClearPasswords(TVtXMLElement& Node) const
{
  TInherited::ClearPasswords(Node);
  ClearPassword(Node, "SecretAccessKey");
}

void TAmazonS3Profile::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  // Clamped before the cast so that the enum gets a value it names: -1 gives awsAuthProfile, 7
  // gives awsAuthEnvVars.
  SetAuthType(static_cast<TAmazonS3AuthType>(std::clamp(DummyIndex, 0, static_cast<int>(awsAuthEnvVars))));
}

// ---------------------------------------------------------------------------
// Credential files

std::optional<std::string> TVfsIniSection::Value(std::string_view Key) const
{
  std::optional<std::string> result;
  for (const auto& [name, value] : Values)
    if (VtAsciiSameText(name, Key)) result = value;
  return result;
}

std::vector<TVfsIniSection> VfsReadIniText(std::string_view Text)
{
  std::vector<TVfsIniSection> sections;
  bool nested = false;  // below a key without value: its indented lines
  std::size_t at = 0;
  while (at < Text.size()) {
    std::size_t end = Text.find('\n', at);
    if (end == std::string_view::npos) end = Text.size();
    std::string_view raw = Text.substr(at, end - at);
    at = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const bool indented = !raw.empty() && (raw.front() == ' ' || raw.front() == '\t');
    const std::string line = VtTrimWhitespace(std::string(raw));
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      nested = false;
      const std::size_t close = line.find(']');
      if (close == std::string::npos) continue;
      sections.push_back({VtTrimWhitespace(line.substr(1, close - 1)), {}});
      continue;
    }
    // After "s3 =" an indented "max = 5" is dropped, while an unindented "region = x" is read as a
    // key again and ends the nesting. Indentation alone does not matter: below a key with a value,
    // an indented line is a key of the section.
    if (indented && nested) continue;
    // Only the first "=" divides, so "token = ab==" keeps the value "ab==".
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || sections.empty()) continue;
    std::string key = VtTrimWhitespace(line.substr(0, eq));
    std::string value = VtTrimWhitespace(line.substr(eq + 1));
    nested = value.empty();
    sections.back().Values.emplace_back(std::move(key), std::move(value));
  }
  return sections;
}

namespace {

constexpr std::streamoff MaxCredFileSize = 1 << 20;

const TVfsIniSection* FindSection(const std::vector<TVfsIniSection>& Sections, std::string_view Name)
{
  const TVfsIniSection* found = nullptr;
  // Sections of the same name are not merged: the last one hides the earlier ones with all their
  // keys.
  for (const TVfsIniSection& s : Sections)
    if (VtAsciiSameText(s.Name, Name)) found = &s;
  return found;
}

std::string EnvOr(const std::string& Name, const std::string& Default)
{
  // A variable that is set but empty counts as not set.
  std::string value;
  return VtGetEnvironmentVariable(Name, value) && !value.empty() ? value : Default;
}

}  // namespace

bool AmazonS3TryLoadCredFile(const std::string& Path, const std::string& Name, TVfsS3Credentials& Credentials)
{
  const std::string path = VtNormalizeFilename(Path, false);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // tellg gives -1 on failure; the upper limit is checked before a buffer of that size is
  // allocated.
  if (size < 0 || size > MaxCredFileSize) return false;
  in.seekg(0);
  std::string text(static_cast<std::size_t>(size), '\0');
  in.read(text.data(), size);
  const std::vector<TVfsIniSection> sections = VfsReadIniText(text);
  explicit_bzero(text.data(), text.size());
  const std::string name = Name.empty() ? "default" : Name;
  const TVfsIniSection* section = FindSection(sections, name);
  if (!section && !VtAsciiSameText(name, "default")) section = FindSection(sections, "profile " + name);
  bool found = false;
  if (section) {
    // Cleared only once a section is found; until then the caller's credentials stay as they were.
    Credentials.Clear();
    Credentials.KeyID = section->Value("AWS_ACCESS_KEY_ID").value_or("");
    Credentials.Secret = section->Value("AWS_SECRET_ACCESS_KEY").value_or("");
    Credentials.Token = section->Value("AWS_SESSION_TOKEN").value_or("");
    found = true;
  }
  // Every section is wiped, not just the chosen one, since the file may hold the keys of other
  // profiles.
  for (const TVfsIniSection& s : sections)
    for (const auto& kv : s.Values) explicit_bzero(const_cast<char*>(kv.second.data()), kv.second.size());
  return found;
}

bool AmazonS3LoadSystemCredFile(const std::string& Name, TVfsS3Credentials& Credentials)
{
  // The first file that has the section ends the search, even when keys are missing there; the
  // config file does not fill the gaps.
  if (AmazonS3TryLoadCredFile(EnvOr("AWS_SHARED_CREDENTIALS_FILE", "~/.aws/credentials"), Name, Credentials))
    return true;
  return AmazonS3TryLoadCredFile(EnvOr("AWS_CONFIG_FILE", "~/.aws/config"), Name, Credentials);
}

TVfsS3Credentials AmazonS3ReadCredentials(const TAmazonS3Profile& Profile)
{
  // Starts empty, and the loaders' results are not looked at: a missing file or section shows as
  // empty credentials.
  TVfsS3Credentials c;
  switch (Profile.AuthType()) {
    case awsAuthProfile:
      c.KeyID = Profile.AccessKeyID;
      c.Secret = Profile.SecretAccessKey();
      break;
    case awsAuthCredFile:
      if (!Profile.CredFilePath.empty())
        AmazonS3TryLoadCredFile(Profile.CredFilePath, Profile.CredFileProfile, c);
      else
        AmazonS3LoadSystemCredFile(Profile.CredFileProfile, c);
      break;
    case awsAuthEnvVars: {
      std::string id;
      // The key id decides for all three values, so a key id from the environment is not paired
      // with a secret from a file. Without it AWS_PROFILE names the section, an unset one leading
      // to "default".
      if (VtGetEnvironmentVariable("AWS_ACCESS_KEY_ID", id) && !id.empty()) {
        c.KeyID = id;
        VtGetEnvironmentVariable("AWS_SECRET_ACCESS_KEY", c.Secret);
        VtGetEnvironmentVariable("AWS_SESSION_TOKEN", c.Token);
      } else {
        std::string name;
        VtGetEnvironmentVariable("AWS_PROFILE", name);
        AmazonS3LoadSystemCredFile(name, c);
      }
      break;
    }
  }
  return c;
}
