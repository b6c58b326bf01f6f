/*
 * Makes SSH key pairs and self-signed client certificates in PKCS#12 form, and writes them to disk
 * so that a target name never shows a half-written file. Both generators work in the same order:
 * check the request, check that the targets are free, build and encode everything in memory, then
 * write. Writing goes through TPendingFile, which fills and syncs a temporary file beside the
 * target and renames it in Commit; one that is never committed deletes its file. Failures of file
 * operations and of the crypto libraries are raised as EVfsKeyGenError, bad requests as
 * EArgumentException. The small functions on sizes, names and comments supply defaults and the
 * checks the generators rely on.
 */
#include "VfsKeyGen.h"

#include "VfsSshConnection.h"
#include "VtCryptoApi.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSshApi.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <openssl/objects.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

std::string LowerAscii(std::string Text)
{
  for (char& c : Text) c = VtAsciiLower(c);
  return Text;
}

// The error number comes in as an argument, so a caller's errno is read before the formatting here
// can change it. The true marks a file error whose code is an errno; RaiseCrypto passes false with
// a library code.
[[noreturn]] void RaiseWrite(const std::string& APath, int AError)
{
  throw EVfsKeyGenError(Format("Cannot write %s: %s", {APath, std::strerror(AError)}), true,
                        static_cast<std::uint32_t>(AError));
}

// A file written whole beside its target, waiting to take its name; removed
// unless it did.
class TPendingFile {
public:
  // Once this constructor returns, the data is complete and synced under the temporary name, and
  // the target itself is still untouched. The temporary file lies in the target's folder because a
  // rename is atomic only within one file system.
  TPendingFile(const std::string& ATarget, std::string_view AData, mode_t AMode) : FTarget(ATarget)
  {
    const std::string folder = VtExtractFilePath(ATarget);
    if (!folder.empty() && !VtDirExists(folder) && !VtForceDirs(folder, 0700)) RaiseWrite(folder, errno);
    int fd = -1;
    // O_EXCL makes the open fail if the name exists, even as a symbolic link, so no file of others
    // is written to. Only that case, EEXIST, is worth another random name; any other error ends
    // the loop at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      std::array<unsigned char, 6> random{};
      VtCrypto().RAND_bytes(random.data(), static_cast<int>(random.size()));
      FTemp = ATarget + ".new" + VfsHexPairsPlain(random);
      fd = ::open(FTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AMode);
      if (fd < 0 && errno != EEXIST) RaiseWrite(ATarget, errno);
    }
    if (fd < 0) RaiseWrite(ATarget, EEXIST);
    // A constructor that raises runs no destructor: the new file goes here.
    const auto removeNew = VtOnScopeFail([this] { ::unlink(FTemp.c_str()); });
    // AError is passed by value, so the close here cannot overwrite the errno being reported.
    const auto fail = [&](int AError) {
      ::close(fd);
      RaiseWrite(ATarget, AError);
    };
    // A write may take only part of the data, so the loop goes on from what is done. An
    // interrupted call is repeated, and a write of 0 bytes counts as EIO, which keeps the loop
    // from spinning forever.
    for (std::size_t done = 0; done < AData.size();) {
      const ssize_t n = ::write(fd, AData.data() + done, AData.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) fail(n < 0 ? errno : EIO);
      done += static_cast<std::size_t>(n);
    }
    // The mode exactly, whatever the umask.
    if (::fchmod(fd, AMode) != 0 || ::fsync(fd) != 0) fail(errno);
    // Not through fail, which would close the same descriptor a second time.
    if (::close(fd) != 0) RaiseWrite(ATarget, errno);
    // From here on the destructor is responsible for removing the file; until now the scope guard
    // was.
    FCreated = true;
  }
  ~TPendingFile()
  {
    if (FCreated) ::unlink(FTemp.c_str());
  }
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;

  // Takes the target's name (replacing a file there only when AReplace).
  void Commit(bool AReplace)
  {
    // Without AReplace the rename itself refuses an existing target, so a file that appeared after
    // CheckTarget is still not overwritten.
    const bool ok = AReplace ? ::rename(FTemp.c_str(), FTarget.c_str()) == 0
                             : VtRenameNoReplaceAt(AT_FDCWD, FTemp, AT_FDCWD, FTarget);
    if (!ok) RaiseWrite(FTarget, errno);
    // The temporary name is gone after the rename, so the destructor has nothing left to remove.
    FCreated = false;
  }

  // The folder's entry made durable too.
  void SyncFolder() const
  {
    // The file's own fsync does not cover its directory entry, so the rename is made durable by
    // syncing the folder. This is best effort: a folder that cannot be opened is passed over, as
    // the file is already in place. A target without a folder part lies in the current directory,
    // hence ".".
    const std::string folder = VtExtractFilePath(FTarget);
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
  }

