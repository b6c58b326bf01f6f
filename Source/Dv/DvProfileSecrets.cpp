/*
 * Encrypts the secrets of connection profiles and manages the key they are stored under. An
 * attribute of the profiles root tells where the key is: in the keyring, in a private key file, in
 * the attribute itself (an older form), or derived from a passphrase (an exported package).
 * Reading normally keeps a secret encrypted until Decrypt is asked for it, and writing encrypts
 * new clear text, making a key when the file has none. BeginResave and EndResave enclose a pass
 * that reads and writes all profiles to move an older or imported file to a key reference. Exports
 * use a store of their own with a passphrase key, and network passwords go straight to the
 * keyring.
 */
#include "DvProfileSecrets.h"

#include "DvAdminPolicies.h"
#include "DvRuntimeVars.h"
#include "DvVersion.h"
#include "VtCryptoApi.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtKeyring.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <string.h>  // explicit_bzero: wiping needs no libcrypto, which a run may never load
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

namespace {

// A stored secret is the tag text followed by the Base64 of nonce, encrypted text and
// authentication tag. A secret of 10 bytes takes 16 + 10 + 16 = 42 bytes, or 56 Base64 characters
// after the tag text.
constexpr std::size_t SecretNonceSize = 16;
constexpr std::size_t SecretTagSize = 16;
constexpr std::string_view KeyringRef = "keyring:";
constexpr std::string_view KeyFileRef = "keyfile:";
constexpr std::string_view PassphraseRef = "scrypt:";
constexpr std::size_t KeyIdBytes = 16;
// A keyring that did not answer is asked again after this long.
constexpr auto UnavailableRetry = std::chrono::seconds(60);

// Export key derivation: scrypt with 32 MiB of memory by default; a package
// may ask for at most 256 MiB.
constexpr std::uint64_t ScryptDefaultN = 32768;
// scrypt uses about 128 * N * r bytes, here 128 * 32768 * 8 = 33,554,432, the 32 MiB named above.
constexpr std::uint64_t ScryptDefaultR = 8;
constexpr std::uint64_t ScryptDefaultP = 1;
constexpr std::uint64_t ScryptMaxMem = 256ull * 1024 * 1024;
constexpr std::size_t ScryptSaltSize = 16;
// Encrypted into the exported root, so that a wrong passphrase shows at once.
constexpr std::string_view PassphraseCheckText = "Duvessa connection profiles";

// Owns one OpenSSL cipher context, so that it is freed on each way out, exceptions included.
// Copying is barred because two owners would free the same context.
struct TCipherCtx {
  EVP_CIPHER_CTX* Ctx = VtCrypto().EVP_CIPHER_CTX_new();
  TCipherCtx()
  {
    if (!Ctx) throw EProfileCryptoError("Out of memory for the cipher");
  }
  ~TCipherCtx() { VtCrypto().EVP_CIPHER_CTX_free(Ctx); }
  TCipherCtx(const TCipherCtx&) = delete;
  TCipherCtx& operator=(const TCipherCtx&) = delete;
};

[[noreturn]] void RaiseCipherError(const char* Step)
{
  throw EProfileCryptoError(std::string("Cipher error: ") + Step);
}

void WipeBytes(TVtBytes& Bytes)
{
  // Covers the whole capacity, since bytes of an earlier, longer content may remain behind the
  // current size. explicit_bzero is not optimised away as a plain memset before a release may be.
  explicit_bzero(Bytes.data(), Bytes.capacity());
  Bytes.clear();
}

bool StartsWith(std::string_view Text, std::string_view Prefix)
{
  // substr stops at the end of Text, so a text shorter than the prefix compares as different.
  return Text.substr(0, Prefix.size()) == Prefix;
}

bool IsTagged(std::string_view Value)
{
  return StartsWith(Value, ProfileSecretTag);
}

// Accepts exactly what NewKeyId produces: 32 lower-case hex digits. ReadKeyFile builds a file name
// from the id, so this check also keeps slashes and dots from the attribute out of that path.
bool IsKeyId(std::string_view Id)
{
  if (Id.size() != KeyIdBytes * 2) return false;
  for (const char c : Id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// True for the two forms that refer to a key kept outside the file. NeedsResave, KeyForWrite and
// EndResave treat every other form as one to be replaced.
bool IsRefForm(std::string_view Attr)
{
  return (StartsWith(Attr, KeyringRef) && IsKeyId(Attr.substr(KeyringRef.size()))) ||
         (StartsWith(Attr, KeyFileRef) && IsKeyId(Attr.substr(KeyFileRef.size())));
}

std::string NewKeyId()
{
  std::uint8_t bytes[KeyIdBytes];
  if (VtCrypto().RAND_bytes(bytes, sizeof bytes) != 1) RaiseCipherError("random bytes");
  static constexpr char Hex[] = "0123456789abcdef";
  std::string id;
  for (const std::uint8_t b : bytes) {
    // High half first: the byte 0x3f becomes "3f".
    id += Hex[b >> 4];
    id += Hex[b & 15];
  }
  return id;
}

// The parameters of a passphrase-protected root.
struct TPassphraseParams {
  std::uint64_t N = ScryptDefaultN;
  std::uint64_t R = ScryptDefaultR;
  std::uint64_t P = ScryptDefaultP;
  TVtBytes Salt;
  std::string Check;
};

// Builds the form that ParsePassphraseAttr reads, for example
// "scrypt:N=32768,r=8,p=1,salt=...,check=...".
std::string PassphraseAttr(const TPassphraseParams& Params)
{
  return std::string(PassphraseRef) + "N=" + std::to_string(Params.N) + ",r=" + std::to_string(Params.R) +
         ",p=" + std::to_string(Params.P) + ",salt=" + VtBase64Encode(Params.Salt) + ",check=" + Params.Check;
}

// Reads the comma-separated items in whatever order they come and ignores unknown names; an item
// without "=" fails the whole attribute. Params may be partly changed when the answer is false.
// The limits at the end are compared by division, so a huge N cannot overflow a product, and R is
// known to be at least 1 by then. With r = 8 the largest N is 268,435,456 / 1024 = 262,144.
bool ParsePassphraseAttr(std::string_view Attr, TPassphraseParams& Params)
{
  if (!StartsWith(Attr, PassphraseRef)) return false;
  Attr.remove_prefix(PassphraseRef.size());
  bool haveN = false, haveR = false, haveP = false;
  while (!Attr.empty()) {
    const std::size_t comma = Attr.find(',');
    const std::string_view item = Attr.substr(0, comma);
    Attr = comma == std::string_view::npos ? std::string_view() : Attr.substr(comma + 1);
    // Splits at the first "=" only, so the "=" padding of a Base64 value stays in the value.
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view name = item.substr(0, eq);
    const std::string_view value = item.substr(eq + 1);
    auto number = [&](std::uint64_t& Out) {
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), Out);
      // The whole value must be a number: "8x" stops before the end, and a value too large for 64
      // bits sets the error code.
      return ec == std::errc() && end == value.data() + value.size();
    };
    if (name == "N") haveN = number(Params.N);
    else if (name == "r") haveR = number(Params.R);
    else if (name == "p") haveP = number(Params.P);
    else if (name == "salt") Params.Salt = VtBase64Decode(value);
    else if (name == "check") Params.Check = std::string(value);
  }
  // N a power of two; memory 128 * N * r bytes within the cap.
  return haveN && haveR && haveP && Params.N >= 2 && (Params.N & (Params.N - 1)) == 0 && Params.R >= 1 &&
         Params.R <= 64 && Params.P >= 1 && Params.P <= 16 && Params.N <= ScryptMaxMem / (128 * Params.R) &&
         Params.Salt.size() >= 8 && !Params.Check.empty();
}

std::optional<TProfileKey> DeriveKey(std::string_view Passphrase, const TPassphraseParams& Params)
{
  TProfileKey key;
  // The limit passed here is 1 MiB above the accepted cap, because scrypt needs some memory beyond
  // 128 * N * r. Its blocks for the parallel lanes take 128 * r * p bytes, at most 128 * 64 * 16 =
  // 131,072 here.
  if (VtCrypto().EVP_PBE_scrypt(Passphrase.data(), Passphrase.size(), Params.Salt.data(), Params.Salt.size(), Params.N,
                     Params.R, Params.P, ScryptMaxMem + 1024 * 1024, key.Data(), TProfileKey::Size) != 1)
    return std::nullopt;
  return key;
}

// A profile without a name goes by its class title, both in the message text and in the key under
// which ReportOnce remembers it.
std::string ProfileNameForMessages(const TProfile& Profile)
{
  return Profile.LongName().empty() ? Profile.ClassTitle() : Profile.LongName();
}

}  // namespace

