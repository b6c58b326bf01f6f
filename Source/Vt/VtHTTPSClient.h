// The program's HTTP(S) client on libcurl and what every connection shares:
// TLS 1.2 or later with the server's certificate and host name always
// checked against the system's trusted certificates (a certificate they do
// not accept passes only when the owner's trust hook takes it), the proxy
// that the environment names for a URL (or the owner's), the user agent, and
// the time-outs that end dead connections. Also the validation of a server certificate on its own
// (for the remote file systems, which let the user decide about a
// certificate the system does not trust) and the proxy of a URL.
//
// The system's trusted certificates are OpenSSL's default locations (the
// file and folder that SSL_CERT_FILE and SSL_CERT_DIR name, else the
// distribution's bundle). Revocation is never checked and nothing is fetched
// during a validation; every problem of a certificate is collected, not only
// the first.
#pragma once

#include "VtClasses.h"
#include "VtSysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct evp_pkey_st;
struct x509_st;

// ---------------------------------------------------------------------------
// Certificates

enum TVtCertValidity : std::uint8_t { cvOk, cvSelfSigned, cvInvalid, cvStorageError, cvChainUnvalidated };

enum TVtCertReason : std::uint8_t {
  vrBadData,           // the certificate cannot be read
  vrRevoked,
  vrNotYetValid,
  vrExpired,
  vrInvalidSignature,
  vrUnknownCA,         // no chain to a trusted root (also a self-signed certificate)
  vrCAUnauthorized,    // an issuer that may not issue it (basic or name constraints, path length)
  vrCRLNotVerified,
  vrOCSPNotVerified,
  vrIdentityMismatch,  // issued for another host name
  vrNoKeyUsage,        // not for a TLS server
  vrBlocked,
  vrFailure,           // any other problem
  vrChainLoop,
  vrWeakAlgorithm,     // a key or digest too weak for the system's security level
};
using TVtCertReasons = TVtSet<TVtCertReason>;

// The reasons as text, in the order declared: "unknown certification
// authority, issued for another host name".
std::string VtCertReasonsText(TVtCertReasons Reasons);

// A certificate as a server presented it: its DER encoding and the chain it
// came in (DER, the server's own first), empty when it came alone.
struct TVtCertificate {
  std::string DER;
  std::vector<std::string> Chain;
};

// The DER encodings of the certificates in a PEM text, in order; blocks of
// other kinds and undecodable blocks are left out.
std::vector<std::string> VtCertificatesFromPEM(std::string_view PEM);

// Validates Certificate for a TLS server named HostName (a host name or an
// IP address; empty skips the name check) against the system's trusted
// certificates at the current time. Only the server's own certificate is
// judged: one whose Chain starts with another certificate is answered cvOk
// without validation. An invalid certificate answers cvInvalid (cvSelfSigned
// for an untrusted self-signed one) with every reason found.
void VtValidateCertificateForSSL(const TVtCertificate& Certificate, const std::string& HostName,
                                 TVtCertValidity& Validity, TVtCertReasons& Reasons);

// A connection whose TLS handshake failed: the server refused it (its reason
// is the message) or its certificate was not valid (Reasons not empty; then
// Certificate is the refused server certificate with the chain it came in).
class EVtTLSError : public EOSError {
public:
  EVtTLSError(std::string Message, int ErrorCode, TVtCertValidity Validity = cvOk, TVtCertReasons Reasons = {},
              TVtCertificate Certificate = {})
      : EOSError(std::move(Message), 0, ErrorCode), Validity(Validity), Reasons(Reasons),
        Certificate(std::move(Certificate))
  {
  }
  bool CertificateError() const { return !Reasons.Empty(); }
  TVtCertValidity Validity;
  TVtCertReasons Reasons;
  TVtCertificate Certificate;
  // The host the request named and its port (set by the HTTPS client).
  std::string Host;
  int Port = 0;
  VT_EXCEPTION_BODY(EVtTLSError)
};

// The SHA-256 digest of a certificate's DER in lower-case hexadecimal (64
// digits): how stored trust names a certificate.
std::string VtCertificateSHA256(std::string_view DER);

