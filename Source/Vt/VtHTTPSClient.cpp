/*
 * Runs HTTP and HTTPS transfers on libcurl, with OpenSSL checking the certificates, and holds the
 * certificate, proxy and URL helpers they need. Prepare resets the client's handle and sets its
 * options, the caller may add its own, and Perform drives the transfer to its end. Meanwhile
 * libcurl calls back into SetUpTLSContext, WatchForStall and CollectProxyReply, and OpenSSL into
 * VerifyServerChain; these leave their findings in TImpl, from which RaiseTransferError picks the
 * exception. The system's certificate store is shared by the whole process under a lock, and
 * callers get counted references to it.
 */
#include "VtHTTPSClient.h"

#include "VtCryptoApi.h"
#include "VtCurlApi.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------
// Trusted certificates

struct TX509Free {
  // One deleter serves several OpenSSL types, the overload being chosen by the pointer's type.
  void operator()(X509* P) const { VtCrypto().X509_free(P); }
  void operator()(X509_STORE* P) const { VtCrypto().X509_STORE_free(P); }
  void operator()(X509_STORE_CTX* P) const { VtCrypto().X509_STORE_CTX_free(P); }
  // Frees the stack together with the certificates in it, so a stack held this way must own a
  // reference to each of its members.
  void operator()(STACK_OF(X509) * P) const
  {
    VtCrypto().OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK*>(P),
                                   reinterpret_cast<OPENSSL_sk_freefunc>(VtCrypto().X509_free));
  }
  void operator()(BIO* P) const { VtCrypto().BIO_free(P); }
};
template <class T>
using TX509Ptr = std::unique_ptr<T, TX509Free>;

// A variable that is set but empty counts as set here, unlike in ProxyEnv.
std::string EnvOr(const char* Name, const char* Default)
{
  const char* value = std::getenv(Name);
  return value ? value : Default;
}

// The store of the system's trusted certificates, shared by every connection
// and validation. It is loaded again when SSL_CERT_FILE or SSL_CERT_DIR name
// other places than when it was loaded. Never freed: OpenSSL's own clean-up
// at exit may run before a static destructor would.
std::mutex TrustStoreLock;
// These three change together under TrustStoreLock; the two texts tell for which places the store
// was loaded.
X509_STORE* TrustStore = nullptr;
std::string TrustStoreFile, TrustStoreDir;

// A reference to the store, which the caller releases with X509_STORE_free
// (or hands to an SSL_CTX); null when no store can be made.
X509_STORE* AcquireTrustStore()
{
  const std::string file = EnvOr(VtCrypto().X509_get_default_cert_file_env(), VtCrypto().X509_get_default_cert_file());
  const std::string dir = EnvOr(VtCrypto().X509_get_default_cert_dir_env(), VtCrypto().X509_get_default_cert_dir());
  std::lock_guard lock(TrustStoreLock);
  if (!TrustStore || file != TrustStoreFile || dir != TrustStoreDir) {
    // If no new store can be made, the old one stays in place and the caller gets null.
    X509_STORE* store = VtCrypto().X509_STORE_new();
    if (!store) return nullptr;
    VtCrypto().X509_STORE_set_default_paths(store);
    // A missing certificate file or directory leaves entries in OpenSSL's error queue of this
    // thread, where a later TLS call could take them for its own.
    VtCrypto().ERR_clear_error();
    VtCrypto().X509_STORE_free(TrustStore);  // holders of the old store keep their references
    TrustStore = store;
    TrustStoreFile = file;
    TrustStoreDir = dir;
  }
  // Taken while the lock is still held; otherwise another thread could replace the store and free
  // it before the caller has its reference.
  VtCrypto().X509_STORE_up_ref(TrustStore);
  return TrustStore;
}

// Folds OpenSSL's many error codes into the few reasons shown to users. Codes not listed give
// vrFailure, so an unfamiliar error still counts as a problem.
TVtCertReason ReasonOfVerifyError(int Error)
{
  switch (Error) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
      return vrUnknownCA;
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_CRL_NOT_YET_VALID:
      return vrNotYetValid;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CRL_HAS_EXPIRED:
      return vrExpired;
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE:
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
      return vrInvalidSignature;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED:
    case X509_V_ERR_KEYUSAGE_NO_CERTSIGN:
    case X509_V_ERR_PERMITTED_VIOLATION:
    case X509_V_ERR_EXCLUDED_VIOLATION:
    case X509_V_ERR_SUBTREE_MINMAX:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE:
    case X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX:
    case X509_V_ERR_UNSUPPORTED_NAME_SYNTAX:
      return vrCAUnauthorized;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
    case X509_V_ERR_EMAIL_MISMATCH:
      return vrIdentityMismatch;
    case X509_V_ERR_INVALID_PURPOSE:
      return vrNoKeyUsage;
    case X509_V_ERR_CERT_REVOKED:
      return vrRevoked;
    case X509_V_ERR_CERT_REJECTED:
      return vrBlocked;
    case X509_V_ERR_EE_KEY_TOO_SMALL:
    case X509_V_ERR_CA_KEY_TOO_SMALL:
    case X509_V_ERR_CA_MD_TOO_WEAK:
      return vrWeakAlgorithm;
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
    case X509_V_ERR_INVALID_EXTENSION:
    case X509_V_ERR_INVALID_NON_CA:
      return vrBadData;
    default:
      return vrFailure;
  }
}

// The problems one chain verification found.
struct TCertCheck {
  TVtCertReasons Reasons;
  bool SelfSigned = false;

  // Self-signed takes precedence over invalid: a self-signed certificate that has also expired
  // gives cvSelfSigned, with both reasons in Reasons.
  TVtCertValidity Validity() const { return Reasons.Empty() ? cvOk : SelfSigned ? cvSelfSigned : cvInvalid; }
};

// The check of the verification running on this thread, which OpenSSL's
// verification callback (it has no argument of its own) fills.
thread_local TCertCheck* CurrentCertCheck = nullptr;

// OpenSSL calls this with Ok at 0 for a problem and with 1 for a step that passed. Only problems
// are recorded, and without a current check OpenSSL's own verdict stands.
int CollectCertProblem(int Ok, X509_STORE_CTX* Ctx)
{
  if (Ok || !CurrentCertCheck) return Ok;
  const int error = VtCrypto().X509_STORE_CTX_get_error(Ctx);
  // Only a server certificate that signed itself sets this; a self-signed root further up the
  // chain is reported as an unknown authority alone.
  if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT) CurrentCertCheck->SelfSigned = true;
  CurrentCertCheck->Reasons.Include(ReasonOfVerifyError(error));
  return 1;  // go on, so that the verification reports every problem
}

