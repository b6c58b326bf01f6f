/*
 * Streams a file through OpenSSL's SHA-256 digest verification, so its size never matters for
 * memory: the key is parsed first, the context is bound to it, the blocks are fed in, and the
 * final call gives the verdict. Expected failures return false with a text in Error, while failed
 * allocations raise EOutOfMemory. Scope guards free descriptor, context and key in that order.
 */
#include "VtSignature.h"

#include "VtCryptoApi.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

bool VtVerifyFileSignature(const std::string& FileName, const std::string& Signature,
                           const std::string& PublicKeyPEM, std::string& Error)
{
  Error.clear();
  if (PublicKeyPEM.empty()) {
    Error = "no signing key is configured";
    return false;
  }
  if (Signature.empty()) {
    Error = "the signature is empty";
    return false;
  }
  const TVtCryptoApi& crypto = VtCrypto();
  crypto.ERR_clear_error();
  BIO* bio = crypto.BIO_new_mem_buf(PublicKeyPEM.data(), static_cast<int>(PublicKeyPEM.size()));
  if (!bio) throw EOutOfMemory("Out of memory");
  EVP_PKEY* key = crypto.PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  // The BIO only reads from PublicKeyPEM's memory; the parsed key does not need it any more.
  crypto.BIO_free(bio);
  if (!key) {
    crypto.ERR_clear_error();
    Error = "the signing key cannot be read";
    return false;
  }
  const auto freeKey = VtOnScopeExit([&] { crypto.EVP_PKEY_free(key); });
  EVP_MD_CTX* context = crypto.EVP_MD_CTX_new();
  if (!context) throw EOutOfMemory("Out of memory");
  const auto freeContext = VtOnScopeExit([&] { crypto.EVP_MD_CTX_free(context); });
  if (crypto.EVP_DigestVerifyInit(context, nullptr, crypto.EVP_sha256(), nullptr, key) != 1) {
    crypto.ERR_clear_error();
    Error = "the signing key cannot check signatures";
    return false;
  }
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; links among
  // its folders are still followed.
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    Error = "\"" + FileName + "\" cannot be read: " + SysErrorMessage(errno);
    return false;
  }
  const auto closeFile = VtOnScopeExit([&] { ::close(fd); });
  // 64 KiB per read: 150000 bytes may arrive as 65536, 65536 and 18928, then 0 ends the loop.
  std::vector<unsigned char> buffer(1 << 16);
  for (;;) {
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      Error = "\"" + FileName + "\" cannot be read: " + SysErrorMessage(errno);
      return false;
    }
    if (count == 0) break;
    if (crypto.EVP_DigestVerifyUpdate(context, buffer.data(), static_cast<std::size_t>(count)) != 1) {
      crypto.ERR_clear_error();
      Error = "the signature cannot be checked";
      return false;
    }
  }
  const int verdict = crypto.EVP_DigestVerifyFinal(
      context, reinterpret_cast<const unsigned char*>(Signature.data()), Signature.size());
  crypto.ERR_clear_error();
  // Only 1 means a match: 0 is a mismatch, and a malformed signature can give a negative value.
  if (verdict != 1) {
    Error = "the signature does not match";
    return false;
  }
  return true;
}
