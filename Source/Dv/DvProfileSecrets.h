// Profile secrets at rest: passwords, access keys and tokens of connection
// profiles, encrypted in the profiles file under a key that never sits
// beside them.
//
// Stored form of one secret (the "Value" of the secret's element):
//   "DVmp|1|" + Base64(16-byte nonce, ciphertext, 16-byte tag)
// AES-256 in Galois/Counter Mode, a fresh random nonce for every encryption,
// no additional data. Files of earlier versions also hold the clear text, or
// for passwords a legacy scrambled form; both are read and encrypted on the
// next save, never written.
//
// The profiles key (32 random bytes) lives in the desktop keyring (a Secret
// Service item with the attributes "application" and "key-id"). The root
// attribute "Encryption" names only where it is:
//   "keyring:ID"   the keyring item with key id ID (32 hexadecimal digits)
//   "keyfile:ID"   the file "profiles-ID.key" in the key-file folder, when no
//                  keyring took the key: "$XDG_DATA_HOME/Duvessa 5/", outside
//                  the settings folder, so that no export or settings copy
//                  carries it (folder 0700, file 0600)
// Earlier versions kept the key itself in the attribute ("DVmp|1|" + Base64 of
// the key); such a file moves to a new key when it is loaded, and neither it
// nor its backup or temporary files keep the old key or a clear secret.
//
// Settings packages carry profiles in an export form: with a passphrase, the
// secrets are encrypted as above under a key derived from it by scrypt, whose
// salt and parameters stand in the exported root ("scrypt:N=..,r=..,p=..,
// salt=..,check=.."); without one they are left out.
#pragma once

#include "DvProfiles.h"
#include "VtException.h"
#include "VtKeyring.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

class TDvAdminPolicies;

inline constexpr std::string_view ProfileSecretTag = "DVmp|1|";
// The "application" attribute of the keyring item.
inline constexpr std::string_view ProfileKeyringApplication = "Duvessa";

inline constexpr TVtResourceString SDvProfileSecretTag{"dvprofilesecrets.stag", "Unrecognized encryption tag"};
inline constexpr TVtResourceString SDvProfileSecretSmall{"dvprofilesecrets.ssmall", "Encrypted data is too small"};
inline constexpr TVtResourceString SDvProfileSecretFailed{"dvprofilesecrets.sfailed", "Decryption failed"};
inline constexpr TVtResourceString SDvProfileSecretUnreadable{
    "dvprofilesecrets.sunreadable",
    "The saved passwords of the connection profile \"%s\" cannot be read (%s). You will be asked for them."};
inline constexpr TVtResourceString SDvProfileSecretNotSaved{
    "dvprofilesecrets.snotsaved", "The password of the connection profile \"%s\" was not saved: %s"};
inline constexpr TVtResourceString SDvProfileKeyInFile{
    "dvprofilesecrets.skeyinfile",
    "No desktop keyring is available (%s). Saved passwords are encrypted with a key kept in \"%s\", "
    "protected only by its file permissions."};
inline constexpr TVtResourceString SDvProfileImportPassphrase{
    "dvprofilesecrets.simportpassphrase",
    "The passwords of the imported connection profiles were left out: the passphrase is missing or wrong."};

// Network passwords: passwords of remote locations kept in the desktop
// keyring outside any profile, keyed by scheme, user, host and port. The item
// has the "application" ProfileKeyringApplication and the "key-id" of
// DvNetworkPasswordKeyId: "network:" and the location's URL without password
// and path, scheme and host in lower case (ASCII), the port left out when
// below 0 ("network:ftp://anna@files.example:2121/"). The remote file systems
// look passwords up there when they connect.
std::string DvNetworkPasswordKeyId(std::string_view Scheme, std::string_view User, std::string_view Host, int Port);
// Stores Password for the location in the keyring (krFound = stored).
TVtKeyringResult DvStoreNetworkPassword(std::string_view Scheme, std::string_view User, std::string_view Host,
                                        int Port, std::string_view Password, std::string* Reason = nullptr);
// The password stored for the location, into Password (empty unless krFound).
TVtKeyringResult DvLookupNetworkPassword(std::string_view Scheme, std::string_view User, std::string_view Host,
                                         int Port, std::string& Password, std::string* Reason = nullptr);

// Errors of encrypting and decrypting secrets.
VT_DECLARE_EXCEPTION(EProfileCryptoError, EVtException)

// 32 key bytes, wiped when freed.
class TProfileKey {
public:
  static constexpr std::size_t Size = 32;
  TProfileKey() = default;
  TProfileKey(const TProfileKey& Other) = default;
  TProfileKey& operator=(const TProfileKey& Other) = default;
  ~TProfileKey();
  // Fresh bytes from the cryptographic random generator.
  static TProfileKey Random();
  // The key of exactly Size Base64-encoded bytes, or nothing.
  static std::optional<TProfileKey> FromBase64(std::string_view Text);
  std::string ToBase64() const;
  std::uint8_t* Data() { return FBytes.data(); }
  const std::uint8_t* Data() const { return FBytes.data(); }
  bool operator==(const TProfileKey& Other) const;

private:
  std::array<std::uint8_t, Size> FBytes{};
};

// Scrambles (Direction 0) or unscrambles (Direction 1) Bytes in place with
// the legacy key (DvProfileLegacyKey): byte i with key byte i mod the key's
// length, ((data xor key) + 32) mod 255, respectively ((data + 223) mod 255)
// xor key. A byte whose xor with its key byte is 255 does not survive.
void ProfileManglePassword(TVtBytes& Bytes, int Direction);