// Verifies the chain Ctx was set up for and collects every problem.
TCertCheck VerifyCollectingProblems(X509_STORE_CTX* Ctx)
{
  // The callback answers 1 to each problem, so X509_verify_cert may succeed although problems were
  // found; Reasons is the verdict, not the return value.
  TCertCheck check;
  VtCrypto().X509_STORE_CTX_set_verify_cb(Ctx, CollectCertProblem);
  CurrentCertCheck = &check;
  const int verified = VtCrypto().X509_verify_cert(Ctx);
  // check is a local, so the pointer must not outlast this call.
  CurrentCertCheck = nullptr;
  // Verification can also fail without a reported problem, for lack of memory for instance;
  // without this line that would read as a valid chain.
  if (verified != 1 && check.Reasons.Empty()) check.Reasons.Include(vrFailure);
  return check;
}

// Makes the verification check that the certificate names Host (a name or an
// IP address). False when OpenSSL refuses the name.
bool SetExpectedHost(X509_VERIFY_PARAM* Param, const std::string& Host)
{
  if (Host.empty()) return true;
  // An address is tried first because it must match an IP entry of the certificate, not a DNS
  // name. For "example.org" the call fails, its error is cleared, and the text is set as a name.
  if (VtCrypto().X509_VERIFY_PARAM_set1_ip_asc(Param, Host.c_str()) == 1) return true;
  VtCrypto().ERR_clear_error();
  // A wildcard must stand for a whole label: "*.example.org" can match, "w*.example.org" cannot.
  VtCrypto().X509_VERIFY_PARAM_set_hostflags(Param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  return VtCrypto().X509_VERIFY_PARAM_set1_host(Param, Host.c_str(), Host.size()) == 1;
}

// Null for data that is no certificate. d2i_X509 moves the pointer it is given, hence the local
// copy.
TX509Ptr<X509> DecodeCertificate(const std::string& DER)
{
  const auto* data = reinterpret_cast<const unsigned char*>(DER.data());
  if (DER.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  TX509Ptr<X509> result(VtCrypto().d2i_X509(nullptr, &data, static_cast<long>(DER.size())));
  VtCrypto().ERR_clear_error();
  return result;
}

// ---------------------------------------------------------------------------
// libcurl

void CurlGlobalInit()
{
  static std::once_flag once;
  // If the function throws, call_once leaves the flag unset, so the next client tries again
  // instead of going on without libcurl.
  std::call_once(once, [] {
    // The TLS and certificate functions are loaded here too: the callbacks
    // that call them run inside libcurl, where no exception may pass.
    VtSsl();
    VtCrypto();
    if (VtCurl().global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw EOSError("libcurl cannot be initialised", 0, EIO);
  });
}

bool IsTLSFailure(CURLcode Code)
{
  switch (Code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
      return true;
    default:
      return false;
  }
}

// Proxies of the environment, lower case first.
std::string ProxyEnv(const char* Lower, const char* Upper)
{
  const char* value = std::getenv(Lower);
  // A variable set to nothing counts as unset, so the upper-case one gets its turn.
  if ((!value || !*value) && Upper) value = std::getenv(Upper);
  return value ? value : "";
}

// The address of an IPv4 or IPv6 literal (brackets stripped): its family
// and 4 or 16 bytes; 0 for a name.
int IPAddressOf(const std::string& Text, unsigned char (&Bytes)[16])
{
  const std::string host = VtStripIPv6Brackets(Text);
  // For AF_INET only the first 4 bytes are filled; the other 12 hold nothing and must not be
  // compared.
  if (inet_pton(AF_INET, host.c_str(), Bytes) == 1) return AF_INET;
  if (inet_pton(AF_INET6, host.c_str(), Bytes) == 1) return AF_INET6;
  return 0;
}

// Whether the literal address Host lies in the range Range ("10.0.0.0/8",
// "fd00::/8").
bool InAddressRange(const std::string& Host, std::string_view Range)
{
  const std::size_t slash = Range.find('/');
  unsigned char host[16], net[16];
  const int family = IPAddressOf(Host, host);
  // Both addresses must be of one family, so an IPv4 host is never matched with an IPv6 range.
  if (slash == std::string_view::npos || family == 0 || IPAddressOf(std::string(Range.substr(0, slash)), net) != family)
    return false;
  const std::string_view bitsText = Range.substr(slash + 1);
  int bits = 0;
  const auto [end, error] = std::from_chars(bitsText.data(), bitsText.data() + bitsText.size(), bits);
  const int most = family == AF_INET ? 32 : 128;
  // from_chars accepts a minus sign and stops at the first foreign character, hence the tests for
  // a negative number and for text left over, as in "8x".
  if (error != std::errc() || end != bitsText.data() + bitsText.size() || bits < 0 || bits > most) return false;
  for (int i = 0; i < bits / 8; ++i)
    if (host[i] != net[i]) return false;
  const int rest = bits % 8;
  return rest == 0 || ((host[bits / 8] ^ net[bits / 8]) & (0xFF << (8 - rest)) & 0xFF) == 0;
}

// Whether no_proxy excludes Host at Port: masks as VtMatchesMacOSProxyExclusionMask
// takes them, address ranges ("10.0.0.0/8"), and either with ":port" for
// that port alone (".corp:8443", "[::1]:81").
bool ExcludedByNoProxy(const std::string& Host, int Port)
{
  const std::string list = ProxyEnv("no_proxy", "NO_PROXY");
  std::size_t pos = 0;
  while (pos < list.size()) {
    // Commas, blanks and tabs all separate entries. The last entry ends at the list's size, and
    // two separators in a row give an empty mask, which is skipped below.
    const std::size_t end = std::min(list.find_first_of(", \t", pos), list.size());
    std::string mask = list.substr(pos, end - pos);
    pos = end + 1;
    if (mask == "*") return true;
    // A port after the last colon of a name, an IPv4 address or a bracketed IPv6 one.
    const std::size_t colon = mask.rfind(':');
    // Tells a port from the colons of an IPv6 address. "[::1]:81" has "]" before its last colon
    // and ".corp:8443" has a single colon, so both carry a port; in "fd00::/8" the first colon is
    // not the last, so it has none.
    if (colon != std::string::npos && colon + 1 < mask.size() && (mask.front() == '[' ? mask[colon - 1] == ']' : mask.find(':') == colon)) {
      int port = 0;
      const auto [at, error] = std::from_chars(mask.data() + colon + 1, mask.data() + mask.size(), port);
      // An entry whose port cannot be read is skipped whole rather than applied to every port.
      if (error != std::errc() || at != mask.data() + mask.size()) continue;
      if (port != Port) continue;
      mask.resize(colon);
    }
    mask = VtStripIPv6Brackets(mask);
    if (mask.empty()) continue;
    if (mask.find('/') != std::string::npos) {
      if (InAddressRange(Host, mask)) return true;
      continue;
    }
    // ".corp" becomes "*.corp", which the matcher takes for "corp" itself and the hosts below it.
    // An entry without the dot matches that one host alone.
    if (mask.front() == '.') mask.insert(0, "*");
    if (VtMatchesMacOSProxyExclusionMask(Host, mask)) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Certificates

std::string VtCertReasonsText(TVtCertReasons Reasons)
{
  // The index is the value of TVtCertReason, so the order must follow that enumeration. The texts
  // come out in table order: a certificate both expired and for a wrong host gives "expired,
  // issued for another host name".
  static const char* const texts[] = {
      "unreadable certificate",
      "revoked",
      "not yet valid",
      "expired",
      "invalid signature",
      "unknown certification authority",
      "issuer not authorised to issue it",
      "revocation list not verified",
      "OCSP response not verified",
      "issued for another host name",
      "not for a TLS server",
      "blocked",
      "verification failed",
      "chain loop",
      "weak algorithm or key",
  };
  std::string result;
  for (std::size_t i = 0; i < std::size(texts); ++i)
    if (Reasons.Contains(static_cast<TVtCertReason>(i))) {
      if (!result.empty()) result += ", ";
      result += texts[i];
    }
  return result;
}

// Gives the certificates as DER, in the order of the text. Reading stops at the first failure,
// which is also how the end of the text shows; what was read before it is kept.
std::vector<std::string> VtCertificatesFromPEM(std::string_view PEM)
{
  std::vector<std::string> result;
  if (PEM.size() > static_cast<std::size_t>(INT32_MAX)) return result;
  TX509Ptr<BIO> bio(VtCrypto().BIO_new_mem_buf(PEM.data(), static_cast<int>(PEM.size())));
  while (bio) {
    TX509Ptr<X509> cert(VtCrypto().PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    // With a null pointer i2d_X509 allocates the buffer itself, which then has to be released with
    // OpenSSL's own free.
    unsigned char* der = nullptr;
    const int length = VtCrypto().i2d_X509(cert.get(), &der);
    if (length <= 0) break;
    result.emplace_back(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    VtCrypto().CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
  }
  VtCrypto().ERR_clear_error();
  return result;
}

void VtValidateCertificateForSSL(const TVtCertificate& Certificate, const std::string& HostName,
                                 TVtCertValidity& Validity, TVtCertReasons& Reasons)
{
  Validity = cvOk;
  Reasons = {};
  // Only the server's own certificate is judged; the others are the chain it is verified with.
  if (!Certificate.Chain.empty() && Certificate.Chain.front() != Certificate.DER) return;

  const TX509Ptr<X509> cert = DecodeCertificate(Certificate.DER);
  if (!cert) {
    // An undecodable certificate is the certificate's fault and gives cvInvalid; failing to get a
    // store or a context, below, gives cvStorageError.
    Validity = cvInvalid;
    Reasons = {vrBadData};
    return;
  }
  TX509Ptr<STACK_OF(X509)> untrusted(reinterpret_cast<STACK_OF(X509)*>(VtCrypto().OPENSSL_sk_new_null()));
  const TX509Ptr<X509_STORE> store(AcquireTrustStore());
  const TX509Ptr<X509_STORE_CTX> ctx(VtCrypto().X509_STORE_CTX_new());
  if (!untrusted || !store || !ctx) {
    Validity = cvStorageError;
    Reasons = {vrFailure};
    return;
  }
  // Starts at 1 because the first entry is the judged certificate itself. The stack takes over a
  // certificate only when the push succeeds; otherwise the smart pointer still frees it. Entries
  // that cannot be decoded are left out of the chain.
  for (std::size_t i = 1; i < Certificate.Chain.size(); ++i)
    if (TX509Ptr<X509> other = DecodeCertificate(Certificate.Chain[i]))
      if (VtCrypto().OPENSSL_sk_push(reinterpret_cast<OPENSSL_STACK*>(untrusted.get()), other.get()) > 0) other.release();

  TCertCheck check;
  // "ssl_server" selects OpenSSL's checks for a TLS server's certificate, so one issued for
  // another use is reported.
  if (VtCrypto().X509_STORE_CTX_init(ctx.get(), store.get(), cert.get(), untrusted.get()) != 1 ||
      VtCrypto().X509_STORE_CTX_set_default(ctx.get(), "ssl_server") != 1) {
    check.Reasons.Include(vrFailure);
  } else {
    if (!SetExpectedHost(VtCrypto().X509_STORE_CTX_get0_param(ctx.get()), VtStripIPv6Brackets(HostName)))
      check.Reasons.Include(vrIdentityMismatch);
    const TCertCheck chain = VerifyCollectingProblems(ctx.get());
    // Joined rather than assigned, so that a refused host name noted above is not lost.
    check.Reasons = check.Reasons + chain.Reasons;
    check.SelfSigned = chain.SelfSigned;
  }
  VtCrypto().ERR_clear_error();
  Validity = check.Validity();
  Reasons = check.Reasons;
}

// Lower-case hexadecimal, two characters for each digest byte: 0xA5 gives "a5", and the 32 bytes
// give 64 characters. Empty when the digest cannot be computed.
std::string VtCertificateSHA256(std::string_view DER)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (VtCrypto().EVP_Digest(DER.data(), DER.size(), digest, &length, VtCrypto().EVP_sha256(), nullptr) != 1) {
    VtCrypto().ERR_clear_error();
    return {};
  }
  static const char hex[] = "0123456789abcdef";
  std::string result;
  for (unsigned int i = 0; i < length; ++i) {
    result += hex[digest[i] >> 4];
    result += hex[digest[i] & 15];
  }
  return result;
}

namespace {

struct TPKCS7Free {
  void operator()(PKCS7* P) const { VtCrypto().PKCS7_free(P); }
  void operator()(PKCS12* P) const { VtCrypto().PKCS12_free(P); }
  void operator()(EVP_PKEY* P) const { VtCrypto().EVP_PKEY_free(P); }
};
template <class T>
using TPKCSPtr = std::unique_ptr<T, TPKCS7Free>;

// Empty when the certificate cannot be encoded. The result is a copy; Cert stays the caller's.
std::string DEROf(X509* Cert)
{
  unsigned char* bytes = nullptr;
  const int length = VtCrypto().i2d_X509(Cert, &bytes);
  std::string result;
  if (length > 0) result.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  VtCrypto().CRYPTO_free(bytes, OPENSSL_FILE, OPENSSL_LINE);
  return result;
}

}  // namespace

// Builds a signed-data bundle without content or signers, used purely as a container for
// certificates. Entries that are not readable certificates are skipped, so the bundle may hold
// fewer than were given.
std::string VtCertificatesToPKCS7(const std::vector<std::string>& DERs)
{
  const TVtCryptoApi& crypto = VtCrypto();
  TPKCSPtr<PKCS7> p7(crypto.PKCS7_new());
  // The order matters: the type must be set before content can be made, because the content goes
  // into the signed-data part that the type creates.
  if (!p7 || crypto.PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 ||
      crypto.PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1) {
    crypto.ERR_clear_error();
    throw EOSError("A certificate bundle cannot be made", 0, ENOMEM);
  }
  for (const std::string& der : DERs) {
    TX509Ptr<X509> cert = DecodeCertificate(der);
    if (!cert) continue;
    crypto.PKCS7_add_certificate(p7.get(), cert.get());  // takes its own reference
  }
  unsigned char* bytes = nullptr;
  const int length = crypto.i2d_PKCS7(p7.get(), &bytes);
  crypto.ERR_clear_error();
  if (length <= 0) throw EOSError("A certificate bundle cannot be written", 0, EIO);
  std::string result(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  crypto.CRYPTO_free(bytes, OPENSSL_FILE, OPENSSL_LINE);
  return result;
}

std::vector<std::string> VtCertificatesFromPKCS7(std::string_view Bundle)
{
  std::vector<std::string> result;
  const TVtCryptoApi& crypto = VtCrypto();
  const auto* data = reinterpret_cast<const unsigned char*>(Bundle.data());
  if (Bundle.size() > static_cast<std::size_t>(INT32_MAX)) return result;
  TPKCSPtr<PKCS7> p7(crypto.d2i_PKCS7(nullptr, &data, static_cast<long>(Bundle.size())));
  crypto.ERR_clear_error();
  // The certificates of a signed-data bundle (the type's object is its first field).
  if (!p7 || !p7->type || !p7->d.ptr || crypto.OBJ_obj2nid(p7->type) != NID_pkcs7_signed || !p7->d.sign->cert)
    return result;
  const auto* certs = reinterpret_cast<const OPENSSL_STACK*>(p7->d.sign->cert);
  for (int i = 0; i < crypto.OPENSSL_sk_num(certs); ++i)
    result.push_back(DEROf(static_cast<X509*>(crypto.OPENSSL_sk_value(certs, i))));
  return result;
}

// Client certificates

TVtClientCertificate::~TVtClientCertificate()
{
  // The object owns one reference to each certificate and to the key. A Load that gives up
  // half-way relies on this to free what it had already read.
  if (FCertificate) VtCrypto().X509_free(FCertificate);
  if (FKey) VtCrypto().EVP_PKEY_free(FKey);
  for (X509* c : FChain) VtCrypto().X509_free(c);
}

std::string TVtClientCertificate::DER() const
{
  return DEROf(FCertificate);
}

namespace {

// PEM_read_bio_PrivateKey's password callback: the password it was given.
int PEMPassword(char* Buffer, int Size, int, void* Arg)
{
  const auto* password = static_cast<const std::string*>(Arg);
  // -1 makes OpenSSL give up on the key; Load then reports that a password is needed. A password
  // longer than the buffer is refused, not cut short. The text is copied without a terminating
  // null, as the returned length is what counts.
  if (!password || password->empty() || static_cast<int>(password->size()) > Size) return -1;
  std::memcpy(Buffer, password->data(), password->size());
  return static_cast<int>(password->size());
}

bool LooksLikePEM(std::string_view Data)
{
  return Data.find("-----BEGIN ") != std::string_view::npos;
}

}  // namespace

// Tries PEM, then PKCS #12, then DER. Result starts as clrBad and becomes clrOk only in done, so
// the early returns need not set it unless a password would help.
std::shared_ptr<TVtClientCertificate> TVtClientCertificate::Load(std::string_view Data, const std::string& Password,
                                                                   TLoadResult& Result)
{
  const TVtCryptoApi& crypto = VtCrypto();
  Result = clrBad;
  if (Data.empty() || Data.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  std::shared_ptr<TVtClientCertificate> cert(new TVtClientCertificate);
  const auto done = [&]() -> std::shared_ptr<TVtClientCertificate> {
    crypto.ERR_clear_error();
    if (!cert->FCertificate || !cert->FKey) return nullptr;
    // A certificate with a key that does not belong to it could not be used in a handshake, so it
    // is refused at loading.
    if (crypto.X509_check_private_key(cert->FCertificate, cert->FKey) != 1) {
      crypto.ERR_clear_error();
      return nullptr;
    }
    Result = clrOk;
    return cert;
  };
  if (LooksLikePEM(Data)) {
    TX509Ptr<BIO> bio(crypto.BIO_new_mem_buf(Data.data(), static_cast<int>(Data.size())));
    while (bio) {
      X509* one = crypto.PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr);
      if (!one) break;
      // The first certificate of the text is taken as the client's own and the later ones as its
      // chain, so their order in the text matters.
      if (cert->FCertificate)
        cert->FChain.push_back(one);
      else
        cert->FCertificate = one;
    }
    crypto.ERR_clear_error();
    if (!cert->FCertificate) return nullptr;
    // A second pass from the start of the text: the key may stand before the certificates, and the
    // first pass has already read beyond it.
    bio.reset(crypto.BIO_new_mem_buf(Data.data(), static_cast<int>(Data.size())));
    if (bio) cert->FKey = crypto.PEM_read_bio_PrivateKey(bio.get(), nullptr, PEMPassword, const_cast<std::string*>(&Password));
    if (!cert->FKey) {
      crypto.ERR_clear_error();
      // An encrypted key that this password does not open.
      if (Data.find("ENCRYPTED") != std::string_view::npos) Result = clrPasswordNeeded;
      return nullptr;
    }
    return done();
  }
  // PKCS #12, or a DER certificate followed by its key.
  const auto* bytes = reinterpret_cast<const unsigned char*>(Data.data());
  const unsigned char* at = bytes;
  if (TPKCSPtr<PKCS12> p12{crypto.d2i_PKCS12(nullptr, &at, static_cast<long>(Data.size()))}) {
    // The empty password and no password are two keys to PKCS #12.
    const char* pass = Password.c_str();
    // An empty Password is tried as the empty text first and, if the check code does not agree, as
    // no password at all. The check below then runs with the form chosen here; its length -1 means
    // up to the terminating null.
    if (Password.empty() && crypto.PKCS12_verify_mac(p12.get(), "", 0) != 1) pass = nullptr;
    if (crypto.PKCS12_verify_mac(p12.get(), pass, pass ? -1 : 0) != 1) {
      crypto.ERR_clear_error();
      Result = clrPasswordNeeded;
      return nullptr;
    }
    STACK_OF(X509)* chain = nullptr;
    if (crypto.PKCS12_parse(p12.get(), pass, &cert->FKey, &cert->FCertificate, &chain) != 1) {
      crypto.ERR_clear_error();
      return nullptr;
    }
    if (chain) {
      auto* stack = reinterpret_cast<OPENSSL_STACK*>(chain);
      for (int i = 0; i < crypto.OPENSSL_sk_num(stack); ++i) {
        auto* one = static_cast<X509*>(crypto.OPENSSL_sk_value(stack, i));
        // The stack's references are dropped just below, so each certificate that is kept needs
        // one of its own.
        crypto.X509_up_ref(one);
        cert->FChain.push_back(one);
      }
      crypto.OPENSSL_sk_pop_free(stack, reinterpret_cast<OPENSSL_sk_freefunc>(crypto.X509_free));
    }
    return done();
  }
  crypto.ERR_clear_error();
  // The PKCS #12 attempt may have moved the pointer, so the DER reading starts again at the first
  // byte.
  at = bytes;
  cert->FCertificate = crypto.d2i_X509(nullptr, &at, static_cast<long>(Data.size()));
  if (!cert->FCertificate) return done();
  // d2i_X509 leaves at behind the certificate: with 1200 bytes of data and a certificate of 800,
  // the remaining 400 are read as the key. With nothing left the key stays null and done gives
  // null.
  const long rest = static_cast<long>(Data.size() - static_cast<std::size_t>(at - bytes));
  if (rest > 0) cert->FKey = crypto.d2i_AutoPrivateKey(nullptr, &at, rest);
  return done();
}

bool TVtClientCertificate::Use(void* SslCtx) const
{
  auto* ctx = static_cast<SSL_CTX*>(SslCtx);
  const TVtSslApi& ssl = VtSsl();
  bool ok = ssl.SSL_CTX_use_certificate(ctx, FCertificate) == 1 && ssl.SSL_CTX_use_PrivateKey(ctx, FKey) == 1;
  // add1 in the ctrl call, asked for by the 1, makes the context take its own references, so this
  // object still owns its chain. After the first failure no more certificates are added.
  for (X509* c : FChain)
    ok = ok && ssl.SSL_CTX_ctrl(ctx, SSL_CTRL_CHAIN_CERT, 1, c) == 1;  // SSL_CTX_add1_chain_cert
  VtCrypto().ERR_clear_error();
  return ok;
}

// ---------------------------------------------------------------------------
// Proxies

void VtGetHTTPProxyInfoForURL(std::string_view URL, bool& UseProxy, std::string& User, std::string& Password,
                              std::string& ProxyHost, int& ProxyPort, std::string* ProxyScheme)
{
  // The outputs are cleared before anything can fail, so each early return below means a direct
  // connection.
  UseProxy = false;
  User.clear();
  Password.clear();
  ProxyHost.clear();
  ProxyPort = -1;
  if (ProxyScheme) ProxyScheme->clear();
  std::string scheme, host;
  int urlPort = -1;
  if (!VtParseURL(URL, &scheme, nullptr, nullptr, &host, &urlPort)) return;
  if (urlPort <= 0) urlPort = scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
  // For http only the lower-case variable is read, as libcurl does, since in a CGI program
  // HTTP_PROXY can come from a request's header.
  std::string proxy = scheme == "https" ? ProxyEnv("https_proxy", "HTTPS_PROXY") : ProxyEnv("http_proxy", nullptr);
  if (proxy.find_first_not_of(" \t") == std::string::npos || ExcludedByNoProxy(host, urlPort)) return;
  if (proxy.find("://") == std::string::npos) proxy.insert(0, "http://");
  std::string proxyScheme, user, password, proxyHost;
  int port = -1;
  static constexpr std::string_view schemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (!VtParseURL(proxy, &proxyScheme, &user, &password, &proxyHost, &port) ||
      std::find(std::begin(schemes), std::end(schemes), proxyScheme) == std::end(schemes) || proxyHost.empty())
    return;
  UseProxy = true;
  if (ProxyScheme) *ProxyScheme = proxyScheme;
  User = std::move(user);
  Password = std::move(password);
  ProxyHost = std::move(proxyHost);
  // May be -1 when the variable names no port; Prepare then takes the customary port of the
  // proxy's kind.
  ProxyPort = port;
}

// Without a leading "*" the mask must equal the host, ignoring case. With one, both sides get a
// leading dot and the ends are compared, so matches fall on whole labels: "*corp" and "*.corp"
// take "corp" and "a.corp", but "xcorp" becomes ".xcorp" and does not end in ".corp".
bool VtMatchesMacOSProxyExclusionMask(std::string_view Host, std::string_view Mask)
{
  if (Mask.empty() || Mask.front() != '*') return VtAsciiSameText(Host, Mask);
  std::string suffix(Mask.substr(1));
  if (suffix.empty() || suffix.front() != '.') suffix.insert(0, ".");
  const std::string dotHost = "." + std::string(Host);
  return dotHost.size() >= suffix.size() &&
         VtAsciiSameText(std::string_view(dotHost).substr(dotHost.size() - suffix.size()), suffix);
}

namespace {

// Where the authority of URL starts, and its user information's "@" (npos
// without either).
struct TURLUserInfo {
  // At counts from Start, not from the beginning of the URL; its users add the two.
  std::size_t Start = std::string_view::npos, At = std::string_view::npos;
};

TURLUserInfo URLUserInfoOf(std::string_view URL)
{
  const std::size_t separator = URL.find("://");
  if (separator == std::string_view::npos) return {};
  const std::size_t start = separator + 3;
  const std::size_t end = std::min(URL.find_first_of("/?#", start), URL.size());
  return {start, URL.substr(start, end - start).rfind('@')};
}

}  // namespace

std::string VtURLWithoutPassword(std::string_view URL)
{
  const TURLUserInfo info = URLUserInfoOf(URL);
  if (info.At == std::string_view::npos) return std::string(URL);
  const std::size_t colon = URL.substr(info.Start, info.At).find(':');
  if (colon == std::string_view::npos) return std::string(URL);
  std::string result(URL.substr(0, info.Start + colon));
  result += URL.substr(info.Start + info.At);
  return result;
}

std::string VtURLWithoutUserInfo(std::string_view URL)
{
  const TURLUserInfo info = URLUserInfoOf(URL);
  if (info.At == std::string_view::npos) return std::string(URL);
  std::string result(URL.substr(0, info.Start));
  result += URL.substr(info.Start + info.At + 1);
  return result;
}

// ---------------------------------------------------------------------------
// The client

struct TVtHTTPSClient::TImpl {
  CURL* Easy = nullptr;
  CURLM* Multi = nullptr;
  // libcurl writes here and keeps the address, as it does that of the whole TImpl for the
  // callbacks; TImpl therefore lives on the heap and stays in one place.
  char ErrorText[CURL_ERROR_SIZE] = {};
  // The host the server's certificate must name, and the URL for messages.
  std::string Host, ShownURL;
  // Through an https proxy every new connection makes two TLS contexts, the
  // proxy's first (libcurl runs one hook for both): its host, whether the
  // server's comes second (an https URL), and the contexts of this transfer.
  std::string TLSProxyHost;
  // The proxy for messages, without user or password; empty for none.
  std::string ShownProxy;
  bool TLSThroughProxy = false;
  int TLSContexts = 0;
  // What the last handshake's verification found, and the certificate it
  // refused.
  TVtCertValidity Validity = cvOk;
  TVtCertReasons Reasons;
  TVtCertificate Refused;
  // The request's port, and the owner's hooks and client certificate for
  // this transfer.
  int Port = 0;
  const TVtTrustHook* Trust = nullptr;
  const std::function<void(std::int64_t, std::int64_t)>* OnTransfer = nullptr;
  std::shared_ptr<const TVtClientCertificate> ClientCertificate;
  // What OnTransfer raised inside libcurl.
  std::exception_ptr HookError;
  // Through a proxy: whether it gets credentials, and the header lines of
  // the last response read (libcurl keeps no CONNECT reply of its own).
  bool ProxyCredentials = false;
  std::vector<std::string> ProxyReplyLines;
  // The stall watch: the bytes moved so far, when they last changed, how
  // long they may stay, and whether they stayed longer.
  curl_off_t Downloaded = 0, Uploaded = 0;
  std::chrono::steady_clock::time_point LastMoved{};
  std::chrono::milliseconds StallTimeout{};
  bool Stalled = false;

  ~TImpl()
  {
    // Also closes the connections kept open. Perform has taken Easy out of Multi by now, whichever
    // way it ended, so the two are no longer linked.
    if (Multi) VtCurl().multi_cleanup(Multi);
    if (Easy) VtCurl().easy_cleanup(Easy);
  }

  [[noreturn]] void RaiseTransferError(CURLcode Code) const;
};

namespace {

// OpenSSL's verification of the server's chain during a handshake: every
// problem is collected, and any problem fails the handshake.
int VerifyServerChain(X509_STORE_CTX* Ctx, void* Arg)
{
  auto* impl = static_cast<TVtHTTPSClient::TImpl*>(Arg);
  const TCertCheck check = VerifyCollectingProblems(Ctx);
  // Kept even when the handshake fails, because libcurl passes on no more than a general TLS
  // error; RaiseTransferError builds its message from these.
  impl->Validity = check.Validity();
  impl->Reasons = check.Reasons;
  if (check.Reasons.Empty()) return 1;
  // The refused certificate, with the chain the server sent (its own first).
  impl->Refused = {};
  if (X509* leaf = VtCrypto().X509_STORE_CTX_get0_cert(Ctx)) impl->Refused.DER = DEROf(leaf);
  if (const auto* chain = reinterpret_cast<const OPENSSL_STACK*>(VtCrypto().X509_STORE_CTX_get0_untrusted(Ctx)))
    for (int i = 0; i < VtCrypto().OPENSSL_sk_num(chain); ++i)
      impl->Refused.Chain.push_back(DEROf(static_cast<X509*>(VtCrypto().OPENSSL_sk_value(chain, i))));
  if (impl->Trust && *impl->Trust) {
    bool trusted = false;
    try {
      trusted = (*impl->Trust)(impl->Host, impl->Port, impl->Refused.DER);
    } catch (...) {
      // A hook that throws counts as a refusal.
      trusted = false;  // nothing may pass through OpenSSL
    }
    if (trusted) {
      // libcurl reads the verification's result after the handshake too.
      VtCrypto().X509_STORE_CTX_set_error(Ctx, X509_V_OK);
      impl->Validity = cvOk;
      impl->Reasons = {};
      impl->Refused = {};
      return 1;
    }
  }
  return 0;
}

// libcurl's hook for each new TLS context: the shared trusted certificates,
// TLS 1.2 or later, the host name checked with the chain.
CURLcode SetUpTLSContext(CURL*, void* SslCtx, void* Arg)
{
  auto* impl = static_cast<TVtHTTPSClient::TImpl*>(Arg);
  auto* ctx = static_cast<SSL_CTX*>(SslCtx);
  // An https proxy's handshake opens each connection through it; its
  // certificate is checked plainly (no question to the user about it).
  const bool proxy = !impl->TLSProxyHost.empty() && (!impl->TLSThroughProxy || impl->TLSContexts % 2 == 0);
  ++impl->TLSContexts;
  X509_STORE* store = AcquireTrustStore();
  if (!store) return CURLE_SSL_CACERT_BADFILE;
  VtSsl().SSL_CTX_set_cert_store(ctx, store);  // takes the reference
  if (VtSsl().SSL_CTX_ctrl(ctx, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr) != 1 ||
      !SetExpectedHost(VtSsl().SSL_CTX_get0_param(ctx), VtStripIPv6Brackets(proxy ? impl->TLSProxyHost : impl->Host))) {
    VtCrypto().ERR_clear_error();
    return CURLE_SSL_CONNECT_ERROR;
  }
  // The proxy's context keeps OpenSSL's ordinary verification, which stops at the first problem.
  // The server's gets VerifyServerChain instead, and it alone is given the client certificate.
  VtSsl().SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (!proxy) {
    VtSsl().SSL_CTX_set_cert_verify_callback(ctx, VerifyServerChain, impl);
    // The key stays in memory: OpenSSL takes its own references.
    if (impl->ClientCertificate && !impl->ClientCertificate->Use(ctx)) return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

// libcurl's progress hook: ends a transfer that moved nothing for the stall time-out.
int WatchForStall(void* Arg, curl_off_t, curl_off_t Downloaded, curl_off_t, curl_off_t Uploaded)
{
  auto* impl = static_cast<TVtHTTPSClient::TImpl*>(Arg);
  const auto now = std::chrono::steady_clock::now();
  if (Downloaded != impl->Downloaded || Uploaded != impl->Uploaded) {
    if (impl->OnTransfer && *impl->OnTransfer) {
      try {
        (*impl->OnTransfer)(std::max<curl_off_t>(0, Downloaded - impl->Downloaded),
                            std::max<curl_off_t>(0, Uploaded - impl->Uploaded));
      } catch (...) {
        impl->HookError = std::current_exception();
        return 1;
      }
    }
    // Stored after the hook has run, which needs the old counts for its differences. A count that
    // falls below the last one is reported as 0, not as a negative amount.
    impl->Downloaded = Downloaded;
    impl->Uploaded = Uploaded;
    impl->LastMoved = now;
  } else if (now - impl->LastMoved >= impl->StallTimeout) {
    impl->Stalled = true;
    return 1;
  }
  return 0;
}

// libcurl's debug hook, through a proxy: collects the header lines of the
// last response read. Nothing sent is looked at (it holds credentials).
int CollectProxyReply(CURL*, curl_infotype Type, char* Data, std::size_t Size, void* Arg)
{
  if (Type != CURLINFO_HEADER_IN) return 0;
  auto* impl = static_cast<TVtHTTPSClient::TImpl*>(Arg);
  std::string_view line(Data, Size);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // A status line starts a new reply, so after a 407 followed by a 200 only the lines of the 200
  // remain. The status line itself is not stored, and the limit of 200 lines bounds what a proxy
  // can make this keep.
  if (line.starts_with("HTTP/"))
    impl->ProxyReplyLines.clear();
  else if (!line.empty() && impl->ProxyReplyLines.size() < 200)
    impl->ProxyReplyLines.emplace_back(line);
  return 0;
}

// A long because easy_setopt takes its value as a variable argument and reads a long for this
// option; the 0L and 1L in Prepare have the same reason.
constexpr long TransferBufferSize = 256 * 1024;

}  // namespace

void TVtHTTPSClient::TImpl::RaiseTransferError(CURLcode Code) const
{
  // The order goes from the most specific cause to the least: an abort by WatchForStall or a
  // refused certificate also reaches libcurl as an error of its own, whose text would hide the
  // cause.
  if (HookError) std::rethrow_exception(HookError);
  if (Stalled)
    throw EOSError(Format("%s: no data for %d s", {ShownURL, static_cast<int>((StallTimeout.count() + 999) / 1000)}), 0,
                   ETIMEDOUT);
  if (!Reasons.Empty()) {
    EVtTLSError error(Format("%s: the server's certificate is not valid (%s)", {ShownURL, VtCertReasonsText(Reasons)}),
                      EPROTO, Validity, Reasons, Refused);
    error.Host = Host;
    error.Port = Port;
    throw error;
  }
  const std::string where = ShownProxy.empty() ? ShownURL : Format("%s (through the proxy %s)", {ShownURL, ShownProxy});
  const std::string message = Format("%s: %s", {where, ErrorText[0] ? ErrorText : VtCurl().easy_strerror(Code)});
  if (IsTLSFailure(Code)) throw EVtTLSError(message, EPROTO);
  if (Code == CURLE_OPERATION_TIMEDOUT) throw EOSError(message, 0, ETIMEDOUT);
  long osError = 0;
  // Stays 0 when no system call failed; EIO then stands in, so that the exception does not carry
  // the code for success.
  VtCurl().easy_getinfo(Easy, CURLINFO_OS_ERRNO, &osError);
  throw EOSError(message, 0, osError ? static_cast<int>(osError) : EIO);
}

TVtHTTPSClient::TVtHTTPSClient() : FImpl(std::make_unique<TImpl>())
{
  // Must come before the handles are made. If one of them fails, the constructor throws and FImpl,
  // already built, frees the other.
  CurlGlobalInit();
  FImpl->Easy = VtCurl().easy_init();
  FImpl->Multi = VtCurl().multi_init();
  if (!FImpl->Easy || !FImpl->Multi) throw EOSError("libcurl cannot make a connection handle", 0, ENOMEM);
}

TVtHTTPSClient::~TVtHTTPSClient()
{
  // explicit_bzero because the compiler may drop an ordinary fill of memory that is about to be
  // freed.
  if (Proxy) explicit_bzero(Proxy->Password.data(), Proxy->Password.size());
}

std::vector<std::string> TVtHTTPSClient::ResponseHeaderLines(bool ProxyConnect) const
{
  if (ProxyConnect) return FImpl->ProxyReplyLines;
  std::vector<std::string> lines;
  // -1 picks the last request of the transfer, so after a credentials round these are the headers
  // of the final response.
  for (curl_header* h = nullptr; (h = VtCurl().easy_nextheader(FImpl->Easy, CURLH_HEADER, -1, h)) != nullptr;)
    lines.push_back(std::string(h->name) + ": " + h->value);
  return lines;
}

long TVtHTTPSClient::ResponseCode() const
{
  long code = 0;
  VtCurl().easy_getinfo(FImpl->Easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

long TVtHTTPSClient::ProxyConnectCode() const
{
  long code = 0;
  VtCurl().easy_getinfo(FImpl->Easy, CURLINFO_HTTP_CONNECTCODE, &code);
  return code;
}

bool TVtHTTPSClient::UsesProxy() const
{
  return !FImpl->ShownProxy.empty();
}

bool TVtHTTPSClient::SendsProxyCredentials() const
{
  return FImpl->ProxyCredentials;
}

// Opens the connection to the client's URL, TLS included, but sends no request. CONNECT_ONLY has
// to follow Prepare, whose reset would clear it.
void TVtHTTPSClient::OpenWithTLSFallback(TVtHTTPSClient& Client)
{
  Client.Prepare(Client.URL());
  VtCurl().easy_setopt(Client.FImpl->Easy, CURLOPT_CONNECT_ONLY, 1L);
  Client.Perform();
}

void TVtHTTPSClient::Close()
{
  // The new handle is made first, so that a failure leaves the client as it was. Cleaning up the
  // old one closes the connections it kept open.
  CURLM* fresh = VtCurl().multi_init();
  if (!fresh) throw EOSError("libcurl cannot make a connection handle", 0, ENOMEM);
  VtCurl().multi_cleanup(FImpl->Multi);
  FImpl->Multi = fresh;
}

std::string TVtHTTPSClient::UserAgent()
{
  return Format("%s libcurl/%s", {VtBrowserAgent(), VtCurl().version_info(CURLVERSION_NOW)->version});
}

void* TVtHTTPSClient::Handle() const
{
  return FImpl->Easy;
}

void TVtHTTPSClient::Prepare(const std::string& URL)
{
  TImpl& impl = *FImpl;
  // Set before the URL is checked, so that even the message about a bad URL shows no user or
  // password.
  impl.ShownURL = VtURLWithoutUserInfo(URL);
  std::string scheme;
  int urlPort = -1;
  if (!VtParseURL(URL, &scheme, nullptr, nullptr, &impl.Host, &urlPort) || (scheme != "http" && scheme != "https"))
    throw EArgumentException(Format("%s: only http and https URLs are supported", {impl.ShownURL}));
  impl.Port = urlPort > 0 ? urlPort : scheme == "https" ? 443 : 80;
  // Pointers to the client's own members, so a hook assigned after Prepare still counts. The
  // client certificate is a shared reference and stays alive for the transfer even if the client
  // is given another.
  impl.Trust = &OnTrust;
  impl.OnTransfer = &OnTransfer;
  impl.ClientCertificate = ClientCertificate;
  impl.HookError = nullptr;
  impl.Refused = {};
  impl.ProxyCredentials = false;
  impl.ProxyReplyLines.clear();

  bool useProxy;
  std::string proxyUser, proxyPassword, proxyHost, proxyScheme;
  int proxyPort;
  TVtProxyAuth proxyAuth = vpaBasic;  // credentials of the environment's proxy: libcurl's default
  // Settings given to the client replace the environment's entirely: with UseProxy off the
  // connection is direct, and no_proxy is not consulted.
  if (Proxy) {
    useProxy = Proxy->UseProxy && !Proxy->Host.empty();
    proxyUser = Proxy->User;
    proxyPassword = Proxy->Password;
    proxyHost = Proxy->Host;
    proxyPort = Proxy->Port;
    proxyScheme = Proxy->Scheme.empty() ? "http" : Proxy->Scheme;
    proxyAuth = Proxy->Auth;
  } else {
    VtGetHTTPProxyInfoForURL(URL, useProxy, proxyUser, proxyPassword, proxyHost, proxyPort, &proxyScheme);
  }
  // Overwrites the local copy on each way out, exceptions included. libcurl copies the texts it is
  // given, so the options set below stay valid.
  const auto wipe = VtOnScopeExit([&proxyPassword] { explicit_bzero(proxyPassword.data(), proxyPassword.size()); });
  impl.TLSProxyHost = useProxy && proxyScheme == "https" ? proxyHost : std::string();
  impl.TLSThroughProxy = scheme == "https";
  impl.ShownProxy.clear();
  impl.TLSContexts = 0;

  CURL* easy = impl.Easy;
  // Returns every option to its default, so nothing of the last transfer carries over. The open
  // connections belong to Multi and survive.
  VtCurl().easy_reset(easy);
  impl.ErrorText[0] = '\0';
  impl.Validity = cvOk;
  impl.Reasons = {};
  const std::string userAgent = UserAgent();
  // At least 1 ms, since 0 would end the transfer at the first check that finds no movement. The
  // connect time-out below has the same lower limit because libcurl takes 0 there as its own
  // default.
  impl.StallTimeout = std::chrono::milliseconds(std::max(1, StallTimeoutMs));
  // The chain stops at the first refused option. FOLLOWLOCATION is off, so each redirect comes
  // back to the caller, which VtHTTPDownload relies on. NOPROGRESS must be 0, or WatchForStall
  // would not be called. NOSIGNAL keeps libcurl from using signals for time-outs, which do not
  // suit a program with threads.
  bool ok = VtCurl().easy_setopt(easy, CURLOPT_URL, URL.c_str()) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_ERRORBUFFER, impl.ErrorText) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1, ConnectTimeoutMs))) ==
                CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, WatchForStall) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_XFERINFODATA, &impl) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_BUFFERSIZE, TransferBufferSize) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            // The trusted certificates come from the shared store SetUpTLSContext installs.
            VtCurl().easy_setopt(easy, CURLOPT_CAINFO, static_cast<char*>(nullptr)) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_CAPATH, static_cast<char*>(nullptr)) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, SetUpTLSContext) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &impl) == CURLE_OK &&
            VtCurl().easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            // Credentials in the URL go out only when the server asks for
            // them, in the strongest scheme it offers (never unasked in clear).
            VtCurl().easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY)) == CURLE_OK;
  if (ok && useProxy) {
    // The scheme names the proxy's kind; without a port, each kind's by custom.
    struct TKind {
      std::string_view Scheme;
      curl_proxytype Type;
      long Port;
    };
    static constexpr TKind kinds[] = {{"http", CURLPROXY_HTTP, 3128},           {"https", CURLPROXY_HTTPS, 443},
                                      {"socks4", CURLPROXY_SOCKS4, 1080},       {"socks4a", CURLPROXY_SOCKS4A, 1080},
                                      {"socks5", CURLPROXY_SOCKS5, 1080},       {"socks5h", CURLPROXY_SOCKS5_HOSTNAME, 1080}};
    // A scheme missing from the table, possible with settings given to the client, is handled as
    // an http proxy with its port.
    const TKind* kind = &kinds[0];
    for (const TKind& k : kinds)
      if (k.Scheme == proxyScheme) kind = &k;
    const std::string proxy = proxyScheme + "://" +
                              (proxyHost.find(':') != std::string::npos ? "[" + proxyHost + "]" : proxyHost);
    const long port = proxyPort > 0 ? static_cast<long>(proxyPort) : kind->Port;
    impl.ShownProxy = proxy + ":" + std::to_string(port);
    impl.ProxyCredentials = !proxyUser.empty() && proxyAuth != vpaNone;
    // libcurl calls the debug hook only with VERBOSE on, and without a hook it would write that
    // trace to stderr. User and password are set only when there is a user and the authentication
    // kind is not vpaNone.
    ok = VtCurl().easy_setopt(easy, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_PROXYPORT, port) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(kind->Type)) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_DEBUGFUNCTION, CollectProxyReply) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_DEBUGDATA, &impl) == CURLE_OK &&
         VtCurl().easy_setopt(easy, CURLOPT_VERBOSE, 1L) == CURLE_OK &&
         (proxyUser.empty() || proxyAuth == vpaNone ||
          (VtCurl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxyUser.c_str()) == CURLE_OK &&
           VtCurl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxyPassword.c_str()) == CURLE_OK &&
           VtCurl().easy_setopt(easy, CURLOPT_PROXYAUTH,
                                static_cast<long>(proxyAuth == vpaDigest ? CURLAUTH_DIGEST
                                                  : proxyAuth == vpaNTLM ? CURLAUTH_NTLM
                                                                         : CURLAUTH_BASIC)) == CURLE_OK));
  } else if (ok) {
    // An empty proxy keeps libcurl from taking one from the environment itself.
    ok = VtCurl().easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK;
  }
  if (!ok) throw EOSError(Format("%s: libcurl refused a setting", {impl.ShownURL}), 0, EINVAL);
}