// A PKCS #7 certificate bundle (DER, as "openssl pkcs7 -inform DER
// -print_certs" reads it) of the certificates given as DER, in order, and
// the certificates of such a bundle; an unreadable bundle gives none.
std::string VtCertificatesToPKCS7(const std::vector<std::string>& DERs);
std::vector<std::string> VtCertificatesFromPKCS7(std::string_view Bundle);

// A client certificate with its private key and the chain sent with it,
// loaded from a file's bytes and shared by the connections that present it.
class TVtClientCertificate {
public:
  enum TLoadResult : std::uint8_t { clrOk, clrPasswordNeeded, clrBad };
  // Data is PEM (the certificate, its private key, possibly encrypted, and
  // further certificates as the chain), DER (the certificate followed by its
  // private key) or PKCS #12. Password opens an encrypted key or a PKCS #12
  // file (empty is tried as the empty password and as none). Null with
  // clrPasswordNeeded when the password does not open it, clrBad when it is
  // no certificate with a matching key.
  static std::shared_ptr<TVtClientCertificate> Load(std::string_view Data, const std::string& Password,
                                                    TLoadResult& Result);
  ~TVtClientCertificate();
  TVtClientCertificate(const TVtClientCertificate&) = delete;
  TVtClientCertificate& operator=(const TVtClientCertificate&) = delete;

  // The certificate's DER.
  std::string DER() const;
  // Presents the certificate in the TLS context SslCtx (an SSL_CTX*); false
  // when OpenSSL refuses it.
  bool Use(void* SslCtx) const;

private:
  TVtClientCertificate() = default;
  x509_st* FCertificate = nullptr;
  evp_pkey_st* FKey = nullptr;
  std::vector<x509_st*> FChain;
};

// ---------------------------------------------------------------------------
// Proxies

// The proxy for URL from the environment: https_proxy for an https URL,
// http_proxy for any other (lower case, as other programs read them; the
// upper-case HTTPS_PROXY is read too), unless no_proxy (or NO_PROXY) excludes
// the URL's host. no_proxy is a list of masks separated by commas or blanks,
// each matched by VtMatchesMacOSProxyExclusionMask; a mask that starts with
// "." stands for "*" and itself (".example.com" excludes example.com and its
// sub-domains), "*" excludes every host, an address range ("10.0.0.0/8",
// "fd00::/8") the literal addresses in it, and a mask or range followed by
// ":port" only URLs of that port (the scheme's own when the URL names none).
// The proxy's value is a URL of the http, https, socks4, socks4a, socks5 or
// socks5h scheme (or host[:port], taken as http); User and Password come from
// it, ProxyScheme (when given) receives the scheme. A proxy of another scheme
// is not used. Without a proxy: UseProxy false, texts empty, ProxyPort -1;
// ProxyPort is also -1 when the value names none. Never raises.
void VtGetHTTPProxyInfoForURL(std::string_view URL, bool& UseProxy, std::string& User, std::string& Password,
                              std::string& ProxyHost, int& ProxyPort, std::string* ProxyScheme = nullptr);

// A mask that starts with "*" matches Host when the rest, with a "." put in
// front unless it starts with one, ends "." + Host; any other mask matches
// the host equal to it. Both ignore ASCII case. So "*.example.com" and
// "*example.com" match example.com and www.example.com, not myexample.com.
bool VtMatchesMacOSProxyExclusionMask(std::string_view Host, std::string_view Mask);

// URL with the password of its user information left out, for messages and
// logs ("http://user@host/" for "http://user:secret@host/").
std::string VtURLWithoutPassword(std::string_view URL);
// URL with all of its user information left out, as the HTTPS client's
// messages show it ("https://host/" for "https://user:secret@host/").
std::string VtURLWithoutUserInfo(std::string_view URL);

// ---------------------------------------------------------------------------
// The client

// One client serves one thread at a time; its connections stay open between
// transfers and are reused until Close or its end. Requests go to http and
// https URLs only.
// How a proxy is asked to let a request through: without credentials, or
// with them in one scheme.
enum TVtProxyAuth : std::uint8_t { vpaNone, vpaBasic, vpaDigest, vpaNTLM };

// A proxy decided by the caller instead of the environment's.
struct TVtHTTPProxySettings {
  bool UseProxy = false;
  std::string Scheme = "http";  // as VtGetHTTPProxyInfoForURL names them
  std::string Host;
  int Port = -1;  // -1: the scheme's customary port
  std::string User;
  std::string Password;  // wiped when the client goes
  TVtProxyAuth Auth = vpaNone;
};