// ---------------------------------------------------------------------------
// Keys and ciphers

TProfileKey::~TProfileKey()
{
  // Each copy of a key wipes its own bytes, so temporary keys on the stack need no further care.
  explicit_bzero(FBytes.data(), FBytes.size());
}

TProfileKey TProfileKey::Random()
{
  TProfileKey key;
  if (VtCrypto().RAND_bytes(key.Data(), static_cast<int>(Size)) != 1) RaiseCipherError("random bytes");
  return key;
}

std::optional<TProfileKey> TProfileKey::FromBase64(std::string_view Text)
{
  TVtBytes bytes = VtBase64Decode(Text);
  std::optional<TProfileKey> key;
  // Any other decoded length is no key and gives an empty result. The decoded bytes are wiped in
  // both cases.
  if (bytes.size() == Size) {
    key.emplace();
    std::memcpy(key->Data(), bytes.data(), Size);
  }
  WipeBytes(bytes);
  return key;
}

std::string TProfileKey::ToBase64() const
{
  return VtBase64Encode(FBytes.data(), FBytes.size());
}

bool TProfileKey::operator==(const TProfileKey& Other) const
{
  // CRYPTO_memcmp takes the same time wherever the first difference lies.
  return VtCrypto().CRYPTO_memcmp(FBytes.data(), Other.FBytes.data(), Size) == 0;
}