// Needs a Prepare before it, and runs until this one transfer is done. Besides libcurl's own work,
// the loop serves main-thread calls and OnWait, so both may run code in the middle of a transfer.
void TVtHTTPSClient::Perform()
{
  TImpl& impl = *FImpl;
  if (VtCurl().multi_add_handle(impl.Multi, impl.Easy) != CURLM_OK)
    throw EOSError(Format("%s: the transfer cannot start", {impl.ShownURL}), 0, EIO);
  // Declared once the handle has been added, so it is taken out again on each way out, exceptions
  // from OnWait included. Left in, it could not be added for the next transfer.
  struct TRemove {
    TImpl& Impl;
    ~TRemove() { VtCurl().multi_remove_handle(Impl.Multi, Impl.Easy); }
  } remove{impl};

  impl.Downloaded = impl.Uploaded = 0;
  // The stall watch starts now; a time left from the previous transfer could end this one at once.
  impl.LastMoved = std::chrono::steady_clock::now();
  impl.Stalled = false;
  const bool mainThread = VtIsMainThread();
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    int running = 0;
    const CURLMcode code = VtCurl().multi_perform(impl.Multi, &running);
    if (code != CURLM_OK) throw EOSError(Format("%s: %s", {impl.ShownURL, VtCurl().multi_strerror(code)}), 0, EIO);
    int queued;
    // The result is copied at once, because the message is no longer valid after the handle is
    // removed. The queue is read to its end before the loop stops.
    while (CURLMsg* message = VtCurl().multi_info_read(impl.Multi, &queued))
      if (message->msg == CURLMSG_DONE && message->easy_handle == impl.Easy) {
        result = message->data.result;
        done = true;
      }
    if (done) break;
    // No transfer is running and none reported its end; without this check the loop would wait for
    // ever.
    if (running == 0) throw EOSError(Format("%s: the transfer ended without a result", {impl.ShownURL}), 0, EIO);
    // The main thread's calls wait at most 10 ms, as asynchronous waits are asked that often.
    if (mainThread) VtProcessMainThreadCalls(0);
    // Returns early when a socket has something to do, so the times bound idle waits only.
    // WatchForStall depends on the next multi_perform, so a stall may be noticed up to about a
    // second late when neither the main thread nor OnWait shortens the wait.
    VtCurl().multi_poll(impl.Multi, nullptr, 0, mainThread ? 10 : OnWait ? 100 : 1000, nullptr);
    if (OnWait) OnWait();
  }
  if (result != CURLE_OK) impl.RaiseTransferError(result);
}