private:
  static std::string VfsHexPairsPlain(const std::array<unsigned char, 6>& ABytes)
  {
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char b : ABytes) {
      text += hex[b >> 4];
      text += hex[b & 15];
    }
    return text;
  }

  std::string FTarget;
  std::string FTemp;
  bool FCreated = false;
};

// An early refusal, before the slow key generation; Commit makes the binding decision. lstat does
// not follow links, so a dangling symbolic link also counts as an existing file.
void CheckTarget(const std::string& APath, bool AReplace)
{
  struct stat st {};
  if (!AReplace && ::lstat(APath.c_str(), &st) == 0) RaiseWrite(APath, EEXIST);
}

// Control characters of a comment as blanks: the ".pub" stays one line.
std::string OneLine(std::string Text)
{
  // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative,
  // hence below 0x20, and be blanked. "a\nb" becomes "a b".
  for (char& c : Text)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7F') c = ' ';
  return Text;
}

struct TSshKeyFree {
  void operator()(ssh_key Key) const { VtSsh().ssh_key_free(Key); }
};

// Reports the oldest error in OpenSSL's queue and then empties the queue, so that a later failure
// does not report leftovers of this one. With an empty queue the text in brackets is empty and the
// code 0.
[[noreturn]] void RaiseCrypto(const char* AWhat)
{
  const TVtCryptoApi& api = VtCrypto();
  const unsigned long code = api.ERR_get_error();
  char text[256] = "";
  if (code) api.ERR_error_string_n(code, text, sizeof text);
  api.ERR_clear_error();
  throw EVfsKeyGenError(Format("%s (%s)", {AWhat, text}), false, static_cast<std::uint32_t>(code));
}

}  // namespace

// The first entry is what VfsSshDefaultKeySize answers, so the order matters. For sktRSA these are
// suggestions only, as VfsValidSshKeySize accepts other sizes too; for the other types the list is
// the whole choice.
std::vector<std::string> VfsSshKeySizes(TVfsSshKeyType Type)
{
  switch (Type) {
    case sktRSA: return {"3072", "4096"};
    case sktECDSA: return {"nistp256", "nistp384", "nistp521"};
    case sktEdDSA: return {"Ed25519"};
  }
  return {};
}

std::string VfsSshDefaultKeySize(TVfsSshKeyType Type)
{
  return VfsSshKeySizes(Type).front();
}

bool VfsValidSshKeySize(TVfsSshKeyType Type, std::string_view Text)
{
  if (Type != sktRSA) {
    for (const std::string& size : VfsSshKeySizes(Type))
      if (Text == size) return true;
    return false;
  }
  // At most four digits, so the sum below cannot overflow, nor can the std::stoi in
  // VfsGenerateSshKeyPair.
  if (Text.empty() || Text.size() > 4) return false;
  int bits = 0;
  for (const char c : Text) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + (c - '0');
  }
  // RSA sizes must be multiples of 64 within the limits: 3072 is 48 * 64 and divides evenly, while
  // 3100 leaves 28 and is refused.
  return bits >= VfsMinRsaKeyBits && bits <= VfsMaxRsaKeyBits && bits % 64 == 0;
}

std::string VfsSshDefaultKeyName(TVfsSshKeyType Type)
{
  switch (Type) {
    case sktRSA: return "id_rsa";
    case sktECDSA: return "id_ecdsa";
    case sktEdDSA: return "id_ed25519";
  }
  return "id_key";
}

// Keeps the file name in step with the chosen type, but only where the name is empty or starts
// with "id_" in any case. With sktEdDSA, "/k/id_rsa" becomes "/k/id_ed25519", while "/k/work"
// stays as it is. The folder and name are joined without a separator, so DefaultFolder must end
// with one.
std::string VfsSshKeyFileForType(const std::string& FileName, TVfsSshKeyType Type, const std::string& DefaultFolder)
{
  const std::string name = VtExtractFileName(FileName);
  if (!name.empty() && !LowerAscii(name.substr(0, std::min<std::size_t>(3, name.size()))).starts_with("id_"))
    return FileName;
  const std::string folder = VtExtractFilePath(FileName);
  return (folder.empty() ? DefaultFolder : folder) + VfsSshDefaultKeyName(Type);
}

std::string VfsSshDefaultKeyComment()
{
  return LowerAscii(VtGetUsername() + "@" + VtGetHostname());
}