// Direction 0 applies the legacy form, any other value undoes it. The two offsets cancel, as 32 +
// 223 = 255. With b = 65 and k = 16, b ^ k is 81 and 113 is stored; back, (113 + 223) % 255 = 81
// and 81 ^ 16 = 65. The round trip is exact while b ^ k lies in 0 to 254. Without a legacy key the
// bytes stay as they are.
void ProfileManglePassword(TVtBytes& Bytes, int Direction)
{
  std::string key = DvProfileLegacyKey();
  if (key.empty()) return;
  for (std::size_t i = 0; i < Bytes.size(); ++i) {
    const unsigned k = static_cast<std::uint8_t>(key[i % key.size()]);
    const unsigned b = Bytes[i];
    Bytes[i] = Direction == 0 ? static_cast<std::uint8_t>(((b ^ k) + 32) % 255)
                              : static_cast<std::uint8_t>(((b + 223) % 255) ^ k);
  }
  DvWipeString(key);
}

// Every call draws a new nonce, so the same text under the same key gives a different result each
// time. TProfileCryptoStore::Write therefore reuses the stored form of an unchanged secret instead
// of encrypting it again.
std::string ProfileEncryptSecret(const TProfileKey& Key, std::string_view Clear)
{
  TVtBytes data(SecretNonceSize + Clear.size() + SecretTagSize);
  if (VtCrypto().RAND_bytes(data.data(), static_cast<int>(SecretNonceSize)) != 1) RaiseCipherError("random bytes");
  TCipherCtx cipher;
  int length = 0;
  // The cipher is chosen first without key or nonce, because the nonce length must be set before
  // the nonce is handed over; GCM would otherwise take 12 bytes. The second init supplies both.
  if (VtCrypto().EVP_EncryptInit_ex(cipher.Ctx, VtCrypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      VtCrypto().EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(SecretNonceSize), nullptr) != 1 ||
      VtCrypto().EVP_EncryptInit_ex(cipher.Ctx, nullptr, nullptr, Key.Data(), data.data()) != 1)
    RaiseCipherError("setting up encryption");
  std::uint8_t* out = data.data() + SecretNonceSize;
  if (!Clear.empty() &&
      VtCrypto().EVP_EncryptUpdate(cipher.Ctx, out, &length, reinterpret_cast<const std::uint8_t*>(Clear.data()),
                        static_cast<int>(Clear.size())) != 1)
    RaiseCipherError("encrypting");
  int final = 0;
  // GCM adds no padding, so the encrypted text is as long as the clear text and the authentication
  // tag goes right behind it. The tag can be fetched only after the final step.
  if (VtCrypto().EVP_EncryptFinal_ex(cipher.Ctx, out + length, &final) != 1 ||
      VtCrypto().EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(SecretTagSize),
                          out + Clear.size()) != 1)
    RaiseCipherError("finishing encryption");
  std::string result = std::string(ProfileSecretTag) + VtBase64Encode(data);
  WipeBytes(data);
  return result;
}

std::string ProfileDecryptSecret(const TProfileKey& Key, std::string_view Stored)
{
  if (!IsTagged(Stored)) throw EProfileCryptoError(VtLoadResString(SDvProfileSecretTag));
  TVtBytes data = VtBase64Decode(Stored.substr(ProfileSecretTag.size()));
  // Also keeps the subtraction below from wrapping round: 31 bytes would otherwise give an
  // enormous text size.
  if (data.size() < SecretNonceSize + SecretTagSize)
    throw EProfileCryptoError(VtLoadResString(SDvProfileSecretSmall));
  const std::size_t textSize = data.size() - SecretNonceSize - SecretTagSize;
  std::string clear(textSize, '\0');
  TCipherCtx cipher;
  int length = 0;
  int final = 0;
  // The steps stop at the first failure. The expected tag must be set before the final step, which
  // compares it; until that succeeds, the text produced by the update is unverified.
  const bool ok =
      VtCrypto().EVP_DecryptInit_ex(cipher.Ctx, VtCrypto().EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      VtCrypto().EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(SecretNonceSize), nullptr) == 1 &&
      VtCrypto().EVP_DecryptInit_ex(cipher.Ctx, nullptr, nullptr, Key.Data(), data.data()) == 1 &&
      (textSize == 0 || VtCrypto().EVP_DecryptUpdate(cipher.Ctx, reinterpret_cast<std::uint8_t*>(clear.data()), &length,
                                          data.data() + SecretNonceSize, static_cast<int>(textSize)) == 1) &&
      VtCrypto().EVP_CIPHER_CTX_ctrl(cipher.Ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(SecretTagSize),
                          data.data() + SecretNonceSize + textSize) == 1 &&
      VtCrypto().EVP_DecryptFinal_ex(cipher.Ctx, reinterpret_cast<std::uint8_t*>(clear.data()) + length, &final) == 1;
  WipeBytes(data);
  // An empty clear text counts as a failure too, so a successful call never returns an empty
  // string. Whatever was decrypted before the failure is wiped.
  if (!ok || length + final == 0) {
    DvWipeString(clear);
    throw EProfileCryptoError(VtLoadResString(SDvProfileSecretFailed));
  }
  clear.resize(static_cast<std::size_t>(length + final));
  return clear;
}