// The stored form of Clear under Key, with a fresh nonce.
std::string ProfileEncryptSecret(const TProfileKey& Key, std::string_view Clear);
// The clear text of a stored form. Raises EProfileCryptoError: untagged text,
// fewer than 16 bytes, a wrong key or damaged text (the tag does not verify),
// an empty result.
std::string ProfileDecryptSecret(const TProfileKey& Key, std::string_view Stored);

// Whether the profiles root Root carries passphrase-protected secrets (a
// settings package made with a passphrase).
bool ProfileNeedsPassphrase(const TVtXMLElement& Root);
// The key Passphrase gives for such a root; nothing when the passphrase is
// wrong or the root's parameters are damaged or beyond sane limits.
std::optional<TProfileKey> ProfilePassphraseKey(const TVtXMLElement& Root, std::string_view Passphrase);

// The secret store of the application's profiles: secrets encrypted under
// the profiles key, the key in the desktop keyring or the key file. Install
// it before the manager loads its file.
//
// The key is looked up, and made when needed, under the manager's lock; a new
// key is made only when the key the file names is not there (none named, or
// the keyring or key file answered that it is gone), never while the one
// named does not answer. A secret that cannot be decrypted (its key does not
// answer, a wrong key, damaged text) reads empty and keeps its stored form,
// written back unchanged; each profile is reported once.
class TProfileCryptoStore : public TProfileSecretStore {
public:
  TProfileCryptoStore();
  ~TProfileCryptoStore() override;

  // The folder of key files; "$XDG_DATA_HOME/Duvessa 5" by default
  // (~/.local/share when XDG_DATA_HOME is unset or relative).
  void SetKeyFileDir(std::string Dir) { FKeyFileDir = std::move(Dir); }
  const std::string& KeyFileDir() const { return FKeyFileDir; }
  static std::string DefaultKeyFileDir();
  // Whether new keys go to the desktop keyring (true by default); keys the
  // file names in the keyring are looked up there regardless.
  void SetUseKeyring(bool Value) { FUseKeyring = Value; }
  // The passphrase of a settings package being imported (see
  // ProfileNeedsPassphrase); wiped after the import's first load.
  void SetImportPassphrase(std::string Value);
  // The administrator policies consulted (the machine's by default): with
  // saved passwords disabled no secret is written to file or keyring.
  void SetPolicies(const TDvAdminPolicies* Value) { FPolicies = Value; }

  void Read(TProfileManager& Manager, TVtSettingsFiler& Filer, TProfile& Profile, TProfileSecret& Secret) override;
  void Write(TProfileManager& Manager, TVtSettingsFiler& Filer, const TProfile& Profile, TProfileSecret& Secret,
             bool Remove) override;
  void Decrypt(TProfileManager& Manager, const TProfile& Profile, TProfileSecret& Secret) override;
  // True while the root names no key of ours (a file of an earlier version,
  // an imported package).
  bool NeedsResave(TProfileManager& Manager) override;
  void BeginResave(TProfileManager& Manager) override;
  void EndResave(TProfileManager& Manager) override;

private:
  enum class TKeyState : std::uint8_t { Ready, NoKey, Gone, Unavailable };
  struct TKeyCache {
    bool Valid = false;
    std::string Attr;
    TKeyState State = TKeyState::NoKey;
    TProfileKey Key;
    std::string Reason;
    std::chrono::steady_clock::time_point Time;
  };

  bool SavingDisabled() const;
  // The key the root names, from the cache when it still stands; under the
  // manager's lock.
  TKeyState LookupKey(TProfileManager& Manager, TProfileKey& Key, std::string& Reason);
  TKeyState LookupUncached(std::string_view Attr, TProfileKey& Key, std::string& Reason);
  // The key to encrypt with, made when there is none; false with Reason when
  // there is none to be had.
  bool KeyForWrite(TProfileManager& Manager, TProfileKey& Key, std::string& Reason);
  bool CreateKey(TProfileManager& Manager, TProfileKey& Key, std::string& Reason);
  bool WriteKeyFile(const std::string& Id, const TProfileKey& Key, std::string& Reason);
  TKeyState ReadKeyFile(const std::string& Id, TProfileKey& Key, std::string& Reason);
  void ReportOnce(const std::string& What, const std::string& Text);

  std::string FKeyFileDir;
  bool FUseKeyring = true;
  std::string FImportPassphrase;
  const TDvAdminPolicies* FPolicies;
  TKeyCache FCache;
  // While the manager saves every profile back: the key the file's old form
  // gives, if any, and what to do with secrets it cannot decrypt.
  bool FResaving = false;
  std::optional<TProfileKey> FOldKey;
  bool FDropUndecryptable = false;
  bool FWipeOldFiles = false;
  std::set<std::string> FReported;
};

// The export form: secrets encrypted under a key derived from Passphrase, or
// left out when it is empty (or saved passwords are disabled).
class TProfileExportSecretStore : public TProfileSecretStore {
public:
  explicit TProfileExportSecretStore(std::string Passphrase);
  ~TProfileExportSecretStore() override;
  void SetPolicies(const TDvAdminPolicies* Value) { FPolicies = Value; }
  void Write(TProfileManager& Manager, TVtSettingsFiler& Filer, const TProfile& Profile, TProfileSecret& Secret,
             bool Remove) override;

private:
  std::string FPassphrase;
  std::optional<TProfileKey> FKey;
  const TDvAdminPolicies* FPolicies;
};

// A profile manager whose secrets are encrypted (TProfileCryptoStore), not
// loaded yet: the application's.
std::unique_ptr<TProfileManager> DvNewProfileManager();
// A copy of Source's profiles for a settings package, secrets in the export
// form of Passphrase.
std::unique_ptr<TProfileManager> DvNewProfileExport(TProfileManager& Source, std::string Passphrase);