// The public line and fingerprint are computed before any file is created, so a failure up to
// there leaves nothing on disk.
TVfsSshKeyPair VfsGenerateSshKeyPair(const TVfsSshKeyRequest& ARequest)
{
  if (!VfsValidSshKeySize(ARequest.Type, ARequest.Size) || ARequest.PrivateKeyFile.empty())
    throw EArgumentException("No key of this type and size can be made");
  const TVtSshApi& ssh = VtSsh();
  ssh_keytypes_e type = SSH_KEYTYPE_ED25519;
  int parameter = 0;
  if (ARequest.Type == sktRSA) {
    type = SSH_KEYTYPE_RSA;
    parameter = std::stoi(ARequest.Size);
  } else if (ARequest.Type == sktECDSA) {
    // The size has passed VfsValidSshKeySize, so what is neither of the two larger curves is
    // nistp256. The curve is part of the key type, and parameter stays 0.
    type = ARequest.Size == "nistp521"   ? SSH_KEYTYPE_ECDSA_P521
           : ARequest.Size == "nistp384" ? SSH_KEYTYPE_ECDSA_P384
                                         : SSH_KEYTYPE_ECDSA_P256;
  }
  const std::string publicFile = ARequest.PrivateKeyFile + ".pub";
  CheckTarget(ARequest.PrivateKeyFile, ARequest.ReplaceExisting);
  CheckTarget(publicFile, ARequest.ReplaceExisting);

  ssh_key raw = nullptr;
  const int generated = ssh.ssh_pki_generate(type, parameter, &raw);
  std::unique_ptr<ssh_key_struct, TSshKeyFree> key(raw);
  if (generated != SSH_OK || !key)
    throw EVfsKeyGenError("The key cannot be made", false, static_cast<std::uint32_t>(generated));

  char* encoded = nullptr;
  // An empty passphrase is handed over as null, which writes the key unencrypted.
  const int exported = ssh.ssh_pki_export_privkey_base64(
      key.get(), ARequest.Passphrase.empty() ? nullptr : ARequest.Passphrase.c_str(), nullptr, nullptr, &encoded);
  std::string privateText = encoded ? encoded : "";
  if (encoded) {
    explicit_bzero(encoded, std::strlen(encoded));
    ssh.ssh_string_free_char(encoded);
  }
  const auto wipe = VtOnScopeExit([&privateText] { explicit_bzero(privateText.data(), privateText.size()); });
  if (exported != SSH_OK || privateText.empty())
    throw EVfsKeyGenError("The key cannot be encoded", false, static_cast<std::uint32_t>(exported));
  if (!privateText.ends_with('\n')) privateText += '\n';

  TVfsSshKeyPair pair;
  pair.PublicKeyLine = SshKeyText(key.get());
  const std::string comment = OneLine(ARequest.Comment);
  if (!comment.empty()) pair.PublicKeyLine += " " + comment;
  pair.Fingerprint = SshKeyToFingerprintStr(key.get());

  // Both complete before either takes its name: the private key first.
  TPendingFile privateFile(ARequest.PrivateKeyFile, privateText, 0600);
  // If this second file cannot be written, privateFile's destructor removes the first, and neither
  // target has been touched.
  TPendingFile publicKey(publicFile, pair.PublicKeyLine + "\n", 0644);
  privateFile.Commit(ARequest.ReplaceExisting);
  try {
    publicKey.Commit(ARequest.ReplaceExisting);
  } catch (...) {
    ::unlink(ARequest.PrivateKeyFile.c_str());
    throw;
  }
  // Both files lie in the same folder, so one sync covers both renames.
  publicKey.SyncFolder();
  return pair;
}

bool VfsValidCountryCode(std::string_view Text)
{
  return Text.size() == 2 && Text[0] >= 'A' && Text[0] <= 'Z' && Text[1] >= 'A' && Text[1] <= 'Z';
}

