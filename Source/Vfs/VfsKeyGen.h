// New credentials for the remote profiles, without any window: an SSH key
// pair (libssh) and a self-signed client certificate with its key in a
// password-protected PKCS #12 file (libcrypto).
//
//   TVfsSshKeyRequest r{sktEdDSA, "Ed25519", "ann@box", passphrase, dir + "id_ed25519"};
//   TVfsSshKeyPair pair = VfsGenerateSshKeyPair(r);   // raises EVfsKeyGenError
//
// Keys: RSA of 3072 to 4096 bits (multiples of 64), ECDSA on P-256, P-384
// or P-521, Ed25519. The private key is written as libssh writes it (Ed25519
// in the OpenSSH format, the others as PEM), encrypted with the passphrase
// when there is one; the ".pub" beside it is one line "type key comment"
// ended by LF, as ssh-keygen writes it.
//
// Certificates: an RSA key, X.509 v3 with a random 128-bit serial and a
// SHA-256 signature, subject equal to issuer, valid from now to the chosen
// end, not a CA, for digital signatures and key encipherment in client
// authentication; stored by PKCS12_create with OpenSSL's defaults.
//
// Files: each is written whole to a new file beside its target (O_EXCL and
// O_NOFOLLOW, private keys and ".pfx" 0600, the ".pub" 0644), flushed to
// disk and renamed over the target; the target's folder is made first. Both
// files of a pair are complete before the private key takes its name, the
// public key then; a pair is left whole or not at all. An existing target
// is replaced only when the request allows it.
//
// Secrets: passphrases and passwords are never logged; the encoded key text
// held in memory is wiped once written.
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The key types, numbered as the key dialog's list carries them.
enum TVfsSshKeyType : std::uint8_t { sktRSA = 0, sktECDSA = 2, sktEdDSA = 3 };

// A generation or a write failed: WriteError when a file could not be
// written (Message says which and why), else Code is the library's result.
class EVfsKeyGenError : public EVtException {
public:
  EVfsKeyGenError(std::string Message, bool WriteError, std::uint32_t Code = 0)
      : EVtException(std::move(Message)), WriteError(WriteError), Code(Code)
  {
  }
  bool WriteError;
  std::uint32_t Code;
  VT_EXCEPTION_BODY(EVfsKeyGenError)
};

inline constexpr int VfsMinRsaKeyBits = 3072;
inline constexpr int VfsMaxRsaKeyBits = 4096;

// The key sizes (RSA) or curves offered for a type, and the one preselected.
std::vector<std::string> VfsSshKeySizes(TVfsSshKeyType Type);
std::string VfsSshDefaultKeySize(TVfsSshKeyType Type);
// Whether Text is a size of the type: for RSA a whole number of bits from
// 3072 to 4096 that is a multiple of 64; for the others one of the curves.
bool VfsValidSshKeySize(TVfsSshKeyType Type, std::string_view Text);

// "id_rsa", "id_ecdsa", "id_ed25519".
std::string VfsSshDefaultKeyName(TVfsSshKeyType Type);
// The private-key file after a change of the key type to Type: a name that
// is empty or starts with "id_" (any case) becomes the type's default name,
// in the file's folder or, without one, in DefaultFolder (with its "/");
// any other name stays.
std::string VfsSshKeyFileForType(const std::string& FileName, TVfsSshKeyType Type, const std::string& DefaultFolder);
// The comment a new key gets: the user, "@" and the machine, in lower case.
std::string VfsSshDefaultKeyComment();

struct TVfsSshKeyRequest {
  TVfsSshKeyType Type = sktEdDSA;
  // Bits for RSA ("3072"), the curve for the others ("nistp256", "Ed25519").
  std::string Size;
  std::string Comment;
  // Empty: the private key is written unencrypted.
  std::string Passphrase;
  std::string PrivateKeyFile;
  bool ReplaceExisting = false;
};

struct TVfsSshKeyPair {
  // The ".pub" file's line without its LF.
  std::string PublicKeyLine;
  // As SshKeyToFingerprintStr names the key.
  std::string Fingerprint;
};

// Makes the key of ARequest and writes the pair (private key file, and it
// with ".pub"). Raises EVfsKeyGenError; on a failure no file was changed.
TVfsSshKeyPair VfsGenerateSshKeyPair(const TVfsSshKeyRequest& ARequest);

// Two letters A to Z.
bool VfsValidCountryCode(std::string_view Text);

inline constexpr const char* VfsClientCertFileName = "SSLClientCert.pfx";

struct TVfsClientCertRequest {
  int KeyBits = VfsMinRsaKeyBits;
  // The end of the validity (UTC).
  std::time_t NotAfter = 0;
  std::string CommonName;
  std::string Organization;
  std::string OrganizationalUnit;
  std::string Locality;
  std::string StateOrProvince;
  std::string Country;
  std::string EmailAddress;
  // Protects the file; never empty.
  std::string Password;
  std::string FileName;
  bool ReplaceExisting = false;
};

// Makes the certificate of ARequest and writes the PKCS #12 file. Raises
// EVfsKeyGenError (EArgumentException for a request that the dialog would
// not let through: an empty field or password, a bad country or size).
void VfsGenerateClientCertificate(const TVfsClientCertRequest& ARequest);