// Looks at the prefix alone, so a passphrase attribute with broken parameters still answers true;
// ProfilePassphraseKey then finds no key.
bool ProfileNeedsPassphrase(const TVtXMLElement& Root)
{
  return StartsWith(Root.AttrStr(ProfileEncryptionAttr), PassphraseRef);
}

// Gives the key only when it opens the check value stored in the attribute. Broken parameters, a
// failed derivation and a wrong passphrase all give an empty result.
std::optional<TProfileKey> ProfilePassphraseKey(const TVtXMLElement& Root, std::string_view Passphrase)
{
  TPassphraseParams params;
  if (!ParsePassphraseAttr(Root.AttrStr(ProfileEncryptionAttr), params)) return std::nullopt;
  std::optional<TProfileKey> key = DeriveKey(Passphrase, params);
  if (!key) return std::nullopt;
  // With a wrong passphrase the authentication tag does not match and decryption throws, which the
  // empty handler turns into no key. Comparing the text rejects a check value that opens but holds
  // something else.
  try {
    std::string check = ProfileDecryptSecret(*key, params.Check);
    const bool right = check == PassphraseCheckText;
    DvWipeString(check);
    if (right) return key;
  } catch (const EProfileCryptoError&) {
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The application's store

TProfileCryptoStore::TProfileCryptoStore() : FKeyFileDir(DefaultKeyFileDir()), FPolicies(&DvAdminPolicies) {}

TProfileCryptoStore::~TProfileCryptoStore()
{
  DvWipeString(FImportPassphrase);
}

std::string TProfileCryptoStore::DefaultKeyFileDir()
{
  // The major version is part of the folder name, so each major version has its own key files.
  return VtXdgDataHome() + "/Duvessa " + std::to_string(DvGetVersion().Major);
}

// Must be called before BeginResave, which uses the passphrase once and wipes it. Value is copied,
// not moved, so that the old member text and the caller's copy can each be wiped.
void TProfileCryptoStore::SetImportPassphrase(std::string Value)
{
  DvWipeString(FImportPassphrase);
  FImportPassphrase = Value;
  DvWipeString(Value);
}

bool TProfileCryptoStore::SavingDisabled() const
{
  // Without a policy object, saving is allowed.
  return FPolicies && FPolicies->GetBools(bapDisableSavedPasswords);
}

void TProfileCryptoStore::ReportOnce(const std::string& What, const std::string& Text)
{
  // insert answers true the first time only, so a problem that meets every secret of a profile is
  // reported once.
  if (FReported.insert(What).second) DvReportSettingsProblem(Text);
}

// Outside a resave a tagged value is taken over as it is, without looking for the key, so that
// loading profiles does not touch the keyring; Decrypt does that later. During a resave the old
// key is tried at once, because the file is about to get a new one.
void TProfileCryptoStore::Read(TProfileManager&, TVtSettingsFiler& Filer, TProfile&, TProfileSecret& Secret)
{
  std::string value = Filer.ReadStr(Secret.Name, {});
  if (value.empty()) return;
  if (IsTagged(value)) {
    if (FResaving && FOldKey) {
      // Re-encrypted under the new key when the profile is saved back.
      try {
        Secret.SetDecrypted(ProfileDecryptSecret(*FOldKey, value));
        DvWipeString(value);
        return;
      } catch (const EProfileCryptoError&) {
      }
    }
    // Reached when there is no old key or it did not open the value. For an imported package the
    // secret is dropped; otherwise it falls through and keeps its encrypted form.
    if (FResaving && FDropUndecryptable) {
      DvWipeString(value);
      return;
    }
    Secret.Encrypted = std::move(value);
    return;
  }
  // A clear or legacy form: the file must not keep it after this load.
  if (FResaving) FWipeOldFiles = true;
  if (Secret.LegacyForm) {
    // The legacy form is Base64 over mangled bytes, so the two steps are undone in reverse order.
    TVtBytes bytes = VtBase64Decode(value);
    ProfileManglePassword(bytes, 1);
    Secret.SetDecrypted(std::string(bytes.begin(), bytes.end()));
    WipeBytes(bytes);
    DvWipeString(value);
  } else {
    Secret.SetDecrypted(std::move(value));
  }
}

void TProfileCryptoStore::Write(TProfileManager& Manager, TVtSettingsFiler& Filer, const TProfile& Profile,
                                TProfileSecret& Secret, bool Remove)
{
  // Overwrites with an empty value, which Read takes as no secret. When the policy forbids saved
  // passwords, secrets already in the file thus go the next time their profiles are written.
  if (Remove || SavingDisabled()) {
    Filer.WriteStr(Secret.Name, {}, {});
    return;
  }
  // Encrypts only where there is clear text without a tagged form. When no key can be had, the
  // problem is reported and not raised, so the rest of the profile is still written.
  if (!Secret.Decrypted.empty() && !IsTagged(Secret.Encrypted)) {
    TProfileKey key;
    std::string reason;
    if (KeyForWrite(Manager, key, reason)) {
      Secret.Encrypted = ProfileEncryptSecret(key, Secret.Decrypted);
    } else {
      const std::string name = ProfileNameForMessages(Profile);
      ReportOnce("notsaved:" + name, Format(VtLoadResString(SDvProfileSecretNotSaved), {name, reason}));
    }
  }
  // Unchanged secrets, also those that could not be decrypted, keep their
  // stored form byte for byte.
  Filer.WriteStr(Secret.Name, Secret.Encrypted, {});
}

// Opens the secret on demand. A failed lookup or decryption sets DecryptFailed and is reported
// once per profile name; Encrypted is left as it was, so a later Write puts the same text back.
void TProfileCryptoStore::Decrypt(TProfileManager& Manager, const TProfile& Profile, TProfileSecret& Secret)
{
  if (!IsTagged(Secret.Encrypted)) return;
  std::string reason;
  try {
    // The lock is held over lookup and decryption; LookupKey takes it again, so it must be
    // re-entrant.
    std::scoped_lock lock(Manager);
    TProfileKey key;
    if (LookupKey(Manager, key, reason) == TKeyState::Ready) {
      Secret.SetDecrypted(ProfileDecryptSecret(key, Secret.Encrypted));
      return;
    }
  } catch (const EProfileCryptoError& E) {
    reason = E.Message();
  } catch (...) {
    VtNotifyIfBadException();
    reason = VtLoadResString(SDvProfileSecretFailed);
  }
  Secret.DecryptFailed = true;
  const std::string name = ProfileNameForMessages(Profile);
  ReportOnce("unreadable:" + name, Format(VtLoadResString(SDvProfileSecretUnreadable), {name, reason}));
}

// Answers from the cache while the root's attribute is unchanged, so the keyring or key file is
// not asked for every secret. Ready, Gone and NoKey last until the attribute changes, but
// Unavailable expires: asked again after 59 seconds the cached answer stands, after 60 the lookup
// is repeated.
TProfileCryptoStore::TKeyState TProfileCryptoStore::LookupKey(TProfileManager& Manager, TProfileKey& Key,
                                                              std::string& Reason)
{
  std::scoped_lock lock(Manager);
  const std::string attr = Manager.GetRoot().AttrStr(ProfileEncryptionAttr);
  const bool stale = FCache.State == TKeyState::Unavailable &&
                     std::chrono::steady_clock::now() - FCache.Time >= UnavailableRetry;
  if (!FCache.Valid || FCache.Attr != attr || stale) {
    FCache.Valid = true;
    FCache.Attr = attr;
    FCache.Reason.clear();
    FCache.State = LookupUncached(attr, FCache.Key, FCache.Reason);
    // Taken after the lookup, which may itself take long, so the waiting time counts from its end.
    FCache.Time = std::chrono::steady_clock::now();
  }
  if (FCache.State == TKeyState::Ready) Key = FCache.Key;
  Reason = FCache.Reason;
  return FCache.State;
}

// Chooses the source by the form of the attribute. The states matter to KeyForWrite: Unavailable
// means that the key may still exist, while Gone and NoKey allow a new one. A missing, malformed
// or passphrase attribute matches no branch and ends as NoKey.
TProfileCryptoStore::TKeyState TProfileCryptoStore::LookupUncached(std::string_view Attr, TProfileKey& Key,
                                                                   std::string& Reason)
{
  if (StartsWith(Attr, KeyringRef) && IsRefForm(Attr)) {
    std::string secret;
    const TVtKeyringResult result =
        VtKeyringLookup(ProfileKeyringApplication, Attr.substr(KeyringRef.size()), secret, &Reason);
    // An entry that is found but does not decode to a key of the right size counts as Gone, like a
    // missing one.
    std::optional<TProfileKey> key = result == krFound ? TProfileKey::FromBase64(secret) : std::nullopt;
    DvWipeString(secret);
    if (key) {
      Key = *key;
      return TKeyState::Ready;
    }
    if (result == krUnavailable) return TKeyState::Unavailable;
    if (Reason.empty()) Reason = "the key is not in the keyring";
    return TKeyState::Gone;
  }
  if (StartsWith(Attr, KeyFileRef) && IsRefForm(Attr))
    return ReadKeyFile(std::string(Attr.substr(KeyFileRef.size())), Key, Reason);
  if (IsTagged(Attr)) {
    // The key of an earlier version, kept in the file itself.
    if (std::optional<TProfileKey> key = TProfileKey::FromBase64(Attr.substr(ProfileSecretTag.size()))) {
      Key = *key;
      return TKeyState::Ready;
    }
  }
  Reason = "the profiles file names no key";
  return TKeyState::NoKey;
}

// Finds the key for new secrets or makes one. Outside a resave a key of the older form goes on
// being used; during a resave it is passed over, so that the file moves to a key reference.
bool TProfileCryptoStore::KeyForWrite(TProfileManager& Manager, TProfileKey& Key, std::string& Reason)
{
  std::scoped_lock lock(Manager);
  switch (LookupKey(Manager, Key, Reason)) {
  case TKeyState::Ready:
    // A key of the old form serves only while nothing moves the file on.
    if (!FResaving || IsRefForm(FCache.Attr)) return true;
    break;
  case TKeyState::Unavailable:
    // It may answer later: a new key would strand the secrets under it.
    return false;
  case TKeyState::NoKey:
  case TKeyState::Gone:
    break;
  }
  // After Gone the secrets under the lost key stay in the file in their old form, unreadable,
  // while new ones use the new key.
  return CreateKey(Manager, Key, Reason);
}

// Stores the new key first and names it in the root afterwards, so that a failed store leaves the
// attribute and the cache as they were.
bool TProfileCryptoStore::CreateKey(TProfileManager& Manager, TProfileKey& Key, std::string& Reason)
{
  const TProfileKey key = TProfileKey::Random();
  const std::string id = NewKeyId();
  std::string ref;
  std::string keyringReason = "not used";
  if (FUseKeyring) {
    std::string secret = key.ToBase64();
    const TVtKeyringResult result = VtKeyringStore(ProfileKeyringApplication, id, "Duvessa connection profiles key",
                                                   secret, &keyringReason);
    DvWipeString(secret);
    if (result == krFound) ref = std::string(KeyringRef) + id;
  }
  // Taken when the keyring is switched off or did not accept the key. The user is told once, with
  // the keyring's reason and the folder.
  if (ref.empty()) {
    if (!WriteKeyFile(id, key, Reason)) return false;
    ref = std::string(KeyFileRef) + id;
    ReportOnce("keyfile", Format(VtLoadResString(SDvProfileKeyInFile), {keyringReason, FKeyFileDir}));
  }
  // The tree is marked as modified so that the reference is saved together with the secrets that
  // depend on it.
  Manager.GetRoot().AttrSetVal(ProfileEncryptionAttr, ref, false);
  Manager.Tree().Modified = true;
  // With the cache filled here, the next secret finds a Ready key in reference form, so a whole
  // resave makes a single key.
  FCache.Valid = true;
  FCache.Attr = ref;
  FCache.State = TKeyState::Ready;
  FCache.Key = key;
  FCache.Reason.clear();
  Key = key;
  return true;
}

// Writes the key under a temporary name and links it to its final name once it is complete on
// disk, so a partly written file never appears under the name that ReadKeyFile opens.
bool TProfileCryptoStore::WriteKeyFile(const std::string& Id, const TProfileKey& Key, std::string& Reason)
{
  // The folder and those above it that are missing, each private.
  std::string path;
  // Starts at 1 to skip the leading slash. For "/a/b" the first round makes "/a", the second
  // "/a/b", and start = 5 ends the loop. A folder that exists already is accepted with the mode it
  // has.
  for (std::size_t start = 1; start <= FKeyFileDir.size();) {
    std::size_t slash = FKeyFileDir.find('/', start);
    if (slash == std::string::npos) slash = FKeyFileDir.size();
    path = FKeyFileDir.substr(0, slash);
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      Reason = "cannot create the folder \"" + path + "\": " + std::strerror(errno);
      return false;
    }
    start = slash + 1;
  }
  struct stat st;
  // EEXIST also comes back for a file or a symbolic link of that name. lstat does not follow
  // links, so a link in place of the last folder is refused as well.
  if (lstat(FKeyFileDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    Reason = "\"" + FKeyFileDir + "\" is not a folder";
    return false;
  }
  const std::string fileName = VtIncludeTrailingPathDelimiter(FKeyFileDir) + "profiles-" + Id + ".key";
  // In the same folder as the final name, because a hard link cannot cross file systems. mkostemp
  // puts the real name into temp.
  std::string temp = fileName + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Reason = "cannot create \"" + fileName + "\": " + std::strerror(errno);
    return false;
  }
  std::string text = Key.ToBase64() + "\n";
  // A short write counts as a failure, and fsync brings the content to disk before the final name
  // exists.
  const bool written = fchmod(fd, 0600) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  // Saved at once, since close may change errno. When link is what failed, its own errno is used
  // below.
  const int error = errno;
  DvWipeString(text);
  close(fd);
  // link() never replaces: a key file, once there, is never overwritten.
  if (!written || link(temp.c_str(), fileName.c_str()) != 0) {
    Reason = "cannot write \"" + fileName + "\": " + std::strerror(written ? errno : error);
    unlink(temp.c_str());
    return false;
  }
  // Both names refer to the same file now, so removing the temporary one leaves the key in place.
  unlink(temp.c_str());
  const int folder = open(FKeyFileDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    // Makes the new folder entry itself last through a crash; a failure here is ignored because
    // the key file is already there.
    fsync(folder);
    close(folder);
  }
  return true;
}

TProfileCryptoStore::TKeyState TProfileCryptoStore::ReadKeyFile(const std::string& Id, TProfileKey& Key,
                                                                std::string& Reason)
{
  const std::string fileName = VtIncludeTrailingPathDelimiter(FKeyFileDir) + "profiles-" + Id + ".key";
  // O_NOFOLLOW makes the open fail when the name is a symbolic link.
  const int fd = open(fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    Reason = "cannot read \"" + fileName + "\": " + std::strerror(error);
    // Only a missing file means that the key is gone. Other errors, such as a denied permission,
    // may pass, and Unavailable keeps KeyForWrite from replacing a key that still exists.
    return error == ENOENT ? TKeyState::Gone : TKeyState::Unavailable;
  }
  // A 32-byte key is 44 Base64 characters and a line end, well within the buffer. A longer file is
  // cut at 127 bytes.
  char buffer[128];
  struct stat st;
  ssize_t count = -1;
  // Anything but a regular file leaves count at -1, which gives an empty text and ends as a file
  // without a key.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) count = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  std::string_view text(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  std::optional<TProfileKey> key = TProfileKey::FromBase64(text);
  // text points into the buffer, so the wipe has to wait until the key is decoded.
  explicit_bzero(buffer, sizeof buffer);
  if (!key) {
    Reason = "\"" + fileName + "\" holds no key";
    return TKeyState::Gone;
  }
  Key = *key;
  return TKeyState::Ready;
}

bool TProfileCryptoStore::NeedsResave(TProfileManager& Manager)
{
  std::scoped_lock lock(Manager);
  // True for the older form, for a passphrase package and also for a file without the attribute.
  return !IsRefForm(Manager.GetRoot().AttrStr(ProfileEncryptionAttr));
}

// Opens the resave: works out the key the file was stored under and resets the flags that Read
// consults. The profiles are to be read and written between this call and EndResave, which clears
// the state again.
void TProfileCryptoStore::BeginResave(TProfileManager& Manager)
{
  std::scoped_lock lock(Manager);
  FResaving = true;
  FOldKey.reset();
  FDropUndecryptable = false;
  FWipeOldFiles = false;
  const std::string attr = Manager.GetRoot().AttrStr(ProfileEncryptionAttr);
  if (IsTagged(attr)) {
    // May stay empty when the attribute holds no valid key; tagged secrets are then kept in
    // encrypted form.
    FOldKey = TProfileKey::FromBase64(attr.substr(ProfileSecretTag.size()));
    FWipeOldFiles = true;
  } else if (ProfileNeedsPassphrase(Manager.GetRoot())) {
    // An imported package: secrets the passphrase does not open are dropped,
    // since nothing else ever will.
    FOldKey = ProfilePassphraseKey(Manager.GetRoot(), FImportPassphrase);
    FDropUndecryptable = true;
    if (!FOldKey) ReportOnce("import", VtLoadResString(SDvProfileImportPassphrase));
    DvWipeString(FImportPassphrase);
  }
}

// Closes the resave and removes what is left of the older form. The attribute is tested here
// because Write replaces it only when some secret needed a key.
void TProfileCryptoStore::EndResave(TProfileManager& Manager)
{
  std::scoped_lock lock(Manager);
  FResaving = false;
  FOldKey.reset();
  FDropUndecryptable = false;
  TVtXMLElement& root = Manager.GetRoot();
  // No secret needed a key: the old form's attribute goes all the same.
  if (root.AttrOf(ProfileEncryptionAttr) && !IsRefForm(root.AttrStr(ProfileEncryptionAttr))) {
    root.AttrSetVal(ProfileEncryptionAttr, {}, true);
    Manager.Tree().Modified = true;
  }
  // exchange clears the flag as it reads it, so the clean-up happens once per resave.
  if (!std::exchange(FWipeOldFiles, false)) return;
  // The old key or clear secrets must not outlive the save in the backup or
  // in temporary files of earlier saves.
  Manager.Save();
  // If the tree still counts as modified after Save, the new file was not written, and the backup
  // must stay. Without a folder there are no files to remove.
  if (Manager.Folder().empty() || Manager.Tree().Modified) return;
  const std::string fileName = Manager.GetFileName();
  VtDeleteFile(fileName + ".bak");
  VtRemoveSettingsTempFiles(fileName);
}

// ---------------------------------------------------------------------------
// The export form

TProfileExportSecretStore::TProfileExportSecretStore(std::string Passphrase)
    : FPassphrase(Passphrase), FPolicies(&DvAdminPolicies)
{
  // The member is a copy, so the parameter's own text is wiped here.
  DvWipeString(Passphrase);
}

TProfileExportSecretStore::~TProfileExportSecretStore()
{
  DvWipeString(FPassphrase);
}

// Makes the key with the first secret that is really exported; later secrets share it and its
// salt. An export that holds no secret therefore gets no passphrase attribute. The clear text is
// needed: a secret still in encrypted form with no Decrypted text is left out.
void TProfileExportSecretStore::Write(TProfileManager& Manager, TVtSettingsFiler& Filer, const TProfile&,
                                      TProfileSecret& Secret, bool Remove)
{
  // Left out: the element is simply not written.
  if (Remove || FPassphrase.empty() || Secret.Decrypted.empty() ||
      (FPolicies && FPolicies->GetBools(bapDisableSavedPasswords)))
    return;
  std::scoped_lock lock(Manager);
  if (!FKey) {
    TPassphraseParams params;
    // A new random salt for each export, so the same passphrase gives a different key every time.
    params.Salt.resize(ScryptSaltSize);
    if (VtCrypto().RAND_bytes(params.Salt.data(), static_cast<int>(params.Salt.size())) != 1) RaiseCipherError("random bytes");
    FKey = DeriveKey(FPassphrase, params);
    if (!FKey) RaiseCipherError("deriving the key");
    // Encrypted with the derived key itself, so that ProfilePassphraseKey can test a passphrase on
    // import without touching a secret.
    params.Check = ProfileEncryptSecret(*FKey, PassphraseCheckText);
    Manager.GetRoot().AttrSetVal(ProfileEncryptionAttr, PassphraseAttr(params), false);
  }
  Filer.WriteStr(Secret.Name, ProfileEncryptSecret(*FKey, Secret.Decrypted), {});
}

// ---------------------------------------------------------------------------
// Managers

std::unique_ptr<TProfileManager> DvNewProfileManager()
{
  auto manager = std::make_unique<TProfileManager>();
  manager->SetSecretStore(std::make_unique<TProfileCryptoStore>());
  return manager;
}

std::unique_ptr<TProfileManager> DvNewProfileExport(TProfileManager& Source, std::string Passphrase)
{
  auto manager = std::make_unique<TProfileManager>();
  // Set before LoadExport so that the copied profiles write their secrets through this store. An
  // empty passphrase gives an export without secrets.
  manager->SetSecretStore(std::make_unique<TProfileExportSecretStore>(std::move(Passphrase)));
  manager->LoadExport(Source);
  return manager;
}

// ---------------------------------------------------------------------------
// Network passwords

std::string DvNetworkPasswordKeyId(std::string_view Scheme, std::string_view User, std::string_view Host, int Port)
{
  // Scheme and host are compared without regard to case, so "SFTP" and "sftp" lead to the same
  // entry. The user name keeps its case, as servers may tell "Ann" from "ann".
  std::string scheme(Scheme), host(Host);
  for (char& c : scheme) c = VtAsciiLower(c);
  for (char& c : host) c = VtAsciiLower(c);
  // The prefix keeps these entries apart from the profile keys, which lie under the same keyring
  // application with bare hex ids. Storing and looking up both build the id here, so they always
  // agree.
  return "network:" + VtEncodeURL(scheme, User, {}, host, Port, {});
}

TVtKeyringResult DvStoreNetworkPassword(std::string_view Scheme, std::string_view User, std::string_view Host,
                                        int Port, std::string_view Password, std::string* Reason)
{
  const std::string id = DvNetworkPasswordKeyId(Scheme, User, Host, Port);
  // The label shows the address without the "network:" prefix; it holds no password, since the id
  // is built without one.
  const std::string label = "Duvessa password for " + id.substr(std::string_view("network:").size());
  return VtKeyringStore(ProfileKeyringApplication, id, label, Password, Reason);
}

TVtKeyringResult DvLookupNetworkPassword(std::string_view Scheme, std::string_view User, std::string_view Host,
                                         int Port, std::string& Password, std::string* Reason)
{
  return VtKeyringLookup(ProfileKeyringApplication, DvNetworkPasswordKeyId(Scheme, User, Host, Port), Password,
                         Reason);
}