// The certificate is its own issuer and is valid from now until NotAfter. All checks of the
// request come before the key is made.
void VfsGenerateClientCertificate(const TVfsClientCertRequest& ARequest)
{
  const std::string* fields[] = {&ARequest.CommonName,      &ARequest.Organization, &ARequest.OrganizationalUnit,
                                 &ARequest.Locality,        &ARequest.StateOrProvince, &ARequest.Country,
                                 &ARequest.EmailAddress,    &ARequest.FileName};
  for (const std::string* field : fields)
    if (field->empty()) throw EArgumentException("Every field of the certificate must be filled");
  if (!VfsValidCountryCode(ARequest.Country)) throw EArgumentException("The country must be two letters A to Z");
  if (ARequest.Password.empty()) throw EArgumentException("The certificate file needs a password");
  if (ARequest.NotAfter <= std::time(nullptr)) throw EArgumentException("The certificate would have expired already");
  if (!VfsValidSshKeySize(sktRSA, std::to_string(ARequest.KeyBits)))
    throw EArgumentException("No key of this size can be made");
  CheckTarget(ARequest.FileName, ARequest.ReplaceExisting);

  const TVtCryptoApi& api = VtCrypto();
  // Errors left by earlier calls on this thread would otherwise be reported by RaiseCrypto as the
  // cause of a failure here.
  api.ERR_clear_error();
  std::unique_ptr<EVP_PKEY, decltype(api.EVP_PKEY_free)> key(
      api.EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(ARequest.KeyBits)), api.EVP_PKEY_free);
  if (!key) RaiseCrypto("The key cannot be made");
  std::unique_ptr<X509, decltype(api.X509_free)> cert(api.X509_new(), api.X509_free);
  if (!cert) RaiseCrypto("The certificate cannot be made");

  // A positive serial of 128 bits whose first bit is set.
  unsigned char serial[16];
  if (api.RAND_bytes(serial, sizeof serial) != 1) RaiseCrypto("No random serial number");
  // Clearing the top bit keeps the DER integer positive, and setting the next one keeps the first
  // byte from being zero, so the length stays 16 bytes: 0xFF becomes 0x7F, 0x00 becomes 0x40.
  serial[0] = static_cast<unsigned char>((serial[0] & 0x7F) | 0x40);
  // This points into the certificate: entries added to it change the subject directly, and it must
  // not be freed here.
  X509_NAME* name = api.X509_get_subject_name(cert.get());
  const std::pair<int, const std::string*> parts[] = {
      {NID_countryName, &ARequest.Country},           {NID_stateOrProvinceName, &ARequest.StateOrProvince},
      {NID_localityName, &ARequest.Locality},         {NID_organizationName, &ARequest.Organization},
      {NID_organizationalUnitName, &ARequest.OrganizationalUnit}, {NID_commonName, &ARequest.CommonName},
      {NID_pkcs9_emailAddress, &ARequest.EmailAddress}};
  bool ok = api.X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
            api.ASN1_STRING_set(api.X509_get_serialNumber(cert.get()), serial, sizeof serial) == 1 &&
            api.X509_gmtime_adj(api.X509_getm_notBefore(cert.get()), 0) != nullptr &&
            api.ASN1_TIME_set(api.X509_getm_notAfter(cert.get()), ARequest.NotAfter) != nullptr &&
            api.X509_set_pubkey(cert.get(), key.get()) == 1;
  // Position -1 with set 0 appends each entry as a component of its own, so the order of parts is
  // the order in the subject. After a first failure, ok skips the remaining calls.
  for (const auto& [nid, value] : parts)
    ok = ok && api.X509_NAME_add_entry_by_NID(name, nid, MBSTRING_UTF8,
                                              reinterpret_cast<const unsigned char*>(value->c_str()),
                                              static_cast<int>(value->size()), -1, 0) == 1;
  // The issuer is copied from the name, so this must come after the last entry is added.
  ok = ok && api.X509_set_issuer_name(cert.get(), name) == 1;
  if (!ok) RaiseCrypto("The certificate's fields cannot be encoded");

  X509V3_CTX context{};
  api.X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
  const std::pair<int, const char*> extensions[] = {{NID_basic_constraints, "critical,CA:FALSE"},
                                                    {NID_key_usage, "critical,digitalSignature,keyEncipherment"},
                                                    {NID_ext_key_usage, "clientAuth"}};
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = api.X509V3_EXT_nconf_nid(nullptr, &context, nid, value);
    const bool added = extension && api.X509_add_ext(cert.get(), extension, -1) == 1;
    // X509_add_ext stores a copy, so the extension is freed whether or not it was added.
    if (extension) api.X509_EXTENSION_free(extension);
    if (!added) RaiseCrypto("The certificate's extensions cannot be encoded");
  }
  // Signing comes last because the signature covers all fields and extensions. The call answers
  // the signature's length, hence the test for <= 0.
  if (api.X509_sign(cert.get(), key.get(), api.EVP_sha256()) <= 0) RaiseCrypto("The certificate cannot be signed");

  std::unique_ptr<PKCS12, decltype(api.PKCS12_free)> p12(
      api.PKCS12_create(ARequest.Password.c_str(), ARequest.CommonName.c_str(), key.get(), cert.get(), nullptr, 0,
                        0, 0, 0, 0),
      api.PKCS12_free);
  if (!p12) RaiseCrypto("The certificate file cannot be encoded");
  unsigned char* der = nullptr;
  // With der null the library allocates the buffer itself. It holds the private key, so it is
  // wiped before being freed, once its content is copied to data.
  const int length = api.i2d_PKCS12(p12.get(), &der);
  if (length <= 0 || !der) RaiseCrypto("The certificate file cannot be encoded");
  std::string data(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  api.OPENSSL_cleanse(der, static_cast<std::size_t>(length));
  api.CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
  const auto wipe = VtOnScopeExit([&data] { explicit_bzero(data.data(), data.size()); });

  TPendingFile file(ARequest.FileName, data, 0600);
  file.Commit(ARequest.ReplaceExisting);
  file.SyncFolder();
}