// Asked, inside a TLS handshake, about a server certificate the system does
// not trust: the host the request named, its port and the certificate's DER;
// true lets the handshake go on. It must answer at once (no question to a
// person: the handshake's time-out runs) and must not raise.
using TVtTrustHook = std::function<bool(const std::string& Host, int Port, const std::string& DER)>;

class TVtHTTPSClient {
public:
  TVtHTTPSClient();
  ~TVtHTTPSClient();
  TVtHTTPSClient(const TVtHTTPSClient&) = delete;
  TVtHTTPSClient& operator=(const TVtHTTPSClient&) = delete;

  // The server that Open connects to, as an http or https URL.
  const std::string& URL() const { return FURL; }
  void SetURL(std::string Value) { FURL = std::move(Value); }

  // The time allowed to reach the server (or its proxy) and finish the TLS
  // handshake, and the time a transfer may move no byte (from its start or
  // the last byte sent or received) before it ends with an EOSError of
  // ETIMEDOUT. Taken by the next Prepare.
  int ConnectTimeoutMs = 30'000;
  int StallTimeoutMs = 60'000;

  // When set, Perform calls it after each wait, at least every 100 ms also
  // while no byte moves (a caller's cancel check). An exception from it ends
  // the transfer at once and reaches Perform's caller.
  std::function<void()> OnWait;

  // When set, Perform calls it with the bytes received and sent since its
  // last call, after each block libcurl moved (a caller's cancel check and
  // progress). An exception from it ends the transfer at once and reaches
  // Perform's caller.
  std::function<void(std::int64_t Received, std::int64_t Sent)> OnTransfer;

  // Asked about certificates the system does not trust (none: refused).
  TVtTrustHook OnTrust;
  // Presented to https servers that ask for a client certificate.
  std::shared_ptr<const TVtClientCertificate> ClientCertificate;
  // When set, the proxy of every request instead of the environment's.
  std::optional<TVtHTTPProxySettings> Proxy;

  // The header lines ("Name: value") of the last transfer's final response,
  // or (ProxyConnect) of the last response read through a proxy: its reply
  // to CONNECT when the tunnel failed (an https URL through an http proxy).
  std::vector<std::string> ResponseHeaderLines(bool ProxyConnect = false) const;
  // The status of the last transfer's final response and of its proxy's
  // CONNECT reply (0 when there was none).
  long ResponseCode() const;
  long ProxyConnectCode() const;
  // Whether the last Prepare routed the request through a proxy, and gave
  // it credentials (to answer its challenge with).
  bool UsesProxy() const;
  bool SendsProxyCredentials() const;

  // Connects to the server of URL and, for https, completes the TLS
  // handshake, once: there is no retry with older protocol versions. A
  // refused handshake raises EVtTLSError with the reason, a certificate that
  // is not valid EVtTLSError with its reasons, a server that cannot be
  // reached EOSError. Requests open connections of their own as they need
  // them; the connection Open made is not reused for them.
  void Open() { OpenWithTLSFallback(*this); }
  static void OpenWithTLSFallback(TVtHTTPSClient& Client);
  // Closes every open connection.
  void Close();

  // VtBrowserAgent, " libcurl/" and libcurl's version: every request's
  // User-Agent.
  static std::string UserAgent();

  // For transfers of the caller's own (VtHTTPDownload is one): Prepare
  // resets the libcurl easy handle (Handle(), a CURL*) and sets it up for
  // URL with the settings above: protocols http and https only, redirects not
  // followed, the proxy for URL, no proxy taken from elsewhere, time-outs,
  // user agent. Raises EArgumentException for a URL of another scheme. The
  // caller then sets its request and callbacks and runs it with Perform,
  // which returns when the transfer has ended. On the main thread Perform
  // keeps serving the main thread's calls, timers and asynchronous waits
  // (VtProcessMainThreadCalls) while it waits. A failed transfer raises
  // EVtTLSError for TLS failures and EOSError otherwise, with a message that
  // names the URL without its password.
  void Prepare(const std::string& URL);
  void* Handle() const;
  void Perform();

  struct TImpl;

private:
  std::string FURL;
  std::unique_ptr<TImpl> FImpl;
};
